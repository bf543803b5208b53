#include "modules/todo/ToDoCompletion.h"

#include "core/items/RepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/SettingsCalendar.h"
#include "modules/calendar/ItemsCompletion.h"
#include "modules/calendar/ToDoHooks.h"

#include <gtest/gtest.h>

namespace {

using vexatest::Day;

class ItemsCompletionTest : public vexatest::ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        InstallToDoHooks();
        // Created before a test adds events, because InsertEvent writes this id into the Calendar
        // column of its rows.
        Calendar = qint32(NewItemID(itCalendar));
        Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, "
                            "LastChanged, Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Work', "
                            "0, 0)")
                 .arg(Calendar));
    }
    void TearDown() override {
        // The hook is global and outlives the fixture, so it is cleared here; the next SetUp
        // installs it again.
        ToDoHooks().SetToDosCompletion = nullptr;
        ToDoDBTest::TearDown();
    }
    qint64 InsertEvent(int completion) {
        const qint64 id = NewItemID(itTask);
        Exec(QStringLiteral("insert into TaskEditView (idTask,idParent,Calendar,ReadAccess,WriteAccess,Title,"
                            "StartTime,EndTime,Status,Completion,Created,LastChanged) values (%1,0,%2,-1,-1,'e',"
                            "timestamp '2024-05-10 10:00:00',timestamp '2024-05-10 11:00:00',0,%3,"
                            "current_timestamp,current_timestamp)")
                 .arg(id)
                 .arg(Calendar)
                 .arg(completion));
        return id;
    }
    qint64 EventColumn(const QString& column, qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select %1 from Tasks where idTask=:P0").arg(column), id);
    }
    // Counts the row with this id whose Completed stamp is set: 1 means stamped, 0 means the stamp
    // is null or the row is missing.
    bool Completed(qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks where idTask=:P0 and Completed is "
                                                   "not null"),
                                    id) == 1;
    }
    static QString Ids(std::initializer_list<qint64> ids) {
        QStringList parts;
        for (const qint64 id : ids) parts << QString::number(id);
        return parts.join(u',');
    }
    qint32 Calendar = 0;
};

TEST_F(ItemsCompletionTest, eventsAndToDosOfOneListTakeTheHeldPercentage) {
    struct Case {
        int Percent;
        int Stored;
    };
    // Both kinds start at 10, so an ignored call would show. Percentages are held between -1 and
    // 100: 150 is stored as 100 and -7 as -1, while 40 and 0 pass unchanged. The Completed stamp
    // of the event must be present at 100 and absent at the other values.
    for (const Case c : {Case{100, 100}, Case{150, 100}, Case{40, 40}, Case{-7, -1}, Case{0, 0}}) {
        const qint64 event = InsertEvent(10);
        const qint64 todo = InsertToDo(QStringLiteral("t"), 0, 10);
        SCOPED_TRACE(c.Percent);
        SetItemsCompletion(*DB, Ids({event, todo}), c.Percent);
        EXPECT_EQ(EventColumn(QStringLiteral("Completion"), event), c.Stored) << c.Percent;
        EXPECT_EQ(Column(QStringLiteral("Completion"), todo), c.Stored) << c.Percent;
        EXPECT_EQ(Completed(event), c.Stored == 100) << c.Percent;
    }
}

TEST_F(ItemsCompletionTest, anEmptyListOrIdsOfOtherKindsChangeNothing) {
    const qint64 event = InsertEvent(10);
    SetItemsCompletion(*DB, QString(), 100);
    // The list holds the id of a note, which is neither an event nor a to-do, and a part that is
    // not a number; neither may disturb the event.
    SetItemsCompletion(*DB, QString::number(NewItemID(itNote)) + QStringLiteral(",x"), 100);
    EXPECT_EQ(EventColumn(QStringLiteral("Completion"), event), 10);
}

TEST_F(ItemsCompletionTest, childrenFollowACompletedToDoAndParentsAreRecalculated) {
    Settings::ToDos::CalcParentCompletion = true;
    const qint64 parent = InsertToDo(QStringLiteral("Move"), 0, 0);
    const qint64 first = InsertToDo(QStringLiteral("Pack"), parent, 0);
    const qint64 second = InsertToDo(QStringLiteral("Carry"), parent, 0);
    const qint64 grandchild = InsertToDo(QStringLiteral("Boxes"), first, 0);
    SetItemsCompletion(*DB, QString::number(first), 100);
    EXPECT_EQ(Column(QStringLiteral("Completion"), first), 100);
    EXPECT_EQ(Column(QStringLiteral("Completion"), grandchild), 100);
    EXPECT_EQ(Column(QStringLiteral("Completion"), second), 0);
    // The parent gets the mean of its two direct children, (100 + 0) / 2 = 50. The grandchild is
    // completed along with its parent but does not weigh in separately, which would give 66.
    EXPECT_EQ(Column(QStringLiteral("Completion"), parent), 50);
}

TEST_F(ItemsCompletionTest, completingARepeatingToDoStoresItsNextInstance) {
    qint64 id = 0;
    {
        // The list lives in its own scope, so it is gone before the completion changes the
        // database; the id is copied out because the to-do pointer must not be used afterwards.
        TToDoList list(*DB);
        TToDo* todo = list.AddNew();
        todo->SetTitle(QStringLiteral("Water the plants"));
        todo->SetDueDate(Day(5, 10));
        TToDoRepeatInfo& rule = todo->GetRepeatInfo();
        rule.SetStartDate(Day(5, 10));
        rule.SetOccurCount(5);
        list.Store(false);
        id = todo->idItem();
    }
    SetItemsCompletion(*DB, QString::number(id), 100);
    EXPECT_EQ(Column(QStringLiteral("Completion"), id), 100);
    // The completed to-do keeps its row at 100, so the one open row with the same title is the
    // next instance.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where Title='Water the plants' and "
                                                  "Completion<>100")),
              1);
}

TEST_F(ItemsCompletionTest, withoutTheToDoModuleEventsAreStillCompleted) {
    ToDoHooks().SetToDosCompletion = nullptr;
    const qint64 event = InsertEvent(0);
    const qint64 todo = InsertToDo(QStringLiteral("t"), 0, 0);
    SetItemsCompletion(*DB, Ids({event, todo}), 100);
    EXPECT_EQ(EventColumn(QStringLiteral("Completion"), event), 100);
    EXPECT_EQ(Column(QStringLiteral("Completion"), todo), 0);
}

} // namespace
