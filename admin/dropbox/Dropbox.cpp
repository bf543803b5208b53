#include "admin/dropbox/Dropbox.h"

#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/web/WebAPIClient.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// A time of the answer in local time; 0 for one that is not a time.
TDateTime DropboxTime(const QString& text) {
    try {
        return ParseISODateTime(text);
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

EDropboxProtocolError::EDropboxProtocolError(int Status, const QByteArray& Body)
    : EDropboxError(HTTPStatusLine(Status)), FStatus(Status), FBody(Body) {}

// --- TDFileInfo --------------------------------------------------------------------

void TDFileInfo::ParseJSON(const QString& JSONString) {
    const QJsonDocument doc = QJsonDocument::fromJson(JSONString.toUtf8());
    ParseJSON(doc.isObject() ? doc.object() : QJsonObject());
}

void TDFileInfo::ParseJSON(const QJsonObject& Object) {
    FSize = 0;
    FPath.clear();
    FIsDir = false;
    FIsDeleted = false;
    FRevision.clear();
    FModified = 0;
    FClientModified = 0;
    for (auto it = Object.begin(); it != Object.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String(".tag")) {
            FIsDir = it.value().toString() == QLatin1String("folder");
            FIsDeleted = it.value().toString() == QLatin1String("deleted");
        } else if (key == QLatin1String("name")) {
            FName = it.value().toString();
        } else if (key == QLatin1String("id")) {
            FID = it.value().toString();
        } else if (key == QLatin1String("path_lower")) {
            FPath = it.value().toString();
        } else if (key == QLatin1String("rev")) {
            FRevision = it.value().toString();
        } else if (key == QLatin1String("size")) {
            const double size = it.value().toDouble(-1);
            FSize = size >= 0 ? quint64(size) : 0;
        } else if (key == QLatin1String("server_modified")) {
            FModified = DropboxTime(it.value().toString());
        } else if (key == QLatin1String("client_modified")) {
            FClientModified = DropboxTime(it.value().toString());
        }
    }
}

TDFileInfo* TDFileInfo::CreateFromJSON(const QJsonObject& Object, TDFileList* List) {
    auto entry = std::make_unique<TDFileInfo>();
    entry->ParseJSON(Object);
    TDFileInfo* raw = entry.get();
    if (List) {
        entry->FList = List;
        List->push_back(std::move(entry));
    } else {
        entry.release(); // owned by the caller
    }
    return raw;
}

// --- TDropbox ----------------------------------------------------------------------

TDropbox::TDropbox() : FAPI(std::make_unique<TWebAPIClient>()) {
    SetAPIURL(QStringLiteral("https://api.dropboxapi.com"));
    SetContentURL(QStringLiteral("https://content.dropboxapi.com"));
    FAPI->OnLog = [this](const QString& Line) {
        if (OnLog) OnLog(Line);
    };
}

TDropbox::~TDropbox() = default;

QString TDropbox::AccessToken() const {
    return FAPI->AccessToken;
}

void TDropbox::SetAccessToken(const QString& Value) {
    FAPI->AccessToken = Value;
}

QString TDropbox::RefreshToken() const {
    return FAPI->RefreshToken;
}

void TDropbox::SetRefreshToken(const QString& Value) {
    FAPI->RefreshToken = Value;
}

THTTPClient& TDropbox::HTTP() {
    return FAPI->HTTP();
}

void TDropbox::SetAPIURL(const QString& Value) {
    FAPIURL = WebAPIBaseURL(Value);
    // The access token goes to the two endpoints only.
    FAPI->SetTrustedOrigins({FAPIURL, FContentURL});
}

void TDropbox::SetContentURL(const QString& Value) {
    FContentURL = WebAPIBaseURL(Value);
    FAPI->SetTrustedOrigins({FAPIURL, FContentURL});
}

QString TDropbox::ExtractPathFileName(const QString& Path) {
    return Path.mid(Path.lastIndexOf(u'/') + 1);
}

QString TDropbox::ExtractPathFolder(const QString& Path) {
    const qsizetype slash = Path.lastIndexOf(u'/');
    return slash < 0 ? QString() : Path.left(slash + 1);
}

QByteArray TDropbox::ASCIIJSON(const QJsonObject& Object) {
    const QString text = QString::fromUtf8(QJsonDocument(Object).toJson(QJsonDocument::Compact));
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x7F)
            out += char(c.unicode());
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toLatin1();
    }
    return out;
}

