/*
 * Works out the kind, name and address block of each contact field, and keeps the field list in
 * step with the database and with streams. A field's kind follows from its identifier and stored
 * type together, and naming, block lookup and deletion build on that answer. The parts of a block
 * find their head through GetidParent, which caches its result in FidParent, and the block's name
 * lives in the head's FName. The column and parameter orders in LoadFromSQL and StoreToSQL must
 * match the SQL texts set in the list's constructor.
 */
#include "core/items/ContactField.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/MemoryStream.h"
#include "core/utils/LangText.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct TContactFieldRange {
    qint32 From, To;
};

// Both ends of a range count, so a single identifier is written as a pair of equal numbers, such
// as {32, 32}.
bool ContactFieldIn(qint32 ID, std::initializer_list<TContactFieldRange> Ranges) {
    return std::any_of(Ranges.begin(), Ranges.end(), [&](const TContactFieldRange& r) { return ID >= r.From && ID <= r.To; });
}

// These runs of five must agree with the heads in ContactFieldBuiltInHead; a part without a fixed
// head there would be resolved by walking the list.
bool ContactFieldIsAddressID(qint32 ID) {
    return ContactFieldIn(ID, {{6, 10}, {27, 31}, {44, 48}, {85, 89}});
}

bool ContactFieldIsPhoneID(qint32 ID) {
    return ContactFieldIn(ID, {{3, 4}, {23, 24}, {32, 32}, {38, 42}, {50, 50}, {56, 59}, {81, 82}});
}

bool ContactFieldIsInternetID(qint32 ID) {
    return ContactFieldIn(ID, {{5, 5}, {11, 14}, {18, 18}, {25, 26}, {33, 36}, {49, 49}, {51, 55}, {61, 63}, {83, 84}});
}

// The built-in block head of an identifier, 0 for none.
qint32 ContactFieldBuiltInHead(qint32 ID) {
    // A head covers itself and the next four identifiers: 29 lies in 27 to 31 and gives 27, while
    // 32 gives 0.
    for (const qint32 head : {6, 27, 44, 85})
        if (ID >= head && ID <= head + 4) return head;
    return 0;
}

constexpr qint32 ContactFieldNotes = 99;

} // namespace

// Field 49 gives text 299, field 50 gives 320 and field 60 gives 310. Field 77 is tested first
// because the general sum would give 327.
qint32 ContactFieldTextID(qint32 ID) {
    if (ID == 77) return 314;
    // The texts 300 to 309 are menu texts: fields 50 to 59 have their own.
    if (ID >= 50 && ID <= 59) return ID + 270;
    return ID + 250;
}

// --- TContactField ---------------------------------------------------------------------

TContactField::TContactField(TContactFieldList& List) : TBaseField(List) {
    // A new custom field never sits directly before an existing one, which
    // would make it look like the head of that field's block.
    while (List.FindField(FidField + 1)) FidField = RandomIDFrom(10000);
}

TContactFieldList& TContactField::ContactList() const {
    return static_cast<TContactFieldList&>(*FList);
}

// The order of the tests is the rule. Identifiers in the fixed address and phone ranges win over
// whatever type is stored. A stored address type counts only above 1000; at or below that it reads
// as text, so a low identifier cannot start or join a custom block.
TFieldType TContactField::GetFieldType() const {
    if (ContactFieldIsAddressID(FidField)) return ftAddress;
    if (ContactFieldIsPhoneID(FidField)) return ftPhone;
    if (FType == ftAddress && FidField <= 1000) return ftText;
    if (ContactFieldIsInternetID(FidField)) return ftInternet;
    if (FidField == 15 || FidField == 60) return ftDate;
    return FType;
}

// Returns 0 for anything but an address. Otherwise the head is found once and kept in the mutable
// FidParent, so later calls, even after neighbours are gone, give the same answer.
qint32 TContactField::GetidParent() const {
    if (GetFieldType() != ftAddress) return 0;
    if (FidParent != 0) return FidParent;
    if (const qint32 head = ContactFieldBuiltInHead(FidField)) {
        FidParent = head;
        return head;
    }
    // Walk down to the head; the steps are bounded by the list.
    qint32 id = FidField;
    // With a block at 20000 to 20004, field 20003 steps down over 20002 and 20001 to 20000 and
    // stops there because 19999 is no address field. A neighbour that already knows its parent
    // ends the walk early.
    for (qsizetype steps = 0; steps <= FList->Count(); ++steps) {
        const TContactField* below = ContactList().FindField(id - 1);
        if (!below || below->GetFieldType() != ftAddress) break;
        if (below->FidParent != 0) {
            id = below->FidParent;
            break;
        }
        --id;
    }
    FidParent = id;
    return FidParent;
}

