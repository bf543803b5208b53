// The Import submenu: which entries show and are enabled, the frame every
// file import runs in, the targets chosen from the shown module and the
// Outlook commands without Outlook.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/items/CalendarServices.h"
#include "core/items/MailSeam.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/Status.h"
#include "testing/ExchangeDialogsShellFake.h"
#include "testing/ImportShellFake.h"
#include "testing/TestSupport.h"
#include <memory>
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/MailWindowShellFake.h"
#include "ui/shell/ContactsShell.h"
#include "ui/shell/ShellInterfaces.h"

#include <QAction>
#include <QMenu>
#include <QUrl>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Runs the import commands of the main form with the file dialog, the option dialogs and the
// importers replaced by recorders. A command typically asks the dialog, passes the chosen files to
// an importer, turns the returned count into a message and switches to the module that received
// the items; the tests look at each of these stages. Chosen decides what the dialog returns and
// Requests keeps what it was asked. Menu states are worked out when the popup handler runs, so
// tests call it again after each change. Several hooks and settings are shared by the whole
// process and have to be put back afterwards.
class ImportTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        // Texts with a bar hold singular and plural, so 1052 gives "notes" for a count of 2.
        SetLangTexts({{83, QStringLiteral("Information")},
                      {1050, QStringLiteral("contact|contacts")},
                      {1052, QStringLiteral("note|notes")},
                      {1060, QStringLiteral("password entry|password entries")},
                      {1704, QStringLiteral("Import done")},
                      {1706, QStringLiteral("Imported:")},
                      {1713, QStringLiteral("No Outlook")},
                      {1733, QStringLiteral("%d messages")},
                      {1738, QStringLiteral("Import failed")}});
        // The dialog hook is a static member shared by all forms, so the previous one is kept for
        // TearDown.
        SavedDialog = TMainForm::FFileDialog;
        TMainForm::FFileDialog = [this](QWidget*, const TMainForm::TFileDialogRequest& Request, QStringList& Files) {
            // Noted before the cancel check, so even a cancelled dialog counts as asked, and an
            // empty list proves that no dialog was requested.
            Requests << Request;
            // The form sets this flag only around the dialog, so it has to be read while the
            // dialog runs.
            MultiSelectDuringDialog = Form->FOpenDialogMultiSelect;
            // An empty Chosen plays the user cancelling.
            if (Chosen.isEmpty()) return false;
            Files = Chosen;
            return true;
        };
        SetMailAccountCheck({});
    }
    void TearDown() override {
        // The replacement captures this fixture and must not stay installed after it is gone.
        TMainForm::FFileDialog = SavedDialog;
        SetMailAccountCheck({});
        // The outlook test installs handlers that refer to its local variables, so they are
        // dropped here as soon as the test body has ended.
        SetDesktopHandOff({});
        ShellDBTest::TearDown();
    }
    QAction* Action(const char* Name) { return Form->CommandAction(QString::fromLatin1(Name)); }
    // Gives null for an unknown name, and most callers use the result unchecked, so a renamed menu
    // shows up as a crash and not as a failed expectation.
    QMenu* Menu(const char* Name) { return Form->findChild<QMenu*>(QString::fromLatin1(Name)); }

    vexatest::TempFolder Folder;
    QStringList Chosen;
    QList<TMainForm::TFileDialogRequest> Requests;
    bool MultiSelectDuringDialog = false;
    decltype(TMainForm::FFileDialog) SavedDialog;
    ModuleRegistration Modules;
    // The importers and the option dialogs, registered from a case's first use.
    vexatest::TImportShellFake& Imports() {
        // Created on demand, because the mere presence of importers changes which commands show. A
        // test that never calls this sees the menus without them.
        if (!FImports) FImports = std::make_unique<vexatest::TImportShellFake>();
        return *FImports;
    }
    vexatest::TExchangeDialogsShellFake& Dialogs() {
        if (!FDialogs) FDialogs = std::make_unique<vexatest::TExchangeDialogsShellFake>();
        return *FDialogs;
    }
    std::unique_ptr<vexatest::TImportShellFake> FImports;
    std::unique_ptr<vexatest::TExchangeDialogsShellFake> FDialogs;
};

