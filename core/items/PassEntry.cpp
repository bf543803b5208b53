/*
 * Keeps password entries and their groups in memory and moves them between database rows, streams
 * and readable texts. An entry holds its values twice, plain and rich, in two lists whose
 * positions follow the field definitions of the owning list, so definitions have to be there
 * before values are read. The Set methods check write permission and pass on to the Change
 * methods, which raise the before-change event and stamp the entry; the Put methods fill values
 * silently while loading. Group names are read lazily for a whole entry list at once, and members
 * are read lazily per group. Stream readers build a trial or temporary list first and touch the
 * real one only after the whole record could be read.
 */
#include "core/items/PassEntry.h"
#include "core/items/WriteTransaction.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/FieldData.h"
#include "core/items/ItemIDList.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/TagsList.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace {

// FieldType 1 of a password field: the value is a secret held as plain text.
constexpr TFieldType PassEntryMaskedType = TFieldType(1);
// The title field feeds the Subject column through TitleChanged, the password field is kept out of
// readable texts by its id, and the notes field takes its name from the language texts alone.
constexpr qint32 PassEntryTitleField = 801;
constexpr qint32 PassEntryPasswordField = 803;
constexpr qint32 PassEntryNotesField = 899;

// Joins the numbers with commas, so 5 and 7 give "5,7". Since it takes parsed numbers, nothing but
// digits, signs and commas can come out.
QString PassEntryIDText(const QList<qint64>& IDs) {
    QStringList parts;
    parts.reserve(IDs.size());
    for (const qint64 id : IDs) parts << QString::number(id);
    return parts.join(u',');
}

} // namespace

// --- TPassEntryField ---------------------------------------------------------------------

TPassEntryField::TPassEntryField(TPassEntryFieldList& List) : TBaseField(List) {}

// Changes the definition only; values already held by entries are not converted here. The flag
// later decides whether an entry writes a value as plain text or as markup, and how it reads the
// stored bytes back.
void TPassEntryField::SetMasked(bool Value) {
    // A definition is shared by every user: only those with the right change it.
    if (ReadOnly() || Value == Masked()) return;
    FType = Value ? PassEntryMaskedType : ftText;
    Stamp();
}

// The notes field ignores a name of its own. Other fields prefer their own name; without one, ids
// below 1000 fall back to a language text, for example 801 to text 6851. An unnamed field from
// 1000 up gives an empty name.
QString TPassEntryField::GetName() const {
    if (FidField == PassEntryNotesField) return GetLangStr(226);
    if (!FName.isEmpty()) return FName;
    if (FidField < 1000) return GetLangStr(FidField + 6050);
    return FName;
}

// Reads by position in the order of FLoadFields. The members are set directly, not through
// SetMasked, so loading neither stamps the definition nor depends on the right to change it. A
// stored type other than 1 becomes plain text.
void TPassEntryField::LoadFromSQL(TSQL& Query) {
    FidField = Query.Fields(0).AsInteger();
    FLastChanged = Query.Fields(1).AsDateTime();
    FEnabled = qint8(Query.Fields(2).AsInteger());
    FName = Query.Fields(3).AsUTF8String();
    FType = Query.Fields(4).AsInteger() == 1 ? PassEntryMaskedType : ftText;
    FIndex = Query.Fields(5).AsInteger();
    FModified = false;
    FUserDataModified = false;
}

// One binding serves both the update and the insert, because both statements name idField last.
// The field's position is not among the values written here.
void TPassEntryField::StoreToSQL(TSQL& Statement) {
    Statement.Params()[0].SetAsDateTime(FLastChanged);
    Statement.Params()[1].SetAsInteger(FEnabled);
    Statement.Params()[2].SetAsUTF8String(FName);
    Statement.Params()[3].SetAsInteger(Masked() ? 1 : 0);
    Statement.Params()[4].SetAsInteger(FidField);
    Statement.ExecQuery();
    FModified = false;
}

// The mask goes through SetMasked and so obeys its read-only check. A source of another field
// class leaves the mask as it is.
void TPassEntryField::Assign(const TBaseField& Field) {
    TBaseField::Assign(Field);
    if (const auto* pass = dynamic_cast<const TPassEntryField*>(&Field)) SetMasked(pass->Masked());
}

// --- TPassEntryFieldList -----------------------------------------------------------------

TPassEntryFieldList::TPassEntryFieldList(TDB& DB, bool Load) : TBaseFieldList(DB) {
    // TPassEntryField::LoadFromSQL reads these columns by number: a column put in the middle
    // shifts all that follow it and needs the same change there.
    FLoadTable = QStringLiteral("PassEntryFieldFullView");
    FLoadFields = QStringLiteral("idField,LastChanged,Enabled,Name,FieldType,FieldIndex");
    FidNoteField = PassEntryNotesField;
    FUserDataTable = QStringLiteral("PassEntryFieldUserDataView");
    // Both statements must keep the same parameter order, P0 to P4 with idField last, as
    // StoreToSQL binds them without knowing which one it got.
    FUpdateSQL = QStringLiteral(
        "update PassEntryFields set LastChanged=:P0,Enabled=:P1,Name=:P2,FieldType=:P3 where idField=:P4");
    FInsertSQL = QStringLiteral(
        "insert into PassEntryFields (LastChanged,Enabled,Name,FieldType,idField) values(:P0,:P1,:P2,:P3,:P4)");
    FDeleteTable = QStringLiteral("PassEntryFields");
    BuildLoadSQL();
    if (Load) LoadAll();
}

TBaseField* TPassEntryFieldList::AddNew() {
    return Append(std::make_unique<TPassEntryField>(*this));
}

// --- TPassEntry --------------------------------------------------------------------------

TPassEntry::TPassEntry(TPassEntryList& List) : TVexaItem(List, itPassEntry) {
    // A new entry starts with a last use equal to its creation stamp, so SetLastUsed and the store
    // have a real time to work with.
    FLastUsed = FLastChanged;
}

// Leaves the members to LoadFromSQL, which AddLoaded calls right after construction.
TPassEntry::TPassEntry(TPassEntryList& List, TForLoading Loading) : TVexaItem(List, Loading) {}

TPassEntryList& TPassEntry::GetList() const {
    return static_cast<TPassEntryList&>(List());
}

TPassEntryFieldList& TPassEntry::Fields() const {
    return GetList().Fields();
}

// Enabled definitions form the front block of the list, so a position below EnabledCount is an
// enabled field. Disabled or impossible positions give nullptr.
const TPassEntryField* TPassEntry::EnabledFieldAt(qsizetype Index) const {
    if (Index < 0 || Index >= Fields().EnabledCount() || Index >= Fields().Count()) return nullptr;
    return Fields().Get(Index);
}

