// The main window's commands without a database: the weather location menu,
// the action shortcuts of the command table (hot keys are off without an
// X11 display), the options page a sender names, the Help commands and the
// zoom-reset key.
#include "ui/shell/MainForm.h"

#include "core/settings/Folders.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"
#include "testing/AdminShellFake.h"
#include "testing/WeatherShellFake.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellState.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/MailWindowShellFake.h"
#include "testing/NotesShellFake.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// The low part is the key, 0x54 being the letter T, and the modifiers are or-ed in. The settings
// hold the sum as decimal text, from which the action must get Ctrl+Alt+T.
constexpr TShortCut CommandsCtrlAltT = scCtrl | scAlt | 0x54;

// Runs the event loop until Done holds, in at most 1000 passes of up to 10 ms each, so it gives up
// after about ten seconds, or sooner when no events are waiting. Done is asked once more for the
// result, so it must not have side effects.
bool CommandsSpinUntil(const std::function<bool()>& Done) {
    for (int i = 0; i < 1000 && !Done(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return Done();
}

// Tests with a window but no database. Shortcuts, weather settings, enabled modules, language
// texts and the desktop and mail handlers are process-wide, so the fixture saves or resets them
// around each test, and tests may change them freely.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetShellStateForTesting();
        SetLangTexts({{8214, QStringLiteral("Current location")}, {2604, QStringLiteral("Taken: %s")}});
        SavedShortCuts = ShortCutSettings();
        SavedWeatherFile = WeatherFileName;
        // Redirected before the window is made, so the tests write and delete a cache file in the
        // temporary folder and not the real one.
        WeatherFileName = Folder.File(QStringLiteral("Weather.dat"));
        Form = std::make_unique<TMainForm>();
        FirstIdlePending = false;
    }
    void TearDown() override {
        // The window goes first, while the hooks, texts and settings it may use are still in
        // place; they are reset under it afterwards.
        Form.reset();
        TMainForm::FIPLocation = {};
        SetShortCutSettings(SavedShortCuts);
        SetDesktopHandOff({});
        SetComposeMailHandler({});
        WeatherFileName = SavedWeatherFile;
        // These three settings share one type, so a loop over their addresses can reset them; the
        // list, the numbers and the expiry have other types and follow one by one.
        for (auto* setting : {&Settings::Tasks::WeatherLocation, &Settings::Tasks::WeatherCurrLocation,
                              &Settings::Tasks::WeatherLastModified})
            setting->Reset();
        Settings::Tasks::WeatherLocHistory.Reset();
        Settings::Tasks::WeatherWeatherLat.Reset();
        Settings::Tasks::WeatherWeatherLng.Reset();
        Settings::Tasks::WeatherExpires.Reset();
        // Tests switch single modules off, so all are switched on again here.
        for (auto& enabled : ModuleEnabled) enabled = true;
        ClearLangTexts();
        ResetShellStateForTesting();
    }
    // Fills the menu through the handler that runs when it pops up, and returns its actions. Each
    // call rebuilds the menu, so the tests fetch the items again after a change instead of keeping
    // old pointers.
    QList<QAction*> WeatherItems() {
        Form->WeatherPMPopup(&WeatherMenu);
        return WeatherMenu.actions();
    }
    // ASSERT leaves only this helper and not the calling test, but the failure is still recorded.
    void WriteWeatherFile() {
        QFile file(WeatherFileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cached");
    }

    vexatest::TempFolder Folder;
    QString SavedWeatherFile;
    TShortCutSettings SavedShortCuts;
    QMenu WeatherMenu;
    std::unique_ptr<TMainForm> Form;
};

TEST_F(CommandsTest, theWeatherMenuListsSavedPlacesThenTheAutomaticOneWithItsPlace) {
    Settings::Tasks::WeatherLocHistory = QStringList({"Home=48.1;11.5", "Office=52.5;13.4"});
    Settings::Tasks::WeatherLocation = QStringLiteral("Office");
    Settings::Tasks::WeatherCurrLocation = QString();
    QList<QAction*> items = WeatherItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Home"));
    // The tag is the place's index in the saved list, and -1 stands for the automatic location, so
    // 0, 1 and -1 here.
    EXPECT_EQ(TagOf(items[0]), 0);
    EXPECT_EQ(TagOf(items[1]), 1);
    EXPECT_EQ(TagOf(items[2]), -1);
    EXPECT_EQ(items[2]->text(), QStringLiteral("Current location"));
    for (QAction* item : items) EXPECT_TRUE(item->isCheckable() && item->actionGroup() && item->actionGroup()->isExclusive());
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());
    EXPECT_FALSE(items[2]->isChecked());

    // "1" is the stored value for the automatic location; the place found for it is kept apart in
    // WeatherCurrLocation and only shown in brackets.
    Settings::Tasks::WeatherLocation = QStringLiteral("1");
    Settings::Tasks::WeatherCurrLocation = QStringLiteral("Munich");
    items = WeatherItems();
    ASSERT_EQ(items.size(), 3) << "the menu is rebuilt, not added to";
    EXPECT_EQ(items[2]->text(), QStringLiteral("Current location (Munich)"));
    EXPECT_TRUE(items[2]->isChecked());
    // A saved location named like the automatic caption checks it too.
    Settings::Tasks::WeatherLocation = QStringLiteral("Current location (Munich)");
    EXPECT_TRUE(WeatherItems()[2]->isChecked());
}