TEST_F(ImportTest, aHiddenModuleHasNoImportEntryAndMailNeedsAnAccount) {
    vexatest::TMessageFilesShellFake messageFiles;
    // The handlers are there so that the commands have an importer and are not hidden for lack of
    // one; none of them is meant to run.
    messageFiles.OnImportEMLFiles = [](const QStringList&, qint64) { return 0; };
    Dialogs().OnShowICalendarSource = [](QStringList&, QStringList&, QString&) { return false; };
    Imports().OnImportICalendar = [](TDB&, const QString&, bool, qint64) { return false; };
    ASSERT_TRUE(Open());
    ModuleEnabled[miCalendar] = false;
    // Calls the handler directly instead of opening the menu, which would wait for input.
    Form->FileImpExpMIPopup(Form->FileImpMI);
    EXPECT_FALSE(Menu("FileImpTasksMI")->menuAction()->isVisible());
    EXPECT_TRUE(Menu("FileImpToDosMI")->menuAction()->isVisible());
    // No account check is set at this point, and the mail entry is disabled but not hidden.
    EXPECT_FALSE(Action("FileImpMailEMLMI")->isEnabled());
    SetMailAccountCheck([](TDB&, bool) { return true; });
    Form->FileImpExpMIPopup(Form->FileImpMI);
    EXPECT_TRUE(Action("FileImpMailEMLMI")->isEnabled());
    // The calendar is still off: hiding works on the submenu's entry, while the command inside
    // keeps its own visible state.
    EXPECT_TRUE(Action("FileImpTasksiCalMI")->isVisible());
}

TEST_F(ImportTest, itemsOfTheExportCommandsArePlacedWhereTheMenusWantThem) {
    // The export commands' menus: the note submenu with its own
    // program-database entry, and the program-database import items.
    auto* notes = Form->FileExpMI->findChild<QMenu*>(QStringLiteral("FileExpNotesMI"));
    ASSERT_NE(notes, nullptr);
    // The first popup moves the entries into place, so the order can be read only after it.
    Form->FileImpExpMIPopup(Form->FileImpMI);
    QStringList names;
    for (QAction* action : Menu("FileImpNotesMI")->actions()) names << action->objectName();
    EXPECT_EQ(names, QStringList({QStringLiteral("FileImpNotesTextMI"), QStringLiteral("FileImpNotesTreePadMI"),
                                  QStringLiteral("FileImpNotesKeyNoteMI"), QStringLiteral("FileImpNotesMarkdownMI"),
                                  QStringLiteral("FileImpNotesVexaMI")}));
    names.clear();
    for (QAction* action : notes->actions())
        names << (action->menu() ? action->menu()->objectName() : action->objectName());
    EXPECT_EQ(names, QStringList({QStringLiteral("FileExpNotesHTMLMI"), QStringLiteral("FileExpNotesRTFMI"),
                                  QStringLiteral("FileExpNotesTXTMI"), QStringLiteral("FileExpNotesDOCXMI"),
                                  QStringLiteral("FileExpNotesMDMI"), QStringLiteral("FileExpNotesVexa")}));
    // Placed once, however often the menus open; leaves follow the database.
    Form->FileImpExpMIPopup(Form->FileImpMI);
    // Still the six entries listed above, so the second popup added nothing.
    EXPECT_EQ(notes->actions().size(), 6);
    // No database is open in this test, which disables the command wherever it was placed.
    EXPECT_FALSE(Action("FileExpNotesRTFMI")->isEnabled());
}