// Grows both value lists to the same reach, so that the callers may index either one. With empty
// lists, Index 3 appends four empty strings to each; a position that is not enabled returns false
// and grows nothing.
bool TPassEntry::FillUpTo(qsizetype Index) {
    if (!EnabledFieldAt(Index)) return false;
    while (FFields.size() <= Index) FFields << QString();
    while (FFieldsHTML.size() <= Index) FFieldsHTML << QString();
    return true;
}

// The value list may be shorter than the list of enabled fields, since it grows only on writing. A
// position past its end simply reads as empty.
QString TPassEntry::GetField(qsizetype Index) const {
    return Index >= 0 && Index < FFields.size() ? FFields[Index] : QString();
}

// The first valid request resolves the links of all values together, not just the one asked for,
// and the flag covers them all. An index out of range returns before that step and leaves the flag
// alone.
QString TPassEntry::GetFieldHTML(qsizetype Index) {
    if (Index < 0 || Index >= FFieldsHTML.size()) return QString();
    if (!FFieldsHTMLLinksLoaded) {
        // The joined text is tested once, which spares values without links the call to
        // ResolveLinks.
        if (FFieldsHTML.join(QString()).toLower().contains(QLatin1String("<a href=")))
            for (QString& value : FFieldsHTML) value = ResolveLinks(value);
        FFieldsHTMLLinksLoaded = true;
    }
    return FFieldsHTML[Index];
}

// Ids 890 and 892 to 895 are computed from the item and have no definition of their own. Other ids
// are looked up among the definitions, and an unknown one ends as an empty text because GetField
// rejects a negative index.
QString TPassEntry::GetFieldByID(qint32 idField) {
    switch (idField) {
    case 890: return GetGroupNames();
    case 892: return GetAttachmentNames();
    case 893: return DateTimeToStr(FCreated);
    case 894: return DateTimeToStr(FLastChanged);
    case 895: return GetTags();
    default: return GetField(Fields().IndexOfField(idField, false));
    }
}

QString TPassEntry::GetFieldByIDHTML(qint32 idField) {
    if (idField == 895) return GetTagsHTML();
    if (idField >= 890 && idField <= 894) return GetFieldByID(idField);
    return GetFieldHTML(Fields().IndexOfField(idField, false));
}

// The permission check lives in the Set methods and not in the Change methods, because Assign has
// to write values during a full copy even when the entry is read-only. A refused write is silent.
void TPassEntry::SetField(qsizetype Index, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    ChangeField(Index, Value);
}

void TPassEntry::SetFieldHTML(qsizetype Index, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    ChangeFieldHTML(Index, Value);
}

void TPassEntry::SetFieldByID(qint32 idField, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    ChangeFieldByID(idField, Value);
}

void TPassEntry::SetFieldByIDHTML(qint32 idField, const QString& Value) {
    if (GetNetworkReadOnly()) return;
    ChangeFieldByIDHTML(idField, Value);
}

// Stamps the entry after any value change and, for the title field alone, copies the plain value
// to FSubject. Without this the Subject column would drift away from the title field.
void TPassEntry::TitleChanged(qsizetype Index, const QString& PlainValue) {
    Stamp();
    if (Fields().Get(Index)->idField() == PassEntryTitleField) FSubject = PlainValue;
}

// The comparison comes before DoBeforeChange, so writing the same value raises no event and no
// stamp. The rich value is rebuilt from the plain one, which replaces whatever formatting it had.
bool TPassEntry::ChangeField(qsizetype Index, const QString& Value) {
    if (!FillUpTo(Index) || FFields[Index] == Value) return false;
    DoBeforeChange();
    FFields[Index] = Value;
    FFieldsHTML[Index] = PlainTextToHTML(Value);
    TitleChanged(Index, Value);
    return true;
}

// The reverse of ChangeField: here the plain value is derived from the rich one. FillUpTo has to
// run first, since GetFieldHTML returns early for a position outside the list and would then not
// resolve the links.
bool TPassEntry::ChangeFieldHTML(qsizetype Index, const QString& Value) {
    if (!FillUpTo(Index)) return false;
    // The rich values are compared as shown: links resolved.
    if (!FFieldsHTMLLinksLoaded) GetFieldHTML(Index);
    if (FFieldsHTML[Index] == Value) return false;
    DoBeforeChange();
    FFieldsHTML[Index] = Value;
    FFields[Index] = TagTextToPlain(Value);
    TitleChanged(Index, FFields[Index]);
    FFieldsHTMLLinksLoaded = true;
    return true;
}

// Finds where a value for this field can be written, or a negative number when it can't. An
// undefined field is refused, and an empty value never enables a disabled field. A filled value
// enables it, and the position AddField returns may itself be negative, which is why the callers
// test it.
qsizetype TPassEntry::PositionForValue(qint32 idField, const QString& Value) {
    qsizetype i = Fields().IndexOfField(idField, false);
    if (i < 0) return -1;
    if (i >= Fields().EnabledCount()) {
        if (Value.isEmpty()) return -1;
        // Enabled at the end of the enabled block; refused without the right.
        i = Fields().AddField(QString(), idField);
    }
    return i;
}

bool TPassEntry::ChangeFieldByID(qint32 idField, const QString& Value) {
    const qsizetype i = PositionForValue(idField, Value);
    return i >= 0 && ChangeField(i, Value);
}

bool TPassEntry::ChangeFieldByIDHTML(qint32 idField, const QString& Value) {
    const qsizetype i = PositionForValue(idField, Value);
    return i >= 0 && ChangeFieldHTML(i, Value);
}

// The silent counterpart of ChangeField for loading: no event, no stamp, no title. It writes only
// the plain list, so the caller must put the matching rich value as well.
bool TPassEntry::PutField(qsizetype Index, const QString& Value) {
    if (!FillUpTo(Index) || FFields[Index] == Value) return false;
    FFields[Index] = Value;
    return true;
}

bool TPassEntry::PutFieldHTML(qsizetype Index, const QString& Value) {
    if (!FillUpTo(Index) || FFieldsHTML[Index] == Value) return false;
    FFieldsHTML[Index] = Value;
    return true;
}

void TPassEntry::SetIconIndex(qint32 Value) {
    if (Value == FIconIndex) return;
    DoBeforeChange();
    FIconIndex = Value;
    Stamp();
}

// Marks the entry as to be stored but does without Stamp and the before-change event, because
// using an entry is not an edit of its content.
void TPassEntry::SetLastUsed(TDateTime Value) {
    if (Value.Value() == FLastUsed.Value()) return;
    FLastUsed = Value;
    FModified = true;
}

// The flag belongs to the list: the first entry asked makes the list read the names of all its
// entries, and later calls only return the text.
QString TPassEntry::GetGroupNames() {
    TPassEntryList& list = GetList();
    if (!list.GrNamesLoaded()) list.LoadGroupNames();
    return FGroupNames;
}

