// The main window's open and close of a real program database.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/ItemServices.h"
#include "core/items/CalendarServices.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ItemHelpers.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "testing/ProgramShellFake.h"
#include "testing/TestSupport.h"
#include "testing/SyncShellFake.h"
#include "testing/DropboxShellFake.h"
#include "testing/MailTransferShellFake.h"
#include "testing/MailAccountsShellFake.h"

#include <QFile>
#include <QFileInfo>
#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Drives the main window's open, save and close on a real database file and checks what remains in
// the window, in the database and in the recorded lines. The fixture hands over a closed file and
// a new window, so a test opens the file itself and clears the record when only later steps
// matter. Fakes stand in for sync, mail and Dropbox while they are in scope, and their call lists
// show what the window asked of them. Changes from outside the window are made through a second
// connection. Two derived fixtures prepare a database kept in Dropbox and one with Google shared
// categories.
TEST_F(ShellDBTest, openAndCloseRunTheirStepsAndEventsInOrder) {
    vexatest::TSyncShellFake sync;
    // One list is shared by the sync fake, the program hooks and the mail fake, so the comparison
    // at the end checks the order across all three and not just within each.
    QStringList& calls = sync.Calls;
    vexatest::TProgramShellFake program;
    program.OnBeforeDatabaseOpen = [&] { calls << QStringLiteral("before open"); };
    program.OnAfterDatabaseOpen = [&] { calls << QStringLiteral("after open"); };
    vexatest::TMailManagersShellFake mail;
    mail.Record = &calls;

    ASSERT_TRUE(Open());
    EXPECT_TRUE(Form->Connected());
    EXPECT_TRUE(Form->NoDBOpenLab->isHidden());
    EXPECT_FALSE(Settings::Files::FileClosed.Get());
    // The open leaves five alerts registered on the connection; an alert added to or dropped from
    // the open steps changes this number.
    EXPECT_EQ(Form->FDB->AlertCount(), 5);
    Form->DBClose(false);
    EXPECT_FALSE(Form->Connected());
    EXPECT_FALSE(Form->NoDBOpenLab->isHidden());
    EXPECT_TRUE(Settings::Files::FileClosed.Get());

    // The list is both the filter and the expected result. Only drops lines that are not in it, so
    // an additional log line elsewhere does no harm, while a listed line that is missing, repeated
    // or out of order fails the comparison.
    const QStringList order{QStringLiteral("DBOpen"),          QStringLiteral("event:AfterOpen"),
                            QStringLiteral("DBStartThreads"),  QStringLiteral("event:StartThreads"),
                            QStringLiteral("DBStartThreads OK"), QStringLiteral("DBOpen OK"),
                            QStringLiteral("DBClose"),         QStringLiteral("event:BeforeClose"),
                            QStringLiteral("DBSave"),          QStringLiteral("DBSave OK"),
                            QStringLiteral("DBStopThreads"),   QStringLiteral("event:StopThreads"),
                            QStringLiteral("DBStopThreads OK"), QStringLiteral("event:AfterClose"),
                            QStringLiteral("DBClose OK")};
    EXPECT_EQ(Only(order), order);
    // The quit signals are taken back when the whole open is over.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("before open"), QStringLiteral("StartMailManagers 1"),
                                  QStringLiteral("StartThreadManager 1"), QStringLiteral("RefreshNewMail"),
                                  QStringLiteral("after open"), QStringLiteral("StopThreadManager"),
                                  QStringLiteral("FreeSyncScheduler"), QStringLiteral("RefreshNewMail")}));
}

TEST_F(ShellDBTest, theOpenFileRequestedAgainShowsItsNoticeAndChangesNothing) {
    ASSERT_TRUE(Open());
    // Cleared after the first open, so a DBClose line found below can only come from the second
    // request.
    ShellRecord().clear();
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    // The repeated request counts as a success: the caller gets true because the wanted file is
    // open, although no open step ran.
    EXPECT_TRUE(Open());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("open already"));
    EXPECT_EQ(answers.Calls().at(0).Caption, QStringLiteral("Information"));
    EXPECT_FALSE(ShellRecord().contains(QStringLiteral("DBClose")));
    EXPECT_TRUE(Form->Connected());
}

