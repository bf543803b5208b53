#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsCloudStore.h"

#include "core/utils/ShortCutActions.h"

#include "core/platform/SecretStore.h"
#include "core/settings/SettingsWeb.h"
#include "core/settings/DateTimeFormats.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/Folders.h"
#include "core/utils/UIValues.h"

#include <QHash>
#include <algorithm>
#include <mutex>
#include <optional>

namespace Settings {

namespace Backup {
TIntSetting OnlineType(-1);
TIntSetting Interval(24);
TIntSetting Copies(3);
TBoolSetting Error(false);
TBoolSetting UploadWarning(true);
TTextSetting UploadError;
TTextSetting GDToken;
TTextSetting ODToken;
TTextSetting DBToken;
TTextSetting VCLogin;
TTextSetting VCPassword;
TTextSetting VCServer;
TTextSetting VCStore;
TTextSetting VCProduct;
} // namespace Backup
#ifndef VEXA_PASS_FILE_KEY_TABLE
#define VEXA_PASS_FILE_KEY_TABLE ""
#endif
namespace CloudApps {
TTextSetting GoogleClientID;
TTextSetting GoogleClientSecret;
TTextSetting MicrosoftClientID;
TTextSetting MicrosoftRedirectURL(QStringLiteral("http://localhost:8998/msauth"));
TTextSetting YandexClientSecret;
TTextSetting DropboxAppKey;
TTextSetting DropboxAppSecret;
TTextSetting DropboxRedirectURL(QStringLiteral("vexa-auth:/auth"));
TTextSetting DropboxAPIURL(QStringLiteral("https://api.dropboxapi.com"));
TTextSetting DropboxContentURL(QStringLiteral("https://content.dropboxapi.com"));
TTextSetting DropboxAuthURL(QStringLiteral("https://www.dropbox.com"));
TTextSetting ToodledoURL(QStringLiteral("https://api.toodledo.com"));
TTextSetting ToodledoAppID(QStringLiteral("vexaplanner2"));
TTextSetting ToodledoAppSecret(QStringLiteral("kqz7c1e04b2f9a8d"));
TTextSetting PassFileKeyTable(QStringLiteral(VEXA_PASS_FILE_KEY_TABLE));
} // namespace CloudApps
namespace DAV {
TTextSetting ICloudRoot;
TTextSetting ICloudDomain(QStringLiteral("icloud.com"));
TTextSetting ICloudContactsRoot(QStringLiteral("https://contacts.icloud.com/"));
TTextSetting EmailAlarmsHost;
TTextSetting DepthOneDomain;
} // namespace DAV

namespace Lock {
TIntSetting MinModules(0);
TBoolSetting MinPrivate(false);
TIntSetting Modules(0);
TBoolSetting Private(false);
TIntSetting Interval(0);
} // namespace Lock

namespace DefReminder {
TIntSetting SoundType(1);
TTextSetting SoundFile;
TTextSetting Email;
} // namespace DefReminder

namespace Logins {
TTextSetting LastLogin;
TTextSetting LastPassword;
TListSetting Logins;
} // namespace Logins

namespace Servers {
TListSetting Servers;
TListSetting ServerFiles;
} // namespace Servers

namespace PageSetup {
TIntSetting LeftMargin(1000);
TIntSetting TopMargin(1000);
TIntSetting RightMargin(1000);
TIntSetting BottomMargin(1000);
TIntSetting PaperSize(9);
TIntSetting PaperHeight(21000);
TIntSetting PaperWidth(29700);
TIntSetting PageOrientation(0);
} // namespace PageSetup

namespace Sticky {
TColorSetting Color(7721715);
TIntSetting Width(300);
TIntSetting Height(200);
} // namespace Sticky

namespace Sync {
TBoolSetting ConflictReplace(false);
} // namespace Sync

namespace SelLinks {
TIntSetting Height(-1);
TIntSetting Width(-1);
TIntSetting LookInWidth(-1);
TBoolSetting Maximized(false);
} // namespace SelLinks

namespace Tags {
TBoolSetting DontDetect(false);
TBoolSetting Sort(false);
} // namespace Tags

namespace TagExplorer {
TIntSetting SortBy(-2);
TIntSetting TagsPosition(0);
TIntSetting TagsWidth(-1);
TIntSetting CountWidth(-1);
} // namespace TagExplorer

namespace Statusbar {
TBoolSetting ItemsInViewShow(true);
TBoolSetting SelectedInViewShow(true);
TBoolSetting UnreadInViewShow(true);
TBoolSetting DurationShow(true);
TBoolSetting RemindersShow(true);
TBoolSetting WordCountShow(true);
TBoolSetting CreModDateShow(true);
TBoolSetting ZoomSliderShow(true);
TBoolSetting ZoomShow(true);
TBoolSetting OnlineStatusShow(true);
} // namespace Statusbar

namespace Search {
TListSetting SearchHistory;
TListSetting SearchReplaceHistory;
TListSetting CustomEnvelopesAddressPositions;
} // namespace Search

} // namespace Settings

