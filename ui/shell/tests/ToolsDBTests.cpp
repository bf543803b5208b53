// The main window over a program database: the database kept in Dropbox
// (new, moved in and out, the shared upload and its guards, the token kept
// out of the file), the sync, cloud and feed menus built from the profiles,
// send/receive per account and the CSV imports' default lists.
#include "ui/shell/tests/ShellDBFixture.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/WriteTransaction.h"
#include "core/items/CalendarServices.h"
#include "core/settings/ModuleLocks.h"
#include "core/items/SyncInfo.h"
#include "core/items/ToDo.h"
#include "core/items/SyncProfile.h"
#include "core/platform/SecretStore.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"
#include "testing/SyncShellFake.h"
#include "testing/DropboxShellFake.h"
#include "testing/CalendarShellFake.h"
#include "testing/ImportShellFake.h"
#include "testing/OutlookShellFake.h"
#include "testing/MailTransferShellFake.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/ToDosShell.h"
#include "ui/foundation/Localize.h"
#include "testing/MailAccountsShellFake.h"
#include "testing/MailWindowShellFake.h"
#include "testing/SyncAccountsShellFake.h"

#include <optional>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// These tests drive the main window's own command handlers and read back what they did. The
// fixture opens or creates a database through Form, and shell fakes stand in for Dropbox, sync,
// mail and the imports, recording each call they get. Prompts are answered by a TPromptAnswerer
// queued beforehand, and its recorded calls give the text and caption to check. Much of what is
// replaced is static or global (seams of TMainForm, settings, shortcuts, DataDir), so it has to be
// put back afterwards, by TearDown or by the test itself. This constant is the token the fake
// upload returns, worded so that a search through the raw bytes of a file can find it.
const QString ToolsDBSecret = QStringLiteral("rt-secret-4711-token");

class ToolsDBTest : public ShellDBTest {
protected:
    // The language texts carry the numbers the window asks for, so a test can compare a prompt
    // with a plain sentence. Whatever is replaced here is saved first, because it outlives the
    // test and TearDown has to restore it.
    void SetUp() override {
        ShellDBTest::SetUp();
        SetLangTexts({{80, QStringLiteral("Error")},
                      {81, QStringLiteral("Warning")},
                      {82, QStringLiteral("Question")},
                      {83, QStringLiteral("Information")},
                      {197, QStringLiteral("Close the open database?")},
                      {1137, QStringLiteral("Delete all profiles?")},
                      {1713, QStringLiteral("Outlook is not here")},
                      {2418, QStringLiteral("Stop keeping it in Dropbox?")},
                      {4272, QStringLiteral("The phone is syncing")},
                      {4362, QStringLiteral("Uploading")},
                      {4363, QStringLiteral("A newer copy is in Dropbox")},
                      {4372, QStringLiteral("The database is local now")}});
        // Tokens go to a store inside the test's temporary folder. TearDown calls the same
        // function without a path to end that.
        TSecretStore::ResetForTests(Data.File(QStringLiteral("Secrets")));
        SavedBlockShutdown = TMainForm::FBlockShutdown;
        SavedDataDir = DataDir;
        // The local copy of a Dropbox database is made in DataDir under the last part of its
        // Dropbox name: "/Apps/Vexa/shared.vexa" becomes shared.vexa in this folder. That is how
        // the tests can place something in its way beforehand.
        DataDir = Data.Path() + u'/';
        OfflineMode = false;
    }
    void TearDown() override {
        // Closing a database that has a Dropbox name uploads it. The name is cleared before the
        // base TearDown so that cleaning up starts no transfer. Form is checked because TearDown
        // also runs after a SetUp that failed early.
        if (Form) Form->FDropboxName.clear();
        ShellDBTest::TearDown();
        // Released after the base TearDown, so the fake is still registered while the window is
        // being taken down.
        Dropbox.reset();
        DataDir = SavedDataDir;
        OfflineMode = false;
        TSecretStore::ResetForTests();
        TMainForm::FBlockShutdown = SavedBlockShutdown;
    }
    // A fake Dropbox: copies the file away, hands back a revision.
    void InstallUpload(bool Succeed = true) {
        // Token and revision are in-out parameters: they arrive with what the window knows and
        // leave with what the transfer returned. With Succeed false the function returns before
        // touching either, so the window keeps its old values, yet the call itself is still
        // recorded.
        DropboxFake().Upload = [this, Succeed](const QString& LocalFile, const QString& Name, QString&,
                                               QString& RefreshToken, QString& Revision) {
            Uploads << Name;
            UploadedFrom = LocalFile;
            ClosedDuringUpload = !Form->FDB->Connected();
            // True just when three things hold in the middle of the transfer: the window's flag is
            // set, its close query says no, and the shutdown block is alive. The result is kept in
            // a member because the upload runs inside the command under test.
            BlockedDuringUpload = Form->FBlockClosing && !Form->FormCloseQuery() && ShutdownHeld;
            // Taken before Revision is overwritten below, so it holds the revision the window
            // sent, not the new one.
            RevisionSent = Revision;
            if (!Succeed) return false;
            RefreshToken = ToolsDBSecret;
            // Uploads already contains this call, so the first transfer returns rev-1 and the
            // second rev-2.
            Revision = QStringLiteral("rev-%1").arg(Uploads.size());
            return true;
        };
        // The block works by lifetime: creating it sets ShutdownHeld and destroying it clears the
        // flag. A test can therefore see after the command whether the window let go of it. The
        // object points into the fixture, which is one more reason why TearDown puts the saved
        // function back.
        TMainForm::FBlockShutdown = [this](const QString& Why) {
            struct TBlock : TMainForm::TShutdownBlock {
                bool* Held;
                explicit TBlock(bool* H) : Held(H) { *Held = true; }
                ~TBlock() override { *Held = false; }
            };
            BlockReason = Why;
            return std::unique_ptr<TMainForm::TShutdownBlock>(new TBlock(&ShutdownHeld));
        };
    }
    // Reads one value through the window's own connection, so the database has to be open. The
    // column name goes into the SQL text as it stands. No row gives an empty string. The value is
    // copied out before the query is closed.
    QString ParamText(const char* Column) {
        TSQL& q = *Form->FDB->ExecReadSQL(QStringLiteral("select %1 from ParamView").arg(QLatin1String(Column)));
        const QString value = q.Eof() ? QString() : q.Fields(0).AsUTF8String();
        q.Close();
        return value;
    }
    // Stores a profile through a list of its own, so the window learns of it by reading the
    // database. The number is cast to TSyncType unchecked, which lets a test store a kind the
    // program does not know, such as 99.
    void AddProfile(int SyncType, const QString& Name) {
        TThreadParamList list(*Form->FDB);
        TThreadParam* p = list.AddNew();
        p->SetSyncType(TSyncType(SyncType));
        p->SetName(Name);
        p->SetModified(true);
        list.Store(false);
    }
    // Opens the sync menu the way the user would, which rebuilds its entries, and returns what
    // follows the four fixed ones at the top. With no profile to show the list is empty. The texts
    // are the raw action texts, so an ampersand in a name comes back doubled.
    QStringList ProfileItems() {
        Form->FileSyncMIPopup();
        QStringList names;
        const QList<QAction*> items = Form->FileSyncMI->actions();
        for (qsizetype i = 4; i < items.size(); ++i) names << items[i]->text();
        return names;
    }

