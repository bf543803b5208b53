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
#include "sync/davsync/WorkerSteps.h"

#include <QBuffer>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {

// The first row of a name wins, and the server keeps at most 100. The
// empty name of unedited built-in rows is no name: those rows differ by
// their ids and are all kept. True when a row was left out.
bool KeepCategoryRows(const std::vector<std::unique_ptr<TWDCategory>>& R, std::unordered_set<const TWDCategory*>& Removed,
                      std::unordered_set<qint64>& UsedIDs, TItemInfoList& I,
                      std::unordered_map<qint64, TItemInfo*>& ByID) {
    bool changed = false;
    QSet<QString> names;
    for (const auto& r : R) {
        if ((!r->Name.isEmpty() && names.contains(r->Name)) || I.Count() >= CloudLayout::MaxCategories) {
            Removed.insert(r.get());
            changed = true;
            continue;
        }
        names.insert(r->Name);
        ByID[r->ID] = I.Add(r->ID, r.get());
        UsedIDs.insert(r->ID);
    }
    return changed;
}

} // namespace

bool CategoryMatches(const TWDCategory& Remote, const TCategory& Local) {
    if (Remote.ID < 100) return Local.idCategory() == Remote.ID;
    return Local.idCategory() >= 100 && Remote.Name == Local.GetName();
}

void CopyCategoryToLocal(const TWDCategory& Remote, TCategory& Local) {
    Local.SetName(Remote.Name);
    Local.SetColor(Remote.Color);
}

bool CopyCategoryToRemote(const TCategory& Local, TWDCategory& Remote) {
    if (Remote.Name == Local.GetName() && Remote.Color == Local.Color()) return false;
    Remote.Color = Local.Color();
    Remote.Name = Local.LastChanged() == UnchangedBuiltInDate ? QString() : Local.GetName();
    Remote.LastChanged = Local.LastChanged();
    return true;
}

qsizetype IndexOfRemoteCategoryName(const TItemInfoList& Infos, const QString& Name) {
    for (qsizetype i = Infos.Count() - 1; i >= 0; --i) {
        const auto* r = static_cast<const TWDCategory*>(Infos.Get(i)->Record);
        if (r && r->Name == Name) return i;
    }
    return -1;
}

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

TCategoriesSyncThread::TCategoriesSyncThread(TOwnCloudSyncThread& ThreadManager)
    : TBaseOwnCloudThread(ThreadManager) {}

TCategoriesSyncThread::~TCategoriesSyncThread() {
    Finish();
}

// The reconciliation of the table's rows with the categories, inside the
// run's transaction.
struct TCategoriesSyncThread::TCategoriesPass {
    TCategoriesSyncThread& Thread;
    TSyncDirection Direction;
    bool DeleteItems;
    bool ImportAllowed;
    bool ExportAllowed;
    TSyncInfoList& S;
    TCategoryList& L;
    std::vector<std::unique_ptr<TWDCategory>>& R;
    TItemInfoList& I;
    std::unordered_map<qint64, TItemInfo*>& ByID;
    std::unordered_set<qint64>& UsedIDs;
    std::unordered_set<const TWDCategory*>& Removed;
    bool& RChanged;

    // The pairings whose categories took the table's row, with those categories.
    std::unordered_map<TSyncInfo*, TCategory*> ImportedRows{};
    // Categories whose row went while their deletion does not go down.
    std::unordered_set<qint64> Excluded{};
    // The categories without a pairing, and after the rows those still unmatched.
    std::vector<TCategory*> New{};

    static TWDCategory* Rec(TItemInfo* Info) { return static_cast<TWDCategory*>(Info->Record); }
    // The pairings whose row or category is gone. False: the run stops.
    bool PrunePairs();
    // Each row against its paired category, or matched with a new one.
    bool PairRows();
    // The new categories left go up, or are deleted.
    bool CreateRows();
};

bool TCategoriesSyncThread::TCategoriesPass::PrunePairs() {
    return PruneRowPairs(
        S, ByID, {ImportAllowed, ExportAllowed, DeleteItems}, Excluded,
        [this](qint64 ID) { return L.IndexOfCategory(qint32(ID)) >= 0; },
        [this](qint64 ID) {
            Thread.LogText(QStringLiteral("DeleteCategory1 %1").arg(ID));
            L.DeleteCategory(qint32(ID), true);
        },
        [this](TItemInfo& Info, qint64 ID) {
            Thread.LogText(QStringLiteral("DeleteWDCategory1 %1").arg(ID));
            Removed.insert(Rec(&Info));
            RChanged = true;
        },
        [this] { return Thread.Checkpoint(3); });
}

