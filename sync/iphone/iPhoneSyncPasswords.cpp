// The phone's passwords and password groups against the program's entries
// and groups. The entries' secrets travel only between the entry's field
// and the phone record; no log line and no conflict text carries them.
#include "core/db/DB.h"
#include "core/items/PassEntry.h"
#include "sync/iphone/iPSPassword.h"
#include "sync/iphone/iPhoneReconcile_p.h"

namespace {

using namespace iPhoneSync;

constexpr qint32 FieldTitle = 801, FieldUser = 802, FieldPassword = 803, FieldURL = 805, FieldNotes = 899;
const QString Hidden = QStringLiteral("***");

// The entry of a paired phone password; 0 when unpaired.
qint64 PairedEntry(const TiPSPassword& Phone, const TSyncInfoList& PassRows) {
    if (Phone.ID().isEmpty()) return 0;
    const qsizetype i = PassRows.IndexOfSyncInfo(PhoneKey(Phone.ID()), false);
    return i < 0 ? 0 : PassRows[i]->idLocalRecord();
}

} // namespace

namespace iPhoneSync {

bool SamePassEntry(const TiPSPassword& Phone, TPassEntry& Entry) {
    return Phone.Title() == Entry.GetFieldByID(FieldTitle) && Phone.Username() == Entry.GetFieldByID(FieldUser);
}

void PasswordFromPhone(const TiPSPassword& Phone, TPassEntry& Entry) {
    Entry.SetFieldByID(FieldTitle, Phone.Title());
    Entry.SetFieldByID(FieldUser, Phone.Username());
    Entry.SetFieldByID(FieldPassword, Phone.Password());
    Entry.SetFieldByID(FieldURL, Phone.URL());
    Entry.SetFieldByID(FieldNotes, Phone.Notes());
}

void PasswordToPhone(TPassEntry& Entry, TiPSPassword& Phone) {
    Phone.SetTitle(Entry.GetFieldByID(FieldTitle));
    Phone.SetUsername(Entry.GetFieldByID(FieldUser));
    Phone.SetPassword(Entry.GetFieldByID(FieldPassword));
    Phone.SetURL(Entry.GetFieldByID(FieldURL));
    Phone.SetNotes(Entry.GetFieldByID(FieldNotes));
    Phone.Store(true);
}

QString PasswordConflictText(const TiPSPassword& Phone) {
    QStringList lines{Phone.Title(), Phone.Username()};
    if (!Phone.Password().isEmpty()) lines << Hidden;
    lines << Phone.URL() << Phone.Notes();
    lines.removeAll(QString());
    return lines.join(QStringLiteral("\r\n"));
}

void PassGroupFromPhone(TiPSPassGroup& Phone, TPassGroup& Group, TiPhoneServerExt& Server, const TSyncInfoList& GroupRows,
                        const TSyncInfoList& PassRows) {
    qint64 parent = 0;
    if (Phone.Parent() && !Phone.Parent()->ID().isEmpty()) {
        const qsizetype i = GroupRows.IndexOfSyncInfo(PhoneKey(Phone.Parent()->ID()), false);
        if (i >= 0) parent = GroupRows[i]->idLocalRecord();
    }
    if (Group.idParent() != parent) Group.SetidParent(parent);
    Group.SetTitle(Phone.Title());
    for (qsizetype i = 0; i < Server.PasswordsCount(); ++i) {
        const TiPSPassword& p = *Server.GetPassword(i);
        const qint64 local = PairedEntry(p, PassRows);
        if (!local) continue;
        const QString id = QString::number(local);
        const bool member = Group.GetPassEntries().contains(id);
        if (p.Group() == &Phone) {
            if (!member) Group.AddPassEntry(id);
        } else if (member) {
            Group.DeletePassEntry(id);
        }
    }
}

void PassGroupToPhone(TPassGroup& Group, TiPSPassGroup& Phone, TiPhoneServerExt& Server, const TSyncInfoList& PassRows) {
    Server.LogOut(QStringLiteral("Copy group: ") + Group.Title());
    if (Phone.Title() != Group.Title() || Phone.ID().isEmpty()) {
        Phone.SetTitle(Group.Title());
        Phone.Store(true);
    }
    // The hierarchy travels from the phone only: the parent stays.
    for (qsizetype i = 0; i < Server.PasswordsCount(); ++i) {
        TiPSPassword& p = *Server.GetPassword(i);
        const qint64 local = PairedEntry(p, PassRows);
        if (!local) continue;
        const bool member = Group.GetPassEntries().contains(QString::number(local));
        if (!member && p.Group() == &Phone) {
            p.SetGroup(nullptr);
            p.Store(true);
        } else if (member && p.Group() != &Phone) {
            p.SetGroup(&Phone);
            p.Store(true);
        }
    }
}

} // namespace iPhoneSync

