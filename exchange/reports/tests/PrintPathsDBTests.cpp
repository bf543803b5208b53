// Every report printed the three ways a user gets paper or a file from it:
// through the printer as printing to a file does (PrintReportOnPrinter), as
// the preview draws it (its printer of screen resolution) and saved as a PDF
// file. Poppler's pdftotext reads the words and their boxes back, so the
// sizes and places are judged by a reader we did not write.
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportPrinters.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/UserDataSet.h"
#include "exchange/reports/tests/ReportFonts.h"
#include "exchange/reports/ui/PreviewFrm.h"

#include "core/items/Contact.h"
#include "core/items/ModuleViews.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/tests/ToDoFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/DateTime.h"
#include "core/utils/FormatSettings.h"
#include "testing/OutsideJudge.h"
#include "ui/shell/ShellState.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// Report units are 1/96 inch, pdftotext speaks points.
constexpr double PointsPerReportUnit = 72.0 / 96;
// 96 units per inch divided by 25.4 mm. Page sizes and margins are in millimetres: a margin of 10
// mm is 37.8 units, or 28.3 points.
constexpr double ReportUnitsPerMillimetre = 3.77953;

// One word as the reader splits it, which need not be a whole word of the report: text broken over
// two lines comes back as two entries.
struct TPdfWord {
    QString Text;
    QRectF Box; // points from the page's top-left corner
};

// One page in the order the reader gave its words. Tests that need reading order sort by place
// themselves.
struct TPdfPage {
    QSizeF Size; // points
    std::vector<TPdfWord> Words;
    // Matches part of a word, with case. A Part with a space in it finds nothing, since the words
    // are split at spaces, and "Item1" would find "Item10" as well.
    std::vector<TPdfWord> Find(const QString& Part) const {
        std::vector<TPdfWord> found;
        for (const TPdfWord& w : Words)
            if (w.Text.contains(Part)) found.push_back(w);
        return found;
    }
};

using TPdfPages = std::vector<TPdfPage>;

// The pages of File as pdftotext -bbox reads them.
TPdfPages ReadWithPdftotext(const QString& File) {
    TPdfPages pages;
    // The final dash sends the result to standard output, from where it is parsed.
    const vexatest::TJudgeResult result = vexatest::RunJudge(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), File, QStringLiteral("-")});
    EXPECT_TRUE(result.Ok()) << result.Describe().toStdString();
    // A failed run is already reported above. Callers get an empty list and therefore have to
    // check the number of pages before they index it.
    if (!result.Ok()) return pages;
    QXmlStreamReader xml(result.Out);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const auto a = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            // Starts a page without words; the word elements that follow are added to the last
            // page in the list.
            pages.push_back({QSizeF(a.value(QLatin1String("width")).toDouble(), a.value(QLatin1String("height")).toDouble()), {}});
        } else if (xml.name() == QLatin1String("word") && !pages.empty()) {
            // The coordinates become numbers here, because readElementText below moves the reader
            // on to the element's end.
            const double x1 = a.value(QLatin1String("xMin")).toDouble(), y1 = a.value(QLatin1String("yMin")).toDouble();
            const double x2 = a.value(QLatin1String("xMax")).toDouble(), y2 = a.value(QLatin1String("yMax")).toDouble();
            pages.back().Words.push_back({xml.readElementText(), QRectF(QPointF(x1, y1), QPointF(x2, y2))});
        }
    }
    // The loop also ends on malformed XML, which would otherwise look like a document with fewer
    // words.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return pages;
}

// Counts words that contain Part, over the pages together. A title that is broken into pieces is
// not counted.
int CountWords(const TPdfPages& Pages, const QString& Part) {
    int n = 0;
    for (const TPdfPage& page : Pages) n += int(page.Find(Part).size());
    return n;
}

// Warnings Qt prints while a test runs, kept for the test to look at.
class TQtWarnings {
public:
    // Takes over Qt's message handler for the lifetime of the object. Current is set first, so
    // that a message arriving right after the installation finds its owner. Just one object may
    // exist at a time, as there is one Current.
    TQtWarnings() {
        Current() = this;
        FPrevious = qInstallMessageHandler(&TQtWarnings::Handle);
    }
    ~TQtWarnings() {
        // The old handler goes back in before Current is cleared.
        qInstallMessageHandler(FPrevious);
        Current() = nullptr;
    }
    QStringList Messages() const {
        // Returns a copy made under the lock, since Qt may call the handler from another thread.
        std::lock_guard lock(FMutex);
        return FMessages;
    }

private:
    // Qt's handler is a plain function without an object, so the running instance is found through
    // this static pointer.
    static TQtWarnings*& Current() {
        static TQtWarnings* current = nullptr;
        return current;
    }
    static void Handle(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
        TQtWarnings* self = Current();
        if (!self) return;
        // What the printing classes say; the offscreen platform's own notes are not kept.
        if (Type != QtDebugMsg && Type != QtInfoMsg &&
            (Message.contains(QLatin1String("QPrinter")) || Message.contains(QLatin1String("QPainter")) ||
             Message.contains(QLatin1String("QPdf")) || Message.contains(QLatin1String("QFont")))) {
            // Held for the append alone; the previous handler below is called without the lock.
            std::lock_guard lock(self->FMutex);
            self->FMessages << Message;
        }
        // Messages are passed on whether they were kept or not, so the test's log still shows
        // them.
        if (self->FPrevious) self->FPrevious(Type, Context, Message);
    }
    QtMessageHandler FPrevious = nullptr;
    mutable std::mutex FMutex;
    QStringList FMessages;
};

