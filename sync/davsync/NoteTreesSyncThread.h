#pragma once
// The note trees (notebooks) of a cloud run against "NoteTrees.csv". The
// notes worker starts it, waits for its end and then reads its pairings and
// the cloud id of the tree new cloud notes go into.

#include "sync/davsync/BaseOwnCloudThread.h"

#include <memory>

class TNoteTreesSyncThread : public TBaseOwnCloudThread {
public:
    explicit TNoteTreesSyncThread(TOwnCloudSyncThread& ThreadManager);
    ~TNoteTreesSyncThread() override;

    // The cloud id of the default tree; 0 when that tree has no pairing.
    qint32 FDefaultCDidTree = 0;

protected:
    void ExecuteSync() override;

private:
    std::unique_ptr<TDB> FDB; // outlives the pairing list on it
};
