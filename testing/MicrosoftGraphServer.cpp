/*
 * Plays Microsoft Graph over HTTP from state held in memory: a drive, a mailbox, plain JSON
 * collections, search and OAuth tokens. Requests to the main server enter at Handle, which serves
 * injected faults first, then the addresses that need no bearer token, then checks the token and
 * hands the request on by its path. A second server enters at UploadRequest and serves the upload
 * and download addresses that carry their own credential. Handlers run with FLock held and do not
 * take it, while the methods a test calls to prepare or read state take it themselves. FSeq
 * numbers the mailbox's changes and FCollectionSeq those of the collections; delta links carry
 * these numbers, so a change that should be reported has to draw a new one.
 */
#include "testing/MicrosoftGraphServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace vexatest {

namespace {

// The largest body a plain PUT may carry, in bytes. The checks use "greater than", so a body of
// exactly 4194304 bytes still passes and one byte more is answered with 413.
constexpr qint64 MGSSimpleUploadLimit = 4 * 1024 * 1024;
// The unit of an upload session's fragments, 327680 bytes. A fragment of 655360 bytes is two units
// and fits; one of 500000 bytes is taken only as the last of its file.
constexpr qint64 MGSFragmentUnit = 320 * 1024;

// Answers go out with the charset in the content type, so a client has to accept
// "application/json" followed by a parameter.
HttpResponse MGSJson(int status, const QJsonObject& object) {
    return JsonResponse(status, object, "application/json; charset=utf-8");
}

// Graph's error body: {"error": {"code": ..., "message": ..., "innerError": {...}}}.
HttpResponse MGSError(int status, const char* code, const QString& message) {
    // The code and message are the caller's, while the request id is a constant, so tests can
    // compare whole error bodies.
    HttpResponse r = MGSJson(
        status,
        QJsonObject{{"error", QJsonObject{{"code", code},
                                          {"message", message},
                                          {"innerError", QJsonObject{{"request-id", "00000000-test"}}}}}});
    // Only a 401 gets the challenge header; the other statuses carry the JSON body alone.
    if (status == 401)
        r.Headers.push_back({"WWW-Authenticate", "Bearer realm=\"\", error=\"invalid_token\""});
    return r;
}

// A scope named with its resource's address belongs to another service
// than Graph.
bool MGSOtherResource(const QString& Scopes) {
    // The scopes are one text separated by spaces, and doubled spaces give no empty entries.
    // "Mail.Read offline_access" holds no "://" and yields false; one scope with a resource
    // address in front is enough for true.
    for (const QString& scope : Scopes.split(u' ', Qt::SkipEmptyParts))
        if (scope.contains(QLatin1String("://"))) return true;
    return false;
}

// Tells whether a token may log in to the mail servers. A scope has to have both a resource
// address and one of the three endings, so a bare "SMTP.Send" does not count.
bool MGSMailServerScope(const QString& Scopes) {
    for (const QString& scope : Scopes.split(u' ', Qt::SkipEmptyParts))
        if (scope.contains(QLatin1String("://")) &&
            (scope.endsWith(QLatin1String("/IMAP.AccessAsUser.All")) ||
             scope.endsWith(QLatin1String("/POP.AccessAsUser.All")) || scope.endsWith(QLatin1String("/SMTP.Send"))))
            return true;
    return false;
}

// Sets the five fields a new item is made with; the rest keep the defaults of Item, such as its
// size, times and shared mark.
MicrosoftGraphServer::Item MGSItem(const QString& ID, const QString& Name, const QString& ParentID, bool Folder,
                                   const QByteArray& Content) {
    MicrosoftGraphServer::Item item;
    item.ID = ID;
    item.Name = Name;
    item.ParentID = ParentID;
    item.Folder = Folder;
    item.Content = Content;
    return item;
}

} // namespace

// Both handlers capture this, so the object has to stay where it was built. The servers exist
// before the body runs, which is why the stores are filled under the same lock the handlers take.
MicrosoftGraphServer::MicrosoftGraphServer()
    : OAuthServerState(QStringLiteral("M.R3_refresh-0"), 200),
      FServer([this](const HttpRequest& r) { return Handle(r); }),
      FUploadServer([this](const HttpRequest& r) { return UploadRequest(r); }) {
    std::lock_guard lock(FLock);
    // The drive's root has an empty parent id. The search in DriveRequest climbs from parent to
    // parent and stops there, since no item is found under an empty id.
    FItems.push_back(MGSItem(QStringLiteral("D0C0FFEE00000001!1"), QStringLiteral("root"), QString(), true, {}));
    const QString root = QStringLiteral("AAMkRoot=");
    // This folder has to stay the first in the list: AddMailFolder and MailFolderRequest take
    // FMailFolders.front() as the mailbox's root.
    FMailFolders.push_back({root, QStringLiteral("Top of Information Store"), QString(), QStringLiteral("msgfolderroot")});
    const std::pair<const char*, const char*> known[] = {
        {"inbox", "Inbox"},           {"drafts", "Drafts"},       {"sentitems", "Sent Items"},
        {"deleteditems", "Deleted Items"}, {"junkemail", "Junk Email"}, {"outbox", "Outbox"},
        {"archive", "Archive"},       {"conversationhistory", "Conversation History"}};
    // Numbers the known folders in the order of the table, so the inbox gets "AAMkF1=", the drafts
    // "AAMkF2=" and the last one "AAMkF8=".
    int n = 1;
    for (const auto& [wellKnown, name] : known)
        FMailFolders.push_back({QStringLiteral("AAMkF%1=").arg(n++), QString::fromLatin1(name), root,
                                QString::fromLatin1(wellKnown)});
    // The application's own folder. Its id has to equal the one AppFolderID returns, because the
    // approot addresses are resolved through that method.
    FItems.push_back(MGSItem(QStringLiteral("D0C0FFEE00000001!2"),
                      QStringLiteral("VexaPlanner"),
                      QStringLiteral("D0C0FFEE00000001!1"),
                      true,
                      {}));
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
    // Without a display name the part of the mail address before the @ is used, so Me has a name
    // to split into given name and surname.
    FUserName = DisplayName.isEmpty() ? Mail.section(u'@', 0, 0) : DisplayName;
}

QString MicrosoftGraphServer::UserMail() const {
    std::lock_guard lock(FLock);
    return FUserMail;
}

// Four things have to hold: the token is still among the live ones, its scopes were recorded, one
// of them is a mail server scope, and the user is the signed-in one in any letter case. A token
// with Graph scopes alone is therefore refused here.
bool MicrosoftGraphServer::MailTokenIsLive(const QString& User, const QString& AccessToken) const {
    std::lock_guard lock(FLock);
    const auto scopes = FTokenScopes.find(AccessToken);
    return FAccessTokens.count(AccessToken) > 0 && scopes != FTokenScopes.end() &&
           MGSMailServerScope(scopes->second) && User.compare(FUserMail, Qt::CaseInsensitive) == 0;
}

// The function keeps a pointer to this server, so the server has to outlive whoever holds it. It
// may run on another thread, as MailTokenIsLive takes the lock on each call.
std::function<bool(const QString&, const QString&)> MicrosoftGraphServer::MailTokenChecker() const {
    return [this](const QString& User, const QString& AccessToken) { return MailTokenIsLive(User, AccessToken); };
}

std::vector<MicrosoftGraphServer::MailMessage> MicrosoftGraphServer::MailMessages() const {
    std::lock_guard lock(FLock);
    // A copy made under the lock, so the caller can walk it while requests go on changing the
    // mailbox.
    return FMailMessages;
}

// As Graph does: the body is the MIME text in Base64 with the content type
// text/plain; the new message is a draft until it is sent.
HttpResponse MicrosoftGraphServer::ImportMessage(const HttpRequest& Request) {
    // One address creates messages in two ways, told apart by the content type: JSON goes to
    // CreateMessage, text/plain is read as encoded MIME below. Both put the result in the drafts
    // folder the constructor adds.
    if (Request.Header("Content-Type").startsWith("application/json"))
        return CreateMessage(Request, FindMailFolder(QStringLiteral("drafts"))->ID);
    if (!Request.Header("Content-Type").startsWith("text/plain"))
        return MGSError(415, "ErrorInvalidContentType", QStringLiteral("Content type must be text/plain"));
    // Decoding is strict, so one character outside the Base64 alphabet fails the whole body.
    // Trimming first lets a line break at the end pass. An empty result is refused as well.
    const auto decoded = QByteArray::fromBase64Encoding(Request.Body.trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return MGSError(400, "ErrorMimeContentInvalidBase64String",
                        QStringLiteral("Invalid base64 string for MIME content."));
    const QByteArray mime = decoded.decoded;
    // Looks only above the blank line that ends the header, so a body line starting with
    // "Subject:" is not taken. Names match in any letter case, the first match wins, and trimming
    // removes the carriage return that splitting at the line feed leaves.
    auto header = [&](const QByteArray& name) {
        for (const QByteArray& line : mime.left(mime.indexOf("\r\n\r\n")).split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return QString::fromUtf8(line.mid(name.size() + 1).trimmed());
        return QString();
    };
    // The id has "=" in the middle and usually "!" further on, so clients that put ids into
    // addresses have to encode them and not expect plain letters and digits.
    const QString id = QStringLiteral("AAMkAGI2TG93AAA=") + NewID();
    MailMessage m;
    m.ID = id;
    m.MIME = mime;
    m.FolderID = FindMailFolder(QStringLiteral("drafts"))->ID;
    m.IsRead = true;
    // The new number makes the next delta query of the drafts folder report this message.
    m.Seq = ++FSeq;
    FillEnvelope(m);
    FMailMessages.push_back(m);
    return MGSJson(201, QJsonObject{{"id", id},
                                    {"subject", header("Subject")},
                                    {"internetMessageId", header("Message-ID")},
                                    {"isRead", true},
                                    {"isDraft", true}});
}

// Sending only sets the Sent mark: the message stays in its folder and keeps its change number. A
// second send of the same id is an error, which lets a test catch a client that repeats a send
// already accepted.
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

void MicrosoftGraphServer::AddAuthorizationCode(const QString& Code) {
    std::lock_guard lock(FLock);
    // A code is good for one exchange, as Token removes it when it is presented.
    FCodes.insert(Code);
}

void MicrosoftGraphServer::SetPascalCaseMe(bool Pascal) {
    std::lock_guard lock(FLock);
    // Switches Me between two spellings of its answer, so a client can be tested against both sets
    // of property names.
    FPascalMe = Pascal;
}

// Replaces the whole list at once. The counter is raised a single time, so all items share one
// change number: with FCollectionSeq at 4 and three items, Added becomes 5, 5, 5. Items that drop
// out this way are not noted in Removed, so a delta query does not report them as deleted.
void MicrosoftGraphServer::SetCollection(const QString& Path, const std::vector<QJsonObject>& Items) {
    std::lock_guard lock(FLock);
    Collection& c = FCollections[Path];
    c.Items = Items;
    c.Added.assign(Items.size(), ++FCollectionSeq);
}

void MicrosoftGraphServer::AddCollectionItem(const QString& Path, const QJsonObject& Item) {
    std::lock_guard lock(FLock);
    // The collection comes into being with its first use. From then on its address is answered,
    // even while it is empty.
    Collection& c = FCollections[Path];
    // An item that is there again is no longer reported as removed.
    std::erase_if(c.Removed, [&](const auto& r) { return r.first == Item.value("id").toString(); });
    // Items and Added run in parallel: the number at an index belongs to the item at the same
    // index. Whoever adds or erases in one has to do the same in the other.
    c.Items.push_back(Item);
    c.Added.push_back(++FCollectionSeq);
}

void MicrosoftGraphServer::SetNextLinkOverride(const QString& Path, const QString& Link) {
    std::lock_guard lock(FLock);
    // The override replaces only the next link of the first page, and only when more items follow;
    // CollectionRequest decides that.
    FCollections[Path].NextOverride = Link;
}

void MicrosoftGraphServer::RemoveCollectionItem(const QString& Path, const QString& ID) {
    std::lock_guard lock(FLock);
    Collection& c = FCollections[Path];
    for (size_t i = 0; i < c.Items.size(); ++i) {
        // An unknown id changes nothing. For a known one both parallel lists lose the same index,
        // and the removal gets its own change number so that later delta queries can report it.
        if (c.Items[i].value("id").toString() != ID) continue;
        c.Items.erase(c.Items.begin() + qsizetype(i));
        c.Added.erase(c.Added.begin() + qsizetype(i));
        c.Removed.emplace_back(ID, ++FCollectionSeq);
        return;
    }
}

// Finds where an event really lives, since the events addresses and the calendarview ones share
// one store. A collection kept under the given path wins. Otherwise a calendar's "/events" becomes
// its "/calendarview", and "/me/events" is searched through the calendars for the one holding the
// id. The result may name no collection at all, so callers have to look it up themselves.
QString MicrosoftGraphServer::EventCollection(const QString& Parent, const QString& ID) const {
    if (FCollections.count(Parent)) return Parent;
    const QLatin1String calendars("/v1.0/me/calendars/");
    // Chopping 7 characters removes "/events": "/v1.0/me/calendars/c1/events" becomes
    // "/v1.0/me/calendars/c1/calendarview".
    if (Parent.startsWith(calendars) && Parent.endsWith(QLatin1String("/events")))
        return Parent.chopped(7) + QStringLiteral("/calendarview");
    // An event addressed without its calendar can be found by its id only, so each calendar's view
    // is searched until one holds it.
    if (Parent == QLatin1String("/v1.0/me/events"))
        for (const auto& [path, c] : FCollections) {
            if (!path.startsWith(calendars) || !path.endsWith(QLatin1String("/calendarview"))) continue;
            for (const QJsonObject& item : c.Items)
                if (item.value("id").toString() == ID) return path;
        }
    return Parent;
}

std::vector<QJsonObject> MicrosoftGraphServer::CollectionItems(const QString& Path) const {
    std::lock_guard lock(FLock);
    const auto c = FCollections.find(Path);
    return c == FCollections.end() ? std::vector<QJsonObject>{} : c->second.Items;
}

void MicrosoftGraphServer::SetContactPhoto(const QString& ContactID, const QByteArray& Data,
                                           const QByteArray& ContentType) {
    std::lock_guard lock(FLock);
    // Photos are kept by contact id alone, apart from the collections, so the contact need not
    // exist.
    FPhotos[ContactID] = Photo{Data, ContentType};
}

QByteArray MicrosoftGraphServer::ContactPhoto(const QString& ContactID) const {
    std::lock_guard lock(FLock);
    const auto p = FPhotos.find(ContactID);
    return p == FPhotos.end() ? QByteArray() : p->second.Data;
}

QByteArray MicrosoftGraphServer::ContactPhotoType(const QString& ContactID) const {
    std::lock_guard lock(FLock);
    const auto p = FPhotos.find(ContactID);
    return p == FPhotos.end() ? QByteArray() : p->second.ContentType;
}

void MicrosoftGraphServer::SetContactPhotoShortBy(qint64 Bytes) {
    std::lock_guard lock(FLock);
    FPhotoShortBy = Bytes;
}

// Serves contact photos and the writes to collections. True means Response is filled in, be it
// with an error; false means the address is not one of these and Handle should go on looking. The
// path comes in undecoded, so that ids can be cut out before decoding.
bool MicrosoftGraphServer::ResourceRequest(const HttpRequest& Request, const QByteArray& RawPath,
                                           HttpResponse& Response) {
    const QString Path = QString::fromUtf8(QByteArray::fromPercentEncoding(RawPath));
    const QLatin1String photoTail("/photo/$value");
    if (Path.endsWith(photoTail) && Path.contains(QLatin1String("/contacts/"))) {
        // Removes the tail, then takes the last segment: "/v1.0/me/contacts/c1/photo/$value" gives
        // "c1".
        const QString id = Path.chopped(photoTail.size()).section(u'/', -1);
        if (Request.Method == "GET") {
            const auto p = FPhotos.find(id);
            if (p == FPhotos.end()) {
                Response = MGSError(404, "ImageNotFound", QStringLiteral("The photo wasn't found."));
            } else {
                Response = HttpResponse::Text(p->second.Data, p->second.ContentType);
                // Imitates a broken download: the header names the full length while the body ends
                // early. With 1000 bytes and 10 missing, 1000 are announced and 990 sent. The
                // minimum keeps the cut within the body.
                if (FPhotoShortBy > 0) {
                    Response.Headers.push_back({"Content-Length", QByteArray::number(p->second.Data.size())});
                    Response.Body.chop(std::min<qint64>(FPhotoShortBy, Response.Body.size()));
                }
            }
            return true;
        }
        if (Request.Method == "PUT") {
            // The content type the client sent is stored with the bytes and comes back on the next
            // GET, so a test can check both.
            FPhotos[id] = Photo{Request.Body, Request.Header("Content-Type")};
            Response = HttpResponse();
            Response.Status = 200;
            return true;
        }
        return false;
    }
    // On a body that is no JSON object this fills in the 400 answer and returns false. The caller
    // then returns true, because the request has been answered.
    auto body = [&](QJsonObject& Object) {
        const QJsonDocument d = QJsonDocument::fromJson(Request.Body);
        if (!d.isObject()) {
            Response = MGSError(400, "BadRequest", QStringLiteral("Empty Payload. JSON content expected."));
            return false;
        }
        Object = d.object();
        return true;
    };
    if (Request.Method == "POST") {
        // A POST to a calendar's "/events" lands in its "/calendarview" collection. No id is known
        // yet, so an empty one is passed.
        const auto c = FCollections.find(EventCollection(Path, {}));
        if (c == FCollections.end()) return false;
        QJsonObject item;
        if (!body(item)) return true;
        // The server's id replaces one the client may have sent.
        item.insert("id", QStringLiteral("AAMkR") + NewID());
        // The key is made from the number the next change will get, before the counter is raised
        // two lines further on. With FCollectionSeq at 7 the key is "ck8" and Added receives 8;
        // raising it first would make the two differ.
        item.insert("changeKey", QStringLiteral("ck%1").arg(FCollectionSeq + 1));
        c->second.Items.push_back(item);
        c->second.Added.push_back(++FCollectionSeq);
        Response = MGSJson(201, item);
        return true;
    }
    if (Request.Method != "PATCH" && Request.Method != "DELETE") return false;
    // The id is one path segment, whatever it holds once decoded.
    const qsizetype slash = RawPath.lastIndexOf('/');
    // Splitting at the last raw slash and decoding afterwards keeps an id such as "a%2Fb"
    // together; decoded first, it would fall apart into "a" and "b".
    const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(RawPath.mid(slash + 1)));
    // The part before the id goes through EventCollection together with the id, so events can be
    // changed under any of their addresses. A path without a parent part matches no collection.
    const auto c =
        slash > 0 ? FCollections.find(EventCollection(
                        QString::fromUtf8(QByteArray::fromPercentEncoding(RawPath.left(slash))), id))
                  : FCollections.end();
    if (c == FCollections.end()) return false;
    auto& items = c->second.Items;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].value("id").toString() != id) continue;
        // The same bookkeeping as in RemoveCollectionItem, done on the collection already found
        // and under the lock already held.
        if (Request.Method == "DELETE") {
            items.erase(items.begin() + qsizetype(i));
            c->second.Added.erase(c->second.Added.begin() + qsizetype(i));
            c->second.Removed.emplace_back(id, ++FCollectionSeq);
            Response = HttpResponse();
            Response.Status = 204;
            return true;
        }
        QJsonObject patch;
        // A bad body is answered before anything is touched, so the stored item stays as it was.
        if (!body(patch)) return true;
        QJsonObject item = items[i];
        // The patch is merged at the top level only: a nested object in it replaces the stored one
        // as a whole, and members it does not name are kept.
        for (auto it = patch.constBegin(); it != patch.constEnd(); ++it) item.insert(it.key(), it.value());
        item.insert("changeKey", QStringLiteral("ck%1").arg(FCollectionSeq + 1));
        // The changed item moves to the end with a new change number. It is worked on as a copy,
        // so erasing the old entry does not lose it, and the next delta query reports it as
        // changed.
        items.erase(items.begin() + qsizetype(i));
        c->second.Added.erase(c->second.Added.begin() + qsizetype(i));
        items.push_back(item);
        c->second.Added.push_back(++FCollectionSeq);
        Response = MGSJson(200, item);
        return true;
    }
    // The collection exists but holds no such id, so the request ends here with 404 and is not
    // passed on.
    Response = MGSError(404, "ErrorItemNotFound", QStringLiteral("The specified object was not found in the store."));
    return true;
}