// The three outputs of one prepared report.
struct TPrintOutputs {
    // Printer is the reference the two others are compared with.
    TPdfPages Printer, Preview, Saved;
    QStringList Warnings;
};

// Fixture whose PrintAll sends a prepared report out in three ways and compares the results, so
// that each test needs to check only its own content, usually on the Printer pages.
class PrintPathsTest : public vexatest::ToDoDBTest {
protected:
    void SetUp() override {
        ToDoDBTest::SetUp();
        ASSERT_FALSE(RegisterReportTestFont().isEmpty());
        SetLangTexts({{803, QStringLiteral("Today")}, {2204, QStringLiteral("Yesterday")},
                      {2203, QStringLiteral("All day")}, {2202, QStringLiteral("All days")},
                      {1902, QStringLiteral("Title")}, {3513, QStringLiteral("No printer is installed.")}});
        // First day, temp folder and module are globals; their old values are kept here and
        // restored in TearDown.
        SavedFirstDay = FirstDay();
        SetFirstDay(0);
        SavedTemp = TempDir;
        TempDir = Dir.path();
        SavedModule = CurrentModule.load();
        CurrentModule = 1;
        // Empty fields are printed for the three kinds of items, so the layouts don't depend on
        // settings left by other tests.
        Settings::Tasks::PrintEmptyFields = true;
        Settings::ToDos::PrintEmptyFields = true;
        Settings::Contacts::PrintEmptyFields = true;
        // No printers at all: the tests must not depend on those of the machine. A test that needs
        // one sets its own.
        ReportPrinters().SetPrinters({});
    }
    void TearDown() override {
        ReportPrinters().ResetPrinters();
        TempDir = SavedTemp;
        CurrentModule = SavedModule;
        SetFirstDay(SavedFirstDay);
        Settings::Tasks::PrintEmptyFields.Reset();
        Settings::ToDos::PrintEmptyFields.Reset();
        Settings::Contacts::PrintEmptyFields.Reset();
        ToDoDBTest::TearDown();
    }

    TPrintOutputs PrintAll(TfrxReport& Report) {
        TPrintOutputs out;
        // Created before the report is prepared, so warnings from preparing count as well as those
        // from the three outputs.
        TQtWarnings warnings;
        EXPECT_TRUE(Report.PrepareReport());
        // FRun goes up here and is reused in the next two names, so a test that prints several
        // reports never reads back an older file.
        const QString printed = Dir.filePath(QStringLiteral("printer-%1.pdf").arg(++FRun));
        const QString previewed = Dir.filePath(QStringLiteral("preview-%1.pdf").arg(FRun));
        const QString saved = Dir.filePath(QStringLiteral("saved-%1.pdf").arg(FRun));
        // Print to file: the print dialog's and Quick Print's way onto the printer.
        Report.PrintOptions.FileName = printed;
        EXPECT_NO_THROW(PrintReportOnPrinter(Report));
        // Left set, the name would send later printing to this file too; the Quick Print test
        // prints again and expects the printer's own output.
        Report.PrintOptions.FileName.clear();
        // The preview draws onto a printer of the screen's resolution.
        {
            // Lives in a block of its own, so that the printer is gone and its file finished
            // before the file is read below.
            QPrinter preview(QPrinter::ScreenResolution);
            preview.setOutputFormat(QPrinter::PdfFormat);
            preview.setOutputFileName(previewed);
            Report.PreparedPages().Print(preview);
        }
        EXPECT_TRUE(Report.SaveToPdf(saved));
        out.Printer = ReadWithPdftotext(printed);
        out.Preview = ReadWithPdftotext(previewed);
        out.Saved = ReadWithPdftotext(saved);
        out.Warnings = warnings.Messages();
        // Its checks report failures but can't stop the calling test, which is why tests still
        // assert the page count before they index pages.
        ExpectReadableAndAlike(out, Report.PreparedPages().Count());
        return out;
    }

