/*
 * Holds contacts and contact groups: their field values, subject, picture and database rows,
 * together with the list that owns them. A loaded row keeps its values in one packed string;
 * simple reads come straight from it, while EnsureValues turns it into two parallel lists, plain
 * and rich, before a value is changed. The list's field definitions say which index belongs to
 * which field id, and the setters normalise a value, update both lists and rederive the subject.
 * Store hands the row to the base class as a set of steps, with date fields, picture, attachments
 * and group members written by the last one.
 */
#include "core/items/Contact.h"
#include "core/items/ItemIDList.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ContactNames.h"
#include "core/items/FieldData.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemOperations.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"

#include <QLocale>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <algorithm>
#include <unordered_map>

namespace {

// A change to one of these ids makes ValueChanged rederive the subject. In a contact,
// ApplySubjectRule reads 1, 2, 21 and 77; a change to 80 only makes it compose the subject again.
bool ContactIsNameField(qint32 id) {
    return id == 1 || id == 2 || id == 21 || id == 77 || id == 80;
}

// Each control character becomes one blank, so the length stays the same: a line break of CR and
// LF turns into two blanks. Tabs are replaced too.
QString ContactControlsToBlanks(QString Value) {
    for (QChar& c : Value)
        if (c.unicode() < 32) c = QLatin1Char(' ');
    return Value;
}

// Cuts blanks, CR and LF from the end only. Leading text and trailing tabs stay, unlike with
// trimmed().
QString ContactTrimRight(const QString& Text) {
    qsizetype n = Text.size();
    while (n > 0 && (Text[n - 1] == QLatin1Char(' ') || Text[n - 1] == QLatin1Char('\r') ||
                     Text[n - 1] == QLatin1Char('\n')))
        --n;
    return Text.left(n);
}

bool ContactValueListed(const TBaseField& Field, const QString& Item) {
    for (const QString& v : Field.Values())
        if (v.compare(Item, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Keeps the parts the definition lists, in the order and spelling of Value. With Red and Blue
// listed, "red, green,Blue" gives "red" and "Blue". Repeated items are not merged.
QStringList ContactCheckListItems(const TBaseField& Field, const QString& Value) {
    QStringList result;
    for (const QString& part : Value.split(QLatin1Char(','))) {
        const QString item = part.trimmed();
        if (!item.isEmpty() && ContactValueListed(Field, item)) result << item;
    }
    return result;
}

// Returns -1 when nothing is found, also when From lies at or behind the end, so callers may pass
// the position after a word unchecked.
qsizetype ContactFirstLetterOrDigit(const QString& Text, qsizetype From) {
    for (qsizetype i = From; i < Text.size(); ++i)
        if (Text[i].isLetterOrNumber()) return i;
    return -1;
}

} // namespace

// --- TContact ------------------------------------------------------------------------------

TContact::TContact(TContactList& List) : TVexaItem(List, itContact) {
    // The base is constructed with the contact type for groups as well, so a group takes an id of
    // its own type here.
    if (List.Group()) {
        FidItem = NewItemID(itContGroup);
        FIndex = 0;
    }
    FidAccount = List.DefaultidAccount();
    QRandomGenerator& random = *QRandomGenerator::global();
    // Each component lies between 25 and 224, so a drawn colour is never 0, the value LoadFromSQL
    // takes to mean that no colour is stored.
    const qint32 r1 = qint32(random.bounded(200)) + 25;
    const qint32 r2 = qint32(random.bounded(200)) + 25;
    const qint32 r3 = qint32(random.bounded(200)) + 25;
    FAvaColor = (r1 << 16) | (r2 << 8) | r3;
    FLastUsed = FLastChanged;
}

// Draws no colour and takes no account or group id: LoadFromSQL fills them from the row.
TContact::TContact(TContactList& List, TForLoading Loading) : TVexaItem(List, Loading) {}

TContact::~TContact() = default;

TContactList& TContact::GetList() const {
    // The cast needs no check, since both constructors accept only a TContactList as the owner.
    return static_cast<TContactList&>(List());
}

bool TContact::IsGroup() const {
    return GetList().Group();
}

TContactFieldList& TContact::Fields() const {
    return GetList().Fields();
}

// Covers the disabled definitions too, which follow the enabled ones. An index of -1 gives null,
// so the result of a failed search can be passed on as it is.
TContactField* TContact::FieldAt(qsizetype Index) const {
    if (Index < 0 || Index >= Fields().Count()) return nullptr;
    return Fields().Get(Index);
}

// Derives a colour from the id alone, so a contact without a stored colour looks the same after
// each load. The unsigned product wraps at 32 bits, and multiplying by 200 and shifting by 32
// scales it to 0 to 199. An ID of 0 draws 0, 6 and 172, which makes the components 25, 31 and 197.
qint32 TContact::ColorOfID(qint64 ID) {
    // Only the low 32 bits count: ids that differ only above them share a colour.
    quint32 x = quint32(quint64(ID) & 0xFFFFFFFFu);
    auto draw = [&x]() {
        x = x * 134775813u + 1u;
        return qint32((quint64(x) * 200u) >> 32);
    };
    const qint32 d1 = draw();
    const qint32 d2 = draw();
    const qint32 d3 = draw();
    return (d1 + 25) * 65536 + (d2 + 25) * 256 + (d3 + 25);
}

void TContact::SetidAccount(qint32 Value) {
    if (GetNetworkReadOnly() || Value == FidAccount) return;
    // The hook has to run while the old value is still in place; the stamp follows the change. The
    // other setters keep the same order.
    DoBeforeChange();
    FidAccount = Value;
    Stamp();
}

void TContact::SetFavorite(bool Value) {
    if (Value == FFavorite) return;
    DoBeforeChange();
    FFavorite = Value;
    Stamp();
}

// Using a contact is not an edit: the row is marked for storing, but FLastChanged stays and the
// before-change hook is not called.
void TContact::SetLastUsed(TDateTime Value) {
    if (Value.Value() == FLastUsed.Value()) return;
    FLastUsed = Value;
    FModified = true;
}

// --- Values ----------------------------------------------------------------------------------

QString TContact::GetField(qsizetype Index) const {
    const TContactField* field = FieldAt(Index);
    // A loaded contact asked for one plain value (a sort key, a cell) reads
    // it from the packed values: the lists are made on a later need.
    if (!FPackedValues.isEmpty() && field && Index >= 0 && Index < Fields().EnabledCount()) {
        // These four kinds need the field's value list or a translated text to be shown, which
        // PackedPlainValue does not apply, so they go through the lists.
        const TFieldType kind = field->GetFieldType();
        if (kind != ftYesNo && kind != ftComboBox && kind != ftCheckList && kind != ftCheckBox)
            return PackedPlainValue(Index);
    }
    EnsureValues();
    // The lists end at the highest index that had a value, so an enabled field can lie beyond
    // them. It reads as empty, except that a yes/no field shows its second listed value.
    if (Index < 0 || Index >= FFields.size()) {
        if (field && Index < Fields().EnabledCount() && field->GetFieldType() == ftYesNo)
            return field->Values().value(1);
        return QString();
    }
    const QString& v = FFields[Index];
    if (!field) return v;
    switch (field->GetFieldType()) {
    // Only a stored "1" shows the first listed value; "0" and an empty value both show the second.
    case ftYesNo: return v == QLatin1String("1") ? field->Values().value(0) : field->Values().value(1);
    // A value no longer in the definition's list is hidden here but stays stored.
    case ftComboBox: return ContactValueListed(*field, v) ? v : QString();
    case ftCheckList: return ContactCheckListItems(*field, v).join(QStringLiteral(", "));
    case ftCheckBox: return v.isEmpty() ? QString() : GetLangStrItem(27, 0);
    default: return v;
    }
}

// Only enabled fields stored as text have a rich form; for the others the plain value is returned.
// The text links of all entries are resolved together at the first request, because one flag
// covers the whole list.
QString TContact::GetFieldHTML(qsizetype Index) {
    const TContactField* field = FieldAt(Index);
    if (Index < 0 || Index >= Fields().EnabledCount() || !field || field->StoredType() != ftText)
        return GetField(Index);
    EnsureValues();
    if (Index >= FFieldsHTML.size()) return QString();
    if (!FFieldsHTMLLinksLoaded) {
        // One search over the joined texts spares the contacts without links the resolving. The
        // flag is set either way, so the search is not repeated until the next load.
        if (FFieldsHTML.join(QString()).toLower().contains(QLatin1String("<a href=")))
            for (QString& entry : FFieldsHTML) entry = ResolveLinks(entry);
        FFieldsHTMLLinksLoaded = true;
    }
    return FFieldsHTML[Index];
}

// The read-only check sits in the public setters only. SetPlainValue and SetRichValue work without
// it, so that a full copy through Assign can fill a read-only contact.
void TContact::SetField(qsizetype Index, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    SetPlainValue(Index, Value);
}

void TContact::SetFieldHTML(qsizetype Index, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    SetRichValue(Index, Value);
}

// Prepares a write: unpacks the values and grows both lists until Index is valid in each. Null
// means the index is out of range or the field is not enabled, and then nothing was touched.
const TContactField* TContact::FieldForValue(qsizetype Index) {
    const TContactField* field = FieldAt(Index);
    if (Index < 0 || !field || Index >= Fields().EnabledCount()) return nullptr;
    EnsureValues();
    while (FFields.size() <= Index) FFields << QString();
    while (FFieldsHTML.size() <= Index) FFieldsHTML << QString();
    return field;
}

// Brings a value into the form it is kept in, before it is compared and stored. Plain is false for
// rich text, where a check list is taken as given.
QString TContact::KeptValue(const TContactField& Field, const QString& Value, bool Plain) const {
    QString v = Value;
    switch (Field.GetFieldType()) {
    case ftDate:
        // A text that does not read as a date is kept as empty, not as typed.
        if (StrToContactDate(Value).IsEmpty()) v.clear();
        break;
    case ftYesNo:
        // Expects the shown text, not the stored digit: with Yes and No listed, "Yes" becomes "1"
        // and another text "0". An empty value stays empty, so a field never answered is not
        // turned into a no.
        if (!Value.isEmpty()) v = Value == Field.Values().value(0) ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case ftCheckList:
        // Kept with bare commas, while GetField shows the same items joined by a comma and a
        // blank.
        if (Plain) v = ContactCheckListItems(Field, Value).join(QLatin1Char(','));
        break;
    default: break;
    }
    // Field 99 alone keeps its line breaks and tabs; the others are single-line.
    return Field.idField() != 99 ? ContactControlsToBlanks(v) : v;
}

// Must run after both lists hold the new value, because the subject is composed from them.
// FSubjectChanged later makes Store write the date fields again.
void TContact::ValueChanged(const TContactField& Field, const QString& PlainValue) {
    Stamp();
    if (ContactIsNameField(Field.idField())) {
        ApplySubjectRule(Field.idField(), PlainValue);
        FSubjectChanged = true;
    }
}

// Sets a plain text and derives the rich one from it. The normalised value is compared, so an
// unreadable date set on an empty date field counts as no change: no hook, no stamp, and false is
// returned.
bool TContact::SetPlainValue(qsizetype Index, const QString& Value) {
    const TContactField* field = FieldForValue(Index);
    if (!field) return false;
    const QString v = KeptValue(*field, Value, true);
    if (v == FFields[Index]) return false;
    DoBeforeChange();
    FFields[Index] = v;
    FFieldsHTML[Index] = PlainTextToHTML(v);
    ValueChanged(*field, v);
    return true;
}

bool TContact::SetRichValue(qsizetype Index, const QString& Value) {
    const TContactField* field = FieldForValue(Index);
    if (!field) return false;
    const QString v = KeptValue(*field, Value, false);
    if (v == FFieldsHTML[Index]) return false;
    DoBeforeChange();
    FFieldsHTML[Index] = v;
    // The plain list is derived from the kept rich text, so the two lists stay in step whichever
    // form was set.
    FFields[Index] = TagTextToPlain(v);
    ValueChanged(*field, FFields[Index]);
    FFieldsHTMLLinksLoaded = true;
    return true;
}

// Sets a value by field id and enables the field when needed. False means that the id is unknown,
// the field could not be added or the value was the same.
bool TContact::SetValueByID(qint32 idField, const QString& Value, bool Rich) {
    qsizetype i = Fields().IndexOfField(idField, false);
    if (i < 0) return false;
    // The field is defined but not enabled. An empty value is no reason to enable it; otherwise
    // AddField returns the index at which it is now found.
    if (i >= Fields().EnabledCount()) {
        if (Value.isEmpty()) return false;
        i = Fields().AddField(QString(), idField);
        if (i < 0) return false;
    }
    const bool changed = Rich ? SetRichValue(i, Value) : SetPlainValue(i, Value);
    if (changed && Fields().Get(i)->GetFieldType() == ftDate) {
        const QString id = QString::number(idField);
        // The ids are kept sorted as text, so "15" stands before "3", and each is entered once.
        // Store then writes a date field once however often it was changed.
        auto at = std::lower_bound(FDateFieldChanged.begin(), FDateFieldChanged.end(), id);
        if (at == FDateFieldChanged.end() || *at != id) FDateFieldChanged.insert(at, id);
    }
    return changed;
}

// The last name field set decides. In a group its value becomes the subject directly, as field 77
// does in a contact. Otherwise the name is composed from fields 1 and 2, and field 21 is used only
// when that gives nothing.
void TContact::ApplySubjectRule(qint32 idField, const QString& PlainValue) {
    if (IsGroup() || idField == 77) {
        FSubject = PlainValue;
        return;
    }
    FSubject = ComposeContactName(PlainByID(1), PlainByID(2));
    if (FSubject.isEmpty()) FSubject = PlainByID(21);
}

// Gives the value as kept, without the display rules of GetField. An unknown id or one beyond the
// list gives an empty string.
QString TContact::PlainByID(qint32 idField) const {
    const qsizetype i = Fields().IndexOfField(idField, false);
    EnsureValues();
    return i >= 0 && i < FFields.size() ? FFields[i] : QString();
}

// The ids handled here are answered from the contact itself, not from its field values. For an
// unknown id the search gives -1, which GetField answers with an empty string.
QString TContact::GetFieldByID(qint32 idField) {
    switch (idField) {
    case 90: return GetGroupNames();
    case 92: return GetAttachmentNames();
    case 93: return DateTimeToStr(FCreated);
    case 94: return DateTimeToStr(FLastChanged);
    case 95: return GetTags();
    case 97: return FFavorite ? QStringLiteral("1") : QStringLiteral("0");
    default: return GetField(Fields().IndexOfField(idField, false));
    }
}

QString TContact::GetFieldByIDHTML(qint32 idField) {
    if (idField == 95) return GetTagsHTML();
    if (idField >= 90 && idField <= 94) return GetFieldByID(idField);
    return GetFieldHTML(Fields().IndexOfField(idField, false));
}

void TContact::SetFieldByID(qint32 idField, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    SetValueByID(idField, Value, false);
}

void TContact::SetFieldByIDHTML(qint32 idField, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    SetValueByID(idField, Value, true);
}

void TContact::SetFullName(const QString& Value) {
    QString first, last;
    if (SplitContactName(Value, first, last)) {
        SetFieldByID(1, first);
        SetFieldByID(2, last);
    } else {
        SetFieldByID(1, Value);
    }
}

QString TContact::GetGroupNames() {
    TContactList& list = GetList();
    // The names are loaded for the whole list at the first request instead of once per contact.
    // Loading the list resets the flag.
    if (!list.GrNamesLoaded()) list.LoadGroupNames();
    return FGroupNames;
}

// Reads the names again for this contact alone, leaving the list's flag as it is.
void TContact::UpdateGroupNames() {
    // The condition on G.Status drops the rows for which the left join found no group, so only
    // groups with status 0 contribute a name.
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral(
        "select Subject from Assignees A left join GroupEditView G on idTask=G.idContact where A.idContact=:P0 "
        "and G.Status=0 and idTask in(select idContact from GroupEditView)"));
    q.Params()[0].SetAsInt64(FidItem);
    q.ExecQuery();
    QStringList names;
    while (!q.Eof()) {
        names << q.Fields(0).AsUTF8String();
        q.Next();
    }
    q.Close();
    FGroupNames = names.join(QStringLiteral(", "));
}

// --- Texts -----------------------------------------------------------------------------------

QString TContact::GetShortText() {
    // Trimming removes the line break when the subject or field 21 is empty.
    return (FSubject + QStringLiteral("\r\n") + GetFieldByID(21)).trimmed();
}

QString TContact::GetPath() {
    return GetGroupNames();
}

// Collects the parts of one address, one per line, without the empty ones. The parts are the
// address fields whose parent is the head's id; the head names itself as parent and so is
// included. HeadIndex must be a valid index, as it is not checked.
QString TContact::AddressBlockText(qsizetype HeadIndex) const {
    const qint32 head = Fields().Get(HeadIndex)->idField();
    QString text;
    for (qsizetype j = 0; j < Fields().EnabledCount(); ++j) {
        const TContactField* f = Fields().Get(j);
        if (f->GetFieldType() != ftAddress || f->GetidParent() != head) continue;
        const QString v = GetField(j);
        if (!v.isEmpty()) text += v + QStringLiteral("\r\n");
    }
    return ContactTrimRight(text);
}

QString TContact::ValuesText() {
    QString text;
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i) {
        const TContactField* f = Fields().Get(i);
        QString part;
        if (f->GetFieldType() == ftAddress) {
            // Only the head prints the address, at its own place in the order; the other parts
            // would repeat it.
            if (f->idField() != f->GetidParent()) continue;
            part = AddressBlockText(i);
        } else {
            part = GetField(i);
        }
        if (!part.isEmpty()) text += part + QStringLiteral("\r\n");
    }
    return text;
}

QString TContact::GetFullText() {
    return (ValuesText() + QStringLiteral("\r\n") + GetTags()).trimmed();
}

QString TContact::GetForNoteText() {
    return ContactTrimRight(ValuesText());
}

// Joins the parts of the first address that has a value into one line. Parts "Main St 1", "" and
// "Oslo" give "Main St 1 Oslo", since trimming after each step removes the blank an empty part
// would leave.
QString TContact::GetFirstAddress() const {
    qint32 block = 0;
    QString result;
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i) {
        const TContactField* f = Fields().Get(i);
        if (f->GetFieldType() != ftAddress) continue;
        // A block of 0 means that no address has been found yet; from then on it holds the parent
        // id of the address being collected.
        if (block == 0) {
            const QString v = GetField(i);
            if (v.isEmpty()) continue;
            block = f->GetidParent();
            result = (result + QLatin1Char(' ') + v).trimmed();
        } else {
            // The first part of another address ends the search, while fields of other kinds in
            // between are passed over.
            if (f->GetidParent() != block) break;
            result = (result + QLatin1Char(' ') + GetField(i)).trimmed();
        }
    }
    return result;
}

