// The note export to files and the mail exports as .eml and PDF files,
// over notes of a real database and a recording fake of the writers and
// of the mail part.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FileUtils.h"
#include "core/utils/Status.h"
#include "testing/ExportShellFake.h"
#include "testing/TestSupport.h"
#include "testing/MailTransferShellFake.h"
#include "testing/MailWindowShellFake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSet>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Runs the exports over the database of ShellDBTest while the folder picker, the overwrite
// question and the writers are replaced. Tests then compare three things: the files on disk, the
// questions asked and the closing prompt.
class FileExportTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        // A bar parts singular and plural: one note gives "1 note", two give "2 notes". The text
        // for messages has no bar, so a single one is reported as "1 messages".
        SetLangTexts({{81, QStringLiteral("Warning")},
                      {83, QStringLiteral("Information")},
                      {1052, QStringLiteral("note|notes")},
                      {1056, QStringLiteral("note page|note pages")},
                      {1705, QStringLiteral("Export done")},
                      {1707, QStringLiteral("Exported:")},
                      {1716, QStringLiteral("Choose a folder")},
                      {1733, QStringLiteral("%d messages")},
                      {1739, QStringLiteral("Export failed")},
                      {6678, QStringLiteral("Messages saved")},
                      {6680, QStringLiteral("Save as files")},
                      {6690, QStringLiteral("Saving messages")},
                      {6692, QStringLiteral("Messages not saved")},
                      {8822, QStringLiteral("Overwrite %s?")}});
        // The trailing slash lets tests append a file name directly. The folder lies one level
        // below the temporary one, so that files landing beside it can be noticed.
        ExportFolder = Folder.Path() + QStringLiteral("/export/");
        ASSERT_TRUE(QDir().mkpath(ExportFolder));
        // These hooks are static members of the form and outlast the test, so their former values
        // are kept for TearDown.
        SavedBrowse = TMainForm::FBrowseForFolder;
        SavedQuestion = TMainForm::FOverwriteQuestion;
        SavedDialog = TMainForm::FFileDialog;
        SavedChoice = TMainForm::FMailExportChoice;
        TMainForm::FBrowseForFolder = [this](QWidget*, const QString&, QString& Chosen) {
            Chosen = ExportFolder;
            return true;
        };
        // Answers are taken from the front of the queue. An empty queue answers Cancel, so a
        // question no test planned for ends the export with the failure text instead of waiting
        // for a user.
        TMainForm::FOverwriteQuestion = [this](QWidget*, const QString& Text) {
            Questions << Text;
            return Answers.isEmpty() ? int(QMessageBox::Cancel) : Answers.takeFirst();
        };
        // The writer puts the subjects and page names of its view into the file.
        Exports.OnExportNotes = [this](TNoteView& View, const QString& FileName, bool) {
            QFile file(FileName);
            // A negative count reports that the file could not be written.
            if (!file.open(QIODevice::WriteOnly)) return -1;
            int pages = 0;
            for (qsizetype i = 0; i < View.Notes().Count(); ++i) {
                TNote* note = View.Notes()[i];
                file.write(note->Subject().toUtf8());
                for (qsizetype k = 0; k < note->Tabs().Count(); ++k, ++pages)
                    file.write(" " + note->Tabs().Get(k)->Subject().toUtf8());
            }
            Written << QFileInfo(FileName).fileName();
            // A note without pages adds nothing to the page count, so the number of notes is the
            // lower limit: one note with no pages gives 1, one note with two pages gives 2.
            return qMax(pages, int(View.Notes().Count()));
        };
        // Opened last, so that the texts and hooks are in place before.
        ASSERT_TRUE(Open());
    }
    void TearDown() override {
        // The replacements hold a pointer to this fixture and must be gone before it is destroyed.
        TMainForm::FBrowseForFolder = SavedBrowse;
        TMainForm::FOverwriteQuestion = SavedQuestion;
        TMainForm::FFileDialog = SavedDialog;
        TMainForm::FMailExportChoice = SavedChoice;
        ShellDBTest::TearDown();
    }

    // Stores notes with these subjects (each with the given pages) in one
    // tree and loads them into View with their pages.
    void MakeNotes(TNoteView& View, const QStringList& Subjects, const QStringList& Pages = {}) {
        TNoteTreeInfoList trees(*Form->FDB);
        trees.Load();
        const qint32 tree = GetWritableNoteTree(*Form->FDB, 0, false, true);
        TNoteList notes(*Form->FDB);
        for (const QString& subject : Subjects) {
            TNote* note = notes.AddNew();
            note->SetidTree(tree);
            note->SetTitle(subject);
            for (const QString& page : Pages) note->Tabs().AddNew()->SetName(page);
        }
        notes.Store(false);
        View.Notes().Load(notes.GetID());
        View.Notes().LoadTabs(true);
    }
    // A missing or unreadable file gives an empty string, so comparing with a text also proves
    // that the file exists.
    QString Read(const QString& Name) {
        QFile file(ExportFolder + Name);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Hidden files are included so that a name starting with a dot is not overlooked. Sorting
    // makes the lists independent of the file system; a dash sorts before a dot, which puts
    // "s-1.rtf" ahead of "s.rtf".
    QStringList Files(const QString& Sub = QString()) {
        QStringList files = QDir(ExportFolder + Sub).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        return files;
    }

    vexatest::TempFolder Folder;
    QString ExportFolder;
    QStringList Questions;
    QList<int> Answers;
    QStringList Written;
    vexatest::TExportShellFake Exports;
    decltype(TMainForm::FBrowseForFolder) SavedBrowse;
    decltype(TMainForm::FOverwriteQuestion) SavedQuestion;
    decltype(TMainForm::FFileDialog) SavedDialog;
    decltype(TMainForm::FMailExportChoice) SavedChoice;
};