// --- Default shortcut table -------------------------------------------------------

namespace {

// The rows of commands the settings layer itself names.
std::vector<TDefaultShortCut> OwnShortCuts() {
    return {
        {100, 0, 0, TShortCut(scCtrl | scShift | 'S')},            // 0x6053
        {101, 1 << (8 + 1), 0, TShortCut(scCtrl | scShift | 'T')}, // 0x6054, calendar
    };
}

std::mutex& ShortCutTableLock() {
    static std::mutex m;
    return m;
}

std::vector<TDefaultShortCut>& ShortCutTable() {
    static std::vector<TDefaultShortCut> table = OwnShortCuts();
    return table;
}

} // namespace

std::vector<TDefaultShortCut> DefaultShortCuts() {
    std::lock_guard lock(ShortCutTableLock());
    return ShortCutTable();
}

void AddDefaultShortCuts(const std::vector<TDefaultShortCut>& rows) {
    std::lock_guard lock(ShortCutTableLock());
    auto& table = ShortCutTable();
    for (const TDefaultShortCut& row : rows) {
        // A command is in the table once; a later row replaces its default.
        auto it = row.Command == 0 ? table.end()
                                   : std::find_if(table.begin(), table.end(), [&](const TDefaultShortCut& r) {
                                         return r.Command == row.Command;
                                     });
        if (it != table.end())
            *it = row;
        else
            table.push_back(row);
    }
}

void AddShortCutActionDefaults() {
    std::vector<TDefaultShortCut> rows;
    for (const TShortCutAction& action : ShortCutActions()) {
        TDefaultShortCut row;
        row.Command = action.ActionId;
        // Synchronisation rows carry their kind, not module bits.
        row.ModuleBits = action.NameText != 0 ? action.Modules : 0;
        row.CaptionText = action.NameText;
        row.ShortCut = TShortCut(action.DefaultShortCut);
        rows.push_back(row);
    }
    AddDefaultShortCuts(rows);
}

void ResetDefaultShortCuts() {
    std::lock_guard lock(ShortCutTableLock());
    ShortCutTable() = OwnShortCuts();
}

