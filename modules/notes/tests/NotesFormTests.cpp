// The notes window: its module slots, the history setting, keys, the
// alerts, the two loads with their restarts and views, and the quick find.
#include "modules/notes/tests/NotesFixture.h"

#include "modules/notes/NoteProp.h"
#include "modules/notes/NotesTreeView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Adds nothing to the base; a class of its own gives these tests their own suite name.
class NotesWindowTest : public NotesFormTest {};

TEST_F(NotesWindowTest, opensWithTheNotebooksByAccountAndTheNotesOfTheFirstNotebook) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    const qint64 a = NewNote(QStringLiteral("Alpha"));
    NewNote(QStringLiteral("Child"), Tree, a);
    NewNote(QStringLiteral("Elsewhere"), home);
    Open();
    // The two rows at the top level are the account, with both notebooks under it, and the row for
    // adding a notebook.
    EXPECT_EQ(Form->FTreesModel->rowCount(), 2) << TreeRows().join(u'|').toStdString();
    EXPECT_EQ(NodeMark(Form->FTreesModel->index(1, 0)), nkTreeAdd);
    // The first notebook is chosen; then Work shows its two notes.
    EXPECT_EQ(Form->SelectedTreeID(), home);
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Elsewhere")});
    FocusTree(Tree);
    // Titles drops the indent, so the child note stands beside its parent here.
    EXPECT_EQ(Titles(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Child")}));
    EXPECT_EQ(Rows().first(), QStringLiteral("+"));
    // Back at zero once loading is over, so no update of the tree is left open.
    EXPECT_EQ(Form->FTreeUpdates, 0);
}

// The tags strip takes the header's room right of the title; narrowing the
// window narrows it again instead of being held open by it.
TEST_F(NotesWindowTest, theTitleHeaderFollowsTheWindowWhenItNarrows) {
    // A note has to be focused for the header to show a title and the tags strip.
    const qint64 a = NewNote(QStringLiteral("Alpha"));
    Open();
    FocusNote(a);
    // Lets the layout settle, so that wide is the real width to come back to.
    QApplication::processEvents();
    ASSERT_TRUE(Form->ForTagsPnl->isVisible());
    const int wide = Form->HeaderPan->width();
    Form->resize(640, 700);
    // The layout follows the resize in later events, so the width is polled for up to 5 seconds
    // and not read at once.
    EXPECT_TRUE(ProcessUntil([&] { return Form->HeaderPan->width() < wide; }, 5000));
    // Qt does not make a window smaller than its minimum size, so a strip holding the header open
    // would show here as more than 640.
    EXPECT_EQ(Form->width(), 640);
    EXPECT_TRUE(ProcessUntil([&] { return Form->ForTagsPnl->geometry().right() <= Form->HeaderPan->width(); }, 5000));
    Form->resize(1000, 700);
    EXPECT_TRUE(ProcessUntil([&] { return Form->HeaderPan->width() == wide; }, 5000)) << "and it widens back";
}

// The target is hidden twice over: it is no favourite, and it lies in another notebook than the
// default one. SelectRecord has to leave the filter view and choose the notebook before the note
// has a row to focus.
TEST_F(NotesWindowTest, selectRecordOutsideTheTreeLeavesTheFilterViewAndSelectsTheNotebookFirst) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    NewNote(QStringLiteral("Here"));
    const qint64 there = NewNote(QStringLiteral("There"), home);
    Settings::Notes::FilterType = 1; // favourites: neither note is one
    Open();
    EXPECT_TRUE(Titles().isEmpty());
    // The second argument holds no number, and FAnchorToGo is expected to be 0 afterwards.
    Form->SelectRecord(there, QStringLiteral("junk/also"));
    EXPECT_EQ(int(Settings::Notes::FilterType), -1);
    EXPECT_EQ(Form->SelectedTreeID(), home);
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->idItem(), there);
    EXPECT_EQ(Form->FAnchorToGo, 0);
}

TEST_F(NotesWindowTest, addingANoteInAFilterViewSwitchesToAllNotes) {
    NewNote(QStringLiteral("Old"));
    Settings::Notes::FilterType = 2;
    Open();
    // Takes the place of the properties dialog. Returning true means OK, and as with the real
    // dialog the note is already stored by then.
    TNotesForm::NewNoteDialogHook = [](TNotesForm&, TNote& Note) {
        Note.SetTitle(QStringLiteral("Fresh"));
        Note.GetList().Store(false);
        return true;
    };
    Form->AddNote(QModelIndex(), -1);
    // The view changes to 0, all notes, and not to -1: a fresh note need not belong to the view
    // that was open, and its row has to exist to be focused.
    EXPECT_EQ(int(Settings::Notes::FilterType), 0);
    ASSERT_NE(Form->FocusedNote(), nullptr);
    EXPECT_EQ(Form->FocusedNote()->Title(), QStringLiteral("Fresh"));
    // Counts rows in the database, so a note stored twice would be noticed.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Fresh'")), 1);
}

