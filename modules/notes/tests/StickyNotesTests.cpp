// The sticky-note set, snoozing and groups on the embedded database, with
// real windows on the offscreen platform.
#include "modules/notes/tests/StickyNotesFixture.h"

#include "core/utils/ShellServices.h"
#include "modules/frames/TagEditFrame.h"
#include "modules/notes/NotesFrm.h"

#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

using StickySetTest = StickyNotesTest;

// ---- the set and its persistence ----------------------------------------------------------

TEST_F(StickySetTest, aNoteWithoutRectangleOpensAtTheFirstCascadePointWithTheDefaults) {
    // Nothing but the title is given, so an empty rectangle and colour 0 are stored. The window
    // then has to take the size 300 by 200 and the colour 0x75D2F3 that SetUp puts into the
    // settings.
    const qint64 id = Pinned(QStringLiteral("Fresh"));
    Open();
    TStickForm* form = Form(id);
    ASSERT_NE(form, nullptr);
    // The position counts on SetUp resetting the cascade. Without that, the point would depend on
    // how many windows earlier tests had opened.
    EXPECT_EQ(form->geometry(), QRect(220, 220, 300, 200));
    EXPECT_EQ(form->Note()->Color(), 0x75D2F3);
    EXPECT_EQ(form->CheckedColorItem(), 1);
    EXPECT_TRUE(form->windowFlags() & Qt::Tool);
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form->parentWidget(), nullptr);
    // The alerts the set follows are registered on the main connection.
    EXPECT_TRUE(Program->AlertNames().contains(QStringLiteral("NOTE")));
    EXPECT_TRUE(Program->AlertNames().contains(QStringLiteral("NOTETAB")));
}

TEST_F(StickySetTest, aNegativeStoredHeightOpensRolledUpAndUnrollsToIt) {
    // The sign of the height carries the rolled state and its absolute value the full height: -350
    // means rolled up, 350 when unrolled.
    const qint64 id = Pinned(QStringLiteral("Rolled"), 0, {100, 100, 250, -350}, 0xA0D28A);
    Open();
    TStickForm* form = Form(id);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->height(), form->CaptionHeight());
    EXPECT_TRUE(form->RolledUp());
    form->RollBtnClick();
    EXPECT_EQ(form->height(), 350);
    // The window is rolled up again before the close so that the saved rectangle must carry the
    // minus sign. Saving the height on screen would store the caption height and lose the 350.
    form->RollBtnClick();
    Close();
    EXPECT_EQ(StoredRect(id).Height, -350);
}

// A hidden note stores the bitwise complement of its transparency: ~40 is -41 and ~0 is -1. A
// plain minus sign would not do, as -0 equals 0 and a fully opaque note could not be told from a
// hidden one. Complementing again gives the old value back.
TEST_F(StickySetTest, hidingComplementsTheTransparencyAndWakingRestoresIt) {
    const qint64 shown40 = Pinned(QStringLiteral("Forty"), 40, {300, 300, 200, 150}, 0x75D2F3);
    const qint64 shown0 = Pinned(QStringLiteral("Zero"), 0, {600, 300, 200, 150}, 0x75D2F3);
    Open();
    EXPECT_TRUE(ShowsTransparency(Form(shown40), 40));
    Form(shown40)->HideBtnClick();
    Form(shown0)->HideBtnClick();
    // A window that hides itself is deleted later by the event loop, so the deferred deletes are
    // run before the set is asked for it.
    Flush();
    EXPECT_EQ(StoredSticky(shown40), -41);
    EXPECT_EQ(StoredSticky(shown0), -1);
    EXPECT_EQ(Form(shown40), nullptr);
    // A list loaded apart from the sticky set shows how other code sees the note: with -1 stored
    // it does not count as sticky, although its per-user row still exists.
    TNoteList plain(*Program);
    plain.Load(QString::number(shown0));
    ASSERT_EQ(plain.Count(), 1);
    EXPECT_FALSE(plain.Get(0)->IsSticky());
    // Waking turns the hidden value back.
    SleepForManager()->Add(shown40, Now);
    // The record's wake time equals the fixed clock, which already counts as due. No timer has to
    // fire here, as the event loop does not run between the record and the check.
    RefreshStickyNotes(false);
    EXPECT_EQ(StoredSticky(shown40), 40);
    ASSERT_NE(Form(shown40), nullptr);
    EXPECT_TRUE(ShowsTransparency(Form(shown40), 40));
    EXPECT_EQ(Form(shown40)->geometry(), QRect(300, 300, 200, 150));
}

