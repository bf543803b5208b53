#include "sync/davsync/PasswordsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/utils/LangText.h"
#include "sync/davsync/AttachmentsSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/EventMapping.h"
#include "sync/davsync/FieldsSyncThread.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/PasswordTables.h"
#include "sync/davsync/WDLinks.h"
#include "sync/davsync/WorkerSteps.h"

#include <QBuffer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <unordered_map>

using namespace CloudSync;

namespace {

constexpr double PassSameTime = 5.0 / 86400.0;

} // namespace

TPassEntriesSyncThread::TPassEntriesSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent)
    : TBaseOwnCloudThread(ThreadManager), FItemsStoredEvent(ItemsStoredEvent) {}

TPassEntriesSyncThread::~TPassEntriesSyncThread() {
    Finish();
    if (FGroupsSyncThread) FGroupsSyncThread->Finish();
    FGroupsSyncThread.reset();
}

TSyncInfoList* TPassEntriesSyncThread::PartSyncInfo() const {
    return FGroupsSyncThread ? FGroupsSyncThread->SyncInfo() : nullptr;
}

// One run of the entries worker, along the steps of its reconciliation.
struct TPassEntriesSyncThread::TRun : TRunSteps {
    TPassEntriesSyncThread& W;
    TOwnCloudSyncThread& M;
    const TSyncDirection Direction;
    const bool DeleteItems;
    const QString LinksFile = CloudLayout::FileName(CloudLayout::ckPassLinks);
    const QString TableName = CloudLayout::FileName(CloudLayout::ckPassEntries);

    // The helper workers; the field definitions' stored event outlives them.
    std::unique_ptr<TWDLinkList> Links;
    QStringList SyncIDs;
    TSyncEvent FieldsStored{true, false};
    std::unique_ptr<TBaseOwnCloudThread> Loader, FieldsWorker, Attachments, LinkWriter, Translator;
    THelperWorkers FreeAll{{&Translator, &LinkWriter, &Attachments, &Loader, &FieldsWorker}, &M};
    TSyncInfoList* S = nullptr;

    // The table, decrypted in memory only.
    std::vector<std::unique_ptr<TWDPassEntry>> R;
    QString OldPass;
    bool GivenUp = false;
    TSyncInfoList* FieldPairs = nullptr;

    // The local entries.
    TDateTime LoadTime;
    std::unique_ptr<TPassEntryList> L;
    // After the list: the entries it may take out live until the run's end.
    std::unique_ptr<TLoadedStamps> Stamps;
    std::unordered_map<qint64, TPassEntry*> LocalByID;
    std::unordered_map<qint64, TWDPassEntry*> RemoteByID;

    // Icons above 99 travel through the note icons' pairs, read on first need.
    TSyncInfoList* IconPairs = nullptr;
    bool IconsTried = false, IconsOK = false;
    bool TableChanged = false;

    QSet<const TWDPassEntry*> Removed, LeftRemote;
    QSet<const TPassEntry*> LeftLocal;
    std::unordered_map<qint64, TSyncInfo*> RowOfRemote;
    std::vector<std::pair<TSyncInfo*, TPassEntry*>> Written;
    std::vector<TPassEntry*> Fresh;
    std::vector<std::unique_ptr<TWDPassEntry>> Added;

    explicit TRun(TPassEntriesSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), M(Worker.ThreadManager()), Direction(Worker.ThreadParam().Direction()),
          DeleteItems(Worker.ThreadParam().DeleteItems()) {}

    void StartHelpers();
    bool ReadTable();
    void StartAttachments();
    void LoadLocal();
    qint64 RemoteFieldID(qint32 Local) const {
        if (Local < 1000) return Local;
        const qsizetype at = FieldPairs ? FieldPairs->IndexOfSyncInfo(qint64(Local), true) : -1;
        return at < 0 ? 0 : FieldPairs->Get(at)->idRecord();
    }
    bool IconPairsOK() {
        if (!IconsTried) {
            IconsTried = true;
            IconsOK = W.GetNoteIconSyncInfo(IconPairs) && IconPairs;
        }
        return IconsOK;
    }
    void ToLocal(const TWDPassEntry& r, TPassEntry& e);
    void ToRemote(TPassEntry& e, TWDPassEntry& r);
    bool PairsPass();
    void NewItems();
    bool RemotePass();
    void OnlyLocal();
    void UploadTable();
};

