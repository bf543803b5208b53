/*
 * Runs the AI listener for the life of the program: it decides when one starts, stops, drains or
 * is replaced by one that just reports why no database can be used. Database events, wake-ups from
 * the marker and the exit_vexa tool change the state of TAIHost, and a 100 ms poll finishes what
 * cannot end at once. At most one listener sits in FListener; one that would not stop in time
 * moves to FPending and blocks the next normal start until it ends. Reports from listener threads
 * are queued to the application object's thread. AIHostInit must run before the other module
 * functions have an effect, and AIHostDone ends the host.
 */
#include "ai/host/AIHost.h"

#include "ai/host/AIHostLog.h"
#include "ai/host/AISettings.h"
#include "ai/server/AIAuthenticator.h"
#include "ai/server/AISyncHooks.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIUserGrants.h"
#include "ai/server/AIUsers.h"
#include "ai/server/tools/AIContactTools.h"
#include "ai/server/tools/AIEventTools.h"
#include "ai/server/tools/AIMailTools.h"
#include "ai/server/tools/AINoteTools.h"
#include "ai/server/tools/AISyncProduct.h"
#include "ai/server/tools/AITaskTools.h"
#include "ai/server/tools/AIWhoami.h"
#include "core/db/DB.h"
#include "core/db/DBEvents.h"
#include "core/db/schema/Database.h"
#include "core/settings/ActionLog.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/RuntimeFolder.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellState.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace {

// The limit for a stop that waits: StopListener and Finish both pass it. The poll passes 0
// instead, so it does not hold up the event queue.
constexpr quint32 StopWaitMs = 10000;
// A drain has two stages measured from its start: up to this limit the current request may finish,
// then it is stopped, and from DrainHardMs on the listener is set aside in FPending.
constexpr quint64 DrainSoftMs = 65000;
constexpr quint64 DrainHardMs = 75000;
constexpr quint64 OneShotMs = 15000;
constexpr quint64 StartupWaitMs = 3000;

// The function-local static is made on first use, so the host can be reached without depending on
// the order in which static objects are initialised.
std::unique_ptr<TAIHost>& HostRef() {
    static std::unique_ptr<TAIHost> host;
    return host;
}
// A host kept after the run's end because a listener thread may still use it.
TAIHost*& LeftHost() {
    static TAIHost* left = nullptr;
    return left;
}
// Holds the marker after the host has gone, so that the lock lasts until AIHostReleaseMarker is
// called.
std::unique_ptr<TAIActivationMarker>& KeptMarker() {
    static std::unique_ptr<TAIActivationMarker> marker;
    return marker;
}

QString ClassName() {
    return CurrentExceptionClassName();
}

// Adapts a TAIListener to the interface the host works with, so the host can also be given
// listeners from another factory. It owns the listener and passes the calls on.
class TAIRealListener : public IAIHostListener {
public:
    TAIRealListener(std::unique_ptr<TAIListener> L, bool Locked) : FListener(std::move(L)), FLocked(Locked) {}
    void Start() override { FListener->Start(); }
    bool Stop(quint32 LimitMs, const std::function<void()>& Pump) override {
        return FListener->Stop(LimitMs, Pump);
    }
    bool Drain(quint32 LimitMs, const std::function<void()>& Pump) override {
        return FListener->Drain(LimitMs, Pump);
    }
    bool Locked() const override { return FLocked; }
    bool OneShot() const override { return FListener->OneShot(); }
    bool Done() const override { return FListener->Done(); }
    std::shared_ptr<IAIUserChangeObserver> Observer() const override { return FListener->Observer(); }

private:
    std::unique_ptr<TAIListener> FListener;
    bool FLocked;
};

// Top-level widgets exist only under a QApplication, so a plain QCoreApplication, or none, gives
// null here. Callers must expect null before the main window is made and after it has gone.
IMainWindow* FindMainForm() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = dynamic_cast<IMainWindow*>(w)) return f;
    return nullptr;
}

// A local name is a path; "host:path" names a database on a server.
bool NamesServer(const QString& Name) {
    // "server:/data/a.db" names a server, as the colon is past the first character. "/data/a:b.db"
    // starts with a slash and is a path, and ":a.db" is no server name because its colon is at
    // index 0.
    return !Name.startsWith(u'/') && Name.indexOf(u':') > 0;
}

} // namespace

QString AIColdStartReason(TAIColdStartWait Wait) {
    switch (Wait) {
    case acwNone:
        return QStringLiteral("the database opens");
    case acwNetwork:
        return QStringLiteral("the database is on a server (its login)");
    case acwCheck:
        return QStringLiteral("the database was not closed properly last time (its check)");
    case acwProbeFailed:
        return QStringLiteral("the database could not be opened to look at it");
    case acwDataPassword:
        return QStringLiteral("the database has a data password");
    case acwDropbox:
        return QStringLiteral("the database is kept in Dropbox");
    }
    return QString();
}

// The program lock comes before the cold-start reason, because the user must unlock the program
// first whatever the database waits for. Reasons without a text of their own share the last
// message.
QString AILockedRefusalMessage(bool ProgramLocked, TAIColdStartWait Wait) {
    if (ProgramLocked) return QStringLiteral("Vexa is locked. Unlock it in Vexa, then try again.");
    switch (Wait) {
    case acwCheck:
        return QStringLiteral("Vexa is checking the database because Vexa was not closed properly last time. Try "
                              "again when the check is done and the database is open.");
    case acwNetwork:
        return QStringLiteral("Vexa is waiting for the sign-in to the database server. Sign in in Vexa, then try "
                              "again.");
    case acwDataPassword:
        return QStringLiteral("Vexa is waiting for the database's data password. Enter it in Vexa, then try again.");
    case acwNone:
    case acwProbeFailed:
    case acwDropbox:
        break;
    }
    return QStringLiteral("No database is open in Vexa yet. Open it in Vexa, then try again.");
}

