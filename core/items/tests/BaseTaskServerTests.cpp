// Events and to-dos on a server database with two logins: a calendar the
// second login may read but not write, and private rows of the owner.
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/items/BaseTask.h"
#include "core/items/Calendar.h"
#include "core/items/tests/BaseTaskTestKinds.h"
#include "core/items/tests/ItemServerFixture.h"

#include <gtest/gtest.h>

namespace {

// Each test starts with one calendar and one to-do list written by Owner, then adds its own rows
// and loads them as Owner or Anna to compare what each login gets. Rows go in as plain SQL through
// the edit views, so the access masks are exactly those a test passes. SetUp has to finish first,
// because the insert helpers and List() all use the two ids it stores. The checks cover both the
// flags on loaded items and what the database holds after a refused write.
class BaseTaskServerTest : public vexatest::ItemServerTest {
protected:
    void SetUp() override {
        ItemServerTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it is
        // tested here before Owner is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Everyone reads the calendar; only the owner's bit may write it.
        Calendar = qint32(NewItemID(itCalendar));
        Owner->ExecWriteSQL(
            1,
            QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, "
                           "WriteAccess, LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, 1, "
                           "current_timestamp, 'Board', 0, 0)")
                .arg(Calendar),
            false);
        // Unlike the calendar, the list has -1 in both masks, which sets every bit, so reading and
        // writing are open alike.
        ToDoList = qint32(NewItemID(itToDoList));
        Owner->ExecWriteSQL(1,
                            QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, "
                                           "WriteAccess, Name) values (%1, 1, -1, -1, 'Shared')")
                                .arg(ToDoList),
                            false);
    }
    // The login behind db decides which rows the list gets. The caller owns the result, and the
    // defaults point at the rows SetUp made.
    std::unique_ptr<TTestTaskList> List(TDB& db) {
        auto list = std::make_unique<TTestTaskList>(db, itTask);
        list->DefaultCalendar = Calendar;
        list->DefaultList = ToDoList;
        return list;
    }
    // Masks are bit sets: -1 has every bit, 1 only the lowest, 0 none. So (-1, 1) gives an event
    // all may read but only the owner's bit may write, and (0, 0) a private one.
    qint64 InsertEvent(const QString& title, qint64 readAccess, qint64 writeAccess) {
        const qint64 id = NewItemID(itTask);
        Owner->ExecWriteSQL(
            1,
            QStringLiteral("insert into TaskEditView (idTask, idParent, Calendar, ReadAccess, "
                           "WriteAccess, Title, StartTime, EndTime, Status, Created, LastChanged) "
                           "values (%1, 0, %2, %3, %4, '%5', '10.05.2024 09:00', '10.05.2024 10:00', "
                           "0, '1.5.2024', '1.5.2024')")
                .arg(id)
                .arg(Calendar)
                .arg(readAccess)
                .arg(writeAccess)
                .arg(title),
            false);
        return id;
    }
    // One argument fills both masks, since %3 stands twice in the SQL: readAccess 0 also gives
    // WriteAccess 0.
    qint64 InsertToDo(const QString& title, qint64 readAccess) {
        const qint64 id = NewItemID(itToDo);
        Owner->ExecWriteSQL(
            1,
            QStringLiteral("insert into ToDoEditView (idToDo, idParent, idList, ReadAccess, "
                           "WriteAccess, Title, StartTime, EndTime, Status, ShowInSch) values (%1, 0, "
                           "%2, %3, %3, '%4', '10.05.2024 09:00', '10.05.2024 10:00', 0, 1)")
                .arg(id)
                .arg(ToDoList)
                .arg(readAccess)
                .arg(title),
            false);
        return id;
    }

    qint32 Calendar = 0;
    qint32 ToDoList = 0;
};