TEST_F(CommandsTest, choosingTheCheckedWeatherLocationDoesNothing) {
    Settings::Tasks::WeatherLocHistory = QStringList({"Home=48.1;11.5"});
    Settings::Tasks::WeatherLocation = QStringLiteral("Home");
    // Deliberately not Home's 48.1: had the click been acted on, the latitude would have changed.
    // The expiry and the cached file serve the same purpose.
    Settings::Tasks::WeatherWeatherLat = 1;
    Settings::Tasks::WeatherExpires = 46000;
    WriteWeatherFile();
    vexatest::TWeatherShellFake weather;
    const int& refreshes = weather.Refreshes;
    QAction* home = WeatherItems()[0];
    ASSERT_TRUE(home->isChecked());
    home->trigger();
    EXPECT_EQ(Settings::Tasks::WeatherWeatherLat.Get(), 1);
    EXPECT_EQ(Settings::Tasks::WeatherExpires.Get(), 46000);
    EXPECT_TRUE(QFile::exists(WeatherFileName));
    EXPECT_EQ(refreshes, 0);
}

TEST_F(CommandsTest, aSavedLocationSetsBothCoordinatesAndDropsTheCachedWeather) {
    // One good entry, one whose latitude is not a number and one without the separator between
    // latitude and longitude.
    Settings::Tasks::WeatherLocHistory = QStringList({"Home=48.1;11.5", "Broken=north;11.5", "NoSeparator=48.1"});
    // Starts at the automatic location, so that Home is not the checked item; choosing the checked
    // one would do nothing.
    Settings::Tasks::WeatherLocation = QStringLiteral("1");
    Settings::Tasks::WeatherExpires = 46000;
    Settings::Tasks::WeatherLastModified = QStringLiteral("Tue, 01 Dec 2026 10:00:00 GMT");
    WriteWeatherFile();
    vexatest::TWeatherShellFake weather;
    const int& refreshes = weather.Refreshes;
    WeatherItems()[0]->trigger();
    EXPECT_EQ(Settings::Tasks::WeatherLocation.Get(), QStringLiteral("Home"));
    EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherLat.Get(), 48.1);
    EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherLng.Get(), 11.5);
    // The expiry, the last-modified mark and the cached file belong to the old place and have to
    // go together, or the new place could be shown with the old one's weather.
    EXPECT_EQ(Settings::Tasks::WeatherExpires.Get(), 0);
    EXPECT_TRUE(Settings::Tasks::WeatherLastModified.Get().isEmpty());
    EXPECT_FALSE(QFile::exists(WeatherFileName));
    EXPECT_EQ(refreshes, 1);
    // An unreadable number is unknown (999); an entry without ";" changes nothing.
    WeatherItems()[1]->trigger();
    EXPECT_EQ(Settings::Tasks::WeatherLocation.Get(), QStringLiteral("Broken"));
    EXPECT_EQ(Settings::Tasks::WeatherWeatherLat.Get(), 999);
    // The two coordinates are read separately: "north;11.5" gives 999 for the latitude and still
    // 11.5 for the longitude.
    EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherLng.Get(), 11.5);
    WeatherItems()[2]->trigger();
    EXPECT_EQ(Settings::Tasks::WeatherLocation.Get(), QStringLiteral("Broken"));
    // Two of the three clicks chose a place, Home and Broken, and each refreshed once. The entry
    // without a separator kept Broken as the location and added no refresh.
    EXPECT_EQ(refreshes, 2);
}

