#include "mail/transfer/MailOAuth.h"

#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/LangText.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailErrors.h"

#include <QJsonObject>
#include <QUrl>

namespace {

constexpr int TextAuthorizationFailed = 4274;

const QString MSGraphMailScopes =
    QStringLiteral("User.Read IMAP.AccessAsUser.All POP.AccessAsUser.All SMTP.Send offline_access");

QByteArray OAuthFormValue(const QString& Text) {
    return URLEncode(Text.toUtf8()).toLatin1();
}

// A web client for one provider: the token goes only to its own addresses.
void OAuthSetup(TWebAPIClient& API, QString& AccessToken, QString& RefreshToken, const QStringList& Origins,
                const TMailOAuthLog& Log) {
    API.AccessToken = AccessToken;
    API.RefreshToken = RefreshToken;
    API.OnLog = Log;
    API.SetTrustedOrigins(Origins);
}

void OAuthTakeBack(const TWebAPIClient& API, QString& AccessToken, QString& RefreshToken) {
    AccessToken = API.AccessToken;
    RefreshToken = API.RefreshToken;
}

// The refresh grant; a refusal raises the program's text with the provider's.
void OAuthRefresh(TWebAPIClient& API, const QString& TokenURL, QByteArray Form) {
    if (API.RefreshToken.isEmpty()) throw EMailOAuthError(GetLangStr(TextAuthorizationFailed));
    Form += "&grant_type=refresh_token&refresh_token=" + OAuthFormValue(API.RefreshToken);
    if (API.RefreshAccessToken(TokenURL, Form)) return;
    const QString provider = WebAPIErrorMessage(API.Answer());
    QString text = GetLangStr(TextAuthorizationFailed);
    if (!provider.isEmpty()) text = text.isEmpty() ? provider : text + u'\r' + provider;
    if (text.isEmpty()) text = QStringLiteral("Authorization error");
    throw EMailOAuthError(text);
}

// GET of a JSON document with the bearer token, renewing the token once
// when refused.
QJsonObject OAuthGetJSON(TWebAPIClient& API, const QString& URL, const std::function<void()>& Renew) {
    QJsonObject answer;
    API.WithTokenRetry([&] {
        if (API.AccessToken.isEmpty()) Renew();
        TWebAPIClient::TRequest request;
        request.Method = "GET";
        request.URL = URL;
        API.Check(API.Send(request));
        answer = API.AnswerObject();
    });
    return answer;
}

QString OAuthCodeOrRefresh(TWebAPIClient& API, const QString& TokenURL, const QString& Code, const QByteArray& Client) {
    if (Code.isEmpty()) {
        OAuthRefresh(API, TokenURL, Client);
        return {};
    }
    const QByteArray form = Client + "&grant_type=authorization_code&code=" + OAuthFormValue(Code);
    if (!API.RefreshAccessToken(TokenURL, form)) {
        QString text = GetLangStr(TextAuthorizationFailed);
        const QString provider = WebAPIErrorMessage(API.Answer());
        if (!provider.isEmpty()) text = text.isEmpty() ? provider : text + u'\r' + provider;
        throw EMailOAuthError(text);
    }
    return {};
}

} // namespace

QString MSMailServerScopes() {
    return QStringLiteral("https://outlook.office.com/IMAP.AccessAsUser.All https://outlook.office.com/POP.AccessAsUser.All "
                          "https://outlook.office.com/SMTP.Send offline_access");
}

QString GoogleAccountEMail(QString& AccessToken, QString& RefreshToken, const TMailOAuthLog& Log) {
    const QString auth = WebAPIBaseURL(Settings::CloudApps::GoogleAuthURL.Get());
    const QString api = WebAPIBaseURL(Settings::CloudApps::GoogleDriveURL.Get());
    TWebAPIClient client;
    OAuthSetup(client, AccessToken, RefreshToken, {auth, api}, Log);
    const QByteArray form = "client_id=" + OAuthFormValue(Settings::CloudApps::GoogleClientID.Get()) +
                            "&client_secret=" + OAuthFormValue(Settings::CloudApps::GoogleClientSecret.Get());
    const QJsonObject me = OAuthGetJSON(client, api + QStringLiteral("/oauth2/v2/userinfo"),
                                        [&] { OAuthRefresh(client, auth + QStringLiteral("/o/oauth2/token"), form); });
    OAuthTakeBack(client, AccessToken, RefreshToken);
    return me.value(QLatin1String("email")).toString();
}