// The format number decides the extension. The tests below also use 0 for .htm, 2 for .txt and 4
// for .md.
constexpr int FileExportRTF = 1;

// The second "s" meets a name taken in the same run and gets a suffix. No overwrite question may
// come up here, as the empty answer queue would cancel the export and change the closing text.
TEST_F(FileExportTest, twoNotesOfOneSubjectGetTheSubjectAndTheSubjectWithOne) {
    TNoteView view(*Form->FDB, false, false);
    MakeNotes(view, {QStringLiteral("s"), QStringLiteral("s")});
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, {}, FileExportRTF);
    EXPECT_EQ(Files(), QStringList({QStringLiteral("s-1.rtf"), QStringLiteral("s.rtf")}));
    EXPECT_EQ(Settings::Files::LastExportDir.Get(), ExportFolder);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done\nExported: 2 notes"));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Information"));
}

TEST_F(FileExportTest, yesToAllOverwritesEveryExistingFileAfterOneQuestion) {
    for (const char* name : {"a.rtf", "b.rtf"}) {
        QFile file(ExportFolder + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    TNoteView view(*Form->FDB, false, false);
    MakeNotes(view, {QStringLiteral("a"), QStringLiteral("b")});
    // One answer is queued for two existing files. Were the choice forgotten after a.rtf, the
    // question for b.rtf would be answered with Cancel and b.rtf would keep "old".
    Answers = {int(QMessageBox::YesToAll)};
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, {}, FileExportRTF);
    ASSERT_EQ(Questions.size(), 1);
    // The question names the full path, not just the file name.
    EXPECT_EQ(Questions[0], QStringLiteral("Overwrite %1?").arg(ExportFolder + QStringLiteral("a.rtf")));
    EXPECT_EQ(Read(QStringLiteral("a.rtf")), QStringLiteral("a"));
    EXPECT_EQ(Read(QStringLiteral("b.rtf")), QStringLiteral("b"));
}

TEST_F(FileExportTest, noToAllKeepsEveryExistingFileAndCountsNothing) {
    for (const char* name : {"a.rtf", "b.rtf"}) {
        QFile file(ExportFolder + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    TNoteView view(*Form->FDB, false, false);
    // The third note has no file in its way. It must still be written, as the answer concerns
    // existing files, and it is the one note counted at the end.
    MakeNotes(view, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    Answers = {int(QMessageBox::NoToAll)};
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, {}, FileExportRTF);
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(Read(QStringLiteral("a.rtf")), QStringLiteral("old"));
    EXPECT_EQ(Read(QStringLiteral("b.rtf")), QStringLiteral("old"));
    EXPECT_EQ(Read(QStringLiteral("c.rtf")), QStringLiteral("c"));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done\nExported: 1 note"));
}

TEST_F(FileExportTest, cancelInTheQuestionStopsTheExportWithTheFailureText) {
    QFile existing(ExportFolder + QStringLiteral("a.rtf"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    TNoteView view(*Form->FDB, false, false);
    MakeNotes(view, {QStringLiteral("a"), QStringLiteral("b")});
    // The question comes up for the first note. Nothing is written for "b" either, although its
    // name is free: Cancel ends the whole run, not just one file.
    Answers = {int(QMessageBox::Cancel)};
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, {}, FileExportRTF);
    EXPECT_TRUE(Written.isEmpty());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export failed"));
}

TEST_F(FileExportTest, treeNamingOfATopLevelNoteIsTreeDashSubject) {
    TNoteView view(*Form->FDB, false, false);
    MakeNotes(view, {QStringLiteral("Plan"), QStringLiteral("Budget")});
    TNoteTreeInfoList trees(*Form->FDB);
    trees.Load();
    const QString tree = trees.FindItem(qint64(view.Notes()[0]->idTree()))->Subject();
    TMainForm::TNoteExportChoice choice;
    // This naming puts the name of the note's tree in front of the subject.
    choice.Naming = 3;
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, choice, FileExportRTF);
    // The tree name comes from the database and may hold characters a file name can't take, so the
    // expected name passes through ValidFileName as well.
    EXPECT_TRUE(Files().contains(ValidFileName(tree + QStringLiteral("-Plan")) + QStringLiteral(".rtf"))) << Files().join(u',').toStdString();
}

TEST_F(FileExportTest, hostileSubjectsStayInsideTheExportFolder) {
    TNoteView view(*Form->FDB, false, false);
    // Each subject would lead out of the folder or into a subfolder if used as a path. Separators
    // become underscores, so "a/b" gives "a_b" and "../up" gives ".._up", while ".." alone becomes
    // "_".
    MakeNotes(view, {QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("../up")});
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, {}, FileExportRTF);
    EXPECT_EQ(Files(), QStringList({QStringLiteral(".._up.rtf"), QStringLiteral("_.rtf"), QStringLiteral("a_b.rtf")}));
    // Looks one level up, where "../up" would have ended.
    EXPECT_EQ(QDir(Folder.Path()).entryList(QDir::Files).size(), 0);
}

TEST_F(FileExportTest, aFolderThatCannotTakeFilesEndsWithTheFailureText) {
    // A file where the folder should be stops root as well as any user.
    const QString blocked = Folder.File(QStringLiteral("blocked"));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Replaces the fixture's picker for this test with one that returns the path of the blocking
    // file. The hook refers to local variables; TearDown puts the former one back.
    TMainForm::FBrowseForFolder = [&](QWidget*, const QString&, QString& Chosen) {
        Chosen = blocked;
        return true;
    };
    TNoteView view(*Form->FDB, false, false);
    MakeNotes(view, {QStringLiteral("a"), QStringLiteral("b")});
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, {}, FileExportRTF);
    // The writer fake records a name after it could open the file, so an empty list means no file
    // was created.
    EXPECT_TRUE(Written.isEmpty());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export failed"));
    // The blocking file is still there and nothing was put beside it.
    EXPECT_EQ(QDir(Folder.Path()).entryList(QDir::Files), QStringList({QStringLiteral("blocked")}));
}

TEST_F(FileExportTest, splitPagesGiveOneFilePerPageCountedAsPages) {
    TNoteView view(*Form->FDB, false, false);
    MakeNotes(view, {QStringLiteral("n"), QStringLiteral("m")}, {QStringLiteral("p1"), QStringLiteral("p2")});
    TMainForm::TNoteExportChoice choice;
    // Two notes with two pages each give four files, named after note and page.
    choice.SplitPages = true;
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, choice, 4);
    EXPECT_EQ(Files(), QStringList({QStringLiteral("m_p1.md"), QStringLiteral("m_p2.md"), QStringLiteral("n_p1.md"),
                                    QStringLiteral("n_p2.md")}));
    // The writer fake prints all it finds in its view. "n p2" therefore shows that it was handed a
    // view cut down to one note and one page.
    EXPECT_EQ(Read(QStringLiteral("n_p2.md")), QStringLiteral("n p2"));
    ASSERT_EQ(answers.Calls().size(), 1);
    // With split pages the closing text counts pages rather than notes.
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done\nExported: 4 note pages"));
}