void TPassEntriesSyncThread::ExecuteSync() {
    LogText(QStringLiteral("SyncPassEntries"));
    ShowStatus(GetLangStr(1036), 8, true);
    FDB = CreateDB();
    TRun run(*this);
    run.StartHelpers();
    if (!run.ReadTable()) return;
    NextStatusStep();
    if (Cancelled()) return;
    run.StartAttachments();
    NextStatusStep();
    // Custom fields travel under the ids of the field table.
    if (!WaitEvent(run.FieldsStored)) return;
    run.FieldPairs = run.FieldsWorker->SyncInfo();
    run.LoadLocal();
    NextStatusStep();
    if (!WaitEvent(run.Loader->SyncDoneEvent())) return;

    TWriteTransaction transaction(*FDB);
    if (!run.PairsPass()) return;
    run.NewItems();
    if (!run.RemotePass()) return;
    run.OnlyLocal();
    NextStatusStep();
    if (Cancelled()) return;

    // An entry edited in the program since it was read keeps the edit; its
    // pairing stays as it was, so the next run sees both sides changed.
    TSyncInfoList& S = *run.S;
    KeepEditsMadeMeanwhile(*this, *run.Stamps, *run.L, S, run.Written, QStringLiteral("PassEntryEditedMeanwhile"));
    // The entries and their pairing rows in one commit.
    run.L->Store(true);
    transaction.Commit();
    // The groups worker reads the pairs from now on: their index is made first.
    S.IndexOfSyncInfo(qint64(0), false);
    FEntriesStored->Set();
    NextStatusStep();
    run.LinkWriter =
        std::make_unique<TWDLinksSyncThread>(run.M, *run.Links, run.Links->DatabaseName(), run.LinksFile, true);
    run.LinkWriter->Start();
    run.UploadTable();
    NextStatusStep();
    if (Cancelled()) return;

    // Rows of what was written take the later of the entry's stamp and the load time.
    StampPairings(run.Written, run.LoadTime, true);
    // The groups worker reads the pairs until it is done.
    if (!WaitEvent(FGroupsSyncThread->SyncDoneEvent()) || Cancelled()) return;
    S.Store(true, false, run.LoadTime);
    run.Translator = std::make_unique<TLinksSyncThread>(run.M, run.SyncIDs);
    run.Translator->Start();
    LogText(QStringLiteral("SyncPassEntries OK"));
}

void TPassEntriesSyncThread::TRun::StartHelpers() {
    Links = std::make_unique<TWDLinkList>(W.FDB->DatabaseName());
    W.FEntriesStored = std::make_unique<TSyncEvent>(true, false);
    Loader = std::make_unique<TWDLinksLoadThread>(M, *Links, LinksFile, true);
    Loader->Start();
    FieldsWorker = std::make_unique<TFieldsSyncThread>(M, itPassEntry, CloudLayout::Table(CloudLayout::ckPassFields).SubKey,
                                                       CloudLayout::FileName(CloudLayout::ckPassFields), &FieldsStored);
    FieldsWorker->Start();
    W.SetSyncInfo(std::make_unique<TSyncInfoList>(*W.FDB, W.ThreadParam().SyncType()));
    S = W.SyncInfo();
    W.FGroupsSyncThread = std::make_unique<TPassGroupsSyncThread>(M, *S, *W.FEntriesStored, W.FItemsStoredEvent);
    W.FGroupsSyncThread->Start();
}

// The table; false when the run ends here.
bool TPassEntriesSyncThread::TRun::ReadTable() {
    R = ReadWDPassEntries(W.DownloadTableData(TableName, true));
    // The download may have asked for an older password.
    OldPass = M.OldEncrPass();
    GivenUp = OldPass == TOwnCloudSyncThread::GivenUpMarker;
    if (GivenUp) R.clear();
    if (M.CancelOldEncrPass() && !GivenUp) {
        // The groups worker may have read its table before the question: it
        // wakes up and stops too.
        W.FEntriesStored->Set();
        return false;
    }
    LogText(QStringLiteral("WDPassEntries.Count %1").arg(R.size()));
    return true;
}

