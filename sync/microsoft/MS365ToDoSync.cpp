// The list part of the to-do step: the account's To Do lists against the
// to-do lists of the item account, with the changed tasks of every list
// loaded through its delta query for the to-do pass.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "mail/transfer/graph/OCItems.h"
#include "modules/frames/TagMarkup.h"
#include "sync/microsoft/MS365Convert.h"
#include "sync/microsoft/MS365Steps.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "sync/framework/LoadedStamps.h"

#include "core/platform/VexaError.h"
#include "core/settings/SettingsOther.h"
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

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
    EndIfCancelled(Client);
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
        EndIfCancelled(Client);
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
        auto same = std::find_if(fresh.rbegin(), fresh.rend(),
                                 [&](TTreeInfo* l) { return l->GetName() == r->Name(); });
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

namespace {

[[noreturn]] void ListSyncError() {
    throw EVexaError(QStringLiteral("List sync error."));
}

qint32 LocalListOf(const TSyncInfoList& ListRows, const QString& FolderID) {
    const qsizetype i = ListRows.IndexOfSyncInfo(TextHash64(FolderID), false);
    if (i < 0) ListSyncError();
    return qint32(ListRows.Get(i)->idLocalRecord());
}

void PointRow(TSyncInfo& Row, const TOCTask& K) {
    Row.SetidRecord(K.FID.isEmpty() ? 0 : TextHash64(K.FID));
    Row.SetIDStr(K.FID);
    Row.SetID2Str(K.FParentFolderID);
    Row.Changed = true;
}

} // namespace

void RemoteToDoToLocal(TOCTask& K, TToDo& T, TCategoryList& Categories, const TSyncInfoList& ListRows) {
    T.SetidList(LocalListOf(ListRows, K.FParentFolderID));
    T.SetTitle(K.FSubject);
    const double due = T.GetDueDate().Value();
    if (due != 0 && std::floor(due) == K.FDueDateTime.Value())
        T.SetDueDate(TDateTime(std::floor(K.FDueDateTime.Value()) + (due - std::floor(due))));
    else
        T.SetDueDate(K.FDueDateTime);
    if (K.FBodyContentType == obctHTML) {
        QString html = K.FBodyContent;
        html.remove(QStringLiteral("\r\n"));
        T.SetTextHTML(HTMLToTagTextMSHTML(html));
    } else {
        T.SetText(K.FBodyContent);
    }
    T.Category().SetidCategory(
        K.Categories().isEmpty() ? 0 : Categories.FindCategory(K.Categories().first(), true));
    T.Reminder().SetTime(K.FIsReminderOn ? K.FReminderDateTime : TDateTime(0.0));
    if (K.Status() == otsCompleted) {
        T.SetCompletion(100);
        T.SetCompleted(K.CompletedDateTime());
    } else if (T.Completion() == 100) {
        T.SetCompletion(0);
    }
    T.SetPriority(RemoteImportanceToPriority(K.FImportance, T.Priority()));
    if (K.Recurrence().FPatternType != orptNoRecurrence && T.Completion() != 100) {
        if (RemoteRecurrenceToLocal(K.Recurrence(), T.GetRepeatInfo()) && T.GetIsStored())
            T.GetRepeatInfo().StoreInfo();
    } else if (T.HasRepeatInfo() && T.GetRepeatInfo().StartDate().Value() != 0) {
        if (T.GetIsStored()) T.GetRepeatInfo().Delete(true);
        T.DropRepeatInfo();
    }
}

