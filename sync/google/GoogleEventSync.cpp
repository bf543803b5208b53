#include "sync/google/GoogleEventSync.h"

#include "core/db/DB.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/RepeatInfo.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "core/web/WebAPIClient.h"
#include "exchange/import/RepeatRuleText.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"
#include "sync/google/GoogleEventConvert.h"

#include <QHash>
#include <QSet>
#include <limits>

using GoogleCalendar::TGCalendar;
using GoogleCalendar::TGEvent;

namespace GoogleSync {

namespace {

void GELog(const QString& Text) {
    AddLog(Text);
}

bool GEIsMaster(const TTask& Task) {
    return Task.idItem() != 0 && Task.idParent() == Task.idItem();
}

// The last day a rule makes from Start; infinity for a rule without end.
double GESeriesEnd(const QString& Rule, TDateTime Start) {
    TRepeatInfo info(nullptr);
    info.SetStartDate(Start.DatePart());
    try {
        StrToRepeatInfo(Rule, info);
    } catch (const EVexaError&) {
        return Start.Value();
    }
    if (info.RepeatEndType() == retNoEnd) return std::numeric_limits<double>::infinity();
    return info.EndDate().Value() + 1;
}

// Where the event pass keeps its remote side: the remote list (entries
// cleared in place when they leave), with an index of identifiers.
struct TGERemote {
    std::vector<TGEvent*> Items;
    QHash<QString, QList<qsizetype>> ByID;

