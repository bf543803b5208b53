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

#include <QBuffer>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

using namespace CloudSync;

namespace {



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

void TCategoriesSyncThread::ExecuteSync() {
    const QString fileName = CloudLayout::FileName(CloudLayout::ckCategories);
    TThreadParam& profile = ThreadParam();
    const TSyncDirection direction = profile.Direction();
    const bool deleteItems = profile.DeleteItems();
    const bool importAllowed = direction == sd2Way || direction == sdToVexa;
    const bool exportAllowed = direction == sd2Way || direction == sdFromVexa;

    LogText(QStringLiteral("SyncCategories"));
    const TDateTime loadTime = TDateTime::Now();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DownloadTable(fileName, buffer, false);
    std::vector<std::unique_ptr<TWDCategory>> R = ReadCategories(buffer.readAll());
    LogText(QStringLiteral("CDCategories.Count %1").arg(R.size()));

    // The first row of a name wins, and the server keeps at most 100. The
    // empty name of unedited built-in rows is no name: those rows differ by
    // their ids and are all kept.
    bool rChanged = false;
    std::unordered_set<const TWDCategory*> removed;
    std::unordered_set<qint64> usedIDs;
    TItemInfoList I;
    std::unordered_map<qint64, TItemInfo*> byID;
    {
        QSet<QString> names;
        for (const auto& r : R) {
            if ((!r->Name.isEmpty() && names.contains(r->Name)) || I.Count() >= CloudLayout::MaxCategories) {
                removed.insert(r.get());
                rChanged = true;
                continue;
            }
            names.insert(r->Name);
            byID[r->ID] = I.Add(r->ID, r.get());
            usedIDs.insert(r->ID);
        }
    }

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

    auto rec = [](TItemInfo* Info) { return static_cast<TWDCategory*>(Info->Record); };
    std::unordered_set<qint64> excludedLocal;
    std::unordered_map<TSyncInfo*, TCategory*> importedRows;
    for (qsizetype p = S.Count() - 1; p >= 0; --p) {
        TSyncInfo* pair = S.Get(p);
        const auto info = byID.find(pair->idRecord());
        const qsizetype local = L.IndexOfCategory(qint32(pair->idLocalRecord()));
        if (info == byID.end() || !info->second->Record) {
            if (local < 0) {
                S.Delete(p, true);
            } else if (importAllowed) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteCategory1 %1").arg(pair->idLocalRecord()));
                    L.DeleteCategory(qint32(pair->idLocalRecord()), true);
                    S.Delete(p, true);
                } else {
                    excludedLocal.insert(pair->idLocalRecord());
                }
            } else {
                S.Delete(p, true);
            }
        } else if (local < 0) {
            if (exportAllowed) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDCategory1 %1").arg(pair->idRecord()));
                    removed.insert(rec(info->second));
                    rChanged = true;
                    S.Delete(p, true);
                }
                info->second->Record = nullptr;
            } else {
                S.Delete(p, true);
            }
        }
        if (Checkpoint(3)) return;
    }

    std::vector<TCategory*> N;
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TCategory* c = L.Get(i);
        if (excludedLocal.count(c->idCategory())) continue;
        if (S.IndexOfSyncInfo(c->idCategory(), true) < 0) N.push_back(c);
    }
    LogText(QStringLiteral("New local %1").arg(N.size()));

    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDCategory* r = rec(info);
        if (!r || byID[info->ID] != info) continue;
        const qsizetype p = S.IndexOfSyncInfo(info->ID, false);
        if (p < 0) {
            TCategory* match = nullptr;
            size_t at = N.size();
            while (at-- > 0)
                if (CategoryMatches(*r, *N[at])) {
                    match = N[at];
                    break;
                }
            if (!match) {
                if (direction != sdFromVexa) {
                    TCategory* c = L.AddNew();
                    if (r->ID < 100) c->SetidCategory(r->ID);
                    CopyCategoryToLocal(*r, *c);
                    S.Add(info->ID, c->idCategory(), 0, QString(), QString());
                    importedRows[S.Get(S.Count() - 1)] = c;
                    usedIDs.insert(c->idCategory());
                    LogText(QStringLiteral("CopyCategory3 ") + Ids(info->ID, c->idCategory()));
                } else if (deleteItems) {
                    removed.insert(r);
                    rChanged = true;
                    LogText(QStringLiteral("DeleteWDCategory2 %1").arg(info->ID));
                }
            } else {
                bool imported = false;
                if (std::abs(match->LastChanged() - r->LastChanged) > ToleranceDays) {
                    if (match->LastChanged() > r->LastChanged && exportAllowed) {
                        if (CopyCategoryToRemote(*match, *r)) rChanged = true;
                        LogText(QStringLiteral("CopyCategory1 ") + Ids(match->idCategory(), info->ID));
                    } else {
                        CopyCategoryToLocal(*r, *match);
                        imported = true;
                        LogText(QStringLiteral("CopyCategory2 ") + Ids(info->ID, match->idCategory()));
                    }
                }
                S.Add(info->ID, match->idCategory(), 0, QString(), QString());
                if (imported) importedRows[S.Get(S.Count() - 1)] = match;
                N.erase(N.begin() + qsizetype(at));
            }
        } else {
            TSyncInfo* pair = S.Get(p);
            TCategory* c = L.FindCategory(qint32(pair->idLocalRecord()));
            if (c) {
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    if (direction == sdFromVexa || (direction == sd2Way && c->LastChanged() > r->LastChanged)) {
                        if (CopyCategoryToRemote(*c, *r)) rChanged = true;
                        LogText(QStringLiteral("CopyCategory4 ") + Ids(c->idCategory(), info->ID));
                    } else {
                        CopyCategoryToLocal(*r, *c);
                        importedRows[pair] = c;
                        LogText(QStringLiteral("CopyCategory5 ") + Ids(info->ID, c->idCategory()));
                    }
                    pair->Changed = true;
                } else if (c->LastChanged() > pair->LastChanged) {
                    if (exportAllowed) {
                        if (CopyCategoryToRemote(*c, *r)) rChanged = true;
                        LogText(QStringLiteral("CopyCategory8 ") + Ids(c->idCategory(), info->ID));
                    } else {
                        CopyCategoryToLocal(*r, *c);
                        importedRows[pair] = c;
                        LogText(QStringLiteral("CopyCategory9 ") + Ids(info->ID, c->idCategory()));
                    }
                    pair->Changed = true;
                }
            }
        }
        if (Checkpoint(5)) return;
    }

    for (TCategory* c : N) {
        if (direction != sdToVexa) {
            // Built-in ids travel as they are; a user category gets a free
            // random id of at least 100 (drawn again while taken).
            qint64 id = c->idCategory();
            if (id >= 100) {
                do id = qAbs(qint64(RandomIDSource()()));
                while (id < 100 || usedIDs.count(id) > 0);
            }
            usedIDs.insert(id);
            auto r = std::make_unique<TWDCategory>();
            r->ID = qint32(id);
            r->Name = QStringLiteral("\x01"); // differs from any local name: the copy always writes
            CopyCategoryToRemote(*c, *r);
            R.push_back(std::move(r));
            rChanged = true;
            S.Add(id, c->idCategory(), 0, QString(), QString());
            LogText(QStringLiteral("CopyCategory10 ") + Ids(c->idCategory(), id));
        } else if (deleteItems) {
            LogText(QStringLiteral("DeleteCategory2 %1").arg(c->idCategory()));
            L.DeleteCategory(c->idCategory(), true);
        }
        if (Checkpoint(6)) return;
    }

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
        QBuffer out;
        out.setData(WriteCategories(rows));
        out.open(QIODevice::ReadOnly);
        UploadTable(fileName, out, false);
    }
    if (Checkpoint(7)) return;
    for (const auto& [pair, c] : importedRows) pair->SetStoreStamp(std::max(c->LastChanged(), loadTime));
    S.Store(true, false, loadTime);
    LogText(QStringLiteral("SyncCategories OK"));
}

void RegisterCategoriesWorker() {
    TCloudWorkers::Register(cwCategories, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::make_unique<TCategoriesSyncThread>(Manager);
    });
}
