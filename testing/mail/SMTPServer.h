#pragma once
// A loopback SMTP server for the mail tests, answering as RFC 5321 says:
// EHLO with its extension list (SIZE, 8BITMIME, SMTPUTF8, PIPELINING,
// ENHANCEDSTATUSCODES, STARTTLS of RFC 3207, AUTH PLAIN, LOGIN and XOAUTH2
// of RFC 4954) or HELO, MAIL, RCPT with the answer a test chose per
// recipient, DATA with dot-unstuffing, RSET, NOOP and QUIT. It keeps every
// accepted message: its envelope and its bytes. One port speaks plain SMTP
// (offering STARTTLS when the server has a certificate), a second one TLS
// from the first byte. Tests can make chosen commands fail, hide extensions
// and read back what clients sent. The fixture owns it; Stop or the
// destructor end every session.

#include "testing/LoopbackPeers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace vexatest {

namespace mailwire {
class MailListener;
class WireFaultQueue;
} // namespace mailwire

class SMTPServer {
public:
    // Whether an access token is live for a user (the OAuth server's answer).
    using TokenChecker = std::function<bool(const QString& User, const QString& AccessToken)>;

    // Plain SMTP only.
    SMTPServer();
    // Plain SMTP with STARTTLS, and implicit TLS on TlsPort.
    explicit SMTPServer(const TlsIdentity& Identity);
    ~SMTPServer();
    SMTPServer(const SMTPServer&) = delete;
    SMTPServer& operator=(const SMTPServer&) = delete;

    int Port() const;
    // 0 without a certificate.
    int TlsPort() const;
    // Ends every session and stops listening.
    void Stop();
    int ConnectionCount() const;
    // Waits until no session is open (the server has seen every client go).
    bool WaitUntilSessionsEnd(int Ms = 5000) const;

    // A message the server accepted.
    struct Mail {
        int Session = 0;
        bool Secure = false;
        QByteArray Helo;     // the client's EHLO or HELO argument
        QByteArray AuthUser; // empty when it did not log in
        QByteArray From;     // the reverse path without its brackets
        QList<QByteArray> FromParameters;
        QList<QByteArray> Recipients; // those accepted, as given
        QByteArray Data;              // dot-unstuffed, CRLF line ends, without the closing "."
    };
    std::vector<Mail> Messages() const;
    bool WaitForMessages(int Count, int Ms = 10000) const;

    void AddUser(const QString& User, const QString& Password);
    // Answers XOAUTH2 logins; without one that mechanism is not offered.
    void SetTokenChecker(TokenChecker Checker);
    // MAIL before a login is refused (530).
    void SetRequireAuth(bool On);
    // AUTH only after STARTTLS (538 before it, and not listed).
    void SetAuthNeedsTls(bool On);
    // The SIZE limit (default 10 MiB).
    void SetMaxSize(qint64 Bytes);
    // The answer to "RCPT TO:<Address>" (compared case-insensitively), a
    // whole reply line such as "550 5.1.1 No such user"; the recipient is
    // accepted only when it begins with "2".
    void SetRecipientReply(const QByteArray& Address, const QByteArray& Reply);
    // EHLO leaves the extension out and its use is refused: "STARTTLS",
    // "AUTH", a mechanism ("PLAIN", "LOGIN", "XOAUTH2"), "SIZE",
    // "8BITMIME", "SMTPUTF8", "PIPELINING"; "EHLO" refuses EHLO itself
    // (502), so that clients fall back to HELO.
    void DropCapability(const QByteArray& Name);

    enum class FaultKind {
        Refuse,   // answers Answer, or a 554 with a reason
        Close,    // closes the connection without an answer
        Stall,    // silence for StallMs, then the usual answer
        Truncate, // half of the usual answer, then the connection closes
        Replace,  // sends Answer as it is (CRLFs included) instead of the usual answer
    };
    // What the server does instead of answering a command: Command is a
    // verb (any case), Greeting or EndOfData (the answer after the closing
    // "." of DATA); the fault serves Times uses after Skip of them were
    // answered as usual.
    struct Fault {
        QByteArray Command{};
        FaultKind Kind = FaultKind::Refuse;
        QByteArray Answer{};
        int StallMs = 60000;
        int Times = 1;
        int Skip = 0;
    };
    static constexpr const char* Greeting = "<greeting>";
    static constexpr const char* EndOfData = "<end of data>";
    void AddFault(const Fault& Fault);

    // A command line as the server received it (message text not included).
    struct Command {
        int Session = 0; // 1 for the first connection
        bool Secure = false;
        QByteArray Line;
    };
    std::vector<Command> Commands() const;
    // The verbs of every command received, in order.
    QList<QByteArray> Verbs() const;
    // The users that logged in, in order, and the mechanism.
    std::vector<std::pair<QString, QByteArray>> Logins() const;

private:
    struct Session;
    void Init();
    void Serve(int Fd, bool ImplicitTls, mailwire::MailListener& Listener);
    bool Handle(Session& S, const QByteArray& Verb, const QByteArray& Argument);
    bool Reply(Session& S, const QByteArray& Answer);
    bool Authenticate(Session& S, const QByteArray& Argument);
    bool ReceiveData(Session& S);
    QByteArray Extensions(const Session& S) const;
    bool Offers(const Session& S, const QByteArray& Capability) const;
    // False when the connection is to close; Answered: the kind of fault
    // that answered instead of the server, or -1.
    bool FaultFor(Session& S, const QByteArray& Command, int& Answered);

    mutable std::mutex FLock;
    mutable std::condition_variable FArrived;
    void* FContext = nullptr;
    std::map<QString, QByteArray> FPasswords;
    TokenChecker FTokenChecker;
    bool FRequireAuth = false;
    bool FAuthNeedsTls = false;
    qint64 FMaxSize = 10 * 1024 * 1024;
    std::map<QByteArray, QByteArray> FRecipientReplies;
    std::set<QByteArray> FDropped;
    std::vector<Mail> FMessages;
    std::vector<Command> FCommands;
    std::vector<std::pair<QString, QByteArray>> FLogins;
    std::unique_ptr<mailwire::WireFaultQueue> FFaults;
    int FSessions = 0;
    int FOpenSessions = 0;
    mutable std::condition_variable FSessionEnded;
    std::unique_ptr<mailwire::MailListener> FPlain;
    std::unique_ptr<mailwire::MailListener> FTls;
};

} // namespace vexatest