TAIHostListenerFactory AIHostRealListeners() {
    TAIHostListenerFactory f;
    // Makes a new set of objects for each listener, so nothing but what the arguments carry, such
    // as the throttle, is shared between two runs. The catalogue is filled before the listener is
    // created with it.
    f.Normal = [](const TAINormalListenerArgs& A) -> std::unique_ptr<IAIHostListener> {
        auto connection = std::make_shared<TAIHostConnection>(A.Source);
        auto connector = std::make_shared<TAIHostUserConnector>(A.Source);
        auto catalog = std::make_shared<TAIToolCatalog>();
        auto syncSource = AISyncProductSource(connection);
        auto runner = AISyncProductRunner();
        auto hooks =
            std::make_shared<TAISyncHooks>(syncSource, runner, std::function<bool()>(), 45000, 15000, 200);
        hooks->SetOnLog(A.LogProc());
        auto mail = std::make_shared<TAIHostMailConnection>(A.Source);
        AIToolWhoamiAdd(*catalog, syncSource, A.LogProc(), mail);
        AIToolMailAdd(*catalog, mail, A.LogProc());
        AIToolTasksAdd(*catalog, A.LogProc());
        AIToolTaskWriteAdd(*catalog, A.LogProc());
        AIToolEventsAdd(*catalog, A.LogProc());
        AIToolEventWriteAdd(*catalog, A.LogProc());
        AIToolAgendaAdd(*catalog, A.LogProc());
        AIToolNotesAdd(*catalog, A.LogProc());
        AIToolNoteWriteAdd(*catalog, A.LogProc());
        AIToolContactsAdd(*catalog, A.LogProc());
        AIToolExitAdd(*catalog, A.ExitRequest);
        // The same hooks object is passed for two parameters, and the same connection serves both
        // the listener and the synchronisation source.
        auto listener = TAIListener::Create(A.PipeName, connection, connector, A.Info, A.Throttle, catalog,
                                            A.LogProc(), hooks, hooks, A.ToolOk, A.OnConnector);
        return std::make_unique<TAIRealListener>(std::move(listener), false);
    };
    f.Locked = [](const QString& Pipe, std::shared_ptr<IAIDatabaseInfo> Info, TAIPipeLogProc OnLog,
                  const QString& Message) -> std::unique_ptr<IAIHostListener> {
        return std::make_unique<TAIRealListener>(
            TAIListener::CreateLocked(Pipe, std::move(Info), std::move(OnLog), Message), true);
    };
    f.OneShot = [](const QString& Pipe, std::shared_ptr<IAIDatabaseInfo> Info, const QString& Code,
                   TAIPipeLogProc OnLog) -> std::unique_ptr<IAIHostListener> {
        // Marked as locked like the listener above, so Start() stops it and puts a normal listener
        // in its place.
        return std::make_unique<TAIRealListener>(
            TAIListener::CreateOneShot(Pipe, std::move(Info), Code, std::move(OnLog)), true);
    };
    return f;
}

TAIHostProgram AIHostRealProgram() {
    TAIHostProgram p;
    // The main window is looked up at each call and not remembered, because the host is made
    // before the window may exist and can outlast it.
    p.Database = []() -> TDB* {
        if (IMainWindow* f = FindMainForm()) return f->Database();
        return nullptr;
    };
    p.Locked = [] { return ProgramLocked; };
    // Three signs that a dialog or question is open: a modal Qt widget, an entry in the list of
    // modal owners, or a disabled main window. One is enough.
    p.UserAsked = [] {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
        if (QApplication::activeModalWidget() || !ModalOwners().IsEmpty()) return true;
        IMainWindow* f = FindMainForm();
        return f && !f->Widget()->isEnabled();
    };
    p.Loading = [] {
        IMainWindow* f = FindMainForm();
        return f && f->ActiveForm() && f->ActiveForm()->FLoading;
    };
    p.Ending = [] { return QCoreApplication::closingDown() || !FindMainForm(); };
    // The result says whether the program is really ending. A main window that is still visible
    // after File > Exit means the exit did not go through; no main window at all counts as closed.
    p.FileExit = [] {
        IMainWindow* f = FindMainForm();
        if (!f) return true;
        f->FileExitExecute();
        return QCoreApplication::closingDown() || !f->Widget()->isVisible();
    };
    p.ExitFlag = [] { return ExitRequested; };
    p.SetExitFlag = [](bool v) { ExitRequested = v; };
    p.SettingsLoaded = [] { return StartAllowed.load(); };
    p.ProgramFile = [] { return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); };
    p.ProtocolStore = []() -> std::unique_ptr<IAIProtocolStore> {
        return std::make_unique<TAIRegistryProtocolStore>(
            TAIRegistryProtocolStore::ForUser([](const QString& l) { AIHostLog(l); }));
    };
    // Queued calls arrive as MetaCall events. They are delivered explicitly after the ordinary
    // events, so work another thread has posted to this one can run while a stop waits for that
    // thread.
    p.Pump = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    };
    // Used at exit: it delivers queued calls alone, so no user input, timer or paint event is
    // handled while the program is being taken down.
    p.PumpSynchronised = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); };
    return p;
}

// ---- TAIHost ---------------------------------------------------------------------

TAIHost::TAIHost(std::unique_ptr<TAIActivationMarker> Marker, bool Activated, TAIHostProgram Program,
                 TAIHostListenerFactory Listeners)
    : FProgram(std::move(Program)), FListeners(std::move(Listeners)) {
    // The throttle belongs to the host and is handed to each normal listener, so its state carries
    // over when the listener is stopped and started again.
    FThrottle = std::make_shared<TAIAuthThrottle>();
    FForwarder = std::make_shared<TAIUserChangeForwarder>();
    // A second reference to the same forwarder, which AIHostUserObserver gives out. Its holders
    // keep one stable object while SetForwarderTarget switches the listener behind it.
    FForwarderRef = FForwarder;
    FColdStart = Activated;
    FTelemetry = std::make_unique<TAITelemetry>(
        [](const QString& Name, const QString& Value, const QString& Text) {
            SendAnaliticsEvent(Name, Value, Text);
        },
        std::make_shared<TAIHostDays>(), [this](const QString& Line) { Log(Line); });
    FMarker = std::move(Marker);
    if (FMarker) {
        // These callbacks capture this. The destructor and ReleaseMarker must therefore clear
        // them, as the marker can outlive the host.
        FMarker->FOnRequest = [this] { Activate(true, QString()); };
        FMarker->FOnStartup = [this] { return StartupCheck(); };
    }
}

// The alive flag falls first, so log callbacks that run later drop their lines. The marker's
// callbacks are cleared before the marker is released, which keeps a late wake-up from entering a
// host that is half gone.
TAIHost::~TAIHost() {
    *FAlive = false;
    if (FMarker) {
        FMarker->FOnRequest = nullptr;
        FMarker->FOnStartup = nullptr;
    }
    FMarker.reset();
    FTelemetry.reset();
    FPoll.reset();
    FInfo.reset();
    FForwarderRef.reset();
    FForwarder.reset();
    FThrottle.reset();
}

// Lines are dropped until OpenLog has opened the log. A method that wants its line kept must call
// OpenLog before Log.
void TAIHost::Log(const QString& Line) {
    if (!FLog.load()) return;
    if (FProgram.LogLine)
        FProgram.LogLine(Line);
    else
        AIHostLog(Line);
}

// Opens the log only when full logs are switched on in the settings. Once open it stays open, so
// the setting is not read again.
void TAIHost::OpenLog() {
    if (!FLog.load() && Settings::Sync::FullLogs.Get()) FLog.store(true);
}

// The callback may outlive the host, since listeners and their helpers keep copies. It holds a
// weak reference to the alive flag and does nothing once the flag is gone or false.
TAIPipeLogProc TAIHost::LogProc() {
    std::weak_ptr<bool> alive = FAlive;
    return [this, alive](const QString& Line) {
        if (auto a = alive.lock(); a && *a) Log(Line);
    };
}

