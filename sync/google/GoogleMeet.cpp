/*
 * Puts a Google Meet link on a local event, or takes it off, by writing a copy of the event to a
 * Google calendar and reading the conference address back from it. AddGoogleMeetLink drives the
 * work: it picks the account and calendar, finds or makes the copy, fills it through
 * CopyEventToGoogle, sends it and fetches it again until the conference is settled. Pair records
 * tie the event's id to the copy's Google id, so a later call finds the same copy. The remaining
 * functions check the Meet account, sign in to one, and tell whether a calendar belongs to a
 * Google profile.
 */
#include "sync/google/GoogleMeet.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/items/Reminder.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/web/WebAPIClient.h"
#include "core/formats/RepeatRuleText.h"
#include "sync/google/GoogleEventConvert.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"
#include "sync/google/GoogleEventSync.h"
#include "sync/google/InputCode.h"

#include <cmath>
#include <memory>
#include <optional>

namespace GoogleSync {

namespace {

using GoogleCalendar::TGCalendar;
using GoogleCalendar::TGEvent;

constexpr int GMMaxReminders = 5;
// Google makes the conference asynchronously; this many fetches wait for it.
constexpr int GMConferenceFetches = 6;

bool GMHasLink(const QString& Link) {
    return Link.startsWith(QLatin1String("http"), Qt::CaseInsensitive);
}

// The Google calendar paired with the local calendar (its identifier) and
// the item account keeping it; -1 when it is not synchronised with Google.
qint32 GMCalendarAccount(TDB& DB, qint32 idCalendar, QString& GoogleCalendarID) {
    GoogleCalendarID.clear();
    TCalendarList calendars(DB);
    calendars.LoadAll();
    const qsizetype at = calendars.IndexOfCalendar(qint64(idCalendar));
    if (at < 0) return -1;
    const qint32 account = calendars.Get(at)->idAccount();
    TSyncInfoList pairs(DB, stGoogle);
    pairs.Load(account, CalendarsKindKey);
    const qsizetype pair = pairs.IndexOfSyncInfo(qint64(idCalendar), true);
    if (pair < 0) return -1;
    GoogleCalendarID = pairs.Get(pair)->IDStr();
    // An empty stored identifier counts as no pairing, so GoogleCalendarID is empty whenever -1 is
    // returned.
    return GoogleCalendarID.isEmpty() ? -1 : account;
}

// Without a match by identifier the choice falls to the primary calendar, then to the first one;
// null comes back only when the account lists no calendars.
TGCalendar* GMChooseCalendar(TGCalendars& Client, const QString& GoogleCalendarID) {
    if (!GoogleCalendarID.isEmpty())
        for (int i = Client.CalendarCount() - 1; i >= 0; --i)
            if (Client.GetCalendar(i)->ID() == GoogleCalendarID) return Client.GetCalendar(i);
    if (TGCalendar* primary = Client.GetPrimaryCalendar()) return primary;
    return Client.CalendarCount() > 0 ? Client.GetCalendar(0) : nullptr;
}

// The task returned lives in Events, and the next call clears that list, so a pointer from an
// earlier call must not be used afterwards.
TTask* GMLoadEvent(TTaskList& Events, qint64 idEvent) {
    Events.Clear();
    Events.Load(QString::number(idEvent));
    for (qsizetype i = 0; i < Events.Count(); ++i)
        if (Events[i]->idItem() == idEvent) return Events[i];
    return nullptr;
}

} // namespace

void CopyEventToGoogle(TTask& Event, TGEvent& GEvent) {
    GEvent.AllDay = Event.AllDay();
    GEvent.StartTime = Event.StartTime();
    GEvent.EndTime = Event.EndTime();
    QString title = Event.Title();
    // An untitled event takes the first line of its text: "Call the bank\r\nabout the card" gives
    // "Call the bank".
    if (title.isEmpty()) title = Event.Text().section(QRegularExpression(QStringLiteral("[\r\n]")), 0, 0);
    GEvent.Title = title;
    GEvent.Description = Event.TextHTML();
    GEvent.Location = Event.Location();

    // Google ignores an event's own reminders while the calendar defaults are in use. With the
    // defaults off, an event without reminders gets none on Google either.
    GEvent.SetRemindersUseDefault(false);
    TReminderList& reminders = Event.Reminders();
    while (GEvent.ReminderCount() > reminders.Count()) GEvent.DeleteReminder(GEvent.ReminderCount() - 1);
    for (qsizetype i = 0; i < reminders.Count() && i < GMMaxReminders; ++i) {
        GoogleCalendar::TGReminder* r = i < GEvent.ReminderCount() ? GEvent.GetReminder(int(i)) : GEvent.NewReminder();
        // Halves go to the even neighbour (the default rounding mode).
        r->SetMinutes(int(std::rint((Event.StartTime().Value() - reminders.Get(i)->Time().Value()) * 1440.0)));
    }

    // As the event pass writes it: a series the program never read stays.
    if (Event.Repeating() == 0 && GoogleSync::GoogleRuleHeld(GEvent.RepeatRule))
        GEvent.RepeatRule.clear();
    else if (Event.idParent() == Event.idItem() && Event.Repeating() == 1 && !GEvent.ID().contains(u'_'))
        GEvent.RepeatRule = GoogleSync::GoogleRuleOfSeries(Event);
}

void AddGoogleMeetLink(TDB& DB, qint64 idEvent, bool Add, qint32 idCalendar, bool NoStore,
                       const TGoogleMeetAccount& Meet) {
    QString googleCalendarID;
    // From here on -1 means that the Meet account is used instead of a sync profile; the profile
    // lookup below can still set it.
    qint32 account = GMCalendarAccount(DB, idCalendar, googleCalendarID);

    std::unique_ptr<TThreadLog> ownLog;
    TLog* log = nullptr;
    if (Settings::Sync::FullLogs) {
        TThreadLog* before = CurrentThreadLog();
        TThreadLog* got = GetThreadLog(QStringLiteral("GoogleMeet"));
        // Only a log that differs from the thread's current one is owned and freed here; the
        // current one was in use before this call and must survive it.
        if (got != before) ownLog.reset(got);
        log = got;
    }
    TSyncInfoList eventPairs(DB, stGoogle);
    TTaskList events(DB);
    TTask* event = GMLoadEvent(events, idEvent);
    if (!event) return;

    const QStringList texts = GetLangStrItems(988);
    // Picks the status text: 0 for adding a first link, 1 for adding where a link exists or
    // removing where none does, 2 for removing an existing link.
    const int k = (Add ? 0 : 1) + (GMHasLink(event->GoogleMeeting()) ? 1 : 0);
    ShowStatus(event->GetShortText(), texts.value(k), 6, true);
    // Hides the status on each way out, exceptions included.
    struct TCloseStatus {
        ~TCloseStatus() { HideStatus(); }
    } closeStatus;

    TGCalendars client;
    client.ClientID = Settings::CloudApps::GoogleClientID.Get();
    client.ClientSecret = Settings::CloudApps::GoogleClientSecret.Get();
    {
        client.SetProxyServer(UIValues::Proxy::Host.Get());
        const int port = UIValues::Proxy::Port.Get();
        // A port outside the range becomes 0, because the cast alone would wrap it: 65537 would
        // turn into 1.
        client.SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
        client.SetProxyUsername(UIValues::Proxy::Username.Get());
        client.SetProxyPassword(UIValues::Proxy::Password.Get());
        const int type = UIValues::Proxy::Type.Get();
        client.SetProxyType(type >= ptNone && type <= ptSocks5 ? TProxyType(type) : ptNone);
    }
    client.OnTokenError = &TTokenErrorClass::OnTokenError;
    // The callback holds a bare pointer to the log. ownLog is declared before client and so is
    // destroyed after it.
    if (log) client.OnLog = [log](const void*, const QString& Text) { log->Add(Text); };
    TThreadParamList profiles(DB);
    TThreadParam* profile = nullptr;
    if (account != -1) {
        profiles.Load(account);
        profile = profiles.FindParam(account);
        if (!profile || profile->SyncType() != stGoogle) {
            profile = nullptr;
            account = -1;
        }
    }
    const QString usedToken = profile ? profile->Params().Values(QStringLiteral("RefreshToken")) : Meet.RefreshToken;
    client.SetRefreshToken(usedToken);
    // The token goes back to the account it came from: a refresh may have
    // rotated it, and the old one then no longer works.
    const auto writeBackToken = [&] {
        const QString token = client.RefreshToken();
        // Compared with the token the run started with, so an unchanged token causes no write.
        if (token == usedToken) return;
        if (profile) {
            profile->Params().SetValue(QStringLiteral("RefreshToken"), token);
            profile->Store(false);
        } else {
            // Meet is const, but its members are references, so this assignment reaches the
            // caller's own string.
            Meet.RefreshToken = token;
        }
    };

    try {
        client.LoadCalendars(QString(), marNoRestrictions);
        TGCalendar* calendar = GMChooseCalendar(client, googleCalendarID);
        // Loaded again because the event may have been changed or deleted while the calendars were
        // being fetched; the earlier pointer is replaced.
        event = GMLoadEvent(events, idEvent);
        if (!event || !calendar) {
            writeBackToken();
            return;
        }
        eventPairs.Load(account == -1 ? 1 : account, EventsKindKey);
        qsizetype pairAt = eventPairs.IndexOfSyncInfo(idEvent, true);
        TGEvent* copy = nullptr;
        if (pairAt >= 0) copy = calendar->GetEventByID(eventPairs.Get(pairAt)->IDStr());
        // A pair whose copy is gone from Google also ends up here. pairAt stays valid, so the
        // existing pair is pointed at the new copy below instead of a second pair being added.
        if (!copy) copy = calendar->NewEvent();
        CopyEventToGoogle(*event, *copy);

        if (Add) {
            if (!copy->GoogleMeetAssigned()) copy->GoogleMeetRequest = true;
        } else if (account == -1) {
            // An empty identifier means the copy was only just made by NewEvent and was never
            // sent, so Google has nothing to delete.
            if (!copy->ID().isEmpty()) calendar->DeleteEventByID(copy->ID(), false);
            if (pairAt >= 0) {
                eventPairs.Delete(pairAt, false);
                pairAt = -1;
            }
            // Without a copy the store and the pair update below are skipped.
            copy = nullptr;
        } else {
            copy->GoogleMeetRequest = false;
            copy->SetGoogleMeetAssigned(false);
        }
        if (copy) {
            if (copy->Status != GoogleCalendar::esCancelled) copy->Store(false, false);
            if (pairAt < 0) {
                // The identifier is read after Store, so a new copy is paired under the one it has
                // on Google; its hash serves as the remote key.
                eventPairs.Add(TextHash64(copy->ID()), idEvent, copy->ID(), QString());
            } else {
                TSyncInfo& pair = *eventPairs.Get(pairAt);
                pair.SetIDStr(QString());
                pair.SetIDStr(copy->ID());
                pair.Changed = true;
            }
        }
        NextStatusStep();
        if (StatusCancelled()) {
            writeBackToken();
            return;
        }

        if (Add) {
            // The copy cannot be null at this point, since only the removal branch clears it.
            if (!copy->GoogleMeetAssigned()) {
                // Kept as a string because Clear drops the loaded events, and the copy with them.
                // If the first fetch still reports a pending request and the second reports
                // success, the loop stops after two; it also stops on failure or when the event is
                // no longer found.
                const QString id = copy->ID();
                for (int i = 0; i < GMConferenceFetches && copy &&
                                copy->GoogleMeetRequestStatus() != GoogleCalendar::gmrsSuccess &&
                                copy->GoogleMeetRequestStatus() != GoogleCalendar::gmrsFailure;
                     ++i) {
                    calendar->Clear();
                    copy = calendar->GetEventByID(id);
                }
            }
            event->SetGoogleMeeting(copy && copy->GoogleMeetAssigned() ? copy->GoogleMeetURI()
                                                                       : QStringLiteral("error"));
        } else {
            event->SetGoogleMeeting(QString());
        }
        HideStatus();
        if (!NoStore) {
            events.Store(false, true);
            TWriteTransaction tr(DB);
            eventPairs.Store(false, true);
            tr.Commit();
        }
        writeBackToken();
    } catch (const EGoogleTokenError&) {
        TLog::LogException(log);
        if (!log) LogCurrentException();
        // A refused token signs the Meet account out, while a sync profile keeps its settings and
        // at most receives a changed token.
        if (account == -1) {
            Meet.RefreshToken.clear();
            Meet.EMail.clear();
        } else {
            writeBackToken();
        }
        // A link the event already has is kept. If loading the calendars failed, event is still
        // the one loaded before the try block.
        if (Add && event && !GMHasLink(event->GoogleMeeting())) {
            event->SetGoogleMeeting(QStringLiteral("error"));
            if (!NoStore) events.Store(false, true);
        }
        return;
    } catch (const EHTTPStatusError& e) {
        TLog::LogException(log);
        if (!log) LogCurrentException();
        writeBackToken();
        // Only 404 ends without an exception for the caller. For a removal it means the target is
        // already gone, so the link is cleared; for an add the event stays as it was.
        if (e.Status() != 404) throw;
        if (!Add && event) {
            const qsizetype at = eventPairs.IndexOfSyncInfo(idEvent, true);
            if (at >= 0) eventPairs.Delete(at, false);
            event->SetGoogleMeeting(QString());
            events.Store(false, true);
        }
        return;
    } catch (...) {
        TLog::LogException(log);
        if (!log) LogCurrentException();
        // A failure while saving the token is only logged, so that the rethrow below still passes
        // on the original exception.
        try {
            writeBackToken();
        } catch (...) {
            LogCurrentException();
        }
        throw;
    }
    // Reached only by a completed run; the early returns and the handled errors leave before it.
    AddLog(QStringLiteral("Sync OK"));
}

void CheckGoogleMeetAccount(const TGoogleMeetAccount& Meet) {
    if (Meet.RefreshToken.isEmpty()) return;
    try {
        QString access;
        // The call works on a copy, and the stored token is replaced only once the answer is
        // known.
        QString refresh = Meet.RefreshToken;
        const QString email = GoogleAccountEMail(access, refresh, TMailOAuthLog());
        Meet.EMail = email;
        Meet.RefreshToken = email.isEmpty() ? QString() : refresh;
    } catch (...) {
        LogCurrentException();
        Meet.RefreshToken.clear();
        Meet.EMail.clear();
    }
}

void GoogleMeetAuthorize(TDB& DB, QString& RefreshToken, QString& EMail) {
    TThreadParamList profiles(DB);
    TThreadParam* profile = profiles.AddNew();
    profile->SetSyncType(stGoogle);
    profile->SetItemTypes(ItemTypeBit(itTask));
    TInputCode(profile).InputCode();
    RefreshToken = profile->Params().Values(QStringLiteral("RefreshToken"));
    // EMail keeps its previous value here, so callers must test RefreshToken to learn whether the
    // sign-in worked.
    if (RefreshToken.isEmpty()) return;
    QString access;
    EMail = GoogleAccountEMail(access, RefreshToken, TMailOAuthLog());
}

// Looks only at the type of the calendar's account, not at whether the calendar is paired. For an
// unpaired calendar this can be true while AddGoogleMeetLink still uses the Meet account.
bool IsGoogleSyncCalendar(TDB& DB, qint32 idCalendar) {
    TCalendarList calendars(DB);
    calendars.LoadAll();
    const qsizetype at = calendars.IndexOfCalendar(qint64(idCalendar));
    const qint32 account = at >= 0 ? calendars.Get(at)->idAccount() : 0;
    // An unknown calendar gives account 0, and the query is then not run.
    return account > 0 &&
           DB.ReadFieldAsInteger(QStringLiteral("select SyncType from ThreadView where idThread=:P0"), account) ==
               int(stGoogle);
}

} // namespace GoogleSync
