/*
 * Decodes form and query text, builds JSON replies, queues faults and keeps the OAuth token state
 * for the loopback servers. The queue has no lock of its own, and neither do GrantAccessToken and
 * Authorized, so their callers hold FLock; the public setters and getters take it themselves.
 */
#include "testing/WebAPIServers.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vexatest {

// The plus signs go first, so an encoded one survives: "a%2Bb+c" becomes "a+b c".
QByteArray FormDecode(QByteArray Value) {
    Value.replace('+', ' ');
    return QByteArray::fromPercentEncoding(Value);
}

// Of a name given twice the last value stays; a piece without "=" gets an empty value.
std::map<QByteArray, QByteArray> FormParameters(const QByteArray& Text) {
    std::map<QByteArray, QByteArray> result;
    for (const QByteArray& pair : Text.split('&')) {
        if (pair.isEmpty()) continue;
        // Only the first "=" divides, so "t=a=b" gives "t" the value "a=b".
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0)
            result[FormDecode(pair)] = {};
        else
            result[FormDecode(pair.left(eq))] = FormDecode(pair.mid(eq + 1));
    }
    return result;
}

QString FormValue(const std::map<QByteArray, QByteArray>& Parameters, const char* Name) {
    const auto it = Parameters.find(Name);
    return it == Parameters.end() ? QString() : QString::fromUtf8(it->second);
}

HttpResponse JsonResponse(int Status, const QJsonObject& Object, const QByteArray& ContentType) {
    HttpResponse r = HttpResponse::Text(QJsonDocument(Object).toJson(QJsonDocument::Compact), ContentType);
    r.Status = Status;
    return r;
}

void FaultQueue::Add(const QByteArray& Method, const QByteArray& PathPrefix, int Kind, int Times, int Skip) {
    FPending.push_back({Method, PathPrefix, Kind, Times, Skip});
}

int FaultQueue::Take(const QByteArray& Method, const QByteArray& Path) {
    for (auto it = FPending.begin(); it != FPending.end(); ++it) {
        if (it->Method != Method || !Path.startsWith(it->PathPrefix)) continue;
        // A skipped request ends the search here, so faults queued behind this one do not see it.
        if (it->Skip > 0) {
            --it->Skip;
            return -1;
        }
        const int kind = it->Kind;
        // Erasing ends the iterator's life, which is why the kind was copied before.
        if (--it->Times <= 0) FPending.erase(it);
        return kind;
    }
    return -1;
}

OAuthServerState::OAuthServerState(QString RefreshToken, int PageSize)
    : FRefreshToken(std::move(RefreshToken)), FPageSize(PageSize) {}

void OAuthServerState::SetRefreshToken(const QString& Token) {
    std::lock_guard lock(FLock);
    FRefreshToken = Token;
}

QString OAuthServerState::CurrentRefreshToken() const {
    std::lock_guard lock(FLock);
    return FRefreshToken;
}

void OAuthServerState::ExpireAccessTokens() {
    std::lock_guard lock(FLock);
    FAccessTokens.clear();
}

int OAuthServerState::TokenGrants() const {
    std::lock_guard lock(FLock);
    return FGrants;
}

void OAuthServerState::SetPageSize(int Size) {
    std::lock_guard lock(FLock);
    FPageSize = Size;
}

// ExpireAccessTokens leaves the count alone, so a later token never repeats an expired one.
QString OAuthServerState::GrantAccessToken(const QString& Prefix) {
    const QString token = Prefix + QString::number(++FGrants);
    FAccessTokens.insert(token);
    return token;
}

bool OAuthServerState::Authorized(const HttpRequest& Request) const {
    const QByteArray authorization = Request.Header("Authorization");
    // The scheme matches in any case, but the token after its seven characters is compared
    // exactly.
    if (!authorization.toLower().startsWith("bearer ")) return false;
    const QString bearer = QString::fromUtf8(authorization.mid(7));
    return !bearer.isEmpty() && FAccessTokens.count(bearer) > 0;
}

} // namespace vexatest
