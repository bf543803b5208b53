// The main window's commands over a program database: the File commands'
// rules and the recent databases, new items through a locked module, the
// options dialog, the account-error indicator of status panel 3, the
// launcher entry's tasks and a database opened from Dropbox.
#include "ui/shell/tests/ShellDBFixture.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include "core/db/ColumnCrypto.h"
#include "core/items/Note.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "testing/TestSupport.h"
#include "testing/AdminShellFake.h"
#include "testing/DropboxShellFake.h"
#include "ui/shell/LauncherEntry.h"
#include "ui/shell/ShellEditors.h"
#include "testing/MailAccountsShellFake.h"
#include "testing/NotesShellFake.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// The error texts of panel 3 are compared as whole strings: five spaces, the warning sign U+26A0
// and one more space come before the message, so a change of spacing on either side fails the
// tests.
const QString CommandsDBWarning = QStringLiteral("     ") + QChar(0x26A0) + u' ';

// Adds to the database fixture what the commands reach outside the window: an item editor that
// only records its requests, a temporary data folder, unlocked modules and a fixed program path.
// All of these are process-wide, so what is set here has to be taken back in TearDown.
class CommandsDBTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        SetLangTexts({{80, QStringLiteral("Error")},
                      {81, QStringLiteral("Warning")},
                      {83, QStringLiteral("Information")},
                      {93, QStringLiteral("wrong password")},
                      {2634, QStringLiteral("%s is gone. Remove it?")},
                      {8660, QStringLiteral("Mail account %s failed")},
                      {8661, QStringLiteral("Several accounts failed")},
                      {8665, QStringLiteral("Sync profile %s failed")},
                      {8666, QStringLiteral("Click for the progress")},
                      {2220, QStringLiteral("New event")}});
        TItemEditor editor;
        // Keeps a copy of the request instead of showing an editor, so a test can read which item
        // was to be edited after the command has returned.
        editor.Edit = [this](TEditRequest& Request) { Edits.push_back(Request); };
        // One recorder serves the kinds 0 to ItemTypeCount - 1, so a command that opens an editor
        // of the wrong kind is still seen in Edits and fails on ItemType.
        for (int kind = 0; kind < ItemTypeCount; ++kind) RegisterItemEditor(kind, editor);
        // Has to be read before the next line overwrites it, or TearDown would put back the
        // temporary folder. The new value ends in a slash, and the tests expect files right inside
        // the folder, such as Data.File("shared.vexa").
        SavedDataDir = DataDir;
        DataDir = Data.Path() + u'/';
        LockedModules = 0;
        TMainForm::FProgramPathQuery = [] { return QStringLiteral("/opt/vexa/VexaPro"); };
    }
    void TearDown() override {
        ClearItemEditors();
        LockedModules = 0;
        // The password two of the tests set is taken off while window and database still exist, so
        // this comes before the base tear-down. The checks run from window to database to
        // password, which lets a test that ended without an open database pass through.
        if (Form && Form->FDB && !Form->FDB->Password().isEmpty()) Form->FDB->SetPassword({}, craRijndael_128);
        Settings::Files::RecentFiles.Reset();
        Settings::Options::AutoSaveTime.Reset();
        TMainForm::FProgramPathQuery = {};
        DataDir = SavedDataDir;
        ShellDBTest::TearDown();
    }
    QLabel* Panel3() const { return Form->StatusPanel(3); }
    // Reads the file anew at each call, so a test calls it again after changing the state. A file
    // that does not open is reported but does not stop the test; the parser then gets an empty
    // text.
    TDesktopEntryFile LauncherEntry() const {
        QFile file(LauncherEntryFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return ParseDesktopEntry(QString::fromUtf8(file.readAll()));
    }
    // Needs an open database, as it dereferences Form->FDB. The id is read after Store and while
    // the list is still alive, and goes back by value.
    qint32 StoredSyncProfile(const QString& Name) {
        TThreadParamList list(*Form->FDB);
        TThreadParam* profile = list.AddNew();
        profile->SetName(Name);
        profile->SetSyncType(stVexaSync);
        list.Store(false);
        return profile->idThreadParam();
    }

    // The requests in the order they came; its size tells how many editors a command asked for.
    std::vector<TEditRequest> Edits;
    vexatest::TempFolder Data;
    QString SavedDataDir;
};