TEST_F(FileExportTest, runningNumbersCountEveryFileWritten) {
    TNoteView view(*Form->FDB, false, false);
    MakeNotes(view, {QStringLiteral("n"), QStringLiteral("m")}, {QStringLiteral("p"), QStringLiteral("q")});
    TMainForm::TNoteExportChoice choice;
    choice.SplitPages = true;
    // This naming puts a running number first. It goes on from one note to the next instead of
    // starting again: the pages of "n" get 1 and 2, those of "m" get 3 and 4.
    choice.Naming = 1;
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, choice, 2);
    EXPECT_EQ(Files(), QStringList({QStringLiteral("1-n_p.txt"), QStringLiteral("2-n_q.txt"), QStringLiteral("3-m_p.txt"),
                                    QStringLiteral("4-m_q.txt")}));
}

TEST_F(FileExportTest, oneNoteGoesToOneFileWithItsNamePreset) {
    TNoteView view(*Form->FDB, false, false);
    MakeNotes(view, {QStringLiteral("Only: one")});
    TMainForm::TFileDialogRequest asked;
    // A single note is asked for through the file dialog, not the folder picker. The answer has no
    // extension on purpose, so that "chosen.htm" shows the export adding it.
    TMainForm::FFileDialog = [&](QWidget*, const TMainForm::TFileDialogRequest& Request, QStringList& Chosen) {
        asked = Request;
        Chosen = {ExportFolder + QStringLiteral("chosen")};
        return true;
    };
    TPromptAnswerer answers;
    Form->ExportNotesToFiles(view, {}, 0);
    EXPECT_TRUE(asked.Save);
    // The preset name is already made valid: the colon of the subject has become an underscore.
    EXPECT_EQ(asked.FileName, QStringLiteral("Only_ one"));
    EXPECT_EQ(asked.Filter, QStringLiteral("*.htm;*.html|*.htm;*.html"));
    EXPECT_EQ(Files(), QStringList({QStringLiteral("chosen.htm")}));
}

