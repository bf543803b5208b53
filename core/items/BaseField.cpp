/*
 * Keeps an ordered list of field definitions and moves it between memory, the database and
 * streams. Enabled definitions stand first and FEnabledCount marks where they end; loading,
 * enabling, disabling and moving all keep that split. Setters mark what changed, and Store writes
 * just the marked parts: the definition through the list's update and insert statements, its
 * position into a separate user-data table. While the database reports the definitions as
 * read-only, names and types stay as they are and no field is added or deleted through AddField
 * and DeleteField. LoadAll needs the statement that BuildLoadSQL prepares.
 */
#include "core/items/BaseField.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/MemoryStream.h"

#include <QHash>
#include <QSet>

namespace {

// One definition record read whole before anything is applied.
struct TBaseFieldRecord {
    qint32 idField = 0;
    qint8 Enabled = 0;
    QString Name;
    quint8 Type = 0;
    QString Values;
    bool Modified = false;
    bool UserDataModified = false;
    double LastChanged = 0;
};

quint8 BaseFieldReadByte(TMemoryStream& Stream) {
    quint8 b = 0;
    Stream.ReadBuffer(&b, 1);
    return b;
}

void BaseFieldWriteByte(TMemoryStream& Stream, quint8 Value) {
    Stream.Write(&Value, 1);
}

} // namespace

// --- TBaseField ---------------------------------------------------------------------

TBaseField::TBaseField(TBaseFieldList& List)
    : FList(&List), FidField(RandomIDFrom(10000)), FLastChanged(TDateTime::Now()) {}

TBaseField::~TBaseField() = default;

bool TBaseField::ReadOnly() const {
    return FList->DefinitionsReadOnly();
}

// Marks the definition itself as changed. The position has its own flag and does not touch the
// date.
void TBaseField::Stamp() {
    FLastChanged = TDateTime::Now();
    FModified = true;
}

// Has no read-only check: the position is user data, so fields can be reordered even when their
// definitions are fixed.
void TBaseField::SetIndex(qint32 Value) {
    if (Value == FIndex) return;
    FIndex = Value;
    FUserDataModified = true;
}

void TBaseField::SetValues(const QStringList& Value) {
    if (Value == FValues) return;
    FValues = Value;
    Stamp();
}

// Choosing a type drops a foreign type code kept from loading, since that code stands for a type
// this program does not know.
void TBaseField::SetFieldType(TFieldType Value) {
    if (ReadOnly() || Value == GetFieldType()) return;
    FType = Value;
    FForeignType = -1;
    Stamp();
}

void TBaseField::SetName(const QString& Value) {
    if (ReadOnly() || Value == GetName()) return;
    FName = Value;
    Stamp();
}

// Goes through the setters, so equal values leave the date and the flags alone. The id and the
// enabled state are not copied.
void TBaseField::Assign(const TBaseField& Field) {
    SetName(Field.GetName());
    SetIndex(Field.FIndex);
    SetFieldType(Field.GetFieldType());
    // Comes after SetFieldType, which resets the foreign code to -1 when the type changes and
    // would wipe a code copied earlier.
    if (FForeignType != Field.FForeignType && !ReadOnly()) {
        FForeignType = Field.FForeignType;
        Stamp();
    }
    SetValues(Field.FValues);
}

// The order and widths must match LoadFromStream. The position is not part of the record, so
// SaveState keeps it separately.
void TBaseField::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt32(FidField);
    BaseFieldWriteByte(Stream, quint8(FEnabled));
    WriteStringToStream(Stream, FName);
    // The record has one byte for the type. A code such as 300 would be cut to 44 and read back as
    // another type, so the known type is written instead.
    BaseFieldWriteByte(Stream, quint8(StoredTypeCode() <= 255 ? StoredTypeCode() : qint32(FType)));
    WriteStringToStream(Stream, FValues.join(QLatin1String("\r\n")));
    BaseFieldWriteByte(Stream, FModified ? 1 : 0);
    BaseFieldWriteByte(Stream, FUserDataModified ? 1 : 0);
    Stream.WriteDouble(FLastChanged.Value());
}

void TBaseField::LoadFromStream(TMemoryStream& Stream) {
    // Everything is read into the record first, so a read that throws halfway leaves this field as
    // it was.
    TBaseFieldRecord r;
    r.idField = Stream.ReadInt32();
    r.Enabled = qint8(BaseFieldReadByte(Stream));
    r.Name = ReadStringFromStream(Stream);
    r.Type = BaseFieldReadByte(Stream);
    r.Values = ReadStringFromStream(Stream);
    r.Modified = BaseFieldReadByte(Stream) != 0;
    r.UserDataModified = BaseFieldReadByte(Stream) != 0;
    r.LastChanged = Stream.ReadDouble();
    FidField = r.idField;
    FEnabled = r.Enabled;
    FName = r.Name;
    // A code above ftCheckList is treated as text here, and the number is kept in FForeignType so
    // that it is not lost.
    FType = r.Type <= ftCheckList ? TFieldType(r.Type) : ftText;
    FForeignType = r.Type <= ftCheckList ? -1 : qint32(r.Type);
    // Splitting an empty string gives a list with one empty entry, so no values has to be handled
    // separately.
    FValues = r.Values.isEmpty() ? QStringList() : r.Values.split(QLatin1String("\r\n"));
    FModified = r.Modified;
    FUserDataModified = r.UserDataModified;
    FLastChanged = TDateTime(r.LastChanged);
}

