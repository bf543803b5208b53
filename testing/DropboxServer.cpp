/*
 * Answers Dropbox API calls from memory, so a client can sign in, list, upload, download, move and
 * delete without the real service. A request enters at Answer, which serves planned failures
 * first, then the token route, then checks the bearer token and passes the rest to Api, which
 * hands sessions and moves to their own methods. Entries are keyed by lower-case path, and every
 * insertion or removal goes through AddEntry or RemoveEntry, which also log the change that the
 * delta cursors count on. The setters, the getters and Answer take the state lock; the helpers
 * they call expect it to be held already.
 */
#include "testing/DropboxServer.h"

#include "testing/WebAPIServers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexatest {

namespace {

HttpResponse DbxJson(const QJsonObject& object, int status = 200) {
    return JsonResponse(status, object, "application/json");
}

// A route error: 409 with the summary and the tagged error, as the API sends them.
HttpResponse DbxConflict(const QString& summary, const QJsonObject& error) {
    return DbxJson(QJsonObject{{QStringLiteral("error_summary"), summary}, {QStringLiteral("error"), error}},
                   409);
}

// The route names the union member that failed and appears three times: "path" gives the summary
// "path/not_found/.." and the error {".tag": "path", "path": {".tag": "not_found"}}.
HttpResponse DbxNotFound(const char* route) {
    const QString tag = QString::fromLatin1(route);
    return DbxConflict(
        tag + QStringLiteral("/not_found/.."),
        QJsonObject{{QStringLiteral(".tag"), tag},
                    {tag, QJsonObject{{QStringLiteral(".tag"), QStringLiteral("not_found")}}}});
}

// Malformed calls get a plain text body with status 400, unlike route errors, which are JSON with
// 409. A client must not count on parsing every error body as JSON.
HttpResponse DbxBadRequest(const QByteArray& text) {
    HttpResponse r = HttpResponse::Text(text);
    r.Status = 400;
    return r;
}

// Gives "/a" for "/a/b" and an empty string for "/a", whose slash is at 0. The empty string stands
// for the root, which is also how list_folder names it.
QString DbxParent(const QString& lower) {
    const qsizetype slash = lower.lastIndexOf(u'/');
    return slash <= 0 ? QString() : lower.left(slash);
}

// With no slash in the path, lastIndexOf gives -1 and the whole text is the name.
QString DbxName(const QString& display) {
    return display.mid(display.lastIndexOf(u'/') + 1);
}

// The path in lower case is derived from Display here, so it matches the key in FEntries. The tag
// can be left out for a reply whose type is already known from the route, as create_folder does.
QJsonObject DbxMetadata(const DropboxServer::TEntry& e, bool withTag = true) {
    QJsonObject o{{QStringLiteral("name"), DbxName(e.Display)},
                  {QStringLiteral("path_lower"), e.Display.toLower()},
                  {QStringLiteral("path_display"), e.Display},
                  {QStringLiteral("id"), e.ID}};
    if (withTag)
        o.insert(QStringLiteral(".tag"), e.Folder ? QStringLiteral("folder") : QStringLiteral("file"));
    if (!e.Folder) {
        // JSON numbers are doubles in Qt; sizes stay exact up to 2^53. Folders carry no size,
        // revision or times, so a client has to cope without these fields.
        o.insert(QStringLiteral("size"), double(e.Size));
        o.insert(QStringLiteral("rev"), e.Rev);
        // The times are constants and say nothing about when an entry was added; a change of
        // content shows in the revision.
        o.insert(QStringLiteral("client_modified"), QStringLiteral("2025-03-04T05:06:07Z"));
        o.insert(QStringLiteral("server_modified"), QStringLiteral("2025-03-04T05:06:08Z"));
    }
    return o;
}

} // namespace

DropboxServer::DropboxServer() {
    // The handler captures this, so the object must stay at its address while the HTTP server
    // lives.
    FHttp = std::make_unique<HttpServer>([this](const HttpRequest& r) { return Answer(r); });
}

DropboxServer::~DropboxServer() {
    // The HTTP server goes first, whatever the order of the members, because its handler reads the
    // state that is destroyed after this body.
    FHttp.reset();
}