QString TContact::GetFirstEMail() const {
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i) {
        if (Fields().Get(i)->GetFieldType() != ftInternet) continue;
        const QString v = GetField(i).trimmed();
        if (IsEmail(v)) return v;
    }
    return QString();
}

// Lower case makes addresses that differ only in case count as one. GetFirstEMail, in contrast,
// returns the address as entered.
QStringList TContact::GetEMails() const {
    QStringList result;
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i) {
        if (Fields().Get(i)->GetFieldType() != ftInternet) continue;
        const QString v = GetField(i).trimmed().toLower();
        if (IsEmail(v) && !result.contains(v)) result << v;
    }
    return result;
}

QString TContact::GetFirstPhone() const {
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i) {
        if (Fields().Get(i)->GetFieldType() != ftPhone) continue;
        const QString v = GetField(i).trimmed();
        if (!v.isEmpty()) return v;
    }
    return QString();
}

// Takes one letter from each of the two names: Ann and Lee give AL, or LA with the last name
// first. When the leading name is empty, the other name, field 21, the subject and the full text
// are tried in that order. The first one found is "single", which means that it supplies both
// letters, from its first two words: "Acme Trading" gives AT.
QString TContact::GetInitials(bool LastNameFirst) {
    const QString primary = PlainByID(LastNameFirst ? 2 : 1);
    const QString secondary = PlainByID(LastNameFirst ? 1 : 2);
    QString s = primary;
    bool single = false;
    if (s.isEmpty()) {
        s = secondary;
        single = !s.isEmpty();
    }
    if (s.isEmpty()) {
        s = PlainByID(21);
        single = !s.isEmpty();
    }
    if (s.isEmpty()) {
        s = FSubject;
        single = !s.isEmpty();
    }
    if (s.isEmpty()) {
        s = GetFullText();
        single = !s.isEmpty();
    }
    if (s.isEmpty()) return QString();
    const qsizetype p = ContactFirstLetterOrDigit(s, 0);
    if (p < 0) return QString();
    QString result(s[p]);
    if (!single) {
        if (!secondary.isEmpty()) {
            const qsizetype q = ContactFirstLetterOrDigit(secondary, 0);
            if (q >= 0) result += secondary[q];
        }
        // Without a second name the leading name supplies both letters: "Anna Maria" gives AM. The
        // position p still fits, because s was the leading name already.
        if (secondary.size() < 2) {
            s = primary;
            single = true;
        }
    }
    if (single) {
        // Passes the rest of the first word, so that the second letter comes from the next one. A
        // text of one word gives a single initial.
        qsizetype j = p + 1;
        while (j < s.size() && s[j].isLetterOrNumber()) ++j;
        const qsizetype q = ContactFirstLetterOrDigit(s, j);
        if (q >= 0) result += s[q];
    }
    return result.toUpper();
}