// The entries' attachments sync beside them.
void TPassEntriesSyncThread::TRun::StartAttachments() {
    Attachments = std::make_unique<TAttachmentsSyncThread>(
        M, itPassEntry, S, CloudLayout::FileName(CloudLayout::ckPassAttachments),
        QString::fromLatin1(CloudLayout::Table(CloudLayout::ckPassAttachments).Folder), *W.FEntriesStored);
    Attachments->Start();
}

// Reconciliation, step 1.
void TPassEntriesSyncThread::TRun::LoadLocal() {
    if (!GivenUp) S->Load(W.idDevice(), CloudLayout::Table(CloudLayout::ckPassEntries).SubKey);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S->Count()));
    LoadTime = TDateTime::Now();
    L = std::make_unique<TPassEntryList>(*W.FDB);
    L->LoadAll();
    Stamps = std::make_unique<TLoadedStamps>();
    Stamps->Keep(*L);
    LogText(QStringLiteral("PassEntriesCount=%1").arg(L->Count()));
    for (qsizetype i = 0; i < L->Count(); ++i) LocalByID[L->Get(i)->idItem()] = L->Get(i);
    for (const auto& r : R) RemoteByID[r->ID] = r.get();
}

void TPassEntriesSyncThread::TRun::ToLocal(const TWDPassEntry& r, TPassEntry& e) {
    if (r.IsPrivate) e.SetStatus(isPrivate);
    else if (e.GetStatus() == isPrivate) e.SetStatus(isPublic);
    const bool html = !r.FieldsHTML.trimmed().isEmpty();
    const auto lines = SplitPassFieldLines(html ? r.FieldsHTML : r.Fields);
    const TPassEntryFieldList& fields = e.Fields();
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const qint32 id = fields.Get(i)->idField();
        const qint64 remote = RemoteFieldID(id);
        if (remote == 0) continue;
        QString value;
        for (const auto& [n, v] : lines)
            if (n == remote) {
                value = v;
                break;
            }
        if (!html && id != 899) e.SetFieldByID(id, UnescapePassValue(value));
        else e.SetFieldByIDHTML(id, UnescapePassValue(Links->LoadLinksToURL(QString::number(r.ID), value)));
    }
    if (e.GetStatusReadOnly() != r.ReadOnly) e.SetStatusReadOnly(r.ReadOnly);
    e.SetTags(r.Tags);
    if (r.IconIndex <= 99) e.SetIconIndex(r.IconIndex);
    else if (IconPairsOK()) {
        const qsizetype at = IconPairs->IndexOfSyncInfo(qint64(r.IconIndex), false);
        if (at >= 0) e.SetIconIndex(qint32(IconPairs->Get(at)->idLocalRecord()));
    }
    ApplyNonTextLinks(*Links, QString::number(r.ID), e);
    SyncIDs << QString::number(e.idItem());
}

void TPassEntriesSyncThread::TRun::ToRemote(TPassEntry& e, TWDPassEntry& r) {
    const QString rid = QString::number(r.ID);
    Links->DeleteLinks(rid);
    r.IsPrivate = e.GetStatus() == isPrivate;
    QList<QPair<qint32, QString>> values;
    const TPassEntryFieldList& fields = e.Fields();
    for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
        const qint32 id = fields.Get(i)->idField();
        const qint64 remote = RemoteFieldID(id);
        if (remote == 0) continue;
        const QString html = e.GetFieldHTML(i);
        if (!e.GetField(i).isEmpty() || (id == 899 && !html.isEmpty()))
            values.append({qint32(remote), Links->StoreURLToLinks(rid, html)});
    }
    r.FieldsHTML = JoinPassFieldLines(values);
    r.Fields.clear();
    r.ReadOnly = e.GetStatusReadOnly();
    r.Tags = e.GetTags();
    if (e.IconIndex() <= 99) r.IconIndex = e.IconIndex();
    else if (IconPairsOK()) {
        const qsizetype at = IconPairs->IndexOfSyncInfo(qint64(e.IconIndex()), true);
        if (at >= 0) r.IconIndex = qint32(IconPairs->Get(at)->idRecord());
    }
    r.LastChanged = e.LastChanged();
    CollectNonTextLinks(e, rid, *Links);
    TableChanged = true;
}

