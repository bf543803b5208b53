#pragma once
// The Microsoft Graph client of the mail code. Every request carries the
// bearer access token; an empty token is first obtained from the refresh
// token at the identity platform's token endpoint (which may hand out a new
// refresh token: read RefreshToken back after a call). A request answered
// 401 or 403 is repeated once with a renewed token. Failures raise
// EOutlookComError: "Authorization error" for a refused renewal, else the
// service's own error text (the status line when the answer holds none).
// Owned and used by one thread.

#include "core/platform/VexaError.h"
#include "core/web/HTTPClient.h"

#include "core/utils/DateTime.h"
#include "mail/transfer/graph/OCMail.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QJsonObject;
class QJsonValue;
class TLog;
class TOutlookCom;
class TWebAPIClient;
class TOCCalendar;
enum TOCCalendarColor : qint8;
class TOCCategory;
enum TOCColorPreset : quint8;
class TOCContactFolder;
class TOCContact;
class TOCTaskFolder;
class TOCTask;

// The Microsoft scope list: calendars, contacts, tasks, files and the mail
// protocols as asked for (in that order), then always mail, the basic
// profile and offline access.
QString MSGraphScopes(bool Calendars, bool Tasks, bool Files, bool Contacts, bool Mail);

class EOutlookComError : public EVexaError {
public:
    EOutlookComError(int Status, QString Message) : EVexaError(std::move(Message)), FStatus(Status) {}
    // The HTTP status of the refused request; 0 when none was answered.
    int Status() const noexcept { return FStatus; }

private:
    int FStatus;
};

// A requested item that does not exist (a 404 with Graph's JSON error).
class EOCItemNotFound : public EOutlookComError {
public:
    explicit EOCItemNotFound(QString Message) : EOutlookComError(404, std::move(Message)) {}
};
bool IsItemNotFound(const std::exception& E);

// "Authorization error": no usable token and no interactive sign-in. The
// provider's reason for refusing the refresh token, when it gave one, is
// kept beside the message.
class EOCAuthorizationError : public EOutlookComError {
public:
    EOCAuthorizationError(int Status, QString Refusal)
        : EOutlookComError(Status, QStringLiteral("Authorization error")), FRefusal(std::move(Refusal)) {}
    const QString& Refusal() const noexcept { return FRefusal; }

private:
    QString FRefusal;
};

// How the request cycle words a JSON error answer: Graph's message; the
// same with a 404 as EOCItemNotFound; "code: message" for the account.
enum TOCErrorForm { oefGeneral, oefNotFound, oefAccount };

using TOCProxyType = TProxyType;
// The interactive sign-in of a client without a usable refresh token: the
// handler shows WebAuthorizationURL and returns the caught code.
using TOCCodeRequestEvent =
    std::function<void(TOutlookCom& Sender, const QString& WebAuthorizationURL, QString& AuthorizationCode)>;

// The log the sign-in routines write to ("HTTP Exception: ", the code
// requests); not owned, null when off. Its lines pass the scrubber.
extern std::atomic<TLog*> OutlookComLog;
// The time zone named to Graph for events; set once at start-up.
extern QString GraphTimeZone;

// The collections LoadCollection reads.
enum TOCCollectionKind {
    ockCalendars,
    ockContactFolders,
    ockContacts,
    ockTaskFolders,
    ockTasks,
    ockMailFolders,
    ockMailMessages,
    ockCategories
};

// JSON reading shared by the Graph items.
// URL with "?" or "&" and Param appended.
QString AddURLParam(const QString& URL, const QString& Param);
// Empty for a missing value or null; strings as they are, numbers and
// Booleans in their JSON text.
QString JSONValueText(const QJsonValue& Value);
// A delta listing's removal entry ("@removed" with reason "deleted" and an
// "id"): true, with ID the id inside Prefix('…') or the id as given.
bool ReadRemovedEntryID(const QJsonObject& Object, QLatin1String Prefix, QString& ID);
// The value of the first member named exactly Key; undefined when none.
QJsonValue FindJSONMember(const QJsonObject& Object, const QString& Key);
// The reply as a JSON object; "Invalid server response" otherwise.
QJsonObject CheckJSONObject(const QByteArray& Reply);
// The first non-empty "message" (resp. "code") member, searched depth-first
// through the object's members; empty for a text that is no JSON object.
QString FindJSONMessage(const QString& Text);
QString FindJSONCode(const QString& Text);
// "error: first line of error_description" of an OAuth error reply; empty
// unless "error" is a string.
QString GetOAuthError(const QString& Text);
// 0 for an empty text; a "Z" time converted from UTC to local time.
TDateTime ParseGraphDateTime(const QString& Text);
// The token of a delta link: after "deltatoken=" (found in any case) up to
// the next "&"; empty when the link has none.
QString DeltaTokenOfLink(const QString& Link);
// Each query or form value percent-encoded (RFC 3986 unreserved kept).
QString OCQueryValue(const QString& Text);

