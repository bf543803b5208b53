/*
 * Runs an IMAP4rev1 server inside the test process, on one port with optional STARTTLS and on a
 * second that starts in TLS. Each connection gets a session object that reads one command at a
 * time, records it, lets a scripted reply take precedence and otherwise answers from in-memory
 * mailboxes. The sessions and the test's own calls meet in a single state object behind one plain
 * mutex, so a helper that locks must not be called with the lock held. Idle sessions sleep in poll
 * and are woken through eventfds, while stalled scripts and waiting tests use the condition
 * variable. Shutdown first raises the stop flag and wakes both kinds of sleeper, then takes the
 * listeners down.
 */
#include "testing/mail/IMAPServer.h"

#include "testing/mail/MailWire_p.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <openssl/ssl.h>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vexatest {

// The state both listeners and every session share. Lock guards all members, and the methods below
// expect the caller to hold it already.
struct IMAPServer::TState {
    mutable std::mutex Lock;
    // Signalled when a command is recorded and by WakeIdlers(); WaitForCommand() and stalled
    // scripts wait on it.
    mutable std::condition_variable Changed;
    std::map<QByteArray, QByteArray> Passwords;
    std::map<QByteArray, std::map<QByteArray, IMAPMailbox>> Boxes; // user, name
    // An empty function refuses every token.
    std::function<bool(const QByteArray&, const QByteArray&)> TokenCheck;
    // Capability words left out of the announced list. UIDPLUS, QUOTA and STARTTLS are also looked
    // up by the code that answers for them.
    std::set<QByteArray> Dropped;
    // Keyed by the command name as Handle() builds it: upper case, with "UID FETCH" and its kin as
    // one name.
    std::map<QByteArray, IMAPScriptedReply> Scripts;
    std::set<QByteArray> UsedOnce;
    bool SplitFetch = false;
    QList<QByteArray> Commands;
    std::set<int> OpenFds;
    std::set<int> IdleWakes; // eventfds of sessions in IDLE
    int Connections = 0;
    // Each new mailbox takes the next value, so a name that is deleted and created again gets a
    // different UIDVALIDITY and clients can tell that their old UIDs are void.
    qint64 NextValidity = 1000;
    std::map<QByteArray, std::pair<qint64, qint64>> Quotas; // user: usage, limit
    bool Stopping = false;

    // Finds or creates the mailbox. INBOX is matched in any case and stored in capitals, while
    // other names are case-sensitive. The reference points into a map node, so it holds until that
    // mailbox is erased, but may be used only under Lock.
    IMAPMailbox& Box(const QByteArray& user, const QByteArray& name) {
        auto& boxes = Boxes[user];
        const QByteArray key = name.compare("INBOX", Qt::CaseInsensitive) == 0 ? QByteArray("INBOX") : name;
        auto it = boxes.find(key);
        if (it == boxes.end()) {
            IMAPMailbox box;
            box.Name = key;
            box.UIDValidity = NextValidity++;
            it = boxes.emplace(key, std::move(box)).first;
        }
        return it->second;
    }
    // The lookup that never creates, for commands that must refuse an unknown mailbox; it folds
    // INBOX the same way as Box().
    IMAPMailbox* FindBox(const QByteArray& user, const QByteArray& name) {
        auto u = Boxes.find(user);
        if (u == Boxes.end()) return nullptr;
        const QByteArray key = name.compare("INBOX", Qt::CaseInsensitive) == 0 ? QByteArray("INBOX") : name;
        auto it = u->second.find(key);
        return it == u->second.end() ? nullptr : &it->second;
    }
    // Under Lock: wakes the sessions that wait in IDLE.
    void WakeIdlers() {
        // An eventfd write adds to a counter, so a wake sent before the session reaches poll is
        // kept and not lost. The condition variable is notified as well, because stalled scripts
        // wait there and not in poll.
        const quint64 one = 1;
        for (int fd : IdleWakes) (void)!::write(fd, &one, sizeof one);
        Changed.notify_all();
    }
};

namespace {

QByteArray IMAPServerDateNow() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd-MMM-yyyy hh:mm:ss +0000")).toLatin1();
}

// The tokens of a command line whose literals are inlined.
class TIMAPServerArgs {
public:
    // Keeps a reference, not a copy: the command line must outlive the parser, so no temporary may
    // be passed.
    explicit TIMAPServerArgs(const QByteArray& text) : FText(text) {}
    bool AtEnd() {
        Blanks();
        return FPos >= FText.size();
    }
    // Gives '\0' at the end of the text, which lets callers test for '(' or '"' without checking
    // the length first.
    char Peek() {
        Blanks();
        return FPos < FText.size() ? FText[FPos] : '\0';
    }
    // Reads up to a blank or parenthesis, but not inside square brackets, so
    // "BODY.PEEK[HEADER.FIELDS (FROM TO)]" is one atom. At a parenthesis it returns an empty atom
    // and does not advance; loops over atoms have to stop on that.
    QByteArray Atom() {
        Blanks();
        const qsizetype start = FPos;
        int depth = 0;
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == '[') ++depth;
            if (c == ']') --depth;
            if (depth <= 0 && (c == ' ' || c == ')' || c == '(')) break;
            ++FPos;
        }
        return FText.mid(start, FPos - start);
    }
    // Accepts the three spellings of an IMAP string: quoted, literal and bare atom. It relies on
    // ReadCommand() having put the literal's bytes right behind its "{n}" line.
    QByteArray String() {
        Blanks();
        if (FPos >= FText.size()) return {};
        if (FText[FPos] == '"') {
            QByteArray out;
            ++FPos;
            while (FPos < FText.size() && FText[FPos] != '"') {
                // The backslash is skipped and the character after it taken as it is, so an
                // escaped quote does not end the string.
                if (FText[FPos] == '\\') ++FPos;
                if (FPos < FText.size()) out += FText[FPos++];
            }
            ++FPos;
            return out;
        }
        if (FText[FPos] == '{') {
            const qsizetype close = FText.indexOf('}', FPos);
            // The "+" of a non-synchronizing literal, as in "{5+}", is removed before the number
            // is read.
            const qint64 n = FText.mid(FPos + 1, close - FPos - 1).replace("+", "").toLongLong();
            // Steps over "}" and CR LF. For "{5}\r\nhello" the brace is at 2, the data starts at 5
            // and exactly 5 bytes are taken, whatever quotes, blanks or line breaks they hold.
            FPos = close + 3;
            const QByteArray out = FText.mid(FPos, n);
            FPos += n;
            return out;
        }
        return Atom();
    }
    // Splits a parenthesized list into its members; a single item without parentheses becomes a
    // list of one, since FETCH and STORE allow both forms. "(A (B C) D)" gives "A", "(B C)" and
    // "D".
    QList<QByteArray> List() {
        QList<QByteArray> out;
        Blanks();
        if (FPos >= FText.size() || FText[FPos] != '(') {
            out.append(Atom());
            return out;
        }
        ++FPos;
        // AtEnd() also ends the loop when the closing parenthesis is missing.
        while (!AtEnd() && Peek() != ')') {
            if (Peek() == '(') {
                // A nested list stays one token.
                const qsizetype start = FPos;
                int depth = 0;
                while (FPos < FText.size()) {
                    if (FText[FPos] == '(') ++depth;
                    if (FText[FPos] == ')' && --depth == 0) break;
                    ++FPos;
                }
                out.append(FText.mid(start, ++FPos - start));
                continue;
            }
            out.append(String());
        }
        ++FPos;
        return out;
    }

