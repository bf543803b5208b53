// The notes window's structure commands, its clipboard of whole notes and
// the merge of changes made through another connection.
#include "modules/notes/tests/NotesFixture.h"

#include "core/items/MemoryStream.h"
#include "core/settings/Startup.h"
#include "core/utils/Clipboard.h"
#include "core/utils/UserPrompts.h"
#include "modules/notes/NotesTreeView.h"
#include "ui/foundation/DarkStyle.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTest>
#include <QLineEdit>
#include <QTextEdit>
#include "ui/foundation/widgets/TagEditFrameBase.h"
#include "ui/foundation/widgets/VTEditors.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// The fixture shared by the structure, clipboard and merge tests. A test puts its rows in first
// and calls Open afterwards, picks notes through Select, and checks the outcome in the database
// through Live and RowCount as well as in the tree.
class NotesCommandsTest : public NotesFormTest {
protected:
    void SetUp() override {
        NotesFormTest::SetUp();
        // Each prompt gets a distinct known text, so a test can tell from the recorded text which
        // question the command chose to ask.
        SetLangTexts({{215, QStringLiteral("nothing to delete")}, {245, QStringLiteral("some are read-only")},
                      {408, QStringLiteral("delete the note?")}, {409, QStringLiteral("delete with sub-notes?")}});
    }
    // Selects the given notes and makes the first of them the current one. The list must not be
    // empty, because its first id is read. Earlier selections are cleared, so a test can call this
    // again after a command has moved the focus.
    void Select(const QList<qint64>& IDs) {
        QStringList ids;
        for (qint64 id : IDs) ids << QString::number(id);
        // The commands act on the tree only while it has the focus.
        FocusTreeView();
        Form->NotesVT->selectionModel()->clear();
        SelectNodesByIDList(Form->NotesVT, ids);
        const QModelIndex first = FindNodeByID(Form->NotesVT, IDs.first());
        // NoUpdate moves the current index without touching the selection. A selecting flag here
        // could reduce a selection of several notes to the first one.
        Form->NotesVT->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    // Activation and focus can arrive some time after they are requested, so the events are
    // processed until the tree has the focus, for up to two seconds.
    void FocusTreeView() {
        Form->activateWindow();
        Form->NotesVT->setFocus();
        ProcessUntil([&] { return Form->NotesVT->hasFocus(); }, 2000);
    }
    // Gives 1 for a note with STATUS 0, and 0 both for a trashed note and for one whose row is
    // gone. RowCount tells those two apart: a trashed note gives 0 here and 1 there, a note
    // removed for good gives 0 and 0.
    qint64 Live(qint64 id) { return Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and STATUS=0").arg(id)); }
    qint64 RowCount(qint64 id) { return Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1").arg(id)); }
    // Waits for the refresh that the change alert would start.
    void Refresh() {
        int ends = 0;
        // The hook holds a reference to a local counter, so it must be cleared before this method
        // returns. That is why the wait below uses EXPECT and not ASSERT: after a timeout the
        // method still goes on to the line that clears it.
        TNotesForm::LoadLogHook = [&](const QString& Text) { ends += Text == u"WMSyncFinished end"; };
        ModuleRefresh::StartRefreshThread(Form->FView->Notes(), Form.get());
        EXPECT_TRUE(ProcessUntil([&] { return ends > 0; }, 10000));
        TNotesForm::LoadLogHook = nullptr;
    }
};

// ---- Structure commands -------------------------------------------------------------------

TEST_F(NotesCommandsTest, delAsksOnceAndTrashesAndShiftDelRemovesForGood) {
    // Parent has a child and Leaf has none, which is what makes the command choose between the two
    // questions checked below.
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    const qint64 kid = NewNote(QStringLiteral("Kid"), Tree, parent);
    const qint64 leaf = NewNote(QStringLiteral("Leaf"));
    Open();
    FocusTree(Tree);
    {
        // Each block has its own answerer, so the number of recorded calls starts at zero for each
        // delete and a second prompt would show up as a count of 2.
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Select({parent});
        Form->DeleteSelectedNotes(false);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("delete with sub-notes?"));
    }
    // Only the parent was selected, yet the child goes to the trash with it. Both rows still
    // exist, so this delete can be taken back.
    EXPECT_EQ(Live(parent), 0);
    EXPECT_EQ(RowCount(parent), 1);
    EXPECT_EQ(Live(kid), 0);
    EXPECT_EQ(RowCount(kid), 1);
    {
        // Answering No must leave the note alone even though the permanent form of the delete was
        // asked for.
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        Select({leaf});
        ASSERT_EQ(Form->SelectedNodeCount(), 1) << Rows().join(u'|').toStdString();
        Form->DeleteSelectedNotes(true);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("delete the note?"));
    }
    EXPECT_EQ(Live(leaf), 1);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Select({leaf});
        Form->DeleteSelectedNotes(true);
    }
    // With true the row itself is removed, where the delete with false above left RowCount at 1.
    EXPECT_EQ(RowCount(leaf), 0);
}

