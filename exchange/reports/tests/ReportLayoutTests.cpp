/*
 * Checks report layout with worked numbers: placement tags, column widths, page setup, colours,
 * image files, band order and markup. Several tests run a table of cases through one function. The
 * page setup tests write the global Settings::PageSetup keys, let ApplyPageSetup turn them into a
 * page in millimetres, and depend on the keys being reset between cases. The dialog is tested in
 * two halves: ExecutePageSetup with a hook that answers in the dialog's place, and TPageSetupDlg
 * working directly on a printer.
 */
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/UserDataSet.h"

#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsOther.h"
#include "ui/shell/ShellState.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <numeric>

namespace {

// The smallest concrete component: it adds no behaviour of its own, so the tests see only what the
// tags do to the four placement fields.
class TPlainObject : public TfrxComponent {
public:
    TfrxComponentKind Kind() const override { return TfrxComponentKind::Memo; }
};

// A percentage is taken of the printable size and the plain number is then added: L=25%-10 gives
// 175 - 10 = 165. R and B place the far edge, so R=100% gives 700 - 30 = 670. Tags run from left
// to right: a minus value ends the run but keeps what was set before it, while an unknown or
// lower-case key is only skipped.
TEST(ReportPlacementTags, placeObjectsByPercentOfThePrintableAreaAndStopAtAMinusValue) {
    struct TCase {
        const char* Tag;
        double Left, Top, Width, Height;
    };
    // Printable area 700 x 1000; the object starts at 10, 20, 30 x 40.
    const TCase cases[] = {
        {"", 10, 20, 30, 40},
        {"W=100%", 10, 20, 700, 40},
        {"W=100%+56", 10, 20, 756, 40},
        {"T=1%;H=98%", 10, 10, 30, 980},
        {"R=100%;H=100%", 670, 20, 30, 1000},
        {"L=25%-10;W=50%", 165, 20, 350, 40},
        {"B=100%", 10, 960, 30, 40},
        {"L=34", 34, 20, 30, 40},
        {"W=-5;L=100", 10, 20, 30, 40},
        {"L=5;W=-5;H=100", 5, 20, 30, 40},
        {"l=50", 10, 20, 30, 40},
        {"X=50;L=7", 7, 20, 30, 40},
    };
    for (const TCase& c : cases) {
        // Tags overwrite the placement, so each case needs a fresh object with the same start
        // values.
        TPlainObject object;
        object.Left = 10, object.Top = 20, object.Width = 30, object.Height = 40;
        object.TagStr = QString::fromLatin1(c.Tag);
        ApplyPlacementTags(object, 700, 1000);
        EXPECT_DOUBLE_EQ(object.Left, c.Left) << c.Tag;
        EXPECT_DOUBLE_EQ(object.Top, c.Top) << c.Tag;
        EXPECT_DOUBLE_EQ(object.Width, c.Width) << c.Tag;
        EXPECT_DOUBLE_EQ(object.Height, c.Height) << c.Tag;
    }
}

TEST(ReportColumnTags, offsetsAndStretchingColumnsShareWhatTheFixedOnesLeave) {
    // The plain offset is the first argument and the percentage the second, but the text puts the
    // percentage first. Zero parts are left out, and two zeros give an empty string.
    EXPECT_EQ(TagOffset(0, 0), QString());
    EXPECT_EQ(TagOffset(-10, 25), QStringLiteral("25%-10"));
    EXPECT_EQ(TagOffset(34, 0), QStringLiteral("34"));
    EXPECT_EQ(TagOffset(5, 50), QStringLiteral("50%+5"));

    // Fixed columns of 100 and 200, then two stretching ones, then a fixed one.
    int left = 0, percent = 0;
    // Each stretching column gets 100% / 2 of the width less 300 / 2 of the fixed total, hence
    // W=50%-150.
    const int fixedTotal = 300, stretch = 2;
    // left and percent carry the start of the next column from call to call, so the calls must
    // follow the column order. After the two fixed columns they are 300 and 0, after the first
    // stretching one 150 and 50, after the second 0 and 100.
    EXPECT_EQ(NextColumnTag(left, percent, 100, fixedTotal, stretch), QString());
    EXPECT_EQ(NextColumnTag(left, percent, 200, fixedTotal, stretch), QStringLiteral("L=100;"));
    EXPECT_EQ(NextColumnTag(left, percent, 0, fixedTotal, stretch), QStringLiteral("L=300;W=50%-150"));
    EXPECT_EQ(NextColumnTag(left, percent, 0, fixedTotal, stretch), QStringLiteral("L=50%+150;W=50%-150"));
    EXPECT_EQ(NextColumnTag(left, percent, 40, fixedTotal, stretch), QStringLiteral("L=100%;"));
    EXPECT_EQ(left, 40);
    EXPECT_EQ(percent, 100);

    // Fixed columns only: nothing in per cent.
    left = percent = 0;
    for (int w : {16, 156, 36}) EXPECT_FALSE(NextColumnTag(left, percent, w, 208, 0).contains(QLatin1Char('%')));
}

TEST(ReportColumnFit, scalesHalvesToEvenAndNeverExceedsTheRoom) {
    // Receives the sum of the fitted fixed widths; a width of 0 marks a stretching column and adds
    // nothing to it.
    int fixed = 0;
    // Room enough: unchanged.
    EXPECT_EQ(FitColumnWidths({16, 0, 156}, 718, fixed), (std::vector<int>{16, 0, 156}));
    EXPECT_EQ(fixed, 172);
    // Factor 0.5: 5 -> 2.5 -> 2 and 7 -> 3.5 -> 4 (halves to even).
    EXPECT_EQ(FitColumnWidths({5, 7, 8}, 10, fixed), (std::vector<int>{2, 4, 4}));
    EXPECT_EQ(fixed, 10);
    // Each column rounds up: 3 x 1.5 = 4.5 -> 6 > room 4; the last column gives way.
    const std::vector<int> fitted = FitColumnWidths({3, 3, 3}, 4.5, fixed);
    // Rounding gives 2 + 2 + 2 = 6, so the last column loses the 2 that do not fit and ends at 0.
    EXPECT_LE(std::accumulate(fitted.begin(), fitted.end(), 0), 4);
    EXPECT_EQ(fitted[0], 2);
    EXPECT_EQ(fitted[2], 0);
    // A stretching column keeps a tenth of the width.
    const std::vector<int> withStretch = FitColumnWidths({400, 0, 400}, 500, fixed);
    EXPECT_LE(withStretch[0] + withStretch[2], 450);
    EXPECT_EQ(withStretch[1], 0);
}

// The page setup keys are global, so a value left by one test would change the next. The tests
// also call TearDown themselves, to start each case from the defaults.
class PageSetupTest : public ::testing::Test {
protected:
    void TearDown() override {
        using namespace Settings::PageSetup;
        for (TIntSetting* s : {&LeftMargin, &TopMargin, &RightMargin, &BottomMargin, &PaperSize, &PaperHeight,
                               &PaperWidth, &PageOrientation})
            s->Reset();
    }
};

// Only rsStandart takes its margins from the settings; the other styles bring their own. Paper
// size and orientation come from the settings for every style listed here.
TEST_F(PageSetupTest, stylesSetTheirMarginsAndKeepPaperAndOrientation) {
    struct TCase {
        TReportStyle Style;
        double Left, Top, Right, Bottom;
    };
    const TCase cases[] = {{rsStandart, 10, 10, 10, 10},
                           {rsOrganizerA5, 15, 0, 62, 87},
                           {rsOrganizerClassic, 15, 0, 70, 81},
                           {rsStandartLandscape, 10, 10, 10, 10}};
    // Margins are stored in hundredths of a millimetre, so 2000 becomes 20 on the page.
    Settings::PageSetup::LeftMargin = 2000;
    Settings::PageSetup::PageOrientation = 1;
    for (const TCase& c : cases) {
        TfrxReportPage page;
        ApplyPageSetup(page, c.Style);
        EXPECT_DOUBLE_EQ(page.LeftMargin, c.Style == rsStandart ? 20 : c.Left) << c.Style;
        EXPECT_DOUBLE_EQ(page.TopMargin, c.Top) << c.Style;
        EXPECT_DOUBLE_EQ(page.RightMargin, c.Right) << c.Style;
        EXPECT_DOUBLE_EQ(page.BottomMargin, c.Bottom) << c.Style;
        EXPECT_EQ(page.PaperSize, 9);
        // Orientation 1 swaps the sides of the default 210 x 297 sheet.
        EXPECT_DOUBLE_EQ(page.PaperWidth, 297);
        EXPECT_DOUBLE_EQ(page.PaperHeight, 210);
    }
}

// A bad value is replaced by its default without touching good ones: a left margin of -500 becomes
// 10 mm while the top margin of 1500 still gives 15. Margins that are too wide together both count
// as bad: 150 + 80 mm exceeds the 210 mm sheet, so the left one returns to 10. In portrait the
// PaperHeight key supplies the page's width and PaperWidth its height, which is why PaperHeight =
// 15000 with PaperWidth = 0 gives 150 x 297.
TEST_F(PageSetupTest, impossibleValuesFallBackKeyByKey) {
    using namespace Settings::PageSetup;
    struct TCase {
        const char* Name;
        std::function<void()> Set;
        double Width, Height, Left, Top;
    };
    const TCase cases[] = {
        {"defaults", [] {}, 210, 297, 10, 10},
        {"negative margin", [] { LeftMargin = -500; TopMargin = 1500; }, 210, 297, 10, 15},
        {"margins wider than the paper", [] { LeftMargin = 15000; RightMargin = 8000; }, 210, 297, 10, 10},
        {"unknown paper size", [] { PaperSize = 999; }, 210, 297, 10, 10},
        {"custom size", [] { PaperSize = 256; PaperWidth = 10000; PaperHeight = 10000; }, 100, 100, 10, 10},
        {"custom size without width", [] { PaperSize = 256; PaperWidth = 0; PaperHeight = 15000; }, 150, 297, 10, 10},
    };
    for (const TCase& c : cases) {
        // Clears the keys set by the previous case, since a case sets only those it is about.
        TearDown();
        c.Set();
        TfrxReportPage page;
        ApplyPageSetup(page, rsStandart);
        EXPECT_DOUBLE_EQ(page.PaperWidth, c.Width) << c.Name;
        EXPECT_DOUBLE_EQ(page.PaperHeight, c.Height) << c.Name;
        EXPECT_DOUBLE_EQ(page.LeftMargin, c.Left) << c.Name;
        EXPECT_DOUBLE_EQ(page.TopMargin, c.Top) << c.Name;
        // Whatever was stored, there must be room left to print in.
        EXPECT_GT(page.PrintableWidth(), 0) << c.Name;
    }
}

TEST(PageSetupUnits, aMarginSurvivesTheInchRoundTrip) {
    // 1000 is 10 mm, or 393.7 thousandths of an inch, rounded to 394. The way back gives 1000.76
    // and must yield 1000, or a margin would grow each time it is converted.
    EXPECT_EQ(PageSetupToInches(1000), 394);
    EXPECT_EQ(PageSetupFromInches(394), 1000);
    EXPECT_EQ(ReportPaperSizeOf(210, 297), 9);
    // 0 means that no known paper size matches.
    EXPECT_EQ(ReportPaperSizeOf(100, 100), 0);
}

TEST(ReportColours, printBackgroundsGoHalfwayToWhite) {
    // CurrentModule is global and decides which rule the colour functions follow, so it is put
    // back at the end.
    const int saved = CurrentModule.load();
    CurrentModule = 0;
    // Each colour channel moves halfway to 255 and drops the fraction: 0 gives 127, or 0x7F, and
    // 255 stays 255.
    EXPECT_EQ(EventBackgroundColor(0x000000), 0x7F7F7F);
    EXPECT_EQ(EventBackgroundColor(0xFFFFFF), 0xFFFFFF);
    EXPECT_EQ(ToDoBackgroundColor(0x0000FF), 0x7F7FFF);
    // The calendar prints without background colours unless asked.
    CurrentModule = 1;
    // With the setting off, even black must come out as white.
    Settings::Tasks::PrintBgColor = false;
    EXPECT_EQ(EventBackgroundColor(0x000000), 0xFFFFFF);
    Settings::Tasks::PrintBgColor = true;
    EXPECT_EQ(EventBackgroundColor(0x000000), 0x7F7F7F);
    Settings::Tasks::PrintBgColor.Reset();
    CurrentModule = saved;
}

TEST(ReportImages, aMissingIndexGivesNoFileAndIconFilesAreNamedByKindAndIndex) {
    QTemporaryDir dir;
    const QString saved = TempDir;
    // Sends the image files to a directory that Qt deletes with dir, and lets the test see exactly
    // which files were written.
    TempDir = dir.path();
    EXPECT_EQ(ReportImageFile(2, -1, 0xFF), QString());
    // A negative index must not leave even an empty file behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    const QString file = ReportImageFile(2, 5, 0x00FF00);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("img025.bmp"));
    const QImage image(file);
    ASSERT_FALSE(image.isNull());
    // rgb() carries alpha in its top byte, so that byte is masked off before the comparison.
    EXPECT_EQ(image.pixelColor(0, 0).rgb() & 0xFFFFFF, 0x00FF00u);
    TempDir = saved;
}

// A data band without a dataset prints once with its details; a data
// footer follows the last record of its band once, also after no record.
TEST(ReportDataFooter, followsTheRecordsOfItsBandOnceAndAOneRowMasterRunsItsDetails) {
    for (const int count : {3, 0}) {
        // The report is given the address of rows, so rows is declared first and outlives it.
        TfrxUserDataSet rows(QStringLiteral("Rows"));
        // This sets the number of records; 0 makes the set empty.
        rows.RangeEndCount = count;
        // RecNo counts from 0, so the first record reads "Row 1". The field name is ignored: any
        // field gives the same text.
        rows.OnGetValue = [&rows](const QString&, QVariant& Value) { Value = QStringLiteral("Row %1").arg(rows.RecNo() + 1); };
        TfrxReport report;
        report.AddDataSet(&rows);
        TfrxReportPage* page = report.AddPage();
        page->SetDefaults();
        // Builds a band holding one memo that fills its height, so each printed band yields one
        // text item to check. The band is returned so that the caller can link it to a dataset or
        // master.
        auto band = [&](TfrxBandKind Kind, const QString& Text, double Top) {
            TfrxBand* b = page->AddBand(Kind);
            b->Name = report.UniqueName(QStringLiteral("Band"));
            b->Top = Top;
            b->Height = 20;
            auto* memo = b->Add<TfrxMemoView>();
            memo->Name = report.UniqueName(QStringLiteral("Memo"));
            memo->Text = Text;
            memo->Width = 200;
            memo->Height = 20;
            return b;
        };
        TfrxBand* master = band(TfrxBandKind::MasterData, QStringLiteral("Master"), 0);
        TfrxBand* detail = band(TfrxBandKind::DetailData, QStringLiteral("[Rows.\"Text\"]"), 30);
        // The name ties the band to the dataset registered above; the master gets none and
        // therefore prints once.
        detail->DataSet = QStringLiteral("Rows");
        detail->Master = master;
        // Placed above the records in the design: the footer still prints after them.
        band(TfrxBandKind::Footer, QStringLiteral("Total"), 10)->Master = detail;
        ASSERT_TRUE(report.PrepareReport());
        QStringList texts;
        // Starts below 0 so that an item at the very top of the page passes. The tops must then
        // strictly increase, which checks the position on paper as well as the order in the list.
        double lastTop = -1;
        for (const TPreparedItem& item : report.PreparedPages().Page(0).Items)
            if (item.Kind == TPreparedItem::pkText) {
                texts << item.Text.trimmed();
                EXPECT_GT(item.Rect.top(), lastTop) << item.Text.toStdString();
                lastTop = item.Rect.top();
            }
        // For 3 records this is Master, Row 1, Row 2, Row 3, Total; for none it is Master, Total.
        QStringList want{QStringLiteral("Master")};
        for (int i = 1; i <= count; ++i) want << QStringLiteral("Row %1").arg(i);
        want << QStringLiteral("Total");
        EXPECT_EQ(texts, want) << count;
    }
}

TEST(ReportMarkup, linksPrintAsTextAndTabsAsBlanks) {
    // The link tag goes but its text stays, while the bold tag is kept for the memo.
    const QString reduced = ReduceMarkup(QStringLiteral("<b>Call</b>\t<a href=\"https://x.test\">site</a>"));
    EXPECT_FALSE(reduced.contains(QStringLiteral("href")));
    EXPECT_TRUE(reduced.contains(QStringLiteral("site")));
    EXPECT_TRUE(reduced.contains(QStringLiteral("<b>")));
    EXPECT_FALSE(reduced.contains(QLatin1Char('\t')));
}

} // namespace

