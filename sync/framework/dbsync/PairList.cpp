/*
 * Holds the rules the item kinds share in a database-to-database run: where the pair rows live,
 * which way a change travels, and how rows are dropped and writes committed. The database of the
 * list from OpenPairList decides which side TKindTransactions commits last. The copy rules are
 * plain comparisons of stamps and touch no data.
 */
#include "sync/framework/dbsync/PairList.h"

#include "core/db/DB.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"

#include <vector>

// With no rows on either side the result is an empty list of the second database, so rows added to
// it are stored there.
std::unique_ptr<TSyncInfoList> OpenPairList(qint32 KindCode, TDB& First, TDB& Second, TSyncType SyncType) {
    auto list = std::make_unique<TSyncInfoList>(First, SyncType);
    list->Load(Second.idDB(), KindCode);
    if (list->Count() > 0) return list;
    list = std::make_unique<TSyncInfoList>(Second, SyncType);
    list->Load(First.idDB(), KindCode);
    return list;
}

// With a row pairing first 5 and second 8, 5 maps to 8 from the first and 8 maps to 5 from the
// second; an id without a row gives 0.
qint64 MapPairedID(qint64 ID, const TSyncInfoList* Pairs, bool FromFirst) {
    if (ID == 0 || !Pairs) return ID;
    const qsizetype i = Pairs->IndexOfSyncInfo(ID, FromFirst);
    if (i < 0) return 0;
    return FromFirst ? Pairs->Get(i)->idRecord() : Pairs->Get(i)->idLocalRecord();
}

void StartKindProgress(int LangTextID, int Phases) {
    SetStatusText(GetLangStr(LangTextID));
    SetStatusSteps(Phases);
}

bool KindItemDone(qsizetype Done, qsizetype Count) {
    SetStatusPos(int(Done), int(Count));
    return StatusCancelled();
}

// A change counts only when later than the row's stamp. With stamp 10, first 12 and second 15,
// both ways gives second to first. One way, a change on either side sends the source over the
// target: in direction 1, first 9 and second 15 still go to the second.
TCopyWay PairedCopyWay(quint8 Direction, TDateTime RowStamp, TDateTime FirstChanged, TDateTime SecondChanged) {
    const TCopyWay oneWay = Direction == 1 ? TCopyWay::FirstToSecond : TCopyWay::SecondToFirst;
    if (SecondChanged > RowStamp) {
        if (Direction != 3) return oneWay;
        return SecondChanged < FirstChanged ? TCopyWay::FirstToSecond : TCopyWay::SecondToFirst;
    }
    if (FirstChanged > RowStamp) return Direction == 3 ? TCopyWay::FirstToSecond : oneWay;
    return TCopyWay::None;
}

// There is no row stamp yet, so any difference counts: in direction 1, first 9 and second 15 copy
// the older first item over the second.
TCopyWay MatchedCopyWay(quint8 Direction, TDateTime FirstChanged, TDateTime SecondChanged) {
    if (FirstChanged == SecondChanged) return TCopyWay::None;
    if (Direction == 1 || (Direction == 3 && FirstChanged > SecondChanged)) return TCopyWay::FirstToSecond;
    return TCopyWay::SecondToFirst;
}

void TPairMarks::DeleteRows(TSyncInfoList& Pairs) {
    std::vector<qint64> dropped;
    // From the highest index down, since a deletion shifts the rows behind it: with marks 2 and 5,
    // deleting 2 first would make 5 name another row.
    for (auto it = FRows.rbegin(); it != FRows.rend(); ++it) {
        if (*it >= Pairs.Count()) continue;
        // Marks are set on loaded rows only: each has its stored row.
        dropped.push_back(Pairs.Get(*it)->idLocalRecord());
        Pairs.Delete(*it, true);
    }
    FRows.clear();
    for (qsizetype i = 0; i < Pairs.Count(); ++i) {
        TSyncInfo& row = *Pairs.Get(i);
        if (row.IsNew) continue;
        for (const qint64 id : dropped)
            if (row.idLocalRecord() == id) {
                // If (5, 8) was dropped and (5, 9) is kept, deleting by first id 5 took the stored
                // row of both, so the kept one must be inserted anew.
                row.IsNew = true;
                // Keeps its own stamp: the pair itself did not change.
                row.SetStoreStamp(row.LastChanged);
            }
    }
}

// PairsDB is compared by address: any object other than First makes Second the pairs side. Both
// transactions are open from here on.
TKindTransactions::TKindTransactions(TDB& First, TDB& Second, const TDB& PairsDB)
    : FPairs(&PairsDB == &First ? &First : &Second), FOther(&PairsDB == &First ? &Second : &First) {
    FOtherTr = std::make_unique<TWriteTransaction>(*FOther);
    FPairsTr = std::make_unique<TWriteTransaction>(*FPairs);
}

TKindTransactions::~TKindTransactions() {
    // An exception must not leave a destructor, so a failed rollback is only logged.
    try {
        Rollback();
    } catch (...) {
        LogCurrentException();
    }
}

void TKindTransactions::CommitOther() {
    FOtherTr->Commit();
}

void TKindTransactions::CommitPairs() {
    FPairsTr->Commit();
}

void TKindTransactions::Rollback() {
    FOtherTr->Rollback();
    FPairsTr->Rollback();
}
