#pragma once
// TMessage: one stored e-mail message (item kind itMessage). It keeps the
// raw text of the message without its attachment parts, header lines and
// body exactly as received, and the attachments in the item's attachment
// list. Everything shown (subject, addresses, bodies) is read from the raw
// text when first asked for and cached. The row columns come from the list
// query; Headers, Body and BodyText are fetched only when needed. The
// message belongs to a TMessageList for its whole life, which owns it.

#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/RawByteStringList.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class TCategory;
class TMimeMessage;
class TMessageList;
class TSQL;

enum TMessageStatus : quint8 { msNew = 0, msReply = 1, msForward = 2, msDraft = 3 };

enum TPGPFlag : quint8 { pfEncrypted = 1, pfSigned = 2, pfEncryptedMIME = 4 };
using TPGPFlags = quint8;

// The IMAP system flags as a bit set.
enum TMessageFlag : quint8 {
    mfAnswered = 1,
    mfFlagged = 2,
    mfDeleted = 4,
    mfDraft = 8,
    mfSeen = 16,
    mfRecent = 32,
};
using TMessageFlags = quint8;

// The width of the address index's Email column.
inline constexpr int MessageEmailColumnWidth = 60;

// What a message's store and header getters read from its raw lines, worked
// out ahead on any thread by TMessage::PrepareHeaders. A message given these
// with the very lines they were made from takes them instead of parsing its
// headers itself, for as long as its header lines are still those lines.
struct TPreparedMessageHeaders {
    QByteArrayList Lines;   // the raw lines, shared with the message's
    QByteArrayList Headers; // the header lines (up to the first empty line)
    qint32 BodyLength = 0;
    qint32 Size = 0;
    TDateTime Date;         // of the Date header
    bool HasReceived = false;
    TDateTime Sent;         // of the last Received header
    TDateTime Received;     // of the first Received header
    QString HeaderCharset;  // the charset parameter of the Content-Type header
    // Decoded with HeaderCharset; taken only while the message's own charset
    // for its headers is the same.
    QString Subject;
    QString FromFull, From, FromAddress, RecipientFull, Recipient, RecipientAddresses, CC, BCC;
    TEMailAddressList FromList, RecipientList;
    // The address index rows of these addresses: sorted, first role wins.
    std::vector<std::pair<QString, int>> EmailRows;
    QString MessageID; // the Message-ID header without angle brackets
    QString InReplyTo;
    QStringList References;
    bool OnePlainTextPart = false;
    bool NoAttachmentParts = false; // of all the lines, as HasNoAttachmentParts
    // With Columns: the compressed Headers and Body column values of the
    // lines (null for an empty value), as a store writes them.
    bool HasColumns = false;
    QByteArray HeadersColumn, BodyColumn;
    // The lines parsed as Msg() parses them, made ahead on a helper thread
    // for a message whose store parses it to take its attachments out; null
    // when not made.
    std::shared_ptr<const TMimeMessage> Parsed;
};

class TDB;

// The address index rows of new messages stored one after the other in one
// write transaction, inserted together with one statement before that
// transaction commits: a run of message rows, then a run of address rows.
// The caller stores them, or drops them with the transaction.
class TMessageEmailBatch {
public:
    void Add(qint64 idMessage, const std::vector<std::pair<QString, int>>& Rows);
    // Inside the caller's write transaction; empties the batch.
    void Store(TDB& DB);
    void Clear() { FRows.clear(); }
    bool IsEmpty() const { return FRows.empty(); }

private:
    std::vector<std::pair<qint64, std::vector<std::pair<QString, int>>>> FRows;
};

class TMessage : public TVexaItem {
public:
    explicit TMessage(TMessageList& List);
    TMessage(TMessageList& List, TForLoading);
    ~TMessage() override;

    TMessageList& MessageList() const;

