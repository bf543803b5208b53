// The window and the desktop on offscreen widgets: minimise and restore
// with a fake tray, the tray menu, the saved placement, the new-mail icon
// and notices on timers the tests tick themselves, and the reader of the
// mail hand-off's shared block.
#include "core/settings/Diagnostics.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/NewMailList.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/ProgramShellFake.h"
#include "testing/MailAccountsShellFake.h"
#include "testing/MailWindowShellFake.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace vexashelltest {
namespace {

// Tray icons that exist while their handle lives; a test clicks them.
struct DesktopFakeTray {
    // The handle's lifetime stands for the icon's: the factory enters it in Live and the
    // destructor takes it out, so Live.count(ID) tells whether the window still holds the icon.
    // The destructor writes to the owner, which must therefore outlive each handle.
    struct Icon : TMainForm::TTrayIconHandle {
        DesktopFakeTray* Owner = nullptr;
        quint32 ID = 0;
        QString Tip;
        std::function<void(int)> Notify;
        ~Icon() override { Owner->Live.erase(ID); }
    };
    // Plain pointers that own nothing; the window owns the handles through the unique_ptr the
    // factory returns.
    std::map<quint32, Icon*> Live;
    // Identifiers in the order they were added. Nothing is removed when an icon goes, so a test
    // can still count how often one was made.
    std::vector<quint32> Added;
    // Runs inside the factory call, while the window is still busy adding its icon. Tests use it
    // to make a request in the middle of a minimise.
    std::function<void(quint32 ID)> OnAdd;

    // The returned function captures this object, so TearDown clears the static factory hook
    // before the fixture goes.
    TMainForm::TTrayIconFactory Factory() {
        return [this](TMainForm&, quint32 ID, const QIcon&, const QString& Tip, std::function<void(int)> Notify) {
            auto icon = std::make_unique<Icon>();
            icon->Owner = this;
            icon->ID = ID;
            icon->Tip = Tip;
            icon->Notify = std::move(Notify);
            // The icon is entered before OnAdd runs, so the hook already finds it in Live although
            // the window has not received the handle yet.
            Live[ID] = icon.get();
            Added.push_back(ID);
            if (OnAdd) OnAdd(ID);
            return std::unique_ptr<TMainForm::TTrayIconHandle>(std::move(icon));
        };
    }
    // at() throws when no such icon is live, so a click on a removed icon fails the test instead
    // of passing unnoticed.
    void Click(quint32 ID, int Message) { Live.at(ID)->Notify(Message); }
};

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        // The clock stands still unless a test moves it, which keeps the time rules independent of
        // the machine's speed.
        Now = 5000000;
        SetShellTickSource([this] { return Now; });
        TMainForm::FSystemTrayAvailable = [] { return true; };
        // The hooks are static and are set before the window is built, so its constructor already
        // runs with the fake tray and the fake clock.
        TMainForm::FTrayIconFactory = Tray.Factory();
        Settings::Options::MinimizeToTray = true;
        LockedModules = 0;
        NewMailList().Clear();
        SetLangTexts({{6035, QStringLiteral("New mail")}, {6152, QStringLiteral("You have %d new messages")}});
        // Only the lines of the MainForm component are kept. Tests read from them which steps ran,
        // how often and in what order.
        SetDiagnosticSink([this](const QString& Component, const QString& Text) {
            if (Component == QLatin1String("MainForm")) Log << Text;
        });
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
        EnsureShellControls(*Form);
        Form->show();
        QCoreApplication::processEvents();
        // Drops what the start-up logged, so that a test can compare the whole log with the lines
        // of its own steps.
        Log.clear();
    }
    void TearDown() override {
        // The window goes first: destroying its icon handles writes to Tray, and anything it still
        // logs or asks needs the hooks that are cleared below.
        Form.reset();
        NewMailList().Clear();
        QCoreApplication::processEvents();
        SetDiagnosticSink({});
        ClearLangTexts();
        TMainForm::FTrayIconFactory = nullptr;
        TMainForm::FSystemTrayAvailable = [] { return false; };
        Settings::Options::MinimizeToTray.Reset();
        Settings::Layout::Maximized.Reset();
        Settings::Mail::ShowToasts.Reset();
        Settings::Mail::ShowIndividual.Reset();
        LockedModules = 0;
        SetShellTickSource({});
    }
    // Counts whole lines that are equal, so "AppRestore" does not count "AppRestore OK".
    int LogCount(const QString& Line) const { return int(Log.count(Line)); }

    quint64 Now = 0;
    DesktopFakeTray Tray;
    QStringList Log;
    // Declared last, so that even without TearDown's reset it would be destroyed before the tray
    // its icons write to.
    std::unique_ptr<TMainForm> Form;
};

