/*
 * Carries contact field types, contacts and contact groups between the database and the phone for
 * one Android run. The table-driven functions at the top turn a phone type (section plus
 * identifier) into a database field and back; field-type pairing, contact copying and contact
 * clearing all rest on them. The field-type pass runs first and leaves its pairing rows in the
 * run, from which the contact copies build their field maps. Groups come after the contacts,
 * because membership is translated through the contact pairings. The install function at the end
 * hangs these stages on the shared engine, which calls back into the copy functions through the
 * kind and rule callbacks.
 */
#include "sync/android/AndroidSyncVexaContacts.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemHelpers.h"
#include "core/items/SyncInfo.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"
#include "sync/android/AndroidAttachmentSync.h"
#include "sync/android/AndroidContainerPass.h"
#include "sync/android/AndroidEnginePass.h"
#include "sync/android/AndroidNativeSync.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidTwoPass.h"
#include "sync/android/AndroidVexaContact.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/RowSide.h"

#include <QSet>
#include <algorithm>
#include <array>

namespace {

// The built-in fields by section, position 0 holding index 1.
constexpr std::array<qint32, 15> PhoneTable{3, 24, 4, 57, 23, 38, 32, 41, 59, 56, 39, 42, 50, 58, 40};
// Index 1 here is field 5. The contact match keys count on it: the phone side reads the internet
// entry of type 1 and the database side reads field 5, so changing the first place would break the
// pairing of contacts.
constexpr std::array<qint32, 20> InternetTable{5, 14, 25, 26, 18, 49, 51, 52, 53, 36,
                                               12, 33, 35, 11, 55, 13, 34, 61, 62, 63};
// Holds the heads of the address blocks and not their parts. The four parts use the identifiers
// right after the head, so head 27 covers 27 to 31.
constexpr std::array<qint32, 3> AddressTable{6, 27, 44};
constexpr std::array<qint32, 7> OtherTable{15, 60, 22, 37, 43, 54, 17};

// A view of one of the constant tables above, which owns nothing. The arrays are static, so the
// pointer stays valid.
struct TSectionTable {
    const qint32* Fields;
    qint32 Count;
};

// A section outside 1 to 4 gives a null table of length 0, so a range check against Count refuses
// every index before the pointer is used.
TSectionTable SectionTable(int Section) {
    switch (Section) {
    case 1: return {PhoneTable.data(), qint32(PhoneTable.size())};
    case 2: return {InternetTable.data(), qint32(InternetTable.size())};
    case 3: return {AddressTable.data(), qint32(AddressTable.size())};
    case 4: return {OtherTable.data(), qint32(OtherTable.size())};
    default: return {nullptr, 0};
    }
}

// Splits the two ways of pairing: fields below it go by their place in the tables, fields from it
// upwards by name and a stored pairing row.
constexpr qint32 FirstCustomField = 1000;
// Used on group records, where this field holds the group's name and is also what an unpaired
// group is matched by.
constexpr qint32 FieldGroupName = 80;
constexpr qint32 FieldNotes = 99;
// Name parts, nickname, organization and notes travel as the record's own members.
bool IsFixedMember(qint32 ID) { return ID == 1 || ID == 2 || ID == 16 || ID == 19 || ID == 21 || ID == FieldNotes; }

QString Num(qint64 Value) { return QString::number(Value); }

// A head names itself as its parent, so field 6 with parent 6 is a head and field 7 with parent 6
// is not.
bool IsAddressHead(const TContactField& F) { return F.GetFieldType() == ftAddress && F.GetidParent() == F.idField(); }
// A part of an address block that travels with its head.
bool IsBlockPart(const TContactField& F) {
    // Parts are recognised by distance from the head: with head 6, fields 7 to 10 are parts. A
    // custom field 1005 in the same block lies outside that range and is handled as a type of its
    // own.
    if (F.GetFieldType() != ftAddress) return false;
    const qint32 head = F.GetidParent();
    return head != F.idField() && F.idField() - head >= 1 && F.idField() - head <= 4;
}
// A block's head stands for the block, by its name; other fields by their own.
QString FieldTitle(const TContactField& F) {
    if (IsAddressHead(F)) return F.GetAddressName();
    // A field of a block shows the block's name before its own; the phone keeps its own.
    return F.GetFieldType() == ftAddress ? F.StoredName() : F.GetName();
}

const TDateTime Edited2001 = TDateTime::Encode(2001, 1, 1);

// The field types' pass, by its first line.
const QString FieldTypePass = QStringLiteral("Sync ContFields");
// The contact groups' pass; its store points are those of the contacts'
// batch the groups travel in.
const QString GroupPass = QStringLiteral("Sync Groups");

} // namespace

// -- Field types --------------------------------------------------------------

qint32 BuiltinFieldOfType(qint64 Index, int Section) {
    // Index counts from 1 and 0 means there is no such built-in type. Index 2 of section 1 gives
    // field 24; index 16 of section 1 is past the table's 15 places and gives 0.
    const TSectionTable t = SectionTable(Section);
    if (Index < 1 || Index > t.Count) return 0;
    return t.Fields[Index - 1];
}

// Dates, plain text and whatever else is not phone, internet or address fall into section 4, so a
// field always has a section.
int FieldSection(const TContactField& Field) {
    switch (Field.GetFieldType()) {
    case ftPhone: return 1;
    case ftInternet: return 2;
    case ftAddress: return 3;
    default: return 4;
    }
}

// The reverse of BuiltinFieldOfType: field 24 of the phone kind gives 2. An address part gives 0,
// since the address table lists heads only; callers have to ask for the head instead.
qint32 BuiltinFieldIndex(const TContactField& Field) {
    if (Field.idField() >= FirstCustomField) return 0;
    const TSectionTable t = SectionTable(FieldSection(Field));
    for (qint32 i = 0; i < t.Count; ++i)
        if (t.Fields[i] == Field.idField()) return i + 1;
    return 0;
}

// Packs the section into the upper 32 bits and the identifier into the lower ones, so equal
// identifiers of two sections get different keys. Section 3 with identifier 1001 gives
// 12884902889.
bool AnSFieldTypeKey(int Section, qint64 ID, qint64& Key) {
    // A wider or negative identifier would spill into the section bits. Key is left untouched in
    // that case, so the result has to be checked before it is used.
    if (ID < 0 || ID > qint64(0xFFFFFFFFu)) return false;
    Key = (qint64(Section) << 32) | ID;
    return true;
}

