#include "mail/transfer/POP3.h"

#include "core/utils/LangText.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QSslSocket>
#include <climits>
#include <mutex>
#include <sys/socket.h>

namespace {

// Texts of the language file for the failures a user sees.
constexpr int TextNoStartTLS = 17201;
constexpr int TextTLSFailed = 17202;

// RFC 5034: a command with its initial response stays within 255 octets;
// a longer response goes in answer to the empty challenge.
constexpr qsizetype POP3CommandLimit = 253;

std::mutex POP3ResolverLock;
std::function<QString(const QString&)> POP3Resolver;

// The address to connect to for a host name.
QString POP3Address(const QString& Host) {
    std::lock_guard lock(POP3ResolverLock);
    const QString address = POP3Resolver ? POP3Resolver(Host) : QString();
    return address.isEmpty() ? Host : address;
}

QString POP3LangText(int id, const QString& fallback) {
    const QString text = GetLangStr(id);
    return text.isEmpty() ? fallback : text;
}

// The first word of a capability line, upper case.
QString CapabilityName(const QString& Line) {
    const qsizetype blank = Line.indexOf(u' ');
    return (blank < 0 ? Line : Line.left(blank)).toUpper();
}

} // namespace

void SetPOP3HostResolverForTesting(std::function<QString(const QString& Host)> Resolver) {
    std::lock_guard lock(POP3ResolverLock);
    POP3Resolver = std::move(Resolver);
}

TPOP3::TPOP3() = default;

TPOP3::~TPOP3() {
    FSocketFd.store(-1);
    FSocket.reset();
}

void TPOP3::Log(const QString& Line) const {
    if (OnLog) OnLog(Line);
}

bool TPOP3::Connected() const {
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

bool TPOP3::HasCapability(const QString& Name) const {
    const QString name = Name.toUpper();
    for (const QString& line : FCapabilities)
        if (CapabilityName(line) == name) return true;
    return false;
}

void TPOP3::RaiseSocketError(const QString& Doing) {
    if (!FSocket) throw EMailNotConnected(QStringLiteral("Not Connected"));
    const QAbstractSocket::SocketError error = FSocket->error();
    if (error == QAbstractSocket::RemoteHostClosedError || FSocket->state() == QAbstractSocket::UnconnectedState)
        throw EMailClosedSocket(QStringLiteral("Connection Closed Gracefully."));
    throw EMailSocketError(QStringLiteral("Socket Error while %1: %2").arg(Doing, FSocket->errorString()));
}

void TPOP3::Connect() {
    FSocket.reset();
    FBuffer.clear();
    FPos = 0;
    FCapabilities.clear();
    FLoggedIn = false;
    FSocket = std::make_unique<QSslSocket>();
    FSocket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    FSocket->setPeerVerifyName(Host);
    const bool socks4 = Proxy.Type == 2 && !Proxy.Host.isEmpty();
    if (Proxy.Type == 3 && !Proxy.Host.isEmpty())
        FSocket->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, Proxy.Host, quint16(Proxy.Port), Proxy.Username,
                                        Proxy.Password));
    else FSocket->setProxy(QNetworkProxy::NoProxy);
    if (socks4) FSocket->connectToHost(Proxy.Host, quint16(Proxy.Port));
    else if (UseTLS == 2) FSocket->connectToHostEncrypted(POP3Address(Host), quint16(Port), Host);
    else FSocket->connectToHost(POP3Address(Host), quint16(Port));
    if (!FSocket->waitForConnected(ConnectTimeout)) {
        const bool timedOut = FSocket->error() == QAbstractSocket::SocketTimeoutError;
        const QString text = FSocket->errorString();
        FSocket.reset();
        if (timedOut) throw EMailConnectTimeout(QStringLiteral("Connect timed out."));
        throw EMailSocketError(QStringLiteral("Socket Error connecting to %1:%2: %3").arg(Host).arg(Port).arg(text));
    }
    FSocketFd.store(int(FSocket->socketDescriptor()));
    Log(QStringLiteral("POP3: connected to %1:%2").arg(Host).arg(Port));
    if (socks4) {
        Socks4Handshake();
        if (UseTLS == 2) FSocket->startClientEncryption();
    }
    if (UseTLS == 2) WaitEncrypted();
    if (!ReadStatus())
        throw EPOP3Error(FLastReply.startsWith(QLatin1String("-ERR")) ? FLastReply.mid(4).trimmed()
                                                                      : QStringLiteral("Not a POP3 greeting: %1")
                                                                            .arg(FLastReply.left(200)));
    ReadCapabilities();
    if (UseTLS == 1) StartTLS();
    Login();
}