TEST_F(NotesCommandsTest, aReadOnlyNoteAndItsAncestorsSurviveADeleteAndOnlyReadOnlyNotesDeleteNothing) {
    const qint64 top = NewNote(QStringLiteral("Top"));
    const qint64 locked = NewNote(QStringLiteral("Locked"), Tree, top);
    const qint64 free = NewNote(QStringLiteral("Free"), Tree, top);
    // The access flag is written before Open, so the form loads the note as read-only from the
    // start.
    Exec(QStringLiteral("update NOTES set WRITEACCESS=0 where IDNOTE=%1").arg(locked));
    Open();
    FocusTree(Tree);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Select({top});
        Form->DeleteSelectedNotes(false);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("some are read-only"));
    }
    // Top is writable itself but stays, because the read-only note still hangs under it. Of the
    // three notes only Free can go, so a partial delete is the expected result of Yes.
    EXPECT_EQ(Live(top), 1);
    EXPECT_EQ(Live(locked), 1);
    EXPECT_EQ(Live(free), 0);
    {
        TPromptAnswerer answers;
        // With nothing left to delete the prompt is a plain notice, answered with OK, and not a
        // question with Yes and No.
        answers.AnswerButton(IDOK);
        Select({locked});
        Form->DeleteSelectedNotes(false);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("nothing to delete"));
    }
    EXPECT_EQ(Live(locked), 1);
}

TEST_F(NotesCommandsTest, afterADeleteTheNextSiblingOrElseTheParentIsFocused) {
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    const qint64 first = NewNote(QStringLiteral("First"), Tree, parent);
    const qint64 second = NewNote(QStringLiteral("Second"), Tree, parent);
    // The order and the expanded state are stored before Open: First at 0, Second at 1, and the
    // parent open so that its children are visible rows that can be selected.
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=0, EXPANDED=1 where IDNOTE=%1").arg(parent));
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=0 where IDNOTE=%1").arg(first));
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=1 where IDNOTE=%1").arg(second));
    Open();
    FocusTree(Tree);
    TPromptAnswerer answers;
    // This one answer serves both deletes of the test, as the answerer lives until its end.
    answers.AnswerButton(IDYES);
    Select({first});
    Form->DeleteSelectedNotes(false);
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), second);
    // Second is now the only child left. With no sibling to go to, the focus has to move up to the
    // parent.
    Select({second});
    Form->DeleteSelectedNotes(false);
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), parent);
}

TEST_F(NotesCommandsTest, addAsSiblingInManualOrderGoesRightAfterTheFocusedNote) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=0 where IDNOTE=%1").arg(a));
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=1 where IDNOTE=%1").arg(b));
    Open();
    FocusTree(Tree);
    // Sort field 0 is the manual order, in which the stored NOTEINDEX decides the place of a new
    // sibling.
    Form->FView->SetSortField(0);
    Select({a});
    // A start value that neither check below expects, so the test fails if the hook never runs.
    int index = -5;
    // The hook stands in for the dialog. It notes the index proposed for the new note before
    // anything else, then gives the note a title and stores it, so that the second add finds one
    // sibling more.
    TNotesForm::NewNoteDialogHook = [&](TNotesForm&, TNote& Note) {
        index = Note.Index();
        Note.SetTitle(QStringLiteral("New"));
        Note.GetList().Store(false);
        return true;
    };
    Form->AddSibSBClick();
    // Right after A: A's stored position + 1.
    EXPECT_EQ(index, Int(QStringLiteral("select NOTEINDEX from NOTEUSERDATAVIEW where IDNOTE=%1").arg(a)) + 1);
    // Sorted by a field: the sibling goes after the last one.
    Form->FView->SetSortField(1);
    Select({a});
    Form->AddSibSBClick();
    // A, the first new note and B make three siblings at 0, 1 and 2, so the place after the last
    // is 3. In manual order the new note would have gone right after A instead.
    EXPECT_EQ(index, 3);
}

