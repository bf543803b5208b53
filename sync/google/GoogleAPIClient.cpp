#include "sync/google/GoogleAPIClient.h"

#include "core/platform/VexaError.h"
#include "core/web/InetUtils.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/google/GCalendars.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>

namespace {

QString GATrimmed(QString url) {
    url = url.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

} // namespace

TGoogleAPIClient::TGoogleAPIClient(const QString& APIURL, const QString& AuthURL)
    : FAPI(std::make_unique<TWebAPIClient>()) {
    THTTPClient& http = FAPI->HTTP();
    http.HandleRedirects = true;
    http.MaxRedirects = 2;
    http.ConnectTimeoutMs = 600000;
    http.ReadTimeoutMs = 600000;
    http.FreshConnection = true; // every request on a connection of its own
    http.KeepCookies = true;
    FAPI->OnLog = [this](const QString& Line) {
        if (OnLog) OnLog(this, Line);
    };
    SetEndpoints(APIURL, AuthURL);
    Reconfigure();
}

TGoogleAPIClient::~TGoogleAPIClient() = default;

void TGoogleAPIClient::SetEndpoints(const QString& APIURL, const QString& AuthURL) {
    FAPIURL = GATrimmed(APIURL);
    FAuthURL = GATrimmed(AuthURL);
    // The bearer token goes to the API host only.
    FAPI->SetTrustedOrigins({FAPIURL});
}

void TGoogleAPIClient::Reconfigure() {
    SetupHTTPClient(FAPI->HTTP(), int(FProxyType), FProxyServer, FProxyPort, FProxyUsername, FProxyPassword);
}

void TGoogleAPIClient::SetProxyServer(const QString& Value) {
    FProxyServer = Value;
    Reconfigure();
}
void TGoogleAPIClient::SetProxyPort(quint16 Value) {
    FProxyPort = Value;
    Reconfigure();
}
void TGoogleAPIClient::SetProxyType(TProxyType Value) {
    FProxyType = Value;
    Reconfigure();
}
void TGoogleAPIClient::SetProxyUsername(const QString& Value) {
    FProxyUsername = Value;
    Reconfigure();
}
void TGoogleAPIClient::SetProxyPassword(const QString& Value) {
    FProxyPassword = Value;
    Reconfigure();
}

QString TGoogleAPIClient::AccessTokenValue() const {
    return FAPI->AccessToken;
}
void TGoogleAPIClient::SetAccessTokenValue(const QString& Token) {
    FAPI->AccessToken = Token;
}
QString TGoogleAPIClient::RefreshTokenValue() const {
    return FAPI->RefreshToken;
}
void TGoogleAPIClient::SetRefreshTokenValue(const QString& Token) {
    FAPI->RefreshToken = Token;
}

const QByteArray& TGoogleAPIClient::Answer() const {
    return FAPI->Answer();
}
QByteArray TGoogleAPIClient::AnswerHeader(const QByteArray& Name) const {
    return FAPI->AnswerHeader(Name);
}
int TGoogleAPIClient::Status() const {
    return FAPI->Status();
}

void TGoogleAPIClient::RenewToken(const QString& ClientID, const QString& ClientSecret) {
    if (FAPI->AccessToken.isEmpty() && !FAPI->RefreshToken.isEmpty())
        GoogleRefreshGrant(*FAPI, ClientID, ClientSecret, FAuthURL + QStringLiteral("/o/oauth2/token"));
    if (!FAPI->AccessToken.isEmpty()) return;
    if (OnTokenError) {
        OnTokenError(this);
        if (!FAPI->AccessToken.isEmpty()) return;
    }
    throw EVexaError(QStringLiteral("Invalid token"));
}

int TGoogleAPIClient::CheckedStatus(int Status, const QList<int>& Ignore) {
    if (Status >= 400 && !Ignore.contains(Status)) {
        QString message = HTTPStatusLine(Status);
        const QString google = GoogleErrorMessage(FAPI->Answer());
        if (!google.isEmpty() && !message.contains(google)) message += QStringLiteral(": ") + google;
        throw EHTTPStatusError(Status, message);
    }
    if (FAPI->HTTP().ContentType().toLower().contains("text/html"))
        throw EVexaError(QStringLiteral("Invalid server response"));
    return Status;
}

void TGoogleAPIClient::WaitRateLimit(int Ms) const {
    // Short slices, so a cancelled run does not wait the whole time.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < Ms) {
        if (Cancelled && Cancelled()) return;
        QThread::msleep(ulong(std::min<qint64>(20, Ms - timer.elapsed() + 1)));
    }
}

int TGoogleAPIClient::RequestFrame(const std::function<void()>& Before, const std::function<int()>& Send,
                                   bool RateLimit) {
    bool retried = false;
    int attempts = 0;
    int wait = RateLimitFirstWaitMs;
    for (;;) {
        if (Before) Before();
        try {
            return Send();
        } catch (const EHTTPStatusError& e) {
            if (RateLimit && e.Status() == 403 && FAPI->Answer().contains("rateLimitExceeded")) {
                // The quota returns after a while: waits that double, but a
                // bounded number of them, and none once the run is cancelled.
                if (++attempts >= RateLimitMaxAttempts || (Cancelled && Cancelled())) throw;
                WaitRateLimit(wait);
                if (Cancelled && Cancelled()) throw;
                wait = std::min(wait * 2, RateLimitMaxWaitMs);
                retried = false;
                continue;
            }
            if (!retried && (e.Status() == 401 || e.Status() == 403)) {
                FAPI->AccessToken.clear();
                retried = true;
                continue;
            }
            throw;
        }
    }
}
