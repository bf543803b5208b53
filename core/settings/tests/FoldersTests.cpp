/*
 * Checks how the program chooses its folders, tells a pre-release version and reads a build number
 * out of a file. The mode table works on injected inputs: Compute turns each row into a made-up
 * environment and a made-up set of existing folders, so the expected paths depend on neither the
 * real home folder nor the disk. The last test goes through real environment variables and the
 * global folder settings instead, looks at what ResolveFolders leaves on disk, and unsets its
 * variables and clears the folders at its end.
 */
#include "core/settings/Folders.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// One row of the mode table. Rows are filled in by position, so a new field needs a value at the
// same place in each row, and two neighbouring expected strings can be swapped without a compile
// error.
struct FolderCase {
    const char* Name;
    bool Portable;
    bool LogsBeside;
    QStringList ExistingDataFolders; // under XDG_DATA_HOME
    QHash<QString, QString> Env;     // beyond HOME=/home/ann
    // expected
    QString SettingsDir, DataDir, TempDir, LogsDir, IniFileName, GeoCache, DefaultOpenDir, OlderIni;
};

TFolders Compute(const FolderCase& c) {
    TFolderInputs in;
    in.ProgramDir = QStringLiteral("/opt/vexa");
    in.PortableMode = c.Portable;
    in.LogsBesideProgram = c.LogsBeside;
    in.Uid = 1000;
    QHash<QString, QString> env = c.Env;
    // Inserted after the row's own variables, so it would replace a HOME given there.
    env.insert(QStringLiteral("HOME"), QStringLiteral("/home/ann"));
    // A name that is not in the map gives an empty string, so an unset variable and an empty one
    // look the same to ComputeFolders.
    in.Env = [env](const char* name) { return env.value(QString::fromLatin1(name)); };
    const QSet<QString> existing(c.ExistingDataFolders.begin(), c.ExistingDataFolders.end());
    // The match is on the exact text. With XDG_DATA_HOME=/xd/ only "/xd/VexaPlanner" exists, so a
    // probe with a doubled or a trailing slash would miss it and the expected names would not come
    // out.
    in.FolderExists = [existing](const QString& path) { return existing.contains(path); };
    return ComputeFolders(in);
}

TEST(Folders, followTheModeTable) {
    const QString share = QStringLiteral("/home/ann/.local/share/");
    // Portable rows keep everything under the program folder and have no older settings file. In
    // the others the data folder that exists decides the name used for settings, cache and logs
    // too: VexaPlanner Pro first, then VexaPlanner, and Vexa Pro when there is neither. In the
    // last row the relative XDG_CACHE_HOME gives way to /home/ann/.cache, while TMPDIR=/var/tmp/
    // leads to /var/tmp/vexa-1000/.
    const FolderCase cases[] = {
        {"portable with an empty settings file", true, false, {}, {},
         "/opt/vexa/", "/opt/vexa/Database/", "/opt/vexa/Temp/", "/opt/vexa/Logs/", "/opt/vexa/Vexa.ini",
         "/opt/vexa/GeoCache.dat", "/opt/vexa/Database/", ""},
        {"portable development build", true, true, {}, {},
         "/opt/vexa/", "/opt/vexa/Database/", "/opt/vexa/Temp/", "/opt/vexa/Logs/", "/opt/vexa/Vexa.ini",
         "/opt/vexa/GeoCache.dat", "/opt/vexa/Database/", ""},
        {"per-user with both folders", false, false, {share + "VexaPlanner Pro", share + "VexaPlanner"}, {},
         "/home/ann/.config/VexaPlanner Pro/", share + "VexaPlanner Pro/", "/tmp/vexa-1000/",
         "/home/ann/.local/state/VexaPlanner Pro/Logs/", "/home/ann/.config/VexaPlanner Pro/Vexa.ini",
         "/home/ann/.cache/VexaPlanner Pro/GeoCache.dat", "", "/home/ann/.config/VexaPlanner/Vexa.ini"},
        {"per-user with the older folder only", false, false, {share + "VexaPlanner"}, {},
         "/home/ann/.config/VexaPlanner/", share + "VexaPlanner/", "/tmp/vexa-1000/",
         "/home/ann/.local/state/VexaPlanner/Logs/", "/home/ann/.config/VexaPlanner/Vexa.ini",
         "/home/ann/.cache/VexaPlanner/GeoCache.dat", "", "/home/ann/.config/VexaPlanner/Vexa.ini"},
        {"per-user with none", false, false, {}, {},
         "/home/ann/.config/Vexa Pro/", share + "Vexa Pro/", "/tmp/vexa-1000/", "/home/ann/.local/state/Vexa Pro/Logs/",
         "/home/ann/.config/Vexa Pro/Vexa.ini", "/home/ann/.cache/Vexa Pro/GeoCache.dat", "",
         "/home/ann/.config/VexaPlanner/Vexa.ini"},
        {"per-user development build logs beside the program", false, true, {}, {},
         "/home/ann/.config/Vexa Pro/", share + "Vexa Pro/", "/tmp/vexa-1000/", "/opt/vexa/Logs/",
         "/home/ann/.config/Vexa Pro/Vexa.ini", "/home/ann/.cache/Vexa Pro/GeoCache.dat", "",
         "/home/ann/.config/VexaPlanner/Vexa.ini"},
        {"environment honoured, relative values ignored", false, false, {"/xd/VexaPlanner"},
         {{"XDG_DATA_HOME", "/xd/"}, {"XDG_CONFIG_HOME", "/xc"}, {"XDG_CACHE_HOME", "relative/cache"},
          {"XDG_STATE_HOME", "/xs"}, {"TMPDIR", "/var/tmp/"}},
         "/xc/VexaPlanner/", "/xd/VexaPlanner/", "/var/tmp/vexa-1000/", "/xs/VexaPlanner/Logs/",
         "/xc/VexaPlanner/Vexa.ini", "/home/ann/.cache/VexaPlanner/GeoCache.dat", "", "/xc/VexaPlanner/Vexa.ini"},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TFolders f = Compute(c);
        EXPECT_EQ(f.SettingsDir, c.SettingsDir);
        EXPECT_EQ(f.DataDir, c.DataDir);
        EXPECT_EQ(f.TempDir, c.TempDir);
        EXPECT_EQ(f.LogsDir, c.LogsDir);
        EXPECT_EQ(f.IniFileName, c.IniFileName);
        EXPECT_EQ(f.GeoCacheFileName, c.GeoCache);
        // The weather file has no column of its own; it must lie beside the geo cache, so
        // /opt/vexa/GeoCache.dat gives /opt/vexa/Weather.dat. The copy is needed because replace()
        // changes the string in place and the row is const.
        EXPECT_EQ(f.WeatherFileName, QString(c.GeoCache).replace(QStringLiteral("GeoCache"), QStringLiteral("Weather")));
        EXPECT_EQ(f.DefaultOpenDir, c.DefaultOpenDir);
        EXPECT_EQ(f.OlderIniFileName, c.OlderIni);
    }
}

