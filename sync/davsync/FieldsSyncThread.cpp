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
#include "sync/davsync/WorkerSteps.h"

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

// One run of the worker, along the steps of its reconciliation.
struct TFieldsSyncThread::TRun : TRunSteps {
    TFieldsSyncThread& W;
    const TSyncDirection Direction;
    const bool DeleteItems;

    // The field table from the server.
    std::vector<std::unique_ptr<TWDField>> Rows;
    bool TableChanged = false;
    QSet<const TWDField*> Removed;
    std::unordered_map<qint64, TWDField*> RowByID;
    QSet<qint64> UsedIDs;
    // Rows the table's deletions in this run removed for good.
    QSet<const TWDField*> DeletedRows;

    // The local definitions and their pairings, loaded at one moment.
    TDateTime LoadTime;
    bool RO = false;
    TBaseFieldList* L = nullptr;
    std::unique_ptr<TSyncInfoList> S;
    QSet<const TSyncInfo*> Dropped;
    QSet<qint32> DroppedLocal;
    std::vector<TBaseField*> Fresh;
    std::vector<std::pair<TSyncInfo*, TBaseField*>> Imported;

    explicit TRun(TFieldsSyncThread& Worker)
        : TRunSteps(Worker), W(Worker), Direction(Worker.ThreadParam().Direction()),
          DeleteItems(Worker.ThreadParam().DeleteItems()) {}

    void ReadTable();
    void LoadLocal();
    TBaseField* Enabled(qint64 id) const {
        const qsizetype i = L->IndexOfField(qint32(id), true);
        return i < 0 ? nullptr : L->Get(i);
    }
    qint32 NewID(qint32 Wanted);
    void PairingsGoneOnOneSide();
    void ServerDefinitions();
    void OnlyLocal();
    void UploadTable();
};

void TFieldsSyncThread::ExecuteSync() {
    TRun run(*this);
    auto signal = [this] {
        if (FItemsStoredEvent) FItemsStoredEvent->Set();
    };
    run.ReadTable();
    run.LoadLocal();
    if (Cancelled()) return;
    // Nothing on either side: nothing to do.
    if (run.Rows.empty() && run.L->EnabledCount() == 0) {
        SetSyncInfo(std::move(run.S));
        signal();
        return;
    }
    TWriteTransaction transaction(*FDB);
    run.PairingsGoneOnOneSide();
    run.ServerDefinitions();
    run.OnlyLocal();
    // The local definitions stored.
    if (Cancelled()) return;
    run.L->Store(true);
    transaction.Commit();
    SetSyncInfo(std::move(run.S));
    signal();
    run.UploadTable();
    // The pairings stamped and stored, the table written back.
    if (Cancelled()) return;
    StampPairings(run.Imported, run.LoadTime, false);
    SyncInfo()->Store(true, false, run.LoadTime);
    LogText(QStringLiteral("SyncFields OK"));
}

void TFieldsSyncThread::TRun::ReadTable() {
    LogText(QStringLiteral("SyncFields"));
    Rows = ReadFieldTable(W.DownloadTableData(W.FWDFileName, false));
    LogText(QStringLiteral("WDFields.Count %1").arg(Rows.size()));
    for (const auto& r : Rows) {
        RowByID[r->ID] = r.get();
        UsedIDs.insert(r->ID);
    }
}

void TFieldsSyncThread::TRun::LoadLocal() {
    LoadTime = TDateTime::Now();
    W.FDB = W.CreateDB();
    RO = W.FDB->ContFieldReadOnly();
    if (W.FItemType == itPassEntry)
        W.FFields = std::make_unique<TPassEntryFieldList>(*W.FDB);
    else
        W.FFields = std::make_unique<TTaskFieldList>(*W.FDB, W.FItemType);
    L = W.FFields.get();
    S = std::make_unique<TSyncInfoList>(*W.FDB, W.ThreadParam().SyncType());
    S->Load(W.idDevice(), W.FidDatabase);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S->Count()));
    LogText(QStringLiteral("Fields.Count %1").arg(L->EnabledCount()));
    for (qsizetype i = 0; i < L->Count(); ++i) UsedIDs.insert(L->Get(i)->idField());
}

qint32 TFieldsSyncThread::TRun::NewID(qint32 Wanted) {
    if (Wanted > 0 && Wanted < FirstOwnFieldID) return Wanted;
    qint32 id;
    do id = RandomIDFrom(FirstOwnFieldID);
    while (UsedIDs.contains(id));
    UsedIDs.insert(id);
    return id;
}

// The pairings first: gone on one side. Then the local definitions without a pairing.
void TFieldsSyncThread::TRun::PairingsGoneOnOneSide() {
    for (qsizetype i = S->Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S->Get(i);
        auto ri = RowByID.find(row->idRecord());
        TWDField* w = ri == RowByID.end() || Removed.contains(ri->second) ? nullptr : ri->second;
        TBaseField* f = Enabled(row->idLocalRecord());
        if (!w && !f) {
            S->Delete(i, true);
        } else if (!w) {
            if (Direction == sdFromVexa) {
                S->Delete(i, true);
            } else if (!DeleteItems || RO) {
                Dropped.insert(row);
                DroppedLocal.insert(f->idField());
            } else {
                LogText(QStringLiteral("DeleteField1 %1").arg(f->idField()));
                L->DeleteField(f->idField(), true, true);
                S->Delete(i, true);
            }
        } else if (!f) {
            if (Direction == sdToVexa) {
                S->Delete(i, true);
            } else {
                if (DeleteItems) {
                    LogText(QStringLiteral("DeleteWDField1 %1").arg(w->ID));
                    Removed.insert(w);
                    TableChanged = true;
                    S->Delete(i, true);
                } else {
                    Dropped.insert(row);
                    Removed.insert(w); // leaves this run's remote list only
                }
            }
        }
    }
    for (qsizetype i = 0; i < L->Count(); ++i) {
        TBaseField* f = L->Get(i);
        if (f->Enabled() <= 0 || DroppedLocal.contains(f->idField())) continue;
        if (S->IndexOfSyncInfo(f->idField(), true) < 0) Fresh.push_back(f);
    }
    LogText(QStringLiteral("NewItems.Count %1").arg(Fresh.size()));
    for (const auto& r : Rows)
        if (Removed.contains(r.get()) && TableChanged) DeletedRows.insert(r.get());
}