    vexatest::TempFolder Data;
    QString SavedDataDir;
    QStringList Uploads;
    // The fake Dropbox, registered from the first use until TearDown.
    vexatest::TDropboxShellFake& DropboxFake() {
        if (!Dropbox) Dropbox.emplace();
        return *Dropbox;
    }
    std::optional<vexatest::TDropboxShellFake> Dropbox;
    QString UploadedFrom;
    QString RevisionSent;
    // This flag and the next are written by the fake upload and start as false. Expecting true
    // therefore also proves that an upload took place.
    bool ClosedDuringUpload = false;
    bool BlockedDuringUpload = false;
    bool ShutdownHeld = false;
    QString BlockReason;
    std::function<std::unique_ptr<TMainForm::TShutdownBlock>(const QString&)> SavedBlockShutdown;
};

// ---- Database kept in Dropbox -----------------------------------------------------------

TEST_F(ToolsDBTest, aNewDropboxDatabaseReplacesASameNamedLocalFileAndIsUploaded) {
    // The chooser supplies only a name and a token. The rest of the command is the window's work:
    // clear the old local file away, create the database, close it for the copy, open it again and
    // store what the upload returned.
    InstallUpload();
    const QString local = Data.File(QStringLiteral("shared.vexa"));
    {
        QFile old(local);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an old file of the same name");
    }
    DropboxFake().ChooseTarget = [](int Mode, QString& Name, QString& RefreshToken) {
        // The chooser is called with 1 for a new database and with 0 when an open one is moved.
        EXPECT_EQ(Mode, 1);
        Name = QStringLiteral("/Apps/Vexa/shared.vexa");
        RefreshToken = QStringLiteral("fresh");
        return true;
    };
    Form->FileNewDropboxExecute();
    ASSERT_TRUE(Form->Connected());
    EXPECT_TRUE(TMainForm::SameDatabaseName(Form->FDB->DatabaseName(), local));
    EXPECT_EQ(Uploads, QStringList({"/Apps/Vexa/shared.vexa"}));
    EXPECT_TRUE(ClosedDuringUpload) << "the file is copied closed";
    EXPECT_TRUE(BlockedDuringUpload) << "neither the window nor the session ends during the upload";
    EXPECT_FALSE(Form->FBlockClosing);
    EXPECT_FALSE(ShutdownHeld);
    EXPECT_EQ(BlockReason, QStringLiteral("Uploading"));
    EXPECT_EQ(DropboxFake().Watched, QStringList({"/Apps/Vexa/shared.vexa"}));
    EXPECT_EQ(ParamText("DropboxName"), QStringLiteral("/Apps/Vexa/shared.vexa"));
    // One upload has run, so the fake's counter gives rev-1. Reading it from ParamView shows that
    // the revision was written after the transfer, into the reopened file.
    EXPECT_EQ(ParamText("DropboxRevision"), QStringLiteral("rev-1"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("/Apps/Vexa/shared.vexa - ") + ProgramTitle);
    EXPECT_FALSE(Settings::Files::FileNew.Get()) << "not a temporary new database";
}

// A same-named local thing that cannot go (here a folder with a file in it)
// is told by what failed, not by a bare "Error", and nothing is created.
TEST_F(ToolsDBTest, aLocalCopyThatCannotBeReplacedIsToldAndNoDatabaseIsMade) {
    InstallUpload();
    SetLangTexts({{80, QStringLiteral("Error")},
                  {1610, QStringLiteral("The existing file cannot be replaced.")},
                  {4362, QStringLiteral("Uploading")}});
    const QString local = Data.File(QStringLiteral("shared.vexa"));
    // A folder takes the database's name and is not empty, so neither removing a file nor removing
    // an empty folder gets rid of it.
    ASSERT_TRUE(QDir().mkpath(local + QStringLiteral("/inner")));
    DropboxFake().ChooseTarget = [](int, QString& Name, QString& RefreshToken) {
        Name = QStringLiteral("/Apps/Vexa/shared.vexa");
        RefreshToken = QStringLiteral("fresh");
        return true;
    };
    TPromptAnswerer answers;
    Form->FileNewDropboxExecute();
    EXPECT_FALSE(Form->Connected());
    EXPECT_TRUE(Uploads.isEmpty());
    // Exactly one prompt: the failure is told once and no further question or message follows it.
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().first().Caption, QStringLiteral("Error"));
    EXPECT_TRUE(answers.Calls().first().Text.startsWith(QStringLiteral("The existing file cannot be replaced.")));
    EXPECT_TRUE(answers.Calls().first().Text.contains(QDir::toNativeSeparators(local)));
    // The name must not stay behind after the failure, since a later close would take it as a
    // reason to upload.
    EXPECT_TRUE(Form->FDropboxName.isEmpty());
}

