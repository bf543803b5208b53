/*
 * Reconciles the local categories with the one category table kept on the server, as a worker
 * thread of the cloud sync. ExecuteSync opens a database, builds a pass object and hands its Kind,
 * a set of callbacks, to the reconcile framework. The table is downloaded and parsed into rows,
 * matched and merged with the local list, and written back whole only if some callback set
 * RChanged. Ids below 100 are built-in categories and identify the same category on both sides;
 * user categories are matched by name. The callbacks share the pass's row list, removal set and
 * used ids, so their order matters.
 */
#include "sync/davsync/CategoriesSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/settings/ActionLog.h"
#include "core/utils/ItemID.h"
#include "core/utils/TextDB.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/TableRowSide.h"

#include <QBuffer>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {

// The first row of a name wins, and the server keeps at most 100. The
// empty name of unedited built-in rows is no name: those rows differ by
// their ids and are all kept.
std::vector<TWDCategory*> KeepCategoryRows(const std::vector<std::unique_ptr<TWDCategory>>& R,
                                           std::unordered_set<const TWDCategory*>& Removed,
                                           std::unordered_set<qint64>& UsedIDs) {
    // The result points into R, whose unique_ptrs keep owning the rows. A dropped row is only
    // noted in Removed, and its id does not enter UsedIDs here.
    std::vector<TWDCategory*> kept;
    QSet<QString> names;
    for (const auto& r : R) {
        // Once the limit is reached, later rows are dropped whatever their name, unnamed built-in
        // rows included.
        if ((!r->Name.isEmpty() && names.contains(r->Name)) || qsizetype(kept.size()) >= CloudLayout::MaxCategories) {
            Removed.insert(r.get());
            continue;
        }
        names.insert(r->Name);
        kept.push_back(r.get());
        UsedIDs.insert(r->ID);
    }
    return kept;
}

} // namespace

// A row with ID 5 matches only local category 5, even if one side was renamed. A row 812 named
// "Work" matches local 345 named "Work", but not a built-in 7 of that name.
bool CategoryMatches(const TWDCategory& Remote, const TCategory& Local) {
    if (Remote.ID < 100) return Local.idCategory() == Remote.ID;
    return Local.idCategory() >= 100 && Remote.Name == Local.GetName();
}

void CopyCategoryToLocal(const TWDCategory& Remote, TCategory& Local) {
    Local.SetName(Remote.Name);
    Local.SetColor(Remote.Color);
}

// Returns false when name and color already agree. The row's LastChanged then stays as it was, and
// callers use the result to avoid an upload.
bool CopyCategoryToRemote(const TCategory& Local, TWDCategory& Remote) {
    if (Remote.Name == Local.GetName() && Remote.Color == Local.Color()) return false;
    Remote.Color = Local.Color();
    // An unedited built-in category travels with an empty name and is recognised by its id alone;
    // this is why KeepCategoryRows must not treat empty names as duplicates.
    Remote.Name = Local.LastChanged() == UnchangedBuiltInDate ? QString() : Local.GetName();
    Remote.LastChanged = Local.LastChanged();
    return true;
}

// Empty data gives an empty list, so a table without content is handled as one with no rows.
std::vector<std::unique_ptr<TWDCategory>> ReadCategories(const QByteArray& Data) {
    std::vector<std::unique_ptr<TWDCategory>> rows;
    if (Data.isEmpty()) return rows;
    TTextDB table;
    table.SetSeparator(u';');
    table.LoadFromBytes(Data);
    for (int i = 0; i < table.RecordCount(); ++i) {
        table.SetRecordNumber(i);
        auto r = std::make_unique<TWDCategory>();
        r->ID = qint32(FieldInt(table, QStringLiteral("ID")));
        r->LastChanged = FieldDate(table, QStringLiteral("LastChanged"));
        r->Name = FieldText(table, QStringLiteral("Name"));
        r->Color = qint32(FieldInt(table, QStringLiteral("Color")));
        rows.push_back(std::move(r));
    }
    return rows;
}

