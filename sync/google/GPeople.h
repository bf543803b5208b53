#pragma once
// The People API resources: a person (TGContact) with its names, sub-lists,
// group memberships and photo, and a contact group (TGGroup). Each keeps the
// JSON it last read and writes its changes on top of it, so members the
// program does not model go back to the server as they came. A person
// tracks which field groups changed since it was read, so a request can
// send only those. Both belong to one TGContacts client, which sends their
// requests.

#include "core/utils/DateTime.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QImage;
class TGContacts;

namespace GooglePeople {

class TGFieldsList;

// A date of the People API; 0 in a part means "not given".
struct TGDate {
    qint32 Day = 0;
    qint32 Month = 0;
    qint32 Year = 0;
    bool operator==(const TGDate& o) const { return Day == o.Day && Month == o.Month && Year == o.Year; }
    bool operator!=(const TGDate& o) const { return !(*this == o); }
    bool IsEmpty() const { return Day <= 0 && Month <= 0 && Year <= 0; }
};

// The field groups of a person, in the order of their API names.
enum TGFieldType : quint8 {
    gftAddresses, gftAgeRanges, gftBiographies, gftBirthdays, gftCalendarUrls, gftClientData,
    gftCoverPhotos, gftEmailAddresses, gftEvents, gftExternalIds, gftGenders, gftImClients,
    gftInterests, gftLocales, gftLocations, gftMemberships, gftMetadata, gftMiscKeywords,
    gftNames, gftNicknames, gftOccupations, gftOrganizations, gftPhoneNumbers, gftPhotos,
    gftRelations, gftSipAddresses, gftSkills, gftUrls, gftUserDefined
};
inline constexpr int GFieldTypeCount = gftUserDefined + 1;

// A set of field groups, one bit per member.
class TGFieldTypes {
public:
    bool Contains(TGFieldType t) const { return (FBits >> t) & 1u; }
    void Include(TGFieldType t) { FBits |= 1u << t; }
    void Exclude(TGFieldType t) { FBits &= ~(1u << t); }
    void Clear() { FBits = 0; }
    bool IsEmpty() const { return FBits == 0; }
    bool operator==(const TGFieldTypes& o) const { return FBits == o.FBits; }

private:
    quint32 FBits = 0;
};

// The API name of a field group ("phoneNumbers"), as the update mask names it.
QString GFieldTypeName(TGFieldType t);

enum TGPhoneType : quint8 {
    gptHome, gptWork, gptMobile, gptHomeFax, gptWorkFax, gptOtherFax, gptPager, gptWorkMobile,
    gptWorkPager, gptMain, gptGoogleVoice, gptOther, gptCustom
};
enum TGEMailType : quint8 { getHome, getWork, getOther, getCustom };
enum TGURLType : quint8 {
    gutHome, gutWork, gutBlog, gutProfile, gutHomePage, gutFTP, gutReservations, gutAppInstallPage,
    gutOther, gutCustom
};
enum TGIMClientType : quint8 { gitHome, gitWork, gitOther, gitCustom };
enum TGIMClientProtocol : quint8 {
    gipAIM, gipMSN, gipYahoo, gipSkype, gipQQ, gipGoogleTalk, gipICQ, gipJabber, gipNetMeeting,
    gipCustom
};
enum TGAddressType : quint8 { gatHome, gatWork, gatOther, gatCustom };
enum TGEventType : quint8 { gevtAnniversary, gevtOther, gevtCustom };
enum TGOrganizationType : quint8 { gotWork, gotSchool, gotCustom };
enum TGContentType : quint8 { gctUnspecified, gctPlain, gctHTML };
enum TGGroupType : quint8 { gtUnspecified, gtUser, gtSystem };

// The JSON texts of the members; the custom member gives an empty text.
QString GPhoneTypeText(TGPhoneType t);
QString GEMailTypeText(TGEMailType t);
QString GURLTypeText(TGURLType t);
QString GIMClientTypeText(TGIMClientType t);
QString GIMClientProtocolText(TGIMClientProtocol t);
QString GAddressTypeText(TGAddressType t);
QString GEventTypeText(TGEventType t);
QString GOrganizationTypeText(TGOrganizationType t);
QString GContentTypeText(TGContentType t);

// One entry of a field list: its owning list and its JSON as last read
// (empty for a new entry). Every change signals the list.
class TGFieldItem {
public:
    explicit TGFieldItem(TGFieldsList* List) : FList(List) {}
    virtual ~TGFieldItem() = default;
    TGFieldsList* List() const { return FList; }
    // The entry's JSON as last read, indented; empty for a new entry.
    QString JSON() const;

protected:
    friend class TGContact;
    void Changed();
    template <class V> void Assign(V& Field, const V& Value) {
        if (Field == Value) return;
        Field = Value;
        Changed();
    }
    TGFieldsList* FList;
    QJsonObject FJSON; // kept parsed; written back member by member
    bool FHasJSON = false;
};

// An owning list of entries with one change event (sender = the list).
class TGFieldsList {
public:
    using TChangeEvent = std::function<void(TGFieldsList*)>;
    virtual ~TGFieldsList();
    TChangeEvent FOnChange;
    int Count() const { return int(FItems.size()); }
    void Changed();
    void Delete(int Index);
    void Clear();
    // Signals a change only when the indexes differ.
    void Move(int CurIndex, int NewIndex);

protected:
    TGFieldItem* ItemAt(int Index) const { return FItems.at(size_t(Index)).get(); }
    TGFieldItem* Add(std::unique_ptr<TGFieldItem> Item, bool Front);
    std::vector<std::unique_ptr<TGFieldItem>> FItems;
};

class TGPhoneNumber : public TGFieldItem {
public:
    using TGFieldItem::TGFieldItem;
    QString CanonicalForm() const { return FCanonicalForm; }
    QString FormattedType() const { return FFormattedType; }
    TGPhoneType ItemType() const { return FItemType; }
    QString Value() const { return FValue; }
    QString CustomTypeName() const { return FCustomTypeName; }
    void SetItemType(TGPhoneType Value);
    void SetCustomTypeName(const QString& Value);
    void SetValue(const QString& Value);

private:
    friend class TGContact;
    QString FCanonicalForm, FFormattedType;
    TGPhoneType FItemType = gptCustom;
    QString FValue, FCustomTypeName;
};

class TGEmailAddress : public TGFieldItem {
public:
    using TGFieldItem::TGFieldItem;
    QString FormattedType() const { return FFormattedType; }
    QString DisplayName() const { return FDisplayName; }
    TGEMailType ItemType() const { return FItemType; }
    QString Value() const { return FValue; }
    QString CustomTypeName() const { return FCustomTypeName; }
    void SetItemType(TGEMailType Value);
    void SetCustomTypeName(const QString& Value);
    void SetValue(const QString& Value);
    void SetDisplayName(const QString& Value);

private:
    friend class TGContact;
    QString FFormattedType, FDisplayName;
    TGEMailType FItemType = getCustom;
    QString FValue, FCustomTypeName;
};

class TGURL : public TGFieldItem {
public:
    using TGFieldItem::TGFieldItem;
    QString FormattedType() const { return FFormattedType; }
    TGURLType ItemType() const { return FItemType; }
    QString Value() const { return FValue; }
    QString CustomTypeName() const { return FCustomTypeName; }
    void SetItemType(TGURLType Value);
    void SetCustomTypeName(const QString& Value);
    void SetValue(const QString& Value);

private:
    friend class TGContact;
    QString FFormattedType;
    TGURLType FItemType = gutCustom;
    QString FValue, FCustomTypeName;
};

class TGIMClient : public TGFieldItem {
public:
    using TGFieldItem::TGFieldItem;
    QString FormattedType() const { return FFormattedType; }
    TGIMClientType ItemType() const { return FItemType; }
    QString CustomProtocolName() const { return FCustomProtocolName; }
    QString FormattedProtocol() const { return FFormattedProtocol; }
    TGIMClientProtocol Protocol() const { return FProtocol; }
    QString Username() const { return FUsername; }
    QString CustomTypeName() const { return FCustomTypeName; }
    void SetItemType(TGIMClientType Value);
    void SetCustomTypeName(const QString& Value);
    void SetProtocol(TGIMClientProtocol Value);
    void SetCustomProtocolName(const QString& Value);
    void SetUsername(const QString& Value);

private:
    friend class TGContact;
    QString FFormattedType; // never read nor written; the setters clear it
    TGIMClientType FItemType = gitCustom;
    QString FCustomProtocolName, FFormattedProtocol;
    TGIMClientProtocol FProtocol = gipCustom;
    QString FUsername, FCustomTypeName;
};

class TGAddress : public TGFieldItem {
public:
    using TGFieldItem::TGFieldItem;
    QString FormattedValue() const { return FFormattedValue; }
    QString FormattedType() const { return FFormattedType; }
    QString PostalCode() const { return FPostalCode; }
    TGAddressType ItemType() const { return FItemType; }
    QString ExtendedAddress() const { return FExtendedAddress; }
    QString Country() const { return FCountry; }
    QString City() const { return FCity; }
    QString POBox() const { return FPOBox; }
    QString CountryCode() const { return FCountryCode; }
    QString Region() const { return FRegion; }
    QString CustomTypeName() const { return FCustomTypeName; }
    QString StreetAddress() const { return FStreetAddress; }
    void SetItemType(TGAddressType Value);
    void SetCustomTypeName(const QString& Value);
    void SetFormattedValue(const QString& Value) { Assign(FFormattedValue, Value); }
    void SetPOBox(const QString& Value) { Assign(FPOBox, Value); }
    void SetStreetAddress(const QString& Value) { Assign(FStreetAddress, Value); }
    void SetExtendedAddress(const QString& Value) { Assign(FExtendedAddress, Value); }
    void SetCity(const QString& Value) { Assign(FCity, Value); }
    void SetRegion(const QString& Value) { Assign(FRegion, Value); }
    void SetPostalCode(const QString& Value) { Assign(FPostalCode, Value); }
    void SetCountry(const QString& Value) { Assign(FCountry, Value); }
    void SetCountryCode(const QString& Value) { Assign(FCountryCode, Value); }

private:
    friend class TGContact;
    QString FFormattedValue, FFormattedType, FPostalCode;
    TGAddressType FItemType = gatCustom;
    QString FExtendedAddress, FCountry, FCity, FPOBox, FCountryCode, FRegion, FCustomTypeName,
        FStreetAddress;
};

// A dated event of a person (an anniversary and the like).
class TGEvent : public TGFieldItem {
public:
    using TGFieldItem::TGFieldItem;
    QString FormattedType() const { return FFormattedType; }
    TGEventType ItemType() const { return FItemType; }
    QString CustomTypeName() const { return FCustomTypeName; }
    TGDate Date() const { return FDate; }
    void SetItemType(TGEventType Value);
    void SetCustomTypeName(const QString& Value);
    void SetDate(const TGDate& Value) { Assign(FDate, Value); }

private:
    friend class TGContact;
    QString FFormattedType;
    TGEventType FItemType = gevtCustom;
    QString FCustomTypeName;
    TGDate FDate;
};

class TGUserField : public TGFieldItem {
public:
    using TGFieldItem::TGFieldItem;
    QString Key() const { return FKey; }
    QString Value() const { return FValue; }
    void SetKey(const QString& Value) { Assign(FKey, Value); }
    void SetValue(const QString& Value) { Assign(FValue, Value); }

private:
    friend class TGContact;
    QString FKey, FValue;
};

class TGOrganization : public TGFieldItem {
public:
    using TGFieldItem::TGFieldItem;
    QString FormattedType() const { return FFormattedType; }
    TGOrganizationType ItemType() const { return FItemType; }
    QString CustomTypeName() const { return FCustomTypeName; }
    QString Symbol() const { return FSymbol; }
    TGDate EndDate() const { return FEndDate; }
    QString Location() const { return FLocation; }
    QString Name() const { return FName; }
    bool Current() const { return FCurrent; }
    QString Domain() const { return FDomain; }
    QString Title() const { return FTitle; }
    TGDate StartDate() const { return FStartDate; }
    QString PhoneticName() const { return FPhoneticName; }
    QString JobDescription() const { return FJobDescription; }
    QString Department() const { return FDepartment; }
    void SetItemType(TGOrganizationType Value);
    void SetCustomTypeName(const QString& Value);
    void SetCurrent(bool Value) { Assign(FCurrent, Value); }
    void SetName(const QString& Value) { Assign(FName, Value); }
    void SetPhoneticName(const QString& Value) { Assign(FPhoneticName, Value); }
    void SetDepartment(const QString& Value) { Assign(FDepartment, Value); }
    void SetTitle(const QString& Value) { Assign(FTitle, Value); }
    void SetJobDescription(const QString& Value) { Assign(FJobDescription, Value); }
    void SetSymbol(const QString& Value) { Assign(FSymbol, Value); }
    void SetDomain(const QString& Value) { Assign(FDomain, Value); }
    void SetLocation(const QString& Value) { Assign(FLocation, Value); }
    void SetStartDate(const TGDate& Value) { Assign(FStartDate, Value); }
    void SetEndDate(const TGDate& Value) { Assign(FEndDate, Value); }

private:
    friend class TGContact;
    QString FFormattedType;
    TGOrganizationType FItemType = gotCustom;
    QString FCustomTypeName, FSymbol;
    TGDate FEndDate;
    QString FLocation, FName;
    bool FCurrent = false;
    QString FDomain, FTitle;
    TGDate FStartDate;
    QString FPhoneticName, FJobDescription, FDepartment;
};

// A field list of one item class. Front: NewItem(Primary) inserts a primary
// entry at the front; lists without it always append.
template <class T, bool Front> class TGItemsList : public TGFieldsList {
public:
    T* GetItem(int Index) const { return static_cast<T*>(ItemAt(Index)); }
    T* NewItem(bool Primary = false) {
        return static_cast<T*>(Add(std::make_unique<T>(this), Front && Primary));
    }
};

using TGPhoneNumbersList = TGItemsList<TGPhoneNumber, true>;
using TGEmailAddressesList = TGItemsList<TGEmailAddress, true>;
using TGURLsList = TGItemsList<TGURL, true>;
using TGIMClientsList = TGItemsList<TGIMClient, true>;
using TGAddressesList = TGItemsList<TGAddress, true>;
using TGEventsList = TGItemsList<TGEvent, true>;
using TGUserFieldsList = TGItemsList<TGUserField, false>;
using TGOrganizationsList = TGItemsList<TGOrganization, false>;

class TGGroup;

// A list of texts whose every change marks a field group of its person.
class TGStringList {
public:
    std::function<void()> FOnChange;
    const QStringList& Items() const { return FItems; }
    int Count() const { return int(FItems.size()); }
    QString operator[](int i) const { return FItems.at(i); }
    void Add(const QString& s);
    void Delete(int i);
    void Clear();
    void SetItem(int i, const QString& s);
    // The texts split on LF only (the delimiter), and joined back.
    void SetText(const QString& s);
    QString Text() const { return FItems.join(QLatin1Char('\n')); }

private:
    friend class TGContact;
    QStringList FItems;
};

// One person of the People API.
class TGContact {
public:
    explicit TGContact(TGContacts* Owner);
    ~TGContact();
    TGContact(const TGContact&) = delete;
    TGContact& operator=(const TGContact&) = delete;