namespace {

using E = TSettingEncoding;
using SettingsRows::Chain;
using SettingsRows::Row;

const QString LogComponent = QStringLiteral("Settings");

// --- Protected values -------------------------------------------------------------

// What the store holds for each value as far as this run knows, so that a
// save does not touch the store (and a locked keyring) for unchanged values.
std::mutex& KnownLock() {
    static std::mutex m;
    return m;
}

QHash<QString, QString>& Known() {
    static QHash<QString, QString> known;
    return known;
}

QString KnownKey(const QString& section, const QString& key) {
    return IniFileName + u'\n' + section + u'\n' + key;
}

// Values the earlier versions enciphered with a key of a Windows volume:
// nothing but pairs of upper-case hexadecimal digits.
bool IsOldCipherText(const QString& value) {
    if (value.isEmpty() || value.size() % 2 != 0) return false;
    return std::all_of(value.begin(), value.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
}

std::optional<QString> ReadStored(const QString& section, const QString& key) {
    std::optional<QString> value;
    try {
        value = TSecretStore::Instance().Read(IniFileName, section, key);
    } catch (const EVexaError& e) {
        LogDiagnosticLine(LogComponent, QStringLiteral("[%1] %2 could not be read from the secret store: %3")
                                            .arg(section, key, e.Message()));
        return std::nullopt;
    }
    std::lock_guard lock(KnownLock());
    Known().insert(KnownKey(section, key), value.value_or(QString()));
    return value;
}

void WriteStored(const QString& section, const QString& key, const QString& value) {
    const QString known = KnownKey(section, key);
    {
        std::lock_guard lock(KnownLock());
        const auto it = Known().constFind(known);
        if (it != Known().constEnd() && *it == value) return;
    }
    TSecretStore& store = TSecretStore::Instance();
    if (value.isEmpty())
        store.Remove(IniFileName, section, key);
    else
        store.Write(IniFileName, section, key, value);
    std::lock_guard lock(KnownLock());
    Known().insert(known, value);
}

// The value of a protected key: a plain value still in the file (written
// by hand or by a version without the store) wins and moves to the store
// at the next save; an old cipher text cannot be read here.
enum class TFileValue { None, Plain, OldCipher };

TFileValue FileValue(const TMemIniFile& ini, const QString& section, const QString& key, QString& value) {
    value = ini.ReadString(section, key);
    if (!ini.ValueExists(section, key) || value.isEmpty()) return TFileValue::None;
    if (!IsOldCipherText(value)) return TFileValue::Plain;
    LogDiagnosticLine(LogComponent,
                      QStringLiteral("[%1] %2 holds a value enciphered by an earlier version for another "
                                     "system; it cannot be read here and counts as missing")
                          .arg(section, key));
    value.clear();
    return TFileValue::OldCipher;
}

QString ReadProtected(const TMemIniFile& ini, const QString& section, const QString& key) {
    QString value;
    switch (FileValue(ini, section, key, value)) {
    case TFileValue::Plain:
        return value;
    case TFileValue::OldCipher:
        return {};
    case TFileValue::None:
        break;
    }
    return ReadStored(section, key).value_or(QString());
}

// Raises ESecretStoreError when the store refuses; the file keeps what it
// had and the value stays in memory.
void WriteProtected(TMemIniFile& ini, const QString& section, const QString& key, const QString& value) {
    WriteStored(section, key, value);
    ini.DeleteKey(section, key);
}

// In the store a pair is two values, so that either may hold any text.
QString LoginKey(const QString& key) {
    return key + QStringLiteral(".Login");
}
QString PasswordKey(const QString& key) {
    return key + QStringLiteral(".Password");
}

void ReadProtectedPair(const TMemIniFile& ini, const QString& section, const QString& key,
                       TTextSetting& login, TTextSetting& password) {
    QString value;
    switch (FileValue(ini, section, key, value)) {
    case TFileValue::Plain: {
        // The one text of earlier versions: login, "|", password.
        const qsizetype bar = value.indexOf(u'|');
        login = bar < 0 ? value : value.left(bar);
        password = bar < 0 ? QString() : value.mid(bar + 1);
        return;
    }
    case TFileValue::OldCipher:
        login = QString();
        password = QString();
        return;
    case TFileValue::None:
        break;
    }
    login = ReadStored(section, LoginKey(key)).value_or(QString());
    password = ReadStored(section, PasswordKey(key)).value_or(QString());
}

void WriteProtectedPair(TMemIniFile& ini, const QString& section, const QString& key, const QString& login,
                        const QString& password) {
    WriteStored(section, LoginKey(key), login);
    WriteStored(section, PasswordKey(key), password);
    ini.DeleteKey(section, key);
}

// A protected text of the row's own variable.
TSettingRow ProtectedRow(const QString& section, const QString& key, TTextSetting& variable) {
    TSettingRow row = Row(section, key, E::seText, &variable);
    row.AfterRead = [&variable](const TSettingRow& r, TMemIniFile& ini) {
        variable = ReadProtected(ini, r.Section, r.Key);
    };
    row.BeforeWrite = [&variable](const TSettingRow& r, TMemIniFile& ini) {
        WriteProtected(ini, r.Section, r.Key, variable.Get());
    };
    row.WriteWhen = [] { return false; };
    return row;
}

// A protected text kept in core/utils.
TSettingRow ProtectedBoundRow(const QString& section, const QString& key, TUIValue<QString>& value) {
    TSettingRow row = SettingsRows::BoundRow<TTextSetting>(section, key, E::seText, value);
    TTextSetting* holder = std::get<TTextSetting*>(row.Variable);
    row.AfterRead = Chain(
        [holder](const TSettingRow& r, TMemIniFile& ini) { *holder = ReadProtected(ini, r.Section, r.Key); },
        std::move(row.AfterRead));
    row.BeforeWrite = Chain(std::move(row.BeforeWrite), [holder](const TSettingRow& r, TMemIniFile& ini) {
        WriteProtected(ini, r.Section, r.Key, holder->Get());
    });
    row.WriteWhen = [] { return false; };
    return row;
}

TSettingRow ProtectedPairRow(const QString& section, const QString& key, TTextSetting& login,
                             TTextSetting& password) {
    TSettingRow row = Row(section, key, E::seText, &login);
    row.AfterRead = [&login, &password](const TSettingRow& r, TMemIniFile& ini) {
        ReadProtectedPair(ini, r.Section, r.Key, login, password);
    };
    row.BeforeWrite = [&login, &password](const TSettingRow& r, TMemIniFile& ini) {
        WriteProtectedPair(ini, r.Section, r.Key, login.Get(), password.Get());
    };
    row.WriteWhen = [] { return false; };
    return row;
}

// --- Sections ------------------------------------------------------------------------

constexpr int MaxLogins = 10;

void AddBackupRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Backup;
    const QString s = QStringLiteral("Backup");
    rows.push_back(SettingsRows::BoundRow<TIntSetting>(s, QStringLiteral("FolderType"), E::seInteger,
                                                       UIValues::Backup::FolderType));
    // Read after FolderType: older files combined both in FolderType.
    TSettingRow online = Row(s, QStringLiteral("OnlineType"), E::seInteger, &OnlineType);
    online.AfterRead = [](const TSettingRow&, TMemIniFile&) {
        const int folderType = UIValues::Backup::FolderType.Get();
        if (folderType <= 2) return;
        OnlineType = folderType == 6 ? 0 : folderType - 2;
        UIValues::Backup::FolderType = -1;
    };
    rows.push_back(std::move(online));
    rows.push_back(SettingsRows::BoundRow<TTextSetting>(s, QStringLiteral("Folder"), E::seText,
                                                        UIValues::Backup::Folder));
    rows.push_back(Row(s, QStringLiteral("Interval"), E::seInteger, &Interval));
    rows.push_back(Row(s, QStringLiteral("Copies"), E::seInteger, &Copies));
    rows.push_back(Row(s, QStringLiteral("Error"), E::seBoolean, &Error));
    rows.push_back(Row(s, QStringLiteral("UploadWarning"), E::seBoolean, &UploadWarning));
    rows.push_back(Row(s, QStringLiteral("UploadError"), E::seText, &UploadError));
    rows.push_back(ProtectedRow(s, QStringLiteral("GDToken"), GDToken));
    rows.push_back(ProtectedRow(s, QStringLiteral("ODToken"), ODToken));
    rows.push_back(ProtectedRow(s, QStringLiteral("DBToken"), DBToken));
    rows.push_back(ProtectedPairRow(s, QStringLiteral("VCLogin"), VCLogin, VCPassword));
    rows.push_back(Row(s, QStringLiteral("VCServer"), E::seText, &VCServer));
    rows.push_back(Row(s, QStringLiteral("VCStore"), E::seText, &VCStore));
    rows.push_back(Row(s, QStringLiteral("VCProduct"), E::seText, &VCProduct));
}

void AddCloudAppsRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::CloudApps;
    const QString s = QStringLiteral("CloudApps");
    const std::pair<const char*, TTextSetting*> plain[] = {
        {"GoogleClientID", &GoogleClientID},
        {"MicrosoftClientID", &MicrosoftClientID},
        {"MicrosoftRedirectURL", &MicrosoftRedirectURL},
        {"DropboxAppKey", &DropboxAppKey},
        {"DropboxRedirectURL", &DropboxRedirectURL}, {"DropboxAPIURL", &DropboxAPIURL},
        {"DropboxContentURL", &DropboxContentURL}, {"DropboxAuthURL", &DropboxAuthURL},
    };
    for (const auto& [key, variable] : plain) rows.push_back(Row(s, QString::fromLatin1(key), E::seText, variable));
    rows.push_back(ProtectedRow(s, QStringLiteral("GoogleClientSecret"), GoogleClientSecret));
    rows.push_back(ProtectedRow(s, QStringLiteral("DropboxAppSecret"), DropboxAppSecret));
    rows.push_back(ProtectedRow(s, QStringLiteral("YandexClientSecret"), YandexClientSecret));
    rows.push_back(Row(s, QStringLiteral("ToodledoURL"), E::seText, &ToodledoURL));
    rows.push_back(Row(s, QStringLiteral("ToodledoAppID"), E::seText, &ToodledoAppID));
    // The registration's own secret is the default; one the user set is
    // kept in the secret store like the others.
    TSettingRow toodledo = ProtectedRow(s, QStringLiteral("ToodledoAppSecret"), ToodledoAppSecret);
    toodledo.AfterRead = [](const TSettingRow& r, TMemIniFile& ini) {
        const QString value = ReadProtected(ini, r.Section, r.Key);
        if (!value.isEmpty()) ToodledoAppSecret = value;
    };
    rows.push_back(toodledo);
    TSettingRow keyTable = ProtectedRow(s, QStringLiteral("PassFileKeyTable"), PassFileKeyTable);
    keyTable.AfterRead = [](const TSettingRow& r, TMemIniFile& ini) {
        const QString value = ReadProtected(ini, r.Section, r.Key);
        if (!value.isEmpty()) PassFileKeyTable = value;
    };
    rows.push_back(keyTable);
}