TEST_F(StickySetTest, unpinningElsewhereClosesTheWindowAtTheNextRefresh) {
    const qint64 id = Pinned(QStringLiteral("Soon gone"), 0, {100, 100, 200, 150});
    Open();
    ASSERT_NE(Form(id), nullptr);
    // This changes the database behind the window's back. The window learns of it from the refresh
    // that follows.
    SetNotesSticky(*Program, QString::number(id), false);
    RefreshStickyNotes(false);
    // There is no Flush before this check: the set must let go of the window during the refresh
    // itself, not when the widget is finally deleted.
    EXPECT_EQ(Form(id), nullptr);
    // A window closed because its note was unpinned must not go through the delete question, which
    // is asked from the delete button.
    EXPECT_TRUE(Asked().isEmpty());
    EXPECT_EQ(StickyForms().size(), 0);
}

TEST_F(StickySetTest, theNotesModulesStickyCommandBringsTheWindowsInLine) {
    // The set is opened while it is empty, so the refresh below has to add a window to a running
    // set. Form also returns null when there is no set at all, which would make the first check
    // below meaningless.
    Open();
    TNote* note = Host->AddNew();
    note->SetTitle(QStringLiteral("Pinned in the module"));
    Host->Store(false);
    const qint64 id = note->idItem();
    EXPECT_EQ(Form(id), nullptr);
    TNotesForm module;
    SetNotesSticky(*Program, QString::number(id), true);
    module.RefreshStickyNotes();
    ASSERT_NE(Form(id), nullptr);
    EXPECT_EQ(Form(id)->windowTitle(), QStringLiteral("Pinned in the module"));
    SetNotesSticky(*Program, QString::number(id), false);
    module.RefreshStickyNotes();
    EXPECT_EQ(Form(id), nullptr);
    Flush();
}

// A plain refresh compares and leaves unchanged notes alone, while a forced one loads every pinned
// note again. The window object survives both, so its place and state are kept and just the note
// behind it is exchanged.
TEST_F(StickySetTest, forceRebindsEveryWindowAndAPlainRefreshOnlyChangedOnes) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {100, 100, 200, 150});
    const qint64 b = Pinned(QStringLiteral("B"), 0, {400, 100, 200, 150});
    Open();
    TStickForm* formA = Form(a);
    TStickyNote* noteA = formA->Note();
    // The counter has already counted the loads of the opening, so the test compares differences:
    // 0 more after the plain refresh, 2 more after the forced one for the two notes.
    const int loads = StickyNoteLoadCount();
    RefreshStickyNotes(false);
    EXPECT_EQ(StickyNoteLoadCount(), loads);
    EXPECT_EQ(formA->Note(), noteA);
    // After this call noteA may point to a note that has been replaced. The checks below therefore
    // ask the window for its note again.
    RefreshStickyNotes(true);
    EXPECT_EQ(StickyNoteLoadCount(), loads + 2);
    // The same window, bound to the freshly loaded note, in its place.
    EXPECT_EQ(Form(a), formA);
    EXPECT_EQ(formA->geometry(), QRect(100, 100, 200, 150));
    EXPECT_NE(Form(b), nullptr);
    EXPECT_EQ(formA->Note()->idItem(), a);
}

TEST_F(StickySetTest, aNoteEventReloadsOnlyTheNoteWhoseStampMoved) {
    QList<qint64> ids;
    // Each rectangle lies one pixel further right and down than the last, so no two windows share
    // a position and the spreading of equal rectangles stays out of this test. Note 57, for
    // example, sits at (67, 67).
    for (int i = 0; i < 200; ++i)
        ids << Pinned(QStringLiteral("N%1").arg(i), 0, {qint16(10 + i), qint16(10 + i), 200, 120});
    Open();
    ASSERT_EQ(StickyForms().size(), 200);
    const int loads = StickyNoteLoadCount();
    // Moving the stamp by a whole day makes it differ from the loaded one however soon the update
    // follows the pinning. A new title with an unchanged stamp would not show whether the stamp is
    // what triggers the reload.
    Exec(QStringLiteral("update NOTEEDITVIEW set TITLE='Changed', LASTCHANGED=dateadd(1 day to LASTCHANGED) where "
                        "IDNOTE=%1")
             .arg(ids[57]));
    RefreshStickyNotes(false);
    EXPECT_EQ(StickyNoteLoadCount(), loads + 1);
    EXPECT_EQ(Form(ids[57])->Note()->Title(), QStringLiteral("Changed"));
}

