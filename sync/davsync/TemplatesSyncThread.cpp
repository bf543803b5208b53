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
#include "sync/davsync/WorkerSteps.h"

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

TTemplatesSyncThread::TTemplatesSyncThread(TOwnCloudSyncThread& ThreadManager) : TBaseOwnCloudThread(ThreadManager) {}

TTemplatesSyncThread::~TTemplatesSyncThread() {
    Finish();
}

// The reconciliation of the table's rows with the templates, inside the
// run's transaction.
struct TTemplatesSyncThread::TTemplatesPass {
    TTemplatesSyncThread& Thread;
    TSyncDirection Direction;
    bool DeleteItems;
    bool ImportAllowed;
    bool ExportAllowed;
    TSyncInfoList& S;
    TTemplateList& L;
    std::vector<std::unique_ptr<TWDTemplate>>& R;
    TItemInfoList& I;
    std::unordered_map<qint64, TItemInfo*>& ByID;
    std::unordered_set<qint64>& UsedIDs;
    std::unordered_set<const TWDTemplate*>& Removed;
    bool& RChanged;

    // The pairings whose templates took the table's row, with those templates.
    std::unordered_map<TSyncInfo*, TTemplate*> ImportedRows{};
    // Templates whose row went while their deletion does not go down.
    std::unordered_set<qint64> Excluded{};
    // The templates without a pairing, and after the rows those still unmatched.
    std::vector<TTemplate*> New{};

    static TWDTemplate* Rec(TItemInfo* Info) { return static_cast<TWDTemplate*>(Info->Record); }
    // The pairings whose row or template is gone. False: the run stops.
    bool PrunePairs();
    // Each row against its paired template, or matched with a new one.
    bool PairRows();
    // The new templates left go up, or are deleted.
    bool CreateRows();
};

bool TTemplatesSyncThread::TTemplatesPass::PrunePairs() {
    return PruneRowPairs(
        S, ByID, {ImportAllowed, ExportAllowed, DeleteItems}, Excluded,
        [this](qint64 ID) { return L.FindTemplate(qint32(ID)) != nullptr; },
        [this](qint64 ID) {
            Thread.LogText(QStringLiteral("DeleteTemplate1 %1").arg(ID));
            L.DeleteTemplate(qint32(ID), true);
        },
        [this](TItemInfo& Info, qint64 ID) {
            Thread.LogText(QStringLiteral("DeleteWDTemplate1 %1").arg(ID));
            Removed.insert(Rec(&Info));
            RChanged = true;
        },
        [this] { return Thread.Checkpoint(3); });
}

