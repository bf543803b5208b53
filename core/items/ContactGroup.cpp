/*
 * Keeps the membership of contact groups, shows it as group names on contacts, and builds the list
 * of contact dates. A group reads its sorted member list on first use through GetContacts; changes
 * mark it, and StoreContacts writes it as rows of Assignees, where idTask holds the group. The
 * contact list reads the same rows the other way round to fill each contact's group names. The
 * date list is a cache rebuilt when ContactDatesChanged is set or the database differs. Full text
 * and anchor renaming are hooked in through registration at the end.
 */
#include "core/items/ContactGroup.h"
#include "core/items/ItemIDList.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/View.h"
#include "core/settings/Modules.h"
#include "core/utils/LangText.h"

#include <QDate>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

// Parts for which ItemIDKey gives nothing are dropped, so the result can be empty even when the
// text is not.
QStringList GroupMemberKeys(const QString& IDs) {
    QStringList keys;
    for (const QString& part : IDs.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString key = ItemIDKey(part);
        if (!key.isEmpty()) keys << key;
    }
    return keys;
}


} // namespace

// --- TContactGroup ---------------------------------------------------------------------------

TContactGroup::TContactGroup(TContactList& List) : TContact(List) {}

TContactGroup::TContactGroup(TContactList& List, TForLoading Loading) : TContact(List, Loading) {}

TContactGroup::~TContactGroup() = default;

// Marks only the user data as modified; the group's change time stays as it is.
void TContactGroup::SetExpanded(bool Value) {
    if (Value == FExpanded) return;
    FExpanded = Value;
    FUserDataModified = true;
}

// Creates an empty list without reading the database. Since GetContacts takes an existing list as
// loaded, code that adds to or removes from the stored members must call GetContacts first.
QStringList& TContactGroup::Members() {
    if (!FContacts) FContacts = std::make_unique<QStringList>();
    return *FContacts;
}

// Sets the time that StoreContacts later writes together with the members.
void TContactGroup::MembersChanged() {
    if (GetNetworkReadOnly()) return;
    FLastChanged = TDateTime::Now();
    FContactsModified = true;
}

// The list has to stay sorted by the same helpers that search it, so members go in and out only
// through this pair or as a copy of another sorted list.
bool TContactGroup::InsertMember(const QString& ID) {
    return InsertSortedItemID(Members(), ID);
}

bool TContactGroup::RemoveMember(const QString& ID) {
    return RemoveSortedItemID(Members(), ID);
}

const QStringList& TContactGroup::GetContacts() {
    if (!FContacts) LoadContacts();
    return *FContacts;
}

// Reading replaces whatever is in memory, including member changes not yet stored, which is why
// the flag is cleared.
void TContactGroup::LoadContacts() {
    Members() = ReadAssigneeIDs(DB(), FidItem);
    FContactsModified = false;
}

// Replaces the whole membership, so the old members need not be read. Unlike AddContact and
// DeleteContact, which only mark the change, this stores at once.
void TContactGroup::SetContacts(const QStringList& Value) {
    if (GetNetworkReadOnly()) return;
    QStringList& members = Members();
    members.clear();
    for (const QString& id : Value) {
        const QString key = ItemIDKey(id);
        if (!key.isEmpty()) InsertMember(key);
    }
    MembersChanged();
    StoreContacts(false);
}

void TContactGroup::AddContact(const QString& ID) {
    if (GetNetworkReadOnly()) return;
    const QString key = ItemIDKey(ID);
    if (key.isEmpty()) return;
    // Loads the stored members first; otherwise the new one would go into an empty list, and
    // storing that would drop the others.
    GetContacts();
    if (InsertMember(key)) MembersChanged();
}

void TContactGroup::AddContacts(const QString& IDs) {
    for (const QString& id : IDs.split(QLatin1Char(','), Qt::SkipEmptyParts))
        AddContact(id);
}

// Removing a contact that is not a member changes nothing and leaves the change time alone.
void TContactGroup::DeleteContact(const QString& ID) {
    if (GetNetworkReadOnly()) return;
    GetContacts();
    const QString key = ItemIDKey(ID);
    if (!key.isEmpty() && RemoveMember(key)) MembersChanged();
}

