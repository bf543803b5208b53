#include "sync/google/GoogleSync.h"

#include "core/db/WriteTransaction.h"
#include "core/items/CalendarRoutines.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SynchrThread.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"
#include "sync/google/GContacts.h"
#include "sync/google/GTasks.h"
#include "sync/google/GoogleContactSync.h"
#include "sync/google/GoogleDrive.h"
#include "sync/google/GoogleEventSync.h"
#include "sync/google/GoogleNoteSync.h"
#include "sync/google/GoogleTaskSync.h"
#include "sync/google/InputCode.h"

#include <QStringList>
#include <memory>
#include <optional>

namespace GoogleSync {

namespace {

const QString AccessTokenKey = QStringLiteral("AccessToken");
const QString RefreshTokenKey = QStringLiteral("RefreshToken");

bool GSHas(TItemTypes Types, TItemType Type) {
    return (Types & ItemTypeBit(Type)) != 0;
}

// The run's shared state: the profile, the user, the log the clients write
// to, and where the run is.
struct TGSRun {
    TDB& DB;
    TThreadParam& Profile;
    const TGoogleRunUser& User;
    TLog* Log = nullptr;
    qint32 idDevice = 0;
    qint32 idAccount = 1;

    bool Cancelled(const QString& Point) const {
        return User.Cancelled ? User.Cancelled(Point) : StatusCancelled();
    }
    QString Param(const QString& Key) const { return Profile.Params().Values(Key); }

    // The client's pair goes back into the profile, which is stored; Always
    // false stores only a pair that differs (a refresh may have rotated the
    // refresh token, and the stored one then no longer works).
    void WriteBackTokens(const QString& Access, const QString& Refresh, bool Always) {
        if (!Always && Access == Param(AccessTokenKey) && Refresh == Param(RefreshTokenKey)) return;
        Profile.Params().SetValue(AccessTokenKey, Access);
        Profile.Params().SetValue(RefreshTokenKey, Refresh);
        Profile.Store(false);
    }

    // The conflict window of one kind; false without records or on Cancel.
    bool Ask(std::vector<::TSyncItems>& Records) const {
        return !Records.empty() && User.AskConflicts && User.AskConflicts(Records);
    }

