/*
 * Seeds calendars, events and series through a database connection and lets tests compare what the
 * planner shows with what is stored. Tests usually add rows first, while Main() hands out the
 * fixture's own connection; OpenCalendar then drops that connection and opens the main window, and
 * Main() switches to the window's one, so the same helpers work before and after. SetUp changes
 * shared state such as the clock, texts, settings and the module, and TearDown puts much of it
 * back once the window is gone. Meanwhile a timer answers the series question, which would
 * otherwise hold up the test.
 */
#pragma once
// The calendar module window opened through the real main window over an
// embedded program database, with the test clock on Wednesday 17 June 2026
// 10:00 and the month navigator's frames installed.

#include "modules/calendar/TasksForm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "modules/calendar/tests/ErrorBoxes.h"
#include "modules/calendar/tests/TasksPlannerProbe.h"
#include "modules/today/CalendarFrame.h"
#include "testing/TestSupport.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/forms/RBDlg2.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/tests/ShellDBFixture.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace calendarwindowtest {

// A TDateTime counts in days, so ten o'clock is the date plus 10.0 / 24. The floating literal
// matters: 10 / 24 in integers would be 0 and leave midnight.
inline const TDateTime TestNow = TDateTime::EncodeDate(2026, 6, 17) + 10.0 / 24;
inline const TDateTime TestToday = TDateTime::EncodeDate(2026, 6, 17);

// Adds the time as a fraction of a day: At(TestToday, 9, 30) adds 570 / 1440. Day must be a bare
// date, because a time already in it is added to and not replaced.
inline TDateTime At(TDateTime Day, int Hour, int Minute = 0) {
    return TDateTime(Day.Value() + (Hour * 60 + Minute) / 1440.0);
}

