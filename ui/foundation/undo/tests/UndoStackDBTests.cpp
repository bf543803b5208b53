// The undo stack against the program database (embedded engine, a copy of
// the created schema per test) with the item model's real note and to-do
// lists: what one step holds, undo and redo of changes, creations and
// deletions with their links, the step lists after new edits, and a failed
// undo that gives its row locks back at once.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/ItemModelServices.h"
#include "core/items/Note.h"
#include "core/items/ToDo.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "ui/foundation/undo/UndoStack.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives each test a note tree, a note list and an undo stack on the same database. Stores and
// deletions made through the registered list become undo steps by themselves; SQL run with Exec
// goes past the stack, so tests use it to change rows behind its back. Title, Rows, Status and
// LinkRows read the tables instead of the note objects, so they show what undo and redo really
// wrote.
class UndoStackDBTest : public vexatest::SchemaTest {
protected:
    static void SetUpTestSuite() {
        SchemaTest::SetUpTestSuite();
        InstallItemModelServices();
    }
    void SetUp() override {
        SchemaTest::SetUp();
        // The tree row goes in by plain SQL before the list takes its number as the default, so
        // notes made by NewNote belong to a tree that exists.
        Tree = qint32(NewItemID(itNoteTree));
        Exec(QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Work')")
                 .arg(Tree));
        // With the trash on, DeleteItem(note, true, false) keeps the row and only changes its
        // Status. The setting is global, so TearDown resets it for the tests that follow.
        Settings::Trash::Enabled = true;
        SetLangTexts({{179, QStringLiteral("Me")}});
        Notes = std::make_unique<TNoteList>(*DB);
        Notes->SetDefaultidTree(Tree);
        Stack = std::make_unique<TUndoStack>(*DB);
        Stack->RegisterList(*Notes);
    }
    void TearDown() override {
        // The stack was handed a reference to the list, so it goes before the list, and both go
        // before the base class takes down the database they were built on.
        Stack.reset();
        Notes.reset();
        Settings::Trash::Enabled.Reset();
        ClearLangTexts();
        SchemaTest::TearDown();
    }

    // A note made through the registered list: one undo step of its own.
    TNote* NewNote(const QString& title) {
        TNote* note = Notes->AddNew();
        note->SetTitle(title);
        note->Store(false);
        return note;
    }
    QString Title(qint64 id) {
        return DB->ReadFieldAsString(QStringLiteral("select Title from NOTES where IDNOTE=:P0"), id);
    }
    // Tells an outright deletion, which gives 0, from a trashed note, whose row is still counted
    // and differs only in Status.
    qint64 Rows(qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NOTES where IDNOTE=:P0"), id);
    }
    // 0 is a note in normal use; a note in the trash has another value. The tests compare with 0
    // or with a value read earlier, not with a fixed trash number.
    qint64 Status(qint64 id) {
        return DB->ReadFieldAsInt64(QStringLiteral("select Status from NOTES where IDNOTE=:P0"), id);
    }
    void InsertLink(qint64 idLink, qint64 idItem, const QString& link) {
        Exec(QStringLiteral("insert into LINKS (IDLINK, IDITEM, NONTEXT, LINK) values (%1, %2, 0, '%3')")
                 .arg(idLink)
                 .arg(idItem)
                 .arg(link));
    }
    qint64 LinkRows(qint64 idLink) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from LINKS where IDLINK=:P0"), idLink);
    }

    // A trigger that refuses note updates (Condition on the old and new
    // rows) while the gate table holds a row. Made before anything is
    // prepared, as prepared statements keep the triggers they were made with.
    void CreateRefusal(const QString& Condition, const QString& Events = QStringLiteral("update")) {
        Exec(QStringLiteral("create table UNDO_TEST_GATE (CLOSED smallint)"));
        Exec(QStringLiteral("create exception UNDO_TEST_REFUSED 'change refused'"));
        // Condition and Events go into the text in one pass. With "new.TITLE = 'refused'" and
        // "insert or update" the trigger runs before both events and raises the exception only if
        // the new title is 'refused' and the gate table has a row.
        Exec(QStringLiteral("create trigger UNDO_TEST_REFUSE for NOTES before %2 as begin "
                            "if ((%1) and exists(select 1 from UNDO_TEST_GATE)) then exception UNDO_TEST_REFUSED; "
                            "end")
                 .arg(Condition, Events));
    }
    // Looks by title because a refused note should have left no row to find by its number. The
    // title is pasted between quotes, so it must not contain a quote itself.
    qint64 RowsTitled(const QString& title) {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from NOTES where TITLE='%1'").arg(title));
    }
    // The gate is a row, not a change to the trigger, so it can be shut and opened in the middle
    // of a test while statements already prepared go on working with the same trigger.
    void SetRefusing(bool Value) {
        Exec(Value ? QStringLiteral("insert into UNDO_TEST_GATE (CLOSED) values (1)")
                   : QStringLiteral("delete from UNDO_TEST_GATE"));
    }

    qint32 Tree = 0;
    std::unique_ptr<TNoteList> Notes;
    // Declared after Notes, so plain member destruction would also take the stack before the list.
    std::unique_ptr<TUndoStack> Stack;
};

