#include "sync/davsync/ContFieldsSyncThread.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ContactField.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SyncEvent.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/OwnCloudSyncThread.h"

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

void TContFieldsSyncThread::ExecuteSync() {
    TThreadParam& p = ThreadParam();
    const TSyncDirection direction = p.Direction();
    const bool deleteItems = p.DeleteItems();
    const bool importAllowed = direction != sdFromVexa;
    const bool exportAllowed = direction != sdToVexa;

    // 1. The table.
    LogText(QStringLiteral("SyncContFields ") + (FGroup ? u'1' : u'0'));
    std::vector<std::unique_ptr<TCDContField>> rows;
    {
        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        DownloadTable(FWDFileName, buffer, false);
        rows = ReadContFieldTable(buffer.data());
    }
    LogText(QStringLiteral("CDFields.Count %1").arg(rows.size()));

    // 2. The records that take part: the notes pseudo field and what is no
    // id stay in the table untouched; repeats and records past the cap go.
    bool tableChanged = false;
    QSet<const TCDContField*> removed;
    std::vector<TCDContField*> taken;
    std::unordered_map<qint32, TCDContField*> recordByID;
    QSet<qint32> remoteIDs;
    for (const auto& r : rows) {
        remoteIDs.insert(r->ID);
        if (r->ID == NotesField || r->ID <= 0) continue;
        if (recordByID.count(r->ID) || int(taken.size()) >= MaxTakenFields) {
            removed.insert(r.get());
            tableChanged = true;
            continue;
        }
        if (r->ID == 6 || r->ID == 27 || r->ID == 44 || r->ID == 85) r->FieldType = ftAddress;
        taken.push_back(r.get());
        recordByID[r->ID] = r.get();
    }
    LogText(QStringLiteral("ItemInfo.Count %1").arg(taken.size()));

    // 3. The local definitions and their pairings, loaded at one moment.
    const TDateTime loadTime = TDateTime::Now();
    FDB = CreateDB();
    const bool RO = FDB->ContFieldReadOnly();
    SetSyncInfo(std::make_unique<TSyncInfoList>(*FDB, p.SyncType()));
    TSyncInfoList& S = *SyncInfo();
    S.Load(idDevice(), FidDatabase);
    LogText(QStringLiteral("SyncInfo.Count %1").arg(S.Count()));
    TContactFieldList L(*FDB, FGroup);
    LogText(QStringLiteral("Fields.Count %1").arg(L.EnabledCount()));
    QSet<qint32> localIDs;
    for (qsizetype i = 0; i < L.Count(); ++i) localIDs.insert(L.Get(i)->idField());
    if (Cancelled()) return;

    // 4. The enabled definitions, every block head before the other fields.
    std::vector<TContactField*> order;
    for (qsizetype i = 0; i < L.EnabledCount(); ++i)
        if (IsBlockHead(*L.Get(i))) order.push_back(L.Get(i));
    for (qsizetype i = 0; i < L.EnabledCount(); ++i)
        if (!IsBlockHead(*L.Get(i))) order.push_back(L.Get(i));
    TWriteTransaction transaction(*FDB);

    // A custom local id: a whole block's room free for a head.
    const auto newLocalID = [&](bool Head) {
        qint32 id;
        const auto taken = [&](qint32 c) {
            if (!Head) return localIDs.contains(c) || localIDs.contains(c + 1);
            for (qint32 k = c - 1; k <= c + 5; ++k)
                if (localIDs.contains(k)) return true;
            return false;
        };
        do id = RandomIDFrom(FirstOwnFieldID);
        while (id > INT_MAX - 8 || taken(id));
        for (qint32 k = id; k <= id + (Head ? 4 : 0); ++k) localIDs.insert(k);
        return id;
    };
    const auto newRemoteID = [&](qint32 Wanted) {
        qint32 id = Wanted;
        while (id <= 0 || remoteIDs.contains(id)) id = RandomIDFrom(FirstOwnFieldID);
        remoteIDs.insert(id);
        return id;
    };

    // Categories of 100 and more travel through the categories' pairings.
    TSyncInfoList* categPairs = nullptr;
    bool categTried = false, categOK = false;
    const auto categoriesOK = [&] {
        if (!categTried) {
            categTried = true;
            // A run without events or to-dos has no categories worker: nothing to wait for.
            categOK = ThreadManager().Worker(cwCategories) && GetCategSyncInfo(categPairs) && categPairs;
            if (!categOK) LogText(QStringLiteral("NoCategSyncInfo"));
        }
        return categOK;
    };

    // Record to local field; false when the categories could not be had.
    const auto download = [&](const TCDContField& r, TContactField& f) {
        if (RO) return true;
        if (RecordIsHead(r)) f.SetAddressName(r.Name);
        else f.SetName(r.Name);
        f.SetFieldType(RecordKind(r));
        qint32 category = r.TaskCategory;
        if (category >= 100) {
            if (!categoriesOK()) return false;
            const qsizetype at = categPairs->IndexOfSyncInfo(qint64(category), false);
            category = at < 0 ? 0 : qint32(categPairs->Get(at)->idLocalRecord());
        }
        f.SetTaskCategory(category);
        f.SetShowAtBottom(r.ShowAtBottom);
        f.SetValues(ValueLines(r.Values));
        f.SetIndex(r.Index);
        // The record's time, so a built-in never edited stays so.
        f.SetLastChanged(r.LastChanged);
        return true;
    };
    // Local field to record; false (record unchanged) when the categories could not be had.
    const auto upload = [&](const TContactField& f, TCDContField& r) {
        qint32 category = f.TaskCategory();
        if (category >= 100) {
            if (!categoriesOK()) return false;
            const qsizetype at = categPairs->IndexOfSyncInfo(qint64(category), true);
            category = at < 0 ? 0 : qint32(categPairs->Get(at)->idRecord());
        }
        r.FieldType = qint32(f.GetFieldType());
        r.TaskCategory = category;
        r.ShowAtBottom = f.ShowAtBottom();
        r.Values = ValueText(f.Values());
        r.Index = f.Index();
        if (f.LastChanged() == UnchangedBuiltInDate) r.Name.clear();
        else r.Name = IsBlockHead(f) ? f.GetAddressName() : f.GetName();
        r.LastChanged = f.LastChanged();
        tableChanged = true;
        return true;
    };
    const auto removeRecord = [&](TCDContField* r) {
        removed.insert(r);
        tableChanged = true;
    };
    const auto deletable = [&](qint32 id) { return deleteItems && !RO && id != 1 && id != 2 && id != 21; };

    // 5. Step 3 of the scheme: the pairings, gone on one side.
    QSet<const TSyncInfo*> dropped;
    QSet<const TCDContField*> outOfRun;
    for (qsizetype i = S.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = S.Get(i);
        auto ri = recordByID.find(qint32(row->idRecord()));
        TCDContField* r = ri == recordByID.end() || removed.contains(ri->second) ? nullptr : ri->second;
        TContactField* f = L.FindField(qint32(row->idLocalRecord()));
        if (!r && !f) {
            S.Delete(i, true);
        } else if (!r) {
            if (direction == sdFromVexa) {
                S.Delete(i, true);
            } else if (deletable(f->idField())) {
                LogText(QStringLiteral("DeleteField1 %1").arg(f->idField()));
                L.DeleteField(f->idField(), true, true);
                S.Delete(i, true);
            } else {
                dropped.insert(row);
            }
        } else if (!f) {
            if (direction == sdToVexa) {
                S.Delete(i, true);
            } else if (deleteItems) {
                LogText(QStringLiteral("DeleteCDField1 %1").arg(r->ID));
                removeRecord(r);
                S.Delete(i, true);
            } else {
                dropped.insert(row);
                outOfRun.insert(r);
            }
        }
    }
    // Step 4: the enabled definitions without a pairing.
    std::vector<TContactField*> fresh;
    for (TContactField* f : order)
        if (f->idField() != NotesField && S.IndexOfSyncInfo(qint64(f->idField()), true) < 0) fresh.push_back(f);
    LogText(QStringLiteral("NewItems.Count %1").arg(fresh.size()));

    const auto matches = [&](const TCDContField& r, const TContactField& f) {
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
        return same && (!address || S.FindIDs(r.idParent, f.GetidParent()));
    };
    // The local head of a record's block.
    const auto localHeadOf = [&](const TCDContField& r, qint32 Chosen) {
        if (r.idParent > 0 && r.idParent < FirstOwnFieldID) return r.idParent;
        qint64 local = 0;
        const qsizetype at = S.IndexOfSyncInfo(qint64(r.idParent), false);
        if (at >= 0) local = S.Get(at)->idLocalRecord();
        return local > 0 ? qint32(local) : Chosen;
    };
    // A new local field for a record, null when none could be made.
    const auto addLocal = [&](const TCDContField& r) -> TContactField* {
        const TFieldType kind = RecordKind(r);
        const bool head = RecordIsHead(r);
        const qint32 id = r.ID < FirstOwnFieldID ? r.ID : newLocalID(head);
        qsizetype at = -1;
        if (kind != ftAddress) {
            at = L.TBaseFieldList::AddField(QString(), id);
        } else if (head) {
            at = L.AddAddress(r.Name, id);
        } else {
            const qint32 localHead = localHeadOf(r, id);
            const qint32 distance = r.ID - r.idParent;
            if (distance >= 1 && distance <= 4) {
                at = L.AddAddressField(QString(), localHead, localHead + distance);
            } else {
                at = L.IndexOfAddressField(r.Name, localHead, false);
                if (at < 0) at = L.AddAddressField(r.Name, localHead, id);
            }
        }
        if (at < 0) return nullptr;
        TContactField* f = L.Get(at);
        localIDs.insert(f->idField());
        return f;
    };

    // Step 5: the records in table order.
    std::vector<std::pair<TSyncInfo*, TContactField*>> stamped;
    for (TCDContField* rp : taken) {
        TCDContField& r = *rp;
        if (removed.contains(rp) || outOfRun.contains(rp)) continue;
        const qsizetype rowIndex = S.IndexOfSyncInfo(qint64(r.ID), false);
        TSyncInfo* row = rowIndex < 0 ? nullptr : S.Get(rowIndex);
        if (row && dropped.contains(row)) continue;
        if (!row) {
            auto it = std::find_if(fresh.rbegin(), fresh.rend(), [&](TContactField* f) { return matches(r, *f); });
            if (it == fresh.rend()) {
                if (importAllowed) {
                    if (RO) continue;
                    TContactField* f = addLocal(r);
                    if (!f) continue;
                    LogText(QStringLiteral("CopyField3 ") + Ids(r.ID, f->idField()));
                    download(r, *f);
                    stamped.emplace_back(S.Get(S.Add(r.ID, f->idField(), 0, QString(), QString())), f);
                } else if (deleteItems) {
                    LogText(QStringLiteral("DeleteCDField2 %1").arg(r.ID));
                    removeRecord(rp);
                }
                continue;
            }
            TContactField* f = *it;
            fresh.erase(std::next(it).base());
            const double diff = f->LastChanged().Value() - r.LastChanged.Value();
            if (std::fabs(diff) > ToleranceDays) {
                if (diff > 0 && exportAllowed) {
                    LogText(QStringLiteral("CopyField1 ") + Ids(f->idField(), r.ID));
                    upload(*f, r);
                } else if (!RO) {
                    LogText(QStringLiteral("CopyField2 ") + Ids(r.ID, f->idField()));
                    download(r, *f);
                }
            } else if (int(taken.size()) > IndexTakenAbove) {
                f->SetIndex(r.Index);
            }
            stamped.emplace_back(S.Get(S.Add(r.ID, f->idField(), 0, QString(), QString())), f);
            continue;
        }
        TContactField* f = L.FindField(qint32(row->idLocalRecord()));
        if (!f) continue;
        if (r.LastChanged.Value() - row->LastChanged.Value() > ToleranceDays) {
            if (direction == sdFromVexa || (direction == sd2Way && f->LastChanged() > r.LastChanged)) {
                LogText(QStringLiteral("CopyField4 ") + Ids(f->idField(), r.ID));
                upload(*f, r);
            } else {
                LogText(QStringLiteral("CopyField5 ") + Ids(r.ID, f->idField()));
                download(r, *f);
            }
            row->Changed = true;
            stamped.emplace_back(row, f);
        } else if (row->LastChanged < f->LastChanged()) {
            if (exportAllowed) {
                LogText(QStringLiteral("CopyField8 ") + Ids(f->idField(), r.ID));
                upload(*f, r);
            } else {
                LogText(QStringLiteral("CopyField9 ") + Ids(r.ID, f->idField()));
                download(r, *f);
            }
            row->Changed = true;
            stamped.emplace_back(row, f);
        }
    }

    // Step 6: what only this side has, heads first; with it the parts of
    // blocks that came from the cloud without records of their own.
    if (exportAllowed) {
        const QSet<const TContactField*> known(order.begin(), order.end());
        std::vector<TContactField*> parts;
        for (qsizetype i = 0; i < L.EnabledCount(); ++i) {
            TContactField* f = L.Get(i);
            if (!known.contains(f) && f->idField() != NotesField && S.IndexOfSyncInfo(qint64(f->idField()), true) < 0)
                parts.push_back(f);
        }
        std::stable_partition(parts.begin(), parts.end(), [](TContactField* f) { return IsBlockHead(*f); });
        fresh.insert(fresh.end(), parts.begin(), parts.end());
    }
    LogText(QStringLiteral("NewItems.Count %1").arg(fresh.size()));
    std::vector<std::unique_ptr<TCDContField>> added;
    for (TContactField* f : fresh) {
        if (S.IndexOfSyncInfo(qint64(f->idField()), true) >= 0) {
            LogText(QStringLiteral("SkipBound %1").arg(f->idField()));
            continue;
        }
        if (exportAllowed) {
            auto r = std::make_unique<TCDContField>();
            const qint32 localID = f->idField();
            qint32 wanted = localID < FirstOwnFieldID ? localID : 0;
            qint32 parent = 0;
            if (IsBlockHead(*f)) {
                r->ID = newRemoteID(wanted);
                parent = r->ID;
            } else if (f->GetFieldType() == ftAddress) {
                const qint32 localHead = f->GetidParent();
                const qsizetype at = S.IndexOfSyncInfo(qint64(localHead), true);
                parent = at < 0 ? 0 : qint32(S.Get(at)->idRecord());
                const qint32 distance = localID - localHead;
                if (parent > 0 && distance >= 1 && distance <= 4 && !remoteIDs.contains(parent + distance))
                    wanted = parent + distance;
                r->ID = newRemoteID(wanted);
            } else {
                r->ID = newRemoteID(wanted);
            }
            r->idParent = parent;
            if (!upload(*f, *r)) continue;
            LogText(QStringLiteral("CopyField10 ") + Ids(localID, r->ID));
            // A part made in this run is newer than the load time.
            stamped.emplace_back(S.Get(S.Add(r->ID, localID, 0, QString(), QString())), f);
            added.push_back(std::move(r));
        } else if (deletable(f->idField())) {
            LogText(QStringLiteral("DeleteField2 %1").arg(f->idField()));
            L.DeleteField(f->idField(), true, true);
        }
    }

    // 6. The local definitions stored, then the table and the pairings.
    if (Cancelled()) return;
    L.Store(true);
    transaction.Commit();
    if (FItemsStoredEvent) FItemsStoredEvent->Set();
    if (tableChanged) {
        std::vector<const TCDContField*> out;
        for (const auto& r : rows)
            if (!removed.contains(r.get())) out.push_back(r.get());
        for (const auto& r : added) out.push_back(r.get());
        LogText(QStringLiteral("StoreCDFields %1").arg(out.size()));
        QBuffer data;
        data.setData(WriteContFieldTable(out));
        data.open(QIODevice::ReadOnly);
        UploadTable(FWDFileName, data, false);
    }
    if (Cancelled()) return;
    for (const auto& [row, f] : stamped) {
        row->Changed = true;
        row->SetStoreStamp(std::max(f->LastChanged(), loadTime));
    }
    S.Store(true, false, loadTime);
    LogText(QStringLiteral("SyncContFields OK"));
}
