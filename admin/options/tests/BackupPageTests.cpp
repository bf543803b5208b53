// The backup, auto-save, previous-versions and trash pages offscreen over a
// program database on the embedded engine with its backup thread writing
// into a temporary folder: the state shown, backing up and cancelling, the
// check boxes and their spin edits, the cloud space warning against a
// loopback WebDAV server, and the four cloud sign-ins through the sync
// layer's real hooks against loopback token endpoints, each credential
// ending in the secret store and never in the settings file.

#include "core/db/WriteTransaction.h"
#include "testing/LoopbackPeers.h"
#include "admin/dropbox/AuthCodeDlg.h"
#include "admin/dropbox/Dropbox.h"
#include "admin/options/BackupPage.h"
#include "admin/options/OptionsDlg.h"
#include "admin/options/OptionsSyncHooks.h"
#include "core/db/ItemServices.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Trash.h"
#include "core/platform/SecretStore.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "sync/forms/accounts/CloudLoginDlg.h"
#include "sync/forms/accounts/SyncAccounts.h"
#include "testing/DropboxServer.h"
#include "testing/GoogleDriveServer.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/TestSupport.h"
#include "testing/WebDAVServer.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using vexauitest::SpinUntil;

// The program database with its backup fields in reach.
class TBackupTestDatabase : public TDatabase {
public:
    void SetBackupLast(TDateTime Value) { FBackupLast = Value; }
    // Zero and the negative values are states, not sizes: 0 shows as never backed up, -1 as text
    // T1365 and -2 as T6307, the text a cancelled backup ends with.
    void SetBackupSizeValue(qint64 Value) { FBackupSize = Value; }
};

// A browser that signs in at once: it calls the redirect of the address it
// was given with the address's state and the answer.
QByteArray BPTGet(quint16 Port, const QByteArray& Target) {
    return vexatest::RawGet(Port, Target);
}

