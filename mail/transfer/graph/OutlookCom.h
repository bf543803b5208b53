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

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QJsonObject;
class TOutlookCom;
class TWebAPIClient;

// The permission groups of a Graph client's scope text.
enum TMSGraphScope : unsigned { gsCalendars = 1, gsTasks = 2, gsFiles = 4, gsContacts = 8, gsMail = 16 };
// The scope text for the groups set; mail, the basic profile and offline
// access are always in it.
QString MSGraphScopes(unsigned Scopes);

class EOutlookComError : public EVexaError {
public:
    EOutlookComError(int Status, QString Message) : EVexaError(std::move(Message)), FStatus(Status) {}
    // The HTTP status of the refused request; 0 when none was answered.
    int Status() const noexcept { return FStatus; }

private:
    int FStatus;
};

// The follow-up flag of a message.
enum TOCFollowupFlagStatus : quint8 { ffsNotFlagged, ffsComplete, ffsFlagged };

// A mail address as Graph gives it.
struct TOCEmailAddress {
    QString Name;
    QString Address;
    // "Name <address>", or the address alone.
    QString DisplayText() const;
};

// A message of the signed-in user's mailbox, as Graph gave it; owned by the
// client's message list.
class TOCMailMessage {
public:
    explicit TOCMailMessage(TOutlookCom& Owner) : FOwner(&Owner) {}
    void LoadFromJSON(const QJsonObject& Object);
    // Sends the message; the server keeps a copy in its Sent Items.
    void Send();
    // Sends the fields changed since the load (PATCH) and takes the answer.
    void Store();
    void SetIsRead(bool Value);

    QString FID;
    QString FSubject;
    QString FInternetMessageId; // with angle brackets
    QStringList FInternetMessageHeaders; // "Name: value" lines; empty unless selected
    TDateTime FCreatedDateTime;
    TDateTime FReceivedDateTime;
    TDateTime FSentDateTime;
    TOCFollowupFlagStatus FFollowupFlagStatus = ffsNotFlagged;
    TOCEmailAddress FFrom;
    std::vector<TOCEmailAddress> FToRecipients;
    bool FIsRead = false;
    bool FIsDeleted = false; // a delta entry of a removed message
    qint64 FSize = 0;        // 0 when unknown

private:
    TOutlookCom* FOwner;
    bool FIsReadChanged = false;
};

// The well-known folders of a mailbox (the names Graph addresses them by).
enum TOCMailFolderType : quint8 {
    ocmftNone,
    ocmftInbox,
    ocmftJunkEmail,
    ocmftDrafts,
    ocmftSentItems,
    ocmftDeletedItems,
    ocmftArchive,
    ocmftOutbox,
    ocmftClutter,
    ocmftConversationHistory,
    ocmftScheduled,
    ocmftConflicts,
    ocmftLocalFailures,
    ocmftRecoverableItemsDeletions,
    ocmftSearchFolders,
    ocmftServerFailures,
    ocmftSyncIssues,
};
// The Graph name of a well-known folder type; empty for ocmftNone.
QString OCWellKnownName(TOCMailFolderType Type);

// A mail folder as Graph gave it; owned by the client's folder list.
class TOCMailFolder {
public:
    explicit TOCMailFolder(TOutlookCom& Owner) : FOwner(&Owner) {}
    void LoadFromJSON(const QJsonObject& Object);
    // The parent's id when the parent is among the loaded folders, else empty.
    QString GetParentFolderID() const;