TEST(Folders, preReleaseOnlyForBetaAndReleaseCandidates) {
    // The match is case-sensitive: "26.8 Beta 2" counts and "26.8 beta 2" does not.
    const std::pair<const char*, bool> cases[] = {
        {"26.7.1", false}, {"26.8 Beta 2", true}, {"27.0 RC1", true}, {"26.8 beta 2", false}, {"27.0 rc1", false}};
    for (const auto& [version, expected] : cases) EXPECT_EQ(IsPreReleaseVersion(QString::fromLatin1(version)), expected) << version;
}

TEST(Folders, buildNumberIsReadFromTheMarkerInTheFile) {
    vexatest::TempFolder dir;
    // The path is returned as the local QFile is destroyed, which flushes and closes it, so the
    // bytes are on file before the caller reads them.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.File(name);
    };
    // Markers are put together at run time so that this program's own file
    // holds no marker but the build's.
    const QByteArray marker = QByteArray("VEXA-BUILD-") + "NUMBER=";
    // The marker has 18 bytes and "4321;" has 5, so 23 bytes replace 23 and the size stays 3 MiB.
    // Six of them, "VEXA-B", lie before the 1 MiB boundary and 17 after it; a reader that searched
    // each chunk by itself would find nothing and return 0.
    QByteArray big(3 << 20, 'x');
    // The marker straddles the first 1 MiB chunk's end.
    big.replace((1 << 20) - 6, 23, marker + "4321;");
    EXPECT_EQ(ReadExeBuildNumber(write(QStringLiteral("big"), big)), 4321);
    EXPECT_EQ(ReadExeBuildNumber(write(QStringLiteral("none"), QByteArray(5000, 'y'))), 0);
    // A marker whose number is not accepted must not end the search: the first one is passed over
    // and the second gives 7.
    EXPECT_EQ(ReadExeBuildNumber(write(QStringLiteral("bad"), marker + "99999999;" + marker + "7;")), 7);
    EXPECT_EQ(ReadExeBuildNumber(dir.File(QStringLiteral("missing"))), 0);
    // This test program carries the marker of a development build.
    EXPECT_EQ(ReadExeBuildNumber(QStringLiteral("/proc/self/exe")), 0);
}

TEST(Folders, resolvedFoldersArePrivateAndTheSharedTempFolderIsCheckedForItsOwner) {
    vexatest::TempFolder root;
    // All the base folders point into the test's own folder, and must do so before ResolveFolders
    // runs, or it would work on the real user's folders.
    qputenv("XDG_DATA_HOME", root.File(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.File(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", root.File(QStringLiteral("cache")).toUtf8());
    qputenv("XDG_STATE_HOME", root.File(QStringLiteral("state")).toUtf8());
    qputenv("TMPDIR", root.Path().toUtf8());
    // Someone put a link where our temporary folder belongs.
    ASSERT_TRUE(QFile::link(root.File(QStringLiteral("elsewhere")), root.File(QStringLiteral("vexa-%1").arg(::getuid()))));
    PortableMode = false;
    LogsBesideProgram = false;
    ProgramDir = root.Path() + u'/';
    ResolveFolders();
    // None of the known data folders exists under the fresh root, so the name is the one from the
    // table's "per-user with none" row.
    EXPECT_EQ(DataDir, root.File(QStringLiteral("data/Vexa Pro/")));
    EXPECT_TRUE(QFileInfo(DataDir).isDir());
    // Mode 0700 passes this mask, while 0755 fails on all three bits.
    EXPECT_EQ(QFileInfo(DataDir).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther), 0);
    // The dash after the uid matters: the plain name is taken by the link, so the folder must have
    // got a longer name of its own.
    EXPECT_TRUE(TempDir.startsWith(root.File(QStringLiteral("vexa-%1-").arg(::getuid())))) << TempDir.toStdString();
    EXPECT_TRUE(QFileInfo(TempDir).isDir());
    // The link's target did not exist beforehand. Had the link been followed when the folder was
    // made, the target would be there now.
    EXPECT_FALSE(QFileInfo::exists(root.File(QStringLiteral("elsewhere"))));
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR"}) qunsetenv(v);
    ClearFolders();
}

} // namespace
