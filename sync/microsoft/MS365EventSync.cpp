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

bool IsInward(TSyncDirection D) {
    return D == sd2Way || D == sdToVexa;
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
class TEventRows {
public:
    explicit TEventRows(TSyncInfoList& Rows) : FRows(Rows) {}
    TSyncInfo* ByRemote(qint64 Hash) const { return Live(FRows.IndexOfSyncInfo(Hash, false)); }
    TSyncInfo* ByLocal(qint64 ID) const { return Live(FRows.IndexOfSyncInfo(ID, true)); }
    void Drop(TSyncInfo* Row) { FDropped.insert(Row); }
    bool Dropped(TSyncInfo* Row) const { return FDropped.contains(Row); }
    void Delete(TSyncInfo* Row) {
        for (qsizetype i = FRows.Count() - 1; i >= 0; --i)
            if (FRows.Get(i) == Row) {
                FRows.Delete(i, true);
                return;
            }
    }

private:
    TSyncInfo* Live(qsizetype i) const {
        if (i < 0) return nullptr;
        TSyncInfo* row = FRows.Get(i);
        return FDropped.contains(row) ? nullptr : row;
    }
    TSyncInfoList& FRows;
    QSet<TSyncInfo*> FDropped;
};

// The new remote events by start, end and subject: the last one of a key
// pairs first, as a search from the end would find it.
class TFreshIndex {
public:
    explicit TFreshIndex(const std::vector<TOCEvent*>& Fresh) : FFresh(Fresh), FTaken(Fresh.size(), false) {
        for (size_t i = 0; i < FFresh.size(); ++i)
            FByKey[Key(FFresh[i]->FStartDateTime, FFresh[i]->FEndDateTime, FFresh[i]->FSubject)].push_back(i);
    }
    TOCEvent* TakeSame(TTask& T) {
        const auto it = FByKey.find(Key(T.StartTime(), T.EndTime(), T.Title()));
        if (it == FByKey.end() || it->empty()) return nullptr;
        const size_t i = it->back();
        it->pop_back();
        FTaken[i] = true;
        return FFresh[i];
    }
    std::vector<TOCEvent*> Remaining() const {
        std::vector<TOCEvent*> left;
        for (size_t i = 0; i < FFresh.size(); ++i)
            if (!FTaken[i]) left.push_back(FFresh[i]);
        return left;
    }

private:
    // SameEvent's fields: exact times and the subject.
    static QString Key(TDateTime Start, TDateTime End, const QString& Subject) {
        return QString::number(Start.Value(), 'g', 17) + u'|' + QString::number(End.Value(), 'g', 17) + u'|' +
               Subject;
    }
    std::vector<TOCEvent*> FFresh;
    std::vector<bool> FTaken;
    QHash<QString, std::vector<size_t>> FByKey;
};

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

void PairToService(TSyncInfo& Row, const TOCEvent& Event, TTask& T) {
    Row.SetidRecord(TextHash64(Event.FID));
    Row.SetIDStr(Event.FID);
    Row.SetHash(T.idCalendar());
    Row.Changed = true;
}

void PairFromService(TSyncInfo& Row, TTask& T) {
    Row.SetHash(T.idCalendar());
    Row.Changed = true;
}

} // namespace

