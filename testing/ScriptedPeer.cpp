/*
 * Runs a loopback client whose socket is created, used and deleted on a worker thread, while the
 * test calls in from its own. Calls that touch the socket are posted to FContext, which lives on
 * the worker; Connect, Close and the destructor wait for theirs, Send does not. What arrives is
 * recorded under FLock, and FChanged wakes the waiting functions. Connect comes before Send, which
 * drops its bytes while there is no socket.
 */
#include "testing/ScriptedPeer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace vexatest {

ScriptedPeer::ScriptedPeer(QByteArray Terminator)
    : FTerminator(std::move(Terminator)), FThread(std::make_unique<QThread>()), FContext(std::make_unique<QObject>()) {
    // Without this move the blocking calls would be posted to the thread that waits for them and
    // hang.
    FContext->moveToThread(FThread.get());
    FThread->start();
}

ScriptedPeer::~ScriptedPeer() {
    QMetaObject::invokeMethod(
        FContext.get(),
        [this] {
            if (FSocket) {
                // Signals are cut first so that abort does not call back into this object. All
                // this needs the event loop, so it comes before quit.
                QObject::disconnect(FSocket, nullptr, nullptr, nullptr);
                FSocket->abort();
                delete FSocket;
                FSocket = nullptr;
            }
        },
        Qt::BlockingQueuedConnection);
    FThread->quit();
    FThread->wait();
}

bool ScriptedPeer::Connect(quint16 Port, int Ms) {
    bool ok = false;
    QMetaObject::invokeMethod(
        FContext.get(),
        [this, Port, Ms, &ok] {
            FSocket = new QTcpSocket();
            QObject::connect(FSocket, &QTcpSocket::readyRead, FContext.get(), [this] { OnRead(); });
            QObject::connect(FSocket, &QTcpSocket::disconnected, FContext.get(), [this] {
                std::lock_guard guard(FLock);
                FDisconnected = true;
                FChanged.notify_all();
            });
            FSocket->connectToHost(QHostAddress::LocalHost, Port);
            ok = FSocket->waitForConnected(Ms);
            std::lock_guard guard(FLock);
            FConnected = ok;
            FDisconnected = !ok;
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

void ScriptedPeer::SetHandler(Handler H) {
    std::lock_guard guard(FLock);
    FHandler = std::move(H);
}

void ScriptedPeer::Send(const QByteArray& Bytes, int PieceSize) {
    QMetaObject::invokeMethod(
        FContext.get(),
        [this, Bytes, PieceSize] {
            if (!FSocket) return;
            // Ten bytes with PieceSize 4 go out as 4, 4 and 2; with 0 the step is 10, one write.
            const qsizetype step = PieceSize > 0 ? PieceSize : qMax<qsizetype>(1, Bytes.size());
            for (qsizetype at = 0; at < Bytes.size(); at += step) {
                FSocket->write(Bytes.mid(at, step));
                FSocket->flush();
                if (PieceSize > 0) FSocket->waitForBytesWritten(1000);
            }
        },
        Qt::QueuedConnection);
}

void ScriptedPeer::Close() {
    QMetaObject::invokeMethod(
        FContext.get(),
        [this] {
            if (FSocket) FSocket->disconnectFromHost();
        },
        Qt::BlockingQueuedConnection);
}

void ScriptedPeer::OnRead() {
    FBuffer += FSocket->readAll();
    for (;;) {
        const qsizetype at = FBuffer.indexOf(FTerminator);
        if (at < 0) break;
        // With terminator "\n", "A\nB\nC" gives "A\n" and "B\n", and "C" stays buffered for the
        // next read. The terminator must not be empty, or the loop would never end.
        const QByteArray message = FBuffer.left(at + FTerminator.size());
        FBuffer.remove(0, at + FTerminator.size());
        Handler handler;
        {
            std::lock_guard guard(FLock);
            FReceived << message;
            // The copy is called without the lock, so a handler may use Received or SetHandler. It
            // runs on the worker, where Close would wait for itself.
            handler = FHandler;
            FChanged.notify_all();
        }
        if (handler)
            for (const QByteArray& answer : handler(message)) {
                FSocket->write(answer);
                FSocket->flush();
            }
    }
}

QList<QByteArray> ScriptedPeer::Received() const {
    std::lock_guard guard(FLock);
    return FReceived;
}

int ScriptedPeer::ReceivedCount() const {
    std::lock_guard guard(FLock);
    return int(FReceived.size());
}

bool ScriptedPeer::WaitForReceived(int Count, int Ms) const {
    std::unique_lock guard(FLock);
    // Count is the total since construction, so a number already reached returns at once.
    return FChanged.wait_for(guard, std::chrono::milliseconds(Ms), [&] { return FReceived.size() >= Count; });
}

bool ScriptedPeer::WaitForDisconnect(int Ms) const {
    std::unique_lock guard(FLock);
    return FChanged.wait_for(guard, std::chrono::milliseconds(Ms), [&] { return FDisconnected; });
}

bool ScriptedPeer::Disconnected() const {
    std::lock_guard guard(FLock);
    return FDisconnected;
}

} // namespace vexatest
