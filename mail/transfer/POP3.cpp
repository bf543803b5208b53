/*
 * Speaks the client side of POP3 over the line reading and socket handling of TMailConnection.
 * Commands pass through SendCmd, which writes a line and reads one status line into FLastReply; an
 * answer of several lines must then be read to its end before the next status is read, or replies
 * and commands get out of step. Connect fixes the order of greeting, capabilities, optional STLS
 * and login. FCapabilities decides whether STLS is tried and whether ListAll may send two commands
 * at once. Secrets are written with a substitute text for the log.
 */
#include "mail/transfer/POP3.h"

#include "core/utils/LangText.h"

#include <QSslSocket>

namespace {

// Texts of the language file for the failures a user sees.
constexpr int TextNoStartTLS = 17201;

// RFC 5034: a command with its initial response stays within 255 octets;
// a longer response goes in answer to the empty challenge.
constexpr qsizetype POP3CommandLimit = 253;

// The fallback is used when GetLangStr gives an empty text for the id.
QString POP3LangText(int id, const QString& fallback) {
    const QString text = GetLangStr(id);
    return text.isEmpty() ? fallback : text;
}

// The first word of a capability line, upper case.
QString CapabilityName(const QString& Line) {
    // The parameters are cut off: "SASL PLAIN XOAUTH2" gives "SASL".
    const qsizetype blank = Line.indexOf(u' ');
    return (blank < 0 ? Line : Line.left(blank)).toUpper();
}

} // namespace

TPOP3::TPOP3() : TMailConnection(QStringLiteral("POP3"), 110) {}

TPOP3::~TPOP3() = default;

bool TPOP3::Connected() const {
    return SocketOpen();
}

// Compares names without regard to case. It answers false for everything while the list is empty,
// which is also the state after a refused CAPA.
bool TPOP3::HasCapability(const QString& Name) const {
    const QString name = Name.toUpper();
    for (const QString& line : FCapabilities)
        if (CapabilityName(line) == name) return true;
    return false;
}

void TPOP3::Connect() {
    FCapabilities.clear();
    FLoggedIn = false;
    OpenSocket();
    // Just "+OK" is a welcome. "-ERR" is reported with the server's own text, and a lone "+" ends
    // in the general message.
    if (!ReadStatus())
        throw EPOP3Error(FLastReply.startsWith(QLatin1String("-ERR")) ? FLastReply.mid(4).trimmed()
                                                                      : QStringLiteral("Not a POP3 greeting: %1")
                                                                            .arg(FLastReply.left(200)));
    ReadCapabilities();
    // STLS must come before Login, so that the user name and password travel encrypted.
    if (UseTLS == 1) StartTLS();
    Login();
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
    StartSocketTLS();
    // The list is read again because a server may announce other capabilities once the connection
    // is encrypted, for example more login mechanisms.
    ReadCapabilities();
}