TEST_F(CommandsDBTest, saveAsIsOffForServerDatabasesAndForADatabaseKeptInDropbox) {
    const std::pair<const char*, bool> names[] = {
        {"/home/ann/data.vexa", true}, {"C:/Data/data.vexa", true},  {"data.vexa", true},
        {"server:/db/data.vexa", false}, {"10.0.0.5/3051:data", false},
    };
    for (const auto& [name, local] : names) EXPECT_EQ(TMainForm::IsLocalDatabaseName(QLatin1String(name)), local) << name;
    EXPECT_FALSE(Form->FileSaveAsEnabled()) << "nothing open";
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Form->FileSaveAsEnabled());
    EXPECT_TRUE(Form->FileSaveToDropboxEnabled());
    // Only the name is set, with no upload or download, which shows that the name alone switches
    // Save As off. It is cleared again below so that the tear-down sees a plain local database.
    Form->FDropboxName = QStringLiteral("/Apps/Vexa/data.vexa");
    EXPECT_FALSE(Form->FileSaveAsEnabled());
    EXPECT_TRUE(Form->FileSaveToDropboxEnabled()) << "a kept database is uploaded again";
    Form->FDropboxName.clear();
}

TEST_F(CommandsDBTest, aVanishedRecentDatabaseOffersItsRemoval) {
    // Nothing creates this file, so entry 0 is missing while entry 1, the fixture's database,
    // exists.
    const QString gone = Data.File(QStringLiteral("gone.vexa"));
    Settings::Files::RecentFiles = QStringList({gone, DatabaseFile()});
    EXPECT_TRUE(Form->FileHistoryState(1).Visible);
    // Indexes count from 0 and captions from 1: with two entries index 2 is one past the end and
    // hidden, and index 1 is captioned "2 " and the path.
    EXPECT_FALSE(Form->FileHistoryState(2).Visible);
    EXPECT_EQ(Form->FileHistoryCaption(1), QStringLiteral("2 ") + DatabaseFile());
    {
        // Each answer has its own block, so the answerer of the No is gone before the one for the
        // Yes is set up and the calls of the two are counted apart.
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        Form->FileHistoryExecute(0);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, gone + QStringLiteral(" is gone. Remove it?"));
        EXPECT_EQ(Settings::Files::RecentFiles.Get().size(), 2) << "No keeps it";
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Form->FileHistoryExecute(0);
        EXPECT_EQ(answers.Calls().size(), 1);
    }
    // Yes only removes the entry; it must not go on to open whatever moves up into its place.
    EXPECT_FALSE(Form->Connected());
    // The remaining entry exists and opens.
    const QStringList recent = Settings::Files::RecentFiles.Get();
    ASSERT_FALSE(recent.contains(gone));
    // The list may hold the path shortened or in full, and both are accepted. If neither is there,
    // indexOf gives -1 and the check below ends the test before -1 reaches FileHistoryExecute.
    const qsizetype index = recent.indexOf(TMainForm::ShortenDatabasePath(DatabaseFile())) >= 0
                                ? recent.indexOf(TMainForm::ShortenDatabasePath(DatabaseFile()))
                                : recent.indexOf(DatabaseFile());
    ASSERT_GE(index, 0);
    Form->FileHistoryExecute(int(index));
    EXPECT_TRUE(Form->Connected());
}

TEST_F(CommandsDBTest, aNewMessageNeedsADefaultMailAccount) {
    // Module bits of a command group start at bit 8, so a module's bit is 8 plus its index. The
    // notes command below builds its group the same way.
    const int mailGroup = 1 << (8 + miMail);
    EXPECT_FALSE(Form->InsertUpdate(-135, mailGroup).Visible) << "no database";
    ASSERT_TRUE(Open());
    TMainForm::TActionState state = Form->InsertUpdate(-135, mailGroup);
    EXPECT_TRUE(state.Visible);
    // Shown but disabled is a state of its own: the module is on and a database is open, only the
    // default account is missing. Without a database or with the module off the command is hidden
    // instead.
    EXPECT_FALSE(state.Enabled);
    vexatest::TMailAccountsShellFake mailAccounts;
    // The account id only has to be there; from here on the same call that gave a disabled command
    // gives an enabled one.
    mailAccounts.DefaultAccount = [](TDB&) { return qint64(7); };
    EXPECT_TRUE(Form->InsertUpdate(-135, mailGroup).Enabled);
    EXPECT_TRUE(Form->InsertUpdate(-133, 1 << (8 + miNotes)).Enabled);
    ModuleEnabled[miMail] = false;
    EXPECT_FALSE(Form->InsertUpdate(-135, mailGroup).Visible);
    // InsertUpdate only works out a state; the actions themselves take it over in UpdateCommands,
    // so they are looked at after this call.
    Form->UpdateCommands();
    EXPECT_FALSE(Form->CommandAction(QStringLiteral("InsertMessage"))->isVisible());
    EXPECT_TRUE(Form->CommandAction(QStringLiteral("InsertNote"))->isEnabled());
}