TEST_F(NotesCommandsTest, theMoveCommandsFollowTheirRulesAndMovingUpSwitchesToManualOrder) {
    const qint64 parent = NewNote(QStringLiteral("Parent"));
    const qint64 first = NewNote(QStringLiteral("First"), Tree, parent);
    const qint64 second = NewNote(QStringLiteral("Second"), Tree, parent);
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set EXPANDED=1 where IDNOTE=%1").arg(parent));
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=0 where IDNOTE=%1").arg(first));
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set NOTEINDEX=1 where IDNOTE=%1").arg(second));
    Open();
    FocusTree(Tree);
    FocusTreeView();
    Select({first});
    // The first child has no earlier sibling: no indent.
    EXPECT_FALSE(Form->RightUpdate());
    // First can move out because it has a parent, cannot move up because nothing precedes it, and
    // can move down because Second follows.
    EXPECT_TRUE(Form->LeftUpdate());
    EXPECT_FALSE(Form->UpUpdate());
    EXPECT_TRUE(Form->DownUpdate());
    // A field order is set on purpose: moving up must still be offered, and the click has to turn
    // the order back to manual, or the new position would have no visible effect.
    Form->FView->SetSortField(1);
    Select({second});
    ASSERT_TRUE(Form->UpUpdate());
    Form->UpSBClick();
    EXPECT_EQ(Form->FView->SortField(), 0);
    // The two siblings have swapped places in the database: Second went from 1 to 0 and First from
    // 0 to 1.
    EXPECT_EQ(Int(QStringLiteral("select NOTEINDEX from NOTEUSERDATAVIEW where IDNOTE=%1").arg(second)), 0);
    EXPECT_EQ(Int(QStringLiteral("select NOTEINDEX from NOTEUSERDATAVIEW where IDNOTE=%1").arg(first)), 1);
    // The recent views take no moves.
    Settings::Notes::FilterType = 3;
    // The notes are loaded again so that the changed filter takes effect. Second could move up,
    // down or out in the tree before, so the refusals below come from the view and not from the
    // note's place.
    Form->LoadNotes(false, QString::number(second));
    FocusTreeView();
    Select({second});
    EXPECT_FALSE(Form->RightUpdate());
    EXPECT_FALSE(Form->LeftUpdate());
    EXPECT_FALSE(Form->UpUpdate());
    EXPECT_FALSE(Form->DownUpdate());
}

TEST_F(NotesCommandsTest, expandAllOnACollapsedTreeOpensEverythingAndStoresEveryFlag) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"), Tree, a);
    NewNote(QStringLiteral("C"), Tree, b);
    // Without a where clause this collapses every stored note, so the count of expanded flags
    // starts at 0.
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set EXPANDED=0"));
    Open();
    FocusTree(Tree);
    ASSERT_TRUE(Form->CollExpanUpdate());
    Form->ExpandCollapseMIClick();
    EXPECT_TRUE(Form->NotesVT->isExpanded(FindNodeByID(Form->NotesVT, a)));
    EXPECT_TRUE(Form->NotesVT->isExpanded(FindNodeByID(Form->NotesVT, b)));
    // C has no children and still gets its flag, so the count is 3 and not 2.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTEUSERDATAVIEW where EXPANDED=1")), 3);
    // The same command works in both directions: with the tree open it now collapses everything
    // and clears the three flags.
    Form->ExpandCollapseMIClick();
    EXPECT_FALSE(Form->NotesVT->isExpanded(FindNodeByID(Form->NotesVT, a)));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTEUSERDATAVIEW where EXPANDED=1")), 0);
}

TEST_F(NotesCommandsTest, undoBringsADeletedNoteBackAndRedoDeletesItAgain) {
    const qint64 id = NewNote(QStringLiteral("Undone"));
    Open();
    FocusTree(Tree);
    FocusTreeView();
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Select({id});
        Form->DeleteSelectedNotes(false);
    }
    EXPECT_EQ(Live(id), 0);
    // The focus is put back on the tree before the undo and again before the redo, because both
    // belong to the module only while the tree has the keyboard.
    FocusTreeView();
    ASSERT_TRUE(Form->UndoUpdate());
    Form->UndoExecute();
    EXPECT_EQ(Live(id), 1);
    EXPECT_TRUE(Titles().contains(QStringLiteral("Undone")));
    FocusTreeView();
    ASSERT_TRUE(Form->RedoUpdate());
    Form->RedoExecute();
    EXPECT_EQ(Live(id), 0);
}

// The first page of a stored note, read with its formatting, as an editor shows it.
bool PageWordIsBold(TDB& DB, qint64 Note, const QString& Word) {
    // A list of its own is loaded, so the answer comes from what is stored and not from the notes
    // the form holds in memory. The result is false for a missing note, a note without pages,
    // unreadable text and a word that is not found, so a false answer means "not bold" only beside
    // a true one for the same page.
    TNoteList list(DB);
    list.Load(QString::number(Note));
    if (list.IsEmpty()) return false;
    list.LoadTabs(true);
    if (list.Get(0)->Tabs().Count() == 0) return false;
    TRichViewEdit reader;
    const QByteArray stored = list.Get(0)->Tabs().Get(0)->FormatedText().Data();
    // Stored pages come in two formats: bytes that begin with the RTF header go to the RTF reader,
    // all others to the native one.
    if (!(stored.startsWith("{\\rtf") ? reader.LoadRTF(stored) : reader.LoadNative(stored))) return false;
    QTextCursor found = reader.document()->find(Word);
    if (found.isNull()) return false;
    QTextCursor at(reader.document());
    // A cursor reports the format of the character before it, so it is set one past the start of
    // the word. In "Strong plain" the second word starts at 7: position 8 reads its "p", while 7
    // would read the space before it.
    at.setPosition(found.selectionStart() + 1);
    return at.charFormat().fontWeight() >= int(QFont::Bold);
}