TEST_F(ToolsDBTest, theRefreshTokenLivesInTheSecretStoreNeverInTheDatabaseFile) {
    InstallUpload();
    ASSERT_TRUE(Open());
    DropboxFake().ChooseTarget = [](int Mode, QString& Name, QString& RefreshToken) {
        EXPECT_EQ(Mode, 0);
        // Name comes in holding the local file's name and goes out as the full Dropbox path, so
        // the prefix is added to what is already there.
        Name = QStringLiteral("/Apps/Vexa/") + Name;
        RefreshToken = QStringLiteral("from-chooser");
        return true;
    };
    Form->MoveToDropboxExecute();
    ASSERT_TRUE(Form->Connected());
    // The chooser gave "from-chooser", then the upload returned another token. The later one
    // counts.
    EXPECT_EQ(Form->FDropboxRefreshToken, ToolsDBSecret);
    // The column holds just the marker, which says that there is a token but not what it is. The
    // token itself is in the secret store.
    EXPECT_EQ(ParamText("DropboxToken"), QStringLiteral("$RT$"));
    const QString dropboxName = Form->FDropboxName;
    EXPECT_EQ(ParamText("DropboxName"), dropboxName);
    // The next open downloads (here: keeps) the file and finds the token again.
    QString tokenAtDownload;
    DropboxFake().Download = [&](const QString&, const QString&, const QString&, const QString& Refresh,
                                               const QString& Revision, QString& NewRevision) {
        // Records the token at the moment of the download. That it is there shows that the window
        // fetched it from the store before the transfer, not afterwards.
        tokenAtDownload = Refresh;
        // Handing back the same revision means that nothing newer exists, so the local file is
        // kept as it is.
        NewRevision = Revision;
        return true;
    };
    // From here on uploads fail and return no token. What the reopened database finds must
    // therefore have been stored by the first upload.
    DropboxFake().Upload = [](const QString&, const QString&, QString&, QString&, QString&) { return false; };
    // The file is read only after the close, so that whatever the close itself writes is searched
    // as well.
    Form->DBClose(true);
    QFile file(DatabaseFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    EXPECT_FALSE(bytes.contains(ToolsDBSecret.toUtf8()));
    // The ini file may not exist in a test run. If it does, the token must not have gone there
    // instead.
    if (QFile::exists(IniFileName)) {
        QFile ini(IniFileName);
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        EXPECT_FALSE(ini.readAll().contains(ToolsDBSecret.toUtf8()));
    }
    ASSERT_TRUE(Form->DBOpen(DatabaseFile(), false, -1, true));
    EXPECT_EQ(Form->FDropboxName, dropboxName);
    EXPECT_EQ(tokenAtDownload, ToolsDBSecret);
}

// The column may hold the marker followed by the token itself. Reading "$RT$old-rt" yields
// "old-rt". The next upload leaves the bare marker in the column and puts the token it got back
// into the secret store.
TEST_F(ToolsDBTest, aTokenStillInTheColumnIsUsedAndMovedAtTheNextWrite) {
    InstallUpload();
    ASSERT_TRUE(Open());
    Form->FDB->ExecWriteSQL(1, QStringLiteral("update ParamView set DropboxName='/old.vexa',DropboxToken='$RT$old-rt'"),
                            false);
    Form->FDB->ExecWriteSQL(1, QStringLiteral("update ParamView set DropboxName=null"), false);
    Form->FDropboxName = QStringLiteral("/old.vexa");
    Form->ReadDropboxToken(QStringLiteral("$RT$old-rt"));
    EXPECT_EQ(Form->FDropboxRefreshToken, QStringLiteral("old-rt"));
    Form->UploadDatabaseToDropbox(false);
    EXPECT_EQ(ParamText("DropboxToken"), QStringLiteral("$RT$"));
    // Emptying the member first makes the check mean something: the value found afterwards can
    // only have been loaded again.
    Form->FDropboxRefreshToken.clear();
    Form->LoadDropboxRefreshToken();
    EXPECT_EQ(Form->FDropboxRefreshToken, ToolsDBSecret);
}

TEST_F(ToolsDBTest, aFailingUploadLeavesTheDatabaseOpenAndTheThreadsRunning) {
    InstallUpload(false);
    ASSERT_TRUE(Open());
    DropboxFake().ChooseTarget = [](int, QString& Name, QString& RefreshToken) {
        Name = QStringLiteral("/moved.vexa");
        RefreshToken = QStringLiteral("rt");
        return true;
    };
    // Opening the database records events too. Clearing the record leaves just those of the move.
    ShellRecord().clear();
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        Form->MoveToDropboxExecute();
        ASSERT_EQ(answers.Calls().size(), 1) << "the failure is told";
    }
    ASSERT_TRUE(Form->Connected());
    EXPECT_TRUE(ClosedDuringUpload);
    EXPECT_FALSE(Form->FBlockClosing);
    EXPECT_FALSE(ShutdownHeld) << "released after a failure too";
    // The database was closed for the copy. A query that runs shows that it was really opened
    // again, beyond the connected flag.
    EXPECT_NO_THROW(ParamText("DropboxName"));
    // The order matters here, not just the presence: the threads stop before the file is closed
    // for copying and start again afterwards, once each, even though the upload failed.
    EXPECT_EQ(Only({"event:StopThreads", "event:StartThreads"}), QStringList({"event:StopThreads", "event:StartThreads"}));
    EXPECT_EQ(Form->FDropboxName, QStringLiteral("/moved.vexa")) << "the settings in memory stay";
}

