#include "sync/android/AndroidSyncContainers.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseField.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/TaskField.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "sync/android/AndroidExtRecords.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidPasswords.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSync.h"
#include "sync/android/AndroidTasks.h"

#include <optional>
#include <QHash>
#include <QSet>

namespace {

QString ContNum(qint64 Value) { return QString::number(Value); }

// The built-in password fields (title, user name, password, URL, notes …)
// never go to the phone as new definitions.
constexpr qint32 FirstCustomPassField = 1000;

} // namespace

void AutoSyncContainer(TAndroidSync& Run, TSyncInfoList& SyncInfo, TAnSContainerKind& K) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TDB& db = *Run.FDB;
    const bool toPhone = Run.FDirection == sdFromVexa;
    const bool fromPhone = Run.FDirection == sdToVexa;
    const bool both = Run.FDirection == sd2Way;
    const bool readOnly = K.Fields && K.ReadOnlyDefinitions;

    Run.LogOut(K.Start);
    Run.LogOut(K.DbCount + ContNum(qint64(K.Items.size())));
    SyncInfo.Load(s.ClientID(), K.Key);
    Run.LogOut(QStringLiteral("SyncInfoCount=") + ContNum(SyncInfo.Count()));
    TAndroidItemInfoList snapshot;
    for (TAnSVexaBaseItem* phone : K.Phone) snapshot.Add(phone->ID(), phone);
    Run.LogOut(K.PhoneCount + ContNum(qint64(K.Phone.size())));
    if (K.Fields) Run.LogOut(QStringLiteral("ItemInfoCount=") + ContNum(snapshot.Count()));

    // The working list by identifier; entries taken out are neither stored nor deleted.
    QHash<qint64, void*> byID;
    for (const TAnSContainerEntry& e : K.Items) byID.insert(e.ID, e.Item);
    QSet<qint64> out;
    const auto local = [&](qint64 id) -> void* { return out.contains(id) ? nullptr : byID.value(id); };
    const auto exportable = [&](void* Item) { return K.Fields || K.CanExport(Item); };
    std::optional<TWriteTransaction> tr;
    if (K.OwnTransaction) tr.emplace(db);

    for (qsizetype i = SyncInfo.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = SyncInfo[i];
        const qsizetype si = snapshot.IndexOf(row->idRecord());
        auto* phone = si >= 0 ? static_cast<TAnSVexaBaseItem*>(snapshot.Get(si)->PhoneItem) : nullptr;
        const qint64 localID = row->idLocalRecord();
        void* item = local(localID);
        if (!phone && !item) {
            SyncInfo.Delete(i, true);
        } else if (!phone) {
            if (toPhone) {
                SyncInfo.Delete(i, true);
            } else if (Run.FDeleteItems && exportable(item) && !readOnly) {
                Run.LogOut(K.DbDelete + ContNum(localID));
                out.insert(localID);
                byID.remove(localID);
                K.DeleteLocal(item);
                SyncInfo.Delete(i, true);
            } else {
                out.insert(localID);
            }
        } else if (!item) {
            if (fromPhone) {
                SyncInfo.Delete(i, true);
            } else if (Run.FDeleteItems) {
                Run.LogOut(K.PhoneDelete + ContNum(phone->ID()));
                phone->Delete(true);
                SyncInfo.Delete(i, true);
                snapshot.Delete(si);
            } else {
                snapshot.Delete(si);
            }
        }
        if (Run.SyncCancelled()) return;
    }

    std::vector<void*> fresh;
    for (const TAnSContainerEntry& e : K.Items) {
        if (out.contains(e.ID) || !byID.contains(e.ID)) continue;
        if (!K.NewCandidate(e.Item)) continue;
        if (SyncInfo.IndexOfSyncInfo(e.ID, true) >= 0) continue;
        fresh.push_back(e.Item);
    }
    Run.LogOut(QStringLiteral("NewItems.Count ") + ContNum(qint64(fresh.size())));

    // Names taken in the working list (a field type of a name already
    // defined is paired with another phone type).
    const auto nameTaken = [&](const QString& Name) {
        for (const TAnSContainerEntry& e : K.Items)
            if (byID.contains(e.ID) && K.Name(byID.value(e.ID)) == Name) return true;
        return false;
    };

    for (qsizetype i = 0; i < snapshot.Count(); ++i) {
        auto* phone = static_cast<TAnSVexaBaseItem*>(snapshot.Get(i)->PhoneItem);
        const QString phoneID = ContNum(phone->ID());
        const qsizetype r = SyncInfo.IndexOfSyncInfo(phone->ID(), false);
        if (r < 0) {
            qsizetype match = -1;
            for (qsizetype k = qsizetype(fresh.size()) - 1; k >= 0 && match < 0; --k)
                if (K.Name(fresh[size_t(k)]) == phone->Title()) match = k;
            if (match < 0) {
                if (!toPhone) {
                    if (K.Fields && readOnly) {
                        // No definition may be made: the next run tries again.
                    } else if (K.Fields && nameTaken(phone->Title())) {
                        Run.LogOut(QStringLiteral("Skip ") + phoneID);
                    } else if (void* item = K.AddLocal(*phone)) {
                        const qint64 id = K.IDOf(item);
                        byID.insert(id, item);
                        Run.LogOut(QStringLiteral("Add2 ") + phoneID + u' ' + ContNum(id));
                        K.FromPhone(*phone, item);
                        SyncInfo.Add(phone->ID(), id, 0, QString(), QString());
                    }
                } else if (Run.FDeleteItems) {
                    Run.LogOut(K.PhoneDelete + phoneID);
                    phone->Delete(true);
                }
            } else {
                void* item = fresh[size_t(match)];
                const QString localID = ContNum(K.IDOf(item));
                if (toPhone || (both && K.LastChanged(item).Value() > phone->UpdatedTime().Value())) {
                    Run.LogOut(QStringLiteral("Add11 ") + phoneID + u' ' + localID);
                    K.ToPhone(item, *phone);
                } else if (!readOnly) {
                    Run.LogOut(QStringLiteral("Add12 ") + phoneID + u' ' + localID);
                    K.FromPhone(*phone, item);
                }
                SyncInfo.Add(phone->ID(), K.IDOf(item), 0, QString(), QString());
                fresh.erase(fresh.begin() + match);
            }
        } else {
            TSyncInfo* row = SyncInfo[r];
            void* item = local(row->idLocalRecord());
            if (item && exportable(item)) {
                const bool phoneChanged = AnSPhoneChanged(phone->UpdatedTime(), row->LastChanged);
                const bool dbChanged = AnSDatabaseChanged(K.LastChanged(item), row->LastChanged);
                if (phoneChanged || dbChanged) {
                    if (toPhone || (both && dbChanged)) {
                        Run.LogOut(QStringLiteral("Copy1 ") + ContNum(row->idLocalRecord()) + u' ' + phoneID);
                        K.ToPhone(item, *phone);
                    } else if (!readOnly) {
                        Run.LogOut(QStringLiteral("Copy2 ") + phoneID + u' ' + ContNum(row->idLocalRecord()));
                        K.FromPhone(*phone, item);
                    }
                    row->Changed = true;
                }
            }
        }
        if (Run.SyncCancelled()) return;
    }

    Run.LogOut(QStringLiteral("NewItems.Count ") + ContNum(qint64(fresh.size())));
    for (void* item : fresh) {
        const qint64 id = K.IDOf(item);
        if (!fromPhone) {
            Run.LogOut(QStringLiteral("Add3 ") + ContNum(id));
            TAnSVexaBaseItem* phone = K.NewPhone();
            K.ToPhone(item, *phone);
            phone->Store(true);
            const qsizetype r = SyncInfo.Add(phone->ID(), id, 0, QString(), QString());
            SyncInfo[r]->PRecord = phone;
        } else if (Run.FDeleteItems && !readOnly) {
            Run.LogOut(K.DbDelete + ContNum(id));
            byID.remove(id);
            K.DeleteLocal(item);
        }
        if (Run.SyncCancelled()) return;
    }
    Run.LogOut(K.StoreText);
    if (!readOnly) K.StoreList();
    if (tr) tr->Commit();
    Run.LogOut(K.End);
}

