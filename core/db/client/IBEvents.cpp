#include "core/db/client/IBEvents.h"

#include "core/db/client/IBError.h"
#include "core/platform/AnsiCodePage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace {

// Names of 64 characters or more are cut to this many.
constexpr qsizetype MaxEventNameLength = 63;

bool LessNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

bool SameNoCase(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

// The list order of Events: sorted, the first of equal names kept.
QStringList SortedUnique(QStringList names) {
    std::stable_sort(names.begin(), names.end(), LessNoCase);
    names.erase(std::unique(names.begin(), names.end(), SameNoCase), names.end());
    return names;
}

QString CutEventName(const QString& name) {
    QString cut = name.left(MaxEventNameLength);
    // Never keep half of a surrogate pair.
    if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    return cut;
}

QString ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EVexaError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

bool IsSilentAbort(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

std::mutex& DisplayMutex() {
    static std::mutex m;
    return m;
}

TEventFailureDisplay& FailureDisplay() {
    static TEventFailureDisplay display;
    return display;
}

void ShowEventFailure(const std::exception_ptr& error) {
    qWarning("Event alert thread failed: %s", qUtf8Printable(ExceptionText(error)));
    TEventFailureDisplay display;
    {
        std::lock_guard lock(DisplayMutex());
        display = FailureDisplay();
    }
    if (!display) return;
    try {
        display(error);
    } catch (...) {
        qWarning("Showing an event thread failure failed: %s",
                 qUtf8Printable(ExceptionText(std::current_exception())));
    }
}

} // namespace

TEventFailureDisplay SetEventFailureDisplay(TEventFailureDisplay display) {
    std::lock_guard lock(DisplayMutex());
    std::swap(FailureDisplay(), display);
    return display;
}

// What the client library's completion callback may touch: it gets the key of
// this block, never the thread. The block is the thread's manual-reset
// Signal; Dead is set under Mutex before the buffers are freed, so a late
// callback (a wait that was let go completes after all) copies nothing.
struct TEventControlBlock {
    std::mutex Mutex;
    std::condition_variable Cond;
    bool Signalled = false;
    bool Received = false;
    bool Terminated = false;
    bool Dead = false;
    ISC_UCHAR* Result = nullptr;
    qsizetype ResultLen = 0;
    quintptr Key = 0;
};

namespace {

// Live control blocks by key. A callback that comes after its block was
// released finds nothing; one that found it keeps it alive until it returns.
// Never destroyed: the library's thread may still call in at program end.
struct TControlBlockRegistry {
    std::mutex Mutex;
    std::unordered_map<quintptr, std::shared_ptr<TEventControlBlock>> Blocks;
    quintptr NextKey = 1;
};

TControlBlockRegistry& Registry() {
    static auto* registry = new TControlBlockRegistry;
    return *registry;
}

std::shared_ptr<TEventControlBlock> NewControlBlock() {
    auto block = std::make_shared<TEventControlBlock>();
    TControlBlockRegistry& r = Registry();
    std::lock_guard lock(r.Mutex);
    block->Key = r.NextKey++;
    r.Blocks.emplace(block->Key, block);
    return block;
}

void ReleaseControlBlock(quintptr key) {
    TControlBlockRegistry& r = Registry();
    std::lock_guard lock(r.Mutex);
    r.Blocks.erase(key);
}

std::shared_ptr<TEventControlBlock> FindControlBlock(quintptr key) {
    TControlBlockRegistry& r = Registry();
    std::lock_guard lock(r.Mutex);
    const auto it = r.Blocks.find(key);
    return it == r.Blocks.end() ? nullptr : it->second;
}

// Runs on the client library's thread: copy the updated block and signal,
// nothing more.
void EventCallback(void* arg, ISC_USHORT length, const ISC_UCHAR* updated) {
    if (!arg || !updated) return;
    const std::shared_ptr<TEventControlBlock> block = FindControlBlock(reinterpret_cast<quintptr>(arg));
    if (!block) return;
    std::lock_guard lock(block->Mutex);
    if (block->Dead || !block->Result) return;
    std::memcpy(block->Result, updated, std::min<qsizetype>(length, block->ResultLen));
    block->Received = true;
    block->Signalled = true;
    block->Cond.notify_all();
}

const QEvent::Type HandOverEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// Steps the waiting threads hand to the owner thread. A thread stores its
// step, posts an event to the receiver (which lives on the owner thread) and
// blocks until the step has run; the owner runs pending steps from that event
// or while it waits for a thread to end, so the two never block each other.
// Each step runs exactly once.
class TEventHandOver {
public:
    TEventHandOver() : FReceiver(*this) {}
    QThread* OwnerThread() const { return FReceiver.thread(); }

    void Run(TIBEventThread* thread, const std::function<void()>& step) {
        auto job = std::make_shared<TJob>(thread, step);
        Enqueue(job);
        std::unique_lock lock(FMutex);
        FDone.wait(lock, [&] { return job->Done; });
        lock.unlock();
        if (job->Error) std::rethrow_exception(job->Error);
    }

    // Hands a step over without waiting for it.
    void Post(std::function<void()> step) { Enqueue(std::make_shared<TJob>(nullptr, std::move(step))); }

    void ServePending() {
        for (;;) {
            std::shared_ptr<TJob> job;
            {
                std::lock_guard lock(FMutex);
                if (FPending.empty()) return;
                job = std::move(FPending.front());
                FPending.pop_front();
            }
            if (job->Thread) job->Thread->FInHandOver = true;
            try {
                job->Step();
            } catch (...) {
                job->Error = std::current_exception();
            }
            if (job->Thread) {
                job->Thread->FInHandOver = false;
            } else if (job->Error) {
                qWarning("Event alert hand-over failed: %s", qUtf8Printable(ExceptionText(job->Error)));
            }
            {
                std::lock_guard lock(FMutex);
                job->Done = true;
            }
            FDone.notify_all();
        }
    }

    void WaitForStep() {
        std::unique_lock lock(FMutex);
        FPosted.wait(lock, [&] { return !FPending.empty(); });
    }

private:
    struct TJob {
        TJob(TIBEventThread* thread, std::function<void()> step) : Thread(thread), Step(std::move(step)) {}
        TIBEventThread* Thread; // null for steps nobody waits for
        std::function<void()> Step;
        bool Done = false;
        std::exception_ptr Error;
    };

    class TReceiver : public QObject {
    public:
        explicit TReceiver(TEventHandOver& owner) : FOwner(owner) {}
        bool event(QEvent* e) override {
            if (e->type() != HandOverEventType) return QObject::event(e);
            FOwner.ServePending();
            return true;
        }

    private:
        TEventHandOver& FOwner;
    };

    void Enqueue(const std::shared_ptr<TJob>& job) {
        {
            std::lock_guard lock(FMutex);
            FPending.push_back(job);
        }
        FPosted.notify_all();
        QCoreApplication::postEvent(&FReceiver, new QEvent(HandOverEventType));
    }

    std::mutex FMutex;
    std::condition_variable FDone;
    std::condition_variable FPosted;
    std::deque<std::shared_ptr<TJob>> FPending;
    TReceiver FReceiver;
};

// TIBEvents

TIBEvents::TIBEvents(TObject* owner)
    : FOwner(owner), FDatabaseLink(this), FHandOver(std::make_unique<TEventHandOver>()) {
    FDatabaseLink.OnDatabaseFree = [this](TObject*) { DatabaseFreed(); };
}

TIBEvents::~TIBEvents() {
    try {
        UnRegisterEvents();
    } catch (...) {
        qWarning("Unregistering events failed: %s", qUtf8Printable(ExceptionText(std::current_exception())));
    }
    while (!FRetiring.empty()) {
        FHandOver->ServePending();
        if (!FRetiring.empty()) FHandOver->WaitForStep();
    }
    FDatabaseLink.OnDatabaseFree = nullptr;
    FDatabaseLink.SetDatabase(nullptr);
    if (FDatabase) FDatabase->RemoveEventNotifier(this);
    FDatabase = nullptr;
}

const TIBEventThread* TIBEvents::Threads(int index) const {
    if (index < 0 || index >= ThreadCount()) RaiseListIndexError(index, ThreadCount());
    return FThreads[index].get();
}

void TIBEvents::SetAutoRegister(bool value) {
    if (value == FAutoRegister) return;
    FAutoRegister = value;
    if (value && !FRegistered && FDatabase && FDatabase->Connected()) RegisterEvents();
}

void TIBEvents::SetDatabase(TIBDatabase* value) {
    if (value == FDatabase) return;
    const bool wasRegistered = FRegistered;
    try {
        if (wasRegistered) UnRegisterEvents();
        if (FDatabase) {
            FDatabaseLink.SetDatabase(nullptr);
            FDatabase->RemoveEventNotifier(this);
        }
        FDatabase = value;
        if (value) {
            FDatabaseLink.SetDatabase(value);
            // The link only carries the free notification; it needs no transaction.
            FDatabaseLink.SetTransaction(nullptr);
            value->AddEventNotifier(this);
        }
    } catch (...) {
        if (wasRegistered) RegisterEvents();
        throw;
    }
    if (wasRegistered) RegisterEvents();
}

void TIBEvents::SetEvents(const QStringList& names) {
    FUniEvents = SortedUnique(names);
    ValidateEvents();
}

void TIBEvents::AddEvent(const QString& name) {
    const auto it = std::lower_bound(FUniEvents.begin(), FUniEvents.end(), name, LessNoCase);
    if (it != FUniEvents.end() && SameNoCase(*it, name)) return;
    FUniEvents.insert(it, name);
    ValidateEvents();
}

void TIBEvents::DeleteEvent(qsizetype index) {
    if (index < 0 || index >= FUniEvents.size()) RaiseListIndexError(index, FUniEvents.size());
    FUniEvents.removeAt(index);
    ValidateEvents();
}

void TIBEvents::ClearEvents() {
    if (FUniEvents.isEmpty()) return;
    FUniEvents.clear();
    ValidateEvents();
}

void TIBEvents::SetRegistered(bool value) {
    if (value)
        RegisterEvents();
    else
        UnRegisterEvents();
}

isc_db_handle TIBEvents::GetNativeHandle() {
    ValidateDatabase(FDatabase);
    return FDatabase->Handle();
}

void TIBEvents::ValidateDatabase(TIBDatabase* database) {
    if (!database) RaiseClientError(ibxeDatabaseNameMissing);
    if (!database->Connected()) RaiseClientError(ibxeDatabaseClosed);
}

void TIBEvents::ValidateEvents() {
    const bool wasRegistered = FRegistered;
    if (wasRegistered) UnRegisterEvents();
    bool corrected = false;
    for (qsizetype i = FUniEvents.size() - 1; i >= 0; --i) {
        if (FUniEvents[i].isEmpty()) {
            FUniEvents.removeAt(i);
            corrected = true;
        } else if (FUniEvents[i].size() > MaxEventNameLength) {
            FUniEvents[i] = CutEventName(FUniEvents[i]);
            corrected = true;
        }
    }
    // A cut name may now sort elsewhere or equal another one.
    if (corrected) FUniEvents = SortedUnique(FUniEvents);
    // The registration in force is renewed with the corrected list before the
    // error travels on.
    if (wasRegistered) RegisterEvents();
    if (corrected) RaiseClientError(ibxeInvalidEvent);
}

void TIBEvents::RegisterEvents() {
    try {
        ValidateDatabase(FDatabase);
        FEvents.clear();
        for (const QString& name : FUniEvents)
            FEvents.append(ToAnsi(name));
        if (!FThreads.empty()) RaiseClientError(ibxeEventAlreadyRegistered);
        const qsizetype n = FEvents.size();
        for (qsizetype group = 0; n > 0 && group <= (n - 1) / IBMaxEventNames; ++group)
            FThreads.push_back(std::make_unique<TIBEventThread>(
                this, static_cast<int>(group), [this](TIBEventThread* thread) { ThreadEnded(thread); }));
    } catch (...) {
        FRegistered = !FThreads.empty();
        throw;
    }
    FRegistered = !FThreads.empty();
}

void TIBEvents::UnRegisterEvents() {
    // Re-reads the list: a handler served while waiting may unregister too.
    while (!FThreads.empty()) {
        std::unique_ptr<TIBEventThread> thread = std::move(FThreads.back());
        FThreads.pop_back();
        thread->SignalTerminate();
        if (thread->FInHandOver) {
            // It waits for its own handler further up this stack: waiting for
            // it here would never end.
            FRetiring.push_back(std::move(thread));
            continue;
        }
        WaitForEnd(*thread);
        FreeThread(std::move(thread));
    }
    FRegistered = !FThreads.empty();
}

void TIBEvents::WaitForEnd(const TIBEventThread& thread) {
    while (!thread.FEndHandled) {
        FHandOver->ServePending();
        if (thread.FEndHandled) break;
        FHandOver->WaitForStep();
    }
}

namespace {
std::unique_ptr<TIBEventThread> TakeThread(std::vector<std::unique_ptr<TIBEventThread>>& list,
                                           const TIBEventThread* thread) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.get() == thread; });
    if (it == list.end()) return nullptr;
    std::unique_ptr<TIBEventThread> taken = std::move(*it);
    list.erase(it);
    return taken;
}
} // namespace

