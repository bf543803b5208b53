#include "sync/android/AndroidSyncContainers.h"

#include "sync/android/AndroidContainerPass.h"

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
#include "sync/framework/RowSide.h"

#include <QStringList>

namespace {

QString ContNum(qint64 Value) { return QString::number(Value); }

// The built-in password fields (title, user name, password, URL, notes …)
// never go to the phone as new definitions.
constexpr qint32 FirstCustomPassField = 1000;

} // namespace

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

using AnSContainers::TRules;

std::vector<TAnSVexaBaseItem*> PhoneRecords(TAndroidServerExt& s, TAnSKind Kind) {
    std::vector<TAnSVexaBaseItem*> out;
    const TAnSItemList& list = s.List(Kind);
    out.reserve(size_t(list.Count()));
    for (qsizetype i = 0; i < list.Count(); ++i) out.push_back(list.Item(i));
    return out;
}

// Lists, trees and groups are the program's items.
using TItemSide = Reconcile::TVexaSide;

// Lists and trees share their rules but the texts; they pair by name.
TRules<TItemSide> TreeRules(TTreeInfoList& List) {
    TRules<TItemSide> r;
    r.Matches = [](TVexaItem& I, const TAnSVexaBaseItem& P) { return static_cast<TTreeInfo&>(I).GetName() == P.Title(); };
    r.AddLocal = [&List](TVexaItemList&, TAnSVexaBaseItem&) -> TVexaItem* { return List.AddNew(); };
    r.ToPhone = [](TVexaItem& I, TAnSVexaBaseItem& P) { CopyTreeToPhone(static_cast<TTreeInfo&>(I), P); };
    r.FromPhone = [](TAnSVexaBaseItem& P, TVexaItem& I) { CopyTreeFromPhone(P, static_cast<TTreeInfo&>(I)); };
    r.Store = [&List](TVexaItemList&) { List.Store(true); };
    return r;
}

// Field definitions are rows of their own table.
struct TFieldOps {
    static qint64 ID(const TBaseField& F) { return F.idField(); }
    static void DeleteRow(TBaseFieldList& L, qint64 ID, bool InTransaction) { L.DeleteField(qint32(ID), true, InTransaction); }
    static void StoreAll(TBaseFieldList& L) { L.Store(true); }
    static QString Title(const TBaseField& F) { return F.GetName(); }
    static QString Table(const TBaseFieldList& L) { return L.FDeleteTable; }
    static QString IDColumn() { return QStringLiteral("idField"); }
};
using TFieldSide = Reconcile::TRowSide<TBaseFieldList, TBaseField, TFieldOps>;
using TFieldRun = TFieldSide::TList;

TRules<TFieldSide> FieldRules(TAndroidSync& Run) {
    TRules<TFieldSide> r;
    r.LogInfoCount = true;
    r.ReadOnly = Run.FDB->ContFieldReadOnly();
    r.Load = [](TFieldRun& L) {
        L.Items.clear();
        for (qsizetype i = 0; i < L.List.Count(); ++i) L.Items.push_back(L.List.Get(i));
    };
    r.Matches = [](TBaseField& F, const TAnSVexaBaseItem& P) { return F.GetName() == P.Title(); };
    // A phone type of a name already defined is paired with another one:
    // it makes no second definition.
    r.AddLocal = [&Run](TFieldRun& L, TAnSVexaBaseItem& P) -> TBaseField* {
        for (const TBaseField* f : L.Items)
            if (f->GetName() == P.Title()) {
                Run.LogOut(QStringLiteral("Skip ") + ContNum(P.ID()));
                return nullptr;
            }
        const qsizetype at = L.List.AddField(P.Title(), 0);
        if (at < 0) return nullptr;
        L.Items.push_back(L.List.Get(at));
        return L.List.Get(at);
    };
    r.ToPhone = [](TBaseField& F, TAnSVexaBaseItem& P) { CopyFieldToPhone(F, P); };
    r.FromPhone = [](TAnSVexaBaseItem& P, TBaseField& F) { CopyFieldFromPhone(P, F); };
    r.Store = [](TFieldRun& L) { TFieldSide::Store(L); };
    return r;
}

} // namespace

void AutoSyncToDoList(TAndroidSync& Run, TSyncInfoList& ListSyncInfo, TAnSPassStamps* Left) {
    AnSContainers::StartLoad(Left);
    TAndroidServerExt& s = *Run.FAndroidServer;
    TToDoListInfoList lists(*Run.FDB);
    lists.LoadAccount(1);
    TRules<TItemSide> r = TreeRules(lists);
    r.Key = AnSKey::ToDoLists;
    r.Start = QStringLiteral("Sync ToDoLists");
    r.DbCount = QStringLiteral("ToDoListsCount=");
    r.PhoneCount = QStringLiteral("TaskListsCount=");
    r.DbDelete = QStringLiteral("Lists.DeleteItem ");
    r.PhoneDelete = QStringLiteral("TaskList.Delete ");
    r.StoreText = QStringLiteral("ToDoListStore");
    r.Phone = PhoneRecords(s, akTaskList);
    r.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSTaskList::Create(&s); };
    AnSContainers::RunPass<TItemSide>(Run, ListSyncInfo, lists, r, Left);
}