TEST_F(ToolsDBTest, afterStoppingDropboxUseTheNextCloseUploadsNothing) {
    InstallUpload();
    ASSERT_TRUE(Open());
    Form->FDropboxName = QStringLiteral("/kept.vexa");
    Form->FDropboxRefreshToken = QStringLiteral("rt");
    // An upload first, so that ParamView holds a name and a revision. Without it the checks below
    // for empty columns would pass by themselves.
    Form->UploadDatabaseToDropbox(false);
    ASSERT_EQ(Uploads.size(), 1);
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDCANCEL);
        Form->MoveFromDropboxExecute();
    }
    EXPECT_EQ(Form->FDropboxName, QStringLiteral("/kept.vexa")) << "Cancel changes nothing";
    {
        TPromptAnswerer answers;
        // Two answers are queued because the command prompts twice: first the question, then the
        // message that the database is local.
        answers.AnswerButton(IDOK);
        answers.AnswerButton(IDOK);
        Form->MoveFromDropboxExecute();
        ASSERT_EQ(answers.Calls().size(), 2);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Stop keeping it in Dropbox?"));
        EXPECT_EQ(answers.Calls()[1].Text, QStringLiteral("The database is local now"));
    }
    EXPECT_TRUE(Form->FDropboxName.isEmpty());
    EXPECT_TRUE(ParamText("DropboxName").isEmpty());
    EXPECT_TRUE(ParamText("DropboxRevision").isEmpty());
    Form->DBClose(true);
    // Still the one upload from the start of the test. Neither leaving Dropbox nor the close
    // afterwards added another.
    EXPECT_EQ(Uploads.size(), 1);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Form->FDropboxName.isEmpty()) << "the file stays the local database";
}

TEST_F(ToolsDBTest, theCloseOfAKeptDatabaseUploadsWithTheLastRevision) {
    InstallUpload();
    ASSERT_TRUE(Open());
    Form->FDropboxName = QStringLiteral("/kept.vexa");
    // The first upload returns rev-1 and the close sends it along, getting rev-2 back.
    // RevisionSent holds what was sent last, hence rev-1.
    Form->UploadDatabaseToDropbox(false);
    Form->DBClose(true);
    EXPECT_EQ(Uploads.size(), 2);
    EXPECT_EQ(RevisionSent, QStringLiteral("rev-1")) << "the revision of the last transfer goes along";
}

TEST_F(ToolsDBTest, theChangeWatchersMessageWarnsOfANewerCopy) {
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    TMainForm::TWindowMessage message(TMainForm::DropboxChangedMessage, 0, 0);
    // sendEvent delivers at once and returns when the handler is done, so the prompt has already
    // been answered when the checks run. No database is open here.
    QCoreApplication::sendEvent(Form.get(), &message);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("A newer copy is in Dropbox"));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Warning"));
}

// ---- Sync, cloud and feed menus ---------------------------------------------------------

TEST_F(ToolsDBTest, offlineSyncAllStartsOnlyTheLocalProfiles) {
    ASSERT_TRUE(Open());
    // One profile for each kind the command has to tell apart. Kinds 25 and 26 are in no expected
    // list, online or offline: cloud and feed profiles do not start with "sync all".
    const std::pair<int, const char*> profiles[] = {{1, "Outlook"}, {4, "Import"}, {20, "iPhone"}, {21, "Android"},
                                                    {6, "Google"},  {9, "CalDAV"}, {25, "Cloud"},  {26, "Feed"},
                                                    {99, "Unknown kind"}};
    for (const auto& [kind, name] : profiles) AddProfile(kind, QString::fromLatin1(name));
    vexatest::TSyncShellFake sync;
    QList<qint32>& started = sync.Started;
    TThreadParamList list(*Form->FDB);
    list.LoadAll();
    // The fake records profile ids. This turns them back into kinds through a list loaded after
    // all profiles were stored, so the lookup finds each one.
    const auto kindOf = [&list](qint32 id) { return int(list.FindParam(id)->SyncType()); };
    OfflineMode = true;
    Form->FileSyncAllMIClick();
    QList<int> kinds;
    for (qint32 id : started) kinds << kindOf(id);
    // Sorted because the test is about which profiles start, not in which order.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, QList<int>({1, 4, 20, 21}));
    // started refers to the fake's own list, so clearing it really empties the record before the
    // online run.
    started.clear();
    kinds.clear();
    OfflineMode = false;
    Form->FileSyncAllMIClick();
    for (qint32 id : started) kinds << kindOf(id);
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, QList<int>({1, 4, 6, 9, 20, 21, 99})) << "an unknown kind goes to the framework, which refuses";
}