// The server's definitions: paired, matched or new here.
void TFieldsSyncThread::TRun::ServerDefinitions() {
    for (const auto& rp : Rows) {
        TWDField& w = *rp;
        if (Removed.contains(&w)) continue;
        const qsizetype rowIndex = S->IndexOfSyncInfo(w.ID, false);
        TSyncInfo* row = rowIndex < 0 ? nullptr : S->Get(rowIndex);
        if (row && Dropped.contains(row)) continue;
        if (!row) {
            auto it = std::find_if(Fresh.rbegin(), Fresh.rend(), [&](TBaseField* f) { return FieldMatches(w, *f); });
            if (it == Fresh.rend()) {
                if (Direction != sdFromVexa) {
                    if (RO) continue;
                    const qint32 id = NewID(w.ID);
                    const qsizetype at = L->AddField(QString(), id);
                    if (at < 0) continue;
                    TBaseField* f = L->Get(at);
                    LogText(QStringLiteral("CopyField1 %1  %2").arg(w.ID).arg(f->idField()));
                    CopyFieldToLocal(w, *f);
                    Imported.push_back({S->Get(S->Add(w.ID, f->idField(), 0, QString(), QString())), f});
                } else if (DeleteItems) {
                    LogText(QStringLiteral("DeleteWDField2 %1").arg(w.ID));
                    Removed.insert(&w);
                    DeletedRows.insert(&w);
                    TableChanged = true;
                }
            } else {
                TBaseField* f = *it;
                Fresh.erase(std::next(it).base());
                const double diff = f->LastChanged().Value() - w.LastChanged.Value();
                if (std::fabs(diff) > FieldTolerance) {
                    if (Direction == sdFromVexa || (Direction == sd2Way && diff > 0)) {
                        LogText(QStringLiteral("CopyField01 %1  %2").arg(f->idField()).arg(w.ID));
                        CopyFieldToRemote(*f, w);
                        TableChanged = true;
                    } else if (!RO) {
                        LogText(QStringLiteral("CopyField02 %1  %2").arg(w.ID).arg(f->idField()));
                        CopyFieldToLocal(w, *f);
                    }
                } else {
                    LogText(QStringLiteral("Add0 %1  %2").arg(f->idField()).arg(w.ID));
                }
                Imported.push_back({S->Get(S->Add(w.ID, f->idField(), 0, QString(), QString())), f});
            }
        } else {
            TBaseField* f = Enabled(row->idLocalRecord());
            if (!f) continue;
            if (w.LastChanged.Value() - row->LastChanged.Value() > FieldTolerance) {
                if (Direction == sdFromVexa || (Direction == sd2Way && f->LastChanged() > w.LastChanged)) {
                    LogText(QStringLiteral("CopyField2 %1  %2").arg(f->idField()).arg(w.ID));
                    CopyFieldToRemote(*f, w);
                    TableChanged = true;
                } else if (!RO) {
                    LogText(QStringLiteral("CopyField3 %1  %2").arg(w.ID).arg(f->idField()));
                    CopyFieldToLocal(w, *f);
                    Imported.push_back({row, f});
                }
                row->Changed = true;
            } else if (row->LastChanged < f->LastChanged()) {
                if (Direction != sdToVexa) {
                    LogText(QStringLiteral("CopyField6 %1  %2").arg(f->idField()).arg(w.ID));
                    CopyFieldToRemote(*f, w);
                    TableChanged = true;
                } else if (!RO) {
                    LogText(QStringLiteral("CopyField7 %1  %2").arg(w.ID).arg(f->idField()));
                    CopyFieldToLocal(w, *f);
                    Imported.push_back({row, f});
                }
                row->Changed = true;
            }
        }
    }
}

// What only this side has goes to the server.
void TFieldsSyncThread::TRun::OnlyLocal() {
    LogText(QStringLiteral("NewItems.Count %1").arg(Fresh.size()));
    for (TBaseField* f : Fresh) {
        if (Direction != sdToVexa) {
            auto w = std::make_unique<TWDField>();
            w->ID = NewID(f->idField());
            LogText(QStringLiteral("CopyField8 %1  %2").arg(f->idField()).arg(w->ID));
            CopyFieldToRemote(*f, *w);
            S->Add(w->ID, f->idField(), 0, QString(), QString());
            Rows.push_back(std::move(w));
            TableChanged = true;
        } else if (DeleteItems && !RO) {
            LogText(QStringLiteral("DeleteField2 %1").arg(f->idField()));
            L->DeleteField(f->idField(), true, true);
        }
    }
}

void TFieldsSyncThread::TRun::UploadTable() {
    if (!TableChanged) return;
    std::vector<const TWDField*> out;
    for (const auto& r : Rows)
        if (!DeletedRows.contains(r.get())) out.push_back(r.get());
    LogText(QStringLiteral("StoreWDFields %1").arg(out.size()));
    W.UploadTableData(W.FWDFileName, WriteFieldTable(out), false);
}
