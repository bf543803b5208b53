#include "sync/davsync/CollectionItemsRun.h"

#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/platform/SyncEvent.h"
#include "sync/dav/CDCalendar.h"
#include "sync/davsync/AttachmentsSyncThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"

#include <exception>

TBaseOwnCloudThread::TCollectionItemsRun::TCollectionItemsRun(TBaseOwnCloudThread& Worker,
                                                              CloudLayout::TCloudKind LinksKind)
    : TRunSteps(Worker), M(Worker.ThreadManager()), P(Worker.ThreadParam()), Direction(P.Direction()),
      DeleteItems(P.DeleteItems()), LinksFile(CloudLayout::FileName(LinksKind)) {}

TBaseOwnCloudThread::TCollectionItemsRun::~TCollectionItemsRun() = default;

void TBaseOwnCloudThread::TCollectionItemsRun::StartLinkLoader() {
    Links = std::make_unique<TWDLinkList>(M.RunDB() ? M.RunDB()->DatabaseName() : QString());
    Loader = std::make_unique<TWDLinksLoadThread>(M, *Links, LinksFile, false);
    Loader->Start();
}

bool TBaseOwnCloudThread::TCollectionItemsRun::LoadPairings(qint32 SubKey) {
    Cal = CloudSync::CalendarWorker(M);
    if (!Cal) return false;
    // The connection opens while the collections are being listed; with
    // the one shared collection (the calendar worker's mode) nothing there
    // touches these pairings, so they load meanwhile too.
    DB = FWorker.CreateDB();
    FWorker.SetSyncInfo(std::make_unique<TSyncInfoList>(*DB, P.SyncType()));
    S = FWorker.SyncInfo();
    const bool loadEarly = P.Params().Values(QString(SyncParamKey::SyncCalendars)) != QLatin1String("1");
    if (loadEarly) S->Load(FWorker.idDevice(), SubKey);
    if (!WaitEvent(Cal->SyncDoneEvent())) return false;
    if (!loadEarly) S->Load(FWorker.idDevice(), SubKey);
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S->Count()));
    return true;
}

void TBaseOwnCloudThread::TCollectionItemsRun::StartAttachments(TItemType ItemType, CloudLayout::TCloudKind Kind,
                                                                TSyncEvent& ItemsStored) {
    Attachments = std::make_unique<TAttachmentsSyncThread>(
        M, ItemType, S, CloudLayout::FileName(Kind), QString::fromLatin1(CloudLayout::Table(Kind).Folder),
        ItemsStored);
    Attachments->Start();
}

bool TBaseOwnCloudThread::TCollectionItemsRun::BeginItems(qint32 SubKey, const std::atomic<bool>& NeedSync,
                                                          TSyncEvent* ItemsStored,
                                                          TItemType ItemType, CloudLayout::TCloudKind AttachmentsKind) {
    if (!LoadPairings(SubKey)) return false;
    if (!NeedSync) {
        if (ItemsStored) ItemsStored->Set();
        return false;
    }
    if (Cancelled()) return false;
    StartAttachments(ItemType, AttachmentsKind, *ItemsStored);
    return true;
}

bool TBaseOwnCloudThread::TCollectionItemsRun::MultiGet(const QString& Label,
                                                        void (TCDCalendar::*Get)(quint16, quint16)) {
    LogText(QStringLiteral("Calendar.MultiGet") + Label);
    for (const auto& client : Cal->CDCalendars()) (client.get()->*Get)(MaxThreads, ItemsInThread);
    LogText(QStringLiteral("Calendar.MultiGet") + Label + QStringLiteral(" OK"));
    return !Cancelled();
}

bool TBaseOwnCloudThread::TCollectionItemsRun::StoreRemoteSide(const QString& Label, bool ToDos,
                                                               const std::function<void()>& OnRefused,
                                                               const std::function<void()>& Stamp,
                                                               const std::function<void(int)>& Hook,
                                                               const QString& LastSyncKey, const QString& LastSync) {
    LinkWriter = std::make_unique<TWDLinksSyncThread>(M, *Links, Links->DatabaseName(), LinksFile, false);
    LinkWriter->Start();
    LogText(QStringLiteral("BatchStore") + Label);
    const std::exception_ptr refused = Batch->Store(Cal->CDCalendars(), ToDos, MaxThreads);
    if (!refused) LogText(QStringLiteral("BatchStore") + Label + QStringLiteral(" OK"));
    if (refused && OnRefused) OnRefused();
    if (Hook) Hook(20);
    // The pairings stamped with the later of their item and the load time;
    // only what the server confirmed stays paired, also when the batch was
    // refused in part or cancelled, before its error is raised.
    Stamp();
    if (Hook) Hook(21);
    Batch->Mend();
    S->Store(true, false, LoadTime);
    if (refused) std::rethrow_exception(refused);
    if (Cancelled()) return false;
    P.Params().SetValue(LastSyncKey, LastSync);
    Translator = std::make_unique<TLinksSyncThread>(M, SyncIDs);
    Translator->Start();
    return true;
}