    void Add(TGEvent* E) {
        ByID[E->ID()].append(qsizetype(Items.size()));
        Items.push_back(E);
    }
    // The last entry with that identifier still in the list.
    TGEvent* Find(const QString& ID) const {
        const auto it = ByID.constFind(ID);
        if (it == ByID.cend()) return nullptr;
        for (qsizetype i = it->size() - 1; i >= 0; --i)
            if (TGEvent* e = Items[size_t(it->at(i))]) return e;
        return nullptr;
    }
    void RemoveAll(const QString& ID) {
        const auto it = ByID.constFind(ID);
        if (it == ByID.cend()) return;
        for (qsizetype i : *it) Items[size_t(i)] = nullptr;
    }
    void Remove(qsizetype At) { Items[size_t(At)] = nullptr; }
};

QString GEMatchKey(TDateTime Start, TDateTime End, const QString& Title) {
    return QString::number(qint64(std::llround(Start.Value() * 86400000.0))) + u'|' +
           QString::number(qint64(std::llround(End.Value() * 86400000.0))) + u'|' + Title;
}

} // namespace

qint32 LowHash(const QString& Text) {
    return qint32(quint32(quint64(TextHash64(Text)) & 0xFFFFFFFFu));
}

qint32 GoogleCalendarHash(const TGCalendar& Calendar) {
    return LowHash(Calendar.Name() + u'|' + QString::number(Calendar.Color()));
}

TGCalendar* CalendarByHash(const TGCalendars& Calendars, qint32 Hash) {
    for (int i = 0; i < Calendars.CalendarCount(); ++i)
        if (LowHash(Calendars.GetCalendar(i)->ID()) == Hash) return Calendars.GetCalendar(i);
    return nullptr;
}

void EventWindow(const TThreadParam& Profile, TDateTime& StartMin, TDateTime& EndMax) {
    const auto days = [&](const char* Key) {
        bool ok = false;
        const int n = Profile.Params().Values(QLatin1String(Key)).trimmed().toInt(&ok);
        return ok ? n : DefaultDateRange;
    };
    const double today = TDateTime::Today().Value();
    StartMin = TDateTime(today - days("DateRangeFrom"));
    EndMax = TDateTime(today + days("DateRangeTo"));
}

bool InEventWindow(TDateTime Start, TDateTime End, TDateTime StartMin, TDateTime EndMax) {
    const bool ends = End.Value() > StartMin.Value() || (End.Value() == StartMin.Value() && Start.Value() == End.Value());
    return ends && Start.Value() < EndMax.Value();
}

void GoogleCalendarToLocal(const TGCalendar& GCalendar, TCalendar& Calendar) {
    Calendar.SetName(GoogleCalendarDisplayName(GCalendar));
    Calendar.SetColor(GCalendar.Color());
    Calendar.SetReadOnly(IsReadOnlyCalendar(GCalendar));
    if (!Calendar.GetIsStored())
        Calendar.SetIndex(GCalendar.IsPrimary() ? 0 : GCalendar.AccessRole() == marOwner ? 10 : 20);
}

void LocalCalendarToGoogle(TCalendar& Calendar, TGCalendar& GCalendar) {
    if (GCalendar.AccessRole() != marOwner) return;
    GCalendar.SetName(Calendar.GetName());
    GCalendar.SetColor(Calendar.Color());
    try {
        GCalendar.Store();
    } catch (const std::exception& e) {
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nCalendar: ") + Calendar.GetName());
    }
}

// --- The calendar pass ------------------------------------------------------------

void SyncGoogleCalendars(TDB& DB, TThreadParam& Profile, qint32 idAccount, TGCalendars& Calendars,
                         TSyncInfoList& CalendarPairs, QStringList& SelectedCalendars) {
    const TSyncDirection dir = Profile.Direction();
    const bool deleteItems = Profile.DeleteItems();
    GELog(QStringLiteral("SyncCalendars"));
    GELog(QStringLiteral("GCalendars.CalendarCount ") + QString::number(Calendars.CalendarCount()));
    TCalendarList calendars(DB);
    calendars.LoadAccount(idAccount);
    if (calendars.Count() == 0 && dir == sdFromVexa) calendars.AddNew()->Store(false);
    GELog(QStringLiteral("Calendars.Count ") + QString::number(calendars.Count()));
    CalendarPairs.Load(Profile.idThreadParam(), CalendarsKindKey);
    GELog(QStringLiteral("SyncInfo.Count ") + QString::number(CalendarPairs.Count()));
    std::vector<TGCalendar*> remote;
    QHash<qint64, TGCalendar*> byKey;
    for (int i = 0; i < Calendars.CalendarCount(); ++i) {
        TGCalendar* c = Calendars.GetCalendar(i);
        remote.push_back(c);
        byKey.insert(TextHash64(c->ID()), c);
    }
    GELog(QStringLiteral("ItemInfo.Count ") + QString::number(qsizetype(remote.size())));
    const TGCalendar* first = Calendars.CalendarCount() > 0 ? Calendars.GetCalendar(0) : nullptr;
    const auto selected = [&](const TGCalendar* c) {
        return SelectedCalendars.isEmpty() || SelectedCalendars.contains(c->ID());
    };
    QSet<TGCalendar*> outOfRun;

    // 3. Prune.
    for (qsizetype i = CalendarPairs.Count() - 1; i >= 0; --i) {
        TSyncInfo* pair = CalendarPairs.Get(i);
        TGCalendar* entry = byKey.value(pair->idRecord());
        if (entry && outOfRun.contains(entry)) entry = nullptr;
        TVexaItem* item = calendars.FindItem(pair->idLocalRecord());
        if (!entry && !item) {
            CalendarPairs.Delete(i, false);
        } else if (!entry) {
            if (dir == sdFromVexa) {
                CalendarPairs.Delete(i, false);
            } else if (item->CanExport() && deleteItems) {
                GELog(QStringLiteral("CalendarDelete1 ") + QString::number(item->idItem()));
                calendars.DeleteItem(item, true, false);
                CalendarPairs.Delete(i, false);
            } else {
                calendars.Delete(calendars.IndexOf(item));
                CalendarPairs.Forget(i);
            }
        } else if (!item) {
            if (dir == sdToVexa) {
                CalendarPairs.Delete(i, false);
                continue;
            }
            if (!selected(entry)) {
                CalendarPairs.Delete(i, false);
                continue; // the walk skips it
            }
            // The first, the primary and read-only calendars are never deleted.
            if (deleteItems && entry != first && !entry->IsPrimary() && !IsReadOnlyCalendar(*entry)) {
                GELog(QStringLiteral("GCalendarDelete1 ") + entry->ID());
                outOfRun.insert(entry);
                byKey.remove(pair->idRecord());
                std::erase(remote, entry);
                Calendars.DeleteCalendar(Calendars.IndexOfCalendar(entry));
                CalendarPairs.Delete(i, false);
            } else {
                CalendarPairs.Forget(i);
                outOfRun.insert(entry);
            }
        }
    }

    // 4. Local calendars without a pair.
    std::vector<TCalendar*> fresh;
    for (qsizetype i = 0; i < calendars.Count(); ++i) {
        TCalendar* c = calendars.Get(i);
        if (c->CanExport() && CalendarPairs.IndexOfSyncInfo(c->idItem(), true) < 0) fresh.push_back(c);
    }
    GELog(QStringLiteral("NewItems.Count ") + QString::number(qsizetype(fresh.size())));

    // 5. The Google calendars against the pairs.
    for (TGCalendar* g : remote) {
        if (outOfRun.contains(g) || !selected(g)) continue;
        const qint64 key = TextHash64(g->ID());
        const qsizetype at = CalendarPairs.IndexOfSyncInfo(key, false);
        if (at < 0) {
            auto match = fresh.rend();
            for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
                if ((*it)->GetName() == g->Name()) {
                    match = it;
                    break;
                }
            if (match != fresh.rend()) {
                CalendarPairs.Add(key, (*match)->idItem(), GoogleCalendarHash(*g), g->ID(), QString());
                fresh.erase(std::next(match).base());
            } else if (dir == sd2Way || dir == sdToVexa) {
                TCalendar* created = calendars.AddNew();
                GoogleCalendarToLocal(*g, *created);
                CalendarPairs.Add(key, created->idItem(), GoogleCalendarHash(*g), g->ID(), QString());
            }
            continue;
        }
        TSyncInfo& pair = *CalendarPairs.Get(at);
        auto* local = static_cast<TCalendar*>(calendars.FindItem(pair.idLocalRecord()));
        if (!local || !local->CanExport()) continue;
        const bool remoteChanged = GoogleCalendarHash(*g) != pair.Hash();
        const bool localChanged = local->LastChanged().Value() > pair.LastChanged.Value();
        if (!remoteChanged && !localChanged) continue;
        if (dir == sdFromVexa || (dir == sd2Way && localChanged))
            LocalCalendarToGoogle(*local, *g);
        else
            GoogleCalendarToLocal(*g, *local);
        pair.SetHash(GoogleCalendarHash(*g));
        pair.SetIDStr(g->ID());
        pair.Changed = true;
    }

    // 6. New local calendars to Google.
    GELog(QStringLiteral("NewItems.Count ") + QString::number(qsizetype(fresh.size())));
    for (TCalendar* c : fresh) {
        if (dir == sd2Way || dir == sdFromVexa) {
            TGCalendar* created = Calendars.NewCalendar();
            LocalCalendarToGoogle(*c, *created);
            CalendarPairs.Add(TextHash64(created->ID()), c->idItem(), GoogleCalendarHash(*created), created->ID(),
                              QString());
            if (!SelectedCalendars.isEmpty()) {
                SelectedCalendars << created->ID();
                SelectedCalendars.sort();
                Profile.Params().SetValue(QStringLiteral("SelectedCalendars"), SelectedCalendars.join(u','));
                Profile.Store(false);
            }
        } else if (Profile.DeleteItems()) {
            calendars.DeleteItem(c, true, false);
        }
    }

    // 7. Both sides stored.
    GELog(QStringLiteral("CalendarsStore"));
    calendars.Store(false);
    CalendarPairs.Store(false, false);
    GELog(QStringLiteral("SyncCalendars OK"));
}

// --- The event pass ---------------------------------------------------------------

bool SyncGoogleEvents(TDB& DB, TThreadParam& Profile, qint32 idAccount, TGCalendars& Calendars, TTaskList& Events,
                      TSyncInfoList& EventPairs, TSyncInfoList* CalendarPairs, std::vector<TSyncItems>& Conflicts,
                      TCategoryList& Categories, QString& NextSyncTokens, QStringList& SelectedCalendars) {
    const TSyncDirection dir = Profile.Direction();
    const bool deleteItems = Profile.DeleteItems();
    // 1. The window of the run and its switches.
    TDateTime startMin, endMax;
    EventWindow(Profile, startMin, endMax);
    const bool createCal = Profile.Params().Values(QStringLiteral("CreateCal")) == u"1";
    const bool calendarMode = CalendarPairs != nullptr;
    const auto selected = [&](const TGCalendar* c) {
        return SelectedCalendars.isEmpty() || SelectedCalendars.contains(c->ID());
    };

    // 2. Local events.
    Events.LoadAccount(calendarMode ? idAccount : 1, TDateTime(), TDateTime());
    if (calendarMode && !SelectedCalendars.isEmpty() && SelectedCalendars.size() != Calendars.CalendarCount()) {
        // Only the events of local calendars paired with a selected one.
        QSet<qint64> kept;
        for (qsizetype i = 0; i < CalendarPairs->Count(); ++i)
            if (SelectedCalendars.contains(CalendarPairs->Get(i)->IDStr())) kept.insert(CalendarPairs->Get(i)->idLocalRecord());
        for (qsizetype i = Events.Count() - 1; i >= 0; --i)
            if (!kept.contains(Events[i]->GetidCalendar())) Events.Delete(i);
    }
    // The walk goes from the end: the masters are met before their rows.
    std::vector<TTask*> order;
    {
        std::vector<TTask*> masters;
        const qsizetype n = Events.Count();
        for (qsizetype i = 0; i < n; ++i) {
            TTask* t = Events[i];
            if (i < n - 1 && GEIsMaster(*t))
                masters.push_back(t);
            else
                order.push_back(t);
        }
        order.insert(order.end(), masters.rbegin(), masters.rend());
    }
    GELog(QStringLiteral("TasksCount ") + QString::number(Events.Count()));
    GELog(QStringLiteral("CalendarCount ") + QString::number(Calendars.CalendarCount()));

    // 3. Pairs.
    EventPairs.Load(Profile.idThreadParam(), EventsKindKey);
    GELog(QStringLiteral("SyncInfo.Count ") + QString::number(EventPairs.Count()));
    if (EventPairs.Count() == 0) NextSyncTokens.clear();
    QHash<QString, QString> tokens;
    for (const QString& part : NextSyncTokens.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq > 0) tokens.insert(part.left(eq), part.mid(eq + 1));
    }
    // Pairs of first instances: series identifier and instance identifier.
    QHash<QString, qint64> instancePairs;
    for (qsizetype i = 0; i < EventPairs.Count(); ++i) {
        const TSyncInfo* p = EventPairs.Get(i);
        if (!p->ID2Str().isEmpty()) instancePairs.insert(p->IDStr() + u'\n' + p->ID2Str(), p->idRecord());
    }
    const auto pairIndexOf = [&](const TGEvent& E) -> qsizetype {
        const qsizetype at = EventPairs.IndexOfSyncInfo(TextHash64(E.ID()), false);
        if (at >= 0 || E.OriginalEventID().isEmpty()) return at;
        const auto it = instancePairs.constFind(E.OriginalEventID() + u'\n' + E.ID());
        return it == instancePairs.cend() ? -1 : EventPairs.IndexOfSyncInfo(*it, false);
    };

