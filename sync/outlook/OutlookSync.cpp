#include "sync/outlook/OutlookSync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarServices.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ItemOperations.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/framework/SynchrThread.h"
#include "sync/outlook/MAPISession.h"
#include "sync/outlook/OutlookItems.h"

#include <cmath>

namespace {

qint64 RecordOfIdentity(const QString& Identity) {
    const QByteArray b = HexToBin(Identity.right(8));
    if (b.size() != 4) return 0;
    quint32 v = 0;
    for (int i = 0; i < 4; ++i)
        v |= quint32(quint8(b[i])) << (8 * i);
    return qint64(v);
}

QString IdentityOfRecord(qint64 Record) {
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint64(Record) >> (8 * i)) & 0xFF);
    return BinToHex(b);
}

// Times compared to the second: what went through a file time comes back
// with the rounding of its milliseconds.
QString TimeKey(TDateTime T) {
    return QString::number(qRound64(T.Value() * 86400.0));
}

void Log(const QString& Text) {
    AddLog(Text);
}

// One kind of the run: how its program items are read, written, deleted and compared.
struct TKind {
    int Bit = 0;
    TOutlookDefFolder Folder = olFolderContacts;
    TOutlookItemType OutlType = TOutlookItemType::itContact;
    int StatusText = 0;
    TVexaItemList* List = nullptr;
    // Loads the kind's program items; true when the container was replaced.
    std::function<bool()> Prepare;
    std::function<TVexaItem*()> AddNew;
    std::function<void(TVexaItem&, IMAPIFolder*, const TSBinary&)> Read;
    std::function<TSBinary(TVexaItem&, IMAPIFolder*, const TSBinary*)> Write;
    std::function<void(TVexaItem&)> DeleteLocal;
    std::function<QString(TVexaItem&)> Key;
    std::vector<quint32> KeyTags;
    std::function<QString(const std::vector<TSPropValue>&)> OutlookKey;
    std::function<void()> StoreLists;
};

struct TRun {
    TDB& DB;
    TThreadParam& Param;
    TMsgStore& Store;
    std::vector<OutlSync::TSyncItems>& Conflicts;
};

// Cancel checks: a cancelled kind rolls its transaction back as it returns.
bool Cancelled() {
    return StatusCancelled();
}

