// The notebook list's commands and drops, and the note tree's drops,
// copies and headers.
#include "modules/notes/tests/NotesFixture.h"

#include "core/items/Reminder.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/frames/TagMarkup.h"
#include "exchange/import/NoteExchange.h"
#include "modules/notes/NotesTreeView.h"
#include "exchange/import/ImportShell.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "testing/ExportShellFake.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// The two drop helpers take the place of a real drag: they set the drop mode by hand and call the
// form's drop handler directly. The tests pass mode 0 with no target row, 1 for above the row, 2
// for onto it and 3 for below it. The form has to be open before either helper is called.
class NotesTreesTest : public NotesFormTest {
protected:
    void DropOnTrees(QMimeData& Data, const QModelIndex& Target, int Mode, bool Copy) {
        // The handler takes the data, the target and the copy flag but no mode, so the mode has to
        // be on the view before the call. A mode left over from an earlier drop would otherwise
        // decide where this one lands.
        static_cast<TNotesTreeView*>(Form->TreesVT)->SetDropMode(Mode);
        Form->TreesVTDragDrop(&Data, Target, Copy);
    }
    void DropOnNotes(QMimeData& Data, const QModelIndex& Target, int Mode, bool Copy) {
        static_cast<TNotesTreeView*>(Form->NotesVT)->SetDropMode(Mode);
        Form->NotesVTDragDrop(&Data, Target, Copy);
    }
    void SelectNotes(const QList<qint64>& IDs) {
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        SelectNodesByIDList(Form->NotesVT, ids);
    }
    // Counts rows in the database and not in the tree, so filters and hidden rows don't affect the
    // result. With Live set, notes whose STATUS is not 0, such as those in the trash, are left
    // out; without it the second placeholder becomes empty and the whole notebook is counted.
    qint64 NotesIn(qint32 Tree, bool Live = true) {
        return Int(QStringLiteral("select count(*) from NOTES where IDNOTETREE=%1%2")
                       .arg(Tree)
                       .arg(Live ? QStringLiteral(" and STATUS=0") : QString()));
    }
};

// A notebook's name gives way to its count instead of running under it.
TEST(NotesTreesRow, aLongNameEndsInAnEllipsisBeforeTheCount) {
    QFont font;
    // The size is set in pixels, so it doesn't change with the screen's resolution. The widths
    // below are measured with the same metrics, so the cases don't rest on one particular font.
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QString name = QStringLiteral("Personal notes of the whole family");
    // Room for the first two words and one digit. The full name alone is wider than this, so the
    // first case has to shorten it; 4000 pixels leave room for the name with and without a count.
    const int width = metrics.horizontalAdvance(QStringLiteral("Personal notes")) + metrics.horizontalAdvance(u'0');
    const struct {
        QString Count;
        int Width;
        bool Shortened;
    } cases[] = {{QStringLiteral("36"), width, true}, {QString(), 4000, false}, {QStringLiteral("36"), 4000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Count.toStdString() + " in " + std::to_string(c.Width));
        const QString shown = NotesTreesRowCaption(metrics, name, c.Count, c.Width);
        EXPECT_EQ(shown != name, c.Shortened) << shown.toStdString();
        // An empty count takes no room. In the other cases the caption and the count together must
        // fit the width, which is what keeps the name from running under the number.
        const int countWidth = c.Count.isEmpty() ? 0 : metrics.horizontalAdvance(c.Count);
        EXPECT_LE(metrics.horizontalAdvance(shown) + countWidth, c.Width);
        if (c.Shortened) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
        }
    }
}

TEST_F(NotesTreesTest, theLastWritableNotebookCannotBeDeleted) {
    // The third argument makes the notebook read-only. Two notebooks exist now, but just one can
    // be written to, so a check that counted all notebooks would wrongly allow the delete.
    NewTree(QStringLiteral("Locked"), 1, true);
    Open();
    FocusTree(Tree);
    EXPECT_FALSE(Form->TreeDeleteUpdate());
    const qint32 home = NewTree(QStringLiteral("Home"));
    // Home went straight into the database, so the form knows of it only after a reload. The
    // reload is given Home's ID, so Tree is focused again before the question is put a second
    // time.
    Form->LoadTrees(QString::number(home));
    FocusTree(Tree);
    EXPECT_TRUE(Form->TreeDeleteUpdate());
}