// A file that cannot be opened and an empty one both give an empty string, so a caller that
// expects content has to test for it.
QString BPTRead(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Runs the pages against a program database, with paths, settings file and secret store inside a
// temporary folder. Message boxes, confirmations and opened addresses go to recorders instead of
// the screen. What it replaces is global, so the old values are kept in members and TearDown puts
// them back.
class BackupPageTest : public vexatest::SchemaTest {
public:
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        OfflineMode = false;
        OptionsPageHooks() = TOptionsPageHooks();
        // Kept because derived fixtures register the sync layer's hooks over these.
        FSavedSyncHooks = OptionsSyncHooks();
        TLangTexts texts;
        for (int id : {11,   40,   80,   81,   82,   1360, 1361, 1362, 1363, 1364, 1365,
                       1366, 1367, 1370, 1373, 1412, 1419, 2638, 4474, 6306, 6307, 6664})
            texts.insert(id, QStringLiteral("T%1").arg(id));
        texts.insert(1368, QStringLiteral("Free %s of %s"));
        texts.insert(1369, QStringLiteral("Full <a href=\"space\">more</a>"));
        texts.insert(1371, QStringLiteral("Login %s|Size %s|Copies %s"));
        SetLangTexts(texts);
        // The order counts: TearDown puts these back by index, 0 to 3.
        FSaved = {IniFileName, TempDir, DefaultOpenDir, OlderIniFileName};
        IniFileName = Folder.File(QStringLiteral("Vexa.ini"));
        TempDir = Folder.File(QStringLiteral("temp/"));
        QDir().mkpath(TempDir);
        DefaultOpenDir = Folder.File(QStringLiteral("docs/"));
        OlderIniFileName.clear();
        // The secret store is moved into the test's folder before LoadSettings, because loading
        // reads the credentials from it.
        TSecretStore::ResetForTests(Folder.File(QStringLiteral("secrets")));
        {
            // The block closes the file, and so writes it out, before LoadSettings reads it.
            QFile ini(IniFileName);
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write("[Files]\nFileClosed=1\n");
        }
        LoadSettings();
        QDir().mkpath(Folder.File(QStringLiteral("backups")));
        // Starting state: backups go to a folder of the user's choice (type 1), to no online
        // service (-1), and three copies are kept. These follow LoadSettings so that loading does
        // not replace them.
        UIValues::Backup::FolderType = 1;
        UIValues::Backup::Folder = Folder.File(QStringLiteral("backups/"));
        Settings::Backup::OnlineType = -1;
        Settings::Backup::Copies = 3;
        Program = std::make_unique<TBackupTestDatabase>();
        ASSERT_TRUE(
            Program->Open(DatabaseFile(), QStringLiteral("SYSDBA"), QStringLiteral("m"), QString(), false));
        SetMainDatabase(Program.get());
        TUserPromptsUI prompts;
        prompts.MessageBox = [this](QObject*, const QString& Text, const QString& Caption, int Flags) {
            Boxes << Caption + QStringLiteral(": ") + Text;
            // The mask separates the button bits from the icon and other flags. A yes/no question
            // gets the test's BoxAnswer; other boxes are simply confirmed.
            return (Flags & MB_TYPEMASK) == MB_YESNO ? BoxAnswer : IDOK;
        };
        prompts.MessageDialog = [this](const QString& Text, bool& Show, int CheckTextID, int, int) {
            Dialogs << Text;
            EXPECT_TRUE(Show); // shown unticked
            EXPECT_EQ(CheckTextID, 1419);
            // The flag means "show again" in reverse of the tick: it comes in true for an unticked
            // box, and setting it to false is the same as ticking it.
            Show = !TickBackupNow;
            return true;
        };
        FSavedPrompts = SetUserPromptsUI(prompts);
        // Addresses go to Open, which records them; the second handler returns false and starts no
        // program.
        SetDesktopHandOff({[this](const QUrl& Url) { return Open(Url); },
                           [](const QString&, const QStringList&) { return false; }});
    }
    void TearDown() override {
        // Destroying a std::thread that is still joinable ends the process, so the browser thread
        // is joined first.
        if (Browser.joinable()) Browser.join();
        if (Program) {
            // OnBackupLine is called on the backup thread, so that thread must be finished before
            // the callback is taken away and the database destroyed.
            SpinUntil([this] { return Program->BackupThreadID() == 0; });
            Program->OnBackupLine = nullptr;
        }
        SetDesktopHandOff({});
        SetUserPromptsUI(FSavedPrompts);
        SetAuthCodeRequestHandler(nullptr);
        OptionsSyncHooks() = FSavedSyncHooks;
        OptionsPageHooks() = TOptionsPageHooks();
        SetMainDatabase(nullptr);
        Program.reset();
        TSecretStore::ResetForTests();
        IniFileName = FSaved[0];
        TempDir = FSaved[1];
        DefaultOpenDir = FSaved[2];
        OlderIniFileName = FSaved[3];
        OfflineMode = false;
        ClearLangTexts();
        ResetSettingsForTesting();
        SchemaTest::TearDown();
    }

    // The desktop's answer to an opened address: recorded; a sign-in
    // address is followed to its redirect with RedirectAnswer.
    bool Open(const QUrl& Url) {
        // Recorded fully encoded, so tests can compare the percent signs of the address as it was
        // sent.
        Opened << Url.toString(QUrl::FullyEncoded);
        const QUrlQuery query(Url);
        const QString redirect = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
        // An address without redirect_uri, such as a mail link or folder, is merely recorded; so
        // is a sign-in address while RedirectAnswer is empty.
        if (redirect.isEmpty() || RedirectAnswer.isEmpty()) return true;
        const QUrl target(redirect);
        const QByteArray path = target.path().toUtf8().isEmpty() ? "/" : target.path().toUtf8();
        const QByteArray state = query.queryItemValue(QStringLiteral("state")).toUtf8();
        const quint16 port = quint16(target.port());
        const QByteArray answer = RedirectAnswer;
        // Assigning to a joinable std::thread ends the process, so an earlier request is joined
        // before the member is used again.
        if (Browser.joinable()) Browser.join();
        // The request runs on its own thread, so Open returns at once and the sign-in can go on to
        // receive the redirect. The values are captured by copy because this function's locals are
        // gone by then.
        Browser = std::thread(
            [port, path, state, answer] { BPTGet(port, path + "?state=" + state + "&" + answer); });
        return true;
    }

    std::unique_ptr<TOptionsDialog> Show() {
        auto dialog = std::make_unique<TOptionsDialog>();
        // FormShow is called directly, which fills the pages without a window being shown.
        dialog->FormShow();
        return dialog;
    }
    template <class T> static T* C(TOptionsDialog& D, const char* Name) {
        T* control = D.Control<T>(QString::fromLatin1(Name));
        EXPECT_NE(control, nullptr) << Name;
        return control;
    }
    // The settings file as saved, then the settings loaded again from it
    // and the secret store.
    QString SaveAndReload() {
        // The text is read before the settings are reset. The store is then opened again on the
        // same folder, so whatever LoadSettings brings back must have come from disk and not from
        // memory.
        SaveSettings();
        const QString text = BPTRead(IniFileName);
        ResetSettingsForTesting();
        TSecretStore::ResetForTests(Folder.File(QStringLiteral("secrets")));
        LoadSettings();
        return text;
    }
    void ChooseService(TOptionsDialog& D, int Service) {
        // Leaves the box ticked whatever its state was, with at least one real click. An unticked
        // box is clicked once; a ticked one goes off and on again. The service is chosen after
        // that.
        C<QCheckBox>(D, "BackupOnlineCB")->click();
        if (!C<QCheckBox>(D, "BackupOnlineCB")->isChecked()) C<QCheckBox>(D, "BackupOnlineCB")->click();
        C<QComboBox>(D, "BackupServiceCB")->setCurrentIndex(Service);
    }
    // Counts the backup thread's output lines.
    void CountBackupLines() {
        Program->OnBackupLine = [this](const QString&) { ++BackupLines; };
    }

    vexatest::TempFolder Folder;
    std::unique_ptr<TBackupTestDatabase> Program;
    QStringList Boxes, Dialogs, Opened;
    int BoxAnswer = IDNO;
    // What the user does with the box in the confirmation after a sign-in: true ticks it and so
    // asks for a backup now.
    bool TickBackupNow = false;
    // The query the browser appends after the state, such as "code=..." or "error=...".
    QByteArray RedirectAnswer;
    std::thread Browser;
    // Atomic because the backup thread counts up while the test's thread reads.
    std::atomic<int> BackupLines{0};
    QStringList FSaved;
    TUserPromptsUI FSavedPrompts;
    TOptionsSyncHooks FSavedSyncHooks;
};