    // Body text in the sizes a report is made of, and the same words in the
    // same places on the same pages whichever way the report went out.
    static void ExpectReadableAndAlike(const TPrintOutputs& Out, int PageCount) {
        // A single warning from Qt's printing classes fails the test, even if the pages look
        // right.
        for (const QString& w : Out.Warnings) ADD_FAILURE() << "Qt warned: " << w.toStdString();
        // The order matters: entries 1 and 2 are compared with the printer's pages further down.
        const std::pair<const char*, const TPdfPages*> outputs[] = {
            {"printer", &Out.Printer}, {"preview", &Out.Preview}, {"saved", &Out.Saved}};
        for (const auto& [name, pages] : outputs) {
            SCOPED_TRACE(name);
            ASSERT_EQ(int(pages->size()), PageCount);
            for (const TPdfPage& page : *pages) {
                // A page without words has no median and no largest word to look at.
                if (page.Words.empty()) continue;
                // Box heights stand in for font sizes. A box more than three times as high as wide
                // is taken as upright text, and its width is used instead: a box 10 wide and 60
                // high counts as 10.
                std::vector<double> heights;
                // Text running up the margin (the organizer's) has its size across.
                for (const TPdfWord& w : page.Words)
                    heights.push_back(w.Box.height() > 3 * w.Box.width() ? w.Box.width() : w.Box.height());
                std::sort(heights.begin(), heights.end());
                // The middle of the sorted sizes, so a few large titles don't count: of 8, 9, 9,
                // 10, 20 it is 9. With an even number of words it is the upper of the two middle
                // ones.
                const double median = heights[heights.size() / 2];
                EXPECT_GE(median, 6);
                EXPECT_LE(median, 16);
                // The largest title of any report is 20 points.
                EXPECT_LT(heights.back(), 30);
            }
        }
        for (const auto& [name, pages] : {outputs[1], outputs[2]}) {
            SCOPED_TRACE(name);
            if (pages->size() != Out.Printer.size()) continue;
            for (size_t p = 0; p < pages->size(); ++p) {
                SCOPED_TRACE(p);
                const TPdfPage& a = Out.Printer[p];
                const TPdfPage& b = (*pages)[p];
                EXPECT_NEAR(a.Size.width(), b.Size.width(), 1);
                EXPECT_NEAR(a.Size.height(), b.Size.height(), 1);
                // The outputs may list their words in different orders, so both sides are sorted
                // by text. Repeated words are then paired by place, from top to bottom and left to
                // right.
                auto sorted = [](std::vector<TPdfWord> Words) {
                    std::sort(Words.begin(), Words.end(), [](const TPdfWord& x, const TPdfWord& y) {
                        if (x.Text != y.Text) return x.Text < y.Text;
                        // Tops up to 2 points apart count as the same line, so that small
                        // differences between the outputs don't change the order.
                        if (std::abs(x.Box.top() - y.Box.top()) > 2) return x.Box.top() < y.Box.top();
                        return x.Box.left() < y.Box.left();
                    });
                    return Words;
                };
                const std::vector<TPdfWord> wa = sorted(a.Words), wb = sorted(b.Words);
                // Fatal, because the loop below uses one index for both lists.
                ASSERT_EQ(wa.size(), wb.size());
                for (size_t i = 0; i < wa.size(); ++i) {
                    ASSERT_EQ(wa[i].Text, wb[i].Text) << i;
                    // Positions may differ by one point, about a third of a millimetre; the right
                    // edge gets half a point more.
                    EXPECT_NEAR(wa[i].Box.left(), wb[i].Box.left(), 1) << wa[i].Text.toStdString();
                    EXPECT_NEAR(wa[i].Box.top(), wb[i].Box.top(), 1) << wa[i].Text.toStdString();
                    EXPECT_NEAR(wa[i].Box.right(), wb[i].Box.right(), 1.5) << wa[i].Text.toStdString();
                }
            }
        }
    }

    // The left and right edges, in points, of column Column of Count equal
    // columns that start Indent units into the printable width of Page.
    static std::pair<double, double> Column(const TfrxReportPage& Page, int Column, int Count, double Indent = 0) {
        // Worked in report units and turned into points at the end. With 10 mm margins on 210 mm
        // paper, 7 columns and an Indent of 56, left is 37.8 + 56 = 93.8 and a column is (718.1 -
        // 56) / 7 = 94.6 wide, so column 0 runs from 70.3 to 141.3 points.
        const double left = Page.LeftMargin * ReportUnitsPerMillimetre + Indent;
        const double width = ((Page.PaperWidth - Page.LeftMargin - Page.RightMargin) * ReportUnitsPerMillimetre - Indent) / Count;
        return {(left + Column * width) * PointsPerReportUnit, (left + (Column + 1) * width) * PointsPerReportUnit};
    }

    // A date as a number of days, so tests can add whole days to it: the Monday plus 6 is the
    // Sunday of that week.
    static double D(int Year, int Month, int Day, int Hour = 0, int Minute = 0) {
        return TDateTime::Encode(Year, Month, Day, Hour, Minute).Value();
    }
    static void AddEvent(TTaskView& View, const QString& Title, double Start, double End) {
        TTask* task = View.Tasks().AddNew();
        task->SetTitle(Title);
        task->SetStartTime(TDateTime(Start));
        task->SetEndTime(TDateTime(End));
    }
    // An empty view with the two fields the calendar tests use. The events are added to it in
    // memory by the tests.
    std::unique_ptr<TTaskView> EventView() {
        auto view = std::make_unique<TTaskView>(*DB);
        for (int field : {204, 206}) view->Fields().AddNew()->SetidField(field);
        return view;
    }

    QTemporaryDir Dir;
    QString SavedTemp;
    int SavedModule = 0, SavedFirstDay = 0;
    int FRun = 0;
    // Builds the reports; the tests fill a TfrxReport through it and then hand that to PrintAll.
    TReportsDM DM;
};

// --- Calendar ------------------------------------------------------------------

// Monday 6 January 2025: a meeting, one overlapping it, one before and one
// after the printed hours (7 to 19).
void AddWeekEvents(TTaskView& View, double Monday) {
    // Day counts from Monday and the time becomes a fraction of a day: 9:30 is 9.5 / 24, about
    // 0.396.
    auto at = [&](int Day, int Hour, int Minute) { return Monday + Day + (Hour + Minute / 60.0) / 24; };
    TTask* t = View.Tasks().AddNew();
    t->SetTitle(QStringLiteral("Standup"));
    t->SetStartTime(TDateTime(at(0, 9, 0)));
    t->SetEndTime(TDateTime(at(0, 10, 0)));
    t = View.Tasks().AddNew();
    t->SetTitle(QStringLiteral("Review"));
    // Starts halfway through Standup, so the two have to share the width of their column.
    t->SetStartTime(TDateTime(at(0, 9, 30)));
    t->SetEndTime(TDateTime(at(0, 10, 30)));
    t = View.Tasks().AddNew();
    t->SetTitle(QStringLiteral("Dawnrun"));
    // Ends before the printed hours begin, so it has no place of its own in the grid and must be
    // named all the same.
    t->SetStartTime(TDateTime(at(0, 5, 0)));
    t->SetEndTime(TDateTime(at(0, 5, 30)));
    t = View.Tasks().AddNew();
    t->SetTitle(QStringLiteral("Latecall"));
    // On Tuesday, the one event here that isn't on Monday. The day printout uses it to show that
    // other days stay out.
    t->SetStartTime(TDateTime(at(1, 21, 0)));
    t->SetEndTime(TDateTime(at(1, 22, 0)));
}

