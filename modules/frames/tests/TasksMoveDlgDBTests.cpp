// The move and shift dates dialog on real events and to-dos: the rows each
// selection offers, the enabling rule, set dates with and without keeping
// the duration, the to-do's midnight end, shifting by calendar months,
// reminders moving with the items, the settings and the one invitation
// question with a recording mailer.
#include "modules/frames/TasksMoveDlg.h"

#include "core/db/DB.h"
#include "core/items/Invitations.h"
#include "core/items/MailSeam.h"
#include "core/items/Participant.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Dates are doubles counted in days, so a time is the fraction added to the day: 9:00 adds 0.375.
// With the hour left out the result is midnight at the start of that day.
TDateTime TasksAt(int Year, int Month, int Day, int Hour = 0, int Minute = 0) {
    return TDateTime::EncodeDate(Year, Month, Day).Value() + TDateTime::EncodeTime(Hour, Minute, 0, 0).Value();
}

// Each test starts with default settings, an empty run memory and one list on the main database.
// Items from Add belong to that list, so their pointers hold only until TearDown frees it.
class TasksMoveDlgDBTest : public vexauitest::FormsDBTest {
protected:
    void SetUp() override {
        FormsDBTest::SetUp();
        // The position in a text joined by bars is the combo index the tests set: units run from 0
        // for minutes to 4 for years, and direction is 0 forward, 1 backward.
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {878, QStringLiteral("Change start")},
                      {879, QStringLiteral("Change end")},
                      {886, QStringLiteral("Change due date")},
                      {904, QStringLiteral("minutes|hours|days|months|years")},
                      {985, QStringLiteral("forward|backward")}});
        ResetSettings();
        // The run memory is static and outlives a dialog, so one test's ticked boxes would
        // otherwise show up in the next.
        TTasksMoveDialog::RunMemory().clear();
        List = std::make_unique<TBaseTaskList>(*Main, itTask);
    }
    void TearDown() override {
        // The list works on the main database, so it goes before the base class takes that down.
        List.reset();
        ResetSettings();
        TTasksMoveDialog::RunMemory().clear();
        SetMailAccountCheck({});
        // The invitation test installs a mailer that captures a local list by reference; it must
        // not stay installed once that test has returned.
        SetICalendarMailer({});
        Settings::Tasks::DontAskForPartItems.Reset();
        FormsDBTest::TearDown();
    }
    static void ResetSettings() {
        Settings::TasksDate::Options.Reset();
        Settings::TasksDate::MoveValue.Reset();
        Settings::TasksDate::MoveUnit.Reset();
        Settings::TasksDate::MoveBackward.Reset();
    }
    // The item is added to the list but not stored here. The end is set again after the start, so
    // the item finishes with exactly the given End whatever setting the start does to it.
    TBaseTask* Add(TItemType Kind, TDateTime Start, TDateTime End) {
        TBaseTask* item = List->AddNew(Kind);
        item->SetTitle(QStringLiteral("Item"));
        item->SetEndTime(End);
        item->SetStartTime(Start);
        item->SetEndTime(End);
        return item;
    }
    static QString IDs(std::initializer_list<TBaseTask*> Items) {
        QStringList ids;
        for (TBaseTask* item : Items) ids << QString::number(item->idItem());
        return ids.join(u',');
    }
    // The step is armed first because ShowTasksMoveDialog returns only once the dialog is closed,
    // so every step has to end by clicking OK or Cancel. The result is true for OK and false for
    // Cancel; the check on handled catches a dialog that never opened.
    bool Run(const QString& Selected, const std::function<void(TTasksMoveDialog*)>& Step) {
        auto handled = Once<TTasksMoveDialog>(Step);
        const bool ok = ShowTasksMoveDialog(*List, Selected);
        EXPECT_TRUE(*handled);
        return ok;
    }
    std::unique_ptr<TBaseTaskList> List;
};