// -- Copies ---------------------------------------------------------------------

void CopyTreeToPhone(TTreeInfo& Tree, TAnSVexaBaseItem& Phone) {
    if (Phone.Title() == Tree.GetName() && Phone.Index() == Tree.Index()) return;
    Phone.SetTitle(Tree.GetName());
    Phone.SetIndex(Tree.Index());
    Phone.Store(true);
}

void CopyTreeFromPhone(TAnSVexaBaseItem& Phone, TTreeInfo& Tree) {
    if (Tree.GetStatusReadOnly()) return;
    Tree.SetName(Phone.Title());
    Tree.SetIndex(Phone.Index());
}

void CopyFieldToPhone(TBaseField& Field, TAnSVexaBaseItem& Phone) {
    if (Phone.Title() == Field.GetName()) return;
    Phone.SetTitle(Field.GetName());
    Phone.Store(true);
}

void CopyFieldFromPhone(TAnSVexaBaseItem& Phone, TBaseField& Field) { Field.SetName(Phone.Title()); }

namespace {

// The result of mapping Source's lines through Rows onto the other side:
// the lines of Current the rows cannot map stay (that side keeps what the
// other cannot hold), then the mapped ones in Source's order.
QStringList MergeMembers(const QStringList& Source, const QStringList& Current, const TSyncInfoList& Rows,
                         bool SourceIsLocal) {
    QStringList mapped;
    for (const QString& line : Source) {
        bool ok = false;
        const qint64 id = line.trimmed().toLongLong(&ok);
        qint64 other = 0;
        if (ok && Rows.FindID(id, other, SourceIsLocal)) mapped << ContNum(other);
    }
    QStringList result;
    for (const QString& line : Current) {
        bool ok = false;
        const qint64 id = line.trimmed().toLongLong(&ok);
        qint64 other = 0;
        // A current member the rows map belongs to the paired part: it
        // stays only when the source still names it.
        if (ok && Rows.FindID(id, other, !SourceIsLocal)) {
            if (mapped.contains(line.trimmed()) && !result.contains(line.trimmed())) result << line.trimmed();
        } else if (!result.contains(line)) {
            result << line;
        }
    }
    for (const QString& id : mapped)
        if (!result.contains(id)) result << id;
    return result;
}

} // namespace

