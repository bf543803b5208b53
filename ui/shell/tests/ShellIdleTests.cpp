// The idle duties over a real database, on an injected clock: the locks,
// the date roll-over, the first pass, and what an idle window costs.
#include "ui/shell/tests/ShellDBFixture.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include "core/db/ColumnCrypto.h"
#include "core/items/ToDo.h"
#include "core/settings/FileServices.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateTime.h"
#include "testing/ProgramShellFake.h"
#include "testing/TestSupport.h"
#include "testing/AIHostShellFake.h"
#include "testing/AdminShellFake.h"
#include "testing/MailAccountsShellFake.h"
#include "testing/SyncAccountsShellFake.h"

#include <QEventLoop>
#include <QMenuBar>
#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Checks what the main window does in its idle moments: locking, the change of day, the start-up
// work and questions, and making module windows ahead. Most tests call AppIdle themselves and move
// time by changing Now, which the shell reads through an injected tick source. FirstIdlePending
// decides whether a pass does the start-up work; tests that set it replace the step that opens the
// start database, so the pass opens the fixture's file. Tests about the real event loop remove the
// injected source and pump events instead. Settings and flags are program-wide, so TearDown puts
// them back.
class ShellIdleTest : public ShellDBTest {
protected:
    void SetUp() override {
        Now = 1000000;
        // Installed before the base SetUp creates the window, so ticks read during its
        // construction already come from Now.
        SetShellTickSource([this] { return Now; });
        ShellDBTest::SetUp();
        Settings::Trash::Enabled = false;
    }
    void TearDown() override {
        // The window is destroyed first, while the tick source can still be called. The source
        // captures this fixture and has to be removed before the fixture goes.
        ShellDBTest::TearDown();
        SetShellTickSource({});
        Settings::Lock::Interval.Reset();
        Settings::Lock::Modules.Reset();
        Settings::Lock::Private.Reset();
        Settings::Trash::Enabled.Reset();
        Settings::Options::AutoCheckUpdates.Reset();
        Settings::Options::StoreStatistics.Reset();
        Settings::Update::LastCheck.Reset();
        SetAnaliticsSink({});
        ResetAnaliticsForTesting();
        TDateTime::ReleaseClockForTesting();
        LockedModules = 0;
        OfflineMode = false;
    }
    // The start-up questions wait for a window that is up and has the keys.
    void ShowActive() {
        Form->show();
        Form->raise();
        Form->activateWindow();
        // activateWindow is only a request to the window system, so the active window is also set
        // within Qt, and the wait below confirms it.
        QApplication::setActiveWindow(Form.get());
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->isActiveWindow(); }, 10000));
    }
    // Locking needs a data password, which the fixture's database does not have at first; it is
    // set on the open database.
    void OpenWithPassword() {
        ASSERT_TRUE(Open());
        Form->FDB->ChangePassword(QStringLiteral("secret"), craRijndael_128);
        ASSERT_TRUE(Form->HasDataPassword());
    }
    // The injected tick count in milliseconds; it moves only when a test changes it.
    quint64 Now = 0;
};

