#include "sync/davsync/ContFieldsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ContactField.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/TableRowSide.h"

#include <QBuffer>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>
#include <unordered_map>

using namespace CloudSync;

namespace {

constexpr qint32 FirstOwnFieldID = 1000;
constexpr qint32 NotesField = 99;
constexpr int MaxTakenFields = 200;
// Above this many records a first meeting within the tolerance takes the record's place.
constexpr int IndexTakenAbove = 23;

bool IsBlockHead(const TContactField& F) {
    return F.GetFieldType() == ftAddress && F.GetidParent() == F.idField();
}

TFieldType RecordKind(const TCDContField& R) {
    return R.FieldType >= ftText && R.FieldType <= ftCheckList ? TFieldType(R.FieldType) : ftText;
}

bool RecordIsHead(const TCDContField& R) {
    return RecordKind(R) == ftAddress && R.ID == R.idParent;
}

// The name without the block's name (its first occurrence), trimmed.
QString WithoutBlockName(QString Name, const QString& Block) {
    const qsizetype at = Name.indexOf(Block);
    if (at >= 0) Name.remove(at, Block.size());
    return Name.trimmed();
}

QStringList ValueLines(const QString& Text) {
    QStringList lines = Text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QString ValueText(const QStringList& Lines) {
    QString text;
    for (const QString& l : Lines) text += l + QStringLiteral("\r\n");
    return text;
}

} // namespace

TContFieldsSyncThread::TContFieldsSyncThread(TOwnCloudSyncThread& ThreadManager, qint32 idDatabase, bool Group,
                                             QString WDFileName, TSyncEvent* ItemsStoredEvent)
    : TBaseOwnCloudThread(ThreadManager), FidDatabase(idDatabase), FGroup(Group), FWDFileName(std::move(WDFileName)),
      FItemsStoredEvent(ItemsStoredEvent) {}

TContFieldsSyncThread::~TContFieldsSyncThread() {
    Finish();
}

namespace {

using TContFieldEntry = TTableEntry<TCDContField>;

// What the contact field definitions differ in on the local side of the
// pass. A paired definition is found among all of them; their stamps are
// read from the definitions' table, so an edit made in the program while
// the run holds them is kept.
struct TContFieldOps {
    static qint64 ID(const TContactField& F) { return F.idField(); }
    static TContactField* Find(TContactFieldList& L, qint64 ID) { return L.FindField(qint32(ID)); }
    static void DeleteRow(TContactFieldList& L, qint64 ID, bool InTransaction) {
        L.DeleteField(qint32(ID), true, InTransaction);
    }
    // Definitions left out of the run lost their changed marks.
    static void StoreAll(TContactFieldList& L) { L.Store(true); }
    static QString Title(const TContactField& F) { return F.GetName(); }
    static QString Table(const TContactFieldList& L) { return L.FDeleteTable; }
    static QString IDColumn() { return QStringLiteral("idField"); }
};

using TContFieldSide = TRowSide<TContactFieldList, TContactField, TContFieldOps>;
using TContFieldRunList = TContFieldSide::TList;
using TContFieldKind = Reconcile::TPassKind<TContFieldEntry, ::TSyncItems, TContFieldSide>;

} // namespace

// The contact field definitions' side of the reconcile pass: the table's
// records, the converters (categories through their pairings, address
// blocks with their heads), the matching rule and the newer-wins change
// rule. A read-only local store takes nothing from the table.
struct TContFieldsSyncThread::TRun {
    TContFieldsSyncThread& W;
    const TSyncDirection Direction;
    const bool DeleteItems;
    const bool ImportAllowed;
    const bool ExportAllowed;
    const TDateTime LoadTime;
    const bool RO;

    // The table and the records that take part.
    std::vector<std::unique_ptr<TCDContField>> Rows;
    bool TableChanged = false;
    QSet<const TCDContField*> Removed;
    std::vector<TCDContField*> Taken;
    std::unordered_map<qint32, TCDContField*> RecordByID;
    QSet<qint32> RemoteIDs;
    std::vector<std::unique_ptr<TCDContField>> Added;

    // The local side: the enabled definitions in order, every block head
    // before the other fields.
    std::unique_ptr<TContactFieldList> L;
    TContFieldRunList Local;
    TSyncInfoList* S = nullptr;
    QSet<qint32> LocalIDs;
    // The enabled definitions as loaded (the run's own take none of their places).
    QSet<const TContactField*> Loaded;
    // Whether the paired record at hand changed: the log line says which side led.
    bool RemoteLed = false;
    // The match at hand copied the definition to the record.
    bool MatchUp = false;