TEST_F(DesktopTest, minimisingToTheTrayHidesTheWindowAndAddsTheIconUntilTheRestore) {
    Form->showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->FMinimized);
    EXPECT_FALSE(Form->isVisible());
    // Identifier 1 is the window's own icon; the new-mail icon further down uses 2.
    ASSERT_EQ(Tray.Live.count(1u), 1u);
    EXPECT_EQ(Form->FTrayIconData.Size, TMainForm::TrayIconDataSize);
    EXPECT_EQ(Form->FTrayIconData.CallbackMessage, TMainForm::TrayIconMessage);
    EXPECT_EQ(Log, QStringList({QStringLiteral("AppMinimize"), QStringLiteral("AppMinimize OK")}));

    Tray.Click(1, TMainForm::TrayLeftClick);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form->FMinimized);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_EQ(Tray.Live.count(1u), 0u);
    // Size doubles as the mark of a registered icon: TrayIconDataSize while it exists, 0 once it
    // is removed.
    EXPECT_EQ(Form->FTrayIconData.Size, 0u);
    EXPECT_EQ(LogCount(QStringLiteral("AppRestore OK")), 1);
}

TEST_F(DesktopTest, twoTrayClicksWithinTwoSecondsRestoreOnce) {
    Form->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->FMinimized);
    Tray.Click(1, TMainForm::TrayLeftClick);
    // The clock goes from 5000000 to 5001999, one tick short of two seconds. Both clicks are made
    // before events are processed, since the restore removes icon 1 and a later Click would throw.
    Now += 1999;
    Tray.Click(1, TMainForm::TrayLeftClick);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->FMinimized);
    EXPECT_EQ(LogCount(QStringLiteral("AppRestore")), 1);
    EXPECT_EQ(LogCount(QStringLiteral("AppMinimize")), 1) << "the second click did not minimise again";

    // Later clicks count again: the window goes back to the tray.
    Now += 2001;
    // Icon 1 is gone after the restore, so the message its click would bring is posted to the
    // window directly. The clock is now at 5004000, more than two seconds after both earlier
    // clicks.
    QCoreApplication::postEvent(Form.get(), new TMainForm::TWindowMessage(TMainForm::TrayIconMessage, 0,
                                                                          TMainForm::TrayLeftClick));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->FMinimized);
    EXPECT_EQ(LogCount(QStringLiteral("AppMinimize")), 2);
}

TEST_F(DesktopTest, aRestoreDuringAMinimiseRunsRightAfterIt) {
    // The restore is requested from within the minimise, at the moment the icon is added. It has
    // to be remembered and run later, because running it there would mix the steps of the two.
    Tray.OnAdd = [this](quint32 ID) {
        if (ID == 1) Form->TrayRestoreMIClick();
    };
    Form->showMinimized();
    EXPECT_TRUE(Form->FMinimized) << "nothing restores while the minimise runs";
    // No events have been processed yet, so the log shows the minimise finished and no restore
    // begun.
    EXPECT_EQ(Log, QStringList({QStringLiteral("AppMinimize"), QStringLiteral("AppMinimize OK")}));
    Tray.OnAdd = nullptr;
    // The remembered restore comes from the event loop, so the test waits for its last log line
    // rather than for a fixed time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log.contains(QStringLiteral("AppRestore OK")); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Form->FMinimized);
    EXPECT_FALSE(Form->FRestorePending);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_EQ(Log.last(), QStringLiteral("AppRestore OK"));
}

