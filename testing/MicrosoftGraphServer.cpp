#include "testing/MicrosoftGraphServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexatest {

namespace {

constexpr qint64 MGSSimpleUploadLimit = 4 * 1024 * 1024;
constexpr qint64 MGSFragmentUnit = 320 * 1024;
constexpr qint64 MGSMaxFragment = 60 * 1024 * 1024;

HttpResponse MGSJson(int status, const QJsonObject& object) {
    return JsonResponse(status, object, "application/json; charset=utf-8");
}

// Graph's error body: {"error": {"code": ..., "message": ..., "innerError": {...}}}.
HttpResponse MGSError(int status, const char* code, const QString& message) {
    HttpResponse r = MGSJson(
        status,
        QJsonObject{{"error", QJsonObject{{"code", code},
                                          {"message", message},
                                          {"innerError", QJsonObject{{"request-id", "00000000-test"}}}}}});
    if (status == 401)
        r.Headers.push_back({"WWW-Authenticate", "Bearer realm=\"\", error=\"invalid_token\""});
    return r;
}

// A scope named with its resource's address belongs to another service
// than Graph.
bool MGSOtherResource(const QString& Scopes) {
    for (const QString& scope : Scopes.split(u' ', Qt::SkipEmptyParts))
        if (scope.contains(QLatin1String("://"))) return true;
    return false;
}

bool MGSMailServerScope(const QString& Scopes) {
    for (const QString& scope : Scopes.split(u' ', Qt::SkipEmptyParts))
        if (scope.contains(QLatin1String("://")) &&
            (scope.endsWith(QLatin1String("/IMAP.AccessAsUser.All")) ||
             scope.endsWith(QLatin1String("/POP.AccessAsUser.All")) || scope.endsWith(QLatin1String("/SMTP.Send"))))
            return true;
    return false;
}

} // namespace

MicrosoftGraphServer::MicrosoftGraphServer()
    : OAuthServerState(QStringLiteral("M.R3_refresh-0"), 200),
      FServer([this](const HttpRequest& r) { return Handle(r); }) {
    std::lock_guard lock(FLock);
    FItems.push_back({QStringLiteral("D0C0FFEE00000001!1"), QStringLiteral("root"), QString(), true, {}});
    FItems.push_back({QStringLiteral("D0C0FFEE00000001!2"),
                      QStringLiteral("VexaPlanner"),
                      QStringLiteral("D0C0FFEE00000001!1"),
                      true,
                      {}});
}

MicrosoftGraphServer::~MicrosoftGraphServer() = default;

QString MicrosoftGraphServer::URL() const {
    return FServer.URL(QString());
}

void MicrosoftGraphServer::SetClientID(const QString& ClientID) {
    std::lock_guard lock(FLock);
    FClientID = ClientID;
}

void MicrosoftGraphServer::SetUser(const QString& Mail, const QString& DisplayName) {
    std::lock_guard lock(FLock);
    FUserMail = Mail;
    FUserName = DisplayName.isEmpty() ? Mail.section(u'@', 0, 0) : DisplayName;
}

QString MicrosoftGraphServer::UserMail() const {
    std::lock_guard lock(FLock);
    return FUserMail;
}

bool MicrosoftGraphServer::MailTokenIsLive(const QString& User, const QString& AccessToken) const {
    std::lock_guard lock(FLock);
    const auto scopes = FTokenScopes.find(AccessToken);
    return FAccessTokens.count(AccessToken) > 0 && scopes != FTokenScopes.end() &&
           MGSMailServerScope(scopes->second) && User.compare(FUserMail, Qt::CaseInsensitive) == 0;
}

std::function<bool(const QString&, const QString&)> MicrosoftGraphServer::MailTokenChecker() const {
    return [this](const QString& User, const QString& AccessToken) { return MailTokenIsLive(User, AccessToken); };
}

std::vector<MicrosoftGraphServer::MailMessage> MicrosoftGraphServer::MailMessages() const {
    std::lock_guard lock(FLock);
    return FMailMessages;
}

