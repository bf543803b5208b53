// The [AI] keys of "Vexa.ini" as read afresh and written one at a time, and
// the usage counters' once-a-day rule over a day store of the test's own.
#include "ai/host/AISettings.h"
#include "ai/host/AITelemetry.h"

#include "core/platform/VexaError.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/utils/IniFile.h"
#include "testing/TestSupport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Parses the text in memory, so a case of the tables below needs no file on disk and never touches
// the program's own settings.
TAISettings FromText(const QString& text) {
    TMemIniFile ini;
    ini.LoadFromText(text);
    return AIReadSettingsFrom(ini);
}

// The three switches follow different rules. Enabled is on for a whole number other than 0, so "2"
// is on, while "yes" and blanks fall back to off. RegisterProtocol falls back to on, so "no"
// leaves it on and "0" turns it off. WelcomeShown needs exactly 1 once the blanks are cut, so "2"
// and "true" both read as not shown.
TEST(AISettingsTest, readsEachKeyByItsRule) {
    struct TCase {
        const char* Text;
        bool Enabled;
        const char* Pipe;
        bool Register;
        bool Welcome;
    } cases[] = {
        {"", false, "vexa-mcp", true, false},
        {"[AI]\nEnabled=1\n", true, "vexa-mcp", true, false},
        {"[AI]\nEnabled=yes\n", false, "vexa-mcp", true, false},
        {"[AI]\nEnabled=2\n", true, "vexa-mcp", true, false},
        {"[AI]\nEnabled=  \n", false, "vexa-mcp", true, false},
        {"[AI]\nEnabled= 0 \nRegisterProtocol=0\n", false, "vexa-mcp", false, false},
        {"[AI]\nRegisterProtocol=no\n", false, "vexa-mcp", true, false},
        {"[AI]\nRegisterProtocol=-3\n", false, "vexa-mcp", true, false},
        {"[AI]\nPipeName=   \n", false, "vexa-mcp", true, false},
        {"[AI]\nPipeName= my pipe \n", false, "my pipe", true, false},
        {"[AI]\nWelcomeShown= 1 \n", false, "vexa-mcp", true, true},
        {"[AI]\nWelcomeShown=true\n", false, "vexa-mcp", true, false},
        {"[AI]\nWelcomeShown=2\n", false, "vexa-mcp", true, false},
        {"[Other]\nEnabled=1\n", false, "vexa-mcp", true, false},
    };
    for (const TCase& c : cases) {
        // The checks below are shared by all rows, so the ini text is what tells a reader which
        // row failed.
        SCOPED_TRACE(c.Text);
        const TAISettings s = FromText(QString::fromUtf8(c.Text));
        EXPECT_EQ(s.Enabled, c.Enabled);
        EXPECT_EQ(s.PipeName, QString::fromUtf8(c.Pipe));
        EXPECT_EQ(s.RegisterProtocol, c.Register);
        EXPECT_EQ(s.WelcomeShown, c.Welcome);
    }
    // Section and key names match in any letter case, and blanks around a value are dropped: "
    // 1.2.0 " is read as "1.2.0".
    const TAISettings s =
        FromText(QStringLiteral("[ai]\nconnectornoticeshown= 1.2.0 "
                                "\nConnectorNoticeReinstallShown=1.1\nStatsUsedDay= 2026-01-02 \n"));
    EXPECT_EQ(s.ConnectorNoticeShown, "1.2.0");
    EXPECT_EQ(s.ConnectorNoticeReinstallShown, "1.1");
    EXPECT_EQ(s.StatsUsedDay, "2026-01-02");
}