class TasksFormTest : public vexashelltest::ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        TDateTime::SetClockForTesting(TestNow);
        TasksModule::ResetForTesting();
        SetLangTexts({{80, QStringLiteral("Error")},
                      {244, QStringLiteral("Items: %d")},
                      {825, QStringLiteral("Week")},
                      {890, QStringLiteral("busy there")},
                      {891, QStringLiteral("overlaps another")},
                      {904, QStringLiteral("minutes|hours|days|months|years")},
                      {942, QStringLiteral("Previous %s")},
                      {943, QStringLiteral("Next %s")},
                      {944, QStringLiteral("day|week|month|year|period")},
                      {955, QStringLiteral("This occurrence|This and following|All")},
                      {956, QStringLiteral("Repeating event")},
                      {957, QStringLiteral("Change %s?")},
                      {969, QStringLiteral("weeks")},
                      {6429, QStringLiteral("default")}});
        Settings::Layout::CalendarCount.Set(2);
        TCalendarFrame::InstallFactory();
        InstallCalendarModule();
        Boxes = std::make_unique<TErrorBoxes>(Errors, 80);
        // The series question is answered as the user would: NextChoice's
        // option, or Cancel when it is negative.
        ChoiceAnswers = std::make_unique<QTimer>();
        // A modal dialog runs its own event loop, so this timer keeps firing while the call that
        // opened the dialog is still waiting for the answer.
        QObject::connect(ChoiceAnswers.get(), &QTimer::timeout, [this] {
            TRBDialog2* d = vexauitest::VisibleTopLevel<TRBDialog2>();
            // The mark sits on the dialog itself, so a dialog still visible at the next 10 ms tick
            // is not clicked twice, while a new one is answered afresh.
            if (!d || d->property("Answered").toBool()) return;
            d->setProperty("Answered", true);
            QRadioButton* radios[] = {d->RadioButton1, d->RadioButton2, d->RadioButton3};
            ChoiceTexts.clear();
            for (QRadioButton* r : radios)
                if (!r->isHidden()) ChoiceTexts << r->text();
            if (NextChoice < 0 || NextChoice > 2) {
                d->CancelBtn->click();
                return;
            }
            // NextChoice counts all three buttons, hidden ones too, whereas ChoiceTexts leaves the
            // hidden ones out; the two positions agree only while no earlier button is hidden.
            radios[NextChoice]->setChecked(true);
            d->OKBtn->click();
        });
        ChoiceAnswers->start(10);
    }
    void TearDown() override {
        // The window goes first, while the timer and the error boxes still exist, and the module
        // is reset only when no window is left.
        Form.reset();
        Own.reset();
        ChoiceAnswers.reset();
        Boxes.reset();
        TasksModule::ResetForTesting();
        SetCalendarFrameFactory({});
        // Settings outlive a test, so these return to their defaults here. A test that changes any
        // other setting must reset it itself, as the splitter test does with TasksHeight.
        for (auto* s : {&Settings::Tasks::WeekViewDays, &Settings::Tasks::MonthViewWeeks,
                        &Settings::Tasks::YearViewMonths, &Settings::Tasks::FirstDay,
                        &Settings::Tasks::FilterType, &Settings::Tasks::MonthTodayMode,
                        &Settings::Layout::CalendarCount})
            s->Reset();
        TDateTime::ReleaseClockForTesting();
        ShellDBTest::TearDown();
    }

    // Opens the database with the calendar as the shown module.
    TTasksForm* OpenCalendar() {
        // Ends the fixture's connection before the window opens its own, so a reference taken from
        // Main() earlier must not be used after this call. The result is null when opening fails,
        // which callers assert.
        Own.reset();
        if (!Open(1)) return nullptr;
        Form->resize(1200, 900);
        Form->show();
        return Window();
    }
    // Needs Form to exist already; the cast gives null if slot 1 holds another kind of window.
    TTasksForm* Window() const { return dynamic_cast<TTasksForm*>(Form->FForms[1]); }
    // The main window's connection once it is open, before that one of the test's.
    TDB& Main() {
        if (MainDatabase() && MainDatabase()->Connected()) return *MainDatabase();
        if (!Own) Own = Connect(QStringLiteral("SYSDBA"));
        return *Own;
    }
    std::unique_ptr<TDB> Own;

    qint32 AddCalendar(const QString& Name, TColor Color = 0xFF0000, bool Selected = true) {
        TCalendarList list(Main());
        TCalendar* c = list.AddNew();
        c->SetName(Name);
        c->SetColor(qint32(Color));
        c->SetSelected(Selected);
        c->Store(false);
        return qint32(c->idItem());
    }
    // Busy is stored as the event's exclusive flag. The list lives only inside this call, so
    // callers keep the ID and not the item.
    qint64 AddEvent(qint32 Calendar, const QString& Title, TDateTime Start, TDateTime End, bool Busy = false,
                    bool AllDay = false) {
        TTaskList list(Main());
        TTask* e = list.AddNew();
        e->SetidCalendar(Calendar);
        e->SetTitle(Title);
        e->SetStartTime(Start);
        e->SetEndTime(End);
        e->SetExclusive(Busy);
        e->SetAllDay(AllDay);
        e->Store(false);
        return e->idItem();
    }
    // A daily series of Count occurrences from Start (the master first).
    qint64 AddSerie(qint32 Calendar, const QString& Title, TDateTime Start, int Count) {
        // The master is stored before its rule is filled in and once more afterwards. The rule
        // takes only the date, the time staying in the master: Count 3 from 17 June 9:00 means
        // one-hour events on 17, 18 and 19 June.
        TTaskList list(Main());
        TTask* master = list.AddNew();
        master->SetidCalendar(Calendar);
        master->SetTitle(Title);
        master->SetStartTime(Start);
        master->SetEndTime(Start + 1.0 / 24);
        master->Store(false);
        TTaskRepeatInfo& rule = master->RepeatInfo();
        rule.SetStartDate(Start.DatePart());
        rule.SetRepeatType(rtDaily);
        rule.SetOccurCount(Count);
        rule.Store(false);
        master->Store(false);
        return master->idItem();
    }
    // The titles of the plan items shown, in the source's order.
    QStringList Shown() const { return calendarprobe::ShownTitles(*Window()); }
    // Handles events until the titles match or Ms runs out, then returns false. Both lists are
    // sorted, so order is ignored, but a duplicate or an extra title still counts as a difference.
    bool WaitShown(const QStringList& Titles, int Ms = 10000) {
        return vexatest::ProcessUntil(
            [&] {
                QStringList now = Shown();
                now.sort();
                QStringList want = Titles;
                want.sort();
                return now == want;
            },
            Ms);
    }
    // Reads the stored row and not the plan item, so a test can tell a change on screen from one
    // that reached the database.
    TDateTime StartOf(qint64 ID) {
        return Main().ReadFieldAsDateTime(QStringLiteral("select StartTime from Tasks where idTask=:P0"), ID);
    }

    // Declared before Boxes, which is built with it, so it is destroyed after Boxes.
    QStringList Errors;
    std::unique_ptr<TErrorBoxes> Boxes;
    std::unique_ptr<QTimer> ChoiceAnswers;
    QStringList ChoiceTexts;
    // Set this before the action that raises the question; 0 picks RadioButton1.
    int NextChoice = 0;
};

} // namespace calendarwindowtest
