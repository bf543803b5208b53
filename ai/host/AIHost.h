#pragma once
// TAIHost: the one object of the program that owns the AI pipe listener.
// It decides when a listener runs and which kind (normal; locked, answering
// "db_locked"; one-shot, answering "ai_access_disabled" or "no_ai_user"
// once), follows the main database's life, the [AI] Enabled switch, the AI
// user's existence, wake-ups and the exit tool, and answers wake-ups within
// seconds. At most one listener holds the pipe; one that does not stop in
// time is kept as the pending listener and no new one starts until it has
// gone. Made before the settings are loaded, lives until the program ends;
// all of its work runs on the user-interface thread.

#include "ai/host/AIActivationMarker.h"
#include "ai/host/AIHostRules.h"
#include "ai/host/AIHostConnections.h"
#include "ai/host/AIProtocolStore.h"
#include "ai/host/AITelemetry.h"
#include "ai/host/AIWizardUserState.h"
#include "ai/server/AIListener.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <set>

class QTimer;
class TDB;
class TIBDatabase;

// Why a wake-up start's database would wait for the user.
enum TAIColdStartWait { acwNone, acwNetwork, acwCheck, acwProbeFailed, acwDataPassword, acwDropbox };
QString AIColdStartReason(TAIColdStartWait Wait);
// What the locked listener tells the AI client instead of "the database is
// locked" when that is not the cause: a whole-program lock, a database that
// waits for the user (its check after an unclean close, a sign-in, a data
// password), or none open at all.
QString AILockedRefusalMessage(bool ProgramLocked, TAIColdStartWait Wait);

// A listener as the host drives it (the real one wraps TAIListener).
class IAIHostListener {
public:
    virtual ~IAIHostListener() = default;
    virtual void Start() = 0;
    virtual bool Stop(quint32 LimitMs, const std::function<void()>& Pump) = 0;
    virtual bool Drain(quint32 LimitMs, const std::function<void()>& Pump) = 0;
    // Locked and one-shot listeners do not use the database.
    virtual bool Locked() const = 0;
    virtual bool OneShot() const = 0;
    virtual bool Done() const = 0;
    virtual std::shared_ptr<IAIUserChangeObserver> Observer() const = 0;
};

// What a normal listener is made of.
struct TAINormalListenerArgs {
    QString PipeName;
    TAIHostSource Source;
    std::shared_ptr<IAIDatabaseInfo> Info;
    std::shared_ptr<IAIAuthThrottle> Throttle;
    std::function<TAIPipeLogProc()> LogProc;
    std::function<void()> ToolOk;
    TAIConnectorEvent OnConnector;
    std::function<void()> ExitRequest;
};

struct TAIHostListenerFactory {
    std::function<std::unique_ptr<IAIHostListener>(const TAINormalListenerArgs&)> Normal;
    std::function<std::unique_ptr<IAIHostListener>(
        const QString& PipeName, std::shared_ptr<IAIDatabaseInfo> Info, TAIPipeLogProc OnLog,
        const QString& Message)>
        Locked;
    std::function<std::unique_ptr<IAIHostListener>(const QString& PipeName,
                                                   std::shared_ptr<IAIDatabaseInfo> Info, const QString& Code,
                                                   TAIPipeLogProc OnLog)>
        OneShot;
};
// The program's listeners: the connections, tools and sync hooks of a
// normal listener wired as the host wants them.
TAIHostListenerFactory AIHostRealListeners();

// What the host reads of the running program; the defaults read the main
// window and the shell's state, tests put their own in.
struct TAIHostProgram {
    std::function<TDB*()> Database;        // the main database object, none before the main window
    std::function<bool()> Locked;          // the whole-program auto-lock
    std::function<bool()> UserAsked;       // a modal or parent-modal window, or the main window disabled
    std::function<bool()> Loading;         // the shown module window is still loading
    std::function<bool()> Ending;          // the application terminates or has no main window
    std::function<bool()> FileExit;        // runs File > Exit; true when the program now closes
    std::function<bool()> ExitFlag;        // the really-exit flag ...
    std::function<void(bool)> SetExitFlag; // ... and its restore
    std::function<bool()> SettingsLoaded;  // "Vexa.ini" was loaded
    std::function<QString()> ProgramFile;  // the running program file
    std::function<std::unique_ptr<IAIProtocolStore>()> ProtocolStore;
    std::function<void()> Pump;                  // pending events and synchronised calls, during stops
    std::function<void()> PumpSynchronised;      // pending synchronised calls only (at exit)
    std::function<void(const QString&)> LogLine; // where the host's lines go (the "AI" log)
};
TAIHostProgram AIHostRealProgram();