TEST_F(ToolsDBTest, theSyncSubmenuListsProfilesInOrderWithoutTheCloudAndFeedOnes) {
    ASSERT_TRUE(Open());
    AddProfile(26, QStringLiteral("Feed"));
    // The feed is the one profile so far, and it does not count: the submenu shows no profile, and
    // the entries for settings and "sync all" stay hidden.
    EXPECT_TRUE(ProfileItems().isEmpty());
    EXPECT_FALSE(Form->FileSyncSettingsSMI->menuAction()->isVisible());
    EXPECT_FALSE(Form->FileSyncAllMI->isVisible());
    AddProfile(6, QStringLiteral("Work & Home"));
    AddProfile(1, QStringLiteral("Outlook"));
    // Entries follow the order of creation: by name or by kind number Outlook would come first.
    // The ampersand is doubled because Qt takes a single one as the mark of a shortcut letter.
    EXPECT_EQ(ProfileItems(), QStringList({"Work && Home", "Outlook"}));
    EXPECT_TRUE(Form->FileSyncSettingsSMI->menuAction()->isVisible());
    EXPECT_TRUE(Form->FileSyncAllMI->isVisible());
    QStringList settings;
    for (QAction* a : Form->FileSyncSettingsSMI->actions())
        if (!a->isSeparator()) settings << a->text();
    // The settings submenu has one entry per profile and a fixed last one. That last text is taken
    // from the menu itself, so the check fixes the number and order of entries without its
    // wording.
    EXPECT_EQ(settings, QStringList({"Work && Home...", "Outlook...", Form->FileSyncSettingsSMI->actions().last()->text()}));
    EXPECT_EQ(ProfileItems().size(), 2) << "opened again, not doubled";
    // The shortcut of the action whose entry names the profile's kind.
    const TShortCutSettings saved = ShortCutSettings();
    TShortCutSettings keys;
    // Shortcuts are stored by action number as a decimal string of key code and modifiers. Here
    // 0x47 is the letter G, so the entry reads back as Ctrl+Alt+G.
    keys.Values.insert(QStringLiteral("1006"), QString::number(scCtrl | scAlt | 0x47));
    SetShortCutSettings(keys);
    // Maps kind 6 to action 1006 and every other kind to 0, which leaves them without a key.
    TMainForm::FSyncTypeActionID = [](int SyncType) { return SyncType == 6 ? 1006 : 0; };
    ProfileItems();
    const QList<QAction*> items = Form->FileSyncMI->actions();
    // Index 4 is the first entry after the four fixed ones, so this is "Work & Home". Index 5 is
    // Outlook, whose kind has no action here.
    EXPECT_EQ(items.at(4)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+G")));
    EXPECT_TRUE(items.at(5)->shortcut().isEmpty());
    TMainForm::FSyncTypeActionID = {};
    // Nothing in the seam: the program's shortcut table names the kind's action.
    keys.Values.insert(QStringLiteral("1009"), QString::number(scCtrl | scAlt | 0x48));
    SetShortCutSettings(keys);
    // A profile of kind 9 gets its key through action 1009. It is looked up by its text below, so
    // the test does not depend on its position.
    AddProfile(9, QStringLiteral("Phone"));
    ProfileItems();
    QAction* phone = nullptr;
    for (QAction* a : Form->FileSyncMI->actions())
        if (a->text() == QLatin1String("Phone")) phone = a;
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    for (QAction* a : Form->FileSyncMI->actions())
        if (a->text() == QLatin1String("Outlook")) EXPECT_TRUE(a->shortcut().isEmpty());
    // Shortcut settings are shared by the whole process. Left changed, they would reach the tests
    // that run later.
    SetShortCutSettings(saved);
}

// ProfileItems must not be used here: it opens the menu, and that would create the entries this
// test expects UpdateShortCuts to have made.
TEST_F(ToolsDBTest, aProfilesSyncShortcutWorksBeforeTheSyncMenuWasEverOpened) {
    ASSERT_TRUE(Open());
    AddProfile(9, QStringLiteral("Phone"));
    const TShortCutSettings saved = ShortCutSettings();
    TShortCutSettings keys;
    keys.Values.insert(QStringLiteral("1009"), QString::number(scCtrl | scAlt | 0x48));
    SetShortCutSettings(keys);
    // What runs after every open and after the options: the sync menu's
    // entries and their keys are there without the menu being shown.
    Form->UpdateShortCuts();
    QAction* phone = nullptr;
    for (QAction* a : Form->FileSyncMI->actions())
        if (a->text() == QLatin1String("Phone")) phone = a;
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    SetShortCutSettings(saved);
}

// With Outlook unreachable the command asks first, and Cancel ends it before a wizard opens. Once
// it is reachable the same call goes straight to the wizard for kind 1. The wizard record is a
// reference, so it shows the later call too.
TEST_F(ToolsDBTest, addingOutlookWithoutOutlookDataAsksAndOpensNoWizard) {
    vexatest::TSyncAccountsShellFake accounts;
    const std::vector<int>& wizards = accounts.Wizards;
    vexatest::TOutlookShellFake outlook;
    outlook.Reachable = false;
    TPromptAnswerer answers;
    answers.AnswerButton(IDCANCEL);
    Form->FileSyncAddMIClick(1);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Outlook is not here"));
    EXPECT_TRUE(wizards.empty());
    outlook.Reachable = true;
    Form->FileSyncAddMIClick(1);
    EXPECT_EQ(wizards, std::vector<int>{1});
}

TEST_F(ToolsDBTest, anAndroidProfileWithAnActivePhoneSessionIsRefused) {
    ASSERT_TRUE(Open());
    AddProfile(21, QStringLiteral("Phone"));
    Form->FileSyncMIPopup();
    // The one profile sits right after the four fixed entries. The action stays valid for both
    // clicks because the menu is not opened again in between.
    QAction* item = Form->FileSyncMI->actions().at(4);
    vexatest::TSyncShellFake sync;
    QList<qint32>& started = sync.Started;
    vexatest::TPhoneSyncShellFake phone;
    phone.Active = true;
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        Form->SyncThrMIClick(item);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("The phone is syncing"));
        EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Warning"));
    }
    EXPECT_TRUE(started.isEmpty());
    phone.Active = false;
    // Nothing is queued for this click: with no phone session active there is no warning to
    // answer, and the profile starts.
    Form->SyncThrMIClick(item);
    EXPECT_EQ(started.size(), 1);
}

TEST_F(ToolsDBTest, deletingAllProfilesKeepsTheCloudAndFeedOnes) {
    ASSERT_TRUE(Open());
    AddProfile(6, QStringLiteral("Google"));
    AddProfile(25, QStringLiteral("Cloud"));
    AddProfile(26, QStringLiteral("Feed"));
    vexatest::TSyncShellFake sync;
    const QList<qint32>& stopped = sync.Stopped;
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        Form->FileSyncDeleteAllClick();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Delete all profiles?"));
    }
    // A fresh list reads what is left in the database, so the check does not depend on what the
    // window still holds in memory.
    TThreadParamList list(*Form->FDB);
    list.LoadAll();
    QList<int> kinds;
    for (qsizetype i = 0; i < list.Count(); ++i) kinds << int(list[i]->SyncType());
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, QList<int>({25, 26}));
    // Just the Google profile was told to stop. The cloud and feed profiles are neither deleted
    // nor stopped.
    EXPECT_EQ(stopped.size(), 1);
}

