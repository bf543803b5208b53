#include "sync/microsoft/MS365Sync.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/LogFiles.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "mail/transfer/graph/OCItems.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "sync/framework/ReconcilePass.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SynchrThread.h"
#include "sync/microsoft/MS365Contacts.h"
#include "sync/microsoft/MS365Steps.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "sync/microsoft/OneDrive.h"
#include "sync/microsoft/OneDriveNotes.h"

#include <memory>
#include <optional>

namespace MS365Sync {

namespace {

const QString AccessTokenKey = QStringLiteral("AccessToken");
const QString RefreshTokenKey = QStringLiteral("RefreshToken");
// The window reaches this many days either side of today unless the profile says otherwise.
constexpr int DefaultDateRange = 9125;

bool RunHas(TItemTypes Types, TItemType Type) {
    return (Types & ItemTypeBit(Type)) != 0;
}

// A run's state: the profile, the user, the log and the clients of the run.
struct TMS365Run {
    TDB& DB;
    TThreadParam& Profile;
    const TMS365RunUser& User;
    TLog* Log = nullptr;
    qint32 idDevice = 0;
    qint32 idAccount = 1;
    std::unique_ptr<TOutlookCom> Client;
    std::unique_ptr<TOneDrive> Drive;
    std::vector<TSyncItems> Conflicts;
    TDeltaTokens Tokens;

    QString Param(const QString& Key) const { return Profile.Params().Values(Key); }
    bool Cancelled(const QString& Point) const {
        return User.Cancelled ? User.Cancelled(Point) : StatusCancelled();
    }

    // The records as the window shows them; the answers go back into the list.
    bool Ask() {
        if (Conflicts.empty() || !User.AskConflicts) return false;
        std::vector<::TSyncItems> shown;
        shown.reserve(Conflicts.size());
        for (const TSyncItems& r : Conflicts) shown.push_back(static_cast<const ::TSyncItems&>(r));
        const bool ok = User.AskConflicts(shown);
        for (size_t i = 0; i < Conflicts.size() && i < shown.size(); ++i) Conflicts[i].Direction = shown[i].Direction;
        return ok;
    }

    template <class TClient> void SetupProxy(TClient& C) const {
        C.SetProxyServer(UIValues::Proxy::Host.Get());
        const int port = UIValues::Proxy::Port.Get();
        C.SetProxyPort(quint16(port > 0 && port <= 65535 ? port : 0));
        C.SetProxyUsername(UIValues::Proxy::Username.Get());
        C.SetProxyPassword(UIValues::Proxy::Password.Get());
        const int type = UIValues::Proxy::Type.Get();
        C.SetProxyType(type >= ptNone && type <= ptSocks5 ? TProxyType(type) : ptNone);
    }

