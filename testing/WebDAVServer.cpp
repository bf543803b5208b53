/*
 * Answers WebDAV requests, and CalDAV and CardDAV ones once enabled, from an in-memory map of
 * decoded paths to entries. The HTTP server passes each request to Answer, which waits out the
 * chosen delay, applies queued failures, redirects and the password check, and leaves the rest to
 * Handle. FLock guards the shared state: the public methods that touch it take the lock, while
 * Handle, the reports, Touch, RemoveTree and the XML builders run with it held. Changes made
 * through the calendar paths raise a counter on the collection, and the sync report compares
 * tokens with that number.
 */
#include "testing/WebDAVServer.h"

#include <QLocale>

#include <QUrl>
#include <QRegularExpression>
#include <chrono>
#include <thread>
#include <QXmlStreamReader>

namespace vexatest {

namespace {

// Turns a request target into a key of the entry map. The query is cut before decoding, so an
// encoded "?" in a name is kept. Trailing slashes go, so "/a%20b/?x=1" and "/a%20b" both give "/a
// b"; the root stays "/".
QString DavDecodedPath(const QByteArray& target) {
    QByteArray path = target;
    const qsizetype q = path.indexOf('?');
    if (q >= 0) path.truncate(q);
    QString decoded = QUrl::fromPercentEncoding(path);
    while (decoded.size() > 1 && decoded.endsWith(u'/'))
        decoded.chop(1);
    return decoded;
}

// Encodes part by part, so the slashes between the parts stay separators. "/a b" splits into an
// empty part and "a b" and gives "/a%20b", or "/a%20b/" for a folder.
QByteArray DavEncodedPath(const QString& path, bool folder) {
    QByteArray out;
    for (const QString& part : path.split(u'/')) {
        // The empty part in front of a leading slash adds nothing, otherwise the path would begin
        // with two slashes.
        if (!out.isEmpty() || !part.isEmpty()) out += '/';
        out += QUrl::toPercentEncoding(part);
    }
    if (out.isEmpty()) out = "/";
    if (folder && !out.endsWith('/')) out += '/';
    return out;
}

// The ampersand must be replaced first; done last, it would turn "&lt;" into "&amp;lt;".
QByteArray DavEscaped(const QByteArray& text) {
    QByteArray t = text;
    t.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    return t;
}

// The parts of a CalDAV request body the server acts on.
struct DavBody {
    QList<QByteArray> Props; // local names of the elements in the first prop
    // Tells an empty name from one that was not sent: PROPPATCH clears the name in the first case
    // and keeps it in the second.
    bool HasName = false;
    QString Name;
    bool HasColor = false;
    QString Color;
    // The "name" attributes of the comp elements, such as VEVENT or VTODO.
    QStringList Components;
};

// Walks the XML once and tracks the depth, comparing local names only, so the prefixes a client
// picks do not matter. An empty or broken body ends the loop and leaves what was read up to there.
DavBody ParseDavBody(const QByteArray& body) {
    DavBody b;
    QXmlStreamReader xml(body);
    // -1 while outside the first prop element, else the depth of that element.
    int propDepth = -1;
    int depth = 0;
    bool firstPropDone = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            const QString name = xml.name().toString();
            // With propfind at depth 1 and prop at depth 2, the elements at depth 3 are the
            // properties. A later prop is passed over because firstPropDone stays set.
            if (name == QStringLiteral("prop") && propDepth < 0 && !firstPropDone) {
                propDepth = depth;
            } else if (propDepth > 0 && depth == propDepth + 1) {
                b.Props.append(name.toUtf8());
                if (name == QStringLiteral("displayname")) {
                    b.HasName = true;
                    b.Name = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    // readElementText has already consumed the end tag, so the loop will not see
                    // it and the depth is put right here.
                    --depth;
                } else if (name == QStringLiteral("calendar-color")) {
                    b.HasColor = true;
                    b.Color = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                    --depth;
                }
            } else if (name == QStringLiteral("comp")) {
                // These lie deeper than the properties: with prop at depth 3, the component set is
                // at 4 and its comp elements at 5.
                b.Components.append(xml.attributes().value(QStringLiteral("name")).toString());
            }
        } else if (xml.isEndElement()) {
            // Compared before the depth goes down, since an end tag belongs to the same depth as
            // its start tag.
            if (depth == propDepth) {
                propDepth = -1;
                firstPropDone = true;
            }
            --depth;
        }
    }
    return b;
}

// The tag comes from the content alone, so storing the same bytes again gives the same tag, and
// PUT, GET, PROPFIND and the reports agree on it in calendar mode.
QByteArray DavETag(const QByteArray& data) {
    return "\"" + QByteArray::number(qHash(data), 16) + "\"";
}

} // namespace

// The folders are made before the server exists, so its handler finds them from the first request
// on.
WebDAVServer::WebDAVServer(const QString& user, const QString& password) : FUser(user), FPassword(password) {
    AddFolder(QStringLiteral("/remote.php/dav/files/") + user);
    AddFolder(QStringLiteral("/remote.php/dav/uploads/") + user);
    FServer = std::make_unique<HttpServer>([this](const HttpRequest& r) { return Answer(r); });
    // The server keeps its own records; large uploads need not stay twice.
    FServer->SetRecordedBodyLimit(0);
    // As the servers it stands for: a client that asks keeps its connection.
    FServer->SetKeepAlive(true);
}

WebDAVServer::~WebDAVServer() {
    // The handler works on this object's members, so the server goes first, while they are all
    // still there.
    FServer.reset();
}

// The last slash is cut so that a path beginning with "/" can be appended directly.
QString WebDAVServer::Address() const {
    QString url = FServer->URL(QStringLiteral("/"));
    url.chop(1);
    return url;
}
QString WebDAVServer::FilesURL() const {
    return Address() +
           QString::fromLatin1(DavEncodedPath(QStringLiteral("/remote.php/dav/files/") + FUser, false));
}
QString WebDAVServer::UploadsURL() const {
    return Address() +
           QString::fromLatin1(DavEncodedPath(QStringLiteral("/remote.php/dav/uploads/") + FUser, false));
}

// Shown on folders in the plain WebDAV listing only. A quota source, when one is set, overwrites
// the available bytes at each request.
void WebDAVServer::SetQuota(qint64 available, bool report) {
    std::lock_guard lock(FLock);
    FAvailable = available;
    FReportQuota = report;
}

// Answer calls the source without holding FLock, before it handles the request.
void WebDAVServer::SetQuotaSource(std::function<qint64()> source) {
    std::lock_guard lock(FLock);
    FQuotaSource = std::move(source);
}

// The hook runs after the request was recorded and the lock released, so it may ask this server
// for its records or change its entries.
void WebDAVServer::SetOnRequest(std::function<void(const TRecord&)> hook) {
    std::lock_guard lock(FLock);
    FOnRequest = std::move(hook);
}

// The password is compared at each request, so a client still using the old one gets 401 from the
// next request on.
void WebDAVServer::SetPassword(const QString& password) {
    std::lock_guard lock(FLock);
    FPassword = password;
}

