#include "mail/transfer/SMTP.h"

#include "core/utils/LangText.h"
#include "mail/transfer/MailErrors.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QSslSocket>
#include <climits>
#include <sys/socket.h>

namespace {

// A reply line longer than this, or a reply of more lines, ends the
// connection: no server needs them, and a broken one must not fill memory.
constexpr qsizetype MaxSMTPLine = 1024 * 1024;
constexpr int MaxSMTPReplyLines = 1000;
// Message text goes out in pieces of this size, counted for the progress.
constexpr qsizetype SMTPWriteChunk = 64 * 1024;

constexpr int SMTPTextNoStartTLS = 17201;
constexpr int SMTPTextTLSFailed = 17202;
constexpr int SMTPTextNoAuthMechanism = 17215;

QString SMTPLangText(int id, const QString& fallback) {
    const QString text = GetLangStr(id);
    return text.isEmpty() ? fallback : text;
}

bool SMTPHasEightBit(const QByteArray& Text) {
    for (char c : Text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The message text with CR LF line ends, every line that begins with "."
// given a second one (RFC 5321 4.5.2) and the closing "." line.
QByteArray SMTPDotStuffed(const QByteArray& Data) {
    QByteArray out;
    out.reserve(Data.size() + Data.size() / 50 + 8);
    qsizetype start = 0;
    while (start < Data.size()) {
        qsizetype lf = Data.indexOf('\n', start);
        const qsizetype end = lf < 0 ? Data.size() : lf;
        qsizetype lineEnd = end;
        if (lineEnd > start && Data[lineEnd - 1] == '\r') --lineEnd;
        if (Data[start] == '.') out += '.';
        out.append(Data.constData() + start, lineEnd - start);
        out += "\r\n";
        start = end + 1;
    }
    out += ".\r\n";
    return out;
}

std::function<QString(const QString&)>& SMTPConnectAddress() {
    static std::function<QString(const QString&)> map;
    return map;
}

} // namespace

void TSMTP::SetConnectAddressForTesting(std::function<QString(const QString& Host)> Map) {
    SMTPConnectAddress() = std::move(Map);
}

TSMTP::TSMTP() = default;

TSMTP::~TSMTP() {
    FSocketFd.store(-1);
    FSocket.reset();
}

void TSMTP::Log(const QString& Line) const {
    if (OnLog) OnLog(Line);
}

bool TSMTP::Connected() const {
    return FSocket && FSocket->state() == QAbstractSocket::ConnectedState;
}

bool TSMTP::HasCapability(const QString& Name) const {
    const QString upper = Name.toUpper();
    for (const QString& c : FCapabilities)
        if (c == upper || c.startsWith(upper + u' ') || c.startsWith(upper + u'=')) return true;
    return false;
}

QStringList TSMTP::AuthMechanisms() const {
    QStringList out;
    for (const QString& c : FCapabilities)
        if (c.startsWith(QLatin1String("AUTH ")) || c.startsWith(QLatin1String("AUTH=")))
            for (const QString& m : c.mid(5).split(u' ', Qt::SkipEmptyParts))
                if (!out.contains(m)) out.append(m);
    return out;
}

QByteArray TSMTP::EffectiveHeloName() const {
    const QString name = HeloName.trimmed();
    if (name.isEmpty() || name == QLatin1String("[]")) return QByteArrayLiteral("[127.0.0.1]");
    return name.toUtf8();
}

void TSMTP::RaiseSocketError(const QString& Doing) {
    if (!FSocket) throw EMailNotConnected(QStringLiteral("Not Connected"));
    const QAbstractSocket::SocketError error = FSocket->error();
    if (error == QAbstractSocket::RemoteHostClosedError || FSocket->state() == QAbstractSocket::UnconnectedState)
        throw EMailClosedSocket(QStringLiteral("Connection Closed Gracefully."));
    throw EMailSocketError(QStringLiteral("Socket Error while %1: %2").arg(Doing, FSocket->errorString()));
}

void TSMTP::Connect() {
    FSocket.reset();
    FBuffer.clear();
    FCapabilities.clear();
    FTLSActive = false;
    FExtended = false;
    FSocket = std::make_unique<QSslSocket>();
    FSocket->setPeerVerifyMode(QSslSocket::VerifyPeer);
    FSocket->setPeerVerifyName(Host);
    const bool socks4 = Proxy.Type == 2 && !Proxy.Host.isEmpty();
    if (Proxy.Type == 3 && !Proxy.Host.isEmpty())
        FSocket->setProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, Proxy.Host, quint16(Proxy.Port), Proxy.Username,
                                        Proxy.Password));
    else FSocket->setProxy(QNetworkProxy::NoProxy);
    QString address = SMTPConnectAddress() ? SMTPConnectAddress()(Host) : QString();
    if (address.isEmpty()) address = Host;
    if (socks4) FSocket->connectToHost(Proxy.Host, quint16(Proxy.Port));
    else if (UseTLS == 2) FSocket->connectToHostEncrypted(address, quint16(Port), Host);
    else FSocket->connectToHost(address, quint16(Port));
    if (!FSocket->waitForConnected(ConnectTimeout)) {
        const bool timedOut = FSocket->error() == QAbstractSocket::SocketTimeoutError;
        const QString text = FSocket->errorString();
        FSocket.reset();
        if (timedOut) throw EMailConnectTimeout(QStringLiteral("Connect timed out."));
        throw EMailSocketError(QStringLiteral("Socket Error connecting to %1:%2: %3").arg(Host).arg(Port).arg(text));
    }
    FSocketFd.store(int(FSocket->socketDescriptor()));
    Log(QStringLiteral("SMTP: connected to %1:%2").arg(Host).arg(Port));
    if (socks4) {
        Socks4Handshake();
        if (UseTLS == 2) FSocket->startClientEncryption();
    }
    if (UseTLS == 2) WaitEncrypted();
    Expect(ReadReply(), '2');
    Greet();
    if (UseTLS == 1) {
        if (!HasCapability(QStringLiteral("STARTTLS")))
            throw EMailTLSError(SMTPLangText(
                SMTPTextNoStartTLS, QStringLiteral("The server does not offer STARTTLS; the login is refused so that the "
                                               "password does not travel in the clear.")));
        StartTLS();
    }
}

