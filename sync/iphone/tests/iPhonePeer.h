#pragma once
// A fake iPhone app for the server's tests: a blocking socket over loopback
// on a thread of its own. It sends what the test scripts, cuts what the
// server sends at "</command>", and answers each message through the
// responder the test gives (on the peer's thread).

#include <QByteArray>
#include <QList>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vexatest {

class TiPhonePeer {
public:
    using TResponder = std::function<QList<QByteArray>(const QByteArray& Message)>;

    explicit TiPhonePeer(quint16 Port, TResponder Responder = {});
    ~TiPhonePeer();
    TiPhonePeer(const TiPhonePeer&) = delete;
    TiPhonePeer& operator=(const TiPhonePeer&) = delete;

    void Send(const QByteArray& Bytes);
    // Each piece its own write, a few milliseconds apart.
    void SendPieces(const QByteArray& Bytes, qsizetype PieceSize);
    void Close();

    bool Connected() const { return FConnected.load(); }
    // True once the server has closed the connection.
    bool Closed() const { return FClosed.load(); }
    QList<QByteArray> Received() const;
    qsizetype ReceivedCount() const;

private:
    void Run(quint16 Port);

    TResponder FResponder;
    mutable std::mutex FLock;
    std::deque<QByteArray> FOutgoing;
    QList<QByteArray> FReceived;
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FClosed{false};
    std::atomic<bool> FStop{false};
    std::atomic<bool> FCloseAsked{false};
    std::thread FThread;
};

// The messages of the phone app, in the shapes the server reads.
QByteArray PhoneMessage(int Type, int Id, const QByteArray& Body = {});
QByteArray DeviceInfoMessage(const QByteArray& UUID = "dev-1", const QByteArray& Now = "<year>2026</year><month>12</month>"
                                                                                     "<day>20</day><hour>11</hour><minute>59</minute><second>0</second>");
// The "opNum" values of a store batch the server sent.
QList<qint64> BatchOpNums(const QByteArray& Message);
// Type and id of a message the server sent; -1 when missing.
int MessageType(const QByteArray& Message);
int MessageId(const QByteArray& Message);

} // namespace vexatest
