/*
 * Turns People API person and group JSON into typed fields and back into request bodies. SetJSON
 * clears the contact, and ReadJSON fills its fields, keeping with the list items the object they
 * came from. Later edits go through setters or list callbacks that mark the affected field group
 * in FChangedFields. GetJSON then writes the marked groups, or all groups it handles, over the
 * held object, so members unknown to this code survive inside list items. The text form is built
 * late: FObject stands for FJSON while FTextPending is set.
 */
#include "sync/google/GPeople.h"

#include "core/platform/VexaError.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DateUtils.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace GooglePeople {

namespace {

// Indexed by TGFieldType, so the order must follow that enum. The texts double as the JSON member
// names GetJSON writes and removes; a misplaced entry would send a group under another group's
// name.
const char* const FieldTypeNames[GFieldTypeCount] = {
    "addresses", "ageRanges", "biographies", "birthdays", "calendarUrls", "clientData",
    "coverPhotos", "emailAddresses", "events", "externalIds", "genders", "imClients",
    "interests", "locales", "locations", "memberships", "metadata", "miscKeywords",
    "names", "nicknames", "occupations", "organizations", "phoneNumbers", "photos",
    "relations", "sipAddresses", "skills", "urls", "userDefined"};

// In this and the following tables the position is the enum value: MemberOf's index is cast
// straight to the enum on reading, and TextOf goes the other way on writing. A new text therefore
// needs its enum member at the same place, with the custom member staying one past the last entry.
const char* const PhoneTypes[] = {"home", "work", "mobile", "homeFax", "workFax", "otherFax", "pager",
                                  "workMobile", "workPager", "main", "googleVoice", "other"};
const char* const EMailTypes[] = {"home", "work", "other"};
const char* const URLTypes[] = {"home", "work", "blog", "profile", "homePage", "ftp",
                                "reservations", "appInstallPage", "other"};
const char* const IMClientTypes[] = {"home", "work", "other"};
const char* const IMProtocols[] = {"aim", "msn", "yahoo", "skype", "qq", "googleTalk", "icq", "jabber",
                                   "netMeeting"};
const char* const AddressTypes[] = {"home", "work", "other"};
const char* const EventTypes[] = {"anniversary", "other"};
const char* const OrganizationTypes[] = {"work", "school"};
const char* const ContentTypes[] = {"CONTENT_TYPE_UNSPECIFIED", "TEXT_PLAIN", "TEXT_HTML"};

// N comes from the table itself. A member outside it, which includes the custom one at index N,
// gives an empty text; callers that need the custom name go through TypeText.
template <size_t N> QString TextOf(const char* const (&Table)[N], int Member) {
    return Member >= 0 && size_t(Member) < N ? QString::fromLatin1(Table[Member]) : QString();
}

// A "type" or "protocol" text: a known text gives its member; anything else
// the custom member (index N) with the text as custom name.
template <size_t N> int MemberOf(const char* const (&Table)[N], const QString& Text, QString& Custom) {
    // The comparison is case-sensitive. With the 12 phone types, "homeFax" gives 3 and an empty
    // Custom, while "Cabin" gives 12 and Custom "Cabin". A missing type arrives as an empty text,
    // matches nothing and so becomes custom with an empty name.
    for (size_t i = 0; i < N; ++i)
        if (Text == QLatin1String(Table[i])) {
            Custom.clear();
            return int(i);
        }
    Custom = Text;
    return int(N);
}

// Qt keeps object keys sorted, so equal objects give equal text whatever order their members
// arrived in. SetJSON relies on that when it compares an object with the held text. The trim drops
// the line end Qt appends.
QString Indented(const QJsonObject& o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)).trimmed();
}

// Text that does not parse, or whose top level is an array, gives an empty object instead of an
// error; a reader then sees every member as missing.
QJsonObject ParseObject(const QString& Text) {
    const QJsonDocument d = QJsonDocument::fromJson(Text.toUtf8());
    return d.isObject() ? d.object() : QJsonObject();
}

// The API sends most person fields as arrays even where this class holds one value; only the first
// entry is used. A missing member, an empty array or a first entry that is no object gives an
// empty object, so lookups can be chained without checks.
QJsonObject FirstOf(const QJsonObject& o, const char* Member) {
    const QJsonArray a = o.value(QLatin1String(Member)).toArray();
    return a.isEmpty() ? QJsonObject() : a.first().toObject();
}

// A missing member and one of another type both read as an empty string; a JSON number is not
// converted to text.
QString Str(const QJsonObject& o, const char* Member) {
    return o.value(QLatin1String(Member)).toString();
}

int Int(const QJsonObject& o, const char* Member) {
    return o.value(QLatin1String(Member)).toInt();
}

// Parts the API leaves out become 0, which is how a birthday without a year is held: month 5 and
// day 12 alone give Year 0, Month 5, Day 12.
TGDate DateOf(const QJsonObject& d) {
    TGDate r;
    r.Day = Int(d, "day");
    r.Month = Int(d, "month");
    r.Year = Int(d, "year");
    return r;
}

QJsonObject DateObject(const TGDate& d) {
    return QJsonObject{{"year", d.Year}, {"month", d.Month}, {"day", d.Day}};
}

// Missing metadata or a missing flag counts as not primary, since Qt's conversions of an undefined
// value give an empty object and false.
bool IsPrimary(const QJsonObject& o) {
    return o.value(QLatin1String("metadata")).toObject().value(QLatin1String("primary")).toBool();
}

// A list of the contact as the People API's array, one object a member.
template <class TList, class TMember> QJsonArray EachJSON(TList& List, TMember&& Member) {
    QJsonArray a;
    for (int i = 0; i < List.Count(); ++i) a.append(Member(List.GetItem(i)));
    return a;
}