// Serves log lines alone. A runtime folder that cannot be found must not spoil a listener that
// already runs, so the bare name is used then.
QString TAIHost::PipePath(const QString& PipeName) const {
    try {
        return RuntimeFolder() + PipeName;
    } catch (...) {
        return PipeName;
    }
}

// The database name and the third value stay empty here, as this description is used when there is
// no open database to describe.
std::shared_ptr<IAIDatabaseInfo> TAIHost::LockedInfo() const {
    return std::make_shared<TAIHostDatabaseInfo>(QString(), ProgramVersion, QString());
}

void TAIHost::SetForwarderTarget(const std::shared_ptr<IAIUserChangeObserver>& Target) {
    if (FForwarder) FForwarder->SetTarget(Target);
}

bool TAIHost::DatabaseConnected() {
    TDB* db = FProgram.Database ? FProgram.Database() : nullptr;
    return db && db->Connected();
}

bool TAIHost::DatabaseUsable() {
    return FDatabaseReady && DatabaseConnected() && !FProgram.Locked();
}

// 0 means no connection, 1 a connection that is locked or not yet ready, and 2 a usable database.
// AnswerActivation chooses its answer by these numbers.
int TAIHost::DatabaseState() {
    if (!DatabaseConnected()) return 0;
    return DatabaseUsable() ? 2 : 1;
}

// Reads the settings at each call, so a change takes effect without a restart of the host.
bool TAIHost::AccessEnabled() {
    return AIReadSettings().Enabled;
}

TAIListenerSettings TAIHost::ReadListenerSettings() {
    TMemIniFile ini;
    AILoadSettingsIni(ini);
    return AIReadListenerSettings(ini);
}

bool TAIHost::FindAIUser(TDB& DB) {
    TAIUsers users(DB.DB(), std::make_shared<TAIUserGrants>());
    TAIUserInfo info;
    return users.Find(info);
}

bool TAIHost::JournalHasEntries(TDB& DB) {
    try {
        if (!AIJournalTableExists(DB)) return false;
        // The query returns at most one row holding the constant 1, so a long journal is not
        // counted just to learn whether it has an entry.
        return DB.ReadFieldAsInteger(QStringLiteral("select first 1 1 from AIJOURNAL")) == 1;
    } catch (...) {
        Log(QStringLiteral("AI journal: its entries could not be looked up (%1)").arg(ClassName()));
        return false;
    }
}

// Keeps "no AI user" apart from "could not be read": a failed read gives awuUnknown, which starts
// no listener and sends no no_ai_user answer. Without a connection the method leaves FMenuUser as
// it was and clears FHasAIUser alone.
void TAIHost::ReadUserState() {
    FHasAIUser = false;
    if (!DatabaseConnected()) return;
    TDB& db = *FProgram.Database();
    try {
        if (FindAIUser(db)) {
            FMenuUser = awuExists;
            FHasAIUser = true;
        } else {
            FMenuUser = awuNone;
        }
    } catch (...) {
        FMenuUser = awuUnknown;
        OpenLog();
        Log(QStringLiteral("AI toggle: the AI user could not be read (%1); the toggle is hidden")
                .arg(ClassName()));
    }
    FJournalEntries = false;
    // The journal is looked at only when the database surely has no AI user; in the other two
    // cases FJournalEntries stays false.
    if (FMenuUser == awuNone) FJournalEntries = JournalHasEntries(db);
}

bool TAIHost::Listening() const {
    return FListener && !FListener->Locked();
}

// Starts the normal listener if every condition holds, and otherwise returns quietly or with a log
// line. Callers check Listening() to learn the outcome. It must not run inside another start or
// stop, which FBusy prevents, nor while an exit is under way.
void TAIHost::Start() {
    if (FBusy) return;
    if (FExit.Active()) {
        OpenLog();
        Log(QStringLiteral("AI listener: Vexa is closing (exit_vexa); not started"));
        return;
    }
    // A locked or one-shot listener holds the same pipe and has to go first. If it does not stop
    // in time it moves to FPending, and the ReleasePending check below then decides whether the
    // start can go on.
    if (FListener && FListener->Locked()) {
        FBusy = true;
        try {
            StopListener({});
        } catch (...) {
            Log(QStringLiteral("AI listener: stop failed (%1)").arg(ClassName()));
        }
        FBusy = false;
    }
    if (FListener) {
        if (FDraining) {
            OpenLog();
            Log(QStringLiteral(
                "AI listener: the previous listener is still finishing a request; this one starts "
                "when it has stopped"));
        }
        return;
    }
    FBusy = true;
    // Clears FBusy on each of the returns below and when an exception leaves the method, so a
    // failed start does not block later ones.
    struct TClear {
        bool& B;
        ~TClear() { B = false; }
    } clear{FBusy};
    TAIListenerSettings settings;
    try {
        settings = ReadListenerSettings();
    } catch (...) {
        OpenLog();
        Log(QStringLiteral("AI listener: not started (%1)").arg(ClassName()));
        return;
    }
    if (!settings.Enabled) return;
    if (!ReleasePending()) {
        OpenLog();
        Log(QStringLiteral("AI listener: the previous listener is still busy; not started"));
        return;
    }
    TDB* db = FProgram.Database ? FProgram.Database() : nullptr;
    int rule = 0;
    try {
        // Results 2 and 3 end the start with a log line; any other result goes on. The AI user is
        // looked up through the callback, so the rule decides whether that query is made.
        rule = AIListenerStartRule(settings, db && db->Connected(), [&] { return FindAIUser(*db); });
    } catch (...) {
        OpenLog();
        Log(QStringLiteral("AI listener: not started (%1)").arg(ClassName()));
        return;
    }
    if (rule == 2) {
        OpenLog();
        Log(QStringLiteral("AI listener: no open database; not started"));
        return;
    }
    if (rule == 3) {
        OpenLog();
        Log(QStringLiteral("AI listener: the database has no AI user; not started"));
        return;
    }
    OpenLog();
    try {
        TAINormalListenerArgs args;
        args.PipeName = settings.PipeName;
        args.Source = AIHostSourceOf(*db);
        args.Info =
            std::make_shared<TAIHostDatabaseInfo>(db->DatabaseName(), ProgramVersion, AIConnectorMinimum());
        args.Throttle = FThrottle;
        args.LogProc = [this] { return LogProc(); };
        // Each start gets a new run number and empty counters. A report queued by run 4 that
        // arrives after run 5 began is discarded by ConnectorChanged, so it cannot push the new
        // counters below zero.
        ++FConnectorRun;
        FConnectorRestart = FConnectorReinstall = FConnectorRestartChatGPT = 0;
        args.ToolOk = AIHostToolOk();
        args.OnConnector = AIHostConnectorEvent(FConnectorRun);
        args.ExitRequest = [this] { ExitRequested(); };
        std::unique_ptr<IAIHostListener> listener = FListeners.Normal(args);
        listener->Start();
        // The member is set only after Start() has returned. If starting throws, the local pointer
        // destroys the listener and FListener stays empty, leaving room for another try.
        FListener = std::move(listener);
        // The pipe name and the description are kept so that Stop can put a locked listener on the
        // same pipe, with the same database description, when the database is locked.
        FPipeName = settings.PipeName;
        FInfo = args.Info;
        SetForwarderTarget(FListener->Observer());
        Log(QStringLiteral("AI listener: listening on ") + PipePath(settings.PipeName));
    } catch (const EAIPipeNameInUse&) {
        Log(QStringLiteral("AI listener: the pipe name is in use; not started"));
    } catch (...) {
        Log(QStringLiteral("AI listener: not started (%1)").arg(ClassName()));
    }
}