// Definition and position are written independently, each by an update first and an insert when
// the update met no row. A field that is new to the table therefore needs no special mark.
void TBaseField::Store(bool InTransaction) {
    if (!FModified && !FUserDataModified) return;
    TDB& db = FList->DB();
    TWriteTransaction tr(db);
    if (FModified) {
        TSQL& update = *db.PrepareWriteSQL(1, FList->FUpdateSQL);
        StoreToSQL(update);
        if (update.RowsAffected() == 0) {
            TSQL& insert = *db.PrepareWriteSQL(1, FList->FInsertSQL);
            StoreToSQL(insert);
        }
    }
    if (FUserDataModified) {
        TSQL& update = *db.PrepareWriteSQL(
            1, QStringLiteral("update %1 set FieldIndex=:P0 where idField=:P1").arg(FList->FUserDataTable));
        update.Params()[0].SetAsInteger(FIndex);
        update.Params()[1].SetAsInteger(FidField);
        update.ExecQuery();
        FUserDataModified = false;
        if (update.RowsAffected() == 0) {
            TSQL& insert =
                *db.PrepareWriteSQL(1, QStringLiteral("insert into %1 (FieldIndex,idField) values(:P0,:P1)")
                                           .arg(FList->FUserDataTable));
            insert.Params()[0].SetAsInteger(FIndex);
            insert.Params()[1].SetAsInteger(FidField);
            insert.ExecQuery();
        }
    }
    tr.Commit();
}

// --- TBaseFieldList -----------------------------------------------------------------

TBaseFieldList::TBaseFieldList(TDB& DB) : FDB(&DB) {}

TBaseFieldList::~TBaseFieldList() = default;

// Compares ids and stored types position by position, along with both counts. Different names or
// values still count as the same layout.
bool TBaseFieldList::SameLayout(const TBaseFieldList& Other) const {
    if (this == &Other) return true;
    if (Count() != Other.Count() || EnabledCount() != Other.EnabledCount()) return false;
    for (qsizetype i = 0; i < Count(); ++i)
        if (Get(i)->idField() != Other.Get(i)->idField() || Get(i)->StoredType() != Other.Get(i)->StoredType())
            return false;
    return true;
}

bool TBaseFieldList::DefinitionsReadOnly() const {
    return FDB->ContFieldReadOnly();
}

// Built once: a change to FSelectStr after the first call has no effect on the prepared statement.
void TBaseFieldList::BuildLoadSQL() {
    if (!FLoadSQL.isEmpty()) return;
    FLoadSQL = QStringLiteral("select %1 from %2%3 order by FieldIndex,DefFieldIndex")
                   .arg(FLoadFields, FLoadTable, FSelectStr.isEmpty() ? QString() : QStringLiteral(" where ") + FSelectStr);
}

// The list owns the field. The returned pointer survives growth and moves of the list, because the
// vector moves the owning pointers and not the objects.
TBaseField* TBaseFieldList::Append(std::unique_ptr<TBaseField> Field) {
    FItems.push_back(std::move(Field));
    return FItems.back().get();
}

// To is the position after the removal: in A B C D, moving 0 to 2 gives B C A D. Indexes are not
// checked and FEnabledCount is not adjusted; both are up to the caller.
qsizetype TBaseFieldList::Move(qsizetype From, qsizetype To) {
    if (From == To) return To;
    auto field = std::move(FItems[size_t(From)]);
    FItems.erase(FItems.begin() + From);
    FItems.insert(FItems.begin() + To, std::move(field));
    return To;
}

// Expects a disabled field. It goes behind the last enabled one: with 2 of 5 enabled, index 4
// moves to 2 and the count becomes 3. The new position is returned because the old index no longer
// fits.
qsizetype TBaseFieldList::EnableAt(qsizetype Index) {
    TBaseField& f = *FItems[size_t(Index)];
    f.FEnabled = 1;
    f.Stamp();
    const qsizetype at = Move(Index, FEnabledCount);
    ++FEnabledCount;
    return at;
}

