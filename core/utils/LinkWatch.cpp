/*
 * Checks each network link on a detached thread and brings the answer back as a posted event.
 * TLinkWatch::Missing asks its TLinkStates, whose FOnCheck hook starts the thread; the thread
 * probes the path, turns the result into bits and posts them to one process-wide dispatcher, which
 * calls LinkChecked on the receiver. The thread carries the receiver's number instead of its
 * address, so a view may go away while its check still runs. The receiver table is used without a
 * lock, so receivers must be made and destroyed on the thread that delivers the events.
 */
#include "core/utils/LinkWatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace {

class TLinkCheckedEvent : public QEvent {
public:
    TLinkCheckedEvent(quint64 receiver, qint32 id, int bits)
        : QEvent(QEvent::Type(WM_LINKCHECKED)), Receiver(receiver), ID(id), Bits(bits) {}
    quint64 Receiver;
    qint32 ID;
    int Bits;
};

// The one object answers are posted to; it lives on the user-interface
// thread and hands each answer to its receiver if that is still there.
class TLinkDispatcher : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != QEvent::Type(WM_LINKCHECKED)) return QObject::event(e);
        const auto* answer = static_cast<TLinkCheckedEvent*>(e);
        TLinkCheckReceiver* receiver = Receivers.value(answer->Receiver);
        if (!receiver) {
            ++Dropped;
            return true;
        }
        // A failing view must not end the event loop.
        try {
            receiver->LinkChecked(answer->ID, answer->Bits & LinkCheckedMissing, answer->Bits & LinkCheckedHostDown);
        } catch (const std::exception& error) {
            qWarning("A link check answer failed: %s", error.what());
        } catch (...) {
            qWarning("A link check answer failed");
        }
        return true;
    }
    QHash<quint64, TLinkCheckReceiver*> Receivers;
    int Dropped = 0; // answers whose receiver was gone
};

std::mutex& LinkDispatcherLock() {
    static std::mutex lock;
    return lock;
}

// Made on first use on the user-interface thread, kept to the end.
QPointer<TLinkDispatcher>& LinkDispatcherPointer() {
    static QPointer<TLinkDispatcher> dispatcher;
    return dispatcher;
}

TLinkDispatcher* LinkDispatcher() {
    std::lock_guard lock(LinkDispatcherLock());
    QPointer<TLinkDispatcher>& d = LinkDispatcherPointer();
    if (!d) {
        d = new TLinkDispatcher;
        if (QCoreApplication::instance()) d->moveToThread(QCoreApplication::instance()->thread());
    }
    return d.data();
}

// Numbers start at 1 and are not handed out again, so a late answer cannot reach a new receiver
// that happens to sit at a dead one's address.
std::atomic<quint64> LinkReceiverCounter{0};

std::mutex& LinkProbeLock() {
    static std::mutex lock;
    return lock;
}

std::function<int(const QString&)>& LinkProbeHook() {
    static std::function<int(const QString&)> hook;
    return hook;
}

std::function<qint64()>& LinkWatchClock() {
    static std::function<qint64()> clock;
    return clock;
}

} // namespace

TLinkCheckReceiver::TLinkCheckReceiver() : FReceiverID(++LinkReceiverCounter) {
    LinkDispatcher()->Receivers.insert(FReceiverID, this);
}

TLinkCheckReceiver::~TLinkCheckReceiver() {
    // Reads the pointer directly, because LinkDispatcher() would make a new dispatcher just to
    // remove nothing from it.
    if (TLinkDispatcher* d = LinkDispatcherPointer().data()) d->Receivers.remove(FReceiverID);
}

int TLinkCheckThread::Probe(const QString& FileName) {
    {
        // Held while the hook runs, so a hook must not set the probe itself. The real stat runs
        // after the lock is released: one hung mount does not hold up other checks.
        std::lock_guard lock(LinkProbeLock());
        if (LinkProbeHook()) return LinkProbeHook()(FileName);
    }
    struct stat st {};
    if (::stat(QFile::encodeName(FileName).constData(), &st) == 0) return 0;
    return errno == 0 ? ENOENT : errno;
}

