/*
 * Converts between the program's contact and group items and vCard objects, in both directions.
 * Tables of slots drive the built-in fields: ReadSlot and WriteSlot go through a table in its
 * order and switch on each slot's kind. While a card is read, a TCardReading marks every typed
 * entry a field has claimed, so table order decides who gets an entry and the leftovers can be
 * collected afterwards. Writing edits the existing card in place and then marks it for the batch,
 * so whatever the setters do not touch stays on it. Custom fields come after the slots and are
 * matched between databases by name, because their numbers differ from one database to another.
 */
#include "core/formats/VCardMapping.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/items/ContactNames.h"
#include "core/utils/Picture.h"
#include "core/formats/VCardContact.h"
#include "core/formats/VCardSlots.h"

#include <QDate>
#include <QSet>
#include <cmath>

namespace {

// Handed to each phone and URL setter called below, so that they all work by the same rule; the
// e-mail setters take none.
constexpr TSlotRule Rule = TSlotRule::AddressBook;

// The kind decides how a slot's A, B and Text are read. ReadSlot and WriteSlot each need a case
// for a new kind, as neither switch has a default; CleanValue needs one only when the value
// carries something to strip beyond blanks.
enum TSlotKind {
    skFirstName, skLastName, skOtherNames, skOrganization, skDivisions, skTitle, skNotes, skBirthday, skName,
    skPhone,         // by types: A required, B excluded
    skPrefixedPhone, // by group Text: A required, B excluded
    skEMail,         // by type A
    skFirstEMail,    // field 5
    skPrefixedEMail, // by group Text
    skURL,           // by type A
    skPrefixedURL,   // by group Text
    skAddress,       // by type A, five fields
    skOtherAddress,  // fields 44 to 48
    skWorkMobile,    // field 32
    skOther,         // the ungrouped property Text
    skNickName,      // field 19
    skAnniversary,   // field 60
    skExtraEMail,    // fields 61 and 62: the further e-mails
    skWebPage,       // field 14: a URL without a type
    skDisplayName,   // field 77: FN as written
};

// A and B are bit masks for the phone kinds, but for e-mails, URLs and addresses A is a plain enum
// member that the code turns into a bit or compares itself. So {6, skAddress, tatHome} has A = 0
// and means the member tatHome, not an empty mask.
struct TFieldSlot {
    qint32 idField;
    TSlotKind Kind;
    unsigned A = 0, B = 0;
    const char* Text = "";
};

// Builds a phone mask from the members' positions: tpaWork is member 2 and tpaFax member 5, so
// Bits({tpaWork, tpaFax}) is 4 + 32 = 36.
constexpr unsigned Bits(std::initializer_list<TVCardPhoneAttribute> Members) {
    unsigned b = 0;
    for (auto m : Members) b |= 1u << unsigned(m);
    return b;
}

// In the order they are written.
const TFieldSlot ContactSlots[] = {
    {1, skFirstName},
    {2, skLastName},
    {3, skPhone, Bits({tpaCellular}), Bits({tpaWork, tpaiPhone})},
    {4, skPhone, Bits({tpaHome}), Bits({tpaFax, tpaCellular})},
    {5, skFirstEMail, ematHome},
    {6, skAddress, tatHome},
    {14, skWebPage},
    {15, skBirthday},
    {16, skOtherNames},
    {17, skOther, 0, 0, "X-VEXA-MAIDENNAME"},
    {18, skPrefixedEMail, 0, 0, "X-VEXA-MOBILE"},
    {19, skNickName},
    {21, skOrganization},
    {22, skTitle},
    {23, skPhone, Bits({tpaWork, tpaFax}), 0},
    {24, skPhone, Bits({tpaWork}), Bits({tpaFax, tpaCellular})},
    {25, skEMail, ematWork},
    {26, skURL, utWork},
    {27, skAddress, tatWork},
    {32, skWorkMobile, Bits({tpaWork, tpaCellular}), 0},
    {37, skDivisions},
    {38, skPhone, Bits({tpaHome, tpaFax}), 0},
    {39, skPhone, Bits({tpaCar}), 0},
    {40, skPrefixedPhone, 0, 0, "X-VEXA-RADIO"},
    {41, skPrefixedPhone, 0, 0, "X-VEXA-HOME2"},
    {42, skPhone, Bits({tpaPager}), 0},
    {43, skOther, 0, 0, "X-VEXA-OFFICELOCATION"},
    {44, skOtherAddress, tatOther},
    {49, skEMail, ematOther},
    // The other fax (58) shares the group: the other phone is no fax.
    {50, skPrefixedPhone, 0, Bits({tpaFax}), "X-VEXA-OTHER"},
    {51, skURL, utHome},
    {52, skURL, utOther},
    {53, skPrefixedURL, 0, 0, "X-VEXA-FTP"},
    {54, skPrefixedURL, 0, 0, "X-VEXA-BLOG"},
    {55, skPrefixedURL, 0, 0, "X-VEXA-PROFILE"},
    {56, skPrefixedPhone, 0, 0, "X-VEXA-COMPANY"},
    {57, skPrefixedPhone, 0, 0, "X-VEXA-PRIMARY"},
    {58, skPrefixedPhone, Bits({tpaFax}), 0, "X-VEXA-OTHER"},
    {59, skPrefixedPhone, 0, 0, "X-VEXA-ASSISTANT"},
    {60, skAnniversary},
    {61, skExtraEMail},
    {62, skExtraEMail},
    {63, skOther, 0, 0, "X-VEXA-LINKEDIN"},
    {77, skDisplayName},
    {99, skNotes},
};

// The slots of a group's card. Address slot 85 covers the fields 85 to 89. HasSlot repeats these
// identifiers in a set written by hand, so a slot added here must be added there too, or the field
// would also travel as a carried built-in.
const TFieldSlot GroupSlots[] = {
    {80, skName},
    {81, skPhone, Bits({tpaHome}), Bits({tpaFax, tpaCellular})},
    {82, skPhone, Bits({tpaHome, tpaFax}), 0},
    {83, skEMail, ematHome},
    {84, skURL, utHome},
    {85, skAddress, tatHome},
    {99, skNotes},
};

// The instant-messaging fields: service, iCloud scheme (empty: not written
// for iCloud) and legacy property.
struct TIMField {
    // The item's field for this service; it also picks the field that a legacy property fills when
    // the card has no entry of the service.
    qint32 idField;
    TVCardOCIMServiseType Service;
    const char* Scheme;
    const char* Legacy;
};
// ReadIM uses one index for this table and for IMReadLegacy, so both must keep the same order and
// length: entry 4 is field 34 here and "X-GADUGADU" there. An empty Legacy only stops the iCloud
// writer from adding such a property; the field is still read from the name in IMReadLegacy.
const TIMField IMFields[] = {
    {11, imstICQ, "aim", "X-ICQ"},     {12, imstMSN, "msnim", "X-MSN"},    {13, imstAIM, "aim", "X-AIM"},
    {33, imstYahoo, "ymsgr", "X-YAHOO"}, {34, imstGaduGadu, "", ""},       {35, imstJabber, "xmpp", "X-JABBER"},
    {36, imstSkype, "skype", ""},
};
// Read when a card has no IMPP of the service (older writers).
const char* const IMReadLegacy[] = {"X-ICQ", "X-MSN", "X-AIM", "X-YAHOO", "X-GADUGADU", "X-JABBER", "X-SKYPE"};

// A custom field with number 1005 is spread over several properties: X-VEXA.1005 holds a plain
// value, X-VEXA-FIELD.1005 the field's name and X-VEXA-REMINDER.1005 the reminder of a date. A
// phone number or a bare e-mail address is instead a typed entry in the group X-VEXA-1005.
const QString OwnGroup = QStringLiteral("X-VEXA");
const QString FieldGroup = QStringLiteral("X-VEXA-FIELD");
const QString ReminderGroup = QStringLiteral("X-VEXA-REMINDER");
const QString MemberName = QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER");
const QString MemberPrefix = QStringLiteral("urn:uuid:");
// Compared with the byte size of the picture's file data; a picture of exactly this size is
// already held back.
constexpr qsizetype iCloudPhotoLimit = 160000;

QString SlotText(const TFieldSlot& S) { return QString::fromLatin1(S.Text); }

// The caller's Log function gets the line when there is one, and the diagnostic log gets it
// otherwise, never both.
void LogLine(const TVCardMappingOptions& Options, const QString& Text) {
    if (Options.Log) Options.Log(Text);
    else LogDiagnosticLine(QStringLiteral("vCard"), Text);
}

// The card as a log line names it.
QString CardName(const TCDContact& Card) {
    if (!Card.UID.isEmpty()) return Card.UID;
    if (!Card.HRef().isEmpty()) return Card.ID();
    return Card.FormattedName;
}

bool SameGroup(const QString& A, const QString& B) { return A.compare(B, Qt::CaseInsensitive) == 0; }

// Gives the first match among the properties the contact does not model, or null. The card keeps
// ownership, so the pointer is good only until that property is deleted.
TVCardField* FindGrouped(const TCDContact& Card, const QString& Group, const QString& Name) {
    for (qsizetype i = 0; i < Card.OtherFieldsCount(); ++i) {
        TVCardField* f = Card.GetOtherField(i);
        if (SameGroup(f->FieldPrefix, Group) && f->FieldName.compare(Name, Qt::CaseInsensitive) == 0) return f;
    }
    return nullptr;
}

// Replaces the first property of that group and name (later copies go);
// an empty value removes every copy.
void SetGrouped(TCDContact& Card, const QString& Group, const QString& Name, const QStringList& Values) {
    // An empty list and a list with one empty string both mean removal: WriteReminder passes the
    // first, WriteBuiltins the second for an empty field. A list of several components counts as a
    // value even when some of them are empty.
    const bool empty = Values.isEmpty() || (Values.size() == 1 && Values.front().isEmpty());
    TVCardField* kept = nullptr;
    // The index moves on only when nothing was deleted, because a deletion shifts the next
    // property into place i. With copies at 2, 5 and 7, the one at 2 is kept, 5 is deleted, and
    // the last copy is then met and deleted at 6.
    for (qsizetype i = 0; i < Card.OtherFieldsCount();) {
        TVCardField* f = Card.GetOtherField(i);
        if (SameGroup(f->FieldPrefix, Group) && f->FieldName.compare(Name, Qt::CaseInsensitive) == 0 && (empty || kept)) {
            Card.DeleteOtherField(i);
            continue;
        }
        if (!kept && SameGroup(f->FieldPrefix, Group) && f->FieldName.compare(Name, Qt::CaseInsensitive) == 0) kept = f;
        ++i;
    }
    if (empty) return;
    // The new property is made from its text form, such as "X-VEXA-FIELD.1005:", so the parser
    // fills in the group and the name; the values follow separately as components and need no
    // escaping here.
    if (!kept) kept = Card.NewOtherField(Group + u'.' + Name + u':');
    kept->SetValues(Values);
}

// The positive decimal number of a group "X-VEXA-" + n; 0 for any other.
qint64 CustomGroupNumber(const QString& Prefix) {
    if (!Prefix.startsWith(QLatin1String("X-VEXA-"), Qt::CaseInsensitive)) return 0;
    bool ok = false;
    // Seven is the length of "X-VEXA-". "X-VEXA-1005" gives 1005, while named groups such as
    // "X-VEXA-MOBILE" fail the conversion and give 0, which keeps the slots' own groups out of the
    // custom field code.
    const qint64 n = Prefix.mid(7).toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

// After trimming: 5 to 200 characters without blank or colon, an at sign
// and a later dot that is not the last character.
bool IsBareEMail(const QString& Text) {
    const QString t = Text.trimmed();
    if (t.size() < 5 || t.size() > 200) return false;
    for (const QChar c : t)
        if (c.isSpace() || c == u':') return false;
    const qsizetype at = t.indexOf(u'@');
    if (at < 0) return false;
    const qsizetype dot = t.indexOf(u'.', at + 1);
    return dot > at && dot < t.size() - 1;
}

// Built-in fields the tables give no property (the anniversary, the extra
// e-mails, the display name …) travel as "X-VEXA-BUILTIN." + identifier,
// so files and other copies of the program keep them.
const QString BuiltinGroup = QStringLiteral("X-VEXA-BUILTIN");

// Tells whether a table already gives the field a property. The contact set is built once, on the
// first call, from ContactSlots and IMFields, and an address slot brings in the four fields after
// it: slot 6 covers 6 to 10.
bool HasSlot(qint32 id, bool Group) {
    static const QSet<qint32> contact = [] {
        QSet<qint32> s{99};
        for (const TFieldSlot& f : ContactSlots) {
            s.insert(f.idField);
            if (f.Kind == skAddress || f.Kind == skOtherAddress)
                for (int k = 1; k < 5; ++k) s.insert(f.idField + k);
        }
        for (const TIMField& f : IMFields) s.insert(f.idField);
        return s;
    }();
    static const QSet<qint32> group{80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 99};
    return (Group ? group : contact).contains(id);
}

// A built-in field without a slot: not computed (90 to 98), not a slot's.
bool CarriedBuiltin(const TContactField& Field, bool Group) {
    // Identifiers from 1000 up are custom fields and have their own writer, so only 1 to 999 can
    // qualify here. Reader and writer both ask this function, which keeps them agreed on which
    // fields travel this way.
    const qint32 id = Field.idField();
    return id > 0 && id < 1000 && !(id >= 90 && id <= 98) && Field.GetFieldType() != ftAddress && !HasSlot(id, Group);
}

void WriteBuiltins(TContact& Item, TCDContact& Card, bool Group) {
    const TContactFieldList& fields = Item.GetList().Fields();
    QSet<qint32> written;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const TContactField* f = fields.Get(i);
        if (!CarriedBuiltin(*f, Group)) continue;
        // Noted even when the value is empty: SetGrouped removes the property in that case, and
        // the clean-up below has nothing left to do for it.
        written.insert(f->idField());
        SetGrouped(Card, BuiltinGroup, QString::number(f->idField()), {Item.GetField(i)});
    }
    // Drops the carried properties this side did not write, going backwards so that deletions do
    // not move the places still to visit. A name that is no number becomes 0, which is never in
    // the set, so it goes too. For contacts this also clears old copies of fields that have since
    // got a slot, such as 19 or 77.
    for (qsizetype i = Card.OtherFieldsCount() - 1; i >= 0; --i) {
        const TVCardField* p = Card.GetOtherField(i);
        if (SameGroup(p->FieldPrefix, BuiltinGroup) && !written.contains(p->FieldName.toInt())) Card.DeleteOtherField(i);
    }
}

// Has to run after the slots: the first loop fills only fields that are still empty, so run
// earlier it would put the older copy in where the standard property belongs.
void ReadBuiltins(const TCDContact& Card, TContact& Item, bool Group) {
    // Files of earlier versions carried these fields so; the standard
    // property read first wins.
    if (!Group)
        for (const qint32 id : {19, 60, 61, 62, 63, 77})
            if (Item.GetFieldByID(id).isEmpty())
                if (const TVCardField* p = FindGrouped(Card, BuiltinGroup, QString::number(id)))
                    Item.SetFieldByID(id, p->JoinedValues());
    const TContactFieldList& fields = Item.GetList().Fields();
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const TContactField* f = fields.Get(i);
        if (!CarriedBuiltin(*f, Group)) continue;
        // Only the properties present: a card of another writer keeps the field.
        if (const TVCardField* p = FindGrouped(Card, BuiltinGroup, QString::number(f->idField())))
            Item.SetFieldByID(f->idField(), p->JoinedValues());
    }
}