void LocalToDoToRemote(TToDo& T, TOCTask*& K, TOutlookCom& Client, TSyncInfoList& Rows,
                       const TSyncInfoList& ListRows) {
    const qsizetype li = ListRows.IndexOfSyncInfo(qint64(T.idList()), true);
    if (li < 0) ListSyncError();
    const qint64 paired = ListRows.Get(li)->idRecord();
    const qsizetype ri = Rows.IndexOfSyncInfo(T.idItem(), true);
    if (!K || TextHash64(K->FParentFolderID) != paired) {
        TOCTaskFolder* folder = nullptr;
        for (qsizetype i = 0; i < Client.TaskFoldersCount() && !folder; ++i)
            if (TextHash64(Client.GetTaskFolder(i)->FID) == paired) folder = Client.GetTaskFolder(i);
        if (!folder) ListSyncError();
        if (!K || !K->FID.isEmpty()) {
            if (K) Client.DeleteTask(K);
            K = Client.NewTask(folder->FID);
        } else {
            K->FParentFolderID = folder->FID;
        }
        if (ri >= 0) PointRow(*Rows.Get(ri), *K);
    }
    try {
        K->FSubject = T.Title();
        K->FDueDateTime = T.GetDueDate();
        const QString rich = T.TextHTML();
        if (rich.contains(u'<')) {
            K->FBodyContentType = obctHTML;
            K->FBodyContent = QString(rich).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        } else {
            K->FBodyContentType = obctText;
            K->FBodyContent = T.Text();
        }
        K->Categories().clear();
        if (T.Category().idCategory() != 0) K->Categories() << T.Category().GetName();
        const TDateTime reminder = T.Reminder().Time();
        K->FIsReminderOn = reminder.Value() != 0;
        if (K->FIsReminderOn) K->FReminderDateTime = reminder;
        if (T.Completion() == 100) {
            K->SetStatus(otsCompleted);
            K->SetCompletedDateTime(T.Completed());
        } else if (K->Status() == otsCompleted) {
            K->SetStatus(otsInProgress);
        }
        K->FImportance = PriorityToImportance(T.Priority());
        TRepeatInfo& rule = T.GetRepeatInfo();
        if (T.GetIsStored()) rule.Load();
        if (rule.StartDate().Value() < 10000) {
            K->Recurrence().Clear();
        } else {
            if (K->FDueDateTime.Value() == 0) K->FDueDateTime = rule.EndDate();
            LocalRecurrenceToRemote(rule, K->Recurrence(), true);
        }
        K->Store();
    } catch (const std::exception& e) {
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nToDo: ") + T.GetShortText());
    }
    // The row follows the task the service now holds (a new one has its id only now).
    if (ri >= 0 && Rows.Get(ri)->IDStr() != K->FID) PointRow(*Rows.Get(ri), *K);
}

bool SameToDo(const TOCTask& K, TToDo& T, const TSyncInfoList& ListRows) {
    return K.FStartDateTime == T.StartTime() && K.FDueDateTime == T.GetDueDate() && K.FSubject == T.Title() &&
           ListRows.FindIDs(qint64(T.idList()), TextHash64(K.FParentFolderID));
}