void AutoSyncNoteTree(TAndroidSync& Run, TSyncInfoList& TreeSyncInfo, TAnSPassStamps* Left) {
    AnSContainers::StartLoad(Left);
    TAndroidServerExt& s = *Run.FAndroidServer;
    TNoteTreeInfoList trees(*Run.FDB);
    trees.LoadAccount(1);
    TRules<TItemSide> r = TreeRules(trees);
    r.Key = AnSKey::NoteTrees;
    r.Start = QStringLiteral("Sync NoteTrees");
    r.DbCount = QStringLiteral("NoteTreesCount=");
    r.PhoneCount = QStringLiteral("AnSNoteTreesCount=");
    r.DbDelete = QStringLiteral("Lists.DeleteItem ");
    r.PhoneDelete = QStringLiteral("AnSNoteTree.Delete ");
    r.StoreText = QStringLiteral("NoteTreeStore");
    r.Phone = PhoneRecords(s, akNoteTree);
    r.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSNoteTree::Create(&s); };
    AnSContainers::RunPass<TItemSide>(Run, TreeSyncInfo, trees, r, Left);
}

void AutoSyncToDoField(TAndroidSync& Run, TSyncInfoList& SyncInfo, TAnSPassStamps* Left) {
    AnSContainers::StartLoad(Left);
    TAndroidServerExt& s = *Run.FAndroidServer;
    TTaskFieldList fields(*Run.FDB, itToDo);
    TFieldRun local{fields, {}};
    TRules<TFieldSide> r = FieldRules(Run);
    r.Key = AnSKey::ToDoFieldTypes;
    r.Start = QStringLiteral("Sync TaskFields");
    r.DbCount = QStringLiteral("FieldsCount=");
    r.PhoneCount = QStringLiteral("TaskFieldsCount=");
    r.DbDelete = QStringLiteral("Fields.Delete ");
    r.PhoneDelete = QStringLiteral("TaskField.Delete ");
    r.StoreText = QStringLiteral("FieldStore");
    r.Phone = PhoneRecords(s, akTaskFieldType);
    r.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSTaskFieldType::Create(&s); };
    AnSContainers::RunPass<TFieldSide>(Run, SyncInfo, local, r, Left);
}

void AutoSyncPassField(TAndroidSync& Run, TSyncInfoList& SyncInfo, TAnSPassStamps* Left) {
    AnSContainers::StartLoad(Left);
    TAndroidServerExt& s = *Run.FAndroidServer;
    TPassEntryFieldList fields(*Run.FDB);
    TFieldRun local{fields, {}};
    TRules<TFieldSide> r = FieldRules(Run);
    r.Key = AnSKey::PassFieldTypes;
    r.Start = QStringLiteral("Sync PassFields");
    r.DbCount = QStringLiteral("FieldsCount=");
    r.PhoneCount = QStringLiteral("PassFieldsCount=");
    r.DbDelete = QStringLiteral("Fields.Delete ");
    r.PhoneDelete = QStringLiteral("PassField.Delete ");
    r.StoreText = QStringLiteral("FieldStore");
    r.Phone = PhoneRecords(s, akPassFieldType);
    r.TakesPart = [](TBaseField& F) { return F.idField() >= FirstCustomPassField; };
    r.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSPassFieldType::Create(&s); };
    AnSContainers::RunPass<TFieldSide>(Run, SyncInfo, local, r, Left);
}

void AutoSyncPassGroup(TAndroidSync& Run, TSyncInfoList& SyncInfo, TSyncInfoList& PassSyncInfo,
                       TAnSPassStamps* Left) {
    AnSContainers::StartLoad(Left);
    TAndroidServerExt& s = *Run.FAndroidServer;
    TPassGroupList groups(*Run.FDB);
    groups.LoadAll();
    TRules<TItemSide> r;
    r.Key = AnSKey::PassGroups;
    r.Start = QStringLiteral("SyncPassGroups");
    r.DbCount = QStringLiteral("GroupsCount=");
    r.PhoneCount = QStringLiteral("PassGroupsCount=");
    r.DbDelete = QStringLiteral("Groups.DeleteItem ");
    r.PhoneDelete = QStringLiteral("PassGroup.Delete ");
    r.StoreText = QStringLiteral("GroupStore");
    r.Phone = PhoneRecords(s, akPassGroup);
    r.Matches = [](TVexaItem& I, const TAnSVexaBaseItem& P) { return static_cast<TPassGroup&>(I).Title() == P.Title(); };
    r.AddLocal = [&groups](TVexaItemList&, TAnSVexaBaseItem&) -> TVexaItem* { return groups.AddNew(); };
    TSyncInfoList* rows = &SyncInfo;
    TSyncInfoList* entries = &PassSyncInfo;
    const qint32 version = s.DeviceSyncVersion();
    r.ToPhone = [rows, entries](TVexaItem& I, TAnSVexaBaseItem& P) {
        CopyPassGroupToPhone(static_cast<TPassGroup&>(I), static_cast<TAnSPassGroup&>(P), *rows, *entries);
    };
    r.FromPhone = [rows, entries, version](TAnSVexaBaseItem& P, TVexaItem& I) {
        CopyPassGroupFromPhone(static_cast<TAnSPassGroup&>(P), static_cast<TPassGroup&>(I), *rows, *entries, version);
    };
    r.NewPhone = [&s]() -> TAnSVexaBaseItem* { return TAnSPassGroup::Create(&s); };
    r.Store = [&groups](TVexaItemList&) { groups.Store(true); };
    AnSContainers::RunPass<TItemSide>(Run, SyncInfo, groups, r, Left);
}
