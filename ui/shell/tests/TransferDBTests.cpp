// Items copied between the open database and another program database:
// which kinds and identifiers reach the sync pass (a recording fake), the
// placeholder of a new file's default container, a new file made under a
// temporary name, the refusal of the open database and the guards.
#include "ui/shell/tests/ShellDBFixture.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include "core/db/ColumnCrypto.h"
#include "core/items/CalendarServices.h"
#include "core/items/Contact.h"
#include "core/items/Note.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/platform/VexaError.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "testing/FaultyFolder.h"
#include "testing/ExchangeDialogsShellFake.h"
#include "testing/TestSupport.h"
#include "testing/SyncAccountsShellFake.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace vexashelltest {
namespace {

// One call of the sync pass.
struct TransferCall {
    // The tests expect 2 when items come in from the other file and 1 when they go out to it.
    int Direction = 0;
    // A sum of bits, one for each kind of item: 1 contacts, 4 notes, 8 events, 16 to-dos.
    // Importing all four gives 29.
    quint32 Kinds = 0;
    // Identifiers joined by commas. An empty text stands for no selection, as when everything is
    // imported.
    QString IDs;
    QString Categories;
    int SyncType = 0;
    // The target's to-do lists and note trees named as the placeholder,
    // seen during the pass.
    int PlaceholderLists = -1;
    // The -1 marks a count that was not taken, so that 0 can mean "looked and found none".
    int PlaceholderTrees = -1;
};

// The table name is written into the statement because a bound parameter can stand for a value but
// not for a table; callers therefore pass fixed names. The searched name is bound as P0 and needs
// no quoting.
int TransferNamedRows(TDB& DB, const char* Table, const QString& Name) {
    return DB.ReadFieldAsString(QStringLiteral("select count(*) from %1 where Name=:P0 /*$NoCr*/")
                                    .arg(QString::fromLatin1(Table)),
                                Name)
        .toInt();
}

// A database whose creation scripts do not run.
class FailingCreateDatabase : public TDatabase {
protected:
    // Whatever script is asked for, the answer is text that is not SQL, so creation fails at the
    // first script that is run.
    QString CreationScript(const QString&) const override { return QStringLiteral("this is no statement;"); }
};

// Lets a menu click run to its end without windows and without copying rows. SetUp puts lambdas in
// place of the file dialog, the item dialogs and the sync pass. A test sets Chosen and the other
// plain fields before the click, then reads Requests and Calls. The replaced dialogs and the
// database factory are static members of TMainForm, so they outlive a test and have to be put back
// in TearDown.
class TransferDBTest : public ShellDBTest {
protected:
    // Takes the place of the real pass, so the tests check what was asked of it and not which rows
    // arrived in the target.
    vexatest::TDatabaseSyncShellFake DatabaseSync;
    void SetUp() override {
        ShellDBTest::SetUp();
        // Fixed texts let the tests compare whole messages, for instance number 3239 for the
        // refused open database. The copied and unchanged texts make up the lines of the report.
        SetLangTexts({{80, QStringLiteral("Error")},
                      {83, QStringLiteral("Information")},
                      {1610, QStringLiteral("The file cannot be replaced.")},
                      {1704, QStringLiteral("Import done.")},
                      {1705, QStringLiteral("Export done.")},
                      {1742, QStringLiteral("Exported:")},
                      {1752, QStringLiteral("Selected")},
                      {1756, QStringLiteral("Select Contacts")},
                      {1758, QStringLiteral("Select To-dos")},
                      {1760, QStringLiteral("All to-dos|Displayed to-dos|Selected to-dos")},
                      {1773, QStringLiteral("All|Displayed|Selected")},
                      {1791, QStringLiteral("All")},
                      {3237, QStringLiteral("%s copied")},
                      {3238, QStringLiteral("%s unchanged")},
                      {3239, QStringLiteral("That is the open database.")}});
        // Saved before anything is replaced. The factory is saved as well, although SetUp leaves
        // it alone, because one test swaps it.
        SavedFileDialog = TMainForm::FExportFileDialog;
        SavedDialogs = TMainForm::FExportDialogs;
        SavedNewDatabase = TMainForm::FNewTransferDatabase;
        // The request is recorded before Chosen is looked at, so a cancelled dialog leaves a trace
        // too. An empty Chosen acts as Cancel; otherwise its path is handed back as the user's
        // choice.
        TMainForm::FExportFileDialog = [this](QWidget*, TMainForm::TExportFileRequest& Request) {
            Requests.push_back(Request);
            if (Chosen.isEmpty()) return false;
            Request.FileName = Chosen;
            return true;
        };
        TMainForm::FExportDialogs.SelectItems = [this](const QString&, const QStringList&, int, TFieldList*,
                                                       QStringList*, bool) { return ItemChoice; };
        // The range covers the year 2024, so the events of 3 and 4 May 2024 made by a later test
        // fall inside it. Selected is turned off, which leaves the range alone to decide.
        TMainForm::FExportDialogs.EventRange = [](TDB&, double& From, double& To, QStringList*, qint32&, bool& Selected) {
            From = TDateTime::EncodeDate(2024, 1, 1);
            To = TDateTime::EncodeDate(2024, 12, 31);
            Selected = false;
            return true;
        };
        // The lambda reads the fixture's fields when the pass runs, not when it is installed. A
        // test can therefore set CopiedEach or FailTransfer after SetUp and still have them take
        // effect.
        DatabaseSync.OnSyncDatabases = [this](TDB& This, TDatabase& Other, int Direction, quint32 Kinds, bool,
                                              const QString& IDs, const QString& Categories, int SyncType,
                                              int* Copied, int* Unchanged) {
            TransferCall call;
            call.Direction = Direction;
            call.Kinds = Kinds;
            call.IDs = IDs;
            call.Categories = Categories;
            call.SyncType = SyncType;
            // The target has to be asked here, while the pass runs: the placeholder is expected to
            // be gone once the menu handler is through, so a later look could not show that it had
            // been there.
            call.PlaceholderLists = TransferNamedRows(Other, "ToDoLists", TMainForm::TransferPlaceholderName());
            call.PlaceholderTrees = TransferNamedRows(Other, "NoteTrees", TMainForm::TransferPlaceholderName());
            EXPECT_NE(&This, static_cast<TDB*>(Form->FDB.get())) << "the pass runs on a clone";
            // Recorded before the possible throw below, so a test of a failing pass can still
            // check how it was called.
            Calls.push_back(call);
            // Both arrays come from the caller and must have room for 18 entries. All of them get
            // the same number, so the report finds one whichever entry it reads.
            for (int k = 0; k < 18; ++k) {
                Copied[k] = CopiedEach;
                Unchanged[k] = UnchangedEach;
            }
            if (FailTransfer) throw EVexaError(QStringLiteral("the pass failed"));
        };
        // No module is locked at the start, so a password prompt appears only where a test sets up
        // a reason for it.
        Settings::Lock::Modules.Set(0);
        Settings::Files::LastExportDir.Set(Files.Path() + u'/');
    }
    void TearDown() override {
        // The password is taken off while the form still has its database, before the base class
        // tears down. The pointers are checked first because a test can end before anything was
        // opened.
        if (Form && Form->FDB && !Form->FDB->Password().isEmpty()) Form->FDB->SetPassword({}, craRijndael_128);
        TMainForm::FExportFileDialog = SavedFileDialog;
        TMainForm::FExportDialogs = SavedDialogs;
        TMainForm::FNewTransferDatabase = SavedNewDatabase;
        Settings::Lock::Modules.Reset();
        Settings::Files::LastExportDir.Reset();
        // These flags are shared by all tests of the program; a hidden module left over from one
        // would bring up a password prompt in another.
        for (auto& hidden : HidePrivateInModule) hidden = false;
        ShellDBTest::TearDown();
    }

