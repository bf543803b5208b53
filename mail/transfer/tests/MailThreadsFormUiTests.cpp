// The mail transfer window over the real registry: receive workers whose
// job a test steps through, and an IMAP manager with a pool of real workers
// against the loopback IMAP server. Offscreen widgets on a program database.
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "mail/model/tests/MailModelDBFixture.h"
#include "mail/transfer/IMAPThread.h"
#include "mail/transfer/IMAPThreadManager.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailLog.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/MailThreadsForm.h"
#include "testing/TestSupport.h"
#include "testing/mail/IMAPServer.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QImage>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using vexatest::MailModelDBTest;
using vexauitest::SpinUntil;

// Doubles as language text 4274 and as the error of the sign-in test; the reauth link is expected
// for a status equal to this text.
const QString AuthorizationText = QStringLiteral("The sign-in to the mail account was refused.");

// What a receive job does, set by the test before the start: its status
// text, whether it waits for the gate and the error it ends with.
struct TJobScript {
    // Guards the fields below: the test writes them on its own thread while the job reads them on
    // the worker's.
    std::mutex Lock;
    std::condition_variable Changed;
    QString Status;
    QString Error;
    bool Wait = false;
    bool Open = false;
    // Counts starts over the whole test. Arm leaves it alone, so the second start is awaited with
    // a count of 2, not 1.
    int Started = 0;

    // Runs on the worker thread and holds the lock except inside wait_for, which is what lets
    // Release get in while the job waits.
    void Run(TMailThread& Thread) {
        std::unique_lock lock(Lock);
        ++Started;
        // An empty status leaves the worker's own status as it was.
        if (!Status.isEmpty()) Thread.SetStatus(Status);
        Changed.notify_all();
        // A cancel sets the worker's flag only: looked at between waits.
        while (Wait && !Open && !Thread.Cancelled())
            Changed.wait_for(lock, std::chrono::milliseconds(20));
        // Thrown only after the gate, so an error armed together with a wait shows up after
        // Release or a cancel. Unwinding frees the lock.
        if (!Error.isEmpty()) throw EVexaError(Error);
    }
    // The gate stays open until the next Arm, so a job that reaches it later passes straight
    // through.
    void Release() {
        std::lock_guard lock(Lock);
        Open = true;
        Changed.notify_all();
    }
    // Call it before the start and after the earlier job has ended: a worker still waiting reads
    // the same fields and would end with the new error. It closes the gate again.
    void Arm(const QString& status, const QString& error, bool wait) {
        std::lock_guard lock(Lock);
        Status = status;
        Error = error;
        Wait = wait;
        Open = false;
    }
};

// Text is laid out only where the machine has a font to draw with.
bool FontsAvailable() {
    return !QFontDatabase::families().isEmpty();
}

