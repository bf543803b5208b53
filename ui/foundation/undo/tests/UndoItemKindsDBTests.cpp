// The undo stack with the events and to-dos of the item model: series
// created and undone, assignee rows of a trashed to-do, a to-do stored
// twice in one transaction, and stores that fail midway.

#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/items/tests/ToDoFixture.h"
#include "ui/foundation/undo/UndoStack.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Every new reminder row is refused: a store fails after the item's own row
// was written. Made before anything is prepared, as prepared statements keep
// the triggers they were made with.
template <class Fixture> void RefuseNewReminders(Fixture& F) {
    // The exception has to exist first, as the body of the trigger names it.
    F.Exec(QStringLiteral("create exception UNDO_TEST_REFUSED 'reminder refused'"));
    // The trigger fires on inserts, so items without a reminder still store normally and a test
    // can build a good step before the failing one.
    F.Exec(QStringLiteral("create trigger UNDO_TEST_REFUSE for REMINDERS before insert as begin "
                          "exception UNDO_TEST_REFUSED; end"));
}

// The using declaration makes Exec public, because RefuseNewReminders is a free function and calls
// it from outside the class.
class UndoEventsDBTest : public vexatest::TaskDBTest {
public:
    using TaskDBTest::Exec;
};

TEST_F(UndoEventsDBTest, anEventWhoseReminderIsRefusedLeavesNoRowNoStepAndItsOldTitle) {
    RefuseNewReminders(*this);
    auto list = Events();
    TUndoStack stack(*DB);
    stack.RegisterList(*list);
    TTask* kept = NewEvent(*list, QStringLiteral("kept"), Day);
    // No reminder time is set here, so no reminder row is inserted and the store succeeds.
    // Store(false) runs without an outer transaction: its step is on the stack as soon as it
    // returns.
    kept->Store(false);
    ASSERT_EQ(stack.UndoCount(), 1);
    // The first pass fails on an insert, the second on an update of the stored event. In the
    // second, a count of 0 for the title 'refused' means that the row has its old title back.
    for (const bool isNew : {true, false}) {
        SCOPED_TRACE(isNew ? "a new event" : "a change");
        TTask* event = isNew ? NewEvent(*list, QStringLiteral("refused"), Day, 14) : kept;
        if (!isNew) event->SetTitle(QStringLiteral("refused"));
        event->Reminder().SetTime(At(Day, 9));
        EXPECT_THROW(event->Store(false), std::exception);
        EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks where Title='refused'")), 0);
        EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Reminders")), 0);
        // The failed store must not leave transaction 1 open: the item row written before the
        // refusal would stay pending in it.
        EXPECT_FALSE(DB->InTransaction(1));
        // The failed recording may not cost the stack its earlier step, the creation of the kept
        // event.
        EXPECT_TRUE(stack.CanUndo());
    }
    // The one step left is the kept event's creation.
    stack.Undo();
    // The count takes in the whole table, so 0 shows both that the kept event is gone and that
    // neither refused store left a row.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks")), 0);
    EXPECT_FALSE(stack.CanUndo());
}

TEST_F(UndoEventsDBTest, undoingTheCreationOfASeriesRemovesMasterRuleAndOccurrencesWithoutWritingTheMasterBack) {
    auto list = Events();
    TUndoStack stack(*DB);
    stack.RegisterList(*list);
    TTask* master = NewEvent(*list, QStringLiteral("Stand-up"), Day);
    TTaskRepeatInfo& rule = master->RepeatInfo();
    rule.SetStartDate(Day);
    rule.SetRepeatType(rtDaily);
    rule.SetOccurCount(3);
    // As the event editor stores a new series: the rule with its
    // occurrences, then the master, in one transaction.
    TWriteTransaction tr(*DB);
    rule.Store(true);
    master->Store(true);
    tr.Commit();
    const qint64 id = master->idItem();
    ASSERT_EQ(SerieRows(id).size(), 3u);
    // Stops the test before the index below becomes -1, which the group list's bounds check would
    // answer with an exception.
    ASSERT_GE(stack.UndoCount(), 1);
    const TUndoGroup& made = *stack.UndoGroup(stack.UndoCount() - 1);
    // GetItems joins identifiers with commas, so equality with the single id shows that the group
    // lists no occurrence as a created task. Undo has to find the occurrences through their
    // master.
    EXPECT_EQ(made.GetItems(itTask, {TItemAction::iaAdd}), QString::number(id));

    stack.Undo();
    // QString::arg replaces every %1 at once, so one argument fills both places. The idParent half
    // catches occurrences left behind without their master.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where idTask=%1 or idParent=%1").arg(id)), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from RepeatInfo where idTask=%1").arg(id)), 0);
}

