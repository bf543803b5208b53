#pragma once
// The frame every Google REST client of one account shares: one HTTP
// connection (fresh for every request, no cookies lost, redirects bounded),
// the API and OAuth hosts with the bearer token trusted to the API host
// only, the proxy values, the OAuth tokens, the renewal of an empty access
// token, the answer check (status with the Google message, an HTML answer
// refused) and the retries (one after a refused token, a bounded doubling
// wait for the rate limit). Created, used and freed by one thread.

#include "core/web/HTTPClient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class TWebAPIClient;

class TGoogleAPIClient {
public:
    TGoogleAPIClient(const TGoogleAPIClient&) = delete;
    TGoogleAPIClient& operator=(const TGoogleAPIClient&) = delete;

    TWebAPIClient& HTTP() { return *FAPI; }

    // The service addresses: the API host and the OAuth host (token
    // endpoint "/o/oauth2/token" below it).
    void SetEndpoints(const QString& APIURL, const QString& AuthURL);
    QString APIURL() const { return FAPIURL; }

    QString ProxyServer() const { return FProxyServer; }
    quint16 ProxyPort() const { return FProxyPort; }
    TProxyType ProxyType() const { return FProxyType; }
    QString ProxyUsername() const { return FProxyUsername; }
    QString ProxyPassword() const { return FProxyPassword; }
    void SetProxyServer(const QString& Value);
    void SetProxyPort(quint16 Value);
    void SetProxyType(TProxyType Value);
    void SetProxyUsername(const QString& Value);
    void SetProxyPassword(const QString& Value);

    // The traffic, already scrubbed of tokens, codes and secrets.
    std::function<void(const void* Sender, const QString& Text)> OnLog;
    // Called when no access token can be had; without it "Invalid token".
    std::function<void(const void* Sender)> OnTokenError;
    // Asked between the waits of the rate-limit rule: true ends them.
    std::function<bool()> Cancelled;

    // The last answer.
    const QByteArray& Answer() const;
    QByteArray AnswerHeader(const QByteArray& Name) const;
    int Status() const;
    // The number of attempts and the waits of the rate-limit rule.
    int RateLimitMaxAttempts = 10;
    int RateLimitFirstWaitMs = 200;
    int RateLimitMaxWaitMs = 10000;

protected:
    TGoogleAPIClient(const QString& APIURL, const QString& AuthURL);
    ~TGoogleAPIClient();

    QString AccessTokenValue() const;
    void SetAccessTokenValue(const QString& Token);
    QString RefreshTokenValue() const;
    void SetRefreshTokenValue(const QString& Token);

    // Renews an empty access token from the refresh token with the client's
    // id and secret; then OnTokenError; else raises "Invalid token".
    void RenewToken(const QString& ClientID, const QString& ClientSecret);
    // The status of an answer just received: 400 and above (but Ignore)
    // raises EHTTPStatusError with the Google message, an HTML answer
    // "Invalid server response".
    int CheckedStatus(int Status, const QList<int>& Ignore);
    // Runs Before (outside the retries' reach) and Send until Send returns:
    // a 401 or 403 empties the access token and repeats once; with
    // RateLimit a 403 "rateLimitExceeded" waits (doubling, bounded) and
    // repeats. Returns Send's status.
    int RequestFrame(const std::function<void()>& Before, const std::function<int()>& Send, bool RateLimit);
    // Waits Ms in short slices, ending early when Cancelled says so.
    void WaitRateLimit(int Ms) const;

    std::unique_ptr<TWebAPIClient> FAPI;
    QString FAPIURL;
    QString FAuthURL;

private:
    void Reconfigure();

    quint16 FProxyPort = 0;
    TProxyType FProxyType = ptNone;
    QString FProxyPassword;
    QString FProxyUsername;
    QString FProxyServer;
};