TEST_F(BaseTaskServerTest, anEventOfACalendarSheMayOnlyReadIsReadOnlyAndItsStoreIsRefused) {
    const qint64 id = InsertEvent(QStringLiteral("Board meeting"), -1, 1);
    // Declared before the list that is handed its address, so it is destroyed after that list.
    TCalendarList calendars(*Anna);
    calendars.Load(QString::number(Calendar));
    ASSERT_EQ(calendars.Count(), 1);
    auto list = List(*Anna);
    list->SetCalendars(&calendars);
    list->Load(QString::number(id));
    ASSERT_EQ(list->Count(), 1);
    TBaseTask* event = list->Get(0);
    EXPECT_TRUE(event->CalendarReadOnly());
    EXPECT_TRUE(event->GetNetworkReadOnly());
    // The setter has to leave the read-only event unmodified, not just fail at a later store.
    event->SetTitle(QStringLiteral("Renamed"));
    EXPECT_FALSE(event->Modified());

    // The owner, with full access, may write it.
    TCalendarList ownersCalendars(*Owner);
    ownersCalendars.Load(QString::number(Calendar));
    auto owners = List(*Owner);
    owners->SetCalendars(&ownersCalendars);
    owners->Load(QString::number(id));
    EXPECT_FALSE(owners->Get(0)->CalendarReadOnly());
    // On a server a read-only status does not stop a login with full access.
    const qint64 frozen = InsertEvent(QStringLiteral("Frozen"), -1, 0);
    owners->Load(QString::number(frozen));
    // Found by id, so the checks do not depend on where the second load puts the row.
    auto* frozenEvent = static_cast<TBaseTask*>(owners->FindItem(frozen));
    ASSERT_NE(frozenEvent, nullptr);
    EXPECT_TRUE(frozenEvent->GetStatusReadOnly());
    EXPECT_FALSE(frozenEvent->GetReadOnly());
    EXPECT_EQ(frozenEvent->GetAccessImageIndex(false), 15);
    EXPECT_EQ(event->GetAccessImageIndex(false), -1);

    // A change that reaches the database anyway is refused by its triggers.
    Owner->ExecWriteSQL(
        1,
        QStringLiteral("insert into RepeatInfo (idTask, StartDate, RepeatType, RepeatEndType, "
                       "OccurCount, EndDate, Number) values (%1, '10.05.2024', 0, 0, 3, "
                       "'12.05.2024', 1)")
            .arg(id),
        false);
    // Joins four columns so that one comparison covers them: type 0 and count 3 appear as ':0:3:'
    // between the two dates.
    const QString ruleSQL =
        QStringLiteral(
            "select StartDate||':'||RepeatType||':'||OccurCount||':'||EndDate from RepeatInfo where "
            "idTask=%1")
            .arg(id);
    const QString rule = Owner->ReadFieldAsString(ruleSQL);
    // The rule and this time stamp are taken before the store, as the values that must survive it.
    const TDateTime stamp =
        Owner->ReadFieldAsDateTime(QStringLiteral("select LastChanged from Tasks where idTask=:P0"), id);
    // SetTitle left the event unmodified, but this setter does mark it, which gives Store a change
    // to send to the database.
    event->SetLastChanged(TDateTime::Now());
    ASSERT_TRUE(event->Modified());
    try {
        event->Store(false);
        FAIL() << "the write was not refused";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("No rights to perform operation"))) << e.what();
    }
    // After the refusal the change is still pending in the object, yet no write transaction may
    // stay open on Anna's connection.
    EXPECT_TRUE(event->Modified());
    EXPECT_FALSE(Anna->InTransaction(1));
    EXPECT_EQ(Owner->ReadFieldAsUTF8String(QStringLiteral("select Title from Tasks where idTask=:P0"), id),
              QStringLiteral("Board meeting"));
    EXPECT_EQ(Owner->ReadFieldAsDateTime(QStringLiteral("select LastChanged from Tasks where idTask=:P0"), id)
                  .Value(),
              stamp.Value());
    // Two empty reads would compare equal, so the rule must first be shown to exist.
    EXPECT_FALSE(rule.isEmpty());
    EXPECT_EQ(Owner->ReadFieldAsString(ruleSQL), rule);
}

// One id string mixes events with to-dos and private rows with open ones. Anna's load must drop
// the private rows without failing and still return the other two.
TEST_F(BaseTaskServerTest, aMixedLoadByIdsOfTheSecondLoginSkipsTheOwnersPrivateRows) {
    const qint64 open = InsertEvent(QStringLiteral("open event"), -1, -1);
    const qint64 secret = InsertEvent(QStringLiteral("secret event"), 0, 0);
    const qint64 openToDo = InsertToDo(QStringLiteral("open to-do"), -1);
    const qint64 secretToDo = InsertToDo(QStringLiteral("secret to-do"), 0);
    const QString ids = QStringList{QString::number(secret), QString::number(open),
                                    QString::number(secretToDo), QString::number(openToDo)}
                            .join(u',');
    auto hers = List(*Anna);
    hers->Load(ids, EventsAndToDos);
    ASSERT_EQ(hers->Count(), 2);
    EXPECT_NE(hers->FindItem(open), nullptr);
    EXPECT_NE(hers->FindItem(openToDo), nullptr);
    EXPECT_EQ(hers->FindItem(secret), nullptr);
    EXPECT_EQ(hers->FindItem(secretToDo), nullptr);

    auto mine = List(*Owner);
    mine->Load(ids, EventsAndToDos);
    // The owner gets all four, so a mask of 0 does not shut out the owner.
    EXPECT_EQ(mine->Count(), 4);
    // Emptied first, so the next count comes from the second load alone. With private rows
    // switched off, the same four ids give two items even for the owner.
    mine->Clear();
    mine->SetLoadPrivate(false);
    mine->Load(ids, EventsAndToDos);
    EXPECT_EQ(mine->Count(), 2);
}

} // namespace