// --- Addresses -------------------------------------------------------------------------------

qsizetype FirstAddress(const TCDContact& Card, TVCardAddressAttribute Attribute) {
    for (qsizetype i = 0; i < Card.AddressesCount(); ++i)
        if (Card.GetAddress(i)->AddressAttributes & VCardBit(Attribute)) return i;
    return -1;
}

void DeleteAddressAt(TCDContact& Card, qsizetype Index) {
    // The group name is copied first because deleting the address frees the record it is stored
    // in, and the labels of that group are removed afterwards.
    const QString group = Card.GetAddress(Index)->FieldPrefix;
    Card.DeleteAddress(Index);
    DeleteVCardLabels(Card, group);
}

void AddressToFields(const TCDContact& Card, TContact& Item, qsizetype Index, qint32 FirstField) {
    // Index -1 means the card has no such address; all five fields are then set to empty, so an
    // address removed from the card also leaves the item.
    const TVCardAddress* a = Index >= 0 ? Card.GetAddress(Index) : nullptr;
    // The extended address (suite, floor) follows the street after ", ":
    // the street field is one line.
    QString street = a ? a->StreetAddress.trimmed() : QString();
    // "Main St 5" with the extended address "Floor 2" becomes "Main St 5, Floor 2", which
    // FieldsToAddress splits again at the first ", ". With no street, the extended address stands
    // alone in the street field.
    if (a && !a->ExtendedAddress.trimmed().isEmpty())
        street = street.isEmpty() ? a->ExtendedAddress.trimmed() : street + QStringLiteral(", ") + a->ExtendedAddress.trimmed();
    // The five fields follow each other in a fixed order: street, city, region, postal code,
    // country. For slot 6 these are 6 to 10. FieldsToAddress relies on the same order.
    Item.SetFieldByID(FirstField, street);
    Item.SetFieldByID(FirstField + 1, a ? a->City.trimmed() : QString());
    Item.SetFieldByID(FirstField + 2, a ? a->Region.trimmed() : QString());
    Item.SetFieldByID(FirstField + 3, a ? a->PostalCode.trimmed() : QString());
    Item.SetFieldByID(FirstField + 4, a ? a->Country.trimmed() : QString());
}

void FieldsToAddress(TContact& Item, TCDContact& Card, TVCardAddressAttribute Attribute, qint32 FirstField) {
    QString v[5];
    bool any = false;
    for (int k = 0; k < 5; ++k) {
        v[k] = Item.GetFieldByID(FirstField + k);
        any = any || !v[k].isEmpty();
    }
    const auto matches = [&](qsizetype i) { return (Card.GetAddress(i)->AddressAttributes & VCardBit(Attribute)) != 0; };
    // With all five fields empty, each address of this type goes, together with the labels of its
    // group. One filled field is enough to keep an address.
    if (!any) {
        for (qsizetype i = Card.AddressesCount() - 1; i >= 0; --i)
            if (matches(i)) DeleteAddressAt(Card, i);
        return;
    }
    const qsizetype first = FirstAddress(Card, Attribute);
    TVCardAddress* a = nullptr;
    if (first < 0) {
        a = Card.NewAddress();
        a->AddressAttributes = TVCardAddressAttributes(VCardBit(Attribute));
    } else {
        // The first address of the type is kept and updated, later ones are deleted. Working from
        // the end down to just after first keeps the index first valid for the GetAddress that
        // follows.
        for (qsizetype i = Card.AddressesCount() - 1; i > first; --i)
            if (matches(i)) DeleteAddressAt(Card, i);
        a = Card.GetAddress(first);
    }
    // What follows the street's first ", " is the extended address.
    const qsizetype br = v[0].indexOf(QLatin1String(", "));
    // Only these six parts are overwritten. The PO box, the group and any further type bits of an
    // address that was already on the card stay as they were.
    a->StreetAddress = br < 0 ? v[0] : v[0].left(br);
    a->ExtendedAddress = br < 0 ? QString() : v[0].mid(br + 2);
    a->City = v[1];
    a->Region = v[2];
    a->PostalCode = v[3];
    a->Country = v[4];
}