TEST_F(UndoStackDBTest, twoChangesOfOneItemAreOneModificationUndoneInOneStep) {
    TNote* note = NewNote(QStringLiteral("first"));
    const qint64 id = note->idItem();
    ASSERT_EQ(Stack->UndoCount(), 1);
    EXPECT_EQ(Stack->UndoGroup(0)->GetItems(itNote, {TItemAction::iaAdd}), QString::number(id));

    // Neither title reaches the database before the Store below, so both changes end up as one
    // item in one group, and the undo goes back to 'first', never to 'second'.
    note->SetTitle(QStringLiteral("second"));
    note->SetTitle(QStringLiteral("third"));
    note->Store(false);
    ASSERT_EQ(Stack->UndoCount(), 2);
    const TUndoGroup& change = *Stack->UndoGroup(1);
    EXPECT_EQ(change.Count(), 1);
    EXPECT_EQ(change.GetItems(itNote, {TItemAction::iaModify}), QString::number(id));
    // GetItems filters by item kind and by action; a filter that matches nothing gives an empty
    // string, not an error.
    EXPECT_EQ(change.GetItems(itNote, {TItemAction::iaAdd, TItemAction::iaDelete}), QString());
    EXPECT_EQ(change.GetItems(itToDo, {TItemAction::iaModify}), QString());
    EXPECT_TRUE(change.HasItem(*note));
    EXPECT_EQ(Title(id), QStringLiteral("third"));
    EXPECT_TRUE(Stack->CanUndo());
    EXPECT_FALSE(Stack->CanRedo());

    Stack->Undo();
    EXPECT_EQ(Title(id), QStringLiteral("first"));
    // Undo moves the index and leaves the group in the list: of groups 0 (creation) and 1
    // (change), 0 is now the next to undo, and the redo step just built sits at redo index 0.
    EXPECT_EQ(Stack->UndoGroupIndex(), 0);
    EXPECT_EQ(Stack->RedoGroupIndex(), 0);
    EXPECT_TRUE(Stack->CanRedo());
}

TEST_F(UndoStackDBTest, undoTwiceRedoTwiceRestoresTheLastStateAndAFurtherUndoReusesItsRedoStep) {
    TNote* note = NewNote(QStringLiteral("made"));
    const qint64 id = note->idItem();
    note->SetTitle(QStringLiteral("changed"));
    note->Store(false);

    Stack->Undo();
    EXPECT_EQ(Title(id), QStringLiteral("made"));
    Stack->Undo(); // the creation: the row goes outright
    EXPECT_EQ(Rows(id), 0);
    EXPECT_EQ(Stack->UndoGroupIndex(), -1);
    EXPECT_FALSE(Stack->CanUndo());
    EXPECT_EQ(Stack->RedoCount(), 2);
    // Redo steps are added in the order of the undos: index 0 repeats the change, index 1 the
    // creation. Redo therefore runs from the highest index down, 1, 0, -1, while the undo index
    // climbs from -1 back to 1.
    EXPECT_EQ(Stack->RedoGroupIndex(), 1);

    Stack->Redo();
    EXPECT_EQ(Title(id), QStringLiteral("made"));
    Stack->Redo();
    EXPECT_EQ(Title(id), QStringLiteral("changed"));
    EXPECT_EQ(Stack->UndoGroupIndex(), 1);
    EXPECT_EQ(Stack->RedoGroupIndex(), -1);
    EXPECT_FALSE(Stack->CanRedo());

    Stack->Undo();
    EXPECT_EQ(Title(id), QStringLiteral("made"));
    // Redo leaves its steps in place, so undoing the change a second time goes back to step 0
    // instead of adding a third.
    EXPECT_EQ(Stack->RedoCount(), 2); // no new step was built
    EXPECT_EQ(Stack->RedoGroupIndex(), 0);
}

