/*
 * Carries out one profile's sync on a thread of its own: DoSync loads the profile over a fresh
 * connection and Dispatch hands it to the registered adapter. Questions to the user go through
 * CallInUserInterface, which queues work to the user-interface thread and blocks until it is
 * answered or abandoned. A run that stays alive sits in ExecuteMessages, where messages reach it
 * through the receiver made by BeginRun. Terminate breaks both waits. FCallLock guards the pending
 * call and the receiver, which both threads touch.
 */
#include "sync/framework/SynchrThread.h"

#include "core/db/DB.h"
#include "core/items/SyncProfile.h"
#include "core/platform/FormatText.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "exchange/import/ICalFeed.h"
#include "sync/framework/SyncAdapters.h"
#include "core/items/SyncDecisions.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <condition_variable>
#include <exception>

namespace {

// The text of a sync type this build has no adapter for.
constexpr int LangNoSyncAdapter = 6312;
// The quit message a stop posts into the run's loop.
constexpr int WMQuit = 0x0012;

TSyncDecisionsWindow& DecisionsWindow() {
    static TSyncDecisionsWindow window;
    return window;
}

// With no window installed each item gets direction 2 and the answer is false, the same outcome
// SynchrItems gives an abandoned call.
bool ShowDecisions(std::vector<TSyncItems>& Items, const QString& ColumnsCaption, const QString& TextStr) {
    const TSyncDecisionsWindow& window = DecisionsWindow();
    if (window) return window(Items, ColumnsCaption, TextStr);
    for (TSyncItems& item : Items) item.Direction = 2;
    return false;
}

// Without an application object there is no thread to hand work to, so the caller counts as the
// right one and works directly.
bool OnUserInterfaceThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Registered once: posting, the receiver's filter and sendPostedEvents must all use the same
// number.
QEvent::Type ThreadMessageType() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// A thread message: its number and its two parameters.
class TThreadMessageEvent : public QEvent {
public:
    TThreadMessageEvent(int Msg, qintptr WParam, qintptr LParam)
        : QEvent(ThreadMessageType()), Msg(Msg), WParam(WParam), LParam(LParam) {}
    const int Msg;
    const qintptr WParam;
    const qintptr LParam;
};

// A feed run reports to the run's status and stops when the run is stopped.
class TFeedRunHost : public TICalFeedSyncHost {
public:
    explicit TFeedRunHost(TBaseSynchrThread& Thread) : FThread(Thread) {}
    bool Cancelled() override { return FThread.Terminated() || TICalFeedSyncHost::Cancelled(); }

private:
    TBaseSynchrThread& FThread;
};

} // namespace

void SetSyncDecisionsWindow(TSyncDecisionsWindow Window) {
    DecisionsWindow() = std::move(Window);
}

// One call of a run into the user-interface thread. The run waits until it
// is Done; a stop marks it Abandoned and Done, closing the windows the call
// opened, so the run goes on at once and the call's results are dropped.
struct TSynchrThread::TPendingCall {
    std::mutex Lock;
    std::condition_variable Changed;
    // Tells a call still in the queue, which can just be marked done, from one that may have
    // windows open.
    bool Started = false;
    bool Done = false;
    bool Abandoned = false;
    std::exception_ptr Error;
    // The windows open before the call. A QPointer turns null when its widget dies, so a new
    // dialog at a reused address is not taken for an old one.
    QList<QPointer<QWidget>> Before;

    // The caller holds Lock.
    void Finish(bool AsAbandoned) {
        Done = true;
        Abandoned = AsAbandoned;
        Changed.notify_all();
    }

    // On the user-interface thread.
    void Abandon() {
        std::unique_lock guard(Lock);
        if (Done) return;
        if (Started) {
            QList<QDialog*> opened;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (!dialog || !dialog->isVisible()) continue;
                bool known = false;
                // Dialogs that were open before the call began are left alone.
                for (const QPointer<QWidget>& b : Before)
                    if (b == w) known = true;
                if (!known) opened << dialog;
            }
            // Closed before the run goes on: the windows show its items.
            guard.unlock();
            for (QDialog* dialog : opened) dialog->reject();
            // The lock was free while the dialogs closed, since their handlers may come back into
            // this call; Done is therefore looked at again.
            guard.lock();
            if (Done) return;
        }
        Finish(true);
    }
};

