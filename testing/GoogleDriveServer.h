#pragma once
// A loopback stand-in for Google's OAuth token endpoint and the Drive API
// v2, answering as the service's reference documents them: "about", "files"
// listings with the query language (parents, title "=" and "contains",
// trashed, mimeType; "\\" and "\'" escapes) paged by "nextPageToken" and
// "nextLink", folder insertion, resumable uploads and content updates (a
// session request answered with "Location", then the content), metadata
// changes (title, parents), trash and deletion, downloads ("downloadUrl")
// and exports ("exportLinks"), with Google's JSON error bodies. Chosen
// requests and chosen files can be made to fail.

#include "testing/LoopbackPeers.h"
#include "testing/WebAPIServers.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace vexatest {

class GoogleDriveServer : public OAuthServerState {
public:
    GoogleDriveServer();
    ~GoogleDriveServer();

    // The base address of the API and of the token endpoint.
    QString URL() const;
    const HttpServer& Http() const { return FServer; }
    std::vector<HttpRequest> Requests() const { return FServer.Requests(); }
    // True when a request after the first From ones would change the
    // account: any method but GET, the token endpoint left out.
    bool WroteSince(size_t From) const;
    // Requests with longer bodies are recorded without them (large uploads).
    void SetRecordedBodyLimit(qsizetype Bytes) { FServer.SetRecordedBodyLimit(Bytes); }

    struct File {
        QString ID;
        QString Title;
        QString MimeType;
        QString ParentID;
        QByteArray Content;
        bool Trashed = false;
        // "modifiedDate" as the service writes it; empty: a fixed default.
        QString Modified;
        // The export formats (MIME type to bytes) of a Google document; a
        // file with exports and no content has no "downloadUrl".
        std::map<QString, QByteArray> Exports;
        // Every request naming the file answers 403.
        bool Forbidden = false;
        bool Editable = true;
        bool SharedWithMe = false;
        // The content type of the last content request.
        QString ContentType;
    };

    // The registration (the refresh token, the access tokens and the page
    // size are OAuthServerState's).
    void SetClient(const QString& ClientID, const QString& ClientSecret);
    // When set, every refresh also issues a new refresh token and the old
    // one stops working.
    void SetRotateRefreshTokens(bool Rotate);

    QString RootID() const;
    QString AddFolder(const QString& Title, const QString& ParentID);
    QString AddFile(const QString& Title, const QString& ParentID, const QByteArray& Content = {},
                    bool Trashed = false);
    // A Google document (spreadsheet, ...) offered in the given formats.
    QString AddDocument(const QString& Title, const QString& ParentID, const QString& MimeType,
                        const std::map<QString, QByteArray>& Exports);
    // Every request on the file answers 403 ("insufficientFilePermissions").
    void SetFileForbidden(const QString& ID, bool Forbidden);
    void SetFileModified(const QString& ID, const QString& ISODateTime);
    void SetFileShared(const QString& ID, bool SharedWithMe, bool Editable);
    // Changes a stored file as an edit on the service would (title, parent,
    // content, type, trash, exports, ...); false when there is no such file.
    bool EditFile(const QString& ID, const std::function<void(File&)>& Edit);
    // "downloadUrl" and "exportLinks" name this base instead of the
    // server's own address ("/download/<id>", "/export/<id>?mimeType=").
    void SetDownloadBase(const QString& URL);
    // "nextLink" names this base instead of the server's own address.
    void SetNextLinkBase(const QString& URL);
    std::vector<File> Files() const;
    File FindByID(const QString& ID) const;
    // The file of that title, or an empty one.
    File FindByTitle(const QString& Title) const;

    enum class Fault { Unauthorized, Forbidden, ServerError, MalformedJSON, HTML, NoLocation, RateLimited, Gone, PaymentRequired,
                       RepeatedPageToken, EventTypeUnchangeable };
    // The next Times requests of Method whose path begins with PathPrefix
    // get the fault instead of their answer, after Skip of them were
    // answered as usual.
    void FailNext(const QByteArray& Method, const QByteArray& PathPrefix, Fault Kind, int Times = 1,
                  int Skip = 0);
    // Runs in the server's thread before any request is answered (the
    // server's state is not locked: the hook may call the server).
    void SetRequestHook(std::function<void(const HttpRequest& Request)> Hook);