// Failures are tried in the order they were added and the first that fits answers. The part is
// looked for anywhere in the decoded path, and an empty one fits any path. A used-up failure stays
// in the list with no times left and is passed over.
void WebDAVServer::Fail(const QByteArray& method, const QString& pathPart, int times, int status) {
    std::lock_guard lock(FLock);
    FFailures.push_back({method, pathPart, times, status});
}

// Matches by method and body text; the empty path part lets any path through.
void WebDAVServer::FailBody(const QByteArray& method, const QByteArray& bodyPart, int times, int status) {
    std::lock_guard lock(FLock);
    FFailures.push_back({method, QString(), times, status, bodyPart});
}

// Looked at only when no failure took the request, and likewise used up after the given number of
// times.
void WebDAVServer::Redirect(const QByteArray& method, const QString& pathPart, int times,
                            const QByteArray& location, int status) {
    std::lock_guard lock(FLock);
    FRedirects.push_back({method, pathPart, times, location, status});
}

// There is one stall setting: a new call replaces the last, it holds for matching requests until
// then, and 0 switches it off.
void WebDAVServer::Stall(const QByteArray& method, const QString& pathPart, int ms) {
    std::lock_guard lock(FLock);
    FStallMethod = method;
    FStallPath = pathPart;
    FStallMs = ms;
}

void WebDAVServer::SetAbsoluteHrefs(bool absolute) {
    std::lock_guard lock(FLock);
    FAbsoluteHrefs = absolute;
}

// Adds a second propstat with status 404 to the entries of the plain listing, so a client has to
// pick the properties out of the right one.
void WebDAVServer::SetNotFoundPropstat(bool on) {
    std::lock_guard lock(FLock);
    FNotFoundPropstat = on;
}

// Changes only the length a listing states; GET still sends the stored content.
void WebDAVServer::SetReportedSize(const QString& path, qint64 size) {
    std::lock_guard lock(FLock);
    FReportedSizes[path] = size;
}

// Set on answers from now on, failures included; an empty cookie switches this off.
void WebDAVServer::SetCookie(const QByteArray& cookie) {
    std::lock_guard lock(FLock);
    FCookie = cookie;
}

int WebDAVServer::ConnectionCount() const {
    return FServer->ConnectionCount();
}

// Counts the requests whose Cookie header contained the cookie now set, whatever their answer was.
int WebDAVServer::CookieReturns() const {
    std::lock_guard lock(FLock);
    return FCookieReturns;
}

// AddFolder takes FLock itself, so both folders are made before the lock is taken here. A
// well-known location set earlier is kept, because the default fills in only an empty one.
void WebDAVServer::EnableCalDAV() {
    AddFolder(PrincipalPath());
    AddFolder(CalendarHomePath());
    std::lock_guard lock(FLock);
    FCalDAV = true;
    if (FWellKnownLocation.isEmpty())
        FWellKnownLocation = (Address() + QStringLiteral("/remote.php/dav/")).toUtf8();
}

// CardDAV builds on the calendar mode: the principal answers and the routing of REPORT and of
// MKCOL with a body are reached only while FCalDAV is set.
void WebDAVServer::EnableCardDAV() {
    EnableCalDAV();
    AddFolder(AddressbookHomePath());
    std::lock_guard lock(FLock);
    FCardDAV = true;
}

QString WebDAVServer::AddressbookHomePath() const {
    return QStringLiteral("/addressbooks/") + FUser;
}

// AddFolder makes the entry and the folders above it, and the flag then marks it as an address
// book. Calling it again for the same path renames the book and keeps its change count.
void WebDAVServer::AddAddressbook(const QString& path, const QString& name) {
    AddFolder(path);
    std::lock_guard lock(FLock);
    TEntry& e = FEntries[path];
    e.Addressbook = true;
    e.DisplayName = name;
}

bool WebDAVServer::IsAddressbook(const QString& path) const {
    std::lock_guard lock(FLock);
    return FEntries.value(path).Addressbook;
}

// The text is put in the answer escaped but not percent-encoded, so a full URL can be given. While
// it is empty the server's own home path is answered.
void WebDAVServer::SetAddressbookHomeHref(const QByteArray& href) {
    std::lock_guard lock(FLock);
    FAddressbookHomeHref = href;
}

// The principal property is then found but empty. SetUnauthenticatedPrincipal has precedence when
// both are on.
void WebDAVServer::SetOmitPrincipalHref(bool on) {
    std::lock_guard lock(FLock);
    FOmitPrincipalHref = on;
}

void WebDAVServer::SetUnauthenticatedPrincipal(bool on) {
    std::lock_guard lock(FLock);
    FUnauthenticatedPrincipal = on;
}

// Counts only for an address book made with a name: such requests get 403 until the number is used
// up, while one without a name goes through.
void WebDAVServer::RefuseNamedMKCol(int times) {
    std::lock_guard lock(FLock);
    FRefuseNamedMKCol = times;
}

// Concerns address books only; calendars go on answering their ctag.
void WebDAVServer::SetCTagNotFound(bool on) {
    std::lock_guard lock(FLock);
    FCTagNotFound = on;
}

// An empty type is a setting of its own: PROPFIND then reports the content type as missing and the
// card report leaves it out. Without a setting, the defaults by kind apply.
void WebDAVServer::SetContentType(const QString& path, const QByteArray& type) {
    std::lock_guard lock(FLock);
    FContentTypes[path] = type;
}

QString WebDAVServer::PrincipalPath() const {
    return QStringLiteral("/principals/") + FUser;
}

QString WebDAVServer::CalendarHomePath() const {
    return QStringLiteral("/calendars/") + FUser;
}

void WebDAVServer::SetWellKnownLocation(const QByteArray& location) {
    std::lock_guard lock(FLock);
    FWellKnownLocation = location;
}

// Works like AddAddressbook, with the calendar's colour and component names kept as given. An
// empty list makes the component property count as missing in PROPFIND.
void WebDAVServer::AddCalendar(const QString& path, const QString& name, const QString& color,
                               const QStringList& components) {
    AddFolder(path);
    std::lock_guard lock(FLock);
    TEntry& e = FEntries[path];
    e.Calendar = true;
    e.DisplayName = name;
    e.Color = color;
    e.Components = components;
}

// An unknown path gives an empty name, and the look-up adds no entry to the map.
QString WebDAVServer::DisplayName(const QString& path) const {
    std::lock_guard lock(FLock);
    return FEntries.value(path).DisplayName;
}

QString WebDAVServer::CalendarColor(const QString& path) const {
    std::lock_guard lock(FLock);
    return FEntries.value(path).Color;
}

QStringList WebDAVServer::Components(const QString& path) const {
    std::lock_guard lock(FLock);
    return FEntries.value(path).Components;
}

bool WebDAVServer::IsCalendar(const QString& path) const {
    std::lock_guard lock(FLock);
    return FEntries.value(path).Calendar;
}

// Used in place of the server's own principal path; written escaped only, so it may be a full URL.
void WebDAVServer::SetPrincipalHref(const QByteArray& href) {
    std::lock_guard lock(FLock);
    FPrincipalHref = href;
}

// Stand in for the components of a new calendar when the request that makes it names none.
void WebDAVServer::SetDefaultComponents(const QStringList& components) {
    std::lock_guard lock(FLock);
    FDefaultComponents = components;
}

