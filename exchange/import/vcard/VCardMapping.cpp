/*
 * Translates a contact's numbered fields into vCard properties and back, driven by two constant
 * tables that both directions read. Writing walks the tables row by row and sends each remaining
 * enabled field with a value out as X-VEXA-FIELD, with its identifier and name. Reading goes the
 * other way: each phone, e-mail, URL and address looks for a free table row by group, then by
 * types, and takes it, so no two properties land in one field. Names, dates, notes and picture are
 * handled outside the tables, and VCardFieldIsMapped must know the identifiers of those fields.
 * Messengers and the display name come late in reading, because they depend on what earlier steps
 * filled.
 */
#include "exchange/import/vcard/VCardMapping.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ContactNames.h"
#include "core/items/ItemHelpers.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/Picture.h"
#include "exchange/import/vcard/VCardContact.h"

#include <QSet>
#include <QUrl>
#include <functional>
#include <array>

namespace {

// A typed property (TEL, EMAIL, URL, ADR) of one field or address block.
// Types: the TYPE values written; the reader matches a property by its
// group and the types that tell fields apart (PREF, VOICE, INTERNET and the
// like tell nothing).
struct TVCardTypedField {
    // For an ADR row this is the first of five consecutive identifiers: row 6 covers 6 to 10, row
    // 27 covers 27 to 31 and row 44 covers 44 to 48.
    qint32 idField;
    const char* Name;
    // Written as the property's prefix. A row with a group is reached by that group only, never by
    // types, so the reader needs this text unchanged to find the field again.
    const char* Group;
    const char* Types;
};

// The order of the rows counts: properties are written in it, and when several free rows fit a
// property equally well, the first one gets it. The array size has to follow the number of rows.
constexpr std::array<TVCardTypedField, 21> VCardTypedFields{{
    {3, "TEL", "", "HOME,VOICE"},
    {4, "TEL", "", "CELL,VOICE"},
    {24, "TEL", "", "WORK,VOICE"},
    {32, "TEL", "", "WORK,FAX"},
    {38, "TEL", "", "HOME,FAX"},
    {39, "TEL", "", "PAGER"},
    {40, "TEL", "", "CAR"},
    {41, "TEL", "X-VEXA-ASSISTANT", "VOICE"},
    {42, "TEL", "X-VEXA-OTHER", "VOICE"},
    {5, "EMAIL", "", "INTERNET,HOME"},
    {25, "EMAIL", "", "INTERNET,WORK"},
    {33, "EMAIL", "X-VEXA-OTHER", "INTERNET"},
    {61, "EMAIL", "X-VEXA-EMAIL2", "INTERNET"},
    {62, "EMAIL", "X-VEXA-EMAIL3", "INTERNET"},
    {14, "URL", "", "HOME"},
    {26, "URL", "", "WORK"},
    {18, "URL", "X-VEXA-URL2", ""},
    {34, "URL", "X-VEXA-OTHER", ""},
    // Address blocks by their head: street, city, postal code, state, country.
    {6, "ADR", "", "HOME"},
    {27, "ADR", "", "WORK"},
    {44, "ADR", "X-VEXA-OTHER", ""},
}};

// Plain text fields with a property of their own.
struct TVCardTextField {
    qint32 idField;
    const char* Name;
};
// TITLE and NICKNAME travel in members of the card, the others as free properties under these
// names. Both directions compare the names, so renaming one makes cards written earlier lose that
// field on reading.
constexpr std::array<TVCardTextField, 8> VCardTextFields{{
    {22, "TITLE"},
    {11, "X-VEXA-MESSENGER"},
    {12, "X-VEXA-MESSENGER2"},
    {13, "X-VEXA-MESSENGER3"},
    {35, "X-VEXA-INTERNETCALL"},
    {49, "X-VEXA-INTERNETCALL2"},
    {63, "X-SOCIALPROFILE"},
    {43, "NICKNAME"},
}};

// Fields the card carries in properties of their own (everything else,
// built-in or custom, goes as X-VEXA-FIELD).
bool VCardFieldIsMapped(qint32 id) {
    // Built once, at the first call. A field that gets a property of its own in ContactToVCard has
    // to be in this set too, or it is written twice: once there and once as X-VEXA-FIELD.
    static const QSet<qint32> mapped = [] {
        // These are the fields the two conversion routines handle by hand; the table rows are
        // added below.
        QSet<qint32> s{1, 2, 16, 17, 19, 21, 37, 77, 15, 60, 99};
        for (const auto& f : VCardTypedFields) {
            if (!f.Name) continue;
            // An address row stands for its whole block, so 6 adds 6, 7, 8, 9 and 10.
            if (QLatin1String(f.Name) == QLatin1String("ADR"))
                for (int k = 0; k < 5; ++k) s.insert(f.idField + k);
            else s.insert(f.idField);
        }
        for (const auto& f : VCardTextFields) s.insert(f.idField);
        return s;
    }();
    return mapped.contains(id);
}

QStringList VCardTypeList(const char* Types) {
    // Empty parts are skipped, so a row without types gives an empty list and not a list with one
    // empty name.
    return QString::fromLatin1(Types).split(u',', Qt::SkipEmptyParts);
}

// The types that tell fields apart.
QSet<QString> VCardKeyTypes(const QStringList& Types) {
    static const QSet<QString> neutral{QStringLiteral("PREF"),  QStringLiteral("OTHER"),  QStringLiteral("VOICE"), QStringLiteral("INTERNET"),
                                       QStringLiteral("MSG"),   QStringLiteral("X400"),  QStringLiteral("POSTAL"),
                                       QStringLiteral("PARCEL"), QStringLiteral("DOM"),   QStringLiteral("INTL"),
                                       QStringLiteral("TEXT")};
    // "HOME,VOICE" leaves {HOME} and "INTERNET,WORK" leaves {WORK}; a property with neutral types
    // only has an empty key, the same as one without types.
    QSet<QString> key;
    for (const QString& t : Types)
        if (!neutral.contains(t)) key.insert(t);
    return key;
}

// "yyyy-mm-dd", "yyyymmdd", "--mmdd" or "--mm-dd", a time part ignored; 0 when none.
TDateTime VCardParseDate(const QString& Text) {
    QString t = Text.trimmed();
    const qsizetype tPos = t.indexOf(u'T', 0, Qt::CaseInsensitive);
    // "19800412T000000" goes on as "19800412".
    if (tPos >= 0) t.truncate(tPos);
    // Stands in for the year when the text has none: "--0412" becomes 12 April 1900.
    int y = 1900;
    if (t.startsWith(QLatin1String("--"))) {
        t = t.mid(2);
    } else {
        // Without its dashes "1980-04-12" has the same eight digits as the short form; the first
        // four give 1980 and "0412" goes on to the common part.
        t.remove(u'-');
        if (t.size() != 8) return TDateTime(0);
        bool ok = false;
        y = t.left(4).toInt(&ok);
        if (!ok) return TDateTime(0);
        t = t.mid(4);
    }
    t.remove(u'-');
    // Both branches arrive here with month and day only; after the dashes are gone just "mmdd" is
    // accepted.
    if (t.size() != 4) return TDateTime(0);
    bool okM = false, okD = false;
    const int m = t.left(2).toInt(&okM), d = t.mid(2).toInt(&okD);
    TDateTime result;
    // TryEncodeDate has the last word on the ranges, so digits that make no date, such as month
    // 13, give 0 like unreadable text does.
    if (!okM || !okD || !TDateTime::TryEncodeDate(y, m, d, result)) return TDateTime(0);
    return result;
}

// A typed property as the mapping matches it: name, group and types.
struct TVCardTyped {
    QString Name, Group;
    QStringList Types;
};

// Bit i stands for Names[i], so bits 0 and 2 give the first and the third name. The length comes
// from the array itself; a name table and its attribute bits must keep the same order.
template <size_t N> QStringList VCardBitNames(unsigned Bits, const char* const (&Names)[N]) {
    QStringList names;
    for (size_t i = 0; i < N; ++i)
        if (Bits & (1u << i)) names << QString::fromLatin1(Names[i]);
    return names;
}

// The inverse of VCardBitNames. The comparison is exact in case, and a type that is not in the
// table adds no bit.
template <size_t N> unsigned VCardNamesToBits(const QStringList& Types, const char* const (&Names)[N]) {
    unsigned bits = 0;
    for (const QString& t : Types)
        for (size_t i = 0; i < N; ++i)
            if (t == QLatin1String(Names[i])) bits |= 1u << i;
    return bits;
}

void VCardWriteTyped(TContact& Contact, TCDContact& Card, const TVCardTypedField& Field) {
    const QString name = QString::fromLatin1(Field.Name);
    const QString group = QString::fromLatin1(Field.Group);
    const QStringList types = VCardTypeList(Field.Types);
    if (name == u"ADR") {
        QStringList parts;
        bool any = false;
        // The block is read in field order: street, city, postal code, state, country. One filled
        // part is enough for an address; with all five empty no ADR is written.
        for (int k = 0; k < 5; ++k) {
            parts << Contact.GetFieldByID(Field.idField + k);
            any = any || !parts.back().isEmpty();
        }
        if (!any) return;
        TVCardAddress* a = Card.NewAddress();
        a->AddressAttributes = TVCardAddressAttributes(VCardNamesToBits(types, VCardAddressAttributeNames));
        // Street, city, region, postal code, country.
        a->StreetAddress = parts[0];
        a->City = parts[1];
        // The card has the region before the postal code, the fields have them the other way
        // round, so indexes 2 and 3 cross: for row 6 the region comes from field 9 and the postal
        // code from field 8.
        a->Region = parts[3];
        a->PostalCode = parts[2];
        a->Country = parts[4];
        // Row 44 has no types, so this prefix is all that tells its address from the others when
        // the card is read.
        a->FieldPrefix = group;
        return;
    }
    const QString value = Contact.GetFieldByID(Field.idField);
    if (value.isEmpty()) return;
    if (name == u"TEL") {
        TVCardPhoneNumber* p = Card.NewPhoneNumber();
        p->PhoneAttributes = TVCardPhoneAttributes(VCardNamesToBits(types, VCardPhoneAttributeNames));
        p->Number = value;
        p->FieldPrefix = group;
    } else if (name == u"EMAIL") {
        TVCardEMailAddress* e = Card.NewEMailAddress();
        e->EMailTypes = TVCardEMailTypes(VCardNamesToBits(types, VCardEMailTypeNames));
        e->Address = value;
        e->FieldPrefix = group;
    } else if (name == u"URL") {
        TVCardURL* u = Card.NewURL();
        // A URL is a URI, not a text value: written without line breaks.
        u->URL = QString(value).replace(u'\r', u' ').replace(u'\n', u' ');
        // The value is a bit mask, not an index: 1 is the bit of the first name in
        // VCardURLTypeNames and 2 that of the second. A row without types gets -1 and ends as
        // utOther.
        const int type = types.isEmpty() ? -1 : int(VCardNamesToBits(types, VCardURLTypeNames));
        u->URLType = type == 1 ? utWork : type == 2 ? utHome : utOther;
        u->FieldPrefix = group;
    }
}

void VCardWritePicture(TContact& Contact, TCDContact& Card) {
    // A picture that was changed counts even when HasPicture does not report one.
    if (!Contact.HasPicture() && !Contact.PictureChanged()) return;
    TPicture* picture = nullptr;
    try {
        picture = Contact.GetPicture();
    } catch (const EPictureError&) {
        LogDiagnosticLine(QStringLiteral("vCard"), QStringLiteral("The picture of contact %1 does not decode").arg(Contact.idItem()));
        // A picture that fails to decode costs the card its photo only; the rest of the contact is
        // still written.
        return;
    }
    if (!picture || !picture->HasGraphic()) return;
    auto photo = std::make_unique<TVCardEmbeddedObject>(&Card);
    photo->SetData(picture->FileData());
    QString format = QString::fromLatin1(picture->Format());
    // The label is limited to four types: whatever is not PNG, BMP or GIF is declared as JPEG,
    // while the data stays as it is.
    if (format != u"PNG" && format != u"BMP" && format != u"GIF") format = QStringLiteral("JPEG");
    photo->ObjectType = format;
    // From here the card owns the photo.
    Card.SetPhoto(std::move(photo));
}

QString VCardFirstEMail(TContact& Contact) {
    // The order is the preference. Writing uses the result as the last choice for the formatted
    // name, and reading uses it to recognise a formatted name that is just the address.
    for (const qint32 id : {5, 25, 33, 61, 62}) {
        const QString v = Contact.GetFieldByID(id);
        if (!v.isEmpty()) return v;
    }
    return QString();
}

// The field a typed property goes to: the one of its group, else one of
// its types, else one whose types it has, else the first of its kind still
// empty; -1 when every field of that kind is taken.
qsizetype VCardTypedTarget(const TVCardTyped& Property, const std::vector<bool>& Taken) {
    // A TEL with WORK and FAX equals row 32 exactly. With FAX alone no row is equal or contained
    // in it, so the first free row that includes FAX is taken: 32, and for a second such number
    // 38. Without telling types the first free ungrouped row is used, starting with 3.
    const QSet<QString> key = VCardKeyTypes(Property.Types);
    qsizetype exact = -1, subset = -1, superset = -1, any = -1;
    for (size_t i = 0; i < VCardTypedFields.size(); ++i) {
        const TVCardTypedField& f = VCardTypedFields[i];
        if (Taken[i] || Property.Name != QLatin1String(f.Name)) continue;
        const QString group = QString::fromLatin1(f.Group);
        // A matching group decides at once, whatever the types say. A group the table does not
        // know, such as "item1", matches no row and leaves the choice to the types.
        if (!Property.Group.isEmpty() && group.compare(Property.Group, Qt::CaseInsensitive) == 0) return qsizetype(i);
        // Rows with a group are kept for properties that carry it; they are not a fallback, even
        // when all other rows of the kind are taken.
        if (!group.isEmpty()) continue;
        const QSet<QString> fieldKey = VCardKeyTypes(VCardTypeList(f.Types));
        if (exact < 0 && fieldKey == key) exact = qsizetype(i);
        // The row asks for nothing the property lacks: HOME and CELL together contain both row 3
        // and row 4, and 3 wins because it comes first.
        if (subset < 0 && !fieldKey.isEmpty() && key.contains(fieldKey)) subset = qsizetype(i);
        if (superset < 0 && !key.isEmpty() && fieldKey.contains(key)) superset = qsizetype(i);
        if (any < 0) any = qsizetype(i);
    }
    return exact >= 0 ? exact : subset >= 0 ? subset : superset >= 0 ? superset : any;
}

// The field of a custom property: by its definition's name, else by its
// identifier when that is a built-in field; 0 when the list has none.
qint32 VCardCustomTarget(TContact& Contact, const TVCardField& Property) {
    const TContactFieldList& fields = Contact.GetList().Fields();
    // Parameter values cannot hold double quotes: names compare without them.
    const auto sameName = [](const TContactField* Field, const QString& Name) {
        return Field && QString(Field->GetName()).remove(u'"').compare(Name, Qt::CaseInsensitive) == 0;
    };
    // The name travels percent-encoded (parameter values cannot hold every
    // character); older files wrote it quoted.
    const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(Property.Attribute(QStringLiteral("X-NAME")).toUtf8())).remove(u'"');
    bool ok = false;
    // A missing or unreadable X-ID leaves ok false, and then only the name can find the field.
    const qint32 id = Property.Attribute(QStringLiteral("X-ID")).toInt(&ok);
    if (!name.isEmpty()) {
        // Identifier and name together are tried first, so of two fields with the same name the
        // one the card was written from is found.
        if (ok && sameName(fields.FindField(id), name)) return id;
        // When the two disagree the name wins over the identifier, and the first field of that
        // name is taken.
        for (qsizetype i = 0; i < fields.Count(); ++i)
            if (sameName(fields.Get(i), name)) return fields.Get(i)->idField();
    }
    // The identifier alone counts only from 1 to 999, for a field the list has and that has no
    // property of its own; otherwise a custom property could write over a name or a phone number.
    if (ok && id > 0 && id < 1000 && fields.FindField(id) && !VCardFieldIsMapped(id)) return id;
    return 0;
}