void TPassEntry::UpdateGroupNames() {
    TSQL& q = *DB().PrepareReadSQL(QStringLiteral(
        "select Subject from Assignees A left join PassGroupEditView G on idTask=G.idPassGroup where "
        "A.idContact=:P0 and G.Status=0 and idTask in(select idPassGroup from PassGroupEditView)"));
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

QString TPassEntry::GetPath() {
    return GetGroupNames();
}

QString TPassEntry::GetFullText() {
    QString text;
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i) {
        const QString v = GetField(i);
        if (!v.isEmpty()) text += Fields().Get(i)->GetName() + QStringLiteral(": ") + v + QStringLiteral("\r\n");
    }
    // The trim removes the separating blank line when there are no tags, so an entry without
    // values and tags gives an empty text.
    return (text + QStringLiteral("\r\n") + GetTags()).trimmed();
}

QString TPassEntry::GetHintText() {
    return GetPassEntryText(*this);
}

// Only enabled values and attachments count. An entry with nothing but tags, an icon or a group is
// still empty.
bool TPassEntry::IsEmpty() {
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i)
        if (!GetField(i).isEmpty()) return false;
    return GetAttachmentNames().isEmpty();
}

// Values are matched by field id and not by position, because the other entry may belong to a list
// with its definitions in another order. Blanks at the ends don't count, and only fields enabled
// on this side are compared.
bool TPassEntry::IsEqual(TPassEntry& Entry) {
    for (qsizetype i = 0; i < Fields().EnabledCount(); ++i)
        if (GetField(i).trimmed() != Entry.GetFieldByID(Fields().Get(i)->idField()).trimmed()) return false;
    return true;
}

// Item must be another entry, not this one: the values here are cleared before the source is read.
// The constness is cast away because the source resolves its links lazily when its rich values are
// requested.
void TPassEntry::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    auto& source = static_cast<TPassEntry&>(const_cast<TVexaItem&>(Item));
    FFields.clear();
    FFieldsHTML.clear();
    TPassEntryFieldList& from = source.Fields();
    TPassEntryFieldList& to = Fields();
    for (qsizetype i = 0; i < from.EnabledCount(); ++i) {
        const TPassEntryField* f = from.Get(i);
        qint32 id = f->idField();
        // Values travel by field id. A definition unknown to the target list is added only when
        // the source holds a value for it, so copying an entry does not bring in unused fields.
        if (to.IndexOfField(id, false) < 0) {
            if (source.GetFieldHTML(i).isEmpty()) continue;
            const qsizetype added = to.AddField(*f);
            // Without the right to change definitions the value stays behind.
            if (added < 0) continue;
            // AddField may give the definition another id in the target list, so the value has to
            // be written under the id found there and not under the source's.
            id = to.Get(added)->idField();
        }
        // A secret is copied as the plain text it is, never through markup.
        if (f->Masked())
            ChangeFieldByID(id, source.GetField(i));
        else
            ChangeFieldByIDHTML(id, source.GetFieldHTML(i));
    }
    FGroupNames = source.FGroupNames;
    SetIconIndex(source.FIconIndex);
    TVexaItem::Assign(Item, FullCopy);
}

// Writes one record for each filled field, tagged with the field id instead of its position, so a
// new order of the definitions leaves stored data readable. The shorter of the two counts bounds
// the loop, as values may not reach the last enabled field.
QByteArray TPassEntry::EncodeFieldsData() {
    QByteArray data;
    const qsizetype n = std::min<qsizetype>(Fields().EnabledCount(), FFieldsHTML.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QString rich = GetFieldHTML(i);
        if (rich.isEmpty()) continue;
        const TPassEntryField* f = Fields().Get(i);
        // The encoder cuts a value over the record's limit at a character boundary.
        AppendFieldDataRecord(data, f->idField(), f->Masked() ? GetField(i) : EncodeLinks(rich));
    }
    return data;
}

// The current definition decides how the bytes are read: a masked value is plain text and its
// markup is derived from it, any other value is markup and its plain text is derived. Uses the Put
// methods, so nothing is stamped. The links flag is left to the caller.
void TPassEntry::DecodeFieldsData(const QByteArray& Data) {
    FFields.clear();
    FFieldsHTML.clear();
    for (const TFieldDataRecord& record : DecodeFieldData(Data)) {
        const qsizetype i = Fields().IndexOfField(record.idField, false);
        // Records of fields not enabled are dropped (gone at the next store).
        if (i < 0 || i >= Fields().EnabledCount()) continue;
        const QString value = QString::fromUtf8(record.Value);
        if (Fields().Get(i)->Masked()) {
            PutFieldHTML(i, PlainTextToHTML(value));
            PutField(i, value);
        } else {
            PutFieldHTML(i, value);
            PutField(i, TagTextToPlain(value));
        }
    }
}

void TPassEntry::LoadFromSQL(TSQL& Query) {
    FidItem = Query.Fields(0).AsInt64();
    FCreated = Query.Fields(1).AsDateTime();
    FSubject = Query.Fields(3).AsUTF8String();
    // The two data columns are joined before decoding, which undoes the split made in
    // BindStatement.
    DecodeFieldsData(Query.Fields(4).AsRawByteString() + Query.Fields(8).AsRawByteString());
    FLastChanged = Query.Fields(2).AsDateTime();
    FidEditor = Query.Fields(5).AsInteger();
    FReadAccess = quint64(Query.Fields(6).AsInt64());
    FWriteAccess = quint64(Query.Fields(7).AsInt64());
    FTags = Query.Fields(9).AsUTF8String();
    FIconIndex = Query.Fields(10).AsInteger();
    FLastUsed = Query.Fields(11).AsDateTime();
    // Stored markup holds links in their encoded form, so the first GetFieldHTML has to resolve
    // them.
    FFieldsHTMLLinksLoaded = false;
    LoadDone();
}

// The order of P0 to P10 is the same in the insert and the update statement of the list, with the
// id last, so one binding serves both. A new column must be added to both statements and here.
void TPassEntry::BindStatement(TSQL& Statement) {
    // The text links are rebuilt from the current values by the encoding.
    if (HasLinks()) GetLinks().Clear();
    // Has to follow the clearing of the links above; the other way round, the links collected by
    // the encoding would be thrown away again.
    const auto [head, rest] = SplitFieldData(EncodeFieldsData(), PassEntryFieldDataSplit);
    Statement.Params()[0].SetAsDateTime(FCreated);
    Statement.Params()[1].SetAsDateTime(FLastChanged);
    Statement.Params()[2].SetAsUTF8String(FSubject);
    Statement.Params()[3].SetAsRawByteString(head);
    // Data that fits the first column leaves the second one null, which overwrites an overflow
    // left by a longer earlier version of the entry.
    if (rest.isEmpty())
        Statement.Params()[4].Clear();
    else
        Statement.Params()[4].SetAsRawByteString(rest);
    Statement.Params()[5].SetAsInt64(qint64(FReadAccess));
    Statement.Params()[6].SetAsInt64(qint64(FWriteAccess));
    Statement.Params()[7].SetAsUTF8String(FTags);
    Statement.Params()[8].SetAsInteger(FIconIndex);
    Statement.Params()[9].SetAsDateTime(FLastUsed);
    Statement.Params()[10].SetAsInt64(FidItem);
}