bool SyncKind(TRun& Run, TKind& K, const std::shared_ptr<IMAPIFolder>& Folder, const QString& idFolder) {
    const TSyncDirection dir = Run.Param.Direction();
    const bool deleteItems = Run.Param.DeleteItems();
    const bool exportPrivate = Settings::Options::ExportPrivate.Get();
    SetStatusText(GetLangStr(K.StatusText));
    SetStatusSteps(6);
    TOutlItemInfoList snap;
    snap.LoadFromFolder(Run.Store, Folder, OutlookItemBit(K.OutlType));
    TOutlSyncInfoList rows(Run.DB);
    rows.Load(idFolder);
    if (K.Prepare && K.Prepare()) {
        // A new container: the pairs of the old one are retired, so that a
        // later run does not take their items for ones deleted here.
        rows.Delete(1, TOutlSyncInfoList::FolderKey(idFolder));
        rows.Clear();
    }
    NextStatusStep();
    if (Cancelled()) return false;
    TVexaItemList& list = *K.List;
    // Whether anything was read, written or deleted in this kind.
    bool acted = false;
    auto Read = [&](TVexaItem& Item, const TSBinary& ID) {
        acted = true;
        K.Read(Item, Folder.get(), ID);
    };
    auto Write = [&](TVexaItem& Item, const TSBinary* ID) {
        acted = true;
        return K.Write(Item, Folder.get(), ID);
    };
    auto DeleteLocal = [&](TVexaItem& Item) {
        acted = true;
        K.DeleteLocal(Item);
    };
    TWriteTransaction transaction(Run.DB);

    // Pass 1: pairs whose one side is gone.
    for (qsizetype r = rows.Count() - 1; r >= 0; --r) {
        TSyncInfo* row = rows.Get(r);
        const int si = snap.IndexOfItemInfo(rows.idOutlRecord(r));
        TVexaItem* local = list.FindItem(row->idLocalRecord());
        if (si < 0) {
            if (!local || dir == sdFromVexa)
                rows.DeleteRow(r, true);
            else if (deleteItems && local->CanExport()) {
                Log(QStringLiteral("Delete1 %1").arg(row->idLocalRecord()));
                DeleteLocal(*local);
                rows.DeleteRow(r, true);
            } else {
                list.Delete(list.IndexOfItem(local->idItem()));
                rows.Drop(r);
            }
        } else if (!local) {
            if (dir != sdToVexa) {
                if ((exportPrivate || !snap.Get(si)->FPrivate) && deleteItems) {
                    Log(QStringLiteral("Delete2 %1").arg(rows.idOutlRecord(r)));
                    snap.Delete(si);
                    rows.DeleteRow(r, true);
                } else {
                    snap.Remove(si);
                    rows.Drop(r);
                }
            } else
                rows.DeleteRow(r, true);
        }
        SetStatusPos(int(rows.Count() - r), int(rows.Count()));
        if (Cancelled()) return false;
    }

    std::vector<TVexaItem*> fresh;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TVexaItem* item = list.Get(i);
        if (item->CanExport() && rows.IndexOfLocal(item->idItem()) < 0) fresh.push_back(item);
    }

    // Pass 2: the Outlook items.
    NextStatusStep();
    for (int s = snap.Count() - 1; s >= 0; --s) {
        TOutlItemInfo* info = snap.Get(s);
        if (!exportPrivate && info->FPrivate) continue;
        const QString identity = info->FItemIDStr.right(8);
        const qsizetype ri = rows.IndexOfSyncInfo(identity);
        if (ri < 0) {
            bool paired = false;
            if (!fresh.empty()) {
                std::shared_ptr<IMAPIProp> obj;
                CheckMAPI(Run.Store.MsgStore()->OpenEntry(info->FItemID, MAPI_BEST_ACCESS, obj),
                          Run.Store.MsgStore());
                std::vector<TSPropValue> v;
                CheckMAPI(obj->GetProps(K.KeyTags, v), obj);
                v.resize(K.KeyTags.size());
                const QString key = K.OutlookKey(v);
                for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
                    if (K.Key(**it) == key) {
                        Log(QStringLiteral("Add1 %1 %2").arg((*it)->idItem()).arg(identity));
                        rows.Add(identity, (*it)->idItem());
                        fresh.erase(std::next(it).base());
                        paired = true;
                        break;
                    }
            }
            if (paired) {
            } else if (dir != sdFromVexa) {
                acted = true;
                TVexaItem* item = K.AddNew();
                Read(*item, info->FItemID);
                Log(QStringLiteral("Add3 %1 %2").arg(item->idItem()).arg(identity));
                rows.Add(identity, item->idItem());
            } else if (deleteItems)
                snap.Delete(s);
        } else {
            TSyncInfo* row = rows.Get(ri);
            TVexaItem* item = list.FindItem(row->idLocalRecord());
            if (item && item->CanExport()) {
                const bool outlChanged =
                    info->FLastModificationTime.Value() > row->LastChanged.Value() + OutlookChangeMargin;
                const bool progChanged = item->LastChanged().Value() > row->LastChanged.Value();
                if (outlChanged && progChanged && dir == sd2Way) {
                    if (Settings::Sync::ConflictReplace.Get()) {
                        if (item->LastChanged().Value() > info->FLastModificationTime.Value())
                            Write(*item, &info->FItemID);
                        else
                            Read(*item, info->FItemID);
                        row->Changed = true;
                    } else {
                        // The Outlook version as text, read straight from the item: a
                        // temporary program item would leave its series or group
                        // memberships behind.
                        std::shared_ptr<IMAPIProp> obj;
                        CheckMAPI(Run.Store.MsgStore()->OpenEntry(info->FItemID, MAPI_BEST_ACCESS, obj),
                                  Run.Store.MsgStore());
                        std::vector<TSPropValue> v;
                        CheckMAPI(obj->GetProps({PR_SUBJECT_W, PR_DISPLAY_NAME_W, PR_BODY_W}, v), obj);
                        v.resize(3);
                        OutlSync::TSyncItems c;
                        c.Item1 = item;
                        c.Title2 = PropValueToWideStr(v[0]).isEmpty() ? PropValueToWideStr(v[1])
                                                                      : PropValueToWideStr(v[0]);
                        c.Text2 = c.Title2 + QStringLiteral("\r\n") +
                                  PropValueToLongWideStr(v[2], obj.get(), PR_BODY_W);
                        c.LastChanged2 = info->FLastModificationTime;
                        c.idOutlRecord = info->FItemIDStr;
                        c.Kind = K.Bit;
                        Run.Conflicts.push_back(c);
                    }
                } else if (outlChanged) {
                    Log(QStringLiteral("Copy1 %1").arg(identity));
                    if (dir == sdFromVexa)
                        Write(*item, &info->FItemID);
                    else
                        Read(*item, info->FItemID);
                    row->Changed = true;
                } else if (progChanged) {
                    Log(QStringLiteral("Copy0 %1").arg(item->idItem()));
                    if (dir != sdToVexa)
                        Write(*item, &info->FItemID);
                    else
                        Read(*item, info->FItemID);
                    row->Changed = true;
                }
            }
        }
        SetStatusPos(snap.Count() - s, snap.Count());
        if (Cancelled()) return false;
    }

    // Pass 3: new program items. The pair takes the created item's own id.
    NextStatusStep();
    for (size_t i = 0; i < fresh.size(); ++i) {
        TVexaItem* item = fresh[i];
        if (dir != sdToVexa) {
            const TSBinary id = Write(*item, nullptr);
            const QString identity = BinToHex(id).right(8);
            Log(QStringLiteral("Add2 %1 %2").arg(item->idItem()).arg(identity));
            if (!identity.isEmpty()) rows.Add(identity, item->idItem());
        } else if (deleteItems)
            DeleteLocal(*item);
        SetStatusPos(int(i + 1), int(fresh.size()));
        if (Cancelled()) return false;
    }
    NextStatusStep();
    // An unchanged kind has nothing to store: its items were only compared.
    if (acted) K.StoreLists();
    transaction.Commit();
    rows.Store(true, false);
    return true;
}

} // namespace