// Members and change time are written in one transaction, so neither is stored without the other.
void TContactGroup::StoreContacts(bool InTransaction) {
    if (!FContactsModified) return;
    TDB& db = DB();
    TWriteTransaction tr(db);
    StoreAssignees(db, FidItem, Members(), true);
    TSQL& sql = *db.PrepareWriteSQL(
        1, QStringLiteral("update GroupEditView set LastChanged=:P0 where idContact=:P1"));
    sql.Params()[0].SetAsDateTime(FLastChanged);
    sql.Params()[1].SetAsInt64(FidItem);
    sql.ExecQuery();
    tr.Commit();
    // Cleared only after the commit: if storing throws, the group still counts as modified and can
    // be stored again.
    FContactsModified = false;
}

void TContactGroup::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    // The const is cast away because GetContacts may have to load the source's members.
    auto* source = dynamic_cast<TContactGroup*>(const_cast<TVexaItem*>(&Item));
    if (source) SetExpanded(source->Expanded());
    TContact::Assign(Item, FullCopy);
    if (!source) return;
    const QStringList& from = source->GetContacts();
    // The addresses are equal when a group is assigned to itself, and then there is nothing to
    // copy.
    if (&from != FContacts.get()) {
        // Own members are read for the comparison only if there can be any; a group not known to
        // be stored starts from an empty list. Equal lists leave the change time untouched.
        if (FContacts || IsStoredKnown()) GetContacts();
        if (Members() != from) {
            Members() = from;
            MembersChanged();
        }
    }
    // A full copy takes over the source's state, overriding the mark MembersChanged may have set
    // just above.
    if (FullCopy) FContactsModified = source->FContactsModified;
}

void TContactGroup::StoreToStream(TMemoryStream& Stream) {
    TContact::StoreToStream(Stream);
    const char expanded = FExpanded ? 1 : 0;
    Stream.WriteBuffer(&expanded, 1);
    // GetContacts makes sure that a group whose members were never read does not go out as an
    // empty one.
    WriteStringToStream(Stream, GetContacts().join(QLatin1Char(',')));
}

// Reads the data now, in the order StoreToStream wrote it, but changes the group only when the
// returned function is called. That function holds a plain pointer to the group, so it must not
// outlive it.
std::function<void()> TContactGroup::ReadKindRecord(TMemoryStream& Stream) {
    char expanded = 0;
    Stream.ReadBuffer(&expanded, 1);
    const QStringList members = GroupMemberKeys(ReadStringFromStream(Stream));
    return [this, expanded, members] {
        FExpanded = expanded != 0;
        Members().clear();
        for (const QString& id : members)
            InsertMember(id);
        MembersChanged();
    };
}

// --- The contact list's groups ---------------------------------------------------------------

void TContactList::LoadGroups(const QString& IDs) {
    Clear();
    FGrNamesLoaded = false;
    const QList<qint64> groups = ParseItemIDs(IDs);
    // The identifiers are bound as parameters in chunks; the last chunk may be smaller, and the
    // statement gets exactly as many marks as there are values. No identifiers leave the list
    // empty.
    for (qsizetype from = 0; from < groups.size(); from += ItemIDChunkSize) {
        const size_t n = size_t(std::min(groups.size() - from, ItemIDChunkSize));
        TSQL& q = *FDB->PrepareReadSQL(
            QStringLiteral(
                "select %1 from %2 where %3 and C.idContact in(select A.idContact from Assignees A "
                "where A.idTask in(%4))")
                .arg(FLoadFields, FLoadTable, FSelectStr, ParamMarks(qsizetype(n))));
        for (size_t k = 0; k < n; ++k)
            q.Params()[int(k)].SetAsInt64(groups[from + k]);
        q.ExecQuery();
        while (!q.Eof()) {
            // A contact of groups in two chunks comes once.
            if ((FLoadPrivate || q.Fields(6).AsInt64() != 0) && !FindItem(q.Fields(0).AsInt64()))
                AddLoaded(q);
            q.Next();
        }
        q.Close();
    }
}