// The pairs pass.
bool TPassEntriesSyncThread::TRun::PairsPass() {
    return PairRowsByID(
        *this,
        [this](TPassEntry* l) {
            LogText(QStringLiteral("DeletePassEntry1 %1").arg(l->idItem()));
            L->DeleteItem(l, true, true);
        },
        [this](TWDPassEntry* r) {
            LogText(QStringLiteral("DeleteWDPassEntry1 %1").arg(r->ID));
            Links->DeleteLinks(QString::number(r->ID));
        },
        [this] { return Checkpoint(2); });
}

// New items.
void TPassEntriesSyncThread::TRun::NewItems() {
    QSet<qint64> pairedLocal;
    for (const auto& [rid, row] : RowOfRemote) pairedLocal.insert(row->idLocalRecord());
    for (qsizetype i = 0; i < L->Count(); ++i) {
        TPassEntry* e = L->Get(i);
        if (!LocalByID.count(e->idItem()) || LeftLocal.contains(e) || pairedLocal.contains(e->idItem())) continue;
        Fresh.push_back(e);
    }
    LogText(QStringLiteral("NewItems.Count %1").arg(Fresh.size()));
}

// The remote pass, from the last record.
bool TPassEntriesSyncThread::TRun::RemotePass() {
    for (auto it = R.rbegin(); it != R.rend(); ++it) {
        TWDPassEntry* r = it->get();
        if (Removed.contains(r) || LeftRemote.contains(r)) continue;
        auto pi = RowOfRemote.find(r->ID);
        if (pi == RowOfRemote.end()) {
            auto match = Fresh.end();
            for (auto f = Fresh.end(); f != Fresh.begin();) {
                --f;
                if (SamePassEntry(*r, (*f)->GetFieldByID(801), (*f)->GetFieldByID(802))) {
                    match = f;
                    break;
                }
            }
            if (match == Fresh.end()) {
                if (Direction != sdFromVexa) {
                    TPassEntry* e = L->AddNew();
                    e->Store(true);
                    LogText(QStringLiteral("CopyPassEntry1 %1  %2").arg(r->ID).arg(e->idItem()));
                    ToLocal(*r, *e);
                    Written.emplace_back(S->Get(S->Add(r->ID, e->idItem(), QString(), QString())), e);
                } else if (DeleteItems) {
                    LogText(QStringLiteral("DeleteWDPassEntry2 %1").arg(r->ID));
                    Links->DeleteLinks(QString::number(r->ID));
                    Removed.insert(r);
                    TableChanged = true;
                }
                continue;
            }
            TPassEntry* e = *match;
            Fresh.erase(match);
            const double diff = e->LastChanged().Value() - r->LastChanged.Value();
            if (std::fabs(diff) > PassSameTime) {
                if (Direction == sdFromVexa || (Direction == sd2Way && diff > 0)) {
                    LogText(QStringLiteral("CopyPassEntry01 %1  %2").arg(e->idItem()).arg(r->ID));
                    ToRemote(*e, *r);
                } else {
                    LogText(QStringLiteral("CopyPassEntry02 %1  %2").arg(r->ID).arg(e->idItem()));
                    ToLocal(*r, *e);
                }
            } else {
                LogText(QStringLiteral("Add0 %1  %2").arg(e->idItem()).arg(r->ID));
            }
            Written.emplace_back(S->Get(S->Add(r->ID, e->idItem(), QString(), QString())), e);
            continue;
        }
        TSyncInfo* row = pi->second;
        TPassEntry* e = LocalByID[row->idLocalRecord()];
        const bool changed = CopyChangedPair(
            Direction, *row, r->LastChanged.Value() - row->LastChanged.Value() > PassSameTime,
            e->LastChanged() > r->LastChanged, e->LastChanged(),
            [&](bool RemoteChanged) {
                LogText(QString::fromLatin1(RemoteChanged ? "CopyPassEntry2 %1  %2" : "CopyPassEntry6 %1  %2")
                            .arg(e->idItem())
                            .arg(r->ID));
                ToRemote(*e, *r);
            },
            [&](bool RemoteChanged) {
                LogText(QString::fromLatin1(RemoteChanged ? "CopyPassEntry3 %1  %2" : "CopyPassEntry7 %1  %2")
                            .arg(r->ID)
                            .arg(e->idItem()));
                ToLocal(*r, *e);
            });
        if (changed) Written.emplace_back(row, e);
        if (Checkpoint(4)) return false;
    }
    return true;
}

