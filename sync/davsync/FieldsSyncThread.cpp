#include "sync/davsync/FieldsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseField.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/TaskField.h"
#include "core/platform/SyncEvent.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/TableRowSide.h"

#include <QBuffer>
#include <QSet>
#include <cmath>
#include <unordered_map>

using namespace CloudSync;

namespace {
constexpr qint32 FirstOwnFieldID = 1000;
constexpr double FieldTolerance = CloudLayout::RemoteChangeTolerance / 86400.0;
} // namespace

bool FieldMatches(const TWDField& Remote, const TBaseField& Local) {
    if (Remote.ID < FirstOwnFieldID) return Remote.ID == Local.idField();
    return Local.idField() >= FirstOwnFieldID && Remote.Name == Local.GetName();
}

void CopyFieldToLocal(const TWDField& Remote, TBaseField& Local) {
    if (!Remote.Name.isEmpty()) Local.SetName(Remote.Name);
    Local.SetIndex(Remote.Index);
    Local.SetFieldType(TFieldType(Remote.FieldType));
    if (!Remote.Name.isEmpty() || !Remote.Values.isEmpty()) Local.SetValues(Remote.Values);
}

void CopyFieldToRemote(const TBaseField& Local, TWDField& Remote) {
    Remote.Index = Local.Index();
    Remote.FieldType = qint32(Local.GetFieldType());
    if (Local.LastChanged() == UnchangedBuiltInDate) {
        Remote.Name.clear();
        Remote.Values.clear();
    } else {
        Remote.Name = Local.GetName();
        Remote.Values = Local.Values();
    }
    Remote.LastChanged = Local.LastChanged();
}

TFieldsSyncThread::TFieldsSyncThread(TOwnCloudSyncThread& ThreadManager, TItemType ItemType, qint32 idDatabase,
                                     QString WDFileName, TSyncEvent* ItemsStoredEvent)
    : TBaseOwnCloudThread(ThreadManager), FItemType(ItemType), FidDatabase(idDatabase),
      FWDFileName(std::move(WDFileName)), FItemsStoredEvent(ItemsStoredEvent) {}

TFieldsSyncThread::~TFieldsSyncThread() {
    Finish();
}

namespace {

using TFieldEntry = TTableEntry<TWDField>;

// What the field definitions differ in on the local side of the pass. Their
// rows' stamps are read from the definitions' own table, so a definition
// edited in the program while the run holds it keeps the edit.
struct TFieldOps {
    static qint64 ID(const TBaseField& F) { return F.idField(); }
    static void DeleteRow(TBaseFieldList& L, qint64 ID, bool InTransaction) {
        L.DeleteField(qint32(ID), true, InTransaction);
    }
    // Definitions left out of the run lost their changed marks.
    static void StoreAll(TBaseFieldList& L) { L.Store(true); }
    static QString Title(const TBaseField& F) { return F.GetName(); }
    static QString Table(const TBaseFieldList& L) { return L.FDeleteTable; }
    static QString IDColumn() { return QStringLiteral("idField"); }
};

using TFieldSide = TRowSide<TBaseFieldList, TBaseField, TFieldOps>;
using TFieldRunList = TFieldSide::TList;
using TFieldKind = Reconcile::TPassKind<TFieldEntry, ::TSyncItems, TFieldSide>;

QString FieldIds(qint64 A, qint64 B) {
    return QStringLiteral("%1  %2").arg(A).arg(B);
}

} // namespace

// The field definitions' side of the reconcile pass: the table's rows, the
// converters, the matching rule (built-in ids, else names) and the
// newer-wins change rule. A read-only local store takes nothing from the
// table but what it matches.
struct TFieldsSyncThread::TRun {
    TFieldsSyncThread& W;
    const TSyncDirection Direction;
    TFieldRunList Local;
    TDateTime LoadTime;
    bool RO = false;
    std::vector<std::unique_ptr<TWDField>> Rows{};
    QSet<const TWDField*> Removed{};
    QSet<qint64> UsedIDs{};
    bool TableChanged = false;
    // Neither side has a definition: nothing is written.
    bool Empty = false;
    // Whether the paired row at hand changed: the log line says which side led.
    bool RemoteLed = false;
    // The match at hand copied the definition to the row.
    bool MatchUp = false;