TEST_F(CommandsTest, theAutomaticLocationStartsOverFromUnknown) {
    Settings::Tasks::WeatherLocHistory = QStringList({"Home=48.1;11.5"});
    Settings::Tasks::WeatherLocation = QStringLiteral("Home");
    Settings::Tasks::WeatherWeatherLat = 48.1;
    Settings::Tasks::WeatherWeatherLng = 11.5;
    Settings::Tasks::WeatherExpires = 46000;
    WriteWeatherFile();
    // No address-based position either: the answer refreshes the weather
    // of the unknown place.
    TMainForm::FIPLocation = [](double&, double&) { return false; };
    vexatest::TWeatherShellFake weather;
    // A reference to the fake's counter, so the wait below sees it change while events are
    // processed.
    const int& answers = weather.Refreshes;
    // With one saved place at index 0 the automatic location is item 1.
    WeatherItems()[1]->trigger();
    EXPECT_EQ(Settings::Tasks::WeatherLocation.Get(), QStringLiteral("1"));
    EXPECT_EQ(Settings::Tasks::WeatherWeatherLat.Get(), 999);
    EXPECT_EQ(Settings::Tasks::WeatherWeatherLng.Get(), 999);
    EXPECT_EQ(Settings::Tasks::WeatherExpires.Get(), 0);
    EXPECT_FALSE(QFile::exists(WeatherFileName));
    // This platform has no location service: the request ends at once.
    EXPECT_TRUE(CommandsSpinUntil([&answers] { return answers == 1; }));
    // Checked again after the answer has come, since a late answer could have overwritten the
    // unknown position.
    EXPECT_EQ(Settings::Tasks::WeatherWeatherLat.Get(), 999);
}