// Entries new here.
void TPassEntriesSyncThread::TRun::OnlyLocal() {
    LogText(QStringLiteral("NewItems.Count %1").arg(Fresh.size()));
    for (TPassEntry* e : Fresh) {
        if (Direction != sdToVexa) {
            auto r = std::make_unique<TWDPassEntry>();
            do r->ID = NewRandomID();
            while (RemoteByID.count(r->ID));
            RemoteByID[r->ID] = r.get();
            LogText(QStringLiteral("CopyPassEntry8 %1  %2").arg(e->idItem()).arg(r->ID));
            ToRemote(*e, *r);
            Written.emplace_back(S->Get(S->Add(r->ID, e->idItem(), QString(), QString())), e);
            Added.push_back(std::move(r));
        } else if (DeleteItems) {
            LogText(QStringLiteral("DeletePassEntry2 %1").arg(e->idItem()));
            L->DeleteItem(e, true, true);
        }
    }
}

void TPassEntriesSyncThread::TRun::UploadTable() {
    if (!TableChanged && OldPass.isEmpty()) return;
    std::vector<const TWDPassEntry*> rows;
    for (const auto& r : R)
        if (!Removed.contains(r.get())) rows.push_back(r.get());
    for (const auto& r : Added) rows.push_back(r.get());
    LogText(QStringLiteral("StoreWDPassEntries %1").arg(rows.size()));
    W.UploadTableData(TableName, WriteWDPassEntries(rows), true);
}

TPassGroupsSyncThread::TPassGroupsSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncInfoList& PassSyncInfo,
                                             TSyncEvent& PassStoredEvent, TSyncEvent* ItemsStoredEvent)
    : TBaseOwnCloudThread(ThreadManager), FPassSyncInfo(PassSyncInfo), FPassStoredEvent(PassStoredEvent),
      FItemsStoredEvent(ItemsStoredEvent) {}

TPassGroupsSyncThread::~TPassGroupsSyncThread() {
    Finish();
}

// One run of the groups worker, along the steps of its reconciliation.
struct TPassGroupsSyncThread::TRun : TRunSteps {
    TPassGroupsSyncThread& W;
    TOwnCloudSyncThread& M;
    const TSyncDirection Direction;
    const bool DeleteItems;
    const QString TableName = CloudLayout::FileName(CloudLayout::ckPassGroups);

    // The table.
    std::vector<std::unique_ptr<TWDPassGroup>> R;
    QString OldPass;
    bool GivenUp = false;
    std::unordered_map<qint64, TWDPassGroup*> RemoteByID;
    std::vector<TWDPassGroup*> Ordered;
    bool TableChanged = false;
    QSet<const TWDPassGroup*> Removed, LeftRemote;
    std::vector<std::unique_ptr<TWDPassGroup>> Added;

    // The local groups, parents first.
    TSyncInfoList* S = nullptr;
    TDateTime LoadTime;
    std::unique_ptr<TPassGroupList> L;
    // After the list: the groups it may take out live until the run's end.
    std::unique_ptr<TLoadedStamps> Stamps;
    std::unordered_map<qint64, TPassGroup*> LocalByID;
    std::vector<TPassGroup*> Local;
    QSet<const TPassGroup*> LeftLocal;
    std::unordered_map<qint64, TSyncInfo*> RowOfRemote;
    std::vector<TPassGroup*> Fresh;
    std::vector<std::pair<TSyncInfo*, TPassGroup*>> Written;

    TSyncInfoList* IconPairs = nullptr;
    bool IconsTried = false, IconsOK = false;