    // Needs an open database, since the pointer is followed without a check.
    TDB& Main() { return *Form->FDB; }
    // Opens a file through a connection of its own, apart from the form's. The caller owns the
    // result, and resetting or dropping it ends the connection.
    std::unique_ptr<TDB> Attach(const QString& Path) {
        auto db = std::make_unique<TDB>();
        db->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db->Open(Path);
        return db;
    }
    // Stores one to-do in the given list and returns its identifier, read after Store and while
    // the local list still exists.
    qint64 StoredToDo(const QString& Title, qint32 idList) {
        TToDoList list(Main());
        list.SetDefaultidList(idList);
        TToDo* todo = list.AddNew();
        todo->SetTitle(Title);
        todo->Store(false);
        return todo->idItem();
    }
    // Puts the note into a writable tree of the open database. The private status is set before
    // the list is stored, so it is written along with the title.
    qint64 StoredNote(const QString& Title, bool Private) {
        TNoteList list(Main());
        list.SetDefaultidTree(GetWritableNoteTree(Main(), 0, false, true));
        TNote* note = list.AddNew();
        note->SetTitleHTML(Title);
        if (Private) note->SetStatus(isPrivate);
        list.Store(false);
        return note->idItem();
    }
    // Contacts and contact groups go through the same list class, told apart by the Group flag.
    // The name belongs to a different field in each case: 80 for a group and 1 for a contact.
    qint64 StoredContact(const QString& Name, bool Group) {
        TContactList list(Main(), Group);
        TContact* contact = list.AddNew();
        contact->SetFieldByID(Group ? 80 : 1, Name);
        contact->Store(false);
        return contact->idItem();
    }
    // Makes comparisons independent of order: "7,5" and "5,7" give the same set. It also merges
    // duplicates, so "5,5" looks like "5"; a test that cares about repeats has to count the commas
    // as well. An empty text gives an empty set.
    static QSet<QString> IdSet(const QString& List) {
        const QStringList parts = List.split(u',', Qt::SkipEmptyParts);
        return QSet<QString>(parts.begin(), parts.end());
    }
    // Leaves out password prompts and other kinds of calls, and keeps the message boxes in the
    // order in which they came.
    QStringList BoxTexts(const TPromptAnswerer& Answers) const {
        QStringList texts;
        for (const TPromptAnswerer::TCall& call : Answers.Calls())
            if (call.Kind == TPromptAnswerer::pkBox) texts << call.Text;
        return texts;
    }

