// The reminder window on the offscreen platform over a real program
// database, with the scheduler on its own connection and the test clock:
// showing without activation and flashing, snooze (recent durations, an
// exact time, the return at the snooze time, the rollback of a failing
// write), dismiss all on the snoozed tab, open and go to, the actions
// offered, row heights and re-captioning; and the whole way from an event
// stored through the item model to the main window's status bar.
#include "modules/calendar/reminders/ReminderForm.h"
#include "modules/calendar/reminders/ReminderView.h"
#include "modules/calendar/reminders/sound/DefaultSound.h"
#include "modules/calendar/reminders/tests/ReminderWindowFixture.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBDatabase.h"
#include "core/items/BaseTask.h"
#include "core/items/Note.h"
#include "core/items/Reminder.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/tests/FormsDBFixture.h"
#include "ui/shell/ReminderShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/tests/ShellDBFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

using Reminders::TReminder;
using Reminders::TReminderForm;
using Reminders::TReminderScheduler;
using Reminders::TReminderWindowHost;

using reminderwindowtest::At;
using reminderwindowtest::SetWindowLangTexts;
using reminderwindowtest::TestNow;

// ---- The window over a database ----------------------------------------------------------

class ReminderWindowTest : public vexauitest::FormsDBTest {
protected:
    // The recorders and the window host are in place before AfterOpen, because opening the
    // database can already show reminders that fired earlier, and those calls have to reach this
    // fixture. The clock is pinned first so that nothing is planned by the real time.
    void SetUp() override {
        FormsDBTest::SetUp();
        SetWindowLangTexts();
        TDateTime::SetClockForTesting(TestNow);
        Settings::Options::RemShowItemMode.Reset();
        Settings::Options::RemAlwaysOnTop.Reset();
        Settings::Options::DisableTooltips.Set(true);
        Scheduler = std::make_unique<TReminderScheduler>();
        Scheduler->Services().PlaySound = [this](const QString& File) { Sounds << File; };
        Scheduler->Services().OpenLink = [](const QString&) { return true; };
        Host = std::make_unique<TReminderWindowHost>(*Scheduler);
        auto& services = Host->Services();
        services.Alert = [this](QWidget*) { ++Alerts; };
        services.StatusCount = [this](int Count) { StatusCounts << Count; };
        services.EditItem = [this](qint64 ID) { Edited << ID; };
        services.SelectRecord = [this](int Module, qint64 ID) { Selected << qMakePair(Module, ID); };
        services.UpdateActiveModule = [this] { ++ModuleReloads; };
        Calendar = reminderwindowtest::InsertCalendar(*Main, QStringLiteral("Work"));
        Scheduler->AfterOpen(*Main);
        Scheduler->StartThreads();
    }
    void TearDown() override {
        // The host was built on a reference to the scheduler, so it goes first, while the
        // scheduler still exists.
        Host.reset();
        Scheduler->StopThreads();
        Scheduler->BeforeClose();
        Scheduler.reset();
        // Options and layout values are shared by the whole process. Those a test may have changed
        // are put back here, so that the next test doesn't depend on the order of the run.
        Settings::Options::RemShowItemMode.Reset();
        Settings::Options::RemAlwaysOnTop.Reset();
        Settings::Options::DisableTooltips.Reset();
        Settings::Layout::ReminderMaximized.Reset();
        Settings::Layout::FontSize.Reset();
        SetScreenListProvider({});
        TDateTime::ReleaseClockForTesting();
        FormsDBTest::TearDown();
    }

    // An event of the default calendar with one reminder.
    qint64 AddEvent(const QString& Title, TDateTime Start, TDateTime RemindAt) {
        // The list is local, so the event pointer is used only inside this function and the caller
        // gets just the id.
        TBaseTaskList list(*Main, itTask);
        TBaseTask* event = list.AddNew(itTask);
        event->SetidCalendar(Calendar);
        event->SetTitle(Title);
        event->SetStartTime(Start);
        // TDateTime counts in days, so 1.0 / 24 is one hour; elsewhere in these tests n / 1440
        // stands for n minutes.
        event->SetEndTime(Start + 1.0 / 24);
        // The reminder is added before Store, so that the one call writes the event together with
        // it.
        event->Reminders().AddNew()->SetTime(RemindAt);
        event->Store(false);
        return event->idItem();
    }
    qint64 AddNote(const QString& Title, TDateTime RemindAt) {
        TNoteList list(*Main);
        TNote* note = list.AddNew();
        note->SetTitle(Title);
        // A note has a single reminder, reached by Reminder(), where an event has a list of them
        // to add to.
        note->Reminder().SetTime(RemindAt);
        note->Store(false);
        return note->idItem();
    }
    // Moves the clock and lets the scheduler plan, as the stored items'
    // database event would.
    void Advance(TDateTime To) {
        // The clock moves first because the planning reads it. A reminder due at or before the new
        // time fires within RemindersChanged, so tests look at the window right after this call
        // without running the event loop.
        TDateTime::SetClockForTesting(To);
        Scheduler->RemindersChanged();
    }
    // Null until the window is first needed, and null again once the host or the database has
    // closed, so tests assert it before using it.
    TReminderForm* Form() const { return Host->Form(); }
    // Gives 0 both for an empty list and for no window at all; a test that cares about the
    // difference checks Form() as well.
    int Rows() const { return Form() ? Form()->RemindersVT->model()->rowCount() : 0; }
    // The state of this user's row of a reminder: -1 pending (no row).
    int UserStatus(qint64 idReminder) {
        // Reads through a fresh connection, which sees committed rows only. A write still open in
        // the scheduler's transaction therefore doesn't count as stored. The values met in these
        // tests are 0 for snoozed, 1 for fired and 2 for dismissed.
        auto reader = Connect(QStringLiteral("SYSDBA"));
        TDB& db = *reader;
        TSQL& q = *db.ExecReadSQL(
            QStringLiteral("select count(*), max(Status) from ReminderUserData where idReminder=") +
            QString::number(idReminder));
        // An aggregate query returns one row even when nothing matches, so the count, not an
        // end-of-data check, tells a reminder without a row from one whose status is 0.
        const int rows = q.Fields(0).AsInteger();
        const int status = q.Fields(1).AsInteger();
        q.Close();
        return rows == 0 ? -1 : status;
    }
    TDateTime UserShowTime(qint64 idReminder) {
        // As in UserStatus, a separate connection proves that the snooze time was committed and is
        // not merely held in memory.
        auto reader = Connect(QStringLiteral("SYSDBA"));
        return reader->ReadFieldAsDateTime(
            QStringLiteral("select ShowTime from ReminderUserData where idReminder=:P0"), idReminder);
    }
    qint64 ReminderOf(qint64 idItem) {
        // The idTask column holds the item's id for notes too, so this serves both kinds. Ask
        // before the item is completed: completing it deletes these rows, and the id could no
        // longer be looked up.
        return Main->ReadFieldAsInt64(QStringLiteral("select idReminder from Reminders where idTask=:P0"),
                                      idItem);
    }
    void SelectAllRows() { Form()->RemindersVT->selectAll(); }

