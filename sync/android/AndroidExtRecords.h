#pragma once
// The PC's copies of the program's own items on the Android app: one small
// record per phone item (categories, field types, attachments here; events,
// contacts, to-dos, passwords and notes beside them). Each record belongs to
// one TAndroidServerExt, which keeps it in the owning list of its kind; a
// record writes the element the PC sends and fills itself from the element
// the app sent.

#include "core/utils/DateTime.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QBuffer;
class TAndroidServerExt;
class TAnSItemList;
class TAnSXmlScanner;
class TXMLDocument;
class TXMLNode;

// The server list a record lives in.
enum TAnSKind : quint8 {
    akVexaCategory,
    akVexaEvent,
    akVexaContGroup,
    akVexaContFieldType,
    akVexaContact,
    akTaskList,
    akTaskFieldType,
    akTask,
    akPassGroup,
    akPassFieldType,
    akPassword,
    akNoteTree,
    akNote,
    akAttachment,
    akKindCount
};

// Operation codes of a batch element; 255 leaves "operation" out.
inline constexpr quint8 AnSOpAdd = 0, AnSOpChange = 1, AnSOpDelete = 2, AnSOpNone = 255;

class TAnSVexaBaseItem {
public:
    virtual ~TAnSVexaBaseItem();
    TAnSVexaBaseItem(const TAnSVexaBaseItem&) = delete;
    TAnSVexaBaseItem& operator=(const TAnSVexaBaseItem&) = delete;

    // The element for a batch (Operation 255 and OpNum -1 leave the
    // envelope's numbers out); the document stays the record's until the next call.
    virtual TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) = 0;
    // Resets the record and fills it from one element's text. An impossible
    // date raises EConvertError, a text that does not scan EXMLException.
    virtual void LoadFromXML(const QString& Data);
    // The same from the scanner of a whole message standing at the record's
    // start tag; returns after its end tag.
    void LoadFromScanner(TAnSXmlScanner& S) { ReadElement(S, true); }
    virtual void SetIndex(qint32 Value) { FIndex = Value; }
    virtual void Delete(bool Batch) = 0;
    virtual void Store(bool Batch) = 0;
    virtual TAnSKind Kind() const = 0;
    // Moves the read contents of Source (a record of the same kind, read
    // detached) into this record, which keeps its identity.
    virtual void TakeContents(TAnSVexaBaseItem& Source);
    // The name of the record's element, also that of its delete element.
    virtual QString ElementName() const = 0;

    // The parent chain of the kinds that nest (to-dos, notes, groups): the
    // parent's identifier, 0 for none.
    virtual qint64 ChainParentID() const { return 0; }
    // The last record of the same list with the parent's identifier.
    TAnSVexaBaseItem* GetParent() const;
    // Levels above the record; a chain that loops counts the levels walked
    // until the walk has gone as far as the list is long.
    qint32 GetLevel() const;

    // Hooks of the batch stores for the kinds' particulars: before the
    // record's element is built, before its delete is sent, children of the
    // delete element after "id", and the contents of a container whose
    // delete the phone confirmed.
    virtual void PrepareForBatch() {}
    // The element carries fields enciphered with the master password.
    virtual bool NeedsMasterPassword() const { return false; }
    virtual void BeforeDeleteSent() {}
    virtual void WriteDeleteChildren(TXMLNode* /*Element*/) const {}
    virtual void ConfirmedDeleted() {}

    // BuildXML(255, -1) as one text, LF line ends, UTF-8.
    QByteArray XML();

    qint64 ID() const { return FID; }
    // Every change of the identifier goes through here, so the owning
    // list's index by identifier follows it.
    void SetID(qint64 Value);
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    TAndroidServerExt* AnServer() const { return FAnServer; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value) { FTitle = Value; }
    bool Updated() const { return FUpdated; }
    bool Deleted() const { return FDeleted; }
    qint32 Error() const { return FError; }
    void SetError(qint32 Value) { FError = Value; }
    bool StoredOnClientSide() const { return FStored; }
    bool InfoOnly() const { return FInfoOnly; }
    void SetInfoOnly(bool Value) { FInfoOnly = Value; }
    qint32 Index() const { return FIndex; }

protected:
    friend class TAndroidServerExt;
    friend class TAnSItemList;
    explicit TAnSVexaBaseItem(TAndroidServerExt* Server);
    // Resets the record and reads the parts of its element: all the scanner
    // has (InsideRoot false) or up to the end tag of the element it stands in.
    virtual void ReadElement(TAnSXmlScanner& S, bool InsideRoot) = 0;
    // A fresh document with the kind's empty root and the envelope's numbers.
    TXMLNode* NewDocument(const QString& Root, quint8 Operation, qint32 OpNum);
    // A change stamp read on the computer's clock: from UTC unless
    // AsRead, then shifted by the server's clock difference.
    TDateTime ReadChangeStamp(const QString& Text, bool AsRead = false) const;
    void CopyBase(const TAnSVexaBaseItem& Source);

    qint64 FID = 0;
    TDateTime FUpdatedTime;
    TAndroidServerExt* FAnServer;
    QString FTitle;
    bool FUpdated = false;
    bool FDeleted = false;
    qint32 FError = 0;
    std::unique_ptr<TXMLDocument> FXMLDoc;
    bool FStored = false;
    bool FInfoOnly = false;
    qint32 FIndex = 0;
    TAnSItemList* FList = nullptr; // the list holding the record, null while detached
};