void TDropbox::Authorize() {
    if (FClientID.isEmpty()) throw EDropboxError(QStringLiteral("No Dropbox app registration"));
    // The code flow of the sign-in dialogs is not part of this client yet.
    if (FAPI->RefreshToken.isEmpty()) throw EDropboxError(QStringLiteral("Code error"));
    const QByteArray form = "client_id=" + URLEncode(FClientID.toUtf8()).toLatin1() +
                            "&client_secret=" + URLEncode(FClientSecret.toUtf8()).toLatin1() +
                            "&refresh_token=" + URLEncode(FAPI->RefreshToken.toUtf8()).toLatin1() +
                            "&grant_type=refresh_token";
    // A refused refresh (a revoked token answers 400) is not repeated.
    if (!FAPI->RefreshAccessToken(FAPIURL + QStringLiteral("/oauth2/token"), form)) {
        if (FAPI->Status() == 200) throw EDropboxError(QStringLiteral("Invalid server response"));
        throw EDropboxProtocolError(FAPI->Status(), FAPI->Answer());
    }
}

void TDropbox::RaiseAPIError(const QByteArray& Text) {
    const QJsonDocument doc = QJsonDocument::fromJson(Text);
    if (doc.isObject() && doc.object().contains(QStringLiteral("error_summary")))
        throw EDropboxError(doc.object().value(QStringLiteral("error_summary")).toString());
    throw EDropboxError(QString::fromUtf8(Text));
}

bool TDropbox::Call(const QString& URL, const QJsonObject& Body, QJsonObject& Answer) {
    return Call(URL, QJsonDocument(Body).toJson(QJsonDocument::Compact), {}, nullptr, 0, Answer);
}

bool TDropbox::Call(const QString& URL, const QByteArray& Arg, QIODevice& Source, qint64 Size,
                    QJsonObject& Answer) {
    return Call(URL, {}, Arg, &Source, Size, Answer);
}

bool TDropbox::Call(const QString& URL, const QByteArray& Body, const QByteArray& Arg, QIODevice* Source,
                    qint64 Size, QJsonObject& Answer) {
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = URL;
    // Every request on a fresh connection.
    request.Headers = {{"Connection", "close"}};
    if (Source) {
        request.Headers.push_back({"Content-Type", "application/octet-stream"});
        request.Source = Source;
        request.SourceSize = Size;
        request.ReportProgress = true;
    } else {
        request.Headers.push_back({"Content-Type", "application/json; charset=utf-8"});
        request.Body = Body;
    }
    if (!Arg.isEmpty()) request.Headers.push_back({"Dropbox-API-Arg", Arg});
    bool retried = false;
    for (;;) {
        if (FAPI->AccessToken.isEmpty()) Authorize();
        if (Source && !Source->seek(0)) throw EDropboxError(QStringLiteral("Stream can not be read"));
        const int status = FAPI->Send(request);
        if (status == 200) {
            const QJsonDocument doc = QJsonDocument::fromJson(FAPI->Answer());
            if (!doc.isObject()) return false;
            Answer = doc.object();
            return true;
        }
        if (status >= 200 && status <= 299) return false;
        if (status == 401 && !retried) {
            // An expired access token: a new one by the refresh token, once.
            FAPI->AccessToken.clear();
            retried = true;
            continue;
        }
        if (status == 409) RaiseAPIError(FAPI->Answer());
        throw EDropboxProtocolError(status, FAPI->Answer());
    }
}

