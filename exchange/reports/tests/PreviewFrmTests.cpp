/*
 * Drives the report preview window: paging, zoom, cancelling, full screen, its remembered size and
 * printing. TRowsReport supplies a report whose page count follows from its row count, and
 * ShowReport prepares it and fills the window. Preparing handles events as it goes, which is why a
 * test can press Cancel while ShowReport is still running. The tests mostly call the window's
 * click handlers directly and then read its widgets. Printers, texts, the screen list and the
 * layout setting are shared state that the fixture sets or restores.
 */
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportPrinters.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/UserDataSet.h"
#include "exchange/reports/tests/ReportFonts.h"
#include "exchange/reports/ui/PreviewFrm.h"

#include "core/platform/VexaError.h"
#include "core/settings/SettingsLayout.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "testing/PdfProbe.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using vexatest::TPdfProbe;

// A report of Count rows of 100 units each: ten rows to an A4 page.
struct TRowsReport {
    explicit TRowsReport(int Count) {
        Rows.RangeEndCount = Count;
        // RecNo counts from 0, so the 25th record reads "Row 25". The handler keeps this and the
        // report keeps the address of Rows, so the object must stay where it was built; a copy
        // would still refer to the original.
        Rows.OnGetValue = [this](const QString&, QVariant& Value) { Value = QStringLiteral("Row %1").arg(Rows.RecNo() + 1); };
        Report.AddDataSet(&Rows);
        TfrxReportPage* page = Report.AddPage();
        page->Name = QStringLiteral("Page1");
        page->SetDefaults();
        page->Font.setFamily(ReportFontName);
        TfrxBand* band = page->AddBand(TfrxBandKind::MasterData);
        band->Name = QStringLiteral("MasterData1");
        // The band and the memo find their data by name, so this must equal the name given to Rows
        // below.
        band->DataSet = QStringLiteral("Rows");
        band->Height = 100;
        auto* memo = band->Add<TfrxMemoView>();
        memo->Name = QStringLiteral("Memo1");
        memo->DataSet = QStringLiteral("Rows");
        memo->DataField = QStringLiteral("Text");
        memo->Width = 300;
        memo->Height = 20;
    }
    // Declared before Report and so destroyed after it, which keeps the report's pointer to the
    // data valid throughout.
    TfrxUserDataSet Rows{QStringLiteral("Rows")};
    TfrxReport Report;
};

class PreviewFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(RegisterReportTestFont().isEmpty());
        // Text 3511 holds two entries split at "|", the last two of the zoom box. 3512 is the
        // pattern of the status bar message.
        SetLangTexts({{11, QStringLiteral("Cancel")},
                      {41, QStringLiteral("Close")},
                      {3511, QStringLiteral("Page width|Whole page")},
                      {3512, QStringLiteral("Page %d of %d")},
                      {3513, QStringLiteral("No printer is installed.")}});
        Settings::Layout::PreviewMaximized = false;
    }
    // Drops the printer list and the screen list that single tests replace, so the next test sees
    // the real ones.
    void TearDown() override {
        Settings::Layout::PreviewMaximized.Reset();
        ReportPrinters().ResetPrinters();
        SetScreenListProvider({});
    }
    QTemporaryDir Dir;
};