// Called for each message as a listing page is parsed.
using TOCItemReceivedEvent = std::function<void(TOutlookCom& Sender, TOCMailMessage& Item, qsizetype Index)>;

// An id or name as one percent-encoded path segment.
QString OCPathSegment(const QString& Text);

class TOutlookCom {
public:
    // The addresses come from the [CloudApps] settings.
    TOutlookCom();
    ~TOutlookCom();
    TOutlookCom(const TOutlookCom&) = delete;
    TOutlookCom& operator=(const TOutlookCom&) = delete;

    QString ApplicationID; // the client id of the program's registration
    QString RedirectURI;   // the native-client redirect unless set
    QString CustomScopes;  // the scope text; empty: the default list
    quint16 Top = 1000;    // page size of collection loads; 0: none
    QString Select;        // one-shot $select of the next collection load
    QString Expand;        // one-shot $expand ("empty": none at all)
    TDateTime MailMinDate; // messages received from this day on; 0: all
    bool MailDescendingDateOrder = false;
    // While set, a collection load asks for its next page on a second
    // connection while the page before is handled (a listing whose pages
    // are stored as they come); a page that did not come so is asked for
    // again as usual.
    bool PrefetchPages = false;
    // Called for each message of a page built on the prefetch thread, on
    // that thread, right after the message was read: whatever it does must
    // be safe there and touch the message alone.
    std::function<void(TOCMailMessage&)> OnBuiltAhead;
    TOCCodeRequestEvent OnAuthorizationCodeRequest;

    // A new refresh token clears the access token.
    void SetRefreshToken(const QString& Value);
    QString RefreshToken() const;
    QString AccessToken() const;
    // A token obtained elsewhere (shared by the workers of one account).
    void SetAccessToken(const QString& Value);

    void SetProxyServer(const QString& Host);
    void SetProxyPort(quint16 Port);
    void SetProxyUsername(const QString& User);
    void SetProxyPassword(const QString& Password);
    void SetProxyType(TProxyType Type);
    QString ProxyServer() const { return FProxyServer; }
    quint16 ProxyPort() const { return FProxyPort; }
    TProxyType ProxyType() const { return FProxyType; }
    QString ProxyUsername() const { return FProxyUsername; }
    QString ProxyPassword() const { return FProxyPassword; }
    // The web client, whose connect and read time-outs the caller sets.
    THTTPClient& HTTP();
    // The data log, scrubbed of credentials.
    void SetLog(std::function<void(const QString&)> Log);

    // GET /v1.0/me: the user's display name, id and e-mail (either key
    // spelling).
    void GetAccountInfo();
    // Each reads the account first while the id is unknown.
    QString UserEMail();
    QString UserName();
    QString UserID();
    QString GetUserEMail() { return UserEMail(); }
    QString UserDisplayName() { return UserName(); }

    // The browser's sign-in address for this client.
    QString GetCodeURL() const;
    // The authorisation-code grant: both tokens from Code.
    void GetTokens(const QString& Code);
    // An access token before a request: kept, else from the refresh token
    // (two attempts), else from OnAuthorizationCodeRequest; raises
    // "Authorization error" when none can be had.
    void CheckToken();
    // The code of the sign-in at AURL through the sign-in window; raises
    // "Authorization failed" unless the user completed it.
    static QString OldQueryCode(const QString& AURL);

    // A GET of a Graph address asked for now on a connection of its own
    // (kept open between actions), so that it is out while this thread
    // does something else. The next GET of the same address with the same
    // headers takes its answer instead of asking again, as it would take
    // its own: a failure is raised alike; one that did not arrive, or
    // whose token was refused, is asked for again as usual. Nothing is
    // asked without an access token, nor twice. DropAskedAhead ends and
    // forgets every answer not taken.
    void AskAhead(const QString& URL, const THTTPHeaders& Headers = {});
    void DropAskedAhead();
    // The addresses and headers the mail calls use: a mail folder by its
    // id, and the first request of a continued delta query of a folder's
    // messages.
    QString MailFolderURL(const QString& FolderID) const;
    QString MailDeltaURL(const QString& FolderID, const QString& DeltaToken) const;
    THTTPHeaders DeltaHeaders() const;

