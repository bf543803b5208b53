#pragma once
// The vCard text model shared by the vCard files and the address-book
// clients: a card is parsed into property fields (TVCardField), simple
// values, typed records and embedded objects, and a fresh 3.0 text is built
// from them when it is written; properties the contact does not model are
// kept as fields and written back unchanged after the modelled ones. Any
// version is read. TCDContactList owns the contacts; the CardDAV address
// book derives from it and fills in the three network operations.

#include "core/utils/DateTime.h"

#include <QBuffer>
#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class TCDContact;
class TCDContactList;
template <class T> class THRefIndex;

// A string list whose reads past the end give an empty string; a negative
// index raises EListError.
class TVCStringList {
public:
    QString Get(qsizetype Index) const;
    QString operator[](qsizetype Index) const { return Get(Index); }
    void Set(qsizetype Index, const QString& Value);
    qsizetype Count() const { return Items.size(); }
    void Add(const QString& Value) { Items.append(Value); }
    void Insert(qsizetype Index, const QString& Value) { Items.insert(Index, Value); }
    void Delete(qsizetype Index);
    void Clear() { Items.clear(); }
    // "Name=Value" entries: the value of the first entry of that name
    // (compared exactly), empty when none; Index of it or -1.
    QString Value(const QString& Name) const;
    qsizetype IndexOfName(QStringView Name) const;
    // Replaces the first entry of that name or appends one.
    void SetValue(const QString& Name, const QString& Value);

    QStringList Items;
};

// One property line.
class TVCardField {
public:
    explicit TVCardField(const QString& avText = QString());

    TVCStringList Attributes; // "NAME=value", names upper case
    TVCStringList Values;     // the value components
    QString FieldName;        // upper case, without group
    bool QuotedPrintable = false;
    QString FieldPrefix;      // group

    QString vText() const;
    // vText into Line, the room Line has kept for the next one.
    void vTextInto(QString& Line) const;
    void SetvText(const QString& Text);
    void SetvText(QStringView Text);
    // The value of the named parameter, empty when none.
    QString Attribute(const QString& Name) const { return Attributes.Value(Name); }
    // Sets or replaces a parameter; an empty value removes it.
    void SetAttribute(const QString& Name, const QString& Value);
    // The values joined with ";".
    QString JoinedValues() const { return Values.Count() == 1 ? Values.Items.front() : Values.Items.join(u';'); }
    void SetValues(const QStringList& Components) { Values.Items = Components; }
    // One value that needs no escaping (an object's base64 text), written
    // without being searched; it holds only while the value is this very
    // string, so any change to the value drops it.
    void SetPlainValue(const QString& Value) {
        Values.Items = QStringList{Value};
        FPlainValue = Value;
    }
    bool IsPlainValue() const {
        return Values.Items.size() == 1 && !FPlainValue.isEmpty() && Values.Items.front().isSharedWith(FPlainValue);
    }

private:
    QString FPlainValue;
};

QString EscapeVCardText(const QString& Text);
QString UnescapeVCardText(const QString& Text);
// "yyyymmdd[Thhnnss Z]" (Basic) or "yyyy-mm-dd[Thh:nn:ssZ]"; the time part
// only when T has a time of day. No conversion: the Z follows any clock.
QString FormatVCardDateTime(TDateTime T, bool Basic);
// A date or date-time value as BDAY and ANNIVERSARY are read ("--mmdd"
// gives the year 1900, the program's no-year dates); 0 when none.
TDateTime ReadVCardDate(const QString& Text);

// --- Typed records ---------------------------------------------------------------------------

enum TVCardAddressAttribute { tatHome, tatDomestic, tatInternational, tatPostal, tatParcel, tatWork, tatPreferred, tatOther };
enum TVCardPhoneAttribute {
    tpaHome, tpaVoiceMessaging, tpaWork, tpaPreferred, tpaVoice, tpaFax, tpaCellular, tpaVideo,
    tpaBBS, tpaModem, tpaCar, tpaISDN, tpaPCS, tpaText, tpaPager, tpaiPhone
};
enum TVCardEMailType {
    ematAOL, ematAppleLink, ematATT, ematCIS, emateWorld, ematInternet, ematIBMMail, ematMCIMail,
    ematPowerShare, ematProdigy, ematTelex, ematX400, ematHome, ematWork, ematOther
};
enum TVCardURLType { utWork, utHome, utInternet, utOther };
enum TVCardIMType { imtNone, imtPersonal, imtBusiness, imtHome, imtWork, imtMobile };
enum TVCardOCIMServiseType {
    imstNone, imstJabber, imstSIP, imstAIM, imstMSN, imstTwitter, imstGoogleTalk, imstFacebook,
    imstXMPP, imstICQ, imstYahoo, imstSkype, imstQQ, imstGaduGadu, imstOwnCloud
};
// Bit n stands for member n.
using TVCardAddressAttributes = quint8;
using TVCardPhoneAttributes = quint16;
using TVCardEMailTypes = quint16;
template <class E> constexpr unsigned VCardBit(E Member) { return 1u << unsigned(Member); }