bool VCardIsMessengerProperty(const QString& Name) {
    // Properties other programs use for messenger addresses. The names are compared exactly, in
    // upper case.
    static const QSet<QString> names{QStringLiteral("X-AIM"),   QStringLiteral("X-ICQ"),      QStringLiteral("X-JABBER"),
                                     QStringLiteral("X-MSN"),   QStringLiteral("X-YAHOO"),    QStringLiteral("X-SKYPE"),
                                     QStringLiteral("X-GADUGADU"), QStringLiteral("X-QQ")};
    return names.contains(Name);
}

void VCardReadPicture(const TCDContact& Card, TContact& Contact) {
    TVCardEmbeddedObject* photo = Card.Photo();
    // A reference is not fetched for a file.
    if (!photo || !photo->ObjectURL.isEmpty() || photo->Stream().size() == 0) return;
    TPicture picture;
    // Data that does not decode is logged and the import of the card goes on without a picture.
    try {
        picture.LoadFromData(photo->Stream().data());
        Contact.SetPicture(&picture);
    } catch (const EPictureError&) {
        LogDiagnosticLine(QStringLiteral("vCard"), QStringLiteral("SetPictureError"));
    }
}

// A date the card model does not read: "--mmdd" or "--mm-dd" (no year).
TDateTime VCardFieldDate(const TCDContact& Card, const QString& Name, TDateTime Modelled) {
    // A date the card has already read wins; the raw text is parsed only when there is none. The
    // first property of the name decides, even when its text gives no date.
    if (!Modelled.IsEmpty()) return Modelled;
    for (const auto& f : Card.VCardFields())
        if (f->FieldName == Name) return VCardParseDate(f->Values.Get(0));
    if (const TVCardField* other = Card.FindOtherField(Name)) return VCardParseDate(other->Values.Get(0));
    return TDateTime(0);
}

