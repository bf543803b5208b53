/*
 * Runs OAuth sign-ins in three steps: an address is built for the provider, WebViewAuthCode or
 * BrowserAuthCode shows it and returns the code, and a token function trades the code for tokens
 * and asks for the account's address. The random state travels inside the address, and the waiting
 * side reads it back from there, so callers need not carry it. Yahoo's code verifier is different:
 * the caller keeps it between the first and the last step. Microsoft calls go through TOutlookCom,
 * while Yandex and Yahoo share SignInOtherProvider. The token calls also set the shared
 * OutlookComLog.
 */
#include "mail/transfer/auth/OAuthSignIn.h"

#include "core/settings/LogFiles.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/auth/AuthWaitDlg.h"
#include "mail/transfer/auth/WebViewForm.h"
#include "mail/transfer/graph/OutlookCom.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr int SignInTextFetchingTokens = 6664;

QString SignInValue(const QString& Text) {
    return OCQueryValue(Text);
}

// Escapes everything outside the unreserved characters, so a "+" in a token is sent as %2B and is
// not read as a space when the form is decoded.
QByteArray SignInForm(const QString& Text) {
    return QUrl::toPercentEncoding(Text);
}

// A registration that is not there fails before any browser opens, with
// the setting to fill and where.
QString SignInClientID(const TTextSetting& Setting) {
    const QString id = Setting.Get().trimmed();
    if (id.isEmpty()) throw EVexaError(MissingRegistrationText(Setting));
    return id;
}

QByteArray SignInRandomBytes(int Count) {
    QByteArray bytes(Count, '\0');
    // Raises instead of returning the zero-filled buffer, from which verifiers and states would be
    // predictable.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), Count) != 1)
        throw EVexaError(QStringLiteral("No secure random numbers"));
    return bytes;
}

QString SignInMSAuthorizeBase() {
    return WebAPIBaseURL(Settings::CloudApps::MicrosoftAuthURL.Get()) +
           QStringLiteral("/common/oauth2/v2.0/authorize");
}

// The progress status while tokens are fetched; closed on every way out.
class TSignInStatus {
public:
    explicit TSignInStatus(bool Show) : FShown(Show) {
        if (FShown) ShowStatus(GetLangStr(SignInTextFetchingTokens), QString(), false);
    }
    ~TSignInStatus() { Close(); }
    void Close() {
        if (FShown) HideStatus();
        FShown = false;
    }

private:
    bool FShown;
};

// A client for one call: the Microsoft registration, the loopback
// redirect and the log.
void SignInSetup(TOutlookCom& Client, TLog* Log) {
    Client.ApplicationID = SignInClientID(Settings::CloudApps::MicrosoftClientID);
    Client.RedirectURI = Settings::CloudApps::MicrosoftRedirectURL.Get();
    // Stored even when null, so that the log of an earlier call is no longer used.
    OutlookComLog.store(Log);
    if (Log) Client.SetLog(Log->Sink());
}

} // namespace

QString ToBase64URL(const QString& Text) {
    QString result = Text;
    result.replace(u'+', u'-').replace(u'/', u'_').remove(u'=');
    return result;
}

// Each round adds a number below 2^63, 1 to 19 digits, until PKCE's minimum of 43 characters is
// reached. Rounds of 19 digits give 19, 38, 57; the longest case is 42 + 19 = 61, well under the
// limit of 128.
QString NewCodeVerifier() {
    QString verifier;
    while (verifier.size() < 43) {
        const QByteArray bytes = SignInRandomBytes(8);
        quint64 n = 0;
        // The cast to quint8 matters where char is signed: a byte 0xFF would otherwise widen to
        // all ones and overwrite the bits gathered so far.
        for (char b : bytes)
            n = (n << 8) | quint8(b);
        verifier += QString::number(n >> 1); // below 2^63
    }
    return verifier;
}

QString CodeChallenge(const QString& CodeVerifier) {
    // The digest covers the verifier's characters as sent, because the server hashes the same text
    // and compares. Its 32 bytes give 44 Base64 characters with one "=", so the challenge has 43.
    const QByteArray text = CodeVerifier.toLatin1();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.constData(), size_t(text.size()), digest, &size, EVP_sha256(), nullptr) != 1)
        throw EVexaError(QStringLiteral("SHA-256 failed"));
    return ToBase64URL(Base64EncodeBytes(QByteArray(reinterpret_cast<const char*>(digest), int(size))));
}

QString NewOAuthState() {
    // 16 bytes make 24 Base64 characters ending in "==", thus 22 here, none of which needs
    // escaping in a query.
    return ToBase64URL(QString::fromLatin1(SignInRandomBytes(16).toBase64()));
}

