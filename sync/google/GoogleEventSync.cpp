/*
 * Runs the two Google Calendar passes, calendars and events, by filling a table of callbacks that
 * the reconcile framework calls. Calendar pairs made by the first pass are what the event pass
 * uses in calendar mode to link an event to its calendar. The event pass loads both sides, settles
 * cancelled events and vanished calendars inside the pass, and leaves the remaining pairs to the
 * framework and the converters. Its callbacks share local state by reference, such as the remote
 * list, the first instances of series and the sets of items taken out. Conflicts are handed to the
 * caller and written later by ApplyGoogleEventConflicts, while the loaded Google events still
 * exist.
 */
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
#include "core/formats/RepeatRuleText.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"
#include "sync/google/GoogleEventConvert.h"
#include "sync/framework/ReconcilePass.h"

#include <QHash>
#include <QSet>
#include <cmath>
#include <limits>

using GoogleCalendar::TGCalendar;
using GoogleCalendar::TGEvent;

namespace GoogleSync {

namespace {

void GELog(const QString& Text) {
    AddLog(Text);
}

// The test for 0 matters: an event without an id has idItem and idParent both 0 and would
// otherwise pass for a master.
bool GEIsMaster(const TTask& Task) {
    return Task.idItem() != 0 && Task.idParent() == Task.idItem();
}

// The last day a rule makes from Start; infinity for a rule without end.
double GESeriesEnd(const QString& Rule, TDateTime Start) {
    TRepeatInfo info(nullptr);
    info.SetStartDate(Start.DatePart());
    try {
        // A start with a fraction of a day is a timed one, and the parser is told so; a start at
        // exactly midnight counts as all-day.
        StrToRepeatInfo(Rule, info, Start.Value() != std::floor(Start.Value()));
    } catch (const EVexaError&) {
        // A rule that cannot be read counts as ending at its start, so its instances are loaded
        // only when the start itself lies after the window's beginning.
        return Start.Value();
    }
    if (info.RepeatEndType() == retNoEnd) return std::numeric_limits<double>::infinity();
    // EndDate is a day, and adding 1 gives the midnight that closes it. With the last day 100 the
    // result is 101, so a window that begins at 100 still sees that day.
    return info.EndDate().Value() + 1;
}

// Where the event pass keeps its remote side: the remote list (entries
// cleared in place when they leave), with an index of identifiers.
struct TGERemote {
    // The pointers are borrowed from the calendars, which own the events. ByID stores positions in
    // this vector, so an entry may be set to null but must not be erased, or later positions would
    // point to the wrong event.
    std::vector<TGEvent*> Items;
    QHash<QString, QList<qsizetype>> ByID;