void TSMTP::Greet() {
    const QByteArray name = EffectiveHeloName();
    FCapabilities.clear();
    TSMTPReply reply = SendCmd("EHLO " + name);
    if (reply.Code == 421) Expect(reply, '2');
    if (reply.Code / 100 == 2) {
        FExtended = true;
        for (qsizetype i = 1; i < reply.Lines.size(); ++i) FCapabilities.append(reply.Lines[i].trimmed().toUpper());
        return;
    }
    // A server of the old protocol: HELO, and no extensions.
    FExtended = false;
    Expect(SendCmd("HELO " + name), '2');
}

void TSMTP::WaitEncrypted() {
    if (FSocket->waitForEncrypted(ConnectTimeout)) {
        FTLSActive = true;
        return;
    }
    QStringList reasons;
    for (const QSslError& e : FSocket->sslHandshakeErrors()) reasons.append(e.errorString());
    if (reasons.isEmpty()) reasons.append(FSocket->errorString());
    const QString detail = reasons.join(QStringLiteral("; "));
    FSocket->abort();
    QString text = SMTPLangText(SMTPTextTLSFailed, QStringLiteral("The secure connection to %s failed: %s"));
    text.replace(text.indexOf(QLatin1String("%s")), 2, Host);
    const qsizetype second = text.indexOf(QLatin1String("%s"));
    if (second >= 0) text.replace(second, 2, detail);
    Log(QStringLiteral("SMTP: TLS failed: %1").arg(detail));
    throw EMailTLSError(text);
}

// SOCKS4a: the server by name (address 0.0.0.1), the user name as the id.
void TSMTP::Socks4Handshake() {
    QByteArray request;
    request += char(4);
    request += char(1);
    request += char((Port >> 8) & 0xFF);
    request += char(Port & 0xFF);
    request += QByteArray("\0\0\0\x01", 4);
    request += Proxy.Username.toUtf8() + '\0';
    request += Host.toUtf8() + '\0';
    WriteRaw(request);
    const QByteArray reply = ReadBytes(8);
    if (reply.size() != 8 || reply[1] != char(0x5A)) {
        FSocket->abort();
        throw EMailSocketError(
            QStringLiteral("Socket Error: the SOCKS4 proxy refused the connection to %1:%2").arg(Host).arg(Port));
    }
}

void TSMTP::StartTLS() {
    const TSMTPReply reply = SendCmd("STARTTLS");
    if (reply.Code != 220) {
        if (reply.Code == 421) Expect(reply, '2');
        throw EMailTLSError(QStringLiteral("STARTTLS refused: %1 %2").arg(reply.Code).arg(reply.Text()));
    }
    FBuffer.clear(); // nothing sent in the clear after the answer counts
    FSocket->startClientEncryption();
    WaitEncrypted();
    // RFC 3207 4.2: what the server said before TLS is forgotten.
    Greet();
}

