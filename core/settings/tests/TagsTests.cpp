// The program-wide tag lists and their change flags, the computer's name,
// and start at logon through the user's autostart entry.

#include "core/settings/Autostart.h"
#include "core/settings/Tags.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using vexatest::S;

namespace {

class TagListsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearTagLists(); }
    void TearDown() override { ClearTagLists(); }
};

TEST_F(TagListsTest, aTagNameHoldingAnEqualsSignKeepsItsWholeName) {
    TagColors.SetValue(QStringLiteral("a=b"), QStringLiteral("255"));
    TagColors.SetValue(QStringLiteral("a"), QStringLiteral("16711680"));
    EXPECT_EQ(TagColors.Names(), QStringList({QStringLiteral("a=b"), QStringLiteral("a")}));
    EXPECT_EQ(S(TagColors.Value(QStringLiteral("a=b"))), "255");
    EXPECT_EQ(S(TagColors.Value(QStringLiteral("a"))), "16711680");
    // Names are compared without case.
    EXPECT_EQ(S(TagColors.Value(QStringLiteral("A=B"))), "255");

    const QStringList lines = TagColors.Lines();
    EXPECT_EQ(lines.first(), QStringLiteral("a=b") + QChar(0x01) + QStringLiteral("255"));
    TNameValueList copy;
    copy.Assign(lines);
    EXPECT_EQ(copy.Entries(), TagColors.Entries());

    TagColors.SetValue(QStringLiteral("a=b"), QString()); // an empty value removes the tag
    EXPECT_FALSE(TagColors.Contains(QStringLiteral("a=b")));
    EXPECT_EQ(TagColors.Count(), 1);
}

