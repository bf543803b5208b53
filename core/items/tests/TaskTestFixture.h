/*
 * Surrounds event tests with known formats, texts and time, and puts the formats and the clock
 * back afterwards, as they reach beyond a single test. A test takes a list from Events, fills it
 * through NewEvent or NewSerie, and checks the result through SerieRows, Column, Text or Count.
 * These query the database and not the list, so a change shows there only once it is stored. The
 * helpers put events into the calendar that SetUp inserts, so they need SetUp to have run.
 */
#pragma once
// Events on the program database: a calendar "Work", the clock fixed at
// 10 May 2024 09:30, fixed date and time formats, and the language texts
// the events' text forms use; helpers that make and read series.

#include "core/db/DB.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/utils/FormatSettings.h"

#include <gtest/gtest.h>

namespace vexatest {

class TaskDBTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // Keys are the numbers of the language texts. A text with bars holds several choices in a
        // fixed order, so moving one changes which word an event shows.
        SetLangTexts({{179, QStringLiteral("Me")},
                      {121, QStringLiteral("Calendar")},
                      {833, QStringLiteral("End")},
                      {865, QStringLiteral("Highest|High|Above normal|Normal|Below normal|Low|Lowest")},
                      {910, QStringLiteral("Every %s")},
                      {911, QStringLiteral("day(s)|week(s)|month(s)|month(s)|year(s)|year(s)|work day")},
                      {916, QStringLiteral("Effective %s until %s")},
                      {1903, QStringLiteral("Completion")},
                      {1915, QStringLiteral("Priority")},
                      {1918, QStringLiteral("Start")},
                      {1938, QStringLiteral("Location")},
                      {6320, QStringLiteral("Yesterday|Today|Tomorrow")},
                      {6321, QStringLiteral("%s, %s")}});
        // Taken before anything is changed, because TearDown restores from this copy.
        OldFormats = *FormatSettings();
        TFormatSettings fs = OldFormats;
        fs.DateSeparator = u'.';
        fs.TimeSeparator = u':';
        // The slash stands for DateSeparator and nn for minutes, so 15 May 2024 at nine reads
        // 15.05.2024 and 09:00, without seconds.
        fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
        fs.LongTimeFormat = QStringLiteral("hh:nn");
        SetFormatSettings(fs);
        Now = TDateTime::Encode(2024, 5, 10, 9, 30);
        TDateTime::SetClockForTesting(Now);
        Day = TDateTime::EncodeDate(2024, 5, 10);
        // Comes last, as it needs the database that the base class has set up. The mask -1 has all
        // bits set.
        Calendar = InsertCalendar(QStringLiteral("Work"), -1);
    }
    void TearDown() override {
        // The fixed clock is static, so without this call it would stay fixed for the tests that
        // follow.
        TDateTime::ReleaseClockForTesting();
        SetFormatSettings(OldFormats);
        ItemDBTest::TearDown();
    }

    qint32 InsertCalendar(const QString& name, qint64 writeAccess) {
        const qint32 id = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral(
                 "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                 "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, %2, current_timestamp, '%3', "
                 "0, 0)")
                 .arg(id)
                 .arg(writeAccess)
                 .arg(name));
        return id;
    }
    std::unique_ptr<TTaskList> Events(bool trash = false) {
        auto list = std::make_unique<TTaskList>(*DB, trash);
        list->SetDefaultidCalendar(Calendar);
        return list;
    }
    static TDateTime At(TDateTime day, int hour, int minute = 0) {
        // A date value counts days, so the time is a fraction of 1440 minutes: 9:30 adds 570 /
        // 1440. The day must be a midnight, or its own time is added too.
        return TDateTime(day.Value() + (hour * 60 + minute) / 1440.0);
    }
    // A new event of the list on day, from hour for an hour.
    TTask* NewEvent(TTaskList& list, const QString& title, TDateTime day, int hour = 10) {
        TTask* task = list.AddNew();
        task->SetTitle(title);
        task->SetStartTime(At(day, hour));
        task->SetEndTime(At(day, hour + 1));
        task->SetidCalendar(Calendar);
        return task;
    }
    // A stored daily series of Count dates from Day, 10:00 to 11:00.
    TTask* NewSerie(TTaskList& list, int count, const QString& title = QStringLiteral("Stand-up")) {
        TTask* master = NewEvent(list, title, Day);
        // The event is stored before its rule is touched, so the rule is stored for an event that
        // already has its row.
        master->Store(false);
        TTaskRepeatInfo& rule = master->RepeatInfo();
        rule.SetStartDate(Day);
        rule.SetRepeatType(rtDaily);
        rule.SetOccurCount(count);
        rule.Store(false);
        master->Store(false);
        return master;
    }
    // The rows of a series by start: idTask.
    std::vector<qint64> SerieRows(qint64 master, bool liveOnly = true) {
        std::vector<qint64> ids;
        // With liveOnly false the status filter drops out, and deleted rows that are still in the
        // table are listed too. No match gives an empty vector.
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select idTask from Tasks where idParent=:P0%1 order by StartTime")
                .arg(liveOnly ? QStringLiteral(" and Status=0") : QString()));
        q.Params()[0].SetAsInt64(master);
        q.ExecQuery();
        while (!q.Eof()) {
            ids.push_back(q.Fields(0).AsInt64());
            q.Next();
        }
        q.Close();
        return ids;
    }
    qint64 Column(const QString& column, qint64 id) {
        // A column name cannot be a bound parameter in SQL, so it is put into the text, while the
        // id is bound.
        return DB->ReadFieldAsInt64(QStringLiteral("select %1 from Tasks where idTask=:P0").arg(column), id);
    }
    QString Text(const QString& column, qint64 id) {
        return DB->ReadFieldAsUTF8String(QStringLiteral("select %1 from Tasks where idTask=:P0").arg(column),
                                         id);
    }
    qint64 Count(const QString& sql) { return DB->ReadFieldAsInt64(sql); }

    TFormatSettings OldFormats;
    TDateTime Now;
    // Midnight of the day that Now falls on; tests add whole days or At to it.
    TDateTime Day;
    qint32 Calendar = 0;
};

} // namespace vexatest
