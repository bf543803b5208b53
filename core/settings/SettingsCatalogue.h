#pragma once
// The keys of "Vexa.ini" as program-wide variables, one namespace per
// section, and the catalogue rows that load and save them. Each section
// group adds its rows through one function; SettingsCatalogue() calls them
// in load order.

#include "core/settings/Settings.h"

#include <deque>
#include <functional>
#include <vector>

namespace Settings {

namespace Update {
extern TBoolSetting Install;   // an installer waits for the next start
extern TDateSetting LastCheck; // day of the last new-version check
extern TIntSetting CheckError;
extern TBoolSetting Channel; // offer pre-release versions; default PreRelease
} // namespace Update

namespace Files {
extern TListSetting RecentFiles; // "1" ... "5", newest first
extern TTextSetting OpenFile;
extern TTextSetting OpenFileBeta; // OpenFile of pre-release builds
extern TTextSetting LastDir;      // default DefaultOpenDir
extern TTextSetting LastExportDir;
extern TTextSetting LastImportDir;
extern TBoolSetting FileClosed; // the last database was closed properly
extern TBoolSetting FileNew;
extern TTextSetting LabelsDir;
extern TTextSetting EnvelopesDir;
extern TListSetting DeleteOnStartup;

// The database open when the program last closed: OpenFileBeta in a
// pre-release build, OpenFile otherwise; the other key is left as it was.
QString LastOpenFile();
void SetLastOpenFile(const QString& fileName);
} // namespace Files

namespace Options {
extern TListSetting CollapsedItems;
extern TIntSetting Theme; // 0 light, 1 dark, 2 follow the desktop
extern TIntSetting StartModule;
extern TBoolSetting OldFont; // read only
extern TBoolSetting MinimizeToTray;
extern TBoolSetting MinimizeOnClose;
extern TIntSetting AutoSaveTime; // minutes; 0 off
extern TBoolSetting MinimSave;
extern TTextSetting LanguageFile;
extern TColorSetting TaskBackgrColor;
extern TBoolSetting SingleCopy;
extern TBoolSetting RegHKErrorMessage;
extern TBoolSetting ExportPrivate;
extern TTextSetting CustomColors;
extern TIntSetting AttachmIconView;
extern TIntSetting SpellCheckModules; // bit set
extern TTextSetting SpellNotActiveDict;
extern TBoolSetting AutoCheckUpdates;
extern TBoolSetting ShowMenuBar;
extern TTextSetting DisabledViewModes;
extern TTextSetting ModulesOrder;
extern TBoolSetting RemShowItemMode;
extern TBoolSetting RemAlwaysOnTop;
extern TIndexSetSetting ShowGridLines;
extern TIndexSetSetting ShowVertGridLines;
extern TIndexSetSetting ShowAlternateLines;
extern TIndexSetSetting HideTags;
extern TBoolSetting TodayToDosShowGridLines;
extern TBoolSetting TodayToDosShowAlternateLines;
extern TBoolSetting TodayToDosHideTags;
extern TBoolSetting TodayToDosShowSearch;
extern TBoolSetting TodayTasksHideTags;
extern TBoolSetting TasksToDosShowGridLines;
extern TBoolSetting TasksToDosShowAlternateLines;
extern TBoolSetting TasksToDosHideTags;
extern TBoolSetting SubNotesHideTags;
extern TBoolSetting SubNotesShowGridLines;
extern TBoolSetting SubNotesShowAlternateLines;
extern TIndexSetSetting HidePrivate;
extern TColorSetting GridLinesColor;
extern TColorSetting AlternateLinesColor;
extern TBoolSetting DisableTooltips;
extern TBoolSetting ExportIncludeNames;
extern TBoolSetting CapitalizeFirstLetter;
extern TBoolSetting DBSameUserWarning;
extern TIndexSetSetting HideCustomViewBar;
extern TIndexSetSetting CustomViewBarForced;
extern TBoolSetting AddAttachmentByDefault;
extern TIntSetting PrevVersionsDays;
extern TIntSetting PrevVersionsSteps; // 0 no limit by count
extern TBoolSetting StoreStatistics;
extern TBoolSetting AutoResizeColumns;
extern TBoolSetting UseOldIcon; // read once; removed at the next save
} // namespace Options

namespace Mail {
extern TIntSetting Threads; // message list view: 0 plain, else threaded
} // namespace Mail

namespace Security {
extern TBoolSetting ClearFilesHistory; // the recent-file list is not written
} // namespace Security

namespace Sync {
extern TBoolSetting FullLogs; // error reports are written to files
} // namespace Sync

} // namespace Settings

// Rows of [Update], [Files] and [Options].
void AddUpdateFilesOptionsRows(std::vector<TSettingRow>& rows);

// Whether the program shows its dark theme, asked when the grid colours are
// read (they follow the theme). The user interface installs it at start-up;
// until then the theme counts as light unless [Options] Theme is 1.
void SetDarkThemeHook(std::function<bool()> isDarkTheme);

// --- Row building, shared by the section files --------------------------------

namespace SettingsRows {

TSettingRow Row(const QString& section, const QString& key, TSettingEncoding encoding,
                TSettingVariable variable, unsigned flags = 0);
// Both rules in turn (either may be empty).
TSettingRule Chain(TSettingRule first, TSettingRule second);

// A row for a value that lives below the settings layer (core/utils keeps
// some values its helpers read): the row reads into a holder of its own
// and hands the result on; the save takes the value back first.
template <class THolder, class TValue>
TSettingRow BoundRow(const QString& section, const QString& key, TSettingEncoding encoding, TValue& value,
                     unsigned flags = 0) {
    // Rows are built once; the holders live as long as the catalogue.
    static std::deque<THolder> holders;
    THolder& holder = holders.emplace_back(value.Default());
    TSettingRow row = Row(section, key, encoding, &holder, flags);
    row.AfterRead = [&holder, &value](const TSettingRow&, TMemIniFile&) { value.Set(holder.Get()); };
    row.BeforeWrite = [&holder, &value](const TSettingRow&, TMemIniFile&) { holder.Set(value.Get()); };
    return row;
}

// Reads a floating-point text written with "." or "," as its separator
// (coordinates survive a change of the locale's number format).
bool ReadLenientFloat(const QString& text, double& value);

} // namespace SettingsRows
