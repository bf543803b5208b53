#pragma once
// The run state and the steps the events and to-dos workers share: both
// pair the program's items with the items of the CalDAV collections the
// calendar worker listed, keep their links in a table of their own and
// start an attachments worker on their pairings. The worker's own TRun
// derives from it and adds its items, its mapping and its passes.

#include "core/items/SyncProfile.h"
#include "core/items/VexaItem.h"
#include "core/utils/Hashes.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/WDLinks.h"
#include "sync/framework/ReconcilePass.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TCDCalendar;
class TCDItem;
class TDB;

namespace CloudSync {
// Two times of an event or a to-do equal within half a second.
inline bool WithinHalfSecond(TDateTime A, TDateTime B) {
    return std::fabs(A.Value() - B.Value()) < 0.5 / 86400.0;
}
// The key a local and a server item must share to be matched: whole
// seconds, so that times equal within the tolerance share a key.
inline QString TimesMatchKey(TDateTime Start, TDateTime End, const QString& Title) {
    return QString::number(std::llround(Start.Value() * 86400.0)) + u'|' +
           QString::number(std::llround(End.Value() * 86400.0)) + u'|' + Title;
}
} // namespace CloudSync

struct TBaseOwnCloudThread::TCollectionItemsRun : TRunSteps {
    // The parallel requests of a multiget or a batch store, and the items of each.
    static constexpr int MaxThreads = 4;
    static constexpr int ItemsInThread = 50;

    TOwnCloudSyncThread& M;
    TThreadParam& P;
    const TSyncDirection Direction;
    const bool DeleteItems;
    const QString LinksFile;

    // The helper workers; the worker's TRun frees them (THelperWorkers)
    // before these members go, the link table and the connection last.
    std::unique_ptr<TDB> DB;
    std::unique_ptr<TWDLinkList> Links;
    QStringList SyncIDs;
    std::unique_ptr<TBaseOwnCloudThread> Loader, Attachments, LinkWriter, Translator;
    TCalendarSyncThread* Cal = nullptr;
    TSyncInfoList* S = nullptr;
    TDateTime LoadTime;

    // The collection client of a calendar or to-do list, looked up once.
    std::unordered_map<qint64, TCDCalendar*> ClientOf;
    CloudSync::TPlaceholderHRefs HRefs;
    std::unique_ptr<CloudSync::TBatchPairings> Batch;

    TCollectionItemsRun(TBaseOwnCloudThread& Worker, CloudLayout::TCloudKind LinksKind);
    ~TCollectionItemsRun();