// Refuses MKCALENDAR alone; a calendar can still be made by MKCOL with a body.
void WebDAVServer::SetRefuseMKCalendar(bool on) {
    std::lock_guard lock(FLock);
    FRefuseMKCalendar = on;
}

// With 1, the first MKCALENDAR that carries a name gets 403, and a second try passes this check.
// Requests without a name do not use up the count.
void WebDAVServer::RefuseNamedMKCalendar(int times) {
    std::lock_guard lock(FLock);
    FRefuseNamedMKCalendar = times;
}

void WebDAVServer::SetPort443Hrefs(bool on) {
    std::lock_guard lock(FLock);
    FPort443Hrefs = on;
}

// Raises the change count of each calendar or address book on the way from path up to the top.
// Parent gives an empty text after the first level, which ends the loop. Presence is checked
// before the subscript, which would otherwise add an entry. The caller holds FLock.
void WebDAVServer::Touch(const QString& path) {
    for (QString p = path; !p.isEmpty(); p = Parent(p))
        if (FEntries.contains(p) && (FEntries[p].Calendar || FEntries[p].Addressbook)) ++FEntries[p].Changes;
}

// Sorts the properties asked for into found and missing and writes one propstat for each group.
// The branches are tried from the top, so the special cases stand before the general ones of the
// same name: the address book's resource type, for example, before that of a plain folder.
QByteArray WebDAVServer::CalDAVPropResponse(const QString& path, const TEntry& entry,
                                            const QList<QByteArray>& props) const {
    QByteArray href = HrefOf(path, entry.Folder);
    // The setting for hrefs with an explicit port wins over the one for absolute hrefs.
    if (FPort443Hrefs)
        href = "https://caldav.example.com:443" + href;
    else if (FAbsoluteHrefs)
        href = Address().toUtf8() + href;
    QByteArray found, missing;
    for (const QByteArray& p : props) {
        if (p == "current-user-principal" && FUnauthenticatedPrincipal) {
            found += "<d:current-user-principal><d:unauthenticated/></d:current-user-principal>";
        } else if (p == "current-user-principal" && FOmitPrincipalHref) {
            found += "<d:current-user-principal/>";
        } else if (p == "current-user-principal") {
            found += "<d:current-user-principal><d:href>" +
                     (FPrincipalHref.isEmpty() ? DavEncodedPath(PrincipalPath(), true)
                                               : DavEscaped(FPrincipalHref)) +
                     "</d:href></d:current-user-principal>";
        } else if (p == "addressbook-home-set" && FCardDAV && path == PrincipalPath()) {
            found += "<card:addressbook-home-set><d:href>" +
                     (FAddressbookHomeHref.isEmpty() ? DavEncodedPath(AddressbookHomePath(), true)
                                                     : DavEscaped(FAddressbookHomeHref)) +
                     "</d:href></card:addressbook-home-set>";
        } else if (p == "resourcetype" && entry.Addressbook) {
            found += "<d:resourcetype><d:collection/><card:addressbook/></d:resourcetype>";
        } else if (p == "getctag" && entry.Addressbook && !FCTagNotFound) {
            found += "<cs:getctag>ctag-" + QByteArray::number(entry.Changes) + "</cs:getctag>";
        } else if (p == "calendar-home-set" && path == PrincipalPath()) {
            found += "<cal:calendar-home-set><d:href>" + DavEncodedPath(CalendarHomePath(), true) +
                     "</d:href></cal:calendar-home-set>";
        } else if (p == "displayname" && !entry.DisplayName.isEmpty()) {
            found += "<d:displayname>" + DavEscaped(entry.DisplayName.toUtf8()) + "</d:displayname>";
        } else if (p == "resourcetype") {
            found += entry.Folder
                         ? "<d:resourcetype><d:collection/>" +
                               QByteArray(entry.Calendar ? "<cal:calendar/>" : "") + "</d:resourcetype>"
                         : QByteArray("<d:resourcetype/>");
        } else if (p == "calendar-color" && !entry.Color.isEmpty()) {
            found += "<ic:calendar-color>" + DavEscaped(entry.Color.toUtf8()) + "</ic:calendar-color>";
        } else if (p == "getctag" && entry.Calendar) {
            found += "<cs:getctag>ctag-" + QByteArray::number(entry.Changes) + "</cs:getctag>";
        } else if (p == "sync-token" && entry.Calendar) {
            // The same number as in the ctag. The prefix is what CalReport looks for when the
            // client sends the token back.
            found += "<d:sync-token>vexa-sync:" + QByteArray::number(entry.Changes) + "</d:sync-token>";
        } else if (p == "supported-calendar-component-set" && entry.Calendar && !entry.Components.isEmpty()) {
            found += "<cal:supported-calendar-component-set>";
            for (const QString& c : entry.Components)
                found += "<cal:comp name=\"" + DavEscaped(c.toUtf8()) + "\"/>";
            found += "</cal:supported-calendar-component-set>";
        } else if (p == "getetag" && !entry.Folder) {
            // Goes through DavETag, so the tag equals the one PUT and GET send in their header.
            found += "<d:getetag>" + DavEscaped(DavETag(entry.Data)) + "</d:getetag>";
        } else if (p == "getlastmodified" && !entry.Folder) {
            found += "<d:getlastmodified>" + LastModifiedText(entry) + "</d:getlastmodified>";
        } else if (p == "getcontenttype" && !entry.Folder &&
                   (FContentTypes.contains(path) ? !FContentTypes.value(path).isEmpty()
                                                 : path.endsWith(QStringLiteral(".vcf")))) {
            // The default type is reached only by a path ending in ".vcf" that has no type set,
            // since the condition above has let nothing else through.
            found += "<d:getcontenttype>" +
                     DavEscaped(FContentTypes.value(path, "text/vcard")) + "</d:getcontenttype>";
        } else {
            missing += "<d:" + p + "/>";
        }
    }
    QByteArray r = "<d:response><d:href>" + DavEscaped(href) + "</d:href>";
    // A request that names no property still gets one propstat, with an empty prop, so the
    // response element is never left with only its href.
    if (!found.isEmpty() || missing.isEmpty())
        r += "<d:propstat><d:prop>" + found + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>";
    if (!missing.isEmpty())
        r += "<d:propstat><d:prop>" + missing +
             "</d:prop><d:status>HTTP/1.1 404 Not Found</d:status></d:propstat>";
    return r + "</d:response>";
}

// Only a Depth of exactly "1" lists the children as well. With another value, or none, the answer
// holds just the entry itself. An unknown path gives 404.
HttpResponse WebDAVServer::CalDAVPropFind(const HttpRequest& request, const QString& path) {
    HttpResponse response;
    if (!FEntries.contains(path)) {
        response.Status = 404;
        return response;
    }
    const DavBody body = ParseDavBody(request.Body);
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:multistatus xmlns:d=\"DAV:\" "
                     "xmlns:cal=\"urn:ietf:params:xml:ns:caldav\" xmlns:cs=\"http://calendarserver.org/ns/\" "
                     "xmlns:ic=\"http://apple.com/ns/ical/\" xmlns:card=\"urn:ietf:params:xml:ns:carddav\">";
    // The path is known to exist here, so the subscript reads the entry and adds none.
    out += CalDAVPropResponse(path, FEntries[path], body.Props);
    if (FEntries[path].Folder && request.Header("Depth") == "1")
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
            if (Parent(it.key()) == path) out += CalDAVPropResponse(it.key(), it.value(), body.Props);
    out += "</d:multistatus>";
    response.Status = 207;
    response.Headers.append(
        qMakePair(QByteArray("Content-Type"), QByteArray("application/xml; charset=utf-8")));
    response.Body = out;
    return response;
}