bool TContact::IsEmpty() {
    // A loaded contact with a plain value stored is not empty: found from
    // its few packed records, without a look-up per enabled field.
    if (!FPackedValues.isEmpty()) {
        // This pass can only prove that the contact is not empty. When it finds nothing, the full
        // check below decides.
        const QChar* const end = FPackedValues.constData() + FPackedValues.size();
        for (const QChar* p = FPackedValues.constData(); p + 2 <= end; p += 2 + p[1].unicode()) {
            const qsizetype index = p[0].unicode() & 0x7FFF;
            // Skips empty values and fields that have been disabled since the row was unpacked.
            if (p[1].unicode() == 0 || index >= Fields().EnabledCount()) continue;
            const TContactField* field = FieldAt(index);
            if (!field) continue;
            const TFieldType kind = field->GetFieldType();
            // Whether these kinds show anything depends on the definition, so GetField judges them
            // below.
            if (kind == ftYesNo || kind == ftComboBox || kind == ftCheckList || kind == ftCheckBox) continue;
            if (!PackedPlainValue(index).isEmpty()) return false;
        }
    }
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i)
        if (!GetField(i).isEmpty()) return false;
    return GetAttachmentNames().isEmpty() && !FHasPicture;
}

// The comparison is one-way: the fields enabled here are looked up in the other contact by id, so
// the two lists may order their fields differently. Blanks at the ends do not count as a
// difference.
bool TContact::IsEqual(TContact& Contact) {
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i)
        if (GetField(i).trimmed() != Contact.GetFieldByID(Fields().Get(i)->idField()).trimmed()) return false;
    return true;
}