// The count drops before the move, so the target is the last enabled slot, which thereby becomes
// the first disabled one. With 3 enabled, index 0 moves to 2.
qsizetype TBaseFieldList::DisableAt(qsizetype Index) {
    TBaseField& f = *FItems[size_t(Index)];
    f.FEnabled = 0;
    f.Stamp();
    --FEnabledCount;
    return Move(Index, FEnabledCount);
}

void TBaseFieldList::Clear() {
    FItems.clear();
    FEnabledCount = 0;
}

void TBaseFieldList::LoadFromSQL(TSQL& Query) {
    Clear();
    while (!Query.Eof()) {
        TBaseField* f = AddNew();
        f->LoadFromSQL(Query);
        if (f->FEnabled > 0) {
            // Puts an enabled row behind the enabled ones read before it, so both parts keep the
            // query's order. Rows a (off), b (on), c (off), d (on) end up as b, d, a, c.
            Move(Count() - 1, FEnabledCount);
            ++FEnabledCount;
        }
        Query.Next();
    }
    Query.Close();
    // The note field does not come from the query: it is added as the last enabled field, and
    // Store leaves it out. Its zero date keeps it from looking recently changed.
    if (FidNoteField != 0) {
        TBaseField* notes = AddNew();
        notes->FidField = FidNoteField;
        notes->FEnabled = 1;
        notes->FLastChanged = TDateTime(0.0);
        Move(Count() - 1, FEnabledCount);
        ++FEnabledCount;
    }
}

void TBaseFieldList::LoadAll() {
    TSQL& q = *FDB->PrepareReadSQL(FLoadSQL);
    q.ExecQuery();
    LoadFromSQL(q);
}

void TBaseFieldList::LoadEnabled() {
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select %1 from %2 where Enabled>0%3 order by FieldIndex,DefFieldIndex")
            .arg(FLoadFields, FLoadTable, FSelectStr.isEmpty() ? QString() : QStringLiteral(" and ") + FSelectStr));
    q.ExecQuery();
    LoadFromSQL(q);
}

// Removes the field from memory alone. A bad index throws in at() before the count or the list is
// touched.
void TBaseFieldList::Delete(qsizetype Index) {
    if (FItems.at(size_t(Index))->FEnabled > 0 && Index < FEnabledCount) --FEnabledCount;
    FItems.erase(FItems.begin() + Index);
}

QString TBaseFieldList::GetEnabledID() const {
    QStringList ids;
    for (qsizetype i = 0; i < FEnabledCount && i < Count(); ++i) ids << QString::number(FItems[size_t(i)]->FidField);
    return ids.join(u',');
}

// Searches from the back, so of several fields with the same id the last one is found. EnabledOnly
// limits the search to the front part.
qsizetype TBaseFieldList::IndexOfField(qint32 ID, bool EnabledOnly) const {
    const qsizetype last = EnabledOnly ? qMin<qsizetype>(FEnabledCount, Count()) - 1 : Count() - 1;
    for (qsizetype i = last; i >= 0; --i)
        if (FItems[size_t(i)]->FidField == ID) return i;
    return -1;
}

TBaseField* TBaseFieldList::FindField(qint32 ID) const {
    const qsizetype at = IndexOfField(ID, false);
    return at < 0 ? nullptr : Get(at);
}

qsizetype TBaseFieldList::IndexOfFieldByName(const QString& Name) const {
    for (qsizetype i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->GetName() == Name) return i;
    return -1;
}

// A given id decides alone; the name is looked up just when the id is 0. An existing field is
// renamed and enabled rather than added again. The result is the position after enabling, or -1
// when definitions are read-only.
qsizetype TBaseFieldList::AddField(const QString& AName, qint32 AID) {
    if (DefinitionsReadOnly()) return -1;
    qsizetype p = AID != 0 ? IndexOfField(AID, false) : !AName.isEmpty() ? IndexOfFieldByName(AName) : -1;
    if (p < 0) {
        TBaseField* f = AddNew();
        if (AID != 0) f->FidField = AID;
        f->SetIndex(qint32(Count() - 1));
        p = Count() - 1;
    }
    if (!AName.isEmpty()) FItems[size_t(p)]->SetName(AName);
    if (FItems[size_t(p)]->FEnabled <= 0) p = EnableAt(p);
    return p;
}

qsizetype TBaseFieldList::AddField(const TBaseField& Field) {
    if (DefinitionsReadOnly()) return -1;
    // Ids from 10000 up are drawn at random when a field is made, so the same field can have
    // different ids in two lists and is matched by name. Lower ids are fixed and are matched
    // directly.
    qsizetype p = Field.FidField > 9999 ? IndexOfFieldByName(Field.GetName()) : IndexOfField(Field.FidField, false);
    if (p < 0) {
        TBaseField* f = AddNew();
        f->SetIndex(qint32(Count() - 1));
        p = Count() - 1;
    }
    FItems[size_t(p)]->Assign(Field);
    if (FItems[size_t(p)]->FEnabled <= 0) p = EnableAt(p);
    return p;
}

