/*
 * Supplies the conversions and look-ups that the passes of a CalDAV run share, most of them free
 * functions without state of their own. Sync tokens are gathered per collection URL by
 * RecordSyncToken, then written to a fresh copy of the profile by StoreSyncTokens, with a time
 * that SyncTokenStale can judge later. Hash functions turn URLs, names and ETags into the integers
 * kept in pairs, so a changed formula would no longer match stored values. Refused items collect
 * in a per-thread list until ReportRefusedItems raises them as one error. RunTrustingCertificate
 * wraps a whole run and may start it twice.
 */
#include "sync/davsync/CalDAVSyncCommon.h"

#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/platform/FormatText.h"
#include "sync/dav/IdWebDAV.h"
#include "sync/dav/TrustedCertificate.h"
#include "core/utils/UserPrompts.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDItem.h"
#include "sync/davsync/CalendarSyncThread.h"

#include <QUrl>
#include <cmath>

namespace CalDAVSync {

namespace {
// As a DateRangeFrom value, this many days or more means no range at all.
constexpr int NoRangeDays = 9125;
constexpr double StaleDays = 5.0;

// Keeps the low 32 bits and reads them as signed, so 0x1FFFFFFFF gives -1.
qint32 Low32(qint64 V) {
    return qint32(quint32(quint64(V) & 0xFFFFFFFFu));
}
} // namespace

QStringList ReadTokenText(const QString& Text) {
    return CloudSync::ReadCommaText(Text);
}

QString WriteTokenText(const TTokenList& Tokens) {
    return CloudSync::WriteCommaText(Tokens.Lines());
}

// Name must be the key that holds the time, which SaveSyncToken writes as the token key plus
// "Time". Exactly 5 days old is still fresh, and so is a time in the future, since the difference
// is then negative.
bool SyncTokenStale(const TThreadParam& Profile, const QString& Name) {
    const QString stored = Profile.Params().Values(Name).trimmed();
    if (stored.isEmpty()) return true;
    const TDateTime at = iCal::ParseICalDateTime(stored, true);
    if (at.Value() == 0) return true;
    // In whole milliseconds: day serials of two conversions differ in noise.
    return std::llround((TDateTime::Now().Value() - at.Value()) * MSPerDay) > qint64(StaleDays * MSPerDay);
}

void SaveSyncToken(TThreadParam& Profile, const QString& Name, const TTokenList& Tokens) {
    if (Tokens.Count() > 0) {
        Profile.Params().SetValue(Name, WriteTokenText(Tokens));
        Profile.Params().SetValue(Name + QStringLiteral("Time"), iCal::DateTimeToICalUTC(TDateTime::Now()));
    } else {
        // Both keys are emptied together, so no time is left behind without its tokens.
        Profile.Params().SetValue(Name, QString());
        Profile.Params().SetValue(Name + QStringLiteral("Time"), QString());
    }
}

void StoreSyncTokens(TDB& DB, const TThreadParam& Profile, const TTokenList& EventTokens,
                     const TTokenList& ToDoTokens) {
    TThreadParamList fresh(DB);
    fresh.Load(Profile.idThreadParam());
    TThreadParam* p = fresh.FindParam(Profile.idThreadParam());
    if (!p) return;
    SaveSyncToken(*p, QStringLiteral("TaskSyncToken"), EventTokens);
    SaveSyncToken(*p, QStringLiteral("ToDoSyncToken"), ToDoTokens);
    p->Store(false);
}

void RecordSyncToken(TCDCalendar& Client, TTokenList& Tokens) {
    // The token of the run's own sync-collection report: one read after
    // the run's writes would cost the server a second pass over the
    // collection, and would hide another client's edit made in between
    // (the run's own writes come back once, and their ETags show them
    // unchanged).
    if (Client.ChangesOnly() && !Client.SyncToken().isEmpty()) {
        Tokens.SetValue(Client.BaseURL(), Client.SyncToken());
        return;
    }
    // When the server gives no token or the request fails, an entry already in Tokens for this URL
    // stays as it was.
    try {
        Client.GetCalendarCTag();
        if (!Client.SyncToken().isEmpty()) Tokens.SetValue(Client.BaseURL(), Client.SyncToken());
    } catch (const std::exception& e) {
        AddLog(QStringLiteral("SyncToken ") + QString::fromUtf8(e.what()));
    }
}

// The last digit keeps events and to-dos apart when one URL holds both, and the profile id does
// the same for two profiles using one collection.
qint32 CollectionItemKey(const QString& URL, qint32 idThreadParam, bool ToDos) {
    return Low32(TextHash64(URL + u'|' + QString::number(idThreadParam) +
                            (ToDos ? QStringLiteral("|1") : QStringLiteral("|0"))));
}

int DateRangeDays(const TThreadParam& Profile, const QString& Name) {
    bool ok = false;
    const int v = Profile.Params().Values(Name).trimmed().toInt(&ok);
    return ok ? v : NoRangeDays;
}

TDateRange ProfileDateRange(const TThreadParam& Profile, bool ProviderServer) {
    const int from = DateRangeDays(Profile, QStringLiteral("DateRangeFrom"));
    // An empty result has From = 0, which callers must read as "no limit" and not as a date.
    if (from >= NoRangeDays || Profile.SyncType() == stiCloud || ProviderServer) return {};
    const int to = DateRangeDays(Profile, QStringLiteral("DateRangeTo"));
    const double today = TDateTime::Today().Value();
    // With DateRangeFrom 30 and DateRangeTo 365 this runs from 30 days before today to 365 days
    // after it. A missing DateRangeTo gives 9125 days ahead.
    return {TDateTime(today - from), TDateTime(today + to)};
}

// EventPairs serves as scratch space and ends up empty. The client is left on the last collection
// visited, which need not be the chosen one, so the caller has to set the base URL again.
int PickUploadCollection(TCDCalendar& Client, const std::vector<QString>& CalendarNames, TSyncInfoList& EventPairs,
                         qint32 idThreadParam) {
    int result = -1;
    qsizetype best = 0;
    QString bestURL;
    const auto& cols = Client.Calendars();
    for (int i = 0; i < int(cols.size()); ++i) {
        const TCDCollection& c = *cols[size_t(i)];
        if (!c.SupportVEVENT()) continue;
        if (std::find(CalendarNames.begin(), CalendarNames.end(), c.Name()) != CalendarNames.end()) continue;
        Client.SetBaseURL(c.URL());
        EventPairs.Clear();
        EventPairs.Load(CollectionItemKey(Client.BaseURL(), idThreadParam, false), 0);
        const qsizetype count = EventPairs.Count();
        // With pair counts 0, 4, 4 the first is taken for want of another, the second for its
        // higher count, and the third only if its URL is smaller. That makes a tie between used
        // collections independent of the server's listing order.
        const bool take = result < 0 || count > best || (count == best && count > 0 && c.URL() < bestURL);
        if (take) {
            result = i;
            best = count;
            bestURL = c.URL();
        }
    }
    EventPairs.Clear();
    return result;
}

// An HRef without "/" is returned whole, and one ending in "/" gives empty text. With a 36-byte
// IDStr the name may take 218 bytes, as 36 + 1 + 218 = 255.
QString HRefFileName(const QString& IDStr, const QString& HRef) {
    const QString name = HRef.mid(HRef.lastIndexOf(u'/') + 1);
    if ((IDStr + u',' + name).toUtf8().size() >= 256) return QString();
    return name;
}

void SetPairFileName(TSyncInfo& Pair, const QString& HRef) {
    const QString name = HRefFileName(Pair.IDStr(), HRef);
    // An empty name, including one that is too long, keeps the file name the pair already has.
    if (name.isEmpty() || name == Pair.ID2Str()) return;
    Pair.SetID2Str(name);
    Pair.Changed = true;
}

QString EscapeCategoryText(const QString& Text) {
    return iCal::EscapeICalText(Text);
}

// Except for iCloud, values 3, 2, 1, -1 and -2 survive the way out and back. For iCloud, 2 goes
// out as 1 and returns as 3, and -1 goes out as 9 and returns as -2.
int PriorityToServer(int Local, bool iCloud) {
    switch (Local) {
    case 3: return 1;
    case 2: return iCloud ? 1 : 3;
    case 1: return 5;
    case -1: return iCloud ? 9 : 7;
    case -2: return 9;
    default: return 0;
    }
}

int PriorityFromServer(int Server) {
    if (Server == 1 || Server == 2) return 3;
    if (Server == 3 || Server == 4) return 2;
    if (Server == 5) return 1;
    if (Server == 6 || Server == 7) return -1;
    if (Server == 8 || Server == 9) return -2;
    return 0;
}

// Multiplied by a reminder's count this gives its offset: 90 minutes are 90 / 1440 = 0.0625 days.
double ReminderPeriodDays(int Period) {
    switch (TReminderPeriod(Period)) {
    case rpMinutes: return 1.0 / 1440;
    case rpHours: return 1.0 / 24;
    case rpDays: return 1;
    case rpWeeks: return 7;
    default: return 0;
    }
}

// Hours and weeks are not produced: 0.0625 becomes 90 minutes, 7 becomes 7 days, and 0 becomes 0
// days.
void ReminderOffsetToPeriod(double Offset, int& Period, int& Count) {
    // The offset comes from a difference of day serials: a whole day is
    // taken as one when it is within a millisecond of it.
    const double whole = std::round(Offset);
    if (std::fabs(Offset - whole) < 1.0 / 86400000) {
        Period = rpDays;
        Count = int(whole);
    } else {
        Period = rpMinutes;
        Count = int(std::lround(Offset * 1440));
    }
}

qint64 CollectionKey(const QString& URL) {
    return CloudSync::CollectionID(URL);
}

qint32 CollectionNameHash(const QString& Name) {
    return Low32(TextHash64(Name));
}

qint32 CollectionHash(const QString& Name, qint32 Color) {
    return CloudSync::CollectionHash(Name, Color);
}

qint32 CollectionHash(const TCDCollection& Collection) {
    return CloudSync::CollectionHash(Collection);
}

// The comparison is exact and case-sensitive; among collections sharing a name, the last listed
// wins.
int IndexOfCollectionByName(const TCDCalendar& Client, const QString& Name) {
    const auto& cols = Client.Calendars();
    for (int i = int(cols.size()) - 1; i >= 0; --i)
        if (cols[size_t(i)]->Name() == Name) return i;
    return -1;
}

bool URLHasHost(const QString& URL, const QString& Host) {
    const QString h = Host.trimmed();
    return !h.isEmpty() && URL.contains(h, Qt::CaseInsensitive);
}

qint32 ETagHash(const QString& ETag) {
    const qint32 h = qint32(TextHash64(ETag));
    return h != 0 ? h : 1;
}

QString DAVFailureText(const std::exception& Error) {
    const QString text = QString::fromUtf8(Error.what());
    const auto* dav = dynamic_cast<const EWebDAVError*>(&Error);
    if (!dav) return text;
    switch (dav->Status()) {
    // Status 0 carries no HTTP answer, so the exception's own text goes into the message as the
    // reason.
    case 0: return Format(GetLangStr(5806), {text});
    case 401: return GetLangStr(5802);
    case 403: return GetLangStr(5803);
    case 404: return GetLangStr(5804);
    case 507: return GetLangStr(5805);
    default: return text;
    }
}

// 403, 404 and 412 count as refusals of one item. 401 concerns the login, and 500 or 507 the
// server as a whole, so these return false.
bool ItemRefusal(int Status) {
    return Status >= 400 && Status <= 499 && Status != 401;
}

// One list per thread keeps runs on different threads from mixing their items.
QStringList& RefusedItems() {
    thread_local QStringList items;
    return items;
}

void ReportRefusedItems() {
    QStringList& items = RefusedItems();
    if (items.isEmpty()) return;
    const QString text = Format(GetLangStr(5800), {int(items.size())}) + QStringLiteral("\r\n") +
                         items.join(QStringLiteral("\r\n"));
    // The text is built first because items refers to the live list, and clearing before the throw
    // keeps these lines out of the next report.
    items.clear();
    throw EVexaError(text);
}

void ApplyTrustedCertificate(THTTPClient& Client, const QString& URL, const TThreadParam& Profile) {
    TrustServerCertificate(Client, URL, Profile.Params().Values(TrustedCertificateKey));
}

// Returns the stored function itself, so assigning to the result replaces the question for the
// whole process.
std::function<bool(const QString& Text, const QString& Caption)>& TrustCertificateQuestion() {
    static std::function<bool(const QString&, const QString&)> ask = [](const QString& Text, const QString& Caption) {
        return ShowMessageBox(Text, Caption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
    };
    return ask;
}

// Run must be able to start again from the beginning. Exceptions other than a certificate failure
// pass straight through.
void RunTrustingCertificate(const QString& URL, TThreadParam& Profile, const std::function<void()>& Run) {
    try {
        Run();
        return;
    } catch (const EWebDAVCertificateError& e) {
        const QString reason = e.Message();
        const QString host = QUrl(URL).host();
        QString error;
        const QString fingerprint = ServerCertificateFingerprint(URL, 20000, &error);
        AddLog(QStringLiteral("Certificate not trusted ") + host + QStringLiteral(" ") + fingerprint);
        // Without a fingerprint there is nothing to show or store, so the original reason is
        // raised and no question is asked.
        if (fingerprint.isEmpty()) throw EVexaError(Format(GetLangStr(5806), {reason}));
        const auto args = {TFormatArg(host), TFormatArg(reason), TFormatArg(fingerprint), TFormatArg(Profile.Name())};
        // An empty question function counts as a refusal.
        if (!TrustCertificateQuestion() || !TrustCertificateQuestion()(Format(GetLangStr(8300), args), Profile.Name()))
            throw EVexaError(Format(GetLangStr(8301), args));
        // Stored before the second run, so that ApplyTrustedCertificate can read it from this same
        // profile object.
        Profile.Params().SetValue(TrustedCertificateKey, fingerprint);
        Profile.SetModified(true);
        Profile.Store(false);
        AddLog(QStringLiteral("Certificate trusted ") + fingerprint);
    }
    // A second certificate failure ends the run without another question, so this cannot loop.
    try {
        Run();
    } catch (const EWebDAVCertificateError& e) {
        throw EVexaError(Format(GetLangStr(5806), {e.Message()}));
    }
}

} // namespace CalDAVSync