void TPassEntry::StoreToSQL(TSQL& Statement) {
    BindStatement(Statement);
    Statement.ExecQuery();
    FModified = false;
}

// Only describes the work: StoreItem gets both statements and the binding, and the attachments
// follow as an extra step.
void TPassEntry::Store(bool InTransaction) {
    TPassEntryList& list = GetList();
    TStoreSteps steps;
    steps.InsertSQL = list.FStoreNewSQL;
    steps.UpdateSQL = list.FStoreUpdSQL;
    steps.BindShared = [this](TSQL& sql, bool) { BindStatement(sql); };
    // Entries keep no per-user row.
    steps.Extras = [this](bool) {
        // The true tells the attachments that a transaction is already open.
        if (HasAttachments()) GetAttachments().Store(true);
    };
    StoreItem(InTransaction, steps);
}

// Values are written by position, without ids, so the reader needs the same definitions in the
// same order. TPassEntryList::StoreToStream writes them ahead of the entries for this reason.
void TPassEntry::StoreToStream(TMemoryStream& Stream) {
    TVexaItem::StoreToStream(Stream);
    // Rich values travel with their links resolved: link rows mean nothing elsewhere.
    if (!FFieldsHTML.isEmpty()) GetFieldHTML(0);
    QString lines;
    // Empty values keep their line and thereby their position: "a", "" and "b" become
    // "a\r\n\r\nb\r\n".
    for (const QString& v : FFields) lines += v + QStringLiteral("\r\n");
    WriteStringToStream(Stream, lines);
    WriteStringToStream(Stream, JoinDelimitedValues(FFieldsHTML));
    Stream.WriteInt32(FIconIndex);
}

// Takes the parts in the order StoreToStream wrote them: base record, plain values, rich values,
// icon.
void TPassEntry::LoadFromStream(TMemoryStream& Stream) {
    // Read whole first: a truncated record changes nothing.
    const TBaseRecord base = ReadBaseRecord(Stream);
    const QString lines = ReadStringFromStream(Stream);
    const QString rich = ReadStringFromStream(Stream);
    const qint32 icon = Stream.ReadInt32();
    ApplyBaseRecord(base);
    // The final line break leaves one empty part too many. "a\r\n\r\nb\r\n" splits into four
    // parts, and dropping the last one gives the three values back, the empty one in the middle
    // included.
    QStringList plain = lines.split(QStringLiteral("\r\n"));
    if (!plain.isEmpty() && plain.last().isEmpty()) plain.removeLast();
    FFields = plain;
    FFieldsHTML = SplitDelimitedValues(rich);
    // The writer resolved the links already, so they must not be resolved a second time.
    FFieldsHTMLLinksLoaded = true;
    FIconIndex = icon;
}

// --- TPassEntryList ----------------------------------------------------------------------

TPassEntryList::TPassEntryList(TDB& DB, bool Deleted) : TVexaItemList(DB, itPassEntry) {
    FStoreUpdSQL = QStringLiteral(
        "update PassEntryEditView set Created=:P0,LastChanged=:P1,Subject=:P2,FieldsData=:P3,FieldsData2=:P4,"
        "ReadAccess=:P5,WriteAccess=:P6,Tags=:P7,IconIndex=:P8,LastUsed=:P9 where idPassEntry=:P10");
    FStoreNewSQL = QStringLiteral(
        "insert into PassEntryEditView (Created,LastChanged,Subject,FieldsData,FieldsData2,ReadAccess,WriteAccess,"
        "Tags,IconIndex,LastUsed,idPassEntry) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10)");
    // Status 1 marks deleted rows. Load and LoadGroups both put this condition into their
    // statements, so a list reads either live or deleted entries.
    FSelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
    FFields = std::make_unique<TPassEntryFieldList>(DB);
}

// The definitions are a member of this class and would be destroyed before the base class releases
// its items.
TPassEntryList::~TPassEntryList() {
    // The entries refer to the definitions: they go first.
    Clear();
}

TPassEntry* TPassEntryList::AddNew() {
    return static_cast<TPassEntry*>(Add(std::make_unique<TPassEntry>(*this)));
}

// The entry is filled before it is added, so the list receives it with its real id.
TPassEntry* TPassEntryList::AddLoaded(TSQL& Query) {
    auto entry = std::make_unique<TPassEntry>(*this, TVexaItem::TForLoading{});
    entry->LoadFromSQL(Query);
    return static_cast<TPassEntry*>(Add(std::move(entry)));
}

// Expects an executed query and closes it at the end. Column 6 is ReadAccess; rows with 0 there
// are skipped unless FLoadPrivate is set.
void TPassEntryList::LoadFromSQL(TSQL& Query) {
    Clear();
    while (!Query.Eof()) {
        if (FLoadPrivate || Query.Fields(6).AsInt64() != 0) AddLoaded(Query);
        Query.Next();
    }
    Query.Close();
    FGrNamesLoaded = false;
}

// Runs one prepared statement per id, so the entries come in the order of the parsed ids. Ids
// without a matching row are passed over, and a text without ids leaves the list empty instead of
// loading everything.
void TPassEntryList::Load(const QString& IDs) {
    Clear();
    FGrNamesLoaded = false;
    const QList<qint64> ids = ParseItemIDs(IDs);
    if (ids.isEmpty()) return;
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where %3 and idPassEntry=:P0").arg(FLoadFields, FLoadTable, FSelectStr));
    for (const qint64 id : ids) {
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        if (!q.Eof() && (FLoadPrivate || q.Fields(6).AsInt64() != 0)) AddLoaded(q);
        q.Close();
    }
}

// The ids are those of groups, not of entries: the inner select turns each chunk of groups into
// the entries assigned to them.
void TPassEntryList::LoadGroups(const QString& IDs) {
    Clear();
    FGrNamesLoaded = false;
    for (const QString& chunk : ItemIDChunks(ParseItemIDs(IDs))) {
        // Only numbers reach the statement text.
        TSQL& q = *FDB->ExecReadSQL(
            QStringLiteral("select %1 from %2 where %3 and idPassEntry in(select A.idContact from Assignees A "
                           "where A.idTask in(%4))")
                .arg(FLoadFields, FLoadTable, FSelectStr, chunk));
        while (!q.Eof()) {
            // An entry of groups in two chunks comes once.
            if ((FLoadPrivate || q.Fields(6).AsInt64() != 0) && !FindItem(q.Fields(0).AsInt64())) AddLoaded(q);
            q.Next();
        }
        q.Close();
    }
}