// Trailing slashes are cut so that a route beginning with a slash can be appended directly. It
// takes no lock, which lets Api call it while the state is locked.
QString DropboxServer::URL() const {
    QString url = FHttp->URL(QString());
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

// Changes what the token route accepts from now on. Access tokens already handed out stay valid
// until ExpireTokens.
void DropboxServer::SetApp(const QString& Key, const QString& Secret, const QString& RefreshToken) {
    std::lock_guard lock(FStateLock);
    FKey = Key;
    FSecret = Secret;
    FRefreshToken = RefreshToken;
}

// The size must be at least 1: with 0 a page would be empty and still report has_more, so a client
// following the cursors would never finish.
void DropboxServer::SetPageSize(int Size) {
    std::lock_guard lock(FStateLock);
    FPageSize = Size;
}

// Tokens do not run out by the clock; this is what ends them. The next API call gets 401, and the
// client can use its refresh token, which is left as it was, to obtain a new one.
void DropboxServer::ExpireTokens() {
    std::lock_guard lock(FStateLock);
    FValidTokens.clear();
}

// The failure applies to requests whose path equals Path exactly. Count 2 fails two of them and
// lets the third through; a Count below 1 still fails one. Failures planned for the same path are
// used up in the order they were added.
void DropboxServer::FailNext(const QByteArray& Path, int Status, const QByteArray& Body, int Count) {
    std::lock_guard lock(FStateLock);
    FFailures.append({Path, Status, Body, Count});
}

void DropboxServer::AddFolder(const QString& Path) {
    std::lock_guard lock(FStateLock);
    AddEntry(Path, true, {}, 0);
}

void DropboxServer::AddFile(const QString& Path, const QByteArray& Content) {
    std::lock_guard lock(FStateLock);
    AddEntry(Path, false, Content, Content.size());
}

// Needs the state lock held. An existing entry under the same key is replaced, with a new id and
// revision, which is how an upload overwrites. Size is passed apart from Content because a session
// may have dropped its bytes and still know their number.
void DropboxServer::AddEntry(const QString& Path, bool Folder, const QByteArray& Content, qint64 Size) {
    // Parents come into being with their children, as on the service.
    const QString parent = DbxParent(Path.toLower());
    // The parent is found in lower case but cut from Path, so its spelling is kept:
    // "/Docs/Sub/a.txt" first adds "/Docs", then "/Docs/Sub". The recursion ends at an existing
    // parent or at the root, which has no entry.
    if (!parent.isEmpty() && !FEntries.contains(parent)) AddEntry(Path.left(parent.size()), true, {}, 0);
    TEntry e;
    e.Display = Path;
    e.Folder = Folder;
    e.Size = Size;
    // Above the limit the entry keeps its size but no bytes, so large uploads can be tested
    // without holding them in memory.
    if (Size <= FContentLimit) e.Content = Content;
    e.ID = QStringLiteral("id:%1").arg(FNextID);
    // The counter moves on here, after the id has used it, so both come from the same number: with
    // FNextID at 1 the entry gets "id:1" and the revision "5001", in hexadecimal.
    e.Rev = QStringLiteral("%1").arg(0x5000 + FNextID++, 0, 16);
    FEntries.insert(Path.toLower(), e);
    // Logged after the parents, which the recursion has already logged, so a delta lists a folder
    // before what is in it.
    FChanges.append({Path.toLower(), false});
}

// Removes the entry and everything below it, and does nothing for an unknown path. Needs the state
// lock held.
void DropboxServer::RemoveEntry(const QString& Lower) {
    for (auto it = FEntries.begin(); it != FEntries.end();) {
        // The added slash keeps siblings apart: removing "/a" takes "/a/b" but leaves "/ab".
        if (it.key() == Lower || it.key().startsWith(Lower + u'/')) {
            // The key must be logged before erase, which invalidates the iterator. Each removed
            // descendant gets its own record.
            FChanges.append({it.key(), true});
            it = FEntries.erase(it);
        } else {
            ++it;
        }
    }
}

void DropboxServer::RemoveFile(const QString& Path) {
    std::lock_guard lock(FStateLock);
    RemoveEntry(Path.toLower());
}

// The code works for one exchange: Token takes it out and makes RefreshToken the current one.
void DropboxServer::AddAuthCode(const QString& Code, const QString& RefreshToken) {
    std::lock_guard lock(FStateLock);
    FAuthCodes.insert(Code, RefreshToken);
}

// Replaces the bytes of a download while the metadata keeps the size of the entry, so the two can
// be made to disagree. The entry must exist too, as the download route looks for it first.
void DropboxServer::SetDownloadBody(const QString& Path, const QByteArray& Body) {
    std::lock_guard lock(FStateLock);
    FDownloadBodies.insert(Path.toLower(), Body);
}

void DropboxServer::SetContentLimit(qsizetype Bytes) {
    std::lock_guard lock(FStateLock);
    FContentLimit = Bytes;
}

// Acts as if the server had lost the uploads in progress: the next append gets not_found, and
// finish gets lookup_failed. Session numbers go on counting, so an old id is not given out again.
void DropboxServer::ForgetSessions() {
    std::lock_guard lock(FStateLock);
    FSessions.clear();
}

int DropboxServer::SessionCount() const {
    std::lock_guard lock(FStateLock);
    return int(FSessions.size());
}

// Returns a copy made under the lock, so a test can walk through it while requests go on changing
// the state.
QMap<QString, DropboxServer::TEntry> DropboxServer::Entries() const {
    std::lock_guard lock(FStateLock);
    return FEntries;
}

bool DropboxServer::Exists(const QString& Path) const {
    std::lock_guard lock(FStateLock);
    return FEntries.contains(Path.toLower());
}

// Counts the requests that reached Token, refused ones included. A failure planned for the token
// path is answered earlier and is not counted.
int DropboxServer::TokenRequests() const {
    std::lock_guard lock(FStateLock);
    return FTokenRequests;
}

HttpResponse DropboxServer::Answer(const HttpRequest& Request) {
    const QByteArray path = Request.Path();
    // Held for the whole request, so requests change the state one at a time and Token, Api and
    // all they call can work without locking.
    std::lock_guard lock(FStateLock);
    // Planned failures come before the method and token checks, so they can hit any path, the
    // token route included, and need no valid sign-in.
    for (qsizetype i = 0; i < FFailures.size(); ++i) {
        if (FFailures[i].Path != path) continue;
        HttpResponse r = HttpResponse::Text(FFailures[i].Body, "application/json");
        r.Status = FFailures[i].Status;
        // Removing the item shifts the list, which is harmless here because the loop is left at
        // once.
        if (--FFailures[i].Count <= 0) FFailures.removeAt(i);
        return r;
    }
    if (Request.Method != "POST") return DbxBadRequest("Only POST is allowed");
    // Must come before the bearer check: a client asking for a token has no valid one to show.
    if (path == "/oauth2/token") return Token(Request);
    const QByteArray auth = Request.Header("Authorization");
    // The 7 skips "Bearer " with its space. An unknown token gets the same answer as an expired
    // one, and that 401 is the client's signal to refresh.
    if (!auth.startsWith("Bearer ") || !FValidTokens.contains(QString::fromLatin1(auth.mid(7)))) {
        HttpResponse r = DbxJson(
            QJsonObject{{QStringLiteral("error_summary"), QStringLiteral("expired_access_token/..")},
                        {QStringLiteral("error"),
                         QJsonObject{{QStringLiteral(".tag"), QStringLiteral("expired_access_token")}}}},
            401);
        return r;
    }
    return Api(path, Request);
}

// Handles two grants: an authorization code, which yields a refresh token as well, and a refresh
// token, which yields a new access token alone. Earlier access tokens remain valid in both cases.
HttpResponse DropboxServer::Token(const HttpRequest& Request) {
    ++FTokenRequests;
    if (!Request.Header("Content-Type").startsWith("application/x-www-form-urlencoded"))
        return DbxBadRequest("Content-Type must be application/x-www-form-urlencoded");
    const auto form = FormParameters(Request.Body);
    auto value = [&](const char* name) { return FormValue(form, name); };
    if (value("grant_type") == QLatin1String("authorization_code")) {
        const QString code = value("code");
        if (value("client_id") != FKey || value("client_secret") != FSecret || !FAuthCodes.contains(code))
            return DbxJson(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                       {QStringLiteral("error_description"), QStringLiteral("code doesn't exist")}},
                           400);
        // Reached after all checks have passed, so a refused request neither uses up the code nor
        // changes the refresh token.
        FRefreshToken = FAuthCodes.take(code);
        const QString token = QStringLiteral("sl.access-%1").arg(++FTokenCount);
        FValidTokens << token;
        return DbxJson(QJsonObject{{QStringLiteral("access_token"), token},
                                   {QStringLiteral("token_type"), QStringLiteral("bearer")},
                                   {QStringLiteral("refresh_token"), FRefreshToken},
                                   {QStringLiteral("expires_in"), 14400}});
    }
    // The test for an empty FRefreshToken is needed because an empty value in the form would
    // otherwise equal the unset one and be granted.
    if (value("grant_type") != QLatin1String("refresh_token") || value("client_id") != FKey ||
        value("client_secret") != FSecret || value("refresh_token") != FRefreshToken ||
        FRefreshToken.isEmpty())
        return DbxJson(
            QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                        {QStringLiteral("error_description"), QStringLiteral("refresh token is invalid")}},
            400);
    const QString token = QStringLiteral("sl.access-%1").arg(++FTokenCount);
    FValidTokens << token;
    return DbxJson(QJsonObject{{QStringLiteral("access_token"), token},
                               {QStringLiteral("token_type"), QStringLiteral("bearer")},
                               {QStringLiteral("expires_in"), 14400}});
}

