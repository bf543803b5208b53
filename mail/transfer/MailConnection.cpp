/*
 * Runs a blocking mail connection over a QSslSocket: it connects, directly or through a proxy,
 * sets up TLS, and then writes and reads with time limits. Received bytes are appended to FBuffer
 * by TakeFromSocket, and FPos marks the first unread one; ReadLine and ReadBytes consume from
 * there and call Fill when more is needed. Failures are thrown as EMail exceptions, most of them
 * after ConnectionBroken has been called. FSocketFd holds the bare descriptor so that
 * ForceDisconnect can end a wait without using the socket object.
 */
#include "mail/transfer/MailConnection.h"

#include "core/utils/LangText.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <mutex>
#include <sys/socket.h>

namespace {

constexpr int TextTLSFailed = 17202;

std::mutex ConnectAddressLock;
std::function<QString(const QString&)> ConnectAddress;

// The map runs under the lock, so it must not call SetConnectAddressForTesting itself. An empty
// answer means Host is used as it stands.
QString ConnectAddressOf(const QString& Host) {
    std::lock_guard lock(ConnectAddressLock);
    const QString address = ConnectAddress ? ConnectAddress(Host) : QString();
    return address.isEmpty() ? Host : address;
}

} // namespace

void TMailConnection::SetConnectAddressForTesting(std::function<QString(const QString& Host)> Map) {
    std::lock_guard lock(ConnectAddressLock);
    ConnectAddress = std::move(Map);
}

TMailConnection::TMailConnection(QString Name, int DefaultPort) : Port(DefaultPort), FName(std::move(Name)) {}

TMailConnection::~TMailConnection() {
    FSocketFd.store(-1);
    FSocket.reset();
}

void TMailConnection::Log(const QString& Line) const {
    if (OnLog) OnLog(Line);
}

bool TMailConnection::SocketOpen() const {
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

// The order matters: proxy choice, TCP connection, SOCKS4 request, then TLS. A connection already
// open is dropped first.
void TMailConnection::OpenSocket() {
    CloseSocket();
    FTLSActive = false;
    const QString address = ConnectAddressOf(Host);
    FSocket = std::make_unique<QSslSocket>();
    FSocket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    // The certificate must match Host even when the socket connects to a mapped address or, with
    // SOCKS4, to the proxy.
    FSocket->setPeerVerifyName(Host);
    const bool socks4 = Proxy.Type == 2 && !Proxy.Host.isEmpty();
    // A proxy type other than 2 or 3, or an empty proxy host, gives a direct connection; NoProxy
    // also overrides a proxy set for the whole application.
    if (Proxy.Type == 3 && !Proxy.Host.isEmpty())
        FSocket->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, Proxy.Host, quint16(Proxy.Port), Proxy.Username,
                                        Proxy.Password));
    else FSocket->setProxy(QNetworkProxy::NoProxy);
    // SOCKS4 is not Qt's: the socket goes to the proxy, which is asked for
    // the server before any TLS.
    if (socks4) FSocket->connectToHost(Proxy.Host, quint16(Proxy.Port));
    else if (UseTLS == 2) FSocket->connectToHostEncrypted(address, quint16(Port), Host);
    else FSocket->connectToHost(address, quint16(Port));
    if (!FSocket->waitForConnected(ConnectTimeout)) {
        const bool timedOut = FSocket->error() == QAbstractSocket::SocketTimeoutError;
        // Read before the reset, which destroys the socket that holds it.
        const QString text = FSocket->errorString();
        FSocket.reset();
        if (timedOut) throw EMailConnectTimeout(QStringLiteral("Connect timed out."));
        throw EMailSocketError(QStringLiteral("Socket Error connecting to %1:%2: %3").arg(Host).arg(Port).arg(text));
    }
    // Commands are short and each waits for its answer: none is held back
    // for the acknowledgement of the one before.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    FSocketFd.store(int(FSocket->socketDescriptor()));
    Log(QStringLiteral("%1: connected to %2:%3").arg(FName, Host).arg(Port));
    if (socks4) {
        Socks4Handshake();
        if (UseTLS == 2) FSocket->startClientEncryption();
    }
    if (UseTLS == 2) WaitEncrypted();
}

void TMailConnection::CloseSocket() {
    FSocketFd.store(-1);
    if (FSocket) FSocket->abort();
    FSocket.reset();
    // Unread bytes of the old connection would otherwise be taken for answers on the next one.
    FBuffer.clear();
    FPos = 0;
}

void TMailConnection::StartSocketTLS() {
    // Bytes that came before the handshake were sent in plain text; left in the buffer, they would
    // be read later as if they had come over TLS.
    DiscardInput();
    FSocket->startClientEncryption();
    WaitEncrypted();
}