// Covers how the size and the upload error combine: a size of 0 counts as never backed up even
// with a date and an error present, a storage error becomes a link, and another error is appended
// in brackets.
TEST_F(BackupPageTest, theLastBackupIsShownByItsSizeAndTheUploadError) {
    struct TCase {
        bool Never;
        qint64 Size;
        QString UploadError;
        QString SizeText;
        Qt::TextFormat Format;
    };
    // Only the storage error is shown as rich text, since it carries a link. The server's answer
    // with <b> in it must stay plain, so that its tags appear as characters and are not
    // interpreted.
    const TCase cases[] = {
        {true, 0, QString(), SizeToText(0, 0), Qt::PlainText},
        {false, 0, QStringLiteral("x"), SizeToText(0, 0), Qt::PlainText},
        {false, 123456, QString(), SizeToText(123456, 0), Qt::PlainText},
        {false, -2, QString(), QStringLiteral("T6307"), Qt::PlainText},
        {false, -1, QString(), QStringLiteral("T1365"), Qt::PlainText},
        {false, 5000, QStringLiteral("storage-1048576"), QStringLiteral("Full <a href=\"space\">more</a>"),
         Qt::RichText},
        {false, 5000, QStringLiteral("HTTP/1.1 507 <b>Insufficient</b>"),
         QStringLiteral("T1365 (HTTP/1.1 507 <b>Insufficient</b>)"), Qt::PlainText},
        {false, -2, QStringLiteral("Cancelled"), QStringLiteral("T6307 (Cancelled)"), Qt::PlainText},
    };
    const TDateTime when = TDateTime::Encode(2026, 3, 4, 5, 6);
    for (const TCase& c : cases) {
        // A date of 1 January 2020 stands for "never"; the label then shows T4474 in place of a
        // date.
        Program->SetBackupLast(c.Never ? TDateTime::EncodeDate(2020, 1, 1) : when);
        Program->SetBackupSizeValue(c.Size);
        Settings::Backup::UploadError = c.UploadError;
        auto d = Show();
        const bool never = c.Never || c.Size == 0;
        EXPECT_EQ(C<QLabel>(*d, "BackupLastLB")->text(),
                  never ? QStringLiteral("T4474") : DateTimeToStr(when))
            << c.Size;
        EXPECT_EQ(C<QLabel>(*d, "BackupSizeLB")->text(), c.SizeText) << c.Size;
        EXPECT_EQ(C<QLabel>(*d, "BackupSizeLB")->textFormat(), c.Format) << c.Size;
        EXPECT_EQ(C<QPushButton>(*d, "BackupBtn")->text(), QStringLiteral("T1419"));
    }
}