class UndoToDosDBTest : public vexatest::ToDoDBTest {
public:
    using ToDoDBTest::Exec;

protected:
    qint64 Count(const QString& sql) { return DB->ReadFieldAsInt64(sql); }
};

TEST_F(UndoToDosDBTest, aToDoWhoseReminderIsRefusedLeavesNoRowAndNoStep) {
    RefuseNewReminders(*this);
    TToDoList list(*DB);
    TUndoStack stack(*DB);
    stack.RegisterList(list);
    TToDo* todo = list.AddNew();
    todo->SetTitle(QStringLiteral("refused"));
    todo->Reminder().SetTime(TDateTime::EncodeDate(2024, 5, 10));
    EXPECT_THROW(list.Store(false), std::exception);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos where Title='refused'")), 0);
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_FALSE(stack.CanUndo());
    // Undo on an empty stack does nothing: it raises no error and, as the counts below show, makes
    // no redo step.
    EXPECT_NO_THROW(stack.Undo());
    EXPECT_EQ(stack.UndoCount(), 0);
    EXPECT_EQ(stack.RedoCount(), 0);
}

TEST_F(UndoToDosDBTest, aTrashedToDoComesBackWithItsAssigneeRows) {
    const qint64 anna = NewItemID(itContact);
    // The contact is inserted by SQL before the stack exists, so it adds no step and the newest
    // group below belongs to the to-do alone.
    Exec(QStringLiteral("insert into ContactEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject, "
                        "Status, Created, LastChanged) values (%1, 1, -1, -1, 'Anna', 0, current_timestamp, "
                        "current_timestamp)")
             .arg(anna));
    TToDoList list(*DB);
    TUndoStack stack(*DB);
    stack.RegisterList(list);
    TToDo* todo = list.AddNew();
    todo->SetTitle(QStringLiteral("Call back"));
    todo->SetAssignees({QString::number(anna)});
    list.Store(false);
    const qint64 id = todo->idItem();
    const QString assigned = QStringLiteral("select count(*) from Assignees where idTask=%1 and idContact=%2")
                                 .arg(id)
                                 .arg(anna);
    ASSERT_EQ(Count(assigned), 1);

    list.DeleteItem(todo, true, false);
    const TUndoGroup& deletion = *stack.UndoGroup(stack.UndoCount() - 1);
    EXPECT_EQ(deletion.GetItems(itToDo, {TItemAction::iaDelete}), QString::number(id));
    // Assignee rows are kept as "idTask=idContact": to-do 12 with contact 7 would give "12=7".
    EXPECT_EQ(deletion.Assignees(), std::set<QString>({QStringLiteral("%1=%2").arg(id).arg(anna)}));
    // Removes the rows behind the stack's back. Without this, a row that outlived the trashing
    // would satisfy the last check even if undo wrote no assignees.
    Exec(QStringLiteral("delete from Assignees where idTask=%1").arg(id));

    stack.Undo();
    EXPECT_EQ(Column(QStringLiteral("Status"), id), 0);
    EXPECT_EQ(Count(assigned), 1);
}