class TAIHost {
public:
    TAIHost(std::unique_ptr<TAIActivationMarker> Marker, bool Activated,
            TAIHostProgram Program = AIHostRealProgram(),
            TAIHostListenerFactory Listeners = AIHostRealListeners());
    ~TAIHost();
    TAIHost(const TAIHost&) = delete;
    TAIHost& operator=(const TAIHost&) = delete;

    // ---- Reading the database and the settings
    void ReadUserState();
    bool FindAIUser(TDB& DB);
    bool JournalHasEntries(TDB& DB);
    bool DatabaseConnected();
    bool DatabaseUsable();
    int DatabaseState(); // 0 none connected, 1 connected but not usable, 2 usable
    bool AccessEnabled();
    TAIListenerSettings ReadListenerSettings();

    // ---- Listener lifecycle
    void Start();
    void StopListener(const std::function<void()>& Pump);
    void Stop(bool BeforeClose);
    void BeginDrain();
    void StartPoll();
    void Poll();
    bool ReleasePending();
    void StartAfterPrevious();
    bool Listening() const; // a normal listener holds the pipe
    void ExitRequested();
    void ExitStep();
    void CloseProgram();
    bool Finish(std::unique_ptr<IAIHostListener>& Listener);
    bool FinishAll();
    std::unique_ptr<TAIActivationMarker> ReleaseMarker();

    // ---- Database events
    void StartThreads();
    void BeforeClose();
    void StopThreads();

    // ---- Activation answers and cold start
    void Activate(bool FromMarker, const QString& Reason);
    bool StartupCheck();
    void AnswerActivation(bool FromMarker, const QString& Reason);
    void StartLocked(const QString& PipeName, std::shared_ptr<IAIDatabaseInfo> Info, const QString& Reason,
                     const QString& Message);
    void StartOneShot(const QString& PipeName, const QString& Code);
    void AnswerOwnActivation();
    bool ColdStartBegin(const QString& FileName);
    // Opened, has a data password, kept in Dropbox.
    void ProbeDatabaseFile(const QString& FileName, bool& Opened, bool& DataPassword, bool& Dropbox);
    void FollowProtocol(int Action);
    bool StartMinimised(bool AlreadyMinimised) const;
    bool ColdStartWaits() const;
    bool LockAtStart(bool Connected) const;

    // ---- Reports from the listener thread (queued here)
    void ConnectorChanged(int Run, TAIConnectorState State, TAIConnectorApp App, bool Connected);
    void ToolUsed();

    // ---- Log
    void Log(const QString& Line);
    void OpenLog();
    TAIPipeLogProc LogProc();

    // ---- The access toggle, menu items and start-up notices
    TAIToggleView ToggleView();
    TAIToggleUpdates ToggleUpdates() const;
    void RefreshToggle();
    void ToggleClick();
    void SwitchAccessFrom(const QString& Where);
    void SwitchAccess(bool On, const QString& Where);
    TAIWizardAccess EnableForWizard();
    void RecheckAIUser();
    void RefreshMenu();
    void CheckChatGPT();
    void ShowWelcome();
    bool WelcomeDue() const { return FWelcomeDue; }
    bool WelcomeCameUp() const { return FWelcomeCameUp; }
    void ShowConnectorNotice();
    bool MainWindowOnScreen();
    TAIWelcomeFacts ScreenFacts();
    void ReadWelcomeFacts(TAIWelcomeFacts& Facts);
    TAIConnectorNoticeFacts ConnectorNoticeFacts();
    // The windows the notices open; tests put their own in.
    std::function<bool()> FShowWelcomeWindow;
    std::function<bool(int Kind, bool OfferMark)> FShowNoticeWindow;
    std::function<void(const QString& Text)> FShowWarning;