// Decides whether an unpaired field and a phone type are the same. A built-in field answers to its
// table place whatever its name is; a custom one needs a fitting kind, an equal title and, inside
// an address block, the same block.
bool SameFieldType(const TContactField& Field, const TAnSVexaContFieldType& Phone, const TSyncInfoList& FieldRows) {
    const qint32 builtin = BuiltinFieldOfType(Phone.ID(), Phone.Section());
    if (Field.idField() < FirstCustomField) return builtin == Field.idField();
    // The phone type belongs to a built-in field, so a custom field must not take it even when the
    // names agree.
    if (builtin != 0) return false;
    const TFieldType type = Field.GetFieldType();
    const int section = Phone.Section();
    // Sections 1 and 3 demand their own kind. Sections 2 and 4 are checked loosely: any field that
    // is neither phone nor address passes, so an internet field can match a section 4 type of the
    // same name.
    if (section == 1 ? type != ftPhone : section == 3 ? type != ftAddress : (type == ftPhone || type == ftAddress))
        return false;
    if (FieldTitle(Field) != Phone.Name()) return false;
    // Two blocks can hold fields of the same name, so the name alone does not settle it: the phone
    // type's parent must be paired with this field's own head.
    if (type == ftAddress && !IsAddressHead(Field)) {
        qint64 key = 0, head = 0;
        if (!AnSFieldTypeKey(3, Phone.ParentID(), key) || !FieldRows.FindID(key, head, false)) return false;
        return head == Field.GetidParent();
    }
    return true;
}

// Takes over the name and then the kind. It changes the field in memory; storing is left to the
// pass.
void CopyFieldTypeFromPhone(const TAnSVexaContFieldType& Phone, TContactField& Field) {
    // A head shows the block's name, so that is the one replaced. This mirrors FieldTitle, which
    // reads the address name for a head.
    if (Phone.Section() == 3 && IsAddressHead(Field)) Field.SetAddressName(Phone.Name());
    else Field.SetName(Phone.Name());
    // Built-in fields keep the kind the program gave them, and a type with a parent belongs to an
    // address block, so neither has its kind set from the section. Section 3 is left out below for
    // the same reason.
    if (Field.idField() >= FirstCustomField && Phone.ParentID() < 1) {
        if (Phone.Section() == 1) Field.SetFieldType(ftPhone);
        else if (Phone.Section() == 2) Field.SetFieldType(ftInternet);
        else if (Phone.Section() == 4) Field.SetFieldType(ftText);
    }
    // Comes after the section's kind because the date flag has to win over it: a section 4 type
    // marked as a date was set to text just above. The other branch matters where that block was
    // skipped, such as a built-in date field whose phone type is no longer a date.
    if (Phone.IsDate()) Field.SetFieldType(ftDate);
    else if (Field.GetFieldType() == ftDate) Field.SetFieldType(ftText);
}

void CopyFieldTypeToPhone(const TContactField& Field, TAnSVexaContFieldType& Phone) {
    const QString name = FieldTitle(Field);
    // An equal name ends the copy before anything is changed or stored, which keeps an unchanged
    // type out of the batch.
    if (Phone.Name() == name) return;
    Phone.SetName(name);
    Phone.SetIsDate(Field.GetFieldType() == ftDate);
    Phone.Store(true);
}

