/*
 * Runs one SMTP session over the inherited socket: Connect reads the greeting, says EHLO and may
 * switch to TLS, Authenticate logs in, Send carries one message and Disconnect says QUIT. Commands
 * go out through SendCmd, which writes one line and waits for its reply, so both sides stay in
 * step, and Expect turns an unwanted reply into an exception. Greet fills FExtended and
 * FCapabilities, from which the login mechanism and the MAIL FROM parameters are chosen, so
 * Connect has to come before Authenticate and Send.
 */
#include "mail/transfer/SMTP.h"

#include "core/utils/LangText.h"
#include "mail/transfer/MailErrors.h"

#include <QSslSocket>

namespace {

// A reply line longer than this, or a reply of more lines, ends the
// connection: no server needs them, and a broken one must not fill memory.
constexpr qsizetype MaxSMTPLine = 1024 * 1024;
constexpr int MaxSMTPReplyLines = 1000;
// Message text goes out in pieces of this size, counted for the progress.
constexpr qsizetype SMTPWriteChunk = 64 * 1024;

// Ids for GetLangStr; the English text beside each use stands in when it returns an empty text.
constexpr int SMTPTextNoStartTLS = 17201;
constexpr int SMTPTextNoAuthMechanism = 17215;

QString SMTPLangText(int id, const QString& fallback) {
    const QString text = GetLangStr(id);
    return text.isEmpty() ? fallback : text;
}

bool SMTPHasEightBit(const QByteArray& Text) {
    // Where char is signed, the byte 0xC3 reads as -61 and would fail the comparison with 0x80,
    // hence the cast.
    for (char c : Text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The message text with CR LF line ends, every line that begins with "."
// given a second one (RFC 5321 4.5.2) and the closing "." line.
QByteArray SMTPDotStuffed(const QByteArray& Data) {
    // Example: "a", LF, ".b" becomes "a", CR LF, "..b", CR LF, ".", CR LF. A last line without a
    // line end gets one, and empty data yields just the closing line.
    QByteArray out;
    out.reserve(Data.size() + Data.size() / 50 + 8);
    qsizetype start = 0;
    while (start < Data.size()) {
        qsizetype lf = Data.indexOf('\n', start);
        const qsizetype end = lf < 0 ? Data.size() : lf;
        qsizetype lineEnd = end;
        // The test against start keeps an empty line from reading the byte before it, which
        // belongs to the previous line or, at 0, lies outside the buffer.
        if (lineEnd > start && Data[lineEnd - 1] == '\r') --lineEnd;
        if (Data[start] == '.') out += '.';
        out.append(Data.constData() + start, lineEnd - start);
        out += "\r\n";
        start = end + 1;
    }
    out += ".\r\n";
    return out;
}

} // namespace

TSMTP::TSMTP() : TMailConnection(QStringLiteral("SMTP"), 25) {}

TSMTP::~TSMTP() = default;

bool TSMTP::Connected() const {
    return SocketOpen();
}

bool TSMTP::HasCapability(const QString& Name) const {
    const QString upper = Name.toUpper();
    // The name must be followed by the end, a blank or "=": "SIZE 1000" answers to SIZE, "SIZEX"
    // does not.
    for (const QString& c : FCapabilities)
        if (c == upper || c.startsWith(upper + u' ') || c.startsWith(upper + u'=')) return true;
    return false;
}

QStringList TSMTP::AuthMechanisms() const {
    // Both spellings are merged without duplicates: "AUTH PLAIN LOGIN" and "AUTH=LOGIN" give
    // PLAIN, LOGIN. Either prefix is five characters long, which is what mid(5) cuts off.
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

void TSMTP::Connect() {
    FCapabilities.clear();
    FExtended = false;
    OpenSocket();
    Expect(ReadReply(), '2');
    Greet();
    // The capability test relies on the list that Greet has just filled. It runs before any login,
    // so a password cannot have been sent yet.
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
    // 421 is not an answer to EHLO but a goodbye: Expect closes the socket and raises, so HELO is
    // not tried on a dying connection.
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

void TSMTP::StartTLS() {
    const TSMTPReply reply = SendCmd("STARTTLS");
    if (reply.Code != 220) {
        if (reply.Code == 421) Expect(reply, '2');
        throw EMailTLSError(QStringLiteral("STARTTLS refused: %1 %2").arg(reply.Code).arg(reply.Text()));
    }
    StartSocketTLS();
    // RFC 3207 4.2: what the server said before TLS is forgotten.
    Greet();
}

void TSMTP::Disconnect() {
    if (!FSocket) return;
    try {
        // The reply to QUIT is read but its code is not checked. Whatever fails here, the socket
        // below is still closed.
        if (Connected()) SendCmd("QUIT");
    } catch (const std::exception& e) {
        Log(QStringLiteral("SMTP: QUIT failed: %1").arg(QString::fromUtf8(e.what())));
    }
    CloseSocket();
    FCapabilities.clear();
}

QByteArray TSMTP::ReadLn() {
    return ReadLine(MaxSMTPLine, ReadTimeout);
}

void TSMTP::RaiseLineTooLong(qsizetype Max) {
    throw ESMTPReplyError(0, QStringLiteral("The server sent a line longer than %1 bytes").arg(Max));
}

// A reply: lines "ddd-text" up to the line "ddd text" (or "ddd"), all with
// the same code (RFC 5321 4.2.1).
TSMTPReply TSMTP::ReadReply() {
    TSMTPReply reply;
    for (;;) {
        const QByteArray line = ReadLn();
        Log(QStringLiteral("SMTP< %1").arg(QString::fromUtf8(line.left(500))));
        bool ok = line.size() >= 3;
        // The code is parsed only when three characters are there; toInt then clears ok for text
        // that is not a number.
        const int code = ok ? line.left(3).toInt(&ok) : 0;
        if (!ok || code < 100 || code > 599 || (line.size() > 3 && line[3] != '-' && line[3] != ' ')) {
            // After a malformed reply nobody knows where the next one starts, and later commands
            // would be paired with the wrong answers, so the connection goes.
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
        // Tested after the return above, so a reply whose last line is exactly number
        // MaxSMTPReplyLines still passes.
        if (reply.Lines.size() >= MaxSMTPReplyLines) {
            ForceDisconnect();
            throw ESMTPReplyError(0,
                                  QStringLiteral("The server's reply has more than %1 lines").arg(MaxSMTPReplyLines));
        }
    }
}

TSMTPReply TSMTP::SendCmd(const QByteArray& Line, const QString& LogText) {
    // Line must hold a single command without its line end. Without a LogText its first 500 bytes
    // are logged, so callers that send credentials have to pass one.
    WriteRaw(Line + "\r\n");
    Log(QStringLiteral("SMTP> %1").arg(LogText.isEmpty() ? QString::fromUtf8(Line.left(500)) : LogText));
    return ReadReply();
}

const TSMTPReply& TSMTP::Expect(const TSMTPReply& Reply, char Expected) {
    // Only the first digit counts: 250 / 100 is 2, which matches '2'. The result refers to the
    // argument, so for a temporary it is valid only within the calling expression.
    if (Reply.Code / 100 == Expected - '0') return Reply;
    // 421: the server closes the channel (RFC 5321 3.8).
    if (Reply.Code == 421) CloseSocket();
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
    // Builds the exception and leaves the throw to the caller. A server without AUTH lines is
    // shown as "-" in the text.
    auto noMechanism = [&]() -> EVexaError {
        QString text = SMTPLangText(SMTPTextNoAuthMechanism,
                                    QStringLiteral("The server offers no login mechanism this program supports (%s)."));
        text.replace(QLatin1String("%s"), offered.isEmpty() ? QStringLiteral("-") : offered.join(u' '));
        return EVexaError(text);
    };
    if (!FExtended) throw noMechanism();
    const QByteArray user = Username.toUtf8(), pass = Password.toUtf8();
    if (offered.contains(QLatin1String("PLAIN"))) {
        // PLAIN is an empty authorization identity, NUL, user, NUL, password: "bob" and "pw" make
        // 7 bytes. The first NUL is built by count because a "\0" literal would be taken as an
        // empty string.
        const QByteArray response = QByteArray(1, '\0') + user + '\0' + pass;
        Expect(SendCmd("AUTH PLAIN " + response.toBase64(), QStringLiteral("AUTH PLAIN ****")), '2');
        return;
    }
    if (offered.contains(QLatin1String("LOGIN"))) {
        // Three steps, each waiting for its reply: 3xx asks for the user name, 3xx asks for the
        // password, 2xx accepts the login.
        Expect(SendCmd("AUTH LOGIN"), '3');
        Expect(SendCmd(user.toBase64(), QStringLiteral("****")), '3');
        Expect(SendCmd(pass.toBase64(), QStringLiteral("****")), '2');
        return;
    }
    throw noMechanism();
}

void TSMTP::AuthSASL() {
    const QStringList offered = AuthMechanisms();
    // Upper case to match AuthMechanisms; the command itself carries SASLMechanism as the caller
    // wrote it.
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
        // An empty command is a bare CR LF. Its reply replaces the challenge, so the Expect below
        // judges the final code.
        reply = SendCmd(QByteArray());
    }
    Expect(reply, '2');
}

void TSMTP::Send(const QByteArray& From, const QList<QByteArray>& Recipients, const QByteArray& Data) {
    bool utf8Address = SMTPHasEightBit(From);
    for (const QByteArray& r : Recipients) utf8Address = utf8Address || SMTPHasEightBit(r);
    QByteArray mail = "MAIL FROM:<" + From + '>';
    // Servers greeted with HELO know no parameters. SIZE announces the length before dot-stuffing.
    if (FExtended) {
        if (HasCapability(QStringLiteral("SIZE"))) mail += " SIZE=" + QByteArray::number(Data.size());
        if (SMTPHasEightBit(Data) && HasCapability(QStringLiteral("8BITMIME"))) mail += " BODY=8BITMIME";
        if (utf8Address && HasCapability(QStringLiteral("SMTPUTF8"))) mail += " SMTPUTF8";
    }
    Expect(SendCmd(mail), '2');
    for (const QByteArray& r : Recipients) {
        const TSMTPReply reply = SendCmd("RCPT TO:<" + r + '>');
        if (reply.Code / 100 == 2) continue;
        // A closing server ends the send here: Expect raises, so neither the callback nor RSET
        // runs on the closed socket.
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
    // The closing "." line is already part of this text, which is why ReadReply is called directly
    // after the loop instead of SendCmd.
    const QByteArray text = SMTPDotStuffed(Data);
    Log(QStringLiteral("SMTP> (%1 bytes of message text)").arg(text.size()));
    for (qsizetype at = 0; at < text.size(); at += SMTPWriteChunk) {
        WriteRaw(text.mid(at, SMTPWriteChunk));
        // The position counts stuffed bytes, so it is capped at the original size: the last call
        // reports exactly Data.size().
        if (OnWork) OnWork(std::min<qint64>(at + SMTPWriteChunk, Data.size()));
    }
    Expect(ReadReply(), '2');
}