    QString FID;
    QString FDisplayName;
    QString FParentFolderID;
    qint64 FTotalItemCount = -1; // -1 when the answer did not say
    qint64 FChildFolderCount = 0;
    TOCMailFolderType FFolderType = ocmftNone;

private:
    TOutlookCom* FOwner;
};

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
    QString RedirectURI;   // sent with the renewal when set
    QString CustomScopes;  // the scope text of a renewal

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
    // The web client, whose connect and read time-outs the caller sets.
    THTTPClient& HTTP();
    // The data log, scrubbed of credentials.
    void SetLog(std::function<void(const QString&)> Log);

    // GET /v1.0/me: the user's display name, id and e-mail.
    void GetAccountInfo();
    // The signed-in user's e-mail (reads the account first when unknown).
    QString GetUserEMail();
    QString UserDisplayName() const { return FUserDisplayName; }
    QString UserID() const { return FUserID; }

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

    // Uploads the MIME message of Stream (from its position to its end) as
    // a new message of the mailbox (Graph files it under Drafts); returns it,
    // appended to the message list (first when AsFirst). Bodies above the
    // web client's answer cap are streamed, never held whole a second time.
    TOCMailMessage* ImportMailMessage(QIODevice& Stream, bool AsFirst = false);
    // The mail folders: with an empty parent every well-known folder with
    // its sub-folders, then the children of the top folder; pages followed,
    // a folder met twice listed once.
    void LoadMailFolders(const QString& ParentFolderID = {}, bool WithSubfolders = true, bool ClearBefore = true);
    // One folder by id or well-known name, added (replacing one of the same
    // id); null when the server says it is gone (400 or 404).
    TOCMailFolder* LoadMailFolderByID(const QString& FolderID);
    TOCMailFolder* CreateMailFolder(const QString& Name, const QString& ParentFolderID);
    void DeleteMailFolder(TOCMailFolder* MailFolder, bool LocalItemOnly = false);
    // An empty parent means the top folder; the folder takes the answer.
    void MoveMailFolder(TOCMailFolder& MailFolder, const QString& NewParentID);
    void RenameMailFolder(TOCMailFolder& MailFolder, const QString& NewName);
    qsizetype MailFoldersCount() const { return qsizetype(FMailFolders.size()); }
    TOCMailFolder* GetMailFolder(qsizetype Index) const { return FMailFolders.at(size_t(Index)).get(); }
    TOCMailFolder* GetMailFolder(const QString& ID) const;

    // Lists a folder's messages page by page (the list emptied first);
    // each parsed message is appended and passed to FOnItemReceived.
    void LoadMailMessages(const QString& FolderID, bool LoadFull = false, bool LoadInfo = false);
    // A delta query from DeltaToken (from the start when empty), next links
    // followed; returns the new token. Removed entries carry FIsDeleted;
    // delta entries carry no size. LoadInfo lists ids only.
    QString LoadMailMessagesSync(const QString& FolderID, const QString& DeltaToken, bool LoadFull = false,
                                 bool LoadInfo = false);
    // The MIME source into Stream, streamed; raises when the message is gone.
    void LoadMIME(const QString& ID, QIODevice& Stream);
    // Each returns the message's new id (an empty parent: the top folder).
    QString MoveMailMessageByID(const QString& ID, const QString& NewParentID);
    QString CopyMailMessageByID(const QString& ID, const QString& NewParentID);
    void MoveMailMessage(TOCMailMessage& MailMessage, const QString& NewParentID);
    void DeleteMailMessageByID(const QString& ID, bool LocalItemOnly = false);
    // PATCH of the message with the JSON object Content.
    void StoreMailMessageByID(const QString& ID, const QJsonObject& Content);

    TOCItemReceivedEvent FOnItemReceived;

    qsizetype MailMessagesCount() const { return qsizetype(FMailMessages.size()); }
    TOCMailMessage* GetMailMessage(qsizetype Index) const { return FMailMessages.at(size_t(Index)).get(); }
    void ClearMailMessages() { FMailMessages.clear(); }

private:
    // A token when there is none; raises "Authorization error" when the
    // renewal is refused.
    void CheckToken();
    [[noreturn]] void RaiseAnswer(int Status) const;
    // Follows a listing and its next links (only to Graph itself); Page
    // gets each answer object. Returns the final delta link, if any.
    QString ReadPages(const QString& FirstPath, const std::function<void(const QJsonObject&)>& Page);
    void LoadChildFolders(const QString& ParentID, bool Recursive, TOCMailFolderType Type);
    TOCMailFolder* AddFolder(const QJsonObject& Object, TOCMailFolderType Type);
    TOCMailMessage* AddMessage(const QJsonObject& Object);

    std::unique_ptr<TWebAPIClient> FAPI;
    QString FAuthURL;
    QString FGraphURL;
    QString FUserEMail;
    QString FUserDisplayName;
    QString FUserID;
    std::vector<std::unique_ptr<TOCMailMessage>> FMailMessages;
    std::vector<std::unique_ptr<TOCMailFolder>> FMailFolders;
};
