// Print, print preview and quick print: the items a preview prints, the
// calendar's range by layout, the rules of the actions and the windows a
// quick print disables and gives back.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/items/CalendarServices.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
#include "ui/shell/tests/ShellTestWindow.h"
#include "testing/ReportShellFake.h"
#include "testing/CalendarShellFake.h"
#include "ui/shell/CalendarShell.h"
#include "testing/MailWindowShellFake.h"

#include <QApplication>
#include <QDate>
#include <QPointer>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// A module window with a selection and a displayed list of its own.
class PrintFakeModule : public FakeModule {
public:
    using FakeModule::FakeModule;
    // The identifiers the module claims to list, separated by commas; a test can change them while
    // the module is open.
    QString Displayed;
    QString GetDisplayed() override { return Displayed; }
};

TDateTime PrintTestDate(int Year, int Month, int Day) {
    return TDateTime::EncodeDate(Year, Month, Day);
}

// Visible weekdays (Monday to Friday) counted into calendar days.
int PrintTestVisibleToReal(int Days, TDateTime From) {
    QDate day = From.ToQDate();
    int real = 0;
    while (Days > 0) {
        if (day.dayOfWeek() <= 5) --Days;
        day = day.addDays(1);
        ++real;
    }
    return real;
}

TEST(PrintRange, eachLayoutPrintsTheDaysItShows) {
    TShellCalendarPlanner planner;
    // The fraction is a time of day, 0.6 being 14:24. The day layout must still print the whole of
    // 10 March.
    planner.CurrentDate = TDateTime(PrintTestDate(2026, 3, 10) + 0.6);
    planner.DayStart = PrintTestDate(2026, 3, 9); // a Monday
    planner.Year = 2026;
    planner.YearMonth = 3;
    planner.TableFrom = PrintTestDate(2026, 1, 5);
    planner.TableTo = PrintTestDate(2026, 2, 7);
    planner.WeekStart = PrintTestDate(2026, 3, 9);
    // The last row for layout 1 without the counter prints 14 days from 9 March, up to the 22nd:
    // ten days are rounded up to two weeks. With the counter these 14 become 18 calendar days, up
    // to the 26th. For layout 2, six weeks from 2 March are 42 days and end on 12 April, while
    // four weeks from 23 February stay as they are, although they too begin in the previous month.
    const struct {
        int Layout;
        int WeekDays;
        int MonthWeeks;
        int YearMonths;
        TDateTime MonthStart;
        bool WithVisible;
        TDateTime From;
        TDateTime To;
    } rows[] = {
        {0, 7, 6, 12, 0, true, PrintTestDate(2026, 3, 10), PrintTestDate(2026, 3, 10)},
        {1, 5, 6, 12, 0, true, PrintTestDate(2026, 3, 9), PrintTestDate(2026, 3, 13)},
        // Ten days shown print two weeks of weekdays.
        {1, 10, 6, 12, 0, true, PrintTestDate(2026, 3, 9), PrintTestDate(2026, 3, 26)},
        {1, 10, 6, 12, 0, false, PrintTestDate(2026, 3, 9), PrintTestDate(2026, 3, 22)},
        // Six weeks from the previous month: exactly the current month.
        {2, 7, 6, 12, PrintTestDate(2026, 2, 23), true, PrintTestDate(2026, 3, 1), PrintTestDate(2026, 3, 31)},
        {2, 7, 6, 12, PrintTestDate(2026, 3, 2), true, PrintTestDate(2026, 3, 2), PrintTestDate(2026, 4, 12)},
        {2, 7, 4, 12, PrintTestDate(2026, 2, 23), true, PrintTestDate(2026, 2, 23), PrintTestDate(2026, 3, 22)},
        // Twelve months, ending the day before the thirteenth starts.
        {3, 7, 6, 12, 0, true, PrintTestDate(2026, 3, 1), PrintTestDate(2027, 2, 28)},
        {3, 7, 6, 1, 0, true, PrintTestDate(2026, 3, 1), PrintTestDate(2026, 3, 31)},
        {4, 7, 6, 12, 0, true, PrintTestDate(2026, 1, 5), PrintTestDate(2026, 2, 7)},
        {10, 7, 6, 12, 0, true, PrintTestDate(2026, 3, 9), PrintTestDate(2026, 3, 15)},
    };
    for (const auto& row : rows) {
        // A fresh copy for the row, so that the layout and month start of one row do not reach the
        // next.
        TShellCalendarPlanner shown = planner;
        shown.Layout = row.Layout;
        shown.MonthStart = row.MonthStart;
        TDateTime from;
        TDateTime to;
        // Without a counter an empty function is passed, and the range is then taken in plain
        // calendar days.
        TMainForm::CalendarPrintRange(shown, row.WeekDays, row.MonthWeeks, row.YearMonths,
                                      row.WithVisible ? std::function<int(int, TDateTime)>(PrintTestVisibleToReal) : nullptr,
                                      from, to);
        // Compared as dates only, since the planner's current date carries a time of day.
        EXPECT_EQ(from.ToQDate(), row.From.ToQDate()) << row.Layout << " " << row.WeekDays;
        EXPECT_EQ(to.ToQDate(), row.To.ToQDate()) << row.Layout << " " << row.WeekDays;
    }
}