// Names compare case-sensitively and the first match wins; a pair without "=" or without a name is
// skipped. In "?a=1&state=x%2By+z#top" the fragment is cut off, then state gives "x+y z".
QString OAuthQueryValue(const QString& URL, const QString& Name) {
    const qsizetype q = URL.indexOf(u'?');
    if (q < 0) return {};
    QString query = URL.mid(q + 1);
    if (const qsizetype hash = query.indexOf(u'#'); hash >= 0) query.truncate(hash);
    for (const QString& pair : query.split(u'&')) {
        const qsizetype eq = pair.indexOf(u'=');
        // Plus signs become spaces before the percent decoding; done afterwards, a decoded %2B
        // would turn into a space as well.
        if (eq > 0 && pair.left(eq) == Name)
            return QUrl::fromPercentEncoding(pair.mid(eq + 1).replace(u'+', u' ').toUtf8());
    }
    return {};
}

QString MSAuthURL(bool Calendars, bool Tasks, bool Files, bool Contacts, bool Mail) {
    return SignInMSAuthorizeBase() + QStringLiteral("?client_id=") +
           SignInValue(SignInClientID(Settings::CloudApps::MicrosoftClientID)) +
           QStringLiteral("&prompt=login&scope=") +
           SignInValue(MSGraphScopes(Calendars, Tasks, Files, Contacts, Mail)) +
           QStringLiteral("&response_type=code&redirect_uri=") +
           SignInValue(Settings::CloudApps::MicrosoftRedirectURL.Get()) + QStringLiteral("&state=") +
           NewOAuthState();
}

QString MSMailAuthURL(const QString& LoginHint) {
    return SignInMSAuthorizeBase() + QStringLiteral("?client_id=") +
           SignInValue(SignInClientID(Settings::CloudApps::MicrosoftClientID)) +
           QStringLiteral("&prompt=login&login_hint=") + SignInValue(LoginHint) + QStringLiteral("&scope=") +
           SignInValue(MSGraphScopes(false, false, false, false, true)) +
           QStringLiteral("&response_type=code&redirect_uri=") +
           SignInValue(Settings::CloudApps::MicrosoftRedirectURL.Get()) + QStringLiteral("&state=") +
           NewOAuthState();
}

QString YandexAuthURL(const QString& LoginHint) {
    // Yandex returns to the listener's root.
    QUrl redirect(Settings::CloudApps::MicrosoftRedirectURL.Get());
    // Only the path goes: scheme, host and port stay, so the redirect still reaches the port that
    // WaitForAuthCode binds. The browser then asks for "/", which is one of the listener's default
    // Paths.
    redirect.setPath(QString());
    return WebAPIBaseURL(Settings::CloudApps::YandexAuthURL.Get()) +
           QStringLiteral("/authorize?response_type=code&client_id=") +
           SignInValue(SignInClientID(Settings::CloudApps::YandexClientID)) +
           QStringLiteral("&redirect_uri=") + SignInValue(redirect.toString(QUrl::StripTrailingSlash)) +
           QStringLiteral("&login_hint=") + SignInValue(LoginHint) + QStringLiteral("&force_confirm=yes") +
           QStringLiteral("&display=popup") + QStringLiteral("&state=") + NewOAuthState();
}

QString YahooAuthURL(const QString& LoginHint, QString& CodeVerifier) {
    Q_UNUSED(LoginHint);
    // Taken before CodeVerifier is written, so a missing registration leaves the caller's verifier
    // as it was.
    const QString client = SignInClientID(Settings::CloudApps::YahooClientID);
    CodeVerifier = NewCodeVerifier();
    // With the redirect "oob" Yahoo shows the code on its own page instead of calling the loopback
    // port, so the user has to paste it.
    return WebAPIBaseURL(Settings::CloudApps::YahooAuthURL.Get()) +
           QStringLiteral("/oauth2/request_auth?client_id=") + SignInValue(client) +
           QStringLiteral("&redirect_uri=oob") + QStringLiteral("&code_challenge_method=S256") +
           QStringLiteral("&code_challenge=") + CodeChallenge(CodeVerifier) +
           QStringLiteral("&prompt=login") + QStringLiteral("&response_type=code") +
           QStringLiteral("&state=") + NewOAuthState();
}

QString WebViewAuthCode(const QString& URL) {
    TWebViewForm form(wvWebView2, URL);
    const QString yahoo = QUrl(Settings::CloudApps::YahooAuthURL.Get()).host();
    // An empty host has to be excluded, since every address contains the empty string.
    if (!yahoo.isEmpty() && URL.contains(yahoo)) form.resize(ScaleByDPI(400), ScaleByDPI(700));
    return form.exec() == QDialog::Accepted ? form.FCode : QString();
}

