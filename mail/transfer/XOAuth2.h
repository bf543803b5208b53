#pragma once
// The SASL mechanism XOAUTH2: logs in to IMAP, POP3 and SMTP servers with
// an OAuth access token instead of a password.

#include <QByteArray>
#include <QString>

class TMyOAuth2SASL {
public:
    TMyOAuth2SASL(QString EMail, QString AccessToken) : FEMail(std::move(EMail)), FAccessToken(std::move(AccessToken)) {}
    // Tried before the other mechanisms a client knows.
    static constexpr int SecurityLevel = 1000000;
    static QByteArray ServiceName() { return QByteArrayLiteral("XOAUTH2"); }
    // The initial client response, unencoded (the client base64-encodes it):
    // "user=" e-mail ^A "auth=Bearer " token ^A ^A.
    QByteArray StartAuthenticate() const;

private:
    QString FEMail;
    QString FAccessToken;
};
