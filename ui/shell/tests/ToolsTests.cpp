// The main window's tool commands, notices with their queue and sounds,
// without a database; the desktop notices over a private session bus with a
// notification service of the test's own.
#include "ui/shell/MainForm.h"

#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/ProgramShellFake.h"
#include "testing/TestSupport.h"
#include "ui/shell/DesktopNotifier.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/MailAccountsShellFake.h"
#include "testing/NotesShellFake.h"
#include "ui/shell/PasswordsShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "testing/ReportShellFake.h"
#include "testing/ToolsShellFake.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QUrl>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

namespace vexashelltest {
namespace {

// Waits for the bus's answers (events, not the clock, end the wait early).
bool ToolsSpinUntil(const std::function<bool()>& Done) {
    // Runs the event loop while it polls Done, and gives false once 20 seconds pass without Done
    // turning true, so callers check the result.
    return QTest::qWaitFor(Done, 20000);
}

// Fixture for the tests that need no bus: a real main window whose sound output, usage events and
// notices end up in plain lists that the tests compare.
class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        // The two texts that the mass mail test expects back in its prompt: 83 as the caption and
        // 6515 as the question.
        SetLangTexts({{83, QStringLiteral("Information")}, {6515, QStringLiteral("No account can send. Add one?")}});
        // Joins name and value with a slash and drops the third argument. An event with an empty
        // value therefore reads "Labels/", and one with a value reads "PGP/Wizard".
        SetAnaliticsSink([this](const QString& Name, const QString& Value, const QString&) {
            Events << Name + u'/' + Value;
        });
        ResetAnaliticsForTesting();
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
        // These three hooks are static members, shared by all windows in the process, so the old
        // values are kept here for TearDown to put back.
        SavedPlayer = TMainForm::FNewMediaPlayer;
        SavedWave = TMainForm::FPlayWaveSound;
        SavedBeep = TMainForm::FBeep;
        // Each new player writes to the fixture's one PlayerLog. The log thus outlives the player,
        // which the window frees when playback ends or fails.
        TMainForm::FNewMediaPlayer = [this](TMainForm&) {
            auto player = std::make_unique<FakePlayer>();
            player->Log = &PlayerLog;
            return std::unique_ptr<TMainForm::TMediaPlayer>(std::move(player));
        };
        TMainForm::FPlayWaveSound = [this](const QString& File) { PlayerLog << QStringLiteral("wave:") + File; };
        TMainForm::FBeep = [this] { PlayerLog << QStringLiteral("beep"); };
    }
    // The window goes first, while the notice fake and the sound hooks still exist. The hooks and
    // the event sink hold a pointer to this fixture, so they must be replaced before it is
    // destroyed.
    void TearDown() override {
        Form.reset();
        Notices.reset();
        TMainForm::FNewMediaPlayer = SavedPlayer;
        TMainForm::FPlayWaveSound = SavedWave;
        TMainForm::FBeep = SavedBeep;
        SetAnaliticsSink({});
        ResetAnaliticsForTesting();
        // Settings are global, so a sound file or a switched-off PlaySound left by one test would
        // change the next one.
        Settings::Mail::PlaySound.Reset();
        Settings::Mail::SoundFile.Reset();
        ClearLangTexts();
        ResetShellStateForTesting();
    }
    // Call this before showing notices: it marks the desktop as able to show them and installs the
    // fake that records them. The fake is a member, so it stays in place until TearDown.
    void RecordToasts() {
        Form->FNotificationsAvailable = true;
        Notices = std::make_unique<vexatest::TDesktopNoticesShellFake>();
        Notices->OnShowNotice = [this](const QString& Title, const QString& Body, const QString& Action,
                                       const QString& Image) {
            Toasts << QStringList{Title, Body, Action};
            // What is recorded is whether the notice came without an image path, so true means no
            // image.
            SilentFlags << Image.isEmpty();
        };
    }
    // The content is no real audio, which is enough because the fakes note just the file name.
    // Folders in Name must exist already, since opening a file does not create them. The check is
    // an EXPECT because ASSERT cannot be used in a function that returns a value.
    QString MakeFile(const QString& Name) {
        const QString path = Folder.File(Name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("sound");
        return path;
    }

    // Stands in for the real player. It never reports back by itself, so a test calls PlayerNotify
    // to act out "opened", "finished" or "failed". Log must be set before the first call.
    struct FakePlayer : TMainForm::TMediaPlayer {
        QStringList* Log = nullptr;
        // Logs the bare file name, so expectations do not depend on where the temporary folder
        // lies.
        void Open(const QString& FileName) override { *Log << QStringLiteral("open:") + QFileInfo(FileName).fileName(); }
        void Play() override { *Log << QStringLiteral("play"); }
    };

    vexatest::TempFolder Folder;
    std::unique_ptr<TMainForm> Form;
    QStringList Events;
    QList<QStringList> Toasts;
    QList<bool> SilentFlags;
    std::unique_ptr<vexatest::TDesktopNoticesShellFake> Notices;
    QStringList PlayerLog;
    std::function<std::unique_ptr<TMainForm::TMediaPlayer>(TMainForm&)> SavedPlayer;
    std::function<void(const QString&)> SavedWave;
    std::function<void()> SavedBeep;
};

// Follows the queue timer through its whole cycle: off, 5000 ms while notices wait, 5001 ms once
// the queue has drained, then one more tick that stops it and restores 5000. The ticks are called
// directly, so the test does not wait 15 seconds.
TEST_F(ToolsTest, threeQueuedNoticesAppearFiveSecondsApartAndThenTheTimerStops) {
    RecordToasts();
    QTimer* timer = Form->ToastTimer;
    ASSERT_NE(timer, nullptr);
    EXPECT_FALSE(timer->isActive()) << "off until something is queued";
    Form->QueueToast(QStringLiteral("One"), QStringLiteral("first"));
    Form->QueueToast(QStringLiteral("Two"), QStringLiteral("second"));
    // The equals sign in the body checks that title and body come apart at the first one, with the
    // rest of the text left whole.
    Form->QueueToast(QStringLiteral("Three"), QStringLiteral("third=with equals"));
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    EXPECT_TRUE(Toasts.isEmpty()) << "nothing before the first tick";
    // Each tick stands for 5 s passing.
    for (int tick = 1; tick <= 3; ++tick) {
        Form->ToastTimerTimer();
        ASSERT_EQ(Toasts.size(), tick);
        // Still running even after the third tick, which emptied the queue: stopping is left to
        // the fourth tick, so a notice queued right after the last one still keeps its distance.
        EXPECT_TRUE(timer->isActive());
    }
    EXPECT_EQ(Toasts[0].value(0), QStringLiteral("One"));
    EXPECT_EQ(Toasts[0].value(1), QStringLiteral("first"));
    EXPECT_EQ(Toasts[2].value(1), QStringLiteral("third=with equals")) << "only the first '=' splits";
    EXPECT_EQ(SilentFlags, QList<bool>({true, true, true}));
    // The odd extra millisecond is the visible mark of the drained state. The next tick finds it
    // and stops the timer instead of showing a notice.
    EXPECT_EQ(timer->interval(), 5001) << "the queue is empty after the third";
    Form->ToastTimerTimer();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(timer->interval(), 5000);
    EXPECT_EQ(Toasts.size(), 3);
}

// The fake answers that notices are available. The test then checks that the window both asked and
// stored the answer, without waiting for the timer to fire.
TEST_F(ToolsTest, ensuringTheNotificationCentreRunsTheNoticeTimersFirstPassNow) {
    bool asked = false;
    vexatest::TDesktopNoticesShellFake notices;
    notices.OnNotificationsAvailable = [&asked] {
        asked = true;
        return true;
    };
    Form->EnsureNotificationCenter();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(Form->FNotificationsAvailable);
    // Any interval other than 50 passes; the test does not fix which one follows.
    EXPECT_NE(Form->Win10MailTimer->interval(), 50);
}

TEST_F(ToolsTest, noticeTextsAreCutTo200AndEmptyNoticesAreNotShown) {
    RecordToasts();
    // Both texts are over the limit, by 100 and by 50 characters, and each is cut to 200 on its
    // own. The action label passes through unchanged.
    Form->ShowToast(QString(300, u'T'), QString(250, u'b'), QStringLiteral("Open"), true);
    ASSERT_EQ(Toasts.size(), 1);
    EXPECT_EQ(Toasts[0].value(0).size(), 200);
    EXPECT_EQ(Toasts[0].value(1).size(), 200);
    EXPECT_EQ(Toasts[0].value(2), QStringLiteral("Open"));
    // An action label alone does not make a notice: with title and body both empty the call is
    // dropped.
    Form->ShowToast(QString(), QString(), QStringLiteral("Open"), true);
    EXPECT_EQ(Toasts.size(), 1) << "no title and no body: nothing";
    Form->FNotificationsAvailable = false;
    Form->ShowToast(QStringLiteral("T"), QStringLiteral("b"), QString(), true);
    EXPECT_EQ(Toasts.size(), 1) << "the desktop shows no notices";
}

// The last argument of ShowToast is the silent flag. Sound needs two things together: a notice
// that is not silent and the PlaySound setting, which the first loud call expects to be on by
// default.
TEST_F(ToolsTest, aLoudNoticePlaysTheSoundFileAndASilentOneDoesNot) {
    RecordToasts();
    Settings::Mail::SoundFile = MakeFile(QStringLiteral("ding.wav"));
    Form->ShowToast(QStringLiteral("T"), QStringLiteral("b"), QString(), true);
    EXPECT_TRUE(PlayerLog.isEmpty());
    Form->ShowToast(QStringLiteral("T"), QStringLiteral("b"), QString(), false);
    // A .wav file goes to the wave hook with its full path, not through the media player, which
    // would have logged "open:" and the bare name.
    EXPECT_EQ(PlayerLog, QStringList({QStringLiteral("wave:") + Settings::Mail::SoundFile.Get()}));
    Settings::Mail::PlaySound = false;
    Form->ShowToast(QStringLiteral("T"), QStringLiteral("b"), QString(), false);
    // The log still holds the single entry from the earlier loud notice, so the third call added
    // nothing.
    EXPECT_EQ(PlayerLog.size(), 1);
}

// PlayerNotify(true) has two meanings by turn: the first one after opening starts playback, the
// second one ends it and frees the player. PlayerNotify(false) frees it at once.
TEST_F(ToolsTest, anMp3InCapitalsGoesToThePlayerAndASecondWhileOnePlaysIsDropped) {
    const QString first = MakeFile(QStringLiteral("X.MP3"));
    const QString second = MakeFile(QStringLiteral("Y.mp3"));
    Form->PlaySomeSound(first);
    EXPECT_EQ(PlayerLog, QStringList({"open:X.MP3"}));
    Form->PlayerNotify(true);
    EXPECT_EQ(PlayerLog, QStringList({"open:X.MP3", "play"}));
    // The second sound is dropped, not queued: after the first one ends, Y.mp3 has to be asked for
    // again before it opens.
    Form->PlaySomeSound(second);
    EXPECT_EQ(PlayerLog.size(), 2) << "one player at a time";
    Form->PlayerNotify(true); // the end of the playback
    EXPECT_EQ(Form->FPlayer, nullptr);
    Form->PlaySomeSound(second);
    EXPECT_EQ(PlayerLog.last(), QStringLiteral("open:Y.mp3"));
    Form->PlayerNotify(false); // failed to open
    EXPECT_EQ(Form->FPlayer, nullptr) << "a failure frees the player too";
}

// Separates two kinds of failure. A missing .mp3 or .wav file stays silent, while a name without
// such an ending that leads to no sound falls back to the beep.
TEST_F(ToolsTest, missingFilesFoldersAndUnknownNamesPlayNothingOrTheDefaultSound) {
    const struct {
        QString File;
        QStringList Expected;
    } cases[] = {
        {Folder.File(QStringLiteral("gone.mp3")), {}},
        {Folder.File(QStringLiteral("gone.wav")), {}},
        {Folder.Path(), {"beep"}},
        {QStringLiteral("no-such-theme-sound"), {"beep"}},
        {QStringLiteral("../../etc/passwd"), {"beep"}},
    };
    // The folder carries an .mp3 ending and does exist, so a check for existence alone would
    // wrongly hand it to the player.
    QDir().mkpath(Folder.File(QStringLiteral("dir.mp3")));
    Form->PlaySomeSound(Folder.File(QStringLiteral("dir.mp3")));
    EXPECT_TRUE(PlayerLog.isEmpty()) << "a folder is no sound";
    for (const auto& c : cases) {
        // Clears the log so that a beep from one case is not counted in the next.
        PlayerLog.clear();
        Form->PlaySomeSound(c.File);
        EXPECT_EQ(PlayerLog, c.Expected) << c.File.toStdString();
    }
}

TEST_F(ToolsTest, aThemeSoundNameIsFoundInTheDataFolders) {
    // The lookup follows the XDG data folders, so both variables are pointed into the temporary
    // folder. The "home" folder is never created, which keeps sounds installed on the machine from
    // being found in place of the test's file.
    qputenv("XDG_DATA_DIRS", Folder.Path().toUtf8());
    qputenv("XDG_DATA_HOME", Folder.File(QStringLiteral("home")).toUtf8());
    // The folders must come first, because MakeFile does not create them.
    QDir().mkpath(Folder.File(QStringLiteral("sounds/freedesktop/stereo")));
    MakeFile(QStringLiteral("sounds/freedesktop/stereo/message-new-email.oga"));
    EXPECT_EQ(TMainForm::SoundThemeFile(QStringLiteral("message-new-email")),
              Folder.File(QStringLiteral("sounds/freedesktop/stereo/message-new-email.oga")));
    Form->PlaySomeSound(QStringLiteral("message-new-email"));
    // The theme file ends in .oga, so it goes to the media player rather than the wave hook.
    EXPECT_EQ(PlayerLog, QStringList({"open:message-new-email.oga"}));
    qunsetenv("XDG_DATA_DIRS");
    qunsetenv("XDG_DATA_HOME");
}

// Drives the commands from one table. The fakes put a name in a shared list when their window is
// asked for, so a command that opens the wrong window or a second one fails the comparison.
TEST_F(ToolsTest, eachToolCommandOpensItsWindowAndSendsItsUsageEvent) {
    QStringList opened;
    // Builds a callback that notes the given name. It keeps the bare pointer, which is fine for
    // string literals because they last as long as the program.
    const auto record = [&opened](const char* Name) { return [&opened, Name] { opened << QString::fromLatin1(Name); }; };
    vexatest::TGlobalSearchShellFake search;
    search.OnShow = record("search");
    vexatest::TReportShellFake reports;
    reports.OnShowLabelWizard = record("labels");
    reports.OnShowEnvelopeWizard = record("envelopes");
    vexatest::TAttachmentManagerShellFake attachments;
    attachments.OnShow = record("attachments");
    vexatest::TMailAccountsShellFake mailAccounts;
    // This fake writes the name of the called method into the list, which is why the two PGP rows
    // expect "ShowPGPKeys" and "RunPGPWizard".
    mailAccounts.Record = &opened;
    struct TPasswordGenerator final : IPasswordGeneratorShell {
        QStringList* Opened;
        void ShowPasswordGenerator() override { *Opened << QStringLiteral("passgen"); }
    } generator;
    generator.Opened = &opened;
    // Offers the generator to the shell for as long as this scope object lives. It is declared
    // after the generator and so ends before it.
    TShellInterfaceScope<IPasswordGeneratorShell> generatorScope(&generator);
    vexatest::TTagExplorerShellFake tags;
    tags.OnShow = record("tags");
    vexatest::TStickyNotesShellFake stickyNotes;
    // A null Event means that the command must send no usage event at all, as with the sticky
    // notes.
    const struct {
        std::function<void()> Run;
        const char* Opened;
        const char* Event;
    } cases[] = {
        {[this] { Form->AdvSearchExecute(); }, "search", "AdvancedSearch/"},
        {[this] { Form->LabWizardMIClick(); }, "labels", "Labels/"},
        {[this] { Form->EnvWizardMIClick(); }, "envelopes", "Envelopes/"},
        {[this] { Form->AttManagerExecute(); }, "attachments", "AttachmentsManager/"},
        {[this] { Form->PGPKeyManMIClick(); }, "ShowPGPKeys", "PGP/Key Management"},
        {[this] { Form->PGPWizardMIClick(); }, "RunPGPWizard", "PGP/Wizard"},
        {[this] { Form->PassGenMIClick(); }, "passgen", "PasswordGenerator/"},
        {[this] { Form->TagExplorerExecute(); }, "tags", "TagExplorer/"},
        {[this] { Form->ViewShowStickiesExecute(); }, "stickies", nullptr},
    };
    for (const auto& c : cases) {
        // Both lists start empty for each row, so the comparisons below prove exactly one window
        // and exactly one event.
        opened.clear();
        Events.clear();
        c.Run();
        // The sticky notes fake counts its calls in Shown instead of writing to the list, so this
        // row is checked by the counter.
        if (QString::fromLatin1(c.Opened) == QStringLiteral("stickies")) {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(stickyNotes.Shown, 1);
        } else {
            EXPECT_EQ(opened, QStringList({QString::fromLatin1(c.Opened)}));
        }
        EXPECT_EQ(Events, c.Event ? QStringList({QString::fromLatin1(c.Event)}) : QStringList()) << c.Opened;
    }
}

// With no account able to send, the command asks first. No ends it there, and Yes leads to adding
// an account, but the mass mail window stays closed either way.
TEST_F(ToolsTest, massMailWithoutASendingAccountAsksAndNoOpensNothing) {
    vexatest::TReportShellFake reports;
    // A reference to the fake's counter, not a copy, so the later checks see its current value.
    const int& windows = reports.MassMails;
    int added = 0;
    vexatest::TMailAccountsShellFake mailAccounts;
    mailAccounts.OnAddMailAccount = [&added] { ++added; };
    {
        // Each answerer lives in its own block, so the Yes of the second click cannot mix with the
        // calls counted for the first.
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        Form->MassMailMIClick();
        // Stops the test here if there was no prompt, since the next lines read the first entry.
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("No account can send. Add one?"));
        EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Information"));
    }
    EXPECT_EQ(windows, 0);
    EXPECT_EQ(added, 0);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Form->MassMailMIClick();
    }
    EXPECT_EQ(added, 1) << "Yes adds an account";
    EXPECT_EQ(windows, 0);
    // The event is sent although no window opened. The check covers both clicks together and asks
    // for at least one.
    EXPECT_TRUE(Events.contains(QStringLiteral("Newsletter/")));
}