private:
    void Blanks() {
        while (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
    }
    const QByteArray& FText;
    qsizetype FPos = 0;
};

// Writes a value as a quoted string, or as a literal when it has line breaks or 8-bit bytes, which
// a quoted string cannot carry. The literal's count is in bytes, which is what QByteArray::size()
// gives.
QByteArray IMAPServerQuote(const QByteArray& value) {
    if (value.contains('\r') || value.contains('\n') ||
        std::any_of(value.begin(), value.end(), [](char c) { return uchar(c) & 0x80; }))
        return '{' + QByteArray::number(value.size()) + "}\r\n" + value;
    QByteArray out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// A UID or sequence set ("1:*", "3,5:7") against the highest value.
bool IMAPServerInSet(const QByteArray& set, qint64 value, qint64 highest) {
    for (const QByteArray& part : set.split(',')) {
        const qsizetype colon = part.indexOf(':');
        // "*" stands for the highest value in the mailbox, so callers must pass the last message's
        // UID, or 0 when there is none.
        auto number = [&](const QByteArray& t) { return t == "*" ? highest : t.toLongLong(); };
        if (colon < 0) {
            if (number(part) == value) return true;
        } else {
            qint64 a = number(part.left(colon)), b = number(part.mid(colon + 1));
            // A range may be written in either order. This also makes "7:*" with a highest UID of
            // 5 the range 5 to 7, so the last message still matches.
            if (a > b) std::swap(a, b);
            if (value >= a && value <= b) return true;
        }
    }
    return false;
}

QByteArray IMAPServerFlags(const QList<QByteArray>& flags) {
    return '(' + flags.join(' ') + ')';
}

// The blank line belongs to the header, hence the 4 bytes added. A message without one counts as
// all header, which leaves its body empty.
QByteArray IMAPServerHeaderOf(const QByteArray& bytes) {
    qsizetype end = bytes.indexOf("\r\n\r\n");
    return end < 0 ? bytes : bytes.left(end + 4);
}

} // namespace

// --- One connection ----------------------------------------------------------------

