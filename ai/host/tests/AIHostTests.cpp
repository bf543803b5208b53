// The AI host over fake listeners and a real embedded database: which
// listener answers a wake-up, the stops at database events, the drain and
// the one-shot end on a test clock, the exit on request and the cold start.
#include "ai/host/AIHost.h"
#include "ai/host/AISettings.h"
#include "ai/host/windows/AIWindowOps.h"
#include "core/utils/IniFile.h"
#include <QDir>

#include "ai/server/tests/AIUserFixture.h"
#include "core/db/ColumnCrypto.h"
#include "core/settings/Folders.h"
#include "core/settings/RuntimeFolder.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "ui/shell/ShellState.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// What the fake factory made, and how each listener behaves.
struct TListenerLog {
    QStringList Made; // "normal pipe", "locked pipe", "one-shot pipe no_ai_user"
    // Start looks at PipeInUse first. It raises EAIPipeNameInUse, which the host reports in words
    // of its own; StartRaises stands for any other failure and raises EOSError.
    bool StartRaises = false, PipeInUse = false;
    // What Stop and Drain return. Set to false, they make the listener act as if a request were
    // still running.
    bool StopSucceeds = true, DrainSucceeds = true;
    // Raised by the constructor and lowered by the destructor, so it tells whether the host really
    // freed a listener or just let go of the pointer.
    int Alive = 0;
};

// Does no work of its own and answers from the shared log. The log is held by reference, so a test
// can change how a listener behaves after the host has taken it over, and the log must outlive the
// listener.
class TFakeListener : public IAIHostListener {
public:
    TFakeListener(TListenerLog& Log, bool Locked, bool OneShot)
        : FLog(Log), FLocked(Locked), FOneShot(OneShot) {
        ++FLog.Alive;
    }
    ~TFakeListener() override { --FLog.Alive; }
    void Start() override {
        if (FLog.PipeInUse) throw EAIPipeNameInUse(QStringLiteral("in use"));
        if (FLog.StartRaises) throw EOSError(1, QStringLiteral("start"));
    }
    // Returns at once without waiting or calling the function it is given. The time limits in
    // these tests therefore come from the test clock, not from real waiting.
    bool Stop(quint32, const std::function<void()>&) override { return FLog.StopSucceeds; }
    bool Drain(quint32, const std::function<void()>&) override { return FLog.DrainSucceeds; }
    bool Locked() const override { return FLocked; }
    bool OneShot() const override { return FOneShot; }
    bool Done() const override { return FDone; }
    std::shared_ptr<IAIUserChangeObserver> Observer() const override { return nullptr; }
    // Public so that a test can mark the one-shot answer as given, through Current().
    bool FDone = false;

private:
    TListenerLog& FLog;
    bool FLocked, FOneShot;
};