TEST_F(StickySetTest, twoEqualRectanglesAreSpreadByTheCaptionHeight) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {500, 400, 200, 150});
    const qint64 b = Pinned(QStringLiteral("B"), 0, {500, 400, 200, 150});
    const qint64 c = Pinned(QStringLiteral("C"), 0, {500, 400, 200, 150});
    Open();
    // The step is read from a live window instead of being written as a number. With a step of h,
    // b finds (500, 400) taken and moves once; c finds that point and b's taken and moves twice.
    // The expectations rely on the windows being placed in the order a, b, c.
    const int h = Form(a)->CaptionHeight();
    EXPECT_EQ(Form(a)->pos(), QPoint(500, 400));
    EXPECT_EQ(Form(b)->pos(), QPoint(500 + h, 400 + h));
    // The third moves on until it lies on no other window.
    EXPECT_EQ(Form(c)->pos(), QPoint(500 + 2 * h, 400 + 2 * h));
}

TEST_F(StickySetTest, pagesDeletedAddedAndEditedElsewhereFollowInTheWindow) {
    const qint64 id = Pinned(QStringLiteral("Pages"), 0, {100, 100, 300, 200}, 0, false,
                             {QStringLiteral("one"), QStringLiteral("two")});
    Open();
    TStickForm* form = Form(id);
    ASSERT_EQ(form->Note()->Tabs().Count(), 2);
    EXPECT_TRUE(form->TabStripShown());
    // This second list holds its own copies of the note and its pages and plays the part of
    // another program instance. What it stores reaches the window through the database, once
    // StickyNoteTabsChanged is called in place of the alert.
    TNoteList other(*Program);
    other.Load(QString::number(id));
    other.LoadTabs(true);
    TNote* note = other.Get(0);
    // Edited: the shown first page takes the new text.
    TNoteTab* first = note->Tabs().Get(0);
    first->SetText(QStringLiteral("one, edited"));
    first->SetLastChanged(TDateTime(TDateTime::Now() + 1));
    first->Store(false);
    // The stored stamp is also moved in SQL, so that it differs from the one the window loaded
    // whatever stamp Store has written.
    Exec(QStringLiteral("update NOTETABS set LASTCHANGED=dateadd(1 day to LASTCHANGED) where IDNOTETAB=%1")
             .arg(first->idItem()));
    StickyNoteTabsChanged();
    EXPECT_EQ(form->RichViewEdit->SaveText().trimmed(), QStringLiteral("one, edited"));
    // Deleted: its tab goes, and the strip with it.
    note->Tabs().DeleteItem(note->Tabs().Get(1), false, false);
    StickyNoteTabsChanged();
    EXPECT_EQ(form->Note()->Tabs().Count(), 1);
    // A note with a single page needs no strip, so it disappears at one page and must return when
    // the count is two again.
    EXPECT_FALSE(form->TabStripShown());
    // Added: a new tab.
    TNoteTab* added = note->Tabs().AddNew();
    added->SetText(QStringLiteral("three"));
    added->Store(false);
    StickyNoteTabsChanged();
    EXPECT_EQ(form->Note()->Tabs().Count(), 2);
    EXPECT_EQ(form->TabCount(), 2);
    EXPECT_TRUE(form->TabStripShown());
}