TEST_F(UndoStackDBTest, aNewEditAfterAnUndoDropsTheUndoneGroupAndTheRedoSteps) {
    TNote* note = NewNote(QStringLiteral("a"));
    note->SetTitle(QStringLiteral("b"));
    note->Store(false);
    Stack->Undo();
    ASSERT_TRUE(Stack->CanRedo());

    TNote* other = NewNote(QStringLiteral("other"));
    EXPECT_FALSE(Stack->CanRedo());
    EXPECT_EQ(Stack->RedoCount(), 0);
    // Two and not three: the undone change at index 1 is dropped first, and the creation of the
    // other note takes its place.
    ASSERT_EQ(Stack->UndoCount(), 2);
    EXPECT_TRUE(Stack->UndoGroup(1)->HasItem(*other));
    EXPECT_FALSE(Stack->UndoGroup(1)->HasItem(*note));
    EXPECT_EQ(Stack->UndoGroupIndex(), 1);
}

TEST_F(UndoStackDBTest, undoOfATrashedNoteBringsItBackWithItsLinksAndRedoRemovesItOutright) {
    TNote* note = NewNote(QStringLiteral("keep me"));
    const qint64 id = note->idItem();
    const qint64 other = NewNote(QStringLiteral("other"))->idItem();
    const qint64 outgoing = NewItemID(itNote), incoming = NewItemID(itNote), toPage = NewItemID(itNote);
    InsertLink(outgoing, id, QStringLiteral("/notes/%1").arg(other));
    InsertLink(incoming, other, QStringLiteral("/notes/%1").arg(id));
    // A link to something below the note's own path counts as a link to the note as well, which
    // makes three in the group: one going out and two coming in.
    InsertLink(toPage, other, QStringLiteral("/notes/%1/77").arg(id));

    Notes->DeleteItem(note, true, false);
    ASSERT_EQ(Stack->UndoCount(), 3);
    EXPECT_EQ(Stack->UndoGroup(2)->GetItems(itNote, {TItemAction::iaDelete}), QString::number(id));
    EXPECT_EQ(Stack->UndoGroup(2)->Links().size(), 3u);
    EXPECT_NE(Status(id), 0);
    // What the delete may have taken with it.
    Exec(QStringLiteral("delete from LINKS where IDLINK in (%1, %2, %3)").arg(outgoing).arg(incoming).arg(toPage));

    // All three link rows have just been deleted by SQL, so they can only come back from the
    // copies the group holds. A count of exactly 1 also rules out links inserted twice.
    Stack->Undo();
    EXPECT_EQ(Status(id), 0);
    EXPECT_EQ(Title(id), QStringLiteral("keep me"));
    for (const qint64 link : {outgoing, incoming, toPage})
        EXPECT_EQ(LinkRows(link), 1) << link;

    Stack->Redo();
    EXPECT_EQ(Rows(id), 0); // not to the trash again: gone
}

