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

namespace CalDAVSync {

namespace {

bool Has(TItemTypes Types, TItemType Type) {
    return (Types & ItemTypeBit(Type)) != 0;
}

// Shows the collection's conflicts and, on OK, applies them in one write
// transaction; the pairs are stored after the commit.
void ConflictStep(TDB& DB, TConflictList& Conflicts, const TAskConflicts& Ask, bool ToDos, TTaskList& Events,
                  TToDoList& ToDoItems, TSyncInfoList& Pairs) {
    if (Conflicts.empty() || !Ask) return;
    std::vector<::TSyncItems> shown(Conflicts.begin(), Conflicts.end());
    if (!Ask(shown)) return;
    for (size_t i = 0; i < shown.size() && i < Conflicts.size(); ++i) Conflicts[i].Direction = shown[i].Direction;
    TWriteTransaction tr(DB);
    if (ToDos) {
        ApplyToDoConflicts(Pairs, Conflicts);
        ToDoItems.Store(true);
    } else {
        ApplyEventConflicts(Pairs, Conflicts);
        Events.Store(true, false);
    }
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

void CalDAVSyncRunOnce(TDB& DB, const QString& URL, TThreadParam& Profile, const TAskConflicts& Ask) {
    // 1. Log and progress.
    std::unique_ptr<TThreadLog> ownLog;
    TThreadLog* log = nullptr;
    if (Settings::Sync::FullLogs.Get()) {
        log = CurrentThreadLog();
        if (!log) ownLog.reset(log = GetThreadLog(QStringLiteral("CalDAVSync")));
    }
    AddLog(QStringLiteral("Start Sync ") + Profile.Name() + QStringLiteral("  ") +
           QString::number(Profile.idThreadParam()));
    ShowStatus(Profile.Name(), 0, true);
    SetStatusText(GetLangStr(1034));
    struct THide {
        ~THide() { HideStatus(); }
    } hide;

    RefusedItems().clear();
    try {
        // 2. The client.
        TCDCalendar client;
        // The traffic carries logins and tokens: scrubbed before it is written.
        if (log) client.OnLog = [log](const QString& Text) { log->Add(ScrubLogText(Text)); };
        client.ProdId = QString::fromLatin1(iCal::VexaProdID);
        client.SetBaseURL(URL);
        client.SetUserName(Profile.Login());
        client.SetPassword(Profile.Password());
        ApplyTrustedCertificate(client.HTTP().HTTP(), URL, Profile);
        {
            namespace Px = UIValues::Proxy;
            const int port = Px::Port.Get();
            client.SetProxyServer(Px::Host.Get());
            client.SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
            client.SetProxyUsername(Px::Username.Get());
            client.SetProxyPassword(Px::Password.Get());
            // -1 (none chosen) is no proxy type: taken as none, never cast.
            const int proxyType = Px::Type.Get();
            client.SetProxyType(proxyType >= ptHTTP && proxyType <= ptSocks5 ? TProxyType(proxyType) : ptNone);
        }
        const bool provider = URLHasHost(URL, Settings::DAV::DepthOneDomain.Get());
        if (provider) client.NotZeroDepth = true;

        const TItemTypes types = Profile.ItemTypes();
        const bool events = Has(types, itTask), toDos = Has(types, itToDo);
        const bool calendarsMode = Profile.Params().Values(QStringLiteral("SyncCalendars")) == QStringLiteral("1");
        const qint32 id = Profile.idThreadParam();
        const TSyncDirection dir = Profile.Direction();

        // 3. The profile's calendars.
        std::unique_ptr<TCalendarList> calendars;
        if (events && calendarsMode) {
            EnsureAccount(DB, id, Profile.Name());
            calendars = std::make_unique<TCalendarList>(DB);
            calendars->LoadAccount(id);
            if (calendars->Count() == 0 && dir == sdFromVexa) {
                TCalendar* c = calendars->AddNew();
                c->SetidAccount(id);
                calendars->Store(false);
            }
        }

        // 4. Discovery and the container passes.
        std::unique_ptr<TCategoryList> categories;
        std::unique_ptr<TToDoListInfoList> lists;
        if (!client.BaseURLIsCalendar()) {
            if (client.GetCalendars().empty()) return;
            if (events) {
                if (calendars) {
                    SyncCalendarCollections(DB, client, *calendars, Profile);
                } else {
                    categories = std::make_unique<TCategoryList>(DB);
                    SyncCategoryCollections(DB, client, *categories, Profile);
                }
            }
            if (toDos) {
                lists = std::make_unique<TToDoListInfoList>(DB);
                if (calendarsMode) {
                    EnsureAccount(DB, id, Profile.Name());
                    lists->LoadAccount(id);
                } else {
                    lists->LoadAccount(1);
                }
                SyncToDoListCollections(DB, client, *lists, Profile);
            }
            // The passes leave the client on a collection, which may be gone.
            client.SetBaseURL(URL);
            client.GetCalendars();
        }

        // 5. Working lists.
        TSyncInfoList eventPairs(DB, Profile.SyncType());
        TTaskList eventList(DB);
        TSyncInfoList toDoPairs(DB, Profile.SyncType());
        TToDoList toDoList(DB);
        TConflictList conflicts;

        // 6. The date range.
        const TDateRange range = ProfileDateRange(Profile, provider);
        const bool ranged = range.From.Value() != 0;

        // 7. Tokens: read, then removed from the stored profile before any pass.
        const TTokenList eventTokens = ReadTokens(Profile, QStringLiteral("TaskSyncToken"));
        const TTokenList toDoTokens = ReadTokens(Profile, QStringLiteral("ToDoSyncToken"));
        TTokenList newEventTokens, newToDoTokens;
        const bool eventsStale = SyncTokenStale(Profile, QStringLiteral("TaskSyncTokenTime"));
        const bool toDosStale = SyncTokenStale(Profile, QStringLiteral("ToDoSyncTokenTime"));
        if (eventTokens.Count() > 0 || toDoTokens.Count() > 0) StoreSyncTokens(DB, Profile, TTokenList(), TTokenList());

        // 8. The collection of a one-way upload without calendars of their own.
        int upload = -1;
        if (calendars && events && dir == sdFromVexa) {
            std::vector<QString> names;
            for (qsizetype i = 0; i < calendars->Count(); ++i)
                names.push_back(static_cast<TCalendar*>(calendars->Get(i))->GetName());
            upload = PickUploadCollection(client, names, eventPairs, id);
        }

        const auto collections = client.Calendars().size();
        if (collections > 0) {
            // 9. Every discovered collection in the client's order.
            SetStatusSteps(int(collections) * 5);
            qint32 filter = 0;
            for (size_t ci = 0; ci < client.Calendars().size(); ++ci) {
                const TCDCollection& col = *client.Calendars()[ci];
                const QString colURL = col.URL(), colName = col.Name();
                const bool vevent = col.SupportVEVENT(), vtodo = col.SupportVTODO();
                bool ranPass = false, wasToDos = false;
                if (events && vevent) {
                    conflicts.clear();
                    client.SetBaseURL(colURL);
                    TEventPassArgs a;
                    a.Direction = dir;
                    a.DeleteItems = Profile.DeleteItems();
                    a.idDevice = CollectionItemKey(client.BaseURL(), id, false);
                    a.From = range.From;
                    a.To = range.To;
                    a.Token = eventTokens.Values(client.BaseURL());
                    a.Stale = eventsStale;
                    bool skip = false;
                    if (calendars) {
                        TCalendar* cal = calendars->FindCalendar(colName);
                        if (cal) {
                            a.Calendar = cal;
                            a.idDatabase = cal->idItem();
                            a.CategoryFilter = -1;
                        } else if (dir == sdFromVexa && int(ci) == upload) {
                            filter = -1;
                            a.CategoryFilter = -1;
                            a.idDatabase = 0;
                        } else if (dir == sdFromVexa) {
                            skip = true;
                        } else {
                            // Its calendar went locally with deletions off: nothing
                            // local belongs to it, so the pass would take the whole
                            // account's events.
                            AddLog(QStringLiteral("NoCalendar ") + colURL);
                            skip = true;
                        }
                    } else {
                        filter = categories ? categories->FindCategory(colName, false) : 0;
                        if (colName.isEmpty() || colName == GetLangStr(899)) filter = 0;
                        a.CategoryFilter = filter;
                        a.idDatabase = filter;
                    }
                    if (!skip) {
                        if (!SyncEvents(DB, client, eventList, eventPairs, conflicts, a)) return;
                        ranPass = true;
                    }
                } else if (toDos && vtodo && !vevent) {
                    conflicts.clear();
                    client.SetBaseURL(colURL);
                    qint32 idList = -1;
                    if (lists)
                        for (qsizetype i = lists->Count() - 1; i >= 0; --i)
                            if (lists->Get(i)->GetName() == colName) {
                                idList = qint32(lists->Get(i)->idItem());
                                break;
                            }
                    if (idList >= 0) {
                        toDoList.Clear();
                        toDoList.LoadList(idList);
                        TToDoPassArgs a;
                        a.Direction = dir;
                        a.DeleteItems = Profile.DeleteItems();
                        a.idDevice = CollectionItemKey(client.BaseURL(), id, true);
                        a.idList = idList;
                        a.Token = toDoTokens.Values(client.BaseURL());
                        a.Stale = toDosStale;
                        if (!SyncToDos(DB, client, toDoList, toDoPairs, conflicts, a)) return;
                        ranPass = wasToDos = true;
                    }
                }
                if (!ranPass) continue;
                if (StatusCancelled()) return;
                ConflictStep(DB, conflicts, Ask, wasToDos, eventList, toDoList, wasToDos ? toDoPairs : eventPairs);
                if (!wasToDos && !ranged) RecordSyncToken(client, newEventTokens);
                if (wasToDos) RecordSyncToken(client, newToDoTokens);
            }
        } else {
            // 11. The URL names one collection.
            SetStatusSteps(10);
            if (events) {
                TCalendar* cal = nullptr;
                if (calendars) {
                    if (calendars->Count() == 0) {
                        TCalendar* c = calendars->AddNew();
                        c->SetidAccount(id);
                        calendars->Store(false);
                    }
                    cal = static_cast<TCalendar*>(calendars->Get(0));
                }
                TEventPassArgs a;
                a.Direction = dir;
                a.DeleteItems = Profile.DeleteItems();
                a.idDevice = id;
                a.CategoryFilter = -1;
                a.idDatabase = -1;
                a.Calendar = cal;
                a.From = range.From;
                a.To = range.To;
                a.Token = eventTokens.Values(client.BaseURL());
                a.Stale = eventsStale;
                conflicts.clear();
                if (!SyncEvents(DB, client, eventList, eventPairs, conflicts, a) || StatusCancelled()) return;
                ConflictStep(DB, conflicts, Ask, false, eventList, toDoList, eventPairs);
            }
            conflicts.clear();
            if (toDos) {
                toDoList.Clear();
                toDoList.LoadAccount(calendarsMode ? id : 1);
                TToDoPassArgs a;
                a.Direction = dir;
                a.DeleteItems = Profile.DeleteItems();
                a.idDevice = id + 1;
                a.idList = -1;
                a.Token = toDoTokens.Values(client.BaseURL());
                a.Stale = toDosStale;
                if (!SyncToDos(DB, client, toDoList, toDoPairs, conflicts, a) || StatusCancelled()) return;
                ConflictStep(DB, conflicts, Ask, true, eventList, toDoList, toDoPairs);
                RecordSyncToken(client, newToDoTokens);
            }
            if (events && !ranged) RecordSyncToken(client, newEventTokens);
        }

        // 12. Tokens kept for the next run.
        if (newEventTokens.Count() > 0 || newToDoTokens.Count() > 0) {
            AddLog(QStringLiteral("TaskSyncToken ") + WriteTokenText(newEventTokens));
            AddLog(QStringLiteral("ToDoSyncToken ") + WriteTokenText(newToDoTokens));
            StoreSyncTokens(DB, Profile, newEventTokens, newToDoTokens);
        }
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
    CalDAVSyncRun(DB, URL, Profile, [&](std::vector<::TSyncItems>& Items) {
        return Thread.SynchrItems(Items, Format(GetLangStr(1208), {Profile.Name()}), GetLangStr(1201));
    });
}

void RegisterCalDAVSync() {
    TSyncAdapters::RegisterCalDAV(
        [](TDB& DB, const QString& URL, TThreadParam& Profile, TSynchrThread& Thread) {
            CalDAVSync(DB, URL, Profile, Thread);
        });
    TSyncAdapters::SetICloudCalDAVRoot(Settings::DAV::ICloudRoot.Get());
}

} // namespace CalDAVSync