void SyncToDos(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
               TToDoList& ToDos, TSyncInfoList& Rows, TSyncInfoList& ListRows, TCategoryList& Categories,
               bool DeleteItems, std::vector<TSyncItems>& Conflicts, TDeltaTokens& Tokens) {
    // The list step writes in the same transaction as the to-dos.
    TWriteTransaction tr(DB);
    const TDeltaTokens startTokens = Tokens;
    SyncToDoLists(DB, idDevice, idAccount, Direction, Client, ListRows, DeleteItems, Tokens);
    ToDos.LoadAccount(idAccount);
    ToDos.SortByLevel(false);
    // A to-do the user edits while the step holds the service's version keeps the edit.
    TLoadedStamps stamps;
    stamps.Keep(ToDos);
    ListLog(QStringLiteral("ToDos.Count %1").arg(ToDos.Count()));
    Rows.Load(idDevice, dbToDos);
    ListLog(QStringLiteral("SyncInfo.Count %1").arg(Rows.Count()));
    QHash<QString, TOCTask*> remote;
    std::vector<TOCTask*> remoteOrder;
    for (qsizetype i = 0; i < Client.TasksCount(); ++i) {
        TOCTask* k = Client.GetTask(i);
        if (!remote.contains(k->FID)) remoteOrder.push_back(k);
        remote.insert(k->FID, k);
    }
    ListLog(QStringLiteral("Tasks.Count %1").arg(remoteOrder.size()));

    QHash<qint64, TToDo*> loaded;
    for (qsizetype i = 0; i < ToDos.Count(); ++i)
        loaded.insert(ToDos.Get(i)->idItem(), static_cast<TToDo*>(ToDos.Get(i)));
    QSet<TSyncInfo*> dropped;
    auto rowOf = [&](qsizetype i) -> TSyncInfo* {
        if (i < 0) return nullptr;
        TSyncInfo* row = Rows.Get(i);
        return dropped.contains(row) ? nullptr : row;
    };
    auto deleteRow = [&](TSyncInfo* row) {
        for (qsizetype i = Rows.Count() - 1; i >= 0; --i)
            if (Rows.Get(i) == row) return Rows.Delete(i, true);
    };

    std::vector<TOCTask*> fresh;
    for (TOCTask* first : remoteOrder) {
        TOCTask* k = remote.value(first->FID); // the latest copy of the id
        TSyncInfo* row = rowOf(Rows.IndexOfSyncInfo(TextHash64(k->FID), false));
        if (k->Status() == otsDeleted) {
            if (!row) continue;
            TToDo* t = loaded.value(row->idLocalRecord(), nullptr);
            if (!t) {
                deleteRow(row);
            } else if (Direction == sd2Way || Direction == sdToVexa) {
                loaded.remove(t->idItem());
                if (DeleteItems && t->CanExport()) {
                    ListLog(QStringLiteral("DeleteToDo1 %1").arg(t->idItem()));
                    deleteRow(row);
                    ToDos.DeleteItem(t, true, true);
                } else {
                    dropped.insert(row);
                }
            } else {
                deleteRow(row);
            }
        } else if (!row) {
            fresh.push_back(k);
        }
    }
    ListLog(QStringLiteral("NewItems.Count %1").arg(fresh.size()));

    for (qsizetype i = Rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = Rows.Get(i);
        if (dropped.contains(row) || loaded.contains(row->idLocalRecord())) continue;
        if (DeleteItems && ListOutward(Direction)) {
            if (TOCTask* k = remote.value(row->IDStr(), nullptr)) {
                ListLog(QStringLiteral("Task.Delete1 ") + k->FID);
                remote.remove(k->FID);
                Client.DeleteTask(k);
            } else {
                ListLog(QStringLiteral("Task.Delete2 ") + row->IDStr());
                try {
                    Client.DeleteTaskByID(row->ID2Str(), row->IDStr());
                } catch (const std::exception& e) {
                    ListLog(QStringLiteral("Task.Delete2 ") + QString::fromUtf8(e.what()));
                }
            }
        }
        Rows.Delete(i, true);
    }

    const bool replace = Settings::Sync::ConflictReplace.Get();
    for (qsizetype i = ToDos.Count() - 1; i >= 0; --i) {
        StepPosition(Client, ToDos.Count() - i, ToDos.Count());
        auto* t = static_cast<TToDo*>(ToDos.Get(i));
        if (!loaded.contains(t->idItem()) || !t->CanExport()) continue;
        TSyncInfo* row = rowOf(Rows.IndexOfSyncInfo(t->idItem(), true));
        if (!row) {
            auto same = std::find_if(fresh.rbegin(), fresh.rend(),
                                     [&](TOCTask* k) { return k && SameToDo(*k, *t, ListRows); });
            if (same != fresh.rend()) {
                TOCTask* k = *same;
                ListLog(QStringLiteral("Add1 ") + k->FID + QStringLiteral(" %1").arg(t->idItem()));
                Rows.Add(TextHash64(k->FID), t->idItem(), k->FID, k->FParentFolderID);
                *same = nullptr;
            } else if (Direction == sdToVexa) {
                if (DeleteItems) {
                    ListLog(QStringLiteral("DeleteToDo2 %1").arg(t->idItem()));
                    loaded.remove(t->idItem());
                    ToDos.DeleteItem(t, true, true);
                }
            } else {
                ListLog(QStringLiteral("Add2 %1").arg(t->idItem()));
                TOCTask* k = nullptr;
                LocalToDoToRemote(*t, k, Client, Rows, ListRows);
                const qsizetype n = Rows.Add(TextHash64(k->FID), t->idItem(), k->FID, k->FParentFolderID);
                Rows.Get(n)->Changed = true;
            }
            continue;
        }
        TOCTask* r = remote.value(row->IDStr(), nullptr);
        if (r && r->Status() == otsDeleted) r = nullptr;
        const bool changed = t->LastChanged() > row->LastChanged;
        const bool remoteChanged =
            r && r->FLastModifiedDateTime.Value() > row->LastChanged.Value() + ChangeMargin;
        const QString ids = QStringLiteral(" %1").arg(t->idItem());
        if (changed && remoteChanged && Direction == sd2Way) {
            if (replace) {
                if (t->LastChanged() > r->FLastModifiedDateTime) {
                    ListLog(QStringLiteral("Copy01 %1 ").arg(t->idItem()) + r->FID);
                    LocalToDoToRemote(*t, r, Client, Rows, ListRows);
                } else {
                    ListLog(QStringLiteral("Copy02 ") + r->FID + ids);
                    RemoteToDoToLocal(*r, *t, Categories, ListRows);
                }
                row->Changed = true;
            } else {
                ListLog(QStringLiteral("Copy0 ") + r->FID + ids);
                TToDoList scratch(DB);
                TToDo* s = scratch.AddNew();
                RemoteToDoToLocal(*r, *s, Categories, ListRows);
                TSyncItems conflict;
                conflict.Item1 = static_cast<TVexaItem*>(t);
                conflict.Title2 = s->GetShortText();
                conflict.Text2 = s->GetFullText();
                conflict.LastChanged2 = r->FLastModifiedDateTime;
                conflict.Task = r;
                Conflicts.push_back(conflict);
            }
        } else if (changed && r) {
            if (Direction == sdToVexa) {
                ListLog(QStringLiteral("Copy1 ") + r->FID + ids);
                RemoteToDoToLocal(*r, *t, Categories, ListRows);
            } else {
                ListLog(QStringLiteral("Copy2 %1 ").arg(t->idItem()) + r->FID);
                LocalToDoToRemote(*t, r, Client, Rows, ListRows);
            }
            row->Changed = true;
        } else if (changed && ListOutward(Direction)) {
            ListLog(QStringLiteral("Copy3 %1 ").arg(t->idItem()) + row->IDStr());
            TOCTask* k = nullptr;
            try {
                k = Client.LoadTask(row->ID2Str(), row->IDStr());
            } catch (const std::exception& e) {
                if (!IsItemNotFound(e)) throw;
                deleteRow(row);
                continue;
            }
            if (!k) {
                k = Client.NewTask(row->ID2Str());
                k->FID = row->IDStr();
            }
            LocalToDoToRemote(*t, k, Client, Rows, ListRows);
            row->Changed = true;
        } else if (!changed && remoteChanged) {
            if (Direction == sd2Way || Direction == sdToVexa) {
                ListLog(QStringLiteral("Copy4 ") + r->FID + ids);
                RemoteToDoToLocal(*r, *t, Categories, ListRows);
            } else {
                ListLog(QStringLiteral("Copy6 %1 ").arg(t->idItem()) + r->FID);
                LocalToDoToRemote(*t, r, Client, Rows, ListRows);
            }
            row->Changed = true;
        }
    }

    std::vector<TToDo*> newRules;
    NextStatusStep();
    qsizetype freshPos = 0;
    for (TOCTask* k : fresh) {
        StepPosition(Client, ++freshPos, qsizetype(fresh.size()));
        if (!k) continue;
        if (Direction != sdFromVexa) {
            TToDo* t = ToDos.AddNew();
            ListLog(QStringLiteral("Add3 ") + k->FID + QStringLiteral(" %1").arg(t->idItem()));
            RemoteToDoToLocal(*k, *t, Categories, ListRows);
            if (t->HasRepeatInfo() && t->GetRepeatInfo().StartDate().Value() != 0) newRules.push_back(t);
            Rows.Add(TextHash64(k->FID), t->idItem(), k->FID, k->FParentFolderID);
        } else if (DeleteItems) {
            ListLog(QStringLiteral("Task.Delete3 ") + k->FID);
            Client.DeleteTask(k);
        }
    }

    ListLog(QStringLiteral("ToDosStore"));
    if (LeaveOutEdited(stamps, ToDos, Rows, Conflicts, false)) Tokens = startTokens;
    Categories.Store(true);
    ToDos.Store(true);
    for (TToDo* t : newRules)
        t->GetRepeatInfo().StoreInfo();
    tr.Commit();
    ListLog(QStringLiteral("SyncToDos OK"));
}

