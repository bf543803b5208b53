#pragma once
// The mail objects of the Graph client: the item base, addresses, file
// attachments, messages and mail folders. Messages and folders are owned by
// the client's caches (TOutlookCom), attachments by their message. A message
// records which of its fields were assigned since it was last read, so that
// storing it sends only those.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;
class QJsonObject;
class TOutlookCom;

// A Graph object with an id (empty before it is stored on the server).
class TOCItem {
public:
    explicit TOCItem(TOutlookCom& Owner) : FOwner(&Owner) {}
    virtual ~TOCItem();
    TOCItem(const TOCItem&) = delete;
    TOCItem& operator=(const TOCItem&) = delete;
    // The id, and the removed mark of a delta entry ("@removed").
    virtual void LoadFromJSON(const QJsonObject& Object);
    TOutlookCom& Owner() const { return *FOwner; }

    const QString& ID() const { return FID; }
    const QString& EntryIDBase64() const { return FEntryIDBase64; }
    // The decoded entry id as upper-case hex digits, two per byte.
    QString EntryIDHex() const;

    QString FID;
    QString FEntryIDBase64;
    bool FIsDeleted = false;

protected:
    TOutlookCom* FOwner;
};

// A mail address as Graph gives it: display name and address.
struct TOCEmailAddress {
    QString Name;
    QString Address;
    // "Name <address>", or the address alone.
    QString DisplayText() const;
    bool operator==(const TOCEmailAddress&) const = default;
};
// An owning list of addresses, in the message's order.
using TOCEmailAddressList = std::vector<TOCEmailAddress>;

enum TOCBodyContentType : quint8 { obctText, obctHTML };
// The follow-up flag of a message.
enum TOCFollowupFlagStatus : quint8 { ffsNotFlagged, ffsComplete, ffsFlagged };
// -1 low, 0 normal, 1 high (messages and events).
using TOCImportance = qint8;

// The members of a message's change set (bit 0 to bit 9).
enum TOCMailMessageField : quint8 {
    mmfBody,
    mmfCategories,
    mmfFlag,
    mmfImportance,
    mmfInferenceClassification,
    mmfInternetMessageId,
    mmfIsDeliveryReceiptRequested,
    mmfIsRead,
    mmfIsReadReceiptRequested,
    mmfSubject
};
using TOCMailMessageFields = quint16;
constexpr TOCMailMessageFields OCField(TOCMailMessageField F) { return TOCMailMessageFields(1u << F); }

// The $select lists of messages and the size property's expansion.
extern const QString OCFullMessageFields;
extern const QString OCSummaryMessageFields;
extern const QString OCMessageSizeExpansion;
// The largest attachment sent in one request, and the chunk of a session.
constexpr qint64 OCSimpleAttachmentLimit = 3145728;
constexpr qint64 OCAttachmentChunk = 4194304;

// The message id a copy's or move's Location names: after "messages('"
// up to "')"; empty when either is missing.
QString OCLocationMessageID(const QByteArray& Location);

// The chunk an upload session asks for next: the range text R (empty, "n",
// "n-" or "n-m") against a stream of Size bytes, at most one chunk long.
// False when it starts at or beyond the end.
bool OCChunkRange(const QString& R, qint64 Size, qint64& First, qint64& Last);

// One file attachment of a message.
class TOCAttachment {
public:
    void FromJSONText(const QString& Text);
    void ReadJSONObject(const QJsonObject& Object);

    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    const QString& ID() const { return FID; }
    const QString& ContentType() const { return FContentType; }
    void SetContentType(const QString& Value) { FContentType = Value; }
    bool IsInline() const { return FIsInline; }
    void SetIsInline(bool Value) { FIsInline = Value; }
    TDateTime LastModifiedDateTime() const { return FLastModifiedDateTime; }
    qint32 Size() const { return FSize; }

    QString FName;
    QString FID;
    QString FContentType;
    bool FIsInline = false;
    TDateTime FLastModifiedDateTime;
    qint32 FSize = 0;
};