TEST_F(ToolsTest, theHelpLinksOpenTheirPagesInTheBrowser) {
    QStringList opened;
    // The first function catches addresses and reports success, so no browser starts. The second
    // takes a program and its arguments and always declines.
    SetDesktopHandOff({[&opened](const QUrl& Url) {
                           opened << Url.toString();
                           return true;
                       },
                       [](const QString&, const QStringList&) { return false; }});
    Form->FreeToolsMIClick(0);
    Form->FreeToolsMIClick(1);
    Form->FreeToolsMIClick(5);
    Form->PrevVersionsMIClick();
    Form->KnowledgeBaseMIClick();
    // Put back before the first ASSERT, which could leave the test early while the hook still
    // refers to the local list.
    SetDesktopHandOff({});
    ASSERT_EQ(opened.size(), 5);
    EXPECT_NE(opened[0], opened[1]) << "two companion tools";
    EXPECT_EQ(opened[1], opened[2]) << "any item but the first opens the second tool";
    // Five clicks give four different pages, because items 1 and 5 share one.
    EXPECT_EQ(QSet<QString>(opened.begin(), opened.end()).size(), 4);
    for (const QString& url : opened) EXPECT_TRUE(url.startsWith(QLatin1String("https://"))) << url.toStdString();
}

// Visibility is worked out when the Tools menu opens, so the popup handler has to run again after
// the search service appears.
TEST_F(ToolsTest, aToolCommandWithoutItsServiceIsHidden) {
    Form->ToolsMIPopup();
    QAction* search = Form->findChild<QAction*>(QStringLiteral("AdvSearch"));
    ASSERT_NE(search, nullptr);
    EXPECT_FALSE(search->isVisible());
    // Creating the fake is enough to offer the search service to the shell.
    vexatest::TGlobalSearchShellFake globalSearch;
    Form->ToolsMIPopup();
    EXPECT_TRUE(search->isVisible());
}

