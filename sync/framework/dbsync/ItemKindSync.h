#pragma once
// The reconciliation of one item kind (contacts, groups, notes, events …)
// between the two databases of a run: the pre-pass over the pair rows,
// paired items copied by their change stamps, unpaired ones matched through
// a hashed key or created on the other side, deletions collected, and the
// one write transaction per database committed in the scheme's order. The
// kind gives its match rule, copy and store through TItemKindRules.
// Either database may be open in a window of the program (or be a server's
// with other users) while the run holds its copies: an item edited there
// since the run read it is not written over, its pairing stays as it was,
// and the next run settles both sides by the later stamp.

#include "core/utils/DateTime.h"
#include "sync/framework/LoadedStamps.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TDB;
class TDBSyncRun;
class TSyncInfo;
class TSyncInfoList;
class TVexaItem;
class TVexaItemList;

// Pair rows whose items were copied and whose links the links pass has
// still to carry: first to second, second to first. Every other row keeps 0.
namespace LinksPending {
inline constexpr qint32 None = 0;
inline constexpr qint32 ToSecond = 3;
inline constexpr qint32 ToFirst = 4;
// A pair matched without a copy: an interrupted run may have copied one
// side without carrying its links, so the links pass takes it each way
// the run goes (rewriting is idempotent: ids of the target stay).
inline constexpr qint32 Matched = 5;
// The mark of a matched pair in a run of Direction.
inline constexpr qint32 OfMatch(quint8 Direction) {
    return Direction == 1 ? ToSecond : Direction == 2 ? ToFirst : Matched;
}
} // namespace LinksPending

struct TItemKindRules {
    // The match key of an unpaired item: two items can match only when
    // their keys are equal (a null key never matches). FirstSide: the
    // item is the first database's.
    std::function<QString(TVexaItem& Item, bool FirstSide)> MatchKey;
    // The full match rule, asked for the candidates of equal keys.
    std::function<bool(TVexaItem& Second, TVexaItem& First)> Same;
    // Copies Source over Target (ToSecond: Source is the first's); false
    // when the target was left unchanged (read-only for the user).
    std::function<bool(TVexaItem& Source, TVexaItem& Target, bool ToSecond)> Copy;
    // A new item in Target for Source (the list's AddNew).
    std::function<TVexaItem*(TVexaItemList& Target, TVexaItem& Source)> Create;
    // Writes the list inside the open write transaction 1 of its
    // database, after the deletions; then Extras of that side.
    std::function<void(TVexaItemList& List, bool FirstSide)> Store;
    std::function<void(TDB& DB, bool FirstSide)> Extras;
    // The item type of the copied and skipped counters, -1 for none.
    int CountedType = -1;
    // Whether copies mark their pair rows links-pending (kinds whose items
    // carry links; containers do not).
    bool MarksLinks = true;
    // When set: whether a copy of this source counts (a series once).
    std::function<bool(TVexaItem& Source)> Counts;
};

class TItemKindSync {
public:
    TItemKindSync(TDBSyncRun& Run, TSyncInfoList& Pairs, TVexaItemList& FirstList, TVexaItemList& SecondList,
                  TItemKindRules Rules);

    // The pre-pass; false when cancelled.
    bool PairLists();
    // The second's items in list order, then the unpaired first ones;
    // false when cancelled (nothing is stored then).
    bool Reconcile();
    // Deletions, stores and the pair rows: the side without the pair rows
    // committed first, then the one with them, rows stamped Stamp. A copy
    // whose target was edited since the lists were read is left out.
    void Write(TDateTime Stamp);

    // The partner of a bound or newly paired item in this run, or null.
    TVexaItem* Partner(const TVexaItem& Item) const;
    bool TakenOut(const TVexaItem& Item) const { return FOut.count(&Item) != 0; }
    const std::vector<qint64>& DeleteFirst() const { return FDeleteFirst; }
    const std::vector<qint64>& DeleteSecond() const { return FDeleteSecond; }

private:
    // A copy made by the run, for the leave-out of an edited target.
    struct TCopied {
        TVexaItem* Target;
        TSyncInfo* Row; // null for an item the run made
        qint64 SourceID;
        bool ToSecond;
        bool Counted;
    };
    // Takes the targets edited since the read out of List before its store
    // (inside the open write transaction of its database).
    void LeaveOutEdited(TVexaItemList& List, bool FirstSide);
    // The pairings and run lists of the copies left out keep their state.
    void KeepPairsOfLeftOut();
    void CopyWay(int Way, TVexaItem& FirstItem, TVexaItem& SecondItem, TSyncInfo* Row);
    void CountSkipped();
    // The exportable test of the scheme, with the setting read once per kind.
    bool Exportable(const TVexaItem& Item) const;

    TDBSyncRun& FRun;
    TSyncInfoList& FPairs;
    TVexaItemList& FFirst;
    TVexaItemList& FSecond;
    TItemKindRules FRules;
    std::unordered_map<const TVexaItem*, TVexaItem*> FPartner;
    std::unordered_map<const TVexaItem*, qsizetype> FRowOf;
    std::unordered_set<const TVexaItem*> FOut;
    std::vector<qsizetype> FDropRows;
    std::vector<qint64> FDeleteFirst, FDeleteSecond;
    std::vector<TCopied> FCopies;
    // The stamps of both lists as read: each side has its own users.
    TLoadedStamps FFirstStamps, FSecondStamps;
    bool FExportPrivate = true;
    bool FDirty = false;
};
