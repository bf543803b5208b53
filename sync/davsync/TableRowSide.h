#pragma once
// The cloud folders' table kinds on the reconcile pass: their rows' side
// (sync/framework/RowSide.h, shared with the phone adapters), the records
// of a table as entries and the rules the table kinds share.

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "sync/davsync/CloudTables.h"
#include "sync/framework/LoadedStamps.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/RowSide.h"

#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace CloudSync {

using Reconcile::RowModified;
using Reconcile::RowStamp;
using Reconcile::RowStampTable;
using Reconcile::RowUnmark;
using Reconcile::TRowRunList;
using Reconcile::TRowSide;
using Reconcile::TRowStamps;

// A record of a table as the pass sees it: its id is the remote key.
template <class TRecord> struct TTableEntry {
    qint64 ID = 0;
    TRecord* Row = nullptr;
};

// The entries of Records (in the table's order, pointers or owners); a
// record whose id comes again later gives way to the later one.
template <class TEntry, class TRecords>
void AddLastOfEachID(const TRecords& Records, std::vector<std::unique_ptr<TEntry>>& Remote) {
    std::unordered_map<qint64, const void*> last;
    for (const auto& r : Records) last[r->ID] = &*r;
    for (const auto& r : Records) {
        if (last[r->ID] != &*r) continue;
        auto entry = std::make_unique<TEntry>();
        entry->ID = r->ID;
        entry->Row = &*r;
        Remote.push_back(std::move(entry));
    }
}

// The records of a table written back: those not removed, in order.
template <class TRecord, class TRemoved>
std::vector<const TRecord*> RowsLeft(const std::vector<std::unique_ptr<TRecord>>& Rows, const TRemoved& Removed) {
    std::vector<const TRecord*> out;
    for (const auto& r : Rows)
        if (!Removed.contains(r.get())) out.push_back(r.get());
    return out;
}

// The rule of the table kinds for a paired row that changed: when the
// record changed, the local row goes up one way from the program, or both
// ways when it is the newer, else the record comes down; when only the
// local row changed, it goes up unless the direction is towards the program.
inline Reconcile::TChange NewerWins(TSyncDirection Direction, bool RemoteChanged, TDateTime Local, TDateTime Remote) {
    const bool up = RemoteChanged ? Direction == sdFromVexa || (Direction == sd2Way && Local > Remote)
                                  : Direction != sdToVexa;
    return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
}

// The stamps of the table kinds: a record changed since its pairing when
// its time is more than the tolerance after the pairing's; a pairing written
// is stamped with the later of its row's time and the load time, so a
// change made meanwhile is still seen as one.
template <class TKind> void TableStamps(TKind& Kind, TDateTime LoadTime) {
    using TRow = typename TKind::TLocalItem;
    Kind.RemoteChangedTest = [](const auto& Entry, const TSyncInfo& Pair) {
        return Entry.Row->LastChanged > Pair.LastChanged + ToleranceDays;
    };
    Kind.RemoteModified = [](const auto& Entry) { return Entry.Row->LastChanged; };
    Kind.PairWritten = [LoadTime](TSyncInfo& Pair, TRow& Local) {
        Pair.SetStoreStamp(std::max(RowStamp(Local), LoadTime));
    };
}

} // namespace CloudSync
