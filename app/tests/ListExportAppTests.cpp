// File > Export of events and to-dos as HTML pages, end to end: the shell's
// commands over a program database with the list export entries app/
// installs.
#include "exchange/import/ExportShell.h"
#include "exchange/import/ListExport.h"
#include "ui/shell/ExportShell.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/items/CalendarServices.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/utils/UserPrompts.h"
#include "testing/TestSupport.h"
#include "testing/ZoneScope.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Runs the HTML export commands of the main form with the dialogs replaced by lambdas, then reads
// the page back as text. The period dialog takes its view kind from the member Kind, which a test
// changes between two clicks to get another layout from the same data. Every export goes to the
// same out.htm, so Written shows the result of the latest command. TearDown puts the saved dialogs
// back, as the table outlives the fixture.
class ListExportAppTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
        SetLangTexts({{83, QStringLiteral("Information")},
                      {1705, QStringLiteral("Export done.")},
                      {1707, QStringLiteral("Exported:")},
                      {1739, QStringLiteral("Export failed.")},
                      {1053, QStringLiteral("event|events")},
                      {1054, QStringLiteral("to-do|to-dos")},
                      {1760, QStringLiteral("All to-dos|Displayed to-dos|Selected to-dos")}});
        SavedFileDialog = MainWindowDialogs().ExportFile;
        SavedDialogs = MainWindowDialogs().Export;
        // Always the same name, so a second export in one test replaces the page of the first.
        MainWindowDialogs().ExportFile = [this](QWidget*, TExportFileRequest& Request) {
            Request.FileName = Files.File(QStringLiteral("out.htm"));
            return true;
        };
        // Kind is read through the captured fixture at the time of the call, so setting it before
        // a click is enough. The period covers three days, 1 to 3 May 2024.
        MainWindowDialogs().Export.EventPeriod = [this](TDB&, int& ViewKind, double& From, double& To, QStringList*,
                                                       qint32&, bool& Selected) {
            ViewKind = Kind;
            From = TDateTime::EncodeDate(2024, 5, 1);
            To = TDateTime::EncodeDate(2024, 5, 3);
            Selected = false;
            return true;
        };
        MainWindowDialogs().Export.SelectItems = [](const QString&, const QStringList&, int, TFieldList*, QStringList*,
                                                   bool) { return 0; };
    }
    void TearDown() override {
        MainWindowDialogs().ExportFile = SavedFileDialog;
        MainWindowDialogs().Export = SavedDialogs;
        ShellDBTest::TearDown();
    }
    // Skips three bytes, the length of a UTF-8 byte order mark, before decoding. The bytes
    // themselves are not checked. A file that can't be opened gives an empty string after the
    // recorded failure.
    QString Written() {
        QFile file(Files.File(QStringLiteral("out.htm")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll().mid(3));
    }

    // Fixes the time zone, so the result doesn't depend on the machine's own. As a member it is in
    // place before SetUp runs.
    vexatest::TZoneScope FZone{"Europe/Berlin"};
    vexatest::TempFolder Files;
    // The event test uses 0 for day pages and 4 for the table.
    int Kind = 0;
    // The program's own list writers.
    TShellInterfaceScope<IExportShell> FExports{&ExchangeExportShell()};
    std::function<bool(QWidget*, TExportFileRequest&)> SavedFileDialog;
    TExportDialogs SavedDialogs;
};

TEST_F(ListExportAppTest, eventsAsDayPagesAndAsATableFromTheFileMenu) {
    ASSERT_TRUE(Open(vmToday));
    TDB& db = *Form->FDB;
    const qint32 calendar = GetDefaultCalendar(db, 0, false, true);
    TTaskList events(db);
    TTask* task = events.AddNew();
    // The "<" is there to test escaping: the page must hold "&lt;3" and must not hold the raw
    // character in the title.
    task->SetTitle(QStringLiteral("Dentist <3"));
    // 0.375 of a day is 9:00, two hours below the 7:00 line from which the position check at the
    // end of the test counts.
    task->SetStartTime(TDateTime::EncodeDate(2024, 5, 2) + 0.375);
    task->SetEndTime(TDateTime::EncodeDate(2024, 5, 2) + 0.4375);
    task->SetidCalendar(calendar);
    task->Store(false);
    for (int kind : {0, 4}) {
        Kind = kind;
        // Made anew in each pass, so the count of one message applies to that export alone.
        TPromptAnswerer answers;
        Form->FileExpTasksHTMLMIClick();
        const QString page = Written();
        EXPECT_TRUE(page.contains(QStringLiteral("Dentist &lt;3"))) << kind;
        EXPECT_FALSE(page.contains(QStringLiteral("Dentist <3"))) << kind;
        ASSERT_EQ(answers.Calls().size(), 1) << kind;
        // A single event takes the part before the bar in "event|events".
        EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done.\r\nExported: 1 event")) << kind;
    }
    // The second day's page: 136 + 755 + 136, plus two hours (four lines) after 7:00.
    Kind = 0;
    // The loop ended with kind 4 and left the table in out.htm, so the day pages are exported once
    // more before their layout is checked.
    TPromptAnswerer answers;
    Form->FileExpTasksHTMLMIClick();
    // 136 + 755 + 136 = 1027 is 7:00 on the second page. From there to 9:00 are four half-hour
    // lines of 31 each, 124 in all, so the event must stand at top:1151.
    EXPECT_TRUE(Written().contains(QStringLiteral("position:absolute;top:%1;left:59;").arg(1027 + 31 * 4)));
}

TEST_F(ListExportAppTest, toDosAsATableFromTheFileMenu) {
    ASSERT_TRUE(Open(vmToday));
    TDB& db = *Form->FDB;
    TToDoList todos(db);
    todos.SetDefaultidList(GetDefaultToDoList(db, 0, false, true));
    for (const char* title : {"Buy milk", "Call Ann"}) {
        TToDo* todo = todos.AddNew();
        todo->SetTitle(QString::fromLatin1(title));
        todo->Store(false);
    }
    TPromptAnswerer answers;
    Form->FileExpToDosHTMLMIClick();
    const QString page = Written();
    // The bold tags are part of the check, so a title that appeared only as plain text would not
    // pass.
    EXPECT_TRUE(page.contains(QStringLiteral("<b>Buy milk</b>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<b>Call Ann</b>")));
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("Export done.\r\nExported: 2 to-dos"));
}

} // namespace
} // namespace vexashelltest