// --- Built-in slots --------------------------------------------------------------------------

// A value without the URI scheme some writers put before numbers and
// addresses, and without the escaped colon of others.
QString CleanValue(TSlotKind Kind, QString Value) {
    // Trimmed before the prefix tests, so that " tel:+123" also loses its scheme and gives "+123".
    // Kinds without a case of their own are only trimmed.
    Value = Value.trimmed();
    switch (Kind) {
    case skPhone: case skPrefixedPhone: case skWorkMobile:
        if (Value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) Value = Value.mid(4);
        break;
    case skEMail: case skFirstEMail: case skPrefixedEMail:
        if (Value.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) Value = Value.mid(7);
        break;
    case skURL: case skPrefixedURL: Value.replace(QLatin1String("\\:"), QLatin1String(":")); break;
    default: break;
    }
    return Value;
}

// What one reading of a card has taken: each typed entry goes to one field
// only (a "home,work" entry is not read twice), and what no field took is
// noted for the notes of a file's contact.
struct TCardReading {
    explicit TCardReading(const TCDContact& Card, const TVCardMappingOptions& Options)
        : Phones(size_t(Card.PhoneNumbersCount())), EMails(size_t(Card.EMailAddressesCount())),
          URLs(size_t(Card.URLsCount())), Addresses(size_t(Card.AddressesCount())), IMs(size_t(Card.IMsCount())),
          File(Options.FileCard), Options(Options) {}
    // One flag for each entry of the card, at the entry's index. The sizes are taken when the
    // reading begins, so the card must not gain or lose entries while it is in use.
    std::vector<bool> Phones, EMails, URLs, Addresses, IMs;
    // A file's card: entries in other writers' groups (Apple's "item1.") are
    // read too, and what no field takes goes into the notes.
    bool File;
    // A reference, not a copy: the options must outlive the reading.
    const TVCardMappingOptions& Options;
    // "label: value" lines for the notes.
    QStringList Notes;
    // Built-in fields added to the list for this card.
    bool FieldsAdded = false;
};

// True for "X-VEXA" itself and for the longer group names that begin with it, in any case; false
// for an empty group.
bool OwnPrefix(const QString& Prefix) { return Prefix.startsWith(QLatin1String("X-VEXA"), Qt::CaseInsensitive); }

// The label another address book gave a grouped entry, else the property
// with its types.
QString EntryLabel(const TCDContact& Card, const QString& Group, const QString& Property, const QString& Types) {
    if (!Group.isEmpty())
        if (const TVCardField* l = FindGrouped(Card, Group, QStringLiteral("X-ABLABEL"))) {
            // The Apple form is unwrapped by cutting four characters at each end: "_$!<Other>!$_"
            // has 13 characters, so 13 - 8 = 5 remain, "Other". A label that is blank falls
            // through to the property name.
            QString t = l->JoinedValues().trimmed();
            // Apple's own labels look like "_$!<Other>!$_".
            if (t.startsWith(QLatin1String("_$!<")) && t.endsWith(QLatin1String(">!$_"))) t = t.mid(4, t.size() - 8);
            if (!t.isEmpty()) return t;
        }
    return Types.isEmpty() ? Property : Property + QStringLiteral(" (") + Types + u')';
}

// Bit i selects Names[i], so the name table must be in member order. An empty mask gives an empty
// text, and EntryLabel then shows the property without parentheses.
template <class E, size_t N> QString TypeNames(unsigned Bits, const char* const (&Names)[N]) {
    QStringList names;
    for (size_t i = 0; i < N; ++i)
        if (Bits & (1u << i)) names << QString::fromLatin1(Names[i]);
    return names.join(u',');
}

// Only the program's own writers group the slots' entries; another writer's
// group is read as no group in a file.
bool FreeGroup(const TCardReading& R, const QString& Prefix) {
    // "item1" counts as no group when a file is read but blocks the entry otherwise. The program's
    // own groups are refused in both cases, since they belong to prefixed slots and custom fields.
    return Prefix.isEmpty() || (R.File && !OwnPrefix(Prefix));
}

// Claims the first unclaimed number that M accepts and returns its index, or -1. A claimed number
// is out of reach for later slots, so table order settles overlaps: a number typed both home and
// work goes to field 4, which comes before field 24.
qsizetype TakePhone(const TCDContact& Card, TCardReading& R, const std::function<bool(const TVCardPhoneNumber&)>& M) {
    for (qsizetype i = 0; i < Card.PhoneNumbersCount(); ++i)
        if (!R.Phones[size_t(i)] && M(*Card.GetPhoneNumber(i))) {
            R.Phones[size_t(i)] = true;
            return i;
        }
    return -1;
}
// The same claiming as for phone numbers, with its own flags; the URL and address versions below
// follow it too.
qsizetype TakeEMail(const TCDContact& Card, TCardReading& R, const std::function<bool(const TVCardEMailAddress&)>& M) {
    for (qsizetype i = 0; i < Card.EMailAddressesCount(); ++i)
        if (!R.EMails[size_t(i)] && M(*Card.GetEMailAddress(i))) {
            R.EMails[size_t(i)] = true;
            return i;
        }
    return -1;
}
qsizetype TakeURL(const TCDContact& Card, TCardReading& R, const std::function<bool(const TVCardURL&)>& M) {
    for (qsizetype i = 0; i < Card.URLsCount(); ++i)
        if (!R.URLs[size_t(i)] && M(*Card.GetURL(i))) {
            R.URLs[size_t(i)] = true;
            return i;
        }
    return -1;
}
qsizetype TakeAddress(const TCDContact& Card, TCardReading& R, const std::function<bool(const TVCardAddress&)>& M) {
    for (qsizetype i = 0; i < Card.AddressesCount(); ++i)
        if (!R.Addresses[size_t(i)] && M(*Card.GetAddress(i))) {
            R.Addresses[size_t(i)] = true;
            return i;
        }
    return -1;
}

// These three take the index straight from the Take functions: -1 becomes an empty text, which
// then clears the field of the item.
QString PhoneAt(const TCDContact& Card, qsizetype i) { return i < 0 ? QString() : Card.GetPhoneNumber(i)->Number; }
QString EMailAt(const TCDContact& Card, qsizetype i) { return i < 0 ? QString() : Card.GetEMailAddress(i)->Address; }
QString URLAt(const TCDContact& Card, qsizetype i) { return i < 0 ? QString() : Card.GetURL(i)->URL; }

// A field this database lacks is added (a built-in field keeps its
// identifier); when the definitions may not change, false.
bool EnsureField(TContact& Item, qint32 idField, TCardReading& R) {
    TContactFieldList& fields = Item.GetList().Fields();
    if (fields.IndexOfField(idField, false) >= 0) return true;
    // A scratch item, read-only definitions or a read-only field table in the database each forbid
    // adding a field; the caller then has to do without it.
    if (R.Options.Scratch || fields.DefinitionsReadOnly() || Item.DB().ContFieldReadOnly()) return false;
    if (fields.AddField(QString(), qint32(idField)) < 0) return false;
    // The new definition is not stored here. VCardToContact stores the list once after all slots
    // and messaging fields have been read.
    R.FieldsAdded = true;
    return true;
}

void SetRead(const TFieldSlot& S, TContact& Item, TCardReading& R, const QString& Value) {
    const QString v = CleanValue(S.Kind, Value);
    // Only a value that is not empty is worth a new field, so a card without, say, a nickname does
    // not add field 19 to the database.
    if (!v.isEmpty() && !EnsureField(Item, S.idField, R)) {
        // Kept in the notes under the field's name rather than lost.
        R.Notes << GetLangStr(S.idField + 250) + QStringLiteral(": ") + v;
        return;
    }
    Item.SetFieldByID(S.idField, v);
}