// Fills the names of all entries in one go. The groups are sorted as in the tree first, so each
// entry lists its groups in that order. An entry in groups Mail and Work gets "Mail, Work" when
// Mail sorts first.
void TPassEntryList::LoadGroupNames() {
    if (IsEmpty()) {
        FGrNamesLoaded = true;
        return;
    }
    // The titles are appended further down, so names from an earlier run must go first or they
    // would appear twice.
    for (qsizetype i = 0; i < Count(); ++i) Get(i)->FGroupNames.clear();
    TPassGroupView view(*FDB);
    view.Load(0);
    view.Groups().LoadAll();
    view.Sort();
    // One pass over the member rows, kept per loaded group.
    TPassGroupList& groups = view.Groups();
    std::unordered_map<qint64, std::vector<qint64>> members;
    members.reserve(size_t(groups.Count()));
    // Creates an empty member list for each group. The lookup below uses the presence of the key
    // to tell these groups from the other owners in the Assignees table.
    for (qsizetype i = 0; i < groups.Count(); ++i) members[groups.Get(i)->idItem()];
    TSQL& q = *FDB->ExecReadSQL(QStringLiteral("select idTask,idContact from Assignees"));
    while (!q.Eof()) {
        const auto group = members.find(q.Fields(0).AsInt64());
        if (group != members.end()) group->second.push_back(q.Fields(1).AsInt64());
        q.Next();
    }
    q.Close();
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        TPassGroup* group = groups.Get(i);
        std::vector<qint64>& ids = members[group->idItem()];
        // Removes repeated rows, so an entry gets the title of a group once: members 7, 3, 7
        // become 3, 7.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (const qint64 id : ids) {
            TVexaItem* item = FindItem(id);
            // A group may hold entries that this list has not loaded; they are passed over.
            if (!item) continue;
            QString& names = static_cast<TPassEntry*>(item)->FGroupNames;
            if (!names.isEmpty()) names += QStringLiteral(", ");
            names += group->Title();
        }
    }
    FGrNamesLoaded = true;
}

// The definitions are stored ahead of the entries and within the same transaction, since the
// entries' data refers to field ids. Progress runs from 0 to the last index, so with five entries
// it ends at 4 of 4.
void TPassEntryList::Store(bool InTransaction) {
    if (IsEmpty()) return;
    SetStatusText(GetLangStr(1005));
    InWriteTransaction(*FDB, InTransaction, [&] {
        Fields().Store(true);
        const int last = int(Count() - 1);
        for (qsizetype i = 0; i < Count(); ++i) {
            Get(i)->Store(true);
            SetStatusPos(int(i), last);
        }
    });
}

// Writes the kind byte, the definitions and then the entries. ReadFromStream depends on this
// order: the kind lets it refuse another sort of record, and the entries' values mean nothing
// without the definitions.
void TPassEntryList::StoreToStream(TMemoryStream& Stream) {
    const quint8 kind = quint8(itPassEntry);
    Stream.WriteBuffer(&kind, 1);
    Fields().StoreToStream(Stream);
    TVexaItemList::StoreToStream(Stream);
}

void TPassEntryList::LoadFromStream(TMemoryStream& Stream) {
    ReadFromStream(Stream, false);
}

qsizetype TPassEntryList::AppendFromStream(TMemoryStream& Stream) {
    return ReadFromStream(Stream, true);
}

// Reads the record into a temporary list, finds out which entries still exist in the database, and
// then copies them over with Assign, which matches values by field id and so bridges different
// definitions. Returns the number of entries read.
qsizetype TPassEntryList::ReadFromStream(TMemoryStream& Stream, bool Append) {
    quint8 kind = 0;
    Stream.ReadBuffer(&kind, 1);
    // A record of another kind is no error: nothing is added and 0 is returned. Replacing still
    // empties the list, appending leaves it alone. The kind byte has been consumed by then.
    if (kind != quint8(itPassEntry)) {
        if (!Append) Clear();
        return 0;
    }
    // Read whole into a list of its own first: a record cut short raises
    // with this list as it was.
    TPassEntryList source(*FDB);
    source.Fields().LoadFromStream(Stream);
    const qint32 count = Stream.ReadInt32();
    // An entry takes more than one byte, so a count above the bytes left can't be right. A count
    // of 1000 with 40 bytes left raises here, before a single entry is created.
    if (count < 0 || count > Stream.Remaining()) RaiseStreamReadError();
    for (qint32 i = 0; i < count; ++i) source.AddNew()->LoadFromStream(Stream);
    QList<qint64> ids;
    ids.reserve(source.Count());
    for (qsizetype i = 0; i < source.Count(); ++i) {
        TPassEntry* from = source.Get(i);
        // An id of another kind is looked up where that kind lives.
        if (ItemTypeOfID(from->idItem()) == itPassEntry)
            ids << from->idItem();
        else
            from->GetIsStored();
    }
    // Which of them are still here: a statement of a fixed number of
    // parameters, kept prepared, asks for a few ids at a time on the table
    // itself. Its key index answers each at once (the edit view's access
    // conditions would be evaluated for every row), and an id the user
    // cannot see is still taken. A statement text of a thousand numbers
    // costs more to prepare than the lookups themselves; the last piece
    // repeats its last id.
    constexpr int PassExistsChunk = 16;
    if (!ids.isEmpty()) {
        const QString text = QStringLiteral("select idPassEntry from PassEntries where idPassEntry in(%1)")
                                 .arg(ParamMarks(PassExistsChunk));
        for (qsizetype from = 0; from < ids.size(); from += PassExistsChunk) {
            // With 18 ids the second piece binds the ids at positions 16 and 17 and fills the
            // other fourteen marks with the one at 17. A repeated id in the condition does not
            // change the rows found.
            TSQL& q = *FDB->PrepareReadSQL(text);
            for (int k = 0; k < PassExistsChunk; ++k)
                q.Params()[k].SetAsInt64(ids[std::min(from + k, ids.size() - 1)]);
            try {
                q.ExecQuery();
                for (; !q.Eof(); q.Next())
                    if (TVexaItem* found = source.FindItem(q.Fields(0).AsInt64())) found->SetIsStored(true);
                q.Close();
            } catch (...) {
                // The prepared statement is closed on failure too, so that it is not left open for
                // its next user.
                q.Close();
                throw;
            }
        }
    }
    // The old entries go only now, after the reading and the queries have succeeded.
    if (!Append) Clear();
    for (qsizetype i = 0; i < source.Count(); ++i) {
        TPassEntry* from = source.Get(i);
        // An entry still here becomes a copy; one deleted meanwhile is put back.
        const bool fullCopy = !from->IsStoredKnown();
        AddNew()->Assign(*from, fullCopy);
    }
    // The copies come from a list that never read its group names and so have none yet; the next
    // request reads them for all entries.
    FGrNamesLoaded = false;
    return source.Count();
}

