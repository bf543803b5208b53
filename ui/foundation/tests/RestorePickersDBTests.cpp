// The restore-target pickers on a real program database: what they list,
// when OK is available, that a typed name always makes and stores a new
// container, and that Cancel creates nothing.
#include "FormsDBFixture.h"
#include "ModalHelpers.h"

#include "core/items/Calendar.h"
#include "core/items/Note.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "ui/foundation/pickers/NoteTreeTabs.h"
#include "ui/foundation/pickers/SelCalendarDlg.h"
#include "ui/foundation/pickers/SelListDlg.h"
#include "ui/foundation/pickers/SelNoteDlg.h"
#include "ui/foundation/pickers/SelTreeDlg.h"
#include "ui/foundation/widgets/Edits.h"

#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Collects the texts of column 0 for the direct children of Parent, in model order. The default
// index is invalid and stands for the top level; deeper rows need a call of their own.
QStringList RowTitles(const QAbstractItemModel& Model, const QModelIndex& Parent = {}) {
    QStringList titles;
    for (int r = 0; r < Model.rowCount(Parent); ++r) titles << Model.index(r, 0, Parent).data().toString();
    return titles;
}

// The helpers write trees and notes straight to the database, so that a dialog finds them stored
// when it opens. Count then tells whether a picker added rows.
class RestorePickersDBTest : public vexauitest::FormsDBTest {
protected:
    // A table name cannot be bound as a parameter, so it is put into the text. The callers pass
    // fixed names only.
    int Count(const char* Table) {
        return Main->ReadFieldAsInteger(QStringLiteral("select count(*) from %1").arg(QLatin1String(Table)));
    }
    qint32 NewTree(const QString& Name) {
        TNoteTreeInfoList trees(*Main);
        trees.Load();
        TTreeInfo* tree = trees.AddNew();
        tree->SetName(Name);
        tree->Store(false);
        return qint32(tree->idItem());
    }
    // A Parent of 0 leaves the note at the top level of its tree.
    qint64 NewNote(qint32 Tree, const QString& Title, qint64 Parent = 0, bool Expanded = false) {
        TNoteList notes(*Main);
        TNote* note = notes.AddNew();
        note->SetTitle(Title);
        if (Parent) note->SetidParent(Parent);
        // The tree last: a parent of another tree stays one.
        note->SetidTree(Tree);
        note->SetExpanded(Expanded);
        note->Store(false);
        return note->idItem();
    }
};

// --- Note picker ------------------------------------------------------------------------------

TEST_F(RestorePickersDBTest, notePickerOpensOnTheFirstTreeAtItsSelectedNote) {
    const qint32 a = NewTree(QStringLiteral("Alpha"));
    const qint32 b = NewTree(QStringLiteral("Beta"));
    NewNote(b, QStringLiteral("Elsewhere"));
    const qint64 parent = NewNote(a, QStringLiteral("Parent"), 0, true);
    const qint64 child = NewNote(a, QStringLiteral("Child"), parent);
    {
        // The selected note is kept in the tree's own row. It can be set only now, because the
        // tree had to exist before the note that it points to.
        TNoteTreeInfoList trees(*Main);
        trees.Load();
        static_cast<TTreeInfo*>(trees.FindItem(a))->SetSelectedItem(child);
        trees.Store(false);
    }
    TSelNoteDialog dialog(*Main);
    // The dialog is not run modally here, so its show and OK handlers are called directly.
    dialog.FormShow();
    ASSERT_EQ(dialog.FTreeTabs->Count(), 2);
    EXPECT_EQ(dialog.FTreeTabs->TabCaption(0), QStringLiteral("Alpha"));
    EXPECT_EQ(dialog.FTreeTabs->TabIndex(), 0);
    EXPECT_EQ(RowTitles(dialog.Model()), QStringList{QStringLiteral("Parent")});
    const QModelIndex parentRow = dialog.Model().index(0, 0);
    EXPECT_EQ(RowTitles(dialog.Model(), parentRow), QStringList{QStringLiteral("Child")});
    EXPECT_TRUE(dialog.NotesVT->isExpanded(parentRow));
    // The focused note is a nested one, so the picker also finds a selection below the top level.
    EXPECT_EQ(NodeObject(dialog.NotesVT->currentIndex()).Item->idItem(), child);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    // With no name typed, OK takes the focused note.
    dialog.OKBtnClick();
    EXPECT_EQ(dialog.FidNote, child);
    // Another tab shows its tree's notes; no note focused, no name: no OK.
    dialog.FTreeTabs->SetTabIndex(1);
    EXPECT_EQ(RowTitles(dialog.Model()), QStringList{QStringLiteral("Elsewhere")});
    EXPECT_FALSE(dialog.NotesVT->currentIndex().isValid());
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    dialog.NameEd->setText(QStringLiteral("  "));
    EXPECT_FALSE(dialog.OKBtn->isEnabled()) << "blanks are no name";
    dialog.NameEd->setText(QStringLiteral("New page"));
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
}