bool TContact::TakesValuesWhole(const TContact& Source, bool FullCopy) const {
    // Value by value the copy stamps, fires the before-change hook and
    // resolves the source's text links; a row as stored, copied where no
    // hook listens (a refresh merge), needs none of it. Its links are then
    // resolved on first use through this contact's own links, which must
    // not be cached from before.
    if (!FullCopy || Source.FModified || !Source.FIsStored || List().OnBeforeChange || HasLinks()) return false;
    // Field ids of groups and contacts belong to different definitions, so their values are not
    // taken over whole.
    if (IsGroup() != Source.IsGroup()) return false;
    const TContactFieldList& from = Source.Fields();
    const TContactFieldList& to = Fields();
    // Lists that share their definitions through UseFields need no comparison.
    if (&from == &to) return true;
    if (from.EnabledCount() != to.EnabledCount()) return false;
    // Packed values and lists refer to fields by index, not by id, so ids and stored types must
    // agree position by position.
    for (qsizetype i = 0; i < from.EnabledCount(); ++i) {
        const TContactField* a = from.Get(i);
        const TContactField* b = to.Get(i);
        // A field's kind and address block follow from its id and type.
        if (a->idField() != b->idField() || a->StoredType() != b->StoredType()) return false;
    }
    return true;
}

// Copies another item. A full copy is allowed on a read-only contact; an ordinary copy is refused
// there. Item must be a contact, since the cast is not checked.
void TContact::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    // The const is cast away because reading the source can unpack its values and load its picture
    // on demand.
    auto& source = static_cast<TContact&>(const_cast<TVexaItem&>(Item));
    if (TakesValuesWhole(source, FullCopy)) {
        // The same definitions in the same order: the values as the row
        // holds them (packed, or resolved or not), and the subject stored
        // with them.
        FidAccount = source.FidAccount;
        FPackedValues = source.FPackedValues;
        FFields = source.FFields;
        FFieldsHTML = source.FFieldsHTML;
        FFieldsHTMLLinksLoaded = source.FFieldsHTMLLinksLoaded;
        FSubject = source.FSubject;
    } else {
        AssignValues(source);
    }
    FGroupNames = source.FGroupNames;
    if (!IsGroup() && !source.IsGroup()) {
        // A full copy takes the source's picture object as it is; a copy
        // reads the source's picture when needed.
        const bool hasPicture = source.FHasPicture;
        const bool pictureChanged = source.FPictureChanged;
        SetPicture(FullCopy ? source.FPicture.get() : source.GetPicture());
        // Taken after the call above, because GetPicture reads the source's stored crop along with
        // the image.
        FImageCropRect = source.FImageCropRect;
        // A full copy passes null for a picture the source has not read yet, which SetPicture
        // treats as no picture. The source's own flag is put back, so that GetPicture still reads
        // the picture from the row later.
        FHasPicture = hasPicture;
        if (FullCopy) {
            FPictureChanged = pictureChanged;
        } else if (FHasPicture) {
            // An ordinary copy has to write the picture into its own row, even if the source's
            // picture was unchanged.
            FPictureChanged = true;
        }
    }
    FAvaColor = source.FAvaColor;
    FFavorite = source.FFavorite;
    TVexaItem::Assign(Item, FullCopy);
}

// Copies value by value where the definitions differ or the changes must be announced. Fields are
// matched by id; a field missing here is added only when the source has a value for it.
void TContact::AssignValues(TContact& Source) {
    SetidAccount(Source.FidAccount);
    Source.EnsureValues();
    // The packed string has to go as well: the first setter would otherwise unpack it and bring
    // the old values back.
    FPackedValues.clear();
    FFields.clear();
    FFieldsHTML.clear();
    TContactFieldList& from = Source.Fields();
    TContactFieldList& to = Fields();
    for (qsizetype i = 0; i < from.EnabledCount(); ++i) {
        const TContactField* f = from.Get(i);
        const qint32 id = f->idField();
        if (to.IndexOfField(id, false) >= 0) {
            SetValueByID(id, Source.GetFieldHTML(i), true);
            continue;
        }
        if (Source.GetField(i).isEmpty()) continue;
        if (f->GetFieldType() == ftAddress) {
            if (f->GetidParent() != id) continue; // copied with its head
            // A new address may get another head id, so the parts are matched by their distance
            // from the head, 0 to 4. With head 200 copied to head 210, the value of 203 goes to
            // 213.
            const qsizetype head = to.AddAddress(f->GetAddressName(), id);
            if (head < 0) continue;
            const qint32 headID = to.Get(head)->idField();
            for (qint32 k = 0; k <= 4; ++k) {
                const qsizetype at = from.IndexOfField(id + k, true);
                if (at >= 0) SetValueByID(headID + k, Source.GetFieldHTML(at), true);
            }
            continue;
        }
        // The added definition may carry a new id, so the id is read back from it rather than
        // taken from the source.
        const qsizetype added = to.AddField(*f);
        if (added >= 0) SetValueByID(to.Get(added)->idField(), Source.GetFieldHTML(i), true);
    }
}

// --- Field data and rows ---------------------------------------------------------------------

QByteArray TContact::EncodeFieldsData() {
    QByteArray data;
    if (FFavorite) AppendFieldDataRecord(data, 97, QStringLiteral("1"));
    EnsureValues();
    // The list may end before the last enabled field, or reach beyond it after a field was
    // disabled.
    const qsizetype n = std::min<qsizetype>(Fields().EnabledCount(), FFieldsHTML.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString& rich = FFieldsHTML[i];
        if (rich.isEmpty()) continue;
        const TContactField* f = Fields().Get(i);
        if (f->GetFieldType() == ftDate) {
            // Dates are stored as a whole day number, so the row does not depend on the date
            // format. A date that cannot be read gives 0 and is left out.
            const qint64 day = qint64(StrToContactDate(rich).Value());
            if (day == 0) continue;
            AppendFieldDataRecord(data, f->idField(), QString::number(day));
        } else {
            AppendFieldDataRecord(data, f->idField(), EncodeLinks(rich));
        }
    }
    return data;
}

// Packs the records into one string instead of making two lists per contact. Each entry is one
// character with the field index in its low 15 bits and a date mark in the top bit, one with the
// value's length, then the value. A date at index 3 with the text "45000" is stored as 0x8003, 5
// and the five digits.
void TContact::DecodeFieldsData(QByteArrayView Data) {
    FFields.clear();
    FFieldsHTML.clear();
    FPackedValues.clear();
    FFavorite = false;
    TContactFieldList& fields = Fields();
    const qsizetype enabled = fields.EnabledCount();
    // A record of n value bytes (after its 12 header bytes) becomes at most
    // 2 + n characters, so the data's byte count is room enough.
    FPackedValues.resize(Data.size());
    // The pointers stay valid only while FPackedValues is neither resized nor copied, so nothing
    // else may touch it until the records are read.
    QChar* const start = FPackedValues.data();
    QChar* out = start;
    // Stateless: an incomplete sequence at the end of one value is not carried into the next.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The records usually follow the field order: try the field after the
    // last one found before searching the list.
    qsizetype hint = -1;
    ForEachFieldDataRecord(Data, [&](qint32 idField, QByteArrayView Value) {
        if (idField == 97) {
            FFavorite = Value == QByteArrayView("1");
            return;
        }
        qsizetype i = hint + 1;
        if (i >= enabled || fields.Get(i)->idField() != idField) i = fields.IndexOfField(idField, false);
        // Records for unknown or disabled fields are skipped. An index above 0x7FFF would run into
        // the date mark.
        if (i < 0 || i >= enabled || i > 0x7FFF) return;
        hint = i;
        const bool date = fields.Get(i)->GetFieldType() == ftDate;
        // The value goes behind the two header characters, which are filled in afterwards, when
        // its length is known.
        QChar* const value = out + 2;
        // Most values are ASCII: widened in place, the decoder only for the rest.
        const qsizetype n = Value.size();
        const uchar* bytes = reinterpret_cast<const uchar*>(Value.data());
        uchar high = 0;
        // Combining all bytes shows in one test whether any of them is 0x80 or above.
        for (qsizetype k = 0; k < n; ++k) high |= bytes[k];
        QChar* end;
        if (high < 0x80) {
            char16_t* wide = reinterpret_cast<char16_t*>(value);
            for (qsizetype k = 0; k < n; ++k) wide[k] = bytes[k];
            end = value + n;
        } else {
            end = utf8.appendToBuffer(value, Value);
        }
        out[0] = QChar(char16_t(i | (date ? 0x8000 : 0)));
        out[1] = QChar(char16_t(end - value));
        out = end;
    });
    FPackedValues.truncate(out - start);
    // Without any entry the buffer reserved above is released. An empty string also tells
    // EnsureValues that there is nothing to unpack.
    if (FPackedValues.isEmpty()) FPackedValues = QString();
}