class IMAPServerSession {
public:
    IMAPServerSession(IMAPServer::TState& state, int fd, SSL_CTX* ctx, bool implicitTls)
        : S(state), FFd(fd), FCtx(ctx), FImplicit(implicitTls), FStream(fd) {
        // Non-blocking, so that neither a waker holding the state's lock nor the session reading
        // the counter can get stuck on it.
        FWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~IMAPServerSession() {
        if (FWake >= 0) ::close(FWake);
    }

    // Serves the connection until a read or write fails or a command ends it. With implicit TLS
    // the handshake must precede the greeting, because the client expects no plain bytes on that
    // port.
    void Run() {
        if (FImplicit && !StartTls()) return;
        if (!Send("* OK [CAPABILITY " + Capabilities() + "] IMAP4rev1 test server ready\r\n")) return;
        for (;;) {
            QByteArray line;
            if (!ReadCommand(line)) return;
            {
                // Recorded before it is handled, so WaitForCommand() can see a command whose
                // answer is stalled or never comes.
                std::lock_guard lock(S.Lock);
                S.Commands.append(line);
                S.Changed.notify_all();
            }
            if (!Handle(line)) return;
        }
    }

private:
    IMAPServer::TState& S;
    int FFd;
    // Borrowed from the listener, which frees it after stopping.
    SSL_CTX* FCtx;
    bool FImplicit;
    mailwire::WireStream FStream;
    // Registered in the state's IdleWakes only while Idle() runs.
    int FWake = -1;
    QByteArray FUser;
    bool FAuthenticated = false;
    // The mailbox's stored name, looked up again by each command because the test may remove the
    // mailbox at any time. Empty means none is selected.
    QByteArray FSelected;
    bool FReadOnly = false;

    bool StartTls() { return FStream.StartTls(FCtx); }
    bool Send(const QByteArray& bytes) { return FStream.Write(bytes); }
    bool ReadLine(QByteArray& line) { return FStream.ReadCrlfLine(line); }
    bool ReadBytes(qint64 n, QByteArray& out) { return FStream.ReadBytes(n, out); }

    // A command line with its literals inlined ("{n}" CR LF bytes).
    bool ReadCommand(QByteArray& command) {
        // Holds only the latest line, while command grows. The test for a trailing "{n}" looks at
        // this one, so literal data that happens to end in "}" is not taken for another
        // announcement.
        QByteArray line;
        if (!ReadLine(line)) return false;
        command = line;
        for (;;) {
            if (!line.endsWith('}')) return true;
            const qsizetype open = line.lastIndexOf('{');
            if (open < 0) return true;
            QByteArray digits = line.mid(open + 1, line.size() - open - 2);
            const bool nonSync = digits.endsWith('+');
            // With "{n+}" the client sends the data at once and waits for no "+" line; sending one
            // would put the two sides out of step.
            if (nonSync) digits.chop(1);
            bool ok = false;
            const qint64 n = digits.toLongLong(&ok);
            // A closing brace without a number before it is ordinary text, and the command is
            // complete.
            if (!ok) return true;
            // A scripted command answers before its literal is asked for.
            if (command == line && !nonSync && HasScript(line)) return true;
            if (!nonSync && !Send("+ Ready for literal data\r\n")) return false;
            QByteArray data;
            if (!ReadBytes(n, data)) return false;
            if (!ReadLine(line)) return false;
            // The CR LF that ReadLine() took off is put back, since the argument parser counts on
            // it after "}". A line after the data can announce the next literal: "a1 LOGIN {3}",
            // "bob", " {2}", "pw" becomes one command.
            command += "\r\n" + data + line;
        }
    }

    // Builds the name as Handle() does but leaves the script in place; Scripted() then finds it
    // and, for a one-time reply, uses it up.
    bool HasScript(const QByteArray& line) {
        TIMAPServerArgs args(line);
        args.Atom();
        QByteArray name = args.Atom().toUpper();
        if (name == "UID") name += ' ' + args.Atom().toUpper();
        std::lock_guard lock(S.Lock);
        return S.Scripts.count(name) > 0;
    }

    // Takes the state's lock itself, so callers must not hold it.
    QByteArray Capabilities() {
        QList<QByteArray> caps = {"IMAP4rev1", "LITERAL+", "ID", "IDLE", "MOVE", "UIDPLUS", "NAMESPACE",
                                  "SPECIAL-USE", "SASL-IR", "AUTH=PLAIN", "AUTH=XOAUTH2", "QUOTA"};
        // Offered only while the connection is unencrypted.
        if (!FStream.Secure()) caps.insert(1, "STARTTLS");
        std::lock_guard lock(S.Lock);
        QList<QByteArray> out;
        for (const QByteArray& c : caps)
            if (!S.Dropped.count(c)) out.append(c);
        return out.join(' ');
    }

    // The scripted answer of a command, when one is set.
    bool Scripted(const QByteArray& tag, const QByteArray& name, bool& keepOpen) {
        // True means that the script has dealt with the command and the normal handling is
        // skipped; keepOpen then says whether the connection goes on. The reply is copied so that
        // nothing is sent, and no stall begins, with the map entry still in use.
        IMAPScriptedReply reply;
        {
            std::lock_guard lock(S.Lock);
            auto it = S.Scripts.find(name);
            if (it == S.Scripts.end()) return false;
            reply = it->second;
            if (reply.Once) S.Scripts.erase(it);
        }
        // With no raw text, no stall and no close, the command is swallowed: the client gets no
        // answer and the connection stays open.
        if (!reply.Raw.isEmpty()) {
            QByteArray raw = reply.Raw;
            // The tag is chosen by the client, so a script writes "{tag}" where its completion
            // line needs it.
            raw.replace("{tag}", tag);
            if (!Send(raw)) {
                keepOpen = false;
                return true;
            }
        }
        if (reply.Stall) {
            std::unique_lock lock(S.Lock);
            // The wait gives up the lock, so other sessions and the test go on working. Only the
            // server's shutdown ends it, after which the connection is closed.
            S.Changed.wait(lock, [&] { return S.Stopping; });
            keepOpen = false;
            return true;
        }
        keepOpen = !reply.Close;
        return true;
    }

    // The three completion lines return whether the write succeeded, which handlers pass on as
    // "keep the connection open". A refused command therefore does not end the session.
    bool Ok(const QByteArray& tag, const QByteArray& text) { return Send(tag + " OK " + text + "\r\n"); }
    bool No(const QByteArray& tag, const QByteArray& text) { return Send(tag + " NO " + text + "\r\n"); }
    bool Bad(const QByteArray& tag, const QByteArray& text) { return Send(tag + " BAD " + text + "\r\n"); }

    // Runs one command; false closes the connection. The checks go from general to specific:
    // scripts, commands allowed before login, commands that need a login, and last those that need
    // a selected mailbox.
    bool Handle(const QByteArray& line) {
        TIMAPServerArgs args(line);
        const QByteArray tag = args.Atom();
        QByteArray name = args.Atom().toUpper();
        if (name == "UID") name += ' ' + args.Atom().toUpper();
        bool keepOpen = true;
        // Comes before every state check, so a script also answers commands that would be refused
        // here, for example a FETCH before login.
        if (Scripted(tag, name, keepOpen)) return keepOpen;
        if (name == "CAPABILITY") return Send("* CAPABILITY " + Capabilities() + "\r\n") && Ok(tag, "CAPABILITY done");
        if (name == "NOOP") return Ok(tag, "NOOP done");
        if (name == "LOGOUT") {
            Send("* BYE logging out\r\n");
            Ok(tag, "LOGOUT completed");
            return false;
        }
        if (name == "STARTTLS") {
            // Capabilities() is consulted so that dropping STARTTLS disables the command along
            // with its announcement.
            if (FStream.Secure() || !Capabilities().contains("STARTTLS")) return Bad(tag, "STARTTLS not available");
            // The OK has to go out unencrypted, because the client starts its handshake only after
            // reading it.
            if (!Ok(tag, "Begin TLS negotiation now")) return false;
            // What the client sent before the handshake is dropped with it.
            return StartTls();
        }
        if (name == "ID") return Send("* ID (\"name\" \"vexatest\")\r\n") && Ok(tag, "ID done");
        if (name == "LOGIN") {
            const QByteArray user = args.String();
            const QByteArray password = args.String();
            std::lock_guard lock(S.Lock);
            auto it = S.Passwords.find(user);
            if (it == S.Passwords.end() || it->second != password)
                return No(tag, "[AUTHENTICATIONFAILED] Invalid credentials");
            Login(user);
            return Ok(tag, "LOGIN completed");
        }
        if (name == "AUTHENTICATE") {
            const QByteArray mechanism = args.Atom().toUpper();
            return Authenticate(tag, mechanism, args.Atom());
        }
        // Everything below may rely on FUser naming a logged-in user.
        if (!FAuthenticated) return Bad(tag, "Log in first");
        if (name == "NAMESPACE") return Send("* NAMESPACE ((\"\" \"/\")) NIL NIL\r\n") && Ok(tag, "NAMESPACE done");
        if (name == "LIST") return List(tag, args);
        if (name == "GETQUOTAROOT") {
            const QByteArray box = args.String();
            std::lock_guard lock(S.Lock);
            if (S.Dropped.count("QUOTA")) return Bad(tag, "Unknown command");
            if (!S.FindBox(FUser, box)) return No(tag, "[NONEXISTENT] No such mailbox");
            QByteArray out = "* QUOTAROOT " + IMAPServerQuote(box) + " \"\"\r\n";
            auto q = S.Quotas.find(FUser);
            // Without a configured quota the root is still reported, with an empty resource list,
            // so "no limit known" differs from "QUOTA not supported".
            out += q == S.Quotas.end() ? QByteArray("* QUOTA \"\" ()\r\n")
                                       : "* QUOTA \"\" (STORAGE " + QByteArray::number(q->second.first) + ' ' +
                                             QByteArray::number(q->second.second) + ")\r\n";
            return Send(out) && Ok(tag, "GETQUOTAROOT completed");
        }
        if (name == "CREATE") {
            const QByteArray box = args.String();
            std::lock_guard lock(S.Lock);
            if (S.FindBox(FUser, box)) return No(tag, "[ALREADYEXISTS] Mailbox exists");
            S.Box(FUser, box);
            return Ok(tag, "CREATE completed");
        }
        if (name == "DELETE") {
            const QByteArray box = args.String();
            std::lock_guard lock(S.Lock);
            // INBOX cannot be deleted, in whatever case it is written; the refusal is the same as
            // for an unknown name.
            if (!S.FindBox(FUser, box) || box.toUpper() == "INBOX") return No(tag, "[NONEXISTENT] No such mailbox");
            S.Boxes[FUser].erase(box);
            return Ok(tag, "DELETE completed");
        }
        if (name == "RENAME") {
            const QByteArray from = args.String();
            const QByteArray to = args.String();
            std::lock_guard lock(S.Lock);
            IMAPMailbox* box = S.FindBox(FUser, from);
            if (!box) return No(tag, "[NONEXISTENT] No such mailbox");
            if (S.FindBox(FUser, to)) return No(tag, "[ALREADYEXISTS] Mailbox exists");
            // The whole mailbox object is moved, so messages, UIDs and UIDVALIDITY survive a
            // rename.
            IMAPMailbox moved = std::move(*box);
            S.Boxes[FUser].erase(from);
            moved.Name = to;
            S.Boxes[FUser].emplace(to, std::move(moved));
            return Ok(tag, "RENAME completed");
        }
        if (name == "SELECT" || name == "EXAMINE") return Select(tag, args.String(), name == "EXAMINE");
        if (name == "APPEND") return Append(tag, args);
        static const QList<QByteArray> selectedCommands = {"IDLE", "UID FETCH", "UID STORE", "UID COPY", "UID MOVE",
                                                           "UID SEARCH", "EXPUNGE", "CLOSE"};
        // Tested before the selection, so an unknown command is reported as unknown even when no
        // mailbox is selected.
        if (!selectedCommands.contains(name)) return Bad(tag, "Unknown command");
        if (FSelected.isEmpty()) return Bad(tag, "No mailbox selected");
        if (name == "IDLE") return Idle(tag);
        if (name == "UID FETCH") return Fetch(tag, args);
        if (name == "UID STORE") return Store(tag, args);
        if (name == "UID COPY" || name == "UID MOVE") return CopyMove(tag, args, name == "UID MOVE");
        if (name == "UID SEARCH") return Search(tag, args);
        if (name == "EXPUNGE" || name == "CLOSE") {
            // The empty set makes Expunge() go by the \Deleted flag. CLOSE removes the same
            // messages but sends no EXPUNGE lines, and it leaves no mailbox selected.
            Expunge(name == "EXPUNGE", {});
            if (name == "CLOSE") FSelected.clear();
            return Ok(tag, name + " completed");
        }
        return Bad(tag, "Unknown command");
    }

    // The caller holds the state's lock, as Box() needs it. INBOX is created if missing, so a user
    // always has one after login.
    void Login(const QByteArray& user) {
        FUser = user;
        FAuthenticated = true;
        S.Box(user, "INBOX");
    }

    // The initial response may come with the command or, when it is empty, after a "+" line. That
    // second line is read here and not in ReadCommand(), so it does not appear among the recorded
    // commands.
    bool Authenticate(const QByteArray& tag, const QByteArray& mechanism, QByteArray initial) {
        if (mechanism != "PLAIN" && mechanism != "XOAUTH2") return No(tag, "Unsupported mechanism");
        if (initial.isEmpty()) {
            if (!Send("+ \r\n")) return false;
            if (!ReadLine(initial)) return false;
        }
        const QByteArray decoded = QByteArray::fromBase64(initial);
        if (mechanism == "PLAIN") {
            // PLAIN carries an authorization name, user and password separated by NUL bytes:
            // "\0bob\0pw" splits into "", "bob" and "pw". The first part is not looked at.
            const QList<QByteArray> parts = decoded.split('\0');
            if (parts.size() != 3) return Bad(tag, "Malformed PLAIN response");
            std::lock_guard lock(S.Lock);
            auto it = S.Passwords.find(parts[1]);
            if (it == S.Passwords.end() || it->second != parts[2])
                return No(tag, "[AUTHENTICATIONFAILED] Invalid credentials");
            Login(parts[1]);
            return Ok(tag, "AUTHENTICATE completed");
        }
        // "user=" name ^A "auth=Bearer " token ^A ^A
        QByteArray user, token;
        bool wellFormed = decoded.endsWith("\x01\x01");
        for (const QByteArray& part : decoded.split('\x01')) {
            if (part.startsWith("user=")) user = part.mid(5);
            else if (part.startsWith("auth=Bearer ")) token = part.mid(12);
        }
        bool live = false;
        std::function<bool(const QByteArray&, const QByteArray&)> check;
        {
            std::lock_guard lock(S.Lock);
            // Copied so that the test's function runs without the lock. It may then call methods
            // of the server, which would deadlock on the non-recursive mutex otherwise.
            check = S.TokenCheck;
        }
        // All parts must be right before the check is asked; with none installed, every token is
        // refused.
        if (wellFormed && !user.isEmpty() && check) live = check(user, token);
        if (!live) {
            // The refusal's details come as a challenge; the client answers empty.
            const QByteArray details = R"({"status":"401","schemes":"Bearer","scope":"mail"})";
            if (!Send("+ " + details.toBase64() + "\r\n")) return false;
            QByteArray answer;
            if (!ReadLine(answer)) return false;
            return No(tag, "[AUTHENTICATIONFAILED] Invalid credentials (Failure)");
        }
        std::lock_guard lock(S.Lock);
        Login(user);
        return Ok(tag, "AUTHENTICATE completed");
    }

    bool List(const QByteArray& tag, TIMAPServerArgs& args) {
        args.String(); // reference
        const QByteArray pattern = args.String();
        QByteArray out;
        {
            std::lock_guard lock(S.Lock);
            for (const auto& [key, box] : S.Boxes[FUser]) {
                // Understands "*", "%", an exact name and a prefix with a trailing "*": "Work*"
                // finds "Work" and "Work/2024". "%" lists the same as "*", and a wildcard
                // elsewhere in the pattern is not expanded.
                const bool match = pattern == "*" || pattern == "%" || pattern == key ||
                                   (pattern.endsWith('*') && key.startsWith(pattern.chopped(1)));
                if (!match) continue;
                QByteArray attributes = "\\HasNoChildren";
                if (!box.SpecialUse.isEmpty()) attributes += ' ' + box.SpecialUse;
                out += "* LIST (" + attributes + ") \"/\" " + IMAPServerQuote(key) + "\r\n";
            }
        }
        return Send(out) && Ok(tag, "LIST completed");
    }

    // Builds the answer under the lock and sends it after releasing it, so a slow client does not
    // hold up the others.
    bool Select(const QByteArray& tag, const QByteArray& box, bool readOnly) {
        QByteArray out;
        {
            std::lock_guard lock(S.Lock);
            IMAPMailbox* b = S.FindBox(FUser, box);
            if (!b) {
                // A failed SELECT also ends the earlier selection, as IMAP requires; later
                // commands then get "No mailbox selected".
                FSelected.clear();
                return No(tag, "[NONEXISTENT] No such mailbox");
            }
            // Takes the stored name, so "inbox" becomes "INBOX".
            FSelected = b->Name;
            FReadOnly = readOnly;
            out = "* FLAGS (\\Answered \\Flagged \\Deleted \\Seen \\Draft)\r\n* " +
                  QByteArray::number(qsizetype(b->Messages.size())) + " EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY " +
                  QByteArray::number(b->UIDValidity) + "] UIDs valid\r\n* OK [UIDNEXT " +
                  QByteArray::number(b->UIDNext) + "] Predicted next UID\r\n";
        }
        return Send(out) && Ok(tag, readOnly ? "[READ-ONLY] EXAMINE completed" : "[READ-WRITE] SELECT completed");
    }

    bool Append(const QByteArray& tag, TIMAPServerArgs& args) {
        const QByteArray box = args.String();
        QList<QByteArray> flags;
        QByteArray date;
        // Flags and date are both optional and come in this order; the first character tells which
        // one follows. What remains is the message itself.
        if (args.Peek() == '(') flags = args.List();
        if (args.Peek() == '"') date = args.String();
        const QByteArray bytes = args.String();
        std::lock_guard lock(S.Lock);
        IMAPMailbox* b = S.FindBox(FUser, box);
        if (!b) return No(tag, "[TRYCREATE] No such mailbox");
        IMAPMessage m;
        // New messages take a rising UID and go to the end, so Messages stays sorted by UID. Every
        // place that uses the last message's UID as the highest depends on this.
        m.UID = b->UIDNext++;
        m.Flags = flags;
        m.InternalDate = date.isEmpty() ? IMAPServerDateNow() : date;
        m.Bytes = bytes;
        b->Messages.push_back(std::move(m));
        S.WakeIdlers();
        // Without UIDPLUS the client is not told the new UID and must find it another way. With
        // it, UIDNext - 1 is the UID just given out, as the lock is still held.
        if (S.Dropped.count("UIDPLUS")) return Ok(tag, "APPEND completed");
        return Ok(tag, "[APPENDUID " + QByteArray::number(b->UIDValidity) + ' ' + QByteArray::number(b->UIDNext - 1) +
                           "] APPEND completed");
    }

    // Picks the messages under the lock and formats them afterwards. Items it does not know are
    // left out of the answer without an error.
    bool Fetch(const QByteArray& tag, TIMAPServerArgs& args) {
        const QByteArray set = args.Atom();
        QList<QByteArray> items = args.List();
        for (QByteArray& item : items) item = item.toUpper();
        bool split = false;
        // Sequence number, counted from 1, and a copy of the message. The copies let a long
        // transfer run without the lock while other sessions change the mailbox.
        std::vector<std::pair<qsizetype, IMAPMessage>> chosen;
        {
            std::lock_guard lock(S.Lock);
            split = S.SplitFetch;
            IMAPMailbox* b = S.FindBox(FUser, FSelected);
            if (!b) return No(tag, "Mailbox gone");
            const qint64 highest = b->Messages.empty() ? 0 : b->Messages.back().UID;
            for (qsizetype i = 0; i < qsizetype(b->Messages.size()); ++i)
                if (IMAPServerInSet(set, b->Messages[size_t(i)].UID, highest))
                    chosen.emplace_back(i + 1, b->Messages[size_t(i)]);
            // "n:*" names the highest message even when n is above it.
            if (chosen.empty() && set.endsWith(":*") && !b->Messages.empty())
                chosen.emplace_back(qsizetype(b->Messages.size()), b->Messages.back());
        }
        QByteArray out;
        for (const auto& [number, m] : chosen) {
            QByteArray head = "* " + QByteArray::number(number) + " FETCH (UID " + QByteArray::number(m.UID);
            // The body part is held back until the loop ends, so it always follows the simple
            // items, whatever order the client asked in.
            QByteArray literal;
            QByteArray literalName;
            for (const QByteArray& item : items) {
                if (item == "FLAGS") head += " FLAGS " + IMAPServerFlags(m.Flags);
                else if (item == "RFC822.SIZE") head += " RFC822.SIZE " + QByteArray::number(m.Bytes.size());
                else if (item == "INTERNALDATE") head += " INTERNALDATE \"" + m.InternalDate + '"';
                else if (item == "RFC822.HEADER" || item == "BODY.PEEK[HEADER]") {
                    literalName = item == "RFC822.HEADER" ? "RFC822.HEADER" : "BODY[HEADER]";
                    literal = IMAPServerHeaderOf(m.Bytes);
                } else if (item == "BODY.PEEK[]" || item == "BODY[]" || item == "RFC822") {
                    literalName = item == "RFC822" ? "RFC822" : "BODY[]";
                    literal = m.Bytes;
                }
            }
            if (literalName.isEmpty()) {
                out += head + ")\r\n";
            } else {
                // In split mode a line break comes between the simple items and the literal's
                // name. The first line then has no "{n}" at its end, and the client must go on
                // reading to find it.
                out += head + (split ? "\r\n " : " ") + literalName + " {" + QByteArray::number(literal.size()) +
                       "}\r\n" + literal + ")\r\n";
            }
            // Sends in portions of about 1 MiB (1048576 bytes), which keeps the buffer small for
            // large mailboxes. The test follows each message, so one portion can exceed the limit
            // by a message's size.
            if (out.size() > 1 << 20) {
                if (!Send(out)) return false;
                out.clear();
            }
        }
        return Send(out) && Ok(tag, "UID FETCH completed");
    }

    // "+FLAGS" adds, "-FLAGS" removes and "FLAGS" replaces; ".SILENT" at the end of any of them
    // suppresses the FETCH lines with the new flags.
    bool Store(const QByteArray& tag, TIMAPServerArgs& args) {
        const QByteArray set = args.Atom();
        const QByteArray mode = args.Atom().toUpper();
        const QList<QByteArray> flags = args.List();
        const bool silent = mode.endsWith(".SILENT");
        QByteArray out;
        {
            std::lock_guard lock(S.Lock);
            IMAPMailbox* b = S.FindBox(FUser, FSelected);
            const qint64 highest = b->Messages.empty() ? 0 : b->Messages.back().UID;
            for (qsizetype i = 0; i < qsizetype(b->Messages.size()); ++i) {
                IMAPMessage& m = b->Messages[size_t(i)];
                if (!IMAPServerInSet(set, m.UID, highest)) continue;
                if (mode.startsWith('+')) {
                    for (const QByteArray& f : flags)
                        if (!m.Flags.contains(f)) m.Flags.append(f);
                } else if (mode.startsWith('-')) {
                    for (const QByteArray& f : flags) m.Flags.removeAll(f);
                } else {
                    m.Flags = flags;
                }
                if (!silent)
                    out += "* " + QByteArray::number(i + 1) + " FETCH (UID " + QByteArray::number(m.UID) + " FLAGS " +
                           IMAPServerFlags(m.Flags) + ")\r\n";
            }
        }
        return Send(out) && Ok(tag, "UID STORE completed");
    }

    // Removes the \Deleted messages (or those of uids) and reports them.
    QByteArray Expunge(bool report, const std::set<qint64>& uids) {
        // Takes the state's lock itself, so callers must have released it.
        QByteArray out;
        std::lock_guard lock(S.Lock);
        IMAPMailbox* b = S.FindBox(FUser, FSelected);
        if (!b) return out;
        // Goes from the last message to the first, so that a removal does not shift the numbers
        // still to be reported. With messages 1 and 3 of three removed, the client reads "3
        // EXPUNGE" and then "1 EXPUNGE", both right at that moment.
        for (qsizetype i = qsizetype(b->Messages.size()) - 1; i >= 0; --i) {
            const IMAPMessage& m = b->Messages[size_t(i)];
            // An empty set means "by the \Deleted flag", not "nothing". A caller with a list of
            // UIDs must not call with an empty one.
            const bool gone = uids.empty() ? m.Flags.contains("\\Deleted") : uids.count(m.UID) > 0;
            if (!gone) continue;
            out += "* " + QByteArray::number(i + 1) + " EXPUNGE\r\n";
            b->Messages.erase(b->Messages.begin() + i);
        }
        if (report) Send(out);
        return out;
    }

    // A move is a copy followed by removing the originals, in two separate lock sections, because
    // Expunge() locks for itself.
    bool CopyMove(const QByteArray& tag, TIMAPServerArgs& args, bool move) {
        const QByteArray set = args.Atom();
        const QByteArray target = args.String();
        QByteArray code;
        std::set<qint64> moved;
        {
            std::lock_guard lock(S.Lock);
            IMAPMailbox* from = S.FindBox(FUser, FSelected);
            IMAPMailbox* to = S.FindBox(FUser, target);
            if (!to) return No(tag, "[TRYCREATE] No such mailbox");
            const qint64 highest = from->Messages.empty() ? 0 : from->Messages.back().UID;
            QList<QByteArray> src, dst;
            // The copies are collected first, since source and target can be the same mailbox, and
            // appending to the vector during the loop would invalidate its iterators.
            std::vector<IMAPMessage> copies;
            for (const IMAPMessage& m : from->Messages) {
                if (!IMAPServerInSet(set, m.UID, highest)) continue;
                IMAPMessage copy = m;
                copy.UID = to->UIDNext++;
                // Both lists grow in step: the n-th source UID was copied to the n-th target UID,
                // which is how a client reads COPYUID. Messages 3 and 5 copied to a mailbox whose
                // next UID is 10 give "3,5 10,11".
                src.append(QByteArray::number(m.UID));
                dst.append(QByteArray::number(copy.UID));
                moved.insert(m.UID);
                copies.push_back(std::move(copy));
            }
            for (IMAPMessage& m : copies) to->Messages.push_back(std::move(m));
            if (!src.isEmpty() && !S.Dropped.count("UIDPLUS"))
                code = "[COPYUID " + QByteArray::number(to->UIDValidity) + ' ' + src.join(',') + ' ' + dst.join(',') +
                       "] ";
            S.WakeIdlers();
        }
        if (!move) return Ok(tag, code + "UID COPY completed");
        // For a move the UID mapping goes out in an untagged OK before the EXPUNGE lines, so the
        // client learns the new places before the old messages vanish.
        if (!Send("* OK " + code + "Moved\r\n")) return false;
        // Needed because an empty set would make Expunge() remove the messages flagged \Deleted.
        if (!moved.empty()) Expunge(true, moved);
        return Ok(tag, "UID MOVE completed");
    }

    bool Search(const QByteArray& tag, TIMAPServerArgs& args) {
        // Keys with an argument: strings (quoted or literal), numbers, dates.
        static const QList<QByteArray> stringKeys = {"TEXT", "BODY", "SUBJECT", "FROM", "TO", "CC", "BCC"};
        // These keys are listed so that their argument is read along with them, whether or not a
        // test below uses it; it would otherwise be taken for the next key.
        static const QList<QByteArray> valueKeys = {"UID", "LARGER", "SMALLER", "BEFORE", "SINCE", "ON",
                                                    "SENTBEFORE", "SENTSINCE", "SENTON", "KEYWORD", "UNKEYWORD"};
        QList<std::pair<QByteArray, QByteArray>> criteria;
        while (!args.AtEnd()) {
            const QByteArray key = args.Atom().toUpper();
            // An atom is empty at a parenthesis, where the parser does not advance. Without this
            // return the loop would never end.
            if (key.isEmpty()) return Bad(tag, "Invalid search");
            if (key == "CHARSET") {
                const QByteArray charset = args.String().toUpper();
                // Further charsets are refused with the list of accepted ones, so the client can
                // repeat its search in one of them.
                if (charset != "UTF-8" && charset != "US-ASCII") return No(tag, "[BADCHARSET (UTF-8 US-ASCII)] Unknown charset");
                continue;
            }
            QByteArray value;
            if (stringKeys.contains(key)) value = args.String();
            else if (valueKeys.contains(key)) value = args.Atom();
            criteria.append({key, value});
        }
        QByteArray out = "* SEARCH";
        {
            std::lock_guard lock(S.Lock);
            IMAPMailbox* b = S.FindBox(FUser, FSelected);
            const qint64 highest = b->Messages.empty() ? 0 : b->Messages.back().UID;
            for (const IMAPMessage& m : b->Messages) {
                // All criteria must hold. A key without a branch below, such as ALL, narrows
                // nothing, and an empty list of criteria matches every message.
                bool match = true;
                const QByteArray header = IMAPServerHeaderOf(m.Bytes);
                for (const auto& [c, value] : criteria) {
                    if (c == "UID") match = match && IMAPServerInSet(value, m.UID, highest);
                    else if (c == "SEEN") match = match && m.Flags.contains("\\Seen");
                    else if (c == "UNSEEN") match = match && !m.Flags.contains("\\Seen");
                    else if (c == "DELETED") match = match && m.Flags.contains("\\Deleted");
                    else if (c == "FLAGGED") match = match && m.Flags.contains("\\Flagged");
                    else if (c == "KEYWORD") match = match && m.Flags.contains(value);
                    else if (c == "TEXT") match = match && m.Bytes.toLower().contains(value.toLower());
                    else if (c == "BODY") match = match && m.Bytes.mid(header.size()).toLower().contains(value.toLower());
                    else if (stringKeys.contains(c)) {
                        // The header field's lines (folded ones joined).
                        bool found = false;
                        for (const QByteArray& line : header.split('\n')) {
                            const QByteArray l = line.trimmed();
                            if (l.toUpper().startsWith(c + ':') && l.mid(c.size() + 1).toLower().contains(value.toLower()))
                                found = true;
                        }
                        match = match && found;
                    }
                }
                if (match) out += ' ' + QByteArray::number(m.UID);
            }
        }
        return Send(out + "\r\n") && Ok(tag, "UID SEARCH completed");
    }

    // Reports new messages of the selected mailbox until the client says DONE.
    bool Idle(const QByteArray& tag) {
        if (!Send("+ idling\r\n")) return false;
        size_t known = 0;
        {
            std::lock_guard lock(S.Lock);
            // Counting and registering happen under one lock, so a message added afterwards is
            // sure to find the eventfd and wake this session.
            if (IMAPMailbox* b = S.FindBox(FUser, FSelected)) known = b->Messages.size();
            S.IdleWakes.insert(FWake);
        }
        // Takes the eventfd out of the state on every way out of this method. WakeIdlers()
        // therefore never writes to a descriptor that the session's destructor has closed. Its
        // destructor locks, but the locks in the loop are in inner blocks and released before it
        // runs.
        struct TUnregister {
            IMAPServer::TState& S;
            int Fd;
            ~TUnregister() {
                std::lock_guard lock(S.Lock);
                S.IdleWakes.erase(Fd);
            }
        } unregister{S, FWake};
        for (;;) {
            // Poll sees only what is still in the socket. A line the stream has already read would
            // not wake it, so that is asked first.
            if (!FStream.HasLineWaiting()) {
                pollfd fds[2] = {{FFd, POLLIN, 0}, {FWake, POLLIN, 0}};
                // An interrupted poll is simply repeated. There is no timeout; the eventfd is what
                // lets shutdown through.
                if (::poll(fds, 2, -1) < 0) continue;
                if (fds[1].revents & POLLIN) {
                    // Reading resets the counter, so several wakes in a row lead to one look at
                    // the mailbox.
                    quint64 value = 0;
                    (void)!::read(FWake, &value, sizeof value);
                    size_t now = 0;
                    {
                        std::lock_guard lock(S.Lock);
                        if (S.Stopping) return false;
                        if (IMAPMailbox* b = S.FindBox(FUser, FSelected)) now = b->Messages.size();
                    }
                    // A wake goes to the idle sessions of all users and mailboxes, so most need no
                    // answer; only a changed count is reported.
                    if (now != known) {
                        known = now;
                        if (!Send("* " + QByteArray::number(qsizetype(now)) + " EXISTS\r\n")) return false;
                    }
                }
                // Only the wake-up arrived, so the session goes back to waiting. Hang-ups and
                // errors go on to ReadLine(), whose failure ends the session.
                if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            }
            QByteArray line;
            if (!ReadLine(line)) return false;
            {
                std::lock_guard lock(S.Lock);
                // The line that ends IDLE is recorded too, so a test can wait for "DONE".
                S.Commands.append(line);
                S.Changed.notify_all();
            }
            if (line.compare("DONE", Qt::CaseInsensitive) == 0) return Ok(tag, "IDLE terminated");
            return Bad(tag, "Expected DONE");
        }
    }
};

// --- Listeners ------------------------------------------------------------------

class IMAPServer::TListener : public PeerBase {
public:
    TListener(std::shared_ptr<TState> state, SSL_CTX* ctx, bool implicitTls)
        : FState(std::move(state)), FCtx(ctx), FImplicit(implicitTls) {
        // Last in the constructor, because a connection may be served at once and Serve() uses the
        // members set above.
        Start();
    }
    ~TListener() override {
        // Must come before the context is freed, as running sessions use it, and in this
        // destructor, as Serve() is this class's override and is gone once the base class is being
        // destroyed.
        Stop();
        FreeTlsServerContext(FCtx);
    }

protected:
    void Serve(int fd) override {
        {
            std::lock_guard lock(FState->Lock);
            // The descriptor stays listed for as long as its session runs, which lets CutAll()
            // reach it.
            FState->OpenFds.insert(fd);
            ++FState->Connections;
        }
        {
            // The inner block ends the session, and with it the use of the descriptor, before the
            // entry is removed.
            IMAPServerSession session(*FState, fd, FCtx, FImplicit);
            session.Run();
        }
        std::lock_guard lock(FState->Lock);
        FState->OpenFds.erase(fd);
    }

private:
    std::shared_ptr<TState> FState;
    SSL_CTX* FCtx;
    bool FImplicit;
};

IMAPServer::IMAPServer(const TlsIdentity& identity) : FState(std::make_shared<TState>()) {
    // Each listener gets a context of its own, since each frees the one it was given. The state is
    // shared, so both ports show the same users, mailboxes and scripts.
    FPlain = std::make_unique<TListener>(FState, static_cast<SSL_CTX*>(NewTlsServerContext(identity)), false);
    FTls = std::make_unique<TListener>(FState, static_cast<SSL_CTX*>(NewTlsServerContext(identity)), true);
}

IMAPServer::~IMAPServer() {
    {
        std::lock_guard lock(FState->Lock);
        // Sessions may be stalled in a script or sit in a poll without a timeout. The flag and the
        // wake release both before the listeners are torn down.
        FState->Stopping = true;
        FState->WakeIdlers();
    }
    FPlain.reset();
    FTls.reset();
}

int IMAPServer::Port() const {
    return FPlain->Port();
}

int IMAPServer::TlsPort() const {
    return FTls->Port();
}

// Calling it again for the same user replaces the password and keeps the mailboxes.
void IMAPServer::AddUser(const QByteArray& user, const QByteArray& password) {
    std::lock_guard lock(FState->Lock);
    FState->Passwords[user] = password;
    FState->Box(user, "INBOX");
}

// For a mailbox that exists, only its special use changes; messages and UIDs stay.
void IMAPServer::AddMailbox(const QByteArray& user, const QByteArray& name, const QByteArray& specialUse) {
    std::lock_guard lock(FState->Lock);
    FState->Box(user, name).SpecialUse = specialUse;
}

// Creates the mailbox when it is missing, wakes idle sessions and returns the new message's UID.
// An empty date means the current time.
qint64 IMAPServer::AddMessage(const QByteArray& user, const QByteArray& mailbox, const QByteArray& bytes,
                              const QList<QByteArray>& flags, const QByteArray& internalDate) {
    std::lock_guard lock(FState->Lock);
    IMAPMailbox& box = FState->Box(user, mailbox);
    IMAPMessage m;
    m.UID = box.UIDNext++;
    m.Flags = flags;
    m.InternalDate = internalDate.isEmpty() ? IMAPServerDateNow() : internalDate;
    m.Bytes = bytes;
    box.Messages.push_back(std::move(m));
    FState->WakeIdlers();
    return box.UIDNext - 1;
}

bool IMAPServer::HasMailbox(const QByteArray& user, const QByteArray& name) const {
    std::lock_guard lock(FState->Lock);
    return FState->FindBox(user, name) != nullptr;
}

// Returns a copy, so the test can look at it while sessions go on; an unknown mailbox gives an
// empty list.
std::vector<IMAPMessage> IMAPServer::Messages(const QByteArray& user, const QByteArray& mailbox) const {
    std::lock_guard lock(FState->Lock);
    IMAPMailbox* box = FState->FindBox(user, mailbox);
    return box ? box->Messages : std::vector<IMAPMessage>();
}

QList<QByteArray> IMAPServer::MailboxNames(const QByteArray& user) const {
    std::lock_guard lock(FState->Lock);
    QList<QByteArray> names;
    for (const auto& [key, box] : FState->Boxes[user]) names.append(key);
    return names;
}

// Replaces all flags of the message and tells no session; a client sees the change with its next
// FETCH or SEARCH.
bool IMAPServer::SetFlags(const QByteArray& user, const QByteArray& mailbox, qint64 uid,
                          const QList<QByteArray>& flags) {
    std::lock_guard lock(FState->Lock);
    IMAPMailbox* box = FState->FindBox(user, mailbox);
    if (!box) return false;
    for (IMAPMessage& m : box->Messages)
        if (m.UID == uid) {
            m.Flags = flags;
            return true;
        }
    return false;
}

// Sends no EXPUNGE and wakes nobody. The UID is not given out again, because UIDNext stays where
// it is.
bool IMAPServer::RemoveMessage(const QByteArray& user, const QByteArray& mailbox, qint64 uid) {
    std::lock_guard lock(FState->Lock);
    IMAPMailbox* box = FState->FindBox(user, mailbox);
    if (!box) return false;
    const auto it = std::find_if(box->Messages.begin(), box->Messages.end(), [&](const auto& m) { return m.UID == uid; });
    if (it == box->Messages.end()) return false;
    box->Messages.erase(it);
    return true;
}

bool IMAPServer::RemoveMailbox(const QByteArray& user, const QByteArray& name) {
    std::lock_guard lock(FState->Lock);
    // The name must be the stored one, so INBOX in capitals. It can be removed here, unlike with
    // DELETE; the next login makes a new, empty one with another UIDVALIDITY.
    return FState->Boxes[user].erase(name) > 0;
}

void IMAPServer::SetUIDValidity(const QByteArray& user, const QByteArray& mailbox, qint64 validity) {
    std::lock_guard lock(FState->Lock);
    // Messages keep their UIDs, so only the changed number tells a client to discard what it has
    // cached.
    FState->Box(user, mailbox).UIDValidity = validity;
}

void IMAPServer::SetQuota(const QByteArray& user, qint64 usage, qint64 limit) {
    std::lock_guard lock(FState->Lock);
    FState->Quotas[user] = {usage, limit};
}

void IMAPServer::SetTokenCheck(std::function<bool(const QByteArray&, const QByteArray&)> check) {
    std::lock_guard lock(FState->Lock);
    FState->TokenCheck = std::move(check);
}

void IMAPServer::SetTokenChecker(std::function<bool(const QString&, const QString&)> check) {
    // An empty function is passed on as empty. Wrapped in the lambda below it would look installed
    // and throw when called.
    if (!check) {
        SetTokenCheck({});
        return;
    }
    SetTokenCheck([check = std::move(check)](const QByteArray& user, const QByteArray& token) {
        return check(QString::fromUtf8(user), QString::fromUtf8(token));
    });
}

// Holds for connections already open as well, since the list is built anew each time it is asked
// for. Dropping UIDPLUS also removes the APPENDUID and COPYUID codes, and QUOTA makes GETQUOTAROOT
// an unknown command.
void IMAPServer::DropCapability(const QByteArray& capability) {
    std::lock_guard lock(FState->Lock);
    FState->Dropped.insert(capability);
}

// The command must be written as it is looked up, in capitals and with its UID prefix, for example
// "UID FETCH". A second script for the same command replaces the first.
void IMAPServer::Script(const QByteArray& command, IMAPScriptedReply reply) {
    std::lock_guard lock(FState->Lock);
    FState->Scripts[command] = std::move(reply);
}

void IMAPServer::SetSplitFetch(bool split) {
    std::lock_guard lock(FState->Lock);
    FState->SplitFetch = split;
}

// Also restores dropped capabilities and normal FETCH answers. A session already stalled by a
// script stays stalled, as it waits for shutdown only.
void IMAPServer::ClearScripts() {
    std::lock_guard lock(FState->Lock);
    FState->Scripts.clear();
    FState->Dropped.clear();
    FState->SplitFetch = false;
}

QList<QByteArray> IMAPServer::Commands() const {
    std::lock_guard lock(FState->Lock);
    return FState->Commands;
}

// Counts all matching commands since the server started, so a test that repeats a step must raise
// count. Gives false when the time runs out.
bool IMAPServer::WaitForCommand(const QByteArray& startsWith, int ms, int count) const {
    std::unique_lock lock(FState->Lock);
    return FState->Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        int found = 0;
        for (const QByteArray& c : FState->Commands) {
            const qsizetype blank = c.indexOf(' ');
            // Compares with and without the tag: "a3 UID FETCH 1:*" matches "UID FETCH", and an
            // untagged "DONE" matches as it is. The comparison is case-sensitive, and a line that
            // fits both ways counts once.
            if (c.mid(blank + 1).startsWith(startsWith) || c.startsWith(startsWith)) ++found;
        }
        return found >= count;
    });
}

// Connections to both ports together, closed ones included.
int IMAPServer::ConnectionCount() const {
    std::lock_guard lock(FState->Lock);
    return FState->Connections;
}

void IMAPServer::CutAll() {
    std::lock_guard lock(FState->Lock);
    // Shut down but not closed: a session blocked in a read wakes up with an end of stream and
    // finishes by itself, while the descriptor number cannot yet be reused for something else.
    for (int fd : FState->OpenFds) ::shutdown(fd, SHUT_RDWR);
}

} // namespace vexatest
