/*
 * Brings a list of local items and a list of remote entries into step by means of pairs, each
 * tying a local identifier to a remote key. A pass loads the three lists, prunes pairs that lost a
 * side, walks the entries to match, copy or note conflicts, pushes the local items still unpaired,
 * and stores. FKind supplies the callbacks and flags that steer this, TSide the operations on the
 * local list. Pairs whose data waits for the batch sit in FSent and are stored after its result is
 * known. The run owns the passes, gathers their conflicts and applies the answers later through
 * the passes' own copy methods.
 */
#pragma once
// The template bodies of ReconcilePass.h (included from there only).

#include "core/db/WriteTransaction.h"
#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Status.h"

#include <algorithm>
#include <variant>

namespace Reconcile {

template <class TEntry, class TRecord, class TSide>
TReconcilePass<TEntry, TRecord, TSide>::TReconcilePass(TReconcileRun<TEntry, TRecord, TSide>& Run, TKind Kind,
                                                TLocalList& Local, TSyncInfoList& Pairs)
    : FRun(Run), FKind(std::move(Kind)), FLocal(Local), FPairs(Pairs) {}

template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::Write(const QString& Line) const {
    if (FKind.LogLine)
        FKind.LogLine(Line);
    else
        Log(Line);
}

// An empty label turns the line off, and a zero identifier is left out. Label "Del" with 5 and 9
// gives "Del 5  9"; with 0 and 9 it gives "Del  9".
template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::LogAction(const QString& Label, qint64 Local, qint64 Remote) const {
    if (Label.isEmpty()) return;
    QString line = Label;
    if (Local) line += QLatin1Char(' ') + QString::number(Local);
    if (Remote) line += QStringLiteral("  ") + QString::number(Remote);
    Write(line);
}

// A kind's FormatAction replaces the label completely, and an empty result from it mutes the line.
// Remote may be null, as it is for creations that have no entry yet, so a formatter has to cope
// with that.
template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::Act(TAction Action, const QString& Label, qint64 Local, const TEntry* Remote,
                                          qint64 Key) const {
    if (!FKind.FormatAction) {
        LogAction(Label, Local, Key);
        return;
    }
    const QString line = FKind.FormatAction(Action, Local, Remote, Key);
    if (!line.isEmpty()) Write(line);
}

// The number is appended directly, so the text has to bring its own separator.
template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::LogCount(const QString& Text, qsizetype Count) const {
    if (!Text.isEmpty()) Write(Text + QString::number(Count));
}

// The set serves to test addresses gathered earlier against the list after a deletion. Some of
// those items may be freed by then, so they are compared by address and not dereferenced.
template <class TEntry, class TRecord, class TSide>
QSet<const typename TSide::TItem*> TReconcilePass<TEntry, TRecord, TSide>::LiveItems() const {
    QSet<const TLocalItem*> live;
    live.reserve(TSide::Count(FLocal));
    for (qsizetype i = 0; i < TSide::Count(FLocal); ++i) live.insert(TSide::Get(FLocal, i));
    return live;
}

template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::RemoveLocal(TLocalItem& Item) {
    if (FKind.DeleteLocal) {
        // The callback runs while the item is still in the list, and the reference has to stay
        // valid through it, because Remove takes it next.
        FKind.DeleteLocal(Item);
        TSide::Remove(FLocal, Item);
    } else
        TSide::Delete(FLocal, Item, FKind.OneTransaction);
}

// Called when both sides hold the same content: after a match, a successful copy, or a walk that
// found nothing to do. Conflicts and failed copies don't get here, nor do creations without an
// entry to hand over.
template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::Agreed(TSyncInfo& Pair, TLocalItem& Local, TEntry& Remote) {
    if (FKind.PairEntry) FKind.PairEntry(Pair, Local, Remote);
}

// WriteRemote writes at once and may fail, while ToRemote only fills the entry for a later batch
// and counts as success here. On false the callers leave the pair unmarked, so the difference is
// still there for the next run.
template <class TEntry, class TRecord, class TSide>
bool TReconcilePass<TEntry, TRecord, TSide>::SendToServer(TLocalItem& Item, TEntry& Entry) {
    if (FKind.WriteRemote) return FKind.WriteRemote(Item, Entry);
    if (FKind.ToRemote) FKind.ToRemote(Item, Entry);
    return true;
}

// False tells the caller to stop. Stop is asked first and works without progress reporting; the
// status cancel is noticed only when ReportProgress is set.
template <class TEntry, class TRecord, class TSide>
bool TReconcilePass<TEntry, TRecord, TSide>::Progress(qsizetype Pos, qsizetype Max, int Step) const {
    if (FKind.Stop && FKind.Stop(Step)) return false;
    if (!FKind.ReportProgress) return true;
    SetStatusPos(int(Pos), int(Max));
    return !StatusCancelled();
}

template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::Written(TSyncInfo& Pair, TLocalItem& Local) {
    if (FKind.PairWritten) FKind.PairWritten(Pair, Local);
}

// Decides when the pair may be stored. In FSent it is held back until the batch result is known;
// otherwise it goes out with the local items, and FWritten merely remembers it for the check on
// edits. Both sets hold addresses, so a pair that leaves the list has to leave them too.
template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::Sent(TSyncInfo& Pair) {
    // Written at once, the server already holds it.
    if (!FKind.WriteRemote)
        FSent.insert(&Pair);
    else if (FKind.StampEditedWrites)
        FWritten.insert(&Pair);
}

template <class TEntry, class TRecord, class TSide>
bool TReconcilePass<TEntry, TRecord, TSide>::CopyFromServer(TEntry& Entry, TLocalItem& Item) {
    if (FKind.ReadRemote) return FKind.ReadRemote(Entry, Item);
    // False marks a real item that will be stored; AddConflict passes true for its scratch item.
    if (FKind.ToLocal) FKind.ToLocal(Entry, Item, false);
    return true;
}

// Looks among the given pairs for those marked new or changed whose local item was edited after
// the load, and gives them the load time as stamp. With a load at 10:00, an edit at 10:02 and a
// store at 10:05, a stamp of 10:05 would hide the edit, while 10:00 leaves it newer than the pair.
template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::StampEditedSinceLoad(const QSet<const TSyncInfo*>& Pairs,
                                                                  bool LeftOutToo) {
    QList<qint64> ids;
    for (qsizetype i = 0; i < FPairs.Count(); ++i) {
        TSyncInfo* pair = FPairs.Get(i);
        if (Pairs.contains(pair) && (pair->IsNew || pair->Changed)) ids << pair->idLocalRecord();
    }
    const QSet<qint64> edited = TSide::EditedOf(FStamps, FLocal, ids);
    for (qsizetype i = 0; i < FPairs.Count() && !edited.isEmpty(); ++i) {
        TSyncInfo* pair = FPairs.Get(i);
        if (!Pairs.contains(pair) || !(pair->IsNew || pair->Changed)) continue;
        if (!edited.contains(pair->idLocalRecord())) continue;
        // With LeftOutToo false, items kept out of the local store are skipped, since
        // LeaveOutEditedItems has already logged them and dealt with their pairs.
        if (!LeftOutToo && FStamps.LeftOut(pair->idLocalRecord())) continue;
        // What the server got is the version read; the edit made since is
        // newer and goes out next run.
        Write(FKind.EditedText + QStringLiteral(" %1").arg(pair->idLocalRecord()));
        pair->SetStoreStamp(FLoadTime);
    }
}

// Has to run before the pairs are stored, as the corrected stamp must be on the pair by then.
// Clearing the set keeps a later round, such as the conflict answers, from handling the same pairs
// again.
template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::StampEditedWritten() {
    if (FWritten.isEmpty()) return;
    StampEditedSinceLoad(FWritten, false);
    FWritten.clear();
}

// Finds a pair by its remote key and returns its row, or -1. With a PairKey callback the search
// runs from the end, so the last of several pairs with the same key wins. The false argument
// selects the remote key; CollectNew passes true to look up by local identifier.
template <class TEntry, class TRecord, class TSide>
qsizetype TReconcilePass<TEntry, TRecord, TSide>::FindPair(qint64 Key) const {
    if (!FKind.PairKey) return FPairs.IndexOfSyncInfo(Key, false);
    for (qsizetype i = FPairs.Count() - 1; i >= 0; --i)
        if (FKind.PairKey(*FPairs.Get(i)) == Key) return i;
    return -1;
}

// Returns the row of the new pair, which the callers use at once. A row number is not worth
// keeping, because later deletions shift it.
template <class TEntry, class TRecord, class TSide>
qsizetype TReconcilePass<TEntry, TRecord, TSide>::AddPair(qint64 Key, TLocalItem& Item) {
    if (FKind.AddPair) return FKind.AddPair(FPairs, Key, Item);
    return FPairs.Add(Key, TSide::ID(Item), 0, QString(), QString());
}

// Marks a pair for storing and registers it the way a copy to the server does. It does nothing
// when the item was left out as edited meanwhile, for such a pair must not claim that the item's
// current version went out.
template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::MarkSent(TSyncInfo& Pair) {
    if (FStamps.LeftOut(Pair.idLocalRecord())) return;
    Pair.Changed = true;
    Sent(Pair);
}

template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::StoreUnsent() {
    // Pairs on a connection of their own would commit before the items they
    // pair: they wait for the end of the pass then, as the sent ones do.
    if (&FPairs.DB() != &TSide::DB(FLocal)) return;
    // True holds a pair back. A sent pair stored here would record success before the server
    // answered, and a run ended in between would lose the change from sight.
    StoreHoldingBack(FPairs, [this](const TSyncInfo& Pair) { return FSent.contains(&Pair); });
}

// Finishes what had to wait for the server's answer: it deletes the pairs of remote deletions that
// went through and corrects the stamps of sent pairs whose item was edited meanwhile. It leaves
// both waiting lists empty.
template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::AfterBatch(const TBatchResult& Result) {
    for (TSyncInfo* pair : FDeletedRemote) {
        // The server still has this entry. Its pair stays, so the next run meets a pair without a
        // local item again and can repeat the deletion.
        if (Result.Failed.contains(KeyOf(*pair))) continue;
        for (qsizetype i = FPairs.Count() - 1; i >= 0; --i)
            if (FPairs.Get(i) == pair) {
                // The address leaves the set before the pair is deleted, and the row is searched
                // afresh for each pair because earlier deletions shift the rows.
                FSent.remove(pair);
                FPairs.Delete(i, false);
                break;
            }
    }
    FDeletedRemote.clear();
    if (FSent.isEmpty()) return;
    StampEditedSinceLoad(FSent, true);
    FSent.clear();
}

// Gives the pairs made by CreatePending their real remote key, which PendingKey reads from the
// handle once the batch has run. A key of 0 means nothing was created: the pair is forgotten, and
// the item counts as new again in the next run. Without a PendingKey callback that happens to all
// of them.
template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::CompletePending() {
    if (FPending.empty()) return;
    QSet<const TSyncInfo*> unstored;
    for (TSyncInfo* pair : FPending) {
        const qint64 key = FKind.PendingKey ? FKind.PendingKey(pair->PRecord) : 0;
        pair->PRecord = nullptr;
        if (key != 0)
            pair->SetidRecord(key);
        else
            unstored.insert(pair);
    }
    FPending.clear();
    for (qsizetype i = FPairs.Count() - 1; i >= 0 && !unstored.isEmpty(); --i) {
        TSyncInfo* pair = FPairs.Get(i);
        if (!unstored.remove(pair)) continue;
        // AfterBatch still goes by this set, so the address must not stay in it once the pair is
        // forgotten.
        FSent.remove(pair);
        FPairs.Forget(i);
    }
}

// Closes a batch sent for the whole run. The failed pairs are unmarked first, then stamps and
// deletions are settled, and only then are the pairs stored, so that the stored state reflects
// what the server accepted.
template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::StoreSentPairs(const TBatchResult& Result) {
    UnmarkFailed(FPairs, Result.Failed, FKind.PairKey);
    AfterBatch(Result);
    FPairs.Store(false, false);
}

// Works through steps 1 to 7 and returns true only after the store. Each stop or cancel before
// that returns false, and a transaction opened for the pass is then rolled back. What WriteRemote
// has already written to the server is outside that transaction.
template <class TEntry, class TRecord, class TSide> bool TReconcilePass<TEntry, TRecord, TSide>::Run() {
    // Whatever way the pass ends, a transaction it left open is rolled
    // back here, not by a later statement of the connection.
    struct TEnd {
        std::unique_ptr<TWriteTransaction>& Tr;
        // After a full pass this does nothing, because Store has committed and reset the
        // transaction.
        ~TEnd() { Tr.reset(); }
    } end{FTransaction};
    FCancelled = false;
    // 1. Start.
    const QString start = FKind.StartText ? *FKind.StartText : FKind.Name;
    if (!start.isEmpty()) Write(start);
    if (FKind.AfterStep) FKind.AfterStep(1);

    // 2. Load.
    FLoadTime = FKind.LoadedAt ? *FKind.LoadedAt : TDateTime::Now();
    // The load time above is taken before this reading, so an edit made while the list is being
    // read still counts as made since the load.
    if (FKind.LoadLocal) FKind.LoadLocal(FLocal);
    // The stamps are kept before the pass changes an item. They are the baseline against which the
    // store later detects edits made from elsewhere.
    TSide::Keep(FStamps, FLocal);
    LogCount(FKind.CountText, TSide::Count(FLocal));
    if (!FKind.PairsLoaded)
        FPairs.Load(FKind.PairDevice ? *FKind.PairDevice : FRun.Profile().idThreadParam(), FKind.KindKey);
    LogCount(FKind.PairCountText, FPairs.Count());
    FRemote.clear();
    if (FKind.BuildRemote) FKind.BuildRemote(FRemote);
    // An entry without an identifier has key 0: it could never be told
    // apart from another one without, so it takes no part.
    for (auto it = FRemote.begin(); it != FRemote.end();) {
        if ((*it)->ID == 0) {
            Write(FKind.Name + QStringLiteral(": remote item without identifier skipped"));
            it = FRemote.erase(it);
        } else
            ++it;
    }
    LogCount(FKind.RemoteCountText, qsizetype(FRemote.size()));
    // Opened only after the lists and the remote entries are there, so that the write transaction
    // does not span BuildRemote.
    if (FKind.OneTransaction) FTransaction = std::make_unique<TWriteTransaction>(TSide::DB(FLocal));
    if (FKind.AfterStep) FKind.AfterStep(2);
    if (FKind.Stop && FKind.Stop(2)) return false;

    // 3. Prune the pairs.
    Prune();
    if (FCancelled) return false;
    if (FKind.AfterStep) FKind.AfterStep(3);

    // 4. New local items.
    CollectNew();
    if (FKind.AfterStep) FKind.AfterStep(4);
    if (FKind.BeforeWalk) FKind.BeforeWalk(FRemote);

    // 5. The remote walk.
    const qsizetype entries = qsizetype(FRemote.size());
    for (qsizetype i = 0; i < entries; ++i) {
        TEntry* entry = FRemote[size_t(i)].get();
        if (entry) WalkEntry(*entry);
        if (!Progress(i + 1, entries, 5)) return false;
    }
    // WalkEntry goes by entries and so misses a paired item the server did not list, for example
    // one Prune left alone as unreported. The callback gets each of those with an exportable item
    // and returns true when the pair is to be stored as changed.
    if (FKind.PairedUnlisted) {
        QSet<qint64> listed;
        listed.reserve(qsizetype(FRemote.size()));
        for (const auto& e : FRemote) listed.insert(e->ID);
        for (qsizetype i = 0; i < FPairs.Count(); ++i) {
            TSyncInfo& pair = *FPairs.Get(i);
            if (listed.contains(KeyOf(pair))) continue;
            TLocalItem* item = TSide::Find(FLocal, pair.idLocalRecord());
            if (!item || !TSide::CanExport(*item)) continue;
            if (FKind.PairedUnlisted(*item, pair)) {
                pair.Changed = true;
                Written(pair, *item);
            }
        }
    }
    if (FKind.AfterStep) FKind.AfterStep(5);

    // 6. Push the new local items.
    Push();
    if (FCancelled) return false;
    if (FKind.AfterStep) FKind.AfterStep(6);

    // 7. Store.
    if (FKind.Stop && FKind.Stop(7)) return false;
    Store();
    if (FKind.AfterStep) FKind.AfterStep(7);
    return true;
}

// Settles the pairs that lack a local item, an entry or both, so that the later steps can treat
// what is unpaired as new. What it takes out of the run matters as much as what it deletes: an
// item or entry left behind without a pair is created again on the other side.
template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::Prune() {
    // The remote keys of the run, each to its last entry; the entries of
    // the keys taken out of the run go at the end.
    QHash<qint64, qsizetype> remote;
    remote.reserve(qsizetype(FRemote.size()));
    for (qsizetype i = 0; i < qsizetype(FRemote.size()); ++i) remote.insert(FRemote[size_t(i)]->ID, i);
    QSet<qint64> removed;
    // Local items dropped from the run, taken out of the list in one pass
    // at the end (a removal per item would move the list's tail each time).
    QSet<const TLocalItem*> dropped;
    const TSyncDirection dir = FRun.Profile().Direction();
    const bool deleteItems = FRun.Profile().DeleteItems();
    const bool inTr = FKind.OneTransaction;
    // With KeepForgottenPairs the row stays in the list, so its item still counts as paired in
    // CollectNew.
    const auto forget = [this](qsizetype Row) {
        if (!FKind.KeepForgottenPairs) FPairs.Forget(Row);
    };
    const qsizetype rows = FPairs.Count();
    qsizetype visited = 0;
    // Going backwards, removing row i leaves the rows still to visit at their index.
    for (qsizetype i = rows - 1; i >= 0; --i) {
        TSyncInfo* pair = FPairs.Get(i);
        const qint64 key = KeyOf(*pair);
        const qint64 localID = pair->idLocalRecord();
        const auto at = remote.constFind(key);
        // A key taken out earlier counts as having no entry, although the entry stays in FRemote
        // until the loop ends. If two pairs have key 7 and the first takes 7 out, the second is
        // handled as gone on the server. Erasing entries only at the end keeps the indexes in the
        // hash valid.
        TEntry* entry = (at != remote.cend() && !removed.contains(key)) ? FRemote[size_t(*at)].get() : nullptr;
        TLocalItem* item = TSide::Find(FLocal, localID);
        if (!entry && FKind.Unreported && FKind.Unreported(*pair)) {
            // Not in a listing of changes: unchanged there, left alone.
        } else if (!entry && !item) {
            // 3a. Gone on both sides.
            if (FKind.BothGone) FKind.BothGone(*pair);
            Act(TAction::PairDeleted, FKind.Labels.PairDeleted, localID, nullptr, key);
            FPairs.Delete(i, inTr);
        } else if (!entry) {
            // 3b. Deleted on the server.
            if (dir == sdFromVexa && FKind.KeepOneWayDeletions) {
                // The item leaves the run together with its pair. Left in the list, it would look
                // new to CollectNew and Push would create it on the server again.
                dropped.insert(item);
                forget(i);
            } else if (dir == sdFromVexa || (dir == sd2Way && FKind.KeepChangedOnRemoteGone &&
                                              LocalChanged(TSide::LastChanged(*item), pair->LastChanged))) {
                // Only the pair goes. The item stays in the list unpaired, so CollectNew can pick
                // it up and Push can bring it back to the server.
                Act(TAction::PairDeleted, FKind.Labels.PairDeleted, localID, nullptr, key);
                FPairs.Delete(i, inTr);
            } else if (TSide::CanExport(*item) && deleteItems && (!FKind.MayDeleteLocal || FKind.MayDeleteLocal(*item))) {
                // An earlier row with the same item may have put it in the set, and its address
                // must not outlast the deletion below.
                dropped.remove(item);
                Act(TAction::LocalDeleted, FKind.Labels.LocalDeleted, localID, nullptr, key);
                // The count shows whether children went too. From 10 items down to 9, only this
                // one is gone; down to 7, which is below 10 - 1, two others went with it.
                const qsizetype before = TSide::Count(FLocal);
                RemoveLocal(*item);
                // A parent took items along: the dropped ones among them
                // are gone already.
                if (TSide::Count(FLocal) < before - 1 && !dropped.isEmpty()) dropped.intersect(LiveItems());
                FPairs.Delete(i, inTr);
            } else {
                // Deleting is switched off or not allowed for this item. It is only taken out of
                // this run, since without its pair it would pass for a new item.
                dropped.insert(item);
                forget(i);
            }
        } else if (!item) {
            // 3c. Deleted locally.
            const TLocalGone rule = FKind.LocalGone ? FKind.LocalGone(*pair, *entry) : TLocalGone::Default;
            if (rule == TLocalGone::DropPair) {
                // The server keeps its copy, but the entry leaves the run, so the walk does not
                // create a local item from it.
                Act(TAction::PairDeleted, FKind.Labels.PairDeleted, localID, entry, key);
                FPairs.Delete(i, inTr);
                removed.insert(key);
            } else if (rule == TLocalGone::DropPairKeepEntry) {
                // Here the entry stays in the run without a pair, so the walk can match it with a
                // new local item or create one.
                Act(TAction::PairDeleted, FKind.Labels.PairDeleted, localID, entry, key);
                FPairs.Delete(i, inTr);
            } else if (rule == TLocalGone::ForgetPair || (dir == sdToVexa && FKind.KeepOneWayDeletions)) {
                forget(i);
                removed.insert(key);
            } else if (dir == sdToVexa) {
                // The server decides in this direction. With the pair gone and the entry kept, the
                // walk can create the local item anew.
                Act(TAction::PairDeleted, FKind.Labels.PairDeleted, localID, entry, key);
                FPairs.Delete(i, inTr);
            } else {
                if (deleteItems && Exportable(*entry)) {
                    Act(TAction::RemoteDeleted, FKind.Labels.RemoteDeleted, 0, entry, key);
                    if (FKind.DeleteRemote) FKind.DeleteRemote(*entry);
                    // Marked for the batch: the pair goes once the server
                    // deleted it, else a run ended before the batch would
                    // bring the item back as new.
                    if ((FKind.SendBatch || FKind.HoldBatch != THeldBatch::None) && !FKind.WriteRemote)
                        FDeletedRemote.push_back(pair);
                    else
                        FPairs.Delete(i, inTr);
                } else
                    forget(i);
                // The entry leaves the run whether the deletion was requested or not. With its
                // pair forgotten, the walk would otherwise bring back the item that was deleted
                // locally.
                removed.insert(key);
            }
        }
        ++visited;
        if (!Progress(visited, rows, 3)) {
            // A break instead of a return, so that the dropped items and the removed entries are
            // still taken out below. Run checks the flag afterwards.
            FCancelled = true;
            break;
        }
    }
    if (!dropped.isEmpty()) TSide::Remove(FLocal, dropped);
    // This frees the entries, including those given to DeleteRemote, so that callback has to copy
    // whatever the batch needs from them.
    if (!removed.isEmpty())
        std::erase_if(FRemote, [&](const std::unique_ptr<TEntry>& E) { return removed.contains(E->ID); });
}

// Gathers the exportable items without a pair. It must follow Prune, which deletes pairs precisely
// so that their items turn up here. Items the walk matches leave the list again, and the rest is
// what Push works on.
template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::CollectNew() {
    FNewItems.clear();
    for (qsizetype i = 0; i < TSide::Count(FLocal); ++i) {
        TLocalItem* item = TSide::Get(FLocal, i);
        if (!TSide::CanExport(*item)) continue;
        if (FPairs.IndexOfSyncInfo(TSide::ID(*item), true) >= 0) continue;
        if (FKind.TakesPart && !FKind.TakesPart(*item)) continue;
        FNewItems.push_back(item);
    }
    LogCount(FKind.NewCountText, qsizetype(FNewItems.size()));
    FNewByKey.clear();
    // The buckets keep the order of the list, so the walk finds the latest item at the end of
    // each. An item stands in both FNewItems and its bucket, and a match has to remove it from
    // both.
    if (FKind.LocalMatchKey && FKind.RemoteMatchKey)
        for (TLocalItem* item : FNewItems) FNewByKey[FKind.LocalMatchKey(*item)].push_back(item);
}

// On a failed write it returns before touching the pair, whose old stamp then still shows the
// change to the next run.
template <class TEntry, class TRecord, class TSide>
bool TReconcilePass<TEntry, TRecord, TSide>::CopyToServer(TLocalItem& Item, TEntry& Entry, TSyncInfo& Pair,
                                                   TAction Action) {
    Act(Action, FKind.Labels.ToServer, TSide::ID(Item), &Entry, Entry.ID);
    if (!SendToServer(Item, Entry)) return false;
    Pair.Changed = true;
    Sent(Pair);
    Written(Pair, Item);
    return true;
}

// Unlike CopyToServer it does not register the pair as sent. The content is already here, so the
// pair can be stored in the same transaction as the local item.
template <class TEntry, class TRecord, class TSide>
bool TReconcilePass<TEntry, TRecord, TSide>::CopyToLocal(TEntry& Entry, TLocalItem& Item, TSyncInfo& Pair,
                                                  TAction Action) {
    Act(Action, FKind.Labels.ToLocal, TSide::ID(Item), &Entry, Entry.ID);
    if (!CopyFromServer(Entry, Item)) return false;
    Pair.Changed = true;
    Written(Pair, Item);
    return true;
}

template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::AddConflict(TLocalItem& Item, TEntry& Entry) {
    TRecord record;
    TSide::SetRecordItem(record, &Item);
    record.Item2 = nullptr;
    // 0 presets the answer "to the server". ApplyConflicts reads 2 as "leave alone" and other
    // values as "to the local side".
    record.Direction = 0;
    // The remote version as a scratch item of the list: shown, never stored.
    if (FKind.NewLocal) {
        TLocalItem* scratch = FKind.NewLocal(FLocal);
        if (scratch) {
            // The guard takes the scratch item out of the list when the block is left, also by an
            // exception. The texts therefore have to be copied into the record inside the block.
            struct TScratchGuard {
                TLocalList& List;
                TLocalItem* Item;
                ~TScratchGuard() { TSide::Remove(List, *Item); }
            } guard{FLocal, scratch};
            if (FKind.ToLocal) FKind.ToLocal(Entry, *scratch, true);
            TSide::ConflictTexts(*scratch, record.Title2, record.Text2);
        }
    }
    record.LastChanged2 = FKind.RemoteModified ? FKind.RemoteModified(Entry) : TDateTime();
    if (FKind.SetRecordRemote) FKind.SetRecordRemote(record, Entry);
    Act(TAction::Conflict, FKind.Labels.Conflict, TSide::ID(Item), &Entry, Entry.ID);
    FRun.FConflicts.push_back(std::move(record));
    // Both lists grow together, so index i names the same conflict in each. The origin holds plain
    // addresses of the pass, the entry and the item. The entry belongs to the pass's FRemote,
    // which a new Run clears, so the answers have to be applied before that.
    FRun.FOrigins.push_back({this, &Entry, &Item});
}

// Handles one remote entry: an unpaired one is matched, created locally or deleted on the server,
// and a paired one is compared with the pair's stamp on both sides. The direction decides whose
// version wins, unless the kind's callbacks decide first.
template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::WalkEntry(TEntry& Entry) {
    if (!Exportable(Entry)) return;
    const TSyncDirection dir = FRun.Profile().Direction();
    const qsizetype at = FindPair(Entry.ID);
    if (at < 0) {
        // 5a. Unpaired: the latest matching new item, else a new item on
        // the side the direction allows.
        if (FKind.LocalMatchKey && FKind.RemoteMatchKey) {
            const auto bucket = FNewByKey.find(FKind.RemoteMatchKey(Entry));
            if (bucket != FNewByKey.end())
                for (auto it = bucket->rbegin(); it != bucket->rend(); ++it) {
                    TLocalItem* item = *it;
                    // The match key only narrows the search and Matches has the last word. Without
                    // that callback no item is matched, even when the keys are equal.
                    if (!FKind.Matches || !FKind.Matches(*item, Entry)) continue;
                    if (FKind.OnMatch) FKind.OnMatch(*item, Entry, dir);
                    const qsizetype row = AddPair(Entry.ID, *item);
                    // A match can itself leave something to send. The pair then waits for the
                    // batch result like any other sent pair.
                    if (FKind.MatchSent && FKind.MatchSent(*item, Entry)) Sent(*FPairs.Get(row));
                    Act(TAction::Matched, FKind.Labels.Matched, TSide::ID(*item), &Entry, Entry.ID);
                    Written(*FPairs.Get(row), *item);
                    Agreed(*FPairs.Get(row), *item, Entry);
                    // A reverse iterator's base lies one element further on, so next(it).base() is
                    // the element itself. With A, B, C and it at C, it.base() is the end and
                    // next(it).base() is C. The erasure invalidates the iterators, hence the
                    // return without another step.
                    bucket->erase(std::next(it).base());
                    // Without this, Push would send the item to the server a second time.
                    FNewItems.erase(std::find(FNewItems.begin(), FNewItems.end(), item));
                    return;
                }
        } else
        for (auto it = FNewItems.rbegin(); it != FNewItems.rend(); ++it) {
            TLocalItem* item = *it;
            if (!FKind.Matches || !FKind.Matches(*item, Entry)) continue;
            if (FKind.OnMatch) FKind.OnMatch(*item, Entry, dir);
            const qsizetype row = AddPair(Entry.ID, *item);
            if (FKind.MatchSent && FKind.MatchSent(*item, Entry)) Sent(*FPairs.Get(row));
            Act(TAction::Matched, FKind.Labels.Matched, TSide::ID(*item), &Entry, Entry.ID);
            Written(*FPairs.Get(row), *item);
            Agreed(*FPairs.Get(row), *item, Entry);
            FNewItems.erase(std::next(it).base());
            return;
        }
        if (dir == sd2Way || dir == sdToVexa) {
            TLocalItem* item = FKind.NewLocalFor ? FKind.NewLocalFor(FLocal, Entry)
                               : FKind.NewLocal ? FKind.NewLocal(FLocal)
                                                : nullptr;
            // The kind cannot create an item for this entry, so it stays unpaired.
            if (!item) return;
            Act(TAction::NewLocal, FKind.Labels.NewLocal, TSide::ID(*item), &Entry, Entry.ID);
            if (!CopyFromServer(Entry, *item)) {
                // The item may be half filled. It leaves the list without a pair, so the next run
                // meets the entry as unpaired again.
                TSide::Remove(FLocal, *item);
                return;
            }
            const qsizetype row = AddPair(Entry.ID, *item);
            Written(*FPairs.Get(row), *item);
            Agreed(*FPairs.Get(row), *item, Entry);
        } else if (FRun.Profile().DeleteItems() && FKind.DeleteUnpairedRemote) {
            // In this direction the local side decides, so an entry nobody there knows is surplus.
            // It is deleted only when both the profile and the kind allow it.
            Act(TAction::UnpairedDeleted, FKind.Labels.RemoteDeleted, 0, &Entry, Entry.ID);
            if (FKind.DeleteRemote) FKind.DeleteRemote(Entry);
        }
        return;
    }

    // 5b. Paired.
    TSyncInfo& pair = *FPairs.Get(at);
    TLocalItem* item = TSide::Find(FLocal, pair.idLocalRecord());
    if (!item || !TSide::CanExport(*item)) return;
    const TDateTime remoteTime = FKind.RemoteModified ? FKind.RemoteModified(Entry) : TDateTime();
    const bool remoteChanged =
        FKind.RemoteChangedTest ? FKind.RemoteChangedTest(Entry, pair) : RemoteChanged(remoteTime, pair.LastChanged);
    const bool localChanged = LocalChanged(TSide::LastChanged(*item), pair.LastChanged);
    bool agreed = true;
    const TChange choice = (FKind.Changed && (remoteChanged || localChanged))
                               ? FKind.Changed(*item, Entry, pair, remoteChanged, localChanged)
                               : TChange::Default;
    // Nothing is copied and the pair is not marked as changed, but agreed stays true, so PairEntry
    // is still called for the two.
    if (choice == TChange::None) {
    } else if (choice == TChange::ToServer) {
        agreed = CopyToServer(*item, Entry, pair,
                              localChanged ? TAction::LocalChangedToServer : TAction::RemoteChangedToServer);
    } else if (choice == TChange::ToLocal) {
        agreed = CopyToLocal(Entry, *item, pair, remoteChanged ? TAction::RemoteChangedToLocal : TAction::LocalChangedToLocal);
    } else if (choice == TChange::Conflict) {
        AddConflict(*item, Entry);
        agreed = false;
    } else if (remoteChanged && localChanged && dir == sd2Way) {
        // With both sides changed, LocalWins comes first, then the setting that lets the later
        // version win, and only then is the user asked.
        if (FKind.LocalWins)
            agreed = CopyToServer(*item, Entry, pair, TAction::LocalWins);
        else if (Settings::Sync::ConflictReplace.Get()) {
            // The comparison is strict, so with equal times the server's version replaces the
            // local one.
            if (TSide::LastChanged(*item).Value() > remoteTime.Value())
                agreed = CopyToServer(*item, Entry, pair, TAction::ReplaceToServer);
            else
                agreed = CopyToLocal(Entry, *item, pair, TAction::ReplaceToLocal);
        } else {
            AddConflict(*item, Entry);
            agreed = false;
        }
    } else if (remoteChanged) {
        // Changes on both sides in a one-way direction end up here as well. From the local side,
        // the server's change is overwritten with the local version; towards it, the local edit
        // gives way to the entry.
        if (dir == sdFromVexa)
            agreed = CopyToServer(*item, Entry, pair, TAction::RemoteChangedToServer);
        else
            agreed = CopyToLocal(Entry, *item, pair, TAction::RemoteChangedToLocal);
    } else if (localChanged) {
        // Only the local item changed. When the server decides, the entry is copied over it again,
        // which undoes the local edit.
        if (dir == sdToVexa)
            agreed = CopyToLocal(Entry, *item, pair, TAction::LocalChangedToLocal);
        else
            agreed = CopyToServer(*item, Entry, pair, TAction::LocalChangedToServer);
    }
    if (agreed) Agreed(pair, *item, Entry);
}

// Handles the local items that found no entry in the walk. Depending on the direction they are
// created on the server or, where the server decides, deleted locally if the profile and the kind
// allow it.
template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::Push() {
    if (FKind.MoreNew) FKind.MoreNew(FNewItems);
    LogCount(FKind.PushCountText ? *FKind.PushCountText : FKind.NewCountText, qsizetype(FNewItems.size()));
    const TSyncDirection dir = FRun.Profile().Direction();
    const bool deleteItems = FRun.Profile().DeleteItems();
    // Taken over: a deletion below frees the item the list held.
    const std::vector<TLocalItem*> items = std::move(FNewItems);
    // Clearing gives the moved-from vector a defined empty state.
    FNewItems.clear();
    const qsizetype count = qsizetype(items.size());
    // Entries brought by earlier creations of this step, still unpaired.
    std::vector<TEntry*> more;
    // Items a deletion took along (a parent its subtasks): they leave the
    // step without being touched again.
    QSet<const TLocalItem*> gone;
    for (qsizetype i = 0; i < count; ++i) {
        TLocalItem* item = items[size_t(i)];
        if (gone.contains(item)) continue;
        TEntry* matched = nullptr;
        if (!more.empty() && FKind.Matches)
            for (auto it = more.begin(); it != more.end(); ++it)
                if (FKind.Matches(*item, **it)) {
                    // Each entry is handed out once. It is taken off the list before pairing, so a
                    // second similar item cannot be paired with it too.
                    matched = *it;
                    more.erase(it);
                    break;
                }
        if (matched) {
            if (FKind.OnMatch) FKind.OnMatch(*item, *matched, dir);
            const qsizetype row = AddPair(matched->ID, *item);
            if (FKind.MatchSent && FKind.MatchSent(*item, *matched)) Sent(*FPairs.Get(row));
            Act(TAction::Matched, FKind.Labels.Matched, TSide::ID(*item), matched, matched->ID);
            Written(*FPairs.Get(row), *item);
            Agreed(*FPairs.Get(row), *item, *matched);
        } else if (dir == sd2Way || dir == sdFromVexa) {
            if (FKind.CreateRemoteEntry) {
                std::unique_ptr<TEntry> made = FKind.CreateRemoteEntry(*item);
                if (made && made->ID != 0) {
                    // The reference is taken before the move. Moving the owner into FRemote leaves
                    // the entry at its address, so the reference stays good even when the vector
                    // grows.
                    TEntry& entry = *made;
                    FRemote.push_back(std::move(made));
                    const qsizetype row = AddPair(entry.ID, *item);
                    Act(TAction::NewRemote, FKind.Labels.NewRemote, TSide::ID(*item), &entry, entry.ID);
                    Sent(*FPairs.Get(row));
                    Written(*FPairs.Get(row), *item);
                    Agreed(*FPairs.Get(row), *item, entry);
                }
                // Asked even when the creation itself returned nothing, because the request may
                // have brought other entries. They wait in the local list for a later item of this
                // step to match them, while FRemote owns them.
                if (FKind.MoreEntries) {
                    std::vector<std::unique_ptr<TEntry>> extra;
                    FKind.MoreEntries(extra);
                    for (auto& e : extra) {
                        if (!e || e->ID == 0) continue;
                        more.push_back(e.get());
                        FRemote.push_back(std::move(e));
                    }
                }
            } else if (FKind.CreatePending) {
                if (void* handle = FKind.CreatePending(*item)) {
                    // The server has given no key yet, so the pair starts with 0 and carries the
                    // handle until CompletePending replaces it. FPending and FSent keep the pair's
                    // address, which has to survive further additions to the list.
                    TSyncInfo& pair = *FPairs.Get(FPairs.Add(0, TSide::ID(*item), 0, QString(), QString()));
                    pair.PRecord = handle;
                    FPending.push_back(&pair);
                    Act(TAction::NewRemote, FKind.Labels.NewRemote, TSide::ID(*item), nullptr, 0);
                    Sent(pair);
                    Written(pair, *item);
                }
            } else if (FKind.CreateRemote) {
                const qint64 key = FKind.CreateRemote(*item);
                // Nothing made (the remote side cannot hold the item): no
                // pair, else the next run reads it as deleted there.
                if (key != 0) {
                    const qsizetype row = AddPair(key, *item);
                    Act(TAction::NewRemote, FKind.Labels.NewRemote, TSide::ID(*item), nullptr, key);
                    Sent(*FPairs.Get(row));
                    Written(*FPairs.Get(row), *item);
                }
            }
        } else if (deleteItems && (!FKind.MayDeleteLocal || FKind.MayDeleteLocal(*item))) {
            Act(TAction::NewDeleted, FKind.Labels.LocalDeleted, TSide::ID(*item), nullptr, 0);
            const qsizetype before = TSide::Count(FLocal);
            RemoveLocal(*item);
            // More than one item fewer means that others went along. Only the items after i are
            // still to come, so only they are checked, by address, as they may already be freed.
            if (TSide::Count(FLocal) < before - 1) {
                const QSet<const TLocalItem*> live = LiveItems();
                for (qsizetype k = i + 1; k < count; ++k)
                    if (!live.contains(items[size_t(k)])) gone.insert(items[size_t(k)]);
            }
        }
        if (!Progress(i + 1, count, 6)) {
            FCancelled = true;
            return;
        }
    }
}

template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::StoreLocalItems() {
    // A new item of a kind with short identifiers (calendars, lists, note
    // trees, mail folders) finds the one it drew taken at its insert now
    // and then and draws another: its pair must follow, else the next run
    // takes the item for gone and deletes the server's copy.
    std::vector<std::pair<TSyncInfo*, TLocalItem*>> made;
    for (qsizetype i = 0; i < FPairs.Count(); ++i) {
        TSyncInfo* pair = FPairs.Get(i);
        if (!pair->IsNew || pair->idLocalRecord() >= (qint64(1) << 32)) continue;
        // Collected before the store, while the old identifier still finds the item and the
        // modified mark still shows that it will be written. The item's address then leads to the
        // identifier it ended up with.
        if (TLocalItem* item = TSide::Find(FLocal, pair->idLocalRecord()); item && TSide::Modified(*item))
            made.emplace_back(pair, item);
    }
    if (FKind.StoreLocal)
        FKind.StoreLocal(FLocal);
    else
        TSide::Store(FLocal);
    for (const auto& [pair, item] : made)
        if (TSide::ID(*item) != pair->idLocalRecord()) pair->SetidLocalRecord(TSide::ID(*item));
}

// Takes items edited elsewhere since the load out of the coming store, so that the run does not
// write its older copy over the edit. It must run before the items are stored. Their pairs are
// adjusted only if this run changed or added them.
template <class TEntry, class TRecord, class TSide>
void TReconcilePass<TEntry, TRecord, TSide>::LeaveOutEditedItems() {
    const auto edited = TSide::LeaveOutEdited(FStamps, FLocal);
    if (edited.isEmpty()) return;
    if (FKind.EditedMeanwhile) FKind.EditedMeanwhile(edited);
    for (qsizetype i = 0; i < FPairs.Count(); ++i) {
        TSyncInfo& pair = *FPairs.Get(i);
        if (!FStamps.LeftOut(pair.idLocalRecord()) || !(pair.Changed || pair.IsNew)) continue;
        Write(FKind.EditedText + QStringLiteral(" %1").arg(pair.idLocalRecord()));
        TLoadedStamps::KeepPairOfEdited(FPairs, pair);
    }
}

// Writes in an order that survives an interruption: local items with the pairs that need no
// answer, then the batch, then the pairs of what was sent. A run ended in between leaves sent
// pairs unstored and does not record as done what the server may not have.
template <class TEntry, class TRecord, class TSide> void TReconcilePass<TEntry, TRecord, TSide>::Store() {
    if (!FKind.StoreText.isEmpty()) Write(FKind.StoreText);
    LeaveOutEditedItems();
    // The items this run stores: their new stamps are the run's own.
    QList<qint64> stored;
    // Noted before the store, while the modified marks still tell which items it is going to
    // write.
    for (qsizetype i = 0; i < TSide::Count(FLocal); ++i)
        if (TSide::Modified(*TSide::Get(FLocal, i))) stored << TSide::ID(*TSide::Get(FLocal, i));
    {
        // The local items and the pairs of what came from the server in one
        // transaction: a run ended after it finds them paired, not new.
        TWriteTransaction local(TSide::DB(FLocal));
        StoreLocalItems();
        // The stamps have to be corrected before StoreUnsent writes these pairs.
        StampEditedWritten();
        StoreUnsent();
        local.Commit();
    }
    // Committed before anything is sent, so a slow batch does not keep the transaction open and a
    // failed one does not undo the local items.
    if (FTransaction) {
        FTransaction->Commit();
        FTransaction.reset();
    }
    // Without fresh stamps for the items just written, later checks for edits, in AfterBatch or
    // when answers are applied, would take the run's own writes for someone else's.
    TSide::Reread(FStamps, FLocal, stored);
    if (FKind.HoldBatch == THeldBatch::Caller) {
        // The caller sends the batch and finishes the pairs after it: the
        // pairs of the deletions stay as stored, for it to delete.
        FDeletedRemote.clear();
        // With an empty result and no deletions left, this only corrects the stamps of sent pairs
        // edited meanwhile and empties FSent.
        AfterBatch({});
        Write(FKind.Name + QStringLiteral(" OK"));
        return;
    }
    StorePointForTesting(1, FKind.Name);
    // FSent and FDeletedRemote stay filled here; StoreSentPairs works them off after the common
    // batch.
    if (FKind.HoldBatch == THeldBatch::Run) {
        // The batch and the pairs it carries wait for the run's SendHeld.
        Write(FKind.Name + QStringLiteral(" OK"));
        return;
    }
    if (!FKind.BatchText.isEmpty()) Write(FKind.BatchText);
    TBatchResult result;
    if (FKind.SendBatch) result = FKind.SendBatch();
    if (result.Ok() && !FKind.BatchText.isEmpty()) Write(FKind.BatchText + QStringLiteral(" OK"));
    StorePointForTesting(2, FKind.Name);
    // The server's keys have to come first: UnmarkFailed goes by key, and a pending pair has key 0
    // until now.
    CompletePending();
    // The pairs of the requests that went are kept even when others failed:
    // else each of those items looks changed on both sides next run.
    UnmarkFailed(FPairs, result.Failed, FKind.PairKey);
    AfterBatch(result);
    if (FKind.StorePairs)
        FKind.StorePairs(FPairs);
    else
        FPairs.Store(FKind.ReportProgress, false);
    // Thrown only after the pairs are stored, so the requests that succeeded are remembered
    // despite the error.
    if (!result.Ok()) throw EVexaError(result.Error);
    Write(FKind.Name + QStringLiteral(" OK"));
}

// Each pass is held by its own pointer, so the returned reference stays valid when more passes are
// added.
template <class TEntry, class TRecord, class TSide>
typename TReconcileRun<TEntry, TRecord, TSide>::TPass&
TReconcileRun<TEntry, TRecord, TSide>::Pass(typename TPass::TKind Kind, TLocalList& Local, TSyncInfoList& Pairs) {
    FPasses.push_back(std::make_unique<TPass>(*this, std::move(Kind), Local, Pairs));
    return *FPasses.back();
}

// Shows the collected conflicts and carries out the answers. It returns true when at least one was
// applied. With no conflicts or without confirmation it returns false before storing or sending
// anything, which SendHeld depends on.
template <class TEntry, class TRecord, class TSide>
bool TReconcileRun<TEntry, TRecord, TSide>::ApplyConflicts(const TAskConflicts& Ask,
                                                    const std::function<TBatchResult()>& SendBatch) {
    if (FConflicts.empty()) return false;
    std::vector<::TSyncItems> shown;
    shown.reserve(FConflicts.size());
    // The callback gets copies of the base part only, and just the chosen direction is taken back.
    // The check against shown.size() covers a callback that shortens the list.
    for (const TRecord& record : FConflicts) shown.push_back(static_cast<const ::TSyncItems&>(record));
    const bool confirmed = Ask && Ask(shown);
    for (size_t i = 0; i < FConflicts.size() && i < shown.size(); ++i) FConflicts[i].Direction = shown[i].Direction;
    if (!confirmed) return false;

    // One write transaction for the answers and the local stores when a
    // pass asks for it; the pairs are stored after the commit.
    std::unique_ptr<TWriteTransaction> tr;
    for (auto& pass : FPasses)
        if (pass->FKind.OneTransaction && !tr) tr = std::make_unique<TWriteTransaction>(TSide::DB(pass->FLocal));
    // KeepEditsOnAnswers: per pass, the answers' local items edited since
    // the pass read them (asked inside the transaction, like the pass's own store).
    QHash<const TPass*, QSet<qint64>> edited;
    for (auto& pass : FPasses) {
        if (!pass->FKind.KeepEditsOnAnswers) continue;
        QList<qint64> ids;
        for (size_t i = 0; i < FConflicts.size(); ++i) {
            // Only answers that will be carried out for this very pass count, since each pass has
            // its own stamps to compare with.
            if (FConflicts[i].Direction == 2 || FOrigins[i].Pass != pass.get()) continue;
            if (TLocalItem* local = TSide::RecordItem(FConflicts[i], FOrigins[i].Local)) ids << TSide::ID(*local);
        }
        if (!ids.isEmpty()) edited.insert(pass.get(), TSide::EditedOf(pass->FStamps, pass->FLocal, ids));
    }
    bool applied = false;
    for (size_t i = 0; i < FConflicts.size(); ++i) {
        TRecord& record = FConflicts[i];
        if (record.Direction == 2) continue;
        const TOrigin& origin = FOrigins[i];
        TPass& pass = *origin.Pass;
        const qsizetype at = pass.FindPair(origin.Entry->ID);
        if (at < 0) continue;
        TLocalItem* local = TSide::RecordItem(record, origin.Local);
        if (!local) continue;
        TLocalItem& item = *local;
        // The user answered for a version that no longer exists. The item and its pair stay as
        // they are, so the next run compares them afresh.
        if (const auto e = edited.constFind(&pass); e != edited.cend() && e->contains(TSide::ID(item))) {
            pass.Write(pass.FKind.EditedText + QStringLiteral(" %1").arg(TSide::ID(item)));
            continue;
        }
        TSyncInfo& pair = *pass.FPairs.Get(at);
        if (record.Direction == 0) {
            // The empty label means that only kinds with a FormatAction log this step.
            pass.Act(TAction::ApplyToServer, QString(), TSide::ID(item), origin.Entry, origin.Entry->ID);
            if (!pass.SendToServer(item, *origin.Entry)) continue;
            pass.Sent(pair);
        } else {
            pass.Act(TAction::ApplyToLocal, QString(), TSide::ID(item), origin.Entry, origin.Entry->ID);
            if (!pass.CopyFromServer(*origin.Entry, item)) continue;
        }
        pair.Changed = true;
        pass.Written(pair, item);
        pass.Agreed(pair, item, *origin.Entry);
        applied = true;
    }
    // Local lists with the pairs of the answers taken from the server, then
    // the batch, then the pairs of the answers sent.
    for (auto& pass : FPasses) {
        TWriteTransaction local(TSide::DB(pass->FLocal));
        // The same order as in the pass's own store: leave out edited items, store the rest,
        // correct the stamps, then write the pairs.
        if (pass->FKind.LeaveOutEditedAnswers) pass->LeaveOutEditedItems();
        pass->StoreLocalItems();
        pass->StampEditedWritten();
        pass->StoreUnsent();
        local.Commit();
    }
    if (tr) {
        tr->Commit();
        tr.reset();
    }
    StorePointForTesting(1);
    TBatchResult result;
    // One batch for the whole run takes precedence over the batches of the passes.
    if (SendBatch)
        result = SendBatch();
    else
        for (auto& pass : FPasses) {
            if (!pass->FKind.SendBatch) continue;
            TBatchResult one = pass->FKind.SendBatch();
            // A failing pass does not stop the next one. The failed keys are merged and the errors
            // joined by line breaks, so "A" and "B" are reported together after the pairs are
            // stored.
            result.Failed.unite(one.Failed);
            if (!one.Ok()) result.Error += (result.Error.isEmpty() ? QString() : QStringLiteral("\n")) + one.Error;
        }
    StorePointForTesting(2);
    for (auto& pass : FPasses) pass->StoreSentPairs(result);
    if (!result.Ok()) throw EVexaError(result.Error);
    return applied;
}

// Finishes passes whose batch was held back for the run, with a single sending: either inside
// ApplyConflicts together with the confirmed answers, or below when there are none.
template <class TEntry, class TRecord, class TSide>
bool TReconcileRun<TEntry, TRecord, TSide>::SendHeld(const TAskConflicts& Ask,
                                                     const std::function<TBatchResult()>& SendBatch) {
    // Confirmed answers go with the one batch, as step 8 sends them.
    bool confirmed = false;
    const bool applied = ApplyConflicts(
        [&](std::vector<::TSyncItems>& Records) { return confirmed = Ask && Ask(Records); }, SendBatch);
    // The flag is needed because a false result is ambiguous. It can mean that nothing was
    // confirmed, or that answers were confirmed and none could be applied; in the second case the
    // batch has already gone and must not be sent twice.
    if (confirmed) return applied;
    // Without answers the passes' stores are all there is locally: the
    // batch, then the pairs of what it sent.
    TBatchResult result;
    if (SendBatch) result = SendBatch();
    StorePointForTesting(2);
    // Also deletes the pairs of held remote deletions, except those whose key the batch reports as
    // failed.
    for (auto& pass : FPasses) pass->StoreSentPairs(result);
    if (!result.Ok()) throw EVexaError(result.Error);
    return false;
}

} // namespace Reconcile
