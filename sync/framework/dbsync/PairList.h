#pragma once
// The pair list of one kind between two program databases, and the rules
// every kind shares: which side a change travels to, and how a kind's
// writes are committed so that an interrupted run can be run again.

#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "core/utils/DateTime.h"

#include <QtGlobal>
#include <memory>
#include <set>

class TDB;

// Loads the rows of KindCode kept in the first database for the second; when
// there are none, those kept in the second for the first, so that a first
// meeting keeps its rows in the second. idRecord always names the second's
// item, idLocalRecord the first's. Raises the database error.
std::unique_ptr<TSyncInfoList> OpenPairList(qint32 KindCode, TDB& First, TDB& Second, TSyncType SyncType);

// The partner of an identifier: FromFirst maps a first-database id to the
// second's. 0 when unpaired; ID itself for ID 0 or no list.
qint64 MapPairedID(qint64 ID, const TSyncInfoList* Pairs, bool FromFirst);

// The progress texts of the kinds (language text ids).
namespace DBSyncText {
inline constexpr int Users = 17340;
inline constexpr int Categories = 17341;
inline constexpr int FieldDefs = 17342;
inline constexpr int Attachments = 17343;
} // namespace DBSyncText

// A kind's progress: its text and the number of its phases.
void StartKindProgress(int LangTextID, int Phases);
// After each item of a phase: its position, and whether the kind stops
// here (a cancel).
bool KindItemDone(qsizetype Done, qsizetype Count);

enum class TCopyWay { None, FirstToSecond, SecondToFirst };

// A bound pair: which way its state travels, given the row's stamp and the
// two items' LastChanged. Both ways, a pair changed on both sides goes to
// the later stamp, equal stamps to the second's version.
TCopyWay PairedCopyWay(quint8 Direction, TDateTime RowStamp, TDateTime FirstChanged, TDateTime SecondChanged);
// A pair just matched: equal stamps copy nothing; one way the source wins;
// both ways the later one (the second's on a tie it never reaches).
TCopyWay MatchedCopyWay(quint8 Direction, TDateTime FirstChanged, TDateTime SecondChanged);

// Rows the pre-pass found obsolete. They are deleted only in the
// transaction that stores the pair list, after the deletions they stand for.
class TPairMarks {
public:
    void Mark(qsizetype Index) { FRows.insert(Index); }
    bool Marked(qsizetype Index) const { return FRows.count(Index) != 0; }
    bool Empty() const { return FRows.empty(); }
    // Deletes the marked rows inside the pairs' open write transaction 1.
    // A kept row that shared its first item with a dropped duplicate is
    // written again, since the table keys rows by that item.
    void DeleteRows(TSyncInfoList& Pairs);

private:
    std::set<qsizetype> FRows;
};

// The one write transaction per database of one kind. Commit writes the
// database without the pair rows first, then the one with them: a kill
// between the two leaves copies without pairs, which the next run pairs by
// the match rule. Leaving the scope without Commit rolls both back.
class TKindTransactions {
public:
    TKindTransactions(TDB& First, TDB& Second, const TDB& PairsDB);
    ~TKindTransactions();
    TKindTransactions(const TKindTransactions&) = delete;
    TKindTransactions& operator=(const TKindTransactions&) = delete;

    TDB& PairsSide() const { return *FPairs; }
    TDB& OtherSide() const { return *FOther; }
    // Commits the side without the pair rows.
    void CommitOther();
    // Commits the side with the pair rows (after CommitOther).
    void CommitPairs();
    void Rollback();

private:
    TDB* FPairs;
    TDB* FOther;
    // The other side's first, so that it is rolled back first as well.
    std::unique_ptr<TWriteTransaction> FOtherTr;
    std::unique_ptr<TWriteTransaction> FPairsTr;
};
