// The note window on the embedded database with the real editor frame and
// a real main window for the registry of open item windows: reuse, the
// modal answers, notes made from other items, the status bar, the buttons
// and how a note is found when it moved, went or is a page.
#include "modules/notes/tests/NotesFixture.h"

#include "core/items/Attachment.h"
#include "core/items/ItemOperations.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/UserPrompts.h"
#include "modules/notes/NoteEditForm.h"
#include "modules/notes/NoteProp.h"
#include "ui/shell/tests/MainWindowUnderTest.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/shell/ShellEditors.h"
#include "ui/shell/ShellServices.h"

#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include "ui/foundation/tests/ModalHelpers.h"
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Gives the tests fixed texts, status mode 0 and a new main window whose registry of item windows
// they can ask. Note windows are found by scanning the top-level widgets, because the calls that
// open them hand back no pointer.
class NoteEditTest : public NotesFormTest {
protected:
    void SetUp() override {
        NotesFormTest::SetUp();
        // The keys are the ids under which the window looks up its texts. The wording here is what
        // the expectations compare with, for example "Words: %d" becoming "Words: 5".
        SetLangTexts({{10, QStringLiteral("OK")}, {11, QStringLiteral("Cancel")}, {13, QStringLiteral("Delete")},
                      {180, QStringLiteral("Restore")}, {185, QStringLiteral("Created:")},
                      {186, QStringLiteral("Changed:")}, {191, QStringLiteral("Save?")},
                      {226, QStringLiteral("Notes")}, {518, QStringLiteral("Words: %d")},
                      {519, QStringLiteral("Words: %d of %d")}, {1764, QStringLiteral("More")}});
        Settings::Notes::StatusMode = 0;
        ResetShellStateForTesting();
        Main = std::make_unique<TMainForm>();
        SetMainDatabase(Program.get());
    }
    void TearDown() override {
        // Hidden windows are included, so none of them outlives the main window. The event run
        // afterwards handles what their destruction has posted.
        for (TNoteEditForm* w : Windows(false)) delete w;
        QApplication::processEvents();
        Main.reset();
        SetMainDatabase(Program.get());
        ClearItemEditors();
        // The setting is shared by the whole process, so a mode left over from one test would
        // change the status bar in the next.
        Settings::Notes::StatusMode.Reset();
        NotesFormTest::TearDown();
    }

    // Other top-level widgets, such as the main window, fail the cast and are skipped. Hidden note
    // windows count only with VisibleOnly false, as TearDown and AllGone need it.
    static QList<TNoteEditForm*> Windows(bool VisibleOnly = true) {
        QList<TNoteEditForm*> list;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = dynamic_cast<TNoteEditForm*>(w); form && (!VisibleOnly || form->isVisible()))
                list << form;
        return list;
    }
    // The one shown note window once it has filled itself.
    TNoteEditForm* Filled() {
        // A window is shown before it has loaded its note, so events are run until exactly one
        // visible window has FFilled set. No window, or more than one, ends in null, which is why
        // callers assert the result before using it.
        TNoteEditForm* found = nullptr;
        ProcessUntil([&] {
            const QList<TNoteEditForm*> shown = Windows();
            found = shown.size() == 1 && shown[0]->FFilled ? shown[0] : nullptr;
            return found != nullptr;
        });
        return found;
    }
    // Every note window closed and freed.
    static bool AllGone() {
        // Windows released with deleteLater disappear only when their DeferredDelete events are
        // delivered, so these are sent by hand before counting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Windows(false).isEmpty();
    }
    // Rows counts a note whatever its status, so 0 means it was deleted for good; a note in the
    // trash still has its row. Status 0 means the note is live.
    qint64 Rows(qint64 id) { return Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1").arg(id)); }
    qint64 Status(qint64 id) { return Int(QStringLiteral("select STATUS from NOTES where IDNOTE=%1").arg(id)); }
    // Reads through a list of its own and not through the open window, so text that was typed but
    // not stored does not show up. A note that cannot be loaded gives an empty list.
    QStringList PageTexts(qint64 id) {
        TNoteList list(*Program);
        list.Load(QString::number(id));
        QStringList texts;
        if (list.Count() == 0) return texts;
        list.Get(0)->Tabs().Load();
        for (qsizetype i = 0; i < list.Get(0)->Tabs().Count(); ++i) texts << list.Get(0)->Tabs().Get(i)->Text();
        return texts;
    }
    // The index counts from 0. The note and the page must exist, as neither is checked.
    qint64 PageOf(qint64 note, int index) {
        TNoteList list(*Program);
        list.Load(QString::number(note));
        list.Get(0)->Tabs().Load();
        return list.Get(0)->Tabs().Get(index)->idItem();
    }
    // Drives a modal window from inside its loop.
    void WhenFilled(std::function<void(TNoteEditForm&)> Step) {
        // A modal call returns only after its window has closed, so the step has to be arranged
        // beforehand. The timer looks every 20 ms for one filled window. Step is captured by value
        // because the timer outlives this function.
        auto* poll = new QTimer(qApp);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, [this, poll, Step] {
            const QList<TNoteEditForm*> shown = Windows();
            if (shown.size() != 1 || !shown[0]->FFilled) return;
            // Stopped before Step runs: Step may process events itself, and a further tick would
            // start it a second time.
            poll->stop();
            poll->deleteLater();
            Step(*shown[0]);
        });
        poll->start();
    }

    std::unique_ptr<TMainForm> Main;
};

