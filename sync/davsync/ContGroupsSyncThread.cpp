#include "sync/davsync/ContGroupsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/utils/Hashes.h"
#include "core/formats/VCardSlots.h"
#include "sync/dav/CDAddressbook.h"
#include "sync/davsync/AttachmentsSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/ContactMapping.h"
#include "sync/davsync/ContactsSyncThread.h"
#include "sync/davsync/ContFieldsSyncThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WorkerSteps.h"

#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <unordered_map>

using namespace CloudSync;

namespace {

const QString GroupKind = QStringLiteral("X-ADDRESSBOOKSERVER-KIND");
const QString ParentName = QStringLiteral("X-VEXA-IDPARENT");

struct TRemoteGroup {
    qint64 ID = 0;
    TItemState State = isNoChange;
    TCDContact* Card = nullptr;
    TContactGroup* Local = nullptr;
    bool Gone = false;
    int Depth = 0;
};

TCDContact* NewGroupCard(TCDAddressbook& Book) {
    TCDContact* c = Book.NewContact();
    c->SetOtherValue(GroupKind, QStringLiteral("group"));
    return c;
}

} // namespace

TContGroupsSyncThread::TContGroupsSyncThread(TOwnCloudSyncThread& ThreadManager, TCDAddressbook& Addressbook,
                                             TSyncInfoList& ContSyncInfo, TWDLinkList& Links, QStringList& SyncIDs,
                                             TSyncEvent& ContStoredEvent, TSyncEvent* ItemsStoredEvent,
                                             std::mutex& AddrbookStoreLock, bool ABNoChange)
    : TBaseOwnCloudThread(ThreadManager), FAddressbook(Addressbook), FContSyncInfo(ContSyncInfo), FLinks(Links),
      FSyncIDs(SyncIDs), FContStoredEvent(ContStoredEvent), FItemsStoredEvent(ItemsStoredEvent),
      FAddrbookStoreLock(AddrbookStoreLock), FABNoChange(ABNoChange) {}

TContGroupsSyncThread::~TContGroupsSyncThread() {
    Finish();
}

// One run of the worker, along the steps of its reconciliation.
struct TContGroupsSyncThread::TRun : TRunSteps {
    TContGroupsSyncThread& W;
    TOwnCloudSyncThread& M;
    const TSyncDirection Direction;
    const bool DeleteItems;
    const double RemoteTolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
    TSyncInfoList* S = nullptr;
    // Outlives the workers below, which the guard frees.
    TSyncEvent FieldsStored{true, false};
    std::unique_ptr<TBaseOwnCloudThread> Fields, Attachments;
    THelperWorkers FreeAll{{&Attachments, &Fields}};

    // The group cards.
    std::vector<std::unique_ptr<TRemoteGroup>> Remote;
    std::unordered_map<qint64, TRemoteGroup*> RemoteByID;

    // The local groups, parents first.
    qint32 idAccount = 1;
    TDateTime LoadTime;
    std::unique_ptr<TContactList> L;
    // After the list: the groups it may take out live until the run's end.
    std::unique_ptr<TLoadedStamps> Stamps;
    std::unordered_map<qint64, TContactGroup*> LocalByID;
    std::vector<TContactGroup*> Local;
    std::unique_ptr<CloudContacts::TContactMapping> Mapping;

    QSet<const TContactGroup*> LeftLocal, Paired;
    std::unordered_map<qint64, TSyncInfo*> RowOfLocal;
    std::vector<std::pair<TSyncInfo*, TContactGroup*>> Written;

    explicit TRun(TContGroupsSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), M(Worker.ThreadManager()), Direction(Worker.ThreadParam().Direction()),
          DeleteItems(Worker.ThreadParam().DeleteItems()) {}

    void StartHelpers();
    void ReadCards();
    void LoadLocal();
    bool PairsPass();
    void Upload(TContactGroup* l, TRemoteGroup* r, TSyncInfo* row);
    bool LocalPass();
    void SortRemoteParentsFirst();
    bool RemotePass();
    void MendParentLoops();
    void NewLocalGroups();
};

