#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/tests/ReportFonts.h"

#include "core/items/ModuleViews.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"
#include "testing/OutsideJudge.h"
#include "testing/PdfProbe.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vexatest::Day;
using vexatest::TPdfProbe;

class ToDoPrintoutTest : public vexatest::ToDoDBTest {
protected:
    void SetUp() override {
        // The base goes first because the view below is built on DB, which this class does not set
        // up itself.
        ToDoDBTest::SetUp();
        ASSERT_FALSE(RegisterReportTestFont().isEmpty());
        // Text 1962 is one string whose parts are separated by bars. The headings EARLIER, TODAY
        // and COMPLETED that the tests look for are parts of it in upper case.
        SetLangTexts({{1902, QStringLiteral("Title")}, {1962, QStringLiteral("Earlier|Today|Tomorrow|Next 7 days|Next 14 days|Later this month|Next month|Later|Later|Completed|Without date|Overdue")}});
        SavedTemp = TempDir;
        TempDir = Dir.path();
        Settings::ToDos::PrintEmptyFields = true;
        // Page number and date are off by default here, so they add no text to the page. The tests
        // that look for a page number turn it on themselves.
        Settings::ToDos::PrintPageNum = false;
        Settings::ToDos::PrintDate = false;
        View = std::make_unique<TToDoView>(*DB, 3);
        for (int field : {305, 306, 307}) View->Fields().AddNew()->SetidField(field);
    }
    void TearDown() override {
        // The view was built on *DB, so it is released before the base fixture takes its turn.
        View.reset();
        TempDir = SavedTemp;
        Settings::ToDos::PrintEmptyFields.Reset();
        Settings::ToDos::PrintPageNum.Reset();
        Settings::ToDos::PrintDate.Reset();
        ToDoDBTest::TearDown();
    }
    // A Due of 0 stands for no due date, and SetDueDate is then not called at all. The to-do is
    // added to the view but not stored; a test that needs its id calls Store itself.
    TToDo* Add(const QString& Title, TDateTime Due = 0, int Completion = 0) {
        TToDo* todo = View->ToDos().AddNew();
        todo->SetTitle(Title);
        if (Due.Value() != 0) todo->SetDueDate(Due);
        todo->SetCompletion(Completion);
        return todo;
    }
    // Failures are recorded with EXPECT and the probe is returned in any case. The file stays in
    // Dir after the call, so a test can also read it with another program.
    TPdfProbe Print(TReportStyle Style = rsStandart) {
        TfrxReport report;
        TReportsDM dm;
        dm.ToDosReport(report, *View, Style);
        EXPECT_TRUE(report.PrepareReport());
        const QString file = Dir.filePath(QStringLiteral("todos.pdf"));
        EXPECT_TRUE(report.SaveToPdf(file));
        TPdfProbe probe;
        EXPECT_TRUE(probe.Load(file)) << probe.Error().toStdString();
        return probe;
    }

    QTemporaryDir Dir;
    QString SavedTemp;
    std::unique_ptr<TToDoView> View;
};

