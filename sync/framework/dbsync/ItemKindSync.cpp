/*
 * Reconciles two loaded lists of one item kind in three calls that must come in this order:
 * PairLists, Reconcile, Write. PairLists sorts the pair rows into bound pairs, deletions and rows
 * to drop; Reconcile copies, matches and creates items; Write stores both lists and then the pair
 * rows. The steps share FPartner and FRowOf for bound items, FOut for items the run must leave
 * alone and FDirty for whether there is anything to store. Rows are kept by index in FRowOf and
 * FDropRows, so no row is removed before Write.
 */
#include "sync/framework/dbsync/ItemKindSync.h"

#include "core/db/DB.h"
#include "core/items/ItemOperations.h"
#include "core/items/SyncInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/PairList.h"

#include <QHash>
#include <QStringList>

namespace {

// Ids 4 and 9 give "4,9". An empty vector gives an empty list, which Write avoids passing on by
// testing first.
QString JoinItemIDs(const std::vector<qint64>& IDs) {
    QStringList parts;
    parts.reserve(qsizetype(IDs.size()));
    for (const qint64 id : IDs) parts << QString::number(id);
    return parts.join(u',');
}

} // namespace

// Keeps references to the run, the pair list and both item lists, so all four must outlive this
// object.
TItemKindSync::TItemKindSync(TDBSyncRun& Run, TSyncInfoList& Pairs, TVexaItemList& FirstList,
                             TVexaItemList& SecondList, TItemKindRules Rules)
    : FRun(Run), FPairs(Pairs), FFirst(FirstList), FSecond(SecondList), FRules(std::move(Rules)) {
    // The lists are read by now: their stamps are the ones the copies go by.
    FFirstStamps.Keep(FFirst);
    FSecondStamps.Keep(FSecond);
}

// Looks up by address, so Item must be the object held by one of the two lists; a copy of it has
// no partner here.
TVexaItem* TItemKindSync::Partner(const TVexaItem& Item) const {
    const auto it = FPartner.find(&Item);
    return it == FPartner.end() ? nullptr : it->second;
}

// An item with access mask 0 is held back when the ExportPrivate setting is off. PairLists reads
// that setting, so this answers true for everything before it has run.
bool TItemKindSync::Exportable(const TVexaItem& Item) const {
    return FExportPrivate || Item.Access() != 0;
}

bool TItemKindSync::PairLists() {
    FExportPrivate = Settings::Options::ExportPrivate.Get();
    const quint8 dir = FRun.Direction;
    // A limited run loads only the listed first items: a row whose first
    // item is merely not loaded is outside the run, not a deletion.
    QSet<qint64> outsideRun;
    if (!FRun.IDs.isEmpty()) {
        QList<qint64> unloaded;
        for (qsizetype r = 0; r < FPairs.Count(); ++r)
            if (!FFirst.FindItem(FPairs.Get(r)->idLocalRecord())) unloaded << FPairs.Get(r)->idLocalRecord();
        // Ids missing from the answer are not in outsideRun, so their rows go on below as
        // deletions.
        if (!unloaded.isEmpty()) outsideRun = ExistingItemIDs(FFirst.DB(), FFirst.ItemType(), unloaded);
    }
    std::unordered_set<qint64> seenFirst, seenSecond;
    const qsizetype rows = FPairs.Count();
    // Going backwards makes the first row seen the last one stored: with (5, 8) at row 0 and (5,
    // 9) at row 3, row 3 is kept and row 0 dropped.
    for (qsizetype r = rows - 1; r >= 0; --r) {
        if (KindItemDone(rows - r, rows)) return false;
        // The test stops at a repeated first id, so the second id of such a row is not recorded
        // and an earlier row can still claim it.
        const TSyncInfo& row = *FPairs.Get(r);
        // Of duplicate rows the last one counts.
        if (!seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            FDropRows.push_back(r);
            continue;
        }
        TVexaItem* f = FFirst.FindItem(row.idLocalRecord());
        TVexaItem* s = FSecond.FindItem(row.idRecord());
        if (f && FOut.count(f)) f = nullptr;
        if (s && FOut.count(s)) s = nullptr;
        // The row stays and its second item goes to FOut; otherwise Reconcile would take that item
        // for an unpaired one and delete it or create it again.
        if (!f && outsideRun.contains(row.idLocalRecord())) {
            if (s) FOut.insert(s);
            continue;
        }
        // Both items lead to the row and to each other, so Reconcile can start from the second
        // item alone.
        if (f && s) {
            FPartner[f] = s;
            FPartner[s] = f;
            FRowOf[f] = r;
            FRowOf[s] = r;
            continue;
        }
        // One partner is gone, or both. A private survivor keeps its row and is taken out, so its
        // deletion is not carried; with both gone there is no survivor and the row is just
        // dropped.
        TVexaItem* survivor = f ? f : s;
        if (survivor && !Exportable(*survivor)) {
            FOut.insert(survivor);
            continue;
        }
        // The first item is gone and the run goes to the second: the survivor is deleted when the
        // run deletes, and otherwise stays but is not copied back. When the run does not go to the
        // second, it is not taken out, so Reconcile treats it as unpaired and may match it or
        // create it in the first again.
        if (s && DBSyncDirection::ToSecond(dir)) {
            if (FRun.DeleteItems) FDeleteSecond.push_back(s->idItem());
            FOut.insert(s);
        }
        if (f && DBSyncDirection::ToFirst(dir)) {
            if (FRun.DeleteItems) FDeleteFirst.push_back(f->idItem());
            FOut.insert(f);
        }
        FDropRows.push_back(r);
    }
    // Rows to drop are reason enough to write, even when no item is copied or deleted.
    FDirty = !FDropRows.empty() || !FDeleteFirst.empty() || !FDeleteSecond.empty();
    return true;
}