QString TypeText(const QString& Known, const QString& Custom, bool IsCustom) {
    return IsCustom ? Custom : Known;
}

// Reading a person empties and refills the lists, whose callbacks mark groups as changed although
// nobody edited them. This guard drops those marks when the read ends, and as a destructor it also
// does so when a bad update time raises midway.
struct ClearChangedOnExit {
    TGFieldTypes& Fields;
    ~ClearChangedOnExit() { Fields.Clear(); }
};

} // namespace

QString GFieldTypeName(TGFieldType t) {
    return TextOf(FieldTypeNames, t);
}
QString GPhoneTypeText(TGPhoneType t) { return TextOf(PhoneTypes, t); }
QString GEMailTypeText(TGEMailType t) { return TextOf(EMailTypes, t); }
QString GURLTypeText(TGURLType t) { return TextOf(URLTypes, t); }
QString GIMClientTypeText(TGIMClientType t) { return TextOf(IMClientTypes, t); }
QString GIMClientProtocolText(TGIMClientProtocol t) { return TextOf(IMProtocols, t); }
QString GAddressTypeText(TGAddressType t) { return TextOf(AddressTypes, t); }
QString GEventTypeText(TGEventType t) { return TextOf(EventTypes, t); }
QString GOrganizationTypeText(TGOrganizationType t) { return TextOf(OrganizationTypes, t); }
QString GContentTypeText(TGContentType t) { return TextOf(ContentTypes, t); }

// ---- field lists ----

QString TGFieldItem::JSON() const {
    // This is the object as read, not the current values: ListJSON merges edits into a copy and
    // leaves FJSON alone. An item that was not read from an answer has no object and gives an
    // empty text.
    return FHasJSON ? Indented(FJSON) : QString();
}

// An edit travels from the item to its list, and from there through FOnChange to the contact,
// which marks the list's field group. An item outside a list changes silently.
void TGFieldItem::Changed() {
    if (FList) FList->Changed();
}

TGFieldsList::~TGFieldsList() = default;

void TGFieldsList::Changed() {
    if (FOnChange) FOnChange(this);
}

// The list takes ownership, and the returned pointer is valid until the item is deleted or the
// list cleared. The change is reported before the caller has filled the item, so a listener must
// not rely on its values yet.
TGFieldItem* TGFieldsList::Add(std::unique_ptr<TGFieldItem> Item, bool Front) {
    TGFieldItem* p = Item.get();
    if (Front)
        FItems.insert(FItems.begin(), std::move(Item));
    else
        FItems.push_back(std::move(Item));
    Changed();
    return p;
}

// Index is not checked and must be in range. The item is destroyed here, so pointers to it
// obtained earlier become invalid.
void TGFieldsList::Delete(int Index) {
    FItems.erase(FItems.begin() + Index);
    Changed();
}

// Clearing an empty list reports nothing, so it does not mark the group and cause a needless
// write.
void TGFieldsList::Clear() {
    if (FItems.empty()) return;
    FItems.clear();
    Changed();
}

// NewIndex is the position after the item has been taken out. For A, B, C, Move(0, 2) leaves B, C
// and then inserts A at 2, giving B, C, A. Both indexes must lie within the list.
void TGFieldsList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex) return;
    auto item = std::move(FItems.at(size_t(CurIndex)));
    FItems.erase(FItems.begin() + CurIndex);
    FItems.insert(FItems.begin() + NewIndex, std::move(item));
    Changed();
}

// The type setters: a known type drops the custom name; both drop the formatted type.
#define VEXA_GPEOPLE_TYPE_SETTERS(Class, Enum, CustomMember)                                          \
    void Class::SetItemType(Enum Value) {                                                             \
        if (FItemType == Value) return;                                                               \
        FItemType = Value;                                                                            \
        if (Value != CustomMember) FCustomTypeName.clear();                                           \
        FFormattedType.clear();                                                                       \
        Changed();                                                                                    \
    }                                                                                                 \
    void Class::SetCustomTypeName(const QString& Value) {                                             \
        if (FCustomTypeName == Value) return;                                                         \
        FCustomTypeName = Value;                                                                      \
        FItemType = CustomMember;                                                                     \
        FFormattedType.clear();                                                                       \
        Changed();                                                                                    \
    }

// Choosing the custom member keeps the name already held, while setting a custom name switches the
// type to custom even for a text like "home". Setting the name to the value it already has returns
// first, so passing an empty name to an item of a known type leaves that type alone.
VEXA_GPEOPLE_TYPE_SETTERS(TGPhoneNumber, TGPhoneType, gptCustom)
VEXA_GPEOPLE_TYPE_SETTERS(TGEmailAddress, TGEMailType, getCustom)
VEXA_GPEOPLE_TYPE_SETTERS(TGURL, TGURLType, gutCustom)
VEXA_GPEOPLE_TYPE_SETTERS(TGIMClient, TGIMClientType, gitCustom)
VEXA_GPEOPLE_TYPE_SETTERS(TGAddress, TGAddressType, gatCustom)
VEXA_GPEOPLE_TYPE_SETTERS(TGEvent, TGEventType, gevtCustom)
VEXA_GPEOPLE_TYPE_SETTERS(TGOrganization, TGOrganizationType, gotCustom)
#undef VEXA_GPEOPLE_TYPE_SETTERS

void TGPhoneNumber::SetValue(const QString& Value) {
    if (FValue == Value) return;
    FValue = Value;
    // The canonical form was derived from the previous number and would contradict the new one.
    FCanonicalForm.clear();
    Changed();
}