TEST_F(StickySetTest, aPageMadePrivateElsewhereLeavesOnlyItsOwnTabWhilePrivateNotesAreHidden) {
    HidePrivateInModule[miNotes] = true;
    const qint64 id = Pinned(QStringLiteral("Pages"), 0, {100, 100, 300, 200}, 0, false,
                             {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    Open();
    TStickForm* form = Form(id);
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Note()->Tabs().Count(), 3);
    // The ids are taken before the update, because positions shift once the second page is gone:
    // index 1 then belongs to what was the third page.
    const qint64 second = form->Note()->Tabs().Get(1)->idItem();
    const qint64 third = form->Note()->Tabs().Get(2)->idItem();
    Exec(QStringLiteral("update NOTETABS set READACCESS=0, LASTCHANGED=dateadd(1 day to LASTCHANGED) where IDNOTETAB=%1")
             .arg(second));
    // The page is still in the table but no longer among those the window may show. Going from
    // three pages to two must take out the one in the middle without disturbing the one after it.
    StickyNoteTabsChanged();
    ASSERT_EQ(form->Note()->Tabs().Count(), 2);
    EXPECT_EQ(form->Note()->Tabs().Get(1)->idItem(), third) << "the next page stays";
    EXPECT_EQ(form->TabCount(), 2);
    // TearDown resets this global switch as well, which covers the case that a failed ASSERT
    // leaves the test before this line.
    HidePrivateInModule[miNotes] = false;
}

TEST_F(StickySetTest, aPrivatePinnedNoteHasNoWindowWhilePrivateNotesAreHidden) {
    const qint64 id = Pinned(QStringLiteral("Secret"), 0, {100, 100, 200, 150});
    Exec(QStringLiteral("update NOTEEDITVIEW set READACCESS=0 where IDNOTE=%1").arg(id));
    // The switch is set before the set is opened, so the note is left out from the start. It stays
    // pinned, which is why a plain refresh is enough to show it once the switch is off.
    HidePrivateInModule[miNotes] = true;
    Open();
    EXPECT_EQ(Form(id), nullptr);
    HidePrivateInModule[miNotes] = false;
    RefreshStickyNotes(false);
    EXPECT_NE(Form(id), nullptr);
}

TEST_F(StickySetTest, stayOnTopIsTakenAwayWhileAParentModalDialogIsOpenAndGivenBack) {
    const qint64 top = Pinned(QStringLiteral("Top"), 0, {100, 100, 200, 150}, 0, true);
    const qint64 normal = Pinned(QStringLiteral("Normal"), 0, {400, 100, 200, 150});
    // Other windows may already be registered, so the counts are taken relative to this one.
    const int before = StayOnTopWindowCount();
    Open();
    // Both sticky windows register, including the one that is not on top. The registry is thus no
    // list of topmost windows, and a window's own flag decides whether it is raised again.
    EXPECT_EQ(StayOnTopWindowCount(), before + 2);
    // The flags are read from the native window rather than the widget, and the same pointer is
    // used to the end of the test. Switching stay-on-top must therefore change the flag in place;
    // recreating the native window would leave this pointer dangling.
    QWindow* w = Form(top)->windowHandle();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(Form(normal)->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
    SetStayOnTopWindowsNotTopmost();
    EXPECT_FALSE(w->flags() & Qt::WindowStaysOnTopHint);
    UpdateStayOnTopWindows();
    EXPECT_TRUE(w->flags() & Qt::WindowStaysOnTopHint);
    // A window that closes leaves the registry and is skipped meanwhile.
    Form(normal)->HideBtnClick();
    UpdateStayOnTopWindows();
    Flush();
    EXPECT_EQ(StayOnTopWindowCount(), before + 1);
    // The on-top switch flips the flag and stores it.
    Form(top)->StayOnTopBtnClick();
    EXPECT_FALSE(w->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Int(QStringLiteral("select STONTOP from NOTEUSERDATAVIEW where IDNOTE=%1").arg(top)), 0);
}

TEST_F(StickySetTest, deletingAsksAndMovesTheNoteToTheTrashAReadOnlyNoteOnlyWarns) {
    const qint64 id = Pinned(QStringLiteral("Bin"), 0, {100, 100, 200, 150});
    const qint64 locked = Pinned(QStringLiteral("Locked"), 0, {400, 100, 200, 150});
    Exec(QStringLiteral("update NOTEEDITVIEW set WRITEACCESS=0 where IDNOTE=%1").arg(locked));
    Open();
    Form(locked)->DeleteBtnClick();
    EXPECT_EQ(Warned(), QStringList{QStringLiteral("Read-only")});
    EXPECT_NE(Form(locked), nullptr);
    // The No has to be scripted because an unscripted question is answered with Yes, which would
    // delete the note at the first click.
    Prompts.AnswerButton(IDNO);
    Form(id)->DeleteBtnClick();
    EXPECT_NE(Form(id), nullptr);
    Prompts.AnswerButton(IDYES);
    Form(id)->DeleteBtnClick();
    // No scripted answer is left over, so each of the two clicks really asked. Together with the
    // two questions counted next, this shows that the read-only note was refused without a
    // question.
    EXPECT_EQ(Prompts.Pending(), 0);
    EXPECT_EQ(Asked().size(), 2);
    Flush();
    EXPECT_EQ(Form(id), nullptr);
    // The row remains in the table with its status changed, so the note has been moved and not
    // erased.
    EXPECT_EQ(Int(QStringLiteral("select STATUS from NOTES where IDNOTE=%1").arg(id)), 1);
}

// ---- snoozing -------------------------------------------------------------------------------

using StickySleepTest = StickyNotesTest;

TEST_F(StickySleepTest, fiveMinutesOfSleepReopenTheWindowAsItWas) {
    const qint64 id = Pinned(QStringLiteral("Nap"), 60, {140, 160, 260, 180}, 0xA6A6F4, false,
                             {QStringLiteral("first"), QStringLiteral("second")});
    Open();
    TStickForm* form = Form(id);
    // The second page is selected to show that the page in view also survives the sleep, although
    // the window is destroyed and built anew.
    form->SelectTab(1);
    form->SleepForMIClick(0);
    Flush();
    EXPECT_EQ(Form(id), nullptr);
    // Sleeping hides the note the same way as the hide button does: 60 becomes ~60, which is -61.
    EXPECT_EQ(StoredSticky(id), -61);
    ASSERT_EQ(SleepForManager()->Records().size(), 1u);
    EXPECT_EQ(SleepForManager()->Records()[0].idNote, id);
    EXPECT_TRUE(SleepForManager()->Timer().Enabled());
    // The clock passes the wake time: the timer's tick reopens the window.
    TDateTime::SetClockForTesting(TDateTime(Now + 5.0 / 1440 + 1.0 / 86400));
    // The program clock was set to five minutes and one second after noon, as 5/1440 and 1/86400
    // are fractions of a day. It stands still there, while the timer runs in real time, so the
    // test has to let the event loop run until the tick comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form(id) != nullptr; }, 5000));
    TStickForm* back = Form(id);
    EXPECT_EQ(back->geometry(), QRect(140, 160, 260, 180));
    EXPECT_EQ(back->Note()->Color(), 0xA6A6F4);
    EXPECT_EQ(back->Note()->Sticky(), 60);
    EXPECT_TRUE(ShowsTransparency(back, 60));
    EXPECT_EQ(back->ShownTab(), 1);
    EXPECT_TRUE(SleepForManager()->IsEmpty());
}

TEST_F(StickySleepTest, notesWakeInTheOrderOfTheirTimes) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {100, 100, 200, 150});
    const qint64 b = Pinned(QStringLiteral("B"), 0, {400, 100, 200, 150});
    Open();
    Form(a)->SleepForMIClick(2); // 15 minutes
    Form(b)->SleepForMIClick(0); // 5 minutes
    Flush();
    // The note put to sleep last is the first to wake, so the timer must be set for the earliest
    // time and not for the first record.
    EXPECT_EQ(SleepForManager()->TimerNoteID(), b);
    // Six minutes lie past b's five and short of a's fifteen. One tick must wake b alone and then
    // set the timer for a.
    TDateTime::SetClockForTesting(TDateTime(Now + 6.0 / 1440));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form(b) != nullptr; }, 5000));
    EXPECT_EQ(Form(a), nullptr);
    EXPECT_EQ(SleepForManager()->TimerNoteID(), a);
}