void CopyPassGroupToPhone(TPassGroup& Group, TAnSPassGroup& Phone, const TSyncInfoList& GroupRows,
                          const TSyncInfoList& EntryRows) {
    qint64 parent = 0;
    if (Group.idParent() == 0 || !GroupRows.FindID(Group.idParent(), parent, true)) parent = 0;
    if (Phone.Title() != Group.Title() || Phone.ParentID() != parent || Phone.Index() != Group.Index()) {
        Phone.SetTitle(Group.Title());
        Phone.SetParentID(parent);
        Phone.SetIndex(Group.Index());
        Phone.Store(true);
    }
    const QStringList members = MergeMembers(Group.GetPassEntries(), Phone.PasswordIDs(), EntryRows, true);
    if (members != Phone.PasswordIDs()) {
        Phone.SetPasswordIDs(members);
        Phone.Store(true);
    }
}

void CopyPassGroupFromPhone(TAnSPassGroup& Phone, TPassGroup& Group, const TSyncInfoList& GroupRows,
                            const TSyncInfoList& EntryRows, qint32 SyncVersion) {
    if (Group.GetStatusReadOnly()) return;
    qint64 parent = 0;
    if (Phone.ParentID() == 0 || !GroupRows.FindID(Phone.ParentID(), parent, false)) parent = 0;
    Group.SetidParent(parent);
    Group.SetTitle(Phone.Title());
    if (SyncVersion > 9) Group.SetIndex(Phone.Index());
    const QStringList current = Group.GetPassEntries();
    const QStringList members = MergeMembers(Phone.PasswordIDs(), current, EntryRows, false);
    if (members != current) Group.SetPassEntries(members);
}

// -- The five members -------------------------------------------------------------