namespace {

using AnSContainers::TRules;

// The definitions of the field-type pass: the contact field list, and the
// pass's rows, which a deleted address head leaves with its whole block.
struct TContFieldStore {
    TContactFieldList& Fields;
    // Null until AutoSyncContField points it at the pass's item list, which belongs to the run
    // built from this store and so exists only afterwards. DeleteRow then leaves the list alone
    // while it is null.
    std::vector<TContactField*>* Rows = nullptr;
    TDB& DB() const { return Fields.DB(); }
};

// The static functions through which the shared row side reaches contact fields, so that the
// generic pass needs no knowledge of this type.
struct TContFieldOps {
    static qint64 ID(const TContactField& F) { return F.idField(); }
    static void DeleteRow(TContFieldStore& S, qint64 ID, bool InTransaction) {
        S.Fields.DeleteField(qint32(ID), true, InTransaction);
        if (!S.Rows) return;
        // One deletion can take several fields with it, so the pass's list is compared with what
        // the field list still holds. The comparison is by address and never reads through a
        // pointer from the old list, since the field behind it may be gone.
        QSet<const TContactField*> live;
        for (qsizetype i = 0; i < S.Fields.Count(); ++i) live.insert(S.Fields.Get(i));
        std::erase_if(*S.Rows, [&](const TContactField* F) { return !live.contains(F); });
    }
    static void StoreAll(TContFieldStore& S) { S.Fields.Store(true); }
    static QString Title(const TContactField& F) { return FieldTitle(F); }
    static QString Table(const TContFieldStore& S) { return S.Fields.FDeleteTable; }
    static QString IDColumn() { return QStringLiteral("idField"); }
};
using TContFieldSide = Reconcile::TRowSide<TContFieldStore, TContactField, TContFieldOps>;
using TContFieldRun = TContFieldSide::TList;

// A phone type that is one of the built-in fields' travels by the table,
// never paired.
bool IsBuiltinType(const TAnSVexaContFieldType& Phone) { return BuiltinFieldOfType(Phone.ID(), Phone.Section()) != 0; }

// A database field that may pair with a phone type: no member of the
// record itself, no part that travels with its block's head.
bool TakesPartAsType(const TContactField& F) { return !IsFixedMember(F.idField()) && !IsBlockPart(F); }

// A copy on a match by name or table: only for a phone type of its own or a
// field edited since the program's defaults.
bool CopiesOnTypeMatch(const TContactField& F, const TAnSVexaContFieldType& Phone) {
    // Keeps untouched defaults from being copied over each other. Phone type 2 of section 1 pairs
    // with field 24: last changed in 2000, nothing is copied; last changed in 2020, it is. A phone
    // identifier above 1000 copies regardless of the date.
    return Phone.ID() > 1000 || F.LastChanged().Value() > Edited2001.Value();
}

// The new database field for a phone type (null when none can be made):
// a block's head, a field of the block whose head the rows name, a
// built-in one by the table, else a field of the section's kind.
TContactField* AddFieldForType(TContFieldRun& L, const TAnSVexaContFieldType& Phone, const TSyncInfoList& Rows) {
    TContactFieldList& fields = L.List.Fields;
    const qint32 builtin = BuiltinFieldOfType(Phone.ID(), Phone.Section());
    qsizetype p = -1;
    if (Phone.Section() == 3 || Phone.ParentID() > 0) {
        // A phone type that is its own parent, or has none, stands for a whole block. When it is
        // also in the table, the new head gets the built-in identifier; otherwise 0 is passed.
        if (Phone.ParentID() == Phone.ID() || Phone.ParentID() <= 0) {
            p = fields.AddAddress(Phone.Name(), builtin);
        } else {
            qint64 head = 0, headKey = 0;
            // Parents above 999 are types of the phone's own and are found through the pairing
            // rows, while lower ones are table places: parent 2 gives head 27 without any row.
            if (Phone.ParentID() > 999) {
                if (AnSFieldTypeKey(3, Phone.ParentID(), headKey)) Rows.FindID(headKey, head, false);
            } else {
                head = BuiltinFieldOfType(Phone.ParentID(), 3);
            }
            // With no known head the field has no block to go into, so p stays -1 and the caller
            // gets null.
            if (head != 0) p = fields.AddAddressField(Phone.Name(), qint32(head), 0);
        }
    } else if (builtin != 0) {
        // The base class version takes a field identifier where the one used below takes a kind.
        // The built-in identifier has to be kept, as later lookups find the field by it.
        p = fields.TBaseFieldList::AddField(Phone.Name(), builtin);
    } else {
        // A section 4 type starts as text even when the phone marks it as a date;
        // CopyFieldTypeFromPhone sets the date kind afterwards.
        p = fields.AddField(Phone.Name(), Phone.Section() == 1   ? ftPhone
                                          : Phone.Section() == 2 ? ftInternet
                                                                 : ftText);
    }
    if (p < 0) return nullptr;
    TContactField* f = fields.Get(p);
    // The walk works on this list and not on the field list itself, so a new field must be added
    // here too. The search prevents a second entry for a field that is already in it.
    if (std::find(L.Items.begin(), L.Items.end(), f) == L.Items.end()) L.Items.push_back(f);
    return f;
}

// The phone types of built-in fields, before the walk: each copies with its
// field by the table (no pairing row), a missing field is made, and one-way
// from the phone a built-in field the phone does not list goes.
void SyncBuiltinTypes(TAndroidSync& Run, TContFieldRun& L, const std::vector<TAnSVexaBaseItem*>& Phone,
                      const TSyncInfoList& Rows, bool ReadOnly) {
    // Works directly on the tables and makes no rows. It also remembers which built-in fields the
    // phone listed, because the deletion at the end depends on that.
    const TSyncDirection dir = Run.FDirection;
    QSet<qint32> listed;
    for (TAnSVexaBaseItem* record : Phone) {
        auto& phone = static_cast<TAnSVexaContFieldType&>(*record);
        qint64 key = 0;
        if (!IsBuiltinType(phone) || !AnSFieldTypeKey(phone.Section(), phone.ID(), key)) continue;
        const qint32 builtin = BuiltinFieldOfType(phone.ID(), phone.Section());
        const QString phoneID = Num(phone.ID());
        TContactField* f = nullptr;
        for (TContactField* c : L.Items)
            if (c->idField() == builtin && TakesPartAsType(*c)) f = c;
        if (f) {
            // Noted before the check below, so that a field which matches but needs no copy still
            // counts as listed and is not deleted at the end.
            listed.insert(builtin);
            if (!CopiesOnTypeMatch(*f, phone)) continue;
            // In a two-way run the later change wins, and equal times go to the phone, since the
            // field must be strictly newer to be sent. A one-way run ignores the times.
            if (dir == sdFromVexa || (dir == sd2Way && f->LastChanged().Value() > phone.UpdatedTime().Value())) {
                Run.LogOut(QStringLiteral("Add11 ") + phoneID + u' ' + Num(f->idField()));
                CopyFieldTypeToPhone(*f, phone);
            } else if (!ReadOnly) {
                Run.LogOut(QStringLiteral("Add12 ") + phoneID + u' ' + Num(f->idField()));
                CopyFieldTypeFromPhone(phone, *f);
            }
        } else if (dir != sdFromVexa && !ReadOnly) {
            // Reached when the phone has a built-in type the database lacks and phone data may be
            // written. The null check covers types for which no field can be made.
            if (TContactField* made = AddFieldForType(L, phone, Rows)) {
                listed.insert(made->idField());
                Run.LogOut(QStringLiteral("Add2 ") + phoneID + u' ' + Num(made->idField()));
                CopyFieldTypeFromPhone(phone, *made);
            }
        } else if (dir == sdFromVexa && Run.FDeleteItems) {
            // The run goes one way from the program, so a phone type without a database field is
            // surplus; it goes only when the run may delete.
            Run.LogOut(QStringLiteral("ContField.Delete ") + phoneID);
            phone.Delete(true);
        }
    }
    // The removal below treats the phone as the authority, so it needs all three: the direction
    // from the phone, permission to delete and a writable field list.
    if (dir != sdToVexa || !Run.FDeleteItems || ReadOnly) return;
    const std::vector<TContactField*> rows = L.Items;
    for (TContactField* f : rows)
        if (f->idField() < FirstCustomField && TakesPartAsType(*f) && !listed.contains(f->idField())) {
            Run.LogOut(QStringLiteral("Fields.Delete ") + Num(f->idField()));
            TContFieldSide::Delete(L, *f, true);
        }
}

} // namespace