TEST_F(ShellDBTest, aRefusedOpenLeavesNoDatabaseAndTheNoticeShown) {
    // An empty file name is refused as well, before the missing file is tried.
    EXPECT_FALSE(Form->DBOpen(QString(), false, -1, false));
    vexatest::TempFolder folder;
    const QString missing = folder.File(QStringLiteral("missing.vexa"));
    TPromptAnswerer answers;
    EXPECT_FALSE(Form->DBOpen(missing, false, -1, false));
    EXPECT_FALSE(Form->Connected());
    EXPECT_FALSE(Form->NoDBOpenLab->isHidden());
    // The opening flag has to fall on the refused path too, not just at the end of a successful
    // open.
    EXPECT_FALSE(Form->FOpening);
    EXPECT_FALSE(ShellRecord().contains(QStringLiteral("DBOpen OK")));
}

TEST_F(ShellDBTest, withoutForceAClosedWindowClosesNothing) {
    // With nothing connected the call ends before its first log line, so even the opening DBClose
    // entry is absent.
    Form->DBClose(false);
    EXPECT_FALSE(ShellRecord().contains(QStringLiteral("DBClose")));
}

TEST_F(ShellDBTest, theModuleShownAfterAnOpenFallsBackInTurn) {
    // A ViewMode of -1 means that the caller names no module. In the row with 0, 1 and 3 disabled
    // the stored module 3 is unusable, and the search from 0 upwards stops at 2.
    struct Case {
        int StartModule;
        int Stored;
        QList<int> Disabled;
        int ViewMode;
        int Expected;
    } cases[] = {
        {2, 3, {}, -1, 2},          // the start module
        {2, 3, {2}, -1, 3},         // disabled: the stored one
        {-1, 5, {}, -1, 5},         // none: the stored one
        {-1, -4, {}, -1, 0},        // a negative stored one: Today
        {9, 12, {}, -1, 0},         // out of range either way
        {-1, 3, {0, 1, 3}, -1, 2},  // the stored one disabled: the first enabled
        {2, 3, {}, 6, 6},           // a given module wins
        {-1, 3, {0, 1, 2, 3, 4, 5, 6, 7}, -1, 0}, // every module off: nothing fails
    };
    for (const Case& c : cases) {
        Settings::Options::StartModule = c.StartModule;
        // Rewrites the whole array for each row, so a module disabled by one row is enabled again
        // for the next unless that row lists it too.
        for (int i = 0; i < ModuleCount; ++i) ModuleEnabled[size_t(i)] = !c.Disabled.contains(i);
        // The stored module is a column of ParamView. It is written while the window has the file
        // closed, and the connection is dropped before the open that reads it.
        auto other = Connect(QStringLiteral("SYSDBA"));
        Exec(*other, QStringLiteral("update ParamView set ViewMode=%1").arg(c.Stored));
        other.reset();
        ASSERT_TRUE(Open(c.ViewMode));
        EXPECT_EQ(CurrentModule.load(), c.Expected) << c.StartModule << " " << c.Stored;
        EXPECT_EQ(Form->FOpenModule, c.Expected);
        // Sets the view back to none before the close, so the module of this row is not carried
        // into the next one.
        Form->FViewMode = -1;
        Form->DBClose(false);
    }
}

TEST_F(ShellDBTest, anotherConnectionsContactReachesTheCachesAndTheTrashFlag) {
    // The idle pass would take the trash flag at once.
    Settings::Trash::Enabled = false;
    vexatest::TMailAccountsShellFake mailAccounts;
    QStringList accountCalls;
    mailAccounts.Record = &accountCalls;
    ASSERT_TRUE(Open());
    vexatest::ProcessFor(300); // the first answer after registering is not an alert
    // The flags and the call list are cleared only after the wait, so whatever is set later comes
    // from the contact stored below and not from the open itself.
    ContactDatesChanged = false;
    Form->FItemsChanged = false;
    Form->FContactsChanged = false;
    accountCalls.clear();
    auto other = Connect(QStringLiteral("SYSDBA"));
    TContactList contacts(*other);
    TContact* ann = contacts.AddNew();
    ann->SetFieldByID(1, QStringLiteral("Ann"));
    ann->Store(false);
    // Alerts arrive through the event loop, so the test has to pump it. Both flags are awaited
    // together because nothing here fixes which one is raised first.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Form->FContactsChanged && Form->FItemsChanged; }));
    EXPECT_TRUE(ContactDatesChanged);
    // A lower bound, since the number of times the pictures are cleared while the alerts are
    // handled is not part of the rule.
    EXPECT_GE(accountCalls.count(QStringLiteral("ClearSenderPictures")), 1);
    // The base fixture's TearDown does not restore this setting, so the test does it.
    Settings::Trash::Enabled.Reset();
}