// Swaps process-wide state (language texts, log folder, settings, window hooks, the receive job)
// for test values and puts the saved ones back afterwards. Tests start a worker on Account, step
// it through Job, and then either call Timer1Timer themselves or let the window's own timer run
// inside SpinUntil.
class MailThreadsFormUi : public MailModelDBTest {
protected:
    void SetUp() override {
        MailModelDBTest::SetUp();
        TLangTexts texts = vexatest::MailModelTestTexts();
        texts.insert(4274, AuthorizationText);
        texts.insert(1914, QStringLiteral("Done"));
        texts.insert(6300, QStringLiteral("Mail transfer"));
        // The four column titles in one string, in column order: 0 account, 1 task, 2 progress, 3
        // status. The header shows them in capitals.
        texts.insert(6301, QStringLiteral("Account|Task|Progress|Status"));
        texts.insert(6302, QStringLiteral("Hide"));
        texts.insert(6303, QStringLiteral("Stop all"));
        texts.insert(6304, QStringLiteral("Stop"));
        texts.insert(6306, QStringLiteral("Stopping..."));
        texts.insert(6307, QStringLiteral("Cancelled"));
        SetLangTexts(texts);
        FSavedLogsDir = LogsDir;
        // Logs go to the fixture's temporary folder, so a run leaves nothing in the real one.
        LogsDir = FLogs.Path() + u'/';
        FSavedColumns = Settings::Layout::MailThreadsColumns.Get();
        FSavedCollapsed = Settings::Mail::MailCollapsedAccounts.Get();
        FSavedThreads = Settings::Mail::IMAPThreadCount.Get();
        FSavedBounds = Settings::Layout::WindowBounds(QStringLiteral("MailThreads"));
        // Comes before the hooks are saved, so TearDown puts back what they hold after the
        // install.
        InstallMailThreadsForm();
        FSavedAccountError = TMailThreadsForm::AccountErrorHook();
        FSavedStatusBar = TMailThreadsForm::StatusBarVisibleHook();
        FSavedDatabase = TMailThreadsForm::AccountsDatabaseHook();
        // Records every id the window reports, so a test can check the reports as well as what is
        // visible.
        TMailThreadsForm::AccountErrorHook() = [this](int Id) { AccountErrors.append(Id); };
        TMailThreadsForm::StatusBarVisibleHook() = [this] { return StatusBarShown; };
        TMailThreadsForm::AccountsDatabaseHook() = [this] { return DB.get(); };
        // Every receive worker runs the one shared script; the account it is started for plays no
        // part.
        SetMailJob(mtmRetrieve, [this](TMailThread& Thread, TMailAccount&) { Job.Run(Thread); });
        Accounts = std::make_unique<TMailAccountList>(*DB);
        Account = NewAccount(*Accounts, 0, QStringLiteral("Home"));
    }
    // The order matters: the gate opens first so a waiting job can end, then the workers stop, and
    // only then go the hooks, accounts and server they may still be using.
    void TearDown() override {
        Job.Release();
        StopMailThreads();
        SetMailJob(mtmRetrieve, {});
        SetMailManagerFactory({});
        SetAuthorizeAccountHook({});
        SetIMAPActionRoutine(acRename, {});
        MailEngineHooks().CreateProgressWindow = nullptr;
        MailEngineHooks().ShowProgressWindow = nullptr;
        MailEngineHooks().FreeProgressWindow = nullptr;
        MailEngineHooks().ClearProgressIgnoreError = nullptr;
        TMailThreadsForm::AccountErrorHook() = FSavedAccountError;
        TMailThreadsForm::StatusBarVisibleHook() = FSavedStatusBar;
        TMailThreadsForm::AccountsDatabaseHook() = FSavedDatabase;
        Settings::Layout::MailThreadsColumns.Set(FSavedColumns);
        Settings::Mail::MailCollapsedAccounts.Set(FSavedCollapsed);
        Settings::Mail::IMAPThreadCount.Set(FSavedThreads);
        Settings::Layout::SetWindowBounds(QStringLiteral("MailThreads"), FSavedBounds);
        // The list was built on DB, so it has to go before the base class takes the database down.
        Accounts.reset();
        FServer.reset();
        // Closed while LogsDir still names the temporary folder, before the old path returns and
        // the folder is removed.
        CloseMailLog();
        LogsDir = FSavedLogsDir;
        MailModelDBTest::TearDown();
    }

    TMailThreadsForm* Form() const { return MailThreadsForm(); }
    QAbstractItemModel* Model() const { return Form()->ThreadsVT->model(); }
    // True once any receive worker in the registry has finished; the mode test leaves an IMAP
    // manager and its pool out. It does not tell which worker ended, so tests with several starts
    // also wait on JobStarted.
    bool WorkerEnded() {
        bool ended = false;
        ForEachMailThread(
            [&](TMailThread& t) { ended = ended || (t.Mode() == mtmRetrieve && t.Finished()); });
        return ended;
    }
    // Here count is the total number of starts since the test began. The lock is taken anew at
    // each poll, which leaves the job free to move on between polls.
    bool JobStarted(int count) {
        return SpinUntil([&] {
            std::lock_guard lock(Job.Lock);
            return Job.Started >= count;
        });
    }
    // The first row of the status column, when the list shows one.
    QModelIndex StatusCell() const { return Model()->index(0, 3); }

    // Holds the log files and, in the pool test, the files of the TLS identity.
    vexatest::TempFolder FLogs;
    QString FSavedLogsDir;
    QString FSavedColumns;
    QStringList FSavedCollapsed;
    int FSavedThreads = 5;
    QRect FSavedBounds;
    std::function<void(int)> FSavedAccountError;
    std::function<bool()> FSavedStatusBar;
    std::function<TDB*()> FSavedDatabase;
    std::unique_ptr<TMailAccountList> Accounts;
    TMailAccount* Account = nullptr;
    TJobScript Job;
    QList<int> AccountErrors;
    // The hook reads it at each call, so a test can flip it halfway through.
    bool StatusBarShown = true;
    std::unique_ptr<vexatest::IMAPServer> FServer;
};