// The parameter names of the members, in member order.
extern const char* const VCardAddressAttributeNames[8];
extern const char* const VCardPhoneAttributeNames[16];
extern const char* const VCardEMailTypeNames[15];
extern const char* const VCardURLTypeNames[4];
extern const char* const VCardIMTypeNames[6];
extern const char* const VCardIMServiceNames[15];
extern const char* const VCardIMServiceSchemes[15];

struct TVCardAddress {
    TVCardAddressAttributes AddressAttributes = 0;
    QString POBox, ExtendedAddress, StreetAddress, City, Region, PostalCode, Country, FieldPrefix;
};
struct TVCardAddressLabel {
    TVCardAddressAttributes AddressAttributes = 0;
    QString MailingLabel, FieldPrefix;
};
struct TVCardPhoneNumber {
    TVCardPhoneAttributes PhoneAttributes = 0;
    QString Number, FieldPrefix;
};
struct TVCardEMailAddress {
    TVCardEMailTypes EMailTypes = VCardBit(ematInternet);
    bool Preferred = false;
    QString Address, FieldPrefix;
};
struct TVCardURL {
    TVCardURLType URLType = utOther;
    // False for a URL read or meant without a TYPE: written without one.
    bool Typed = true;
    bool Preferred = false;
    QString URL, FieldPrefix;
};
struct TVCardIM {
    TVCardIMType IMType = imtNone;
    bool Preferred = false;
    QString Value, FieldPrefix, Protocol;
    TVCardOCIMServiseType OCIMServiceType = imstNone;
};

// PHOTO, LOGO, SOUND or KEY: inline data or a URI whose data is fetched
// through the contact's address book on the first read of DataStream.
class TVCardEmbeddedObject {
public:
    explicit TVCardEmbeddedObject(TCDContact* Contact);
    QString ObjectType;
    QString ObjectURL;
    QString Encoding = QStringLiteral("b");
    // The data, at position 0; fetched first when empty and ObjectURL is set.
    QBuffer& DataStream();
    // The stream as it is, without fetching.
    QBuffer& Stream() { return FDataStream; }
    void SetData(const QByteArray& Data);
    // The data as base64 text: the text it was read from while the data
    // is unchanged (a large photo is not encoded again on every write).
    QString Base64Text() const;

private:
    friend class TCDContact;
    TCDContact* FContact;
    QByteArray FData;
    QBuffer FDataStream;
    // The data as read and the canonical base64 text it was read from.
    QByteArray FReadData;
    QString FReadText;
};

// --- The contact -----------------------------------------------------------------------------

class TCDContact {
public:
    explicit TCDContact(TCDContactList* Addressbook);
    virtual ~TCDContact();
    TCDContact(const TCDContact&) = delete;
    TCDContact& operator=(const TCDContact&) = delete;

    TCDContactList* Addressbook() const { return FAddressbook; }
    QString ID() const;
    void SetvCard(const QString& Value);
    // Raises EListError for a contact whose card had no lines.
    QString GetvCard();
    QByteArray GetvCardBytes() { return GetvCard().toUtf8(); }
    const QString& HRef() const { return FHRef; }
    void SetHRef(const QString& Value);
    TDateTime LastModified() const;
    TDateTime LastModifiedInLocalTZ() const;
    TDateTime LastRevised() const { return FLastRevised; }
    void SetServerLastModified(TDateTime Value) { FLastModified = Value; }
    bool ToDelete() const { return FToDelete; }
    bool ToStore() const { return FToStore; }
    void SetToStore(bool Value) { FToStore = Value; }

    TVCardField* FieldWithName(const QString& FieldName);
    std::vector<std::unique_ptr<TVCardField>>& VCardFields() { return FVCardFields; }
    const std::vector<std::unique_ptr<TVCardField>>& VCardFields() const { return FVCardFields; }