// The Add calls must follow the column order given to the writer: ID, LastChanged, Name, Color.
QByteArray WriteCategories(const std::vector<const TWDCategory*>& Rows) {
    TCloudTableWriter writer(
        {QStringLiteral("ID"), QStringLiteral("LastChanged"), QStringLiteral("Name"), QStringLiteral("Color")});
    for (const TWDCategory* r : Rows) {
        writer.AddInt(r->ID);
        writer.AddDate(r->LastChanged);
        writer.AddText(r->Name);
        writer.AddInt(r->Color);
        writer.EndRow();
    }
    return writer.Data();
}

namespace {

using TCategoryEntry = TTableEntry<TWDCategory>;

using TCategorySide = Reconcile::TCategorySide;
using TCategoryRunList = TCategorySide::TList;

using TCategoryKind = Reconcile::TPassKind<TCategoryEntry, ::TSyncItems, TCategorySide>;

} // namespace

// The categories worker's side of the reconcile pass: the table's rows,
// the converters, the matching rule and the newer-wins change rule.
struct TCategoriesSyncThread::TCategoriesPass {
    // ExecuteSync fills the first four fields with designated initializers, which must keep this
    // declaration order.
    TCategoriesSyncThread& Thread;
    TSyncDirection Direction;
    TCategoryRunList Local;
    TDateTime LoadTime;
    // Owns the rows. Removed and the pass's entries hold plain pointers to them, so a row must
    // stay in here until the run ends; growing the vector moves only the unique_ptrs, not the
    // rows.
    std::vector<std::unique_ptr<TWDCategory>> R{};
    std::unordered_set<const TWDCategory*> Removed{};
    // Ids a new row may not take: those of kept rows, of local categories and of rows created in
    // this run.
    std::unordered_set<qint64> UsedIDs{};
    // The table is uploaded again.
    bool RChanged = false;
    // The categories this run made from rows (their ids are the rows').
    std::unordered_set<const TCategory*> Fresh{};
    // Whether the paired row at hand changed: the log line says which side led.
    bool RemoteLed = false;
    // The match at hand copied the category to the row.
    bool MatchUp = false;

    TCategoryKind Kind();
    void Download();
    void BuildRemote(TCategoryKind::TRemoteList& Remote);
    void OnMatch(TCategory& Local, TCategoryEntry& Remote);
    qint64 CreateRow(TCategory& Local);
    QString Action(Reconcile::TAction Action, qint64 LocalID, const TCategoryEntry* Remote, qint64 Key) const;
    Reconcile::TBatchResult Upload();
};

// Has to run before BuildRemote, which reads R; AfterStep calls it after step 1.
void TCategoriesSyncThread::TCategoriesPass::Download() {
    R = ReadCategories(Thread.DownloadTableData(CloudLayout::FileName(CloudLayout::ckCategories), false));
    Thread.LogText(QStringLiteral("CDCategories.Count %1").arg(R.size()));
}

void TCategoriesSyncThread::TCategoriesPass::BuildRemote(TCategoryKind::TRemoteList& Remote) {
    AddLastOfEachID(KeepCategoryRows(R, Removed, UsedIDs), Remote);
    // Dropping duplicates or surplus rows is itself a change, so the shortened table is uploaded
    // even if nothing else differs.
    RChanged = !Removed.empty();
    // Local ids count as taken too, so a random row id cannot equal the id of another local
    // category.
    for (const TCategory* c : Local.Items) UsedIDs.insert(c->idCategory());
}

void TCategoriesSyncThread::TCategoriesPass::OnMatch(TCategory& Local, TCategoryEntry& Remote) {
    // Reset for each match, since MatchSent reads the flag afterwards and would otherwise report
    // the previous one.
    MatchUp = false;
    TWDCategory& r = *Remote.Row;
    // Dates within the tolerance count as the same edit: neither side is written, even if name or
    // color differ.
    if (std::abs(Local.LastChanged() - r.LastChanged) <= ToleranceDays) return;
    if (Local.LastChanged() > r.LastChanged && Direction != sdToVexa) {
        if (CopyCategoryToRemote(Local, r)) RChanged = true;
        MatchUp = true;
        Thread.LogText(QStringLiteral("CopyCategory1 ") + Ids(Local.idCategory(), Remote.ID));
    } else {
        CopyCategoryToLocal(r, Local);
        Thread.LogText(QStringLiteral("CopyCategory2 ") + Ids(Remote.ID, Local.idCategory()));
    }
}