#include <QPrinter>

namespace {

// The user's choice in the page setup dialog, made by the tests' hook.
QPageLayout PageSetupChoice;
// The hook receives only the printer, so a test passes its answer through these two variables and
// must set both before each call.
bool PageSetupConfirm = false;
// Returning false stands for Cancel and leaves the printer's layout as it was.
bool AnswerPageSetup(QPrinter& Printer) {
    if (PageSetupConfirm) Printer.setPageLayout(PageSetupChoice);
    return PageSetupConfirm;
}

// Sizes and margins are stored in hundredths of a millimetre, so a 12 mm margin becomes 1200. A
// size without a known code is stored as 256 with its measurements. Landscape changes only the
// orientation key: A4 keeps 29700 and 21000 either way. The cancelled case offers A5 and a 30 mm
// margin, and none of it may reach the keys.
TEST_F(PageSetupTest, theDialogStoresWhatWasChosenAndCancellingNothing) {
    SetPageSetupDialogHook(&AnswerPageSetup);
    using namespace Settings::PageSetup;
    struct TCase {
        const char* Name;
        QPageLayout Choice;
        bool Confirm;
        int PaperSize, PaperWidth, PaperHeight, Orientation, Left;
    };
    const TCase cases[] = {
        {"cancelled", QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait, QMarginsF(30, 5, 5, 5), QPageLayout::Millimeter), false,
         9, 29700, 21000, 0, 1000},
        {"a size the engine does not know",
         QPageLayout(QPageSize(QSizeF(100, 100), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                     QPageLayout::Portrait, QMarginsF(12, 10, 10, 10), QPageLayout::Millimeter),
         true, 256, 10000, 10000, 0, 1200},
        {"landscape A4", QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter),
         true, 9, 29700, 21000, 1, 1000},
    };
    for (const TCase& c : cases) {
        TearDown();
        PageSetupChoice = c.Choice;
        PageSetupConfirm = c.Confirm;
        EXPECT_EQ(ExecutePageSetup(nullptr, nullptr), c.Confirm) << c.Name;
        EXPECT_EQ(PaperSize.Get(), c.PaperSize) << c.Name;
        EXPECT_EQ(PaperWidth.Get(), c.PaperWidth) << c.Name;
        EXPECT_EQ(PaperHeight.Get(), c.PaperHeight) << c.Name;
        EXPECT_EQ(PageOrientation.Get(), c.Orientation) << c.Name;
        EXPECT_EQ(LeftMargin.Get(), c.Left) << c.Name;
    }
    // A custom size reaches the next page.
    TearDown();
    // Index 1 is the 100 x 100 mm case, so the order of the table matters here.
    PageSetupChoice = cases[1].Choice;
    PageSetupConfirm = true;
    ExecutePageSetup(nullptr, nullptr);
    TfrxReportPage page;
    ApplyPageSetup(page, rsStandart);
    EXPECT_DOUBLE_EQ(page.PaperWidth, 100);
    EXPECT_DOUBLE_EQ(page.PaperHeight, 100);
    // The hook is global; it is removed so that later tests do not get this answer.
    SetPageSetupDialogHook(nullptr);
}

} // namespace