// Finds one value by walking the entries from header to header, without unpacking the rest. An
// index without an entry gives an empty string.
QString TContact::PackedPlainValue(qsizetype Index) const {
    // A repeated record: the last one counts, as when the lists are made.
    const QChar* found = nullptr;
    const QChar* const end = FPackedValues.constData() + FPackedValues.size();
    for (const QChar* p = FPackedValues.constData(); p + 2 <= end; p += 2 + p[1].unicode())
        if (qsizetype(p[0].unicode() & 0x7FFF) == Index) found = p;
    if (const QChar* p = found) {
        QString value(p + 2, p[1].unicode());
        // A date entry holds the day number as text and is turned into a date text here, as
        // EnsureValues does. A text that is not a number counts as day 0.
        if (p[0].unicode() & 0x8000) {
            bool ok = false;
            const qint64 day = value.toLongLong(&ok);
            return ContactDateToStr(TDateTime(ok ? double(day) : 0.0));
        }
        // Without a tag or an entity the rich text is already the plain one, so the conversion is
        // spared.
        return value.contains(u'<') || value.contains(u'&') ? TagTextToPlain(value) : value;
    }
    return QString();
}

// Turns the packed string into the two lists at the first need. It is const because the values
// stay the same and only their form changes. Afterwards the packed string is empty, so further
// calls return at once.
void TContact::EnsureValues() const {
    if (FPackedValues.isEmpty()) return;
    const QString packed = std::move(FPackedValues);
    FPackedValues = QString();
    const QChar* const begin = packed.constData();
    const QChar* const end = begin + packed.size();
    // The first pass finds the highest index, which sets the size: entries for 0 and 4 make five
    // places, with 1 to 3 empty.
    qsizetype top = -1;
    for (const QChar* p = begin; p + 2 <= end; p += 2 + p[1].unicode())
        top = std::max<qsizetype>(top, p[0].unicode() & 0x7FFF);
    FFields.clear();
    FFieldsHTML.clear();
    FFieldsHTML.resize(top + 1);
    bool markup = false;
    for (const QChar* p = begin; p + 2 <= end; p += 2 + p[1].unicode()) {
        const qsizetype i = p[0].unicode() & 0x7FFF;
        QString value(p + 2, p[1].unicode());
        if (p[0].unicode() & 0x8000) {
            bool ok = false;
            const qint64 day = value.toLongLong(&ok);
            value = ContactDateToStr(TDateTime(ok ? double(day) : 0.0));
        }
        markup = markup || value.contains(u'<') || value.contains(u'&');
        // A repeated record overwrites the earlier one, which is the rule PackedPlainValue follows
        // too.
        FFieldsHTML[i] = std::move(value);
    }
    // Without markup the plain values are the same texts: both lists share
    // one array until either is changed.
    if (!markup) {
        FFields = FFieldsHTML;
        return;
    }
    FFields.resize(top + 1);
    for (qsizetype i = 0; i <= top; ++i)
        FFields[i] = TagTextToPlain(FFieldsHTML[i]);
}

void TContact::LoadFromSQL(TSQL& Query) {
    // The query must deliver its columns in this order. Columns 4 and 8 are the two pieces of the
    // field data that BindStatement splits, and 11 to 13 have other meanings for a group than for
    // a contact.
    FidItem = Query.Fields(0).AsInt64();
    FCreated = Query.Fields(1).AsDateTime();
    FLastChanged = Query.Fields(2).AsDateTime();
    FSubject = Query.Fields(3).AsUTF8String();
    // Most rows fit their column: decode it in place.
    if (Query.Fields(8).IsNull() && Query.Fields(4).IsTextValue())
        DecodeFieldsData(Query.Fields(4).AsTextView());
    else
        DecodeFieldsData(Query.Fields(4).AsRawByteString() + Query.Fields(8).AsRawByteString());
    FidEditor = Query.Fields(5).AsInteger();
    FReadAccess = quint64(Query.Fields(6).AsInt64());
    FWriteAccess = quint64(Query.Fields(7).AsInt64());
    FTags = Query.Fields(9).AsUTF8String();
    FidAccount = Query.Fields(10).AsInteger();
    if (IsGroup()) {
        FidParent = Query.Fields(11).AsInt64();
        FIndex = Query.Fields(12).AsInteger();
        FExpanded = Query.Fields(13).AsInteger() == 1;
        FHasPicture = false;
    } else {
        FHasPicture = Query.Fields(11).AsInt64() != 0;
        FAvaColor = Query.Fields(12).AsInteger();
        FLastUsed = Query.Fields(13).AsDateTime();
        // The derived colour does not mark the contact as modified, so loading alone does not lead
        // to a store.
        if (FAvaColor == 0) FAvaColor = ColorOfID(FidItem);
    }
    // The texts just read hold their links in stored form, so GetFieldHTML has to resolve them
    // again.
    FFieldsHTMLLinksLoaded = false;
    FSubjectChanged = false;
    LoadDone();
}

// Binds the parameters in the order of the update and insert statements made by the TContactList
// constructor. Both use the same order, with the id last: P10 for a group, P11 for a contact. A
// new column has to be added in all these places and in LoadFromSQL.
void TContact::BindStatement(TSQL& Statement, bool /*New*/) {
    // The text links are rebuilt from the current values by the encoding.
    if (HasLinks()) GetLinks().Clear();
    // Data too long for the first column continues in the second. That one is set to null when
    // there is no rest, which is what LoadFromSQL tests for.
    const auto [head, rest] = SplitFieldData(EncodeFieldsData(), ContactFieldDataSplit);
    int p = 0;
    Statement.Params()[p++].SetAsDateTime(FCreated);
    Statement.Params()[p++].SetAsDateTime(FLastChanged);
    Statement.Params()[p++].SetAsUTF8String(FSubject);
    Statement.Params()[p++].SetAsRawByteString(head);
    if (rest.isEmpty())
        Statement.Params()[p++].Clear();
    else
        Statement.Params()[p++].SetAsRawByteString(rest);
    Statement.Params()[p++].SetAsInt64(qint64(FReadAccess));
    Statement.Params()[p++].SetAsInt64(qint64(FWriteAccess));
    Statement.Params()[p++].SetAsUTF8String(FTags);
    Statement.Params()[p++].SetAsInteger(FidAccount);
    if (IsGroup()) {
        Statement.Params()[p++].SetAsInt64(FidParent);
    } else {
        Statement.Params()[p++].SetAsInteger(FAvaColor);
        Statement.Params()[p++].SetAsDateTime(FLastUsed);
    }
    Statement.Params()[p].SetAsInt64(FidItem);
}

void TContact::StoreToSQL(TSQL& Statement) {
    BindStatement(Statement, false);
    Statement.ExecQuery();
    FModified = false;
}