    TFieldKind Kind();
    qint32 NewID(qint32 Wanted);
    void OnMatch(TBaseField& Local, TFieldEntry& Remote);
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
    Reconcile::TBatchResult Upload();
};

qint32 TFieldsSyncThread::TRun::NewID(qint32 Wanted) {
    if (Wanted > 0 && Wanted < FirstOwnFieldID) return Wanted;
    qint32 id;
    do id = RandomIDFrom(FirstOwnFieldID);
    while (UsedIDs.contains(id));
    UsedIDs.insert(id);
    return id;
}

void TFieldsSyncThread::TRun::OnMatch(TBaseField& Local, TFieldEntry& Remote) {
    MatchUp = false;
    TWDField& w = *Remote.Row;
    const double diff = Local.LastChanged().Value() - w.LastChanged.Value();
    if (std::fabs(diff) <= FieldTolerance) {
        W.LogText(QStringLiteral("Add0 ") + FieldIds(Local.idField(), w.ID));
    } else if (Direction == sdFromVexa || (Direction == sd2Way && diff > 0)) {
        W.LogText(QStringLiteral("CopyField01 ") + FieldIds(Local.idField(), w.ID));
        CopyFieldToRemote(Local, w);
        TableChanged = true;
        MatchUp = true;
    } else if (!RO) {
        W.LogText(QStringLiteral("CopyField02 ") + FieldIds(w.ID, Local.idField()));
        CopyFieldToLocal(w, Local);
    }
}

QString TFieldsSyncThread::TRun::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteField1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDField1 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDField2 %1").arg(Key);
    case A::NewDeleted: return QStringLiteral("DeleteField2 %1").arg(LocalID);
    case A::NewLocal: return QStringLiteral("CopyField1 ") + FieldIds(Key, LocalID);
    case A::NewRemote: return QStringLiteral("CopyField8 ") + FieldIds(LocalID, Key);
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyField2 " : "CopyField6 ") + FieldIds(LocalID, Key);
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal:
        return QString::fromLatin1(RemoteLed ? "CopyField3 " : "CopyField7 ") + FieldIds(Key, LocalID);
    default: return QString();
    }
}

Reconcile::TBatchResult TFieldsSyncThread::TRun::Upload() {
    // The definitions are stored: the kind's worker may translate its field ids.
    if (W.FItemsStoredEvent) W.FItemsStoredEvent->Set();
    if (TableChanged) {
        const auto out = RowsLeft(Rows, Removed);
        W.LogText(QStringLiteral("StoreWDFields %1").arg(out.size()));
        W.UploadTableData(W.FWDFileName, WriteFieldTable(out), false);
    }
    return {};
}

