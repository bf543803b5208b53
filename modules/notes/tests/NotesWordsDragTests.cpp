// Word and character counts over selected notes, word wrap, pages dragged
// onto other notes, notes dragged out of the window and the messages about
// dropped files.
#include "modules/notes/tests/NotesFixture.h"

#include "core/settings/SettingsOther.h"
#include "exchange/import/NoteExchange.h"
#include "core/utils/UserPrompts.h"
#include "modules/notes/NotesTreeView.h"
#include "ui/foundation/widgets/Dropper.h"
#include "exchange/import/ImportShell.h"
#include "ui/shell/ImportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"

#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Fixture for tests that call the form's handlers directly with hand-built drags and selections,
// so no mouse input is needed. Tests insert the notes they need first, then call Prepare, then
// choose notes with Select or FocusNote.
class NotesWordsDragTest : public NotesFormTest {
protected:
    void SetUp() override {
        NotesFormTest::SetUp();
        // The tests compare message boxes with these texts, so text 520 fixes the order words,
        // without spaces, characters, and "some skipped" is the warning the dropped-files test
        // waits for.
        SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")}, {419, QStringLiteral("Page")},
                      {520, QStringLiteral("%d words, %d without spaces, %d characters")},
                      {3250, QStringLiteral("only note files")}, {3251, QStringLiteral("some skipped")}});
    }
    void TearDown() override {
        // The drags go before the strip that owns them.
        Drags.clear();
        // These settings are static and outlive a test, so a value changed by one test would
        // otherwise leak into the next.
        Settings::Notes::WordWrap.Reset();
        Settings::Notes::MarginRight.Reset();
        Settings::Statusbar::WordCountShow.Reset();
        NotesFormTest::TearDown();
    }
    void Prepare() {
        Open();
        FocusTree(Tree);
    }
    // IDs must not be empty, because the first one becomes the current row. The old selection is
    // cleared, then whole rows are added one at a time.
    void Select(const QList<qint64>& IDs) {
        Form->NotesVT->selectionModel()->clear();
        for (qint64 id : IDs)
            Form->NotesVT->selectionModel()->select(FindNodeByID(Form->NotesVT, id),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection. A plain setCurrentIndex
        // could reduce several selected notes to one.
        Form->NotesVT->selectionModel()->setCurrentIndex(FindNodeByID(Form->NotesVT, IDs.first()),
                                                         QItemSelectionModel::NoUpdate);
    }
    // k counts from 0 while the SQL rows clause counts from 1, so k = 0 asks for "rows 1 to 1".
    // Pages come in id order, which need not be the order of the strip.
    qint64 PageOf(qint64 note, int k) {
        return Int(QStringLiteral("select IDNOTETAB from NOTETABS where IDNOTE=%1 and STATUS=0 order by IDNOTETAB rows %2 to %2")
                       .arg(note)
                       .arg(k + 1));
    }
    // Rows with a STATUS other than 0 are left out, as in PageOf, so both helpers see the same set
    // of pages.
    qint64 PageCount(qint64 note) {
        return Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1 and STATUS=0").arg(note));
    }
    // A page drag started from the strip of the note on screen.
    QMimeData* StartPageDrag() {
        // The frame is the drag's parent, but Drags holds it as well and deletes it first. The
        // drag owns its mime data, so the returned pointer stays valid until Drags is cleared.
        auto* drag = new QDrag(Form->RichEditFrame1);
        drag->setMimeData(new QMimeData);
        Drags.emplace_back(drag);
        // The handler fills the empty mime data and notes in the form which page is being dragged.
        // The drag is not executed, so the test itself plays the moves and drops that follow.
        Form->RichEditFrame1TabsTCStartDrag(drag);
        return drag->mimeData();
    }
    QPoint NodePos(qint64 id) { return Form->NotesVT->visualRect(FindNodeByID(Form->NotesVT, id)).center(); }
    std::vector<std::unique_ptr<QDrag>> Drags;
};

// ---- Counts ---------------------------------------------------------------------------------

