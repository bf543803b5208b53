#pragma once
// A loopback WebDAV server for the tests of the WebDAV client and the
// backup upload, answering as such servers document it: Basic
// authentication, PROPFIND (depth 0 and 1) with the quota properties, MKCOL
// (405 for an existing resource), PUT, DELETE, MOVE (with "Destination";
// "Overwrite: F" refuses an existing target) and the chunked-upload
// collection "/remote.php/dav/uploads/<user>/", where MOVE of a transfer
// folder's ".file" assembles its chunks in name order at the destination
// and removes the folder. Also GET (with ETag and Content-Length), COPY
// with Depth and Overwrite, hrefs as paths or absolute URLs, a redirect, a
// second propstat with 404 for unknown properties, a cookie it sets and
// records when sent back, sizes reported as given and stalled answers. Chosen requests can
// be made to fail.

#include "testing/LoopbackPeers.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QDateTime>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>

namespace vexatest {

class WebDAVServer {
public:
    // The user's two collections "/remote.php/dav/files/<user>" and
    // "/remote.php/dav/uploads/<user>" exist from the start.
    WebDAVServer(const QString& user, const QString& password);
    ~WebDAVServer();

    // "http://127.0.0.1:port" without a closing "/".
    QString Address() const;
    QString FilesURL() const;   // Address() + "/remote.php/dav/files/<user>"
    QString UploadsURL() const; // Address() + "/remote.php/dav/uploads/<user>"

    // quota-available-bytes of every collection; Report false leaves the
    // property out.
    void SetQuota(qint64 available, bool report = true);
    // The available bytes asked at each PROPFIND (instead of SetQuota's).
    void SetQuotaSource(std::function<qint64()> source);
    void SetPassword(const QString& password);
    // Called on the server's thread after each answer, outside its lock.
    struct TRecord;
    void SetOnRequest(std::function<void(const TRecord&)> hook);

    // The next `times` requests of `method` whose decoded path contains
    // `pathPart` are answered with `status` (before authentication).
    void Fail(const QByteArray& method, const QString& pathPart, int times, int status);
    // The same for requests whose body contains `bodyPart`.
    void FailBody(const QByteArray& method, const QByteArray& bodyPart, int times, int status);
    // The next `times` requests of `method` whose decoded path contains
    // `pathPart` are redirected (status 302, 307 or 308) to `location`.
    void Redirect(const QByteArray& method, const QString& pathPart, int times, const QByteArray& location,
                  int status = 302);
    // Answers to `method` on paths containing `pathPart` pause `ms` between
    // their head and their body (0 ends it).
    void Stall(const QByteArray& method, const QString& pathPart, int ms);
    // Hrefs as absolute URLs ("http://127.0.0.1:port/...") instead of paths.
    void SetAbsoluteHrefs(bool absolute);
    // Each response names a property it lacks in a second propstat, 404.
    void SetNotFoundPropstat(bool on);
    // getcontentlength of that path as given, whatever the content.
    void SetReportedSize(const QString& path, qint64 size);
    // Every answer sets this cookie ("name=value"); CookieReturns() counts
    // the requests that sent it back.
    void SetCookie(const QByteArray& cookie);
    int CookieReturns() const;
    // Connections accepted so far.
    int ConnectionCount() const;

    // --- CalDAV (RFC 4791, 5397, 6764, 5689) --------------------------------
    // The principal "/principals/<user>" and the calendar home
    // "/calendars/<user>" exist from then on; every PROPFIND answers the
    // properties its body asks for (current-user-principal,
    // calendar-home-set, displayname, resourcetype, calendar-color,
    // getctag, sync-token, supported-calendar-component-set, getetag), the
    // others in a 404 propstat. The root "/" is no resource (404);
    // "/.well-known/caldav" redirects (301) to WellKnownLocation, by
    // default Address() + "/remote.php/dav/".
    void EnableCalDAV();
    QString PrincipalPath() const;
    QString CalendarHomePath() const;
    void SetWellKnownLocation(const QByteArray& location);
    // A calendar collection with its properties (an empty list: no
    // supported-calendar-component-set; an empty name: no displayname).
    void AddCalendar(const QString& path, const QString& name, const QString& color,
                     const QStringList& components);
    QString DisplayName(const QString& path) const;
    QString CalendarColor(const QString& path) const;
    QStringList Components(const QString& path) const;
    bool IsCalendar(const QString& path) const;
    // The current-user-principal href as given (raw, e.g. with a blank);
    // empty: the principal's path.
    void SetPrincipalHref(const QByteArray& href);
    // MKCALENDAR answered 403 (a server that takes only MKCOL).
    void SetRefuseMKCalendar(bool on);
    // The next MKCALENDAR with a non-empty displayname is answered 403.
    void RefuseNamedMKCalendar(int times);
    // --- CalDAV account runs ---------------------------------------------
    // A MKCALENDAR that declares no component set makes a collection with
    // these (as servers fill in their default set); empty: none.
    void SetDefaultComponents(const QStringList& components);
    // Hrefs of calendar answers as the iCloud service writes them:
    // absolute, with the host "caldav.example.com:443" (never contacted).
    void SetPort443Hrefs(bool on);