TEST_F(UndoStackDBTest, aDeleteRightAfterCreationsInOneTransactionStartsANewGroup) {
    const qint64 old = NewNote(QStringLiteral("old"))->idItem();
    ASSERT_EQ(Stack->UndoCount(), 1);
    // Both writes below run inside this transaction and are told so by the true passed to Store
    // and as the last argument of DeleteItem.
    TWriteTransaction tr(*DB);
    TNote* made = Notes->AddNew();
    made->SetTitle(QStringLiteral("made"));
    made->Store(true);
    Notes->DeleteItem(Notes->FindItem(old), false, true);
    tr.Commit();
    // One group from before the transaction and two from it: a creation and a deletion do not
    // share a group even though they are committed together.
    ASSERT_EQ(Stack->UndoCount(), 3);
    EXPECT_EQ(Stack->UndoGroup(1)->GetItems(itNote, {TItemAction::iaAdd}), QString::number(made->idItem()));
    EXPECT_EQ(Stack->UndoGroup(2)->GetItems(itNote, {TItemAction::iaDelete}), QString::number(old));

    // The outright deletion comes back as a new row.
    Stack->Undo();
    EXPECT_EQ(Title(old), QStringLiteral("old"));
    EXPECT_EQ(Status(old), 0);
}

TEST_F(UndoStackDBTest, aFailedUndoRollsBackAtOnceKeepsTheGroupAndDropsItsRedoStep) {
    // The database refuses to bring notes back from the trash.
    CreateRefusal(QStringLiteral("new.STATUS = 0 and old.STATUS <> 0"));
    TNote* note = NewNote(QStringLiteral("trashed"));
    const qint64 id = note->idItem();
    Notes->DeleteItem(note, true, false);
    const qint64 trashed = Status(id);
    ASSERT_NE(trashed, 0);
    SetRefusing(true);

    // The trigger watches only updates that take Status from non-zero to 0, so making and trashing
    // the note are not affected by it, and only the undo is refused.
    const int undoIndex = Stack->UndoGroupIndex();
    EXPECT_THROW(Stack->Undo(), std::exception);
    EXPECT_EQ(Stack->UndoGroupIndex(), undoIndex);
    EXPECT_EQ(Stack->RedoGroupIndex(), -1);
    EXPECT_EQ(Stack->RedoCount(), 0);
    EXPECT_TRUE(Stack->CanUndo());
    EXPECT_FALSE(Stack->CanRedo());
    // The stack works on a connection of its own, so this is where a transaction left open by the
    // failure would show.
    EXPECT_FALSE(Stack->DB().InTransaction(1));
    EXPECT_EQ(Status(id), trashed);
    // No lock is left behind: another connection changes the row at once.
    std::unique_ptr<TDB> other = Connect(QStringLiteral("SYSDBA"));
    // The gate is still shut, but this update leaves Status non-zero and so passes the trigger. It
    // would be held up if the failed undo still had the row locked.
    Exec(*other, QStringLiteral("update NOTES set TITLE='renamed' where IDNOTE=%1").arg(id));
    EXPECT_EQ(Title(id), QStringLiteral("renamed"));

    SetRefusing(false);
    Stack->Undo();
    EXPECT_EQ(Status(id), 0);
    // The undo writes back the title from its copy, over the 'renamed' that the other connection
    // stored in between.
    EXPECT_EQ(Title(id), QStringLiteral("trashed"));
    EXPECT_EQ(Stack->RedoCount(), 1);
    EXPECT_EQ(Stack->RedoGroupIndex(), 0);
}

TEST_F(UndoStackDBTest, aRefusedStoreLeavesNoStepAndKeepsTheStepsAsTheyWere) {
    CreateRefusal(QStringLiteral("new.TITLE = 'refused'"), QStringLiteral("insert or update"));
    for (const bool newNote : {true, false}) {
        SCOPED_TRACE(newNote ? "a new note" : "a change");
        // Both passes share one stack, so each starts from an empty one; otherwise the counts at
        // the end would include the steps of the first pass.
        Stack->Reset();
        TNote* kept = NewNote(QStringLiteral("kept"));
        const qint64 id = kept->idItem();
        kept->SetTitle(QStringLiteral("kept 2"));
        kept->Store(false);
        // Leaves one step on each side, the creation to undo and the change to redo, so that
        // losing either through the refused store would be noticed.
        Stack->Undo();
        ASSERT_EQ(Title(id), QStringLiteral("kept"));

        SetRefusing(true);
        TNote* refused = newNote ? Notes->AddNew() : kept;
        refused->SetTitle(QStringLiteral("refused"));
        EXPECT_THROW(refused->Store(false), std::exception);
        SetRefusing(false);
        EXPECT_EQ(RowsTitled(QStringLiteral("refused")), 0);
        EXPECT_TRUE(Stack->CanUndo());
        // A successful store would have dropped the redo steps; a refused one must not, as nothing
        // in the database has changed.
        EXPECT_TRUE(Stack->CanRedo());

        // The undo step is still the creation of the kept note, and the
        // redo step the change undone before the refusal.
        Stack->Redo();
        EXPECT_EQ(Title(id), QStringLiteral("kept 2"));
        Stack->Undo();
        EXPECT_EQ(Title(id), QStringLiteral("kept"));
        Stack->Undo();
        EXPECT_EQ(Rows(id), 0);
        EXPECT_FALSE(Stack->CanUndo());
        // CanUndo is false because the index has passed the first group, while both groups are
        // still in the list for redo.
        EXPECT_EQ(Stack->UndoCount(), 2);
        EXPECT_EQ(RowsTitled(QStringLiteral("refused")), 0);
    }
}