TEST_F(NotesWordsDragTest, wordsAndCharactersFollowTheCountingRules) {
    // First case traced: "a", two spaces, "b", a tab and "c" make 6 characters, 3 of them not
    // white space, and the double space does not add an empty fourth word.
    struct Case {
        QString text;
        quint32 words, chars, noSpaces;
    } cases[] = {
        {QStringLiteral("a  b\tc"), 3, 6, 3},
        // A CR LF pair counts in neither character total.
        {QStringLiteral("a\r\nb"), 2, 2, 2},
        // A no-break space parts words but is a character without spaces.
        {QStringLiteral("a\u00a0b"), 2, 3, 3},
    };
    QList<qint64> ids;
    for (const Case& c : cases) ids << NewNote(QStringLiteral("N"), 0, 0, {c.text});
    Prepare();
    for (size_t i = 0; i < std::size(cases); ++i) {
        Select({ids[int(i)]});
        Form->CountWords();
        Form->CountChars();
        EXPECT_EQ(Form->FWordsCount, cases[i].words) << i;
        EXPECT_EQ(Form->FCharsCount, cases[i].chars) << i;
        EXPECT_EQ(Form->FCharsNoSpaces, cases[i].noSpaces) << i;
    }
    // Several notes: the box shows the window's totals.
    TPromptAnswerer answers;
    // The totals are the sums of the table: 3 + 2 + 2 = 7 words, 3 + 2 + 3 = 8 without spaces and
    // 6 + 2 + 3 = 11 characters.
    Select(ids);
    Form->WordsCountExecute();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("7 words, 8 without spaces, 11 characters"));
}