void TGEmailAddress::SetValue(const QString& Value) { Assign(FValue, Value); }
void TGEmailAddress::SetDisplayName(const QString& Value) { Assign(FDisplayName, Value); }
void TGURL::SetValue(const QString& Value) { Assign(FValue, Value); }
void TGIMClient::SetUsername(const QString& Value) { Assign(FUsername, Value); }

// Follows the rule of the type setters: a known protocol drops the custom name, and the formatted
// text goes because it described the old protocol.
void TGIMClient::SetProtocol(TGIMClientProtocol Value) {
    if (FProtocol == Value) return;
    FProtocol = Value;
    if (Value != gipCustom) FCustomProtocolName.clear();
    FFormattedProtocol.clear();
    Changed();
}

void TGIMClient::SetCustomProtocolName(const QString& Value) {
    if (FCustomProtocolName == Value) return;
    FCustomProtocolName = Value;
    FProtocol = gipCustom;
    FFormattedProtocol.clear();
    Changed();
}

// ---- nicknames ----

void TGStringList::Add(const QString& s) {
    FItems.append(s);
    if (FOnChange) FOnChange();
}

void TGStringList::Delete(int i) {
    FItems.removeAt(i);
    if (FOnChange) FOnChange();
}

void TGStringList::Clear() {
    if (FItems.isEmpty()) return;
    FItems.clear();
    if (FOnChange) FOnChange();
}

// The index must exist. Writing the same text again is not reported, so the nickname group stays
// unmarked.
void TGStringList::SetItem(int i, const QString& s) {
    if (FItems.at(i) == s) return;
    FItems[i] = s;
    if (FOnChange) FOnChange();
}

// One line is one entry. An empty text means no entries, where a plain split would give one empty
// entry; "a\nb\n" gives three, the last one empty. Only the line feed separates, so a carriage
// return stays in its entry.
void TGStringList::SetText(const QString& s) {
    QStringList items = s.isEmpty() ? QStringList() : s.split(QLatin1Char('\n'));
    if (items == FItems) return;
    FItems = items;
    if (FOnChange) FOnChange();
}

// ---- person ----

TGContact::TGContact(TGContacts* Owner) : FContacts(Owner) {
    // The callbacks capture this contact's address, so a contact must stay where it was built;
    // copying or moving it would leave the lists reporting to the old object.
    FNickNames.FOnChange = [this] { FChangedFields.Include(gftNicknames); };
    const std::pair<TGFieldsList*, TGFieldType> lists[] = {
        {&FPhoneNumbers, gftPhoneNumbers}, {&FEMailAddresses, gftEmailAddresses}, {&FURLs, gftUrls},
        {&FIMClients, gftImClients},       {&FAddresses, gftAddresses},           {&FEvents, gftEvents},
        {&FUserFields, gftUserDefined},    {&FOrganizations, gftOrganizations}};
    for (const auto& [list, group] : lists) {
        // Copied into a plain variable because a structured binding cannot be captured by a lambda
        // before C++20.
        const TGFieldType g = group;
        list->FOnChange = [this, g](TGFieldsList*) { FChangedFields.Include(g); };
    }
}

TGContact::~TGContact() = default;

// Field is a reference to one of the name members, so one body serves them all. They share the
// single group "names": changing the given name makes GetJSON send the whole name entry.
void TGContact::SetName(QString& Field, const QString& Value) {
    if (Field == Value) return;
    Field = Value;
    FChangedFields.Include(gftNames);
}

// Date and text are two forms of the same birthday and are marked as one group; setting one does
// not adjust the other.
void TGContact::SetBirthdayDate(const TGDate& Value) {
    if (FBirthdayDate == Value) return;
    FBirthdayDate = Value;
    FChangedFields.Include(gftBirthdays);
}

void TGContact::SetBirthdayText(const QString& Value) {
    if (FBirthdayText == Value) return;
    FBirthdayText = Value;
    FChangedFields.Include(gftBirthdays);
}

void TGContact::SetBiography(const QString& Value) {
    if (FBiography == Value) return;
    FBiography = Value;
    FChangedFields.Include(gftBiographies);
}

void TGContact::SetBiographyContentType(TGContentType Value) {
    if (FBiographyContentType == Value) return;
    FBiographyContentType = Value;
    FChangedFields.Include(gftBiographies);
}

// The bytes count only while the decoded picture is held, so the two are set and dropped together.
QByteArray TGContact::PhotoData() const {
    return FPhoto ? FPhotoData : QByteArray();
}

// Stores the picture as JPEG, since that is what PhotoData hands out. A null pointer or null image
// means removal. The contact's own photo members are replaced only after encoding has succeeded,
// so a failed write leaves the previous photo and the change marks as they were.
void TGContact::SetPhoto(const QImage* Image) {
    if (!Image || Image->isNull()) {
        DeletePhoto();
        return;
    }
    QImage source = *Image;
    // JPEG has no alpha channel, so transparency has to be resolved before encoding.
    if (source.hasAlphaChannel()) {
        // Drawn onto an opaque white bitmap of its size.
        const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
        QImage bitmap(argb.size(), QImage::Format_RGB32);
        for (int y = 0; y < argb.height(); ++y) {
            const QRgb* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            QRgb* out = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
            for (int x = 0; x < argb.width(); ++x) {
                const int a = qAlpha(in[x]);
                // Mixes the channel with white by its alpha; the added 127 rounds to the nearest
                // value instead of down. Alpha 0 gives 255 and alpha 255 gives c. For c = 100 and
                // a = 128 the sum is 12800 + 32385 + 127 = 45312, which divided by 255 gives 177.
                auto blend = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
                out[x] = qRgb(blend(qRed(in[x])), blend(qGreen(in[x])), blend(qBlue(in[x])));
            }
        }
        source = bitmap;
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(source)) throw EVexaError(writer.errorString());
    // The picture is decoded again from the encoded bytes, so what is shown equals what is stored,
    // compression losses included.
    auto photo = std::make_unique<QImage>();
    photo->loadFromData(jpeg, "JPEG");
    FPhoto = std::move(photo);
    FPhotoData = jpeg;
    FChangedFields.Include(gftPhotos);
}

