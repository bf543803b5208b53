#include "sync/davsync/CalDAVSyncEvents.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "sync/dav/IdWebDAV.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/davsync/CalDAVSyncItems.h"

#include <QHash>
#include <memory>

namespace CalDAVSync {

bool LoadCollectionItems(TCDCalendar& Client, const TSyncInfoList& Pairs, const QString& Token, bool Stale) {
    bool ready = true;
    for (qsizetype i = 0; i < Pairs.Count() && ready; ++i) ready = !Pairs.Get(i)->ID2Str().isEmpty();
    if (!Token.isEmpty() && Pairs.Count() > 0 && ready) {
        QString message;
        if (Stale) {
            try {
                Client.LoadAllItemsETags();
                return false;
            } catch (const EWebDAVError& e) {
                if (e.Status() < 500 || e.Status() > 599) throw;
                message = QString::fromUtf8(e.what());
                AddLog(QStringLiteral("LoadAllItemsETags ") + message + QStringLiteral(", sync-collection"));
            }
        }
        if (Client.LoadChangedItemsETags(Token, false)) {
            AddLog(QStringLiteral("sync-collection ") + QString::number(Client.ItemsCount()) +
                   QStringLiteral(" changed"));
            return true;
        }
        if (!message.isEmpty()) throw EVexaError(message);
        AddLog(QStringLiteral("sync-collection refused, LoadAllItemsETags"));
    }
    Client.LoadAllItemsETags();
    return false;
}

namespace {

// One server item taking part; Gone once the pruning took it out.
template <class TRemote> struct TEntry {
    qint64 ID = 0;
    bool CanExport = true;
    bool Gone = false;
    TRemote* Item = nullptr;
};

QString Id(qint64 V) {
    return QString::number(V);
}

// The kind-specific parts of the item passes.
struct TEventKind {
    using TRemote = TCDEvent;
    using TLocal = TTask;
    using TList = TTaskList;
    static constexpr bool ToDos = false;
    static const char* Name() { return "SyncTasks"; }
    static int Count(TCDCalendar& C) { return C.EventCount(); }
    static TRemote* Get(TCDCalendar& C, int I) { return C.GetEvent(I); }
    static TRemote* New(TCDCalendar& C) { return C.NewEvent(); }
    static TDateTime Modified(const TRemote& R) { return EventLastModified(R); }
    static bool Matches(const TRemote& R, TLocal& L) { return EventMatches(R, L); }
    static QString IDStr(const TRemote&) { return QString(); }
};

struct TToDoKind {
    using TRemote = TCDTask;
    using TLocal = TToDo;
    using TList = TToDoList;
    static constexpr bool ToDos = true;
    static const char* Name() { return "SyncToDos"; }
    static int Count(TCDCalendar& C) { return C.TaskCount(); }
    static TRemote* Get(TCDCalendar& C, int I) { return C.GetTask(I); }
    static TRemote* New(TCDCalendar& C) { return C.NewTask(); }
    static TDateTime Modified(const TRemote& R) { return R.LastModifiedInLocalTZ(); }
    static bool Matches(const TRemote& R, TLocal& L) { return ToDoMatches(R, L); }
    static QString IDStr(const TRemote& R) { return R.ID(); }
};

// The labels of one kind, in the order of the case table.
struct TLabels {
    QString Delete1, Delete2, DeleteServer1, DeleteServer2, Copy1, Copy01, Copy02, Copy2, Copy3, Copy4, Copy5,
        Copy6;
};
const TLabels EventLabels{QStringLiteral("DeleteTask1 "), QStringLiteral("DeleteTask2 "),
                          QStringLiteral("DeleteEvent1 "), QStringLiteral("DeleteEvent2 "),
                          QStringLiteral("CopyTask1 "),   QStringLiteral("CopyTask01 "),
                          QStringLiteral("CopyTask02 "),  QStringLiteral("CopyTask2 "),
                          QStringLiteral("CopyTask3 "),   QStringLiteral("CopyTask4 "),
                          QStringLiteral("CopyTask5 "),   QStringLiteral("CopyTask6 ")};
const TLabels ToDoLabels{QStringLiteral("DeleteToDo1 "), QStringLiteral("DeleteToDo2 "),
                         QStringLiteral("DeleteTask1 "), QStringLiteral("DeleteTask2 "),
                         QStringLiteral("CopyToDo1 "),   QStringLiteral("CopyToDo01 "),
                         QStringLiteral("CopyToDo02 "),  QStringLiteral("CopyToDo2 "),
                         QStringLiteral("CopyToDo3 "),   QStringLiteral("CopyToDo4 "),
                         QStringLiteral("CopyToDo5 "),   QStringLiteral("CopyToDo6 ")};

// Everything a pass needs besides the kind.
template <class K> struct TPass {
    TDB& DB;
    TCDCalendar& Client;
    typename K::TList& Local;
    TSyncInfoList& Pairs;
    TConflictList& Conflicts;
    TSyncDirection Direction;
    bool DeleteItems;
    const TLabels& L;
    // Server to local / local to server, and where new local items go.
    std::function<void(typename K::TRemote&, typename K::TLocal&)> ToLocal;
    std::function<bool(typename K::TLocal&, typename K::TRemote&, bool ClearCategories)> ToServer;
    std::function<void(typename K::TLocal&)> Place;
    std::function<void(typename K::TLocal&)> DeleteLocal;
    // To-dos in direction 2: the pair of a to-do living on elsewhere stays.
    std::function<bool(qint64 idLocal)> LivesElsewhere;

    bool Cancelled() const { return StatusCancelled(); }

    bool Run() {
        using TRemote = typename K::TRemote;
        using TLocal = typename K::TLocal;
        // [3] Server items.
        bool changesOnly = false;
        // (listed by the caller)
        std::vector<TEntry<TRemote>> remote;
        const int count = K::Count(Client);
        remote.reserve(size_t(count));
        QHash<qint64, int> byKey;
        const bool exportPrivate = Settings::Options::ExportPrivate.Get();
        for (int i = 0; i < count; ++i) {
            TRemote* r = K::Get(Client, i);
            TEntry<TRemote> e;
            e.ID = TextHash64(r->ID());
            e.CanExport = exportPrivate || r->Privacy() != epPrivate;
            e.Item = r;
            byKey.insert(e.ID, int(remote.size())); // the later of repeated ids wins
            remote.push_back(e);
        }
        AddLog(QString::fromLatin1(K::ToDos ? "TaskCount=" : "EventCount=") + QString::number(remote.size()));
        NextStatusStep();
        changesOnly = Client.ChangesOnly();
        const auto findRemote = [&](qint64 key) -> TEntry<TRemote>* {
            const auto it = byKey.constFind(key);
            if (it == byKey.constEnd() || remote[size_t(*it)].Gone) return nullptr;
            return &remote[size_t(*it)];
        };

        // [5] One write transaction up to the store of the local items.
        TWriteTransaction tr(DB);
        // [6] Pruning.
        const qsizetype pairCount = Pairs.Count();
        for (qsizetype i = pairCount - 1; i >= 0; --i) {
            TSyncInfo* p = Pairs.Get(i);
            TEntry<TRemote>* e = findRemote(p->idRecord());
            TLocal* local = static_cast<TLocal*>(Local.FindItem(p->idLocalRecord()));
            if (!e && changesOnly && !Client.IsReportedFile(p->ID2Str())) {
                // Not reported: unchanged on the server and not fetched.
            } else if (!e && !local) {
                Pairs.Delete(i, true);
            } else if (!e) {
                if (Direction == sdFromVexa) {
                    Pairs.Delete(i, true);
                } else if (local->CanExport() && DeleteItems) {
                    AddLog(L.Delete1 + Id(local->idItem()));
                    DeleteLocal(*local);
                    Local.Delete(Local.IndexOfItem(local->idItem()));
                    Pairs.Delete(i, true);
                } else {
                    Local.Delete(Local.IndexOfItem(local->idItem()));
                    Pairs.Forget(i);
                }
            } else if (!local) {
                if (Direction == sdToVexa) {
                    if (LivesElsewhere && LivesElsewhere(p->idLocalRecord())) {
                        Pairs.Forget(i);
                        e->Gone = true;
                    } else {
                        Pairs.Delete(i, true);
                    }
                } else {
                    if (DeleteItems && e->CanExport) {
                        AddLog(L.DeleteServer1 + e->Item->ID());
                        e->Item->Delete(false);
                        Pairs.Delete(i, true);
                    } else {
                        Pairs.Forget(i);
                    }
                    e->Gone = true;
                }
            }
            SetStatusPos(int(pairCount - i), int(pairCount));
            if (Cancelled()) return false;
        }

        // [4] New local items.
        std::vector<TLocal*> fresh;
        for (qsizetype i = 0; i < Local.Count(); ++i) {
            TLocal* t = static_cast<TLocal*>(Local.Get(i));
            if (t->CanExport() && Pairs.IndexOfSyncInfo(t->idItem(), true) < 0) fresh.push_back(t);
        }
        AddLog(QStringLiteral("NewItemsCount=") + QString::number(fresh.size()));
        NextStatusStep();

        // [5] The remote walk.
        const bool conflictReplace = Settings::Sync::ConflictReplace.Get();
        int done = 0;
        for (TEntry<TRemote>& e : remote) {
            ++done;
            if (e.Gone || !e.CanExport) {
                SetStatusPos(done, int(remote.size()));
                if (Cancelled()) return false;
                continue;
            }
            TRemote& r = *e.Item;
            const qsizetype at = Pairs.IndexOfSyncInfo(e.ID, false);
            if (at < 0) {
                TLocal* match = nullptr;
                for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
                    if (K::Matches(r, **it)) {
                        match = *it;
                        fresh.erase(std::next(it).base());
                        break;
                    }
                if (match) {
                    const QString idStr = K::IDStr(r);
                    Pairs.Add(e.ID, match->idItem(), idStr, HRefFileName(idStr, r.HRef()));
                } else if (Direction != sdFromVexa) {
                    TLocal* t = static_cast<TLocal*>(Local.AddNew(K::ToDos ? itToDo : itTask));
                    Place(*t);
                    AddLog(L.Copy1 + r.ID() + QStringLiteral("  ") + Id(t->idItem()));
                    ToLocal(r, *t);
                    const QString idStr = K::IDStr(r);
                    Pairs.Add(e.ID, t->idItem(), idStr, HRefFileName(idStr, r.HRef()));
                } else if (DeleteItems) {
                    AddLog(L.DeleteServer2 + r.ID());
                    r.Delete(false);
                }
            } else {
                TSyncInfo& p = *Pairs.Get(at);
                TLocal* t = static_cast<TLocal*>(Local.FindItem(p.idLocalRecord()));
                if (t && t->CanExport()) {
                    const TDateTime modified = K::Modified(r);
                    const bool remoteChanged = modified.Value() != 0 &&
                                               std::llround((modified.Value() - p.LastChanged.Value()) * MSPerDay) >
                                                   5000;
                    const bool localChanged = t->LastChanged().Value() > p.LastChanged.Value();
                    const QString lid = Id(t->idItem()), rid = r.ID();
                    bool keep = true; // SetPairFileName after the entry
                    const auto toServer = [&](const QString& Label, bool Clear) {
                        AddLog(Label + lid + QStringLiteral("  ") + rid);
                        if (ToServer(*t, r, Clear)) p.Changed = true;
                        else keep = false;
                    };
                    const auto toLocal = [&](const QString& Label) {
                        AddLog(Label + rid + QStringLiteral("  ") + lid);
                        ToLocal(r, *t);
                        p.Changed = true;
                    };
                    if (remoteChanged && localChanged && Direction == sd2Way) {
                        if (conflictReplace) {
                            if (t->LastChanged().Value() > modified.Value()) toServer(L.Copy01, false);
                            else toLocal(L.Copy02);
                        } else {
                            AddLog(QStringLiteral("NotSynced ") + lid + QStringLiteral("  ") + rid);
                            TSyncItems rec;
                            rec.Item1 = static_cast<TVexaItem*>(t);
                            TLocal* scratch = static_cast<TLocal*>(Local.AddNew(K::ToDos ? itToDo : itTask));
                            Place(*scratch);
                            ScratchFill(r, *scratch);
                            rec.Title2 = scratch->GetShortText();
                            rec.Text2 = scratch->GetFullText();
                            Local.Delete(Local.Count() - 1);
                            rec.LastChanged2 = modified;
                            if constexpr (K::ToDos) rec.Task = &r;
                            else rec.Event = &r;
                            Conflicts.push_back(rec);
                            keep = false;
                        }
                    } else if (remoteChanged) {
                        if (Direction == sdFromVexa) toServer(L.Copy2, true);
                        else toLocal(L.Copy3);
                    } else if (localChanged) {
                        if (Direction != sdToVexa) toServer(L.Copy4, Direction == sdFromVexa);
                        else toLocal(L.Copy5);
                    }
                    if (keep) SetPairFileName(p, r.HRef());
                }
            }
            SetStatusPos(done, int(remote.size()));
            if (Cancelled()) return false;
        }

        // [6] What is left of the new local items.
        AddLog(QStringLiteral("NewItemsCount=") + QString::number(fresh.size()));
        NextStatusStep();
        int pushed = 0;
        for (TLocal* t : fresh) {
            ++pushed;
            if (Direction != sdToVexa) {
                TRemote* r = K::New(Client);
                AddLog(L.Copy6 + Id(t->idItem()) + QStringLiteral("  ") + r->ID());
                if (ToServer(*t, *r, false)) {
                    const QString idStr = K::IDStr(*r);
                    Pairs.Add(TextHash64(r->ID()), t->idItem(), idStr, HRefFileName(idStr, r->HRef()));
                }
            } else if (DeleteItems) {
                AddLog(L.Delete2 + Id(t->idItem()));
                DeleteLocal(*t);
            }
            SetStatusPos(pushed, int(fresh.size()));
            if (Cancelled()) return false;
        }

        // [7] Local items, commit, pairs.
        StoreLocal();
        tr.Commit();
        Pairs.Store(true, false);
        AddLog(QString::fromLatin1(K::Name()) + QStringLiteral(" OK"));
        return true;
    }

    std::function<void(typename K::TRemote&, typename K::TLocal&)> ScratchFill;
    std::function<void()> StoreLocal;
};

bool InRange(const TTask& T, TDateTime From, TDateTime To) {
    const double s = T.StartTime().Value(), e = T.EndTime().Value();
    return (e > From.Value() || (e == From.Value() && e == s)) && s < To.Value();
}

} // namespace

bool SyncEvents(TDB& DB, TCDCalendar& Client, TTaskList& Events, TSyncInfoList& Pairs, TConflictList& Conflicts,
                const TEventPassArgs& A) {
    AddLog(QStringLiteral("SyncTasks"));
    SetStatusText(GetLangStr(1032));
    const bool ranged = A.From.Value() != 0;
    Events.Clear();
    Pairs.Clear();
    if (A.Calendar) {
        Pairs.Load(A.idDevice, A.Calendar->idItem());
        Events.LoadCalendar(A.Calendar->idItem());
        if (ranged)
            for (qsizetype i = Events.Count() - 1; i >= 0; --i)
                if (!InRange(*Events.Get(i), A.From, A.To)) Events.Delete(i);
    } else {
        Pairs.Load(A.idDevice, A.idDatabase);
        Events.LoadAccount(1, A.From, A.To);
        if (A.CategoryFilter >= 0)
            for (qsizetype i = Events.Count() - 1; i >= 0; --i)
                if (Events.Get(i)->Category().idCategory() != A.CategoryFilter) Events.Delete(i);
    }
    AddLog(QStringLiteral("SyncInfoCount=") + QString::number(Pairs.Count()));
    Events.LoadRepeating(true);
    AddLog(QStringLiteral("TasksCount=") + QString::number(Events.Count()));

    if (ranged) {
        Client.LoadEvents(A.From, A.To, 10, 50);
    } else {
        const bool changesOnly = LoadCollectionItems(Client, Pairs, A.Token, A.Stale);
        AddLog(QStringLiteral("ItemsCount=") + QString::number(Client.ItemsCount()));
        for (int i = 0; i < Client.ItemsCount(); ++i) Client.GetItem(i)->GetOnNextMultiget = true;
        if (changesOnly)
            for (qsizetype i = 0; i < Pairs.Count(); ++i) {
                const TSyncInfo* p = Pairs.Get(i);
                if (Client.IsReportedFile(p->ID2Str())) continue;
                TVexaItem* local = Events.FindItem(p->idLocalRecord());
                if (!local || local->LastChanged().Value() > p->LastChanged.Value()) Client.AddItemToLoad(p->ID2Str());
            }
        Client.MultiGetFromAllItemsETags(10, 50);
    }

    TCategoryList categories(DB);
    bool categoriesLoaded = false;
    const auto cats = [&]() -> TCategoryList* {
        if (!categoriesLoaded) {
            categories.Load();
            categoriesLoaded = true;
        }
        return &categories;
    };
    TPass<TEventKind> pass{DB,          Client,        Events,       Pairs, Conflicts, A.Direction,
                           A.DeleteItems, EventLabels, {},           {},    {},        {},
                           {}};
    pass.ToLocal = [](TCDEvent& R, TTask& T) { CalDAVToEvent(R, T); };
    pass.ScratchFill = [](TCDEvent& R, TTask& T) { CalDAVToEventPreview(R, T); };
    pass.ToServer = [&](TTask& T, TCDEvent& R, bool Clear) { return EventToCalDAV(T, R, Clear, cats()); };
    pass.Place = [&](TTask& T) {
        if (A.Calendar) T.SetidCalendar(A.Calendar->idItem());
        else if (A.CategoryFilter >= 0) T.Category().SetidCategory(A.CategoryFilter);
    };
    pass.DeleteLocal = [](TTask& T) { DeleteTask(&T, true, true, true); };
    pass.StoreLocal = [&] { Events.Store(true, true); };
    return pass.Run();
}

void ApplyEventConflicts(TSyncInfoList& Pairs, TConflictList& Conflicts) {
    std::unique_ptr<TCategoryList> categories;
    for (TSyncItems& rec : Conflicts) {
        if (!rec.Event || rec.Direction == 2) continue;
        TVexaItem* const* item = std::get_if<TVexaItem*>(&rec.Item1);
        if (!item || !*item) continue;
        const qsizetype at = Pairs.IndexOfSyncInfo(TextHash64(rec.Event->ID()), false);
        if (at < 0) continue;
        TSyncInfo& p = *Pairs.Get(at);
        TTask& t = *static_cast<TTask*>(*item);
        bool ok = true;
        if (rec.Direction == 1) {
            AddLog(QStringLiteral("CopyTask8 ") + rec.Event->ID() + QStringLiteral("  ") + Id(t.idItem()));
            CalDAVToEvent(*rec.Event, t);
        } else {
            AddLog(QStringLiteral("CopyTask7 ") + Id(t.idItem()) + QStringLiteral("  ") + rec.Event->ID());
            if (!categories) {
                categories = std::make_unique<TCategoryList>(t.DB());
                categories->Load();
            }
            ok = EventToCalDAV(t, *rec.Event, false, categories.get());
        }
        if (ok) {
            p.Changed = true;
            SetPairFileName(p, rec.Event->HRef());
        }
    }
}

bool SyncToDos(TDB& DB, TCDCalendar& Client, TToDoList& ToDos, TSyncInfoList& Pairs, TConflictList& Conflicts,
               const TToDoPassArgs& A) {
    AddLog(QStringLiteral("SyncToDos"));
    SetStatusText(GetLangStr(1033));
    Pairs.Clear();
    Pairs.Load(A.idDevice, A.idList);
    AddLog(QStringLiteral("SyncInfoCount=") + QString::number(Pairs.Count()));
    AddLog(QStringLiteral("ToDosCount=") + QString::number(ToDos.Count()));
    const bool changesOnly = LoadCollectionItems(Client, Pairs, A.Token, A.Stale);
    AddLog(QStringLiteral("ItemsCount=") + QString::number(Client.ItemsCount()));
    for (int i = 0; i < Client.ItemsCount(); ++i) Client.GetItem(i)->GetOnNextMultiget = true;
    if (changesOnly)
        for (qsizetype i = 0; i < Pairs.Count(); ++i) {
            const TSyncInfo* p = Pairs.Get(i);
            if (Client.IsReportedFile(p->ID2Str())) continue;
            TVexaItem* local = ToDos.FindItem(p->idLocalRecord());
            if (!local || local->LastChanged().Value() > p->LastChanged.Value()) Client.AddItemToLoad(p->ID2Str());
        }
    Client.MultiGetFromAllItemsETags(10, 50);

    TPass<TToDoKind> pass{DB,          Client,     ToDos, Pairs, Conflicts, A.Direction,
                          A.DeleteItems, ToDoLabels, {},    {},    {},        {},
                          {}};
    pass.ToLocal = [&](TCDTask& R, TToDo& T) { CalDAVToToDo(R, T, Pairs); };
    pass.ScratchFill = [&](TCDTask& R, TToDo& T) { CalDAVToToDoPreview(R, T); };
    pass.ToServer = [&](TToDo& T, TCDTask& R, bool) { return ToDoToCalDAV(T, R, Pairs); };
    pass.Place = [&](TToDo& T) {
        if (A.idList >= 0) T.SetidList(A.idList);
    };
    pass.DeleteLocal = [&](TToDo& T) { ToDos.DeleteItem(T.idItem(), true, true); };
    pass.LivesElsewhere = [&](qint64 id) {
        return DB.ReadFieldAsInt64(QStringLiteral("select idToDo from ToDoEditView where Status=0 and idToDo=:P0"),
                                   id) > 0;
    };
    pass.StoreLocal = [&] { ToDos.Store(true); };
    return pass.Run();
}

void ApplyToDoConflicts(TSyncInfoList& Pairs, TConflictList& Conflicts) {
    for (TSyncItems& rec : Conflicts) {
        if (!rec.Task || rec.Direction == 2) continue;
        TVexaItem* const* item = std::get_if<TVexaItem*>(&rec.Item1);
        if (!item || !*item) continue;
        const qsizetype at = Pairs.IndexOfSyncInfo(TextHash64(rec.Task->ID()), false);
        if (at < 0) continue;
        TSyncInfo& p = *Pairs.Get(at);
        TToDo& t = *static_cast<TToDo*>(*item);
        bool ok = true;
        if (rec.Direction == 1) {
            AddLog(QStringLiteral("CopyToDo8 ") + rec.Task->ID() + QStringLiteral("  ") + Id(t.idItem()));
            CalDAVToToDo(*rec.Task, t, Pairs);
        } else {
            AddLog(QStringLiteral("CopyToDo7 ") + Id(t.idItem()) + QStringLiteral("  ") + rec.Task->ID());
            ok = ToDoToCalDAV(t, *rec.Task, Pairs);
        }
        if (ok) {
            p.Changed = true;
            SetPairFileName(p, rec.Task->HRef());
        }
    }
}

} // namespace CalDAVSync
