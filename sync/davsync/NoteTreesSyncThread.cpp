/*
 * Reconciles one account's note trees with their cloud table, over a database connection of its
 * own. The stored pairings are loaded first, then a writable tree is ensured and the trees are
 * reconciled. The default tree's cloud id is looked up last, because the pass itself may pair that
 * tree.
 */
#include "sync/davsync/NoteTreesSyncThread.h"

#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/TreeInfo.h"
#include "sync/davsync/CloudLayout.h"

TNoteTreesSyncThread::TNoteTreesSyncThread(TOwnCloudSyncThread& ThreadManager) : TBaseOwnCloudThread(ThreadManager) {}

TNoteTreesSyncThread::~TNoteTreesSyncThread() {
    // Must run here: FDB is destroyed before the base destructor starts.
    Finish();
}

void TNoteTreesSyncThread::ExecuteSync() {
    TThreadParam& profile = ThreadParam();
    FDB = CreateDB();
    CloseWhenDone(*FDB);
    // Taken before the pairings and trees are read, so an edit made during the run is later than
    // this time.
    const TDateTime loadTime = TDateTime::Now();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, profile.SyncType()));
    TSyncInfoList& S = *SyncInfo();
    S.Load(idDevice(), CloudLayout::Table(CloudLayout::ckNoteTrees).SubKey);

    const bool ownAccount = profile.Params().Values(QString(SyncParamKey::SyncCalendars)) == QLatin1String("1");
    // With idThreadParam 7, the run covers account 7 if the setting is "1", otherwise account 1.
    const qint32 account = ownAccount ? profile.idThreadParam() : 1;
    // Outside a transaction: the tree must exist before the pass pairs it.
    const qint32 defaultTree = GetWritableNoteTree(*FDB, ownAccount ? account : 0, false, true);
    TNoteTreeInfoList trees(*FDB);
    trees.LoadAccount(account);
    SyncTreeInfos(trees, S, CloudLayout::FileName(CloudLayout::ckNoteTrees), loadTime);

    qint64 cloudID = 0;
    if (S.FindID(defaultTree, cloudID, true)) FDefaultCDidTree = qint32(cloudID);
}