void TMailConnection::WaitEncrypted() {
    if (FSocket->waitForEncrypted(ConnectTimeout)) {
        FTLSActive = true;
        return;
    }
    // Certificate errors are preferred, as they say more; a failure without them, such as a
    // timeout, gives the socket's own text. Both are read before the abort.
    QStringList reasons;
    for (const QSslError& e : FSocket->sslHandshakeErrors()) reasons.append(e.errorString());
    if (reasons.isEmpty()) reasons.append(FSocket->errorString());
    const QString detail = reasons.join(QStringLiteral("; "));
    FSocket->abort();
    ConnectionBroken();
    QString text = GetLangStr(TextTLSFailed);
    if (text.isEmpty()) text = QStringLiteral("The secure connection to %s failed: %s");
    const qsizetype first = text.indexOf(QLatin1String("%s"));
    if (first >= 0) text.replace(first, 2, Host);
    const qsizetype second = text.indexOf(QLatin1String("%s"));
    if (second >= 0) text.replace(second, 2, detail);
    Log(QStringLiteral("%1: TLS failed: %2").arg(FName, detail));
    throw EMailTLSError(text);
}

// SOCKS4a: the server by name (address 0.0.0.1), the user name as the id.
void TMailConnection::Socks4Handshake() {
    QByteArray request;
    request += char(4);
    request += char(1);
    // High byte first: port 993 is 0x03E1 and goes out as 03 and E1.
    request += char((Port >> 8) & 0xFF);
    request += char(Port & 0xFF);
    // The length is given because a plain C string would end at the first zero byte.
    request += QByteArray("\0\0\0\x01", 4);
    request += Proxy.Username.toUtf8() + '\0';
    request += Host.toUtf8() + '\0';
    WriteRaw(request);
    // Fill may have taken more than these 8 bytes; what the server sent behind them stays in
    // FBuffer for the first ReadLine.
    const QByteArray reply = ReadBytes(8);
    if (reply.size() != 8 || reply[1] != char(0x5A)) {
        FSocket->abort();
        throw EMailSocketError(
            QStringLiteral("Socket Error: the SOCKS4 proxy refused the connection to %1:%2").arg(Host).arg(Port));
    }
}

