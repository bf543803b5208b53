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
#include "sync/davsync/TableRowSide.h"
#include "sync/davsync/WDLinks.h"
#include "sync/davsync/WorkerSteps.h"
#include "sync/framework/ReconcilePass.h"

#include <QBuffer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {

constexpr double PassSameTime = 5.0 / 86400.0;

// A record of the entries' table as the reconcile pass sees it.
using TPassRecordEntry = TTableEntry<TWDPassEntry>;
using TPassEntryKind = Reconcile::TPassKind<TPassRecordEntry>;
using TPassGroupRecordEntry = TTableEntry<TWDPassGroup>;
using TPassGroupKind = Reconcile::TPassKind<TPassGroupRecordEntry>;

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
    THelperWorkers FreeAll{{&Translator, &LinkWriter, &Attachments, &Loader, &FieldsWorker}};
    TSyncInfoList* S = nullptr;

    // The table, decrypted in memory only.
    std::vector<std::unique_ptr<TWDPassEntry>> R;
    QString OldPass;
    bool GivenUp = false;
    TSyncInfoList* FieldPairs = nullptr;

    // The local entries.
    TDateTime LoadTime;
    std::unique_ptr<TPassEntryList> L;
    std::unordered_map<qint64, TWDPassEntry*> RemoteByID;

    // Icons above 99 travel through the note icons' pairs, read on first need.
    TSyncInfoList* IconPairs = nullptr;
    bool IconsTried = false, IconsOK = false;
    bool TableChanged = false;

    std::unordered_set<const TWDPassEntry*> Removed;
    std::vector<std::unique_ptr<TWDPassEntry>> Added;
    // The entries this run makes from records, not yet filled.
    std::unordered_set<const TVexaItem*> Fresh;
    // Whether the record of the paired entry at hand changed, and which
    // way the match at hand copied: the log lines say which side led.
    bool RemoteLed = false;
    bool MatchUp = false;

    explicit TRun(TPassEntriesSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), M(Worker.ThreadManager()), Direction(Worker.ThreadParam().Direction()),
          DeleteItems(Worker.ThreadParam().DeleteItems()) {}

    void StartHelpers();
    bool ReadTable();
    void StartAttachments();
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
    Reconcile::TChange Decide(const TPassEntry& e, const TWDPassEntry& r, bool RecordChanged) const;
    void OnMatch(TPassEntry& e, TWDPassEntry& r);
    qint64 CreateRecord(TPassEntry& e);
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
    Reconcile::TBatchResult UploadAfterStore();
    TPassEntryKind Kind();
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
    run.L = std::make_unique<TPassEntryList>(*FDB);
    NextStatusStep();
    if (!WaitEvent(run.Loader->SyncDoneEvent())) return;
    Reconcile::TReconcileRun<TPassRecordEntry, ::TSyncItems> reconcile(ThreadParam());
    if (!reconcile.Pass(run.Kind(), *run.L, *run.S).Run()) return;
    run.Translator = std::make_unique<TLinksSyncThread>(run.M, run.SyncIDs);
    run.Translator->Start();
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

// A paired entry whose record changed goes up one way from the program, or
// both ways when the entry is the newer, else the record comes down; one
// that changed only here goes up unless the direction is towards the program.
Reconcile::TChange TPassEntriesSyncThread::TRun::Decide(const TPassEntry& e, const TWDPassEntry& r,
                                                        bool RecordChanged) const {
    return CloudSync::NewerWins(Direction, RecordChanged, e.LastChanged(), r.LastChanged);
}

// A new record with the title and user of a new entry: the newer side's
// content wins; within the same time neither copies.
void TPassEntriesSyncThread::TRun::OnMatch(TPassEntry& e, TWDPassEntry& r) {
    MatchUp = false;
    const double diff = e.LastChanged().Value() - r.LastChanged.Value();
    if (std::fabs(diff) <= PassSameTime) {
        LogText(QStringLiteral("Add0 %1  %2").arg(e.idItem()).arg(r.ID));
    } else if (Direction == sdFromVexa || (Direction == sd2Way && diff > 0)) {
        LogText(QStringLiteral("CopyPassEntry01 %1  %2").arg(e.idItem()).arg(r.ID));
        ToRemote(e, r);
        MatchUp = true;
    } else {
        LogText(QStringLiteral("CopyPassEntry02 %1  %2").arg(r.ID).arg(e.idItem()));
        ToLocal(r, e);
    }
}