qint64 TCategoriesSyncThread::TCategoriesPass::CreateRow(TCategory& Local) {
    // Built-in ids travel as they are; a user category gets a free random
    // id of at least 100 (drawn again while taken).
    qint64 id = Local.idCategory();
    if (id >= 100) {
        // With 4210 already used, draws of 57 and 4210 are both refused, the first for falling in
        // the built-in range.
        do id = qAbs(qint64(Thread.RandomIDSource()()));
        while (id < 100 || UsedIDs.count(id) > 0);
    }
    UsedIDs.insert(id);
    auto r = std::make_unique<TWDCategory>();
    r->ID = qint32(id);
    r->Name = QStringLiteral("\x01"); // differs from any local name: the copy always writes
    CopyCategoryToRemote(Local, *r);
    R.push_back(std::move(r));
    RChanged = true;
    // The id becomes the key under which the new row is known to the pass.
    return id;
}

// Gives the log line for one action; in the copy lines the source id comes first and the target id
// second. RemoteLed must still hold the value Changed set for this same pair.
QString TCategoriesSyncThread::TCategoriesPass::Action(Reconcile::TAction Action, qint64 LocalID,
                                                       const TCategoryEntry* Remote, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteCategory1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteWDCategory1 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteWDCategory2 %1").arg(Key);
    case A::NewDeleted: return QStringLiteral("DeleteCategory2 %1").arg(LocalID);
    case A::NewLocal:
        // Logged before the copy gives a built-in category the row's id.
        return QStringLiteral("CopyCategory3 ") + Ids(Key, Remote && Remote->Row->ID < 100 ? Remote->Row->ID : LocalID);
    case A::NewRemote: return QStringLiteral("CopyCategory10 ") + Ids(LocalID, Key);
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyCategory4 " : "CopyCategory8 ") + Ids(LocalID, Key);
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal:
        return QString::fromLatin1(RemoteLed ? "CopyCategory5 " : "CopyCategory9 ") + Ids(Key, LocalID);
    default: return QString();
    }
}

Reconcile::TBatchResult TCategoriesSyncThread::TCategoriesPass::Upload() {
    // The categories are stored: the kinds that translate category ids go on.
    Thread.ThreadManager().CategStoredEvent().Set();
    // Without a change no upload is made, but the event above is set regardless, because waiting
    // workers need the local categories and not the table.
    if (RChanged) {
        const auto rows = RowsLeft(R, Removed);
        Thread.LogText(QStringLiteral("StoreCDCategories %1").arg(rows.size()));
        Thread.UploadTableData(CloudLayout::FileName(CloudLayout::ckCategories), WriteCategories(rows), false);
    }
    // The table went: the pairings of what it holds are stored whatever comes.
    Thread.Checkpoint(7);
    return {};
}