TEST_F(PrintPathsTest, dayPrintoutIsReadableAndTheSameOnEveryPath) {
    // The organizer style sizes its fonts in pixels, the standard one in points.
    for (const TReportStyle style : {rsStandart, rsOrganizerA5}) {
        SCOPED_TRACE(int(style));
        auto view = EventView();
        const double monday = D(2025, 1, 6);
        AddWeekEvents(*view, monday);
        TfrxReport report;
        // First and last day are the same, which makes this a printout of Monday alone.
        DM.TasksReport(report, *view, monday, monday, 0, -1, -1, style);
        const TPrintOutputs out = PrintAll(report);
        // Found exactly once: an event outside the printed hours is still listed, and overlapping
        // ones are not printed twice.
        for (const char* title : {"Standup", "Review", "Dawnrun"})
            EXPECT_EQ(CountWords(out.Printer, QLatin1String(title)), 1) << title;
        EXPECT_EQ(CountWords(out.Printer, QStringLiteral("Latecall")), 0);
    }
}

TEST_F(PrintPathsTest, weekGridNamesEveryEventInsideItsDayColumn) {
    auto view = EventView();
    const double monday = D(2025, 1, 6);
    AddWeekEvents(*view, monday);
    TfrxReport report;
    DM.TasksReport(report, *view, monday, monday + 6, 1, -1, -1, rsStandart);
    const TPrintOutputs out = PrintAll(report);
    // The loops below index the first page, and a failure inside PrintAll doesn't end the test.
    ASSERT_FALSE(out.Printer.empty());
    const TfrxReportPage& page = *report.Page(0);
    // Outside the hours and beside an overlapping event: titled all the
    // same, inside the day's column (a word wider than a narrow box goes on
    // on its next line).
    const std::pair<const char*, int> titles[] = {{"Standup", 0}, {"Review", 0}, {"Dawnrun", 0}, {"Latecall", 1}};
    for (const auto& [title, day] : titles) {
        SCOPED_TRACE(title);
        // The seven day columns begin 56 units into the printable width.
        const auto [left, right] = Column(page, day, 7, 56);
        std::vector<TPdfWord> inside;
        for (const TPdfWord& w : out.Printer[0].Words)
            if (w.Box.left() >= left - 0.5 && w.Box.right() <= right + 0.5) inside.push_back(w);
        // Puts the pieces in reading order, with tops up to 2 points apart taken as one line, so
        // that a broken title can be joined again.
        std::sort(inside.begin(), inside.end(), [](const TPdfWord& a, const TPdfWord& b) {
            return std::abs(a.Box.top() - b.Box.top()) > 2 ? a.Box.top() < b.Box.top() : a.Box.left() < b.Box.left();
        });
        // Joined without spaces: a title printed as "Late" and "call" on two lines still reads
        // "Latecall".
        QString text;
        for (const TPdfWord& w : inside) text += w.Text;
        EXPECT_TRUE(text.contains(QLatin1String(title))) << text.toStdString();
    }
    // Nothing of a title outside its column.
    for (const char* part : {"Stan", "Rev", "Dawn", "Late"})
        for (const TPdfWord& w : out.Printer[0].Find(QLatin1String(part))) {
            // The first letters are enough to find a title's opening piece; Latecall belongs to
            // Tuesday, the others to Monday.
            const int day = QLatin1String(part) == QLatin1String("Late") ? 1 : 0;
            EXPECT_LE(w.Box.right(), Column(page, day, 7, 56).second + 0.5) << w.Text.toStdString();
        }
}