    // Categories of 100 and more travel through the categories' pairings.
    TSyncInfoList* CategPairs = nullptr;
    bool CategTried = false, CategOK = false;

    TRun(TContFieldsSyncThread& Worker, TDB& DB)
        : W(Worker), Direction(Worker.ThreadParam().Direction()), DeleteItems(Worker.ThreadParam().DeleteItems()),
          ImportAllowed(Direction != sdFromVexa), ExportAllowed(Direction != sdToVexa), LoadTime(TDateTime::Now()),
          RO(DB.ContFieldReadOnly()), L(std::make_unique<TContactFieldList>(DB, Worker.FGroup)), Local{*L, {}} {}

    TContFieldKind Kind();
    void ReadTable();
    void LoadLocal();
    qint32 NewLocalID(bool Head);
    qint32 NewRemoteID(qint32 Wanted);
    bool CategoriesOK();
    bool Download(const TCDContField& r, TContactField& f);
    bool Upload(const TContactField& f, TCDContField& r);
    void RemoveRecord(TCDContField* r) {
        Removed.insert(r);
        TableChanged = true;
    }
    bool Deletable(qint32 id) const { return DeleteItems && !RO && id != 1 && id != 2 && id != 21; }
    bool Matches(const TCDContField& r, const TContactField& f) const;
    qint32 LocalHeadOf(const TCDContField& r, qint32 Chosen) const;
    TContactField* AddLocal(const TCDContField& r);
    void OnMatch(TContactField& f, TCDContField& r);
    void BlockParts(std::vector<TContactField*>& Fresh);
    qint64 CreateRecord(TContactField& f);
    QString Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const;
    Reconcile::TBatchResult UploadTable();
};

void TContFieldsSyncThread::ExecuteSync() {
    FDB = CreateDB();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, ThreadParam().SyncType()));
    TRun pass(*this, *FDB);
    pass.S = SyncInfo();
    Reconcile::TReconcileRun<TContFieldEntry, ::TSyncItems, TContFieldSide> run(ThreadParam());
    run.Pass(pass.Kind(), pass.Local, *SyncInfo()).Run();
}

void TContFieldsSyncThread::TRun::ReadTable() {
    Rows = ReadContFieldTable(W.DownloadTableData(W.FWDFileName, false));
    W.LogText(QStringLiteral("CDFields.Count %1").arg(Rows.size()));

    // The records that take part: the notes pseudo field and what is no
    // id stay in the table untouched; repeats and records past the cap go.
    for (const auto& r : Rows) {
        RemoteIDs.insert(r->ID);
        if (r->ID == NotesField || r->ID <= 0) continue;
        if (RecordByID.count(r->ID) || int(Taken.size()) >= MaxTakenFields) {
            Removed.insert(r.get());
            TableChanged = true;
            continue;
        }
        if (r->ID == 6 || r->ID == 27 || r->ID == 44 || r->ID == 85) r->FieldType = ftAddress;
        Taken.push_back(r.get());
        RecordByID[r->ID] = r.get();
    }
    W.LogText(QStringLiteral("ItemInfo.Count %1").arg(Taken.size()));
}

void TContFieldsSyncThread::TRun::LoadLocal() {
    Local.Items.clear();
    for (qsizetype i = 0; i < L->Count(); ++i) LocalIDs.insert(L->Get(i)->idField());
    for (qsizetype i = 0; i < L->EnabledCount(); ++i)
        if (IsBlockHead(*L->Get(i))) Local.Items.push_back(L->Get(i));
    for (qsizetype i = 0; i < L->EnabledCount(); ++i)
        if (!IsBlockHead(*L->Get(i))) Local.Items.push_back(L->Get(i));
    Loaded = QSet<const TContactField*>(Local.Items.begin(), Local.Items.end());
}

// A custom local id: a whole block's room free for a head.
qint32 TContFieldsSyncThread::TRun::NewLocalID(bool Head) {
    qint32 id;
    const auto taken = [&](qint32 c) {
        if (!Head) return LocalIDs.contains(c) || LocalIDs.contains(c + 1);
        for (qint32 k = c - 1; k <= c + 5; ++k)
            if (LocalIDs.contains(k)) return true;
        return false;
    };
    do id = RandomIDFrom(FirstOwnFieldID);
    while (id > INT_MAX - 8 || taken(id));
    for (qint32 k = id; k <= id + (Head ? 4 : 0); ++k) LocalIDs.insert(k);
    return id;
}