TEST_F(UndoStackDBTest, anUndoAfterARefusedStoreOnAnEmptyStackChangesNothing) {
    CreateRefusal(QStringLiteral("new.TITLE = 'refused'"), QStringLiteral("insert or update"));
    SetRefusing(true);
    TNote* note = Notes->AddNew();
    note->SetTitle(QStringLiteral("refused"));
    EXPECT_THROW(note->Store(false), std::exception);
    EXPECT_FALSE(Stack->CanUndo());
    // The refused store never became a step, so there is nothing to undo. The call must do no
    // harm, and it must not leave the refused note's group behind in the count.
    EXPECT_NO_THROW(Stack->Undo());
    EXPECT_EQ(Stack->UndoCount(), 0);
    EXPECT_EQ(Stack->RedoCount(), 0);
    EXPECT_EQ(RowsTitled(QStringLiteral("refused")), 0);
}

TEST_F(UndoStackDBTest, aStoreTriedAgainAfterARefusalIsOneStep) {
    CreateRefusal(QStringLiteral("new.TITLE = 'b'"), QStringLiteral("insert or update"));
    for (const bool newNote : {true, false}) {
        SCOPED_TRACE(newNote ? "a new note" : "a change");
        Stack->Reset();
        TNote* note = newNote ? Notes->AddNew() : NewNote(QStringLiteral("a"));
        // 0 for a new note, as nothing has been stored yet, and 1 for a change, as NewNote has
        // already recorded the creation.
        const qsizetype before = Stack->UndoCount();
        SetRefusing(true);
        note->SetTitle(QStringLiteral("b"));
        EXPECT_THROW(note->Store(false), std::exception);
        // The gate's own commit on this connection stores nothing of the note.
        SetRefusing(false);
        // The refused store leaves its group open: it is counted and is the current group. The
        // second Store fills and closes that same group, so the count stays at before + 1.
        EXPECT_EQ(Stack->UndoCount(), before + 1);
        EXPECT_TRUE(Stack->CurrentGroup() != nullptr);
        note->Store(false);
        EXPECT_EQ(Stack->CurrentGroup(), nullptr);
        ASSERT_EQ(Stack->UndoCount(), before + 1);
        Stack->Undo();
        if (newNote)
            EXPECT_EQ(Rows(note->idItem()), 0);
        else
            EXPECT_EQ(Title(note->idItem()), QStringLiteral("a"));
    }
}

TEST_F(UndoStackDBTest, aRefusedChangeIsForgottenOnceAnotherItemIsChanged) {
    CreateRefusal(QStringLiteral("new.TITLE = 'refused'"));
    TNote* first = NewNote(QStringLiteral("first"));
    SetRefusing(true);
    first->SetTitle(QStringLiteral("refused"));
    EXPECT_THROW(first->Store(false), std::exception);
    TNote* second = NewNote(QStringLiteral("second"));
    // The creations of both notes and nothing else: the open group of the refused change gives way
    // when a different item is stored.
    ASSERT_EQ(Stack->UndoCount(), 2);
    EXPECT_TRUE(Stack->UndoGroup(1)->HasItem(*second));
    EXPECT_FALSE(Stack->UndoGroup(1)->HasItem(*first));
}

