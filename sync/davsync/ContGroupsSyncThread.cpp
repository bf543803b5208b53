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

void TContGroupsSyncThread::ExecuteSync() {
    TThreadParam& p = ThreadParam();
    TOwnCloudSyncThread& m = ThreadManager();
    const TSyncDirection direction = p.Direction();
    const bool deleteItems = p.DeleteItems();
    const double remoteTolerance = CloudLayout::RemoteChangeTolerance / 86400.0;

    // 1.-2.
    LogText(QStringLiteral("SyncContGroups"));
    FDB = CreateDB();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, p.SyncType()));
    TSyncInfoList& S = *SyncInfo();
    // Outlives the workers below, which the guard frees.
    TSyncEvent fieldsStored(true, false);
    std::unique_ptr<TBaseOwnCloudThread> fields, attachments;
    struct TFreeAll {
        std::unique_ptr<TBaseOwnCloudThread>* Items[2];
        ~TFreeAll() {
            for (auto* w : Items) TBaseOwnCloudThread::Free(*w);
        }
    } freeAll{{&attachments, &fields}};
    fields = std::make_unique<TContFieldsSyncThread>(m, CloudLayout::Table(CloudLayout::ckGroupFields).SubKey, true,
                                                     CloudLayout::FileName(CloudLayout::ckGroupFields), &fieldsStored);
    fields->Start();
    if (FItemsStoredEvent) {
        attachments = std::make_unique<TAttachmentsSyncThread>(
            m, itContGroup, &S, CloudLayout::FileName(CloudLayout::ckContGroupAttachments),
            QString::fromLatin1(CloudLayout::Table(CloudLayout::ckContGroupAttachments).Folder), *FItemsStoredEvent);
        attachments->Start();
    }
    if (!WaitEvent(FContStoredEvent)) return;

    // 3.-4. The group cards. From the program the contacts worker leaves the
    // paired group cards unread: their pairs tell them.
    S.Load(idDevice(), CloudLayout::SubKeyContactGroups);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S.Count()));
    std::vector<std::unique_ptr<TRemoteGroup>> remote;
    std::unordered_map<qint64, TRemoteGroup*> remoteByID;
    {
        std::lock_guard<std::mutex> guard(FAddrbookStoreLock);
        for (qsizetype i = 0; i < FAddressbook.ContactCount(); ++i) {
            TCDContact* c = FAddressbook.GetContact(i);
            if (c->ToDelete()) continue;
            const qint64 id = TextHash64(c->ID());
            const bool paired = S.IndexOfSyncInfo(id, false) >= 0;
            if (!IsGroupVCard(*c) && !(paired && FContSyncInfo.IndexOfSyncInfo(id, false) < 0 && !c->Loaded)) continue;
            if (!paired) {
                if (direction == sdFromVexa) {
                    if (deleteItems) {
                        LogText(QStringLiteral("DeleteCDGroup1 ") + c->ID());
                        FLinks.DeleteLinks(c->ID());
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
            remoteByID[id] = r.get();
            remote.push_back(std::move(r));
        }
    }
    LogText(QStringLiteral("CDGroupsCount=%1").arg(remote.size()));
    if (Cancelled()) return;

    // 5. The local groups, parents first, under the definitions of this run.
    if (!WaitEvent(fieldsStored)) return;
    const qint32 idAccount =
        p.Params().Values(QStringLiteral("SyncCalendars")).trimmed() == QLatin1String("1") ? p.idThreadParam() : 1;
    const TDateTime loadTime = TDateTime::Now();
    TContactList L(*FDB, true);
    L.SetDefaultidAccount(idAccount);
    L.LoadAccount(idAccount);
    // After the list: the groups it may take out live until the run's end.
    TLoadedStamps stamps;
    stamps.Keep(L);
    std::unordered_map<qint64, TContactGroup*> localByID;
    for (qsizetype i = 0; i < L.Count(); ++i) localByID[L.Get(i)->idItem()] = static_cast<TContactGroup*>(L.Get(i));
    LogText(QStringLiteral("GroupsCount=%1").arg(L.Count()));
    const auto localDepth = [&](TContactGroup* g) {
        return ParentChainDepth(g->GetidParent(), [&](qint64 ID, qint64& Parent) {
            auto it = localByID.find(ID);
            if (it == localByID.end()) return false;
            Parent = it->second->GetidParent();
            return true;
        });
    };
    std::vector<TContactGroup*> local;
    for (qsizetype i = 0; i < L.Count(); ++i) local.push_back(static_cast<TContactGroup*>(L.Get(i)));
    std::stable_sort(local.begin(), local.end(),
                     [&](TContactGroup* A, TContactGroup* B) { return localDepth(A) < localDepth(B); });

    CloudContacts::TContactMapping mapping(*FDB, FLinks, FSyncIDs);
    mapping.Log = [this](const QString& Text) { LogText(Text); };
    mapping.InTransaction = true;
    mapping.GroupPairs = &S;
    mapping.ContactPairs = &FContSyncInfo;
    mapping.FieldPairs = fields->SyncInfo();

    // 6. The pairs pass.
    TWriteTransaction transaction(*FDB);
    QSet<const TContactGroup*> leftLocal, paired;
    std::unordered_map<qint64, TSyncInfo*> rowOfLocal;
    std::vector<std::pair<TSyncInfo*, TContactGroup*>> written;
    for (qsizetype i = S.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S.Get(i);
        auto li = localByID.find(row->idLocalRecord());
        TContactGroup* l = li == localByID.end() ? nullptr : li->second;
        auto ri = remoteByID.find(row->idRecord());
        TRemoteGroup* r = ri == remoteByID.end() ? nullptr : ri->second;
        if (!r && FABNoChange) {
            std::lock_guard<std::mutex> guard(FAddrbookStoreLock);
            TCDContact* c = NewGroupCard(FAddressbook);
            c->SetHRef(QUrl(FAddressbook.BaseURL()).path(QUrl::FullyEncoded) + row->IDStr());
            c->Stored = true;
            auto rec = std::make_unique<TRemoteGroup>();
            rec->ID = row->idRecord();
            rec->Card = c;
            r = rec.get();
            remoteByID[r->ID] = r;
            remote.push_back(std::move(rec));
        }
        if (r && l) {
            r->Local = l;
            rowOfLocal[l->idItem()] = row;
            paired.insert(l);
        } else if (r) {
            if (direction != sdToVexa) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteCDGroup2 ") + r->Card->ID());
                    FLinks.DeleteLinks(r->Card->ID());
                    std::lock_guard<std::mutex> guard(FAddrbookStoreLock);
                    r->Card->Delete(true);
                    S.Delete(i, true);
                }
                r->Gone = true;
            } else {
                S.Delete(i, true);
                r->State = isNew;
                // A placeholder has no content of its own.
                r->Card->GetOnNextMultiget = true;
            }
        } else if (!l) {
            S.Delete(i, true);
        } else if (direction != sdFromVexa) {
            if (deleteItems) {
                LogText(QStringLiteral("DeleteGroup1 %1").arg(l->idItem()));
                L.DeleteItem(l, true, true);
                localByID.erase(row->idLocalRecord());
                S.Delete(i, true);
            }
            leftLocal.insert(l);
        } else {
            S.Delete(i, true);
        }
        if (Checkpoint(6)) return;
    }
    LogText(QStringLiteral("SyncInfoCount=%1").arg(S.Count()));

    // 7. The local pass.
    local.erase(std::remove_if(local.begin(), local.end(), [&](TContactGroup* g) { return !localByID.count(g->idItem()); }),
                local.end());
    auto upload = [&](TContactGroup* l, TRemoteGroup* r, TSyncInfo* row) {
        std::lock_guard<std::mutex> guard(FAddrbookStoreLock);
        mapping.ContactGroupToVCard(*l, *r->Card);
        leftLocal.insert(l);
        written.emplace_back(row, l);
    };
    for (auto it = local.rbegin(); it != local.rend(); ++it) {
        TContactGroup* l = *it;
        if (leftLocal.contains(l)) continue;
        auto pi = rowOfLocal.find(l->idItem());
        if (pi != rowOfLocal.end()) {
            TSyncInfo* row = pi->second;
            TRemoteGroup* r = remoteByID[row->idRecord()];
            const TDateTime mod = r->Card->LastModifiedInLocalTZ();
            if (mod.Value() != 0 && mod.Value() - row->LastChanged.Value() > remoteTolerance) {
                if (direction == sdFromVexa || (direction == sd2Way && CardOlderThan(mod, l->LastChanged()))) {
                    LogText(QStringLiteral("CopyGroup1 %1  ").arg(l->idItem()) + r->Card->ID());
                    upload(l, r, row);
                } else {
                    r->State = isChanged;
                    r->Card->GetOnNextMultiget = true;
                }
                row->Changed = true;
            } else if (row->LastChanged < l->LastChanged()) {
                if (direction != sdToVexa) {
                    LogText(QStringLiteral("CopyGroup3 %1  ").arg(l->idItem()) + r->Card->ID());
                    upload(l, r, row);
                } else {
                    r->State = isChanged;
                    r->Card->GetOnNextMultiget = true;
                }
                row->Changed = true;
            } else {
                leftLocal.insert(l);
                r->Gone = true;
            }
        } else if (direction == sdToVexa && !paired.contains(l)) {
            if (deleteItems) {
                LogText(QStringLiteral("DeleteGroup2 %1").arg(l->idItem()));
                L.DeleteItem(l, true, true);
            }
            leftLocal.insert(l);
        }
        if (Checkpoint(7)) return;
    }

    // The group cards the listing named as changed or new.
    LogText(QStringLiteral("Addressbook.MultiGet"));
    {
        std::lock_guard<std::mutex> guard(FAddrbookStoreLock);
        FAddressbook.MultiGet(4, 50);
    }
    LogText(QStringLiteral("Addressbook.MultiGet OK"));
    if (Cancelled()) return;

    // 9. Parents first; a parent chain that runs in a circle ends.
    for (auto& r : remote) {
        const QString parent = r->Card->GetOtherValue(ParentName);
        r->Depth = parent.isEmpty() ? 0 : ParentChainDepth(TextHash64(parent), [&](qint64 ID, qint64& Parent) {
            auto it = remoteByID.find(ID);
            if (it == remoteByID.end()) return false;
            const QString p = it->second->Card->GetOtherValue(ParentName);
            Parent = p.isEmpty() ? 0 : TextHash64(p);
            return true;
        });
    }
    std::stable_sort(remote.begin(), remote.end(), [](const auto& A, const auto& B) { return A->Depth < B->Depth; });

    // 10. The remote pass.
    for (const auto& rp : remote) {
        TRemoteGroup* r = rp.get();
        if (r->Gone) continue;
        if (r->State == isNew) {
            TContactGroup* found = nullptr;
            for (auto it = local.rbegin(); it != local.rend(); ++it)
                if (!paired.contains(*it) && !leftLocal.contains(*it) && (*it)->GetFieldByID(80) == r->Card->FormattedName) {
                    found = *it;
                    break;
                }
            if (!found) {
                if (direction == sdFromVexa) continue;
                auto* g = static_cast<TContactGroup*>(L.AddNew());
                g->SetidAccount(idAccount);
                g->SetFieldByID(80, r->Card->FormattedName);
                g->Store(true);
                LogText(QStringLiteral("CopyGroup4 ") + r->Card->ID() + QStringLiteral("  %1").arg(g->idItem()));
                TSyncInfo* row = S.Get(S.Add(r->ID, g->idItem(), 0, r->Card->ID(), QString()));
                mapping.VCardToContactGroup(*r->Card, *g);
                written.emplace_back(row, g);
                localByID[g->idItem()] = g;
                local.push_back(g);
                found = g;
            } else {
                const TDateTime mod = r->Card->LastModifiedInLocalTZ();
                TSyncInfo* row = S.Get(S.Add(r->ID, found->idItem(), 0, r->Card->ID(), QString()));
                if (direction == sdFromVexa || (direction == sd2Way && CardOlderThan(mod, found->LastChanged()))) {
                    LogText(QStringLiteral("CopyGroup01 %1  ").arg(found->idItem()) + r->Card->ID());
                    std::lock_guard<std::mutex> guard(FAddrbookStoreLock);
                    mapping.ContactGroupToVCard(*found, *r->Card);
                } else {
                    LogText(QStringLiteral("CopyGroup02 ") + r->Card->ID() + QStringLiteral("  %1").arg(found->idItem()));
                    mapping.VCardToContactGroup(*r->Card, *found);
                }
                written.emplace_back(row, found);
            }
            paired.insert(found);
            leftLocal.insert(found);
        } else if (r->State == isChanged && r->Local) {
            LogText(QStringLiteral("CopyGroup5 ") + r->Card->ID() + QStringLiteral("  %1").arg(r->Local->idItem()));
            mapping.VCardToContactGroup(*r->Card, *r->Local);
            auto pi = rowOfLocal.find(r->Local->idItem());
            if (pi != rowOfLocal.end()) written.emplace_back(pi->second, r->Local);
            leftLocal.insert(r->Local);
        }
        if (Checkpoint(10)) return;
    }
    // Parents read from the server that run in a circle: those groups go to the top.
    for (TContactGroup* g : local) {
        if (!localByID.count(g->idItem()) || g->GetidParent() == 0) continue;
        QSet<qint64> seen{g->idItem()};
        for (qint64 at = g->GetidParent(); at != 0;) {
            if (seen.contains(at)) {
                LogText(QStringLiteral("GroupParentLoop %1").arg(g->idItem()));
                g->SetidParent(0);
                break;
            }
            seen.insert(at);
            auto it = localByID.find(at);
            at = it == localByID.end() ? 0 : it->second->GetidParent();
        }
    }

    // 11. New local groups with a name, parents first.
    if (direction != sdToVexa) {
        for (TContactGroup* l : local) {
            if (paired.contains(l) || leftLocal.contains(l) || !localByID.count(l->idItem())) continue;
            if (l->GetFieldByID(80).trimmed().isEmpty()) continue;
            std::lock_guard<std::mutex> guard(FAddrbookStoreLock);
            TCDContact* c = NewGroupCard(FAddressbook);
            const QString uid = FormatVCardDateTime(TDateTime::Now(), true).remove(u' ') +
                                QString::number(QRandomGenerator::global()->bounded(0x7fffffff));
            c->SetHRef(QUrl(FAddressbook.BaseURL()).path(QUrl::FullyEncoded) + uid + QStringLiteral(".vcf"));
            LogText(QStringLiteral("CopyGroup6 %1  ").arg(l->idItem()) + c->ID());
            TSyncInfo* row = S.Get(S.Add(TextHash64(c->ID()), l->idItem(), 0, c->ID(), QString()));
            mapping.ContactGroupToVCard(*l, *c);
            written.emplace_back(row, l);
            paired.insert(l);
        }
    }
    if (Cancelled()) return;

    // A group edited in the program since it was read keeps the edit; its
    // pairing stays as it was, so the next run sees both sides changed.
    stamps.LeaveOutEdited(L);
    stamps.KeepPairsOfEdited(S, written, [this](qint64 ID) {
        LogText(QStringLiteral("GroupEditedMeanwhile %1").arg(ID));
    });
    // The groups and their pairing rows in one commit.
    L.Store(true);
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
    for (const auto& [row, l] : written) {
        row->Changed = true;
        row->SetStoreStamp(std::max(l->LastChanged(), loadTime));
    }
    S.Store(true, false, loadTime);
    TBaseOwnCloudThread::Free(fields);
    TBaseOwnCloudThread::Free(attachments);
    LogText(QStringLiteral("SyncContGroups OK"));
}
