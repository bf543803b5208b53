/*
 * Decides where the program keeps its settings, data, caches, logs and temporary files, and
 * publishes the paths as globals. SetBuildFlags comes first, since the flags it derives from the
 * executable choose the layout; ResolveFolders then feeds them with the real environment to
 * ComputeFolders, copies the result into the globals and creates most of the folders. ClearFolders
 * empties the paths again but leaves the flags alone.
 */
#include "core/settings/Folders.h"

#include "core/settings/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <unistd.h>

#ifndef VEXA_WEBSITE_URL
#define VEXA_WEBSITE_URL "https://www.vexaplanner.example/"
#endif

const QString ProgramTitle = QStringLiteral("Vexa Pro");
const QString ProgramVersion = QStringLiteral("26.7.1");
const QString DBFileExt = QStringLiteral(".vexa");
const QString DBFileFilter = QStringLiteral("*.vexa|*.vexa");
const QString WebsiteURL = QStringLiteral(VEXA_WEBSITE_URL);

TDateTime ExeFileDate;
quint16 ExeBuildNumber = 0;
bool Packaged = false;
bool LogsBesideProgram = false;
bool PortableMode = false;
bool PreRelease = false;

QString ProgramDir, SettingsDir, DataDir, TempDir, LogsDir, CacheDir;
QString IniFileName, GeoCacheFileName, WeatherFileName, DefaultOpenDir;
QString OlderIniFileName, OlderDataDir;

namespace {
// Folder paths here end in a slash, so that file names can be appended directly. An empty string
// becomes "/".
QString WithSlash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

// An XDG base folder: the variable when it holds an absolute path, else the
// default under HOME.
QString XdgBase(const TFolderInputs& in, const char* variable, const QString& underHome) {
    // A relative value counts as unset. cleanPath strips a trailing slash, hence WithSlash around
    // it: "/data//x/" becomes "/data/x/".
    const QString value = in.Env(variable);
    if (value.startsWith(u'/')) return WithSlash(QDir::cleanPath(value));
    QString home = in.Env("HOME");
    if (!home.startsWith(u'/')) home = QDir::homePath();
    return WithSlash(QDir::cleanPath(home + u'/' + underHome));
}
} // namespace

// Creates nothing and reads no path globals, so a caller can try any layout by filling in the
// inputs. Portable mode leaves both Older paths empty.
TFolders ComputeFolders(const TFolderInputs& in) {
    TFolders f;
    const QString program = WithSlash(in.ProgramDir);
    if (in.PortableMode) {
        f.SettingsDir = program;
        f.DataDir = program + QStringLiteral("Database/");
        f.TempDir = program + QStringLiteral("Temp/");
        f.CacheDir = f.SettingsDir;
        f.DefaultOpenDir = f.DataDir;
    } else {
        const QString data = XdgBase(in, "XDG_DATA_HOME", QStringLiteral(".local/share"));
        const QString config = XdgBase(in, "XDG_CONFIG_HOME", QStringLiteral(".config"));
        const QString cache = XdgBase(in, "XDG_CACHE_HOME", QStringLiteral(".cache"));
        const QString state = XdgBase(in, "XDG_STATE_HOME", QStringLiteral(".local/state"));
        QString name = QStringLiteral("Vexa Pro");
        // An existing data folder picks the name, and the first match wins. The same name then
        // serves settings, cache and logs, so these stay together even if only the data folder
        // exists. When "VexaPlanner" is chosen, OlderIniFileName and IniFileName are the same
        // file.
        for (const QString& candidate : {QStringLiteral("VexaPlanner Pro"), QStringLiteral("VexaPlanner")}) {
            if (in.FolderExists(data + candidate)) {
                name = candidate;
                break;
            }
        }
        f.DataDir = data + name + u'/';
        f.SettingsDir = config + name + u'/';
        f.CacheDir = cache + name + u'/';
        QString tmp = in.Env("TMPDIR");
        if (!tmp.startsWith(u'/')) tmp = QStringLiteral("/tmp");
        // The user id keeps users of a shared temporary folder apart: for id 1000 and no TMPDIR
        // this gives "/tmp/vexa-1000/".
        f.TempDir = WithSlash(QDir::cleanPath(tmp)) + QStringLiteral("vexa-%1/").arg(in.Uid);
        f.LogsDir = state + name + QStringLiteral("/Logs/");
        f.OlderIniFileName = config + QStringLiteral("VexaPlanner/Vexa.ini");
        f.OlderDataDir = data + QStringLiteral("VexaPlanner/");
    }
    // LogsBesideProgram overrides both layouts; with neither flag set, the path under the state
    // folder stands.
    if (in.LogsBesideProgram)
        f.LogsDir = program + QStringLiteral("Logs/");
    else if (in.PortableMode)
        f.LogsDir = f.SettingsDir + QStringLiteral("Logs/");
    f.IniFileName = f.SettingsDir + QStringLiteral("Vexa.ini");
    f.GeoCacheFileName = f.CacheDir + QStringLiteral("GeoCache.dat");
    f.WeatherFileName = f.CacheDir + QStringLiteral("Weather.dat");
    return f;
}

