#pragma once
// The steps the cloud workers share: the helper workers a worker starts and
// frees on every path, the parents-first order of records with a parent
// chain, the edits made in the program while a run worked, and the stamps
// of the pairings a run wrote. One place each, so a mend reaches every worker.

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/utils/DateTime.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"

#include <QString>
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace CloudSync {

// The helper workers of a worker, freed (and so joined) in the given order
// when the worker's run ends, on every path. A helper freed while an error
// unwinds the run cancels the run first (TBaseOwnCloudThread::Finish), so
// helpers that wait for this worker's events stop.
class THelperWorkers {
public:
    THelperWorkers(std::initializer_list<std::unique_ptr<TBaseOwnCloudThread>*> Order) : FOrder(Order) {}
    ~THelperWorkers() {
        for (auto* w : FOrder) TBaseOwnCloudThread::Free(*w);
    }
    THelperWorkers(const THelperWorkers&) = delete;
    THelperWorkers& operator=(const THelperWorkers&) = delete;

private:
    std::vector<std::unique_ptr<TBaseOwnCloudThread>*> FOrder;
};

// Records (pointers) ordered parents before their children, stably:
// IdOf gives a record's id, ParentOf the id of its parent (0 for none).
// The depth is counted along the records themselves; a chain that runs in
// a circle ends where it would repeat.
template <class TRecord, class TIdOf, class TParentOf>
void SortParentsFirst(std::vector<TRecord*>& Records, TIdOf IdOf, TParentOf ParentOf) {
    std::unordered_map<qint64, TRecord*> byID;
    for (TRecord* r : Records) byID[IdOf(r)] = r;
    std::unordered_map<const TRecord*, int> depth;
    for (TRecord* r : Records)
        depth[r] = ParentChainDepth(ParentOf(r), [&](qint64 ID, qint64& Parent) {
            auto it = byID.find(ID);
            if (it == byID.end()) return false;
            Parent = ParentOf(it->second);
            return true;
        });
    std::stable_sort(Records.begin(), Records.end(),
                     [&](const TRecord* A, const TRecord* B) { return depth[A] < depth[B]; });
}

// Inside the write transaction, just before List is stored: the items
// edited in the program since the run read them leave List, and their
// pairings leave Written as they were stored (each with the log line
// Label and its id), so the next run sees both sides changed.
template <class TRows>
QSet<qint64> KeepEditsMadeMeanwhile(TBaseOwnCloudThread& Worker, TLoadedStamps& Stamps, TVexaItemList& List,
                                    TSyncInfoList& Pairs, TRows& Written, const QString& Label) {
    const QSet<qint64> edited = Stamps.LeaveOutEdited(List);
    Stamps.KeepPairsOfEdited(Pairs, Written, [&](qint64 ID) { Worker.LogText(Label + QStringLiteral(" %1").arg(ID)); });
    return edited;
}

// The stamp of an item of a pairing: its own change time.
template <class TItem> TDateTime ItemStamp(const TItem* Item) {
    if constexpr (requires { Item->LastChanged(); }) return Item->LastChanged();
    else return Item->LastChanged;
}

// The pairing rows a run wrote take the later of their item's stamp and
// the load time (MarkChanged: and are stored as changed).
template <class TRows> void StampPairings(const TRows& Written, TDateTime LoadTime, bool MarkChanged) {
    for (const auto& [row, item] : Written) {
        if (MarkChanged) row->Changed = true;
        row->SetStoreStamp(std::max(ItemStamp(item), LoadTime));
    }
}

// The same inside the write transaction: each row goes in with the items
// it pairs, so a run broken off after the commit leaves none unpaired.
template <class TRows> void StorePairingsWithItems(const TRows& Written, TDateTime LoadTime, bool MarkChanged) {
    for (const auto& [row, item] : Written) {
        if (MarkChanged) row->Changed = true;
        row->SetStoreStamp(std::max(ItemStamp(item), LoadTime));
        row->Store();
    }
}

// The step for a paired item of the events, to-dos, contacts, contact
// groups and password workers: when its server copy changed since the
// pairing (RemoteChanged), or else the local item did (Row older than
// LocalChanged), the local item goes up within the direction (Up; with
// both changed only when the server copy is the older, RemoteOlder) or the
// server copy comes down (Down), each told whether the server copy
// changed; the row is marked changed (MarkChanged). False when neither
// side changed.
template <class TUp, class TDown>
bool CopyChangedPair(TSyncDirection Direction, TSyncInfo& Row, bool RemoteChanged, bool RemoteOlder,
                     TDateTime LocalChanged, TUp Up, TDown Down, bool MarkChanged = true) {
    if (RemoteChanged) {
        if (Direction == sdFromVexa || (Direction == sd2Way && RemoteOlder))
            Up(true);
        else
            Down(true);
    } else if (Row.LastChanged < LocalChanged) {
        if (Direction != sdToVexa)
            Up(false);
        else
            Down(false);
    } else {
        return false;
    }
    if (MarkChanged) Row.Changed = true;
    return true;
}

// The pairs pass of a worker that keeps its records and local items by id
// (Run: S, LocalByID, RemoteByID, LeftLocal, LeftRemote, Removed,
// RowOfRemote, TableChanged, Direction, DeleteItems). A pairing with
// neither side goes; one whose record went takes the local item along
// within the direction (DeleteLocal, with deletions on), one whose local
// item went the record (DropRemote); that item or record stays out of the
// run. With both there the row is the record's. Stop is the step's cancel
// check; false when it stopped the run.
template <class TRun, class TDeleteLocal, class TDropRemote, class TStop>
bool PairRowsByID(TRun& Run, TDeleteLocal DeleteLocal, TDropRemote DropRemote, TStop Stop) {
    TSyncInfoList& S = *Run.S;
    for (qsizetype i = S.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S.Get(i);
        const auto li = Run.LocalByID.find(row->idLocalRecord());
        auto* l = li == Run.LocalByID.end() ? nullptr : li->second;
        const auto ri = Run.RemoteByID.find(row->idRecord());
        auto* r = ri == Run.RemoteByID.end() ? nullptr : ri->second;
        if (!r && !l) {
            S.Delete(i, true);
        } else if (!r) {
            if (Run.Direction != sdFromVexa) {
                if (Run.DeleteItems) {
                    DeleteLocal(l);
                    Run.LocalByID.erase(row->idLocalRecord());
                    S.Delete(i, true);
                }
                Run.LeftLocal.insert(l);
            } else {
                S.Delete(i, true);
            }
        } else if (!l) {
            if (Run.Direction != sdToVexa) {
                if (Run.DeleteItems) {
                    DropRemote(r);
                    Run.Removed.insert(r);
                    S.Delete(i, true);
                    Run.TableChanged = true;
                }
                Run.LeftRemote.insert(r);
            } else {
                S.Delete(i, true);
            }
        } else {
            Run.RowOfRemote[r->ID] = row;
        }
        if (Stop()) return false;
    }
    return true;
}

} // namespace CloudSync
