#pragma once
// A loopback stand-in for the Microsoft identity platform's token endpoint
// (which issues a new refresh token with every grant and retires the old
// one) and the OneDrive part of Microsoft Graph v1.0, answering as the
// reference documents them: the app folder and items addressed by id or
// path, children listings paged by "@odata.nextLink", folder creation,
// ":/content" uploads of at most 4 MiB, upload sessions whose fragments
// ("Content-Range") must be multiples of 320 KiB but the last, and
// deletion, with Graph's JSON error bodies; the signed-in user's profile
// ("/v1.0/me"), messages imported from MIME text and sent
// ("/v1.0/me/messages", ".../send") and the mail servers' question whether an access token
// opens the user's mailbox. Chosen requests can be made to fail.
//
// A token is for one resource, as the identity platform issues it: one
// granted for scopes named with a resource address ("https://host/Scope")
// is refused by Graph and is the only kind the mail servers accept.

#include "testing/LoopbackPeers.h"
#include "testing/WebAPIServers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace vexatest {

class MicrosoftGraphServer : public OAuthServerState {
public:
    MicrosoftGraphServer();
    ~MicrosoftGraphServer();

    // The base address of Graph and of the identity platform.
    QString URL() const;
    std::vector<HttpRequest> Requests() const { return FServer.Requests(); }

    struct Item {
        QString ID;
        QString Name;
        QString ParentID;
        bool Folder = false;
        QByteArray Content;
        // "fileSystemInfo" as the client last wrote it (texts; empty: none).
        QString Created;
        QString Modified;
        bool Shared = false;
        // The content type downloads answer with.
        QByteArray ContentType = "application/octet-stream";
        // The size when the content is not kept (SetKeepUploads); -1: its length.
        qint64 Size = -1;
        // "lastModifiedDateTime" (UTC text); empty: "2026-01-02T03:04:05Z".
        QString LastModified;
    };

    // The registration (the refresh token, which every grant rotates, the
    // access tokens and the page size are OAuthServerState's).
    void SetClientID(const QString& ClientID);

    // The signed-in user that "/v1.0/me" names (one user per server).
    void SetUser(const QString& Mail, const QString& DisplayName = QString());
    QString UserMail() const;
    // Whether AccessToken is live, was granted for the mail servers'
    // resource and belongs to User (case-insensitive address).
    bool MailTokenIsLive(const QString& User, const QString& AccessToken) const;
    // MailTokenIsLive for the mail servers' SetTokenChecker; the server
    // must outlive the function.
    std::function<bool(const QString& User, const QString& AccessToken)> MailTokenChecker() const;

    QString DriveID() const { return QStringLiteral("d0c0ffee00000001"); }
    // Ids of new items as a work or school drive makes them (no "!" in them).
    void SetBusinessIDs(bool Business);
    QString AppFolderID() const;
    QString AddFolder(const QString& Name, const QString& ParentID);
    QString AddFile(const QString& Name, const QString& ParentID, const QByteArray& Content = {});
    std::vector<Item> Items() const;
    Item FindByName(const QString& Name) const;
    // Upload sessions neither finished nor cancelled.
    int OpenSessions() const;