// The second call names another page and anchor "5" while the window is minimised. One window must
// remain, the same object as before, restored and turned to that page with the anchor passed on as
// the number 5.
TEST_F(NoteEditTest, anOpenWindowIsReusedTheAnchorReloadsItAndAMinimisedOneIsRestored) {
    const qint64 id = NewNote(QStringLiteral("Reused"), 0, 0, {QStringLiteral("one"), QStringLiteral("two")});
    OpenNoteWindow(id, 0, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Main->FindItemWindow(id), w);
    EXPECT_TRUE(w->windowTitle().endsWith(QLatin1String("Reused"))) << w->windowTitle().toStdString();
    w->showMinimized();
    const qint64 second = PageOf(id, 1);
    OpenNoteWindow(id, second, false, QStringLiteral("5"), nullptr);
    ASSERT_EQ(Windows().size(), 1);
    EXPECT_EQ(Windows()[0], w);
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ(w->RichEditFrame1->FGoToAnchor, 5);
    ASSERT_NE(w->RichEditFrame1->CurrentTab(), nullptr);
    EXPECT_EQ(w->RichEditFrame1->CurrentTab()->idItem(), second);
    // The main window's dispatch reaches the same window through the registry.
    InstallNoteEditor();
    Main->EditItem(id, itNote, false, QString(), nullptr);
    EXPECT_EQ(Windows().size(), 1);
    // Closed, it leaves the registry.
    w->close();
    QApplication::processEvents();
    EXPECT_TRUE(ProcessUntil([] { return AllGone(); }, 2000));
    EXPECT_EQ(Main->FindItemWindow(id), nullptr);
}