// Describes the store as steps and leaves running them to StoreItem. The shared row holds the
// contact; the second pair of statements holds the user's own data, which is order and expansion
// for a group and order alone for a contact.
void TContact::Store(bool InTransaction) {
    TContactList& list = GetList();
    TStoreSteps steps;
    steps.InsertSQL = list.FStoreNewSQL;
    steps.UpdateSQL = list.FStoreUpdSQL;
    steps.BindShared = [this](TSQL& sql, bool New) { BindStatement(sql, New); };
    if (IsGroup()) {
        steps.UserUpdateSQL =
            QStringLiteral("update GroupUserDataView set GroupIndex=:P0,Expanded=:P1 where idContact=:P2");
        steps.UserInsertSQL =
            QStringLiteral("insert into GroupUserDataView (GroupIndex,Expanded,idContact) values(:P0,:P1,:P2)");
        steps.BindUser = [this](TSQL& sql, bool) {
            sql.Params()[0].SetAsInteger(FIndex);
            sql.Params()[1].SetAsInteger(FExpanded ? 1 : 0);
            sql.Params()[2].SetAsInt64(FidItem);
        };
    } else {
        // A contact's own order in the whole list (parent 0), so that a
        // store of the contact alone keeps it.
        steps.UserUpdateSQL = QStringLiteral("update IndexView set ItemIndex=:P0 where idParent=0 and idItem=:P1");
        steps.UserInsertSQL = QStringLiteral("insert into IndexView (ItemIndex,idParent,idItem) values(:P0,0,:P1)");
        steps.BindUser = [this](TSQL& sql, bool) {
            sql.Params()[0].SetAsInteger(FIndex);
            sql.Params()[1].SetAsInt64(FidItem);
        };
    }
    // Remembered before StoreItem runs, so that the extra step sees the state at the time of the
    // call.
    const bool modified = FModified;
    // A new picture or a changed membership does not show in FModified, so the store is forced for
    // them.
    steps.Force = FPictureChanged || ContactsModified();
    steps.Extras = [this, modified](bool New) {
        if (modified) {
            // With a changed subject all date fields are stored again, disabled ones included;
            // otherwise only those whose date SetValueByID has noted.
            if (FSubjectChanged) {
                for (qsizetype i = 0; i < Fields().Count(); ++i)
                    if (Fields().Get(i)->StoredType() == ftDate) StoreDateField(i, New);
            } else {
                for (const QString& id : FDateFieldChanged)
                    StoreDateField(Fields().IndexOfField(id.toInt(), false), New);
            }
            FDateFieldChanged.clear();
        }
        StorePicture(true);
        FPictureChanged = false;
        if (HasAttachments()) GetAttachments().Store(true);
        if (IsGroup()) StoreContacts(true);
    };
    StoreItem(InTransaction, steps);
}

// Writes the position under one parent, 0 being the whole list. The update is tried first, and a
// row is inserted only when it met none, so each contact has one row per parent.
void TContact::StoreIndex(qint64 AidParent) {
    if (!FUserDataModified) return;
    TDB& db = DB();
    TSQL& update = *db.PrepareWriteSQL(1, QStringLiteral("update IndexView set ItemIndex=:P0 where idParent=:P1 and idItem=:P2"));
    update.Params()[0].SetAsInteger(FIndex);
    update.Params()[1].SetAsInt64(AidParent);
    update.Params()[2].SetAsInt64(FidItem);
    update.ExecQuery();
    if (update.RowsAffected() == 0) {
        TSQL& insert =
            *db.PrepareWriteSQL(1, QStringLiteral("insert into IndexView (ItemIndex,idParent,idItem) values(:P0,:P1,:P2)"));
        insert.Params()[0].SetAsInteger(FIndex);
        insert.Params()[1].SetAsInt64(AidParent);
        insert.Params()[2].SetAsInt64(FidItem);
        insert.ExecQuery();
    }
    FUserDataModified = false;
}

// The order of the writes is the format: LoadFromStream reads the same parts in the same order. A
// group writes no picture part at all, and a contact without a picture writes the size 0.
void TContact::StoreToStream(TMemoryStream& Stream) {
    TVexaItem::StoreToStream(Stream);
    EnsureValues();
    QString lines;
    for (const QString& v : FFields) lines += v + QStringLiteral("\r\n");
    WriteStringToStream(Stream, lines);
    WriteStringToStream(Stream, JoinDelimitedValues(FFieldsHTML));
    Stream.WriteInt32(FAvaColor);
    const char favorite = FFavorite ? 1 : 0;
    Stream.WriteBuffer(&favorite, 1);
    if (!IsGroup()) {
        const QByteArray block = CurrentPictureBlock();
        Stream.WriteInt32(qint32(block.size()));
        if (!block.isEmpty()) Stream.WriteBuffer(block.constData(), block.size());
    }
}

void TContact::LoadFromStream(TMemoryStream& Stream) {
    // Read whole first: a truncated record changes nothing.
    const TBaseRecord base = ReadBaseRecord(Stream);
    const QString lines = ReadStringFromStream(Stream);
    const QString rich = ReadStringFromStream(Stream);
    const qint32 color = Stream.ReadInt32();
    char favorite = 0;
    Stream.ReadBuffer(&favorite, 1);
    qint32 pictureSize = 0;
    TPicture picture;
    QRect crop = FImageCropRect;
    if (!IsGroup()) {
        pictureSize = Stream.ReadInt32();
        // The size is checked against what the stream still holds before any memory is reserved
        // for it.
        if (pictureSize < 0 || pictureSize > Stream.Remaining()) RaiseStreamReadError();
        if (pictureSize > 0) {
            QByteArray block;
            block.reserve(pictureSize);
            // In pieces: a record cut short never allocates its stated size
            // beyond what the stream holds.
            constexpr qint32 piece = 1 << 20;
            for (qint32 left = pictureSize; left > 0;) {
                const qint32 n = std::min(left, piece);
                const qsizetype at = block.size();
                block.resize(at + n);
                Stream.ReadBuffer(block.data() + at, n);
                left -= n;
            }
            // Decoded before anything changes: a bad image raises and the
            // contact keeps its picture.
            LoadPictureWithCrop(block, picture, crop);
        }
    }
    // Reads the part belonging to the item's kind and returns the step that applies it. That step
    // runs last, after everything has been read and the common values are set.
    std::function<void()> applyKind = ReadKindRecord(Stream);
    ApplyBaseRecord(base);
    QStringList plain = lines.split(QStringLiteral("\r\n"));
    // Each value was written with a line break behind it, so splitting leaves one empty entry too
    // many: "A" and "B" come back as "A", "B" and "".
    if (!plain.isEmpty() && plain.last().isEmpty()) plain.removeLast();
    // Otherwise the next EnsureValues would replace the lists set here with the old packed values.
    FPackedValues.clear();
    FFields = plain;
    FFieldsHTML = SplitDelimitedValues(rich);
    FAvaColor = color;
    FFavorite = favorite != 0;
    if (!IsGroup()) {
        FHasPicture = pictureSize != 0;
        if (pictureSize == 0) {
            FPicture.reset();
        } else {
            FImageCropRect = crop;
            MakePicture().Assign(picture);
        }
    }
    if (applyKind) applyKind();
}

// --- Picture ---------------------------------------------------------------------------------

TPicture& TContact::MakePicture() {
    // Can be called repeatedly: an existing picture is kept and only gets the hook again. The hook
    // refers to this contact, which owns the picture, so it does not outlive it.
    if (!FPicture) FPicture = std::make_unique<TPicture>();
    // The change hook: a new graphic is stamped, never announced.
    FPicture->OnChange = [this] {
        FLastChanged = TDateTime::Now();
        FPictureChanged = true;
    };
    return *FPicture;
}

// Returns an empty block when the row does not exist or holds no picture.
QByteArray TContact::StoredPictureBlock() {
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral("select Picture from %1 where idContact=:P0").arg(List().FLoadTable));
    q.Params()[0].SetAsInt64(FidItem);
    q.ExecQuery();
    QByteArray block;
    if (!q.Eof()) block = q.Fields(0).AsRawByteString();
    q.Close();
    return block;
}

// Reads the picture from the row at the first request. A group gives null; a contact gets an
// object in any case, without a graphic if it has no picture.
TPicture* TContact::GetPicture() {
    if (IsGroup()) return nullptr;
    if (!FPicture) {
        // Decoded into a local object first: if the image cannot be read, FPicture stays null and
        // the next call tries again.
        auto picture = std::make_unique<TPicture>();
        if (FHasPicture) {
            const QByteArray block = StoredPictureBlock();
            if (!block.isEmpty()) LoadPictureWithCrop(block, *picture, FImageCropRect);
        }
        FPicture = std::move(picture);
        // The picture already exists here, so this only installs the change hook. It comes after
        // loading, so that loading is not taken for a change.
        MakePicture();
        FPictureChanged = false;
    }
    return FPicture.get();
}

