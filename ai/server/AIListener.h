#pragma once
// TAIListener: the one object through which the host runs the pipe side of
// the AI connector, in three kinds. The normal listener wires the pipe
// server, the session handler, the authenticator, the journal and the tool
// pipeline over the host's owner connection. The locked listener holds the
// pipe while the database waits for its password and refuses every connect
// with "db_locked". The one-shot listener serves one connection with a
// refusal ("ai_access_disabled" or "no_ai_user") and then reports itself
// done. Also here: the host's small rules around listeners, the reader of
// the [AI] settings, the forwarder of AI-user change notices and the exit tool.

#include "ai/server/AIAuth.h"
#include "ai/server/AIAuthenticator.h"
#include "ai/server/AIJournal.h"
#include "ai/server/AIPipe.h"
#include "ai/server/AISessionHandler.h"
#include "ai/server/AIUsers.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TAIPipeServer;
class TDB;
class TMemIniFile;
class IAIToolCatalog;
class IAIToolPreSync;
class IAIToolPostSync;
class IAIUserConnector;
class TAIToolCatalog;

// The listener's own connection to the program database (the host's).
class IAIListenerConnection {
public:
    virtual ~IAIListenerConnection() = default;
    virtual TDB* Database() = 0;
    // Opens the connection when it is closed.
    virtual void Open() = 0;
    virtual void Close() = 0;
};

// The normal listener's shared state: whether connects are let in, and the
// owner connection, opened on demand.
class TAIListenerState : public IAIDatabaseState, public IAIJournalConnection {
public:
    explicit TAIListenerState(std::shared_ptr<IAIListenerConnection> Connection) : FConnection(std::move(Connection)) {}
    void SetUnlocked(bool Value) { FUnlocked.store(Value ? 1 : 0); }
    bool IsUnlocked() const { return FUnlocked.load() == 1; }
    bool Unlocked() override;
    TDB* Database() override;

private:
    std::shared_ptr<IAIListenerConnection> FConnection;
    std::atomic<int> FUnlocked{0};
};

// Forwards to the session and closes the owner connection each time the
// last pipe client has gone.
class TAIListenerHandler : public IAIPipeHandler, public IAIPipeTickHandler {
public:
    TAIListenerHandler(std::shared_ptr<IAIPipeHandler> Session, std::shared_ptr<IAIListenerConnection> Connection,
                       TAIPipeLogProc OnLog);
    void PipeConnected(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, bool IsExtra) override;
    void PipeFrame(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, const TAIDecodedFrame& Frame) override;
    void PipeDisconnected(qint32 ConnectionId, TAIPipeDisconnectReason Reason) override;
    void PipeTick(const TAIPipeSenderPtr& Sender) override;

private:
    std::shared_ptr<IAIPipeHandler> FSession;
    IAIPipeTickHandler* FSessionTick;
    std::shared_ptr<IAIListenerConnection> FConnection;
    TAIPipeLogProc FOnLog;
    int FLive = 0;
};

class TAILockedAuthenticator : public IAIAuthenticator {
public:
    explicit TAILockedAuthenticator(QString Code, QString Message = {})
        : FCode(std::move(Code)), FMessage(std::move(Message)) {}
    TAIAuthResult Authenticate(const QString&, const QString&) override {
        return TAIAuthResult::Refused(FCode, 0, FMessage);
    }

private:
    QString FCode;
    QString FMessage;
};

// Session events of the locked kinds are not journaled.
class TAILockedJournal : public IAISessionObserver {
public:
    void SessionEvent(const TAISessionEvent&) override {}
};

// Takes the first connection, answers it through the session, closes it,
// and is done when it has ended; later connections are closed unheard.
class TAIOneShotHandler : public IAIPipeHandler, public IAIPipeTickHandler {
public:
    explicit TAIOneShotHandler(std::shared_ptr<IAIPipeHandler> Session);
    void PipeConnected(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, bool IsExtra) override;
    void PipeFrame(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, const TAIDecodedFrame& Frame) override;
    void PipeDisconnected(qint32 ConnectionId, TAIPipeDisconnectReason Reason) override;
    void PipeTick(const TAIPipeSenderPtr& Sender) override;
    bool Done() const { return FDone.load() == 1; }

private:
    std::shared_ptr<IAIPipeHandler> FSession;
    IAIPipeTickHandler* FSessionTick;
    bool FTaken = false;
    qint32 FConnectionId = 0;
    std::atomic<int> FDone{0};
};

class TAIListener {
public:
    using TPump = std::function<void()>;

    ~TAIListener();
    TAIListener(const TAIListener&) = delete;
    TAIListener& operator=(const TAIListener&) = delete;