TEST_F(StickySleepTest, closingWritesTheLinesAndAPastTimeWakesAtOpen) {
    const qint64 id = Pinned(QStringLiteral("Later"), 40, {100, 100, 200, 150});
    Open();
    Form(id)->SleepForMIClick(5); // 1 hour
    Close();
    // Noon plus the hour of menu entry 5 gives 13:00, written as the note's id, an equals sign and
    // the time without separators.
    EXPECT_EQ(ReadParam2(*Program, QStringLiteral("NoteStickSleepFor"), 0),
              QStringLiteral("%1=20260310T130000").arg(id));
    // Before its time it stays asleep; after it, the open shows it at once.
    Open();
    EXPECT_EQ(Form(id), nullptr);
    Close();
    // Two o'clock is past the stored 13:00. The time ran out while the set was closed, so the
    // opening itself must wake the note.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 10, 14, 0, 0));
    Open();
    ASSERT_NE(Form(id), nullptr);
    EXPECT_TRUE(ShowsTransparency(Form(id), 40));
    // The list is empty at close: the row goes.
    Close();
    EXPECT_TRUE(ReadParam2(*Program, QStringLiteral("NoteStickSleepFor"), 0).isEmpty());
    // The empty text read above would look the same for a row with an empty value, so the rows are
    // counted to prove that it was deleted.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PARAM2VIEW where NAME='NoteStickSleepFor'")), 0);
}