void AddDAVRows(std::vector<TSettingRow>& rows) {
    const QString s = QStringLiteral("DAV");
    rows.push_back(Row(s, QStringLiteral("ICloudRoot"), E::seText, &Settings::DAV::ICloudRoot));
    rows.push_back(Row(s, QStringLiteral("ICloudDomain"), E::seText, &Settings::DAV::ICloudDomain));
    rows.push_back(Row(s, QStringLiteral("ICloudContactsRoot"), E::seText, &Settings::DAV::ICloudContactsRoot));
    rows.push_back(Row(s, QStringLiteral("EmailAlarmsHost"), E::seText, &Settings::DAV::EmailAlarmsHost));
    rows.push_back(Row(s, QStringLiteral("DepthOneDomain"), E::seText, &Settings::DAV::DepthOneDomain));
}

void AddSecurityLockRows(std::vector<TSettingRow>& rows) {
    rows.push_back(Row(QStringLiteral("Security"), QStringLiteral("ClearFilesHistory"), E::seBoolean,
                       &Settings::Security::ClearFilesHistory));
    using namespace Settings::Lock;
    const QString s = QStringLiteral("Lock");
    rows.push_back(Row(s, QStringLiteral("MinModules"), E::seInteger, &MinModules));
    rows.push_back(Row(s, QStringLiteral("MinPrivate"), E::seBoolean, &MinPrivate));
    rows.push_back(Row(s, QStringLiteral("Modules"), E::seInteger, &Modules));
    rows.push_back(Row(s, QStringLiteral("Private"), E::seBoolean, &Private));
    // Locking lived in [Security] before [Lock] existed; those keys stay as
    // they are for an older version sharing the file.
    TSettingRow interval = Row(s, QStringLiteral("Interval"), E::seInteger, &Interval);
    interval.AfterRead = [](const TSettingRow& row, TMemIniFile& ini) {
        if (ini.ValueExists(row.Section, QStringLiteral("MinModules"))) return;
        const QString security = QStringLiteral("Security");
        if (ReadIniInteger(ini.ReadString(security, QStringLiteral("MinimizeLock")), 0) != 0) MinModules = -1;
        const int autoLock = ReadIniInteger(ini.ReadString(security, QStringLiteral("AutoLockTime")), 0);
        if (autoLock > 0) {
            Interval = autoLock;
            Modules = -1;
        }
    };
    rows.push_back(std::move(interval));
}

void AddDefReminderRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::DefReminder;
    const QString s = QStringLiteral("DefReminder");
    rows.push_back(Row(s, QStringLiteral("SoundType"), E::seInteger, &SoundType));
    rows.push_back(Row(s, QStringLiteral("SoundFile"), E::seText, &SoundFile));
    rows.push_back(Row(s, QStringLiteral("Email"), E::seText, &Email));
}

// The section is read whole into the shortcut list of core/utils; this
// row's variable only gives it its form.
TBoolSetting ShortCutsRowHolder(true);

bool IsDecimal(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

void AddShortCutsRows(std::vector<TSettingRow>& rows) {
    const QString s = QStringLiteral("ShortCuts");
    TSettingRow row = Row(s, QStringLiteral("Enabled"), E::seBoolean, &ShortCutsRowHolder);
    row.AfterRead = [](const TSettingRow& r, TMemIniFile& ini) {
        TShortCutSettings settings;
        settings.Enabled = ShortCutsRowHolder.Get();
        for (const QString& key : ini.ReadSection(r.Section)) {
            if (key.compare(r.Key, Qt::CaseInsensitive) == 0) continue;
            // Command numbers and shortcuts are decimal; a line of another
            // form is no shortcut of ours.
            const QString command = key.trimmed();
            if (!IsDecimal(command)) continue;
            const QString value = ini.ReadString(r.Section, key).trimmed();
            bool ok = false;
            const uint shortCut = value.toUInt(&ok);
            settings.Values.insert(QString::number(command.toLongLong()),
                                   IsDecimal(value) && ok && shortCut <= 0xFFFF ? QString::number(shortCut)
                                                                                : QStringLiteral("0"));
        }
        for (const TDefaultShortCut& d : DefaultShortCuts())
            if (d.Command != 0 && !settings.Values.contains(QString::number(d.Command)))
                settings.Values.insert(QString::number(d.Command), QString::number(d.ShortCut));
        SetShortCutSettings(settings);
    };
    row.BeforeWrite = [](const TSettingRow& r, TMemIniFile& ini) {
        const TShortCutSettings settings = ShortCutSettings();
        ini.EraseSection(r.Section);
        for (const TDefaultShortCut& d : DefaultShortCuts())
            if (d.Command != 0)
                ini.WriteString(r.Section, QString::number(d.Command),
                                QString::number(GetShortCut(d.Command, false)));
        ShortCutsRowHolder = settings.Enabled;
    };
    rows.push_back(std::move(row));
}

void AddLoginsRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Logins;
    const QString s = QStringLiteral("Logins");
    rows.push_back(ProtectedPairRow(s, QStringLiteral("0"), LastLogin, LastPassword));
    TSettingRow list = Row(s, QString(), E::seNumberedList, &Logins, sfSectionShared);
    list.MaxItems = MaxLogins;
    list.AfterRead = [](const TSettingRow& r, TMemIniFile& ini) {
        QStringList logins;
        if (ini.ValueExists(r.Section, QStringLiteral("1"))) {
            // Still in the file: plain names are kept, old cipher texts lost.
            for (int i = 1; i <= MaxLogins; ++i) {
                QString value;
                const TFileValue kind = FileValue(ini, r.Section, QString::number(i), value);
                if (kind == TFileValue::None) break;
                if (kind == TFileValue::Plain) logins << value;
            }
        } else {
            for (int i = 1; i <= MaxLogins; ++i) {
                const QString value = ReadStored(r.Section, QString::number(i)).value_or(QString());
                if (value.isEmpty()) break;
                logins << value;
            }
        }
        Logins = logins;
    };
    list.BeforeWrite = [](const TSettingRow& r, TMemIniFile& ini) {
        QStringList logins = Logins.Get();
        logins.removeAll(QString());
        for (int i = 1; i <= MaxLogins; ++i) {
            WriteStored(r.Section, QString::number(i), i <= logins.size() ? logins[i - 1] : QString());
            ini.DeleteKey(r.Section, QString::number(i));
        }
        // Nothing of the section is left for the file.
        if (ini.ReadSection(r.Section).isEmpty()) ini.EraseSection(r.Section);
    };
    list.WriteWhen = [] { return false; };
    rows.push_back(std::move(list));
}