bool TCategoriesSyncThread::TCategoriesPass::PairRows() {
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TCategory* c = L.Get(i);
        if (Excluded.count(c->idCategory())) continue;
        if (S.IndexOfSyncInfo(c->idCategory(), true) < 0) New.push_back(c);
    }
    Thread.LogText(QStringLiteral("New local %1").arg(New.size()));

    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDCategory* r = Rec(info);
        if (!r || ByID[info->ID] != info) continue;
        const qsizetype p = S.IndexOfSyncInfo(info->ID, false);
        if (p < 0) {
            TCategory* match = nullptr;
            size_t at = New.size();
            while (at-- > 0)
                if (CategoryMatches(*r, *New[at])) {
                    match = New[at];
                    break;
                }
            if (!match) {
                if (Direction != sdFromVexa) {
                    TCategory* c = L.AddNew();
                    if (r->ID < 100) c->SetidCategory(r->ID);
                    CopyCategoryToLocal(*r, *c);
                    S.Add(info->ID, c->idCategory(), 0, QString(), QString());
                    ImportedRows[S.Get(S.Count() - 1)] = c;
                    UsedIDs.insert(c->idCategory());
                    Thread.LogText(QStringLiteral("CopyCategory3 ") + Ids(info->ID, c->idCategory()));
                } else if (DeleteItems) {
                    Removed.insert(r);
                    RChanged = true;
                    Thread.LogText(QStringLiteral("DeleteWDCategory2 %1").arg(info->ID));
                }
            } else {
                bool imported = false;
                if (std::abs(match->LastChanged() - r->LastChanged) > ToleranceDays) {
                    if (match->LastChanged() > r->LastChanged && ExportAllowed) {
                        if (CopyCategoryToRemote(*match, *r)) RChanged = true;
                        Thread.LogText(QStringLiteral("CopyCategory1 ") + Ids(match->idCategory(), info->ID));
                    } else {
                        CopyCategoryToLocal(*r, *match);
                        imported = true;
                        Thread.LogText(QStringLiteral("CopyCategory2 ") + Ids(info->ID, match->idCategory()));
                    }
                }
                S.Add(info->ID, match->idCategory(), 0, QString(), QString());
                if (imported) ImportedRows[S.Get(S.Count() - 1)] = match;
                New.erase(New.begin() + qsizetype(at));
            }
        } else {
            TSyncInfo* pair = S.Get(p);
            TCategory* c = L.FindCategory(qint32(pair->idLocalRecord()));
            if (c) {
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    if (Direction == sdFromVexa || (Direction == sd2Way && c->LastChanged() > r->LastChanged)) {
                        if (CopyCategoryToRemote(*c, *r)) RChanged = true;
                        Thread.LogText(QStringLiteral("CopyCategory4 ") + Ids(c->idCategory(), info->ID));
                    } else {
                        CopyCategoryToLocal(*r, *c);
                        ImportedRows[pair] = c;
                        Thread.LogText(QStringLiteral("CopyCategory5 ") + Ids(info->ID, c->idCategory()));
                    }
                    pair->Changed = true;
                } else if (c->LastChanged() > pair->LastChanged) {
                    if (ExportAllowed) {
                        if (CopyCategoryToRemote(*c, *r)) RChanged = true;
                        Thread.LogText(QStringLiteral("CopyCategory8 ") + Ids(c->idCategory(), info->ID));
                    } else {
                        CopyCategoryToLocal(*r, *c);
                        ImportedRows[pair] = c;
                        Thread.LogText(QStringLiteral("CopyCategory9 ") + Ids(info->ID, c->idCategory()));
                    }
                    pair->Changed = true;
                }
            }
        }
        if (Thread.Checkpoint(5)) return false;
    }
    return true;
}

