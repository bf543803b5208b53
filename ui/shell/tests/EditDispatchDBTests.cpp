// The item editor gate and dispatch with fake editors on a real database,
// the selection of an item in its module, and what the first command-line
// argument opens.
#include "ui/shell/tests/ShellDBFixture.h"
#include "ui/shell/tests/ShellTestWindow.h"

#include "core/db/ColumnCrypto.h"
#include "core/items/ItemLinks.h"
#include "core/items/MailSeam.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/Folders.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/ItemID.h"
#include "testing/ImportShellFake.h"
#include "testing/TestSupport.h"
#include "ui/shell/ShellEditors.h"
#include "testing/MailAccountsShellFake.h"
#include "testing/MailWindowShellFake.h"
#include "testing/MessageWindowsShellFake.h"
#include "testing/NotesShellFake.h"
#include "ui/shell/ContactsShell.h"
#include "ui/shell/PasswordsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Sends edit, select and startup calls through the main form on a real database, while fake
// editors for every item kind record the requests they get. A call that passes the form's checks
// lands in Edits, Modals or Reused, so the tests read the sizes of these vectors to see whether a
// call was stopped, answered by an open window or dispatched. Most tests call Open() first; the
// startup tests set the last open file and FStartupArguments and let OpenStartupTarget connect.
// Editors, locks, the private-item flags and DataDir are kept outside the fixture's own fields, so
// SetUp sets them and TearDown puts them back.
class EditDispatchTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        FirstIdlePending = false;
        Form->FStartupArguments.clear();
        // The gate test compares its notice with texts 2610 and 83, so those expectations hold
        // whatever the shipped language file says.
        SetLangTexts({{80, QStringLiteral("Error")},
                      {83, QStringLiteral("Information")},
                      {93, QStringLiteral("wrong password")},
                      {190, QStringLiteral("open already")},
                      {2610, QStringLiteral("private item")}});
        // The lambda takes kind by value, so every editor keeps its own number, and a request that
        // arrives at the editor of another kind fails at once.
        for (int kind = 0; kind < ItemTypeCount; ++kind) {
            TItemEditor editor;
            editor.Edit = [this, kind](TEditRequest& Request) {
                EXPECT_EQ(Request.ItemType, kind);
                Edits.push_back(Request);
                // A window is made only when a test asks for it and the request names an item.
                // AddItemWindow files it under idItem, which is how a later EditItem for the same
                // item finds it. The window deletes itself on closing, so no test may delete it.
                if (OpenWindows && Request.idItem != 0) {
                    auto* window = new QWidget;
                    window->setAttribute(Qt::WA_DeleteOnClose);
                    window->show();
                    Form->AddItemWindow(Request.idItem, window);
                }
            };
            // No test changes ModalAnswer, so a false from EditItemModal comes from the form and
            // not from this editor.
            editor.EditModal = [this](TEditRequest& Request) {
                Modals.push_back(Request);
                return ModalAnswer;
            };
            editor.Reuse = [this](QWidget*, const TEditRequest& Request) { Reused.push_back(Request); };
            RegisterItemEditor(kind, editor);
        }
        SavedDataDir = DataDir;
        // The closing slash is needed: the startup test appends the bare file name "test.vexa" to
        // DataDir.
        DataDir = Data.Path() + u'/';
        for (auto& hide : HidePrivateInModule) hide = false;
        LockedModules = 0;
    }
    // The editors hold a pointer to this fixture, so they are removed while it still exists.
    // Windows are closed and the password is taken off before the base TearDown, because both
    // steps need the form and its database.
    void TearDown() override {
        ClearItemEditors();
        SetMailAccountCheck(nullptr);
        for (auto& hide : HidePrivateInModule) hide = false;
        LockedModules = 0;
        if (Form) Form->CloseItemWindows();
        // The gate test leaves "secret" on the open database. The password is set to empty only
        // when a form and a database are there and one is set.
        if (Form && Form->FDB && !Form->FDB->Password().isEmpty()) Form->FDB->SetPassword({}, craRijndael_128);
        DataDir = SavedDataDir;
        ShellDBTest::TearDown();
    }
    // Returns the identifier and not the item, because the list the item came from ends with this
    // method. The stored row is what the tests work on.
    qint64 StoredToDo() {
        TToDoList list(*Form->FDB);
        TToDo* todo = list.AddNew();
        todo->SetTitle(QStringLiteral("chore"));
        todo->Store(false);
        return todo->idItem();
    }
    qint64 StoredNote() {
        TNoteList list(*Form->FDB);
        TNote* note = list.AddNew();
        note->SetTitle(QStringLiteral("note"));
        note->Store(false);
        return note->idItem();
    }
    // The Repeating value is written straight into the stored row. A test can thus have 0, 1 or 2
    // there without building a series around the event.
    qint64 StoredEvent(int Repeating) {
        TTaskList list(*Form->FDB);
        TTask* event = list.AddNew();
        event->SetTitle(QStringLiteral("meeting"));
        event->Store(false);
        Exec(*Form->FDB, QStringLiteral("update Tasks set Repeating=%1 where idTask=%2").arg(Repeating).arg(event->idItem()));
        return event->idItem();
    }
    qint64 Count(const QString& SQL) { return Form->FDB->ReadFieldAsInt64(SQL); }

    // Copies of the requests in call order; back() is the latest one. They are not cleared between
    // the steps of a test, so the expected sizes add up.
    std::vector<TEditRequest> Edits, Modals, Reused;
    bool ModalAnswer = true;
    bool OpenWindows = false;
    vexatest::TempFolder Data;
    // DataDir points into the temporary folder during a test; the former value waits here for
    // TearDown.
    QString SavedDataDir;
};