TEST_F(BackupPageTest, backupNowStoresTheChoicesRunsTheThreadAndTheCancelShowsCancelledAtTheEnd) {
    // With this switch on, the first backup shows the notice T1367 and turns the switch off.
    Settings::Backup::UploadWarning = true;
    std::atomic<bool> started{false}, release{false};
    // Holds the backup thread at its first output line so that the running state can be observed.
    // The wait is at most 1000 times 10 milliseconds, about 10 seconds, so a failed test cannot
    // hang for good; once release is set, later lines pass at once.
    Program->OnBackupLine = [&](const QString&) {
        started = true;
        for (int i = 0; i < 1000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    auto d = Show();
    // Five differs from the three copies stored in SetUp, so the stored value shows that the click
    // took it from the spin edit.
    C<QSpinBox>(*d, "BackupCopUD")->setValue(5);
    QPushButton* button = C<QPushButton>(*d, "BackupBtn");
    ASSERT_TRUE(button->isEnabled());
    button->click();
    // The choices are settings at once; the notice is shown once.
    EXPECT_EQ(Settings::Backup::Copies.Get(), 5);
    EXPECT_EQ(UIValues::Backup::FolderType.Get(), 1);
    EXPECT_EQ(Settings::Backup::OnlineType.Get(), -1);
    EXPECT_FALSE(Settings::Backup::UploadWarning.Get());
    EXPECT_EQ(Boxes, QStringList{QStringLiteral("T1412: T1367")});
    // Waits until the backup has really produced output; without it the checks on the running
    // state and the cancel would race against the start of the thread.
    ASSERT_TRUE(SpinUntil([&] { return started.load(); }, 30000));
    EXPECT_EQ(button->text(), QStringLiteral("T11"));
    EXPECT_EQ(C<QLabel>(*d, "BackupLastLB")->text(), QStringLiteral("T1366"));
    EXPECT_TRUE(C<QLabel>(*d, "BackupSizeLB")->text().isEmpty());
    EXPECT_TRUE(d->BackupTimer->isActive());
    // The same button cancels while a backup runs. The thread is still held at this point, so the
    // caption shows the stopping state, T6306.
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("T6306"));
    release = true;
    // The dialog's timer watches the thread and stops when the backup has ended, so an inactive
    // timer means the final texts are in place.
    ASSERT_TRUE(SpinUntil([&] { return !d->BackupTimer->isActive(); }, 60000));
    EXPECT_EQ(Program->BackupThreadID(), 0u);
    EXPECT_EQ(C<QLabel>(*d, "BackupSizeLB")->text(), QStringLiteral("T6307"));
    EXPECT_EQ(button->text(), QStringLiteral("T1419"));
    EXPECT_EQ(Boxes.size(), 1);
}

// BackupBtn needs a usable target, and with the online box ticked also an authorised service and
// online mode. BackupAuthBtn needs the online box and online mode. Its caption depends on the
// stored credential alone, so it is right even when the button is disabled.
TEST_F(BackupPageTest, theTargetsEnableTheButtonsAndTheAuthorisationCaptionFollowsTheCredential) {
    struct TCase {
        bool Folder;
        int FolderType;
        QString SelFolder;
        bool Online;
        int Service;
        bool Offline;
        bool BackupEnabled;
        bool AuthEnabled;
        QString AuthCaption;
    };
    // Only service 3 gets a credential, so its caption is T1363 while services 0 and 1 show T1362.
    Settings::Backup::DBToken = QStringLiteral("db-refresh");
    const QString folder = Folder.File(QStringLiteral("backups/"));
    // Folder type 0 is the database's own folder and type 1 a chosen one, where a path of blanks
    // counts as none. The last two rows differ just in the online box: offline, a ticked service
    // blocks the backup even with a folder chosen, an unticked one does not.
    const TCase cases[] = {
        {true, 0, QString(), false, 0, false, true, false, QStringLiteral("T1362")},
        {true, 1, QStringLiteral("   "), false, 0, false, false, false, QStringLiteral("T1362")},
        {true, 1, folder, false, 0, false, true, false, QStringLiteral("T1362")},
        {false, 0, QString(), true, 1, false, false, true, QStringLiteral("T1362")},
        {false, 0, QString(), true, 3, false, true, true, QStringLiteral("T1363")},
        {true, 0, QString(), true, 3, true, false, false, QStringLiteral("T1363")},
        {true, 0, QString(), false, 3, true, true, false, QStringLiteral("T1363")},
    };
    for (const TCase& c : cases) {
        OfflineMode = c.Offline;
        auto d = Show();
        if (C<QCheckBox>(*d, "BackupFolderCB")->isChecked() != c.Folder)
            C<QCheckBox>(*d, "BackupFolderCB")->click();
        C<QComboBox>(*d, "BackupFolderTypeCB")->setCurrentIndex(c.FolderType);
        // The path is typed just for the chosen folder; for type 0 the edit shows the database's
        // folder, which is checked below.
        if (c.FolderType == 1) C<QLineEdit>(*d, "SelFolderEd")->setText(c.SelFolder);
        if (C<QCheckBox>(*d, "BackupOnlineCB")->isChecked() != c.Online)
            C<QCheckBox>(*d, "BackupOnlineCB")->click();
        C<QComboBox>(*d, "BackupServiceCB")->setCurrentIndex(c.Service);
        // The row's number for the failure message. It works because c is a reference into the
        // array; a copy would have another address.
        const QString shown = QString::number(&c - cases);
        EXPECT_EQ(C<QPushButton>(*d, "BackupBtn")->isEnabled(), c.BackupEnabled) << shown.toStdString();
        EXPECT_EQ(C<QPushButton>(*d, "BackupAuthBtn")->isEnabled(), c.AuthEnabled) << shown.toStdString();
        EXPECT_EQ(C<QPushButton>(*d, "BackupAuthBtn")->text(), c.AuthCaption) << shown.toStdString();
        EXPECT_EQ(C<QLineEdit>(*d, "SelFolderEd")->isEnabled(), c.Folder && c.FolderType == 1);
        EXPECT_EQ(C<QPushButton>(*d, "BrowseBtn")->isEnabled(), c.Folder && c.FolderType == 1);
        if (c.FolderType == 0 && c.Folder) {
            EXPECT_EQ(C<QLineEdit>(*d, "SelFolderEd")->text(),
                      QFileInfo(DatabaseFile()).absolutePath() + u'/');
        }
    }
}

// A value of 0 means "off": the box is unticked and the spin edit looks empty. Ticking the box
// fills in the default, unticking sets 0 again, and a value other than 0 ticks the box by itself.
TEST_F(BackupPageTest, eachCheckBoxAndItsSpinEditKeepInStep) {
    struct TCase {
        const char* Box;
        const char* Spin;
        int Default;
    };
    const TCase cases[] = {{"AutoSaveCB", "AutoSaveUD", 1},
                           {"PrevVerDaysCB", "PrevVerDaysUD", 90},
                           {"PrevVerStepsCB", "PrevVerStepsUD", 100}};
    // All three start at 0, so the boxes begin unticked and the defaults seen after the click
    // cannot come from stored values.
    Settings::Options::AutoSaveTime = 0;
    Settings::Options::PrevVersionsDays = 0;
    Settings::Options::PrevVersionsSteps = 0;
    auto d = Show();
    for (const TCase& c : cases) {
        QCheckBox* box = C<QCheckBox>(*d, c.Box);
        QSpinBox* spin = C<QSpinBox>(*d, c.Spin);
        EXPECT_FALSE(box->isChecked()) << c.Box;
        EXPECT_TRUE(spin->text().trimmed().isEmpty()) << c.Box;
        box->click();
        EXPECT_TRUE(box->isChecked()) << c.Box;
        EXPECT_EQ(spin->value(), c.Default) << c.Box;
        box->click();
        EXPECT_EQ(spin->value(), 0) << c.Box;
        EXPECT_TRUE(spin->text().trimmed().isEmpty()) << c.Box;
        spin->setValue(7);
        EXPECT_TRUE(box->isChecked()) << c.Box;
        // Typing 0 unchecks the box.
        spin->setFocus();
        // Selecting the old 7 makes the typed 0 replace it instead of being added to it. The Enter
        // key then commits the value.
        spin->selectAll();
        QTest::keyClicks(spin, QStringLiteral("0"));
        QTest::keyClick(spin, Qt::Key_Enter);
        EXPECT_EQ(spin->value(), 0) << c.Box;
        EXPECT_FALSE(box->isChecked()) << c.Box;
    }
}

TEST_F(BackupPageTest, typingPurgeDaysChoosesAutomaticPurgingAndTheCleaningBoxEnablesItsPanel) {
    // Zero days stands for no automatic purging, so the dialog opens with EmptyTrashRB chosen.
    Settings::Trash::DeleteDays = 0;
    auto d = Show();
    EXPECT_TRUE(C<QRadioButton>(*d, "EmptyTrashRB")->isChecked());
    QSpinBox* days = C<QSpinBox>(*d, "AutoPurgeUD");
    days->setFocus();
    days->selectAll();
    // The digits are typed without Enter: typing alone has to switch the radio button and enable
    // Apply.
    QTest::keyClicks(days, QStringLiteral("12"));
    EXPECT_TRUE(C<QRadioButton>(*d, "AutoPurgeRB")->isChecked());
    EXPECT_TRUE(d->ApplyBtn->isEnabled());
    // The first click disables the panel and the second enables it again, so the cleaning box ends
    // in its starting state and the 12 days typed before are stored at OK.
    C<QCheckBox>(*d, "CleaningCB")->click();
    for (const char* name : {"AutoPurgeRB", "AutoPurgeUD", "EmptyTrashRB"})
        EXPECT_FALSE(C<QWidget>(*d, name)->isEnabled()) << name;
    C<QCheckBox>(*d, "CleaningCB")->click();
    for (const char* name : {"AutoPurgeRB", "AutoPurgeUD", "EmptyTrashRB"})
        EXPECT_TRUE(C<QWidget>(*d, name)->isEnabled()) << name;
    ASSERT_TRUE(d->OKBtnClick());
    EXPECT_EQ(Settings::Trash::DeleteDays.Get(), 12);
}

TEST_F(BackupPageTest, deletingAllPreviousVersionsAsksFirstAndEmptiesTheHistory) {
    // A contact changed once keeps one previous version.
    for (const QString& sql :
         {QStringLiteral(
              "insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, "
              "FIELDSDATA, TAGS, STATUS, CREATED, LASTCHANGED) values (990001, 1, -1, -1, 'Ann', "
              "'0000000100041234', '', 0, current_timestamp, timestamp '2001-01-01')"),
          QStringLiteral("update CONTACTEDITVIEW set SUBJECT='Ann New' where IDCONTACT=990001")}) {
        // Each statement is committed by itself, so the update finds a finished row to keep a
        // version of, and the second connection, Program, can see the history.
        TWriteTransaction tr(*DB);
        DB->PrepareWriteSQL(1, sql)->ExecQuery();
        tr.Commit();
    }
    ASSERT_GT(CountHistory(*Program), 0);
    auto d = Show();
    QPushButton* button = C<QPushButton>(*d, "PrevVerDelBtn");
    ASSERT_TRUE(button->isEnabled());
    // The No answer comes first, while there is still history to lose; the Yes answer must then
    // empty it and disable the button. Both clicks have to ask, hence two equal entries in Boxes
    // at the end.
    BoxAnswer = IDNO;
    button->click();
    EXPECT_GT(CountHistory(*Program), 0);
    EXPECT_TRUE(button->isEnabled());
    BoxAnswer = IDYES;
    button->click();
    EXPECT_EQ(CountHistory(*Program), 0);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(Boxes, (QStringList{QStringLiteral("T82: T2638"), QStringLiteral("T82: T2638")}));
}

// An empty name means the database is not in Dropbox, so the button moves it in; a path means it
// is there, so the button moves it out. Offline, the click calls neither.
TEST_F(BackupPageTest, theDropboxButtonMovesTheDatabaseInOrOutOnlyWhenOnline) {
    struct TCase {
        bool Offline;
        QString Name;
        QStringList Calls;
        int Label;
    };
    SetLangTexts({{2411, QStringLiteral("out")}, {2412, QStringLiteral("in")}});
    const TCase cases[] = {{false, QString(), {QStringLiteral("to")}, 2412},
                           {false, QStringLiteral("/Apps/Vexa/test.vexa"), {QStringLiteral("from")}, 2411},
                           {true, QString(), {}, 2411}};
    // The main window's functions are global, so they are saved here and put back at the end; the
    // ones set below refer to locals of a single loop pass.
    const TBackupPageMainWindow saved = BackupPageMainWindow();
    for (const TCase& c : cases) {
        OfflineMode = c.Offline;
        QString name = c.Name;
        QStringList calls;
        // In order: the current Dropbox path, moving in and moving out. The two moves change the
        // name as a real move would, so the label after the click follows the new state.
        BackupPageMainWindow() = {[&name] { return name; },
                                  [&] {
                                      calls << QStringLiteral("to");
                                      name = QStringLiteral("/Apps/Vexa/test.vexa");
                                  },
                                  [&] {
                                      calls << QStringLiteral("from");
                                      name.clear();
                                  }};
        auto d = Show();
        EXPECT_EQ(C<QLabel>(*d, "DropboxLab")->text(),
                  c.Name.isEmpty() ? QStringLiteral("out") : QStringLiteral("in"));
        C<QPushButton>(*d, "DropboxBtn")->click();
        EXPECT_EQ(calls, c.Calls);
        if (!c.Offline) {
            EXPECT_EQ(C<QLabel>(*d, "DropboxLab")->text(), GetLangStr(c.Label));
        }
    }
    BackupPageMainWindow() = saved;
}

TEST_F(BackupPageTest, theLogsFolderLinkOpensTheLogsFolder) {
    auto d = Show();
    QTest::mouseClick(d->LogsFolderLbl, Qt::LeftButton);
    ASSERT_EQ(Opened.size(), 1);
    // Both sides are turned into absolute paths without a trailing slash, so the comparison does
    // not depend on how the folder is written.
    EXPECT_EQ(QDir(QUrl(Opened[0]).toLocalFile()).absolutePath(), QDir(LogsDir).absolutePath());
}

TEST_F(BackupPageTest, theBytesNeededAndTheSupportLinkFollowTheirRules) {
    // The space needed is the file size times the copies plus one, since the new backup must fit
    // beside the kept ones: 100 MB with 3 copies needs 400 MB. Text that is no number counts as 0
    // copies, and blanks around a number are ignored, so " 9 " gives 100 times 10.
    EXPECT_EQ(CloudBackupBytesNeeded(100 * 1048576LL, QStringLiteral("3")), 400 * 1048576LL);
    EXPECT_EQ(CloudBackupBytesNeeded(100, QStringLiteral("no number")), 100);
    EXPECT_EQ(CloudBackupBytesNeeded(100, QStringLiteral(" 9 ")), 1000);
    // The body is percent-encoded as UTF-8 and a lone carriage return becomes the pair %0D%0A; the
    // subject goes in as it is. Without the encoding, the & in the body would begin a new field of
    // the mail link.
    const QString link = CloudSpaceSupportLink(QStringLiteral("help@vexa.test"), QStringLiteral("More space"),
                                               QStringLiteral("Jürgen\r100 MB & more"));
    EXPECT_EQ(link,
              QStringLiteral(
                  "mailto:help@vexa.test?subject=More space&body=J%C3%BCrgen%0D%0A100%20MB%20%26%20more"));
}

// The maker's cloud behind a loopback WebDAV server with its quota.
class CloudSpaceTest : public BackupPageTest {
protected:
    // Service 0 is pointed at the loopback server with a valid login. The one-time upload notice
    // is switched off, so the boxes counted by the tests are the space warnings. The login has an
    // umlaut to test the encoding in the support mail.
    void SetUp() override {
        BackupPageTest::SetUp();
        RegisterSyncAccountHooks();
        Server = std::make_unique<vexatest::WebDAVServer>(QStringLiteral("jürgen"), QStringLiteral("pw"));
        Server->AddFolder(QStringLiteral("/remote.php/webdav"));
        Settings::Backup::VCServer = Server->Address();
        Settings::Backup::VCLogin = QStringLiteral("jürgen");
        Settings::Backup::VCPassword = QStringLiteral("pw");
        Settings::Backup::OnlineType = 0;
        Settings::Backup::UploadWarning = false;
        // The quotas in the tests are multiples of this size, so they fit whatever size the
        // database file has.
        FileSize = FileSizeOf(DatabaseFile());
        ASSERT_GT(FileSize, 0);
    }
    void TearDown() override {
        Server.reset();
        BackupPageTest::TearDown();
    }
    std::unique_ptr<vexatest::WebDAVServer> Server;
    qint64 FileSize = 0;
};

TEST_F(CloudSpaceTest, backupNowWarnsWhenTheCopiesDoNotFitAndTheSizeLinkAlwaysWarns) {
    struct TCase {
        qint64 Available;
        bool Warns;
    };
    // Three copies: four times the file must fit.
    const TCase cases[] = {{FileSize * 39 / 10, true}, {FileSize * 4 + FileSize / 100, false}};
    for (const TCase& c : cases) {
        Server->SetQuota(c.Available);
        Boxes.clear();
        Opened.clear();
        auto d = Show();
        C<QSpinBox>(*d, "BackupCopUD")->setValue(3);
        BoxAnswer = IDYES;
        // Without force the check does nothing until a backup choice has changed, so opening the
        // dialog alone raises no question.
        EXPECT_EQ(d->CheckCloudBackupSpace(false), false) << "nothing changed yet";
        // Backing up now checks first; a warning starts no backup.
        CountBackupLines();
        BackupLines = 0;
        C<QPushButton>(*d, "BackupBtn")->click();
        EXPECT_FALSE(d->FBackupChanged);
        EXPECT_EQ(Boxes.size(), c.Warns ? 1 : 0);
        // Without a warning a backup has started and has to finish before its lines are judged;
        // after a warning there is no thread and the wait ends at once.
        ASSERT_TRUE(SpinUntil([this] { return Program->BackupThreadID() == 0; }));
        EXPECT_EQ(BackupLines > 0, !c.Warns) << c.Available;
        if (c.Warns) {
            EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("T81: Free ") + SizeToText(c.Available, 0)));
            // Answering Yes to the warning opens the mail to support, with the login, the size and
            // the number of copies on separate lines of the body.
            ASSERT_EQ(Opened.size(), 1);
            EXPECT_TRUE(Opened[0].startsWith(
                QStringLiteral("mailto:support@vexaplanner.example?subject=T1370&body=")))
                << Opened[0].toStdString();
            EXPECT_TRUE(Opened[0].contains(QStringLiteral("Login%20j%C3%BCrgen%0D%0ASize%20")))
                << Opened[0].toStdString();
            EXPECT_TRUE(Opened[0].endsWith(QStringLiteral("Copies%203"))) << Opened[0].toStdString();
            EXPECT_TRUE(C<QPushButton>(*d, "BackupBtn")->isEnabled());
        }
        // The size label's link checks with force.
        Boxes.clear();
        BoxAnswer = IDNO;
        // The link forces the check, so the box appears in both cases, even where the copies fit.
        emit C<QLabel>(*d, "BackupSizeLB")->linkActivated(QStringLiteral("space"));
        EXPECT_EQ(Boxes.size(), 1);
    }
}