// Sorts the groups first, because the order of the names on a contact is the order of the groups
// passed on. A list of groups has no such names and is only marked as loaded.
void TContactList::LoadGroupNames() {
    if (Group()) {
        FGrNamesLoaded = true;
        return;
    }
    TGroupView view(*FDB);
    view.Load(0);
    view.Groups().LoadAll();
    view.Sort();
    LoadGroupNames(view.Groups());
}

void TContactList::LoadGroupNames(TContactList& SortedGroups) {
    FGrNamesLoaded = true;
    if (Group()) return;
    for (qsizetype i = 0; i < Count(); ++i)
        Get(i)->FGroupNames.clear();
    if (IsEmpty()) return;
    // The member rows, kept per loaded group.
    std::unordered_map<qint64, std::vector<qint64>> members;
    members.reserve(size_t(SortedGroups.Count()));
    // Indexing creates an empty entry for each group. Rows whose idTask has no entry here are
    // skipped below.
    for (qsizetype i = 0; i < SortedGroups.Count(); ++i)
        members[SortedGroups.Get(i)->idItem()];
    // Rows read ahead serve once, for the contacts they were read for;
    // otherwise they are read through the groups' connection: a refresh
    // thread's list holds a fresh one, whose first statement would read the
    // table's metadata again.
    std::unique_ptr<std::vector<std::pair<qint64, qint64>>> ahead = std::move(FMemberRows);
    if (FMemberRowsFor != Count()) ahead.reset();
    FMemberRowsFor = -1;
    const std::vector<std::pair<qint64, qint64>> rows = ahead ? std::move(*ahead) : MemberRows(SortedGroups.DB());
    for (const auto& [group, contact] : rows)
        if (const auto at = members.find(group); at != members.end()) at->second.push_back(contact);
    // Walking the groups in order, not the rows, gives each contact its names in that order: a
    // member of Family and Work gets "Family, Work".
    for (qsizetype i = 0; i < SortedGroups.Count(); ++i) {
        TContact* group = SortedGroups.Get(i);
        for (const qint64 id : members[group->idItem()]) {
            TVexaItem* item = FindItem(id);
            if (!item) continue;
            QString& names = static_cast<TContact*>(item)->FGroupNames;
            if (!names.isEmpty()) names += QStringLiteral(", ");
            names += group->Subject();
        }
    }
}

// Reads the rows for the next LoadGroupNames through this list's own connection and notes the
// number of contacts they belong to.
void TContactList::ReadMemberRows() {
    FMemberRows.reset();
    if (Group() || IsEmpty()) return;
    FMemberRows = std::make_unique<std::vector<std::pair<qint64, qint64>>>(MemberRows(*FDB));
    FMemberRowsFor = Count();
}

// Gives pairs of group and contact. The list must not be empty, since the short form needs at
// least one parameter; both callers return before that.
std::vector<std::pair<qint64, qint64>> TContactList::MemberRows(TDB& DB) {
    std::vector<std::pair<qint64, qint64>> rows;
    const auto take = [&rows](TSQL& q) {
        q.ExecQuery();
        while (!q.Eof()) {
            rows.emplace_back(q.Fields(0).AsInt64(), q.Fields(1).AsInt64());
            q.Next();
        }
        q.Close();
    };
    // A few contacts (a refresh's re-read rows) ask for their own rows; a
    // whole list reads the table once.
    if (Count() <= ItemIDChunkSize) {
        TSQL& q =
            *DB.PrepareReadSQL(QStringLiteral("select idTask,idContact from Assignees where idContact in(%1)")
                                   .arg(ParamMarks(Count())));
        for (qsizetype k = 0; k < Count(); ++k)
            q.Params()[int(k)].SetAsInt64(Get(k)->idItem());
        take(q);
    } else {
        take(*DB.PrepareReadSQL(QStringLiteral("select idTask,idContact from Assignees")));
    }
    return rows;
}

// An empty text gives an empty list, which takes the contact out of all loaded groups. A name
// containing a comma can only be given through the other overload.
void TContactList::SetGroupNames(const QString& ID, const QString& GroupNames) {
    QStringList names;
    for (const QString& part : GroupNames.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        if (!name.isEmpty()) names << name;
    }
    SetGroupNames(ID, names);
}