TDFileList& TDropbox::NewListing() {
    FFindCache.push_back(std::make_unique<TDFileList>());
    return *FFindCache.back();
}

TDFileInfo* TDropbox::Download(const QString& PathName, QIODevice& Target) {
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = FContentURL + QStringLiteral("/2/files/download");
    request.Headers = {{"Connection", "close"},
                       {"Dropbox-API-Arg", ASCIIJSON(QJsonObject{{QStringLiteral("path"), PathName}})}};
    bool retried = false;
    for (;;) {
        if (FAPI->AccessToken.isEmpty()) Authorize();
        const int status = FAPI->Send(request);
        if (status == 200) {
            const QJsonDocument doc = QJsonDocument::fromJson(FAPI->AnswerHeader("Dropbox-API-Result"));
            if (!doc.isObject()) throw EDropboxError(QStringLiteral("Dropbox sent no file information"));
            const QByteArray& content = FAPI->Answer();
            if (Target.write(content) != content.size()) throw EDropboxError(Target.errorString());
            return SingleEntry(doc.object());
        }
        if (status == 401 && !retried) {
            FAPI->AccessToken.clear();
            retried = true;
            continue;
        }
        if (status == 409) RaiseAPIError(FAPI->Answer());
        throw EDropboxProtocolError(status, FAPI->Answer());
    }
}

TDFileInfo* TDropbox::SingleEntry(const QJsonObject& Object) {
    return TDFileInfo::CreateFromJSON(Object, &NewListing());
}

int TDropbox::FindFirst(TDFileInfo*& FileInfo, const QString& PathArg) {
    FileInfo = nullptr;
    QString path = PathArg;
    if (path == QLatin1String("/")) path.clear();
    if (!path.isEmpty() && !path.startsWith(u'/')) path.prepend(u'/');
    // The service names a folder without its closing "/".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (path == QLatin1String("/")) path.clear();
    TDFileList& listing = NewListing();
    QJsonObject answer;
    bool ok = Call(FAPIURL + QStringLiteral("/2/files/list_folder"),
                   QJsonObject{{QStringLiteral("path"), path}}, answer);
    while (ok) {
        for (const QJsonValue& v : answer.value(QStringLiteral("entries")).toArray())
            if (v.isObject()) TDFileInfo::CreateFromJSON(v.toObject(), &listing);
        if (!answer.value(QStringLiteral("has_more")).toBool()) break;
        const QString cursor = answer.value(QStringLiteral("cursor")).toString();
        if (cursor.isEmpty()) throw EDropboxError(QStringLiteral("Invalid server response"));
        ok = Call(FAPIURL + QStringLiteral("/2/files/list_folder/continue"),
                  QJsonObject{{QStringLiteral("cursor"), cursor}}, answer);
    }
    std::stable_sort(listing.begin(), listing.end(), [](const auto& a, const auto& b) {
        if (a->IsDir() != b->IsDir()) return a->IsDir();
        return CompareTextNatural(ExtractPathFileName(a->Path()), ExtractPathFileName(b->Path())) < 0;
    });
    if (listing.empty()) return -1;
    FileInfo = listing.front().get();
    return 0;
}

int TDropbox::FindNext(TDFileInfo*& FileInfo) {
    TDFileList* list = FileInfo ? FileInfo->List() : nullptr;
    auto it =
        list ? std::find_if(list->begin(), list->end(), [&](const auto& e) { return e.get() == FileInfo; })
             : TDFileList::iterator();
    if (!list || it == list->end()) throw EDropboxError(QStringLiteral("Such FileInfo does not exist"));
    if (std::next(it) == list->end()) return -1;
    FileInfo = std::next(it)->get();
    return 0;
}