    // Any thread: ends the running request and stops a paged load.
    void CancelProgress();
    bool Cancelled() const { return FCancel.load(); }

    // The request cycle with a DELETE, no answer read.
    void DeleteRequest(const QString& URL);
    // Method with the JSON Body; the reply text of a 200 or 201, else empty.
    QString JSONRequest(const QByteArray& Method, const QString& URL, const QString& Body);
    // The Graph service's address ("/v1.0" follows).
    const QString& GraphURL() const { return FGraphURL; }

    // Every page of the collection into the cache of its kind (not cleared
    // first); the new delta token when the last page carried a delta link.
    QString LoadCollection(TOCCollectionKind Kind, const QString& FolderID, const QString& DeltaToken,
                           const QString& Mode);
    void LoadCalendars();
    void LoadCategories();
    void LoadContactFolders();
    void LoadContacts(const QString& FolderID);
    QString LoadContactsSync(const QString& FolderID, const QString& DeltaToken);
    void LoadTaskFolders();
    void LoadTasks(const QString& FolderID);
    QString LoadTasksSync(const QString& FolderID, const QString& DeltaToken);

    // A new category, cached; nothing is sent until its Store.
    TOCCategory* NewCategory(const QString& DisplayName, TOCColorPreset Color);
    // The category is freed (also when only the local copy goes).
    void DeleteCategory(TOCCategory* Category, bool LocalItemOnly = false);
    qsizetype CategoriesCount() const { return qsizetype(FCategories.size()); }
    qsizetype CalendarsCount() const { return qsizetype(FCalendars.size()); }
    qsizetype ContactFoldersCount() const { return qsizetype(FContactFolders.size()); }
    qsizetype ContactsCount() const { return qsizetype(FContacts.size()); }
    qsizetype TaskFoldersCount() const { return qsizetype(FTaskFolders.size()); }
    qsizetype TasksCount() const { return qsizetype(FTasks.size()); }
    TOCCategory* GetCategory(qsizetype Index) const { return FCategories.at(size_t(Index)).get(); }
    TOCCalendar* GetCalendar(qsizetype Index) const { return FCalendars.at(size_t(Index)).get(); }
    TOCCalendar* GetCalendar(const QString& ID) const;
    // The new calendar (cached), read back once more; none for another
    // success status. Colour 9 sends none.
    TOCCalendar* CreateCalendar(const QString& Name, TOCCalendarColor Color);
    // Sends nothing unless the name changes or a colour other than 9 does.
    void ChangeCalendar(TOCCalendar& Calendar, const QString& NewName, TOCCalendarColor Color);
    // The calendar is freed (also when only the local copy goes).
    void DeleteCalendar(TOCCalendar* Calendar, bool LocalItemOnly = false);
    void DeleteCalendarByID(const QString& ID);
    // Cached events stay: callers may still hold them.
    void DeleteEventByID(const QString& ID);
    TOCContactFolder* GetContactFolder(qsizetype Index) const {
        return FContactFolders.at(size_t(Index)).get();
    }
    TOCContact* GetContact(qsizetype Index) const { return FContacts.at(size_t(Index)).get(); }
    // The first cached folder or contact with exactly this id.
    TOCContactFolder* GetContactFolder(const QString& ID) const;
    TOCContact* GetContact(const QString& ID) const;
    // One contact read into its cached copy (or a new one); a 404 raises
    // EOCItemNotFound.
    TOCContact* LoadContact(const QString& ContactID);
    // A new local contact, cached; nothing is sent.
    TOCContact* NewContact();
    // The contact is freed (also when only the local copy goes).
    void DeleteContact(TOCContact* Contact, bool LocalItemOnly = false);
    // Every cached contact with the id goes.
    void DeleteContactByID(const QString& ID);
    void DeleteContactFolder(TOCContactFolder* Folder, bool LocalItemOnly = false);
    void DeleteContactFolderByID(const QString& ID);
    TOCTaskFolder* GetTaskFolder(qsizetype Index) const { return FTaskFolders.at(size_t(Index)).get(); }
    TOCTask* GetTask(qsizetype Index) const { return FTasks.at(size_t(Index)).get(); }
    // The first cached list or task with exactly this id.
    TOCTaskFolder* GetTaskFolder(const QString& ID) const;
    TOCTask* GetTask(const QString& ID) const;
    // One task read into its cached copy (or a new one of FolderID); a 404
    // raises EOCItemNotFound.
    TOCTask* LoadTask(const QString& FolderID, const QString& TaskID);
    // A new local task of the list, cached; nothing is sent.
    TOCTask* NewTask(const QString& FolderID);
    // The new list, cached; none for another success status.
    TOCTaskFolder* CreateTaskFolder(const QString& Name);
    // Sends nothing for the same name; the list takes the answer.
    void RenameTaskFolder(TOCTaskFolder& TaskFolder, const QString& NewName);
    // The task is freed (also when only the local copy goes).
    void DeleteTask(TOCTask* Task, bool LocalItemOnly = false);
    // Deletes the task in FolderID (when given) and in the list of each
    // cached copy, once per list; the cached copies go.
    void DeleteTaskByID(const QString& FolderID, const QString& ID);
    // The list's cached tasks stay.
    void DeleteTaskFolder(TOCTaskFolder* TaskFolder, bool LocalItemOnly = false);
    void DeleteTaskFolderByID(const QString& ID);
    // The caches the item constructors append to.
    std::vector<std::unique_ptr<TOCCategory>>& CategoryList() { return FCategories; }
    std::vector<std::unique_ptr<TOCCalendar>>& CalendarList() { return FCalendars; }
    std::vector<std::unique_ptr<TOCContactFolder>>& ContactFolderList() { return FContactFolders; }
    std::vector<std::unique_ptr<TOCContact>>& ContactList() { return FContacts; }
    std::vector<std::unique_ptr<TOCTaskFolder>>& TaskFolderList() { return FTaskFolders; }
    std::vector<std::unique_ptr<TOCTask>>& TaskList() { return FTasks; }