void TContGroupsSyncThread::ExecuteSync() {
    // 1.-2.
    LogText(QStringLiteral("SyncContGroups"));
    FDB = CreateDB();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, ThreadParam().SyncType()));
    TRun run(*this);
    run.StartHelpers();
    if (!WaitEvent(FContStoredEvent)) return;
    run.ReadCards();
    if (Cancelled()) return;
    // The local groups, parents first, under the definitions of this run.
    if (!WaitEvent(run.FieldsStored)) return;
    run.LoadLocal();

    // The pairs pass.
    TWriteTransaction transaction(*FDB);
    if (!run.PairsPass() || !run.LocalPass()) return;

    // The group cards the listing named as changed or new.
    LogText(QStringLiteral("Addressbook.MultiGet"));
    {
        std::lock_guard<std::mutex> guard(FAddrbookStoreLock);
        FAddressbook.MultiGet(4, 50);
    }
    LogText(QStringLiteral("Addressbook.MultiGet OK"));
    if (Cancelled()) return;
    run.SortRemoteParentsFirst();
    if (!run.RemotePass()) return;
    run.MendParentLoops();
    run.NewLocalGroups();
    if (Cancelled()) return;

    // A group edited in the program since it was read keeps the edit; its
    // pairing stays as it was, so the next run sees both sides changed.
    KeepEditsMadeMeanwhile(*this, *run.Stamps, *run.L, *run.S, run.Written, QStringLiteral("GroupEditedMeanwhile"));
    // The groups and their pairing rows in one commit.
    run.L->Store(true);
    transaction.Commit();
    if (FItemsStoredEvent) FItemsStoredEvent->Set();
    {
        std::lock_guard<std::mutex> guard(FAddrbookStoreLock);
        LogText(QStringLiteral("BatchStoreGroups"));
        FAddressbook.BatchStore(4);
        LogText(QStringLiteral("BatchStoreGroups OK"));
    }
    if (Cancelled()) return;

    // Rows of what was written take the later of the group's stamp and the load time.
    StampPairings(run.Written, run.LoadTime, true);
    run.S->Store(true, false, run.LoadTime);
    TBaseOwnCloudThread::Free(run.Fields);
    TBaseOwnCloudThread::Free(run.Attachments);
    LogText(QStringLiteral("SyncContGroups OK"));
}

void TContGroupsSyncThread::TRun::StartHelpers() {
    S = W.SyncInfo();
    Fields = std::make_unique<TContFieldsSyncThread>(M, CloudLayout::Table(CloudLayout::ckGroupFields).SubKey, true,
                                                     CloudLayout::FileName(CloudLayout::ckGroupFields), &FieldsStored);
    Fields->Start();
    if (W.FItemsStoredEvent) {
        Attachments = std::make_unique<TAttachmentsSyncThread>(
            M, itContGroup, S, CloudLayout::FileName(CloudLayout::ckContGroupAttachments),
            QString::fromLatin1(CloudLayout::Table(CloudLayout::ckContGroupAttachments).Folder), *W.FItemsStoredEvent);
        Attachments->Start();
    }
}

// 3.-4. The group cards. From the program the contacts worker leaves the
// paired group cards unread: their pairs tell them.
void TContGroupsSyncThread::TRun::ReadCards() {
    S->Load(W.idDevice(), CloudLayout::SubKeyContactGroups);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S->Count()));
    {
        std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
        for (qsizetype i = 0; i < W.FAddressbook.ContactCount(); ++i) {
            TCDContact* c = W.FAddressbook.GetContact(i);
            if (c->ToDelete()) continue;
            const qint64 id = TextHash64(c->ID());
            const bool paired = S->IndexOfSyncInfo(id, false) >= 0;
            if (!IsGroupVCard(*c) && !(paired && W.FContSyncInfo.IndexOfSyncInfo(id, false) < 0 && !c->Loaded)) continue;
            if (!paired) {
                if (Direction == sdFromVexa) {
                    if (DeleteItems) {
                        LogText(QStringLiteral("DeleteCDGroup1 ") + c->ID());
                        W.FLinks.DeleteLinks(c->ID());
                        c->Delete(true);
                    }
                    continue;
                }
            }
            auto r = std::make_unique<TRemoteGroup>();
            r->ID = id;
            r->Card = c;
            if (!paired) {
                r->State = isNew;
                if (!c->Loaded) c->GetOnNextMultiget = true;
            }
            RemoteByID[id] = r.get();
            Remote.push_back(std::move(r));
        }
    }
    LogText(QStringLiteral("CDGroupsCount=%1").arg(Remote.size()));
}