qint32 TContFieldsSyncThread::TRun::NewRemoteID(qint32 Wanted) {
    qint32 id = Wanted;
    while (id <= 0 || RemoteIDs.contains(id)) id = RandomIDFrom(FirstOwnFieldID);
    RemoteIDs.insert(id);
    return id;
}

bool TContFieldsSyncThread::TRun::CategoriesOK() {
    if (!CategTried) {
        CategTried = true;
        // A run without events or to-dos has no categories worker: nothing to wait for.
        CategOK = W.ThreadManager().Worker(cwCategories) && W.GetCategSyncInfo(CategPairs) && CategPairs;
        if (!CategOK) W.LogText(QStringLiteral("NoCategSyncInfo"));
    }
    return CategOK;
}

// Record to local field; false when the categories could not be had.
bool TContFieldsSyncThread::TRun::Download(const TCDContField& r, TContactField& f) {
    if (RO) return true;
    if (RecordIsHead(r)) f.SetAddressName(r.Name);
    else f.SetName(r.Name);
    f.SetFieldType(RecordKind(r));
    qint32 category = r.TaskCategory;
    if (category >= 100) {
        if (!CategoriesOK()) return false;
        const qsizetype at = CategPairs->IndexOfSyncInfo(qint64(category), false);
        category = at < 0 ? 0 : qint32(CategPairs->Get(at)->idLocalRecord());
    }
    f.SetTaskCategory(category);
    f.SetShowAtBottom(r.ShowAtBottom);
    f.SetValues(ValueLines(r.Values));
    f.SetIndex(r.Index);
    // The record's time, so a built-in never edited stays so.
    f.SetLastChanged(r.LastChanged);
    return true;
}

// Local field to record; false (record unchanged) when the categories could not be had.
bool TContFieldsSyncThread::TRun::Upload(const TContactField& f, TCDContField& r) {
    qint32 category = f.TaskCategory();
    if (category >= 100) {
        if (!CategoriesOK()) return false;
        const qsizetype at = CategPairs->IndexOfSyncInfo(qint64(category), true);
        category = at < 0 ? 0 : qint32(CategPairs->Get(at)->idRecord());
    }
    r.FieldType = qint32(f.GetFieldType());
    r.TaskCategory = category;
    r.ShowAtBottom = f.ShowAtBottom();
    r.Values = ValueText(f.Values());
    r.Index = f.Index();
    if (f.LastChanged() == UnchangedBuiltInDate) r.Name.clear();
    else r.Name = IsBlockHead(f) ? f.GetAddressName() : f.GetName();
    r.LastChanged = f.LastChanged();
    TableChanged = true;
    return true;
}

bool TContFieldsSyncThread::TRun::Matches(const TCDContField& r, const TContactField& f) const {
    if (r.ID < FirstOwnFieldID) return f.idField() == r.ID;
    if (f.idField() < FirstOwnFieldID) return false;
    if (RecordKind(r) != f.GetFieldType()) return false;
    if (IsBlockHead(f)) return r.Name == f.GetAddressName();
    bool same = r.Name == f.GetName();
    const bool address = f.GetFieldType() == ftAddress;
    if (!same && address && !RecordIsHead(r)) {
        const QString block = f.GetAddressName();
        if (!block.isEmpty()) same = WithoutBlockName(r.Name, block) == WithoutBlockName(f.GetName(), block);
    }
    return same && (!address || S->FindIDs(r.idParent, f.GetidParent()));
}

// The local head of a record's block.
qint32 TContFieldsSyncThread::TRun::LocalHeadOf(const TCDContField& r, qint32 Chosen) const {
    if (r.idParent > 0 && r.idParent < FirstOwnFieldID) return r.idParent;
    qint64 local = 0;
    const qsizetype at = S->IndexOfSyncInfo(qint64(r.idParent), false);
    if (at >= 0) local = S->Get(at)->idLocalRecord();
    return local > 0 ? qint32(local) : Chosen;
}