    // --- The code grant of the token endpoint ----------------------------------
    // The one code the endpoint exchanges (once) and what it answers with:
    // an empty Scope leaves the member out, so does WithRefreshToken false.
    void SetAuthorizationCode(const QString& Code, const QString& Scope, bool WithRefreshToken = true);

    // --- Calendar API v3 (GoogleCalendarAPI.cpp) --------------------------------
    struct Calendar {
        QString ID;
        QJsonObject Resource; // summary, timeZone, description, ... as stored
        QJsonObject Entry;    // the calendar-list members: colorId, backgroundColor, ...
        QString AccessRole = QStringLiteral("owner");
        bool Primary = false;
        bool CanDelete = true; // false: deleting answers 403 (a subscribed calendar)
        QString DefaultRole;   // the default access rule; empty: none (404)
        std::vector<QJsonObject> Events;
    };
    QString AddCalendar(const QString& Summary, const QString& AccessRole = QStringLiteral("owner"),
                        bool Primary = false, bool CanDelete = true);
    // Stores Event (an "id" is made when it has none) and returns its id.
    QString AddEvent(const QString& CalendarID, QJsonObject Event);
    std::vector<Calendar> Calendars() const;
    Calendar FindCalendar(const QString& ID) const;
    QJsonObject FindEvent(const QString& CalendarID, const QString& EventID) const;
    // A change made on the service: Members replace the event's own, and
    // the event takes a new etag (an incremental listing holds it).
    void ChangeEvent(const QString& CalendarID, const QString& EventID, const QJsonObject& Members);
    // The answers the batch endpoint gives for an event's parts, in turn
    // (0: leave the part out of the answer); then it deletes as usual.
    void SetBatchAnswers(const QString& EventID, const std::vector<int>& Statuses);
    // The number of parts of each batch request received.
    std::vector<int> BatchSizes() const;
    // On: a listing with a sync token holds only the events written or
    // cancelled since that token was given, as the service answers.
    void SetIncrementalCalendarSync(bool On);

    // --- Tasks API v1 (GoogleTasksAPI.cpp) ------------------------------------
    struct TaskList {
        QString ID;
        QString Title;
        QString Updated;
        bool CanDelete = true; // false: deleting answers 403
        std::vector<QJsonObject> Tasks;
    };
    // ID empty: one is made.
    QString AddTaskList(const QString& Title, const QString& ID = QString(), bool CanDelete = true);
    // Stores Task (an "id" is made when it has none) with the members the
    // service keeps, and returns its id.
    QString AddTask(const QString& ListID, QJsonObject Task);
    // Replaces the stored task of the same id, as an edit on Google would
    // (a new etag; "updated" as given, else the service's clock).
    void SetTask(const QString& ListID, QJsonObject Task);
    std::vector<TaskList> TaskLists() const;
    TaskList FindTaskList(const QString& ID) const;
    QJsonObject FindTask(const QString& ListID, const QString& TaskID) const;
    // The "updated" stamp the service gives to what it writes next; empty:
    // the present time.
    void SetTasksClock(const QString& Stamp);