struct TNoteFormatCase {
    // Used as the suffix of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* Name;
    bool TypedInEditor; // else stored before the window opened
};

// Only the parameter interface is added, because the fixture already derives from the test base
// class, which must not be inherited twice.
class NotesDeleteUndoTest : public NotesCommandsTest, public ::testing::WithParamInterface<TNoteFormatCase> {};

TEST_P(NotesDeleteUndoTest, ctrlZAfterADeleteBringsTheNoteBackWithItsFormatting) {
    const qint64 id = NewNote(QStringLiteral("Formatted"), 0, 0, {QStringLiteral("Strong plain")});
    if (!GetParam().TypedInEditor) {
        TNoteList list(*Program);
        list.Load(QString::number(id));
        list.LoadTabs(true);
        TNoteTab* tab = list.Get(0)->Tabs().Get(0);
        const QByteArray rtf("{\\rtf1\\ansi {\\b Strong} plain\\par}");
        // The page already holds the plain text given to NewNote, so it is emptied before the RTF
        // is written. The bytes go straight into the stream, so the page is marked as modified by
        // hand before it is stored.
        tab->FormatedText().Clear();
        tab->FormatedText().Write(rtf.constData(), rtf.size());
        tab->SetModified(true);
        tab->Store(false);
        // Checks the starting state. If the word were not bold here, the check after the undo
        // would say nothing about the undo.
        ASSERT_TRUE(PageWordIsBold(*Program, id, QStringLiteral("Strong")));
    }
    NewNote(QStringLiteral("Other"));
    Open();
    FocusTree(Tree);
    FocusTreeView();
    Select({id});
    if (GetParam().TypedInEditor) {
        FocusNote(id);
        TRichViewEdit* editor = Form->RichEditFrame1->RichViewEdit;
        ASSERT_TRUE(editor);
        QTextCursor cursor = editor->textCursor();
        // Positions 0 to 6 cover the six letters of "Strong" and leave the space and "plain"
        // untouched, which the last check relies on.
        cursor.setPosition(0);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        ASSERT_TRUE(Form->RichEditFrame1->BoldBtn);
        Form->RichEditFrame1->BoldBtn->trigger();
        // The page is stored as the delete stores it, the bold word with it.
        Form->RichEditFrame1->Store();
        ASSERT_TRUE(PageWordIsBold(*Program, id, QStringLiteral("Strong")));
        FocusTreeView();
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        // A real key press is sent to the tree instead of calling the command, so the way the key
        // reaches the command is tested too.
        QTest::keyClick(Form->NotesVT, Qt::Key_Delete);
        ASSERT_EQ(answers.Calls().size(), 1u);
    }
    ASSERT_EQ(Live(id), 0);
    // The keyboard stays with the tree: Ctrl+Z is the module's undo.
    EXPECT_TRUE(Form->NotesVT->hasFocus());
    QTest::keyClick(Form->NotesVT, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(Live(id), 1);
    EXPECT_TRUE(PageWordIsBold(*Program, id, QStringLiteral("Strong")));
    // The second word must still be plain: this shows that the formatting came back on its own
    // word and was not spread over the whole page.
    EXPECT_FALSE(PageWordIsBold(*Program, id, QStringLiteral("plain")));
}

INSTANTIATE_TEST_SUITE_P(Formatting, NotesDeleteUndoTest,
                         ::testing::Values(TNoteFormatCase{"storedBefore", false},
                                           TNoteFormatCase{"typedInTheEditor", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NotesCommandsTest, withTheRenameEditorOpenTheDeleteKeyEditsTheTitleAndEditDeleteDeletesTheNote) {
    const qint64 id = NewNote(QStringLiteral("Renamed"));
    NewNote(QStringLiteral("Other"));
    Open();
    FocusTree(Tree);
    Select({id});
    // The factory must be in place before edit() is called, since the editor is created there. It
    // is taken out again at the end so that later tests do not inherit it.
    TTagEditFrame::InstallFactory();
    Form->NotesVT->edit(Form->NotesVT->currentIndex());
    auto* editor = qobject_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The focused text editor has to lie inside the tree, otherwise it could be the page editor,
    // which is a text editor as well.
    ASSERT_TRUE(Form->NotesVT->isAncestorOf(editor));
    {
        TPromptAnswerer answers;
        // With all the text selected one Delete empties the title, which proves that the key
        // reached the editor. No prompt and a live note prove that it did not reach the delete
        // command.
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        EXPECT_TRUE(answers.Calls().isEmpty());
        EXPECT_TRUE(editor->toPlainText().isEmpty()) << "the key edits the title";
        EXPECT_EQ(Live(id), 1);
    }
    // Leaves an unfinished rename open, so that the menu command below has to work while the
    // editor still holds typed text.
    QTest::keyClicks(editor, QStringLiteral("Gone"));
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Form->DeleteAction->trigger();
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    EXPECT_EQ(Live(id), 0) << "the menu's Delete deletes the note";
    EXPECT_TRUE(Form->NotesVT->hasFocus());
    SetTagEditFrameFactory(nullptr);
}

// The title is edited as rich text: a note made from an event keeps the
// link of its title, and a rename changes only the words.
TEST_F(NotesCommandsTest, theInPlaceRenameEditsTheRichTitleAndKeepsItsLink) {
    TTagEditFrame::InstallFactory();
    const qint64 id = NewNote(QStringLiteral("Meeting"));
    Open();
    FocusTree(Tree);
    Select({id});
    TNote* note = Form->FocusedNote();
    ASSERT_NE(note, nullptr);
    const QString linked = QStringLiteral("<a href=\"https://example.org/m\">Meeting</a> notes");
    // The link is added after Open, on the note the form itself holds, so the in-place editor
    // starts from the linked title.
    note->SetTitleHTML(linked);
    note->Store(false);
    Form->NotesVT->edit(Form->NotesVT->currentIndex());
    auto* delegate = dynamic_cast<TVTEditDelegate*>(Form->NotesVT->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    auto* editor = dynamic_cast<TVTTagTextEdit*>(delegate->CurrentEditor());
    ASSERT_NE(editor, nullptr);
    auto* text = qobject_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Meeting notes")) << "the words, not the markup";
    // The cursor goes to the end so that the typed text follows "notes", outside the link. Typing
    // with the title still selected would replace the link as well.
    QTextCursor end(text->document());
    end.movePosition(QTextCursor::End);
    text->setTextCursor(end);
    QTest::keyClicks(text, QStringLiteral(" 2"));
    delegate->EndEdit(editor);
    // Reads the note from the database anew on each call. A note that cannot be loaded gives a
    // pair of empty texts, so the wait below simply goes on.
    const auto stored = [&] {
        TNoteList list(*Program);
        list.Load(QString::number(id));
        return list.Count() == 1 ? std::pair{list.Get(0)->Title(), list.Get(0)->TitleHTML()} : std::pair<QString, QString>{};
    };
    // The new title is polled for up to five seconds, so the test does not depend on the store
    // being finished when EndEdit returns.
    ASSERT_TRUE(vexauitest::SpinUntil([&] { return stored().first == u"Meeting notes 2"; }, 5000))
        << stored().first.toStdString();
    EXPECT_TRUE(stored().second.contains(QLatin1String("https://example.org/m"))) << stored().second.toStdString();
    SetTagEditFrameFactory(nullptr);
}

TEST_F(NotesCommandsTest, theNoteTreeTakesTheDarkThemeWithoutARestart) {
    NewNote(QStringLiteral("Shown"));
    Open();
    // The colour is copied before the switch, so the later comparison shows a real change and not
    // just agreement with the application's palette.
    const QColor lightBase = Form->NotesVT->palette().color(QPalette::Base);
    ApplyDarkStyle();
    QApplication::processEvents();
    const QPalette tree = Form->NotesVT->palette();
    EXPECT_EQ(tree.color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    EXPECT_NE(tree.color(QPalette::Base), lightBase);
    // Light text on a dark ground, not on the old white one.
    EXPECT_LT(tree.color(QPalette::Base).lightness(), tree.color(QPalette::Text).lightness());
    // The style belongs to the whole application. Switching back checks the other direction and
    // also leaves the light style for the tests that follow.
    ApplyLightStyle();
    QApplication::processEvents();
    EXPECT_EQ(Form->NotesVT->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
}

// ---- Clipboard -------------------------------------------------------------------------------

TEST_F(NotesCommandsTest, aCopiedParentCarriesItsChildrenButOnlyItsOwnText) {
    const qint64 parent = NewNote(QStringLiteral("Parent"), 0, 0, {QStringLiteral("parent text")});
    NewNote(QStringLiteral("Kid one"), Tree, parent, {QStringLiteral("one")});
    NewNote(QStringLiteral("Kid two"), Tree, parent, {QStringLiteral("two")});
    Open();
    FocusTree(Tree);
    Select({parent});
    ASSERT_TRUE(Form->CopyToClipboard());
    // The plain text and the note format are two separate forms of the same copy: the text has the
    // parent's page only, the note format has the children too.
    const QString text = GetClipboardText();
    EXPECT_TRUE(text.contains(QLatin1String("parent text")));
    EXPECT_FALSE(text.contains(QLatin1String("Kid one")));
    TMemoryStream stream(GetClipboardData(CF_VexaNote));
    ASSERT_GT(stream.Data().size(), 4);
    TNoteList read(*Program);
    read.LoadFromStream(stream);
    // Only the parent was selected; the three notes read back are the parent and its two children.
    EXPECT_EQ(read.Count(), 3);
}

TEST_F(NotesCommandsTest, aReadOnlyNoteIsCopiedWholeAndPastesAsWritableCopies) {
    const qint64 parent = NewNote(QStringLiteral("Shared"), 0, 0, {QStringLiteral("shared text")});
    const qint64 kid = NewNote(QStringLiteral("Shared kid"), Tree, parent, {QStringLiteral("kid text")});
    Exec(QStringLiteral("update NOTES set WRITEACCESS=0 where IDNOTE in (%1,%2)").arg(parent).arg(kid));
    Open();
    FocusTree(Tree);
    Select({parent});
    ASSERT_TRUE(Form->CopyToClipboard());
    TMemoryStream stream(GetClipboardData(CF_VexaNote));
    TNoteList read(*Program);
    read.LoadFromStream(stream);
    ASSERT_EQ(read.Count(), 2);
    Form->NotesVT->selectionModel()->clear();
    const QStringList ids = Form->PasteNotes();
    ASSERT_EQ(ids.size(), 2);
    // The source notes are read-only, but each copy must have a new id and must be writable, or
    // the user could not change what was just pasted.
    for (const QString& id : ids) {
        EXPECT_NE(id.toLongLong(), parent);
        EXPECT_NE(Int(QStringLiteral("select WRITEACCESS from NOTES where IDNOTE=%1").arg(id)), 0) << id.toStdString();
    }
    // Two notes with one page each give 2, so the child's page was copied as well as the parent's.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE in (%1)").arg(ids.join(u','))), 2);
}

TEST_F(NotesCommandsTest, pastingTwiceGivesNewIdsAndAPasteAfterACutKeepsTheIdsOnce) {
    const qint64 id = NewNote(QStringLiteral("Moved"), 0, 0, {QStringLiteral("body")});
    Open();
    FocusTree(Tree);
    Select({id});
    ASSERT_TRUE(Form->CopyToClipboard());
    // Nothing focused: the copies go to the top.
    Form->NotesVT->selectionModel()->clear();
    const QStringList first = Form->PasteNotes();
    const QStringList second = Form->PasteNotes();
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(second.size(), 1);
    // The original still exists after a copy, so neither paste may reuse its id, and the second
    // paste must not reuse the id of the first.
    EXPECT_NE(first.first().toLongLong(), id);
    EXPECT_NE(first, second);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1").arg(second.first())), 1);
    // Cut: gone for good, and the first paste brings the same id back.
    Form->ReloadAllNotes();
    // The notes are loaded again with the original as the one to show, so that Select can find it
    // among its pasted copies.
    Form->LoadNotes(false, QString::number(id));
    FocusTreeView();
    Select({id});
    Form->CutSelectedNotes();
    // A cut removes the row itself and does not use the trash, which leaves the id free for the
    // paste that follows.
    EXPECT_EQ(RowCount(id), 0);
    Form->NotesVT->selectionModel()->clear();
    EXPECT_EQ(Form->PasteNotes(), QStringList{QString::number(id)});
    EXPECT_EQ(Live(id), 1);
    // The id is taken again since the first paste, so pasting the same clipboard once more has to
    // make a new one.
    const QStringList again = Form->PasteNotes();
    ASSERT_EQ(again.size(), 1);
    EXPECT_NE(again.first().toLongLong(), id);
}

TEST_F(NotesCommandsTest, damagedOrForeignClipboardStreamsPasteNothingOrGetNewIds) {
    Open();
    FocusTree(Tree);
    FocusTreeView();
    const qint64 before = Int(QStringLiteral("select count(*) from NOTES"));
    // A count far beyond the bytes, and a truncated record.
    for (const QByteArray& bad : {QByteArray("\xff\xff\x00\x00", 4), QByteArray("\x01\x00\x00\x00\x05\x00", 6)}) {
        PutClipboardData(bad, CF_VexaNote, true);
        EXPECT_TRUE(Form->PasteNotes().isEmpty());
        EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES")), before);
        // Each damaged stream must report exactly one error. The list of errors is emptied
        // afterwards, so the next stream starts from zero.
        ASSERT_EQ(ShownErrors().size(), 1);
        ForgetErrors();
    }
    // A note whose id carries another item kind gets a note id.
    TNoteList list(*Program);
    // This note is never stored in the database. It exists only in the stream, so the pasted row
    // can come from nowhere else.
    TNote* note = list.AddNew();
    note->SetTitle(QStringLiteral("Foreign"));
    const qint64 foreign = NewItemID(itContact);
    note->SetidItem(foreign);
    TMemoryStream stream;
    list.StoreToStream(stream);
    PutClipboardData(stream.Data(), CF_VexaNote, true);
    const QStringList ids = Form->PasteNotes();
    ASSERT_EQ(ids.size(), 1);
    EXPECT_NE(ids.first().toLongLong(), foreign);
    EXPECT_EQ(ItemTypeOfID(ids.first().toLongLong()), itNote);
}

TEST_F(NotesCommandsTest, pastingWithAHeaderFocusedPutsTheNotesAtTheRoot) {
    const qint64 id = NewNote(QStringLiteral("Viewed"));
    Open();
    FocusTree(Tree);
    Select({id});
    // The copy is made before the view changes, as the note is easy to find in the plain tree.
    ASSERT_TRUE(Form->CopyToClipboard());
    Settings::Notes::FilterType = 2;
    TNoteList list(*Program);
    list.Load(QString::number(id));
    // The time of viewing is set to now so that the note has a place in this view and a group
    // header appears above it.
    list.Get(0)->SetLastViewed(TDateTime::Now());
    list.Store(false);
    Form->ReloadAllNotes();
    Form->LoadNotes(false, QString());
    QModelIndex header;
    // Takes the first top-level row marked as a group. Its text is not used, so the test does not
    // depend on the wording of the header.
    for (int r = 0; r < Form->FNotesModel->rowCount() && !header.isValid(); ++r)
        if (IsGroupNode(NodeMark(Form->FNotesModel->index(r, 0)))) header = Form->FNotesModel->index(r, 0);
    ASSERT_TRUE(header.isValid()) << Rows().join(u'|').toStdString();
    Form->NotesVT->selectionModel()->setCurrentIndex(header, QItemSelectionModel::ClearAndSelect);
    FocusTreeView();
    const QStringList ids = Form->PasteNotes();
    ASSERT_EQ(ids.size(), 1);
    // The root may be stored as an empty parent or as 0; coalesce makes both count as 0.
    EXPECT_EQ(Int(QStringLiteral("select coalesce(IDPARENT, 0) from NOTES where IDNOTE=%1").arg(ids.first())), 0);
}

// ---- Refresh merge ---------------------------------------------------------------------------

TEST_F(NotesCommandsTest, aTitleChangedElsewhereRepaintsWithoutARebuildAndTheOpenNoteReloads) {
    const qint64 id = NewNote(QStringLiteral("Before"), 0, 0, {QStringLiteral("old text")});
    Open();
    FocusTree(Tree);
    FocusNote(id);
    int loads = 0;
    // A separate list plays the other writer: it changes the row in the database while the notes
    // held by the form keep the old title until the refresh.
    TNoteList other(*Program);
    other.Load(QString::number(id));
    other.Get(0)->SetTitle(QStringLiteral("After"));
    // Put a little ahead of now, so that the change is newer than the note created a moment ago.
    other.Get(0)->SetLastChanged(TDateTime::Now() + 0.001);
    other.Store(false);
    // Connected only after the tree is loaded, so the counter sees resets caused by the refresh
    // alone. A full rebuild would raise it above 0.
    const QMetaObject::Connection counting =
        QObject::connect(Form->NotesVT->model(), &QAbstractItemModel::modelReset, [&] { ++loads; });
    Refresh();
    QObject::disconnect(counting);
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("After")});
    ASSERT_NE(Form->RichEditFrame1->FNote, nullptr);
    EXPECT_EQ(Form->RichEditFrame1->FNote->Title(), QStringLiteral("After"));
    // The merge is no user edit: nothing to undo.
    EXPECT_FALSE(TNotesForm::NotesUndoStack && TNotesForm::NotesUndoStack->CanUndo());
}

TEST_F(NotesCommandsTest, aNoteMovedOrDeletedElsewhereRebuildsTheTreeAndTheEditorFollows) {
    const qint64 a = NewNote(QStringLiteral("A"));
    const qint64 b = NewNote(QStringLiteral("B"));
    Open();
    FocusTree(Tree);
    FocusNote(b);
    {
        // Another writer moves B under A.
        TNoteList other(*Program);
        other.Load(QString::number(b));
        other.Get(0)->SetidParent(a);
        other.Get(0)->SetLastChanged(TDateTime::Now() + 0.001);
        other.Store(false);
    }
    Refresh();
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("A"), QStringLiteral("  B")}));
    ASSERT_NE(Form->FocusedNote(), nullptr);
    // The note that was open stays the focused one although its row is now in another place.
    EXPECT_EQ(Form->FocusedNote()->idItem(), b);
    // B is deleted for good here, so the refresh finds no row for it and has to drop it from the
    // tree and from the list behind it.
    DeleteNotes(*Program, QString::number(b), false);
    Refresh();
    EXPECT_FALSE(Titles().contains(QStringLiteral("B")));
    EXPECT_EQ(Form->FView->Notes().IndexOfItem(b), -1);
}

TEST_F(NotesCommandsTest, aNoteMadeElsewhereIsSelectedAfterTheMergeWhenItWasJustCreated) {
    NewNote(QStringLiteral("Old"));
    Open();
    FocusTree(Tree);
    // Made after Open, so the form does not know the note until the refresh brings it in.
    const qint64 fresh = NewNote(QStringLiteral("Fresh"));
    Form->FJustCreatedID = fresh;
    Refresh();
    EXPECT_TRUE(Titles().contains(QStringLiteral("Fresh")));
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), fresh);
    // The id is used once and then cleared, so that a later refresh does not move the selection
    // back to this note.
    EXPECT_EQ(Form->FJustCreatedID, 0);
}