qint64 TPassEntriesSyncThread::TRun::CreateRecord(TPassEntry& e) {
    auto r = std::make_unique<TWDPassEntry>();
    do r->ID = NewRandomID();
    while (RemoteByID.count(r->ID));
    RemoteByID[r->ID] = r.get();
    ToRemote(e, *r);
    Added.push_back(std::move(r));
    return Added.back()->ID;
}

QString TPassEntriesSyncThread::TRun::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeletePassEntry1 %1").arg(LocalID);
    case A::NewDeleted: return QStringLiteral("DeletePassEntry2 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDPassEntry1 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDPassEntry2 %1").arg(Key);
    case A::NewRemote: return QStringLiteral("CopyPassEntry8 %1  %2").arg(LocalID).arg(Key);
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyPassEntry2 %1  %2" : "CopyPassEntry6 %1  %2").arg(LocalID).arg(Key);
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal:
        return QString::fromLatin1(RemoteLed ? "CopyPassEntry3 %1  %2" : "CopyPassEntry7 %1  %2").arg(Key).arg(LocalID);
    default: return QString();
    }
}

// The entries and the pairings of what came from the table are committed:
// the groups worker and the attachments go on, the links and the table go
// up. The groups worker reads the pairs until it is done, so the pass
// stores the others only then.
Reconcile::TBatchResult TPassEntriesSyncThread::TRun::UploadAfterStore() {
    // The groups worker reads the pairs from now on: their index is made first.
    S->IndexOfSyncInfo(qint64(0), false);
    W.FEntriesStored->Set();
    NextStatusStep();
    LinkWriter = std::make_unique<TWDLinksSyncThread>(M, *Links, Links->DatabaseName(), LinksFile, true);
    LinkWriter->Start();
    UploadTable();
    NextStatusStep();
    if (!WaitEvent(W.FGroupsSyncThread->SyncDoneEvent())) W.FGroupsSyncThread->wait();
    return {};
}

