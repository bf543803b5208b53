// The header and the hand-over to the editor: the title editor's keys, when
// the editor stores, the focus of a new note, and the note a notebook
// remembers.
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/tests/NotesFixture.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

class NotesHeaderTest : public NotesFormTest {
protected:
    void Activate() {
        Form->activateWindow();
        ProcessUntil([&] { return Form->isActiveWindow(); }, 2000);
    }
    bool Key(int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        return Form->HeaderTEFKeyDown(&e);
    }
};

TEST_F(NotesHeaderTest, enterAndEscapeInTheTitleMoveToTheEditorAndStoreTheTitle) {
    const qint64 id = NewNote(QStringLiteral("Old title"), 0, 0, {QStringLiteral("text")});
    Open();
    FocusTree(Tree);
    FocusNote(id);
    Activate();
    for (const auto& [key, title] : {std::pair{int(Qt::Key_Return), QStringLiteral("Typed title")},
                                     std::pair{int(Qt::Key_Escape), QStringLiteral("Second title")}}) {
        Form->HeaderTEF->RichViewEdit()->setFocus();
        Form->HeaderTEF->SetText(title);
        EXPECT_TRUE(Key(key));
        EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and TITLE='%2'").arg(id).arg(title)), 1)
            << title.toStdString();
        EXPECT_TRUE(ProcessUntil([&] { return Form->RichEditFrame1->RichViewEdit->hasFocus(); }, 2000));
    }
    // Other keys belong to the title editor.
    EXPECT_FALSE(Key(Qt::Key_A));
}

TEST_F(NotesHeaderTest, aClickInTheEditorsToolbarStoresNothingAndATreeClickStores) {
    const qint64 id = NewNote(QStringLiteral("Stored"), 0, 0, {QStringLiteral("text")});
    Open();
    FocusTree(Tree);
    FocusNote(id);
    Activate();
    int stores = 0;
    TRichEditFrame::TestHookStore() = [&] { ++stores; };
    Form->RichEditFrame1->FontsCB->setFocus();
    ProcessUntil([&] { return Form->RichEditFrame1->FontsCB->hasFocus(); }, 2000);
    Form->RichEditFrame1Exit();
    EXPECT_EQ(stores, 0);
    Form->NotesVT->setFocus();
    ProcessUntil([&] { return Form->NotesVT->hasFocus(); }, 2000);
    Form->RichEditFrame1Exit();
    EXPECT_EQ(stores, 1);
}

TEST_F(NotesHeaderTest, aNewWritableNoteGetsTheEditorsFocusAndAReadOnlyOneLeavesIt) {
    Open();
    FocusTree(Tree);
    Activate();
    struct Case {
        bool ReadOnly;
        bool Focused;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        Form->NotesVT->setFocus();
        ProcessUntil([&] { return Form->NotesVT->hasFocus(); }, 2000);
        TNotesForm::NewNoteDialogHook = [&](TNotesForm&, TNote& Note) {
            Note.SetTitle(c.ReadOnly ? QStringLiteral("Locked") : QStringLiteral("Open"));
            Note.SetStatusReadOnly(c.ReadOnly);
            Note.GetList().Store(false);
            return true;
        };
        Form->AddNote(QModelIndex(), -1);
        ASSERT_NE(Form->FocusedNote(), nullptr);
        Form->ShowNoteTimerTimer();
        const bool focused =
            ProcessUntil([&] { return Form->RichEditFrame1->RichViewEdit->hasFocus(); }, c.Focused ? 2000 : 200);
        EXPECT_EQ(focused, c.Focused) << c.ReadOnly;
        EXPECT_EQ(Form->FFocusNoteID, 0);
    }
}

TEST_F(NotesHeaderTest, aNotebookRemembersTheNoteSelectedInIt) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    NewNote(QStringLiteral("W1"));
    const qint64 w2 = NewNote(QStringLiteral("W2"));
    const qint64 h1 = NewNote(QStringLiteral("H1"), home);
    NewNote(QStringLiteral("H2"), home);
    Open();
    FocusTree(Tree);
    FocusNote(w2);
    FocusTree(home);
    FocusNote(h1);
    FocusTree(Tree);
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), w2);
    FocusTree(home);
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), h1);
}

} // namespace