// The categories of a message: every change runs the message's handler.
class TOCCategoryList {
public:
    explicit TOCCategoryList(std::function<void()> OnChange) : FOnChange(std::move(OnChange)) {}
    const QStringList& Items() const { return FItems; }
    qsizetype Count() const { return FItems.size(); }
    void Add(const QString& Text);
    void Delete(qsizetype Index);
    void Clear();
    void Assign(const QStringList& Items);
    // The lines joined by CR LF.
    QString Text() const { return FItems.join(QStringLiteral("\r\n")); }

private:
    QStringList FItems;
    std::function<void()> FOnChange;
};

// A message of the signed-in user's mailbox; owned by the client's message
// cache. Reads replace every field and empty the change set.
class TOCMailMessage : public TOCItem {
public:
    explicit TOCMailMessage(TOutlookCom& Owner);
    ~TOCMailMessage() override;

    // Reading a reply: the removal form of a delta entry, or every member.
    void LoadFromJSON(const QJsonObject& Object) override;
    void FromJSONText(const QString& Text);
    // The addresses of a list joined by CR LF (names take no part).
    static QString AddressListText(const TOCEmailAddressList& List);
    void RememberAddresses();
    void CategoriesChange();

    TOutlookCom& OutlookCom() const { return *FOwner; }
    const QString& Subject() const { return FSubject; }
    void SetSubject(const QString& Value);
    const QString& ChangeKey() const { return FChangeKey; }
    TDateTime CreatedDateTime() const { return FCreatedDateTime; }
    TDateTime LastModifiedDateTime() const { return FLastModifiedDateTime; }
    // The body accessors read a summary message in full first.
    const QString& BodyContent();
    void SetBodyContent(const QString& Value);
    TOCBodyContentType BodyContentType();
    void SetBodyContentType(TOCBodyContentType Value);
    const QString& UniqueBodyContent();
    TOCBodyContentType UniqueBodyContentType();
    const QString& ParentFolderID() const { return FParentFolderID; }
    TOCCategoryList& Categories() { return FCategories; }
    bool HasAttachments() const { return FHasAttachments; }
    TDateTime ReceivedDateTime() const { return FReceivedDateTime; }
    TDateTime SentDateTime() const { return FSentDateTime; }
    const QString& BodyPreview() const { return FBodyPreview; }
    TOCFollowupFlagStatus FollowupFlagStatus() const { return FFollowupFlagStatus; }
    void SetFollowupFlagStatus(TOCFollowupFlagStatus Value);
    const QString& InternetMessageId() const { return FInternetMessageId; }
    void SetInternetMessageId(const QString& Value);
    QStringList& InternetMessageHeaders() { return FInternetMessageHeaders; }
    bool IsDeliveryReceiptRequested() const { return FIsDeliveryReceiptRequested; }
    void SetIsDeliveryReceiptRequested(bool Value);
    bool IsDraft() const { return FIsDraft; }
    bool IsReadReceiptRequested() const { return FIsReadReceiptRequested; }
    void SetIsReadReceiptRequested(bool Value);
    bool IsRead() const { return FIsRead; }
    void SetIsRead(bool Value);
    TOCEmailAddress& From() { return FFrom; }
    TOCEmailAddress& Sender() { return FSender; }
    TOCEmailAddressList& CcRecipients() { return FCcRecipients; }
    TOCEmailAddressList& BccRecipients() { return FBccRecipients; }
    TOCEmailAddressList& ToRecipients() { return FToRecipients; }
    TOCEmailAddressList& ReplyTo() { return FReplyTo; }
    bool IsFullyLoaded() const { return FIsFullyLoaded; }
    qint64 Size() const { return FSize; }
    bool IsDeleted() const { return FIsDeleted; }
    TOCMailMessageFields ChangedFields() const { return FChangedFields; }
    bool IsChanged(TOCMailMessageField F) const { return (FChangedFields & OCField(F)) != 0; }

    // Re-reads the message in full ("Can not reload just created message"
    // without an id).
    void ReloadMessage();

    qsizetype AttachmentsCount() const { return qsizetype(FAttachments.size()); }
    TOCAttachment* GetAttachments(qsizetype Index) const { return FAttachments.at(size_t(Index)).get(); }
    // The file attachments, page by page.
    void LoadAttachments();
    void DownloadAttachment(TOCAttachment* AAttachment, QIODevice* DataStream);
    void DeleteAttachment(TOCAttachment* AAttachment);
    // The whole of DataStream as a file attachment named AName: one request
    // up to 3 MiB, an upload session in 4 MiB chunks above. Null when the
    // server answered another success status or the client was cancelled.
    TOCAttachment* UploadAttachment(QIODevice& DataStream, const QString& AName);