TEST_F(ImportTest, commandsWithoutTheirImporterAreHidden) {
    ASSERT_TRUE(Open());
    Form->FileImpExpMIPopup(Form->FileImpMI);
    // Nothing has called Imports() yet, so there is no importer for this command.
    EXPECT_FALSE(Action("FileImpNotesTreePadMI")->isVisible());
    EXPECT_FALSE(Action("FileExpNotesRTFMI")->isVisible());
    // Outlook always offers at least the web page.
    EXPECT_TRUE(Action("FileImpOutlMI")->isVisible());
    // Registering the handler is enough to bring the command back at the next popup; no import
    // runs.
    Imports().OnImportTreePad = [](const QString&) { return 0; };
    Form->FileImpExpMIPopup(Form->FileImpMI);
    EXPECT_TRUE(Action("FileImpNotesTreePadMI")->isVisible());
}

TEST_F(ImportTest, eventsFromICalendarGoToTheDefaultCalendarAndShowTheCalendar) {
    Modules.Fake(vmCalendar);
    ASSERT_TRUE(Open(vmToday));
    // Starts with an older address, so the check below can tell that the new one was saved in
    // front of it.
    Settings::Tasks::ICalWebFiles.Set({QStringLiteral("https://old.example/a.ics")});
    Dialogs().OnShowICalendarSource = [](QStringList&, QStringList& Web, QString& Source) {
        Source = QStringLiteral("https://feeds.example/b.ics");
        // The dialog edits the list of web addresses in place, and the form then stores that list
        // in the settings.
        Web.prepend(Source);
        return true;
    };
    qint64 target = 0;
    bool events = false;
    Imports().OnImportICalendar = [&](TDB&, const QString& Source, bool Events, qint64 idTarget) {
        EXPECT_EQ(Source, QStringLiteral("https://feeds.example/b.ics"));
        events = Events;
        target = idTarget;
        return true;
    };
    TPromptAnswerer answers;
    Form->FileImpTasksiCalMIClick();
    EXPECT_TRUE(events);
    EXPECT_EQ(target, GetDefaultCalendar(*Form->FDB, 0, false, false));
    // Without this, the comparison above would also hold if both sides were 0, that is, with no
    // calendar at all.
    EXPECT_NE(target, 0);
    EXPECT_EQ(Settings::Tasks::ICalWebFiles.Get().first(), QStringLiteral("https://feeds.example/b.ics"));
    // The import reports itself and the file dialog is never asked.
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_TRUE(Requests.isEmpty());
    EXPECT_EQ(Form->FViewMode, vmCalendar);
    // The setting outlives the form, so later tests would otherwise see these addresses.
    Settings::Tasks::ICalWebFiles.Reset();
}

TEST_F(ImportTest, everyLeafIsDisabledWithoutADatabase) {
    // With the option dialog and the importer present, the closed database is what disables the
    // note command. Opening it below enables the same command.
    Dialogs().OnShowNotesImportOptions = [](bool, int&) { return false; };
    Imports().OnImportNoteFiles = [](const QStringList&, qint64, int, qint32, bool) { return 0; };
    Form->FileImpExpMIPopup(Form->FileImpMI);
    // The search goes through all levels, so it also meets submenu entries and separators, which
    // are not commands and are skipped.
    for (QAction* action : Form->FileImpMI->findChildren<QAction*>())
        if (!action->menu() && !action->isSeparator()) EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    ASSERT_TRUE(Open());
    Form->FileImpExpMIPopup(Form->FileImpMI);
    EXPECT_TRUE(Action("FileImpNotesTextMI")->isEnabled());
}