void TPOP3::WaitEncrypted() {
    if (FSocket->waitForEncrypted(ConnectTimeout)) return;
    QStringList reasons;
    for (const QSslError& e : FSocket->sslHandshakeErrors()) reasons.append(e.errorString());
    if (reasons.isEmpty()) reasons.append(FSocket->errorString());
    const QString detail = reasons.join(QStringLiteral("; "));
    FSocket->abort();
    QString text = POP3LangText(TextTLSFailed, QStringLiteral("The secure connection to %s failed: %s"));
    const qsizetype first = text.indexOf(QLatin1String("%s"));
    if (first >= 0) text.replace(first, 2, Host);
    const qsizetype second = text.indexOf(QLatin1String("%s"));
    if (second >= 0) text.replace(second, 2, detail);
    Log(QStringLiteral("POP3: TLS failed: %1").arg(detail));
    throw EMailTLSError(text);
}

// SOCKS4a: the server by name (address 0.0.0.1), the user name as the id.
void TPOP3::Socks4Handshake() {
    QByteArray request;
    request += char(4);
    request += char(1);
    request += char((Port >> 8) & 0xFF);
    request += char(Port & 0xFF);
    request += QByteArray("\0\0\0\x01", 4);
    request += Proxy.Username.toUtf8() + '\0';
    request += Host.toUtf8() + '\0';
    if (FSocket->write(request) != request.size()) RaiseSocketError(QStringLiteral("writing"));
    while (FSocket->bytesToWrite() > 0)
        if (!FSocket->waitForBytesWritten(ReadTimeout)) RaiseSocketError(QStringLiteral("writing"));
    while (FBuffer.size() < 8)
        if (!Fill()) throw EMailReadTimeout(QStringLiteral("Read timed out."));
    const QByteArray reply = FBuffer.left(8);
    FBuffer.remove(0, 8);
    if (reply[1] != char(0x5A)) {
        FSocket->abort();
        throw EMailSocketError(QStringLiteral("Socket Error: the SOCKS4 proxy refused the connection to %1:%2")
                                   .arg(Host)
                                   .arg(Port));
    }
}

void TPOP3::ReadCapabilities() {
    FCapabilities.clear();
    if (!SendCmd("CAPA")) return; // a server of RFC 1939 alone
    for (const QByteArray& line : ReadLines()) FCapabilities.append(QString::fromUtf8(line).trimmed());
}

void TPOP3::StartTLS() {
    // Without a capability list the server is asked all the same; with one
    // that lacks STLS the login is refused before anything is sent.
    const QString refused = POP3LangText(
        TextNoStartTLS, QStringLiteral("The server does not offer STARTTLS, so the login was refused: the password "
                                       "would travel over the network in the clear."));
    if (!FCapabilities.isEmpty() && !HasCapability(QStringLiteral("STLS"))) throw EMailTLSError(refused);
    if (!SendCmd("STLS")) throw EMailTLSError(refused);
    // Nothing the server sent in the clear after its answer counts.
    FBuffer.clear();
    FPos = 0;
    FSocket->startClientEncryption();
    WaitEncrypted();
    ReadCapabilities();
}

