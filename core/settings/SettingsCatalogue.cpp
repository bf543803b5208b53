#include "core/settings/SettingsCatalogue.h"

#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FormatSettings.h"

#include <QRegularExpression>
#include <atomic>
#include <mutex>

namespace Settings {

namespace Update {
TBoolSetting Install(false);
TDateSetting LastCheck(0);
TIntSetting CheckError(0);
TBoolSetting Channel(false);
} // namespace Update

namespace Files {
TListSetting RecentFiles;
TTextSetting OpenFile;
TTextSetting OpenFileBeta;
TTextSetting LastDir;
TTextSetting LastExportDir;
TTextSetting LastImportDir;
TBoolSetting FileClosed(true);
TBoolSetting FileNew(false);
TTextSetting LabelsDir;
TTextSetting EnvelopesDir;
TListSetting DeleteOnStartup;

QString LastOpenFile() {
    return PreRelease ? OpenFileBeta.Get() : OpenFile.Get();
}

void SetLastOpenFile(const QString& fileName) {
    (PreRelease ? OpenFileBeta : OpenFile).Set(fileName);
}
} // namespace Files

namespace Options {
TListSetting CollapsedItems;
TIntSetting Theme(2);
TIntSetting StartModule(0);
TBoolSetting OldFont(false);
TBoolSetting MinimizeToTray(false);
TBoolSetting MinimizeOnClose(false);
TIntSetting AutoSaveTime(0);
TBoolSetting MinimSave(true);
TTextSetting LanguageFile;
TColorSetting TaskBackgrColor(0xFFFFFF);
TBoolSetting SingleCopy(false);
TBoolSetting RegHKErrorMessage(true);
TBoolSetting ExportPrivate(true);
TTextSetting CustomColors;
TIntSetting AttachmIconView(1);
TIntSetting SpellCheckModules(0x7FFF);
TTextSetting SpellNotActiveDict;
TBoolSetting AutoCheckUpdates(true);
TBoolSetting ShowMenuBar(true);
TTextSetting DisabledViewModes;
TTextSetting ModulesOrder(QStringLiteral("05123467"));
TBoolSetting RemShowItemMode(false);
TBoolSetting RemAlwaysOnTop(false);
TIndexSetSetting ShowGridLines(0);
TIndexSetSetting ShowVertGridLines(0);
TIndexSetSetting ShowAlternateLines(0);
TIndexSetSetting HideTags(0);
TBoolSetting TodayToDosShowGridLines(false);
TBoolSetting TodayToDosShowAlternateLines(false);
TBoolSetting TodayToDosHideTags(false);
TBoolSetting TodayToDosShowSearch(false);
TBoolSetting TodayTasksHideTags(false);
TBoolSetting TasksToDosShowGridLines(false);
TBoolSetting TasksToDosShowAlternateLines(false);
TBoolSetting TasksToDosHideTags(false);
TBoolSetting SubNotesHideTags(false);
TBoolSetting SubNotesShowGridLines(false);
TBoolSetting SubNotesShowAlternateLines(false);
TIndexSetSetting HidePrivate(0);
TColorSetting GridLinesColor(14935011);
TColorSetting AlternateLinesColor(16772846);
TBoolSetting DisableTooltips(false);
TBoolSetting ExportIncludeNames(true);
TBoolSetting CapitalizeFirstLetter(true);
TBoolSetting DBSameUserWarning(true);
TIndexSetSetting HideCustomViewBar(0);
TIndexSetSetting CustomViewBarForced(0);
TBoolSetting AddAttachmentByDefault(false);
TIntSetting PrevVersionsDays(90);
TIntSetting PrevVersionsSteps(0);
TBoolSetting StoreStatistics(true);
TBoolSetting AutoResizeColumns(true);
TBoolSetting UseOldIcon(false);
} // namespace Options

namespace Mail {
TIntSetting Threads(0);
} // namespace Mail

namespace Security {
TBoolSetting ClearFilesHistory(false);
} // namespace Security

namespace Sync {
TBoolSetting FullLogs(true);
} // namespace Sync

} // namespace Settings

