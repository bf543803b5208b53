#include "exchange/import/ICalFeed.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/BaseTask.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/platform/StringList.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/web/InetUtils.h"
#include "exchange/import/ICalImport.h"
#include "core/formats/ICalendar.h"

#include <QBuffer>
#include <QUrl>
#include <cmath>
#include <memory>

namespace {

constexpr qint64 FeedCycleBytes = 102400;

// A Boolean parameter of the profile ("-1"/"0", also "true"/"false").
bool FeedParamBool(const TThreadParam& Profile, const QString& Name, bool Default) {
    const QString text = Profile.Params().Values(Name).trimmed();
    if (text.isEmpty()) return Default;
    return text != u"0" && text.compare(u"false", Qt::CaseInsensitive) != 0;
}

// Older profiles kept the feed's login as "Username" and "Password" lines of
// their parameters: they move to the profile's login, whose password lives
// in the secret store (or enciphered in the row), and the lines go.
void FeedMoveLegacyCredentials(TThreadParam& Profile) {
    TThreadParamLines& params = Profile.Params();
    const qsizetype user = params.IndexOfName(QStringLiteral("Username"));
    const qsizetype password = params.IndexOfName(QStringLiteral("Password"));
    if (user < 0 && password < 0) return;
    if (user >= 0 && Profile.Login().isEmpty()) Profile.SetLogin(params.ValueFromIndex(user));
    if (password >= 0 && Profile.Password().isEmpty()) Profile.SetPassword(params.ValueFromIndex(password));
    for (const char* name : {"Username", "Password"}) {
        const qsizetype index = params.IndexOfName(QLatin1String(name));
        if (index >= 0) params.Delete(index);
    }
    Profile.SetModified(true);
    Profile.Store(false);
}

QString FeedErrorText(const THTTPClient& Client, THTTPError Error) {
    if (Error != THTTPError::Ok) {
        if (Error == THTTPError::TooLarge)
            return QStringLiteral("The server's answer is larger than %1 bytes").arg(ICalFeedMaxBody);
        if (Error == THTTPError::Protocol && !Client.ErrorText().isEmpty())
            return QStringLiteral("Refused: %1").arg(Client.ErrorText());
        return Client.ErrorText().isEmpty() ? QStringLiteral("The download failed") : Client.ErrorText();
    }
    const QString line = QString::fromUtf8(Client.StatusLine());
    return line.isEmpty() ? QStringLiteral("HTTP error %1").arg(Client.Status()) : line;
}

// The feed's events and to-dos replace what the earlier runs imported, with
// the clean-up of an older version's category, all in one transaction.
// Answers false when an import was cancelled (nothing changed).
bool FeedImport(TDB& DB, TThreadParam& Profile, iCal::TCalendar& Calendar, TStringList* Attachments,
                TLog* Log) {
    const auto note = [Log](const QString& text) {
        if (Log) Log->Add(text);
    };
    // A failed run must leave the profile as it was too: the imports write
    // the ids of the calendar and list they create into it.
    const QStringList savedParams = Profile.Params().Lines();
    const bool savedModified = Profile.Modified();
    const auto restore = [&] {
        Profile.Params().Assign(savedParams);
        Profile.SetModified(savedModified);
        if (Attachments) Attachments->Clear();
    };
    try {
        TWriteTransaction tr(DB);
        const QString category = Profile.Params().Values(QStringLiteral("CategoryID")).trimmed();
        if (!category.isEmpty()) {
            bool ok = false;
            const qint32 id = category.toInt(&ok);
            if (ok) PurgeFeedCategory(DB, id);
            Profile.Params().Delete(Profile.Params().IndexOfName(QStringLiteral("CategoryID")));
        }
        const int events = ImportICalEvents(DB, Calendar, TDateTime(), TDateTime(), &Profile, Attachments, 0);
        note(QStringLiteral("Events imported: %1").arg(events));
        int toDos = -1;
        if (events >= 0) {
            toDos = ImportICalToDos(DB, Calendar, TDateTime(), TDateTime(), &Profile, Attachments, 0);
            note(QStringLiteral("Tasks imported: %1").arg(toDos));
        }
        if (events < 0 || toDos < 0) {
            tr.Rollback();
            restore();
            note(QStringLiteral("Import cancelled, nothing changed"));
            return false;
        }
        Profile.Params().SetValue(QStringLiteral("LastSyncTime"), iCal::DateTimeToICalUTC(TDateTime::Now()));
        Profile.SetModified(true);
        Profile.Store(true);
        tr.Commit();
        return true;
    } catch (...) {
        // The guard has rolled back on the way out (a failing rollback is
        // logged there): the first error is the one to report.
        restore();
        throw;
    }
}

// Downloads the attachments the imports listed ("idItem=address") and hangs
// them on their items; each on its own, a failure is logged and skipped.
void FeedDownloadAttachments(TDB& DB, THTTPClient& Client, const TThreadParam& Profile,
                             const TStringList& Attachments, TICalFeedSyncHost& Thread, TLog* Log) {
    const auto note = [Log](const QString& text) {
        if (Log) Log->Add(text);
    };
    const QUrl feed(ICalFeedFetchURL(Profile.URL()));
    for (qsizetype i = 0; i < Attachments.Count(); ++i) {
        const QString url = Attachments.ValueFromIndex(i);
        try {
            Thread.SetStatusSteps(1);
            Thread.SetStatusText(GetLangStr(1127));
            const QString fileName = ICalAttachmentFileName(url);
            if (fileName.isEmpty()) throw EVexaError(QStringLiteral("No usable file name"));
            // The feed's login goes only to the feed's own server.
            const QUrl target(ICalFeedFetchURL(url));
            const bool sameServer = target.host().compare(feed.host(), Qt::CaseInsensitive) == 0 &&
                                    target.port(-1) == feed.port(-1) &&
                                    target.scheme().compare(feed.scheme(), Qt::CaseInsensitive) == 0;
            QBuffer data;
            data.open(QIODevice::ReadWrite);
            const THTTPError error = ICalFeedGet(Client, url, sameServer ? Profile.Login() : QString(),
                                                 sameServer ? Profile.Password() : QString(), data);
            if (error != THTTPError::Ok || Client.Status() < 200 || Client.Status() >= 300)
                throw EVexaError(FeedErrorText(Client, error));
            note(QStringLiteral("Downloaded attachment: %1").arg(url));
            if (data.size() == 0) continue;
            const qint64 id = Attachments.Names(i).trimmed().toLongLong();
            std::unique_ptr<TBaseTaskList> items;
            switch (ItemTypeOfID(id)) {
            case itTask: items = std::make_unique<TTaskList>(DB); break;
            case itToDo: items = std::make_unique<TToDoList>(DB); break;
            default: continue;
            }
            items->Load(QString::number(id));
            if (items->Count() != 1) continue;
            TAttachmentList& list = items->Get(0)->GetAttachments();
            TAttachment* attachment = list.AddNew();
            // The name alone: a folder part would make the attachment a
            // link to a file outside the database.
            attachment->SetFileName(fileName);
            data.seek(0);
            attachment->LoadDataFromStream(data);
            list.Store(false);
        } catch (...) {
            note(QStringLiteral("Error download attachment: %1 (%2)").arg(url, CurrentExceptionText()));
        }
    }
}

} // namespace