// Takes three reasons to refuse one after the other. Edits grows from 0 to 1 when the note is no
// longer hidden, stays at 1 for the disabled module, the wrong password and the cancelled prompt,
// and reaches 2 with the right password.
TEST_F(EditDispatchTest, theGateStopsPrivateItemsDisabledModulesAndWrongPasswords) {
    ASSERT_TRUE(Open());
    const qint64 note = StoredNote();
    Exec(*Form->FDB, QStringLiteral("update Notes set ReadAccess=0 where idNote=%1").arg(note));

    // A private item where private items are hidden: the notice, nothing opens.
    HidePrivateInModule[miNotes] = true;
    {
        // Both ways into an editor must show the notice: one call from EditItem and one from
        // EditItemModal make the two counted below.
        TPromptAnswerer answers;
        Form->EditItem(note, itNote, false, QString(), nullptr);
        EXPECT_FALSE(Form->EditItemModal(note, itNote, false, QString()));
        ASSERT_EQ(answers.Calls().size(), 2);
        EXPECT_EQ(answers.Calls().at(0).Text, QStringLiteral("private item"));
        EXPECT_EQ(answers.Calls().at(0).Caption, QStringLiteral("Information"));
        EXPECT_TRUE(Edits.empty());
        EXPECT_TRUE(Modals.empty());
    }
    HidePrivateInModule[miNotes] = false;
    Form->EditItem(note, itNote, false, QString(), nullptr);
    EXPECT_EQ(Edits.size(), 1u) << "shown when private items are not hidden";

    // A disabled module: silently nothing.
    const qint64 todo = StoredToDo();
    // TearDown does not restore ModuleEnabled; the test switches the module on again itself. The
    // checks in between are EXPECTs, which go on after a failure, while an ASSERT would leave the
    // test with the module still off.
    ModuleEnabled[miToDo] = false;
    {
        TPromptAnswerer answers;
        Form->EditItem(todo, itToDo, false, QString(), nullptr);
        EXPECT_TRUE(answers.Calls().isEmpty());
        EXPECT_EQ(Edits.size(), 1u);
    }
    ModuleEnabled[miToDo] = true;

    // A locked module other than the shown one asks the password; its lock stays.
    ASSERT_NE(CurrentModule.load(), int(miToDo));
    // The database needs a password of its own before the lock means anything here: what is typed
    // into the prompt is compared with it.
    Form->FDB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_128);
    // LockedModules has one bit for a module, so this locks the to-dos alone. The check at the end
    // compares the whole mask and would also notice a bit set for another module.
    LockedModules = 1u << miToDo;
    {
        TPromptAnswerer answers;
        // Answers are queued in the order the prompts come: the wrong password, then OK for the
        // message that follows it.
        answers.AnswerPassword(QStringLiteral("wrong"));
        answers.AnswerButton(IDOK);
        Form->EditItem(todo, itToDo, false, QString(), nullptr);
        EXPECT_EQ(Edits.size(), 1u);
        answers.AnswerCancel();
        Form->EditItem(todo, itToDo, false, QString(), nullptr);
        EXPECT_EQ(Edits.size(), 1u);
        answers.AnswerPassword(QStringLiteral("secret"));
        Form->EditItem(todo, itToDo, false, QString(), nullptr);
        ASSERT_EQ(Edits.size(), 2u);
        EXPECT_EQ(Edits.back().idItem, todo);
    }
    EXPECT_EQ(LockedModules.load(), 1u << miToDo);
}