    // 4. The remote list.
    const bool withCancelled = EventPairs.Count() > 0 && Events.Count() > 0;
    TGERemote remote;
    QHash<QString, TGEvent*> masters, firstInstances;
    for (int c = 0; c < Calendars.CalendarCount(); ++c) {
        TGCalendar* cal = Calendars.GetCalendar(c);
        if (!selected(cal)) continue;
        const QString token = tokens.value(cal->ID());
        bool loaded = false;
        if (!token.isEmpty()) {
            try {
                cal->LoadChangedEvents(token);
                loaded = true;
            } catch (const std::exception& e) {
                GELog(QStringLiteral("Full load: ") + QString::fromUtf8(e.what()));
            }
        }
        if (!loaded) cal->LoadEvents();
        GELog(QStringLiteral("Events.Count ") + QString::number(cal->EventCount()));
        const int loadedCount = cal->EventCount();
        for (int i = 0; i < loadedCount; ++i) {
            TGEvent* e = cal->GetEvent(i);
            if (e->Deleted() && !withCancelled) continue;
            if (!e->RepeatRule.isEmpty() && e->StartTime.Value() < endMax.Value() &&
                GESeriesEnd(e->RepeatRule, e->StartTime) > startMin.Value())
                cal->LoadInstances(e, startMin, endMax);
        }
        for (int i = 0; i < cal->EventCount(); ++i) {
            TGEvent* e = cal->GetEvent(i);
            if (e->Deleted() && !withCancelled) continue;
            if (!e->Deleted() && !InEventWindow(e->StartTime, e->EndTime, startMin, endMax)) continue;
            if (!e->RepeatRule.isEmpty()) masters.insert(e->ID(), e);
            // A cancelled first instance stays in the list: its cancellation
            // is found through the master's pair.
            if (!e->Deleted() && !e->OriginalEventID().isEmpty() &&
                EventPairs.IndexOfSyncInfo(TextHash64(e->ID()), false) < 0) {
                const auto m = masters.constFind(e->OriginalEventID());
                if (m != masters.cend() && (*m)->StartTime.Value() == e->StartTime.Value()) {
                    firstInstances.insert(e->OriginalEventID(), e);
                    masters.erase(m);
                    continue;
                }
            }
            remote.Add(e);
        }
        SetStatusPos(c + 1, Calendars.CalendarCount());
        if (StatusCancelled()) return false;
    }
    GELog(QStringLiteral("Events.Count ") + QString::number(qsizetype(remote.Items.size())));
    NextStatusStep();