// Loads the current fields, sets up the rules of the shared container pass and runs it. SyncInfo
// receives the pairing rows and Left the stamps; the caller stores both after the phone has
// confirmed the batch.
void AutoSyncContField(TAndroidSync& Run, TSyncInfoList& SyncInfo, TAnSPassStamps* Left) {
    // Comes before the field list is read, so that the noted load time is not later than the data
    // it stands for.
    AnSContainers::StartLoad(Left);
    TAndroidServerExt& s = *Run.FAndroidServer;
    TContactFieldList fields(*Run.FDB, false);
    TContFieldStore store{fields};
    TContFieldRun local{store, {}};
    store.Rows = &local.Items;
    const bool readOnly = Run.FDB->ContFieldReadOnly();

    TRules<TContFieldSide> r;
    r.Key = AnSKey::ContactFieldTypes;
    r.Start = FieldTypePass;
    r.DbCount = QStringLiteral("FieldsCount=");
    r.PhoneCount = QStringLiteral("ContFieldsCount=");
    r.LogInfoCount = true;
    r.DbDelete = QStringLiteral("Fields.Delete ");
    r.PhoneDelete = QStringLiteral("ContField.Delete ");
    r.StoreText = QStringLiteral("FieldStore");
    r.ReadOnly = readOnly;
    const TAnSItemList& phone = s.List(akVexaContFieldType);
    for (qsizetype i = 0; i < phone.Count(); ++i) r.Phone.push_back(phone.Item(i));
    // The enabled fields, heads of address blocks first.
    r.Load = [](TContFieldRun& L) {
        L.Items.clear();
        TContactFieldList& f = L.List.Fields;
        // The enabled fields are taken from the front of the list, and the smaller of the two
        // counts keeps the index inside it.
        const qsizetype enabled = qMin<qsizetype>(f.EnabledCount(), f.Count());
        for (qsizetype i = 0; i < enabled; ++i) L.Items.push_back(f.Get(i));
        // Moves each head found to the very front, leaving the order of the other fields as it
        // was: A, H1, B, H2 becomes H1, A, B, H2 and then H2, H1, A, B. Heads have to come first
        // because a new field of a block looks up its head's phone identifier in the pairing rows.
        for (size_t i = 1; i < L.Items.size(); ++i)
            if (IsAddressHead(*L.Items[i]))
                std::rotate(L.Items.begin(), L.Items.begin() + qsizetype(i), L.Items.begin() + qsizetype(i) + 1);
    };
    // The key names the section: a type whose identifier does not fit
    // would name another section's.
    r.RemoteKey = [&Run](const TAnSVexaBaseItem& P, qint64& Key) {
        const auto& t = static_cast<const TAnSVexaContFieldType&>(P);
        if (AnSFieldTypeKey(t.Section(), t.ID(), Key)) return true;
        Run.LogOut(QStringLiteral("ContField.Skip ") + Num(t.ID()));
        return false;
    };
    // Keeps the types that SyncBuiltinTypes has handled out of the walk, which would otherwise
    // treat them as unpaired.
    r.PhoneTakesPart = [](const TAnSVexaBaseItem& P) { return !IsBuiltinType(static_cast<const TAnSVexaContFieldType&>(P)); };
    // The list of phone records is captured as a copy, so the callback does not depend on the
    // rules object it is stored in.
    r.BeforeWalk = [&Run, &SyncInfo, phones = r.Phone, readOnly](TContFieldRun& L) {
        SyncBuiltinTypes(Run, L, phones, SyncInfo, readOnly);
    };
    // Built-in fields pair by the table only; the parts of a block travel
    // with its head.
    r.TakesPart = [](TContactField& F) { return F.idField() >= FirstCustomField && TakesPartAsType(F); };
    r.Matches = [&SyncInfo](TContactField& F, const TAnSVexaBaseItem& P) {
        return SameFieldType(F, static_cast<const TAnSVexaContFieldType&>(P), SyncInfo);
    };
    r.CopiesOnMatch = [](TContactField& F, const TAnSVexaBaseItem& P) {
        return CopiesOnTypeMatch(F, static_cast<const TAnSVexaContFieldType&>(P));
    };
    // Null is a possible answer here, namely when a type names a parent block that has no known
    // head.
    r.AddLocal = [&SyncInfo](TContFieldRun& L, TAnSVexaBaseItem& P) {
        return AddFieldForType(L, static_cast<TAnSVexaContFieldType&>(P), SyncInfo);
    };
    r.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSVexaContFieldType::Create(&s); };
    r.SetUpNew = [&SyncInfo](TContactField& F, TAnSVexaBaseItem& P) {
        auto& t = static_cast<TAnSVexaContFieldType&>(P);
        // The section is set before the key is ever formed from this record; FixFieldTypeRows
        // later reads it back together with the confirmed identifier.
        t.SetSection(quint8(FieldSection(F)));
        if (IsAddressHead(F)) {
            // Uses the phone's own convention for a block, the same one AddFieldForType tests for:
            // a head is its own parent.
            t.SetParentID(t.ID());
        } else if (F.GetFieldType() == ftAddress) {
            // Stays 0 when no row pairs the head.
            qint64 headPhone = 0;
            // Looks for the head's row from the database side. The upper half of the key must be
            // section 3, and the lower half is then the phone identifier: key 12884902889 gives
            // 1001.
            for (qsizetype k = 0; k < SyncInfo.Count(); ++k)
                if (SyncInfo[k]->idLocalRecord() == F.GetidParent() && (SyncInfo[k]->idRecord() >> 32) == 3)
                    headPhone = SyncInfo[k]->idRecord() & 0xFFFFFFFF;
            t.SetParentID(headPhone);
        } else {
            t.SetParentID(0);
        }
        t.SetName(QString()); // so that the copy always sends it
    };
    r.ToPhone = [](TContactField& F, TAnSVexaBaseItem& P) { CopyFieldTypeToPhone(F, static_cast<TAnSVexaContFieldType&>(P)); };
    r.FromPhone = [](TAnSVexaBaseItem& P, TContactField& F) {
        CopyFieldTypeFromPhone(static_cast<TAnSVexaContFieldType&>(P), F);
    };
    r.Store = [](TContFieldRun& L) { TContFieldSide::Store(L); };
    AnSContainers::RunPass<TContFieldSide>(Run, SyncInfo, local, r, Left);
}

// -- Contacts -----------------------------------------------------------------

void TAnSContactFieldMaps::Build(TAndroidSync& Run, const TSyncInfoList& FieldRows) {
    // The maps are reused between runs, so old entries must go first; the field pointers among
    // them may belong to a list that has since been replaced.
    FieldOfKey.clear();
    KeyOfField.clear();
    Fields.clear();
    for (qsizetype i = 0; i < FieldRows.Count(); ++i) {
        const TSyncInfo* row = FieldRows[i];
        // The first row wins in both directions when a key or a field occurs twice.
        if (!FieldOfKey.contains(row->idRecord())) FieldOfKey.insert(row->idRecord(), qint32(row->idLocalRecord()));
        if (!KeyOfField.contains(qint32(row->idLocalRecord()))) KeyOfField.insert(qint32(row->idLocalRecord()), row->idRecord());
    }
    // Without loaded contacts Fields stays empty, and EntryTarget then finds no field for any
    // entry.
    if (!Run.FContacts) return;
    TContactFieldList& fields = Run.FContacts->Fields();
    // Keeps pointers into the field list of the run's contacts. Whoever replaces or changes that
    // list has to call Build again before the next copy.
    for (qsizetype i = 0; i < fields.Count(); ++i)
        if (!Fields.contains(fields.Get(i)->idField())) Fields.insert(fields.Get(i)->idField(), fields.Get(i));
}

// Turns the program's date text into the phone's. An unreadable or empty date gives an empty
// string, on which the contact copy removes the phone's entry.
QString AnSPhoneDateText(const QString& Value) {
    const TDateTime date = StrToContactDate(Value);
    if (date.IsEmpty()) return QString();
    const QString iso = FormatISODate(date);
    int y, m, d;
    date.DecodeDate(y, m, d);
    // The year 1900 marks a date without a year. 1900-05-17 loses its first four characters, keeps
    // the dash after them and gets another in front, which gives --05-17.
    return y == 1900 ? u'-' + iso.mid(4) : iso;
}

namespace {

// The database field of an entry: the built-in one of its index, else the paired type's.
qint32 EntryTarget(const TAnSContactFieldMaps& Maps, int Section, qint64 Type) {
    // Returns 0 for a type that has neither a built-in field nor a pairing, and also when the
    // field is known but missing from the field map; the callers skip such entries.
    if (const qint32 builtin = BuiltinFieldOfType(Type, Section)) return Maps.Fields.contains(builtin) ? builtin : 0;
    qint64 key = 0;
    if (!AnSFieldTypeKey(Section, Type, key)) return 0;
    const qint32 f = Maps.FieldOfKey.value(key, 0);
    return f != 0 && Maps.Fields.contains(f) ? f : 0;
}

// The entry type a database field travels with: its built-in index or its paired type; 0 none.
qint64 EntryType(const TAnSContactFieldMaps& Maps, const TContactField& Field) {
    // The opposite direction of EntryTarget. Field 24 gives 2, and a custom field paired under
    // section 1 with identifier 1001 gives 1001, with the section cut off because the entry's list
    // already says it.
    if (const qint32 index = BuiltinFieldIndex(Field)) return index;
    if (Field.idField() < FirstCustomField) return 0;
    const auto it = Maps.KeyOfField.find(Field.idField());
    return it == Maps.KeyOfField.end() ? 0 : (it.value() & 0xFFFFFFFF);
}

// Tells whether a field can reach the phone at all. A part has no type of its own, so its head
// answers for it; a head missing from the map counts as not sendable.
bool Sendable(const TAnSContactFieldMaps& Maps, const TContactField& Field) {
    if (IsBlockPart(Field)) {
        const TContactField* head = Maps.Fields.value(Field.GetidParent());
        return head && EntryType(Maps, *head) != 0;
    }
    return EntryType(Maps, Field) != 0;
}

} // namespace