void ReadSlot(const TFieldSlot& S, const TCDContact& Card, TContact& Item, TCardReading& R) {
    // Slots that read through this overwrite the field even when the card has no such value: the
    // card is the master during a reading, and an empty result clears what the item held.
    const auto set = [&](const QString& Value) { SetRead(S, Item, R, Value); };
    const TVCardPhoneAttributes req = TVCardPhoneAttributes(S.A), exc = TVCardPhoneAttributes(S.B);
    switch (S.Kind) {
    case skFirstName: set(Card.FirstName); break;
    case skLastName: set(Card.LastName); break;
    // The card separates several additional names with commas; "Ann,Mary" becomes "Ann Mary" in
    // the single field.
    case skOtherNames: set(QString(Card.OtherNames).replace(u',', u' ')); break;
    case skOrganization: set(Card.Organization); break;
    case skDivisions: set(Card.Divisions); break;
    case skTitle: set(Card.Title); break;
    // Notes go in directly, without the trimming that SetRead does, so leading blanks and line
    // breaks of a note survive.
    case skNotes: Item.SetFieldByID(S.idField, Card.Notes); break;
    case skName: set(Card.FormattedName); break;
    case skNickName: set(Card.NickNames); break;
    case skDisplayName: {
        // FN as written when the names do not compose to it (李小龙, "Dr. Ann
        // Lee"); otherwise the display name keeps following the names.
        const QString fn = Card.FormattedName.trimmed();
        const QString composed = ComposeContactName(Card.FirstName.trimmed(), Card.LastName.trimmed());
        // The outer trim drops the separating blank when one name is missing: "Ann" without a last
        // name gives "Ann", not "Ann ". This form is compared besides the composed one, so an FN
        // in first-last order is not mistaken for a display name of its own.
        const QString plain = (Card.FirstName.trimmed() + u' ' + Card.LastName.trimmed()).trimmed();
        set(fn == composed || fn == plain || (Card.FirstName.trimmed().isEmpty() && Card.LastName.trimmed().isEmpty()) ? QString() : fn);
        break;
    }
    case skBirthday: set(Card.BirthDay.IsEmpty() ? QString() : ContactDateToStr(Card.BirthDay)); break;
    case skAnniversary: {
        // The sources are tried from the most to the least standard, and the first that gives a
        // date wins: ANNIVERSARY, the three foreign properties, then the program's own day number.
        TDateTime d = Card.Anniversary;
        // vCard 3.0 has no ANNIVERSARY: other address books write their own.
        for (const char* name : {"X-ANNIVERSARY", "X-MS-ANNIVERSARY", "X-EVOLUTION-ANNIVERSARY"})
            if (d.IsEmpty()) d = ReadVCardDate(Card.GetOtherValue(QString::fromLatin1(name)));
        if (d.IsEmpty()) {
            bool ok = false;
            // WriteSlot stores the date here as a count of whole days; anything that is not a
            // positive number is ignored.
            const qint64 days = Card.GetOtherValue(QStringLiteral("X-VEXA-ANNIVERSARY")).trimmed().toLongLong(&ok);
            if (ok && days > 0) d = TDateTime(double(days));
        }
        set(d.IsEmpty() ? QString() : ContactDateToStr(d));
        break;
    }
    case skPhone:
        set(PhoneAt(Card, TakePhone(Card, R, [&](const TVCardPhoneNumber& p) {
            return PhoneTypesMatch(p.PhoneAttributes, req, exc) && FreeGroup(R, p.FieldPrefix);
        })));
        break;
    case skPrefixedPhone: {
        const QString prefix = SlotText(S);
        set(PhoneAt(Card, TakePhone(Card, R, [&](const TVCardPhoneNumber& p) {
            // The group alone identifies the entry here and is compared exactly, while the two
            // masks separate slots that share a group.
            return p.FieldPrefix == prefix && PhoneTypesMatch(p.PhoneAttributes, req, exc);
        })));
        break;
    }
    case skWorkMobile: {
        // First a number typed both work and mobile. Failing that, an ungrouped work number that
        // is no fax: with two plain work numbers, field 24 comes earlier in the table and claims
        // the first, so this field gets the second.
        qsizetype i = TakePhone(Card, R, [&](const TVCardPhoneNumber& p) {
            return PhoneTypesMatch(p.PhoneAttributes, req, 0) && FreeGroup(R, p.FieldPrefix);
        });
        // A second work number that no other field took.
        if (i < 0)
            i = TakePhone(Card, R, [&](const TVCardPhoneNumber& p) {
                return p.FieldPrefix.isEmpty() && (p.PhoneAttributes & VCardBit(tpaWork)) && !(p.PhoneAttributes & VCardBit(tpaFax));
            });
        set(PhoneAt(Card, i));
        break;
    }
    case skEMail:
        set(EMailAt(Card, TakeEMail(Card, R, [&](const TVCardEMailAddress& e) {
            return (e.EMailTypes & VCardBit(TVCardEMailType(S.A))) && !OwnPrefix(e.FieldPrefix);
        })));
        break;
    case skFirstEMail: {
        // A home address is preferred. Failing that, an address typed neither work nor other is
        // taken, so a card with one plain internet address fills field 5 rather than an extra
        // e-mail field.
        qsizetype i = TakeEMail(Card, R, [&](const TVCardEMailAddress& e) {
            return (e.EMailTypes & VCardBit(ematHome)) && !OwnPrefix(e.FieldPrefix);
        });
        // An entry that no typed field reads.
        if (i < 0)
            i = TakeEMail(Card, R, [&](const TVCardEMailAddress& e) {
                return !(e.EMailTypes & (VCardBit(ematWork) | VCardBit(ematOther))) && !OwnPrefix(e.FieldPrefix);
            });
        set(EMailAt(Card, i));
        break;
    }
    // Works because fields 61 and 62 stand after 5, 25 and 49 in the table. With addresses typed
    // home, work, home and internet, field 5 takes the first and 25 the second, then 61 the third
    // and 62 the fourth.
    case skExtraEMail:
        // The next address of any type that no field took.
        set(EMailAt(Card, TakeEMail(Card, R, [&](const TVCardEMailAddress& e) { return !OwnPrefix(e.FieldPrefix); })));
        break;
    case skPrefixedEMail: {
        const QString prefix = SlotText(S);
        set(EMailAt(Card, TakeEMail(Card, R, [&](const TVCardEMailAddress& e) { return e.FieldPrefix == prefix; })));
        break;
    }
    case skURL:
        set(URLAt(Card, TakeURL(Card, R, [&](const TVCardURL& u) {
            // Typed has to be checked as well, because an untyped URL still carries a URLType
            // value; without the check the web page could be claimed by field 52.
            return u.Typed && u.URLType == TVCardURLType(S.A) && !OwnPrefix(u.FieldPrefix);
        })));
        break;
    case skWebPage: {
        // Older files of the program keep the web page in group "X-VEXA".
        qsizetype i = TakeURL(Card, R, [&](const TVCardURL& u) { return u.FieldPrefix.compare(OwnGroup, Qt::CaseInsensitive) == 0; });
        if (i < 0)
            i = TakeURL(Card, R, [&](const TVCardURL& u) {
                return (!u.Typed || u.URLType == utInternet) && !OwnPrefix(u.FieldPrefix);
            });
        set(URLAt(Card, i));
        break;
    }
    case skPrefixedURL: {
        const QString prefix = SlotText(S);
        set(URLAt(Card, TakeURL(Card, R, [&](const TVCardURL& u) { return u.FieldPrefix == prefix; })));
        break;
    }
    case skAddress: {
        const unsigned bit = VCardBit(TVCardAddressAttribute(S.A));
        AddressToFields(Card, Item, TakeAddress(Card, R, [&](const TVCardAddress& a) { return (a.AddressAttributes & bit) != 0; }),
                        S.idField);
        break;
    }
    case skOtherAddress: {
        // Tried in order: an address typed other, one in the program's own group for it, and for a
        // file any address outside the program's groups. It runs after the home and work slots, so
        // the last step sees only what they left.
        qsizetype i = TakeAddress(Card, R, [&](const TVCardAddress& a) { return (a.AddressAttributes & VCardBit(tatOther)) != 0; });
        if (i < 0) i = TakeAddress(Card, R, [&](const TVCardAddress& a) { return a.FieldPrefix == u"X-VEXA-OTHER"; });
        // A third address of another kind that no field took.
        if (i < 0 && R.File) i = TakeAddress(Card, R, [&](const TVCardAddress& a) { return !OwnPrefix(a.FieldPrefix); });
        AddressToFields(Card, Item, i, S.idField);
        break;
    }
    case skOther: set(Card.GetOtherValue(SlotText(S))); break;
    }
}

// --- Instant messaging -----------------------------------------------------------------------

// The entry of the service: by its service parameter, else (RFC 6350
// writers) by the address's scheme.
qsizetype TakeIM(const TCDContact& Card, TCardReading& R, TVCardOCIMServiseType Service) {
    // The whole list is searched by service before the scheme is considered, so an entry that
    // names its service wins over one known only by its scheme, wherever the two stand in the
    // card.
    for (int pass = 0; pass < 2; ++pass)
        for (qsizetype i = 0; i < Card.IMsCount(); ++i) {
            if (R.IMs[size_t(i)]) continue;
            const TVCardIM& im = *Card.GetIM(i);
            const bool match = pass == 0 ? im.OCIMServiceType == Service
                                         : im.OCIMServiceType == imstNone &&
                                               im.Protocol.compare(QLatin1String(VCardIMServiceSchemes[Service]), Qt::CaseInsensitive) == 0;
            if (match) {
                R.IMs[size_t(i)] = true;
                return i;
            }
        }
    return -1;
}

void ReadIM(const TCDContact& Card, TContact& Item, TCardReading& R) {
    for (size_t k = 0; k < std::size(IMFields); ++k) {
        const TIMField& f = IMFields[k];
        const qsizetype i = TakeIM(Card, R, f.Service);
        QString v = i >= 0 ? Card.GetIM(i)->Value : Card.GetOtherValue(QString::fromLatin1(IMReadLegacy[k]));
        // A slot made on the spot, so that messaging values also pass through SetRead and a
        // missing field is added or noted as for the table's fields. The kind skOther asks for no
        // stripping beyond the trim.
        SetRead(TFieldSlot{f.idField, skOther}, Item, R, v.trimmed());
    }
}

