// The whole set-up as a user makes it, ending on a real socket: the wizard
// for ChatGPT under a temporary home writes the Codex settings file, a
// client with the login and password of that file reaches the AI host's
// listener and is told its preset; after a new password in the settings
// window the old one is refused and the file holds the new one.
#include "ai/host/tests/AIWindowTestSupport.h"
#include "ai/host/AIHost.h"
#include "ai/host/AIHostLog.h"
#include "ai/host/ChatGPTSettings.h"
#include "ai/host/windows/AIUserSettingsFrm.h"
#include "ai/host/windows/AIWizardFrm.h"

#include "ai/server/AIProtocol.h"
#include "ai/server/tests/AIPipeTestSupport.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/Languages.h"
#include "core/settings/RuntimeFolder.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/DialogAnswerer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>

using namespace vexatest;
using aipipetest::TPipeClient;

namespace {

// Waits for one reply line while keeping this thread's event loop turning, so that whatever the
// host posts to this thread can run between the short 20 ms reads; one long blocking read would
// hold that work up. It gives up after 20 seconds. A timeout and a line that is not JSON both come
// back as an empty object.
QJsonObject ReadPumping(TPipeClient& Client) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QByteArray line = Client.ReadLine(20);
        if (!line.isEmpty()) return QJsonDocument::fromJson(line).object();
    }
    return {};
}

// Turns a reply into one comparable word: "ok", the refusal code, or "no answer" for an empty
// object, so a timeout shows up as a readable mismatch instead of a crash.
QString CodeOf(const QJsonObject& Answer) {
    if (Answer.value("ok").toBool()) return QStringLiteral("ok");
    return Answer.value("code").toString(QStringLiteral("no answer"));
}