// Two answers are queued for two presses of Escape: Cancel leaves the window open, No closes it
// and makes EditNoteModal return false. The typed text is in the database all the same, so the
// answer No affects the result of the call and not the storing.
TEST_F(NoteEditTest, escapeAnswersFalseCancelKeepsTheWindowAndNoStillStoresTheText) {
    const qint64 id = NewNote(QStringLiteral("Modal"), 0, 0, {QStringLiteral("body")});
    Prompts.AnswerButton(IDCANCEL);
    Prompts.AnswerButton(IDNO);
    bool stayedOpen = false, cancelShown = false;
    // The results are collected in local variables, since the window must not be touched any more
    // once EditNoteModal has returned.
    WhenFilled([&](TNoteEditForm& w) {
        cancelShown = w.CancelBtn->isVisible();
        TRichViewEdit* editor = w.RichEditFrame1->RichViewEdit;
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor, QStringLiteral(" typed"));
        QTest::keyClick(editor, Qt::Key_Escape);
        stayedOpen = w.isVisible();
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    EXPECT_FALSE(EditNoteModal(id, 0, false, false));
    EXPECT_TRUE(cancelShown);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(BoxTexts(), (QStringList{QStringLiteral("Save?"), QStringLiteral("Save?")}));
    EXPECT_TRUE(PageTexts(id).join(u'|').contains(QLatin1String("typed"))) << PageTexts(id).join(u'|').toStdString();
}

TEST_F(NoteEditTest, followingALinkFromTheEditorsMenuStoresTheTypedTextFirst) {
    const qint64 id = NewNote(QStringLiteral("Linked"), 0, 0, {QStringLiteral("body")});
    OpenNoteWindow(id, 0, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    TRichViewEdit* editor = w->RichEditFrame1->RichViewEdit;
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" before the link"));
    // Shows that typing alone has stored nothing yet, so the match further down can only come from
    // following the link.
    ASSERT_FALSE(PageTexts(id).join(u'|').contains(QLatin1String("before the link")));
    auto saved = TRichEditFrame::FollowLinkHook();
    // The hook is shared by all editor frames. An empty function keeps the click from opening
    // anything, and the former one is put back straight afterwards for later tests.
    TRichEditFrame::FollowLinkHook() = [](const QString&) {};
    w->RichEditFrame1->FolowLinkMIClick();
    TRichEditFrame::FollowLinkHook() = saved;
    EXPECT_TRUE(PageTexts(id).join(u'|').contains(QLatin1String("before the link"))) << PageTexts(id).join(u'|').toStdString();
    w->close();
}

TEST_F(NoteEditTest, withoutAModalRunCancelIsHiddenAndOKTakesItsPlace) {
    const qint64 id = NewNote(QStringLiteral("Buttons"), 0, 0, {QStringLiteral("x")});
    int cancelRight = -1;
    WhenFilled([&](TNoteEditForm& w) {
        // Measures the gap between Cancel and the right edge of the panel in a modal window; OK
        // must leave the same gap in a plain one. With a panel 400 wide and Cancel ending at 389
        // the gap is 11. Comparing gaps and not positions works for windows of different widths.
        cancelRight = w.ButtonsPnl->width() - w.CancelBtn->geometry().right();
        w.CancelBtn->click();
    });
    EXPECT_FALSE(EditNoteModal(id, 0, false, false));
    OpenNoteWindow(id, 0, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->CancelBtn->isHidden());
    // Lets pending layout work finish before the geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(w->ButtonsPnl->width() - w->OKBtn->geometry().right(), cancelRight);
}

// Both rounds create the note in the same way and differ only in how the window is left. The
// Delete button must remove the row itself, while plain closing must keep a live note with one
// page holding the body.
TEST_F(NoteEditTest, aDiscardedNoteMadeFromAnItemIsDeletedOutrightAndOtherwiseKept) {
    for (bool discard : {true, false}) {
        // Its properties dialog comes first and is taken as it comes.
        auto asked = vexauitest::Once<TNotePropDialog>([](TNotePropDialog* D) { D->OKBtn->click(); });
        const qint64 id = CreateNoteFrom(QStringLiteral("From mail"), QStringLiteral("the body"), nullptr, true,
                                         QString(), nullptr, false);
        // Set by the handler when the dialog appears, so this fails if the note was made without
        // asking for its properties.
        EXPECT_TRUE(*asked);
        ASSERT_NE(id, 0);
        TNoteEditForm* w = Filled();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->DeleteBtn->isEnabled());
        if (discard) w->DeleteBtn->click();
        else w->close();
        EXPECT_TRUE(ProcessUntil([] { return AllGone(); }, 2000));
        if (discard) {
            EXPECT_EQ(Rows(id), 0) << "not even in the trash";
        } else {
            EXPECT_EQ(Status(id), 0);
            const QStringList texts = PageTexts(id);
            ASSERT_EQ(texts.size(), 1);
            EXPECT_TRUE(texts[0].contains(QLatin1String("the body"))) << texts[0].toStdString();
        }
    }
}