// What no field took, as "label: value" lines for the notes of a file's contact.
void CollectLeftovers(const TCDContact& Card, TCardReading& R) {
    // Runs after all slots and the messaging fields, since it trusts their claim flags; called
    // earlier, it would list values as leftovers that a field was still about to take. Blank
    // values add no line.
    const auto add = [&](const QString& Label, const QString& Value) {
        if (!Value.trimmed().isEmpty()) R.Notes << Label + QStringLiteral(": ") + Value.trimmed();
    };
    add(GetLangStr(315), Card.Prefix);
    add(GetLangStr(316), Card.Suffix);
    add(GetLangStr(318), Card.Role);
    for (qsizetype i = 0; i < Card.AddressesCount(); ++i) {
        const TVCardAddress& a = *Card.GetAddress(i);
        // Entries in the program's own groups are left out here, as in the loops for phones,
        // e-mails and URLs. The group for the other address is the exception, because field 44 may
        // have room for only one of several.
        if (OwnPrefix(a.FieldPrefix) && a.FieldPrefix != u"X-VEXA-OTHER") continue;
        // An address that a field took still has a part without a field: the five address fields
        // hold no PO box, so it gets a line of its own.
        if (R.Addresses[size_t(i)]) {
            add(GetLangStr(317), a.POBox);
            continue;
        }
        QStringList parts;
        for (const QString& p : {a.POBox, a.ExtendedAddress, a.StreetAddress, a.City, a.Region, a.PostalCode, a.Country})
            if (!p.trimmed().isEmpty()) parts << p.trimmed();
        add(EntryLabel(Card, a.FieldPrefix, QStringLiteral("ADR"), TypeNames<TVCardAddressAttribute>(a.AddressAttributes, VCardAddressAttributeNames)),
            parts.join(QStringLiteral(", ")));
    }
    for (qsizetype i = 0; i < Card.PhoneNumbersCount(); ++i) {
        const TVCardPhoneNumber& p = *Card.GetPhoneNumber(i);
        if (R.Phones[size_t(i)] || OwnPrefix(p.FieldPrefix)) continue;
        add(EntryLabel(Card, p.FieldPrefix, QStringLiteral("TEL"), TypeNames<TVCardPhoneAttribute>(p.PhoneAttributes, VCardPhoneAttributeNames)),
            p.Number);
    }
    for (qsizetype i = 0; i < Card.EMailAddressesCount(); ++i) {
        const TVCardEMailAddress& e = *Card.GetEMailAddress(i);
        if (R.EMails[size_t(i)] || OwnPrefix(e.FieldPrefix)) continue;
        add(EntryLabel(Card, e.FieldPrefix, QStringLiteral("EMAIL"), TypeNames<TVCardEMailType>(e.EMailTypes, VCardEMailTypeNames)),
            e.Address);
    }
    for (qsizetype i = 0; i < Card.URLsCount(); ++i) {
        const TVCardURL& u = *Card.GetURL(i);
        if (R.URLs[size_t(i)] || OwnPrefix(u.FieldPrefix)) continue;
        add(EntryLabel(Card, u.FieldPrefix, QStringLiteral("URL"), u.Typed ? QString::fromLatin1(VCardURLTypeNames[u.URLType]) : QString()),
            u.URL);
    }
    for (qsizetype i = 0; i < Card.IMsCount(); ++i) {
        const TVCardIM& im = *Card.GetIM(i);
        if (R.IMs[size_t(i)]) continue;
        // An entry without a service is labelled with its protocol, so the reader of the notes
        // still sees what kind of address it is.
        const QString service = im.OCIMServiceType != imstNone ? QString::fromLatin1(VCardIMServiceNames[im.OCIMServiceType]) : im.Protocol;
        add(EntryLabel(Card, im.FieldPrefix, QStringLiteral("IMPP"), service), im.Value);
    }
}

void WriteSlot(const TFieldSlot& S, TContact& Item, TCDContact& Card) {
    // For address slots this is just the first of the five fields; FieldsToAddress reads all five
    // itself and does not use it.
    const QString v = Item.GetFieldByID(S.idField);
    switch (S.Kind) {
    case skFirstName: Card.FirstName = v; break;
    case skLastName: Card.LastName = v; break;
    case skOtherNames: Card.OtherNames = v; break;
    case skOrganization: Card.Organization = v; break;
    case skDivisions: Card.Divisions = v; break;
    case skTitle: Card.Title = v; break;
    case skNotes: Card.Notes = v; break;
    case skName: Card.FormattedName = v.trimmed(); break;
    // An empty field becomes the zero date, the value ReadSlot treats as no birthday.
    case skBirthday: Card.BirthDay = v.isEmpty() ? TDateTime(0) : StrToContactDate(v); break;
    case skNickName: Card.NickNames = v; break;
    case skAnniversary: {
        Card.Anniversary = v.isEmpty() ? TDateTime(0) : StrToContactDate(v);
        // Other copies of the program read the day number when the server drops the date.
        const qint64 days = qint64(std::floor(Card.Anniversary.Value()));
        Card.SetOtherValue(QStringLiteral("X-VEXA-ANNIVERSARY"), days > 0 ? QString::number(days) : QString());
        break;
    }
    // The old entries are cleared once, when field 61 is written, and both fields then append
    // theirs. That depends on 61 standing before 62 in the table: the other way round, the
    // clearing for 61 would delete what 62 had just added. An entry with any type bit besides
    // internet is not touched.
    case skExtraEMail: {
        // E-mail 2 and 3 are the untyped (internet only) entries without a group.
        if (S.idField == 61)
            for (qsizetype i = Card.EMailAddressesCount() - 1; i >= 0; --i) {
                const TVCardEMailAddress& e = *Card.GetEMailAddress(i);
                if (e.FieldPrefix.isEmpty() && (e.EMailTypes & ~VCardBit(ematInternet)) == 0) Card.DeleteEMailAddress(i);
            }
        if (!v.trimmed().isEmpty()) {
            TVCardEMailAddress* e = Card.NewEMailAddress();
            e->EMailTypes = TVCardEMailTypes(VCardBit(ematInternet));
            e->Address = v.trimmed();
        }
        break;
    }
    case skWebPage: {
        // A URL without a type, which every reader takes for the web page;
        // the group "X-VEXA" of older files goes.
        for (qsizetype i = Card.URLsCount() - 1; i >= 0; --i)
            if (Card.GetURL(i)->FieldPrefix.compare(OwnGroup, Qt::CaseInsensitive) == 0) {
                // Copied because DeleteURL frees the record that holds the group name, which the
                // removal of the labels still needs.
                const QString group = Card.GetURL(i)->FieldPrefix;
                Card.DeleteURL(i);
                DeleteVCardLabels(Card, group);
            }
        // Matches ungrouped URLs only, so a web page that another writer put into a labelled group
        // is left as it is.
        const auto page = [&](qsizetype i) {
            const TVCardURL& u = *Card.GetURL(i);
            return u.FieldPrefix.isEmpty() && (!u.Typed || u.URLType == utInternet);
        };
        qsizetype first = -1;
        for (qsizetype i = 0; i < Card.URLsCount() && first < 0; ++i)
            if (page(i)) first = i;
        // Keeps the first web page and deletes the later ones from the end, so first still points
        // at the same URL afterwards.
        for (qsizetype i = Card.URLsCount() - 1; i > first && first >= 0; --i)
            if (page(i)) Card.DeleteURL(i);
        if (v.trimmed().isEmpty()) {
            if (first >= 0) Card.DeleteURL(first);
            break;
        }
        TVCardURL* u = first >= 0 ? Card.GetURL(first) : Card.NewURL();
        // Both members are set, since an entry found here may have been read with an internet
        // type; with Typed false it is written without one.
        u->URLType = utInternet;
        u->Typed = false;
        u->URL = v.trimmed();
        break;
    }
    // Nothing to do here: ContactToVCard sets the formatted name after the loop, when it can fall
    // back on the first and last name.
    case skDisplayName: break;
    case skPhone: SetPhone(Card, TVCardPhoneAttributes(S.A), TVCardPhoneAttributes(S.B), v, Rule); break;
    case skWorkMobile: SetPhone(Card, TVCardPhoneAttributes(S.A), 0, v, Rule); break;
    case skPrefixedPhone:
        SetPrefixedPhone(Card, SlotText(S), TVCardPhoneAttributes(S.A), v, TVCardPhoneAttributes(S.B), Rule);
        break;
    case skEMail:
    case skFirstEMail: SetEMail(Card, TVCardEMailType(S.A), v); break;
    case skPrefixedEMail: SetPrefixedEMail(Card, SlotText(S), v); break;
    case skURL: SetURLOfType(Card, TVCardURLType(S.A), v, Rule); break;
    case skPrefixedURL: SetPrefixedURL(Card, SlotText(S), v, Rule); break;
    case skAddress: FieldsToAddress(Item, Card, TVCardAddressAttribute(S.A), S.idField); break;
    case skOtherAddress: FieldsToAddress(Item, Card, tatOther, S.idField); break;
    case skOther: Card.SetOtherValue(SlotText(S), v); break;
    }
}

// Removes the legacy property that holds Value, with the labels of Group.
void DeleteLegacyIM(TCDContact& Card, const QString& Legacy, const QString& Value, const QString& Group) {
    DeleteVCardLabels(Card, Group);
    if (Legacy.isEmpty()) return;
    for (qsizetype i = Card.OtherFieldsCount() - 1; i >= 0; --i) {
        const TVCardField* p = Card.GetOtherField(i);
        // The value must match as well as the name. With X-ICQ entries "1" and "2", replacing "1"
        // leaves "2" alone. The last match in the list is removed and the search ends there.
        if (p->FieldName.compare(Legacy, Qt::CaseInsensitive) == 0 && p->JoinedValues().trimmed() == Value.trimmed()) {
            Card.DeleteOtherField(i);
            return;
        }
    }
}

void WriteiCloudIM(const TIMField& F, TContact& Item, TCDContact& Card) {
    const QString v = Item.GetFieldByID(F.idField);
    const QString legacy = QString::fromLatin1(F.Legacy);
    if (v.isEmpty()) {
        for (qsizetype i = Card.IMsCount() - 1; i >= 0; --i) {
            const TVCardIM* im = Card.GetIM(i);
            if (im->OCIMServiceType != F.Service) continue;
            // Value and group are copied before DeleteIM frees the entry; both are needed
            // afterwards to find the matching legacy property and the labels.
            const QString old = im->Value, group = im->FieldPrefix;
            Card.DeleteIM(i);
            DeleteLegacyIM(Card, legacy, old, group);
        }
        return;
    }
    const qsizetype i = IndexOfIM(Card, F.Service);
    TVCardIM* im = nullptr;
    if (i >= 0) {
        im = Card.GetIM(i);
        // Must come before the new value is assigned below, because the old value is what
        // identifies the legacy property to remove.
        DeleteLegacyIM(Card, legacy, im->Value, im->FieldPrefix);
    } else {
        im = Card.NewIM();
        im->OCIMServiceType = F.Service;
    }
    im->Protocol = QString::fromLatin1(F.Scheme);
    im->Value = v;
    if (legacy.isEmpty()) return;
    // The address is written twice, as the messaging entry and as the legacy property. For field
    // 13 with "bob" the card gets an entry with protocol "aim" and value "bob", and an X-AIM
    // property with the same value. The previous legacy copy was deleted above, so they do not
    // pile up.
    TVCardField* p = Card.NewOtherField(legacy + u':');
    p->SetAttribute(QStringLiteral("TYPE"), QStringLiteral("HOME,pref"));
    p->SetValues({v});
}