TEST_F(CommandsTest, withoutAnX11DisplayHotKeysAreOffButActionsGetTheirShortcuts) {
    TShortCutSettings shortCuts;
    // The key is the command's number as text, the value the key code in decimal. Here 102 belongs
    // to InsertToDo and 203 to GoNotes, whose 0x33 is the digit 3.
    shortCuts.Values.insert(QStringLiteral("102"), QString::number(CommandsCtrlAltT));
    shortCuts.Values.insert(QStringLiteral("203"), QString::number(scCtrl | 0x33));
    shortCuts.Values.insert(QStringLiteral("105"), QStringLiteral("77")); // a key that has no name
    SetShortCutSettings(shortCuts);
    // Made before the update, so that a message about a hot key would be caught and counted.
    TPromptAnswerer answers;
    Form->UpdateShortCuts();
    EXPECT_TRUE(answers.Calls().isEmpty()) << "no message about hot keys that are off";
    EXPECT_TRUE(Form->FFailedHotKeys.isEmpty());
    EXPECT_EQ(Form->CommandAction(QStringLiteral("InsertToDo"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    EXPECT_EQ(Form->CommandAction(QStringLiteral("GoNotes"))->shortcut(), QKeySequence(QStringLiteral("Ctrl+3")));
    EXPECT_TRUE(Form->CommandAction(QStringLiteral("InsertNote"))->shortcut().isEmpty());
    // Shortcuts switched off clear them.
    shortCuts.Enabled = false;
    // The local copy has no effect until it is set, and the actions take it over only with
    // UpdateShortCuts, so both calls are needed.
    SetShortCutSettings(shortCuts);
    Form->UpdateShortCuts();
    EXPECT_TRUE(Form->CommandAction(QStringLiteral("InsertToDo"))->shortcut().isEmpty());
}

TEST_F(CommandsTest, theOptionsPageFollowsTheSendersTag) {
    // Four tags have a page of their own. Of the rest, the positive 42 becomes its own digits as
    // the page name, while 0 and -156 give an empty name, with which the dialog opens at its first
    // page.
    const std::pair<int, const char*> cases[] = {
        {-3213, "ModulesTS"}, {-6449, "SpamTS"}, {-731, "SpellingTS"}, {-1665, "TranslationTS"},
        {42, "42"},           {-156, ""},        {0, ""},
    };
    for (const auto& [tag, page] : cases) EXPECT_EQ(TMainForm::OptionsPageFor(tag), QLatin1String(page)) << tag;
}

TEST_F(CommandsTest, theSupportMailCarriesTheProgramAndItsBuild) {
    EXPECT_EQ(TMainForm::SupportMailSubject(),
              ProgramTitle + QStringLiteral("  ") + ProgramVersion + QStringLiteral(" (Build %1)").arg(ExeBuildNumber));
    EXPECT_EQ(TMainForm::SupportMailBody(), QStringLiteral("Dear Support,\r\n\r\nProblem description:\r\n\r\n"));
    QString subject, body, recipient;
    SetComposeMailHandler([&](const QString& Subject, const QString& Body, qint64, const QString& Recipient) {
        subject = Subject;
        body = Body;
        recipient = Recipient;
        return true;
    });
    // Goes through the menu action instead of calling the method, so the link between the two is
    // tested as well.
    Form->CommandAction(QStringLiteral("HelpEmailSuppMI"))->trigger();
    EXPECT_EQ(subject, TMainForm::SupportMailSubject());
    EXPECT_EQ(body, TMainForm::SupportMailBody());
    // Only the form of an address is checked, so the address itself can change without touching
    // this test.
    EXPECT_TRUE(recipient.contains(u'@'));
}

TEST_F(CommandsTest, helpCommandsOpenTheSitesPages) {
    QStringList opened;
    TDesktopHandOff handOff;
    handOff.OpenUrl = [&opened](const QUrl& Url) {
        opened << Url.toString();
        return true;
    };
    // Starting a program fails as well, so OpenUrl alone has to receive the pages and nothing
    // leaves the test.
    handOff.StartProgram = [](const QString&, const QStringList&) { return false; };
    SetDesktopHandOff(handOff);
    for (const char* name : {"HelpContentsMI", "HelpSubscribeMI", "HelpSuppForumMI"})
        Form->CommandAction(QLatin1String(name))->trigger();
    EXPECT_EQ(opened, QStringList({WebsiteURL + "help/", WebsiteURL + "newsletter/", WebsiteURL + "forum/"}));
}

TEST_F(CommandsTest, aHelpPageNoBrowserOpensIsNamedInAMessage) {
    SetLangTexts({{8151, QStringLiteral("No web browser could open the page. You find it at:|%s")}});
    // First no browser opens the page, then one does. StartProgram fails in both rounds, so the
    // outcome depends on OpenUrl alone.
    for (bool opens : {false, true}) {
        TDesktopHandOff handOff;
        handOff.OpenUrl = [opens](const QUrl&) { return opens; };
        handOff.StartProgram = [](const QString&, const QStringList&) { return false; };
        SetDesktopHandOff(handOff);
        const std::pair<const char*, const char*> cases[] = {
            {"HelpContentsMI", "help/"}, {"HelpSubscribeMI", "newsletter/"}, {"HelpSuppForumMI", "forum/"}};
        for (const auto& [name, page] : cases) {
            // A new answerer for each command, so the count of one message means one for this page
            // and not a sum.
            TPromptAnswerer answers;
            Form->CommandAction(QLatin1String(name))->trigger();
            if (opens) {
                EXPECT_TRUE(answers.Calls().isEmpty()) << name;
                continue;
            }
            ASSERT_EQ(answers.Calls().size(), 1) << name;
            EXPECT_TRUE(answers.Calls()[0].Text.contains(WebsiteURL + QLatin1String(page))) << name;
            EXPECT_TRUE(answers.Calls()[0].Text.startsWith(QStringLiteral("No web browser"))) << name;
        }
    }
}

// The desktop's opener starts whether or not a browser is there and says
// that it found none only when it ends: the message comes then. A stand-in
// opener first on the path records the page and ends as each case says.
TEST_F(CommandsTest, aHelpPageTheDesktopsOpenerFindsNoBrowserForIsNamedInAMessage) {
    SetLangTexts({{8151, QStringLiteral("No web browser could open the page. You find it at:|%s")}});
    const QByteArray path = qgetenv("PATH");
    // Puts PATH back in its destructor, so it is restored even when an ASSERT leaves the test
    // early.
    struct TPathBack {
        QByteArray Path;
        ~TPathBack() { qputenv("PATH", Path); }
    } pathBack{path};
    // Placed in front of the old path, so the xdg-open written below is found before an installed
    // one.
    qputenv("PATH", QFile::encodeName(Folder.Path()) + ':' + path);
    const QString opened = Folder.File(QStringLiteral("opened"));
    const QString opener = Folder.File(QStringLiteral("xdg-open"));
    // The page file alone is not enough: the script writes it before it exits, and the message
    // depends on the exit code. So the application's child processes must have stopped too. With
    // no process left all_of is true, which covers one already removed.
    const auto openerEnded = [&] {
        if (!QFile::exists(opened)) return false;
        const QList<QProcess*> processes =
            QCoreApplication::instance()->findChildren<QProcess*>(Qt::FindDirectChildrenOnly);
        return std::all_of(processes.begin(), processes.end(),
                           [](QProcess* P) { return P->state() == QProcess::NotRunning; });
    };
    // 3: no program for the page; 4: the one found failed.
    const std::pair<int, bool> cases[] = {{3, true}, {4, true}, {0, false}, {1, false}};
    for (const auto& [code, told] : cases) {
        SCOPED_TRACE(code);
        // A page file left from the round before would make openerEnded true at once, before this
        // round's opener has run.
        QFile::remove(opened);
        QFile::remove(opener);
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes its first argument, the page, to the file without a line end, so it
        // can be compared as it is, and then exits with the code of this case.
        script.write(
            QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n").arg(opened).arg(code).toUtf8());
        // Closed before it is run: the text has to be flushed, and Linux does not execute a file
        // that is still open for writing.
        script.close();
        ASSERT_TRUE(
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        TPromptAnswerer answers;
        Form->CommandAction(QStringLiteral("HelpContentsMI"))->trigger();
        // Waits up to 20 seconds (20000 ms) for the opener to end, as starting a real process can
        // take long on a busy machine.
        ASSERT_TRUE(vexatest::ProcessUntil(openerEnded, 20000));
        QFile page(opened);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(page.readAll()), WebsiteURL + QStringLiteral("help/"));
        // Exit code 1 is treated like 0: only 3 and 4 say that no browser showed the page, and
        // only they lead to a message.
        if (!told) {
            EXPECT_TRUE(answers.Calls().isEmpty());
            continue;
        }
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_TRUE(answers.Calls()[0].Text.contains(WebsiteURL + QStringLiteral("help/")));
    }
}

TEST_F(CommandsTest, aCommandWithoutItsServiceIsHidden) {
    Form->UpdateCommands();
    for (const char* name : {"FileConnectMI", "FileOpenDropBoxMI", "FileDBMan", "ToolsOptionsMI", "HelpAboutMI"})
        EXPECT_FALSE(Form->CommandAction(QLatin1String(name))->isVisible()) << name;
    // The fakes stand in for the services while they live, but the actions keep their old state
    // until UpdateCommands runs again.
    vexatest::TDatabaseAdminShellFake databaseAdmin;
    vexatest::TOptionsShellFake options;
    vexatest::TAboutShellFake about;
    Form->UpdateCommands();
    // The Dropbox command is left out of this list because no Dropbox service was added.
    for (const char* name : {"FileConnectMI", "FileDBMan", "ToolsOptionsMI", "HelpAboutMI"})
        EXPECT_TRUE(Form->CommandAction(QLatin1String(name))->isVisible()) << name;
    // Without a database: no save, no close, no new items.
    EXPECT_FALSE(Form->CommandAction(QStringLiteral("FileSave"))->isEnabled());
    EXPECT_FALSE(Form->CommandAction(QStringLiteral("FileClose"))->isEnabled());
    EXPECT_FALSE(Form->CommandAction(QStringLiteral("InsertNote"))->isVisible());
    EXPECT_TRUE(Form->CommandAction(QStringLiteral("FileNew"))->isEnabled());
}

TEST_F(CommandsTest, goActionsFollowTheModulesAndCarryTheirViewIndex) {
    ModuleEnabled[miPasswords] = false;
    Form->UpdateCommands();
    // Pairs each action with its view index, which the action must carry in HelpContext. Only
    // index 6, the passwords switched off above, may be hidden.
    const std::pair<const char*, int> go[] = {{"GoToday", 0}, {"GoTasks", 1},    {"GoToDos", 2}, {"GoNotes", 3},
                                              {"GoContacts", 4}, {"GoMail", 5}, {"GoPass", 6},  {"GoTrash", 7}};
    for (const auto& [name, view] : go) {
        QAction* action = Form->CommandAction(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->property("HelpContext").toInt(), view);
        EXPECT_EQ(action->isVisible(), view != 6) << name;
    }
}

TEST_F(CommandsTest, theZoomResetKeyReachesTheShownModule) {
    ASSERT_NE(Form->ZoomResetHK, nullptr);
    EXPECT_EQ(Form->ZoomResetHK->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+0")));
    EXPECT_EQ(Form->ZoomResetHK->shortcutContext(), Qt::WindowShortcut);
    QStringList resets;
    vexatest::TMailWindowShellFake mailWindow;
    mailWindow.OnMailZoomReset = [&resets](TSyncForm*) { resets << QStringLiteral("mail"); };
    vexatest::TNotesShellFake notesModule;
    FakeModule module(Form.get());
    // Form and view mode are set directly, without a real switch of module, so only the dispatch
    // of the key is tested.
    Form->FActiveForm = &module;
    // Mail and Notes each have a zoom to reset. Contacts is there to show that the key then
    // reaches neither of them, which is why one call apiece is expected below.
    for (int view : {vmMail, vmNotes, vmContacts}) {
        Form->FViewMode = view;
        Form->ZoomResetHK->trigger();
    }
    // The module is a local object that is destroyed before TearDown deletes the window, so the
    // window must not keep a pointer to it.
    Form->FActiveForm = nullptr;
    Form->FViewMode = -1;
    EXPECT_EQ(resets, QStringList({"mail"}));
    EXPECT_EQ(notesModule.Calls, QStringList({"NoteEditorZoomReset"}));
}

} // namespace
} // namespace vexashelltest