void TIBEvents::FreeThread(std::unique_ptr<TIBEventThread> thread) {
    thread->FreeEvents();
    thread.reset();
}

void TIBEvents::ThreadEnded(TIBEventThread* thread) {
    thread->wait();
    thread->FEndHandled = true;
    const bool failureShown = thread->ReturnValue() == 1;
    std::unique_ptr<TIBEventThread> owned = TakeThread(FThreads, thread);
    if (owned)
        FRegistered = !FThreads.empty();
    else
        owned = TakeThread(FRetiring, thread);
    // A thread still listed ended by itself; one UnRegisterEvents waits for is
    // freed there.
    if (owned) FreeThread(std::move(owned));
    if (failureShown) {
        if (FRegistered) UnRegisterEvents();
        ThreadException = false;
    }
}

void TIBEvents::DatabaseFreed() {
    try {
        UnRegisterEvents();
    } catch (...) {
        qWarning("Unregistering events failed: %s", qUtf8Printable(ExceptionText(std::current_exception())));
    }
    if (FDatabase) FDatabase->RemoveEventNotifier(this);
    FDatabase = nullptr;
}

// TIBEventThread

TIBEventThread::TIBEventThread(TIBEvents* Owner, int EventGrp, TEndedHandler OnEnded)
    : EventGroup(EventGrp), Parent(Owner),
      FNames(Owner->FEvents.mid(static_cast<qsizetype>(EventGrp) * IBMaxEventNames, IBMaxEventNames)),
      FLibrary(Owner->FDatabase->GDSLibrary()), FOnEnded(std::move(OnEnded)) {
    Signal = NewControlBlock();
    start();
    std::unique_lock lock(FSyncMutex);
    FSyncCond.wait(lock, [&] { return SyncSignal; });
}