    vexatest::TempFolder Files;
    QString Chosen;
    int ItemChoice = 0;
    // This number and the next one are reported for each of the 18 entries, so a test can choose
    // the figures of the final report without any copying.
    int CopiedEach = 0;
    int UnchangedEach = 0;
    bool FailTransfer = false;
    std::vector<TMainForm::TExportFileRequest> Requests;
    std::vector<TransferCall> Calls;
    std::function<bool(QWidget*, TMainForm::TExportFileRequest&)> SavedFileDialog;
    TMainForm::TExportDialogs SavedDialogs;
    std::function<std::unique_ptr<TDatabase>()> SavedNewDatabase;
};

// With passwords switched off, neither the kinds handed to the pass nor the report may mention
// them: the kinds add up to 1 + 4 + 8 + 16 = 29, and the report has one line for each of these
// four.
TEST_F(TransferDBTest, importingEverythingWithThePasswordsModuleOffNeitherAsksForNorCountsEntries) {
    ASSERT_TRUE(Open(vmToday));
    ModuleEnabled[miPasswords] = false;
    Chosen = Files.File(QStringLiteral("other.vexa"));
    // The template is a proper program database, so the import gets past opening it and reaches
    // the pass.
    ASSERT_TRUE(QFile::copy(TemplateFile(), Chosen));
    CopiedEach = 2;
    UnchangedEach = 1;
    TPromptAnswerer answers;
    Form->FileImpVexaMIClick();
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Direction, 2);
    EXPECT_EQ(Calls[0].Kinds, quint32(1 | 4 | 8 | 16)) << "contacts, notes, events, to-dos";
    EXPECT_TRUE(Calls[0].IDs.isEmpty());
    EXPECT_EQ(Calls[0].SyncType, 5);
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_FALSE(Requests[0].Save);
    EXPECT_EQ(Requests[0].Filter, QStringLiteral("*.vexa|*.vexa"));
    const QStringList boxes = BoxTexts(answers);
    ASSERT_EQ(boxes.size(), 1);
    const QStringList lines = boxes[0].split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5) << "the done line and one line per asked kind";
    EXPECT_EQ(lines[0], QStringLiteral("Import done."));
    for (int i = 1; i < 5; ++i) {
        EXPECT_TRUE(lines[i].contains(QStringLiteral("copied. "))) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("unchanged."))) << lines[i].toStdString();
    }
    EXPECT_EQ(Settings::Files::LastExportDir.Get(), Files.Path() + u'/');
}