// A second request for an item with an open window must go to that window. The item's identifier
// is the key: the first call passes -1 as the kind, the second names itToDo, and both mean the
// same window.
TEST_F(EditDispatchTest, anOpenWindowIsFocusedInsteadOfASecondOne) {
    ASSERT_TRUE(Open());
    OpenWindows = true;
    const qint64 todo = StoredToDo();
    Form->EditItem(todo, -1, false, QString(), nullptr);
    ASSERT_EQ(Edits.size(), 1u);
    QWidget* window = Form->FindItemWindow(todo);
    ASSERT_NE(window, nullptr);
    // Minimized first, so that the check below shows the second call really reached this window
    // and brought it back.
    window->showMinimized();
    Form->EditItem(todo, itToDo, false, QString(), nullptr);
    EXPECT_EQ(Edits.size(), 1u);
    EXPECT_EQ(Form->FItemWindows.size(), 1u);
    EXPECT_FALSE(window->isMinimized());

    // A note window moves to the asked tab and anchor.
    const qint64 note = StoredNote();
    // The parameter of a note is its tab and anchor with a slash between: "12/3" gives tab 12 and
    // anchor 3.
    Form->EditItem(note, itNote, false, QStringLiteral("12/3"), nullptr);
    ASSERT_EQ(Edits.size(), 2u);
    EXPECT_EQ(Edits.back().idNoteTab, 12);
    EXPECT_EQ(Edits.back().AnchorToGo, 3);
    Form->EditItem(note, itNote, false, QStringLiteral("44/5"), nullptr);
    EXPECT_EQ(Edits.size(), 2u);
    // The one entry is the note's "44/5". The to-do focused earlier added none, so that window was
    // raised without a call to Reuse.
    ASSERT_EQ(Reused.size(), 1u);
    EXPECT_EQ(Reused.back().idNoteTab, 44);
    EXPECT_EQ(Reused.back().AnchorToGo, 5);
}

// A new group is stored before its dialog opens, so cancelling has to take the row out again. The
// count goes from before to before + 1 while the dialog runs and back to before on cancel; on
// acceptance it stays at before + 1.
TEST_F(EditDispatchTest, aNewPasswordGroupCancelledLeavesNoRow) {
    ASSERT_TRUE(Open());
    const QString count = QStringLiteral("select count(*) from PassGroups");
    const qint64 before = Count(count);
    // Starts at -1 so that a dialog that never ran differs from one that ran and found no row.
    qint64 seenInDialog = -1;
    bool answer = false;
    struct TPasswordsModule final : IPasswordsShell {
        std::function<bool(TPassGroup&)> Edit;
        bool EditPassGroupModal(TPassGroup& Group) override { return Edit(Group); }
    } passwords;
    passwords.Edit = [&](TPassGroup& Group) {
        seenInDialog = Count(QStringLiteral("select count(*) from PassGroups where idPassGroup=%1").arg(Group.idItem()));
        return answer;
    };
    // Declared after the module it registers, so it is destroyed first and the registration does
    // not outlast the object.
    TShellInterfaceScope<IPasswordsShell> passwordsScope(&passwords);
    Form->EditItem(0, itPassGroup, false, QString(), nullptr);
    EXPECT_EQ(seenInDialog, 1) << "stored before the dialog shows";
    EXPECT_EQ(Count(count), before);
    answer = true;
    Form->EditItem(0, itPassGroup, false, QString(), nullptr);
    EXPECT_EQ(Count(count), before + 1);
    // Modal: an identifier without a row shows an unsaved group; nothing is stored.
    const qint64 missing = NewItemID(itPassGroup);
    // The answer is still true from the step above. The dialog therefore accepts, and the
    // unchanged count shows that the form stores nothing on this path.
    EXPECT_TRUE(Form->EditItemModal(missing, itPassGroup, false, QString()));
    EXPECT_EQ(Count(count), before + 1);
}