// "/a/b" marks "/a" and then "/a/b" as folders. Entries already there keep their name, colour and
// change count, so repeating a call does no harm.
void WebDAVServer::AddFolder(const QString& path) {
    std::lock_guard lock(FLock);
    // Every folder above exists as well.
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString p;
    for (const QString& part : parts) {
        p += u'/' + part;
        FEntries[p].Folder = true;
    }
}

// Stores the content and nothing more: the folders above are not made, no time is noted and no
// change count rises. PutCalendarObject is the way to store something that the sync report shall
// list as changed.
void WebDAVServer::AddFile(const QString& path, const QByteArray& content) {
    std::lock_guard lock(FLock);
    TEntry& e = FEntries[path];
    e.Folder = false;
    e.Data = content;
}

// Leaves no tombstone, so a later sync report does not mention the removal; DeleteCalendarObject
// leaves one.
void WebDAVServer::Remove(const QString& path) {
    std::lock_guard lock(FLock);
    RemoveTree(path);
}

bool WebDAVServer::Exists(const QString& path) const {
    std::lock_guard lock(FLock);
    return FEntries.contains(path);
}

bool WebDAVServer::IsFolder(const QString& path) const {
    std::lock_guard lock(FLock);
    return FEntries.value(path).Folder;
}

QByteArray WebDAVServer::Content(const QString& path) const {
    std::lock_guard lock(FLock);
    return FEntries.value(path).Data;
}

// "/a/b" gives "/a", while "/a" and a text without a slash give an empty path. AddFolder makes no
// entry for the empty path, so it does not count as a folder.
QString WebDAVServer::Parent(const QString& path) const {
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? QString() : path.left(slash);
}

// Only the direct children, by their names: for "/a", the entry "/a/b" gives "b" and "/a/b/c" is
// left out. An empty path gives the top-level names.
QStringList WebDAVServer::Children(const QString& path) const {
    std::lock_guard lock(FLock);
    QStringList names;
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
        if (Parent(it.key()) == path) names.append(it.key().mid(path.size() + 1));
    names.sort();
    return names;
}

// Hands out a copy, so the caller can go through it while further requests are recorded.
std::vector<WebDAVServer::TRecord> WebDAVServer::Records() const {
    std::lock_guard lock(FLock);
    return FRecords;
}

std::vector<WebDAVServer::TRecord> WebDAVServer::RecordsOf(const QByteArray& method) const {
    std::vector<TRecord> out;
    // Records takes the lock and returns a copy, so the filtering runs without the lock.
    for (const TRecord& r : Records())
        if (r.Method == method) out.push_back(r);
    return out;
}

void WebDAVServer::ClearRecords() {
    std::lock_guard lock(FLock);
    FRecords.clear();
}

// The added slash keeps siblings out: removing "/a" takes "/a/b" along but not "/ab". Nothing
// happens when the path is unknown. The caller holds FLock.
void WebDAVServer::RemoveTree(const QString& path) {
    const QString below = path + u'/';
    for (auto it = FEntries.begin(); it != FEntries.end();)
        if (it.key() == path || it.key().startsWith(below))
            it = FEntries.erase(it);
        else
            ++it;
}

// Passes one request through its stages: count it as active, wait the delay, fetch the quota, try
// failures, redirects and well-known paths, check the password, handle, record, and call the hook.
// The lock is held from the failures to the recording, so requests change the entries one at a
// time.
HttpResponse WebDAVServer::Answer(const HttpRequest& request) {
    {
        std::unique_lock lock(FLock);
        // Counted before the delay, so requests that overlap while waiting show up in the maximum.
        FMaxActive = std::max(FMaxActive, ++FActive);
        // Wakes WaitForActiveRequests, which shares this condition variable with the delay.
        FDelayChanged.notify_all();
        // Ended early when the delay is switched off.
        if (FAnswerDelay > 0)
            FDelayChanged.wait_for(lock, std::chrono::milliseconds(FAnswerDelay), [this] { return FAnswerDelay == 0; });
    }
    // Takes the request out of the active count on every way out, exceptions included. It is
    // declared before the later lock and so destroyed after it, which leaves FLock free for the
    // destructor to take.
    struct TLeave {
        WebDAVServer* S;
        ~TLeave() {
            std::lock_guard lock(S->FLock);
            --S->FActive;
        }
    } leave{this};
    const QString path = DavDecodedPath(request.Path());
    qint64 quota = 0;
    std::function<qint64()> source;
    {
        std::lock_guard lock(FLock);
        // Copied under the lock and called outside it, so the source may use this server's own
        // methods.
        source = FQuotaSource;
    }
    if (source) quota = source();
    std::unique_lock lock(FLock);
    if (source) FAvailable = quota;
    TRecord record;
    record.Method = request.Method;
    record.Path = path;
    record.Headers = request.Headers;
    // The size is noted for every request, but the body is kept only for PROPFIND and REPORT, so
    // large uploads are not stored a second time.
    record.BodySize = request.Body.size();
    if (request.Method == "PROPFIND" || request.Method == "REPORT") record.Body = request.Body;
    HttpResponse response;
    // Means that the answer is settled already. Redirects and the well-known paths set it too, and
    // whatever comes later is then passed over.
    bool failed = false;
    for (TFailure& f : FFailures)
        if (f.Times > 0 && f.Method == request.Method && path.contains(f.PathPart) &&
            (f.BodyPart.isEmpty() || request.Body.contains(f.BodyPart))) {
            // Failures stand before the password check, so they also answer a request without
            // valid credentials.
            --f.Times;
            response.Status = f.Status;
            failed = true;
            break;
        }
    if (!failed)
        for (TRedirect& r : FRedirects)
            if (r.Times > 0 && r.Method == request.Method && path.contains(r.PathPart)) {
                --r.Times;
                response.Status = r.Status;
                response.Headers.append(qMakePair(QByteArray("Location"), r.Location));
                response.Body = "<p>moved</p>";
                failed = true;
                break;
            }
    if (!FCookie.isEmpty()) {
        // Counted even when a failure or redirect has settled the answer.
        if (request.Header("Cookie").contains(FCookie)) ++FCookieReturns;
    }
    // The well-known paths answer before the password check, so a client can find the service
    // without signing in.
    if (!failed && FCardDAV && path == QStringLiteral("/.well-known/carddav")) {
        response.Status = 301;
        response.Headers.append(
            qMakePair(QByteArray("Location"), (Address() + DavEncodedPath(PrincipalPath(), true)).toUtf8()));
        failed = true;
    }
    if (!failed && FCalDAV && path == QStringLiteral("/.well-known/caldav")) {
        response.Status = 301;
        response.Headers.append(qMakePair(QByteArray("Location"), FWellKnownLocation));
        failed = true;
    }
    if (!failed) {
        // The whole header is compared, so "Basic" must be written in just this way, followed by
        // the Base64 of user, colon and password.
        const QByteArray expected = "Basic " + (FUser.toUtf8() + ':' + FPassword.toUtf8()).toBase64();
        if (request.Header("Authorization") != expected) {
            response.Status = 401;
            response.Headers.append(
                qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"Vexa\"")));
        } else {
            response = Handle(request, path);
        }
    }
    // Applies to whatever answer was reached above, including failures and 401.
    if (FStallMs > 0 && request.Method == FStallMethod && path.contains(FStallPath))
        response.StallAfterHeadMs = FStallMs;
    if (!FCookie.isEmpty())
        response.Headers.append(qMakePair(QByteArray("Set-Cookie"), FCookie + "; Path=/"));
    record.Status = response.Status;
    // Recorded before the answer is returned, so a test that has received the answer finds its
    // record.
    FRecords.push_back(record);
    // Copied while locked, because SetOnRequest may replace the member as soon as the lock is
    // released.
    std::function<void(const TRecord&)> hook = FOnRequest;
    lock.unlock();
    if (hook) hook(record);
    return response;
}