void TContGroupsSyncThread::TRun::LoadLocal() {
    TThreadParam& p = W.ThreadParam();
    idAccount =
        p.Params().Values(QStringLiteral("SyncCalendars")).trimmed() == QLatin1String("1") ? p.idThreadParam() : 1;
    LoadTime = TDateTime::Now();
    L = std::make_unique<TContactList>(*W.FDB, true);
    L->SetDefaultidAccount(idAccount);
    L->LoadAccount(idAccount);
    Stamps = std::make_unique<TLoadedStamps>();
    Stamps->Keep(*L);
    for (qsizetype i = 0; i < L->Count(); ++i) LocalByID[L->Get(i)->idItem()] = static_cast<TContactGroup*>(L->Get(i));
    LogText(QStringLiteral("GroupsCount=%1").arg(L->Count()));
    for (qsizetype i = 0; i < L->Count(); ++i) Local.push_back(static_cast<TContactGroup*>(L->Get(i)));
    SortParentsFirst(Local, [](const TContactGroup* g) { return g->idItem(); },
                     [](const TContactGroup* g) { return g->GetidParent(); });

    Mapping = std::make_unique<CloudContacts::TContactMapping>(*W.FDB, W.FLinks, W.FSyncIDs);
    Mapping->Log = [this](const QString& Text) { LogText(Text); };
    Mapping->InTransaction = true;
    Mapping->GroupPairs = S;
    Mapping->ContactPairs = &W.FContSyncInfo;
    Mapping->FieldPairs = Fields->SyncInfo();
}

bool TContGroupsSyncThread::TRun::PairsPass() {
    for (qsizetype i = S->Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S->Get(i);
        auto li = LocalByID.find(row->idLocalRecord());
        TContactGroup* l = li == LocalByID.end() ? nullptr : li->second;
        auto ri = RemoteByID.find(row->idRecord());
        TRemoteGroup* r = ri == RemoteByID.end() ? nullptr : ri->second;
        if (!r && W.FABNoChange) {
            std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
            TCDContact* c = NewGroupCard(W.FAddressbook);
            c->SetHRef(PlaceholderCardHRef(W.FAddressbook, row->IDStr()));
            c->Stored = true;
            auto rec = std::make_unique<TRemoteGroup>();
            rec->ID = row->idRecord();
            rec->Card = c;
            r = rec.get();
            RemoteByID[r->ID] = r;
            Remote.push_back(std::move(rec));
        }
        if (r && l) {
            r->Local = l;
            RowOfLocal[l->idItem()] = row;
            Paired.insert(l);
        } else if (r) {
            if (Direction != sdToVexa) {
                if (DeleteItems) {
                    LogText(QStringLiteral("DeleteCDGroup2 ") + r->Card->ID());
                    W.FLinks.DeleteLinks(r->Card->ID());
                    std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
                    r->Card->Delete(true);
                    S->Delete(i, true);
                }
                r->Gone = true;
            } else {
                S->Delete(i, true);
                r->State = isNew;
                // A placeholder has no content of its own.
                r->Card->GetOnNextMultiget = true;
            }
        } else if (!l) {
            S->Delete(i, true);
        } else if (Direction != sdFromVexa) {
            if (DeleteItems) {
                LogText(QStringLiteral("DeleteGroup1 %1").arg(l->idItem()));
                L->DeleteItem(l, true, true);
                LocalByID.erase(row->idLocalRecord());
                S->Delete(i, true);
            }
            LeftLocal.insert(l);
        } else {
            S->Delete(i, true);
        }
        if (Checkpoint(6)) return false;
    }
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S->Count()));
    return true;
}

void TContGroupsSyncThread::TRun::Upload(TContactGroup* l, TRemoteGroup* r, TSyncInfo* row) {
    std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
    Mapping->ContactGroupToVCard(*l, *r->Card);
    LeftLocal.insert(l);
    Written.emplace_back(row, l);
}

// The local pass.
bool TContGroupsSyncThread::TRun::LocalPass() {
    Local.erase(std::remove_if(Local.begin(), Local.end(),
                               [&](TContactGroup* g) { return !LocalByID.count(g->idItem()); }),
                Local.end());
    return CardsLocalPass(
        *this, "CopyGroup1 %1  ", "CopyGroup3 %1  ", "DeleteGroup2 %1", CardOlderThan,
        [this](const QString& Text) { LogText(Text); }, [this] { return Checkpoint(7); });
}

// Parents first; a parent chain that runs in a circle ends.
void TContGroupsSyncThread::TRun::SortRemoteParentsFirst() {
    for (auto& r : Remote) {
        const QString parent = r->Card->GetOtherValue(ParentName);
        r->Depth = parent.isEmpty() ? 0 : ParentChainDepth(TextHash64(parent), [&](qint64 ID, qint64& Parent) {
            auto it = RemoteByID.find(ID);
            if (it == RemoteByID.end()) return false;
            const QString p = it->second->Card->GetOtherValue(ParentName);
            Parent = p.isEmpty() ? 0 : TextHash64(p);
            return true;
        });
    }
    std::stable_sort(Remote.begin(), Remote.end(), [](const auto& A, const auto& B) { return A->Depth < B->Depth; });
}