// ---- pair rows ------------------------------------------------------------------

QString TOutlSyncInfoList::idOutlRecord(const TSyncInfo& Row) {
    return IdentityOfRecord(Row.idRecord());
}

qsizetype TOutlSyncInfoList::Add(const QString& idOutlRecord, qint64 idLocalRecord) {
    const qsizetype i =
        TSyncInfoList::Add(RecordOfIdentity(idOutlRecord), idLocalRecord, 0, QString(), QString());
    if (FIndexBuilt) {
        FByIdentity.insert(this->idOutlRecord(i), i);
        FByLocal.insert(idLocalRecord, i);
    }
    return i;
}

void TOutlSyncInfoList::BuildIndex() const {
    FByIdentity.clear();
    FByLocal.clear();
    for (qsizetype i = 0; i < Count(); ++i) {
        if (Dropped(i)) continue;
        FByIdentity.insert(idOutlRecord(i), i);
        FByLocal.insert(Get(i)->idLocalRecord(), i);
    }
    FIndexBuilt = true;
}

qsizetype TOutlSyncInfoList::IndexOfSyncInfo(const QString& idOutlRecord) const {
    if (!FIndexBuilt) BuildIndex();
    return FByIdentity.value(idOutlRecord.right(8), -1);
}

qsizetype TOutlSyncInfoList::IndexOfLocal(qint64 idLocalRecord) const {
    if (!FIndexBuilt) BuildIndex();
    return FByLocal.value(idLocalRecord, -1);
}

qint32 TOutlSyncInfoList::FolderKey(const QString& idFolder) {
    return qint32(TextHash64(idFolder) & 0xFFFFFFFF);
}

void TOutlSyncInfoList::Load(const QString& idFolder) {
    FidFolder = idFolder;
    FDropped.clear();
    FIndexBuilt = false;
    TSyncInfoList::Load(1, FolderKey(idFolder));
}