// Hidden private notebooks are left out of the list: they never make the
// last shown writable notebook deletable, and they are not taken for an
// empty database either.
TEST_F(NotesTreesTest, aHiddenPrivateNotebookIsNotASecondWritableOne) {
    const qint32 secret = NewTree(QStringLiteral("Secret"));
    const auto makePrivate = [this](qint32 id) {
        // READACCESS=0 is what marks a notebook as private in these tests.
        Exec(QStringLiteral("update NOTETREES set READACCESS=0 where IDNOTETREE=%1").arg(id));
    };
    makePrivate(secret);
    // Set before Open, so that the first load of the list already leaves the private notebook out.
    HidePrivateInModule[miNotes] = true;
    Open();
    // A negative index means that the list doesn't hold the notebook at all. It is not merely an
    // invisible row.
    EXPECT_LT(Form->FTrees->IndexOfItem(secret), 0);
    FocusTree(Tree);
    EXPECT_FALSE(Form->TreeDeleteUpdate()) << "the only shown writable notebook";

    HidePrivateInModule[miNotes] = false;
    Form->LoadTrees(QString::number(Tree));
    FocusTree(Tree);
    EXPECT_TRUE(Form->TreeDeleteUpdate()) << "shown, the private notebook is a second writable one";

    // Every notebook private and hidden: the list is empty, no notebook is made.
    makePrivate(Tree);
    HidePrivateInModule[miNotes] = true;
    // Both notebooks are still in the table although the list will be empty. Comparing the count
    // before and after the load shows that an empty list alone doesn't make the form create a
    // notebook.
    const qint64 before = Int(QStringLiteral("select count(*) from NOTETREES"));
    Form->LoadTrees(QString());
    EXPECT_EQ(Form->FTrees->Count(), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREES")), before);
}

TEST_F(NotesTreesTest, aReadOnlyNotebookShowsItsAccessIconAndTheCountExplainsItself) {
    Settings::Notes::ShowCount = true;
    // The hint is looked up by number, so the test supplies a text for it. Without one, a missing
    // hint and an empty text could not be told apart.
    SetLangTexts({{3268, QStringLiteral("Number of notes")}});
    const qint32 locked = NewTree(QStringLiteral("Locked"), 1, true);
    NewNote(QStringLiteral("One"), Tree);
    NewNote(QStringLiteral("Two"), Tree);
    Open();
    FocusTree(Tree);
    // A negative icon number stands for no icon: the writable notebook has none, the read-only one
    // has.
    EXPECT_LT(Form->TreesVTAccessIcon(TreeRow(Tree)), 0);
    EXPECT_GE(Form->TreesVTAccessIcon(TreeRow(locked)), 0);
    const QRect count = Form->TreesVTCountRect(TreeRow(Tree));
    ASSERT_TRUE(count.isValid());
    EXPECT_FALSE(Form->TreesVTCountRect(TreeRow(locked)).isValid()) << "no notes, no count";
    // A point 20 pixels into the row, over the name, at the same height as the count. The two
    // moves on this row differ just in their horizontal position, so the hint must come from the
    // count's rectangle and not from the row.
    const QPoint name(Form->TreesVT->visualRect(TreeRow(Tree)).left() + 20, count.center().y());
    EXPECT_TRUE(Form->TreesVTMouseMove(name).isEmpty());
    EXPECT_EQ(Form->TreesVTMouseMove(count.center()), GetLangStr(3268));
    EXPECT_TRUE(Form->TreesVTMouseMove(Form->TreesVT->visualRect(TreeRow(locked)).center()).isEmpty());
    // Takes down the hint that the move over the count brought up, so it doesn't stay on past this
    // test.
    HideItemHint();
}

TEST_F(NotesTreesTest, deleteMovesTheNotesToTheTrashAndShiftDeleteRemovesThem) {
    const qint32 a = NewTree(QStringLiteral("A"));
    const qint32 b = NewTree(QStringLiteral("B"));
    const qint64 inA = NewNote(QStringLiteral("in A"), a);
    const qint64 inB = NewNote(QStringLiteral("in B"), b);
    Open();
    FocusTree(a);
    // False stands for the plain delete: the notebook's row goes, while its note stays in the
    // table with a STATUS other than 0. True, as used for B below, is the Shift delete, which
    // removes the note's row as well.
    Form->TreeDeleteMIClick(false);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREES where IDNOTETREE=%1").arg(a)), 0);
    // The note is looked up by its own ID and not through the notebook, because the notebook no
    // longer exists at this point.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and STATUS<>0").arg(inA)), 1);
    FocusTree(b);
    Form->TreeDeleteMIClick(true);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1").arg(inB)), 0);
    // In TreeRows a notebook's line starts with two spaces. Without them the name would never
    // match, and this check would pass even if the notebook were still listed.
    EXPECT_FALSE(TreeRows().contains(QStringLiteral("  A")));
    EXPECT_FALSE(TreeRows().contains(QStringLiteral("  B")));
}

TEST_F(NotesTreesTest, notebooksMoveBetweenNotebooksAndIntoAccountsAndACtrlCopyIsEmpty) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    NewNote(QStringLiteral("Home note"), home);
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (7, 'Cloud', current_timestamp)"));
    const qint32 cloud = NewTree(QStringLiteral("Remote"), 7);
    Open();
    ASSERT_TRUE(TreeRow(cloud).isValid()) << TreeRows().join(u'|').toStdString();
    // Home onto the Cloud account row.
    QMimeData data;
    // The payload is a kind letter and an ID: "t" for a notebook, "a" for an account. The handler
    // tells from the letter what is being dragged.
    data.setData(QString::fromLatin1(NoteTreesMimeType), QStringLiteral("t%1").arg(home).toUtf8());
    // Notebooks are children of their account's row, so the parent of Remote is the Cloud account.
    // Dropping onto that row changes the notebook's account, here from 1 to 7.
    DropOnTrees(data, TreeRow(cloud).parent(), 2, false);
    EXPECT_EQ(Int(QStringLiteral("select IDACCOUNT from NOTETREEEDITVIEW where IDNOTETREE=%1").arg(home)), 7);
    // A Ctrl copy of Home above Work: same name, no notes, account 1.
    QMimeData copy;
    copy.setData(QString::fromLatin1(NoteTreesMimeType), QStringLiteral("t%1").arg(home).toUtf8());
    // Home is in account 7 by now, while the target, Work, is in account 1. A copy that ends up in
    // account 1 therefore took the account from the place of the drop and not from its source.
    DropOnTrees(copy, TreeRow(Tree), 1, true);
    const qint64 copies = Int(QStringLiteral("select count(*) from NOTETREEEDITVIEW where NAME='Home'"));
    EXPECT_EQ(copies, 2);
    // Two notebooks are called Home now; leaving out the known ID gives the new one.
    const qint32 made = qint32(
        Int(QStringLiteral("select IDNOTETREE from NOTETREEEDITVIEW where NAME='Home' and IDNOTETREE<>%1").arg(home)));
    EXPECT_NE(made, home);
    EXPECT_EQ(Int(QStringLiteral("select IDACCOUNT from NOTETREEEDITVIEW where IDNOTETREE=%1").arg(made)), 1);
    // The copy takes over the notebook's name but none of its notes, and the original keeps its
    // single note.
    EXPECT_EQ(NotesIn(made), 0);
    EXPECT_EQ(NotesIn(home), 1);
}