TEST_F(ImportTest, aNoteImportRemembersTheFolderReportsTheCountAndShowsTheNotes) {
    Modules.Fake(vmNotes);
    // Starts in another view, so that ending in the notes proves a switch.
    ASSERT_TRUE(Open(vmToday));
    Chosen = {Folder.File(QStringLiteral("a.rtf")), Folder.File(QStringLiteral("b.txt"))};
    // Starts as true, the opposite of what is expected, so the false below must have come from the
    // form.
    bool noteSelected = true;
    Dialogs().OnShowNotesImportOptions = [&](bool NoteSelected, int& Placement) {
        noteSelected = NoteSelected;
        Placement = 0;
        return true;
    };
    QStringList imported;
    qint32 tree = 0;
    Imports().OnImportNoteFiles = [&](const QStringList& Files, qint64, int, qint32 idTree, bool) {
        imported = Files;
        tree = idTree;
        // The returned count ends up in the message: 2 gives "Imported: 2 notes".
        return 2;
    };
    TPromptAnswerer answers;
    Form->FileImpNotesTextMIClick();
    ASSERT_EQ(Requests.size(), 1);
    EXPECT_TRUE(Requests[0].MultiSelect);
    EXPECT_EQ(Requests[0].DefaultExt, QStringLiteral(".rtf"));
    EXPECT_TRUE(MultiSelectDuringDialog);
    // Was true while the dialog ran and is false again afterwards, so the next import does not
    // inherit it.
    EXPECT_FALSE(Form->FOpenDialogMultiSelect);
    EXPECT_FALSE(noteSelected);
    EXPECT_EQ(imported, Chosen);
    EXPECT_NE(tree, 0);
    // The folder is remembered with a trailing slash, taken from the chosen files.
    EXPECT_EQ(Settings::Files::LastImportDir.Get(), Folder.Path() + u'/');
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Import done\nImported: 2 notes"));
    EXPECT_EQ(Form->FViewMode, vmNotes);
    // At least one reload is needed for the new notes to appear in the list; more would do no harm
    // here.
    EXPECT_GE(Modules.Made[vmNotes]->Reloads, 1);
}

TEST_F(ImportTest, cancellingImportsNothingAndAThrowingImporterLeavesMultiSelectOff) {
    ASSERT_TRUE(Open());
    int runs = 0;
    Imports().OnImportVCard = [&](const QStringList&, qint64, qint64) -> int {
        ++runs;
        throw std::runtime_error("broken file");
    };
    TPromptAnswerer answers;
    // Chosen is still empty, so the dialog counts as cancelled and the importer is not reached.
    Form->FileImpContvCardMIClick();
    EXPECT_EQ(runs, 0);
    Chosen = {Folder.File(QStringLiteral("a.vcf"))};
    // The exception passes through the command to its caller, yet the multi-select flag and the
    // status window must be cleaned up on the way out.
    EXPECT_THROW(Form->FileImpContvCardMIClick(), std::runtime_error);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(Form->FOpenDialogMultiSelect);
    EXPECT_FALSE(StatusWindowVisible());
    // The next single-file import asks for one file.
    Imports().OnImportTreePad = [](const QString&) { return -1; };
    Form->FileImpNotesTreePadMIClick();
    EXPECT_FALSE(Requests.last().MultiSelect);
    // The one message belongs to the failed TreePad import: neither the cancel nor the exception
    // showed any.
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Import failed"));
}

TEST_F(ImportTest, failedRoboFormAndKeePassImportsShowNothing) {
    ASSERT_TRUE(Open());
    Chosen = {Folder.File(QStringLiteral("a.html"))};
    // Both importers return -1 here, and the form stays silent about it.
    Imports().OnImportRoboFormHTML = [](const QString&, qint64) { return -1; };
    Imports().OnImportKeePassXML = [](const QString&) { return -1; };
    TPromptAnswerer answers;
    Form->FileImpPassRoboHTMLMIClick();
    Form->FileImpPassXMLMIClick();
    EXPECT_TRUE(answers.Calls().isEmpty());
    // A count of 3 from the same command does report, so the silence before was due to the failure
    // alone.
    Imports().OnImportKeePassXML = [](const QString&) { return 3; };
    Form->FileImpPassXMLMIClick();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Import done\nImported: 3 password entries"));
}

