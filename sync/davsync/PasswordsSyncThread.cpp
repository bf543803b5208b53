#include "sync/davsync/PasswordsSyncThread.h"

#include "core/db/DB.h"
#include "core/items/PassEntry.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "core/utils/LangText.h"
#include "sync/davsync/AttachmentsSyncThread.h"
#include "sync/davsync/CloudLayout.h"
#include "sync/davsync/EventMapping.h"
#include "sync/davsync/OwnCloudSyncThread.h"
#include "sync/davsync/PasswordTables.h"
#include "sync/davsync/WDLinks.h"

#include <QBuffer>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <unordered_map>

using namespace CloudSync;

namespace {

constexpr double PassSameTime = 5.0 / 86400.0;

} // namespace

TPassEntriesSyncThread::TPassEntriesSyncThread(TOwnCloudSyncThread& ThreadManager, TSyncEvent* ItemsStoredEvent)
    : TBaseOwnCloudThread(ThreadManager), FItemsStoredEvent(ItemsStoredEvent) {}

TPassEntriesSyncThread::~TPassEntriesSyncThread() {
    Finish();
}

void TPassEntriesSyncThread::ExecuteSync() {
    TThreadParam& p = ThreadParam();
    TOwnCloudSyncThread& m = ThreadManager();
    const TSyncDirection direction = p.Direction();
    const bool deleteItems = p.DeleteItems();

    // 1.-2.
    LogText(QStringLiteral("SyncPassEntries"));
    ShowStatus(GetLangStr(1036), 8, true);
    FDB = CreateDB();
    auto links = std::make_unique<TWDLinkList>(FDB->DatabaseName());
    QStringList syncIDs;
    TSyncEvent entriesStored(true, false);
    std::unique_ptr<TBaseOwnCloudThread> loader, attachments, linkWriter, translator;
    struct TFreeAll {
        TOwnCloudSyncThread& M;
        std::unique_ptr<TBaseOwnCloudThread>* Items[4];
        ~TFreeAll() {
            if (std::uncaught_exceptions() > 0) M.SyncCancelEvent().Set();
            for (auto* w : Items) TBaseOwnCloudThread::Free(*w);
        }
    } freeAll{m, {&translator, &linkWriter, &attachments, &loader}};
    const QString linksFile = CloudLayout::FileName(CloudLayout::ckPassLinks);
    loader = std::make_unique<TWDLinksLoadThread>(m, *links, linksFile, true);
    loader->Start();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, p.SyncType()));
    TSyncInfoList& S = *SyncInfo();

    // 3. The table, decrypted in memory only.
    const QString tableName = CloudLayout::FileName(CloudLayout::ckPassEntries);
    std::vector<std::unique_ptr<TWDPassEntry>> R;
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        DownloadTable(tableName, buffer, true);
        R = ReadWDPassEntries(buffer.data());
    }
    // The download may have asked for an older password.
    const QString oldPass = m.OldEncrPass();
    const bool givenUp = oldPass == TOwnCloudSyncThread::GivenUpMarker;
    if (givenUp) R.clear();
    if (m.CancelOldEncrPass() && !givenUp) return;
    LogText(QStringLiteral("WDPassEntries.Count %1").arg(R.size()));
    NextStatusStep();
    if (Cancelled()) return;

    // 4.
    attachments = std::make_unique<TAttachmentsSyncThread>(
        m, itPassEntry, &S, CloudLayout::FileName(CloudLayout::ckPassAttachments),
        QString::fromLatin1(CloudLayout::Table(CloudLayout::ckPassAttachments).Folder), entriesStored);
    attachments->Start();
    NextStatusStep();

    // 5. Reconciliation, step 1.
    if (!givenUp) S.Load(idDevice(), CloudLayout::Table(CloudLayout::ckPassEntries).SubKey);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S.Count()));
    const TDateTime loadTime = TDateTime::Now();
    TPassEntryList L(*FDB);
    L.LoadAll();
    LogText(QStringLiteral("PassEntriesCount=%1").arg(L.Count()));
    std::unordered_map<qint64, TPassEntry*> localByID;
    for (qsizetype i = 0; i < L.Count(); ++i) localByID[L.Get(i)->idItem()] = L.Get(i);
    std::unordered_map<qint64, TWDPassEntry*> remoteByID;
    for (const auto& r : R) remoteByID[r->ID] = r.get();
    NextStatusStep();
    if (!WaitEvent(loader->SyncDoneEvent())) return;

    // Icons above 99 travel through the note icons' pairs, read on first need.
    TSyncInfoList* iconPairs = nullptr;
    bool iconsTried = false, iconsOK = false;
    const auto iconPairsOK = [&] {
        if (!iconsTried) {
            iconsTried = true;
            iconsOK = GetNoteIconSyncInfo(iconPairs) && iconPairs;
        }
        return iconsOK;
    };
    bool tableChanged = false;
    const auto toLocal = [&](const TWDPassEntry& r, TPassEntry& e) {
        if (r.IsPrivate) e.SetStatus(isPrivate);
        else if (e.GetStatus() == isPrivate) e.SetStatus(isPublic);
        const bool html = !r.FieldsHTML.trimmed().isEmpty();
        const auto lines = SplitPassFieldLines(html ? r.FieldsHTML : r.Fields);
        const TPassEntryFieldList& fields = e.Fields();
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
            const qint32 id = fields.Get(i)->idField();
            // Custom fields travel with their definitions' pairs, which this worker has not.
            if (id >= 1000) continue;
            QString value;
            for (const auto& [n, v] : lines)
                if (n == id) {
                    value = v;
                    break;
                }
            if (!html && id != 899) e.SetFieldByID(id, UnescapePassValue(value));
            else e.SetFieldByIDHTML(id, UnescapePassValue(links->LoadLinksToURL(QString::number(r.ID), value)));
        }
        if (e.GetStatusReadOnly() != r.ReadOnly) e.SetStatusReadOnly(r.ReadOnly);
        e.SetTags(r.Tags);
        if (r.IconIndex <= 99) e.SetIconIndex(r.IconIndex);
        else if (iconPairsOK()) {
            qint64 local = 0;
            const qsizetype at = iconPairs->IndexOfSyncInfo(qint64(r.IconIndex), false);
            if (at >= 0) e.SetIconIndex(qint32(iconPairs->Get(at)->idLocalRecord()));
            (void)local;
        }
        ApplyNonTextLinks(*links, QString::number(r.ID), e);
        syncIDs << QString::number(e.idItem());
    };
    const auto toRemote = [&](TPassEntry& e, TWDPassEntry& r) {
        const QString rid = QString::number(r.ID);
        links->DeleteLinks(rid);
        r.IsPrivate = e.GetStatus() == isPrivate;
        QList<QPair<qint32, QString>> values;
        const TPassEntryFieldList& fields = e.Fields();
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i) {
            const qint32 id = fields.Get(i)->idField();
            if (id >= 1000) continue;
            const QString html = e.GetFieldHTML(i);
            if (!e.GetField(i).isEmpty() || (id == 899 && !html.isEmpty()))
                values.append({id, links->StoreURLToLinks(rid, html)});
        }
        r.FieldsHTML = JoinPassFieldLines(values);
        r.Fields.clear();
        r.ReadOnly = e.GetStatusReadOnly();
        r.Tags = e.GetTags();
        if (e.IconIndex() <= 99) r.IconIndex = e.IconIndex();
        else if (iconPairsOK()) {
            const qsizetype at = iconPairs->IndexOfSyncInfo(qint64(e.IconIndex()), true);
            if (at >= 0) r.IconIndex = qint32(iconPairs->Get(at)->idRecord());
        }
        r.LastChanged = e.LastChanged();
        CollectNonTextLinks(e, rid, *links);
        tableChanged = true;
    };

    FDB->StartTransaction(1);
    struct TRollback {
        TDB& DB;
        ~TRollback() {
            if (DB.InTransaction(1)) try {
                    DB.RollbackTransaction(1);
                } catch (...) {
                }
        }
    } rollback{*FDB};

    // 2. The pairs pass.
    QSet<const TWDPassEntry*> removed, leftRemote;
    QSet<const TPassEntry*> leftLocal;
    std::unordered_map<qint64, TSyncInfo*> rowOfRemote;
    std::vector<std::pair<TSyncInfo*, TPassEntry*>> written;
    for (qsizetype i = S.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S.Get(i);
        auto li = localByID.find(row->idLocalRecord());
        TPassEntry* l = li == localByID.end() ? nullptr : li->second;
        auto ri = remoteByID.find(row->idRecord());
        TWDPassEntry* r = ri == remoteByID.end() ? nullptr : ri->second;
        if (!r && !l) {
            S.Delete(i, true);
        } else if (!r) {
            if (direction != sdFromVexa) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeletePassEntry1 %1").arg(l->idItem()));
                    L.DeleteItem(l, true, true);
                    localByID.erase(row->idLocalRecord());
                    S.Delete(i, true);
                }
                leftLocal.insert(l);
            } else {
                S.Delete(i, true);
            }
        } else if (!l) {
            if (direction != sdToVexa) {
                if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDPassEntry1 %1").arg(r->ID));
                    links->DeleteLinks(QString::number(r->ID));
                    removed.insert(r);
                    S.Delete(i, true);
                    tableChanged = true;
                }
                leftRemote.insert(r);
            } else {
                S.Delete(i, true);
            }
        } else {
            rowOfRemote[r->ID] = row;
        }
        if (Checkpoint(2)) return;
    }

    // 3. New items.
    std::vector<TPassEntry*> fresh;
    QSet<qint64> pairedLocal;
    for (const auto& [rid, row] : rowOfRemote) pairedLocal.insert(row->idLocalRecord());
    for (qsizetype i = 0; i < L.Count(); ++i) {
        TPassEntry* e = L.Get(i);
        if (!localByID.count(e->idItem()) || leftLocal.contains(e) || pairedLocal.contains(e->idItem())) continue;
        fresh.push_back(e);
    }
    LogText(QStringLiteral("NewItems.Count %1").arg(fresh.size()));

    // 4. The remote pass, from the last record.
    std::vector<std::unique_ptr<TWDPassEntry>> added;
    for (auto it = R.rbegin(); it != R.rend(); ++it) {
        TWDPassEntry* r = it->get();
        if (removed.contains(r) || leftRemote.contains(r)) continue;
        auto pi = rowOfRemote.find(r->ID);
        if (pi == rowOfRemote.end()) {
            auto match = fresh.end();
            for (auto f = fresh.end(); f != fresh.begin();) {
                --f;
                if (SamePassEntry(*r, (*f)->GetFieldByID(801), (*f)->GetFieldByID(802))) {
                    match = f;
                    break;
                }
            }
            if (match == fresh.end()) {
                if (direction != sdFromVexa) {
                    TPassEntry* e = L.AddNew();
                    e->Store(true);
                    LogText(QStringLiteral("CopyPassEntry1 %1  %2").arg(r->ID).arg(e->idItem()));
                    toLocal(*r, *e);
                    written.emplace_back(S.Get(S.Add(r->ID, e->idItem(), QString(), QString())), e);
                } else if (deleteItems) {
                    LogText(QStringLiteral("DeleteWDPassEntry2 %1").arg(r->ID));
                    links->DeleteLinks(QString::number(r->ID));
                    removed.insert(r);
                    tableChanged = true;
                }
                continue;
            }
            TPassEntry* e = *match;
            fresh.erase(match);
            const double diff = e->LastChanged().Value() - r->LastChanged.Value();
            if (std::fabs(diff) > PassSameTime) {
                if (direction == sdFromVexa || (direction == sd2Way && diff > 0)) {
                    LogText(QStringLiteral("CopyPassEntry01 %1  %2").arg(e->idItem()).arg(r->ID));
                    toRemote(*e, *r);
                } else {
                    LogText(QStringLiteral("CopyPassEntry02 %1  %2").arg(r->ID).arg(e->idItem()));
                    toLocal(*r, *e);
                }
            } else {
                LogText(QStringLiteral("Add0 %1  %2").arg(e->idItem()).arg(r->ID));
            }
            written.emplace_back(S.Get(S.Add(r->ID, e->idItem(), QString(), QString())), e);
            continue;
        }
        TSyncInfo* row = pi->second;
        TPassEntry* e = localByID[row->idLocalRecord()];
        if (r->LastChanged.Value() - row->LastChanged.Value() > PassSameTime) {
            if (direction == sdFromVexa || (direction == sd2Way && e->LastChanged() > r->LastChanged)) {
                LogText(QStringLiteral("CopyPassEntry2 %1  %2").arg(e->idItem()).arg(r->ID));
                toRemote(*e, *r);
            } else {
                LogText(QStringLiteral("CopyPassEntry3 %1  %2").arg(r->ID).arg(e->idItem()));
                toLocal(*r, *e);
            }
            row->Changed = true;
            written.emplace_back(row, e);
        } else if (e->LastChanged() > row->LastChanged) {
            if (direction != sdToVexa) {
                LogText(QStringLiteral("CopyPassEntry6 %1  %2").arg(e->idItem()).arg(r->ID));
                toRemote(*e, *r);
            } else {
                LogText(QStringLiteral("CopyPassEntry7 %1  %2").arg(r->ID).arg(e->idItem()));
                toLocal(*r, *e);
            }
            row->Changed = true;
            written.emplace_back(row, e);
        }
        if (Checkpoint(4)) return;
    }

    // 5. Entries new here.
    LogText(QStringLiteral("NewItems.Count %1").arg(fresh.size()));
    for (TPassEntry* e : fresh) {
        if (direction != sdToVexa) {
            auto r = std::make_unique<TWDPassEntry>();
            do r->ID = NewRandomID();
            while (remoteByID.count(r->ID));
            remoteByID[r->ID] = r.get();
            LogText(QStringLiteral("CopyPassEntry8 %1  %2").arg(e->idItem()).arg(r->ID));
            toRemote(*e, *r);
            written.emplace_back(S.Get(S.Add(r->ID, e->idItem(), QString(), QString())), e);
            added.push_back(std::move(r));
        } else if (deleteItems) {
            LogText(QStringLiteral("DeletePassEntry2 %1").arg(e->idItem()));
            L.DeleteItem(e, true, true);
        }
    }
    NextStatusStep();
    if (Cancelled()) return;

    // 6.
    L.Store(true);
    FDB->CommitTransaction(1);
    entriesStored.Set();
    if (FItemsStoredEvent) FItemsStoredEvent->Set();
    NextStatusStep();
    linkWriter = std::make_unique<TWDLinksSyncThread>(m, *links, links->DatabaseName(), linksFile, true);
    linkWriter->Start();
    if (tableChanged || !oldPass.isEmpty()) {
        std::vector<const TWDPassEntry*> rows;
        for (const auto& r : R)
            if (!removed.contains(r.get())) rows.push_back(r.get());
        for (const auto& r : added) rows.push_back(r.get());
        LogText(QStringLiteral("StoreWDPassEntries %1").arg(rows.size()));
        QBuffer buffer;
        buffer.setData(WriteWDPassEntries(rows));
        buffer.open(QIODevice::ReadOnly);
        UploadTable(tableName, buffer, true);
    }
    NextStatusStep();
    if (Cancelled()) return;

    // 7.
    for (const auto& [row, e] : written) {
        row->Changed = true;
        row->SetStoreStamp(std::max(e->LastChanged(), loadTime));
    }
    S.Store(true, false, loadTime);
    translator = std::make_unique<TLinksSyncThread>(m, syncIDs);
    translator->Start();
    LogText(QStringLiteral("SyncPassEntries OK"));
}

void RegisterPasswordsWorker() {
    TCloudWorkers::Register(cwPasswords, [](TOwnCloudSyncThread& Manager, TSyncEvent* Stored) {
        return std::unique_ptr<TBaseOwnCloudThread>(std::make_unique<TPassEntriesSyncThread>(Manager, Stored));
    });
}