QByteArray WebDAVServer::PropResponse(const QString& path, const TEntry& entry) const {
    return PropResponse(path, entry, DavEncodedPath(path, entry.Folder));
}

// Takes the encoded path from the caller, so a listing can encode the folder's part once and reuse
// it for the children.
QByteArray WebDAVServer::PropResponse(const QString& path, const TEntry& entry, const QByteArray& encodedPath) const {
    const QByteArray href = (FAbsoluteHrefs ? Address().toUtf8() : QByteArray()) + encodedPath;
    QByteArray r = "<d:response><d:href>" + DavEscaped(href) + "</d:href>";
    r += "<d:propstat><d:prop>";
    r += "<d:getlastmodified>" + LastModifiedText(entry) + "</d:getlastmodified>";
    r += "<d:getetag>\"" + QByteArray::number(qHash(path)) + "\"</d:getetag>";
    if (entry.Folder) {
        r += "<d:resourcetype><d:collection/></d:resourcetype>";
        // Quota belongs to folders only, and only while reporting is switched on.
        if (FReportQuota) {
            r += "<d:quota-available-bytes>" + QByteArray::number(FAvailable) + "</d:quota-available-bytes>";
            r += "<d:quota-used-bytes>0</d:quota-used-bytes>";
        }
    } else {
        // A size set by the test replaces the real one in the listing.
        const qint64 size = FReportedSizes.value(path, entry.Data.size());
        r += "<d:resourcetype/><d:getcontentlength>" + QByteArray::number(size) +
             "</d:getcontentlength><d:getcontenttype>application/octet-stream</d:getcontenttype>";
    }
    r += "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>";
    // Names a property as not found, next to the propstat that holds the real values.
    if (FNotFoundPropstat)
        r += "<d:propstat><d:prop><d:displayname/></d:prop><d:status>HTTP/1.1 404 Not "
             "Found</d:status></d:propstat>";
    r += "</d:response>";
    return r;
}