    // Fields; the module's entry points and the AI windows read them.
    std::shared_ptr<IAIAuthThrottle> FThrottle;
    std::shared_ptr<TAIUserChangeForwarder> FForwarder;
    std::shared_ptr<IAIUserChangeObserver> FForwarderRef;
    std::unique_ptr<IAIHostListener> FListener;
    std::unique_ptr<IAIHostListener> FPending;
    QString FPipeName;
    std::shared_ptr<IAIDatabaseInfo> FInfo;
    bool FBusy = false;
    std::atomic<bool> FLog{false}; // the "AI" log is open for this host
    bool FHasAIUser = false;
    bool FToggling = false;
    bool FDraining = false;
    quint64 FDrainStart = 0;
    bool FDrainHard = false;
    bool FThreadsStopped = false;
    std::unique_ptr<QTimer> FPoll;
    bool FDatabaseReady = false;
    TAIWizardUserState FMenuUser = awuNone;
    bool FJournalEntries = false;
    std::set<int> FOpenedTold;
    QString FMenuLogged, FJournalLogged;
    std::unique_ptr<TAIActivationMarker> FMarker;
    quint64 FOneShotStart = 0;
    bool FStartupWaiting = false, FStartupDone = false;
    quint64 FStartupSince = 0;
    bool FColdStart = false, FColdChecked = false;
    TAIColdStartWait FColdWait = acwNone;
    bool FSelfAnswered = false;
    TAIExitState FExit;
    bool FExitWaitLogged = false;
    std::unique_ptr<TAITelemetry> FTelemetry;
    bool FWelcomeDue = false, FChatGPTChecked = false;
    QString FChatGPTFailure;
    int FConnectorRun = 0;
    int FConnectorRestart = 0, FConnectorReinstall = 0, FConnectorRestartChatGPT = 0;
    bool FNoticeDue = false, FWelcomeCameUp = false, FReinstallNoticeRun = false;

    TAIHostProgram FProgram;
    TAIHostListenerFactory FListeners;
    // The life of this object, checked by queued calls that outlive it.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

private:
    void SetForwarderTarget(const std::shared_ptr<IAIUserChangeObserver>& Target);
    QString PipePath(const QString& PipeName) const;
    std::shared_ptr<IAIDatabaseInfo> LockedInfo() const;
};

// The one host of the run, or none before AIHostInit and after AIHostDone.
TAIHost* AIHost();

// Module start: the host with the wake-up check's marker, and its database
// event handlers. The wake-up check itself runs first thing in main().
void AIHostInit(TAIActivationBootResult Boot);
// For tests: a host of their own making (none clears it).
void AIHostInstall(std::unique_ptr<TAIHost> Host);
// End of the run: stops the listeners (10 s each) and frees the host when
// both have gone; the marker is held until AIHostReleaseMarker.
void AIHostDone();
void AIHostReleaseMarker();

void AIHostStartThreads();
void AIHostBeforeClose();
void AIHostStopThreads();
std::shared_ptr<IAIUserChangeObserver> AIHostUserObserver();
std::shared_ptr<IAIUserGrants> AIHostUserGrants();

// The listener thread's reports: they copy their arguments and queue the
// work on the user-interface thread.
TAIConnectorEvent AIHostConnectorEvent(int Run);
std::function<void()> AIHostToolOk();

// Main window hooks at start-up (neutral without a host).
bool AIHostColdStartBegin(const QString& FileName);
bool AIHostStartMinimised(bool AlreadyMinimised);
bool AIHostColdStartWaits();
bool AIHostLockAtStart(bool Connected);

// Keeps the TLS libraries loaded until the process ends; logs what it kept.
void AIHostPinOpenSSL();

// The access toggle, menu items and notices fill these.
void AIHostRecheckUser();
void AIHostIdle();
// The AI welcome, when due: 1 it came up, 2 it waits for the main window
// (asked again later), 0 nothing to show. The main window's start-up
// questions call it in their turn; idle passes no longer show it.
int AIHostShowWelcome();
bool AIHostWelcomeDue();
void AIHostSwitchFromSettings();
void AIHostWizardDone();
TAIWizardAccess AIHostEnableForWizard();
// The access row of the assistant settings window.
void AIHostToggleSettingsRow(TAIToggleSettingsRow& Row);