// Lists a collection in pages, either whole or, as a delta, only what changed after the number in
// the token. Position within the pages rides in $skiptoken, the change number in the delta token,
// so nothing is remembered between requests.
HttpResponse MicrosoftGraphServer::CollectionRequest(const HttpRequest& Request, const QString& Path,
                                                     bool Delta) {
    const Collection& c = FCollections[Path];
    const auto params = FormParameters(Request.Query());
    // The page size is the smallest of the server's own, $top and the Prefer header, but at least
    // 1. With 50, 20 and 10 given, a page holds 10. A value that is no number reads as 0 and ends
    // up as 1.
    int top = FPageSize;
    if (const QString t = FormValue(params, "$top"); !t.isEmpty()) top = std::min(top, t.toInt());
    for (const auto& [name, value] : Request.Headers)
        if (name.compare("Prefer", Qt::CaseInsensitive) == 0 && value.startsWith("odata.maxpagesize="))
            top = std::min(top, value.mid(18).toInt());
    top = std::max(top, 1);
    // The token is simply the index of the first item to send; without one it reads as 0.
    const qsizetype skip = FormValue(params, "$skiptoken").toLongLong();
    // The hook runs before the items are picked, but with FLock held, unlike the request hook,
    // which Handle calls without it.
    if (FCollectionHook) FCollectionHook(Path, skip);
    // The token's name in any letter case.
    qint64 after = 0;
    // The delta link made below writes the name as $DeltaToken and the next link writes
    // $deltatoken, so a client that follows links sends both forms.
    QString token;
    for (const auto& [name, value] : params)
        if (name.toLower() == "$deltatoken") token = QString::fromUtf8(value);
    // "latest" (or "*"): no changes, only the newest link.
    if (Delta && (token == u"latest" || token == u"*")) {
        // No item can have a number above the newest one, so the list stays empty and the answer
        // holds just the delta link.
        after = FCollectionSeq;
    } else if (Delta && !token.isEmpty()) {
        // "Dt12" means changes after number 12. Another prefix or text that is no number gets 410,
        // which tells a client to start over with a full listing.
        bool ok = false;
        after = token.mid(2).toLongLong(&ok);
        if (!ok || !token.startsWith(QLatin1String("Dt")))
            return MGSError(410, "SyncStateNotFound",
                            QStringLiteral("The sync state generation is not valid."));
    }
    // Items are pointed to, not copied, and those with a number up to the token's are left out of
    // a delta.
    std::vector<const QJsonObject*> items;
    for (size_t i = 0; i < c.Items.size(); ++i)
        if (!Delta || c.Added[i] > after) items.push_back(&c.Items[i]);
    // The removals are completed before their addresses are taken in the loop further on; adding
    // to the list after that could move its elements and leave the pointers dangling. They follow
    // the items that are still there.
    std::vector<QJsonObject> removals;
    // A first delta query has no token and gets no removals, since the client has seen nothing yet
    // that could be gone.
    if (Delta && !token.isEmpty())
        for (const auto& [id, seq] : c.Removed)
            if (seq > after)
                removals.push_back(QJsonObject{{"id", id}, {"@removed", QJsonObject{{"reason", "deleted"}}}});
    for (const QJsonObject& r : removals)
        items.push_back(&r);
    // A start beyond the end gives an empty page and no error.
    QJsonArray page;
    for (qsizetype i = skip; i < qsizetype(items.size()) && page.size() < top; ++i)
        page.append(*items[size_t(i)]);
    QJsonObject o{{"@odata.context", FServer.URL(QStringLiteral("/v1.0/$metadata#collection"))},
                  {"value", page}};
    // More remains, so a next link is given. It repeats the delta token, because the following
    // pages have to apply the same filter for their index to fit. With five items and pages of two
    // the links carry 2 and then 4, and the third page ends the listing.
    if (skip + page.size() < qsizetype(items.size())) {
        QString next = Path + (Delta ? QStringLiteral("/delta") : QString()) +
                       QStringLiteral("?$skiptoken=%1").arg(skip + page.size());
        if (Delta && !token.isEmpty()) next += QStringLiteral("&$deltatoken=") + token;
        o.insert("@odata.nextLink",
                 skip == 0 && !c.NextOverride.isEmpty() ? c.NextOverride : FServer.URL(next));
    } else if (Delta) {
        // Only the last page of a delta has this link. It holds the newest number, from which the
        // client's next query continues.
        o.insert("@odata.deltaLink",
                 FServer.URL(Path + QStringLiteral("/delta?$DeltaToken=Dt%1&$extra=1").arg(FCollectionSeq)));
    }
    return MGSJson(200, o);
}

HttpResponse MicrosoftGraphServer::Me() const {
    // The second form of the answer has other property names and no separate given name or
    // surname.
    if (FPascalMe)
        return MGSJson(200, QJsonObject{{"DisplayName", FUserName},
                                        {"EmailAddress", FUserMail},
                                        {"Id", "48d31887-5fad-4d73-a9f5-3c356e68a038"}});
    // The first word is the given name and the rest the surname: "Test User Two" gives "Test" and
    // "User Two". A name of one word leaves the surname as a JSON null, not an empty string.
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
    // A constant, so the method needs no lock and the handlers can call it freely. It has to match
    // the folder the constructor adds.
    return QStringLiteral("D0C0FFEE00000001!2");
}

void MicrosoftGraphServer::SetBusinessIDs(bool Business) {
    std::lock_guard lock(FLock);
    FBusiness = Business;
}

// Draws on the one counter that messages, sessions and attachments use too, so a number is not
// handed out twice. With the counter at 7 the two forms are "D0C0FFEE00000001!7" and
// "01BYE5RZ7QN3ZWBTUF". The caller holds the lock.
QString MicrosoftGraphServer::NewID() {
    if (FBusiness) return QStringLiteral("01BYE5RZ%1QN3ZWBTUF").arg(FNextID++);
    return QStringLiteral("D0C0FFEE00000001!%1").arg(FNextID++);
}

QString MicrosoftGraphServer::AddFolder(const QString& Name, const QString& ParentID) {
    std::lock_guard lock(FLock);
    // Neither the parent nor the name is checked, so a test can build arrangements that
    // CreateFolder would refuse, such as two folders of the same name.
    FItems.push_back(MGSItem(NewID(), Name, ParentID, true, {}));
    return FItems.back().ID;
}

QString MicrosoftGraphServer::AddFile(const QString& Name, const QString& ParentID,
                                      const QByteArray& Content) {
    std::lock_guard lock(FLock);
    FItems.push_back(MGSItem(NewID(), Name, ParentID, false, Content));
    return FItems.back().ID;
}

std::vector<MicrosoftGraphServer::Item> MicrosoftGraphServer::Items() const {
    std::lock_guard lock(FLock);
    return FItems;
}

MicrosoftGraphServer::Item MicrosoftGraphServer::FindByName(const QString& Name) const {
    std::lock_guard lock(FLock);
    // The first item of that exact name in the whole drive wins, whatever its folder. If there is
    // none, the answer is an Item with an empty id.
    for (const Item& i : FItems)
        if (i.Name == Name) return i;
    return {};
}

int MicrosoftGraphServer::OpenSessions() const {
    std::lock_guard lock(FLock);
    // Counts the drive's upload sessions; those for attachments are kept in another list.
    return int(FSessions.size());
}

std::vector<QByteArray> MicrosoftGraphServer::AcceptedFragments() const {
    std::lock_guard lock(FLock);
    // One entry for each fragment the drive took, holding its Content-Range header in the order of
    // arrival. Refused fragments are not in it.
    return FFragments;
}

void MicrosoftGraphServer::FailNext(const QByteArray& Method, const QByteArray& PathPrefix, Fault Kind,
                                    int Times, int Skip) {
    std::lock_guard lock(FLock);
    FFaults.Add(Method, PathPrefix, int(Kind), Times, Skip);
}