    // --- More of the drive -------------------------------------------------
    // The items also answer: GET ".../items/{id}" (also "?select=id"), GET
    // ".../items/{id}/content" (a Range gives 206; see SetContentShortBy
    // and SetContentRedirect), PUT ".../items/{id}/content" and POST
    // ".../items/{id}/createUploadSession" (the content replaced), PATCH
    // ".../items/{id}" ("name", "parentReference" — "root" names the drive
    // root —, "fileSystemInfo"; a taken name is 409), POST ".../copy"
    // (202 with a monitor Location: "inProgress" once, then "completed"
    // with the "resourceId"; a copy of a folder copies what it holds),
    // POST ".../createLink" (the link; the item becomes shared), GET
    // "/v1.0/me/drive" (id, owner, quota), "/v1.0/sites/root/drive",
    // "/v1.0/me/drive/sharedWithMe" and "search(q='...')" below the drive
    // root or the app folder (names holding the text, any case).
    void SetItemContentType(const QString& ID, const QByteArray& ContentType);
    // The item's "lastModifiedDateTime" from now on (an edit elsewhere).
    void SetItemModified(const QString& ID, const QString& UTCText);
    // Downloads announce the whole length and send Bytes fewer.
    void SetContentShortBy(qint64 Bytes);
    // Downloads answer 302 to a pre-authenticated address on the second
    // server, as OneDrive does; that address refuses a bearer token.
    void SetContentRedirect(bool Redirect);
    // The drive's quota (remaining: total - used).
    void SetQuota(quint64 Total, quint64 Used);
    // The root site's drive id; empty: "/v1.0/sites/root/drive" answers 404.
    void SetRootSiteDriveID(const QString& ID);
    // An entry of "sharedWithMe" as the test writes it (a driveItem with a
    // "remoteItem", or anything else).
    void AddSharedItem(const QJsonObject& Item);
    // Entries appended to the children listing of a parent as written
    // (missing facets, sizes as text and the like).
    void AddRawChild(const QString& ParentID, const QJsonObject& Item);
    // The copy monitor reports "failed".
    void SetCopyFails(bool Fails);
    // Every open drive upload session is gone (404) from now on.
    void ExpireSessions();
    // Drive upload sessions live on the second server (another host for
    // the client: no bearer may go there), or at Base ("http://x" to see
    // an address refused); empty Base: Graph's own server.
    void SetSessionsElsewhere(bool Elsewhere);
    void SetSessionURLBase(const QString& Base);
    // The Nth fragment PUT from now (1: the next) is stored, but its answer
    // is a 503: the client must learn from the session what arrived.
    void SetFragmentAnswerLost(int Nth);
    // The next Times answers to fragments name a range Bytes beyond what
    // arrived, so the client's next fragment is refused (416) and the
    // session's status must be asked.
    void SetRangeSkew(qint64 Bytes, int Times = 1);
    // Fragment answers name closed ranges of Length bytes ("n-m") instead
    // of open ones; 0: open.
    void SetBoundedRanges(qint64 Length);
    // Upload sessions count their bytes but keep none (large transfers).
    void SetKeepUploads(bool Keep);
    // The largest fragment a session takes (60 MiB, as the service); a
    // benchmark sends a whole file as one fragment for comparison.
    void SetLargestFragment(qint64 Bytes);
    // The Range headers of the content GETs so far (empty: none sent).
    std::vector<QByteArray> ContentRanges() const;
    // The Content-Range headers of the fragments accepted so far.
    std::vector<QByteArray> AcceptedFragments() const;

    // A message of the user's mailbox made by POST "/v1.0/me/messages"
    // (text/plain, the MIME text in Base64; kept decoded) and whether
    // "/v1.0/me/messages/{id}/send" sent it, or put by the test; the
    // envelope fields come from the MIME headers.
    struct MailMessage {
        QString ID;
        QByteArray MIME;
        bool Sent = false;
        QString FolderID;
        QString Subject;
        QString InternetMessageId;
        QString FromName, FromAddress;
        QString To;
        QString Received = QStringLiteral("2026-01-02T03:04:05Z");
        bool IsRead = false;
        bool Flagged = false;
        qint64 Seq = 0; // the change that last touched it
        // The JSON side of a message (created or patched through JSON, or
        // put by the test): body, Cc, categories and header lines.
        QString Body;
        QString BodyType = QStringLiteral("text");
        QStringList Cc;
        QStringList Categories;
        QJsonArray Headers;
        bool IsDraft = false;
        bool Created = false; // by POST with a JSON body
    };
    // A message's attachment; Item ones are item attachments (Graph lists
    // them beside the files).
    struct Attachment {
        QString ID;
        QString MessageID;
        QString Name;
        QString ContentType = QStringLiteral("application/octet-stream");
        QByteArray Content;
        qint64 Size = 0;
        bool Item = false;
    };
    std::vector<MailMessage> MailMessages() const;

    // The mailbox's folders: the top folder ("msgfolderroot") and the
    // well-known ones exist from the start; folders of any name and depth,
    // also two of one name under one parent, may be added.
    struct MailFolder {
        QString ID;
        QString Name;
        QString ParentID;
        QString WellKnown;
    };
    std::vector<MailFolder> MailFolders() const;
    QString MailFolderID(const QString& WellKnownOrName) const;
    QString AddMailFolder(const QString& Name, const QString& ParentID);
    // As a second client would: the folder goes with its sub-folders and messages.
    void RemoveMailFolder(const QString& ID);
    // A message in the folder, its fields from the MIME headers; its id.
    QString AddMailMessage(const QString& FolderID, const QByteArray& MIME, bool IsRead = false,
                           const QString& Received = QString());
    MailMessage FindMailMessage(const QString& ID) const;
    std::vector<MailMessage> FolderMessages(const QString& FolderID) const;
    void SetMailRead(const QString& ID, bool Read);
    // The subject as the envelope gives it (any text, line breaks too).
    void SetMailSubject(const QString& ID, const QString& Subject);
    void SetMailFlagged(const QString& ID, bool Flagged);
    void RemoveMailMessage(const QString& ID);
    void SetMailBody(const QString& ID, const QString& Body, const QString& Type = QStringLiteral("text"));
    void SetMailCc(const QString& ID, const QStringList& Addresses);
    // Child-folder listings repeat their first entry at the end of each page.
    void SetRepeatFirstChild(bool Repeat);
    // Copies and moves answer without a Location header.
    void SetOmitLocation(bool Omit);