namespace {

std::vector<TAnSVexaBaseItem*> PhoneRecords(TAndroidServerExt& s, TAnSKind Kind) {
    std::vector<TAnSVexaBaseItem*> out;
    const TAnSItemList& list = s.List(Kind);
    out.reserve(size_t(list.Count()));
    for (qsizetype i = 0; i < list.Count(); ++i) out.push_back(list.Item(i));
    return out;
}

// Lists and trees share their item side.
void TreeItems(TAnSContainerKind& K, TTreeInfoList& List) {
    for (qsizetype i = 0; i < List.Count(); ++i) K.Items.push_back({List.Get(i), List.Get(i)->idItem()});
    K.Name = [](void* I) { return static_cast<TTreeInfo*>(I)->GetName(); };
    K.LastChanged = [](void* I) { return static_cast<TTreeInfo*>(I)->LastChanged(); };
    K.CanExport = [](void* I) { return static_cast<TTreeInfo*>(I)->CanExport(); };
    K.NewCandidate = K.CanExport;
    K.IDOf = [](void* I) { return static_cast<TTreeInfo*>(I)->idItem(); };
    K.DeleteLocal = [&List](void* I) { List.DeleteItem(static_cast<TTreeInfo*>(I), true, true); };
    K.AddLocal = [&List](TAnSVexaBaseItem&) -> void* { return List.AddNew(); };
    K.ToPhone = [](void* I, TAnSVexaBaseItem& P) { CopyTreeToPhone(*static_cast<TTreeInfo*>(I), P); };
    K.FromPhone = [](TAnSVexaBaseItem& P, void* I) { CopyTreeFromPhone(P, *static_cast<TTreeInfo*>(I)); };
    K.StoreList = [&List] { List.Store(true); };
}

void FieldItems(TAnSContainerKind& K, TBaseFieldList& List, TDB& DB) {
    for (qsizetype i = 0; i < List.Count(); ++i) K.Items.push_back({List.Get(i), List.Get(i)->idField()});
    K.Fields = true;
    K.ReadOnlyDefinitions = DB.ContFieldReadOnly();
    K.Name = [](void* I) { return static_cast<TBaseField*>(I)->GetName(); };
    K.LastChanged = [](void* I) { return static_cast<TBaseField*>(I)->LastChanged(); };
    K.CanExport = [](void*) { return true; };
    K.NewCandidate = K.CanExport;
    K.IDOf = [](void* I) { return qint64(static_cast<TBaseField*>(I)->idField()); };
    K.DeleteLocal = [&List](void* I) { List.DeleteField(static_cast<TBaseField*>(I)->idField(), true, true); };
    K.AddLocal = [&List](TAnSVexaBaseItem& P) -> void* {
        const qsizetype at = List.AddField(P.Title(), 0);
        return at >= 0 ? List.Get(at) : nullptr;
    };
    K.ToPhone = [](void* I, TAnSVexaBaseItem& P) { CopyFieldToPhone(*static_cast<TBaseField*>(I), P); };
    K.FromPhone = [](TAnSVexaBaseItem& P, void* I) { CopyFieldFromPhone(P, *static_cast<TBaseField*>(I)); };
    K.StoreList = [&List] { List.Store(true); };
}

} // namespace

void AutoSyncToDoList(TAndroidSync& Run, TSyncInfoList& ListSyncInfo) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TToDoListInfoList lists(*Run.FDB);
    lists.LoadAccount(1);
    TAnSContainerKind k;
    k.Key = AnSKey::ToDoLists;
    k.Start = QStringLiteral("Sync ToDoLists");
    k.DbCount = QStringLiteral("ToDoListsCount=");
    k.PhoneCount = QStringLiteral("TaskListsCount=");
    k.DbDelete = QStringLiteral("Lists.DeleteItem ");
    k.PhoneDelete = QStringLiteral("TaskList.Delete ");
    k.StoreText = QStringLiteral("ToDoListStore");
    k.End = QStringLiteral("Sync ToDoLists OK");
    k.Phone = PhoneRecords(s, akTaskList);
    TreeItems(k, lists);
    k.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSTaskList::Create(&s); };
    AutoSyncContainer(Run, ListSyncInfo, k);
}

void AutoSyncNoteTree(TAndroidSync& Run, TSyncInfoList& TreeSyncInfo) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TNoteTreeInfoList trees(*Run.FDB);
    trees.LoadAccount(1);
    TAnSContainerKind k;
    k.Key = AnSKey::NoteTrees;
    k.Start = QStringLiteral("Sync NoteTrees");
    k.DbCount = QStringLiteral("NoteTreesCount=");
    k.PhoneCount = QStringLiteral("AnSNoteTreesCount=");
    k.DbDelete = QStringLiteral("Lists.DeleteItem ");
    k.PhoneDelete = QStringLiteral("AnSNoteTree.Delete ");
    k.StoreText = QStringLiteral("NoteTreeStore");
    k.End = QStringLiteral("Sync NoteTrees OK");
    k.Phone = PhoneRecords(s, akNoteTree);
    TreeItems(k, trees);
    k.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSNoteTree::Create(&s); };
    AutoSyncContainer(Run, TreeSyncInfo, k);
}