// AddNote hands the hook a note that is already in the list. When the hook answers false, that
// note has to be taken out again, or an empty one would stay behind.
TEST_F(NotesWindowTest, aCancelledNewNoteLeavesNothing) {
    Open();
    const qsizetype before = Form->FView->Notes().Count();
    TNotesForm::NewNoteDialogHook = [](TNotesForm&, TNote&) { return false; };
    Form->AddNote(QModelIndex(), -1);
    EXPECT_EQ(Form->FView->Notes().Count(), before);
}

TEST_F(NotesWindowTest, aRefusedNewNoteLeavesNoRowAndTheListAndTreeAsTheyWere) {
    // Made before any statement is prepared: prepared statements keep the
    // triggers they were made with.
    Exec(QStringLiteral("create exception NOTES_TEST_REFUSED 'note refused'"));
    // Refuses a single title, so the ordinary note below can still be stored. The exception is
    // created first because the trigger names it.
    Exec(QStringLiteral("create trigger NOTES_TEST_REFUSE for NOTES before insert as begin "
                        "if (new.TITLE = 'Refused') then exception NOTES_TEST_REFUSED; end"));
    NewNote(QStringLiteral("Old"));
    Open();
    // The hook below dereferences the static undo stack, which exists once the window is open.
    ASSERT_TRUE(TNotesForm::NotesUndoStack);
    const QStringList rows = Rows();
    const qsizetype count = Form->FView->Notes().Count();
    // The properties dialog's own OK, with its transaction, as the window runs it.
    TNotesForm::NewNoteDialogHook = [](TNotesForm&, TNote& Note) {
        // The title is what sets off the trigger, so the failure comes from the database in the
        // middle of the store and not from the dialog.
        Note.SetTitle(QStringLiteral("Refused"));
        return EditNoteProperties(Note, nullptr, TNotesForm::NotesUndoStack.get(), true);
    };
    // The error has to reach the caller. The checks after it show that the row, the transaction
    // and the entry in the window's list are gone all the same.
    EXPECT_ANY_THROW(Form->AddNote(QModelIndex(), -1));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where TITLE='Refused'")), 0);
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(Form->FView->Notes().Count(), count);
    // Compares the whole tree with the copy taken before, so a leftover empty row or a lost
    // quick-add row would show as well.
    EXPECT_EQ(Rows(), rows);
}

TEST_F(NotesWindowTest, twoListenersOfTheWindowsListBothHearAStoreMadeThroughItsEditor) {
    const qint64 id = NewNote(QStringLiteral("Pets"), 0, 0, {QStringLiteral("Cat")});
    Open();
    FocusTree(Tree);
    FocusNote(id);
    // Two windows showing the list, each with its own listener; the editor
    // stores through its own copy of the note, whose events reach them.
    QList<qint64> first, second;
    // Both listeners hang on the window's list, while the store goes through the editor's copy of
    // the note. They hear it only if the copy passes its events on to the list.
    TListenerHandle one = Form->FView->Notes().OnStore.Connect([&](TVexaItem& Item) { first << Item.idItem(); });
    TListenerHandle two = Form->FView->Notes().OnStore.Connect([&](TVexaItem& Item) { second << Item.idItem(); });
    const auto type = [&](const QString& Text) {
        // textCursor() returns a copy. Inserting through it changes the document at once, but the
        // editor's own cursor moves only when the copy is set back.
        QTextCursor c = Form->RichEditFrame1->RichViewEdit->textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText(Text);
        Form->RichEditFrame1->RichViewEdit->setTextCursor(c);
        Form->RichEditFrame1->Store();
    };
    type(QStringLiteral(" and dog"));
    // Without this check, two empty lists would compare equal and the test would pass with no
    // event at all.
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first, second);
    // The second window closed: its listener is gone, the first still hears.
    two.Disconnect();
    const qsizetype heard = first.size();
    type(QStringLiteral(" and bird"));
    // Asks for more and not for an exact number, since how many events one store sends is not what
    // is tested. The closed listener's count has to stay exactly the same.
    EXPECT_GT(first.size(), heard);
    EXPECT_EQ(second.size(), heard);
}