// Replaces the picture, or removes it when given null or a picture without a graphic.
void TContact::SetPicture(const TPicture* Picture) {
    if (IsGroup() || GetNetworkReadOnly()) return;
    const bool graphic = Picture && Picture->HasGraphic();
    if (!graphic && !FHasPicture && !FPicture) return;
    if (graphic) {
        // The picture this contact already owns is not assigned to itself. Stamping a new graphic
        // is left to the hook that MakePicture installs.
        if (Picture != FPicture.get()) MakePicture().Assign(*Picture);
    } else {
        FPicture.reset();
        FLastChanged = TDateTime::Now();
        FPictureChanged = true;
    }
    FHasPicture = graphic;
}

void TContact::SetImageCropRect(const QRect& Value) {
    // A picture never read keeps its stored crop unknown here: any rectangle
    // given is a change.
    if (GetNetworkReadOnly() || (Value == FImageCropRect && (FPicture || !FHasPicture))) return;
    FImageCropRect = Value;
    FLastChanged = TDateTime::Now();
    FPictureChanged = true;
}

// Gives the picture in its stored form, crop included. A loaded picture is encoded from the
// object; one not loaded is taken from the row without decoding it.
QByteArray TContact::CurrentPictureBlock() {
    if (IsGroup()) return QByteArray();
    if (FPicture) return BuildPictureBlock(*FPicture, FImageCropRect);
    if (!FHasPicture) return QByteArray();
    // Never loaded: the stored image file as it is, under the crop of now
    // when that changed, else with its stored header.
    const QByteArray stored = StoredPictureBlock();
    // Without a loaded picture the changed mark can only come from a new crop, so the stored file
    // itself can be reused.
    if (!FPictureChanged) return stored;
    return BuildPictureBlock(PictureFileOfBlock(stored), FImageCropRect);
}

void TContact::StorePicture(bool InTransaction) {
    if (!FPictureChanged || IsGroup()) return;
    TDB& db = DB();
    // Built before the transaction is opened here, so a failure while reading or encoding leaves
    // the picture column untouched.
    const QByteArray block = CurrentPictureBlock();
    TWriteTransaction tr(db);
    if (!block.isEmpty()) {
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral("update ContactEditView set LastChanged=:P0,Picture=:P1 where idContact=:P2"));
        sql.Params()[0].SetAsDateTime(FLastChanged);
        sql.Params()[1].SetAsRawByteString(block);
        sql.Params()[2].SetAsInt64(FidItem);
        sql.ExecQuery();
    } else {
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral("update ContactEditView set LastChanged=:P0,Picture=null where idContact=:P1"));
        sql.Params()[0].SetAsDateTime(FLastChanged);
        sql.Params()[1].SetAsInt64(FidItem);
        sql.ExecQuery();
    }
    tr.Commit();
    // The flags change only after the commit: if a statement raises, the picture still counts as
    // changed and is written by the next store.
    FHasPicture = !block.isEmpty();
    FPictureChanged = false;
}

// --- TContactList ----------------------------------------------------------------------------

TContactList::TContactList(TDB& DB, bool Group, bool CollectedAdr, bool Deleted)
    : TVexaItemList(DB, Group ? itContGroup : itContact), FCollectedAdr(CollectedAdr) {
    // The statements are made once per list. Their parameters follow the order in BindStatement,
    // and a list of collected addresses also sets CollAdr on each row it writes, so that its own
    // filter finds the row again.
    if (Group) {
        FStoreUpdSQL = QStringLiteral(
            "update GroupEditView set Created=:P0,LastChanged=:P1,Subject=:P2,FieldsData=:P3,FieldsData2=:P4,"
            "ReadAccess=:P5,WriteAccess=:P6,Tags=:P7,idAccount=:P8,idParent=:P9%1 where idContact=:P10")
                           .arg(CollectedAdr ? QStringLiteral(",CollAdr=1") : QString());
        FStoreNewSQL = CollectedAdr
                           ? QStringLiteral("insert into GroupEditView (Created,LastChanged,Subject,FieldsData,"
                                            "FieldsData2,ReadAccess,WriteAccess,Tags,idAccount,idParent,idContact,"
                                            "CollAdr) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,1)")
                           : QStringLiteral("insert into GroupEditView (Created,LastChanged,Subject,FieldsData,"
                                            "FieldsData2,ReadAccess,WriteAccess,Tags,idAccount,idParent,idContact) "
                                            "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)");
    } else {
        FStoreUpdSQL = QStringLiteral(
            "update ContactEditView set Created=:P0,LastChanged=:P1,Subject=:P2,FieldsData=:P3,FieldsData2=:P4,"
            "ReadAccess=:P5,WriteAccess=:P6,Tags=:P7,idAccount=:P8,AvaColor=:P9,LastUsed=:P10%1 where "
            "idContact=:P11")
                           .arg(CollectedAdr ? QStringLiteral(",CollAdr=1") : QString());
        FStoreNewSQL = CollectedAdr
                           ? QStringLiteral("insert into ContactEditView (Created,LastChanged,Subject,FieldsData,"
                                            "FieldsData2,ReadAccess,WriteAccess,Tags,idAccount,AvaColor,LastUsed,"
                                            "idContact,CollAdr) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,"
                                            ":P10,:P11,1)")
                           : QStringLiteral("insert into ContactEditView (Created,LastChanged,Subject,FieldsData,"
                                            "FieldsData2,ReadAccess,WriteAccess,Tags,idAccount,AvaColor,LastUsed,"
                                            "idContact) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11)");
    }
    // The condition the Load methods add to their queries. A list of collected addresses that are
    // not deleted gets "Status=0 and CollAdr=1".
    FSelectStr = QStringLiteral("Status=%1 and CollAdr=%2").arg(Deleted ? 1 : 0).arg(CollectedAdr ? 1 : 0);
    // The list starts with definitions of its own. Access goes through FFieldsRef, which UseFields
    // can point to another list's definitions.
    FFields = std::make_unique<TContactFieldList>(DB, Group);
    FFieldsRef = FFields.get();
}

TContactList::~TContactList() {
    // The contacts refer to the definitions: they go first.
    Clear();
}

void TContactList::UseFields(TContactFieldList& AFields) {
    // The contacts refer to the definitions they were made with.
    Clear();
    // AFields is not owned and must outlive this list. The reference is moved before the list's
    // own definitions are freed.
    FFieldsRef = &AFields;
    FFields.reset();
    FNotOwnFields = true;
}

// A group list makes objects of the derived class, so the rest of the list code can treat both
// kinds as TContact.
std::unique_ptr<TContact> TContactList::NewItem(bool ForLoading) {
    if (Group()) {
        if (ForLoading) return std::make_unique<TContactGroup>(*this, TVexaItem::TForLoading{});
        return std::make_unique<TContactGroup>(*this);
    }
    if (ForLoading) return std::make_unique<TContact>(*this, TVexaItem::TForLoading{});
    return std::make_unique<TContact>(*this);
}

TContact* TContactList::AddLoaded(TSQL& Query) {
    std::unique_ptr<TContact> contact = NewItem(true);
    contact->LoadFromSQL(Query);
    return static_cast<TContact*>(Add(std::move(contact)));
}

TContact* TContactList::AddNew() {
    return static_cast<TContact*>(Add(NewItem(false)));
}

qint32 TContactList::BirthdaysCalendar() {
    // Asked inside the caller's write when one is open, else on its own.
    if (FBirthdaysCalendar == 0) FBirthdaysCalendar = GetBirthdaysCalendar(*FDB, FDB->InTransaction(1));
    return FBirthdaysCalendar;
}