    // The JSON object text of the changes.
    QString ToJSONText() const;
    // Creates the message (no id) or patches it, then reads the reply.
    void Store();
    // Sends the stored message, or one without id directly.
    void Send();

    QString FSubject;
    QString FChangeKey;
    TDateTime FCreatedDateTime;
    TDateTime FLastModifiedDateTime;
    QString FBodyContent;
    TOCBodyContentType FBodyContentType = obctText;
    TOCImportance FImportance = 0;
    QString FParentFolderID;
    TOCCategoryList FCategories;
    std::vector<std::unique_ptr<TOCAttachment>> FAttachments;
    bool FHasAttachments = false;
    TDateTime FReceivedDateTime;
    TDateTime FSentDateTime;
    QString FBodyPreview;
    TOCFollowupFlagStatus FFollowupFlagStatus = ffsNotFlagged;
    QString FInternetMessageId; // with angle brackets
    QStringList FInternetMessageHeaders; // "Name: value" lines
    bool FIsDeliveryReceiptRequested = false;
    bool FIsDraft = true;
    bool FIsReadReceiptRequested = false;
    bool FIsRead = false;
    TOCBodyContentType FUniqueBodyContentType = obctText;
    QString FUniqueBodyContent;
    TOCEmailAddress FFrom;
    TOCEmailAddress FSender;
    TOCEmailAddressList FCcRecipients;
    TOCEmailAddressList FBccRecipients;
    TOCEmailAddressList FToRecipients;
    TOCEmailAddressList FReplyTo;
    bool FIsFullyLoaded = false;
    TOCMailMessageFields FChangedFields = 0;
    qint64 FSize = 0; // 0 when unknown
    QString FLastCategories;
    QString FParsedFrom, FParsedSender;
    QString FParsedCcRecipients, FParsedBccRecipients, FParsedToRecipients, FParsedReplyTo;
    // What the client's OnBuiltAhead made of the message on the thread that
    // built it; its reader knows the kind.
    std::shared_ptr<const void> FBuiltAhead;

private:
    void Mark(TOCMailMessageField F) { FChangedFields |= OCField(F); }
    // Reads in full when only a summary was read.
    void EnsureFullyLoaded();
    QString MessagePath() const;
};

// The well-known folders of a mailbox (the names Graph addresses them by).
enum TOCMailFolderType : quint8 {
    ocmftNoType,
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
    ocmftMsgFolderRoot,
    ocmftNone = ocmftNoType
};
// The Graph name of a well-known folder type; empty for ocmftNoType.
QString OCWellKnownName(TOCMailFolderType Type);
// The type whose well-known name is Name in any case; ocmftNoType for none.
TOCMailFolderType OCWellKnownType(const QString& Name);

// A mail folder as Graph gave it; owned by the client's folder cache.
class TOCMailFolder : public TOCItem {
public:
    explicit TOCMailFolder(TOutlookCom& Owner) : TOCItem(Owner) {}
    void LoadFromJSON(const QJsonObject& Object) override;
    void FromJSONText(const QString& Text);

    const QString& DisplayName() const { return FDisplayName; }
    qint32 TotalItemCount() const { return FTotalItemCount; }
    qint32 ChildFolderCount() const { return FChildFolderCount; }
    qint32 UnreadItemCount() const { return FUnreadItemCount; }
    TOCMailFolderType FolderType() const { return FFolderType; }
    // The cached parent, searched from the last cached folder; null for none.
    TOCMailFolder* ParentFolder() const;
    // The parent's id when the parent is cached, else empty.
    QString ParentFolderID() const;
    QString GetParentFolderID() const { return ParentFolderID(); }
    int Level() const;

    QString FDisplayName;
    QString FParentFolderID;
    qint32 FTotalItemCount = 0;
    qint32 FChildFolderCount = 0;
    qint32 FUnreadItemCount = 0;
    TOCMailFolderType FFolderType = ocmftNoType;
};