TEST_F(ShellIdleTest, aLockedProgramClosesAfterTheIntervalAndReopensWithThePassword) {
    OpenWithPassword();
    FirstIdlePending = false;
    Settings::Lock::Interval = 1;
    // A value of -1 has every bit set and stands for the whole program: the database is closed
    // rather than single modules being locked.
    Settings::Lock::Modules = -1;
    LastActivityTick = Now;
    // The interval of 1 is a minute, 60000 ms. The first step stops at 59999 and must not lock;
    // two more give 60001 and must.
    Now += 59999;
    Form->AppIdle();
    EXPECT_TRUE(Form->Connected()) << "not yet a minute";
    Now += 2;
    Form->AppIdle();
    EXPECT_TRUE(ProgramLocked);
    EXPECT_FALSE(Form->Connected());
    EXPECT_FALSE(Form->NoDBOpenLab->isHidden());
    // Locking counts as activity itself, so the interval starts again from the moment of the lock.
    EXPECT_EQ(LastActivityTick.load(), Now);

    // The next key press reopens, asking for the password.
    Now += 500;
    Form->show();
    // The key press only sets ActivityWhileLocked. The password question and the reopening wait
    // for the next idle pass, which clears both flags when it succeeds.
    QTest::keyClick(Form.get(), Qt::Key_A);
    EXPECT_TRUE(ActivityWhileLocked);
    TPromptAnswerer answers;
    answers.AnswerPassword(QStringLiteral("secret"));
    Form->AppIdle();
    EXPECT_TRUE(Form->Connected());
    EXPECT_FALSE(ProgramLocked);
    EXPECT_FALSE(ActivityWhileLocked);
    ASSERT_FALSE(answers.Calls().isEmpty());
    EXPECT_EQ(answers.Calls().at(0).Kind, TPromptAnswerer::pkPassword);
}

TEST_F(ShellIdleTest, lockedModulesAreTheIdleOnesOfTheSetButNeverTheShownOne) {
    OpenWithPassword();
    FirstIdlePending = false;
    Settings::Lock::Interval = 1;
    // 12 is 4 + 8, the bits 2 and 3, one bit for each module number.
    Settings::Lock::Modules = 12; // tasks and notes
    Form->FViewMode = vmNotes;
    // Every module has its own time of last activity, next to the one for the whole program; all
    // start at the same tick here.
    Form->FLastActivityModules.fill(Now);
    LastActivityTick = Now;
    Now += 30000;
    Form->AppIdle();
    EXPECT_EQ(LockedModules.load(), 0u);
    // The modules have now been idle for 30000 + 40000 = 70000 ms, which is past the minute.
    Now += 40000;
    LastActivityTick = Now; // the user works in the shown module
    Form->AppIdle();
    // Notes have been idle just as long but are the shown module, so only the bit for tasks is
    // set.
    EXPECT_EQ(LockedModules.load(), quint32(1) << vmTasks);
    // No time passes here. Leaving notes is enough for the next pass to lock them too, and the
    // database stays open throughout.
    Form->FViewMode = vmToday;
    Form->AppIdle();
    EXPECT_EQ(LockedModules.load(), (quint32(1) << vmTasks) | (quint32(1) << vmNotes));
    EXPECT_TRUE(Form->Connected());
    Form->FViewMode = -1;
}

TEST_F(ShellIdleTest, withoutADataPasswordNothingLocks) {
    ASSERT_TRUE(Open());
    FirstIdlePending = false;
    Settings::Lock::Interval = 1;
    Settings::Lock::Modules = -1;
    LastActivityTick = Now;
    // An hour, sixty times the interval, and still no lock: without a password there would be
    // nothing to ask for on return.
    Now += 3600000;
    Form->AppIdle();
    EXPECT_TRUE(Form->Connected());
    EXPECT_FALSE(ProgramLocked);
}