// --- TPassGroup --------------------------------------------------------------------------

TPassGroup::TPassGroup(TPassGroupList& List) : TVexaItem(List, itPassGroup) {}

TPassGroup::TPassGroup(TPassGroupList& List, TForLoading Loading) : TVexaItem(List, Loading) {}

TPassGroup::~TPassGroup() = default;

void TPassGroup::SetTitle(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FSubject) return;
    DoBeforeChange();
    FSubject = Value;
    Stamp();
}

void TPassGroup::SetIconIndex(qint32 Value) {
    if (Value == FIconIndex) return;
    DoBeforeChange();
    FIconIndex = Value;
    Stamp();
}

// The expanded state belongs to the user and not to the group, so it marks only the user data: no
// stamp and no before-change event. Store writes it to the user's own row.
void TPassGroup::SetExpanded(bool Value) {
    if (Value == FExpanded) return;
    FExpanded = Value;
    FUserDataModified = true;
}

// Creates an empty list when there is none, without reading the database. After that
// GetPassEntries finds a list and no longer loads, so code that wants to keep the stored members
// must call GetPassEntries first.
QStringList& TPassGroup::Members() {
    if (!FPassEntries) FPassEntries = std::make_unique<QStringList>();
    return *FPassEntries;
}

// Does two things that StorePassEntries relies on: it sets the time written to the group's row and
// the mark without which nothing is stored.
void TPassGroup::MembersChanged() {
    FLastChanged = TDateTime::Now();
    FPassEntriesModified = true;
}

// Keeps the ids sorted as texts, so "10" stands before "9". MembersWritten merges into this list
// and needs that order.
bool TPassGroup::InsertMember(const QString& ID) {
    return InsertSortedItemID(Members(), ID);
}

const QStringList& TPassGroup::GetPassEntries() {
    if (!FPassEntries) LoadPassEntries();
    return *FPassEntries;
}

// Replaces the list with the stored members; changes not yet stored are dropped along with their
// mark.
void TPassGroup::LoadPassEntries() {
    Members() = ReadAssigneeIDs(DB(), FidItem);
    FPassEntriesModified = false;
}

// Brings the list up to date after these ids have been written as members elsewhere. When the list
// is loaded and unchanged it merges them in without a query; otherwise it reads the members anew.
void TPassGroup::MembersWritten(const QList<qint64>& IDs) {
    if (!FPassEntries || FPassEntriesModified) {
        LoadPassEntries();
        return;
    }
    if (IDs.isEmpty()) return;
    // Both sorted as texts and merged: the order and uniqueness of a read.
    QStringList added;
    added.reserve(IDs.size());
    for (const qint64 id : IDs) added << QString::number(id);
    std::sort(added.begin(), added.end());
    QStringList merged;
    merged.reserve(FPassEntries->size() + added.size());
    std::merge(FPassEntries->cbegin(), FPassEntries->cend(), added.cbegin(), added.cend(), std::back_inserter(merged));
    // Equal ids are neighbours after the merge, so one pass is enough. Held "10", "7" and added
    // "7", "9" merge to "10", "7", "7", "9" and end as "10", "7", "9".
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    *FPassEntries = std::move(merged);
}

// Replaces all members and stores them at once in a transaction of its own, unlike AddPassEntry
// and DeletePassEntry, which only mark the change. Texts that give no id key are left out. Value
// must not be the list returned by GetPassEntries, which is emptied before Value is read.
void TPassGroup::SetPassEntries(const QStringList& Value) {
    if (GetNetworkReadOnly()) return;
    Members().clear();
    for (const QString& id : Value)
        if (const QString key = ItemIDKey(id); !key.isEmpty()) InsertMember(key);
    MembersChanged();
    StorePassEntries(false);
}

void TPassGroup::AddPassEntry(const QString& ID) {
    const QString key = ItemIDKey(ID);
    if (key.isEmpty()) return;
    // Called for its effect: the stored members must be loaded before one is added. Otherwise the
    // new id would join an empty list, and the next store would write that as the whole
    // membership.
    GetPassEntries();
    if (InsertMember(key)) MembersChanged();
}

void TPassGroup::AddPassEntries(const QString& IDs) {
    for (const QString& id : IDs.split(u',', Qt::SkipEmptyParts)) AddPassEntry(id);
}

// Loads the members first for the same reason as AddPassEntry. Removing an id that is not a member
// changes nothing and sets no mark.
void TPassGroup::DeletePassEntry(const QString& ID) {
    const QString key = ItemIDKey(ID);
    if (key.isEmpty()) return;
    GetPassEntries();
    if (RemoveSortedItemID(Members(), key)) MembersChanged();
}

// Writes the members and the group's change time together, and does nothing without a change, so
// it may be called freely.
void TPassGroup::StorePassEntries(bool InTransaction) {
    if (!FPassEntriesModified) return;
    TDB& db = DB();
    InWriteTransaction(db, InTransaction, [&] {
        StoreAssignees(db, FidItem, Members(), true);
        TSQL& sql = *db.PrepareWriteSQL(
            1, QStringLiteral("update PassGroupEditView set LastChanged=:P0 where idPassGroup=:P1"));
        sql.Params()[0].SetAsDateTime(FLastChanged);
        sql.Params()[1].SetAsInt64(FidItem);
        sql.ExecQuery();
    });
    // Not reached when the transaction throws, so a failed store keeps its mark and can be
    // repeated.
    FPassEntriesModified = false;
}

QString TPassGroup::GetFullText() {
    return FSubject;
}

// Copies title, state and icon when the source is a group too. The members are not copied; a
// caller that wants them has to take them over itself.
void TPassGroup::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    if (const auto* source = dynamic_cast<const TPassGroup*>(&Item)) {
        FSubject = source->FSubject;
        SetExpanded(source->FExpanded);
        SetIconIndex(source->FIconIndex);
    }
    TVexaItem::Assign(Item, FullCopy);
}

// Reads by column position. The members are not part of the row; GetPassEntries fetches them when
// first needed.
void TPassGroup::LoadFromSQL(TSQL& Query) {
    FidItem = Query.Fields(0).AsInt64();
    FidParent = Query.Fields(1).AsInt64();
    FCreated = Query.Fields(2).AsDateTime();
    FLastChanged = Query.Fields(3).AsDateTime();
    FSubject = Query.Fields(4).AsUTF8String();
    FIconIndex = Query.Fields(5).AsInteger();
    FExpanded = Query.Fields(6).AsInteger() == 1;
    FIndex = Query.Fields(7).AsInteger();
    FidEditor = Query.Fields(8).AsInteger();
    FReadAccess = quint64(Query.Fields(9).AsInt64());
    FWriteAccess = quint64(Query.Fields(10).AsInt64());
    LoadDone();
}