TEST_F(TasksMoveDlgDBTest, theSelectionDecidesTheRowsAndNeverSavedSettingsShowTheDefaults) {
    TBaseTask* todo = Add(itToDo, TasksAt(2026, 1, 5), TasksAt(2026, 1, 6));
    TBaseTask* event = Add(itTask, TasksAt(2026, 1, 5, 9), TasksAt(2026, 1, 5, 10));
    Settings::TasksDate::Options = -7; // edited by hand: never saved
    // Both values lie outside what the dialog offers: the unit indices end at 4, so 9 falls back
    // to 0, and 500000 is cut to 100000.
    Settings::TasksDate::MoveUnit = 9;
    Settings::TasksDate::MoveValue = 500000;
    EXPECT_FALSE(Run(IDs({todo}), [](TTasksMoveDialog* d) {
        EXPECT_TRUE(d->ClearStartCB->isVisible());
        EXPECT_TRUE(d->ClearEndCB->isVisible());
        EXPECT_FALSE(d->AllDayCB->isVisible());
        EXPECT_EQ(d->ChangeEndCB->text(), QStringLiteral("Change due date"));
        EXPECT_FALSE(d->StartTimeCombo->HasTime()) << "to-dos start without a time";
        EXPECT_TRUE(d->SetDatesRB->isChecked());
        EXPECT_TRUE(d->ChangeStartCB->isChecked());
        EXPECT_TRUE(d->KeepDurationCB->isChecked());
        EXPECT_FALSE(d->ChangeEndCB->isChecked());
        EXPECT_FALSE(d->AllDayCB->isChecked());
        EXPECT_EQ(d->ShiftEd->value(), 100000) << "held in range";
        EXPECT_EQ(d->ShiftUnitCB->currentIndex(), 0) << "an unknown unit is minutes";
        EXPECT_EQ(d->DirectionCB->currentIndex(), 0);
        EXPECT_FALSE(d->ShiftEd->isEnabled());
        d->CancelBtn->click();
    }));
    // One event among to-dos is enough to bring back the event wording, the start time and the
    // all-day row, but all-day stays disabled until every selected item is an event.
    EXPECT_FALSE(Run(IDs({todo, event}), [](TTasksMoveDialog* d) {
        EXPECT_FALSE(d->ClearStartCB->isVisible());
        EXPECT_FALSE(d->ClearEndCB->isVisible());
        EXPECT_TRUE(d->AllDayCB->isVisible());
        EXPECT_FALSE(d->AllDayCB->isEnabled()) << "not every item is an event";
        EXPECT_EQ(d->ChangeEndCB->text(), QStringLiteral("Change end"));
        EXPECT_TRUE(d->StartTimeCombo->HasTime());
        d->CancelBtn->click();
    }));
    EXPECT_FALSE(Run(IDs({event}), [](TTasksMoveDialog* d) {
        EXPECT_TRUE(d->AllDayCB->isEnabled());
        // Keep duration with change start: change end is off limits.
        EXPECT_TRUE(d->ChangeStartCB->isEnabled());
        EXPECT_FALSE(d->ChangeEndCB->isEnabled());
        // The clicks walk through the enabling rule. Unticking the start frees the end; ticking
        // the end locks the start while the duration is kept; dropping the duration frees the
        // start again; with both ends ticked no duration is left to keep.
        d->ChangeStartCB->click();
        EXPECT_TRUE(d->ChangeEndCB->isEnabled());
        d->ChangeEndCB->click();
        EXPECT_FALSE(d->ChangeStartCB->isEnabled()) << "one end is set, the other follows";
        d->KeepDurationCB->click();
        d->ChangeStartCB->click();
        EXPECT_FALSE(d->KeepDurationCB->isEnabled()) << "both ends ticked";
        d->AllDayCB->click();
        EXPECT_FALSE(d->StartTimeCB->isEnabled()) << "no times for all-day";
        d->ShiftRB->click();
        EXPECT_FALSE(d->AllDayCB->isEnabled());
        EXPECT_TRUE(d->ShiftEd->isEnabled());
        d->CancelBtn->click();
    }));
    EXPECT_EQ(event->StartTime().Value(), TasksAt(2026, 1, 5, 9).Value()) << "Cancel changes no item";
    // The defaults shown for a negative value exist in the dialog only; opening and cancelling
    // three times has not written them back.
    EXPECT_EQ(Settings::TasksDate::Options.Get(), -7) << "and no setting";
}