void TPOP3::Login() {
    if (!SASLMechanism.isEmpty()) {
        const QByteArray encoded = SASLInitialResponse.toBase64();
        const QByteArray command = "AUTH " + SASLMechanism;
        const QString logText = QStringLiteral("AUTH %1 ***").arg(QString::fromLatin1(SASLMechanism));
        bool ok = false;
        if (command.size() + 1 + encoded.size() <= POP3CommandLimit) {
            ok = SendCmd(command + ' ' + (encoded.isEmpty() ? QByteArray("=") : encoded), logText);
        } else {
            ok = SendCmd(command, logText);
            if (!ok && FLastReply.startsWith(u'+') && !FLastReply.startsWith(QLatin1String("+OK"))) {
                WriteLine(encoded, QStringLiteral("***"));
                ok = ReadStatus();
            }
        }
        if (!ok && FLastReply.startsWith(u'+') && !FLastReply.startsWith(QLatin1String("+OK"))) {
            // A refusal with details (XOAUTH2 sends them as a challenge): an
            // empty answer ends the exchange and the server sends the refusal.
            Log(QStringLiteral("POP3: %1 refused: %2")
                    .arg(QString::fromLatin1(SASLMechanism),
                         QString::fromUtf8(QByteArray::fromBase64(FLastReply.mid(1).trimmed().toLatin1()))));
            WriteLine(QByteArray(), QStringLiteral("(empty)"));
            ok = ReadStatus();
        }
        if (!ok) throw EPOP3Error(FLastReply.mid(FLastReply.startsWith(QLatin1String("-ERR")) ? 4 : 0).trimmed());
        FLoggedIn = true;
        return;
    }
    if (!SendCmd("USER " + Username.toUtf8()) ||
        !SendCmd("PASS " + Password.toUtf8(), QStringLiteral("PASS ***")))
        throw EPOP3Error(FLastReply.mid(FLastReply.startsWith(QLatin1String("-ERR")) ? 4 : 0).trimmed());
    FLoggedIn = true;
}