// An identifier carries its item kind. The form reads it from there for -1, and a group's
// identifier goes to the group editor even when the caller says itContact. No row is stored for
// this group, and the request is dispatched all the same.
TEST_F(EditDispatchTest, theKindComesFromTheIdentifierAndGroupsOpenTheGroupEditor) {
    ASSERT_TRUE(Open());
    const qint64 group = NewItemID(itContGroup);
    Form->EditItem(group, -1, false, QString(), nullptr);
    Form->EditItem(group, itContact, false, QString(), nullptr);
    ASSERT_EQ(Edits.size(), 2u);
    EXPECT_EQ(Edits[0].ItemType, int(itContGroup));
    EXPECT_EQ(Edits[1].ItemType, int(itContGroup));
    // The part "x" between the commas is no identifier and is skipped, so the list adds two
    // requests to the two already there: 4 in all.
    Form->EditItems(QString::number(StoredToDo()) + QStringLiteral(",x,") + QString::number(StoredToDo()), -1, nullptr);
    ASSERT_EQ(Edits.size(), 4u);
    EXPECT_EQ(Edits[2].ItemType, int(itToDo));
    EXPECT_EQ(Edits[3].ItemType, int(itToDo));
}

TEST_F(EditDispatchTest, anUnchangedOccurrenceOpensWithoutItsSeries) {
    ASSERT_TRUE(Open());
    // Pairs of the stored Repeating value and the RepeatEnabled expected in the request: only the
    // value 1 switches it off.
    for (const auto& [repeating, enabled] : {std::pair{0, true}, std::pair{1, false}, std::pair{2, true}}) {
        const qint64 event = StoredEvent(repeating);
        Form->EditItem(event, itTask, false, QString(), nullptr);
        // Stops here when nothing arrived, because back() on an empty vector is undefined.
        ASSERT_FALSE(Edits.empty());
        EXPECT_EQ(Edits.back().idItem, event);
        EXPECT_EQ(Edits.back().RepeatEnabled, enabled) << "Repeating " << repeating;
        EXPECT_TRUE(Form->EditItemModal(event, itTask, false, QString()));
        EXPECT_TRUE(Modals.back().RepeatEnabled) << "the modal editor always may";
    }
}

// A contact opened from the contacts module takes along the group focused there. The fake returns
// whatever node the current case put into it, and an idGroup of 0 means that no group goes with
// the request.
TEST_F(EditDispatchTest, contactsGetTheGroupChosenInTheContactsModule) {
    ASSERT_TRUE(Open());
    using TNode = TShellContactsGroupNode;
    struct TContactsModule final : IContactsShell {
        TNode Node;
        TShellContactsGroupNode ContactsFocusedGroup(TSyncForm*) override { return Node; }
        bool ContactsCollectedActive(TSyncForm*) override { return false; }
        qint64 ContactsSelectedAccount(TSyncForm*) override { return 1; }
    } contacts;
    TShellInterfaceScope<IContactsShell> contactsScope(&contacts);
    TNode& node = contacts.Node;
    const qint64 contact = NewItemID(itContact);
    struct TCase {
        TNode Node;
        bool ContactsShown;
        qint64 Expected;
    };
    // A node is written as depth, flag and group. Depth 2 passes its group on with the flag set
    // (6) and not without it (0); depth 3 passes it on without the flag (8); depths 0 and 1 give
    // 0. The last two cases share one node and differ only in the module shown, which alone turns
    // 8 into 0.
    const std::vector<TCase> cases{
        {{0, false, 0}, true, 0},  {{1, true, 5}, true, 0},  {{2, true, 6}, true, 6},
        {{2, false, 7}, true, 0},  {{3, false, 8}, true, 8}, {{3, false, 8}, false, 0},
    };
    for (const TCase& c : cases) {
        node = c.Node;
        Form->ChangeViewMode(c.ContactsShown ? vmContacts : vmToday, false);
        Form->EditItem(contact, itContact, false, QString(), nullptr);
        ASSERT_FALSE(Edits.empty());
        EXPECT_EQ(Edits.back().idGroup, c.Expected) << c.Node.Depth << " " << c.Node.idGroup;
        EXPECT_FALSE(Edits.back().CollAdr);
    }
}

