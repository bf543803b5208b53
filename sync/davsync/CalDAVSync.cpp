/*
 * Runs a CalDAV profile against its server in a fixed order: client set-up, calendars or
 * categories and to-do lists as containers, then the items of each collection, then the sync
 * tokens. TCalDAVRun holds the state of one run, and its steps share one client whose base URL
 * selects the collection being worked on, so each item pass must set that URL before it asks for
 * tokens or pairing keys. A step that returns false ends the run quietly, while failures travel as
 * exceptions. New tokens are written only after the last collection is done, so a broken run
 * leaves none behind.
 */
#include "sync/davsync/CalDAVSync.h"

#include "sync/dav/TrustedCertificate.h"

#include "core/db/DB.h"
#include "core/platform/FormatText.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/LogScrubber.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/UIValues.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/formats/ICalendar.h"
#include "sync/dav/CDCalendar.h"
#include "sync/davsync/CalDAVSyncCollections.h"
#include "sync/davsync/CalDAVSyncCommon.h"
#include "sync/davsync/CalDAVSyncEvents.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SynchrThread.h"
#include "core/items/SyncDecisions.h"

#include <memory>
#include <type_traits>

namespace CalDAVSync {

namespace {

bool Has(TItemTypes Types, TItemType Type) {
    return (Types & ItemTypeBit(Type)) != 0;
}

// Shows the collection's conflicts and, on OK, applies them in one write
// transaction; the pairs are stored after the commit.
void ConflictStep(TDB& DB, TConflictList& Conflicts, const TAskConflicts& Ask, bool ToDos, TTaskList& Events,
                  TToDoList& ToDoItems, TSyncInfoList& Pairs) {
    // Without a conflict, without a question to ask, or when the answer is not OK, nothing is
    // applied and the pairs are not stored here.
    if (Conflicts.empty() || !Ask) return;
    std::vector<::TSyncItems> shown(Conflicts.begin(), Conflicts.end());
    if (!Ask(shown)) return;
    // The question works on copies, so only the chosen Direction comes back, matched by position.
    // Both bounds are tested because the callback receives the vector itself and could change its
    // length.
    for (size_t i = 0; i < shown.size() && i < Conflicts.size(); ++i) Conflicts[i].Direction = shown[i].Direction;
    TWriteTransaction tr(DB);
    if (ToDos) {
        ApplyToDoConflicts(Pairs, Conflicts);
        ToDoItems.Store(true);
    } else {
        ApplyEventConflicts(Pairs, Conflicts);
        Events.Store(true, false);
    }
    // An exception before this line also skips storing the pairs, so they cannot record a conflict
    // as settled when its items were not committed.
    tr.Commit();
    Pairs.Store(true, false);
}

TTokenList ReadTokens(const TThreadParam& Profile, const QString& Name) {
    TTokenList t;
    t.Assign(ReadTokenText(Profile.Params().Values(Name)));
    return t;
}

} // namespace

namespace {

// The client of a run: the profile's login, trusted certificate and the
// program's proxy; true when the server is one that wants depth-one requests.
bool SetUpClient(TCDCalendar& Client, const QString& URL, TThreadParam& Profile, TThreadLog* Log) {
    // The traffic carries logins and tokens: scrubbed before it is written.
    if (Log) Client.OnLog = [Log](const QString& Text) { Log->Add(ScrubLogText(Text)); };
    Client.ProdId = QString::fromLatin1(iCal::VexaProdID);
    Client.SetBaseURL(URL);
    Client.SetUserName(Profile.Login());
    Client.SetPassword(Profile.Password());
    ApplyTrustedCertificate(Client.HTTP().HTTP(), URL, Profile);
    namespace Px = UIValues::Proxy;
    const int port = Px::Port.Get();
    Client.SetProxyServer(Px::Host.Get());
    // An out-of-range port becomes 0 instead of being cut to 16 bits: 70000 would otherwise turn
    // into 4464.
    Client.SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
    Client.SetProxyUsername(Px::Username.Get());
    Client.SetProxyPassword(Px::Password.Get());
    // -1 (none chosen) is no proxy type: taken as none, never cast.
    const int proxyType = Px::Type.Get();
    Client.SetProxyType(proxyType >= ptHTTP && proxyType <= ptSocks5 ? TProxyType(proxyType) : ptNone);
    // The answer is used twice: here it sets the client's request depth, and the caller hands it
    // on to ProfileDateRange when the date range is worked out.
    const bool provider = URLHasHost(URL, Settings::DAV::DepthOneDomain.Get());
    if (provider) Client.NotZeroDepth = true;
    return provider;
}

// One run of a profile, along its steps; false from a step: the run ends there.
struct TCalDAVRun {
    TDB& DB;
    const QString& URL;
    TThreadParam& Profile;
    const TAskConflicts& Ask;
    TCDCalendar& Client;
    const bool Provider;
    // The constants from here on are initialised from Profile, so they must stay declared after
    // it. The same holds for the lists below, which need DB and Profile.
    const bool Events = Has(Profile.ItemTypes(), itTask), ToDos = Has(Profile.ItemTypes(), itToDo);
    const bool CalendarsMode = Profile.Params().Values(QStringLiteral("SyncCalendars")) == QStringLiteral("1");
    const qint32 id = Profile.idThreadParam();
    const TSyncDirection Dir = Profile.Direction();