    // --- People API v1 (GooglePeopleAPI.cpp) -----------------------------------
    // Stores Person ("resourceName" made when it has none) with a new etag
    // and update time; returns the resource name.
    QString AddPerson(QJsonObject Person);
    // Replaces the stored person of the same resource name, as an edit on
    // Google would (new etag and update time).
    void SetPerson(QJsonObject Person);
    std::vector<QJsonObject> People() const;
    QJsonObject FindPerson(const QString& ResourceName) const;
    // The system groups "myContacts", "starred" and "all" are always there.
    QString AddContactGroup(const QString& Name);
    std::vector<QJsonObject> ContactGroups() const;
    // A photo served for the person at its "photos" URL.
    void SetPersonPhoto(const QString& ResourceName, const QByteArray& Data, const QByteArray& ContentType);
    QByteArray PersonPhoto(const QString& ResourceName) const;
    // The People API's clock runs this far ahead of the real one (its
    // "updateTime" of every write).
    void SetPeopleClockOffset(qint64 MSecs);
    // Photo URLs name this base instead of the service's own address.
    void SetPhotoBaseURL(const QString& URL);
    enum class PeopleFault { Unauthorized, Forbidden, RateLimited, TooManyRequests, ServerError };
    void FailPeopleNext(const QByteArray& Method, const QByteArray& PathPrefix, PeopleFault Kind, int Times = 1,
                        int Skip = 0);
    // Batch creations and updates leave out the person of this given name.
    void SetPeopleBatchDrop(const QString& GivenName);
    // The number of entries of each batch request received, with its kind
    // ("create", "update", "delete").
    std::vector<std::pair<QString, int>> PeopleBatches() const;

private:
    HttpResponse Handle(const HttpRequest& Request);
    HttpResponse PeopleAPI(const HttpRequest& Request);
    HttpResponse PeoplePhoto(const HttpRequest& Request);
    HttpResponse PeopleGroups(const HttpRequest& Request, const QString& Rest);
    void SeedPeople();
    QString PeopleStamp();
    QJsonObject StorePerson(QJsonObject Person, const QJsonObject& Body, const QStringList& Fields);
    QJsonObject GroupResource(const QJsonObject& Group) const;
    // The members of every group, counted in one walk over the persons.
    std::map<QString, int> GroupMemberCounts() const;
    QJsonObject GroupResource(const QJsonObject& Group, const std::map<QString, int>& Counts) const;
    HttpResponse CalendarAPI(const HttpRequest& Request);
    HttpResponse CalendarBatch(const HttpRequest& Request);
    HttpResponse CalendarEvents(const HttpRequest& Request, Calendar& Owner, const QStringList& Rest);
    HttpResponse TasksAPI(const HttpRequest& Request);
    HttpResponse TasksOfList(const HttpRequest& Request, TaskList& List, const QStringList& Rest);
    TaskList* TaskListByID(const QString& ID);
    QJsonObject TaskListResource(const TaskList& List) const;
    QString TasksStamp() const;
    QJsonObject CalendarListEntry(const Calendar& C) const;
    Calendar* CalendarByID(const QString& ID);
    HttpResponse Token(const HttpRequest& Request);
    HttpResponse List(const HttpRequest& Request);
    HttpResponse InsertFile(const HttpRequest& Request);
    HttpResponse StartUpload(const HttpRequest& Request);
    HttpResponse FinishUpload(const HttpRequest& Request);
    HttpResponse FileRequest(const HttpRequest& Request, const QString& ID, const QByteArray& Rest);
    HttpResponse Content(const HttpRequest& Request, bool Export);
    File* FileByID(const QString& ID);
    QString DownloadBase() const;
    QByteArray ResourceOf(const File& File) const;
    QString NewID();

    struct Session {
        QString Title;
        QString ParentID;
        QString MimeType;
        QString FileID; // an update of this file; empty: a new file
        bool Convert = false; // "convert=true": the file becomes a Google document
        QJsonObject Metadata;
    };

    QString FClientID = QStringLiteral("drive-client");
    QString FClientSecret = QStringLiteral("drive-secret");
    bool FRotate = false;
    int FNextID = 1;
    QString FRootID = QStringLiteral("0ARootFolder");
    QString FDownloadBase;
    QString FNextLinkBase;
    std::vector<File> FFiles;
    std::map<QString, Session> FSessions;
    FaultQueue FFaults;
    std::function<void(const HttpRequest&)> FRequestHook;
    QString FCode;
    QString FCodeScope;
    bool FCodeRefresh = true;
    std::vector<Calendar> FCalendars;
    int FNextCalendarID = 1;
    int FNextEventID = 1;
    int FETag = 1;
    std::map<QString, std::deque<int>> FBatchAnswers;
    std::vector<int> FBatchSizes;
    bool FIncrementalCalendarSync = false;
    std::vector<TaskList> FTaskLists;
    int FNextTaskListID = 1;
    int FNextTaskID = 1;
    int FNextPosition = 1;
    QString FTasksClock;
    std::vector<QJsonObject> FPeople;
    std::vector<QJsonObject> FContactGroups;
    std::map<QString, std::pair<QByteArray, QByteArray>> FPersonPhotos;
    QString FPhotoBase;
    FaultQueue FPeopleFaults;
    QString FPeopleDrop;
    std::vector<std::pair<QString, int>> FPeopleBatches;
    int FNextPersonID = 1;
    qint64 FLastPeopleStamp = 0;
    qint64 FPeopleClockOffset = 0;
    HttpServer FServer;
};

} // namespace vexatest