void WriteIM(TContact& Item, TCDContact& Card, int SyncType) {
    for (const TIMField& f : IMFields) {
        // For iCloud, a field with an empty scheme is passed over and the card's entry, if any,
        // stays as it is. That concerns field 34.
        if (SyncType != VCardSynciCloud) SetIMValue(Card, f.Service, Item.GetFieldByID(f.idField));
        else if (f.Scheme[0]) WriteiCloudIM(f, Item, Card);
    }
}

// --- Memberships by CATEGORIES ---------------------------------------------------------------

void ReadCategories(const TCDContact& Card, TContact& Contact, TContactList& Groups) {
    QStringList names;
    for (const QString& c : Card.Categories.split(u',', Qt::SkipEmptyParts)) {
        // Trimming and the test for names already listed make "Family, Work,Family" the two names
        // Family and Work. Names are compared exactly, case included.
        const QString n = c.trimmed();
        if (!n.isEmpty() && !names.contains(n)) names << n;
    }
    // Groups keep their members under the contact's identifier as text, so the contact must
    // already have its final identifier when this runs.
    const QString id = QString::number(Contact.idItem());
    QSet<QString> found;
    for (qsizetype i = 0; i < Groups.Count(); ++i) {
        // The cast is unchecked: the list passed in must hold groups and nothing else.
        auto* g = static_cast<TContactGroup*>(Groups.Get(i));
        const QString name = g->GetFieldByID(80);
        const bool member = g->GetContacts().contains(id);
        // Makes the memberships equal to the card's list. With the names Family and Work, a
        // contact so far only in Friends joins Family and leaves Friends here, and the loop below
        // creates Work if no group has that name.
        if (names.contains(name)) {
            found.insert(name);
            if (!member) g->AddContact(id);
        } else if (member) {
            g->DeleteContact(id);
        }
    }
    for (const QString& n : names) {
        if (found.contains(n)) continue;
        auto* g = static_cast<TContactGroup*>(Groups.AddNew());
        g->SetFieldByID(80, n);
        g->AddContact(id);
    }
}

QString CategoriesOf(TContact& Contact) {
    // Turns the ", " list of group names into the comma list without blanks that ReadCategories
    // splits.
    QStringList names;
    for (const QString& n : Contact.GetGroupNames().split(QStringLiteral(", "), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty()) names << n.trimmed();
    return names.join(u',');
}

// --- Flags -----------------------------------------------------------------------------------

void WriteFlags(TContact& Item, TCDContact& Card) {
    // A flag that is off is written as an empty value, and ReadFlags takes everything but "1" as
    // off.
    Card.SetOtherValue(QStringLiteral("X-VEXA-PRIVATE"), Item.GetStatus() == isPrivate ? QStringLiteral("1") : QString());
    Card.SetOtherValue(QStringLiteral("X-VEXA-READONLY"), Item.GetStatusReadOnly() ? QStringLiteral("1") : QString());
}

void ReadFlags(const TCDContact& Card, TContact& Item) {
    // A missing flag makes a private item public, but an item with any other status keeps it.
    if (Card.GetOtherValue(QStringLiteral("X-VEXA-PRIVATE")) == u"1") Item.SetStatus(isPrivate);
    else if (Item.GetStatus() == isPrivate) Item.SetStatus(isPublic);
    const bool readOnly = Card.GetOtherValue(QStringLiteral("X-VEXA-READONLY")) == u"1";
    if (Item.GetStatusReadOnly() != readOnly) Item.SetStatusReadOnly(readOnly);
}

// --- Reminders -------------------------------------------------------------------------------

void WriteReminder(TContact& Item, qint32 idField, const QString& Name, TCDContact& Card) {
    const QString text = Item.GetFieldByID(idField);
    const TDateTime date = text.isEmpty() ? TDateTime(0) : StrToContactDate(text);
    TDateTime time(0);
    std::unique_ptr<TContFieldReminder> r;
    // Reminders belong to a stored item, so for one not yet stored the time stays zero and the
    // property is removed below.
    if (date.Value() != 0 && Item.GetIsStored()) {
        r = std::make_unique<TContFieldReminder>(Item.DB(), Item.idItem(), idField);
        r->Load();
        time = r->Time();
    }
    if (date.Value() == 0 || time.Value() == 0) {
        SetGrouped(Card, ReminderGroup, Name, {});
        return;
    }
    // The first yearly recurrence of the date not before the reminder,
    // counted in steps of twelve months from the date itself.
    const QDate d = date.ToQDate();
    // Each year is counted from the original date, not from the previous step. For 29 February
    // addYears gives 28 February in common years, and stepping from there would never return to
    // the 29th; from the original date, leap years do. The bound on k ends the loop for absurd
    // reminder times.
    QDate occurrence = d;
    for (int k = 1; TDateTime::FromQDate(occurrence).Value() < std::floor(time.Value()) && k < 10000; ++k)
        occurrence = d.addYears(k);
    // Whole days between the reminder and the date. A birthday on 20 May with a reminder at
    // midnight on 18 May gives 2, and with one at 9:00 that day 1.625 is cut to 1. The small
    // addend keeps a difference just under a whole number through rounding from losing a day.
    const int days = int(std::floor(TDateTime::FromQDate(occurrence).Value() - time.Value() + 1e-9));
    // ReadReminder takes these six components by position and needs all of them: days, sound type,
    // sound file, message type, message text, program. The reminder r is set here, because a time
    // other than zero can only come from loading it.
    SetGrouped(Card, ReminderGroup, Name,
               {QString::number(days), QString::number(r->SoundType()), r->SoundFile(), QString::number(r->MessageType()),
                r->MessageText(), r->RunProgram()});
}

void ReadReminder(const TCDContact& Card, const TVCardField& Property, TContact& Item, qint32 idField,
                  const TVCardMappingOptions& Options) {
    const QStringList& v = Property.Values.Items;
    const QString text = Item.GetFieldByID(idField);
    const TDateTime date = text.isEmpty() ? TDateTime(0) : StrToContactDate(text);
    // A property with fewer than six components, or an item without the date, does not describe a
    // reminder; it leads to clearing the stored one further down.
    const bool full = date.Value() != 0 && v.size() >= 6;
    // These begin as true, so a property that is not full passes the number check and reaches the
    // clearing, while a full one with a bad number is logged and changes nothing.
    bool ok1 = true, ok2 = true, ok4 = true;
    int days = 0, soundType = 0, messageType = 0;
    if (full) {
        days = v[0].trimmed().toInt(&ok1);
        soundType = v[1].trimmed().toInt(&ok2);
        messageType = v[3].trimmed().toInt(&ok4);
    }
    if (!(ok1 && ok2 && ok4)) {
        LogLine(Options, QStringLiteral("SkipReminder  %1  %2.%3").arg(CardName(Card), Property.FieldPrefix, Property.FieldName));
        return;
    }
    // An item that is not stored has no reminder to clear. For a full reminder the item is stored
    // first, because the reminder is kept under the item's identifier.
    if (!full && !Item.GetIsStored()) return;
    if (!Item.GetIsStored()) Item.Store(Options.InTransaction);
    TContFieldReminder r(Item.DB(), Item.idItem(), idField);
    r.Load();
    if (!full) {
        // A zero time stands for no reminder, the same value WriteReminder tests before it removes
        // the property.
        r.SetTime(TDateTime(0));
        r.Store(0, false, Options.InTransaction);
        return;
    }
    // The time is set to the date itself; how many days ahead the reminder comes is handed to
    // Store separately.
    r.SetTime(date);
    r.SetSoundType(qint8(soundType));
    r.SetSoundFile(v[2]);
    r.SetMessageType(qint8(messageType));
    r.SetMessageText(v[4]);
    // A program to run that comes with a card is taken over only when this check agrees, given the
    // received and the present one. Otherwise the present program stays, the refusal is logged,
    // and the rest of the reminder is stored all the same.
    if (AcceptReceivedRunProgram(v[5], r.RunProgram())) r.SetRunProgram(v[5]);
    else LogLine(Options, QStringLiteral("SkipRunProgram  %1  %2.%3").arg(CardName(Card), Property.FieldPrefix, Property.FieldName));
    r.Store(days, false, Options.InTransaction);
}

// --- Custom fields ---------------------------------------------------------------------------

// The enabled custom field of that name, else a disabled one enabled, else
// (allowed and not for a scratch item) a new one of that type; 0 when none.
qint32 CustomFieldByName(TContact& Item, const QString& Name, TFieldType Type, bool Create,
                         const TVCardMappingOptions& Options) {
    if (Name.isEmpty()) return 0;
    TContactFieldList& fields = Item.GetList().Fields();
    qsizetype disabled = -1;
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const TContactField* f = fields.Get(i);
        if (f->idField() < 1000 || f->GetFieldType() == ftAddress || f->GetName() != Name) continue;
        // The list holds its enabled fields first, up to EnabledCount, so an enabled match ends
        // the search, and a disabled one is remembered only while no enabled field has the name.
        if (i < fields.EnabledCount()) return f->idField();
        if (disabled < 0) disabled = i;
    }
    if (!Create || Options.Scratch || Item.DB().ContFieldReadOnly()) return 0;
    // A disabled field comes back with the type it had; the type asked for applies only to a field
    // that is really new.
    const TFieldType type = disabled >= 0 ? fields.Get(disabled)->GetFieldType() : Type;
    const qsizetype at = fields.AddField(Name, type);
    if (at < 0) return 0;
    const qint32 id = fields.Get(at)->idField();
    fields.Store(Options.InTransaction);
    return id;
}

// The name X-VEXA-FIELD.n gives, trimmed.
QString CustomFieldName(const TCDContact& Card, qint64 Number) {
    const TVCardField* f = FindGrouped(Card, FieldGroup, QString::number(Number));
    return f ? f->JoinedValues().trimmed() : QString();
}