// The remote pass.
bool TContGroupsSyncThread::TRun::RemotePass() {
    for (const auto& rp : Remote) {
        TRemoteGroup* r = rp.get();
        if (r->Gone) continue;
        if (r->State == isNew) {
            TContactGroup* found = nullptr;
            for (auto it = Local.rbegin(); it != Local.rend(); ++it)
                if (!Paired.contains(*it) && !LeftLocal.contains(*it) && (*it)->GetFieldByID(80) == r->Card->FormattedName) {
                    found = *it;
                    break;
                }
            if (!found) {
                if (Direction == sdFromVexa) continue;
                auto* g = static_cast<TContactGroup*>(L->AddNew());
                g->SetidAccount(idAccount);
                g->SetFieldByID(80, r->Card->FormattedName);
                g->Store(true);
                LogText(QStringLiteral("CopyGroup4 ") + r->Card->ID() + QStringLiteral("  %1").arg(g->idItem()));
                TSyncInfo* row = S->Get(S->Add(r->ID, g->idItem(), 0, r->Card->ID(), QString()));
                Mapping->VCardToContactGroup(*r->Card, *g);
                Written.emplace_back(row, g);
                LocalByID[g->idItem()] = g;
                Local.push_back(g);
                found = g;
            } else {
                const TDateTime mod = r->Card->LastModifiedInLocalTZ();
                TSyncInfo* row = S->Get(S->Add(r->ID, found->idItem(), 0, r->Card->ID(), QString()));
                if (Direction == sdFromVexa || (Direction == sd2Way && CardOlderThan(mod, found->LastChanged()))) {
                    LogText(QStringLiteral("CopyGroup01 %1  ").arg(found->idItem()) + r->Card->ID());
                    std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
                    Mapping->ContactGroupToVCard(*found, *r->Card);
                } else {
                    LogText(QStringLiteral("CopyGroup02 ") + r->Card->ID() + QStringLiteral("  %1").arg(found->idItem()));
                    Mapping->VCardToContactGroup(*r->Card, *found);
                }
                Written.emplace_back(row, found);
            }
            Paired.insert(found);
            LeftLocal.insert(found);
        } else if (r->State == isChanged && r->Local) {
            LogText(QStringLiteral("CopyGroup5 ") + r->Card->ID() + QStringLiteral("  %1").arg(r->Local->idItem()));
            Mapping->VCardToContactGroup(*r->Card, *r->Local);
            auto pi = RowOfLocal.find(r->Local->idItem());
            if (pi != RowOfLocal.end()) Written.emplace_back(pi->second, r->Local);
            LeftLocal.insert(r->Local);
        }
        if (Checkpoint(10)) return false;
    }
    return true;
}

// Parents read from the server that run in a circle: those groups go to the top.
void TContGroupsSyncThread::TRun::MendParentLoops() {
    for (TContactGroup* g : Local) {
        if (!LocalByID.count(g->idItem()) || g->GetidParent() == 0) continue;
        QSet<qint64> seen{g->idItem()};
        for (qint64 at = g->GetidParent(); at != 0;) {
            if (seen.contains(at)) {
                LogText(QStringLiteral("GroupParentLoop %1").arg(g->idItem()));
                g->SetidParent(0);
                break;
            }
            seen.insert(at);
            auto it = LocalByID.find(at);
            at = it == LocalByID.end() ? 0 : it->second->GetidParent();
        }
    }
}

// New local groups with a name, parents first.
void TContGroupsSyncThread::TRun::NewLocalGroups() {
    if (Direction == sdToVexa) return;
    for (TContactGroup* l : Local) {
        if (Paired.contains(l) || LeftLocal.contains(l) || !LocalByID.count(l->idItem())) continue;
        if (l->GetFieldByID(80).trimmed().isEmpty()) continue;
        std::lock_guard<std::mutex> guard(W.FAddrbookStoreLock);
        TCDContact* c = NewGroupCard(W.FAddressbook);
        c->SetHRef(NewCardHRef(W.FAddressbook));
        LogText(QStringLiteral("CopyGroup6 %1  ").arg(l->idItem()) + c->ID());
        TSyncInfo* row = S->Get(S->Add(TextHash64(c->ID()), l->idItem(), 0, c->ID(), QString()));
        Mapping->ContactGroupToVCard(*l, *c);
        Written.emplace_back(row, l);
        Paired.insert(l);
    }
}
