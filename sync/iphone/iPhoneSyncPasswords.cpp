// The phone's passwords and password groups against the program's entries
// and groups. The entries' secrets travel only between the entry's field
// and the phone record; no log line and no conflict text carries them.
#include "core/db/DB.h"
#include "core/items/PassEntry.h"
#include "sync/iphone/iPSPassword.h"
#include "sync/iphone/iPhonePass_p.h"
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

using TPasswordEntry = TPhoneEntry<TiPSPassword>;
using TPasswordKind = Reconcile::TPassKind<TPasswordEntry>;
using TPassGroupEntry = TPhoneEntry<TiPSPassGroup>;
using TPassGroupKind = Reconcile::TPassKind<TPassGroupEntry>;

TPassEntry& AsEntry(TVexaItem& Item) { return static_cast<TPassEntry&>(Item); }
TPassGroup& AsPassGroup(TVexaItem& Item) { return static_cast<TPassGroup&>(Item); }

// The key of a record the phone named; 0 while it has none.
template <class TRecord> qint64 RecordKey(const TRecord& Record) { return Record.ID().isEmpty() ? 0 : PhoneKey(Record.ID()); }

// The pass's frame of a password kind: lines, pairing device, cancel test,
// one transaction.
template <class TRecord, class TKind> void SetPasswordFrame(TKind& K, TiPhoneSync& Run, qint32 KindKey) {
    K.PairCountText = QStringLiteral("SyncInfoCount=");
    K.BatchText = QStringLiteral("PasswordsStore");
    K.KindKey = KindKey;
    K.PairDevice = Run.FidDevice;
    K.ReportProgress = false;
    K.OneTransaction = true;
    K.Stop = [&Run](int) { return Run.Cancelled(); };
    SetPhoneLines<TRecord>(K, Run, TPhoneLines(), [](const TRecord& r) { return r.ID(); });
}

template <class TRecord> void SetPasswordBatch(TPhoneBatch<TRecord>& Batch, TiPhoneServerExt& Server, qsizetype (TiPhoneServerExt::*Count)() const,
                                               TRecord* (TiPhoneServerExt::*Get)(qsizetype) const) {
    Batch.Count = [&Server, Count] { return (Server.*Count)(); };
    Batch.Get = [&Server, Get](qsizetype i) { return (Server.*Get)(i); };
    Batch.Key = &RecordKey<TRecord>;
    Batch.Send = [&Server] { Server.BatchStorePasswords(true); };
    Batch.Connected = [&Server] { return Server.ClientConnected(); };
}

void SetPasswordRules(TPasswordKind& K, TiPhoneServerExt& Server, TPhoneBatch<TiPSPassword>& Batch) {
    K.LoadLocal = [](TVexaItemList& List) { static_cast<TPassEntryList&>(List).LoadAll(); };
    K.BuildRemote = [&Server](TPasswordKind::TRemoteList& Remote) {
        ListPhoneRecords<TiPSPassword>(
            Remote, [&] { return Server.PasswordsCount(); }, [&](qsizetype i) { return Server.GetPassword(i); },
            &RecordKey<TiPSPassword>);
    };
    K.Matches = [](TVexaItem& Local, TPasswordEntry& Remote) { return SamePassEntry(*Remote.Record, AsEntry(Local)); };
    K.RemoteModified = [](const TPasswordEntry& Remote) { return Remote.Record->UpdatedTime(); };
    K.RemoteChangedTest = [](const TPasswordEntry& Remote, const TSyncInfo& Pair) {
        return PhoneChanged(Remote.Record->UpdatedTime(), Pair.LastChanged);
    };
    K.ToLocal = [](TPasswordEntry& Remote, TVexaItem& Local, bool) { PasswordFromPhone(*Remote.Record, AsEntry(Local)); };
    K.ToRemote = [](TVexaItem& Local, TPasswordEntry& Remote) { PasswordToPhone(AsEntry(Local), *Remote.Record); };
    K.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TPassEntryList&>(List).AddNew(); };
    K.CreatePending = [&Server](TVexaItem& Local) -> void* {
        TiPSPassword* r = Server.NewPassword();
        PasswordToPhone(AsEntry(Local), *r);
        return r;
    };
    K.PendingKey = [&Batch](void* Handle) { return Batch.KeyOf(Handle); };
    K.DeleteRemote = [](TPasswordEntry& Remote) { Remote.Record->Delete(true); };
    // The window's texts straight from the phone record: the secret itself
    // never reaches it.
    K.SetRecordRemote = [](::TSyncItems& Record, TPasswordEntry& Remote) {
        Record.Title2 = Remote.Record->Title();
        Record.Text2 = PasswordConflictText(*Remote.Record);
    };
    SetPasswordBatch(Batch, Server, &TiPhoneServerExt::PasswordsCount, &TiPhoneServerExt::GetPassword);
    K.SendBatch = [&Batch] { return Batch(); };
}