// A file full of the letter x cannot be opened as a database. The import has to stop before the
// pass, keep the open database connected and let go of the file.
TEST_F(TransferDBTest, aFileThatIsNoProgramDatabaseTransfersNothing) {
    ASSERT_TRUE(Open(vmToday));
    Chosen = Files.File(QStringLiteral("other.vexa"));
    {
        QFile junk(Chosen);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(8192, 'x'));
    }
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    bool raised = false;
    // Two outcomes are accepted: an exception that leaves the menu handler, or a message box. The
    // check below asks for at least one of them, so a silent failure does not pass.
    try {
        Form->FileImpVexaMIClick();
    } catch (const std::exception&) {
        // The database layer's error reaches the window's error boundary.
        raised = true;
    }
    EXPECT_TRUE(raised || !answers.Calls().isEmpty()) << "the database layer tells why";
    for (const TPromptAnswerer::TCall& call : answers.Calls())
        EXPECT_FALSE(call.Text.startsWith(QStringLiteral("Import done."))) << "no report";
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(Form->Connected());
    // The other file is free again: it can be removed and made anew.
    EXPECT_TRUE(QFile::remove(Chosen));
}

TEST_F(TransferDBTest, exportingToDosToANewFileNamesItsDefaultListThePlaceholderOnlyDuringTheTransfer) {
    ASSERT_TRUE(Open(vmToday));
    const qint32 list = GetDefaultToDoList(Main(), 0, false, true);
    const qint64 a = StoredToDo(QStringLiteral("Buy milk"), list);
    const qint64 b = StoredToDo(QStringLiteral("Call Ann"), list);
    // One contact assigned to both goes along once.
    const qint64 ann = StoredContact(QStringLiteral("Ann"), false);
    // Both to-dos get the same assignee, which would put Ann's identifier into the list twice if
    // it were collected for each to-do without merging.
    for (const qint64 todo : {a, b})
        Main().ExecWriteSQL(
            1, QStringLiteral("insert into Assignees (idTask, idContact) values (%1, %2)").arg(todo).arg(ann), false);
    // An old file of that name is replaced by the new database.
    Chosen = Files.File(QStringLiteral("new.vexa"));
    {
        // Something has to stand at the chosen path beforehand, so that the export takes the road
        // of replacing a file. That the content is no database shows that the old file is not
        // opened for adding to it.
        QFile old(Chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an old file");
    }
    TPromptAnswerer answers;
    Form->FileExpToDosVexaMIClick(true);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Direction, 1);
    EXPECT_EQ(Calls[0].Kinds, quint32(16));
    EXPECT_EQ(IdSet(Calls[0].IDs), (QSet<QString>{QString::number(a), QString::number(b), QString::number(ann)}));
    // The set comparison above would hide a repeated identifier. Three identifiers need two
    // commas; a second mention of Ann would make it three.
    EXPECT_EQ(Calls[0].IDs.count(u','), 2) << "each identifier once";
    EXPECT_TRUE(Calls[0].IDs.endsWith(QString::number(ann))) << "the assignees after the to-dos";
    EXPECT_EQ(Calls[0].PlaceholderLists, 1) << "the new file's default list carries the placeholder";
    auto target = Attach(Chosen);
    EXPECT_EQ(TransferNamedRows(*target, "ToDoLists", TMainForm::TransferPlaceholderName()), 0)
        << "and is gone afterwards";
    // The connection is closed before the folder is listed, so the listing shows what the export
    // left and nothing that belongs to this check.
    target.reset();
    EXPECT_TRUE(Requests.at(0).Save);
    QStringList left = QDir(Files.Path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("new.vexa")}) << "no temporary file is left";
    const QStringList boxes = BoxTexts(answers);
    ASSERT_FALSE(boxes.isEmpty());
    // The last box is taken because others may come before the report.
    EXPECT_TRUE(boxes.last().startsWith(QStringLiteral("Export done.\r\nExported: ")));
}