// The numbers in a card are those of the database that wrote it, so each is translated through its
// name. With X-VEXA-FIELD.1003 "Hobby" and X-VEXA.1003 "Chess", a database whose Hobby field is
// 1010 gets "Chess" in 1010.
void ReadCustomFields(const TCDContact& Card, TContact& Item, bool Group, const TVCardMappingOptions& Options) {
    for (qsizetype i = 0; i < Card.OtherFieldsCount(); ++i) {
        const TVCardField& p = *Card.GetOtherField(i);
        const bool own = SameGroup(p.FieldPrefix, OwnGroup), reminder = SameGroup(p.FieldPrefix, ReminderGroup);
        if (!own && !reminder) continue;
        bool ok = false;
        const qint64 n = p.FieldName.toLongLong(&ok);
        if (!ok || n <= 0) {
            // Another program's or a damaged property does not stop the card.
            LogLine(Options, QStringLiteral("SkipProperty  %1  %2.%3").arg(CardName(Card), p.FieldPrefix, p.FieldName));
            continue;
        }
        if (reminder) {
            if (Options.Scratch || !Options.ReadReminders) continue;
            qint32 id = 0;
            // Number 15 is the built-in birthday, which has no name property, and groups have no
            // birthday. Other reminders must find an existing enabled field, as a reminder alone
            // does not create one.
            if (n == 15) id = Group ? 0 : 15;
            else id = CustomFieldByName(Item, CustomFieldName(Card, n), ftDate, false, Options);
            // The reminder is worked out from the date the item holds at this moment, so the
            // date's own property has to have been read by then.
            if (id) ReadReminder(Card, p, Item, id, Options);
            continue;
        }
        if (const qint32 id = CustomFieldByName(Item, CustomFieldName(Card, n), ftText, true, Options))
            Item.SetFieldByID(id, p.JoinedValues().trimmed());
    }
    for (qsizetype i = 0; i < Card.PhoneNumbersCount(); ++i) {
        const TVCardPhoneNumber& p = *Card.GetPhoneNumber(i);
        // Zero means the group is no custom field's, so ordinary numbers and those of the prefixed
        // slots pass through untouched. A field created from here gets the phone type, one from an
        // e-mail below the internet type.
        if (const qint64 n = CustomGroupNumber(p.FieldPrefix))
            if (const qint32 id = CustomFieldByName(Item, CustomFieldName(Card, n), ftPhone, true, Options))
                Item.SetFieldByID(id, p.Number.trimmed());
    }
    for (qsizetype i = 0; i < Card.EMailAddressesCount(); ++i) {
        const TVCardEMailAddress& e = *Card.GetEMailAddress(i);
        if (const qint64 n = CustomGroupNumber(e.FieldPrefix))
            if (const qint32 id = CustomFieldByName(Item, CustomFieldName(Card, n), ftInternet, true, Options))
                Item.SetFieldByID(id, e.Address.trimmed());
    }
}

void RemoveCustomEntries(TCDContact& Card, const QString& Group, bool Phones, bool EMails) {
    if (Phones)
        for (qsizetype i = Card.PhoneNumbersCount() - 1; i >= 0; --i)
            if (SameGroup(Card.GetPhoneNumber(i)->FieldPrefix, Group)) {
                Card.DeletePhoneNumber(i);
                DeleteVCardLabels(Card, Group);
            }
    if (EMails)
        for (qsizetype i = Card.EMailAddressesCount() - 1; i >= 0; --i)
            if (SameGroup(Card.GetEMailAddress(i)->FieldPrefix, Group)) Card.DeleteEMailAddress(i);
}

void WriteCustomFields(TContact& Item, TCDContact& Card, bool Group, const TVCardMappingOptions& Options) {
    const TContactFieldList& fields = Item.GetList().Fields();
    // The numbers this side writes: an enabled custom field of that identifier.
    QSet<qint64> own;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const TContactField* f = fields.Get(i);
        const qint32 id = f->idField();
        if (id < 1000 || f->GetFieldType() == ftAddress) continue;
        // Recorded even when the field is empty; the clean-up then recognises it by its missing
        // name.
        own.insert(id);
        const QString n = QString::number(id), group = QStringLiteral("X-VEXA-") + n;
        const QString text = Item.GetField(i);
        // A value has exactly one of three forms: phone entry, e-mail entry or plain property.
        // Each branch writes its own form and removes the other two, otherwise a reader would meet
        // an old value besides the new one.
        if (f->GetFieldType() == ftPhone) {
            SetPrefixedPhone(Card, group, 0, text, 0, Rule);
            SetGrouped(Card, OwnGroup, n, {});
            RemoveCustomEntries(Card, group, false, true);
        } else if (IsBareEMail(text)) {
            SetPrefixedEMail(Card, group, text.trimmed());
            SetGrouped(Card, OwnGroup, n, {});
            RemoveCustomEntries(Card, group, true, false);
        } else {
            SetGrouped(Card, OwnGroup, n, {text});
            RemoveCustomEntries(Card, group, true, true);
            // Written after the date's own property, since a reader needs the date before it can
            // use the reminder.
            if (f->GetFieldType() == ftDate) WriteReminder(Item, id, n, Card);
        }
        // The name is written only along with a value. For an empty field it is removed, which
        // makes the number stale for the clean-up below.
        SetGrouped(Card, FieldGroup, n, {text.isEmpty() ? QString() : f->GetName()});
    }
    // Clean-up, from the end: numbers that name no field of this side, and
    // numbers another copy wrote (this side rewrote the values under its own).
    const auto stale = [&](qint64 n) {
        // The name on the card must agree with the local field of that number; a number that is
        // not this side's, or has no name on the card, is stale at once. Deleting a name property
        // during the clean-up therefore cannot change the answer for the rest of that number,
        // which was stale already.
        if (!own.contains(n)) return true;
        const QString name = CustomFieldName(Card, n);
        const TContactField* f = fields.FindField(qint32(n));
        return name.isEmpty() || !f || f->GetName() != name;
    };
    for (qsizetype i = Card.OtherFieldsCount() - 1; i >= 0; --i) {
        const TVCardField* p = Card.GetOtherField(i);
        const bool reminder = SameGroup(p->FieldPrefix, ReminderGroup);
        if (!reminder && !SameGroup(p->FieldPrefix, OwnGroup) && !SameGroup(p->FieldPrefix, FieldGroup)) continue;
        bool ok = false;
        const qint64 n = p->FieldName.toLongLong(&ok);
        if (!ok) {
            LogLine(Options, QStringLiteral("SkipProperty  %1  %2.%3").arg(CardName(Card), p->FieldPrefix, p->FieldName));
            continue;
        }
        // The birthday reminder is written by ContactToVCard and is no custom field, so its number
        // is not in own and it would be deleted here without this exception. On a group's card it
        // does go.
        if (reminder && n == 15 && !Group) continue;
        if (stale(n)) Card.DeleteOtherField(i);
    }
    for (qsizetype i = Card.PhoneNumbersCount() - 1; i >= 0; --i)
        if (const qint64 n = CustomGroupNumber(Card.GetPhoneNumber(i)->FieldPrefix); n && stale(n)) {
            // The group name is copied before the entry that holds it is freed.
            const QString group = Card.GetPhoneNumber(i)->FieldPrefix;
            Card.DeletePhoneNumber(i);
            DeleteVCardLabels(Card, group);
        }
    for (qsizetype i = Card.EMailAddressesCount() - 1; i >= 0; --i)
        if (const qint64 n = CustomGroupNumber(Card.GetEMailAddress(i)->FieldPrefix); n && stale(n))
            Card.DeleteEMailAddress(i);
}

// --- Photo -----------------------------------------------------------------------------------

void ReadPhoto(const TCDContact& Card, TContact& Contact, const TVCardMappingOptions& Options) {
    TVCardEmbeddedObject* photo = Card.Photo();
    try {
        if (!photo) {
            // A card without a photo removes the contact's picture.
            if (Contact.HasPicture()) Contact.SetPicture(nullptr);
            return;
        }
        // Reading the stream may first download the photo when the card gives only an address, so
        // this can take time or raise. An exception is logged and does not stop the reading of the
        // card.
        const QByteArray data = photo->DataStream().data();
        TPicture picture;
        picture.LoadFromData(data);
        Contact.SetPicture(&picture);
    } catch (const std::exception&) {
        LogLine(Options, QStringLiteral("SetPictureError"));
    }
}

void WritePhoto(TContact& Contact, TCDContact& Card, int SyncType, const TVCardMappingOptions& Options) {
    if (SyncType == VCardSynciCloud) {
        // Stays 0 when there is no picture, which passes the limit, so a removed picture still
        // reaches PictureToVCardPhoto. If the picture cannot be read, the card's photo is left
        // alone.
        qsizetype size = 0;
        try {
            if (Contact.HasPicture() || Contact.PictureChanged())
                if (TPicture* p = Contact.GetPicture(); p && p->HasGraphic()) size = p->FileData().size();
        } catch (const std::exception&) {
            LogLine(Options, QStringLiteral("SetPictureError"));
            return;
        }
        // The server refuses larger photos: its own stays.
        if (size >= iCloudPhotoLimit) return;
    }
    if (!PictureToVCardPhoto(Contact, Card)) LogLine(Options, QStringLiteral("SetPictureError"));
}

// --- Groups ----------------------------------------------------------------------------------

// The member UID a property names: the text after "urn:uuid:" (prefix
// without regard to case), else the whole text.
QString MemberUID(const TVCardField& Property) {
    const QString v = Property.JoinedValues().trimmed();
    // "urn:uuid:ABC" gives "ABC", and a bare "ABC" gives the same, so members written in either
    // way are recognised.
    return v.startsWith(MemberPrefix, Qt::CaseInsensitive) ? v.mid(MemberPrefix.size()).trimmed() : v;
}