void TPOP3::ForceDisconnect() {
    const int fd = FSocketFd.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

bool TPOP3::Disconnect() {
    if (!FSocket) return false;
    bool ok = false;
    try {
        if (Connected()) ok = SendCmd("QUIT");
    } catch (const std::exception& e) {
        Log(QStringLiteral("POP3: QUIT failed: %1").arg(QString::fromUtf8(e.what())));
    }
    FSocketFd.store(-1);
    FSocket->abort();
    FSocket.reset();
    FLoggedIn = false;
    return ok;
}

void TPOP3::WriteLine(const QByteArray& Line, const QString& LogText) {
    if (!FSocket || FSocket->state() != QAbstractSocket::ConnectedState)
        throw EMailNotConnected(QStringLiteral("Not Connected"));
    const QByteArray bytes = Line + "\r\n";
    if (FSocket->write(bytes) != bytes.size()) RaiseSocketError(QStringLiteral("writing"));
    while (FSocket->bytesToWrite() > 0 || FSocket->encryptedBytesToWrite() > 0)
        if (!FSocket->waitForBytesWritten(ReadTimeout)) RaiseSocketError(QStringLiteral("writing"));
    Log(QStringLiteral("POP3> %1").arg(LogText.isEmpty() ? QString::fromUtf8(Line.left(500)) : LogText));
}

bool TPOP3::Fill() {
    QDeadlineTimer deadline(ReadTimeout);
    for (;;) {
        if (!FSocket) throw EMailNotConnected(QStringLiteral("Not Connected"));
        if (FSocket->bytesAvailable() > 0) {
            FBuffer += FSocket->readAll();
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

QByteArray TPOP3::ReadLn() {
    qsizetype searched = FPos;
    for (;;) {
        const qsizetype lf = FBuffer.indexOf('\n', searched);
        const qsizetype limit = MaxLine + 1; // the line and its CR
        if (lf >= 0 && lf - FPos <= limit) {
            QByteArray line = FBuffer.mid(FPos, lf - FPos);
            FPos = lf + 1;
            if (FPos >= FBuffer.size()) {
                FBuffer.clear();
                FPos = 0;
            }
            if (line.endsWith('\r')) line.chop(1);
            return line;
        }
        if (lf >= 0 || FBuffer.size() - FPos > limit) {
            ForceDisconnect();
            throw EPOP3Error(QStringLiteral("The server sent a line longer than %1 bytes").arg(MaxLine));
        }
        // What was read stays; the bytes before it go before the buffer grows.
        if (FPos > 0) {
            FBuffer.remove(0, FPos);
            FPos = 0;
        }
        searched = FBuffer.size();
        if (!Fill()) {
            Log(QStringLiteral("POP3: read timed out"));
            throw EMailReadTimeout(QStringLiteral("Read timed out."));
        }
    }
}

bool TPOP3::ReadStatus() {
    const QByteArray line = ReadLn();
    FLastReply = QString::fromUtf8(line);
    Log(QStringLiteral("POP3< %1").arg(FLastReply.left(500)));
    if (line.startsWith("+OK")) return true;
    if (line.startsWith("-ERR") || line.startsWith('+')) return false; // "+" alone: a SASL challenge
    ForceDisconnect();
    throw EPOP3Error(QStringLiteral("Not a POP3 reply: %1").arg(FLastReply.left(200)));
}

bool TPOP3::SendCmd(const QByteArray& Command, const QString& LogText) {
    WriteLine(Command, LogText);
    return ReadStatus();
}

QList<QByteArray> TPOP3::ReadLines() {
    QList<QByteArray> lines;
    for (;;) {
        QByteArray line = ReadLn();
        if (line == ".") return lines;
        if (line.startsWith('.')) line.remove(0, 1);
        lines.append(std::move(line));
    }
}

int TPOP3::CheckMessages() {
    if (!SendCmd("STAT")) throw EPOP3Error(FLastReply.mid(4).trimmed());
    const QList<QByteArray> words = FLastReply.toUtf8().split(' ');
    bool ok = false;
    const int count = words.size() > 1 ? words[1].toInt(&ok) : 0;
    if (!ok || count < 0) throw EPOP3Error(QStringLiteral("Not a STAT reply: %1").arg(FLastReply.left(200)));
    return count;
}

bool TPOP3::UIDL(QList<QByteArray>& Lines) {
    Lines.clear();
    if (!SendCmd("UIDL")) return false;
    Lines = ReadLines();
    return true;
}

bool TPOP3::List(QList<QByteArray>& Lines) {
    Lines.clear();
    if (!SendCmd("LIST")) return false;
    Lines = ReadLines();
    return true;
}

bool TPOP3::ListAll(QList<QByteArray>& UIDLLines, QList<QByteArray>& Sizes, const std::function<void()>& Meanwhile) {
    UIDLLines.clear();
    Sizes.clear();
    if (!HasCapability(QStringLiteral("PIPELINING"))) {
        if (Meanwhile) Meanwhile();
        if (!UIDL(UIDLLines)) return false;
        if (!List(Sizes)) Sizes.clear();
        return true;
    }
    WriteLine("UIDL");
    WriteLine("LIST");
    // The answers are read even when Meanwhile fails, so that the session
    // stays in step for its QUIT.
    std::exception_ptr failed;
    try {
        if (Meanwhile) Meanwhile();
    } catch (...) {
        failed = std::current_exception();
    }
    const bool uidl = ReadStatus();
    if (uidl) UIDLLines = ReadLines();
    const QString uidlReply = FLastReply;
    if (ReadStatus()) Sizes = ReadLines();
    if (!uidl) FLastReply = uidlReply;
    if (failed) std::rethrow_exception(failed);
    return uidl;
}

bool TPOP3::Retrieve(int Number, QByteArray& Message) {
    Message.clear();
    if (!SendCmd("RETR " + QByteArray::number(Number))) return false;
    if (OnWork) OnWork(0);
    for (;;) {
        const QByteArray line = ReadLn();
        if (line == ".") break;
        Message += line.startsWith('.') ? QByteArrayView(line).sliced(1) : QByteArrayView(line);
        Message += "\r\n";
        if (OnWork) OnWork(Message.size());
    }
    return true;
}

bool TPOP3::Delete(int Number) {
    return SendCmd("DELE " + QByteArray::number(Number));
}