void TContactField::SetidParent(qint32 Value) {
    if (ReadOnly() || Value == FidParent) return;
    FidParent = Value;
    Stamp();
}

void TContactField::SetTaskCategory(qint32 Value) {
    if (Value == FTaskCategory) return;
    FTaskCategory = Value;
    Stamp();
}

void TContactField::SetShowAtBottom(bool Value) {
    if (Value == FShowAtBottom) return;
    FShowAtBottom = Value;
    Stamp();
}

// The text follows the part's distance from its head, so field 8 in the block of 6 and field 29 in
// the block of 27 share text 258.
QString TContactField::PartDefaultName() const {
    return GetLangStr(256 + FidField - GetidParent());
}

QString TContactField::GetName() const {
    if (FidField == ContactFieldNotes) return GetLangStr(226);
    const bool address = GetFieldType() == ftAddress;
    const qint32 head = address ? GetidParent() : 0;
    // A head's FName is the name of the whole block, so it must not be used as the name of the
    // head's own part.
    QString name = address && head == FidField ? QString() : FName;
    if (name.isEmpty() && FidField < 1000) name = GetLangStr(ContactFieldTextID(FidField));
    if (address && name.isEmpty()) name = PartDefaultName();
    // Parts of custom blocks carry the block name in front, which keeps equal parts of two blocks
    // apart: part "City" of block "Cottage" reads "Cottage City". Built-in blocks get no prefix.
    if (address && head >= 1000) name = (GetAddressName() + u' ' + name).trimmed();
    return name;
}

// A stored name on the head wins; the language text serves only built-in blocks. A custom block
// without a stored name gives an empty string.
QString TContactField::GetAddressName() const {
    if (GetFieldType() != ftAddress) return QString();
    const qint32 headID = GetidParent();
    const TContactField* head = ContactList().FindField(headID);
    const QString stored = head ? head->FName : QString();
    if (!stored.isEmpty()) return stored;
    switch (headID) {
    case 6: return GetLangStr(616);
    case 27: return GetLangStr(617);
    case 44: return GetLangStr(618);
    case 85: return GetLangStr(619);
    default: return QString();
    }
}

// Can be called on any part of the block: the name is written to the head, and it is the head that
// gets stamped, not this field.
void TContactField::SetAddressName(const QString& Value) {
    if (GetFieldType() != ftAddress || ReadOnly()) return;
    TContactField* head = ContactList().FindField(GetidParent());
    if (!head || Value == GetAddressName()) return;
    head->FName = Value;
    head->Stamp();
}

void TContactField::SetName(const QString& Value) {
    if (ReadOnly() || Value == GetName()) return;
    if (GetFieldType() != ftAddress) {
        TBaseField::SetName(Value);
        return;
    }
    // Undoes the prefix that GetName adds, so the block name is not stored twice: "Cottage City"
    // in block "Cottage" is stored as "City". If the rest equals the default text, an empty name
    // is stored and the part keeps following the language texts.
    QString result = Value;
    const QString block = GetAddressName();
    if (Value != block && !block.isEmpty()) {
        const qsizetype at = result.indexOf(block);
        if (at >= 0) result.remove(at, block.size());
        result = result.trimmed();
        if (result == PartDefaultName()) result.clear();
    }
    if (result == FName) return;
    FName = result;
    Stamp();
}

void TContactField::Assign(const TBaseField& Field) {
    TBaseField::Assign(Field);
    // The setters stamp only on a real difference. FidParent is not copied here, since it refers
    // to a head in the field's own list.
    if (const auto* contact = dynamic_cast<const TContactField*>(&Field)) {
        SetTaskCategory(contact->FTaskCategory);
        SetShowAtBottom(contact->FShowAtBottom);
    }
}

void TContactField::LoadFromSQL(TSQL& Query) {
    FidField = Query.Fields(0).AsInteger();
    FidParent = Query.Fields(1).AsInteger();
    FEnabled = qint8(Query.Fields(3).AsInteger());
    FName = Query.Fields(4).AsUTF8String();
    const int type = Query.Fields(5).AsInteger();
    FType = type >= ftText && type <= ftCheckList ? TFieldType(type) : ftText;
    // A type code outside the known range is shown as text, but its raw number is kept here
    // instead of being lost.
    FForeignType = type >= ftText && type <= ftCheckList ? -1 : type;
    if (FidField == 1 || FidField == 2 || FidField == 21 || FidField == 77) {
        FType = ftText;
        FForeignType = -1;
    }
    FTaskCategory = Query.Fields(6).AsInteger();
    FShowAtBottom = Query.Fields(7).AsInteger() == 1;
    FIndex = Query.Fields(8).AsInteger();
    const QString values = Query.Fields(9).AsUTF8String();
    // Splitting an empty string would give a list with one empty entry, hence the separate case.
    FValues = values.isEmpty() ? QStringList() : values.split(QLatin1String("\r\n"));
    FLastChanged = Query.Fields(2).AsDateTime();
    FModified = false;
    FUserDataModified = false;
}