TEST_F(UndoStackDBTest, aFailedRedoKeepsBothIndexes) {
    // Refuses every update while the gate is shut. The creation is an insert, and the first change
    // and its undo run with the gate open, so the redo is the first to fail.
    CreateRefusal(QStringLiteral("1 = 1"));
    TNote* note = NewNote(QStringLiteral("a"));
    const qint64 id = note->idItem();
    note->SetTitle(QStringLiteral("b"));
    note->Store(false);
    Stack->Undo();
    SetRefusing(true);
    EXPECT_THROW(Stack->Redo(), std::exception);
    // Index 0 on both sides means the creation is still next to undo and the change next to redo,
    // so the same Redo can simply be called again.
    EXPECT_EQ(Stack->UndoGroupIndex(), 0);
    EXPECT_EQ(Stack->RedoGroupIndex(), 0);
    EXPECT_FALSE(Stack->DB().InTransaction(1));
    SetRefusing(false);
    Stack->Redo();
    EXPECT_EQ(Title(id), QStringLiteral("b"));
}

TEST_F(UndoStackDBTest, addItemsRecordsTheListedItemsTheListHoldsInOneGroup) {
    const qint64 a = NewNote(QStringLiteral("a"))->idItem();
    const qint64 b = NewNote(QStringLiteral("b"))->idItem();
    // Takes the copies at the moment of the call, so it has to come before the change it is meant
    // to undo. 'junk' is no number and the fresh ID is not in the list; both are skipped, leaving
    // a and b in the order given.
    Stack->AddItems(QStringLiteral("%1,junk,%2,%3").arg(a).arg(NewItemID(itNote)).arg(b), *Notes,
                    TItemAction::iaModify);
    ASSERT_EQ(Stack->UndoCount(), 3);
    EXPECT_EQ(Stack->UndoGroup(2)->GetItems(itNote, {TItemAction::iaModify}), QStringLiteral("%1,%2").arg(a).arg(b));
    // The group is closed by the call itself, with no store or commit to wait for.
    EXPECT_EQ(Stack->CurrentGroup(), nullptr);
    // A change by SQL, as the module's commands make, is undone from the copies.
    Exec(QStringLiteral("update NOTES set TITLE='by sql' where IDNOTE in (%1, %2)").arg(a).arg(b));
    Stack->Undo();
    EXPECT_EQ(Title(a), QStringLiteral("a"));
    EXPECT_EQ(Title(b), QStringLiteral("b"));
    // Nothing to record: no group.
    Stack->AddItems(QString(), *Notes, TItemAction::iaModify);
    EXPECT_EQ(Stack->UndoCount(), 3);
}

TEST_F(UndoStackDBTest, anItemStoredThroughAnotherListIsRecordedAsCreated) {
    // This list is never registered with the stack, so its Store leaves the count at 0. AddStored
    // records the note afterwards as a creation, and undo then removes the row.
    TNoteList quickEntry(*DB);
    quickEntry.SetDefaultidTree(Tree);
    TNote* note = quickEntry.AddNew();
    note->SetTitle(QStringLiteral("quick"));
    note->Store(false);
    EXPECT_EQ(Stack->UndoCount(), 0);
    Stack->AddStored(*note);
    ASSERT_EQ(Stack->UndoCount(), 1);
    Stack->Undo();
    EXPECT_EQ(Rows(note->idItem()), 0);
}

TEST_F(UndoStackDBTest, resetEmptiesTheStackAndAClosedDatabaseIsReported) {
    NewNote(QStringLiteral("x"));
    Stack->Reset();
    EXPECT_FALSE(Stack->CanUndo());
    EXPECT_EQ(Stack->UndoCount(), 0);
    EXPECT_NO_THROW(Stack->DB()); // cloned again on demand

    TDB closed;
    // Building a stack on a closed database is allowed; the error comes with the first use of its
    // connection.
    TUndoStack stack(closed);
    try {
        stack.DB();
        // Reached only if DB() returns normally; without it the test would pass when no exception
        // is thrown.
        ADD_FAILURE() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Undo: the database is closed"));
    }
}

} // namespace