// --- TICalFeedSyncHost -----------------------------------------------------------------------

void TICalFeedSyncHost::ShowStatus(const QString& Title, int Steps) {
    ::ShowStatus(Title, Steps, true);
}
void TICalFeedSyncHost::SetStatusText(const QString& Text) {
    ::SetStatusText(Text);
}
void TICalFeedSyncHost::SetStatusSteps(int Steps) {
    ::SetStatusSteps(Steps);
}
void TICalFeedSyncHost::SetStatusPos(int Pos, int Max) {
    ::SetStatusPos(Pos, Max);
}
bool TICalFeedSyncHost::Cancelled() {
    return StatusCancelled();
}
void TICalFeedSyncHost::HideStatus() {
    ::HideStatus();
}

// --- THTTPEventHandler -----------------------------------------------------------------------

int THTTPEventHandler::Percent(qint64 Received) const {
    const double part = FTotal > 0 ? double(Received) / double(FTotal)
                                   : double(Received % FeedCycleBytes) / double(FeedCycleBytes);
    return int(std::lround(std::clamp(part, 0.0, 1.0) * 100.0));
}

bool THTTPEventHandler::Work(qint64 Received) {
    if (FThread->Cancelled()) return false;
    FThread->SetStatusPos(Percent(Received), 100);
    return true;
}

void THTTPEventHandler::Attach(THTTPClient& Client) {
    Client.ReceiveProgress = [this](qint64 Received, qint64 Total) {
        if (Total != FTotal) WorkBegin(Total);
        return Work(Received);
    };
}

// --- Web rules -------------------------------------------------------------------------------

QString ICalFeedFetchURL(const QString& URL) {
    QString url = URL.trimmed();
    const qsizetype at = url.indexOf(QStringLiteral("webcal://"), 0, Qt::CaseInsensitive);
    // Feeds are fetched over TLS: "webcal" names no scheme of its own.
    if (at >= 0) url.replace(at, 9, QStringLiteral("https://"));
    return url;
}

void SetupICalFeedClient(THTTPClient& Client) {
    SetupHTTPClient(Client);
    Client.KeepCookies = true;
    Client.HandleRedirects = true;
    Client.MaxRedirects = 10;
    Client.ReadTimeoutMs = 15000;
    Client.MaxBodySize = ICalFeedMaxBody;
}