// Comma and point both work as decimal sign, and characters that belong to no number are dropped:
// "x2y00" leaves 200, which is factor 2.0. Without a digit there is no zoom at all, which differs
// from a zoom of 0.
TEST(PreviewZoomText, isCleanedToAFactor) {
    struct {
        const char* Text;
        std::optional<double> Zoom;
    } cases[] = {
        {"120,5", 1.205}, {"120.5", 1.205}, {"150%", 1.5}, {" 75 % ", 0.75}, {"x2y00", 2.0}, {"abc", std::nullopt},
        {"", std::nullopt}, {"%", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<double> zoom = ZoomFromText(QString::fromLatin1(c.Text));
        // Has to stop the test on a mismatch, because the next line reads both values once a zoom
        // is present.
        ASSERT_EQ(zoom.has_value(), c.Zoom.has_value()) << c.Text;
        if (zoom) EXPECT_NEAR(*zoom, *c.Zoom, 1e-9) << c.Text;
    }
}

TEST_F(PreviewFormTest, aThreePageReportShowsItsPagesAndMovesBetweenThem) {
    // Ten rows fit a page, so 25 rows give pages of 10, 10 and 5.
    TRowsReport rows(25);
    TPreviewForm form;
    form.show();
    form.ShowReport(rows.Report);
    EXPECT_EQ(form.Preview->pageCount(), 3);
    EXPECT_EQ(form.StatusBar->currentMessage(), QStringLiteral("Page 1 of 3"));
    EXPECT_EQ(form.PageEd->text(), QStringLiteral("1"));
    EXPECT_TRUE(form.PrintBtn->isEnabled());
    EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("Close"));
    form.NextBtnClick();
    EXPECT_EQ(form.Preview->currentPage(), 2);
    EXPECT_EQ(form.PageEd->text(), QStringLiteral("2"));
    form.LastBtnClick();
    EXPECT_EQ(form.StatusBar->currentMessage(), QStringLiteral("Page 3 of 3"));
    form.NextBtnClick();
    EXPECT_EQ(form.Preview->currentPage(), 3) << "no page after the last";
    form.FirstBtnClick();
    // Already on the first page, so going back must stay there instead of reaching page 0.
    form.PriorBtnClick();
    EXPECT_EQ(form.Preview->currentPage(), 1);
    // Only digits go into the page box; a box without a number stays put.
    form.PageEd->clear();
    // Of "a2-b" just the 2 gets into the box, which was cleared first so that the old number does
    // not mix in.
    QTest::keyClicks(form.PageEd, QStringLiteral("a2-b"));
    EXPECT_EQ(form.PageEd->text(), QStringLiteral("2"));
    form.PageEdClick();
    EXPECT_EQ(form.Preview->currentPage(), 2);
    form.PageEd->clear();
    form.PageEdClick();
    EXPECT_EQ(form.Preview->currentPage(), 2);
    // The page's text is drawn in the preview: more dark pixels than on
    // the same page without rows (the page's shadow is dark too).
    auto darkPixels = [](TPreviewForm& Form) {
        // Both windows get the same size and fit mode so that their pixel counts can be compared.
        // The events are handled before the grab so that the new layout is in the picture.
        Form.resize(700, 900);
        Form.Preview->fitInView();
        QCoreApplication::processEvents();
        const QImage shot = Form.Preview->grab().toImage();
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 80;
        return dark;
    };
    form.FirstBtnClick();
    TRowsReport none(0);
    TPreviewForm empty;
    empty.show();
    empty.ShowReport(none.Report);
    // A report without rows still has one page, which makes it usable as the blank counterpart.
    ASSERT_EQ(empty.Preview->pageCount(), 1);
    // The margin of 100 pixels keeps small drawing differences from passing as text.
    EXPECT_GT(darkPixels(form), darkPixels(empty) + 100);
}

TEST_F(PreviewFormTest, printingWaitsForThePagesAndCancelStopsPreparingInsteadOfClosing) {
    // 2000 rows would fill 200 pages, so fewer than 200 prepared pages below prove that cancelling
    // stopped the work early.
    TRowsReport rows(2000);
    TPreviewForm form;
    form.show();
    bool checked = false;
    // Fires as soon as events are handled, which happens inside ShowReport, while pages are still
    // being made. The checked flag proves that it ran before ShowReport returned; otherwise the
    // expectations in here could be skipped unnoticed.
    QTimer::singleShot(0, &form, [&] {
        checked = true;
        EXPECT_TRUE(form.Preparing());
        EXPECT_FALSE(form.PrintBtn->isEnabled());
        EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("Cancel"));
        form.CancelBtnClick();
    });
    form.ShowReport(rows.Report);
    ASSERT_TRUE(checked);
    EXPECT_TRUE(rows.Report.Terminated());
    EXPECT_LT(rows.Report.PreparedPages().Count(), 200);
    EXPECT_TRUE(form.isVisible()) << "cancelling the preparing does not close the window";
    EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("Close"));
    // The same button now closes the window, because nothing is being prepared any more.
    form.CancelBtnClick();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(PreviewFormTest, zoomBoxButtonsAndCtrlWheelChangeTheZoom) {
    TRowsReport rows(3);
    TPreviewForm form;
    form.show();
    form.ShowReport(rows.Report);
    // Six percentages come first, then "Page width" at index 6 and the whole page at index 7, the
    // positions selected further down.
    ASSERT_EQ(form.ZoomCB->count(), 8);
    EXPECT_EQ(form.ZoomCB->itemText(6), QStringLiteral("Page width"));
    // Starts from a known factor, as the buttons step from the current zoom: 1 goes up to 1.25,
    // then twice down through 1 to 0.75.
    form.Preview->setZoomFactor(1);
    form.ZoomInBtnClick();
    EXPECT_NEAR(form.Preview->zoomFactor(), 1.25, 1e-9);
    EXPECT_EQ(form.ZoomCB->currentText(), QStringLiteral("125%"));
    form.ZoomOutBtnClick();
    form.ZoomOutBtnClick();
    EXPECT_NEAR(form.Preview->zoomFactor(), 0.75, 1e-9);
    form.ZoomCB->setEditText(QStringLiteral("120,5"));
    form.ZoomCBChange();
    EXPECT_NEAR(form.Preview->zoomFactor(), 1.205, 1e-9);
    // The box shows whole percents, so 120.5 appears as 121%, while the factor itself stays at
    // 1.205.
    EXPECT_EQ(form.ZoomCB->currentText(), QStringLiteral("121%"));
    form.ZoomCB->setEditText(QStringLiteral("abc"));
    form.ZoomCBChange();
    EXPECT_NEAR(form.Preview->zoomFactor(), 1.205, 1e-9) << "letters leave the zoom";
    form.ZoomCB->setCurrentIndex(6);
    form.ZoomCBChange();
    EXPECT_EQ(form.Preview->zoomMode(), QPrintPreviewWidget::FitToWidth);
    form.ZoomCB->setCurrentIndex(7);
    form.ZoomCBChange();
    EXPECT_EQ(form.Preview->zoomMode(), QPrintPreviewWidget::FitInView);
    form.Preview->setZoomFactor(1);
    // The wheel event goes to the viewport of the view inside the preview widget, since that is
    // the widget under the mouse in real use.
    auto* view = form.Preview->findChild<QGraphicsView*>();
    ASSERT_NE(view, nullptr);
    QWidget* viewport = view->viewport();
    // An angle of 120 is one notch of a usual mouse wheel. With Ctrl held it must zoom one step,
    // from 1 to 1.25, like the button.
    QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_NEAR(form.Preview->zoomFactor(), 1.25, 1e-9);
}