    qsizetype OtherFieldsCount() const { return qsizetype(FOtherFields.size()); }
    TVCardField* GetOtherField(qsizetype Index) const;
    TVCardField* NewOtherField(const QString& vText);
    void DeleteOtherField(qsizetype Index);
    void DeleteOtherField(TVCardField* OtherField);
    void DeleteOtherFields(const QString& AFieldPrefix, const QString& AFieldName);
    void ClearOtherFields() { FOtherFields.clear(); }
    virtual TVCardField* FindOtherField(const QString& Name) const;
    QString GetOtherValue(const QString& Index) const;
    void SetOtherValue(const QString& Index, const QString& Value);

    // Store and Delete on the server now, or (Batch) marked for the batch.
    // An immediate Delete ends with this contact removed and freed.
    void Store(bool Batch);
    void Delete(bool Batch);
    void ResetBatchStoring() { FToDelete = FToStore = false; }

#define VCARD_RECORD_LIST(T, Plural, Single)                                                   \
    qsizetype Plural##Count() const { return qsizetype(F##Plural.size()); }                    \
    T* New##Single();                                                                          \
    T* Get##Single(qsizetype Index) const;                                                     \
    void Delete##Single(qsizetype Index);                                                      \
    void Delete##Single(T* Record);                                                            \
    void Clear##Plural() { F##Plural.clear(); }
    VCARD_RECORD_LIST(TVCardAddress, Addresses, Address)
    VCARD_RECORD_LIST(TVCardAddressLabel, AddressLabels, AddressLabel)
    VCARD_RECORD_LIST(TVCardPhoneNumber, PhoneNumbers, PhoneNumber)
    VCARD_RECORD_LIST(TVCardEMailAddress, EMailAddresses, EMailAddress)
    VCARD_RECORD_LIST(TVCardURL, URLs, URL)
    VCARD_RECORD_LIST(TVCardIM, IMs, IM)
#undef VCARD_RECORD_LIST
    QString NewFieldPrefix() const;

    TVCardEmbeddedObject* Photo() const { return FPhoto.get(); }
    TVCardEmbeddedObject* Logo() const { return FLogo.get(); }
    TVCardEmbeddedObject* Sound() const { return FSound.get(); }
    TVCardEmbeddedObject* Key() const { return FKey.get(); }
    void SetPhoto(std::unique_ptr<TVCardEmbeddedObject> Value) { FPhoto = std::move(Value); }
    void SetLogo(std::unique_ptr<TVCardEmbeddedObject> Value) { FLogo = std::move(Value); }
    void SetSound(std::unique_ptr<TVCardEmbeddedObject> Value) { FSound = std::move(Value); }
    void SetKey(std::unique_ptr<TVCardEmbeddedObject> Value) { FKey = std::move(Value); }

    // Plain fields.
    QString UID;
    QString ETag;
    bool GetOnNextMultiget = false;
    bool ETagOnly = false;
    QString FirstName, LastName, OtherNames, Prefix, Suffix;
    QString FormattedName;
    QString SortString;
    QString NickNames;
    TDateTime BirthDay, Anniversary;
    QString Notes;
    QString Categories;
    QString EMailProgram;
    QString Classification;
    QString ProductID;
    QString VCardVersion;
    QString Divisions;
    QString Role, Title;
    QString Organization;
    QString TimeZoneStr;
    QString Latitude, Longitude;
    // The batch worker at work on this contact, and its result: empty (not
    // done), "OK" or the error text. Both under the list's lock.
    void* StoreThread = nullptr;
    QString StoreError;
    bool Loaded = false;
    bool Stored = false;

private:
    void ClearAll();
    void ReadField(std::unique_ptr<TVCardField> Field);
    void ReadObject(std::unique_ptr<TVCardEmbeddedObject>& Object, const TVCardField& Field);
    // GetvCard's writers of the simple properties: Kind is the property's
    // entry in the card's name table, Name its name.
    void WriteObject(int Kind, const QString& Name, TVCardEmbeddedObject* Object);
    void WriteRecords();
    void SetComponents(int Kind, const QString& Name, const QString& Value);
    void SetLines(int Kind, const QString& Name, const QString& Value);
    // The first field of the name (made before the last field when there is
    // none), and the removal of every field of the name, through the table
    // of first fields GetvCard makes in one pass over the fields.
    TVCardField* WrittenField(int Kind, const QString& Name);
    void RemoveWritten(int Kind, const QString& Name);
    void RemoveFields(const QString& Name);
    QString StoreURL() const;
    // Every change of FHRef goes through here: the list looks contacts up by it.
    void ChangeHRef(const QString& Value);