// Makes the contact match the phone record: values are written first, and the identifiers written
// are remembered so that the rest can be cleared. Temporary leaves the attachments out, for copies
// that exist only to be shown.
void CopyVexaContactFromPhone(TAndroidSync& Run, TAnSVexaContact& Phone, TContact& Contact,
                              const TAnSContactFieldMaps& Maps, bool Temporary) {
    // A read-only contact is left entirely as it is, including its picture, tags and attachments.
    if (Contact.GetStatusReadOnly()) return;
    Contact.SetFieldByID(1, Phone.FirstName());
    Contact.SetFieldByID(2, Phone.LastName());
    Contact.SetFieldByID(16, Phone.MiddleName());
    Contact.SetFieldByID(19, Phone.NickName());
    Contact.SetFieldByID(21, Phone.Company());
    // Below version 10 notes are handled as plain text and the index is not taken over; from 10 on
    // notes are HTML. The copy in the other direction splits at the same number.
    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        Contact.SetFieldByID(FieldNotes, Phone.Notes());
    } else {
        Contact.SetNotesHTML(Phone.Notes());
        Contact.SetIndex(Phone.Index());
    }
    QSet<qint32> remembered;
    // Section 3 is missing here because addresses have a record type of their own and follow
    // below.
    for (int section : {1, 2, 4}) {
        TAnSEntryList<TAnSVexaField>& list = *Phone.EntryList(section);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            const TAnSVexaField& e = *list.Get(i);
            const qint32 target = EntryTarget(Maps, section, e.FieldType);
            // An entry without a database field is dropped on this side and not remembered, so it
            // has no influence on what is cleared.
            if (target == 0) continue;
            const TContactField* f = Maps.Fields.value(target);
            if (section == 4 && f->GetFieldType() == ftDate) {
                TDateTime date;
                // Phone date text is parsed and rewritten in the program's own form. Text that
                // cannot be parsed empties the field instead of being stored as it is.
                Contact.SetFieldByID(target, NativeBirthday(e.Value, date) ? DateToStr(date) : QString());
            } else {
                Contact.SetFieldByID(target, e.Value);
            }
            remembered.insert(target);
        }
    }
    for (qsizetype i = 0; i < Phone.AddressesCount(); ++i) {
        const TAnSVexaAddressField& a = *Phone.GetAddress(i);
        const qint32 target = EntryTarget(Maps, 3, a.FieldType);
        if (target == 0) continue;
        const QString parts[5] = {a.Street, a.City, a.State, a.ZIP, a.Country};
        // The order of the array is the order of the identifiers in a block: for head 6, street
        // goes to 6, city to 7, state to 8, ZIP to 9 and country to 10.
        for (int k = 0; k < 5; ++k) Contact.SetFieldByID(target + k, parts[k]);
        // Remembering the head is enough, since the clearing loop checks a part through its
        // parent.
        remembered.insert(target);
    }
    // What the phone no longer has is cleared; fields that never go to the
    // phone (no built-in index, no paired type) are not the phone's to clear.
    TContactFieldList& fields = Contact.GetList().Fields();
    const qsizetype enabled = qMin<qsizetype>(fields.EnabledCount(), fields.Count());
    for (qsizetype i = 0; i < enabled; ++i) {
        const TContactField& f = *fields.Get(i);
        const qint32 id = f.idField();
        if (IsFixedMember(id) || remembered.contains(id)) continue;
        if (IsBlockPart(f) && remembered.contains(f.GetidParent())) continue;
        if (!Sendable(Maps, f)) continue;
        // Writing only where there is a value avoids touching a field that is already empty.
        if (!Contact.GetFieldByID(id).isEmpty()) Contact.SetFieldByID(id, QString());
    }
    // No thumbnail means the phone has no picture, so the contact loses its own.
    if (Phone.Thumbnail().isEmpty()) {
        if (Contact.HasPicture()) Contact.SetPicture(nullptr);
    } else {
        TPicture picture;
        picture.LoadFromData(Phone.Thumbnail());
        Contact.SetPicture(&picture);
    }
    Contact.SetTags(Phone.Tags());
    if (!Temporary && Run.FAttachments) Run.FAttachments->Owner(Contact, Phone, false);
}