// ---- Mail --------------------------------------------------------------------

class MailExportTest : public FileExportTest {
protected:
    // Adds a mail part made of fakes to the note fixture. An export first asks for the IDs of a
    // source, then has each message delivered, reads its subject, time and folder and writes its
    // content to a file. Each of these steps has a hook here that a test can replace or disturb.
    void SetUp() override {
        FileExportTest::SetUp();
        // Source 2 stands for the whole account; any other source gives all the messages of the
        // test. Sorting the IDs fixes the order of export, on which the numbering of equal names
        // depends.
        MailWindow.OnMailExportMessages = [this](TDB&, TSyncForm*, int Source, QList<qint64>& IDs) {
            Sources << Source;
            IDs = Source == 2 ? AccountMessages : Messages.keys();
            std::sort(IDs.begin(), IDs.end());
            return true;
        };
        MessageFiles.OnMailExportInfo = [this](TDB&, qint64 ID, TShellMailMessage& Message) {
            // An ID without a stored message is reported as not found.
            if (!Messages.contains(ID)) return false;
            Message = Messages.value(ID);
            return true;
        };
        MessageFiles.OnMailForEachLoaded = [this](TDB&, const QList<qint64>& IDs, std::function<void(qint64)> Each) {
            // OnForEach runs before Hold is looked at, so a test can act during the fetch and
            // still have no message delivered.
            if (OnForEach) OnForEach();
            if (Hold) return;
            for (qint64 id : IDs) Each(id);
        };
        MessageFiles.OnSaveMessageMIME = [this](TDB&, qint64 ID, QIODevice& File) {
            File.write("Subject: " + Messages.value(ID).Subject.toUtf8() + "\r\n\r\nbody\r\n");
            // Runs while the file of the current message is still being saved, which lets a test
            // change the surroundings between two messages.
            if (AfterSave) AfterSave();
        };
        // Counts how often the choice was asked for, as some ways into the export must skip it.
        TMainForm::FMailExportChoice = [this](QWidget*, int& Choice) {
            ++ChoiceAsked;
            Choice = ChoiceAnswer;
            return true;
        };
    }
    // All messages share one creation time. File names begin with it down to the minute, so two
    // messages with equal subjects compete for one name and the suffix can be tested.
    void Message(qint64 ID, const QString& Subject, const QString& FolderPath = QString()) {
        TShellMailMessage message;
        message.Subject = Subject;
        message.Created = TDateTime::Encode(2026, 5, 6, 7, 8, 9);
        message.FolderPath = FolderPath;
        Messages.insert(ID, message);
    }
    // Walks the export folder with its subfolders and returns paths relative to it, parted by
    // slashes. An expected list thus checks folders and names at once.
    QStringList AllFiles() {
        QStringList files;
        const QString root = QDir(ExportFolder).absolutePath() + u'/';
        const std::function<void(const QString&)> walk = [&](const QString& Sub) {
            QDir dir(root + Sub);
            for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) files << Sub + name;
            for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) walk(Sub + name + u'/');
        };
        walk(QString());
        files.sort();
        return files;
    }

    QMap<qint64, TShellMailMessage> Messages;
    QList<qint64> AccountMessages;
    QList<int> Sources;
    // The cancels of the message fetches, the mail window's messages and
    // their files.
    vexatest::TMailTransferShellFake Transfer;
    vexatest::TMailWindowShellFake MailWindow;
    vexatest::TMessageFilesShellFake MessageFiles;
    std::function<void()> OnForEach;
    std::function<void()> AfterSave;
    // While set, the fetch returns without handing over a message.
    bool Hold = false;
    int ChoiceAsked = 0;
    int ChoiceAnswer = 0;
};