TEST_F(NoteEditTest, aSilentNoteFromAnItemTakesHtmlCheckBoxesFilesWithoutContentIDAndTheSourcesAccess) {
    const qint64 source = NewNote(QStringLiteral("Source"), 0, 0, {}, QStringLiteral("work"));
    TNoteList sources(*Program);
    sources.Load(QString::number(source));
    TNote* item = sources.Get(0);
    item->SetStatus(isPrivate);
    TAttachmentList files(*Program, source);
    TAttachment* plain = files.AddNew();
    plain->SetFileName(QStringLiteral("plain.txt"));
    plain->GetDataStream().Write("hello", 5);
    TAttachment* inlined = files.AddNew();
    inlined->SetFileName(QStringLiteral("pic.png"));
    // The content id is what sets this file apart from the plain one. Two files go in, and the
    // attachment count of 1 further down shows that the one with the id was left out.
    inlined->CID = QStringLiteral("img1");
    inlined->GetDataStream().Write("png!", 4);
    const QString html = QStringLiteral("<p>\u2610 open task</p><p>\u2611 done task</p>");
    const qint64 id = CreateNoteFrom(QStringLiteral("Converted"), html, &files, false, QStringLiteral("extra text"),
                                     item, true);
    ASSERT_NE(id, 0);
    EXPECT_TRUE(Windows().isEmpty()) << "nothing is shown";
    // AllGone counts hidden windows too, so a window used behind the scenes would also have to be
    // freed.
    EXPECT_TRUE(ProcessUntil([] { return AllGone(); }, 2000));
    // The first page holds the body, the two more pages the extra text.
    const QStringList texts = PageTexts(id);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_TRUE(texts[0].contains(QLatin1String("open task")));
    EXPECT_EQ(texts[2], QStringLiteral("extra text"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Attachments where idParent=%1").arg(id)), 1);
    TNoteList made(*Program);
    made.Load(QString::number(id));
    ASSERT_EQ(made.Count(), 1);
    EXPECT_TRUE(made.Get(0)->HasTag(QStringLiteral("work")));
    EXPECT_EQ(made.Get(0)->GetStatus(), isPrivate) << made.Get(0)->Access();
    // The box characters became check boxes.
    TRichEditFrame* frame = NewFrame();
    // Check boxes belong to the editor's document, so the stored note is loaded into a frame to
    // see them. A check box must be present and the open box character U+2610 must no longer be in
    // the text.
    frame->Load(made.Get(0));
    frame->RichViewEdit->selectAll();
    EXPECT_TRUE(SelectionHasCheckBox(frame->RichViewEdit));
    EXPECT_FALSE(frame->RichViewEdit->toPlainText().contains(QChar(0x2610)));
}

TEST_F(NoteEditTest, aNoteFromAnItemKeepsTheItemsFilesWhenItsListReloadsWhileThePropertiesAreOpen) {
    auto files = std::make_unique<TAttachmentList>(*Program, 0);
    TAttachment* plain = files->AddNew();
    plain->SetFileName(QStringLiteral("agenda.txt"));
    plain->GetDataStream().Write("agenda", 6);
    // The module holding the source reloads while the properties dialog is
    // open: the item's files it held are gone.
    auto asked = vexauitest::Once<TNotePropDialog>([&files](TNotePropDialog* D) {
        // Empties the caller's list while CreateNoteFrom is still waiting for the dialog. The file
        // can reach the note only if it was copied before the dialog opened.
        files->Clear();
        D->OKBtn->click();
    });
    const qint64 id = CreateNoteFrom(QStringLiteral("From the event"), QStringLiteral("the body"), files.get(),
                                     true, QString(), nullptr, false);
    EXPECT_TRUE(*asked);
    ASSERT_NE(id, 0);
    ASSERT_EQ(files->Count(), 0);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    // Checked first on the note in the window and, after OK, in the table, so a file that is shown
    // but never stored would be noticed.
    ASSERT_EQ(w->FNote->GetAttachments().Count(), 1);
    EXPECT_EQ(w->FNote->GetAttachments().Get(0)->FileName(), QStringLiteral("agenda.txt"));
    w->OKBtnClick();
    EXPECT_TRUE(ProcessUntil([] { return AllGone(); }, 2000));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Attachments where idParent=%1").arg(id)), 1);
}

// Starting at mode 0, three clicks give 1, 2 and 0 again. The next two show what modes 1 and 2
// display: the created date alone, then both dates. Mode 9 lies outside the range and must look
// like mode 0, with the changed date in front.
TEST_F(NoteEditTest, theDatesPanelCyclesTheStatusModeAndAStrayModeReadsAsTheFirst) {
    const qint64 id = NewNote(QStringLiteral("Dates"), 0, 0, {QStringLiteral("a few words here")});
    OpenNoteWindow(id, 0, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->StatusPanels[2]->text().startsWith(QLatin1String(" Changed:")));
    const QList<int> modes{1, 2, 0};
    for (int mode : modes) {
        w->StatusPanelClick(2);
        EXPECT_EQ(int(Settings::Notes::StatusMode), mode);
    }
    w->StatusPanelClick(2);
    EXPECT_TRUE(w->StatusPanels[2]->text().startsWith(QLatin1String(" Created:")));
    w->StatusPanelClick(2);
    EXPECT_TRUE(w->StatusPanels[2]->text().contains(QLatin1String("Changed:")));
    EXPECT_TRUE(w->StatusPanels[2]->text().contains(QLatin1String("Created:")));
    Settings::Notes::StatusMode = 9;
    w->UpdateStatusBar(4, 0);
    EXPECT_TRUE(w->StatusPanels[2]->text().startsWith(QLatin1String(" Changed:")));
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("Words: 4"));
    // A second number above 0 switches to the longer text, with that number first and the total
    // after it; with 0, as before, only the total is shown.
    w->UpdateStatusBar(4, 2);
    EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("Words: 2 of 4"));
}