// Receives the run's messages. Qt delivers events on the thread an object belongs to, so it has to
// be created on the run's thread.
class TSynchrThread::TMessageReceiver : public QObject {
public:
    explicit TMessageReceiver(TSynchrThread& Thread) : FThread(Thread) {}
    bool event(QEvent* e) override {
        if (e->type() != ThreadMessageType()) return QObject::event(e);
        auto* message = static_cast<TThreadMessageEvent*>(e);
        // The quit message only has to wake the loop, which then sees Terminated. It is not
        // counted in Handled.
        if (message->Msg == WMQuit) return true;
        ++Handled;
        // While a message is handled the run counts as busy for IsSyncRunning; afterwards it
        // counts as waiting again.
        FThread.FWait = false;
        try {
            FThread.HandleMessage(message->Msg, message->WParam, message->LParam);
        } catch (...) {
            // Exceptions must not pass through Qt's event delivery. They go to FOnError or,
            // without one or when it throws too, are kept in FLoopError for the message routines
            // to rethrow. The first one kept wins.
            if (FThread.FOnError) {
                try {
                    FThread.FOnError(FThread);
                } catch (...) {
                    if (!FThread.FLoopError) FThread.FLoopError = std::current_exception();
                }
            } else if (!FThread.FLoopError) {
                FThread.FLoopError = std::current_exception();
            }
        }
        FThread.FWait = true;
        return true;
    }
    int Handled = 0;

private:
    TSynchrThread& FThread;
};

TSynchrThread::TSynchrThread(QObject* Parent) : TBaseSynchrThread(0, nullptr, false, Parent) {}

TSynchrThread::TSynchrThread(qint32 idThread, TDB& DB, int SyncType, bool Scheduled, QObject* Parent)
    : TBaseSynchrThread(idThread, &DB, Scheduled, Parent), FSyncType(SyncType) {}

// The thread must have ended before the members it uses are destroyed. The wait is cut into slices
// so that a call it is blocked in can be abandoned.
TSynchrThread::~TSynchrThread() {
    if (!Terminated()) Terminate();
    while (!wait(20)) AbandonPendingCall();
}

QString TSynchrThread::SyncTypeCaption(int SyncType) {
    if (SyncType == stVexaServer) return QStringLiteral("Vexa Server");
    // Keeps the cast below within 0 to stExchange; other values get the caption of stUnknown.
    if (SyncType < 0 || SyncType > stExchange) return TThreadParamList::GetSyncTypeName(stUnknown);
    return TThreadParamList::GetSyncTypeName(TSyncType(SyncType));
}

// To be called on the run's own thread. Messages posted before it are dropped, as there is no
// receiver.
void TSynchrThread::BeginRun() {
    std::lock_guard guard(FCallLock);
    FReceiver = std::make_unique<TMessageReceiver>(*this);
}

// The receiver is taken out under the lock and destroyed after it. Posters find null from then on,
// and Qt discards events still queued for it.
void TSynchrThread::EndRun() {
    std::unique_ptr<TMessageReceiver> receiver;
    {
        std::lock_guard guard(FCallLock);
        receiver = std::move(FReceiver);
    }
    FWait = false;
}

// True when Work has run, false when the run was stopped. After false Work may still be running,
// so it must own what it touches, through copies or shared pointers, and not refer to the caller's
// locals. An exception from Work is rethrown on the run's thread.
bool TSynchrThread::CallInUserInterface(const std::function<void()>& Work) {
    if (OnUserInterfaceThread()) {
        Work();
        return true;
    }
    if (Terminated()) return false;
    // Shared, because the queued function may outlive this wait.
    auto call = std::make_shared<TPendingCall>();
    {
        std::lock_guard guard(FCallLock);
        FCall = call;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call, Work] {
            {
                std::lock_guard guard(call->Lock);
                // Abandoned before its turn came, so Work is not run at all.
                if (call->Done) return;
                call->Started = true;
                for (QWidget* w : QApplication::topLevelWidgets()) call->Before << w;
            }
            std::exception_ptr error;
            try {
                // Runs without the lock: a dialog's inner event loop may call Abandon, which takes
                // it on this same thread.
                Work();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard guard(call->Lock);
            // The run has gone on already, so the result and any error are dropped.
            if (call->Done) return;
            call->Error = error;
            call->Finish(false);
        },
        Qt::QueuedConnection);
    // A stop that came before the call was known abandons it now.
    if (Terminated()) AbandonPendingCall();
    std::unique_lock guard(call->Lock);
    // The condition also covers a call that was done before the wait began.
    call->Changed.wait(guard, [&] { return call->Done; });
    const bool answered = !call->Abandoned;
    const std::exception_ptr error = call->Error;
    // Released before FCallLock is taken, so the two locks are not held together.
    guard.unlock();
    {
        std::lock_guard callGuard(FCallLock);
        if (FCall == call) FCall.reset();
    }
    if (answered && error) std::rethrow_exception(error);
    return answered;
}