// The range test keeps a CountedType of -1, or one past the table, from indexing the counters.
void TItemKindSync::CountSkipped() {
    if (FRules.CountedType >= 0 && FRules.CountedType < DBSyncCounterCount) ++SyncSkippedCounts()[FRules.CountedType];
}

// The two items are given by side, not by role; Way decides which one is the source. Row is null
// for an item just created, whose row already got its link mark when it was added.
void TItemKindSync::CopyWay(int Way, TVexaItem& FirstItem, TVexaItem& SecondItem, TSyncInfo* Row) {
    const bool toSecond = Way == int(TCopyWay::FirstToSecond);
    TVexaItem& source = toSecond ? FirstItem : SecondItem;
    TVexaItem& target = toSecond ? SecondItem : FirstItem;
    // A refused copy counts as skipped and leaves the row unmarked and unchanged.
    if (!FRules.Copy(source, target, toSecond)) {
        CountSkipped();
        return;
    }
    FDirty = true;
    (toSecond ? FRun.CopiedToSecond : FRun.CopiedToFirst) << QString::number(source.idItem());
    // The outcome is kept with the copy, so that KeepPairsOfLeftOut takes back just what was
    // counted here.
    const bool counted = FRules.CountedType >= 0 && FRules.CountedType < DBSyncCounterCount &&
                         (!FRules.Counts || FRules.Counts(source));
    if (counted) ++SyncCopiedCounts()[FRules.CountedType];
    FCopies.push_back({&target, Row, source.idItem(), toSecond, counted});
    if (Row) {
        if (FRules.MarksLinks) Row->SetHash(toSecond ? LinksPending::ToSecond : LinksPending::ToFirst);
        Row->Changed = true;
    }
}