TEST_F(NotesCommandsTest, theOpenNoteWithAnUnstoredEditDeletedElsewhereLeavesTheTreeAndTheList) {
    struct Case {
        bool ToTrash;
        // Whether the page keeps the typed edit afterwards (only a note in
        // the trash still has a row to take it).
        bool EditKept;
    };
    // The same steps run for both kinds of delete. Deleted for good, B must leave no row and no
    // page with the typed text; trashed, it keeps one row and one such page.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.ToTrash ? "trashed" : "deleted for good");
        const qint64 a = NewNote(QStringLiteral("A"));
        // No stored page: the editor holds a new one, which a store
        // would insert into the gone note.
        const qint64 b = NewNote(QStringLiteral("B"));
        Open();
        FocusTree(Tree);
        FocusNote(b);
        ASSERT_NE(Form->RichEditFrame1->FNote, nullptr);
        ASSERT_EQ(Form->RichEditFrame1->FNote->idItem(), b);
        // An edit the editor has not stored.
        TRichViewEdit* edit = Form->RichEditFrame1->RichViewEdit;
        edit->setFocus();
        QTextCursor cursor = edit->textCursor();
        cursor.movePosition(QTextCursor::End);
        edit->setTextCursor(cursor);
        QTest::keyClicks(edit, QStringLiteral(" typed"));
        // The note goes away while the editor still holds unsaved text, so the refresh must close
        // the page without bringing the note back.
        DeleteNotes(*Program, QString::number(b), c.ToTrash);
        Refresh();
        EXPECT_EQ(Titles(), QStringList{QStringLiteral("A")});
        EXPECT_EQ(Form->FView->Notes().IndexOfItem(b), -1);
        EXPECT_EQ(Form->FView->Notes().IndexOfItem(a), 0);
        EXPECT_TRUE(!Form->RichEditFrame1->FNote || Form->RichEditFrame1->FNote->idItem() != b);
        // Nothing of B came back to life: a trashed note stays in the trash.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and STATUS=0").arg(b)), 0);
        EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1").arg(b)), c.ToTrash ? 1 : 0);
        // Looks for the typed text itself. In the first round a 1 here would be a page stored for
        // a note that no longer exists.
        EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1 and TEXT like '%typed%'").arg(b)),
                  c.EditKept ? 1 : 0);
        // The form goes first, then the refresh threads are stopped, and only then is A removed.
        // Without A gone, the next round would list two notes of that title and its first check of
        // the titles would fail.
        Form.reset();
        ModuleRefresh::StopRefreshThreads();
        DeleteNotes(*Program, QString::number(a), false);
    }
}