TEST_F(NotesWordsDragTest, wordCountsStayCachedUntilARefreshMerge) {
    const qint64 a = NewNote(QStringLiteral("A"), 0, 0, {QStringLiteral("one two"), QStringLiteral("three")});
    const qint64 b = NewNote(QStringLiteral("B"), 0, 0, {QStringLiteral("four")});
    Prepare();
    Select({a, b});
    QList<int> shown;
    // Each count appends a pair to the list, words then Selected, so two counts leave four
    // entries.
    Form->WordsCountedHook = [&](int Words, int Selected) { shown << Words << Selected; };
    // All pages of the selected notes are counted: 2 + 1 in A and 1 in B give 4.
    Form->CountWords();
    EXPECT_EQ(Form->FWordsCount, 4u);
    // Edited elsewhere since: the cached count stays until the refresh merges it.
    {
        // A second list loads its own copy of note B and stores it, so the database changes while
        // the form's objects keep the old text. The block ends before the refresh starts.
        TNoteList list(*Program);
        list.Load(QString::number(b));
        list.Get(0)->LoadTabs(false);
        list.Get(0)->Tabs().Get(0)->SetText(QStringLiteral("four five six"));
        list.Get(0)->Tabs().Get(0)->Store(false);
        list.Get(0)->SetLastChanged(TDateTime::Now());
        list.Get(0)->Store(false);
    }
    Form->CountWords();
    EXPECT_EQ(Form->FWordsCount, 4u);
    int ends = 0;
    // The hook is static and captures a local by reference, so it is cleared again below before
    // that local goes away. The counter tells when the merge has finished.
    TNotesForm::LoadLogHook = [&](const QString& Text) { ends += Text == u"WMSyncFinished end"; };
    ModuleRefresh::StartRefreshThread(Form->FView->Notes(), Form.get());
    EXPECT_TRUE(ProcessUntil([&] { return ends > 0; }, 10000));
    TNotesForm::LoadLogHook = nullptr;
    Form->CountWords();
    // B went from one word to three, so the total is now 2 + 1 + 3 = 6.
    EXPECT_EQ(Form->FWordsCount, 6u);
    // Each count went to the status bar, the last with the merged text.
    ASSERT_GE(shown.size(), 6);
    EXPECT_EQ(shown.mid(0, 4), (QList<int>{4, 0, 4, 0}));
    EXPECT_EQ(shown.mid(shown.size() - 2), (QList<int>{6, 0}));
    // The automatic count: only with several notes selected and the panel on.
    Settings::Statusbar::WordCountShow = true;
    // Emptying the list makes the next entry proof that the timer counted, since CountWords is not
    // called directly from here on.
    shown.clear();
    Form->RestartCountWords();
    EXPECT_TRUE(Form->CountWordsTimer->isActive());
    EXPECT_TRUE(ProcessUntil([&] { return !shown.isEmpty(); }, 3000));
    Select({a});
    shown.clear();
    // The timer's handler is called directly with one note selected. Nothing reaches the hook,
    // although the panel is still switched on.
    Form->CountWordsTimerTimer();
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(NotesWordsDragTest, theCountBoxOfOneNoteCountsTheMarkedText) {
    const qint64 id = NewNote(QStringLiteral("A"), 0, 0, {QStringLiteral("one two three")});
    Prepare();
    FocusNote(id);
    QTextCursor c = Form->RichEditFrame1->RichViewEdit->textCursor();
    // Positions 4 to 13 mark "two three" in "one two three", so the box must say 2 words where the
    // whole note has 3.
    c.setPosition(4);
    c.setPosition(13, QTextCursor::KeepAnchor);
    Form->RichEditFrame1->RichViewEdit->setTextCursor(c);
    TPromptAnswerer answers;
    Form->WordsCountExecute();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_TRUE(answers.Calls().at(0).Text.startsWith(QStringLiteral("2 words"))) << answers.Calls().at(0).Text.toStdString();
}

TEST_F(NotesWordsDragTest, wordWrapOffResetsTheRightMargin) {
    const qint64 id = NewNote(QStringLiteral("A"), 0, 0, {QStringLiteral("text")});
    Settings::Notes::WordWrap = true;
    Settings::Notes::MarginRight = 40;
    Prepare();
    FocusNote(id);
    // The margin lives both in the setting and in the open editor. Both start at 40 so that the
    // test can see each of them fall to 0.
    Form->RichEditFrame1->MarginRight = 40;
    Form->WordWrapExecute();
    EXPECT_FALSE(Settings::Notes::WordWrap.Get());
    EXPECT_EQ(Settings::Notes::MarginRight.Get(), 0);
    EXPECT_EQ(Form->RichEditFrame1->MarginRight, 0);
    EXPECT_FALSE(Form->WordWrapAction->isChecked());
    EXPECT_TRUE(Form->WordWrapUpdate());
    // The command is a toggle, so a second call turns wrapping on again.
    Form->WordWrapExecute();
    EXPECT_TRUE(Settings::Notes::WordWrap.Get());
}

// ---- Page drags ---------------------------------------------------------------------------

TEST_F(NotesWordsDragTest, restingOverANoteSwitchesToItAndPassingOverDoesNot) {
    const qint64 a = NewNote(QStringLiteral("A"), 0, 0, {QStringLiteral("a1"), QStringLiteral("a2")});
    const qint64 b = NewNote(QStringLiteral("B"), 0, 0, {QStringLiteral("b1")});
    const qint64 c = NewNote(QStringLiteral("C"), 0, 0, {QStringLiteral("c1")});
    Prepare();
    FocusNote(a);
    StartPageDrag();
    EXPECT_EQ(Form->FDragTabNoteID, a);
    auto* view = static_cast<TNotesTreeView*>(Form->NotesVT);
    QList<qint64> focused;
    // Records the notes that become current from here on. The list ending as just C shows that the
    // tree did not pass through B on the way.
    QObject::connect(Form->NotesVT->selectionModel(), &QItemSelectionModel::currentChanged,
                     [&](const QModelIndex& Now) {
                         if (TNote* n = Form->NoteOfNode(Now)) focused << n->idItem();
                     });
    // The move over B starts the switch timer, and the switch itself waits for it to run out.
    view->OnDragMove(NodePos(b));
    EXPECT_TRUE(Form->NoteSwitchTimer->isActive());
    // On to C before the pause ends: B never opens.
    view->OnDragMove(NodePos(c));
    EXPECT_TRUE(ProcessUntil([&] { return !focused.isEmpty(); }, 3000));
    EXPECT_EQ(focused, (QList<qint64>{c}));
    EXPECT_EQ(Form->RichEditFrame1->FNote->idItem(), c);
    Form->RichEditFrame1TabsTCEndDrag();
    EXPECT_EQ(Form->FDragTabNoteID, -1);
    EXPECT_EQ(Form->FDragTabID, -1);
}

TEST_F(NotesWordsDragTest, aPageDropsLastOnAnotherNoteAndACtrlDropCopiesIt) {
    const qint64 a = NewNote(QStringLiteral("A"), 0, 0, {QStringLiteral("a1"), QStringLiteral("a2")});
    const qint64 b = NewNote(QStringLiteral("B"), 0, 0, {QStringLiteral("b1"), QStringLiteral("b2")});
    const qint64 c = NewNote(QStringLiteral("C"), 0, 0, {QStringLiteral("c1")});
    Prepare();
    FocusNote(a);
    const qint64 page = PageOf(a, 0);
    Form->RichEditFrame1->SelectTab(page);
    QMimeData* data = StartPageDrag();
    EXPECT_EQ(data->data(QString::fromLatin1(NoteTabMimeType)), QStringLiteral("%1/%2").arg(a).arg(page).toUtf8());
    // Over its own note the strip only reorders.
    EXPECT_FALSE(Form->RichEditFrame1DragOver(data));
    FocusNote(b);
    // The start value is neither an index nor -1, so the 2 checked below must come from the
    // handler. B has two pages, at 0 and 1, and 2 is the place after them.
    int marker = -2;
    EXPECT_TRUE(Form->RichEditFrame1TabsTCDragOver(data, -1, marker));
    EXPECT_EQ(marker, 2);
    // Without Ctrl the page is moved: its row keeps its id and gets a new IDNOTE, so A drops from
    // two pages to one.
    EXPECT_TRUE(Form->RichEditFrame1TabsTCDragDrop(data, false));
    EXPECT_EQ(Int(QStringLiteral("select IDNOTE from NOTETABS where IDNOTETAB=%1").arg(page)), b);
    EXPECT_EQ(PageCount(a), 1);
    // The highest index among B's other pages. The moved page is left out of the query, otherwise
    // it would be compared with itself.
    const qint64 top = Int(QStringLiteral("select max(TABINDEX) from NOTETABUSERDATA where IDNOTETAB in (select "
                                          "IDNOTETAB from NOTETABS where IDNOTE=%1) and IDNOTETAB<>%2")
                               .arg(b)
                               .arg(page));
    EXPECT_EQ(Int(QStringLiteral("select TABINDEX from NOTETABUSERDATA where IDNOTETAB=%1").arg(page)), top + 1);
    EXPECT_EQ(Form->RichEditFrame1->StripCount(), 3);
    Form->RichEditFrame1TabsTCEndDrag();

    // Ctrl over the text of another note: a copy with an id of its own.
    const qint64 source = PageOf(b, 0);
    Form->RichEditFrame1->SelectTab(source);
    data = StartPageDrag();
    FocusNote(c);
    EXPECT_TRUE(Form->RichEditFrame1DragOver(data));
    EXPECT_TRUE(Form->RichEditFrame1TabsTCDragDrop(data, true));
    // B keeps its three pages because a copy leaves the source in place. The new page in C is
    // appended and becomes the selected one, index 1 of two.
    EXPECT_EQ(PageCount(b), 3);
    ASSERT_EQ(PageCount(c), 2);
    const qint64 copied = Int(QStringLiteral("select max(IDNOTETAB) from NOTETABS where IDNOTE=%1").arg(c));
    EXPECT_NE(copied, source);
    EXPECT_EQ(Form->RichEditFrame1->StripCount(), 2);
    EXPECT_EQ(Form->RichEditFrame1->StripIndex(), 1);
}

TEST_F(NotesWordsDragTest, aReadOnlyTargetOrPageTakesNoPageDrop) {
    const qint64 a = NewNote(QStringLiteral("A"), 0, 0, {QStringLiteral("a1"), QStringLiteral("a2")});
    const qint64 locked = NewNote(QStringLiteral("Locked"), 0, 0, {QStringLiteral("l1")});
    const qint64 open = NewNote(QStringLiteral("Open"), 0, 0, {QStringLiteral("o1")});
    // Written before the form opens, so the note is already read-only when it is loaded.
    Exec(QStringLiteral("update NOTES set WRITEACCESS=0 where IDNOTE=%1").arg(locked));
    Prepare();
    FocusNote(a);
    const qint64 page = PageOf(a, 0);
    Form->RichEditFrame1->SelectTab(page);
    QMimeData* data = StartPageDrag();
    FocusNote(locked);
    int marker = 0;
    EXPECT_FALSE(Form->RichEditFrame1TabsTCDragOver(data, -1, marker));
    EXPECT_FALSE(Form->RichEditFrame1DragOver(data));
    EXPECT_FALSE(Form->RichEditFrame1TabsTCDragDrop(data, false));
    EXPECT_FALSE(Form->RichEditFrame1TabsTCDragDrop(data, true));
    EXPECT_EQ(PageCount(locked), 1);
    EXPECT_EQ(PageCount(a), 2);
    // The tree refuses the read-only note as a target too.
    EXPECT_FALSE(Form->NotesVTDragOver(data, FindNodeByID(Form->NotesVT, locked), false));
    Form->RichEditFrame1TabsTCEndDrag();
    // A read-only page of a writable note stays where it is.
    Exec(QStringLiteral("update NOTETABS set WRITEACCESS=0 where IDNOTETAB=%1").arg(page));
    // The page was locked straight in the database after the form had loaded it, so the notes are
    // loaded again to pick up the change.
    Form->ReloadAllNotes();
    Form->LoadNotes(false, QString::number(a));
    FocusNote(a);
    Form->RichEditFrame1->SelectTab(page);
    data = StartPageDrag();
    FocusNote(open);
    EXPECT_FALSE(Form->RichEditFrame1DragOver(data));
    EXPECT_FALSE(Form->RichEditFrame1TabsTCDragDrop(data, false));
    EXPECT_EQ(Int(QStringLiteral("select IDNOTE from NOTETABS where IDNOTETAB=%1").arg(page)), a);
}

// ---- Notes dragged out, dropped files -------------------------------------------------------

class TRecordingDropper : public TDropper {
public:
    int Started = 0;

protected:
    Qt::DropAction ExecDrag(QDrag&) override {
        ++Started;
        return Qt::IgnoreAction;
    }
};

TEST_F(NotesWordsDragTest, aDragOfNotesBecomesADragOfFilesOnlyOnceItLeavesTheWindow) {
    const qint64 a = NewNote(QStringLiteral("A"), 0, 0, {QStringLiteral("a1")});
    Prepare();
    FocusNote(a);
    auto dropper = std::make_unique<TRecordingDropper>();
    // Ownership moves to the form on the next line, so this plain pointer is kept to read the
    // counter afterwards.
    TRecordingDropper* recorder = dropper.get();
    Form->FDropper = std::move(dropper);
    auto* view = static_cast<TNotesTreeView*>(Form->NotesVT);
    const std::unique_ptr<QMimeData> notes(view->OnStartDrag());
    ASSERT_NE(notes, nullptr);
    EXPECT_TRUE(Form->FNotesDragging);
    // Out of the tree but over the window: the tree's move goes on.
    view->OnDragLeave();
    EXPECT_TRUE(Form->DragActionTimer->isActive());
    // The handler looks at the real cursor position, so the test moves the cursor and calls the
    // handler itself instead of waiting for the timer.
    QCursor::setPos(Form->mapToGlobal(QPoint(20, 20)));
    Form->DragActionTimerTimer();
    EXPECT_FALSE(Form->FDraggedOut);
    EXPECT_TRUE(Form->DragActionTimer->isActive());
    EXPECT_EQ(recorder->Started, 0);
    // Beyond every window of ours: the tree's drag ends and the files' starts.
    QCursor::setPos(Form->mapToGlobal(QPoint(-400, -400)));
    Form->DragActionTimerTimer();
    EXPECT_TRUE(Form->FDraggedOut);
    EXPECT_FALSE(Form->DragActionTimer->isActive());
    // The file drag starts after the tree's drag has ended and events have been processed, hence
    // the wait for the counter. Both drag flags are down again afterwards.
    view->OnEndDrag();
    EXPECT_TRUE(ProcessUntil([&] { return recorder->Started == 1; }, 3000));
    EXPECT_FALSE(Form->FDraggedOut);
    EXPECT_FALSE(Form->FNotesDragging);
}

TEST_F(NotesWordsDragTest, aPictureAndATextFileDroppedWarnThenTheTextFileIsImported) {
    // Dropped files go through the shell's note import.
    InstallNoteExchangeEntries();
    // Registers the import interface for the length of this test. The scope object removes it at
    // the end.
    TShellInterfaceScope<IImportShell> noteImport(&ExchangeImportShell());
    Prepare();
    QTemporaryDir dir;
    QFile picture(dir.filePath(QStringLiteral("photo.png")));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("not really a picture");
    picture.close();
    QFile text(dir.filePath(QStringLiteral("Recipe.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Flour and water");
    // Closing writes the text out to disk, so the import can read it from there.
    text.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(picture.fileName()), QUrl::fromLocalFile(text.fileName())});
    TPromptAnswerer answers;
    Form->NotesVTDragDrop(&data, QModelIndex(), false);
    // Type 2 stands for the mixed drop here: one file is skipped and the other can be imported. It
    // returns to 0 once the message has been shown.
    EXPECT_EQ(Form->FDragMessageType, 2);
    // The warning comes once the drop has returned, then the import.
    EXPECT_TRUE(ProcessUntil([&] { return answers.Calls().size() == 1; }, 3000));
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("some skipped"));
    EXPECT_EQ(Form->FDragMessageType, 0);
    // The title is the file name without its extension, so Recipe.txt gives "Recipe", while
    // photo.png leaves no note behind.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Recipe'")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='photo'")), 0);
    EXPECT_TRUE(Form->FDragFilesList.isEmpty());
}

} // namespace