TPassEntryKind TPassEntriesSyncThread::TRun::Kind() {
    TPassEntryKind k;
    k.LogLine = [this](const QString& Line) { LogText(Line); };
    k.Name = QStringLiteral("SyncPassEntries");
    k.StartText = QString();
    k.CountText = QStringLiteral("PassEntriesCount=");
    k.RemoteCountText.clear();
    k.EditedText = QStringLiteral("PassEntryEditedMeanwhile");
    k.KindKey = CloudLayout::Table(CloudLayout::ckPassEntries).SubKey;
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [this](int Step) {
        if (Step == 3) return Checkpoint(2);
        if (Step == 5) return Checkpoint(4);
        return Cancelled();
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TPassRecordEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    k.AfterStep = [this](int Step) {
        if (Step == 6) NextStatusStep();
    };
    k.LoadLocal = [this](TVexaItemList&) {
        LoadTime = TDateTime::Now();
        L->LoadAll();
    };
    // A table given up on is a new one: the pairings of the old one take
    // no part. The records are walked from the last one.
    k.BuildRemote = [this](TPassEntryKind::TRemoteList& Remote) {
        if (GivenUp)
            for (qsizetype i = S->Count() - 1; i >= 0; --i) S->Forget(i);
        for (const auto& r : R) RemoteByID[r->ID] = r.get();
        AddLastOfEachID(R, Remote);
        std::reverse(Remote.begin(), Remote.end());
    };
    k.Matches = [](TVexaItem& Local, TPassRecordEntry& Remote) {
        auto& e = static_cast<TPassEntry&>(Local);
        return SamePassEntry(*Remote.Row, e.GetFieldByID(801), e.GetFieldByID(802));
    };
    k.OnMatch = [this](TVexaItem& Local, TPassRecordEntry& Remote, TSyncDirection) {
        OnMatch(static_cast<TPassEntry&>(Local), *Remote.Row);
    };
    k.MatchSent = [this](TVexaItem&, TPassRecordEntry&) { return MatchUp; };
    k.RemoteModified = [](const TPassRecordEntry& Remote) { return Remote.Row->LastChanged; };
    k.RemoteChangedTest = [](const TPassRecordEntry& Remote, const TSyncInfo& Pair) {
        return Remote.Row->LastChanged.Value() - Pair.LastChanged.Value() > PassSameTime;
    };
    k.Changed = [this](TVexaItem& Local, TPassRecordEntry& Remote, const TSyncInfo&, bool RecordChanged, bool) {
        RemoteLed = RecordChanged;
        return Decide(static_cast<TPassEntry&>(Local), *Remote.Row, RecordChanged);
    };
    k.NewLocal = [this](TVexaItemList&) {
        TPassEntry* e = L->AddNew();
        Fresh.insert(e);
        return e;
    };
    // An entry made from a record is stored first: its links need its id.
    k.ToLocal = [this](TPassRecordEntry& Remote, TVexaItem& Local, bool) {
        auto& e = static_cast<TPassEntry&>(Local);
        if (Fresh.erase(&Local)) {
            e.Store(true);
            LogText(QStringLiteral("CopyPassEntry1 %1  %2").arg(Remote.ID).arg(e.idItem()));
        }
        ToLocal(*Remote.Row, e);
    };
    k.ToRemote = [this](TVexaItem& Local, TPassRecordEntry& Remote) {
        ToRemote(static_cast<TPassEntry&>(Local), *Remote.Row);
    };
    k.CreateRemote = [this](TVexaItem& Local) { return CreateRecord(static_cast<TPassEntry&>(Local)); };
    k.DeleteRemote = [this](TPassRecordEntry& Remote) {
        Links->DeleteLinks(QString::number(Remote.ID));
        Removed.insert(Remote.Row);
        TableChanged = true;
    };
    k.PairWritten = [this](TSyncInfo& Pair, TVexaItem& Local) {
        Pair.SetStoreStamp(std::max(Local.LastChanged(), LoadTime));
    };
    k.StoreLocal = [this](TVexaItemList&) { L->Store(true); };
    k.SendBatch = [this] { return UploadAfterStore(); };
    return k;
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
    bool TableChanged = false;
    std::unordered_set<const TWDPassGroup*> Removed;
    std::vector<std::unique_ptr<TWDPassGroup>> Added;

    // The local groups.
    TSyncInfoList* S = nullptr;
    TDateTime LoadTime;
    std::unique_ptr<TPassGroupList> L;
    // The groups this run makes from records, not yet filled.
    std::unordered_set<const TVexaItem*> Fresh;
    // Whether the record of the paired group at hand changed, and which
    // way the match at hand copied: the log lines say which side led.
    bool RemoteLed = false;
    bool MatchUp = false;

    TSyncInfoList* IconPairs = nullptr;
    bool IconsTried = false, IconsOK = false;

    explicit TRun(TPassGroupsSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), M(Worker.ThreadManager()), Direction(Worker.ThreadParam().Direction()),
          DeleteItems(Worker.ThreadParam().DeleteItems()) {}
    bool ReadTable();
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
    Reconcile::TChange Decide(const TPassGroup& g, const TWDPassGroup& r, bool RecordChanged) const;
    void OnMatch(TPassGroup& g, TWDPassGroup& r);
    qint64 CreateRecord(TPassGroup& g);
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
    TPassGroupKind Kind();
    void UploadTable();
};

void TPassGroupsSyncThread::ExecuteSync() {
    TRun run(*this);
    if (!run.ReadTable()) return;
    // Parents first.
    if (!WaitEvent(FPassStoredEvent)) return;
    TOwnCloudSyncThread& m = ThreadManager();
    if (m.CancelOldEncrPass() && m.OldEncrPass() != TOwnCloudSyncThread::GivenUpMarker) return;
    FDB = CreateDB();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, ThreadParam().SyncType()));
    run.S = SyncInfo();
    run.L = std::make_unique<TPassGroupList>(*FDB);
    Reconcile::TReconcileRun<TPassGroupRecordEntry, ::TSyncItems> reconcile(ThreadParam());
    reconcile.Pass(run.Kind(), *run.L, *run.S).Run();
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