// Opens the note twice with a full close in between, so the count must also be right in a new
// window for a note that was opened before. The text has five words, and nothing is typed that
// could trigger a recount.
TEST_F(NoteEditTest, aReopenedNoteShowsTheWordsOfItsPageAtOnce) {
    const qint64 id = NewNote(QStringLiteral("Counted"), 0, 0, {QStringLiteral("five words are in here")});
    for (int open = 1; open <= 2; ++open) {
        SCOPED_TRACE(open);
        OpenNoteWindow(id, 0, false, QString(), nullptr);
        TNoteEditForm* w = Filled();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->StatusPanels[1]->text(), QStringLiteral("Words: 5"));
        w->close();
        // The window has to be gone before the next round, or OpenNoteWindow would reuse it and
        // the second check would prove nothing.
        ASSERT_TRUE(ProcessUntil([] { return AllGone(); }, 2000));
    }
}

TEST_F(NoteEditTest, aTrashedPageOpenedByItsOwnIdShowsItsLiveNoteWithOnlyThatPage) {
    const qint64 id = NewNote(QStringLiteral("Two pages"), 0, 0, {QStringLiteral("kept"), QStringLiteral("binned")});
    const qint64 page = PageOf(id, 1);
    {
        // The list lives in its own block, so its copy of the note and pages is freed before the
        // window loads them.
        TNoteList list(*Program);
        list.Load(QString::number(id));
        list.Get(0)->Tabs().Load();
        list.Get(0)->Tabs().DeleteItem(list.Get(0)->Tabs().Get(1), true, false);
    }
    // With 0 as the note id, the window has to find the note through the page.
    OpenNoteWindow(0, page, true, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->FNote, nullptr);
    EXPECT_EQ(w->FNote->Title(), QStringLiteral("Two pages"));
    // The note has two pages, and the live one, "kept", must be left out. The button offers
    // Restore, although the note itself is not in the trash.
    ASSERT_EQ(w->FNote->Tabs().Count(), 1);
    EXPECT_EQ(w->FNote->Tabs().Get(0)->idItem(), page);
    EXPECT_EQ(w->DeleteBtn->text(), QStringLiteral("Restore"));
}

