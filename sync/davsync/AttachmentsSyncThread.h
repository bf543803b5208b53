#pragma once
// The attachments worker of one item kind: the live attachments of the
// kind's synchronised items against the kind's table ("TaskAttachments.csv"
// and the like) and its folder of data files, one file per attachment
// named by its remote id. The item worker starts it early, hands it its
// pairing list and its stored event, and frees it after its own work.
// Downloaded data is spooled to temporary files until the store.

#include "core/utils/DateTime.h"
#include "core/utils/ItemID.h"
#include "sync/davsync/BaseOwnCloudThread.h"

#include <QString>

class TAttachment;
class TWDObject;

namespace CloudSync {
// One row of an attachments table; Data is its file in the folder, if any.
struct TWDAttachment {
    qint64 ID = 0;
    qint64 idParent = 0;
    TDateTime LastChanged;
    QString FileName; // a name with a folder part is a reference to a file on disk
    TWDObject* Data = nullptr;
};
} // namespace CloudSync

class TAttachmentsSyncThread : public TBaseOwnCloudThread {
public:
    TAttachmentsSyncThread(TOwnCloudSyncThread& ThreadManager, TItemType ItemType, TSyncInfoList* ParentSyncInfo,
                           QString WDFileName, QString WDDirName, TSyncEvent& ParentSyncDoneEvent);
    ~TAttachmentsSyncThread() override;

    bool AttachmentMatches(const CloudSync::TWDAttachment& Remote, const TAttachment& Local) const;

protected:
    void ExecuteSync() override;

private:
    struct TRun;
    void CopyAttachmentToLocal(TRun& Run, const CloudSync::TWDAttachment& Remote, TAttachment& Local);
    void CopyAttachmentToRemote(TRun& Run, TAttachment& Local, CloudSync::TWDAttachment& Remote);

    TItemType FItemType;
    TSyncInfoList* FParentSyncInfo;
    QString FWDFileName;
    QString FWDDirName;
    TSyncEvent& FParentSyncDoneEvent;
    std::unique_ptr<TDB> FDB;
};

std::vector<std::unique_ptr<CloudSync::TWDAttachment>> ReadAttachments(const QByteArray& Data);
QByteArray WriteAttachments(const std::vector<const CloudSync::TWDAttachment*>& Rows);
