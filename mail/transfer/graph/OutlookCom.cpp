#include "mail/transfer/graph/OutlookCom.h"

#include "core/settings/SettingsWeb.h"
#include "core/utils/InetEncoders.h"
#include "core/web/WebAPIClient.h"

#include <QJsonObject>

namespace {

const QString OutlookAuthorizationError = QStringLiteral("Authorization error");

QByteArray OutlookFormValue(const QString& Text) {
    return URLEncode(Text.toUtf8()).toLatin1();
}

} // namespace

TOutlookCom::TOutlookCom() : FAPI(std::make_unique<TWebAPIClient>()) {
    FAuthURL = WebAPIBaseURL(Settings::CloudApps::MicrosoftAuthURL.Get());
    FGraphURL = WebAPIBaseURL(Settings::CloudApps::MicrosoftGraphURL.Get());
    // The token goes to Graph only; the renewal carries none.
    FAPI->SetTrustedOrigins({FGraphURL});
}

TOutlookCom::~TOutlookCom() = default;

void TOutlookCom::SetRefreshToken(const QString& Value) {
    if (Value == FAPI->RefreshToken) return;
    FAPI->RefreshToken = Value;
    FAPI->AccessToken.clear();
}

QString TOutlookCom::RefreshToken() const {
    return FAPI->RefreshToken;
}

QString TOutlookCom::AccessToken() const {
    return FAPI->AccessToken;
}

void TOutlookCom::SetProxyServer(const QString& Host) {
    FAPI->HTTP().ProxyHost = Host;
}

void TOutlookCom::SetProxyPort(quint16 Port) {
    FAPI->HTTP().ProxyPort = Port;
}

void TOutlookCom::SetProxyUsername(const QString& User) {
    FAPI->HTTP().ProxyUsername = User;
}

void TOutlookCom::SetProxyPassword(const QString& Password) {
    FAPI->HTTP().ProxyPassword = Password;
}

void TOutlookCom::SetProxyType(TProxyType Type) {
    FAPI->HTTP().ProxyType = Type;
}

THTTPClient& TOutlookCom::HTTP() {
    return FAPI->HTTP();
}

void TOutlookCom::SetLog(std::function<void(const QString&)> Log) {
    FAPI->OnLog = std::move(Log);
}

const QByteArray& TOutlookCom::Answer() const {
    return FAPI->Answer();
}

QJsonObject TOutlookCom::AnswerObject() const {
    return FAPI->AnswerObject();
}

void TOutlookCom::CheckToken() {
    if (!FAPI->AccessToken.isEmpty()) return;
    if (FAPI->RefreshToken.isEmpty()) throw EOutlookComError(0, OutlookAuthorizationError);
    QByteArray form = "client_id=" + OutlookFormValue(ApplicationID);
    if (!CustomScopes.isEmpty()) form += "&scope=" + OutlookFormValue(CustomScopes);
    if (!RedirectURI.isEmpty()) form += "&redirect_uri=" + OutlookFormValue(RedirectURI);
    form += "&refresh_token=" + OutlookFormValue(FAPI->RefreshToken) + "&grant_type=refresh_token";
    bool granted = false;
    try {
        granted = FAPI->RefreshAccessToken(FAuthURL + QStringLiteral("/common/oauth2/v2.0/token"), form);
    } catch (const EHTTPStatusError& e) {
        // Not a refusal (the service failed): not a reason to repeat.
        throw EOutlookComError(e.Status(), e.Message());
    }
    if (!granted) throw EOutlookComError(FAPI->Status(), OutlookAuthorizationError);
}

void TOutlookCom::RaiseAnswer(int Status) const {
    QString text = WebAPIErrorMessage(FAPI->Answer());
    if (text.isEmpty()) text = HTTPStatusLine(Status);
    throw EOutlookComError(Status, text);
}

int TOutlookCom::Request(const QByteArray& Method, const QString& Path, const QByteArray& Body,
                         const QByteArray& ContentType) {
    int status = 0;
    try {
        FAPI->WithTokenRetry([&] {
            CheckToken();
            TWebAPIClient::TRequest request;
            request.Method = Method;
            request.URL = FGraphURL + QStringLiteral("/v1.0") + Path;
            request.Body = Body;
            if (!Body.isEmpty()) request.Headers.push_back({"Content-Type", ContentType});
            status = FAPI->Send(request);
            // A refused token: WithTokenRetry renews it and asks once more.
            if (status == 401 || status == 403) FAPI->RaiseStatus();
        });
    } catch (const EHTTPStatusError& e) {
        RaiseAnswer(e.Status());
    }
    if (status >= 400) RaiseAnswer(status);
    return status;
}

void TOutlookCom::GetAccountInfo() {
    Request("GET", QStringLiteral("/me"));
    const QJsonObject me = FAPI->AnswerObject();
    FUserDisplayName = me.value(QLatin1String("displayName")).toString();
    FUserID = me.value(QLatin1String("id")).toString();
    FUserEMail = me.value(QLatin1String("userPrincipalName")).toString();
}

QString TOutlookCom::GetUserEMail() {
    if (FUserEMail.isEmpty()) GetAccountInfo();
    return FUserEMail;
}