    qint32 Calendar = 0;
    // Declared before Host, so that if TearDown doesn't get to free them, the members' reverse
    // destruction order still removes the host before the scheduler it refers to.
    std::unique_ptr<TReminderScheduler> Scheduler;
    std::unique_ptr<TReminderWindowHost> Host;
    QStringList Sounds;
    int Alerts = 0;
    // Every count sent to the status bar in turn; the last entry is what the user would see now.
    QList<int> StatusCounts;
    QList<qint64> Edited;
    QList<QPair<int, qint64>> Selected;
    int ModuleReloads = 0;
};

// Follows one reminder from firing to its window, then turns keep on top on and off again to see
// that changing the window's flags loses nothing.
TEST_F(ReminderWindowTest, firstReminderShowsWithoutTakingTheFocusAndFlashes) {
    AddEvent(QStringLiteral("Dentist"), At(2026, 3, 10, 12, 30), At(2026, 3, 10, 12, 15));
    // The clock is set to exactly the reminder's time, so this also pins the boundary: a reminder
    // is due at its minute, not only after it.
    Advance(At(2026, 3, 10, 12, 15));
    ASSERT_TRUE(Form());
    EXPECT_TRUE(Form()->isVisible());
    EXPECT_FALSE(Form()->parentWidget()) << "a window of its own, beside the main window";
    EXPECT_TRUE(Form()->testAttribute(Qt::WA_ShowWithoutActivating));
    // The offscreen platform activates every window it shows; what the
    // program controls is the request its native window carries.
    ASSERT_TRUE(Form()->windowHandle());
    EXPECT_TRUE(Form()->windowHandle()->property("_q_showWithoutActivating").toBool());
    EXPECT_FALSE(Form()->windowFlags() & Qt::WindowStaysOnTopHint) << "keep on top is off by default";
    EXPECT_EQ(Alerts, 1);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Form()->windowTitle(), QStringLiteral("1 Reminder(s)"));
    ASSERT_FALSE(StatusCounts.isEmpty());
    EXPECT_EQ(StatusCounts.last(), 1);
    EXPECT_TRUE(Form()->ListedReminders().front()->TaskText.startsWith(QStringLiteral("Dentist")));

    // Keep on top: the window stays where it is, shown, with its list.
    const QRect place = Form()->geometry();
    // Qt hides a widget when its window flags change, so the pin button has to show the window
    // again. The checks below cover what such a re-show could lose: visibility, place, rows,
    // columns and the request not to activate.
    Form()->PinBtn->click();
    EXPECT_TRUE(Settings::Options::RemAlwaysOnTop.Get());
    EXPECT_TRUE(Form()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Form()->PinBtn->isChecked());
    EXPECT_TRUE(Form()->isVisible());
    EXPECT_EQ(Form()->geometry(), place);
    EXPECT_EQ(Rows(), 1);
    EXPECT_TRUE(Form()->CurrentView()) << "the columns survive the re-show";
    EXPECT_TRUE(Form()->windowHandle()->property("_q_showWithoutActivating").toBool());
    Form()->PinBtn->click();
    EXPECT_FALSE(Form()->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ReminderWindowTest, theButtonsGrowToCaptionsLongerThanTheirWidth) {
    AddEvent(QStringLiteral("Dentist"), At(2026, 3, 10, 12, 30), At(2026, 3, 10, 12, 15));
    Advance(At(2026, 3, 10, 12, 15));
    ASSERT_TRUE(Form());
    // A wide window leaves the layout room to grow the buttons, so a button that is still too
    // narrow can't be blamed on lack of space.
    Form()->resize(1200, Form()->height());
    // Captions of another language, longer than any English one.
    for (QPushButton* button : {Form()->RemindBtn, Form()->DismissBtn, Form()->DismissAllBtn})
        button->setText(QStringLiteral("Erneut erinnern in etwas mehr als:"));
    // New captions only mark the layout as outdated. It is activated at once and the pending
    // events are run, as otherwise the widths read below could be those of the old captions.
    Form()->layout()->activate();
    QCoreApplication::processEvents();
    for (QPushButton* button : {Form()->RemindBtn, Form()->DismissBtn, Form()->DismissAllBtn})
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text())) << button->objectName().toStdString();
}

// The life of a snooze: the fired reminder goes back to waiting with a new time, its window hides,
// and the scheduler's timer later brings it back as a normal active reminder.
TEST_F(ReminderWindowTest, snoozingTheOnlyActiveReminderHidesTheWindowUntilTheSnoozeTime) {
    const qint64 event = AddEvent(QStringLiteral("Call back"), At(2026, 3, 10, 13), At(2026, 3, 10, 12, 5));
    Advance(At(2026, 3, 10, 12, 5));
    ASSERT_EQ(Rows(), 1);
    const qint64 reminder = ReminderOf(event);
    EXPECT_EQ(UserStatus(reminder), 1);

    // The duration is a fraction of a day, counted from the clock: 12:05 plus 10 / 1440 gives
    // 12:15, the time expected in the database below.
    Form()->SnoozeSelected(10.0 / 1440);
    EXPECT_FALSE(Form()->isVisible()) << "nothing left on the active tab";
    EXPECT_EQ(UserStatus(reminder), 0);
    // Times are floating-point days, so they are compared with a tolerance; 1e-7 of a day is
    // roughly 9 milliseconds.
    EXPECT_NEAR(UserShowTime(reminder).Value(), At(2026, 3, 10, 12, 15).Value(), 1e-7);
    EXPECT_EQ(Scheduler->NextReminderID(), reminder) << "the timer waits for the snooze time";
    EXPECT_EQ(StatusCounts.last(), 0);

    // The timer's tick at the snooze time brings it back on the active tab.
    const int soundsBefore = int(Sounds.size());
    // Only the clock moves here. Unlike Advance, nothing tells the scheduler to plan, so the
    // return depends on its own timer, which needs the event loop that ProcessUntil runs.
    TDateTime::SetClockForTesting(At(2026, 3, 10, 12, 15));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form()->isVisible() && Rows() == 1; }, 2000));
    EXPECT_EQ(Form()->TabIndex(), 0);
    EXPECT_FALSE(Form()->ListedReminders().front()->Snoozed);
    EXPECT_FALSE(Form()->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(UserStatus(reminder), 1);
    EXPECT_EQ(int(Sounds.size()), soundsBefore + 1) << "a snoozed reminder sounds again";
}

