// The day summaries on a server database with two logins: each counts only
// the events its login may read.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/ItemHelpers.h"
#include "core/items/tests/ItemServerFixture.h"

#include <gtest/gtest.h>

namespace {

// Puts three events with different ReadAccess masks on one day and compares the day count that
// each login gets for it. SetUp makes the calendar which InsertEvent files its rows under, so no
// event can go in before it has run. Summary then asks for the same day through either connection.
class CalendarRoutinesServerTest : public vexatest::ItemServerTest {
protected:
    void SetUp() override {
        ItemServerTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so without
        // this check the lines below would run all the same.
        if (IsSkipped() || HasFatalFailure()) return;
        // The cached summary outlives a test object, so it is dropped here and again in TearDown.
        ResetDaySummary();
        Calendar = qint32(NewItemID(itCalendar));
        Owner->ExecWriteSQL(1,
                            QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, "
                                           "WriteAccess, LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, "
                                           "-1, current_timestamp, 'Team', 0, 0)")
                                .arg(Calendar),
                            false);
    }
    void TearDown() override {
        ResetDaySummary();
        ItemServerTest::TearDown();
    }
    void InsertEvent(qint64 readAccess, int hour) {
        TWriteTransaction tr(*Owner);
        TSQL& sql = *Owner->PrepareWriteSQL(
            1, QStringLiteral("insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,Title,"
                              "StartTime,EndTime,Status,Created,LastChanged) values (:P0,0,:P1,:P2,-1,'e',:P3,"
                              ":P4,0,current_timestamp,current_timestamp)"));
        sql.Params()[0].SetAsInt64(NewItemID(itTask));
        sql.Params()[1].SetAsInteger(Calendar);
        sql.Params()[2].SetAsInt64(readAccess);
        // A date value counts in days: hour 9 starts at Day + 9/24 and ends at Day + 10/24.
        sql.Params()[3].SetAsDateTime(TDateTime(Day.Value() + hour / 24.0));
        sql.Params()[4].SetAsDateTime(TDateTime(Day.Value() + (hour + 1) / 24.0));
        sql.ExecQuery();
        tr.Commit();
    }
    int Summary(TDB& db) {
        // Both logins share the database and so the cache: each asks afresh.
        EventDaysChanged = true;
        bool holiday = false;
        return GetDaySummary(db, Day, holiday);
    }

    qint32 Calendar = 0;
    TDateTime Day = TDateTime::EncodeDate(2024, 5, 10);
};

TEST_F(CalendarRoutinesServerTest, eachLoginCountsOnlyTheEventsItMayRead) {
    InsertEvent(-1, 9);
    InsertEvent(1, 11);  // the owner's bit only
    InsertEvent(SecondMask, 13);
    // The mask -1 has every bit set and so matches both logins. The second login gets that event
    // and the SecondMask one, which makes 2; the owner's 3 takes in the SecondMask event as well.
    EXPECT_EQ(Summary(*Owner), 3);
    EXPECT_EQ(Summary(*Anna), 2);
}

} // namespace