THTTPError ICalFeedGet(THTTPClient& Client, const QString& TypedURL, const QString& Login,
                       const QString& Password, QBuffer& Output) {
    const QString url = ICalFeedFetchURL(TypedURL);
    const bool secure = url.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
    const bool typedHTTP = TypedURL.trimmed().startsWith(QStringLiteral("http://"), Qt::CaseInsensitive);
    const auto get = [&](bool withLogin) {
        Output.buffer().clear();
        Output.seek(0);
        Client.Username = withLogin ? Login : QString();
        Client.Password = withLogin ? Password : QString();
        const THTTPError error = Client.Get(url, &Output);
        Client.Username.clear();
        Client.Password.clear();
        return error;
    };
    const bool hasLogin = !Login.isEmpty();
    THTTPError error = get(hasLogin && secure);
    // Plain HTTP carries the password readable on the way: only to a server
    // that asked for it, at an address the user chose to type so.
    if (error == THTTPError::Ok && Client.Status() == 401 && hasLogin && !secure && typedHTTP) error = get(true);
    return error;
}

QString ICalAttachmentFileName(const QString& URL) {
    // The decoded path: an escaped "/" or "\" still ends a folder part.
    const QString path = QUrl(URL.trimmed()).path(QUrl::FullyDecoded);
    return ICalAttachmentBaseName(path.isEmpty() ? URL.trimmed() : path);
}

// --- The run ---------------------------------------------------------------------------------

void SyncICalFeed(TDB& DB, TThreadParam& Profile, TICalFeedSyncHost& Thread) {
    // The sync thread's own log when it keeps one, else the run's.
    std::unique_ptr<TLog> ownLog;
    TLog* log = nullptr;
    if (Settings::Sync::FullLogs.Get()) {
        log = CurrentThreadLog();
        if (!log) {
            ownLog = std::make_unique<TLog>(QStringLiteral("iCalFeedSync"));
            log = ownLog.get();
        }
    }
    const auto note = [log](const QString& text) {
        if (log) log->Add(text);
    };

    FeedMoveLegacyCredentials(Profile);

    const QString last = Profile.Params().Values(QStringLiteral("LastSyncTime")).trimmed();
    const TDateTime lastSync = last.isEmpty() ? TDateTime() : iCal::ParseICalDateTime(last, true);
    if (double(lastSync) != 0 &&
        double(Profile.RunEvery()) > (double(TDateTime::Now()) - double(lastSync)) * 1440.0 + 1.0)
        return;

    THTTPEventHandler handler(Thread);
    std::unique_ptr<TStringList> attachments;
    if (!FeedParamBool(Profile, QStringLiteral("RemoveAttachments"), true))
        attachments = std::make_unique<TStringList>();

    THTTPClient client;
    SetupICalFeedClient(client);
    handler.Attach(client);

    Thread.ShowStatus(Profile.Name(), 3);
    struct TStatusCloser {
        TICalFeedSyncHost& Thread;
        ~TStatusCloser() { Thread.HideStatus(); }
    } closer{Thread};
    Thread.SetStatusText(GetLangStr(1125));

    iCal::TCalendar calendar;
    {
        QBuffer body;
        body.open(QIODevice::ReadWrite);
        note(QStringLiteral("Getting feed content..."));
        const THTTPError error = ICalFeedGet(client, Profile.URL(), Profile.Login(), Profile.Password(), body);
        if (error != THTTPError::Ok || client.Status() < 200 || client.Status() >= 300) {
            const QString text = FeedErrorText(client, error);
            note(text);
            throw EVexaError(text);
        }
        const QByteArray& bytes = body.data();
        // The log takes the head of the answer; its lines are scrubbed.
        note(QString::fromUtf8(bytes.left(ICalFeedMaxLoggedBytes)));
        if (bytes.size() > ICalFeedMaxLoggedBytes)
            note(QStringLiteral("(%1 more bytes not logged)").arg(bytes.size() - ICalFeedMaxLoggedBytes));
        const QByteArray upper = bytes.toUpper();
        if (!upper.contains("BEGIN:VCALENDAR") || !upper.contains("END:VCALENDAR")) {
            note(QStringLiteral("Invalid server response"));
            throw EVexaError(QStringLiteral("Invalid server response"));
        }
        body.seek(0);
        calendar.Load(body);
    }
    note(QStringLiteral("Content parsed"));

    if (!FeedImport(DB, Profile, calendar, attachments.get(), log)) return;

    if (attachments) FeedDownloadAttachments(DB, client, Profile, *attachments, Thread, log);
    note(QStringLiteral("Sync done"));
}