// Offset counts the direct children in key order, and the list is built anew for each page. With
// five children and a page size of 2 the pages start at 0, 2 and 4, and has_more is true, true,
// false.
HttpResponse DropboxServer::ListPage(const QString& Folder, int Offset) {
    QList<QString> children;
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
        if (DbxParent(it.key()) == Folder) children << it.key();
    QJsonArray entries;
    // Also covers a folder that has shrunk since the cursor was made: end falls to the number of
    // children, the loop does not run and has_more is false.
    const int end = qMin(int(children.size()), Offset + FPageSize);
    for (int i = Offset; i < end; ++i)
        entries.append(DbxMetadata(FEntries.value(children[i])));
    // The last page gets a cursor as well. Cursors are not removed when used, so the size of the
    // map gives a new number each time and a page can be asked for again.
    const QString cursor = QStringLiteral("cursor-%1").arg(FCursors.size() + 1);
    FCursors.insert(cursor, {Folder, end});
    return DbxJson(QJsonObject{{QStringLiteral("entries"), entries},
                               {QStringLiteral("cursor"), cursor},
                               {QStringLiteral("has_more"), end < children.size()}});
}

// The order of the tests matters. Routes that carry their argument in a header come before the
// check for a JSON content type, and delta cursors are tried before page cursors, since both
// arrive at list_folder/continue.
HttpResponse DropboxServer::Api(const QByteArray& Path, const HttpRequest& Request) {
    if (Path == "/2/files/download") {
        // The content in the body, the metadata in "Dropbox-API-Result".
        const QJsonObject a = QJsonDocument::fromJson(Request.Header("Dropbox-API-Arg")).object();
        const QString lower = a.value(QStringLiteral("path")).toString().toLower();
        if (!FEntries.contains(lower) || FEntries.value(lower).Folder) return DbxNotFound("path");
        const TEntry e = FEntries.value(lower);
        HttpResponse r;
        r.Headers = {{"Content-Type", "application/octet-stream"},
                     {"Dropbox-API-Result", QJsonDocument(DbxMetadata(e)).toJson(QJsonDocument::Compact)}};
        r.Body = FDownloadBodies.value(lower, e.Content);
        return r;
    }
    if (Path.startsWith("/2/files/upload_session/")) return Session(Path, Request);
    if (Path == "/2/files/upload") {
        const QByteArray arg = Request.Header("Dropbox-API-Arg");
        for (char c : arg)
            if (uchar(c) > 127)
                return DbxBadRequest("Error in call to API function \"files/upload\": HTTP header "
                                     "\"Dropbox-API-Arg\": could not decode input as JSON");
        if (Request.Header("Content-Type") != "application/octet-stream")
            return DbxBadRequest("Bad HTTP \"Content-Type\" header");
        const QJsonObject a = QJsonDocument::fromJson(arg).object();
        const QString path = a.value(QStringLiteral("path")).toString();
        if (!path.startsWith(u'/') ||
            a.value(QStringLiteral("mode")).toString() != QLatin1String("overwrite"))
            return DbxBadRequest("Error in call to API function \"files/upload\": bad argument");
        // An unknown path yields a default TEntry, so this and the list_folder check rely on
        // Folder being false by default.
        if (FEntries.value(path.toLower()).Folder)
            return DbxConflict(QStringLiteral("path/conflict/folder/.."),
                               QJsonObject{{QStringLiteral(".tag"), QStringLiteral("path")}});
        AddEntry(path, false, Request.Body, Request.Body.size());
        return DbxJson(DbxMetadata(FEntries.value(path.toLower())));
    }
    if (!Request.Header("Content-Type").startsWith("application/json"))
        return DbxBadRequest("Bad HTTP \"Content-Type\" header");
    const QJsonObject a = QJsonDocument::fromJson(Request.Body).object();
    const QString path = a.value(QStringLiteral("path")).toString();
    const QString lower = path.toLower();
    if (Path == "/2/files/list_folder") {
        // The root has no entry of its own and is let through by its empty path. A file is refused
        // like a missing folder.
        if (!lower.isEmpty() && !FEntries.value(lower).Folder) return DbxNotFound("path");
        return ListPage(lower, 0);
    }
    // The cursor is the current length of the change log. With three changes logged it is
    // "delta-3", and continuing from it starts at the fourth.
    if (Path == "/2/files/list_folder/get_latest_cursor")
        return DbxJson(QJsonObject{{QStringLiteral("cursor"), QStringLiteral("delta-%1").arg(FChanges.size())}});
    if (Path == "/2/files/list_folder/continue" &&
        a.value(QStringLiteral("cursor")).toString().startsWith(QLatin1String("delta-"))) {
        const int from = a.value(QStringLiteral("cursor")).toString().mid(6).toInt();
        QJsonArray entries;
        for (int i = qMax(0, from); i < FChanges.size(); ++i) {
            // The log keeps keys, not metadata, so additions are reported with the state of now. A
            // path added and later removed is skipped at its first record and reported as deleted
            // at its second.
            const auto& [lower, deleted] = FChanges[i];
            if (deleted)
                entries.append(QJsonObject{{QStringLiteral(".tag"), QStringLiteral("deleted")},
                                           {QStringLiteral("name"), DbxName(lower)},
                                           {QStringLiteral("path_lower"), lower}});
            else if (FEntries.contains(lower))
                entries.append(DbxMetadata(FEntries.value(lower)));
        }
        return DbxJson(QJsonObject{{QStringLiteral("entries"), entries},
                                   {QStringLiteral("cursor"), QStringLiteral("delta-%1").arg(FChanges.size())},
                                   {QStringLiteral("has_more"), false}});
    }
    if (Path == "/2/files/get_metadata") {
        if (!FEntries.contains(lower)) return DbxNotFound("path");
        return DbxJson(DbxMetadata(FEntries.value(lower)));
    }
    if (Path == "/2/files/move_v2") return MoveOrCopy(a, false);
    if (Path == "/2/files/copy_v2") return MoveOrCopy(a, true);
    if (Path == "/2/sharing/create_shared_link") {
        if (!FEntries.contains(lower)) return DbxNotFound("path");
        // The link is built from the id without its "id:" prefix: "id:7" gives "/s/7", or
        // "/s/7?short" when short_url is set.
        return DbxJson(QJsonObject{
            {QStringLiteral("url"), URL() + QStringLiteral("/s/") + FEntries.value(lower).ID.mid(3) +
                                        (a.value(QStringLiteral("short_url")).toBool() ? QStringLiteral("?short")
                                                                                       : QString())},
            {QStringLiteral("path"), FEntries.value(lower).Display}});
    }
    if (Path == "/2/users/get_current_account") {
        // A route without arguments expects the JSON literal null as its body; an empty body or {}
        // is refused.
        if (Request.Body != "null") return DbxBadRequest("Error in call to API function: request body: null expected");
        return DbxJson(QJsonObject{
            {QStringLiteral("account_id"), QStringLiteral("dbid:AAH4f99T0taONIb-OurWxbNQ6ywGRopQngc")},
            {QStringLiteral("name"), QJsonObject{{QStringLiteral("given_name"), QStringLiteral("Franz")},
                                                 {QStringLiteral("surname"), QStringLiteral("Ferdinand")},
                                                 {QStringLiteral("familiar_name"), QStringLiteral("Franz")},
                                                 {QStringLiteral("display_name"), QStringLiteral("Franz Ferdinand (Personal)")}}},
            {QStringLiteral("email"), QStringLiteral("franz@example.org")},
            {QStringLiteral("country"), QStringLiteral("US")},
            {QStringLiteral("locale"), QStringLiteral("en")},
            {QStringLiteral("referral_link"), URL() + QStringLiteral("/referrals/r1")},
            {QStringLiteral("is_paired"), true},
            {QStringLiteral("account_type"), QJsonObject{{QStringLiteral(".tag"), QStringLiteral("business")}}},
            {QStringLiteral("team"), QJsonObject{{QStringLiteral("id"), QStringLiteral("dbtid:1234abcd")},
                                                 {QStringLiteral("name"), QStringLiteral("Acme, Inc.")}}}});
    }
    if (Path == "/2/users/get_space_usage") {
        if (Request.Body != "null") return DbxBadRequest("Error in call to API function: request body: null expected");
        // The amounts are beyond the range of a 32-bit int, so a client has to read them as wider
        // numbers.
        return DbxJson(QJsonObject{
            {QStringLiteral("used"), 314159265.0},
            {QStringLiteral("allocation"), QJsonObject{{QStringLiteral(".tag"), QStringLiteral("team")},
                                                       {QStringLiteral("used"), 27182818284.0},
                                                       {QStringLiteral("allocated"), 10995116277760.0}}}});
    }
    if (Path == "/2/files/list_folder/continue") {
        const QString cursor = a.value(QStringLiteral("cursor")).toString();
        // The reset error tells the client that its cursor is of no use and the listing must start
        // again.
        if (!FCursors.contains(cursor))
            return DbxConflict(QStringLiteral("reset/.."),
                               QJsonObject{{QStringLiteral(".tag"), QStringLiteral("reset")}});
        const auto at = FCursors.value(cursor);
        return ListPage(at.first, at.second);
    }
    if (Path == "/2/files/create_folder") {
        if (FEntries.contains(lower))
            return DbxConflict(QStringLiteral("path/conflict/folder/.."),
                               QJsonObject{{QStringLiteral(".tag"), QStringLiteral("path")}});
        AddEntry(path, true, {}, 0);
        return DbxJson(DbxMetadata(FEntries.value(lower), false));
    }
    if (Path == "/2/files/delete_v2") {
        if (!FEntries.contains(lower)) return DbxNotFound("path_lookup");
        // Copied before the removal, because the answer describes the entry that has just gone.
        const TEntry gone = FEntries.value(lower);
        RemoveEntry(lower);
        return DbxJson(QJsonObject{{QStringLiteral("metadata"), DbxMetadata(gone)}});
    }
    HttpResponse r = HttpResponse::Text("Unknown API function");
    r.Status = 404;
    return r;
}