// Called by Answer with FLock held and the password checked. In calendar mode the first block
// takes the requests it knows. What it does not return from, such as MOVE, COPY, MKCOL without a
// body, or GET and DELETE of a missing path, goes on to the plain WebDAV branches below.
HttpResponse WebDAVServer::Handle(const HttpRequest& request, const QString& path) {
    HttpResponse response;
    const QByteArray& m = request.Method;
    // Taken before anything changes, since it later decides between 204 for a replaced entry and
    // 201 for a new one.
    const bool exists = FEntries.contains(path);
    const QString parent = Parent(path);
    // The parent of a top-level path is empty and no folder, so making an entry directly below the
    // root is answered with 409.
    const bool parentIsFolder = FEntries.contains(parent) && FEntries[parent].Folder;
    if (FCalDAV) {
        if (m == "PROPFIND") return CalDAVPropFind(request, path);
        // The text fits both the query and the multiget report for address books; other reports go
        // to CalReport.
        if (m == "REPORT" && FCardDAV && request.Body.contains("addressbook-")) return CardReport(request, path);
        if (m == "REPORT") return CalReport(request, path);
        // MKCOL with a body names the kind of collection it wants, so it shares this branch. One
        // without a body makes a plain folder further down.
        if (m == "MKCALENDAR" || (m == "MKCOL" && !request.Body.isEmpty())) {
            const DavBody body = ParseDavBody(request.Body);
            if (m == "MKCALENDAR" && FRefuseMKCalendar) {
                response.Status = 403;
            } else if (m == "MKCALENDAR" && FRefuseNamedMKCalendar > 0 && !body.Name.isEmpty()) {
                // Used up only by a request that has a name and would otherwise be looked at
                // further.
                --FRefuseNamedMKCalendar;
                response.Status = 403;
            } else if (exists) {
                response.Status = 405;
            } else if (!parentIsFolder) {
                response.Status = 409;
            } else if (FCardDAV && m == "MKCOL" && request.Body.contains("addressbook")) {
                // Asked only after the checks for an existing path and a missing parent, so 405
                // and 409 do not use up a refusal.
                if (FRefuseNamedMKCol > 0 && !body.Name.isEmpty()) {
                    --FRefuseNamedMKCol;
                    response.Status = 403;
                    return response;
                }
                TEntry& e = FEntries[path];
                e.Folder = true;
                e.Addressbook = true;
                e.DisplayName = body.Name;
                response.Status = 201;
            } else {
                TEntry& e = FEntries[path];
                e.Folder = true;
                e.Calendar = true;
                e.DisplayName = body.Name;
                e.Color = body.Color;
                // A request that lists components gets just those; the default set is for one that
                // lists none.
                e.Components = body.Components.isEmpty() ? FDefaultComponents : body.Components;
                response.Status = 201;
            }
            return response;
        }
        // Stores the name and the colour only, but confirms each property sent with 200. The
        // change count stays as it was, so the ctag and the sync token do not move.
        if (m == "PROPPATCH") {
            if (!exists) {
                response.Status = 404;
                return response;
            }
            const DavBody body = ParseDavBody(request.Body);
            TEntry& e = FEntries[path];
            // A name sent empty clears the stored one; a name not sent leaves it.
            if (body.HasName) e.DisplayName = body.Name;
            if (body.HasColor) e.Color = body.Color;
            QByteArray props;
            for (const QByteArray& p : body.Props)
                props += "<d:" + p + "/>";
            response.Status = 207;
            response.Body =
                "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\"><d:response><d:href>" +
                DavEncodedPath(path, e.Folder) + "</d:href><d:propstat><d:prop>" + props +
                "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
            response.Headers.append(
                qMakePair(QByteArray("Content-Type"), QByteArray("application/xml; charset=utf-8")));
            return response;
        }
        if (m == "PUT") {
            // With "*" the client asks to create only, so an existing path is left untouched and
            // gets 412.
            if (exists && request.Header("If-None-Match").trimmed() == "*") {
                response.Status = 412;
                return response;
            }
            if (!parentIsFolder || (exists && FEntries[path].Folder)) {
                response.Status = 409;
                return response;
            }
            FEntries[path].Data = request.Body;
            NoteModified(FEntries[path]);
            // The collection's count rises first and the entry then takes it over. From 4 it goes
            // to 5 and the entry gets 5: a client with token 4 is told of the change, one with
            // token 5 is not. In the other order the entry would keep 4 and be missed.
            Touch(parent);
            FEntries[path].Changes = FEntries[parent].Changes;
            // Otherwise an object stored again under the same path would be reported as changed
            // and as deleted in the same sync.
            FTombstones.remove(path);
            response.Status = exists ? 204 : 201;
            response.Headers.append(qMakePair(QByteArray("ETag"), DavETag(request.Body)));
            return response;
        }
        // A folder or a missing path falls through to the plain GET, which answers 404.
        if (m == "GET" && exists && !FEntries[path].Folder) {
            response.Status = 200;
            response.Body = FEntries[path].Data;
            response.Headers.append(qMakePair(QByteArray("Content-Type"),
                                              FContentTypes.value(path, "text/calendar; charset=utf-8")));
            response.Headers.append(qMakePair(QByteArray("ETag"), DavETag(response.Body)));
            return response;
        }
        if (m == "DELETE" && exists) {
            RemoveTree(path);
            Touch(parent);
            // The tombstone keeps the number of the deletion, taken after Touch raised it, so
            // clients with an older token learn of it. Without an entry for the parent there is no
            // number to keep.
            if (FEntries.contains(parent)) FTombstones[path] = FEntries[parent].Changes;
            response.Status = 204;
            return response;
        }
    }
    if (m == "PROPFIND") {
        if (!exists) {
            response.Status = 404;
            return response;
        }
        QByteArray body = "<?xml version=\"1.0\"?><d:multistatus xmlns:d=\"DAV:\">";
        body += PropResponse(path, FEntries[path]);
        // As in calendar mode, only a Depth of exactly "1" adds the children.
        if (FEntries[path].Folder && request.Header("Depth") == "1") {
            // The entries below the folder lie together in the map's order:
            // only they are looked at, not every entry of the server.
            const QString below = path + u'/';
            // The folder's own encoded path is the front of every child's,
            // unless it has no named part at all.
            const QByteArray front = DavEncodedPath(path, false);
            for (auto it = FEntries.lowerBound(below); it != FEntries.end() && it.key().startsWith(below); ++it) {
                // The range also holds deeper entries, such as "/a/b/c" when "/a" is listed; only
                // direct children are answered.
                if (Parent(it.key()) != path) continue;
                if (front == "/") {
                    body += PropResponse(it.key(), it.value());
                    continue;
                }
                // For the folder "/a b" and the child "c d" this joins "/a%20b", a slash and
                // "c%20d".
                QByteArray encoded = front + '/' + QUrl::toPercentEncoding(it.key().mid(below.size()));
                if (it.value().Folder && !encoded.endsWith('/')) encoded += '/';
                body += PropResponse(it.key(), it.value(), encoded);
            }
        }
        body += "</d:multistatus>";
        response.Status = 207;
        response.Headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/xml; charset=utf-8")));
        response.Body = body;
    } else if (m == "GET") {
        if (!exists || FEntries[path].Folder) {
            response.Status = 404;
        } else {
            response.Status = 200;
            response.Body = FEntries[path].Data;
            response.Headers.append(
                qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream")));
            response.Headers.append(qMakePair(
                QByteArray("ETag"), QByteArray("\"" + QByteArray::number(response.Body.size()) + "\"")));
        }
    } else if (m == "COPY") {
        // The header holds a URL. Its path is taken still encoded, so DavDecodedPath does the
        // decoding once, just as it does for a request target.
        const QString destination = DavDecodedPath(
            QUrl(QString::fromUtf8(request.Header("Destination"))).path(QUrl::FullyEncoded).toUtf8());
        const QString destParent = Parent(destination);
        const bool destExists = FEntries.contains(destination);
        if (!exists) {
            response.Status = 404;
        } else if (!FEntries.contains(destParent) || !FEntries[destParent].Folder) {
            response.Status = 409;
        } else if (destExists && request.Header("Overwrite") == "F") {
            response.Status = 412;
        } else {
            // Cleared first, so an existing folder is replaced as a whole and not mixed with the
            // copied one.
            RemoveTree(destination);
            // Depth "0" copies the entry alone; any other value, or none, takes everything below
            // it along.
            const bool deep = request.Header("Depth") != "0";
            // Gathered in a map of its own, so the loop over the entries does not run into the
            // ones being added. Copying "/a" to "/b" turns "/a/x" into "/b" followed by "/x".
            QMap<QString, TEntry> copied;
            const QString below = path + u'/';
            for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
                if (it.key() == path || (deep && it.key().startsWith(below)))
                    copied.insert(destination + it.key().mid(path.size()), it.value());
            for (auto it = copied.begin(); it != copied.end(); ++it)
                FEntries.insert(it.key(), it.value());
            response.Status = destExists ? 204 : 201;
        }
    } else if (m == "MKCOL") {
        // An existing path gives 405 even when it is a folder already; a missing parent gives 409.
        if (exists) {
            response.Status = 405;
        } else if (!parentIsFolder) {
            response.Status = 409;
        } else {
            FEntries[path].Folder = true;
            response.Status = 201;
        }
    } else if (m == "PUT") {
        if (!parentIsFolder || (exists && FEntries[path].Folder)) {
            response.Status = 409;
        } else {
            // No time and no change count is noted here; only the PUT of the calendar mode does
            // that.
            TEntry& e = FEntries[path];
            e.Data = request.Body;
            response.Status = exists ? 204 : 201;
            response.Headers.append(qMakePair(
                QByteArray("ETag"), QByteArray("\"" + QByteArray::number(request.Body.size()) + "\"")));
        }
    } else if (m == "DELETE") {
        if (!exists) {
            response.Status = 404;
        } else {
            RemoveTree(path);
            response.Status = 204;
        }
    } else if (m == "MOVE") {
        // Read in the same way as for COPY.
        const QString destination = DavDecodedPath(
            QUrl(QString::fromUtf8(request.Header("Destination"))).path(QUrl::FullyEncoded).toUtf8());
        const QString destParent = Parent(destination);
        const bool destExists = FEntries.contains(destination);
        // Moving the name "/.file" out of a folder below this path puts a chunked upload together.
        // That name is no entry of its own, so the check that the source exists comes only after
        // this case.
        const QString uploads = QStringLiteral("/remote.php/dav/uploads/") + FUser + u'/';
        if (!FEntries.contains(destParent) || !FEntries[destParent].Folder) {
            response.Status = 409;
        } else if (destExists && request.Header("Overwrite") == "F") {
            response.Status = 412;
        } else if (path.startsWith(uploads) && path.endsWith(QStringLiteral("/.file"))) {
            // The chunks of the transfer folder in name order.
            const QString transfer = Parent(path);
            if (!FEntries.contains(transfer)) {
                response.Status = 404;
                return response;
            }
            // Joined in text order, so chunk names need equal lengths: "00002" stands before
            // "00010", but "10" would stand before "2".
            QByteArray whole;
            for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
                if (Parent(it.key()) == transfer && !it.value().Folder) whole += it.value().Data;
            // The transfer folder goes with its chunks, so a second MOVE from it gets 404.
            RemoveTree(transfer);
            TEntry& e = FEntries[destination];
            e.Folder = false;
            e.Data = std::move(whole);
            response.Status = destExists ? 204 : 201;
        } else if (!exists) {
            response.Status = 404;
        } else {
            RemoveTree(destination);
            // As in COPY, the entries are gathered under their new paths first. The source is then
            // removed and the gathered ones are put in.
            QMap<QString, TEntry> moved;
            const QString below = path + u'/';
            for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
                if (it.key() == path || it.key().startsWith(below))
                    moved.insert(destination + it.key().mid(path.size()), it.value());
            RemoveTree(path);
            for (auto it = moved.begin(); it != moved.end(); ++it)
                FEntries.insert(it.key(), it.value());
            response.Status = destExists ? 204 : 201;
        }
    } else {
        // Reached by methods that no branch knows, in both modes.
        response.Status = 405;
    }
    return response;
}

// Raw hrefs carry the path as UTF-8 without percent-encoding: "/a b" stays as it is instead of
// "/a%20b". The CalDAV listing and the reports use this; the plain listing always encodes.
QByteArray WebDAVServer::HrefOf(const QString& path, bool folder) const {
    if (!FRawHrefs) return DavEncodedPath(path, folder);
    QByteArray out = path.toUtf8();
    if (folder && !out.endsWith('/')) out += '/';
    return out;
}

QByteArray WebDAVServer::CardEntryResponse(const QString& path, const TEntry& entry, bool withData) const {
    QByteArray href = HrefOf(path, entry.Folder);
    if (FAbsoluteHrefs) href = Address().toUtf8() + href;
    QByteArray r = "<d:response><d:href>" + DavEscaped(href) + "</d:href><d:propstat><d:prop>";
    r += "<d:getetag>" + DavEscaped(DavETag(entry.Data)) + "</d:getetag>";
    r += "<d:getlastmodified>" + LastModifiedText(entry) + "</d:getlastmodified>";
    // A type set for the path comes first, then the vCard type by the ending, then the general
    // one. One set to an empty text drops the property.
    const QByteArray type = FContentTypes.contains(path) ? FContentTypes.value(path)
                            : path.endsWith(QStringLiteral(".vcf")) ? QByteArray("text/vcard")
                                                                    : QByteArray("application/octet-stream");
    if (!type.isEmpty()) r += "<d:getcontenttype>" + DavEscaped(type) + "</d:getcontenttype>";
    if (withData) r += "<card:address-data>" + DavEscaped(entry.Data) + "</card:address-data>";
    return r + "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
}

// Answers a multiget with the cards it names, and any other address book report with all files
// directly in the collection, since no filter is evaluated.
HttpResponse WebDAVServer::CardReport(const HttpRequest& request, const QString& path) {
    HttpResponse response;
    if (!FEntries.contains(path) || !FEntries[path].Folder) {
        response.Status = 404;
        return response;
    }
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:multistatus xmlns:d=\"DAV:\" "
                     "xmlns:card=\"urn:ietf:params:xml:ns:carddav\">";
    if (request.Body.contains("addressbook-multiget")) {
        QXmlStreamReader xml(request.Body);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QStringLiteral("href")) continue;
            const QString href = xml.readElementText();
            // The href may be a full URL or a path; only the path part is looked up.
            QString member = DavDecodedPath(QUrl(href).path(QUrl::FullyEncoded).toUtf8());
            // After unescaping, such a text is taken as the path itself, which fits the raw hrefs
            // HrefOf can write.
            if (href.contains(u'&') || href.contains(u'<')) member = href;
            // An omitted card gets no response element at all, not even the 404 that a missing one
            // gets.
            if (FOmitted.contains(member)) continue;
            if (FEntries.contains(member) && !FEntries[member].Folder) {
                out += CardEntryResponse(member, FEntries[member], true);
            } else {
                // The client's own href is sent back, so it can tell which of its requests failed.
                out += "<d:response><d:href>" + DavEscaped(href.toUtf8()) +
                       "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>";
            }
        }
        // The reader also stops at an error, so this check tells a broken body from a finished
        // one; what was gathered is dropped.
        if (xml.hasError()) {
            response.Status = 400;
            response.Body = "malformed XML";
            return response;
        }
    } else {
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
            if (Parent(it.key()) == path && !it.value().Folder) out += CardEntryResponse(it.key(), it.value(), true);
    }
    out += "</d:multistatus>";
    response.Status = 207;
    response.Headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/xml; charset=utf-8")));
    response.Body = out;
    return response;
}