// A new local field for a record, null when none could be made.
TContactField* TContFieldsSyncThread::TRun::AddLocal(const TCDContField& r) {
    const TFieldType kind = RecordKind(r);
    const bool head = RecordIsHead(r);
    const qint32 id = r.ID < FirstOwnFieldID ? r.ID : NewLocalID(head);
    qsizetype at = -1;
    if (kind != ftAddress) {
        at = L->TBaseFieldList::AddField(QString(), id);
    } else if (head) {
        at = L->AddAddress(r.Name, id);
    } else {
        const qint32 localHead = LocalHeadOf(r, id);
        const qint32 distance = r.ID - r.idParent;
        if (distance >= 1 && distance <= 4) {
            at = L->AddAddressField(QString(), localHead, localHead + distance);
        } else {
            at = L->IndexOfAddressField(r.Name, localHead, false);
            if (at < 0) at = L->AddAddressField(r.Name, localHead, id);
        }
    }
    if (at < 0) return nullptr;
    TContactField* f = L->Get(at);
    LocalIDs.insert(f->idField());
    return f;
}

// A record matched with a new local definition: the newer side goes over;
// equal, a table of many records gives the record's place.
void TContFieldsSyncThread::TRun::OnMatch(TContactField& f, TCDContField& r) {
    MatchUp = false;
    const double diff = f.LastChanged().Value() - r.LastChanged.Value();
    if (std::fabs(diff) > ToleranceDays) {
        if (diff > 0 && ExportAllowed) {
            W.LogText(QStringLiteral("CopyField1 ") + Ids(f.idField(), r.ID));
            Upload(f, r);
            MatchUp = true;
        } else if (!RO) {
            W.LogText(QStringLiteral("CopyField2 ") + Ids(r.ID, f.idField()));
            Download(r, f);
        }
    } else if (int(Taken.size()) > IndexTakenAbove) {
        f.SetIndex(r.Index);
    }
}

// The parts of blocks that came from the cloud without records of their
// own go after the new definitions, heads first.
void TContFieldsSyncThread::TRun::BlockParts(std::vector<TContactField*>& Fresh) {
    if (!ExportAllowed) return;
    std::vector<TContactField*> parts;
    for (qsizetype i = 0; i < L->EnabledCount(); ++i) {
        TContactField* f = L->Get(i);
        if (!Loaded.contains(f) && f->idField() != NotesField && S->IndexOfSyncInfo(qint64(f->idField()), true) < 0)
            parts.push_back(f);
    }
    std::stable_partition(parts.begin(), parts.end(), [](TContactField* f) { return IsBlockHead(*f); });
    Fresh.insert(Fresh.end(), parts.begin(), parts.end());
}

// A new record for a local definition (0: none made); an address part
// keeps its distance to its head where that id is free.
qint64 TContFieldsSyncThread::TRun::CreateRecord(TContactField& f) {
    if (S->IndexOfSyncInfo(qint64(f.idField()), true) >= 0) {
        W.LogText(QStringLiteral("SkipBound %1").arg(f.idField()));
        return 0;
    }
    auto r = std::make_unique<TCDContField>();
    const qint32 localID = f.idField();
    qint32 wanted = localID < FirstOwnFieldID ? localID : 0;
    qint32 parent = 0;
    if (IsBlockHead(f)) {
        r->ID = NewRemoteID(wanted);
        parent = r->ID;
    } else if (f.GetFieldType() == ftAddress) {
        const qint32 localHead = f.GetidParent();
        const qsizetype at = S->IndexOfSyncInfo(qint64(localHead), true);
        parent = at < 0 ? 0 : qint32(S->Get(at)->idRecord());
        const qint32 distance = localID - localHead;
        if (parent > 0 && distance >= 1 && distance <= 4 && !RemoteIDs.contains(parent + distance))
            wanted = parent + distance;
        r->ID = NewRemoteID(wanted);
    } else {
        r->ID = NewRemoteID(wanted);
    }
    r->idParent = parent;
    if (!Upload(f, *r)) return 0;
    const qint64 id = r->ID;
    Added.push_back(std::move(r));
    return id;
}

QString TContFieldsSyncThread::TRun::Action(Reconcile::TAction Action, qint64 LocalID, qint64 Key) const {
    using A = Reconcile::TAction;
    switch (Action) {
    case A::LocalDeleted: return QStringLiteral("DeleteField1 %1").arg(LocalID);
    case A::RemoteDeleted: return QStringLiteral("DeleteCDField1 %1").arg(Key);
    case A::UnpairedDeleted: return QStringLiteral("DeleteCDField2 %1").arg(Key);
    case A::NewDeleted: return QStringLiteral("DeleteField2 %1").arg(LocalID);
    case A::NewLocal: return QStringLiteral("CopyField3 ") + Ids(Key, LocalID);
    case A::NewRemote: return QStringLiteral("CopyField10 ") + Ids(LocalID, Key);
    case A::RemoteChangedToServer:
    case A::LocalChangedToServer:
        return QString::fromLatin1(RemoteLed ? "CopyField4 " : "CopyField8 ") + Ids(LocalID, Key);
    case A::RemoteChangedToLocal:
    case A::LocalChangedToLocal:
        return QString::fromLatin1(RemoteLed ? "CopyField5 " : "CopyField9 ") + Ids(Key, LocalID);
    default: return QString();
    }
}