TEST_F(NotesWindowTest, theHistoryIsStoredOnlyWithTwoEntriesAndDamagedEntriesAreDropped) {
    Open();
    // One entry leaves nowhere to go back or forward to, so the parameter stays empty.
    Form->FHistory = QStringList{QStringLiteral("5")};
    Form->FHistoryCurrent = 0;
    Form->SaveData();
    EXPECT_TRUE(ReadParam2(*Program, QStringLiteral("NoteNavHistory"), 0).isEmpty());
    Form->FHistory = QStringList{QStringLiteral("5"), QStringLiteral("6")};
    Form->FHistoryCurrent = 1;
    Form->SaveData();
    // The first line is the index of the current entry, counted from 0, and each further line is a
    // note id. Every line ends with CR LF, the last one too.
    EXPECT_EQ(ReadParam2(*Program, QStringLiteral("NoteNavHistory"), 0), QStringLiteral("1\r\n5\r\n6\r\n"));
    // Each stored text is paired with what is left of it. An index that is no number ("x") or lies
    // past the end (7 with one entry) becomes -1. Lines that are no positive number, such as "foo"
    // and "-3", are dropped while the entries around them stay.
    struct Case {
        QString Stored;
        QStringList History;
        int Current;
    } cases[] = {
        {QStringLiteral("1\r\n5\r\n6\r\n"), {QStringLiteral("5"), QStringLiteral("6")}, 1},
        {QStringLiteral("x\r\n5\r\nfoo\r\n6\r\n"), {QStringLiteral("5"), QStringLiteral("6")}, -1},
        {QStringLiteral("7\r\n5\r\n"), {QStringLiteral("5")}, -1},
        {QStringLiteral("0\r\n-3\r\n9\r\n"), {QStringLiteral("9")}, 0},
    };
    for (const Case& c : cases) {
        WriteParam2(*Program, QStringLiteral("NoteNavHistory"), c.Stored, 0);
        // Reads the stored history again in the open window, so no new window is needed for each
        // case.
        Form->UpdateData();
        EXPECT_EQ(Form->FHistory, c.History) << c.Stored.toStdString();
        EXPECT_EQ(Form->FHistoryCurrent, c.Current) << c.Stored.toStdString();
    }
}

// Refresh threads made so far, running or gone.
int NotesRefreshThreadsStarted() {
    // Adding both counts covers a thread that ends between two readings. The sum covers the whole
    // process, so the tests compare it with an earlier reading and not with a fixed number.
    return ModuleRefresh::TSyncThread::DestroyedCount() + ModuleRefresh::TSyncThread::LiveCount();
}

TEST_F(NotesWindowTest, theFirstShowingReadsTheNotesOnceAndFinishesAsARefreshWouldAndALaterOneRefreshesAfterAChange) {
    const qint64 a = NewNote(QStringLiteral("Alpha"));
    NewNote(QStringLiteral("Beta"));
    // The history names a note that is gone.
    WriteParam2(*Program, QStringLiteral("NoteNavHistory"),
                QStringLiteral("1\r\n%1\r\n%2\r\n").arg(a).arg(a + 999999), 0);
    // Read before the window exists, so a thread started by its constructor, by show or by
    // UpdateData would be noticed.
    const int before = NotesRefreshThreadsStarted();
    // A new window counts everything as changed, as at the program's start.
    Form = std::make_unique<TNotesForm>();
    // Open is not used in this test because it clears the flag, and the point is what happens
    // while the flag is set.
    ASSERT_TRUE(TNotesForm::NotesChanged);
    Form->resize(1000, 700);
    Form->show();
    Form->UpdateData();
    // The data update read the notes; no thread read them a second time,
    // and what the merge would have done after it is done.
    EXPECT_EQ(NotesRefreshThreadsStarted(), before);
    EXPECT_FALSE(TNotesForm::NotesChanged);
    EXPECT_EQ(Form->FView->Notes().Count(), 2);
    EXPECT_TRUE(Form->FSearchChanged);
    // The stored history named two notes with the second as current. The second does not exist, so
    // one entry stays and the current index moves from 1 to 0.
    EXPECT_EQ(Form->FHistory, QStringList{QString::number(a)});
    EXPECT_EQ(Form->FHistoryCurrent, 0);
    // Shown again with nothing changed: no refresh.
    Form->hide();
    // The flag is clear now, so showing the window is no reason to read again.
    Form->show();
    EXPECT_EQ(NotesRefreshThreadsStarted(), before);
    // A change made elsewhere while hidden is fetched on the next showing.
    Form->hide();
    // Sets by hand the flag that an alert sets while the window is hidden.
    TNotesForm::NotesChanged = true;
    Form->show();
    // Exactly one more: the thread is counted as soon as show has started it, whether or not it
    // has finished.
    EXPECT_EQ(NotesRefreshThreadsStarted(), before + 1);
}

TEST_F(NotesWindowTest, ctrlPageKeysChangePagesAndAreConsumedAtTheEnds) {
    const qint64 id = NewNote(QStringLiteral("Two"), 0, 0, {QStringLiteral("one"), QStringLiteral("two")});
    Open();
    FocusNote(id);
    ASSERT_EQ(Form->RichEditFrame1->StripCount(), 2);
    Form->RichEditFrame1->RichViewEdit->setFocus();
    ASSERT_TRUE(ProcessUntil([&] { return Form->RichEditFrame1->RichViewEdit->hasFocus(); }, 2000) ||
                QApplication::focusWidget() == Form->RichEditFrame1->RichViewEdit);
    // Hands the key to the form's handler directly. The result tells whether the form consumed the
    // key; if it did not, the key would go on to the text.
    const auto press = [&](int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::ControlModifier);
        return Form->FormKeyDown(&e);
    };
    Form->RichEditFrame1->SetStripIndex(0);
    // On the first page there is nothing to go back to, yet the key counts as consumed, so the
    // text does not scroll instead. The second Page Down below shows the same at the last page.
    EXPECT_TRUE(press(Qt::Key_PageUp));
    EXPECT_EQ(Form->RichEditFrame1->StripIndex(), 0);
    EXPECT_TRUE(press(Qt::Key_PageDown));
    EXPECT_EQ(Form->RichEditFrame1->StripIndex(), 1);
    EXPECT_TRUE(press(Qt::Key_PageDown));
    EXPECT_EQ(Form->RichEditFrame1->StripIndex(), 1);
}

