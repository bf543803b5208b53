#include "sync/davsync/ContFieldsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ContactField.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/WorkerSteps.h"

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

// One run of the worker, along the steps of its reconciliation.
struct TContFieldsSyncThread::TRun : TRunSteps {
    TContFieldsSyncThread& W;
    const TSyncDirection Direction;
    const bool DeleteItems;
    const bool ImportAllowed;
    const bool ExportAllowed;

    // The table and the records that take part.
    std::vector<std::unique_ptr<TCDContField>> Rows;
    bool TableChanged = false;
    QSet<const TCDContField*> Removed;
    std::vector<TCDContField*> Taken;
    std::unordered_map<qint32, TCDContField*> RecordByID;
    QSet<qint32> RemoteIDs;
    std::vector<std::unique_ptr<TCDContField>> Added;

    // The local side, loaded at one moment.
    TDateTime LoadTime;
    bool RO = false;
    TSyncInfoList* S = nullptr;
    std::unique_ptr<TContactFieldList> L;
    QSet<qint32> LocalIDs;
    std::vector<TContactField*> Order;
    std::vector<TContactField*> Fresh;
    QSet<const TSyncInfo*> Dropped;
    QSet<const TCDContField*> OutOfRun;
    std::vector<std::pair<TSyncInfo*, TContactField*>> Stamped;

    // Categories of 100 and more travel through the categories' pairings.
    TSyncInfoList* CategPairs = nullptr;
    bool CategTried = false, CategOK = false;

    explicit TRun(TContFieldsSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), Direction(Worker.ThreadParam().Direction()),
          DeleteItems(Worker.ThreadParam().DeleteItems()), ImportAllowed(Direction != sdFromVexa),
          ExportAllowed(Direction != sdToVexa) {}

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
    void PairingsGoneOnOneSide();
    void RecordsInTableOrder();
    void OnlyLocal();
    void UploadTable();
};

void TContFieldsSyncThread::ExecuteSync() {
    TRun run(*this);
    run.ReadTable();
    run.LoadLocal();
    if (Cancelled()) return;
    TWriteTransaction transaction(*FDB);
    run.PairingsGoneOnOneSide();
    run.RecordsInTableOrder();
    run.OnlyLocal();

    // The local definitions stored, then the table and the pairings.
    if (Cancelled()) return;
    run.L->Store(true);
    transaction.Commit();
    if (FItemsStoredEvent) FItemsStoredEvent->Set();
    run.UploadTable();
    if (Cancelled()) return;
    StampPairings(run.Stamped, run.LoadTime, true);
    run.S->Store(true, false, run.LoadTime);
    LogText(QStringLiteral("SyncContFields OK"));
}

void TContFieldsSyncThread::TRun::ReadTable() {
    LogText(QStringLiteral("SyncContFields ") + (W.FGroup ? u'1' : u'0'));
    Rows = ReadContFieldTable(W.DownloadTableData(W.FWDFileName, false));
    LogText(QStringLiteral("CDFields.Count %1").arg(Rows.size()));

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
    LogText(QStringLiteral("ItemInfo.Count %1").arg(Taken.size()));
}

// The local definitions and their pairings, loaded at one moment; the
// enabled definitions in order, every block head before the other fields.
void TContFieldsSyncThread::TRun::LoadLocal() {
    LoadTime = TDateTime::Now();
    W.FDB = W.CreateDB();
    RO = W.FDB->ContFieldReadOnly();
    W.SetSyncInfo(std::make_unique<TSyncInfoList>(*W.FDB, W.ThreadParam().SyncType()));
    S = W.SyncInfo();
    S->Load(W.idDevice(), W.FidDatabase);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S->Count()));
    L = std::make_unique<TContactFieldList>(*W.FDB, W.FGroup);
    LogText(QStringLiteral("Fields.Count %1").arg(L->EnabledCount()));
    for (qsizetype i = 0; i < L->Count(); ++i) LocalIDs.insert(L->Get(i)->idField());
    for (qsizetype i = 0; i < L->EnabledCount(); ++i)
        if (IsBlockHead(*L->Get(i))) Order.push_back(L->Get(i));
    for (qsizetype i = 0; i < L->EnabledCount(); ++i)
        if (!IsBlockHead(*L->Get(i))) Order.push_back(L->Get(i));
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
        if (!CategOK) LogText(QStringLiteral("NoCategSyncInfo"));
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

