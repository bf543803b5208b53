// The default calendar of an account and the two hidden calendars of
// account 1, the birthdays one asked through the database layer.
#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/SettingsCalendar.h"

#include <gtest/gtest.h>

namespace {

// Checks which calendar is handed out as an account's default and how the birthdays and to-dos
// calendars of account 1 come into being. Rows are written straight by SQL through InsertCalendar,
// then the service functions are asked and their result is compared with the tables or with a
// freshly loaded calendar list. The services are called both on their own and inside a transaction
// of the test, which then has to commit or roll back itself.
class CalendarServicesDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        SetLangTexts({{179, QStringLiteral("Me")}, {121, QStringLiteral("Calendar")}});
        // The setting is global to the program, so TearDown has to reset it or later tests would
        // run with -1.
        Settings::Tasks::DefaultReminderMinutesBefore = -1;
    }
    void TearDown() override {
        Settings::Tasks::DefaultReminderMinutesBefore.Reset();
        ItemDBTest::TearDown();
    }
    // readOnly: the ReadOnly column.
    qint32 InsertCalendar(qint32 account, int readOnly, qint64 writeAccess = -1) {
        const qint32 id = qint32(NewItemID(itCalendar));
        // The system table rdb$database has exactly one row, so this inserts one account, or none
        // when the account is already there. Repeated calls for one account therefore do not
        // collide.
        Exec(QStringLiteral("insert into Accounts (idAccount, Name, LastChanged) select %1, 'Sync', current_timestamp "
                            "from rdb$database where not exists (select 1 from Accounts where idAccount=%1)")
                 .arg(account));
        Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                            "LastChanged, Name, Color, ReadOnly) values (%1, %2, -1, %3, current_timestamp, '', 0, %4)")
                 .arg(id)
                 .arg(account)
                 .arg(writeAccess)
                 .arg(readOnly));
        return id;
    }
    // In account 1 the value 1 marks the birthdays calendar and 2 the to-dos calendar, so a result
    // of 1 means that it was made once only.
    qint64 Calendars(int readOnly) {
        return Int(QStringLiteral("select count(*) from Calendars where idAccount=1 and ReadOnly=%1").arg(readOnly));
    }
};

TEST_F(CalendarServicesDBTest, theBirthdaysCalendarAskedThroughTheDatabaseLayerIsMadeOnce) {
    // An ordinary calendar at position 4 has to exist first: the birthdays calendar goes after the
    // last one, which gives the index 5 expected below.
    const qint32 first = InsertCalendar(1, 0);
    Exec(QStringLiteral("insert into CalendarUserDataView (idCalendar, CalendarIndex, Selected) values (%1, 4, 1)")
             .arg(first));
    const qint32 id = GetBirthdaysCalendar(*DB, false);
    ASSERT_GT(id, 0);
    EXPECT_EQ(ItemTypeOfID(id), itCalendar);
    // Called with false and no open transaction, the function must have finished its own write
    // before it returns.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(GetBirthdaysCalendar(*DB, false), id);
    EXPECT_EQ(Calendars(1), 1);
    EXPECT_EQ(Int(QStringLiteral("select ReadAccess from Calendars where idCalendar=%1").arg(id)), -1);
    EXPECT_EQ(Int(QStringLiteral("select WriteAccess from Calendars where idCalendar=%1").arg(id)), -1);
    EXPECT_EQ(Int(QStringLiteral("select Color from Calendars where idCalendar=%1").arg(id)), 536870911);

    // The item model reads it as the birthdays calendar, shown after the last one.
    TCalendarList list(*DB);
    list.Load(QString::number(id));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Type(), ctBirthdays);
    EXPECT_TRUE(list.Get(0)->Selected());
    EXPECT_EQ(list.Get(0)->Index(), 5);

    // Another user finds the same one.
    ConnectSecondLogin();
    EXPECT_EQ(GetBirthdaysCalendar(*User, false), id);
    EXPECT_EQ(Calendars(1), 1);
}