TEST_F(ShellIdleTest, midnightMovesAnOverdueFloatingToDoOnce) {
    const TDateTime evening = TDateTime::FromQDateTime(QDateTime(QDate(2026, 5, 4), QTime(23, 58)));
    TDateTime::SetClockForTesting(evening);
    ASSERT_TRUE(Open());
    FirstIdlePending = false;
    {
        TToDoList list(*Form->FDB);
        TToDo* todo = list.AddNew();
        todo->SetTitle(QStringLiteral("Floats"));
        todo->SetDueDate(TDateTime::FromQDateTime(QDateTime(QDate(2026, 5, 4), QTime(9, 0))));
        todo->SetFloating(true);
        list.Store(false);
    }
    // Reads the to-do afresh from the database on every call, so it shows what was stored and not
    // an object in memory. Unless exactly one floating to-do is found the result is a null date,
    // which fails the comparisons.
    const auto due = [&] {
        TToDoList list(*Form->FDB);
        list.LoadFloating();
        return list.Count() == 1 ? list.Get(0)->GetDueDate().ToQDateTime() : QDateTime();
    };
    Form->AppIdle();
    EXPECT_EQ(due().date(), QDate(2026, 5, 4));
    // Three minutes after the first time, but on the next day: the change of date triggers the
    // move, not the time passed.
    TDateTime::SetClockForTesting(TDateTime::FromQDateTime(QDateTime(QDate(2026, 5, 5), QTime(0, 1))));
    Form->AppIdle();
    // Only the date moves; the due time of nine o'clock stays.
    EXPECT_EQ(due(), QDateTime(QDate(2026, 5, 5), QTime(9, 0)));
    EXPECT_DOUBLE_EQ(Form->FLastDate, TDateTime::Today().Value());
    // The newest change stamp of the table. A further pass on the same day must leave it as it is,
    // which shows that nothing was stored again.
    const double changed = Form->FDB->ReadFieldAsDateTime(QStringLiteral("select max(LastChanged) from ToDos")).Value();
    Form->AppIdle();
    EXPECT_DOUBLE_EQ(Form->FDB->ReadFieldAsDateTime(QStringLiteral("select max(LastChanged) from ToDos")).Value(),
                     changed)
        << "the same day again stores nothing";
}

TEST_F(ShellIdleTest, aCancelledChooserOnAFirstRunMakesTheSampleData) {
    for (const bool cancelled : {true, false}) {
        int samples = 0;
        int choosers = 0;
        vexatest::TSyncAccountsShellFake accounts;
        accounts.OnShowAddAccountsDialog = [&](int Kind) {
            EXPECT_EQ(Kind, -1) << "a first run offers every kind";
            ++choosers;
            // False stands for a cancelled dialog, and only then is the sample data made.
            return !cancelled;
        };
        vexatest::TDatabaseAdminShellFake databaseAdmin;
        databaseAdmin.OnCreateSampleData = [&] { ++samples; };
        Form->FOpenStartupTargetStep = [this] { Open(); };
        Form->FFirstRun = true;
        Form->FStartQuestionsDone = false;
        // A hidden window holds back the chooser, so the first pass must leave the count at 0.
        Form->hide();
        FirstIdlePending = true;
        Form->AppIdle();
        // The chooser waits for the window.
        EXPECT_EQ(choosers, 0);
        ShowActive();
        Form->AppIdle();
        EXPECT_TRUE(Form->Connected());
        EXPECT_FALSE(FirstIdlePending);
        EXPECT_EQ(choosers, 1);
        EXPECT_EQ(samples, cancelled ? 1 : 0);
        // Later passes ask nothing.
        Form->AppIdle();
        EXPECT_EQ(choosers, 1);
        // Closed so that the second round goes through the whole start again.
        Form->DBClose(false);
    }
}