// The scheme's step 3: the pairings, gone on one side.
void TContFieldsSyncThread::TRun::PairingsGoneOnOneSide() {
    for (qsizetype i = S->Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S->Get(i);
        auto ri = RecordByID.find(qint32(row->idRecord()));
        TCDContField* r = ri == RecordByID.end() || Removed.contains(ri->second) ? nullptr : ri->second;
        TContactField* f = L->FindField(qint32(row->idLocalRecord()));
        if (!r && !f) {
            S->Delete(i, true);
        } else if (!r) {
            if (Direction == sdFromVexa) {
                S->Delete(i, true);
            } else if (Deletable(f->idField())) {
                LogText(QStringLiteral("DeleteField1 %1").arg(f->idField()));
                L->DeleteField(f->idField(), true, true);
                S->Delete(i, true);
            } else {
                Dropped.insert(row);
            }
        } else if (!f) {
            if (Direction == sdToVexa) {
                S->Delete(i, true);
            } else if (DeleteItems) {
                LogText(QStringLiteral("DeleteCDField1 %1").arg(r->ID));
                RemoveRecord(r);
                S->Delete(i, true);
            } else {
                Dropped.insert(row);
                OutOfRun.insert(r);
            }
        }
    }
    // Step 4: the enabled definitions without a pairing.
    for (TContactField* f : Order)
        if (f->idField() != NotesField && S->IndexOfSyncInfo(qint64(f->idField()), true) < 0) Fresh.push_back(f);
    LogText(QStringLiteral("NewItems.Count %1").arg(Fresh.size()));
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

// Step 5: the records in table order.
void TContFieldsSyncThread::TRun::RecordsInTableOrder() {
    for (TCDContField* rp : Taken) {
        TCDContField& r = *rp;
        if (Removed.contains(rp) || OutOfRun.contains(rp)) continue;
        const qsizetype rowIndex = S->IndexOfSyncInfo(qint64(r.ID), false);
        TSyncInfo* row = rowIndex < 0 ? nullptr : S->Get(rowIndex);
        if (row && Dropped.contains(row)) continue;
        if (!row) {
            auto it = std::find_if(Fresh.rbegin(), Fresh.rend(), [&](TContactField* f) { return Matches(r, *f); });
            if (it == Fresh.rend()) {
                if (ImportAllowed) {
                    if (RO) continue;
                    TContactField* f = AddLocal(r);
                    if (!f) continue;
                    LogText(QStringLiteral("CopyField3 ") + Ids(r.ID, f->idField()));
                    Download(r, *f);
                    Stamped.emplace_back(S->Get(S->Add(r.ID, f->idField(), 0, QString(), QString())), f);
                } else if (DeleteItems) {
                    LogText(QStringLiteral("DeleteCDField2 %1").arg(r.ID));
                    RemoveRecord(rp);
                }
                continue;
            }
            TContactField* f = *it;
            Fresh.erase(std::next(it).base());
            const double diff = f->LastChanged().Value() - r.LastChanged.Value();
            if (std::fabs(diff) > ToleranceDays) {
                if (diff > 0 && ExportAllowed) {
                    LogText(QStringLiteral("CopyField1 ") + Ids(f->idField(), r.ID));
                    Upload(*f, r);
                } else if (!RO) {
                    LogText(QStringLiteral("CopyField2 ") + Ids(r.ID, f->idField()));
                    Download(r, *f);
                }
            } else if (int(Taken.size()) > IndexTakenAbove) {
                f->SetIndex(r.Index);
            }
            Stamped.emplace_back(S->Get(S->Add(r.ID, f->idField(), 0, QString(), QString())), f);
            continue;
        }
        TContactField* f = L->FindField(qint32(row->idLocalRecord()));
        if (!f) continue;
        if (r.LastChanged.Value() - row->LastChanged.Value() > ToleranceDays) {
            if (Direction == sdFromVexa || (Direction == sd2Way && f->LastChanged() > r.LastChanged)) {
                LogText(QStringLiteral("CopyField4 ") + Ids(f->idField(), r.ID));
                Upload(*f, r);
            } else {
                LogText(QStringLiteral("CopyField5 ") + Ids(r.ID, f->idField()));
                Download(r, *f);
            }
            row->Changed = true;
            Stamped.emplace_back(row, f);
        } else if (row->LastChanged < f->LastChanged()) {
            if (ExportAllowed) {
                LogText(QStringLiteral("CopyField8 ") + Ids(f->idField(), r.ID));
                Upload(*f, r);
            } else {
                LogText(QStringLiteral("CopyField9 ") + Ids(r.ID, f->idField()));
                Download(r, *f);
            }
            row->Changed = true;
            Stamped.emplace_back(row, f);
        }
    }
}

// Step 6: what only this side has, heads first; with it the parts of
// blocks that came from the cloud without records of their own.
void TContFieldsSyncThread::TRun::OnlyLocal() {
    if (ExportAllowed) {
        const QSet<const TContactField*> known(Order.begin(), Order.end());
        std::vector<TContactField*> parts;
        for (qsizetype i = 0; i < L->EnabledCount(); ++i) {
            TContactField* f = L->Get(i);
            if (!known.contains(f) && f->idField() != NotesField && S->IndexOfSyncInfo(qint64(f->idField()), true) < 0)
                parts.push_back(f);
        }
        std::stable_partition(parts.begin(), parts.end(), [](TContactField* f) { return IsBlockHead(*f); });
        Fresh.insert(Fresh.end(), parts.begin(), parts.end());
    }
    LogText(QStringLiteral("NewItems.Count %1").arg(Fresh.size()));
    for (TContactField* f : Fresh) {
        if (S->IndexOfSyncInfo(qint64(f->idField()), true) >= 0) {
            LogText(QStringLiteral("SkipBound %1").arg(f->idField()));
            continue;
        }
        if (ExportAllowed) {
            auto r = std::make_unique<TCDContField>();
            const qint32 localID = f->idField();
            qint32 wanted = localID < FirstOwnFieldID ? localID : 0;
            qint32 parent = 0;
            if (IsBlockHead(*f)) {
                r->ID = NewRemoteID(wanted);
                parent = r->ID;
            } else if (f->GetFieldType() == ftAddress) {
                const qint32 localHead = f->GetidParent();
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
            if (!Upload(*f, *r)) continue;
            LogText(QStringLiteral("CopyField10 ") + Ids(localID, r->ID));
            // A part made in this run is newer than the load time.
            Stamped.emplace_back(S->Get(S->Add(r->ID, localID, 0, QString(), QString())), f);
            Added.push_back(std::move(r));
        } else if (Deletable(f->idField())) {
            LogText(QStringLiteral("DeleteField2 %1").arg(f->idField()));
            L->DeleteField(f->idField(), true, true);
        }
    }
}

void TContFieldsSyncThread::TRun::UploadTable() {
    if (!TableChanged) return;
    std::vector<const TCDContField*> out;
    for (const auto& r : Rows)
        if (!Removed.contains(r.get())) out.push_back(r.get());
    for (const auto& r : Added) out.push_back(r.get());
    LogText(QStringLiteral("StoreCDFields %1").arg(out.size()));
    W.UploadTableData(W.FWDFileName, WriteContFieldTable(out), false);
}