TEST_F(CalendarServicesDBTest, hiddenCalendarsAreMadeOnceInACallersTransactionAndNeverInAnAICall) {
    // Twice in one transaction of the caller: the second call sees the first one's row.
    TWriteTransaction tr(*DB);
    const qint32 todos = GetToDosCalendar(*DB, true);
    EXPECT_EQ(GetToDosCalendar(*DB, true), todos);
    const qint32 birthdays = GetBirthdaysCalendar(*DB, true);
    EXPECT_EQ(GetBirthdaysCalendar(*DB, true), birthdays);
    tr.Commit();
    EXPECT_NE(todos, birthdays);
    EXPECT_EQ(Calendars(2), 1);
    EXPECT_EQ(Calendars(1), 1);
    // The to-dos calendar gets the fixed position 99 and not the next free one.
    EXPECT_EQ(Int(QStringLiteral("select CalendarIndex from CalendarUserData where idCalendar=%1").arg(todos)), 99);
    TCalendarList list(*DB);
    list.Load(QString::number(todos));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Type(), ctToDos);
    // Now outside the transaction: the committed row must be found, not a second one made.
    EXPECT_EQ(GetToDosCalendar(*DB, false), todos);

    // A rolled-back creation leaves nothing behind.
    Exec(QStringLiteral("delete from CalendarEditView where ReadOnly=2"));
    TWriteTransaction rolledBack(*DB);
    GetToDosCalendar(*DB, true);
    rolledBack.Rollback();
    EXPECT_EQ(Calendars(2), 0);

    TWriteTransaction inCall(*DB);
    // Until AIEndCall a hidden calendar that would have to be created raises EAIContainerCreate.
    // The to-dos calendar is absent at this point, while the birthdays calendar is still there
    // from the first part.
    DB->AIBeginCall();
    EXPECT_THROW(GetToDosCalendar(*DB, true), EAIContainerCreate);
    // One that exists is found in the call.
    EXPECT_EQ(GetBirthdaysCalendar(*DB, true), birthdays);
    DB->AIEndCall();
    inCall.Rollback();
    EXPECT_EQ(Calendars(2), 0);
}

TEST_F(CalendarServicesDBTest, theDefaultCalendarFallsBackToTheFirstOrdinaryOneOrIsMade) {
    // This one gets no row in CalendarUserDataView below. Its ReadOnly value of 1 must keep it
    // from being taken as the default.
    InsertCalendar(1, 1);                          // birthdays
    const qint32 readOnly = InsertCalendar(1, -1); // read-only
    const qint32 first = InsertCalendar(1, 0);
    const qint32 second = InsertCalendar(1, 0);
    // ReadOnly is 0 as for an ordinary calendar, but the write mask is empty.
    const qint32 unwritable = InsertCalendar(1, 0, 0);
    const qint32 other = InsertCalendar(7, 0);
    const qint32 subscription = InsertCalendar(8, 1);
    // Positions: the list order is the user's.
    int position = 0;
    // The positions run from 0 in this order, so the read-only calendar stands before the first
    // ordinary one. The fallback must pass over it and take position 1.
    for (const qint32 id : {readOnly, first, second, unwritable, other, subscription})
        Exec(QStringLiteral("insert into CalendarUserDataView (idCalendar, CalendarIndex, Selected) values (%1, %2, 1)")
                 .arg(id)
                 .arg(position++));
    // A setting counts only when it names an ordinary, writable calendar of the account asked for;
    // otherwise the account's first such calendar is returned. Account 0 accepts a calendar of any
    // account, so the one of account 7 is taken there but not for account 1. Account 8 has nothing
    // but a subscription, and without the wish to create one the answer is 0.
    struct Case {
        QString setting;
        qint32 account;
        qint32 expected;
    } cases[] = {
        {QString::number(second), 1, second},     {QString::number(readOnly), 1, first},
        {QString::number(unwritable), 1, first},  {QStringLiteral("not a number"), 1, first},
        {QString(), 1, first},                    {QString::number(other), 1, first},
        {QString::number(other), 0, other},       {QString::number(second), 7, other},
        {QString::number(subscription), 8, 0},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same parameter. The last one stays in force after the loop, so
        // the calls for account 8 below still run with the subscription as the setting.
        WriteParam2(*DB, QStringLiteral("DefaultCalendar"), c.setting, 0);
        EXPECT_EQ(GetDefaultCalendar(*DB, c.account, false, false), c.expected)
            << c.setting.toStdString() << " in account " << c.account;
    }

    // An account without an ordinary calendar gets one when asked to.
    TWriteTransaction tr(*DB);
    // The refusal during an AI call holds for the default calendar too, and the transaction is
    // rolled back before the creation is tried again.
    DB->AIBeginCall();
    EXPECT_THROW(GetDefaultCalendar(*DB, 8, true, true), EAIContainerCreate);
    DB->AIEndCall();
    tr.Rollback();
    const qint32 made = GetDefaultCalendar(*DB, 8, false, true);
    ASSERT_NE(made, 0);
    EXPECT_FALSE(DB->InTransaction(1));
    // The new calendar must belong to the account asked for and be an ordinary one, or the next
    // call could not find it as the default.
    EXPECT_EQ(Int(QStringLiteral("select idAccount from Calendars where idCalendar=%1").arg(made)), 8);
    EXPECT_EQ(Int(QStringLiteral("select ReadOnly from Calendars where idCalendar=%1").arg(made)), 0);
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from Calendars where idCalendar=:P0"), made),
              QStringLiteral("Calendar 1"));
    // The account now has an ordinary calendar, so asking again with creation allowed returns it
    // and makes no second.
    EXPECT_EQ(GetDefaultCalendar(*DB, 8, false, true), made);
}

} // namespace