    // --- CardDAV (RFC 6352), on the CalDAV mode's principal -----------------
    // The address-book home "/addressbooks/<user>" exists from then on;
    // PROPFIND also answers addressbook-home-set, resourcetype with
    // addressbook and getctag of address books; an extended MKCOL whose
    // resourcetype names addressbook makes one; "/.well-known/carddav"
    // redirects (301) to the principal.
    void EnableCardDAV();
    QString AddressbookHomePath() const;
    // An address-book collection (an empty name: no displayname).
    void AddAddressbook(const QString& path, const QString& name);
    bool IsAddressbook(const QString& path) const;
    // The addressbook-home-set href as given (raw); empty: the home's path.
    void SetAddressbookHomeHref(const QByteArray& href);
    // The principal answer without an href in current-user-principal, or
    // with the "unauthenticated" marker instead.
    void SetOmitPrincipalHref(bool on);
    void SetUnauthenticatedPrincipal(bool on);
    // The next `times` extended MKCOLs with a non-empty displayname get 403.
    void RefuseNamedMKCol(int times);
    // getctag is answered in the 404 propstat.
    void SetCTagNotFound(bool on);
    // The Content-Type of GET answers for that path, also its
    // getcontenttype (an empty type: the property is left out).
    void SetContentType(const QString& path, const QByteArray& type);

    // --- Address-book REPORTs (RFC 6352) and the batch switches -------------
    // addressbook-query (every card of the book) and addressbook-multiget
    // (the named ones; unknown hrefs get a 404 response) with getetag,
    // getlastmodified, getcontenttype ("text/vcard" for ".vcf" files unless
    // SetContentType says otherwise) and address-data.
    // Hrefs written as the decoded path, XML-escaped only ("a&amp;b.vcf").
    void SetRawHrefs(bool on);
    // A multiget leaves out this path as if it had never been asked for.
    void OmitFromMultiget(const QString& path);
    // The clock of getlastmodified: each PUT (and PutCalendarObject) stamps
    // its resource with the clock's time; without one every resource has
    // one fixed date.
    void SetModifiedClock(std::function<QDateTime()> clock);
    // Every answer waits this long before it is made (0: none).
    void SetAnswerDelay(int ms);
    // --- Calendar REPORTs (RFC 4791, RFC 6578) -------------------------------
    // calendar-query (the members holding the filter's component; the
    // time range is not applied), calendar-multiget with calendar-data and
    // sync-collection: tokens "vexa-sync:<n>", an empty or unknown one
    // lists every member, a known one the members changed since and a 404
    // response for each member deleted since.
    // A calendar object stored as a PUT would store it (counted as a change).
    void PutCalendarObject(const QString& path, const QByteArray& data);
    // Deletes an object as another client's DELETE does: its collection
    // changes and its sync report names the object as gone.
    void DeleteCalendarObject(const QString& path);
    // The next `times` sync-collection answers add a 507 response on the
    // collection; SameToken: they also hand back the token they were given.
    void TruncateSync(int times, bool sameToken);
    // Sync-collection responses of changed members without a 200 propstat
    // (NoOK) or without getetag (NoETag).
    void SetSyncFault(bool noOK, bool noETag);
    // A calendar-query without Depth (mode 1), or any (mode 2), is refused
    // with 400 and "Depth" in the body; 0: none.
    void RefuseQueryDepth(int mode);
    // A calendar-multiget answers this path without calendar-data.
    void DropCalendarData(const QString& path);
    // Requests being answered at once: the most seen since the last reset.
    int MaxConcurrentRequests() const;
    void ResetConcurrency();
    // Waits until `count` requests are being answered at once; false after `ms`.
    bool WaitForActiveRequests(int count, int ms);

