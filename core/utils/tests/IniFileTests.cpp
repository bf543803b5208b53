// The in-memory INI file: the text rules for files edited by hand, name
// lookup without regard to case, and the atomic, private save.

#include "core/platform/VexaError.h"
#include "core/utils/IniFile.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives empty bytes when the file cannot be opened, so a missing file looks like an empty one;
// compare the result with contents that are not empty.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Loads through the same text parser that the tests are about, so no file is needed.
TMemIniFile FromText(const QString& text) {
    TMemIniFile ini;
    ini.LoadFromText(text);
    return ini;
}

} // namespace

TEST(IniFileText, readsLfAndCrLfAlikeAndTrimsBlanksAroundTheEqualsSign) {
    // The two texts differ in line ends, in the blanks around the equals sign and in the indent of
    // a key, yet must give the same keys and values in the same order.
    for (const char* text :
         {"[A]\nKey = some value \nOther=1\n", "[A]\r\nKey= some value\r\n  Other =1\r\n"}) {
        SCOPED_TRACE(text);
        const TMemIniFile ini = FromText(QString::fromLatin1(text));
        EXPECT_EQ(ini.ReadString("A", "Key"), "some value");
        EXPECT_EQ(ini.ReadString("A", "Other"), "1");
        EXPECT_EQ(ini.ReadSection("A"), QStringList({"Key", "Other"}));
    }
}

TEST(IniFileText, writesEveryLineWithCrLfAndKeepsCommentsAndOddLinesInPlace) {
    const TMemIniFile ini = FromText("; top note\n[A]\n# about x\nx=1\nno equals sign here\ny=2\n");
    // Text() closes a section with an empty line, even though the input had none. Lines before the
    // first section and lines that are no key keep their place.
    EXPECT_EQ(ini.Text(), "; top note\r\n[A]\r\n# about x\r\nx=1\r\nno equals sign here\r\ny=2\r\n\r\n");
    EXPECT_FALSE(ini.ValueExists("A", "# about x"));
    EXPECT_EQ(ini.ReadSection("A"), QStringList({"x", "y"}));
}

TEST(IniFileText, mergesARepeatedSectionIntoTheFirstAndTheFirstKeyWins) {
    // [a] matches [A], so its keys go into the first section: x=2 is dropped because x exists, as
    // x=dup was before, and y=4 is added at the end.
    const TMemIniFile ini = FromText("[A]\nx=1\nx=dup\n[B]\nz=3\n[a]\nx=2\ny=4\n");
    EXPECT_EQ(ini.ReadSections(), QStringList({"A", "B"}));
    EXPECT_EQ(ini.ReadString("A", "x"), "1");
    EXPECT_EQ(ini.ReadSectionValues("A"), QStringList({"x=1", "y=4"}));
    // The dropped duplicates are gone from the text as well, so loading and saving such a file
    // rewrites it in merged form.
    EXPECT_EQ(ini.Text(), "[A]\r\nx=1\r\ny=4\r\n\r\n[B]\r\nz=3\r\n\r\n");
}

TEST(IniFileText, namesAreComparedWithoutRegardToCaseAndKeepTheirSpelling) {
    TMemIniFile ini = FromText("[Options]\nTheme=1\n");
    EXPECT_TRUE(ini.SectionExists("OPTIONS"));
    EXPECT_EQ(ini.ReadString("options", "THEME"), "1");
    // Writing under another spelling changes the existing key instead of adding a second one, and
    // the names keep the spelling they were first read with.
    ini.WriteString("OPTIONS", "theme", "0");
    EXPECT_EQ(ini.Text(), "[Options]\r\nTheme=0\r\n\r\n");
    ini.DeleteKey("options", "THEME");
    EXPECT_FALSE(ini.ValueExists("Options", "Theme"));
    ini.EraseSection("oPtIoNs");
    EXPECT_FALSE(ini.SectionExists("Options"));
    EXPECT_EQ(ini.ReadString("Options", "Theme", "dflt"), "dflt");
}

