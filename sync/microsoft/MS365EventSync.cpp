// The event step: the delta load per editable calendar, then the remote,
// row, local and new-item passes. Every search of a pass goes through a
// hash (rows by remote hash and by local id through the row list's index,
// remote events by id, loaded events by id), so a pass stays linear.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "mail/transfer/graph/OCItems.h"
#include "core/utils/Status.h"
#include "sync/microsoft/MS365Events.h"
#include "sync/microsoft/MS365Steps.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "sync/framework/LoadedStamps.h"
#include "sync/framework/ReconcilePass.h"
#include "core/items/SyncProfile.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace MS365Sync {

namespace {

void EventLog(const QString& Text) {
    AddLog(Text);
}

bool IsOutward(TSyncDirection D) {
    return D == sd2Way || D == sdFromVexa;
}

const QString NotInStore = QStringLiteral("The specified object was not found in the store.");

void CheckCancel(const TOutlookCom& Client) {
    if (Client.Cancelled() || StatusCancelled()) throw EAbort();
}
// The position inside the current progress step, then the cancel test.
void CheckCancel(const TOutlookCom& Client, qsizetype Pos, qsizetype Max) {
    SetStatusPos(int(Pos), int(Max));
    CheckCancel(Client);
}

// The pair rows of the step with the rows dropped for this run.
// Stored and not in the trash.
bool LiveEvent(TDB& DB, qint64 ID) {
    TSQL& q =
        *DB.PrepareReadSQL(QStringLiteral("select idTask from TaskEditView where idTask=:P0 and Status=0"));
    q.Params()[0].SetAsInt64(ID);
    q.ExecQuery();
    const bool live = !q.Eof();
    q.Close();
    return live;
}

// The pair follows the event the service now holds, in the local event's
// calendar.
void PairToService(TSyncInfo& Row, const TOCEvent& Event, TTask& T) {
    Row.SetidRecord(TextHash64(Event.FID));
    Row.SetIDStr(Event.FID);
    Row.SetHash(T.idCalendar());
    Row.Changed = true;
}

} // namespace

namespace {

// An event of the calendars' delta listings as the reconcile pass sees it.
struct TEventEntry {
    qint64 ID = 0; // TextHash64 of the Graph id
    TOCEvent* Event = nullptr;
};
using TEventKind = Reconcile::TPassKind<TEventEntry, TSyncItems>;
using TEventRun = Reconcile::TReconcileRun<TEventEntry, TSyncItems>;


// SameEvent's fields: exact times and the subject.
QString SameEventKey(TDateTime Start, TDateTime End, const QString& Subject) {
    return QString::number(Start.Value(), 'g', 17) + u'|' + QString::number(End.Value(), 'g', 17) + u'|' + Subject;
}

} // namespace