// Both items get a 13:00 start but move by different amounts: the first goes 4 hours later, to
// 13:00-15:00, the second 1 hour earlier, to 13:00-14:00. The reminder at 8:45 moves the same 4
// hours as its item.
TEST_F(TasksMoveDlgDBTest, settingOneEndMovesTheOtherAndOnlyTheChosenParts) {
    TBaseTask* a = Add(itTask, TasksAt(2026, 2, 2, 9), TasksAt(2026, 2, 2, 11));
    TBaseTask* b = Add(itTask, TasksAt(2026, 2, 3, 14), TasksAt(2026, 2, 3, 15));
    TReminder* reminder = a->Reminders().AddNew();
    reminder->SetTime(TasksAt(2026, 2, 2, 8, 45));
    // Only the time of the start, the duration kept.
    ASSERT_TRUE(Run(IDs({a, b}), [](TTasksMoveDialog* d) {
        // Change start and keep duration are already ticked by default. This click unticks the
        // date part, so only the time is applied.
        d->StartDateCB->click();
        d->StartTimeCombo->SetTime(TDateTime::EncodeTime(13, 0, 0, 0));
        d->OKBtn->click();
    }));
    EXPECT_DOUBLE_EQ(a->StartTime().Value(), TasksAt(2026, 2, 2, 13).Value()) << "its own date";
    // Sums of day fractions are rarely exact in a double, so the comparison allows 1e-9 of a day,
    // less than a tenth of a millisecond.
    EXPECT_NEAR(a->EndTime().Value(), TasksAt(2026, 2, 2, 15).Value(), 1e-9);
    EXPECT_NEAR(b->StartTime().Value(), TasksAt(2026, 2, 3, 13).Value(), 1e-9);
    EXPECT_NEAR(b->EndTime().Value(), TasksAt(2026, 2, 3, 14).Value(), 1e-9);
    EXPECT_NEAR(reminder->Time().Value(), TasksAt(2026, 2, 2, 12, 45).Value(), 1e-9) << "the reminder follows";
    // The option value is a sum: 1 for change start, 2 for change end, 4 for keep duration.
    EXPECT_EQ(Settings::TasksDate::Options.Get(), 1 + 4);
    EXPECT_TRUE(TTasksMoveDialog::RunMemory().contains(QStringLiteral("ChangeStartCB")));

    // Only the date of the end, the start follows.
    ASSERT_TRUE(Run(IDs({a}), [](TTasksMoveDialog* d) {
        // The previous choices are remembered, so the start is still ticked and blocks the end. It
        // has to be unticked first, as a click on a disabled box does nothing.
        d->ChangeStartCB->click();
        d->ChangeEndCB->click();
        // Unticking the time leaves the end at 15:00, so item and reminder move by 8 whole days.
        d->EndTimeCB->click();
        d->EndDTP->setDate(QDate(2026, 2, 10));
        d->OKBtn->click();
    }));
    EXPECT_NEAR(a->EndTime().Value(), TasksAt(2026, 2, 10, 15).Value(), 1e-9) << "its own time of day";
    EXPECT_NEAR(a->StartTime().Value(), TasksAt(2026, 2, 10, 13).Value(), 1e-9);
    EXPECT_NEAR(reminder->Time().Value(), TasksAt(2026, 2, 10, 12, 45).Value(), 1e-9);
    EXPECT_EQ(Settings::TasksDate::Options.Get(), 2 + 4);
}

