// Field definitions of events and to-dos: one table, two kinds, each user
// with an own order.
#include "core/db/DB.h"
#include "core/items/TaskField.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

class TaskFieldDBTest : public vexatest::ItemDBTest {
protected:
    // A definition of the kind, stored; answers its id.
    qint32 AddStored(TItemType kind, const QString& name, TFieldType type, const QStringList& values = {}) {
        // The constructor already loads the stored definitions of the kind, so the new field joins
        // them. The field belongs to this local list, so the id is returned by value, and only
        // after Store, when the definition is in the table.
        TTaskFieldList fields(*DB, kind);
        const qsizetype at = fields.AddField(name, 0);
        EXPECT_GE(at, 0);
        TBaseField* f = fields.Get(at);
        f->SetFieldType(type);
        f->SetValues(values);
        fields.Store(false);
        return f->idField();
    }
};

TEST_F(TaskFieldDBTest, eventAndToDoFieldsOfOneNameAreApartAndInTheUsersOrder) {
    const qint32 eventRoom = AddStored(itTask, QStringLiteral("Room"), ftText);
    const qint32 eventFloor = AddStored(itTask, QStringLiteral("Floor"), ftText);
    const qint32 todoRoom = AddStored(itToDo, QStringLiteral("Room"), ftText);
    EXPECT_NE(eventRoom, todoRoom);

    // Opened after the three stores, so the counts come from the database and not from the lists
    // that AddStored used.
    TTaskFieldList events(*DB, itTask);
    ASSERT_EQ(events.Count(), 2);
    EXPECT_EQ(events.EnabledCount(), 2);
    EXPECT_GE(events.IndexOfField(eventRoom, true), 0);
    EXPECT_GE(events.IndexOfField(eventFloor, true), 0);
    // A missing id gives a negative index. The to-do field shares the name "Room" with an event
    // field, yet the event list must not find it.
    EXPECT_LT(events.IndexOfField(todoRoom, false), 0);
    TTaskFieldList todos(*DB, itToDo);
    ASSERT_EQ(todos.Count(), 1);
    EXPECT_EQ(todos.Get(0)->idField(), todoRoom);
    EXPECT_EQ(todos.Get(0)->GetName(), QStringLiteral("Room"));

    // The user's order decides: Floor first, Room second.
    events.FindField(eventFloor)->SetIndex(0);
    // The position is a sort key, not a place in the list: with two fields, 5 is kept as 5 and
    // still sorts second, behind 0.
    events.FindField(eventRoom)->SetIndex(5);
    events.Store(false);
    // A new list is needed here, because the order is applied on loading.
    TTaskFieldList ordered(*DB, itTask);
    EXPECT_EQ(ordered.Get(0)->idField(), eventFloor);
    EXPECT_EQ(ordered.Get(1)->idField(), eventRoom);
    EXPECT_EQ(ordered.Get(1)->Index(), 5);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select ItemType from TaskFields where idField=:P0"),
                                     eventRoom),
              int(itTask));
}

TEST_F(TaskFieldDBTest, aDefinitionTheUserNeverOrderedLoadsWithPositionZero) {
    const qint32 id = RandomIDFrom(10000);
    // Plain SQL goes past the list's Store, so the row has a definition but no position of a user.
    // ItemType 4 is the kind that the itToDo list reads.
    Exec(QStringLiteral("insert into TaskFields (idField,ItemType,LastChanged,Name,FieldType,FieldValues) "
                        "values(%1,4,'1.1.2020','Plain',0,'')")
             .arg(id));
    TTaskFieldList todos(*DB, itToDo);
    ASSERT_EQ(todos.Count(), 1);
    EXPECT_EQ(todos.Get(0)->Index(), 0);
    EXPECT_GT(todos.Get(0)->Enabled(), 0);
    // Filling in the missing position and enabled state must not count as an edit, neither of the
    // definition nor of the user's data.
    EXPECT_FALSE(todos.Get(0)->Modified());
    EXPECT_FALSE(todos.Get(0)->UserDataModified());
}

TEST_F(TaskFieldDBTest, twoValuesAreStoredEachWithALineBreakAndLoadBack) {
    const qint32 id =
        AddStored(itToDo, QStringLiteral("Size"), ftComboBox, {QStringLiteral("S"), QStringLiteral("M")});
    // The last value gets its break too, so two values make two breaks.
    EXPECT_EQ(
        DB->ReadFieldAsUTF8String(QStringLiteral("select FieldValues from TaskFields where idField=:P0"), id),
        QStringLiteral("S\r\nM\r\n"));
    // The closing break must not yield a third, empty value on loading.
    TTaskFieldList todos(*DB, itToDo);
    ASSERT_NE(todos.FindField(id), nullptr);
    EXPECT_EQ(todos.FindField(id)->Values(), (QStringList{QStringLiteral("S"), QStringLiteral("M")}));
    EXPECT_EQ(todos.FindField(id)->GetFieldType(), ftComboBox);

    // Lines written by other programs with single breaks read the same.
    Exec(QStringLiteral(
             "update TaskFields set FieldValues='a'||ascii_char(10)||'b'||ascii_char(13) where idField=%1")
             .arg(id));
    // The list above still holds S and M, so a new one reads the changed row: a, a lone line feed,
    // b, a lone carriage return.
    TTaskFieldList again(*DB, itToDo);
    EXPECT_EQ(again.FindField(id)->Values(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

} // namespace