TEST_F(MailExportTest, folderModeMirrorsServerFoldersInsideTheExportFolder) {
    // Backslashes part the folders of a path and "[GMAIL]" is left out, so both messages land in
    // "x", the second as "Hello-1".
    Message(1, QStringLiteral("Hello"), QStringLiteral("[GMAIL]\\x"));
    Message(2, QStringLiteral("Hello"), QStringLiteral("[GMAIL]\\x"));
    Message(3, QStringLiteral("Up"), QStringLiteral(".."));
    // A slash inside a folder name is no separator here: "a/b" becomes "a_b", ".." becomes "_" and
    // "c" stays, which gives three levels. The empty subject becomes "_".
    Message(4, QString(), QStringLiteral("a/b\\..\\c"));
    TPromptAnswerer answers;
    Form->FileExpMailEMLMIClick(nullptr);
    EXPECT_EQ(ChoiceAsked, 1);
    EXPECT_EQ(AllFiles(), QStringList({QStringLiteral("_/2026_05_06_07_08 Up.eml"),
                                       QStringLiteral("a_b/_/c/2026_05_06_07_08 _.eml"),
                                       QStringLiteral("x/2026_05_06_07_08 Hello-1.eml"),
                                       QStringLiteral("x/2026_05_06_07_08 Hello.eml")}));
    // Nothing beside the export folder.
    EXPECT_EQ(QDir(Folder.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({QStringLiteral("export")}));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done\nExported: 4 messages"));
}

TEST_F(MailExportTest, anEmptyFolderExportsTheSelectedAccount) {
    AccountMessages = {7};
    Message(7, QStringLiteral("From the account"));
    Messages.remove(7);
    // Unlike the fixture's hook, this one leaves the list empty for every source but the account,
    // and still returns true: an empty folder is no error.
    MailWindow.OnMailExportMessages = [this](TDB&, TSyncForm*, int Source, QList<qint64>& IDs) {
        Sources << Source;
        if (Source == 2) IDs = AccountMessages;
        return true;
    };
    TPromptAnswerer answers;
    Form->FileExpMailEMLMIClick(nullptr);
    // The folder is asked first, and the account after it turned out empty.
    EXPECT_EQ(Sources, QList<int>({0, 2}));
}

TEST_F(MailExportTest, theModulesSaveAsFileItemSkipsTheChoiceAndReportsItsOwnTexts) {
    Message(1, QStringLiteral("One"), QStringLiteral("Inbox"));
    QObject sender;
    // The handler tells the two ways into the export apart by the object name of the sender, so a
    // plain QObject is enough to stand for the menu item.
    sender.setObjectName(QStringLiteral("SaveAsFileMI"));
    TPromptAnswerer answers;
    Form->FileExpMailEMLMIClick(&sender);
    EXPECT_EQ(ChoiceAsked, 0);
    EXPECT_EQ(Sources, QList<int>({1}));
    // The selection mode does not mirror folders.
    EXPECT_EQ(AllFiles(), QStringList({QStringLiteral("2026_05_06_07_08 One.eml")}));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Messages saved"));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Save as files"));
}

TEST_F(MailExportTest, failedSavesAreLoggedAndNotCounted) {
    Message(1, QStringLiteral("First"));
    Message(2, QStringLiteral("Second"));
    Message(3, QStringLiteral("Third"));
    // After the first message the export folder can no longer take files
    // (a file in its place, which stops root as well).
    AfterSave = [this] {
        AfterSave = {};
        const QString folder = QDir(ExportFolder).absolutePath();
        ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".moved")));
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    };
    TPromptAnswerer answers;
    Form->FileExpMailEMLMIClick(nullptr);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done\nExported: 1 messages"));
    // The closing prompt tells just how many messages were saved. Those that failed are found in
    // the shell's record, each with its subject and in the order of export.
    const QStringList failures = ShellRecord().filter(QStringLiteral("not exported"));
    ASSERT_EQ(failures.size(), 2);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("\"Second\"")));
    EXPECT_TRUE(failures[1].contains(QStringLiteral("\"Third\"")));
}