// The placeholder has to be taken out on the error path too; otherwise the user's new file would
// keep a default list with an internal name.
TEST_F(TransferDBTest, aFailingTransferStillRemovesThePlaceholderFromTheNewFile) {
    ASSERT_TRUE(Open(vmToday));
    StoredToDo(QStringLiteral("Buy milk"), GetDefaultToDoList(Main(), 0, false, true));
    Chosen = Files.File(QStringLiteral("new.vexa"));
    FailTransfer = true;
    TPromptAnswerer answers;
    // The error passes through the menu handler to the caller. The new file is nevertheless in
    // place under the chosen name, as opening it below shows.
    EXPECT_THROW(Form->FileExpToDosVexaMIClick(true), EVexaError);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].PlaceholderLists, 1);
    auto target = Attach(Chosen);
    EXPECT_EQ(TransferNamedRows(*target, "ToDoLists", TMainForm::TransferPlaceholderName()), 0);
    EXPECT_TRUE(BoxTexts(answers).isEmpty()) << "no report after a failed pass";
}

// The same course as for to-dos, but with the tree table: the default note tree of the new file
// carries the placeholder during the pass and has lost it afterwards.
TEST_F(TransferDBTest, notesToANewFileUseThePlaceholderTree) {
    ASSERT_TRUE(Open(vmToday));
    const qint64 note = StoredNote(QStringLiteral("Plan"), false);
    Chosen = Files.File(QStringLiteral("notes.vexa"));
    TPromptAnswerer answers;
    Form->FileExpNotesVexaMIClick(true);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Kinds, quint32(4));
    EXPECT_EQ(Calls[0].IDs, QString::number(note));
    EXPECT_EQ(Calls[0].PlaceholderTrees, 1);
    auto target = Attach(Chosen);
    EXPECT_EQ(TransferNamedRows(*target, "NoteTrees", TMainForm::TransferPlaceholderName()), 0);
}