enum TAnSFamily : quint8;

// A container of the phone's own items (a to-do list, a note tree): a title
// and a place among its kind, and records of another kind that go with it.
class TAnSContainer : public TAnSVexaBaseItem {
public:
    // Clamped to the containers there are; the container moves to that place.
    void SetIndex(qint32 Value) override;

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    // The records held in the container leave the server at once: the phone
    // drops them with it, so they are never sent as deletes of their own.
    void Delete(bool Batch) override;
    // The phone dropped the container with everything in it: records that
    // came into it after its delete was marked are marked deleted as well,
    // from the last to the first, for the family's next batch.
    void ConfirmedDeleted() override;

protected:
    explicit TAnSContainer(TAndroidServerExt* Server);
    // The element holding the change stamp, the batch the kind travels in,
    // the kind of the held records and whether one of them is held here.
    virtual QStringView StampElement() const = 0;
    virtual TAnSFamily Family() const = 0;
    virtual TAnSKind HeldKind() const = 0;
    virtual bool Holds(TAnSVexaBaseItem& Record) const = 0;
    // True: the index written is the container's place as it stands now.
    virtual bool IndexFromPlace() const { return false; }
};

// The kinds that carry attachments and tags.
class TAnSVexaItem : public TAnSVexaBaseItem {
public:
    QStringList& AttachmentIDs() { return FAttachmentIDs; }
    const QStringList& AttachmentIDs() const { return FAttachmentIDs; }
    const QString& Tags() const { return FTags; }
    void SetTags(const QString& Value) { FTags = Value; }
    void TakeContents(TAnSVexaBaseItem& Source) override;

protected:
    explicit TAnSVexaItem(TAndroidServerExt* Server);
    QStringList FAttachmentIDs;
    QString FTags;
};

// One typed value of a record: FieldType is the ID of a field-type record.
struct TAnSVexaField {
    QString Value;
    qint64 FieldType = 0;
};

class TAnSVexaReminder {
public:
    explicit TAnSVexaReminder(TDateTime DateTime) : FRTime(DateTime) {}
    TDateTime ReminderTime() const { return FRTime; }
    void SetReminderTime(TDateTime Value) { FRTime = Value; }

private:
    TDateTime FRTime; // local
};

// An owned list of typed fields and its XML form ("additionalFields").
class TAnSVexaFieldList {
public:
    qsizetype Count() const { return qsizetype(FItems.size()); }
    TAnSVexaField* Get(qsizetype Index) const { return FItems.at(size_t(Index)).get(); }
    TAnSVexaField* New();
    void Delete(TAnSVexaField* Field);
    void Delete(qsizetype Index);
    void Clear() { FItems.clear(); }
    // Left out when empty.
    void WriteXML(TXMLNode* Parent, const QString& ListName, const QString& ItemName) const;

private:
    std::vector<std::unique_ptr<TAnSVexaField>> FItems;
};

class TAnSVexaCategory : public TAnSVexaBaseItem {
public:
    static TAnSVexaCategory* Create(TAndroidServerExt* Server);
    // A record of no list, for a reading that may yet be dropped.
    static std::unique_ptr<TAnSVexaCategory> NewDetached(TAndroidServerExt* Server);
    QString ElementName() const override { return QStringLiteral("category"); }
    // Events lose the category; the phone's own delete also marks them changed.
    void ConfirmedDeleted() override;
    const QString& Text() const { return FTitle; }
    void SetText(const QString& Value) { FTitle = Value; }
    // Red in the lowest byte, green in the next, blue in the third.
    qint32 Color() const { return FColor; }
    void SetColor(qint32 Value) { FColor = Value; }
    TDateTime LastModifiedTime() const { return FUpdatedTime; }
    void SetLastModifiedTime(TDateTime Value) { FUpdatedTime = Value; }

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    // Outside a batch a category the phone never had is dropped at once:
    // its events lose it and nothing is sent.
    void Delete(bool Batch) override;
    TAnSKind Kind() const override { return akVexaCategory; }
    void TakeContents(TAnSVexaBaseItem& Source) override;

protected:
    friend class TAndroidServerExt;
    using TAnSVexaBaseItem::TAnSVexaBaseItem;
    qint32 FColor = 0;
};