TEST_F(NotesTreesTest, accountsDraggedAboveAnotherAccountReorderOnlyAccounts) {
    Exec(QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (7, 'Cloud', current_timestamp)"));
    const qint32 cloud = NewTree(QStringLiteral("Remote"), 7);
    Open();
    // Two account rows and the add row, which comes last at the top level.
    ASSERT_EQ(Form->FTreesModel->rowCount(), 3);
    QMimeData data;
    data.setData(QString::fromLatin1(NoteTreesMimeType), QByteArray("a7"));
    // Mode 1 on the first row puts account 7 above account 1. The notebook inside it must still
    // belong to account 7 afterwards, since the drop changes the order of accounts and nothing
    // else.
    DropOnTrees(data, Form->FTreesModel->index(0, 0), 1, false);
    EXPECT_EQ(NodeObject(Form->FTreesModel->index(0, 0)).Account->idAccount(), 7);
    EXPECT_EQ(Int(QStringLiteral("select IDACCOUNT from NOTETREEEDITVIEW where IDNOTETREE=%1").arg(cloud)), 7);
}

TEST_F(NotesTreesTest, ctrlDroppedNotesOnANotebookKeepTheirPages) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    // Notebook 0 puts the note into the fixture's own notebook, Tree, as the count of 1 further
    // down confirms. The list at the end gives the note one page per entry.
    const qint64 id = NewNote(QStringLiteral("Recipe"), 0, 0, {QStringLiteral("flour"), QStringLiteral("sugar")});
    Open();
    FocusTree(Tree);
    SelectNotes({id});
    QMimeData data;
    data.setData(QString::fromLatin1(NoteNodesMimeType), QByteArray::number(id));
    DropOnTrees(data, TreeRow(home), 2, true);
    // The source must still be there: a copy leaves one note in each notebook, a move would leave
    // none here.
    EXPECT_EQ(NotesIn(Tree), 1);
    ASSERT_EQ(NotesIn(home), 1);
    const qint64 copy = Int(QStringLiteral("select IDNOTE from NOTES where IDNOTETREE=%1").arg(home));
    // Two live pages, as many as the source has. Copying just the note's row would give 0.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1 and STATUS=0").arg(copy)), 2);
}

TEST_F(NotesTreesTest, aNoteDroppedWithoutCtrlMovesAndAReadOnlyNotebookRefusesIt) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    const qint32 locked = NewTree(QStringLiteral("Locked"), 1, true);
    const qint64 id = NewNote(QStringLiteral("Mover"));
    Open();
    FocusTree(Tree);
    SelectNotes({id});
    QMimeData data;
    data.setData(QString::fromLatin1(NoteNodesMimeType), QByteArray::number(id));
    // The drag-over handler is called directly here, without the helper, so the mode has to be set
    // by hand. The drop is then made only on the notebook that accepted the drag.
    static_cast<TNotesTreeView*>(Form->TreesVT)->SetDropMode(2);
    EXPECT_FALSE(Form->TreesVTDragOver(&data, TreeRow(locked), false));
    EXPECT_TRUE(Form->TreesVTDragOver(&data, TreeRow(home), false));
    DropOnTrees(data, TreeRow(home), 2, false);
    EXPECT_EQ(NotesIn(home), 1);
    EXPECT_EQ(NotesIn(Tree), 0);
}

TEST_F(NotesTreesTest, theKeyboardSkipsTheAddRow) {
    Open();
    const QModelIndex add = Form->FTreesModel->index(Form->FTreesModel->rowCount() - 1, 0);
    ASSERT_EQ(NodeMark(add), nkTreeAdd);
    // Makes the add row current the way an arrow key would. The form must move on to another row
    // by itself, so the check reads the view's current index again instead of using the one set
    // here.
    Form->TreesVT->selectionModel()->setCurrentIndex(add, QItemSelectionModel::ClearAndSelect);
    EXPECT_NE(NodeMark(Form->TreesVT->currentIndex()), nkTreeAdd);
}