// Makes the given names the contact's full set of groups. With groups Family and Work and the
// names Work and Club, the contact leaves Family, joins Work, and Club is created with it as a
// member. The changes are only marked in the groups here; storing them is left to the caller.
void TContactList::SetGroupNames(const QString& ID, const QStringList& AGroupNames) {
    if (!Group() || ID.trimmed().isEmpty()) return;
    const qsizetype existing = Count();
    for (qsizetype i = 0; i < existing; ++i) {
        auto* group = static_cast<TContactGroup*>(Get(i));
        if (AGroupNames.contains(group->Subject()))
            group->AddContact(ID);
        else
            group->DeleteContact(ID);
    }
    for (const QString& name : AGroupNames) {
        if (IndexOfItem(name) >= 0) continue;
        auto* group = static_cast<TContactGroup*>(AddNew());
        group->SetFieldByID(80, name);
        group->AddContact(ID);
    }
}

// --- Restoring -------------------------------------------------------------------------------

void RestoreContacts(TDB& DB, const QString& IDs) {
    RestoreItemsByIDs(DB, IDs, itContact, false);
}

void RestoreContactGroups(TDB& DB, const QString& IDs) {
    const QStringList keys = GroupMemberKeys(IDs);
    if (keys.isEmpty()) return;
    TWriteTransaction tr(DB);
    DB.ExecSQLBatch(1, QStringLiteral("update GroupEditView set Status=0,Deleted=null where idContact=:P0"),
                    keys.join(QLatin1Char(',')), true);
    // Runs after the restore, so that a parent restored in the same call already counts as
    // present. Group 5 under group 3 keeps its parent if both come back; if 3 stays deleted, 5
    // moves to the top level.
    DB.ExecWriteSQL(
        1,
        QStringLiteral("update GroupEditView set idParent=0 where idParent<>0 and Status=0 and idParent "
                       "not in(select idContact from GroupEditView where Status=0)"),
        true);
    tr.Commit();
}

// --- Contact dates ---------------------------------------------------------------------------

void TContactDateList::MakeTexts(TContactDate& Record, TDateTime Today, const QLocale& Locale) {
    int year = 0, month = 0, day = 0;
    Record.Date.DecodeDate(year, month, day);
    const QString dayText = Locale.toString(QDate(year, month, day), QStringLiteral("d MMMM"));
    Record.Text = QStringLiteral("%1:  %2 %3").arg(dayText, Record.FullName, Record.FieldName);
    Record.AgeText.clear();
    // Whole years of 365 days, halves to even.
    const double days = std::floor(Today.Value()) - std::floor(Record.Date.Value());
    // Rounds to the nearest year, which absorbs the leap days: 10957 days, 30 calendar years, give
    // 30.02 and so 30. A month earlier, 10927 days give 29.94 and also 30, the age about to be
    // reached.
    const int years = int(std::nearbyint(days / 365.0));
    // Future dates, dates too recent to round to a year, and years up to 1900 get no age, and
    // AgeText stays empty.
    if (years > 0 && year > 1900) {
        Record.Text += QStringLiteral("  (%1 %2)").arg(years).arg(GetLangStr(224));
        Record.AgeText = QStringLiteral("%1 %2").arg(years).arg(GetLangStr(224));
    }
}

void TContactDateList::Load(TDB& DB) {
    Load(DB, TDateTime::Today());
}