// Copies the pointer under the lock and works outside it, since closing dialogs runs other code.
// From another thread the work is queued, as widgets may be touched only on the user-interface
// thread.
void TSynchrThread::AbandonPendingCall() {
    std::shared_ptr<TPendingCall> call;
    {
        std::lock_guard guard(FCallLock);
        call = FCall;
    }
    if (!call) return;
    if (OnUserInterfaceThread()) {
        call->Abandon();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), [call] { call->Abandon(); }, Qt::QueuedConnection);
}

bool TSynchrThread::SynchrItems(std::vector<TSyncItems>& Items, const QString& ColumnsCaption,
                                const QString& TextStr) {
    FSIItems = &Items;
    FSIColumnsCaption = ColumnsCaption;
    FSITextStr = TextStr;
    if (OnUserInterfaceThread()) {
        FSIResult = ShowDecisions(Items, ColumnsCaption, TextStr);
        return FSIResult;
    }
    // The window works on a copy: a stopped run goes on before it closes.
    auto copy = std::make_shared<std::vector<TSyncItems>>(Items);
    auto result = std::make_shared<bool>(false);
    const bool answered = CallInUserInterface(
        [copy, result, ColumnsCaption, TextStr] { *result = ShowDecisions(*copy, ColumnsCaption, TextStr); });
    if (!answered) {
        // Choices already made in the copy are ignored.
        for (TSyncItems& item : Items) item.Direction = 2;
        FSIResult = false;
        return false;
    }
    // Only the directions come back; other changes to the copy are lost. The double bound covers a
    // copy whose length changed.
    for (size_t i = 0; i < Items.size() && i < copy->size(); ++i) Items[i].Direction = (*copy)[i].Direction;
    FSIResult = *result;
    return FSIResult;
}

bool TSynchrThread::AskProfileLogin() {
    TThreadParam* profile = FThreadParam;
    if (!profile) return false;
    // Shared with the dialog, which may still be open when a stopped run has left this method. For
    // the same reason the function gets the caption as a copy and does not touch the profile.
    struct TAnswer {
        QString Login;
        QString Password;
        bool Remember = false;
        bool OK = false;
    };
    auto answer = std::make_shared<TAnswer>();
    answer->Login = profile->Login();
    answer->Password = profile->Password();
    const QString caption = profile->Name();
    const bool answered = CallInUserInterface([answer, caption] {
        answer->OK = InputLogin(caption, QString(), answer->Login, answer->Password, answer->Remember);
    });
    if (!answered || !answer->OK) return false;
    profile->SetLogin(answer->Login);
    profile->SetPassword(answer->Password);
    SetSecrets({answer->Password});
    // Without Remember the new login stays in the loaded profile and is not stored here.
    if (answer->Remember) profile->Store(false);
    return true;
}

// The order matters. The base call sets the stop flag before the pending call is looked up, while
// CallInUserInterface records its call before it tests the flag again. Whichever comes first, one
// side sees the other and the run does not stay blocked.
void TSynchrThread::Terminate() {
    TBaseSynchrThread::Terminate();
    AbandonPendingCall();
    std::lock_guard guard(FCallLock);
    // Wakes a loop blocked in RunMessageHandler. The lock keeps the receiver alive between the
    // test and the post.
    if (FReceiver) QCoreApplication::postEvent(FReceiver.get(), new TThreadMessageEvent(WMQuit, 0, 0));
}

void TSynchrThread::PostThreadMessage(int Msg, qintptr WParam, qintptr LParam) {
    std::lock_guard guard(FCallLock);
    if (FReceiver) QCoreApplication::postEvent(FReceiver.get(), new TThreadMessageEvent(Msg, WParam, LParam));
}

void TSynchrThread::HandleMessage(int, qintptr, qintptr) {}

// Left when the run is stopped or when an error is rethrown from a message.
void TSynchrThread::ExecuteMessages() {
    while (!Terminated()) RunMessageHandler();
    FWait = false;
}