// A paired group whose record changed goes up one way from the program, or
// both ways when the group is the newer, else the record comes down; one
// that changed only here goes up unless the direction is towards the program.
Reconcile::TChange TPassGroupsSyncThread::TRun::Decide(const TPassGroup& g, const TWDPassGroup& r,
                                                       bool RecordChanged) const {
    return CloudSync::NewerWins(Direction, RecordChanged, g.LastChanged(), r.LastChanged);
}

// A new record with the name and parent of a new group: the newer side's
// content wins; within the same time neither copies.
void TPassGroupsSyncThread::TRun::OnMatch(TPassGroup& g, TWDPassGroup& r) {
    MatchUp = false;
    const double diff = g.LastChanged().Value() - r.LastChanged.Value();
    if (std::fabs(diff) <= PassSameTime) {
        LogText(QStringLiteral("Add0 %1  %2").arg(g.idItem()).arg(r.ID));
    } else if (Direction == sdFromVexa || (Direction == sd2Way && diff > 0)) {
        LogText(QStringLiteral("CopyPassGroup01 %1  %2").arg(g.idItem()).arg(r.ID));
        ToRemote(g, r);
        MatchUp = true;
    } else {
        LogText(QStringLiteral("CopyPassGroup02 %1  %2").arg(r.ID).arg(g.idItem()));
        ToLocal(r, g);
    }
}

qint64 TPassGroupsSyncThread::TRun::CreateRecord(TPassGroup& g) {
    auto r = std::make_unique<TWDPassGroup>();
    do r->ID = NewRandomID();
    while (RemoteByID.count(r->ID));
    RemoteByID[r->ID] = r.get();
    ToRemote(g, *r);
    Added.push_back(std::move(r));
    return Added.back()->ID;
}

QString TPassGroupsSyncThread::TRun::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeletePassGroup1 %1").arg(LocalID);
    case A::NewDeleted: return QStringLiteral("DeletePassGroup2 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDPassGroup1 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDPassGroup2 %1").arg(Key);
    case A::NewRemote: return QStringLiteral("CopyPassGroup8 %1  %2").arg(LocalID).arg(Key);
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyPassGroup2 %1  %2" : "CopyPassGroup6 %1  %2").arg(LocalID).arg(Key);
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal:
        return QString::fromLatin1(RemoteLed ? "CopyPassGroup3 %1  %2" : "CopyPassGroup7 %1  %2").arg(Key).arg(LocalID);
    default: return QString();
    }
}