// The page a note was left on is the one it shows when the user comes back
// to it from another note.
TEST_F(NotesWindowTest, aNoteShownAgainOpensOnThePageItWasLeftOn) {
    // Three pages, so that the remembered one is neither the first page nor one the other note
    // has.
    const qint64 three =
        NewNote(QStringLiteral("Three"), 0, 0, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    const qint64 other = NewNote(QStringLiteral("Other"), 0, 0, {QStringLiteral("text")});
    Open();
    FocusNote(three);
    ASSERT_EQ(Form->RichEditFrame1->StripCount(), 3);
    Form->RichEditFrame1->SetStripIndex(2);
    ASSERT_EQ(Form->RichEditFrame1->StripIndex(), 2);
    FocusNote(other);
    // The other note has a single page, so index 2 cannot survive in the strip by itself. It has
    // to be remembered for the note.
    ASSERT_EQ(Form->RichEditFrame1->StripCount(), 1);
    FocusNote(three);
    ASSERT_EQ(Form->RichEditFrame1->StripCount(), 3);
    EXPECT_EQ(Form->RichEditFrame1->StripIndex(), 2);
}

// A reminder set with the editor's own command is in the database at once,
// before the note is left.
TEST_F(NotesWindowTest, aReminderSetInTheEditorIsStoredAtOnce) {
    const qint64 id = NewNote(QStringLiteral("Call"), 0, 0, {QStringLiteral("text")});
    Open();
    FocusNote(id);
    QAction* reminder = Form->RichEditFrame1->Reminder;
    ASSERT_NE(reminder, nullptr);
    // The hook takes the place of the dialog that asks for the time. It is a reference to a
    // static, so the old value is kept and put back, or later tests would get this fixed time.
    auto& hook = TRichEditFrame::ReminderTimeHook();
    const auto saved = hook;
    hook = [](QWidget*, TDateTime& Exact) {
        Exact = TDateTime::Encode(2030, 5, 6, 9, 15);
        return true;
    };
    reminder->trigger();
    hook = saved;
    // Read straight after the command, with no Store and no change of note in between, so a row
    // here means the command stored the reminder itself.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from REMINDERS where IDTASK=%1").arg(id)), 1);
}

TEST_F(NotesWindowTest, aNoteAlertWhileHiddenOnlySetsTheFlagAndANotebookAlertPostsTheReload) {
    Open();
    int treeLoads = 0;
    // The comparison gives true or false and so adds 1 or 0; other log texts are not counted.
    TNotesForm::LoadLogHook = [&](const QString& Text) { treeLoads += Text == u"TreesLoading"; };
    Form->hide();
    TNotesForm::NotesChanged = false;
    // The flag was cleared just before, so the alert alone can have set it again.
    Form->NotesEventAlert(QStringLiteral("NOTE"));
    EXPECT_TRUE(TNotesForm::NotesChanged);
    Form->NotesEventAlert(QStringLiteral("NOTETREE"));
    // Gives a posted reload the time to run. Without it, a count of 0 would prove nothing, because
    // a posted message has not been handled yet.
    ProcessFor(50);
    EXPECT_EQ(treeLoads, 0);
    Form->show();
    Form->NotesEventAlert(QStringLiteral("NOTETREE"));
    EXPECT_EQ(treeLoads, 0); // posted, not run at once
    // Exactly one alert was given to the visible window, so one load is expected once the events
    // are handled.
    EXPECT_TRUE(ProcessUntil([&] { return treeLoads == 1; }, 5000));
}

// ---- Loading -------------------------------------------------------------------------------

TEST_F(NotesWindowTest, aTextChangePostedDuringTheScanRestartsTheLoadWithTheNewestText) {
    // Enough notes for the scan to let events through before it is finished; the change of text
    // has to arrive in the middle of it.
    for (int i = 0; i < 300; ++i) NewNote(QStringLiteral("alpha %1").arg(i));
    NewNote(QStringLiteral("beta"));
    Open();
    // Every tick read is 40 ms later: the scan yields every 50 notes.
    quint64 now = 0;
    // Passing time is tied to the number of looks at the clock, so the points where the scan
    // yields do not depend on the speed of the machine.
    SetShellTickSource([&] { return now += 40; });
    int loads = 0, ends = 0, yields = 0;
    TNotesForm::LoadLogHook = [&](const QString& Text) {
        loads += Text == u"Loading";
        ends += Text == u"Loading end";
    };
    QTimer counter;
    QObject::connect(&counter, &QTimer::timeout, [&] { ++yields; });
    // A timer of 0 ms fires whenever the event loop runs. No loop runs in the test body itself, so
    // the count shows how often the scan let events through.
    counter.start(0);
    bool changed = false;
    // Waits in the queue until the scan yields for the first time, and so calls LoadNotes from
    // inside the LoadNotes below.
    QTimer::singleShot(0, Form.get(), [&] {
        changed = true;
        SetFind(QStringLiteral("beta"));
        Form->LoadNotes(false, QString());
    });
    SetFind(QStringLiteral("alpha"));
    Form->LoadNotes(false, QString());
    EXPECT_TRUE(changed);
    EXPECT_GE(yields, 2);
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("beta")});
    // The inner call does not load by itself. It leaves a request, and the running load starts
    // over with the newest text, so one start and one end are logged.
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(ends, 1);
    // The restart must not upset what goes in pairs: updates begun and ended, the loading flag,
    // and painting switched off and on.
    EXPECT_EQ(Form->FTreeUpdates, 0);
    EXPECT_FALSE(Form->FLoading);
    EXPECT_TRUE(Form->NotesVT->updatesEnabled());
}