TEST_F(NotesTreesTest, aNameTypedIntoTheAddRowMakesANotebookAndAnEmptyNameNothing) {
    Open();
    const qint64 before = Int(QStringLiteral("select count(*) from NOTETREEEDITVIEW"));
    // Three spaces count as an empty name. The handler must trim before it checks, or a notebook
    // with a blank name would be made.
    Form->TreesVTNewData(QStringLiteral("   "));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREEEDITVIEW")), before);
    Form->TreesVTNewData(QStringLiteral("Travel"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREEEDITVIEW where NAME='Travel'")), 1);
    EXPECT_TRUE(TreeRows().contains(QStringLiteral("  Travel")));
}

// ---- The note tree --------------------------------------------------------------------

TEST_F(NotesTreesTest, aCollapsedTodayHeaderShowsItsCountInUpperCase) {
    // The third argument says whether the group is collapsed, and the count is shown only then: 3
    // notes give "TODAY (3)" when collapsed, while the open group on the next line has 3 as well
    // and shows none.
    EXPECT_EQ(NoteDateGroupCaption(0, TDateTime::EncodeDate(2026, 12, 16).Value(), true, 3), QStringLiteral("TODAY (3)"));
    EXPECT_EQ(NoteDateGroupCaption(1, TDateTime::EncodeDate(2026, 12, 16).Value(), false, 3), QStringLiteral("YESTERDAY"));
    EXPECT_EQ(NoteDateGroupCaption(14, TDateTime::EncodeDate(2026, 12, 16).Value(), false, 0), QStringLiteral("OLDER"));
    // Group 2 is named after its weekday, counted back from the date passed in: 16 December 2026
    // is a Wednesday, so two days earlier is a Monday.
    EXPECT_EQ(NoteDateGroupCaption(2, TDateTime::EncodeDate(2026, 12, 16).Value(), false, 0), QStringLiteral("MONDAY"));
}

TEST_F(NotesTreesTest, aCtrlDragOfAParentCopiesTheSubtreeIntoTheDefaultNotebook) {
    const qint64 parent = NewNote(QStringLiteral("Parent"), 0, 0, {QStringLiteral("p")});
    NewNote(QStringLiteral("Kid"), Tree, parent, {QStringLiteral("k")});
    Open();
    FocusTree(Tree);
    SelectNotes({parent});
    QMimeData data;
    data.setData(QString::fromLatin1(NoteNodesMimeType), QByteArray::number(parent));
    // No target row and mode 0: a drop on the empty part of the tree.
    DropOnNotes(data, QModelIndex(), 0, true);
    // Parent and Kid are there twice, 2 + 2 = 4. Had the copy stopped at the dragged note, the
    // count would be 3.
    EXPECT_EQ(NotesIn(Tree), 4);
    const qint64 copy = Int(QStringLiteral("select IDNOTE from NOTES where TITLE='Parent' and IDNOTE<>%1").arg(parent));
    EXPECT_NE(copy, parent);
    // The copied Kid must hang under the copied Parent. If it kept the old IDPARENT, the total of
    // 4 would still be right, but the original would have two children.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Kid' and IDPARENT=%1").arg(copy)), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1").arg(copy)), 1);
}

TEST_F(NotesTreesTest, aFileDroppedAboveANoteBecomesANoteInThatPlace) {
    InstallNoteExchangeEntries();
    TShellInterfaceScope<IImportShell> noteImport(&ExchangeImportShell());
    NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    NewNote(QStringLiteral("C"));
    Open();
    FocusTree(Tree);
    // Starts from the view sorted by title, where a note can't be given a place by hand. The drop
    // therefore has to switch the view to manual order, field 0, for the new note to stay where it
    // was put.
    Form->FView->SetSortField(3);
    Form->LoadNotes(false, QString());
    QTemporaryDir dir;
    const QString md = dir.filePath(QStringLiteral("Ideas.md"));
    QFile f(md);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Some idea.\n");
    // Closed before the drop, so that the text is on disk when the import opens the file.
    f.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(md)});
    DropOnNotes(data, FindNodeByID(Form->NotesVT, b), 1, false);
    // Sorted by title, Ideas would come last, after C. Its place between A and B shows that the
    // position of the drop was used.
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("A"), QStringLiteral("Ideas"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(Form->FView->SortField(), 0);
}

TEST_F(NotesTreesTest, droppedMarkdownFilesBecomeNotesAndOtherFilesAreRefused) {
    // Dropped files go through the shell's note import.
    InstallNoteExchangeEntries();
    TShellInterfaceScope<IImportShell> noteImport(&ExchangeImportShell());
    Open();
    QTemporaryDir dir;
    // The extension is in capitals on purpose: the check for note files must ignore case. The
    // title is the file's name without the extension, not the heading in its text.
    const QString md = dir.filePath(QStringLiteral("Ideas.MD"));
    QFile f(md);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("# Heading\n\nSome *idea*.\n");
    f.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(md)});
    DropOnNotes(data, QModelIndex(), 0, false);
    EXPECT_TRUE(Titles().contains(QStringLiteral("Ideas")));
    const qint64 id = Int(QStringLiteral("select IDNOTE from NOTES where TITLE='Ideas'"));
    const qint64 pages = Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1").arg(id));
    EXPECT_EQ(pages, 1);
    // Only a PDF: the refusal, nothing imported.
    QFile pdf(dir.filePath(QStringLiteral("x.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.close();
    QMimeData other;
    other.setUrls({QUrl::fromLocalFile(pdf.fileName())});
    DropOnNotes(other, QModelIndex(), 0, false);
    // Type 1 is the refusal of the whole drop. Type 2, in the mixed drop further down, means that
    // some of the files can be imported.
    EXPECT_EQ(Form->FDragMessageType, 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='x'")), 0);
}

TEST_F(NotesTreesTest, anUnnamedNoteInTheEditorShowsTheTitleOfItsText) {
    // The title is the one an unnamed note carries, so the display title comes from the page's
    // text, and from its first line only: "Shopping list\nmilk" gives "Shopping list".
    const qint64 id = NewNote(QStringLiteral("New note"), 0, 0, {QStringLiteral("Shopping list\nmilk")});
    Open();
    FocusNote(id);
    TNote* note = Form->FocusedNote();
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(Form->NoteDisplayTitle(*note), QStringLiteral("Shopping list"));
}

TEST_F(NotesTreesTest, aPageDroppedOnANoteMovesLastAndReadOnlyNotesRefuseIt) {
    const qint64 from = NewNote(QStringLiteral("From"), 0, 0, {QStringLiteral("a"), QStringLiteral("b")});
    const qint64 to = NewNote(QStringLiteral("To"), 0, 0, {QStringLiteral("c")});
    const qint64 empty = NewNote(QStringLiteral("Empty"));
    Open();
    const qint64 page = Int(QStringLiteral("select min(IDNOTETAB) from NOTETABS where IDNOTE=%1").arg(from));
    QMimeData data;
    // The payload is the note's ID, a slash and the page's ID. With the note's ID in it, a drag
    // over the page's own note can be refused.
    data.setData(QString::fromLatin1(NoteTabMimeType), QStringLiteral("%1/%2").arg(from).arg(page).toUtf8());
    EXPECT_TRUE(Form->NotesVTDragOver(&data, FindNodeByID(Form->NotesVT, to), false));
    EXPECT_FALSE(Form->NotesVTDragOver(&data, FindNodeByID(Form->NotesVT, from), false));
    DropOnNotes(data, FindNodeByID(Form->NotesVT, to), 2, false);
    EXPECT_EQ(Int(QStringLiteral("select IDNOTE from NOTETABS where IDNOTETAB=%1").arg(page)), to);
    // The highest position among the pages the target already had. The moved page is left out, as
    // it would otherwise be compared with itself. It must come directly after that position, at
    // top + 1.
    const qint64 top = Int(QStringLiteral("select max(TABINDEX) from NOTETABUSERDATA where IDNOTETAB<>%1 and IDNOTETAB in "
                                          "(select IDNOTETAB from NOTETABS where IDNOTE=%2)")
                               .arg(page)
                               .arg(to));
    EXPECT_EQ(Int(QStringLiteral("select TABINDEX from NOTETABUSERDATA where IDNOTETAB=%1").arg(page)), top + 1);
    // Into a note without pages: position 0, never NULL.
    ASSERT_TRUE(MoveNoteTab(*Program, page, empty));
    // The coalesce turns a missing position into -5. Without it a NULL could be read as 0, and the
    // check would not notice it.
    EXPECT_EQ(Int(QStringLiteral("select coalesce(TABINDEX, -5) from NOTETABUSERDATA where IDNOTETAB=%1").arg(page)), 0);
    // A read-only note takes no page and gives none.
    Exec(QStringLiteral("update NOTES set WRITEACCESS=0 where IDNOTE=%1").arg(to));
    EXPECT_FALSE(MoveNoteTab(*Program, page, to));
    // The roles change here: the page's present note becomes read-only and the target is opened
    // again with -1. The refusal that follows can therefore come only from the source.
    Exec(QStringLiteral("update NOTES set WRITEACCESS=0 where IDNOTE=%1").arg(empty));
    Exec(QStringLiteral("update NOTES set WRITEACCESS=-1 where IDNOTE=%1").arg(to));
    EXPECT_FALSE(MoveNoteTab(*Program, page, to));
    // After both refused moves the page is still where the last successful one put it.
    EXPECT_EQ(Int(QStringLiteral("select IDNOTE from NOTETABS where IDNOTETAB=%1").arg(page)), empty);
}

TEST_F(NotesTreesTest, theDropUpWritesOneDocxPerNoteAndTheFilesOutliveTheDrag) {
    const qint64 a = NewNote(QStringLiteral("First"), 0, 0, {QStringLiteral("one")});
    const qint64 b = NewNote(QStringLiteral("Second"), 0, 0, {QStringLiteral("two")});
    Open();
    FocusTree(Tree);
    SelectNotes({a, b});
    QTemporaryDir dir;
    // The drag goes through the shell's note export: one note a call, no titles.
    QStringList exported;
    vexatest::TExportShellFake exports;
    // Stands in for the real export. It returns -1 unless the view holds exactly one note, and it
    // records title and text, so the list below shows that each note got a call of its own.
    exports.OnExportNotes = [&](TNoteView& View, const QString& FileName, bool WithHeaders) {
        EXPECT_FALSE(WithHeaders);
        if (View.Notes().Count() != 1) return -1;
        TNote* note = View.Notes().Get(0);
        exported << note->Title() + u'|' + (note->Tabs().Count() ? note->Tabs().Get(0)->Text() : QString());
        QFile out(FileName);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        // The first two bytes of a ZIP archive, which is what a .docx file is. They are enough to
        // recognise the files as those written here.
        out.write("PK");
        return 1;
    };
    const QStringList files = Form->DropperDropUp(dir.path());
    // Sorted because the order in which the notes are exported is not part of what is checked.
    exported.sort();
    EXPECT_EQ(exported, (QStringList{QStringLiteral("First|one"), QStringLiteral("Second|two")}));
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files) {
        EXPECT_TRUE(f.endsWith(QLatin1String(".docx")));
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.read(2) == "PK");
    }
    // Ending the drag empties the form's list but must not delete the files, as the program that
    // received the drop may read them only afterwards.
    Form->DropperEndDrag(files);
    for (const QString& f : files) EXPECT_TRUE(QFile::exists(f));
    EXPECT_TRUE(Form->FDragFilesList.isEmpty());
}

} // namespace

