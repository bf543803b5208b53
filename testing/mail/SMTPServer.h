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

#include "testing/mail/MailServerBase.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <condition_variable>
#include <map>
#include <vector>

namespace vexatest {

class SMTPServer : public MailServerBase {
public:
    // Plain SMTP only.
    SMTPServer();
    // Plain SMTP with STARTTLS, and implicit TLS on TlsPort.
    explicit SMTPServer(const TlsIdentity& Identity);
    ~SMTPServer();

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
    // DropCapability knows "STARTTLS", "AUTH", a mechanism ("PLAIN",
    // "LOGIN", "XOAUTH2"), "SIZE", "8BITMIME", "SMTPUTF8", "PIPELINING";
    // "EHLO" refuses EHLO itself (502), so that clients fall back to HELO.
    // A refused fault answers a 554 with a reason. Besides a verb or
    // Greeting a fault may take EndOfData: the answer after the closing "."
    // of DATA. Commands leave the message text out; Logins name the
    // mechanism.
    static constexpr const char* EndOfData = "<end of data>";

private:
    struct Session;
    void Serve(int Fd, bool ImplicitTls, mailwire::MailListener& Listener);
    bool Handle(Session& S, const QByteArray& Verb, const QByteArray& Argument);
    bool Authenticate(Session& S, const QByteArray& Argument);
    bool ReceiveData(Session& S);
    QByteArray Extensions(const Session& S) const;
    bool Offers(const Session& S, const QByteArray& Capability) const;

    mutable std::condition_variable FArrived;
    std::map<QString, QByteArray> FPasswords;
    bool FRequireAuth = false;
    bool FAuthNeedsTls = false;
    qint64 FMaxSize = 10 * 1024 * 1024;
    std::map<QByteArray, QByteArray> FRecipientReplies;
    std::vector<Mail> FMessages;
};

} // namespace vexatest
