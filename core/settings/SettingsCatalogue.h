#pragma once
// The keys of "Vexa.ini" as program-wide variables, one namespace per
// section, and the catalogue rows that load and save them. Each section
// group adds its rows through one function; SettingsCatalogue() calls them
// in load order.

#include "core/settings/Settings.h"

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
// Rows of [Mail].
void AddMailRows(std::vector<TSettingRow>& rows);
// Rows of [Security].
void AddSecurityRows(std::vector<TSettingRow>& rows);
// Rows of [Sync].
void AddSyncRows(std::vector<TSettingRow>& rows);
