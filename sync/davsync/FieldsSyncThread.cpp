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

void TFieldsSyncThread::ExecuteSync() {
    TThreadParam& p = ThreadParam();
    const TSyncDirection direction = p.Direction();
    const bool deleteItems = p.DeleteItems();
    auto signal = [this] {
        if (FItemsStoredEvent) FItemsStoredEvent->Set();
    };
    // The field table from the server.
    LogText(QStringLiteral("SyncFields"));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DownloadTable(FWDFileName, buffer, false);
    std::vector<std::unique_ptr<TWDField>> rows = ReadFieldTable(buffer.data());
    LogText(QStringLiteral("WDFields.Count %1").arg(rows.size()));
    bool tableChanged = false;
    QSet<const TWDField*> removed;
    std::unordered_map<qint64, TWDField*> rowByID;
    QSet<qint64> usedIDs;
    for (const auto& r : rows) {
        rowByID[r->ID] = r.get();
        usedIDs.insert(r->ID);
    }
    // The local definitions and their pairings, loaded at one moment.
    const TDateTime loadTime = TDateTime::Now();
    FDB = CreateDB();
    const bool RO = FDB->ContFieldReadOnly();
    if (FItemType == itPassEntry)
        FFields = std::make_unique<TPassEntryFieldList>(*FDB);
    else
        FFields = std::make_unique<TTaskFieldList>(*FDB, FItemType);
    TBaseFieldList& L = *FFields;
    auto S = std::make_unique<TSyncInfoList>(*FDB, p.SyncType());
    S->Load(idDevice(), FidDatabase);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S->Count()));
    LogText(QStringLiteral("Fields.Count %1").arg(L.EnabledCount()));
    for (qsizetype i = 0; i < L.Count(); ++i) usedIDs.insert(L.Get(i)->idField());
    // Nothing on either side: nothing to do.
    if (Cancelled()) return;
    if (rows.empty() && L.EnabledCount() == 0) {
        SetSyncInfo(std::move(S));
        signal();
        return;
    }
    auto enabled = [&](qint64 id) -> TBaseField* {
        const qsizetype i = L.IndexOfField(qint32(id), true);
        return i < 0 ? nullptr : L.Get(i);
    };
    auto newID = [&](qint32 Wanted) {
        if (Wanted > 0 && Wanted < FirstOwnFieldID) return Wanted;
        qint32 id;
        do id = RandomIDFrom(FirstOwnFieldID);
        while (usedIDs.contains(id));
        usedIDs.insert(id);
        return id;
    };
    // The pairings first: gone on one side.
    TWriteTransaction transaction(*FDB);
    QSet<const TSyncInfo*> dropped;
    QSet<qint32> droppedLocal;
    for (qsizetype i = S->Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S->Get(i);
        auto ri = rowByID.find(row->idRecord());
        TWDField* w = ri == rowByID.end() || removed.contains(ri->second) ? nullptr : ri->second;
        TBaseField* f = enabled(row->idLocalRecord());
        if (!w && !f) {
            S->Delete(i, true);
        } else if (!w) {
            if (direction == sdFromVexa) {
                S->Delete(i, true);
            } else if (!deleteItems || RO) {
                dropped.insert(row);
                droppedLocal.insert(f->idField());
            } else {
                LogText(QStringLiteral("DeleteField1 %1").arg(f->idField()));
                L.DeleteField(f->idField(), true, true);
                S->Delete(i, true);
            }
        } else if (!f) {
            if (direction == sdToVexa) {
                S->Delete(i, true);
            } else {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDField1 %1").arg(w->ID));
                    removed.insert(w);
                    tableChanged = true;
                    S->Delete(i, true);
                } else {
                    dropped.insert(row);
                    removed.insert(w); // leaves this run's remote list only
                }
            }
        }
    }
    // Local definitions without a pairing.
    std::vector<TBaseField*> fresh;
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TBaseField* f = L.Get(i);
        if (f->Enabled() <= 0 || droppedLocal.contains(f->idField())) continue;
        if (S->IndexOfSyncInfo(f->idField(), true) < 0) fresh.push_back(f);
    }
    LogText(QStringLiteral("NewItems.Count %1").arg(fresh.size()));
    // Rows the table's deletions in this run removed for good.
    QSet<const TWDField*> deletedRows;
    for (const auto& r : rows)
        if (removed.contains(r.get()) && tableChanged) deletedRows.insert(r.get());
    std::vector<std::pair<TSyncInfo*, TBaseField*>> imported;
    // The server's definitions: paired, matched or new here.
    for (const auto& rp : rows) {
        TWDField& w = *rp;
        if (removed.contains(&w)) continue;
        const qsizetype rowIndex = S->IndexOfSyncInfo(w.ID, false);
        TSyncInfo* row = rowIndex < 0 ? nullptr : S->Get(rowIndex);
        if (row && dropped.contains(row)) continue;
        if (!row) {
            auto it = std::find_if(fresh.rbegin(), fresh.rend(), [&](TBaseField* f) { return FieldMatches(w, *f); });
            if (it == fresh.rend()) {
                if (direction != sdFromVexa) {
                    if (RO) continue;
                    const qint32 id = newID(w.ID);
                    const qsizetype at = L.AddField(QString(), id);
                    if (at < 0) continue;
                    TBaseField* f = L.Get(at);
                    LogText(QStringLiteral("CopyField1 %1  %2").arg(w.ID).arg(f->idField()));
                    CopyFieldToLocal(w, *f);
                    imported.push_back({S->Get(S->Add(w.ID, f->idField(), 0, QString(), QString())), f});
                } else if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDField2 %1").arg(w.ID));
                    removed.insert(&w);
                    deletedRows.insert(&w);
                    tableChanged = true;
                }
            } else {
                TBaseField* f = *it;
                fresh.erase(std::next(it).base());
                const double diff = f->LastChanged().Value() - w.LastChanged.Value();
                if (std::fabs(diff) > FieldTolerance) {
                    if (direction == sdFromVexa || (direction == sd2Way && diff > 0)) {
                        LogText(QStringLiteral("CopyField01 %1  %2").arg(f->idField()).arg(w.ID));
                        CopyFieldToRemote(*f, w);
                        tableChanged = true;
                    } else if (!RO) {
                        LogText(QStringLiteral("CopyField02 %1  %2").arg(w.ID).arg(f->idField()));
                        CopyFieldToLocal(w, *f);
                    }
                } else {
                    LogText(QStringLiteral("Add0 %1  %2").arg(f->idField()).arg(w.ID));
                }
                imported.push_back({S->Get(S->Add(w.ID, f->idField(), 0, QString(), QString())), f});
            }
        } else {
            TBaseField* f = enabled(row->idLocalRecord());
            if (!f) continue;
            if (w.LastChanged.Value() - row->LastChanged.Value() > FieldTolerance) {
                if (direction == sdFromVexa || (direction == sd2Way && f->LastChanged() > w.LastChanged)) {
                    LogText(QStringLiteral("CopyField2 %1  %2").arg(f->idField()).arg(w.ID));
                    CopyFieldToRemote(*f, w);
                    tableChanged = true;
                } else if (!RO) {
                    LogText(QStringLiteral("CopyField3 %1  %2").arg(w.ID).arg(f->idField()));
                    CopyFieldToLocal(w, *f);
                    imported.push_back({row, f});
                }
                row->Changed = true;
            } else if (row->LastChanged < f->LastChanged()) {
                if (direction != sdToVexa) {
                    LogText(QStringLiteral("CopyField6 %1  %2").arg(f->idField()).arg(w.ID));
                    CopyFieldToRemote(*f, w);
                    tableChanged = true;
                } else if (!RO) {
                    LogText(QStringLiteral("CopyField7 %1  %2").arg(w.ID).arg(f->idField()));
                    CopyFieldToLocal(w, *f);
                    imported.push_back({row, f});
                }
                row->Changed = true;
            }
        }
    }
    // What only this side has goes to the server.
    LogText(QStringLiteral("NewItems.Count %1").arg(fresh.size()));
    for (TBaseField* f : fresh) {
        if (direction != sdToVexa) {
            auto w = std::make_unique<TWDField>();
            w->ID = newID(f->idField());
            LogText(QStringLiteral("CopyField8 %1  %2").arg(f->idField()).arg(w->ID));
            CopyFieldToRemote(*f, *w);
            S->Add(w->ID, f->idField(), 0, QString(), QString());
            rows.push_back(std::move(w));
            tableChanged = true;
        } else if (deleteItems && !RO) {
            LogText(QStringLiteral("DeleteField2 %1").arg(f->idField()));
            L.DeleteField(f->idField(), true, true);
        }
    }
    // The local definitions stored.
    if (Cancelled()) return;
    L.Store(true);
    transaction.Commit();
    SetSyncInfo(std::move(S));
    signal();
    if (tableChanged) {
        std::vector<const TWDField*> out;
        for (const auto& r : rows)
            if (!deletedRows.contains(r.get())) out.push_back(r.get());
        LogText(QStringLiteral("StoreWDFields %1").arg(out.size()));
        QBuffer data;
        data.setData(WriteFieldTable(out));
        data.open(QIODevice::ReadOnly);
        UploadTable(FWDFileName, data, false);
    }
    // The pairings stamped and stored, the table written back.
    if (Cancelled()) return;
    for (const auto& [row, f] : imported) row->SetStoreStamp(std::max(f->LastChanged(), loadTime));
    SyncInfo()->Store(true, false, loadTime);
    LogText(QStringLiteral("SyncFields OK"));
}
