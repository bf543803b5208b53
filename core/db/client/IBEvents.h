#pragma once
// Firebird event alerts of one attachment. TIBEvents splits its names into
// groups of at most 15 (the most one client event block carries) and runs one
// TIBEventThread per group; each posted name reaches OnEventAlert, with the
// number of posts, on the thread that created the component (its owner
// thread). Registration, queueing, the alert and error handlers
// and the failure display all run there; the waiting threads only wait,
// count and hand over. The owner thread must serve posted events (run an
// event loop) for alerts to arrive.

#include "core/db/client/IBBase.h"
#include "core/db/client/IBDatabase.h"
#include "core/platform/NotifyEvent.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QThread>
#include <array>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TIBEventThread;
class TEventHandOver;
struct TEventControlBlock;

// Alert handler: the name (as registered), the posts since the previous
// completion. What the handler leaves in CancelAlerts has no effect.
using TEventAlert =
    std::function<void(TObject* Sender, const QString& EventName, qint32 EventCount, bool& CancelAlerts)>;
// Error handler for a wait the server refused to queue: the engine code of
// the failure, 0 when it was not an engine error.
using TErrorEvent = std::function<void(TObject* Sender, qint32 ErrorCode)>;

// Shows the failure of a waiting thread. Called on the component's owner
// thread; the user-interface layer installs its message box at start-up (and
// hands over itself for components owned by other threads). Without one the
// failure goes to the log. Returns the display that was installed before.
using TEventFailureDisplay = std::function<void(const std::exception_ptr& error)>;
TEventFailureDisplay SetEventFailureDisplay(TEventFailureDisplay display);

class TIBEvents : public TObject, public IIBEventNotifier {
public:
    explicit TIBEvents(TObject* owner = nullptr);
    // Unregisters and leaves the database. Not to be destroyed from inside one
    // of its own handlers.
    ~TIBEvents() override;
    TIBEvents(const TIBEvents&) = delete;
    TIBEvents& operator=(const TIBEvents&) = delete;

    bool AutoRegister() const { return FAutoRegister; }
    void SetAutoRegister(bool value);
    TIBDatabase* Database() const { return FDatabase; }
    void SetDatabase(TIBDatabase* value);
    // Kept sorted, without duplicates, compared without regard to case. Every
    // change runs the events-list check.
    const QStringList& Events() const { return FUniEvents; }
    void SetEvents(const QStringList& names);
    void AddEvent(const QString& name);
    void DeleteEvent(qsizetype index);
    void ClearEvents();
    bool Registered() const { return FRegistered; }
    void SetRegistered(bool value);
    isc_db_handle NativeHandle() { return GetNativeHandle(); }
    TObject* Owner() const { return FOwner; }
    // Waiting threads while registered, one per group of names.
    int ThreadCount() const { return static_cast<int>(FThreads.size()); }
    const TIBEventThread* Threads(int index) const;

    TEventAlert OnEventAlert;
    TErrorEvent OnError;

    // IIBEventNotifier
    void RegisterEvents() override;
    void UnRegisterEvents() override;
    bool GetAutoRegister() const override { return FAutoRegister; }

protected:
    virtual isc_db_handle GetNativeHandle();
    virtual void ValidateEvents();
    virtual void ThreadEnded(TIBEventThread* thread);
    virtual void ValidateDatabase(TIBDatabase* database);

private:
    friend class TIBEventThread;

    void DatabaseFreed();
    // Serves hand-overs until the thread has ended and its ended handler ran.
    void WaitForEnd(const TIBEventThread& thread);
    void FreeThread(std::unique_ptr<TIBEventThread> thread);

    QList<QByteArray> FEvents;
    QStringList FUniEvents;
    std::vector<std::unique_ptr<TIBEventThread>> FThreads;
    bool ThreadException = false;
    TIBDatabase* FDatabase = nullptr;
    bool FAutoRegister = false;
    bool FRegistered = false;

    TObject* FOwner;
    // Carries the database's free notification (TIBDatabase tells its links
    // when it is destroyed).
    TIBBase FDatabaseLink;
    std::unique_ptr<TEventHandOver> FHandOver;
    // Threads unregistered while their own hand-over runs further up the
    // stack: they can end only after it returns, and are freed by the ended
    // handler then.
    std::vector<std::unique_ptr<TIBEventThread>> FRetiring;
};

// Waits for one group of names: builds the event block, has the owner thread
// queue the wait, and after every completion counts the posts and hands one
// alert per posted name to the owner thread. Owned and freed by TIBEvents
// (on the owner thread, after it has ended); freeing lets go of the wait.
class TIBEventThread final : public QThread {
public:
    using TEndedHandler = std::function<void(TIBEventThread* thread)>;

    // Starts the thread and returns once it has built its event block.
    TIBEventThread(TIBEvents* Owner, int EventGrp, TEndedHandler OnEnded);
    ~TIBEventThread() override;
    TIBEventThread(const TIBEventThread&) = delete;
    TIBEventThread& operator=(const TIBEventThread&) = delete;

    int GetEventGroup() const { return EventGroup; }
    int GetEventCount() const { return EventCount; }
    // The group's names in the ANSI code page, in list order.
    const QList<QByteArray>& EventNames() const { return FNames; }
    // 1 when the thread's failure was shown, else 0; read after it ended.
    int ReturnValue() const { return FReturnValue; }

protected:
    void run() override;

private:
    friend class TIBEvents;
    friend class TEventHandOver;

    void SignalTerminate();
    void BuildEventBlock();
    // Lets go of the wait (it goes with its completion or with the detach)
    // and frees the event block.
    void FreeEvents();
    void QueueEvents();
    void DoQueueEvents();
    void ProcessEvents();
    void DoEvent();
    bool HandleException(const std::exception_ptr& error);
    // Runs a step on the owner thread and waits until it is done; its
    // exception travels back here.
    void Synchronize(const std::function<void()>& step);

    qint32 WhichEvent = 0;
    ISC_LONG EventID = 0;
    ISC_UCHAR* EventBuffer = nullptr;
    qint16 EventBufferLen = 0;
    ISC_UCHAR* ResultBuffer = nullptr;
    TStatusVector FStatusVector{};
    std::array<ISC_ULONG, 20> FEventsStatus{};
    // The completion signal, shared with the client library's callback.
    std::shared_ptr<TEventControlBlock> Signal;
    bool EventsReceived = false;
    bool FirstTime = true;
    qint32 EventGroup;
    qint32 EventCount = 0;
    qint32 CountForEvent = 0;
    TIBEvents* Parent;
    std::exception_ptr FExceptObject;
    bool FCancelAlerts = false;

    // Set once the event block is built; the constructor waits for it.
    std::mutex FSyncMutex;
    std::condition_variable FSyncCond;
    bool SyncSignal = false;

    QList<QByteArray> FNames;
    IGDSLibrary* FLibrary;
    TEndedHandler FOnEnded;
    int FReturnValue = 0;
    // Owner-thread state.
    bool FInHandOver = false;
    bool FEndHandled = false;
    bool FFreed = false;
};
