#include "sync/davsync/TemplatesSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Template.h"
#include "core/platform/SyncEvent.h"
#include "core/settings/ActionLog.h"
#include "core/utils/ItemID.h"
#include "core/utils/TextDB.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/TableRowSide.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {
const QStringList TemplateFields = {QStringLiteral("ID"),   QStringLiteral("LastChanged"), QStringLiteral("Type"),
                                    QStringLiteral("Name"), QStringLiteral("Text"),        QStringLiteral("Index"),
                                    QStringLiteral("Default")};

QStringList TextLines(const QString& Text) {
    QString text = Text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(u'\n')) text.chop(1);
    if (text.isEmpty()) return {};
    return text.split(u'\n');
}

QString LinesText(const QStringList& Lines) {
    QString text;
    for (const QString& line : Lines) text += line + QStringLiteral("\r\n");
    return text;
}

void CopyTemplateToLocal(const TWDTemplate& R, TTemplate& L) {
    L.SetTemplateType(TTemplateType(qBound(0, R.TemplateType, int(ttNotesFilter))));
    L.SetName(R.Name);
    L.SetText(TextLines(R.Text));
    L.SetIndex(R.Index);
    L.SetDefault(R.Default);
}

void CopyTemplateToRemote(const TTemplate& L, TWDTemplate& R) {
    R.TemplateType = qint32(L.TemplateType());
    R.Name = L.Name();
    R.Text = LinesText(L.Text());
    R.Index = L.Index();
    R.Default = L.Default();
    R.LastChanged = L.LastChanged();
}
} // namespace

std::vector<std::unique_ptr<TWDTemplate>> ReadTemplates(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDTemplate>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    for (const QString& field : TemplateFields) table.FieldByName(field);
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDTemplate>();
        r->ID = qint32(FieldInt(table, QStringLiteral("ID")));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->TemplateType = qint32(FieldInt(table, QStringLiteral("Type")));
        r->Name = FieldText(table, QStringLiteral("Name"));
        r->Text = FieldText(table, QStringLiteral("Text"));
        r->Index = qint32(FieldInt(table, QStringLiteral("Index")));
        r->Default = FieldBool(table, QStringLiteral("Default"));
        rows.push_back(std::move(r));
    }
    return rows;
}

QByteArray WriteTemplates(const std::vector<const TWDTemplate*>& Rows) {
    TCloudTableWriter writer(TemplateFields, true);
    for (const TWDTemplate* r : Rows) {
        writer.AddInt(r->ID);
        writer.AddDate(r->LastChanged);
        writer.AddInt(r->TemplateType);
        writer.AddText(r->Name);
        writer.AddText(r->Text);
        writer.AddInt(r->Index);
        writer.AddBool(r->Default);
        writer.EndRow();
    }
    return writer.Data();
}

namespace {

using TTemplateEntry = TTableEntry<TWDTemplate>;

// What the templates' rows differ in on the local side of the pass.
struct TTemplateOps {
    static qint64 ID(const TTemplate& T) { return T.idTemplate(); }
    static void DeleteRow(TTemplateList& L, qint64 ID, bool InTransaction) { L.DeleteTemplate(qint32(ID), InTransaction); }
    static void StoreRow(TTemplateList&, TTemplate& T) { T.Store(true); }
    static QString Title(const TTemplate& T) { return T.Name(); }
    static QString Table() { return QStringLiteral("TemplateView"); }
    static QString IDColumn() { return QStringLiteral("idTemplate"); }
};

using TTemplateSide = TRowSide<TTemplateList, TTemplate, TTemplateOps>;
using TTemplateRunList = TTemplateSide::TList;
using TTemplateKind = Reconcile::TPassKind<TTemplateEntry, ::TSyncItems, TTemplateSide>;

} // namespace