// FListener must be set, and callers set FBusy around the call, because Pump may deliver events
// that lead back into Start, Stop or Poll.
void TAIHost::StopListener(const std::function<void()>& Pump) {
    FDraining = false;
    // Both flags are read before the stop, since the log line below needs them after the listener
    // has been destroyed.
    const bool locked = FListener->Locked();
    const bool oneShot = FListener->OneShot();
    if (FListener->Stop(StopWaitMs, Pump)) {
        FListener.reset();
        SetForwarderTarget(nullptr);
        Log(oneShot  ? QStringLiteral("AI activation: the one-shot listener stopped")
            : locked ? QStringLiteral("AI listener: the locked listener stopped")
                     : QStringLiteral("AI listener: stopped"));
        return;
    }
    // The listener is kept alive because its thread may still run. The forwarder keeps its target
    // until ReleasePending sees the listener stop, and the poll started here looks for that.
    FPending = std::move(FListener);
    Log(QStringLiteral("AI listener: still busy after %1 ms; left to finish").arg(StopWaitMs));
    StartPoll();
}

// Rule 2 leaves the listener alone, rule 1 stops it and puts a locked one in its place, and other
// values just stop it.
void TAIHost::Stop(bool BeforeClose) {
    if (!FListener || FBusy) return;
    // This is true for a drain while the AI user is not known to exist or access is switched off.
    // Because && stops early, the settings are read only during a drain.
    const bool drainEnds = FDraining && !(FMenuUser == awuExists && AccessEnabled());
    const int rule = AIListenerStopRule(BeforeClose, FProgram.Locked(), FListener->Locked(), drainEnds);
    if (rule == 2) return;
    if (FDraining)
        Log(QStringLiteral(
            "AI listener: the database is closing or its threads stop; the drain ends with a stop"));
    FBusy = true;
    try {
        StopListener(FProgram.Pump);
    } catch (...) {
        Log(QStringLiteral("AI listener: stop failed (%1)").arg(ClassName()));
    }
    FBusy = false;
    // The locked listener needs the pipe to itself, so it is started only when the old one has
    // really stopped and was not moved to FPending.
    if (rule == 1 && !FListener && !FPending)
        StartLocked(FPipeName, FInfo, QStringLiteral("the database is locked"),
                    AILockedRefusalMessage(true, acwNone));
}

// Returns without waiting for the request. An idle listener may finish in the Poll called here;
// otherwise the timer carries the drain on.
void TAIHost::BeginDrain() {
    if (!FListener || FBusy || FDraining) return;
    FDraining = true;
    FDrainStart = ShellTickCount();
    FDrainHard = false;
    Log(QStringLiteral("AI listener: draining; the current request finishes, then the pipe closes"));
    Poll();
    if (FDraining) StartPoll();
}

void TAIHost::StartPoll() {
    if (!QCoreApplication::instance()) return;
    // The timer is made on first use and then started and stopped as needed. Without an
    // application object there is no event loop to drive it, so none is made.
    if (!FPoll) {
        FPoll = std::make_unique<QTimer>();
        FPoll->setInterval(100);
        QObject::connect(FPoll.get(), &QTimer::timeout, [this] {
            // An exception must not travel out of a slot into the Qt event loop, so it ends here
            // with a log line and the next tick tries again.
            try {
                Poll();
            } catch (...) {
                Log(QStringLiteral("AI listener: the poll failed (%1)").arg(ClassName()));
            }
        });
    }
    FPoll->start();
}

// One tick of everything that waits: the drain, the start-up wait, the one-shot listener, the
// pending listener and an asked exit. The order lets a listener that stopped in this tick make
// room for a new one at once. It does nothing while FBusy is set, so a nested event loop cannot
// change the listener underneath a running stop.
void TAIHost::Poll() {
    if (FBusy) return;
    bool stopped = false, changed = false;
    // 1-2. The drain.
    if (FDraining && !FListener) FDraining = false;
    if (FDraining) {
        const quint64 d = ShellTickCount() - FDrainStart;
        bool done = false;
        // At 64999 ms the drain still lets the request finish, at 65000 ms it begins to stop it,
        // and at 75000 ms it gives up and sets the listener aside.
        if (d < DrainSoftMs) {
            done = FListener->Drain(0, {});
        } else if (d < DrainHardMs) {
            if (!FDrainHard) {
                FDrainHard = true;
                Log(QStringLiteral("AI listener: the current request outlasted %1 ms; stopping it")
                        .arg(DrainSoftMs));
            }
            done = FListener->Stop(0, {});
        } else {
            FPending = std::move(FListener);
            FDraining = false;
            Log(QStringLiteral("AI listener: still busy after %1 ms; left to finish").arg(DrainHardMs));
            changed = true;
        }
        if (done) {
            FListener.reset();
            SetForwarderTarget(nullptr);
            FDraining = false;
            Log(QStringLiteral("AI listener: stopped"));
            stopped = changed = true;
        }
    }
    // The start-up wait.
    if (FStartupWaiting) {
        const quint64 e = ShellTickCount() - FStartupSince;
        if (FDatabaseReady) {
            // A ready database ends the wait. After 3000 ms the wait also ends if the user is
            // being asked something or nothing is connected; a connected database with no open
            // question is waited for longer.
            FStartupWaiting = false;
        } else if (e >= StartupWaitMs && (FProgram.UserAsked() || !DatabaseConnected())) {
            // Must be cleared before the answers below, because AnswerActivation does nothing for
            // a wake-up without a connection while this flag is set.
            FStartupWaiting = false;
            Activate(false,
                     DatabaseConnected()
                         ? QStringLiteral("the database waits for the user in a dialog %1 ms after the start")
                               .arg(StartupWaitMs)
                         : QStringLiteral("no database is open %1 ms after the start").arg(StartupWaitMs));
            // If access is on, the call above has normally started a locked listener and this one
            // finds the pipe taken. With access off nothing was started, and this call lets the
            // connector hear that.
            if (FColdStart) AnswerOwnActivation();
        }
    }
    // The one-shot listener's end.
    if (FListener && FListener->OneShot() && !FDraining) {
        const bool done = FListener->Done();
        // The listener ends when it has answered or when 15000 ms have passed without that. If the
        // stop does not succeed at once, the listener stays and the next tick tries again.
        if (done || ShellTickCount() - FOneShotStart >= OneShotMs) {
            if (FListener->Stop(0, {})) {
                FListener.reset();
                Log(done ? QStringLiteral("AI activation: answered; the one-shot listener stopped")
                         : QStringLiteral(
                               "AI activation: nobody came within %1 ms; the one-shot listener stopped")
                               .arg(OneShotMs));
                stopped = changed = true;
            }
        }
    }
    // The pending listener.
    if (FPending && ReleasePending()) stopped = changed = true;
    // A stopped listener makes room for the next one.
    if (stopped && !FListener && !FPending && !FExit.Active()) StartAfterPrevious();
    // An asked exit goes one step further each poll.
    if (FExit.Asked()) ExitStep();
    // Nothing left to watch: the poll timer stops.
    const bool oneShotRuns = FListener && FListener->OneShot();
    // Judged last, after the steps above may have started a listener or ended an exit, so the
    // timer runs on as long as one of them still needs it.
    if (FPoll && !FDraining && !FPending && !FStartupWaiting && !oneShotRuns && !FExit.Asked()) FPoll->stop();
    // The status-bar toggle follows a listener that came or went.
    if (changed) RefreshToggle();
}