    void Add(TGEvent* E) {
        // The position is taken before the push, so it is the index of the new entry. One
        // identifier may have several entries.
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
        // The index keeps the positions; Find skips those that have become null.
        for (qsizetype i : *it) Items[size_t(i)] = nullptr;
    }
    void Remove(qsizetype At) { Items[size_t(At)] = nullptr; }
};

// Times are compared in whole milliseconds, 86400000 to the day, so tiny differences between two
// computed day fractions do not part equal events: 0.5 becomes 43200000. Both sides must build
// their key here, or nothing would match.
QString GEMatchKey(TDateTime Start, TDateTime End, const QString& Title) {
    return QString::number(qint64(std::llround(Start.Value() * 86400000.0))) + u'|' +
           QString::number(qint64(std::llround(End.Value() * 86400000.0))) + u'|' + Title;
}

} // namespace

// Keeps the low 32 bits of the 64-bit hash, which may come out negative: a hash ending in FFFFFFFF
// gives -1. Event pairs store this value of the calendar's id, calendar pairs that of its name and
// colour.
qint32 LowHash(const QString& Text) {
    return qint32(quint32(quint64(TextHash64(Text)) & 0xFFFFFFFFu));
}

// Only the name and the colour enter the hash, so "Work" with colour 255 is hashed as "Work|255".
// A change to anything else of the calendar is not noticed by the calendar pass.
qint32 GoogleCalendarHash(const TGCalendar& Calendar) {
    return LowHash(Calendar.Name() + u'|' + QString::number(Calendar.Color()));
}

// Expects the hash of an id, as event pairs hold it, not the result of GoogleCalendarHash. Null
// means that the calendar is no longer in the list.
TGCalendar* CalendarByHash(const TGCalendars& Calendars, qint32 Hash) {
    for (int i = 0; i < Calendars.CalendarCount(); ++i)
        if (LowHash(Calendars.GetCalendar(i)->ID()) == Hash) return Calendars.GetCalendar(i);
    return nullptr;
}

// Both limits count from the start of today. EndMax is exclusive in InEventWindow, so with
// DateRangeTo at 1 the events that start today are in and those of tomorrow are not.
void EventWindow(const TThreadParam& Profile, TDateTime& StartMin, TDateTime& EndMax) {
    const auto days = [&](const char* Key) {
        bool ok = false;
        // A missing or non-numeric value falls back to the default range, while "0" is a valid
        // number and is kept.
        const int n = Profile.Params().Values(QLatin1String(Key)).trimmed().toInt(&ok);
        return ok ? n : DefaultDateRange;
    };
    const double today = TDateTime::Today().Value();
    StartMin = TDateTime(today - days("DateRangeFrom"));
    EndMax = TDateTime(today + days("DateRangeTo"));
}

bool InEventWindow(TDateTime Start, TDateTime End, TDateTime StartMin, TDateTime EndMax) {
    // An event that ends exactly at StartMin is out, unless it has no length: with StartMin 100,
    // an event from 99 to 100 is out and one from 100 to 100 is in.
    const bool ends = End.Value() > StartMin.Value() || (End.Value() == StartMin.Value() && Start.Value() == End.Value());
    return ends && Start.Value() < EndMax.Value();
}

void GoogleCalendarToLocal(const TGCalendar& GCalendar, TCalendar& Calendar) {
    Calendar.SetName(GoogleCalendarDisplayName(GCalendar));
    Calendar.SetColor(GCalendar.Color());
    Calendar.SetReadOnly(IsReadOnlyCalendar(GCalendar));
    // The position is given only to a calendar not yet stored, so an order chosen by the user
    // stays. The primary one comes first (0), then owned ones (10), then the rest (20).
    if (!Calendar.GetIsStored())
        Calendar.SetIndex(GCalendar.IsPrimary() ? 0 : GCalendar.AccessRole() == marOwner ? 10 : 20);
}

void LocalCalendarToGoogle(TCalendar& Calendar, TGCalendar& GCalendar) {
    // Without the owner role the calendar is left as it is and no error is raised, so callers go
    // on as after a successful write.
    if (GCalendar.AccessRole() != marOwner) return;
    GCalendar.SetName(Calendar.GetName());
    GCalendar.SetColor(Calendar.Color());
    try {
        GCalendar.Store();
    } catch (const std::exception& e) {
        // The message gains the calendar's name, since the original error need not tell which
        // calendar failed.
        throw EVexaError(QString::fromUtf8(e.what()) + QStringLiteral("\r\nCalendar: ") + Calendar.GetName());
    }
}

// --- The calendar pass ------------------------------------------------------------

namespace {

// A Google calendar as the reconcile pass sees it.
struct TGCalendarEntry {
    qint64 ID = 0; // TextHash64 of the calendar's id
    TGCalendar* Calendar = nullptr;
};

} // namespace

// Loads the account's calendars, sets up the callbacks and runs one pass. The callbacks hold
// references to locals of this function, so the run has to finish before it returns.
void SyncGoogleCalendars(TDB& DB, TThreadParam& Profile, qint32 idAccount, TGCalendars& Calendars,
                         TSyncInfoList& CalendarPairs, QStringList& SelectedCalendars) {
    const TSyncDirection dir = Profile.Direction();
    GELog(QStringLiteral("GCalendars.CalendarCount ") + QString::number(Calendars.CalendarCount()));
    TCalendarList calendars(DB);
    // Remembered before the pass, so that calendars created or deleted during it do not change
    // which one counts as the first.
    const TGCalendar* first = Calendars.CalendarCount() > 0 ? Calendars.GetCalendar(0) : nullptr;
    // An empty selection means that all calendars take part.
    const auto selected = [&](const TGCalendar* c) {
        return SelectedCalendars.isEmpty() || SelectedCalendars.contains(c->ID());
    };
    Reconcile::TReconcileRun<TGCalendarEntry, ::TSyncItems> run(Profile);
    Reconcile::TPassKind<TGCalendarEntry> kind;
    kind.Name = QStringLiteral("SyncCalendars");
    kind.CountText = QStringLiteral("Calendars.Count ");
    kind.StoreText = QStringLiteral("CalendarsStore");
    kind.KindKey = CalendarsKindKey;
    kind.ReportProgress = false;
    // A calendar changed here wins over Google's change.
    kind.LocalWins = true;
    // Google's calendars are never removed for being unknown here.
    kind.DeleteUnpairedRemote = false;
    kind.Labels.LocalDeleted = QStringLiteral("CalendarDelete1");
    kind.Labels.RemoteDeleted = QStringLiteral("GCalendarDelete1");
    kind.LoadLocal = [idAccount, dir](TVexaItemList& Local) {
        auto& list = static_cast<TCalendarList&>(Local);
        list.LoadAccount(idAccount);
        // When data only goes to Google and the account has no calendar yet, one is made and
        // stored, so the pass has a local side to work with.
        if (list.Count() == 0 && dir == sdFromVexa) list.AddNew()->Store(false);
    };
    kind.BuildRemote = [&Calendars](std::vector<std::unique_ptr<TGCalendarEntry>>& Remote) {
        for (int i = 0; i < Calendars.CalendarCount(); ++i) {
            TGCalendar* c = Calendars.GetCalendar(i);
            // The entry has the same key the pair stores, the hash of the id; the calendar itself
            // stays owned by Calendars.
            Remote.push_back(std::make_unique<TGCalendarEntry>(TGCalendarEntry{TextHash64(c->ID()), c}));
        }
    };
    // Calendars not chosen for the profile take no part.
    kind.RemoteCanExport = [&](const TGCalendarEntry& Remote) { return selected(Remote.Calendar); };
    // The first, the primary and read-only calendars are never deleted;
    // without the deletion the pair stays for a later run. An unchosen
    // calendar loses its pair.
    kind.LocalGone = [&](const TSyncInfo&, TGCalendarEntry& Remote) {
        // Nothing is deleted on Google in this direction, so the selection and the protected
        // calendars need no look here.
        if (dir == sdToVexa) return Reconcile::TLocalGone::Default;
        if (!selected(Remote.Calendar)) return Reconcile::TLocalGone::DropPair;
        const TGCalendar* c = Remote.Calendar;
        return Profile.DeleteItems() && c != first && !c->IsPrimary() && !IsReadOnlyCalendar(*c)
                   ? Reconcile::TLocalGone::Default
                   : Reconcile::TLocalGone::ForgetPair;
    };
    // The name keys below decide alone whether two unpaired calendars belong together; there is no
    // second test.
    kind.Matches = [](TVexaItem&, TGCalendarEntry&) { return true; };
    kind.LocalMatchKey = [](TVexaItem& Local) { return static_cast<TCalendar&>(Local).GetName(); };
    kind.RemoteMatchKey = [](const TGCalendarEntry& Remote) { return Remote.Calendar->Name(); };
    // Google's side changed when the calendar's hash did.
    kind.RemoteChangedTest = [](const TGCalendarEntry& Remote, const TSyncInfo& Pair) {
        // The pair's hash is the one PairEntry noted at the last copy, so a new name or colour on
        // Google shows as a difference.
        return GoogleCalendarHash(*Remote.Calendar) != Pair.Hash();
    };
    kind.ToLocal = [](TGCalendarEntry& Remote, TVexaItem& Local, bool) {
        GoogleCalendarToLocal(*Remote.Calendar, static_cast<TCalendar&>(Local));
    };
    kind.WriteRemote = [](TVexaItem& Local, TGCalendarEntry& Remote) {
        LocalCalendarToGoogle(static_cast<TCalendar&>(Local), *Remote.Calendar);
        return true;
    };
    kind.NewLocal = [](TVexaItemList& Local) -> TVexaItem* { return static_cast<TCalendarList&>(Local).AddNew(); };
    // A calendar made on Google joins the chosen ones when the profile has a choice.
    kind.CreateRemoteEntry = [&](TVexaItem& Local) {
        TGCalendar* created = Calendars.NewCalendar();
        // This also stores the calendar on Google, which has to happen before its id is read
        // below.
        LocalCalendarToGoogle(static_cast<TCalendar&>(Local), *created);
        // An empty list stands for all calendars. Adding the new id to it would narrow the profile
        // to that single calendar, so the list is extended only when a choice exists.
        if (!SelectedCalendars.isEmpty()) {
            SelectedCalendars << created->ID();
            SelectedCalendars.sort();
            Profile.Params().SetValue(QStringLiteral("SelectedCalendars"), SelectedCalendars.join(u','));
            Profile.Store(false);
        }
        return std::make_unique<TGCalendarEntry>(TGCalendarEntry{TextHash64(created->ID()), created});
    };
    kind.DeleteRemote = [&Calendars](TGCalendarEntry& Remote) {
        // The index is looked up at the moment of deletion, because earlier creations and
        // deletions shift it.
        Calendars.DeleteCalendar(Calendars.IndexOfCalendar(Remote.Calendar));
    };
    kind.DeleteLocal = [&calendars](TVexaItem& Local) { calendars.DeleteItem(&Local, true, false); };
    // After a copy or a new pairing the pair keeps Google's hash and id.
    kind.PairEntry = [](TSyncInfo& Pair, TVexaItem&, TGCalendarEntry& Remote) {
        // A pair that was not copied keeps its old hash. Renewing it here would hide a change on
        // Google that has not been taken over yet.
        if (!Pair.IsNew && !Pair.Changed) return;
        Pair.SetHash(GoogleCalendarHash(*Remote.Calendar));
        Pair.SetIDStr(Remote.Calendar->ID());
    };
    kind.StoreLocal = [](TVexaItemList& Local) { static_cast<TCalendarList&>(Local).Store(false); };
    run.Pass(std::move(kind), calendars, CalendarPairs).Run();
}

// --- The event pass ---------------------------------------------------------------

bool SyncGoogleEvents(TDB& DB, TThreadParam& Profile, qint32 idAccount, TGCalendars& Calendars, TTaskList& Events,
                      TSyncInfoList& EventPairs, TSyncInfoList* CalendarPairs, std::vector<TSyncItems>& Conflicts,
                      TCategoryList& Categories, QString& NextSyncTokens, QStringList& SelectedCalendars) {
    (void)DB;
    const TSyncDirection dir = Profile.Direction();
    const bool deleteItems = Profile.DeleteItems();
    // Deletions and changes go to Google only in these two directions.
    const bool toGoogle = dir == sd2Way || dir == sdFromVexa;
    // The window of the run and its switches.
    TDateTime startMin, endMax;
    EventWindow(Profile, startMin, endMax);
    const bool createCal = Profile.Params().Values(QStringLiteral("CreateCal")) == u"1";
    // The mere presence of the pairs decides the mode for the whole pass.
    const bool calendarMode = CalendarPairs != nullptr;
    const auto selected = [&](const TGCalendar* c) {
        return SelectedCalendars.isEmpty() || SelectedCalendars.contains(c->ID());
    };

    // What the callbacks share for the pass's life.
    TGERemote remote; // every loaded event, cancelled ones included
    // Maps a series identifier to the instance that starts together with its master. Such an
    // instance is kept out of the remote list, since the master already stands for it; PairEntry
    // later notes its id as the pair's second identifier.
    QHash<QString, TGEvent*> firstInstances;
    QHash<QString, qint64> instancePairs; // series and instance identifier -> pair key
    // Holds local ids. TakesPart, Changed and PairedUnlisted all ask it, so an event settled in
    // AfterStep is not handled again.
    QSet<qint64> outOfRun;                // local events taken out of the run
    QSet<const TGEvent*> outEvents;       // events taken out of the run
    std::vector<std::unique_ptr<TItemInfo>> brought; // instances of a series just created
    // Only a flag: CreateRemoteEntry raises it and step 7 of AfterStep acts on it.
    bool storeProfile = false;

    const auto pairIndexOf = [&](const TGEvent& E) -> qsizetype {
        // The first try uses the event's own id. A series shown by its first instance is paired
        // under the master's id, so an instance such as "abc_1" of "abc" is then sought under both
        // identifiers together, "abc" and "abc_1".
        const qsizetype at = EventPairs.IndexOfSyncInfo(TextHash64(E.ID()), false);
        if (at >= 0 || E.OriginalEventID().isEmpty()) return at;
        const auto it = instancePairs.constFind(E.OriginalEventID() + u'\n' + E.ID());
        return it == instancePairs.cend() ? -1 : EventPairs.IndexOfSyncInfo(*it, false);
    };
    const auto localOf = [&](const TSyncInfo& Pair) {
        // Null when the local event is not in the loaded list, which the pass reads as deleted
        // locally.
        return static_cast<TTask*>(Events.FindItem(Pair.idLocalRecord()));
    };
    // In calendar mode a pair is left alone when its calendar is gone or not selected. Without
    // this test, events dropped from the list by LoadLocal would look deleted and be removed on
    // Google.
    const auto leftAlone = [&](const TSyncInfo& Pair) {
        if (!calendarMode) return false;
        const TGCalendar* cal = CalendarByHash(Calendars, Pair.Hash());
        return !cal || !selected(cal);
    };
    // A master may begin long before the window and still have occurrences in it. With a window
    // from 200 to 300, a series that starts at 100 and ends on day 250 is in, because 251 lies
    // after 200.
    const auto inWindow = [&](TTask& t) {
        bool in = InEventWindow(t.StartTime(), t.EndTime(), startMin, endMax);
        if (!in && GEIsMaster(t) && t.StartTime().Value() < endMax.Value()) {
            // The end of the series is read from the repeat row, which has to be loaded first.
            t.RepeatInfo().Load();
            in = t.RepeatInfo().RepeatEndType() == retNoEnd || t.RepeatInfo().EndDate().Value() + 1 > startMin.Value();
        }
        return in;
    };
    // Decides whether an unpaired local event may be joined to a Google event of equal times and
    // title. In calendar mode the two calendars must be paired, with CreateCal the category must
    // bear the calendar's name, and otherwise the calendar does not matter.
    const auto calendarRule = [&](TTask& t, TGEvent& e) {
        if (calendarMode) {
            const qsizetype at = CalendarPairs->IndexOfSyncInfo(qint64(t.GetidCalendar()), true);
            return at >= 0 && CalendarPairs->Get(at)->idRecord() == TextHash64(e.Calendar()->ID());
        }
        if (createCal) return GoogleCalendarDisplayName(*e.Calendar()) == t.Category().GetName();
        return true;
    };
    const auto localChangeCounts = [](TTask& t) { return t.Category().Type() != ctGoogleShared; };
    // Deletes a local event's Google side by the pair (listed or not).
    const auto deleteOnGoogle = [&](const TSyncInfo& Pair) {
        const QString id = Pair.IDStr();
        TGCalendar* cal = CalendarByHash(Calendars, Pair.Hash());
        // An incremental listing brings only what changed, so the event to delete may be missing
        // from the list. It is then deleted by its id in the calendar the pair names; if that
        // calendar is gone or read-only, nothing is sent.
        if (!remote.Find(id)) {
            if (cal && !IsReadOnlyCalendar(*cal)) {
                cal->DeleteEventByID(id, true);
                GELog(QStringLiteral("Event.Delete2 ") + id);
            }
            return;
        }
        for (qsizetype at : remote.ByID.value(id)) {
            TGEvent* e = remote.Items[size_t(at)];
            if (!e) continue;
            // Taken out of the run even if the calendar is read-only, so the pass does not bring
            // the event back as new.
            outEvents.insert(e);
            if (!e->Deleted() && !IsReadOnlyCalendar(*e->Calendar())) {
                e->Delete(true);
                GELog(QStringLiteral("Event.Delete1 ") + id);
            }
        }
        // Comes after the loop, which still needs the entries. From here on Find returns null for
        // this id.
        remote.RemoveAll(id);
    };

    // The callbacks below work on the locals above by reference, so both must live until Run has
    // returned.
    Reconcile::TReconcileRun<TItemInfo, TSyncItems> run(Profile);
    Reconcile::TPassKind<TItemInfo, TSyncItems> kind;
    kind.Name = QStringLiteral("SyncTasks");
    kind.CountText = QStringLiteral("TasksCount ");
    kind.StoreText = QStringLiteral("TasksStore");
    kind.RemoteCountText = QStringLiteral("Events.Count ");
    kind.KindKey = EventsKindKey;
    kind.OneTransaction = true;

    kind.LoadLocal = [&](TVexaItemList&) {
        // The window is not passed to the load. An event missing from the list counts as deleted,
        // so those outside the window must be present too; inWindow keeps them out later.
        Events.LoadAccount(calendarMode ? idAccount : 1, TDateTime(), TDateTime());
        // If as many calendars are selected as exist, there is nothing to leave out.
        if (calendarMode && !SelectedCalendars.isEmpty() && SelectedCalendars.size() != Calendars.CalendarCount()) {
            // Only the events of local calendars paired with a selected one.
            QSet<qint64> kept;
            for (qsizetype i = 0; i < CalendarPairs->Count(); ++i)
                if (SelectedCalendars.contains(CalendarPairs->Get(i)->IDStr()))
                    kept.insert(CalendarPairs->Get(i)->idLocalRecord());
            // From the end, because a deletion shifts the entries behind it.
            for (qsizetype i = Events.Count() - 1; i >= 0; --i)
                if (!kept.contains(Events[i]->GetidCalendar())) Events.Delete(i);
        }
        GELog(QStringLiteral("CalendarCount ") + QString::number(Calendars.CalendarCount()));
    };

    kind.BuildRemote = [&](std::vector<std::unique_ptr<TItemInfo>>& Remote) {
        // Without pairs, as on a first run, a token would bring only the latest changes and older
        // events would never be paired. Dropping the tokens forces a full load.
        if (EventPairs.Count() == 0) NextSyncTokens.clear();
        QHash<QString, QString> tokens;
        for (const QString& part : NextSyncTokens.split(u',', Qt::SkipEmptyParts)) {
            // Each part has the form id=token and is cut at the first equals sign, so "a=b=" gives
            // the token "b=". A part without an id before the sign is ignored.
            const qsizetype eq = part.indexOf(u'=');
            if (eq > 0) tokens.insert(part.left(eq), part.mid(eq + 1));
        }
        for (qsizetype i = 0; i < EventPairs.Count(); ++i) {
            const TSyncInfo* p = EventPairs.Get(i);
            if (!p->ID2Str().isEmpty()) instancePairs.insert(p->IDStr() + u'\n' + p->ID2Str(), p->idRecord());
        }
        // A cancellation can only matter if there is a pair and a local event it might concern.
        const bool withCancelled = EventPairs.Count() > 0 && Events.Count() > 0;
        QHash<QString, TGEvent*> masters;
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
                    // A token that no longer works, for instance one Google has let expire, is not
                    // an error of the run: the calendar is loaded in full instead.
                    GELog(QStringLiteral("Full load: ") + QString::fromUtf8(e.what()));
                }
            }
            if (!loaded) cal->LoadEvents();
            GELog(QStringLiteral("Events.Count ") + QString::number(cal->EventCount()));
            // LoadInstances appends to the same calendar. The count is fixed beforehand so that
            // this loop runs over the listed events only; the next loop reads the grown count and
            // sees the instances too.
            const int loadedCount = cal->EventCount();
            for (int i = 0; i < loadedCount; ++i) {
                TGEvent* e = cal->GetEvent(i);
                if (e->Deleted() && !withCancelled) continue;
                // Instances are fetched only for a series that can touch the window: it begins
                // before the end of the window and its last day closes after the beginning.
                if (!e->RepeatRule.isEmpty() && e->StartTime.Value() < endMax.Value() &&
                    GESeriesEnd(e->RepeatRule, e->StartTime) > startMin.Value())
                    cal->LoadInstances(e, startMin, endMax);
            }
            for (int i = 0; i < cal->EventCount(); ++i) {
                TGEvent* e = cal->GetEvent(i);
                if (e->Deleted() && !withCancelled) continue;
                // Cancelled events skip the window test, since Google may send them with little
                // more than their identifier. A master outside the window is dropped here, and its
                // instances then stand on their own.
                if (!e->Deleted() && !InEventWindow(e->StartTime, e->EndTime, startMin, endMax)) continue;
                if (!e->RepeatRule.isEmpty()) masters.insert(e->ID(), e);
                // A cancelled first instance stays in the list: its
                // cancellation is found through the master's pair.
                if (!e->Deleted() && !e->OriginalEventID().isEmpty() &&
                    EventPairs.IndexOfSyncInfo(TextHash64(e->ID()), false) < 0) {
                    // An unpaired instance that starts with its master is the same occurrence, so
                    // only the master stays in the list. Instances follow their master, having
                    // been appended after it. Erasing the master from the map limits this to one
                    // instance per series.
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
        }
        // The entries: each pair's own event (a series shown as its first
        // instance by that one), then every event without a pair. Cancelled
        // events are settled before the pruning and take no part.
        QSet<const TGEvent*> paired;
        // Collected before the entries are built, so an event whose pair leads to another entry is
        // not also offered as new.
        for (TGEvent* e : remote.Items)
            if (e && pairIndexOf(*e) >= 0) paired.insert(e);
        for (qsizetype i = 0; i < EventPairs.Count(); ++i) {
            const TSyncInfo& pair = *EventPairs.Get(i);
            TTask* local = localOf(pair);
            TGEvent* e = nullptr;
            if (local && local->Repeating() == 2 && !pair.ID2Str().isEmpty()) {
                // A changed first occurrence stands for the series' first
                // instance: the table holds it under the series' identifier,
                // an incremental listing brings it on its own.
                e = firstInstances.value(pair.IDStr());
                if (e && e->ID() != pair.ID2Str()) e = nullptr;
                if (!e) e = remote.Find(pair.ID2Str());
            } else {
                // First the pair's main identifier, then that of the first instance, which may be
                // the only one an incremental listing brings.
                e = remote.Find(pair.IDStr());
                if (!e && !pair.ID2Str().isEmpty()) e = remote.Find(pair.ID2Str());
            }
            if (!e || e->Deleted()) continue;
            // Found under the pair's second identifier: not a new event.
            paired.insert(e);
            auto entry = std::make_unique<TItemInfo>();
            // The key is taken from the pair, not from the event's id. An event found under the
            // second identifier would otherwise have a different hash, and its pair would seem to
            // have no event.
            entry->ID = pair.idRecord();
            entry->Event = e;
            Remote.push_back(std::move(entry));
        }
        for (TGEvent* e : remote.Items) {
            if (!e || e->Deleted() || paired.contains(e)) continue;
            auto entry = std::make_unique<TItemInfo>();
            // Without a pair the key is the hash of the event's own id, the form pairIndexOf looks
            // for in later runs.
            entry->ID = TextHash64(e->ID());
            entry->Event = e;
            Remote.push_back(std::move(entry));
        }
        NextStatusStep();
    };