TEST_F(PrintPathsTest, monthCellsKeepTheirTitlesAndMarkTheEventsWithoutRoom) {
    auto view = EventView();
    // Eight events on one day; five lines fit a day of a five-row month.
    for (int i = 1; i <= 8; ++i)
        AddEvent(*view, QStringLiteral("Item%1").arg(i), D(2025, 1, 15, 8 + i), D(2025, 1, 15, 8 + i, 30));
    // Much wider than a cell, to show that a long title stays within its day.
    AddEvent(*view, QStringLiteral("Quarterly planning session with the regional managers and guests"),
             D(2025, 1, 21, 9), D(2025, 1, 21, 10));
    TfrxReport report;
    // January 2025 starts on a Wednesday: two days before it and its 31 days make 33, which takes
    // five rows of seven.
    DM.TasksReport(report, *view, D(2025, 1, 1), D(2025, 1, 31), 2, -1, -1, rsStandart);
    const TPrintOutputs out = PrintAll(report);
    ASSERT_EQ(out.Printer.size(), 1u);
    const TPdfPage& pdf = out.Printer[0];
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(pdf.Find(QStringLiteral("Item%1").arg(i)).size(), 1u) << i;
    for (int i = 6; i <= 8; ++i) EXPECT_TRUE(pdf.Find(QStringLiteral("Item%1").arg(i)).empty()) << i;
    // Five of the eight events get a line, and the three left over are counted in a mark.
    EXPECT_EQ(pdf.Find(QStringLiteral("+3")).size(), 1u);
    ASSERT_EQ(pdf.Find(QStringLiteral("Quarterly")).size(), 1u);
    // Every word of the day blocks stays inside its day's column.
    const TfrxReportPage& page = *report.Page(0);
    // The first 150 units under the top margin hold headings that don't follow the day columns.
    // With a margin of 10 mm the blocks would start at (37.8 + 150) * 0.75 = 140.8 points.
    const double blocksTop = (page.TopMargin * ReportUnitsPerMillimetre + 150) * PointsPerReportUnit;
    int checked = 0;
    for (const TPdfWord& w : pdf.Words) {
        if (w.Box.top() < blocksTop) continue;
        const double first = Column(page, 0, 7).first, width = Column(page, 0, 7).second - first;
        // The left edge decides which column a word belongs to. The clamp keeps the number within
        // 0 to 6, so a word outside the grid is measured against the nearest column and fails
        // there.
        const int column = std::clamp(int((w.Box.left() - first) / width), 0, 6);
        const auto [left, right] = Column(page, column, 7);
        EXPECT_LE(w.Box.right(), right + 0.5) << w.Text.toStdString();
        EXPECT_GE(w.Box.left(), left - 0.5) << w.Text.toStdString();
        ++checked;
    }
    // January has 31 days, so a larger count shows that the loop really saw the blocks and more
    // than one word for each day.
    EXPECT_GT(checked, 31);
}

TEST_F(PrintPathsTest, yearCellsKeepEventTitlesInsideTheirDay) {
    Settings::Tasks::YearViewMonths = 12;
    auto view = EventView();
    AddEvent(*view, QStringLiteral("Quarterly planning session with the regional managers"), D(2025, 3, 12, 9),
             D(2025, 3, 12, 10));
    TfrxReport report;
    DM.TasksReport(report, *view, D(2025, 1, 1), D(2025, 12, 31), 3, -1, -1, rsStandart);
    const TPrintOutputs out = PrintAll(report);
    // Reset before the first fatal check, so that a failure below can't leave the setting changed
    // for other tests.
    Settings::Tasks::YearViewMonths.Reset();
    ASSERT_EQ(out.Printer.size(), 1u);
    const TPdfPage& pdf = out.Printer[0];
    // The start of the title shows in its day, cut short with an ellipsis.
    const std::vector<TPdfWord> start = pdf.Find(QStringLiteral("Q"));
    // The capital Q occurs in the event's title alone, so a single hit means that the title was
    // printed once.
    ASSERT_EQ(start.size(), 1u);
    const TPdfWord& title = start.front();
    // One word has to hold both the first letter and the ellipsis character.
    EXPECT_TRUE(title.Text.startsWith(u'Q') && title.Text.endsWith(QChar(0x2026))) << title.Text.toStdString();
    // The day numbers of its row: 12 stands at the left of its own cell, 13
    // at the left of the next one.
    auto dayNumber = [&](const QString& Number) {
        // The same day number is printed for other months as well. The right one is at most 25
        // points above the title or level with it, and the lowest such word wins. The result is
        // null if there is none, and otherwise points into pdf.Words.
        const TPdfWord* best = nullptr;
        for (const TPdfWord& w : pdf.Words)
            if (w.Text == Number && w.Box.top() <= title.Box.top() && w.Box.top() > title.Box.top() - 25 &&
                (!best || w.Box.top() > best->Box.top()))
                best = &w;
        return best;
    };
    const TPdfWord* twelve = dayNumber(QStringLiteral("12"));
    const TPdfWord* thirteen = dayNumber(QStringLiteral("13"));
    ASSERT_TRUE(twelve && thirteen);
    // Two points of play to the left of the day's number.
    EXPECT_GE(title.Box.left(), twelve->Box.left() - 2);
    // Any further words of the title that were printed must end before the next day begins; words
    // that were cut off simply give nothing to check.
    for (const char* part : {"Q", "planning", "session", "regional", "managers"})
        for (const TPdfWord& w : pdf.Find(QLatin1String(part)))
            EXPECT_LE(w.Box.right(), thirteen->Box.left()) << w.Text.toStdString();
}

// --- To-dos, contacts, notes -------------------------------------------------------

TEST_F(PrintPathsTest, toDoListPrintsPercentsOnlyWhereThereAreSome) {
    TToDoView view(*DB, 3);
    for (int field : {305, 306, 307}) view.Fields().AddNew()->SetidField(field);
    // The -1 is a to-do without a value: it must be listed like the others but show no percentage.
    const std::pair<const char*, int> todos[] = {{"Paintfence", 40}, {"Fixroof", -1}, {"Mowlawn", 100}};
    for (const auto& [title, completion] : todos) {
        TToDo* todo = view.ToDos().AddNew();
        todo->SetTitle(QLatin1String(title));
        todo->SetDueDate(vexatest::Day(6, 1));
        todo->SetCompletion(completion);
    }
    TfrxReport report;
    DM.ToDosReport(report, view, rsStandart);
    const TPrintOutputs out = PrintAll(report);
    ASSERT_EQ(out.Printer.size(), 1u);
    for (const auto& [title, completion] : todos) EXPECT_EQ(out.Printer[0].Find(QLatin1String(title)).size(), 1u) << title;
    QStringList percents;
    for (const TPdfWord& w : out.Printer[0].Words)
        if (w.Text.contains(QLatin1Char('%'))) percents << w.Text;
    // Sorted as text, where the percent sign comes before digits and "100%" before "40%". The
    // expected list follows that order.
    percents.sort();
    // The column's caption, then the two to-dos that have a value.
    EXPECT_EQ(percents, QStringList({QStringLiteral("%"), QStringLiteral("100%"), QStringLiteral("40%")}));
    // The due date is printed for each of the three, with or without a percentage.
    EXPECT_EQ(CountWords(out.Printer, QStringLiteral("01.06.2024")), 3);
}

