/*
 * Turns contacts and contact groups into vCards and back, filling the card or item its caller
 * passes in. Two slot tables pair built-in fields with card properties, and the writing and
 * reading methods walk them in the same order. After the slots come notes and flags, then custom
 * fields and date reminders, whose ids are translated through the pairings set on the mapping
 * object. Custom field writing also removes properties that no longer have a field, so whatever it
 * deletes must be added after it. Links found in texts and items are kept in the shared link list
 * under the card's id.
 */
#include "sync/davsync/ContactMapping.h"

#include "core/db/DB.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/Hashes.h"
#include "core/utils/Picture.h"
#include "core/formats/VCardSlots.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/EventMapping.h"
#include "sync/davsync/WDLinks.h"

#include <QDate>
#include <QSet>
#include <cmath>

namespace CloudContacts {

namespace {

// Kinds without a case of their own in the slot switches fall to a default branch that
// dereferences CardText. A new kind therefore needs either a case in the writing and reading
// switches or a string member in CardText.
enum TSlotKind {
    skFirstName, skLastName, skPhone, skPrefixedPhone, skEMail, skPrefixedEMail, skAddress, skOtherAddress,
    skURL, skPrefixedURL, skIM, skOtherNames, skNickNames, skOrganization, skTitle, skDivisions, skOther,
    skBirthday, skAnniversary, skNotes
};

// One row of a field table: the field and its counterpart on the card.
struct TFieldSlot {
    // For the address kinds this is the first of five consecutive ids: 6 covers 6 to 10, which is
    // why the next contact slot is 11.
    qint32 idField;
    TSlotKind Kind;
    unsigned A = 0, B = 0; // phone Required/Excluded, e-mail/address/URL type, IM service
    const char* Text = nullptr; // group or property name
};

// Turns a list of attributes into a bit set, one bit per enumerator value, so that phone
// conditions fit into the constant tables. An attribute with value 3, for example, contributes 8.
constexpr unsigned Bits(std::initializer_list<TVCardPhoneAttribute> Members) {
    unsigned b = 0;
    for (auto m : Members) b |= 1u << unsigned(m);
    return b;
}

// In ascending field order: a setter drops later duplicates of its selection.
const TFieldSlot ContactSlots[] = {
    {1, skFirstName},
    {2, skLastName},
    {3, skPhone, Bits({tpaCellular}), Bits({tpaWork, tpaiPhone})},
    {4, skPhone, Bits({tpaHome}), Bits({tpaFax, tpaCellular})},
    {5, skEMail, ematHome},
    {6, skAddress, tatHome},
    {11, skIM, imstICQ},
    {12, skIM, imstMSN},
    {13, skIM, imstAIM},
    {14, skPrefixedURL, 0, 0, "X-VEXA"},
    {15, skBirthday},
    {16, skOtherNames},
    {17, skOther, 0, 0, "X-VEXA-MAIDENNAME"},
    {18, skPrefixedEMail, 0, 0, "X-VEXA-MOBILE"},
    {19, skNickNames},
    {21, skOrganization},
    {22, skTitle},
    {23, skPhone, Bits({tpaWork, tpaFax}), 0},
    {24, skPhone, Bits({tpaWork}), Bits({tpaFax, tpaCellular})},
    {25, skEMail, ematWork},
    {26, skURL, utWork},
    {27, skAddress, tatWork},
    {32, skPhone, Bits({tpaWork, tpaCellular}), Bits({tpaFax})},
    {33, skIM, imstYahoo},
    {34, skIM, imstGaduGadu},
    {35, skIM, imstJabber},
    {36, skIM, imstSkype},
    {37, skDivisions},
    {38, skPhone, Bits({tpaHome, tpaFax}), 0},
    {39, skPhone, Bits({tpaCar}), 0},
    {40, skPrefixedPhone, 0, 0, "X-VEXA-RADIO"},
    {41, skPrefixedPhone, 0, 0, "X-VEXA-HOME2"},
    {42, skPhone, Bits({tpaPager}), 0},
    {43, skOther, 0, 0, "X-VEXA-OFFICELOCATION"},
    {44, skOtherAddress, tatOther},
    {49, skEMail, ematOther},
    // The fax of field 58 shares the group: a voice number of 50 is no fax.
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
    {61, skIM, imstFacebook},
    {62, skIM, imstTwitter},
    {63, skOther, 0, 0, "X-VEXA-LINKEDIN"},
    {99, skNotes},
};

// The group's name, field 80, has no row here: both directions copy it straight to and from the
// card's FormattedName.
const TFieldSlot GroupSlots[] = {
    {81, skPhone, Bits({tpaHome}), Bits({tpaFax, tpaCellular})},
    {82, skPhone, Bits({tpaHome, tpaFax}), 0},
    {83, skEMail, ematHome},
    {84, skURL, utHome},
    {85, skAddress, tatHome},
    {99, skNotes},
};

// Property group of custom field values; the property name is the field's remote id. It is also
// the common beginning of the two groups below, which the clean-up in CustomFieldsToVCard uses to
// find the properties of all three with one test.
const QString OwnGroup = QStringLiteral("X-VEXA");
// Holds custom text fields as HTML, again named by remote field id.
const QString HTMLGroup = QStringLiteral("X-VEXA-HTML");
// Holds the reminders of date fields. Unlike the two groups above, it also carries the built-in
// ids 15 and 60.
const QString ReminderGroup = QStringLiteral("X-VEXA-REMINDER");
const QString MemberName = QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER");
// A second copy of the anniversary as a whole day number. The reader turns to it only when the
// card's own Anniversary is zero.
const QString Anniversary = QStringLiteral("X-VEXA-ANNIVERSARY");

QString SlotText(const TFieldSlot& S) { return QString::fromLatin1(S.Text); }

// Gives a pointer into the card itself, so the same function serves reading and writing. Null
// means the kind has no plain text member and must be handled by its own case.
QString* CardText(TCDContact& Card, TSlotKind Kind) {
    switch (Kind) {
    case skFirstName: return &Card.FirstName;
    case skLastName: return &Card.LastName;
    case skOtherNames: return &Card.OtherNames;
    case skNickNames: return &Card.NickNames;
    case skOrganization: return &Card.Organization;
    case skTitle: return &Card.Title;
    case skDivisions: return &Card.Divisions;
    case skNotes: return &Card.Notes;
    default: return nullptr;
    }
}

// Zero stands for "no date" and becomes an empty text, the counterpart of ContactDate returning
// zero for one.
QString DateText(TDateTime Date) { return Date.Value() == 0 ? QString() : ContactDateToStr(Date); }

// A date field's value: the program's own form (the short date format with
// a four-digit year, the month as a number or a name) read directly and
// checked by writing it back; any other text through the general reader.
TDateTime ContactDate(const QString& Text) {
    if (Text.isEmpty()) return TDateTime(0);
    const auto fs = FormatSettings();
    // The format's parts in order, and its month names, made once per format and thread.
    struct TShape {
        QString Format;
        char16_t Order[3] = {0, 0, 0};
        int Parts = 0;
        bool Named = false;
        QString Names[12];
    };
    thread_local TShape shape;
    // The shape is rebuilt when the short date format changes. An empty format is analysed on each
    // call and leaves Parts at 0, so such texts go to the general reader.
    if (shape.Format != fs->ShortDateFormat || shape.Format.isEmpty()) {
        shape = TShape();
        shape.Format = fs->ShortDateFormat;
        const QString& f = shape.Format;
        // Walks the format in runs of equal letters. "dd.mm.yyyy" gives the runs dd, ".", mm, "."
        // and yyyy, hence the order d, m, y and three parts.
        for (qsizetype i = 0; i < f.size();) {
            const QChar l = f[i].toLower();
            qsizetype run = 1;
            while (i + run < f.size() && f[i + run].toLower() == l) ++run;
            if ((l == u'd' || l == u'm' || l == u'y') && shape.Parts < 3) {
                shape.Order[shape.Parts++] = l.unicode();
                // Three or more m mean a month name. The twelve names are produced with this very
                // run of the format, so short and long names each match their own form; year 2000
                // and day 1 only serve to make a valid date.
                if (l == u'm' && run >= 3) {
                    shape.Named = true;
                    for (int m = 1; m <= 12; ++m)
                        shape.Names[m - 1] = FormatDateTime(f.mid(i, run), TDateTime::EncodeDate(2000, m, 1), *fs);
                }
            }
            i += run;
        }
    }
    // The numbers and the first word of the text.
    int numbers[3] = {0, 0, 0}, digits[3] = {0, 0, 0}, count = 0;
    QString word;
    bool plain = true;
    for (qsizetype i = 0; i < Text.size() && plain;) {
        const QChar c = Text[i];
        if (c >= u'0' && c <= u'9') {
            // A fourth number ends the attempt here. Clearing plain also keeps the inner loop from
            // running, so the three-element arrays are not indexed past their end.
            if (count == 3) plain = false;
            for (; plain && i < Text.size() && Text[i] >= u'0' && Text[i] <= u'9'; ++i) {
                // More than four digits cannot be a day, month or year; stopping here also keeps
                // the value far from overflowing.
                if (++digits[count] > 4) plain = false;
                numbers[count] = numbers[count] * 10 + (Text[i].unicode() - u'0');
            }
            ++count;
        } else if (c.isLetter()) {
            // A dot that follows letters belongs to the word, because abbreviated month names may
            // carry one. Only the first word is kept, later ones are passed over.
            const qsizetype from = i;
            while (i < Text.size() && (Text[i].isLetter() || Text[i] == u'.')) ++i;
            if (word.isEmpty()) word = Text.mid(from, i - from);
        } else {
            ++i;
        }
    }
    if (plain && shape.Parts == 3) {
        int day = 0, month = 0, year = 0, yearDigits = 0, next = 0;
        for (int k = 0; k < 3; ++k) {
            if (shape.Order[k] == u'm' && shape.Named) {
                // The word is compared as it stands and once more without a final dot, so "Jan."
                // also finds a name held as "Jan". No match leaves month at 0, which the validity
                // check below rejects.
                for (int m = 0; m < 12 && !month; ++m)
                    if (shape.Names[m] == word || shape.Names[m] == word.chopped(word.endsWith(u'.') ? 1 : 0))
                        month = m + 1;
                // A named month uses up no number: for "5 March 2024" the two numbers still go to
                // day and year.
                continue;
            }
            if (next >= count) break;
            const int n = numbers[next], d = digits[next];
            ++next;
            if (shape.Order[k] == u'd') day = n;
            else if (shape.Order[k] == u'm') month = n;
            else {
                year = n;
                yearDigits = d;
            }
        }
        // Numbers left over, a year not written with four digits, or an impossible day such as 31
        // April send the text to the general reader.
        if (next == count && yearDigits == 4 && QDate::isValid(year, month, day)) {
            const TDateTime date = TDateTime::EncodeDate(year, month, day);
            // The numbers alone do not prove the layout, since separators and padding were ignored
            // above. Only a text that is written back identically is accepted as the program's own
            // form.
            if (ContactDateToStr(date) == Text) return date;
        }
    }
    return StrToContactDate(Text);
}

// A date field set only when its text differs: the item checks every date it is given.
void SetDateField(TContact& Item, qint32 idField, const QString& Text) {
    if (Item.GetFieldByID(idField) != Text) Item.SetFieldByID(idField, Text);
}

// The positive decimal number of a TEL or EMAIL group "X-VEXA-" + n; 0 for any other group.
qint64 CustomGroupNumber(const QString& Prefix) {
    // The prefix is seven characters long, hence mid(7): "X-VEXA-1203" gives 1203, while a
    // built-in group such as "X-VEXA-HOME2" is no number and gives 0. Callers take 0 as "not a
    // custom field".
    if (!Prefix.startsWith(QLatin1String("X-VEXA-"))) return 0;
    bool ok = false;
    const qint64 n = Prefix.mid(7).toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

// Copies one built-in field to its place on the card. An empty field is passed on as well, so that
// a value deleted in the program does not simply stay on the card.
void WriteSlot(const TFieldSlot& S, TContact& Item, TCDContact& Card) {
    const QString v = Item.GetFieldByID(S.idField);
    switch (S.Kind) {
    case skPhone: SetPhone(Card, TVCardPhoneAttributes(S.A), TVCardPhoneAttributes(S.B), v); break;
    case skPrefixedPhone: SetPrefixedPhone(Card, SlotText(S), TVCardPhoneAttributes(S.A), v, TVCardPhoneAttributes(S.B)); break;
    case skEMail: SetEMail(Card, TVCardEMailType(S.A), v); break;
    case skPrefixedEMail: SetPrefixedEMail(Card, SlotText(S), v); break;
    // For addresses v holds just the street; FieldsToAddress reads the five fields itself,
    // starting at idField.
    case skAddress: FieldsToAddress(Item, Card, TVCardAddressAttribute(S.A), S.idField); break;
    case skOtherAddress: FieldsToAddress(Item, Card, tatOther, S.idField); break;
    case skURL: SetURLOfType(Card, TVCardURLType(S.A), v); break;
    case skPrefixedURL: SetPrefixedURL(Card, SlotText(S), v); break;
    case skIM: SetIMValue(Card, TVCardOCIMServiseType(S.A), v); break;
    case skOther: Card.SetOtherValue(SlotText(S), v); break;
    case skBirthday: Card.BirthDay = ContactDate(v); break;
    case skAnniversary: {
        const TDateTime d = ContactDate(v);
        Card.Anniversary = d;
        // Written beside the vCard anniversary as a whole day: a value of 45000.25 is floored to
        // 45000 and goes out as "45000".
        Card.SetOtherValue(Anniversary, CloudSync::Int64TextIfNotDefault(qint64(std::floor(d.Value())), 0));
        break;
    }
    default: *CardText(Card, S.Kind) = v; break;
    }
}

} // namespace

// Fills five consecutive fields from one address, in the order street, city, region, postal code,
// country. A negative Index means the card has no such address and empties the five fields, so an
// address removed on the server disappears here too.
void AddressToFields(const TCDContact& Card, TContact& Item, qsizetype Index, qint32 FirstField) {
    const TVCardAddress* a = Index >= 0 ? Card.GetAddress(Index) : nullptr;
    Item.SetFieldByID(FirstField, a ? a->StreetAddress : QString());
    Item.SetFieldByID(FirstField + 1, a ? a->City : QString());
    Item.SetFieldByID(FirstField + 2, a ? a->Region : QString());
    Item.SetFieldByID(FirstField + 3, a ? a->PostalCode : QString());
    Item.SetFieldByID(FirstField + 4, a ? a->Country : QString());
}

// The reverse of AddressToFields. It changes the first address of the type in place, so parts of
// it that have no field here are kept, and it removes further ones of the same type.
void FieldsToAddress(TContact& Item, TCDContact& Card, TVCardAddressAttribute Attribute, qint32 FirstField) {
    QString v[5];
    bool any = false;
    for (int k = 0; k < 5; ++k) {
        v[k] = Item.GetFieldByID(FirstField + k);
        any = any || !v[k].isEmpty();
    }
    // Addresses with a property group of their own do not count as duplicates and are never
    // deleted here.
    const auto matches = [&](qsizetype i) {
        const TVCardAddress* a = Card.GetAddress(i);
        return (a->AddressAttributes & VCardBit(Attribute)) != 0 && a->FieldPrefix.isEmpty();
    };
    if (!any) {
        // Runs from the end because a deletion shifts the indexes behind it.
        for (qsizetype i = Card.AddressesCount() - 1; i >= 0; --i)
            if (matches(i)) Card.DeleteAddress(i);
        return;
    }
    const qsizetype first = IndexOfAddress(Card, Attribute);
    TVCardAddress* a = nullptr;
    if (first < 0) {
        a = Card.NewAddress();
        a->AddressAttributes = TVCardAddressAttributes(VCardBit(Attribute));
    } else {
        // Only entries behind the first are deleted, so the index in first still names the same
        // address afterwards.
        for (qsizetype i = Card.AddressesCount() - 1; i > first; --i)
            if (matches(i)) Card.DeleteAddress(i);
        a = Card.GetAddress(first);
    }
    a->StreetAddress = v[0];
    a->City = v[1];
    a->Region = v[2];
    a->PostalCode = v[3];
    a->Country = v[4];
}

// Joins items with semicolons and quotes those that contain a space, a control character, a
// semicolon or a quote, doubling inner quotes: the item a;"b" becomes "a;""b""". An empty item
// stays as an empty place, because the reader finds the items by position.
QString JoinReminderItems(const QStringList& Items) {
    QStringList out;
    for (const QString& item : Items) {
        bool quote = false;
        for (const QChar c : item)
            if (c == u' ' || c.unicode() < 32 || c == u';' || c == u'"') {
                quote = true;
                break;
            }
        out << (quote ? u'"' + QString(item).replace(u'"', QLatin1String("\"\"")) + u'"' : item);
    }
    return out.join(u';');
}

// Undoes JoinReminderItems: 3;1;"a;b" gives 3, 1 and a;b. An empty text gives one empty item, and
// an unclosed quote takes the rest of the text into its item instead of failing.
QStringList SplitReminderItems(const QString& Text) {
    QStringList items;
    QString current;
    bool quoted = false, inItem = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (quoted) {
            if (c == u'"') {
                // Two quotes in a row inside a quoted item stand for one; the second is skipped so
                // that it does not close the item.
                if (i + 1 < Text.size() && Text[i + 1] == u'"') {
                    current += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u';') {
            items << current;
            current.clear();
            // After a separator a quote may open an item again; without this reset only the first
            // item could be quoted.
            inItem = false;
        } else if (c == u'"' && !inItem) {
            // A quote opens quoting only as the first character of an item. Further in, as in a"b,
            // it is kept as an ordinary character.
            quoted = true;
            inItem = true;
        } else {
            current += c;
            inItem = true;
        }
    }
    // The last item has no separator behind it and is added here, even when empty, so "a;" gives
    // two items.
    items << current;
    return items;
}

// Returns the first match, or null. Group and name are compared without regard to case, and the
// field stays the card's own: the pointer is of no use once the field is deleted.
TVCardField* FindGroupedField(const TCDContact& Card, const QString& Group, const QString& Name) {
    for (qsizetype i = 0; i < Card.OtherFieldsCount(); ++i) {
        TVCardField* f = Card.GetOtherField(i);
        if (f->FieldPrefix.compare(Group, Qt::CaseInsensitive) == 0 && f->FieldName.compare(Name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return nullptr;
}

// Leaves exactly one property of this group and name holding Value, or none when Value is empty.
void SetGroupedValue(TCDContact& Card, const QString& Group, const QString& Name, const QString& Value) {
    TVCardField* f = FindGroupedField(Card, Group, Name);
    if (Value.isEmpty()) {
        // Every copy goes: a damaged card may hold the property twice.
        while (f) {
            Card.DeleteOtherField(f);
            // The deleted field's pointer must not be used again, so the search starts over until
            // it finds nothing.
            f = FindGroupedField(Card, Group, Name);
        }
        return;
    }
    if (!f) f = Card.NewOtherField(Group + u'.' + Name + u':');
    // The card keeps the value as parts split at semicolons, including those inside quotes.
    // Readers have to join the parts with semicolons again before they interpret the text.
    f->SetValues(Value.split(u';'));
    // Later copies of a damaged card go: the first one holds the value.
    for (qsizetype i = Card.OtherFieldsCount() - 1; i >= 0; --i) {
        TVCardField* other = Card.GetOtherField(i);
        // Since f is the first match, copies can only stand behind it; reaching f from the end
        // finishes the search.
        if (other == f) break;
        if (other->FieldPrefix.compare(Group, Qt::CaseInsensitive) == 0 && other->FieldName.compare(Name, Qt::CaseInsensitive) == 0)
            Card.DeleteOtherField(i);
    }
}

// Only references are kept, so the database, the link list and the id list must outlive the
// mapping. The pairings and Log are set by the owner afterwards; while a pairing list is null, the
// ids that depend on it count as unknown.
TContactMapping::TContactMapping(TDB& DB, TWDLinkList& Links, QStringList& SyncIDs)
    : FDB(DB), FLinks(Links), FSyncIDs(SyncIDs) {}

// Built-in ids below 1000 are the same on both sides. Higher ones are looked up among the field
// pairings by their local id, and 0 tells the caller to leave the field out.
qint64 TContactMapping::RemoteFieldID(qint32 idLocal) const {
    if (idLocal < 1000) return idLocal;
    if (!FieldPairs) return 0;
    const qsizetype i = FieldPairs->IndexOfSyncInfo(qint64(idLocal), true);
    return i < 0 ? 0 : FieldPairs->Get(i)->idRecord();
}

// The way back, searching the pairings by remote id. It takes zero and negative numbers too, so a
// result of CustomGroupNumber can be passed in unchecked.
qint32 TContactMapping::LocalFieldID(qint64 idRemote) const {
    if (idRemote <= 0) return 0;
    if (idRemote < 1000) return qint32(idRemote);
    if (!FieldPairs) return 0;
    const qsizetype i = FieldPairs->IndexOfSyncInfo(idRemote, false);
    return i < 0 ? 0 : qint32(FieldPairs->Get(i)->idLocalRecord());
}

void TContactMapping::LogLine(const QString& Text) const {
    if (Log) Log(Text);
}

// --- Writing ---------------------------------------------------------------------------------

void TContactMapping::ContactToVCard(TContact& Contact, TCDContact& Card) {
    // Drops the links recorded for this card before the steps below record those of the present
    // content; otherwise links of deleted text would linger under the same id.
    FLinks.DeleteLinks(Card.ID());
    // Trimming removes the blank left when one of the names is missing. If both are empty the name
    // is empty too, and StoreCard then does not store the card.
    Card.FormattedName = (Contact.GetFieldByID(1) + u' ' + Contact.GetFieldByID(2)).trimmed();
    for (const TFieldSlot& s : ContactSlots) WriteSlot(s, Contact, Card);
    CommonToVCard(Contact, Card, false);
    // Called after the slots and the common properties, because it ends with a clean-up of the
    // program's own property groups.
    CustomFieldsToVCard(Contact, Card, false);
    if (!PictureToVCardPhoto(Contact, Card)) LogLine(QStringLiteral("SetPictureError  %1").arg(Card.ID()));
    Card.SetOtherValue(QStringLiteral("X-VEXA-TAGS"), Contact.GetTags());
    StoreCard(Contact, Card);
}

void TContactMapping::ContactGroupToVCard(TContactGroup& Group, TCDContact& Card) {
    FLinks.DeleteLinks(Card.ID());
    Card.FormattedName = Group.GetFieldByID(80);
    Card.SetOtherValue(QStringLiteral("X-ADDRESSBOOKSERVER-KIND"), QStringLiteral("group"));
    for (const TFieldSlot& s : GroupSlots) WriteSlot(s, Group, Card);
    CommonToVCard(Group, Card, true);
    QString parent;
    if (Group.GetidParent() != 0 && GroupPairs) {
        // The card names its parent by the parent's remote name, so the parent has to be paired
        // before its children are written. Without a pairing the value stays empty and the group
        // appears at the top.
        const qsizetype i = GroupPairs->IndexOfSyncInfo(Group.GetidParent(), true);
        if (i >= 0) parent = GroupPairs->Get(i)->IDStr();
    }
    Card.SetOtherValue(QStringLiteral("X-VEXA-IDPARENT"), CloudSync::TextIfNotDefault(parent, QString()));
    Card.SetOtherValue(QStringLiteral("X-VEXA-INDEX"), CloudSync::IntTextIfNotDefault(Group.Index(), 0));
    Card.SetOtherValue(QStringLiteral("X-VEXA-EXPANDED"), CloudSync::FlagText(Group.Expanded()));
    // This call also deletes the old member lines, so the loop below must come after it; in the
    // reverse order the new members would be lost.
    CustomFieldsToVCard(Group, Card, true);
    // Members: the pairs give each member's remote name, its uid the line.
    for (const QString& id : Group.GetContacts()) {
        if (!ContactPairs) break;
        const qsizetype i = ContactPairs->IndexOfSyncInfo(id.toLongLong(), true);
        if (i < 0) continue;
        QString uid = ContactPairs->Get(i)->IDStr();
        // The member line carries the remote name up to its first dot: "abc.vcf" becomes
        // "urn:uuid:abc". VCardToContactGroup appends ".vcf" again to find the contact.
        const qsizetype dot = uid.indexOf(u'.');
        if (dot >= 0) uid.truncate(dot);
        if (uid.isEmpty()) continue;
        Card.NewOtherField(MemberName + QStringLiteral(":urn:uuid:") + uid);
    }
    // A group has no photo.
    Card.SetOtherValue(QStringLiteral("X-VEXA-TAGS"), Group.GetTags());
    StoreCard(Group, Card);
}

void TContactMapping::StoreCard(TContact& Item, TCDContact& Card) {
    // A card without a name is never sent.
    if (Card.FormattedName.isEmpty()) return;
    Card.Store(true);
    CollectNonTextLinks(Item, Card.ID(), FLinks);
}

void TContactMapping::CommonToVCard(TContact& Item, TCDContact& Card, bool /*Group*/) {
    const QString id = Card.ID();
    const QString plain = Item.GetFieldByID(99);
    const QString html = Item.GetNotesHTML();
    // HTML notes travel only when they say more than the plain notes, which go through slot 99.
    // Otherwise the property is given an empty value.
    const bool same = html.isEmpty() || html == plain || html == PlainTextToHTML(plain);
    Card.SetOtherValue(QStringLiteral("X-VEXA-NOTESHTML"),
                       same ? QString() : CloudSync::TextIfNotDefault(FLinks.StoreURLToLinks(id, html), QString()));
    Card.SetOtherValue(QStringLiteral("X-VEXA-PRIVATE"), CloudSync::FlagText(Item.GetStatus() == isPrivate));
    Card.SetOtherValue(QStringLiteral("X-VEXA-READONLY"), CloudSync::FlagText(Item.GetStatusReadOnly()));
}

// Writes each enabled custom field in the form its type asks for and then deletes what belongs to
// no written field. Names are remote ids, so the pairings must be complete before this runs.
void TContactMapping::CustomFieldsToVCard(TContact& Item, TCDContact& Card, bool Group) {
    const TContactFieldList& fields = Item.GetList().Fields();
    QSet<QString> written;
    // The reminders of the built-in dates are named 15 and 60. Without these entries the clean-up
    // below would delete them right after they were written.
    if (!Group) written << QStringLiteral("15") << QStringLiteral("60");
    if (!Group) {
        FieldReminderToVCard(Item, 15, QStringLiteral("15"), Card);
        FieldReminderToVCard(Item, 60, QStringLiteral("60"), Card);
    }
    const QString id = Card.ID();
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const TContactField* f = fields.Get(i);
        if (f->idField() <= 999) continue;
        const qint64 remote = RemoteFieldID(f->idField());
        // An unpaired field has no name on the card. As it is not noted in written, an older
        // property of it goes in the clean-up.
        if (remote == 0) continue;
        const QString n = QString::number(remote);
        const QString prefix = QStringLiteral("X-VEXA-") + n;
        const TFieldType type = f->GetFieldType();
        const QString value = Item.GetField(i);
        if (type == ftPhone) {
            SetPrefixedPhone(Card, prefix, 0, value);
            // Skips the entry in written on purpose of the clean-up: if the field was text before,
            // its old property under the same number is removed.
            continue;
        }
        // A plain address becomes a real EMAIL line in the field's group. Other contents of an
        // internet field, such as a web address, are kept as a text property.
        if (type == ftInternet && IsPlainEmail(value)) {
            SetPrefixedEMail(Card, prefix, value);
            continue;
        }
        // A field that held an address before and now holds none.
        if (type == ftInternet) SetPrefixedEMail(Card, prefix, QString());
        if (type == ftText) {
            // Emptiness is judged by the plain value, because HTML may consist of markup without
            // text. Links in the HTML are taken over into the link list under the card's id.
            const QString html = Item.GetFieldHTML(i);
            SetGroupedValue(Card, HTMLGroup, n, value.isEmpty() ? QString() : FLinks.StoreURLToLinks(id, html));
        } else {
            SetGroupedValue(Card, OwnGroup, n, value);
        }
        written << n;
        if (!Group && type == ftDate) FieldReminderToVCard(Item, f->idField(), n, Card);
    }
    // What no written field accounts for goes: unpaired or removed definitions.
    for (qsizetype i = Card.OtherFieldsCount() - 1; i >= 0; --i) {
        const TVCardField* p = Card.GetOtherField(i);
        // The prefix test covers plain values, HTML and reminders alike, and all of them are named
        // by the bare field number that written holds.
        const bool own = p->FieldPrefix.startsWith(OwnGroup, Qt::CaseInsensitive) && !written.contains(p->FieldName);
        if (own || (Group && p->FieldName.compare(MemberName, Qt::CaseInsensitive) == 0)) Card.DeleteOtherField(i);
    }
    for (qsizetype i = Card.PhoneNumbersCount() - 1; i >= 0; --i) {
        const qint64 n = CustomGroupNumber(Card.GetPhoneNumber(i)->FieldPrefix);
        // Numbers below 1000 belong to built-in fields, which do not use numbered groups; higher
        // ones stay only while a local field is paired with them. Named groups such as
        // "X-VEXA-RADIO" give 0 and are not touched.
        if (n > 0 && (n < 1000 || LocalFieldID(n) == 0)) Card.DeletePhoneNumber(i);
    }
    for (qsizetype i = Card.EMailAddressesCount() - 1; i >= 0; --i) {
        const qint64 n = CustomGroupNumber(Card.GetEMailAddress(i)->FieldPrefix);
        if (n > 0 && (n < 1000 || LocalFieldID(n) == 0)) Card.DeleteEMailAddress(i);
    }
}

// Stores a reminder as its lead in whole days plus sound, message and program, not as a point in
// time. A missing date, an unstored contact or a zero reminder time removes the property.
void TContactMapping::FieldReminderToVCard(TContact& Contact, qint32 idField, const QString& Name, TCDContact& Card) {
    // A contact not yet stored has no reminder rows; without a date none counts.
    const QString text = Contact.GetFieldByID(idField);
    if (text.isEmpty() || !Contact.GetIsStored()) {
        SetGroupedValue(Card, ReminderGroup, Name, QString());
        return;
    }
    TContFieldReminder r(FDB, Contact.idItem(), idField);
    r.Load();
    const TDateTime time = r.Time();
    const TDateTime date = time.Value() == 0 ? TDateTime(0) : ContactDate(text);
    if (date.Value() == 0 || time.Value() == 0) {
        SetGroupedValue(Card, ReminderGroup, Name, QString());
        return;
    }
    // The first yearly repetition of the date not before the reminder.
    const QDate d = date.ToQDate();
    QDate occurrence = d;
    // Years are added to the original date, not to the last result: 29 February 1980 becomes 28
    // February in 1981 but is 29 February again in 1984. The bound on k ends the search if the
    // reminder time is out of reach.
    for (int k = 0; TDateTime::FromQDate(occurrence).Value() < time.Value() && k < 10000; ++k) occurrence = d.addYears(k + 1);
    // For a birthday on 10 May 1980 and a reminder at 7 May 2024, 09:00, the occurrence is 10 May
    // 2024, the difference 2.625 and the result 2; at midnight it is 3. The tiny addend keeps a
    // difference of just under 3 from rounding errors from becoming 2.
    const int days = int(std::floor(TDateTime::FromQDate(occurrence).Value() - time.Value() + 1e-9));
    // VCardToFieldReminder reads these six items by position, so their order and number must
    // change in both places together.
    const QStringList items{QString::number(days), QString::number(r.SoundType()), r.SoundFile(),
                            QString::number(r.MessageType()), r.MessageText(), r.RunProgram()};
    SetGroupedValue(Card, ReminderGroup, Name, JoinReminderItems(items));
}

// --- Reading ---------------------------------------------------------------------------------

void TContactMapping::VCardToContact(TCDContact& Card, TContact& Contact) {
    // Comes before the slots so that the card's separate first and last name, where present,
    // override what the full name gave.
    Contact.SetFullName(Card.FormattedName);
    for (const TFieldSlot& s : ContactSlots) {
        const qint32 id = s.idField;
        switch (s.Kind) {
        case skFirstName:
        case skLastName: {
            const QString v = *CardText(Card, s.Kind);
            // An empty name part is not written. A card with nothing but a formatted name thus
            // keeps what SetFullName set.
            if (!v.isEmpty()) Contact.SetFieldByID(id, v);
            break;
        }
        case skOtherAddress: {
            qsizetype i = IndexOfAddress(Card, tatOther);
            // The writer stores this address with the type "other"; one found only under the
            // property group is accepted as a second choice.
            if (i < 0) i = IndexOfPrefixedAddress(Card, QStringLiteral("X-VEXA-OTHER"));
            AddressToFields(Card, Contact, i, id);
            break;
        }
        case skAddress: AddressToFields(Card, Contact, IndexOfAddress(Card, TVCardAddressAttribute(s.A)), id); break;
        case skPhone: Contact.SetFieldByID(id, GetPhone(Card, TVCardPhoneAttributes(s.A), TVCardPhoneAttributes(s.B))); break;
        case skPrefixedPhone:
            Contact.SetFieldByID(id, GetPrefixedPhone(Card, SlotText(s), TVCardPhoneAttributes(s.A), TVCardPhoneAttributes(s.B)));
            break;
        case skEMail: Contact.SetFieldByID(id, GetEMail(Card, TVCardEMailType(s.A))); break;
        case skPrefixedEMail: Contact.SetFieldByID(id, GetPrefixedEMail(Card, SlotText(s))); break;
        case skURL: Contact.SetFieldByID(id, GetURLOfType(Card, TVCardURLType(s.A))); break;
        case skPrefixedURL: Contact.SetFieldByID(id, GetPrefixedURL(Card, SlotText(s))); break;
        case skIM: Contact.SetFieldByID(id, GetIMValue(Card, TVCardOCIMServiseType(s.A))); break;
        case skOther: Contact.SetFieldByID(id, Card.GetOtherValue(SlotText(s))); break;
        case skBirthday: SetDateField(Contact, id, DateText(Card.BirthDay)); break;
        case skAnniversary: {
            TDateTime d = Card.Anniversary;
            if (d.Value() == 0) {
                const QString t = Card.GetOtherValue(Anniversary);
                if (!t.isEmpty()) {
                    bool ok = false;
                    const qint64 day = t.toLongLong(&ok);
                    // The text is a day number, so "45000" becomes the date with the value 45000.
                    // A text that is no number is logged and leaves d at zero, which empties the
                    // field.
                    if (ok) d = TDateTime(double(day));
                    else LogLine(QStringLiteral("SkipProperty  %1  %2").arg(Card.ID(), Anniversary));
                }
            }
            SetDateField(Contact, id, DateText(d));
            break;
        }
        default: Contact.SetFieldByID(id, *CardText(Card, s.Kind)); break;
        }
    }
    CommonToLocal(Card, Contact, false);
    // Must follow the slots: the reminders of fields 15 and 60 are checked against the dates that
    // the slots have just set.
    CustomFieldsToLocal(Card, Contact, false);
    PhotoToLocal(Card, Contact);
    Contact.SetTags(Card.GetOtherValue(QStringLiteral("X-VEXA-TAGS")));
    ApplyNonTextLinks(FLinks, Card.ID(), Contact);
    FSyncIDs << QString::number(Contact.idItem());
}

void TContactMapping::VCardToContactGroup(TCDContact& Card, TContactGroup& Group) {
    Group.SetFieldByID(80, Card.FormattedName);
    for (const TFieldSlot& s : GroupSlots) {
        switch (s.Kind) {
        case skAddress: AddressToFields(Card, Group, IndexOfAddress(Card, TVCardAddressAttribute(s.A)), s.idField); break;
        case skPhone:
            Group.SetFieldByID(s.idField, GetPhone(Card, TVCardPhoneAttributes(s.A), TVCardPhoneAttributes(s.B)));
            break;
        case skEMail: Group.SetFieldByID(s.idField, GetEMail(Card, TVCardEMailType(s.A))); break;
        case skURL: Group.SetFieldByID(s.idField, GetURLOfType(Card, TVCardURLType(s.A))); break;
        default: Group.SetFieldByID(s.idField, *CardText(Card, s.Kind)); break;
        }
    }
    CommonToLocal(Card, Group, true);
    // The parent by its remote name; unknown, empty or the group itself: the top.
    qint64 parent = 0;
    const QString parentName = Card.GetOtherValue(QStringLiteral("X-VEXA-IDPARENT"));
    if (!parentName.isEmpty() && GroupPairs) {
        // Pairings are keyed by the hash of the remote name, so the name on the card is hashed
        // before the search. This finds only parents already paired, which is why cards are worked
        // through parents first.
        const qsizetype i = GroupPairs->IndexOfSyncInfo(TextHash64(parentName), false);
        if (i >= 0) parent = GroupPairs->Get(i)->idLocalRecord();
    }
    if (parent == Group.idItem()) parent = 0;
    if (Group.GetidParent() != parent) Group.SetidParent(parent);
    bool ok = false;
    const qint32 index = Card.GetOtherValue(QStringLiteral("X-VEXA-INDEX")).toInt(&ok);
    if (Group.Index() != (ok ? index : 0)) Group.SetIndex(ok ? index : 0);
    const bool expanded = Card.GetOtherValue(QStringLiteral("X-VEXA-EXPANDED")) == QLatin1String("1");
    if (Group.Expanded() != expanded) Group.SetExpanded(expanded);
    CustomFieldsToLocal(Card, Group, true);
    // Members in card order; unpaired ones are dropped.
    QStringList members;
    for (qsizetype i = 0; i < Card.OtherFieldsCount(); ++i) {
        const TVCardField* p = Card.GetOtherField(i);
        if (p->FieldName.compare(MemberName, Qt::CaseInsensitive) != 0) continue;
        QString v = p->JoinedValues().trimmed();
        if (v.startsWith(QLatin1String("urn:uuid:"), Qt::CaseInsensitive)) v = v.mid(9);
        if (v.isEmpty() || !ContactPairs) continue;
        // The uid alone is not the key: "urn:uuid:abc" is cut to "abc" and the hash of "abc.vcf"
        // is looked up, matching how the writer shortened the name.
        const qsizetype at = ContactPairs->IndexOfSyncInfo(TextHash64(v + QStringLiteral(".vcf")), false);
        if (at < 0) continue;
        const QString id = QString::number(ContactPairs->Get(at)->idLocalRecord());
        if (!members.contains(id)) members << id;
    }
    // One copy of the present members serves both loops, so deletions do not disturb the iteration
    // and members on both sides are neither removed nor added again.
    const QStringList current = Group.GetContacts();
    for (const QString& id : current)
        if (!members.contains(id)) Group.DeleteContact(id);
    for (const QString& id : members)
        if (!current.contains(id)) Group.AddContact(id);
    Group.SetTags(Card.GetOtherValue(QStringLiteral("X-VEXA-TAGS")));
    ApplyNonTextLinks(FLinks, Card.ID(), Group);
    FSyncIDs << QString::number(Group.idItem());
}

void TContactMapping::CommonToLocal(TCDContact& Card, TContact& Item, bool /*Group*/) {
    const QString html = Card.GetOtherValue(QStringLiteral("X-VEXA-NOTESHTML"));
    // Looking for the field itself tells an empty property from a missing one: an empty one clears
    // the HTML notes, a missing one leaves them alone.
    if (FindGroupedField(Card, QString(), QStringLiteral("X-VEXA-NOTESHTML")) || !html.isEmpty())
        Item.SetNotesHTML(FLinks.LoadLinksToURL(Card.ID(), html));
    // Without the flag only a private item is made public; an item with another status keeps it.
    if (Card.GetOtherValue(QStringLiteral("X-VEXA-PRIVATE")) == QLatin1String("1")) Item.SetStatus(isPrivate);
    else if (Item.GetStatus() == isPrivate) Item.SetStatus(isPublic);
    const bool readOnly = Card.GetOtherValue(QStringLiteral("X-VEXA-READONLY")) == QLatin1String("1");
    if (Item.GetStatusReadOnly() != readOnly) Item.SetStatusReadOnly(readOnly);
}

// Goes through the card's properties rather than the local fields, so a custom field the card does
// not mention keeps its value here.
void TContactMapping::CustomFieldsToLocal(TCDContact& Card, TContact& Item, bool Group) {
    const QString id = Card.ID();
    QSet<QString> seen;
    for (qsizetype i = 0; i < Card.OtherFieldsCount(); ++i) {
        const TVCardField* p = Card.GetOtherField(i);
        const QString& g = p->FieldPrefix;
        const bool html = g.compare(HTMLGroup, Qt::CaseInsensitive) == 0;
        const bool own = g.compare(OwnGroup, Qt::CaseInsensitive) == 0;
        const bool reminder = !Group && g.compare(ReminderGroup, Qt::CaseInsensitive) == 0;
        if (!html && !own && !reminder) continue;
        // Of repeated properties the first one counts.
        const QString key = g.toUpper() + u'.' + p->FieldName.toUpper();
        if (seen.contains(key)) continue;
        seen.insert(key);
        bool ok = false;
        const qint64 n = p->FieldName.toLongLong(&ok);
        if (!ok) {
            // A foreign or damaged property does not stop the card.
            LogLine(QStringLiteral("SkipProperty  %1  %2.%3").arg(id, g, p->FieldName));
            continue;
        }
        // Built-in fields have slots of their own; only their reminders travel here.
        const qint32 local = reminder ? LocalFieldID(n) : n >= 1000 ? LocalFieldID(n) : 0;
        // Skips fields without a pairing, and built-in numbers used for anything but a reminder.
        if (local == 0) continue;
        const QString value = p->JoinedValues().trimmed();
        if (html) Item.SetFieldByIDHTML(local, FLinks.LoadLinksToURL(id, value));
        else if (own) Item.SetFieldByID(local, value);
        else VCardToFieldReminder(Card, *p, Item, local);
    }
    for (qsizetype i = 0; i < Card.PhoneNumbersCount(); ++i) {
        const TVCardPhoneNumber* p = Card.GetPhoneNumber(i);
        // A group that is not a custom number gives 0 and fails the test, so the built-in prefixed
        // phones stay with their slots.
        if (const qint32 local = LocalFieldID(CustomGroupNumber(p->FieldPrefix)); local >= 1000)
            Item.SetFieldByID(local, p->Number);
    }
    for (qsizetype i = 0; i < Card.EMailAddressesCount(); ++i) {
        const TVCardEMailAddress* e = Card.GetEMailAddress(i);
        if (const qint32 local = LocalFieldID(CustomGroupNumber(e->FieldPrefix)); local >= 1000)
            Item.SetFieldByID(local, e->Address);
    }
}

void TContactMapping::VCardToFieldReminder(const TCDContact& Card, const TVCardField& Property, TContact& Contact,
                                           qint32 idField) {
    // Puts back the semicolons at which the card split the value, including those inside quotes;
    // escaped ones are then reduced to plain ones so that SplitReminderItems sees the written
    // text.
    QString text = Property.Values.Items.join(u';');
    text.replace(QLatin1String("\\;"), QLatin1String(";"));
    const QStringList v = SplitReminderItems(text);
    // The date is read from the contact, not from the card, so the field's value has to be set
    // before its reminder is handled.
    const TDateTime date = ContactDate(Contact.GetFieldByID(idField));
    bool ok1 = false, ok2 = false, ok4 = false;
    // value() gives an empty text for a missing position, so a short list makes the number
    // conversion fail instead of reading out of range.
    const int days = v.value(0).trimmed().toInt(&ok1);
    const int soundType = v.value(1).trimmed().toInt(&ok2);
    const int messageType = v.value(3).trimmed().toInt(&ok4);
    const bool full = date.Value() != 0 && v.size() > 5;
    // Six items with a broken number are logged and the reminder here stays as it was. Too few
    // items or no date mean "no reminder" instead and clear it below.
    if (full && !(ok1 && ok2 && ok4)) {
        LogLine(QStringLiteral("SkipReminder  %1  %2").arg(Card.ID(), Property.FieldName));
        return;
    }
    if (!full && !Contact.GetIsStored()) return;
    // The reminder refers to the contact by its id, so a new contact has to be stored first.
    if (!Contact.GetIsStored()) Contact.Store(InTransaction);
    TContFieldReminder r(FDB, Contact.idItem(), idField);
    r.Load();
    if (!full) {
        r.SetTime(TDateTime());
        r.Store(0, false, InTransaction);
        return;
    }
    // The date itself is set as the time, and the lead in days goes along with Store at the end.
    r.SetTime(date);
    r.SetSoundType(qint8(soundType));
    r.SetSoundFile(v.value(2));
    r.SetMessageType(qint8(messageType));
    r.SetMessageText(v.value(4));
    // A program to start comes from outside: only the one already set here is kept.
    const QString program = v.value(5);
    if (AcceptReceivedRunProgram(program, r.RunProgram())) r.SetRunProgram(program);
    else
        LogLine(QStringLiteral("SkipRunProgram  %1  %2").arg(Card.ID(), Property.FieldName));
    r.Store(days, false, InTransaction);
}

void TContactMapping::PhotoToLocal(TCDContact& Card, TContact& Contact) {
    TVCardEmbeddedObject* photo = Card.Photo();
    try {
        if (!photo) {
            // A card without a photo removes the picture here, so deletions on the server come
            // through.
            if (Contact.HasPicture()) Contact.SetPicture(nullptr);
            return;
        }
        const QByteArray data = photo->DataStream().data();
        TPicture picture;
        picture.LoadFromData(data);
        Contact.SetPicture(&picture);
    } catch (const std::exception&) {
        // When the data cannot be loaded, SetPicture is not reached and the present picture stays;
        // the rest of the card is still taken over.
        LogLine(QStringLiteral("SetPictureError  %1").arg(Card.ID()));
    }
}

} // namespace CloudContacts
