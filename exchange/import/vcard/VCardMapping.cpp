#include "exchange/import/vcard/VCardMapping.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactNames.h"
#include "core/items/ItemHelpers.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/Picture.h"
#include "exchange/import/vcard/VCardContact.h"

#include <QSet>
#include <array>

namespace {

// A typed property (TEL, EMAIL, URL, ADR) of one field or address block.
// Types: the TYPE values written; the reader matches a property by its
// group and the types that tell fields apart (PREF, VOICE, INTERNET and the
// like tell nothing).
struct TVCardTypedField {
    qint32 idField;
    const char* Name;
    const char* Group;
    const char* Types;
};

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
    static const QSet<qint32> mapped = [] {
        QSet<qint32> s{1, 2, 16, 17, 19, 21, 37, 77, 15, 60, 99};
        for (const auto& f : VCardTypedFields) {
            if (!f.Name) continue;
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
    return QString::fromLatin1(Types).split(u',', Qt::SkipEmptyParts);
}

// The types that tell fields apart.
QSet<QString> VCardKeyTypes(const QStringList& Types) {
    static const QSet<QString> neutral{QStringLiteral("PREF"),  QStringLiteral("VOICE"), QStringLiteral("INTERNET"),
                                       QStringLiteral("MSG"),   QStringLiteral("X400"),  QStringLiteral("POSTAL"),
                                       QStringLiteral("PARCEL"), QStringLiteral("DOM"),   QStringLiteral("INTL"),
                                       QStringLiteral("TEXT")};
    QSet<QString> key;
    for (const QString& t : Types)
        if (!neutral.contains(t)) key.insert(t);
    return key;
}

QString VCardDateText(TDateTime Date) {
    int y, m, d;
    Date.DecodeDate(y, m, d);
    return QStringLiteral("%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
}

// "yyyy-mm-dd", "yyyymmdd", "--mmdd" or "--mm-dd", a time part ignored; 0 when none.
TDateTime VCardParseDate(const QString& Text) {
    QString t = Text.trimmed();
    const qsizetype tPos = t.indexOf(u'T', 0, Qt::CaseInsensitive);
    if (tPos >= 0) t.truncate(tPos);
    int y = 1900;
    if (t.startsWith(QLatin1String("--"))) {
        t = t.mid(2);
    } else {
        t.remove(u'-');
        if (t.size() != 8) return TDateTime(0);
        bool ok = false;
        y = t.left(4).toInt(&ok);
        if (!ok) return TDateTime(0);
        t = t.mid(4);
    }
    t.remove(u'-');
    if (t.size() != 4) return TDateTime(0);
    bool okM = false, okD = false;
    const int m = t.left(2).toInt(&okM), d = t.mid(2).toInt(&okD);
    TDateTime result;
    if (!okM || !okD || !TDateTime::TryEncodeDate(y, m, d, result)) return TDateTime(0);
    return result;
}

void VCardWriteDate(TContact& Contact, TCDContact& Card, qint32 idField, const QString& Name) {
    const TDateTime date = StrToContactDate(Contact.GetFieldByID(idField));
    if (!date.IsEmpty()) Card.Add(Name, VCardDateText(date));
}

void VCardWriteTyped(TContact& Contact, TCDContact& Card, const TVCardTypedField& Field) {
    const QString name = QString::fromLatin1(Field.Name);
    TVCardProperty* p = nullptr;
    if (name == u"ADR") {
        QStringList parts;
        bool any = false;
        for (int k = 0; k < 5; ++k) {
            parts << Contact.GetFieldByID(Field.idField + k);
            any = any || !parts.back().isEmpty();
        }
        if (!any) return;
        // Post office box, extended address, street, city, region, postal code, country.
        p = &Card.AddStructured(name, {QString(), QString(), parts[0], parts[1], parts[3], parts[2], parts[4]});
    } else {
        const QString value = Contact.GetFieldByID(Field.idField);
        if (value.isEmpty()) return;
        // A URL is a URI, not a text value: written as it is, without line breaks.
        if (name == u"URL") p = &Card.Add(name, QString(value).replace(u'\r', u' ').replace(u'\n', u' '));
        else p = &Card.AddText(name, value);
    }
    p->Group = QString::fromLatin1(Field.Group);
    const QStringList types = VCardTypeList(Field.Types);
    if (!types.isEmpty()) p->SetParam(QStringLiteral("TYPE"), types);
}

void VCardWritePicture(TContact& Contact, TCDContact& Card) {
    if (!Contact.HasPicture() && !Contact.PictureChanged()) return;
    TPicture* picture = nullptr;
    try {
        picture = Contact.GetPicture();
    } catch (const EPictureError&) {
        LogDiagnosticLine(QStringLiteral("vCard"), QStringLiteral("The picture of contact %1 does not decode").arg(Contact.idItem()));
        return;
    }
    if (!picture || !picture->HasGraphic()) return;
    TVCardProperty& p = Card.Add(QStringLiteral("PHOTO"), QString());
    p.Binary = picture->FileData();
    p.HasBinary = true;
    QString format = QString::fromLatin1(picture->Format());
    if (format != u"PNG" && format != u"BMP" && format != u"GIF") format = QStringLiteral("JPEG");
    p.SetParam(QStringLiteral("ENCODING"), {QStringLiteral("b")});
    p.SetParam(QStringLiteral("TYPE"), {format});
}

QString VCardFirstEMail(TContact& Contact) {
    for (const qint32 id : {5, 25, 33, 61, 62}) {
        const QString v = Contact.GetFieldByID(id);
        if (!v.isEmpty()) return v;
    }
    return QString();
}

// The field a typed property goes to: the one of its group and types, else
// one whose types it has, else the first of its kind still empty; -1 when
// every field of that kind is taken.
qsizetype VCardTypedTarget(const TVCardProperty& Property, const std::vector<bool>& Taken) {
    const QSet<QString> key = VCardKeyTypes(Property.Types());
    qsizetype subset = -1, superset = -1, any = -1;
    for (size_t i = 0; i < VCardTypedFields.size(); ++i) {
        const TVCardTypedField& f = VCardTypedFields[i];
        if (Taken[i] || Property.Name != QLatin1String(f.Name)) continue;
        const QSet<QString> fieldKey = VCardKeyTypes(VCardTypeList(f.Types));
        const QString group = QString::fromLatin1(f.Group);
        if (group == Property.Group && fieldKey == key) return qsizetype(i);
        if (group.isEmpty() && subset < 0 && !fieldKey.isEmpty() && key.contains(fieldKey)) subset = qsizetype(i);
        if (group.isEmpty() && superset < 0 && !key.isEmpty() && fieldKey.contains(key)) superset = qsizetype(i);
        if (any < 0) any = qsizetype(i);
    }
    return subset >= 0 ? subset : superset >= 0 ? superset : any;
}

// The field of a custom property: by its definition's name, else by its
// identifier when that is a built-in field; 0 when the list has none.
qint32 VCardCustomTarget(TContact& Contact, const TVCardProperty& Property) {
    const TContactFieldList& fields = Contact.GetList().Fields();
    // Parameter values cannot hold double quotes: names compare without them.
    const auto sameName = [](const TContactField* Field, const QString& Name) {
        return Field && QString(Field->GetName()).remove(u'"').compare(Name, Qt::CaseInsensitive) == 0;
    };
    const QString name = Property.Param(QStringLiteral("X-NAME"));
    bool ok = false;
    const qint32 id = Property.Param(QStringLiteral("X-ID")).toInt(&ok);
    if (!name.isEmpty()) {
        if (ok && sameName(fields.FindField(id), name)) return id;
        for (qsizetype i = 0; i < fields.Count(); ++i)
            if (sameName(fields.Get(i), name)) return fields.Get(i)->idField();
    }
    if (ok && id > 0 && id < 1000 && fields.FindField(id) && !VCardFieldIsMapped(id)) return id;
    return 0;
}

bool VCardIsMessengerProperty(const QString& Name) {
    static const QSet<QString> names{QStringLiteral("IMPP"),     QStringLiteral("X-AIM"),   QStringLiteral("X-ICQ"),
                                     QStringLiteral("X-JABBER"), QStringLiteral("X-MSN"),   QStringLiteral("X-YAHOO"),
                                     QStringLiteral("X-SKYPE"),  QStringLiteral("X-GADUGADU"), QStringLiteral("X-QQ")};
    return names.contains(Name);
}

void VCardReadPicture(const TVCardProperty& Property, TContact& Contact) {
    if (!Property.HasBinary) return;
    TPicture picture;
    try {
        picture.LoadFromData(Property.Binary);
        Contact.SetPicture(&picture);
    } catch (const EPictureError&) {
        LogDiagnosticLine(QStringLiteral("vCard"), QStringLiteral("SetPictureError"));
    }
}

} // namespace

void ContactToVCard(TContact& Contact, TCDContact& Card) {
    const QString first = Contact.GetFieldByID(1), last = Contact.GetFieldByID(2);
    Card.AddStructured(QStringLiteral("N"), {last, first, Contact.GetFieldByID(16), Contact.GetFieldByID(17),
                                             Contact.GetFieldByID(19)});
    QString fn = Contact.GetFieldByID(77);
    if (fn.isEmpty()) fn = Contact.Subject();
    if (fn.isEmpty()) fn = Contact.GetFieldByID(21);
    if (fn.isEmpty()) fn = VCardFirstEMail(Contact);
    Card.AddText(QStringLiteral("FN"), fn);
    const QString company = Contact.GetFieldByID(21), department = Contact.GetFieldByID(37);
    if (!company.isEmpty() || !department.isEmpty()) {
        if (department.isEmpty()) Card.AddStructured(QStringLiteral("ORG"), {company});
        else Card.AddStructured(QStringLiteral("ORG"), {company, department});
    }
    for (const auto& f : VCardTextFields) {
        const QString v = Contact.GetFieldByID(f.idField);
        if (!v.isEmpty()) Card.AddText(QString::fromLatin1(f.Name), v);
    }
    for (const auto& f : VCardTypedFields)
        if (f.Name) VCardWriteTyped(Contact, Card, f);
    VCardWriteDate(Contact, Card, 15, QStringLiteral("BDAY"));
    VCardWriteDate(Contact, Card, 60, QStringLiteral("X-ANNIVERSARY"));
    const QString notes = Contact.GetFieldByID(99);
    if (!notes.isEmpty()) Card.AddText(QStringLiteral("NOTE"), notes);
    const QString tags = Contact.GetTags();
    if (!tags.isEmpty()) {
        QStringList items;
        for (const QString& t : tags.split(u',', Qt::SkipEmptyParts)) items << EscapeVCardText(t.trimmed());
        Card.Add(QStringLiteral("CATEGORIES"), items.join(u','));
    }
    // Every other field with a value, built-in or custom, by its definition.
    const TContactFieldList& fields = Contact.GetList().Fields();
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const TContactField* field = fields.Get(i);
        const qint32 id = field->idField();
        if (VCardFieldIsMapped(id) || (id >= 90 && id <= 99)) continue;
        const QString v = Contact.GetField(i);
        if (v.isEmpty()) continue;
        TVCardProperty& p = Card.AddText(QStringLiteral("X-VEXA-FIELD"), v);
        p.SetParam(QStringLiteral("X-ID"), {QString::number(id)});
        p.SetParam(QStringLiteral("X-NAME"), {field->GetName()});
    }
    VCardWritePicture(Contact, Card);
    Card.Add(QStringLiteral("UID"), QString::number(Contact.idItem()));
}

void VCardToContact(const TCDContact& Card, TContact& Contact) {
    std::vector<bool> taken(VCardTypedFields.size(), false);
    QString fn;
    bool hasName = false;
    QStringList messengers;
    QStringList categories;
    for (const TVCardProperty& p : Card.Properties()) {
        const QString& name = p.Name;
        if (name == u"N") {
            const QStringList c = p.Components();
            const int ids[] = {2, 1, 16, 17, 19};
            for (int k = 0; k < 5; ++k) {
                const QString v = c.value(k).trimmed();
                if (!v.isEmpty()) {
                    Contact.SetFieldByID(ids[k], v);
                    if (k < 2) hasName = true;
                }
            }
        } else if (name == u"FN") {
            fn = p.Text().trimmed();
        } else if (name == u"ORG") {
            const QStringList c = p.Components();
            if (!c.value(0).isEmpty()) Contact.SetFieldByID(21, c.value(0));
            const QStringList rest = c.mid(1);
            const QString department = rest.join(QStringLiteral(", ")).trimmed();
            if (!department.isEmpty() && department != u",") Contact.SetFieldByID(37, department);
        } else if (name == u"BDAY" || name == u"X-ANNIVERSARY" || name == u"ANNIVERSARY") {
            const TDateTime date = VCardParseDate(p.Text());
            if (!date.IsEmpty()) Contact.SetFieldByID(name == u"BDAY" ? 15 : 60, ContactDateToStr(date));
        } else if (name == u"NOTE") {
            Contact.SetFieldByID(99, p.Text());
        } else if (name == u"CATEGORIES") {
            categories += p.ListItems();
        } else if (name == u"PHOTO") {
            VCardReadPicture(p, Contact);
        } else if (name == u"X-VEXA-FIELD") {
            if (const qint32 id = VCardCustomTarget(Contact, p)) Contact.SetFieldByID(id, p.Text());
        } else if (name == u"TEL" || name == u"EMAIL" || name == u"URL" || name == u"ADR") {
            const qsizetype at = VCardTypedTarget(p, taken);
            if (at < 0) continue;
            taken[size_t(at)] = true;
            const TVCardTypedField& f = VCardTypedFields[size_t(at)];
            if (name == u"ADR") {
                const QStringList c = p.Components();
                // The post office box and extended address go before the street.
                QString street = c.value(2);
                for (const QString& extra : {c.value(1), c.value(0)})
                    if (!extra.trimmed().isEmpty()) street = street.isEmpty() ? extra : extra + u'\n' + street;
                const QString values[] = {street, c.value(3), c.value(5), c.value(4), c.value(6)};
                for (int k = 0; k < 5; ++k)
                    if (!values[k].isEmpty()) Contact.SetFieldByID(f.idField + k, values[k]);
            } else {
                QString v = p.Text().trimmed();
                if (name == u"EMAIL" && v.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) v = v.mid(7);
                if (name == u"TEL" && v.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) v = v.mid(4);
                Contact.SetFieldByID(f.idField, v);
            }
        } else if (VCardIsMessengerProperty(name)) {
            messengers << p.Text().trimmed();
        } else {
            for (const auto& f : VCardTextFields)
                if (name == QLatin1String(f.Name)) {
                    // NICKNAME may list several; the field keeps them as a list.
                    const QString v = name == u"NICKNAME" ? p.ListItems().join(QStringLiteral(", ")) : p.Text();
                    if (!v.isEmpty()) Contact.SetFieldByID(f.idField, v);
                }
        }
    }
    for (const QString& m : messengers)
        for (const qint32 id : {11, 12, 13})
            if (Contact.GetFieldByID(id).isEmpty()) {
                Contact.SetFieldByID(id, m);
                break;
            }
    if (!hasName && !fn.isEmpty()) Contact.SetFullName(fn);
    // A display name that differs from what the names would give is kept.
    if (!fn.isEmpty()) {
        const QString composed = ComposeContactName(Contact.GetFieldByID(1), Contact.GetFieldByID(2));
        if (fn != composed && fn != Contact.GetFieldByID(21) && fn != VCardFirstEMail(Contact) &&
            Contact.GetFieldByID(77).isEmpty())
            Contact.SetFieldByID(77, fn);
    }
    if (!categories.isEmpty()) Contact.SetTags(categories.join(u','));
}