TEST(AISettingsTest, aMissingFileReadsEmptyAndAnUnreadableOneRaises) {
    vexatest::TempFolder dir;
    // Nothing has been written to the new folder yet, so this path names no file. The result is
    // the plain defaults, not an error.
    const TAISettings s = AIReadSettings(dir.File("Vexa.ini"));
    EXPECT_FALSE(s.Enabled);
    EXPECT_EQ(s.PipeName, "vexa-mcp");
    EXPECT_TRUE(s.RegisterProtocol);
    // A folder in the file's place cannot be read as a file.
    ASSERT_TRUE(QDir().mkpath(dir.File("Folder.ini")));
    EXPECT_THROW(AIReadSettings(dir.File("Folder.ini")), EOSError);
    // UTF-8 text with a byte-order mark and Windows line ends.
    QFile f(dir.File("Bom.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The mark stands directly before "[AI]". If it stayed part of that line the section would not
    // be found, and both keys would read as their defaults. The last line has no line end and must
    // count all the same. C3 A4 is one letter in UTF-8, which shows that the value is not read
    // byte by byte.
    f.write("\xEF\xBB\xBF[AI]\r\nPipeName=p\xC3\xA4\r\nEnabled=1");
    f.close();
    const TAISettings b = AIReadSettings(dir.File("Bom.ini"));
    EXPECT_EQ(b.PipeName, QString::fromUtf8("p\xC3\xA4"));
    EXPECT_TRUE(b.Enabled);
}

// Points the global IniFileName at a file in a temporary folder and puts the old name back
// afterwards. The settings are reset on both sides, so whether they count as loaded depends on the
// test alone.
class AISettingsWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        FSavedIni = IniFileName;
        IniFileName = FDir.File("Vexa.ini");
    }
    void TearDown() override {
        ResetSettingsForTesting();
        IniFileName = FSavedIni;
    }
    // The file has to be complete before LoadSettings reads it, hence the explicit close. A test
    // that skips this helper runs in the state before the load, where a write is refused.
    void Load(const QByteArray& text) {
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        LoadSettings();
    }
    vexatest::TempFolder FDir;
    QString FSavedIni;
    QStringList FLines;
    std::function<void(const QString&)> OnLog = [this](const QString& l) { FLines << l; };
};

TEST_F(AISettingsWriteTest, writesOneKeyAndReadsItBackAfresh) {
    // PipeName is there to show that writing other keys leaves it as it was.
    Load("[AI]\nPipeName=mine\n");
    EXPECT_TRUE(AIWriteSetting(QStringLiteral("Enabled"), AIBoolText(true), OnLog));
    EXPECT_TRUE(AIWriteSetting(QStringLiteral("StatsUsedDay"), QStringLiteral("2026-12-20"), OnLog));
    const TAISettings s = AIReadSettings();
    EXPECT_TRUE(s.Enabled);
    EXPECT_EQ(s.PipeName, "mine");
    EXPECT_EQ(s.StatsUsedDay, "2026-12-20");
    // A write that succeeds is silent; the log procedure is for failures.
    EXPECT_TRUE(FLines.isEmpty());
}

TEST_F(AISettingsWriteTest, aWriteBeforeTheLoadIsLoggedAndChangesNothing) {
    // Load was not called, so the write returns false, creates no file and logs one line naming
    // the key.
    EXPECT_FALSE(AIWriteSetting(QStringLiteral("WelcomeShown"), QStringLiteral("1"), OnLog));
    EXPECT_FALSE(QFile::exists(IniFileName));
    EXPECT_EQ(FLines, QStringList{"AI settings: [AI] WelcomeShown was not stored; Vexa.ini was not written"});
}

// A day store of the test's own; each call may be made to fail.
struct TFakeDays : IAITelemetryDays {
    QString Day;
    // In each of the three failures Day keeps its old value. The two that raise throw EOSError,
    // while a refused write reports itself by returning false, so the code under test has to
    // handle both ways.
    bool ReadRaises = false, WriteRaises = false, WriteRefused = false;
    int Writes = 0;
    QString UsedDay() override {
        if (ReadRaises) throw EOSError(5, QStringLiteral("read"));
        return Day;
    }
    bool SetUsedDay(const QString& D) override {
        ++Writes;
        if (WriteRaises) throw EOSError(5, QStringLiteral("write"));
        if (WriteRefused) return false;
        Day = D;
        return true;
    }
};