void TContactField::StoreToSQL(TSQL& Statement) {
    Statement.Params()[0].SetAsDateTime(FLastChanged);
    Statement.Params()[1].SetAsInteger(FEnabled);
    Statement.Params()[2].SetAsUTF8String(FName);
    // The sign tells the two lists apart when loading: -1 meets the group filter GrIndex<0, and 0
    // meets GrIndex>=0.
    Statement.Params()[3].SetAsInteger(ContactList().Group() ? -1 : 0);
    Statement.Params()[4].SetAsInteger(StoredTypeCode());
    Statement.Params()[5].SetAsInteger(FTaskCategory);
    Statement.Params()[6].SetAsInteger(FShowAtBottom ? 1 : 0);
    Statement.Params()[7].SetAsUTF8String(FValues.join(QLatin1String("\r\n")));
    Statement.Params()[8].SetAsInteger(FidParent);
    Statement.Params()[9].SetAsInteger(FidField);
    Statement.ExecQuery();
    FModified = false;
}

void TContactField::StoreToStream(TMemoryStream& Stream) const {
    TBaseField::StoreToStream(Stream);
    // Writes the raw member, which may still be 0; GetidParent resolves it on demand after
    // loading. LoadFromStream must read these values in the same order and widths.
    Stream.WriteInt32(FidParent);
    Stream.WriteInt32(FTaskCategory);
    const quint8 bottom = FShowAtBottom ? 1 : 0;
    Stream.Write(&bottom, 1);
}

void TContactField::LoadFromStream(TMemoryStream& Stream) {
    TBaseField::LoadFromStream(Stream);
    const qint32 parent = Stream.ReadInt32();
    const qint32 category = Stream.ReadInt32();
    quint8 bottom = 0;
    Stream.ReadBuffer(&bottom, 1);
    // Assigned only after all three reads, so a read that throws leaves these members as they
    // were.
    FidParent = parent;
    FTaskCategory = category;
    FShowAtBottom = bottom != 0;
}

// --- TContactFieldList -------------------------------------------------------------------

TContactFieldList::TContactFieldList(TDB& DB, bool Group, bool Load) : TBaseFieldList(DB), FGroup(Group) {
    FLoadTable = QStringLiteral("ContactFieldFullView");
    FLoadFields =
        QStringLiteral("idField,idParent,LastChanged,Enabled,Name,FieldType,TaskCategory,ShowAtBottom,FieldIndex,FieldValues");
    FidNoteField = ContactFieldNotes;
    FSelectStr = Group ? QStringLiteral("GrIndex<0") : QStringLiteral("GrIndex>=0");
    // The table, columns and filter are set before this call, and LoadAll comes after it.
    BuildLoadSQL();
    if (Load) LoadAll();
    FUserDataTable = QStringLiteral("ContactFieldUserDataView");
    // Update and insert number their parameters alike, P0 to P9 with the identifier last, so one
    // StoreToSQL can fill either statement.
    FUpdateSQL = QStringLiteral("update ContactFields set LastChanged=:P0,Enabled=:P1,Name=:P2,GrIndex=:P3,FieldType=:P4,"
                                "TaskCategory=:P5,ShowAtBottom=:P6,FieldValues=:P7,idParent=:P8 where idField=:P9");
    FInsertSQL = QStringLiteral("insert into ContactFields (LastChanged,Enabled,Name,GrIndex,FieldType,TaskCategory,"
                                "ShowAtBottom,FieldValues,idParent,idField) values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9)");
    FDeleteTable = QStringLiteral("ContactFields");
}

TBaseField* TContactFieldList::AddNew() {
    return Append(std::make_unique<TContactField>(*this));
}

// An address is matched by its block name, so the result is the first listed part of that block.
// Enabled fields occupy the front of the list, which is why EnabledOnly merely shortens the
// search.
qsizetype TContactFieldList::IndexOfField(const QString& Name, TFieldType FieldType, bool EnabledOnly) const {
    if (Name.isEmpty()) return -1;
    const qsizetype end = EnabledOnly ? qMin<qsizetype>(FEnabledCount, Count()) : Count();
    for (qsizetype i = 0; i < end; ++i) {
        const TContactField& f = *Get(i);
        if (f.GetFieldType() != FieldType) continue;
        if ((FieldType == ftAddress ? f.GetAddressName() : f.GetName()) == Name) return i;
    }
    return -1;
}