// For a new note the properties dialog comes first, and the editor is called only when that dialog
// answers true. The first run answers false and leaves Edits empty; the second stores the note,
// and its new identifier arrives in the request.
TEST_F(EditDispatchTest, aNewNoteOpensOnlyAfterItsPropertiesWereStored) {
    ASSERT_TRUE(Open());
    bool store = false;
    qint32 tree = -1;
    vexatest::TNotesShellFake notesModule;
    notesModule.DefaultTree = 77;
    notesModule.EditProperties = [&](TNote& Note) {
        // Assigned on both runs, so the check at the end sees the tree of the second run, made
        // while the notes module is shown.
        tree = Note.idTree();
        if (store) {
            // The fake tree does not exist: the note goes to a real one.
            TNoteList notes(*Form->FDB);
            Note.SetidTree(notes.GetDefaultidTree());
            Note.Store(false);
        }
        return store;
    };
    Form->EditItem(0, itNote, false, QString(), nullptr);
    EXPECT_TRUE(Edits.empty());
    store = true;
    Form->ChangeViewMode(vmNotes, false);
    Form->EditItem(0, itNote, false, QString(), nullptr);
    ASSERT_EQ(Edits.size(), 1u);
    EXPECT_NE(Edits[0].idItem, 0);
    EXPECT_EQ(Edits[0].idNote, Edits[0].idItem);
    EXPECT_EQ(tree, 77) << "the notes module's default tree";
}

// The account of a new message is the default one, 3, unless the mail module is on screen with an
// account selected. Selecting 9 while another module is shown changes nothing; after the switch to
// vmMail the request carries 9.
TEST_F(EditDispatchTest, aNewMessageGoesToTheDefaultOrTheSelectedAccount) {
    vexatest::TMailWindowShellFake mailWindow;
    ASSERT_TRUE(Open());
    qint64 selected = 0;
    vexatest::TMailAccountsShellFake mailAccounts;
    mailAccounts.DefaultAccount = [](TDB&) { return qint64(3); };
    // Captures selected by reference, so a later assignment changes what the form is told without
    // setting the callback again.
    mailWindow.OnMailSelectedAccount = [&](TSyncForm*) { return selected; };
    Form->EditItem(0, itMessage, false, QStringLiteral("a@example.com"), nullptr);
    ASSERT_EQ(Edits.size(), 1u);
    EXPECT_EQ(Edits[0].idAccount, 3);
    EXPECT_EQ(Edits[0].Params, QStringLiteral("a@example.com"));
    selected = 9;
    Form->EditItem(0, itMessage, false, QString(), nullptr);
    EXPECT_EQ(Edits.back().idAccount, 3) << "the mail module is not shown";
    Form->ChangeViewMode(vmMail, false);
    Form->EditItem(0, itMessage, false, QString(), nullptr);
    EXPECT_EQ(Edits.back().idAccount, 9);
    EXPECT_FALSE(Form->EditItemModal(0, itMessage, false, QString())) << "never modal";
    EXPECT_TRUE(Modals.empty());
}

TEST_F(EditDispatchTest, selectingAnItemShowsItsModuleWhichSelectsIt) {
    ModuleRegistration modules;
    modules.Fake(vmTasks);
    ASSERT_TRUE(Open());
    const qint64 first = StoredToDo(), second = StoredToDo();
    Form->SelectRecord(first);
    EXPECT_EQ(Form->FViewMode, int(vmTasks));
    // The fake module is made when the form first shows that view, so it is fetched after
    // SelectRecord and not before.
    FakeModule* todos = modules.Made[vmTasks];
    ASSERT_NE(todos, nullptr);
    EXPECT_EQ(todos->SelectedID, first);
    // With two entries the history stands on the second, and one step back selects the first.
    Form->ItemsHistoryAdd(first);
    Form->ItemsHistoryAdd(second);
    Form->ItemsHistoryBack();
    EXPECT_EQ(todos->SelectedID, first);
    Form->SelectRecord(vmTasks, second, QStringLiteral("p"));
    EXPECT_EQ(todos->SelectedParams, QStringLiteral("p"));
    // The registration ends with this test body while the form lives on until TearDown, so the
    // database is closed while the fake module is still registered.
    Form->DBClose(true);
}