// The change is marked only when a photo address is held, that is, when the account had a photo of
// its own to remove. ReadJSON leaves the address empty for the service's default picture.
void TGContact::DeletePhoto() {
    FPhoto.reset();
    FPhotoData.clear();
    if (!FPhotoURL.isEmpty()) FChangedFields.Include(gftPhotos);
}

// Prepares for ReadJSON, which appends to lists and leaves some absent values untouched. Clearing
// the typed lists fires their callbacks, so callers need ClearChangedOnExit around it. FJSON and
// FObject are not touched; the caller sets them.
void TGContact::ClearFields() {
    FToDelete = FToStore = false;
    FETag.clear();
    FUpdatedTime = TDateTime();
    FResourceName.clear();
    for (QString* s : {&FUnstructuredName, &FDisplayName, &FPhoneticFullName, &FPhoneticFamilyName,
                       &FPhoneticHonorificPrefix, &FPhoneticMiddleName, &FPhoneticHonorificSuffix,
                       &FPhoneticGivenName, &FFamilyName, &FHonorificPrefix, &FMiddleName,
                       &FHonorificSuffix, &FGivenName, &FDisplayNameLastFirst})
        s->clear();
    FBirthdayDate = TGDate();
    FBirthdayText.clear();
    FBiography.clear();
    FBiographyContentType = gctUnspecified;
    // Emptied directly, past TGStringList::Clear, so no change is reported.
    FNickNames.FItems.clear();
    FGroupIDs.clear();
    for (TGFieldsList* l : {static_cast<TGFieldsList*>(&FPhoneNumbers), static_cast<TGFieldsList*>(&FEMailAddresses),
                            static_cast<TGFieldsList*>(&FURLs), static_cast<TGFieldsList*>(&FIMClients),
                            static_cast<TGFieldsList*>(&FAddresses), static_cast<TGFieldsList*>(&FEvents),
                            static_cast<TGFieldsList*>(&FUserFields),
                            static_cast<TGFieldsList*>(&FOrganizations)})
        l->Clear();
    // With the flag set the photo and its address outlive a new read; ReadJSON checks the same
    // flag, and the two must agree or the photo state would be half replaced.
    if (!FIgnorePhotoOnSet) {
        FPhoto.reset();
        FPhotoData.clear();
        FPhotoURL.clear();
    }
}

// Builds the text on first demand and caches it, which is why a const method assigns members. The
// object is released afterwards: from then on FJSON is the only source and GetJSON parses it
// again.
QString TGContact::JSON() const {
    if (FTextPending) {
        FJSON = Indented(FObject);
        FObject = QJsonObject();
        FTextPending = false;
    }
    return FJSON;
}

// Compares before parsing, so setting the held text again costs no parse and keeps unsaved edits
// with their change marks.
void TGContact::SetJSON(const QString& Text) {
    if (Text == JSON()) return;
    SetJSON(Text, ParseObject(Text));
}

// For a caller that has both forms; Object must be the parsed Text, as the fields come from the
// one and the kept text from the other. Calling JSON() first also settles a pending object, so
// FTextPending is false from here on.
void TGContact::SetJSON(const QString& Text, const QJsonObject& Object) {
    if (Text == JSON()) return;
    ClearChangedOnExit guard{FChangedFields};
    ClearFields();
    FJSON = Text;
    ReadJSON(Object);
}

void TGContact::SetJSON(const QJsonObject& Object) {
    // The same person as held: nothing read again (as for the same text).
    if (FTextPending ? Object == FObject : (!FJSON.isEmpty() && Indented(Object) == FJSON)) return;
    // Declared before ClearFields so that the marks set by the clearing and by the reading are
    // both dropped.
    ClearChangedOnExit guard{FChangedFields};
    ClearFields();
    FJSON.clear();
    FObject = Object;
    FTextPending = true;
    ReadJSON(Object);
}

namespace {

// An update time of the People API in local time: the instant the text
// names, with its "Z" or numeric offset honoured and its fraction kept.
// Anything Qt cannot read goes to the plain reader, which raises.
TDateTime PeopleTime(const QString& Text) {
    // A text ending in 10:20:30+02:00 names 08:20:30 UTC, which is then shown in local time. A
    // text without any offset is read by Qt as local time and goes to the plain reader instead.
    const QDateTime t = QDateTime::fromString(Text, Qt::ISODateWithMs);
    if (!t.isValid() || t.timeSpec() == Qt::LocalTime) return ParseISODateTime(Text);
    return UTCToLocalTime(TDateTime::FromEpochMSecs(t.toMSecsSinceEpoch()));
}

} // namespace

