#pragma once
// What the loopback servers of the cloud storage web APIs share: decoded form
// and query parameters, JSON answers, and the queue of faults a test chose
// for its next requests.

#include "testing/LoopbackPeers.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>
#include <set>
#include <vector>

class QJsonObject;

namespace vexatest {

// A percent-encoded text decoded, "+" a space.
QByteArray FormDecode(QByteArray Value);
// The parameters of a query string or of a form body, decoded.
std::map<QByteArray, QByteArray> FormParameters(const QByteArray& Text);
// The value of one of them, as UTF-8 text; empty when missing.
QString FormValue(const std::map<QByteArray, QByteArray>& Parameters, const char* Name);

HttpResponse JsonResponse(int Status, const QJsonObject& Object,
                          const QByteArray& ContentType = "application/json; charset=utf-8");

// Faults for the next requests of a method whose path begins with a prefix:
// each serves Times requests after Skip of them were let through. Not
// locked: its server's lock covers it.
class FaultQueue {
public:
    void Add(const QByteArray& Method, const QByteArray& PathPrefix, int Kind, int Times, int Skip = 0);
    // The kind of fault this request gets, or -1 for none.
    int Take(const QByteArray& Method, const QByteArray& Path);

private:
    struct Pending {
        QByteArray Method;
        QByteArray PathPrefix;
        int Kind;
        int Times;
        int Skip;
    };
    std::vector<Pending> FPending;
};

// The OAuth side of a service: the one valid refresh token, the access
// tokens issued, and the size of a listing page. Its lock is the server's.
class OAuthServerState {
public:
    void SetRefreshToken(const QString& Token);
    QString CurrentRefreshToken() const;
    // Every access token issued so far stops working.
    void ExpireAccessTokens();
    int TokenGrants() const;
    // Entries a listing page holds at most (the client may ask for fewer).
    void SetPageSize(int Size);

protected:
    OAuthServerState(QString RefreshToken, int PageSize);
    // With FLock held: a new access token, Prefix and the grant's number.
    QString GrantAccessToken(const QString& Prefix);
    // With FLock held: the request's bearer token is one issued and valid.
    bool Authorized(const HttpRequest& Request) const;

    mutable std::mutex FLock;
    QString FRefreshToken;
    std::set<QString> FAccessTokens;
    int FGrants = 0;
    int FPageSize;
};

} // namespace vexatest