TEST_F(StickySleepTest, showStickyNotesWakesEveryoneAndTheWakeEntryFollowsTheList) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {100, 100, 200, 150});
    const qint64 b = Pinned(QStringLiteral("B"), 20, {400, 100, 200, 150});
    Open();
    // The state of the wake entry is brought up to date when the menu pops up, so the popup is
    // called before each look at it.
    Form(a)->SettingsPMPopup();
    EXPECT_FALSE(Form(a)->WakeSleepingMI->isEnabled());
    // Entry 14 is the longest sleep, 10080 minutes or seven days. With the clock standing still,
    // neither note can wake by time, and their return must come from ShowStickyNotes.
    Form(b)->SleepForMIClick(14);
    Flush();
    Form(a)->SettingsPMPopup();
    EXPECT_TRUE(Form(a)->WakeSleepingMI->isEnabled());
    Form(a)->SleepForMIClick(14);
    Flush();
    // Both notes are asleep by now, so this has to work without any sticky window open.
    ShowStickyNotes();
    EXPECT_NE(Form(a), nullptr);
    EXPECT_NE(Form(b), nullptr);
    EXPECT_EQ(StoredSticky(b), 20);
    EXPECT_TRUE(SleepForManager()->IsEmpty());
    EXPECT_FALSE(SleepForManager()->Timer().Enabled());
}

TEST_F(StickySleepTest, aNotePinnedAgainWhileAsleepStaysShown) {
    const qint64 id = Pinned(QStringLiteral("Again"), 0, {100, 100, 200, 150});
    Open();
    Form(id)->SleepForMIClick(0);
    Flush();
    // The notes module pins it again: the refresh brings it back and takes it
    // off the list.
    SetNotesSticky(*Program, QString::number(id), true);
    RefreshStickyNotes(false);
    ASSERT_NE(Form(id), nullptr);
    EXPECT_TRUE(SleepForManager()->IsEmpty());
    // A stale record of a shown note (another copy) does not hide it.
    SleepForManager()->Add(id, TDateTime(Now + 1));
    // Complementing without a look at the stored value would turn the 0 of a shown note into -1
    // and hide it. Waking must therefore leave a value that is not negative as it is.
    SleepForManager()->WakeSleeping();
    EXPECT_EQ(StoredSticky(id), 0);
}

TEST_F(StickySleepTest, damagedLinesOfTheSettingAreSkipped) {
    const qint64 good = Pinned(QStringLiteral("Good"), 0, {100, 100, 200, 150});
    const qint64 other = Pinned(QStringLiteral("Other"), 0, {400, 100, 200, 150});
    // Of the four lines, the first has no number as its id, the second no valid time and the last
    // no id at all. The third is sound, and its time is 21 hours after the fixed clock, so it must
    // be kept as a sleeping record.
    WriteParam2(*Program, QStringLiteral("NoteStickSleepFor"),
                QStringLiteral("abc=20260310T130000\r\n%1=not a time\r\n%2=20260311T090000\r\n=20260311T090000")
                    .arg(other)
                    .arg(good),
                0);
    // The note is stored as hidden to match its record. Were it still shown, the record would be
    // stale and could be dropped for that reason, which would hide whether the line was read.
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set STICKY=-1 where IDNOTE=%1").arg(good));
    Open();
    ASSERT_NE(SleepForManager(), nullptr);
    ASSERT_EQ(SleepForManager()->Records().size(), 1u);
    EXPECT_EQ(SleepForManager()->Records()[0].idNote, good);
    // The damaged line names this note, but it is not hidden in the database. Skipping the line
    // must leave its window open.
    EXPECT_NE(Form(other), nullptr);
}

TEST_F(StickySleepTest, theDurationsOfTheMenu) {
    // The minutes by menu index, which the other sleep tests pass to SleepForMIClick: 0 is five
    // minutes, 2 a quarter of an hour, 5 an hour and 14 a week. Duration returns days, hence the
    // factor 1440.
    const double expected[] = {5, 10, 15, 30, 45, 60, 120, 180, 240, 360, 720, 1440, 2880, 4320, 10080};
    for (int i = 0; i < TSleepForManager::DurationCount; ++i)
        EXPECT_DOUBLE_EQ(TSleepForManager::Duration(i) * 1440, expected[i]) << i;
}

// ---- groups ------------------------------------------------------------------------------------

using StickyGroupTest = StickyNotesTest;

// Drags B by its caption onto A's title area and releases there.
void DockOnto(TStickForm* B, TStickForm* A) {
    // The press is given in B's own coordinates, whereas the move and the release take screen
    // coordinates.
    B->PressAt(QPoint(B->width() / 2, B->CaptionHeight() / 2), Qt::LeftButton);
    const QPoint over = A->TitleArea().center();
    B->MoveTo(over);
    B->ReleaseAt(over);
}