    DB.StartTransaction(1);
    // A cancelled or failed pass leaves the database as it was: the pair
    // rows deleted in pruning come back with the events they name.
    struct TRollback {
        TDB& DB;
        bool Done = false;
        ~TRollback() {
            if (!Done && DB.InTransaction(1)) DB.RollbackTransaction(1);
        }
    } rollback{DB};
    const auto cancelled = [&](qsizetype Pos, qsizetype Max) {
        SetStatusPos(int(Pos), int(Max));
        return StatusCancelled();
    };
    QSet<qint64> outOfRun; // local events taken out of the run
    bool storeProfile = false;

    // 5. Prune.
    const qsizetype rows = EventPairs.Count();
    for (qsizetype i = rows - 1; i >= 0; --i) {
        TSyncInfo* pair = EventPairs.Get(i);
        TGCalendar* cal = CalendarByHash(Calendars, pair->Hash());
        TTask* local = static_cast<TTask*>(Events.FindItem(pair->idLocalRecord()));
        if (calendarMode && (!cal || !selected(cal))) {
            if (cancelled(rows - i, rows)) return false;
            continue;
        }
        const bool unselectedCategory = !calendarMode && local && !local->Category().GetName().isEmpty() && createCal &&
                                        !SelectedCalendars.isEmpty() && cal && !SelectedCalendars.contains(cal->ID());
        if (!local || unselectedCategory) {
            if ((dir == sd2Way || dir == sdFromVexa) && deleteItems) {
                const QString id = pair->IDStr();
                if (!remote.Find(id)) {
                    if (cal && !IsReadOnlyCalendar(*cal)) {
                        cal->DeleteEventByID(id, true);
                        GELog(QStringLiteral("Event.Delete2 ") + id);
                    }
                } else {
                    for (qsizetype at : remote.ByID.value(id)) {
                        TGEvent* e = remote.Items[size_t(at)];
                        if (e && !e->Deleted() && !IsReadOnlyCalendar(*e->Calendar())) {
                            e->Delete(true);
                            GELog(QStringLiteral("Event.Delete1 ") + id);
                        }
                    }
                    remote.RemoveAll(id);
                }
            }
            EventPairs.Delete(i, true);
        } else if (!cal) {
            if ((dir == sd2Way || dir == sdToVexa) && local->CanExport() && deleteItems) {
                GELog(QStringLiteral("DeleteTask0 ") + QString::number(local->idItem()));
                DeleteTask(local, true, true, true);
                EventPairs.Delete(i, true);
            } else {
                EventPairs.Forget(i);
            }
            outOfRun.insert(local->idItem());
        }
        if (cancelled(rows - i, rows)) return false;
    }
    // The cancelled entries, from the end.
    const qsizetype entries = qsizetype(remote.Items.size());
    for (qsizetype at = entries - 1; at >= 0; --at) {
        TGEvent* e = remote.Items[size_t(at)];
        if (!e || !e->Deleted()) continue;
        remote.Remove(at);
        const qsizetype p = pairIndexOf(*e);
        if (p >= 0) {
            TSyncInfo* pair = EventPairs.Get(p);
            TTask* local = static_cast<TTask*>(Events.FindItem(pair->idLocalRecord()));
            if (!local || outOfRun.contains(pair->idLocalRecord())) {
                if (!local) EventPairs.Delete(p, true);
            } else if (dir == sd2Way || dir == sdToVexa) {
                if (local->CanExport() && deleteItems) {
                    GELog(QStringLiteral("DeleteTask1 ") + QString::number(local->idItem()));
                    DeleteTask(local, !e->ID().contains(u'_'), true, true);
                    EventPairs.Delete(p, true);
                } else {
                    EventPairs.Forget(p);
                }
                outOfRun.insert(local->idItem());
            } else {
                EventPairs.Delete(p, true);
            }
        }
        if (cancelled(entries - at, entries)) return false;
    }
    GELog(QStringLiteral("Events.Count ") + QString::number(entries));
    GELog(QStringLiteral("SyncInfo.Count ") + QString::number(EventPairs.Count()));