// Expects cleared fields: nicknames and group names are appended, and update time, birthday date
// and photo address are assigned only under a condition, so old values would otherwise remain.
// Values go straight into the members, past the setters, which would drop formatted and canonical
// texts just read.
void TGContact::ReadJSON(const QJsonObject& o) {
    FETag = Str(o, "etag");
    FResourceName = Str(o, "resourceName");
    // Only the first source's update time is used; without one the cleared time stays.
    const QJsonObject source = FirstOf(o.value(QLatin1String("metadata")).toObject(), "sources");
    if (source.contains(QLatin1String("updateTime"))) FUpdatedTime = PeopleTime(Str(source, "updateTime"));

    const QJsonObject name = FirstOf(o, "names");
    const std::pair<QString*, const char*> names[] = {
        {&FUnstructuredName, "unstructuredName"},
        {&FDisplayName, "displayName"},
        {&FPhoneticFullName, "phoneticFullName"},
        {&FPhoneticFamilyName, "phoneticFamilyName"},
        {&FPhoneticHonorificPrefix, "phoneticHonorificPrefix"},
        {&FPhoneticMiddleName, "phoneticMiddleName"},
        {&FPhoneticHonorificSuffix, "phoneticHonorificSuffix"},
        {&FPhoneticGivenName, "phoneticGivenName"},
        {&FFamilyName, "familyName"},
        {&FHonorificPrefix, "honorificPrefix"},
        {&FMiddleName, "middleName"},
        {&FHonorificSuffix, "honorificSuffix"},
        {&FGivenName, "givenName"},
        {&FDisplayNameLastFirst, "displayNameLastFirst"}};
    for (const auto& [field, member] : names) *field = Str(name, member);

    if (!FIgnorePhotoOnSet) {
        const QJsonObject photo = FirstOf(o, "photos");
        // A default photo is the service's placeholder, not a picture of the person; leaving the
        // address empty lets the contact count as having none.
        if (!photo.value(QLatin1String("default")).toBool()) FPhotoURL = Str(photo, "url");
    }

    const QJsonObject birthday = FirstOf(o, "birthdays");
    FBirthdayText = Str(birthday, "text");
    if (birthday.contains(QLatin1String("date"))) FBirthdayDate = DateOf(birthday.value(QLatin1String("date")).toObject());

    for (const QJsonValue v : o.value(QLatin1String("nicknames")).toArray())
        FNickNames.FItems.append(Str(v.toObject(), "value"));

    // The pattern of the list loops: make the item, keep its source object for ListJSON to write
    // over, then copy the members used here. MemberOf fills the custom name through its reference
    // while its result gives the type.
    for (const QJsonValue v : o.value(QLatin1String("phoneNumbers")).toArray()) {
        const QJsonObject e = v.toObject();
        TGPhoneNumber* p = FPhoneNumbers.NewItem(IsPrimary(e));
        p->FJSON = e;
        p->FHasJSON = true;
        p->FCanonicalForm = Str(e, "canonicalForm");
        p->FFormattedType = Str(e, "formattedType");
        p->FItemType = TGPhoneType(MemberOf(PhoneTypes, Str(e, "type"), p->FCustomTypeName));
        p->FValue = Str(e, "value");
    }
    for (const QJsonValue v : o.value(QLatin1String("emailAddresses")).toArray()) {
        const QJsonObject e = v.toObject();
        TGEmailAddress* p = FEMailAddresses.NewItem(IsPrimary(e));
        p->FJSON = e;
        p->FHasJSON = true;
        p->FFormattedType = Str(e, "formattedType");
        p->FDisplayName = Str(e, "displayName");
        p->FItemType = TGEMailType(MemberOf(EMailTypes, Str(e, "type"), p->FCustomTypeName));
        p->FValue = Str(e, "value");
    }
    for (const QJsonValue v : o.value(QLatin1String("urls")).toArray()) {
        const QJsonObject e = v.toObject();
        TGURL* p = FURLs.NewItem(IsPrimary(e));
        p->FJSON = e;
        p->FHasJSON = true;
        p->FFormattedType = Str(e, "formattedType");
        p->FItemType = TGURLType(MemberOf(URLTypes, Str(e, "type"), p->FCustomTypeName));
        p->FValue = Str(e, "value");
    }
    for (const QJsonValue v : o.value(QLatin1String("imClients")).toArray()) {
        const QJsonObject e = v.toObject();
        TGIMClient* p = FIMClients.NewItem(IsPrimary(e));
        p->FJSON = e;
        p->FHasJSON = true;
        p->FItemType = TGIMClientType(MemberOf(IMClientTypes, Str(e, "type"), p->FCustomTypeName));
        // The protocol follows the type's rule with a custom name of its own: "jabber" gives index
        // 7, an unlisted text gives 9 and is kept in FCustomProtocolName.
        p->FProtocol = TGIMClientProtocol(MemberOf(IMProtocols, Str(e, "protocol"), p->FCustomProtocolName));
        p->FFormattedProtocol = Str(e, "formattedProtocol");
        p->FUsername = Str(e, "username");
    }
    for (const QJsonValue v : o.value(QLatin1String("addresses")).toArray()) {
        const QJsonObject e = v.toObject();
        TGAddress* p = FAddresses.NewItem(IsPrimary(e));
        p->FJSON = e;
        p->FHasJSON = true;
        p->FFormattedValue = Str(e, "formattedValue");
        p->FFormattedType = Str(e, "formattedType");
        p->FPostalCode = Str(e, "postalCode");
        p->FItemType = TGAddressType(MemberOf(AddressTypes, Str(e, "type"), p->FCustomTypeName));
        p->FExtendedAddress = Str(e, "extendedAddress");
        p->FCountry = Str(e, "country");
        p->FCity = Str(e, "city");
        p->FPOBox = Str(e, "poBox");
        p->FCountryCode = Str(e, "countryCode");
        p->FRegion = Str(e, "region");
        p->FStreetAddress = Str(e, "streetAddress");
    }
    for (const QJsonValue v : o.value(QLatin1String("events")).toArray()) {
        const QJsonObject e = v.toObject();
        TGEvent* p = FEvents.NewItem(IsPrimary(e));
        p->FJSON = e;
        p->FHasJSON = true;
        p->FFormattedType = Str(e, "formattedType");
        p->FItemType = TGEventType(MemberOf(EventTypes, Str(e, "type"), p->FCustomTypeName));
        p->FDate = DateOf(e.value(QLatin1String("date")).toObject());
    }
    for (const QJsonValue v : o.value(QLatin1String("userDefined")).toArray()) {
        const QJsonObject e = v.toObject();
        TGUserField* p = FUserFields.NewItem();
        p->FJSON = e;
        p->FHasJSON = true;
        p->FKey = Str(e, "key");
        p->FValue = Str(e, "value");
    }
    for (const QJsonValue v : o.value(QLatin1String("organizations")).toArray()) {
        const QJsonObject e = v.toObject();
        TGOrganization* p = FOrganizations.NewItem();
        p->FJSON = e;
        p->FHasJSON = true;
        p->FFormattedType = Str(e, "formattedType");
        p->FItemType = TGOrganizationType(MemberOf(OrganizationTypes, Str(e, "type"), p->FCustomTypeName));
        p->FSymbol = Str(e, "symbol");
        if (e.contains(QLatin1String("endDate"))) p->FEndDate = DateOf(e.value(QLatin1String("endDate")).toObject());
        p->FLocation = Str(e, "location");
        p->FName = Str(e, "name");
        p->FCurrent = e.value(QLatin1String("current")).toBool();
        p->FDomain = Str(e, "domain");
        p->FTitle = Str(e, "title");
        if (e.contains(QLatin1String("startDate")))
            p->FStartDate = DateOf(e.value(QLatin1String("startDate")).toObject());
        p->FPhoneticName = Str(e, "phoneticName");
        p->FJobDescription = Str(e, "jobDescription");
        p->FDepartment = Str(e, "department");
    }

    const QJsonObject biography = FirstOf(o, "biographies");
    FBiography = Str(biography, "value");
    const QString contentType = Str(biography, "contentType");
    // Case is ignored here, unlike in MemberOf. A missing or unlisted type matches nothing and
    // leaves the unspecified value set by ClearFields.
    for (int i = 0; i < 3; ++i)
        if (contentType.compare(QLatin1String(ContentTypes[i]), Qt::CaseInsensitive) == 0)
            FBiographyContentType = TGContentType(i);

    // Only contact group memberships enter FGroupIDs. Entries of another kind stay in the held
    // JSON, where GetJSON passes over them.
    for (const QJsonValue v : o.value(QLatin1String("memberships")).toArray()) {
        const QJsonObject m = v.toObject();
        if (m.contains(QLatin1String("contactGroupMembership")))
            FGroupIDs.append(Str(m.value(QLatin1String("contactGroupMembership")).toObject(),
                                 "contactGroupResourceName"));
    }
}