    explicit TRun(TPassGroupsSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), M(Worker.ThreadManager()), Direction(Worker.ThreadParam().Direction()),
          DeleteItems(Worker.ThreadParam().DeleteItems()) {}
    bool ReadTable();
    void LoadLocal();
    bool IconPairsOK() {
        if (!IconsTried) {
            IconsTried = true;
            IconsOK = W.GetNoteIconSyncInfo(IconPairs) && IconPairs;
        }
        return IconsOK;
    }
    static qint64 LocalOf(const TSyncInfoList& Pairs, qint64 Remote) {
        const qsizetype at = Remote ? Pairs.IndexOfSyncInfo(Remote, false) : -1;
        return at < 0 ? qint64(0) : Pairs.Get(at)->idLocalRecord();
    }
    static qint64 RemoteOf(const TSyncInfoList& Pairs, qint64 Local) {
        const qsizetype at = Local ? Pairs.IndexOfSyncInfo(Local, true) : -1;
        return at < 0 ? qint64(0) : Pairs.Get(at)->idRecord();
    }
    void ToLocal(const TWDPassGroup& r, TPassGroup& g);
    void ToRemote(TPassGroup& g, TWDPassGroup& r);
    bool SameGroup(const TWDPassGroup& r, TPassGroup& g) const {
        if (r.Name != g.Title()) return false;
        if (r.idParent == 0 || g.GetidParent() == 0) return r.idParent == 0 && g.GetidParent() == 0;
        return S->FindIDs(r.idParent, g.GetidParent());
    }
    bool PairsPass();
    bool RemotePass();
    void OnlyLocal();
    void UploadTable();
};

void TPassGroupsSyncThread::ExecuteSync() {
    TRun run(*this);
    if (!run.ReadTable()) return;
    // Parents first.
    if (!WaitEvent(FPassStoredEvent)) return;
    TOwnCloudSyncThread& m = ThreadManager();
    if (m.CancelOldEncrPass() && m.OldEncrPass() != TOwnCloudSyncThread::GivenUpMarker) return;
    run.LoadLocal();
    TWriteTransaction transaction(*FDB);
    if (!run.PairsPass() || !run.RemotePass()) return;
    run.OnlyLocal();
    if (Cancelled()) return;

    // A group edited in the program since it was read keeps the edit.
    KeepEditsMadeMeanwhile(*this, *run.Stamps, *run.L, *run.S, run.Written, QStringLiteral("PassGroupEditedMeanwhile"));
    run.L->Store(true);
    transaction.Commit();
    if (FItemsStoredEvent) FItemsStoredEvent->Set();
    run.UploadTable();
    if (Cancelled()) return;
    StampPairings(run.Written, run.LoadTime, true);
    run.S->Store(true, false, run.LoadTime);
    LogText(QStringLiteral("SyncPassGroups OK"));
}

// The password groups' table; false when the run ends here.
bool TPassGroupsSyncThread::TRun::ReadTable() {
    LogText(QStringLiteral("SyncPassGroups"));
    R = ReadWDPassGroups(W.DownloadTableData(TableName, true));
    OldPass = M.OldEncrPass();
    GivenUp = OldPass == TOwnCloudSyncThread::GivenUpMarker;
    if (M.CancelOldEncrPass() && !GivenUp) return false;
    if (GivenUp) R.clear();
    LogText(QStringLiteral("WDPassGroups.Count %1").arg(R.size()));
    return true;
}

void TPassGroupsSyncThread::TRun::LoadLocal() {
    for (const auto& r : R) RemoteByID[r->ID] = r.get();
    for (const auto& r : R) Ordered.push_back(r.get());
    SortParentsFirst(Ordered, [](const TWDPassGroup* r) { return r->ID; },
                     [](const TWDPassGroup* r) { return r->idParent; });
    W.FDB = W.CreateDB();
    W.SetSyncInfo(std::make_unique<TSyncInfoList>(*W.FDB, W.ThreadParam().SyncType()));
    S = W.SyncInfo();
    if (!GivenUp) S->Load(W.idDevice(), CloudLayout::Table(CloudLayout::ckPassGroups).SubKey);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S->Count()));
    LoadTime = TDateTime::Now();
    L = std::make_unique<TPassGroupList>(*W.FDB);
    L->LoadAll();
    Stamps = std::make_unique<TLoadedStamps>();
    Stamps->Keep(*L);
    for (qsizetype i = 0; i < L->Count(); ++i) LocalByID[L->Get(i)->idItem()] = L->Get(i);
    for (qsizetype i = 0; i < L->Count(); ++i) Local.push_back(L->Get(i));
    SortParentsFirst(Local, [](const TPassGroup* g) { return g->idItem(); },
                     [](const TPassGroup* g) { return g->GetidParent(); });
    LogText(QStringLiteral("PassGroupsCount=%1").arg(L->Count()));
}