// A group has two rows: the shared one and one per user with the expanded state and the position.
// Changed members are not written here but by StorePassEntries, which the list calls after this.
void TPassGroup::Store(bool InTransaction) {
    TStoreSteps steps;
    steps.UpdateSQL = QStringLiteral(
        "update PassGroupEditView set idParent=:P0,Created=:P1,LastChanged=:P2,Subject=:P3,IconIndex=:P4,"
        "ReadAccess=:P5,WriteAccess=:P6 where idPassGroup=:P7");
    steps.InsertSQL = QStringLiteral(
        "insert into PassGroupEditView (idParent,Created,LastChanged,Subject,IconIndex,ReadAccess,WriteAccess,"
        "idPassGroup) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7)");
    steps.BindShared = [this](TSQL& sql, bool) {
        sql.Params()[0].SetAsInt64(FidParent);
        sql.Params()[1].SetAsDateTime(FCreated);
        sql.Params()[2].SetAsDateTime(FLastChanged);
        sql.Params()[3].SetAsUTF8String(FSubject);
        sql.Params()[4].SetAsInteger(FIconIndex);
        sql.Params()[5].SetAsInt64(qint64(FReadAccess));
        sql.Params()[6].SetAsInt64(qint64(FWriteAccess));
        sql.Params()[7].SetAsInt64(FidItem);
    };
    steps.UserUpdateSQL =
        QStringLiteral("update PassGroupUserDataView set Expanded=:P0,GroupIndex=:P1 where idPassGroup=:P2");
    steps.UserInsertSQL =
        QStringLiteral("insert into PassGroupUserDataView (Expanded,GroupIndex,idPassGroup) values(:P0,:P1,:P2)");
    steps.BindUser = [this](TSQL& sql, bool) {
        sql.Params()[0].SetAsInteger(FExpanded ? 1 : 0);
        sql.Params()[1].SetAsInteger(FIndex);
        sql.Params()[2].SetAsInt64(FidItem);
    };
    steps.Extras = [this](bool) {
        if (HasAttachments()) GetAttachments().Store(true);
    };
    StoreItem(InTransaction, steps);
}

void TPassGroup::StoreToStream(TMemoryStream& Stream) {
    TVexaItem::StoreToStream(Stream);
    const quint8 expanded = FExpanded ? 1 : 0;
    Stream.WriteBuffer(&expanded, 1);
    Stream.WriteInt32(FIconIndex);
    // Uses GetPassEntries, so members not loaded yet are fetched here and the record is complete.
    WriteStringToStream(Stream, GetPassEntries().join(u','));
}

// Reads every part before the first assignment, so a record cut short raises with the group
// unchanged.
void TPassGroup::LoadFromStream(TMemoryStream& Stream) {
    const TBaseRecord base = ReadBaseRecord(Stream);
    quint8 expanded = 0;
    Stream.ReadBuffer(&expanded, 1);
    const qint32 icon = Stream.ReadInt32();
    const QString members = ReadStringFromStream(Stream);
    ApplyBaseRecord(base);
    FExpanded = expanded != 0;
    FIconIndex = icon;
    Members().clear();
    for (const QString& id : members.split(u',', Qt::SkipEmptyParts))
        if (const QString key = ItemIDKey(id); !key.isEmpty()) InsertMember(key);
    // Marks the members read as not yet stored, so the next StorePassEntries writes them. The
    // change time becomes the present one and replaces the one from the record.
    MembersChanged();
}

// --- TPassGroupList ----------------------------------------------------------------------

TPassGroupList::TPassGroupList(TDB& DB, bool Deleted) : TVexaItemList(DB, itPassGroup) {
    FSelectStr = Deleted ? QStringLiteral("Status=1") : QStringLiteral("Status=0");
}

TPassGroup* TPassGroupList::AddNew() {
    return static_cast<TPassGroup*>(Add(std::make_unique<TPassGroup>(*this)));
}

TPassGroup* TPassGroupList::AddLoaded(TSQL& Query) {
    auto group = std::make_unique<TPassGroup>(*this, TVexaItem::TForLoading{});
    group->LoadFromSQL(Query);
    return static_cast<TPassGroup*>(Add(std::move(group)));
}

void TPassGroupList::LoadFromSQL(TSQL& Query) {
    Clear();
    while (!Query.Eof()) {
        // ReadAccess is column 9 for groups, where entries have it in column 6. As there, rows
        // with 0 are loaded only when FLoadPrivate is set.
        if (FLoadPrivate || Query.Fields(9).AsInt64() != 0) AddLoaded(Query);
        Query.Next();
    }
    Query.Close();
}

void TPassGroupList::Load(const QString& IDs) {
    Clear();
    for (const QString& chunk : ItemIDChunks(ParseItemIDs(IDs))) {
        // Only numbers reach the statement text.
        TSQL& q = *FDB->ExecReadSQL(QStringLiteral("select %1 from %2 where %3 and idPassGroup in(%4)")
                                        .arg(FLoadFields, FLoadTable, FSelectStr, chunk));
        while (!q.Eof()) {
            if (FLoadPrivate || q.Fields(9).AsInt64() != 0) AddLoaded(q);
            q.Next();
        }
        q.Close();
    }
}

void TPassGroupList::Store(bool InTransaction) {
    if (IsEmpty()) return;
    // Parents first: the database makes a group whose parent row is not
    // there yet a top-level one.
    std::vector<std::pair<int, TPassGroup*>> order;
    order.reserve(size_t(Count()));
    for (qsizetype i = 0; i < Count(); ++i) order.emplace_back(Get(i)->GetLevel(), Get(i));
    // A stable sort keeps groups of one level in their list order: levels 1, 0, 1 become 0, 1, 1
    // with the two children in their former order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    InWriteTransaction(*FDB, InTransaction, [&] {
        for (const auto& [level, group] : order) {
            group->Store(true);
            // Follows the group's own store, because it updates the change time in the group's
            // row, which has to exist by then.
            group->StorePassEntries(true);
        }
    });
}