// As Graph does: the body is the MIME text in Base64 with the content type
// text/plain; the new message is a draft until it is sent.
HttpResponse MicrosoftGraphServer::ImportMessage(const HttpRequest& Request) {
    if (!Request.Header("Content-Type").startsWith("text/plain"))
        return MGSError(415, "ErrorInvalidContentType", QStringLiteral("Content type must be text/plain"));
    const auto decoded = QByteArray::fromBase64Encoding(Request.Body.trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return MGSError(400, "ErrorMimeContentInvalidBase64String",
                        QStringLiteral("Invalid base64 string for MIME content."));
    const QByteArray mime = decoded.decoded;
    auto header = [&](const QByteArray& name) {
        for (const QByteArray& line : mime.left(mime.indexOf("\r\n\r\n")).split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return QString::fromUtf8(line.mid(name.size() + 1).trimmed());
        return QString();
    };
    const QString id = QStringLiteral("AAMkAGI2TG93AAA=") + NewID();
    FMailMessages.push_back({id, mime, false});
    return MGSJson(201, QJsonObject{{"id", id},
                                    {"subject", header("Subject")},
                                    {"internetMessageId", header("Message-ID")},
                                    {"isRead", true},
                                    {"isDraft", true}});
}

HttpResponse MicrosoftGraphServer::SendMessage(const QString& ID) {
    for (MailMessage& m : FMailMessages) {
        if (m.ID != ID) continue;
        if (m.Sent) return MGSError(400, "ErrorInvalidOperation", QStringLiteral("The message was sent already."));
        m.Sent = true;
        HttpResponse r;
        r.Status = 202;
        return r;
    }
    return MGSError(404, "ErrorItemNotFound", QStringLiteral("The specified object was not found in the store."));
}

HttpResponse MicrosoftGraphServer::Me() const {
    const QString given = FUserName.section(u' ', 0, 0);
    const QString surname = FUserName.section(u' ', 1);
    return MGSJson(200, QJsonObject{{"@odata.context", FServer.URL(QStringLiteral("/v1.0/$metadata#users/$entity"))},
                                    {"businessPhones", QJsonArray{}},
                                    {"displayName", FUserName},
                                    {"givenName", given},
                                    {"jobTitle", QJsonValue::Null},
                                    {"mail", FUserMail},
                                    {"mobilePhone", QJsonValue::Null},
                                    {"officeLocation", QJsonValue::Null},
                                    {"preferredLanguage", "en-US"},
                                    {"surname", surname.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(surname)},
                                    {"userPrincipalName", FUserMail},
                                    {"id", "48d31887-5fad-4d73-a9f5-3c356e68a038"}});
}

QString MicrosoftGraphServer::AppFolderID() const {
    return QStringLiteral("D0C0FFEE00000001!2");
}

void MicrosoftGraphServer::SetBusinessIDs(bool Business) {
    std::lock_guard lock(FLock);
    FBusiness = Business;
}

QString MicrosoftGraphServer::NewID() {
    if (FBusiness) return QStringLiteral("01BYE5RZ%1QN3ZWBTUF").arg(FNextID++);
    return QStringLiteral("D0C0FFEE00000001!%1").arg(FNextID++);
}

QString MicrosoftGraphServer::AddFolder(const QString& Name, const QString& ParentID) {
    std::lock_guard lock(FLock);
    FItems.push_back({NewID(), Name, ParentID, true, {}});
    return FItems.back().ID;
}

QString MicrosoftGraphServer::AddFile(const QString& Name, const QString& ParentID,
                                      const QByteArray& Content) {
    std::lock_guard lock(FLock);
    FItems.push_back({NewID(), Name, ParentID, false, Content});
    return FItems.back().ID;
}

std::vector<MicrosoftGraphServer::Item> MicrosoftGraphServer::Items() const {
    std::lock_guard lock(FLock);
    return FItems;
}

MicrosoftGraphServer::Item MicrosoftGraphServer::FindByName(const QString& Name) const {
    std::lock_guard lock(FLock);
    for (const Item& i : FItems)
        if (i.Name == Name) return i;
    return {};
}

int MicrosoftGraphServer::OpenSessions() const {
    std::lock_guard lock(FLock);
    return int(FSessions.size());
}

std::vector<QByteArray> MicrosoftGraphServer::AcceptedFragments() const {
    std::lock_guard lock(FLock);
    return FFragments;
}

void MicrosoftGraphServer::FailNext(const QByteArray& Method, const QByteArray& PathPrefix, Fault Kind,
                                    int Times) {
    std::lock_guard lock(FLock);
    FFaults.Add(Method, PathPrefix, int(Kind), Times);
}

const MicrosoftGraphServer::Item* MicrosoftGraphServer::Find(const QString& ID) const {
    for (const Item& i : FItems)
        if (i.ID.compare(ID, Qt::CaseInsensitive) == 0) return &i;
    return nullptr;
}

const MicrosoftGraphServer::Item* MicrosoftGraphServer::Child(const QString& ParentID,
                                                              const QString& Name) const {
    for (const Item& i : FItems)
        if (i.ParentID == ParentID && i.Name.compare(Name, Qt::CaseInsensitive) == 0) return &i;
    return nullptr;
}

QByteArray MicrosoftGraphServer::ItemJSON(const Item& i) const {
    QJsonObject o{{"id", i.ID},
                  {"name", i.Name},
                  {"size", qint64(i.Content.size())},
                  {"lastModifiedDateTime", "2026-01-02T03:04:05Z"},
                  {"parentReference",
                   QJsonObject{{"driveId", DriveID()}, {"driveType", "personal"}, {"id", i.ParentID}}}};
    if (i.Folder)
        o.insert("folder", QJsonObject{{"childCount", 0}});
    else
        o.insert("file", QJsonObject{{"mimeType", "application/octet-stream"}});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

HttpResponse MicrosoftGraphServer::Handle(const HttpRequest& Request) {
    std::lock_guard lock(FLock);
    const QByteArray path = Request.Path();
    if (const int fault = FFaults.Take(Request.Method, path); fault >= 0) {
        const Fault kind = Fault(fault);
        switch (kind) {
        case Fault::Unauthorized:
            return MGSError(401, "InvalidAuthenticationToken",
                            QStringLiteral("Access token has expired or is not yet valid."));
        case Fault::Forbidden:
            return MGSError(403, "accessDenied", QStringLiteral("Access denied"));
        case Fault::ServerError:
            return MGSError(503, "serviceNotAvailable", QStringLiteral("Service unavailable"));
        case Fault::MalformedJSON:
            return HttpResponse::Text("{\"value\": [", "application/json; charset=utf-8");
        case Fault::SessionGone:
            return MGSError(404, "itemNotFound", QStringLiteral("The upload session was not found"));
        case Fault::BadGateway: {
            HttpResponse r = HttpResponse::Text("<html><body>Bad Gateway</body></html>", "text/html");
            r.Status = 502;
            return r;
        }
        }
    }

    if (Request.Method == "POST" && path == "/common/oauth2/v2.0/token") return Token(Request);
    if (path.startsWith("/upload/session/")) return SessionRequest(Request, QString::fromUtf8(path.mid(16)));

    if (!Authorized(Request))
        return MGSError(401, "InvalidAuthenticationToken",
                        QStringLiteral("Access token is empty or invalid."));

    if (const auto scopes = FTokenScopes.find(QString::fromUtf8(Request.Header("Authorization").mid(7)));
        scopes != FTokenScopes.end() && MGSOtherResource(scopes->second))
        return MGSError(401, "InvalidAuthenticationToken", QStringLiteral("Invalid audience."));

    if (!path.startsWith("/v1.0/")) return MGSError(400, "BadRequest", QStringLiteral("Invalid version"));
    if (path == "/v1.0/me" && Request.Method == "GET") return Me();
    if (path == "/v1.0/me/messages" && Request.Method == "POST") return ImportMessage(Request);
    if (path.startsWith("/v1.0/me/messages/") && path.endsWith("/send") && Request.Method == "POST")
        return SendMessage(QString::fromUtf8(FormDecode(path.mid(18, path.size() - 18 - 5))));
    QByteArray rest = path.mid(5);
    const Item* item = nullptr;
    auto take = [&](const QByteArray& prefix) {
        if (!rest.startsWith(prefix)) return false;
        rest = rest.mid(prefix.size());
        return true;
    };
    auto takeSegment = [&]() {
        const qsizetype end = [&] {
            for (qsizetype i = 0; i < rest.size(); ++i)
                if (rest[i] == '/' || rest[i] == ':') return i;
            return rest.size();
        }();
        const QString segment = QString::fromUtf8(FormDecode(rest.left(end)));
        rest = rest.mid(end);
        return segment;
    };
    if (take("/me/drive/special/approot")) {
        item = Find(AppFolderID());
    } else if (take("/me/drive/root")) {
        item = Find(QStringLiteral("D0C0FFEE00000001!1"));
    } else if (take("/me/drive/items/")) {
        item = Find(takeSegment());
    } else if (take("/drives/")) {
        const QString drive = takeSegment();
        if (drive.compare(DriveID(), Qt::CaseInsensitive) != 0 || !take("/items/"))
            return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
        item = Find(takeSegment());
    } else {
        return MGSError(400, "BadRequest", QStringLiteral("Unsupported segment type"));
    }
    if (!item) return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
    const Item parent = *item;

    if (rest.isEmpty()) {
        if (Request.Method == "GET")
            return HttpResponse::Text(ItemJSON(parent), "application/json; charset=utf-8");
        if (Request.Method == "DELETE") {
            for (auto it = FItems.begin(); it != FItems.end(); ++it)
                if (it->ID == parent.ID) {
                    FItems.erase(it);
                    break;
                }
            HttpResponse r;
            r.Status = 204;
            return r;
        }
    }
    if (rest == "/children") {
        if (Request.Method == "GET") return Children(Request, parent, path);
        if (Request.Method == "POST") return CreateFolder(Request, parent);
    }
    if (rest.startsWith(":/")) {
        rest = rest.mid(2);
        const qsizetype colon = rest.indexOf(':');
        if (colon < 0) return MGSError(400, "invalidRequest", QStringLiteral("Invalid path"));
        const QString name = QString::fromUtf8(FormDecode(rest.left(colon)));
        rest = rest.mid(colon + 1);
        if (rest == "/content" && Request.Method == "PUT") return PutContent(Request, parent, name);
        if (rest == "/createUploadSession" && Request.Method == "POST")
            return CreateSession(Request, parent, name);
    }
    return MGSError(400, "invalidRequest", QStringLiteral("Invalid request"));
}

HttpResponse MicrosoftGraphServer::Token(const HttpRequest& Request) {
    const auto form = FormParameters(Request.Body);
    auto value = [&](const char* key) { return FormValue(form, key); };
    auto oauthError = [](int status, const char* error, const char* description) {
        return MGSJson(status, QJsonObject{{"error", error}, {"error_description", description}});
    };
    if (value("client_id") != FClientID)
        return oauthError(400, "unauthorized_client",
                          "AADSTS700016: Application not found in the directory.");
    if (value("grant_type") != u"refresh_token")
        return oauthError(400, "unsupported_grant_type", "AADSTS70003");
    if (!value("scope").split(u' ').contains(QStringLiteral("offline_access")))
        return oauthError(400, "invalid_scope", "AADSTS70011: The provided value for scope is not valid.");
    if (value("refresh_token").isEmpty() || value("refresh_token") != FRefreshToken)
        return oauthError(400, "invalid_grant",
                          "AADSTS70000: The provided value for the 'refresh_token' is not valid.");
    const QString access = GrantAccessToken(QStringLiteral("EwB-access-"));
    FTokenScopes[access] = value("scope");
    // Each grant retires the refresh token it used.
    FRefreshToken = QStringLiteral("M.R3_refresh-%1").arg(FGrants);
    return MGSJson(200, QJsonObject{{"token_type", "Bearer"},
                                    {"scope", value("scope")},
                                    {"expires_in", 3600},
                                    {"ext_expires_in", 3600},
                                    {"access_token", access},
                                    {"refresh_token", FRefreshToken}});
}

HttpResponse MicrosoftGraphServer::Children(const HttpRequest& Request, const Item& Parent,
                                            const QByteArray& Path) {
    const auto params = FormParameters(Request.Query());
    int start = 0;
    if (const auto it = params.find("$skiptoken"); it != params.end()) start = it->second.toInt();
    std::vector<const Item*> children;
    for (const Item& i : FItems)
        if (i.ParentID == Parent.ID) children.push_back(&i);
    QJsonArray value;
    for (int i = start; i < int(children.size()) && i < start + FPageSize; ++i)
        value.append(QJsonDocument::fromJson(ItemJSON(*children[size_t(i)])).object());
    QJsonObject answer{{"@odata.context", "https://graph.microsoft.com/v1.0/$metadata#Collection(driveItem)"},
                       {"value", value}};
    if (start + FPageSize < int(children.size()))
        answer.insert("@odata.nextLink", FServer.URL(QString::fromUtf8(Path)) +
                                             QStringLiteral("?$skiptoken=%1").arg(start + FPageSize));
    return MGSJson(200, answer);
}

HttpResponse MicrosoftGraphServer::CreateFolder(const HttpRequest& Request, const Item& Parent) {
    const QJsonDocument body = QJsonDocument::fromJson(Request.Body);
    if (!body.isObject() || !body.object().contains("folder") ||
        body.object().value("name").toString().isEmpty())
        return MGSError(400, "invalidRequest", QStringLiteral("Invalid request"));
    const QString name = body.object().value("name").toString();
    // The default conflict behaviour is "fail".
    if (Child(Parent.ID, name))
        return MGSError(409, "nameAlreadyExists", QStringLiteral("The specified item name already exists."));
    FItems.push_back({NewID(), name, Parent.ID, true, {}});
    HttpResponse r = HttpResponse::Text(ItemJSON(FItems.back()), "application/json; charset=utf-8");
    r.Status = 201;
    return r;
}

HttpResponse MicrosoftGraphServer::Store(const QString& ParentID, const QString& Name,
                                         const QByteArray& Content) {
    for (Item& i : FItems)
        if (i.ParentID == ParentID && i.Name.compare(Name, Qt::CaseInsensitive) == 0 && !i.Folder) {
            i.Content = Content;
            return HttpResponse::Text(ItemJSON(i), "application/json; charset=utf-8");
        }
    FItems.push_back({NewID(), Name, ParentID, false, Content});
    HttpResponse r = HttpResponse::Text(ItemJSON(FItems.back()), "application/json; charset=utf-8");
    r.Status = 201;
    return r;
}

HttpResponse MicrosoftGraphServer::PutContent(const HttpRequest& Request, const Item& Parent,
                                              const QString& Name) {
    if (Request.Body.size() > MGSSimpleUploadLimit)
        return MGSError(413, "requestTooLarge",
                        QStringLiteral("Use an upload session for files larger than 4 MB."));
    return Store(Parent.ID, Name, Request.Body);
}

HttpResponse MicrosoftGraphServer::CreateSession(const HttpRequest& Request, const Item& Parent,
                                                 const QString& Name) {
    if (!Request.Body.isEmpty() && !QJsonDocument::fromJson(Request.Body).isObject())
        return MGSError(400, "invalidRequest", QStringLiteral("Invalid request body"));
    const QString id = QStringLiteral("s%1").arg(FNextID++);
    FSessions[id] = Session{Parent.ID, Name, {}, -1};
    return MGSJson(200, QJsonObject{{"uploadUrl", FServer.URL(QStringLiteral("/upload/session/") + id)},
                                    {"expirationDateTime", "2030-01-01T00:00:00Z"},
                                    {"nextExpectedRanges", QJsonArray{"0-"}}});
}

HttpResponse MicrosoftGraphServer::SessionRequest(const HttpRequest& Request, const QString& SessionID) {
    const auto it = FSessions.find(SessionID);
    if (it == FSessions.end())
        return MGSError(404, "itemNotFound", QStringLiteral("The upload session was not found"));
    Session& s = it->second;
    auto status = [&](int code) {
        return MGSJson(code, QJsonObject{{"expirationDateTime", "2030-01-01T00:00:00Z"},
                                         {"nextExpectedRanges",
                                          QJsonArray{QStringLiteral("%1-").arg(s.Received.size())}}});
    };
    if (Request.Method == "GET") return status(200);
    if (Request.Method == "DELETE") {
        FSessions.erase(it);
        HttpResponse r;
        r.Status = 204;
        return r;
    }
    if (Request.Method != "PUT") return MGSError(405, "invalidRequest", QStringLiteral("Method not allowed"));
    // The address is its own authorisation; a token with it is refused.
    if (!Request.Header("Authorization").isEmpty())
        return MGSError(401, "unauthenticated",
                        QStringLiteral("The upload URL takes no Authorization header."));
    const QByteArray range = Request.Header("Content-Range");
    qint64 first = -1, last = -1, total = -1;
    if (range.startsWith("bytes ")) {
        const QByteArray span = range.mid(6);
        const qsizetype dash = span.indexOf('-'), slash = span.indexOf('/');
        if (dash > 0 && slash > dash) {
            first = span.left(dash).toLongLong();
            last = span.mid(dash + 1, slash - dash - 1).toLongLong();
            total = span.mid(slash + 1).toLongLong();
        }
    }
    const qint64 length = last - first + 1;
    if (first < 0 || last < first || total <= 0 || last >= total || length != Request.Body.size() ||
        (s.Total >= 0 && total != s.Total))
        return MGSError(400, "invalidRange", QStringLiteral("The Content-Range header is not valid."));
    if (first != s.Received.size())
        return MGSError(416, "invalidRange",
                        QStringLiteral("The fragment does not start at the expected offset."));
    // Every fragment but the last is a multiple of 320 KiB.
    if (length > MGSMaxFragment || (last != total - 1 && length % MGSFragmentUnit != 0))
        return MGSError(400, "invalidRange", QStringLiteral("Fragments must be multiples of 320 KiB."));
    s.Total = total;
    s.Received += Request.Body;
    FFragments.push_back(range);
    if (s.Received.size() < total) return status(202);
    const Session done = s;
    FSessions.erase(it);
    return Store(done.ParentID, done.Name, done.Received);
}

} // namespace vexatest
