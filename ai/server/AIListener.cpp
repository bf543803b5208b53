/*
 * Puts a pipe server, a session handler and an authenticator together into a listener that answers
 * AI clients, and holds the rules for starting, stopping and leaving the program. A full listener
 * works on an owner connection that is opened on demand and closed when the last client leaves. A
 * locked or one-shot listener has no such state and is built with a fixed answer code and an empty
 * tool registry. Start raises the unlocked flag before the server runs, and Stop lowers it before
 * the server is asked to end.
 */
#include "ai/server/AIListener.h"

#include "ai/server/AIAuthenticator.h"
#include "ai/server/AIMainThreadJob.h"
#include "ai/server/AIPipeServer.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/ArgumentException.h"
#include "core/db/DB.h"
#include "core/utils/IniFile.h"

#include <QElapsedTimer>
#include <dlfcn.h>

namespace {

// Upper limit in milliseconds for one wait on the server, so that the pump gets its turn between
// waits.
constexpr quint32 ListenerSliceMs = 50;

} // namespace

// --- state ---

bool TAIListenerState::Unlocked() {
    const bool Flag = FUnlocked.load() == 1;
    // Opening belongs to the answer: a caller that hears true can count on Open having returned.
    // While the flag is down the connection is left alone.
    if (Flag) FConnection->Open();
    return Flag;
}

TDB* TAIListenerState::Database() {
    // Open runs at each request, so it has to cope with a connection that is already open. It also
    // brings back one that was closed when the last client left.
    FConnection->Open();
    return FConnection->Database();
}

// --- handlers ---

TAIListenerHandler::TAIListenerHandler(std::shared_ptr<IAIPipeHandler> Session,
                                       std::shared_ptr<IAIListenerConnection> Connection, TAIPipeLogProc OnLog)
    : FSession(std::move(Session)), FSessionTick(dynamic_cast<IAIPipeTickHandler*>(FSession.get())),
      FConnection(std::move(Connection)), FOnLog(std::move(OnLog)) {}

void TAIListenerHandler::PipeConnected(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, bool IsExtra) {
    // Counted before the session is told, so the connection is already included if another client
    // leaves during that call.
    ++FLive;
    FSession->PipeConnected(Sender, ConnectionId, IsExtra);
}

void TAIListenerHandler::PipeFrame(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, const TAIDecodedFrame& Frame) {
    FSession->PipeFrame(Sender, ConnectionId, Frame);
}

void TAIListenerHandler::PipeDisconnected(qint32 ConnectionId, TAIPipeDisconnectReason Reason) {
    // The guard's destructor runs after the session has handled the disconnect, even if that
    // throws, so the session can still use the connection for its last work. With two clients the
    // count goes from 2 to 1 and nothing closes; from 1 to 0 closes the owner connection.
    struct TCloseAfter {
        TAIListenerHandler& H;
        ~TCloseAfter() {
            if (--H.FLive != 0) return;
            try {
                // An exception leaving a destructor would end the program, so a failed close is
                // only logged.
                H.FConnection->Close();
            } catch (const std::exception& E) {
                if (H.FOnLog)
                    AILog(H.FOnLog, QStringLiteral("AI listener: the owner connection did not close (%1)")
                                        .arg(AIExceptionClassName(E)));
            }
        }
    } CloseAfter{*this};
    FSession->PipeDisconnected(ConnectionId, Reason);
}

void TAIListenerHandler::PipeTick(const TAIPipeSenderPtr& Sender) {
    // FSessionTick is the dynamic_cast of the session made in the constructor and is null when the
    // session does not take ticks.
    if (FSessionTick) FSessionTick->PipeTick(Sender);
}

TAIOneShotHandler::TAIOneShotHandler(std::shared_ptr<IAIPipeHandler> Session)
    : FSession(std::move(Session)), FSessionTick(dynamic_cast<IAIPipeTickHandler*>(FSession.get())) {}

void TAIOneShotHandler::PipeConnected(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, bool) {
    // The first connection takes the handler for good. Later ones are closed without the session
    // hearing of them, and FTaken is not reset when the first one leaves.
    if (FTaken) {
        Sender->Close(ConnectionId);
        return;
    }
    FTaken = true;
    FConnectionId = ConnectionId;
    FSession->PipeConnected(Sender, ConnectionId, false);
}