// The start-up questions come one per start, in their order, and only once
// the window is shown, stands on the screen and has the keys.
TEST_F(ShellIdleTest, theStartQuestionsWaitForTheWindowOnTheScreenAndOnlyOneComesPerStart) {
    int choosers = 0, offers = 0, welcomes = 0;
    // Once false it stays false, so a single question asked too early in any of the starts is
    // still seen after the loop.
    bool windowUpWhenAsked = true;
    vexatest::TProgramStartShellFake start;
    vexatest::TAIHostShellFake ai;
    const auto seen = [&] {
        QScreen* screen = Form->screen();
        windowUpWhenAsked = windowUpWhenAsked && Form->isVisible() && Form->isActiveWindow() && screen &&
                            Form->frameGeometry().top() >= screen->availableGeometry().top();
    };
    vexatest::TSyncAccountsShellFake accounts;
    accounts.OnShowAddAccountsDialog = [&](int) { seen(); ++choosers; return true; };
    vexatest::TMailAccountsShellFake mailAccounts;
    // An account other than 0 makes the mail offer possible; with no default account it would not
    // come at all.
    mailAccounts.DefaultAccount = [](TDB&) { return qint64(4); };
    start.OnCheckDefaultEmailClient = [&] { seen(); ++offers; };
    ai.ShowWelcome = [&] { seen(); ++welcomes; return 1; };
    Settings::Mail::CheckDefClient = true;
    Form->FOpenStartupTargetStep = [this] { Open(); };
    struct TStart {
        bool FirstRun, MailOffer;
        int Choosers, Offers, Welcomes;
    };
    // The expected counts run on from start to start: the totals are 1, 2 and 3, one more each
    // time. In the first row the mail offer is due as well but does not come, because the chooser
    // has used up that start's only question.
    for (const TStart& start : {TStart{true, true, 1, 0, 0}, TStart{false, true, 1, 1, 0}, TStart{false, false, 1, 1, 1}}) {
        SCOPED_TRACE(start.Offers + start.Welcomes);
        Form->hide();
        Settings::Mail::CheckDefClient = start.MailOffer;
        Form->FFirstRun = start.FirstRun;
        Form->FStartQuestionsDone = false;
        FirstIdlePending = true;
        // Two passes with the window hidden open the database but leave the total one short of the
        // row's expected sum.
        Form->AppIdle();
        Form->AppIdle();
        ASSERT_TRUE(Form->Connected());
        // A hidden window hears nothing yet.
        EXPECT_EQ(choosers + offers + welcomes, start.Choosers + start.Offers + start.Welcomes - 1);
        // Shown with its title bar above the screen: brought down first.
        ShowActive();
        const QRect area = Form->screen()->availableGeometry();
        // Puts the title bar 100 pixels above the usable area, where the user could not reach it.
        // The move is carried out by the window system, hence the wait.
        Form->move(area.left() + 10, area.top() - 100);
        ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->frameGeometry().top() < area.top(); }, 5000));
        ShowActive();
        // Passes are repeated because moving the window down and giving it the keys can take
        // several turns of the event loop before the question is allowed.
        ASSERT_TRUE(vexatest::ProcessUntil(
            [&] {
                Form->AppIdle();
                return choosers + offers + welcomes == start.Choosers + start.Offers + start.Welcomes;
            },
            10000));
        EXPECT_GE(Form->frameGeometry().top(), area.top());
        // Later passes of the same start ask nothing more.
        Form->AppIdle();
        Form->AppIdle();
        EXPECT_EQ(choosers, start.Choosers);
        EXPECT_EQ(offers, start.Offers);
        EXPECT_EQ(welcomes, start.Welcomes);
        Form->DBClose(false);
    }
    // Checked after the loop, since the hooks record the window's state at the moment of each
    // question.
    EXPECT_TRUE(windowUpWhenAsked);
    // A start that asked nothing: a welcome that falls due later (another
    // database opened) still comes, once.
    bool due = false;
    ai.WelcomeDue = [&] { return due; };
    // Returns 0 while no welcome is due, meaning that nothing was asked, so this start keeps its
    // one question for later.
    ai.ShowWelcome = [&] {
        if (!due) return 0;
        due = false;
        ++welcomes;
        return 1;
    };
    Settings::Mail::CheckDefClient = false;
    FirstIdlePending = true;
    Form->AppIdle();
    ShowActive();
    Form->AppIdle();
    EXPECT_EQ(welcomes, 1);
    due = true;
    ASSERT_TRUE(vexatest::ProcessUntil([&] { Form->AppIdle(); return welcomes == 2; }, 10000));
    // A second welcome falls due within the same start, but the question has been used, so the
    // count stays at 2.
    due = true;
    Form->AppIdle();
    Form->AppIdle();
    EXPECT_EQ(welcomes, 2) << "one question per start";
    Form->DBClose(false);
    Settings::Mail::CheckDefClient.Reset();
}

