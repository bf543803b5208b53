// To-dos on a server database with two logins: a private sub-to-do of the
// second login under the owner's to-do, when the owner deletes the parent
// outright, and its way back.
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ItemServerFixture.h"
#include "core/settings/SettingsItems.h"

#include <gtest/gtest.h>

namespace {

// Both tests share one fresh to-do list, written by the owner with full masks so that the second
// login can load it and add to it as well.
class ToDoServerTest : public vexatest::ItemServerTest {
protected:
    void SetUp() override {
        ItemServerTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before Owner is used.
        if (IsSkipped() || HasFatalFailure()) return;
        ListID = qint32(NewItemID(itToDoList));
        Owner->ExecWriteSQL(1,
                            QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, "
                                           "WriteAccess, Name) values (%1, 1, -1, -1, 'Team')")
                                .arg(ListID),
                            false);
    }
    void TearDown() override {
        // Reset here and not at the end of the test, so that a failed ASSERT cannot leave the
        // changed setting behind for later tests.
        Settings::Trash::Enabled.Reset();
        ItemServerTest::TearDown();
    }
    qint32 ListID = 0;
};

TEST_F(ToDoServerTest, aPrivateSubToDoOfAnotherLoginOutlivesItsDeletedParentInHerTrash) {
    TToDoList owners(*Owner);
    TToDo* parent = owners.AddNew();
    parent->SetTitle(QStringLiteral("Plan the offsite"));
    parent->SetidList(ListID);
    // The parent has to be in the database before the second login loads the list, since her list
    // reads it through her own connection.
    owners.Store(false);
    const qint64 parentID = parent->idItem();

    TToDoList hers(*Anna);
    hers.LoadList(ListID);
    ASSERT_NE(hers.FindItem(parentID), nullptr);
    TToDo* mine = hers.AddNew();
    mine->SetTitle(QStringLiteral("Book my train"));
    // Only the parent is set, no list. The last part still looks for the row by loading ListID.
    mine->SetidParent(parentID);
    mine->SetStatus(isPrivate);
    hers.Store(false);
    const qint64 mineID = mine->idItem();
    ASSERT_EQ(Anna->ReadFieldAsInt64(QStringLiteral("select idParent from ToDoEditView where idToDo=:P0"), mineID),
              parentID);

    // The owner deletes the parent outright; the row goes alone and the
    // database rules take care of what was under it.
    Settings::Trash::Enabled = false;
    TToDoList all(*Owner);
    all.LoadList(ListID);
    all.DeleteItem(parentID, true, false);
    // This counts in the table itself, so 0 means the row is gone and not just hidden by a view.
    EXPECT_EQ(Owner->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where idToDo=:P0"), parentID), 0);
    // Status 1 marks a row in the trash. The child is trashed and cut loose (idParent 0) although
    // its parent was deleted past the trash.
    EXPECT_EQ(Anna->ReadFieldAsInt64(QStringLiteral("select Status from ToDoEditView where idToDo=:P0"), mineID), 1);
    EXPECT_EQ(Anna->ReadFieldAsInt64(QStringLiteral("select idParent from ToDoEditView where idToDo=:P0"), mineID), 0);

    // She brings it back: a top-level to-do of a live list.
    Settings::Trash::Enabled = true;
    RestoreToDos(*Anna, QString::number(mineID), 0);
    TToDoList back(*Anna);
    back.LoadList(ListID);
    auto* restored = static_cast<TToDo*>(back.FindItem(mineID));
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->idParent(), 0);
    EXPECT_EQ(restored->GetStatus(), isPrivate);
}

TEST_F(ToDoServerTest, aToDoSheMayOnlyReadChangesNothingAndARefusedWriteStaysToBeStored) {
    const qint64 id = NewItemID(itToDo);
    // WriteAccess 1 with ReadAccess -1 gives a row that the second login can load but not change.
    // The Completion of -1 is what line-by-line setters must leave in place.
    Owner->ExecWriteSQL(1,
                        QStringLiteral("insert into ToDoEditView (idToDo, idParent, idList, ReadAccess, WriteAccess, "
                                       "Title, Status, Completion) values (%1, 0, %2, -1, 1, 'Budget', 0, -1)")
                            .arg(id)
                            .arg(ListID),
                        false);
    TToDoList hers(*Anna);
    hers.LoadList(ListID);
    auto* todo = static_cast<TToDo*>(hers.FindItem(id));
    ASSERT_NE(todo, nullptr);
    // The rest depends on this flag: with it the three setters below are ignored, so nothing
    // becomes modified.
    ASSERT_TRUE(todo->GetNetworkReadOnly());
    todo->SetTitle(QStringLiteral("Mine now"));
    todo->SetCompletion(100);
    todo->SetDueDate(TDateTime::EncodeDate(2024, 5, 20));
    EXPECT_FALSE(todo->Modified());
    EXPECT_EQ(todo->Completion(), -1);

    // A change that reaches the database anyway is refused by its triggers.
    todo->SetLastChanged(TDateTime::Now());
    // SetLastChanged is not held back by the read-only flag, which is how the test gets a modified
    // item as far as the database.
    ASSERT_TRUE(todo->Modified());
    try {
        todo->Store(false);
        FAIL() << "the write was not refused";
    } catch (const EIBError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("No rights to perform operation"))) << e.what();
    }
    // The item stays modified after the refusal, so the change is not taken for stored, and the
    // failed write leaves no transaction open.
    EXPECT_TRUE(todo->Modified());
    EXPECT_FALSE(Anna->InTransaction(1));
    EXPECT_EQ(Owner->ReadFieldAsUTF8String(QStringLiteral("select Title from ToDos where idToDo=:P0"), id),
              QStringLiteral("Budget"));
}

} // namespace