// An attachment frame, as the frames module makes it: it counts message 1225.
class TCountingAttachmentFrame : public QWidget {
public:
    using QWidget::QWidget;
    int Seen = 0;

protected:
    // Counts the attachment message and reports it as handled. Everything else must go on to
    // QWidget, which the frame needs for its normal showing and painting.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Type(AttachmentsChangedEventType)) {
            ++Seen;
            return true;
        }
        return QWidget::event(e);
    }
};

TEST_F(ShellDBTest, theAttachmentAlertReachesAFrameNestedInAnItemWindow) {
    ASSERT_TRUE(Open());
    // A top-level window of its own, not a child of the main window, with the frame two levels
    // down: the alert has to be passed to other windows and to more than their direct children.
    // The stack object owns the page and both frames and deletes them at the end.
    QWidget itemWindow;
    auto* page = new QWidget(&itemWindow);
    auto* frame = new TCountingAttachmentFrame(page);
    frame->setProperty(AttachmentFrameProperty, true);
    // Same class and same parent but without the property, which proves that the property selects
    // the receivers and not the type.
    auto* plain = new TCountingAttachmentFrame(page);
    itemWindow.show();
    // Lets the first answers after registering pass, so that the insert below is what raises the
    // alert.
    vexatest::ProcessFor(300);
    auto other = Connect(QStringLiteral("SYSDBA"));
    Exec(*other, QStringLiteral("insert into AttachmentEditView (idAttachment, idParent, FileName) values (77, 1, 'a.txt')"));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return frame->Seen > 0; }));
    EXPECT_EQ(plain->Seen, 0);
}

TEST_F(ShellDBTest, aSaveOfAVanishedFileShowsItsErrorAndWritesNothing) {
    ASSERT_TRUE(Open());
    // The path stops existing while the window still has the database open, the case a save has to
    // notice before it writes.
    ASSERT_TRUE(QFile::rename(DatabaseFile(), DatabaseFile() + QStringLiteral(".moved")));
    ShellRecord().clear();
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK);
        Form->DBSave();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("file vanished"));
        EXPECT_EQ(answers.Calls().at(0).Caption, QStringLiteral("Error"));
    }
    // Compared with the whole record rather than through Only: the save logged its start and
    // nothing after it, so there is no DBSave OK.
    EXPECT_EQ(ShellRecord(), QStringList{QStringLiteral("DBSave")});
    // Moved back so that the clean-up finds the file under its own name.
    ASSERT_TRUE(QFile::rename(DatabaseFile() + QStringLiteral(".moved"), DatabaseFile()));
}

TEST_F(ShellDBTest, theOfflineRowIsReadAndRemovedOnceOnline) {
    {
        auto other = Connect(QStringLiteral("SYSDBA"));
        WriteParam2(*other, QStringLiteral("OfflineMode"), QStringLiteral("1"), 0);
        // The second entry has no equals sign and is dropped while the text is read, which leaves
        // 00000030=5 below.
        WriteParam2(*other, QStringLiteral("TasksDurations"), QStringLiteral("00000030=5,junk"), 0);
    }
    ASSERT_TRUE(Open());
    EXPECT_TRUE(OfflineMode);
    EXPECT_EQ(Form->DurationsText(), QStringLiteral("00000030=5"));
    // The save brings the row into line with the flag: online removes it, offline writes 1. An
    // empty ReadParam2 result could also mean a row with an empty value, hence the count as well.
    OfflineMode = false;
    Form->DBSave();
    EXPECT_TRUE(ReadParam2(*Form->FDB, QStringLiteral("OfflineMode"), 0).isEmpty());
    EXPECT_EQ(Form->FDB->ReadFieldAsInteger(
                  QStringLiteral("select count(*) from Param2View where Name='OfflineMode'")),
              0);
    OfflineMode = true;
    Form->DBSave();
    EXPECT_EQ(ReadParam2(*Form->FDB, QStringLiteral("OfflineMode"), 0), QStringLiteral("1"));
    // The flag is program-wide and would otherwise reach the tests that follow.
    OfflineMode = false;
}