// The templates worker's side of the reconcile pass: the table's rows, the
// converters, pairing by name and the newer-wins change rule.
struct TTemplatesSyncThread::TTemplatesPass {
    TTemplatesSyncThread& Thread;
    TSyncDirection Direction;
    TTemplateRunList Local;
    TDateTime LoadTime;
    std::vector<std::unique_ptr<TWDTemplate>> R{};
    std::unordered_set<const TWDTemplate*> Removed{};
    std::unordered_set<qint64> UsedIDs{};
    bool RChanged = false;
    // Neither side has a template: nothing is written.
    bool Empty = false;
    // Whether the paired row at hand changed: the log line says which side led.
    bool RemoteLed = false;
    // The match at hand copied the template to the row.
    bool MatchUp = false;

    TTemplateKind Kind();
    void OnMatch(TTemplate& Local, TTemplateEntry& Remote);
    qint64 CreateRow(TTemplate& Local);
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
    Reconcile::TBatchResult Upload();
};

void TTemplatesSyncThread::TTemplatesPass::OnMatch(TTemplate& Local, TTemplateEntry& Remote) {
    MatchUp = false;
    TWDTemplate& r = *Remote.Row;
    if (std::abs(Local.LastChanged() - r.LastChanged) <= ToleranceDays) {
        Thread.LogText(QStringLiteral("Add0 ") + Ids(Local.idTemplate(), Remote.ID));
    } else if (Direction == sdFromVexa || (Direction == sd2Way && Local.LastChanged() > r.LastChanged)) {
        CopyTemplateToRemote(Local, r);
        RChanged = true;
        MatchUp = true;
        Thread.LogText(QStringLiteral("CopyTemplate01 ") + Ids(Local.idTemplate(), Remote.ID));
    } else {
        CopyTemplateToLocal(r, Local);
        Thread.LogText(QStringLiteral("CopyTemplate02 ") + Ids(Remote.ID, Local.idTemplate()));
    }
}

qint64 TTemplatesSyncThread::TTemplatesPass::CreateRow(TTemplate& Local) {
    qint64 id;
    do id = RandomIDFrom(1);
    while (UsedIDs.count(id) > 0);
    UsedIDs.insert(id);
    auto r = std::make_unique<TWDTemplate>();
    r->ID = qint32(id);
    CopyTemplateToRemote(Local, *r);
    R.push_back(std::move(r));
    RChanged = true;
    return id;
}

QString TTemplatesSyncThread::TTemplatesPass::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteTemplate1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDTemplate1 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDTemplate2 %1").arg(Key);
    case A::NewDeleted: return QStringLiteral("DeleteTemplate2 %1").arg(LocalID);
    case A::NewLocal: return QStringLiteral("CopyTemplate1 ") + Ids(Key, LocalID);
    case A::NewRemote: return QStringLiteral("CopyTemplate8 ") + Ids(LocalID, Key);
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyTemplate2 " : "CopyTemplate6 ") + Ids(LocalID, Key);
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal:
        return QString::fromLatin1(RemoteLed ? "CopyTemplate3 " : "CopyTemplate7 ") + Ids(Key, LocalID);
    default: return QString();
    }
}

Reconcile::TBatchResult TTemplatesSyncThread::TTemplatesPass::Upload() {
    if (RChanged) {
        const auto rows = RowsLeft(R, Removed);
        Thread.LogText(QStringLiteral("StoreWDTemplates %1").arg(rows.size()));
        Thread.UploadTableData(CloudLayout::FileName(CloudLayout::ckTemplates), WriteTemplates(rows), false);
    }
    return {};
}