TEST_F(NotesWindowTest, aNotebookReloadAskedDuringTheScanStartsTheNotebookLoadOver) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    // All the "alpha" notes lie in Tree and the single "beta" in Home, so the list of notebooks
    // tells which text the load ended with.
    for (int i = 0; i < 300; ++i) NewNote(QStringLiteral("alpha %1").arg(i));
    NewNote(QStringLiteral("beta"), home);
    Open();
    quint64 now = 0;
    SetShellTickSource([&] { return now += 40; });
    int treeLoads = 0;
    TNotesForm::LoadLogHook = [&](const QString& Text) { treeLoads += Text == u"TreesLoading"; };
    // Runs during the scan of the load started below and asks for the notebooks again with another
    // text.
    QTimer::singleShot(0, Form.get(), [&] {
        SetFind(QStringLiteral("beta"));
        Form->LoadTrees(QString());
    });
    SetFind(QStringLiteral("alpha"));
    Form->LoadTrees(QString());
    EXPECT_EQ(treeLoads, 1);
    // Only the notebook holding a match of the newest text is listed.
    EXPECT_EQ(TreeRows().size(), 3) << TreeRows().join(u'|').toStdString();
    // value(1) gives an empty string when the list is too short, so a failure above does not turn
    // into a crash here.
    EXPECT_EQ(TreeRows().value(1).trimmed(), QStringLiteral("Home"));
    EXPECT_FALSE(Form->FTreesLoading);
}

TEST_F(NotesWindowTest, recentViewsHoldTwentyFiveNotesNewestFirstWithoutATrailingHeader) {
    // A Wednesday at noon.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 12, 16, 12));
    QList<qint64> ids;
    for (int i = 0; i < 30; ++i) ids << NewNote(QStringLiteral("n%1").arg(i, 2, 10, QChar(u'0')));
    // Note i was changed i days ago (0 today).
    for (int i = 0; i < 30; ++i)
        Exec(QStringLiteral("update NOTES set LASTCHANGED='2026-12-%1 10:00:00' where IDNOTE=%2")
                 .arg(16 - i / 2 > 0 ? 16 - i / 2 : 1, 2, 10, QChar(u'0'))
                 .arg(ids[i]));
    // This view goes by the date of the last change, the column filled above.
    Settings::Notes::FilterType = 3;
    Open();
    const QStringList titles = Titles();
    // Thirty notes are stored and the view stops at 25.
    ASSERT_EQ(titles.size(), 25) << Rows().join(u'|').toStdString();
    // The dates go back one day for every two notes, so n00 and n01 share the same time and either
    // may come first.
    EXPECT_TRUE(titles.first() == u"n00" || titles.first() == u"n01");
    const QStringList rows = Rows();
    // A header is made before its notes, so the one following the 25th note could be left with
    // nothing under it.
    EXPECT_FALSE(rows.last().startsWith(u'#'));
    EXPECT_TRUE(rows.contains(QStringLiteral("#0")));
    // Headers come in group order.
    int last = -1;
    for (const QString& row : rows)
        if (row.startsWith(u'#')) {
            // Strictly greater, so a group must neither go back nor appear a second time. Starting
            // from -1 lets group 0 pass.
            EXPECT_GT(row.mid(1).toInt(), last);
            last = row.mid(1).toInt();
        }
}

TEST_F(NotesWindowTest, aWeekdayGroupNeverHoldsADayOfThePreviousWeek) {
    // Wednesday 16 December 2026; Monday starts the week.
    const qint64 today = qint64(TDateTime::EncodeDate(2026, 12, 16).Value());
    const qint64 monday = qint64(TDateTime::EncodeDate(2026, 12, 14).Value());
    // Sets the starts of the groups that NoteDateGroup compares with, so it has to run before the
    // cases.
    TNotesForm::ComputeDateGroupStarts(today, monday);
    TNoteList list(*Program);
    // The note is not stored; the cases just give it a new date each time.
    TNote* note = list.AddNew();
    // Sunday the 13th is three days back, yet it falls into group 7 with the whole week from
    // Monday the 7th, because this week starts on the 14th. The 6th is the Sunday before that and
    // so goes to group 8. The 14th itself still has a weekday group, 2.
    struct Case {
        int Day;
        int Group;
    } cases[] = {{16, 0}, {15, 1}, {14, 2}, {13, 7}, {12, 7}, {7, 7}, {6, 8}, {1, 8}};
    for (const Case& c : cases) {
        note->SetLastViewed(TDateTime::Encode(2026, 12, c.Day, 9));
        EXPECT_EQ(TNotesForm::NoteDateGroup(*note, true), c.Group) << c.Day;
    }
    note->SetLastViewed(TDateTime::Encode(2026, 11, 20, 9));
    // Dates too old for the groups by week: a day of the month before gives 11, and one nearly two
    // years back gives 14.
    EXPECT_EQ(TNotesForm::NoteDateGroup(*note, true), 11);
    note->SetLastViewed(TDateTime::Encode(2025, 1, 1, 9));
    EXPECT_EQ(TNotesForm::NoteDateGroup(*note, true), 14);
}