TEST_F(UndoToDosDBTest, aNewToDoStoredTwiceInOneTransactionBecomesAModificationWithAFreshCopy) {
    TToDoList list(*DB);
    TUndoStack stack(*DB);
    stack.RegisterList(list);
    // The outer transaction holds the commit back, so both stores fall into one group; with a
    // commit after each they would be two steps.
    TWriteTransaction tr(*DB);
    TToDo* todo = list.AddNew();
    todo->SetTitle(QStringLiteral("first"));
    todo->Store(true);
    ASSERT_NE(stack.CurrentGroup(), nullptr);
    EXPECT_EQ(stack.CurrentGroup()->GetItems(itToDo, {TItemAction::iaAdd}), QString::number(todo->idItem()));
    todo->SetTitle(QStringLiteral("second"));
    todo->Store(true);
    const TUndoGroup& group = *stack.CurrentGroup();
    // The second store replaces the entry instead of adding to it: iaAdd goes out, iaModify comes
    // in, and the count stays 1.
    EXPECT_EQ(group.Count(), 1);
    EXPECT_EQ(group.GetItems(itToDo, {TItemAction::iaModify}), QString::number(todo->idItem()));
    ASSERT_NE(group.Snapshots(TItemsGroup::skToDos), nullptr);
    EXPECT_EQ(group.Snapshots(TItemsGroup::skToDos)->Count(), 1);
    tr.Commit();
    // The commit closes the group: it stops being the current one and becomes an undo step.
    EXPECT_EQ(stack.CurrentGroup(), nullptr);
    EXPECT_TRUE(stack.CanUndo());
}

TEST_F(UndoToDosDBTest, thousandsOfToDosStoredInOneTransactionKeepOneEntryEachInStoreOrder) {
    // Each store of a to-do the open group holds as created takes its entry
    // out and records it again: the group ends in store order, one entry per
    // to-do, however many it holds.
    constexpr int Count = 2000;
    TToDoList list(*DB);
    TUndoStack stack(*DB);
    stack.RegisterList(list);
    std::vector<TToDo*> todos;
    for (int i = 0; i < Count; ++i) {
        TToDo* todo = list.AddNew();
        todo->SetTitle(QStringLiteral("todo %1").arg(i));
        todos.push_back(todo);
    }
    TWriteTransaction tr(*DB);
    // Storing backwards makes the store order differ from the list order, so a group that followed
    // the list would fail the checks below.
    for (int i = Count - 1; i >= 0; --i) todos[size_t(i)]->Store(true);
    // Every other one is stored again: now a change, with a copy.
    for (int i = 0; i < Count; i += 2) {
        todos[size_t(i)]->SetTitle(QStringLiteral("again %1").arg(i));
        todos[size_t(i)]->Store(true);
    }
    const TUndoGroup& group = *stack.CurrentGroup();
    QStringList added, changed;
    // The odd ones keep their first entry, in the order 1999, 1997 down to 1. The even ones were
    // recorded again going up: 0, 2 up to 1998.
    for (int i = Count - 1; i >= 0; --i)
        if (i % 2 == 1) added << QString::number(todos[size_t(i)]->idItem());
    for (int i = 0; i < Count; i += 2) changed << QString::number(todos[size_t(i)]->idItem());
    EXPECT_EQ(group.Count(), Count);
    EXPECT_EQ(group.GetItems(itToDo, {TItemAction::iaAdd}), added.join(u','));
    EXPECT_EQ(group.GetItems(itToDo, {TItemAction::iaModify}), changed.join(u','));
    // Entries taken out may stay in the group as gaps, here up to 1000 beside 2000 live ones, too
    // few to be compacted away. ItemIDs must skip them.
    EXPECT_EQ(qsizetype(group.ItemIDs().size()), Count);
    EXPECT_EQ(group.LastAction(), TItemAction::iaModify);
    EXPECT_TRUE(group.HasAction(TItemAction::iaAdd));
    EXPECT_FALSE(group.HasAction(TItemAction::iaDelete));
    ASSERT_NE(group.Snapshots(TItemsGroup::skToDos), nullptr);
    // The 1000 entries still marked as created carry no copy, since undo removes those items and
    // has nothing to write back.
    EXPECT_EQ(group.Snapshots(TItemsGroup::skToDos)->Count(), Count / 2);
    tr.Commit();
    ASSERT_EQ(stack.UndoCount(), 1);
    // Undo removes the ones still recorded as created and writes back the
    // copies of the others.
    stack.Undo();
    // The 1000 rows left carry the title of the second store, so their copies were taken with it
    // already set. The query goes through DB because the local constant Count hides the fixture's
    // method of that name.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos where Title starting with 'again'")),
              Count / 2);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from ToDos")), Count / 2);
}

