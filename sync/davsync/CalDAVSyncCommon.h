#pragma once
// The small rules of a CalDAV account run that its passes share: the sync
// tokens kept in the profile, the pair keys of the collections, the date
// range, the file names kept in the pairs, the category text, the priority
// and reminder tables and the collection look-ups. Everything here works on
// values or on objects the caller owns.

#include "core/utils/DateTime.h"
#include "core/platform/StringList.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

class TCDCalendar;
class TCDCollection;
class THTTPClient;
class TDB;
class TSyncInfo;
class TSyncInfoList;
class TThreadParam;

namespace CalDAVSync {

// The tokens of a kind: name = collection URL, value = token.
using TTokenList = TStringList;

// Comma text with quoting: an entry holding a blank, a comma or a double
// quote is written in double quotes, inner quotes doubled.
QStringList ReadTokenText(const QString& Text);
QString WriteTokenText(const TTokenList& Tokens);

// True when the parameter Name is empty, or was stored more than 5 days
// before now (the "Z" time read as local time); a time that does not read
// counts as none.
bool SyncTokenStale(const TThreadParam& Profile, const QString& Name);
// Name = the comma text and Name + "Time" = now in UTC, or both removed
// when Tokens is empty.
void SaveSyncToken(TThreadParam& Profile, const QString& Name, const TTokenList& Tokens);
// Writes the token keys on a freshly loaded copy of the profile; the run's
// own object and the other parameters of the stored row stay untouched.
// Nothing happens when the row is gone.
void StoreSyncTokens(TDB& DB, const TThreadParam& Profile, const TTokenList& EventTokens,
                     const TTokenList& ToDoTokens);
// Reads the current collection's sync token into Tokens (entry of the
// client's base URL); a failure costs only that token and is logged.
void RecordSyncToken(TCDCalendar& Client, TTokenList& Tokens);

// The 32-bit idDevice of the events (ToDos false) or to-dos of a
// collection: the low half of TextHash64 of URL|id|0 or URL|id|1.
qint32 CollectionItemKey(const QString& URL, qint32 idThreadParam, bool ToDos);

// The profile's date range; From = 0 when there is none. Today is local
// midnight of the run's clock.
struct TDateRange {
    TDateTime From;
    TDateTime To;
};
// A parameter read as a whole number; 9125 when missing or no number.
int DateRangeDays(const TThreadParam& Profile, const QString& Name);
TDateRange ProfileDateRange(const TThreadParam& Profile, bool ProviderServer);

// The collection that takes the local account's events in a one-way upload
// profile, among the VEVENT collections without a calendar of their name:
// the one with most pairs, on equal non-zero counts the smaller URL, with
// no pairs the first. -1 when none takes part. Sets the client's base URL
// to each collection visited.
int PickUploadCollection(TCDCalendar& Client, const std::vector<QString>& CalendarNames, TSyncInfoList& EventPairs,
                         qint32 idThreadParam);

// The part of HRef after its last "/", or empty text when IDStr "," and
// that part take 256 bytes or more in UTF-8 (the column's limit).
QString HRefFileName(const QString& IDStr, const QString& HRef);
// Sets the pair's file name when there is one; marks it Changed only when
// it differs.
void SetPairFileName(TSyncInfo& Pair, const QString& HRef);

// CATEGORIES text of one category: the TEXT escape every iCalendar writer uses.
QString EscapeCategoryText(const QString& Text);

// Local priority (-3 .. 3) to PRIORITY, and back.
int PriorityToServer(int Local, bool iCloud);
int PriorityFromServer(int Server);

// Days per reminder period (TReminderPeriod order), 0 for an absolute time.
double ReminderPeriodDays(int Period);
// A reminder Offset days from the start as a VALARM period and count:
// whole days as rpDays, else rpMinutes rounded.
void ReminderOffsetToPeriod(double Offset, int& Period, int& Count);
inline constexpr int MaxReminders = 5;

// TextHash64 of the last path segment of a collection URL, one trailing
// "/" ignored.
qint64 CollectionKey(const QString& URL);
// Low half of TextHash64 of the display name (categories, to-do lists).
qint32 CollectionNameHash(const QString& Name);
// Low half of TextHash64 of name "|" colour (calendars).
qint32 CollectionHash(const QString& Name, qint32 Color);
qint32 CollectionHash(const TCDCollection& Collection);
// The listed collection with that display name, searched from the last; -1.
int IndexOfCollectionByName(const TCDCalendar& Client, const QString& Name);

// Host part tests of the configured service hosts (empty setting: never).
bool URLHasHost(const QString& URL, const QString& Host);

// The change mark of a server object kept in its pair's hash: never 0 (0
// is a pair from before, judged by its time stamp).
qint32 ETagHash(const QString& ETag);

// What a failed DAV request means for the user: the login refused, a
// missing address, a full server, an unreachable one, else the status line.
QString DAVFailureText(const std::exception& Error);
// Whether a failed write concerns only its item (the server refused that
// object: a 4xx other than 401), so the run can go on with the others.
bool ItemRefusal(int Status);
// The items the server refused during the calling thread's run, one line
// each ("item: reason"); the run clears them first and reports them last.
QStringList& RefusedItems();
// Raises the report of RefusedItems when there are any (and clears them).
void ReportRefusedItems();

// The certificate the profile trusts (its TrustedCertificate setting) on
// the client's connection to the server of URL.
void ApplyTrustedCertificate(THTTPClient& Client, const QString& URL, const TThreadParam& Profile);
// Runs Run; when its connection fails the certificate check, the user is
// shown the server certificate's fingerprint and asked whether the profile
// trusts it: yes stores it in the profile and runs once more, no ends the
// run with the fingerprint in its message.
void RunTrustingCertificate(const QString& URL, TThreadParam& Profile, const std::function<void()>& Run);
// How the question reaches the user: true to trust. Default: a Yes/No box
// whose default is No, so nothing is trusted without a user.
std::function<bool(const QString& Text, const QString& Caption)>& TrustCertificateQuestion();

} // namespace CalDAVSync
