/*
 * Keeps the callbacks of queued actions in one map under growing numbers, guarded by one lock.
 * Register hands out the number; Invoke looks it up, drops the entry if its owner has gone, and
 * otherwise runs the callback after releasing the lock. InvokeOnUIThread posts that call to the
 * application's thread, so the owner is tested when the call runs, not when it is posted.
 */
#include "mail/transfer/MailCallbackRegistry.h"

#include "mail/transfer/MailLog.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <map>
#include <mutex>

namespace {

struct TEntry {
    TMailCallback Callback;
    QPointer<QObject> Owner;
    // Tells an entry that never had an owner from one whose owner has gone; Owner is null in both.
    bool HasOwner = false;
    bool Once = true;
};

std::mutex RegistryLock;
std::map<qint64, TEntry>& Entries() {
    static std::map<qint64, TEntry> entries;
    return entries;
}
qint64 NextID = 1;

} // namespace

qint64 TMailCallbackRegistry::Register(TMailCallback Callback, QObject* Owner, bool Once) {
    std::lock_guard lock(RegistryLock);
    const qint64 id = NextID++;
    Entries()[id] = TEntry{std::move(Callback), QPointer<QObject>(Owner), Owner != nullptr, Once};
    if (Owner)
        QObject::connect(Owner, &QObject::destroyed, [id] { TMailCallbackRegistry::Unregister(id); });
    return id;
}

void TMailCallbackRegistry::Unregister(qint64 ID) {
    std::lock_guard lock(RegistryLock);
    Entries().erase(ID);
}

bool TMailCallbackRegistry::IsRegistered(qint64 ID) {
    std::lock_guard lock(RegistryLock);
    const auto it = Entries().find(ID);
    return it != Entries().end() && !(it->second.HasOwner && it->second.Owner.isNull());
}

bool TMailCallbackRegistry::Invoke(qint64 ID, const QVariantList& Args) {
    // Copied out under the lock but run after it: the callback may call Register or Unregister,
    // which take the same non-recursive mutex.
    TMailCallback callback;
    {
        std::lock_guard lock(RegistryLock);
        const auto it = Entries().find(ID);
        const bool live = it != Entries().end() && !(it->second.HasOwner && it->second.Owner.isNull());
        if (!live) {
            if (it != Entries().end()) Entries().erase(it);
        } else {
            callback = it->second.Callback;
            if (it->second.Once) Entries().erase(it);
        }
    }
    if (!callback) {
        WriteMailLogAlways(QStringLiteral("Callback %1 dropped: its caller has gone").arg(ID));
        return false;
    }
    callback(Args);
    return true;
}

void TMailCallbackRegistry::InvokeOnUIThread(qint64 ID, const QVariantList& Args) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        Invoke(ID, Args);
        return;
    }
    QMetaObject::invokeMethod(app, [ID, Args] { Invoke(ID, Args); }, Qt::QueuedConnection);
}

qint64 TMailCallbackRegistry::FromText(const QString& Text) {
    bool ok = false;
    const qint64 id = Text.toLongLong(&ok);
    // "12" gives 12; "-1" and "abc" give 0, which Register never hands out because NextID starts
    // at 1.
    return ok && id > 0 ? id : 0;
}