// A fault for one exact path, where FailNext matches by the start of a path. Handle looks at these
// first. The path is compared as it arrives, without decoding.
void MicrosoftGraphServer::FailNextOf(const QByteArray& Method, const QByteArray& Path, Fault Kind, int Times) {
    std::lock_guard lock(FLock);
    FExactFaults.push_back({Method, Path, Kind, Times});
}

// Ids match in any letter case. The pointer leads into FItems, so it must not be used after an
// item has been added or erased.
const MicrosoftGraphServer::Item* MicrosoftGraphServer::Find(const QString& ID) const {
    for (const Item& i : FItems)
        if (i.ID.compare(ID, Qt::CaseInsensitive) == 0) return &i;
    return nullptr;
}

// Names are compared without regard to letter case, so "Plan.txt" and "plan.txt" in one folder
// count as the same; the parent's id has to match exactly.
const MicrosoftGraphServer::Item* MicrosoftGraphServer::Child(const QString& ParentID,
                                                              const QString& Name) const {
    for (const Item& i : FItems)
        if (i.ParentID == ParentID && i.Name.compare(Name, Qt::CaseInsensitive) == 0) return &i;
    return nullptr;
}

QByteArray MicrosoftGraphServer::ItemJSON(const Item& i) const {
    QJsonObject o{{"id", i.ID},
                  {"name", i.Name},
                  {"size", i.Size >= 0 ? i.Size : qint64(i.Content.size())},
                  {"lastModifiedDateTime", i.LastModified.isEmpty() ? QStringLiteral("2026-01-02T03:04:05Z") : i.LastModified},
                  {"parentReference",
                   QJsonObject{{"driveId", DriveID()}, {"driveType", "personal"}, {"id", i.ParentID}}}};
    // The client's own file times appear only once a PATCH has set one of them, and a time that
    // was not set is left out.
    if (!i.Created.isEmpty() || !i.Modified.isEmpty()) {
        QJsonObject info;
        if (!i.Created.isEmpty()) info.insert("createdDateTime", i.Created);
        if (!i.Modified.isEmpty()) info.insert("lastModifiedDateTime", i.Modified);
        o.insert("fileSystemInfo", info);
    }
    if (i.Shared) o.insert("shared", QJsonObject{{"scope", "anonymous"}});
    // An item has either the "folder" or the "file" member, and this is what a client tells the
    // two apart by. The child count is a constant and is not worked out.
    if (i.Folder)
        o.insert("folder", QJsonObject{{"childCount", 0}});
    else
        o.insert("file", QJsonObject{{"mimeType", "application/octet-stream"}});
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Entry of the main server. The order of the checks is part of the behaviour: faults come before
// everything else, the addresses without a token before the token check, and narrow paths before
// the general ones they would also match.
HttpResponse MicrosoftGraphServer::Handle(const HttpRequest& Request) {
    std::function<void(const HttpRequest&)> hook;
    {
        std::lock_guard lock(FLock);
        // The hook is copied under the lock and called without it, so it may itself call the
        // methods that lock, for instance to change the mailbox just before the request is
        // answered.
        hook = FRequestHook;
    }
    if (hook) hook(Request);
    std::lock_guard lock(FLock);
    const QByteArray path = Request.Path();
    int exact = -1;
    // The first fault that fits is used up by one and the search ends. It has to end there, as
    // erasing makes the iterator invalid. With Times at 2 the fault strikes twice and is gone.
    for (auto it = FExactFaults.begin(); it != FExactFaults.end(); ++it) {
        if (it->Method != Request.Method || it->Path != path) continue;
        exact = int(it->Kind);
        if (--it->Times <= 0) FExactFaults.erase(it);
        break;
    }
    // The faults by prefix are asked only if no exact one struck, so one request never uses up
    // both. A negative number means no fault.
    if (const int fault = exact >= 0 ? exact : FFaults.Take(Request.Method, path); fault >= 0) {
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
            // The text breaks off inside the array, so the client's JSON parser has to fail on it.
            return HttpResponse::Text("{\"value\": [", "application/json; charset=utf-8");
        case Fault::SessionGone:
            return MGSError(404, "itemNotFound", QStringLiteral("The upload session was not found"));
        case Fault::BadGateway: {
            // A gateway's error page is HTML, which tests that the client does not rely on a JSON
            // body in errors.
            HttpResponse r = HttpResponse::Text("<html><body>Bad Gateway</body></html>", "text/html");
            r.Status = 502;
            return r;
        }
        case Fault::TooManyRequests: {
            HttpResponse r =
                MGSError(429, "TooManyRequests", QStringLiteral("Too many requests, retry later."));
            // The client is told to wait five seconds before it tries again.
            r.Headers.push_back({"Retry-After", "5"});
            return r;
        }
        case Fault::InvalidGrant:
            // The shape of the sign-in service's errors, where "error" is a text and not an object
            // as in Graph's own.
            return MGSJson(400,
                           QJsonObject{{"error", "invalid_grant"},
                                       {"error_description",
                                        "AADSTS70008: The provided authorization code or refresh token has "
                                        "expired.\r\nTrace ID: 0000\r\nCorrelation ID: 0000"}});
        }
    }

    // Has to come before the token check, since a client asks here for the token it does not have
    // yet.
    if (Request.Method == "POST" && path == "/common/oauth2/v2.0/token") return Token(Request);
    if (path.startsWith("/upload/session/")) {
        // While sessions live at another address, this server denies knowing them, so a client
        // that builds the address itself and ignores uploadUrl fails.
        if (FSessionsElsewhere || !FSessionURLBase.isEmpty())
            return MGSError(404, "itemNotFound", QStringLiteral("The upload session was not found"));
        return SessionRequest(Request, QString::fromUtf8(path.mid(16)));
    }
    // Copy monitors answer without a token, as the service's do.
    if (path.startsWith("/monitor/") && Request.Method == "GET") return Monitor(QString::fromUtf8(path.mid(9)));

    if (!Authorized(Request))
        return MGSError(401, "InvalidAuthenticationToken",
                        QStringLiteral("Access token is empty or invalid."));

    // Cutting off 7 characters removes "Bearer " from the header. A live token whose scopes belong
    // to another resource, such as one for the mail servers, is refused as having the wrong
    // audience; a token without recorded scopes passes.
    if (const auto scopes = FTokenScopes.find(QString::fromUtf8(Request.Header("Authorization").mid(7)));
        scopes != FTokenScopes.end() && MGSOtherResource(scopes->second))
        return MGSError(401, "InvalidAuthenticationToken", QStringLiteral("Invalid audience."));

    if (!path.startsWith("/v1.0/")) return MGSError(400, "BadRequest", QStringLiteral("Invalid version"));
    {
        // Has to be asked before the address is taken apart below: a search under approot starts
        // like an item address, and its rest would then be refused as an invalid request.
        bool handled = false;
        HttpResponse r = DriveRequest(Request, path, handled);
        if (handled) return r;
    }
    if (path == "/v1.0/me" && Request.Method == "GET") return Me();
    // Reads of collections: the list itself, its delta, then one item by id. Writes to them are
    // left to ResourceRequest.
    if (Request.Method == "GET") {
        const QString p = QString::fromUtf8(QByteArray::fromPercentEncoding(path));
        if (FCollections.count(p)) return CollectionRequest(Request, p, false);
        if (p.endsWith(QLatin1String("/delta")) && FCollections.count(p.chopped(6)))
            return CollectionRequest(Request, p.chopped(6), true);
        // One item of a collection by its id.
        const qsizetype slash = p.lastIndexOf(u'/');
        // The last segment is taken as the id and the part before it as the collection, again by
        // way of EventCollection. If that collection exists, the search ends here, with the item
        // or with 404.
        if (const auto c = FCollections.find(EventCollection(p.left(slash), p.mid(slash + 1)));
            slash > 0 && c != FCollections.end()) {
            const QString id = p.mid(slash + 1);
            for (const QJsonObject& item : c->second.Items)
                if (item.value("id").toString() == id) return MGSJson(200, item);
            return MGSError(404, "ErrorItemNotFound",
                            QStringLiteral("The specified object was not found in the store."));
        }
        // No calendar holds the event, so EventCollection gave the path back as it was. Without
        // this line the request would run on and end as an unsupported segment instead of a
        // missing item.
        if (p.left(slash) == QLatin1String("/v1.0/me/events"))
            return MGSError(404, "ErrorItemNotFound",
                            QStringLiteral("The specified object was not found in the store."));
    }
    // Comes after the reads above, so what is left for it are the photos and the POST, PATCH and
    // DELETE of collections.
    if (HttpResponse r; ResourceRequest(Request, path, r))
        return r;
    if (path == "/v1.0/search/query" && Request.Method == "POST") return Search(Request);
    if (path == "/v1.0/me/sendMail" && Request.Method == "POST") return SendMail(Request);
    if (path.startsWith("/v1.0/me/messages('") && Request.Method == "GET") {
        // The completion address of an attachment upload.
        const QString p = QString::fromUtf8(FormDecode(path));
        const QString aid = p.section(QStringLiteral("attachments('"), 1).section(QStringLiteral("')"), 0, 0);
        for (const Attachment& a : FAttachments)
            if (a.ID == aid) return MGSJson(200, AttachmentJSON(a));
        return MGSError(404, "ErrorItemNotFound", QStringLiteral("The specified object was not found in the store."));
    }
    if (path == "/v1.0/me/messages" && Request.Method == "POST") return ImportMessage(Request);
    // Has to stand before MessageRequest, which does not know "/send". The prefix has 18
    // characters and the tail 5, and what lies between is the message's id.
    if (path.startsWith("/v1.0/me/messages/") && path.endsWith("/send") && Request.Method == "POST")
        return SendMessage(QString::fromUtf8(FormDecode(path.mid(18, path.size() - 18 - 5))));
    if (path.startsWith("/v1.0/me/mailFolders")) return MailFolderRequest(Request, path.mid(20));
    if (path.startsWith("/v1.0/me/messages/")) return MessageRequest(Request, path.mid(18));
    // From here on the address is read piece by piece: rest begins behind "/v1.0" and gets shorter
    // with each part that is recognised.
    QByteArray rest = path.mid(5);
    const Item* item = nullptr;
    // Consumes the prefix if it is there and otherwise leaves rest alone, so the alternatives
    // below can be tried in turn.
    auto take = [&](const QByteArray& prefix) {
        if (!rest.startsWith(prefix)) return false;
        rest = rest.mid(prefix.size());
        return true;
    };
    // A segment ends at a slash or a colon. From "x1:/plan.txt:/content" it takes "x1" and leaves
    // ":/plan.txt:/content", the form that addresses a child by its name.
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
        // The drive named in the address has to be this one, in any letter case. Behind it the
        // same three kinds of item address are possible as under "/me/drive".
        const QString drive = takeSegment();
        if (drive.compare(DriveID(), Qt::CaseInsensitive) != 0)
            return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
        if (take("/special/approot"))
            item = Find(AppFolderID());
        else if (take("/root"))
            item = Find(QStringLiteral("D0C0FFEE00000001!1"));
        else if (take("/items/"))
            item = Find(takeSegment());
        else
            return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
    } else {
        return MGSError(400, "BadRequest", QStringLiteral("Unsupported segment type"));
    }
    if (!item) return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
    // A copy, because the handlers add to FItems and a pointer into it could then lead nowhere.
    const Item parent = *item;
    {
        // Takes the requests that act on the item itself. What it leaves over are the reading and
        // deleting of an item, its children, and new files addressed by name.
        bool handled = false;
        HttpResponse r = ItemRequest(Request, parent, rest, handled);
        if (handled) return r;
    }

    if (rest.isEmpty()) {
        if (Request.Method == "GET")
            return HttpResponse::Text(ItemJSON(parent), "application/json; charset=utf-8");
        if (Request.Method == "DELETE") {
            // The loop has to end right after the erase, which makes its iterator invalid.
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
    // A new file addressed through its parent: from ":/plan.txt:/content" the name is "plan.txt"
    // and rest becomes "/content". Without the second colon there is nothing to do with the name,
    // so the path is refused.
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

// Exchanges an authorization code or the current refresh token for a new access token. The checks
// run in a fixed order, and the first that fails decides the error.
HttpResponse MicrosoftGraphServer::Token(const HttpRequest& Request) {
    const auto form = FormParameters(Request.Body);
    auto value = [&](const char* key) { return FormValue(form, key); };
    auto oauthError = [](int status, const char* error, const char* description) {
        return MGSJson(status, QJsonObject{{"error", error}, {"error_description", description}});
    };
    // Checked before the code is looked at, so a request with a wrong client id does not use up a
    // code.
    if (value("client_id") != FClientID)
        return oauthError(400, "unauthorized_client",
                          "AADSTS700016: Application not found in the directory.");
    if (value("grant_type") == u"authorization_code") {
        // Erasing answers how many were removed, so a code that is unknown or was used already
        // gives 0 and is refused. The code is spent even if the redirect address then turns out to
        // be missing.
        if (!FCodes.erase(value("code")))
            return oauthError(
                400, "invalid_grant",
                "AADSTS70008: The provided authorization code or refresh token has expired due to "
                "inactivity.\r\nTrace ID: 0000\r\nCorrelation ID: 0000");
        if (value("redirect_uri").isEmpty())
            return oauthError(400, "invalid_request",
                              "AADSTS900144: The request body must contain 'redirect_uri'.");
    } else if (value("grant_type") != u"refresh_token")
        return oauthError(400, "unsupported_grant_type", "AADSTS70003");
    // Holds for both kinds of grant: without offline_access among the scopes no token is given at
    // all.
    if (!value("scope").split(u' ').contains(QStringLiteral("offline_access")))
        return oauthError(400, "invalid_scope", "AADSTS70011: The provided value for scope is not valid.");
    // Only the refresh token given out last is accepted. A client that goes on with an older one
    // gets invalid_grant.
    if (value("grant_type") == u"refresh_token" &&
        (value("refresh_token").isEmpty() || value("refresh_token") != FRefreshToken))
        return oauthError(400, "invalid_grant",
                          "AADSTS70000: The provided value for the 'refresh_token' is not valid.");
    const QString access = GrantAccessToken(QStringLiteral("EwB-access-"));
    // The scopes are remembered for each token. Handle uses them to refuse tokens meant for
    // another resource, and MailTokenIsLive to accept only those for the mail servers.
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
    // The token is the index of the first child to send, as in the other listings.
    if (const auto it = params.find("$skiptoken"); it != params.end()) start = it->second.toInt();
    std::vector<QJsonObject> children;
    for (const Item& i : FItems)
        if (i.ParentID == Parent.ID) children.push_back(QJsonDocument::fromJson(ItemJSON(i)).object());
    // The raw children come after the real ones and are paged together with them, so odd entries
    // can land on a later page.
    if (const auto raw = FRawChildren.find(Parent.ID); raw != FRawChildren.end())
        children.insert(children.end(), raw->second.begin(), raw->second.end());
    QJsonArray value;
    for (int i = start; i < int(children.size()) && i < start + FPageSize; ++i)
        value.append(children[size_t(i)]);
    QJsonObject answer{{"@odata.context", "https://graph.microsoft.com/v1.0/$metadata#Collection(driveItem)"},
                       {"value", value}};
    // The link repeats the path the client used, so a listing by way of approot goes on there.
    // Five children in pages of two give the tokens 2 and 4, and the third page has no link.
    if (start + FPageSize < int(children.size()))
        answer.insert("@odata.nextLink", FServer.URL(QString::fromUtf8(Path)) +
                                             QStringLiteral("?$skiptoken=%1").arg(start + FPageSize));
    return MGSJson(200, answer);
}

HttpResponse MicrosoftGraphServer::CreateFolder(const HttpRequest& Request, const Item& Parent) {
    const QJsonDocument body = QJsonDocument::fromJson(Request.Body);
    // A folder is asked for by the presence of "folder" in the body, whatever that member holds,
    // along with a name that is not empty.
    if (!body.isObject() || !body.object().contains("folder") ||
        body.object().value("name").toString().isEmpty())
        return MGSError(400, "invalidRequest", QStringLiteral("Invalid request"));
    const QString name = body.object().value("name").toString();
    // The default conflict behaviour is "fail".
    if (Child(Parent.ID, name))
        return MGSError(409, "nameAlreadyExists", QStringLiteral("The specified item name already exists."));
    FItems.push_back(MGSItem(NewID(), name, Parent.ID, true, {}));
    HttpResponse r = HttpResponse::Text(ItemJSON(FItems.back()), "application/json; charset=utf-8");
    r.Status = 201;
    return r;
}

// Writes a file by parent and name. An existing file is overwritten in place, keeps its id and is
// answered with 200; otherwise a new one is added and answered with 201. Folders are passed over
// in the comparison.
HttpResponse MicrosoftGraphServer::Store(const QString& ParentID, const QString& Name,
                                         const QByteArray& Content) {
    for (Item& i : FItems)
        if (i.ParentID == ParentID && i.Name.compare(Name, Qt::CaseInsensitive) == 0 && !i.Folder) {
            i.Content = Content;
            return HttpResponse::Text(ItemJSON(i), "application/json; charset=utf-8");
        }
    FItems.push_back(MGSItem(NewID(), Name, ParentID, false, Content));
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
    // The body may be missing, but if there is one it has to be a JSON object.
    if (!Request.Body.isEmpty() && !QJsonDocument::fromJson(Request.Body).isObject())
        return MGSError(400, "invalidRequest", QStringLiteral("Invalid request body"));
    const QString id = QStringLiteral("s%1").arg(FNextID++);
    // The -1 stands for a total length not known yet; the first fragment supplies it. The empty
    // item id means that the finished file is stored by parent and name. Nothing appears in the
    // drive before the last fragment has arrived.
    FSessions[id] = Session{Parent.ID, Name, {}, -1, {}, 0};
    return MGSJson(200, QJsonObject{{"uploadUrl", SessionURL(id)},
                                    {"expirationDateTime", "2030-01-01T00:00:00Z"},
                                    {"nextExpectedRanges", QJsonArray{"0-"}}});
}

// Takes a file in consecutive fragments. GET tells where to go on, DELETE gives up the session,
// PUT adds a fragment. Both servers use it, depending on where sessions are set to live.
HttpResponse MicrosoftGraphServer::SessionRequest(const HttpRequest& Request, const QString& SessionID) {
    const auto it = FSessions.find(SessionID);
    if (it == FSessions.end())
        return MGSError(404, "itemNotFound", QStringLiteral("The upload session was not found"));
    Session& s = it->second;
    // The next range starts at the number of bytes taken so far, with an open end. A client
    // resumes from this after a lost answer.
    auto status = [&](int code) {
        return MGSJson(code, QJsonObject{{"expirationDateTime", "2030-01-01T00:00:00Z"},
                                         {"nextExpectedRanges",
                                          QJsonArray{QStringLiteral("%1-").arg(s.Count)}}});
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
    // "bytes 0-327679/1000000" gives first 0, last 327679 and total 1000000. If the header is
    // missing or has another form, the three stay at -1 and the check below refuses them.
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
    // The range has to make sense by itself, match the number of bytes really sent, and name the
    // same total as the fragments before it.
    if (first < 0 || last < first || total <= 0 || last >= total || length != Request.Body.size() ||
        (s.Total >= 0 && total != s.Total))
        return MGSError(400, "invalidRange", QStringLiteral("The Content-Range header is not valid."));
    // Fragments are taken strictly in order. One that is sent again after it was counted gets 416,
    // which makes the client ask for the expected position.
    if (first != s.Count)
        return MGSError(416, "invalidRange",
                        QStringLiteral("The fragment does not start at the expected offset."));
    // Every fragment but the last is a multiple of 320 KiB.
    if (length > FLargestFragment || (last != total - 1 && length % MGSFragmentUnit != 0))
        return MGSError(400, "invalidRange", QStringLiteral("Fragments must be multiples of 320 KiB."));
    // State changes only from here on, after all checks, so a refused fragment leaves the session
    // as it was and can be sent again correctly.
    s.Total = total;
    // With keeping turned off only the count grows, so a test can upload a very large file without
    // the memory for it.
    if (FKeepUploads) s.Received += Request.Body;
    s.Count += length;
    FFragments.push_back(range);
    if (s.Count < total) {
        // The fragment has been counted, yet the client hears of a failure, as when an answer is
        // lost on the way. The value counts down over fragments that do not complete the file: 3
        // strikes on the third of them, and 0 turns it off.
        if (FFragmentAnswerLost > 0 && --FFragmentAnswerLost == 0)
            return MGSError(503, "serviceNotAvailable", QStringLiteral("Service unavailable"));
        // Names a position other than the real one for a number of answers. With 655360 bytes
        // taken and a skew of -327680 the client is told "327680-", while the session itself still
        // expects 655360.
        if (FRangeSkewTimes > 0) {
            --FRangeSkewTimes;
            return MGSJson(202, QJsonObject{{"expirationDateTime", "2030-01-01T00:00:00Z"},
                                            {"nextExpectedRanges",
                                             QJsonArray{QStringLiteral("%1-").arg(s.Count + FRangeSkew)}}});
        }
        // A range with an end. With 327680 bytes taken and a length of 100000 it is
        // "327680-427679"; if the file has only 400000 bytes, the minimum shortens it to
        // "327680-399999".
        if (FBoundedRanges > 0)
            return MGSJson(202, QJsonObject{{"expirationDateTime", "2030-01-01T00:00:00Z"},
                                            {"nextExpectedRanges",
                                             QJsonArray{QStringLiteral("%1-%2").arg(s.Count).arg(
                                                 std::min(s.Count + FBoundedRanges, total) - 1)}}});
        return status(202);
    }
    // A copy, because s refers to the entry that the next line erases.
    const Session done = s;
    FSessions.erase(it);
    // The session was opened on an existing item, so its content is replaced by id and a rename in
    // the meantime does no harm. If the item was deleted meanwhile, the answer is 404.
    if (!done.ItemID.isEmpty()) {
        for (Item& i : FItems)
            if (i.ID == done.ItemID) {
                i.Content = done.Received;
                // The -1 means that the size follows from the content. Without kept bytes the
                // counted length stands in for it.
                i.Size = FKeepUploads ? -1 : done.Count;
                return HttpResponse::Text(ItemJSON(i), "application/json; charset=utf-8");
            }
        return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
    }
    HttpResponse r = Store(done.ParentID, done.Name, done.Received);
    // Store has written an empty file in this case, so the true size is put in afterwards and the
    // answer's body is made anew. Its status, 200 or 201, stays.
    if (!FKeepUploads)
        for (Item& i : FItems)
            if (i.ParentID == done.ParentID && i.Name.compare(done.Name, Qt::CaseInsensitive) == 0 && !i.Folder) {
                i.Size = done.Count;
                r.Body = ItemJSON(i);
            }
    return r;
}

// --- More of the drive ---------------------------------------------------------

void MicrosoftGraphServer::SetItemContentType(const QString& ID, const QByteArray& ContentType) {
    std::lock_guard lock(FLock);
    for (Item& i : FItems)
        if (i.ID == ID) i.ContentType = ContentType;
}

void MicrosoftGraphServer::SetItemModified(const QString& ID, const QString& UTCText) {
    std::lock_guard lock(FLock);
    for (Item& i : FItems)
        if (i.ID == ID) i.LastModified = UTCText;
}

void MicrosoftGraphServer::SetContentShortBy(qint64 Bytes) {
    std::lock_guard lock(FLock);
    FContentShortBy = Bytes;
}

void MicrosoftGraphServer::SetContentRedirect(bool Redirect) {
    std::lock_guard lock(FLock);
    FContentRedirect = Redirect;
}

void MicrosoftGraphServer::SetQuota(quint64 Total, quint64 Used) {
    std::lock_guard lock(FLock);
    FQuotaTotal = Total;
    FQuotaUsed = Used;
}

void MicrosoftGraphServer::SetRootSiteDriveID(const QString& ID) {
    std::lock_guard lock(FLock);
    FRootSiteDriveID = ID;
}

void MicrosoftGraphServer::AddSharedItem(const QJsonObject& Item) {
    std::lock_guard lock(FLock);
    // Only the sharedWithMe listing shows these. They are given as raw JSON and are not items of
    // this drive.
    FShared.push_back(Item);
}

void MicrosoftGraphServer::AddRawChild(const QString& ParentID, const QJsonObject& Item) {
    std::lock_guard lock(FLock);
    // A raw child shows up in its parent's listing only; it is not in FItems, so it cannot be
    // fetched, changed or searched for.
    FRawChildren[ParentID].push_back(Item);
}

void MicrosoftGraphServer::SetCopyFails(bool Fails) {
    std::lock_guard lock(FLock);
    // The copy itself is still made; only the monitor reports a failure.
    FCopyFails = Fails;
}

void MicrosoftGraphServer::ExpireSessions() {
    std::lock_guard lock(FLock);
    // A client in the middle of an upload then gets 404 for its next fragment and has to open a
    // new session. Attachment sessions are not touched.
    FSessions.clear();
}

void MicrosoftGraphServer::SetSessionsElsewhere(bool Elsewhere) {
    std::lock_guard lock(FLock);
    // Moves the sessions to the second server, for addresses given out and for requests alike, so
    // fragments reach another host address than the rest.
    FSessionsElsewhere = Elsewhere;
}

void MicrosoftGraphServer::SetSessionURLBase(const QString& Base) {
    std::lock_guard lock(FLock);
    // A base set here goes in front of the session paths and has precedence over both servers.
    // Handle no longer answers sessions then; the second server does if SetSessionsElsewhere is on
    // as well.
    FSessionURLBase = Base;
}

void MicrosoftGraphServer::SetFragmentAnswerLost(int Nth) {
    std::lock_guard lock(FLock);
    FFragmentAnswerLost = Nth;
}

void MicrosoftGraphServer::SetRangeSkew(qint64 Bytes, int Times) {
    std::lock_guard lock(FLock);
    FRangeSkew = Bytes;
    FRangeSkewTimes = Times;
}

void MicrosoftGraphServer::SetBoundedRanges(qint64 Length) {
    std::lock_guard lock(FLock);
    FBoundedRanges = Length;
}

void MicrosoftGraphServer::SetKeepUploads(bool Keep) {
    std::lock_guard lock(FLock);
    FKeepUploads = Keep;
}

void MicrosoftGraphServer::SetLargestFragment(qint64 Bytes) {
    std::lock_guard lock(FLock);
    FLargestFragment = Bytes;
}

std::vector<QByteArray> MicrosoftGraphServer::ContentRanges() const {
    std::lock_guard lock(FLock);
    // One entry for each request for content, empty if it had no Range header. With redirects on,
    // a download leaves two: one from the request that is redirected and one from the request that
    // brings the bytes.
    return FContentRanges;
}

// The addresses made here and the checks in Handle and UploadRequest have to agree on where
// sessions live; change them together.
QString MicrosoftGraphServer::SessionURL(const QString& ID) const {
    const QString path = QStringLiteral("/upload/session/") + ID;
    if (!FSessionURLBase.isEmpty()) return FSessionURLBase + path;
    return FSessionsElsewhere ? FUploadServer.URL(path) : FServer.URL(path);
}

// Serves what concerns the drive as a whole: its description, the root site's drive, shared items
// and search. Handled is set first and taken back at the end, so each return in between counts as
// an answer.
HttpResponse MicrosoftGraphServer::DriveRequest(const HttpRequest& Request, const QByteArray& Path, bool& Handled) {
    Handled = true;
    if (Path == "/v1.0/me/drive" && Request.Method == "GET")
        return MGSJson(200, QJsonObject{{"id", DriveID()},
                                        {"driveType", "personal"},
                                        {"owner", QJsonObject{{"user", QJsonObject{{"displayName", FUserName},
                                                                                  {"id", "48d31887-5fad-4d73"}}}}},
                                        {"quota", QJsonObject{{"deleted", 0},
                                                              {"remaining", qint64(FQuotaTotal - FQuotaUsed)},
                                                              {"state", "normal"},
                                                              {"total", qint64(FQuotaTotal)},
                                                              {"used", qint64(FQuotaUsed)}}}});
    if (Path == "/v1.0/sites/root/drive" && Request.Method == "GET") {
        // Without an id the site has no drive, which is what the client then gets as 404.
        if (FRootSiteDriveID.isEmpty()) return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
        return MGSJson(200, QJsonObject{{"id", FRootSiteDriveID}, {"driveType", "documentLibrary"}});
    }
    if (Path == "/v1.0/me/drive/sharedWithMe" && Request.Method == "GET") {
        QJsonArray value;
        for (const QJsonObject& o : FShared)
            value.append(o);
        return MGSJson(200, QJsonObject{{"value", value}});
    }
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(Path));
    // Each search address goes with the item under which it looks: the whole drive below its root,
    // or the application's folder only.
    for (const auto& [prefix, top] : {std::pair{QStringLiteral("/v1.0/me/drive/search(q='"), QStringLiteral("D0C0FFEE00000001!1")},
                                      std::pair{QStringLiteral("/v1.0/me/drive/special/approot/search(q='"), AppFolderID()}}) {
        if (!decoded.startsWith(prefix) || !decoded.endsWith(QLatin1String("')")) || Request.Method != "GET") continue;
        // The closing quote and bracket are the two characters taken off the end besides the
        // prefix.
        QString text = decoded.mid(prefix.size(), decoded.size() - prefix.size() - 2);
        // A quote within the text has to be doubled. A single one is a syntax error, so a client
        // that forgets to double it is caught: "it's" fails, while "it''s" passes and is searched
        // for as "it's".
        if (text.contains(QRegularExpression(QStringLiteral("(^|[^'])'([^']|$)"))))
            return MGSError(400, "invalidRequest", QStringLiteral("Syntax error in the query"));
        text.replace(QStringLiteral("''"), QStringLiteral("'"));
        // Climbs from the item's parent upwards until it meets the top or runs out of parents. The
        // top itself is not among the results, as the climb starts at the parent.
        auto below = [&](const Item& i) {
            for (const Item* p = Find(i.ParentID); p; p = Find(p->ParentID))
                if (p->ID == top) return true;
            return false;
        };
        QJsonArray value;
        for (const Item& i : FItems)
            if (below(i) && i.Name.contains(text, Qt::CaseInsensitive))
                value.append(QJsonDocument::fromJson(ItemJSON(i)).object());
        return MGSJson(200, QJsonObject{{"value", value}});
    }
    Handled = false;
    return {};
}

HttpResponse MicrosoftGraphServer::Content(const HttpRequest& Request, const Item& Target) {
    if (Target.Folder) return MGSError(400, "invalidRequest", QStringLiteral("A folder has no content"));
    // Noted before anything is decided, so requests that are redirected or refused for their range
    // are in the list too.
    FContentRanges.push_back(Request.Header("Range"));
    // Sends the client to the second server with a key in the query. UploadRequest asks for that
    // key and refuses a bearer token, so the client must not carry its header along.
    if (FContentRedirect) {
        HttpResponse r;
        r.Status = 302;
        r.Headers.push_back({"Location", FUploadServer.URL(QStringLiteral("/download/") + Target.ID).toUtf8() +
                                             "?tempauth=t0ps3cr3t"});
        return r;
    }
    QByteArray body = Target.Content;
    HttpResponse r;
    const QByteArray range = Request.Header("Range");
    if (range.startsWith("bytes=")) {
        const QByteArray span = range.mid(6);
        const qsizetype dash = span.indexOf('-');
        const qint64 total = body.size();
        const qint64 from = span.left(dash).toLongLong();
        // An open end or one beyond the file means the last byte: for a file of 50 bytes,
        // "bytes=10-" and "bytes=10-99" both run from 10 to 49.
        const qint64 to = dash + 1 < span.size() ? std::min(span.mid(dash + 1).toLongLong(), total - 1) : total - 1;
        if (from >= total || to < from) {
            r.Status = 416;
            r.Headers.push_back({"Content-Range", "bytes */" + QByteArray::number(total)});
            return r;
        }
        body = body.mid(from, to - from + 1);
        r.Status = 206;
        r.Headers.push_back({"Content-Range", "bytes " + QByteArray::number(from) + '-' + QByteArray::number(to) +
                                                  '/' + QByteArray::number(total)});
    }
    r.Headers.push_back({"Content-Type", Target.ContentType});
    if (FContentShortBy > 0) {
        // The whole length is announced; the connection ends early.
        r.Headers.push_back({"Content-Length", QByteArray::number(body.size())});
        // The length announced is that of the requested part, so the cut works for a resumed
        // download too. The minimum keeps it within the body.
        body.chop(std::min<qint64>(FContentShortBy, body.size()));
    }
    r.Body = body;
    return r;
}

// Copies an item with all that lies below it. Source must not refer into FItems, because adding
// the copy may move the list; the callers pass copies of their own.
QString MicrosoftGraphServer::CopyItem(const Item& Source, const QString& ParentID, const QString& Name) {
    Item copy = Source;
    copy.ID = NewID();
    copy.ParentID = ParentID;
    copy.Name = Name;
    // A share belongs to the original, so the copy starts without one.
    copy.Shared = false;
    FItems.push_back(copy);
    // The children are gathered before the first of them is copied, since the recursion adds to
    // the list that is being walked here.
    std::vector<Item> children;
    for (const Item& i : FItems)
        if (i.ParentID == Source.ID) children.push_back(i);
    for (const Item& child : children)
        CopyItem(child, copy.ID, child.Name);
    return copy.ID;
}

HttpResponse MicrosoftGraphServer::Monitor(const QString& ID) {
    const auto it = FMonitors.find(ID);
    if (it == FMonitors.end()) return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
    // The first poll reports progress and later ones the end, so a client has to poll at least
    // twice. The copy is in the drive already at that point.
    if (it->second.Polls++ == 0)
        return MGSJson(202, QJsonObject{{"operation", "ItemCopy"}, {"percentageComplete", 50.0}, {"status", "inProgress"}});
    if (FCopyFails) return MGSJson(200, QJsonObject{{"operation", "ItemCopy"}, {"status", "failed"}});
    return MGSJson(200, QJsonObject{{"operation", "ItemCopy"},
                                    {"percentageComplete", 100.0},
                                    {"resourceId", it->second.ResourceID},
                                    {"status", "completed"}});
}

// Acts on one item that Handle has found. Target is a copy, so changes have to be written to the
// entry in FItems that has the same id.
HttpResponse MicrosoftGraphServer::ItemRequest(const HttpRequest& Request, const Item& Target, const QByteArray& Rest,
                                               bool& Handled) {
    Handled = true;
    const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
    auto resolveParent = [&](QString id) {
        // The word "root" is accepted in place of the root's id when a parent is named.
        if (id == QLatin1String("root")) id = QStringLiteral("D0C0FFEE00000001!1");
        return Find(id);
    };
    if (Rest.isEmpty() && Request.Method == "PATCH") {
        // The changes are collected in a copy and written back only after all checks, so a refused
        // PATCH changes nothing, even if its name was fine and only its new parent was wrong.
        Item changed = Target;
        if (body.contains("name")) changed.Name = body.value("name").toString();
        if (body.contains("parentReference")) {
            const QJsonObject ref = body.value("parentReference").toObject();
            if (ref.contains("driveId") && ref.value("driveId").toString().compare(DriveID(), Qt::CaseInsensitive) != 0)
                return MGSError(400, "invalidRequest", QStringLiteral("Moves between drives are not supported"));
            const Item* parent = resolveParent(ref.value("id").toString());
            if (!parent || !parent->Folder) return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
            changed.ParentID = parent->ID;
        }
        if (body.contains("fileSystemInfo")) {
            const QJsonObject info = body.value("fileSystemInfo").toObject();
            if (info.contains("createdDateTime")) changed.Created = info.value("createdDateTime").toString();
            if (info.contains("lastModifiedDateTime")) changed.Modified = info.value("lastModifiedDateTime").toString();
        }
        // The item itself may be found under its new name, for instance when "plan.txt" becomes
        // "Plan.txt"; that is no conflict.
        if (const Item* other = Child(changed.ParentID, changed.Name); other && other->ID != Target.ID)
            return MGSError(409, "nameAlreadyExists", QStringLiteral("The specified item name already exists."));
        for (Item& i : FItems)
            if (i.ID == Target.ID) {
                i = changed;
                return HttpResponse::Text(ItemJSON(i), "application/json; charset=utf-8");
            }
    }
    if (Rest == "/content" && Request.Method == "GET") return Content(Request, Target);
    if (Rest == "/content" && Request.Method == "PUT") {
        if (Request.Body.size() > MGSSimpleUploadLimit)
            return MGSError(413, "requestTooLarge", QStringLiteral("Use an upload session for files larger than 4 MB."));
        for (Item& i : FItems)
            if (i.ID == Target.ID) {
                i.Content = Request.Body;
                // Undoes a size left by an upload without kept bytes, since the content is real
                // again.
                i.Size = -1;
                return HttpResponse::Text(ItemJSON(i), "application/json; charset=utf-8");
            }
    }
    if (Rest == "/createUploadSession" && Request.Method == "POST") {
        const QString id = QStringLiteral("s%1").arg(FNextID++);
        // The item's id makes the last fragment replace this item's content instead of storing by
        // parent and name.
        FSessions[id] = Session{Target.ParentID, Target.Name, {}, -1, Target.ID, 0};
        return MGSJson(200, QJsonObject{{"uploadUrl", SessionURL(id)},
                                        {"expirationDateTime", "2030-01-01T00:00:00Z"},
                                        {"nextExpectedRanges", QJsonArray{"0-"}}});
    }
    // Answers with 202 and the address of a monitor rather than the new item, so the client learns
    // the copy's id only from there. A name already taken in the target folder is refused before
    // anything is copied.
    if (Rest == "/copy" && Request.Method == "POST") {
        const QJsonObject ref = body.value("parentReference").toObject();
        const Item* parent = resolveParent(ref.value("id").toString());
        if (!parent || !parent->Folder) return MGSError(400, "invalidRequest", QStringLiteral("Invalid parent"));
        QString name = body.contains("name") ? body.value("name").toString() : Target.Name;
        if (Child(parent->ID, name))
            return MGSError(409, "nameAlreadyExists", QStringLiteral("The specified item name already exists."));
        const QString copy = CopyItem(Target, parent->ID, name);
        const QString monitor = QStringLiteral("m%1").arg(FNextID++);
        FMonitors[monitor] = CopyMonitor{copy, 0};
        HttpResponse r;
        r.Status = 202;
        r.Headers.push_back({"Location", FServer.URL(QStringLiteral("/monitor/") + monitor).toUtf8()});
        return r;
    }
    if (Rest == "/createLink" && Request.Method == "POST") {
        const QString type = body.value("type").toString();
        if (type != QLatin1String("view") && type != QLatin1String("edit"))
            return MGSError(400, "invalidRequest", QStringLiteral("Invalid link type"));
        // From now on ItemJSON shows the "shared" member for this item.
        for (Item& i : FItems)
            if (i.ID == Target.ID) i.Shared = true;
        return MGSJson(201, QJsonObject{{"id", "link-" + Target.ID},
                                        {"roles", QJsonArray{type == QLatin1String("edit") ? "write" : "read"}},
                                        {"link", QJsonObject{{"type", type},
                                                             {"scope", body.value("scope").toString()},
                                                             {"webUrl", "https://1drv.ms/" + type.left(1) + "/s!" + Target.ID}}}});
    }
    Handled = false;
    return {};
}

// --- The mailbox ---------------------------------------------------------------

void MicrosoftGraphServer::FillEnvelope(MailMessage& m) const {
    // Fills in what listings show from the header of the MIME text, so tests give a message only
    // once and as text.
    const QByteArray head = m.MIME.left(m.MIME.indexOf("\r\n\r\n"));
    auto header = [&](const QByteArray& name) {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':')) return QString::fromUtf8(line.mid(name.size() + 1).trimmed());
        return QString();
    };
    m.Subject = header("Subject");
    m.InternetMessageId = header("Message-ID");
    const QString from = header("From");
    // With a "<" the text before it is the name, without its quotes, and the text up to ">" the
    // address. Otherwise the whole value is the address and no name is set.
    const qsizetype lt = from.indexOf(u'<');
    if (lt >= 0) {
        m.FromName = from.left(lt).trimmed().remove(u'"');
        m.FromAddress = from.mid(lt + 1).section(u'>', 0, 0).trimmed();
    } else {
        m.FromAddress = from;
    }
    m.To = header("To");
}