TEST_F(TagListsTest, onlyRealChangesSetTheChangedFlagOfTheirOwnList) {
    struct Step {
        const char* what;
        std::function<void()> change;
        bool changed;
    };
    const QStringList two = {QStringLiteral("work") + QChar(0x01) + QStringLiteral("8261"),
                             QStringLiteral("home") + QChar(0x01) + QStringLiteral("8262")};
    const std::vector<Step> steps = {
        {"new shortcut", [] { TagShortcuts.SetValue(QStringLiteral("work"), QStringLiteral("8261")); }, true},
        {"the same again", [] { TagShortcuts.SetValue(QStringLiteral("work"), QStringLiteral("8261")); },
         false},
        {"another shortcut", [] { TagShortcuts.SetValue(QStringLiteral("work"), QStringLiteral("8262")); },
         true},
        {"removing a missing tag", [] { TagShortcuts.Remove(QStringLiteral("none")); }, false},
        {"clearing the missing tag's value", [] { TagShortcuts.SetValue(QStringLiteral("none"), QString()); },
         false},
        {"assigning a list", [&] { TagShortcuts.Assign(two); }, true},
        {"assigning the same list", [&] { TagShortcuts.Assign(two); }, false},
        {"removing a tag", [] { TagShortcuts.Remove(QStringLiteral("HOME")); }, true},
        {"clearing", [] { TagShortcuts.Clear(); }, true},
        {"clearing an empty list", [] { TagShortcuts.Clear(); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        TagShortcutsChanged = false;
        step.change();
        EXPECT_EQ(TagShortcutsChanged.load(), step.changed);
        EXPECT_FALSE(TagColorsChanged.load());
    }
    TagColors.SetValue(QStringLiteral("work"), QStringLiteral("255"));
    EXPECT_TRUE(TagColorsChanged.load());

    ClearTagLists();
    EXPECT_FALSE(TagColorsChanged.load());
    EXPECT_FALSE(TagShortcutsChanged.load());
    EXPECT_EQ(TagColors.Count(), 0);
}

TEST_F(TagListsTest, tagNamesStaySortedWithoutDuplicatesOfAnyCase) {
    for (const char* name : {"beta", "Alpha", "alpha", "Gamma", "BETA"})
        TagNames.Add(QString::fromUtf8(name));
    EXPECT_EQ(TagNames.Items(),
              QStringList({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Gamma")}));
    EXPECT_EQ(TagNames.IndexOf(QStringLiteral("GAMMA")), 2);
    EXPECT_EQ(TagNames.Add(QStringLiteral("gamma")), 2);
    EXPECT_TRUE(TagNames.Remove(QStringLiteral("ALPHA")));
    EXPECT_FALSE(TagNames.Contains(QStringLiteral("alpha")));

    // The database keeps the names as comma text.
    TagNames.SetCommaText(QStringLiteral("b,a,\"x y\",A,,"));
    EXPECT_EQ(TagNames.Items(),
              QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("x y")}));
    EXPECT_EQ(S(TagNames.CommaText()), "a,b,\"x y\"");
}

TEST(ComputerNameTest, theHostNameIsCutAtItsFirstDotAndTo15Characters) {
    struct Case {
        const char* host;
        const char* name;
    };
    const Case cases[] = {
        {"desk.example.com", "desk"},
        {"averyveryverylonghostname", "averyveryverylo"},
        {"", ""},
        {"sixteen-chars-xx.lan", "sixteen-chars-x"},
        {".local", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(ComputerNameFromHostName(QString::fromUtf8(c.host))), c.name) << c.host;
    const QString own = GetComputerNameText();
    EXPECT_LE(own.size(), 15);
    EXPECT_FALSE(own.contains(u'.'));
}

// --- Start at logon ------------------------------------------------------------------

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        FHadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        FOldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Root.File(QStringLiteral("config")).toUtf8());
    }
    void TearDown() override {
        if (FHadConfig)
            qputenv("XDG_CONFIG_HOME", FOldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    QString Entry() const { return Root.File(QStringLiteral("config/autostart/VexaPlanner.desktop")); }
    QByteArray EntryBytes() const {
        QFile f(Entry());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    vexatest::TempFolder Root;
    bool FHadConfig = false;
    QByteArray FOldConfig;
};

TEST_F(AutostartTest, enablingWritesTheEntryAndDisablingDeletesIt) {
    EXPECT_EQ(AutostartEntryFileName(), Entry());
    EXPECT_FALSE(StartupTaskEnabled());
    EXPECT_TRUE(StartupTaskChangeable());
    // Disabling what is off changes nothing.
    EXPECT_TRUE(SetStartupTaskEnabled(false));
    EXPECT_FALSE(QFileInfo::exists(Entry()));

    ASSERT_TRUE(SetStartupTaskEnabled(true));
    EXPECT_TRUE(StartupTaskEnabled());
    EXPECT_TRUE(StartupTaskChangeable());
    const QString text = QString::fromUtf8(EntryBytes());
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.value(0), QStringLiteral("[Desktop Entry]"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Type=Application"))) << S(text);
    EXPECT_TRUE(lines.contains(QStringLiteral("Name=Vexa Pro"))) << S(text);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Exec=") + AutostartExecValue(QCoreApplication::applicationFilePath())))
        << S(text);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(QFileInfo(Entry()).absolutePath()).entryList(QDir::Files).size(), 1);

    ASSERT_TRUE(SetStartupTaskEnabled(false));
    EXPECT_FALSE(QFileInfo::exists(Entry()));
    EXPECT_FALSE(StartupTaskEnabled());
}

TEST_F(AutostartTest, anEntryTheUserSwitchedOffIsNeitherOnNorChangeable) {
    const char* const entries[] = {
        "[Desktop Entry]\nType=Application\nName=Vexa Pro\nExec=\"/opt/vexa/VexaPro\" "
        "/autorun\nHidden=true\n",
        "[Desktop Entry]\nType=Application\nName=Vexa Pro\nExec=\"/opt/vexa/VexaPro\" /autorun\n"
        "X-GNOME-Autostart-enabled=false\n",
    };
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        QDir().mkpath(QFileInfo(Entry()).absolutePath());
        {
            QFile f(Entry());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(entry);
        }
        EXPECT_FALSE(StartupTaskEnabled());
        EXPECT_FALSE(StartupTaskChangeable());
        EXPECT_FALSE(SetStartupTaskEnabled(true));
        EXPECT_TRUE(SetStartupTaskEnabled(false));
        // The user's choice stays as it was.
        EXPECT_EQ(EntryBytes(), QByteArray(entry));
    }
}

TEST(AutostartExecTest, theProgramPathIsQuotedByTheDesktopEntryRules) {
    struct Case {
        const char* program;
        const char* exec; // as written in the file
    };
    const Case cases[] = {
        {"/opt/vexa/VexaPro", R"("/opt/vexa/VexaPro" /autorun)"},
        {"/home/ann/Vexa Pro/VexaPro", R"("/home/ann/Vexa Pro/VexaPro" /autorun)"},
        // Inside quotes ", `, $ and \ take a backslash, and each backslash is
        // doubled again by the file's string escapes.
        {R"(/x/$HOME"q`)", R"("/x/\\$HOME\\"q\\`" /autorun)"},
        {R"(/x/a\b)", R"("/x/a\\\\b" /autorun)"},
        {"/x/100%/VexaPro", R"("/x/100%%/VexaPro" /autorun)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(AutostartExecValue(QString::fromUtf8(c.program))), c.exec) << c.program;
}

} // namespace
