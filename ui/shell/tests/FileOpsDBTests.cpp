// Database file operations on a real database: Save as (its own name,
// network file systems, temporary databases, failing copies), the data
// password change with another login attached, the optimisation's clean-up
// after a failure and the question before an unsaved new database closes.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/db/ColumnCrypto.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/FileUtils.h"
#include "testing/TestSupport.h"
#include "testing/AdminShellFake.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// A missing file and an empty one both give an empty array, so callers that care about the
// difference check for existence as well.
QByteArray FileOpsContents(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs each test on a real database while the save dialog, the network check and the file copy can
// be replaced through static hooks of TMainForm. Those hooks outlive a test, so the fixture keeps
// the old ones and puts them back.
class FileOpsTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        FirstIdlePending = false;
        Form->FStartupArguments.clear();
        // The prompts take their wording from these numbered texts, so a test can tell from the
        // text alone which message came up. The "%s" in 3321 is filled with the login names.
        SetLangTexts({{80, QStringLiteral("Error")},
                      {82, QStringLiteral("Question")},
                      {8250, QStringLiteral("unsaved new database")},
                      {3321, QStringLiteral("others attached: %s")},
                      {3323, QStringLiteral("network folder")},
                      {190, QStringLiteral("open already")}});
        SavedDataDir = DataDir;
        // New temporary databases are created in DataDir, so it points to a folder of the test's
        // own. The slash at the end is needed because file names are appended directly.
        DataDir = Data.Path() + u'/';
        Settings::Files::FileNew.Set(false);
    }
    void TearDown() override {
        TMainForm::FSaveDatabaseDialog = SavedDialog;
        TMainForm::FIsNetworkFolder = SavedNetwork;
        TMainForm::FCopyDatabaseFile = SavedCopy;
        // The database is closed while DataDir still points to the test's folder and before the
        // base class takes the form down. The temporary folders are members, so they outlast this
        // whole method.
        if (Form && Form->Connected()) Form->DBClose(true);
        DataDir = SavedDataDir;
        Settings::Files::FileNew.Set(false);
        ShellDBTest::TearDown();
    }
    // Save as answers Name in the dialog.
    void ChooseInSaveDialog(const QString& Name) {
        // Name is captured by value because the hook runs later, when the argument of this call
        // may be gone. Returning true stands for a confirmed dialog.
        TMainForm::FSaveDatabaseDialog = [Name](QWidget*, QString& FileName) {
            FileName = Name;
            return true;
        };
    }

    vexatest::TempFolder Data;
    vexatest::TempFolder Targets;
    QString SavedDataDir;
    // These initialisers run when the fixture is built, before SetUp and the test body, so they
    // hold the hooks as they were before the test replaced them.
    std::function<bool(QWidget*, QString&)> SavedDialog = TMainForm::FSaveDatabaseDialog;
    std::function<bool(const QString&)> SavedNetwork = TMainForm::FIsNetworkFolder;
    std::function<bool(const QString&, const QString&, QString&)> SavedCopy = TMainForm::FCopyDatabaseFile;
};

TEST_F(FileOpsTest, saveAsOntoItsOwnNameAnswersTrueAndChangesNothing) {
    ASSERT_TRUE(Open());
    ChooseInSaveDialog(DatabaseFile());
    ShellRecord().clear();
    TPromptAnswerer answers;
    EXPECT_TRUE(Form->SaveDatabaseAs());
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_TRUE(Form->Connected());
    EXPECT_EQ(Form->FDB->DatabaseName(), DatabaseFile());
    // The threads were not even stopped: the equal name is noticed before any step that would
    // interrupt the open database.
    EXPECT_FALSE(ShellRecord().contains(QStringLiteral("DBStopThreads")));
}