void AutoSyncToDoField(TAndroidSync& Run, TSyncInfoList& SyncInfo) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TTaskFieldList fields(*Run.FDB, itToDo);
    TAnSContainerKind k;
    k.Key = AnSKey::ToDoFieldTypes;
    k.Start = QStringLiteral("Sync TaskFields");
    k.DbCount = QStringLiteral("FieldsCount=");
    k.PhoneCount = QStringLiteral("TaskFieldsCount=");
    k.DbDelete = QStringLiteral("Fields.Delete ");
    k.PhoneDelete = QStringLiteral("TaskField.Delete ");
    k.StoreText = QStringLiteral("FieldStore");
    k.End = QStringLiteral("Sync TaskFields OK");
    k.Phone = PhoneRecords(s, akTaskFieldType);
    FieldItems(k, fields, *Run.FDB);
    k.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSTaskFieldType::Create(&s); };
    AutoSyncContainer(Run, SyncInfo, k);
}

void AutoSyncPassField(TAndroidSync& Run, TSyncInfoList& SyncInfo) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TPassEntryFieldList fields(*Run.FDB);
    TAnSContainerKind k;
    k.Key = AnSKey::PassFieldTypes;
    k.Start = QStringLiteral("Sync PassFields");
    k.DbCount = QStringLiteral("FieldsCount=");
    k.PhoneCount = QStringLiteral("PassFieldsCount=");
    k.DbDelete = QStringLiteral("Fields.Delete ");
    k.PhoneDelete = QStringLiteral("PassField.Delete ");
    k.StoreText = QStringLiteral("FieldStore");
    k.End = QStringLiteral("Sync PassFields OK");
    k.Phone = PhoneRecords(s, akPassFieldType);
    FieldItems(k, fields, *Run.FDB);
    k.NewCandidate = [](void* I) { return static_cast<TBaseField*>(I)->idField() >= FirstCustomPassField; };
    k.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSPassFieldType::Create(&s); };
    AutoSyncContainer(Run, SyncInfo, k);
}

void AutoSyncPassGroup(TAndroidSync& Run, TSyncInfoList& SyncInfo, TSyncInfoList& PassSyncInfo) {
    TAndroidServerExt& s = *Run.FAndroidServer;
    TPassGroupList groups(*Run.FDB);
    groups.LoadAll();
    TAnSContainerKind k;
    k.Key = AnSKey::PassGroups;
    k.Start = QStringLiteral("SyncPassGroups");
    k.DbCount = QStringLiteral("GroupsCount=");
    k.PhoneCount = QStringLiteral("PassGroupsCount=");
    k.DbDelete = QStringLiteral("Groups.DeleteItem ");
    k.PhoneDelete = QStringLiteral("PassGroup.Delete ");
    k.StoreText = QStringLiteral("GroupStore");
    k.End = QStringLiteral("SyncPassGroups OK");
    k.OwnTransaction = false;
    k.Phone = PhoneRecords(s, akPassGroup);
    for (qsizetype i = 0; i < groups.Count(); ++i) k.Items.push_back({groups.Get(i), groups.Get(i)->idItem()});
    k.Name = [](void* I) { return static_cast<TPassGroup*>(I)->Title(); };
    k.LastChanged = [](void* I) { return static_cast<TPassGroup*>(I)->LastChanged(); };
    k.CanExport = [](void* I) { return static_cast<TPassGroup*>(I)->CanExport(); };
    k.NewCandidate = k.CanExport;
    k.IDOf = [](void* I) { return static_cast<TPassGroup*>(I)->idItem(); };
    k.DeleteLocal = [&groups](void* I) { groups.DeleteItem(static_cast<TPassGroup*>(I), true, true); };
    k.AddLocal = [&groups](TAnSVexaBaseItem&) -> void* { return groups.AddNew(); };
    TSyncInfoList* rows = &SyncInfo;
    TSyncInfoList* entries = &PassSyncInfo;
    const qint32 version = s.DeviceSyncVersion();
    k.ToPhone = [rows, entries](void* I, TAnSVexaBaseItem& P) {
        CopyPassGroupToPhone(*static_cast<TPassGroup*>(I), static_cast<TAnSPassGroup&>(P), *rows, *entries);
    };
    k.FromPhone = [rows, entries, version](TAnSVexaBaseItem& P, void* I) {
        CopyPassGroupFromPhone(static_cast<TAnSPassGroup&>(P), *static_cast<TPassGroup*>(I), *rows, *entries, version);
    };
    k.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSPassGroup::Create(&s); };
    k.StoreList = [&groups] { groups.Store(true); };
    AutoSyncContainer(Run, SyncInfo, k);
}