TEST_F(NoteEditTest, aNoteMissingFromItsNotebooksLoadIsStillTheOneShown) {
    // The notebook holds another note; the note asked for went to the trash
    // meanwhile, so the live notebook's load does not bring it.
    NewNote(QStringLiteral("Other"), 0, 0, {QStringLiteral("other text")});
    const qint64 id = NewNote(QStringLiteral("Binned"), 0, 0, {QStringLiteral("binned text")});
    // With true the note goes to the trash and keeps its row; with false, as in the tests of
    // missing notes, the row is removed.
    DeleteNotes(*Program, QString::number(id), true);
    OpenNoteWindow(id, 0, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->FNote, nullptr);
    // A window that settled for whatever the notebook's load brought would show "Other" here, so
    // both id and title are compared.
    EXPECT_EQ(w->FNote->idItem(), id);
    EXPECT_EQ(w->FNote->Title(), QStringLiteral("Binned"));
    EXPECT_TRUE(w->FDeleted);
    EXPECT_EQ(w->DeleteBtn->text(), QStringLiteral("Restore"));
}

TEST_F(NoteEditTest, aLivePageOpenedByItsIdAloneOpensItsNoteAtThatPage) {
    const qint64 id = NewNote(QStringLiteral("Paged"), 0, 0, {QStringLiteral("first"), QStringLiteral("second")});
    const qint64 page = PageOf(id, 1);
    InstallNoteEditor();
    // Only the page id and the type itNoteTab are passed. The window must work out the note,
    // register under the note's id instead of the page's, and turn to the page.
    Main->EditItem(page, itNoteTab, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->FidNote, id);
    EXPECT_EQ(w->FNote->idItem(), id);
    ASSERT_NE(w->RichEditFrame1->CurrentTab(), nullptr);
    EXPECT_EQ(w->RichEditFrame1->CurrentTab()->idItem(), page);
    EXPECT_EQ(Main->FindItemWindow(id), w);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES")), 1) << "no empty note was made";
}

TEST_F(NoteEditTest, anIdThatNamesNoNoteShowsAnEmptyReadOnlyNoteAndStoresNothing) {
    const qint64 gone = NewNote(QStringLiteral("Gone"), 0, 0, {QStringLiteral("text")});
    // Deleting for good leaves an id that was valid once but has no row any more.
    DeleteNotes(*Program, QString::number(gone), false);
    ASSERT_EQ(Rows(gone), 0);
    OpenNoteWindow(gone, 0, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->FMissing);
    EXPECT_TRUE(w->FReadOnly);
    EXPECT_TRUE(w->RichEditFrame1->ReadOnly());
    EXPECT_FALSE(w->DeleteBtn->isEnabled());
    // OK is pressed although nothing can be saved. The window must simply close, and no row may
    // appear, neither under the old id nor under a new one.
    w->OKBtn->click();
    EXPECT_TRUE(ProcessUntil([] { return AllGone(); }, 2000));
    EXPECT_EQ(Rows(gone), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES")), 0);
}

} // namespace