TEST_F(DesktopTest, aNewMailIconClickDuringAMinimiseIsReplayedAndShowsTheMailModule) {
    vexatest::TMailWindowShellFake mailWindow;
    ModuleRegistration modules;
    modules.Fake(vmToday);
    modules.Fake(vmMail);
    // Starts on another module, so that ending on vmMail proves the replayed click switched the
    // view.
    Form->ChangeViewMode(vmToday, false);
    int selected = 0;
    mailWindow.OnSelectNewMailFolder = [&](TSyncForm* MailForm) {
        // Checks the order as well: the mail module must already be the active form when its
        // new-mail folder is selected.
        EXPECT_EQ(MailForm, Form->FActiveForm);
        ++selected;
    };
    Tray.OnAdd = [this](quint32 ID) {
        if (ID == 1) Form->WMMailTrayIconNotify(TMainForm::TrayLeftClick);
    };
    Form->showMinimized();
    // The click is only noted during the minimise; the flag is cleared again once the replay has
    // run.
    EXPECT_TRUE(Form->FRestoreMail);
    Tray.OnAdd = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return selected == 1; }, 5000));
    EXPECT_FALSE(Form->FMinimized);
    EXPECT_FALSE(Form->FRestoreMail);
    EXPECT_EQ(Form->FViewMode, vmMail);
    EXPECT_TRUE(Log.contains(QStringLiteral("WMMailTrayIconNotify OK")));
}

TEST_F(DesktopTest, withoutASystemTrayTheWindowMinimisesToTheTaskbar) {
    // Changed after the window was built: the hook is asked at the minimise, not just at start-up.
    TMainForm::FSystemTrayAvailable = [] { return false; };
    Form->showMinimized();
    EXPECT_TRUE(Form->FMinimized);
    EXPECT_TRUE(Form->isMinimized());
    EXPECT_TRUE(Form->isVisible()) << "a hidden window without a tray icon could not be reached";
    EXPECT_TRUE(Tray.Added.empty());
    EXPECT_TRUE(Log.contains(QStringLiteral("AppMinimize: no system tray, the window stays on the taskbar")));
    // The window manager restores it: the restore steps run.
    Form->setWindowState(Qt::WindowNoState);
    EXPECT_FALSE(Form->FMinimized);
    EXPECT_EQ(LogCount(QStringLiteral("AppRestore OK")), 1);
}

TEST_F(DesktopTest, aMinimiseThroughTheWindowFrameRunsTheMinimiseSteps) {
    Settings::Options::MinimizeToTray = false;
    // Sets the state directly, as a window frame would, instead of calling showMinimized(). The
    // steps have to run from the state change itself, and the checks follow without processing
    // events.
    Form->setWindowState(Form->windowState() | Qt::WindowMinimized);
    EXPECT_TRUE(Form->FMinimized);
    EXPECT_EQ(Log, QStringList({QStringLiteral("AppMinimize"), QStringLiteral("AppMinimize OK")}));
    // A second state change while minimised is no new minimise.
    Form->setWindowState(Qt::WindowMinimized | Qt::WindowMaximized);
    EXPECT_EQ(LogCount(QStringLiteral("AppMinimize")), 1);
}