    // Inside the pass's transaction, before the pruning: the pairs of
    // calendars gone or left out, then the cancelled events, from the end.
    kind.AfterStep = [&](int Step) {
        if (Step == 6) {
            // The marked deletions, one batch per calendar.
            for (int c = 0; c < Calendars.CalendarCount(); ++c) Calendars.GetCalendar(c)->DeleteMarkedEvents();
            return;
        }
        if (Step == 7) {
            if (storeProfile) Profile.Store(false);
            return;
        }
        if (Step != 2) return;
        // Backwards, because pairs are removed on the way.
        for (qsizetype i = EventPairs.Count() - 1; i >= 0; --i) {
            TSyncInfo* pair = EventPairs.Get(i);
            TTask* local = localOf(*pair);
            // Pairs without a local event are not settled here; LocalGone and BothGone deal with
            // them later in the pass.
            if (!local || leftAlone(*pair)) continue;
            TGCalendar* cal = CalendarByHash(Calendars, pair->Hash());
            // In category mode with CreateCal, an event whose calendar exists but is not selected
            // loses its pair, and its Google copy too when deletion is on. The local event itself
            // stays.
            const bool unselectedCategory = !calendarMode && !local->Category().GetName().isEmpty() && createCal &&
                                            !SelectedCalendars.isEmpty() && cal && !SelectedCalendars.contains(cal->ID());
            if (unselectedCategory) {
                if (toGoogle && deleteItems) deleteOnGoogle(*pair);
                EventPairs.Delete(i, true);
            } else if (!cal) {
                // Reached in category mode only, as leftAlone has already passed over vanished
                // calendars in calendar mode. The local event goes only if data may flow here, the
                // event may be exported and deletion is on; otherwise just the pair is forgotten.
                if ((dir == sd2Way || dir == sdToVexa) && local->CanExport() && deleteItems) {
                    GELog(QStringLiteral("DeleteTask0 ") + QString::number(local->idItem()));
                    DeleteTask(local, true, true, true);
                    EventPairs.Delete(i, true);
                } else {
                    EventPairs.Forget(i);
                }
                outOfRun.insert(local->idItem());
            }
        }
        const qsizetype entries = qsizetype(remote.Items.size());
        for (qsizetype at = entries - 1; at >= 0; --at) {
            TGEvent* e = remote.Items[size_t(at)];
            if (!e || !e->Deleted()) continue;
            // Cleared before anything else is decided, so neither Find nor the later steps meet a
            // cancelled event.
            remote.Remove(at);
            outEvents.insert(e);
            const qsizetype p = pairIndexOf(*e);
            if (p < 0) continue;
            TSyncInfo* pair = EventPairs.Get(p);
            TTask* local = localOf(*pair);
            if (!local || outOfRun.contains(pair->idLocalRecord())) {
                // With both sides gone the pair has no further use. If the local event was already
                // taken out of the run, its pair was settled in the loop above and is not touched
                // again.
                if (!local) EventPairs.Delete(p, true);
            } else if (dir == sd2Way || dir == sdToVexa) {
                if (local->CanExport() && deleteItems) {
                    GELog(QStringLiteral("DeleteTask1 ") + QString::number(local->idItem()));
                    // The id of a single occurrence contains an underscore, so for one of those
                    // the flag is false, and for a whole event or series it is true.
                    DeleteTask(local, !e->ID().contains(u'_'), true, true);
                    EventPairs.Delete(p, true);
                } else {
                    EventPairs.Forget(p);
                }
                outOfRun.insert(local->idItem());
            } else {
                // When data only goes to Google, the cancellation there does not reach the local
                // event. It merely loses its pair and stays in the run as an unpaired event.
                EventPairs.Delete(p, true);
            }
        }
    };
    kind.RemoteCanExport = [&](const TItemInfo& Remote) { return !outEvents.contains(Remote.Event); };
    // Google lists changes only: a pair whose event is not listed is
    // unchanged there while its local event is there.
    kind.Unreported = [&](const TSyncInfo& Pair) { return localOf(Pair) != nullptr || leftAlone(Pair); };
    kind.BothGone = [&](const TSyncInfo& Pair) {
        // Google's listing may simply have left the event out as unchanged, so the deletion goes
        // by the pair and not by an entry.
        if (toGoogle && deleteItems) deleteOnGoogle(Pair);
    };
    kind.LocalGone = [&](const TSyncInfo& Pair, TItemInfo&) {
        // The local event may be missing only because its calendar is not selected, so this test
        // has to precede the deletion.
        if (leftAlone(Pair)) return Reconcile::TLocalGone::ForgetPair;
        if (toGoogle && deleteItems) {
            deleteOnGoogle(Pair);
            return Reconcile::TLocalGone::DropPair;
        }
        // Google may not be changed here, so only the pair goes and the Google event remains in
        // the pass.
        return Reconcile::TLocalGone::DropPairKeepEntry;
    };
    kind.TakesPart = [&](TVexaItem& Local) {
        auto& t = static_cast<TTask&>(Local);
        return !outOfRun.contains(t.idItem()) && inWindow(t);
    };
    kind.LocalMatchKey = [](TVexaItem& Local) {
        auto& t = static_cast<TTask&>(Local);
        return GEMatchKey(t.StartTime(), t.EndTime(), t.Title());
    };
    kind.RemoteMatchKey = [](const TItemInfo& Remote) {
        return GEMatchKey(Remote.Event->StartTime, Remote.Event->EndTime, GoogleEventTitle(*Remote.Event));
    };
    kind.Matches = [&](TVexaItem& Local, TItemInfo& Remote) {
        auto& t = static_cast<TTask&>(Local);
        TGEvent& e = *Remote.Event;
        // Times and title are compared in full again, and calendarRule adds what the key does not
        // contain, the calendar or category.
        return GEMatchKey(t.StartTime(), t.EndTime(), t.Title()) ==
                   GEMatchKey(e.StartTime, e.EndTime, GoogleEventTitle(e)) &&
               calendarRule(t, e);
    };
    kind.RemoteModified = [](const TItemInfo& Remote) { return Remote.Event->UpdatedTime; };
    // Events outside the window take no part; changes to events of shared
    // categories are not sent.
    kind.Changed = [&](TVexaItem& Local, TItemInfo&, const TSyncInfo&, bool RemoteChanged, bool LocalChanged) {
        auto& t = static_cast<TTask&>(Local);
        if (outOfRun.contains(t.idItem()) || !inWindow(t)) return Reconcile::TChange::None;
        // A local change in a shared category does not count. If Google changed as well, the
        // direction alone decides, so this case never becomes a conflict for the user.
        if (LocalChanged && !localChangeCounts(t)) {
            if (!RemoteChanged) return Reconcile::TChange::None;
            return dir == sdFromVexa ? Reconcile::TChange::ToServer : Reconcile::TChange::ToLocal;
        }
        return Reconcile::TChange::Default;
    };
    kind.ToLocal = [&](TItemInfo& Remote, TVexaItem& Local, bool Scratch) {
        // The conflict record carries its own texts.
        if (Scratch) return;
        GoogleEventToTask(*Remote.Event, static_cast<TTask&>(Local), Categories, EventPairs, CalendarPairs);
    };
    kind.WriteRemote = [&](TVexaItem& Local, TItemInfo& Remote) {
        // False means that Google refused the event; the framework is told so through this result.
        return TaskToGoogleEvent(static_cast<TTask&>(Local), *Remote.Event, Calendars, createCal, CalendarPairs);
    };
    kind.NewLocal = [&](TVexaItemList&) -> TVexaItem* { return Events.AddNew(); };
    kind.CreateRemoteEntry = [&](TVexaItem& Local) -> std::unique_ptr<TItemInfo> {
        auto& t = static_cast<TTask&>(Local);
        // An occurrence row: its master brings the series.
        if (t.idParent() != 0 && !GEIsMaster(t)) return nullptr;
        // From here a null result means that nothing was created on Google for this event, and it
        // remains without a pair.
        TGCalendar* target = nullptr;
        if (calendarMode) {
            const qsizetype at = CalendarPairs->IndexOfSyncInfo(qint64(t.GetidCalendar()), true);
            if (at >= 0) {
                const qint64 key = CalendarPairs->Get(at)->idRecord();
                for (int i = 0; i < Calendars.CalendarCount() && !target; ++i)
                    if (TextHash64(Calendars.GetCalendar(i)->ID()) == key) target = Calendars.GetCalendar(i);
            }
            // A local calendar without a partner sends its events to the primary calendar.
            if (!target) target = Calendars.GetPrimaryCalendar();
        } else {
            // An existing calendar is sought first, without touching the selection. Only when
            // there is none may the next call create one, which then has to join a non-empty
            // selection, or the test below would turn it away.
            target = GoogleCalendarOfCategory(Calendars, t.Category().GetName());
            if (!target) {
                target = GoogleCalendarForCategory(Calendars, t.Category(), createCal);
                if (target && createCal && !SelectedCalendars.isEmpty() && !SelectedCalendars.contains(target->ID())) {
                    SelectedCalendars << target->ID();
                    SelectedCalendars.sort();
                    Profile.Params().SetValue(QStringLiteral("SelectedCalendars"), SelectedCalendars.join(u','));
                    // Stored after the commit: the profile's write is not the pass's.
                    storeProfile = true;
                }
            }
        }
        if (!target) return nullptr;
        if (!selected(target) || IsReadOnlyCalendar(*target)) {
            if (!selected(target) && deleteItems && IsReadOnlyCalendar(*target)) {
                GELog(QStringLiteral("DeleteTask3 ") + QString::number(t.idItem()));
                DeleteTask(&t, true, true, true);
            }
            return nullptr;
        }
        GELog(QStringLiteral("Add2 ") + QString::number(t.idItem()));
        TGEvent* e = target->NewEvent();
        // Stores the new event and may move it to another calendar, so the code below asks the
        // event for its calendar and no longer uses target.
        if (!TaskToGoogleEvent(t, *e, Calendars, createCal, CalendarPairs)) return nullptr;
        if (!e->RepeatRule.isEmpty()) {
            // The instances are appended to the calendar's list, so those with an index from this
            // count on are the new ones.
            const int before = e->Calendar()->EventCount();
            e->Calendar()->LoadInstances(e, startMin, endMax);
            for (int i = before; i < e->Calendar()->EventCount(); ++i) {
                TGEvent* instance = e->Calendar()->GetEvent(i);
                // The first one that starts with the local event is the master's own occurrence
                // and is noted for PairEntry. The others become entries of their own and reach the
                // pass through MoreEntries.
                if (i == before && instance->StartTime.Value() == t.StartTime().Value()) {
                    firstInstances.insert(e->ID(), instance);
                    continue;
                }
                auto more = std::make_unique<TItemInfo>();
                more->ID = TextHash64(instance->ID());
                more->Event = instance;
                brought.push_back(std::move(more));
            }
        }
        auto entry = std::make_unique<TItemInfo>();
        entry->ID = TextHash64(e->ID());
        entry->Event = e;
        return entry;
    };
    kind.MoreEntries = [&](std::vector<std::unique_ptr<TItemInfo>>& More) {
        for (auto& e : brought) More.push_back(std::move(e));
        // The entries were moved out; clearing the list keeps the emptied pointers from being
        // handed over at a second call.
        brought.clear();
    };
    kind.DeleteRemote = [](TItemInfo& Remote) {
        TGEvent* e = Remote.Event;
        if (!e || IsReadOnlyCalendar(*e->Calendar())) return;
        GELog(QStringLiteral("Event.Delete3 ") + e->ID());
        e->Delete(true);
    };
    kind.DeleteLocal = [](TVexaItem& Local) { DeleteTask(&static_cast<TTask&>(Local), true, true, true); };
    // The calendar of the event, and for a new pair its identifiers (a
    // series with its first instance).
    kind.PairEntry = [&](TSyncInfo& Pair, TVexaItem&, TItemInfo& Remote) {
        TGEvent& e = *Remote.Event;
        // Identifiers are written once, for a new pair. The calendar's hash below is renewed at
        // each call, because the event may have been moved meanwhile.
        if (Pair.IDStr().isEmpty()) {
            const TGEvent* first = firstInstances.value(e.ID());
            Pair.SetIDStr(e.ID());
            Pair.SetID2Str(first ? first->ID() : QString());
        }
        Pair.SetHash(LowHash(e.Calendar()->ID()));
    };
    // A local change to an event Google did not list goes to the event
    // fetched by its identifier (absent there: stored again under it).
    kind.PairedUnlisted = [&](TVexaItem& Local, TSyncInfo& Pair) {
        auto& t = static_cast<TTask&>(Local);
        // An event that is out of the run, outside the window or not to be sent is left as it is,
        // and so is one without a local change that counts.
        if (outOfRun.contains(t.idItem()) || !toGoogle || !inWindow(t)) return false;
        if (!Reconcile::LocalChanged(t.LastChanged(), Pair.LastChanged) || !localChangeCounts(t)) return false;
        TGCalendar* cal = CalendarByHash(Calendars, Pair.Hash());
        if (!cal) return false;
        // For a series with a known first instance that instance is fetched. Its id has an
        // underscore, so TaskToGoogleEvent neither touches the rule nor moves it.
        const QString googleID = Pair.ID2Str().isEmpty() ? Pair.IDStr() : Pair.ID2Str();
        TGEvent* fetched = nullptr;
        try {
            fetched = cal->GetEventByID(googleID);
        } catch (const EHTTPStatusError& err) {
            // 404 and 410 say that the event is not there, which is dealt with below. Any other
            // status ends the run as an error.
            if (err.Status() != 404 && err.Status() != 410) throw;
        }
        if (!fetched) {
            fetched = cal->NewEvent();
            // The old identifier is set so that the event returns under the id the pair already
            // holds, and the pair stays valid.
            fetched->SetID(googleID);
            fetched->Stored = true;
        }
        GELog(QStringLiteral("Copy3 ") + QString::number(t.idItem()) + u' ' + fetched->ID());
        if (!TaskToGoogleEvent(t, *fetched, Calendars, createCal, CalendarPairs)) return false;
        // Read from the event after the write, since that may have moved it to another calendar.
        Pair.SetHash(LowHash(fetched->Calendar()->ID()));
        return true;
    };
    kind.SetRecordRemote = [](TSyncItems& Record, TItemInfo& Remote) {
        TGEvent& e = *Remote.Event;
        Record.Title2 = GoogleEventTitle(e);
        Record.Text2 = Record.Title2 + QStringLiteral("\r\n") + e.Location + QStringLiteral("\r\n") + e.Description;
        Record.LastChanged2 = e.UpdatedTime;
        // Only a pointer into the loaded calendars. They must outlive the record, because
        // ApplyGoogleEventConflicts still works on this event.
        Record.Event = &e;
    };
    kind.FormatAction = [&](Reconcile::TAction Action, qint64 LocalID, const TItemInfo* Remote, qint64) {
        using A = Reconcile::TAction;
        // Without a Google event there is a line for one action only; an empty text stands for no
        // line.
        if (!Remote || !Remote->Event) return Action == A::NewDeleted ? QStringLiteral("DeleteTask2 ") + QString::number(LocalID) : QString();
        const QString id = Remote->Event->ID();
        const QString local = QString::number(LocalID);
        // The order of the ids shows the way the data went. For local event 12 and Google id
        // "abc", a copy to Google reads "Copy1 12 abc" and one from Google "Copy2 abc 12".
        const auto toGoogleLine = [&](const char* Label) { return QLatin1String(Label) + local + u' ' + id; };
        const auto toLocalLine = [&](const char* Label) { return QLatin1String(Label) + id + u' ' + local; };
        switch (Action) {
        case A::Matched: return toLocalLine("Add1 ");
        case A::NewLocal: return toLocalLine("Add3 ");
        case A::LocalChangedToServer: return toGoogleLine("Copy1 ");
        case A::LocalChangedToLocal: return toLocalLine("Copy2 ");
        case A::RemoteChangedToLocal: return toLocalLine("Copy4 ");
        case A::RemoteChangedToServer: return toGoogleLine("Copy5 ");
        case A::ReplaceToServer: return toGoogleLine("Copy01 ");
        case A::ReplaceToLocal: return toLocalLine("Copy02 ");
        case A::Conflict: return toLocalLine("Copy0 ");
        case A::ApplyToServer: return toGoogleLine("Copy6 ");
        case A::ApplyToLocal: return toLocalLine("Copy7 ");
        case A::NewRemote: {
            const TGEvent* first = firstInstances.value(id);
            return QStringLiteral("ID ") + id + u',' + (first ? first->ID() : QString());
        }
        default: return QString();
        }
    };
    kind.StoreLocal = [&](TVexaItemList&) {
        // Categories come first, because events refer to them by id and GoogleEventToTask may have
        // just created some.
        Categories.Store(true);
        Events.Store(true, true);
    };

