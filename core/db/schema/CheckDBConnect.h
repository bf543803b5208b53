#pragma once
// Trying a connection to a server database on a worker thread while the
// calling (user-interface) thread waits behind the status window, which the
// user may cancel.

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

class QEventLoop;

// What the probe found; shared by the probe thread and the waiting caller,
// kept alive by whichever of them is still there.
class TCheckDBConnectState {
public:
    std::atomic<bool> Connected{false};
    std::atomic<bool> ConnectError{false};
    // Set once, before ConnectError.
    QString ErrorText;

    // The wait of the caller, woken when the probe is done (nil once the
    // caller left).
    void SetWaiter(QEventLoop* loop);
    void Done();

private:
    std::mutex FLock;
    QEventLoop* FWaiter = nullptr;
};

class TCheckDBConnectThread {
public:
    // Whether the connection succeeded. Shows the status window with its
    // Cancel button while the probe runs; a connection error is shown
    // (translated as the open translates it) unless the user cancelled.
    static bool Check(const QString& DatabaseName, const QString& UserName, const QString& Password);
    // Starts the probe at once on a thread of its own, which ends by itself.
    TCheckDBConnectThread(const QString& DatabaseName, const QString& UserName, const QString& Password,
                          std::shared_ptr<TCheckDBConnectState> State);
    // Probes still running (tests wait for cancelled ones to end).
    static int Running();

private:
    static void Execute(QString DatabaseName, QString UserName, QString Password,
                        std::shared_ptr<TCheckDBConnectState> State);
};