// The callbacks capture this pass by pointer, so it must outlive the run that uses the returned
// kind.
TCategoryKind TCategoriesSyncThread::TCategoriesPass::Kind() {
    TCategoryKind k;
    k.LogLine = [this](const QString& Line) { Thread.LogText(Line); };
    k.Name = QStringLiteral("SyncCategories");
    k.CountText = QStringLiteral("Categories.Count ");
    k.RemoteCountText.clear();
    k.NewCountText = QStringLiteral("New local ");
    k.PushCountText = QString();
    k.KindKey = CloudLayout::Table(CloudLayout::ckCategories).SubKey;
    k.PairDevice = Thread.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    // Steps 2 and 7 only test for cancellation, as their checkpoints are made elsewhere: AfterStep
    // makes number 4 after step 2, and Upload makes number 7.
    k.Stop = [this](int Step) { return Step == 2 || Step == 7 ? Thread.Cancelled() : Thread.Checkpoint(Step); };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TCategoryEntry* Remote, qint64 Key) {
        return Action(A, LocalID, Remote, Key);
    };
    k.AfterStep = [this](int Step) {
        if (Step == 1) Download();
        if (Step == 2) Thread.Checkpoint(4);
    };
    k.LoadLocal = [](TCategoryRunList& L) {
        L.List.Load(CategoryTypeBit(ctCategory));
        // Items holds plain pointers into List, so it is rebuilt after each load; NewLocal adds to
        // both to keep them in step.
        L.Items.clear();
        for (qsizetype i = 0; i < L.List.Count(); ++i) L.Items.push_back(L.List.Get(i));
    };
    k.BuildRemote = [this](TCategoryKind::TRemoteList& Remote) { BuildRemote(Remote); };
    k.Matches = [](TCategory& Local, TCategoryEntry& Remote) { return CategoryMatches(*Remote.Row, Local); };
    k.OnMatch = [this](TCategory& Local, TCategoryEntry& Remote, TSyncDirection) { OnMatch(Local, Remote); };
    k.MatchSent = [this](TCategory&, TCategoryEntry&) { return MatchUp; };
    TableStamps(k, LoadTime);
    k.Changed = [this](TCategory& Local, TCategoryEntry& Remote, const TSyncInfo&, bool RemoteChanged, bool) {
        // Kept for Action, which picks "CopyCategory4" or "CopyCategory5" when the row changed and
        // "CopyCategory8" or "CopyCategory9" otherwise.
        RemoteLed = RemoteChanged;
        return NewerWins(Direction, RemoteChanged, Local.LastChanged(), Remote.Row->LastChanged);
    };
    k.NewLocal = [this](TCategoryRunList& L) {
        TCategory* c = L.List.AddNew();
        L.Items.push_back(c);
        Fresh.insert(c);
        return c;
    };
    k.ToLocal = [this](TCategoryEntry& Remote, TCategory& Local, bool) {
        // Only a category made in this run may take the row's id. A new one from row 7 becomes
        // category 7; one from row 512 keeps the id it has locally and receives just name and
        // color. An already existing category never changes its id here.
        if (Fresh.count(&Local)) {
            if (Remote.Row->ID < 100) Local.SetidCategory(Remote.Row->ID);
            UsedIDs.insert(Local.idCategory());
        }
        CopyCategoryToLocal(*Remote.Row, Local);
    };
    k.ToRemote = [this](TCategory& Local, TCategoryEntry& Remote) {
        if (CopyCategoryToRemote(Local, *Remote.Row)) RChanged = true;
    };
    k.CreateRemote = [this](TCategory& Local) { return CreateRow(Local); };
    k.DeleteRemote = [this](TCategoryEntry& Remote) {
        // The row is only marked and stays in R, since entries still point to it; RowsLeft leaves
        // it out at upload. Its id remains in UsedIDs, so no new row of this run gets it.
        Removed.insert(Remote.Row);
        RChanged = true;
    };
    k.SendBatch = [this] { return Upload(); };
    return k;
}

TCategoriesSyncThread::TCategoriesSyncThread(TOwnCloudSyncThread& ThreadManager)
    : TBaseOwnCloudThread(ThreadManager) {}

TCategoriesSyncThread::~TCategoriesSyncThread() {
    // Called while the object is still a complete TCategoriesSyncThread; from the base destructor,
    // virtual calls would no longer reach this class.
    Finish();
}

void TCategoriesSyncThread::ExecuteSync() {
    TThreadParam& profile = ThreadParam();
    // Must come first: the category list and the pair list are both built on this database.
    FDB = CreateDB();
    TCategoryList L(*FDB);
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, profile.SyncType()));
    // Lives on this stack frame until Run returns, which keeps the callbacks' pointer valid.
    // LoadTime is taken before the run loads either side.
    TCategoriesPass pass{.Thread = *this,
                         .Direction = profile.Direction(),
                         .Local = {L, {}},
                         .LoadTime = TDateTime::Now()};
    Reconcile::TReconcileRun<TCategoryEntry, ::TSyncItems, TCategorySide> run(profile);
    run.Pass(pass.Kind(), pass.Local, *SyncInfo()).Run();
}

void RegisterCategoriesWorker() {
    TCloudWorkers::Register(cwCategories, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::make_unique<TCategoriesSyncThread>(Manager);
    });
}