TEST_F(ToolsDBTest, signingOutOfTheCloudBringsTheSignInItemsBack) {
    ASSERT_TRUE(Open());
    AddProfile(25, QStringLiteral("Cloud"));
    Form->CloudSMIPopup(Form->CloudSMI, true);
    const QList<QAction*> items = Form->CloudSMI->actions();
    ASSERT_EQ(items.size(), 4);
    // Signed in, the first entry (sign in) is hidden and the next two are shown. After signing out
    // it is the other way round.
    EXPECT_FALSE(items[0]->isVisible());
    EXPECT_TRUE(items[1]->isVisible());
    EXPECT_TRUE(items[2]->isVisible());
    EXPECT_NE(TagOf(items[2]), 0);
    Form->CloudPMPopup();
    const QList<QAction*> popup = Form->CloudPM->actions();
    ASSERT_EQ(popup.size(), 4);
    EXPECT_FALSE(popup[1]->isVisible()) << "the navigation panel's pop-up never signs out";
    EXPECT_TRUE(popup[2]->isVisible());
    Form->CloudSingOutMIClick();
    Form->CloudSMIPopup(Form->CloudSMI, true);
    // items was taken before signing out. The second opening must therefore change the visibility
    // of the same actions, not delete them and build new ones.
    EXPECT_TRUE(items[0]->isVisible());
    EXPECT_FALSE(items[1]->isVisible());
    EXPECT_FALSE(items[2]->isVisible());
    Form->FileMIPopup();
    EXPECT_FALSE(Form->CloudSMI->menuAction()->isVisible()) << "the cloud submenu is gone at its next opening";
    EXPECT_EQ(Form->CloudProfileID(), 0);
}

TEST_F(ToolsDBTest, aFeedIsReadWholeAgainFromTheSubscriptionsMenu) {
    SetLangTexts({{1128, QStringLiteral("Update %s")}});
    ASSERT_TRUE(Open());
    {
        TThreadParamList list(*Form->FDB);
        TThreadParam* p = list.AddNew();
        p->SetSyncType(TSyncType(26));
        p->SetName(QStringLiteral("Holidays"));
        // A feed with a sync time has been read before. The menu click has to remove this value
        // from the stored profile before the sync starts, and that is what makes the feed be read
        // whole.
        p->Params().SetValue(QStringLiteral("LastSyncTime"), QStringLiteral("46000"));
        p->Params().SetValue(QStringLiteral("URL"), QStringLiteral("webcal://feed"));
        p->SetModified(true);
        list.Store(false);
    }
    Form->FileSubscriptionsMIPopup();
    const QList<QAction*> items = Form->FileSubscriptionsMI->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1]->text(), QStringLiteral("Update Holidays"));
    vexatest::TSyncShellFake sync;
    QList<qint32>& started = sync.Started;
    Form->SubsThrMIClick(items[1]);
    ASSERT_EQ(started.size(), 1);
    TThreadParamList list(*Form->FDB);
    // Loaded by the id the fake recorded, which shows that the change was stored and not just made
    // in memory.
    list.Load(started[0]);
    ASSERT_NE(list.FindParam(started[0]), nullptr);
    // A negative index means that the name is gone altogether, not merely empty. The URL beside it
    // has to survive.
    EXPECT_LT(list.FindParam(started[0])->Params().IndexOfName(QStringLiteral("LastSyncTime")), 0);
    EXPECT_EQ(list.FindParam(started[0])->Params().Values(QStringLiteral("URL")), QStringLiteral("webcal://feed"));
}

// Each account carries a flag for "receive all". Account 3 has it off, so receiving all skips it,
// while its own menu entry still checks it and sending all includes it. Account 1 is the pseudo
// account and takes part in none of these.
TEST_F(ToolsDBTest, receiveAllSkipsAnAccountNotMarkedWhoseOwnItemStillChecksIt) {
    ASSERT_TRUE(Open());
    vexatest::TMailAccountsShellFake mailAccounts;
    mailAccounts.DefaultAccount = [](TDB&) { return qint64(2); };
    vexatest::TMailTransferShellFake transfer;
    transfer.Accounts = [] {
        return std::vector<IMailTransferShell::TTransferAccount>{
            {1, QStringLiteral("Local"), true}, {2, QStringLiteral("Home"), true}, {3, QStringLiteral("Work"), false}};
    };
    const auto calls = [&transfer](const char* Kind) {
        QList<qint64> ids;
        // A recorded call is a line of words separated by blanks, with the account id second:
        // "CheckMail 3" and whatever follows gives 3. Kind is passed with its trailing blank, so a
        // longer command name with the same beginning does not match.
        for (const QString& call : transfer.Calls)
            if (call.startsWith(QLatin1String(Kind))) ids << call.section(u' ', 1, 1).toLongLong();
        return ids;
    };
    QMenu* receive = Form->FSendReceiveMenus[1];
    ASSERT_NE(receive, nullptr);
    Form->SendReceiveMIPopup(receive, 0);
    QStringList names;
    for (QAction* a : receive->actions()) {
        // The accounts stand above the first separator. What follows it is not an account.
        if (a->isSeparator()) break;
        names << a->text();
    }
    EXPECT_EQ(names, QStringList({"Home", "Work"})) << "the pseudo account is never listed";
    Form->TransferMail(0, 0);
    EXPECT_EQ(calls("CheckMail "), QList<qint64>({2}));
    // The second entry is "Work", account 3. The record is not cleared between calls, so its id is
    // added to the 2 from receiving all.
    receive->actions().at(1)->trigger();
    EXPECT_EQ(calls("CheckMail "), QList<qint64>({2, 3}));
    Form->TransferMail(1, 0);
    EXPECT_EQ(calls("SendMail "), QList<qint64>({2, 3})) << "sending all includes every account";
    // A default account of 0 stands for having none, and then the receive menu is hidden the next
    // time the Tools menu opens.
    mailAccounts.DefaultAccount = [](TDB&) { return qint64(0); };
    Form->ToolsMIPopup();
    EXPECT_FALSE(receive->menuAction()->isVisible());
}