TEST_F(ShellIdleTest, updatesSwitchedOffAreReportedAtMostOnceADay) {
    Settings::Options::AutoCheckUpdates = false;
    Settings::Options::StoreStatistics = true;
    // Dates count in whole days, so this puts the last check five days back and makes a report due
    // at the first start.
    Settings::Update::LastCheck = int(TDateTime::Today().Value()) - 5;
    QList<QPair<QString, QString>> events;
    SetAnaliticsSink([&](const QString& name, const QString& value, const QString&) { events << qMakePair(name, value); });
    int checks = 0;
    vexatest::TProgramStartShellFake start;
    start.OnCheckNewVersion = [&] { ++checks; };
    Form->FOpenStartupTargetStep = [this] { Open(); };
    // Two starts on the same day. The first reports the switched-off updates, the second finds the
    // day already dealt with.
    for (int pass = 0; pass < 2; ++pass) {
        FirstIdlePending = true;
        Form->AppIdle();
        Form->DBClose(false);
    }
    EXPECT_EQ(events.count(qMakePair(QStringLiteral("Update"), QStringLiteral("Disabled"))), 1);
    EXPECT_EQ(checks, 0);
    // With the check switched on, the next start calls the version check, even though a report was
    // made earlier the same day.
    Settings::Options::AutoCheckUpdates = true;
    FirstIdlePending = true;
    Form->AppIdle();
    EXPECT_EQ(checks, 1);
}

// The first pass offers the mail program only to a database with a default
// mail account, and takes an unset weather place for the automatic one.
TEST_F(ShellIdleTest, theFirstPassOffersTheMailProgramWithAnAccountAndFollowsAnUnsetPlace) {
    struct TCase {
        qint64 Account;
        QString Location;
        bool Offered;
        bool Automatic;
    };
    // The place can be stored as the displayed text for the current location, so that text must be
    // known before the rows are compared with it.
    SetLangTexts({{8214, QStringLiteral("Current location")}});
    Form->FOpenStartupTargetStep = [this] { Open(); };
    // Account 0 means no default account and so no offer. The language text, 0 and 1 all lead to
    // the automatic place, while a name such as Lisbon is kept as the user's choice.
    for (const TCase& c : {TCase{0, QStringLiteral(""), false, true},
                           TCase{4, QStringLiteral("Current location"), true, true}, TCase{4, QStringLiteral("0"), true, true},
                           TCase{4, QStringLiteral("Lisbon"), true, false}, TCase{4, QStringLiteral("1"), true, true}}) {
        Settings::Mail::CheckDefClient = true;
        Settings::Tasks::WeatherEnabled = true;
        Settings::Tasks::WeatherLocation = c.Location;
        int offers = 0;
        // Starts at -1 to tell a hook that was never called from one called with false; either
        // would otherwise look like 0.
        int automatic = -1;
        vexatest::TMailAccountsShellFake mailAccounts;
        mailAccounts.DefaultAccount = [&c](TDB&) { return c.Account; };
        vexatest::TProgramStartShellFake start;
        start.OnCheckDefaultEmailClient = [&offers] { ++offers; };
        start.OnStartWeatherLocation = [&automatic](bool Automatic) { automatic = Automatic ? 1 : 0; };
        Form->FStartQuestionsDone = false;
        FirstIdlePending = true;
        Form->AppIdle();
        ShowActive();
        Form->AppIdle();
        EXPECT_EQ(offers, c.Offered ? 1 : 0) << c.Account;
        EXPECT_EQ(automatic, c.Automatic ? 1 : 0) << c.Location.toStdString();
        Form->DBClose(false);
    }
    Settings::Mail::CheckDefClient.Reset();
    Settings::Tasks::WeatherEnabled.Reset();
    Settings::Tasks::WeatherLocation = QStringLiteral("0");
}