    // --- raw text -------------------------------------------------------
    // Built from the stored columns on first use without counting as a change.
    TRawByteStringList& Source();
    // Read on first use when Size is not 0; one empty line marks "read, none".
    TRawByteStringList& Headers();
    QByteArray SourceText();
    // Replaces the raw lines (split at CR, LF or CR LF); the change rules run.
    void SetSourceText(const QByteArray& Text);
    // The same with the lines already split (by SplitMessageLines, on any
    // thread): one change, as SetSourceText makes.
    void SetSourceLines(const QByteArrayList& Lines);
    // The same with what PrepareHeaders made of these very Lines (ignored
    // when made of other lines).
    void SetSourceLines(const QByteArrayList& Lines, std::shared_ptr<const TPreparedMessageHeaders> Prepared);
    // The source lines of a new, changed message not parsed yet, whose
    // parse and column values a store of many messages makes ahead on
    // helper threads; null when the message takes none (stored, parsed,
    // or prepared already).
    std::optional<QByteArrayList> LinesToPrepare();
    // What was prepared from the lines LinesToPrepare gave, kept while the
    // source is still those very lines (as SetSourceLines keeps it).
    void UsePrepared(std::shared_ptr<const TPreparedMessageHeaders> Prepared);
    // The header values of raw lines (as SplitMessageLines splits them), on
    // any thread; null for lines a change of source would alter (non-breaking
    // space runs) or without header lines.
    // With Columns the Headers and Body column values are compressed too.
    static std::shared_ptr<const TPreparedMessageHeaders> PrepareHeaders(const QByteArrayList& Lines,
                                                                         bool Columns = false);
    // The MIME parse of raw lines as Msg() makes it, on any thread.
    static TMimeMessage ParseSourceLines(QByteArrayList Lines);
    // A stored blob column inflated; empty when absent or damaged.
    QByteArray ReadBlobColumn(const QString& Column);

    // --- row --------------------------------------------------------------
    void LoadFromSQL(TSQL& Query) override { LoadFromSQLRow(Query); }
    void LoadFromSQLRow(TSQL& Query);
    void Store(bool InTransaction) override { Store(InTransaction, false, true); }
    void Store(bool InTransaction, bool StoreMsg, bool LoadAttachments);
    // For a caller that frees the message right after storing it: a new
    // message of headers only, of one plain text part or of text parts only
    // (HasNoAttachmentParts) is then stored without its MIME parse, which is
    // left to the first reader that needs it.
    void SetStoreUnparsed(bool Value) { FStoreUnparsed = Value; }
    // True when the raw headers make the message one text part that is no
    // attachment and no calendar, read the same way by the MIME parse (one
    // Content-Type and one Content-Disposition at most, 7-bit header lines):
    // taking attachments from it finds none.
    bool IsOnePlainTextPart();
    // True when the raw lines show that taking attachments from the message
    // finds none: every Content-Type line of it (headers and parts alike)
    // names plain text, HTML or a mixed, alternative or related container
    // with its boundary, in 7-bit, and no line gives a Content-Disposition.
    // In doubt false (the store parses it).
    bool HasNoAttachmentParts();
    static bool NoAttachmentPartsIn(const QByteArrayList& Lines);
    // Binds the row parameters (the full form when the statement has more
    // than 20) and runs it.
    void WriteRow(TSQL& Statement);
    void StoreEmails(bool New);
    // The raw lines without attachment and calendar parts.
    void StripAttachmentParts();
    void LoadFromStream(TMemoryStream& Stream) override;
    void StoreToStream(TMemoryStream& Stream) override;

    // --- translations ---------------------------------------------------
    void LoadTranslations();
    void StoreTranslations();
    void PutTranslation(const QString& AFrom, const QString& ATo, const QString& AText);
    bool HasTranslation(const QString& AFrom, const QString& ATo) const;
    QString Translation(const QString& AFrom, const QString& ATo) const;
    QString DetectedLangs;
    QString CurrTranslationFrom;
    QString CurrTranslationTo;
    bool TransIsHidden = false;
    const QStringList& Translations() const { return FTranslations; }

    // --- IMAP flags -------------------------------------------------------
    TMessageFlags GetFlags() const;
    void SetFlags(TMessageFlags Value);
    QString GetFlagsStr() const;
    void SetFlagsStr(const QString& Value);
    void SetFlagsStrNoTags(const QString& Value);