// Runs a real TAIHost over the fixture's database, with fake listeners, a clock the test moves by
// hand and an ini file of its own. The tests read and set the host's own fields to reach states
// that would otherwise need a whole program around it.
class AIHostTest : public vexatest::AIUserTest {
protected:
    void SetUp() override {
        AIUserTest::SetUp();
        ResetSettingsForTesting();
        FSavedIni = IniFileName;
        IniFileName = FFolder2.File(QStringLiteral("Vexa.ini"));
        Settings::Sync::FullLogs.Set(true);
        // Time moves just when a test adds to FNow. Limits of many seconds can then be checked to
        // the millisecond, and the test itself takes no time.
        SetShellTickSource([this] { return FNow; });
        FSavedRuntime = qgetenv("VEXA_RUNTIME_DIR");
        qputenv("VEXA_RUNTIME_DIR", FFolder2.File("run").toLocal8Bit());
        // Access is on from the start; tests about access being off write the file again.
        WriteIni("[AI]\nEnabled=1\n");
    }
    void TearDown() override {
        // The host goes first, because its callbacks reach into this fixture and its database. The
        // base class, which owns the database, is torn down last.
        FHost.reset();
        SetShellTickSource({});
        qputenv("VEXA_RUNTIME_DIR", FSavedRuntime);
        Settings::Sync::FullLogs.Reset();
        Settings::Files::FileClosed.Reset();
        ResetSettingsForTesting();
        IniFileName = FSavedIni;
        AIUserTest::TearDown();
    }
    // The file is closed when f goes out of scope, so the text is on disk when this returns. The
    // host picks the change up at its next look, without a new LoadSettings.
    void WriteIni(const QByteArray& text) {
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Builds a new host and frees the one before, so a reference from an earlier call is no longer
    // valid. The callbacks read the fixture's members when they are called, which lets a test lock
    // the database or disconnect it while the host is running.
    TAIHost& Host(bool Activated = false) {
        TAIHostProgram p;
        p.Database = [this]() -> TDB* { return FConnected ? DB.get() : nullptr; };
        p.Locked = [this] { return FLocked; };
        p.UserAsked = [this] { return FAsked; };
        p.Loading = [] { return false; };
        p.Ending = [] { return false; };
        p.FileExit = [this] {
            ++FExits;
            // Raises the flag even when the exit is then declined through FExitCloses. That is how
            // the tests can see the host put it back after the user keeps the program open.
            FExitFlag = true;
            return FExitCloses;
        };
        p.ExitFlag = [this] { return FExitFlag; };
        p.SetExitFlag = [this](bool v) { FExitFlag = v; };
        p.SettingsLoaded = [this] { return FSettingsLoaded; };
        p.ProgramFile = [] { return QStringLiteral("/opt/vexa/VexaPro"); };
        p.ProtocolStore = [this]() -> std::unique_ptr<IAIProtocolStore> {
            // Both paths lie in the temporary folder, so registering the protocol leaves the
            // desktop entries of the account that runs the tests alone.
            return std::make_unique<TAIRegistryProtocolStore>(FFolder2.File("applications"),
                                                              FFolder2.File("mimeapps.list"));
        };
        p.Pump = [] {};
        p.PumpSynchronised = [] {};
        p.LogLine = [this](const QString& l) { FLines << l; };
        TAIHostListenerFactory f;
        f.Normal = [this](const TAINormalListenerArgs& a) -> std::unique_ptr<IAIHostListener> {
            FListeners.Made << QStringLiteral("normal ") + a.PipeName;
            // Kept so that a test can check which database, cipher and throttle the host handed
            // over.
            FLastArgs = a;
            return std::make_unique<TFakeListener>(FListeners, false, false);
        };
        f.Locked = [this](const QString& pipe, std::shared_ptr<IAIDatabaseInfo> info, TAIPipeLogProc,
                          const QString& message) -> std::unique_ptr<IAIHostListener> {
            FListeners.Made << QStringLiteral("locked ") + pipe;
            FLockedMessages << message;
            FLockedInfo = info;
            return std::make_unique<TFakeListener>(FListeners, true, false);
        };
        // The one-shot listener reports itself as locked as well; OneShot() is what tells the two
        // apart.
        f.OneShot = [this](const QString& pipe, std::shared_ptr<IAIDatabaseInfo>, const QString& code,
                           TAIPipeLogProc) -> std::unique_ptr<IAIHostListener> {
            FListeners.Made << QStringLiteral("one-shot ") + pipe + u' ' + code;
            return std::make_unique<TFakeListener>(FListeners, true, true);
        };
        FHost = std::make_unique<TAIHost>(nullptr, Activated, p, f);
        return *FHost;
    }
    // The host owns the listener, so this pointer holds until the host next replaces or frees it.
    // It is null when there is none.
    TFakeListener* Current() { return dynamic_cast<TFakeListener*>(FHost->FListener.get()); }
    QStringList TakeLines() {
        QStringList l = FLines;
        FLines.clear();
        return l;
    }

    vexatest::TempFolder FFolder2;
    QString FSavedIni;
    QByteArray FSavedRuntime;
    quint64 FNow = 1000000;
    bool FConnected = true, FLocked = false, FAsked = false, FSettingsLoaded = true;
    bool FExitCloses = true, FExitFlag = false;
    int FExits = 0;
    QStringList FLines;
    TListenerLog FListeners;
    TAINormalListenerArgs FLastArgs;
    std::shared_ptr<IAIDatabaseInfo> FLockedInfo;
    QStringList FLockedMessages;
    // Declared last, so it would also be destroyed before the members its callbacks use.
    std::unique_ptr<TAIHost> FHost;
};

const QString Pipe = QStringLiteral("vexa-mcp");

// The rows show which question comes first: a listener already there, then access, then the state
// of the database, then the AI user. With access off, no_ai_user needs a usable database that has
// none; without a database the answer is ai_access_disabled. A wake-up that is not from the marker
// gets the locked listener even over a usable database, and with access off it gets silence.
TEST_F(AIHostTest, answersAWakeUpByTheTable) {
    enum TUser { uNone, uExists, uUnknown };
    struct TCase {
        const char* Name;
        bool FromMarker;
        bool Present;
        int S; // 0 none, 1 connected not usable, 2 usable
        bool Access;
        TUser User;
        const char* Made; // empty: nothing
        const char* Why;  // the "nothing to do" reason, from the marker
    } cases[] = {
        {"present", true, true, 2, true, uExists, "", "a listener holds the pipe already"},
        {"access off, no user", true, false, 2, false, uNone, "one-shot vexa-mcp no_ai_user", nullptr},
        {"access off, user", true, false, 2, false, uExists, "one-shot vexa-mcp ai_access_disabled", nullptr},
        {"access off, no database", true, false, 0, false, uNone, "one-shot vexa-mcp ai_access_disabled",
         nullptr},
        {"no database", true, false, 0, true, uNone, "locked vexa-mcp", nullptr},
        {"busy database", true, false, 1, true, uExists, "",
         "the database is busy; its listener starts when it is ready"},
        {"usable with user", true, false, 2, true, uExists, "normal vexa-mcp", nullptr},
        {"usable, user unknown", true, false, 2, true, uUnknown, "",
         "the database could not say whether it has an AI user"},
        {"usable, no user", true, false, 2, true, uNone, "one-shot vexa-mcp no_ai_user", nullptr},
        {"not from the marker, on", false, false, 2, true, uExists, "locked vexa-mcp", nullptr},
        {"not from the marker, off", false, false, 2, false, uExists, "", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshDatabase();
        if (c.User == uExists) AddAIUser();
        if (c.User == uUnknown) {
            AddAIUser();
            AddAIUser(QStringLiteral("SECOND")); // two AI users cannot be read
        }
        WriteIni(c.Access ? "[AI]\nEnabled=1\n" : "[AI]\nEnabled=0\n");
        // S is split over two switches. 1 gives a connection while FDatabaseReady stays false,
        // which the host reports as busy; 2 sets both.
        FConnected = c.S > 0;
        FListeners = {};
        TAIHost& h = Host();
        h.FDatabaseReady = c.S == 2;
        // Put in place directly, not through the factory, so Made stays empty and shows that the
        // wake-up created nothing.
        if (c.Present) h.FListener = std::make_unique<TFakeListener>(FListeners, false, false);
        // Drops whatever was logged while the case was set up, since the last check of the loop
        // expects no line at all.
        FLines.clear();
        h.Activate(c.FromMarker, QStringLiteral("a reason"));
        EXPECT_EQ(FListeners.Made.join(u'|'), QString::fromUtf8(c.Made));
        // A row with a reason must log it. A row with neither a listener nor a reason must stay
        // quiet, and a row with a listener is checked by Made alone.
        if (c.Why)
            EXPECT_TRUE(FLines.contains(QStringLiteral("AI activation: asked to answer; nothing to do: ") +
                                        QString::fromUtf8(c.Why)))
                << FLines.join(u'\n').toStdString();
        if (!*c.Made && !c.Why) EXPECT_TRUE(FLines.isEmpty()) << FLines.join(u'\n').toStdString();
    }
}

TEST_F(AIHostTest, aWakeUpDuringTheStartUpWaitWaitsThenGetsALockedListener) {
    FConnected = false;
    TAIHost& h = Host();
    // With no database connected the check does not answer yet; it begins a wait in which the user
    // may still open one.
    EXPECT_TRUE(h.StartupCheck());
    EXPECT_TRUE(h.FStartupWaiting);
    h.Activate(true, QString());
    EXPECT_TRUE(FListeners.Made.isEmpty());
    EXPECT_TRUE(
        FLines.last().startsWith("AI activation: asked to answer; nothing to do: Vexa has just started"));
    // The wait lasts 3000 ms from the check: at 2999 the poll does nothing, and one millisecond
    // later it starts the locked listener.
    FNow += 2999;
    h.Poll();
    EXPECT_TRUE(FListeners.Made.isEmpty());
    FNow += 1;
    h.Poll();
    EXPECT_EQ(FListeners.Made, QStringList{"locked vexa-mcp"});
    // The client is told no database is open, not that it is locked.
    EXPECT_EQ(FLockedMessages, QStringList{"No database is open in Vexa yet. Open it in Vexa, then try again."});
    // Without a database the facts are empty strings, not an error, and the program version is
    // still given.
    EXPECT_EQ(FLockedInfo->DatabaseFileName(), QString());
    EXPECT_EQ(FLockedInfo->ConnectorMinimum(), QString());
    EXPECT_EQ(FLockedInfo->VexaVersion(), ProgramVersion);
    EXPECT_EQ(FLines.last(),
              "AI listener: no database is open 3000 ms after the start; answering db_locked on " +
                  RuntimeFolder() + "vexa-mcp");
    EXPECT_FALSE(h.FStartupWaiting);
}

TEST_F(AIHostTest, startThreadsStartsTheNormalListenerOnlyWithAccessAndAnAIUser) {
    TAIHost& h = Host();
    WriteIni("[AI]\nEnabled=0\n");
    // With access off no listener line is logged, while a missing AI user, tried next, is worth
    // one.
    h.StartThreads();
    EXPECT_TRUE(FListeners.Made.isEmpty());
    EXPECT_TRUE(FLines.filter("AI listener").isEmpty());
    // The new pipe name counts from the next start, and its outer blanks are cut: " mine " listens
    // as "mine".
    WriteIni("[AI]\nEnabled=1\nPipeName= mine \n");
    h.StartThreads();
    EXPECT_EQ(FLines.last(), "AI listener: the database has no AI user; not started");
    AddAIUser();
    // Gives the main connection a password and a cipher, so the checks below can tell values that
    // were passed on from defaults.
    DB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craBlowfish);
    h.StartThreads();
    ASSERT_EQ(FListeners.Made, QStringList{"normal mine"});
    EXPECT_EQ(FLines.last(), "AI listener: listening on " + RuntimeFolder() + "mine");
    EXPECT_TRUE(h.Listening());
    // The number of the current run of the normal listener. It rises with each new one, so reports
    // from an earlier listener can be told apart.
    EXPECT_EQ(h.FConnectorRun, 1);
    EXPECT_EQ(h.FMenuUser, awuExists);
    // The listener's connections come from the main database, cipher and all.
    EXPECT_EQ(FLastArgs.Source.DatabaseName, DatabaseFile());
    EXPECT_EQ(FLastArgs.Source.DataPassword, DB->Password());
    EXPECT_EQ(FLastArgs.Source.CryptoAlg, quint8(craBlowfish));
    EXPECT_EQ(FLastArgs.Info->DatabaseFileName(), DatabaseFile());
    EXPECT_EQ(FLastArgs.Info->VexaVersion(), ProgramVersion);
    EXPECT_EQ(FLastArgs.Throttle, h.FThrottle);
    // Running already: a second start changes nothing.
    h.StartThreads();
    EXPECT_EQ(FListeners.Made.size(), 1);
}

TEST_F(AIHostTest, aPipeInUseOrAFailedStartLeavesNoListener) {
    AddAIUser();
    TAIHost& h = Host();
    FListeners.PipeInUse = true;
    h.StartThreads();
    EXPECT_EQ(FLines.last(), "AI listener: the pipe name is in use; not started");
    FListeners.PipeInUse = false;
    FListeners.StartRaises = true;
    // Start is called directly here, and the failed listener must be freed as well as forgotten,
    // which Alive at 0 confirms.
    h.Start();
    EXPECT_EQ(FLines.last(), "AI listener: not started (EOSError)");
    EXPECT_FALSE(h.FListener);
    EXPECT_EQ(FListeners.Alive, 0);
}

// After an unclean close the database is checked before it opens: that is
// what the client hears, never "unlock your database".
TEST_F(AIHostTest, eachCauseOfANotUsableDatabaseHasItsOwnRefusalMessage) {
    // The lock outranks the reason for waiting: locked during a check still says "Unlock it". The
    // Dropbox wait has no text of its own and shares the one for no open database.
    const struct {
        bool Locked;
        TAIColdStartWait Wait;
        const char* Message;
    } Cases[] = {
        {false, acwCheck,
         "Vexa is checking the database because Vexa was not closed properly last time. Try again when the check "
         "is done and the database is open."},
        {false, acwNetwork, "Vexa is waiting for the sign-in to the database server. Sign in in Vexa, then try again."},
        {false, acwDataPassword, "Vexa is waiting for the database's data password. Enter it in Vexa, then try again."},
        {false, acwDropbox, "No database is open in Vexa yet. Open it in Vexa, then try again."},
        {false, acwNone, "No database is open in Vexa yet. Open it in Vexa, then try again."},
        {true, acwCheck, "Vexa is locked. Unlock it in Vexa, then try again."},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(AILockedRefusalMessage(C.Locked, C.Wait).toStdString(), C.Message) << int(C.Wait);
}

TEST_F(AIHostTest, theAutoLockAnswersDbLockedUntilTheDatabaseIsBack) {
    AddAIUser();
    TAIHost& h = Host();
    h.StartThreads();
    ASSERT_TRUE(h.Listening());
    // The lock has to be set before BeforeClose, which looks at it to choose between putting the
    // locked listener in place and just stopping.
    FLocked = true;
    h.BeforeClose();
    EXPECT_EQ(FListeners.Made, (QStringList{"normal vexa-mcp", "locked vexa-mcp"}));
    EXPECT_TRUE(FLines.contains("AI listener: stopped"));
    EXPECT_EQ(FLines.last(),
              "AI listener: the database is locked; answering db_locked on " + RuntimeFolder() + "vexa-mcp");
    EXPECT_EQ(FLockedMessages, QStringList{"Vexa is locked. Unlock it in Vexa, then try again."});
    // Compares the pointers, so it is the same object and not an equal copy. The facts stay
    // available while the database itself is closed.
    EXPECT_EQ(FLockedInfo, FLastArgs.Info); // the facts of the listener it stands in for
    // Stop-threads and a closing database leave the locked listener alone.
    h.StopThreads();
    EXPECT_TRUE(Current()->Locked());
    FLocked = false;
    h.StartThreads();
    EXPECT_TRUE(FLines.contains("AI listener: the locked listener stopped"));
    EXPECT_EQ(FListeners.Made.last(), "normal vexa-mcp");
    EXPECT_TRUE(h.Listening());
    // Two normal listeners and a locked one were made; a count of one shows that each was freed
    // when the next took over.
    EXPECT_EQ(FListeners.Alive, 1);
    // A close without the lock just stops.
    h.BeforeClose();
    EXPECT_FALSE(h.FListener);
}

TEST_F(AIHostTest, aDrainWaits65SecondsThenStopsUntil75ThenLeavesItPending) {
    AddAIUser();
    TAIHost& h = Host();
    h.StartThreads();
    // Neither a drain nor a stop succeeds, which is the one way to get through both time limits.
    FListeners.DrainSucceeds = false;
    FListeners.StopSucceeds = false;
    h.BeginDrain();
    EXPECT_TRUE(h.FDraining);
    EXPECT_TRUE(FLines.contains("AI listener: draining; the current request finishes, then the pipe closes"));
    // Both limits count from BeginDrain. 64999 ms is still the patient phase and 65000 begins the
    // hard stop; a further 9999 makes 74999, where the listener is still held, and at 75000 it is
    // given up.
    FNow += 64999;
    h.Poll();
    EXPECT_FALSE(h.FDrainHard);
    FNow += 1;
    h.Poll();
    EXPECT_EQ(FLines.last(), "AI listener: the current request outlasted 65000 ms; stopping it");
    FNow += 9999;
    h.Poll();
    EXPECT_TRUE(h.FListener);
    FNow += 1;
    h.Poll();
    // The listener has moved out of FListener and is now remembered by FPending. It is not
    // destroyed, since it may still be at work on the pipe.
    EXPECT_FALSE(h.FListener);
    EXPECT_TRUE(h.FPending);
    EXPECT_EQ(FLines.last(), "AI listener: still busy after 75000 ms; left to finish");
    // Several polls fell into the stopping phase, yet the line was logged once.
    EXPECT_EQ(FLines.filter("stopping it").size(), 1);
    // No new listener while the old one holds on.
    h.Start();
    EXPECT_EQ(FLines.last(), "AI listener: the previous listener is still busy; not started");
    EXPECT_EQ(FListeners.Made.size(), 1);
    // Set by hand, since no database event in this test does it; the poll that sees the old
    // listener end starts the new one in the same step.
    h.FDatabaseReady = true;
    FListeners.StopSucceeds = true;
    h.Poll();
    EXPECT_FALSE(h.FPending);
    EXPECT_TRUE(FLines.contains("AI listener: the previous listener has stopped"));
    EXPECT_EQ(FLines.last(), "AI listener: started once the previous listener had stopped");
    EXPECT_EQ(FListeners.Made.size(), 2);
    EXPECT_EQ(h.FConnectorRun, 2);
}

TEST_F(AIHostTest, aStopThatTimesOutLeavesThePendingListener) {
    AddAIUser();
    TAIHost& h = Host();
    h.StartThreads();
    FListeners.StopSucceeds = false;
    h.BeforeClose();
    // The 10000 ms are the limit handed to Stop. The fake gives up at once, so the clock has not
    // moved.
    EXPECT_EQ(FLines.last(), "AI listener: still busy after 10000 ms; left to finish");
    EXPECT_TRUE(h.FPending);
    // A listener that was given up can still hold the pipe, so a wake-up must not put another one
    // on the same name.
    h.Activate(true, QString());
    EXPECT_EQ(FLines.last(),
              "AI activation: asked to answer; nothing to do: the previous listener still holds the pipe");
}

TEST_F(AIHostTest, theOneShotListenerEndsWhenAnsweredOrAfter15Seconds) {
    WriteIni("[AI]\nEnabled=0\n");
    TAIHost& h = Host();
    h.Activate(true, QString());
    ASSERT_EQ(FListeners.Made, QStringList{"one-shot vexa-mcp ai_access_disabled"});
    EXPECT_EQ(FLines.last(), "AI activation: answering ai_access_disabled once on " + RuntimeFolder() +
                                 "vexa-mcp (15000 ms at most)");
    // A poll before the answer and before the limit must leave the listener alone.
    h.Poll();
    EXPECT_TRUE(h.FListener);
    Current()->FDone = true;
    h.Poll();
    EXPECT_FALSE(h.FListener);
    EXPECT_EQ(FLines.last(), "AI activation: answered; the one-shot listener stopped");
    h.Activate(true, QString());
    // The limit counts from this second activation: 14999 ms keeps the listener, 15000 ends it.
    FNow += 14999;
    h.Poll();
    EXPECT_TRUE(h.FListener);
    FNow += 1;
    h.Poll();
    EXPECT_FALSE(h.FListener);
    EXPECT_EQ(FLines.last(), "AI activation: nobody came within 15000 ms; the one-shot listener stopped");
    // An answered one-shot listener still there is replaced by the next answer.
    h.Activate(true, QString());
    Current()->FDone = true;
    // No poll lies between the answer and this wake-up, so Activate itself has to clear the
    // finished listener away. Together with the three before it, that makes four.
    h.Activate(true, QString());
    EXPECT_TRUE(FLines.contains("AI activation: the one-shot listener stopped"));
    EXPECT_EQ(FListeners.Made.size(), 4);
}

TEST_F(AIHostTest, exitVexaWaitsForTheUserAndTheUserMayKeepTheProgram) {
    AddAIUser();
    TAIHost& h = Host();
    h.StartThreads();
    // Stands for a question that is open on the screen. The exit must not run over it, so the
    // polls wait and log that once, not each time.
    FAsked = true;
    h.ExitRequested();
    EXPECT_TRUE(FLines.contains(
        "AI exit: exit_vexa; the answer goes out and the pipe closes, then Vexa closes as File > "
        "Exit does"));
    EXPECT_FALSE(h.FListener); // drained at once
    h.Poll();
    h.Poll();
    EXPECT_EQ(FLines.filter("asks the user something").size(), 1);
    EXPECT_EQ(FExits, 0);
    // Starting again is refused while the exit runs.
    h.Start();
    EXPECT_EQ(FLines.last(), "AI listener: Vexa is closing (exit_vexa); not started");
    FAsked = false;
    // The user declines the exit. The host must then undo its own part: lower the exit flag, leave
    // the exit phase and start the listener again, for which the database has to be ready.
    FExitCloses = false;
    h.FDatabaseReady = true;
    h.Poll();
    EXPECT_EQ(FExits, 1);
    EXPECT_FALSE(FExitFlag); // restored
    EXPECT_TRUE(FLines.contains("AI exit: Vexa stays open (the user kept it)"));
    EXPECT_EQ(h.FExit.FPhase, aepNone);
    EXPECT_TRUE(h.Listening()); // started again
    // This time it closes; a second request meanwhile is only logged.
    FExitCloses = true;
    // The same request from the start, now with an exit that goes through. The phase stays at
    // closing, and that is how the repeated request below is recognised.
    h.ExitRequested();
    h.Poll();
    EXPECT_EQ(FLines.last(), "AI exit: Vexa is closing");
    EXPECT_EQ(h.FExit.FPhase, aepClosing);
    h.ExitRequested();
    EXPECT_EQ(FLines.last(), "AI exit: exit_vexa again; Vexa is closing already");
}

TEST_F(AIHostTest, aColdStartWithADataPasswordStartsMinimisedAndAnswersDbLocked) {
    // A stored password hash is enough for the cold start to see that a data password will be
    // asked for, without opening the database for the user.
    Exec(QStringLiteral("update DBParams set PasswordHash=12345"));
    // Marks the file as closed properly. Otherwise the reason to wait would be the database check
    // and not the password.
    Settings::Files::FileClosed.Set(true);
    FConnected = false;
    FSettingsLoaded = false;
    TAIHost& h = Host(true);
    EXPECT_TRUE(h.ColdStartBegin(DatabaseFile()));
    EXPECT_EQ(h.FColdWait, acwDataPassword);
    EXPECT_EQ(FLines.last(),
              "AI cold start: an vexaai:// activation started this copy; the database waits for the "
              "user: the database has a data password");
    EXPECT_TRUE(h.StartMinimised(false));
    EXPECT_FALSE(h.StartMinimised(true));
    EXPECT_TRUE(h.ColdStartWaits());
    EXPECT_TRUE(h.LockAtStart(false));
    EXPECT_FALSE(h.LockAtStart(true));
    // False means not yet: the same call is made again once the settings are loaded, and then it
    // does its work.
    EXPECT_FALSE(h.StartupCheck()); // the settings are not loaded yet
    FSettingsLoaded = true;
    EXPECT_TRUE(h.StartupCheck());
    // There is no 3000 ms wait here. The reason the database stays closed is already known, so the
    // locked listener answers at once.
    EXPECT_EQ(FListeners.Made, QStringList{"locked vexa-mcp"});
    EXPECT_TRUE(
        FLines.contains("AI listener: the database waits for the user: the database has a data password; "
                        "answering db_locked on " +
                        RuntimeFolder() + "vexa-mcp"));
    EXPECT_EQ(FLockedMessages,
              QStringList{"Vexa is waiting for the database's data password. Enter it in Vexa, then try again."});
    // Records that the activation which started this copy has its answer.
    EXPECT_TRUE(h.FSelfAnswered);
    // The user restores the window and the database opens: the normal one takes over.
    AddAIUser();
    FConnected = true;
    h.StartThreads();
    EXPECT_EQ(FListeners.Made.last(), "normal vexa-mcp");
}

// Each row gives the cold start a different file and expects the reason it finds. A server address
// is settled by its form, without trying to connect, and a file that was not closed properly is
// reported as waiting for the check.
TEST_F(AIHostTest, theColdStartLooksAtTheDatabaseWithoutOpeningItForTheUser) {
    Settings::Files::FileClosed.Set(true);
    struct TCase {
        const char* Name;
        QString File;
        bool Closed;
        TAIColdStartWait Wait;
    } cases[] = {
        {"no file", QString(), true, acwNone},
        {"on a server", QStringLiteral("server:/data/x.vexa"), true, acwNetwork},
        {"not closed properly", DatabaseFile(), false, acwCheck},
        {"not a database", FFolder2.File(QStringLiteral("Vexa.ini")), true, acwProbeFailed},
        {"an ordinary one", DatabaseFile(), true, acwNone},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Settings::Files::FileClosed.Set(c.Closed);
        // A fresh host for each row, because the look is taken once per host and its result is
        // kept.
        TAIHost& h = Host(true);
        EXPECT_TRUE(h.ColdStartBegin(c.File));
        EXPECT_EQ(h.FColdWait, c.Wait);
        EXPECT_FALSE(h.ColdStartBegin(c.File) && h.FColdWait != c.Wait); // once
    }
    // The log runs on over all the rows, so the lines of the first and the fourth can be looked
    // for here together.
    EXPECT_TRUE(FLines.contains(
        "AI cold start: an vexaai:// activation started this copy; there is no database to open"));
    EXPECT_FALSE(FLines.filter("the database file could not be opened to look at it").isEmpty());
    // Not a cold start: nothing is looked at.
    TAIHost& plain = Host(false);
    FLines.clear();
    EXPECT_FALSE(plain.ColdStartBegin(DatabaseFile()));
    EXPECT_TRUE(FLines.isEmpty());
}

TEST_F(AIHostTest, aColdStartWithoutAccessAndAIUserAnswersNoAIUserAtStartThreads) {
    WriteIni("[AI]\nEnabled=0\n");
    Settings::Files::FileClosed.Set(true);
    TAIHost& h = Host(true);
    h.ColdStartBegin(DatabaseFile());
    h.StartupCheck();
    // An ordinary database gives no reason to wait for the user, so this start is in the normal
    // start-up wait when the database opens.
    EXPECT_TRUE(h.FStartupWaiting);
    // Nobody calls Activate in this test. The host remembers that an activation started it, and
    // answers as soon as the open database shows that it has no AI user.
    h.StartThreads();
    EXPECT_TRUE(FLines.contains("AI cold start: this copy answers the activation that started it"));
    EXPECT_EQ(FListeners.Made, QStringList{"one-shot vexa-mcp no_ai_user"});
}

TEST_F(AIHostTest, connectorReportsCountOnlyForTheRunningListener) {
    TAIHost& h = Host();
    // Set by hand, so reports can be tried without a listener. The first argument of each report
    // is compared with this number.
    h.FConnectorRun = 2;
    h.ConnectorChanged(2, acsCurrent, acaClaude, true);
    // A connector that is up to date counts in neither total and makes no notice due.
    EXPECT_EQ(h.FConnectorRestart + h.FConnectorReinstall, 0);
    EXPECT_FALSE(h.FNoticeDue);
    h.ConnectorChanged(2, acsProcessOld, acaChatGPT, true);
    EXPECT_EQ(h.FConnectorRestart, 1);
    EXPECT_EQ(h.FConnectorRestartChatGPT, 1);
    EXPECT_TRUE(h.FNoticeDue);
    h.ConnectorChanged(2, acsExtensionOld, acaClaude, true);
    EXPECT_EQ(h.FConnectorReinstall, 1);
    // Run 1 is not the current run 2. Were it counted, this leaving session would take the total
    // from 1 to 0 although the old connector is still connected.
    h.ConnectorChanged(1, acsProcessOld, acaChatGPT, false); // an earlier listener's session
    EXPECT_EQ(h.FConnectorRestart, 1);
    // The last argument tells a session that came from one that went. This one belongs to the
    // current run, so both counts go back from 1 to 0.
    h.ConnectorChanged(2, acsProcessOld, acaChatGPT, false);
    EXPECT_EQ(h.FConnectorRestart, 0);
    EXPECT_EQ(h.FConnectorRestartChatGPT, 0);
}

TEST_F(AIHostTest, theProtocolRuleFollowsTheDatabaseAndItsOffSwitchIsLoggedOnce) {
    vexatest::TempFolder xdg;
    AddAIUser();
    TAIHost& h = Host();
    // Replaces the store in the running host, since each use asks for a new one. The folder is
    // empty at first, so a file found there was written by this host.
    h.FProgram.ProtocolStore = [&]() -> std::unique_ptr<IAIProtocolStore> {
        return std::make_unique<TAIRegistryProtocolStore>(xdg.File("applications"),
                                                          xdg.File("mimeapps.list"));
    };
    h.StartThreads();
    EXPECT_TRUE(
        FLines.contains("AI activation: the vexaai protocol now starts this Vexa (a database with an AI user "
                        "opened)"));
    EXPECT_TRUE(QFile::exists(xdg.File("applications/vexa-vexaai.desktop")));
    FLines.clear();
    h.StartThreads();
    EXPECT_TRUE(FLines.filter("vexaai protocol").isEmpty()); // 2 at an open: not logged
    WriteIni("[AI]\nEnabled=1\nRegisterProtocol=0\n");
    // Two opens with the switch off must leave one line between them, not one each.
    h.StartThreads();
    h.StartThreads();
    EXPECT_EQ(FLines.filter("RegisterProtocol=0").size(), 1);
    WriteIni("[AI]\nEnabled=1\n");
    // Without an AI user there is nothing the protocol could start, so following the rule now
    // takes the entry away again.
    h.FMenuUser = awuNone;
    h.FollowProtocol(2);
    EXPECT_EQ(FLines.last(), "AI activation: the vexaai protocol was removed");
    EXPECT_FALSE(QFile::exists(xdg.File("applications/vexa-vexaai.desktop")));
}

TEST_F(AIHostTest, theRunsEndFreesTheHostOnlyWhenItsListenersStopped) {
    // Without a host every entry point is neutral.
    AIHostInstall(nullptr);
    // The program may call these before a host exists or after it is gone, so each returns the
    // value that leaves an ordinary start unchanged.
    EXPECT_FALSE(AIHostColdStartBegin(DatabaseFile()));
    EXPECT_FALSE(AIHostStartMinimised(false));
    EXPECT_FALSE(AIHostColdStartWaits());
    EXPECT_FALSE(AIHostLockAtStart(false));
    EXPECT_EQ(AIHostUserObserver(), nullptr);
    EXPECT_NO_THROW(AIHostStartThreads());
    EXPECT_NO_THROW(AIHostDone());

    AddAIUser();
    Host().StartThreads();
    ASSERT_TRUE(FHost->Listening());
    EXPECT_NE(FHost->FForwarderRef, nullptr);
    // The ownership moves to the global slot and FHost is empty from here on, which is why later
    // parts call Host() for a new one.
    AIHostInstall(std::move(FHost));
    // The fake listener has no observer, so what comes back here is the host's own forwarder.
    EXPECT_NE(AIHostUserObserver(), nullptr);
    AIHostDone();
    EXPECT_EQ(AIHost(), nullptr);
    EXPECT_EQ(FListeners.Alive, 0);
    EXPECT_TRUE(FLines.contains("AI listener: stopped at exit"));
    AIHostDone(); // only the first run finds a host

    // A listener that will not stop keeps the host alive for its thread.
    Host().StartThreads();
    FListeners.StopSucceeds = false;
    AIHostInstall(std::move(FHost));
    AIHostDone();
    // The slot is emptied in this case too, so the entry points are neutral again, while the count
    // of one shows that the listener was not destroyed.
    EXPECT_EQ(AIHost(), nullptr);
    EXPECT_EQ(FListeners.Alive, 1);
}

} // namespace

namespace {
// Facts with a fixed connector minimum; the restart notice is remembered by that version.
class TNoticeInfo : public IAIDatabaseInfo {
public:
    QString DatabaseFileName() override { return QStringLiteral("/x.vexa"); }
    QString VexaVersion() override { return QStringLiteral("1"); }
    QString ConnectorMinimum() override { return QStringLiteral("1.0.0"); }
};
// Gives the bytes as they are on disk, past any settings held in memory. A file that cannot be
// opened reads as empty, so a check for a key then fails.
QByteArray ReadIniText(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST_F(AIHostTest, toggleViewFollowsTheHostState) {
    TAIHost& h = Host();
    EXPECT_EQ(h.ToggleView(), atvHidden); // no AI user
    AddAIUser();
    h.StartThreads();
    EXPECT_EQ(h.ToggleView(), atvOn);
    // The lock comes before the running listener: nothing may be switched while the database is
    // locked, so the toggle goes away.
    FLocked = true;
    EXPECT_EQ(h.ToggleView(), atvHidden); // locked while the listener runs
    FLocked = false;
    h.FListener.reset();
    // Access is on and there is an AI user, but nothing is listening; that combination is shown as
    // a failure, not as off.
    EXPECT_EQ(h.ToggleView(), atvFailed);
    h.FDraining = true;
    EXPECT_EQ(h.ToggleView(), atvBusy);
    h.FDraining = false;
    // The view reads the ini afresh, so an edit to the file shows without any event.
    WriteIni("[AI]\nEnabled=0\n");
    EXPECT_EQ(h.ToggleView(), atvOff);
    // The ChatGPT count is a part of the restart count. With 2 restarts and 1 of them ChatGPT, one
    // other program is left, so both restart marks are set. With 2 of 2 nothing is left over and
    // the general mark goes.
    h.FConnectorRestart = 2;
    h.FConnectorRestartChatGPT = 1;
    h.FConnectorReinstall = 1;
    EXPECT_EQ(h.ToggleUpdates(), TAIToggleUpdates({atuRestart, atuReinstall, atuRestartChatGPT}));
    h.FConnectorRestartChatGPT = 2;
    h.FConnectorReinstall = 0;
    EXPECT_EQ(h.ToggleUpdates(), TAIToggleUpdates({atuRestartChatGPT}));
}

TEST_F(AIHostTest, theToggleSwitchesAccessOrOpensTheNoticeWithTheBadge) {
    // Needed because a settings write is refused before the load, and the toggle has to store its
    // new value.
    LoadSettings();
    AddAIUser();
    TAIHost& h = Host();
    h.StartThreads();
    ASSERT_EQ(h.ToggleView(), atvOn);
    int Kind = -1;
    h.FShowNoticeWindow = [&](int K, bool Offer) {
        Kind = K;
        EXPECT_FALSE(Offer);
        return false;
    };
    // The one connector to be restarted is the ChatGPT app, so the badge stands for that app alone
    // and the click asks for the window of kind 11.
    h.FConnectorRestart = 1;
    h.FConnectorRestartChatGPT = 1;
    h.ToggleClick();
    EXPECT_EQ(Kind, 11);
    EXPECT_TRUE(FLines.contains("AI toggle: the click opens the window (the ChatGPT desktop app is to be restarted)"));
    // The click was spent on the window, so access stays as it was. With the counts at zero there
    // is no badge, and the next click does switch.
    EXPECT_TRUE(ReadIniText(IniFileName).contains("Enabled=1"));
    h.FConnectorRestart = h.FConnectorRestartChatGPT = 0;
    h.ToggleClick();
    EXPECT_TRUE(FLines.contains("AI access: turned off with the status bar toggle")) << FLines.join(u'\n').toStdString();
    EXPECT_TRUE(ReadIniText(IniFileName).contains("Enabled=0"));
    EXPECT_FALSE(h.FToggling);
}

TEST_F(AIHostTest, aReadOnlySettingsFileChangesNothingWhenToggled) {
    LoadSettings();
    AddAIUser();
    TAIHost& h = Host();
    h.StartThreads();
    ASSERT_EQ(h.ToggleView(), atvOn);
    // A settings file in a folder that is not there cannot be written by
    // anyone (root included); its access reads as off.
    const QString Saved = IniFileName;
    // With no file there Enabled reads as its default, so the toggle shows off although the
    // listener is still running.
    IniFileName = FFolder2.File(QStringLiteral("gone/Vexa.ini"));
    ASSERT_EQ(h.ToggleView(), atvOff);
    h.SwitchAccessFrom(QStringLiteral("with the status bar toggle"));
    EXPECT_TRUE(FLines.contains("AI access: Vexa.ini was not written; nothing changed")) << FLines.join(u'\n').toStdString();
    EXPECT_EQ(h.ToggleView(), atvOff);
    // The setting is written before anything is acted on. A failed write therefore ends the switch
    // with the listener just as it was.
    EXPECT_TRUE(h.Listening());
    IniFileName = Saved;
}

// The welcome comes only with the set-up wizard its button opens; without
// one nothing is shown and nothing is recorded.
TEST_F(AIHostTest, theWelcomeWaitsForTheSetUpWizard) {
    LoadSettings();
    AddAIUser();
    TAIHost& h = Host();
    h.StartThreads();
    int Shown = 0;
    h.FShowWelcomeWindow = [&] {
        ++Shown;
        return false;
    };
    // The hook is shared by the whole program, so it is put back at the end; other tests would
    // otherwise run without a wizard.
    const auto SavedWizard = TAIWizardMenuItem::ShowAIWizard;
    TAIWizardMenuItem::ShowAIWizard = nullptr;
    h.FWelcomeDue = true;
    h.ShowWelcome();
    EXPECT_EQ(Shown, 0);
    // The welcome is no longer due in this run, but the ini does not record it as shown, so a
    // later run can still offer it.
    EXPECT_FALSE(h.FWelcomeDue);
    EXPECT_FALSE(AIReadSettings().WelcomeShown);
    TAIWizardMenuItem::ShowAIWizard = SavedWizard;
}

TEST_F(AIHostTest, theRestartNoticeComesOncePerMinimumVersionAcrossRuns) {
    LoadSettings();
    AddAIUser();
    // Two hosts over one ini file stand for two runs of the program; what the second knows of the
    // first can come from the file alone.
    for (int Run = 0; Run < 2; ++Run) {
        SCOPED_TRACE(Run);
        TAIHost& h = Host();
        h.StartThreads();
        // Clears a due welcome, so the notice is the one window this run has to decide on.
        h.FWelcomeDue = false;
        h.FInfo = std::make_shared<TNoticeInfo>();
        h.FConnectorRestart = 1;
        h.FNoticeDue = true;
        int Shown = 0;
        h.FShowNoticeWindow = [&](int K, bool) {
            EXPECT_EQ(K, 0);
            ++Shown;
            return false;
        };
        // No main window on screen: the notice waits.
        h.ShowConnectorNotice();
        // The notice stays due, so it is put off and not lost.
        EXPECT_TRUE(h.FNoticeDue);
        EXPECT_EQ(Shown, 0);
        // Decided without a window: the ini key shows whether it came before.
        TAIConnectorNoticeFacts F = h.ConnectorNoticeFacts();
        // Pretends that the main window is there and free, which leaves the ini key to decide.
        F.WindowShown = F.WindowFree = true;
        TMemIniFile Ini;
        AILoadSettingsIni(Ini);
        F.Shown = ConnectorNoticeShownFor(Ini, F.Minimum);
        const int Code = ConnectorNoticeDecision(F);
        // In the first run the key is missing and 0 means the notice may come. In the second the
        // key holds 1.0.0, equal to the minimum, and the result is 5, which holds it back.
        EXPECT_EQ(Code, Run == 0 ? 0 : 5);
        // Stands in for the notice having been shown, as no window opens in this test.
        if (Run == 0) AIWriteSetting(QStringLiteral("ConnectorNoticeShown"), F.Minimum, {});
        FHost.reset();
    }
    EXPECT_TRUE(ReadIniText(IniFileName).contains("ConnectorNoticeShown=1.0.0"));
}

// The calls without a result have nothing to compare; it is enough that they return and that none
// of them creates a host.
TEST_F(AIHostTest, entryPointsWithoutAHostAreNeutral) {
    AIHostInstall(nullptr);
    EXPECT_EQ(AIHostEnableForWizard(), awaOff);
    TAIToggleSettingsRow Row;
    AIHostToggleSettingsRow(Row);
    EXPECT_FALSE(Row.CanClick);
    EXPECT_FALSE(Row.Busy);
    AIHostIdle();
    AIHostRecheckUser();
    AIHostSwitchFromSettings();
    AIHostWizardDone();
    EXPECT_EQ(AIHost(), nullptr);
}