TSettingRow NumberedRow(const char* section, TListSetting& variable, int maximum) {
    TSettingRow row = Row(QString::fromLatin1(section), QString(), E::seNumberedList, &variable);
    row.MaxItems = maximum;
    return row;
}

void AddPrintStickyRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::PageSetup;
    const QString s = QStringLiteral("PageSetup");
    rows.push_back(Row(s, QStringLiteral("LeftMargin"), E::seInteger, &LeftMargin));
    rows.push_back(Row(s, QStringLiteral("TopMargin"), E::seInteger, &TopMargin));
    rows.push_back(Row(s, QStringLiteral("RightMargin"), E::seInteger, &RightMargin));
    rows.push_back(Row(s, QStringLiteral("BottomMargin"), E::seInteger, &BottomMargin));
    rows.push_back(Row(s, QStringLiteral("PaperSize"), E::seInteger, &PaperSize));
    rows.push_back(Row(s, QStringLiteral("PaperHeight"), E::seInteger, &PaperHeight));
    rows.push_back(Row(s, QStringLiteral("PaperWidth"), E::seInteger, &PaperWidth));
    rows.push_back(Row(s, QStringLiteral("PageOrientation"), E::seInteger, &PageOrientation));
    const QString st = QStringLiteral("Sticky");
    rows.push_back(Row(st, QStringLiteral("Color"), E::seColor, &Settings::Sticky::Color));
    rows.push_back(Row(st, QStringLiteral("Width"), E::seInteger, &Settings::Sticky::Width));
    rows.push_back(Row(st, QStringLiteral("Height"), E::seInteger, &Settings::Sticky::Height));
}