    // --- content (parsing happens only here) -----------------------------
    TMimeMessage& Msg();
    bool HasMsg() const { return FMsg != nullptr; }
    // Drops the parsed form and the caches: back to the loaded row state.
    void Reset();

    // --- header getters (never parse the message) -------------------------
    QString GetSubject();
    QString GetFrom();
    QString GetFromFull();
    QString GetFromAddress();
    QString GetRecipient();
    QString GetRecipientFull();
    QString GetRecipientAddresses();
    QString GetCC();
    QString GetBCC();
    // Caller-owned; null when the message has no recipient.
    std::unique_ptr<TEMailAddressItem> FirstRecipient();
    // 1 highest .. 5 lowest, 3 normal.
    int GetPriority();
    QString GetMessageID();
    // The Message-ID header alone, without angle brackets; empty without one
    // (GetMessageID falls back to the item id, which differs per database).
    QString HeaderMessageID();
    QString GetInReplyTo();
    const QStringList& GetReferences();
    QString GetThreadID();
    // The thread id as loaded or computed already; empty when not known yet
    // (no header is read for it).
    QString KnownThreadID() const { return FThreadIDRead ? FThreadID : QString(); }
    // The decoded value of the first header of that name.
    QString HeaderValue(const QString& Name);
    // Whether the From address is also a To, Cc or Bcc address (Address
    // instead of From when given).
    bool FromInRecipients(const QString& Address = QString());
    // The signature bounds the composer keeps in the parsed form; -1 when absent.
    int GetSignStart();
    int GetSignEnd();
    void SetSignStart(int Value);
    void SetSignEnd(int Value);

    // --- bodies -------------------------------------------------------------
    QString GetCharSet();
    void SetCharSet(const QString& Value);
    QString GetBodyHTML();
    void SetBodyHTML(const QString& Value);
    QString GetBodyText();
    void SetBodyText(const QString& Value);
    QString GetFullText() override;

    // --- properties with setters ------------------------------------------
    qint64 idFolder() const { return FidFolder; }
    void SetidFolder(qint64 Value);
    qint64 idAccount() const { return FidAccount; }
    void SetidAccount(qint64 Value);
    TDateTime Sent() const { return FSent; }
    void SetSent(TDateTime Value) { FSent = Value; }
    TDateTime Received() const { return FReceived; }
    void SetReceived(TDateTime Value) { FReceived = Value; }
    TMessageStatus MessageStatus() const { return FStatus; }
    void SetMessageStatus(TMessageStatus Value);
    bool Unread() const { return FUnread; }
    void SetUnread(bool Value);
    bool Flagged() const { return FFlagged; }
    void SetFlagged(bool Value);
    TPGPFlags PGPFlags() const { return FPGPFlags; }
    void SetPGPFlags(TPGPFlags Value);
    bool MDNSent() const { return FMDNSent; }
    void SetMDNSent(bool Value);
    qint32 Size() const { return FSize; }
    void SetSize(qint32 Value);
    bool HasProcessedInvite() const { return FHasProcessedInvite; }
    void SetHasProcessedInvite(bool Value);
    bool IsPinned() const { return FIsPinned; }
    void SetIsPinned(bool Value);
    qint32 idCategory() const { return FidCategory; }
    void SetidCategory(qint32 Value);
    // The full copy of the category that the list's LoadCategories gives
    // (name, colour, position); null until then or without a category.
    const TCategory* Category() const { return FCategory.get(); }
    void AssignCategory(const TCategory& Category);
    bool CategoryModified() const { return FCategoryModified; }
    qint32 FollowUp() const { return FFollowUp; }
    void SetFollowUp(qint32 Value) { FFollowUp = Value; }
    bool HasAttachmentsFlag() const { return FHasAttachments; }
    qint32 BodyLength() const { return FBodyLength; }

