// The main window's trash and Help commands, its registration as the
// desktop's mail program, the new-version check and the automatic weather
// location.

#include "ui/shell/MainForm.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/Trash.h"
#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DateTime.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/web/Geolocation.h"
#include "core/web/InetUtils.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/Forms.h"
#include "ui/shell/LauncherEntry.h"
#include "ui/shell/MailClientRegistration.h"
#include "ui/shell/MailTransferShell.h"
#include "ui/shell/MailAccountsShell.h"
#include "ui/shell/AdminShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SenderPictures.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/UpdateCheck.h"
#include "ui/shell/UpdateNotice.h"
#include "ui/shell/WeatherShell.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cmath>
#include <random>

#ifndef VEXA_SHELL_UPDATE_HOST
// A build may define the host itself. This fallback must still be a string literal, because
// QStringLiteral below accepts nothing else.
#define VEXA_SHELL_UPDATE_HOST ""
#endif

QString TMainForm::FUpdateHost = QStringLiteral(VEXA_SHELL_UPDATE_HOST);
// While this is empty, CheckNewVersion draws through UpdatesRolloutDraw. A function set here
// replaces that draw.
std::function<int()> TMainForm::FUpdateRandom;
// While this or FMimeAppsFile is empty, the desktop's standard location is used. The choice is
// made at each call, so a path set later still takes effect.
QString TMainForm::FLauncherEntryFile;
QString TMainForm::FMimeAppsFile;
// When set, this replaces the IPInfo query in AutoLocationResult entirely. It returns true when it
// found a position and hands that back through its two reference parameters.
std::function<bool(double& Latitude, double& Longitude)> TMainForm::FIPLocation;

namespace {

// Seeded once per run: each automatic check draws afresh.
int UpdatesRolloutDraw() {
    static std::mt19937 generator{std::random_device{}()};
    // Both bounds are inclusive, so the draw gives one of 100 equally likely values, 0 to 99.
    return std::uniform_int_distribution<int>(0, 99)(generator);
}

QString UpdatesLauncherFile() {
    return TMainForm::FLauncherEntryFile.isEmpty() ? LauncherEntryFile() : TMainForm::FLauncherEntryFile;
}

QString UpdatesMimeAppsFile() {
    return TMainForm::FMimeAppsFile.isEmpty() ? MimeAppsListFile() : TMainForm::FMimeAppsFile;
}

// FProgramPathQuery, when set, decides which program path RegisterMailClient enters. Otherwise it
// is the path of the running executable.
QString UpdatesProgramPath() {
    if (TMainForm::FProgramPathQuery) return TMainForm::FProgramPathQuery();
    return QCoreApplication::applicationFilePath();
}

bool UpdatesKnown(double Value) { return std::fabs(Value - 999) > 1e-9; }

} // namespace

// ---- Trash ------------------------------------------------------------------