    TGContacts* Contacts() const { return FContacts; }
    QString ETag() const { return FETag; }
    QString JSON() const;
    QString ResourceName() const { return FResourceName; }
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    const QStringList& GroupIDs() const { return FGroupIDs; }
    TGFieldTypes ChangedFields() const { return FChangedFields; }
    bool GetChanged() const { return !FChangedFields.IsEmpty(); }

    QString UnstructuredName() const { return FUnstructuredName; }
    QString DisplayName() const { return FDisplayName; }
    QString PhoneticFullName() const { return FPhoneticFullName; }
    QString PhoneticFamilyName() const { return FPhoneticFamilyName; }
    QString PhoneticHonorificPrefix() const { return FPhoneticHonorificPrefix; }
    QString PhoneticMiddleName() const { return FPhoneticMiddleName; }
    QString PhoneticHonorificSuffix() const { return FPhoneticHonorificSuffix; }
    QString PhoneticGivenName() const { return FPhoneticGivenName; }
    QString FamilyName() const { return FFamilyName; }
    QString HonorificPrefix() const { return FHonorificPrefix; }
    QString MiddleName() const { return FMiddleName; }
    QString HonorificSuffix() const { return FHonorificSuffix; }
    QString GivenName() const { return FGivenName; }
    QString DisplayNameLastFirst() const { return FDisplayNameLastFirst; }
    void SetUnstructuredName(const QString& Value) { SetName(FUnstructuredName, Value); }
    void SetFamilyName(const QString& Value) { SetName(FFamilyName, Value); }
    void SetGivenName(const QString& Value) { SetName(FGivenName, Value); }
    void SetMiddleName(const QString& Value) { SetName(FMiddleName, Value); }
    void SetHonorificPrefix(const QString& Value) { SetName(FHonorificPrefix, Value); }
    void SetHonorificSuffix(const QString& Value) { SetName(FHonorificSuffix, Value); }
    void SetPhoneticFullName(const QString& Value) { SetName(FPhoneticFullName, Value); }
    void SetPhoneticFamilyName(const QString& Value) { SetName(FPhoneticFamilyName, Value); }
    void SetPhoneticGivenName(const QString& Value) { SetName(FPhoneticGivenName, Value); }
    void SetPhoneticMiddleName(const QString& Value) { SetName(FPhoneticMiddleName, Value); }
    void SetPhoneticHonorificPrefix(const QString& Value) { SetName(FPhoneticHonorificPrefix, Value); }
    void SetPhoneticHonorificSuffix(const QString& Value) { SetName(FPhoneticHonorificSuffix, Value); }