QString MSMailRefreshTokens(QString& AccessToken, QString& RefreshToken, const TMailOAuthLog& Log) {
    const QString auth = WebAPIBaseURL(Settings::CloudApps::MicrosoftAuthURL.Get());
    const QString graph = WebAPIBaseURL(Settings::CloudApps::MicrosoftGraphURL.Get());
    const QString tokenURL = auth + QStringLiteral("/common/oauth2/v2.0/token");
    const QByteArray client = "client_id=" + OAuthFormValue(Settings::CloudApps::MicrosoftClientID.Get());
    TWebAPIClient api;
    OAuthSetup(api, AccessToken, RefreshToken, {auth, graph}, Log);
    // A token for Graph first: the mail servers' token does not read the profile.
    api.AccessToken.clear();
    const QJsonObject me = OAuthGetJSON(api, graph + QStringLiteral("/v1.0/me"), [&] {
        OAuthRefresh(api, tokenURL, client + "&scope=" + OAuthFormValue(MSGraphMailScopes));
    });
    QString email = me.value(QLatin1String("mail")).toString();
    if (email.isEmpty()) email = me.value(QLatin1String("userPrincipalName")).toString();
    api.AccessToken.clear();
    OAuthRefresh(api, tokenURL, client + "&scope=" + OAuthFormValue(MSMailServerScopes()));
    OAuthTakeBack(api, AccessToken, RefreshToken);
    return email;
}

bool YandexGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                     const TMailOAuthLog& Log) {
    const QString auth = WebAPIBaseURL(Settings::CloudApps::YandexAuthURL.Get());
    const QString login = WebAPIBaseURL(Settings::CloudApps::YandexLoginURL.Get());
    TWebAPIClient api;
    OAuthSetup(api, AccessToken, RefreshToken, {auth, login}, Log);
    api.AccessToken.clear();
    const QByteArray client = "client_id=" + OAuthFormValue(Settings::CloudApps::YandexClientID.Get());
    OAuthCodeOrRefresh(api, auth + QStringLiteral("/token"), Code, client);
    const QJsonObject info = OAuthGetJSON(api, login + QStringLiteral("/info?format=json"),
                                          [&] { OAuthRefresh(api, auth + QStringLiteral("/token"), client); });
    EMail = info.value(QLatin1String("default_email")).toString();
    OAuthTakeBack(api, AccessToken, RefreshToken);
    return !AccessToken.isEmpty();
}

bool YahooGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                    const TMailOAuthLog& Log) {
    const QString auth = WebAPIBaseURL(Settings::CloudApps::YahooAuthURL.Get());
    TWebAPIClient api;
    OAuthSetup(api, AccessToken, RefreshToken, {auth}, Log);
    api.AccessToken.clear();
    const QByteArray client = "client_id=" + OAuthFormValue(Settings::CloudApps::YahooClientID.Get()) +
                              "&redirect_uri=oob";
    const QString tokenURL = auth + QStringLiteral("/oauth2/get_token");
    OAuthCodeOrRefresh(api, tokenURL, Code, client);
    const QJsonObject info = OAuthGetJSON(api, auth + QStringLiteral("/openid/v1/userinfo"),
                                          [&] { OAuthRefresh(api, tokenURL, client); });
    EMail = info.value(QLatin1String("email")).toString();
    OAuthTakeBack(api, AccessToken, RefreshToken);
    return !AccessToken.isEmpty();
}

QString RefreshMailOAuthToken(TMailOAuthService Service, QString& AccessToken, QString& RefreshToken,
                              const TMailOAuthLog& Log) {
    QString email;
    switch (Service) {
    case mosGoogle:
        return GoogleAccountEMail(AccessToken, RefreshToken, Log);
    case mosOutlook:
    case mosOffice365:
        return MSMailRefreshTokens(AccessToken, RefreshToken, Log);
    case mosYandex:
        YandexGetTokens({}, AccessToken, RefreshToken, email, Log);
        return email;
    case mosYahoo:
        YahooGetTokens({}, AccessToken, RefreshToken, email, Log);
        return email;
    case mosUnknown:
        break;
    }
    return {};
}