class AITelemetryTest : public ::testing::Test {
protected:
    // Shared with FTelemetry, so a test can set the stored day or switch a failure on while the
    // counters are already using the store.
    std::shared_ptr<TFakeDays> FDays = std::make_shared<TFakeDays>();
    QStringList FSent, FLines;
    bool FSendRaises = false;
    // Has to stay the last member. It takes FDays while it is being built, and its two procedures
    // use FSendRaises, FSent and FLines, which must exist before it and outlive it.
    TAITelemetry FTelemetry{[this](const QString& c, const QString& a, const QString& l) {
                                if (FSendRaises) throw std::runtime_error("no sink");
                                // Joins the three arguments into one string that is easy to
                                // compare; an empty third one leaves "AIAssistant/Welcome|".
                                FSent << c + u'/' + a + u'|' + l;
                            },
                            FDays, [this](const QString& l) { FLines << l; }};
};

TEST_F(AITelemetryTest, handsWelcomeAndSetUpAtOnce) {
    FTelemetry.Welcome();
    FTelemetry.SetUp();
    EXPECT_EQ(FSent, (QStringList{"AIAssistant/Welcome|", "AIAssistant/SetUp|"}));
    EXPECT_EQ(FLines, (QStringList{"AI statistics: AIAssistant/Welcome handed to the statistics of Vexa",
                                   "AI statistics: AIAssistant/SetUp handed to the statistics of Vexa"}));
}

TEST_F(AITelemetryTest, usedGoesOnceADayAndAgainAfterMidnight) {
    FTelemetry.Used(QDate(2026, 12, 20));
    FTelemetry.Used(QDate(2026, 12, 20)); // nothing, not even a line
    EXPECT_EQ(FSent, QStringList{"AIAssistant/Used|"});
    EXPECT_EQ(FDays->Day, "2026-12-20");
    EXPECT_EQ(FLines.size(), 1);
    FTelemetry.Used(QDate(2026, 12, 21));
    EXPECT_EQ(FSent.size(), 2);
    EXPECT_EQ(FDays->Day, "2026-12-21");
    // Years below 1000 keep four digits.
    FTelemetry.Used(QDate(999, 1, 2));
    EXPECT_EQ(FDays->Day, "0999-01-02");
}

TEST_F(AITelemetryTest, aDayThatWentInAnEarlierRunIsNotHandedAgain) {
    FDays->Day = QStringLiteral("2026-12-20");
    FTelemetry.Used(QDate(2026, 12, 20));
    EXPECT_TRUE(FSent.isEmpty());
    // Unlike a repeat within one run, which is silent, a day found in the store from before leaves
    // a line.
    EXPECT_EQ(FLines, QStringList{"AI statistics: AIAssistant/Used not handed over: it went today already"});
}

TEST_F(AITelemetryTest, aStoreThatFailsKeepsTheEventBack) {
    FDays->ReadRaises = true;
    FTelemetry.Used(QDate(2026, 12, 20));
    // The read comes before the write, so it has to work again before the write failure can be
    // reached. Each attempt also uses a new day, so none can be passed over as a repeat.
    FDays->ReadRaises = false;
    FDays->WriteRaises = true;
    FTelemetry.Used(QDate(2026, 12, 21));
    FDays->WriteRaises = false;
    FDays->WriteRefused = true;
    FTelemetry.Used(QDate(2026, 12, 22));
    EXPECT_TRUE(FSent.isEmpty());
    EXPECT_EQ(
        FLines,
        (QStringList{"AI statistics: AIAssistant/Used not handed over: Vexa.ini could not be read (EOSError)",
                     "AI statistics: AIAssistant/Used not handed over: Vexa.ini was not written (EOSError)",
                     "AI statistics: AIAssistant/Used not handed over: Vexa.ini was not written"}));
}

TEST_F(AITelemetryTest, aSendThatRaisesIsLoggedAndTheDayStaysStored) {
    FSendRaises = true;
    FTelemetry.Used(QDate(2026, 12, 20));
    // The day is stored before the event is sent. A send that fails therefore costs that day's
    // event, where the opposite order could count one day twice.
    EXPECT_EQ(FDays->Day, "2026-12-20");
    EXPECT_EQ(FLines, QStringList{"AI statistics: AIAssistant/Used failed (std::runtime_error)"});
    // A log procedure that raises is swallowed.
    TAITelemetry t([](const QString&, const QString&, const QString&) {}, FDays,
                   [](const QString&) { throw std::runtime_error("log"); });
    // Welcome logs a line after handing the event over, so this call does reach the procedure that
    // throws.
    EXPECT_NO_THROW(t.Welcome());
}

} // namespace