TEST_F(TasksMoveDlgDBTest, aToDoEndWithoutATimeEndsAtTheFollowingMidnight) {
    TBaseTask* timed = Add(itToDo, TasksAt(2026, 3, 1, 9), TasksAt(2026, 3, 2, 17));
    // An end at midnight on 4 March is how a to-do due on 3 March without a time is held.
    TBaseTask* cleared = Add(itToDo, TasksAt(2026, 3, 1), TasksAt(2026, 3, 4));
    ASSERT_TRUE(Run(IDs({timed}), [](TTasksMoveDialog* d) {
        d->ChangeStartCB->click();
        d->ChangeEndCB->click();
        d->EndDTP->setDate(QDate(2026, 3, 20));
        EXPECT_FALSE(d->EndTimeCombo->HasTime());
        d->OKBtn->click();
    }));
    EXPECT_NEAR(timed->EndTime().Value(), TasksAt(2026, 3, 21).Value(), 1e-9) << "the midnight after the date";
    // The kept duration (1 day 8 h) grew by a day: the old end had a time.
    EXPECT_NEAR(timed->StartTime().Value(), TasksAt(2026, 3, 21).Value() - (1 + 8 / 24.0) - 1, 1e-9);

    ASSERT_TRUE(Run(IDs({cleared}), [](TTasksMoveDialog* d) {
        EXPECT_TRUE(d->ChangeEndCB->isChecked()) << "the last choices";
        // The remembered end tick locks the start while the duration is kept, so the end is
        // unticked before the start is ticked.
        d->ChangeEndCB->click();
        d->ChangeStartCB->click();
        EXPECT_TRUE(d->ClearStartCB->isEnabled());
        d->ClearStartCB->click();
        EXPECT_FALSE(d->StartDateCB->isEnabled());
        d->OKBtn->click();
    }));
    EXPECT_TRUE(cleared->StartTime().IsEmpty());
    // Clearing the start leaves the due date alone, although keep duration is still ticked.
    EXPECT_NEAR(cleared->EndTime().Value(), TasksAt(2026, 3, 4).Value(), 1e-9);

    // The remembered clear box never clears the start of an event.
    ASSERT_TRUE(TTasksMoveDialog::RunMemory().contains(QStringLiteral("ClearStartCB")));
    // The clear box was left ticked by the to-do just edited; an event has no such row, so OK here
    // must not apply it.
    TBaseTask* event = Add(itTask, TasksAt(2026, 3, 5, 9), TasksAt(2026, 3, 5, 10));
    ASSERT_TRUE(Run(IDs({event}), [](TTasksMoveDialog* d) {
        EXPECT_FALSE(d->ClearStartCB->isChecked());
        d->OKBtn->click();
    }));
    EXPECT_FALSE(event->StartTime().IsEmpty());
}

TEST_F(TasksMoveDlgDBTest, shiftingMovesBothEndsByTheUnitAndKeepsAnEmptyStart) {
    TBaseTask* jan = Add(itTask, TasksAt(2026, 1, 31, 10), TasksAt(2026, 1, 31, 11));
    // A start of 0 is the empty date, which a shift must leave empty instead of counting from it.
    TBaseTask* noStart = Add(itToDo, 0, TasksAt(2026, 1, 10, 12));
    TReminder* reminder = noStart->Reminders().AddNew();
    reminder->SetTime(TasksAt(2026, 1, 10, 9));
    ASSERT_TRUE(Run(IDs({jan}), [](TTasksMoveDialog* d) {
        d->ShiftRB->click();
        d->ShiftEd->setValue(1);
        d->ShiftUnitCB->setCurrentIndex(3);
        d->OKBtn->click();
    }));
    // 31 January plus one month has no matching day, and 2026 is not a leap year, so the date
    // becomes 28 February while the time of day stays.
    EXPECT_NEAR(jan->StartTime().Value(), TasksAt(2026, 2, 28, 10).Value(), 1e-9) << "clamped to February";
    EXPECT_NEAR(jan->EndTime().Value(), TasksAt(2026, 2, 28, 11).Value(), 1e-9);
    // Shift mode is saved as 0, with none of the set-dates bits; that differs from a negative
    // value, which brings up the defaults.
    EXPECT_EQ(Settings::TasksDate::Options.Get(), 0);
    EXPECT_EQ(Settings::TasksDate::MoveUnit.Get(), 3);

    ASSERT_TRUE(Run(IDs({noStart}), [](TTasksMoveDialog* d) {
        EXPECT_TRUE(d->ShiftRB->isChecked()) << "the shift mode remembered";
        EXPECT_EQ(d->ShiftUnitCB->currentIndex(), 3);
        d->ShiftEd->setValue(90);
        d->ShiftUnitCB->setCurrentIndex(0);
        d->DirectionCB->setCurrentIndex(1);
        d->OKBtn->click();
    }));
    EXPECT_TRUE(noStart->StartTime().IsEmpty());
    // Going back 90 minutes takes the end from 12:00 to 10:30 and the reminder from 9:00 to 7:30.
    // With no start to measure by, the reminder uses the end's change.
    EXPECT_NEAR(noStart->EndTime().Value(), TasksAt(2026, 1, 10, 10, 30).Value(), 1e-9);
    EXPECT_NEAR(reminder->Time().Value(), TasksAt(2026, 1, 10, 7, 30).Value(), 1e-9) << "by the end's shift";
    EXPECT_TRUE(Settings::TasksDate::MoveBackward.Get());
    // The amount is saved as a positive number, and the direction is kept apart in MoveBackward.
    EXPECT_EQ(Settings::TasksDate::MoveValue.Get(), 90);
}

