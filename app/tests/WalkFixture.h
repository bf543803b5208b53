#pragma once
// The composed program as a user starts it, inside the test process: private
// XDG folders, a fresh embedded database made by the first start, the main
// window on the offscreen platform. Windows that run a loop of their own are
// answered or closed by a timer, every error report and error box is
// recorded, and links meant for the desktop are recorded instead of opened.

#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class IProgramWindow;
class TProgramSession;
class QWidget;
class TDatabase;
class TMailAccount;
class TMailAccountList;
class QByteArray;
class TMailForm;

class QAction;

namespace vexawalk {

// Starts the program once (folders, settings, installs) and opens a session:
// in new private folders, or in those of an earlier run named by
// VEXA_WALK_ROOT (a start of the program again on the same files).
void StartProgram();
// Ends the session as the program's exit does: the window closes the
// database, the process-wide parts are released, the settings are written.
void StopProgram();
// Removes the private folders this process made (the end of the walk).
void RemoveFolders();
// Whether this process is the start again of an earlier run.
bool IsSecondStart();
// Starts the program again as a user does, in a process of its own on the
// same files: this test program with Filter, its output passed on. The
// first run must have been stopped. The exit code of that process.
int RunSecondStart(const QString& Filter);
// The day the first start began on: the second start may run after midnight
// and still looks for "tomorrow" as the first start meant it.
int WalkDay();

IProgramWindow& Form();
bool ProgramRunning();
// The folder the program's files live in (home, XDG folders).
QString RootFolder();
QString DatabaseFile();

// Processes events for Ms milliseconds (at least one pass).
void Spin(int Ms);
bool SpinUntil(const std::function<bool()>& Done, int TimeoutMs = 20000);

// Opens File and each submenu on the way to the command with the mouse, as
// a user does, and clicks the command; what was not there to click, or an
// empty text.
QString ClickThroughFileMenu(QAction* Command);

// What went wrong while the program ran: unexpected-error reports and
// error boxes, in order; cleared by TakeFailures.
QStringList TakeFailures();
// The windows that the modal closer closed, by title, since the last call.
QStringList TakeClosedWindows();
// The windows the modal closer closes from now on, taken once at least one
// did (or the time ran out: then what there is, maybe nothing)...
QStringList WaitForClosedWindows(int TimeoutMs = 10000);
// ... or once the one of that title did.
QStringList WaitForClosedWindow(const QString& Title, int TimeoutMs = 10000);
// Links handed to the desktop since the last call.
QStringList TakeOpenedLinks();
// While set, a modal window that appears is handed to Step (which must end
// it); otherwise it is closed as a user's Escape would.
void SetModalHandler(std::function<bool(QWidget*)> Step);

// Closes every visible top-level window but the main window.
void CloseOtherWindows();
// Closes the window answering No to its question about keeping the changes,
// checks that it went, then closes what it left open.
void CloseDiscardingChanges(QWidget* Window);

// The module shown, by the main window's own state.
int CurrentModule();
// Opens a module as a user does: the Go menu's entry, clicked.
void OpenFromGoMenu(int ViewIndex);
// Opens a module by clicking its entry in the navigation panel; false when
// the panel shows no entry for it.
bool OpenFromNavPanel(int ViewIndex);

// Every action reachable from the menu bar (submenus opened first so that
// their entries take their states), the module toolbar and the main
// window's own actions, each once.
QList<QAction*> ReachableActions();
// The menu path of an action as a user reads it ("Edit > Delete").
QString MenuPath(QAction* Action);
// The caption as shown, without the mnemonic marks.
QString ShownCaption(const QAction* Action);

// Clicks the row of the active module's shown list that holds Text, on the
// row's text away from the marks drawn at its right end; false when no list
// shows one.
bool ClickShownRow(const QString& Text);

// Saves a picture of the window (the main window when none) into the
// test's output folder.
void SaveScreenshot(const QString& Name, QWidget* Window = nullptr);

// An IMAP account on loopback with its default folders, stored.
TMailAccount* AddLocalMailAccount(TMailAccountList& Accounts, const QString& Name);
// The account's default identity gets the address, and the account names
// it as its default.
void SetOwnAddress(TMailAccount& Account, const QString& EMail);
// One new message of that source text stored in the folder, received now;
// its id.
qint64 StoreNewMessage(TDatabase& DB, TMailAccount& Account, qint64 Folder, const QByteArray& Source);
// The mail module opened from the Go menu on the folder, once it lists its
// one message, with that message focused and shown in the preview; null
// (and a fatal failure) when any of it does not happen.
void ShowTheOneMessage(qint64 Folder, TMailForm*& Mail);

} // namespace vexawalk

// The first start's cases: every walk file's cases of the first start use
// it, so they share one program run. WalkTests.cpp's cases run first (the
// first of them checks the menus right after the start), WalkRestart.cpp's
// one case last (it ends the run and starts the program again).
class Walk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!vexawalk::IsSecondStart()) vexawalk::StartProgram();
    }
    static void TearDownTestSuite() {
        vexawalk::StopProgram();
        vexawalk::RemoveFolders();
    }
    void SetUp() override {
        if (vexawalk::IsSecondStart()) GTEST_SKIP() << "the first start's cases";
        ASSERT_TRUE(vexawalk::ProgramRunning());
        vexawalk::TakeFailures();
        vexawalk::TakeClosedWindows();
    }
    void TearDown() override {
        if (!vexawalk::ProgramRunning()) return;
        vexawalk::CloseOtherWindows();
        for (const QString& failure : vexawalk::TakeFailures()) ADD_FAILURE() << failure.toStdString();
    }
};