// ---- A click on a notice -----------------------------------------------------------------

class ToolsNoticeDBTest : public ShellDBTest {
protected:
    // Today and Mail are faked so that the window can switch between them without the real
    // modules. The password is set after opening, so that the open itself does not ask for it and
    // a later restore can.
    void SetUp() override {
        ShellDBTest::SetUp();
        UseFakeTray();
        Settings::Options::MinimizeToTray = false;
        LockedModules = 0;
        Modules.Fake(vmToday);
        Modules.Fake(vmMail);
        ASSERT_TRUE(Open(vmToday));
        Form->FDB->ChangePassword(QStringLiteral("secret"), craRijndael_128);
        Form->show();
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // Cleared before the base TearDown, while Form and its database are still there. Both are
        // checked because SetUp may have stopped at its assertion, and TearDown runs even then.
        if (Form && Form->FDB && !Form->FDB->Password().isEmpty()) Form->FDB->SetPassword({}, craRijndael_128);
        ShellDBTest::TearDown();
        TMainForm::FTrayIconFactory = nullptr;
        TMainForm::FSystemTrayAvailable = [] { return false; };
        Settings::Options::MinimizeToTray.Reset();
        Settings::Lock::MinModules.Reset();
        LockedModules = 0;
    }
    ModuleRegistration Modules;
};

TEST_F(ToolsNoticeDBTest, aClickWhileMinimisedRestoresForTheMailModuleAndAsksThePasswordOnce) {
    vexatest::TMailWindowShellFake mailWindow;
    // MinModules is a bit mask with one bit per module. With the Mail bit set, minimising locks
    // that module, so getting back to it takes the password.
    Settings::Lock::MinModules = 1 << vmMail;
    int selected = 0;
    mailWindow.OnSelectNewMailFolder = [&selected](TSyncForm*) { ++selected; };
    Form->showMinimized();
    // The change of window state arrives as an event. Without processing it FMinimized would not
    // be set yet.
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->FMinimized);
    TPromptAnswerer answers;
    // A single password is queued. Restoring uses it, and the switch to Mail that follows has to
    // manage without asking.
    answers.AnswerPassword(QStringLiteral("secret"));
    Form->NotificationClick();
    EXPECT_EQ(answers.Calls().size(), 1) << "the restore asked; the switch does not ask again";
    EXPECT_FALSE(Form->FMinimized);
    EXPECT_EQ(Form->FViewMode, vmMail);
    EXPECT_EQ(selected, 1);
}

TEST_F(ToolsNoticeDBTest, aClickWhileTheWindowIsBeingMinimisedOnlyRemembersTheMailModule) {
    // The flag is set by hand to hold the window in the middle of being minimised. The click must
    // not switch modules now: the view stays on Today and FRestoreMail notes the wish for later.
    // Both flags are reset at the end so that the teardown meets an ordinary window.
    Form->FMinimizing = true;
    Form->NotificationClick();
    EXPECT_TRUE(Form->FRestoreMail);
    EXPECT_EQ(Form->FViewMode, vmToday);
    Form->FMinimizing = false;
    Form->FRestoreMail = false;
}

// ---- CSV imports ---------------------------------------------------------------------------

TEST_F(ToolsDBTest, theCSVImportsUseTheDefaultCalendarAndListCreatedWhenMissing) {
    ASSERT_TRUE(Open());
    const QString csv = Data.File(QStringLiteral("in/events.csv"));
    QDir().mkpath(Data.File(QStringLiteral("in")));
    // Takes the place of the file dialog. Only the folder is created, not the file itself, since
    // the fake import opens nothing and just notes the id it is given.
    TMainForm::FOpenCSVDialog = [csv](QWidget*, const QString&, QString& FileName) {
        FileName = csv;
        return true;
    };
    qint32 calendar = 0, list = 0;
    vexatest::TImportShellFake imports;
    imports.OnImportEventsFromCSV = [&calendar](const QString&, qint32 id) {
        calendar = id;
        return true;
    };
    imports.OnImportToDosFromCSV = [&list](const QString&, qint32 id) {
        list = id;
        return true;
    };
    Form->FileImpTasksCSVMIClick();
    // Zero means that the import was not called or got no target. The new database had to be given
    // a calendar first.
    EXPECT_NE(calendar, 0);
    EXPECT_EQ(calendar, GetDefaultCalendar(*Form->FDB, 0, false, false)) << "the one made is the default now";
    EXPECT_EQ(Form->FViewMode, vmCalendar);
    Form->FileImpToDosCSVMIClick();
    EXPECT_NE(list, 0);
    EXPECT_EQ(list, GetDefaultToDoList(*Form->FDB, 0, false, false));
    EXPECT_EQ(Form->FViewMode, vmTasks);
    // The folder of the chosen file is remembered: "in/events.csv" leaves "in". The setting and
    // the dialog function are reset afterwards because they outlive the test.
    EXPECT_EQ(Settings::Files::LastImportDir.Get(), Data.File(QStringLiteral("in")));
    Settings::Files::LastImportDir.Reset();
    TMainForm::FOpenCSVDialog = {};
}