std::vector<MicrosoftGraphServer::MailFolder> MicrosoftGraphServer::MailFolders() const {
    std::lock_guard lock(FLock);
    return FMailFolders;
}

// Finds a folder by its id or by its well-known name in any letter case, but not by the name it
// displays. Folders without a well-known name are matched by id alone, so an empty text does not
// find them. The pointer is void once folders are added or erased.
MicrosoftGraphServer::MailFolder* MicrosoftGraphServer::FindMailFolder(const QString& IDOrName) {
    for (MailFolder& f : FMailFolders)
        if (f.ID == IDOrName || (!f.WellKnown.isEmpty() && f.WellKnown.compare(IDOrName, Qt::CaseInsensitive) == 0))
            return &f;
    return nullptr;
}

QString MicrosoftGraphServer::MailFolderID(const QString& WellKnownOrName) const {
    std::lock_guard lock(FLock);
    // For tests, which know a folder by its well-known or its displayed name. Letter case counts
    // here, and the first match wins.
    for (const MailFolder& f : FMailFolders)
        if (f.WellKnown == WellKnownOrName || f.Name == WellKnownOrName) return f.ID;
    return {};
}

QString MicrosoftGraphServer::AddMailFolder(const QString& Name, const QString& ParentID) {
    std::lock_guard lock(FLock);
    const QString id = QStringLiteral("AAMkU%1=").arg(FNextID++);
    // An empty parent means the mailbox's root. The new folder has no well-known name.
    FMailFolders.push_back({id, Name, ParentID.isEmpty() ? FMailFolders.front().ID : ParentID, QString()});
    return id;
}