class UndoContactsAndPagesDBTest : public vexatest::ItemDBTest {
protected:
    QString PageText(qint64 page) {
        return DB->ReadFieldAsString(QStringLiteral("select Text from NOTETABS where IDNOTETAB=:P0"), page);
    }
};

TEST_F(UndoContactsAndPagesDBTest, editingTwoFieldsOfAContactIsOneModificationUndoneInOneStep) {
    TContactList list(*DB);
    TUndoStack stack(*DB);
    stack.RegisterList(list);
    TContact* contact = list.AddNew();
    contact->SetFieldByID(1, QStringLiteral("Jane"));
    contact->SetFieldByID(2, QStringLiteral("Doe"));
    list.Store(false);
    const qint64 id = contact->idItem();
    const qsizetype before = stack.UndoCount();

    contact->SetFieldByID(1, QStringLiteral("Joan"));
    contact->SetFieldByID(2, QStringLiteral("Smith"));
    list.Store(false);
    // Two fields were set, but the step comes from the one commit, so the stack grows by one and
    // not by two.
    ASSERT_EQ(stack.UndoCount(), before + 1);
    const TUndoGroup& change = *stack.UndoGroup(stack.UndoCount() - 1);
    EXPECT_EQ(change.Count(), 1);
    EXPECT_EQ(change.GetItems(itContact, {TItemAction::iaModify}), QString::number(id));

    stack.Undo();
    // A fresh list reads the contact from the database, so the checks do not depend on what the
    // edited object still holds in memory.
    TContactList reloaded(*DB);
    reloaded.Load(QString::number(id));
    ASSERT_EQ(reloaded.Count(), 1);
    EXPECT_EQ(reloaded.Get(0)->GetFieldByID(1), QStringLiteral("Jane"));
    EXPECT_EQ(reloaded.Get(0)->GetFieldByID(2), QStringLiteral("Doe"));
    EXPECT_EQ(reloaded.Get(0)->Subject(), QStringLiteral("Jane Doe"));
}

TEST_F(UndoContactsAndPagesDBTest, aChangedPageIsRecordedAsItsNoteAndUndoneWithIt) {
    SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")}, {419, QStringLiteral("Page")}});
    TNoteList list(*DB);
    list.SetDefaultidTree(Tree);
    TUndoStack stack(*DB);
    stack.RegisterList(list);
    TNote* note = list.AddNew();
    note->SetTitle(QStringLiteral("Minutes"));
    TNoteTab* page = note->Tabs().AddNew();
    page->SetText(QStringLiteral("as agreed"));
    page->SetModified(true);
    list.Store(false);
    const qint64 pageID = page->idItem();
    ASSERT_EQ(PageText(pageID), QStringLiteral("as agreed"));
    const qsizetype before = stack.UndoCount();

    page->SetText(QStringLiteral("as changed"));
    list.Store(false);
    ASSERT_EQ(stack.UndoCount(), before + 1);
    const TUndoGroup& change = *stack.UndoGroup(stack.UndoCount() - 1);
    // The change was made on the page, yet the entry bears the identifier of the note that owns
    // it; the page has none of its own.
    EXPECT_EQ(change.GetItems(itNote, {TItemAction::iaModify}), QString::number(note->idItem()));
    EXPECT_FALSE(change.HasItem(pageID));
    ASSERT_EQ(PageText(pageID), QStringLiteral("as changed"));

    stack.Undo();
    // With no entry for the page, its old text can come back only through what was recorded for
    // the note.
    EXPECT_EQ(PageText(pageID), QStringLiteral("as agreed"));
}

} // namespace