void ApplyToDoConflicts(TDB& DB, qint32 idDevice, TOutlookCom& Client, TSyncInfoList& Rows,
                        const TSyncInfoList& ListRows, std::vector<TSyncItems>& Conflicts,
                        TCategoryList& Categories) {
    Q_UNUSED(DB);
    Q_UNUSED(idDevice);
    for (TSyncItems& c : Conflicts) {
        if (c.Direction == 2 || !c.Task) continue;
        auto* t = dynamic_cast<TToDo*>(std::get<TVexaItem*>(c.Item1));
        const qsizetype i = Rows.IndexOfSyncInfo(TextHash64(c.Task->FID), false);
        if (!t || i < 0) continue;
        TSyncInfo* row = Rows.Get(i);
        if (c.Direction == 0) {
            ListLog(QStringLiteral("Copy7 %1 ").arg(t->idItem()) + c.Task->FID);
            LocalToDoToRemote(*t, c.Task, Client, Rows, ListRows);
        } else {
            ListLog(QStringLiteral("Copy8 ") + c.Task->FID + QStringLiteral(" %1").arg(t->idItem()));
            RemoteToDoToLocal(*c.Task, *t, Categories, ListRows);
            t->Store(true);
        }
        row->Changed = true;
    }
}

} // namespace MS365Sync