TEST_F(ShellIdleTest, aStartAtLogonGoesToTheTrayOnlyWhenThereIsOne) {
    Settings::Options::MinimizeToTray = true;
    StartedMinimized = true;
    Form->FOpenStartupTargetStep = [this] { Open(); };
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray);
        TMainForm::FSystemTrayAvailable = [tray] { return tray; };
        // Undoes the minimising or hiding of the round before, so the result below comes from this
        // pass.
        Form->showNormal();
        FirstIdlePending = true;
        Form->AppIdle();
        // Without a tray the window stays reachable on the taskbar.
        EXPECT_EQ(Form->isVisible(), !tray);
        if (!tray) EXPECT_TRUE(Form->windowState() & Qt::WindowMinimized);
        Form->DBClose(false);
    }
    StartedMinimized = false;
    Settings::Options::MinimizeToTray.Reset();
    // The hook is static and outlives this window, so the real question to the system is put back
    // for later tests.
    TMainForm::FSystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

TEST_F(ShellIdleTest, theBackupFailureIsShownOnce) {
    FirstIdlePending = false;
    SetLangTexts({{81, QStringLiteral("Warning")}, {2616, QStringLiteral("backup failed")}});
    BackupFailureNotice = true;
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    // Two passes and a single prompt: the first one takes the notice down.
    Form->AppIdle();
    Form->AppIdle();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("backup failed"));
    EXPECT_EQ(answers.Calls().at(0).Caption, QStringLiteral("Warning"));
}

// Once the database is open and the window shows, the idle moments make the
// item modules' windows ahead, hidden, in the navigation order, skipping a
// disabled or locked module; mail and the trash wait for their first use,
// and a hidden window (the tray) makes none.
TEST_F(ShellIdleTest, idleMomentsMakeTheItemModuleWindowsAheadInTheNavigationOrder) {
    // The empty function brings back the real clock, which making windows ahead needs because it
    // is spread over real idle moments.
    SetShellTickSource({});
    ModuleRegistration modules;
    std::vector<int> made;
    for (int i = 0; i < ViewCount; ++i) modules.Fake(i, [&made, i](FakeModule&) { made.push_back(i); });
    EnsureShellControls(*Form);
    // A destructor restores the order and the module switch even when a failed ASSERT leaves the
    // test early.
    struct TOrderBack {
        ~TOrderBack() {
            DecodeModulesOrder(QString::fromLatin1(DefaultModulesOrder));
            ModuleEnabled[vmNotes] = true;
        }
    } orderBack;
    // Each digit is a module number. From 0, 6, 5, 1, 2, 3, 4, 7 the locked 5 and the disabled 3
    // drop out, mail 4 and the trash 7 wait for their first use, and 0, 6, 1, 2 remain, the order
    // expected below.
    DecodeModulesOrder(QStringLiteral("06512347"));
    ModuleEnabled[vmNotes] = false;
    ASSERT_TRUE(Open(vmToday));
    ASSERT_EQ(made, std::vector<int>{vmToday});
    vexatest::ProcessFor(300);
    EXPECT_EQ(made, std::vector<int>{vmToday}) << "nothing is made while the window is hidden";

    LockedModules = quint32(1) << vmContacts;
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const std::vector<int> ahead{vmToday, vmPasswords, vmCalendar, vmTasks};
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return made.size() >= ahead.size(); }, 5000));
    // The wait above ends as soon as enough windows exist; this extra time would let one too many
    // show up.
    vexatest::ProcessFor(200);
    EXPECT_EQ(made, ahead);
    EXPECT_EQ(Form->FViewMode, vmToday);
    for (int view : {vmPasswords, vmCalendar, vmTasks}) {
        ASSERT_NE(Form->FForms[size_t(view)], nullptr) << view;
        EXPECT_FALSE(Form->FForms[size_t(view)]->isVisible()) << view;
    }
    // A switch to a window made ahead takes that one.
    QPointer<TSyncForm> calendar = Form->FForms[vmCalendar];
    Form->ChangeViewMode(vmCalendar, false);
    EXPECT_EQ(Form->FActiveForm, calendar.data());
    EXPECT_EQ(made, ahead);

    // Unlocked, the module left out is made at the next idle moments.
    LockedModules = 0;
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return made.size() > ahead.size(); }, 5000));
    vexatest::ProcessFor(200);
    EXPECT_EQ(made.back(), vmContacts);
    EXPECT_EQ(made.size(), ahead.size() + 1);
}

