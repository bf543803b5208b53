/*
 * Gives reminder tests fixed inputs: dates built from calendar parts, one reference moment to
 * freeze the clock at, the texts the window looks up by number, and a calendar row to hang items
 * on. The dates and texts need no database, while the calendar goes through a write transaction on
 * the database passed in. Language texts are shared state, so a test that fills them clears them
 * again with ClearLangTexts.
 */
#pragma once
// What the reminder window's tests share: dates on the test clock and the
// language texts the window shows.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"

#include <QString>

namespace reminderwindowtest {

// Without hour and minute the result is midnight, which the due texts treat as a date without a
// time.
inline TDateTime At(int Year, int Month, int Day, int Hour = 0, int Minute = 0) {
    return TDateTime::Encode(Year, Month, Day, Hour, Minute);
}

// 10 March 2026, 12:00: a Tuesday without a clock change near it.
inline const TDateTime TestNow = At(2026, 3, 10, 12, 0);

// Texts with bars hold several words under one number, so the order of the parts matters.
inline void SetWindowLangTexts() {
    SetLangTexts(
        {{34, QStringLiteral("Delete")},           {49, QStringLiteral("Dismiss")},
         {50, QStringLiteral("Dismiss all")},      {63, QStringLiteral("Now")},
         {803, QStringLiteral("Today")},           {845, QStringLiteral("Reminders")},
         {846, QStringLiteral("Open item")},       {848, QStringLiteral("Time|Subject|Snoozed until|Due in")},
         {892, QStringLiteral("Mark complete")},   {900, QStringLiteral("minutes|hours|days")},
         {901, QStringLiteral("minute|hour|day")}, {904, QStringLiteral("minutes|hours|days|months|years")},
         {907, QStringLiteral("%d Reminder(s)")},  {908, QStringLiteral("Active")},
         {909, QStringLiteral("Snoozed")},         {927, QStringLiteral("Snooze")},
         {928, QStringLiteral("%s overdue")},      {929, QStringLiteral("minute|hour|day")},
         {1437, QStringLiteral("Custom...")},      {2800, QStringLiteral("Type")},
         {8508, QStringLiteral("Go to item")}});
}

// A calendar of account 1 that everybody may read and write.
inline qint32 InsertCalendar(TDB& DB, const QString& Name) {
    const qint32 id = qint32(NewItemID(itCalendar));
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(
        1, QStringLiteral(
               "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, LastChanged, "
               "Name, Color, ReadOnly) values (:P0, 1, -1, -1, current_timestamp, :P1, 255, 0)"));
    // Parameters are bound by position: 0 is :P0, the id, and 1 is :P1, the name.
    sql.Params()[0].SetAsInteger(id);
    sql.Params()[1].SetAsString(Name);
    sql.ExecQuery();
    // Committed before the id is handed back, so the caller can refer to a stored row.
    tr.Commit();
    return id;
}

} // namespace reminderwindowtest