TEST_F(CommandsDBTest, theNewNoteHotKeyThroughALockedNotesModuleAsksOnceAndOpensTheEditor) {
    ASSERT_TRUE(Open(vmContacts));
    vexatest::TNotesShellFake notesModule;
    // The password belongs to the open database, so Open() has to come first, and the lock follows
    // so that opening the contacts view is not part of what is tested.
    Form->FDB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_128);
    LockedModules = 1u << miNotes;
    ASSERT_FALSE(Form->isVisible()) << "the window lives in the tray";
    TPromptAnswerer answers;
    answers.AnswerPassword(QStringLiteral("secret"));
    // Calls the handler directly with the hot key's id, so no key has to be registered with the
    // desktop.
    Form->WMHotKey(103);
    // Only password prompts are counted. Unlocking, switching to Notes and making the note all
    // pass the lock, and together they may ask once.
    int prompts = 0;
    for (const TPromptAnswerer::TCall& call : answers.Calls()) prompts += call.Kind == TPromptAnswerer::pkPassword;
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(Form->FViewMode, int(vmNotes));
    ASSERT_EQ(Edits.size(), 1u);
    EXPECT_EQ(Edits[0].ItemType, int(itNote));
    EXPECT_NE(Edits[0].idItem, 0) << "the new note was stored by its properties";
}

TEST_F(CommandsDBTest, aWrongPasswordOpensNoNewItem) {
    ASSERT_TRUE(Open(vmContacts));
    Form->FDB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_128);
    LockedModules = 1u << miToDo;
    TPromptAnswerer answers;
    answers.AnswerPassword(QStringLiteral("wrong"));
    // Answers a message that follows the refused password.
    answers.AnswerButton(IDOK);
    Form->InsertModeMIClick(-132);
    EXPECT_TRUE(Edits.empty());
    // The module's bit must still be set: a failed attempt neither opens the editor nor unlocks.
    EXPECT_EQ(LockedModules.load(), 1u << miToDo);
}

TEST_F(CommandsDBTest, theOptionsDialogOpensAtTheSendersPageAndCancelChangesNothing) {
    ModuleRegistration modules;
    // Registered before Open(), so that the contacts view made on opening is the fake whose
    // reloads are counted below.
    modules.Fake(vmContacts);
    ASSERT_TRUE(Open(vmContacts));
    ASSERT_NE(modules.Made[vmContacts], nullptr);
    QStringList pages;
    // The hook captures this by reference, so one hook plays Cancel now and OK once it is set to
    // true further down.
    bool answer = false;
    vexatest::TOptionsShellFake options;
    options.OnShowOptionsDialog = [&](bool& Reconnect, const QString& Page) {
        pages << Page;
        Reconnect = false;
        return answer;
    };
    vexatest::TStickyNotesShellFake stickyNotes;
    LockedModules = 1u << miPasswords;
    // Taken before the setting changes to 7. After Cancel the timer must still have this old
    // interval, which shows that the new value is applied by OK and not merely by being stored.
    const int interval = Form->AutoSaveTimer->interval();
    Settings::Options::AutoSaveTime = 7;
    const int reloads = modules.Made[vmContacts]->Reloads;
    QAction navOptions;
    SetTag(&navOptions, -3213);
    Form->ToolsOptionsMIClick(&navOptions, false);
    EXPECT_EQ(pages, QStringList({"ModulesTS"}));
    EXPECT_EQ(LockedModules.load(), 1u << miPasswords);
    EXPECT_EQ(Form->AutoSaveTimer->interval(), interval);
    EXPECT_EQ(modules.Made[vmContacts]->Reloads, reloads);
    EXPECT_TRUE(stickyNotes.Refreshes.empty());

    answer = true;
    Form->ToolsOptionsMIClick(Form->CommandAction(QStringLiteral("ToolsOptionsMI")), false);
    EXPECT_EQ(pages.last(), QString()) << "the menu item opens the first page";
    EXPECT_EQ(LockedModules.load(), 0u);
    // The setting is in minutes and the timer in milliseconds: 7 * 60000 = 420000.
    EXPECT_EQ(Form->AutoSaveTimer->interval(), 7 * 60000);
    EXPECT_GT(modules.Made[vmContacts]->Reloads, reloads);
    EXPECT_EQ(stickyNotes.Refreshes, std::vector<bool>({true})) << "every open sticky note reloaded";
    EXPECT_TRUE(Form->Connected());
}