// What the user looks at decides: the calendar (or to-do) module's own
// default receives the rows; another module shown means the database's.
TEST_F(ToolsDBTest, theCSVImportsGoToTheShownModulesOwnDefault) {
    ModuleRegistration modules;
    modules.Fake(vmCalendar);
    modules.Fake(vmTasks);
    ASSERT_TRUE(Open(vmToday));
    QDir().mkpath(Data.File(QStringLiteral("in")));
    const QString csv = Data.File(QStringLiteral("in/rows.csv"));
    TMainForm::FOpenCSVDialog = [csv](QWidget*, const QString&, QString& FileName) {
        FileName = csv;
        return true;
    };
    qint32 calendar = 0, list = 0;
    vexatest::TImportShellFake imports;
    imports.OnImportEventsFromCSV = [&calendar](const QString&, qint32 id) {
        calendar = id;
        return true;
    };
    imports.OnImportToDosFromCSV = [&list](const QString&, qint32 id) {
        list = id;
        return true;
    };
    vexatest::TCalendarShellFake calendarModule;
    // The calendar and to-do modules answer with ids of their own, 4242 and 4343, so the id an
    // import receives tells which module was asked.
    calendarModule.DefaultCalendar = 4242;
    struct TToDosModule final : IToDosShell {
        qint64 ToDosDefaultList(TSyncForm*) override { return 4343; }
    } todoModule;
    // Declared after the module it points to, so it is destroyed first and the registration ends
    // before the object does.
    TShellInterfaceScope<IToDosShell> todoModuleScope(&todoModule);
    struct TCase {
        int Shown;
        bool Events;
        qint32 Expected; // 0: the database's default
    };
    // Events with the calendar shown go to 4242, and to-dos with the task list shown go to 4343.
    // In the two crossed cases, such as events while the tasks are shown, the module in view has
    // no say over this kind of row, and the database's default is used.
    for (const TCase c : {TCase{vmCalendar, true, 4242}, TCase{vmTasks, false, 4343}, TCase{vmTasks, true, 0},
                          TCase{vmCalendar, false, 0}}) {
        Form->SetViewMode(c.Shown);
        ASSERT_EQ(Form->FViewMode, c.Shown);
        // Both are cleared for each case, so an id left over from the previous one cannot satisfy
        // the check.
        calendar = list = 0;
        if (c.Events) Form->FileImpTasksCSVMIClick();
        else Form->FileImpToDosCSVMIClick();
        const qint32 expected = c.Expected != 0 ? c.Expected
                                : c.Events    ? GetDefaultCalendar(*Form->FDB, 0, false, false)
                                              : GetDefaultToDoList(*Form->FDB, 0, false, false);
        // Guards the comparison below: if the database had no default and the import got nothing,
        // both sides would be 0 and look equal.
        EXPECT_NE(expected, 0);
        EXPECT_EQ(c.Events ? calendar : list, expected) << c.Shown << c.Events;
    }
    Settings::Files::LastImportDir.Reset();
    TMainForm::FOpenCSVDialog = {};
}

} // namespace
// The main window's empty-trash command deletes for good: it asks first,
// with the trash window's question, and No leaves the trash as it was.
TEST_F(ToolsDBTest, emptyTrashAsksFirstAndNoKeepsTheTrash) {
    ASSERT_TRUE(Open());
    TDB& db = *Form->FDB;
    const qint64 trashed = NewItemID(itContact);
    // The row is committed before the command runs, so that it finds the contact in the trash.
    // Setting Deleted to a time is what puts it there.
    TWriteTransaction tr(db);
    TSQL& insert = *db.PrepareWriteSQL(
        1, QStringLiteral("insert into ContactEditView (idContact, idAccount, CollAdr, Subject, Status, Deleted, "
                          "ReadAccess, WriteAccess) values (:P0, 1, 0, 'Gone', 1, current_timestamp, -1, -1)"));
    insert.Params()[0].SetAsInt64(trashed);
    insert.ExecQuery();
    tr.Commit();
    // Counts by the id of the one contact inserted, so the result is 1 while it is in the database
    // and 0 once it is gone for good.
    const auto inTrash = [&] {
        return db.ReadFieldAsInteger(QStringLiteral("select count(*) from ContactEditView where idContact=:P0"),
                                     trashed);
    };
    // No comes first because Yes removes the row. In this order one inserted contact serves both
    // cases.
    for (const int answer : {IDNO, IDYES}) {
        TPromptAnswerer answers;
        answers.AnswerButton(answer);
        Form->EmptyTrashExecute();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, GetLangStr(2808));
        EXPECT_EQ(inTrash(), answer == IDYES ? 0 : 1) << answer;
    }
}

TEST_F(ToolsDBTest, emptyTrashFollowsTheTrashSettingAndNewAccountNeedsTheChooser) {
    ASSERT_TRUE(Open());
    // The actions are found by object name, so these names have to stay as they are for the test
    // to reach them.
    QAction* empty = Form->findChild<QAction*>(QStringLiteral("EmptyTrash"));
    QAction* account = Form->findChild<QAction*>(QStringLiteral("NewAccount"));
    ASSERT_TRUE(empty && account);
    const bool trashWas = Settings::Trash::Enabled;
    // Visibility is worked out when the Tools menu opens, so the menu is opened again after each
    // change of the setting.
    for (const bool trash : {true, false}) {
        Settings::Trash::Enabled = trash;
        Form->ToolsMIPopup();
        EXPECT_EQ(empty->isVisible(), trash);
    }
    Form->ToolsMIPopup();
    EXPECT_FALSE(account->isVisible()) << "without the chooser there is nothing to add accounts with";
    {
        // The account chooser exists for the length of this block. Opening the menu again notices
        // it and shows the command, and triggering the action goes through to the fake.
        vexatest::TSyncAccountsShellFake accounts;
        Form->ToolsMIPopup();
        EXPECT_TRUE(account->isVisible());
        OfflineMode = false;
        account->trigger();
        EXPECT_EQ(accounts.AddAccountsKinds, std::vector<int>{-1}) << "the new-account command offers every kind";
    }
    // The setting outlives the test, so the value found at the start is put back.
    Settings::Trash::Enabled = trashWas;
}

} // namespace vexashelltest
