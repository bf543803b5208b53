#include "testing/GoogleDriveServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace vexatest {

namespace {

HttpResponse GDSJson(int status, const QJsonObject& object) {
    return JsonResponse(status, object, "application/json; charset=UTF-8");
}

// Google's error body: {"error": {"errors": [...], "code": n, "message": text}}.
HttpResponse GDSError(int status, const QString& reason, const QString& message) {
    // The message goes in twice, here and beside the code, but the reason is found only in this
    // entry. A client that must tell two 403 answers apart has to read it from the errors array.
    const QJsonObject detail{{"domain", "global"}, {"reason", reason}, {"message", message}};
    HttpResponse r = GDSJson(status, QJsonObject{{"error", QJsonObject{{"errors", QJsonArray{detail}},
                                                                       {"code", status},
                                                                       {"message", message}}}});
    // Only errors built here carry the challenge header. A 401 from Token is built with GDSJson
    // and goes out without it.
    if (status == 401)
        r.Headers.push_back({"WWW-Authenticate", "Bearer realm=\"https://accounts.google.com/\""});
    return r;
}

// One term of the query language: a field, an operator and a value.
struct GDSTerm {
    QString Field;
    QString Op;
    QString Value;
};

// Reads a string literal at text[pos] ('...' with \' and \\ escapes).
bool GDSLiteral(const QString& text, qsizetype& pos, QString& value) {
    // On success pos stands just after the closing quote. On failure it may already have moved and
    // value may hold part of the text, so a caller has to give up and not try another reading from
    // there.
    if (pos >= text.size() || text[pos] != u'\'') return false;
    ++pos;
    value.clear();
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (c == u'\\') {
            if (pos >= text.size()) return false;
            const QChar next = text[pos++];
            // Only the two known escapes are accepted: 'it\'s' reads as it's, while 'a\n' makes
            // the whole query invalid.
            if (next != u'\'' && next != u'\\') return false;
            value += next;
        } else if (c == u'\'') {
            return true;
        } else {
            value += c;
        }
    }
    // The text ended before a closing quote.
    return false;
}

void GDSSkipBlanks(const QString& text, qsizetype& pos) {
    while (pos < text.size() && text[pos] == u' ')
        ++pos;
}

// Returns the next word or operator and leaves pos behind it. A word ends at a blank, a quote, =
// or !, so blanks around operators are optional: title!='a' gives title, then !=, and leaves pos
// on the quote for GDSLiteral. At the end of the text the result is empty, which the callers
// reject because it equals none of the words they expect.
QString GDSWord(const QString& text, qsizetype& pos) {
    GDSSkipBlanks(text, pos);
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] != u' ' && text[pos] != u'\'' && text[pos] != u'=' &&
           text[pos] != u'!')
        ++pos;
    // Nothing was read and an operator character stands here, so the operator itself is the word.
    // Without this step pos would stay where it is and the operator would come back as an empty
    // word.
    if (pos == start && pos < text.size() && (text[pos] == u'=' || text[pos] == u'!')) {
        if (text[pos] == u'!' && pos + 1 < text.size() && text[pos + 1] == u'=') {
            pos += 2;
            return QStringLiteral("!=");
        }
        ++pos;
        return QStringLiteral("=");
    }
    return text.mid(start, pos - start);
}

// The terms joined by "and"; false for anything this server does not know.
bool GDSParseQuery(const QString& text, std::vector<GDSTerm>& terms) {
    qsizetype pos = 0;
    for (;;) {
        GDSSkipBlanks(text, pos);
        GDSTerm term;
        // A term that starts with a quote has its value first and its field last, so it is read in
        // the opposite order to the others.
        if (pos < text.size() && text[pos] == u'\'') {
            // 'value' in parents
            if (!GDSLiteral(text, pos, term.Value)) return false;
            if (GDSWord(text, pos) != u"in") return false;
            term.Op = QStringLiteral("in");
            term.Field = GDSWord(text, pos);
            if (term.Field != u"parents") return false;
        } else {
            term.Field = GDSWord(text, pos);
            term.Op = GDSWord(text, pos);
            GDSSkipBlanks(text, pos);
            // The value of trashed is a bare word, whereas title and mimeType need a quoted
            // literal. So trashed=true is accepted and trashed='true' is not.
            if (term.Field == u"trashed") {
                term.Value = GDSWord(text, pos);
                if (term.Op != u"=" || (term.Value != u"true" && term.Value != u"false")) return false;
            } else if (term.Field == u"title" || term.Field == u"mimeType") {
                if (term.Op != u"=" && term.Op != u"!=" && term.Op != u"contains") return false;
                if (!GDSLiteral(text, pos, term.Value)) return false;
            } else {
                return false;
            }
        }
        // Terms are added as they are read, so after a false result the vector may hold the terms
        // before the bad one. List answers with an error in that case and does not use them.
        terms.push_back(term);
        GDSSkipBlanks(text, pos);
        if (pos >= text.size()) return true;
        // After "and" the loop expects another term. A query that ends in "and" therefore fails on
        // the empty field name, and so does an empty query.
        if (GDSWord(text, pos) != u"and") return false;
    }
}