// Runs OpenStartupTarget for each kind of first argument that ends in just an open database, and
// checks which file that is.
TEST_F(EditDispatchTest, theFirstArgumentOpensWhatItNames) {
    const QString last = DatabaseFile();
    const QString other = Data.File(QStringLiteral("Other.vexa"));
    ASSERT_TRUE(QFile::copy(DatabaseFile(), other));
    const QString test = DataDir + QStringLiteral("test.vexa");

    struct TCase {
        const char* Name;
        QStringList Arguments;
        bool FirstRun;
        bool TestExists;
        QString Expected; // the open database; empty: none
    };
    // "/autorun" in either letter case counts as no target, so FirstRun decides between test.vexa
    // and the last database. A database path is found in spite of its letter case: OTHER.VEXA
    // opens Other.vexa. A webcal address without .ics falls back to the last database like any
    // unknown argument.
    const std::vector<TCase> cases{
        {"first run creates the test database", {}, true, false, test},
        {"first run opens the test database", {QStringLiteral("/autorun")}, true, true, test},
        {"later runs open the last database", {QStringLiteral("/AUTORUN")}, false, true, last},
        {"a database file in another letter case", {Data.File(QStringLiteral("OTHER.VEXA"))}, false, false, other},
        {"anything else opens the last database", {QStringLiteral("--unknown")}, false, false, last},
        {"a webcal address without a file extension", {QStringLiteral("webcal://cal.example.com/feed")}, false, false, last},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (Form->Connected()) Form->DBClose(true);
        // The first case creates this file, so it is removed before every case. QFile::copy does
        // not overwrite, and without the removal the copy for the second case would fail.
        QFile::remove(test);
        if (c.TestExists) ASSERT_TRUE(QFile::copy(DatabaseFile(), test));
        // Set again for every case, since the case before may have opened another database.
        Settings::Files::SetLastOpenFile(last);
        Form->FFirstRun = c.FirstRun;
        Form->FStartupArguments = c.Arguments;
        TPromptAnswerer answers;
        Form->OpenStartupTarget();
        ASSERT_TRUE(Form->Connected());
        EXPECT_EQ(vexatest::S(Form->FDB->DatabaseName()), vexatest::S(c.Expected));
        // A database made on the first run leaves the first-run offers to the idle pass.
        EXPECT_EQ(Form->FFirstRun, c.FirstRun && !c.TestExists);
        EXPECT_TRUE(QFileInfo::exists(c.Expected));
        EXPECT_TRUE(Form->NoDBOpenLab->isHidden());
        Form->DBClose(true);
    }
}

TEST_F(EditDispatchTest, itemLinksMailLinksAndFeedsOpenAfterTheDatabase) {
    Settings::Files::SetLastOpenFile(DatabaseFile());
    ASSERT_TRUE(Open());
    const qint64 note = StoredNote();
    // The part after the item's own link names a note tab, which must arrive as idNoteTab 55.
    const QString link = GetItemLink(*Form->FDB, itNote, note) + QStringLiteral("/55");
    // Closed again, so that the startup call has to open the database before it can reach the
    // note.
    Form->DBClose(true);

    Form->FStartupArguments = {link};
    Form->OpenStartupTarget();
    ASSERT_TRUE(Form->Connected()) << vexatest::S(link);
    EXPECT_EQ(Form->FViewMode, int(vmNotes));
    ASSERT_EQ(Edits.size(), 1u);
    EXPECT_EQ(Edits[0].idItem, note);
    EXPECT_EQ(Edits[0].idNoteTab, 55);
    Form->DBClose(true);

    // A mail link without an account that sends: the mail module, no composer.
    Form->FStartupArguments = {QStringLiteral("/mailto:someone@example.com")};
    Form->OpenStartupTarget();
    ASSERT_TRUE(Form->Connected());
    EXPECT_EQ(Form->FViewMode, int(vmMail));
    EXPECT_EQ(Edits.size(), 1u);
    Form->DBClose(true);
    // From here on an account that sends is reported, and the same kind of argument now opens the
    // composer.
    SetMailAccountCheck([](TDB&, bool) { return true; });
    // The prefix is recognized in any letter case and cut off; everything after the colon, the
    // subject included, becomes Params.
    Form->FStartupArguments = {QStringLiteral("/MAILTO:someone@example.com?subject=Hi")};
    Form->OpenStartupTarget();
    ASSERT_EQ(Edits.size(), 2u);
    EXPECT_EQ(Edits[1].ItemType, int(itMessage));
    EXPECT_EQ(Edits[1].idItem, 0);
    EXPECT_EQ(Edits[1].Params, QStringLiteral("someone@example.com?subject=Hi"));
    Form->DBClose(true);

    QStringList feeds;
    vexatest::TImportShellFake imports;
    imports.OnSubscribeICalFeed = [&](const QString& URL) {
        // Checked inside the callback, because the feed may be handed over only once the database
        // is open.
        EXPECT_TRUE(Form->Connected());
        feeds << URL;
    };
    Form->FStartupArguments = {QStringLiteral("webcal://cal.example.com/team.ics")};
    Form->OpenStartupTarget();
    EXPECT_EQ(feeds, QStringList{QStringLiteral("webcal://cal.example.com/team.ics")});
    Form->DBClose(true);
}