// Adds one contact with values that are awkward to print: a birthday and an address too long for
// its column.
class ContactPrintTest : public PrintPathsTest {
protected:
    void SetUp() override {
        PrintPathsTest::SetUp();
        Contacts = std::make_unique<TContactView>(*DB, false, false);
        // The order here is the order of the table's columns. E-mail is fourth, and the table test
        // looks for it there.
        const std::pair<int, const char*> fields[] = {{1, "First"}, {2, "Last"}, {15, "Birthday"}, {21, "E-mail"}, {3, "Street"}};
        for (const auto& [id, name] : fields) {
            TField* f = Contacts->Fields().AddNew();
            f->SetidField(id);
            f->SetName(QLatin1String(name));
        }
        TContact* c = Contacts->Contacts().AddNew();
        c->SetFieldByID(1, QStringLiteral("Maximilian"));
        c->SetFieldByID(2, QStringLiteral("Mustermann"));
        // Stored as text in the program's own date format, which is what the reports have to bring
        // out again.
        c->SetFieldByID(15, DateToStr(TDateTime::Encode(1960, 1, 3)));
        c->SetFieldByID(21, QStringLiteral("maximilian.mustermann-langname@sehr-lange-beispieldomain.test"));
        c->SetFieldByID(3, QStringLiteral("Hauptstrasse 5"));
        Groups = std::make_unique<TGroupView>(*DB);
    }
    std::unique_ptr<TContactView> Contacts;
    std::unique_ptr<TGroupView> Groups;
};

TEST_F(ContactPrintTest, tableShowsTheBirthdayAsADateAndKeepsTheAddressInItsColumn) {
    // The expected text is only valid with this date format, so a different one stops the test
    // here instead of failing later in a less obvious way.
    ASSERT_EQ(DateToStr(TDateTime::Encode(1960, 1, 3)), QStringLiteral("03.01.1960"));
    TfrxReport report;
    DM.ContactsTableReport(report, *Contacts, Groups.get(), rsStandart);
    const TPrintOutputs out = PrintAll(report);
    ASSERT_EQ(out.Printer.size(), 1u);
    const TPdfPage& pdf = out.Printer[0];
    EXPECT_EQ(pdf.Find(QStringLiteral("03.01.1960")).size(), 1u);
    // The birthday must come out as a date and not as this number.
    EXPECT_TRUE(pdf.Find(QStringLiteral("21918")).empty());
    EXPECT_EQ(pdf.Find(QStringLiteral("Hauptstrasse")).size(), 1u);
    // The address breaks inside its column (the fourth of five) and all of it prints.
    const TfrxReportPage& page = *report.Page(0);
    // Columns count from 0, so 3 is the fourth.
    const auto [left, right] = Column(page, 3, 5);
    QString address;
    for (const TPdfWord& w : pdf.Words)
        if (w.Text.contains(QLatin1String("maximilian")) || w.Text.contains(QLatin1String("beispiel")) ||
            w.Text.contains(QLatin1String("mann")) || w.Text.contains(QLatin1String(".test"))) {
            // The last name also contains "mann" but stands in a column of its own.
            if (w.Text == QLatin1String("Mustermann")) continue;
            EXPECT_GE(w.Box.left(), left - 0.5) << w.Text.toStdString();
            EXPECT_LE(w.Box.right(), right + 0.5) << w.Text.toStdString();
        }
    // Joins whatever stands in the column apart from its caption. The result must be the address
    // exactly, so a lost piece, a repeated piece or text from a neighbouring column would show.
    for (const TPdfWord& w : pdf.Words)
        if (w.Box.left() >= left - 0.5 && w.Box.right() <= right + 0.5 && w.Text != QLatin1String("E-mail")) address += w.Text;
    EXPECT_EQ(address, QStringLiteral("maximilian.mustermann-langname@sehr-lange-beispieldomain.test"));
}

TEST_F(ContactPrintTest, cardShowsTheBirthdayAsADate) {
    TfrxReport report;
    DM.ContactsCardReport(report, *Contacts, *Groups, true, rsStandart);
    const TPrintOutputs out = PrintAll(report);
    ASSERT_EQ(out.Printer.size(), 1u);
    const TPdfPage& pdf = out.Printer[0];
    EXPECT_EQ(pdf.Find(QStringLiteral("03.01.1960")).size(), 1u);
    EXPECT_TRUE(pdf.Find(QStringLiteral("21918")).empty());
    // The colon tells the card's caption from the plain field name.
    for (const char* part : {"Maximilian", "Mustermann", "Hauptstrasse", "Birthday:"})
        EXPECT_FALSE(pdf.Find(QLatin1String(part)).empty()) << part;
    // Every word within the left card's column.
    const TfrxReportPage& page = *report.Page(0);
    // Right edge of the left card: half the printable width less 5 units. With 10 mm margins on
    // 210 mm paper that is (37.8 + 359.1 - 5) * 0.75, about 294 points.
    const double right = (page.LeftMargin * ReportUnitsPerMillimetre +
                          ((page.PaperWidth - page.LeftMargin - page.RightMargin) / 2 * ReportUnitsPerMillimetre - 5)) *
                         PointsPerReportUnit;
    for (const TPdfWord& w : pdf.Words) EXPECT_LE(w.Box.right(), right + 0.5) << w.Text.toStdString();
}