void WebDAVServer::SetRawHrefs(bool on) {
    std::lock_guard lock(FLock);
    FRawHrefs = on;
}

void WebDAVServer::OmitFromMultiget(const QString& path) {
    std::lock_guard lock(FLock);
    FOmitted.append(path);
}

// Applies to requests arriving from now on. Those already waiting wake early only when the delay
// becomes 0; going from 5000 to 100 lets them wait out the 5000.
void WebDAVServer::SetAnswerDelay(int ms) {
    {
        std::lock_guard lock(FLock);
        FAnswerDelay = ms;
    }
    FDelayChanged.notify_all();
}

int WebDAVServer::MaxConcurrentRequests() const {
    std::lock_guard lock(FLock);
    return FMaxActive;
}

// True as soon as that many requests are being answered at once, false when the time runs out
// first. Requests held up by the delay count, so a delay is the way to keep them together.
bool WebDAVServer::WaitForActiveRequests(int count, int ms) {
    std::unique_lock lock(FLock);
    return FDelayChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FActive >= count; });
}

void WebDAVServer::ResetConcurrency() {
    std::lock_guard lock(FLock);
    // Starts from the requests still running, not from zero, so the maximum is never below the
    // current number.
    FMaxActive = FActive;
}

// The clock is called with FLock held, unlike the quota source and the request hook.
void WebDAVServer::SetModifiedClock(std::function<QDateTime()> clock) {
    std::lock_guard lock(FLock);
    FModifiedClock = std::move(clock);
}

void WebDAVServer::NoteModified(TEntry& entry) {
    // Without a clock the entry gets an invalid time, for which LastModifiedText writes its fixed
    // text.
    entry.Modified = FModifiedClock ? FModifiedClock().toUTC() : QDateTime();
}

// A change made on the service's side, with the same steps as the calendar PUT: store, note the
// time, raise the collection's count, copy it and drop the tombstone. It makes no checks on the
// parent, so a path outside any known folder is stored without a change number from one.
void WebDAVServer::PutCalendarObject(const QString& path, const QByteArray& data) {
    std::lock_guard lock(FLock);
    FEntries[path].Folder = false;
    FEntries[path].Data = data;
    NoteModified(FEntries[path]);
    const QString parent = Parent(path);
    Touch(parent);
    if (FEntries.contains(parent)) FEntries[path].Changes = FEntries[parent].Changes;
    FTombstones.remove(path);
}

// Does the same as the calendar DELETE, so the next sync report lists the path as gone.
void WebDAVServer::DeleteCalendarObject(const QString& path) {
    std::lock_guard lock(FLock);
    RemoveTree(path);
    const QString parent = Parent(path);
    Touch(parent);
    if (FEntries.contains(parent)) FTombstones[path] = FEntries[parent].Changes;
}