// Stands in for the module windows and for the report module. A preview, a finished print and a
// print dialog land in three separate lists, so a test can tell which way a command went.
class PrintTest : public ShellDBTest {
protected:
    void SetUp() override {
        ShellDBTest::SetUp();
    }
    void Fake(int ViewIndex, const QString& Selection, const QString& Displayed) {
        // The factory runs later, when the module is opened, so it keeps its own copies of the
        // strings. It also keeps a pointer to this fixture, which is why TearDown has to
        // unregister it.
        RegisterModuleForm(ViewIndex, [this, ViewIndex, Selection, Displayed](QWidget* Parent) -> TSyncForm* {
            auto* module = new PrintFakeModule(Parent);
            module->Selection = Selection;
            module->Displayed = Displayed;
            // Remembered so that a test can change the selection of the open module and read its
            // counters.
            Made[ViewIndex] = module;
            return module;
        });
    }
    void TearDown() override {
        // The registered factories outlast the test and point into this fixture, so they are
        // removed for all views, whichever ones the test used.
        for (int i = 0; i < ViewCount; ++i) RegisterModuleForm(i, nullptr);
        ShellDBTest::TearDown();
    }
    vexatest::TReportShellFake Reports;
    // These three are references into Reports, which must therefore be declared before them.
    // Clearing one clears the recorded list itself.
    std::vector<TShellReportRequest>& Previews = Reports.Previews;
    std::vector<TShellReportRequest>& Printed = Reports.Printed;
    std::vector<TShellReportRequest>& Dialogs = Reports.Dialogs;
    // Guarded pointers: they turn null when a module window is deleted, so the map does not own
    // the modules.
    std::map<int, QPointer<PrintFakeModule>> Made;
};

// For contacts a single selected entry is not taken as a choice, so the preview covers the
// displayed list. Two or more selected entries are a choice and go alone.
TEST_F(PrintTest, oneSelectedContactPreviewsAllDisplayedTwoOnlyThose) {
    Fake(vmContacts, QStringLiteral("41"), QStringLiteral("41,42,43"));
    ASSERT_TRUE(Open(vmContacts));
    Form->FilePrintPreviewExecute();
    // Changed on the open module, so the second preview has to ask for the selection again.
    Made[vmContacts]->Selection = QStringLiteral("41,43");
    Form->FilePrintPreviewExecute();
    ASSERT_EQ(Previews.size(), 2u);
    EXPECT_EQ(Previews[0].IDs, QStringLiteral("41,42,43"));
    EXPECT_EQ(Previews[1].IDs, QStringLiteral("41,43"));
    EXPECT_EQ(Previews[0].ViewMode, vmContacts);
    EXPECT_GE(Made[vmContacts]->Saves, 2);
}

TEST_F(PrintTest, oneSelectedNotePreviewsAlone) {
    Fake(vmNotes, QStringLiteral("7"), QStringLiteral("7,8"));
    ASSERT_TRUE(Open(vmNotes));
    Form->FilePrintPreviewExecute();
    ASSERT_EQ(Previews.size(), 1u);
    EXPECT_EQ(Previews[0].IDs, QStringLiteral("7"));
    // With nothing selected the displayed notes are used instead.
    EXPECT_EQ(TMainForm::PreviewIDs(vmNotes, QString(), QStringLiteral("7,8")), QStringLiteral("7,8"));
}

