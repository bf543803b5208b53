/*
 * Runs POP3 sessions against maildrops held in memory. Serve takes one connection through optional
 * TLS, the greeting and the command loop, and hands each command that no fault has answered to
 * Handle, which goes by the session's Transaction flag. USER/PASS, APOP and AUTH all end in Login,
 * which locks the maildrop and copies its messages into the session. Later commands work on that
 * copy and a parallel list of delete marks, and QUIT carries the marks over to the shared
 * maildrop. FLock guards the state shared between sessions and the test's own calls, and it is not
 * held while waiting for client input.
 */
#include "testing/mail/POP3Server.h"

#include "testing/mail/MailWire_p.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <set>
#include <unistd.h>

namespace vexatest {

using mailwire::MailListener;
using mailwire::WireLine;

namespace {

// RFC 2449: a command line holds at most 255 octets with its CRLF. AUTH
// lines may be longer (tokens do not fit), up to the read limit.
constexpr qsizetype POP3CommandLimit = 253;
constexpr qsizetype POP3ReadLimit = 16384;

// A message number of the session: digits only, 1 to Count.
bool POP3Number(const QByteArray& Text, qsizetype Count, qsizetype& Index) {
    // Nine digits at most keep the conversion far from overflow. The index handed back is
    // zero-based: with a Count of 3, "3" gives 2, while "0", "4", "+1" and an empty text fail and
    // leave Index untouched. Leading zeros pass, so "02" means message 2.
    if (Text.isEmpty() || Text.size() > 9) return false;
    for (char c : Text)
        if (c < '0' || c > '9') return false;
    const qsizetype n = Text.toLongLong();
    if (n < 1 || n > Count) return false;
    Index = n - 1;
    return true;
}

// The lines of a message as a multi-line answer carries them: a line that
// begins with "." gets another one, and "." alone ends the answer.
QByteArray POP3DotStuffed(const QByteArray& Content) {
    QByteArray out;
    out.reserve(Content.size() + 16);
    // Goes line by line, because the dot matters only at the start of a line. ".a\r\nb" becomes
    // "..a\r\nb\r\n.\r\n": the first dot is doubled, the missing last line end is added, then the
    // terminator follows. Empty content gives just ".\r\n".
    qsizetype start = 0;
    while (start < Content.size()) {
        qsizetype end = Content.indexOf("\r\n", start);
        end = end < 0 ? Content.size() : end + 2;
        if (Content.at(start) == '.') out += '.';
        out += Content.mid(start, end - start);
        start = end;
    }
    // The terminator must stand on a line of its own; without this line end a last line "b" would
    // run into it as "b." and the client would wait on for the end.
    if (!out.isEmpty() && !out.endsWith("\r\n")) out += "\r\n";
    return out + ".\r\n";
}

// The header, the empty line after it and the first Lines lines of the body.
QByteArray POP3Top(const QByteArray& Content, qsizetype Lines) {
    // Content that starts with an empty line has no header, and a search for two line ends in a
    // row could then hit a later gap in the body, so that case is told apart first. With no empty
    // line at all the whole content counts as header.
    qsizetype headerEnd = Content.startsWith("\r\n") ? 0 : Content.indexOf("\r\n\r\n");
    if (headerEnd < 0) return Content;
    // For "A: b\r\n\r\nx\r\ny\r\n" headerEnd is 4, so pos starts at 8, the "x". One line moves it
    // to 11 and the result ends after "x\r\n". Lines of 0 returns the header and the empty line; a
    // count beyond the body returns everything.
    qsizetype pos = headerEnd == 0 ? 2 : headerEnd + 4;
    for (qsizetype i = 0; i < Lines && pos < Content.size(); ++i) {
        const qsizetype end = Content.indexOf("\r\n", pos);
        pos = end < 0 ? Content.size() : end + 2;
    }
    return Content.left(pos);
}

} // namespace

// State of one connection. Transaction is true exactly while this session holds the lock on the
// maildrop of User. Drop is a copy made at login and Deleted runs parallel to it, index for index;
// neither shrinks on DELE, so message numbers stay the same until the session ends.
struct POP3Server::Session : mailwire::WireSession {
    using WireSession::WireSession;
    bool Transaction = false;
    QByteArray Timestamp;
    // The name from USER, waiting for its PASS; empty means that no USER is pending.
    QByteArray PendingUser;
    QString User;
    std::vector<Message> Drop;
    std::vector<bool> Deleted;