TEST_F(NotesWindowTest, aMatchWhoseParentIsFilteredOutShowsAtTheTopAndWithParentsShowsItsAncestors) {
    // A chain of three notes in which only the lowest matches, plus one note that has nothing to
    // do with it.
    const qint64 top = NewNote(QStringLiteral("Top"));
    const qint64 mid = NewNote(QStringLiteral("Mid"), Tree, top);
    NewNote(QStringLiteral("Needle"), Tree, mid);
    NewNote(QStringLiteral("Other"));
    Open();
    Settings::Notes::FindWithParents = false;
    SetFind(QStringLiteral("needle"));
    Form->LoadNotes(false, QString());
    // The match has no indent: its parents are not shown, so it moves up to the top instead of
    // vanishing with them.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("Needle")}));
    Settings::Notes::FindWithParents = true;
    Form->LoadNotes(false, QString());
    // Top and Mid do not contain the text; they are listed to show where the match lies. "Other"
    // stays out both times.
    EXPECT_EQ(Rows(), (QStringList{QStringLiteral("+"), QStringLiteral("Top"), QStringLiteral("  Mid"),
                                   QStringLiteral("    Needle")}));
    // The two ancestors are kept by id in FQFParents, which sets them apart from real matches.
    EXPECT_TRUE(Form->FQFParents.contains(top));
    EXPECT_TRUE(Form->FQFParents.contains(mid));
}

TEST_F(NotesWindowTest, anAccountRowShowsTheNotesOfAllItsNotebooks) {
    const qint32 home = NewTree(QStringLiteral("Home"));
    NewNote(QStringLiteral("Work note"));
    NewNote(QStringLiteral("Home note"), home);
    Open();
    // The account is the first row at the top level and is taken by position, as TreeRow looks for
    // a notebook id.
    const QModelIndex account = Form->FTreesModel->index(0, 0);
    Form->TreesVT->selectionModel()->setCurrentIndex(account, QItemSelectionModel::ClearAndSelect);
    Form->ShowNotesTimerTimer();
    QStringList titles = Titles();
    // Sorted because the order across notebooks is not what is tested.
    titles.sort();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Home note"), QStringLiteral("Work note")}));
}

TEST_F(NotesWindowTest, aReadOnlyNotebookHidesTheQuickAddPanel) {
    const qint32 locked = NewTree(QStringLiteral("Locked"), 1, true);
    Open();
    FocusTree(Tree);
    // Checked in a writable notebook first, so the panel going away below is the effect of the
    // read-only one. isVisibleTo asks whether the panel would show inside the form, whatever the
    // state of the window itself.
    EXPECT_TRUE(Form->NotesAddNewPan->isVisibleTo(Form.get()));
    FocusTree(locked);
    EXPECT_TRUE(Form->SelectedTreeReadOnly());
    EXPECT_FALSE(Form->NotesAddNewPan->isVisibleTo(Form.get()));
    // The quick-add row in the tree has to go along with the panel.
    EXPECT_FALSE(Rows().contains(QStringLiteral("+")));
}

TEST_F(NotesWindowTest, aFindTextInTheFavouritesViewNarrowsTheFavourites) {
    const qint64 a = NewNote(QStringLiteral("Apple pie"));
    const qint64 b = NewNote(QStringLiteral("Banana"));
    NewNote(QStringLiteral("Apple tart"));
    // Stored through lists of their own before Open, so the window loads both notes as favourites.
    for (qint64 id : {a, b}) {
        TNoteList list(*Program);
        list.Load(QString::number(id));
        list.Get(0)->SetFavorite(true);
        list.Store(false);
    }
    Settings::Notes::FilterType = 1;
    Open();
    QStringList all = Titles();
    all.sort();
    EXPECT_EQ(all, (QStringList{QStringLiteral("Apple pie"), QStringLiteral("Banana")}));
    // "Apple tart" matches but is no favourite, and "Banana" is a favourite without a match. Only
    // a search that keeps both conditions leaves a single title.
    SetFind(QStringLiteral("apple"));
    Form->LoadNotes(false, QString());
    EXPECT_EQ(Titles(), QStringList{QStringLiteral("Apple pie")});
}

// ---- Quick find ------------------------------------------------------------------------------