// ---- the run ---------------------------------------------------------------------

void OutlookSyncRun(TDB& DB, TThreadParam& Param, const TOutlookConflictHandler& ConflictHandler) {
    AddLog(QStringLiteral("Start Sync %1  %2").arg(Param.Name()).arg(Param.idThreadParam()));
    ShowStatus(QStringLiteral("Outlook Sync"), 0, true);
    SetStatusText(GetLangStr(1034));
    struct TRelease {
        std::shared_ptr<IMAPISession> Second;
        std::unique_ptr<TMsgStore> Store;
        bool LoggedOn = false;
        ~TRelease() {
            Store.reset();
            if (Second) Second->Logoff();
            if (LoggedOn) {
                try {
                    MAPILogOff(true);
                } catch (const std::exception&) {
                    LogCurrentException();
                }
            }
            HideStatus();
        }
    } release;
    try {
        MAPILogOn(QString::fromLatin1(OutlookScratchProfile));
        release.LoggedOn = true;
        if (Param.URL().contains(u'\\') || Param.URL().contains(u'/')) {
            try {
                release.Store =
                    std::make_unique<TMsgStore>(MAPISession(), Param.URL(), false, QByteArray(), true);
            } catch (const EFileNotFound&) {
                throw EVexaError(GetLangStr(1737).replace(QStringLiteral("%s"), Param.URL()));
            }
        } else {
            CheckMAPI(
                MAPILogonEx(Param.Login(), MAPI_EXTENDED | MAPI_NEW_SESSION | MAPI_NO_MAIL, release.Second));
            release.Store = std::make_unique<TMsgStore>(release.Second, Param.URL());
        }
        TMsgStore& store = *release.Store;
        store.SetStoreCopyID(true);
        const TItemTypes types = Param.ItemTypes();
        std::vector<OutlSync::TSyncItems> conflicts;
        TRun run{DB, Param, store, conflicts};

        TContactList contacts(DB);
        TContactList groups(DB, true);
        TTaskList events(DB);
        TToDoList todos(DB);
        TNoteList notes(DB);
        TCategoryList categories(DB);
        categories.Load(CategoryTypeBit(ctCategory));

        auto container = [&](const QString& Name, bool Calendar, bool& Replaced) {
            const qint32 id = Param.Params().Values(Name).toInt();
            Replaced = !(id != 0 && ItemExists(DB, id));
            if (!Replaced) return id;
            const qint32 made =
                Calendar ? GetDefaultCalendar(DB, 1, false, true) : GetDefaultToDoList(DB, 1, false, true);
            Param.Params().SetValue(Name, QString::number(made));
            Param.Store(false);
            return made;
        };

        TKind kinds[4];
        TKind& kc = kinds[0];
        kc.Bit = 1;
        kc.Folder = olFolderContacts;
        kc.OutlType = TOutlookItemType::itContact;
        kc.StatusText = 1030;
        kc.List = &contacts;
        kc.Prepare = [&] {
            contacts.LoadAccount(1);
            groups.LoadAccount(1);
            return false;
        };
        kc.AddNew = [&] { return contacts.AddNew(); };
        kc.Read = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary& ID) {
            ReadOutlookContact(store, F, ID, static_cast<TContact&>(I), &groups);
        };
        kc.Write = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary* ID) {
            return WriteOutlookContact(static_cast<TContact&>(I), store, F, ID);
        };
        kc.DeleteLocal = [&](TVexaItem& I) { contacts.DeleteItem(&I, true, true); };
        kc.Key = [](TVexaItem& I) {
            TContact& c = static_cast<TContact&>(I);
            return c.GetFieldByID(1) + u'\n' + c.GetFieldByID(2) + u'\n' + c.GetFieldByID(21);
        };
        kc.KeyTags = {PR_GIVEN_NAME_W, PR_SURNAME_W, PR_COMPANY_NAME_W};
        kc.OutlookKey = [](const std::vector<TSPropValue>& V) {
            return PropValueToWideStr(V[0]) + u'\n' + PropValueToWideStr(V[1]) + u'\n' +
                   PropValueToWideStr(V[2]);
        };
        kc.StoreLists = [&] {
            contacts.Store(true);
            groups.Store(true);
        };

        TKind& ke = kinds[1];
        ke.Bit = 8;
        ke.Folder = olFolderCalendar;
        ke.OutlType = TOutlookItemType::itAppointment;
        ke.StatusText = 1032;
        ke.List = &events;
        ke.Prepare = [&] {
            bool replaced = false;
            const qint32 calendar = container(QStringLiteral("idCalendar"), true, replaced);
            events.SetDefaultidCalendar(calendar);
            events.LoadCalendar(calendar);
            events.LoadRepeating(true);
            return replaced;
        };
        ke.AddNew = [&] { return events.AddNew(); };
        ke.Read = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary& ID) {
            ReadOutlookAppointment(store, F, ID, static_cast<TTask&>(I), categories);
        };
        ke.Write = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary* ID) {
            return WriteOutlookAppointment(static_cast<TTask&>(I), store, F, ID);
        };
        ke.DeleteLocal = [&](TVexaItem& I) {
            TTask& t = static_cast<TTask&>(I);
            DeleteTask(&t, true, true, true);
            events.Delete(events.IndexOfItem(t.idItem()));
        };
        ke.Key = [](TVexaItem& I) {
            TTask& t = static_cast<TTask&>(I);
            return TimeKey(t.StartTime()) + u'\n' + TimeKey(t.EndTime()) + u'\n' + t.Title();
        };
        ke.KeyTags = {store.GetPropertyID(npAppointmentStart), store.GetPropertyID(npAppointmentEnd),
                      PR_SUBJECT_W};
        ke.OutlookKey = [](const std::vector<TSPropValue>& V) {
            return TimeKey(PropValueToDateTime(V[0])) + u'\n' + TimeKey(PropValueToDateTime(V[1])) + u'\n' +
                   PropValueToWideStr(V[2]);
        };
        ke.StoreLists = [&] {
            categories.Store(true);
            events.Store(true, true);
        };

        TKind& kt = kinds[2];
        kt.Bit = 16;
        kt.Folder = olFolderTasks;
        kt.OutlType = TOutlookItemType::itTask;
        kt.StatusText = 1033;
        kt.List = &todos;
        kt.Prepare = [&] {
            bool replaced = false;
            const qint32 list = container(QStringLiteral("idList"), false, replaced);
            todos.SetDefaultidList(list);
            todos.LoadList(list);
            return replaced;
        };
        kt.AddNew = [&] { return todos.AddNew(); };
        kt.Read = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary& ID) {
            ReadOutlookTask(store, F, ID, static_cast<TToDo&>(I), categories);
        };
        kt.Write = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary* ID) {
            return WriteOutlookTask(static_cast<TToDo&>(I), store, F, ID);
        };
        kt.DeleteLocal = [&](TVexaItem& I) { todos.DeleteItem(&I, true, true); };
        // Outlook keeps whole task dates; both sides are compared as dates.
        kt.Key = [](TVexaItem& I) {
            TToDo& t = static_cast<TToDo&>(I);
            return TimeKey(t.StartTime().DatePart()) + u'\n' + TimeKey(t.GetDueDate().DatePart()) + u'\n' +
                   t.Title();
        };
        kt.KeyTags = {store.GetPropertyID(npTaskStartDate), store.GetPropertyID(npTaskDueDate), PR_SUBJECT_W};
        kt.OutlookKey = [](const std::vector<TSPropValue>& V) {
            return TimeKey(OutlookTaskDateToDate(PropValueToDateTime(V[0]))) + u'\n' +
                   TimeKey(OutlookTaskDateToDate(PropValueToDateTime(V[1]))) + u'\n' +
                   PropValueToWideStr(V[2]);
        };
        kt.StoreLists = [&] {
            categories.Store(true);
            todos.Store(true);
        };

        TKind& kn = kinds[3];
        kn.Bit = 4;
        kn.Folder = olFolderNotes;
        kn.OutlType = TOutlookItemType::itNote;
        kn.StatusText = 1031;
        kn.List = &notes;
        kn.Prepare = [&] {
            notes.LoadAccount(1);
            notes.LoadTabs(false);
            return false;
        };
        kn.AddNew = [&] { return notes.AddNew(); };
        kn.Read = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary& ID) {
            ReadOutlookStickyNote(store, F, ID, static_cast<TNote&>(I));
        };
        kn.Write = [&](TVexaItem& I, IMAPIFolder* F, const TSBinary* ID) {
            return WriteOutlookStickyNote(static_cast<TNote&>(I), store, F, ID);
        };
        kn.DeleteLocal = [&](TVexaItem& I) { notes.DeleteItem(&I, true, true); };
        kn.Key = [](TVexaItem& I) { return TimeKey(I.Created()); };
        kn.KeyTags = {PR_CREATION_TIME};
        kn.OutlookKey = [](const std::vector<TSPropValue>& V) { return TimeKey(PropValueToDateTime(V[0])); };
        kn.StoreLists = [&] { notes.Store(true); };

        // Contacts, events, to-dos, notes.
        std::vector<std::pair<TKind*, std::shared_ptr<IMAPIFolder>>> done;
        std::vector<QString> doneIDs;
        for (TKind& k : kinds) {
            const bool enabled = (k.Bit == 1 && (types & ItemTypeBit(itContact))) ||
                                 (k.Bit == 8 && (types & ItemTypeBit(itTask))) ||
                                 (k.Bit == 16 && (types & ItemTypeBit(itToDo))) ||
                                 (k.Bit == 4 && (types & ItemTypeBit(itNote)));
            if (!enabled) continue;
            TSBinary id;
            store.GetDefaultFolder(k.Folder, id);
            if (id.isEmpty()) continue;
            auto folder = store.OpenFolder(id);
            const QString idFolder = BinToHex(id);
            if (!SyncKind(run, k, folder, idFolder) || Cancelled()) return;
            done.push_back({&k, folder});
            doneIDs.push_back(idFolder);
        }

        if (!conflicts.empty()) {
            std::vector<::TSyncItems> shown(conflicts.begin(), conflicts.end());
            const bool confirmed = ConflictHandler && ConflictHandler(shown);
            for (size_t i = 0; i < conflicts.size(); ++i)
                conflicts[i].Direction = shown[i].Direction;
            if (confirmed) {
                for (size_t d = 0; d < done.size(); ++d) {
                    TKind& k = *done[d].first;
                    TOutlSyncInfoList rows(DB);
                    bool loaded = false;
                    for (OutlSync::TSyncItems& c : conflicts) {
                        if (c.Kind != k.Bit || c.Direction == 2) continue;
                        if (!loaded) {
                            SetStatusText(GetLangStr(k.StatusText));
                            rows.Load(doneIDs[d]);
                            loaded = true;
                        }
                        const qsizetype ri = rows.IndexOfSyncInfo(c.idOutlRecord);
                        if (ri < 0) continue;
                        TVexaItem* item = std::get<TVexaItem*>(c.Item1);
                        const TSBinary id = HexToBin(c.idOutlRecord);
                        if (c.Direction == 1)
                            k.Read(*item, done[d].second.get(), id);
                        else
                            k.Write(*item, done[d].second.get(), &id);
                        rows.Get(ri)->Changed = true;
                    }
                    if (!loaded) continue;
                    TWriteTransaction transaction(DB);
                    k.StoreLists();
                    transaction.Commit();
                    rows.Store(true, false);
                }
            }
        }
        AddLog(QStringLiteral("Sync OK"));
    } catch (const std::exception&) {
        LogCurrentException();
        throw;
    }
}

void OutlookSync(TDB& DB, TThreadParam& Param, TSynchrThread& Thread) {
    // The run's log, closed with the run when it is this run's own.
    std::unique_ptr<TThreadLog> log;
    if (Settings::Sync::FullLogs.Get() && !CurrentThreadLog())
        log.reset(GetThreadLog(QStringLiteral("OutlookSync")));
    OutlookSyncRun(DB, Param, [&](std::vector<::TSyncItems>& Items) {
        return Thread.SynchrItems(Items, GetLangStr(1206), GetLangStr(1204));
    });
}