TEST_F(ImportTest, contactsFromCSVWhilePasswordsAreShownGoToAccountOneAndNoGroup) {
    Modules.Fake(vmPasswords, [](FakeModule& Module) { Module.Selection = QStringLiteral("0"); });
    ASSERT_TRUE(Open(vmPasswords));
    ASSERT_EQ(Form->FViewMode, vmPasswords);
    Chosen = {Folder.File(QStringLiteral("c.csv"))};
    struct TContactsModule final : IContactsShell {
        TShellContactsGroupNode ContactsFocusedGroup(TSyncForm*) override { return {}; }
        bool ContactsCollectedActive(TSyncForm*) override { return false; }
        // An account that differs from the expected one: a 5 arriving at the importer would mean
        // that the contacts module was asked although passwords are shown.
        qint64 ContactsSelectedAccount(TSyncForm*) override { return 5; }
    } contacts;
    // Declared after contacts, so the registration ends before the object it points to.
    TShellInterfaceScope<IContactsShell> contactsScope(&contacts);
    // The start values differ from what is expected, so the checks cannot pass unless the importer
    // really ran.
    qint64 group = -1;
    qint64 account = -1;
    bool passEntries = true;
    Imports().OnImportCSV = [&](const QString&, qint64 idGroup, bool PassEntries, qint64 idAccount) {
        group = idGroup;
        passEntries = PassEntries;
        account = idAccount;
        return true;
    };
    TPromptAnswerer answers;
    Form->FileImpContCSVMIClick();
    EXPECT_EQ(group, 0);
    EXPECT_EQ(account, 1);
    EXPECT_FALSE(passEntries);
    // The CSV import reports in its own dialog.
    EXPECT_TRUE(answers.Calls().isEmpty());
    EXPECT_EQ(Form->FViewMode, vmContacts);
}

TEST_F(ImportTest, outlookCommandsOfferThePageAndNeverAFileDialog) {
    ASSERT_TRUE(Open());
    QStringList opened;
    TDesktopHandOff handOff;
    handOff.OpenUrl = [&](const QUrl& Url) {
        opened << Url.toString();
        return true;
    };
    // Opening an address and starting a program go into the same list, so the count holds
    // whichever way the page is opened.
    handOff.StartProgram = [&](const QString& Program, const QStringList&) {
        opened << Program;
        return true;
    };
    SetDesktopHandOff(handOff);
    TPromptAnswerer answers;
    answers.AnswerButton(IDOK);
    Form->FileImpOutlMIClick();
    EXPECT_TRUE(Requests.isEmpty());
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("No Outlook"));
    EXPECT_EQ(opened.size(), 1);
    // Cancelling the same message opens nothing, so the list stays at one entry.
    answers.AnswerButton(IDCANCEL);
    Form->FileImpOutlMIClick();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(Requests.isEmpty());
}

TEST_F(ImportTest, dialogFiltersBecomeQtFiltersAndGetTheirExtension) {
    // The fields come in pairs of label and patterns, so these four make two filters: one for both
    // file types and one for *.rtf alone.
    const QStringList filters = TMainForm::QtFileFilters(QStringLiteral("*.rtf;*.txt|*.rtf;*.txt|*.rtf|*.rtf"));
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].contains(QStringLiteral("*.rtf")) && filters[0].contains(QStringLiteral("*.txt")));
    EXPECT_TRUE(filters[1].endsWith(QStringLiteral(")")) && !filters[1].contains(QStringLiteral("*.txt")));
    EXPECT_TRUE(TMainForm::QtFileFilters(QStringLiteral("Text|*.txt"))[0].startsWith(QStringLiteral("Text (*.txt")));
    EXPECT_EQ(TMainForm::WithDefaultExtension(QStringLiteral("/a/b"), QStringLiteral(".ics")), QStringLiteral("/a/b.ics"));
    // The existing extension is recognised in any case, so the name does not become b.ICS.ics.
    EXPECT_EQ(TMainForm::WithDefaultExtension(QStringLiteral("/a/b.ICS"), QStringLiteral(".ics")), QStringLiteral("/a/b.ICS"));
}

} // namespace
} // namespace vexashelltest