// Needs the results of PairLists. Deletions are only collected here, for Write to carry out.
bool TItemKindSync::Reconcile() {
    const quint8 dir = FRun.Direction;
    const bool full = FRun.IDs.isEmpty();
    // The unpaired first items by match key; the search from the end of the
    // list takes the last one of a key.
    std::vector<TVexaItem*> unpaired;
    QHash<QString, std::vector<size_t>> byKey;
    for (qsizetype i = 0; i < FFirst.Count(); ++i) {
        TVexaItem* f = FFirst.Get(i);
        if (FPartner.count(f) || FOut.count(f)) continue;
        // An item with a null key still enters unpaired: it cannot match, but it can be deleted or
        // created on the other side.
        const QString key = FRules.MatchKey(*f, true);
        if (!key.isNull()) byKey[key].push_back(unpaired.size());
        unpaired.push_back(f);
    }
    // Runs parallel to unpaired, whose indexes byKey holds. Both are filled before any item is
    // created, so first items made in the loop below are not visited again.
    std::vector<bool> taken(unpaired.size(), false);
    NextStatusStep();
    const qsizetype count = FSecond.Count();
    for (qsizetype i = 0; i < count; ++i) {
        if (KindItemDone(i + 1, count)) return false;
        TVexaItem& s = *FSecond.Get(i);
        if (FOut.count(&s)) continue;
        const auto bound = FRowOf.find(&s);
        if (bound != FRowOf.end()) {
            TSyncInfo& row = *FPairs.Get(bound->second);
            TVexaItem& f = *FPartner.at(&s);
            // A pair with a private item on either side stays bound, without a copy and without
            // being counted.
            if (!Exportable(f) || !Exportable(s)) continue;
            const TCopyWay way = PairedCopyWay(dir, row.LastChanged, f.LastChanged(), s.LastChanged());
            if (way == TCopyWay::None) CountSkipped();
            else CopyWay(int(way), f, s, &row);
            continue;
        }
        TVexaItem* match = nullptr;
        const QString key = FRules.MatchKey(s, false);
        if (!key.isNull()) {
            auto it = byKey.find(key);
            if (it != byKey.end()) {
                std::vector<size_t>& list = *it;
                for (auto at = list.rbegin(); at != list.rend(); ++at) {
                    if (taken[*at] || !FRules.Same(s, *unpaired[*at])) continue;
                    taken[*at] = true;
                    match = unpaired[*at];
                    // A reverse iterator's base lies one past its element, so the next one's base
                    // is the element itself: in {0, 3, 7} with at on 7, this erases 7. The erase
                    // invalidates at, hence the break.
                    list.erase(std::next(at).base());
                    break;
                }
            }
        }
        if (match) {
            FDirty = true;
            const qsizetype r = FPairs.Add(s.idItem(), match->idItem(), QString(), QString());
            FPartner[match] = &s;
            FPartner[&s] = match;
            if (FRules.MarksLinks) FPairs.Get(r)->SetHash(LinksPending::OfMatch(dir));
            // A private item may be matched and get its row, but its contents do not travel.
            if (Exportable(*match) && Exportable(s)) {
                const TCopyWay way = MatchedCopyWay(dir, match->LastChanged(), s.LastChanged());
                if (way == TCopyWay::None) CountSkipped();
                else CopyWay(int(way), *match, s, FPairs.Get(r));
            }
            continue;
        }
        if (!Exportable(s)) continue;
        // Unpaired items are deleted only in a one way run. Both ways they count as new and are
        // created on the other side.
        if (FRun.DeleteItems && dir == DBSyncDirection::FirstToSecond) {
            // A limited run knows only its own items: the rest is not deleted.
            if (full) FDeleteSecond.push_back(s.idItem());
            FDirty = true;
        } else if (DBSyncDirection::ToFirst(dir)) {
            TVexaItem* n = FRules.Create(FFirst, s);
            // Without a new item there must be no partner and no row either.
            if (!n) continue;
            FDirty = true;
            FPartner[n] = &s;
            FPartner[&s] = n;
            // The link mark is given here because CopyWay gets no row for a new item.
            FPairs.Add(s.idItem(), n->idItem(), FRules.MarksLinks ? LinksPending::ToFirst : LinksPending::None,
                       QString(), QString());
            CopyWay(int(TCopyWay::SecondToFirst), *n, s, nullptr);
        }
    }
    NextStatusStep();
    const qsizetype left = qsizetype(unpaired.size());
    for (qsizetype i = 0; i < left; ++i) {
        if (KindItemDone(i + 1, left)) return false;
        if (taken[size_t(i)]) continue;
        TVexaItem& f = *unpaired[size_t(i)];
        if (!Exportable(f)) continue;
        // The mirror of the loop above: what only the first has is deleted when the second is the
        // source.
        if (FRun.DeleteItems && dir == DBSyncDirection::SecondToFirst) {
            if (full) FDeleteFirst.push_back(f.idItem());
            FDirty = true;
        } else if (DBSyncDirection::ToSecond(dir)) {
            TVexaItem* n = FRules.Create(FSecond, f);
            if (!n) continue;
            FDirty = true;
            FPartner[n] = &f;
            FPartner[&f] = n;
            FPairs.Add(n->idItem(), f.idItem(), FRules.MarksLinks ? LinksPending::ToSecond : LinksPending::None,
                       QString(), QString());
            CopyWay(int(TCopyWay::FirstToSecond), f, *n, nullptr);
        }
    }
    // Catches a cancel that came after the last item was reported.
    return !StatusCancelled();
}

