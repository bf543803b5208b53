#include "sync/iphone/tests/iPhonePeer.h"

#include <QTcpSocket>
#include <QXmlStreamReader>
#include <chrono>

namespace vexatest {

TiPhonePeer::TiPhonePeer(quint16 Port, TResponder Responder) : FResponder(std::move(Responder)) {
    FThread = std::thread([this, Port] { Run(Port); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!FConnected.load() && !FClosed.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TiPhonePeer::~TiPhonePeer() {
    FStop = true;
    if (FThread.joinable()) FThread.join();
}

void TiPhonePeer::Send(const QByteArray& Bytes) {
    std::lock_guard<std::mutex> lock(FLock);
    FOutgoing.push_back(Bytes);
}

void TiPhonePeer::SendPieces(const QByteArray& Bytes, qsizetype PieceSize) {
    std::lock_guard<std::mutex> lock(FLock);
    for (qsizetype at = 0; at < Bytes.size(); at += PieceSize) FOutgoing.push_back(Bytes.mid(at, PieceSize));
}

void TiPhonePeer::Close() { FCloseAsked = true; }

QList<QByteArray> TiPhonePeer::Received() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FReceived;
}

qsizetype TiPhonePeer::ReceivedCount() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FReceived.size();
}

void TiPhonePeer::Run(quint16 Port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), Port);
    if (!socket.waitForConnected(5000)) {
        FClosed = true;
        return;
    }
    FConnected = true;
    QByteArray buffer;
    const QByteArray terminator("</command>");
    while (!FStop.load()) {
        if (FCloseAsked.load()) {
            socket.disconnectFromHost();
            if (socket.state() != QAbstractSocket::UnconnectedState) socket.waitForDisconnected(1000);
            break;
        }
        QByteArray piece;
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (!FOutgoing.empty()) {
                piece = FOutgoing.front();
                FOutgoing.pop_front();
            }
        }
        if (!piece.isEmpty()) {
            socket.write(piece);
            socket.waitForBytesWritten(1000);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (socket.state() != QAbstractSocket::ConnectedState) break;
        if (!socket.waitForReadyRead(10)) {
            if (socket.state() != QAbstractSocket::ConnectedState) break;
            continue;
        }
        buffer.append(socket.readAll());
        for (qsizetype at = buffer.indexOf(terminator); at >= 0; at = buffer.indexOf(terminator)) {
            const QByteArray message = buffer.left(at + terminator.size()).trimmed();
            buffer.remove(0, at + terminator.size());
            {
                std::lock_guard<std::mutex> lock(FLock);
                FReceived.append(message);
            }
            if (FResponder)
                for (const QByteArray& reply : FResponder(message)) {
                    socket.write(reply);
                    socket.waitForBytesWritten(1000);
                }
        }
    }
    FConnected = false;
    FClosed = true;
}

QByteArray PhoneMessage(int Type, int Id, const QByteArray& Body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<command><type>" + QByteArray::number(Type) + "</type><id>" +
           QByteArray::number(Id) + "</id>" + Body + "</command>";
}

QByteArray DeviceInfoMessage(const QByteArray& UUID, const QByteArray& Now) {
    return PhoneMessage(4, 3, "<UUID>" + UUID + "</UUID><name>Test Phone</name><systemVersion>17.2</systemVersion>"
                              "<syncVersion>3</syncVersion><NOW>" + Now + "</NOW>");
}

QList<qint64> BatchOpNums(const QByteArray& Message) {
    QList<qint64> result;
    QXmlStreamReader reader(Message);
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("opNum"))
            result.append(reader.readElementText().toLongLong());
    return result;
}

namespace {
int TopNumber(const QByteArray& Message, QLatin1String Name) {
    QXmlStreamReader reader(Message);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && reader.name() == Name) return reader.readElementText().trimmed().toInt();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return -1;
}
} // namespace

int MessageType(const QByteArray& Message) { return TopNumber(Message, QLatin1String("type")); }
int MessageId(const QByteArray& Message) { return TopNumber(Message, QLatin1String("id")); }

} // namespace vexatest