// The terms must all hold. With no terms each file matches, trashed ones included, so a client
// that wants to leave those out has to ask for trashed=false.
bool GDSMatches(const GoogleDriveServer::File& file, const std::vector<GDSTerm>& terms) {
    for (const GDSTerm& t : terms) {
        bool ok = true;
        if (t.Op == u"in") {
            // The literal is compared with the stored parent ID as it stands. Only direct children
            // match, not files deeper in the tree.
            ok = file.ParentID == t.Value;
        } else if (t.Field == u"trashed") {
            ok = file.Trashed == (t.Value == u"true");
        } else {
            // GDSParseQuery lets only title and mimeType get this far, so whatever is not title is
            // mimeType. The last branch below is "contains", which ignores case, while = and !=
            // respect it.
            const QString& field = t.Field == u"title" ? file.Title : file.MimeType;
            if (t.Op == u"=")
                ok = field == t.Value;
            else if (t.Op == u"!=")
                ok = field != t.Value;
            else
                ok = field.contains(t.Value, Qt::CaseInsensitive);
        }
        if (!ok) return false;
    }
    return true;
}

const QString GDSFolderType = QStringLiteral("application/vnd.google-apps.folder");

} // namespace

// The handler captures this, so the object has to stay at the same address for as long as FServer
// can call it.
GoogleDriveServer::GoogleDriveServer()
    : OAuthServerState(QStringLiteral("1//refresh-0"), 100),
      FServer([this](const HttpRequest& r) { return Handle(r); }) {}

GoogleDriveServer::~GoogleDriveServer() = default;

QString GoogleDriveServer::URL() const {
    return FServer.URL(QString());
}

// From is an index into the server's request log, normally its size at an earlier moment. Any
// method other than GET counts as a write, even if the answer was an error, because only the
// request is looked at. Token requests are left out since they change no files. A From past the
// end gives false.
bool GoogleDriveServer::WroteSince(size_t From) const {
    const std::vector<HttpRequest> all = FServer.Requests();
    for (size_t i = From; i < all.size(); ++i)
        if (all[i].Method != "GET" && all[i].Path() != "/o/oauth2/token") return true;
    return false;
}

void GoogleDriveServer::SetClient(const QString& ClientID, const QString& ClientSecret) {
    std::lock_guard lock(FLock);
    FClientID = ClientID;
    FClientSecret = ClientSecret;
}

void GoogleDriveServer::SetRotateRefreshTokens(bool Rotate) {
    std::lock_guard lock(FLock);
    FRotate = Rotate;
}

QString GoogleDriveServer::RootID() const {
    std::lock_guard lock(FLock);
    return FRootID;
}

// The caller holds FLock. The counter is shared with the upload sessions, so file numbers can have
// gaps: with FNextID at 7, a file gets 1Fid7x and a session opened next gets session8. The closing
// x keeps one ID from being the start of another, as 1Fid1 would be of 1Fid12.
QString GoogleDriveServer::NewID() {
    return QStringLiteral("1Fid%1x").arg(FNextID++);
}

// The parent is not looked up, so a folder can be added under an ID that no file has.
QString GoogleDriveServer::AddFolder(const QString& Title, const QString& ParentID) {
    std::lock_guard lock(FLock);
    // The values are matched to the members of File by position, so the order of those members
    // matters here and in the other Add methods.
    File f{NewID(), Title, GDSFolderType, ParentID, {}, false};
    FFiles.push_back(f);
    return f.ID;
}

QString GoogleDriveServer::AddFile(const QString& Title, const QString& ParentID, const QByteArray& Content,
                                   bool Trashed) {
    std::lock_guard lock(FLock);
    File f{NewID(), Title, QStringLiteral("application/octet-stream"), ParentID, Content, Trashed};
    FFiles.push_back(f);
    return f.ID;
}

// Returns a copy, which the test can walk through without the lock while requests go on changing
// the stored list.
std::vector<GoogleDriveServer::File> GoogleDriveServer::Files() const {
    std::lock_guard lock(FLock);
    return FFiles;
}

// Titles need not be unique. The file stored earliest wins, and a default File with an empty ID
// means that none was found.
GoogleDriveServer::File GoogleDriveServer::FindByTitle(const QString& Title) const {
    std::lock_guard lock(FLock);
    for (const File& f : FFiles)
        if (f.Title == Title) return f;
    return {};
}