// Both refusals come before any change, so a failed call leaves the entries as they were. A folder
// is taken with everything below it.
HttpResponse DropboxServer::MoveOrCopy(const QJsonObject& Arg, bool Copy) {
    const QString from = Arg.value(QStringLiteral("from_path")).toString().toLower();
    const QString to = Arg.value(QStringLiteral("to_path")).toString();
    if (!FEntries.contains(from)) return DbxNotFound("from_lookup");
    if (FEntries.contains(to.toLower()))
        return DbxConflict(QStringLiteral("to/conflict/file/.."),
                           QJsonObject{{QStringLiteral(".tag"), QStringLiteral("to")}});
    // The entries are collected first because RemoveEntry and AddEntry change the map that the
    // loop walks. Key order puts a folder before its content, so its own entry is added before its
    // children need a parent.
    QList<QPair<QString, TEntry>> moved;
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
        if (it.key() == from || it.key().startsWith(from + u'/')) moved.append({it.key(), it.value()});
    if (!Copy) RemoveEntry(from);
    // The part of the display path after the source is kept in its own spelling: moving "/docs" to
    // "/Old" turns "/Docs/Sub/a.txt" into "/Old/Sub/a.txt", and the folder itself into "/Old".
    for (const auto& [key, entry] : moved)
        AddEntry(to + entry.Display.mid(from.size()), entry.Folder, entry.Content, entry.Size);
    return DbxJson(QJsonObject{{QStringLiteral("metadata"), DbxMetadata(FEntries.value(to.toLower()))}});
}