TIBEventThread::~TIBEventThread() {
    SignalTerminate();
    wait();
    FreeEvents();
}

void TIBEventThread::run() {
    try {
        try {
            BuildEventBlock();
        } catch (...) {
            std::lock_guard lock(FSyncMutex);
            SyncSignal = true;
            FSyncCond.notify_all();
            throw;
        }
        {
            std::lock_guard lock(FSyncMutex);
            SyncSignal = true;
            FSyncCond.notify_all();
        }
        QueueEvents();
        for (;;) {
            {
                std::unique_lock lock(Signal->Mutex);
                Signal->Cond.wait(lock, [&] { return Signal->Signalled; });
                if (Signal->Terminated) break;
                EventsReceived = Signal->Received;
                if (!EventsReceived) Signal->Signalled = false;
            }
            if (EventsReceived) {
                ProcessEvents();
                QueueEvents();
            }
        }
    } catch (...) {
        try {
            FReturnValue = HandleException(std::current_exception()) ? 1 : 0;
        } catch (...) {
            qWarning("Event thread failure step failed: %s",
                     qUtf8Printable(ExceptionText(std::current_exception())));
            FReturnValue = 0;
        }
    }
    // The ended handler runs on the owner thread once this has returned.
    Parent->FHandOver->Post([this] { FOnEnded(this); });
}