#include "exchange/reports/PageSetupDlg.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QRadioButton>

namespace {

TEST(PageSetupDialog, editsPaperOrientationAndMarginsOfThePrintersLayout) {
    // PDF output lets the test run without a physical printer.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
    struct TCase {
        const char* Name;
        int Paper; // index in the list; -1 the custom size
        double Width, Height;
        bool Landscape;
        double Left;
        // A page size in Qt does not depend on orientation, so A5 landscape is still expected as
        // 148 x 210.
        QSizeF Expected;
    };
    const TCase cases[] = {
        {"A5 landscape", 2, 0, 0, true, 15, QSizeF(148, 210)},
        {"custom", -1, 100, 120, false, 5, QSizeF(100, 120)},
    };
    for (const TCase& c : cases) {
        TPageSetupDlg dialog(printer);
        // The dialog must open with the printer's current paper, which is A4 at the start of each
        // case.
        EXPECT_EQ(dialog.PaperCB->currentText(), QPageSize::name(QPageSize::A4)) << c.Name;
        // The custom size is the last entry in the list, and only that entry enables the size
        // fields.
        dialog.PaperCB->setCurrentIndex(c.Paper < 0 ? dialog.PaperCB->count() - 1 : c.Paper);
        EXPECT_EQ(dialog.WidthSE->isEnabled(), c.Paper < 0) << c.Name;
        if (c.Paper < 0) {
            dialog.WidthSE->setValue(c.Width);
            dialog.HeightSE->setValue(c.Height);
        }
        (c.Landscape ? dialog.LandscapeRB : dialog.PortraitRB)->setChecked(true);
        dialog.MarginSE[0]->setValue(c.Left);
        // Writes the edited values to the printer without showing the dialog.
        dialog.accept();
        const QPageLayout chosen = printer.pageLayout();
        // Qt keeps page sizes in whole points of about 0.35 mm, so the millimetres do not come
        // back exactly.
        EXPECT_NEAR(chosen.pageSize().size(QPageSize::Millimeter).width(), c.Expected.width(), 0.5) << c.Name;
        EXPECT_NEAR(chosen.pageSize().size(QPageSize::Millimeter).height(), c.Expected.height(), 0.5) << c.Name;
        EXPECT_EQ(chosen.orientation() == QPageLayout::Landscape, c.Landscape) << c.Name;
        EXPECT_NEAR(chosen.margins(QPageLayout::Millimeter).left(), c.Left, 0.1) << c.Name;
        // Puts A4 portrait back, because the next dialog reads its start values from this same
        // printer.
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                          QPageLayout::Millimeter));
    }
}

} // namespace
