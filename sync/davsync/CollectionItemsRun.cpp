#include "sync/davsync/CollectionItemsRun.h"

#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/platform/SyncEvent.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/davsync/AttachmentsSyncThread.h"
#include "sync/davsync/CloudTables.h"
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

Reconcile::TBatchResult TBaseOwnCloudThread::TCollectionItemsRun::SendBatch(const QString& Label, bool ToDos,
                                                                           TSyncEvent* ItemsStored,
                                                                           const std::function<void()>& OnRefused,
                                                                           const std::function<void(int)>& Hook) {
    // The last-sync time is the commit's: an edit made after it, while the
    // batch goes, is newer and makes the next run look again.
    LastSync = CloudSync::FormatICalDateTime(EditedMeanwhile ? LoadTime : TDateTime::Now());
    if (ItemsStored) ItemsStored->Set();
    if (Hook) Hook(18);
    Reconcile::TBatchResult result;
    const auto& clients = Cal->CDCalendars();
    // What is still marked was refused or never sent.
    auto unsent = [&] {
        for (const auto& client : clients) {
            const int n = ToDos ? client->TaskCount() : client->EventCount();
            for (int i = 0; i < n; ++i) {
                const TCDItem* item = ToDos ? static_cast<const TCDItem*>(client->GetTask(i))
                                            : static_cast<const TCDItem*>(client->GetEvent(i));
                if (item->ToStore || item->ToDelete) result.Failed.insert(TextHash64(item->ID()));
            }
        }
    };
    if (Cancelled()) {
        unsent();
        return result;
    }
    LinkWriter = std::make_unique<TWDLinksSyncThread>(M, *Links, Links->DatabaseName(), LinksFile, false);
    LinkWriter->Start();
    LogText(QStringLiteral("BatchStore") + Label);
    Batch = std::make_unique<CloudSync::TBatchPairings>(*S);
    const std::exception_ptr refused = Batch->Store(clients, ToDos, MaxThreads);
    if (!refused) LogText(QStringLiteral("BatchStore") + Label + QStringLiteral(" OK"));
    if (refused && OnRefused) OnRefused();
    if (Hook) Hook(20);
    unsent();
    UndoRefusedMoves(result.Failed);
    if (Hook) Hook(21);
    if (refused) {
        try {
            std::rethrow_exception(refused);
        } catch (const std::exception& e) {
            result.Error = QString::fromUtf8(e.what());
        }
    }
    return result;
}

void TBaseOwnCloudThread::TCollectionItemsRun::Finish(const QString& LastSyncKey) {
    if (Cancelled() || LastSync.isEmpty()) return;
    P.Params().SetValue(LastSyncKey, LastSync);
    Translator = std::make_unique<TLinksSyncThread>(M, SyncIDs);
    Translator->Start();
}

void TBaseOwnCloudThread::TCollectionItemsRun::NamePair(TSyncInfo& Pair, const QString& ID, qint64 idContainer) {
    bool changed = false;
    if (Pair.idRecord() != TextHash64(ID)) {
        Pair.SetidRecord(TextHash64(ID));
        changed = true;
    }
    if (Pair.IDStr() != ID) {
        Pair.SetIDStr(ID);
        changed = true;
    }
    if (Pair.Hash() != idContainer) {
        Pair.SetHash(qint32(idContainer));
        changed = true;
    }
    if (changed) Pair.Changed = true;
}

void TBaseOwnCloudThread::TCollectionItemsRun::NoteMove(const TSyncInfo& Row, const TCDItem& From, const TCDItem& To) {
    FMoved.push_back({&Row, &From, &To, Row.idRecord(), Row.Hash(), Row.IDStr(), Row.ID2Str()});
}

// A move whose new resource was refused: with the old one still there the
// row stays on it; with the old one gone the row goes, and the item goes up
// anew next run.
void TBaseOwnCloudThread::TCollectionItemsRun::UndoRefusedMoves(QSet<qint64>& Failed) {
    for (const TMovedRow& m : FMoved) {
        if (!Batch->Failed(*m.To)) continue;
        qsizetype at = -1;
        for (qsizetype i = 0; i < S->Count() && at < 0; ++i)
            if (S->Get(i) == m.Row) at = i;
        if (at < 0) continue;
        TSyncInfo& row = *S->Get(at);
        Failed.remove(row.idRecord());
        if (Batch->Failed(*m.From)) {
            row.SetidRecord(m.idRecord);
            row.SetIDStr(m.IDStr);
            row.SetID2Str(m.ID2Str);
            row.SetHash(m.Hash);
            row.Changed = false;
        } else {
            S->Delete(at, false);
        }
    }
    FMoved.clear();
}