void TAIOneShotHandler::PipeFrame(const TAIPipeSenderPtr& Sender, qint32 ConnectionId, const TAIDecodedFrame& Frame) {
    // Frames from a connection that was turned away are ignored, because only the first one was
    // announced to the session.
    if (!FTaken || ConnectionId != FConnectionId) return;
    // Closes the connection after its first frame has been handled, also when the session throws.
    // The guard refers to Sender, which outlives it as a parameter of this call.
    struct TCloseAfter {
        const TAIPipeSenderPtr& S;
        qint32 Id;
        ~TCloseAfter() { S->Close(Id); }
    } CloseAfter{Sender, ConnectionId};
    FSession->PipeFrame(Sender, ConnectionId, Frame);
}

void TAIOneShotHandler::PipeDisconnected(qint32 ConnectionId, TAIPipeDisconnectReason Reason) {
    if (!FTaken || ConnectionId != FConnectionId) return;
    // FDone turns 1 only after the session has finished with the disconnect, so a thread that sees
    // it knows this work is over. The guard sets it on an exception as well.
    struct TDoneAfter {
        std::atomic<int>& Done;
        ~TDoneAfter() { Done.store(1); }
    } DoneAfter{FDone};
    FSession->PipeDisconnected(ConnectionId, Reason);
}

void TAIOneShotHandler::PipeTick(const TAIPipeSenderPtr& Sender) {
    if (FSessionTick) FSessionTick->PipeTick(Sender);
}

// --- listener ---

TAIListener::~TAIListener() {
    // The order matters: the server calls the handler, so it goes first, and the state goes last
    // because the authenticator and the journal were built on it.
    FServer.reset();
    FHandler.reset();
    FObserver.reset();
    FAuthenticator.reset();
    FState.reset();
}

std::unique_ptr<TAIListener> TAIListener::Create(const QString& PipeName, std::shared_ptr<IAIListenerConnection> Connection,
                                                 std::shared_ptr<IAIUserConnector> Connector,
                                                 std::shared_ptr<IAIDatabaseInfo> Info,
                                                 std::shared_ptr<IAIAuthThrottle> Throttle,
                                                 std::shared_ptr<IAIToolCatalog> Tools, TAIPipeLogProc OnLog,
                                                 std::shared_ptr<IAIToolPreSync> PreSync,
                                                 std::shared_ptr<IAIToolPostSync> PostSync,
                                                 std::function<void()> ToolOk, TAIConnectorEvent OnConnector) {
    // The state calls the connection without testing it, so a null one is refused before anything
    // is built.
    if (!Connection) throw EArgumentNilException(QStringLiteral("TAIListener needs the owner connection."));
    std::unique_ptr<TAIListener> L(new TAIListener);
    L->FState = std::make_shared<TAIListenerState>(Connection);
    // The pipeline and the session share this one journal, which reaches the database through the
    // listener's state.
    auto Journal = std::make_shared<TAIJournal>(L->FState);
    auto Pipeline = std::make_shared<TAIToolPipeline>(std::move(Tools), Journal, std::move(PreSync), std::move(PostSync));
    Pipeline->SetOnLog(OnLog);
    Pipeline->SetOnToolOk(std::move(ToolOk));
    // The owner database may be null at this point; the authenticator is then created with a null
    // database.
    TDB* Owner = Connection->Database();
    auto Authenticator = std::make_shared<TAIAuthenticator>(Owner ? Owner->DB() : nullptr, L->FState,
                                                            std::move(Connector), std::move(Throttle));
    // One object in two roles: it checks the clients that sign in, and as the observer it can be
    // told of user changes.
    L->FAuthenticator = Authenticator;
    L->FObserver = Authenticator;
    auto Session = std::make_shared<TAISessionHandler>(L->FAuthenticator, Pipeline, std::move(Info), Journal);
    // OnLog is copied to the pipeline, the session, the handler and the server, so it must not be
    // moved away in between.
    Session->SetOnLog(OnLog);
    Session->SetOnConnector(std::move(OnConnector));
    L->FHandler = std::make_shared<TAIListenerHandler>(Session, Connection, OnLog);
    L->FServer = std::make_unique<TAIPipeServer>(PipeName, L->FHandler);
    L->FServer->SetOnLog(OnLog);
    return L;
}