// A custom-field type of contacts, to-dos or password entries; the kinds
// differ only in their list and batch.
class TAnSFieldType : public TAnSVexaBaseItem {
public:
    const QString& Name() const { return FTitle; }
    void SetName(const QString& Value) { FTitle = Value; }
    quint8 Section() const { return FSection; }
    void SetSection(quint8 Value) { FSection = Value; }
    bool IsDate() const { return FIsDate; }
    void SetIsDate(bool Value) { FIsDate = Value; }
    // 0 and below: none.
    qint64 ParentID() const { return FParentID; }
    void SetParentID(qint64 Value) { FParentID = Value; }

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    void Delete(bool Batch) override;
    void TakeContents(TAnSVexaBaseItem& Source) override;
    QString ElementName() const override { return QStringLiteral("type"); }

protected:
    explicit TAnSFieldType(TAndroidServerExt* Server);
    void RunBatch();
    quint8 FSection = 4;
    bool FIsDate = false;
    qint64 FParentID = 0;
};

class TAnSVexaContFieldType : public TAnSFieldType {
public:
    static TAnSVexaContFieldType* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSVexaContFieldType> NewDetached(TAndroidServerExt* Server);
    TAnSKind Kind() const override { return akVexaContFieldType; }
    void WriteDeleteChildren(TXMLNode* Element) const override;

protected:
    friend class TAndroidServerExt;
    using TAnSFieldType::TAnSFieldType;
};

class TAnSTaskFieldType : public TAnSFieldType {
public:
    static TAnSTaskFieldType* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSTaskFieldType> NewDetached(TAndroidServerExt* Server);
    TAnSKind Kind() const override { return akTaskFieldType; }

protected:
    friend class TAndroidServerExt;
    using TAnSFieldType::TAnSFieldType;
};

class TAnSPassFieldType : public TAnSFieldType {
public:
    static TAnSPassFieldType* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSPassFieldType> NewDetached(TAndroidServerExt* Server);
    TAnSKind Kind() const override { return akPassFieldType; }

protected:
    friend class TAndroidServerExt;
    using TAnSFieldType::TAnSFieldType;
};

class TAnSAttachment : public TAnSVexaBaseItem {
public:
    static TAnSAttachment* Create(TAndroidServerExt* Server);
    static std::unique_ptr<TAnSAttachment> NewDetached(TAndroidServerExt* Server);
    QString ElementName() const override { return QStringLiteral("attachment"); }
    ~TAnSAttachment() override;
    const QString& Filename() const { return FTitle; }
    void SetFilename(const QString& Value) { FTitle = Value; }
    QBuffer& Stream() const { return *FStream; }
    const QString& CID() const { return FCID; }
    void SetCID(const QString& Value) { FCID = Value; }

    TXMLDocument* BuildXML(quint8 Operation, qint32 OpNum) override;
    void ReadElement(TAnSXmlScanner& S, bool InsideRoot) override;
    void Store(bool Batch) override;
    void Delete(bool Batch) override;
    TAnSKind Kind() const override { return akAttachment; }
    void TakeContents(TAnSVexaBaseItem& Source) override;

protected:
    friend class TAndroidServerExt;
    explicit TAnSAttachment(TAndroidServerExt* Server);
    std::unique_ptr<QBuffer> FStream;
    QString FCID;
};

// -- Helpers of the record readers and writers --------------------------------

// "r:g:b" of the colour's three low bytes.
QString ColorToRGBText(qint32 Color);
// The reverse; without two colons, or nothing after the second, black.
qint32 RGBTextToColor(const QString& Text);
// "yyyy-mm-dd[ hh:nn:ss]" in local terms; characters between the parts are
// not looked at and anything after the seconds is ignored. Parts that are
// not numbers take their defaults (1900-01-01 00:00:00); an impossible date
// or time raises EConvertError.
TDateTime ParseXMLDateTime(const QString& Text);
// The number of the element's first direct "id" child: 0 when not a number,
// -1 when there is none.
qint64 ReadRecordID(const QString& Data);
// "yyyy-mm-dd hh:nn:ss" and "yyyy-mm-dd", built from the parts.
QString AnSDateTimeText(TDateTime Value);
QString AnSDateText(TDateTime Value);
// A 64-bit decimal number, or Default.
qint64 AnSToInt64(QStringView Text, qint64 Default);

// Writers of the record elements: a text as is, a decimal number, a text
// cleaned, a text cleaned only when not blank (left out otherwise).
TXMLNode* AnSAddText(TXMLNode* Parent, const QString& Name, const QString& Text);
void AnSAddNumber(TXMLNode* Parent, const QString& Name, qint64 Value);
void AnSAddCleaned(TXMLNode* Parent, const QString& Name, const QString& Text);
void AnSAddOptional(TXMLNode* Parent, const QString& Name, const QString& Text);
// Empty once blanks and control characters are taken from both ends.
bool AnSBlank(const QString& Text);
// Every line break (CR LF, LF, CR) as CR LF.
QString AnSWithCRLF(const QString& Text);
// String-list comma text: an entry holding a blank, a comma or a quote (or
// an empty one) is quoted, quotes doubled; and its reading.
QString AnSCommaText(const QStringList& List);
QStringList AnSReadCommaText(const QString& Text);
// The value carries a time of day (not exactly midnight).
bool AnSHasTimeOfDay(TDateTime Value);
// Bytes in Base64 and back; bad Base64 raises EConvertError with What in its text.
QString AnSBase64Text(const QByteArray& Data);
QByteArray AnSFromBase64(const QString& Text, const char* What);