// ---- Desktop notices over a private session bus ----------------------------------------

// The notification service of the tests: records Notify and CloseNotification.
class ToolsFakeNotifications : public QDBusVirtualObject {
public:
    // Offers no introspection data, so callers have to know the method names and argument types
    // themselves.
    QString introspect(const QString&) const override { return {}; }
    // Runs on the server thread while the test reads the lists from the main thread, hence the
    // lock over the whole body. Each handled method sends its own reply, because returning true
    // tells Qt that nothing more is needed.
    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override {
        std::lock_guard<std::mutex> guard(Lock);
        if (Message.member() == QLatin1String("GetServerInformation")) {
            Connection.send(Message.createReply(QVariantList{QStringLiteral("fake"), QStringLiteral("vexa"),
                                                              QStringLiteral("1"), QStringLiteral("1.2")}));
            return true;
        }
        if (Message.member() == QLatin1String("Notify")) {
            // Recorded before the reply goes out, so the call is already in the list when the
            // notifier's Notify returns. The count includes the new call, so the first notice gets
            // id 41 and the second 42, never the 0 that stands for failure.
            Calls << Message.arguments();
            Connection.send(Message.createReply(QVariant::fromValue(quint32(40 + Calls.size()))));
            return true;
        }
        if (Message.member() == QLatin1String("CloseNotification")) {
            Closed << Message.arguments().value(0).toUInt();
            Connection.send(Message.createReply());
            return true;
        }
        // Any other method is left to Qt as not handled.
        return false;
    }
    mutable std::mutex Lock;
    QList<QVariantList> Calls;
    QList<quint32> Closed;
};