    // Attachments of a message, with the attachments listing paged by the
    // page size; "$value" answers the content (cut to ShortBy bytes less).
    QString AddAttachment(const QString& MessageID, const QString& Name, const QByteArray& Content,
                          bool Item = false);
    std::vector<Attachment> Attachments(const QString& MessageID) const;
    void SetAttachmentDownloadShortBy(qint64 Bytes);
    // Deleting an attachment answers 200 instead of Graph's 204.
    void SetAttachmentDeleteStatus(int Status);

    // Upload sessions of attachments live on a second loopback server
    // (their address is the credential; no bearer is taken there). Chunks
    // are at most 4 MiB; each answer names the next range as Graph does
    // ("n-"), or as chosen below; the last one answers 201 with a
    // Location on Graph that describes the new attachment.
    enum class RangeForm { Open, Bounded, Repeat, Beyond, Empty };
    void SetUploadRangeForm(RangeForm Form, qint64 BoundedEnd = 5);
    // The session reply leaves out "uploadUrl".
    void SetUploadURLMissing(bool Missing);
    // The completion Location points at this address instead.
    void SetUploadStatusURL(const QString& URL);
    std::vector<HttpRequest> UploadRequests() const { return FUploadServer.Requests(); }
    QString UploadServerURL() const { return FUploadServer.URL(QString()); }
    // Bodies of recorded requests above Bytes are dropped (both servers).
    void SetRecordedBodyLimit(qsizetype Bytes);
    // The bytes received by upload sessions, kept up to 16 MiB; the count
    // always.
    qint64 UploadedBytes() const;

    // Messages sent by "/v1.0/me/sendMail": each request's "message" object.
    std::vector<QJsonObject> SentMail() const;

    // "/v1.0/search/query": the hits' ids in order, paged by "from" and
    // "size"; Endless keeps saying "moreResultsAvailable" with no hits past
    // the end; PersonalAccount answers Graph's "AuthenticationError".
    void SetSearchHits(const QStringList& IDs, bool Endless = false);
    void SetSearchPersonalAccount(bool Personal);
    // Runs in the server's thread when the search page from From is asked.
    void SetSearchHook(std::function<void(int From)> Hook);
    // Runs in the server's thread before a collection page from Skip is answered.
    void SetCollectionHook(std::function<void(const QString& Path, qsizetype Skip)> Hook);
    // Runs in the server's thread before any request is answered (the
    // server's state is not locked: the hook may call the server).
    void SetRequestHook(std::function<void(const HttpRequest& Request)> Hook);

    // Every delta token issued so far is refused (410) from now on.
    void ExpireDeltaTokens();
    // Listings report no message sizes (as delta queries never do).
    void SetListSizes(bool WithSizes);

    // An authorisation code that one "authorization_code" grant exchanges.
    void AddAuthorizationCode(const QString& Code);
    // "/v1.0/me" names its members "DisplayName", "Id" and "EmailAddress".
    void SetPascalCaseMe(bool Pascal);

    // A collection of any kind at Path ("/v1.0/me/contacts" and so on):
    // GET pages it by "@odata.nextLink" (at most the page size, "$top" and
    // the maxpagesize preference); GET Path + "/delta" starts a delta query
    // whose last page carries an "@odata.deltaLink" with a token in mixed
    // case ("$DeltaToken=...&$extra=1"); that link answers the items added
    // since, then a new link. The token "latest" (or "*") answers no items
    // and the newest link.
    void SetCollection(const QString& Path, const std::vector<QJsonObject>& Items);
    void AddCollectionItem(const QString& Path, const QJsonObject& Item);
    // The next link of the collection's first page becomes Link (a
    // repeated or a foreign one).
    void SetNextLinkOverride(const QString& Path, const QString& Link);