void GoogleDriveServer::FailNext(const QByteArray& Method, const QByteArray& PathPrefix, Fault Kind,
                                 int Times, int Skip) {
    std::lock_guard lock(FLock);
    // The kind is queued as a plain int; Handle turns it back into a Fault when the entry is
    // taken.
    FFaults.Add(Method, PathPrefix, int(Kind), Times, Skip);
}

// The caller holds FLock. The base is read each time a resource is built, so a change shows in
// links handed out later and not in those a client already has.
QString GoogleDriveServer::DownloadBase() const {
    return FDownloadBase.isEmpty() ? FServer.URL(QString()) : FDownloadBase;
}

// Builds the JSON that describes a file in every file answer and in each list item. The caller
// holds FLock, because FRootID and the download base are read as well as the file.
QByteArray GoogleDriveServer::ResourceOf(const File& f) const {
    QJsonObject o{{"kind", "drive#file"},
                  {"id", f.ID},
                  {"title", f.Title},
                  {"mimeType", f.MimeType},
                  {"labels", QJsonObject{{"trashed", f.Trashed}}},
                  {"modifiedDate", f.Modified.isEmpty() ? QStringLiteral("2026-01-01T10:00:00.000Z") : f.Modified},
                  {"editable", f.Editable},
                  {"writersCanShare", true},
                  {"userPermission", QJsonObject{{"role", f.Editable ? "owner" : "reader"}}},
                  {"alternateLink", FServer.URL(QStringLiteral("/open/")) + f.ID},
                  {"parents", QJsonArray{QJsonObject{{"kind", "drive#parentReference"},
                                                     {"id", f.ParentID},
                                                     {"isRoot", f.ParentID == FRootID}}}}};
    if (f.SharedWithMe) o.insert("sharedWithMeDate", "2026-01-01T09:00:00.000Z");
    // Folders get neither a size nor links.
    if (f.MimeType != GDSFolderType) {
        // A document that has exports but no bytes of its own offers only exportLinks. A plain
        // file of length zero still gets fileSize "0" and a downloadUrl, and a file with both
        // bytes and exports gets both kinds of link.
        if (f.Exports.empty() || !f.Content.isEmpty()) {
            o.insert("fileSize", QString::number(f.Content.size()));
            o.insert("downloadUrl", DownloadBase() + QStringLiteral("/download/") + f.ID);
        }
        QJsonObject links;
        // The type is percent-encoded because it stands in a query: text/plain becomes
        // text%2Fplain. Content decodes it again and looks it up in the same map.
        for (const auto& [type, bytes] : f.Exports)
            links.insert(type, DownloadBase() + QStringLiteral("/export/") + f.ID + QStringLiteral("?mimeType=") +
                                   QString::fromLatin1(QUrl::toPercentEncoding(type)));
        if (!links.isEmpty()) o.insert("exportLinks", links);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The caller holds FLock. The pointer goes into the FFiles vector, so adding or erasing a file can
// leave it dangling; use it before any such change. Null means that no file has the ID.
GoogleDriveServer::File* GoogleDriveServer::FileByID(const QString& ID) {
    for (File& f : FFiles)
        if (f.ID == ID) return &f;
    return nullptr;
}

QString GoogleDriveServer::AddDocument(const QString& Title, const QString& ParentID, const QString& MimeType,
                                       const std::map<QString, QByteArray>& Exports) {
    std::lock_guard lock(FLock);
    // The content stays empty, so with at least one export the resource has no downloadUrl and a
    // client has to use an export link.
    File f{NewID(), Title, MimeType, ParentID, {}, false};
    f.Exports = Exports;
    FFiles.push_back(f);
    return f.ID;
}

void GoogleDriveServer::SetFileForbidden(const QString& ID, bool Forbidden) {
    std::lock_guard lock(FLock);
    // An unknown ID is ignored without notice, here and in the next two setters. EditFile is the
    // one that reports it.
    if (File* f = FileByID(ID)) f->Forbidden = Forbidden;
}

void GoogleDriveServer::SetFileModified(const QString& ID, const QString& ISODateTime) {
    std::lock_guard lock(FLock);
    if (File* f = FileByID(ID)) f->Modified = ISODateTime;
}

void GoogleDriveServer::SetFileShared(const QString& ID, bool SharedWithMe, bool Editable) {
    std::lock_guard lock(FLock);
    if (File* f = FileByID(ID)) {
        f->SharedWithMe = SharedWithMe;
        f->Editable = Editable;
    }
}

bool GoogleDriveServer::EditFile(const QString& ID, const std::function<void(File&)>& Edit) {
    std::lock_guard lock(FLock);
    File* f = FileByID(ID);
    // Edit runs with FLock held, so requests wait at the lock in Handle until it returns. It
    // should change only the File it is given, and the reference must not be kept after the call.
    if (f) Edit(*f);
    return f != nullptr;
}

void GoogleDriveServer::SetDownloadBase(const QString& URL) {
    std::lock_guard lock(FLock);
    FDownloadBase = URL;
}

void GoogleDriveServer::SetNextLinkBase(const QString& URL) {
    std::lock_guard lock(FLock);
    FNextLinkBase = URL;
}

GoogleDriveServer::File GoogleDriveServer::FindByID(const QString& ID) const {
    std::lock_guard lock(FLock);
    for (const File& f : FFiles)
        if (f.ID == ID) return f;
    return {};
}

// Metadata members of a request body applied to a stored file.
static void GDSApplyMetadata(GoogleDriveServer::File& f, const QJsonObject& o) {
    // Only members present in the body are changed, so a body with just a title leaves the type,
    // parent and date alone. A member that is present but not a string sets the field to an empty
    // string.
    if (o.contains("title")) f.Title = o.value("title").toString();
    if (o.contains("mimeType")) f.MimeType = o.value("mimeType").toString();
    // A file has one parent here, so only the first entry counts. An empty array clears the
    // parent.
    if (o.contains("parents")) f.ParentID = o.value("parents").toArray().first().toObject().value("id").toString();
    if (o.contains("modifiedDate")) f.Modified = o.value("modifiedDate").toString();
}

HttpResponse GoogleDriveServer::FileRequest(const HttpRequest& Request, const QString& ID, const QByteArray& Rest) {
    // Existence and permission are checked before the method is looked at, so a forbidden file
    // can't be read, changed, trashed or deleted through this path.
    File* f = FileByID(ID);
    if (!f) return GDSError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + ID);
    if (f->Forbidden)
        return GDSError(403, QStringLiteral("insufficientFilePermissions"),
                        QStringLiteral("The user does not have sufficient permissions for this file."));
    if (Request.Method == "DELETE" && Rest.isEmpty()) {
        // The distance from the start of the vector gives the index to erase. After this f no
        // longer points at the deleted file, so the answer is built without it.
        FFiles.erase(FFiles.begin() + (f - FFiles.data()));
        HttpResponse r;
        r.Status = 204;
        return r;
    }
    if (Request.Method == "POST" && Rest == "/trash") {
        // Trashing only sets the flag. The file stays in FFiles, can still be fetched by ID and
        // turns up in lists that don't filter on trashed. Children of a trashed folder keep their
        // own flag.
        f->Trashed = true;
        return HttpResponse::Text(ResourceOf(*f), "application/json; charset=UTF-8");
    }
    if (Request.Method == "GET" && Rest.isEmpty())
        return HttpResponse::Text(ResourceOf(*f), "application/json; charset=UTF-8");
    if ((Request.Method == "PUT" || Request.Method == "PATCH") && Rest.isEmpty()) {
        const QJsonDocument body = QJsonDocument::fromJson(Request.Body);
        // The body is checked before anything is applied, so a bad one leaves the file as it was.
        // PUT and PATCH act alike: both change only the members sent.
        if (!body.isObject()) return GDSError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
        GDSApplyMetadata(*f, body.object());
        return HttpResponse::Text(ResourceOf(*f), "application/json; charset=UTF-8");
    }
    return GDSError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
}

HttpResponse GoogleDriveServer::Content(const HttpRequest& Request, bool Export) {
    const QByteArray path = Request.Path();
    // The offsets are the lengths of the prefixes matched in Handle, 8 for "/export/" and 10 for
    // "/download/". They have to change together with those paths.
    const QString id = QString::fromUtf8(FormDecode(path.mid(Export ? 8 : 10)));
    File* f = FileByID(id);
    if (!f) return GDSError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + id);
    if (f->Forbidden)
        return GDSError(403, QStringLiteral("insufficientFilePermissions"),
                        QStringLiteral("The user does not have sufficient permissions for this file."));
    if (!Export) return HttpResponse::Text(f->Content, f->MimeType.toUtf8());
    const auto params = FormParameters(Request.Query());
    const auto type = params.find("mimeType");
    if (type == params.end()) return GDSError(400, QStringLiteral("badRequest"), QStringLiteral("Bad Request"));
    // The type must equal a key of Exports exactly. An unknown type is a 400, not a 404, since the
    // file itself exists.
    const auto it = f->Exports.find(QString::fromUtf8(type->second));
    if (it == f->Exports.end())
        return GDSError(400, QStringLiteral("badRequest"), QStringLiteral("Export format not supported"));
    return HttpResponse::Text(it->second, type->second);
}

