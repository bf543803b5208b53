#include "mail/transfer/MailOAuth.h"

#include "core/settings/LogFiles.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/LangText.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailErrors.h"
#include "mail/transfer/auth/AuthWaitDlg.h"
#include "core/utils/DesktopServices.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QJsonObject>
#include <algorithm>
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

} // namespace

QString GoogleAccountEMail(QString& AccessToken, QString& RefreshToken, const TMailOAuthLog& Log) {
    const QString auth = WebAPIBaseURL(Settings::CloudApps::GoogleAuthURL.Get());
    const QString api = WebAPIBaseURL(Settings::CloudApps::GoogleDriveURL.Get());
    TWebAPIClient client;
    OAuthSetup(client, AccessToken, RefreshToken, {auth, api}, Log);
    // At most two requests and one renewal: a token refused after its
    // renewal is the caller's error, not another round.
    bool renewed = false;
    QString email;
    for (;;) {
        TWebAPIClient::TRequest request;
        request.Method = "GET";
        request.URL = api + QStringLiteral("/oauth2/v2/userinfo?fields=email");
        request.Headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        const int status = client.Send(request);
        if (status < 400) {
            if (status == 200) {
                try {
                    email = client.AnswerObject().value(QLatin1String("email")).toString();
                } catch (const EVexaError&) {
                    email.clear(); // not JSON: no address
                }
            }
            break;
        }
        // Google answers a stale token with 400 as well as 401 and 403;
        // 402 and the rest are no token matter.
        if (renewed || (status != 400 && status != 401 && status != 403) || client.RefreshToken.isEmpty())
            client.RaiseStatus();
        renewed = true;
        client.AccessToken.clear();
        if (!GoogleRefreshGrant(client, Settings::CloudApps::GoogleClientID.Get(),
                                Settings::CloudApps::GoogleClientSecret.Get(), auth + QStringLiteral("/o/oauth2/token"))) {
            // A refused renewal: the account must be signed in again.
            // The program's text (or "Authorization error"), then the
            // provider's reason.
            const QString provider = WebAPIErrorMessage(client.Answer());
            QString text = GetLangStr(TextAuthorizationFailed);
            if (text.isEmpty()) text = QStringLiteral("Authorization error");
            if (!provider.isEmpty()) text += u'\r' + provider;
            throw EMailOAuthError(text);
        }
    }
    OAuthTakeBack(client, AccessToken, RefreshToken);
    return email;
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

// --- Google's sign-in for mail -----------------------------------------------------

namespace {

const QString GoogleMailScope = QStringLiteral("https://mail.google.com/");
const QString GoogleEMailScope = QStringLiteral("https://www.googleapis.com/auth/userinfo.email");

// The pending sign-in of the user-interface thread: its redirect and verifier.
struct TGoogleSignIn {
    QString RedirectURI;
    QString CodeVerifier;
    QString GrantedScope;
};
TGoogleSignIn& GoogleSignIn() {
    static TGoogleSignIn state;
    return state;
}

QString GoogleClient() {
    const QString id = Settings::CloudApps::GoogleClientID.Get().trimmed();
    if (id.isEmpty()) throw EMailOAuthError(MissingRegistrationText(Settings::CloudApps::GoogleClientID));
    return id;
}

} // namespace

QString GoogleMailAuthURL(const QString& LoginHint, const QString& RedirectURI) {
    TGoogleSignIn& s = GoogleSignIn();
    s.RedirectURI = RedirectURI;
    s.CodeVerifier = NewCodeVerifier();
    const auto v = [](const QString& t) { return QString::fromLatin1(QUrl::toPercentEncoding(t)); };
    return WebAPIBaseURL(Settings::CloudApps::GoogleAuthURL.Get()) + QStringLiteral("/o/oauth2/auth?client_id=") +
           v(GoogleClient()) + QStringLiteral("&redirect_uri=") + v(RedirectURI) +
           QStringLiteral("&response_type=code&scope=") + v(GoogleEMailScope + u' ' + GoogleMailScope) +
           QStringLiteral("&access_type=offline&prompt=consent&login_hint=") + v(LoginHint) +
           QStringLiteral("&code_challenge_method=S256&code_challenge=") + CodeChallenge(s.CodeVerifier) +
           QStringLiteral("&state=") + NewOAuthState();
}

void GoogleGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, TLog* Log) {
    TGoogleSignIn& s = GoogleSignIn();
    s.GrantedScope.clear();
    const QString auth = WebAPIBaseURL(Settings::CloudApps::GoogleAuthURL.Get());
    TWebAPIClient client;
    client.OnLog = Log ? Log->Sink() : TMailOAuthLog();
    client.SetTrustedOrigins({auth});
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = auth + QStringLiteral("/o/oauth2/token");
    request.Bearer = false;
    request.Headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    request.Body = GoogleCodeExchangeForm(GoogleClient(), Settings::CloudApps::GoogleClientSecret.Get(), Code,
                                          s.RedirectURI) +
                   "&code_verifier=" + OAuthFormValue(s.CodeVerifier);
    const int status = client.Send(request);
    const QJsonObject answer = client.AnswerObject();
    const QString access = answer.value(QLatin1String("access_token")).toString();
    if (status >= 400 || access.isEmpty()) {
        QString text = GetLangStr(TextAuthorizationFailed);
        const QString provider = WebAPIErrorMessage(client.Answer());
        if (!provider.isEmpty()) text = text.isEmpty() ? provider : text + u'\r' + provider;
        throw EMailOAuthError(text.isEmpty() ? QStringLiteral("Authorization error") : text);
    }
    AccessToken = access;
    const QString refresh = answer.value(QLatin1String("refresh_token")).toString();
    if (!refresh.isEmpty()) RefreshToken = refresh;
    s.GrantedScope = answer.value(QLatin1String("scope")).toString();
    LastGoogleTokenScope = s.GrantedScope;
}