std::unique_ptr<TAIListener> TAIListener::MakeLocked(const QString& PipeName, std::shared_ptr<IAIDatabaseInfo> Info,
                                                     const QString& Code, TAIPipeLogProc OnLog, bool OneShot,
                                                     const QString& Message) {
    std::unique_ptr<TAIListener> L(new TAIListener);
    // FState stays empty here, which is how Start tells that there is no unlocked flag to raise
    // and Stop that there is none to lower.
    L->FLocked = true;
    L->FAuthenticator = std::make_shared<TAILockedAuthenticator>(Code, Message);
    auto Session = std::make_shared<TAISessionHandler>(L->FAuthenticator, std::make_shared<TAIToolRegistry>(),
                                                       std::move(Info), std::make_shared<TAILockedJournal>());
    Session->SetOnLog(OnLog);
    if (OneShot) {
        // Kept in FOneShot as well as FHandler, so the listener can still reach the one-shot type
        // behind the general handler.
        L->FOneShot = std::make_shared<TAIOneShotHandler>(Session);
        L->FHandler = L->FOneShot;
    } else {
        L->FHandler = Session;
    }
    L->FServer = std::make_unique<TAIPipeServer>(PipeName, L->FHandler);
    L->FServer->SetOnLog(OnLog);
    return L;
}

std::unique_ptr<TAIListener> TAIListener::CreateLocked(const QString& PipeName, std::shared_ptr<IAIDatabaseInfo> Info,
                                                       TAIPipeLogProc OnLog, const QString& Message) {
    return MakeLocked(PipeName, std::move(Info), QStringLiteral("db_locked"), std::move(OnLog), false, Message);
}

std::unique_ptr<TAIListener> TAIListener::CreateOneShot(const QString& PipeName, std::shared_ptr<IAIDatabaseInfo> Info,
                                                        const QString& Code, TAIPipeLogProc OnLog) {
    // Any other code is a mistake of the caller and is refused before a listener exists.
    if (Code != QLatin1String("ai_access_disabled") && Code != QLatin1String("no_ai_user"))
        throw EArgumentException(QStringLiteral("A one-shot listener answers ai_access_disabled or no_ai_user."));
    return MakeLocked(PipeName, std::move(Info), Code, std::move(OnLog), true);
}

void TAIListener::Start() {
    if (!FState) {
        FServer->Start();
        return;
    }
    // Raised before the server starts, because a client may connect at once and would otherwise
    // find the state locked. If the start fails the flag goes down again, so the listener does not
    // look unlocked without a server.
    FState->SetUnlocked(true);
    try {
        FServer->Start();
    } catch (...) {
        FState->SetUnlocked(false);
        throw;
    }
}

bool TAIListener::SliceLoop(quint32 LimitMs, const TPump& Pump, bool Stop) {
    QElapsedTimer Clock;
    Clock.start();
    // A limit below one slice shortens the slice: with 20 the server waits 20 ms, not 50. With 0
    // there is exactly one attempt and no pumping.
    const quint32 Slice = std::min(LimitMs, ListenerSliceMs);
    for (;;) {
        const bool Stopped = Stop ? FServer->Stop(Slice) : FServer->Drain(Slice);
        // The time is tested after each attempt, so the total can run past the limit. With 120,
        // attempts that use their full 50 ms end at about 50, 100 and 150, and the third returns
        // its result.
        if (Stopped || Clock.elapsed() >= qint64(LimitMs)) return Stopped;
        // A running tool call may be waiting for the user-interface thread.
        if (Pump) Pump();
    }
}

bool TAIListener::Stop(quint32 LimitMs, const TPump& Pump) {
    // Lowered first, so that work still running during the slices below gets false from Unlocked
    // and does not reopen the connection through it.
    if (FState) FState->SetUnlocked(false);
    return SliceLoop(LimitMs, Pump, true);
}

// Unlike Stop, this leaves the unlocked flag as it is.
bool TAIListener::Drain(quint32 LimitMs, const TPump& Pump) { return SliceLoop(LimitMs, Pump, false); }

// --- forwarder ---

void TAIUserChangeForwarder::SetTarget(std::shared_ptr<IAIUserChangeObserver> Target) {
    std::lock_guard Lock(FLock);
    FTarget = std::move(Target);
}