// A field with an id up to 9999 is just disabled and stays in the list. Others are disabled first,
// which keeps FEnabledCount right, and then erased at the position DisableAt returned. Without
// DeleteInDB the table row remains.
void TBaseFieldList::DeleteField(qint32 idField, bool DeleteInDB, bool InTransaction) {
    if (DefinitionsReadOnly()) return;
    qsizetype at = IndexOfField(idField, false);
    if (at < 0) return;
    if (FItems[size_t(at)]->FEnabled > 0 && at < FEnabledCount) at = DisableAt(at);
    if (idField <= 9999) return;
    if (DeleteInDB)
        FDB->ExecWriteSQL(1, QStringLiteral("delete from %1 where idField=:P0").arg(FDeleteTable), idField, InTransaction);
    FItems.erase(FItems.begin() + at);
}

void TBaseFieldList::Store(bool InTransaction) {
    // One transaction spans all the fields, so the list is committed as a whole.
    TWriteTransaction tr(*FDB);
    for (const auto& f : FItems)
        if (FidNoteField == 0 || f->FidField != FidNoteField) f->Store(true);
    tr.Commit();
}

void TBaseFieldList::LoadFromStream(TMemoryStream& Stream) {
    const qint32 enabled = Stream.ReadInt32();
    const qint32 count = Stream.ReadInt32();
    // A record holds at least 23 bytes.
    if (count < 0 || qint64(count) * 23 > Stream.Remaining()) RaiseStreamReadError();
    Clear();
    for (qint32 i = 0; i < count; ++i) AddNew()->LoadFromStream(Stream);
    // A count from another copy cannot claim more definitions than it sent.
    FEnabledCount = qBound(0, enabled, count);
}

void TBaseFieldList::StoreToStream(TMemoryStream& Stream) const {
    Stream.WriteInt32(FEnabledCount);
    Stream.WriteInt32(qint32(FItems.size()));
    for (const auto& f : FItems) f->StoreToStream(Stream);
}

// A field stays within its own part, enabled or disabled. With 3 of 5 enabled, moving 0 to 4 ends
// at 2, and moving 4 to 0 ends at 3.
qsizetype TBaseFieldList::MoveField(qsizetype From, qsizetype To) {
    if (From < 0 || From >= Count()) return From;
    const bool enabled = From < FEnabledCount;
    const qsizetype first = enabled ? 0 : FEnabledCount;
    const qsizetype last = enabled ? FEnabledCount - 1 : Count() - 1;
    return Move(From, qBound(first, To, last));
}

TBaseFieldListState TBaseFieldList::SaveState() const {
    TBaseFieldListState state;
    state.EnabledCount = FEnabledCount;
    state.Fields.reserve(FItems.size());
    for (const auto& f : FItems) {
        TMemoryStream record;
        f->StoreToStream(record);
        state.Fields.push_back({f->FidField, f->FIndex, record.Data()});
    }
    return state;
}

// Objects still present are reused by id, so pointers to them stay valid. Fields added since the
// state was saved are destroyed when the list is replaced at the end.
void TBaseFieldList::RestoreState(const TBaseFieldListState& State) {
    QHash<qint32, qsizetype> present;
    for (qsizetype i = 0; i < Count(); ++i) present.insert(FItems[size_t(i)]->FidField, i);
    // Objects for the definitions gone since are made while the list is
    // still whole (a new definition looks at its neighbours' ids).
    std::vector<qsizetype> source;
    source.reserve(State.Fields.size());
    for (const TBaseFieldListState::TEntry& entry : State.Fields) {
        const auto at = present.constFind(entry.idField);
        if (at != present.constEnd()) {
            source.push_back(*at);
            // Each object can be taken once; a second entry with the same id gets a new object
            // instead of one already moved away.
            present.erase(at);
        } else {
            AddNew();
            source.push_back(Count() - 1);
        }
    }
    std::vector<std::unique_ptr<TBaseField>> restored;
    restored.reserve(State.Fields.size());
    for (size_t i = 0; i < State.Fields.size(); ++i) {
        // Leaves an empty pointer in FItems until the new list takes over, so nothing in this loop
        // may walk the old list.
        std::unique_ptr<TBaseField> field = std::move(FItems[size_t(source[i])]);
        TMemoryStream record(State.Fields[i].Record);
        field->LoadFromStream(record);
        // Written directly, because SetIndex would raise the changed flag that the record has just
        // restored.
        field->FIndex = State.Fields[i].Index;
        restored.push_back(std::move(field));
    }
    FItems = std::move(restored);
    FEnabledCount = qBound<qint32>(0, State.EnabledCount, qint32(FItems.size()));
}