TEST_F(ContactPrintTest, quickPrintOnTheDefaultPrinterIsThePagesEveryPathGives) {
    TfrxReport report;
    DM.QuickPrintReport(report, *Contacts);
    const TPrintOutputs out = PrintAll(report);
    ASSERT_EQ(out.Saved.size(), 1u);
    EXPECT_EQ(out.Saved[0].Find(QStringLiteral("03.01.1960")).size(), 1u);
    // Quick Print: no file given, the default printer's.
    const QString device = Dir.filePath(QStringLiteral("default-printer.pdf"));
    // The printer gets an output file, so what would go to paper can be read back. It replaces the
    // empty list from SetUp.
    ReportPrinters().SetPrinters({TReportPrinter{QStringLiteral("Office"), QStringLiteral("lpd://office"), true, device}});
    // Uses the pages PrintAll has prepared. The file name was cleared there, so the output goes to
    // the default printer's file.
    PrintReportOnPrinter(report);
    const TPdfPages printed = ReadWithPdftotext(device);
    ASSERT_EQ(printed.size(), 1u);
    ASSERT_EQ(printed[0].Words.size(), out.Saved[0].Words.size());
    // Compared without sorting: the words must also come in the same order as in the saved file.
    for (size_t i = 0; i < printed[0].Words.size(); ++i) {
        const TPdfWord& a = printed[0].Words[i];
        const TPdfWord& b = out.Saved[0].Words[i];
        EXPECT_EQ(a.Text, b.Text);
        EXPECT_NEAR(a.Box.top(), b.Box.top(), 1) << a.Text.toStdString();
        EXPECT_NEAR(a.Box.height(), b.Box.height(), 1) << a.Text.toStdString();
        EXPECT_LT(a.Box.height(), 16) << a.Text.toStdString();
    }
}

TEST_F(PrintPathsTest, aLongNoteStartsItsTextUnderItsTitleOnTheFirstPage) {
    for (const bool leafsOnPages : {false, true}) {
        SCOPED_TRACE(leafsOnPages);
        TNoteView view(*DB, false, false);
        TNote* note = view.Notes().AddNew();
        note->SetTitle(QStringLiteral("Journal"));
        QString text;
        // Padded to four digits, so "Entry0001" can't match part of another entry. With 600
        // sentences the text is sure to need more than one page.
        for (int i = 1; i <= 600; ++i) text += QStringLiteral("Entry%1 was written down. ").arg(i, 4, 10, QLatin1Char('0'));
        TNoteTab* tab = note->Tabs().AddNew();
        tab->SetName(QStringLiteral("Diary"));
        tab->SetText(text);
        // A second, short page of the note, whose place shows whether the pages are kept apart.
        note->Tabs().AddNew()->SetText(QStringLiteral("Closingpage"));
        TfrxReport report;
        DM.NotesReport(report, view, true, leafsOnPages, false, false);
        const TPrintOutputs out = PrintAll(report);
        ASSERT_GE(out.Printer.size(), 2u);
        // Title and first entry on the first page: a text too long for one sheet must not be moved
        // as a whole to the next and leave the title alone.
        EXPECT_EQ(out.Printer[0].Find(QStringLiteral("Journal")).size(), 1u);
        EXPECT_EQ(out.Printer[0].Find(QStringLiteral("Entry0001")).size(), 1u);
        // The last entry is there too, so the text was continued to its end and not cut off.
        EXPECT_EQ(CountWords(out.Printer, QStringLiteral("Entry0600")), 1);
        EXPECT_EQ(CountWords(out.Printer, QStringLiteral("Closingpage")), 1);
        // On its own sheet only when each page of the note takes one.
        const TPdfPage& last = out.Printer.back();
        EXPECT_EQ(last.Find(QStringLiteral("Closingpage")).size(), 1u);
        // With leafsOnPages the last sheet holds no entries at all; without it, the closing text
        // shares the sheet with the end of the diary.
        EXPECT_EQ(last.Find(QStringLiteral("Entry")).empty(), leafsOnPages);
    }
}

// --- Pages of their own sizes, the preview ---------------------------------------------