    // Paths are decoded and without a closing "/".
    void AddFolder(const QString& path);
    void AddFile(const QString& path, const QByteArray& content);
    // Removes a file, or a folder with everything below it.
    void Remove(const QString& path);
    bool Exists(const QString& path) const;
    bool IsFolder(const QString& path) const;
    QByteArray Content(const QString& path) const;
    // The names of a folder's direct children, sorted.
    QStringList Children(const QString& path) const;

    // Method, decoded path and answer status of every request, in order;
    // and the request heads (no bodies).
    struct TRecord {
        QByteArray Method;
        QString Path;
        int Status = 0;
        PeerHeaders Headers;
        qint64 BodySize = 0;
        QByteArray Body; // kept only for PROPFIND and REPORT
    };
    std::vector<TRecord> Records() const;
    std::vector<TRecord> RecordsOf(const QByteArray& method) const;
    void ClearRecords();

private:
    struct TEntry {
        bool Folder = false;
        QByteArray Data;
        bool Calendar = false;
        QString DisplayName;
        QString Color;
        QStringList Components;
        int Changes = 0; // getctag and sync-token of a calendar
        bool Addressbook = false;
        QDateTime Modified; // invalid: the fixed time
    };
    QByteArray LastModifiedText(const TEntry& entry) const;
    void NoteModified(TEntry& entry);
    std::function<QDateTime()> FModifiedClock;
    HttpResponse CalDAVPropFind(const HttpRequest& request, const QString& path);
    HttpResponse CardReport(const HttpRequest& request, const QString& path);
    QByteArray CardEntryResponse(const QString& path, const TEntry& entry, bool withData) const;
    QByteArray HrefOf(const QString& path, bool folder) const;
    HttpResponse CalReport(const HttpRequest& request, const QString& path);
    QMap<QString, int> FTombstones;
    int FTruncate = 0;
    bool FTruncateSame = false;
    bool FSyncNoOK = false, FSyncNoETag = false;
    int FRefuseDepth = 0;
    QStringList FDropData;
    bool FRawHrefs = false;
    QStringList FOmitted;
    int FAnswerDelay = 0;
    std::condition_variable FDelayChanged;
    int FActive = 0;
    int FMaxActive = 0;
    QByteArray CalDAVPropResponse(const QString& path, const TEntry& entry,
                                  const QList<QByteArray>& props) const;
    void Touch(const QString& path);
    bool FCalDAV = false;
    bool FCardDAV = false;
    QByteArray FAddressbookHomeHref;
    bool FOmitPrincipalHref = false;
    bool FUnauthenticatedPrincipal = false;
    int FRefuseNamedMKCol = 0;
    bool FCTagNotFound = false;
    QMap<QString, QByteArray> FContentTypes;
    QByteArray FWellKnownLocation;
    bool FRefuseMKCalendar = false;
    QStringList FDefaultComponents;
    int FRefuseNamedMKCalendar = 0;
    bool FPort443Hrefs = false;
    QByteArray FPrincipalHref;
    HttpResponse Answer(const HttpRequest& request);
    HttpResponse Handle(const HttpRequest& request, const QString& path);
    QByteArray PropResponse(const QString& path, const TEntry& entry) const;
    // The same with the entry's path already encoded (as DavEncodedPath).
    QByteArray PropResponse(const QString& path, const TEntry& entry, const QByteArray& encodedPath) const;
    QString Parent(const QString& path) const;
    void RemoveTree(const QString& path);

    mutable std::mutex FLock;
    QString FUser;
    QString FPassword;
    qint64 FAvailable = 1LL << 40;
    std::function<qint64()> FQuotaSource;
    std::function<void(const TRecord&)> FOnRequest;
    bool FReportQuota = true;
    QMap<QString, TEntry> FEntries;
    struct TFailure {
        QByteArray Method;
        QString PathPart;
        int Times;
        int Status;
        QByteArray BodyPart;
    };
    std::vector<TFailure> FFailures;
    struct TRedirect {
        QByteArray Method;
        QString PathPart;
        int Times;
        QByteArray Location;
        int Status;
    };
    std::vector<TRedirect> FRedirects;
    QByteArray FStallMethod;
    QString FStallPath;
    int FStallMs = 0;
    bool FAbsoluteHrefs = false;
    bool FNotFoundPropstat = false;
    QMap<QString, qint64> FReportedSizes;
    QByteArray FCookie;
    int FCookieReturns = 0;
    std::vector<TRecord> FRecords;
    std::unique_ptr<HttpServer> FServer;
};

} // namespace vexatest