TEST_F(CloudSpaceTest, aFailedQuotaQueryAndOtherTargetsGiveNoWarning) {
    // With a single byte free a completed check would have to warn, so the lack of a box shows
    // that no comparison took place.
    Server->SetQuota(1);
    auto d = Show();
    // Another service.
    C<QComboBox>(*d, "BackupServiceCB")->setCurrentIndex(1);
    // Marks a changed choice, so the checks below cannot be skipped for want of one.
    d->FBackupChanged = true;
    EXPECT_FALSE(d->CheckCloudBackupSpace(true));
    // A refused login.
    C<QComboBox>(*d, "BackupServiceCB")->setCurrentIndex(0);
    // The server now expects another password than the stored one, so the quota query is refused;
    // that must count as "unknown" and not as "full".
    Server->SetPassword(QStringLiteral("other"));
    EXPECT_FALSE(d->CheckCloudBackupSpace(true));
    EXPECT_TRUE(Boxes.isEmpty());
}

// The four sign-ins through the sync layer's real hooks. Each credential
// is written at once: in the secret store, never in the settings file.
class CloudSignInTest : public BackupPageTest {
public:
    void SetUp() override {
        BackupPageTest::SetUp();
        RegisterSyncAccountHooks();
        // One free port serves the redirects of both Google and Microsoft; the sign-ins use it one
        // after the other.
        FPort = vexatest::FreeListenPort();
        Graph.SetClientID(QStringLiteral("vexa-ms-client"));
        Graph.SetUser(QStringLiteral("mira@vexa.test"));
        Dropbox.SetApp(QStringLiteral("c4mu9tjxwe2bn8d"), QStringLiteral("pq7dtwnhyb2xeja"), QString());
        Cloud = std::make_unique<vexatest::WebDAVServer>(QStringLiteral("ann"), QStringLiteral("pw-1"));
        Cloud->AddFolder(QStringLiteral("/remote.php/webdav"));
        // 1 << 40 bytes is one terabyte, so the space check cannot stand in the way of the backups
        // here.
        Cloud->SetQuota(qint64(1) << 40);
        ApplyServers();
        // No local copy: the button needs the authorised service.
        UIValues::Backup::FolderType = -1;
    }
    // The registrations and addresses of the loopback services.
    void ApplyServers() {
        namespace CA = Settings::CloudApps;
        // Kept apart from SetUp because SaveAndReload resets the settings: a test that goes on
        // after it calls this again to point the services back at the loopback servers.
        CA::GoogleAuthURL.Set(Google.URL());
        CA::GoogleClientID.Set(QStringLiteral("drive-client"));
        CA::GoogleClientSecret.Set(QStringLiteral("drive-secret"));
        CA::GoogleRedirectPort.Set(QString::number(FPort));
        CA::MicrosoftAuthURL.Set(Graph.URL());
        CA::MicrosoftGraphURL.Set(Graph.URL());
        CA::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
        CA::MicrosoftRedirectURL.Set(QStringLiteral("http://localhost:%1/msauth").arg(FPort));
        CA::DropboxAPIURL.Set(Dropbox.URL());
        CA::DropboxContentURL.Set(Dropbox.URL());
        CA::DropboxAppKey.Set(QStringLiteral("c4mu9tjxwe2bn8d"));
        CA::DropboxAppSecret.Set(QStringLiteral("pq7dtwnhyb2xeja"));
        Settings::Backup::VCServer = Cloud->Address();
    }
    void TearDown() override {
        // The browser thread is joined while the servers it may be talking to still exist.
        if (Browser.joinable()) Browser.join();
        Cloud.reset();
        BackupPageTest::TearDown();
    }
    // Signs in with the service, ticks the confirmation's box as asked and
    // answers whether a backup ran afterwards.
    bool SignIn(int Service, bool BackupNow) {
        auto d = Show();
        ChooseService(*d, Service);
        // Set before the click, since the confirmation comes up and is answered while the click is
        // still being handled.
        TickBackupNow = BackupNow;
        CountBackupLines();
        C<QPushButton>(*d, "BackupAuthBtn")->click();
        if (Browser.joinable()) Browser.join();
        // Waits for the backup only if one was asked for and the confirmation appeared. A failed
        // sign-in shows none, so it does not spend the 60 seconds waiting.
        if (BackupNow && !Dialogs.isEmpty())
            SpinUntil([this] { return BackupLines > 0 && Program->BackupThreadID() == 0; }, 60000);
        // The caption is copied out because the dialog is destroyed when this function returns.
        Caption = C<QPushButton>(*d, "BackupAuthBtn")->text();
        return BackupLines > 0;
    }