// Five workers share one account and a single action fails on one of them. Only that worker should
// get a child row, and the account row must open for it although the user had collapsed it.
TEST_F(MailThreadsFormUi, aFailedWorkerAmongFiveIdleShowsOneChildExpandedThoughCollapsed) {
    vexatest::TlsIdentity identity = vexatest::TlsIdentity::Make(FLogs.Path());
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The loopback server's certificate comes from a test authority. It is added to the default
    // configuration before the pool exists, so that connections made with the defaults accept it.
    config.addCaCertificates(QSslCertificate::fromPath(identity.CAFile));
    QSslConfiguration::setDefaultConfiguration(config);
    FServer = std::make_unique<vexatest::IMAPServer>(identity);
    FServer->AddUser("erin@example.test", "pool-pass");
    InstallIMAPThreadManager();
    Settings::Mail::IMAPThreadCount.Set(5);
    TMailAccount* imap = NewAccount(*Accounts, 0, QStringLiteral("Pool"));
    imap->SetInProtocol(1);
    imap->SetInServer(QStringLiteral("127.0.0.1"));
    imap->SetInPort(FServer->TlsPort());
    imap->SetInSSL(2);
    imap->SetInLogin(QStringLiteral("erin@example.test"));
    imap->SetInPass(QStringLiteral("pool-pass"));
    // No IDLE watch: it would take a worker, the failed one too, and clear its error.
    imap->SetUseIdle(false);
    imap->Store(false);
    // Set before the window first lists the account, so an expanded row later on can only be the
    // work of the error.
    Settings::Mail::MailCollapsedAccounts.Set({QString::number(imap->GetidAccount())});
    // The action fails in the client code itself, so the server needs no reply for it, and the
    // exception text is what the child row must show.
    SetIMAPActionRoutine(acRename,
                         [](TIMAPThread&) { throw EVexaError(QStringLiteral("Rename refused (NO)")); });

    auto* manager = static_cast<TIMAPThreadManager*>(GetIMAPManager(*imap, true));
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->WorkerCount(), 5);
    ASSERT_NE(Form(), nullptr);
    EXPECT_TRUE(Form()->isVisible());
    // One action occupies one worker, which leaves the other four idle and without an error.
    manager->AddAction(acRename, 1, QStringLiteral("1"));
    // Waits for both: the error is recorded and nothing runs any more, so the tick below sees a
    // settled pool.
    ASSERT_TRUE(SpinUntil([&] { return manager->HasError() && !manager->IsRun(); }));
    const TMailThread* failed = nullptr;
    for (int i = 0; i < manager->WorkerCount(); ++i)
        if (manager->Worker(i).HasError()) failed = &manager->Worker(i);
    ASSERT_NE(failed, nullptr);

    // Ticked by hand so the checks do not depend on when the timer fires.
    Form()->Timer1Timer();
    // Only the pool has a row: no worker was started for the Home account.
    ASSERT_EQ(Model()->rowCount(), 1);
    const QModelIndex row = Model()->index(0, 0);
    EXPECT_EQ(Form()->RowThread(row), manager);
    EXPECT_EQ(row.data().toString(), QStringLiteral("Pool"));
    // Five workers but one child: the idle ones are left out.
    ASSERT_EQ(Model()->rowCount(row), 1);
    EXPECT_EQ(Form()->RowThread(Model()->index(0, 0, row)), failed);
    EXPECT_EQ(Model()->index(0, 3, row).data().toString(), QStringLiteral("Rename refused (NO)"));
    EXPECT_TRUE(Form()->ThreadsVT->isExpanded(row));
    // The forced expansion is not the user's: the row stays on the collapsed list.
    EXPECT_EQ(Settings::Mail::MailCollapsedAccounts.Get(),
              QStringList{QString::number(imap->GetidAccount())});
    EXPECT_TRUE(AccountErrors.contains(int(imap->GetidAccount())));

    // The user's collapse and expand go to the list.
    Form()->ThreadsVT->collapse(row);
    // The id was on the list already, so this also shows that a collapse does not enter it twice.
    EXPECT_EQ(Settings::Mail::MailCollapsedAccounts.Get(),
              QStringList{QString::number(imap->GetidAccount())});
    Form()->ThreadsVT->expand(row);
    EXPECT_TRUE(Settings::Mail::MailCollapsedAccounts.Get().isEmpty());
}

