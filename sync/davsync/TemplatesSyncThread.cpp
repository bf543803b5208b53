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

void TTemplatesSyncThread::ExecuteSync() {
    TThreadParam& profile = ThreadParam();
    const TSyncDirection direction = profile.Direction();
    const bool deleteItems = profile.DeleteItems();
    const bool importAllowed = direction == sd2Way || direction == sdToVexa;
    const bool exportAllowed = direction == sd2Way || direction == sdFromVexa;
    const QString tableName = CloudLayout::FileName(CloudLayout::ckTemplates);

    LogText(QStringLiteral("SyncTemplates"));
    const TDateTime loadTime = TDateTime::Now();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DownloadTable(tableName, buffer, false);
    std::vector<std::unique_ptr<TWDTemplate>> R = ReadTemplates(buffer.readAll());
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
    auto rec = [](TItemInfo* Info) { return static_cast<TWDTemplate*>(Info->Record); };
    std::unordered_set<qint64> excluded;
    std::unordered_map<TSyncInfo*, TTemplate*> importedRows;
    for (qsizetype p = S.Count() - 1; p >= 0; --p) {
        TSyncInfo* pair = S.Get(p);
        const auto info = byID.find(pair->idRecord());
        TTemplate* local = L.FindTemplate(qint32(pair->idLocalRecord()));
        if (info == byID.end() || !info->second->Record) {
            if (!local) {
                S.Delete(p, true);
            } else if (importAllowed) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteTemplate1 %1").arg(pair->idLocalRecord()));
                    L.DeleteTemplate(qint32(pair->idLocalRecord()), true);
                    S.Delete(p, true);
                } else {
                    excluded.insert(pair->idLocalRecord());
                }
            } else {
                S.Delete(p, true);
            }
        } else if (!local) {
            if (exportAllowed) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDTemplate1 %1").arg(pair->idRecord()));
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

    std::vector<TTemplate*> N;
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TTemplate* t = L.Get(i);
        if (excluded.count(t->idTemplate())) continue;
        if (S.IndexOfSyncInfo(t->idTemplate(), true) < 0) N.push_back(t);
    }
    LogText(QStringLiteral("New local %1").arg(N.size()));

    for (qsizetype k = 0; k < I.Count(); ++k) {
        TItemInfo* info = I.Get(k);
        TWDTemplate* r = rec(info);
        if (!r || byID[info->ID] != info) continue;
        const qsizetype p = S.IndexOfSyncInfo(info->ID, false);
        if (p < 0) {
            TTemplate* match = nullptr;
            size_t at = N.size();
            while (at-- > 0)
                if (N[at]->Name() == r->Name) {
                    match = N[at];
                    break;
                }
            if (!match) {
                if (direction != sdFromVexa) {
                    TTemplate* t = L.AddNew();
                    CopyTemplateToLocal(*r, *t);
                    S.Add(info->ID, t->idTemplate(), 0, QString(), QString());
                    importedRows[S.Get(S.Count() - 1)] = t;
                    LogText(QStringLiteral("CopyTemplate1 ") + Ids(info->ID, t->idTemplate()));
                } else if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDTemplate2 %1").arg(info->ID));
                    removed.insert(r);
                    rChanged = true;
                }
            } else {
                bool imported = false;
                if (std::abs(match->LastChanged() - r->LastChanged) > ToleranceDays) {
                    if (direction == sdFromVexa || (direction == sd2Way && match->LastChanged() > r->LastChanged)) {
                        CopyTemplateToRemote(*match, *r);
                        rChanged = true;
                        LogText(QStringLiteral("CopyTemplate01 ") + Ids(match->idTemplate(), info->ID));
                    } else {
                        CopyTemplateToLocal(*r, *match);
                        imported = true;
                        LogText(QStringLiteral("CopyTemplate02 ") + Ids(info->ID, match->idTemplate()));
                    }
                } else {
                    LogText(QStringLiteral("Add0 ") + Ids(match->idTemplate(), info->ID));
                }
                S.Add(info->ID, match->idTemplate(), 0, QString(), QString());
                if (imported) importedRows[S.Get(S.Count() - 1)] = match;
                N.erase(N.begin() + qsizetype(at));
            }
        } else {
            TSyncInfo* pair = S.Get(p);
            if (TTemplate* t = L.FindTemplate(qint32(pair->idLocalRecord()))) {
                if (r->LastChanged > pair->LastChanged + ToleranceDays) {
                    if (direction == sdFromVexa || (direction == sd2Way && t->LastChanged() > r->LastChanged)) {
                        CopyTemplateToRemote(*t, *r);
                        rChanged = true;
                        LogText(QStringLiteral("CopyTemplate2 ") + Ids(t->idTemplate(), info->ID));
                    } else {
                        CopyTemplateToLocal(*r, *t);
                        importedRows[pair] = t;
                        LogText(QStringLiteral("CopyTemplate3 ") + Ids(info->ID, t->idTemplate()));
                    }
                    pair->Changed = true;
                } else if (t->LastChanged() > pair->LastChanged) {
                    if (exportAllowed) {
                        CopyTemplateToRemote(*t, *r);
                        rChanged = true;
                        LogText(QStringLiteral("CopyTemplate6 ") + Ids(t->idTemplate(), info->ID));
                    } else {
                        CopyTemplateToLocal(*r, *t);
                        importedRows[pair] = t;
                        LogText(QStringLiteral("CopyTemplate7 ") + Ids(info->ID, t->idTemplate()));
                    }
                    pair->Changed = true;
                }
            }
        }
        if (Checkpoint(5)) return;
    }

    for (TTemplate* t : N) {
        if (direction != sdToVexa) {
            qint64 id;
            do id = RandomIDFrom(1);
            while (usedIDs.count(id) > 0);
            usedIDs.insert(id);
            auto r = std::make_unique<TWDTemplate>();
            r->ID = qint32(id);
            CopyTemplateToRemote(*t, *r);
            R.push_back(std::move(r));
            rChanged = true;
            S.Add(id, t->idTemplate(), 0, QString(), QString());
            LogText(QStringLiteral("CopyTemplate8 ") + Ids(t->idTemplate(), id));
        } else if (deleteItems) {
            LogText(QStringLiteral("DeleteTemplate2 %1").arg(t->idTemplate()));
            L.DeleteTemplate(t->idTemplate(), true);
        }
        if (Checkpoint(6)) return;
    }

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
        QBuffer out;
        out.setData(WriteTemplates(rows));
        out.open(QIODevice::ReadOnly);
        UploadTable(tableName, out, false);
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