TEST_F(PrintTest, aSixWeekMonthStartingInThePreviousMonthPrintsTheCurrentMonth) {
    Fake(vmCalendar, QStringLiteral("0"), QStringLiteral("1,2"));
    // Six weeks from Monday 29 June would run to 9 August. Because that span begins in the month
    // before the current date, the range is cut to 1 to 31 July.
    Settings::Tasks::MonthViewWeeks.Set(6);
    vexatest::TCalendarShellFake calendarModule;
    calendarModule.Planner = [] {
        TShellCalendarPlanner planner;
        planner.Layout = 2;
        planner.MonthStart = PrintTestDate(2026, 6, 29);
        planner.CurrentDate = PrintTestDate(2026, 7, 15);
        return planner;
    };
    ASSERT_TRUE(Open(vmCalendar));
    Form->FilePrintPreviewExecute();
    // Print must work out the same range as the preview, but it arrives as a dialog request and
    // not as a preview.
    Form->FilePrintExecute();
    ASSERT_EQ(Previews.size(), 1u);
    EXPECT_EQ(Previews[0].Layout, 2);
    EXPECT_EQ(Previews[0].From.ToQDate(), QDate(2026, 7, 1));
    EXPECT_EQ(Previews[0].To.ToQDate(), QDate(2026, 7, 31));
    ASSERT_EQ(Dialogs.size(), 1u);
    EXPECT_EQ(Dialogs[0].To.ToQDate(), QDate(2026, 7, 31));
    Settings::Tasks::MonthViewWeeks.Reset();
}

TEST_F(PrintTest, mailPreviewNeedsExactlyOneMessageWhilePrintNeedsOne) {
    vexatest::TMailWindowShellFake mailWindow;
    Fake(vmMail, QStringLiteral("0"), QString());
    int selected = 2;
    int mailPrints = 0;
    // Reads the local variable by reference, so assigning to selected later changes what the form
    // sees at its next question.
    mailWindow.OnMailSelectedCount = [&](TSyncForm*) { return selected; };
    mailWindow.OnMailPrint = [&](TSyncForm*) { ++mailPrints; };
    // The argument tells preview (true) from print (false). No module is open yet, so even print
    // is off.
    EXPECT_FALSE(Form->FilePrintUpdate(false));
    ASSERT_TRUE(Open(vmMail));
    // With two messages selected print is on and preview is off; with one both are on, and with
    // none print is off too.
    EXPECT_FALSE(Form->FilePrintUpdate(true));
    EXPECT_TRUE(Form->FilePrintUpdate(false));
    // Mail is printed through the mail window's own hook, which counts the call here.
    Form->FilePrintExecute();
    EXPECT_EQ(mailPrints, 1);
    selected = 1;
    EXPECT_TRUE(Form->FilePrintUpdate(true));
    selected = 0;
    EXPECT_FALSE(Form->FilePrintUpdate(false));
}

TEST_F(PrintTest, quickPrintFromTodayPrintsToDosWhenNoEventMatches) {
    ASSERT_TRUE(Open());
    TToDoList todos(*Form->FDB);
    TToDo* todo = todos.AddNew();
    todo->SetidList(GetDefaultToDoList(*Form->FDB, 0, false, true));
    todo->SetTitle(QStringLiteral("Call"));
    // Stored before the print, since quick print gets nothing but the identifier and has to find
    // the item in the database.
    todos.Store(false);
    const QString id = QString::number(todo->idItem());
    Form->QuickPrint(vmToday, id, -1, TDateTime(), TDateTime());
    ASSERT_EQ(Printed.size(), 1u);
    // The identifier belongs to no event, so the request comes with the kind used for to-dos.
    EXPECT_EQ(Printed[0].Kind, 2);
    EXPECT_EQ(Printed[0].IDs, id);
    EXPECT_TRUE(Printed[0].QuickPrint);
    // Identifiers of neither kind print nothing.
    Printed.clear();
    Form->QuickPrint(vmToday, QStringLiteral("999999"), -1, TDateTime(), TDateTime());
    EXPECT_TRUE(Printed.empty());
}

TEST_F(PrintTest, aFailingReportGivesTheWindowsBackAndTheActiveOneItsFocus) {
    ASSERT_TRUE(Open());
    // A second top-level window, to show that quick print disables the other windows of the
    // program as well as the form.
    QWidget other;
    other.show();
    Form->show();
    // Gives the form the focus beforehand, so the last check has a known window to compare with.
    QApplication::setActiveWindow(Form.get());
    bool disabledWhilePrinting = false;
    // Runs in the middle of the printing, the only moment when the disabled state can be seen, and
    // then fails the report.
    Reports.OnQuickPrintReport = [&](const TShellReportRequest&) {
        disabledWhilePrinting = !other.isEnabled() && !Form->isEnabled();
        throw std::runtime_error("printer gone");
    };
    // The exception must reach the caller, and the windows must be enabled again on its way out.
    EXPECT_THROW(Form->QuickPrint(vmNotes, QStringLiteral("5"), -1, TDateTime(), TDateTime()), std::runtime_error);
    // Without this check the two below would also pass if no window had ever been disabled.
    EXPECT_TRUE(disabledWhilePrinting);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_TRUE(Form->isEnabled());
    EXPECT_EQ(QApplication::activeWindow(), Form.get());
}

} // namespace
} // namespace vexashelltest