bool ListsMember(const TCDContact& Group, const QString& UID) {
    // Without this, a contact lacking a UID would match a member property with an empty value.
    if (UID.isEmpty()) return false;
    for (qsizetype i = 0; i < Group.OtherFieldsCount(); ++i) {
        const TVCardField& p = *Group.GetOtherField(i);
        if (p.FieldName == MemberName && MemberUID(p) == UID) return true;
    }
    return false;
}

// The local contact a card of the book stands for, 0 when unpaired.
qint64 PairedContact(const TCDContact& Card, const TSyncInfoList& ContactPairs) {
    // The pairs are keyed by a 64-bit hash of the UID. Cards of groups are left out, so that a
    // group is never taken for a member contact.
    if (Card.UID.isEmpty() || IsGroupVCard(Card)) return 0;
    qint64 local = 0;
    return ContactPairs.FindID(TextHash64(Card.UID), local, false) ? local : 0;
}

// Parent would put Group under one of its own descendants (or itself).
bool MakesLoop(TContactGroup& Group, qint64 Parent) {
    TContactList& list = Group.GetList();
    QSet<qint64> seen;
    // Climbs from the proposed parent to the top. For group 5 and parent 7, whose own parent is 5,
    // the second step meets 5 and answers true. The set of visited identifiers ends the climb if
    // the stored groups already form a ring, and a parent that is not in the list ends it with 0.
    for (qint64 id = Parent; id != 0 && !seen.contains(id);) {
        if (id == Group.idItem()) return true;
        seen.insert(id);
        qint64 next = 0;
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->idItem() == id) {
                next = list.Get(i)->idParent();
                break;
            }
        id = next;
    }
    return false;
}

QString ParentUID(qint64 Parent, const TCDContactList& Book, const TSyncInfoList& GroupPairs) {
    qint64 key = 0;
    // Looks the pair up from the local side, the reverse of PairedContact. The result is a hash,
    // which cannot be turned back into a UID, so the group cards of the book are hashed one by one
    // until one agrees.
    if (!GroupPairs.FindID(Parent, key, true) || key == 0) return QString();
    for (qsizetype i = 0; i < Book.ContactCount(); ++i) {
        const TCDContact& c = *Book.GetContact(i);
        if (!c.UID.isEmpty() && IsGroupVCard(c) && TextHash64(c.UID) == key) return c.UID;
    }
    return QString();
}

} // namespace

void VCardToContact(const TCDContact& Card, TContact& Contact, TContactList* Groups, int SyncType,
                    const TVCardMappingOptions& Options) {
    TCardReading reading(Card, Options);
    // The later steps build on this loop: the messaging fields and the leftovers share its
    // reading, and ReadBuiltins fills only what it left empty.
    for (const TFieldSlot& s : ContactSlots) ReadSlot(s, Card, Contact, reading);
    ReadIM(Card, Contact, reading);
    if (reading.File) {
        CollectLeftovers(Card, reading);
        if (!reading.Notes.isEmpty()) {
            // Replaces the notes that the slot for field 99 has already set: the card's own notes,
            // a blank line, then the collected lines, or just the lines when the card has no
            // notes.
            const QString notes = Card.Notes.trimmed().isEmpty() ? QString() : Card.Notes + QStringLiteral("\n\n");
            Contact.SetFieldByID(99, notes + reading.Notes.join(u'\n'));
        }
    }
    if (reading.FieldsAdded) Contact.GetList().Fields().Store(Options.InTransaction);
    // Memberships follow CATEGORIES only outside iCloud and only when the caller passes the
    // groups; ContactToVCard likewise leaves the categories of an iCloud card alone.
    if (SyncType != VCardSynciCloud && Groups) ReadCategories(Card, Contact, *Groups);
    ReadFlags(Card, Contact);
    ReadBuiltins(Card, Contact, false);
    ReadCustomFields(Card, Contact, false, Options);
    ReadPhoto(Card, Contact, Options);
}

void ContactToVCard(TContact& Contact, TCDContact& Card, int SyncType, const TVCardMappingOptions& Options) {
    for (const TFieldSlot& s : ContactSlots) WriteSlot(s, Contact, Card);
    // The display name as the user wrote it, else the names.
    Card.FormattedName = Contact.GetFieldByID(77).trimmed();
    if (Card.FormattedName.isEmpty()) Card.FormattedName = ComposeContactName(Contact.GetFieldByID(1), Contact.GetFieldByID(2));
    WriteIM(Contact, Card, SyncType);
    if (SyncType != VCardSynciCloud) Card.Categories = CategoriesOf(Contact);
    WriteFlags(Contact, Card);
    WriteReminder(Contact, 15, QStringLiteral("15"), Card);
    WriteBuiltins(Contact, Card, false);
    WriteCustomFields(Contact, Card, false, Options);
    WritePhoto(Contact, Card, SyncType, Options);
    // Only marks the card for the batch; nothing is sent here.
    Card.Store(true);
}

void VCardToGroup(const TCDContact& Card, TContactGroup& Group, const TCDContactList& Book,
                  const TSyncInfoList& GroupPairs, const TSyncInfoList& ContactPairs,
                  const TVCardMappingOptions& Options) {
    TCardReading reading(Card, Options);
    for (const TFieldSlot& s : GroupSlots) ReadSlot(s, Card, Group, reading);
    qint64 parent = 0;
    const QString parentUID = Card.GetOtherValue(QStringLiteral("X-VEXA-IDPARENT"));
    // A parent the pairs do not know puts the group at the top level. It is set to 0 explicitly,
    // so the result does not depend on what a failed search leaves in the variable.
    if (!parentUID.isEmpty() && !GroupPairs.FindID(TextHash64(parentUID), parent, false)) parent = 0;
    // Checked before the parent is assigned, because a group placed below its own descendant would
    // cut the branch off from the top level; the group goes to the top instead.
    if (parent != 0 && MakesLoop(Group, parent)) {
        LogLine(Options, QStringLiteral("SkipParent  %1").arg(CardName(Card)));
        parent = 0;
    }
    if (Group.idParent() != parent) Group.SetidParent(parent);
    bool ok = false;
    const int index = Card.GetOtherValue(QStringLiteral("X-VEXA-INDEX")).toInt(&ok);
    // A missing or unreadable index counts as 0, which is why GroupToVCard may write 0 as an empty
    // value.
    Group.SetIndex(ok ? index : 0);
    Group.SetExpanded(Card.GetOtherValue(QStringLiteral("X-VEXA-EXPANDED")) == u"1");
    ReadFlags(Card, Group);
    ReadBuiltins(Card, Group, true);
    ReadCustomFields(Card, Group, true, Options);
    // Only contacts paired with a card of this book are compared. A local member without a pair
    // stays in the group, since the card's member list can say nothing about it.
    for (qsizetype i = 0; i < Book.ContactCount(); ++i) {
        const TCDContact& c = *Book.GetContact(i);
        const qint64 local = PairedContact(c, ContactPairs);
        if (local == 0) continue;
        const QString id = QString::number(local);
        const bool member = Group.GetContacts().contains(id);
        const bool listed = ListsMember(Card, c.UID);
        if (listed && !member) Group.AddContact(id);
        else if (!listed && member) Group.DeleteContact(id);
    }
}

void GroupToVCard(TContactGroup& Group, TCDContact& Card, const TCDContactList& Book, const TSyncInfoList& GroupPairs,
                  const TSyncInfoList& ContactPairs, const TVCardMappingOptions& Options) {
    for (const TFieldSlot& s : GroupSlots) WriteSlot(s, Group, Card);
    const qint64 parent = Group.idParent();
    QString parentUID;
    // A GroupUID function from the caller takes precedence over the search through the book and
    // its pairs. A parent without a UID leaves the property empty, and the group is read back as
    // top level.
    if (parent != 0) parentUID = Options.GroupUID ? Options.GroupUID(parent) : ParentUID(parent, Book, GroupPairs);
    Card.SetOtherValue(QStringLiteral("X-VEXA-IDPARENT"), parentUID);
    Card.SetOtherValue(QStringLiteral("X-VEXA-INDEX"), Group.Index() == 0 ? QString() : QString::number(Group.Index()));
    Card.SetOtherValue(QStringLiteral("X-VEXA-EXPANDED"), Group.Expanded() ? QStringLiteral("1") : QString());
    WriteFlags(Group, Card);
    WriteBuiltins(Group, Card, true);
    WriteCustomFields(Group, Card, true, Options);
    // Set only when the card is not yet recognised as a group, so one that is already marked in
    // another way keeps its own marking.
    if (!IsGroupVCard(Card)) Card.SetOtherValue(QStringLiteral("X-ADDRESSBOOKSERVER-KIND"), QStringLiteral("group"));
    Card.Store(true);
    const QStringList& members = Group.GetContacts();
    // Brings the member properties in line with the group. Members that no paired card stands for
    // are left on the card, so entries of contacts this side does not know are not lost.
    for (qsizetype i = 0; i < Book.ContactCount(); ++i) {
        const TCDContact& c = *Book.GetContact(i);
        const qint64 local = PairedContact(c, ContactPairs);
        if (local == 0) continue;
        const bool member = members.contains(QString::number(local));
        const bool listed = ListsMember(Card, c.UID);
        if (member && !listed) {
            Card.NewOtherField(MemberName + u':')->SetValues({MemberPrefix + c.UID});
            Card.Store(true);
        } else if (!member && listed) {
            // All copies of the member are removed, from the end; a single copy left behind would
            // bring the contact back into the group at the next reading.
            for (qsizetype k = Card.OtherFieldsCount() - 1; k >= 0; --k) {
                const TVCardField& p = *Card.GetOtherField(k);
                if (p.FieldName == MemberName && MemberUID(p) == c.UID) Card.DeleteOtherField(k);
            }
            Card.Store(true);
        }
    }
}