TEST_F(FileOpsTest, saveAsRefusesNetworkSharesAndNetworkFileSystems) {
    ASSERT_TRUE(Open());
    struct TCase {
        QString Target;
        bool NetworkFolder;
    };
    const QString local = Targets.File(QStringLiteral("copy.vexa"));
    // Each row trips one condition alone. The two share names are refused although the hook
    // reports a local folder, and the local name is refused only because the hook reports a
    // network one.
    for (const TCase& c : {TCase{QStringLiteral("\\\\server\\share\\copy.vexa"), false},
                           TCase{QStringLiteral("//server/share/copy.vexa"), false}, TCase{local, true}}) {
        ChooseInSaveDialog(c.Target);
        // The row is captured by reference, which holds because the hook is called only within
        // this pass of the loop and is replaced in the next pass or in TearDown.
        TMainForm::FIsNetworkFolder = [&](const QString&) { return c.NetworkFolder; };
        TPromptAnswerer answers;
        EXPECT_FALSE(Form->SaveDatabaseAs()) << vexatest::S(c.Target);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("network folder"));
        EXPECT_EQ(answers.Calls().at(0).Caption, QStringLiteral("Error"));
        EXPECT_EQ(Form->FDB->DatabaseName(), DatabaseFile());
    }
    EXPECT_FALSE(QFileInfo::exists(local));
    // The real test reads the folder's file system: a local folder passes.
    EXPECT_FALSE(SavedNetwork(Targets.Path()));
}

TEST_F(FileOpsTest, saveAsOfANewTemporaryDatabaseDeletesItAfterTheCopyOpened) {
    ASSERT_TRUE(Form->CreateNewDatabase(QString()));
    const QString temporary = Form->FDB->DatabaseName();
    EXPECT_TRUE(IsTempDatabase(temporary)) << vexatest::S(temporary);
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(QLatin1String("temp.")));
    EXPECT_EQ(QFileInfo(temporary).absolutePath() + u'/', DataDir);
    EXPECT_TRUE(Settings::Files::FileNew.Get());
    // Taken before the save, because afterwards FDB is connected to the copy and the alerts must
    // have been registered there again.
    const int alerts = Form->FDB->AlertCount();

    const QString target = Targets.File(QStringLiteral("kept.vexa"));
    ChooseInSaveDialog(target);
    TPromptAnswerer answers;
    EXPECT_TRUE(Form->SaveDatabaseAs());
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_EQ(Form->FDB->DatabaseName(), target);
    EXPECT_TRUE(Form->Connected());
    EXPECT_FALSE(QFileInfo::exists(temporary));
    EXPECT_FALSE(Settings::Files::FileNew.Get());
    EXPECT_EQ(Settings::Files::LastDir.Get(), Targets.Path() + u'/');
    EXPECT_EQ(Form->FDB->AlertCount(), alerts) << "the alerts go on on the copy";
    // Hidden files are listed too, so a leftover working file of the copy would show up beside the
    // target.
    EXPECT_EQ(QDir(Targets.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.vexa")});
}

TEST_F(FileOpsTest, aFailingCopyRemovesANewTargetAndLeavesAnExistingOneUntouched) {
    ASSERT_TRUE(Open());
    // The flag is set by hand so that its return can be seen: a successful save turns it off, and
    // a failed one must leave it on.
    Settings::Files::FileNew.Set(true);
    // The copy writes part of the file and fails.
    TMainForm::FCopyDatabaseFile = [](const QString&, const QString& Target, QString& Error) {
        // Opening for writing empties whatever Target names. The existing file can therefore keep
        // its bytes only if SaveDatabaseAs shields it from the copy; cleaning up afterwards would
        // not be enough.
        QFile partial(Target);
        if (partial.open(QIODevice::WriteOnly)) partial.write("partial");
        Error = QStringLiteral("disk full");
        return false;
    };
    const QString fresh = Targets.File(QStringLiteral("fresh.vexa"));
    const QString existing = Targets.File(QStringLiteral("existing.vexa"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own file");
    }
    for (const QString& target : {fresh, existing}) {
        const QByteArray before = FileOpsContents(target);
        ChooseInSaveDialog(target);
        TPromptAnswerer answers;
        EXPECT_FALSE(Form->SaveDatabaseAs());
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("disk full"));
        // Only the existing target may be there afterwards. For the fresh one the next check
        // compares two empty arrays, so this line is what proves its removal.
        EXPECT_EQ(QFileInfo::exists(target), target == existing);
        EXPECT_EQ(FileOpsContents(target), before);
        EXPECT_TRUE(Form->Connected());
        EXPECT_EQ(Form->FDB->DatabaseName(), DatabaseFile());
        EXPECT_TRUE(Settings::Files::FileNew.Get()) << "restored after the failure";
    }
    EXPECT_EQ(QDir(Targets.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("existing.vexa")});
}

TEST_F(FileOpsTest, thePasswordIsNotChangedWhileAnotherLoginIsAttached) {
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Form->FilePasswordUpdate());
    vexatest::TOptionsShellFake options;
    options.OnEditDataPassword = [](QString& Password, int&, bool FromAction) {
        EXPECT_TRUE(FromAction);
        Password = QStringLiteral("new secret");
        return true;
    };
    // A second attachment under another login is enough to block the change; its name must appear
    // in the message.
    auto other = Connect(QStringLiteral("USER2"));
    {
        TPromptAnswerer answers;
        Form->FilePasswordExecute();
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("others attached: USER2"));
        EXPECT_TRUE(Form->FDB->Password().isEmpty()) << "the old password is kept";
        EXPECT_TRUE(Form->Connected());
        EXPECT_EQ(Form->FViewMode, Form->FOpenModule) << "the views are back";
    }
    // Dropping the connection removes the only obstacle, so the same command with the same dialog
    // answer now goes through.
    other.reset();
    {
        TPromptAnswerer answers;
        Form->FilePasswordExecute();
        // The database object holds the password in the form DataPasswordBytes gives it, not as
        // the typed text, so the comparison converts first.
        EXPECT_EQ(Form->FDB->Password(), DataPasswordBytes(QStringLiteral("new secret")));
    }
    // From now on the command asks the password first.
    options.OnEditDataPassword = [](QString&, int&, bool) {
        // The edit dialog must not be reached this time, so the hook itself fails the test if it
        // is called.
        ADD_FAILURE() << "no dialog after a wrong password";
        return false;
    };
    TPromptAnswerer answers;
    answers.AnswerPassword(QStringLiteral("wrong"));
    answers.AnswerButton(IDOK);
    Form->FilePasswordExecute();
    EXPECT_EQ(Form->FDB->Password(), DataPasswordBytes(QStringLiteral("new secret")));
}

