/*
 * Holds the state of one run and opens each kind's pair list on first request, so kinds that ask
 * for the same code work on the same list.
 */
#include "sync/framework/dbsync/DBSyncRun.h"

#include "core/db/DB.h"
#include "core/items/User.h"
#include "sync/framework/dbsync/PairList.h"

TDBSyncRun::TDBSyncRun(TDB& AFirst, TDB& ASecond, quint8 ADirection, bool ADeleteItems, TSyncType ASyncType)
    : First(AFirst), Second(ASecond), Direction(ADirection), DeleteItems(ADeleteItems), SyncType(ASyncType) {}

// Defined here because unique_ptr needs the complete TUserList to delete it, and the header only
// declares that class.
TDBSyncRun::~TDBSyncRun() = default;

TSyncInfoList& TDBSyncRun::Pairs(qint32 KindCode) {
    auto it = FPairs.find(KindCode);
    if (it == FPairs.end()) it = FPairs.emplace(KindCode, OpenPairList(KindCode, First, Second, SyncType)).first;
    return *it->second;
}

TSyncInfoList* TDBSyncRun::OpenedPairs(qint32 KindCode) const {
    auto it = FPairs.find(KindCode);
    return it == FPairs.end() ? nullptr : it->second.get();
}