    template <class TClient> void Setup(TClient& Client) const {
        Client.SetProxyServer(UIValues::Proxy::Host.Get());
        const int port = UIValues::Proxy::Port.Get();
        Client.SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
        Client.SetProxyUsername(UIValues::Proxy::Username.Get());
        Client.SetProxyPassword(UIValues::Proxy::Password.Get());
        const int type = UIValues::Proxy::Type.Get();
        Client.SetProxyType(type >= ptNone && type <= ptSocks5 ? TProxyType(type) : ptNone);
        Client.OnTokenError = &TTokenErrorClass::OnTokenError;
        if (TLog* log = Log) Client.OnLog = [log](const void*, const QString& Text) { log->Add(Text); };
    }
};

// Runs one kind's step with its client's tokens: written back after the
// step ends normally (always), and after a cancel or an error other than
// the sign-in error when they changed. Body answers false when cancelled.
template <class TGet> bool GSStep(TGSRun& Run, const TGet& Tokens, const std::function<bool()>& Body) {
    bool completed = false;
    try {
        completed = Body();
    } catch (const EGoogleTokenError&) {
        throw;
    } catch (...) {
        try {
            const auto [access, refresh] = Tokens();
            Run.WriteBackTokens(access, refresh, false);
        } catch (...) {
            LogCurrentException();
        }
        throw;
    }
    const auto [access, refresh] = Tokens();
    Run.WriteBackTokens(access, refresh, completed);
    return completed;
}

// The records of a kind's conflict list as the window shows them; the
// answers go back into the list.
template <class TRecord> bool GSAskRecords(TGSRun& Run, std::vector<TRecord>& Conflicts) {
    std::vector<::TSyncItems> shown;
    shown.reserve(Conflicts.size());
    for (const TRecord& r : Conflicts) shown.push_back(static_cast<const ::TSyncItems&>(r));
    const bool ok = Run.Ask(shown);
    for (size_t i = 0; i < Conflicts.size() && i < shown.size(); ++i) Conflicts[i].Direction = shown[i].Direction;
    return ok;
}

// The answer of the window, with the write transaction opened only once the
// user confirmed (no transaction stays open while the window waits); the
// caller commits it after the kind's stores.
Reconcile::TAskConflicts GSAskThenBegin(TGSRun& Run, std::optional<TWriteTransaction>& Transaction) {
    return [&Run, &Transaction](std::vector<::TSyncItems>& Records) {
        if (!Run.Ask(Records)) return false;
        Transaction.emplace(Run.DB);
        return true;
    };
}

// ---- Events and calendars ----------------------------------------------------

// False when cancelled.
bool GSEvents(TGSRun& Run) {
    AddLog(QStringLiteral("SyncTasks"));
    SetStatusSteps(6);
    SetStatusText(GetLangStr(1032));
    TGCalendars client;
    client.ClientID = Settings::CloudApps::GoogleClientID.Get();
    client.ClientSecret = Settings::CloudApps::GoogleClientSecret.Get();
    Run.Setup(client);
    client.SetAccessToken(Run.Param(AccessTokenKey));
    client.SetRefreshToken(Run.Param(RefreshTokenKey));
    const auto tokens = [&client] { return std::pair{client.AccessToken(), client.RefreshToken()}; };
    return GSStep(Run, tokens, [&] {
        client.LoadCalendars(QString(), marNoRestrictions);
        QStringList selected = DecodeCommaText(Run.Param(QStringLiteral("SelectedCalendars")));
        AddLog(QStringLiteral("SelectedCalendars ") + EncodeCommaText(selected));
        selected.sort();
        const bool calendarMode = Run.Param(QStringLiteral("SyncCalendars")) == u"1" ||
                                  Run.Param(QStringLiteral("SyncLocalAcc")) == u"1";
        std::unique_ptr<TSyncInfoList> calendarPairs;
        if (calendarMode) {
            calendarPairs = std::make_unique<TSyncInfoList>(Run.DB, stGoogle);
            SyncGoogleCalendars(Run.DB, Run.Profile, Run.idAccount, client, *calendarPairs, selected);
        }
        if (client.CalendarCount() == 0) return true;

        std::vector<TSyncItems> conflicts;
        TTaskList events(Run.DB);
        TCategoryList categories(Run.DB);
        TSyncInfoList eventPairs(Run.DB, stGoogle);
        categories.Load(calendarMode ? CategoryTypeBit(ctCategory)
                                     : CategoryTypeBit(ctCategory) | CategoryTypeBit(ctGoogleShared));
        QString nextSyncTokens = Run.Param(QStringLiteral("NextSyncTokens"));
        const bool done = SyncGoogleEvents(Run.DB, Run.Profile, Run.idAccount, client, events, eventPairs,
                                           calendarPairs.get(), conflicts, categories, nextSyncTokens, selected);
        NextStatusStep();
        if (!done || Run.Cancelled(QStringLiteral("SyncTasks"))) return false;

        if (!conflicts.empty() && GSAskRecords(Run, conflicts)) {
            // The answers and the events they change commit together or not
            // at all: an error rolls both back on the thread's connection.
            TWriteTransaction tr(Run.DB);
            ApplyGoogleEventConflicts(client, eventPairs, calendarPairs.get(), conflicts, categories,
                                      Run.Param(QStringLiteral("CreateCal")) == u"1");
            events.Store(true, false);
            tr.Commit();
        }

        AddLog(QStringLiteral("CalendarsStore"));
        QStringList kept;
        const int count = client.CalendarCount();
        for (int i = 0; i < count; ++i) {
            GoogleCalendar::TGCalendar* calendar = client.GetCalendar(i);
            calendar->Store();
            if (!calendar->NextSyncToken().isEmpty()) kept << calendar->ID() + u'=' + calendar->NextSyncToken();
            SetStatusPos(i + 1, count);
            if (Run.Cancelled(QStringLiteral("CalendarsStore"))) return false;
        }
        {
            // A failing pair store rolls back instead of staying open on
            // the thread's connection.
            TWriteTransaction tr(Run.DB);
            eventPairs.Store(false, true);
            tr.Commit();
        }
        Run.Profile.Params().SetValue(QStringLiteral("NextSyncTokens"), kept.join(u','));
        return true;
    });
}

// ---- To-dos ------------------------------------------------------------------

bool GSToDos(TGSRun& Run) {
    AddLog(QStringLiteral("SyncToDos"));
    SetStatusText(GetLangStr(1033));
    SetStatusSteps(7);
    TGTasks client;
    client.OAuthKey = Settings::CloudApps::GoogleClientID.Get();
    client.OAuthSecret = Settings::CloudApps::GoogleClientSecret.Get();
    Run.Setup(client);
    client.SetOAuthToken(Run.Param(AccessTokenKey));
    client.SetOAuthRefreshToken(Run.Param(RefreshTokenKey));
    const auto tokens = [&client] { return std::pair{client.OAuthToken(), client.OAuthRefreshToken()}; };
    return GSStep(Run, tokens, [&] {
        TGoogleRun run(Run.Profile);
        TToDoList todos(Run.DB);
        TSyncInfoList listPairs(Run.DB, stGoogle), todoPairs(Run.DB, stGoogle);
        if (!SyncGoogleTasks(run, Run.DB, Run.idAccount, client, todos, listPairs, todoPairs) ||
            Run.Cancelled(QStringLiteral("SyncToDos")))
            return false;
        std::optional<TWriteTransaction> tr;
        ApplyGoogleTaskConflicts(run, GSAskThenBegin(Run, tr));
        if (tr) tr->Commit();
        return true;
    });
}

// ---- Contacts and groups -----------------------------------------------------

bool GSContacts(TGSRun& Run) {
    AddLog(QStringLiteral("SyncContacts"));
    SetStatusText(GetLangStr(1030));
    SetStatusSteps(7);
    TGContacts client;
    client.ClientID = Settings::CloudApps::GoogleClientID.Get();
    client.ClientSecret = Settings::CloudApps::GoogleClientSecret.Get();
    Run.Setup(client);
    client.SetAccessToken(Run.Param(AccessTokenKey));
    client.SetRefreshToken(Run.Param(RefreshTokenKey));
    const auto tokens = [&client] { return std::pair{client.AccessToken(), client.RefreshToken()}; };
    return GSStep(Run, tokens, [&] {
        const TDateTime started = TDateTime::Now();
        TGoogleRun run(Run.Profile);
        TContactList contacts(Run.DB);
        TContactList groups(Run.DB, true);
        TSyncInfoList contactPairs(Run.DB, stGoogle), groupPairs(Run.DB, stGoogle);
        TGoogleProvisionalKeys keys;
        groups.LoadAccount(Run.idAccount);
        AddLog(QStringLiteral("Groups.Count ") + QString::number(groups.Count()));
        groupPairs.Load(Run.idDevice, ContactGroupsKindKey);
        AddLog(QStringLiteral("SyncInfo.Count ") + QString::number(groupPairs.Count()));

        if (!SyncGoogleContacts(run, Run.idAccount, client, contacts, &groups, contactPairs, &groupPairs, keys) ||
            Run.Cancelled(QStringLiteral("SyncContacts")))
            return false;
        if (!SyncGoogleGroups(run, Run.idAccount, client, groups, groupPairs, contactPairs, keys) ||
            Run.Cancelled(QStringLiteral("SyncGroups")))
            return false;
        {
            std::optional<TWriteTransaction> tr;
            ApplyGoogleContactConflicts(run, GSAskThenBegin(Run, tr));
            if (tr) tr->Commit();
        }
        // The memberships the group pass changed go in the persons' batch.
        AddLog(QStringLiteral("GContactsStore"));
        client.Store(true);
        if (Run.Cancelled(QStringLiteral("GContactsStore"))) return false;
        SettleGoogleContactPairs(contactPairs, client, keys, started);
        TWriteTransaction tr(Run.DB);
        contactPairs.Store(false, true);
        groupPairs.Store(false, true);
        tr.Commit();
        return true;
    });
}

// ---- Notes and passwords -----------------------------------------------------

// False when cancelled (or the master password was not given).
bool GSDrive(TGSRun& Run, bool Notes, bool Passwords) {
    if (Notes) {
        AddLog(QStringLiteral("SyncNotes"));
        SetStatusText(GetLangStr(1031));
    } else {
        AddLog(QStringLiteral("SyncPassEntries"));
        SetStatusText(GetLangStr(1036));
    }
    SetStatusSteps(10);
    TGoogleDrive drive;
    drive.ClientID = Settings::CloudApps::GoogleClientID.Get();
    drive.ClientSecret = Settings::CloudApps::GoogleClientSecret.Get();
    Run.Setup(drive);
    drive.SetAccessToken(Run.Param(AccessTokenKey));
    drive.SetRefreshToken(Run.Param(RefreshTokenKey));
    const auto tokens = [&drive] { return std::pair{drive.AccessToken(), drive.RefreshToken()}; };
    return GSStep(Run, tokens, [&] {
        if (Notes) {
            GoogleNotes::TGoogleNoteDrive noteDrive(drive);
            TNoteList notes(Run.DB);
            GoogleNotes::TNoteConflictList conflicts;
            QString rootFolder;
            // The passes end at the conflict window, whose answers the run
            // applies: a stop at "SyncNotes" comes before the window (after
            // the passes when there is none).
            bool checked = false, stopped = false;
            const auto ask = [&](std::vector<::TSyncItems>& Records) {
                checked = true;
                stopped = Run.Cancelled(QStringLiteral("SyncNotes"));
                return !stopped && Run.Ask(Records);
            };
            if (!GoogleNotes::SyncNotes(Run.DB, Run.idDevice, Run.idAccount, noteDrive, notes, conflicts,
                                        Run.Profile, rootFolder, ask) ||
                stopped || (!checked && Run.Cancelled(QStringLiteral("SyncNotes"))))
                return false;
        }
        if (Passwords) {
            if (Notes) {
                AddLog(QStringLiteral("SyncPassEntries"));
                SetStatusText(GetLangStr(1036));
                SetStatusSteps(10);
            }
            TPassStepUser user = Run.User.Pass;
            if (!user.AskConflicts) user.AskConflicts = Run.User.AskConflicts;
            if (!user.Cancelled && Run.User.Cancelled)
                user.Cancelled = [&Run] { return Run.Cancelled(QStringLiteral("SyncPassEntries")); };
            if (SyncGooglePasswords(Run.DB, Run.idDevice, Run.Profile, drive, user) != TPassStepResult::Done)
                return false;
        }
        return true;
    });
}

void GSRun(TGSRun& Run) {
    TThreadParam& profile = Run.Profile;
    AddLog(QStringLiteral("Start Sync ") + profile.Name());
    SetStatusText(GetLangStr(1034));
    if (profile.DeleteItems()) AddLog(QStringLiteral("DeleteItems"));
    AddLog(QStringLiteral("Direction ") + QString::number(int(profile.Direction())));

    if (Run.Param(AccessTokenKey).isEmpty() && Run.Param(RefreshTokenKey).isEmpty()) {
        if (Run.User.SignIn) Run.User.SignIn(profile);
        if (Run.Param(AccessTokenKey).isEmpty()) return;
        profile.Store(false);
    }
    Run.idDevice = profile.idThreadParam();
    Run.idAccount = GoogleRunAccount(Run.DB, profile);

    const TItemTypes types = profile.ItemTypes();
    if (GSHas(types, itTask) && !GSEvents(Run)) return;
    if (GSHas(types, itToDo) && !GSToDos(Run)) return;
    if (GSHas(types, itContact) && !GSContacts(Run)) return;
    const bool notes = GSHas(types, itNote), passwords = GSHas(types, itPassEntry);
    if ((notes || passwords) && !GSDrive(Run, notes, passwords)) return;
    AddLog(QStringLiteral("Sync OK"));
}

} // namespace

qint32 GoogleRunAccount(TDB& DB, TThreadParam& Profile) {
    const TItemTypes types = Profile.ItemTypes();
    const bool items = GSHas(types, itContact) || GSHas(types, itNote) || GSHas(types, itTask) || GSHas(types, itToDo);
    if (!items || Profile.Params().Values(QStringLiteral("SyncCalendars")) != u"1") return 1;
    return EnsureAccount(DB, Profile.idThreadParam(), Profile.Name());
}

void SyncGoogle(TDB& DB, TThreadParam& Profile, const TGoogleRunUser& User) {
    // The run's log when full logs are on (a log the thread holds already
    // is used and left to it); otherwise AddLog reaches the ring.
    std::unique_ptr<TThreadLog> ownLog;
    TLog* log = nullptr;
    if (Settings::Sync::FullLogs) {
        TThreadLog* before = CurrentThreadLog();
        TThreadLog* got = GetThreadLog(QStringLiteral("GoogleSync"));
        if (got != before) ownLog.reset(got);
        log = got;
    }
    ShowStatus(Profile.Name(), 0, true);
    // Every way out closes the status.
    struct TCloseStatus {
        ~TCloseStatus() { HideStatus(); }
    } closeStatus;
    TGSRun run{DB, Profile, User, log};
    try {
        GSRun(run);
    } catch (const EGoogleTokenError&) {
        TLog::LogException(log);
        if (!log) LogCurrentException();
        // The next run signs in again.
        Profile.Params().SetValue(AccessTokenKey, QString());
        Profile.Params().SetValue(RefreshTokenKey, QString());
        Profile.Store(false);
        throw;
    } catch (...) {
        TLog::LogException(log);
        if (!log) LogCurrentException();
        throw;
    }
}

TGoogleRunUser GoogleThreadUser(TSynchrThread& Thread, const QString& ProfileName) {
    TGoogleRunUser user;
    user.SignIn = [&Thread](TThreadParam& Profile) {
        Thread.CallInUserInterface([&Profile] { TInputCode(&Profile).InputCode(); });
    };
    user.AskConflicts = Reconcile::AskThread(Thread, ProfileName);
    user.Pass = ThreadUser(Thread, ProfileName);
    return user;
}

void SyncGoogle(TDB& DB, TThreadParam& Profile, TSynchrThread& Thread) {
    const TGoogleRunUser user = GoogleThreadUser(Thread, Profile.Name());
    SyncGoogle(DB, Profile, user);
}

void RegisterGoogleSync() {
    TSyncAdapters::Register(int(stGoogle), [](TDB& DB, TThreadParam& Profile, TSynchrThread& Thread) {
        SyncGoogle(DB, Profile, Thread);
    });
}

} // namespace GoogleSync