// Fixture that starts a bus daemon of its own for each test, so the desktop's real notification
// service is never reached. The bus has no such service until a test calls StartServer.
class ToolsBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the daemon the test is skipped rather than failed. TearDown still runs after a
        // skip.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        // With --nofork the daemon stays this process's child, so killing it in TearDown really
        // ends it. With --print-address it writes the address that clients need to its output.
        Daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address"),
                                                      // Its socket goes with the program's temporary folder.
                                                      QStringLiteral("--address=unix:dir=") + QDir::tempPath()});
        ASSERT_TRUE(Daemon.waitForStarted());
        // The printed line is the sign that the daemon has an address to connect to, so a started
        // process alone is not enough to go on.
        ASSERT_TRUE(Daemon.waitForReadyRead(10000));
        // The line arrives with its newline, which is not part of the address.
        Address = QString::fromUtf8(Daemon.readLine()).trimmed();
        ASSERT_FALSE(Address.isEmpty());
    }
    void TearDown() override {
        // The order matters: the connection is dropped, then the thread's loop ends and is waited
        // for, and just then is the object deleted. Deleting it earlier could pull it away from a
        // message still being handled.
        if (Server) {
            QDBusConnection::disconnectFromBus(QStringLiteral("ToolsFakeServer"));
            ServerThread.quit();
            ServerThread.wait();
            delete Server;
        }
        // After a skipped start there is no process, and both calls then do nothing.
        Daemon.kill();
        Daemon.waitForFinished();
    }
    void StartServer() {
        Server = new ToolsFakeNotifications;
        // Its own thread: the notifier's calls block the main one.
        ServerThread.start();
        // Moved before it is registered on the bus, so that even the first message is handled on
        // the server thread.
        Server->moveToThread(&ServerThread);
        QDBusConnection bus = QDBusConnection::connectToBus(Address, QStringLiteral("ToolsFakeServer"));
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        ASSERT_TRUE(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), Server));
    }

    QProcess Daemon;
    QString Address;
    QThread ServerThread;
    // Stays null in tests that run without a service; TearDown uses this to tell whether there is
    // a thread to stop.
    ToolsFakeNotifications* Server = nullptr;
};