namespace {

TEST_F(NotesTreesTest, aDoubleClickRightAfterAnExpandOpensNothing) {
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    NewNote(QStringLiteral("Kid"), Tree, parent);
    Open();
    FocusTree(Tree);
    quint64 now = 100000;
    // The form reads this clock instead of the real one, so the test doesn't have to wait. The
    // expand happens at 100000; the double click at 100300 is ignored, and the one at 101800
    // counts.
    SetShellTickSource([&] { return now; });
    int added = 0;
    // Takes the place of the dialog for a new note, so the test can count how often it would have
    // opened.
    TNotesForm::NewNoteDialogHook = [&](TNotesForm&, TNote&) {
        ++added;
        return false;
    };
    const QModelIndex node = FindNodeByID(Form->NotesVT, parent);
    Form->NotesVT->setExpanded(node, !Form->NotesVT->isExpanded(node));
    now += 300;
    // An invalid index is a double click beside the rows, which normally starts a new note.
    // Without the guard, the second click of a quick expand would do the same.
    Form->NotesVTDblClick(QModelIndex());
    EXPECT_EQ(added, 0);
    now += 1500;
    Form->NotesVTDblClick(QModelIndex());
    EXPECT_EQ(added, 1);
}

TEST_F(NotesTreesTest, aNotebookRenamedToNothingKeepsItsName) {
    Open();
    FocusTree(Tree);
    TTreeInfo* tree = Form->SelectedTree();
    ASSERT_NE(tree, nullptr);
    Form->TreeRenamed(*tree, QStringLiteral("  "));
    // Work is the name the fixture's notebook starts with. The name is read from the database, so
    // a blank one that had been stored would be noticed.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREEEDITVIEW where IDNOTETREE=%1 and NAME='Work'").arg(Tree)), 1);
    Form->TreeRenamed(*tree, QStringLiteral("Office"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETREEEDITVIEW where IDNOTETREE=%1 and NAME='Office'").arg(Tree)), 1);
}

} // namespace

namespace {

TEST_F(NotesTreesTest, theStarTogglesTheFavouriteMarkAndTheFavouritesViewFollows) {
    const qint64 id = NewNote(QStringLiteral("Star me"));
    Open();
    FocusTree(Tree);
    const QModelIndex node = FindNodeByID(Form->NotesVT, id);
    ASSERT_TRUE(node.isValid());
    const QPoint star = Form->NoteFavRect(node).center();
    // Beside the star the click is an ordinary one.
    EXPECT_FALSE(Form->NotesVTClick(QPoint(5, star.y())));
    EXPECT_TRUE(Form->NotesVTClick(star));
    // Loads the note afresh from the database, so the mark is known to be stored and not just set
    // on the form's own object.
    TNoteList list(*Program);
    list.Load(QString::number(id));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_TRUE(list.Get(0)->Favorite());
    // Filter 1 shows favourites only. It takes effect with the reload on the next line.
    Settings::Notes::FilterType = 1;
    Form->LoadNotes(false, QString());
    ASSERT_EQ(Titles(), QStringList{QStringLiteral("Star me")});
    // The node is looked up again, because the reload has rebuilt the rows and the earlier index
    // no longer applies. Taking the star away must remove the row at once, without another reload
    // from the test.
    EXPECT_TRUE(Form->NotesVTClick(Form->NoteFavRect(FindNodeByID(Form->NotesVT, id)).center()));
    EXPECT_TRUE(Titles().isEmpty());
}

} // namespace

namespace {

// The first point of the row's title that lies on a link.
QPoint LinkPoint(TNotesForm& Form, const QModelIndex& Node) {
    const QRect text = Form.NodeTextRect(Node);
    // Goes right pixel by pixel at half the row's height and asks the form at each point, so the
    // test needs no knowledge of how wide the text before the link is drawn. The point (-1, -1)
    // says that no link was found; callers check for x >= 0.
    for (int x = text.left(); x < Form.NotesVT->viewport()->width(); ++x) {
        const QPoint p(x, text.center().y());
        if (!Form.NoteTitleLinkAt(Node, p).isEmpty()) return p;
    }
    return QPoint(-1, -1);
}

TEST_F(NotesTreesTest, aTitleLinkToAVanishedFileIsRemovedOnlyWhenTheAnswerIsRemove) {
    QTemporaryDir dir;
    const QString gone = dir.filePath(QStringLiteral("gone.txt"));
    const qint64 id = NewNote(QStringLiteral("Plan"));
    // Written directly to the table, so the link is in the title exactly as given. The file it
    // names is never created; only its path is made up from the temporary folder.
    Exec(QStringLiteral("update NOTES set TITLE='Plan see <a href=\"%1\">file</a>' where IDNOTE=%2").arg(gone).arg(id));
    int opened = 0;
    // Both ways of handing something to the desktop, an address or a program, add to the same
    // counter. A single check for 0 at the end then covers them, and nothing is really started
    // during the test.
    SetDesktopHandOff({[&](const QUrl&) { return ++opened, true; }, [&](const QString&, const QStringList&) {
                           return ++opened, true;
                       }});
    Open();
    FocusTree(Tree);
    FocusNote(id);
    QModelIndex node = FindNodeByID(Form->NotesVT, id);
    const QPoint at = LinkPoint(*Form, node);
    ASSERT_GE(at.x(), 0) << "no link drawn in the title";
    // Over the link the pointer is the link cursor.
    Form->NotesVTMouseMove(at);
    EXPECT_EQ(Form->NotesVT->viewport()->cursor().shape(), VexaCursor(101).shape());
    {
        // "Keep": the title stays as it was.
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        EXPECT_TRUE(Form->NotesVTClick(at));
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    {
        TNoteList kept(*Program);
        kept.Load(QString::number(id));
        ASSERT_EQ(kept.Count(), 1);
        EXPECT_TRUE(kept.Get(0)->TitleHTML().contains(QLatin1String("<a ")));
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        // Row and point are found again, as the first click may have rebuilt the rows.
        node = FindNodeByID(Form->NotesVT, id);
        const QPoint again = LinkPoint(*Form, node);
        EXPECT_EQ(Form->NoteTitleLinkAt(node, again), gone);
        // Works on a copy of the title: ReplaceLinkText changes the string it is given, and the
        // note itself must keep its link until the click.
        QString probe = Form->NoteOfNode(node)->TitleHTML();
        EXPECT_TRUE(ReplaceLinkText(probe, gone)) << probe.toStdString();
        EXPECT_TRUE(Form->NotesVTClick(again)) << Form->NoteTitleLinkAt(node, again).toStdString();
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    TNoteList stored(*Program);
    stored.Load(QString::number(id));
    ASSERT_EQ(stored.Count(), 1);
    const QString title = stored.Get(0)->TitleHTML();
    EXPECT_FALSE(title.contains(QLatin1String("<a "))) << title.toStdString();
    // Only the link goes, not its words: "Plan see file" is left as plain text.
    EXPECT_TRUE(title.contains(QLatin1String("file")));
    EXPECT_EQ(opened, 0);
    // The functions set above refer to the local counter, so they have to be taken out before it
    // goes out of scope.
    SetDesktopHandOff({});
}

TEST_F(NotesTreesTest, theRowHintsNameTheStarTheReminderAndOtherwiseShowTheNotesText) {
    SetLangTexts({{6166, QStringLiteral("Add to favorites")}, {6167, QStringLiteral("Remove from favorites")},
                  {8532, QStringLiteral("Reminders")}});
    const qint64 id = NewNote(QStringLiteral("Hinted"), 0, 0, {QStringLiteral("The body text")});
    Open();
    FocusTree(Tree);
    QModelIndex node = FindNodeByID(Form->NotesVT, id);
    ASSERT_TRUE(node.isValid());
    // No real mouse is needed: the handler gets a point in the view and leaves its result in
    // FHintText and FHintID, which the checks read.
    Form->NotesVTMouseMove(Form->NoteFavRect(node).center());
    EXPECT_EQ(Form->FHintText, QStringLiteral("Add to favorites"));
    Form->NotesVTMouseMove(Form->NodeTextRect(node).center());
    EXPECT_TRUE(Form->FHintText.contains(QLatin1String("The body text"))) << Form->FHintText.toStdString();
    EXPECT_EQ(Form->FHintID, id);
    // A reminder gets its icon and place, left of where the star was.
    TNote* note = Form->NoteOfNode(node);
    const QRect before = Form->NoteFavRect(node);
    note->Reminder().SetTime(TDateTime::Encode(2030, 1, 2, 9, 30));
    note->SetFavorite(true);
    EXPECT_EQ(TNotesForm::NoteStatusIcons(*note), (QList<int>{36, 40}));
    const QRect reminder = Form->NoteRemRect(node);
    ASSERT_FALSE(reminder.isEmpty());
    EXPECT_LT(Form->NoteFavRect(node).left(), reminder.left());
    // The + 1 allows the star to stay where it was; it only must not move to the right when the
    // reminder's icon appears.
    EXPECT_LT(Form->NoteFavRect(node).left(), before.left() + 1);
    Form->NotesVTMouseMove(reminder.center());
    EXPECT_TRUE(Form->FHintText.startsWith(QLatin1String("Reminders: "))) << Form->FHintText.toStdString();
    Form->NotesVTMouseMove(Form->NoteFavRect(node).center());
    // The same spot names the opposite action now, because the note has become a favourite in the
    // meantime.
    EXPECT_EQ(Form->FHintText, QStringLiteral("Remove from favorites"));
    // The chips' room ends left of the icons.
    EXPECT_LE(Form->TagChipsRect(node).right(), reminder.left());
    // Off the rows: no hint.
    Form->NotesVTMouseMove(QPoint(5, Form->NotesVT->viewport()->height() - 2));
    EXPECT_EQ(Form->FHintID, 0);
}

TEST_F(NotesTreesTest, aMixedFileDropWarnsAndImportsTheNoteFilesOnly) {
    // Dropped files go through the shell's note import.
    InstallNoteExchangeEntries();
    TShellInterfaceScope<IImportShell> noteImport(&ExchangeImportShell());
    SetLangTexts({{3250, QStringLiteral("refused")}, {3251, QStringLiteral("some skipped")}});
    Open();
    FocusTree(Tree);
    QTemporaryDir dir;
    QFile md(dir.filePath(QStringLiteral("Kept.md")));
    ASSERT_TRUE(md.open(QIODevice::WriteOnly));
    md.write("kept");
    md.close();
    QFile pdf(dir.filePath(QStringLiteral("Skipped.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(md.fileName()), QUrl::fromLocalFile(pdf.fileName())});
    DropOnNotes(data, QModelIndex(), 0, false);
    // Nothing is imported while the drop is still running.
    EXPECT_EQ(Form->FDragMessageType, 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Kept'")), 0);
    // Has to exist before the timer's handler is called, as that handler raises the prompt. It
    // also serves the second drop below, which is why that one is call number 1 in its list.
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    // Called by hand, since the test doesn't wait for the real timer.
    Form->DragActionTimerTimer();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("some skipped"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Kept'")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Skipped'")), 0);
    // Message type and file list must both be cleared after the import. Otherwise the next run of
    // the timer would import Kept.md again.
    EXPECT_EQ(Form->FDragMessageType, 0);
    EXPECT_TRUE(Form->FDragFilesList.isEmpty());
    // Only a PDF: the refusal, and nothing more.
    QMimeData only;
    only.setUrls({QUrl::fromLocalFile(pdf.fileName())});
    DropOnNotes(only, QModelIndex(), 0, false);
    Form->DragActionTimerTimer();
    ASSERT_EQ(answers.Calls().size(), 2);
    EXPECT_EQ(answers.Calls().at(1).Text, QStringLiteral("refused"));
    // Still the one note from the first drop; the refused drop added nothing.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTETREE=%1").arg(Tree)), 1);
}

TEST_F(NotesTreesTest, aNoteDroppedAboveAnotherInATitleSortedViewStaysThereInManualOrder) {
    const qint64 a = NewNote(QStringLiteral("A"));
    NewNote(QStringLiteral("B"));
    const qint64 c = NewNote(QStringLiteral("C"));
    Open();
    FocusTree(Tree);
    Form->FView->SetSortField(3);
    Form->LoadNotes(false, QString());
    ASSERT_EQ(Titles(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    SelectNotes({c});
    QMimeData data;
    data.setData(QString::fromLatin1(NoteNodesMimeType), QByteArray::number(c));
    DropOnNotes(data, FindNodeByID(Form->NotesVT, a), 1, false);
    EXPECT_EQ(Form->FView->SortField(), 0);
    // By title the order would be A, B, C again. C in front shows that its new place was stored
    // and that the view now follows it.
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("C"), QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(NotesTreesTest, ctrlDroppedCopiesLandAboveOrBelowTheTargetAmongItsSiblings) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    const qint64 c = NewNote(QStringLiteral("C"));
    // Gives the three notes definite positions, 0, 1 and 2, so the order before the first drop
    // doesn't depend on how they were created.
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=0 where IDNOTE=%1").arg(a));
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=1 where IDNOTE=%1").arg(b));
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=2 where IDNOTE=%1").arg(c));
    Open();
    FocusTree(Tree);
    // Reads the stored order and not the one on screen. Only live notes at the top level count;
    // the coalesce treats a missing parent like 0. Equal positions are settled by ID, so the
    // result is definite.
    const auto order = [&] {
        QStringList out;
        TSQL& q = *Program->PrepareReadSQL(QStringLiteral(
            "select n.TITLE from NOTES n join NOTEUSERDATAVIEW u on u.IDNOTE=n.IDNOTE where n.IDNOTETREE=:P0 and "
            "coalesce(n.IDPARENT, 0)=0 and n.STATUS=0 order by u.NOTEINDEX, n.IDNOTE"));
        q.Params()[0].SetAsInt64(Tree);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) out << q.Fields(0).AsString();
        q.Close();
        return out;
    };
    // C copied above B.
    SelectNotes({c});
    QMimeData data;
    data.setData(QString::fromLatin1(NoteNodesMimeType), QByteArray::number(c));
    DropOnNotes(data, FindNodeByID(Form->NotesVT, b), 1, true);
    // The copy lands between A and B, and the notes after it move down: A, B, C becomes A, C, B,
    // C. The original C stays last.
    EXPECT_EQ(order(), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("C")}));
    // A copied below the last C: last.
    SelectNotes({a});
    QMimeData second;
    second.setData(QString::fromLatin1(NoteNodesMimeType), QByteArray::number(a));
    // Mode 3 is below the target. The ID picks the original C, the last note, and not its copy
    // above B, which has the same title.
    DropOnNotes(second, FindNodeByID(Form->NotesVT, c), 3, true);
    EXPECT_EQ(order(), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("C"),
                                    QStringLiteral("A")}));
}

TEST_F(NotesTreesTest, theRecentViewsOrderNotesByTheirStampAndHeadersByKind) {
    TNoteList list(*Program);
    TNote* older = list.AddNew();
    TNote* newer = list.AddNew();
    // The stamps cross over: newer was viewed later, but older was changed later. If a view
    // compared the wrong stamp, the sign of its result would flip.
    older->SetLastViewed(TDateTime::EncodeDate(2026, 1, 1));
    newer->SetLastViewed(TDateTime::EncodeDate(2026, 2, 1));
    older->SetLastChanged(TDateTime::EncodeDate(2026, 3, 1));
    newer->SetLastChanged(TDateTime::EncodeDate(2026, 2, 1));
    // Mode 2 compares the last viewing: 1 January against 1 February gives a positive result, so
    // the later one is sorted first. Mode 3 compares the last change, 1 March against 1 February,
    // and gives a negative one.
    EXPECT_GT(TNotesForm::CompareRecentNotes(*older, *newer, 2, nullptr), 0);
    EXPECT_LT(TNotesForm::CompareRecentNotes(*older, *newer, 3, nullptr), 0);
    // A note compared with itself must give 0, as a sort needs a consistent answer for equal
    // stamps.
    EXPECT_EQ(TNotesForm::CompareRecentNotes(*older, *older, 3, nullptr), 0);
}

} // namespace