bool SyncTasks(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
               TTaskList& Events, TSyncInfoList& Rows, const TSyncInfoList* CalendarRows,
               TCategoryList& Categories, bool DeleteItems, std::vector<TSyncItems>& Conflicts,
               TDeltaTokens& Tokens, TDateTime WindowStart, TDateTime WindowEnd) {
    if (Client.CalendarsCount() == 0) Client.LoadCalendars();
    CheckCancel(Client);
    const auto profile = StepProfile(Direction, DeleteItems);
    TEventRun run(*profile);
    TDeltaTokens startTokens = Tokens;
    // The Graph ids the delta listings report deleted.
    QSet<qint64> deleted;
    QSet<qint64> edited;
    // Pairs whose event is gone on the service although no listing said so.
    QSet<const TSyncInfo*> vanished;
    // A series new to the program is written whole once its master is stored.
    std::vector<TTask*> newMasters;
    const bool exportPrivate = Settings::Options::ExportPrivate.Get();
    auto paired = [&Rows](qint64 ID) { return Rows.IndexOfSyncInfo(ID, false) >= 0; };
    auto pairOfRemote = [&Rows](qint64 ID) -> TSyncInfo* {
        const qsizetype i = Rows.IndexOfSyncInfo(ID, false);
        return i < 0 ? nullptr : Rows.Get(i);
    };

    TEventKind kind;
    kind.Name = QStringLiteral("SyncTasksPass");
    kind.CountText = QStringLiteral("TasksCount ");
    kind.RemoteCountText = QStringLiteral("Events.Count ");
    kind.StoreText = QStringLiteral("TasksStore");
    kind.KindKey = dbEvents;
    kind.PairDevice = idDevice;
    kind.OneTransaction = true;
    kind.FormatAction = [](Reconcile::TAction Action, qint64 Local, const TEventEntry* Remote, qint64) {
        static const TDeltaLabels labels{QStringLiteral("DeleteTask1"), QStringLiteral("DeleteTask2"),
                                         QStringLiteral("Event.Delete2"), QStringLiteral("Event.Delete3")};
        return DeltaActionLine(Action, Local, Remote ? Remote->Event->FID : QString(), labels);
    };
    kind.LoadLocal = [&](TVexaItemList&) {
        Events.LoadAccount(CalendarRows ? idAccount : 1, WindowStart, WindowEnd);
        EventLog(QStringLiteral("CalendarCount %1").arg(Client.CalendarsCount()));
    };
    kind.BuildRemote = [&](TEventKind::TRemoteList& Remote) {
        if (Rows.Count() == 0) Tokens.Clear();
        startTokens = Tokens;
        std::vector<QString> order;
        QHash<QString, TOCEvent*> latest;
        for (qsizetype c = 0; c < Client.CalendarsCount(); ++c) {
            TOCCalendar* calendar = Client.GetCalendar(c);
            if (!calendar->CanEdit()) continue;
            const QString token = Tokens.Value(calendar->FID);
            QString next;
            try {
                next = calendar->LoadSync(WindowStart, WindowEnd, token);
            } catch (const std::exception& e) {
                if (QString::fromUtf8(e.what()).contains(NotInStore)) continue;
                if (token.isEmpty()) throw;
                EventLog(QStringLiteral("LoadSync ") + QString::fromUtf8(e.what()));
                next = calendar->LoadSync(WindowStart, WindowEnd, QString());
            }
            CheckCancel(Client, c + 1, Client.CalendarsCount());
            Tokens.SetValue(calendar->FID, next);
            EventLog(QStringLiteral("Events.Count %1").arg(calendar->EventsCount()));
            QSet<QString> masters;
            for (qsizetype i = 0; i < calendar->EventsCount(); ++i) {
                TOCEvent* e = calendar->GetEvent(i);
                if (e->FEventType == oetSeriesMaster) masters.insert(e->FID);
                if (!e->FSeriesMasterID.isEmpty() && e->FEventType != oetSeriesMaster) {
                    // An occurrence of a series whose master is in this load is
                    // made locally from the master's rule, never on its own.
                    if (e->FEventType == oetOccurrence && !paired(TextHash64(e->FID)) &&
                        masters.contains(e->FSeriesMasterID))
                        continue;
                    if (TSyncInfo* master = pairOfRemote(TextHash64(e->FSeriesMasterID))) {
                        TVexaItem* local = Events.FindItem(master->idLocalRecord());
                        if (local && local->GetIsStored()) continue;
                    }
                }
                if (!latest.contains(e->FID)) order.push_back(e->FID);
                latest.insert(e->FID, e);
            }
            CheckCancel(Client);
        }
        // Each id once, in the order first met, as its latest copy.
        for (const QString& id : order) {
            TOCEvent* e = latest.value(id);
            if (e->FEventType == oetDeleted) {
                deleted.insert(TextHash64(id));
                continue;
            }
            Remote.push_back(std::make_unique<TEventEntry>(TEventEntry{TextHash64(id), e}));
        }
    };
    // A private event of the service comes in only while private items are
    // exported; one paired already stays paired.
    kind.RemoteCanExport = [&](const TEventEntry& Remote) {
        return exportPrivate || Remote.Event->FSensitivity != osPrivate || paired(Remote.ID);
    };
    // Listings of changes: a paired event they do not name is unchanged
    // there, unless a listing says it was deleted or ours is gone. A live
    // event outside the window keeps its pair and its remote event.
    kind.Unreported = [&](const TSyncInfo& Pair) {
        if (deleted.contains(Pair.idRecord())) return false;
        return Events.FindItem(Pair.idLocalRecord()) != nullptr || LiveEvent(DB, Pair.idLocalRecord());
    };
    kind.BothGone = [&](const TSyncInfo& Pair) {
        if (deleted.contains(Pair.idRecord()) || !DeleteItems || !IsOutward(Direction)) return;
        if (LiveEvent(DB, Pair.idLocalRecord())) return;
        EventLog(QStringLiteral("Event.Delete2 ") + Pair.IDStr());
        try {
            Client.DeleteEventByID(Pair.IDStr());
        } catch (const std::exception& e) {
            EventLog(QStringLiteral("Event.Delete2 ") + QString::fromUtf8(e.what()));
        }
    };
    kind.LocalGone = [&](const TSyncInfo& Pair, TEventEntry&) {
        if (LiveEvent(DB, Pair.idLocalRecord())) return Reconcile::TLocalGone::ForgetPair;
        return DeleteItems && IsOutward(Direction) ? Reconcile::TLocalGone::Default
                                                   : Reconcile::TLocalGone::DropPair;
    };
    kind.Matches = [](TVexaItem& Local, TEventEntry& Remote) {
        auto& t = static_cast<TTask&>(Local);
        return SameEventKey(t.StartTime(), t.EndTime(), t.Title()) ==
               SameEventKey(Remote.Event->FStartDateTime, Remote.Event->FEndDateTime, Remote.Event->FSubject);
    };
    kind.LocalMatchKey = [](TVexaItem& Local) {
        auto& t = static_cast<TTask&>(Local);
        return SameEventKey(t.StartTime(), t.EndTime(), t.Title());
    };
    kind.RemoteMatchKey = [](const TEventEntry& Remote) {
        return SameEventKey(Remote.Event->FStartDateTime, Remote.Event->FEndDateTime, Remote.Event->FSubject);
    };
    kind.RemoteModified = [](const TEventEntry& Remote) { return Remote.Event->FLastModifiedDateTime; };
    kind.RemoteChangedTest = [](const TEventEntry& Remote, const TSyncInfo& Pair) {
        return Remote.Event->FLastModifiedDateTime.Value() > Pair.LastChanged.Value() + ChangeMargin;
    };
    kind.ToLocal = [&](TEventEntry& Remote, TVexaItem& Local, bool Scratch) {
        auto& t = static_cast<TTask&>(Local);
        const bool fresh = !t.GetIsStored();
        RemoteEventToLocal(*Remote.Event, t, Categories, Rows, CalendarRows);
        if (!Scratch && fresh && t.Repeating() == 1 && t.idParent() == t.idItem()) newMasters.push_back(&t);
    };
    kind.WriteRemote = [&](TVexaItem& Local, TEventEntry& Remote) {
        LocalEventToRemote(static_cast<TTask&>(Local), Remote.Event, Rows, CalendarRows);
        return true;
    };
    // An event changed here whose remote event no listing reported: the
    // service's current version is loaded and overwritten, in the local
    // event's calendar.
    kind.PairedUnlisted = [&](TVexaItem& Local, TSyncInfo& Pair) {
        auto& t = static_cast<TTask&>(Local);
        if (!IsOutward(Direction) || !Reconcile::LocalChanged(t.LastChanged(), Pair.LastChanged)) return false;
        const QString id = Pair.IDStr();
        EventLog(QStringLiteral("Copy3 %1 ").arg(t.idItem()) + id);
        TOCCalendar* calendar = RemoteCalendarForLocal(Client, t.idCalendar(), CalendarRows);
        if (!calendar) return false;
        try {
            calendar->LoadEvent(id);
        } catch (const std::exception& e) {
            if (!IsItemNotFound(e)) throw;
            vanished.insert(&Pair);
            return false;
        }
        TOCEvent* e = calendar->GetEvent(id);
        if (!e) {
            e = calendar->NewEvent();
            e->FID = id;
        }
        if (t.idCalendar() != Pair.Hash()) {
            Client.DeleteEventByID(e->FID);
            e = calendar->NewEvent();
        }
        LocalEventToRemote(t, e, Rows, nullptr);
        PairToService(Pair, *e, t);
        return true;
    };
    kind.NewLocal = [&Events](TVexaItemList&) -> TVexaItem* { return Events.AddNew(); };
    // An occurrence goes with its master's rule, never on its own.
    kind.CreateRemoteEntry = [&](TVexaItem& Local) -> std::unique_ptr<TEventEntry> {
        auto& t = static_cast<TTask&>(Local);
        if (t.idParent() != 0 && t.idParent() != t.idItem()) return nullptr;
        TOCCalendar* calendar = RemoteCalendarForLocal(Client, t.idCalendar(), CalendarRows);
        if (!calendar) return nullptr;
        TOCEvent* e = calendar->NewEvent();
        LocalEventToRemote(t, e, Rows, CalendarRows);
        if (e->FID.isEmpty()) return nullptr;
        return std::make_unique<TEventEntry>(TEventEntry{TextHash64(e->FID), e});
    };
    kind.DeleteRemote = [&Client](TEventEntry& Remote) {
        try {
            Client.DeleteEventByID(Remote.Event->FID);
        } catch (const std::exception& e) {
            EventLog(QStringLiteral("Event.Delete ") + QString::fromUtf8(e.what()));
        }
    };
    kind.DeleteLocal = [](TVexaItem& Local) { DeleteTask(static_cast<TTask*>(&Local), true, true, true); };
    // After a copy or a new pairing the pair names the service's event and
    // the local event's calendar.
    kind.PairEntry = [&](TSyncInfo& Pair, TVexaItem& Local, TEventEntry& Remote) {
        if (!Pair.IsNew && !Pair.Changed) return;
        PairToService(Pair, *Remote.Event, static_cast<TTask&>(Local));
    };
    kind.SetRecordRemote = [](TSyncItems& Record, TEventEntry& Remote) { Record.Event = Remote.Event; };
    kind.StoreLocal = [&](TVexaItemList&) {
        Categories.Store(true);
        Events.Store(true, false);
        for (TTask* t : newMasters)
            if (Events.IndexOf(t) >= 0) t->RepeatInfo().Store(true);
        newMasters.clear();
    };
    // An event edited here meanwhile: the listings start again next run,
    // so that the service's side of it is seen again.
    kind.EditedMeanwhile = [&](const QSet<qint64>& Edited) {
        edited.unite(Edited);
        Tokens = startTokens;
    };
    kind.AfterStep = [&](int Step) {
        if (Step == 2 || Step == 3) NextStatusStep();
        if (Step == 5) {
            DeleteVanishedPairs(Rows, vanished);
            NextStatusStep();
        }
    };
    if (!run.Pass(std::move(kind), Events, Rows).Run()) return false;
    TakeConflicts(run.Conflicts(), edited, Conflicts);
    EventLog(QStringLiteral("SyncTasks OK"));
    return true;
}

