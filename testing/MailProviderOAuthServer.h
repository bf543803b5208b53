#pragma once
// Loopback stand-ins for the OAuth services of two mail providers, as their
// published references describe them. Yandex: POST "/token" with the
// client's id and secret in the form (grant types "authorization_code" and
// "refresh_token"; a refresh grant hands out a new refresh token) and GET
// "/info" with "Authorization: OAuth <token>" answering the account's
// "id", "login", "default_email" and "emails". Yahoo: POST
// "/oauth2/get_token" with the client id, "redirect_uri=oob" and, for a
// code, the PKCE "code_verifier" whose S256 digest must be the challenge
// the code was issued for; GET "/openid/v1/userinfo" with a bearer token
// answering "sub", "email" and "email_verified". Errors are RFC 6749's
// JSON ({"error", "error_description"}). One server is one provider.

#include "testing/LoopbackPeers.h"
#include "testing/WebAPIServers.h"

#include <QString>
#include <map>
#include <vector>

namespace vexatest {

class MailProviderOAuthServer : public OAuthServerState {
public:
    enum class Provider { Yandex, Yahoo };
    explicit MailProviderOAuthServer(Provider Kind);
    ~MailProviderOAuthServer();

    // The base address (both hosts of Yandex are this server).
    QString URL() const;
    std::vector<HttpRequest> Requests() const { return FServer.Requests(); }

    void SetClient(const QString& ClientID, const QString& ClientSecret = QString());
    // The address the user information names (kept as written).
    void SetUserMail(const QString& Mail);
    // The user information's e-mail key in capitals ("Default_Email", "EMail").
    void SetUpperCaseMailKey(bool Upper);
    // A code that one grant exchanges; for Yahoo with the challenge the
    // verifier must match.
    void AddAuthorizationCode(const QString& Code, const QString& Challenge = QString());

    enum class Fault {
        InvalidGrant,     // 400 invalid_grant
        NotJSON,          // 200 with an HTML page
        NoAccessToken,    // 200 with a refresh token but no access token
        UserUnauthorized, // the user information answers 401
    };
    void FailNext(Fault Kind, int Times = 1);

private:
    HttpResponse Handle(const HttpRequest& Request);
    HttpResponse Token(const HttpRequest& Request);
    HttpResponse UserInfo(const HttpRequest& Request);

    Provider FKind;
    QString FClientID;
    QString FClientSecret;
    QString FUserMail = QStringLiteral("Lena.Ivanova@Provider.test");
    bool FUpperKey = false;
    std::map<QString, QString> FCodes; // code -> challenge
    FaultQueue FFaults;
    HttpServer FServer;
};

} // namespace vexatest