void TPassGroupsSyncThread::TRun::ToLocal(const TWDPassGroup& r, TPassGroup& g) {
    const qint64 parent = LocalOf(*S, r.idParent);
    if (g.GetidParent() != (parent == g.idItem() ? 0 : parent)) g.SetidParent(parent == g.idItem() ? 0 : parent);
    g.SetTitle(r.Name);
    if (r.IsPrivate) g.SetStatus(isPrivate);
    else if (g.GetStatus() == isPrivate) g.SetStatus(isPublic);
    if (r.IconIndex <= 99) g.SetIconIndex(r.IconIndex);
    else if (IconPairsOK()) {
        const qint64 icon = LocalOf(*IconPairs, r.IconIndex);
        if (icon) g.SetIconIndex(qint32(icon));
    }
    if (g.Expanded() != r.Expanded) g.SetExpanded(r.Expanded);
    if (g.Index() != r.Index) g.SetIndex(r.Index);
    if (g.GetStatusReadOnly() != r.ReadOnly) g.SetStatusReadOnly(r.ReadOnly);
    QStringList members;
    for (const qint64 id : PassGroupMembers(r))
        if (const qint64 e = LocalOf(W.FPassSyncInfo, id)) members << QString::number(e);
    const QStringList current = g.GetPassEntries();
    for (const QString& id : current)
        if (!members.contains(id)) g.DeletePassEntry(id);
    for (const QString& id : members)
        if (!current.contains(id)) g.AddPassEntry(id);
}

void TPassGroupsSyncThread::TRun::ToRemote(TPassGroup& g, TWDPassGroup& r) {
    r.idParent = RemoteOf(*S, g.GetidParent());
    r.Name = g.Title();
    r.IsPrivate = g.GetStatus() == isPrivate;
    if (g.IconIndex() <= 99) r.IconIndex = g.IconIndex();
    else if (IconPairsOK()) {
        const qint64 icon = RemoteOf(*IconPairs, g.IconIndex());
        if (icon) r.IconIndex = qint32(icon);
    }
    r.Expanded = g.Expanded();
    r.Index = g.Index();
    r.ReadOnly = g.GetStatusReadOnly();
    QStringList members;
    for (const QString& id : g.GetPassEntries())
        if (const qint64 e = RemoteOf(W.FPassSyncInfo, id.toLongLong())) members << QString::number(e);
    r.PassEntries = members.join(u',');
    r.LastChanged = g.LastChanged();
    TableChanged = true;
}

// The pairings, gone on one side; then the local groups without one.
bool TPassGroupsSyncThread::TRun::PairsPass() {
    const bool go = PairRowsByID(
        *this,
        [this](TPassGroup* l) {
            LogText(QStringLiteral("DeletePassGroup1 %1").arg(l->idItem()));
            L->DeleteItem(l, false, true);
        },
        [this](TWDPassGroup* r) { LogText(QStringLiteral("DeleteWDPassGroup1 %1").arg(r->ID)); },
        [this] { return Checkpoint(2); });
    if (!go) return false;
    QSet<qint64> pairedLocal;
    for (const auto& [rid, row] : RowOfRemote) pairedLocal.insert(row->idLocalRecord());
    for (TPassGroup* g : Local)
        if (LocalByID.count(g->idItem()) && !LeftLocal.contains(g) && !pairedLocal.contains(g->idItem()))
            Fresh.push_back(g);
    LogText(QStringLiteral("NewItems.Count %1").arg(Fresh.size()));
    return true;
}

