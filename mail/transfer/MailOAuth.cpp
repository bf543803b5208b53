#include "mail/transfer/MailOAuth.h"

#include "core/settings/LogFiles.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/LangText.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QJsonObject>
#include <QUrl>

namespace {

constexpr int TextAuthorizationFailed = 4274;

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

} // namespace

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

QString RefreshMailOAuthToken(TMailOAuthService Service, QString& AccessToken, QString& RefreshToken,
                              TLog* Log) {
    QString email;
    try {
        switch (Service) {
        case mosGoogle:
            return GoogleAccountEMail(AccessToken, RefreshToken, Log ? Log->Sink() : TMailOAuthLog());
        case mosOutlook:
        case mosOffice365:
            return MSMailRefreshTokens(AccessToken, RefreshToken, Log);
        case mosYandex:
            YandexGetTokens({}, AccessToken, RefreshToken, email, Log);
            return email;
        case mosYahoo:
            YahooGetTokens({}, AccessToken, RefreshToken, email, QString(), Log);
            return email;
        case mosUnknown:
            break;
        }
    } catch (const EOCAuthorizationError& e) {
        // The account must be signed in again: the program's text, then the
        // provider's reason.
        QString text = GetLangStr(TextAuthorizationFailed);
        if (!e.Refusal().isEmpty()) text = text.isEmpty() ? e.Refusal() : text + u'\r' + e.Refusal();
        if (text.isEmpty()) text = e.Message();
        throw EMailOAuthError(text);
    } catch (const EHTTPStatusError& e) {
        if (e.Status() != 400 && e.Status() != 401) throw;
        QString text = GetLangStr(TextAuthorizationFailed);
        text = text.isEmpty() ? e.Message() : text + u'\r' + e.Message();
        throw EMailOAuthError(text);
    }
    return {};
}