HttpResponse DropboxServer::Session(const QByteArray& Path, const HttpRequest& Request) {
    const qsizetype keepLimit = FContentLimit;
    const QByteArray argText = Request.Header("Dropbox-API-Arg");
    const QJsonObject arg = QJsonDocument::fromJson(argText).object();
    if (Request.Header("Content-Type") != "application/octet-stream")
        return DbxBadRequest("Bad HTTP \"Content-Type\" header");
    // Offset counts all bytes, while Content holds them as long as the total fits the limit. Kept
    // must be tested first: with a limit of 10, chunks of 6, 6 and 2 drop the content at the
    // second, and without the flag the third would be stored as if it were the whole file.
    auto append = [&](TSession& s) {
        s.Offset += Request.Body.size();
        if (s.Kept && s.Content.size() + Request.Body.size() <= keepLimit)
            s.Content += Request.Body;
        else {
            s.Kept = false;
            s.Content.clear();
        }
    };
    // Sends the offset the server expects, so the client can continue from there instead of
    // starting over.
    auto offsetError = [](qint64 correct) {
        return DbxConflict(QStringLiteral("incorrect_offset/.."),
                           QJsonObject{{QStringLiteral(".tag"), QStringLiteral("incorrect_offset")},
                                       {QStringLiteral("correct_offset"), double(correct)}});
    };
    auto notFound = [] {
        return DbxConflict(QStringLiteral("not_found/.."),
                           QJsonObject{{QStringLiteral(".tag"), QStringLiteral("not_found")}});
    };
    if (Path == "/2/files/upload_session/start") {
        const QString id = QStringLiteral("session-%1").arg(FNextSession++);
        TSession s;
        // The first request may already carry data, so the offset after start is the size of its
        // body, not always 0.
        append(s);
        FSessions.insert(id, s);
        return DbxJson(QJsonObject{{QStringLiteral("session_id"), id}});
    }
    if (Path == "/2/files/upload_session/append") {
        const QString id = arg.value(QStringLiteral("session_id")).toString();
        if (!FSessions.contains(id)) return notFound();
        TSession& s = FSessions[id];
        // A missing offset reads as -1, which matches no session. A chunk sent twice is caught
        // here: after 4 bytes, a repeat with offset 0 is answered with 4 and nothing is added.
        if (qint64(arg.value(QStringLiteral("offset")).toDouble(-1)) != s.Offset) return offsetError(s.Offset);
        append(s);
        HttpResponse r = HttpResponse::Text("null", "application/json");
        return r;
    }
    if (Path == "/2/files/upload_session/finish") {
        const QJsonObject cursor = arg.value(QStringLiteral("cursor")).toObject();
        const QString id = cursor.value(QStringLiteral("session_id")).toString();
        // Finish wraps its session errors in lookup_failed, whereas append reports the same
        // reasons at the top level, so a client has to look in both places.
        auto lookupFailed = [](const QJsonObject& reason, const QString& summary) {
            return DbxConflict(QStringLiteral("lookup_failed/") + summary,
                               QJsonObject{{QStringLiteral(".tag"), QStringLiteral("lookup_failed")},
                                           {QStringLiteral("lookup_failed"), reason}});
        };
        if (!FSessions.contains(id))
            return lookupFailed(QJsonObject{{QStringLiteral(".tag"), QStringLiteral("not_found")}},
                                QStringLiteral("not_found/.."));
        TSession& s = FSessions[id];
        if (qint64(cursor.value(QStringLiteral("offset")).toDouble(-1)) != s.Offset)
            return lookupFailed(QJsonObject{{QStringLiteral(".tag"), QStringLiteral("incorrect_offset")},
                                            {QStringLiteral("correct_offset"), double(s.Offset)}},
                                QStringLiteral("incorrect_offset/.."));
        append(s);
        const QString path = arg.value(QStringLiteral("commit")).toObject().value(QStringLiteral("path")).toString();
        if (!path.startsWith(u'/')) return DbxBadRequest("Error in call to API function: bad commit path");
        // Taking the session out ends the upload, so a second finish finds nothing. The reference
        // s is invalid from here on, hence the copy.
        const TSession done = FSessions.take(id);
        // The size is the final offset, so the file reports its full length even when its bytes
        // were dropped.
        AddEntry(path, false, done.Kept ? done.Content : QByteArray(), done.Offset);
        return DbxJson(DbxMetadata(FEntries.value(path.toLower())));
    }
    return DbxBadRequest("Unknown upload session function");
}

} // namespace vexatest