    // Raises EArgumentNilException without the owner connection.
    static std::unique_ptr<TAIListener> Create(const QString& PipeName, std::shared_ptr<IAIListenerConnection> Connection,
                                               std::shared_ptr<IAIUserConnector> Connector,
                                               std::shared_ptr<IAIDatabaseInfo> Info,
                                               std::shared_ptr<IAIAuthThrottle> Throttle,
                                               std::shared_ptr<IAIToolCatalog> Tools, TAIPipeLogProc OnLog,
                                               std::shared_ptr<IAIToolPreSync> PreSync,
                                               std::shared_ptr<IAIToolPostSync> PostSync, std::function<void()> ToolOk,
                                               TAIConnectorEvent OnConnector);
    // Message: why no database can be used (the refusal's message); the
    // usual one when empty.
    static std::unique_ptr<TAIListener> CreateLocked(const QString& PipeName, std::shared_ptr<IAIDatabaseInfo> Info,
                                                     TAIPipeLogProc OnLog, const QString& Message = {});
    // Code is "ai_access_disabled" or "no_ai_user", else EArgumentException.
    static std::unique_ptr<TAIListener> CreateOneShot(const QString& PipeName, std::shared_ptr<IAIDatabaseInfo> Info,
                                                      const QString& Code, TAIPipeLogProc OnLog);

    void Start();
    // Slices of at most 50 ms with Pump between them; true once stopped.
    bool Stop(quint32 LimitMs, const TPump& Pump);
    bool Drain(quint32 LimitMs, const TPump& Pump);
    bool OneShot() const { return FOneShot != nullptr; }
    bool Done() const { return FOneShot && FOneShot->Done(); }
    bool Unlocked() const { return FState && FState->IsUnlocked(); }

    TAIPipeServer& Server() { return *FServer; }
    const std::shared_ptr<IAIUserChangeObserver>& Observer() const { return FObserver; }

private:
    TAIListener() = default;
    bool SliceLoop(quint32 LimitMs, const TPump& Pump, bool Stop);
    static std::unique_ptr<TAIListener> MakeLocked(const QString& PipeName, std::shared_ptr<IAIDatabaseInfo> Info,
                                                   const QString& Code, TAIPipeLogProc OnLog, bool OneShot,
                                                   const QString& Message = {});

    std::unique_ptr<TAIPipeServer> FServer;
    std::shared_ptr<TAIListenerState> FState;
    std::shared_ptr<IAIAuthenticator> FAuthenticator;
    std::shared_ptr<IAIUserChangeObserver> FObserver;
    std::shared_ptr<IAIPipeHandler> FHandler;
    bool FLocked = false;
    std::shared_ptr<TAIOneShotHandler> FOneShot;
};

// The host keeps one for the whole run and points it at the running normal
// listener's observer; safe from any thread.
class TAIUserChangeForwarder : public IAIUserChangeObserver {
public:
    void SetTarget(std::shared_ptr<IAIUserChangeObserver> Target);
    void AIUserChanged(qint32 IdUser, TAIUserChange Change) override;

private:
    std::mutex FLock;
    std::shared_ptr<IAIUserChangeObserver> FTarget;
};

struct TAIListenerSettings {
    bool Enabled = false;
    QString PipeName;
};

// Section "AI": Enabled (default false), PipeName (trimmed; "vexa-mcp" when empty).
TAIListenerSettings AIReadListenerSettings(const TMemIniFile& Ini);
// 0 start, 1 switched off, 2 no database, 3 no AI user (HasAIUser is asked last).
int AIListenerStartRule(const TAIListenerSettings& Settings, bool Connected, const std::function<bool()>& HasAIUser);
// 0 stop it, 1 stop it and open the locked listener instead, 2 leave it running.
int AIListenerStopRule(bool BeforeClose, bool ProgramLocked, bool ListenerLocked, bool DrainEnds);

enum TAIExitPhase { aepNone, aepAsked, aepClosing };
enum TAIExitStep { aesNothing, aesWait, aesClose };

// The phases of an exit the AI asked for.
struct TAIExitState {
    TAIExitPhase FPhase = aepNone;
    bool Ask();
    TAIExitStep Step(bool ListenerActive, bool Busy, bool UserAsked, bool Loading, bool Ending);
    void Finish(bool Closed);
    bool Active() const { return FPhase != aepNone; }
    bool Asked() const { return FPhase == aepAsked; }
};

// Keeps the loaded ones of Names loaded until the process ends; answers them.
QStringList AIPinLoadedModules(const QStringList& Names);
// "exit_vexa": runs Request on the user-interface thread, answers {"closing": true}.
void AIToolExitAdd(TAIToolCatalog& Catalog, std::function<void()> Request);