// The idle moment after a window is made ahead lets it start its first
// reading, once per set of views; the shown module's window reads for its
// showing instead.
TEST_F(ShellIdleTest, eachWindowMadeAheadReadsAheadOnceAndTheShownOneNot) {
    SetShellTickSource({});
    ModuleRegistration modules;
    for (int i = 0; i < ViewCount; ++i) modules.Fake(i);
    EnsureShellControls(*Form);
    ASSERT_TRUE(Open(vmToday));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    // The five item modules that are made ahead. The shown Today module is checked separately, and
    // mail and the trash are not made ahead.
    const int items[] = {vmCalendar, vmTasks, vmNotes, vmContacts, vmPasswords};
    const auto allRead = [&] {
        for (int view : items)
            if (!modules.Made[view] || modules.Made[view]->ReadsAhead == 0) return false;
        return true;
    };
    EXPECT_TRUE(vexatest::ProcessUntil(allRead, 5000));
    vexatest::ProcessFor(200);
    for (int view : items) {
        ASSERT_TRUE(modules.Made[view]) << view;
        // Exactly one first reading for each window and no reload: a hidden window may prepare
        // itself but takes no data updates.
        EXPECT_EQ(modules.Made[view]->ReadsAhead, 1) << view;
        EXPECT_EQ(modules.Made[view]->Reloads, 0) << "no data update while hidden " << view;
    }
    ASSERT_TRUE(modules.Made[vmToday]);
    EXPECT_EQ(modules.Made[vmToday]->ReadsAhead, 0);
    // Shown and left again: not read ahead a second time.
    Form->ChangeViewMode(vmCalendar, false);
    Form->ChangeViewMode(vmToday, false);
    vexatest::ProcessFor(200);
    EXPECT_EQ(modules.Made[vmCalendar]->ReadsAhead, 1);
}

// A module window that cannot be made ahead is logged and not tried again
// by the idle moments; the others are made all the same.
TEST_F(ShellIdleTest, aModuleWindowThatFailsAheadIsTriedOnceAndTheOthersAreMade) {
    SetShellTickSource({});
    ModuleRegistration modules;
    for (int i = 0; i < ViewCount; ++i) modules.Fake(i);
    int tries = 0;
    // Takes the place of the calendar's fake and always throws. The exception has to be caught in
    // the idle step, or the modules after the calendar would not be made.
    RegisterModuleForm(vmCalendar, [&tries](QWidget*) -> TSyncForm* {
        ++tries;
        throw EVexaError(QStringLiteral("no calendar window"));
    });
    EnsureShellControls(*Form);
    ASSERT_TRUE(Open(vmToday));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    EXPECT_TRUE(vexatest::ProcessUntil(
        [&] { return Form->FForms[vmTasks] && Form->FForms[vmNotes] && Form->FForms[vmContacts] && Form->FForms[vmPasswords]; },
        5000));
    vexatest::ProcessFor(200);
    // A single try although idle moments went on for a while, so a window that fails does not fill
    // the log or use up time on every pass.
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(Form->FForms[vmCalendar], nullptr);
    // The message of the exception must reach the main window's log, the one component whose lines
    // the fixture records.
    EXPECT_TRUE(ShellRecord().join(u'\n').contains(QStringLiteral("no calendar window"))) << ShellRecord().join(u'\n').toStdString();
}