TEST_F(StickyGroupTest, dockingMakesAGroupAndDraggingOutUndocks) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {100, 100, 300, 200}, 0xE6C09A);
    const qint64 b = Pinned(QStringLiteral("B"), 0, {800, 500, 250, 180}, 0x75D2F3);
    Open();
    TStickForm* A = Form(a);
    TStickForm* B = Form(b);
    DockOnto(B, A);
    // The docked window takes over the place and size of its target, so B goes from 250 by 180 to
    // 300 by 200.
    EXPECT_EQ(B->geometry(), A->geometry());
    ASSERT_EQ(B->StickyGroup().size(), 2);
    EXPECT_EQ(A->StickyGroup(), B->StickyGroup());
    // The members of a group lie exactly on top of each other. The one in view is opaque and the
    // other stays open at opacity 0, so switching is a matter of opacity and not of closing
    // windows.
    EXPECT_EQ(B->Opacity(), 255);
    EXPECT_EQ(A->Opacity(), 0);
    EXPECT_FALSE(B->TitlePB->isHidden());
    EXPECT_EQ(B->CaptionPan->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
    // Dragging B's own tab out of the strip pulls it out, centred under the pointer.
    Later();
    // Tabs are equally wide, so index times width plus 2 is a point just inside B's own tab. The
    // press clock was stepped on first, because the guard could still be holding from the docking
    // press.
    B->TitlePBMouseDown(Qt::LeftButton, B->StickyGroup().indexOf(B) * B->TabWidth() + 2);
    const QPoint away(1200, 700);
    B->MoveTo(away);
    B->ReleaseAt(away);
    EXPECT_EQ(B->StickyGroup().size(), 1);
    EXPECT_EQ(A->StickyGroup().size(), 1);
    // The window pulled out keeps the size it had in the group and does not return to its former
    // 250 by 180. Centred under the pointer, its left edge is at 1200 - 150 = 1050.
    EXPECT_EQ(B->size(), QSize(300, 200));
    EXPECT_EQ(B->x(), away.x() - 150);
    EXPECT_EQ(B->y(), away.y() - B->CaptionHeight() / 2);
    // A need not be opaque, as that depends on its transparency and on which window is active.
    // What matters is that the last member left does not stay invisible.
    EXPECT_NE(A->Opacity(), 0);
}

// The visible member of a group is renamed like a single window: the title
// field stands in for the strip meanwhile, and the strip comes back showing
// the new words.
TEST_F(StickyGroupTest, theShownMemberIsRenamedInItsCaptionAndTheStripComesBack) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {100, 100, 300, 200});
    const qint64 b = Pinned(QStringLiteral("B"), 0, {800, 500, 300, 200});
    Open();
    TStickForm* A = Form(a);
    TStickForm* B = Form(b);
    DockOnto(B, A);
    ASSERT_EQ(B->StickyGroup().size(), 2);
    ASSERT_FALSE(B->TitlePB->isHidden());
    B->RenameMIClick();
    EXPECT_TRUE(B->TitlePB->isHidden());
    EXPECT_FALSE(B->TitleEd->isHidden());
    QTextEdit* text = B->TitleEd->RichViewEdit();
    // Focus may arrive a few events after the title field is shown, so typing waits for it.
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasFocus(); }, 3000));
    QTest::keyClicks(text, QStringLiteral("Renamed"));
    QTest::keyClick(text, Qt::Key_Return);
    // The edit ends some time after the Return key, and the disabled title field is the sign of
    // it. The caption and the database are looked at after that.
    ASSERT_TRUE(QTest::qWaitFor([B] { return !B->TitleEd->isEnabled(); }, 3000));
    EXPECT_FALSE(B->TitlePB->isHidden());
    EXPECT_TRUE(B->TitleEd->isHidden());
    EXPECT_EQ(B->windowTitle(), QStringLiteral("Renamed"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and TITLE='Renamed'").arg(b)), 1);
    EXPECT_EQ(B->StickyGroup().size(), 2);
}

TEST_F(StickyGroupTest, aTabClickSwitchesTheVisibleMember) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {100, 100, 300, 200});
    const qint64 b = Pinned(QStringLiteral("B"), 0, {800, 500, 300, 200});
    Open();
    TStickForm* A = Form(a);
    TStickForm* B = Form(b);
    DockOnto(B, A);
    // The position of A's tab is looked up, as the test does not rely on the order in which
    // docking arranges the members.
    const int indexA = int(B->StickyGroup().indexOf(A));
    B->TitlePBMouseDown(Qt::RightButton, indexA * B->TabWidth() + 2);
    EXPECT_EQ(A->Opacity(), 255);
    EXPECT_EQ(B->Opacity(), 0);
    EXPECT_EQ(A->StickyGroup().size(), 2);
}