QString VCardText(const TVCardField& Field) {
    return Field.JoinedValues();
}

} // namespace

// Expects a new card: phones, addresses, e-mails, URLs and free properties are added and nothing
// is cleared, so a second call on the same card would double them.
void ContactToVCard(TContact& Contact, TCDContact& Card, int /*SyncType*/, const TVCardMappingOptions& /*Options*/) {
    Card.LastName = Contact.GetFieldByID(2);
    Card.FirstName = Contact.GetFieldByID(1);
    // The middle names are a list of names: blanks and commas both separate.
    Card.OtherNames = Contact.GetFieldByID(16);
    Card.Prefix = Contact.GetFieldByID(17);
    Card.Suffix = Contact.GetFieldByID(19);
    // The first filled one is used: field 77, the contact's subject, the company, the first
    // e-mail. VCardToContact compares against the same sources to avoid keeping a derived text as
    // a display name.
    QString fn = Contact.GetFieldByID(77);
    if (fn.isEmpty()) fn = Contact.Subject();
    if (fn.isEmpty()) fn = Contact.GetFieldByID(21);
    if (fn.isEmpty()) fn = VCardFirstEMail(Contact);
    Card.FormattedName = fn;
    Card.Organization = Contact.GetFieldByID(21);
    Card.Divisions = Contact.GetFieldByID(37);
    for (const auto& f : VCardTextFields) {
        const QString v = Contact.GetFieldByID(f.idField);
        if (v.isEmpty()) continue;
        const QString name = QString::fromLatin1(f.Name);
        if (name == u"TITLE") Card.Title = v;
        else if (name == u"NICKNAME") Card.NickNames = v;
        else Card.NewOtherField(name + u':')->SetValues({v});
    }
    for (const auto& f : VCardTypedFields)
        if (f.Name) VCardWriteTyped(Contact, Card, f);
    Card.BirthDay = StrToContactDate(Contact.GetFieldByID(15));
    Card.Anniversary = StrToContactDate(Contact.GetFieldByID(60));
    Card.Notes = Contact.GetFieldByID(99);
    QStringList tags;
    for (const QString& t : Contact.GetTags().split(u',', Qt::SkipEmptyParts)) tags << t.trimmed();
    Card.Categories = tags.join(u',');
    // Every other field with a value, built-in or custom, by its definition.
    const TContactFieldList& fields = Contact.GetList().Fields();
    // The index i is a position in the list, used for both the definition and GetField; only id is
    // a field identifier.
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const TContactField* field = fields.Get(i);
        const qint32 id = field->idField();
        if (VCardFieldIsMapped(id) || (id >= 90 && id <= 99)) continue;
        const QString v = Contact.GetField(i);
        if (v.isEmpty()) continue;
        TVCardField* p = Card.NewOtherField(QStringLiteral("X-VEXA-FIELD:"));
        p->SetValues({v});
        p->SetAttribute(QStringLiteral("X-ID"), QString::number(id));
        // Percent-encoding yields plain ASCII, so the Latin-1 conversion loses nothing.
        // VCardCustomTarget decodes the name and compares it, with X-ID as the second key.
        p->SetAttribute(QStringLiteral("X-NAME"), QString::fromLatin1(QUrl::toPercentEncoding(field->GetName())));
    }
    VCardWritePicture(Contact, Card);
    // Only a default: a caller that needs another UID sets it after this call, as VCardOfContact
    // does.
    Card.UID = QString::number(Contact.idItem());
}