TEST_F(ShellDBTest, theCaptionNamesTheOpenFile) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("test.vexa - ") + ProgramTitle);
    // The fields are set directly, so UpdateCaption has to be called by hand. The Dropbox name
    // takes the place of the file name until the download is marked as failed; from then on the
    // caption names the local file that is really open.
    Form->FDropboxName = QStringLiteral("shared.vexa");
    Form->UpdateCaption();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("shared.vexa - ") + ProgramTitle);
    Form->FDropboxFailed = true;
    Form->UpdateCaption();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("test.vexa - ") + ProgramTitle);
    Form->FDropboxName.clear();
    Form->DBClose(false);
    EXPECT_EQ(Form->windowTitle(), ProgramTitle);
}

// A database kept in Dropbox: the download before the open, its questions
// and the tokens written back.
class ShellDropboxTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        SetLangTexts({{81, QStringLiteral("Warning")},
                      {4373, QStringLiteral("download failed")},
                      {8572, QStringLiteral("offline")}});
        // The first open of the program makes the user's ParamView row.
        ASSERT_TRUE(Open());
        Exec(*Form->FDB, QStringLiteral("update ParamView set DropboxName='shared.vexa', "
                                        "DropboxToken='$RT$refresh-1', DropboxRevision='r1'"));
        // Closed again so that OpenRemote in a test runs the complete open, download included.
        Form->DBClose(false);
        // Installed only after the preparing open, so Downloads holds nothing but the calls made
        // by the test.
        Dropbox.emplace();
        // The new revision is handed out even when the download is set to fail. That lets the
        // failure test prove that the window stores a revision only after a success.
        Dropbox->Download = [this](const QString& file, const QString& name, const QString& token,
                                   const QString& refresh, const QString& revision, QString& newRevision) {
            // Only the bare file name is kept, because the folder of the database is not part of
            // what the tests compare.
            Downloads << QStringList{QFileInfo(file).fileName(), name, token, refresh, revision};
            newRevision = QStringLiteral("r2");
            return DownloadSucceeds;
        };
    }
    // The base TearDown destroys the window first; the Dropbox fake goes last, so calls made while
    // the window is closing still find it.
    void TearDown() override {
        OfflineMode = false;
        ShellDBTest::TearDown();
        Dropbox.reset();
    }
    bool OpenRemote() { return Form->DBOpen(DatabaseFile(), false, -1, true); }
    QList<QStringList> Downloads;
    std::optional<vexatest::TDropboxShellFake> Dropbox;
    bool DownloadSucceeds = true;
};

TEST_F(ShellDropboxTest, aDownloadedCopyOpensWithTheNewRevisionAndTheRefreshToken) {
    ASSERT_TRUE(OpenRemote());
    ASSERT_EQ(Downloads.size(), 1);
    // The column held $RT$refresh-1. The prefix marks a refresh token, so the access token arrives
    // empty and refresh-1 is passed in the place for the refresh token.
    EXPECT_EQ(Downloads.at(0), (QStringList{QStringLiteral("test.vexa"), QStringLiteral("shared.vexa"), QString(),
                                            QStringLiteral("refresh-1"), QStringLiteral("r1")}));
    EXPECT_EQ(Dropbox->Watched, QStringList{QStringLiteral("shared.vexa")});
    EXPECT_EQ(Form->FDB->ReadFieldAsString(QStringLiteral("select DropboxToken from ParamView")),
              QStringLiteral("$RT$"))
        << "the refresh token found in the column moved to the secret store";
    EXPECT_EQ(Form->FDB->ReadFieldAsString(QStringLiteral("select DropboxRevision from ParamView")),
              QStringLiteral("r2"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("shared.vexa - ") + ProgramTitle);
}

TEST_F(ShellDropboxTest, offlineTheQuestionDecidesAndNoLeavesItClosed) {
    OfflineMode = true;
    {
        auto other = Connect(QStringLiteral("SYSDBA"));
        // The stored row is what a save made while offline leaves behind, so the flag and the
        // database agree before the open.
        WriteParam2(*other, QStringLiteral("OfflineMode"), QStringLiteral("1"), 0);
    }
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDNO);
        EXPECT_FALSE(OpenRemote());
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("offline"));
        // The mask separates the default-button bits from the icon and button bits. The second
        // button is No, so confirming without reading does not go online.
        EXPECT_EQ(answers.Calls().at(0).Flags & MB_DEFMASK, MB_DEFBUTTON2);
    }
    EXPECT_FALSE(Form->Connected());
    EXPECT_TRUE(Downloads.isEmpty());
    TPromptAnswerer answers;
    answers.AnswerButton(IDYES);
    EXPECT_TRUE(OpenRemote());
    // Yes ends offline mode even though the stored row still said 1, and the download then runs
    // once; the refusal before it had started none.
    EXPECT_FALSE(OfflineMode);
    EXPECT_EQ(Downloads.size(), 1);
}