// Makes one record for each contact and enabled date field that holds a readable date. Today is
// passed in so that all ages refer to the same day.
void TContactDateList::Load(TDB& DB, TDateTime Today) {
    Clear();
    const QLocale locale = QLocale::system();
    TContactList contacts(DB);
    contacts.LoadAll();
    TContactFieldList& fields = contacts.Fields();
    for (qsizetype f = 0; f < fields.EnabledCount(); ++f) {
        const TContactField* field = fields.Get(f);
        if (field->StoredType() != ftDate) continue;
        for (qsizetype i = 0; i < contacts.Count(); ++i) {
            TContact* c = contacts.Get(i);
            // The same index serves the field list and the contact's values, so both must come
            // from this one contact list.
            const QString value = c->GetField(f);
            if (value.isEmpty()) continue;
            const TDateTime date = StrToContactDate(value);
            if (date.IsEmpty()) continue;
            auto record = std::make_unique<TContactDate>();
            record->idContact = c->idItem();
            record->IsPrivate = c->GetStatus() == isPrivate;
            record->FullName = c->Subject();
            // Texts are copied into the record because the contacts and their fields end with this
            // function.
            record->FieldName = field->GetName();
            record->Date = date;
            record->ShowAtBottom = field->ShowAtBottom();
            MakeTexts(*record, Today, locale);
            Add(std::move(record));
        }
    }
    // Cleared last, so a load that throws is repeated on the next request.
    ContactDatesChanged = false;
}

// The recorded day itself counts, earlier days do not, and times of day are ignored. A date of 29
// February matches only in leap years.
bool TContactDateList::IsAnniversary(qsizetype Index, TDateTime ADate) const {
    const TContactDate& r = *Get(Index);
    if (std::floor(r.Date.Value()) > std::floor(ADate.Value())) return false;
    int y1 = 0, m1 = 0, d1 = 0, y2 = 0, m2 = 0, d2 = 0;
    r.Date.DecodeDate(y1, m1, d1);
    ADate.DecodeDate(y2, m2, d2);
    return m1 == m2 && d1 == d2;
}

// The same list object is refilled in place, so the reference stays valid, but records taken from
// it may be gone after a later call.
TContactDateList& GetContactDates(TDB& DB) {
    static std::unique_ptr<TContactDateList> list;
    static qint32 builtFor = 0;
    const qint32 idDB = DB.idDB();
    if (list && !ContactDatesChanged && builtFor == idDB) return *list;
    if (!list) list = std::make_unique<TContactDateList>();
    if (IsModuleEnabled(itContact)) list->Load(DB);
    builtFor = idDB;
    return *list;
}

// --- Full text by identifier -----------------------------------------------------------------

namespace {

// Renaming an anchor: the link texts in the enabled fields of the contacts
// (or groups) that link to its note, ordinary ones and collected addresses.
void ContactGroupAnchorRename(TDB& DB, const std::vector<qint64>& IDs, const QString& AnchorLink,
                              const QString& OrigName, const QString& NewName) {
    QStringList ids;
    for (const qint64 id : IDs) ids << QString::number(id);
    // The first identifier decides for all of them, so a call must not mix contacts and groups.
    const bool groups = !IDs.empty() && ItemTypeOfID(IDs.front()) == itContGroup;
    for (const bool collected : {false, true}) {
        TContactList list(DB, groups, collected);
        list.Load(ids.join(u','));
        for (qsizetype k = 0; k < list.Count(); ++k) {
            TContact* contact = list.Get(k);
            for (qsizetype i = 0; i < list.Fields().EnabledCount(); ++i) {
                QString html = contact->GetFieldHTML(i);
                // Fields without a matching link are left alone and cause no write.
                if (!RewriteAnchorLinksHTML(html, AnchorLink, OrigName, NewName)) continue;
                contact->SetFieldHTML(i, html);
                // Each field in a transaction of its own: a failure keeps what was stored.
                contact->Store(false);
            }
        }
    }
}

} // namespace

// Must run before full texts or anchor renames of contacts are asked for. One reader serves both
// kinds, and an item that is not found gives an empty text.
void RegisterContactFullTextReader() {
    // Links to groups carry the contacts' module word: the identifier says
    // which list reads it.
    const TItemFullTextReader reader = [](TDB& DB, qint64 ID, qint64 /*SubID*/, bool Deleted) {
        TContactList list(DB, ItemTypeOfID(ID) == itContGroup, false, Deleted);
        list.Load(QString::number(ID));
        return list.IsEmpty() ? QString() : list.Get(0)->GetFullText();
    };
    RegisterItemFullTextReader(itContact, reader);
    RegisterItemFullTextReader(itContGroup, reader);
    RegisterAnchorRenameHandler(itContact, &ContactGroupAnchorRename);
    RegisterAnchorRenameHandler(itContGroup, &ContactGroupAnchorRename);
}