// Takes over a query that has been executed, reads it to its end and closes it.
void TContactList::LoadFromSQL(TSQL& Query) {
    Clear();
    // The remembered member rows belong to the former content and must not be used for the new
    // one.
    FMemberRows.reset();
    FMemberRowsFor = -1;
    while (!Query.Eof()) {
        // Column 6 holds the read access: rows where it is 0 are left out unless the list also
        // loads private items.
        if (FLoadPrivate || Query.Fields(6).AsInt64() != 0) AddLoaded(Query);
        Query.Next();
    }
    Query.Close();
    FGrNamesLoaded = false;
}

void TContactList::Load(const QString& IDs) {
    Clear();
    FGrNamesLoaded = false;
    if (IDs.trimmed().isEmpty()) return;
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where %3 and idContact=:P0").arg(FLoadFields, FLoadTable, FSelectStr));
    // The statement is prepared once and run for each id. Ids without a row, or whose row the
    // list's condition excludes, are passed over.
    for (const qint64 id : ParseItemIDs(IDs)) {
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        if (!q.Eof() && (FLoadPrivate || q.Fields(6).AsInt64() != 0)) AddLoaded(q);
        q.Close();
    }
}

void TContactList::LoadAccount(qint32 AidAccount) {
    // Contacts added to the list later start with this account as well.
    FDefaultidAccount = AidAccount;
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where %3 and idAccount=:P0").arg(FLoadFields, FLoadTable, FSelectStr));
    q.Params()[0].SetAsInteger(AidAccount);
    q.ExecQuery();
    LoadFromSQL(q);
}

// Searches the field values from the last contact to the first and ignores case by the system's
// locale. An empty Text matches the last contact; -1 means no match or an empty list.
qsizetype TContactList::FindText(const QString& Text) {
    const QLocale locale = QLocale::system();
    const QString needle = locale.toLower(Text);
    for (qsizetype i = Count() - 1; i >= 0; --i)
        if (locale.toLower(Get(i)->ValuesText()).contains(needle)) return i;
    return -1;
}

// The texts stand at the index of their contact and keep their case, so a caller that wants to
// ignore case has to convert them.
QStringList TContactList::FindTexts() {
    QStringList texts;
    texts.reserve(Count());
    for (qsizetype i = 0; i < Count(); ++i) texts << Get(i)->ValuesText();
    return texts;
}

// Applies the stored order of one group, or of the whole list when Group is null. Contacts without
// a stored row keep the index they have.
void TContactList::LoadIndex(TContactGroup* Group) {
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select idItem,ItemIndex from IndexView where idParent=:P0"));
    q.Params()[0].SetAsInt64(Group ? Group->idItem() : 0);
    q.ExecQuery();
    const QStringList* members = Group ? &Group->GetContacts() : nullptr;
    while (!q.Eof()) {
        const qint64 id = q.Fields(0).AsInt64();
        // The member ids are texts sorted as texts, so the number has to be converted for the
        // binary search.
        const bool skipped = members && !std::binary_search(members->begin(), members->end(), QString::number(id));
        if (!skipped) {
            if (TVexaItem* item = FindItem(id)) {
                item->SetIndex(q.Fields(1).AsInteger());
                // An index just read equals the stored one, so it must not be written back by
                // StoreIndex.
                item->SetUserDataModified(false);
            }
        }
        q.Next();
    }
    q.Close();
}

void TContactList::StoreIndex(TContactGroup* Group) {
    if (IsEmpty()) return;
    const qint64 parent = Group ? Group->idItem() : 0;
    const QStringList* members = Group ? &Group->GetContacts() : nullptr;
    // One transaction covers all contacts, so the stored order changes as a whole or not at all.
    TWriteTransaction tr(*FDB);
    for (qsizetype i = 0; i < Count(); ++i) {
        TContact* c = Get(i);
        if (members && !std::binary_search(members->begin(), members->end(), QString::number(c->idItem())))
            continue;
        c->StoreIndex(parent);
    }
    tr.Commit();
}

void TContactList::Store(bool InTransaction) {
    if (IsEmpty()) return;
    SetStatusText(GetLangStr(1000));
    TWriteTransaction tr(*FDB);
    // The definitions go first, since the contact rows refer to fields by their ids.
    Fields().Store(true);
    // Which of the contacts already have a row, asked for all at once rather
    // than once per contact; the rest are inserted without asking again.
    QList<qint64> unknown;
    for (qsizetype i = 0; i < Count(); ++i) {
        TContact* c = Get(i);
        if (c->Modified() && !c->IsStoredKnown() && !AssumeNotStored()) unknown << c->idItem();
    }
    const bool assumeNotStored = AssumeNotStored();
    if (!unknown.isEmpty()) {
        const QSet<qint64> stored = ExistingItemIDs(*FDB, FItemType, unknown);
        for (qsizetype i = 0; i < Count(); ++i)
            if (stored.contains(Get(i)->idItem())) Get(i)->SetIsStored(true);
        // All ids in question have been asked for, so a contact still without the mark is known to
        // be new.
        SetAssumeNotStored(true);
    }
    FStoringList = true;
    // Restores the former state also when a store raises, so that later stores do not take
    // existing rows for new ones.
    const auto restore = qScopeGuard([&] {
        SetAssumeNotStored(assumeNotStored);
        FStoringList = false;
        FStoreCategories.reset();
    });
    const int last = int(Count() - 1);
    for (qsizetype i = 0; i < Count(); ++i) {
        Get(i)->Store(true);
        SetStatusPos(int(i), last);
    }
    tr.Commit();
}

void TContactList::StoreToStream(TMemoryStream& Stream) {
    const char kind = Group() ? 1 : 0;
    Stream.WriteBuffer(&kind, 1);
    Fields().StoreToStream(Stream);
    TVexaItemList::StoreToStream(Stream);
}

// Replaces the content with copies of the streamed items. A stream of the other kind, groups
// instead of contacts or the reverse, leaves the list empty. OldIDs, when given, receives the
// streamed ids in the order of the copies.
void TContactList::LoadFromStream(TMemoryStream& Stream, QStringList* OldIDs) {
    char kind = 0;
    Stream.ReadBuffer(&kind, 1);
    if (kind != (Group() ? 1 : 0)) {
        Clear();
        return;
    }
    // Read whole into a list of its own first: a record cut short raises
    // with this list as it was.
    TContactList source(*FDB, Group(), false, false);
    source.Fields().LoadFromStream(Stream);
    const qint32 count = Stream.ReadInt32();
    if (count < 0) RaiseStreamReadError();
    for (qint32 i = 0; i < count; ++i) {
        TContact* item = source.AddNew();
        item->LoadFromStream(Stream);
    }
    // From here on nothing more is read, so the former content can go.
    Clear();
    std::unordered_map<qint64, TContact*> copies;
    for (qsizetype i = 0; i < source.Count(); ++i) {
        TContact* from = source.Get(i);
        const qint64 oldID = from->idItem();
        const bool fullCopy = !from->GetIsStored();
        TContact* to = AddNew();
        to->Assign(*from, fullCopy);
        // Links each streamed id to its copy, which is needed to set the parents of groups below.
        copies[oldID] = to;
        if (OldIDs) *OldIDs << QString::number(oldID);
    }
    if (!Group()) return;
    // A second pass, because a group can stand before its parent in the stream. If 9 lies under 5
    // and the copy of 5 has the id 21, the copy of 9 gets the parent 21.
    for (qsizetype i = 0; i < source.Count(); ++i) {
        TContact* from = source.Get(i);
        TContact* to = copies[from->idItem()];
        const qint64 parent = from->idParent();
        if (parent == 0) continue;
        const auto copied = copies.find(parent);
        if (copied != copies.end() && copied->second != to) {
            to->SetidParent(copied->second->idItem());
        } else if (!FindItem(to->idParent())) {
            // The parent is neither among the copies nor in this list, so the group moves to the
            // top level.
            to->SetidParent(0);
        }
    }
}