TEST_F(ToDoPrintoutTest, aShortListIsOnePageWithSubjectsDueDatesAndThePageNumber) {
    Add(QStringLiteral("Buy milk"), Day(5, 20));
    Add(QStringLiteral("Call Jürgen"), Day(5, 21));
    Add(QStringLiteral("Write report"), 0, 100);
    Settings::ToDos::PrintPageNum = true;
    const TPdfProbe probe = Print();
    ASSERT_EQ(probe.PageCount(), 1);
    const QString text = probe.Page(0).AllText();
    // Day takes the month first, so Day(5, 20) has to print as 20.05.2024. "Title" is the column
    // header, from text 1902.
    for (const char* part : {"Buy milk", "Call Jürgen", "Write report", "20.05.2024", "21.05.2024", "Title"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << " in " << text.toStdString();
    // The page number sits at the bottom of the page, below every row.
    const auto rows = probe.Page(0).Find(QStringLiteral("Write report"));
    ASSERT_EQ(rows.size(), 1u);
    bool number = false;
    // Y grows down the page. The distance of 100 points keeps a "1" in or near the rows from
    // passing for the page number.
    for (const auto& run : probe.Page(0).Texts)
        if (run.Text == QLatin1String("1") && run.Y > rows[0].Y + 100) number = true;
    EXPECT_TRUE(number) << text.toStdString();
}

TEST_F(ToDoPrintoutTest, aLongListBreaksWhereTheBandHeightsSayAndRepeatsTheHeader) {
    for (int i = 0; i < 200; ++i) Add(QStringLiteral("Task %1").arg(i, 3, 10, QLatin1Char('0')), Day(6, 1));
    const TPdfProbe probe = Print();
    // A4 with 10 mm margins: 1046.9 units; header 20, closing line 1, rows 18.
    const int perPage = int((277 * 3.77953 - 20 - 1) / 18);
    // Rounds up: (200 + 55) / 56 gives 4 pages.
    const int pages = (200 + perPage - 1) / perPage;
    ASSERT_EQ(probe.PageCount(), pages);
    int printed = 0;
    for (int p = 0; p < probe.PageCount(); ++p) {
        EXPECT_EQ(probe.Page(p).Find(QStringLiteral("Title")).size(), 1u) << "page " << p;
        const int rows = int(probe.Page(p).Find(QStringLiteral("Task ")).size());
        // The first three pages hold 56 rows each, which leaves 200 - 168 = 32 for the last.
        EXPECT_EQ(rows, p + 1 < pages ? perPage : 200 - perPage * (pages - 1)) << "page " << p;
        printed += rows;
    }
    EXPECT_EQ(printed, 200);
    // Tasks count from 0, so page two opens with Task 056. The zero padding in the titles makes
    // the number comparable as text.
    EXPECT_EQ(probe.Page(1).Find(QStringLiteral("Task ")).front().Text,
              QStringLiteral("Task %1").arg(perPage, 3, 10, QLatin1Char('0')));
}

TEST_F(ToDoPrintoutTest, aSubjectTallerThanAPageContinuesOnTheNext) {
    QString words;
    // The numbered words show which part of the subject landed on which page.
    for (int i = 0; i < 900; ++i) words += QStringLiteral("word%1 ").arg(i);
    Add(words.trimmed(), Day(5, 20));
    Add(QStringLiteral("After"), Day(5, 21));
    const TPdfProbe probe = Print();
    ASSERT_GE(probe.PageCount(), 2);
    const QString first = probe.Page(0).AllText(), last = probe.Page(probe.PageCount() - 1).AllText();
    EXPECT_TRUE(first.contains(QStringLiteral("word0 ")));
    // The row "After" may need a page of its own, so the subject may end on the last page or on
    // the one before it. The check for two pages above keeps PageCount() - 2 from going negative.
    EXPECT_TRUE(last.contains(QStringLiteral("word899")) || probe.Page(probe.PageCount() - 2).AllText().contains(QStringLiteral("word899")));
    EXPECT_TRUE(last.contains(QStringLiteral("After")));
    // Nothing runs below the bottom margin.
    for (int p = 0; p < probe.PageCount(); ++p)
        for (const auto& run : probe.Page(p).Texts) EXPECT_LT(run.Y, (297 - 10) / 25.4 * 72 + 1) << run.Text.toStdString();
}

TEST_F(ToDoPrintoutTest, anEmptyViewPrintsOnePageWithTheHeaderOnly) {
    const TPdfProbe probe = Print();
    ASSERT_EQ(probe.PageCount(), 1);
    EXPECT_EQ(probe.Page(0).Find(QStringLiteral("Title")).size(), 1u);
}

TEST_F(ToDoPrintoutTest, theOrganizerStyleKeepsTheTableInsideItsMargins) {
    for (int i = 0; i < 40; ++i) Add(QStringLiteral("Entry %1").arg(i), Day(6, 2));
    Settings::ToDos::PrintPageNum = true;
    const TPdfProbe probe = Print(rsOrganizerA5);
    ASSERT_GE(probe.PageCount(), 1);
    const double mm = 72 / 25.4;
    for (int p = 0; p < probe.PageCount(); ++p)
        for (const auto& run : probe.Page(p).Find(QStringLiteral("Entry "))) {
            // On a 210 by 297 mm page the rows have to start between 15 and 148 mm from the left
            // and no lower than 210 mm, in points 42.5 to 419.5 across and 595.3 down.
            EXPECT_GE(run.X, 15 * mm) << run.Text.toStdString();
            EXPECT_LE(run.X, (210 - 62) * mm) << run.Text.toStdString();
            EXPECT_LE(run.Y, (297 - 87) * mm + 1) << run.Text.toStdString();
        }
    // The page number runs up the left margin of the portrait page.
    bool number = false;
    for (const auto& run : probe.Page(0).Texts)
        if (run.Text == QLatin1String("1") && run.X < 15 * mm && run.X > 0) number = true;
    EXPECT_TRUE(number) << probe.Page(0).AllText().toStdString();
}

} // namespace

namespace {

class GroupedToDoPrintoutTest : public ToDoPrintoutTest {
protected:
    void SetUp() override {
        ToDoPrintoutTest::SetUp();
        // The clock is set before anything is added or printed. It makes a to-do due at 17:00
        // overdue, while one due on the same day without a time still belongs to today.
        TDateTime::SetClockForTesting(Day(5, 10, 18)); // Friday, 18:00
        View->SetDateMode(2);
        Add(QStringLiteral("Meeting at five"), Day(5, 10, 17));
        Add(QStringLiteral("Bare today"), Day(5, 10));
        Add(QStringLiteral("Tuesday bare"), Day(5, 14));
        Add(QStringLiteral("Tuesday noon"), Day(5, 14, 12));
        // Due on a day that no other to-do has, so a heading for that Sunday could come from this
        // one alone.
        Add(QStringLiteral("Done on Sunday"), Day(5, 12), 100);
    }
    void TearDown() override {
        Settings::ToDos::DontGroupCompleted.Reset();
        ToDoPrintoutTest::TearDown();
    }
    // The baseline of the one run containing Part; -1 when none.
    static double At(const TPdfProbe& Probe, const QString& Part) {
        // The result is also -1 when several runs match. Checks with EXPECT_LT alone would pass on
        // -1, so they are paired with an EXPECT_GT that fails on it.
        const auto runs = Probe.Page(0).Find(Part);
        return runs.size() == 1 ? runs[0].Y : -1;
    }
};

TEST_F(GroupedToDoPrintoutTest, sectionsFollowTheDueDaysAndHoldTheirToDos) {
    const TPdfProbe probe = Print();
    ASSERT_EQ(probe.PageCount(), 1);
    const QString text = probe.Page(0).AllText();
    const double earlier = At(probe, QStringLiteral("EARLIER")), today = At(probe, QStringLiteral("TODAY, FRIDAY, MAY 10")),
                 tuesday = At(probe, QStringLiteral("TUESDAY, MAY 14")), completed = At(probe, QStringLiteral("COMPLETED"));
    // These checks stop the test on failure because the later comparisons need all four headings
    // in place. Y grows downwards, so a larger value means further down.
    ASSERT_GT(earlier, 0) << text.toStdString();
    ASSERT_GT(today, earlier) << text.toStdString();
    ASSERT_GT(tuesday, today) << text.toStdString();
    ASSERT_GT(completed, tuesday) << text.toStdString();
    // Due at 17:00 and printed at 18:00: overdue, and no section of its own.
    EXPECT_GT(At(probe, QStringLiteral("Meeting at five")), earlier) << text.toStdString();
    EXPECT_LT(At(probe, QStringLiteral("Meeting at five")), today);
    EXPECT_GT(At(probe, QStringLiteral("Bare today")), today);
    EXPECT_LT(At(probe, QStringLiteral("Bare today")), tuesday);
    for (const QString& part : {QStringLiteral("Tuesday bare"), QStringLiteral("Tuesday noon")}) {
        EXPECT_GT(At(probe, part), tuesday) << part.toStdString();
        EXPECT_LT(At(probe, part), completed) << part.toStdString();
    }
    EXPECT_GT(At(probe, QStringLiteral("Done on Sunday")), completed);
    // The completed to-do makes no day of its own; empty sections are left out.
    EXPECT_FALSE(text.contains(QStringLiteral("SUNDAY, MAY 12")));
    EXPECT_FALSE(text.contains(QStringLiteral("LATER")));
}

TEST_F(GroupedToDoPrintoutTest, dayHeadingsUseTheProgramsDayAndMonthNames) {
    // The shared pointer keeps the former settings alive while others are in force.
    const std::shared_ptr<const TFormatSettings> saved = FormatSettings();
    TFormatSettings german = *saved;
    // The list starts with Sunday, so Friday, May 10 has to pick the sixth name.
    german.LongDayNames = {QStringLiteral("Sonntag"),    QStringLiteral("Montag"),  QStringLiteral("Dienstag"),
                           QStringLiteral("Mittwoch"),   QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),
                           QStringLiteral("Samstag")};
    german.LongMonthNames = {QStringLiteral("Januar"),   QStringLiteral("Februar"), QStringLiteral("M\u00e4rz"),
                             QStringLiteral("April"),    QStringLiteral("Mai"),     QStringLiteral("Juni"),
                             QStringLiteral("Juli"),     QStringLiteral("August"),  QStringLiteral("September"),
                             QStringLiteral("Oktober"),  QStringLiteral("November"), QStringLiteral("Dezember")};
    SetFormatSettings(german);
    struct TRestore {
        std::shared_ptr<const TFormatSettings> Saved;
        // The destructor also runs when the ASSERT below leaves the test, so the German names
        // can't reach the next one.
        ~TRestore() { SetFormatSettings(*Saved); }
    } restore{saved};
    // Only the file is needed here; the returned probe is dropped.
    Print();
    // The printed file as pdftotext reads it.
    const vexatest::TJudgeResult judged =
        vexatest::RunJudge(QStringLiteral("pdftotext"), {Dir.filePath(QStringLiteral("todos.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
    // simplified() turns line breaks and repeated blanks into single spaces, so a heading is found
    // however pdftotext lays it out.
    const QString text = QString::fromUtf8(judged.Out).simplified();
    // TODAY comes from the language texts and stays as it is; just the day and month names come
    // from the format settings.
    EXPECT_TRUE(text.contains(QStringLiteral("TODAY, FREITAG, MAI 10"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("DIENSTAG, MAI 14"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("TUESDAY"))) << text.toStdString();
}

TEST_F(GroupedToDoPrintoutTest, withoutGroupingCompletedToDosTheCompletedSectionIsGone) {
    Settings::ToDos::DontGroupCompleted = true;
    const TPdfProbe probe = Print();
    ASSERT_EQ(probe.PageCount(), 1);
    const QString text = probe.Page(0).AllText();
    EXPECT_FALSE(text.contains(QStringLiteral("COMPLETED")));
    // Its day has no other to-do, so it prints in no section.
    EXPECT_FALSE(text.contains(QStringLiteral("Done on Sunday")));
    // Shows that the other sections still print, so the missing texts above are not due to an
    // empty page.
    EXPECT_TRUE(text.contains(QStringLiteral("Tuesday noon")));
}

} // namespace

namespace {

TEST_F(ToDoPrintoutTest, aChildInItsParentsSectionIsIndentedAndElsewhereStartsAtTheLeft) {
    TDateTime::SetClockForTesting(Day(5, 10, 9));
    View->SetDateMode(2);
    View->SetViewMode(1);
    TToDo* parent = Add(QStringLiteral("Parent task"), Day(5, 10));
    // The parent is stored before the children take its idItem, so that they refer to a stored
    // item.
    parent->Store(false);
    TToDo* child = Add(QStringLiteral("Child task"), Day(5, 10));
    child->SetidParent(parent->idItem());
    child->Store(false);
    // Due four days after its parent, so it prints in another section, where there is no parent
    // above it to be indented under.
    TToDo* late = Add(QStringLiteral("Late child"), Day(5, 14));
    late->SetidParent(parent->idItem());
    late->Store(false);
    const TPdfProbe probe = Print();
    ASSERT_EQ(probe.PageCount(), 1);
    const auto p = probe.Page(0).Find(QStringLiteral("Parent task"));
    const auto c = probe.Page(0).Find(QStringLiteral("Child task"));
    const auto l = probe.Page(0).Find(QStringLiteral("Late child"));
    ASSERT_EQ(p.size(), 1u);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(l.size(), 1u);
    // 12 units a level: 9 points.
    EXPECT_NEAR(c[0].X - p[0].X, 9, 0.5);
    EXPECT_NEAR(l[0].X, p[0].X, 0.5);
    EXPECT_GT(c[0].Y, p[0].Y);
}

} // namespace