// Follows the pop-up through its states: shown by an error, silenced by Hide, armed again by the
// next start, and held back while the status bar is visible.
TEST_F(MailThreadsFormUi, closingDuringAnErrorKeepsItClosedUntilTheNextStart) {
    // With the status bar hidden the window itself has to announce errors, which is what lets it
    // pop up.
    StatusBarShown = false;
    Job.Arm(QString(), QStringLiteral("Connection refused"), false);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, false));
    ASSERT_NE(Form(), nullptr);
    // With false as the last argument the start creates the window but leaves it hidden.
    EXPECT_FALSE(Form()->isVisible());
    ASSERT_TRUE(SpinUntil([&] { return WorkerEnded(); }));
    Form()->Timer1Timer();
    ASSERT_TRUE(Form()->isVisible());
    EXPECT_TRUE(Form()->FErrorShow);
    EXPECT_TRUE(AccountErrors.contains(int(Account->GetidAccount())));
    ASSERT_EQ(Model()->rowCount(), 1);
    EXPECT_EQ(StatusCell().data().toString(), QStringLiteral("Connection refused"));

    Form()->HideBtn->click();
    EXPECT_FALSE(Form()->isVisible());
    // Hiding during an error sets this flag, and the ticks below must respect it.
    EXPECT_TRUE(Form()->FIgnoreError);
    // Several ticks, as a window that skipped only the first one would come back at the second.
    for (int i = 0; i < 3; ++i)
        Form()->Timer1Timer();
    EXPECT_FALSE(Form()->isVisible());
    EXPECT_EQ(Model()->rowCount(), 0);

    // The next start re-arms the pop-up: a tick while it runs ends the
    // error period, its failure shows the window again.
    Job.Arm(QString(), QStringLiteral("Connection refused again"), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, false));
    EXPECT_FALSE(Form()->FIgnoreError);
    ASSERT_TRUE(JobStarted(2));
    // Emptied so that the list holds just what the next tick reports.
    AccountErrors.clear();
    Form()->Timer1Timer();
    EXPECT_FALSE(Form()->isVisible());
    EXPECT_FALSE(Form()->FErrorShow);
    // With no failed worker left the tick reports -2 in place of an account id.
    EXPECT_EQ(AccountErrors, QList<int>{-2});
    Job.Release();
    ASSERT_TRUE(SpinUntil([&] { return WorkerEnded(); }));
    Form()->Timer1Timer();
    EXPECT_TRUE(Form()->isVisible());

    // A visible status bar is the announcement: no pop-up then, unless the
    // main window asks.
    Form()->HideBtn->click();
    StatusBarShown = true;
    Job.Arm(QString(), QStringLiteral("Refused once more"), false);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, false));
    ASSERT_TRUE(JobStarted(3));
    ASSERT_TRUE(SpinUntil([&] { return WorkerEnded(); }));
    // The window's own timer may have ticked inside SpinUntil and taken note of the error.
    // Clearing the flag makes the next tick meet it as a new one.
    Form()->FErrorShow = false;
    Form()->Timer1Timer();
    EXPECT_FALSE(Form()->isVisible());
    Form()->FErrorShow = false;
    // The argument stands for a request by the main window and overrides the visible status bar.
    Form()->Timer1Timer(true);
    EXPECT_TRUE(Form()->isVisible());
}

// Covers both ways the window can end up after the last worker: closing by itself, or staying open
// with an empty list when it was opened to stay.
TEST_F(MailThreadsFormUi, aFinishedWorkerLeavesAtTheNextTickAndTheWindowCloses) {
    Job.Arm(QStringLiteral("Receiving"), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    ASSERT_TRUE(Form()->isVisible());
    ASSERT_TRUE(JobStarted(1));
    ASSERT_TRUE(
        SpinUntil([&] { return Model()->rowCount() == 1 && StatusCell().data().toString() == "Receiving"; }));
    EXPECT_EQ(Model()->index(0, 0).data().toString(), QStringLiteral("Home"));
    // Stop follows the current row: without one it is disabled, and a current cell in any column,
    // here column 1, enables it.
    Form()->ThreadsVT->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(Form()->StopBtn->isEnabled());
    Form()->ThreadsVT->setCurrentIndex(Model()->index(0, 1));
    EXPECT_TRUE(Form()->StopBtn->isEnabled());
    Job.Release();
    // No tick by hand here: the window's own timer has to drop the row and close the window.
    ASSERT_TRUE(SpinUntil([&] { return !Form()->isVisible(); }));
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_FALSE(Form()->StopBtn->isEnabled());

    // Opened to stay, the window keeps open with an empty list.
    Job.Arm(QStringLiteral("Receiving"), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, false));
    // True marks the window as opened to stay, which the ticks after the worker's end must honour.
    ShowMailProgress(true);
    ASSERT_TRUE(Form()->isVisible());
    ASSERT_TRUE(JobStarted(2));
    Job.Release();
    ASSERT_TRUE(SpinUntil([&] { return WorkerEnded(); }));
    ASSERT_TRUE(SpinUntil([&] { return Model()->rowCount() == 0; }));
    Form()->Timer1Timer();
    EXPECT_TRUE(Form()->isVisible());
    // Closed by the user, the next opening closes by itself again.
    Form()->HideBtn->click();
    // Hide also clears the wish to stay open, so it does not carry over to the next opening.
    EXPECT_FALSE(Form()->FNoAutoClose);
}

