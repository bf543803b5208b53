#pragma once
// A loopback POP3 server for the mail tests, answering as RFC 1939 says:
// in-memory maildrops per user, locked by the session that logged in,
// USER/PASS and APOP, SASL PLAIN and XOAUTH2 through AUTH, STAT, LIST,
// UIDL, RETR and TOP with dot-stuffing, DELE, RSET, NOOP and QUIT with the
// update state; CAPA and STLS as RFC 2449 and 2595 add them. One port
// speaks plain POP3 (offering STLS when the server has a certificate), a
// second one TLS from the first byte. Tests can make chosen commands fail,
// hide capabilities and read back what clients sent. The fixture owns it;
// Stop or the destructor end every session.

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

class POP3Server {
public:
    // Whether an access token is live for a user (the OAuth server's answer).
    using TokenChecker = std::function<bool(const QString& User, const QString& AccessToken)>;

    // Plain POP3 only.
    POP3Server();
    // Plain POP3 with STLS, and implicit TLS on TlsPort.
    explicit POP3Server(const TlsIdentity& Identity);
    ~POP3Server();
    POP3Server(const POP3Server&) = delete;
    POP3Server& operator=(const POP3Server&) = delete;

    int Port() const;
    // 0 without a certificate.
    int TlsPort() const;
    // Ends every session and stops listening.
    void Stop();
    int ConnectionCount() const;
    // Waits until no session is open (the server has seen every client go).
    bool WaitUntilSessionsEnd(int Ms = 5000) const;

    struct Message {
        QByteArray UID;
        QByteArray Content; // with CRLF line ends, as sent
    };

    void AddUser(const QString& User, const QString& Password);
    // Appends to the user's maildrop (the user is made when missing); bare
    // LF or CR line ends become CRLF. Without a UID one is made up. A
    // session that holds the maildrop sees it after its QUIT.
    void AddMessage(const QString& User, const QByteArray& Content, const QByteArray& UID = {});
    std::vector<Message> Messages(const QString& User) const;
    // Answers XOAUTH2 logins; without one that mechanism is not offered.
    void SetTokenChecker(TokenChecker Checker);
    // With APOP on (the default) the greeting carries a timestamp.
    void SetAPOP(bool On);
    // CAPA leaves the capability out and its command is refused: "STLS",
    // "USER" (USER and PASS), "TOP", "UIDL", "SASL" or a SASL mechanism.
    void DropCapability(const QByteArray& Name);

    enum class FaultKind {
        Refuse,   // answers Answer, or "-ERR" with a reason
        Close,    // closes the connection without an answer
        Stall,    // silence for StallMs, then the usual answer
        Truncate, // half of the usual answer, then the connection closes
        Replace,  // sends Answer as it is (CRLFs included) instead of the usual answer
    };
    // What the server does instead of answering a command: Command is a
    // verb (any case) or Greeting; the fault serves Times uses after Skip
    // of them were answered as usual.
    struct Fault {
        QByteArray Command{};
        FaultKind Kind = FaultKind::Refuse;
        QByteArray Answer{};
        int StallMs = 60000;
        int Times = 1;
        int Skip = 0;
    };
    static constexpr const char* Greeting = "<greeting>";
    void AddFault(const Fault& Fault);

    // A command line as the server received it.
    struct Command {
        int Session = 0; // 1 for the first connection
        bool Secure = false;
        QByteArray Line;
    };
    std::vector<Command> Commands() const;
    // The verbs of every command received, in order (their arguments left
    // out, so no secret is in them).
    QList<QByteArray> Verbs() const;
    // The users that logged in, in order, and how ("USER", "APOP",
    // "PLAIN", "XOAUTH2").
    std::vector<std::pair<QString, QByteArray>> Logins() const;

private:
    struct Session;
    struct Maildrop {
        QByteArray Password;
        std::vector<Message> Messages;
        bool Locked = false;
    };
    void Init();
    void Serve(int Fd, bool ImplicitTls, mailwire::MailListener& Listener);
    bool Handle(Session& S, const QByteArray& Verb, const QByteArray& Argument);
    bool Reply(Session& S, const QByteArray& Answer);
    bool Login(Session& S, const QByteArray& User, const QByteArray& How);
    bool Authenticate(Session& S, const QByteArray& Argument);
    QByteArray Capabilities(const Session& S) const;
    bool Offers(const Session& S, const QByteArray& Capability) const;

    mutable std::mutex FLock;
    void* FContext = nullptr;
    std::map<QString, Maildrop> FDrops;
    TokenChecker FTokenChecker;
    bool FAPOP = true;
    std::set<QByteArray> FDropped;
    std::vector<Command> FCommands;
    std::vector<std::pair<QString, QByteArray>> FLogins;
    std::unique_ptr<mailwire::WireFaultQueue> FFaults;
    int FSessions = 0;
    int FOpenSessions = 0;
    mutable std::condition_variable FSessionEnded;
    int FNextUID = 1;
    std::unique_ptr<mailwire::MailListener> FPlain;
    std::unique_ptr<mailwire::MailListener> FTls;
};

} // namespace vexatest