// True means that nothing pending is left. It asks with a limit of 0 and is called both by the
// poll and by Start, so whichever comes first clears the way.
bool TAIHost::ReleasePending() {
    if (!FPending) return true;
    if (!FPending->Stop(0, {})) return false;
    FPending.reset();
    SetForwarderTarget(nullptr);
    Log(QStringLiteral("AI listener: the previous listener has stopped"));
    return true;
}

// Used when a listener could not be started earlier because another held the pipe. It is silent if
// the database, the AI user or the access setting no longer allows one.
void TAIHost::StartAfterPrevious() {
    if (!(DatabaseUsable() && FHasAIUser && AccessEnabled())) return;
    Start();
    Log(Listening() ? QStringLiteral("AI listener: started once the previous listener had stopped")
                    : QStringLiteral("AI listener: the previous listener has stopped; no new one started"));
}

// Asks for the exit but does not close anything itself, because the request that asked is still
// being answered. The drain lets that answer out, and the polls then lead to ExitStep.
void TAIHost::ExitRequested() {
    OpenLog();
    if (!FExit.Ask()) {
        Log(QStringLiteral("AI exit: exit_vexa again; Vexa is closing already"));
        return;
    }
    FExitWaitLogged = false;
    Log(QStringLiteral(
        "AI exit: exit_vexa; the answer goes out and the pipe closes, then Vexa closes as File > Exit does"));
    BeginDrain();
    // BeginDrain returns early if there is no listener or a drain already runs, and its first Poll
    // may finish the drain. The timer is therefore started here as well, or no tick might come to
    // carry the exit on.
    StartPoll();
    RefreshToggle();
}

void TAIHost::ExitStep() {
    if (!FExit.Asked()) return;
    // The five readings are taken together before the step is decided. Listening() stays true
    // while the pipe drains, so FExit can see whether the answer is still on its way.
    const bool listening = Listening();
    const bool busy = FBusy || FToggling;
    const bool asked = FProgram.UserAsked();
    const bool loading = FProgram.Loading();
    const bool ending = FProgram.Ending();
    const TAIExitStep step = FExit.Step(listening, busy, asked, loading, ending);
    if (ending) return;
    if (step == aesWait) {
        // The line is written once per exit and not ten times a second; ExitRequested clears the
        // flag for the next one.
        if (asked && !FExitWaitLogged) {
            FExitWaitLogged = true;
            Log(QStringLiteral("AI exit: Vexa asks the user something; the exit waits for the answer"));
        }
        return;
    }
    if (step == aesClose) CloseProgram();
}

// Runs File > Exit, which may ask the user and be refused. After a refusal or a failure the
// program goes on as before, with its listener started again where that is allowed.
void TAIHost::CloseProgram() {
    Log(QStringLiteral("AI exit: closing Vexa as File > Exit does"));
    // Remembered because File > Exit may set the flag. If the program stays open the old value is
    // put back below, so a refused exit does not leave it set.
    const bool flag = FProgram.ExitFlag();
    bool closed = false;
    try {
        closed = FProgram.FileExit();
    } catch (...) {
        Log(QStringLiteral("AI exit: File > Exit failed (%1)").arg(ClassName()));
    }
    closed = closed || FProgram.Ending();
    // The outcome has to reach FExit before StartAfterPrevious, because Start refuses to run while
    // an exit is active.
    FExit.Finish(closed);
    if (closed) {
        Log(QStringLiteral("AI exit: Vexa is closing"));
    } else {
        FProgram.SetExitFlag(flag);
        Log(QStringLiteral("AI exit: Vexa stays open (the user kept it)"));
        StartAfterPrevious();
    }
    RefreshToggle();
}

// False means the listener did not stop within the limit; it is left in place, and the caller must
// not destroy the host then.
bool TAIHost::Finish(std::unique_ptr<IAIHostListener>& Listener) {
    if (!Listener) return true;
    if (!Listener->Stop(StopWaitMs, FProgram.PumpSynchronised)) return false;
    Listener.reset();
    Log(QStringLiteral("AI listener: stopped at exit"));
    return true;
}

// Both are tried before the results are joined, so a busy first listener does not keep the second
// from being stopped. With two busy listeners this can take 2 x 10000 ms.
bool TAIHost::FinishAll() {
    const bool a = Finish(FListener);
    const bool b = Finish(FPending);
    if (a && b) SetForwarderTarget(nullptr);
    return a && b;
}

// The caller becomes the owner, and the host may be destroyed afterwards without giving up the
// lock.
std::unique_ptr<TAIActivationMarker> TAIHost::ReleaseMarker() {
    if (FMarker) {
        FMarker->FOnRequest = nullptr;
        FMarker->FOnStartup = nullptr;
    }
    return std::move(FMarker);
}

// ---- Database events ----------------------------------------------------------------

void TAIHost::StartThreads() {
    FThreadsStopped = false;
    FDatabaseReady = DatabaseConnected();
    FWelcomeDue = FDatabaseReady;
    // The database has come, so the start-up wait ends here; otherwise a later poll could still
    // answer for a missing database.
    FStartupWaiting = false;
    // Must come before FollowProtocol and RefreshMenu, which go by the AI user found here. The
    // protocol rule is applied only when a database is really connected.
    ReadUserState();
    if (FDatabaseReady) FollowProtocol(3);
    Start();
    RefreshToggle();
    RefreshMenu();
    // Comes after Start: if a listener now holds the pipe, the connector that woke this copy can
    // use it and no other answer is needed.
    if (FColdStart) AnswerOwnActivation();
}