// Changes the phone record in place: matching entries are updated, missing ones made and emptied
// ones deleted. Entries whose type belongs to no enabled field are not touched.
void CopyVexaContactToPhone(TAndroidSync& Run, TContact& Contact, TAnSVexaContact& Phone, const TAnSContactFieldMaps& Maps) {
    Phone.SetFirstName(Contact.GetFieldByID(1));
    Phone.SetLastName(Contact.GetFieldByID(2));
    Phone.SetMiddleName(Contact.GetFieldByID(16));
    Phone.SetNickName(Contact.GetFieldByID(19));
    Phone.SetCompany(Contact.GetFieldByID(21));
    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        Phone.SetNotes(Contact.GetFieldByID(FieldNotes));
    } else {
        const QString html = Contact.GetNotesHTML();
        const QString plain = Contact.GetFieldByID(FieldNotes);
        // Contacts that have only plain notes are converted, so that the phone does not receive
        // empty notes for them.
        Phone.SetNotes(html.isEmpty() && !plain.isEmpty() ? PlainTextToHTML(plain) : html);
    }
    Phone.SetIndex(Contact.Index());
    // Finds the entry to update. If the phone holds several entries of one type, the first is used
    // and the others stay as they are.
    const auto firstOfType = [](TAnSEntryList<TAnSVexaField>& List, qint64 Type) -> TAnSVexaField* {
        for (qsizetype i = 0; i < List.Count(); ++i)
            if (List.Get(i)->FieldType == Type) return List.Get(i);
        return nullptr;
    };
    TContactFieldList& fields = Contact.GetList().Fields();
    const qsizetype enabled = qMin<qsizetype>(fields.EnabledCount(), fields.Count());
    for (qsizetype i = 0; i < enabled; ++i) {
        const TContactField& f = *fields.Get(i);
        const qint32 id = f.idField();
        // Fixed members were set above, and the parts of a block are read together with their head
        // below.
        if (IsFixedMember(id) || IsBlockPart(f)) continue;
        const qint64 type = EntryType(Maps, f);
        if (type == 0) continue;
        const TFieldType kind = f.GetFieldType();
        if (kind == ftAddress) {
            QString parts[5];
            bool empty = true;
            for (int k = 0; k < 5; ++k) {
                parts[k] = Contact.GetFieldByID(id + k);
                // A block counts as empty only if all five parts are; a country alone is enough to
                // keep the address on the phone.
                empty = empty && parts[k].isEmpty();
            }
            TAnSVexaAddressField* a = nullptr;
            for (qsizetype k = 0; k < Phone.AddressesCount() && !a; ++k)
                if (Phone.GetAddress(k)->FieldType == type) a = Phone.GetAddress(k);
            if (empty) {
                // An empty block removes the phone's address, and where there is none nothing is
                // created.
                if (a) Phone.DeleteAddress(a);
                continue;
            }
            if (!a) {
                a = Phone.NewAddress();
                a->FieldType = type;
            }
            a->Street = parts[0];
            a->City = parts[1];
            a->State = parts[2];
            a->ZIP = parts[3];
            a->Country = parts[4];
            continue;
        }
        // The same split as FieldSection, except that addresses have already left the loop. Both
        // must agree, because the type number has a meaning only within its section.
        TAnSEntryList<TAnSVexaField>& list = *Phone.EntryList(kind == ftPhone ? 1 : kind == ftInternet ? 2 : 4);
        QString value = Contact.GetFieldByID(id);
        // Done before the empty test below, so a date that cannot be read counts as no value.
        if (kind == ftDate) value = AnSPhoneDateText(value);
        TAnSVexaField* e = firstOfType(list, type);
        if (value.isEmpty()) {
            if (e) list.Delete(e);
        } else {
            if (!e) {
                e = list.New();
                e->FieldType = type;
            }
            e->Value = value;
        }
    }
    // Cleared first, so that the phone's old picture goes when the contact has none or when its
    // picture cannot be obtained.
    Phone.Thumbnail().clear();
    if (Contact.HasPicture())
        if (TPicture* picture = Contact.GetPicture()) Phone.Thumbnail() = picture->FileData();
    Phone.SetTags(Contact.GetTags());
    if (Run.FAttachments) Run.FAttachments->Owner(Contact, Phone, true);
    Phone.Store(true);
}

// -- Groups -------------------------------------------------------------------

namespace {

// The phone identifier of a database contact that is on the phone: a row
// made in this run for a contact still to be sent does not count yet.
bool PhoneContactOf(const TSyncInfoList& ContSyncInfo, qint64 Local, qint64& Phone) {
    // Phone is set only when the result is true; a contact without a row gives false.
    const qsizetype r = ContSyncInfo.IndexOfSyncInfo(Local, true);
    if (r < 0) return false;
    const TSyncInfo* row = ContSyncInfo[r];
    if (row->IsNew && row->PRecord) return false;
    Phone = row->idRecord();
    return true;
}

} // namespace

void CopyVexaGroupFromPhone(TAndroidSync& Run, TAnSVexaContGroup& Phone, TContact& Group, TSyncInfoList& GrSyncInfo,
                            TSyncInfoList& ContSyncInfo) {
    if (Group.GetStatusReadOnly()) return;
    qint64 parent = 0;
    // A parent of 0, or one without a pairing, puts the group at the top level.
    if (Phone.ParentID() == 0 || !GrSyncInfo.FindID(Phone.ParentID(), parent, false)) parent = 0;
    Group.SetidParent(parent);
    Group.SetFieldByID(FieldGroupName, Phone.Name());
    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        Group.SetFieldByID(FieldNotes, Phone.Notes());
    } else {
        Group.SetNotesHTML(Phone.Notes());
        Group.SetIndex(Phone.Index());
    }
    // A record that is not a group object still gets its name, notes and parent, but has no
    // members to compare.
    auto* group = dynamic_cast<TContactGroup*>(&Group);
    if (!group) return;
    QSet<QString> wanted;
    for (const QString& phoneID : Phone.ContactIDs()) {
        qint64 local = 0;
        // Phone members without a database contact are left out, as there is nothing here to add
        // for them.
        if (ContSyncInfo.FindID(AnSToInt64(phoneID, 0), local, false)) wanted.insert(Num(local));
    }
    // Members the phone cannot know of (no pairing) stay.
    const QStringList current = group->GetContacts();
    for (const QString& id : current) {
        qint64 phoneID = 0;
        // A member is removed only if the phone knows the contact and does not list it. With
        // members 5, 6 and 7, where the phone lists 5, 6 is paired and 7 is not, 6 goes and 7
        // stays.
        if (!wanted.contains(id) && PhoneContactOf(ContSyncInfo, AnSToInt64(id, 0), phoneID)) group->DeleteContact(id);
    }
    for (const QString& id : wanted)
        if (!group->GetContacts().contains(id)) group->AddContact(id);
}

// Sends the group's own data and its membership separately, each stored only when it differs, so
// an unchanged group causes no traffic.
void CopyVexaGroupToPhone(TAndroidSync& Run, TContact& Group, TAnSVexaContGroup& Phone, TSyncInfoList& GrSyncInfo,
                          TSyncInfoList& ContSyncInfo) {
    qint64 parent = 0;
    if (Group.idParent() == 0 || !GrSyncInfo.FindID(Group.idParent(), parent, true)) parent = 0;
    const QString name = Group.GetFieldByID(FieldGroupName);
    QString notes;
    if (Run.FAndroidServer->DeviceSyncVersion() < 10) {
        notes = Group.GetFieldByID(FieldNotes);
    } else {
        notes = Group.GetNotesHTML();
        // The same fallback as for contacts, worked out before the comparison so that both sides
        // are compared in the form that would be sent.
        if (notes.isEmpty() && !Group.GetFieldByID(FieldNotes).isEmpty()) notes = PlainTextToHTML(Group.GetFieldByID(FieldNotes));
    }
    if (Phone.Name() != name || Phone.Notes() != notes || Phone.ParentID() != parent || Phone.Index() != Group.Index()) {
        Phone.SetName(name);
        Phone.SetNotes(notes);
        Phone.SetParentID(parent);
        Phone.SetIndex(Group.Index());
        Phone.Store(true);
    }
    auto* group = dynamic_cast<TContactGroup*>(&Group);
    if (!group) return;
    QStringList wanted;
    for (const QString& id : group->GetContacts()) {
        qint64 phoneID = 0;
        if (ContSyncInfo.FindID(AnSToInt64(id, 0), phoneID, true)) wanted << Num(phoneID);
    }
    QStringList result;
    for (const QString& id : Phone.ContactIDs()) {
        // Starts from the phone's list to keep its order. With 11, 12 and 13 on the phone, 11 and
        // 14 wanted and 13 unpaired, 12 drops out, 11 and 13 stay and 14 is appended.
        qint64 local = 0;
        // Phone members without a pairing stay.
        if (wanted.contains(id) || !ContSyncInfo.FindID(AnSToInt64(id, 0), local, false)) result << id;
    }
    for (const QString& id : wanted)
        if (!result.contains(id)) result << id;
    // This comparison depends on order. It works because the loops above keep the phone's
    // sequence, so an unchanged membership yields an identical list.
    if (result != Phone.ContactIDs()) {
        Phone.SetContactIDs(result);
        Phone.Store(true);
    }
}