TEST_F(CommandsDBTest, oneFailingAccountShowsItsNameAndTwoShowTheGeneralText) {
    ASSERT_TRUE(Open());
    vexatest::TMailAccountsShellFake mailAccounts;
    // Id 11 is "Work" and other ids are "Home", so a text built from the wrong id shows the wrong
    // name.
    mailAccounts.AccountName = [](qint64 id) {
        return id == 11 ? QStringLiteral("Work") : QStringLiteral("Home");
    };
    Form->ShowAccountError(11);
    EXPECT_EQ(Panel3()->text(), CommandsDBWarning + QStringLiteral("Mail account Work failed"));
    // The tag tells the kind of error on the panel: -2 for mail accounts, -3 for sync profiles, 0
    // for none. The same negative numbers passed to ShowAccountError clear that kind.
    EXPECT_EQ(Panel3()->property("Tag").toInt(), -2);
    EXPECT_EQ(Panel3()->property("Hint").toString(), QStringLiteral("Click for the progress"));
    Form->ShowAccountError(11);
    EXPECT_EQ(Panel3()->text(), CommandsDBWarning + QStringLiteral("Mail account Work failed")) << "still one account";
    Form->ShowAccountError(12);
    EXPECT_EQ(Panel3()->text(), CommandsDBWarning + QStringLiteral("Several accounts failed"));
    EXPECT_EQ(Form->FErrorAccounts, QList<int>({11, 12}));
    // The status bar's "again" (0) shows the last one again.
    Form->FShowAccountErrorStep(0);
    EXPECT_EQ(Panel3()->text(), CommandsDBWarning + QStringLiteral("Several accounts failed"));
    Form->ShowAccountError(-2);
    EXPECT_TRUE(Panel3()->text().isEmpty());
    EXPECT_EQ(Panel3()->property("Tag").toInt(), 0);
    EXPECT_TRUE(Form->FErrorAccounts.isEmpty());
}

TEST_F(CommandsDBTest, aFailingSyncProfileIsNamedAndClearedByItsKind) {
    ASSERT_TRUE(Open());
    const qint32 profile = StoredSyncProfile(QStringLiteral("Laptop"));
    // Profiles are reported by their negated id, and -2 and -3 already mean "clear". A profile
    // with id 2 would be taken for the order to clear the mail errors, so the id has to be above
    // 3.
    ASSERT_GT(profile, 3);
    vexatest::TMailAccountsShellFake mailAccounts;
    mailAccounts.AccountName = [](qint64) { return QStringLiteral("Work"); };
    Form->ShowAccountError(-profile);
    EXPECT_EQ(Panel3()->text(), CommandsDBWarning + QStringLiteral("Sync profile Laptop failed"));
    EXPECT_EQ(Panel3()->property("Tag").toInt(), -3);
    // Clearing the mail errors leaves a sync error alone.
    Form->ShowAccountError(-2);
    EXPECT_EQ(Panel3()->property("Tag").toInt(), -3);
    EXPECT_EQ(Form->FErrorAccounts, QList<int>({-profile}));
    Form->ShowAccountError(-3);
    EXPECT_TRUE(Panel3()->text().isEmpty());
    EXPECT_TRUE(Form->FErrorAccounts.isEmpty());
    // Nothing while no database is open.
    Form->DBClose(false);
    Form->ShowAccountError(11);
    EXPECT_TRUE(Form->FErrorAccounts.isEmpty());
}