    quint16 FPort = 0;
    vexatest::GoogleDriveServer Google;
    vexatest::MicrosoftGraphServer Graph;
    vexatest::DropboxServer Dropbox;
    std::unique_ptr<vexatest::WebDAVServer> Cloud;
    QString Caption;
};

// Takes the four services through the same path: sign in, confirm with the box ticked, wait for
// the backup, then save and load again. The credential must survive the reload, yet be absent from
// the settings file's text.
TEST_F(CloudSignInTest, eachServiceWritesItsCredentialIntoTheSecretStoreAndTheBoxStartsABackup) {
    struct TCase {
        int Service;
        std::function<void(CloudSignInTest&)> Arrange;
        // A function and not a value, because the credential is read twice: after the sign-in and
        // again after the reload.
        std::function<QString()> Credential;
        QString Expected;
    };
    const TCase cases[] = {
        {0,
         [](CloudSignInTest& t) {
             // The login window is modal and blocks the click that opens it, so the code that
             // fills it in has to be registered beforehand.
             vexauitest::Once<TCloudLoginDialog>([](TCloudLoginDialog* d) {
                 d->UserNameEd->setText(QStringLiteral("ann"));
                 d->PasswordEd->setText(QStringLiteral("pw-1"));
                 d->LoginBtn->click();
             });
             (void)t;
         },
         [] { return Settings::Backup::VCPassword.Get(); }, QStringLiteral("pw-1")},
        {1,
         [](CloudSignInTest& t) {
             t.Google.SetAuthorizationCode(QStringLiteral("4/drive"),
                                           QStringLiteral("https://www.googleapis.com/auth/drive"));
             // Must match the code registered with the server on the line above; the server
             // exchanges it for the refresh token.
             t.RedirectAnswer = "code=4/drive&scope=x";
         },
         [] { return Settings::Backup::GDToken.Get(); }, QStringLiteral("1//refresh-0")},
        {2,
         [](CloudSignInTest& t) {
             t.Graph.AddAuthorizationCode(QStringLiteral("M.code-1"));
             t.RedirectAnswer = "code=M.code-1";
         },
         [] { return Settings::Backup::ODToken.Get(); }, QString()},
        {3,
         [](CloudSignInTest& t) {
             t.Dropbox.AddAuthCode(QStringLiteral("db-code"), QStringLiteral("db-refresh-9"));
             // Dropbox does not redirect to a port here; the code is handed over through this
             // handler. Returning true means the user confirmed the code.
             SetAuthCodeRequestHandler([&t](const QString& URL, QString& Code) {
                 t.Opened << URL;
                 Code = QStringLiteral("db-code");
                 return true;
             });
         },
         [] { return Settings::Backup::DBToken.Get(); }, QStringLiteral("db-refresh-9")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Service);
        Opened.clear();
        Dialogs.clear();
        BackupLines = 0;
        RedirectAnswer.clear();
        // Runs before SignIn, because the codes, handlers and answers must be in place when the
        // button is clicked.
        c.Arrange(*this);
        EXPECT_TRUE(SignIn(c.Service, true));
        EXPECT_EQ(Dialogs, QStringList{QStringLiteral("T1364")});
        EXPECT_EQ(Caption, QStringLiteral("T1363"));
        QString credential = c.Credential();
        ASSERT_FALSE(credential.isEmpty());
        if (!c.Expected.isEmpty()) {
            EXPECT_EQ(credential, c.Expected);
        }
        // Nothing of it in the settings file; a fresh load reads it back.
        const QString ini = SaveAndReload();
        EXPECT_FALSE(ini.isEmpty());
        // The credential is known not to be empty by now; an empty one would be found in whatever
        // text the file has.
        EXPECT_FALSE(ini.contains(credential)) << ini.toStdString();
        EXPECT_EQ(c.Credential(), credential);
        // The next case starts from the stored settings again.
        UIValues::Backup::FolderType = -1;
        ApplyServers();
    }
}

