// Events on a server database with two logins: a series in a calendar the
// second login may read but not write.
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/items/Calendar.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/settings/SettingsItems.h"

#include <gtest/gtest.h>

namespace {

class TaskServerTest : public vexatest::ItemServerTest {
protected:
    void SetUp() override {
        ItemServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        Settings::Trash::Enabled = true;
        // Everyone reads the calendar; only the owner's bit may write it.
        Calendar = qint32(NewItemID(itCalendar));
        Owner->ExecWriteSQL(
            1,
            QStringLiteral(
                "insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, 1, current_timestamp, 'Board', "
                "0, 0)")
                .arg(Calendar),
            false);
        TTaskList owners(*Owner);
        owners.SetDefaultidCalendar(Calendar);
        TTask* master = owners.AddNew();
        master->SetTitle(QStringLiteral("Board meeting"));
        master->SetStartTime(TDateTime::Encode(2024, 5, 10, 9, 0));
        master->SetEndTime(TDateTime::Encode(2024, 5, 10, 10, 0));
        master->SetidCalendar(Calendar);
        master->Store(false);
        master->RepeatInfo().SetStartDate(master->StartTime());
        master->RepeatInfo().SetOccurCount(3);
        master->RepeatInfo().Store(false);
        Master = master->idItem();
    }
    void TearDown() override {
        Settings::Trash::Enabled.Reset();
        ItemServerTest::TearDown();
    }
    // Every row of the series and the rule, as the owner sees them.
    QString Snapshot() {
        QString rows = Owner->ReadFieldAsCommaString(
            QStringLiteral("select idTask||':'||idParent||':'||Status||':'||Title||':'||Repeating from Tasks "
                           "order by StartTime"));
        return rows + QStringLiteral(" / ") +
               Owner->ReadFieldAsCommaString(QStringLiteral(
                   "select idTask||':'||StartDate||':'||OccurCount||':'||EndDate from RepeatInfo"));
    }

    qint32 Calendar = 0;
    qint64 Master = 0;
};

TEST_F(TaskServerTest, aSerieOfACalendarSheMayOnlyReadStaysAsItIs) {
    const QString before = Snapshot();
    ASSERT_TRUE(before.contains(QString::number(Master)));
    TCalendarList calendars(*Anna);
    calendars.Load(QString::number(Calendar));
    TTaskList hers(*Anna);
    hers.SetCalendars(&calendars);
    hers.LoadSerie(Master);
    ASSERT_EQ(hers.Count(), 3);
    TTask* master = static_cast<TTask*>(hers.FindItem(Master));
    TTask* second = hers.Get(1);
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(second->GetNetworkReadOnly());

    // Setters change nothing.
    const TDateTime start = second->StartTime();
    second->SetTitle(QStringLiteral("Renamed"));
    second->SetStartTime(TDateTime(start.Value() + 1));
    second->SetEndTime(TDateTime(start.Value() + 2));
    second->SetLocation(QStringLiteral("Hall"));
    second->SetExclusive(true);
    second->SetAllDay(true);
    second->SetRepeating(0);
    second->SetPriority(2);
    second->SetidCalendar(0);
    second->SetGoogleMeeting(QStringLiteral("meet"));
    EXPECT_FALSE(second->Modified());
    EXPECT_EQ(second->Subject(), QStringLiteral("Board meeting"));
    EXPECT_DOUBLE_EQ(second->StartTime().Value(), start.Value());
    EXPECT_EQ(second->Repeating(), 1);
    EXPECT_EQ(second->idParent(), Master);

    // The rows' masks let her through, the calendar does not: the deletes
    // and the series' writes are refused before any row changes.
    for (const int mode : {int(tdmThis), int(tdmFollowing), int(tdmSerie)}) {
        TTask* target = mode == tdmThis ? master : second;
        EXPECT_THROW(DeleteTaskEx(target, mode, true, false), EVexaError) << mode;
        EXPECT_FALSE(Anna->InTransaction(1));
        EXPECT_EQ(Snapshot().toStdString(), before.toStdString()) << mode;
    }
    // So does a store of the series: its rule row stays as it was.
    master->RepeatInfo().Load();
    master->RepeatInfo().SetOccurCount(2);
    EXPECT_THROW(master->RepeatInfo().Store(false), EVexaError);
    EXPECT_THROW(master->RepeatInfo().Delete(false), EVexaError);
    EXPECT_FALSE(Anna->InTransaction(1));
    EXPECT_EQ(Snapshot().toStdString(), before.toStdString());
    // The owner may.
    TTaskList owners(*Owner);
    owners.LoadSerie(Master);
    DeleteTaskEx(static_cast<TTask*>(owners.FindItem(Master)), tdmSerie, true, false);
    EXPECT_EQ(Owner->ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where Status=0")), 0);
}

} // namespace