namespace SettingsRows {

TSettingRow Row(const QString& section, const QString& key, TSettingEncoding encoding,
                TSettingVariable variable, unsigned flags) {
    TSettingRow row;
    row.Section = section;
    row.Key = key;
    row.Encoding = encoding;
    row.Variable = variable;
    row.Flags = flags;
    return row;
}

TSettingRule Chain(TSettingRule first, TSettingRule second) {
    if (!first) return second;
    if (!second) return first;
    return [first = std::move(first), second = std::move(second)](const TSettingRow& row, TMemIniFile& ini) {
        first(row, ini);
        second(row, ini);
    };
}

bool ReadLenientFloat(const QString& text, double& value) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    if (TryStrToFloat(t, value)) return true;
    // Written under another decimal separator: at most one "." or ",".
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?(\d+([.,]\d*)?|[.,]\d+)([eE][+-]?\d+)?$)"));
    if (!number.match(t).hasMatch()) return false;
    QString c = t;
    c.replace(u',', u'.');
    bool ok = false;
    const double v = c.toDouble(&ok);
    if (ok) value = v;
    return ok;
}

} // namespace SettingsRows

namespace {

using E = TSettingEncoding;
using SettingsRows::Row;

std::mutex& DarkThemeHookLock() {
    static std::mutex m;
    return m;
}

std::function<bool()>& DarkThemeHook() {
    static std::function<bool()> hook;
    return hook;
}

bool DarkThemeNow() {
    std::function<bool()> hook;
    {
        std::lock_guard lock(DarkThemeHookLock());
        hook = DarkThemeHook();
    }
    return hook ? hook() : Settings::Options::Theme == 1;
}

// The stock grid colours of the light and the dark theme swap with the
// theme; a colour the user chose stays.
TSettingRule ThemeColorRule(int lightColor, int darkColor) {
    return [lightColor, darkColor](const TSettingRow& row, TMemIniFile&) {
        auto* const* variable = std::get_if<TIntSetting*>(&row.Variable);
        if (!variable || !*variable) return;
        TIntSetting& color = **variable;
        const bool dark = DarkThemeNow();
        if (color == darkColor && !dark)
            color = lightColor;
        else if (color == lightColor && dark)
            color = darkColor;
    };
}

// Whether each last-opened key was in the file at load: the key of the other
// build kind is written back only then, so it survives the [Files] rewrite
// exactly as it was.
std::atomic<bool> OpenFileWasRead{false};
std::atomic<bool> OpenFileBetaWasRead{false};

TSettingRow OpenFileRow(const QString& key, TTextSetting& variable, std::atomic<bool>& wasRead, bool beta) {
    TSettingRow row = Row(QStringLiteral("Files"), key, E::seText, &variable);
    row.AfterRead = [&wasRead](const TSettingRow& r, TMemIniFile& ini) {
        wasRead = ini.ValueExists(r.Section, r.Key);
    };
    row.WriteWhen = [&wasRead, beta] { return PreRelease == beta || wasRead; };
    return row;
}

struct TLanguageFileHooks {
    std::function<void(const QString&)> OnRead;
    std::function<QString()> Current;
};

std::mutex& LanguageHooksLock() {
    static std::mutex m;
    return m;
}

TLanguageFileHooks& LanguageHooks() {
    static TLanguageFileHooks hooks;
    return hooks;
}

TLanguageFileHooks CurrentLanguageHooks() {
    std::lock_guard lock(LanguageHooksLock());
    return LanguageHooks();
}

void AddUpdateRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Update;
    const QString s = QStringLiteral("Update");
    rows.push_back(Row(s, QStringLiteral("Install"), E::seBoolean, &Install));
    rows.push_back(Row(s, QStringLiteral("LastCheck"), E::seDate, &LastCheck));
    rows.push_back(Row(s, QStringLiteral("CheckError"), E::seInteger, &CheckError));
    TSettingRow channel = Row(s, QStringLiteral("Channel"), E::seBoolean, &Channel, sfBooleanAsInt);
    channel.BeforeRead = [](const TSettingRow&, TMemIniFile&) { Channel.SetDefault(PreRelease); };
    rows.push_back(std::move(channel));
}

void AddFilesRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Files;
    const QString s = QStringLiteral("Files");
    // The recent list shares [Files], which the save erases as a whole.
    TSettingRow recent = Row(s, QString(), E::seNumberedList, &RecentFiles, sfSectionShared);
    recent.MaxItems = 5;
    recent.WriteWhen = [] { return !Settings::Security::ClearFilesHistory; };
    rows.push_back(std::move(recent));
    rows.push_back(OpenFileRow(QStringLiteral("OpenFile"), OpenFile, OpenFileWasRead, false));
    rows.push_back(OpenFileRow(QStringLiteral("OpenFileBeta"), OpenFileBeta, OpenFileBetaWasRead, true));
    TSettingRow lastDir = Row(s, QStringLiteral("LastDir"), E::seText, &LastDir);
    lastDir.BeforeRead = [](const TSettingRow&, TMemIniFile&) { LastDir.SetDefault(DefaultOpenDir); };
    rows.push_back(std::move(lastDir));
    rows.push_back(Row(s, QStringLiteral("LastExportDir"), E::seText, &LastExportDir));
    rows.push_back(Row(s, QStringLiteral("LastImportDir"), E::seText, &LastImportDir));
    rows.push_back(Row(s, QStringLiteral("FileClosed"), E::seBoolean, &FileClosed));
    rows.push_back(Row(s, QStringLiteral("FileNew"), E::seBoolean, &FileNew));
    rows.push_back(Row(s, QStringLiteral("LabelsDir"), E::seText, &LabelsDir));
    rows.push_back(Row(s, QStringLiteral("EnvelopesDir"), E::seText, &EnvelopesDir));
    rows.push_back(Row(s, QStringLiteral("DeleteOnStartup"), E::seCommaList, &DeleteOnStartup));
}

