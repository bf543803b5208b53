#pragma once
// Between a Google Calendar event and a local event, both ways, for the
// event pass and its conflict step: calendar or category by the profile's
// mode (calendar pairs given: calendar mode; none: each Google calendar
// stands for the local category of its name), colours by the nearest
// palette entry, reminders, the meeting link and the series rows. The
// local-to-Google way also stores the event and moves it to the calendar
// its local event belongs to.

#include "core/utils/Colors.h"

#include <QString>

class TCategory;
class TCategoryList;
class TGCalendars;
class TSyncInfoList;
class TTask;

namespace GoogleCalendar {
class TGCalendar;
class TGEvent;
} // namespace GoogleCalendar

namespace GoogleSync {

// The organizer Google puts in events whose organizer it does not name.
extern const QString GooglePlaceholderOrganizer;

// A calendar the account may only read (free/busy or reader).
bool IsReadOnlyCalendar(const GoogleCalendar::TGCalendar& Calendar);
// NameOverride when set, else Name.
QString GoogleCalendarDisplayName(const GoogleCalendar::TGCalendar& Calendar);
// Text 3916 for an event of a free/busy calendar, else the event's title.
QString GoogleEventTitle(const GoogleCalendar::TGEvent& Event);

// The category whose colour is nearest to Color (below 256, the first of
// equal distances); 0 when none is near enough.
qint32 NearestCategoryByColor(const TCategoryList& Categories, TColor Color);
// The key of the event palette's entry nearest to Color; empty when none is
// near enough or when that entry is the calendar's own colour.
QString NearestEventColorKey(const TGCalendars& Calendars, TColor Color, TColor CalendarColor);

// The Google calendar named like the category, searched from the last.
GoogleCalendar::TGCalendar* GoogleCalendarOfCategory(const TGCalendars& Calendars, const QString& Name);
// That calendar; else, with CreateCal and a named category, one created
// with the category's name and colour ("CreateCalendar "); else the primary.
GoogleCalendar::TGCalendar* GoogleCalendarForCategory(TGCalendars& Calendars, const TCategory& Category,
                                                      bool CreateCal);

// The series rule of a local event as Google keeps it: the UNTIL of a timed
// series is the UTC instant that ends its last local day, so no zone west of
// UTC loses the last occurrence.
QString GoogleRuleOfSeries(TTask& Task);
// Whether the program's recurrence record takes the rule; a local event
// stands for a Google series only then.
bool GoogleRuleHeld(const QString& Rule);

// Fills the local event from the Google event; stores nothing but the
// series' repeat rows. Categories it creates join Categories.
void GoogleEventToTask(GoogleCalendar::TGEvent& Event, TTask& Task, TCategoryList& Categories,
                       const TSyncInfoList& EventPairs, const TSyncInfoList* CalendarPairs);
// Fills, stores and moves the Google event; false when Google refused it
// (403, or 400 "event type cannot be changed"), which leaves the pair.
bool TaskToGoogleEvent(TTask& Task, GoogleCalendar::TGEvent& Event, TGCalendars& Calendars, bool CreateCal,
                       const TSyncInfoList* CalendarPairs);

} // namespace GoogleSync