TEST_F(FileOpsTest, aFailingOptimisationStillRestartsTheThreadsAndTheViews) {
    ASSERT_TRUE(Open());
    // The hook reports failure by throwing. DBOptimize has to catch that, answer false and still
    // run the steps that bring the threads and the views back.
    TMainForm::FCompressDatabase = [](TDatabase&) { throw std::runtime_error("backup failed"); };
    ShellRecord().clear();
    TPromptAnswerer answers;
    EXPECT_FALSE(Form->DBOptimize());
    // The fixture does not save this hook, so the test clears it itself; otherwise later tests
    // would optimise with the throwing one.
    TMainForm::FCompressDatabase = nullptr;
    EXPECT_TRUE(Form->Connected());
    EXPECT_NE(Form->FActiveForm, nullptr);
    EXPECT_FALSE(Form->FormPan->isHidden());
    const QStringList order{QStringLiteral("DBStopThreads"), QStringLiteral("DBStopThreads OK"),
                            QStringLiteral("DBStartThreads"), QStringLiteral("DBStartThreads OK")};
    // The match covers order as well as presence: stopping has finished before starting begins,
    // and the restart itself completes.
    EXPECT_EQ(Only(order), order);
}

TEST_F(FileOpsTest, reopeningClosesAndOpensTheSameDatabaseUnlessAnItemWindowRefuses) {
    ASSERT_TRUE(Open());
    class TRefusing : public QWidget {
    protected:
        // An ignored close event makes QWidget::close() return false, which is how an item window
        // says that it wants to stay open.
        void closeEvent(QCloseEvent* Event) override { Event->ignore(); }
    };
    auto* refusing = new TRefusing;
    Form->AddItemWindow(1, refusing);
    ShellRecord().clear();
    Form->ReopenDatabase();
    // The item windows are asked first, so a refusal leaves the database open and no close is even
    // begun.
    EXPECT_FALSE(ShellRecord().contains(QStringLiteral("DBClose")));
    // The window is taken off the form's list before it is deleted, so the form does not keep a
    // pointer to a destroyed widget.
    Form->DeleteItemWindow(refusing);
    delete refusing;

    Form->ReopenDatabase();
    EXPECT_TRUE(Form->Connected());
    EXPECT_EQ(Form->FDB->DatabaseName(), DatabaseFile());
    // The record was not cleared after the refused attempt, so this exact list also confirms that
    // only the second call closed and opened the database.
    const QStringList order{QStringLiteral("DBClose"), QStringLiteral("DBClose OK"), QStringLiteral("DBOpen"),
                            QStringLiteral("DBOpen OK")};
    EXPECT_EQ(Only(order), order);
    // Closed, the window shows its no-database notice.
    Form->DBClose(true);
    // isVisibleTo asks whether the label would show if the form did, so the check does not depend
    // on the form being on screen.
    EXPECT_TRUE(Form->NoDBOpenLab->isVisibleTo(Form.get()));
}