void ApplyEventConflicts(TDB& DB, qint32 idDevice, TOutlookCom& Client, TSyncInfoList& Rows,
                         const TSyncInfoList* CalendarRows, std::vector<TSyncItems>& Conflicts,
                         TCategoryList& Categories) {
    Q_UNUSED(DB);
    Q_UNUSED(idDevice);
    Q_UNUSED(Client);
    for (TSyncItems& c : Conflicts) {
        if (c.Direction == 2 || !c.Event) continue;
        auto* t = dynamic_cast<TTask*>(std::get<TVexaItem*>(c.Item1));
        const qsizetype i = Rows.IndexOfSyncInfo(TextHash64(c.Event->FID), false);
        if (!t || i < 0) continue;
        TSyncInfo* row = Rows.Get(i);
        if (c.Direction == 0) {
            EventLog(QStringLiteral("Copy7 %1 ").arg(t->idItem()) + c.Event->FID);
            LocalEventToRemote(*t, c.Event, Rows, CalendarRows);
            row->SetidRecord(TextHash64(c.Event->FID));
            row->SetIDStr(c.Event->FID);
        } else {
            EventLog(QStringLiteral("Copy8 ") + c.Event->FID + QStringLiteral(" %1").arg(t->idItem()));
            RemoteEventToLocal(*c.Event, *t, Categories, Rows, CalendarRows);
            t->Store(true);
        }
        row->SetHash(t->idCalendar());
        row->Changed = true;
    }
}

} // namespace MS365Sync
