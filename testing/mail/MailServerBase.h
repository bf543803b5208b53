#pragma once
// What the loopback POP3 and SMTP servers have in common: a port in the
// clear and, with a certificate, a second one with TLS from the first byte;
// the count of open sessions; the faults a test chose for the next commands;
// the capabilities it hid; the command lines and logins the server saw. Each
// server speaks its protocol on top; the fixture owns the server.

#include "testing/LoopbackPeers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace vexatest {

namespace mailwire {
class MailListener;
class WireFaultQueue;
struct WireSession;
} // namespace mailwire

class MailServerBase {
public:
    // Whether an access token is live for a user (the OAuth server's answer).
    using TokenChecker = std::function<bool(const QString& User, const QString& AccessToken)>;

    MailServerBase(const MailServerBase&) = delete;
    MailServerBase& operator=(const MailServerBase&) = delete;

    int Port() const;
    // 0 without a certificate.
    int TlsPort() const;
    // Ends every session and stops listening.
    void Stop();
    int ConnectionCount() const;
    // Waits until no session is open (the server has seen every client go).
    bool WaitUntilSessionsEnd(int Ms = 5000) const;

    // Answers XOAUTH2 logins; without one that mechanism is not offered.
    void SetTokenChecker(TokenChecker Checker);
    // The capability is left out of the server's list and its use refused
    // (each server names the ones it knows).
    void DropCapability(const QByteArray& Name);

    enum class FaultKind {
        Refuse,   // answers Answer, or the protocol's refusal with a reason
        Close,    // closes the connection without an answer
        Stall,    // silence for StallMs, then the usual answer
        Truncate, // half of the usual answer, then the connection closes
        Replace,  // sends Answer as it is (CRLFs included) instead of the usual answer
    };
    // What the server does instead of answering a command: Command is a
    // verb (any case), Greeting or a server's own moment; the fault serves
    // Times uses after Skip of them were answered as usual.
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
    // The users that logged in, in order, and how.
    std::vector<std::pair<QString, QByteArray>> Logins() const;

protected:
    using ServeProc = std::function<void(int Fd, bool ImplicitTls, mailwire::MailListener& Listener)>;
    // Identity: the certificate of STARTTLS and the TLS port; none for the
    // clear port only.
    explicit MailServerBase(const TlsIdentity* Identity);
    // The subclass stops the server first in its destructor, so that no
    // session outlives its members.
    ~MailServerBase();
    // Opens the ports; called last in the subclass's constructor. Serve runs
    // a session on the connection's thread while it counts as open.
    void Listen(ServeProc Serve);

    // Numbers a new session.
    int NextSession();
    void RecordCommand(const mailwire::WireSession& S, const QByteArray& Line);
    // Under FLock.
    void RecordLogin(const QString& User, const QByteArray& How);
    // The limits and refusals of a server's command lines.
    struct CommandRules {
        qsizetype ReadLimit = 0;    // the longest line read (AUTH's responses)
        qsizetype CommandLimit = 0; // the longest other command
        const char* TooLong = "";   // the answer to a longer one, CRLF included
        const char* BareEnd = "";   // the answer to a line not ended by CRLF
    };
    // The session's next command line, recorded and split into its verb (in
    // upper case) and argument; a line that breaks the rules is answered as
    // they say and skipped. False when the connection closed or broke.
    bool NextCommand(mailwire::WireSession& S, const CommandRules& Rules, QByteArray& Verb, QByteArray& Argument);
    // Sends Answer, or half of it and false when a fault truncates the
    // session's answers.
    static bool Reply(mailwire::WireSession& S, const QByteArray& Answer);
    // Serves the fault chosen for this use of Command, if any: false when
    // the connection is to close; Answered the kind of fault that answered
    // instead of the server (Refuse with RefuseText unless the fault gave
    // its answer), or -1.
    bool FaultFor(mailwire::WireSession& S, const QByteArray& Command, const QByteArray& RefuseText,
                  int& Answered);

    mutable std::mutex FLock;
    void* FContext = nullptr; // SSL_CTX, with a certificate
    TokenChecker FTokenChecker;
    std::set<QByteArray> FDropped;

private:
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