TEST_F(FileOpsTest, anUnsavedNewDatabaseAsksBeforeItCloses) {
    // Not new, or not temporary: no question.
    ASSERT_TRUE(Open());
    {
        TPromptAnswerer answers;
        // The flag alone is not enough: this database has a name of its own and is not a temporary
        // one, so it may close without a question.
        Settings::Files::FileNew.Set(true);
        EXPECT_TRUE(Form->ConfirmCloseNewDatabase());
        EXPECT_TRUE(answers.Calls().isEmpty());
    }
    Form->DBClose(true);

    ASSERT_TRUE(Form->CreateNewDatabase(QString()));
    const QString temporary = Form->FDB->DatabaseName();
    {
        TPromptAnswerer answers;
        // Cancel answers false, which tells the caller to stop closing; the database stays
        // connected.
        answers.AnswerButton(IDCANCEL);
        EXPECT_FALSE(Form->ConfirmCloseNewDatabase());
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("unsaved new database"));
        EXPECT_TRUE(Form->Connected());
    }
    {
        const QString target = Targets.File(QStringLiteral("saved.vexa"));
        ChooseInSaveDialog(target);
        TPromptAnswerer answers;
        // Yes goes through Save as, so the dialog hook must be set beforehand. The result is true
        // with the saved copy still open, and the temporary file is gone.
        answers.AnswerButton(IDYES);
        EXPECT_TRUE(Form->ConfirmCloseNewDatabase());
        EXPECT_EQ(Form->FDB->DatabaseName(), target);
        EXPECT_FALSE(QFileInfo::exists(temporary));
    }
    Form->DBClose(true);
    // A second new database is needed because saving turned the first into an ordinary one, which
    // would no longer raise the question.
    ASSERT_TRUE(Form->CreateNewDatabase(QString()));
    const QString second = Form->FDB->DatabaseName();
    {
        TPromptAnswerer answers;
        // No also answers true, but here the database is already closed and its file deleted on
        // return. A caller must therefore not take true to mean that a database is still open.
        answers.AnswerButton(IDNO);
        EXPECT_TRUE(Form->ConfirmCloseNewDatabase());
        EXPECT_FALSE(Form->Connected());
        EXPECT_FALSE(QFileInfo::exists(second)) << "No deletes the new database";
    }
}

} // namespace
} // namespace vexashelltest