class AISetupNetTest : public SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ASSERT_TRUE(aihosttest::UseEnglishTexts());
        ResetSettingsForTesting();
        // The globals are saved before they are overwritten, because TearDown puts back exactly
        // these values.
        FSavedIni = IniFileName;
        FSavedLogs = LogsDir;
        IniFileName = FDir.File(QStringLiteral("Vexa.ini"));
        LogsDir = FDir.File(QStringLiteral("logs/"));
        Settings::Sync::FullLogs.Set(true);
        // The file must exist before LoadSettings runs: the listener's name comes from it, and
        // Session connects to the same name "setup-net".
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[AI]\nPipeName=setup-net\n");
        f.close();
        LoadSettings();
        // With HOME inside a temporary folder the wizard writes its Codex file there and leaves
        // the settings of whoever runs the tests alone.
        FOldHome = qgetenv("HOME");
        qputenv("HOME", FHome.Path().toLocal8Bit());
        // These static hooks capture the fixture, so TearDown has to clear them before the fixture
        // is gone.
        TAIWizardForm::Database = [this] { return DB.get(); };
        TAIWizardForm::DatabaseReady = [] { return true; };
        TAIUserSettingsForm::Database = [this] { return DB.get(); };
        TAIUserSettingsForm::DatabaseReady = [] { return true; };
        FBoxes.emplace(Boxes, Answers);

        // Starts from the real program's hooks and replaces those that would ask the rest of the
        // application; the listeners stay the real ones, which is why a client can connect over a
        // socket.
        TAIHostProgram p = AIHostRealProgram();
        p.Database = [this]() -> TDB* { return DB.get(); };
        p.Locked = [] { return false; };
        p.UserAsked = [] { return false; };
        p.Ending = [] { return false; };
        p.SettingsLoaded = [] { return true; };
        p.Loading = [] { return false; };
        p.FileExit = [] { return true; };
        p.ExitFlag = [] { return false; };
        p.SetExitFlag = [](bool) {};
        p.ProtocolStore = []() -> std::unique_ptr<IAIProtocolStore> { return nullptr; };
        AIHostInstall(std::make_unique<TAIHost>(nullptr, false, p, AIHostRealListeners()));
        AIHost()->StartThreads();
    }
    // Undoes SetUp from the host outwards: threads stop first, then the host is finished and
    // removed, and the database that its hook hands out goes last, with the base class.
    void TearDown() override {
        // There is no host when SetUp stopped at one of its assertions.
        if (TAIHost* h = AIHost()) {
            h->StopThreads();
            h->FinishAll();
        }
        AIHostInstall(nullptr);
        CloseAIHostLog();
        FBoxes.reset();
        TAIWizardForm::Database = nullptr;
        TAIWizardForm::DatabaseReady = nullptr;
        TAIUserSettingsForm::Database = nullptr;
        TAIUserSettingsForm::DatabaseReady = nullptr;
            qputenv("HOME", FOldHome);
        ResetSettingsForTesting();
        IniFileName = FSavedIni;
        LogsDir = FSavedLogs;
        ClearLanguages();
        SchemaTest::TearDown();
    }

    static QString FileText(const QString& Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Picks the quoted value after "Key = " with either kind of quote, so VEXA_AI_LOGIN =
    // "AI_ASSISTANT" gives AI_ASSISTANT. The value ends at the first quote of either kind; a
    // missing key gives an empty string.
    static QString TomlValue(const QString& Text, const char* Key) {
        const QRegularExpression re(QStringLiteral("%1 = [\"']([^\"']*)[\"']").arg(QLatin1String(Key)));
        return re.match(Text).captured(1);
    }
    // Connects and answers the code; for "ok" also the preset whoami reports.
    QString Session(const QString& Login, const QString& Password, QString* Preset = nullptr) {
        TPipeClient c;
        if (!c.Connect(RuntimeFolder() + QStringLiteral("setup-net"))) return QStringLiteral("no socket");
        c.Send(EncodeAIFrame(
            {{"type", "connect"}, {"protocol_version", 1}, {"login", Login}, {"password", Password}}));
        const QString code = CodeOf(ReadPumping(c));
        if (code == u"ok" && Preset) {
            c.Send(EncodeAIFrame({{"type", "tool_call"},
                                  {"id", "w"},
                                  {"tool", "whoami_and_permissions"},
                                  {"params", QJsonObject()}}));
            // Without a preset in the result, the whole reply goes to Preset as compact JSON, so
            // the failed comparison prints what the host really said.
            const QJsonObject answer = ReadPumping(c);
            *Preset = answer.value("result").toObject().value("preset").toString(
                QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
        }
        return code;
    }

    aipipetest::TRuntimeFolderScope FRuntime;
    TempFolder FDir, FHome;
    QString FSavedIni, FSavedLogs;
    QByteArray FOldHome;
    // FBoxes keeps references to both lists, so they are declared before it and outlive it.
    // Answers stays empty, which means that each box is answered with IDYES.
    QStringList Boxes;
    QList<int> Answers;
    std::optional<aihosttest::TRecordedBoxes> FBoxes;
};

TEST_F(AISetupNetTest, theCodexFileLetsAClientInAndANewPasswordShutsTheOldOneOut) {
    {
        TAIWizardForm w;
        w.show();
        w.NextBtnClick();
        w.NextBtnClick();
        w.ChatGPTRB->setChecked(true);
        w.AppBtnClick();
        w.NextBtnClick();
        w.NextBtnClick();
        ASSERT_EQ(w.FOutcome, awoShown) << Boxes.join(u'\n').toStdString();
        EXPECT_FALSE(w.ReadyWarnLabel->isVisible()) << "access is on through the host";
        w.DoneBtnClick();
    }
    // Only the path is kept for later; the file is read a second time after the reissue, since
    // config still holds the old text.
    const QString path = ChatGPTSettingsPath();
    const QString config = FileText(path);
    const QString login = TomlValue(config, "VEXA_AI_LOGIN");
    const QString password = TomlValue(config, "VEXA_AI_PASSWORD");
    ASSERT_EQ(login, QStringLiteral("AI_ASSISTANT")) << config.toStdString();
    ASSERT_TRUE(IsValidAIPassword(password));
    ASSERT_TRUE(AIHost()->Listening());

    QString preset;
    EXPECT_EQ(Session(login, password, &preset), QStringLiteral("ok"));
    EXPECT_EQ(preset, QStringLiteral("read-only"));

    const QString fresh = QStringLiteral("Net-Second-88x");
    TDialogAnswerer dialogs;
    // The answer has to be queued before the click, which asks for the new password.
    dialogs.AnswerText(fresh);
    {
        TAIUserSettingsForm s;
        ASSERT_TRUE(s.ReadUser());
        s.ReissueBtnClick();
    }
    EXPECT_EQ(Session(login, password), QStringLiteral("auth_failed"));
    EXPECT_EQ(TomlValue(FileText(path), "VEXA_AI_PASSWORD"), fresh);
    EXPECT_EQ(Session(login, fresh), QStringLiteral("ok"));
    // Boxes collects from SetUp on, so this allows exactly one message box for the wizard, the
    // sessions and the reissue together.
    EXPECT_TRUE(Boxes == QStringList{GetLangStr(7531)}) << Boxes.join(u'\n').toStdString();
}

} // namespace