    // 6. The unpaired remote entries, indexed by the matching rule's fields.
    std::vector<TGEvent*> unpaired;
    QHash<QString, QList<qsizetype>> unpairedByKey;
    const auto addUnpaired = [&](TGEvent* e) {
        unpairedByKey[GEMatchKey(e->StartTime, e->EndTime, GoogleEventTitle(*e))].append(qsizetype(unpaired.size()));
        unpaired.push_back(e);
    };
    for (TGEvent* e : remote.Items)
        if (e && pairIndexOf(*e) < 0) addUnpaired(e);
    GELog(QStringLiteral("NewItems.Count ") + QString::number(qsizetype(unpaired.size())));

    const auto addPair = [&](TGEvent& e, TTask& t) {
        const TGEvent* first = firstInstances.value(e.ID());
        const qsizetype row = EventPairs.Add(TextHash64(e.ID()), t.idItem(), LowHash(e.Calendar()->ID()), e.ID(),
                                             first ? first->ID() : QString());
        return row;
    };
    const auto matches = [&](TTask& t, TGEvent& e) {
        if (calendarMode) {
            const qsizetype at = CalendarPairs->IndexOfSyncInfo(qint64(t.GetidCalendar()), true);
            return at >= 0 && CalendarPairs->Get(at)->idRecord() == TextHash64(e.Calendar()->ID());
        }
        if (createCal) return GoogleCalendarDisplayName(*e.Calendar()) == t.Category().GetName();
        return true;
    };
    const auto localToGoogle = [&](TTask& t, TGEvent& e, TSyncInfo* pair, const QString& label) {
        GELog(label + QString::number(t.idItem()) + u' ' + e.ID());
        if (!TaskToGoogleEvent(t, e, Calendars, createCal, CalendarPairs)) return;
        if (pair) {
            pair->SetHash(LowHash(e.Calendar()->ID()));
            pair->Changed = true;
        }
    };
    const auto googleToLocal = [&](TGEvent& e, TTask& t, TSyncInfo* pair, const QString& label) {
        GELog(label + e.ID() + u' ' + QString::number(t.idItem()));
        GoogleEventToTask(e, t, Categories, EventPairs, CalendarPairs);
        if (pair) {
            pair->SetHash(LowHash(e.Calendar()->ID()));
            pair->Changed = true;
        }
    };