void MicrosoftGraphServer::RemoveMailFolder(const QString& ID) {
    std::lock_guard lock(FLock);
    // Collects the folder and all below it. A child may stand before its parent in the list, so
    // the passes are repeated until one finds nothing new; a single pass could miss grandchildren.
    std::set<QString> gone{ID};
    for (bool more = true; more;) {
        more = false;
        for (const MailFolder& f : FMailFolders)
            if (gone.count(f.ParentID) && !gone.count(f.ID)) more = gone.insert(f.ID).second;
    }
    std::erase_if(FMailFolders, [&](const MailFolder& f) { return gone.count(f.ID) > 0; });
    // The messages go with their folders and leave no removal entries.
    std::erase_if(FMailMessages, [&](const MailMessage& m) { return gone.count(m.FolderID) > 0; });
}

QString MicrosoftGraphServer::AddMailMessage(const QString& FolderID, const QByteArray& MIME, bool IsRead,
                                             const QString& Received) {
    std::lock_guard lock(FLock);
    MailMessage m;
    m.ID = QStringLiteral("AAMkM%1=").arg(FNextID++);
    m.MIME = MIME;
    m.FolderID = FolderID;
    m.IsRead = IsRead;
    // Without a time given the message keeps the default of its type.
    if (!Received.isEmpty()) m.Received = Received;
    // Each message gets the next change number, so a client that holds an older delta link finds
    // it as new.
    m.Seq = ++FSeq;
    FillEnvelope(m);
    FMailMessages.push_back(m);
    return m.ID;
}