namespace {

void AutoSyncPassEntries(TiPhoneSync& Run, TSyncInfoList& PassSyncInfo, TiPhoneNotSynced& NotSynced) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    Run.FPassEntries = std::make_unique<TPassEntryList>(*Run.FDB);
    TPassEntryList& entries = static_cast<TPassEntryList&>(*Run.FPassEntries);
    Run.FNotSyncedRecords.clear();
    TKindHooks<TPassEntry, TiPSPassword> h;
    TKindStep<TPassEntry, TiPSPassword> step(Run, PassSyncInfo, h);
    h.idDatabase = ikPassEntries;
    h.StampItemType = itPassEntry;
    h.StartLine = QStringLiteral("PassEntriesSync");
    h.ItemsCountLabel = QStringLiteral("PassEntriesCount=");
    h.RowsCountLabel = QStringLiteral("SyncInfoCount=");
    h.PhoneCountLabel = QStringLiteral("PasswordsCount=");
    h.NewItemsLabel = QStringLiteral("NewItemsCount=");
    h.StoreLine = QStringLiteral("PassEntriesStore");
    h.EndLine = QStringLiteral("PassEntriesSync OK");
    h.CancelInThirdPass = true;
    h.NotSynced = &NotSynced;
    h.NotSyncedRecords = &Run.FNotSyncedRecords;
    h.Load = [&] { entries.LoadAll(); };
    h.ItemCount = [&] { return entries.Count(); };
    h.Item = [&](qsizetype i) { return static_cast<TPassEntry*>(entries.Get(i)); };
    h.LocalID = [](const TPassEntry& e) { return e.idItem(); };
    h.ItemChanged = [](const TPassEntry& e) { return e.LastChanged(); };
    h.MayExport = [](const TPassEntry& e) { return e.CanExport(); };
    h.RecordCount = [&] { return server.PasswordsCount(); };
    h.Record = [&](qsizetype i) { return server.GetPassword(i); };
    h.Key = [](const TiPSPassword& p) { return PhoneKey(p.ID()); };
    h.RecordChanged = [](const TiPSPassword& p) { return p.UpdatedTime(); };
    h.PhoneID = [](const TiPSPassword& p) { return p.ID(); };
    h.Match = [](const TiPSPassword& p, TPassEntry& e) { return SamePassEntry(p, e); };
    h.ToPhone = [](TPassEntry& e, TiPSPassword& p) {
        PasswordToPhone(e, p);
        return true;
    };
    h.FromPhone = [](TiPSPassword& p, TPassEntry& e) { PasswordFromPhone(p, e); };
    h.AddItem = [&] { return entries.AddNew(); };
    h.NewRecord = [&] { return server.NewPassword(); };
    h.DeleteItem = [&](TPassEntry& e) { entries.DeleteItem(&e, true, true); };
    h.Listed = [&](qint64, const TPassEntry* e) { return entries.IndexOf(e) >= 0; };
    h.DeleteRecord = [](TiPSPassword& p) { p.Delete(true); };
    h.Store = [&] { entries.Store(true); };
    h.List = [&]() -> TVexaItemList* { return &entries; };
    // Straight from the phone record: no scratch entry, and the secret
    // itself never reaches the window.
    h.ConflictTexts = [](TiPSPassword& p, ::TSyncItems& Conflict) {
        Conflict.Title2 = p.Title();
        Conflict.Text2 = PasswordConflictText(p);
    };
    if (!step.Execute()) {
        PassSyncInfo.Clear();
        NotSynced.clear();
        Run.FNotSyncedRecords.clear();
    }
}