// The gate stays shut throughout, so the workers can end only because the buttons cancel them.
TEST_F(MailThreadsFormUi, stopCancelsTheFocusedWorkerAndStopAllEveryOne) {
    Job.Arm(QStringLiteral("Receiving"), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    ASSERT_TRUE(JobStarted(1));
    ASSERT_TRUE(SpinUntil([&] { return Model()->rowCount() == 1; }));
    Form()->ThreadsVT->setCurrentIndex(Model()->index(0, 0));
    Form()->StopBtn->click();
    ASSERT_TRUE(SpinUntil([&] { return WorkerEnded(); }));
    bool cancelled = false;
    // Keeps the flag of the last worker visited, which is enough as this test has started just one
    // so far.
    ForEachMailThread([&](TMailThread& t) { cancelled = t.Cancelled(); });
    EXPECT_TRUE(cancelled);
    ASSERT_TRUE(SpinUntil([&] { return !Form()->isVisible(); }));

    Job.Arm(QStringLiteral("Receiving"), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    ASSERT_TRUE(JobStarted(2));
    // Pressed without choosing a row: it does not depend on the current one.
    Form()->StopAll->click();
    ASSERT_TRUE(SpinUntil([&] { return WorkerEnded(); }));
}

TEST_F(MailThreadsFormUi, aBracketedTailIsDimmedAndLinksAreMade) {
    struct TCase {
        QString Text;
        bool Selected;
        bool Links;
        QString Expected;
    };
    // The tail is dimmed from the first opening bracket, and only if the text ends in a closing
    // one: "a (b) and (c)" is grey from "(b)" on, while "a (b) c" and "closed)" stay plain.
    // Selected rows get the lighter grey. Links are made only when asked for.
    const TCase cases[] = {
        {"Receiving (3 of 10)", false, true, "Receiving <font color=\"#999999\">(3 of 10)</font>"},
        {"Receiving (3 of 10)", true, false, "Receiving <font color=\"#DDDDDD\">(3 of 10)</font>"},
        {"a (b) and (c)", false, false, "a <font color=\"#999999\">(b) and (c)</font>"},
        {"a (b) c", false, false, "a (b) c"},
        {"closed)", false, false, "closed)"},
        {"", false, true, ""},
        {AuthorizationText, false, true, "<a href=\"reauth\">" + AuthorizationText + "</a>"},
        {AuthorizationText, false, false, AuthorizationText},
        {"see https://help.test/x", false, true,
         "see <a href=\"https://help.test/x\">https://help.test/x</a>"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(MailThreadCellText(c.Text, c.Selected, c.Links), c.Expected);
    }

    // Drawn: with red text on white the tail's pixels are grey and lie to
    // the right of the red ones.
    if (!FontsAvailable()) GTEST_SKIP() << "no font to draw with";
    // The job waits at the gate, so the row is still there when the picture is taken.
    Job.Arm(QStringLiteral("Working (the dimmed part)"), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    ASSERT_TRUE(
        SpinUntil([&] { return Model()->rowCount() == 1 && !StatusCell().data().toString().isEmpty(); }));
    QTreeView* tree = Form()->ThreadsVT;
    QPalette palette = tree->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    palette.setColor(QPalette::Text, Qt::red);
    palette.setColor(QPalette::Base, Qt::white);
    tree->setPalette(palette);
    // Narrow first columns bring the 400 pixel status column into the viewport, where it can be
    // grabbed.
    tree->setColumnWidth(0, 60);
    tree->setColumnWidth(1, 60);
    tree->setColumnWidth(3, 400);
    // A selected row would draw the tail in its other grey and put a highlight behind it.
    tree->clearSelection();
    tree->setCurrentIndex(QModelIndex());
    const QImage image = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The image counts device pixels and visualRect logical ones: at a scale of 2 a cell starting
    // at 220 begins at image column 440.
    const qreal scale = image.devicePixelRatio();
    // Four pixels off each side keep borders out of the count, and the intersection keeps every
    // sampled point inside the image.
    const QRect cell = tree->visualRect(StatusCell()).adjusted(4, 4, -4, -4) & tree->viewport()->rect();
    // INT_MAX means that no such pixel was found; the asserts below rule that out before the two
    // positions are compared.
    int redLeft = INT_MAX, greyLeft = INT_MAX, greyCount = 0;
    for (int y = int(cell.top() * scale); y < int(cell.bottom() * scale); ++y)
        for (int x = int(cell.left() * scale); x < int(cell.right() * scale); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The loose limits let in the softened edges of red letters, such as 255, 100, 100.
            if (c.red() > 150 && c.green() < 120 && c.blue() < 120) redLeft = std::min(redLeft, x);
            // Grey means channels less than 12 apart and a red value between 0x60 and 0xE0. The
            // dimmed colour #999999 fits, the white background does not.
            if (std::abs(c.red() - c.green()) < 12 && std::abs(c.green() - c.blue()) < 12 && c.red() < 0xE0 &&
                c.red() > 0x60) {
                greyLeft = std::min(greyLeft, x);
                ++greyCount;
            }
        }
    ASSERT_NE(redLeft, INT_MAX);
    ASSERT_GT(greyCount, 0);
    EXPECT_GT(greyLeft, redLeft);
}

TEST_F(MailThreadsFormUi, aLongStatusGrowsItsRowUpToFourTimesTheDefaultHeight) {
    // 1999 characters, far more than four lines of a status column can hold, so the limit decides
    // the height.
    Job.Arm(QString(QStringLiteral("word ")).repeated(400).trimmed(), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    ASSERT_TRUE(
        SpinUntil([&] { return Model()->rowCount() == 1 && !StatusCell().data().toString().isEmpty(); }));
    QTreeView* tree = Form()->ThreadsVT;
    const int base = Form()->DefaultRowHeight();
    EXPECT_EQ(base, 24); // no main window computed the list row height
    // The first row is 2 pixels taller.
    EXPECT_EQ(tree->sizeHintForIndex(Model()->index(0, 1)).height(), base + 2);
    if (FontsAvailable()) {
        // 4 * 24 + 2 = 98: the limit counts default heights, and the first row's 2 pixels come on
        // top. The height follows from laid-out text, hence the font check.
        EXPECT_EQ(tree->sizeHintForIndex(StatusCell()).height(), 4 * base + 2);
        EXPECT_EQ(tree->visualRect(StatusCell()).height(), 4 * base + 2);
    }
    EXPECT_EQ(tree->sizeHintForIndex(Model()->index(0, 2)).width(), 100);
}

// An error wins over everything else and gives 4. After it comes the end: 0 if cancelled,
// otherwise 2. Among running workers a manager gives 2 at both -1 and 1, and the others give 1 at
// 0.3 but 0 at -1, 0 and 0.99.
TEST(MailThreadStateIcon, followsErrorEndCancelModeAndProgress) {
    struct TCase {
        bool Error, Finished, Cancelled;
        TMailThreadMode Mode;
        double Progress;
        int Icon;
    };
    const TCase cases[] = {
        {true, true, true, mtmSend, 0.5, 4},          {true, false, false, mtmIMAPManager, -1, 4},
        {false, true, true, mtmSend, 1, 0},           {false, true, false, mtmRetrieve, 1, 2},
        {false, false, false, mtmIMAPManager, -1, 2}, {false, false, false, mtmIMAP, 0, 0},
        {false, false, false, mtmIMAP, 0.99, 0},      {false, false, false, mtmIMAPManager, 1, 2},
        {false, false, false, mtmRetrieve, -1, 0},    {false, false, false, mtmSend, 0.3, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Error << c.Finished << c.Cancelled << int(c.Mode) << " " << c.Progress);
        EXPECT_EQ(MailThreadStateIcon(c.Error, c.Finished, c.Cancelled, c.Mode, c.Progress), c.Icon);
    }
}

// Half the messages received: the bar's left half is the fill colour, the
// right half the light grey, inset 10 pixels in its cell.
TEST_F(MailThreadsFormUi, theProgressBarFillsItsShareOfTheCell) {
    // Replaces the fixture's job. The counts are set before Run blocks at the gate, so the
    // progress stands still at 1 / 2 = 0.5 while the test draws.
    SetMailJob(mtmRetrieve, [this](TMailThread& Thread, TMailAccount&) {
        Thread.FMessageCountMax = 2;
        Thread.FMessageCount = 1;
        Job.Run(Thread);
    });
    Job.Arm(QStringLiteral("Receiving"), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    ASSERT_TRUE(SpinUntil([&] {
        // This role carries the share done as a number, from which the test knows the counts have
        // reached the list.
        return Model()->rowCount() == 1 && Model()->index(0, 2).data(Qt::UserRole + 1).toDouble() == 0.5;
    }));
    QTreeView* tree = Form()->ThreadsVT;
    // 120 less 10 on each side leaves a bar of 100, and half of that ends at 10 + 50 = 60.
    tree->setColumnWidth(2, 120);
    tree->clearSelection();
    tree->setCurrentIndex(QModelIndex());
    const QImage image = tree->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal scale = image.devicePixelRatio();
    const QRect cell = tree->visualRect(Model()->index(0, 2));
    const int y = int((cell.top() + cell.height() / 2) * scale);
    // Takes a logical x and scales it to the image; y is already in device pixels.
    auto at = [&](int x) { return image.pixelColor(int(x * scale), y); };
    // The bar runs from 10 to 110: filled to 60.
    EXPECT_EQ(at(cell.left() + 15), QColor(0x31, 0x9D, 0xD5));
    EXPECT_EQ(at(cell.left() + 55), QColor(0x31, 0x9D, 0xD5));
    EXPECT_EQ(at(cell.left() + 65), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(at(cell.left() + 105), QColor(0xF0, 0xF0, 0xF0));
    EXPECT_NE(at(cell.left() + 5), QColor(0x31, 0x9D, 0xD5));
    EXPECT_NE(at(cell.left() + 115), QColor(0xF0, 0xF0, 0xF0));
}

// Plays a restart within one process: resize, close, save, wipe the settings in memory, load again
// and reopen. The second part feeds stored texts straight to the parser.
TEST_F(MailThreadsFormUi, columnWidthsSurviveARestart) {
    vexatest::TempFolder folder;
    // Both names are process-wide; they are kept here and put back once the settings have been
    // reset.
    const QStringList saved{IniFileName, OlderIniFileName};
    IniFileName = folder.File(QStringLiteral("Vexa.ini"));
    OlderIniFileName.clear();
    LoadSettings();
    ASSERT_TRUE(StartAllowed);
    Job.Arm(QString(), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    const QList<int> design{200, 220, 100, 164};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Form()->ThreadsVT->columnWidth(i), design[i]);
    EXPECT_EQ(Model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("STATUS"));
    // Only columns 0 and 3 change, so 1 and 2 must come back at their design widths of 220 and
    // 100.
    Form()->ThreadsVT->header()->resizeSection(0, 123);
    Form()->ThreadsVT->header()->resizeSection(3, 321);
    Job.Release();
    StopMailThreads();
    // Stopping the workers destroys the window too, so the next start builds a new one that has to
    // read its widths from the settings.
    EXPECT_EQ(Form(), nullptr);
    SaveSettings();
    ResetSettingsForTesting();
    // Shows that memory no longer holds the new widths, so only the file can bring them back.
    EXPECT_NE(Settings::Layout::MailThreadsColumns.Get(),
              Settings::Layout::PackColumnWidths({123, 220, 100, 321}));
    LoadSettings();
    Job.Arm(QString(), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    const QList<int> kept{123, 220, 100, 321};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Form()->ThreadsVT->columnWidth(i), kept[i]);
    Job.Release();
    StopMailThreads();
    ResetSettingsForTesting();
    IniFileName = saved[0];
    OlderIniFileName = saved[1];

    struct TCase {
        QString Stored;
        QList<int> Widths;
    };
    // A text without usable widths gives the whole design. A zero falls back for its own column
    // alone: 0, 150, 0, 70 becomes 200, 150, 100, 70.
    const TCase cases[] = {
        {Settings::Layout::PackColumnWidths({300, 150, 80, 90}), {300, 150, 80, 90}},
        {QStringLiteral("0"), design},
        {QStringLiteral("wide"), design},
        {Settings::Layout::PackColumnWidths({0, 150, 0, 70}), {200, 150, 100, 70}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored.toStdString());
        EXPECT_EQ(MailThreadsColumnWidths(c.Stored), c.Widths);
    }
}

TEST_F(MailThreadsFormUi, theReauthLinkSignsTheAccountInAgain) {
    QList<qint64> asked;
    QString askedMail;
    // Plays a sign-in that succeeds: it notes who was asked for and leaves a new password on the
    // account, which the window then has to store.
    SetAuthorizeAccountHook([&](TMailAccount& Account, const QString& EMail) {
        asked.append(Account.GetidAccount());
        askedMail = EMail;
        Account.SetInPass(QStringLiteral("new-token"));
        return true;
    });
    {
        // The default identity the stored account names.
        TMailAccountList stored(*DB);
        stored.LoadAll();
        TMailAccount* account = stored.FindAccount(Account->GetidAccount());
        ASSERT_NE(account, nullptr);
        TMailIdentity* identity = account->GetDefIdentity();
        identity->SetEmail(QStringLiteral("home@example.test"));
        account->GetIdentities().Store(false);
        // The identity made in memory already set the id without marking
        // the account changed.
        const qint64 idIdentity = identity->GetidIdentity();
        // Going through 0 makes the second call a real change. Setting the same id again would
        // leave the account unmarked and its identity id unwritten.
        account->SetidIdentity(0);
        account->SetidIdentity(idIdentity);
        account->Store(false);
    }
    // The window reads on a connection of its own, opened after the writes.
    std::unique_ptr<TDB> windowDB = Connect(QStringLiteral("SYSDBA"));
    TMailThreadsForm::AccountsDatabaseHook() = [&] { return windowDB.get(); };
    StatusBarShown = false;
    // The error equals the sign-in text, which is what turns the whole status into a reauth link.
    Job.Arm(QString(), AuthorizationText, false);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    ASSERT_TRUE(SpinUntil([&] { return WorkerEnded(); }));
    // The worker's end alone is not enough: a tick must first have put the text into the list.
    ASSERT_TRUE(SpinUntil(
        [&] { return Model()->rowCount() == 1 && StatusCell().data().toString() == AuthorizationText; }));
    if (!FontsAvailable()) GTEST_SKIP() << "no font to lay the link out with";
    QTreeView* tree = Form()->ThreadsVT;
    tree->setColumnWidth(3, 500);
    const QRect cell = tree->visualRect(StatusCell());
    // The link's text starts at the cell's text inset.
    QPoint onLink;
    // Searches from the left, pixel by pixel, until the link is hit. A null point means not found;
    // that is unambiguous because the status column starts well to the right of x = 0.
    for (int x = cell.left(); x < cell.right() && onLink.isNull(); ++x)
        for (int y = cell.top(); y < cell.bottom() && onLink.isNull(); ++y)
            if (Form()->LinkAt(QPoint(x, y)) == QLatin1String("reauth")) onLink = QPoint(x, y);
    ASSERT_FALSE(onLink.isNull());
    // The link covers the text only: neither the corner of its cell nor the other columns may
    // answer.
    EXPECT_TRUE(Form()->LinkAt(QPoint(cell.left() + 1, cell.top() + 1)).isEmpty());
    EXPECT_TRUE(Form()->LinkAt(tree->visualRect(Model()->index(0, 1)).center()).isEmpty());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onLink);
    // Equal lists: one click asks once, and for this account.
    EXPECT_EQ(asked, QList<qint64>{Account->GetidAccount()});
    EXPECT_EQ(askedMail, QStringLiteral("home@example.test"));
    // The signed-in account was stored.
    std::unique_ptr<TDB> readDB = Connect(QStringLiteral("SYSDBA"));
    TMailAccountList reread(*readDB);
    reread.LoadAll();
    ASSERT_NE(reread.FindAccount(Account->GetidAccount()), nullptr);
    EXPECT_EQ(reread.FindAccount(Account->GetidAccount())->GetInPass(), QStringLiteral("new-token"));
}

TEST_F(MailThreadsFormUi, aStatusAddressOpensThroughTheDesktopWithTheLinkCursorOverIt) {
    if (!FontsAvailable()) GTEST_SKIP() << "no font to lay the link out with";
    QList<QUrl> opened;
    // Catches the address in place of the desktop; true reports it as opened.
    SetDesktopHandOff({[&](const QUrl& Url) {
                           opened.append(Url);
                           return true;
                       },
                       [](const QString&, const QStringList&) { return false; }});
    Job.Arm(QString(), QStringLiteral("see https://help.test/mail"), false);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    ASSERT_TRUE(SpinUntil([&] { return WorkerEnded(); }));
    ASSERT_TRUE(
        SpinUntil([&] { return Model()->rowCount() == 1 && !StatusCell().data().toString().isEmpty(); }));
    QTreeView* tree = Form()->ThreadsVT;
    tree->setColumnWidth(3, 500);
    const QRect cell = tree->visualRect(StatusCell());
    QPoint onLink;
    // Searches from the right along the middle line, since the address ends the text and "see "
    // before it is no link.
    for (int x = cell.right(); x > cell.left() && onLink.isNull(); --x)
        if (Form()->LinkAt(QPoint(x, cell.center().y())) == QLatin1String("https://help.test/mail"))
            onLink = QPoint(x, cell.center().y());
    ASSERT_FALSE(onLink.isNull());
    QTest::mouseMove(tree->viewport(), onLink);
    EXPECT_EQ(tree->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // A cell without a link must bring the arrow back, or the hand would stay over the whole list.
    QTest::mouseMove(tree->viewport(), tree->visualRect(Model()->index(0, 0)).center());
    EXPECT_EQ(tree->viewport()->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, onLink);
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://help.test/mail"))});
    // Undone before the test returns, as the hand-off refers to the local list.
    SetDesktopHandOff({});
}

TEST_F(MailThreadsFormUi, besideAModalDialogTheWindowAppearsWithoutTakingItsPlace) {
    QDialog dialog;
    dialog.setModal(true);
    dialog.open();
    // The dialog has to be active first, otherwise the comparison at the end would prove nothing.
    ASSERT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == &dialog; }));
    Job.Arm(QStringLiteral("Receiving"), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    EXPECT_TRUE(Form()->isVisible());
    // Lets a pending change of activation arrive before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &dialog);
    dialog.reject();
}

TEST_F(MailThreadsFormUi, theButtonsSitRightAlignedAndTheBoundsAreKeptWhileTheyFitTheScreen) {
    Job.Arm(QStringLiteral("Receiving"), QString(), true);
    ASSERT_TRUE(StartMailThread(*Account, mtmRetrieve, true));
    TMailThreadsForm* form = Form();
    ASSERT_TRUE(form->isVisible());
    form->resize(600, 300);
    // The panel follows the resize through events, so the button positions are valid only after
    // this wait.
    ASSERT_TRUE(SpinUntil([&] { return form->Panel1->width() == 600; }));
    // QRect::right() is one less than the true edge, hence the + 1. Hide ends at 588 and, being 92
    // wide, starts at 496, so Stop ends at 484.
    EXPECT_EQ(form->HideBtn->geometry().right() + 1, 600 - 12);
    EXPECT_EQ(form->StopBtn->geometry().right() + 1, form->HideBtn->x() - 12);
    EXPECT_EQ(form->StopAll->geometry().right() + 1, form->StopBtn->x() - 12);
    EXPECT_EQ(form->StopAll->size(), QSize(100, 29));
    EXPECT_EQ(form->HideBtn->size(), QSize(92, 29));
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("MailThreads")).size(), QSize(600, 300));
    // Larger than the screen and 6 pixels: not remembered.
    const QRect screen = VirtualScreenRect();
    ASSERT_FALSE(screen.isEmpty());
    // 50 pixels wider than the screen is beyond the 6 allowed, so the stored size must remain 600
    // by 300.
    form->resize(screen.width() + 50, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("MailThreads")).size(), QSize(600, 300));
}

} // namespace