// The members of the contact's lists as the People API takes them back.
QJsonArray TGContact::ListJSON(TGPhoneNumbersList& L) {
    // Starting from the source object keeps members this class does not edit, such as metadata; an
    // item created locally starts from an empty object. The other ListJSON overloads work the same
    // way.
    return EachJSON(L, [](const TGPhoneNumber* p) {
        // The object it was read from, with our values over it.
        QJsonObject e = p->FJSON;
        e.insert(QLatin1String("type"), TypeText(GPhoneTypeText(p->FItemType), p->FCustomTypeName,
                                                 p->FItemType == gptCustom));
        e.insert(QLatin1String("value"), p->FValue);
        return e;
    });
}

QJsonArray TGContact::ListJSON(TGEmailAddressesList& L) {
    return EachJSON(L, [](const TGEmailAddress* p) {
        QJsonObject e = p->FJSON;
        e.insert(QLatin1String("type"), TypeText(GEMailTypeText(p->FItemType), p->FCustomTypeName,
                                                 p->FItemType == getCustom));
        e.insert(QLatin1String("value"), p->FValue);
        e.insert(QLatin1String("displayName"), p->FDisplayName);
        return e;
    });
}

QJsonArray TGContact::ListJSON(TGURLsList& L) {
    return EachJSON(L, [](const TGURL* p) {
        QJsonObject e = p->FJSON;
        e.insert(QLatin1String("type"),
                 TypeText(GURLTypeText(p->FItemType), p->FCustomTypeName, p->FItemType == gutCustom));
        e.insert(QLatin1String("value"), p->FValue);
        return e;
    });
}

QJsonArray TGContact::ListJSON(TGIMClientsList& L) {
    return EachJSON(L, [](const TGIMClient* p) {
        QJsonObject e = p->FJSON;
        e.insert(QLatin1String("type"), TypeText(GIMClientTypeText(p->FItemType), p->FCustomTypeName,
                                                 p->FItemType == gitCustom));
        e.insert(QLatin1String("protocol"), TypeText(GIMClientProtocolText(p->FProtocol),
                                                     p->FCustomProtocolName, p->FProtocol == gipCustom));
        e.insert(QLatin1String("username"), p->FUsername);
        return e;
    });
}

QJsonArray TGContact::ListJSON(TGAddressesList& L) {
    return EachJSON(L, [](const TGAddress* p) {
        QJsonObject e = p->FJSON;
        e.insert(QLatin1String("type"), TypeText(GAddressTypeText(p->FItemType), p->FCustomTypeName,
                                                 p->FItemType == gatCustom));
        // Address parts go out even when empty, since an omitted part would let the old value from
        // the source object through.
        e.insert(QLatin1String("formattedValue"), p->FFormattedValue);
        e.insert(QLatin1String("poBox"), p->FPOBox);
        e.insert(QLatin1String("streetAddress"), p->FStreetAddress);
        e.insert(QLatin1String("extendedAddress"), p->FExtendedAddress);
        e.insert(QLatin1String("city"), p->FCity);
        e.insert(QLatin1String("region"), p->FRegion);
        e.insert(QLatin1String("postalCode"), p->FPostalCode);
        e.insert(QLatin1String("country"), p->FCountry);
        e.insert(QLatin1String("countryCode"), p->FCountryCode);
        return e;
    });
}