void SyncTasks(TDB& DB, qint32 idDevice, qint32 idAccount, TSyncDirection Direction, TOutlookCom& Client,
               TTaskList& Events, TSyncInfoList& Rows, const TSyncInfoList* CalendarRows,
               TCategoryList& Categories, bool DeleteItems, std::vector<TSyncItems>& Conflicts,
               TDeltaTokens& Tokens, TDateTime WindowStart, TDateTime WindowEnd) {
    if (Client.CalendarsCount() == 0) Client.LoadCalendars();
    CheckCancel(Client);
    Events.LoadAccount(CalendarRows ? idAccount : 1, WindowStart, WindowEnd);
    // An event the user edits while the step holds the service's version keeps the edit.
    TLoadedStamps stamps;
    stamps.Keep(Events);
    EventLog(QStringLiteral("TasksCount %1").arg(Events.Count()));
    EventLog(QStringLiteral("CalendarCount %1").arg(Client.CalendarsCount()));
    Rows.Load(idDevice, dbEvents);
    EventLog(QStringLiteral("SyncInfo.Count %1").arg(Rows.Count()));
    if (Rows.Count() == 0) Tokens.Clear();
    const TDeltaTokens startTokens = Tokens;

    QHash<qint64, TTask*> loaded;
    for (qsizetype i = 0; i < Events.Count(); ++i)
        loaded.insert(Events.Get(i)->idItem(), Events.Get(i));
    TEventRows rows(Rows);

    // Remote load.
    std::vector<TOCEvent*> remoteOrder;
    QHash<QString, TOCEvent*> remote;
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
                if (e->FEventType == oetOccurrence && !rows.ByRemote(TextHash64(e->FID)) &&
                    masters.contains(e->FSeriesMasterID))
                    continue;
                if (TSyncInfo* master = rows.ByRemote(TextHash64(e->FSeriesMasterID))) {
                    TTask* local = loaded.value(master->idLocalRecord(), nullptr);
                    if (local && local->GetIsStored()) continue;
                }
            }
            if (!remote.contains(e->FID)) remoteOrder.push_back(e);
            remote.insert(e->FID, e);
        }
        CheckCancel(Client);
    }
    // Each id once, in the order first met, as its latest copy.
    for (TOCEvent*& e : remoteOrder)
        e = remote.value(e->FID);
    EventLog(QStringLiteral("Events.Count %1").arg(remoteOrder.size()));

    TWriteTransaction tr(DB);

    // Remote pass.
    NextStatusStep();
    std::vector<TOCEvent*> fresh;
    QSet<TTask*> gone;
    qsizetype remotePos = 0;
    for (TOCEvent* e : remoteOrder) {
        ++remotePos;
        TSyncInfo* row = rows.ByRemote(TextHash64(e->FID));
        if (e->FEventType == oetDeleted) {
            if (!row) continue;
            TTask* t = loaded.value(row->idLocalRecord(), nullptr);
            if (!t) {
                rows.Delete(row);
            } else if (IsInward(Direction)) {
                if (DeleteItems && t->CanExport()) {
                    EventLog(QStringLiteral("DeleteTask1 %1").arg(t->idItem()));
                    rows.Delete(row);
                    DeleteTask(t, true, true, true);
                } else {
                    rows.Drop(row);
                }
                loaded.remove(t->idItem());
                gone.insert(t);
            } else {
                rows.Delete(row);
            }
        } else if (!row && (Settings::Options::ExportPrivate.Get() || e->FSensitivity != osPrivate)) {
            fresh.push_back(e);
        }
        CheckCancel(Client, remotePos, qsizetype(remoteOrder.size()));
    }
    NextStatusStep();
    EventLog(QStringLiteral("NewItems.Count %1").arg(fresh.size()));

    // Row pass: pairs whose local event is gone everywhere.
    for (qsizetype i = Rows.Count() - 1; i >= 0; --i) {
        TSyncInfo* row = Rows.Get(i);
        if (rows.Dropped(row) || loaded.contains(row->idLocalRecord())) continue;
        // A live event outside the window keeps its pair and its remote event.
        if (LiveEvent(DB, row->idLocalRecord())) continue;
        if (DeleteItems && IsOutward(Direction)) {
            EventLog(QStringLiteral("Event.Delete2 ") + row->IDStr());
            try {
                Client.DeleteEventByID(row->IDStr());
            } catch (const std::exception& e) {
                EventLog(QStringLiteral("Event.Delete2 ") + QString::fromUtf8(e.what()));
            }
        }
        Rows.Delete(i, true);
    }

    // Local pass.
    TFreshIndex freshIndex(fresh);
    QHash<TOCEvent*, bool> taken;
    const bool replace = Settings::Sync::ConflictReplace.Get();
    for (qsizetype i = Events.Count() - 1; i >= 0; --i) {
        TTask* t = Events.Get(i);
        if (gone.contains(t) || !loaded.contains(t->idItem()) || !t->CanExport()) continue;
        TSyncInfo* row = rows.ByLocal(t->idItem());
        if (!row) {
            if (TOCEvent* e = freshIndex.TakeSame(*t)) {
                EventLog(QStringLiteral("Add1 ") + e->FID + QStringLiteral(" %1").arg(t->idItem()));
                Rows.Add(TextHash64(e->FID), t->idItem(), t->idCalendar(), e->FID, QString());
            } else if (Direction == sdToVexa) {
                if (DeleteItems) {
                    EventLog(QStringLiteral("DeleteTask2 %1").arg(t->idItem()));
                    loaded.remove(t->idItem());
                    gone.insert(t);
                    DeleteTask(t, true, true, true);
                }
            } else if (t->idParent() != 0 && t->idParent() != t->idItem()) {
                // An occurrence goes with its master's rule.
            } else {
                EventLog(QStringLiteral("Add2 %1").arg(t->idItem()));
                TOCCalendar* calendar = RemoteCalendarForLocal(Client, t->idCalendar(), CalendarRows);
                if (calendar) {
                    TOCEvent* e = calendar->NewEvent();
                    LocalEventToRemote(*t, e, Rows, CalendarRows);
                    if (!e->FID.isEmpty()) {
                        const qsizetype n =
                            Rows.Add(TextHash64(e->FID), t->idItem(), t->idCalendar(), e->FID, {});
                        PairToService(*Rows.Get(n), *e, *t);
                    }
                }
            }
            CheckCancel(Client, Events.Count() - i, Events.Count());
            continue;
        }
        TOCEvent* r = remote.value(row->IDStr(), nullptr);
        if (r && r->FEventType == oetDeleted) r = nullptr;
        const bool changed = t->LastChanged() > row->LastChanged;
        const bool remoteChanged =
            r && r->FLastModifiedDateTime.Value() > row->LastChanged.Value() + ChangeMargin;
        if (changed && remoteChanged && Direction == sd2Way) {
            if (replace) {
                if (t->LastChanged() > r->FLastModifiedDateTime) {
                    EventLog(QStringLiteral("Copy01 %1 ").arg(t->idItem()) + r->FID);
                    LocalEventToRemote(*t, r, Rows, CalendarRows);
                    PairToService(*row, *r, *t);
                } else {
                    EventLog(QStringLiteral("Copy02 ") + r->FID + QStringLiteral(" %1").arg(t->idItem()));
                    RemoteEventToLocal(*r, *t, Categories, Rows, CalendarRows);
                    PairFromService(*row, *t);
                }
            } else {
                EventLog(QStringLiteral("Copy0 ") + r->FID + QStringLiteral(" %1").arg(t->idItem()));
                TTaskList scratch(DB);
                TTask* s = scratch.AddNew();
                RemoteEventToLocal(*r, *s, Categories, Rows, CalendarRows);
                TSyncItems conflict;
                conflict.Item1 = static_cast<TVexaItem*>(t);
                conflict.Title2 = s->GetShortText();
                conflict.Text2 = s->GetFullText();
                conflict.LastChanged2 = r->FLastModifiedDateTime;
                conflict.Event = r;
                Conflicts.push_back(conflict);
            }
        } else if (changed && r) {
            if (Direction == sdToVexa) {
                EventLog(QStringLiteral("Copy1 ") + r->FID + QStringLiteral(" %1").arg(t->idItem()));
                RemoteEventToLocal(*r, *t, Categories, Rows, CalendarRows);
                PairFromService(*row, *t);
            } else {
                EventLog(QStringLiteral("Copy2 %1 ").arg(t->idItem()) + r->FID);
                LocalEventToRemote(*t, r, Rows, CalendarRows);
                PairToService(*row, *r, *t);
            }
        } else if (changed && IsOutward(Direction)) {
            const QString id = row->IDStr();
            EventLog(QStringLiteral("Copy3 %1 ").arg(t->idItem()) + id);
            TOCCalendar* calendar = RemoteCalendarForLocal(Client, t->idCalendar(), CalendarRows);
            if (!calendar) continue;
            try {
                calendar->LoadEvent(id);
            } catch (const std::exception& e) {
                if (!IsItemNotFound(e)) throw;
                rows.Delete(row);
                continue;
            }
            TOCEvent* e = calendar->GetEvent(id);
            if (!e) {
                e = calendar->NewEvent();
                e->FID = id;
            }
            if (t->idCalendar() != row->Hash()) {
                Client.DeleteEventByID(e->FID);
                e = calendar->NewEvent();
            }
            LocalEventToRemote(*t, e, Rows, nullptr);
            PairToService(*row, *e, *t);
        } else if (!changed && remoteChanged) {
            if (IsInward(Direction)) {
                EventLog(QStringLiteral("Copy4 ") + r->FID + QStringLiteral(" %1").arg(t->idItem()));
                RemoteEventToLocal(*r, *t, Categories, Rows, CalendarRows);
                PairFromService(*row, *t);
            } else {
                EventLog(QStringLiteral("Copy6 %1 ").arg(t->idItem()) + r->FID);
                LocalEventToRemote(*t, r, Rows, CalendarRows);
                PairToService(*row, *r, *t);
            }
        }
        CheckCancel(Client, Events.Count() - i, Events.Count());
    }

    // New remote events.
    NextStatusStep();
    fresh = freshIndex.Remaining();
    EventLog(QStringLiteral("NewItems.Count %1").arg(fresh.size()));
    std::vector<TTask*> newMasters;
    qsizetype freshPos = 0;
    for (TOCEvent* e : fresh) {
        ++freshPos;
        if (Direction != sdFromVexa) {
            TTask* t = Events.AddNew();
            EventLog(QStringLiteral("Add3 ") + e->FID + QStringLiteral(" %1").arg(t->idItem()));
            RemoteEventToLocal(*e, *t, Categories, Rows, CalendarRows);
            if (t->Repeating() == 1 && t->idParent() == t->idItem()) newMasters.push_back(t);
            Rows.Add(TextHash64(e->FID), t->idItem(), t->idCalendar(), e->FID, QString());
        } else if (DeleteItems) {
            EventLog(QStringLiteral("Event.Delete3 ") + e->FID);
            try {
                Client.DeleteEventByID(e->FID);
            } catch (const std::exception& x) {
                EventLog(QStringLiteral("Event.Delete3 ") + QString::fromUtf8(x.what()));
            }
        }
        CheckCancel(Client, freshPos, qsizetype(fresh.size()));
    }

    EventLog(QStringLiteral("TasksStore"));
    if (LeaveOutEdited(stamps, Events, Rows, Conflicts, true)) Tokens = startTokens;
    Categories.Store(true);
    Events.Store(true, false);
    // A series new to the program is written whole once its master is stored.
    for (TTask* t : newMasters)
        t->RepeatInfo().Store(true);
    tr.Commit();
    EventLog(QStringLiteral("SyncTasks OK"));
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