    // 7. The local walk, from the end.
    const qsizetype total = qsizetype(order.size());
    for (qsizetype w = total - 1; w >= 0; --w) {
        TTask* t = order[size_t(w)];
        const auto next = [&] { return !cancelled(total - w, total); };
        if (outOfRun.contains(t->idItem()) || !t->CanExport()) {
            if (!next()) return false;
            continue;
        }
        bool inWindow = InEventWindow(t->StartTime(), t->EndTime(), startMin, endMax);
        if (!inWindow && GEIsMaster(*t) && t->StartTime().Value() < endMax.Value()) {
            t->RepeatInfo().Load();
            inWindow = t->RepeatInfo().RepeatEndType() == retNoEnd ||
                       t->RepeatInfo().EndDate().Value() + 1 > startMin.Value();
        }
        if (!inWindow) {
            if (!next()) return false;
            continue;
        }
        const qsizetype pairAt = EventPairs.IndexOfSyncInfo(t->idItem(), true);
        if (pairAt < 0) {
            TGEvent* match = nullptr;
            const auto it = unpairedByKey.find(GEMatchKey(t->StartTime(), t->EndTime(), t->Title()));
            if (it != unpairedByKey.end())
                for (qsizetype k = it->size() - 1; k >= 0; --k) {
                    TGEvent* e = unpaired[size_t(it->at(k))];
                    if (e && matches(*t, *e)) {
                        match = e;
                        unpaired[size_t(it->at(k))] = nullptr;
                        break;
                    }
                }
            if (match) {
                GELog(QStringLiteral("Add1 ") + match->ID() + u' ' + QString::number(t->idItem()));
                addPair(*match, *t);
            } else if (dir == sd2Way || dir == sdFromVexa) {
                if (t->idParent() != 0 && !GEIsMaster(*t)) {
                    if (!next()) return false;
                    continue; // an occurrence row: its master brings the series
                }
                TGCalendar* target = nullptr;
                if (calendarMode) {
                    const qsizetype at = CalendarPairs->IndexOfSyncInfo(qint64(t->GetidCalendar()), true);
                    if (at >= 0) {
                        const qint64 key = CalendarPairs->Get(at)->idRecord();
                        for (int i = 0; i < Calendars.CalendarCount() && !target; ++i)
                            if (TextHash64(Calendars.GetCalendar(i)->ID()) == key) target = Calendars.GetCalendar(i);
                    }
                    if (!target) target = Calendars.GetPrimaryCalendar();
                } else {
                    target = GoogleCalendarOfCategory(Calendars, t->Category().GetName());
                    if (!target) {
                        target = GoogleCalendarForCategory(Calendars, t->Category(), createCal);
                        if (target && createCal && !SelectedCalendars.isEmpty() && !SelectedCalendars.contains(target->ID())) {
                            SelectedCalendars << target->ID();
                            SelectedCalendars.sort();
                            Profile.Params().SetValue(QStringLiteral("SelectedCalendars"), SelectedCalendars.join(u','));
                            // Stored after the commit: the profile's write is not the pass's.
                            storeProfile = true;
                        }
                    }
                }
                if (target && selected(target) && !IsReadOnlyCalendar(*target)) {
                    GELog(QStringLiteral("Add2 ") + QString::number(t->idItem()));
                    TGEvent* e = target->NewEvent();
                    if (TaskToGoogleEvent(*t, *e, Calendars, createCal, CalendarPairs)) {
                        QString first;
                        if (!e->RepeatRule.isEmpty()) {
                            const int before = e->Calendar()->EventCount();
                            e->Calendar()->LoadInstances(e, startMin, endMax);
                            for (int i = before; i < e->Calendar()->EventCount(); ++i) {
                                TGEvent* instance = e->Calendar()->GetEvent(i);
                                if (first.isEmpty() && i == before && instance->StartTime.Value() == t->StartTime().Value())
                                    first = instance->ID();
                                else
                                    addUnpaired(instance);
                            }
                        }
                        GELog(QStringLiteral("ID ") + e->ID() + u',' + first);
                        EventPairs.Add(TextHash64(e->ID()), t->idItem(), LowHash(e->Calendar()->ID()), e->ID(), first);
                    }
                } else if (target && !selected(target) && deleteItems && IsReadOnlyCalendar(*target)) {
                    GELog(QStringLiteral("DeleteTask3 ") + QString::number(t->idItem()));
                    DeleteTask(t, true, true, true);
                }
            } else if (deleteItems) {
                GELog(QStringLiteral("DeleteTask2 ") + QString::number(t->idItem()));
                DeleteTask(t, true, true, true);
            }
            if (!next()) return false;
            continue;
        }

        // Paired.
        TSyncInfo* pair = EventPairs.Get(pairAt);
        TGEvent* e = nullptr;
        QString googleID;
        if (t->Repeating() == 2 && !pair->ID2Str().isEmpty()) {
            googleID = pair->ID2Str();
            e = firstInstances.value(googleID);
        } else {
            googleID = pair->IDStr();
            e = remote.Find(googleID);
            if (!e && !pair->ID2Str().isEmpty()) {
                googleID = pair->ID2Str();
                e = remote.Find(googleID);
            }
        }
        const bool localChanged = t->LastChanged().Value() > pair->LastChanged.Value() &&
                                  t->Category().Type() != ctGoogleShared;
        const bool remoteChanged = e && e->UpdatedTime.Value() - pair->LastChanged.Value() > 5.0 / 86400.0;
        if (localChanged && e) {
            if (remoteChanged && dir == sd2Way) {
                if (Settings::Sync::ConflictReplace.Get()) {
                    if (t->LastChanged().Value() > e->UpdatedTime.Value())
                        localToGoogle(*t, *e, pair, QStringLiteral("Copy01 "));
                    else
                        googleToLocal(*e, *t, pair, QStringLiteral("Copy02 "));
                } else {
                    GELog(QStringLiteral("Copy0 ") + e->ID() + u' ' + QString::number(t->idItem()));
                    TSyncItems record;
                    record.Item1 = static_cast<TVexaItem*>(t);
                    record.Title2 = GoogleEventTitle(*e);
                    record.Text2 = record.Title2 + QStringLiteral("\r\n") + e->Location + QStringLiteral("\r\n") + e->Description;
                    record.LastChanged2 = e->UpdatedTime;
                    record.Event = e;
                    Conflicts.push_back(record);
                }
            } else if (dir == sdToVexa) {
                googleToLocal(*e, *t, pair, QStringLiteral("Copy2 "));
            } else {
                localToGoogle(*t, *e, pair, QStringLiteral("Copy1 "));
            }
        } else if (localChanged) {
            TGCalendar* cal = CalendarByHash(Calendars, pair->Hash());
            if ((dir == sd2Way || dir == sdFromVexa) && cal) {
                TGEvent* fetched = nullptr;
                try {
                    fetched = cal->GetEventByID(googleID);
                } catch (const EHTTPStatusError& err) {
                    if (err.Status() != 404 && err.Status() != 410) throw;
                }
                if (!fetched) {
                    // Gone on Google: the local version is stored again under its identifier.
                    fetched = cal->NewEvent();
                    fetched->SetID(googleID);
                    fetched->Stored = true;
                }
                localToGoogle(*t, *fetched, pair, QStringLiteral("Copy3 "));
            }
        } else if (remoteChanged) {
            if (dir == sdFromVexa)
                localToGoogle(*t, *e, pair, QStringLiteral("Copy5 "));
            else
                googleToLocal(*e, *t, pair, QStringLiteral("Copy4 "));
        }
        if (!next()) return false;
    }