void SyncPassEntries(TiPhoneSync& Run, TSyncInfoList& PassSyncInfo, TiPhoneNotSynced& NotSynced) {
    if (!Run.FPassEntries) return;
    TPassEntryList& entries = static_cast<TPassEntryList&>(*Run.FPassEntries);
    for (size_t i = 0; i < NotSynced.size() && i < Run.FNotSyncedRecords.size(); ++i) {
        if (NotSynced[i].Direction == 2) continue;
        auto* p = static_cast<TiPSPassword*>(Run.FNotSyncedRecords[i]);
        const qsizetype row = PassSyncInfo.IndexOfSyncInfo(PhoneKey(p->ID()), false);
        if (row < 0) continue;
        auto* e = static_cast<TPassEntry*>(entries.FindItem(PassSyncInfo[row]->idLocalRecord()));
        if (!e) continue;
        if (NotSynced[i].Direction != 0) {
            PasswordFromPhone(*p, *e);
        } else {
            PasswordToPhone(*e, *p);
            PassSyncInfo[row]->PRecord = p;
        }
        PassSyncInfo[row]->Changed = true;
    }
    entries.Store(false);
}

void AutoSyncPassGroup(TiPhoneSync& Run, TSyncInfoList& GrSyncInfo, TSyncInfoList& PassSyncInfo) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    TPassGroupList groups(*Run.FDB);
    TKindHooks<TPassGroup, TiPSPassGroup> h;
    TKindStep<TPassGroup, TiPSPassGroup> step(Run, GrSyncInfo, h);
    h.idDatabase = ikPassGroups;
    h.StampItemType = itPassGroup;
    h.HashKind = true;
    h.StartLine = QStringLiteral("Sync PassGroups");
    h.ItemsCountLabel = QStringLiteral("GroupsCount=");
    h.RowsCountLabel = QStringLiteral("SyncInfoCount=");
    h.PhoneCountLabel = QStringLiteral("PassGroupsCount=");
    h.StoreLine = QStringLiteral("GroupStore");
    h.EndLine = QStringLiteral("Sync PassGroups OK");
    // Parents first, so a new sub-group finds its parent's pairing.
    h.Load = [&] {
        groups.LoadAll();
        groups.SortByLevel(false);
    };
    h.ItemCount = [&] { return groups.Count(); };
    h.Item = [&](qsizetype i) { return groups.Get(i); };
    h.LocalID = [](const TPassGroup& g) { return g.idItem(); };
    h.ItemChanged = [](const TPassGroup& g) { return g.LastChanged(); };
    h.MayExport = [](const TPassGroup& g) { return g.CanExport(); };
    h.RecordCount = [&] { return server.PassGroupsCount(); };
    h.Record = [&](qsizetype i) { return server.GetPassGroup(i); };
    h.Key = [](const TiPSPassGroup& g) { return PhoneKey(g.ID()); };
    h.Hash = [](const TiPSPassGroup& g) { return Hash32(g.Title()); };
    h.PhoneID = [](const TiPSPassGroup& g) { return g.ID(); };
    h.Match = [](const TiPSPassGroup& r, TPassGroup& g) { return g.Title() == r.Title(); };
    h.ToPhone = [&](TPassGroup& g, TiPSPassGroup& r) {
        PassGroupToPhone(g, r, server, PassSyncInfo);
        return true;
    };
    h.FromPhone = [&](TiPSPassGroup& r, TPassGroup& g) { PassGroupFromPhone(r, g, server, GrSyncInfo, PassSyncInfo); };
    h.AddItem = [&] { return groups.AddNew(); };
    h.NewRecord = [&] { return server.NewPassGroup(); };
    // Password groups have no trash.
    h.DeleteItem = [&](TPassGroup& g) { groups.DeleteItem(&g, false, true); };
    h.Listed = [&](qint64, const TPassGroup* g) { return groups.IndexOf(g) >= 0; };
    h.DeleteRecord = [](TiPSPassGroup& r) { r.Delete(true); };
    h.Store = [&] { groups.Store(true); };
    if (!step.Execute()) GrSyncInfo.Clear();
}

} // namespace

void InstallIPhonePasswordReconciliation() {
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.AutoSyncPassEntries = &AutoSyncPassEntries;
    r.SyncPassEntries = &SyncPassEntries;
    r.AutoSyncPassGroup = &AutoSyncPassGroup;
}