TEST(IniFileText, aValueWithLineBreaksStaysOnItsLine) {
    TMemIniFile ini;
    // Written out as it is, this value would start a section [Files] when read back and so plant a
    // key there.
    ini.WriteString("Options", "Name", "a\n[Files]\r\nOpenFile=x");
    const TMemIniFile back = FromText(ini.Text());
    EXPECT_EQ(back.ReadSections(), QStringList({"Options"}));
    // A blank replaces each CR and each LF, so the lone LF gives one blank and the CRLF two. The
    // value may hold an equals sign, since the line is split at the first one.
    EXPECT_EQ(back.ReadString("Options", "Name"), "a [Files]  OpenFile=x");
}

TEST(IniFileFile, decodesByTheByteOrderMarkAndInvalidUtf8AsReplacementCharacters) {
    vexatest::TempFolder dir;
    const QString path = dir.File("x.ini");
    struct TCase {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const QString umlaut = QString::fromUtf8("\xC3\xA4");
    // The UTF-16 bytes carry their length of 16, two for the mark and two for each of seven
    // characters, because a plain literal would end at the first zero byte. The literals with a
    // "b" are split because b is a hex digit and would be read as part of the escape before it.
    const TCase cases[] = {
        {"utf8 bom", QByteArray("\xEF\xBB\xBF[A]\nk=\xC3\xA4"), umlaut},
        {"utf8 plain", QByteArray("[A]\nk=\xC3\xA4"), umlaut},
        {"utf16le bom", QByteArray("\xFF\xFE[\0A\0]\0\n\0k\0=\0\xE4\0", 16), umlaut},
        {"invalid utf8",
         QByteArray("[A]\nk=a\xFF"
                    "b"),
         QString::fromUtf8("a\xEF\xBF\xBD"
                           "b")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Opening for writing cuts the file, so nothing of the case before is left in it.
        WriteBytes(path, c.bytes);
        TMemIniFile ini;
        EXPECT_TRUE(ini.LoadFromFile(path));
        EXPECT_EQ(ini.ReadString("A", "k"), c.expected);
    }
}

TEST(IniFileFile, aMissingFileGivesAnEmptyObjectAndFalse) {
    vexatest::TempFolder dir;
    // The object starts with a section so that the test can tell a cleared object from one that a
    // failed load left alone.
    TMemIniFile ini = FromText("[A]\nk=1\n");
    EXPECT_FALSE(ini.LoadFromFile(dir.File("none.ini")));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_FALSE(ini.LoadFromFile(dir.Path()));
}

TEST(IniFileFile, savesUtf8WithByteOrderMarkReadableByTheUserAlone) {
    vexatest::TempFolder dir;
    const QString path = dir.File("x.ini");
    WriteBytes(path, "old");
    // The old file can be read by others; the save must set its own mode and not carry this one
    // over.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    TMemIniFile ini;
    ini.WriteString("A", "k", QString::fromUtf8("\xC3\xA4"));
    ini.SaveToFile(path);
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBF[A]\r\nk=\xC3\xA4\r\n\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds and leaves the permissions, which
    // must be exactly 0600.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files), QStringList({"x.ini"})); // no temporary left
}

TEST(IniFileFile, savingThroughASymbolicLinkRewritesTheTargetAndKeepsTheLink) {
    vexatest::TempFolder dir;
    QDir().mkpath(dir.File("real"));
    const QString target = dir.File("real/x.ini");
    const QString link = dir.File("x.ini");
    WriteBytes(target, "[A]\nk=old\n");
    // The link target is relative, so it is resolved from the link's own folder and not from the
    // working directory of the test.
    ASSERT_TRUE(QFile::link("real/x.ini", link));
    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(link));
    ini.WriteString("A", "k", "new");
    ini.SaveToFile(link);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    TMemIniFile back;
    // Reads the target directly: had the save replaced the link with a new file, the target would
    // still hold "old".
    ASSERT_TRUE(back.LoadFromFile(target));
    EXPECT_EQ(back.ReadString("A", "k"), "new");
}

TEST(IniFileFile, aFailedSaveRaisesWithTheFileName) {
    vexatest::TempFolder dir;
    const QString folder = dir.File("Vexa.ini");
    // A folder under the file's name makes the save fail, since a file cannot take its place.
    QDir().mkpath(folder);
    TMemIniFile ini = FromText("[A]\nk=1\n");
    try {
        ini.SaveToFile(folder);
        FAIL() << "no error raised";
    } catch (const EOSError& e) {
        EXPECT_TRUE(e.Message().contains(folder)) << e.what();
    }
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