TEST_F(CommandsDBTest, theLauncherEntryCarriesTheTasksWhileTheDatabaseIsOpen) {
    // Switched off before the database opens, because the entry is read right after opening.
    ModuleEnabled[miPasswords] = false;
    ASSERT_TRUE(Open());
    TDesktopEntryFile entry = LauncherEntry();
    EXPECT_EQ(CheckLauncherEntry(entry), QStringList());
    ASSERT_FALSE(entry.Groups.isEmpty());
    EXPECT_EQ(entry.Groups.first().Value(QStringLiteral("Actions")),
              QStringLiteral("newtask;newtodo;newnote;newcontact;")) << "no sending account, passwords off";
    const TDesktopEntryGroup* task = entry.Group(QStringLiteral("Desktop Action newtask"));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Value(QStringLiteral("Name")), QStringLiteral("New event"));
    // The command line is split back into its words: program path from the query in SetUp, the
    // switch, then the task's name as it stands in Actions.
    EXPECT_EQ(SplitDesktopExec(task->Value(QStringLiteral("Exec")), nullptr),
              QStringList({"/opt/vexa/VexaPro", "/jumplist", "newtask"}));
    EXPECT_TRUE(QFile::exists(Data.File(QStringLiteral("Calendar.png"))));
    Form->DBClose(false);
    entry = LauncherEntry();
    EXPECT_EQ(CheckLauncherEntry(entry), QStringList());
    // Closing leaves a valid entry with its main group only; the task groups and the Actions key
    // that lists them have to go together.
    EXPECT_EQ(entry.Groups.size(), 1);
    EXPECT_FALSE(entry.Groups.first().Has(QStringLiteral("Actions")));
}

TEST_F(CommandsDBTest, aDatabaseFromDropboxIsOpenedAndRemembered) {
    // Comes before the first open so that the token ends up in the temporary folder. The call
    // without a path at the end of the test undoes it.
    TSecretStore::ResetForTests(Data.File(QStringLiteral("Secrets")));
    vexatest::TDropboxShellFake dropbox;
    dropbox.ChooseFile = [](QString& Path) {
        Path = QStringLiteral("/Apps/Vexa/shared.vexa");
        return true;
    };
    bool succeed = false;
    QString downloadedTo;
    // Notes the target even when the download fails. On success it fills in the tokens and the
    // revision and copies the fixture's database there, so the window gets a file it can really
    // open. QFile::copy refuses an existing target, which works because the failed attempt returns
    // before it writes anything.
    dropbox.DownloadDatabase = [&](const QString& LocalFile, const QString&, QString& Token, QString& RefreshToken,
                                   QString& Revision) {
        downloadedTo = LocalFile;
        if (!succeed) return false;
        Token = QStringLiteral("access");
        RefreshToken = QStringLiteral("refresh-9");
        Revision = QStringLiteral("rev-3");
        return QFile::copy(DatabaseFile(), LocalFile);
    };
    const QStringList& watched = dropbox.Watched;
    Form->FileOpenDropBoxMIClick();
    EXPECT_EQ(downloadedTo, Data.File(QStringLiteral("shared.vexa")));
    EXPECT_FALSE(Form->Connected()) << "a failed download opens nothing";
    succeed = true;
    Form->FileOpenDropBoxMIClick();
    ASSERT_TRUE(Form->Connected());
    EXPECT_EQ(Form->FDropboxName, QStringLiteral("/Apps/Vexa/shared.vexa"));
    EXPECT_EQ(watched, QStringList({"/Apps/Vexa/shared.vexa"}));
    // The fields are read from the open query, so Close() comes after the last of them.
    TSQL& q = *Form->FDB->ExecReadSQL(
        QStringLiteral("select DropboxName,DropboxToken,DropboxTokenSecret,DropboxRevision from ParamView"));
    EXPECT_EQ(q.Fields(0).AsUTF8String(), QStringLiteral("/Apps/Vexa/shared.vexa"));
    EXPECT_EQ(q.Fields(1).AsUTF8String(), QStringLiteral("$RT$")) << "the token is kept in the secret store";
    EXPECT_TRUE(q.Fields(2).AsUTF8String().isEmpty());
    EXPECT_EQ(q.Fields(3).AsUTF8String(), QStringLiteral("rev-3"));
    q.Close();
    EXPECT_FALSE(Form->FileSaveAsEnabled());
    // Emptied first, so that "refresh-9" can only come back from the secret store and not from
    // what the window still remembers.
    Form->FDropboxRefreshToken.clear();
    Form->LoadDropboxRefreshToken();
    EXPECT_EQ(Form->FDropboxRefreshToken, QStringLiteral("refresh-9"));
    Form->FDropboxName.clear();
    TSecretStore::ResetForTests();
}