    // --- attachments -------------------------------------------------------
    // Splits the attachment parts of the parsed form into the attachment list.
    void LoadAttachmentsFromMessage();
    // Adds the attachment list to the parsed form as MIME parts. With
    // EncodedSize the parts stay without body and the size their base64
    // lines would take is added to it instead (the size of a message need
    // not encode its attachments).
    void LoadAttachmentsToMessage(qint64* EncodedSize = nullptr);
    // The complete message: the raw text with the attachments put back.
    QByteArray SourceFull();
    // SourceFull().size() of a message whose attachment list is not empty,
    // without encoding the attachments.
    qint32 SourceFullSize();
    // The PGP/MIME encrypted form with Data as the encrypted part.
    void SetEncryptedData(const QByteArray& Data);
    // The decoded text of the body part (see the body choice).
    QString DecodedBodyText();
    // Index of the body part in the parsed form (0: the message's own body).
    int BodyPartIndex();

    void UpdateSize();
    bool FullLoaded();
    TMessage* GetFirstChild();
    void SetFirstChild(TMessage* Child) { FFirstChild = Child; }
    TMessage* FirstChildPeek() const { return FFirstChild; }
    qint64 GetidParent() const override;
    void SetidParent(qint64 ID) override;
    // The stored thread parent without the reverse-thread view.
    qint64 ThreadParent() const { return FidParent; }
    void SetThreadParent(qint64 Value) { FidParent = Value; }
    // The parent the message's row holds as this list last read or wrote
    // it; UnknownStoredParent when the list does not know.
    static constexpr qint64 UnknownStoredParent = -3;
    qint64 StoredThreadParent() const { return FStoredParent; }
    void SetStoredThreadParent(qint64 Value) { FStoredParent = Value; }

    void Assign(const TVexaItem& Item, bool FullCopy) override;

    // Marks a rule run leaves for the receiving code: keep the message out
    // of the new-mail notice; its subject was changed by a rule.
    bool DoNotNotify = false;
    bool SubjectChanged = false;
    // Set by a caller storing many new messages in one transaction: a new
    // message's address rows go there instead of being inserted at once.
    TMessageEmailBatch* EmailBatch = nullptr;

    // The date shown for the message: Received, else Created, else Sent.
    TDateTime GetMessageDate() const;

    // The folder path the message view shows; empty when not looked up.
    const QString& FolderPathCache() const { return FFolderPath; }
    void SetFolderPathCache(const QString& Value) { FFolderPath = Value; }

private:
    void SourceChange();
    void AttachSourceHandler();
    QByteArray HeaderRaw(const QByteArray& Name);
    void ClearHeaderCaches();
    QString HeaderCharSet();
    QByteArrayList BodyLines();
    void ReadAddressCaches();
    // Whether FPrepared was made of the current header lines.
    bool PreparedFits() const;
    // The parts of PrepareHeaders, each as the message reads it itself.
    static void ReadHeaderDates(const QByteArrayList& Headers, TPreparedMessageHeaders& Out);
    static void ReadAddressValues(const QByteArrayList& Headers, const QString& CharSet,
                                  TPreparedMessageHeaders& Out);
    static void ReadHeaderValues(const QByteArrayList& Headers, TPreparedMessageHeaders& Out);
    static std::vector<std::pair<QString, int>> EmailRowsOf(const TEMailAddressList& From,
                                                            const TEMailAddressList& To, const QString& CC,
                                                            const QString& BCC);
    void CheckReadReceipt();
    QString TextCharSet(int BodyPart);