TEST_F(EditDispatchTest, itemFilesGoToTheirOpenersAndBadLinksOpenNothing) {
    Settings::Files::SetLastOpenFile(DatabaseFile());
    ASSERT_TRUE(Open());
    const QString link = GetItemLink(*Form->FDB, itNote, StoredNote());
    Form->DBClose(true);
    QStringList opened;
    vexatest::TMessageWindowsShellFake messageWindows;
    messageWindows.OnOpenEMLFile = [&](const QString& File) { opened << QStringLiteral("eml ") + QFileInfo(File).fileName(); };
    vexatest::TImportShellFake imports;
    imports.OnOpenVCardFile = [&](const QString& File) { opened << QStringLiteral("vcard ") + QFileInfo(File).fileName(); };
    imports.OnOpenICalFile = [&](const QString& File) { opened << QStringLiteral("ical ") + QFileInfo(File).fileName(); };
    struct TCase {
        QString Argument;
        QString Opened; // what the openers got; empty: nothing
        bool Connected;
    };
    // Keeps the link up to and including its last slash and puts letters where the item number
    // belongs. The database part is still right, so the form connects but opens no item.
    const QString noID = link.left(link.lastIndexOf(u'/') + 1) + QStringLiteral("abc");
    const QString absent = QStringLiteral("vexa://") + Data.File(QStringLiteral("absent.vexa")) + QStringLiteral("/notes/1");
    // None of the item files exists; the fakes receive only their paths. The choice of opener thus
    // rests on the extension, in any letter case, as Card.VCF shows. The last case names a
    // database that is not there, and the form does not fall back to the last one.
    const std::vector<TCase> cases{
        {Data.File(QStringLiteral("message.eml")), QStringLiteral("eml message.eml"), true},
        {Data.File(QStringLiteral("Card.VCF")), QStringLiteral("vcard Card.VCF"), true},
        {Data.File(QStringLiteral("people.vcard")), QStringLiteral("vcard people.vcard"), true},
        {Data.File(QStringLiteral("invite.ics")), QStringLiteral("ical invite.ics"), true},
        {Data.File(QStringLiteral("busy.ifb")), QStringLiteral("ical busy.ifb"), true},
        {noID, QString(), true},
        {absent, QString(), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(vexatest::S(c.Argument));
        opened.clear();
        TPromptAnswerer answers;
        Form->FStartupArguments = {c.Argument};
        Form->OpenStartupTarget();
        EXPECT_EQ(Form->Connected(), c.Connected);
        EXPECT_EQ(Form->NoDBOpenLab->isHidden(), c.Connected);
        // Compares the whole list, so a file given to two openers fails as well.
        EXPECT_EQ(opened, c.Opened.isEmpty() ? QStringList() : QStringList{c.Opened});
        EXPECT_TRUE(Edits.empty());
        if (Form->Connected()) Form->DBClose(true);
    }
}

// The last database does not exist. Neither a start without arguments nor one with a calendar file
// may connect, and the calendar file must not reach the importer, because there is no database to
// put it in.
TEST_F(EditDispatchTest, aDatabaseThatDoesNotOpenLeavesTheNoticeAndOpensNothingElse) {
    Settings::Files::SetLastOpenFile(Data.File(QStringLiteral("gone.vexa")));
    QStringList opened;
    vexatest::TImportShellFake imports;
    imports.OnOpenICalFile = [&](const QString& File) { opened << File; };
    for (const QStringList& arguments : {QStringList{}, QStringList{Data.File(QStringLiteral("invite.ics"))}}) {
        TPromptAnswerer answers;
        Form->FStartupArguments = arguments;
        Form->OpenStartupTarget();
        EXPECT_FALSE(Form->Connected());
        EXPECT_FALSE(Form->NoDBOpenLab->isHidden());
    }
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
} // namespace vexashelltest