bool TCategoriesSyncThread::TCategoriesPass::CreateRows() {
    for (TCategory* c : New) {
        if (Direction != sdToVexa) {
            // Built-in ids travel as they are; a user category gets a free
            // random id of at least 100 (drawn again while taken).
            qint64 id = c->idCategory();
            if (id >= 100) {
                do id = qAbs(qint64(Thread.RandomIDSource()()));
                while (id < 100 || UsedIDs.count(id) > 0);
            }
            UsedIDs.insert(id);
            auto r = std::make_unique<TWDCategory>();
            r->ID = qint32(id);
            r->Name = QStringLiteral("\x01"); // differs from any local name: the copy always writes
            CopyCategoryToRemote(*c, *r);
            R.push_back(std::move(r));
            RChanged = true;
            S.Add(id, c->idCategory(), 0, QString(), QString());
            Thread.LogText(QStringLiteral("CopyCategory10 ") + Ids(c->idCategory(), id));
        } else if (DeleteItems) {
            Thread.LogText(QStringLiteral("DeleteCategory2 %1").arg(c->idCategory()));
            L.DeleteCategory(c->idCategory(), true);
        }
        if (Thread.Checkpoint(6)) return false;
    }
    return true;
}

void TCategoriesSyncThread::ExecuteSync() {
    const QString fileName = CloudLayout::FileName(CloudLayout::ckCategories);
    TThreadParam& profile = ThreadParam();
    const TSyncDirection direction = profile.Direction();
    const bool deleteItems = profile.DeleteItems();
    const bool importAllowed = direction == sd2Way || direction == sdToVexa;
    const bool exportAllowed = direction == sd2Way || direction == sdFromVexa;

    LogText(QStringLiteral("SyncCategories"));
    const TDateTime loadTime = TDateTime::Now();
    std::vector<std::unique_ptr<TWDCategory>> R = ReadCategories(DownloadTableData(fileName, false));
    LogText(QStringLiteral("CDCategories.Count %1").arg(R.size()));

    std::unordered_set<const TWDCategory*> removed;
    std::unordered_set<qint64> usedIDs;
    TItemInfoList I;
    std::unordered_map<qint64, TItemInfo*> byID;
    bool rChanged = KeepCategoryRows(R, removed, usedIDs, I, byID);

    FDB = CreateDB();
    TCategoryList L(*FDB);
    L.Load(CategoryTypeBit(ctCategory));
    LogText(QStringLiteral("Categories.Count %1").arg(L.Count()));
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, profile.SyncType()));
    TSyncInfoList& S = *SyncInfo();
    S.Load(idDevice(), CloudLayout::Table(CloudLayout::ckCategories).SubKey);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S.Count()));
    for (qsizetype i = 0; i < L.Count(); ++i) usedIDs.insert(L.Get(i)->idCategory());
    if (Checkpoint(4)) return;

    TWriteTransaction transaction(*FDB);

    TCategoriesPass pass{.Thread = *this,
                         .Direction = direction,
                         .DeleteItems = deleteItems,
                         .ImportAllowed = importAllowed,
                         .ExportAllowed = exportAllowed,
                         .S = S,
                         .L = L,
                         .R = R,
                         .I = I,
                         .ByID = byID,
                         .UsedIDs = usedIDs,
                         .Removed = removed,
                         .RChanged = rChanged};
    if (!pass.PrunePairs() || !pass.PairRows() || !pass.CreateRows()) return;
    std::unordered_map<TSyncInfo*, TCategory*>& importedRows = pass.ImportedRows;

    if (Cancelled()) return;
    L.Store(true);
    // The pairings of what came from the table go in with the categories,
    // so a run broken off after the commit leaves none of them unpaired.
    for (const auto& [pair, c] : importedRows) {
        pair->SetStoreStamp(std::max(c->LastChanged(), loadTime));
        pair->Store();
    }
    importedRows.clear();
    transaction.Commit();
    ThreadManager().CategStoredEvent().Set();
    if (rChanged) {
        std::vector<const TWDCategory*> rows;
        for (const auto& r : R)
            if (!removed.count(r.get())) rows.push_back(r.get());
        LogText(QStringLiteral("StoreCDCategories %1").arg(rows.size()));
        UploadTableData(fileName, WriteCategories(rows), false);
    }
    if (Checkpoint(7)) return;
    S.Store(true, false, loadTime);
    LogText(QStringLiteral("SyncCategories OK"));
}

void RegisterCategoriesWorker() {
    TCloudWorkers::Register(cwCategories, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::make_unique<TCategoriesSyncThread>(Manager);
    });
}