    // The collections take writes as Graph's resources do: POST to a
    // collection adds the body as a new item (an "id" and a "changeKey" of
    // the server's, 201 with the item), PATCH of Path/{id} merges the body
    // into the item and answers it whole (200; a change the delta query
    // reports again), DELETE of Path/{id} removes it (204). Items not found
    // answer Graph's 404. To Do tasks are written this way too.
    std::vector<QJsonObject> CollectionItems(const QString& Path) const;
    // As another client would: the item goes and later delta queries of
    // the collection report it as removed ("@removed", reason "deleted"),
    // as writes through DELETE do.
    void RemoveCollectionItem(const QString& Path, const QString& ID);
    // Events live in "/v1.0/me/calendars/{id}/calendarview" (set up there):
    // POST ".../calendars/{id}/events" adds to it, and "/v1.0/me/events/{id}"
    // reads, patches and deletes the event in whichever calendar holds it.
    // Contact photos, "/v1.0/me/contacts/{id}/photo/$value" (and under a
    // contact folder): GET answers the bytes with their content type, or
    // Graph's 404 "ImageNotFound"; PUT stores the body and its type.
    void SetContactPhoto(const QString& ContactID, const QByteArray& Data, const QByteArray& ContentType);
    QByteArray ContactPhoto(const QString& ContactID) const;
    QByteArray ContactPhotoType(const QString& ContactID) const;
    // Photo answers announce their whole length but send Bytes fewer.
    void SetContactPhotoShortBy(qint64 Bytes);

    // BadGateway: a 502 with an HTML page, as a proxy in front answers.
    // TooManyRequests: a 429 with Graph's JSON error; InvalidGrant: the
    // identity platform's 400 "invalid_grant".
    enum class Fault {
        Unauthorized,
        Forbidden,
        ServerError,
        MalformedJSON,
        SessionGone,
        BadGateway,
        TooManyRequests,
        InvalidGrant
    };
    // The next Times requests of Method whose path begins with PathPrefix
    // get the fault instead of their answer, after Skip of them went through.
    void FailNext(const QByteArray& Method, const QByteArray& PathPrefix, Fault Kind, int Times = 1,
                  int Skip = 0);
    // The same for requests of exactly Path only (not the paths below it),
    // for a request that goes out together with others under it.
    void FailNextOf(const QByteArray& Method, const QByteArray& Path, Fault Kind, int Times = 1);

private:
    HttpResponse Handle(const HttpRequest& Request);
    HttpResponse Token(const HttpRequest& Request);
    HttpResponse Me() const;
    HttpResponse CollectionRequest(const HttpRequest& Request, const QString& Path, bool Delta);
    // The collection that serves an event path (see RemoveCollectionItem).
    QString EventCollection(const QString& Parent, const QString& ID) const;
    // The writes of collections and the contact photos; false when Request is neither.
    bool ResourceRequest(const HttpRequest& Request, const QByteArray& RawPath, HttpResponse& Response);
    HttpResponse ImportMessage(const HttpRequest& Request);
    HttpResponse SendMessage(const QString& ID);
    HttpResponse MailFolderRequest(const HttpRequest& Request, QByteArray Rest);
    HttpResponse MessageRequest(const HttpRequest& Request, QByteArray Rest);
    HttpResponse AttachmentRequest(const HttpRequest& Request, MailMessage& Message, const QByteArray& Tail);
    HttpResponse UploadRequest(const HttpRequest& Request);
    HttpResponse CreateMessage(const HttpRequest& Request, const QString& FolderID);
    HttpResponse Search(const HttpRequest& Request);
    HttpResponse SendMail(const HttpRequest& Request);
    void ApplyMessageJSON(MailMessage& Message, const QJsonObject& Body);
    QJsonObject AttachmentJSON(const Attachment& A) const;
    QString NewFolderCopy(const MailFolder& Folder, const QString& ParentID);
    HttpResponse MessageListing(const HttpRequest& Request, const QString& FolderID, bool Delta);
    QJsonObject MailFolderJSON(const MailFolder& Folder) const;
    QJsonObject MessageJSON(const MailMessage& Message, bool WithSize, bool WithBody = true) const;
    MailFolder* FindMailFolder(const QString& IDOrName);
    MailMessage* FindMessage(const QString& ID);
    void RecordRemoval(const MailMessage& Message);
    void FillEnvelope(MailMessage& Message) const;
    HttpResponse Children(const HttpRequest& Request, const Item& Parent, const QByteArray& Path);
    HttpResponse CreateFolder(const HttpRequest& Request, const Item& Parent);
    HttpResponse PutContent(const HttpRequest& Request, const Item& Parent, const QString& Name);
    HttpResponse CreateSession(const HttpRequest& Request, const Item& Parent, const QString& Name);
    HttpResponse SessionRequest(const HttpRequest& Request, const QString& SessionID);
    const Item* Find(const QString& ID) const;
    const Item* Child(const QString& ParentID, const QString& Name) const;
    QByteArray ItemJSON(const Item& Item) const;
    HttpResponse Store(const QString& ParentID, const QString& Name, const QByteArray& Content);
    QString NewID();