// FillNoteRows places a note under its parent only if that parent is in the same tree and already
// has a row. Any other note goes to the top level instead of being lost.
TEST_F(RestorePickersDBTest, aParentOfAnotherTreeOrLaterInTheOrderLeavesTheNoteAtTheTop) {
    // Rows as the database cannot hold them any more (it keeps a note in its
    // parent's tree), but old data and the order of the view can.
    TNoteList notes(*Main);
    auto add = [&](qint64 id, qint32 tree, qint64 parent, const char* title) {
        // The notes live only in this list and are never stored, so ids, parents and trees can be
        // combined freely. The list owns each note, and Add hands back a pointer to it.
        auto* note = static_cast<TNote*>(notes.Add(std::make_unique<TNote>(notes, TVexaItem::TForLoading{})));
        note->SetidItem(id);
        note->SetidParent(parent);
        note->SetidTree(tree);
        note->SetTitle(QLatin1String(title));
    };
    add(1, 7, 0, "Root");
    add(2, 7, 1, "Child");
    // Note 9 belongs to tree 8, so it cannot be a parent in tree 7. Note 13 repeats this after
    // other rows have been placed.
    add(3, 7, 9, "Parent elsewhere");
    // Note 5 has no row yet when note 4 comes, so note 4 stays at the top. Note 10 names the same
    // parent later and is placed under it.
    add(4, 7, 5, "Parent later");
    add(5, 7, 0, "Later root");
    add(6, 7, 2, "Grandchild");
    // A note after its parent, once a note before it found none; siblings
    // that come back to their parent after another one's children.
    add(10, 7, 5, "After its parent");
    add(11, 7, 1, "Second child");
    add(12, 7, 1, "Third child");
    add(13, 7, 9, "Parent elsewhere again");
    add(9, 8, 0, "Other tree");
    TNodeTreeModel model(1);
    const auto rows = FillNoteRows(model, notes, 7);
    // Eleven notes are added and one of them is in tree 8, which leaves ten rows. The result is
    // looked up by note id.
    EXPECT_EQ(rows.size(), 10);
    EXPECT_EQ(RowTitles(model), (QStringList{QStringLiteral("Root"), QStringLiteral("Parent elsewhere"),
                                             QStringLiteral("Parent later"), QStringLiteral("Later root"),
                                             QStringLiteral("Parent elsewhere again")}));
    EXPECT_EQ(RowTitles(model, rows.value(1)), (QStringList{QStringLiteral("Child"), QStringLiteral("Second child"),
                                                            QStringLiteral("Third child")}));
    // Note 6 hangs below note 2, which is a child itself, so the nesting goes deeper than one
    // level.
    EXPECT_EQ(RowTitles(model, rows.value(2)), QStringList{QStringLiteral("Grandchild")});
    EXPECT_EQ(RowTitles(model, rows.value(5)), QStringList{QStringLiteral("After its parent")});
}