// Takes one notice through its whole life on the bus: the sent arguments, the click coming back, a
// second notice without image, and the closing of both.
TEST_F(ToolsBusTest, notifyCarriesCutEscapedTextsAndItsClickReachesTheClickPath) {
    StartServer();
    TDesktopNotifier notifier(Address);
    ASSERT_TRUE(notifier.Available());
    int clicks = 0;
    notifier.OnClick = [&clicks] { ++clicks; };
    const quint32 id = notifier.Notify(QStringLiteral("Shop <b>news</b>"),
                                       QStringLiteral("<a href=\"x\">Sale</a> & more") + QString(250, u'z'),
                                       QStringLiteral("Read"), QStringLiteral("/tmp/MailNew.png"));
    ASSERT_NE(id, 0u);
    // Copied under the lock, so the checks below can read it without holding up the server thread.
    QVariantList call;
    {
        std::lock_guard<std::mutex> guard(Server->Lock);
        ASSERT_EQ(Server->Calls.size(), 1);
        call = Server->Calls[0];
    }
    // The eight arguments of the freedesktop Notify call. The test reads title at index 3, body at
    // 4, actions at 5 and hints at 6.
    ASSERT_EQ(call.size(), 8);
    EXPECT_EQ(call[3].toString(), QStringLiteral("Shop &lt;b&gt;news&lt;/b&gt;"));
    const QString body = call[4].toString();
    EXPECT_TRUE(body.startsWith(QStringLiteral("&lt;a href=&quot;x&quot;&gt;Sale&lt;/a&gt; &amp; more")));
    EXPECT_FALSE(body.contains(u'<'));
    // Undoes the escaping to show that the cut counts characters before escaping: 27 characters of
    // markup text plus 250 z make 277, cut to 200, so 173 z remain. The ampersand is restored
    // last, or an escaped "&amp;lt;" would be decoded twice.
    EXPECT_EQ(QString(body).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
                  .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                  .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
                  .replace(QStringLiteral("&amp;"), QStringLiteral("&"))
                  .size(),
              200);
    // Actions travel as pairs of key and label: "default" is the key that comes back with the
    // click, "Read" the text shown.
    EXPECT_EQ(call[5].toStringList(), QStringList({"default", "Read"}));
    // The map arrives still packed as a D-Bus argument inside the variant, so it has to be
    // unpacked before its keys can be read.
    const QVariantMap hints = qdbus_cast<QVariantMap>(call[6].value<QDBusArgument>());
    EXPECT_EQ(hints.value(QStringLiteral("image-path")).toString(), QStringLiteral("/tmp/MailNew.png"));

    // The service reports the click as a signal.
    QDBusConnection bus = QDBusConnection::connectToBus(Address, QStringLiteral("ToolsFakeServer"));
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                     QStringLiteral("org.freedesktop.Notifications"),
                                                     QStringLiteral("ActionInvoked"));
    // Carries the id that Notify returned, which ties the click to this notice.
    signal << id << QStringLiteral("default");
    ASSERT_TRUE(bus.send(signal));
    // The signal reaches the notifier through the event loop, so the count cannot be checked
    // straight after sending.
    EXPECT_TRUE(ToolsSpinUntil([&clicks] { return clicks == 1; }));

    // The new-mail notice's lines: the sender as title, subject and text below.
    const quint32 second = notifier.Notify({QStringLiteral("From"), QStringLiteral("Subject"), QStringLiteral("Text")},
                                           QString());
    ASSERT_NE(second, 0u);
    {
        std::lock_guard<std::mutex> guard(Server->Lock);
        ASSERT_EQ(Server->Calls.size(), 2);
        EXPECT_EQ(Server->Calls[1][3].toString(), QStringLiteral("From"));
        EXPECT_EQ(Server->Calls[1][4].toString(), QStringLiteral("Subject\nText"));
        // An empty image path must leave the hint out altogether, not send it empty.
        EXPECT_FALSE(qdbus_cast<QVariantMap>(Server->Calls[1][6].value<QDBusArgument>()).contains(QStringLiteral("image-path")));
    }
    notifier.CloseAll();
    EXPECT_TRUE(ToolsSpinUntil([this, id, second] {
        std::lock_guard<std::mutex> guard(Server->Lock);
        // Sorted because the order in which notices are closed does not matter here. The ids 41
        // and 42 were given out in rising order, so the sorted list must equal first, second.
        std::sort(Server->Closed.begin(), Server->Closed.end());
        return Server->Closed == QList<quint32>({id, second});
    }));
}

// The bus runs but nobody owns the notification name. Notify then reports 0, and CloseAll has to
// cope with having nothing to close.
TEST_F(ToolsBusTest, withoutANotificationServiceNothingIsSentAndNothingFails) {
    TDesktopNotifier notifier(Address);
    EXPECT_FALSE(notifier.Available());
    EXPECT_EQ(notifier.Notify(QStringLiteral("T"), QStringLiteral("b"), QString(), QString()), 0u);
    notifier.CloseAll();
}

} // namespace
} // namespace vexashelltest