TDFileInfo* TDropbox::FindFile(const QString& FileName) {
    TDFileInfo* info = nullptr;
    if (FindFirst(info, ExtractPathFolder(FileName)) != 0) return nullptr;
    QString wanted = FileName;
    if (!wanted.startsWith(u'/')) wanted.prepend(u'/');
    do {
        if (info->Path().compare(wanted, Qt::CaseInsensitive) == 0) return info;
    } while (FindNext(info) == 0);
    return nullptr;
}

void TDropbox::FindClose(TDFileInfo*& FileInfo) {
    if (!FileInfo) return;
    TDFileList* list = FileInfo->List();
    FFindCache.remove_if([list](const std::unique_ptr<TDFileList>& l) { return l.get() == list; });
    FileInfo = nullptr;
}

void TDropbox::ClearFindCache() {
    FFindCache.clear();
}

TDFileInfo* TDropbox::CreateFolder(const QString& Path) {
    QJsonObject answer;
    if (!Call(FAPIURL + QStringLiteral("/2/files/create_folder"), QJsonObject{{QStringLiteral("path"), Path}},
              answer))
        return nullptr;
    TDFileInfo* entry = SingleEntry(answer);
    entry->FIsDir = true; // the answer carries no ".tag"
    return entry;
}

void TDropbox::Delete(TDFileInfo* Obj) {
    if (!Obj) return;
    QJsonObject answer;
    if (Call(FAPIURL + QStringLiteral("/2/files/delete_v2"),
             QJsonObject{{QStringLiteral("path"), Obj->Path()}}, answer))
        Obj->ParseJSON(answer.value(QStringLiteral("metadata")).toObject());
}

TDFileInfo* TDropbox::DeleteByPathName(const QString& PathName) {
    QJsonObject answer;
    if (!Call(FAPIURL + QStringLiteral("/2/files/delete_v2"), QJsonObject{{QStringLiteral("path"), PathName}},
              answer))
        return nullptr;
    return SingleEntry(answer.value(QStringLiteral("metadata")).toObject());
}

TDFileInfo* TDropbox::Upload(QIODevice& Stream, const QString& PathName) {
    if (!Stream.isOpen() && !Stream.open(QIODevice::ReadOnly))
        throw EDropboxError(QStringLiteral("Stream can not be read"));
    const qint64 total = Stream.size();
    // Refused before anything is read or sent.
    if (total >= MaxUploadSize)
        throw EDropboxError(QStringLiteral("Dropbox API does not allow to upload files larger than 150MB"));
    FUserCancelled = false;
    auto goOn = [this, total](qint64 Done) {
        if (!OnUploadProgress) return true;
        bool cancel = false;
        OnUploadProgress(Done, total, cancel);
        if (cancel) FUserCancelled = true;
        return !FUserCancelled;
    };
    if (!goOn(0)) throw EDropboxError(QStringLiteral("Cancelled"));
    // The file goes out as it is read; a cancel from the progress ends the
    // request at once.
    FAPI->OnProgress = [&goOn](qint64 Done, qint64) { return goOn(Done); };
    struct TProgressDetach {
        TWebAPIClient& API;
        ~TProgressDetach() { API.OnProgress = nullptr; }
    } detach{*FAPI};
    const QByteArray arg = ASCIIJSON(QJsonObject{{QStringLiteral("path"), PathName},
                                                 {QStringLiteral("mode"), QStringLiteral("overwrite")},
                                                 {QStringLiteral("autorename"), false},
                                                 {QStringLiteral("mute"), false}});
    QJsonObject answer;
    bool ok = false;
    try {
        ok = Call(FContentURL + QStringLiteral("/2/files/upload"), arg, Stream, total, answer);
    } catch (const EVexaError&) {
        if (FUserCancelled) throw EDropboxError(QStringLiteral("Cancelled"));
        throw;
    }
    return ok ? SingleEntry(answer) : nullptr;
}