// The new note goes to the tree of the tab that is active at OK. Switching to Beta first tells
// this apart from simply using the first tree.
TEST_F(RestorePickersDBTest, aTypedNoteNameWinsAndIsStoredInTheActiveTree) {
    const qint32 a = NewTree(QStringLiteral("Alpha"));
    const qint32 b = NewTree(QStringLiteral("Beta"));
    NewNote(a, QStringLiteral("First"));
    Once<TSelNoteDialog>([](TSelNoteDialog* d) {
        d->FTreeTabs->SetTabIndex(1);
        d->NameEd->setText(QStringLiteral("Restored here"));
        d->OKBtn->click();
    });
    qint64 id = 0;
    EXPECT_TRUE(SelectNote(*Main, id));
    ASSERT_NE(id, 0);
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select idNoteTree from Notes where idNote=:P0"), id), b);
    EXPECT_EQ(Main->ReadFieldAsString(QStringLiteral("select Title from Notes where idNote=:P0"), id),
              QStringLiteral("Restored here"));
    const int notes = Count("Notes");
    Once<TSelNoteDialog>([](TSelNoteDialog* d) {
        d->NameEd->setText(QStringLiteral("Never"));
        d->CancelBtn->click();
    });
    // A value other than 0 shows that Cancel overwrites the id and does not just leave it alone.
    id = 99;
    EXPECT_FALSE(SelectNote(*Main, id));
    EXPECT_EQ(id, 0);
    // The typed "Never" was not stored.
    EXPECT_EQ(Count("Notes"), notes);
}

// With no tree in the database the picker still shows one tab, for a tree held only in memory. It
// is written together with the first note, so looking and cancelling leave the database as it was.
TEST_F(RestorePickersDBTest, theTreeOfferedWhenNoneExistsIsStoredWithTheNewNote) {
    ASSERT_EQ(Count("NoteTrees"), 0);
    // Cancel: the offered tree stays unstored.
    Once<TSelNoteDialog>([](TSelNoteDialog* d) {
        EXPECT_EQ(d->FTreeTabs->Count(), 1);
        EXPECT_FALSE(d->OKBtn->isEnabled()) << "no note to choose and no name";
        d->CancelBtn->click();
    });
    qint64 id = 0;
    EXPECT_FALSE(SelectNote(*Main, id));
    EXPECT_EQ(Count("NoteTrees"), 0);
    Once<TSelNoteDialog>([](TSelNoteDialog* d) {
        d->NameEd->setText(QStringLiteral("Rescued"));
        d->OKBtn->click();
    });
    EXPECT_TRUE(SelectNote(*Main, id));
    ASSERT_EQ(Count("NoteTrees"), 1);
    const qint32 tree = Main->ReadFieldAsInteger(QStringLiteral("select idNoteTree from Notes where idNote=:P0"), id);
    EXPECT_NE(tree, 0);
    // Looks the tree up by the id in the note, so the note cannot point to a tree that was never
    // stored.
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteTrees where idNoteTree=:P0"), tree), 1);
}

// The offered tree and its new note are stored as one unit: when the note is refused, the tree
// goes too. The script changes the terminator to "^" because the trigger's body contains
// semicolons, which would otherwise end the statement too early.
TEST_F(RestorePickersDBTest, aFailingNoteStoreLeavesNoOfferedTreeBehind) {
    // The engine refuses every new note, after the tree's insert went in.
    Main->ExecSQLStrings(1,
                         QStringLiteral("SET TERM ^ ;\n"
                                        "CREATE EXCEPTION E_NO_NOTES 'no new notes'^\n"
                                        "CREATE TRIGGER T_NO_NOTES FOR NOTES BEFORE INSERT AS BEGIN "
                                        "EXCEPTION E_NO_NOTES; END^\n"
                                        "SET TERM ; ^\n"),
                         false, false);
    TSelNoteDialog dialog(*Main);
    dialog.FormShow();
    // The check would prove nothing with a stored tree, so the test stops here if none is offered.
    ASSERT_TRUE(dialog.FOfferedTree);
    dialog.NameEd->setText(QStringLiteral("Refused"));
    EXPECT_ANY_THROW(dialog.OKBtnClick());
    // The failure must not leave the transaction open. The two counts below then show that the
    // tree's insert was undone as well.
    EXPECT_FALSE(Main->InTransaction(1));
    EXPECT_EQ(Count("NoteTrees"), 0);
    EXPECT_EQ(Count("Notes"), 0);
    // No id is handed out for a note that was not stored.
    EXPECT_EQ(dialog.FidNote, 0);
}

// --- Tree and list pickers --------------------------------------------------------------------

