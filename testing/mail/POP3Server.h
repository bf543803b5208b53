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

#include "testing/mail/MailServerBase.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

namespace vexatest {

class POP3Server : public MailServerBase {
public:
    // Plain POP3 only.
    POP3Server();
    // Plain POP3 with STLS, and implicit TLS on TlsPort.
    explicit POP3Server(const TlsIdentity& Identity);
    ~POP3Server();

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
    // With APOP on (the default) the greeting carries a timestamp.
    void SetAPOP(bool On);
    // The decoded client responses of every AUTH exchange, in order (the
    // initial response, or the answer to the first challenge).
    std::vector<QByteArray> SASLResponses() const;
    // DropCapability knows "STLS", "USER" (USER and PASS), "TOP", "UIDL",
    // "SASL" or a SASL mechanism; a refused fault answers "-ERR" with a
    // reason; Logins says how: "USER", "APOP", "PLAIN", "XOAUTH2".

private:
    struct Session;
    struct Maildrop {
        QByteArray Password;
        std::vector<Message> Messages;
        bool Locked = false;
    };
    void Serve(int Fd, bool ImplicitTls, mailwire::MailListener& Listener);
    bool Handle(Session& S, const QByteArray& Verb, const QByteArray& Argument);
    bool Login(Session& S, const QByteArray& User, const QByteArray& How);
    bool Authenticate(Session& S, const QByteArray& Argument);
    QByteArray Capabilities(const Session& S) const;
    bool Offers(const Session& S, const QByteArray& Capability) const;

    std::map<QString, Maildrop> FDrops;
    std::vector<QByteArray> FSASLResponses;
    bool FAPOP = true;
    int FNextUID = 1;
};

} // namespace vexatest
