#pragma once
// A scripted client of the phone links' servers: a loopback QTcpSocket on a
// thread of its own that connects to the server under test, cuts what it
// receives into messages at a terminator, answers each through the test's
// handler and writes whatever the test tells it to, in the pieces asked for.

#include <QByteArray>
#include <QList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;
class QTcpSocket;
class QObject;

namespace vexatest {

class ScriptedPeer {
public:
    // Answers to one received message, each written as one piece.
    using Handler = std::function<QList<QByteArray>(const QByteArray& Message)>;

    explicit ScriptedPeer(QByteArray Terminator);
    virtual ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    // Connects to 127.0.0.1:Port; true once connected.
    bool Connect(quint16 Port, int Ms = 5000);
    void SetHandler(Handler H);
    // Writes Bytes in pieces of PieceSize (0: one write), each flushed.
    void Send(const QByteArray& Bytes, int PieceSize = 0);
    void Close();

    QList<QByteArray> Received() const;
    int ReceivedCount() const;
    bool WaitForReceived(int Count, int Ms = 10000) const;
    // True when the server closed the connection (or it never was open).
    bool WaitForDisconnect(int Ms = 10000) const;
    bool Disconnected() const;

private:
    void OnRead();

    const QByteArray FTerminator;
    std::unique_ptr<QThread> FThread;
    std::unique_ptr<QObject> FContext;
    QTcpSocket* FSocket = nullptr; // lives on FThread
    QByteArray FBuffer;
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    QList<QByteArray> FReceived;
    Handler FHandler;
    bool FConnected = false;
    bool FDisconnected = false;
};

} // namespace vexatest