    // The pair renewed last goes back into the profile: the OneDrive
    // client's once the note step got the Graph client's pair (its refresh
    // may have rotated the refresh token and retired the one the Graph
    // client holds), else the Graph client's. Store writes only a change.
    void WriteBackTokens() {
        QString access, refresh;
        if (Drive) {
            access = Drive->AccessToken();
            refresh = Drive->RefreshToken();
        } else {
            access = Client->AccessToken();
            refresh = Client->RefreshToken();
        }
        Profile.Params().SetValue(AccessTokenKey, access);
        Profile.Params().SetValue(RefreshTokenKey, refresh);
        Profile.Store(false);
    }
};

// The pair rows of the run's kinds: stored after the step's conflicts.
void StoreRows(TDB& DB, TSyncInfoList& Rows) {
    TWriteTransaction tr(DB);
    Rows.Store(false, true);
    tr.Commit();
}

void RunCategories(TMS365Run& Run) {
    TCategoryList categories(Run.DB);
    categories.Load(CategoryTypeBit(ctCategory));
    TSyncInfoList rows(Run.DB, stOutlookCom);
    TWriteTransaction tr(Run.DB);
    SyncCategories(Run.DB, Run.idDevice, Run.Profile.Direction(), *Run.Client, rows, Run.Profile.DeleteItems(),
                   categories);
    tr.Commit();
}

// False when cancelled.
bool RunEvents(TMS365Run& Run, TSyncInfoList& Rows) {
    AddLog(QStringLiteral("SyncTasks"));
    SetStatusSteps(7);
    SetStatusText(GetLangStr(1032));
    Run.Client->LoadCalendars();
    EndIfCancelled(*Run.Client);
    if (Run.Client->CalendarsCount() == 0) return true;

    const TSyncDirection direction = Run.Profile.Direction();
    const bool deleteItems = Run.Profile.DeleteItems();
    std::unique_ptr<TSyncInfoList> calendarRows;
    if (Run.Param(QStringLiteral("SyncCalendars")) == u"1") {
        calendarRows = std::make_unique<TSyncInfoList>(Run.DB, stOutlookCom);
        TWriteTransaction tr(Run.DB);
        SyncCalendars(Run.DB, Run.idDevice, Run.idAccount, direction, *Run.Client, *calendarRows, deleteItems);
        tr.Commit();
        NextStatusStep();
    }
    Run.Tokens.SetText(Run.Param(QStringLiteral("TaskDeltaTokens")));
    const double today = TDateTime::Today().Value();
    const TDateTime windowStart(today - DateRangeDays(Run.Param(QStringLiteral("DateRangeFrom"))));
    const TDateTime windowEnd(today + DateRangeDays(Run.Param(QStringLiteral("DateRangeTo"))));

    TTaskList events(Run.DB);
    TCategoryList categories(Run.DB);
    categories.Load(CategoryTypeBit(ctCategory));
    Run.Conflicts.clear();
    if (!SyncTasks(Run.DB, Run.idDevice, Run.idAccount, direction, *Run.Client, events, Rows, calendarRows.get(),
                   categories, deleteItems, Run.Conflicts, Run.Tokens, windowStart, windowEnd))
        return false;
    NextStatusStep();
    if (Run.Cancelled(QStringLiteral("SyncTasks"))) return false;

    if (Run.Ask()) {
        TWriteTransaction tr(Run.DB);
        ApplyEventConflicts(Run.DB, Run.idDevice, *Run.Client, Rows, calendarRows.get(), Run.Conflicts, categories);
        events.Store(true, true);
        tr.Commit();
    }
    // Tokens of calendars the service no longer has would only pile up.
    const QStringList lines = Run.Tokens.Lines();
    for (const QString& line : lines) {
        const QString id = line.section(u' ', 0, 0);
        if (!Run.Client->GetCalendar(id)) Run.Tokens.SetValue(id, QString());
    }
    StoreRows(Run.DB, Rows);
    Run.Profile.Params().SetValue(QStringLiteral("TaskDeltaTokens"), Run.Tokens.Text());
    return true;
}

bool RunToDos(TMS365Run& Run, TSyncInfoList& Rows) {
    AddLog(QStringLiteral("SyncToDos"));
    SetStatusSteps(6);
    SetStatusText(GetLangStr(1033));
    Run.Conflicts.clear();
    TSyncInfoList listRows(Run.DB, stOutlookCom);
    Run.Tokens.SetText(Run.Param(QStringLiteral("ToDoDeltaTokens")));
    TToDoList todos(Run.DB);
    TCategoryList categories(Run.DB);
    categories.Load(CategoryTypeBit(ctCategory));
    if (!SyncToDos(Run.DB, Run.idDevice, Run.idAccount, Run.Profile.Direction(), *Run.Client, todos, Rows, listRows,
                   categories, Run.Profile.DeleteItems(), Run.Conflicts, Run.Tokens))
        return false;
    NextStatusStep();
    if (Run.Cancelled(QStringLiteral("SyncToDos"))) return false;

    if (Run.Ask()) {
        TWriteTransaction tr(Run.DB);
        ApplyToDoConflicts(Run.DB, Run.idDevice, *Run.Client, Rows, listRows, Run.Conflicts, categories);
        todos.Store(true);
        tr.Commit();
    }
    const QStringList lines = Run.Tokens.Lines();
    for (const QString& line : lines) {
        const QString id = line.section(u' ', 0, 0);
        if (!Run.Client->GetTaskFolder(id)) Run.Tokens.SetValue(id, QString());
    }
    StoreRows(Run.DB, Rows);
    Run.Profile.Params().SetValue(QStringLiteral("ToDoDeltaTokens"), Run.Tokens.Text());
    return true;
}

bool RunContacts(TMS365Run& Run, TSyncInfoList& Rows) {
    AddLog(QStringLiteral("SyncContacts"));
    SetStatusSteps(6);
    SetStatusText(GetLangStr(1030));
    Run.Conflicts.clear();
    TContactList contacts(Run.DB);
    TContactList groups(Run.DB, true);
    Run.Tokens.SetText(Run.Param(QStringLiteral("ContactDeltaTokens")));
    if (!SyncContacts(Run.DB, Run.idDevice, Run.idAccount, Run.Profile.Direction(), *Run.Client, contacts, groups,
                      Rows, Run.Profile.DeleteItems(), Run.Conflicts, Run.Tokens))
        return false;
    NextStatusStep();
    if (Run.Cancelled(QStringLiteral("SyncContacts"))) return false;

    if (Run.Ask()) {
        TWriteTransaction tr(Run.DB);
        ApplyContactConflicts(Run.DB, Run.idDevice, *Run.Client, groups, Rows, Run.Conflicts);
        contacts.Store(true);
        groups.Store(true);
        tr.Commit();
    }
    StoreRows(Run.DB, Rows);
    Run.Profile.Params().SetValue(QStringLiteral("ContactDeltaTokens"), Run.Tokens.Text());
    return true;
}

bool RunNotes(TMS365Run& Run) {
    Run.Conflicts.clear();
    Run.Drive = std::make_unique<TOneDrive>();
    TOneDrive& drive = *Run.Drive;
    drive.ClientID = Settings::CloudApps::MicrosoftClientID.Get();
    drive.SetUseAppFolder(true);
    Run.SetupProxy(drive);
    // The Graph client's pair as it is now: a refresh during the earlier
    // steps may have rotated the refresh token the profile still names.
    drive.SetRefreshToken(Run.Client->RefreshToken());
    drive.SetAccessToken(Run.Client->AccessToken());
    if (TLog* log = Run.Log) drive.OnLog = [log](const QString& Text) { log->Add(Text); };
    TNoteList notes(Run.DB);
    // The passes end at the conflict window, whose answers the step
    // applies: a stop at "SyncNotes" comes before the window (after the
    // passes when there is none).
    bool checked = false, stopped = false;
    const auto ask = [&](std::vector<::TSyncItems>& Records) {
        checked = true;
        stopped = Run.Cancelled(QStringLiteral("SyncNotes"));
        return !stopped && Run.User.AskConflicts && Run.User.AskConflicts(Records);
    };
    if (!SyncNotes(Run.DB, Run.idDevice, Run.idAccount, drive, notes, Run.Conflicts, Run.Profile, ask) ||
        stopped || (!checked && Run.Cancelled(QStringLiteral("SyncNotes"))))
        return false;
    return true;
}

// Steps 6 to 10 in their order; false when the user cancelled.
bool RunSteps(TMS365Run& Run) {
    const TItemTypes types = Run.Profile.ItemTypes();
    const bool events = RunHas(types, itTask), todos = RunHas(types, itToDo);
    TSyncInfoList rows(Run.DB, stOutlookCom);
    if (events || todos) RunCategories(Run);
    if (events && !RunEvents(Run, rows)) return false;
    if (todos && !RunToDos(Run, rows)) return false;
    if (RunHas(types, itContact) && !RunContacts(Run, rows)) return false;
    if (RunHas(types, itNote) && !RunNotes(Run)) return false;
    return true;
}

} // namespace

int DateRangeDays(const QString& Text) {
    bool ok = false;
    const int days = Text.trimmed().toInt(&ok);
    return ok ? days : DefaultDateRange;
}

void OutlookComSync(TDB& DB, TThreadParam& Profile, const TMS365RunUser& User) {
    // The run's log when full logs are on (a log the thread holds already
    // is used and left to it); otherwise AddLog reaches the ring.
    std::unique_ptr<TThreadLog> ownLog;
    TLog* log = nullptr;
    if (Settings::Sync::FullLogs) {
        TThreadLog* before = CurrentThreadLog();
        TThreadLog* got = GetThreadLog(QStringLiteral("OutlookComSync"));
        if (got != before) ownLog.reset(got);
        log = got;
    }
    AddLog(QStringLiteral("Start Sync ") + Profile.Name());
    ShowStatus(Profile.Name(), 0, true);
    SetStatusText(GetLangStr(1034));
    TMS365Run run{DB, Profile, User, log, 0, 1, nullptr, nullptr, {}, {}};
    try {
        run.Client = std::make_unique<TOutlookCom>();
        TOutlookCom& client = *run.Client;
        // The token refresh names the redirect the grant was made with.
        const QString redirect = Settings::CloudApps::MicrosoftRedirectURL.Get().trimmed();
        client.RedirectURI = redirect.isEmpty() ? QStringLiteral("http://localhost:8998/msauth") : redirect;
        client.ApplicationID = Settings::CloudApps::MicrosoftClientID.Get();
        run.SetupProxy(client);
        // The refresh token first: its setter drops the access token, and
        // the stored one still opens the service until it expires.
        client.SetRefreshToken(run.Param(RefreshTokenKey));
        client.SetAccessToken(run.Param(AccessTokenKey));
        if (log) client.SetLog([log](const QString& Text) { log->Add(Text); });

        bool completed = false;
        try {
            // A step that fails or is cancelled leaves nothing half written;
            // its transaction is gone before the profile is stored.
            TRollbackOnExit rollback(DB);
            run.idDevice = Profile.idThreadParam();
            run.idAccount = ItemAccount(DB, Profile);
            completed = RunSteps(run);
        } catch (const EAbort&) {
            // A step saw the cancel: its transaction goes, the run ends as cancelled.
            completed = false;
        } catch (...) {
            try {
                run.WriteBackTokens();
            } catch (...) {
                LogCurrentException();
            }
            throw;
        }
        run.WriteBackTokens();
        if (completed) AddLog(QStringLiteral("Sync OK"));
    } catch (...) {
        HideStatus();
        TLog::LogException(log);
        if (!log) LogCurrentException();
        throw;
    }
    HideStatus();
}

TMS365RunUser MS365ThreadUser(TSynchrThread& Thread, const QString& ProfileName) {
    TMS365RunUser user;
    user.AskConflicts = Reconcile::AskThread(Thread, ProfileName);
    return user;
}

void OutlookComSync(TDB& DB, TThreadParam& Profile, TSynchrThread& Thread) {
    const TMS365RunUser user = MS365ThreadUser(Thread, Profile.Name());
    OutlookComSync(DB, Profile, user);
}

void RegisterMS365Sync() {
    for (TSyncType type : {stOutlookCom, stMSToDo})
        TSyncAdapters::Register(int(type), [](TDB& DB, TThreadParam& Profile, TSynchrThread& Thread) {
            OutlookComSync(DB, Profile, Thread);
        });
}

} // namespace MS365Sync