void GoogleDriveServer::SetRequestHook(std::function<void(const HttpRequest&)> Hook) {
    std::lock_guard lock(FLock);
    FRequestHook = std::move(Hook);
}

HttpResponse GoogleDriveServer::Handle(const HttpRequest& Request) {
    // The hook is copied under the lock and called without it, so it may use the locking methods,
    // for example to add a file in the middle of a client's run. It comes before the fault lookup,
    // so a fault it queues can hit this very request.
    std::function<void(const HttpRequest&)> hook;
    {
        std::lock_guard lock(FLock);
        hook = FRequestHook;
    }
    if (hook) hook(Request);
    // Held until the answer is ready. Requests are thus worked on one at a time from here, and the
    // handlers can use pointers into FFiles without locking again.
    std::lock_guard lock(FLock);
    const QByteArray path = Request.Path();
    // A negative result means that no fault applies. Faults come before routing and the token
    // check, so they can hit any path, the token endpoint included.
    if (const int fault = FFaults.Take(Request.Method, path); fault >= 0) {
        const Fault kind = Fault(fault);
        switch (kind) {
        case Fault::Unauthorized:
            return GDSError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));
        // This answer and RateLimited are both 403 and differ in the reason and message:
        // userRateLimitExceeded here, rateLimitExceeded there.
        case Fault::Forbidden:
            return GDSError(403, QStringLiteral("userRateLimitExceeded"),
                            QStringLiteral("User Rate Limit Exceeded"));
        case Fault::ServerError:
            return GDSError(503, QStringLiteral("backendError"), QStringLiteral("Backend Error"));
        case Fault::MalformedJSON:
            return HttpResponse::Text("{\"items\": [", "application/json; charset=UTF-8");
        case Fault::HTML:
            return HttpResponse::Text("<html><body>Sign in</body></html>", "text/html; charset=UTF-8");
        // A success without headers, for a client that starts an upload and expects a Location to
        // send the bytes to.
        case Fault::NoLocation: {
            HttpResponse r;
            r.Status = 200;
            return r;
        }
        case Fault::RateLimited:
            return GDSError(403, QStringLiteral("rateLimitExceeded"), QStringLiteral("Rate Limit Exceeded"));
        case Fault::RepeatedPageToken:
            // Each such answer is an empty page with the same token, so a client that just follows
            // tokens makes no progress while the fault lasts. Once it is used up, List reads
            // "again" as 0 and starts from the first page.
            return GDSJson(200, QJsonObject{{"items", QJsonArray()}, {"nextPageToken", "again"}});
        case Fault::PaymentRequired:
            return GDSError(402, QStringLiteral("dailyLimitExceeded"), QStringLiteral("Daily Limit Exceeded"));
        case Fault::EventTypeUnchangeable:
            return GDSError(400, QStringLiteral("eventTypeRestriction"), QStringLiteral("Event type cannot be changed."));
        case Fault::Gone:
            return GDSError(410, QStringLiteral("fullSyncRequired"), QStringLiteral("Sync token is no longer valid, a full sync is required."));
        }
    }

    // The token endpoint comes before the authorization check, because a client calls it to get
    // the token that the check asks for. Photos are answered without a token too.
    if (Request.Method == "POST" && path == "/o/oauth2/token") return Token(Request);
    if (path.startsWith("/people-photos/")) return PeoplePhoto(Request);

    if (!Authorized(Request))
        return GDSError(401, QStringLiteral("authError"), QStringLiteral("Invalid Credentials"));

    if (Request.Method == "GET" && path == "/oauth2/v2/userinfo")
        return GDSJson(200, QJsonObject{{"email", "owner@example.test"}, {"verified_email", true}});
    if (path.startsWith("/calendar/v3/")) return CalendarAPI(Request);
    if (Request.Method == "POST" && path == "/batch/calendar/v3") return CalendarBatch(Request);
    if (path.startsWith("/tasks/v1/")) return TasksAPI(Request);
    if (path.startsWith("/v1/")) return PeopleAPI(Request);

    if (Request.Method == "GET" && path == "/drive/v2/about")
        return GDSJson(
            200, QJsonObject{{"kind", "drive#about"}, {"name", "Test User"}, {"rootFolderId", FRootID}});
    if (Request.Method == "GET" && path == "/drive/v2/files") return List(Request);
    if (Request.Method == "POST" && path == "/drive/v2/files") return InsertFile(Request);
    if (path == "/upload/drive/v2/files") {
        const auto params = FormParameters(Request.Query());
        const auto type = params.find("uploadType");
        if (type == params.end() || type->second != "resumable")
            return GDSError(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));
        // The same path serves both steps of a new upload: POST without upload_id opens the
        // session, PUT with it delivers the bytes. Other combinations fall through to the 404 at
        // the end.
        if (Request.Method == "POST" && !params.count("upload_id")) return StartUpload(Request);
        if (Request.Method == "PUT" && params.count("upload_id")) return FinishUpload(Request);
    }
    if (path.startsWith("/upload/drive/v2/files/")) {
        // A content update: the session names the file.
        const QString id = QString::fromUtf8(FormDecode(path.mid(23)));
        File* f = FileByID(id);
        if (!f) return GDSError(404, QStringLiteral("notFound"), QStringLiteral("File not found: ") + id);
        if (f->Forbidden)
            return GDSError(403, QStringLiteral("insufficientFilePermissions"),
                            QStringLiteral("The user does not have sufficient permissions for this file."));
        const auto params = FormParameters(Request.Query());
        const auto type = params.find("uploadType");
        if (type == params.end() || type->second != "resumable")
            return GDSError(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));
        if (Request.Method == "PUT" && !params.count("upload_id")) {
            const QJsonDocument body = QJsonDocument::fromJson(Request.Body);
            // An empty body is allowed, since an update may bring new bytes only. The metadata is
            // then an empty object and changes nothing later.
            if (!Request.Body.isEmpty() && !body.isObject())
                return GDSError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
            Session s;
            // Ties the session to this file. The second step compares it with the ID in the path,
            // so a session can't be used to overwrite another file.
            s.FileID = id;
            s.Metadata = body.object();
            s.MimeType = QString::fromUtf8(Request.Header("X-Upload-Content-Type"));
            const QString sid = QStringLiteral("session%1").arg(FNextID++);
            FSessions[sid] = s;
            HttpResponse r;
            r.Headers.push_back({"Location", FServer.URL(QStringLiteral("/upload/drive/v2/files/") + id +
                                                         QStringLiteral("?uploadType=resumable&upload_id=") + sid)
                                                 .toUtf8()});
            return r;
        }
        if (Request.Method == "PUT") {
            const auto it = FSessions.find(QString::fromUtf8(params.at("upload_id")));
            if (it == FSessions.end() || it->second.FileID != id)
                return GDSError(404, QStringLiteral("notFound"), QStringLiteral("Upload session not found"));
            // The metadata sent in the first step takes effect only now, together with the bytes.
            // If the client stops after the first step, the file stays unchanged.
            GDSApplyMetadata(*f, it->second.Metadata);
            f->Content = Request.Body;
            // New content of a Google document is what its exports give.
            if (f->Exports.count(QStringLiteral("application/rtf")))
                f->Exports[QStringLiteral("application/rtf")] = f->Content;
            f->ContentType = QString::fromUtf8(Request.Header("Content-Type"));
            // A session works once. Sending the bytes again with the same upload_id gives a 404.
            FSessions.erase(it);
            return HttpResponse::Text(ResourceOf(*f), "application/json; charset=UTF-8");
        }
    }
    if (path.startsWith("/drive/v2/files/")) {
        // 16 is the length of "/drive/v2/files/". For "/drive/v2/files/1Fid3x/trash" the rest is
        // "1Fid3x/trash", the slash is at 6, and FileRequest gets the ID 1Fid3x and "/trash". The
        // split comes before decoding, so a slash that only decoding brings out stays part of the
        // ID.
        QByteArray rest = path.mid(16);
        const qsizetype slash = rest.indexOf('/');
        const QString id = QString::fromUtf8(FormDecode(slash < 0 ? rest : rest.left(slash)));
        return FileRequest(Request, id, slash < 0 ? QByteArray() : rest.mid(slash));
    }
    if (Request.Method == "GET" && path.startsWith("/download/")) return Content(Request, false);
    if (Request.Method == "GET" && path.startsWith("/export/")) return Content(Request, true);
    return GDSError(404, QStringLiteral("notFound"), QStringLiteral("Not Found"));
}