TEST_F(CloudSignInTest, theSignInAddressesAskForTheDriveScopeAloneAndTheOneDriveScopesEncoded) {
    // The browser comes back with a refusal, so both sign-ins end without a code after their
    // address has been recorded.
    RedirectAnswer = "error=access_denied";
    EXPECT_FALSE(SignIn(1, false));
    ASSERT_EQ(Opened.size(), 1);
    const QUrlQuery google{QUrl(Opened[0])};
    // QUrlQuery does not turn a plus sign into a space, so that is done here; the comparison then
    // accepts either way of writing the spaces.
    EXPECT_EQ(google.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded).replace(u'+', u' '),
              QStringLiteral(
                  "https://www.googleapis.com/auth/drive https://www.googleapis.com/auth/userinfo.email"));
    Opened.clear();
    EXPECT_FALSE(SignIn(2, false));
    ASSERT_EQ(Opened.size(), 1);
    // This one is compared in its encoded form, since the point is that the spaces between the
    // scopes are sent as %20.
    EXPECT_TRUE(Opened[0].contains(QStringLiteral("&scope=Files.ReadWrite.AppFolder%20Sites.ReadWrite.All%"
                                                  "20User.ReadBasic.All%20User.Read%20offline_access&")))
        << Opened[0].toStdString();
    EXPECT_TRUE(Opened[0].contains(
        QStringLiteral("/common/oauth2/v2.0/authorize?client_id=vexa-ms-client&prompt=login")));
    EXPECT_EQ(QUrlQuery(QUrl(Opened[0])).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
              QStringLiteral("http://localhost:%1/msauth").arg(FPort));
    // A refusal in the browser is no code: nothing is said, nothing changes.
    EXPECT_TRUE(Boxes.isEmpty());
    EXPECT_TRUE(Dialogs.isEmpty());
    EXPECT_TRUE(Settings::Backup::GDToken.Get().isEmpty());
    EXPECT_TRUE(Settings::Backup::ODToken.Get().isEmpty());
}