TEST_F(TasksMoveDlgDBTest, theInvitationQuestionIsAskedOnceAndUpdatesAreMailed) {
    const qint32 calendar = qint32(NewItemID(itCalendar));
    Exec(QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, ReadAccess, WriteAccess, LastChanged, "
                        "Name, Color, ReadOnly) values (%1, 1, -1, -1, current_timestamp, 'Work', 0, 0)")
             .arg(calendar));
    TTaskList events(*Main);
    QList<TBaseTask*> items;
    // Each meeting has a different participant, so the two recorded mails can be told apart.
    for (const char* name : {"ann", "bob"}) {
        TBaseTask* item = events.AddNew(itTask);
        item->SetidCalendar(calendar);
        item->SetTitle(QStringLiteral("Meeting"));
        item->SetEndTime(TasksAt(2026, 4, 1, 10));
        item->SetStartTime(TasksAt(2026, 4, 1, 9));
        TParticipant* p = item->Participants().AddNew();
        p->SetName(QString::fromLatin1(name));
        p->SetEmail(QString::fromLatin1(name) + QStringLiteral("@example.org"));
        p->SetStatus(tpsNeedsAction);
        // The items are stored before the recording mailer is installed, so only mail caused by
        // the move is recorded.
        item->Store(false);
        items << item;
    }
    QStringList mailed;
    SetMailAccountCheck([](TDB&, bool) { return true; });
    // Each mail is recorded as the item id, a colon and the recipients, with a suffix for
    // cancellations. The exact comparisons below therefore also show that updates were sent, not
    // cancellations.
    SetICalendarMailer([&](TDB&, const QString& IDs, const QString& Recipients, bool Cancel, TParticipantList&,
                           bool) { mailed << IDs + u':' + Recipients + (Cancel ? QStringLiteral(":cancel") : QString()); });
    TPromptAnswerer answers;
    // The answer is lined up beforehand because the question appears while ShowTasksMoveDialog is
    // still running.
    answers.AnswerButton(IDOK, true);
    // Run always passes the fixture's own list, so the dialog is armed by hand here for the
    // separate events list.
    auto handled = Once<TTasksMoveDialog>([](TTasksMoveDialog* d) {
        d->ShiftRB->click();
        d->ShiftEd->setValue(2);
        d->ShiftUnitCB->setCurrentIndex(1);
        d->OKBtn->click();
    });
    ASSERT_TRUE(ShowTasksMoveDialog(events, IDs({items[0], items[1]})));
    EXPECT_TRUE(*handled);
    EXPECT_EQ(answers.Calls().size(), 1) << "one question for all items";
    ASSERT_EQ(mailed.size(), 2);
    EXPECT_EQ(mailed[0], QString::number(items[0]->idItem()) + QStringLiteral(":ann <ann@example.org>"));
    EXPECT_EQ(mailed[1], QString::number(items[1]->idItem()) + QStringLiteral(":bob <bob@example.org>"));
    EXPECT_FALSE(items[0]->Modified()) << "a mailed item is stored";
    // Unit index 1 is hours, so a shift of 2 takes the 9:00 start to 11:00.
    EXPECT_NEAR(items[1]->StartTime().Value(), TasksAt(2026, 4, 1, 11).Value(), 1e-9);
}

} // namespace