// The match is case-sensitive: "26.8 Beta" counts as a pre-release, "26.8 beta" and "26.7.1" do
// not.
bool IsPreReleaseVersion(const QString& version) {
    return version.contains(QStringLiteral("Beta")) || version.contains(QStringLiteral("RC"));
}

QString RunningProgramDir() {
    // On Linux this link leads to the running executable, whatever the current directory or the
    // way the program was started.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString target = exe.canonicalFilePath();
    return WithSlash(QFileInfo(target).absolutePath());
}

// The order matters: ProgramDir is needed for the portable check, and the build number for
// LogsBesideProgram.
void SetBuildFlags() {
    ProgramDir = RunningProgramDir();
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    ExeFileDate = TDateTime::FromQDateTime(QFileInfo(exe).lastModified());
    ExeBuildNumber = ReadExeBuildNumber(exe);
    Packaged = false; // no packaged form of the program here
    // Build number 0 marks a development build, which logs next to the program.
    LogsBesideProgram = !Packaged && ExeBuildNumber == 0;
    // A Vexa.ini beside the executable is what switches portable mode on.
    PortableMode = QFileInfo::exists(ProgramDir + QStringLiteral("Vexa.ini"));
    PreRelease = IsPreReleaseVersion(ProgramVersion);
}

namespace {
// The per-user temporary folder: ours when we own it and no one else may
// enter it, else a fresh private one.
QString PrivateTempFolder(const QString& wanted) {
    if (MakePrivateFolder(wanted)) return wanted;
    // cleanPath drops the trailing slash, so the suffix extends the folder's own name:
    // "/tmp/vexa-1000/" gives "/tmp/vexa-1000-XXXXXX". mkdtemp replaces the X's in this buffer and
    // creates the folder for its owner only.
    QByteArray pattern = QFile::encodeName(QDir::cleanPath(wanted) + QStringLiteral("-XXXXXX"));
    if (char* made = ::mkdtemp(pattern.data())) return WithSlash(QFile::decodeName(made));
    // Second try in the system's temporary folder, for when the parent of the wanted one cannot be
    // used.
    pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vexa-XXXXXX"));
    if (char* made = ::mkdtemp(pattern.data())) return WithSlash(QFile::decodeName(made));
    return wanted;
}
} // namespace

void ResolveFolders() {
    TFolderInputs in;
    // ProgramDir is filled in only for this computation; the global stays empty if it was empty.
    in.ProgramDir = ProgramDir.isEmpty() ? RunningProgramDir() : ProgramDir;
    in.PortableMode = PortableMode;
    in.LogsBesideProgram = LogsBesideProgram;
    in.Uid = ::getuid();
    in.Env = [](const char* name) { return qEnvironmentVariable(name); };
    in.FolderExists = [](const QString& path) { return QFileInfo(path).isDir(); };
    const TFolders f = ComputeFolders(in);
    SettingsDir = f.SettingsDir;
    DataDir = f.DataDir;
    TempDir = f.TempDir;
    LogsDir = f.LogsDir;
    CacheDir = f.CacheDir;
    IniFileName = f.IniFileName;
    GeoCacheFileName = f.GeoCacheFileName;
    WeatherFileName = f.WeatherFileName;
    DefaultOpenDir = f.DefaultOpenDir;
    OlderIniFileName = f.OlderIniFileName;
    OlderDataDir = f.OlderDataDir;
    // A folder that cannot be made is not reported here: the first write
    // into it fails in the part that writes.
    MakePrivateFolder(DataDir);
    // In portable mode settings and cache share the program's own folder, so only data and temp
    // are made. LogsDir is not created here in either mode.
    if (!PortableMode) {
        MakePrivateFolder(SettingsDir);
        MakePrivateFolder(CacheDir);
        // The final TempDir can differ from the computed one, so paths built on it must wait until
        // this has run.
        TempDir = PrivateTempFolder(TempDir);
    } else {
        MakePrivateFolder(TempDir);
    }
}

// With LogsDir empty, PruneLogFiles does nothing until ResolveFolders runs again.
void ClearFolders() {
    for (QString* s : {&ProgramDir, &SettingsDir, &DataDir, &TempDir, &LogsDir, &CacheDir, &IniFileName,
                       &GeoCacheFileName, &WeatherFileName, &DefaultOpenDir, &OlderIniFileName, &OlderDataDir})
        s->clear();
}