    qint64 FidFolder = 0;
    qint64 FStoredParent = UnknownStoredParent;
    qint64 FidAccount = 0;
    std::unique_ptr<TMimeMessage> FMsg;
    bool FStoreUnparsed = false;
    TRawByteStringList FHeaders;
    TRawByteStringList FSource;
    bool FSourceHandlerOn = true;
    bool FHeadersRead = false;
    QString FFrom, FFromAddress, FFromFull, FRecipient, FRecipientAddresses, FRecipientFull, FCC, FBCC;
    bool FAddressesRead = false;
    // The parsed From and To of the address caches.
    TEMailAddressList FFromList, FRecipientList;
    std::shared_ptr<const TPreparedMessageHeaders> FPrepared;
    // The prepared values the address caches were taken from; null when parsed.
    const TPreparedMessageHeaders* FAddressesFrom = nullptr;
    bool FSubjectRead = false;
    TDateTime FSent;
    TDateTime FReceived;
    TMessageStatus FStatus = msDraft;
    bool FUnread = false;
    qint32 FSize = 0;
    QString FMessageID;
    QString FCharSet;
    QString FHeaderCharset;
    bool FHeaderCharsetRead = false;
    QString FBodyText;
    bool FBodyTextLoaded = false;
    qint32 FBodyLength = 0;
    bool FFlagged = false;
    TPGPFlags FPGPFlags = 0;
    bool FMDNSent = false;
    QString FThreadID;
    bool FThreadIDRead = false;
    QString FInReplyTo;
    bool FInReplyToRead = false;
    bool FMessageIDRead = false;
    std::unique_ptr<QStringList> FReferences;
    bool FHasAttachments = false;
    qint32 FFollowUp = -2;
    bool FIsPinned = false;
    bool FHasProcessedInvite = false;
    bool FStoring = false;
    qint32 FidCategory = 0;
    bool FCategoryModified = false;
    QStringList FTranslations;
    TMessage* FFirstChild = nullptr;
    QString FFolderPath;
    std::unique_ptr<TCategory> FCategory;
};

// The messages of one query, owned. The first-child links (the earliest
// reply of each message in the list) are rebuilt on demand.
class TMessageList : public TVexaItemList {
public:
    explicit TMessageList(TDB& DB);
    ~TMessageList() override;

    TMessage* Get(qsizetype Index) const { return static_cast<TMessage*>(TVexaItemList::Get(Index)); }
    TMessage* FindMessage(qint64 ID) { return static_cast<TMessage*>(FindItem(ID)); }
    TMessage* AddNew();

    std::function<void(TMessage& Message)> FOnNewMessage;
    std::function<void(TMessage& Message)> FOnMDNToBeSent;
    bool FReverseThreads = false;
    bool FFirstChildValid = false;

    // The columns every message query selects from "MessageView M".
    static QString LoadFields();

    void LoadFromSQL(TSQL& Query) override;
    // Comma list of ids; what is not a number is skipped. Earlier contents stay.
    void Load(const QString& IDs) override;
    void LoadFromFolder(qint64 idFolder, bool Threads = false, bool SubFolders = false, bool Ordered = false);
    // The folder's own rows without the follow-up join (FollowUp -2, not
    // known): for a worker that compares and stores rows and shows none.
    void LoadFolderRows(qint64 idFolder);
    // What a flag comparison needs of each of the folder's messages, read
    // without making messages: id, creation time (local), flags as
    // GetFlagsStr gives them, body length and whether it has attachments.
    struct TFlagRow {
        qint64 idMessage = 0;
        TDateTime Created;
        QString FlagsStr;
        qint32 BodyLength = 0;
        bool HasAttachments = false;
    };
    std::vector<TFlagRow> ReadFolderFlags(qint64 idFolder);
    // The messages of every folder of the account; for the all-inboxes
    // account (2) those of every account's Inbox, with Threads also the
    // conversation members stored for it.
    void LoadFromAccount(qint64 idAccount, bool Threads = false);
    void Store(bool InTransaction);
    // Conversation members of other folders shown in AidFolder.
    void StoreConversations(qint64 AidFolder);
    void UpdateFollowUp();
    // Full copies of the ordinary categories, with one category query.
    void LoadCategories();
    // Every message's attachments with their data, put back into its parsed form.
    void LoadAttachmentsWithData();
    // Only a listed message is deleted.
    void DeleteMessage(qint64 idMessage, bool InTransaction);
    void UpdateFirstChilds();
    // By depth in the thread tree, then by creation time (the direction is not used).
    void SortByLevel(bool Desc) override;
    void StoreToStream(TMemoryStream& Stream) override;
    void LoadFromStream(TMemoryStream& Stream);

private:
    void LoadRows(TSQL& Query);
};

// The image content type of a file extension (".png": "image/png"); empty
// for other extensions.
QString ImageMimeType(const QString& Ext);