    // Removes the cached children of FolderID (and their children), and
    // the folder itself when IncludeSelf.
    void RemoveMailFolderTree(const QString& FolderID, bool IncludeSelf);
    void DoItemReceived(TOCMailMessage& Item, qsizetype Index);

    // The request cycle of every Graph call for a prepared request: the
    // token checked, the bearer header added, one repeat after a 401 or
    // 403. Returns the status of an answer below 400, 0 when cancelled
    // during the repeat; raises Graph's message for a JSON error (NotFound
    // for a 404 when the caller asks for it), the status line otherwise.
    int RunRequest(const QByteArray& Method, const QString& URL, const THTTPHeaders& Headers = {},
                   TOCErrorForm Form = oefGeneral);
    // Clears the cancel flag: the start of every operation.
    void BeginOperation();
    TWebAPIClient& PrefetchClient();
    // The connection settings of this client given to another one.
    void ConfigureSide(TWebAPIClient& Side) const;
    // The answer asked ahead for URL and Headers, taken as the request
    // cycle takes an answer: its status below 400 with the JSON object of
    // a 200 in Answer, Graph's error raised for a failure (as for Form).
    // 0 when there is none, or when it did not arrive or its token was
    // refused: the caller then asks as usual.
    int TakeAskedAhead(const QString& URL, const THTTPHeaders& Headers, QJsonObject& Answer, TOCErrorForm Form,
                       QByteArray* ContentType = nullptr);
    // Every page from FirstURL (or, for a continued delta query, from
    // DeltaURL) and its next links, each answer object to Page; the delta
    // link met first requested once more (unless RepeatDeltaLink is off).
    // Links that repeat one asked for or lead away from Graph end it with
    // "Invalid server response". AfterFirst runs after the first request,
    // also when it failed. Returns the final delta link's token.
    QString LoadPages(const QString& FirstURL, const QString& DeltaURL, bool TrackChanges, TOCErrorForm Form,
                      const std::function<void(const QJsonObject&)>& Page,
                      const std::function<void()>& AfterFirst, bool RepeatDeltaLink = true);

    // One Graph request (Path after the version, "/me/..."), the token
    // renewed as needed; returns the status (below 400) and leaves the
    // answer in Answer/AnswerObject.
    int Request(const QByteArray& Method, const QString& Path, const QByteArray& Body = {},
                const QByteArray& ContentType = "application/json");
    // The same with a body streamed from Source (Size bytes from its
    // current position, read again from there for a repeat).
    int Request(const QByteArray& Method, const QString& Path, QIODevice& Source, qint64 Size,
                const QByteArray& ContentType);
    const QByteArray& Answer() const;
    QJsonObject AnswerObject() const;

