#pragma once
// One database-to-database run: the two connections, what was asked for,
// and the run-wide objects the kinds share (pair lists, both user lists,
// the identifiers copied each way). Owned by SyncDatabases for one call.

#include "core/items/SyncInfo.h"
#include "sync/framework/dbsync/DBSyncKinds.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <map>
#include <memory>

class TDB;
class TUserList;

class TDBSyncRun {
public:
    TDBSyncRun(TDB& First, TDB& Second, quint8 Direction, bool DeleteItems, TSyncType SyncType);
    ~TDBSyncRun();
    TDBSyncRun(const TDBSyncRun&) = delete;
    TDBSyncRun& operator=(const TDBSyncRun&) = delete;

    TDB& First;
    TDB& Second;
    const quint8 Direction;
    const bool DeleteItems;
    const TSyncType SyncType;
    QString IDs;
    QString CategoryIDs;
    quint32 ItemTypes = 0; // bit n = item type n
    QStringList CopiedToSecond;
    QStringList CopiedToFirst;
    std::unique_ptr<TUserList> FirstUsers;
    std::unique_ptr<TUserList> SecondUsers;

    // The pair list of a kind, opened on first use and kept for the run.
    TSyncInfoList& Pairs(qint32 KindCode);
    // The list when it was opened, else none.
    TSyncInfoList* OpenedPairs(qint32 KindCode) const;
    void ClosePairs(qint32 KindCode) { FPairs.erase(KindCode); }

private:
    std::map<qint32, std::unique_ptr<TSyncInfoList>> FPairs;
};