TEST_F(TransferDBTest, aFailingCreateLeavesTheChosenFileAsItWas) {
    ASSERT_TRUE(Open(vmToday));
    StoredToDo(QStringLiteral("Buy milk"), GetDefaultToDoList(Main(), 0, false, true));
    Chosen = Files.File(QStringLiteral("keep.vexa"));
    {
        QFile old(Chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's file");
    }
    // The export now gets a database whose creation fails. Because the new file is made under
    // another name first, the chosen one must still hold its old bytes, and the half-made file
    // must be gone from the folder.
    TMainForm::FNewTransferDatabase = [] { return std::make_unique<FailingCreateDatabase>(); };
    TPromptAnswerer answers;
    Form->FileExpToDosVexaMIClick(true);
    EXPECT_TRUE(Calls.empty());
    QFile old(Chosen);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the user's file"));
    EXPECT_EQ(QDir(Files.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.vexa")});
    // Exactly one message, and no exception out of the handler: a failed creation is reported as
    // an error box, unlike a failed pass, which throws.
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
}

// The folder is made read-only in one of two ways. Where mounting is possible, a small memory file
// system is mounted on it and later remounted read-only, which binds root as well. Elsewhere the
// folder's permission bits are taken away, which works for ordinary users only; root without
// mounting skips the test.
TEST_F(TransferDBTest, anExistingTargetInAReadOnlyFolderGives1610AndNothingIsCreated) {
    ASSERT_TRUE(Open(vmToday));
    StoredNote(QStringLiteral("Plan"), false);
    const QString folder = Files.File(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray path = QFile::encodeName(folder);
    bool mounted = false;
    if (vexatest::FaultyFolder::CanMount()) {
        ASSERT_EQ(::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700"), 0);
        mounted = true;
    } else if (::geteuid() == 0) {
        GTEST_SKIP() << "root passes permission checks and cannot mount here";
    }
    Chosen = folder + QStringLiteral("/old.vexa");
    {
        // The old file must be written before the folder is locked, as nothing can be created in
        // it afterwards.
        QFile old(Chosen);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("held");
    }
    if (mounted)
        ASSERT_EQ(::mount("tmpfs", path.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr), 0);
    else
        ::chmod(path.constData(), 0500);
    TPromptAnswerer answers;
    Form->FileExpNotesVexaMIClick(true);
    // Listing and content are read before the folder is released, because the file vanishes with
    // the mounted file system. The checks on them come after the release: a failing ASSERT leaves
    // the function at once and would otherwise leave the mount or the locked folder behind.
    const QStringList listing = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QFile old(Chosen);
    const bool readable = old.open(QIODevice::ReadOnly);
    const QByteArray content = readable ? old.readAll() : QByteArray();
    old.close();
    // Detaching works even if something still holds the mount. In the other case the owner gets
    // write access back, which is needed to delete the folder.
    if (mounted) ::umount2(path.constData(), MNT_DETACH);
    else ::chmod(path.constData(), 0700);
    EXPECT_TRUE(Calls.empty());
    EXPECT_EQ(listing, QStringList{QStringLiteral("old.vexa")});
    EXPECT_EQ(content, QByteArray("held"));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("The file cannot be replaced."));
    EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Error"));
}

TEST_F(TransferDBTest, theOpenDatabaseIsRefusedAsSourceAndAsTarget) {
    ASSERT_TRUE(Open(vmToday));
    StoredNote(QStringLiteral("Plan"), false);
    // The first 64 bytes serve as a quick sign that the open database was not replaced by a new
    // file.
    const QByteArray before = [this] {
        QFile f(DatabaseFile());
        f.open(QIODevice::ReadOnly);
        return f.read(64);
    }();
    Chosen = DatabaseFile();
    // The first round imports from the open database, the second exports to it. Each has its own
    // answerer, so exactly one box is expected in each.
    for (const bool asTarget : {false, true}) {
        TPromptAnswerer answers;
        if (asTarget) Form->FileExpNotesVexaMIClick(true);
        else Form->FileImpNotesVexaMIClick();
        ASSERT_EQ(answers.Calls().size(), 1) << asTarget;
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("That is the open database."));
    }
    EXPECT_TRUE(Calls.empty());
    EXPECT_TRUE(Form->Connected());
    QFile f(DatabaseFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(64), before);
}

TEST_F(TransferDBTest, contactsWithOnlyGroupsSelectedPassOnlyTheGroupsAndStillTransfer) {
    ASSERT_TRUE(Open(vmToday));
    const qint64 friends = StoredContact(QStringLiteral("Friends"), true);
    StoredContact(QStringLiteral("Work"), true);
    StoredContact(QStringLiteral("Ann"), false);
    // The database is closed and opened again so that the faked contacts module, registered in
    // between, is the one shown.
    Form->DBClose(false);
    // The contacts module shows one group selected and no contact.
    ModuleRegistration modules;
    modules.Fake(vmContacts, [friends](FakeModule& Module) { Module.Selection = QString::number(friends); });
    ASSERT_TRUE(Open(vmContacts));
    vexatest::TExchangeDialogsShellFake dialogs;
    dialogs.OnShowContactsDatabaseScope = [](int& Flags, bool) {
        Flags = 4 | 8;
        return true;
    };
    Chosen = Files.File(QStringLiteral("contacts.vexa"));
    TPromptAnswerer answers;
    Form->FileExpContVexaMIClick(true);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Kinds, quint32(1));
    // "Work" and Ann are in the database but not selected. An empty selection of contacts must
    // neither stop the transfer nor widen it to all contacts.
    EXPECT_EQ(Calls[0].IDs, QString::number(friends));
}

TEST_F(TransferDBTest, theSelectedContactsTakeOnlyTheGroupsTheyBelongTo) {
    const qint64 friends = [&] {
        EXPECT_TRUE(Open(vmToday));
        return StoredContact(QStringLiteral("Friends"), true);
    }();
    const qint64 work = StoredContact(QStringLiteral("Work"), true);
    const qint64 ann = StoredContact(QStringLiteral("Ann"), false);
    const qint64 bob = StoredContact(QStringLiteral("Bob"), false);
    // Membership in a group uses the same table as the assignees of a to-do: the group's
    // identifier stands in idTask and the member's in idContact. Ann is put into Friends here and
    // Bob into Work below.
    Main().ExecWriteSQL(1, QStringLiteral("insert into Assignees (idTask, idContact) values (%1, %2)").arg(friends).arg(ann),
                        false);
    Main().ExecWriteSQL(1, QStringLiteral("insert into Assignees (idTask, idContact) values (%1, %2)").arg(work).arg(bob),
                        false);
    Form->DBClose(false);
    ModuleRegistration modules;
    modules.Fake(vmContacts, [ann](FakeModule& Module) { Module.Selection = QString::number(ann); });
    ASSERT_TRUE(Open(vmContacts));
    vexatest::TExchangeDialogsShellFake dialogs;
    dialogs.OnShowContactsDatabaseScope = [](int& Flags, bool) {
        Flags = 4 | 8;
        return true;
    };
    Chosen = Files.File(QStringLiteral("contacts.vexa"));
    TPromptAnswerer answers;
    Form->FileExpContVexaMIClick(true);
    ASSERT_EQ(Calls.size(), 1u);
    // Ann was selected, and her group Friends comes along. Work has only Bob as a member, so
    // neither of them may appear.
    EXPECT_EQ(IdSet(Calls[0].IDs), (QSet<QString>{QString::number(ann), QString::number(friends)}));
}

TEST_F(TransferDBTest, eventsWithoutCategoriesPassNoCategoryList) {
    ASSERT_TRUE(Open(vmToday));
    const qint32 calendar = GetDefaultCalendar(Main(), 0, false, true);
    TTaskList events(Main());
    QSet<QString> ids;
    for (int day : {3, 4}) {
        TTask* task = events.AddNew();
        task->SetTitle(QStringLiteral("Meeting"));
        // The numbers added are parts of a day: 0.4 is 9:36 and 0.5 is noon, so each event ends on
        // the day it starts.
        task->SetStartTime(TDateTime::EncodeDate(2024, 5, day) + 0.4);
        task->SetEndTime(TDateTime::EncodeDate(2024, 5, day) + 0.5);
        task->SetidCalendar(calendar);
        task->Store(false);
        ids << QString::number(task->idItem());
    }
    Chosen = Files.File(QStringLiteral("events.vexa"));
    TPromptAnswerer answers;
    Form->FileExpTasksVexaMIClick(true);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].Kinds, quint32(8));
    EXPECT_EQ(IdSet(Calls[0].IDs), ids);
    // Neither event has a category, so there is nothing to hand over and the text stays empty.
    EXPECT_TRUE(Calls[0].Categories.isEmpty());
}