// The flags fall before Stop, so DatabaseUsable() is false and StartAfterPrevious cannot start a
// new listener on a database that is about to close.
void TAIHost::BeforeClose() {
    FHasAIUser = false;
    FDatabaseReady = false;
    FWelcomeDue = false;
    RefreshToggle();
    RefreshMenu();
    Stop(true);
}

void TAIHost::StopThreads() {
    FThreadsStopped = true;
    FDatabaseReady = false;
    FWelcomeDue = false;
    RefreshToggle();
    RefreshMenu();
    // Passing false tells the stop rule that the database is not closing, which matters when the
    // threads stop because the program was locked.
    Stop(false);
}

// ---- Activation answers ------------------------------------------------------------------

void TAIHost::Activate(bool FromMarker, const QString& Reason) {
    // Two ways lead here. Without the marker the host itself reports that the database waits, and
    // Reason goes into the log; with the marker a connector is asking and the answer depends on
    // the current state.
    if (!FromMarker) {
        AnswerActivation(false, Reason);
        return;
    }
    OpenLog();
    // A wake-up can arrive before the start-up post has been handled, so the check is made up
    // here. It fails only while the settings are not loaded, when neither the pipe name nor the
    // access setting can be relied on.
    if (!FStartupDone && FMarker && !StartupCheck()) {
        Log(QStringLiteral(
            "AI activation: asked to answer before Vexa has read its settings; nothing to do"));
        return;
    }
    AnswerActivation(true, QString());
}

// The result tells the marker whether to stop posting. It is false only until the settings are
// loaded.
bool TAIHost::StartupCheck() {
    if (FStartupDone) return true;
    if (!FProgram.SettingsLoaded()) return false;
    // Set before the work, because AnswerOwnActivation below leads back to Activate, which would
    // otherwise call this check again. A failure below is not repeated either.
    FStartupDone = true;
    try {
        const TAIListenerSettings settings = ReadListenerSettings();
        // The marker was taken for the name read at boot. Case is ignored, as the marker key is
        // lower-cased too; a different name is only logged and the marker stays as it is.
        if (FMarker && settings.PipeName.compare(FMarker->PipeName(), Qt::CaseInsensitive) != 0) {
            OpenLog();
            Log(QStringLiteral(
                "AI activation: the marker was taken for another pipe than Vexa.ini names; activations "
                "may not find this copy"));
        }
        // A cold start already known to need the user does not wait the 3000 ms. The first call
        // starts the locked listener if access is on; the second covers the case where access is
        // off.
        if (FColdStart && FColdWait != acwNone) {
            if (settings.Enabled)
                Activate(false,
                         QStringLiteral("the database waits for the user: ") + AIColdStartReason(FColdWait));
            AnswerOwnActivation();
        } else if (settings.Enabled || FColdStart) {
            // Nothing is known to block the database, so it gets time to open. StartThreads ends
            // this wait when it does, and otherwise the poll answers.
            FStartupWaiting = true;
            FStartupSince = ShellTickCount();
            StartPoll();
        }
    } catch (...) {
        OpenLog();
        Log(QStringLiteral("AI activation: Vexa.ini could not be read (%1)").arg(ClassName()));
    }
    return true;
}

void TAIHost::AnswerActivation(bool FromMarker, const QString& Reason) {
    try {
        // A one-shot listener that has given its answer is no longer of use but still holds the
        // pipe until a poll removes it. It is stopped here, so that this wake-up can get an answer
        // of its own.
        if (FListener && FListener->OneShot() && FListener->Done() && !FBusy) {
            FBusy = true;
            try {
                StopListener({});
            } catch (...) {
                // The flag is cleared before the exception goes on to the outer handler; left set,
                // it would block later starts, stops and polls.
                FBusy = false;
                throw;
            }
            FBusy = false;
        }
        const int s = FromMarker ? DatabaseState() : 0;
        // The AI user may have been added or removed since the last read, so a wake-up looks again
        // before it chooses. Lines further down then refresh the toggle and the menu.
        if (FromMarker && s == 2) ReadUserState();
        const bool present = FListener || FPending;
        const bool busy = FBusy || FToggling || QCoreApplication::closingDown() || FExit.Active();
        // With access on, a wake-up gives a normal listener for state 2 with an AI user, a locked
        // one for state 0, and nothing for state 1, as that listener comes with the database. With
        // access off it gives a one-shot answer: no_ai_user if state 2 shows no user, else
        // ai_access_disabled. The host's own report gives a locked listener or nothing.
        enum { aNothing, aNormal, aLocked, aNoUser, aDisabled } outcome = aNothing;
        if (!present && !busy) {
            const bool access = AccessEnabled();
            if (FromMarker) {
                if (!access)
                    outcome = (FMenuUser == awuNone && s == 2) ? aNoUser : aDisabled;
                else if (s == 0)
                    outcome = FStartupWaiting ? aNothing : aLocked;
                else if (s == 2)
                    outcome = FMenuUser == awuExists ? aNormal : FMenuUser == awuNone ? aNoUser : aNothing;
            } else if (access) {
                outcome = aLocked;
            }
        }
        switch (outcome) {
        case aNormal:
            Log(QStringLiteral("AI activation: asked to answer; starting the listener"));
            Start();
            break;
        case aLocked: {
            OpenLog();
            const QString reason =
                FromMarker ? QStringLiteral("asked to answer; no database is open") : Reason;
            StartLocked(ReadListenerSettings().PipeName, LockedInfo(), reason,
                        AILockedRefusalMessage(FProgram.Locked && FProgram.Locked(),
                                               FColdStart ? FColdWait : acwNone));
            break;
        }
        case aNoUser:
        case aDisabled:
            StartOneShot(ReadListenerSettings().PipeName, outcome == aNoUser
                                                              ? QStringLiteral("no_ai_user")
                                                              : QStringLiteral("ai_access_disabled"));
            break;
        case aNothing:
            if (FromMarker) {
                // The reasons are tested in the order in which the conditions above rule out an
                // answer, so the line names the first one that held. A wake-up that starts nothing
                // can then be followed in the log.
                QString why;
                if (FListener)
                    why = QStringLiteral("a listener holds the pipe already");
                else if (FPending)
                    why = QStringLiteral("the previous listener still holds the pipe");
                else if (FExit.Active())
                    why = QStringLiteral("Vexa is closing (exit_vexa)");
                else if (busy)
                    why = QStringLiteral("Vexa is starting, stopping or ending a listener just now");
                else if (FStartupWaiting && s == 0)
                    why = QStringLiteral(
                              "Vexa has just started and its database is awaited; a locked listener comes if "
                              "none is open %1 ms after the start")
                              .arg(StartupWaitMs);
                else if (s == 1)
                    why = QStringLiteral("the database is busy; its listener starts when it is ready");
                else
                    why = QStringLiteral("the database could not say whether it has an AI user");
                Log(QStringLiteral("AI activation: asked to answer; nothing to do: ") + why);
            }
            break;
        }
        if (FromMarker && s == 2) {
            RefreshToggle();
            RefreshMenu();
        }
    } catch (...) {
        OpenLog();
        Log(QStringLiteral("AI activation: the answer failed (%1)").arg(ClassName()));
    }
}