void TMainForm::EmptyTrashExecute() {
    // FDB is dereferenced below, so nothing may go on without an open database.
    if (!Connected()) return;
    // Every item in the trash goes for good: asked as the trash window asks.
    if (ShowMessageBoxOwned(this, GetLangStr(2808), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    EmptyTrash(*FDB);
    // Only a trash view that is on screen is reloaded here, and the form may not have been created
    // yet.
    if (CurrentModule == vmTrash && FForms[vmTrash]) FForms[vmTrash]->UpdateData();
}

bool TMainForm::EmptyTrashUpdate() const { return Settings::Trash::Enabled; }

// Each trash folder is handled on its own: a failure is logged and the loop moves on to the next
// one. The local database is emptied first, and the server is told afterwards according to what
// was really removed.
void TMainForm::EmptyMailTrashesOnExit() {
    if (!Connected()) return;
    IMailTransferShell* transfer = ShellInterface<IMailTransferShell>();
    if (!transfer) return;
    for (const IMailTransferShell::TMailTrashFolder& folder : transfer->MailTrashFoldersToEmpty()) {
        // Both counts stay 0 until MailEmptyFolder has returned, and they alone decide which syncs
        // follow.
        int messages = 0, folders = 0;
        try {
            // Messages and subfolders go in one transaction: when either
            // fails, the folder stays as it was.
            const IMailTransferShell::TMailEmptied emptied = transfer->MailEmptyFolder(*FDB, folder.idFolder);
            messages = emptied.Messages;
            folders = emptied.Folders;
        } catch (const std::exception& e) {
            ShellLog(QStringLiteral("mail trash not emptied: %1").arg(QString::fromUtf8(e.what())));
            // Nothing was removed from this folder, so there is nothing to pass on to the server.
            continue;
        }
        // The folders below go with the folder list; the Trash's own
        // messages only with a sync of the Trash itself, which the expunge
        // needs in both cases (else they stay on the server).
        if (folders > 0) transfer->MailSyncAllFolders(folder.idAccount);
        if (messages > 0) transfer->MailSyncFolder(folder.idAccount, folder.idFolder);
        // This has to stay after the sync of the same folder. With 5 messages and 0 subfolders the
        // calls are MailSyncFolder, then MailExpunge; with 0 messages and 2 subfolders only
        // MailSyncAllFolders runs.
        if (messages > 0 && folder.HasIMAPManager) transfer->MailExpunge(folder.idAccount, folder.idFolder);
    }
}

// ---- Accounts, Go and wizards -------------------------------------------------

void TMainForm::NewAccountExecute() {
    ISyncAccountsShell* accounts = ShellInterfaceOrLog<ISyncAccountsShell>("ISyncAccountsShell");
    if (!accounts) return;
    // The connection is checked only once the accounts interface is known to exist, so the user is
    // not asked about going online for nothing.
    if (CheckOnline(this, false)) accounts->ShowAddAccountsDialog(-1);
}

// A command is shown and enabled under one condition: a database is open and the module its group
// index names is enabled. It is therefore never visible but greyed by this method.
TMainForm::TActionState TMainForm::ItemUpdate(int GroupIndex) const {
    TActionState state;
    state.Visible = Connected() && IsActionModuleEnabled(GroupIndex);
    state.Enabled = state.Visible;
    return state;
}

// ---- Help ---------------------------------------------------------------------

void TMainForm::HelpNewVerMIClick() {
    if (!CheckOnline(this, false)) return;
    // The information box appears only when CheckNewVersion returns false. Passing true lets the
    // check show its errors, as the user asked for it by hand.
    if (!CheckNewVersion(true)) ShowMessageBoxOwned(this, GetLangStr(2614), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
}

void TMainForm::HelpAboutMIClick() {
    if (IAboutShell* about = ShellInterfaceOrLog<IAboutShell>("IAboutShell")) about->ShowAboutWindow();
}

// ---- The desktop's mail program -------------------------------------------------

bool TMainForm::CheckDefaultEmailClient() {
    // Both files are consulted, the desktop's list of default programs and the launcher entry.
    // They are the same two that RegisterMailClient writes to, so the check sees what a
    // registration did.
    const bool registered = IsDefaultMailProgram(UpdatesMimeAppsFile(), UpdatesLauncherFile());
    // Later rewrites of the launcher entry keep taking mail links.
    if (registered) SetLauncherHandlesMail(true);
    return registered;
}

void TMainForm::SetDefaultEmailClient() {
    QString text = GetLangStr(2605);
    if (PortableMode) text += QStringLiteral("\r\n\r\n<i>") + GetLangStr(2645) + QStringLiteral("</i>");
    // The local variable carries the setting into the dialog and brings the user's choice back,
    // which is stored whether the answer was yes or no.
    bool show = Settings::Mail::CheckDefClient;
    const bool yes = ::ShowMessageDialog(GetLangStr(2647), text, show, 2606, 25, 26);
    Settings::Mail::CheckDefClient = show;
    // Written now: a run that does not end cleanly must not ask again at
    // the next start.
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        ShellLog(QStringLiteral("settings not written: %1").arg(QString::fromUtf8(e.what())));
    }
    // Registration comes after the settings are written and does not depend on that: a failed
    // write is only logged, and a yes is still carried out.
    if (yes) RegisterMailClient();
}

void TMainForm::RegisterMailClient() {
    RegisterMailProgram(UpdatesMimeAppsFile(), UpdatesLauncherFile(), UpdatesProgramPath());
}

// ---- New-version check ------------------------------------------------------------

bool TMainForm::CheckNewVersion(bool ShowError) {
    // The check reads and changes these two values through int pointers, so it works on local
    // copies. They outlive the RunUpdateCheck call and are stored back in the settings after it.
    int lastCheck = Settings::Update::LastCheck;
    int checkError = Settings::Update::CheckError;
    TUpdateCheckContext context;
    context.UpdateHost = FUpdateHost;
    context.WebsiteURL = WebsiteURL;
    context.RunningVersion = ProgramVersion;
    context.RunningBuild = ExeBuildNumber;
    context.Portable = PortableMode;
    context.BetaChannel = Settings::Update::Channel;
    context.LanguageWebCode = UILanguageWebCode();
    context.LastCheck = &lastCheck;
    context.CheckError = &checkError;
    // Only the whole day number counts, so the time of day is cut off and two checks on one date
    // get the same value.
    context.Today = int(std::floor(TDateTime::Today().Value()));
    context.Random = FUpdateRandom ? FUpdateRandom : std::function<int()>(UpdatesRolloutDraw);
    context.SetupClient = [](THTTPClient& Client) { SetupHTTPClient(Client); };
    context.ShowNotice = [](const QString& History, const QString& URL) { ShowUpdateNotice(History, URL); };
    // The window is captured because the box must be owned by it; the other callbacks need nothing
    // from the form.
    context.ShowErrorBox = [this](const QString& Text) {
        ShowMessageBoxOwned(this, Text, GetLangStr(80), MB_OK | MB_ICONERROR);
    };
    context.OpenLink = [](const QString& URL) { OpenLink(URL); };
    const bool result = RunUpdateCheck(context, ShowError);
    // Both values are stored back whatever the result, so a check that found nothing or failed
    // still leaves its mark in the settings.
    Settings::Update::LastCheck = lastCheck;
    Settings::Update::CheckError = checkError;
    return result;
}

// ---- Weather location ---------------------------------------------------------------

void TMainForm::AutoLocationResult(double Latitude, double Longitude) {
    double lat = Latitude, lon = Longitude;
    // One unknown coordinate is enough to look the position up by IP address. The found pair then
    // replaces both values, so a latitude from one source is never combined with a longitude from
    // the other.
    if (!UpdatesKnown(lat) || !UpdatesKnown(lon)) {
        // The lookup fills its own pair, so a failed one cannot disturb the position that was
        // passed in.
        double ipLat = 999, ipLon = 999;
        bool found = false;
        if (FIPLocation) {
            found = FIPLocation(ipLat, ipLon);
        } else if (IPInfo().Query()) {
            found = true;
            ipLat = IPInfo().lat;
            ipLon = IPInfo().lon;
        }
        if (found) {
            lat = ipLat;
            lon = ipLon;
        }
    }
    // The position is stored even when it is still unknown. In that case 999 goes into the
    // settings, and the weather is left as enabled or disabled as it was.
    Settings::Tasks::WeatherWeatherLat = lat;
    Settings::Tasks::WeatherWeatherLng = lon;
    IWeatherShell* weather = ShellInterfaceOrLog<IWeatherShell>("IWeatherShell");
    if (UpdatesKnown(lat) && UpdatesKnown(lon)) {
        Settings::Tasks::WeatherEnabled = true;
        Settings::Tasks::WeatherLocation = QStringLiteral("1");
        // A new place name is asked for only when the position moved by more than 0.1 degree on
        // either axis or no name is stored. From 52.50 to 52.55 the old name stays; from 52.50 to
        // 52.65 a lookup starts.
        if (std::fabs(lat - Settings::Tasks::WeatherWeatherCurrLat) > 0.1 ||
            std::fabs(lon - Settings::Tasks::WeatherWeatherCurrLng) > 0.1 ||
            Settings::Tasks::WeatherCurrLocation.Get().isEmpty()) {
            if (weather) weather->StartPlaceNameLookup(lat, lon, UILanguageWebCode());
        }
    }
    // The refresh runs in every case, also when no position was found or the place name was kept.
    if (weather) weather->RefreshWeather();
}

// This applies the same 0.1 degree rule as AutoLocationResult, turned round to leave early. Unlike
// that method it stores nothing and does not refresh the weather; it only starts the name lookup.
void TMainForm::ChosenLocationResult(double Latitude, double Longitude) {
    if (std::fabs(Latitude - Settings::Tasks::WeatherWeatherCurrLat) <= 0.1 &&
        std::fabs(Longitude - Settings::Tasks::WeatherWeatherCurrLng) <= 0.1 &&
        !Settings::Tasks::WeatherCurrLocation.Get().isEmpty())
        return;
    // An unknown position has no name to look up.
    if (!UpdatesKnown(Latitude) || !UpdatesKnown(Longitude)) return;
    if (IWeatherShell* weather = ShellInterfaceOrLog<IWeatherShell>("IWeatherShell"))
        weather->StartPlaceNameLookup(Latitude, Longitude, UILanguageWebCode());
}

// The name is stored together with the position it belongs to. The two methods above compare
// against that position to decide whether the name still fits, so the three values must change
// together.
void TMainForm::PlaceNameResult(double Latitude, double Longitude, const QString& PlaceName) {
    Settings::Tasks::WeatherWeatherCurrLat = Latitude;
    Settings::Tasks::WeatherWeatherCurrLng = Longitude;
    Settings::Tasks::WeatherCurrLocation = PlaceName;
}

// ---- Sender pictures ------------------------------------------------------------------

TSenderPictures& TMainForm::SenderPictures() {
    // With no open database the pictures get a null connection. As this is set again on each
    // access, they also let go of a database that has been closed since.
    TDB* main = Connected() ? FDB.get() : nullptr;
    // Made before a database opened, it takes the connection once there is one.
    if (FSenderPictures) FSenderPictures->SetMain(main);
    if (!FSenderPictures) {
        FSenderPictures = std::make_unique<TSenderPictures>(main);
        // The mail accounts interface is looked up at each paint, not once here, so it may be
        // registered later. Without it the painter draws nothing.
        FSenderPictures->IconPainter = [](QPainter& Canvas, const QRect& Rect, const QString& Address,
                                          const QString& Name, bool InitialsOnly) {
            if (IMailAccountsShell* accounts = ShellInterface<IMailAccountsShell>())
                accounts->DrawSenderIcon(Canvas, Rect, Address, Name, InitialsOnly);
        };
    }
    return *FSenderPictures;
}

bool TMainForm::IsContactAddress(const QString& Text) {
    return SenderPictures().ContactsWithText(Text) != nullptr;
}

void TMainForm::DrawMailIcon(QPainter& Canvas, const QRect& Rect, const QString& Address, const QString& Name) {
    if (!Connected()) return;
    SenderPictures().DrawMailIcon(Canvas, Rect, Address, Name);
}

bool TMainForm::DrawContactAva(QPainter& Canvas, const QRect& Rect, TContact* Contact, bool NoCache) {
    return SenderPictures().DrawContactAva(Canvas, Rect, Contact, NoCache);
}