// The table's groups, parents first: paired, matched or new here.
bool TPassGroupsSyncThread::TRun::RemotePass() {
    for (TWDPassGroup* r : Ordered) {
        if (Removed.contains(r) || LeftRemote.contains(r)) continue;
        auto pi = RowOfRemote.find(r->ID);
        if (pi == RowOfRemote.end()) {
            auto match = Fresh.end();
            for (auto f = Fresh.end(); f != Fresh.begin();) {
                --f;
                if (SameGroup(*r, **f)) {
                    match = f;
                    break;
                }
            }
            if (match == Fresh.end()) {
                if (Direction != sdFromVexa) {
                    TPassGroup* g = L->AddNew();
                    g->SetTitle(r->Name);
                    g->Store(true);
                    LogText(QStringLiteral("CopyPassGroup1 %1  %2").arg(r->ID).arg(g->idItem()));
                    S->Add(r->ID, g->idItem(), QString(), QString());
                    ToLocal(*r, *g);
                    Written.emplace_back(S->Get(S->IndexOfSyncInfo(r->ID, false)), g);
                    LocalByID[g->idItem()] = g;
                } else if (DeleteItems) {
                    LogText(QStringLiteral("DeleteWDPassGroup2 %1").arg(r->ID));
                    Removed.insert(r);
                    TableChanged = true;
                }
                continue;
            }
            TPassGroup* g = *match;
            Fresh.erase(match);
            const double diff = g->LastChanged().Value() - r->LastChanged.Value();
            S->Add(r->ID, g->idItem(), QString(), QString());
            if (std::fabs(diff) > PassSameTime) {
                if (Direction == sdFromVexa || (Direction == sd2Way && diff > 0)) {
                    LogText(QStringLiteral("CopyPassGroup01 %1  %2").arg(g->idItem()).arg(r->ID));
                    ToRemote(*g, *r);
                } else {
                    LogText(QStringLiteral("CopyPassGroup02 %1  %2").arg(r->ID).arg(g->idItem()));
                    ToLocal(*r, *g);
                }
            } else {
                LogText(QStringLiteral("Add0 %1  %2").arg(g->idItem()).arg(r->ID));
            }
            Written.emplace_back(S->Get(S->IndexOfSyncInfo(r->ID, false)), g);
            continue;
        }
        TSyncInfo* row = pi->second;
        TPassGroup* g = LocalByID[row->idLocalRecord()];
        const bool changed = CopyChangedPair(
            Direction, *row, r->LastChanged.Value() - row->LastChanged.Value() > PassSameTime,
            g->LastChanged() > r->LastChanged, g->LastChanged(),
            [&](bool RemoteChanged) {
                LogText(QString::fromLatin1(RemoteChanged ? "CopyPassGroup2 %1  %2" : "CopyPassGroup6 %1  %2")
                            .arg(g->idItem())
                            .arg(r->ID));
                ToRemote(*g, *r);
            },
            [&](bool RemoteChanged) {
                LogText(QString::fromLatin1(RemoteChanged ? "CopyPassGroup3 %1  %2" : "CopyPassGroup7 %1  %2")
                            .arg(r->ID)
                            .arg(g->idItem()));
                ToLocal(*r, *g);
            },
            false);
        if (changed) Written.emplace_back(row, g);
        if (Checkpoint(4)) return false;
    }
    return true;
}

// What only this side has goes to the table.
void TPassGroupsSyncThread::TRun::OnlyLocal() {
    LogText(QStringLiteral("NewItems.Count %1").arg(Fresh.size()));
    for (TPassGroup* g : Fresh) {
        if (Direction != sdToVexa) {
            auto r = std::make_unique<TWDPassGroup>();
            do r->ID = NewRandomID();
            while (RemoteByID.count(r->ID));
            RemoteByID[r->ID] = r.get();
            S->Add(r->ID, g->idItem(), QString(), QString());
            LogText(QStringLiteral("CopyPassGroup8 %1  %2").arg(g->idItem()).arg(r->ID));
            ToRemote(*g, *r);
            Written.emplace_back(S->Get(S->IndexOfSyncInfo(r->ID, false)), g);
            Added.push_back(std::move(r));
        } else if (DeleteItems) {
            LogText(QStringLiteral("DeletePassGroup2 %1").arg(g->idItem()));
            L->DeleteItem(g, false, true);
        }
    }
}

void TPassGroupsSyncThread::TRun::UploadTable() {
    if (!TableChanged && OldPass.isEmpty()) return;
    std::vector<const TWDPassGroup*> rows;
    for (const auto& r : R)
        if (!Removed.contains(r.get())) rows.push_back(r.get());
    for (const auto& r : Added) rows.push_back(r.get());
    LogText(QStringLiteral("StoreWDPassGroups %1").arg(rows.size()));
    W.UploadTableData(TableName, WriteWDPassGroups(rows), true);
}

void RegisterPasswordsWorker() {
    TCloudWorkers::Register(cwPasswords, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TPassEntriesSyncThread>(Manager, Stored));
    });
}