void TMailConnection::ForceDisconnect() {
    const int fd = FSocketFd.load();
    // Shuts the connection down but does not close the descriptor, which still belongs to the
    // socket object; a blocked read or write then wakes and finds the connection ended.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// Leaves by an exception in each case, so callers need no return after it.
void TMailConnection::RaiseSocketError(const QString& Doing) {
    ConnectionBroken();
    if (!FSocket) throw EMailNotConnected(QStringLiteral("Not Connected"));
    const QAbstractSocket::SocketError error = FSocket->error();
    if (error == QAbstractSocket::RemoteHostClosedError || FSocket->state() == QAbstractSocket::UnconnectedState)
        throw EMailClosedSocket(QStringLiteral("Connection Closed Gracefully."));
    throw EMailSocketError(QStringLiteral("Socket Error while %1: %2").arg(Doing, FSocket->errorString()));
}

void TMailConnection::RaiseLineTooLong(qsizetype MaxLine) {
    throw EMailSocketError(QStringLiteral("The server sent a line longer than %1 bytes").arg(MaxLine));
}

void TMailConnection::WriteRaw(const QByteArray& Bytes) {
    if (!SocketOpen()) {
        ConnectionBroken();
        throw EMailNotConnected(QStringLiteral("Not Connected"));
    }
    if (FSocket->write(Bytes) != Bytes.size()) RaiseSocketError(QStringLiteral("writing"));
    // Under TLS the plain buffer can be empty while encrypted bytes still wait, so both are
    // checked. ReadTimeout limits each wait, not the whole write.
    while (FSocket->bytesToWrite() > 0 || FSocket->encryptedBytesToWrite() > 0)
        if (!FSocket->waitForBytesWritten(ReadTimeout)) RaiseSocketError(QStringLiteral("writing"));
}

// True once at least one byte was added, false when the time is up, an exception when the
// connection has ended. A negative TimeoutMs means ReadTimeout; 0 takes what is there without
// waiting.
bool TMailConnection::Fill(int TimeoutMs) {
    QDeadlineTimer deadline(TimeoutMs < 0 ? ReadTimeout : TimeoutMs);
    for (;;) {
        if (!FSocket) throw EMailNotConnected(QStringLiteral("Not Connected"));
        // Tested before the state, so that the last bytes of a server that has already hung up are
        // still delivered.
        if (FSocket->bytesAvailable() > 0) {
            TakeFromSocket();
            return true;
        }
        if (FSocket->state() != QAbstractSocket::ConnectedState) RaiseSocketError(QStringLiteral("reading"));
        const qint64 left = deadline.remainingTime();
        if (left == 0) return false;
        if (!FSocket->waitForReadyRead(int(std::min<qint64>(left, INT_MAX)))) {
            if (FSocket->bytesAvailable() > 0) continue;
            if (FSocket->state() != QAbstractSocket::ConnectedState) RaiseSocketError(QStringLiteral("reading"));
            if (FSocket->error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired()) return false;
        }
    }
}

// The bytes before the read position go before the buffer grows.
void TMailConnection::Compact() {
    if (FPos == 0) return;
    FBuffer.remove(0, FPos);
    FPos = 0;
}

namespace {
// A buffer emptied keeps up to this much of its memory for the next reads.
constexpr qsizetype KeptBufferBytes = 1 << 20;
} // namespace

// What the socket holds goes straight behind the bytes kept: a stream of
// answers reuses the buffer's memory rather than taking (and faulting in)
// fresh memory for every read.
void TMailConnection::TakeFromSocket() {
    Compact();
    const qint64 available = FSocket->bytesAvailable();
    if (available <= 0) return;
    const qsizetype at = FBuffer.size();
    FBuffer.resize(at + qsizetype(available));
    const qint64 got = FSocket->read(FBuffer.data() + at, available);
    // Cuts the buffer to what was really read: 100 bytes kept, 50 expected and 40 read leave 140.
    // A failed read returns -1 and leaves the 100.
    FBuffer.resize(at + qsizetype(std::max<qint64>(got, 0)));
}

void TMailConnection::EmptyBuffer() {
    // One very large answer thus does not hold its memory for the rest of the connection.
    if (FBuffer.capacity() > KeptBufferBytes) FBuffer = QByteArray();
    else FBuffer.resize(0);
    FPos = 0;
}

// Returns the line without its LF and one CR before it; a bare LF also ends a line. On a timeout
// the part already received stays buffered.
QByteArray TMailConnection::ReadLine(qsizetype MaxLine, int TimeoutMs) {
    qsizetype searched = FPos;
    const qsizetype limit = MaxLine + 1; // the line and its CR
    for (;;) {
        const qsizetype lf = FBuffer.indexOf('\n', searched);
        if (lf >= 0 && lf - FPos <= limit) {
            QByteArray line = FBuffer.mid(FPos, lf - FPos);
            FPos = lf + 1;
            if (FPos >= FBuffer.size()) EmptyBuffer();
            if (line.endsWith('\r')) line.chop(1);
            return line;
        }
        // With MaxLine 1000 the limit is 1001. More unread bytes than that without an LF already
        // fail, so an endless line cannot grow the buffer further.
        if (lf >= 0 || FBuffer.size() - FPos > limit) {
            // The rest of the line is still to come and would be read as a new answer, so the
            // connection is given up.
            ConnectionBroken();
            ForceDisconnect();
            RaiseLineTooLong(MaxLine);
        }
        // Counted from FPos, because Fill moves the unread bytes to the front: 20 unread bytes
        // without an LF let the next search start at 20, not at the beginning.
        searched = FBuffer.size() - FPos;
        if (!Fill(TimeoutMs)) {
            Log(QStringLiteral("%1: read timed out").arg(FName));
            throw EMailReadTimeout(QStringLiteral("Read timed out."));
        }
        searched += FPos; // Fill moved what was kept to the front
    }
}

// Each Fill gets the full ReadTimeout, so a long transfer fails only when nothing arrives for that
// long.
QByteArray TMailConnection::ReadBytes(qint64 Count) {
    while (FBuffer.size() - FPos < Count)
        if (!Fill()) throw EMailReadTimeout(QStringLiteral("Read timed out."));
    QByteArray out = FBuffer.mid(FPos, Count);
    FPos += Count;
    if (FPos >= FBuffer.size()) EmptyBuffer();
    return out;
}

// Sees only FBuffer; bytes still in the socket count after TakeAvailable or Fill has fetched them.
bool TMailConnection::LineBuffered() const {
    return FBuffer.indexOf('\n', FPos) >= 0;
}

void TMailConnection::TakeAvailable() {
    if (!FSocket || FSocket->bytesAvailable() <= 0) return;
    TakeFromSocket();
}

// Empties both places where input can wait, the buffer and the socket.
void TMailConnection::DiscardInput() {
    FBuffer.clear();
    FPos = 0;
    if (FSocket && FSocket->bytesAvailable() > 0) FSocket->readAll();
}