bool TTemplatesSyncThread::TTemplatesPass::PairRows() {
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TTemplate* t = L.Get(i);
        if (Excluded.count(t->idTemplate())) continue;
        if (S.IndexOfSyncInfo(t->idTemplate(), true) < 0) New.push_back(t);
    }
    Thread.LogText(QStringLiteral("New local %1").arg(New.size()));

    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDTemplate* r = Rec(info);
        if (!r || ByID[info->ID] != info) continue;
        const qsizetype p = S.IndexOfSyncInfo(info->ID, false);
        if (p < 0) {
            TTemplate* match = nullptr;
            size_t at = New.size();
            while (at-- > 0)
                if (New[at]->Name() == r->Name) {
                    match = New[at];
                    break;
                }
            if (!match) {
                if (Direction != sdFromVexa) {
                    TTemplate* t = L.AddNew();
                    CopyTemplateToLocal(*r, *t);
                    S.Add(info->ID, t->idTemplate(), 0, QString(), QString());
                    ImportedRows[S.Get(S.Count() - 1)] = t;
                    Thread.LogText(QStringLiteral("CopyTemplate1 ") + Ids(info->ID, t->idTemplate()));
                } else if (DeleteItems) {
                    Thread.LogText(QStringLiteral("DeleteWDTemplate2 %1").arg(info->ID));
                    Removed.insert(r);
                    RChanged = true;
                }
            } else {
                bool imported = false;
                if (std::abs(match->LastChanged() - r->LastChanged) > ToleranceDays) {
                    if (Direction == sdFromVexa || (Direction == sd2Way && match->LastChanged() > r->LastChanged)) {
                        CopyTemplateToRemote(*match, *r);
                        RChanged = true;
                        Thread.LogText(QStringLiteral("CopyTemplate01 ") + Ids(match->idTemplate(), info->ID));
                    } else {
                        CopyTemplateToLocal(*r, *match);
                        imported = true;
                        Thread.LogText(QStringLiteral("CopyTemplate02 ") + Ids(info->ID, match->idTemplate()));
                    }
                } else {
                    Thread.LogText(QStringLiteral("Add0 ") + Ids(match->idTemplate(), info->ID));
                }
                S.Add(info->ID, match->idTemplate(), 0, QString(), QString());
                if (imported) ImportedRows[S.Get(S.Count() - 1)] = match;
                New.erase(New.begin() + qsizetype(at));
            }
        } else {
            TSyncInfo* pair = S.Get(p);
            if (TTemplate* t = L.FindTemplate(qint32(pair->idLocalRecord()))) {
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    if (Direction == sdFromVexa || (Direction == sd2Way && t->LastChanged() > r->LastChanged)) {
                        CopyTemplateToRemote(*t, *r);
                        RChanged = true;
                        Thread.LogText(QStringLiteral("CopyTemplate2 ") + Ids(t->idTemplate(), info->ID));
                    } else {
                        CopyTemplateToLocal(*r, *t);
                        ImportedRows[pair] = t;
                        Thread.LogText(QStringLiteral("CopyTemplate3 ") + Ids(info->ID, t->idTemplate()));
                    }
                    pair->Changed = true;
                } else if (t->LastChanged() > pair->LastChanged) {
                    if (ExportAllowed) {
                        CopyTemplateToRemote(*t, *r);
                        RChanged = true;
                        Thread.LogText(QStringLiteral("CopyTemplate6 ") + Ids(t->idTemplate(), info->ID));
                    } else {
                        CopyTemplateToLocal(*r, *t);
                        ImportedRows[pair] = t;
                        Thread.LogText(QStringLiteral("CopyTemplate7 ") + Ids(info->ID, t->idTemplate()));
                    }
                    pair->Changed = true;
                }
            }
        }
        if (Thread.Checkpoint(5)) return false;
    }
    return true;
}

bool TTemplatesSyncThread::TTemplatesPass::CreateRows() {
    for (TTemplate* t : New) {
        if (Direction != sdToVexa) {
            qint64 id;
            do id = RandomIDFrom(1);
            while (UsedIDs.count(id) > 0);
            UsedIDs.insert(id);
            auto r = std::make_unique<TWDTemplate>();
            r->ID = qint32(id);
            CopyTemplateToRemote(*t, *r);
            R.push_back(std::move(r));
            RChanged = true;
            S.Add(id, t->idTemplate(), 0, QString(), QString());
            Thread.LogText(QStringLiteral("CopyTemplate8 ") + Ids(t->idTemplate(), id));
        } else if (DeleteItems) {
            Thread.LogText(QStringLiteral("DeleteTemplate2 %1").arg(t->idTemplate()));
            L.DeleteTemplate(t->idTemplate(), true);
        }
        if (Thread.Checkpoint(6)) return false;
    }
    return true;
}