QJsonArray TGContact::ListJSON(TGEventsList& L) {
    return EachJSON(L, [](const TGEvent* p) {
        QJsonObject e = p->FJSON;
        e.insert(QLatin1String("type"), TypeText(GEventTypeText(p->FItemType), p->FCustomTypeName,
                                                 p->FItemType == gevtCustom));
        // The date is written even when its parts are 0, unlike the organization dates, which are
        // left out when unset.
        e.insert(QLatin1String("date"), DateObject(p->FDate));
        return e;
    });
}

QJsonArray TGContact::ListJSON(TGUserFieldsList& L) {
    return EachJSON(L, [](const TGUserField* p) {
        QJsonObject e = p->FJSON;
        e.insert(QLatin1String("key"), p->FKey);
        e.insert(QLatin1String("value"), p->FValue);
        return e;
    });
}

QJsonArray TGContact::ListJSON(TGOrganizationsList& L) {
    return EachJSON(L, [](const TGOrganization* p) {
        QJsonObject e = p->FJSON;
        e.insert(QLatin1String("type"), TypeText(GOrganizationTypeText(p->FItemType), p->FCustomTypeName,
                                                 p->FItemType == gotCustom));
        // A date with any part set is written, so a year alone goes out with month and day 0. One
        // with all parts 0 removes the member, because the copied source object may still hold the
        // old date.
        auto date = [&](const char* member, const TGDate& d) {
            if (d.Day != 0 || d.Month != 0 || d.Year != 0)
                e.insert(QLatin1String(member), DateObject(d));
            else
                e.remove(QLatin1String(member));
        };
        date("startDate", p->FStartDate);
        date("endDate", p->FEndDate);
        e.insert(QLatin1String("current"), p->FCurrent);
        e.insert(QLatin1String("name"), p->FName);
        e.insert(QLatin1String("phoneticName"), p->FPhoneticName);
        e.insert(QLatin1String("department"), p->FDepartment);
        e.insert(QLatin1String("title"), p->FTitle);
        e.insert(QLatin1String("jobDescription"), p->FJobDescription);
        e.insert(QLatin1String("symbol"), p->FSymbol);
        e.insert(QLatin1String("domain"), p->FDomain);
        e.insert(QLatin1String("location"), p->FLocation);
        return e;
    });
}

// Builds the body for a write and makes it the held text as well, so JSON() returns this body
// afterwards. The change marks are only read here, not cleared; the list objects inside the items
// stay as they were read.
QString TGContact::GetJSON(bool AllFields) {
    QJsonObject o = FTextPending ? FObject : ParseObject(FJSON);
    o.remove(QLatin1String("metadata"));
    o.remove(QLatin1String("resourceName"));
    o.remove(QLatin1String("photos"));
    // The etag tells the service which state of the person the edit is based on; it is taken from
    // the field, which may be newer than the held text.
    o.insert(QLatin1String("etag"), FETag);

    // Value is a callable so that a group is built only when it is sent. An unmarked group is
    // removed from the body rather than left in its old form: with only the nicknames changed,
    // "phoneNumbers" disappears and "nicknames" is rebuilt from the list.
    auto write = [&](TGFieldType group, auto&& value) {
        const QString member = GFieldTypeName(group);
        if (!AllFields && !FChangedFields.Contains(group))
            o.remove(member);
        else
            o.insert(member, value());
    };

    // The two display names are absent because the service derives them from the other parts and
    // does not accept them as input.
    write(gftNames, [&] {
        return QJsonArray{QJsonObject{{"unstructuredName", FUnstructuredName},
                                      {"familyName", FFamilyName},
                                      {"givenName", FGivenName},
                                      {"middleName", FMiddleName},
                                      {"honorificPrefix", FHonorificPrefix},
                                      {"honorificSuffix", FHonorificSuffix},
                                      {"phoneticFullName", FPhoneticFullName},
                                      {"phoneticFamilyName", FPhoneticFamilyName},
                                      {"phoneticGivenName", FPhoneticGivenName},
                                      {"phoneticMiddleName", FPhoneticMiddleName},
                                      {"phoneticHonorificPrefix", FPhoneticHonorificPrefix},
                                      {"phoneticHonorificSuffix", FPhoneticHonorificSuffix}}};
    });
    write(gftBirthdays, [&] {
        QJsonObject b;
        if (!FBirthdayText.isEmpty()) b.insert(QLatin1String("text"), FBirthdayText);
        // One known part is enough, so a birthday of month 5 and day 12 without a year is sent,
        // with year 0.
        if (FBirthdayDate.Year > 0 || FBirthdayDate.Month > 0 || FBirthdayDate.Day > 0)
            b.insert(QLatin1String("date"), DateObject(FBirthdayDate));
        return QJsonArray{b};
    });
    write(gftNicknames, [&] {
        QJsonArray a;
        for (const QString& n : FNickNames.Items()) a.append(QJsonObject{{"value", n}});
        return a;
    });
    write(gftPhoneNumbers, [&] { return ListJSON(FPhoneNumbers); });
    write(gftEmailAddresses, [&] { return ListJSON(FEMailAddresses); });
    write(gftUrls, [&] { return ListJSON(FURLs); });
    write(gftImClients, [&] { return ListJSON(FIMClients); });
    write(gftAddresses, [&] { return ListJSON(FAddresses); });
    write(gftEvents, [&] { return ListJSON(FEvents); });
    write(gftUserDefined, [&] { return ListJSON(FUserFields); });
    write(gftOrganizations, [&] { return ListJSON(FOrganizations); });
    write(gftBiographies, [&] {
        QString value = FBiography;
        // The pair must be replaced first; otherwise "a\r\nb" would become two line feeds and gain
        // an empty line.
        value.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return QJsonArray{QJsonObject{{"value", value}, {"contentType", GContentTypeText(FBiographyContentType)}}};
    });
    // Edits the held array instead of rebuilding it, so other membership kinds and extra members
    // survive. With A and B held and FGroupIDs B, C: B is noted, A removed, C appended, leaving B,
    // C.
    write(gftMemberships, [&] {
        QJsonArray m = o.value(QLatin1String("memberships")).toArray();
        QStringList noted;
        // Runs backwards because removeAt shifts the later entries down; going forwards would skip
        // the one after each removal.
        for (int i = m.size() - 1; i >= 0; --i) {
            const QJsonObject e = m.at(i).toObject();
            if (!e.contains(QLatin1String("contactGroupMembership"))) continue;
            const QString id =
                Str(e.value(QLatin1String("contactGroupMembership")).toObject(), "contactGroupResourceName");
            if (IndexOfGroupID(id) < 0)
                m.removeAt(i);
            else
                noted.append(id);
        }
        for (const QString& id : FGroupIDs) {
            bool seen = false;
            for (const QString& n : noted) seen = seen || n.compare(id, Qt::CaseInsensitive) == 0;
            if (!seen)
                m.append(QJsonObject{{"contactGroupMembership", QJsonObject{{"contactGroupResourceName", id}}}});
        }
        return m;
    });

    FJSON = Indented(o);
    // The pending object is now older than FJSON and must go, or JSON() would overwrite the new
    // text with it.
    FObject = QJsonObject();
    FTextPending = false;
    return FJSON;
}