// Pairs and copies the groups of account 1. ContSyncInfo must already hold the contact pairings,
// since members without one cannot be translated. The pairing rows stay in SyncInfo for the
// caller.
void AutoSyncVexaGroup(TAndroidSync& Run, TSyncInfoList& SyncInfo, TSyncInfoList& ContSyncInfo, TAnSPassStamps* Left) {
    AnSContainers::StartLoad(Left);
    TAndroidServerExt& s = *Run.FAndroidServer;
    TContactList groups(*Run.FDB, true);
    groups.LoadAccount(1);
    // Groups are the program's items, paired by name before their first run.
    TRules<Reconcile::TVexaSide> r;
    r.Key = AnSKey::ContactGroups;
    r.Start = GroupPass;
    r.DbCount = QStringLiteral("GroupsCount=");
    r.PhoneCount = QStringLiteral("ContGroupsCount=");
    r.DbDelete = QStringLiteral("Groups.DeleteItem ");
    r.PhoneDelete = QStringLiteral("ContGroup.Delete ");
    r.StoreText = QStringLiteral("GroupStore");
    const TAnSItemList& phone = s.List(akVexaContGroup);
    for (qsizetype i = 0; i < phone.Count(); ++i) r.Phone.push_back(phone.Item(i));
    // The comparison is exact, so names that differ in case or spacing count as different groups.
    r.Matches = [](TVexaItem& I, const TAnSVexaBaseItem& P) {
        return static_cast<TContact&>(I).GetFieldByID(FieldGroupName) == static_cast<const TAnSVexaContGroup&>(P).Name();
    };
    r.AddLocal = [&groups](TVexaItemList&, TAnSVexaBaseItem&) -> TVexaItem* { return groups.AddNew(); };
    TAndroidSync* run = &Run;
    TSyncInfoList* rows = &SyncInfo;
    TSyncInfoList* contacts = &ContSyncInfo;
    // Membership travels through the contacts' pairings, the parent through
    // the groups' own.
    r.ToPhone = [run, rows, contacts](TVexaItem& I, TAnSVexaBaseItem& P) {
        CopyVexaGroupToPhone(*run, static_cast<TContact&>(I), static_cast<TAnSVexaContGroup&>(P), *rows, *contacts);
    };
    r.FromPhone = [run, rows, contacts](TAnSVexaBaseItem& P, TVexaItem& I) {
        CopyVexaGroupFromPhone(*run, static_cast<TAnSVexaContGroup&>(P), static_cast<TContact&>(I), *rows, *contacts);
    };
    r.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSVexaContGroup::Create(&s); };
    // A name that differs from every name: the first copy sends them all.
    r.SetUpNew = [](TVexaItem&, TAnSVexaBaseItem& P) { static_cast<TAnSVexaContGroup&>(P).SetName(QStringLiteral("\x01")); };
    // Stores the list loaded above directly and ignores the argument, which is the same list seen
    // through its base type.
    r.Store = [&groups](TVexaItemList&) { groups.Store(true); };
    AnSContainers::RunPass<Reconcile::TVexaSide>(Run, SyncInfo, groups, r, Left);
}

// -- The kind -----------------------------------------------------------------

namespace {

QString ContactKey(const QString& First, const QString& Last, const QString& Middle, const QString& Mail,
                   const QString& Company) {
    // The separator keeps the parts apart: without it, first name Ann with last name Lee and first
    // name An with last name nLee would give the same key.
    return First + u'\x1f' + Last + u'\x1f' + Middle + u'\x1f' + Mail + u'\x1f' + Company;
}

// The field maps of the running contact kind.
TAnSContactFieldMaps& RunMaps() {
    // One set per thread, living longer than a single pass. The contact callbacks hold a pointer
    // to it, so Build can refresh the contents without the callbacks being made anew.
    thread_local TAnSContactFieldMaps maps;
    return maps;
}

// Describes contacts to the two-pass engine. It is built anew for each pass and takes the contact
// list and phone records as they are then, so the run's contacts must be loaded first.
TAnSTwoPassKind ContactKind(TAndroidSync& Run) {
    TAnSTwoPassKind k;
    k.Key = AnSKey::Contacts;
    k.Start1 = QStringLiteral("ContactsSync1");
    k.End1 = QStringLiteral("ContactsSync1 OK");
    k.Start2 = QStringLiteral("ContactsSync2");
    k.End2 = QStringLiteral("ContactsSync2 OK");
    k.ItemsCount = QStringLiteral("ContactsCount=");
    k.PhoneCount = QStringLiteral("VexaContactsCount=");
    k.List = Run.FContacts.get();
    TAndroidServerExt& s = *Run.FAndroidServer;
    const TAnSItemList& phone = s.List(akVexaContact);
    k.Phone.reserve(size_t(phone.Count()));
    for (qsizetype i = 0; i < phone.Count(); ++i) k.Phone.push_back(phone.Get<TAnSVexaContact>(i));
    TAndroidSync* run = &Run;
    const TAnSContactFieldMaps* maps = &RunMaps();
    k.ToPhone = [run, maps](TVexaItem& I, TAnSVexaItem& P) {
        CopyVexaContactToPhone(*run, static_cast<TContact&>(I), static_cast<TAnSVexaContact&>(P), *maps);
    };
    k.FromPhone = [run, maps](TAnSVexaItem& P, TVexaItem& I) {
        CopyVexaContactFromPhone(*run, static_cast<TAnSVexaContact&>(P), static_cast<TContact&>(I), *maps);
    };
    k.NewPhone = [&s] { return TAnSVexaContact::Create(&s); };
    k.NewItem = [run] { return run->FContacts->AddNew(); };
    k.DeleteLocal = [run](TVexaItem& I, bool) { run->FContacts->DeleteItem(&I, true, true); };
    k.ItemKey = [](TVexaItem& I) {
        auto& c = static_cast<TContact&>(I);
        // The order of the parts and field 5 for the mail address must agree with PhoneKey below,
        // otherwise equal contacts would no longer find each other.
        return ContactKey(c.GetFieldByID(1), c.GetFieldByID(2), c.GetFieldByID(16), c.GetFieldByID(5), c.GetFieldByID(21));
    };
    k.PhoneKey = [](TAnSVexaItem& P) {
        auto& c = static_cast<TAnSVexaContact&>(P);
        QString mail;
        for (qsizetype i = 0; i < c.InternetFieldsCount(); ++i)
            if (c.GetInternetField(i)->FieldType == 1) {
                mail = c.GetInternetField(i)->Value;
                break;
            }
        return ContactKey(c.FirstName(), c.LastName(), c.MiddleName(), mail, c.Company());
    };
    k.PhoneTexts = [run, maps](TAnSVexaItem& P, QString& Title, QString& Text) {
        // A list of its own: a copy that throws leaves nothing in the stored one.
        TContactList temp(*run->FDB);
        // The temporary list uses the run's own fields, because the field maps were built from
        // those and the copy looks up its targets there.
        temp.UseFields(run->FContacts->Fields());
        TContact* c = temp.AddNew();
        CopyVexaContactFromPhone(*run, static_cast<TAnSVexaContact&>(P), *c, *maps, true);
        Title = c->GetShortText();
        Text = c->GetFullText();
    };
    k.SetConflictRecord = [](AndroidSync::TSyncItems& C, TAnSVexaItem* P) { C.VexaContact = static_cast<TAnSVexaContact*>(P); };
    k.ConflictRecord = [](const AndroidSync::TSyncItems& C) -> TAnSVexaItem* { return C.VexaContact; };
    k.StoreList = [run] { run->FContacts->Store(true); };
    k.SendBatch = [run] {
        run->SendKindBatch(itContact);
        // The groups went with the contacts; their pairings follow.
        if (run->FGrSyncInfo) Reconcile::StorePointForTesting(2, GroupPass);
    };
    return k;
}

// Rows of field types made for the phone: the key of the identifier the phone
// confirmed, or no row for a refused one.
void FixFieldTypeRows(TAndroidSync& Run, TSyncInfoList& Rows) {
    // Goes backwards, since a deleted row moves the later ones down and a forward loop would skip
    // one.
    for (qsizetype i = Rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = Rows[i];
        if (!row->IsNew || !row->PRecord) continue;
        auto* t = static_cast<TAnSVexaContFieldType*>(row->PRecord);
        // Cleared before the outcome is known, so that no row goes on pointing at a phone record
        // once the batch is over.
        row->PRecord = nullptr;
        qint64 key = 0;
        // The search by address comes first: if the record has left the phone's list, the
        // remaining tests, which read from it, are not reached.
        if (Run.FAndroidServer->List(akVexaContFieldType).IndexOf(t) < 0 || t->Error() != 0 || !t->StoredOnClientSide() ||
            !AnSFieldTypeKey(t->Section(), t->ID(), key)) {
            Run.LogOut(QStringLiteral("Refused ") + Num(row->idLocalRecord()));
            Rows.Delete(i, false);
            continue;
        }
        // The key is formed again because it has to carry the identifier as it stands after the
        // phone's confirmation.
        row->SetidRecord(key);
    }
}

} // namespace