    // Messages (the cache is emptied by the listings and ClearMailMessages).
    qsizetype MailMessagesCount() const { return qsizetype(FMailMessages.size()); }
    // Where the last paged load spent its time on the calling thread:
    // waiting for answers (the request, or the prefetched page) and in the
    // pages' handlers (building and storing the items), in seconds.
    struct TLoadSplit {
        double Waiting = 0;
        double Handling = 0;
        int Pages = 0;
        int Prefetched = 0; // pages that came from the second connection
    };
    TLoadSplit LastLoadSplit() const { return FLoadSplit; }
    TOCMailMessage* GetMailMessage(qsizetype Index) const { return FMailMessages.at(size_t(Index)).get(); }
    void ClearMailMessages();
    // A new local message of FolderID, appended (first when AsFirst).
    TOCMailMessage* NewMailMessage(const QString& FolderID, bool AsFirst = false);
    // Uploads the MIME message of Stream (from its position to its end) as
    // a new message of the mailbox (Graph files it under Drafts); returns it,
    // appended to the message list (first when AsFirst). Bodies above the
    // web client's answer cap are streamed, never held whole a second time.
    TOCMailMessage* ImportMailMessage(QIODevice& Stream, bool AsFirst = false);
    // Lists a folder's messages (the mailbox's without a folder) page by
    // page, the cache emptied first; each is passed to FOnItemReceived.
    // Summary fields unless LoadFull without LoadInfo.
    void LoadMailMessages(const QString& FolderID, bool LoadFull = false, bool LoadInfo = false);
    // A delta query from DeltaToken (from the start when empty; "*" only
    // asks for the newest token); returns the new token. Removed entries
    // carry FIsDeleted; delta entries carry no size.
    QString LoadMailMessagesSync(const QString& FolderID, const QString& DeltaToken, bool LoadFull = false,
                                 bool LoadInfo = false);
    // The requests of LoadMailMessagesSync(FolderID, empty, false, true),
    // for the token only: the listed messages are neither built nor kept.
    QString LoadMailMessagesSyncToken(const QString& FolderID);
    // The folder's newest delta token as of this request, asked for as
    // "$deltatoken=latest" with no messages listed; empty when the answer is
    // not such a token (a service that lists the folder instead, or refuses
    // the request: the caller then takes the token another way). A request
    // that got no answer raises its error.
    QString LoadMailMessagesLatestToken(const QString& FolderID);
    // One message, read into its first cached copy or a new one.
    TOCMailMessage* LoadMailMessage(const QString& MailMessageID, bool LoadFull);
    // The MIME source into Stream, streamed; nothing for an empty id.
    void LoadMIME(const QString& ID, QIODevice& Stream);
    // An empty parent means the top folder.
    TOCMailMessage* CopyMailMessage(TOCMailMessage& MailMessage, const QString& NewParentID);
    void MoveMailMessage(TOCMailMessage& MailMessage, const QString& NewParentID);
    // Each returns the new message's id from the answer's Location; empty
    // when it names none.
    QString MoveMailMessageByID(const QString& ID, const QString& NewParentID);
    QString CopyMailMessageByID(const QString& ID, const QString& NewParentID);
    // MailMessage is freed.
    void DeleteMailMessage(TOCMailMessage* MailMessage, bool LocalItemOnly = false);
    // Every cached copy of the message goes.
    void DeleteMailMessageByID(const QString& ID, bool LocalItemOnly = false);
    // PATCH of the message with the JSON object Content (nothing for none).
    void StoreMailMessageByID(const QString& ID, const QJsonObject& Content);
    // The ids of the messages the search service finds for Query, joined
    // by "," (work or school accounts only).
    QString MailSearch(const QString& Query);

    TOCItemReceivedEvent FOnItemReceived;
    TOCItemReceivedEvent& OnItemReceived() { return FOnItemReceived; }