    TGDate BirthdayDate() const { return FBirthdayDate; }
    QString BirthdayText() const { return FBirthdayText; }
    void SetBirthdayDate(const TGDate& Value);
    void SetBirthdayText(const QString& Value);
    QString Biography() const { return FBiography; }
    TGContentType BiographyContentType() const { return FBiographyContentType; }
    void SetBiography(const QString& Value);
    void SetBiographyContentType(TGContentType Value);

    TGStringList& NickNames() { return FNickNames; }
    TGPhoneNumbersList& PhoneNumbers() { return FPhoneNumbers; }
    TGEmailAddressesList& EMailAddresses() { return FEMailAddresses; }
    TGURLsList& URLs() { return FURLs; }
    TGIMClientsList& IMClients() { return FIMClients; }
    TGAddressesList& Addresses() { return FAddresses; }
    TGEventsList& Events() { return FEvents; }
    TGUserFieldsList& UserFields() { return FUserFields; }
    TGOrganizationsList& Organizations() { return FOrganizations; }

    // The photo: a JPEG once set here, as downloaded otherwise; none until then.
    const QImage* Photo() const { return FPhoto.get(); }
    // The bytes of the photo in its own format (JPEG once set here).
    QByteArray PhotoData() const;
    QString PhotoURL() const { return FPhotoURL; }
    // Null deletes. Any other picture becomes a JPEG (one with transparency
    // drawn onto an opaque white bitmap first); photos are marked changed.
    void SetPhoto(const QImage* Image);
    // Marks photos changed only when a photo URL is held.
    void DeletePhoto();

