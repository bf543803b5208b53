#pragma once
// A loopback OAuth 2.0 provider for the mail tests (RFC 6749 over HTTPS):
// a token endpoint that grants access tokens from refresh tokens and
// authorisation codes, rotates the refresh token with every grant (unless
// told not to) and refuses with the JSON errors of RFC 6749 5.2; a user
// endpoint that names the mailbox a bearer token belongs to; and the answer
// to the mail servers' question whether an access token is live for a user
// (Checker, handed to POP3Server, SMTPServer and IMAPServer). The fixture
// owns it.
//
// Every POST whose path ends in "token" is the token endpoint, so that one
// server stands in for each provider's address; any other GET with a
// bearer token (or an "access_token" query parameter) is the user endpoint,
// answering {"email", "mail", "userPrincipalName", "default_email",
// "login", "sub"}.

#include "testing/LoopbackPeers.h"
#include "testing/WebAPIServers.h"

#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace vexatest {

class MailOAuthServer : public OAuthServerState {
public:
    // An account User whose refresh token is RefreshToken (the base's
    // refresh token is this first account's).
    explicit MailOAuthServer(const TlsIdentity& Identity,
                             const QString& User = QStringLiteral("anna@mail.test"),
                             const QString& RefreshToken = QStringLiteral("refresh-0"));
    ~MailOAuthServer();

    // The server's base address; TokenURL is its token endpoint.
    QString URL(const QString& Path = QString()) const;
    QString TokenURL() const;
    std::vector<HttpRequest> Requests() const { return FServer.Requests(); }

    // The registration a grant must name; an empty secret is not checked.
    void SetClient(const QString& ClientID, const QString& ClientSecret = QString());
    // Off: the refresh token stays the same across grants (as Google does).
    void SetRotateRefreshTokens(bool Rotate);
    void SetExpiresIn(int Seconds);
    // The "scope" member of every grant's answer (the scope the user
    // consented to); empty leaves it out.
    void SetGrantedScope(const QString& Scope);

    // Another account; its refresh token works beside the first one's.
    void AddUser(const QString& User, const QString& RefreshToken);
    QString RefreshTokenOf(const QString& User) const;
    // An authorisation code that a grant of type "authorization_code"
    // exchanges once for tokens of User.
    void AddAuthorizationCode(const QString& Code, const QString& User);
    // The refresh token stops working (the user revoked the access).
    void RevokeRefreshToken(const QString& User);
    // A live access token for User without a round trip.
    QString IssueAccessToken(const QString& User);
    // Every access token of User stops working (ExpireAccessTokens ends
    // those of everyone).
    void ExpireAccessTokensOf(const QString& User);

    // Whether AccessToken is live and belongs to User (case-insensitive
    // address).
    bool TokenIsLive(const QString& User, const QString& AccessToken) const;
    // TokenIsLive as a function for the mail servers' SetTokenChecker; the
    // server must outlive the function.
    std::function<bool(const QString& User, const QString& AccessToken)> Checker() const;
    // Token questions asked and how many were answered no.
    int TokenQuestions() const;
    int RefusedTokenQuestions() const;

    enum class Fault {
        InvalidGrant,    // 400 invalid_grant
        InvalidClient,   // 401 invalid_client
        ServerError,     // 503 with a JSON error
        MalformedJSON,   // 200 whose body is not JSON
        NoAccessToken,   // 200 JSON without "access_token"
        UserUnauthorized // the user endpoint answers 401
    };
    // The next Times token requests (or user requests, for
    // UserUnauthorized) get the fault, after Skip of them were answered.
    void FailNext(Fault Kind, int Times = 1, int Skip = 0);

private:
    HttpResponse Handle(const HttpRequest& Request);
    HttpResponse Token(const HttpRequest& Request);
    HttpResponse UserInfo(const HttpRequest& Request);
    HttpResponse Grant(const QString& User, bool WithRefresh);
    QString OwnerOfRefreshToken(const QString& Token) const;

    QString FFirstUser;
    std::map<QString, QString> FOtherRefreshTokens; // user -> refresh token, beside the first user's
    std::map<QString, QString> FCodes;              // authorisation code -> user
    std::map<QString, QString> FTokenUsers;         // access token -> user
    QString FClientID;
    QString FClientSecret;
    bool FRotate = true;
    int FExpiresIn = 3600;
    QString FGrantedScope;
    int FIssued = 0;
    mutable int FQuestions = 0;
    mutable int FRefusedQuestions = 0;
    FaultQueue FFaults;
    HttpServer FServer;
};

} // namespace vexatest