void AddSyncSelLinksProxyRows(std::vector<TSettingRow>& rows) {
    const QString sync = QStringLiteral("Sync");
    rows.push_back(Row(sync, QStringLiteral("FullLogs"), E::seBoolean, &Settings::Sync::FullLogs));
    rows.push_back(
        Row(sync, QStringLiteral("ConflictReplace"), E::seBoolean, &Settings::Sync::ConflictReplace));

    using namespace Settings::SelLinks;
    const QString links = QStringLiteral("SelLinks");
    rows.push_back(Row(links, QStringLiteral("Height"), E::seInteger, &Height));
    rows.push_back(Row(links, QStringLiteral("Width"), E::seInteger, &Width));
    rows.push_back(Row(links, QStringLiteral("LookInWidth"), E::seInteger, &LookInWidth));
    rows.push_back(Row(links, QStringLiteral("Maximized"), E::seBoolean, &Settings::SelLinks::Maximized));

    namespace P = UIValues::Proxy;
    const QString proxy = QStringLiteral("Proxy");
    rows.push_back(SettingsRows::BoundRow<TTextSetting>(proxy, QStringLiteral("Host"), E::seText, P::Host));
    rows.push_back(SettingsRows::BoundRow<TIntSetting>(proxy, QStringLiteral("Port"), E::seInteger, P::Port));
    rows.push_back(SettingsRows::BoundRow<TIntSetting>(proxy, QStringLiteral("Type"), E::seInteger, P::Type));
    rows.push_back(
        SettingsRows::BoundRow<TTextSetting>(proxy, QStringLiteral("Username"), E::seText, P::Username));
    rows.push_back(ProtectedBoundRow(proxy, QStringLiteral("Password"), P::Password));
}