QString GoogleGrantedScope() {
    return LastGoogleTokenScope;
}

bool GoogleScopeGranted() {
    const QStringList scopes = LastGoogleTokenScope.split(u' ', Qt::SkipEmptyParts);
    return scopes.isEmpty() || (scopes.contains(GoogleMailScope) && scopes.contains(GoogleEMailScope));
}

// --- Google's sign-in for the Google clients ------------------------------------

QString LastGoogleTokenScope;

namespace {

const QString GoogleAPIScope = QStringLiteral("https://www.googleapis.com/auth/");

quint16 GoogleRedirectPortValue() {
    bool ok = false;
    const uint port = Settings::CloudApps::GoogleRedirectPort.Get().trimmed().toUInt(&ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : quint16(8998);
}

QString GoogleFormValue(const QString& Text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}

QString GoogleAuthBase() {
    return WebAPIBaseURL(Settings::CloudApps::GoogleAuthURL.Get()) + QStringLiteral("/o/oauth2/auth?client_id=") +
           GoogleFormValue(Settings::CloudApps::GoogleClientID.Get().trimmed()) +
           QStringLiteral("&redirect_uri=") + GoogleFormValue(GoogleRedirectURI());
}

} // namespace

QString GoogleRedirectURI() {
    return QStringLiteral("http://127.0.0.1:%1").arg(GoogleRedirectPortValue());
}

QString GoogleAuthURL(bool Calendar, bool Tasks, bool Drive, bool Contacts, bool Mail) {
    QStringList scopes;
    if (Calendar) scopes << GoogleAPIScope + QStringLiteral("calendar");
    if (Tasks) scopes << GoogleAPIScope + QStringLiteral("tasks");
    if (Drive) scopes << GoogleAPIScope + QStringLiteral("drive");
    if (Contacts) scopes << QStringLiteral("https://www.google.com/m8/feeds");
    if (Mail) scopes << GoogleMailScope;
    scopes << GoogleEMailScope;
    QStringList encoded;
    for (const QString& scope : scopes)
        encoded << GoogleFormValue(scope);
    return GoogleAuthBase() + QStringLiteral("&scope=") + encoded.join(u'+') +
           QStringLiteral("&response_type=code&state=") + NewOAuthState();
}

QString GoogleMailAuthURL(const QString& LoginHint) {
    return GoogleMailAuthURL(LoginHint, GoogleRedirectURI());
}

QString GoogleAuthCodeOf(const QString& Redirect) {
    const qsizetype at = Redirect.toLower().indexOf(QLatin1String("code="));
    if (at < 0)
        return Redirect.contains(u'?') || Redirect.contains(u'=') || Redirect.contains(QLatin1String("://"))
                   ? QString()
                   : Redirect;
    QString code = Redirect.mid(at + 5);
    if (const qsizetype amp = code.indexOf(u'&'); amp >= 0) code.truncate(amp);
    return code;
}

QString GoogleBrowserAuthCode(const QString& URL) {
    TAuthWaitDlg dialog(OAuthQueryValue(URL, QStringLiteral("state")));
    dialog.StartServer(GoogleRedirectPortValue());
    OpenLink(URL);
    return GoogleAuthCodeOf(dialog.exec() == QDialog::Accepted ? dialog.FResult : QString());
}

QByteArray GoogleCodeExchangeForm(const QString& ClientID, const QString& ClientSecret, const QString& Code,
                                  const QString& RedirectURI) {
    return "client_id=" + OAuthFormValue(ClientID) + "&client_secret=" + OAuthFormValue(ClientSecret) +
           "&code=" + OAuthFormValue(Code) + "&redirect_uri=" + OAuthFormValue(RedirectURI) +
           "&grant_type=authorization_code";
}

QByteArray GoogleRefreshForm(const QString& ClientID, const QString& ClientSecret, const QString& RefreshToken) {
    return "client_id=" + OAuthFormValue(ClientID) + "&client_secret=" + OAuthFormValue(ClientSecret) +
           "&refresh_token=" + OAuthFormValue(RefreshToken) + "&grant_type=refresh_token";
}

QString GoogleTokenURL() {
    return WebAPIBaseURL(Settings::CloudApps::GoogleAuthURL.Get()) + QStringLiteral("/o/oauth2/token");
}

bool GoogleRefreshGrant(TWebAPIClient& API, const QString& ClientID, const QString& ClientSecret,
                        const QString& TokenURL) {
    if (API.RefreshToken.isEmpty()) return false;
    return API.RefreshAccessToken(TokenURL.isEmpty() ? GoogleTokenURL() : TokenURL,
                                  GoogleRefreshForm(ClientID, ClientSecret, API.RefreshToken));
}

bool GoogleGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken) {
    if (Code.isEmpty()) return false;
    try {
        TWebAPIClient client;
        client.SetTrustedOrigins({});
        TWebAPIClient::TRequest request;
        request.Method = "POST";
        request.URL = GoogleTokenURL();
        request.Bearer = false;
        request.Headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
        request.Body = GoogleCodeExchangeForm(Settings::CloudApps::GoogleClientID.Get().trimmed(),
                                              Settings::CloudApps::GoogleClientSecret.Get(), Code,
                                              GoogleRedirectURI());
        if (client.Send(request) != 200) return false;
        const QJsonObject answer = client.AnswerObject();
        const QString access = answer.value(QLatin1String("access_token")).toString();
        if (access.isEmpty()) return false;
        AccessToken = access;
        RefreshToken = answer.value(QLatin1String("refresh_token")).toString();
        LastGoogleTokenScope = answer.value(QLatin1String("scope")).toString();
        return true;
    } catch (const std::exception&) {
        // The exchange reports a failure, never raises: the caller stops silently.
        return false;
    }
}

EGoogleTokenError::EGoogleTokenError()
    : EVexaError(GetLangStr(4273).isEmpty() ? QStringLiteral("The Google sign-in is no longer valid.") : GetLangStr(4273)) {}

void TTokenErrorClass::OnTokenError(const void*) {
    throw EGoogleTokenError();
}