TEST_F(TransferDBTest, privateNotesHiddenInTheShownNotesModuleStillAskThePassword) {
    ASSERT_TRUE(Open(vmNotes));
    ASSERT_EQ(Form->FViewMode, vmNotes);
    // The private note is stored first and the password set afterwards; without a password there
    // would be nothing to ask for.
    StoredNote(QStringLiteral("Diary"), true);
    Form->FDB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_128);
    Chosen = Files.File(QStringLiteral("notes.vexa"));
    struct Case {
        bool Hidden;
        bool PasswordAsked;
    };
    // If private notes are hidden, the export must ask, and the cancelled prompt stops it before
    // the pass. If they are shown, the user already sees them, so the pass runs without a prompt.
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        HidePrivateInModule[miNotes] = c.Hidden;
        TPromptAnswerer answers;
        answers.AnswerCancel();
        Form->FileExpNotesVexaMIClick(true);
        int passwords = 0;
        for (const TPromptAnswerer::TCall& call : answers.Calls()) passwords += call.Kind == TPromptAnswerer::pkPassword;
        EXPECT_EQ(passwords, c.PasswordAsked ? 1 : 0) << "hidden " << c.Hidden;
        EXPECT_EQ(Calls.size(), c.PasswordAsked ? 0u : 1u) << "hidden " << c.Hidden;
        // Each round begins without a file at the chosen path and without calls recorded earlier.
        QFile::remove(Chosen);
        Calls.clear();
    }
}

TEST_F(TransferDBTest, aLockedModuleThatIsNotShownAsksThePasswordBeforeAnything) {
    ASSERT_TRUE(Open(vmToday));
    Form->FDB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_128);
    // The setting holds one bit for each module, at the position of the module's number. Only the
    // to-do bit is set, which is why the calendar counts as unlocked at the end of this test.
    Settings::Lock::Modules.Set(1 << miToDo);
    TPromptAnswerer answers;
    answers.AnswerCancel();
    Form->FileExpToDosVexaMIClick(true);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Kind, TPromptAnswerer::pkPassword);
    // The order matters: the prompt was cancelled, so the file dialog must not have been reached.
    EXPECT_TRUE(Requests.empty()) << "no file was asked for";
    EXPECT_TRUE(Form->ConfirmModuleUnlock(miCalendar)) << "an unlocked module needs nothing";
}

} // namespace
} // namespace vexashelltest