TEST_F(NotesWindowTest, theFourFieldModesSearchTheirFields) {
    NewNote(QStringLiteral("Garden plan"), 0, 0, {QStringLiteral("roses and tulips")}, QStringLiteral("outdoor"));
    NewNote(QStringLiteral("Kitchen"), 0, 0, {QStringLiteral("garden herbs")}, QStringLiteral("indoor"));
    Open();
    // FindField 0 searches all fields, -1 the titles, -2 the page texts and -3 the tags. "garden"
    // stands in one title and in the other note's text, so the first three rows tell these modes
    // apart. "door" is inside both "outdoor" and "indoor", so a tag matches by a part of it.
    struct Case {
        int FindField;
        QString Text;
        QStringList Found;
    } cases[] = {
        {0, QStringLiteral("garden"), {QStringLiteral("Garden plan"), QStringLiteral("Kitchen")}},
        {-1, QStringLiteral("garden"), {QStringLiteral("Garden plan")}},
        {-2, QStringLiteral("garden"), {QStringLiteral("Kitchen")}},
        {-3, QStringLiteral("door"), {QStringLiteral("Garden plan"), QStringLiteral("Kitchen")}},
        {-3, QStringLiteral("indo"), {QStringLiteral("Kitchen")}},
        {-1, QStringLiteral("tulips"), {}},
        {-2, QStringLiteral("tulips"), {QStringLiteral("Garden plan")}},
    };
    for (const Case& c : cases) {
        Settings::Notes::FindField = c.FindField;
        SetFind(c.Text);
        Form->LoadNotes(false, QString());
        QStringList titles = Titles();
        titles.sort();
        EXPECT_EQ(titles, c.Found) << c.FindField << " " << c.Text.toStdString();
    }
}

TEST_F(NotesWindowTest, recentSearchesKeepLongerTextsAndOfferFifteen) {
    Open();
    // A single character is too short to be remembered when the box is left.
    SetFind(QStringLiteral("a"));
    Form->FindCBExit();
    EXPECT_TRUE(UIValues::SearchHistory::NotesFind.Get().isEmpty());
    Form->RecentSMIPopup();
    // With no searches stored, the menu still has one entry, which is disabled.
    ASSERT_EQ(Form->RecentSMI->actions().size(), 1);
    EXPECT_FALSE(Form->RecentSMI->actions().first()->isEnabled());
    // More searches than the menu offers, so its limit of 15 shows below.
    for (int i = 0; i < 20; ++i) {
        SetFind(QStringLiteral("term %1").arg(i));
        Form->FindCBExit();
    }
    EXPECT_EQ(UIValues::SearchHistory::NotesFind.Get().first(), QStringLiteral("term 19"));
    Form->RecentSMIPopup();
    EXPECT_EQ(Form->RecentSMI->actions().size(), 15);
    // Entries run from the newest, so index 3 after 19, 18 and 17 is "term 16". Choosing it fills
    // the box and moves it to the front of the history.
    Form->RecentSearchClick(3);
    EXPECT_EQ(Form->FindCB->text(), QStringLiteral("term 16"));
    EXPECT_EQ(UIValues::SearchHistory::NotesFind.Get().first(), QStringLiteral("term 16"));
    // The search itself is left to the timer, as it is after typing.
    EXPECT_TRUE(Form->QFTimer->isActive());
}

TEST_F(NotesWindowTest, aModeChangeWithAnEmptyBoxOnlyChangesThePrompt) {
    NewNote(QStringLiteral("One"));
    Open();
    int loads = 0;
    TNotesForm::LoadLogHook = [&](const QString& Text) { loads += Text == u"Loading"; };
    // Menu entry 3 stands for field -1 and entry 5 for -3. With nothing to search for, the new
    // field changes no result, so no load is started.
    Form->FindPopupClick(3);
    EXPECT_EQ(int(Settings::Notes::FindField), -1);
    // The prompt joins text 209 with the third part of text 508, both set by the fixture.
    EXPECT_EQ(Form->FindCB->GrayText(), QStringLiteral("Search in Titles"));
    EXPECT_EQ(loads, 0);
    SetFind(QStringLiteral("one"));
    Form->FindPopupClick(5);
    EXPECT_EQ(int(Settings::Notes::FindField), -3);
    // With a text in the box the field does matter, and one load follows the change.
    EXPECT_EQ(loads, 1);
}