    TCDContactList* FAddressbook;
    QString FHRef;
    TDateTime FLastModified;
    TDateTime FLastRevised;
    std::vector<std::unique_ptr<TVCardField>> FVCardFields;
    // While GetvCard writes: the first field of each name of the table, by
    // its entry (none: the card has no such field).
    TVCardField** FWriteSlots = nullptr;
    std::unique_ptr<TVCardEmbeddedObject> FPhoto, FKey, FSound, FLogo;
    std::vector<std::unique_ptr<TVCardAddress>> FAddresses;
    std::vector<std::unique_ptr<TVCardAddressLabel>> FAddressLabels;
    std::vector<std::unique_ptr<TVCardPhoneNumber>> FPhoneNumbers;
    std::vector<std::unique_ptr<TVCardEMailAddress>> FEMailAddresses;
    std::vector<std::unique_ptr<TVCardField>> FOtherFields;
    std::vector<std::unique_ptr<TVCardURL>> FURLs;
    std::vector<std::unique_ptr<TVCardIM>> FIMs;
    bool FToDelete = false;
    bool FToStore = false;
};

// The contacts of one address book or file, owned, in load order. Without
// a server (files) the network operations raise "No connection".
class TCDContactList {
public:
    TCDContactList();
    virtual ~TCDContactList();
    TCDContactList(const TCDContactList&) = delete;
    TCDContactList& operator=(const TCDContactList&) = delete;

    TCDContact* NewContact();
    qsizetype ContactCount() const { return qsizetype(FContacts.size()); }
    TCDContact* GetContact(qsizetype Index) const;
    TCDContact* Contacts(qsizetype Index) const { return GetContact(Index); }
    qsizetype IndexOfContact(const TCDContact* Contact) const;
    // The first contact whose HRef is exactly HRef; null when none.
    TCDContact* ContactWithHRef(const QString& HRef) const;
    // The last contact whose ID (its href's file name) is exactly ID; -1 when none.
    qsizetype IndexOfContact(const QString& ID) const;
    // Removes and frees the contact.
    void RemoveContact(TCDContact* Contact);
    void ClearContacts();
    void ResetBatchStoring();

    const QString& BaseURL() const { return FBaseURL; }
    virtual void SetBaseURL(const QString& Value) { FBaseURL = Value; }
    const QString& UsedMIMEType() const { return FUsedMIMEType; }
    void SetUsedMIMEType(const QString& Value) { FUsedMIMEType = Value; }
    virtual bool IsiCloud() const { return false; }
    std::recursive_mutex& CriticalSection() { return FCriticalSection; }

    // One card per "BEGIN:VCARD" … "END:VCARD" of the text (see SplitVCards).
    void LoadFromText(const QString& Text);

    // The server side of a contact: a PUT of the card (with "If-None-Match: *"
    // when IfNoneMatch; a status outside 2xx raises its status text), a
    // DELETE (404 raises), and the download of an embedded object's URI.
    virtual void PutContact(const QString& URL, const QByteArray& Body, const QString& ContentType, bool IfNoneMatch);
    virtual void DeleteContact(const QString& URL);
    virtual QByteArray FetchObject(const QString& URL, QString& ContentType);

protected:
    // Removes and frees, in one pass, every contact Drop answers true for.
    void RemoveContactsIf(const std::function<bool(const TCDContact&)>& Drop);

    QString FBaseURL;
    QString FUsedMIMEType = QStringLiteral("text/x-vcard");
    // Changed only through the operations above (the href index follows it).
    std::vector<std::unique_ptr<TCDContact>> FContacts;
    std::recursive_mutex FCriticalSection;

private:
    friend class TCDContact;
    std::unique_ptr<THRefIndex<TCDContact>> FByHRef;
};

// The cards of a file's text, each from its BEGIN line to the END line that
// closes it. Names are compared without regard to case and nested cards
// (the AGENT of 2.1) are counted, so an inner END does not end the outer
// card; lines outside a card and a last card without its END are dropped
// (UnclosedAt, when given, receives the line where such a card begins, 1
// for the first line).
QStringList SplitVCards(const QString& Text, QList<qsizetype>* UnclosedAt = nullptr);

// The text of a vCard file's bytes: the byte-order mark's encoding (UTF-8,
// UTF-16 LE or BE), else UTF-8 when the bytes are valid UTF-8, else
// Windows-1252.
QString DecodeVCardFileText(const QByteArray& Bytes);

// The largest inline or downloaded object; a larger one is dropped.
inline constexpr qsizetype VCardMaxInlineObject = 10 * 1024 * 1024;