// Sets what the card has and mostly leaves a field alone when the card has no value for it, so it
// suits a new contact; on a filled one old values would remain beside the new.
void VCardToContact(const TCDContact& Card, TContact& Contact, TContactList* /*Groups*/, int /*SyncType*/,
                    const TVCardMappingOptions& /*Options*/) {
    const QString names[] = {Card.LastName, Card.FirstName, QString(Card.OtherNames).replace(u',', u' '), Card.Prefix, Card.Suffix};
    // Parallel to names above: position k of one belongs to position k of the other, and the last
    // and first name must stay at 0 and 1 for the test of hasName.
    const int ids[] = {2, 1, 16, 17, 19};
    bool hasName = false;
    for (int k = 0; k < 5; ++k) {
        const QString v = names[k].trimmed();
        if (v.isEmpty()) continue;
        Contact.SetFieldByID(ids[k], v);
        // Only a last or first name counts. A card with just a prefix or middle name still gets
        // its name from the formatted name further down.
        if (k < 2) hasName = true;
    }
    const QString fn = Card.FormattedName.trimmed();
    if (!Card.Organization.isEmpty()) Contact.SetFieldByID(21, Card.Organization);
    const QString department = Card.Divisions.trimmed();
    // A lone comma is what two empty divisions look like, so it is not taken as a department.
    if (!department.isEmpty() && department != u",") Contact.SetFieldByID(37, Card.Divisions);
    const TDateTime birthday = VCardFieldDate(Card, QStringLiteral("BDAY"), Card.BirthDay);
    if (!birthday.IsEmpty()) Contact.SetFieldByID(15, ContactDateToStr(birthday));
    TDateTime anniversary = VCardFieldDate(Card, QStringLiteral("ANNIVERSARY"), Card.Anniversary);
    if (anniversary.IsEmpty()) anniversary = VCardFieldDate(Card, QStringLiteral("X-ANNIVERSARY"), TDateTime(0));
    if (!anniversary.IsEmpty()) Contact.SetFieldByID(60, ContactDateToStr(anniversary));
    if (!Card.Notes.isEmpty()) Contact.SetFieldByID(99, Card.Notes);
    if (!Card.Title.isEmpty()) Contact.SetFieldByID(22, Card.Title);
    if (!Card.NickNames.isEmpty()) Contact.SetFieldByID(43, Card.NickNames);
    VCardReadPicture(Card, Contact);

    // One flag for each table row, shared by the four loops below.
    std::vector<bool> taken(VCardTypedFields.size(), false);
    // Gives a property its row and passes the field to Set; without a free row the property is
    // dropped. Three numbers typed WORK show the path: the first gets field 24, the second the
    // free row that includes WORK, 32, and the third the first row left, 3 if it is still free.
    const auto place = [&](const TVCardTyped& Property, const std::function<void(qint32)>& Set) {
        const qsizetype at = VCardTypedTarget(Property, taken);
        if (at < 0) return;
        taken[size_t(at)] = true;
        Set(VCardTypedFields[size_t(at)].idField);
    };
    for (qsizetype i = 0; i < Card.AddressesCount(); ++i) {
        const TVCardAddress& a = *Card.GetAddress(i);
        place({QStringLiteral("ADR"), a.FieldPrefix, VCardBitNames(a.AddressAttributes, VCardAddressAttributeNames)},
              [&](qint32 id) {
                  // The post office box and extended address go before the street.
                  QString street = a.StreetAddress;
                  // Each extra goes on top of what is there, so the box ends up first: street
                  // "Main St 1", extended "Floor 2" and box "Box 7" become "Box 7", "Floor 2",
                  // "Main St 1" on three lines.
                  for (const QString& extra : {a.ExtendedAddress, a.POBox})
                      if (!extra.trimmed().isEmpty()) street = street.isEmpty() ? extra : extra + u'\n' + street;
                  // Back in field order, with the postal code before the region, because k is
                  // added to the row's first identifier.
                  const QString values[] = {street, a.City, a.PostalCode, a.Region, a.Country};
                  for (int k = 0; k < 5; ++k)
                      if (!values[k].isEmpty()) Contact.SetFieldByID(id + k, values[k]);
              });
    }
    for (qsizetype i = 0; i < Card.PhoneNumbersCount(); ++i) {
        const TVCardPhoneNumber& p = *Card.GetPhoneNumber(i);
        QString v = p.Number.trimmed();
        // The number may come as a URI; the field keeps only what follows the four characters of
        // the scheme.
        if (v.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) v = v.mid(4);
        place({QStringLiteral("TEL"), p.FieldPrefix, VCardBitNames(p.PhoneAttributes, VCardPhoneAttributeNames)},
              [&](qint32 id) { Contact.SetFieldByID(id, v); });
    }
    for (qsizetype i = 0; i < Card.EMailAddressesCount(); ++i) {
        const TVCardEMailAddress& e = *Card.GetEMailAddress(i);
        QString v = e.Address.trimmed();
        if (v.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) v = v.mid(7);
        place({QStringLiteral("EMAIL"), e.FieldPrefix, VCardBitNames(e.EMailTypes, VCardEMailTypeNames)},
              [&](qint32 id) { Contact.SetFieldByID(id, v); });
    }
    for (qsizetype i = 0; i < Card.URLsCount(); ++i) {
        const TVCardURL& u = *Card.GetURL(i);
        QStringList types;
        // An utOther URL passes no types, so without a known group it takes the first free
        // ungrouped row, 14 before 26.
        if (u.URLType != utOther) types << QString::fromLatin1(VCardURLTypeNames[u.URLType]);
        // Some writers escape the colon of the scheme.
        const QString v = QString(u.URL).replace(QLatin1String("\\:"), QLatin1String(":")).trimmed();
        place({QStringLiteral("URL"), u.FieldPrefix, types}, [&](qint32 id) { Contact.SetFieldByID(id, v); });
    }
    // Collected first and placed after the loop over the free properties, so that X-VEXA-MESSENGER
    // and its two siblings get their own fields before other messengers fill the gaps.
    QStringList messengers;
    for (qsizetype i = 0; i < Card.IMsCount(); ++i) {
        const TVCardIM& im = *Card.GetIM(i);
        messengers << (im.Protocol.isEmpty() ? im.Value : im.Protocol + u':' + im.Value).trimmed();
    }
    for (qsizetype i = 0; i < Card.OtherFieldsCount(); ++i) {
        const TVCardField& p = *Card.GetOtherField(i);
        const QString& name = p.FieldName;
        if (name == u"X-VEXA-FIELD") {
            // A result of 0 means the contact's list has no such field, and the value is dropped.
            if (const qint32 id = VCardCustomTarget(Contact, p)) Contact.SetFieldByID(id, VCardText(p));
        } else if (VCardIsMessengerProperty(name)) {
            messengers << VCardText(p).trimmed();
        } else {
            for (const auto& f : VCardTextFields)
                if (name == QLatin1String(f.Name)) {
                    const QString v = VCardText(p);
                    if (!v.isEmpty()) Contact.SetFieldByID(f.idField, v);
                }
        }
    }
    // Each goes to the first empty field of the three: with 11 already filled, two messengers take
    // 12 and 13, and a third finds no place and is left out.
    for (const QString& m : messengers)
        for (const qint32 id : {11, 12, 13})
            if (Contact.GetFieldByID(id).isEmpty()) {
                Contact.SetFieldByID(id, m);
                break;
            }
    // Must come before the comparison below, which composes a name from fields 1 and 2.
    if (!hasName && !fn.isEmpty()) Contact.SetFullName(fn);
    // A display name that differs from what the names would give is kept.
    if (!fn.isEmpty()) {
        const QString composed = ComposeContactName(Contact.GetFieldByID(1), Contact.GetFieldByID(2));
        // Needs the company and the e-mails in place already. With first name "Ann", last name
        // "Lee" and the formatted name "Dr. Ann Lee", the text differs from all three sources and
        // goes to field 77, unless an X-VEXA-FIELD has filled that one.
        if (fn != composed && fn != Contact.GetFieldByID(21) && fn != VCardFirstEMail(Contact) &&
            Contact.GetFieldByID(77).isEmpty())
            Contact.SetFieldByID(77, fn);
    }
    QStringList categories;
    for (const QString& c : Card.Categories.split(u',', Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty()) categories << c.trimmed();
    // A card without categories leaves the contact's tags untouched.
    if (!categories.isEmpty()) Contact.SetTags(categories.join(u','));
}

void VCardToGroup(const TCDContact& Card, TContactGroup& Group, const TCDContactList& /*Book*/,
                  const TSyncInfoList& /*GroupPairs*/, const TSyncInfoList& /*ContactPairs*/,
                  const TVCardMappingOptions& /*Options*/) {
    // Only the group's name is taken from the card, into field 80, the one VCardJoinCategoryGroups
    // finds groups by.
    Group.SetFieldByID(80, Card.FormattedName);
}

void GroupToVCard(TContactGroup& Group, TCDContact& Card, const TCDContactList& /*Book*/,
                  const TSyncInfoList& /*GroupPairs*/, const TSyncInfoList& /*ContactPairs*/,
                  const TVCardMappingOptions& /*Options*/) {
    Card.FormattedName = Group.GetFieldByID(80);
    // Comes after the name is set, so that the stored card includes it.
    Card.Store(true);
}