void TPOP3::Login() {
    FLoginRefused = false;
    // RFC 3206: a refusal for the server's own reasons is worth a retry.
    auto refused = [this] {
        // "-ERR [SYS/TEMP] busy" leaves the flag false, while "-ERR invalid password" sets it.
        FLoginRefused = !FLastReply.contains(QLatin1String("[SYS/"), Qt::CaseInsensitive) &&
                        !FLastReply.contains(QLatin1String("[IN-USE]"), Qt::CaseInsensitive);
    };
    if (!SASLMechanism.isEmpty()) {
        const QByteArray encoded = SASLInitialResponse.toBase64();
        const QByteArray command = "AUTH " + SASLMechanism;
        const QString logText = QStringLiteral("AUTH %1 ***").arg(QString::fromLatin1(SASLMechanism));
        bool ok = false;
        // With "AUTH PLAIN" (10 characters) and one blank, 242 characters remain for the encoded
        // response; the CR LF brings the line to at most 255.
        if (command.size() + 1 + encoded.size() <= POP3CommandLimit) {
            // An empty initial response is sent as "=", which tells it apart from no initial
            // response at all.
            ok = SendCmd(command + ' ' + (encoded.isEmpty() ? QByteArray("=") : encoded), logText);
        } else {
            ok = SendCmd(command, logText);
            // SendCmd is false for a challenge as well as for "-ERR", so the reply itself has to
            // show that the server is waiting for the response.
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
        if (!ok) {
            // FLastReply must still hold the refusal here, since both the flag and the message of
            // the exception are taken from it.
            refused();
            throw EPOP3Error(FLastReply.mid(FLastReply.startsWith(QLatin1String("-ERR")) ? 4 : 0).trimmed());
        }
        FLoggedIn = true;
        return;
    }
    // PASS is sent just when USER was accepted, so FLastReply belongs to whichever command was
    // refused.
    if (!SendCmd("USER " + Username.toUtf8()) ||
        !SendCmd("PASS " + Password.toUtf8(), QStringLiteral("PASS ***"))) {
        refused();
        throw EPOP3Error(FLastReply.mid(FLastReply.startsWith(QLatin1String("-ERR")) ? 4 : 0).trimmed());
    }
    FLoggedIn = true;
}

bool TPOP3::Disconnect() {
    if (!FSocket) return false;
    bool ok = false;
    try {
        // An exception while quitting is logged and gives false, and the socket is still closed
        // below.
        if (Connected()) ok = SendCmd("QUIT");
    } catch (const std::exception& e) {
        Log(QStringLiteral("POP3: QUIT failed: %1").arg(QString::fromUtf8(e.what())));
    }
    CloseSocket();
    FLoggedIn = false;
    return ok;
}

// LogText stands in for Line in the log and must be given for a line that carries a password or
// token. Otherwise the first 500 bytes are logged.
void TPOP3::WriteLine(const QByteArray& Line, const QString& LogText) {
    WriteRaw(Line + "\r\n");
    Log(QStringLiteral("POP3> %1").arg(LogText.isEmpty() ? QString::fromUtf8(Line.left(500)) : LogText));
}

// Gives an over-long line the exception type of the other POP3 protocol errors.
void TPOP3::RaiseLineTooLong(qsizetype Max) {
    throw EPOP3Error(QStringLiteral("The server sent a line longer than %1 bytes").arg(Max));
}

bool TPOP3::ReadStatus() {
    const QByteArray line = ReadLn();
    FLastReply = QString::fromUtf8(line);
    Log(QStringLiteral("POP3< %1").arg(FLastReply.left(500)));
    // "+OK" has to be tested before the bare "+", which it also starts with.
    if (line.startsWith("+OK")) return true;
    if (line.startsWith("-ERR") || line.startsWith('+')) return false; // "+" alone: a SASL challenge
    // After an unknown line it is unclear which reply belongs to which command, so the connection
    // is dropped instead of being used further.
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
        // The end mark is tested before the stuffing is removed: a data line "." arrives as ".."
        // and would otherwise end the answer early.
        if (line == ".") return lines;
        if (line.startsWith('.')) line.remove(0, 1);
        lines.append(std::move(line));
    }
}

int TPOP3::CheckMessages() {
    if (!SendCmd("STAT")) throw EPOP3Error(FLastReply.mid(4).trimmed());
    const QList<QByteArray> words = FLastReply.toUtf8().split(' ');
    bool ok = false;
    // "+OK 3 1200" gives 3. A missing or unreadable number leaves ok false and raises below.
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
    // Without PIPELINING the next command has to wait for the previous answer. An exception from
    // Meanwhile then leaves before a command has been sent.
    if (!HasCapability(QStringLiteral("PIPELINING"))) {
        if (Meanwhile) Meanwhile();
        if (!UIDL(UIDLLines)) return false;
        if (!List(Sizes)) Sizes.clear();
        return true;
    }
    // Both commands go out back to back, and the server works on its answers while Meanwhile runs.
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
    // Answers arrive in the order of the commands. LIST's is read even after a refused UIDL,
    // because it is already on its way.
    const bool uidl = ReadStatus();
    if (uidl) UIDLLines = ReadLines();
    const QString uidlReply = FLastReply;
    if (ReadStatus()) Sizes = ReadLines();
    // Reading LIST's status replaced the reply, so UIDL's refusal is put back for LastReply.
    if (!uidl) FLastReply = uidlReply;
    if (failed) std::rethrow_exception(failed);
    return uidl;
}

// Appends straight to Message instead of going through ReadLines, which allows progress reports
// and avoids holding the text twice. If the connection fails midway, the exception leaves the part
// read so far in Message.
bool TPOP3::Retrieve(int Number, QByteArray& Message) {
    Message.clear();
    if (!SendCmd("RETR " + QByteArray::number(Number))) return false;
    if (OnWork) OnWork(0);
    for (;;) {
        const QByteArray line = ReadLn();
        if (line == ".") break;
        // Removes one leading dot, so "..x" becomes ".x"; the view avoids a copy.
        Message += line.startsWith('.') ? QByteArrayView(line).sliced(1) : QByteArrayView(line);
        Message += "\r\n";
        if (OnWork) OnWork(Message.size());
    }
    return true;
}

// The server just marks the message. The other messages keep their numbers for the rest of the
// session.
bool TPOP3::Delete(int Number) {
    return SendCmd("DELE " + QByteArray::number(Number));
}