TEST_F(DesktopTest, theTrayMenuOffersRestoreOnlyWhileMinimised) {
    Form->TrayPMPopup();
    ASSERT_NE(Form->TrayPM, nullptr);
    EXPECT_FALSE(Form->TrayRestoreMI->isVisible());
    EXPECT_TRUE(Form->TrayMinimizeMI->isVisible());
    // No database: the insert items are hidden; the about item follows the
    // window's about command (hidden without an about window).
    for (const char* name : {"TrayInsertTaskMI", "TrayInsertNoteMI", "TrayInsertPassMI", "TrayAboutMI"})
        EXPECT_FALSE(Form->TrayPM->findChild<QAction*>(QString::fromLatin1(name))->isVisible()) << name;
    EXPECT_TRUE(Form->TrayPM->findChild<QAction*>(QStringLiteral("TrayExit"))->isVisible());

    Form->showMinimized();
    // Which items are visible is worked out at each popup, so the menu is popped up again after
    // the minimise before its items are checked.
    Form->TrayPMPopup();
    EXPECT_TRUE(Form->TrayRestoreMI->isVisible());
    EXPECT_FALSE(Form->TrayMinimizeMI->isVisible());
    Form->TrayRestoreMI->trigger();
    EXPECT_FALSE(Form->FMinimized);
    EXPECT_TRUE(Form->isVisible());
}

TEST_F(DesktopTest, aTrayTipIsCutTo127Characters) {
    TMainForm::TTrayIconData data;
    // Uses an identifier that neither the window icon nor the mail icon has. Adding fills the
    // record and creates the handle; deleting drops the handle and sets Size back to 0.
    Form->AddTrayIcon(data, 7, 1099, QIcon(), QString(200, u'x'));
    ASSERT_EQ(Tray.Live.count(7u), 1u);
    EXPECT_EQ(Tray.Live.at(7)->Tip, QString(127, u'x'));
    EXPECT_EQ(data.ID, 7u);
    Form->DeleteTrayIcon(data);
    EXPECT_EQ(Tray.Live.count(7u), 0u);
    EXPECT_EQ(data.Size, 0u);
}

TEST_F(DesktopTest, maximisingAndRestoringSetAndClearTheSavedFlagAndAMaximisedMoveKeepsThePlace) {
    // Each change is answered by the platform before the next one is made.
    Settings::Layout::Maximized = false;
    Form->showNormal();
    QCoreApplication::processEvents();
    // Away from the screen's corner, so that the jump to the corner on maximising can be told from
    // the ordinary place.
    Form->move(40, 50);
    // The platform may answer a move late. The wait ends when the saved corner equals the window's
    // real one, whatever place the platform granted.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Settings::Layout::WindowBounds(QString()).topLeft() == Form->geometry().topLeft(); }, 5000));
    const QRect kept = Settings::Layout::WindowBounds(QString());
    // Maximising moves the window into the screen's corner: the saved
    // place stays the ordinary window's.
    Form->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->geometry().topLeft() != kept.topLeft(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Settings::Layout::Maximized);
    // The whole rectangle is compared, so neither the position nor the size of the maximised
    // window may reach the saved bounds.
    EXPECT_EQ(Settings::Layout::WindowBounds(QString()), kept);
    Form->showNormal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Settings::Layout::Maximized);
}

// ---- The application-wide filter and the window's messages ----------------------------------