// zlib stream of the bytes (header 78 9C; deflated at the fastest level);
// NULL-worthy empty stays empty. A value that the calling thread's column
// cache holds is taken from there.
QByteArray CompressMessageColumn(const QByteArray& Data);

// Compressed columns made ahead on helper threads for a bulk store of new
// messages, so that the storing thread does not deflate them itself. A value
// is found by its exact bytes: what is not there (a message whose stored form
// differs from its raw text) is compressed as usual, so the stored rows are
// the same with or without the cache. The storing code owns it and installs
// it on its own thread for the length of the store.
class TMessageColumnCache {
public:
    // The Headers and Body column values a raw message of CRLF lines without
    // attachment parts is stored with, compressed on up to Threads helper
    // threads; returns once all are done.
    void PrepareRawMessages(const QByteArrayList& Raw, int Threads);
    // Raw messages split into their lines (as SplitMessageLines splits them)
    // and their Headers and Body column values joined from those lines and
    // compressed, all on up to Threads helper threads; returns once all are
    // done. Lines(i) is what SetSourceLines is to be given for Raw[i]: a
    // store of a message whose source and header lines are still those very
    // lines (the same shared bytes) takes its two values without joining or
    // comparing them.
    void PrepareMessages(const QByteArrayList& Raw, int Threads);
    // The same for messages already split into their lines (a message's
    // source lines, shared): Lines(i) is then that very list.
    void PrepareMessageLines(const std::vector<QByteArrayList>& Lines, int Threads);
    // The lines of the i-th message of PrepareMessages.
    const QByteArrayList& Lines(qsizetype i) const { return FMessages[size_t(i)].Lines; }
    // What TMessage::PrepareHeaders made of those lines on the helper
    // threads, for SetSourceLines; may be null.
    const std::shared_ptr<const TPreparedMessageHeaders>& HeaderValues(qsizetype i) const {
        return FMessages[size_t(i)].Values;
    }
    qsizetype MessageCount() const { return qsizetype(FMessages.size()); }
    // The compressed form of a prepared value; null when it was not prepared.
    QByteArray Find(const QByteArray& Data) const;
    // The compressed Headers and Body values (null for a null column) of a
    // message of PrepareMessages whose source lines are Source and whose
    // header lines are Headers, shared line for line; false when the lines
    // are not those of a prepared message.
    bool FindMessage(const QByteArrayList& Source, const QByteArrayList& Headers, QByteArray& HeaderValue,
                     QByteArray& BodyValue) const;
    qsizetype Count() const { return FValues.size() + 2 * qsizetype(FMessages.size()); }
    // How many stored values were taken from the cache.
    qsizetype Hits() const { return FHits; }
    void Clear() {
        FValues.clear();
        FMessages.clear();
        FByFirstLine.clear();
    }

private:
    void Prepare(qsizetype Count, const std::function<QByteArrayList(qsizetype)>& LinesOf, int Threads);
    struct TPrepared {
        QByteArrayList Lines;
        qsizetype HeaderEnd = 0; // the index of the empty line after the headers
        QByteArray Headers;
        QByteArray Body;
        // The joined headers of a message whose body the store changes,
        // until they are keyed in FValues.
        QByteArray HeaderText;
        std::shared_ptr<const TPreparedMessageHeaders> Values;
    };
    QHash<QByteArray, QByteArray> FValues;
    std::vector<TPrepared> FMessages;
    QHash<const char*, qsizetype> FByFirstLine; // the first line's bytes, for FMessages
    mutable qsizetype FHits = 0;
};

// A raw message split into its lines as TMessage::SetSourceText splits it;
// safe on any thread, for SetSourceLines.
QByteArrayList SplitMessageLines(const QByteArray& Text);

// Installs Cache for the calling thread's CompressMessageColumn (nullptr
// removes it); the caller keeps it alive meanwhile.
void SetMessageColumnCache(const TMessageColumnCache* Cache);
// Empty when the value is not a whole zlib stream.
QByteArray InflateMessageColumn(const QByteArray& Data);