// The pointer leads into FMailMessages, so it is good only until a message is added or erased.
// Null means there is no such id.
MicrosoftGraphServer::MailMessage* MicrosoftGraphServer::FindMessage(const QString& ID) {
    for (MailMessage& m : FMailMessages)
        if (m.ID == ID) return &m;
    return nullptr;
}

MicrosoftGraphServer::MailMessage MicrosoftGraphServer::FindMailMessage(const QString& ID) const {
    std::lock_guard lock(FLock);
    for (const MailMessage& m : FMailMessages)
        if (m.ID == ID) return m;
    // An unknown id gives an empty message, which tests recognise by its empty id.
    return {};
}

std::vector<MicrosoftGraphServer::MailMessage> MicrosoftGraphServer::FolderMessages(const QString& FolderID) const {
    std::lock_guard lock(FLock);
    std::vector<MailMessage> out;
    for (const MailMessage& m : FMailMessages)
        if (m.FolderID == FolderID) out.push_back(m);
    return out;
}

void MicrosoftGraphServer::SetMailRead(const QString& ID, bool Read) {
    std::lock_guard lock(FLock);
    // An unknown id is ignored. For a known one the new change number is what makes the next delta
    // query report the message; without it the change would be invisible to a syncing client.
    if (MailMessage* m = FindMessage(ID)) {
        m->IsRead = Read;
        m->Seq = ++FSeq;
    }
}

void MicrosoftGraphServer::SetMailSubject(const QString& ID, const QString& Subject) {
    std::lock_guard lock(FLock);
    if (MailMessage* m = FindMessage(ID)) {
        m->Subject = Subject;
        m->Seq = ++FSeq;
    }
}

void MicrosoftGraphServer::SetMailFlagged(const QString& ID, bool Flagged) {
    std::lock_guard lock(FLock);
    if (MailMessage* m = FindMessage(ID)) {
        m->Flagged = Flagged;
        m->Seq = ++FSeq;
    }
}

void MicrosoftGraphServer::RecordRemoval(const MailMessage& m) {
    // Keeps the folder the message leaves, because removals are reported by folder. It has to be
    // called before the message is erased.
    FRemovals.push_back({m.FolderID, m.ID, ++FSeq});
}

void MicrosoftGraphServer::RemoveMailMessage(const QString& ID) {
    std::lock_guard lock(FLock);
    for (auto it = FMailMessages.begin(); it != FMailMessages.end(); ++it)
        if (it->ID == ID) {
            RecordRemoval(*it);
            FMailMessages.erase(it);
            return;
        }
}

void MicrosoftGraphServer::ExpireDeltaTokens() {
    std::lock_guard lock(FLock);
    // Raises the counter and makes it the lowest number accepted. With FSeq at 10 the floor
    // becomes 11: a token "dt.10" is refused with 410, while a link made from now on says "dt.11"
    // or more and works.
    FDeltaFloor = ++FSeq;
}

void MicrosoftGraphServer::SetListSizes(bool WithSizes) {
    std::lock_guard lock(FLock);
    FListSizes = WithSizes;
}

QJsonObject MicrosoftGraphServer::MailFolderJSON(const MailFolder& f) const {
    // The counts are worked out anew for each answer, so they cannot go stale. Only direct
    // children and the folder's own messages are counted, not those further down.
    int children = 0, total = 0, unread = 0;
    for (const MailFolder& c : FMailFolders) children += c.ParentID == f.ID ? 1 : 0;
    for (const MailMessage& m : FMailMessages)
        if (m.FolderID == f.ID) {
            ++total;
            unread += m.IsRead ? 0 : 1;
        }
    return QJsonObject{{"id", f.ID},
                       {"displayName", f.Name},
                       {"parentFolderId", f.ParentID},
                       {"childFolderCount", children},
                       {"unreadItemCount", unread},
                       {"totalItemCount", total},
                       {"isHidden", false}};
}

QJsonObject MicrosoftGraphServer::MessageJSON(const MailMessage& m, bool WithSize, bool WithBody) const {
    auto address = [](const QString& name, const QString& mail) {
        // An address without a name shows the address in both places, so the name is not empty.
        return QJsonObject{{"emailAddress", QJsonObject{{"name", name.isEmpty() ? mail : name}, {"address", mail}}}};
    };
    QJsonArray to;
    // To is kept as one text with commas between the addresses, and is split for the answer.
    for (const QString& a : m.To.split(u',', Qt::SkipEmptyParts)) to.append(address(QString(), a.trimmed()));
    QJsonObject o{{"id", m.ID},
                  {"subject", m.Subject},
                  {"internetMessageId", m.InternetMessageId},
                  {"isRead", m.IsRead},
                  {"createdDateTime", m.Received},
                  {"receivedDateTime", m.Received},
                  {"sentDateTime", m.Received},
                  {"parentFolderId", m.FolderID},
                  {"flag", QJsonObject{{"flagStatus", m.Flagged ? "flagged" : "notFlagged"}}},
                  {"from", address(m.FromName, m.FromAddress)},
                  {"toRecipients", to}};
    QJsonArray cc;
    for (const QString& a : m.Cc) cc.append(address(QString(), a));
    o.insert("ccRecipients", cc);
    o.insert("categories", QJsonArray::fromStringList(m.Categories));
    o.insert("isDraft", m.IsDraft);
    // Left out when there are none, rather than sent as an empty list.
    if (!m.Headers.isEmpty()) o.insert("internetMessageHeaders", m.Headers);
    // Worked out from the attachment list, so adding or deleting an attachment shows at once,
    // without a mark on the message to keep up to date.
    bool attached = false;
    for (const Attachment& a : FAttachments) attached = attached || a.MessageID == m.ID;
    o.insert("hasAttachments", attached);
    if (WithBody) o.insert("body", QJsonObject{{"contentType", m.BodyType}, {"content", m.Body}});
    // The size of the MIME text, as a string as extended properties have it, and only when the
    // request asked for it.
    if (WithSize)
        o.insert("singleValueExtendedProperties",
                 QJsonArray{QJsonObject{{"id", "Long 0xe08"}, {"value", QString::number(m.MIME.size())}}});
    return o;
}

// Serves the folders and, by way of MessageListing and CreateMessage, the messages in them. Rest
// is what follows "/mailFolders".
HttpResponse MicrosoftGraphServer::MailFolderRequest(const HttpRequest& Request, QByteArray Rest) {
    // Rest: "", "/{id}", "/{id}/childFolders", "/{id}/move", "/{id}/messages", "/{id}/messages/delta".
    const QString root = FMailFolders.front().ID;
    QString id;
    QByteArray tail;
    if (Rest.startsWith('/')) {
        // From "/inbox/messages/delta" the id is "inbox" and the tail "/messages/delta". The
        // search starts at 1 to step over the leading slash; a length of -1 takes everything to
        // the end.
        const qsizetype slash = Rest.indexOf('/', 1);
        id = QString::fromUtf8(FormDecode(Rest.mid(1, slash < 0 ? -1 : slash - 1)));
        tail = slash < 0 ? QByteArray() : Rest.mid(slash);
    }
    // A POST without an id creates a folder at the top level, so it is treated as one to the
    // root's children. Other requests without an id find no folder and get 404.
    if (id.isEmpty() && Request.Method == "POST") id = root, tail = "/childFolders";
    MailFolder* folder = FindMailFolder(id);
    if (!folder)
        return MGSError(404, "ErrorItemNotFound", QStringLiteral("The specified object was not found in the store."));
    // From here on the real id is used, even if the address had a well-known name: parents and
    // messages are stored under real ids. As a copy it also stays good when the list changes.
    const QString folderID = folder->ID;
    if (tail.isEmpty() && Request.Method == "GET") return MGSJson(200, MailFolderJSON(*folder));
    if (tail.isEmpty() && Request.Method == "PATCH") {
        const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
        if (body.contains("displayName")) folder->Name = body.value("displayName").toString();
        return MGSJson(200, MailFolderJSON(*folder));
    }
    if (tail.isEmpty() && Request.Method == "DELETE") {
        // Gathers the whole branch in repeated passes, as RemoveMailFolder does, here with the
        // lock already held.
        std::set<QString> gone{folderID};
        for (bool more = true; more;) {
            more = false;
            for (const MailFolder& f : FMailFolders)
                if (gone.count(f.ParentID) && !gone.count(f.ID)) more = gone.insert(f.ID).second;
        }
        std::erase_if(FMailFolders, [&](const MailFolder& f) { return gone.count(f.ID) > 0; });
        std::erase_if(FMailMessages, [&](const MailMessage& m) { return gone.count(m.FolderID) > 0; });
        HttpResponse r;
        r.Status = 204;
        return r;
    }
    if (tail == "/move" && Request.Method == "POST") {
        // The destination may be a well-known name such as "inbox", so it is looked up and its
        // real id stored.
        const QString target = QJsonDocument::fromJson(Request.Body).object().value("destinationId").toString();
        MailFolder* parent = FindMailFolder(target);
        if (!parent) return MGSError(404, "ErrorItemNotFound", QStringLiteral("The destination was not found."));
        const QString parentID = parent->ID;
        folder = FindMailFolder(folderID);
        folder->ParentID = parentID;
        return MGSJson(201, MailFolderJSON(*folder));
    }
    if (tail == "/childFolders" && Request.Method == "POST") {
        const QJsonDocument body = QJsonDocument::fromJson(Request.Body);
        const QString name = body.object().value("displayName").toString();
        if (!body.isObject() || name.isEmpty())
            return MGSError(400, "ErrorInvalidRequest", QStringLiteral("The folder name is missing."));
        // Names are unique among the children of one folder, in any letter case; the same name
        // elsewhere is allowed.
        for (const MailFolder& f : FMailFolders)
            if (f.ParentID == folderID && f.Name.compare(name, Qt::CaseInsensitive) == 0)
                return MGSError(409, "ErrorFolderExists", QStringLiteral("A folder with the specified name already exists."));
        const QString newID = QStringLiteral("AAMkU%1=").arg(FNextID++);
        FMailFolders.push_back({newID, name, folderID, QString()});
        return MGSJson(201, MailFolderJSON(FMailFolders.back()));
    }
    if (tail == "/childFolders" && Request.Method == "GET") {
        const auto params = FormParameters(Request.Query());
        // Keeps $top between 1 and the server's page size: with 50 as the page size, a $top of 500
        // gives 50 and one of 0 gives 1.
        const int top = std::min(FPageSize, std::max(1, FormValue(params, "$top").isEmpty() ? FPageSize : FormValue(params, "$top").toInt()));
        const int skip = FormValue(params, "$skip").toInt();
        QJsonArray page;
        int index = 0, total = 0;
        for (const MailFolder& f : FMailFolders) {
            if (f.ParentID != folderID) continue;
            // Counting goes on after the page is full, since the total decides whether a next link
            // is needed.
            ++total;
            if (index++ < skip || page.size() >= top) continue;
            page.append(MailFolderJSON(f));
        }
        // Lets a page name its first child twice, to test a client that must not list or create a
        // folder two times.
        if (FRepeatFirstChild && !page.isEmpty()) page.append(page.first());
        QJsonObject o{{"value", page}};
        if (skip + page.size() < total)
            o.insert("@odata.nextLink",
                     // One arg call: the encoded id's "%3D" must not be taken for a marker.
                     FServer.URL(QStringLiteral("/v1.0/me/mailFolders/%1/childFolders?$top=%2&$skip=%3")
                                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(folderID)), QString::number(top),
                                          QString::number(skip + page.size()))));
        return MGSJson(200, o);
    }
    if (tail == "/messages" && Request.Method == "POST") return CreateMessage(Request, folderID);
    if (tail == "/copy" && Request.Method == "POST") {
        const QString target = QJsonDocument::fromJson(Request.Body).object().value("destinationId").toString();
        MailFolder* parent = FindMailFolder(target);
        if (!parent) return MGSError(404, "ErrorItemNotFound", QStringLiteral("The destination was not found."));
        const QString parentID = parent->ID;
        // A copy, because NewFolderCopy adds to the list that the found folder lies in. Only
        // folders are copied, not the messages in them.
        const MailFolder source = *FindMailFolder(folderID);
        const QString copyID = NewFolderCopy(source, parentID);
        return MGSJson(201, MailFolderJSON(*FindMailFolder(copyID)));
    }
    if (tail == "/messages" && Request.Method == "GET") return MessageListing(Request, folderID, false);
    if (tail == "/messages/delta" && Request.Method == "GET") return MessageListing(Request, folderID, true);
    return MGSError(400, "BadRequest", QStringLiteral("Unsupported mail folder request"));
}