    // 8. What Google has and nothing local matched.
    qsizetype left = 0;
    for (TGEvent* e : unpaired) left += e != nullptr;
    GELog(QStringLiteral("NewItems.Count ") + QString::number(left));
    qsizetype done = 0;
    for (TGEvent* e : unpaired) {
        if (!e) continue;
        if (dir == sd2Way || dir == sdToVexa) {
            TTask* t = Events.AddNew();
            GELog(QStringLiteral("Add3 ") + e->ID() + u' ' + QString::number(t->idItem()));
            GoogleEventToTask(*e, *t, Categories, EventPairs, CalendarPairs);
            addPair(*e, *t);
        } else if (deleteItems && !IsReadOnlyCalendar(*e->Calendar())) {
            GELog(QStringLiteral("Event.Delete3 ") + e->ID());
            e->Delete(true);
        }
        if (cancelled(++done, left)) return false;
    }
    // The marked deletions, one batch per calendar.
    for (int c = 0; c < Calendars.CalendarCount(); ++c) Calendars.GetCalendar(c)->DeleteMarkedEvents();

    // 9. Everything stored in the one transaction.
    GELog(QStringLiteral("TasksStore"));
    Categories.Store(true);
    Events.Store(true, true);
    DB.CommitTransaction(1);
    rollback.Done = true;
    if (storeProfile) Profile.Store(false);
    GELog(QStringLiteral("SyncTasks OK"));
    return true;
}