    // Mail folders.
    qsizetype MailFoldersCount() const { return qsizetype(FMailFolders.size()); }
    TOCMailFolder* GetMailFolder(qsizetype Index) const { return FMailFolders.at(size_t(Index)).get(); }
    TOCMailFolder* GetMailFolder(const QString& ID) const;
    // With an empty parent every well-known folder with its children, then
    // the children of the top folder (subtrees WithSubfolders); cached
    // folders refreshed in place.
    void LoadMailFolders(const QString& ParentFolderID = {}, bool WithSubfolders = true, bool ClearBefore = true);
    // One folder by id or well-known name, cached (or the cached one
    // refreshed); null when the server says it is gone (400 or 404).
    TOCMailFolder* LoadMailFolderByID(const QString& FolderID);
    TOCMailFolder* CreateMailFolder(const QString& AName, const QString& FolderID);
    void RenameMailFolder(TOCMailFolder& MailFolder, const QString& NewName);
    // An empty parent means the top folder; the folder takes the answer.
    void MoveMailFolder(TOCMailFolder& MailFolder, const QString& NewParentID);
    // The copy with its subtree cached; null when nothing was copied.
    TOCMailFolder* CopyMailFolder(TOCMailFolder& MailFolder, const QString& NewParentID);
    // The folder and its cached subtree are freed.
    void DeleteMailFolder(TOCMailFolder* MailFolder, bool LocalItemOnly = false);
    void DeleteMailFolderByID(const QString& ID);

    // The chunk uploads of an attachment session: the web client sends them
    // without bearer header; the status address gets the token only when it
    // lies on a trusted host.
    TWebAPIClient& API() { return *FAPI; }
    std::vector<std::unique_ptr<TOCMailMessage>>& MailMessageList() { return FMailMessages; }

    // Raises the error of the last answer (Graph's message for JSON).
    [[noreturn]] void RaiseAnswer(int Status, TOCErrorForm Form = oefGeneral) const;
    // The same for an answer of another connection.
    [[noreturn]] static void RaiseAnswerOf(int Status, TOCErrorForm Form, const QByteArray& Body,
                                           const QByteArray& ContentType);
    // The request cycle around Send, which sends one prepared request.
    int Cycle(const std::function<int()>& Send, TOCErrorForm Form = oefGeneral);

private:
    void ApplyProxy();
    QString Scopes() const;
    QByteArray FormValue(const QString& Text) const;
    void LogException(const QString& Text) const;
    void BuildItem(TOCCollectionKind Kind, const QString& FolderID, const QString& Mode,
                   const QJsonObject& Element);
    // The messages' and mail folders' part of BuildItem.
    void BuildMailItem(TOCCollectionKind Kind, const QString& Mode, const QJsonObject& Element);
    // A message read from a listing joins the cache and goes to
    // FOnItemReceived.
    void AdoptMailMessage(std::unique_ptr<TOCMailMessage> Message, const QString& Mode);
    // POST of the destination to the message's "/move" or "/copy"; true
    // for a 200 or 201 (the answer is then the message's new state).
    bool MessageMoveOrCopy(const QString& ID, const QString& NewParentID, const char* Verb, bool WithFields);

    std::unique_ptr<TWebAPIClient> FAPI;
    // The second connection of PrefetchPages, made on first use.
    std::unique_ptr<TWebAPIClient> FPrefetchAPI;
    // The connections of AskAhead, each with a thread of its own, and the
    // requests out on them.
    struct TAheadLane;
    struct TAsked;
    std::vector<std::unique_ptr<TAheadLane>> FAheadLanes;
    std::vector<std::unique_ptr<TAsked>> FAsked;
    QStringList FTrustedOrigins;
    QString FAuthURL;
    QString FGraphURL;
    QString FUserEMail;
    QString FUserDisplayName;
    QString FUserID;
    std::atomic<bool> FCancel{false};
    // While set, the pages' messages are not built (a pass for its token only).
    bool FSkipMessages = false;
    // While set, a prefetched page's messages are built on its thread too
    // (a listing of messages); the page's handler then finds them in
    // FPrebuilt while FPrebuiltPage is set.
    bool FBuildPrefetched = false;
    TLoadSplit FLoadSplit;
    bool FPrebuiltPage = false;
    std::vector<std::unique_ptr<TOCMailMessage>> FPrebuilt;
    TProxyType FProxyType = ptNone;
    QString FProxyPassword;
    QString FProxyUsername;
    quint16 FProxyPort = 0;
    QString FProxyServer;
    std::vector<std::unique_ptr<TOCCategory>> FCategories;
    std::vector<std::unique_ptr<TOCCalendar>> FCalendars;
    std::vector<std::unique_ptr<TOCContactFolder>> FContactFolders;
    std::vector<std::unique_ptr<TOCContact>> FContacts;
    std::vector<std::unique_ptr<TOCTaskFolder>> FTaskFolders;
    std::vector<std::unique_ptr<TOCTask>> FTasks;
    std::vector<std::unique_ptr<TOCMailFolder>> FMailFolders;
    std::vector<std::unique_ptr<TOCMailMessage>> FMailMessages;
};
