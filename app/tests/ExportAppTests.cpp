// File > Export of events and to-dos as iCalendar files, end to end: the
// shell's commands over a program database with the writers the iCalendar
// services install.
#include "exchange/import/ExportShell.h"
#include "exchange/import/ICalServices.h"
#include "sync/forms/DBSyncInstall.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/db/schema/Database.h"
#include "core/items/CalendarServices.h"
#include "core/items/Contact.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/utils/UserPrompts.h"
#include "testing/FaultyFolder.h"
#include "testing/TestSupport.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Calls the main form's menu handlers directly and checks the files and messages they produce. The
// file and export dialogs are replaced by lambdas that answer at once, so a command runs from the
// click to its closing message without a user. Target steers which path the file dialog hands out,
// and LastRequest keeps what the command asked for. The dialog table is shared program state, so
// SetUp saves it before the change and TearDown puts it back.
class ExportAppTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        // The message checks depend on these texts. Entries such as "event|events" hold the
        // singular before the bar and the plural after it, which gives "2 events" for two.
        SetLangTexts({{83, QStringLiteral("Information")},
                      {1705, QStringLiteral("Export done.")},
                      {1707, QStringLiteral("Exported:")},
                      {1739, QStringLiteral("Export failed.")},
                      {1053, QStringLiteral("event|events")},
                      {1054, QStringLiteral("to-do|to-dos")},
                      {1760, QStringLiteral("All to-dos|Displayed to-dos|Selected to-dos")}});
        InstallICalServices();
        SavedFileDialog = MainWindowDialogs().ExportFile;
        SavedDialogs = MainWindowDialogs().Export;
        // The request is copied after the name is filled in, so LastRequest holds the chosen path
        // along with the extension and filter set by the command.
        MainWindowDialogs().ExportFile = [this](QWidget*, TExportFileRequest& Request) {
            Request.FileName = Target.isEmpty() ? Files.File(QStringLiteral("out.ics")) : Target;
            LastRequest = Request;
            return true;
        };
        // Answers with 1 to 31 May 2024 and no restriction to selected events. The event test
        // places its rows around these bounds.
        MainWindowDialogs().Export.EventRange = [](TDB&, double& From, double& To, QStringList*, qint32&,
                                                  bool& Selected) {
            From = TDateTime::EncodeDate(2024, 5, 1);
            To = TDateTime::EncodeDate(2024, 5, 31);
            Selected = false;
            return true;
        };
        // With the answer 0 the to-do test below expects all of its three to-dos in the file.
        MainWindowDialogs().Export.SelectItems = [](const QString&, const QStringList&, int, TFieldList*, QStringList*,
                                                   bool) { return 0; };
    }
    // The replacement for the file dialog captures this fixture, so it must not stay in the shared
    // table once the test object is destroyed.
    void TearDown() override {
        MainWindowDialogs().ExportFile = SavedFileDialog;
        MainWindowDialogs().Export = SavedDialogs;
        ShellDBTest::TearDown();
    }
    // Reads out.ics, the default name, and ignores Target. A file that can't be opened records a
    // failure and gives an empty array, so the test goes on.
    QByteArray Written() {
        QFile file(Files.File(QStringLiteral("out.ics")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // Returns void because the ASSERT macros need it; a failed one leaves this helper and not the
    // calling test. The test i > 0 keeps a line feed in first place from reading before the start.
    static void ExpectCRLFLines(const QByteArray& Text) {
        ASSERT_TRUE(Text.endsWith("\r\n"));
        for (qsizetype i = 0; i < Text.size(); ++i)
            if (Text[i] == '\n') ASSERT_TRUE(i > 0 && Text[i - 1] == '\r') << "a bare line feed at " << i;
    }

    vexatest::TempFolder Files;
    // The program's own iCalendar writers.
    TShellInterfaceScope<IExportShell> FExports{&ExchangeExportShell()};
    // Empty means out.ics in the temporary folder. A test that needs another path sets this before
    // it runs the command.
    QString Target;
    TExportFileRequest LastRequest;
    std::function<bool(QWidget*, TExportFileRequest&)> SavedFileDialog;
    TExportDialogs SavedDialogs;
};

TEST_F(ExportAppTest, eventsToICalendarWriteOneEventPerChosenEventInCRLFLines) {
    ASSERT_TRUE(Open(vmToday));
    TDB& db = *Form->FDB;
    const qint32 calendar = GetDefaultCalendar(db, 0, false, true);
    TTaskList events(db);
    // Two rows lie inside the May range and one on 1 July lies outside, so an export that ignored
    // the range would write three events.
    const struct {
        const char* Title;
        int Month, Day;
    } rows[] = {{"Dentist", 5, 3}, {"Review", 5, 20}, {"Holiday", 7, 1}};
    for (const auto& row : rows) {
        TTask* task = events.AddNew();
        task->SetTitle(QString::fromLatin1(row.Title));
        // The fraction is the part of a day: 0.375 * 24 gives 9:00, and 0.4375 * 24 gives 10:30
        // for the end.
        task->SetStartTime(TDateTime::EncodeDate(2024, row.Month, row.Day) + 0.375);
        task->SetEndTime(TDateTime::EncodeDate(2024, row.Month, row.Day) + 0.4375);
        task->SetidCalendar(calendar);
        task->Store(false);
    }
    // Stands before the command so that the closing message is recorded in Calls.
    TPromptAnswerer answers;
    Form->FileExpTasksiCalMIClick();
    const QByteArray text = Written();
    EXPECT_EQ(text.count("BEGIN:VEVENT\r\n"), 2) << "the event outside the range stays out";
    EXPECT_TRUE(text.contains("SUMMARY:Dentist"));
    EXPECT_TRUE(text.contains("SUMMARY:Review"));
    EXPECT_FALSE(text.contains("Holiday"));
    ExpectCRLFLines(text);
    EXPECT_EQ(LastRequest.DefaultExt, QStringLiteral(".ics"));
    EXPECT_EQ(LastRequest.Filter, QStringLiteral("*.ics|*.ics"));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done.\r\nExported: 2 events"));
}

TEST_F(ExportAppTest, toDosToICalendarWriteEveryToDo) {
    ASSERT_TRUE(Open(vmToday));
    TDB& db = *Form->FDB;
    TToDoList todos(db);
    // The to-dos below name no list of their own, so the default is set before the first AddNew.
    todos.SetDefaultidList(GetDefaultToDoList(db, 0, false, true));
    for (const char* title : {"Buy milk", "Call Ann", "Pay rent"}) {
        TToDo* todo = todos.AddNew();
        todo->SetTitle(QString::fromLatin1(title));
        todo->Store(false);
    }
    TPromptAnswerer answers;
    Form->FileExpToDosiCalMIClick();
    const QByteArray text = Written();
    EXPECT_EQ(text.count("BEGIN:VTODO\r\n"), 3);
    ExpectCRLFLines(text);
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done.\r\nExported: 3 to-dos"));
}

TEST_F(ExportAppTest, aFolderThatTakesNoFilesGivesTheFailureAndLeavesNothing) {
    ASSERT_TRUE(Open(vmToday));
    TDB& db = *Form->FDB;
    TToDoList todos(db);
    todos.SetDefaultidList(GetDefaultToDoList(db, 0, false, true));
    TToDo* todo = todos.AddNew();
    todo->SetTitle(QStringLiteral("Buy milk"));
    todo->Store(false);
    vexatest::FaultyFolder folder(Files, vexatest::FaultyFolder::TFault::Unwritable);
    // The name is appended without a separator, so Path() has to end with one.
    Target = folder.Path() + QStringLiteral("out.ics");
    TPromptAnswerer answers;
    Form->FileExpToDosiCalMIClick();
    ASSERT_EQ(answers.Calls().size(), 1) << folder.How();
    // The whole text is compared: a failed export reports no count of exported items.
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export failed.")) << folder.How();
    // Hidden files are listed too, so a leftover temporary file with a hidden name would also fail
    // the check.
    EXPECT_TRUE(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no partial file";
}

// The import command over the real database sync: a contact of the other
// file arrives in the open database.
TEST_F(ExportAppTest, importingAProgramDatabaseRunsTheDatabaseSync) {
    IDatabaseSyncShell* savedSync = ShellInterface<IDatabaseSyncShell>();
    InstallDBSync();
    ASSERT_TRUE(Open(vmToday));
    // Target serves the import here: it is the path that the replaced file dialog hands out.
    Target = Files.File(QStringLiteral("other.vexa"));
    ASSERT_TRUE(QFile::copy(TemplateFile(), Target));
    {
        // The inner block destroys this database object before the import starts, so the command
        // doesn't meet the file while the test still has it open.
        TDatabase other;
        other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        static_cast<TDB&>(other).Open(Target);
        // A plain copy would carry the ID stored in the template. This gives the other database
        // one of its own.
        other.ExecWriteSQL(1, QStringLiteral("update DBParams set ID=:P0"), 515151, false);
        TContactList list(other);
        list.AddNew()->SetFieldByID(1, QStringLiteral("Zed Import"));
        list.Store(false);
    }
    TDB& db = *Form->FDB;
    // Counted before the import, since only the difference matters: one added contact must raise
    // it by exactly one, whatever the database held before.
    const qint64 before = db.ReadFieldAsInt64(QStringLiteral("select count(*) from ContactEditView"));
    TPromptAnswerer answers;
    Form->FileImpVexaMIClick();
    EXPECT_EQ(db.ReadFieldAsInt64(QStringLiteral("select count(*) from ContactEditView")), before + 1);
    // Puts back the entry found at the start of the test. If there was none, the one registered
    // now is removed, so later tests see the same state as before.
    if (savedSync) RegisterShellInterface<IDatabaseSyncShell>(savedSync);
    else UnregisterShellInterface<IDatabaseSyncShell>(ShellInterface<IDatabaseSyncShell>());
}

} // namespace
} // namespace vexashelltest