TPassGroupKind TPassGroupsSyncThread::TRun::Kind() {
    TPassGroupKind k;
    k.LogLine = [this](const QString& Line) { LogText(Line); };
    k.Name = QStringLiteral("SyncPassGroups");
    k.StartText = QString();
    k.CountText = QStringLiteral("PassGroupsCount=");
    k.RemoteCountText.clear();
    k.EditedText = QStringLiteral("PassGroupEditedMeanwhile");
    k.KindKey = CloudLayout::Table(CloudLayout::ckPassGroups).SubKey;
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [this](int Step) {
        if (Step == 3) return Checkpoint(2);
        if (Step == 5) return Checkpoint(4);
        return Cancelled();
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TPassGroupRecordEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    k.LoadLocal = [this](TVexaItemList&) {
        LoadTime = TDateTime::Now();
        L->LoadAll();
    };
    // A table given up on is a new one: the pairings of the old one take
    // no part. The records are walked parents first.
    k.BuildRemote = [this](TPassGroupKind::TRemoteList& Remote) {
        if (GivenUp)
            for (qsizetype i = S->Count() - 1; i >= 0; --i) S->Forget(i);
        for (const auto& r : R) RemoteByID[r->ID] = r.get();
        std::vector<TWDPassGroup*> ordered;
        for (const auto& r : R) ordered.push_back(r.get());
        SortParentsFirst(ordered, [](const TWDPassGroup* r) { return r->ID; },
                         [](const TWDPassGroup* r) { return r->idParent; });
        AddLastOfEachID(ordered, Remote);
    };
    // New groups go up parents first: a child's record names its parent's.
    k.MoreNew = [](std::vector<TVexaItem*>& New) {
        SortParentsFirst(New, [](const TVexaItem* g) { return g->idItem(); },
                         [](const TVexaItem* g) { return static_cast<const TPassGroup*>(g)->GetidParent(); });
    };
    k.Matches = [this](TVexaItem& Local, TPassGroupRecordEntry& Remote) {
        return SameGroup(*Remote.Row, static_cast<TPassGroup&>(Local));
    };
    k.OnMatch = [this](TVexaItem& Local, TPassGroupRecordEntry& Remote, TSyncDirection) {
        OnMatch(static_cast<TPassGroup&>(Local), *Remote.Row);
    };
    k.MatchSent = [this](TVexaItem&, TPassGroupRecordEntry&) { return MatchUp; };
    k.RemoteModified = [](const TPassGroupRecordEntry& Remote) { return Remote.Row->LastChanged; };
    k.RemoteChangedTest = [](const TPassGroupRecordEntry& Remote, const TSyncInfo& Pair) {
        return Remote.Row->LastChanged.Value() - Pair.LastChanged.Value() > PassSameTime;
    };
    k.Changed = [this](TVexaItem& Local, TPassGroupRecordEntry& Remote, const TSyncInfo&, bool RecordChanged, bool) {
        RemoteLed = RecordChanged;
        return Decide(static_cast<TPassGroup&>(Local), *Remote.Row, RecordChanged);
    };
    k.NewLocal = [this](TVexaItemList&) {
        TPassGroup* g = L->AddNew();
        Fresh.insert(g);
        return g;
    };
    // A group made from a record is stored first: its pairing needs its id.
    k.ToLocal = [this](TPassGroupRecordEntry& Remote, TVexaItem& Local, bool) {
        auto& g = static_cast<TPassGroup&>(Local);
        if (Fresh.erase(&Local)) {
            g.SetTitle(Remote.Row->Name);
            g.Store(true);
            LogText(QStringLiteral("CopyPassGroup1 %1  %2").arg(Remote.ID).arg(g.idItem()));
        }
        ToLocal(*Remote.Row, g);
    };
    k.ToRemote = [this](TVexaItem& Local, TPassGroupRecordEntry& Remote) {
        ToRemote(static_cast<TPassGroup&>(Local), *Remote.Row);
    };
    k.CreateRemote = [this](TVexaItem& Local) { return CreateRecord(static_cast<TPassGroup&>(Local)); };
    k.DeleteRemote = [this](TPassGroupRecordEntry& Remote) {
        Removed.insert(Remote.Row);
        TableChanged = true;
    };
    // The list stores the members with the groups.
    k.StoreLocal = [this](TVexaItemList&) { L->Store(true); };
    // Groups go for good, not to the trash.
    k.DeleteLocal = [this](TVexaItem& Local) { L->DeleteItem(&Local, false, true); };
    k.PairWritten = [this](TSyncInfo& Pair, TVexaItem& Local) {
        Pair.SetStoreStamp(std::max(Local.LastChanged(), LoadTime));
    };
    // The groups and the pairings of what came from the table are
    // committed: the attachments go on, the table goes up.
    k.SendBatch = [this] {
        if (W.FItemsStoredEvent) W.FItemsStoredEvent->Set();
        UploadTable();
        return Reconcile::TBatchResult{};
    };
    return k;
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