    void SetJSON(const QString& Text);
    // The same for a text already parsed (Object is Text's object).
    void SetJSON(const QString& Text, const QJsonObject& Object);
    // The same for a parsed person alone: its text is written on first need
    // (a listing reads thousands of persons whose text is never asked for).
    void SetJSON(const QJsonObject& Object);
    QString GetJSON(bool AllFields);

    bool InGroup(const TGGroup* Group) const;
    bool InGroup(const QString& ResourceName) const;
    void AddToGroup(TGGroup* Group, bool AStore, bool Batch);
    void RemoveFromGroup(TGGroup* Group, bool AStore, bool Batch);

    // Stores the changed groups now, or (Batch) marks the person for the
    // client's next batch.
    void Store(bool Batch);
    void Delete(bool Batch);
    void LoadPhoto();
    void StorePhoto();

    void ResetBatchStoring() { FToDelete = FToStore = false; }
    bool FToDelete = false;
    bool FToStore = false;
    QString FBatchStoreErrorMessage;
    bool FIgnorePhotoOnSet = false;

    // Marks a field group changed (the client's photo and store steps).
    void MarkChanged(TGFieldType t) { FChangedFields.Include(t); }
    void ClearChanged() { FChangedFields.Clear(); }

private:
    // The members of a list as the People API takes them back.
    static QJsonArray ListJSON(TGPhoneNumbersList& L);
    static QJsonArray ListJSON(TGEmailAddressesList& L);
    static QJsonArray ListJSON(TGURLsList& L);
    static QJsonArray ListJSON(TGIMClientsList& L);
    static QJsonArray ListJSON(TGAddressesList& L);
    static QJsonArray ListJSON(TGEventsList& L);
    static QJsonArray ListJSON(TGUserFieldsList& L);
    static QJsonArray ListJSON(TGOrganizationsList& L);
    friend class ::TGContacts;
    void SetName(QString& Field, const QString& Value);
    void ReadJSON(const QJsonObject& o);
    void ClearFields();
    int IndexOfGroupID(const QString& ResourceName) const;