TTemplateKind TTemplatesSyncThread::TTemplatesPass::Kind() {
    TTemplateKind k;
    k.LogLine = [this](const QString& Line) { Thread.LogText(Line); };
    k.Name = QStringLiteral("SyncTemplates");
    k.CountText = QStringLiteral("Templates.Count ");
    k.RemoteCountText.clear();
    k.NewCountText = QStringLiteral("New local ");
    k.PushCountText = QString();
    k.StoreText = QStringLiteral("TemplatesStore");
    k.EditedText = QStringLiteral("TemplateEditedMeanwhile");
    k.KindKey = CloudLayout::Table(CloudLayout::ckTemplates).SubKey;
    k.PairDevice = Thread.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [this](int Step) {
        return Empty || (Step == 2 || Step == 7 ? Thread.Cancelled() : Thread.Checkpoint(Step));
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TTemplateEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    k.AfterStep = [this](int Step) {
        if (Step == 1) {
            R = ReadTemplates(Thread.DownloadTableData(CloudLayout::FileName(CloudLayout::ckTemplates), false));
            Thread.LogText(QStringLiteral("WDTemplates.Count %1").arg(R.size()));
        }
        if (Step == 2) Thread.Checkpoint(3);
    };
    k.LoadLocal = [](TTemplateRunList& L) {
        L.List.LoadAll();
        L.Items.clear();
        for (qsizetype i = 0; i < L.List.Count(); ++i) L.Items.push_back(L.List.Get(i));
    };
    k.BuildRemote = [this](TTemplateKind::TRemoteList& Remote) {
        Empty = R.empty() && Local.Items.empty();
        for (const auto& r : R) UsedIDs.insert(r->ID);
        AddLastOfEachID(R, Remote);
    };
    k.Matches = [](TTemplate& Local, TTemplateEntry& Remote) { return Local.Name() == Remote.Row->Name; };
    k.OnMatch = [this](TTemplate& Local, TTemplateEntry& Remote, TSyncDirection) { OnMatch(Local, Remote); };
    k.MatchSent = [this](TTemplate&, TTemplateEntry&) { return MatchUp; };
    TableStamps(k, LoadTime);
    k.Changed = [this](TTemplate& Local, TTemplateEntry& Remote, const TSyncInfo&, bool RemoteChanged, bool) {
        RemoteLed = RemoteChanged;
        return NewerWins(Direction, RemoteChanged, Local.LastChanged(), Remote.Row->LastChanged);
    };
    k.NewLocal = [](TTemplateRunList& L) {
        TTemplate* t = L.List.AddNew();
        L.Items.push_back(t);
        return t;
    };
    k.ToLocal = [](TTemplateEntry& Remote, TTemplate& Local, bool) { CopyTemplateToLocal(*Remote.Row, Local); };
    k.ToRemote = [this](TTemplate& Local, TTemplateEntry& Remote) {
        CopyTemplateToRemote(Local, *Remote.Row);
        RChanged = true;
    };
    k.CreateRemote = [this](TTemplate& Local) { return CreateRow(Local); };
    k.DeleteRemote = [this](TTemplateEntry& Remote) {
        Removed.insert(Remote.Row);
        RChanged = true;
    };
    k.SendBatch = [this] { return Upload(); };
    return k;
}

TTemplatesSyncThread::TTemplatesSyncThread(TOwnCloudSyncThread& ThreadManager) : TBaseOwnCloudThread(ThreadManager) {}

TTemplatesSyncThread::~TTemplatesSyncThread() {
    Finish();
}

void TTemplatesSyncThread::ExecuteSync() {
    TThreadParam& profile = ThreadParam();
    FDB = CreateDB();
    CloseWhenDone(*FDB);
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, profile.SyncType()));
    TTemplateList L(*FDB);
    TTemplatesPass pass{.Thread = *this, .Direction = profile.Direction(), .Local = {L, {}}, .LoadTime = TDateTime::Now()};
    Reconcile::TReconcileRun<TTemplateEntry, ::TSyncItems, TTemplateSide> run(profile);
    run.Pass(pass.Kind(), pass.Local, *SyncInfo()).Run();
}

void RegisterTemplatesWorker() {
    TCloudWorkers::Register(cwTemplates, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::make_unique<TTemplatesSyncThread>(Manager);
    });
}