    // If the pass does not complete, false is returned and no conflicts are handed over.
    if (!run.Pass(std::move(kind), Events, EventPairs).Run()) return false;
    for (TSyncItems& record : run.Conflicts()) Conflicts.push_back(record);
    return true;
}

// Carries out the choice made for each conflict after the event pass: Direction 0 sends the local
// event to Google, 2 leaves both sides alone, and other values bring Google's event here. The
// lists are changed in memory; storing them is not done here.
void ApplyGoogleEventConflicts(TGCalendars& Calendars, TSyncInfoList& EventPairs, TSyncInfoList* CalendarPairs,
                               std::vector<TSyncItems>& Conflicts, TCategoryList& Categories, bool CreateCal) {
    for (TSyncItems& record : Conflicts) {
        if (record.Direction == 2 || !record.Event) continue;
        // Item1 can hold different types. get_if gives null when it is not a local item, and such
        // a record is passed over.
        auto* const* item = std::get_if<TVexaItem*>(&record.Item1);
        if (!item || !*item) continue;
        auto& t = static_cast<TTask&>(**item);
        // Searched by the local id. A record whose pair no longer exists is skipped before either
        // side is written.
        const qsizetype at = EventPairs.IndexOfSyncInfo(t.idItem(), true);
        if (at < 0) continue;
        TGEvent& e = *record.Event;
        if (record.Direction == 0) {
            GELog(QStringLiteral("Copy6 ") + QString::number(t.idItem()) + u' ' + e.ID());
            // When Google refuses the event, the pair is not marked, so it does not claim that the
            // two sides agree.
            if (!TaskToGoogleEvent(t, e, Calendars, CreateCal, CalendarPairs)) continue;
        } else {
            GELog(QStringLiteral("Copy7 ") + e.ID() + u' ' + QString::number(t.idItem()));
            GoogleEventToTask(e, t, Categories, EventPairs, CalendarPairs);
        }
        TSyncInfo& pair = *EventPairs.Get(at);
        // The event may have changed calendars during the write, so the hash is taken afterwards.
        pair.SetHash(LowHash(e.Calendar()->ID()));
        pair.Changed = true;
    }
}

} // namespace GoogleSync