void AddOptionsRows(std::vector<TSettingRow>& rows) {
    using namespace Settings::Options;
    const QString s = QStringLiteral("Options");
    auto add = [&](const char* key, E encoding, TSettingVariable variable, unsigned flags = 0) {
        rows.push_back(Row(s, QString::fromLatin1(key), encoding, variable, flags));
    };
    add("CollapsedItems", E::seCommaList, &CollapsedItems);
    add("Theme", E::seInteger, &Theme);
    add("StartModule", E::seInteger, &StartModule);
    add("OldFont", E::seBoolean, &OldFont, sfReadOnly);
    add("MinimizeToTray", E::seBoolean, &MinimizeToTray);
    add("MinimizeOnClose", E::seBoolean, &MinimizeOnClose);
    add("AutoSaveTime", E::seInteger, &AutoSaveTime);
    add("MinimSave", E::seBoolean, &MinimSave);

    // The language list takes the file at once; the save writes the one in use.
    TSettingRow language = Row(s, QStringLiteral("LanguageFile"), E::seText, &LanguageFile);
    language.AfterRead = [](const TSettingRow&, TMemIniFile&) {
        if (const auto hooks = CurrentLanguageHooks(); hooks.OnRead) hooks.OnRead(LanguageFile);
    };
    language.BeforeWrite = [](const TSettingRow&, TMemIniFile&) {
        if (const auto hooks = CurrentLanguageHooks(); hooks.Current) LanguageFile = hooks.Current();
    };
    rows.push_back(std::move(language));

    add("TaskBackgrColor", E::seColor, &TaskBackgrColor);
    add("SingleCopy", E::seBoolean, &SingleCopy);
    add("RegHKErrorMessage", E::seBoolean, &RegHKErrorMessage);
    add("ExportPrivate", E::seBoolean, &ExportPrivate);
    add("CustomColors", E::seText, &CustomColors);
    add("AttachmIconView", E::seInteger, &AttachmIconView);
    add("SpellCheckModules", E::seInteger, &SpellCheckModules);
    add("SpellNotActiveDict", E::seText, &SpellNotActiveDict);
    add("AutoCheckUpdates", E::seBoolean, &AutoCheckUpdates);
    add("ShowMenuBar", E::seBoolean, &ShowMenuBar);
    // The module tables are the truth while the program runs; the texts are
    // decoded into them and encoded back from them.
    TSettingRow disabled = Row(s, QStringLiteral("DisabledViewModes"), E::seText, &DisabledViewModes);
    disabled.AfterRead = [](const TSettingRow&, TMemIniFile&) { DecodeDisabledModules(DisabledViewModes); };
    disabled.BeforeWrite = [](const TSettingRow&, TMemIniFile&) {
        DisabledViewModes = EncodeDisabledModules();
    };
    rows.push_back(std::move(disabled));
    TSettingRow order = Row(s, QStringLiteral("ModulesOrder"), E::seText, &ModulesOrder);
    order.AfterRead = [](const TSettingRow&, TMemIniFile&) { DecodeModulesOrder(ModulesOrder); };
    order.BeforeWrite = [](const TSettingRow&, TMemIniFile&) { ModulesOrder = EncodeModulesOrder(); };
    rows.push_back(std::move(order));
    add("RemShowItemMode", E::seBoolean, &RemShowItemMode);
    add("RemAlwaysOnTop", E::seBoolean, &RemAlwaysOnTop);
    add("ShowGridLines", E::seIndexSet, &ShowGridLines);
    add("ShowVertGridLines", E::seIndexSet, &ShowVertGridLines);
    add("ShowAlternateLines", E::seIndexSet, &ShowAlternateLines);
    add("HideTags", E::seIndexSet, &HideTags);
    add("TodayToDosShowGridLines", E::seBoolean, &TodayToDosShowGridLines);
    add("TodayToDosShowAlternateLines", E::seBoolean, &TodayToDosShowAlternateLines);
    add("TodayToDosHideTags", E::seBoolean, &TodayToDosHideTags);
    add("TodayToDosShowSearch", E::seBoolean, &TodayToDosShowSearch);
    add("TodayTasksHideTags", E::seBoolean, &TodayTasksHideTags);
    add("TasksToDosShowGridLines", E::seBoolean, &TasksToDosShowGridLines);
    add("TasksToDosShowAlternateLines", E::seBoolean, &TasksToDosShowAlternateLines);
    add("TasksToDosHideTags", E::seBoolean, &TasksToDosHideTags);
    add("SubNotesHideTags", E::seBoolean, &SubNotesHideTags);
    add("SubNotesShowGridLines", E::seBoolean, &SubNotesShowGridLines);
    add("SubNotesShowAlternateLines", E::seBoolean, &SubNotesShowAlternateLines);
    TSettingRow hidePrivate = Row(s, QStringLiteral("HidePrivate"), E::seIndexSet, &HidePrivate);
    hidePrivate.AfterRead = [](const TSettingRow&, TMemIniFile&) {
        DecodeHidePrivate(EncodeIndexSet(HidePrivate));
    };
    hidePrivate.BeforeWrite = [](const TSettingRow&, TMemIniFile&) {
        HidePrivate = DecodeIndexSet(EncodeHidePrivate());
    };
    rows.push_back(std::move(hidePrivate));
    TSettingRow grid = Row(s, QStringLiteral("GridLinesColor"), E::seColor, &GridLinesColor);
    grid.AfterRead = ThemeColorRule(14935011, 6447714);
    rows.push_back(std::move(grid));
    TSettingRow alternate = Row(s, QStringLiteral("AlternateLinesColor"), E::seColor, &AlternateLinesColor);
    alternate.AfterRead = ThemeColorRule(16772846, 3684408);
    rows.push_back(std::move(alternate));
    add("DisableTooltips", E::seBoolean, &DisableTooltips);
    add("ExportIncludeNames", E::seBoolean, &ExportIncludeNames);
    add("CapitalizeFirstLetter", E::seBoolean, &CapitalizeFirstLetter);
    add("DBSameUserWarning", E::seBoolean, &DBSameUserWarning);
    add("HideCustomViewBar", E::seIndexSet, &HideCustomViewBar);
    add("CustomViewBarForced", E::seIndexSet, &CustomViewBarForced);
    add("AddAttachmentByDefault", E::seBoolean, &AddAttachmentByDefault);
    add("PrevVersionsDays", E::seInteger, &PrevVersionsDays);
    add("PrevVersionsSteps", E::seInteger, &PrevVersionsSteps);
    add("StoreStatistics", E::seBoolean, &StoreStatistics);
    add("AutoResizeColumns", E::seBoolean, &AutoResizeColumns);
    add("UseOldIcon", E::seBoolean, &UseOldIcon, sfDeleteAtSave);
}

} // namespace

void AddUpdateFilesOptionsRows(std::vector<TSettingRow>& rows) {
    AddUpdateRows(rows);
    AddFilesRows(rows);
    AddOptionsRows(rows);
}

void SetDarkThemeHook(std::function<bool()> isDarkTheme) {
    std::lock_guard lock(DarkThemeHookLock());
    DarkThemeHook() = std::move(isDarkTheme);
}

const std::vector<TSettingRow>& SettingsCatalogue() {
    // Load and save order; each further section group adds its function here.
    static const std::vector<TSettingRow> rows = [] {
        std::vector<TSettingRow> r;
        AddUpdateFilesOptionsRows(r);
        AddLayoutRows(r);
        AddCalendarRows(r);
        AddItemsRows(r);
        AddMailRows(r);
        AddOtherRows(r);
        return r;
    }();
    return rows;
}

void SetLanguageFileHooks(std::function<void(const QString&)> onRead, std::function<QString()> current) {
    std::lock_guard lock(LanguageHooksLock());
    LanguageHooks() = {std::move(onRead), std::move(current)};
}
