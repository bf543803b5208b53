/*
 * Pairs and copies password entries first and their groups second, each through a TItemKindSync
 * driven by lambdas that match, copy, create and store. The order carries data forward: the field
 * definitions settle fieldPairs for the entry copy, the entries settle entryPairs for the members
 * of a group, and attachments and view layouts then work from those pairs. Ids differ between the
 * two databases, so an id is mapped through a pair list before it is written to the other side. A
 * cancelled or failed step returns at once and leaves the later steps undone.
 */
#include "sync/framework/dbsync/SyncPasswords.h"

#include "core/db/DB.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/User.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/ItemKindSync.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncAttachments.h"
#include "sync/framework/dbsync/SyncFieldDefs.h"
#include "sync/framework/dbsync/SyncViewLayout.h"

namespace {

constexpr int PasswordsText = 1036;
constexpr int PasswordsSteps = 28;
constexpr qint32 EntriesView = 8;
constexpr qint32 GroupsView = 9;

// Gives 0 without icon pairs and for an icon that has no partner. With 7 in the first database
// paired to 12 in the second, 7 becomes 12 when FromFirst is true, and 12 becomes 7 when it is
// false.
qint32 MappedIcon(qint32 Icon, const TSyncInfoList* IconPairs, bool FromFirst) {
    return IconPairs ? qint32(MapPairedID(Icon, IconPairs, FromFirst)) : 0;
}

} // namespace

bool SamePassEntry(TPassEntry& Second, TPassEntry& First) {
    return Second.GetFieldByID(801) == First.GetFieldByID(801) && Second.GetFieldByID(802) == First.GetFieldByID(802);
}

