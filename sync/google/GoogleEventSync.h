#pragma once
// The calendars and events of a Google profile against the account's
// Google calendars. Calendar mode (calendar pairs given) pairs Google
// calendars with the local calendars of one account; category mode
// (none) lets each Google calendar stand for the local category of its
// name. The calendar pass pairs calendars by name and tests changes by a
// hash of name and colour; the event pass walks the local events against
// the events loaded per calendar (by sync token where one is kept), in
// one write transaction, pairing series masters with their first instance.

#include "core/items/SyncProfile.h"
#include "core/utils/DateTime.h"
#include "sync/google/GoogleSyncItems.h"

#include <QString>
#include <QStringList>
#include <vector>

class TCategoryList;
class TDB;
class TGCalendars;
class TSyncInfoList;
class TTaskList;
class TCalendar;

namespace GoogleCalendar {
class TGCalendar;
}

namespace GoogleSync {

inline constexpr qint32 CalendarsKindKey = -12;
inline constexpr qint32 EventsKindKey = -1;
// Days before and after today that events take part in, by default.
inline constexpr int DefaultDateRange = 9125;

// TextHash64 cut to its low 32 bits.
qint32 LowHash(const QString& Text);
// The name and colour of a Google calendar as one number.
qint32 GoogleCalendarHash(const GoogleCalendar::TGCalendar& Calendar);
// The first calendar whose identifier's low hash is Hash; nullptr when none.
GoogleCalendar::TGCalendar* CalendarByHash(const TGCalendars& Calendars, qint32 Hash);

// The profile's window: today minus "DateRangeFrom" days to today plus
// "DateRangeTo" days.
void EventWindow(const TThreadParam& Profile, TDateTime& StartMin, TDateTime& EndMax);
// Ends after StartMin (or exactly at it with start = end) and starts
// before EndMax.
bool InEventWindow(TDateTime Start, TDateTime End, TDateTime StartMin, TDateTime EndMax);

void GoogleCalendarToLocal(const GoogleCalendar::TGCalendar& GCalendar, TCalendar& Calendar);
void LocalCalendarToGoogle(TCalendar& Calendar, GoogleCalendar::TGCalendar& GCalendar);

// The calendar pass; may extend SelectedCalendars and then stores it in
// the profile. Leaves the calendar pairs loaded and stored.
void SyncGoogleCalendars(TDB& DB, TThreadParam& Profile, qint32 idAccount, TGCalendars& Calendars,
                         TSyncInfoList& CalendarPairs, QStringList& SelectedCalendars);

// The event pass; false when cancelled (its transaction rolled back).
// Stores events and categories in one transaction, then EventPairs; its
// conflict records are added to Conflicts.
bool SyncGoogleEvents(TDB& DB, TThreadParam& Profile, qint32 idAccount, TGCalendars& Calendars, TTaskList& Events,
                      TSyncInfoList& EventPairs, TSyncInfoList* CalendarPairs, std::vector<TSyncItems>& Conflicts,
                      TCategoryList& Categories, QString& NextSyncTokens, QStringList& SelectedCalendars);

// The user's decisions on the event conflicts (records whose Direction is
// 2 are skipped); the caller stores events and pairs afterwards.
void ApplyGoogleEventConflicts(TGCalendars& Calendars, TSyncInfoList& EventPairs, TSyncInfoList* CalendarPairs,
                               std::vector<TSyncItems>& Conflicts, TCategoryList& Categories, bool CreateCal);

} // namespace GoogleSync