namespace {

TEST_F(NoteEditTest, storingANoteDeletedElsewhereReportsTheErrorAndWritesNothing) {
    const qint64 id = NewNote(QStringLiteral("Doomed"), 0, 0, {QStringLiteral("text")});
    OpenNoteWindow(id, 0, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    TRichViewEdit* editor = w->RichEditFrame1->RichViewEdit;
    editor->setFocus();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor, QStringLiteral(" more"));
    // Another user deletes the note for good while it is open.
    DeleteNotes(*DB, QString::number(id), false);
    // OK now tries to save a changed note whose row is gone, which must end in a reported error
    // and not in a newly created note.
    w->OKBtn->click();
    // Exactly one error is expected. The record is emptied next, so that the check after closing
    // sees only what closing adds.
    EXPECT_EQ(ShownErrors().size(), 1) << ShownErrors().join(u'|').toStdString();
    ForgetErrors();
    EXPECT_EQ(Rows(id), 0);
    // Pages and per-user data live in tables of their own, so a save that got partway could leave
    // rows there without a note. Both are checked for that reason.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1").arg(id)), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTEUSERDATAVIEW where IDNOTE=%1").arg(id)), 0);
    // Closing writes nothing more and asks nothing more.
    w->close();
    // The window has survived the failed OK, so closing is another occasion to write, and it must
    // pass without rows or errors.
    EXPECT_TRUE(ProcessUntil([] { return AllGone(); }, 2000));
    EXPECT_TRUE(ShownErrors().isEmpty()) << ShownErrors().join(u'|').toStdString();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTEUSERDATAVIEW where IDNOTE=%1").arg(id)), 0);
}

} // namespace

namespace {

TEST_F(NoteEditTest, aDamagedOrOffScreenRectangleGivesTheDefaultSizeAndAResizeIsKeptWithinTheScreen) {
    const QSize standard(ScaleByDPI(640), ScaleByDPI(480));
    // The first rectangle is on the screen but only 50 by 40, too small to use. The second has a
    // good size but lies at 50000, beyond the screen. Both must give the default size, 640 by 480
    // scaled by the DPI.
    for (const QRect& damaged : {QRect(10, 10, 50, 40), QRect(50000, 50000, 700, 500)}) {
        Settings::Layout::SetWindowBounds(QStringLiteral("NoteEd"), damaged);
        EXPECT_EQ(TNoteEditForm::InitialBounds().size(), standard) << damaged.x();
    }
    // A reasonable rectangle must come back unchanged, position included, which shows that the
    // default is not used for everything.
    const QRect fine(20, 30, 500, 400);
    Settings::Layout::SetWindowBounds(QStringLiteral("NoteEd"), fine);
    EXPECT_EQ(TNoteEditForm::InitialBounds(), fine);
    const qint64 id = NewNote(QStringLiteral("Sized"), 0, 0, {QStringLiteral("x")});
    OpenNoteWindow(id, 0, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    // A modest resize has to reach the stored layout at once, without the window being closed.
    w->resize(w->width() + 30, w->height() + 20);
    QApplication::processEvents();
    const QSize kept = w->size();
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("NoteEd")).size(), kept);
    // Far larger than the screen: not kept.
    const QRect screen = w->screen()->availableGeometry();
    w->resize(screen.width() + 50, screen.height() + 50);
    QApplication::processEvents();
    // Makes sure the window really did grow past the screen. Had the platform held it back, the
    // comparison below would prove nothing.
    ASSERT_GT(w->width(), screen.width() + 6);
    // Still the size from the modest resize: the oversized one was ignored and has not overwritten
    // it.
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("NoteEd")).size(), kept);
}

} // namespace