    // Messages not marked for deletion. Message numbers are checked against Drop.size() instead,
    // since marked messages keep their numbers.
    qsizetype Count() const {
        qsizetype n = 0;
        for (bool d : Deleted)
            n += d ? 0 : 1;
        return n;
    }
    // Sum of the stored sizes of the unmarked messages, without the dots that stuffing adds on the
    // wire.
    qsizetype Octets() const {
        qsizetype n = 0;
        for (size_t i = 0; i < Drop.size(); ++i)
            n += Deleted[i] ? 0 : Drop[i].Content.size();
        return n;
    }
};

POP3Server::POP3Server() : MailServerBase(nullptr) {
    Listen([this](int fd, bool tls, MailListener& l) { Serve(fd, tls, l); });
}

POP3Server::POP3Server(const TlsIdentity& Identity) : MailServerBase(&Identity) {
    Listen([this](int fd, bool tls, MailListener& l) { Serve(fd, tls, l); });
}

POP3Server::~POP3Server() {
    // Sessions work on FDrops and other members of this class, which are gone by the time the base
    // destructor runs, so they have to end here.
    Stop();
}

void POP3Server::AddUser(const QString& User, const QString& Password) {
    std::lock_guard lock(FLock);
    // Creates the maildrop or just changes its password; messages already there stay. An empty
    // password makes USER/PASS, APOP and PLAIN logins fail, while XOAUTH2 does not look at it.
    FDrops[User].Password = Password.toUtf8();
}

void POP3Server::AddMessage(const QString& User, const QByteArray& Content, const QByteArray& UID) {
    std::lock_guard lock(FLock);
    Message m;
    // The counter moves only when a UID is made up, so the first such message gets "uid-1"
    // whatever came before it. QUIT picks the messages to delete by UID, which is why messages of
    // one maildrop need different ones.
    m.UID = UID.isEmpty() ? "uid-" + QByteArray::number(FNextUID++) : UID;
    m.Content = mailwire::CanonicalLines(Content);
    FDrops[User].Messages.push_back(std::move(m));
}

std::vector<POP3Server::Message> POP3Server::Messages(const QString& User) const {
    std::lock_guard lock(FLock);
    // Uses find and not the index operator, so asking for an unknown user gives an empty list
    // without creating a maildrop. Messages marked by a running session still show until its QUIT.
    const auto it = FDrops.find(User);
    return it == FDrops.end() ? std::vector<Message>() : it->second.Messages;
}

std::vector<QByteArray> POP3Server::SASLResponses() const {
    std::lock_guard lock(FLock);
    return FSASLResponses;
}

void POP3Server::SetAPOP(bool On) {
    std::lock_guard lock(FLock);
    FAPOP = On;
}

// Decides both what CAPA lists and which commands work, so the two agree. The caller must hold
// FLock, as FDropped, FContext and FTokenChecker are read here. Dropping "SASL" takes both
// mechanisms with it, and STLS is no longer offered once the stream is encrypted.
bool POP3Server::Offers(const Session& S, const QByteArray& Capability) const {
    if (FDropped.count(Capability)) return false;
    if (Capability == "STLS") return FContext && !S.Stream.Secure();
    if (Capability == "XOAUTH2") return bool(FTokenChecker) && !FDropped.count("SASL");
    if (Capability == "PLAIN") return !FDropped.count("SASL");
    return true;
}

QByteArray POP3Server::Capabilities(const Session& S) const {
    QByteArray out = "+OK Capability list follows\r\n";
    for (const char* name : {"TOP", "UIDL", "USER", "RESP-CODES", "AUTH-RESP-CODE", "PIPELINING"})
        if (Offers(S, name)) out += QByteArray(name) + "\r\n";
    // The mechanisms are gathered first, because the SASL line is sent only when one is left to
    // name. Without a token checker it reads "SASL PLAIN".
    QByteArray sasl;
    for (const char* mechanism : {"PLAIN", "XOAUTH2"})
        if (Offers(S, mechanism)) sasl += ' ' + QByteArray(mechanism);
    if (!sasl.isEmpty() && Offers(S, "SASL")) out += "SASL" + sasl + "\r\n";
    if (Offers(S, "STLS")) out += "STLS\r\n";
    return out + ".\r\n";
}

void POP3Server::Serve(int Fd, bool ImplicitTls, MailListener& Listener) {
    Session s(Fd, Listener);
    s.Number = NextSession();
    void* context = nullptr;
    bool apop = false;
    {
        // The settings are copied under the lock and used after it, so a later SetAPOP affects new
        // connections and not this one.
        std::lock_guard lock(FLock);
        context = FContext;
        apop = FAPOP;
    }
    if (ImplicitTls && !s.Stream.StartTls(context)) return;
    // Whatever ends the session, a maildrop it locked is released; without
    // QUIT nothing it marked is deleted.
    struct Unlock {
        POP3Server* Server;
        Session* S;
        ~Unlock() {
            std::lock_guard lock(Server->FLock);
            if (S->Transaction) Server->FDrops[S->User].Locked = false;
        }
    } unlock{this, &s};

    int answered = -1;
    // A false result ends the session. An answered value of zero or more means the fault has
    // already sent a reply, so the normal one must be left out.
    if (!FaultFor(s, Greeting, "-ERR [SYS/TEMP] Service not available", answered)) return;
    if (answered == int(FaultKind::Refuse)) return;
    QByteArray greeting = "+OK POP3 server ready";
    if (apop) {
        // Shared by all servers of the process, so with the process id no two sessions get the
        // same timestamp and an APOP digest from one does not fit another. The angle brackets
        // belong to the text that is hashed.
        static std::atomic<int> clock{0};
        s.Timestamp =
            '<' + QByteArray::number(::getpid()) + '.' + QByteArray::number(++clock) + "@localhost>";
        greeting += ' ' + s.Timestamp;
    }
    if (answered < 0 && !Reply(s, greeting + "\r\n")) return;

    const CommandRules rules{POP3ReadLimit, POP3CommandLimit, "-ERR Command line too long\r\n",
                             "-ERR Command line must end with CRLF\r\n"};
    QByteArray verb, argument;
    while (NextCommand(s, rules, verb, argument)) {
        if (!FaultFor(s, verb, "-ERR Command refused", answered)) return;
        // Handle is skipped, so a command answered by a fault changes nothing in the session.
        if (answered >= 0) continue;
        if (!Handle(s, verb, argument)) return;
    }
}

// Common end of each way to log in, called once the credentials have been accepted. How is the
// name put in the login record. A maildrop in use gives an error reply and leaves the session
// logged out, so the client can try again.
bool POP3Server::Login(Session& S, const QByteArray& User, const QByteArray& How) {
    const QString user = QString::fromUtf8(User);
    {
        std::lock_guard lock(FLock);
        // Creates an empty maildrop when the token checker accepted a user that AddUser never
        // named.
        Maildrop& drop = FDrops[user];
        if (drop.Locked) return Reply(S, "-ERR [IN-USE] Maildrop already locked\r\n");
        // Test and set happen under one hold of FLock, so two sessions cannot both get the
        // maildrop. The copy is taken in the same step, and messages added afterwards stay out of
        // this session's numbering.
        drop.Locked = true;
        S.User = user;
        S.Drop = drop.Messages;
        S.Deleted.assign(S.Drop.size(), false);
        S.Transaction = true;
        RecordLogin(user, How);
    }
    return Reply(S, "+OK " + User + "'s maildrop has " + QByteArray::number(S.Count()) + " messages (" +
                        QByteArray::number(S.Octets()) + " octets)\r\n");
}

// Runs one AUTH exchange: choose the mechanism, get the client's response from the command or
// through a challenge, decode it, check it and pass on to Login. A bare AUTH lists the offered
// mechanisms instead.
bool POP3Server::Authenticate(Session& S, const QByteArray& Argument) {
    const qsizetype space = Argument.indexOf(' ');
    const QByteArray mechanism = (space < 0 ? Argument : Argument.left(space)).toUpper();
    QByteArray response = space < 0 ? QByteArray() : Argument.mid(space + 1);
    bool offered = false;
    {
        std::lock_guard lock(FLock);
        if (Argument.isEmpty()) {
            QByteArray list = "+OK\r\n";
            for (const char* m : {"PLAIN", "XOAUTH2"})
                if (Offers(S, m)) list += QByteArray(m) + "\r\n";
            return Reply(S, list + ".\r\n");
        }
        offered = (mechanism == "PLAIN" || mechanism == "XOAUTH2") && Offers(S, mechanism);
    }
    if (!offered) return Reply(S, "-ERR Unrecognized authentication type\r\n");
    // "AUTH PLAIN" has no initial response, so an empty challenge asks for it. "AUTH PLAIN ="
    // carries an empty one, since "=" stands for zero bytes.
    if (space < 0) {
        if (!Reply(S, "+ \r\n")) return false;
        WireLine line;
        if (!S.Stream.ReadLine(line, POP3ReadLimit)) return false;
        if (line.TooLong || line.BareEnd) return Reply(S, "-ERR Invalid client response\r\n");
        if (line.Text == "*") return Reply(S, "-ERR Authentication cancelled\r\n");
        response = line.Text;
    } else if (response == "=") {
        response.clear();
    }
    QByteArray decoded;
    if (!mailwire::DecodeBase64(response, decoded)) return Reply(S, "-ERR Invalid base64 data\r\n");
    {
        std::lock_guard lock(FLock);
        // Recorded before the credentials are checked, so failed attempts can be read back too;
        // text that is not valid base64 never gets here.
        FSASLResponses.push_back(decoded);
    }
    QByteArray user, secret;
    if (mechanism == "PLAIN") {
        bool ok = mailwire::ParsePlain(decoded, user, secret);
        if (ok) {
            std::lock_guard lock(FLock);
            const auto it = FDrops.find(QString::fromUtf8(user));
            // An unknown user, an empty stored password and a wrong one all lead to the same
            // answer.
            ok = it != FDrops.end() && !it->second.Password.isEmpty() && it->second.Password == secret;
        }
        if (!ok) return Reply(S, "-ERR [AUTH] Authentication failed\r\n");
        return Login(S, user, "PLAIN");
    }
    TokenChecker checker;
    {
        std::lock_guard lock(FLock);
        // Copied so that the test's callback runs without FLock; a slow checker then does not hold
        // up other sessions. It is tested again below because the lock was let go after Offers
        // looked at it.
        checker = FTokenChecker;
    }
    const bool ok = mailwire::ParseXOAuth2(decoded, user, secret) && checker &&
                    checker(QString::fromUtf8(user), QString::fromUtf8(secret));
    if (!ok) {
        // As the providers do: the error as a JSON challenge, which the
        // client answers with an empty line before the refusal.
        const QByteArray error = QJsonDocument(QJsonObject{{"status", "401"}, {"schemes", "bearer"}})
                                     .toJson(QJsonDocument::Compact);
        if (!Reply(S, "+ " + error.toBase64() + "\r\n")) return false;
        WireLine line;
        if (!S.Stream.ReadLine(line, POP3ReadLimit)) return false;
        return Reply(S, "-ERR [AUTH] Authentication failed\r\n");
    }
    return Login(S, user, "XOAUTH2");
}

// Carries out one command. A false result ends the connection, so refusals return the result of
// Reply and the session goes on. CAPA and QUIT come first because they work in both states.
bool POP3Server::Handle(Session& S, const QByteArray& Verb, const QByteArray& Argument) {
    auto offers = [&](const QByteArray& capability) {
        std::lock_guard lock(FLock);
        return Offers(S, capability);
    };
    if (Verb == "CAPA") {
        QByteArray list;
        {
            std::lock_guard lock(FLock);
            list = Capabilities(S);
        }
        return Reply(S, list);
    }
    if (Verb == "QUIT") {
        if (!S.Transaction) {
            Reply(S, "+OK POP3 server signing off\r\n");
            return false;
        }
        // The update state: what the session marked goes, then the lock.
        qsizetype left = 0;
        {
            std::lock_guard lock(FLock);
            Maildrop& drop = FDrops[S.User];
            // The marks refer to the session's copy, so they are turned into UIDs to find the
            // messages in the shared maildrop. Mail added since login stays out of the copy but
            // counts in left.
            std::set<QByteArray> gone;
            for (size_t i = 0; i < S.Drop.size(); ++i)
                if (S.Deleted[i]) gone.insert(S.Drop[i].UID);
            std::erase_if(drop.Messages, [&](const Message& m) { return gone.count(m.UID) > 0; });
            drop.Locked = false;
            // Tells Unlock that there is nothing more to release; otherwise it could clear the
            // lock of another session that has logged in to this maildrop in the meantime.
            S.Transaction = false;
            left = qsizetype(drop.Messages.size());
        }
        Reply(S, left == 0
                     ? QByteArray("+OK POP3 server signing off (maildrop empty)\r\n")
                     : "+OK POP3 server signing off (" + QByteArray::number(left) + " messages left)\r\n");
        return false;
    }

    if (!S.Transaction) {
        if (Verb == "STLS") {
            if (!offers("STLS"))
                return Reply(S, S.Stream.Secure()
                                    ? QByteArray("-ERR Command not permitted when TLS active\r\n")
                                    : QByteArray("-ERR STLS not available\r\n"));
            // The reply has to go out in plain text before the handshake starts, as the client
            // waits for it before it begins TLS.
            if (!Reply(S, "+OK Begin TLS negotiation\r\n")) return false;
            void* context = nullptr;
            {
                std::lock_guard lock(FLock);
                context = FContext;
            }
            // A name sent before encryption must not pair up with a PASS sent after it.
            S.PendingUser.clear();
            return S.Stream.StartTls(context);
        }
        if (Verb == "USER") {
            if (!offers("USER")) return Reply(S, "-ERR USER not available\r\n");
            if (Argument.isEmpty()) return Reply(S, "-ERR Missing user name\r\n");
            // The name is not checked here; an unknown user is refused at PASS with the same words
            // as a wrong password.
            S.PendingUser = Argument;
            return Reply(S, "+OK User name accepted, password please\r\n");
        }
        if (Verb == "PASS") {
            if (!offers("USER")) return Reply(S, "-ERR PASS not available\r\n");
            if (S.PendingUser.isEmpty()) return Reply(S, "-ERR USER first\r\n");
            const QByteArray user = S.PendingUser;
            // One USER is good for one PASS: after a failure the client has to send USER again.
            S.PendingUser.clear();
            bool ok = false;
            {
                std::lock_guard lock(FLock);
                const auto it = FDrops.find(QString::fromUtf8(user));
                ok = it != FDrops.end() && !it->second.Password.isEmpty() && it->second.Password == Argument;
            }
            if (!ok) return Reply(S, "-ERR [AUTH] Invalid login or password\r\n");
            return Login(S, user, "USER");
        }
        if (Verb == "APOP") {
            const QList<QByteArray> words = Argument.split(' ');
            // Timestamp is empty when the greeting carried none, so APOP then fails whatever the
            // digest.
            bool ok = !S.Timestamp.isEmpty() && words.size() == 2;
            if (ok) {
                std::lock_guard lock(FLock);
                const auto it = FDrops.find(QString::fromUtf8(words[0]));
                // The digest is the MD5 of the timestamp, brackets included, directly followed by
                // the password. toHex writes lower case, so the client's digest is lowered before
                // comparing.
                ok = it != FDrops.end() && !it->second.Password.isEmpty() &&
                     QCryptographicHash::hash(S.Timestamp + it->second.Password, QCryptographicHash::Md5)
                             .toHex() == words[1].toLower();
            }
            if (!ok) return Reply(S, "-ERR [AUTH] Permission denied\r\n");
            return Login(S, words[0], "APOP");
        }
        if (Verb == "AUTH") return Authenticate(S, Argument);
        if (Verb == "STAT" || Verb == "LIST" || Verb == "RETR" || Verb == "DELE" || Verb == "NOOP" ||
            Verb == "RSET" || Verb == "TOP" || Verb == "UIDL")
            return Reply(S, "-ERR Not logged in\r\n");
        return Reply(S, "-ERR Unknown command\r\n");
    }

    // The transaction state.
    const QList<QByteArray> args = Argument.isEmpty() ? QList<QByteArray>() : Argument.split(' ');
    // The number is checked first, because index is valid only after POP3Number has succeeded. A
    // message marked by DELE counts as missing.
    auto message = [&](const QByteArray& text, qsizetype& index) {
        return POP3Number(text, qsizetype(S.Drop.size()), index) && !S.Deleted[size_t(index)];
    };
    if (Verb == "STAT")
        return Reply(S,
                     "+OK " + QByteArray::number(S.Count()) + ' ' + QByteArray::number(S.Octets()) + "\r\n");
    if (Verb == "NOOP") return Reply(S, "+OK\r\n");
    if (Verb == "RSET") {
        S.Deleted.assign(S.Drop.size(), false);
        return Reply(S, "+OK maildrop has " + QByteArray::number(S.Count()) + " messages (" +
                            QByteArray::number(S.Octets()) + " octets)\r\n");
    }
    if (Verb == "LIST" || Verb == "UIDL") {
        if (Verb == "UIDL" && !offers("UIDL")) return Reply(S, "-ERR Unknown command\r\n");
        // Numbers are positions in Drop plus one. After DELE 2 of three messages the listing shows
        // 1 and 3, without renumbering.
        auto entry = [&](size_t i) {
            return QByteArray::number(qsizetype(i) + 1) + ' ' +
                   (Verb == "LIST" ? QByteArray::number(S.Drop[i].Content.size()) : S.Drop[i].UID);
        };
        if (args.size() > 1) return Reply(S, "-ERR Too many arguments\r\n");
        if (args.size() == 1) {
            qsizetype index = 0;
            if (!message(args[0], index)) return Reply(S, "-ERR No such message\r\n");
            return Reply(S, "+OK " + entry(size_t(index)) + "\r\n");
        }
        QByteArray out = Verb == "LIST" ? "+OK " + QByteArray::number(S.Count()) + " messages (" +
                                              QByteArray::number(S.Octets()) + " octets)\r\n"
                                        : QByteArray("+OK\r\n");
        for (size_t i = 0; i < S.Drop.size(); ++i)
            if (!S.Deleted[i]) out += entry(i) + "\r\n";
        return Reply(S, out + ".\r\n");
    }
    if (Verb == "RETR" || Verb == "TOP") {
        if (Verb == "TOP" && !offers("TOP")) return Reply(S, "-ERR Unknown command\r\n");
        qsizetype index = 0;
        if (args.size() != (Verb == "TOP" ? 2 : 1)) return Reply(S, "-ERR Wrong number of arguments\r\n");
        if (!message(args[0], index)) return Reply(S, "-ERR No such message\r\n");
        const QByteArray& content = S.Drop[size_t(index)].Content;
        if (Verb == "RETR")
            return Reply(S, "+OK " + QByteArray::number(content.size()) + " octets\r\n" +
                                POP3DotStuffed(content));
        qsizetype lines = 0;
        // Nine digits at most keep toLongLong from overflowing; 0 is allowed and gives the header
        // alone.
        bool digits = !args[1].isEmpty() && args[1].size() <= 9;
        for (char c : args[1])
            digits = digits && c >= '0' && c <= '9';
        if (!digits) return Reply(S, "-ERR Invalid line count\r\n");
        lines = args[1].toLongLong();
        // Cut first and stuffed after, so the lines are counted as stored.
        return Reply(S, "+OK\r\n" + POP3DotStuffed(POP3Top(content, lines)));
    }
    if (Verb == "DELE") {
        qsizetype index = 0;
        // Uses POP3Number and not the message helper, so that a message already marked gets an
        // answer of its own.
        if (args.size() != 1 || !POP3Number(args[0], qsizetype(S.Drop.size()), index))
            return Reply(S, "-ERR No such message\r\n");
        if (S.Deleted[size_t(index)]) return Reply(S, "-ERR Message " + args[0] + " already deleted\r\n");
        // Just a mark: RSET or a connection lost before QUIT leaves the message in the maildrop.
        S.Deleted[size_t(index)] = true;
        return Reply(S, "+OK Message " + args[0] + " deleted\r\n");
    }
    if (Verb == "USER" || Verb == "PASS" || Verb == "APOP" || Verb == "AUTH" || Verb == "STLS")
        return Reply(S, "-ERR Already logged in\r\n");
    return Reply(S, "-ERR Unknown command\r\n");
}

} // namespace vexatest
