#pragma once
// Keys of backups, security and locking, reminders, keyboard shortcuts,
// server connections, printing, sticky notes, synchronisation, the links
// dialog, the proxy, tags and the status bar. Credentials among them
// ([Backup] tokens and cloud login, [Proxy] Password, [Logins]) never stay
// in the file: the save moves them into the secret store and the load
// reads them from there.

#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FileUtils.h"

#include <vector>

namespace Settings {

// [Backup] FolderType and Folder are UIValues::Backup's.
namespace Backup {
extern TIntSetting OnlineType; // -1 none
extern TIntSetting Interval;   // hours
extern TIntSetting Copies;
extern TBoolSetting Error;
extern TBoolSetting UploadWarning;
extern TTextSetting UploadError;
// Kept in the secret store.
extern TTextSetting GDToken;
extern TTextSetting ODToken;
extern TTextSetting DBToken;
extern TTextSetting VCLogin;    // login of the maker's cloud
extern TTextSetting VCPassword; // its password
extern TTextSetting VCServer;   // the maker's cloud: scheme and host, no path; empty: no upload there
} // namespace Backup

// [CloudApps]: the program's sign-in registrations with the cloud storages
// and the Dropbox addresses (the Google and Microsoft addresses are
// SettingsWeb's). Empty registrations: that storage is not offered an
// upload. The two secrets are kept in the secret store.
namespace CloudApps {
extern TTextSetting GoogleClientID;
extern TTextSetting GoogleClientSecret;
extern TTextSetting MicrosoftClientID;
extern TTextSetting MicrosoftRedirectURL; // the loopback sign-in redirect
extern TTextSetting YandexClientSecret;   // kept in the secret store
extern TTextSetting DropboxAppKey;
extern TTextSetting DropboxAppSecret;
extern TTextSetting DropboxRedirectURL;
extern TTextSetting DropboxAPIURL;     // "/oauth2/token" and "/2/files/..." below it
extern TTextSetting DropboxContentURL; // "/2/files/upload" below it
extern TTextSetting DropboxAuthURL;    // the browser's "/oauth2/authorize" below it
extern TTextSetting ToodledoURL;       // the Toodledo API: scheme and host; "/3/..." below it
extern TTextSetting ToodledoAppID;
extern TTextSetting ToodledoAppSecret; // kept in the secret store
// The key table of the Google password file: 128 printable ASCII bytes,
// the same in every copy of the program (the build's default); one set by
// the user is kept in the secret store. Never logged.
extern TTextSetting PassFileKeyTable;
} // namespace CloudApps

// [DAV]: the iCloud calendar root and the domain whose base URLs get the
// iCloud rules of the CalDAV and CardDAV clients; empty: no such case.
namespace DAV {
extern TTextSetting ICloudRoot;
extern TTextSetting ICloudDomain;
// The root of the iCloud contacts service (https, ending in "/").
extern TTextSetting ICloudContactsRoot;
// The host name of a CalDAV server that takes only e-mail alarms; empty: none.
extern TTextSetting EmailAlarmsHost;
// The domain of the mail provider's CalDAV server whose REPORTs need a
// depth of 1 and that is never loaded by date range; empty: none.
extern TTextSetting DepthOneDomain;
} // namespace DAV

namespace Lock {
extern TIntSetting MinModules; // bit set; -1 all
extern TBoolSetting MinPrivate;
extern TIntSetting Modules; // bit set; -1 all
extern TBoolSetting Private;
extern TIntSetting Interval; // idle minutes; 0 off
} // namespace Lock

namespace DefReminder {
extern TIntSetting SoundType;
extern TTextSetting SoundFile;
extern TTextSetting Email;
} // namespace DefReminder

// [Logins]: kept in the secret store.
namespace Logins {
extern TTextSetting LastLogin; // "0": the last server connection
extern TTextSetting LastPassword;
extern TListSetting Logins; // "1" ... "10": login names entered before
} // namespace Logins

namespace Servers {
extern TListSetting Servers;     // [Servers]
extern TListSetting ServerFiles; // [ServerFiles]
} // namespace Servers

namespace PageSetup {
// Hundredths of a millimetre; PaperSize a Windows paper code (9 = A4).
extern TIntSetting LeftMargin;
extern TIntSetting TopMargin;
extern TIntSetting RightMargin;
extern TIntSetting BottomMargin;
extern TIntSetting PaperSize;
extern TIntSetting PaperHeight;
extern TIntSetting PaperWidth;
extern TIntSetting PageOrientation;
} // namespace PageSetup

namespace Sticky {
extern TColorSetting Color;
extern TIntSetting Width;
extern TIntSetting Height;
} // namespace Sticky

namespace Sync {
extern TBoolSetting ConflictReplace;
} // namespace Sync

namespace SelLinks {
extern TIntSetting Height; // -1 not yet sized
extern TIntSetting Width;
extern TIntSetting LookInWidth;
extern TBoolSetting Maximized;
} // namespace SelLinks

// [Proxy] is UIValues::Proxy's; its Password is kept in the secret store.

namespace Tags {
extern TBoolSetting DontDetect;
extern TBoolSetting Sort;
} // namespace Tags

namespace TagExplorer {
extern TIntSetting SortBy;
extern TIntSetting TagsPosition;
extern TIntSetting TagsWidth;
extern TIntSetting CountWidth;
} // namespace TagExplorer

namespace Statusbar {
extern TBoolSetting ItemsInViewShow;
extern TBoolSetting SelectedInViewShow;
extern TBoolSetting UnreadInViewShow;
extern TBoolSetting DurationShow;
extern TBoolSetting RemindersShow;
extern TBoolSetting WordCountShow;
extern TBoolSetting CreModDateShow;
extern TBoolSetting ZoomSliderShow;
extern TBoolSetting ZoomShow;
extern TBoolSetting OnlineStatusShow;
} // namespace Statusbar

namespace Search {
extern TListSetting SearchHistory;        // [SearchHistory]
extern TListSetting SearchReplaceHistory; // [SearchReplaceHistory]
extern TListSetting CustomEnvelopesAddressPositions;
} // namespace Search

} // namespace Settings

// A row of the program's default shortcut table. Rows with command 0 only
// head a group. Module bits are bits 8 to 15 as in IsActionModuleEnabled.
struct TDefaultShortCut {
    int Command = 0;
    int ModuleBits = 0;
    int CaptionText = 0; // language text of the command's caption
    TShortCut ShortCut = 0;
};

// The table in its order; the main window adds the rows of its commands at
// start-up, before the settings are loaded. [ShortCuts] keeps the commands
// of this table only.
std::vector<TDefaultShortCut> DefaultShortCuts();
void AddDefaultShortCuts(const std::vector<TDefaultShortCut>& rows);
// Tests: back to the rows the settings layer itself knows.
void ResetDefaultShortCuts();
// The rows of the program's shortcut action table (core/utils), so
// [ShortCuts] keeps every command a user can give a shortcut; called once
// at start-up, before the settings are loaded.
void AddShortCutActionDefaults();

// Rows of [Backup] ... [CustomEnvelopesAddressPositions].
void AddOtherRows(std::vector<TSettingRow>& rows);