// One turn of the loop: sleeps until an event comes, then handles what is still queued. A quit
// posted just before the sleep is already pending, so the sleep ends at once.
void TSynchrThread::RunMessageHandler() {
    FWait = true;
    if (QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher()) {
        if (!Terminated()) dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (FLoopError) {
        // The exchange clears the error, so it is thrown once.
        std::exception_ptr error = std::exchange(FLoopError, nullptr);
        FWait = false;
        std::rethrow_exception(error);
    }
    ProcessMessages();
}

void TSynchrThread::ProcessMessages() {
    while (!Terminated() && ProcessMessage()) {
    }
}

// One call may deliver several queued messages, so it compares the counter: true means at least
// one was handled. A quit alone gives false.
bool TSynchrThread::ProcessMessage() {
    TMessageReceiver* receiver = FReceiver.get();
    if (!receiver) return false;
    const int before = receiver->Handled;
    QCoreApplication::sendPostedEvents(receiver, ThreadMessageType());
    if (FLoopError) {
        std::exception_ptr error = std::exchange(FLoopError, nullptr);
        std::rethrow_exception(error);
    }
    return receiver->Handled != before;
}

void TSynchrThread::DoSync() {
    std::unique_ptr<TDB> db = CreateDB();
    TThreadParamList profiles(*db);
    profiles.Load(idThread());
    // The profile no longer exists: the run ends without an error.
    if (profiles.Count() == 0) return;
    // Resets the pointer on each way out, exceptions included. Declared after profiles, it is
    // destroyed first, so FThreadParam does not outlive the profile it points to.
    struct TClear {
        TThreadParam*& Param;
        ~TClear() { Param = nullptr; }
    } clear{FThreadParam};
    FThreadParam = profiles[0];
    TThreadParam& profile = *FThreadParam;
    QStringList secrets{profile.Password()};
    for (const QString& key : SyncProfileSecretKeys()) secrets << profile.Params().Values(key);
    SetSecrets(secrets);

    if ((FSyncType == stCalDav || FSyncType == stCardDav) && profile.Password().isEmpty()) {
        // The answer is not needed, as the password decides: a cancelled or empty entry ends the
        // run without an error.
        AskProfileLogin();
        if (profile.Password().isEmpty()) return;
    }
    Dispatch(*db, profile);
}

void TSynchrThread::Dispatch(TDB& DB, TThreadParam& Profile) {
    // The error text also keeps the finished run listed, as StartSyncThread clears away only runs
    // without one.
    const auto missing = [this, &Profile] {
        // The run's row is titled like those of the adapters: the profile name.
        ShowStatus(Profile.Name(), QString(), false);
        HideStatus();
        SetError(Format(GetLangStr(LangNoSyncAdapter), {SyncTypeCaption(FSyncType)}));
    };
    switch (TSyncAdapters::WorkOf(FSyncType)) {
    case TSyncWork::Nothing:
        return;
    case TSyncWork::Adapter: {
        TSyncAdapter adapter = TSyncAdapters::Adapter(FSyncType);
        if (!adapter) return missing();
        adapter(DB, Profile, *this);
        return;
    }
    case TSyncWork::CalDAV:
    case TSyncWork::CardDAV: {
        TDAVSyncAdapter adapter =
            TSyncAdapters::WorkOf(FSyncType) == TSyncWork::CalDAV ? TSyncAdapters::CalDAV() : TSyncAdapters::CardDAV();
        if (!adapter) return missing();
        adapter(DB, Profile.URL(), Profile, *this);
        return;
    }
    case TSyncWork::ICloud: {
        const TItemTypes types = Profile.ItemTypes();
        const bool calendars = types & (ItemTypeBit(itTask) | ItemTypeBit(itToDo));
        const bool contacts = types & ItemTypeBit(itContact);
        TDAVSyncAdapter calDAV = TSyncAdapters::CalDAV();
        TDAVSyncAdapter cardDAV = TSyncAdapters::CardDAV();
        // Tested before either adapter runs, so a profile with both kinds is not synced by half.
        // One with neither kind passes and does nothing.
        if ((calendars && !calDAV) || (contacts && !cardDAV)) return missing();
        if (calendars) calDAV(DB, TSyncAdapters::ICloudCalDAVRoot(), Profile, *this);
        // A stop during the calendar part skips the contacts.
        if (contacts && !Terminated()) cardDAV(DB, QString(), Profile, *this);
        return;
    }
    case TSyncWork::Feed: {
        TFeedRunHost host(*this);
        SyncICalFeed(DB, Profile, host);
        return;
    }
    case TSyncWork::OwnThread:
        // Its own thread class was not registered in this build.
        return missing();
    }
}