HttpResponse GoogleDriveServer::Token(const HttpRequest& Request) {
    const auto form = FormParameters(Request.Body);
    auto value = [&](const char* key) { return FormValue(form, key); };
    auto oauthError = [](int status, const char* error, const char* description) {
        return GDSJson(status, QJsonObject{{"error", error}, {"error_description", description}});
    };
    // The checks go from the form to the client to the grant, so wrong client data is reported as
    // invalid_client even if the code or refresh token is wrong too.
    if (!Request.Header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        return oauthError(400, "invalid_request", "Bad Request");
    if (value("client_id") != FClientID || value("client_secret") != FClientSecret)
        return oauthError(401, "invalid_client", "The OAuth client was not found.");
    if (value("grant_type") == u"authorization_code") {
        // An empty FCode means that no code is waiting. Without that test a request with no code
        // would match it, as both would be empty. The redirect_uri only has to be present; its
        // value is not compared.
        if (FCode.isEmpty() || value("code") != FCode || value("redirect_uri").isEmpty())
            return oauthError(400, "invalid_grant", "Malformed auth code.");
        // A code is good for one exchange. A second try fails until SetAuthorizationCode sets a
        // new one.
        FCode.clear();
        QJsonObject answer{{"access_token", GrantAccessToken(QStringLiteral("ya29.code-"))},
                           {"expires_in", 3599},
                           {"token_type", "Bearer"}};
        if (FCodeRefresh) answer.insert("refresh_token", FRefreshToken);
        if (!FCodeScope.isEmpty()) answer.insert("scope", FCodeScope);
        return GDSJson(200, answer);
    }
    if (value("grant_type") != u"refresh_token")
        return oauthError(400, "unsupported_grant_type", "Invalid grant_type");
    // The test for an empty value keeps a request without a refresh token from matching an empty
    // FRefreshToken.
    if (value("refresh_token").isEmpty() || value("refresh_token") != FRefreshToken)
        return oauthError(400, "invalid_grant", "Bad Request");
    const QString access = GrantAccessToken(QStringLiteral("ya29.access-"));
    QJsonObject answer{{"access_token", access},
                       {"expires_in", 3599},
                       {"scope", "https://www.googleapis.com/auth/drive"},
                       {"token_type", "Bearer"}};
    // With rotation on, the answer carries a new refresh token and the one just used is refused
    // from now on. A client that fails to store the new one can't refresh again. With FGrants at 3
    // the new token is 1//refresh-3.
    if (FRotate) {
        FRefreshToken = QStringLiteral("1//refresh-%1").arg(FGrants);
        answer.insert("refresh_token", FRefreshToken);
    }
    return GDSJson(200, answer);
}

void GoogleDriveServer::SetAuthorizationCode(const QString& Code, const QString& Scope, bool WithRefreshToken) {
    std::lock_guard lock(FLock);
    FCode = Code;
    FCodeScope = Scope;
    FCodeRefresh = WithRefreshToken;
}

HttpResponse GoogleDriveServer::List(const HttpRequest& Request) {
    const auto params = FormParameters(Request.Query());
    int maxResults = 100;
    if (const auto it = params.find("maxResults"); it != params.end()) {
        bool ok = false;
        maxResults = it->second.toInt(&ok);
        if (!ok || maxResults < 0 || maxResults > 1000)
            return GDSError(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));
    }
    // The page is limited by both the request and FPageSize: asking for 50 with FPageSize at 2
    // gives pages of 2. The lower bound of 1 makes each page move on, even for maxResults=0, which
    // is accepted.
    const int pageSize = std::max(1, std::min(maxResults, FPageSize));
    std::vector<GDSTerm> terms;
    if (const auto it = params.find("q");
        it != params.end() && !GDSParseQuery(QString::fromUtf8(it->second), terms))
        return GDSError(400, QStringLiteral("invalid"), QStringLiteral("Invalid Value"));
    // The pointers stay good because FLock is held and nothing is added to FFiles while the page
    // is built.
    std::vector<const File*> matching;
    for (const File& f : FFiles)
        if (GDSMatches(f, terms)) matching.push_back(&f);
    int start = 0;
    // The token is the index of the first item in decimal, and text that is no number counts as 0.
    // The matches are worked out anew for each request, so files added or removed between two
    // pages can shift the items.
    if (const auto it = params.find("pageToken"); it != params.end()) start = it->second.toInt();
    QJsonArray items;
    // ResourceOf returns bytes, so they are parsed again to place the object in the array.
    for (int i = start; i < int(matching.size()) && i < start + pageSize; ++i)
        items.append(QJsonDocument::fromJson(ResourceOf(*matching[size_t(i)])).object());
    QJsonObject answer{{"kind", "drive#fileList"}, {"items", items}};
    // A token is given only if items remain. Five matches with pages of 2 start at 0, 2 and 4; the
    // last page has no token, as 4 + 2 is not below 5.
    if (start + pageSize < int(matching.size())) {
        const QByteArray token = QByteArray::number(start + pageSize);
        const QString base = FNextLinkBase.isEmpty() ? FServer.URL(QString()) : FNextLinkBase;
        // The link repeats the maxResults the client asked for, not the smaller page size, and the
        // query as well, so following it continues the same list.
        QByteArray link = (base + QStringLiteral("/drive/v2/files")).toUtf8() +
                          "?maxResults=" + QByteArray::number(maxResults) + "&pageToken=" + token;
        if (const auto it = params.find("q"); it != params.end())
            link += "&q=" + it->second.toPercentEncoding();
        answer.insert("nextPageToken", QString::fromLatin1(token));
        answer.insert("nextLink", QString::fromUtf8(link));
    }
    return GDSJson(200, answer);
}