TFieldKind TFieldsSyncThread::TRun::Kind() {
    TFieldKind k;
    k.LogLine = [this](const QString& Line) { W.LogText(Line); };
    k.Name = QStringLiteral("SyncFields");
    k.CountText.clear();
    k.RemoteCountText.clear();
    k.KindKey = W.FidDatabase;
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.MayDeleteLocal = [this](TBaseField&) { return !RO; };
    k.Stop = [this](int Step) { return W.Checkpoint(Step) || Empty; };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TFieldEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    k.AfterStep = [this](int Step) {
        if (Step != 1) return;
        Rows = ReadFieldTable(W.DownloadTableData(W.FWDFileName, false));
        W.LogText(QStringLiteral("WDFields.Count %1").arg(Rows.size()));
    };
    k.LoadLocal = [](TFieldRunList& L) {
        L.Items.clear();
        for (qsizetype i = 0; i < L.List.Count(); ++i)
            if (L.List.Get(i)->Enabled() > 0) L.Items.push_back(L.List.Get(i));
    };
    k.BuildRemote = [this](TFieldKind::TRemoteList& Remote) {
        W.LogText(QStringLiteral("Fields.Count %1").arg(Local.List.EnabledCount()));
        Empty = Rows.empty() && Local.List.EnabledCount() == 0;
        for (const auto& r : Rows) UsedIDs.insert(r->ID);
        for (qsizetype i = 0; i < Local.List.Count(); ++i) UsedIDs.insert(Local.List.Get(i)->idField());
        AddLastOfEachID(Rows, Remote);
    };
    k.Matches = [](TBaseField& Local, TFieldEntry& Remote) { return FieldMatches(*Remote.Row, Local); };
    k.OnMatch = [this](TBaseField& Local, TFieldEntry& Remote, TSyncDirection) { OnMatch(Local, Remote); };
    k.MatchSent = [this](TBaseField&, TFieldEntry&) { return MatchUp; };
    TableStamps(k, LoadTime);
    k.Changed = [this](TBaseField& Local, TFieldEntry& Remote, const TSyncInfo&, bool RemoteChanged, bool) {
        RemoteLed = RemoteChanged;
        const Reconcile::TChange rule =
            NewerWins(Direction, RemoteChanged, Local.LastChanged(), Remote.Row->LastChanged);
        return RO && rule == Reconcile::TChange::ToLocal ? Reconcile::TChange::None : rule;
    };
    k.NewLocalFor = [this](TFieldRunList& L, TFieldEntry& Remote) -> TBaseField* {
        if (RO) return nullptr;
        const qsizetype at = L.List.AddField(QString(), NewID(Remote.Row->ID));
        if (at < 0) return nullptr;
        L.Items.push_back(L.List.Get(at));
        return L.List.Get(at);
    };
    k.ToLocal = [](TFieldEntry& Remote, TBaseField& Local, bool) { CopyFieldToLocal(*Remote.Row, Local); };
    k.ToRemote = [this](TBaseField& Local, TFieldEntry& Remote) {
        CopyFieldToRemote(Local, *Remote.Row);
        TableChanged = true;
    };
    k.CreateRemote = [this](TBaseField& Local) -> qint64 {
        auto w = std::make_unique<TWDField>();
        w->ID = NewID(Local.idField());
        CopyFieldToRemote(Local, *w);
        const qint64 id = w->ID;
        Rows.push_back(std::move(w));
        TableChanged = true;
        return id;
    };
    k.DeleteRemote = [this](TFieldEntry& Remote) {
        Removed.insert(Remote.Row);
        TableChanged = true;
    };
    k.SendBatch = [this] { return Upload(); };
    return k;
}

void TFieldsSyncThread::ExecuteSync() {
    TThreadParam& profile = ThreadParam();
    const TDateTime loadTime = TDateTime::Now();
    FDB = CreateDB();
    if (FItemType == itPassEntry)
        FFields = std::make_unique<TPassEntryFieldList>(*FDB);
    else
        FFields = std::make_unique<TTaskFieldList>(*FDB, FItemType);
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, profile.SyncType()));
    TRun pass{.W = *this,
              .Direction = profile.Direction(),
              .Local = {*FFields, {}},
              .LoadTime = loadTime,
              .RO = FDB->ContFieldReadOnly()};
    Reconcile::TReconcileRun<TFieldEntry, ::TSyncItems, TFieldSide> run(profile);
    const bool done = run.Pass(pass.Kind(), pass.Local, *SyncInfo()).Run();
    // Nothing on either side: the kind's worker goes on all the same.
    if (!done && pass.Empty && !Cancelled() && FItemsStoredEvent) FItemsStoredEvent->Set();
}
