// The header and the hand-over to the editor: the title editor's keys, when
// the editor stores, the focus of a new note, and the note a notebook
// remembers.
#include "modules/frames/AttachmFilesFrame.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/tags/TagsFrameNew.h"
#include "ui/foundation/LinksPanel.h"
#include "ui/foundation/TagEditing.h"
#include "modules/notes/tests/NotesFixture.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

class NotesHeaderTest : public NotesFormTest {
protected:
    // Activation is asynchronous, so events are processed until the window reports itself active;
    // the focus checks in the tests rely on that.
    void Activate() {
        Form->activateWindow();
        ProcessUntil([&] { return Form->isActiveWindow(); }, 2000);
    }
    // Hands the press straight to the title's key handler instead of posting it, so the result is
    // the handler's own answer: true when it took the key.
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
        // The previous pass ended with the focus in the editor; without moving it back, the focus
        // check below would already hold before the key was handled.
        Form->HeaderTEF->RichViewEdit()->setFocus();
        Form->HeaderTEF->SetText(title);
        EXPECT_TRUE(Key(key));
        // The count is 1 only if this pass's title reached the database. Each key types a
        // different title, so the store made for Return cannot satisfy the check for Escape.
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
    // Installed after the note is focused, so stores made while opening are not counted. The count
    // runs on through both halves of the test: 0 after the toolbar, 1 after the tree.
    TRichEditFrame::TestHookStore() = [&] { ++stores; };
    Form->RichEditFrame1->FontsCB->setFocus();
    ProcessUntil([&] { return Form->RichEditFrame1->FontsCB->hasFocus(); }, 2000);
    // The exit handler is called with the focus already on its new widget. The same call stores or
    // not depending on where the focus went.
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
        // Each case starts with the focus in the tree, so focus found in the editor afterwards
        // came from the new note.
        Form->NotesVT->setFocus();
        ProcessUntil([&] { return Form->NotesVT->hasFocus(); }, 2000);
        // Takes the place of the dialog: it fills in the note, stores it through its own list and
        // returns true to accept it.
        TNotesForm::NewNoteDialogHook = [&](TNotesForm&, TNote& Note) {
            Note.SetTitle(c.ReadOnly ? QStringLiteral("Locked") : QStringLiteral("Open"));
            Note.SetStatusReadOnly(c.ReadOnly);
            Note.GetList().Store(false);
            return true;
        };
        Form->AddNote(QModelIndex(), -1);
        ASSERT_NE(Form->FocusedNote(), nullptr);
        // Runs the timer's handler directly rather than waiting for the timer to fire.
        Form->ShowNoteTimerTimer();
        // The writable case ends as soon as the focus arrives, within 2000. The read-only case has
        // to sit out its whole wait to show that nothing happens, hence the shorter 200.
        const bool focused =
            ProcessUntil([&] { return Form->RichEditFrame1->RichViewEdit->hasFocus(); }, c.Focused ? 2000 : 200);
        EXPECT_EQ(focused, c.Focused) << c.ReadOnly;
        // The pending focus request is cleared in both cases, also when the read-only note did not
        // use it.
        EXPECT_EQ(Form->FFocusNoteID, 0);
    }
}

// The second note is chosen in one notebook and the first in the other, so a rule that picks the
// first or the last note each time would fail one of the two checks.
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

// A links panel that remembers what it was given.
class TRecordingLinks : public QWidget, public TLinksPanel {
public:
    explicit TRecordingLinks(QWidget* Parent) : QWidget(Parent) {}
    QWidget* PanelWidget() override { return this; }
    // Keeps the bare pointer without owning it; it is good only while the item lives or until
    // DonePanel clears it.
    void LoadPanel(TVexaItem* Item, const QString&, bool StoreInDB, bool, int) override {
        FItem = Item;
        FStoreInDB = StoreInDB;
    }
    void DonePanel() override { FItem = nullptr; }
    void PanelLanguageChanged() override {}
    bool PanelCountExact() const override { return true; }
    void SetPanelReadOnly(bool) override {}
    TVexaItem* FItem = nullptr;
    bool FStoreInDB = false;
};

class NotesHeaderPanelsTest : public NotesHeaderTest {
protected:
    // Both factories must be in place before a test calls Open, since the window's panels are
    // expected to come from them.
    void SetUp() override {
        NotesHeaderTest::SetUp();
        TagEditingHooks().CreateTagsFrame = [](QWidget* Parent) -> ITagsFrame* { return new TTagsFrameNew(Parent); };
        SetLinksPanelFactory([](QWidget* Parent, TDB*) -> TLinksPanel* { return new TRecordingLinks(Parent); });
    }
    // The window goes first, while the factories its panels came from are still set. Clearing them
    // keeps later tests from getting these panels.
    void TearDown() override {
        Form.reset();
        TagEditingHooks().CreateTagsFrame = nullptr;
        SetLinksPanelFactory(nullptr);
        NotesHeaderTest::TearDown();
    }
};

TEST_F(NotesHeaderPanelsTest, aShownNoteFillsTheTagStripTheAttachmentsAndTheLinksAndAChipChangeIsStored) {
    const qint64 id = NewNote(QStringLiteral("Tagged"), 0, 0, {QStringLiteral("text")}, QStringLiteral("Alpha, Beta"));
    const qint64 other = NewNote(QStringLiteral("Other"), 0, 0, {QStringLiteral("text")});
    Open();
    FocusTree(Tree);
    FocusNote(id);
    auto* strip = dynamic_cast<TTagsFrameNew*>(Form->TagsFrameNew);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->FTags, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    auto* links = dynamic_cast<TRecordingLinks*>(Form->LinksFrame1);
    ASSERT_NE(links, nullptr);
    // The editor's copy of the note, with link changes stored at once.
    ASSERT_NE(links->FItem, nullptr);
    EXPECT_EQ(links->FItem->idItem(), id);
    EXPECT_TRUE(links->FStoreInDB);
    // Compared by pointer: the attachments frame holds the list's own note, while the links panel
    // above is matched only by id because it holds the editor's copy.
    EXPECT_EQ(Form->AttachmFilesFrame1->FParent, Form->FocusedNote());
    // A chip removed in the strip is stored at once.
    strip->FTags.removeAll(QStringLiteral("Alpha"));
    // Changing FTags alone is only an edit in memory; Commit passes it on, and the field read back
    // from the database shows Beta alone.
    strip->Commit();
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select TAGS from NOTES where IDNOTE=%1").arg(id)),
              QStringLiteral("Beta"));
    // Another note replaces them; no note empties them.
    FocusNote(other);
    EXPECT_TRUE(strip->FTags.isEmpty());
    ASSERT_NE(links->FItem, nullptr);
    EXPECT_EQ(links->FItem->idItem(), other);
    // Selection and current row are both emptied, so ShowNote finds no note to show and has to
    // release what the panels hold.
    Form->NotesVT->selectionModel()->clear();
    Form->NotesVT->setCurrentIndex(QModelIndex());
    Form->ShowNote(true);
    EXPECT_EQ(links->FItem, nullptr);
    EXPECT_EQ(Form->AttachmFilesFrame1->FParent, nullptr);
}

} // namespace