TEST_F(DesktopTest, theMouseBackAndForwardButtonsWalkTheItemHistory) {
    // Three entries with the last one current. Back goes from 2 to 1, a second back to 0 and
    // forward to 1 again; the forward key then reaches 2.
    Form->FItemsHistory = {QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13")};
    Form->FItemsHistoryCurrent = 2;
    // The click goes to a child label, not to the window, so it is the application-wide filter
    // that has to catch it.
    QTest::mouseClick(Form->NoDBOpenLab, Qt::BackButton);
    EXPECT_EQ(Form->FItemsHistoryCurrent, 1);
    QTest::mouseClick(Form->NoDBOpenLab, Qt::BackButton);
    QTest::mouseClick(Form->NoDBOpenLab, Qt::ForwardButton);
    EXPECT_EQ(Form->FItemsHistoryCurrent, 1);
    // The keyboard's browser keys do the same.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
    QTest::keyClick(target, Qt::Key_Forward);
    EXPECT_EQ(Form->FItemsHistoryCurrent, 2);
}

TEST_F(DesktopTest, aClickOutsideTheFloatingNavigationPanelFoldsIt) {
    // The flag is set by hand; the test is about the clicks, not about how the panel came to
    // float.
    Form->FNavOverlay = true;
    QTest::mouseClick(Form->NavPanel, Qt::LeftButton);
    EXPECT_TRUE(Form->FNavOverlay) << "a click inside the panel keeps it";
    QTest::mouseClick(Form->NoDBOpenLab, Qt::LeftButton);
    EXPECT_FALSE(Form->FNavOverlay);
}

TEST_F(DesktopTest, inputAnywhereHidesTheListHint) {
    // The hint belongs to the control under the mouse.
    const QPoint at = Form->NoDBOpenLab->mapToGlobal(QPoint(5, 5));
    QCursor::setPos(at);
    ShowItemHint(at + QPoint(8, 16), QStringLiteral("a hint"), true);
    ASSERT_TRUE(QTest::qWaitFor([] { return ItemHintWindow() && ItemHintWindow()->isVisible(); }, 5000));
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
    QTest::keyClick(target, Qt::Key_A);
    EXPECT_FALSE(ItemHintWindow()->isVisible());
}

TEST_F(DesktopTest, theSearchBoxShortcutFocusesTheModulesSearchBoxFromAnywhere) {
    ModuleRegistration modules;
    QLineEdit* find = nullptr;
    QLineEdit* other = nullptr;
    modules.Fake(vmNotes, [&](FakeModule& M) {
        auto* layout = new QVBoxLayout(&M);
        find = new QLineEdit(QStringLiteral("last search"), &M);
        find->setObjectName(QStringLiteral("FindCB"));
        // This second field is there to hold the focus, so that the shortcut has something to take
        // it away from.
        other = new QLineEdit(&M);
        layout->addWidget(find);
        layout->addWidget(other);
    });
    Form->ChangeViewMode(vmNotes, false);
    ASSERT_NE(other, nullptr);
    Form->activateWindow();
    // Keyboard focus needs an active window; without this wait the hasFocus() checks could fail
    // for reasons that have nothing to do with the shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    other->setFocus();
    ASSERT_TRUE(other->hasFocus());
    // The shortcut table is shared by the whole process, so it is saved here and put back at the
    // end of the test.
    const TShortCutSettings saved = ShortCutSettings();
    SetShortCut(701, TShortCut(scCtrl | 'K'));
    QTest::keyClick(other, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(find->hasFocus());
    // The old text is selected as a whole, so typing replaces it.
    EXPECT_EQ(find->selectedText(), QStringLiteral("last search"));
    SetShortCutSettings(saved);
}

TEST_F(DesktopTest, aLocaleChangeRetranslatesAndReloadsTheShownCalendar) {
    ModuleRegistration modules;
    modules.Fake(vmCalendar);
    Form->ChangeViewMode(vmCalendar, false);
    ASSERT_TRUE(modules.Made[vmCalendar]);
    // The module may already have reloaded while it was being shown, so the test compares with
    // this count instead of with zero.
    const int before = modules.Made[vmCalendar]->Reloads;
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(Form.get(), &change);
    QCoreApplication::sendEvent(Form.get(), &change);
    EXPECT_TRUE(QTest::qWaitFor([&] { return modules.Made[vmCalendar]->Reloads > before; }, 5000));
    // Gives a second queued reload the chance to run; without it the exact count below could pass
    // too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(modules.Made[vmCalendar]->Reloads, before + 1) << "two changes at once reload once";
}

TEST_F(DesktopTest, f1OpensTheHelpContentsUnlessACommandTookIt) {
    // The window's help command, made here where it has none; what it
    // opens is not this test's.
    QAction* help = Form->WindowAction(QStringLiteral("HelpContentsMI"));
    if (!help) {
        help = new QAction(Form.get());
        help->setObjectName(QStringLiteral("HelpContentsMI"));
    }
    // Cuts off whatever the command normally opens, so that a trigger only raises the counter.
    QObject::disconnect(help, &QAction::triggered, nullptr, nullptr);
    int opened = 0;
    QObject::connect(help, &QAction::triggered, [&] { ++opened; });
    const TShortCutSettings saved = ShortCutSettings();
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : Form.get();
    QTest::keyClick(target, Qt::Key_F1);
    EXPECT_EQ(opened, 1);
    // Gives command 702 the key code of F1. The help command must then leave the key alone, so the
    // counter stays at 1.
    SetShortCut(702, TShortCut(112));
    QTest::keyClick(target, Qt::Key_F1);
    EXPECT_EQ(opened, 1) << "F1 belongs to the command that took it";
    SetShortCutSettings(saved);
}

TEST_F(DesktopTest, theSessionMayNotEndWhileAnUploadBlocksClosing) {
    EXPECT_TRUE(Form->WMQueryEndSession());
    Form->FBlockClosing = true;
    EXPECT_FALSE(Form->WMQueryEndSession());
    // Lowered again so that TearDown does not destroy a window that still refuses to close.
    Form->FBlockClosing = false;
}

// ---- New mail ---------------------------------------------------------------------------

class DesktopNewMailTest : public DesktopTest {
protected:
    vexatest::TMailAccountsShellFake MailAccounts;
    vexatest::TDesktopNoticesShellFake Notices;
    void SetUp() override {
        DesktopTest::SetUp();
        // Each toast is kept as one line, its texts joined by a bar, so one comparison covers
        // sender, subject and body. None of them may be silent.
        Notices.OnShowToast = [this](const QStringList& Texts, bool Silent) {
            EXPECT_FALSE(Silent);
            Toasts << Texts.join(u'|');
        };
        MailAccounts.Notice = [](qint64 id, QString& Sender, QString& Subject, QString& Body) {
            Sender = QStringLiteral("From %1").arg(id);
            Subject = QStringLiteral("Subject %1").arg(id);
            // Holds outer blanks, a CR LF pair, a lone CR and a final LF. The expected toast is
            // "Body   line two   three": the ends are trimmed and each inner break, pair or
            // single, becomes three spaces.
            Body = QStringLiteral("  Body\r\nline two\rthree\n ");
            return true;
        };
        Notices.OnCancelAllToasts = [this] { ++Cancels; };
        // The tests tick the notice timer themselves: its own ticks are cut
        // off before the window's start-up events run, so a slow start
        // cannot tick it first.
        QObject::disconnect(Form->Win10MailTimer, &QTimer::timeout, nullptr, nullptr);
        QCoreApplication::processEvents();
        // The interval shows which stage the notices are in: 50 before the first tick, which finds
        // out whether notices are available, then 9999 with the timer stopped while idle. New mail
        // sets 200, and the first toast sets 5000.
        ASSERT_EQ(Form->Win10MailTimer->interval(), 50);
        Form->Win10MailTimerTimer();
        ASSERT_TRUE(Form->FNotificationsAvailable);
        ASSERT_EQ(Form->Win10MailTimer->interval(), 9999);
        ASSERT_FALSE(Form->Win10MailTimer->isActive());
    }
    // Adds a message and lets the window handle the change, so the timer and the icon are up to
    // date on return.
    void Arrive(qint64 id) {
        TNewMailRecord r;
        r.idMessage = id;
        NewMailList().Add(r);
        QCoreApplication::processEvents();
    }
    QStringList Toasts;
    int Cancels = 0;
};

TEST_F(DesktopNewMailTest, threeMailsWithinFiveSecondsGiveTheFirstTheLatestAndASummary) {
    Arrive(11);
    EXPECT_TRUE(Form->Win10MailTimer->isActive());
    EXPECT_EQ(Form->Win10MailTimer->interval(), 200);
    Form->Win10MailTimerTimer();
    EXPECT_EQ(Toasts, QStringList({QStringLiteral("From 11|Subject 11|Body   line two   three")}));
    EXPECT_EQ(Form->Win10MailTimer->interval(), 5000);
    Arrive(12);
    Arrive(13);
    // Mails 12 and 13 both came during the five-second pause. This tick announces only the later
    // one; 12 shows up only in the summary's count.
    Form->Win10MailTimerTimer();
    ASSERT_EQ(Toasts.size(), 2);
    EXPECT_EQ(Toasts.at(1), QStringLiteral("From 13|Subject 13|Body   line two   three"));
    // The third tick finds nothing newer and closes the round with the total: 11, 12 and 13 make
    // three. The timer then stops and returns to its idle interval.
    Form->Win10MailTimerTimer();
    ASSERT_EQ(Toasts.size(), 3);
    EXPECT_EQ(Toasts.at(2), QStringLiteral("You have 3 new messages"));
    EXPECT_FALSE(Form->Win10MailTimer->isActive());
    EXPECT_EQ(Form->Win10MailTimer->interval(), 9999);

    // An identifier is never announced twice.
    Arrive(12);
    EXPECT_FALSE(Form->Win10MailTimer->isActive());
    Arrive(14);
    Form->Win10MailTimerTimer();
    EXPECT_EQ(Toasts.last(), QStringLiteral("From 14|Subject 14|Body   line two   three"));
    // The round for 14 holds a single mail, so this tick adds nothing: three toasts from before
    // and one for 14 make four.
    Form->Win10MailTimerTimer();
    EXPECT_EQ(Toasts.size(), 4) << "one new mail has no summary";
}

TEST_F(DesktopNewMailTest, withoutIndividualNoticesOnlyTheSummaryComes) {
    Settings::Mail::ShowIndividual = false;
    Arrive(21);
    Arrive(22);
    Arrive(23);
    // Two ticks are run for three mails, and the summary is the only toast they may produce.
    Form->Win10MailTimerTimer();
    Form->Win10MailTimerTimer();
    EXPECT_EQ(Toasts, QStringList({QStringLiteral("You have 3 new messages")}));
}

TEST_F(DesktopNewMailTest, withNoticesOffNoneIsShown) {
    Settings::Mail::ShowToasts = false;
    Arrive(31);
    Arrive(32);
    // Three ticks are as many as a full round takes, first toast, latest toast and summary, so
    // each stage gets its chance to show something wrongly.
    for (int i = 0; i < 3; ++i) Form->Win10MailTimerTimer();
    EXPECT_TRUE(Toasts.isEmpty());
}

TEST_F(DesktopNewMailTest, theNewMailIconLivesWhileUnseenMailExists) {
    Arrive(41);
    Arrive(42);
    ASSERT_EQ(Tray.Live.count(2u), 1u);
    EXPECT_EQ(Tray.Live.at(2)->Tip, QStringLiteral("New mail"));
    EXPECT_EQ(Form->FMailTrayIconData.CallbackMessage, TMainForm::MailTrayIconMessage);
    // Mail 42 is still unseen, so the icon has to stay; marking that one too removes the icon and
    // cancels the toasts.
    NewMailList().MarkSeen(41);
    QCoreApplication::processEvents();
    EXPECT_EQ(Tray.Live.count(2u), 1u);
    NewMailList().MarkSeen(42);
    QCoreApplication::processEvents();
    EXPECT_EQ(Tray.Live.count(2u), 0u);
    EXPECT_EQ(Form->FMailTrayIconData.Size, 0u);
    EXPECT_EQ(Cancels, 1);
    // Two mails arrived but the icon was made once: the second arrival keeps the existing one.
    // Added still lists it after the removal.
    EXPECT_EQ(std::count(Tray.Added.begin(), Tray.Added.end(), 2u), 1) << "added once";
}

TEST_F(DesktopNewMailTest, message1036AsksForTheUnreadCount) {
    // Lowered first, so that the check proves the posted message raised it.
    Form->FMailUnreadChanged = false;
    QCoreApplication::postEvent(Form.get(), new TMainForm::TWindowMessage(TMainForm::MailUnreadMessage, 0, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Form->FMailUnreadChanged);
}

// ---- The shared block of the mail hand-off ---------------------------------------------------

QByteArray DesktopU32(quint32 Value) {
    QByteArray b(4, 0);
    // Written as little-endian whatever the machine's own byte order, as the block's reader
    // expects.
    qToLittleEndian(Value, b.data());
    return b;
}
// A text is its length in bytes followed by the bytes, with no terminator. The length counts UTF-8
// bytes, not characters: "Body ✓" has six characters but is written with length 8.
QByteArray DesktopCounted(const QByteArray& Text) {
    return DesktopU32(quint32(Text.size())) + Text;
}

TEST(DesktopMapiBlockTest, aWholeBlockParsesAndBadOnesDoNot) {
    // The order is subject, body, the number of recipients, then a number, name and address for
    // each, then the number of files and for each two numbers, the path and the file name.
    const QByteArray good = DesktopCounted("Hello") + DesktopCounted("Body ✓") + DesktopU32(2) + DesktopU32(1) +
                            DesktopCounted("A") + DesktopCounted("a@x") + DesktopU32(1) + DesktopCounted("B") +
                            DesktopCounted("b@x") + DesktopU32(1) + DesktopU32(0) + DesktopU32(0) +
                            DesktopCounted("/tmp/f.txt") + DesktopCounted("dir/Report.txt");
    TMainForm::TMapiMessage m;
    ASSERT_TRUE(TMainForm::ParseMapiBlock(good, m));
    EXPECT_EQ(m.Subject, QStringLiteral("Hello"));
    EXPECT_EQ(m.Text, QStringLiteral("Body ✓"));
    EXPECT_EQ(TMainForm::MapiRecipientsText(m), QStringLiteral("A <a@x>, B <b@x>"));
    ASSERT_EQ(m.Files.size(), 1u);
    // The name comes out as it was sent, folder part included; parsing does not shorten it to
    // "Report.txt".
    EXPECT_EQ(m.Files[0].FileName, QStringLiteral("dir/Report.txt"));

    // Each block breaks one length or count. A body length of 10 with 3 bytes left is plainly
    // short, while 0xFFFFFFF0 is chosen near the limit: added to an offset of 16 or more in 32
    // bits it would wrap round and seem to fit. The last case cuts 3 bytes off the final name,
    // whose length still says 14.
    const struct {
        const char* Name;
        QByteArray Block;
    } bad[] = {
        {"empty", QByteArray()},
        {"subject length 0xFFFFFFFF", DesktopU32(0xFFFFFFFFu) + "abc"},
        {"truncated in the body", DesktopCounted("S") + DesktopU32(10) + "abc"},
        {"truncated in a count", DesktopCounted("S") + DesktopCounted("T") + QByteArray(2, 0)},
        {"recipients beyond the block", DesktopCounted("S") + DesktopCounted("T") + DesktopU32(1000000)},
        {"files beyond the block", DesktopCounted("S") + DesktopCounted("T") + DesktopU32(0) + DesktopU32(0x7FFFFFFF)},
        {"address length past the end", DesktopCounted("S") + DesktopCounted("T") + DesktopU32(1) + DesktopU32(0) +
                                            DesktopCounted("A") + DesktopU32(0xFFFFFFF0u) + QByteArray(8, 'x')},
        {"the good block cut short", good.left(good.size() - 3)},
    };
    // Only the result is checked; the test makes no promise about what the message holds after a
    // failed parse.
    for (const auto& c : bad) EXPECT_FALSE(TMainForm::ParseMapiBlock(c.Block, m)) << c.Name;
}

TEST(DesktopMapiBlockTest, recipientsWithoutAddressAreLeftOut) {
    TMainForm::TMapiMessage m;
    // The second recipient has a name but an empty address. It is dropped together with its
    // separator, so no trailing comma remains.
    m.Recipients = {{QStringLiteral("A"), QStringLiteral("a@x")}, {QStringLiteral("Nobody"), QString()}};
    EXPECT_EQ(TMainForm::MapiRecipientsText(m), QStringLiteral("A <a@x>"));
}

} // namespace
} // namespace vexashelltest