TEST_F(CommandsDBTest, aNewDatabaseReplacesTheOpenOneOnlyAfterYes) {
    SetLangTexts({{82, QStringLiteral("Question")}, {197, QStringLiteral("Close it and make a new one?")}});
    ASSERT_TRUE(Open());
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        Form->FileNewExecute();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Close it and make a new one?"));
        EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Question"));
    }
    // After No the same database is still open.
    EXPECT_EQ(Form->FDB->DatabaseName(), DatabaseFile());
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Form->FileNewExecute();
    }
    ASSERT_TRUE(Form->Connected());
    EXPECT_TRUE(IsTempDatabase(Form->FDB->DatabaseName())) << Form->FDB->DatabaseName().toStdString();
    EXPECT_TRUE(Form->FDB->DatabaseName().startsWith(Data.Path()));
    // Saving a temporary database asks for its name (here: cancelled).
    int asked = 0;
    // The dialog hook is static and the replacement refers to a local counter, so the old one is
    // put back right after the save, before the counter goes out of scope.
    const auto saved = TMainForm::FSaveDatabaseDialog;
    TMainForm::FSaveDatabaseDialog = [&asked](QWidget*, QString&) {
        ++asked;
        return false;
    };
    Form->FileSaveExecute();
    TMainForm::FSaveDatabaseDialog = saved;
    EXPECT_EQ(asked, 1);
    Settings::Files::FileNew.Set(false);
}

TEST_F(CommandsDBTest, theNewItemCommandsWorkRightAfterAnOpenAndAcrossModuleSwitches) {
    ASSERT_TRUE(Open(vmContacts));
    // Lets work queued by the open run first, so the states read are the ones the user would see.
    // The module switch and the close below need the same.
    QCoreApplication::processEvents();
    QAction* todo = Form->CommandAction(QStringLiteral("InsertToDo"));
    ASSERT_NE(todo, nullptr);
    EXPECT_TRUE(todo->isVisible() && todo->isEnabled());
    Form->SetViewMode(vmNotes);
    QCoreApplication::processEvents();
    EXPECT_TRUE(todo->isVisible() && todo->isEnabled()) << "the module menus leave the command alone";
    EXPECT_TRUE(Form->CommandAction(QStringLiteral("GoTasks"))->isVisible());
    // QAction ignores trigger() while it is disabled, so the recorded request also shows that the
    // command really was usable in the Notes view.
    todo->trigger();
    ASSERT_EQ(Edits.size(), 1u);
    EXPECT_EQ(Edits[0].ItemType, int(itToDo));
    Form->DBClose(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(todo->isEnabled());
}

TEST_F(CommandsDBTest, aRecentServerDatabaseIsOpenedWithoutLookingForAFile) {
    // A server on the loopback address that refuses at once.
    Settings::Files::RecentFiles = QStringList({QStringLiteral("127.0.0.1/1:/db/shared.vexa")});
    TPromptAnswerer answers;
    Form->FileHistoryExecute(0);
    // The refused connection may well be reported, so other prompts are allowed; only the question
    // about a missing file is not.
    for (const TPromptAnswerer::TCall& call : answers.Calls())
        EXPECT_FALSE(call.Text.contains(QStringLiteral("is gone"))) << "no question about a missing file";
    EXPECT_TRUE(ShellRecord().contains(QStringLiteral("DBOpen"))) << "the open was tried";
    // A server that does not answer keeps its place in the list, unlike a vanished file the user
    // agrees to remove.
    EXPECT_EQ(Settings::Files::RecentFiles.Get().size(), 1);
    EXPECT_FALSE(Form->Connected());
}

} // namespace
} // namespace vexashelltest