// Creates a file from metadata alone, with no content; this is also how a client makes a folder,
// by sending the folder type.
HttpResponse GoogleDriveServer::InsertFile(const HttpRequest& Request) {
    const QJsonDocument body = QJsonDocument::fromJson(Request.Body);
    if (!body.isObject()) return GDSError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    const QJsonObject o = body.object();
    File f;
    f.ID = NewID();
    // The defaults apply if a member is missing or not a string. A file without a usable parent
    // goes into the root folder.
    f.Title = o.value("title").toString(QStringLiteral("Untitled"));
    f.MimeType = o.value("mimeType").toString(QStringLiteral("application/octet-stream"));
    f.ParentID = o.value("parents").toArray().first().toObject().value("id").toString(FRootID);
    f.Modified = o.value("modifiedDate").toString();
    FFiles.push_back(f);
    return HttpResponse::Text(ResourceOf(f), "application/json; charset=UTF-8");
}

HttpResponse GoogleDriveServer::StartUpload(const HttpRequest& Request) {
    const QJsonDocument body = QJsonDocument::fromJson(Request.Body);
    if (!body.isObject()) return GDSError(400, QStringLiteral("parseError"), QStringLiteral("Parse Error"));
    const QJsonObject o = body.object();
    // Nothing is added to FFiles yet, so an upload that is never finished leaves no file behind.
    Session s;
    s.Title = o.value("title").toString(QStringLiteral("Untitled"));
    s.ParentID = o.value("parents").toArray().first().toObject().value("id").toString(FRootID);
    s.MimeType = QString::fromUtf8(Request.Header("X-Upload-Content-Type"));
    s.Metadata = o;
    // Title and parent are already settled above, defaults included, so they are taken out before
    // FinishUpload applies the rest. Otherwise an empty parents array, which gives the root folder
    // here, would be applied again and clear the parent.
    s.Metadata.remove("parents");
    s.Metadata.remove("title");
    const auto params = FormParameters(Request.Query());
    const auto convert = params.find("convert");
    // Only the exact value "true" asks for conversion.
    s.Convert = convert != params.end() && convert->second == "true";
    const QString id = QStringLiteral("session%1").arg(FNextID++);
    FSessions[id] = s;
    HttpResponse r;
    r.Headers.push_back(
        {"Location",
         FServer.URL(QStringLiteral("/upload/drive/v2/files?uploadType=resumable&upload_id=") + id)
             .toUtf8()});
    return r;
}