    std::unique_ptr<TCalendarList> Calendars;
    std::unique_ptr<TCategoryList> Categories;
    std::unique_ptr<TToDoListInfoList> Lists;

    // The working lists.
    TSyncInfoList EventPairs{DB, Profile.SyncType()};
    TTaskList EventList{DB};
    TSyncInfoList ToDoPairs{DB, Profile.SyncType()};
    TToDoList ToDoList{DB};
    TConflictList Conflicts;

    TDateRange Range;
    bool Ranged = false;
    // The first two hold what the last run stored, keyed by collection URL; the New ones collect
    // what this run earns and are stored only at its end.
    TTokenList EventTokens, ToDoTokens, NewEventTokens, NewToDoTokens;
    bool EventsStale = false, ToDosStale = false;
    int Upload = -1;
    qint32 Filter = 0;

    void LoadCalendars();
    bool ContainerPasses();
    void ReadTokens();
    void PickUpload();
    bool CollectionPass(size_t Index);
    // The arguments of an events or a to-dos pass under the pairings of
    // idDevice, with the sync token of the client's collection.
    template <class TArgs> TArgs PassArgs(qint32 idDevice) {
        constexpr bool todos = std::is_same_v<TArgs, TToDoPassArgs>;
        TArgs a;
        a.Direction = Dir;
        a.DeleteItems = Profile.DeleteItems();
        a.idDevice = idDevice;
        // The token is looked up under the client's current URL, so the client must already stand
        // on the collection when this is called.
        a.Token = (todos ? ToDoTokens : EventTokens).Values(Client.BaseURL());
        a.Stale = todos ? ToDosStale : EventsStale;
        return a;
    }
    bool EventsPass(size_t Index, const QString& ColURL, const QString& ColName, bool& Ran);
    bool ToDosPass(const QString& ColURL, const QString& ColName, bool& Ran);
    bool OneCollection();
    void StoreTokens();
};

// The profile's calendars.
void TCalDAVRun::LoadCalendars() {
    if (!Events || !CalendarsMode) return;
    EnsureAccount(DB, id, Profile.Name());
    Calendars = std::make_unique<TCalendarList>(DB);
    Calendars->LoadAccount(id);
    // An upload from an account without calendars gets one here, so that the container pass has
    // something to work with. In the other directions the list stays empty at this point.
    if (Calendars->Count() == 0 && Dir == sdFromVexa) {
        TCalendar* c = Calendars->AddNew();
        c->SetidAccount(id);
        Calendars->Store(false);
    }
}

// Discovery and the container passes.
bool TCalDAVRun::ContainerPasses() {
    // When the URL is itself a collection there are no containers to pair. With no collections
    // listed, the run later takes the OneCollection path.
    if (Client.BaseURLIsCalendar()) return true;
    // Nothing discovered ends the run without an error. The stored tokens survive, since
    // ReadTokens has not yet removed them.
    if (Client.GetCalendars().empty()) return false;
    if (Events) {
        if (Calendars) {
            SyncCalendarCollections(DB, Client, *Calendars, Profile);
        } else {
            Categories = std::make_unique<TCategoryList>(DB);
            SyncCategoryCollections(DB, Client, *Categories, Profile);
        }
    }
    if (ToDos) {
        Lists = std::make_unique<TToDoListInfoList>(DB);
        if (CalendarsMode) {
            // LoadCalendars ensures the account only when events take part, so a profile with
            // to-dos alone needs it done here.
            EnsureAccount(DB, id, Profile.Name());
            Lists->LoadAccount(id);
        } else {
            Lists->LoadAccount(1);
        }
        SyncToDoListCollections(DB, Client, *Lists, Profile);
    }
    // The passes leave the client on a collection, which may be gone.
    Client.SetBaseURL(URL);
    // Listed again because the container passes create, rename and delete collections, and the
    // item passes find their calendar, category or list by the collection's name.
    Client.GetCalendars();
    return true;
}

// 6.-7. The date range; the tokens read, then removed from the stored
// profile before any pass.
void TCalDAVRun::ReadTokens() {
    Range = ProfileDateRange(Profile, Provider);
    Ranged = Range.From.Value() != 0;
    // The qualification is needed: inside this member the plain name would find the member itself,
    // not the free function.
    EventTokens = CalDAVSync::ReadTokens(Profile, QStringLiteral("TaskSyncToken"));
    ToDoTokens = CalDAVSync::ReadTokens(Profile, QStringLiteral("ToDoSyncToken"));
    EventsStale = SyncTokenStale(Profile, QStringLiteral("TaskSyncTokenTime"));
    ToDosStale = SyncTokenStale(Profile, QStringLiteral("ToDoSyncTokenTime"));
    // Two empty lists clear what is stored, while the copies just read still serve this run. If
    // the run then fails or is cancelled, the next one starts without tokens and cannot skip
    // changes this one never finished applying.
    if (EventTokens.Count() > 0 || ToDoTokens.Count() > 0) StoreSyncTokens(DB, Profile, TTokenList(), TTokenList());
}

// The collection of a one-way upload without calendars of their own.
void TCalDAVRun::PickUpload() {
    if (!Calendars || !Events || Dir != sdFromVexa) return;
    std::vector<QString> names;
    for (qsizetype i = 0; i < Calendars->Count(); ++i) names.push_back(static_cast<TCalendar*>(Calendars->Get(i))->GetName());
    // The result is a position in the client's collection list, which EventsPass compares with its
    // Index.
    Upload = PickUploadCollection(Client, names, EventPairs, id);
}

bool TCalDAVRun::EventsPass(size_t Index, const QString& ColURL, const QString& ColName, bool& Ran) {
    // The list is shared by all passes, and ConflictStep applies whatever it holds, so leftovers
    // of the previous collection must go first.
    Conflicts.clear();
    Client.SetBaseURL(ColURL);
    TEventPassArgs a = PassArgs<TEventPassArgs>(CollectionItemKey(Client.BaseURL(), id, false));
    a.From = Range.From;
    a.To = Range.To;
    if (Calendars) {
        TCalendar* cal = Calendars->FindCalendar(ColName);
        if (cal) {
            a.Calendar = cal;
            a.idDatabase = cal->idItem();
            a.CategoryFilter = -1;
        } else if (Dir == sdFromVexa && int(Index) == Upload) {
            Filter = -1;
            a.CategoryFilter = -1;
            a.idDatabase = 0;
        } else if (Dir == sdFromVexa) {
            // In an upload, a collection that has no calendar and was not picked is left alone.
            // Ran stays false, so CollectionPass skips the conflict step and records no token for
            // it.
            return true;
        } else {
            // Its calendar went locally with deletions off: nothing local
            // belongs to it, so the pass would take the whole account's events.
            AddLog(QStringLiteral("NoCalendar ") + ColURL);
            return true;
        }
    } else {
        Filter = Categories ? Categories->FindCategory(ColName, false) : 0;
        // Text 899 is the name the category pass gives to the collection of events without a
        // category, whose local id is 0. Such a collection, like an unnamed one, therefore takes
        // filter 0.
        if (ColName.isEmpty() || ColName == GetLangStr(899)) Filter = 0;
        a.CategoryFilter = Filter;
        a.idDatabase = Filter;
    }
    if (!SyncEvents(DB, Client, EventList, EventPairs, Conflicts, a)) return false;
    Ran = true;
    return true;
}

bool TCalDAVRun::ToDosPass(const QString& ColURL, const QString& ColName, bool& Ran) {
    Conflicts.clear();
    Client.SetBaseURL(ColURL);
    // Stays -1 when no list bears the collection's name; the collection is then skipped and the
    // run goes on. The search runs backwards, so of two lists with the same name the later one is
    // taken.
    qint32 idList = -1;
    if (Lists)
        for (qsizetype i = Lists->Count() - 1; i >= 0; --i)
            if (Lists->Get(i)->GetName() == ColName) {
                idList = qint32(Lists->Get(i)->idItem());
                break;
            }
    if (idList < 0) return true;
    // The list object is reused for every to-do collection, so the items of the previous one are
    // dropped before loading.
    ToDoList.Clear();
    ToDoList.LoadList(idList);
    TToDoPassArgs a = PassArgs<TToDoPassArgs>(CollectionItemKey(Client.BaseURL(), id, true));
    a.idList = idList;
    if (!SyncToDos(DB, Client, ToDoList, ToDoPairs, Conflicts, a)) return false;
    Ran = true;
    return true;
}

// One discovered collection.
bool TCalDAVRun::CollectionPass(size_t Index) {
    const TCDCollection& col = *Client.Calendars()[Index];
    const QString colURL = col.URL(), colName = col.Name();
    const bool vevent = col.SupportVEVENT(), vtodo = col.SupportVTODO();
    bool ranPass = false, wasToDos = false;
    // A collection that supports both kinds counts as an event collection: its to-dos are not
    // passed, and when the profile syncs only to-dos it is skipped altogether. The container pass
    // for to-do lists draws the same line.
    if (Events && vevent) {
        if (!EventsPass(Index, colURL, colName, ranPass)) return false;
    } else if (ToDos && vtodo && !vevent) {
        if (!ToDosPass(colURL, colName, ranPass)) return false;
        wasToDos = ranPass;
    }
    if (!ranPass) return true;
    // A cancel during the pass ends the run before any conflict is shown and before a token is
    // recorded.
    if (StatusCancelled()) return false;
    ConflictStep(DB, Conflicts, Ask, wasToDos, EventList, ToDoList, wasToDos ? ToDoPairs : EventPairs);
    // A sync token stands for the whole collection, but a ranged pass covers only some dates.
    // Keeping the token would hide changes outside the range from a later run, so none is
    // recorded.
    if (!wasToDos && !Ranged) RecordSyncToken(Client, NewEventTokens);
    if (wasToDos) RecordSyncToken(Client, NewToDoTokens);
    return true;
}

// The URL names one collection.
bool TCalDAVRun::OneCollection() {
    SetStatusSteps(10);
    if (Events) {
        TCalendar* cal = nullptr;
        if (Calendars) {
            // The single collection is paired with the account's first calendar, so one is made
            // here in whatever direction the profile syncs, if LoadCalendars left the list empty.
            if (Calendars->Count() == 0) {
                TCalendar* c = Calendars->AddNew();
                c->SetidAccount(id);
                Calendars->Store(false);
            }
            cal = static_cast<TCalendar*>(Calendars->Get(0));
        }
        // Without a collection list the pairing key is the profile id for events and the id plus
        // one for to-dos: profile 40 uses 40 and 41, which keeps the two kinds apart.
        TEventPassArgs a = PassArgs<TEventPassArgs>(id);
        a.CategoryFilter = -1;
        a.idDatabase = -1;
        a.Calendar = cal;
        a.From = Range.From;
        a.To = Range.To;
        Conflicts.clear();
        if (!SyncEvents(DB, Client, EventList, EventPairs, Conflicts, a) || StatusCancelled()) return false;
        ConflictStep(DB, Conflicts, Ask, false, EventList, ToDoList, EventPairs);
    }
    // The event conflicts have been dealt with above and must not reach the to-do step, which
    // would apply them to the wrong kind of item.
    Conflicts.clear();
    if (ToDos) {
        ToDoList.Clear();
        ToDoList.LoadAccount(CalendarsMode ? id : 1);
        TToDoPassArgs a = PassArgs<TToDoPassArgs>(id + 1);
        a.idList = -1;
        if (!SyncToDos(DB, Client, ToDoList, ToDoPairs, Conflicts, a) || StatusCancelled()) return false;
        ConflictStep(DB, Conflicts, Ask, true, EventList, ToDoList, ToDoPairs);
        RecordSyncToken(Client, NewToDoTokens);
    }
    if (Events && !Ranged) RecordSyncToken(Client, NewEventTokens);
    return true;
}

// Tokens kept for the next run.
void TCalDAVRun::StoreTokens() {
    // With nothing new there is nothing to write, because ReadTokens has already cleared any old
    // tokens.
    if (NewEventTokens.Count() == 0 && NewToDoTokens.Count() == 0) return;
    AddLog(QStringLiteral("TaskSyncToken ") + WriteTokenText(NewEventTokens));
    AddLog(QStringLiteral("ToDoSyncToken ") + WriteTokenText(NewToDoTokens));
    StoreSyncTokens(DB, Profile, NewEventTokens, NewToDoTokens);
}

// Each way out is covered: a step returning false leaves without storing tokens, and an exception
// is logged, empties the list of refused items and is passed on. Nothing is kept between calls
// except what the steps store, so the function can be called again for the same profile.
void CalDAVSyncRunOnce(TDB& DB, const QString& URL, TThreadParam& Profile, const TAskConflicts& Ask) {
    // Log and progress.
    std::unique_ptr<TThreadLog> ownLog;
    TThreadLog* log = nullptr;
    if (Settings::Sync::FullLogs.Get()) {
        log = CurrentThreadLog();
        // A log the thread already has is borrowed; only one obtained here is owned. The owner is
        // declared outside the try block so that it outlives the client, whose OnLog keeps the
        // bare pointer.
        if (!log) ownLog.reset(log = GetThreadLog(QStringLiteral("CalDAVSync")));
    }
    AddLog(QStringLiteral("Start Sync ") + Profile.Name() + QStringLiteral("  ") +
           QString::number(Profile.idThreadParam()));
    ShowStatus(Profile.Name(), 0, true);
    SetStatusText(GetLangStr(1034));
    // The destructor hides the progress on every exit, including the early returns and exceptions
    // below.
    struct THide {
        ~THide() { HideStatus(); }
    } hide;

    // The container passes add to this list from outside the run's own state, so it is emptied
    // first and the report names only this run's refusals.
    RefusedItems().clear();
    try {
        // The client.
        TCDCalendar client;
        const bool provider = SetUpClient(client, URL, Profile, log);
        // Only the references and Provider are given; the other members take their default
        // initialisers. The names must follow the order of declaration.
        TCalDAVRun run{.DB = DB, .URL = URL, .Profile = Profile, .Ask = Ask, .Client = client, .Provider = provider};
        run.LoadCalendars();
        if (!run.ContainerPasses()) return;
        run.ReadTokens();
        run.PickUpload();
        const auto collections = client.Calendars().size();
        // Progress is sized at five steps per collection, so three collections give 15; the
        // single-collection path sets its own 10.
        if (collections > 0) {
            // Every discovered collection in the client's order.
            SetStatusSteps(int(collections) * 5);
            for (size_t ci = 0; ci < client.Calendars().size(); ++ci)
                if (!run.CollectionPass(ci)) return;
        } else if (!run.OneCollection()) {
            return;
        }
        run.StoreTokens();
        ReportRefusedItems();
        AddLog(QStringLiteral("Sync OK"));
    } catch (const EWebDAVCertificateError&) {
        // The caller asks whether to trust the server's certificate.
        LogCurrentException();
        RefusedItems().clear();
        throw;
    } catch (const EWebDAVError& e) {
        LogCurrentException();
        RefusedItems().clear();
        // Other server errors are turned into one with a text made for the user. The certificate
        // error above is rethrown unchanged, since RunTrustingCertificate needs to recognise it.
        throw EVexaError(DAVFailureText(e));
    } catch (...) {
        LogCurrentException();
        RefusedItems().clear();
        throw;
    }
}

} // namespace

void CalDAVSyncRun(TDB& DB, const QString& URL, TThreadParam& Profile, const TAskConflicts& Ask) {
    RunTrustingCertificate(URL, Profile, [&] { CalDAVSyncRunOnce(DB, URL, Profile, Ask); });
}

void CalDAVSync(TDB& DB, const QString& URL, TThreadParam& Profile, TSynchrThread& Thread) {
    // The callback captures by reference, which is sound because the run uses it only before this
    // call returns.
    CalDAVSyncRun(DB, URL, Profile, [&](std::vector<::TSyncItems>& Items) {
        return Thread.SynchrItems(Items, Format(GetLangStr(1208), {Profile.Name()}), GetLangStr(1201));
    });
}

void RegisterCalDAVSync() {
    TSyncAdapters::RegisterCalDAV(
        [](TDB& DB, const QString& URL, TThreadParam& Profile, TSynchrThread& Thread) {
            CalDAVSync(DB, URL, Profile, Thread);
        });
    // The setting is read once, at registration; a later change takes effect only when this is
    // called again.
    TSyncAdapters::SetICloudCalDAVRoot(Settings::DAV::ICloudRoot.Get());
}

} // namespace CalDAVSync