namespace {

// File > New note with the notes window open: the properties store the note
// without a page and the notes window shows it (with the empty page its
// editor offers) while the note window takes the text. The notes window,
// storing what it shows when the user goes on, must not add that empty page
// beside the written one: opened afresh on the same database, the note's row
// shows the written text.
TEST_F(NoteEditTest, aNoteWrittenInItsWindowWhileTheNotesWindowShowsItShowsItsTextWhenChosenAfterAFreshStart) {
    const qint64 other = NewNote(QStringLiteral("Another note"), 0, 0, {QStringLiteral("other words")});
    // No page texts are given, so the note starts without a stored page and the first one must
    // come from the note window.
    const qint64 id = NewNote(QStringLiteral("Written in its window"));
    Open();
    FocusNote(id);
    ASSERT_NE(Form->RichEditFrame1->FNote, nullptr);
    // The notes window has to hold this note in its own editor, or there would be no second writer
    // that could add an empty page.
    ASSERT_EQ(Form->RichEditFrame1->FNote->idItem(), id);

    OpenNoteWindow(id, 0, false, QString(), nullptr);
    TNoteEditForm* w = Filled();
    ASSERT_NE(w, nullptr);
    TRichViewEdit* editor = w->RichEditFrame1->RichViewEdit;
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("Plain start "));
    // Ctrl+B switches bold on here and off again after the next words, so only the middle part is
    // bold. That gives the later checks some formatting to compare besides the text.
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("bold words"));
    QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral(" plain end"));
    w->OKBtn->click();
    // The user goes on to another module at once.
    Form->SaveData();
    ASSERT_TRUE(ProcessUntil([] { return AllGone(); }, 2000));
    // Saved a second time, now that the note window is gone. The call before ran right after OK,
    // when the window may not have been freed yet; neither may add a page.
    Form->SaveData();
    // Two rows would mean that the empty page was stored beside the written one, and none that the
    // text was lost.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTE=%1").arg(id)), 1)
        << PageTexts(id).join(u'|').toStdString();
    // The page the note opens at is none or one it has.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTEUSERDATAVIEW u where u.IDNOTE=%1 and u.SELECTEDTAB<>0 and "
                                 "not exists (select 1 from NOTETABS t where t.IDNOTETAB=u.SELECTEDTAB)")
                      .arg(id)),
              0);

    // Started again: the notes window opened afresh, another note chosen
    // first, then the written one.
    Form.reset();
    // This value is static and survives the form's destruction, so it is cleared by hand to start
    // as a new process would.
    TNotesForm::LastShownNoteID = 0;
    Open();
    // The other note goes first, so that choosing the written one is a change of selection and has
    // to load it.
    for (const qint64 row : {other, id}) {
        const QModelIndex node = FindNodeByID(Form->NotesVT, row);
        ASSERT_TRUE(node.isValid()) << row;
        // The row must be in view first, as visualRect gives a usable click position only for
        // visible rows.
        Form->NotesVT->scrollTo(node);
        const QRect rect = Form->NotesVT->visualRect(node);
        // Clicks like a user, a fifth of the way into the row and at half its height: a row from 0
        // to 500 is hit at 100.
        QTest::mouseClick(Form->NotesVT->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + rect.width() / 5, rect.center().y()));
        // The editor may follow the click with a delay, so events are run for up to 3 seconds
        // until it holds the note of this row.
        ASSERT_TRUE(ProcessUntil([&] { return Form->RichEditFrame1->FNote && Form->RichEditFrame1->FNote->idItem() == row; }, 3000))
            << row;
    }
    TRichViewEdit* shown = Form->RichEditFrame1->RichViewEdit;
    const QString text = shown->toPlainText();
    ASSERT_TRUE(text.contains(QLatin1String("Plain start bold words plain end"))) << text.toStdString();
    QTextCursor cursor(shown->document());
    // charFormat describes the character before the cursor, so one step past the match reads the
    // "b" of "bold". If the text begins with "Plain start ", the match is at 12 and the cursor
    // goes to 13.
    cursor.setPosition(int(text.indexOf(QLatin1String("bold words"))) + 1);
    EXPECT_GE(cursor.charFormat().fontWeight(), int(QFont::Bold));
    // Position 1 reads the first character in the same way. It must not be bold, so the formatting
    // has stayed with the middle words.
    cursor.setPosition(1);
    EXPECT_LT(cursor.charFormat().fontWeight(), int(QFont::Bold));
}

} // namespace