// A field of the same name and kind is reused, and enabled if it was off, before a new one is
// made.
qsizetype TContactFieldList::AddField(const QString& AName, TFieldType AFieldType) {
    if (DefinitionsReadOnly()) return -1;
    if (AFieldType == ftAddress) return AddAddress(AName, 0);
    qsizetype p = IndexOfField(AName, AFieldType, false);
    if (p < 0) {
        TBaseField* f = AddNew();
        f->SetName(AName);
        static_cast<TContactField*>(f)->FType = AFieldType;
        f->SetIndex(qint32(Count() - 1));
        p = Count() - 1;
    }
    if (Get(p)->Enabled() > 0) return p;
    return EnableAt(p);
}

qsizetype TContactFieldList::AddAddress(const QString& AName, qint32 AID) {
    if ((AName.isEmpty() && AID == 0) || DefinitionsReadOnly()) return -1;
    if (AID == 0) {
        auto taken = [&](qint32 head) {
            // One identifier on each side must be free too: head 20000 needs 19999 to 20005
            // unused. Without the gap, GetidParent could walk from one block into the next.
            for (qint32 id = head - 1; id <= head + 5; ++id)
                if (FindField(id)) return true;
            return false;
        };
        do AID = RandomIDFrom(10000);
        while (taken(AID));
    }
    const TContactField* existing = FindField(AID);
    // A name the block already shows is not passed on as a custom one.
    if (existing && existing->GetAddressName() == AName)
        TBaseFieldList::AddField(QString(), AID);
    else
        TBaseFieldList::AddField(AName, AID);
    FindField(AID)->SetFieldType(ftAddress);
    for (qint32 id = AID + 1; id <= AID + 4; ++id) {
        TBaseFieldList::AddField(QString(), id);
        FindField(id)->SetFieldType(ftAddress);
    }
    return TBaseFieldList::IndexOfField(AID, false);
}

qsizetype TContactFieldList::IndexOfAddressField(const QString& AName, qint32 AidParent, bool EnabledOnly) const {
    const qsizetype end = EnabledOnly ? qMin<qsizetype>(FEnabledCount, Count()) : Count();
    for (qsizetype i = 0; i < end; ++i) {
        const TContactField& f = *Get(i);
        if (f.GetFieldType() == ftAddress && f.idField() != AidParent && f.GetidParent() == AidParent &&
            f.GetName() == AName)
            return i;
    }
    return -1;
}

// For a custom block AName is the full name as GetName shows it, block name included. With AID 0
// an enabled part of that name is reused.
qsizetype TContactFieldList::AddAddressField(const QString& AName, qint32 AidParent, qint32 AID) {
    if ((AName.isEmpty() && AID == 0) || DefinitionsReadOnly()) return -1;
    qsizetype p;
    if (AID != 0) {
        p = TBaseFieldList::AddField(AName, AID);
    } else {
        p = IndexOfAddressField(AName, AidParent);
        if (p < 0) p = TBaseFieldList::AddField(QString(), 0);
    }
    if (p < 0) return -1;
    TContactField* f = Get(p);
    f->SetFieldType(ftAddress);
    // Must precede SetName, which looks up the block name through the parent in order to strip it.
    f->FidParent = AidParent;
    if (!AName.isEmpty()) f->SetName(AName);
    return TBaseFieldList::IndexOfField(f->idField(), false);
}

void TContactFieldList::DeleteField(qint32 idField, bool DeleteInDB, bool InTransaction) {
    if (DefinitionsReadOnly()) return;
    TContactField* field = FindField(idField);
    if (!field) return;
    const bool address = field->GetFieldType() == ftAddress;
    const qint32 head = address ? field->GetidParent() : 0;
    if (address && head == idField) {
        std::vector<qint32> block;
        // Collected before anything is deleted, because deletion shifts positions and GetidParent
        // may need the head to be present.
        for (qsizetype i = Count() - 1; i >= 0; --i)
            if (Get(i)->GetidParent() == head) block.push_back(Get(i)->idField());
        TDB& db = DB();
        TWriteTransaction tr(db);
        // The block goes in one transaction opened here, so the inner calls are told that one is
        // running.
        for (const qint32 id : block)
            TBaseFieldList::DeleteField(id, DeleteInDB, true);
        tr.Commit();
        return;
    }
    // For head 20000, parts 20001 to 20004 are only disabled. A field attached by AddAddressField
    // with an identifier outside that span is deleted normally below.
    if (address && idField > head && idField <= head + 4) {
        // Parts of a block are never deleted singly.
        const qsizetype at = TBaseFieldList::IndexOfField(idField, false);
        if (field->Enabled() > 0 && at < FEnabledCount) DisableAt(at);
        return;
    }
    TBaseFieldList::DeleteField(idField, DeleteInDB, InTransaction);
}