// The servers do not know the codes, so each exchange fails. The token already stored must stay,
// one error box (caption T80) must appear, and no confirmation or backup may follow.
TEST_F(CloudSignInTest, aFailedExchangeKeepsTheTokenThatWorkedAndSaysSo) {
    struct TCase {
        int Service;
        TTextSetting* Token;
        QByteArray Answer;
    };
    // Google and Microsoft get their unknown code through the redirect; Dropbox gets it from the
    // handler below, so its answer is empty.
    const TCase cases[] = {{1, &Settings::Backup::GDToken, "code=4/unknown&scope=x"},
                           {2, &Settings::Backup::ODToken, "code=M.unknown"},
                           {3, &Settings::Backup::DBToken, QByteArray()}};
    SetAuthCodeRequestHandler([](const QString&, QString& Code) {
        Code = QStringLiteral("not-a-code");
        return true;
    });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Service);
        *c.Token = QStringLiteral("working-token");
        Boxes.clear();
        RedirectAnswer = c.Answer;
        EXPECT_FALSE(SignIn(c.Service, true));
        EXPECT_EQ(c.Token->Get(), QStringLiteral("working-token"));
        ASSERT_EQ(Boxes.size(), 1);
        EXPECT_TRUE(Boxes[0].startsWith(QStringLiteral("T80: "))) << Boxes[0].toStdString();
        EXPECT_TRUE(Dialogs.isEmpty());
        // The old token is still there, so the button keeps the caption of an authorised service.
        EXPECT_EQ(Caption, QStringLiteral("T1363"));
    }
}

TEST_F(CloudSignInTest, theDropboxClientIsMadeOnceAndTakesTheRegistrationFromTheSettings) {
    Dropbox.AddAuthCode(QStringLiteral("c1"), QStringLiteral("r1"));
    Dropbox.AddAuthCode(QStringLiteral("c2"), QStringLiteral("r2"));
    QStringList urls;
    int n = 0;
    SetAuthCodeRequestHandler([&](const QString& URL, QString& Code) {
        urls << URL;
        // Counts the calls: the first sign-in hands over c1 and the second c2, which the server
        // exchanges for r1 and r2. The stored token thus tells which sign-in wrote it.
        Code = QStringLiteral("c%1").arg(++n);
        return true;
    });
    auto d = Show();
    ChooseService(*d, 3);
    CountBackupLines();
    C<QPushButton>(*d, "BackupAuthBtn")->click();
    // The confirmation left unticked starts nothing.
    EXPECT_EQ(Dialogs, QStringList{QStringLiteral("T1364")});
    EXPECT_EQ(Program->BackupThreadID(), 0u);
    EXPECT_EQ(BackupLines.load(), 0);
    // A plain pointer kept for comparison; the dialog owns the client. After the second sign-in
    // the same address must be there, which shows that no second client was made.
    TDropbox* first = d->FDropBox.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ClientID(), QStringLiteral("c4mu9tjxwe2bn8d"));
    EXPECT_EQ(first->RedirectURI(), QStringLiteral("vexa-auth:/auth"));
    EXPECT_EQ(Settings::Backup::DBToken.Get(), QStringLiteral("r1"));
    C<QPushButton>(*d, "BackupAuthBtn")->click();
    EXPECT_EQ(d->FDropBox.get(), first);
    EXPECT_EQ(Settings::Backup::DBToken.Get(), QStringLiteral("r2"));
    ASSERT_EQ(urls.size(), 2);
    EXPECT_TRUE(urls[0].contains(QStringLiteral("client_id=c4mu9tjxwe2bn8d")));
    // A cancelled code window changes nothing.
    SetAuthCodeRequestHandler([](const QString&, QString&) { return false; });
    Dialogs.clear();
    C<QPushButton>(*d, "BackupAuthBtn")->click();
    EXPECT_EQ(Settings::Backup::DBToken.Get(), QStringLiteral("r2"));
    EXPECT_TRUE(Dialogs.isEmpty());
    // Cancelling the dialog keeps what the sign-ins wrote.
    d->CancelBtn->click();
    EXPECT_EQ(Settings::Backup::DBToken.Get(), QStringLiteral("r2"));
}

} // namespace