QString BrowserAuthCode(const QString& URL) {
    OpenLink(URL);
    const QString result = WaitForAuthCode(true, OAuthQueryValue(URL, QStringLiteral("state")));
    // The mark is searched in a lower-cased copy but the code is cut from the original, because
    // its case counts: "/msauth?code=Ab1&state=s" gives "Ab1".
    const qsizetype at = result.toLower().indexOf(QLatin1String("code="));
    // The listener hands over the bare code; a handed-over address without
    // one (a refusal) is no code.
    if (at < 0) return result.contains(u'?') || result.contains(QLatin1String("://")) ? QString() : result;
    QString code = result.mid(at + 5);
    if (const qsizetype amp = code.indexOf(u'&'); amp >= 0) code.truncate(amp);
    return code;
}

QString WaitForAuthCode(bool StartListener, const QString& ExpectedState) {
    TAuthWaitDlg dialog(ExpectedState);
    // 8998 is the port when the redirect setting names none.
    const int port = QUrl(Settings::CloudApps::MicrosoftRedirectURL.Get()).port(8998);
    if (StartListener) dialog.StartServer(quint16(port));
    return dialog.exec() == QDialog::Accepted ? dialog.FResult : QString();
}

void MSGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail, TLog* Log,
                 const QString& CustomScopes) {
    TOutlookCom client;
    SignInSetup(client, Log);
    {
        TSignInStatus status(true);
        if (!CustomScopes.isEmpty()) client.CustomScopes = CustomScopes;
        client.GetTokens(Code);
        EMail = client.UserEMail();
    }
    // The client keeps the tokens until the address has been fetched too, so a raise in either
    // call above leaves all three arguments unchanged.
    AccessToken = client.AccessToken();
    RefreshToken = client.RefreshToken();
}

void MSMailGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                     TLog* Log) {
    // Names the same scope list that MSMailAuthURL put into the address the code was issued for.
    MSGetTokens(Code, AccessToken, RefreshToken, EMail, Log, MSGraphScopes(false, false, false, false, true));
}

QString MSRefreshTokens(QString& AccessToken, QString& RefreshToken, const QString& Scopes, TLog* Log,
                        bool RefreshOnly) {
    TOutlookCom client;
    SignInSetup(client, Log);
    client.SetAccessToken(AccessToken);
    client.SetRefreshToken(RefreshToken);
    client.CustomScopes = Scopes;
    QString email;
    if (RefreshOnly)
        client.CheckToken();
    else
        email = client.UserEMail();
    AccessToken = client.AccessToken();
    RefreshToken = client.RefreshToken();
    return email;
}

QString MSMailServerScopes() {
    const QString host = Settings::CloudApps::OutlookResourceHost.Get().trimmed();
    QString scopes;
    // Each entry becomes a full scope of the host and ends in a space, which also separates the
    // last one from offline_access; that one belongs to no resource and gets no prefix.
    for (const char* entry : {"user.read", "IMAP.AccessAsUser.All", "POP.AccessAsUser.All", "SMTP.Send"})
        scopes += QStringLiteral("https://") + host + u'/' + QLatin1String(entry) + u' ';
    return scopes + QStringLiteral("offline_access");
}

// Two grants are needed because a Microsoft access token serves one resource: first Graph, which
// names the e-mail, then the Outlook host for the mail protocols.
QString MSMailRefreshTokens(QString& AccessToken, QString& RefreshToken, TLog* Log) {
    const QString email = MSRefreshTokens(
        AccessToken, RefreshToken,
        QStringLiteral("User.Read IMAP.AccessAsUser.All POP.AccessAsUser.All SMTP.Send offline_access"), Log,
        false);
    // The first grant rotated the refresh token: it is kept even when the
    // second one fails.
    AccessToken.clear();
    // With AccessToken emptied, the first grant's token cannot pass for one of the mail servers.
    // If this call raises, AccessToken stays empty while RefreshToken holds what the first grant
    // left.
    MSRefreshTokens(AccessToken, RefreshToken, MSMailServerScopes(), Log, true);
    return email;
}