void TIBEventThread::SignalTerminate() {
    std::lock_guard lock(Signal->Mutex);
    Signal->Terminated = true;
    Signal->Signalled = true;
    Signal->Cond.notify_all();
}

void TIBEventThread::BuildEventBlock() {
    EventBuffer = nullptr;
    ResultBuffer = nullptr;
    EventBufferLen = 0;
    FirstTime = true;
    EventCount = static_cast<qint32>(FNames.size());
    TEventNames names{};
    for (int i = 0; i < EventCount; ++i)
        names[i] = FNames[i].constData();
    EventBufferLen = static_cast<qint16>(
        FLibrary->isc_event_block(&EventBuffer, &ResultBuffer, static_cast<ISC_USHORT>(EventCount), names));
    std::lock_guard lock(Signal->Mutex);
    Signal->Result = ResultBuffer;
    Signal->ResultLen = ResultBuffer ? EventBufferLen : 0;
}

void TIBEventThread::FreeEvents() {
    if (FFreed) return;
    FFreed = true;
    // The wait still queued is not cancelled. The Firebird 3 client frees its
    // side of a wait (the callback object the engine's delivery thread calls
    // into) in isc_cancel_events, and nothing holds back a delivery the engine
    // has already taken off its queue: a cancel that meets a post being
    // delivered leaves that thread working in freed memory, which ends in a
    // crash or in a client mutex broken for good that the next call waits on
    // forever (the hang at a close). A wait left queued is harmless: its
    // completion finds the control block released and copies nothing, and the
    // client then frees the wait itself (each wait completes once); the
    // detach drops those that never complete.
    {
        std::lock_guard lock(Signal->Mutex);
        Signal->Dead = true;
    }
    ReleaseControlBlock(Signal->Key);
    if (EventBuffer) FLibrary->isc_free(reinterpret_cast<ISC_SCHAR*>(EventBuffer));
    if (ResultBuffer) FLibrary->isc_free(reinterpret_cast<ISC_SCHAR*>(ResultBuffer));
    EventBuffer = nullptr;
    ResultBuffer = nullptr;
}