// FListener must be empty, because a successful start overwrites it. Failures are logged and leave
// it empty; they do not reach the caller. A missing Info is replaced by the empty description.
void TAIHost::StartLocked(const QString& PipeName, std::shared_ptr<IAIDatabaseInfo> Info,
                          const QString& Reason, const QString& Message) {
    try {
        std::unique_ptr<IAIHostListener> l =
            FListeners.Locked(PipeName, Info ? Info : LockedInfo(), LogProc(), Message);
        l->Start();
        FListener = std::move(l);
        Log(QStringLiteral("AI listener: ") + Reason + QStringLiteral("; answering db_locked on ") +
            PipePath(PipeName));
    } catch (const EAIPipeNameInUse&) {
        Log(QStringLiteral("AI listener: the pipe name is in use; the locked listener not started"));
    } catch (...) {
        Log(QStringLiteral("AI listener: the locked listener not started (%1)").arg(ClassName()));
    }
}

void TAIHost::StartOneShot(const QString& PipeName, const QString& Code) {
    try {
        std::unique_ptr<IAIHostListener> l = FListeners.OneShot(PipeName, LockedInfo(), Code, LogProc());
        l->Start();
        FListener = std::move(l);
        // The time limit counts from here, after the pipe is open. The poll ends the listener, so
        // the timer must run from now on.
        FOneShotStart = ShellTickCount();
        StartPoll();
        Log(QStringLiteral("AI activation: answering %1 once on %2 (%3 ms at most)")
                .arg(Code, PipePath(PipeName))
                .arg(OneShotMs));
    } catch (const EAIPipeNameInUse&) {
        Log(QStringLiteral("AI activation: the pipe name is in use; no answer"));
    } catch (...) {
        Log(QStringLiteral("AI activation: no answer (%1)").arg(ClassName()));
    }
}

// Called from StartThreads, StartupCheck and Poll, whichever gets there first; the flag makes it
// answer once. It is set even when a listener exists already, since that listener can answer the
// connector.
void TAIHost::AnswerOwnActivation() {
    if (FSelfAnswered) return;
    FSelfAnswered = true;
    if (FListener || FPending) return;
    OpenLog();
    Log(QStringLiteral("AI cold start: this copy answers the activation that started it"));
    Activate(true, QString());
}

// Returns whether a wake-up started this copy, not whether the database waits; ColdStartWaits
// tells that. The file is looked at on the first call alone, and later calls return the same
// answer.
bool TAIHost::ColdStartBegin(const QString& FileName) {
    if (!FColdStart || FColdChecked) return FColdStart;
    FColdChecked = true;
    OpenLog();
    FColdWait = acwNone;
    try {
        if (FileName.isEmpty()) {
            FColdWait = acwNone;
        } else if (NamesServer(FileName)) {
            FColdWait = acwNetwork;
        } else if (!Settings::Files::FileClosed.Get() || Settings::Backup::Error.Get()) {
            FColdWait = acwCheck;
        } else {
            // The file is opened only after the name has proved local and the settings show a
            // proper close, so a server or a database that needs its check is not touched by the
            // probe.
            bool opened = false, password = false, dropbox = false;
            ProbeDatabaseFile(FileName, opened, password, dropbox);
            // A data password wins over Dropbox, and a file that did not open wins over both,
            // since nothing else is known about it.
            FColdWait = !opened    ? acwProbeFailed
                        : password ? acwDataPassword
                        : dropbox  ? acwDropbox
                                   : acwNone;
        }
    } catch (...) {
        FColdWait = acwProbeFailed;
        Log(QStringLiteral("AI cold start: the database could not be looked at (%1)").arg(ClassName()));
    }
    const QString head = QStringLiteral("AI cold start: an vexaai:// activation started this copy; ");
    if (FileName.isEmpty())
        Log(head + QStringLiteral("there is no database to open"));
    else if (FColdWait != acwNone)
        Log(head + QStringLiteral("the database waits for the user: ") + AIColdStartReason(FColdWait));
    else
        Log(head + QStringLiteral("the database opens"));
    return true;
}

void TAIHost::ProbeDatabaseFile(const QString& FileName, bool& Opened, bool& DataPassword, bool& Dropbox) {
    Opened = DataPassword = Dropbox = false;
    try {
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("User_Name=SYSDBA"), QStringLiteral("Password=x")});
        db.Open(FileName);
        const bool password = db.ReadFieldAsInt64(QStringLiteral("select PasswordHash from DBParams")) != 0;
        bool dropbox = false;
        if (!password)
            dropbox = !db.ReadFieldAsString(QStringLiteral("select DropboxName from ParamView")).isEmpty();
        db.Close();
        // The results are handed over only after the reads and the close have succeeded. An
        // exception on the way leaves all three false, which ColdStartBegin takes as
        // acwProbeFailed.
        DataPassword = password;
        Dropbox = dropbox;
        Opened = true;
    } catch (...) {
        Log(QStringLiteral("AI cold start: the database file could not be opened to look at it (%1)")
                .arg(ClassName()));
    }
}

// Lets the protocol rule act and turns its result into a log line. Action 0 does nothing; action 3
// is used when a database opens and is kept quieter, as that happens often.
void TAIHost::FollowProtocol(int Action) {
    if (Action == 0) return;
    try {
        std::unique_ptr<IAIProtocolStore> store = FProgram.ProtocolStore ? FProgram.ProtocolStore() : nullptr;
        if (!store) return;
        const int r = ApplyProtocolRule(*store, QStringLiteral("vexaai"), FProgram.ProgramFile(), Action,
                                        FMenuUser, false, [] { return ProtocolRegistrationWanted(); });
        if (r == 0) return;
        if (Action == 3 && r == 2) return;
        // On opening a database, results 6 and 7 are logged once each per host. Result 2, where
        // nothing had to change, is not logged at all for this action.
        if (Action == 3 && (r == 6 || r == 7)) {
            if (FOpenedTold.count(r)) return;
            FOpenedTold.insert(r);
        }
        OpenLog();
        QString line;
        switch (r) {
        case 1:
            line = Action == 3
                       ? QStringLiteral("AI activation: the vexaai protocol now starts this Vexa (a database "
                                        "with an AI user opened)")
                       : QStringLiteral("AI activation: the vexaai protocol now starts this Vexa");
            break;
        case 2:
            line = QStringLiteral("AI activation: the vexaai protocol starts this Vexa already");
            break;
        case 3:
            line = QStringLiteral("AI activation: the vexaai protocol was removed");
            break;
        case 4:
            line = QStringLiteral("AI activation: the vexaai protocol was not registered");
            break;
        case 5:
            line = QStringLiteral("AI activation: the vexaai protocol starts another Vexa; left as it is");
            break;
        case 6:
            line = QStringLiteral("AI activation: the Store version registers no protocol");
            break;
        case 7:
            line = QStringLiteral(
                "AI activation: protocol registration is off by Vexa.ini ([AI] RegisterProtocol=0); "
                "the vexaai key is not touched");
            break;
        }
        Log(line);
    } catch (...) {
        OpenLog();
        Log(QStringLiteral("AI activation: the vexaai protocol could not be changed (%1)").arg(ClassName()));
    }
}