// A report of two design pages, portrait and landscape, of Rows rows each.
struct TTwoSizesReport {
    // Both pages read the same Rows, so each prints the full set. The callback keeps this object's
    // address, so the object must stay where it was made.
    explicit TTwoSizesReport(int Count) {
        Rows.RangeEndCount = Count;
        // RecNo counts from 0, the printed names from 1: four rows give Row1 to Row4.
        Rows.OnGetValue = [this](const QString&, QVariant& Value) { Value = QStringLiteral("Row%1").arg(Rows.RecNo() + 1); };
        Report.AddDataSet(&Rows);
        for (int orientation : {0, 1}) {
            TfrxReportPage* page = Report.AddPage();
            page->Name = Report.UniqueName(QStringLiteral("Page"));
            page->SetDefaults();
            page->SetOrientation(orientation);
            // The font registered in SetUp; the memo takes it over below and sets its own size.
            page->Font.setFamily(ReportFontName);
            TfrxBand* band = page->AddBand(TfrxBandKind::MasterData);
            band->Name = Report.UniqueName(QStringLiteral("MasterData"));
            band->DataSet = QStringLiteral("Rows");
            // The band's height, not the 20 units of its text, decides how many rows fit a page.
            band->Height = 300;
            auto* memo = band->Add<TfrxMemoView>();
            memo->Name = Report.UniqueName(QStringLiteral("Memo"));
            memo->DataSet = QStringLiteral("Rows");
            memo->DataField = QStringLiteral("Text");
            memo->Font = page->Font;
            memo->Font.setPointSizeF(9);
            memo->Width = 300;
            memo->Height = 20;
        }
    }
    // Declared before Report, which keeps a pointer to it, and therefore destroyed after it.
    TfrxUserDataSet Rows{QStringLiteral("Rows")};
    TfrxReport Report;
};

TEST_F(PrintPathsTest, pagesOfAnotherOrientationKeepTheirSizeOnThePrinter) {
    TTwoSizesReport two(4);
    const TPrintOutputs out = PrintAll(two.Report);
    // Four rows of 300 a portrait page holds three; a landscape page two.
    ASSERT_EQ(out.Printer.size(), 4u);
    // Portrait gives 3 + 1 rows and landscape 2 + 2, so each orientation fills two pages, in the
    // order they were added.
    const bool landscape[] = {false, false, true, true};
    for (size_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(out.Printer[p].Size.width() > out.Printer[p].Size.height(), landscape[p]);
        EXPECT_EQ(out.Saved[p].Size.width() > out.Saved[p].Size.height(), landscape[p]);
    }
    // The last row once for each of the two designs.
    EXPECT_EQ(CountWords(out.Printer, QStringLiteral("Row4")), 2);
}

TEST_F(PrintPathsTest, previewDrawsItsPagesQuietlyAndItsPrintButtonPrintsReadablePages) {
    TTwoSizesReport two(4);
    const QString file = Dir.filePath(QStringLiteral("device.pdf"));
    // The print button in the preview writes to this file, which is read back at the end.
    ReportPrinters().SetPrinters({TReportPrinter{QStringLiteral("Office"), QStringLiteral("lpd://office"), true, file}});
    int pages = 0;
    bool printPicture = false;
    TQtWarnings warnings;
    bool ready = false;
    // Must be set up before PreviewReport, which returns only after the window has been closed.
    auto handled = vexauitest::Once<TPreviewForm>([&](TPreviewForm* Shown) {
        // The window prepares its pages in a call of its own that lets
        // events through, and this step may be one of them: the checks run
        // from a timer of their own once the pages are there, never inside
        // the preparing (which could not go on while they waited).
        auto* poll = new QTimer(Shown);
        QElapsedTimer clock;
        clock.start();
        // The timer fires after this step has returned, so its locals poll, Shown and clock are
        // captured by value. The test's own variables may be captured by reference, as they live
        // until PreviewReport is done.
        QObject::connect(poll, &QTimer::timeout, Shown, [&, poll, Shown, clock] {
            TPreviewForm& Form = *Shown;
            // After a minute the waiting is given up. The window is still closed, and ready stays
            // false, which fails the test instead of hanging it.
            const bool timedOut = clock.elapsed() > 60000;
            if (!timedOut) {
                if (Form.Report() == nullptr || Form.Preparing()) return;
                Form.Preview->updatePreview();
                // The preview widget has no pages yet; the next tick tries again.
                if (Form.Preview->pageCount() == 0) return;
            }
            // Stopped before the print button is used, because printing may let events through and
            // would start these checks a second time.
            poll->stop();
            // The window closes whatever the checks find, so that the
            // preview's loop ends.
            struct TClose {
                TPreviewForm& F;
                ~TClose() {
                    if (F.isVisible()) F.close();
                }
            } close{Form};
            if (timedOut) return;
            ready = true;
            pages = Form.Preview->pageCount();
            // The print button shows a printer, not the save picture it had.
            const QImage shown = Form.PrintBtn->icon().pixmap(16).toImage();
            const QImage save = QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(16).toImage();
            printPicture = !shown.isNull() && shown != save;
            // Prints from inside the open preview, and the window closes when this callback ends.
            Form.PrintBtnClick();
        });
        poll->start(10);
    });
    PreviewReport(two.Report);
    EXPECT_TRUE(*handled);
    // Tells a finished check from one that ran out of time.
    EXPECT_TRUE(ready);
    EXPECT_EQ(pages, 4);
    EXPECT_TRUE(printPicture);
    for (const QString& w : warnings.Messages()) ADD_FAILURE() << "Qt warned: " << w.toStdString();
    const TPdfPages printed = ReadWithPdftotext(file);
    ASSERT_EQ(printed.size(), 4u);
    for (const TPdfPage& page : printed) {
        // An empty page would pass the size checks below without a single word being measured.
        ASSERT_FALSE(page.Words.empty());
        for (const TPdfWord& w : page.Words) {
            EXPECT_GT(w.Box.height(), 6);
            EXPECT_LT(w.Box.height(), 16);
        }
    }
}

} // namespace
