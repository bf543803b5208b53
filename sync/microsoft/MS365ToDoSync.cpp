// The list part of the to-do step: the account's To Do lists against the
// to-do lists of the item account, with the changed tasks of every list
// loaded through its delta query for the to-do pass.
#include "core/items/SyncInfo.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "mail/transfer/graph/OCItems.h"
#include "sync/microsoft/MS365Steps.h"
#include "sync/microsoft/MS365SyncRecords.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace MS365Sync {

namespace {

void ListLog(const QString& Text) {
    AddLog(Text);
}

bool ListOutward(TSyncDirection D) {
    return D == sd2Way || D == sdFromVexa;
}

// Neither the default list nor the flagged-e-mail list is ever removed.
bool Removable(const TOCTaskFolder& F) {
    return !F.IsDefaultFolder() && !F.IsFlaggedEmailsFolder();
}

} // namespace

void RemoteListToLocal(const TOCTaskFolder& List, TTreeInfo& LocalList) {
    LocalList.SetName(List.Name());
}

void LocalListToRemote(const TTreeInfo& LocalList, TOCTaskFolder& List) {
    const QString name = LocalList.GetName();
    if (name == List.Name() || List.IsDefaultFolder()) return;
    try {
        List.Owner().RenameTaskFolder(List, name);
    } catch (const std::exception& e) {
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nList: ") + name);
    }
}

void SyncToDoLists(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
                   TSyncInfoList& ListRows, bool DeleteItems, TDeltaTokens& Tokens) {
    ListLog(QStringLiteral("SyncToDoLists"));
    Client.LoadTaskFolders();
    ListLog(QStringLiteral("OutlookCom.TaskFoldersCount %1").arg(Client.TaskFoldersCount()));
    TToDoListInfoList lists(DB);
    lists.SetDefaultidAccount(idAccount);
    lists.LoadAccount(idAccount);
    if (lists.Count() == 0 && Direction == sdFromVexa) {
        lists.AddNew()->SetidAccount(idAccount);
        lists.Store(true);
    }
    ListLog(QStringLiteral("Lists.Count %1").arg(lists.Count()));
    ListRows.Load(idDevice, dbToDoLists);
    ListLog(QStringLiteral("SyncInfo.Count %1").arg(ListRows.Count()));
    if (ListRows.Count() == 0) Tokens.Clear();

    TItemInfoList records;
    for (qsizetype i = 0; i < Client.TaskFoldersCount(); ++i) {
        TOCTaskFolder* folder = Client.GetTaskFolder(i);
        auto info = std::make_unique<TItemInfo>();
        info->Folder = folder;
        info->ID = TextHash64(folder->FID);
        records.push_back(std::move(info));
        const QString token = Tokens.Value(folder->FID);
        QString next;
        try {
            next = Client.LoadTasksSync(folder->FID, token);
        } catch (const std::exception& e) {
            if (token.isEmpty()) throw;
            ListLog(QStringLiteral("LoadTasksSync ") + QString::fromUtf8(e.what()));
            next = Client.LoadTasksSync(folder->FID, QString());
        }
        Tokens.SetValue(folder->FID, next);
    }
    ListLog(QStringLiteral("ItemInfo.Count %1").arg(records.size()));

    QHash<qint64, TItemInfo*> remote;
    for (const auto& info : records)
        remote.insert(info->ID, info.get());
    QSet<const TItemInfo*> taken;
    QHash<qint64, TTreeInfo*> local;
    for (qsizetype i = 0; i < lists.Count(); ++i)
        local.insert(lists.Get(i)->idItem(), lists.Get(i));

    for (qsizetype i = ListRows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = ListRows.Get(i);
        TItemInfo* r = remote.value(row->idRecord(), nullptr);
        TTreeInfo* l = local.value(row->idLocalRecord(), nullptr);
        if (!r && !l) {
            ListRows.Delete(i, true);
        } else if (!r) {
            if (Direction == sdFromVexa) {
                ListRows.Delete(i, true);
            } else if (DeleteItems && l->CanExport()) {
                local.remove(l->idItem());
                lists.DeleteItem(l, true, true);
                ListRows.Delete(i, true);
            } else {
                local.remove(l->idItem());
            }
        } else if (!l) {
            if (ListOutward(Direction)) {
                if (DeleteItems && Client.TaskFoldersCount() > 1 && Removable(*r->Folder)) {
                    Client.DeleteTaskFolder(r->Folder);
                    r->Folder = nullptr;
                    ListRows.Delete(i, true);
                }
                remote.remove(r->ID);
                taken.insert(r);
            } else {
                ListRows.Delete(i, true);
            }
        }
    }

    std::vector<TTreeInfo*> fresh;
    for (qsizetype i = 0; i < lists.Count(); ++i) {
        TTreeInfo* l = lists.Get(i);
        if (local.contains(l->idItem()) && l->CanExport() && ListRows.IndexOfSyncInfo(l->idItem(), true) < 0)
            fresh.push_back(l);
    }
    ListLog(QStringLiteral("NewItems.Count %1").arg(fresh.size()));

    for (const auto& info : records) {
        if (taken.contains(info.get()) || !info->Folder) continue;
        TOCTaskFolder* r = info->Folder;
        const qsizetype rowIndex = ListRows.IndexOfSyncInfo(info->ID, false);
        if (rowIndex >= 0) {
            TSyncInfo* row = ListRows.Get(rowIndex);
            TTreeInfo* l = local.value(row->idLocalRecord(), nullptr);
            if (!l || !l->CanExport() || l->GetName() == r->Name()) continue;
            if (Direction == sdFromVexa || (Direction == sd2Way && l->LastChanged() > row->LastChanged))
                LocalListToRemote(*l, *r);
            else
                RemoteListToLocal(*r, *l);
            row->Changed = true;
            continue;
        }
        auto same = std::find_if(fresh.rbegin(), fresh.rend(), [&](TTreeInfo* l) { return l->GetName() == r->Name(); });
        if (same != fresh.rend()) {
            ListRows.Add(info->ID, (*same)->idItem(), 0, QString(), QString());
            fresh.erase(std::next(same).base());
        } else if (Direction != sdFromVexa) {
            TTreeInfo* l = lists.AddNew();
            l->SetidAccount(idAccount);
            RemoteListToLocal(*r, *l);
            local.insert(l->idItem(), l);
            ListRows.Add(info->ID, l->idItem(), 0, QString(), QString());
        } else if (DeleteItems && Removable(*r)) {
            Client.DeleteTaskFolder(r);
            info->Folder = nullptr;
        }
    }

    ListLog(QStringLiteral("NewItems.Count %1").arg(fresh.size()));
    for (TTreeInfo* l : fresh) {
        if (Direction != sdToVexa) {
            TOCTaskFolder* r = nullptr;
            try {
                r = Client.CreateTaskFolder(l->GetName());
            } catch (const std::exception& e) {
                throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nList: ") + l->GetName());
            }
            if (!r) throw EVexaError(QStringLiteral("List: ") + l->GetName());
            ListRows.Add(TextHash64(r->FID), l->idItem(), 0, QString(), QString());
        } else if (DeleteItems) {
            lists.DeleteItem(l, true, true);
        }
    }

    ListLog(QStringLiteral("ListsStore"));
    lists.Store(true);
    ListRows.Store(false, true);
    ListLog(QStringLiteral("SyncToDoLists OK"));
}

} // namespace MS365Sync