TEST_F(StickyGroupTest, aGroupOfThreeIsSavedAsFourIdsAndRestored) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {100, 100, 300, 200});
    const qint64 b = Pinned(QStringLiteral("B"), 0, {700, 100, 300, 200});
    const qint64 c = Pinned(QStringLiteral("C"), 0, {700, 500, 300, 200});
    Open();
    DockOnto(Form(b), Form(a));
    // The second docking starts with another press, so the press clock is moved past the guard
    // first.
    Later();
    DockOnto(Form(c), Form(b));
    const QList<TStickForm*> group = Form(c)->StickyGroup();
    ASSERT_EQ(group.size(), 3);
    // The setting begins with the id of the member in view, followed by all members in the order
    // of their tabs. That member is thus named twice, and a group of three gives four ids.
    QStringList ids{QString::number(c)};
    // Ids are collected rather than windows, since the pointers in the group are no longer valid
    // after the close.
    for (TStickForm* f : group) ids << QString::number(f->NoteID());
    Close();
    EXPECT_EQ(ReadParam2(*Program, QStringLiteral("StickyGroups"), 0), ids.join(u','));
    Open();
    ASSERT_EQ(Form(c)->StickyGroup().size(), 3);
    EXPECT_EQ(Form(c)->Opacity(), 255);
    EXPECT_EQ(Form(a)->Opacity(), 0);
    QStringList restored;
    for (TStickForm* f : Form(a)->StickyGroup()) restored << QString::number(f->NoteID());
    EXPECT_EQ(restored, ids.mid(1));
    // A member unpinned meanwhile is dropped; with one left no strip shows.
    Close();
    // The two are unpinned while the set is closed, so the saved group still names them and
    // restoring has to cope with ids that have no window.
    SetNotesSticky(*Program, QString::number(a), false);
    SetNotesSticky(*Program, QString::number(b), false);
    Open();
    EXPECT_EQ(Form(a), nullptr);
    ASSERT_NE(Form(c), nullptr);
    EXPECT_EQ(Form(c)->StickyGroup().size(), 1);
    EXPECT_TRUE(Form(c)->TitlePB->isHidden());
}

TEST_F(StickyGroupTest, aResizeAppliesToAllMembersAndAMemberSleepsAlone) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {100, 100, 300, 200});
    const qint64 b = Pinned(QStringLiteral("B"), 0, {700, 100, 300, 200});
    const qint64 c = Pinned(QStringLiteral("C"), 0, {700, 500, 300, 200});
    Open();
    DockOnto(Form(b), Form(a));
    Later();
    DockOnto(Form(c), Form(b));
    // The new size is given to the member in view and must reach the covered ones too, or
    // switching tabs would make the window jump in size.
    Form(c)->resize(420, 260);
    EXPECT_EQ(Form(a)->size(), QSize(420, 260));
    EXPECT_EQ(Form(b)->size(), QSize(420, 260));
    // This member is covered by the one in view. Sleeping takes it out of the group, and the two
    // that remain must agree on the new membership.
    Form(b)->SleepForMIClick(0);
    Flush();
    EXPECT_EQ(Form(b), nullptr);
    ASSERT_NE(Form(a), nullptr);
    EXPECT_EQ(Form(a)->StickyGroup().size(), 2);
    EXPECT_EQ(Form(c)->StickyGroup().size(), 2);
}

TEST_F(StickyGroupTest, narrowTabsShowNoCloseButtonAndAHideHidesTheGroup) {
    const qint64 a = Pinned(QStringLiteral("A"), 0, {100, 100, 400, 200});
    const qint64 b = Pinned(QStringLiteral("B"), 0, {700, 100, 300, 200});
    Open();
    DockOnto(Form(b), Form(a));
    TStickForm* B = Form(b);
    // Docking has given B the 400 pixels of A, shared by two tabs, which leaves room for the
    // buttons. At 160 pixels it does not.
    B->UpdateCloseButtons();
    ASSERT_EQ(B->FCloseButtons.size(), 2);
    EXPECT_FALSE(B->FCloseButtons[0]->isHidden());
    B->resize(160, 200);
    B->UpdateCloseButtons();
    EXPECT_TRUE(B->FCloseButtons[0]->isHidden());
    // Hiding acts on the group as a whole, unlike sleeping, which takes a single member. Both
    // notes have transparency 0, so both are stored as -1.
    B->HideBtnClick();
    Flush();
    EXPECT_EQ(Form(a), nullptr);
    EXPECT_EQ(Form(b), nullptr);
    EXPECT_EQ(StoredSticky(a), -1);
    EXPECT_EQ(StoredSticky(b), -1);
}

} // namespace