    struct Session {
        QString ParentID;
        QString Name;
        QByteArray Received;
        qint64 Total = -1;
        QString ItemID; // a replacement of this item's content
        qint64 Count = 0; // bytes received (also when none are kept)
    };
    HttpResponse DriveRequest(const HttpRequest& Request, const QByteArray& Path, bool& Handled);
    HttpResponse ItemRequest(const HttpRequest& Request, const Item& Target, const QByteArray& Rest, bool& Handled);
    HttpResponse Content(const HttpRequest& Request, const Item& Target);
    HttpResponse Monitor(const QString& ID);
    QString CopyItem(const Item& Source, const QString& ParentID, const QString& Name);
    QString SessionURL(const QString& ID) const;
    struct CopyMonitor {
        QString ResourceID;
        int Polls = 0;
    };
    std::map<QString, CopyMonitor> FMonitors;
    std::vector<QJsonObject> FShared;
    std::map<QString, std::vector<QJsonObject>> FRawChildren;
    quint64 FQuotaTotal = 5368709120ULL;
    quint64 FQuotaUsed = 1048576;
    QString FRootSiteDriveID;
    qint64 FContentShortBy = 0;
    bool FContentRedirect = false;
    bool FCopyFails = false;
    bool FSessionsElsewhere = false;
    QString FSessionURLBase;
    int FFragmentAnswerLost = 0;
    qint64 FRangeSkew = 0;
    qint64 FBoundedRanges = 0;
    int FRangeSkewTimes = 0;
    bool FKeepUploads = true;
    qint64 FLargestFragment = 60 * 1024 * 1024;
    std::vector<QByteArray> FContentRanges;

    QString FClientID = QStringLiteral("graph-client");
    QString FUserMail = QStringLiteral("adele@vexa.test");
    QString FUserName = QStringLiteral("Adele Vance");
    std::map<QString, QString> FTokenScopes; // access token -> the scope text of its grant
    int FNextID = 10;
    bool FBusiness = false;
    std::vector<Item> FItems;
    std::map<QString, Session> FSessions;
    std::vector<QByteArray> FFragments;
    std::vector<MailMessage> FMailMessages;
    std::vector<MailFolder> FMailFolders;
    struct Removal {
        QString FolderID;
        QString ID;
        qint64 Seq;
    };
    std::vector<Removal> FRemovals;
    qint64 FSeq = 1;
    qint64 FDeltaFloor = 0; // tokens below this are expired
    bool FListSizes = true;
    std::set<QString> FCodes;
    bool FPascalMe = false;
    struct Collection {
        std::vector<QJsonObject> Items;
        std::vector<qint64> Added; // the change each item came with
        std::vector<std::pair<QString, qint64>> Removed; // id, the change that removed it
        QString NextOverride;
    };
    std::map<QString, Collection> FCollections;
    qint64 FCollectionSeq = 0;
    struct Photo {
        QByteArray Data;
        QByteArray ContentType;
    };
    std::map<QString, Photo> FPhotos;
    qint64 FPhotoShortBy = 0;
    bool FOmitLocation = false;
    bool FRepeatFirstChild = false;
    std::vector<Attachment> FAttachments;
    qint64 FDownloadShortBy = 0;
    int FAttachmentDeleteStatus = 204;
    struct AttachmentSession {
        QString MessageID;
        QString Name;
        qint64 Total = 0;
        qint64 Received = 0;
        QByteArray Content;
    };
    std::map<QString, AttachmentSession> FAttachmentSessions;
    RangeForm FRangeForm = RangeForm::Open;
    qint64 FBoundedEnd = 5;
    bool FUploadURLMissing = false;
    QString FUploadStatusURL;
    qint64 FUploadedBytes = 0;
    std::vector<QJsonObject> FSentMail;
    QStringList FSearchHits;
    bool FSearchEndless = false;
    bool FSearchPersonal = false;
    std::function<void(int)> FSearchHook;
    std::function<void(const QString&, qsizetype)> FCollectionHook;
    std::function<void(const HttpRequest&)> FRequestHook;
    FaultQueue FFaults;
    struct ExactFault {
        QByteArray Method;
        QByteArray Path;
        Fault Kind;
        int Times;
    };
    std::vector<ExactFault> FExactFaults;
    HttpServer FServer;
    HttpServer FUploadServer;
};

} // namespace vexatest