void ApplyGoogleEventConflicts(TGCalendars& Calendars, TSyncInfoList& EventPairs, TSyncInfoList* CalendarPairs,
                               std::vector<TSyncItems>& Conflicts, TCategoryList& Categories, bool CreateCal) {
    for (TSyncItems& record : Conflicts) {
        if (record.Direction == 2 || !record.Event) continue;
        auto* const* item = std::get_if<TVexaItem*>(&record.Item1);
        if (!item || !*item) continue;
        auto& t = static_cast<TTask&>(**item);
        const qsizetype at = EventPairs.IndexOfSyncInfo(t.idItem(), true);
        if (at < 0) continue;
        TGEvent& e = *record.Event;
        if (record.Direction == 0) {
            GELog(QStringLiteral("Copy6 ") + QString::number(t.idItem()) + u' ' + e.ID());
            if (!TaskToGoogleEvent(t, e, Calendars, CreateCal, CalendarPairs)) continue;
        } else {
            GELog(QStringLiteral("Copy7 ") + e.ID() + u' ' + QString::number(t.idItem()));
            GoogleEventToTask(e, t, Categories, EventPairs, CalendarPairs);
        }
        TSyncInfo& pair = *EventPairs.Get(at);
        pair.SetHash(LowHash(e.Calendar()->ID()));
        pair.Changed = true;
    }
}

} // namespace GoogleSync