TEST_F(ShellDropboxTest, aFailedDownloadAsksAndCancelLeavesItClosed) {
    DownloadSucceeds = false;
    {
        TPromptAnswerer answers;
        answers.AnswerButton(IDCANCEL);
        EXPECT_FALSE(OpenRemote());
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("download failed"));
    }
    EXPECT_FALSE(Form->Connected());
    EXPECT_FALSE(Form->NoDBOpenLab->isHidden());
    TPromptAnswerer answers;
    // OK accepts the local copy. The open succeeds with FDropboxFailed set, and the stored
    // revision stays r1 although the fake had offered r2.
    answers.AnswerButton(IDOK);
    EXPECT_TRUE(OpenRemote());
    EXPECT_TRUE(Form->FDropboxFailed);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("test.vexa - ") + ProgramTitle) << "the local copy";
    EXPECT_EQ(Form->FDB->ReadFieldAsString(QStringLiteral("select DropboxRevision from ParamView")),
              QStringLiteral("r1"));
}

// Supplies a shared category 501 with one event in it and an ordinary category 502, so a test can
// tell a deletion aimed at the shared ones from one that takes everything.
class ShellGoogleSharedTest : public ShellDBTest {
protected:
    void AddCategory(qint32 id, const QString& name, TCategoryType type) {
        TCategoryList list(*Form->FDB);
        list.Load();
        TCategory c;
        c.SetidCategory(id);
        c.SetName(name);
        list.AddCategory(c);
        // The type is set on the list's own entry, found again by its id after the add, and not on
        // the local object; it has to be there before Store writes the list.
        list.FindCategory(id)->SetCategoryType(type);
        list.Store(false);
    }
    // Adds up one count per id, so 2 for the ids 501 and 502 means that both still exist.
    int Categories(const QList<qint32>& ids) {
        int found = 0;
        for (qint32 id : ids)
            found += Form->FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from Categories where idCategory=:P0"), id);
        return found;
    }
    // Needs the window's database open, because all rows are written through its connection. The
    // category comes before the event that refers to it.
    void Fill() {
        AddCategory(501, QStringLiteral("Team"), ctGoogleShared);
        AddCategory(502, QStringLiteral("Own"), ctCategory);
        const qint32 calendar = GetDefaultCalendar(*Form->FDB, 1, false, true);
        Exec(*Form->FDB, QStringLiteral("insert into TaskEditView (idTask, Calendar, Category, Title, ReadAccess, "
                                        "WriteAccess) values (9001, %1, 501, 'shared event', -1, -1)")
                             .arg(calendar));
    }
};

TEST_F(ShellGoogleSharedTest, theSharedCategoriesGoWithTheirEventsForTheOwner) {
    ASSERT_TRUE(Open());
    Fill();
    Form->DeleteGoogleSharedCategories();
    EXPECT_EQ(Categories({501}), 0);
    EXPECT_EQ(Categories({502}), 1);
    EXPECT_EQ(Form->FDB->ReadFieldAsInteger(QStringLiteral("select count(*) from Tasks where idTask=9001")), 0);
}