void TSMTP::ForceDisconnect() {
    const int fd = FSocketFd.load();
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TSMTP::Disconnect() {
    if (!FSocket) return;
    try {
        if (Connected()) SendCmd("QUIT");
    } catch (const std::exception& e) {
        Log(QStringLiteral("SMTP: QUIT failed: %1").arg(QString::fromUtf8(e.what())));
    }
    FSocketFd.store(-1);
    FSocket->abort();
    FSocket.reset();
    FCapabilities.clear();
}

void TSMTP::WriteRaw(const QByteArray& Bytes) {
    if (!FSocket || FSocket->state() != QAbstractSocket::ConnectedState)
        throw EMailNotConnected(QStringLiteral("Not Connected"));
    if (FSocket->write(Bytes) != Bytes.size()) RaiseSocketError(QStringLiteral("writing"));
    while (FSocket->bytesToWrite() > 0 || FSocket->encryptedBytesToWrite() > 0) {
        if (!FSocket->waitForBytesWritten(ReadTimeout)) RaiseSocketError(QStringLiteral("writing"));
    }
}

bool TSMTP::Fill(int TimeoutMs) {
    QDeadlineTimer deadline(TimeoutMs);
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

QByteArray TSMTP::ReadLn() {
    qsizetype searched = 0;
    for (;;) {
        const qsizetype lf = FBuffer.indexOf('\n', searched);
        if (lf >= 0 && lf <= MaxSMTPLine) {
            QByteArray line = FBuffer.left(lf);
            FBuffer.remove(0, lf + 1);
            if (line.endsWith('\r')) line.chop(1);
            return line;
        }
        if (lf > MaxSMTPLine || FBuffer.size() > MaxSMTPLine) {
            ForceDisconnect();
            throw ESMTPReplyError(0, QStringLiteral("The server sent a line longer than %1 bytes").arg(MaxSMTPLine));
        }
        searched = FBuffer.size();
        if (!Fill(ReadTimeout)) {
            Log(QStringLiteral("SMTP: read timed out"));
            throw EMailReadTimeout(QStringLiteral("Read timed out."));
        }
    }
}

QByteArray TSMTP::ReadBytes(qint64 Count) {
    while (FBuffer.size() < Count) {
        if (!Fill(ReadTimeout)) throw EMailReadTimeout(QStringLiteral("Read timed out."));
    }
    QByteArray out = FBuffer.left(Count);
    FBuffer.remove(0, Count);
    return out;
}

// A reply: lines "ddd-text" up to the line "ddd text" (or "ddd"), all with
// the same code (RFC 5321 4.2.1).
TSMTPReply TSMTP::ReadReply() {
    TSMTPReply reply;
    for (;;) {
        const QByteArray line = ReadLn();
        Log(QStringLiteral("SMTP< %1").arg(QString::fromUtf8(line.left(500))));
        bool ok = line.size() >= 3;
        const int code = ok ? line.left(3).toInt(&ok) : 0;
        if (!ok || code < 100 || code > 599 || (line.size() > 3 && line[3] != '-' && line[3] != ' ')) {
            ForceDisconnect();
            throw ESMTPReplyError(0, QStringLiteral("Not an SMTP reply: %1").arg(QString::fromUtf8(line.left(200))));
        }
        if (reply.Code != 0 && code != reply.Code) {
            ForceDisconnect();
            throw ESMTPReplyError(0, QStringLiteral("The server's reply changed its code: %1")
                                         .arg(QString::fromUtf8(line.left(200))));
        }
        reply.Code = code;
        reply.Lines.append(QString::fromUtf8(line.mid(4)));
        if (line.size() == 3 || line[3] == ' ') return reply;
        if (reply.Lines.size() >= MaxSMTPReplyLines) {
            ForceDisconnect();
            throw ESMTPReplyError(0,
                                  QStringLiteral("The server's reply has more than %1 lines").arg(MaxSMTPReplyLines));
        }
    }
}

TSMTPReply TSMTP::SendCmd(const QByteArray& Line, const QString& LogText) {
    WriteRaw(Line + "\r\n");
    Log(QStringLiteral("SMTP> %1").arg(LogText.isEmpty() ? QString::fromUtf8(Line.left(500)) : LogText));
    return ReadReply();
}

const TSMTPReply& TSMTP::Expect(const TSMTPReply& Reply, char Expected) {
    if (Reply.Code / 100 == Expected - '0') return Reply;
    // 421: the server closes the channel (RFC 5321 3.8).
    if (Reply.Code == 421) {
        FSocketFd.store(-1);
        if (FSocket) FSocket->abort();
    }
    throw ESMTPReplyError(Reply.Code, Reply.Text());
}

void TSMTP::Authenticate() {
    if (AuthType == satNone) return;
    if (AuthType == satSASL) AuthSASL();
    else AuthDefault();
}

void TSMTP::AuthDefault() {
    if (Username.isEmpty()) return;
    const QStringList offered = AuthMechanisms();
    auto noMechanism = [&]() -> EVexaError {
        QString text = SMTPLangText(SMTPTextNoAuthMechanism,
                                    QStringLiteral("The server offers no login mechanism this program supports (%s)."));
        text.replace(QLatin1String("%s"), offered.isEmpty() ? QStringLiteral("-") : offered.join(u' '));
        return EVexaError(text);
    };
    if (!FExtended) throw noMechanism();
    const QByteArray user = Username.toUtf8(), pass = Password.toUtf8();
    if (offered.contains(QLatin1String("PLAIN"))) {
        const QByteArray response = QByteArray(1, '\0') + user + '\0' + pass;
        Expect(SendCmd("AUTH PLAIN " + response.toBase64(), QStringLiteral("AUTH PLAIN ****")), '2');
        return;
    }
    if (offered.contains(QLatin1String("LOGIN"))) {
        Expect(SendCmd("AUTH LOGIN"), '3');
        Expect(SendCmd(user.toBase64(), QStringLiteral("****")), '3');
        Expect(SendCmd(pass.toBase64(), QStringLiteral("****")), '2');
        return;
    }
    throw noMechanism();
}

void TSMTP::AuthSASL() {
    const QStringList offered = AuthMechanisms();
    const QString mechanism = QString::fromLatin1(SASLMechanism).toUpper();
    if (!FExtended || !offered.contains(mechanism)) {
        QString text = SMTPLangText(SMTPTextNoAuthMechanism,
                                    QStringLiteral("The server offers no login mechanism this program supports (%s)."));
        text.replace(QLatin1String("%s"), offered.isEmpty() ? QStringLiteral("-") : offered.join(u' '));
        throw EVexaError(text);
    }
    TSMTPReply reply = SendCmd("AUTH " + SASLMechanism + ' ' + SASLInitialResponse.toBase64(),
                               QStringLiteral("AUTH %1 ****").arg(mechanism));
    // A challenge after the initial response carries the provider's error
    // (XOAUTH2): an empty answer ends the exchange with the refusal.
    if (reply.Code == 334) {
        const QString challenge = QString::fromUtf8(QByteArray::fromBase64(reply.Text().toLatin1()));
        Log(QStringLiteral("SMTP: the server refused the token: %1").arg(challenge.left(300)));
        reply = SendCmd(QByteArray());
    }
    Expect(reply, '2');
}

void TSMTP::Send(const QByteArray& From, const QList<QByteArray>& Recipients, const QByteArray& Data) {
    bool utf8Address = SMTPHasEightBit(From);
    for (const QByteArray& r : Recipients) utf8Address = utf8Address || SMTPHasEightBit(r);
    QByteArray mail = "MAIL FROM:<" + From + '>';
    if (FExtended) {
        if (HasCapability(QStringLiteral("SIZE"))) mail += " SIZE=" + QByteArray::number(Data.size());
        if (SMTPHasEightBit(Data) && HasCapability(QStringLiteral("8BITMIME"))) mail += " BODY=8BITMIME";
        if (utf8Address && HasCapability(QStringLiteral("SMTPUTF8"))) mail += " SMTPUTF8";
    }
    Expect(SendCmd(mail), '2');
    for (const QByteArray& r : Recipients) {
        const TSMTPReply reply = SendCmd("RCPT TO:<" + r + '>');
        if (reply.Code / 100 == 2) continue;
        if (reply.Code == 421) Expect(reply, '2');
        if (OnFailedRecipient) OnFailedRecipient(QString::fromUtf8(r), reply.Code, reply.Text());
        // The transaction is given up, the session stays usable.
        try {
            SendCmd("RSET");
        } catch (const std::exception& e) {
            Log(QStringLiteral("SMTP: RSET failed: %1").arg(QString::fromUtf8(e.what())));
        }
        throw ESMTPRecipientRefused(reply.Code, reply.Text());
    }
    Expect(SendCmd("DATA"), '3');
    const QByteArray text = SMTPDotStuffed(Data);
    Log(QStringLiteral("SMTP> (%1 bytes of message text)").arg(text.size()));
    for (qsizetype at = 0; at < text.size(); at += SMTPWriteChunk) {
        WriteRaw(text.mid(at, SMTPWriteChunk));
        if (OnWork) OnWork(std::min<qint64>(at + SMTPWriteChunk, Data.size()));
    }
    Expect(ReadReply(), '2');
}