HttpResponse GoogleDriveServer::FinishUpload(const HttpRequest& Request) {
    const auto params = FormParameters(Request.Query());
    // at() throws if upload_id is missing. Handle calls this method only after checking that it is
    // there.
    const auto it = FSessions.find(QString::fromUtf8(params.at("upload_id")));
    if (it == FSessions.end())
        return GDSError(404, QStringLiteral("notFound"), QStringLiteral("Upload session not found"));
    File f;
    f.ID = NewID();
    f.Title = it->second.Title;
    f.ParentID = it->second.ParentID;
    // The service keeps the media type without its parameters ("; charset=").
    f.MimeType = (it->second.MimeType.isEmpty() ? QString::fromUtf8(Request.Header("Content-Type"))
                                                : it->second.MimeType)
                     .section(u';', 0, 0)
                     .trimmed();
    f.Content = Request.Body;
    f.ContentType = QString::fromUtf8(Request.Header("Content-Type"));
    // A mimeType in the metadata wins over the type from the headers and is kept as sent, whereas
    // a header value such as "text/plain; charset=UTF-8" has been cut to text/plain.
    GDSApplyMetadata(f, it->second.Metadata);
    // This has to come after the metadata, or a mimeType sent there would replace the document
    // type.
    if (it->second.Convert) {
        // Converted into a Google document, offered as plain text and RTF.
        f.MimeType = QStringLiteral("application/vnd.google-apps.document");
        // The plain text is a fixed string, while the RTF export returns the uploaded bytes.
        // Content keeps them too, so unless the upload was empty the resource has a downloadUrl
        // besides its export links.
        f.Exports = {{QStringLiteral("text/plain"), QByteArray("converted")},
                     {QStringLiteral("application/rtf"), f.Content}};
    }
    // The iterator is invalid after this, so it comes after the last use of the session's values.
    FSessions.erase(it);
    FFiles.push_back(f);
    return HttpResponse::Text(ResourceOf(f), "application/json; charset=UTF-8");
}

} // namespace vexatest