TEST_F(MailExportTest, noMessageWrittenIsAFailureInBothModes) {
    Message(1, QStringLiteral("First"));
    // The exception leaves the save after the file was opened for writing, so the export has to
    // catch it and remove the file as well.
    MessageFiles.OnSaveMessageMIME = [](TDB&, qint64, QIODevice&) { throw std::runtime_error("disk full"); };
    {
        // The block ends the life of this answerer before the second one is made, so each sees the
        // prompt of its own export.
        TPromptAnswerer answers;
        Form->FileExpMailEMLMIClick(nullptr);
        ASSERT_EQ(answers.Calls().size(), 1);
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export failed"));
    }
    QObject sender;
    sender.setObjectName(QStringLiteral("SaveAsFileMI"));
    TPromptAnswerer answers;
    Form->FileExpMailEMLMIClick(&sender);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Messages not saved"));
    // No half-written file stays.
    EXPECT_TRUE(AllFiles().isEmpty());
}

TEST_F(MailExportTest, aCancelledStatusFailsAndCancelsTheFetches) {
    Message(1, QStringLiteral("Waiting"));
    // With no message ever delivered, the export can come to its end through the cancelled status
    // alone.
    Hold = true;
    OnForEach = [] {
        // Sets the flag on the status of the running export, as a user's cancel would, from inside
        // the fetch.
        if (TStatusPtr status = FindStatus(StatusThreadID())) status->Cancel = true;
    };
    TPromptAnswerer answers;
    Form->FileExpMailEMLMIClick(nullptr);
    // Besides stopping its own work, the export must call off the fetch still under way.
    EXPECT_EQ(Transfer.Calls, QStringList({QStringLiteral("CancelIMAPAction 14")}));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export failed"));
    // The form must not keep the export object once the run is over.
    EXPECT_EQ(Form->FEMLExport, nullptr);
}

TEST_F(MailExportTest, aRefusedModuleLockExportsNothing) {
    Message(1, QStringLiteral("Secret"));
    // This writer would report success, so the missing prompts below are due to the lock and not
    // to a failed export.
    MessageFiles.OnExportMessagesPDF = [](TDB&, const QList<qint64>&, const QString&) { return 1; };
    QList<int> asked;
    Form->FExportUnlockStep = [&](int Module) {
        asked << Module;
        return false;
    };
    TPromptAnswerer answers;
    Form->FileExpMailEMLMIClick(nullptr);
    Form->FileExpMailPDFMIClick(nullptr);
    // Both exports ask for the mail module, once each. The lock comes first: neither the choice
    // nor the list of messages is reached, and a refusal ends without a prompt.
    EXPECT_EQ(asked, QList<int>({vmMail, vmMail}));
    EXPECT_EQ(ChoiceAsked, 0);
    EXPECT_TRUE(Sources.isEmpty());
    EXPECT_TRUE(answers.Calls().isEmpty());
}

TEST_F(MailExportTest, selectedMessagesArePrintedToOnePDFEach) {
    Message(1, QStringLiteral("Same"));
    Message(2, QStringLiteral("Same"));
    QStringList printed;
    // Leaves an empty file under the name it was given and returns the number of messages, or -1
    // if the file could not be opened.
    MessageFiles.OnExportMessagesPDF = [&](TDB&, const QList<qint64>& IDs, const QString& FileName) {
        QFile file(FileName);
        if (!file.open(QIODevice::WriteOnly)) return -1;
        printed << QFileInfo(FileName).fileName();
        return int(IDs.size());
    };
    QObject sender;
    sender.setObjectName(QStringLiteral("SaveAsFileMI"));
    TPromptAnswerer answers;
    Form->FileExpMailPDFMIClick(&sender);
    // This list is in the order of the calls, not sorted: the first message gets the plain name
    // and the second the suffix. Two entries also show that the writer was called once per
    // message.
    EXPECT_EQ(printed, QStringList({QStringLiteral("2026_05_06_07_08 Same.pdf"), QStringLiteral("2026_05_06_07_08 Same-1.pdf")}));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Messages saved"));
}

} // namespace
} // namespace vexashelltest
