/*
 * Runs SMTP sessions that take mail from clients and keep it in memory for the test to look at.
 * Serve takes a connection through optional TLS and the greeting, then passes each command that no
 * fault has answered to Handle. EHLO or HELO opens the way for MAIL, which starts a transaction;
 * RCPT fills it, and DATA goes on to ReceiveData, which stores the finished mail and wakes
 * WaitForMessages. The Session keeps what one connection has said so far, while the settings,
 * passwords and stored mails are shared and guarded by FLock, which is released before waiting for
 * the client.
 */
#include "testing/mail/SMTPServer.h"

#include "testing/mail/MailWire_p.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>

namespace vexatest {

using mailwire::MailListener;
using mailwire::WireLine;

namespace {

// RFC 5321 4.5.3.1: a command line is at most 512 octets and a text line
// 1000, each with its CRLF; RFC 4954 lets AUTH lines reach 12288.
constexpr qsizetype SMTPCommandLimit = 510;
constexpr qsizetype SMTPTextLimit = 998;
constexpr qsizetype SMTPAuthLimit = 12286;
// RFC 5321 4.5.3.1.8: room for at least 100 recipients.
constexpr int SMTPMaxRecipients = 100;
// What a refusing fault answers when it was given no answer of its own.
constexpr const char* SMTPRefused = "554 5.3.0 Command refused";

// The cast matters where char is signed: a byte such as 0xC3 would be negative there and never
// reach 0x80.
bool SMTPHasEightBit(const QByteArray& Text) {
    for (char c : Text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// "FROM:<path> parameters" (Keyword "FROM:") into the address and the
// parameters; false when the syntax is wrong.
bool SMTPPath(const QByteArray& Argument, const QByteArray& Keyword, QByteArray& Address,
              QList<QByteArray>& Parameters) {
    // Keyword must be upper case with its colon, as the argument is raised before comparing.
    // "FROM:<a@b> SIZE=10" gives the address "a@b" and the one parameter "SIZE=10". On false the
    // outputs may be partly filled, so callers must not use them.
    if (!Argument.toUpper().startsWith(Keyword)) return false;
    QByteArray rest = Argument.mid(Keyword.size());
    // A blank after the colon is a common slip that servers let pass.
    while (rest.startsWith(' '))
        rest.remove(0, 1);
    if (!rest.startsWith('<')) return false;
    const qsizetype close = rest.indexOf('>');
    if (close < 0) return false;
    // For "<a@b>" close is 4, and the three bytes after "<" are the address. "<>" gives an empty
    // one, the null sender of bounces; RCPT refuses it on its own.
    Address = rest.mid(1, close - 1);
    // A source route ("@a,@b:user@c") leads to the mailbox after it.
    if (Address.startsWith('@')) {
        // In "@a,@b:u@c" the colon is at 5, which leaves "u@c".
        const qsizetype colon = Address.indexOf(':');
        if (colon < 0) return false;
        Address = Address.mid(colon + 1);
    }
    // Blanks, "<" and control characters are refused. Bytes from 0x80 up pass here because of the
    // unsigned cast; MAIL and RCPT check them against SMTPUTF8.
    for (char c : Address)
        if (c == ' ' || c == '<' || static_cast<unsigned char>(c) < 0x20) return false;
    // "postmaster" is the one name accepted without a domain, in any letter case.
    if (!Address.isEmpty() && !Address.contains('@') && Address.toLower() != "postmaster") return false;
    Parameters.clear();
    const QByteArray tail = rest.mid(close + 1);
    // Parameters need a blank before them, so "<a@b>SIZE=10" is a syntax error. Several blanks in
    // a row do no harm, as the empty pieces are skipped below.
    if (!tail.isEmpty() && !tail.startsWith(' ')) return false;
    for (const QByteArray& p : tail.split(' '))
        if (!p.isEmpty()) Parameters.append(p);
    return true;
}

} // namespace

// State of one connection. Greeted, Extended, Helo and AuthUser outlive a single mail; InMail,
// Utf8 and Current belong to the open transaction and are cleared together by ResetTransaction.
struct SMTPServer::Session : mailwire::WireSession {
    using WireSession::WireSession;
    bool Greeted = false;
    bool Extended = false; // EHLO, not HELO
    QByteArray Helo;
    // Empty means not authenticated; AUTH and MAIL both test it that way.
    QByteArray AuthUser;
    bool InMail = false;
    // Set when MAIL carried SMTPUTF8, so that RCPT allows non-ASCII addresses for the same mail.
    bool Utf8 = false;
    Mail Current;

    void ResetTransaction() {
        InMail = false;
        Utf8 = false;
        Current = Mail();
    }
};

SMTPServer::SMTPServer() : MailServerBase(nullptr) {
    Listen([this](int fd, bool tls, MailListener& l) { Serve(fd, tls, l); });
}

SMTPServer::SMTPServer(const TlsIdentity& Identity) : MailServerBase(&Identity) {
    Listen([this](int fd, bool tls, MailListener& l) { Serve(fd, tls, l); });
}

SMTPServer::~SMTPServer() {
    // Serve runs on this object, so the sessions have to end before the members of this class are
    // destroyed.
    Stop();
}

std::vector<SMTPServer::Mail> SMTPServer::Messages() const {
    std::lock_guard lock(FLock);
    return FMessages;
}

// Waits until Count mails in total are stored, not Count new ones: with two already there, a Count
// of 3 waits for one more and a Count of 2 returns at once. Gives false when the time runs out
// first.
bool SMTPServer::WaitForMessages(int Count, int Ms) const {
    std::unique_lock lock(FLock);
    // The wait lets go of FLock while it sleeps, without which ReceiveData could not store the
    // mail waited for. The condition is tested again after each wake-up.
    return FArrived.wait_for(lock, std::chrono::milliseconds(Ms),
                             [&] { return int(FMessages.size()) >= Count; });
}

void SMTPServer::AddUser(const QString& User, const QString& Password) {
    std::lock_guard lock(FLock);
    // Replaces an earlier password. An empty one never matches, so such a user cannot log in with
    // PLAIN or LOGIN.
    FPasswords[User] = Password.toUtf8();
}

void SMTPServer::SetRequireAuth(bool On) {
    std::lock_guard lock(FLock);
    // Read at each MAIL command, so the change reaches sessions that are already running.
    FRequireAuth = On;
}

void SMTPServer::SetAuthNeedsTls(bool On) {
    std::lock_guard lock(FLock);
    // While on, an unencrypted session does not see AUTH in the EHLO answer, and an attempt gets
    // 538.
    FAuthNeedsTls = On;
}

void SMTPServer::SetMaxSize(qint64 Bytes) {
    std::lock_guard lock(FLock);
    // Used in three places: the SIZE line of the EHLO answer, the size declared in MAIL and the
    // bytes that arrive in DATA.
    FMaxSize = Bytes;
}

void SMTPServer::SetRecipientReply(const QByteArray& Address, const QByteArray& Reply) {
    std::lock_guard lock(FLock);
    // The key is in lower case, as is the lookup in RCPT. Reply comes without its CRLF, which RCPT
    // adds; a text beginning with "2" accepts the recipient, and another one turns it away.
    FRecipientReplies[Address.toLower()] = Reply;
}

// Decides both what EHLO lists and what the commands accept. The caller must hold FLock. A dropped
// "AUTH" or a missing required encryption hides all mechanisms at once, and XOAUTH2 also needs a
// token checker.
bool SMTPServer::Offers(const Session& S, const QByteArray& Capability) const {
    if (FDropped.count(Capability)) return false;
    if (Capability == "STARTTLS") return FContext && !S.Stream.Secure();
    const bool mechanism = Capability == "PLAIN" || Capability == "LOGIN" || Capability == "XOAUTH2";
    if (Capability == "AUTH" || mechanism) {
        if (FDropped.count("AUTH") || (FAuthNeedsTls && !S.Stream.Secure())) return false;
        if (Capability == "XOAUTH2") return bool(FTokenChecker);
    }
    return true;
}

// Builds the EHLO answer; the caller holds FLock. The lines are collected first, because the last
// one has to be known.
QByteArray SMTPServer::Extensions(const Session& S) const {
    QList<QByteArray> lines{"localhost greets " + S.Helo};
    if (Offers(S, "SIZE")) lines.append("SIZE " + QByteArray::number(FMaxSize));
    for (const char* name : {"8BITMIME", "SMTPUTF8", "PIPELINING", "ENHANCEDSTATUSCODES", "STARTTLS"})
        if (Offers(S, name)) lines.append(name);
    QByteArray auth;
    for (const char* m : {"PLAIN", "LOGIN", "XOAUTH2"})
        if (Offers(S, m)) auth += ' ' + QByteArray(m);
    if (!auth.isEmpty() && Offers(S, "AUTH")) lines.append("AUTH" + auth);
    QByteArray out;
    // "250-" says that more lines follow and "250 " marks the last; a client would keep waiting if
    // the last line had the hyphen.
    for (qsizetype i = 0; i < lines.size(); ++i)
        out += "250" + QByteArray(i + 1 < lines.size() ? "-" : " ") + lines[i] + "\r\n";
    return out;
}

void SMTPServer::Serve(int Fd, bool ImplicitTls, MailListener& Listener) {
    Session s(Fd, Listener);
    s.Number = NextSession();
    void* context = nullptr;
    {
        std::lock_guard lock(FLock);
        context = FContext;
    }
    // With implicit TLS the handshake comes before the greeting, so even a fault at the greeting
    // is sent encrypted.
    if (ImplicitTls && !s.Stream.StartTls(context)) return;
    int answered = -1;
    if (!FaultFor(s, Greeting, SMTPRefused, answered)) return;
    if (answered == int(FaultKind::Refuse)) {
        // RFC 5321 3.1: after a refused greeting the server waits for QUIT
        // and turns every other command away.
        WireLine line;
        while (s.Stream.ReadLine(line, SMTPCommandLimit)) {
            if (line.Text.toUpper() == "QUIT") {
                s.Stream.Write("221 2.0.0 Bye\r\n");
                return;
            }
            if (!s.Stream.Write("503 5.5.1 Bad sequence of commands\r\n")) return;
        }
        return;
    }
    // A fault that has already answered takes the place of the normal greeting.
    if (answered < 0 && !Reply(s, "220 localhost ESMTP test server ready\r\n")) return;

    const CommandRules rules{SMTPAuthLimit, SMTPCommandLimit, "500 5.5.2 Line too long\r\n",
                             "500 5.5.2 Line must end with CRLF\r\n"};
    QByteArray verb, argument;
    while (NextCommand(s, rules, verb, argument)) {
        if (!FaultFor(s, verb, SMTPRefused, answered)) return;
        if (answered >= 0) {
            // The transaction goes when one of these is answered by a fault. After a RCPT answered
            // that way, the next RCPT gets "503 5.5.1 MAIL first" and the client has to begin
            // again with MAIL.
            if (verb == "MAIL" || verb == "RCPT" || verb == "DATA") s.ResetTransaction();
            continue;
        }
        if (!Handle(s, verb, argument)) return;
    }
}

// Runs one AUTH exchange. The settings are copied in one go, then the session's state is checked,
// then the mechanism reads its one or two responses, and at the end the credentials decide. The
// helpers below keep a lost connection, a cancelled exchange and bad base64 apart.
bool SMTPServer::Authenticate(Session& S, const QByteArray& Argument) {
    const qsizetype space = Argument.indexOf(' ');
    const QByteArray mechanism = (space < 0 ? Argument : Argument.left(space)).toUpper();
    QByteArray initial = space < 0 ? QByteArray() : Argument.mid(space + 1);
    bool offered = false, needsTls = false;
    TokenChecker checker;
    {
        std::lock_guard lock(FLock);
        offered =
            (mechanism == "PLAIN" || mechanism == "LOGIN" || mechanism == "XOAUTH2") && Offers(S, mechanism);
        // Offers is false in this case too, so the need for TLS is noted separately and tested
        // first; otherwise the client would get 504 instead of 538. With AUTH dropped the answer
        // remains 504.
        needsTls = FAuthNeedsTls && !S.Stream.Secure() && !FDropped.count("AUTH");
        checker = FTokenChecker;
    }
    if (!S.Greeted) return Reply(S, "503 5.5.1 EHLO first\r\n");
    if (!S.AuthUser.isEmpty()) return Reply(S, "503 5.5.1 Already authenticated\r\n");
    if (S.InMail) return Reply(S, "503 5.5.1 AUTH not permitted during a mail transaction\r\n");
    if (needsTls)
        return Reply(S, "538 5.7.11 Encryption required for requested authentication mechanism\r\n");
    if (Argument.isEmpty()) return Reply(S, "501 5.5.4 Syntax: AUTH mechanism\r\n");
    if (!offered) return Reply(S, "504 5.5.4 Unrecognized authentication type\r\n");

    // One client response: the initial one when given ("=" is an empty
    // one), else the answer to a challenge.
    bool cancelled = false, broken = false;
    // Returns true with the decoded bytes. On false, broken means that the connection failed and
    // cancelled that the client sent "*"; with neither set the text was not valid base64.
    auto response = [&](const QByteArray& challenge, bool useInitial, QByteArray& bytes) {
        QByteArray text;
        if (useInitial) {
            text = initial == "=" ? QByteArray() : initial;
        } else {
            if (!Reply(S, "334 " + challenge.toBase64() + "\r\n")) {
                broken = true;
                return false;
            }
            WireLine line;
            if (!S.Stream.ReadLine(line, SMTPAuthLimit)) {
                broken = true;
                return false;
            }
            if (line.Text == "*") {
                cancelled = true;
                return false;
            }
            text = line.Text;
        }
        return mailwire::DecodeBase64(text, bytes);
    };
    // Turns a failed response into the right ending. A broken connection returns false without
    // writing, which ends the session; a cancelled exchange gets 501 whatever reply the caller had
    // in mind.
    auto fail = [&](const QByteArray& reply) {
        if (broken) return false;
        if (cancelled) return Reply(S, "501 5.0.0 Authentication cancelled\r\n");
        return Reply(S, reply);
    };
    const QByteArray refused = "535 5.7.8 Authentication credentials invalid\r\n";
    const QByteArray undecodable = "501 5.5.2 Cannot decode response\r\n";
    QByteArray user, secret;
    bool ok = false;
    if (mechanism == "LOGIN") {
        // LOGIN asks twice. An initial response stands for the user name, so then only the
        // password is asked for. The prompts go out in base64, "Username:" as "VXNlcm5hbWU6".
        if (!response("Username:", !initial.isEmpty(), user)) return fail(undecodable);
        if (!response("Password:", false, secret)) return fail(undecodable);
    } else {
        QByteArray bytes;
        if (!response("", !initial.isEmpty(), bytes)) return fail(undecodable);
        if (mechanism == "PLAIN") {
            if (!mailwire::ParsePlain(bytes, user, secret)) return fail(refused);
        } else {
            ok = mailwire::ParseXOAuth2(bytes, user, secret) && checker &&
                 checker(QString::fromUtf8(user), QString::fromUtf8(secret));
            if (!ok) {
                // As the providers do: the error as a JSON challenge, which
                // the client answers with an empty line before the refusal.
                const QByteArray error = QJsonDocument(QJsonObject{{"status", "401"}, {"schemes", "bearer"}})
                                             .toJson(QJsonDocument::Compact);
                QByteArray ignored;
                // What the client answers does not matter, so the result is left aside; fail still
                // sees a "*" or a lost connection through the flags.
                response(error, false, ignored);
                return fail(refused);
            }
        }
    }
    // PLAIN and LOGIN meet here with user and secret filled in; XOAUTH2 was already decided by the
    // checker, which ran without FLock.
    if (mechanism != "XOAUTH2") {
        std::lock_guard lock(FLock);
        const auto it = FPasswords.find(QString::fromUtf8(user));
        ok = it != FPasswords.end() && !it->second.isEmpty() && it->second == secret;
    }
    if (!ok) return fail(refused);
    // From here on a second AUTH is refused, and MAIL passes when authentication is required. The
    // name is also stored with each accepted mail.
    S.AuthUser = user;
    {
        std::lock_guard lock(FLock);
        RecordLogin(QString::fromUtf8(user), mechanism);
    }
    return Reply(S, "235 2.7.0 Authentication successful\r\n");
}

// Reads the message after DATA and stores or refuses it. The verdict waits until the final "." has
// been read, because stopping early would leave the rest of the text to be taken for commands. A
// false result means that the session is over.
bool SMTPServer::ReceiveData(Session& S) {
    qint64 maxSize = 0;
    {
        std::lock_guard lock(FLock);
        maxSize = FMaxSize;
    }
    if (!Reply(S, "354 End data with <CR><LF>.<CR><LF>\r\n")) return false;
    QByteArray data;
    bool bare = false, tooLong = false, tooBig = false;
    for (;;) {
        WireLine line;
        if (!S.Stream.ReadLine(line, SMTPTextLimit)) return false;
        if (line.Text == ".") {
            // A "." with a bare line end still closes the text, but the message is then refused.
            bare = bare || line.BareEnd;
            break;
        }
        bare = bare || line.BareEnd || line.Text.contains('\r');
        tooLong = tooLong || line.TooLong;
        // Past the limit nothing more is kept, but the lines are still read, and the two checks
        // above go on.
        if (tooBig) continue;
        // Transparency (RFC 5321 4.5.2): a leading "." was doubled by the client.
        data += (line.Text.startsWith('.') ? line.Text.mid(1) : line.Text) + "\r\n";
        // Counts the bytes after the extra dots are removed, line ends included. With a limit of
        // 10, "12345" makes 7 and a following "abc" makes 12, which is too big; exactly 10 would
        // pass.
        tooBig = data.size() > maxSize;
    }
    int answered = -1;
    // This fault comes after the whole text has been read, so a test can fail a mail at its last
    // step. When it answers, nothing is stored and the session goes on.
    if (!FaultFor(S, EndOfData, SMTPRefused, answered)) return false;
    if (answered >= 0) {
        S.ResetTransaction();
        return true;
    }
    QByteArray answer;
    // One answer for possibly several faults in the text: a bare CR or LF comes before a long
    // line, and that before the size.
    if (bare)
        answer = "554 5.6.0 Bare CR or LF in message text\r\n";
    else if (tooLong)
        answer = "500 5.5.2 Line too long\r\n";
    else if (tooBig)
        answer = "552 5.3.4 Message size exceeds fixed maximum message size\r\n";
    else {
        S.Current.Session = S.Number;
        S.Current.Secure = S.Stream.Secure();
        S.Current.Helo = S.Helo;
        S.Current.AuthUser = S.AuthUser;
        S.Current.Data = data;
        int number = 0;
        {
            std::lock_guard lock(FLock);
            // Stored before the reply is sent, so a client that has seen the 250 finds its mail in
            // Messages.
            FMessages.push_back(S.Current);
            number = int(FMessages.size());
        }
        // Called after the lock is released, so a woken waiter does not run straight into it.
        FArrived.notify_all();
        answer = "250 2.0.0 OK queued as " + QByteArray::number(number) + "\r\n";
    }
    // Accepted or refused, the transaction is finished, and the next mail needs its own MAIL.
    S.ResetTransaction();
    return Reply(S, answer);
}

bool SMTPServer::Handle(Session& S, const QByteArray& Verb, const QByteArray& Argument) {
    // Takes FLock by itself, so it is called outside the locked blocks below.
    auto offers = [&](const QByteArray& capability) {
        std::lock_guard lock(FLock);
        return Offers(S, capability);
    };
    if (Verb == "EHLO" || Verb == "HELO") {
        // Dropping "EHLO" makes the server look like an old one, which leaves HELO to the client.
        if (Verb == "EHLO" && !offers("EHLO")) return Reply(S, "502 5.5.1 Command not implemented\r\n");
        if (Argument.trimmed().isEmpty()) return Reply(S, "501 5.5.4 Syntax: " + Verb + " hostname\r\n");
        // Reached only with a host name, so a faulty EHLO leaves an open transaction alone. A good
        // one ends it, but a login stays valid.
        S.ResetTransaction();
        S.Greeted = true;
        S.Extended = Verb == "EHLO";
        S.Helo = Argument.trimmed();
        if (Verb == "HELO") return Reply(S, "250 localhost\r\n");
        QByteArray list;
        {
            std::lock_guard lock(FLock);
            list = Extensions(S);
        }
        return Reply(S, list);
    }
    if (Verb == "QUIT") {
        Reply(S, "221 2.0.0 Bye\r\n");
        return false;
    }
    if (Verb == "NOOP") return Reply(S, "250 2.0.0 OK\r\n");
    if (Verb == "RSET") {
        if (!Argument.isEmpty()) return Reply(S, "501 5.5.4 Syntax: RSET\r\n");
        S.ResetTransaction();
        return Reply(S, "250 2.0.0 OK\r\n");
    }
    if (Verb == "VRFY")
        return Reply(S, "252 2.5.2 Cannot VRFY user, but will accept message and attempt delivery\r\n");
    if (Verb == "HELP") return Reply(S, "214 2.0.0 See RFC 5321\r\n");
    if (Verb == "STARTTLS") {
        if (!Argument.isEmpty()) return Reply(S, "501 5.5.4 Syntax: STARTTLS\r\n");
        if (S.Stream.Secure()) return Reply(S, "503 5.5.1 TLS already active\r\n");
        if (!offers("STARTTLS")) return Reply(S, "502 5.5.1 Command not implemented\r\n");
        // This reply must leave in plain text before the handshake, since the client starts TLS
        // only after reading it.
        if (!Reply(S, "220 2.0.0 Ready to start TLS\r\n")) return false;
        void* context = nullptr;
        {
            std::lock_guard lock(FLock);
            context = FContext;
        }
        // RFC 3207 4.2: everything known from before is forgotten.
        S.ResetTransaction();
        // The client has to send EHLO again over TLS; until then MAIL and AUTH are answered with
        // 503.
        S.Greeted = S.Extended = false;
        S.Helo.clear();
        S.AuthUser.clear();
        return S.Stream.StartTls(context);
    }
    if (Verb == "AUTH") return Authenticate(S, Argument);
    if (Verb == "MAIL") {
        if (!S.Greeted) return Reply(S, "503 5.5.1 EHLO or HELO first\r\n");
        if (S.InMail) return Reply(S, "503 5.5.1 Nested MAIL command\r\n");
        bool requireAuth = false;
        qint64 maxSize = 0;
        {
            std::lock_guard lock(FLock);
            requireAuth = FRequireAuth;
            maxSize = FMaxSize;
        }
        if (requireAuth && S.AuthUser.isEmpty()) return Reply(S, "530 5.7.0 Authentication required\r\n");
        QByteArray address;
        QList<QByteArray> parameters;
        if (!SMTPPath(Argument, "FROM:", address, parameters))
            return Reply(S, "501 5.5.4 Syntax: MAIL FROM:<address>\r\n");
        bool utf8 = false;
        for (const QByteArray& p : parameters) {
            // "SIZE=1000" splits into "SIZE" and "1000". A parameter without "=" is all key, and
            // its value comes out empty.
            const QByteArray key = p.split('=').value(0).toUpper();
            const QByteArray value = p.mid(key.size() + 1);
            // After HELO no parameter is known, so each one ends in 555, as does one whose
            // capability is dropped.
            bool known = S.Extended;
            if (known && key == "SIZE" && offers("SIZE")) {
                bool ok = false;
                const qint64 size = value.toLongLong(&ok);
                if (!ok || size < 0) return Reply(S, "501 5.5.4 Bad SIZE value\r\n");
                // Refuses on the declared size, before any text is sent. A client that declares
                // none, or too little, is still measured in ReceiveData.
                if (size > maxSize)
                    return Reply(S, "552 5.3.4 Message size exceeds fixed maximum message size\r\n");
            } else if (known && key == "BODY" && offers("8BITMIME")) {
                if (value.toUpper() != "7BIT" && value.toUpper() != "8BITMIME")
                    return Reply(S, "501 5.5.4 Bad BODY value\r\n");
            } else if (known && key == "SMTPUTF8" && p.size() == 8 && offers("SMTPUTF8")) {
                // The length test above lets in the bare word alone; "SMTPUTF8=" is nine bytes
                // long and falls through to 555. AUTH is the other way round: accepted with
                // whatever value it has.
                utf8 = true;
            } else if (!(known && key == "AUTH" && offers("AUTH"))) {
                return Reply(S, "555 5.5.4 Unsupported parameter " + key + "\r\n");
            }
        }
        // Has to wait until all parameters are read, as SMTPUTF8 comes after the address it
        // allows.
        if (SMTPHasEightBit(address) && !utf8)
            return Reply(S, "553 5.6.7 Non-ASCII address needs SMTPUTF8\r\n");
        // Set only after all checks, so a refused MAIL opens no transaction and can simply be sent
        // again.
        S.InMail = true;
        S.Utf8 = utf8;
        S.Current = Mail();
        S.Current.From = address;
        S.Current.FromParameters = parameters;
        return Reply(S, "250 2.1.0 Sender OK\r\n");
    }
    if (Verb == "RCPT") {
        if (!S.InMail) return Reply(S, "503 5.5.1 MAIL first\r\n");
        QByteArray address;
        QList<QByteArray> parameters;
        if (!SMTPPath(Argument, "TO:", address, parameters) || address.isEmpty())
            return Reply(S, "501 5.5.4 Syntax: RCPT TO:<address>\r\n");
        if (!parameters.isEmpty()) return Reply(S, "555 5.5.4 Unsupported parameter\r\n");
        if (SMTPHasEightBit(address) && !S.Utf8)
            return Reply(S, "553 5.6.7 Non-ASCII address needs SMTPUTF8\r\n");
        // Only accepted recipients are counted. The transaction stays open, so the client can
        // still send DATA for those it has.
        if (S.Current.Recipients.size() >= SMTPMaxRecipients)
            return Reply(S, "452 4.5.3 Too many recipients\r\n");
        QByteArray reply = "250 2.1.5 Recipient OK";
        {
            std::lock_guard lock(FLock);
            const auto it = FRecipientReplies.find(address.toLower());
            if (it != FRecipientReplies.end()) reply = it->second;
        }
        // The configured reply decides: "250 ..." adds the address, "450 ..." or "550 ..." does
        // not, though the client sees the text in each case.
        if (reply.startsWith('2')) S.Current.Recipients.append(address);
        return Reply(S, reply + "\r\n");
    }
    if (Verb == "DATA") {
        if (!Argument.isEmpty()) return Reply(S, "501 5.5.4 Syntax: DATA\r\n");
        if (!S.InMail) return Reply(S, "503 5.5.1 MAIL first\r\n");
        // Happens when every RCPT was turned away or none was sent. InMail stays set, so another
        // RCPT may follow.
        if (S.Current.Recipients.isEmpty()) return Reply(S, "554 5.5.1 No valid recipients\r\n");
        return ReceiveData(S);
    }
    return Reply(S, "500 5.5.2 Command unrecognized\r\n");
}

} // namespace vexatest