TEST_F(ReminderWindowTest, dismissAllOnTheSnoozedTabLeavesTheActiveReminders) {
    const qint64 first = AddEvent(QStringLiteral("First"), At(2026, 3, 10, 14), At(2026, 3, 10, 12, 1));
    const qint64 second = AddEvent(QStringLiteral("Second"), At(2026, 3, 10, 15), At(2026, 3, 10, 12, 2));
    // Both reminders, 12:01 and 12:02, are due at 12:02 and fire in the one planning.
    Advance(At(2026, 3, 10, 12, 2));
    ASSERT_EQ(Rows(), 2);
    // Snooze the first one only.
    for (int row = 0; row < Rows(); ++row)
        if (Form()->ListedReminders()[size_t(row)]->idTask == first)
            Form()->RemindersVT->selectionModel()->setCurrentIndex(
                Form()->RemindersVT->model()->index(row, 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Sixty minutes puts the first reminder off until 13:02. It leaves the active tab, and the
    // window stays because the second one is still there.
    Form()->SnoozeSelected(60.0 / 1440);
    ASSERT_TRUE(Form()->isVisible());
    EXPECT_EQ(Rows(), 1);
    // The caption carries a count only while something is snoozed: it is "Snoozed (1)" here and
    // plain "Snoozed" after the dismissal below.
    EXPECT_EQ(Form()->TabCaption(1), QStringLiteral("Snoozed (1)"));

    Form()->ChooseTab(1);
    ASSERT_EQ(Form()->TabIndex(), 1);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Form()->ListedReminders().front()->idTask, first);
    // Dismiss all takes the reminders of the chosen tab, not everything that is due, so the choice
    // of tab above decides what is lost.
    Form()->DismissAll();
    EXPECT_EQ(UserStatus(ReminderOf(first)), 2);
    EXPECT_EQ(UserStatus(ReminderOf(second)), 1) << "the active tab's reminder stays fired";
    EXPECT_TRUE(Form()->isVisible()) << "active reminders remain";
    EXPECT_EQ(Scheduler->ActiveCount(), 1);
    EXPECT_EQ(Scheduler->SnoozedCount(), 0);
    EXPECT_EQ(Form()->TabCaption(1), QStringLiteral("Snoozed"));
    // One reload over the snooze and the dismissal together.
    EXPECT_EQ(ModuleReloads, 1);
    EXPECT_EQ(StatusCounts.last(), 1);
}

TEST_F(ReminderWindowTest, recentSnoozeDurationsAreThreeAtMostAndKeptPerDatabase) {
    // Stored before the window exists, since the window takes the list from the database when it
    // is built. Of the four entries "abc" is no number and -5 and 0 are not positive, which leaves
    // 45.
    WriteParam2(*Main, QStringLiteral("LastReminders"), QStringLiteral("abc,-5,0,45"), 0);
    AddEvent(QStringLiteral("Meeting"), At(2026, 3, 10, 14), At(2026, 3, 10, 12, 1));
    Advance(At(2026, 3, 10, 12, 1));
    ASSERT_TRUE(Form());
    EXPECT_EQ(Form()->LastReminders(), QStringList{QStringLiteral("45")})
        << "no numbers and no positive ones dropped";
    // The recent duration leads and the fixed ones follow from 5 minutes up.
    EXPECT_EQ(Form()->SnoozeMinutes().mid(0, 3), (QList<int>{45, 5, 10}));

    // Looks the entry up by its minutes because each choice reorders the list and makes earlier
    // indexes stale. A failing ASSERT leaves only this lambda, not the whole test.
    auto choose = [&](int Minutes) {
        const int index = Form()->SnoozeMinutes().indexOf(Minutes);
        ASSERT_GE(index, 0) << Minutes;
        Form()->SnoozeListChosen(index);
    };
    // Choosing a duration moves it to the front and drops what exceeds three. From 45 the list
    // becomes 15,45, then 120,15,45, then 1440,120,15 and last 30,1440,120. It doesn't snooze yet;
    // the button does that.
    choose(15);
    EXPECT_EQ(Form()->SnoozeMinutes().front(), 15) << "the chosen duration is what the button applies";
    choose(120);
    choose(1440);
    choose(30);
    EXPECT_EQ(Form()->LastReminders(),
              (QStringList{QStringLiteral("30"), QStringLiteral("1440"), QStringLiteral("120")}));
    const QList<int> offered = Form()->SnoozeMinutes();
    EXPECT_EQ(offered.mid(0, 3), (QList<int>{30, 1440, 120}));
    EXPECT_EQ(offered.count(30), 1) << "a recent duration is not offered twice";
    // All three recent durations are also fixed ones, so the sum is 3 + 15 - 3 + 1 = 16 entries.
    EXPECT_EQ(offered.size(), 3 + 15 - 3 + 1) << "recent, the fixed ones not among them, custom";
    // The custom entry has no duration of its own and is marked by 0, which is why the loop below
    // stops before the last entry.
    EXPECT_EQ(offered.last(), 0);
    for (int minutes : offered.mid(0, offered.size() - 1))
        EXPECT_GT(minutes, 0);

    // The button snoozes by the first entry.
    const qint64 reminder = Form()->ListedReminders().front()->idReminder;
    // The clock stands at 12:01 and the first entry is 30, so the reminder returns at 12:31.
    Form()->SnoozeButtonClick();
    EXPECT_NEAR(UserShowTime(reminder).Value(), At(2026, 3, 10, 12, 31).Value(), 1e-7);
    // Hidden: stored in the database for the next window.
    EXPECT_FALSE(Form()->isVisible());
    EXPECT_EQ(ReadParam2(*Main, QStringLiteral("LastReminders"), 0), QStringLiteral("30,1440,120"));
    // Closing the host frees the window; the next show builds a new one, which can know the
    // durations only from the database.
    Host->Close();
    Host->ShowReminderWindow(true, true);
    EXPECT_EQ(Form()->SnoozeMinutes().mid(0, 3), (QList<int>{30, 1440, 120}));
    // The database closing with the window open keeps the latest choice too.
    choose(45);
    // The preceding choice of 45 pushes 120 out, giving 45,30,1440. TearDown calls BeforeClose
    // once more, so it has to bear being called with the window already gone.
    Scheduler->BeforeClose();
    EXPECT_FALSE(Form());
    EXPECT_EQ(ReadParam2(*Main, QStringLiteral("LastReminders"), 0), QStringLiteral("45,30,1440"));
}

// The custom entry asks for a time through the SelectSnoozeTime service, which is replaced here by
// functions that answer at once, first with an exact time and then with a cancel.
TEST_F(ReminderWindowTest, customSnoozeToAnExactTimeStoresThatTime) {
    const qint64 event = AddEvent(QStringLiteral("Review"), At(2026, 3, 10, 16), At(2026, 3, 10, 12, 1));
    Advance(At(2026, 3, 10, 12, 1));
    ASSERT_EQ(Rows(), 1);
    TDateTime offeredBefore, offeredExact;
    // Both parameters work in two directions: they arrive with the values to offer and leave with
    // the choice. Setting Before to 0 says that Exact is the one to use.
    Host->Services().SelectSnoozeTime = [&](QWidget*, TDateTime& Before, TDateTime& Exact) {
        offeredBefore = Before;
        offeredExact = Exact;
        Before = 0;
        Exact = At(2026, 3, 11, 8, 30);
        return true;
    };
    // The custom entry is the last one. Unlike a plain duration, choosing it snoozes straight away
    // when the service returns true.
    Form()->SnoozeListChosen(Form()->RemindCB->count() - 1);
    EXPECT_NEAR(offeredBefore.Value(), 5.0 / 1440, 1e-9) << "the first duration is offered";
    EXPECT_NEAR(offeredExact.Value(), At(2026, 3, 10, 12, 1).Value(), 1e-9) << "and now as the exact time";
    const qint64 reminder = ReminderOf(event);
    EXPECT_EQ(UserStatus(reminder), 0);
    // Durations and dates share one number. A small value such as 10 / 1440 is added to now, while
    // the day number of a date in 2026 is far above 1000 and is stored as it stands.
    EXPECT_NEAR(UserShowTime(reminder).Value(), At(2026, 3, 11, 8, 30).Value(), 1e-7)
        << "a value above 1000 is a date, not days";
    EXPECT_TRUE(Form()->LastReminders().isEmpty()) << "an exact time is no duration to remember";

    // Cancel changes nothing.
    Host->ShowReminderWindow(true, true);
    Host->Services().SelectSnoozeTime = [](QWidget*, TDateTime&, TDateTime&) { return false; };
    // The reminder is snoozed by now, so the list is switched to the snoozed tab and filled again;
    // on the active tab there would be no row for the cancelled choice to leave alone.
    Form()->SetTabIndex(1);
    Form()->FillList(0);
    ASSERT_EQ(Rows(), 1);
    Form()->SnoozeListChosen(Form()->RemindCB->count() - 1);
    EXPECT_NEAR(UserShowTime(reminder).Value(), At(2026, 3, 11, 8, 30).Value(), 1e-7);
}

// Three items cover the cases: an event allows both commands, a note can be deleted but not
// completed, and a read-only item allows neither. The commands are then carried out on the event
// and the note.
TEST_F(ReminderWindowTest, markCompleteAndDeleteAreOfferedAsTheItemAllows) {
    const qint64 event = AddEvent(QStringLiteral("Event"), At(2026, 3, 10, 14), At(2026, 3, 10, 12, 1));
    const qint64 note = AddNote(QStringLiteral("Note"), At(2026, 3, 10, 12, 2));
    const qint64 locked = AddEvent(QStringLiteral("Locked"), At(2026, 3, 10, 15), At(2026, 3, 10, 12, 3));
    Advance(At(2026, 3, 10, 12, 3));
    ASSERT_EQ(Rows(), 3);
    // The flag is set on the reminder object in memory, not in the database, and before any row is
    // selected, because the menu is judged by the selected reminder.
    for (TReminder* r : Form()->ListedReminders())
        if (r->idTask == locked) r->ReadOnly = true;
    struct Case {
        qint64 Item;
        bool Complete, Delete;
    } cases[] = {{event, true, true}, {note, false, true}, {locked, false, false}};
    for (const Case& c : cases) {
        // The list is fetched afresh and searched by item id, so the test doesn't rely on the
        // order in which the window sorts its rows.
        const std::vector<TReminder*> rows = Form()->ListedReminders();
        const auto at =
            std::find_if(rows.begin(), rows.end(), [&](TReminder* r) { return r->idTask == c.Item; });
        ASSERT_NE(at, rows.end());
        // Making the row current updates the menu entries; without it the checks would look at the
        // state left by the previous case.
        Form()->RemindersVT->selectionModel()->setCurrentIndex(
            Form()->RemindersVT->model()->index(int(at - rows.begin()), 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        EXPECT_EQ(Form()->MarkCompleteMI->isEnabled(), c.Complete) << c.Item;
        EXPECT_EQ(Form()->DeleteMI->isEnabled(), c.Delete) << c.Item;
    }

    // Mark complete: the item is completed, which takes its reminders away.
    const qint64 eventReminder = ReminderOf(event);
    const std::vector<TReminder*> rows = Form()->ListedReminders();
    const auto at = std::find_if(rows.begin(), rows.end(), [&](TReminder* r) { return r->idTask == event; });
    Form()->RemindersVT->selectionModel()->setCurrentIndex(
        Form()->RemindersVT->model()->index(int(at - rows.begin()), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Form()->MarkComplete();
    EXPECT_EQ(
        Main->ReadFieldAsInteger(QStringLiteral("select Completion from Tasks where idTask=:P0"), event),
        100);
    EXPECT_EQ(
        Main->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idTask=:P0"), event),
        0);
    EXPECT_EQ(UserStatus(eventReminder), -1) << "and this user's row with them";
    EXPECT_EQ(Rows(), 2);

    // Delete: the note goes to the trash, its reminder is dismissed.
    const qint64 noteReminder = ReminderOf(note);
    // Fetched again: completing the event removed its reminder, so the pointers of the earlier
    // vector can't be relied on.
    const std::vector<TReminder*> left = Form()->ListedReminders();
    const auto noteRow =
        std::find_if(left.begin(), left.end(), [&](TReminder* r) { return r->idTask == note; });
    ASSERT_NE(noteRow, left.end());
    Form()->RemindersVT->selectionModel()->setCurrentIndex(
        Form()->RemindersVT->model()->index(int(noteRow - left.begin()), 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Form()->DeleteItems();
    // The editing view leaves out reminders of trashed items, while the table read next still has
    // the note. Together they tell a move to the trash from a real deletion.
    EXPECT_EQ(Main->ReadFieldAsInteger(
                  QStringLiteral("select count(*) from ReminderEditView where idTask=:P0"), note),
              0)
        << "in the trash";
    EXPECT_EQ(Main->ReadFieldAsInteger(QStringLiteral("select count(*) from Notes where idNote=:P0"), note),
              1)
        << "not purged";
    // The row stays and is marked dismissed, in contrast to the completed event, whose row went
    // away and reads as -1.
    EXPECT_EQ(UserStatus(noteReminder), 2);
    EXPECT_EQ(Rows(), 1);
}

// Opens the window by command with nothing due, from saved settings that can't be used as they
// are: a place off the screen, a size that is too small and a font that is too large.
TEST_F(ReminderWindowTest, theCommandPlacesTheWindowOnAScreenWithItsFontHeldToTheCap) {
    // One fixed screen of 1600 by 900 makes the placement independent of the machine that runs the
    // test.
    SetScreenListProvider([] { return QList<QRect>{QRect(0, 0, 1600, 900)}; });
    // Left of and below that screen, and only 100 by 50, so both the position and the least size
    // of 660 by 160 have to be corrected.
    Settings::Layout::SetWindowBounds(QStringLiteral("Reminder"), QRect(-5000, 4000, 100, 50));
    Settings::Layout::FontSize.Set(20);
    Settings::Options::RemAlwaysOnTop.Set(true);
    Host->ShowReminderWindow(true, true);
    ASSERT_TRUE(Form());
    EXPECT_TRUE(Form()->isVisible());
    EXPECT_TRUE(Form()->windowFlags() & Qt::WindowStaysOnTopHint) << "kept on top from the first show";
    EXPECT_TRUE(Form()->PinBtn->isChecked());
    const QRect shown = Form()->geometry();
    // Asks for an overlap with the screen only, not that the whole window fits on it.
    EXPECT_TRUE(QRect(0, 0, 1600, 900).intersects(shown)) << "pulled onto the screen";
    EXPECT_GE(shown.width(), 660);
    EXPECT_GE(shown.height(), 160);
    EXPECT_EQ(Form()->font().pointSize(), 12) << "sizes above 11 are taken as 12";
    // Nothing due: the window is there, its commands are not.
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(Form()->DismissAllBtn->isEnabled());
    EXPECT_FALSE(Form()->RemindersVT->isEnabled());
    EXPECT_EQ(StatusCounts.last(), 0);

    // A reminder fired while the main window has a modal dialog: the show
    // button waits for it.
    bool mainEnabled = false;
    // The function reads the local variable by reference, so changing mainEnabled later changes
    // the answer at the next tick without another assignment.
    Host->Services().MainWindowEnabled = [&] { return mainEnabled; };
    AddEvent(QStringLiteral("Call"), At(2026, 3, 10, 13), At(2026, 3, 10, 12, 1));
    Advance(At(2026, 3, 10, 12, 1));
    ASSERT_EQ(Rows(), 1);
    EXPECT_TRUE(Form()->RemindersVT->isEnabled()) << "the first reminder gives the commands back";
    EXPECT_TRUE(Form()->DismissAllBtn->isEnabled());
    // The tick is called directly rather than waited for. It follows the main window's state for
    // the show button only; dismissing stays possible while a dialog is open.
    Form()->TimerTick();
    EXPECT_FALSE(Form()->ShowBtn->isEnabled());
    EXPECT_TRUE(Form()->DismissBtn->isEnabled());
    mainEnabled = true;
    Form()->TimerTick();
    EXPECT_TRUE(Form()->ShowBtn->isEnabled());
}

TEST_F(ReminderWindowTest, headerClicksSortTheListByTheViewAndTheOrderIsKept) {
    // Alphabetical and chronological orders differ.
    AddEvent(QStringLiteral("Beta"), At(2026, 3, 10, 13), At(2026, 3, 10, 12, 1));
    AddEvent(QStringLiteral("Alpha"), At(2026, 3, 10, 15), At(2026, 3, 10, 12, 1));
    AddEvent(QStringLiteral("Gamma"), At(2026, 3, 10, 14), At(2026, 3, 10, 12, 1));
    // All three share the reminder time 12:01, so the start times 13:00, 14:00 and 15:00 alone
    // decide the first order.
    Advance(At(2026, 3, 10, 12, 1));
    ASSERT_EQ(Rows(), 3);
    auto order = [&] {
        QStringList titles;
        for (TReminder* r : Form()->ListedReminders())
            titles << r->TaskText;
        return titles.join(u',');
    };
    EXPECT_EQ(order(), QStringLiteral("Beta,Gamma,Alpha")) << "by start time without sort fields";
    // The column is looked up by its field id, since its position depends on the view's list of
    // fields.
    const int subject = int(Form()->CurrentView()->Fields().IndexOfField(1103));
    ASSERT_GE(subject, 0);
    EXPECT_EQ(Form()->RemindersVT->model()->headerData(subject, Qt::Horizontal).toString(),
              QStringLiteral("SUBJECT"));
    // The header's signal is emitted directly, which stands for a click without having to compute
    // a position in the header.
    emit Form()->RemindersVT->header()->sectionClicked(subject);
    EXPECT_EQ(order(), QStringLiteral("Alpha,Beta,Gamma"));
    emit Form()->RemindersVT->header()->sectionClicked(subject);
    EXPECT_EQ(order(), QStringLiteral("Gamma,Beta,Alpha")) << "a second click turns the order";
    // The order belongs to the active tab's view and comes back with it.
    Form()->hide();
    // The window was hidden, and showing it loads the list again, so the order can only come from
    // what the view kept.
    Host->ShowReminderWindow(true, true);
    EXPECT_EQ(order(), QStringLiteral("Gamma,Beta,Alpha"));
}

// A title with a link is drawn as "see here now". The test moves and clicks the mouse on the link
// and beside it, and records what would be handed to the desktop.
TEST_F(ReminderWindowTest, aLinkInTheSubjectShowsTheLinkCursorAndOpensOnAClick) {
    TBaseTaskList list(*Main, itTask);
    TBaseTask* event = list.AddNew(itTask);
    event->SetidCalendar(Calendar);
    event->SetTitleHTML(QStringLiteral("see <a href=\"mailto:user@localhost\">here</a> now"));
    event->SetStartTime(At(2026, 3, 10, 13));
    event->SetEndTime(At(2026, 3, 10, 14));
    event->Reminders().AddNew()->SetTime(At(2026, 3, 10, 12, 1));
    event->Store(false);
    Advance(At(2026, 3, 10, 12, 1));
    ASSERT_EQ(Rows(), 1);
    QStringList opened;
    // Both ways out, a URL and a program start, are recorded in the local list, so nothing is
    // really opened whichever one is used.
    SetDesktopHandOff({[&](const QUrl& Url) {
                           opened << Url.toString();
                           return true;
                       },
                       [&](const QString& Program, const QStringList&) {
                           opened << Program;
                           return true;
                       }});
    QTreeView* tree = Form()->RemindersVT;
    const int subject = int(Form()->CurrentView()->Fields().IndexOfField(1103));
    ASSERT_GE(subject, 0);
    const QRect cell = tree->visualRect(tree->model()->index(0, subject));
    const QFontMetrics metrics(tree->font());
    // Aims at the middle of the "h" of "here": past the cell's inset of 6, the width of "see " and
    // half a letter, and half a line below the top inset of 4. The insets have to agree with where
    // the cell draws its text, so a change to its padding needs a change here.
    const QPoint onLink(cell.left() + 6 + metrics.horizontalAdvance(QStringLiteral("see ")) +
                            metrics.horizontalAdvance(QStringLiteral("h")) / 2,
                        cell.top() + 4 + metrics.height() / 2);
    // One pixel into the word "see", on the same line, so only the horizontal place differs from
    // the point on the link.
    const QPoint beside(cell.left() + 7, onLink.y());
    auto mouse = [&](QEvent::Type Type, QPoint At) {
        QMouseEvent event(Type, QPointF(At), QPointF(tree->viewport()->mapToGlobal(At)),
                          Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          Type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        // Item views take mouse input on their viewport, not on the tree itself. sendEvent
        // delivers at once, so the cursor and the opened list can be checked directly afterwards.
        QCoreApplication::sendEvent(tree->viewport(), &event);
    };
    mouse(QEvent::MouseMove, onLink);
    EXPECT_EQ(tree->viewport()->cursor().shape(), Qt::PointingHandCursor);
    mouse(QEvent::MouseButtonRelease, onLink);
    EXPECT_EQ(opened, QStringList{QStringLiteral("mailto:user@localhost")});
    mouse(QEvent::MouseMove, beside);
    EXPECT_EQ(tree->viewport()->cursor().shape(), Qt::ArrowCursor);
    mouse(QEvent::MouseButtonRelease, beside);
    EXPECT_EQ(opened.size(), 1) << "a click beside the link opens nothing";
    // The hand-off functions refer to the local list and must be removed before it goes out of
    // scope.
    SetDesktopHandOff({});
}

// Checks cell texts and sort orders on reminders built in memory, so each field's meaning shows
// without a scheduler or a window.
TEST_F(ReminderWindowTest, viewColumnsAndOrderFollowTheFieldMeanings) {
    auto make = [](qint64 idTask, const QString& Text, TDateTime Start, TDateTime Shown) {
        auto r = std::make_unique<TReminder>();
        r->idTask = idTask;
        r->TaskText = Text;
        r->StartTime = Start;
        r->EndTime = Start + 1.0 / 24;
        r->UserShowTime = Shown;
        r->TimeStr = QStringLiteral("time of ") + Text;
        return r;
    };
    // Nothing but the id tells the kind of these reminders, so each needs an id made for its kind;
    // sorting by the type column relies on it.
    const qint64 note = NewItemID(itNote), event = NewItemID(itTask), todo = NewItemID(itToDo);
    auto a = make(event, QStringLiteral("Item 10"), At(2026, 3, 10, 15), At(2026, 3, 10, 12, 40));
    auto b = make(note, QStringLiteral("Item 2"), At(2026, 3, 10, 14), At(2026, 3, 10, 12, 50));
    auto c = make(todo, QStringLiteral("Item 3"), At(2026, 3, 10, 13), 0);

    // Cells by the field id modulo 100, in either view.
    EXPECT_EQ(Reminders::ReminderFieldText(*a, 1102), QStringLiteral("time of Item 10"));
    EXPECT_EQ(Reminders::ReminderFieldText(*a, 1703), QStringLiteral("Item 10"));
    EXPECT_FALSE(Reminders::ReminderFieldText(*a, 1704).isEmpty());
    EXPECT_TRUE(Reminders::ReminderFieldText(*c, 1704).isEmpty()) << "no snooze time";
    // The time left, counted from the test clock to the start at 15:00. Without a start there is
    // nothing to count and the cell stays empty, as checked below.
    EXPECT_EQ(Reminders::ReminderFieldText(*a, 1105), QStringLiteral("3 hours"));
    EXPECT_TRUE(Reminders::ReminderFieldText(*a, 1101).isEmpty()) << "the type column is a picture";
    EXPECT_TRUE(Reminders::ReminderFieldText(*a, 1199).isEmpty());
    auto noStart = make(event, QStringLiteral("x"), 0, 0);
    EXPECT_TRUE(Reminders::ReminderFieldText(*noStart, 1105).isEmpty());

    Reminders::TReminderView view(*Main, true);
    // The snoozed view's fields are numbered from its id: 17 * 100 + 3 is 1703.
    EXPECT_EQ(view.idView(), 17);
    EXPECT_EQ(view.GetFieldName(1704), QStringLiteral("Snoozed until"));
    EXPECT_TRUE(view.GetFieldName(1799).isEmpty());
    struct Case {
        QStringList Sort;
        const char* Order;
    } cases[] = {
        {{}, "cba"},                        // start time
        {{QStringLiteral("1703")}, "bca"},  // natural subject order: 2, 3, 10
        {{QStringLiteral("-1703")}, "acb"}, // descending
        {{QStringLiteral("1701")}, "bac"},  // kinds: note 2, event 3, to-do 4
        {{QStringLiteral("-1701")}, "cab"},
        {{QStringLiteral("1704")}, "cab"},                      // snooze time, none first
        {{QStringLiteral("x"), QStringLiteral("1703")}, "bca"}, // an entry that is no number is passed over
    };
    for (const Case& k : cases) {
        // Replaces the sort of the previous case. The rows below are also rebuilt as a, b, c, so
        // no case starts from an order that an earlier one left.
        view.SetSortFields(k.Sort);
        std::vector<TReminder*> rows{a.get(), b.get(), c.get()};
        // CompareReminders gives a signed result, and testing it for below zero makes the strict
        // "less" that the sort requires. A stable sort keeps equal rows as a, b, c, so the
        // expected strings are definite.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](TReminder* x, TReminder* y) { return view.CompareReminders(*x, *y) < 0; });
        QString order;
        for (TReminder* r : rows)
            order += r == a.get() ? u'a' : (r == b.get() ? u'b' : u'c');
        // The subjects are 10 for a, 2 for b and 3 for c. Natural order therefore gives b, c, a,
        // where comparing character by character would put "Item 10" first.
        EXPECT_EQ(order, QString::fromLatin1(k.Order)) << vexatest::S(k.Sort.join(u','));
    }
}

TEST_F(ReminderWindowTest, aFiredReminderComesBackInTheWindowAtTheNextOpenWithoutSound) {
    AddEvent(QStringLiteral("Pay rent"), At(2026, 3, 10, 13), At(2026, 3, 10, 12, 1));
    Advance(At(2026, 3, 10, 12, 1));
    ASSERT_EQ(Rows(), 1);
    ASSERT_EQ(Sounds.size(), 1);
    // The database closes and opens again, as the main window does it.
    Scheduler->BeforeClose();
    Scheduler->StopThreads();
    EXPECT_FALSE(Form()) << "the window goes with the database";
    Scheduler->AfterOpen(*Main);
    Scheduler->StartThreads();
    ASSERT_TRUE(Form());
    EXPECT_TRUE(Form()->isVisible());
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Form()->focusWidget(), Form()->RemindersVT) << "the list is the window's focused control";
    // A row is current from the start, so keyboard commands have a reminder to act on.
    EXPECT_TRUE(Form()->RemindersVT->currentIndex().isValid());
    EXPECT_EQ(Sounds.size(), 1) << "no second sound";
    EXPECT_EQ(StatusCounts.last(), 1);
}

// The show button has two actions, chosen by an option, and they treat the reminder differently:
// opening the item leaves it fired, going to the item counts as having dealt with it.
TEST_F(ReminderWindowTest, goToDismissesTheReminderAndOpenKeepsIt) {
    const qint64 event = AddEvent(QStringLiteral("Standup"), At(2026, 3, 10, 12, 30), At(2026, 3, 10, 12, 1));
    Advance(At(2026, 3, 10, 12, 1));
    ASSERT_EQ(Rows(), 1);
    const qint64 reminder = ReminderOf(event);

    Settings::Options::RemShowItemMode.Set(true);
    // The option was changed behind the window's back, so the button and its drop-down have to be
    // told to read it again.
    Form()->UpdateShowButton();
    EXPECT_EQ(Form()->ShowBtn->text(), QStringLiteral("Open item"));
    EXPECT_TRUE(Form()->GotoItemMI->isVisible()) << "the drop-down offers the other action";
    EXPECT_FALSE(Form()->ShowItemMI->isVisible());
    // Enter in the list presses the button.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent handles the key before it returns and doesn't take ownership, so an event on the
    // stack will do.
    QCoreApplication::sendEvent(Form()->RemindersVT, &enter);
    EXPECT_EQ(Edited, QList<qint64>{event});
    EXPECT_EQ(Rows(), 1) << "open keeps the reminder";
    EXPECT_EQ(UserStatus(reminder), 1);

    // Choosing go to from the drop-down makes it the button's action.
    Form()->GotoItemMI->trigger();
    EXPECT_FALSE(Settings::Options::RemShowItemMode.Get());
    EXPECT_EQ(Form()->ShowBtn->text(), QStringLiteral("Go to item"));
    ASSERT_EQ(Selected.size(), 1);
    // The pair is the module's number and the item's id.
    EXPECT_EQ(Selected.front(), qMakePair(1, event)) << "the calendar module shows events";
    EXPECT_EQ(UserStatus(reminder), 2) << "go to dismisses";
    EXPECT_EQ(Scheduler->DueReminders().size(), 0u);
    // The only reminder is gone from the active tab, so the window hides as it does after a
    // snooze.
    EXPECT_FALSE(Form()->isVisible());
}

TEST_F(ReminderWindowTest, aLongSubjectMakesItsRowAtMostTwiceTheDefaultHeight) {
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("line %1").arg(i);
    AddEvent(QStringLiteral("Short"), At(2026, 3, 10, 14), At(2026, 3, 10, 12, 1));
    TBaseTaskList list(*Main, itTask);
    TBaseTask* event = list.AddNew(itTask);
    event->SetidCalendar(Calendar);
    event->SetTitle(QStringLiteral("Long"));
    // Twelve lines of text would need far more than two rows' height, so the cap is sure to take
    // effect.
    event->SetText(lines.join(u'\n'));
    event->SetStartTime(At(2026, 3, 10, 15));
    event->SetEndTime(At(2026, 3, 10, 16));
    event->Reminders().AddNew()->SetTime(At(2026, 3, 10, 12, 2));
    event->Store(false);
    Advance(At(2026, 3, 10, 12, 2));
    ASSERT_EQ(Rows(), 2);
    QTreeView* tree = Form()->RemindersVT;
    // Taken from the window instead of a pixel count, so the limits hold whatever font the test
    // platform uses.
    const int defaultHeight = Form()->DefaultRowHeight();
    for (int row = 0; row < 2; ++row) {
        const int height = tree->visualRect(tree->model()->index(row, 0)).height();
        // The item's id tells the long row from the short one, so the sort order doesn't matter.
        // The event may still be asked because its list lives until the end of the test.
        if (Form()->ListedReminders()[size_t(row)]->idTask == event->idItem()) {
            EXPECT_EQ(height, 2 * defaultHeight) << "capped";
        } else {
            EXPECT_GE(height, defaultHeight);
            EXPECT_LT(height, 2 * defaultHeight);
        }
    }
}

// One active and one snoozed reminder give the title and both tabs something to show, so the
// counts have to be put into the new texts as well.
TEST_F(ReminderWindowTest, aLanguageChangeRecaptionsTabsTitleAndDurations) {
    AddEvent(QStringLiteral("Lunch"), At(2026, 3, 10, 13), At(2026, 3, 10, 12, 1));
    AddEvent(QStringLiteral("Walk"), At(2026, 3, 10, 14), At(2026, 3, 10, 12, 1));
    Advance(At(2026, 3, 10, 12, 1));
    ASSERT_EQ(Rows(), 2);
    Form()->RemindersVT->selectionModel()->setCurrentIndex(Form()->RemindersVT->model()->index(0, 0),
                                                           QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
    Form()->SnoozeSelected(30.0 / 1440);
    ASSERT_TRUE(Form()->isVisible());

    // The title's %d takes the number of active reminders, here 1. The units come as plural and
    // singular lists, with minutes, hours and days parted by a bar.
    SetLangTexts({{907, QStringLiteral("Erinnerungen: %d")},
                  {908, QStringLiteral("Aktiv")},
                  {909, QStringLiteral("Schlummernd")},
                  {900, QStringLiteral("Minuten|Stunden|Tage")},
                  {901, QStringLiteral("Minute|Stunde|Tag")},
                  {1437, QStringLiteral("Eigene...")}});
    BroadcastLanguageChanged();
    // The windows may take up the new language only when events are processed, so the test waits
    // for the title and then reads the rest.
    ASSERT_TRUE(vexatest::ProcessUntil(
        [&] { return Form()->windowTitle() == QStringLiteral("Erinnerungen: 1"); }, 2000));
    EXPECT_EQ(Form()->TabCaption(0), QStringLiteral("Aktiv"));
    EXPECT_EQ(Form()->TabCaption(1), QStringLiteral("Schlummernd (1)"));
    EXPECT_EQ(Form()->RemindCB->itemText(Form()->RemindCB->count() - 1), QStringLiteral("Eigene..."));
    // Only the unit is checked, which leaves the number of the first duration open.
    EXPECT_TRUE(Form()->RemindCB->itemText(0).contains(QStringLiteral("Minuten")))
        << vexatest::S(Form()->RemindCB->itemText(0));
}

// A trigger of the test refuses the second snooze write, after the first
// one went through inside the same transaction.
TEST_F(ReminderWindowTest, aFailingSnoozeOrDismissAllRollsBackAndLeavesTheList) {
    const qint64 first = AddEvent(QStringLiteral("One"), At(2026, 3, 10, 14), At(2026, 3, 10, 12, 1));
    const qint64 second = AddEvent(QStringLiteral("Two"), At(2026, 3, 10, 15), At(2026, 3, 10, 12, 2));
    Advance(At(2026, 3, 10, 12, 2));
    ASSERT_EQ(Rows(), 2);
    const qint64 r1 = ReminderOf(first), r2 = ReminderOf(second);
    TIBDatabase* raw = DB->DB();
    // The exception is created first because the trigger's text names it.
    vexatest::ExecuteImmediate(
        *raw, QStringLiteral("create exception REMINDER_TEST_REFUSED 'refused by the test'"));
    // Firing writes status 1 and is let through; a snooze writes 0 and a dismissal 2, so both are
    // refused for the second reminder. The first reminder's row is not touched by the condition.
    vexatest::ExecuteImmediate(
        *raw, QStringLiteral(
                  "create trigger REMINDER_TEST_REFUSE for REMINDERUSERDATA before update as begin "
                  "if (new.IDREMINDER = %1 and new.STATUS <> 1) then exception REMINDER_TEST_REFUSED; end")
                  .arg(r2));

    // Both rows are selected, so one command writes two reminders and can fail halfway.
    SelectAllRows();
    EXPECT_ANY_THROW(Form()->SnoozeSelected(10.0 / 1440));
    // The window's writes run on the scheduler's own connection, so that is where a transaction
    // left open would show.
    TDB& reminderDB = *Scheduler->ReminderDB();
    EXPECT_FALSE(reminderDB.InTransaction(1)) << "no open transaction holds the next firing back";
    // UserStatus reads over another connection, so a 1 here means that nothing of the half-done
    // snooze was committed.
    EXPECT_EQ(UserStatus(r1), 1) << "the first write went back too";
    EXPECT_EQ(UserStatus(r2), 1);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Scheduler->ActiveCount(), 2);
    // The objects in memory have to agree with the database: a reminder marked as snoozed before
    // the failure would vanish from the active tab although its row still says fired.
    for (TReminder* r : Form()->ListedReminders())
        EXPECT_FALSE(r->Snoozed);

    // The trigger still stands and now refuses status 2, which puts the dismissal through the same
    // failure with the list as the snooze left it.
    EXPECT_ANY_THROW(Form()->DismissAll());
    EXPECT_FALSE(reminderDB.InTransaction(1));
    EXPECT_EQ(UserStatus(r1), 1);
    EXPECT_EQ(UserStatus(r2), 1);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Scheduler->DueReminders().size(), 2u);
    EXPECT_TRUE(Form()->isVisible());
}

// ---- In the program: the main window, its database events and status bar -----------------

class ReminderShellTest : public vexashelltest::ShellDBTest {
protected:
    // Runs once for the whole suite, so the program's events are registered a single time however
    // many tests follow.
    static void SetUpTestSuite() {
        ShellDBTest::SetUpTestSuite();
        TReminderScheduler::RegisterProgramEvents();
    }
    void SetUp() override {
        ShellDBTest::SetUp();
        SetWindowLangTexts();
        TDateTime::SetClockForTesting(TestNow);
        // The window is installed before the test opens a database, so it is there when the
        // program's scheduler gets its connection.
        Reminders::InstallReminderWindow();
        TReminderScheduler::Program().Services().PlaySound = [this](const QString& File) { Sounds << File; };
    }
    void TearDown() override {
        // Closing the database frees the window and the scheduler's connection.
        Form.reset();
        // The program's scheduler outlives the test, and the recorder holds a pointer to this
        // fixture, so it must be taken out before the fixture is destroyed.
        TReminderScheduler::Program().Services().PlaySound = {};
        TDateTime::ReleaseClockForTesting();
        ShellDBTest::TearDown();
    }
    // The main connection's events arrive once its events component is
    // registered with the engine: posts until a listener of ours heard one.
    bool AwaitAlerts() {
        TDatabase& main = *MainDatabase();
        main.AddEventAlert(QStringLiteral("REMINDER"), this, &ReminderShellTest::Heard);
        // Compared with a remembered count, so alerts heard earlier don't pass for the answer to
        // these posts.
        const int before = HeardCount;
        // A post made before the registration is complete is lost, hence the repetition: up to 20
        // posts with 200 ms each, about 4 seconds, before giving up.
        for (int i = 0; i < 20; ++i) {
            // Firebird hands out a posted event only when the posting transaction commits.
            static_cast<TDB&>(main).ExecWriteSQL(
                1, QStringLiteral("execute block as begin post_event 'REMINDER'; end"), false);
            if (vexatest::ProcessUntil([&] { return HeardCount > before; }, 200)) return true;
        }
        return false;
    }
    void Heard() { ++HeardCount; }
    int HeardCount = 0;
    QStringList Sounds;
};

// Goes the whole way with the real parts: storing an event raises the database event, the
// scheduler plans, its timer fires, and the window and the status bar follow. Unlike the tests
// above, nothing calls RemindersChanged.
TEST_F(ReminderShellTest, aStoredEventsReminderReachesTheWindowAndStatusPanelTwo) {
    ASSERT_TRUE(Open());
    Form->show();
    ASSERT_TRUE(MainDatabase());
    TReminderWindowHost* host = Reminders::ProgramReminderWindow();
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->Form()) << "no window before the first reminder";

    // Has to come before the event is stored. Otherwise the alert raised by the store could be
    // lost, and the scheduler would not learn of the reminder.
    ASSERT_TRUE(AwaitAlerts());
    TBaseTaskList list(*MainDatabase(), itTask);
    TBaseTask* event = list.AddNew(itTask);
    event->SetidCalendar(reminderwindowtest::InsertCalendar(*MainDatabase(), QStringLiteral("Board")));
    event->SetTitle(QStringLiteral("Board meeting"));
    // Relative to the test clock, the reminder is due after 5 minutes, and the event runs from
    // minute 15 to minute 75, one hour.
    event->SetStartTime(TestNow + 15.0 / 1440);
    event->SetEndTime(TestNow + 75.0 / 1440);
    event->Reminders().AddNew()->SetTime(TestNow + 5.0 / 1440);
    event->Store(false);
    // The store's database event plans; nothing is due yet.
    vexatest::ProcessFor(200);
    // Either state will do: no window built yet, or one that is hidden.
    EXPECT_FALSE(host->Form() && host->Form()->isVisible());

    // Nothing is stored at this point, so no database event helps; the timer planned from the
    // store has to notice the new time.
    TDateTime::SetClockForTesting(TestNow + 5.0 / 1440);
    ASSERT_TRUE(vexatest::ProcessUntil(
        [&] {
            return host->Form() && host->Form()->isVisible() &&
                   host->Form()->RemindersVT->model()->rowCount() == 1;
        },
        2000));
    EXPECT_EQ(Form->StatusPanel(2)->text(), QStringLiteral("1"));
    EXPECT_EQ(Sounds.size(), 1);
    EXPECT_TRUE(Sounds.value(0).endsWith(QStringLiteral("DefaultSound.wav"))) << vexatest::S(Sounds.value(0));

    // The main window's command shows the window with its list reloaded.
    host->Form()->hide();
    ASSERT_TRUE(ShellInterface<IReminderShell>());
    Form->ViewRemWindowExecute();
    EXPECT_TRUE(host->Form()->isVisible());
    EXPECT_EQ(host->Form()->RemindersVT->model()->rowCount(), 1);
    // hasFocus needs an active window, which the platform may not grant, so being the window's
    // chosen focus widget is enough.
    EXPECT_TRUE(host->Form()->RemindersVT->hasFocus() ||
                host->Form()->focusWidget() == host->Form()->RemindersVT);

    // Dismissed: the count goes back to 0.
    host->Form()->DismissSelected();
    EXPECT_EQ(Form->StatusPanel(2)->text(), QStringLiteral("0"));
}

} // namespace