TEST_F(NotesWindowTest, theMissCacheIsKeptByNoteIdAndClearedWhenTheNotesAreMergedOrReplaced) {
    const qint64 id = NewNote(QStringLiteral("Plain"), 0, 0, {QStringLiteral("nothing here")});
    Open();
    // Taken from the window's own list, as the search looks at these objects and not at those of
    // the fixture.
    TNote* note = static_cast<TNote*>(Form->FView->Notes().FindItem(id));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(Form->NoteMatchesQuickFind(*note, QStringLiteral("ZEBRA")));
    // The miss is remembered by the note's id and not by its address, as the object is replaced
    // further down.
    EXPECT_EQ(Form->FFindMissID, id);
    // Another writer adds the word; the list's note objects are replaced.
    TNoteList other(*Program);
    other.Load(QString::number(id));
    other.Get(0)->SetTitle(QStringLiteral("Zebra crossing"));
    other.Store(false);
    // The refresh merges the change (the alert would start it).
    int merged = 0;
    // The merge runs on the main thread after the refresh thread is done; this log text marks its
    // end.
    TNotesForm::LoadLogHook = [&](const QString& Text) { merged += Text == u"WMSyncFinished end"; };
    ModuleRefresh::StartRefreshThread(Form->FView->Notes(), Form.get());
    ASSERT_TRUE(ProcessUntil([&] { return merged > 0; }, 10000));
    // Fetched again after the merge, because the earlier pointer may belong to an object that has
    // been replaced.
    TNote* fresh = static_cast<TNote*>(Form->FView->Notes().FindItem(id));
    ASSERT_NE(fresh, nullptr);
    // A miss still remembered for this id would answer no without looking at the new title.
    EXPECT_TRUE(Form->NoteMatchesQuickFind(*fresh, QStringLiteral("ZEBRA")));
    // A note load clears it too.
    EXPECT_FALSE(Form->NoteMatchesQuickFind(*fresh, QStringLiteral("YAK")));
    // The search for "YAK" above has left a miss again, so the 0 below is the work of this load.
    Form->LoadNotes(false, QString());
    EXPECT_EQ(Form->FFindMissID, 0);
}

// The scan's clock moves 40 ms at every look: 3,000 notes checked every 50
// are 60 looks, 2,400 ms, and events go through each time more than 100 ms
// have passed (every third look). A machine's speed or load changes
// nothing of that.
TEST_F(NotesWindowTest, aLongScanLetsEventsThroughWheneverAHundredMillisecondsHavePassed) {
    Open();
    FocusTree(Tree);
    // The notes are added to the window's list in memory and not stored, so the next load scans
    // them without 3,000 writes.
    for (int i = 0; i < 3000; ++i) {
        TNote* note = Form->FView->Notes().AddNew();
        note->SetidTree(Tree);
        // Neither the title nor the page holds "needle", so no note can end its check early by
        // matching.
        note->SetTitle(QStringLiteral("long %1").arg(i));
        note->Tabs().AddNew()->SetText(QStringLiteral("hay"));
    }
    int ticks = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    Settings::Notes::FindField = 2;
    SetFind(QStringLiteral("needle"));
    quint64 now = 1000;
    SetShellTickSource([&] { return now += 40; });
    // Started right before the load, so the ticks counted are those the scan lets through.
    beat.start(0);
    Form->LoadNotes(false, QString());
    beat.stop();
    // The real clock is put back before the checks.
    SetShellTickSource({});
    // About twenty passes; other looks at the clock only make them fewer.
    EXPECT_GE(ticks, 10);
    // The upper limit shows that events do not go through at each of the 60 looks, the lower one
    // that they do go through.
    EXPECT_LE(ticks, 25);
    EXPECT_TRUE(Titles().isEmpty());
}

} // namespace

// In an 800 by 600 main window the module gets about 550 pixels beside the
// navigation and the side pane; the trees and the note list keep room for a
// name there, and the editor takes what a large window adds.
TEST_F(NotesWindowTest, theTreesAndTheNoteListKeepRoomForANameInASmallWindow) {
    // A narrow window and a wide one. The first checks the least widths, the second also where the
    // additional room goes.
    for (const QSize& size : {QSize(550, 540), QSize(1350, 900)}) {
        SCOPED_TRACE(size.width());
        // The main window reads a module's data before it shows the module.
        Form = std::make_unique<TNotesForm>();
        // Cleared after the window is made and before its first reading, as in Open, so no refresh
        // is wanted.
        TNotesForm::NotesChanged = false;
        Form->UpdateData();
        Form->resize(size);
        Form->show();
        // The widths are set by the layout, which runs in the event loop, so the test waits until
        // the list has one.
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->NotesVT->viewport()->width() > 0; }, 20000));
        // Limits are measured with the tree's own font, so they hold whatever font and scaling the
        // machine uses.
        const QFontMetrics metrics(Form->TreesVT->font(), Form->TreesVT);
        const int indent = Form->TreesVT->indentation();
        // One indent is added because the name stands one level in; without it the end of the name
        // could be cut off.
        EXPECT_GE(Form->TreesVT->viewport()->width(), metrics.horizontalAdvance(QStringLiteral("Favorites")) + indent);
        EXPECT_GE(Form->NotesVT->viewport()->width(), metrics.horizontalAdvance(QStringLiteral("Welcome note")) + indent);
        EXPECT_GE(Form->PreviewPnl->width(), 20 * metrics.averageCharWidth());
        if (size.width() > 1000) {
            // In the wide window the editor has to be wider than both lists together, so they have
            // not shared the extra room evenly.
            EXPECT_GT(Form->PreviewPnl->width(), Form->NotesVT->width() + Form->TreesVT->width());
        }
        // Destroyed before the next size, so the second window starts fresh and does not take over
        // the widths of the first.
        Form.reset();
    }
}