// Listings and delta queries page by $skip; a delta's state rides in
// $deltatoken (the change number it starts after) and in the next links.
HttpResponse MicrosoftGraphServer::MessageListing(const HttpRequest& Request, const QString& FolderID, bool Delta) {
    const auto params = FormParameters(Request.Query());
    // The server's page size alone counts for messages; $top is not read.
    const int top = FPageSize;
    const int skip = FormValue(params, "$skip").toInt();
    qint64 after = 0;
    const QString token = FormValue(params, "$deltatoken");
    // "latest" (or "*") asks for no entries, only the newest link.
    const bool latest = Delta && (token == u"latest" || token == u"*");
    // With the newest number as the start no message qualifies, and the answer consists of the
    // delta link.
    if (latest) after = FSeq;
    if (Delta && !token.isEmpty() && !latest) {
        bool ok = false;
        // "dt.15" is split at the dot and means changes after number 15. A wrong form, or a number
        // below the floor set by ExpireDeltaTokens, gives 410, so the client has to read the
        // folder anew.
        after = token.section(u'.', 1).toLongLong(&ok);
        if (!ok || token.section(u'.', 0, 0) != QLatin1String("dt") || after < FDeltaFloor)
            return MGSError(410, "SyncStateNotFound", QStringLiteral("The sync state generation is not valid."));
    }
    // Sizes are given in plain listings only, if the query asks for the property and the server is
    // set to supply them. With the setting off, a client has to cope without sizes.
    const bool withSize = !Delta && FListSizes && Request.Query().toUpper().contains("0X0E08");
    const QString select = FormValue(params, "$select");
    // Without $select the whole message is sent, body included; with it the body comes only if it
    // is named.
    const bool withBody = select.isEmpty() || select.split(u',').contains(QLatin1String("body"));
    // Only the page's own entries are made into JSON.
    std::vector<const MailMessage*> messages;
    for (const MailMessage& m : FMailMessages)
        if (m.FolderID == FolderID && (!Delta || m.Seq > after)) messages.push_back(&m);
    std::vector<const Removal*> removals;
    // A first delta query lists what is there and has no removals to report. A moved message
    // appears here in its old folder and as a new message in the other.
    if (Delta && after > 0)
        for (const Removal& r : FRemovals)
            if (r.FolderID == FolderID && r.Seq > after) removals.push_back(&r);
    // Messages and removals form one list for paging, messages first. With three messages and two
    // removals, index 4 is the second removal.
    const qsizetype total = qsizetype(messages.size() + removals.size());
    QJsonArray page;
    for (qsizetype i = skip; i < total && page.size() < top; ++i) {
        if (i < qsizetype(messages.size())) {
            page.append(MessageJSON(*messages[size_t(i)], withSize, withBody));
        } else {
            const Removal& r = *removals[size_t(i - qsizetype(messages.size()))];
            page.append(QJsonObject{{"id", r.ID}, {"@removed", QJsonObject{{"reason", "deleted"}}}});
        }
    }
    QJsonObject o{{"value", page}};
    const QString base = QStringLiteral("/v1.0/me/mailFolders/%1/messages").arg(QString::fromLatin1(QUrl::toPercentEncoding(FolderID)));
    // The link carries everything the next page needs: the position, the delta token and the wish
    // for sizes. Without the token the next page would filter differently and its positions would
    // no longer fit.
    if (skip + page.size() < total) {
        QString next = base + (Delta ? QStringLiteral("/delta?") : QStringLiteral("?")) +
                       QStringLiteral("$skip=%1").arg(skip + page.size());
        if (Delta && !token.isEmpty()) next += QStringLiteral("&$deltatoken=") + token;
        if (withSize) next += QStringLiteral("&$expand=0x0E08");
        o.insert("@odata.nextLink", FServer.URL(next));
    } else if (Delta) {
        // Given on the last page only. The newest change number becomes the start of the client's
        // next query.
        o.insert("@odata.deltaLink", FServer.URL(base + QStringLiteral("/delta?$deltatoken=dt.%1").arg(FSeq)));
    }
    return MGSJson(200, o);
}

HttpResponse MicrosoftGraphServer::MessageRequest(const HttpRequest& Request, QByteArray Rest) {
    const qsizetype slash = Rest.indexOf('/');
    // The message's id reaches to the first slash and the rest says what to do with it; without a
    // slash the request is for the message itself.
    const QString id = QString::fromUtf8(FormDecode(slash < 0 ? Rest : Rest.left(slash)));
    const QByteArray tail = slash < 0 ? QByteArray() : Rest.mid(slash);
    MailMessage* m = FindMessage(id);
    if (!m) return MGSError(404, "ErrorItemNotFound", QStringLiteral("The specified object was not found in the store."));
    // The original MIME text, unchanged by later edits of subject or marks, which are kept beside
    // it.
    if (tail == "/$value" && Request.Method == "GET") return HttpResponse::Text(m->MIME, "text/plain");
    if (tail.startsWith("/attachments")) return AttachmentRequest(Request, *m, tail);
    if (tail.isEmpty() && Request.Method == "GET") {
        const auto params = FormParameters(Request.Query());
        const QString select = FormValue(params, "$select");
        return MGSJson(200, MessageJSON(*m, Request.Query().toUpper().contains("0X0E08"),
                                        select.isEmpty() || select.split(u',').contains(QLatin1String("body"))));
    }
    if (tail.isEmpty() && Request.Method == "PATCH") {
        const QJsonDocument body = QJsonDocument::fromJson(Request.Body);
        if (!body.isObject()) return MGSError(400, "ErrorInvalidRequest", QStringLiteral("Invalid JSON."));
        // Only the members present in the body are changed, so a client can set the read mark
        // without sending the rest.
        ApplyMessageJSON(*m, body.object());
        m->Seq = ++FSeq;
        return MGSJson(200, MessageJSON(*m, false));
    }
    if (tail.isEmpty() && Request.Method == "DELETE") {
        RecordRemoval(*m);
        // Compares with the id from the address and not through m, which points into the list that
        // is being changed here.
        std::erase_if(FMailMessages, [&](const MailMessage& x) { return x.ID == id; });
        HttpResponse r;
        r.Status = 204;
        return r;
    }
    if ((tail == "/move" || tail == "/copy") && Request.Method == "POST") {
        const QString target = QJsonDocument::fromJson(Request.Body).object().value("destinationId").toString();
        MailFolder* folder = FindMailFolder(target);
        if (!folder) return MGSError(404, "ErrorItemNotFound", QStringLiteral("The destination was not found."));
        // Copied first, since m is no longer good once the original is erased. Both actions make a
        // new message with its own id and change number, so the target folder's delta reports it.
        MailMessage copy = *m;
        copy.ID = QStringLiteral("AAMkM%1=").arg(FNextID++);
        copy.FolderID = folder->ID;
        copy.Seq = ++FSeq;
        // Graph gives a moved message a new id in its new folder.
        if (tail == "/move") {
            // The old folder's delta reports the removal. A copy skips this and leaves the
            // original alone.
            RecordRemoval(*m);
            std::erase_if(FMailMessages, [&](const MailMessage& x) { return x.ID == id; });
        }
        FMailMessages.push_back(copy);
        HttpResponse r = MGSJson(201, MessageJSON(copy, false));
        // As Graph names the new message: by the user and the id in quotes.
        if (!FOmitLocation)
            r.Headers.push_back(
                {"Location", FServer.URL(QStringLiteral("/v1.0/users('%1')/messages('%2')").arg(FUserMail, copy.ID)).toUtf8()});
        return r;
    }
    return MGSError(400, "BadRequest", QStringLiteral("Unsupported message request"));
}

// --- Message bodies, attachments, sending and search -------------------------

void MicrosoftGraphServer::SetMailBody(const QString& ID, const QString& Body, const QString& Type) {
    std::lock_guard lock(FLock);
    // The change number stays, so a delta query does not report a new body. Set the body before
    // the client syncs, or change a mark as well.
    if (MailMessage* m = FindMessage(ID)) {
        m->Body = Body;
        m->BodyType = Type;
    }
}

void MicrosoftGraphServer::SetMailCc(const QString& ID, const QStringList& Addresses) {
    std::lock_guard lock(FLock);
    if (MailMessage* m = FindMessage(ID)) m->Cc = Addresses;
}

void MicrosoftGraphServer::SetRepeatFirstChild(bool Repeat) {
    std::lock_guard lock(FLock);
    // Takes effect in the child folder listing, whose first entry is then sent twice on a page.
    FRepeatFirstChild = Repeat;
}

void MicrosoftGraphServer::SetOmitLocation(bool Omit) {
    std::lock_guard lock(FLock);
    FOmitLocation = Omit;
}

// Shared by PATCH and creation. A member that is missing leaves its field alone, while one that is
// present but empty clears it.
void MicrosoftGraphServer::ApplyMessageJSON(MailMessage& m, const QJsonObject& o) {
    // Picks out the bare addresses; the names that came with them are dropped.
    auto addresses = [](const QJsonValue& v) {
        QStringList list;
        for (const QJsonValue& e : v.toArray())
            list.append(e.toObject().value("emailAddress").toObject().value("address").toString());
        return list;
    };
    if (o.contains("subject")) m.Subject = o.value("subject").toString();
    if (o.contains("isRead")) m.IsRead = o.value("isRead").toBool();
    // Only the status "flagged" sets the mark; any other value clears it.
    if (o.contains("flag")) m.Flagged = o.value("flag").toObject().value("flagStatus").toString() == "flagged";
    if (o.contains("body")) {
        m.Body = o.value("body").toObject().value("content").toString();
        m.BodyType = o.value("body").toObject().value("contentType").toString();
    }
    if (o.contains("categories")) {
        m.Categories.clear();
        for (const QJsonValue& v : o.value("categories").toArray()) m.Categories.append(v.toString());
    }
    if (o.contains("ccRecipients")) m.Cc = addresses(o.value("ccRecipients"));
    // Joined with commas, the form in which MessageJSON splits it again.
    if (o.contains("toRecipients")) m.To = addresses(o.value("toRecipients")).join(u',');
    if (o.contains("from")) m.FromAddress = o.value("from").toObject().value("emailAddress").toObject().value("address").toString();
    if (o.contains("internetMessageHeaders")) m.Headers = o.value("internetMessageHeaders").toArray();
}

// Graph refuses header lines on create whose names are not custom ("x-").
HttpResponse MicrosoftGraphServer::CreateMessage(const HttpRequest& Request, const QString& FolderID) {
    const QJsonDocument body = QJsonDocument::fromJson(Request.Body);
    if (!body.isObject()) return MGSError(400, "ErrorInvalidRequest", QStringLiteral("Invalid JSON."));
    // All header names are checked before the message is made, so a refused request leaves nothing
    // behind.
    for (const QJsonValue& h : body.object().value("internetMessageHeaders").toArray())
        if (!h.toObject().value("name").toString().startsWith(QLatin1String("x-"), Qt::CaseInsensitive))
            return MGSError(400, "InvalidInternetMessageHeader",
                            QStringLiteral("The internet message header name '%1' should start with 'x-' or 'X-'.")
                                .arg(h.toObject().value("name").toString()));
    // A created message starts as a draft that counts as read; the body is applied afterwards and
    // can change the read mark.
    MailMessage m;
    m.ID = QStringLiteral("AAMkN%1=").arg(FNextID++);
    m.FolderID = FolderID;
    m.IsDraft = true;
    m.IsRead = true;
    m.Created = true;
    m.Seq = ++FSeq;
    ApplyMessageJSON(m, body.object());
    // Graph keeps the custom lines but answers no header lines for a draft.
    FMailMessages.push_back(m);
    // The lines are removed from this answer only. The stored message keeps them, so a test can
    // check what was sent.
    QJsonObject reply = MessageJSON(m, false);
    reply.remove("internetMessageHeaders");
    return MGSJson(201, reply);
}

HttpResponse MicrosoftGraphServer::SendMail(const HttpRequest& Request) {
    const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
    if (!body.value("message").isObject())
        return MGSError(400, "ErrorInvalidRequest", QStringLiteral("The message is missing."));
    // The message is kept as the JSON that came in and does not enter the mailbox. Tests read it
    // through SentMail.
    FSentMail.push_back(body.value("message").toObject());
    HttpResponse r;
    r.Status = 202;
    return r;
}

std::vector<QJsonObject> MicrosoftGraphServer::SentMail() const {
    std::lock_guard lock(FLock);
    return FSentMail;
}

// Copies a folder with its subfolders and gives each a new id. Folder must not refer into
// FMailFolders, as adding to the list may move it.
QString MicrosoftGraphServer::NewFolderCopy(const MailFolder& Folder, const QString& ParentID) {
    const QString id = QStringLiteral("AAMkC%1=").arg(FNextID++);
    std::vector<MailFolder> children;
    // Gathered before the new folder is added, so it is not taken for one of its source's
    // children.
    for (const MailFolder& f : FMailFolders)
        if (f.ParentID == Folder.ID) children.push_back(f);
    FMailFolders.push_back({id, Folder.Name, ParentID, QString()});
    for (const MailFolder& c : children) NewFolderCopy(c, id);
    return id;
}

QString MicrosoftGraphServer::AddAttachment(const QString& MessageID, const QString& Name, const QByteArray& Content,
                                            bool Item) {
    std::lock_guard lock(FLock);
    // The message is not checked. It shows the attachment as soon as its id matches, in its own
    // listing and in hasAttachments.
    Attachment a;
    a.ID = QStringLiteral("AAMkA%1=").arg(FNextID++);
    a.MessageID = MessageID;
    a.Name = Name;
    a.Content = Content;
    a.Size = Content.size();
    a.Item = Item;
    FAttachments.push_back(a);
    return a.ID;
}

std::vector<MicrosoftGraphServer::Attachment> MicrosoftGraphServer::Attachments(const QString& MessageID) const {
    std::lock_guard lock(FLock);
    std::vector<Attachment> out;
    for (const Attachment& a : FAttachments)
        if (a.MessageID == MessageID) out.push_back(a);
    return out;
}

void MicrosoftGraphServer::SetAttachmentDownloadShortBy(qint64 Bytes) {
    std::lock_guard lock(FLock);
    FDownloadShortBy = Bytes;
}

void MicrosoftGraphServer::SetAttachmentDeleteStatus(int Status) {
    std::lock_guard lock(FLock);
    FAttachmentDeleteStatus = Status;
}

void MicrosoftGraphServer::SetUploadRangeForm(RangeForm Form, qint64 BoundedEnd) {
    std::lock_guard lock(FLock);
    FRangeForm = Form;
    FBoundedEnd = BoundedEnd;
}

void MicrosoftGraphServer::SetUploadURLMissing(bool Missing) {
    std::lock_guard lock(FLock);
    FUploadURLMissing = Missing;
}

void MicrosoftGraphServer::SetUploadStatusURL(const QString& URL) {
    std::lock_guard lock(FLock);
    FUploadStatusURL = URL;
}

