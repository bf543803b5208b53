#pragma once
// TMailCallbackRegistry: the live callbacks of queued mail actions. A caller
// registers its callback when it queues an action and puts the number into
// the action's text field; the worker hands its result to that number on
// the user-interface thread. A number whose caller has gone (the owner
// object destroyed, or unregistered) is unknown then, and the result is
// dropped with a log line. Numbers are never reused, and a text field is
// never taken as an address. Any thread.

#include <QString>
#include <QVariantList>
#include <QtGlobal>
#include <functional>

class QObject;

using TMailCallback = std::function<void(const QVariantList& Args)>;

class TMailCallbackRegistry {
public:
    // Owner (optional): the callback goes with it.
    static qint64 Register(TMailCallback Callback, QObject* Owner = nullptr, bool Once = true);
    static void Unregister(qint64 ID);
    static bool IsRegistered(qint64 ID);
    // On the calling thread: runs the callback (a once-only one leaves the
    // registry first); false, logged, when the number is unknown.
    static bool Invoke(qint64 ID, const QVariantList& Args);
    // From a worker: Invoke on the user-interface thread (queued; at once
    // when there is no application object).
    static void InvokeOnUIThread(qint64 ID, const QVariantList& Args);
    // The number of an action's text field; 0 when it is none.
    static qint64 FromText(const QString& Text);
};