    TGContacts* FContacts;
    QString FETag;
    // The person's text; while FTextPending, FObject holds it unwritten.
    mutable QString FJSON;
    mutable QJsonObject FObject;
    mutable bool FTextPending = false;
    QString FUnstructuredName, FDisplayName, FPhoneticFullName, FPhoneticFamilyName,
        FPhoneticHonorificPrefix, FPhoneticMiddleName, FPhoneticHonorificSuffix, FPhoneticGivenName,
        FFamilyName, FHonorificPrefix, FMiddleName, FHonorificSuffix, FGivenName,
        FDisplayNameLastFirst;
    QString FResourceName;
    TDateTime FUpdatedTime;
    QStringList FGroupIDs;
    TGFieldTypes FChangedFields;
    TGStringList FNickNames;
    TGPhoneNumbersList FPhoneNumbers;
    TGEmailAddressesList FEMailAddresses;
    TGURLsList FURLs;
    TGIMClientsList FIMClients;
    TGAddressesList FAddresses;
    TGEventsList FEvents;
    TGDate FBirthdayDate;
    QString FBirthdayText;
    TGUserFieldsList FUserFields;
    TGOrganizationsList FOrganizations;
    std::unique_ptr<QImage> FPhoto;
    QByteArray FPhotoData;
    QString FPhotoURL;
    QString FBiography;
    TGContentType FBiographyContentType = gctUnspecified;
};

// One contact group of the People API.
class TGGroup {
public:
    explicit TGGroup(TGContacts* Owner);
    TGContacts* Contacts() const { return FContacts; }
    QString JSON() const { return FJSON; }
    QString ResourceName() const { return FResourceName; }
    QString Name() const { return FName; }
    TGGroupType GroupType() const { return FGroupType; }
    TDateTime UpdatedTime() const { return FUpdatedTime; }
    bool Changed() const { return FChanged; }
    QString ETag() const { return FETag; }
    QString FormattedName() const { return FFormattedName; }
    qint32 MemberCount() const { return FMemberCount; }

    void SetJSON(const QString& Text);
    QString GetJSON();
    // Raises "Can not modify system group" on a system group.
    void SetName(const QString& Value);
    // Creates or renames the group on the server when changed.
    void Store();
    void Delete();

private:
    friend class ::TGContacts;
    TGContacts* FContacts;
    QString FJSON, FResourceName, FName;
    TGGroupType FGroupType = gtUnspecified;
    TDateTime FUpdatedTime;
    bool FChanged = false;
    QString FETag, FFormattedName;
    qint32 FMemberCount = 0;
};

} // namespace GooglePeople