namespace {

enum TSignInProvider { spYandex, spYahoo };

void SignInOtherProvider(TSignInProvider Provider, const QString& Code, QString& AccessToken,
                         QString& RefreshToken, QString& EMail, const QString& CodeVerifier, TLog* Log) {
    const bool yandex = Provider == spYandex;
    const QString auth = WebAPIBaseURL(yandex ? Settings::CloudApps::YandexAuthURL.Get()
                                              : Settings::CloudApps::YahooAuthURL.Get());
    const QString info =
        yandex ? WebAPIBaseURL(Settings::CloudApps::YandexLoginURL.Get()) + QStringLiteral("/info")
               : auth + QStringLiteral("/openid/v1/userinfo");
    const QString clientID = SignInClientID(yandex ? Settings::CloudApps::YandexClientID
                                                   : Settings::CloudApps::YahooClientID);

    OutlookComLog.store(Log);
    // Shown only when a code is traded, right after the user signed in; a refresh runs without it.
    TSignInStatus status(!Code.isEmpty());

    QByteArray form;
    // A code takes precedence: the refresh grant is used only with an empty Code and a refresh
    // token at hand.
    const bool refresh = Code.isEmpty() && !RefreshToken.isEmpty();
    if (yandex) {
        form = refresh ? "grant_type=refresh_token&refresh_token=" + SignInForm(RefreshToken)
                       : "grant_type=authorization_code&code=" + SignInForm(Code);
        form += "&client_id=" + SignInForm(clientID) +
                "&client_secret=" + SignInForm(Settings::CloudApps::YandexClientSecret.Get());
    } else {
        // Yahoo gets the verifier in place of a client secret, and only along with a code, since
        // it proves that the sender also made the request for that code.
        form = refresh ? "grant_type=refresh_token&refresh_token=" + SignInForm(RefreshToken)
                       : "grant_type=authorization_code&code=" + SignInForm(Code) +
                             "&code_verifier=" + SignInForm(CodeVerifier);
        // Repeats the "oob" of YahooAuthURL, because OAuth wants the code grant to name the same
        // redirect as the authorisation request.
        form += "&redirect_uri=oob&client_id=" + SignInForm(clientID);
    }
    // The request frame under the Graph client: one fresh connection a
    // request, the scrubbed data log.
    TWebAPIClient api;
    api.HTTP().FreshConnection = true;
    api.OnLog = Log ? Log->Sink() : std::function<void(const QString&)>();
    TWebAPIClient::TRequest request;
    request.Method = "POST";
    request.URL = auth + (yandex ? QStringLiteral("/token") : QStringLiteral("/oauth2/get_token"));
    request.Headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.Body = form;
    request.Bearer = false;
    const int code = api.Send(request);
    if (code >= 400) {
        const QString body = QString::fromUtf8(api.Answer());
        if (TLog* log = OutlookComLog.load()) log->Add(QStringLiteral("HTTP Exception: ") + body);
        api.RaiseStatus();
    }
    const QJsonObject answer = CheckJSONObject(api.Answer());
    const QString refreshKey = QStringLiteral("refresh_token"), accessKey = QStringLiteral("access_token");
    if (yandex) {
        AccessToken = JSONValueText(answer.value(accessKey));
        // A refresh answer may leave out the refresh token; the old one then stays in use and must
        // not be blanked.
        if (answer.contains(refreshKey)) RefreshToken = JSONValueText(answer.value(refreshKey));
    } else {
        if (answer.contains(refreshKey)) RefreshToken = JSONValueText(answer.value(refreshKey));
        AccessToken = JSONValueText(answer.value(accessKey));
    }
    if (!answer.contains(accessKey)) throw EOutlookComError(code, QStringLiteral("Invalid server response"));

    // The account's address: the last pair of the key wins.
    TWebAPIClient::TRequest get;
    get.Method = "GET";
    get.URL = info;
    get.Bearer = false;
    get.Headers = {{"Authorization", (yandex ? "OAuth " : "Bearer ") + AccessToken.toUtf8()}};
    const int infoStatus = api.Send(get);
    if (infoStatus >= 400) api.RaiseStatus();
    // From here on the tokens stand: a success status other than 200, or an answer that is no JSON
    // object, merely leaves the address empty.
    EMail.clear();
    if (infoStatus != 200) return;
    const QJsonDocument document = QJsonDocument::fromJson(api.Answer());
    if (!document.isObject()) return;
    const QString key = yandex ? QStringLiteral("default_email") : QStringLiteral("email");
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (it.key() == key) EMail = JSONValueText(it.value()).toLower();
}

} // namespace

void YandexGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                     TLog* Log) {
    SignInOtherProvider(spYandex, Code, AccessToken, RefreshToken, EMail, QString(), Log);
}

// CodeVerifier has to be the one YahooAuthURL produced for this code; a refresh does not use it.
void YahooGetTokens(const QString& Code, QString& AccessToken, QString& RefreshToken, QString& EMail,
                    const QString& CodeVerifier, TLog* Log) {
    SignInOtherProvider(spYahoo, Code, AccessToken, RefreshToken, EMail, CodeVerifier, Log);
}