void MicrosoftGraphServer::SetRecordedBodyLimit(qsizetype Bytes) {
    // Needs no lock, as the limit is passed on to the two servers and no state of this object is
    // touched.
    FServer.SetRecordedBodyLimit(Bytes);
    FUploadServer.SetRecordedBodyLimit(Bytes);
}

qint64 MicrosoftGraphServer::UploadedBytes() const {
    std::lock_guard lock(FLock);
    // Counts the bytes of attachment uploads only; those of the drive go into each session's own
    // count.
    return FUploadedBytes;
}

QJsonObject MicrosoftGraphServer::AttachmentJSON(const Attachment& a) const {
    // The type text is what distinguishes an attached item from a file, so clients read it before
    // asking for content.
    return QJsonObject{{"@odata.type", a.Item ? "#microsoft.graph.itemAttachment" : "#microsoft.graph.fileAttachment"},
                       {"id", a.ID},
                       {"name", a.Name},
                       {"contentType", a.ContentType},
                       {"size", a.Size},
                       {"isInline", false},
                       {"lastModifiedDateTime", "2026-01-02T03:04:05Z"}};
}

HttpResponse MicrosoftGraphServer::AttachmentRequest(const HttpRequest& Request, MailMessage& m, const QByteArray& Tail) {
    // Tail: "/attachments", "/attachments/createUploadSession", "/attachments/{id}", "/attachments/{id}/$value".
    const QByteArray rest = Tail.mid(12);
    if (rest.isEmpty() && Request.Method == "GET") {
        const auto params = FormParameters(Request.Query());
        const int skip = FormValue(params, "$skip").toInt();
        QJsonArray page;
        int index = 0, total = 0;
        for (const Attachment& a : FAttachments) {
            if (a.MessageID != m.ID) continue;
            // Attachments of other messages are passed over before counting, so positions and
            // total refer to this message alone.
            ++total;
            if (index++ < skip || page.size() >= FPageSize) continue;
            page.append(AttachmentJSON(a));
        }
        QJsonObject o{{"value", page}};
        if (skip + page.size() < total)
            o.insert("@odata.nextLink",
                     FServer.URL(QStringLiteral("/v1.0/me/messages/%1/attachments?$skip=%2")
                                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(m.ID)), QString::number(skip + page.size()))));
        return MGSJson(200, o);
    }
    if (rest.isEmpty() && Request.Method == "POST") {
        const QJsonObject body = QJsonDocument::fromJson(Request.Body).object();
        if (body.value("@odata.type").toString() != u"#microsoft.graph.fileAttachment")
            return MGSError(400, "ErrorInvalidRequest", QStringLiteral("Only file attachments are taken here."));
        Attachment a;
        a.ID = QStringLiteral("AAMkA%1=").arg(FNextID++);
        a.MessageID = m.ID;
        a.Name = body.value("name").toString();
        // The content arrives as Base64 within the JSON, and the size is that of the decoded
        // bytes, which is what the limit below applies to.
        a.Content = QByteArray::fromBase64(body.value("contentBytes").toString().toLatin1());
        a.Size = a.Content.size();
        // Graph's limit for the one request: larger ones need a session.
        if (a.Size > 3 * 1024 * 1024)
            return MGSError(413, "ErrorRequestEntityTooLarge", QStringLiteral("The attachment is too large."));
        FAttachments.push_back(a);
        return MGSJson(201, AttachmentJSON(a));
    }
    if (rest == "/createUploadSession" && Request.Method == "POST") {
        const QJsonObject item = QJsonDocument::fromJson(Request.Body).object().value("attachmentItem").toObject();
        // Goes through a variant so that the size is read as a 64-bit number. A missing or
        // unusable one gives 0 and is refused.
        const qint64 size = item.value("size").toVariant().toLongLong();
        if (item.value("attachmentType").toString() != u"file" || size <= 0)
            return MGSError(400, "ErrorInvalidRequest", QStringLiteral("The attachment item is not valid."));
        const QString sid = QStringLiteral("as%1").arg(FNextID++);
        // The declared size is fixed here, and each range sent later has to name the same total.
        FAttachmentSessions[sid] = {m.ID, item.value("name").toString(), size, 0, {}};
        // The first answer can already name a range with an end, such as "0-327679" for a bound of
        // 327679, to test clients that expect "0-" only.
        QJsonObject o{{"expirationDateTime", "2026-01-03T03:04:05Z"},
                      {"nextExpectedRanges",
                       QJsonArray{FRangeForm == RangeForm::Bounded ? QStringLiteral("0-%1").arg(FBoundedEnd)
                                                                   : QStringLiteral("0-")}}};
        // The address leads to the second server and has its key in the query, which UploadRequest
        // asks for. It can be left out to test how a client deals with an answer that lacks it.
        if (!FUploadURLMissing) o.insert("uploadUrl", FUploadServer.URL(QStringLiteral("/up/%1?authtoken=s3cr3t").arg(sid)));
        return MGSJson(201, o);
    }
    const qsizetype slash = rest.indexOf('/', 1);
    const QString aid = QString::fromUtf8(FormDecode(rest.mid(1, slash < 0 ? -1 : slash - 1)));
    const QByteArray what = slash < 0 ? QByteArray() : rest.mid(slash);
    // Both ids have to match, so an attachment cannot be reached through another message.
    auto it = std::find_if(FAttachments.begin(), FAttachments.end(),
                           [&](const Attachment& a) { return a.ID == aid && a.MessageID == m.ID; });
    if (it == FAttachments.end())
        return MGSError(404, "ErrorItemNotFound", QStringLiteral("The specified object was not found in the store."));
    // The content can be cut short while AttachmentJSON still names the full size, so a client can
    // notice the loss by comparing the two.
    if (what == "/$value" && Request.Method == "GET")
        return HttpResponse::Text(it->Content.left(std::max<qint64>(0, it->Content.size() - FDownloadShortBy)),
                                  it->ContentType.toUtf8());
    if (what.isEmpty() && Request.Method == "DELETE") {
        // The attachment is gone whatever status is answered, so a test can pair an odd status
        // with a deletion that did happen.
        FAttachments.erase(it);
        if (FAttachmentDeleteStatus == 204) {
            HttpResponse r;
            r.Status = 204;
            return r;
        }
        return MGSJson(FAttachmentDeleteStatus, QJsonObject{});
    }
    if (what.isEmpty() && Request.Method == "GET") return MGSJson(200, AttachmentJSON(*it));
    return MGSError(400, "BadRequest", QStringLiteral("Unsupported attachment request"));
}

// The upload address carries its own credential: a bearer header is refused.
HttpResponse MicrosoftGraphServer::UploadRequest(const HttpRequest& Request) {
    // Entry of the second server. It takes the lock itself, since these requests do not pass
    // through Handle; injected faults and the request hook do not apply here.
    std::lock_guard lock(FLock);
    const QByteArray path = Request.Path();
    if (path.startsWith("/upload/session/")) {
        if (!FSessionsElsewhere)
            return MGSError(404, "itemNotFound", QStringLiteral("The upload session was not found"));
        return SessionRequest(Request, QString::fromUtf8(path.mid(16)));
    }
    if (path.startsWith("/download/") && Request.Method == "GET") {
        // A pre-authenticated address: a bearer token is refused here.
        if (!Request.Header("Authorization").isEmpty() || !Request.Query().contains("tempauth="))
            return MGSError(401, "unauthenticated", QStringLiteral("The download address takes no token."));
        const Item* item = Find(QString::fromUtf8(FormDecode(path.mid(10))));
        if (!item) return MGSError(404, "itemNotFound", QStringLiteral("Item not found"));
        // Copied for the same reason as in Handle, before the item is passed on.
        const Item target = *item;
        bool redirect = false;
        // Content would answer with another redirect to this very address, so the switch is turned
        // off for the call and put back afterwards. The lock is held all the while, so no other
        // request sees it off.
        std::swap(redirect, FContentRedirect);
        HttpResponse r = Content(Request, target);
        std::swap(redirect, FContentRedirect);
        return r;
    }
    // The id is looked up first and the form of the address checked right after; a path that is
    // not an upload address fails either way.
    const auto it = FAttachmentSessions.find(QString::fromUtf8(path.mid(4)));
    if (!path.startsWith("/up/") || it == FAttachmentSessions.end() || !Request.Query().contains("authtoken=s3cr3t"))
        return MGSError(404, "itemNotFound", QStringLiteral("The upload session was not found"));
    if (!Request.Header("Authorization").isEmpty())
        return MGSError(401, "InvalidAuthenticationToken", QStringLiteral("Do not send a bearer token to the upload URL."));
    if (Request.Method != "PUT") return MGSError(405, "MethodNotAllowed", QStringLiteral("PUT only"));
    AttachmentSession& s = it->second;
    // Read as in SessionRequest: "bytes 0-99/250" gives 0, 99 and 250, and a header in another
    // form leaves -1 in all three.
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
    // Unlike a drive session, the total is known from the start and has to match from the first
    // range on.
    if (first < 0 || last < first || total != s.Total || last >= total || length != Request.Body.size())
        return MGSError(400, "InvalidContentRange", QStringLiteral("The Content-Range header is not valid."));
    // Ranges are taken in order only, and a refused one changes nothing, so the client can send
    // the right one next.
    if (first != s.Received)
        return MGSError(416, "InvalidContentRange", QStringLiteral("The range does not start at the expected offset."));
    // Graph's documented limit: each request carries at most 4 MB.
    if (length > 4 * 1024 * 1024)
        return MGSError(413, "RequestEntityTooLarge", QStringLiteral("The range exceeds the 4 MB limit."));
    // Content is collected for attachments of up to 16 MiB. Larger ones are only counted, which
    // spares memory; the finished attachment then has its right size but no content.
    if (s.Total <= 16 * 1024 * 1024) s.Content += Request.Body;
    s.Received += length;
    FUploadedBytes += length;
    if (s.Received < s.Total) {
        QJsonArray next;
        // Chooses what the answer says comes next. After bytes 0 to 327679 of 1000000, Repeat asks
        // for "0-" again, Beyond names "1000000-", Empty lists no range, and the other forms give
        // the true "327680-".
        switch (FRangeForm) {
        case RangeForm::Repeat:
            next.append(QStringLiteral("%1-").arg(first));
            break;
        case RangeForm::Beyond:
            next.append(QStringLiteral("%1-").arg(s.Total));
            break;
        case RangeForm::Empty:
            break;
        default:
            next.append(QStringLiteral("%1-").arg(s.Received));
        }
        return MGSJson(200, QJsonObject{{"expirationDateTime", "2026-01-03T03:04:05Z"}, {"nextExpectedRanges", next}});
    }
    // The attachment is built from the session before the session is erased, as s refers to that
    // entry.
    Attachment a;
    a.ID = QStringLiteral("AAMkA%1=").arg(FNextID++);
    a.MessageID = s.MessageID;
    a.Name = s.Name;
    a.Content = s.Content;
    a.Size = s.Total;
    FAttachments.push_back(a);
    FAttachmentSessions.erase(it);
    HttpResponse r;
    r.Status = 201;
    r.Headers.push_back(
        {"Location", (FUploadStatusURL.isEmpty()
                          ? FServer.URL(QStringLiteral("/v1.0/me/messages('%1')/attachments('%2')").arg(a.MessageID, a.ID))
                          : FUploadStatusURL)
                         .toUtf8()});
    return r;
}

void MicrosoftGraphServer::SetSearchHits(const QStringList& IDs, bool Endless) {
    std::lock_guard lock(FLock);
    // Search returns these ids for any query text, so a test decides on the hits without having
    // matching messages.
    FSearchHits = IDs;
    FSearchEndless = Endless;
}

void MicrosoftGraphServer::SetSearchPersonalAccount(bool Personal) {
    std::lock_guard lock(FLock);
    FSearchPersonal = Personal;
}

void MicrosoftGraphServer::SetCollectionHook(std::function<void(const QString&, qsizetype)> Hook) {
    std::lock_guard lock(FLock);
    // Called by CollectionRequest with the path and the index the page starts at, while the lock
    // is held.
    FCollectionHook = std::move(Hook);
}

void MicrosoftGraphServer::SetRequestHook(std::function<void(const HttpRequest&)> Hook) {
    std::lock_guard lock(FLock);
    // Handle calls this one without the lock and on each request it receives, before faults are
    // looked at.
    FRequestHook = std::move(Hook);
}

void MicrosoftGraphServer::SetSearchHook(std::function<void(int)> Hook) {
    std::lock_guard lock(FLock);
    FSearchHook = std::move(Hook);
}

HttpResponse MicrosoftGraphServer::Search(const HttpRequest& Request) {
    if (FSearchPersonal)
        return MGSError(400, "AuthenticationError",
                        QStringLiteral("This API is not supported for MSA accounts."));
    // Only the first request in the list is read. An empty or missing list gives an empty object,
    // which the check below refuses.
    const QJsonObject r = QJsonDocument::fromJson(Request.Body).object().value("requests").toArray().at(0).toObject();
    if (r.value("entityTypes").toArray().at(0).toString() != u"message" ||
        r.value("query").toObject().value("queryString").toString().isEmpty())
        return MGSError(400, "BadRequest", QStringLiteral("The search request is not valid."));
    // Without a size 25 hits are given. With 30 ids and a start of 25, the answer has five hits
    // with the ranks 26 to 30.
    const int from = r.value("from").toInt(), size = r.value("size").toInt(25);
    if (FSearchHook) FSearchHook(from);
    QJsonArray hits;
    for (int i = from; i < FSearchHits.size() && hits.size() < size; ++i)
        hits.append(QJsonObject{{"hitId", FSearchHits[i]}, {"rank", i + 1}, {"summary", "..."}});
    // True while ids remain behind this page: 0 + 25 is less than 30, 25 + 25 is not. The endless
    // setting claims more on every page, even an empty one, so a client has to find its own end.
    const bool more = FSearchEndless || from + size < FSearchHits.size();
    return MGSJson(200, QJsonObject{{"value", QJsonArray{QJsonObject{
                                                  {"searchTerms", QJsonArray{}},
                                                  {"hitsContainers", QJsonArray{QJsonObject{{"hits", hits},
                                                                                            {"total", FSearchHits.size()},
                                                                                            {"moreResultsAvailable", more}}}}}}}});
}

} // namespace vexatest