// The next sync reports, as many as given, say they are incomplete. With sameToken they also
// return the token the client sent, so it makes no progress.
void WebDAVServer::TruncateSync(int times, bool sameToken) {
    std::lock_guard lock(FLock);
    FTruncate = times;
    FTruncateSame = sameToken;
}

// The first switch answers the changed entries with 403 in place of their tag, the second with 200
// but without a tag. The first wins when both are on.
void WebDAVServer::SetSyncFault(bool noOK, bool noETag) {
    std::lock_guard lock(FLock);
    FSyncNoOK = noOK;
    FSyncNoETag = noETag;
}

// Mode 1 refuses a calendar query without a Depth header, mode 2 refuses every one; other values
// refuse none.
void WebDAVServer::RefuseQueryDepth(int mode) {
    std::lock_guard lock(FLock);
    FRefuseDepth = mode;
}

// A multiget still answers this path with 200 and its tag, but without the calendar data.
void WebDAVServer::DropCalendarData(const QString& path) {
    std::lock_guard lock(FLock);
    FDropData.append(path);
}

// Picks one of three reports by a text found in the body: sync, multiget or query. Anything else
// gets 400, and a path that is no folder gets 404.
HttpResponse WebDAVServer::CalReport(const HttpRequest& request, const QString& path) {
    HttpResponse response;
    if (!FEntries.contains(path) || !FEntries[path].Folder) {
        response.Status = 404;
        return response;
    }
    const TEntry& collection = FEntries[path];
    const auto hrefOf = [&](const QString& member) {
        QByteArray h = HrefOf(member, false);
        if (FAbsoluteHrefs) h = Address().toUtf8() + h;
        return DavEscaped(h);
    };
    // The tag and the time go out with every entry; the content only on request and only when the
    // path is not marked by DropCalendarData.
    const auto props = [&](const QString& member, const TEntry& e, bool data) {
        QByteArray r = "<d:getetag>" + DavEscaped(DavETag(e.Data)) + "</d:getetag>";
        r += "<d:getlastmodified>" + LastModifiedText(e) + "</d:getlastmodified>";
        if (data && !FDropData.contains(member))
            r += "<cal:calendar-data>" + DavEscaped(e.Data) + "</cal:calendar-data>";
        return r;
    };
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:multistatus xmlns:d=\"DAV:\" "
                     "xmlns:cal=\"urn:ietf:params:xml:ns:caldav\">";
    const QByteArray& body = request.Body;
    if (body.contains("sync-collection")) {
        QXmlStreamReader xml(body);
        QString token;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("sync-token"))
                token = xml.readElementText();
        // Stays -1 for an empty or foreign token, which makes this a first sync: entries never
        // counted stand at 0 and are still listed.
        int since = -1;
        // Ten is the length of the prefix, so "vexa-sync:7" gives 7.
        if (token.startsWith(QStringLiteral("vexa-sync:"))) since = token.mid(10).toInt();
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
            // With the token at 5, an entry last changed at 5 is left out and one at 7 is listed.
            if (Parent(it.key()) != path || it.value().Folder || it.value().Changes <= since) continue;
            out += "<d:response><d:href>" + hrefOf(it.key()) + "</d:href>";
            if (FSyncNoOK) {
                out += "<d:propstat><d:prop><d:getetag/></d:prop><d:status>HTTP/1.1 403 Forbidden</d:status></d:propstat>";
            } else {
                out += "<d:propstat><d:prop>";
                out += FSyncNoETag ? QByteArray("<d:getlastmodified>Wed, 16 Dec 2026 10:00:00 GMT</d:getlastmodified>")
                                   : props(it.key(), it.value(), false);
                out += "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat>";
            }
            out += "</d:response>";
        }
        // A client without a token knows no entries yet, so deletions are told only to one that
        // has synced before.
        if (since >= 0)
            for (auto it = FTombstones.begin(); it != FTombstones.end(); ++it)
                if (Parent(it.key()) == path && it.value() > since)
                    out += "<d:response><d:href>" + hrefOf(it.key()) +
                           "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>";
        // The collection's own count is the new token. Entries took their numbers from it, so none
        // that was just listed comes again until it changes.
        QByteArray next = "vexa-sync:" + QByteArray::number(collection.Changes);
        if (FTruncate > 0) {
            --FTruncate;
            // The 507 names the collection itself and marks the answer as cut short, although the
            // entries above are listed in full.
            out += "<d:response><d:href>" + DavEscaped(HrefOf(path, true)) +
                   "</d:href><d:status>HTTP/1.1 507 Insufficient Storage</d:status></d:response>";
            if (FTruncateSame) next = DavEscaped(token.toUtf8());
        }
        out += "<d:sync-token>" + next + "</d:sync-token>";
    } else if (body.contains("calendar-multiget")) {
        QXmlStreamReader xml(body);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QStringLiteral("href")) continue;
            const QString href = xml.readElementText();
            // The same reading of hrefs as in CardReport: escaped characters mean a raw path,
            // anything else is parsed as a URL.
            QString member = href.contains(u'&') || href.contains(u'<')
                                 ? href
                                 : DavDecodedPath(QUrl(href).path(QUrl::FullyEncoded).toUtf8());
            if (FEntries.contains(member) && !FEntries[member].Folder) {
                out += "<d:response><d:href>" + hrefOf(member) + "</d:href><d:propstat><d:prop>" +
                       props(member, FEntries[member], true) +
                       "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
            } else {
                out += "<d:response><d:href>" + DavEscaped(href.toUtf8()) +
                       "</d:href><d:status>HTTP/1.1 404 Not Found</d:status></d:response>";
            }
        }
        if (xml.hasError()) {
            response.Status = 400;
            response.Body = "malformed XML";
            return response;
        }
    } else if (body.contains("calendar-query")) {
        // Checked for the query only; sync and multiget ignore the Depth setting.
        if ((FRefuseDepth == 1 && request.Header("Depth").isEmpty()) || FRefuseDepth == 2) {
            response.Status = 400;
            response.Body = "Depth header required";
            return response;
        }
        // Takes tasks when the filter names VTODO, else events. The stored text is searched for
        // the component's first line; other conditions, such as a time range, are not evaluated.
        const QByteArray comp = body.contains("name=\"VTODO\"") ? "BEGIN:VTODO" : "BEGIN:VEVENT";
        // Sends tags without calendar data, so a client has to fetch the contents by multiget or
        // GET.
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
            if (Parent(it.key()) == path && !it.value().Folder && it.value().Data.contains(comp))
                out += "<d:response><d:href>" + hrefOf(it.key()) + "</d:href><d:propstat><d:prop>" +
                       props(it.key(), it.value(), false) +
                       "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
    } else {
        response.Status = 400;
        return response;
    }
    out += "</d:multistatus>";
    response.Status = 207;
    response.Headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/xml; charset=utf-8")));
    response.Body = out;
    return response;
}

// The C locale keeps the day and month names English on any system, as HTTP dates require. The
// time is turned to UTC first, which the appended "GMT" relies on.
QByteArray WebDAVServer::LastModifiedText(const TEntry& entry) const {
    if (!entry.Modified.isValid()) return "Wed, 16 Dec 2026 10:00:00 GMT";
    return QLocale::c().toString(entry.Modified.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")).toLatin1() + " GMT";
}

} // namespace vexatest