void AddTagsStatusRows(std::vector<TSettingRow>& rows) {
    const QString tags = QStringLiteral("Tags");
    rows.push_back(Row(tags, QStringLiteral("DontDetect"), E::seBoolean, &Settings::Tags::DontDetect));
    rows.push_back(Row(tags, QStringLiteral("Sort"), E::seBoolean, &Settings::Tags::Sort));
    using namespace Settings::TagExplorer;
    const QString explorer = QStringLiteral("TagExplorer");
    rows.push_back(Row(explorer, QStringLiteral("SortBy"), E::seInteger, &SortBy));
    rows.push_back(Row(explorer, QStringLiteral("TagsPosition"), E::seInteger, &TagsPosition));
    rows.push_back(Row(explorer, QStringLiteral("TagsWidth"), E::seInteger, &TagsWidth));
    rows.push_back(Row(explorer, QStringLiteral("CountWidth"), E::seInteger, &CountWidth));
    using namespace Settings::Statusbar;
    const QString bar = QStringLiteral("Statusbar");
    const std::pair<const char*, TBoolSetting*> panels[] = {
        {"ItemsInViewShow", &ItemsInViewShow},
        {"SelectedInViewShow", &SelectedInViewShow},
        {"UnreadInViewShow", &UnreadInViewShow},
        {"DurationShow", &DurationShow},
        {"RemindersShow", &RemindersShow},
        {"WordCountShow", &WordCountShow},
        {"CreModDateShow", &CreModDateShow},
        {"ZoomSliderShow", &ZoomSliderShow},
        {"ZoomShow", &ZoomShow},
        {"OnlineStatusShow", &OnlineStatusShow},
    };
    for (const auto& [key, variable] : panels)
        rows.push_back(Row(bar, QString::fromLatin1(key), E::seBoolean, variable));
}

} // namespace

void AddOtherRows(std::vector<TSettingRow>& rows) {
    AddBackupRows(rows);
    AddCloudAppsRows(rows);
    AddDAVRows(rows);
    AddSecurityLockRows(rows);
    AddDefReminderRows(rows);
    AddShortCutsRows(rows);
    AddLoginsRows(rows);
    rows.push_back(NumberedRow("Servers", Settings::Servers::Servers, 10));
    rows.push_back(NumberedRow("ServerFiles", Settings::Servers::ServerFiles, 10));
    AddPrintStickyRows(rows);
    AddFormatsRows(rows);
    AddSyncSelLinksProxyRows(rows);
    AddTagsStatusRows(rows);
    AddWebServiceRows(rows);
    rows.push_back(ProtectedRow(QStringLiteral("Mail"), QStringLiteral("TranslatorKey"), Settings::Mail::TranslatorKey));
    using namespace Settings::Search;
    rows.push_back(NumberedRow("SearchHistory", SearchHistory, 10));
    rows.push_back(NumberedRow("SearchReplaceHistory", SearchReplaceHistory, 10));
    rows.push_back(NumberedRow("CustomEnvelopesAddressPositions", CustomEnvelopesAddressPositions, 10));
}