    // The link table starts loading.
    void StartLinkLoader();
    // 3.-5. The pairings of SubKey, loaded while the collections are
    // listed unless each collection has pairings of its own. False when
    // the run ends here.
    bool LoadPairings(qint32 SubKey);
    // 6.-7. The attachments of ItemType against the table of Kind; the
    // attachments worker waits for ItemsStored.
    void StartAttachments(TItemType ItemType, CloudLayout::TCloudKind Kind, TSyncEvent& ItemsStored);
    // 3.-7. The pairings of SubKey; then, when the run has nothing for this
    // kind (NeedSync, read once the collections are listed, is false),
    // ItemsStored is set and the run ends; else the attachments of ItemType
    // start. False when the run ends here.
    bool BeginItems(qint32 SubKey, const std::atomic<bool>& NeedSync, TSyncEvent* ItemsStored, TItemType ItemType,
                    CloudLayout::TCloudKind AttachmentsKind);
    TCDCalendar* ClientOfContainer(qint64 idContainer) {
        auto it = ClientOf.find(idContainer);
        if (it == ClientOf.end()) it = ClientOf.emplace(idContainer, CloudSync::GetCDCalendar(M, idContainer)).first;
        return it->second;
    }
    // A listed server item (Item) as a record of the run (Record: its
    // id and state). An unpaired one is new; with the direction away from
    // the program it stays out instead, deleted with deletions on (logged
    // as DeleteLabel, its links gone through ForgetLinks). False when it
    // stays out.
    template <class TRecord, class TItem, class TForget>
    bool TakeRemote(TRecord& Record, TItem* Item, const char* DeleteLabel, TForget ForgetLinks) {
        Record.ID = TextHash64(Item->ID());
        if (S->IndexOfSyncInfo(Record.ID, false) >= 0) return true;
        if (Direction == sdFromVexa) {
            if (DeleteItems) {
                LogText(QString::fromLatin1(DeleteLabel) + Item->ID());
                ForgetLinks(Item->ID());
                Item->Delete(true);
            }
            return false;
        }
        Record.State = CloudSync::isNew;
        if (Item->ETagOnly) Item->GetOnNextMultiget = true;
        return true;
    }
    // The server item of a record, made for a placeholder (of Client,
    // under IDStr) when first needed; Content: its text is wanted, so the
    // multiget reads it.
    template <class TItem>
    TItem* PlaceholderItem(TItem*& Item, TCDCalendar* Client, const QString& IDStr, bool Content,
                           TItem* (TCDCalendar::*New)()) {
        if (!Item) {
            TItem* made = (Client->*New)();
            made->SetHRef(HRefs.HRef(*Client, IDStr));
            made->Stored = true;
            if (Content) made->GetOnNextMultiget = true;
            Item = made;
        }
        return Item;
    }
    // The changed and placeholder items of every collection fetched in
    // one go (Get, logged as "Calendar.MultiGet" + Label). False when the
    // run was cancelled meanwhile.
    bool MultiGet(const QString& Label, void (TCDCalendar::*Get)(quint16 MaxThreads, quint16 ItemsInThread));
    // A server item for the unpaired local item idLocal of container
    // idContainer, in the collection it goes to (ContainerPairs), made by
    // New under a fresh id; logged as Label with the local id and the item's.
    template <class TItem>
    TItem* NewRemoteItem(TSyncInfoList* ContainerPairs, qint64 idContainer, TItem* (TCDCalendar::*New)(),
                         const char* Label, qint64 idLocal) {
        TCDCalendar* client = CloudSync::ClientForNewItem(Cal->CDCalendars(), ContainerPairs, idContainer);
        TItem* item = (client->*New)();
        Cal->NewItemIDs().Claim(*item);
        LogText(QString::fromLatin1(Label).arg(idLocal) + item->ID());
        return item;
    }
    // 18.-20. After the local commit (the reconcile pass's batch): the
    // stored event is set, the link table goes up meanwhile, the server side
    // in one batch (logged as "BatchStore" + Label; OnRefused runs when any
    // of it was refused). Answers the keys of what the server did not take
    // (also all of it when the run was cancelled before) and the refusal's
    // text. Hook is the worker's test seam (18, 20, 21).
    Reconcile::TBatchResult SendBatch(const QString& Label, bool ToDos, TSyncEvent* ItemsStored,
                                      const std::function<void()>& OnRefused, const std::function<void(int)>& Hook);
    // 21. After the pairings are stored: the last-sync text under
    // LastSyncKey (the load time when an item was edited meanwhile: it is
    // newer than the load, not than the commit) and the link translator.
    void Finish(const QString& LastSyncKey, bool EditedMeanwhile);

    // A pairing that followed its item into another collection (the old
    // resource is marked for deletion there): its row as it was, so that a
    // refused move can be undone.
    void NoteMove(const TSyncInfo& Row, const TCDItem& From, const TCDItem& To);

private:
    struct TMovedRow {
        const TSyncInfo* Row;
        const TCDItem* From;
        const TCDItem* To;
        qint64 idRecord;
        qint32 Hash;
        QString IDStr, ID2Str;
    };
    std::vector<TMovedRow> FMoved;
    void UndoRefusedMoves(QSet<qint64>& Failed);
};