// True only when a wake-up started this copy, the database needs the user and the window is not
// minimised yet.
bool TAIHost::StartMinimised(bool AlreadyMinimised) const {
    return FColdStart && FColdWait != acwNone && !AlreadyMinimised;
}
bool TAIHost::ColdStartWaits() const {
    return FColdStart && FColdWait != acwNone;
}
// An open connection shows that the wait is over, so the start is not locked then even if the
// probe had found a reason.
bool TAIHost::LockAtStart(bool Connected) const {
    return ColdStartWaits() && !Connected;
}

// ---- Reports from the listener thread ------------------------------------------------

void TAIHost::ConnectorChanged(int Run, TAIConnectorState State, TAIConnectorApp App, bool Connected) {
    // Reports from an earlier listener do not belong to the present counters, and a connector that
    // is up to date needs no notice.
    if (Run != FConnectorRun || State == acsCurrent) return;
    // An opening connection adds one and its end takes it away again. Two ChatGPT connectors that
    // need a restart give 2 in both restart counters; when one ends, both fall to 1. FNoticeDue is
    // set by the opening and not cleared by the end.
    const int step = Connected ? 1 : -1;
    if (Connected) FNoticeDue = true;
    if (State == acsExtensionOld) {
        FConnectorReinstall += step;
    } else {
        FConnectorRestart += step;
        if (App == acaChatGPT) FConnectorRestartChatGPT += step;
    }
    RefreshToggle();
}

void TAIHost::ToolUsed() {
    // Uses that arrive from the queue while the program is closing are not counted.
    if (FExit.Active() || QCoreApplication::closingDown()) return;
    FTelemetry->Used(QDate::currentDate());
}

// ---- Module level ------------------------------------------------------------------------

TAIHost* AIHost() {
    return HostRef().get();
}

void AIHostInstall(std::unique_ptr<TAIHost> Host) {
    HostRef() = std::move(Host);
}

namespace {

// Does nothing without a host, so callers need no check of their own before AIHostInit or after
// AIHostDone.
template <class F> void WithHost(F Work) {
    if (TAIHost* h = AIHost()) Work(*h);
}

// Moves work from a listener thread to the application object's thread. The host is looked up when
// the call is delivered, not when it is queued, so work that arrives after AIHostDone is dropped.
// Exceptions are swallowed, since they must not enter the event loop.
void QueueOnHost(std::function<void(TAIHost&)> Work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [Work = std::move(Work)] {
            try {
                WithHost(Work);
            } catch (...) {
            }
        },
        Qt::QueuedConnection);
}

} // namespace

void AIHostInit(TAIActivationBootResult Boot) {
    // The host exists before the events are registered, so the first database event already finds
    // it. Ownership of the marker passes from the boot result to the host.
    HostRef() = std::make_unique<TAIHost>(std::move(Boot.Marker), Boot.Activated);
    TDBEvents::RegisterEvent(dbeStartThreads, &AIHostStartThreads);
    TDBEvents::RegisterEvent(dbeBeforeClose, &AIHostBeforeClose);
    TDBEvents::RegisterEvent(dbeStopThreads, &AIHostStopThreads);
}

// A second call finds no host and returns. If the listeners do not stop, the host is deliberately
// not destroyed; AIHost() gives null from then on in both cases.
void AIHostDone() {
    std::unique_ptr<TAIHost>& ref = HostRef();
    if (!ref) return;
    if (ref->FExit.Active()) AIHostPinOpenSSL();
    if (ref->FinishAll()) {
        // The marker is taken out before the host is destroyed, as the destructor would give up
        // the lock.
        KeptMarker() = ref->ReleaseMarker();
        ref.reset();
    } else {
        // A listener thread may still use the host and its listener.
        LeftHost() = ref.release();
    }
}

// Lets go of the marker kept by AIHostDone, after which another copy can become its owner. Without
// a kept marker it does nothing.
void AIHostReleaseMarker() {
    KeptMarker().reset();
}

void AIHostStartThreads() {
    WithHost([](TAIHost& h) { h.StartThreads(); });
}
void AIHostBeforeClose() {
    WithHost([](TAIHost& h) { h.BeforeClose(); });
}
void AIHostStopThreads() {
    WithHost([](TAIHost& h) { h.StopThreads(); });
}

// Null without a host. The reference leads to the forwarder, so it stays usable when listeners
// change.
std::shared_ptr<IAIUserChangeObserver> AIHostUserObserver() {
    TAIHost* h = AIHost();
    return h ? h->FForwarderRef : nullptr;
}

std::shared_ptr<IAIUserGrants> AIHostUserGrants() {
    return std::make_shared<TAIUserGrants>();
}

TAIConnectorEvent AIHostConnectorEvent(int Run) {
    return [Run](qint32, const TAIConnectorCheck& Check, bool Opening) {
        try {
            // Check is a reference that may not outlast this call, so the two values needed are
            // copied before the work is queued.
            const TAIConnectorState state = Check.State;
            const TAIConnectorApp app = Check.App;
            QueueOnHost([=](TAIHost& h) { h.ConnectorChanged(Run, state, app, Opening); });
        } catch (...) {
        }
    };
}

std::function<void()> AIHostToolOk() {
    return [] { QueueOnHost([](TAIHost& h) { h.ToolUsed(); }); };
}

bool AIHostColdStartBegin(const QString& FileName) {
    TAIHost* h = AIHost();
    return h && h->ColdStartBegin(FileName);
}
bool AIHostStartMinimised(bool AlreadyMinimised) {
    TAIHost* h = AIHost();
    return h && h->StartMinimised(AlreadyMinimised);
}
bool AIHostColdStartWaits() {
    TAIHost* h = AIHost();
    return h && h->ColdStartWaits();
}
bool AIHostLockAtStart(bool Connected) {
    TAIHost* h = AIHost();
    return h && h->LockAtStart(Connected);
}

void AIHostPinOpenSSL() {
    // Done before the listeners are finished, while the host still exists to log which libraries
    // were pinned. An empty list writes no line.
    const QStringList pinned =
        AIPinLoadedModules({QStringLiteral("libssl.so.3"), QStringLiteral("libcrypto.so.3")});
    if (!pinned.isEmpty())
        WithHost([&](TAIHost& h) {
            h.Log(QStringLiteral("AI exit: OpenSSL stays loaded until the process ends (%1)")
                      .arg(pinned.join(QStringLiteral(", "))));
        });
}

