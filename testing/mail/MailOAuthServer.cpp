/*
 * Plays the OAuth 2.0 provider for the mail tests: it hands out access tokens at a token endpoint,
 * describes their owner at a user-info endpoint, and tells mail servers whether a token is live. A
 * request enters through Handle, which takes FLock once and passes it to Token or UserInfo; Token
 * checks the client and the grant, then Grant issues the tokens. These private steps and
 * OwnerOfRefreshToken take no lock themselves, so they must run with FLock held. An access token
 * is good only while it is in FAccessTokens and has an owner in FTokenUsers. Tests change the same
 * state from outside through the public methods, which lock for themselves.
 */
#include "testing/mail/MailOAuthServer.h"

#include <QJsonObject>

namespace vexatest {

namespace {

HttpResponse MOSError(int Status, const char* Error, const char* Description) {
    HttpResponse r = JsonResponse(Status, QJsonObject{{"error", Error}, {"error_description", Description}});
    // A 401 has to name an authentication scheme, so both invalid_client and invalid_token answers
    // carry this header, for example Bearer error="invalid_token".
    if (Status == 401)
        r.Headers.append(
            qMakePair(QByteArray("WWW-Authenticate"), "Bearer error=\"" + QByteArray(Error) + '"'));
    // RFC 6749 5.1: token answers are never cached.
    r.Headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return r;
}

// User names match without regard to case, which is why the keys of FOtherRefreshTokens are
// lower-cased before each store, lookup and erase.
bool MOSSameUser(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

} // namespace

MailOAuthServer::MailOAuthServer(const TlsIdentity& Identity, const QString& User,
                                 const QString& RefreshToken)
    : OAuthServerState(RefreshToken, 100), FFirstUser(User),
      FServer(Identity, [this](const HttpRequest& r) { return Handle(r); }) {}

MailOAuthServer::~MailOAuthServer() = default;

QString MailOAuthServer::URL(const QString& Path) const {
    return FServer.URL(Path);
}

QString MailOAuthServer::TokenURL() const {
    return FServer.URL(QStringLiteral("/oauth2/token"));
}

void MailOAuthServer::SetClient(const QString& ClientID, const QString& ClientSecret) {
    std::lock_guard lock(FLock);
    FClientID = ClientID;
    FClientSecret = ClientSecret;
}

// Affects refresh_token grants only. With false the client keeps using its old refresh token and
// the answer holds no refresh_token; an authorization code always yields a new one.
void MailOAuthServer::SetRotateRefreshTokens(bool Rotate) {
    std::lock_guard lock(FLock);
    FRotate = Rotate;
}

void MailOAuthServer::SetGrantedScope(const QString& Scope) {
    std::lock_guard lock(FLock);
    FGrantedScope = Scope;
}

// Changes only the expires_in number that answers report. TokenIsLive looks at no clock, so a test
// ends a token's life with ExpireAccessTokensOf.
void MailOAuthServer::SetExpiresIn(int Seconds) {
    std::lock_guard lock(FLock);
    FExpiresIn = Seconds;
}

// The user given to the constructor keeps its refresh token in FRefreshToken, all others in the
// map. Each user has one refresh token, so adding a user again replaces it.
void MailOAuthServer::AddUser(const QString& User, const QString& RefreshToken) {
    std::lock_guard lock(FLock);
    if (MOSSameUser(User, FFirstUser))
        FRefreshToken = RefreshToken;
    else
        FOtherRefreshTokens[User.toLower()] = RefreshToken;
}

QString MailOAuthServer::RefreshTokenOf(const QString& User) const {
    std::lock_guard lock(FLock);
    if (MOSSameUser(User, FFirstUser)) return FRefreshToken;
    const auto it = FOtherRefreshTokens.find(User.toLower());
    return it == FOtherRefreshTokens.end() ? QString() : it->second;
}

void MailOAuthServer::AddAuthorizationCode(const QString& Code, const QString& User) {
    std::lock_guard lock(FLock);
    FCodes[Code] = User;
}

// Access tokens already issued stay live; only later refreshes fail with invalid_grant.
void MailOAuthServer::RevokeRefreshToken(const QString& User) {
    std::lock_guard lock(FLock);
    if (MOSSameUser(User, FFirstUser))
        FRefreshToken.clear();
    else
        FOtherRefreshTokens.erase(User.toLower());
}

QString MailOAuthServer::IssueAccessToken(const QString& User) {
    std::lock_guard lock(FLock);
    // Not a grant: TokenGrants counts only what clients asked for.
    const QString token = QStringLiteral("mail-issued-%1").arg(++FIssued);
    FAccessTokens.insert(token);
    FTokenUsers[token] = User;
    return token;
}

// Erases from FAccessTokens but leaves the owners in FTokenUsers, so the loop never changes the
// map it walks. The refresh token is untouched, so the client can still get a new access token.
void MailOAuthServer::ExpireAccessTokensOf(const QString& User) {
    std::lock_guard lock(FLock);
    for (const auto& [token, user] : FTokenUsers)
        if (MOSSameUser(user, User)) FAccessTokens.erase(token);
}

bool MailOAuthServer::TokenIsLive(const QString& User, const QString& AccessToken) const {
    std::lock_guard lock(FLock);
    ++FQuestions;
    const auto it = FTokenUsers.find(AccessToken);
    // A live token presented for another user is refused too, and counts in FRefusedQuestions like
    // an unknown or expired one.
    const bool live = !AccessToken.isEmpty() && FAccessTokens.count(AccessToken) > 0 &&
                      it != FTokenUsers.end() && MOSSameUser(it->second, User);
    if (!live) ++FRefusedQuestions;
    return live;
}

// The returned function holds a bare this, so the server must outlive whatever keeps the function.
// It has the form that IMAPServer::SetTokenChecker takes.
std::function<bool(const QString&, const QString&)> MailOAuthServer::Checker() const {
    return [this](const QString& User, const QString& AccessToken) { return TokenIsLive(User, AccessToken); };
}

int MailOAuthServer::TokenQuestions() const {
    std::lock_guard lock(FLock);
    return FQuestions;
}

int MailOAuthServer::RefusedTokenQuestions() const {
    std::lock_guard lock(FLock);
    return FRefusedQuestions;
}

void MailOAuthServer::FailNext(Fault Kind, int Times, int Skip) {
    std::lock_guard lock(FLock);
    // The method decides which endpoint meets the fault: UserInfo takes faults queued for GET,
    // Token those queued for POST.
    FFaults.Add(Kind == Fault::UserUnauthorized ? "GET" : "POST", "", int(Kind), Times, Skip);
}

QString MailOAuthServer::OwnerOfRefreshToken(const QString& Token) const {
    // A revoked first user has an empty FRefreshToken, which an empty token would otherwise match.
    if (Token.isEmpty()) return {};
    if (Token == FRefreshToken) return FFirstUser;
    // The name returned here is the lower-cased key: a user added as "Bob" comes back as "bob",
    // and UserInfo then reports it that way for tokens got by refresh.
    for (const auto& [user, token] : FOtherRefreshTokens)
        if (token == Token) return user;
    return {};
}

HttpResponse MailOAuthServer::Handle(const HttpRequest& Request) {
    std::lock_guard lock(FLock);
    // Any path ending in "token" will do for POST, so differing provider paths work. Every GET
    // goes to UserInfo, whatever its path.
    if (Request.Method == "POST" && Request.Path().endsWith("token")) return Token(Request);
    if (Request.Method == "GET") return UserInfo(Request);
    return MOSError(404, "not_found", "No such endpoint");
}

HttpResponse MailOAuthServer::Token(const HttpRequest& Request) {
    // Faults come before any check of the request, so a scripted failure uses up no authorization
    // code and rotates no refresh token; the client can retry with the same grant.
    switch (FFaults.Take("POST", Request.Path())) {
    case int(Fault::InvalidGrant):
        return MOSError(400, "invalid_grant", "The grant is invalid or has expired.");
    case int(Fault::InvalidClient):
        return MOSError(401, "invalid_client", "Client authentication failed.");
    case int(Fault::ServerError):
        return MOSError(503, "temporarily_unavailable", "The service is temporarily unavailable.");
    case int(Fault::MalformedJSON):
        return HttpResponse::Text("<html>Sign in again</html>", "text/html");
    case int(Fault::NoAccessToken):
        return JsonResponse(200, QJsonObject{{"token_type", "Bearer"}, {"expires_in", FExpiresIn}});
    default:
        break;
    }
    if (!Request.Header("Content-Type").toLower().startsWith("application/x-www-form-urlencoded"))
        return MOSError(400, "invalid_request", "The request body must be a form.");
    const auto form = FormParameters(Request.Body);
    auto value = [&](const char* key) { return FormValue(form, key); };
    QString clientID = value("client_id");
    QString clientSecret = value("client_secret");
    // RFC 6749 2.3.1: the client may authenticate by HTTP Basic instead.
    const QByteArray authorization = Request.Header("Authorization");
    if (authorization.toLower().startsWith("basic ")) {
        const QByteArray pair = QByteArray::fromBase64(authorization.mid(6).trimmed());
        // The pair is split at the first colon before decoding, so an encoded colon stays inside
        // its half. Basic credentials replace both form values.
        const qsizetype colon = pair.indexOf(':');
        clientID = QString::fromUtf8(FormDecode(pair.left(colon)));
        clientSecret = colon < 0 ? QString() : QString::fromUtf8(FormDecode(pair.mid(colon + 1)));
    }
    // With no FClientID set every client passes; with an ID but no secret set, only the ID is
    // compared.
    if (!FClientID.isEmpty() &&
        (clientID != FClientID || (!FClientSecret.isEmpty() && clientSecret != FClientSecret)))
        return MOSError(401, "invalid_client", "Client authentication failed.");
    const QString grant = value("grant_type");
    if (grant == u"refresh_token") {
        const QString user = OwnerOfRefreshToken(value("refresh_token"));
        if (user.isEmpty())
            return MOSError(400, "invalid_grant", "The refresh token is invalid, expired or revoked.");
        return Grant(user, FRotate);
    }
    if (grant == u"authorization_code") {
        const auto it = FCodes.find(value("code"));
        if (it == FCodes.end())
            return MOSError(400, "invalid_grant", "The authorization code is invalid or was used before.");
        // Copied before the erase, which invalidates the iterator. Erasing makes the code
        // single-use: a second exchange gets invalid_grant.
        const QString user = it->second;
        FCodes.erase(it);
        return Grant(user, true);
    }
    if (grant.isEmpty()) return MOSError(400, "invalid_request", "The grant_type parameter is missing.");
    return MOSError(400, "unsupported_grant_type", "The grant type is not supported.");
}

HttpResponse MailOAuthServer::Grant(const QString& User, bool WithRefresh) {
    const QString access = GrantAccessToken(QStringLiteral("mail-access-"));
    // Without this owner entry TokenIsLive and UserInfo would refuse the new token.
    FTokenUsers[access] = User;
    QJsonObject answer{{"access_token", access}, {"token_type", "Bearer"}, {"expires_in", FExpiresIn}};
    if (!FGrantedScope.isEmpty()) answer.insert("scope", FGrantedScope);
    if (WithRefresh) {
        // The new refresh token retires the old one.
        const QString refresh = QStringLiteral("refresh-%1").arg(FGrants);
        if (MOSSameUser(User, FFirstUser))
            FRefreshToken = refresh;
        else
            FOtherRefreshTokens[User.toLower()] = refresh;
        answer.insert("refresh_token", refresh);
    }
    HttpResponse r = JsonResponse(200, answer);
    r.Headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return r;
}

HttpResponse MailOAuthServer::UserInfo(const HttpRequest& Request) {
    // The token as a bearer header, or as the query parameter that token
    // information endpoints take.
    QString token = FormValue(FormParameters(Request.Query()), "access_token");
    // A bearer header wins over the query parameter; mid(7) cuts off "Bearer " with its space.
    if (Authorized(Request)) token = QString::fromUtf8(Request.Header("Authorization").mid(7));
    const auto owner = FTokenUsers.find(token);
    // The fault is taken first, so it is consumed even when the token would have been refused
    // anyway.
    if (FFaults.Take("GET", Request.Path()) == int(Fault::UserUnauthorized) || !FAccessTokens.count(token) ||
        owner == FTokenUsers.end())
        return MOSError(401, "invalid_token", "The access token is invalid or has expired.");
    const QString user = owner->second;
    // The same user appears under several field names, so clients that read different ones all
    // find it. login and sub use the part before the first @, or the whole name if there is none.
    return JsonResponse(200, QJsonObject{{"email", user},
                                         {"mail", user},
                                         {"userPrincipalName", user},
                                         {"default_email", user},
                                         {"login", user.section(u'@', 0, 0)},
                                         {"sub", QStringLiteral("user-") + user.section(u'@', 0, 0)}});
}

} // namespace vexatest