void TIBEventThread::QueueEvents() {
    {
        std::lock_guard lock(Signal->Mutex);
        if (Signal->Terminated) return;
        Signal->Received = false;
        Signal->Signalled = false;
    }
    EventsReceived = false;
    Synchronize([this] { DoQueueEvents(); });
}

void TIBEventThread::DoQueueEvents() {
    try {
        TIBDatabase* db = Parent->FDatabase;
        if (!db) RaiseClientError(ibxeDatabaseNotAssigned);
        FStatusVector = {};
        const ISC_STATUS r =
            FLibrary->isc_que_events(FStatusVector.data(), db->HandleAddress(), &EventID, EventBufferLen,
                                     EventBuffer, &EventCallback, reinterpret_cast<void*>(Signal->Key));
        // A lost connection handled by OnConnectionLost returns without raising.
        db->Call(r, true, FStatusVector);
    } catch (const EVexaError& e) {
        // The group waits on without a queued wait until registered again.
        qWarning("Queueing the event wait failed: %s", qUtf8Printable(e.Message()));
        const auto* ib = dynamic_cast<const EIBError*>(&e);
        if (Parent->OnError) Parent->OnError(Parent, ib ? ib->IBErrorCode() : 0);
    }
}

void TIBEventThread::ProcessEvents() {
    {
        // The callback cannot write the result block while it is read.
        std::lock_guard lock(Signal->Mutex);
        FLibrary->isc_event_counts(FEventsStatus.data(), EventBufferLen, EventBuffer, ResultBuffer);
    }
    if (!FirstTime) {
        FCancelAlerts = false;
        for (int i = 0; i < EventCount; ++i) {
            if (FEventsStatus[i] == 0) continue;
            {
                // Once the group is being unregistered its alerts are dropped.
                std::lock_guard lock(Signal->Mutex);
                if (Signal->Terminated) break;
            }
            WhichEvent = i;
            CountForEvent = static_cast<qint32>(FEventsStatus[i]);
            Synchronize([this] { DoEvent(); });
        }
    }
    FirstTime = false;
}

void TIBEventThread::DoEvent() {
    {
        // Handed over before the group was unregistered: no handler runs for
        // a group that is going away (or for a component being destroyed).
        std::lock_guard lock(Signal->Mutex);
        if (Signal->Terminated) return;
    }
    if (Parent->OnEventAlert)
        Parent->OnEventAlert(Parent, FromAnsi(FNames[WhichEvent]), CountForEvent, FCancelAlerts);
}

bool TIBEventThread::HandleException(const std::exception_ptr& error) {
    bool shown = false;
    Synchronize([&] {
        if (Parent->ThreadException) return;
        Parent->ThreadException = true;
        FExceptObject = error;
        if (!IsSilentAbort(error)) ShowEventFailure(error);
        shown = true;
    });
    return shown;
}

void TIBEventThread::Synchronize(const std::function<void()>& step) {
    if (QThread::currentThread() == Parent->FHandOver->OwnerThread())
        step();
    else
        Parent->FHandOver->Run(this, step);
}
