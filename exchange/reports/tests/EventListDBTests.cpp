/*
 * Prints a task view as an event list, saves it as PDF and reads the PDF back to check what is on
 * the page. Events go into the fixture's view, the tests switch global print settings, and Print
 * then runs the whole way from report to loaded PDF. Settings must be changed before Print is
 * called, because the result is a finished document.
 */
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/tests/ReportFonts.h"

#include "core/items/Category.h"
#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "testing/PdfProbe.h"
#include "ui/shell/ShellState.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vexatest::Day;
using vexatest::TPdfProbe;

class EventListTest : public vexatest::ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        // The tests search the PDF for text, so the font must be registered before printing.
        ASSERT_FALSE(RegisterReportTestFont().isEmpty());
        SetLangTexts({{1902, QStringLiteral("Title")}, {2203, QStringLiteral("All day")}});
        SavedTemp = TempDir;
        TempDir = Dir.path();
        SavedModule = CurrentModule.load();
        CurrentModule = 1;
        Settings::Tasks::PrintEmptyFields = true;
        Settings::Tasks::DisplCat = 0;
        View = std::make_unique<TTaskView>(*DB);
        // Two fields make two columns, which is why each event is expected to fill two cells.
        for (int field : {204, 206}) View->Fields().AddNew()->SetidField(field);
        View->SetSortFields({QStringLiteral("204")});
    }
    // The view goes before the base class tears down the database it refers to. The settings are
    // global, so those changed by SetUp or by a test are reset here.
    void TearDown() override {
        View.reset();
        TempDir = SavedTemp;
        CurrentModule = SavedModule;
        for (TBoolSetting* s : {&Settings::Tasks::PrintEmptyFields, &Settings::Tasks::PrintBgColor,
                                &Settings::Tasks::PrintPageNum, &Settings::Tasks::PrintDate})
            s->Reset();
        Settings::Tasks::DisplCat.Reset();
        ToDoDBTest::TearDown();
    }
    TTask* Add(const QString& Title, TDateTime Start, double Hours) {
        TTask* task = View->Tasks().AddNew();
        task->SetTitle(Title);
        task->SetStartTime(Start);
        // TDateTime counts in days, so one hour is added as 1/24.
        task->SetEndTime(TDateTime(Start.Value() + Hours / 24));
        // The lowest byte is the red part, so the value reads as blue, green, red.
        task->Category().SetColor(0x0000FF); // red
        return task;
    }
    // Builds a new report and data module for each call and overwrites the same PDF. Failures are
    // recorded with EXPECT because ASSERT cannot be used in a function that returns a value, so a
    // probe comes back even then.
    TPdfProbe Print() {
        TfrxReport report;
        TReportsDM dm;
        dm.EventListReport(report, *View, rsStandart);
        EXPECT_TRUE(report.PrepareReport());
        const QString file = Dir.filePath(QStringLiteral("events.pdf"));
        EXPECT_TRUE(report.SaveToPdf(file));
        TPdfProbe probe;
        EXPECT_TRUE(probe.Load(file)) << probe.Error().toStdString();
        return probe;
    }
    // Counts filled rectangles on the first page, not rows. Each channel may be off by 1 to allow
    // for rounding: halfway from 0 to 255 is 127.5, and 126 to 128 all match 127. The page must
    // exist, so callers check the page count first.
    int RowsFilled(const TPdfProbe& Probe, const QColor& Color) {
        int n = 0;
        for (const auto& rect : Probe.Page(0).Rects)
            if (std::abs(rect.Color.red() - Color.red()) <= 1 && std::abs(rect.Color.green() - Color.green()) <= 1 &&
                std::abs(rect.Color.blue() - Color.blue()) <= 1)
                ++n;
        return n;
    }

    QTemporaryDir Dir;
    QString SavedTemp;
    int SavedModule = 0;
    std::unique_ptr<TTaskView> View;
};

TEST_F(EventListTest, aWeekPrintsInTheListOrderWithBackgroundsOnlyWhenAsked) {
    // Added in an order that is also alphabetical, so neither insertion order nor title order
    // could give the expected Monday, Wednesday, Friday.
    Add(QStringLiteral("Friday review"), Day(5, 17, 9), 1);
    Add(QStringLiteral("Monday standup"), Day(5, 13, 9), 1);
    Add(QStringLiteral("Wednesday lunch"), Day(5, 15, 12), 1);
    struct TCase {
        bool PrintBgColor;
        int Filled; // cells in the events' lightened colour
    };
    // Without backgrounds no cell has the colour; with them it is 3 events times 2 columns, so 6.
    for (const TCase c : {TCase{false, 0}, TCase{true, 3 * 2}}) {
        Settings::Tasks::PrintBgColor = c.PrintBgColor;
        const TPdfProbe probe = Print();
        ASSERT_EQ(probe.PageCount(), 1);
        const auto monday = probe.Page(0).Find(QStringLiteral("Monday standup"));
        const auto wednesday = probe.Page(0).Find(QStringLiteral("Wednesday lunch"));
        const auto friday = probe.Page(0).Find(QStringLiteral("Friday review"));
        ASSERT_EQ(monday.size(), 1u);
        ASSERT_EQ(wednesday.size(), 1u);
        ASSERT_EQ(friday.size(), 1u);
        // Y grows down the page, so a smaller value is printed higher up.
        EXPECT_LT(monday[0].Y, wednesday[0].Y);
        EXPECT_LT(wednesday[0].Y, friday[0].Y);
        // Red halfway to white.
        EXPECT_EQ(RowsFilled(probe, QColor(255, 127, 127)), c.Filled) << c.PrintBgColor;
    }
}

TEST_F(EventListTest, stampsFollowTheirSettings) {
    Add(QStringLiteral("Standup"), Day(5, 13, 9), 1);
    struct TCase {
        bool PageNum, Date;
    };
    // All four combinations are printed, so a stamp that followed the other's setting would be
    // noticed.
    for (const TCase c : {TCase{false, false}, TCase{true, false}, TCase{false, true}, TCase{true, true}}) {
        Settings::Tasks::PrintPageNum = c.PageNum;
        Settings::Tasks::PrintDate = c.Date;
        const TPdfProbe probe = Print();
        ASSERT_EQ(probe.PageCount(), 1);
        bool number = false, date = false;
        for (const auto& run : probe.Page(0).Texts) {
            // The size below 7 tells stamps from the list's own text. The page number must be the
            // whole run, while the date may stand within a longer one; the event is on 13 May, so
            // its own date cannot match.
            if (run.Size < 7 && run.Text == QLatin1String("1")) number = true;
            if (run.Size < 7 && run.Text.contains(QStringLiteral("10.05.2024"))) date = true;
        }
        EXPECT_EQ(number, c.PageNum) << c.PageNum << c.Date;
        EXPECT_EQ(date, c.Date) << c.PageNum << c.Date;
    }
}

} // namespace