void SyncPasswords(TDBSyncRun& Run) {
    StartKindProgress(PasswordsText, PasswordsSteps);
    const bool full = Run.IDs.isEmpty();
    TSyncInfoList& fieldPairs = Run.Pairs(DBSyncKind::PassEntryFields);
    TSyncInfoList& entryPairs = Run.Pairs(DBSyncKind::PassEntries);
    TSyncInfoList& groupPairs = Run.Pairs(DBSyncKind::PassGroups);
    const TSyncInfoList* iconPairs = Run.OpenedPairs(DBSyncKind::NoteIcons);
    // An access mask refers to the users of its own database, so it is translated from the
    // source's user list to the target's. Swapping the two lists would grant access to the wrong
    // users.
    const auto mask = [&Run](quint64 Mask, bool fromFirst) {
        return quint64(MapUserMask(qint64(Mask), fromFirst ? *Run.FirstUsers : *Run.SecondUsers,
                                   fromFirst ? *Run.SecondUsers : *Run.FirstUsers));
    };
    {
        TPassEntryList first(Run.First), second(Run.Second);
        SyncFieldDefs(Run.First, Run.Second, first.Fields(), second.Fields(), fieldPairs, Run.Direction,
                      Run.DeleteItems);
        if (StatusCancelled()) return;
        NextStatusStep();
        // Taken before the rows are read, so a change saved during the run carries a later time
        // than the stamp handed to Write.
        const TDateTime stamp = TDateTime::Now();
        // A limited run narrows the first side alone. The second is read whole, since the partner
        // of a chosen entry may be any of its rows.
        if (full) first.LoadAll();
        else first.Load(Run.IDs);
        second.LoadAll();
        NextStatusStep();
        TItemKindRules rules;
        // The separator keeps the two values apart: "ab" with "c" and "a" with "bc" would
        // otherwise both give the key "abc".
        rules.MatchKey = [](TVexaItem& item, bool) {
            auto& e = static_cast<TPassEntry&>(item);
            return e.GetFieldByID(801) + u'\x1f' + e.GetFieldByID(802);
        };
        rules.Same = [](TVexaItem& s, TVexaItem& f) {
            return SamePassEntry(static_cast<TPassEntry&>(s), static_cast<TPassEntry&>(f));
        };
        // A read-only target is refused before anything in it changes. The qualified Assign copies
        // the base class part alone; field values, access and icon follow one by one because their
        // ids and masks have to be mapped. toSecond also says that the source ids are the first
        // database's.
        rules.Copy = [&](TVexaItem& source, TVexaItem& target, bool toSecond) {
            auto& s = static_cast<TPassEntry&>(source);
            auto& t = static_cast<TPassEntry&>(target);
            if (t.GetReadOnly()) return false;
            t.TVexaItem::Assign(s, false);
            // Values through the field pairs, each read and written by its
            // own connection; fields without a partner stay.
            const TPassEntryFieldList& fields = s.Fields();
            // The smaller count is the bound: with 12 enabled but 10 definitions the loop stops
            // after 10, and Get stays in range.
            const qsizetype enabled = qMin<qsizetype>(fields.EnabledCount(), fields.Count());
            for (qsizetype i = 0; i < enabled; ++i) {
                const qint32 id = fields.Get(i)->idField();
                const qint64 partner = MapPairedID(id, &fieldPairs, toSecond);
                if (partner != 0) t.SetFieldByIDHTML(qint32(partner), s.GetFieldByIDHTML(id));
            }
            t.SetAccess(mask(s.Access(), toSecond));
            t.SetStatusReadOnly(s.GetStatusReadOnly());
            t.SetNotesHTML(s.GetNotesHTML());
            // -1 is kept as it is; sent through the mapping it would become 0, the same as an icon
            // without a partner.
            t.SetIconIndex(s.IconIndex() == -1 ? -1 : MappedIcon(s.IconIndex(), iconPairs, toSecond));
            t.SetCreated(s.Created());
            t.SetLastChanged(s.LastChanged());
            return true;
        };
        rules.Create = [](TVexaItemList& target, TVexaItem&) -> TVexaItem* {
            return static_cast<TPassEntryList&>(target).AddNew();
        };
        rules.Store = [](TVexaItemList& list, bool) { static_cast<TPassEntryList&>(list).Store(true); };
        rules.CountedType = int(itPassEntry);
        TItemKindSync sync(Run, entryPairs, first, second, std::move(rules));
        if (!sync.PairLists() || !sync.Reconcile()) return;
        sync.Write(stamp);
    }
    SyncAttachments(Run.First, Run.Second, itPassEntry, entryPairs, Run.Direction, Run.DeleteItems, Run.SyncType,
                    nullptr);
    if (StatusCancelled()) return;
    NextStatusStep();
    {
        TPassGroupList first(Run.First), second(Run.Second);
        const TDateTime stamp = TDateTime::Now();
        if (full) first.LoadAll();
        else first.Load(Run.IDs);
        // The copy looks up a group's parent in groupPairs, so the order in which groups are
        // handled matters; both lists are put in level order before pairing starts.
        first.SortByLevel(false);
        second.LoadAll();
        second.SortByLevel(false);
        TItemKindRules rules;
        rules.MatchKey = [](TVexaItem& item, bool) { return static_cast<TPassGroup&>(item).Title(); };
        rules.Same = [](TVexaItem& s, TVexaItem& f) {
            return static_cast<TPassGroup&>(s).Title() == static_cast<TPassGroup&>(f).Title();
        };
        rules.Copy = [&](TVexaItem& source, TVexaItem& target, bool toSecond) {
            auto& s = static_cast<TPassGroup&>(source);
            auto& t = static_cast<TPassGroup&>(target);
            if (t.GetReadOnly()) return false;
            t.SetTitle(s.Title());
            t.SetIconIndex(MappedIcon(s.IconIndex(), iconPairs, toSecond));
            t.SetExpanded(s.Expanded());
            t.SetAccess(mask(s.Access(), toSecond));
            // 0 means no parent and needs no lookup. A parent without a partner gives 0 as well,
            // so the group then has no parent in the target.
            t.SetidParent(s.idParent() == 0 ? 0 : MapPairedID(s.idParent(), &groupPairs, toSecond));
            // Members without a partner are left out: with 3 paired to 13, 9 to 19 and 5 unpaired,
            // the members 3, 5 and 9 become 13 and 19.
            QStringList members;
            for (const QString& id : s.GetPassEntries()) {
                const qint64 partner = MapPairedID(id.toLongLong(), &entryPairs, toSecond);
                if (partner != 0) members << QString::number(partner);
            }
            // Written with the group inside the kind's transaction.
            t.GetPassEntries();
            // The loop walks a copy of the member list, because DeletePassEntry changes the list
            // itself. The target ends up with the mapped members and none of its former ones.
            for (const QString& id : QStringList(t.GetPassEntries())) t.DeletePassEntry(id);
            for (const QString& id : members) t.AddPassEntry(id);
            t.SetStatusReadOnly(s.GetStatusReadOnly());
            t.SetCreated(s.Created());
            t.SetLastChanged(s.LastChanged());
            return true;
        };
        rules.Create = [](TVexaItemList& target, TVexaItem&) -> TVexaItem* {
            return static_cast<TPassGroupList&>(target).AddNew();
        };
        rules.Store = [](TVexaItemList& list, bool) {
            auto& groups = static_cast<TPassGroupList&>(list);
            groups.Store(true);
            // The members after their group's row.
            for (qsizetype i = 0; i < groups.Count(); ++i)
                if (groups.Get(i)->PassEntriesModified()) groups.Get(i)->StorePassEntries(true);
        };
        TItemKindSync sync(Run, groupPairs, first, second, std::move(rules));
        if (!sync.PairLists() || !sync.Reconcile()) return;
        sync.Write(stamp);
    }
    SyncAttachments(Run.First, Run.Second, itPassGroup, groupPairs, Run.Direction, Run.DeleteItems, Run.SyncType,
                    nullptr);
    if (StatusCancelled()) return;
    SyncViewLayout(Run.First, Run.Second, EntriesView, &fieldPairs, &groupPairs, &entryPairs, Run.Direction);
    SyncViewLayout(Run.First, Run.Second, GroupsView, nullptr, nullptr, &groupPairs, Run.Direction);
}