void TAIUserChangeForwarder::AIUserChanged(qint32 IdUser, TAIUserChange Change) {
    std::shared_ptr<IAIUserChangeObserver> Target;
    {
        // The lock covers only the copy. The target is called outside it, so it may call SetTarget
        // without a deadlock, and the shared pointer keeps it alive if another thread replaces it
        // meanwhile.
        std::lock_guard Lock(FLock);
        Target = FTarget;
    }
    if (Target) Target->AIUserChanged(IdUser, Change);
}

// --- rules ---

TAIListenerSettings AIReadListenerSettings(const TMemIniFile& Ini) {
    TAIListenerSettings S;
    bool Ok = false;
    const int Enabled = Ini.ReadString(QStringLiteral("AI"), QStringLiteral("Enabled")).trimmed().toInt(&Ok);
    // Only a nonzero whole number switches the listener on: "1" and " 2 " do, while "0", "yes" and
    // a missing entry leave it off.
    S.Enabled = Ok && Enabled != 0;
    S.PipeName = Ini.ReadString(QStringLiteral("AI"), QStringLiteral("PipeName")).trimmed();
    if (S.PipeName.isEmpty()) S.PipeName = AIDefaultPipeName;
    return S;
}

// 0 means start, 1 switched off, 2 not connected, 3 no AI user. HasAIUser must be set and is asked
// last, so it runs only when the listener is enabled and the database connected.
int AIListenerStartRule(const TAIListenerSettings& Settings, bool Connected, const std::function<bool()>& HasAIUser) {
    if (!Settings.Enabled) return 1;
    if (!Connected) return 2;
    return HasAIUser() ? 0 : 3;
}

// ListenerLocked wins over everything else. Result 1 needs all three conditions: before a close
// with the program locked it is returned if DrainEnds is false, while true gives 0.
int AIListenerStopRule(bool BeforeClose, bool ProgramLocked, bool ListenerLocked, bool DrainEnds) {
    if (ListenerLocked) return 2;
    if (BeforeClose && ProgramLocked && !DrainEnds) return 1;
    return 0;
}

bool TAIExitState::Ask() {
    // One request at a time: a second Ask returns false until Finish(false) has reset the phase.
    if (FPhase != aepNone) return false;
    FPhase = aepAsked;
    return true;
}

TAIExitStep TAIExitState::Step(bool ListenerActive, bool Busy, bool UserAsked, bool Loading, bool Ending) {
    if (FPhase != aepAsked) return aesNothing;
    // Tested before the reasons to wait, since a program that is already ending needs no close
    // from here. The phase still moves on, so later steps do nothing.
    if (Ending) {
        FPhase = aepClosing;
        return aesNothing;
    }
    if (ListenerActive || Busy || UserAsked || Loading) return aesWait;
    // Set before aesClose is returned, so the close is handed out once and the next Step answers
    // aesNothing.
    FPhase = aepClosing;
    return aesClose;
}

// A close that did not happen returns to aepNone, so a later Ask is accepted again.
void TAIExitState::Finish(bool Closed) { FPhase = Closed ? aepClosing : aepNone; }

// Returns the names that were found loaded, in the order given; the others are skipped without an
// error.
QStringList AIPinLoadedModules(const QStringList& Names) {
    QStringList Pinned;
    for (const QString& Name : Names) {
        // NOLOAD answers only a module already in the process; NODELETE
        // keeps it there after the handle is dropped.
        void* Handle = dlopen(Name.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        if (!Handle) continue;
        Pinned << Name;
        // A successful dlopen adds a reference even with NOLOAD, and this gives it back.
        dlclose(Handle);
    }
    return Pinned;
}

void AIToolExitAdd(TAIToolCatalog& Catalog, std::function<void()> Request) {
    // Checked at registration, so a missing request shows up at once and not when a client first
    // calls the tool.
    if (!Request) throw EArgumentException(QStringLiteral("exit_vexa needs the request of the host."));
    Catalog.Add(QStringLiteral("exit_vexa"), atkRead, atmNone,
                [Request = std::move(Request)](TAIToolContext& Context, TAIToolResponse& Response) {
                    // The tool runs outside the user-interface thread, so the request is handed
                    // over to it. Context.Stopping is passed along so that the wait can notice a
                    // listener that is shutting down. If this call throws, the response never says
                    // "closing".
                    AIRunInMainThread(Request, [&Context] { return Context.Stopping(); }, 30000, 10000);
                    Response.Bool(QStringLiteral("closing"), true);
                });
}