TEST_F(ShellGoogleSharedTest, theCloseDropsTemporaryProfilesAndTheSharedCategoriesWithoutAGoogleProfile) {
    struct TCase {
        bool Temporary;
        // All four combinations, because the two clean-ups are independent: the temporary profile
        // goes in any case, the shared category only when no Google profile exists.
        bool Google;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const TCase& c : cases) {
        ASSERT_TRUE(Open());
        // Each round uses the same fixed ids, so rows that survived the last close are removed
        // before Fill inserts them again, the event before its category.
        Exec(*Form->FDB, QStringLiteral("delete from Tasks where idTask=9001"));
        Exec(*Form->FDB, QStringLiteral("delete from Categories where idCategory in (501, 502)"));
        Exec(*Form->FDB, QStringLiteral("delete from ThreadView where idThread in (44, 45)"));
        Fill();
        if (c.Temporary)
            Exec(*Form->FDB, QStringLiteral("insert into ThreadView (idThread, Name, SyncType) values (45, 'Once', 0)"));
        if (c.Google)
            Exec(*Form->FDB, QStringLiteral("insert into ThreadView (idThread, Name, SyncType) values (44, 'Google', 6)"));
        Form->DBClose(true);
        ASSERT_FALSE(Form->Connected());
        // The clean-up is part of the close, so the result is read through a new connection once
        // the window has let go of the file.
        std::unique_ptr<TDB> check = Connect(QStringLiteral("SYSDBA"));
        const auto count = [&check](const QString& sql) { return check->ReadFieldAsInt64(sql); };
        const QString at = QStringLiteral("temporary %1, google %2").arg(c.Temporary).arg(c.Google);
        EXPECT_EQ(count(QStringLiteral("select count(*) from Threads where idThread=45")), 0) << at.toStdString();
        // With both profiles present, 45 is gone while 44, category 501 and event 9001 each count
        // 1. Without a Google profile those three count 0, and category 502 stays in every round.
        EXPECT_EQ(count(QStringLiteral("select count(*) from Threads where idThread=44")), c.Google ? 1 : 0) << at.toStdString();
        EXPECT_EQ(count(QStringLiteral("select count(*) from Categories where idCategory=501")), c.Google ? 1 : 0)
            << at.toStdString();
        EXPECT_EQ(count(QStringLiteral("select count(*) from Tasks where idTask=9001")), c.Google ? 1 : 0) << at.toStdString();
        EXPECT_EQ(count(QStringLiteral("select count(*) from Categories where idCategory=502")), 1) << at.toStdString();
    }
}

TEST_F(ShellGoogleSharedTest, aGoogleCalendarProfileKeepsThem) {
    ASSERT_TRUE(Open());
    Fill();
    Exec(*Form->FDB, QStringLiteral("insert into ThreadView (idThread, Name, SyncType) values (44, 'Google', 6)"));
    Form->DeleteGoogleSharedCategories();
    EXPECT_EQ(Categories({501, 502}), 2);
}

TEST_F(ShellGoogleSharedTest, anotherUserLeavesThemAlone) {
    ASSERT_TRUE(Open());
    Fill();
    // Closed directly: the close sequence would delete them itself.
    Form->FDB->Close();
    DB = Connect(QStringLiteral("SYSDBA"));
    ConnectSecondLogin();
    User.reset();
    // Opened on the database object and not through DBOpen, so none of the window's own open steps
    // run for this user.
    ASSERT_TRUE(Form->FDB->Open(DatabaseFile(), SecondLogin(), QString(), QString(), false));
    // User 1 is the owner in the other tests; under any other id the call below must leave both
    // categories alone.
    ASSERT_NE(Form->FDB->UserID(), 1);
    Form->DeleteGoogleSharedCategories();
    // Counted through the SYSDBA connection, so the result does not depend on what the second
    // login may read.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Categories where idCategory in (501, 502)")), 2);
    Form->FDB->Close();
}

TEST_F(ShellGoogleSharedTest, aDataPasswordDoesNotHideThemFromTheDeletion) {
    ASSERT_TRUE(Open());
    // Set before Fill, so the category names are enciphered when they are stored.
    Form->FDB->ChangePassword(QStringLiteral("secret"), craRijndael_128);
    ASSERT_FALSE(Form->FDB->Password().isEmpty());
    Fill();
    // Stored enciphered: a plain reader does not see the prefix.
    auto plain = Connect(QStringLiteral("SYSDBA"));
    // The shared type is kept as a prefix of the name. This connection has no data password and
    // sees only the stored form, so the deletion cannot rely on comparing the raw column with the
    // prefix.
    EXPECT_FALSE(plain->ReadFieldAsUTF8String(QStringLiteral("select Name from Categories where idCategory=501"))
                     .startsWith(QStringLiteral("_$googleshared$_")));
    plain.reset();
    Form->DeleteGoogleSharedCategories();
    EXPECT_EQ(Categories({501}), 0);
    EXPECT_EQ(Categories({502}), 1);
}

} // namespace
} // namespace vexashelltest