void TTemplatesSyncThread::ExecuteSync() {
    TThreadParam& profile = ThreadParam();
    const TSyncDirection direction = profile.Direction();
    const bool deleteItems = profile.DeleteItems();
    const bool importAllowed = direction == sd2Way || direction == sdToVexa;
    const bool exportAllowed = direction == sd2Way || direction == sdFromVexa;
    const QString tableName = CloudLayout::FileName(CloudLayout::ckTemplates);

    LogText(QStringLiteral("SyncTemplates"));
    const TDateTime loadTime = TDateTime::Now();
    std::vector<std::unique_ptr<TWDTemplate>> R = ReadTemplates(DownloadTableData(tableName, false));
    TItemInfoList I;
    std::unordered_map<qint64, TItemInfo*> byID;
    std::unordered_set<qint64> usedIDs;
    for (const auto& r : R) {
        byID[r->ID] = I.Add(r->ID, r.get());
        usedIDs.insert(r->ID);
    }
    LogText(QStringLiteral("WDTemplates.Count %1").arg(R.size()));

    FDB = CreateDB();
    CloseWhenDone(*FDB);
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, profile.SyncType()));
    TSyncInfoList& S = *SyncInfo();
    TTemplateList L(*FDB);
    L.LoadAll();
    // The stamps as read: a template edited in the program while the run
    // holds the other side's change keeps the edit.
    QHash<qint32, TDateTime> readStamps;
    for (qsizetype i = 0; i < L.Count(); ++i) readStamps.insert(L.Get(i)->idTemplate(), L.Get(i)->LastChanged());
    LogText(QStringLiteral("Templates.Count %1").arg(L.Count()));
    S.Load(idDevice(), CloudLayout::Table(CloudLayout::ckTemplates).SubKey);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S.Count()));
    if (Checkpoint(3) || (R.empty() && L.Count() == 0)) return;

    TWriteTransaction transaction(*FDB);

    bool rChanged = false;
    std::unordered_set<const TWDTemplate*> removed;
    TTemplatesPass pass{.Thread = *this,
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
    std::unordered_map<TSyncInfo*, TTemplate*>& importedRows = pass.ImportedRows;

    if (Cancelled()) return;
    LogText(QStringLiteral("TemplatesStore"));
    QSet<qint32> edited;
    for (qsizetype i = 0; i < L.Count(); ++i) {
        const TTemplate* t = L.Get(i);
        const auto read = readStamps.constFind(t->idTemplate());
        if (!t->Modified() || read == readStamps.constEnd()) continue;
        TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select LastChanged from TemplateView where idTemplate=:P0"));
        q.Params()[0].SetAsInteger(t->idTemplate());
        q.ExecQuery();
        // Compared as stored, to the millisecond; a row gone was deleted meanwhile.
        const bool same = !q.Eof() && std::llround(q.Fields(0).AsDateTime().Value() * 86400000.0) ==
                                          std::llround(read->Value() * 86400000.0);
        q.Close();
        if (!same) edited.insert(t->idTemplate());
    }
    for (auto it = importedRows.begin(); it != importedRows.end();) {
        if (!edited.contains(it->second->idTemplate())) {
            ++it;
            continue;
        }
        LogText(QStringLiteral("TemplateEditedMeanwhile %1").arg(it->second->idTemplate()));
        TLoadedStamps::KeepPairOfEdited(S, *it->first);
        it = importedRows.erase(it);
    }
    for (qsizetype i = 0; i < L.Count(); ++i)
        if (L.Get(i)->Modified() && !edited.contains(L.Get(i)->idTemplate())) L.Get(i)->Store(true);
    transaction.Commit();
    if (rChanged) {
        std::vector<const TWDTemplate*> rows;
        for (const auto& r : R)
            if (!removed.count(r.get())) rows.push_back(r.get());
        LogText(QStringLiteral("StoreWDTemplates %1").arg(rows.size()));
        UploadTableData(tableName, WriteTemplates(rows), false);
    }
    if (Cancelled()) return;
    for (const auto& [pair, t] : importedRows) pair->SetStoreStamp(std::max(t->LastChanged(), loadTime));
    S.Store(true, false, loadTime);
    LogText(QStringLiteral("SyncTemplates OK"));
}

void RegisterTemplatesWorker() {
    TCloudWorkers::Register(cwTemplates, [](TOwnCloudSyncThread& Manager, TSyncEvent*) {
        return std::make_unique<TTemplatesSyncThread>(Manager);
    });
}