// A result of 0 covers both a target that exists and a failure that proves nothing.
int TLinkCheckThread::AnswerBits(int ProbeResult) {
    if (ProbeResult == 0) return 0;
    if (IsNetworkError(ProbeResult)) return LinkCheckedMissing | LinkCheckedHostDown;
    // Not found is missing; any other failure (no permission, say) does
    // not prove that the target is gone.
    if (ProbeResult == ENOENT || ProbeResult == ENOTDIR) return LinkCheckedMissing;
    return 0;
}

void TLinkCheckThread::Start(const QString& FileName, const TLinkCheckReceiver& Receiver, qint32 ID) {
    TLinkDispatcher* dispatcher = LinkDispatcher();
    const quint64 receiver = Receiver.ReceiverID();
    // A hung mount may keep the thread for long: it owns its copy of the
    // path and posts to the dispatcher, which outlives every receiver.
    std::thread([FileName, receiver, ID, target = QPointer<TLinkDispatcher>(dispatcher)] {
        // Stands if the probe throws, so an answer is still posted; without one the watch's FOut
        // would stay raised and block its refresh.
        int bits = LinkCheckedMissing;
        try {
            bits = AnswerBits(Probe(FileName));
        } catch (...) {
        }
        std::lock_guard lock(LinkDispatcherLock());
        if (target) QCoreApplication::postEvent(target.data(), new TLinkCheckedEvent(receiver, ID, bits));
    }).detach();
}

void SetLinkCheckProbeForTesting(std::function<int(const QString&)> Probe) {
    std::lock_guard lock(LinkProbeLock());
    LinkProbeHook() = std::move(Probe);
}

void SetLinkWatchClockForTesting(std::function<qint64()> Clock) {
    LinkWatchClock() = std::move(Clock);
}

namespace {
qint64 LinkWatchNow(const QElapsedTimer& timer) {
    if (LinkWatchClock()) return LinkWatchClock()();
    return timer.elapsed();
}
} // namespace

TLinkWatch::TLinkWatch(quint32 RefreshMs) : FRefreshMs(RefreshMs) {
    FCleared.start();
    // Ages are differences of two clock readings, so a test clock has to be set before the watch
    // is made.
    FClearedAt = LinkWatchNow(FCleared);
}

TLinkWatch::~TLinkWatch() = default;

bool TLinkWatch::Missing(const QString& FileName) {
    if (!FStates) {
        // The age is tested only on later calls, and not while answers are out. With FRefreshMs
        // 5000 and a clear at 1000, a call at 5999 keeps the states and one at 6000 forgets them.
        FStates = std::make_unique<TLinkStates>();
        FStates->FOnCheck = [this](const QString& fileName, qint32 id) {
            TLinkCheckThread::Start(fileName, *this, id);
            ++FOut;
            return true;
        };
    } else if (FRefreshMs != 0 && FOut == 0 && LinkWatchNow(FCleared) - FClearedAt >= qint64(FRefreshMs)) {
        Clear();
    }
    return FStates->Missing(FileName);
}

void TLinkWatch::Clear() {
    if (FStates) FStates->Clear();
    // FOut stays as it is, since threads already started will still answer.
    FClearedAt = LinkWatchNow(FCleared);
}

void TLinkWatch::LinkChecked(qint32 ID, bool Missing, bool HostDown) {
    // Counted down before FOnChanged, so a handler that calls Missing sees the current count.
    if (FOut > 0) --FOut;
    if (FStates && FStates->Answer(ID, Missing, HostDown) && FOnChanged) FOnChanged(this);
}

int LinkAnswersDroppedForTesting() {
    TLinkDispatcher* d = LinkDispatcherPointer().data();
    return d ? d->Dropped : 0;
}
