/*
 * Reorders a snapshot so that parents come before their children, whatever order the phone listed
 * them in. Each record's depth is found by following ChainParentID upwards and is remembered for
 * later look-ups; the rows are then sorted by depth and the list is rebuilt.
 */
#include "sync/android/AndroidTwoPass.h"

#include "sync/android/AndroidExtRecords.h"
#include "sync/android/AndroidServerExt.h"

void AnSSortSnapshotByLevel(TAndroidItemInfoList& Info, const TAnSItemList& Records) {
    // The last record of an identifier is the one a parent look-up finds.
    QHash<qint64, const TAnSVexaBaseItem*> byID;
    byID.reserve(Records.Count());
    for (qsizetype i = 0; i < Records.Count(); ++i) byID.insert(Records.Item(i)->ID(), Records.Item(i));
    QHash<const TAnSVexaBaseItem*, qint32> levels;
    levels.reserve(Records.Count());
    const qint32 limit = qint32(Records.Count());
    std::vector<const TAnSVexaBaseItem*> chain;
    const auto levelOf = [&](const TAnSVexaBaseItem* Record) {
        chain.clear();
        qint32 base = 0;
        // Stops at a known level, at the top, or at a parent that is not in Records, which makes
        // the record a top one. The limit ends a cycle: with two records naming each other, the
        // walk breaks at the third step.
        for (const TAnSVexaBaseItem* r = Record; r;) {
            if (auto known = levels.constFind(r); known != levels.constEnd()) {
                base = known.value() + 1;
                break;
            }
            chain.push_back(r);
            if (qint32(chain.size()) > limit) break;
            const qint64 parent = r->ChainParentID();
            r = parent == 0 ? nullptr : byID.value(parent);
        }
        // The chain's own records from the top down.
        qint32 level = base;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) levels.insert(*it, qMin(level++, limit));
        return levels.value(Record);
    };
    std::vector<TAndroidItemInfo> records;
    records.reserve(size_t(Info.Count()));
    for (qsizetype i = 0; i < Info.Count(); ++i) records.push_back(*Info.Get(i));
    std::vector<qint32> level(records.size());
    for (size_t i = 0; i < records.size(); ++i) level[i] = levelOf(static_cast<const TAnSVexaBaseItem*>(records[i].PhoneItem));
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so rows of equal depth keep their order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return level[a] < level[b]; });
    Info.Clear();
    for (size_t i : order) {
        const TAndroidItemInfo& r = records[i];
        // Add takes three values; the others must be carried over by hand, or the sort would lose
        // them.
        TAndroidItemInfo* copy = Info.Add(r.RemoteKey, r.PhoneItem, r.State);
        copy->Item = r.Item;
        copy->Hash = r.Hash;
        copy->Row = r.Row;
    }
}
