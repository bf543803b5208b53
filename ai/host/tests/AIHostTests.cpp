// The AI host over fake listeners and a real embedded database: which
// listener answers a wake-up, the stops at database events, the drain and
// the one-shot end on a test clock, the exit on request and the cold start.
#include "ai/host/AIHost.h"

#include "ai/server/tests/AIUserFixture.h"
#include "core/db/ColumnCrypto.h"
#include "core/settings/Folders.h"
#include "core/settings/RuntimeFolder.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "ui/shell/ShellState.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// What the fake factory made, and how each listener behaves.
struct TListenerLog {
    QStringList Made; // "normal pipe", "locked pipe", "one-shot pipe no_ai_user"
    bool StartRaises = false, PipeInUse = false;
    bool StopSucceeds = true, DrainSucceeds = true;
    int Alive = 0;
};

class TFakeListener : public IAIHostListener {
public:
    TFakeListener(TListenerLog& Log, bool Locked, bool OneShot) : FLog(Log), FLocked(Locked), FOneShot(OneShot) {
        ++FLog.Alive;
    }
    ~TFakeListener() override { --FLog.Alive; }
    void Start() override {
        if (FLog.PipeInUse) throw EAIPipeNameInUse(QStringLiteral("in use"));
        if (FLog.StartRaises) throw EOSError(1, QStringLiteral("start"));
    }
    bool Stop(quint32, const std::function<void()>&) override { return FLog.StopSucceeds; }
    bool Drain(quint32, const std::function<void()>&) override { return FLog.DrainSucceeds; }
    bool Locked() const override { return FLocked; }
    bool OneShot() const override { return FOneShot; }
    bool Done() const override { return FDone; }
    std::shared_ptr<IAIUserChangeObserver> Observer() const override { return nullptr; }
    bool FDone = false;

private:
    TListenerLog& FLog;
    bool FLocked, FOneShot;
};