TEST_F(PreviewFormTest, fullScreenHidesTheBarsAndEscapeClosesAfterPreparing) {
    TRowsReport rows(3);
    TPreviewForm form;
    form.show();
    form.ShowReport(rows.Report);
    // The key enters full screen and the direct call below leaves it, so both ways in are covered.
    QTest::keyClick(&form, Qt::Key_F11);
    EXPECT_TRUE(form.FullScreen());
    EXPECT_FALSE(form.ToolBar->isVisible());
    EXPECT_FALSE(form.StatusBar->isVisible());
    form.ToggleFullScreen();
    EXPECT_FALSE(form.FullScreen());
    EXPECT_TRUE(form.ToolBar->isVisible());
    EXPECT_TRUE(form.StatusBar->isVisible());
    form.ThumbBtn->setChecked(true);
    EXPECT_TRUE(form.Thumbnails->isVisible());
    // Three rows fit on a single page, so there is one thumbnail.
    EXPECT_EQ(form.Thumbnails->pageCount(), 1);
    // Nothing is being prepared now, so Escape closes the window, with mrCancel as its result.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.ModalResult(), mrCancel);
}

TEST_F(PreviewFormTest, aSizeBeyondTheScreenIsNotRemembered) {
    // Pretends there is one screen of 1000 by 800, so the outcome does not depend on the machine
    // running the test.
    SetScreenListProvider([] { return QList<QRect>{QRect(0, 0, 1000, 800)}; });
    TPreviewForm form;
    form.show();
    form.resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("Preview")).size(), QSize(700, 500));
    // 1300 is wider than the 1000 of the screen, so the stored size must stay at 700 by 500
    // although the height would fit.
    form.resize(1300, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(Settings::Layout::WindowBounds(QStringLiteral("Preview")).size(), QSize(700, 500));
}

TEST_F(PreviewFormTest, printGoesToTheCurrentPrinterAndWithoutPrinterSaysSo) {
    TRowsReport rows(25);
    const QString file = Dir.filePath(QStringLiteral("printed.pdf"));
    // The printer writes to a file, which lets the test read back what was printed.
    ReportPrinters().SetPrinters({TReportPrinter{QStringLiteral("Office"), QStringLiteral("lpd://office"), true, file}});
    int pages = 0;
    // Registered before PreviewReport is called, because that call shows the window itself and the
    // test gets at it through this handler.
    auto handled = vexauitest::Once<TPreviewForm>([&](TPreviewForm* Shown) {
        TPreviewForm& Form = *Shown;
        // The window can be up before its report is ready, so the page count is read after waiting
        // for the report.
        ASSERT_TRUE(vexauitest::SpinUntil([&] { return Form.Report() != nullptr; }));
        pages = Form.Preview->pageCount();
        Form.PrintBtnClick();
        // Closes the window if printing left it open, so that PreviewReport can return.
        if (Form.isVisible()) Form.close();
    });
    PreviewReport(rows.Report);
    EXPECT_TRUE(*handled);
    EXPECT_EQ(pages, 3);
    TPdfProbe probe;
    ASSERT_TRUE(probe.Load(file)) << probe.Error().toStdString();
    ASSERT_EQ(probe.PageCount(), 3);
    // Pages count from 0, so this is the third one, holding rows 21 to 25.
    EXPECT_TRUE(probe.Page(2).AllText().contains(QStringLiteral("Row 25")));

    ReportPrinters().SetPrinters({});
    // Takes the message in place of a user, so the prompt does not block the test and its text can
    // be checked.
    TPromptAnswerer answers;
    TPreviewForm form;
    form.show();
    form.ShowReport(rows.Report);
    form.PrintBtnClick();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls().front().Text, QStringLiteral("No printer is installed."));
}

} // namespace