Reconcile::TBatchResult TContFieldsSyncThread::TRun::UploadTable() {
    // The definitions are stored: the contacts or groups worker goes on.
    if (W.FItemsStoredEvent) W.FItemsStoredEvent->Set();
    if (TableChanged) {
        auto out = RowsLeft(Rows, Removed);
        for (const auto& r : Added) out.push_back(r.get());
        W.LogText(QStringLiteral("StoreCDFields %1").arg(out.size()));
        W.UploadTableData(W.FWDFileName, WriteContFieldTable(out), false);
    }
    return {};
}

TContFieldKind TContFieldsSyncThread::TRun::Kind() {
    TContFieldKind k;
    k.LogLine = [this](const QString& Line) { W.LogText(Line); };
    k.Name = QStringLiteral("SyncContFields");
    k.StartText = QStringLiteral("SyncContFields ") + (W.FGroup ? u'1' : u'0');
    k.CountText.clear();
    k.RemoteCountText.clear();
    k.KindKey = W.FidDatabase;
    k.PairDevice = W.idDevice();
    k.ReportProgress = false;
    k.OneTransaction = true;
    k.Stop = [this](int Step) {
        const bool cancelled = W.Checkpoint(Step);
        return (Step == 2 || Step == 7) && cancelled;
    };
    k.FormatAction = [this](Reconcile::TAction A, qint64 LocalID, const TContFieldEntry*, qint64 Key) {
        return Action(A, LocalID, Key);
    };
    k.AfterStep = [this](int Step) {
        if (Step == 1) ReadTable();
    };
    k.LoadLocal = [this](TContFieldRunList&) { LoadLocal(); };
    k.BuildRemote = [this](TContFieldKind::TRemoteList& Remote) {
        W.LogText(QStringLiteral("Fields.Count %1").arg(L->EnabledCount()));
        for (TCDContField* r : Taken) {
            auto entry = std::make_unique<TContFieldEntry>();
            entry->ID = r->ID;
            entry->Row = r;
            Remote.push_back(std::move(entry));
        }
    };
    k.TakesPart = [](TContactField& f) { return f.idField() != NotesField; };
    k.Matches = [this](TContactField& f, TContFieldEntry& Entry) { return Matches(*Entry.Row, f); };
    k.OnMatch = [this](TContactField& f, TContFieldEntry& Entry, TSyncDirection) { OnMatch(f, *Entry.Row); };
    k.MatchSent = [this](TContactField&, TContFieldEntry&) { return MatchUp; };
    TableStamps(k, LoadTime);
    k.Changed = [this](TContactField& f, TContFieldEntry& Entry, const TSyncInfo&, bool RemoteChanged, bool) {
        RemoteLed = RemoteChanged;
        return NewerWins(Direction, RemoteChanged, f.LastChanged(), Entry.Row->LastChanged);
    };
    k.NewLocalFor = [this](TContFieldRunList&, TContFieldEntry& Entry) { return RO ? nullptr : AddLocal(*Entry.Row); };
    k.ToLocal = [this](TContFieldEntry& Entry, TContactField& f, bool) { Download(*Entry.Row, f); };
    k.ToRemote = [this](TContactField& f, TContFieldEntry& Entry) { Upload(f, *Entry.Row); };
    k.MoreNew = [this](std::vector<TContactField*>& Fresh) { BlockParts(Fresh); };
    k.CreateRemote = [this](TContactField& f) { return CreateRecord(f); };
    k.DeleteRemote = [this](TContFieldEntry& Entry) { RemoveRecord(Entry.Row); };
    k.MayDeleteLocal = [this](TContactField& f) { return Deletable(f.idField()); };
    // Every pairing written is stored as changed.
    k.PairWritten = [this](TSyncInfo& Pair, TContactField& f) {
        Pair.Changed = true;
        Pair.SetStoreStamp(std::max(f.LastChanged(), LoadTime));
    };
    k.SendBatch = [this] { return UploadTable(); };
    return k;
}
