#pragma once
// The run state and the steps the events and to-dos workers share: both
// pair the program's items with the items of the CalDAV collections the
// calendar worker listed, keep their links in a table of their own and
// start an attachments worker on their pairings; both run one reconcile
// pass. The worker's own TRun derives from it and adds its items, its
// mapping and the parts of the pass that differ by kind.

#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/VexaItem.h"
#include "core/utils/Hashes.h"
#include "sync/dav/CDCalendar.h"
#include "sync/davsync/BaseOwnCloudThread.h"
#include "sync/davsync/CalendarSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/WDLinks.h"
#include "sync/framework/ReconcilePass.h"

#include <QSet>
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
// One server event or to-do taking part in a reconcile pass. Item is null
// for a placeholder: an item present and unchanged on the server while
// nothing needs it, made in Client (under IDStr) on first use.
template <class TItem> struct TCollectionEntry {
    qint64 ID = 0;
    TItem* Item = nullptr;
    TCDCalendar* Client = nullptr;
    QString IDStr;
    // Set by the listing: unpaired (new) or paired.
    TItemState State = isNoChange;
    // The change test found the server copy changed (for the log line).
    bool RemoteChanged = false;
    // The match went up to the server (the local item was the newer).
    bool Up = false;
};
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

    // Pairings kept as they are this run: no collection to hold their item.
    QSet<qint64> Skipped;
    // The run ended before the pass could (a wait or the fetch cancelled).
    bool Stopped = false;
    // An item was edited in the program while the run held it.
    bool EditedMeanwhile = false;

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
    // The server item of an entry, made for a placeholder when first needed.
    template <class TItem> TItem* ItemOf(CloudSync::TCollectionEntry<TItem>& E, bool Content, TItem* (TCDCalendar::*New)()) {
        return PlaceholderItem(E.Item, E.Client, E.IDStr, Content, New);
    }
    // 12.1 The placeholders of the pairings not listed whose item the
    // server reports unchanged (the container's id in NoChange, "0" for the
    // one shared collection, or not among a listing of changes); Wanted may
    // refuse one. A pairing without a client to hold its item is Skipped
    // (logged as SkipLabel with its id text): nothing is deleted on a guess.
    template <class TItem>
    void AddPlaceholders(std::vector<std::unique_ptr<CloudSync::TCollectionEntry<TItem>>>& Remote,
                         const QStringList& NoChange, const char* SkipLabel,
                         const std::function<bool(const TSyncInfo& Row)>& Wanted) {
        QSet<qint64> listed;
        for (const auto& r : Remote) listed.insert(r->ID);
        const bool sharedUnchanged = NoChange.join(u',').trimmed() == QLatin1String("0");
        for (qsizetype i = 0; i < S->Count(); ++i) {
            const TSyncInfo* row = S->Get(i);
            if (listed.contains(row->idRecord())) continue;
            TCDCalendar* client = ClientOfContainer(row->Hash());
            if (!(sharedUnchanged || NoChange.contains(QString::number(row->Hash())) ||
                  (client && client->ChangesOnly() && !client->IsReported(row->IDStr()))))
                continue;
            if (Wanted && !Wanted(*row)) continue;
            if (!client) {
                LogText(QString::fromLatin1(SkipLabel) + row->IDStr());
                Skipped.insert(row->idRecord());
                continue;
            }
            auto rec = std::make_unique<CloudSync::TCollectionEntry<TItem>>();
            rec->ID = row->idRecord();
            rec->Client = client;
            rec->IDStr = row->IDStr();
            listed.insert(rec->ID);
            Remote.push_back(std::move(rec));
        }
    }
    // 14.-15. Before the walk: what it will copy either way is read in one
    // multiget (Label, Get): an unpaired item, and a paired one when its
    // server copy (Modified: its time) or its local item changed since the
    // pairing; a server copy written over is read too, so that what other
    // clients keep in it (alarms beyond the program's five, their own
    // properties) stays. Local finds a loaded local item. Sets Stopped when
    // cancelled.
    template <class TItem, class TModified, class TLocal>
    void FetchNeeded(const std::vector<std::unique_ptr<CloudSync::TCollectionEntry<TItem>>>& Remote,
                     TModified Modified, TLocal Local, TItem* (TCDCalendar::*New)(), const QString& Label,
                     void (TCDCalendar::*Get)(quint16, quint16)) {
        for (const auto& rp : Remote) {
            const qsizetype at = S->IndexOfSyncInfo(rp->ID, false);
            bool wanted = at < 0;
            if (!wanted) {
                const TSyncInfo& row = *S->Get(at);
                const TVexaItem* l = Local(row.idLocalRecord());
                const TDateTime mod = rp->Item ? Modified(*rp->Item) : TDateTime();
                wanted = l && (RemoteChangedSince(mod, row) || Reconcile::LocalChanged(l->LastChanged(), row.LastChanged));
            }
            if (wanted) {
                TItem* item = ItemOf(*rp, true, New);
                if (item->ETagOnly || !item->Loaded) item->GetOnNextMultiget = true;
            }
            if (Checkpoint(14)) {
                Stopped = true;
                return;
            }
        }
        if (!MultiGet(Label, Get)) Stopped = true;
    }
    // The server copy changed since the pairing: more than the tolerance
    // after its stamp (a placeholder's time 0 never).
    static bool RemoteChangedSince(TDateTime Modified, const TSyncInfo& Row) {
        return Modified.Value() - Row.LastChanged.Value() > CloudLayout::RemoteChangeTolerance / 86400.0;
    }
    // 14. The newer side wins: a changed server copy comes down unless the
    // direction is from the program or, two-way, the local item is newer
    // (RemoteOlder); a local change goes up unless towards the program.
    Reconcile::TChange NewerWins(bool RemoteChanged, bool RemoteOlder) const {
        const bool up = RemoteChanged ? Direction == sdFromVexa || (Direction == sd2Way && RemoteOlder)
                                      : Direction != sdToVexa;
        return up ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
    }
    // The row names its server item by the item's id text (ID) and the
    // local item's container.
    static void NamePair(TSyncInfo& Pair, const QString& ID, qint64 idContainer);
    // What the passes of both kinds set alike: the log lines (Name's end
    // line, CountText, EditedText), the pairings of SubKey under the
    // profile, one transaction, the skipped pairings, the cancel checks at
    // the worker's step numbers, and after the pairing step the pairing
    // count and DropUnpaired, after the store Finish under LastSyncKey.
    template <class TKind>
    void CommonKind(TKind& K, const QString& Name, const QString& CountText, const QString& EditedText,
                    qint32 SubKey, const QString& LastSyncKey, std::function<void()> DropUnpaired) {
        K.Name = Name;
        K.StartText = QString(); // the worker wrote it before the pairings were loaded
        K.CountText = CountText;
        K.PairCountText = QString();
        K.RemoteCountText = QString();
        K.NewCountText = QString();
        K.EditedText = EditedText;
        K.KindKey = SubKey;
        K.PairDevice = FWorker.idDevice();
        K.ReportProgress = false;
        K.OneTransaction = true;
        K.LogLine = [this](const QString& Line) { LogText(Line); };
        K.Unreported = [this](const TSyncInfo& Pair) { return Skipped.contains(Pair.idRecord()); };
        K.EditedMeanwhile = [this](const QSet<qint64>&) { EditedMeanwhile = true; };
        K.Stop = [this](int Step) {
            switch (Step) {
            case 3: return Checkpoint(12);
            case 5: return Stopped || Checkpoint(16);
            case 6: return Checkpoint(17);
            default: return Stopped || Cancelled();
            }
        };
        K.AfterStep = [this, LastSyncKey, DropUnpaired = std::move(DropUnpaired)](int Step) {
            if (Step == 3) {
                LogText(QStringLiteral("SyncInfoCount=%1").arg(S->Count()));
                if (Direction == sdToVexa && DropUnpaired) DropUnpaired();
            }
            if (Step == 7) Finish(LastSyncKey);
        };
    }

    // 18.-20. After the local commit (the reconcile pass's batch): the
    // stored event is set, the link table goes up meanwhile, the server side
    // in one batch (logged as "BatchStore" + Label; OnRefused runs when any
    // of it was refused). Answers the keys of what the server did not take
    // (also all of it when the run was cancelled before) and the refusal's
    // text. Hook is the worker's test seam (18, 20, 21).
    Reconcile::TBatchResult SendBatch(const QString& Label, bool ToDos, TSyncEvent* ItemsStored,
                                      const std::function<void()>& OnRefused, const std::function<void(int)>& Hook);
    // 21. After the pairings are stored: the last-sync text of the commit
    // under LastSyncKey (the load time when an item was edited meanwhile:
    // it is newer than the load, not than the commit) and the link translator.
    void Finish(const QString& LastSyncKey);
    QString LastSync;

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