// Sets the stages the engine calls. They hand over through members of the run: the field rows from
// the first stage feed the contact maps, and the contact rows feed the groups.
void InstallAndroidVexaContactSteps(TAndroidKindSteps& Steps) {
    Steps.Containers = [](TAndroidSync& Run) {
        Run.FFieldSyncInfo = std::make_unique<TSyncInfoList>(*Run.FDB, stAndroid);
        TAnSPassStamps stamps;
        AutoSyncContField(Run, *Run.FFieldSyncInfo, &stamps);
        // Leaving here, or after the batch below, skips the storing of the rows, so a cancelled
        // run records no field-type pairings as done.
        if (Run.SyncCancelled()) return;
        // The field types travel in the contacts' first batch; their pass's
        // store points are the batch's.
        Reconcile::StorePointForTesting(1, FieldTypePass);
        Run.FAndroidServer->BatchStoreVexaContacts(true);
        if (Run.SyncCancelled()) return;
        Reconcile::StorePointForTesting(2, FieldTypePass);
        // New types take the key of the identifier the phone confirmed; a
        // refused change or deletion keeps the pairing as stored, so the
        // next run sends it again.
        FixFieldTypeRows(Run, *Run.FFieldSyncInfo);
        // A field edited in the program while the phone held the batch: its
        // row keeps the load time, so the next run sends the edit.
        Run.StorePassRows(*Run.FFieldSyncInfo, stamps, false);
    };
    Steps.FirstPass = [](TAndroidSync& Run) {
        TDB& db = *Run.FDB;
        // Shared by the first pass, the second pass and the apply step, so it is made anew here
        // and must last until the last of them.
        Run.FTwoPass = std::make_unique<TAnSTwoPassState>();
        Run.LogOut(QStringLiteral("ContactsSync1"));
        Run.FSyncInfo->Load(Run.FAndroidServer->ClientID(), AnSKey::Contacts);
        Run.FContacts = std::make_unique<TContactList>(db);
        Run.FContacts->LoadAccount(1);
        // If the field-type stage has not left its rows in the run, the stored ones are loaded,
        // since custom fields could not be translated without them.
        if (!Run.FFieldSyncInfo) {
            Run.FFieldSyncInfo = std::make_unique<TSyncInfoList>(db, stAndroid);
            Run.FFieldSyncInfo->Load(Run.FAndroidServer->ClientID(), AnSKey::ContactFieldTypes);
        }
        // Must follow the loading of the contacts, whose field list the maps point into, and the
        // loading of the field rows.
        RunMaps().Build(Run, *Run.FFieldSyncInfo);
        TAnSTwoPassKind k = ContactKind(Run);
        return AnSEngineFirstPass(Run, k, *Run.FTwoPass);
    };
    Steps.SecondPass = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        // Built again because the maps hold copies of the row data and pointers to fields, either
        // of which may have changed since the first pass.
        if (Run.FFieldSyncInfo) RunMaps().Build(Run, *Run.FFieldSyncInfo);
        AnSEngineSecondPass(Run, ContactKind(Run), *Run.FTwoPass, NotSynced);
    };
    Steps.Apply = [](TAndroidSync& Run, AndroidSync::TNotSynced& NotSynced) {
        AnSEngineApply(Run, *Run.FTwoPass, NotSynced);
    };
    Steps.AfterItems = [](TAndroidSync& Run) {
        // Without contact pairings no membership could be translated, so the groups are left out.
        if (!Run.FSyncInfo) return;
        // Kept in the run and not locally, because the pairings are needed after the batch; its
        // presence also tells SendBatch that groups took part.
        Run.FGrSyncInfo = std::make_unique<TSyncInfoList>(*Run.FDB, stAndroid);
        // The contacts are stored by now: the groups' own changes go in one
        // transaction, their pairings after the batch.
        TWriteTransaction tr(*Run.FDB);
        AutoSyncVexaGroup(Run, *Run.FGrSyncInfo, *Run.FSyncInfo, &Run.FGrStamps);
        tr.Commit();
        if (!Run.SyncCancelled()) Reconcile::StorePointForTesting(1, GroupPass);
    };
    Steps.Engine = true;
}