// Call only after Reconcile returned true. An exception on the way leaves through tx, which rolls
// back what is not yet committed.
void TItemKindSync::Write(TDateTime Stamp) {
    NextStatusStep();
    // Nothing copied, made, deleted or re-paired: both files stay as they are.
    if (!FDirty) return;
    TKindTransactions tx(FRun.First, FRun.Second, FPairs.DB());
    const auto write = [&](TDB& db) {
        // The side is told by the address of the database object, so db must be one of the two
        // references tx was built from.
        const bool isFirst = &db == &FRun.First;
        TVexaItemList& list = isFirst ? FFirst : FSecond;
        const std::vector<qint64>& doomed = isFirst ? FDeleteFirst : FDeleteSecond;
        if (!doomed.empty()) list.DeleteItems(JoinItemIDs(doomed), true, true);
        // Must come between opening the transaction and Store: the check then sees the state that
        // the store would overwrite.
        LeaveOutEdited(list, isFirst);
        FRules.Store(list, isFirst);
        if (FRules.Extras) FRules.Extras(db, isFirst);
    };
    write(tx.OtherSide());
    tx.CommitOther();
    write(tx.PairsSide());
    // Has to wait until both sides were written, since each side finds its own edited targets
    // there, and has to come before the pair rows are stored.
    KeepPairsOfLeftOut();
    TPairMarks marks;
    for (const qsizetype r : FDropRows) marks.Mark(r);
    marks.DeleteRows(FPairs);
    FPairs.Store(false, true, Stamp);
    tx.CommitPairs();
}

// Compares the stamps only if a copy landed in List. A copy to the second has ToSecond true, so it
// matches the call with FirstSide false.
void TItemKindSync::LeaveOutEdited(TVexaItemList& List, bool FirstSide) {
    bool copiedHere = false;
    for (const TCopied& c : FCopies)
        if (c.ToSecond != FirstSide) copiedHere = true;
    if (!copiedHere) return;
    (FirstSide ? FFirstStamps : FSecondStamps).LeaveOutEdited(List);
}

// Undoes the bookkeeping of CopyWay for the copies whose targets LeaveOutEdited took out:
// counters, link mark, row and the run's lists of copied ids.
void TItemKindSync::KeepPairsOfLeftOut() {
    QSet<QString> leftToSecond, leftToFirst;
    for (const TCopied& c : FCopies) {
        const TLoadedStamps& stamps = c.ToSecond ? FSecondStamps : FFirstStamps;
        if (!stamps.LeftOut(c.Target->idItem())) continue;
        (c.ToSecond ? leftToSecond : leftToFirst).insert(QString::number(c.SourceID));
        // The item moves from copied to skipped, so the sum of both counters stays the same.
        if (c.Counted) {
            --SyncCopiedCounts()[FRules.CountedType];
            ++SyncSkippedCounts()[FRules.CountedType];
        }
        if (!c.Row) continue;
        // Nothing was carried: the links of the item stay as they are too.
        if (FRules.MarksLinks) c.Row->SetHash(LinksPending::None);
        TLoadedStamps::KeepPairOfEdited(FPairs, *c.Row);
    }
    // The run's lists hold source ids as text, so the ids to remove are gathered in the same form,
    // one set per direction.
    const auto drop = [](QStringList& IDs, const QSet<QString>& Left) {
        if (!Left.isEmpty()) IDs.removeIf([&](const QString& ID) { return Left.contains(ID); });
    };
    drop(FRun.CopiedToSecond, leftToSecond);
    drop(FRun.CopiedToFirst, leftToFirst);
}