// The menus of a window made ahead come in hidden: the menu bar shows the
// shown module's menus only, never a second Edit or Actions.
TEST_F(ShellIdleTest, menusOfWindowsMadeAheadStayHiddenUntilTheirModuleShows) {
    SetShellTickSource({});
    ModuleRegistration modules;
    for (int i = 0; i < ViewCount; ++i)
        modules.Fake(i, [i](FakeModule& m) {
            if (i == vmToday) return;
            // A top item of the module's own and an item for the main Tools menu.
            m.AddMenuBar({{3 | ((i + 1) << 8), {QStringLiteral("OwnAction%1").arg(i)}},
                          {6 | ((i + 1) << 8), {QStringLiteral("ToolOf%1").arg(i), QStringLiteral("-")}}});
        });
    EnsureShellControls(*Form);
    ASSERT_TRUE(Open(vmToday));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    const std::vector<int> items{vmCalendar, vmTasks, vmNotes, vmContacts, vmPasswords};
    EXPECT_TRUE(vexatest::ProcessUntil(
        [&] { return std::all_of(items.begin(), items.end(), [&](int v) { return Form->FForms[size_t(v)] != nullptr; }); },
        5000));
    vexatest::ProcessFor(100);
    // The menu bar is looked for by its name first; the window's own bar is the fallback.
    QMenuBar* bar = Form->findChild<QMenuBar*>(QStringLiteral("TBXToolbar1"));
    if (!bar) bar = Form->menuBar();
    // Collects the texts a user could see: visible top items and the visible entries directly
    // below them. Entries under a hidden top item are skipped even if they are marked visible
    // themselves.
    auto shownTexts = [&] {
        QStringList texts;
        for (QAction* top : bar->actions()) {
            if (!top->isVisible()) continue;
            texts << top->text();
            if (QMenu* menu = top->menu())
                for (QAction* sub : menu->actions())
                    if (sub->isVisible() && !sub->isSeparator()) texts << sub->text();
        }
        return texts;
    };
    QStringList shown = shownTexts();
    // These windows exist by now and have brought their menus along, so an absent text means
    // hidden and not merely not yet made.
    for (int v : items) {
        EXPECT_FALSE(shown.contains(QStringLiteral("ToolOf%1").arg(v))) << shown.join(u',').toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("Module%1").arg(3 | ((v + 1) << 8)))) << shown.join(u',').toStdString();
    }
    // Its module shown, a window's menus come back, the others' stay away.
    Form->ChangeViewMode(vmNotes, false);
    shown = shownTexts();
    EXPECT_TRUE(shown.contains(QStringLiteral("Module%1").arg(3 | ((vmNotes + 1) << 8)))) << shown.join(u',').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("ToolOf%1").arg(vmNotes))) << shown.join(u',').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("ToolOf%1").arg(vmCalendar))) << shown.join(u',').toStdString();
}

// The idle hook runs a pass after an emptied queue, not in a loop: an idle
// window costs next to nothing.
TEST_F(ShellIdleTest, anIdleWindowUsesUnderTwoPercentOfACore) {
    SetShellTickSource({});
    // The first pass comes by itself once the queue is empty.
    Form->FOpenStartupTargetStep = [this] { Open(); };
    FirstIdlePending = true;
    // AppIdle is not called here: pumping events until the queue is empty has to be enough to
    // bring the first pass.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->Connected() && !FirstIdlePending; }));
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    // Lets the work that follows the first showing settle, so that it is not counted as idle cost.
    vexatest::ProcessFor(200);
    timespec start{}, end{};
    // This clock counts only the processor time of the calling thread. Time spent waiting in the
    // event loop adds nothing, and neither does the work of other threads.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // The nanosecond difference may be negative and the sum is still right: from 1 s 900000000 ns
    // to 2 s 100000000 ns gives 1 - 0.8 = 0.2 s.
    const double used = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
    // Two percent of the 5 s measured is 0.1 s. A hook that ran passes in a loop would use close
    // to the whole 5 s.
    EXPECT_LT(used, 0.1) << used << " s of CPU in 5 s";
}

} // namespace
} // namespace vexashelltest