TEST_F(RestorePickersDBTest, treeAndListPickersChooseOrCreate) {
    {
        TNoteTreeInfoList trees(*Main);
        trees.AddNew()->SetName(QStringLiteral("Tree one"));
        trees.AddNew()->SetName(QStringLiteral("Tree two"));
        trees.Store(false);
        TToDoListInfoList lists(*Main);
        lists.AddNew()->SetName(QStringLiteral("List one"));
        lists.AddNew()->SetName(QStringLiteral("List two"));
        lists.Store(false);
    }
    // Both pickers use the same dialog class, so one set of steps can run for each. Run hides
    // which function opens it, and Second is the name expected for row 1.
    struct Case {
        const char* Name;
        const char* Table;
        std::function<bool(qint32&)> Run;
        const char* Second;
    } cases[] = {
        {"note trees", "NoteTrees", [this](qint32& id) { return SelectNoteTree(*Main, id); }, "Tree two"},
        {"to-do lists", "ToDoLists", [this](qint32& id) { return SelectToDoList(*Main, id); }, "List two"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString table = QLatin1String(k.Table);
        const QString idColumn = table == u"NoteTrees" ? QStringLiteral("idNoteTree") : QStringLiteral("idToDoList");
        // The first entry is chosen at start; another one is the result.
        Once<TSelTreeInfoDialog>([](TSelTreeInfoDialog* d) {
            EXPECT_EQ(d->ContainersLB->count(), 2);
            EXPECT_EQ(d->ContainersLB->currentRow(), 0);
            d->ContainersLB->setCurrentRow(1);
            d->OKBtn->click();
        });
        qint32 id = 0;
        EXPECT_TRUE(k.Run(id));
        // Table and column names come from the cases above, and the id is bound as P0. Reading the
        // name back shows that the id belongs to the right table.
        EXPECT_EQ(Main->ReadFieldAsString(QStringLiteral("select Name from %1 where %2=:P0").arg(table, idColumn), id),
                  QLatin1String(k.Second));
        // A typed name wins over the chosen entry.
        Once<TSelTreeInfoDialog>([](TSelTreeInfoDialog* d) {
            // Row 0 is chosen as the dialog opens, so this also shows that a typed name does not
            // rename or return the chosen entry.
            d->NameEd->setText(QStringLiteral("Typed"));
            d->OKBtn->click();
        });
        EXPECT_TRUE(k.Run(id));
        EXPECT_EQ(Main->ReadFieldAsString(QStringLiteral("select Name from %1 where %2=:P0").arg(table, idColumn), id),
                  QStringLiteral("Typed"));
        const int rows = Count(k.Table);
        // The two containers stored at the start and the typed one. Choosing an existing entry
        // added nothing.
        EXPECT_EQ(rows, 3);
        Once<TSelTreeInfoDialog>([](TSelTreeInfoDialog* d) {
            d->NameEd->setText(QStringLiteral("Not made"));
            d->CancelBtn->click();
        });
        // Any value but 0 would do here; Cancel sets it to 0.
        id = 5;
        EXPECT_FALSE(k.Run(id));
        EXPECT_EQ(id, 0);
        EXPECT_EQ(Count(k.Table), rows);
    }
}

// With no list stored the picker stays empty and makes none by itself, so a typed name is the only
// way to OK.
TEST_F(RestorePickersDBTest, anEmptyListAllowsOkOnlyWithAName) {
    TSelListDialog dialog(*Main);
    dialog.FormShow();
    EXPECT_EQ(dialog.ListsLB()->count(), 0);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    dialog.NameEd->setText(QStringLiteral("Groceries"));
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    // An over-long name is held at what the column takes.
    dialog.NameEd->setText(QString(150, u'n'));
    // The edit cuts 150 characters down to 100 as the text is set, before anything is stored.
    EXPECT_EQ(dialog.NameEd->text().size(), 100);
}

// The limit applies twice: the edit holds the typed text at 400 characters, and storing has to cut
// again because the markup is longer. As "&lt;" takes four characters, 400 of them have room for
// 400 / 4 = 100 brackets.
TEST_F(RestorePickersDBTest, aNoteTitleOfAngleBracketsIsHeldAtWhatTheColumnTakes) {
    NewTree(QStringLiteral("Alpha"));
    TSelNoteDialog dialog(*Main);
    dialog.FormShow();
    dialog.NameEd->setText(QString(500, u'<'));
    ASSERT_EQ(dialog.NameEd->text().size(), 400);
    // Stored as markup, each "<" takes four characters of the column.
    dialog.OKBtnClick();
    // An id shows that the long title was stored in shortened form and not refused.
    ASSERT_NE(dialog.FidNote, 0);
    const QString stored =
        Main->ReadFieldAsString(QStringLiteral("select Title from Notes where idNote=:P0"), dialog.FidNote);
    EXPECT_LE(stored.size(), 400);
    // The lower bound allows for one bracket less, 99 * 4 = 396, and shows that no more than that
    // was cut off.
    EXPECT_GE(stored.size(), 396);
    EXPECT_FALSE(Main->InTransaction(1));
}

// --- Calendar picker --------------------------------------------------------------------------

TEST_F(RestorePickersDBTest, calendarPickerOnADatabaseWithoutCalendarsMakesTheDefaultOne) {
    ASSERT_EQ(Count("Calendars"), 0);
    TSelCalendarDialog dialog(*Main);
    dialog.FormShow();
    // The calendar is stored while the dialog opens, not on OK, so the row exists before any
    // button is pressed.
    EXPECT_EQ(Count("Calendars"), 1);
    // The account's heading, then its calendar, chosen.
    ASSERT_EQ(dialog.CalendarsLB->count(), 2);
    EXPECT_EQ(dialog.CalendarsLB->currentRow(), 1);
    // Calendars are indented by three spaces under their account heading. The next test trims the
    // texts for this reason.
    EXPECT_TRUE(dialog.CalendarsLB->item(1)->text().startsWith(QStringLiteral("   ")));
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
}

// A read-only calendar is left out unless it is the one passed as default. The rest checks the
// move off a heading, the choice of an existing calendar and a typed name.
TEST_F(RestorePickersDBTest, readOnlyCalendarsAreNotOfferedButTheDefaultOneIs) {
    qint32 shared = 0, locked = 0;
    {
        TCalendarList calendars(*Main);
        TCalendar* first = calendars.AddNew();
        first->SetName(QStringLiteral("Default"));
        TCalendar* second = calendars.AddNew();
        second->SetName(QStringLiteral("Shared"));
        TCalendar* third = calendars.AddNew();
        third->SetName(QStringLiteral("Locked"));
        third->SetReadOnly(true);
        calendars.Store(false);
        // Both ids are copied out, because the list and its calendars end with this block.
        shared = qint32(second->idItem());
        locked = qint32(third->idItem());
    }
    TSelCalendarDialog dialog(*Main);
    dialog.FormShow();
    QStringList texts;
    for (int i = 0; i < dialog.CalendarsLB->count(); ++i) texts << dialog.CalendarsLB->item(i)->text().trimmed();
    EXPECT_FALSE(texts.contains(QStringLiteral("Locked")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Shared")));
    // The default calendar is kept even when it is read-only.
    dialog.FillCalendarListBox(locked);
    texts.clear();
    for (int i = 0; i < dialog.CalendarsLB->count(); ++i) texts << dialog.CalendarsLB->item(i)->text().trimmed();
    EXPECT_TRUE(texts.contains(QStringLiteral("Locked")));
    EXPECT_EQ(dialog.CalendarsLB->currentItem()->text().trimmed(), QStringLiteral("Locked"));
    // Clicking the heading moves on to the calendar after it.
    dialog.CalendarsLB->setCurrentRow(0);
    EXPECT_EQ(dialog.CalendarsLB->currentRow(), 1);
    Once<TSelCalendarDialog>([shared](TSelCalendarDialog* d) {
        // Looks for the row by its text, because the row number depends on which calendars are
        // left out.
        for (int i = 0; i < d->CalendarsLB->count(); ++i)
            if (d->CalendarsLB->item(i)->text().trimmed() == u"Shared") d->CalendarsLB->setCurrentRow(i);
        d->OKBtn->click();
        (void)shared;
    });
    qint32 id = 0;
    EXPECT_TRUE(SelectCalendar(*Main, id));
    EXPECT_EQ(id, shared);
    Once<TSelCalendarDialog>([](TSelCalendarDialog* d) {
        // Shared and Default are on offer, yet the typed name makes a new calendar, and its id is
        // the one returned.
        d->NameEd->setText(QStringLiteral("Restored"));
        d->OKBtn->click();
    });
    EXPECT_TRUE(SelectCalendar(*Main, id));
    EXPECT_EQ(Main->ReadFieldAsString(QStringLiteral("select Name from Calendars where idCalendar=:P0"), id),
              QStringLiteral("Restored"));
}

} // namespace