bool RunPassEntries(TiPhoneSync& Run, TSyncInfoList& PassSyncInfo) {
    TPassEntryList entries(*Run.FDB);
    TPhoneBatch<TiPSPassword> batch;
    TPasswordKind k;
    k.Name = QStringLiteral("PassEntriesSync");
    k.CountText = QStringLiteral("PassEntriesCount=");
    k.RemoteCountText = QStringLiteral("PasswordsCount=");
    k.NewCountText = QStringLiteral("NewItemsCount=");
    k.StoreText = QStringLiteral("PassEntriesStore");
    SetPasswordFrame<TiPSPassword>(k, Run, ikPassEntries);
    SetPasswordRules(k, *Run.FiPhoneServer, batch);
    Reconcile::TReconcileRun<TPasswordEntry, ::TSyncItems> run(*Run.FThreadParam);
    if (!run.Pass(std::move(k), entries, PassSyncInfo).Run()) {
        PassSyncInfo.Clear();
        return false;
    }
    run.ApplyConflicts(PhoneConflicts(Run));
    return true;
}

// The groups pair by title and keep the phone title's hash; a group changed
// on both sides takes the database's version; the parent comes only from
// the phone.
void SetPassGroupRules(TPassGroupKind& K, TiPhoneSync& Run, TSyncInfoList& GrRows, TSyncInfoList& PassRows,
                       TPhoneBatch<TiPSPassGroup>& Batch) {
    TiPhoneServerExt& server = *Run.FiPhoneServer;
    // Parents first, so a new sub-group finds its parent's pairing.
    K.LoadLocal = [](TVexaItemList& List) {
        auto& groups = static_cast<TPassGroupList&>(List);
        groups.LoadAll();
        groups.SortByLevel(false);
    };
    K.BuildRemote = [&server](TPassGroupKind::TRemoteList& Remote) {
        ListPhoneRecords<TiPSPassGroup>(
            Remote, [&] { return server.PassGroupsCount(); }, [&](qsizetype i) { return server.GetPassGroup(i); },
            &RecordKey<TiPSPassGroup>);
    };
    K.Matches = [](TVexaItem& Local, TPassGroupEntry& Remote) { return AsPassGroup(Local).Title() == Remote.Record->Title(); };
    K.RemoteChangedTest = [](const TPassGroupEntry& Remote, const TSyncInfo& Pair) { return Hash32(Remote.Record->Title()) != Pair.Hash(); };
    K.Changed = [&Run](TVexaItem&, TPassGroupEntry&, const TSyncInfo&, bool, bool LocalChanged) {
        const bool up = Run.FDirection == sdFromVexa || (Run.FDirection == sd2Way && LocalChanged);
        return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
    };
    // Whichever way a pair agreed, the group's title is the phone's now.
    K.PairWritten = [](TSyncInfo& Pair, TVexaItem& Local) { Pair.SetHash(Hash32(AsPassGroup(Local).Title())); };
    K.ToLocal = [&server, &GrRows, &PassRows](TPassGroupEntry& Remote, TVexaItem& Local, bool) {
        PassGroupFromPhone(*Remote.Record, AsPassGroup(Local), server, GrRows, PassRows);
    };
    K.ToRemote = [&server, &PassRows](TVexaItem& Local, TPassGroupEntry& Remote) {
        PassGroupToPhone(AsPassGroup(Local), *Remote.Record, server, PassRows);
    };
    K.NewLocal = [](TVexaItemList& List) -> TVexaItem* { return static_cast<TPassGroupList&>(List).AddNew(); };
    K.CreatePending = [&server, &PassRows](TVexaItem& Local) -> void* {
        TiPSPassGroup* r = server.NewPassGroup();
        PassGroupToPhone(AsPassGroup(Local), *r, server, PassRows);
        return r;
    };
    K.PendingKey = [&Batch](void* Handle) { return Batch.KeyOf(Handle); };
    K.DeleteRemote = [](TPassGroupEntry& Remote) { Remote.Record->Delete(true); };
    // Password groups have no trash.
    K.DeleteLocal = [](TVexaItem& Local) { Local.List().DeleteItem(&Local, false, true); };
    SetPasswordBatch(Batch, server, &TiPhoneServerExt::PassGroupsCount, &TiPhoneServerExt::GetPassGroup);
    K.SendBatch = [&Batch] { return Batch(); };
}

bool RunPassGroups(TiPhoneSync& Run, TSyncInfoList& GrSyncInfo, TSyncInfoList& PassSyncInfo) {
    TPassGroupList groups(*Run.FDB);
    TPhoneBatch<TiPSPassGroup> batch;
    TPassGroupKind k;
    k.Name = QStringLiteral("Sync PassGroups");
    k.CountText = QStringLiteral("GroupsCount=");
    k.RemoteCountText = QStringLiteral("PassGroupsCount=");
    k.NewCountText = QString();
    k.StoreText = QStringLiteral("GroupStore");
    SetPasswordFrame<TiPSPassGroup>(k, Run, ikPassGroups);
    SetPassGroupRules(k, Run, GrSyncInfo, PassSyncInfo, batch);
    Reconcile::TReconcileRun<TPassGroupEntry, ::TSyncItems> run(*Run.FThreadParam);
    if (run.Pass(std::move(k), groups, GrSyncInfo).Run()) return true;
    GrSyncInfo.Clear();
    return false;
}

} // namespace

void InstallIPhonePasswordReconciliation() {
    TiPhoneReconciliation& r = iPhoneReconciliation();
    r.RunPassEntries = &RunPassEntries;
    r.RunPassGroups = &RunPassGroups;
}