TEST_F(NotesCommandsTest, aNoticeWhoseRefreshWasReplacedKeepsTheNoteJustMadeForTheMergeThatBringsIt) {
    NewNote(QStringLiteral("Old"));
    Open();
    FocusTree(Tree);
    const qint64 fresh = NewNote(QStringLiteral("Fresh"));
    Form->FJustCreatedID = fresh;
    int logged = 0;
    // Counts every message of the merge, its start as well as its end, so 0 means that the notice
    // was left before any merging began.
    TNotesForm::LoadLogHook = [&](const QString& Text) { logged += Text.startsWith(u"WMSyncFinished"); };
    // The notice of a refresh that was cancelled by a newer one: there is
    // no result to take.
    QEvent notice{QEvent::Type(WM_NOTES_SYNCFINISHED)};
    // sendEvent runs the handler before it returns, so the checks need no waiting and the event
    // can live on the stack.
    QCoreApplication::sendEvent(Form.get(), &notice);
    TNotesForm::LoadLogHook = nullptr;
    EXPECT_EQ(logged, 0);
    // Fresh is not in the loaded list yet, so its id has to be kept. Clearing it here would leave
    // the later merge with nothing to select.
    EXPECT_EQ(Form->FJustCreatedID, fresh);
    EXPECT_FALSE(Titles().contains(QStringLiteral("Fresh")));
    // The newer refresh merges the note and selects it.
    Refresh();
    EXPECT_TRUE(Titles().contains(QStringLiteral("Fresh")));
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), fresh);
    EXPECT_EQ(Form->FJustCreatedID, 0);
}

TEST_F(NotesCommandsTest, aNoticeWithoutAResultSelectsANoteJustMadeThatIsAlreadyListed) {
    NewNote(QStringLiteral("Old"));
    const qint64 listed = NewNote(QStringLiteral("Listed"));
    Open();
    FocusTree(Tree);
    // Unlike in the test before, this note was loaded by Open. The notice can therefore select it
    // at once and clear the id, even without a result to merge.
    Form->FJustCreatedID = listed;
    QEvent notice{QEvent::Type(WM_NOTES_SYNCFINISHED)};
    QCoreApplication::sendEvent(Form.get(), &notice);
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), listed);
    EXPECT_EQ(Form->FJustCreatedID, 0);
}

} // namespace
