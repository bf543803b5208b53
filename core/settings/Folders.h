#pragma once
// The program's identity, its build and mode flags, and the folders it keeps
// its files in. Decided once at start-up (ParamsInitialization), read-only
// afterwards except DefaultOpenDir, which the settings load may change.
// Every folder value ends with "/".

#include "core/utils/DateTime.h"

#include <QString>
#include <functional>

// Identity, fixed by the build.
extern const QString ProgramTitle;   // "Vexa Pro"
extern const QString ProgramVersion; // "26.7.1"
extern const QString DBFileExt;      // ".vexa"
extern const QString DBFileFilter;   // "*.vexa|*.vexa"
extern const QString WebsiteURL;     // ends with "/"

// Build and mode flags.
extern TDateTime ExeFileDate;
extern quint16 ExeBuildNumber;
extern bool Packaged;
extern bool LogsBesideProgram;
extern bool PortableMode;
extern bool PreRelease;

// Folders and files.
extern QString ProgramDir;
extern QString SettingsDir;
extern QString DataDir;
extern QString TempDir;
extern QString LogsDir;
extern QString CacheDir;
extern QString IniFileName;
extern QString GeoCacheFileName;
extern QString WeatherFileName;
extern QString DefaultOpenDir;
// The settings file of an older per-user installation and the folder a bare
// database name taken over with it lies in (empty in portable mode).
extern QString OlderIniFileName;
extern QString OlderDataDir;

// What the folder rule depends on. Env answers an environment variable
// (empty when unset); FolderExists tests a folder.
struct TFolderInputs {
    QString ProgramDir; // ends with "/"
    bool PortableMode = false;
    bool LogsBesideProgram = false;
    unsigned Uid = 0;
    std::function<QString(const char*)> Env;
    std::function<bool(const QString&)> FolderExists;
};

struct TFolders {
    QString SettingsDir, DataDir, TempDir, LogsDir, CacheDir;
    QString IniFileName, GeoCacheFileName, WeatherFileName, DefaultOpenDir;
    QString OlderIniFileName, OlderDataDir;
};

// The folder rule as a pure function of its inputs (no folder is created).
TFolders ComputeFolders(const TFolderInputs& in);

// True when a version text contains "Beta" or "RC" (case-sensitive).
bool IsPreReleaseVersion(const QString& version);

// The build number embedded in a program file by the build; 0 when the file
// carries none or cannot be read.
quint16 ReadExeBuildNumber(const QString& fileName);

// The canonical folder of the running program file, with "/".
QString RunningProgramDir();

// Sets the flags in start-up order (ExeFileDate ... PreRelease) from the
// running program file.
void SetBuildFlags();
// Sets every folder value from the flags and the process environment, and
// creates DataDir and TempDir (parents too, 0700). TempDir in per-user mode
// is "vexa-<uid>" in the system temporary folder when this user owns it,
// else a fresh private folder.
void ResolveFolders();
// Clears the program-wide strings (finalisation).
void ClearFolders();
