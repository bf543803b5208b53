#include "testing/MailProviderOAuthServer.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>

namespace vexatest {

namespace {

HttpResponse MPOError(int Status, const char* Error, const char* Description) {
    return JsonResponse(Status, QJsonObject{{"error", Error}, {"error_description", Description}});
}

} // namespace

MailProviderOAuthServer::MailProviderOAuthServer(Provider Kind)
    : OAuthServerState(QStringLiteral("1:refresh-0"), 100), FKind(Kind),
      FServer([this](const HttpRequest& r) { return Handle(r); }) {}

MailProviderOAuthServer::~MailProviderOAuthServer() = default;

QString MailProviderOAuthServer::URL() const {
    QString url = FServer.URL(QString());
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

void MailProviderOAuthServer::SetClient(const QString& ClientID, const QString& ClientSecret) {
    std::lock_guard lock(FLock);
    FClientID = ClientID;
    FClientSecret = ClientSecret;
}

void MailProviderOAuthServer::SetUserMail(const QString& Mail) {
    std::lock_guard lock(FLock);
    FUserMail = Mail;
}

void MailProviderOAuthServer::SetUpperCaseMailKey(bool Upper) {
    std::lock_guard lock(FLock);
    FUpperKey = Upper;
}

void MailProviderOAuthServer::AddAuthorizationCode(const QString& Code, const QString& Challenge) {
    std::lock_guard lock(FLock);
    FCodes[Code] = Challenge;
}

void MailProviderOAuthServer::FailNext(Fault Kind, int Times) {
    std::lock_guard lock(FLock);
    FFaults.Add(Kind == Fault::UserUnauthorized ? "GET" : "POST", "/", int(Kind), Times);
}

HttpResponse MailProviderOAuthServer::Handle(const HttpRequest& Request) {
    std::lock_guard lock(FLock);
    const QByteArray path = Request.Path();
    const bool yandex = FKind == Provider::Yandex;
    if (Request.Method == "POST" && path == (yandex ? "/token" : "/oauth2/get_token")) return Token(Request);
    if (Request.Method == "GET" && path == (yandex ? "/info" : "/openid/v1/userinfo"))
        return UserInfo(Request);
    return MPOError(404, "not_found", "No such endpoint");
}

HttpResponse MailProviderOAuthServer::Token(const HttpRequest& Request) {
    switch (FFaults.Take("POST", Request.Path())) {
    case int(Fault::InvalidGrant):
        return MPOError(400, "invalid_grant", "Invalid or expired grant");
    case int(Fault::NotJSON):
        return HttpResponse::Text("<html><body>Service temporarily unavailable</body></html>", "text/html");
    case int(Fault::NoAccessToken):
        FRefreshToken = QStringLiteral("%1:refresh-partial").arg(FGrants + 1);
        return JsonResponse(200, QJsonObject{{"refresh_token", FRefreshToken}, {"token_type", "bearer"}});
    default:
        break;
    }
    if (!Request.Header("Content-Type").toLower().startsWith("application/x-www-form-urlencoded"))
        return MPOError(400, "invalid_request", "The body must be a form");
    const auto form = FormParameters(Request.Body);
    auto value = [&](const char* key) { return FormValue(form, key); };
    const bool yandex = FKind == Provider::Yandex;
    if (value("client_id") != FClientID || (yandex && value("client_secret") != FClientSecret))
        return MPOError(401, "invalid_client", "Client authentication failed");
    if (!yandex && value("redirect_uri") != u"oob")
        return MPOError(400, "invalid_request", "redirect_uri does not match");
    const QString grant = value("grant_type");
    if (grant == u"authorization_code") {
        const auto code = FCodes.find(value("code"));
        if (code == FCodes.end()) return MPOError(400, "invalid_grant", "Invalid authorization code");
        if (!yandex) {
            // RFC 7636 4.6: BASE64URL(SHA256(ASCII(code_verifier))) == code_challenge.
            const QByteArray digest =
                QCryptographicHash::hash(value("code_verifier").toLatin1(), QCryptographicHash::Sha256);
            const QString computed = QString::fromLatin1(
                digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
            if (computed != code->second) return MPOError(400, "invalid_grant", "PKCE verification failed");
        }
        FCodes.erase(code);
    } else if (grant == u"refresh_token") {
        if (value("refresh_token").isEmpty() || value("refresh_token") != FRefreshToken)
            return MPOError(400, "invalid_grant", "Invalid refresh token");
    } else {
        return MPOError(400, "unsupported_grant_type", "Unsupported grant type");
    }
    const QString access =
        GrantAccessToken(yandex ? QStringLiteral("y0_access-") : QStringLiteral("yh.access-"));
    FRefreshToken = QStringLiteral("%1:refresh-%1").arg(FGrants);
    QJsonObject answer{{"access_token", access}, {"refresh_token", FRefreshToken}, {"expires_in", 3600}};
    answer.insert("token_type", yandex ? "bearer" : "bearer");
    if (!yandex) answer.insert("xoauth_yahoo_guid", "GUID1234");
    return JsonResponse(200, answer);
}

HttpResponse MailProviderOAuthServer::UserInfo(const HttpRequest& Request) {
    const bool yandex = FKind == Provider::Yandex;
    const QByteArray authorization = Request.Header("Authorization");
    const QByteArray scheme = yandex ? "OAuth " : "Bearer ";
    const QString token =
        authorization.startsWith(scheme) ? QString::fromUtf8(authorization.mid(scheme.size())) : QString();
    if (FFaults.Take("GET", Request.Path()) == int(Fault::UserUnauthorized) || !FAccessTokens.count(token))
        return MPOError(401, "invalid_token", "The access token is invalid");
    if (yandex)
        return JsonResponse(200, QJsonObject{{"id", "1000001"},
                                             {"login", FUserMail.section(u'@', 0, 0)},
                                             {"client_id", FClientID},
                                             {FUpperKey ? "Default_Email" : "default_email", FUserMail},
                                             {"emails", QJsonArray{FUserMail}},
                                             {"psuid", "1.AAAA"}});
    return JsonResponse(200, QJsonObject{{"sub", "GUID1234"},
                                         {FUpperKey ? "EMail" : "email", FUserMail},
                                         {"email_verified", true},
                                         {"name", "Lena Ivanova"}});
}

} // namespace vexatest