// Resource names are compared without regard to case, here and in the membership merge of GetJSON;
// both must agree, or a group could be appended twice.
int TGContact::IndexOfGroupID(const QString& ResourceName) const {
    for (int i = 0; i < FGroupIDs.size(); ++i)
        if (FGroupIDs.at(i).compare(ResourceName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

bool TGContact::InGroup(const QString& ResourceName) const {
    return IndexOfGroupID(ResourceName) >= 0;
}

bool TGContact::InGroup(const TGGroup* Group) const {
    return Group && InGroup(Group->ResourceName());
}

// Group must not be null. The name is added once, but AStore writes the contact even when it
// already was a member, which also sends other pending edits.
void TGContact::AddToGroup(TGGroup* Group, bool AStore, bool Batch) {
    if (!InGroup(Group)) {
        FGroupIDs.append(Group->ResourceName());
        FChangedFields.Include(gftMemberships);
    }
    if (AStore) Store(Batch);
}

// A null group or one the contact is not in ends the call before AStore is looked at, so nothing
// is written then.
void TGContact::RemoveFromGroup(TGGroup* Group, bool AStore, bool Batch) {
    const int i = Group ? IndexOfGroupID(Group->ResourceName()) : -1;
    if (i < 0) return;
    FGroupIDs.removeAt(i);
    FChangedFields.Include(gftMemberships);
    // The list is not left empty: removing the last group puts the contact into the general
    // "myContacts" group. Removing that group itself as the last one therefore puts it straight
    // back.
    if (FGroupIDs.isEmpty()) FGroupIDs.append(QStringLiteral("contactGroups/myContacts"));
    if (AStore) Store(Batch);
}

// ---- group ----

TGGroup::TGGroup(TGContacts* Owner) : FContacts(Owner), FUpdatedTime(TDateTime::Now()) {}

// Unlike a contact, a group keeps its text as given and compares it directly. New text replaces
// the fields and drops an unsaved rename together with its change flag.
void TGGroup::SetJSON(const QString& Text) {
    if (Text == FJSON) return;
    FJSON = Text;
    const QJsonObject o = ParseObject(Text);
    FResourceName = Str(o, "resourceName");
    FETag = Str(o, "etag");
    FUpdatedTime = TDateTime();
    const QJsonObject metadata = o.value(QLatin1String("metadata")).toObject();
    FChanged = false;
    const QString type = Str(o, "groupType");
    // An unknown or missing type becomes gtUnspecified, which the checks below treat like a user
    // group: only gtSystem blocks renaming.
    FGroupType = type == QLatin1String("USER_CONTACT_GROUP")     ? gtUser
                 : type == QLatin1String("SYSTEM_CONTACT_GROUP") ? gtSystem
                                                                 : gtUnspecified;
    FName = Str(o, "name");
    FFormattedName = Str(o, "formattedName");
    FMemberCount = Int(o, "memberCount");
    // Read last because PeopleTime can raise; the other fields are already set by then.
    if (metadata.contains(QLatin1String("updateTime"))) FUpdatedTime = PeopleTime(Str(metadata, "updateTime"));
}

// Both name members get FName, as the held formatted name may still be the old one after a rename.
// A system group's names stay as read. The result also becomes the held text.
QString TGGroup::GetJSON() {
    QJsonObject o = ParseObject(FJSON);
    if (FGroupType != gtSystem) {
        o.insert(QLatin1String("name"), FName);
        o.insert(QLatin1String("formattedName"), FName);
    }
    FJSON = Indented(o);
    return FJSON;
}

void TGGroup::SetName(const QString& Value) {
    // Checked before the comparison, so a system group raises even when given the name it already
    // has.
    if (FGroupType == gtSystem) throw EVexaError(QStringLiteral("Can not modify system group"));
    if (FName == Value) return;
    FName = Value;
    FChanged = true;
}

} // namespace GooglePeople