class AIHostTest : public vexatest::AIUserTest {
protected:
    void SetUp() override {
        AIUserTest::SetUp();
        ResetSettingsForTesting();
        FSavedIni = IniFileName;
        IniFileName = FFolder2.File(QStringLiteral("Vexa.ini"));
        Settings::Sync::FullLogs.Set(true);
        SetShellTickSource([this] { return FNow; });
        WriteIni("[AI]\nEnabled=1\n");
    }
    void TearDown() override {
        FHost.reset();
        SetShellTickSource({});
        Settings::Sync::FullLogs.Reset();
        Settings::Files::FileClosed.Reset();
        ResetSettingsForTesting();
        IniFileName = FSavedIni;
        AIUserTest::TearDown();
    }
    void WriteIni(const QByteArray& text) {
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    TAIHost& Host(bool Activated = false) {
        TAIHostProgram p;
        p.Database = [this]() -> TDB* { return FConnected ? DB.get() : nullptr; };
        p.Locked = [this] { return FLocked; };
        p.UserAsked = [this] { return FAsked; };
        p.Loading = [] { return false; };
        p.Ending = [] { return false; };
        p.FileExit = [this] {
            ++FExits;
            FExitFlag = true;
            return FExitCloses;
        };
        p.ExitFlag = [this] { return FExitFlag; };
        p.SetExitFlag = [this](bool v) { FExitFlag = v; };
        p.SettingsLoaded = [this] { return FSettingsLoaded; };
        p.ProgramFile = [] { return QStringLiteral("/opt/vexa/VexaPro"); };
        p.ProtocolStore = []() -> std::unique_ptr<IAIProtocolStore> { return nullptr; };
        p.Pump = [] {};
        p.PumpSynchronised = [] {};
        p.LogLine = [this](const QString& l) { FLines << l; };
        TAIHostListenerFactory f;
        f.Normal = [this](const TAINormalListenerArgs& a) -> std::unique_ptr<IAIHostListener> {
            FListeners.Made << QStringLiteral("normal ") + a.PipeName;
            FLastArgs = a;
            return std::make_unique<TFakeListener>(FListeners, false, false);
        };
        f.Locked = [this](const QString& pipe, std::shared_ptr<IAIDatabaseInfo> info,
                          TAIPipeLogProc) -> std::unique_ptr<IAIHostListener> {
            FListeners.Made << QStringLiteral("locked ") + pipe;
            EXPECT_EQ(info->DatabaseFileName(), QString());
            return std::make_unique<TFakeListener>(FListeners, true, false);
        };
        f.OneShot = [this](const QString& pipe, std::shared_ptr<IAIDatabaseInfo>, const QString& code,
                           TAIPipeLogProc) -> std::unique_ptr<IAIHostListener> {
            FListeners.Made << QStringLiteral("one-shot ") + pipe + u' ' + code;
            return std::make_unique<TFakeListener>(FListeners, true, true);
        };
        FHost = std::make_unique<TAIHost>(nullptr, Activated, p, f);
        return *FHost;
    }
    TFakeListener* Current() { return dynamic_cast<TFakeListener*>(FHost->FListener.get()); }
    QStringList TakeLines() {
        QStringList l = FLines;
        FLines.clear();
        return l;
    }

    vexatest::TempFolder FFolder2;
    QString FSavedIni;
    quint64 FNow = 1000000;
    bool FConnected = true, FLocked = false, FAsked = false, FSettingsLoaded = true;
    bool FExitCloses = true, FExitFlag = false;
    int FExits = 0;
    QStringList FLines;
    TListenerLog FListeners;
    TAINormalListenerArgs FLastArgs;
    std::unique_ptr<TAIHost> FHost;
};

const QString Pipe = QStringLiteral("vexa-mcp");

TEST_F(AIHostTest, answersAWakeUpByTheTable) {
    enum TUser { uNone, uExists, uUnknown };
    struct TCase {
        const char* Name;
        bool FromMarker;
        bool Present;
        int S; // 0 none, 1 connected not usable, 2 usable
        bool Access;
        TUser User;
        const char* Made; // empty: nothing
        const char* Why;  // the "nothing to do" reason, from the marker
    } cases[] = {
        {"present", true, true, 2, true, uExists, "", "a listener holds the pipe already"},
        {"access off, no user", true, false, 2, false, uNone, "one-shot vexa-mcp no_ai_user", nullptr},
        {"access off, user", true, false, 2, false, uExists, "one-shot vexa-mcp ai_access_disabled", nullptr},
        {"access off, no database", true, false, 0, false, uNone, "one-shot vexa-mcp ai_access_disabled", nullptr},
        {"no database", true, false, 0, true, uNone, "locked vexa-mcp", nullptr},
        {"busy database", true, false, 1, true, uExists, "",
         "the database is busy; its listener starts when it is ready"},
        {"usable with user", true, false, 2, true, uExists, "normal vexa-mcp", nullptr},
        {"usable, user unknown", true, false, 2, true, uUnknown, "",
         "the database could not say whether it has an AI user"},
        {"usable, no user", true, false, 2, true, uNone, "one-shot vexa-mcp no_ai_user", nullptr},
        {"not from the marker, on", false, false, 2, true, uExists, "locked vexa-mcp", nullptr},
        {"not from the marker, off", false, false, 2, false, uExists, "", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        FreshDatabase();
        if (c.User == uExists) AddAIUser();
        if (c.User == uUnknown) {
            AddAIUser();
            AddAIUser(QStringLiteral("SECOND")); // two AI users cannot be read
        }
        WriteIni(c.Access ? "[AI]\nEnabled=1\n" : "[AI]\nEnabled=0\n");
        FConnected = c.S > 0;
        FListeners = {};
        TAIHost& h = Host();
        h.FDatabaseReady = c.S == 2;
        if (c.Present) h.FListener = std::make_unique<TFakeListener>(FListeners, false, false);
        FLines.clear();
        h.Activate(c.FromMarker, QStringLiteral("a reason"));
        EXPECT_EQ(FListeners.Made.join(u'|'), QString::fromUtf8(c.Made));
        if (c.Why)
            EXPECT_TRUE(FLines.contains(QStringLiteral("AI activation: asked to answer; nothing to do: ") +
                                        QString::fromUtf8(c.Why)))
                << FLines.join(u'\n').toStdString();
        if (!*c.Made && !c.Why) EXPECT_TRUE(FLines.isEmpty()) << FLines.join(u'\n').toStdString();
    }
}

TEST_F(AIHostTest, aWakeUpDuringTheStartUpWaitWaitsThenGetsALockedListener) {
    FConnected = false;
    TAIHost& h = Host();
    EXPECT_TRUE(h.StartupCheck());
    EXPECT_TRUE(h.FStartupWaiting);
    h.Activate(true, QString());
    EXPECT_TRUE(FListeners.Made.isEmpty());
    EXPECT_TRUE(FLines.last().startsWith("AI activation: asked to answer; nothing to do: Vexa has just started"));
    FNow += 2999;
    h.Poll();
    EXPECT_TRUE(FListeners.Made.isEmpty());
    FNow += 1;
    h.Poll();
    EXPECT_EQ(FListeners.Made, QStringList{"locked vexa-mcp"});
    EXPECT_EQ(FLines.last(), "AI listener: no database is open 3000 ms after the start; answering db_locked on " +
                                 RuntimeFolder() + "vexa-mcp");
    EXPECT_FALSE(h.FStartupWaiting);
}

} // namespace