// The stream starts with the count; unlike the entries' stream, it has no kind byte. It is read
// twice, which is why the start position is kept.
void TPassGroupList::LoadFromStream(TMemoryStream& Stream) {
    // A dry read first: a record cut short raises with the list as it was.
    const qint64 start = Stream.Position();
    {
        TPassGroupList check(*FDB);
        const qint32 count = Stream.ReadInt32();
        if (count < 0 || count > Stream.Remaining()) RaiseStreamReadError();
        for (qint32 i = 0; i < count; ++i) check.AddNew()->LoadFromStream(Stream);
    }
    Stream.SetPosition(start);
    Clear();
    const qint32 count = Stream.ReadInt32();
    for (qint32 i = 0; i < count; ++i) AddNew()->LoadFromStream(Stream);
    // Groups that still exist here become copies; their children follow.
    for (qsizetype i = 0; i < Count(); ++i) {
        TPassGroup* group = Get(i);
        if (!group->GetIsStored()) continue;
        // The old id is kept because the children still name it as their parent. If group 12 gets
        // the new id 90, each child with parent 12 is switched to 90 before the group itself
        // changes.
        const qint64 old = group->idItem();
        const qint64 fresh = NewItemID(itPassGroup);
        for (qsizetype j = 0; j < Count(); ++j)
            if (Get(j) != group && Get(j)->FidParent == old) Get(j)->FidParent = fresh;
        group->SetidItem(fresh);
    }
    for (qsizetype i = 0; i < Count(); ++i) {
        TPassGroup* group = Get(i);
        // Runs after all ids are final. A parent that did not come along in the stream makes the
        // group a top-level one. The parent pointer is reset as well, since it may date from
        // before the ids changed.
        if (group->FidParent > 0 && !FindItem(group->FidParent)) group->FidParent = 0;
        group->FParent = nullptr;
    }
}

// --- Restoring ---------------------------------------------------------------------------

void RestorePassEntries(TDB& DB, const QString& IDs) {
    const QList<qint64> ids = ParseItemIDs(IDs);
    // Without a valid id there is nothing to restore, and no statement is run.
    if (ids.isEmpty()) return;
    RestoreItemsByIDs(DB, PassEntryIDText(ids), itPassEntry, false);
}

// Restores first and repairs the tree afterwards, both in one transaction. Restoring 7 alone while
// its parent 3 is still deleted makes 7 a top-level group; restoring "3,7" together keeps 7 under
// 3.
void RestorePassGroups(TDB& DB, const QString& IDs) {
    const QList<qint64> ids = ParseItemIDs(IDs);
    if (ids.isEmpty()) return;
    InWriteTransaction(DB, false, [&] {
        DB.ExecSQLBatch(1, QStringLiteral("update PassGroupEditView set Status=0,Deleted=null where idPassGroup=:P0"),
                        PassEntryIDText(ids), true);
        // Must run after the restore above, as it looks at which groups are live by then. It
        // covers all live groups and not only the restored ones.
        DB.ExecWriteSQL(1,
                        QStringLiteral("update PassGroupEditView set idParent=0 where idParent<>0 and Status=0 and "
                                       "idParent not in(select idPassGroup from PassGroupEditView where Status=0)"),
                        true);
    });
}

// --- TPassGroupView ----------------------------------------------------------------------

TPassGroupView::TPassGroupView(TDB& DB) : TTreeView(DB, 9), FGroups(std::make_unique<TPassGroupList>(DB)) {
    SetDefSortField(3);
}

TPassGroupView::~TPassGroupView() = default;

QString TPassGroupView::GetFieldName(qint32 /*idField*/) {
    // The group tree shows its titles only.
    return QString();
}

// The view keeps ownership of the list; the pointer is valid as long as the view lives.
TVexaItemList* TPassGroupView::GetDataList() {
    return FGroups.get();
}

// --- Texts -------------------------------------------------------------------------------

QString GetPassEntryText(TPassEntry& Item) {
    // The password field is left out by its id as well as by the mask, so it stays out even when
    // its definition is not masked.
    TPassEntryFieldList& fields = Item.Fields();
    QString text;
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const TPassEntryField* f = fields.Get(i);
        // Secrets never go into readable texts (hints, link texts, searches).
        if (f->idField() == PassEntryPasswordField || f->Masked()) continue;
        const QString v = Item.GetField(i);
        if (!v.isEmpty()) text += f->GetName() + QStringLiteral(": ") + v + QStringLiteral("\r\n");
    }
    return (text + QStringLiteral("\r\n") + Item.GetTags()).trimmed();
}

// Gives an empty text for a private entry while private ones are hidden, and for any entry while
// the password module is locked. GetPassEntryText itself makes neither check, so display code that
// must respect them has to come through here.
QString GetVisiblePassEntryText(TPassEntry& Item) {
    if (Item.GetStatus() == isPrivate && HidePrivateItems(itPassEntry)) return QString();
    if (IsModuleLocked(miPasswords)) return QString();
    return GetPassEntryText(Item);
}

namespace {

// Serves both kinds: a group gives its title, an entry its text without secrets. Deleted chooses
// between live and deleted rows, and an id that can't be loaded gives an empty text.
QString PassEntryFullTextReader(TDB& DB, qint64 ID, qint64 /*SubID*/, bool Deleted) {
    // Links to groups carry the entries' module word: the identifier says which list reads it.
    if (ItemTypeOfID(ID) == itPassGroup) {
        TPassGroupList groups(DB, Deleted);
        groups.Load(QString::number(ID));
        return groups.IsEmpty() ? QString() : groups.Get(0)->GetFullText();
    }
    TPassEntryList entries(DB, Deleted);
    entries.Load(QString::number(ID));
    return entries.IsEmpty() ? QString() : GetPassEntryText(*entries.Get(0));
}

void PassEntryAnchorRename(TDB& DB, const std::vector<qint64>& IDs, const QString& AnchorLink,
                           const QString& OrigName, const QString& NewName) {
    QStringList ids;
    for (const qint64 id : IDs) ids << QString::number(id);
    TPassEntryList entries(DB);
    // Entries that no longer exist or are not loaded for this list simply drop out of the loop
    // below.
    entries.Load(ids.join(u','));
    for (qsizetype k = 0; k < entries.Count(); ++k) {
        TPassEntry* entry = entries.Get(k);
        TPassEntryFieldList& fields = entry->Fields();
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
            // Masked values are plain text: they hold no links.
            if (fields.Get(i)->Masked()) continue;
            // Works on a copy with the links resolved, and writes it back only when a link was
            // actually rewritten, so other values cause no change event.
            QString html = entry->GetFieldHTML(i);
            if (RewriteAnchorLinksHTML(html, AnchorLink, OrigName, NewName)) entry->SetFieldHTML(i, html);
        }
        // Each entry is stored in a transaction of its own; a failure stops the loop but leaves
        // the entries before it written.
        entry->Store(false);
    }
}

} // namespace

// Has to run before texts of entries or groups are requested through the registry. Both kinds
// share one reader, which tells them apart by the id; the rename handler is registered for entries
// only.
void InstallPassEntryServices() {
    RegisterItemFullTextReader(itPassEntry, PassEntryFullTextReader);
    RegisterItemFullTextReader(itPassGroup, PassEntryFullTextReader);
    RegisterAnchorRenameHandler(itPassEntry, &PassEntryAnchorRename);
}
