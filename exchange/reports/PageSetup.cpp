/*
 * Turns the stored page setup into paper and margins of report pages, and stores what the user
 * picks in a page setup dialog. Settings hold hundredths of a millimetre while report pages use
 * millimetres, so values are scaled by 100 whenever they cross over. Settings are read through
 * CheckedPageSetup, which replaces unusable values before ApplyPageSetup or the dialog sees them.
 * A confirmed dialog writes the settings first and only then applies them to the report's pages,
 * because ApplyPageSetup reads them back from there.
 */
#include "exchange/reports/PageSetup.h"

#include "core/settings/SettingsOther.h"
#include "exchange/reports/PageSetupDlg.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"

#include <QLocale>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPrinter>

#include <cmath>

namespace {

// While this is null a real dialog is shown. It is shared by the whole process, so a hook stays in
// force until it is replaced or set to null.
bool (*PageSetupDialogHook)(QPrinter&) = nullptr;

// Both the US and the UK measurement systems count as inches here.
bool PageSetupInches() {
    return QLocale().measurementSystem() != QLocale::MetricSystem;
}

// Hundredths of a millimetre to the dialog's unit and back.
double ToDialog(int Value, bool Inches) {
    // In inches, 1000 (10 mm) becomes 394 thousandths and is shown as 0.394; in millimetres it is
    // shown as 10.
    return Inches ? PageSetupToInches(Value) / 1000.0 : Value / 100.0;
}
int FromDialog(double Value, bool Inches) {
    return Inches ? PageSetupFromInches(int(std::lround(Value * 1000))) : int(std::lround(Value * 100));
}

} // namespace

// A thousandth of an inch is 2.54 hundredths of a millimetre, so 1000 gives 393.7, rounded to 394.
int PageSetupToInches(int Value) {
    return int(std::lround(Value / 2.54));
}

// Rounds to whole tenths of a millimetre, which absorbs the rounding of the way out: 394 gives
// 100.08, then 100, then 1000 again. A value that is no multiple of 10 does not survive: 1005 goes
// out as 396 and returns as 1010.
int PageSetupFromInches(int Value) {
    return int(std::lround(Value * 0.254)) * 10;
}

void SetPageSetupDialogHook(bool (*Hook)(QPrinter&)) {
    PageSetupDialogHook = Hook;
}

TPageSetupValues CheckedPageSetup() {
    using namespace Settings::PageSetup;
    TPageSetupValues v, d;
    v.PaperSize = PaperSize.Get();
    double w = 0, h = 0;
    // A custom size is not looked up, as its dimensions come from the settings; any other number
    // without known dimensions becomes the default paper.
    if (v.PaperSize != ReportCustomPaper && !ReportPaperDimensions(v.PaperSize, w, h)) v.PaperSize = d.PaperSize;
    v.PaperWidth = PaperWidth.Get() > 0 ? PaperWidth.Get() : d.PaperWidth;
    v.PaperHeight = PaperHeight.Get() > 0 ? PaperHeight.Get() : d.PaperHeight;
    v.PageOrientation = PageOrientation.Get() == 1 ? 1 : 0;
    if (v.PaperSize != ReportCustomPaper) {
        ReportPaperDimensions(v.PaperSize, w, h);
    } else {
        w = v.PaperWidth / 100.0;
        h = v.PaperHeight / 100.0;
    }
    // Turns the local size to match the orientation, so the margins are checked against the sheet
    // as printed: 210 by 297 in landscape is checked as 297 by 210. The returned paper width and
    // height are left as stored.
    if (v.PageOrientation == 1 ? w < h : w > h) std::swap(w, h);
    auto margin = [](int Value, int Default) { return Value >= 0 ? Value : Default; };
    v.LeftMargin = margin(LeftMargin.Get(), d.LeftMargin);
    v.RightMargin = margin(RightMargin.Get(), d.RightMargin);
    v.TopMargin = margin(TopMargin.Get(), d.TopMargin);
    v.BottomMargin = margin(BottomMargin.Get(), d.BottomMargin);
    // Margins that leave no printable area fall back to the defaults.
    if ((v.LeftMargin + v.RightMargin) / 100.0 >= w) v.LeftMargin = v.RightMargin = d.LeftMargin;
    // Both margins of the pair are reset even if only one is too large: 15000 and 15000 make 300
    // mm, which does not fit a height of 297, so both become 1000. Margins that use up the height
    // exactly are reset too.
    if ((v.TopMargin + v.BottomMargin) / 100.0 >= h) v.TopMargin = v.BottomMargin = d.TopMargin;
    return v;
}

// Starts from the page's defaults, so nothing set on the page earlier is relied on. The margins
// depend on the style, while paper and orientation come from the settings for each style.
void ApplyPageSetup(TfrxReportPage& Page, TReportStyle Style) {
    const TPageSetupValues v = CheckedPageSetup();
    Page.SetDefaults();
    Page.SetOrientation(v.PageOrientation);
    switch (Style) {
    case rsStandart:
        Page.LeftMargin = v.LeftMargin / 100.0;
        Page.TopMargin = v.TopMargin / 100.0;
        Page.RightMargin = v.RightMargin / 100.0;
        Page.BottomMargin = v.BottomMargin / 100.0;
        break;
    case rsOrganizerA5:
        // Fixed margins in millimetres that ignore the margin settings. On 210 by 297 paper they
        // leave an area of 133 by 210 here and 125 by 216 for the classic style.
        Page.LeftMargin = 15, Page.TopMargin = 0, Page.RightMargin = 62, Page.BottomMargin = 87;
        break;
    case rsOrganizerClassic:
        Page.LeftMargin = 15, Page.TopMargin = 0, Page.RightMargin = 70, Page.BottomMargin = 81;
        break;
    case rsStandartLandscape: break;
    }
    Page.SetPaperSize(v.PaperSize);
    // Custom dimensions are written as stored, whichever side is longer, and the orientation is
    // set again after them.
    if (Page.PaperSize == ReportCustomPaper) {
        Page.PaperHeight = v.PaperHeight / 100.0;
        Page.PaperWidth = v.PaperWidth / 100.0;
    }
    Page.SetOrientation(v.PageOrientation);
}

bool ExecutePageSetup(TfrxReportPage* Page, TfrxReport* Report) {
    using namespace Settings::PageSetup;
    const bool inches = PageSetupInches();
    QPrinter printer;
    const QPageLayout::Orientation saved = printer.pageLayout().orientation();
    int left, top, right, bottom, width, height, orientation;
    if (Page) {
        left = int(std::lround(Page->LeftMargin * 100)), top = int(std::lround(Page->TopMargin * 100));
        right = int(std::lround(Page->RightMargin * 100)), bottom = int(std::lround(Page->BottomMargin * 100));
        width = int(std::lround(Page->PaperWidth * 100)), height = int(std::lround(Page->PaperHeight * 100));
        orientation = Page->Orientation();
    } else {
        const TPageSetupValues v = CheckedPageSetup();
        left = v.LeftMargin, top = v.TopMargin, right = v.RightMargin, bottom = v.BottomMargin;
        // The stored width and height count only for a custom paper; for a known one the lookup
        // replaces them.
        double w = v.PaperWidth / 100.0, h = v.PaperHeight / 100.0;
        if (v.PaperSize != ReportCustomPaper) ReportPaperDimensions(v.PaperSize, w, h);
        width = int(std::lround(w * 100)), height = int(std::lround(h * 100));
        orientation = v.PageOrientation;
    }
    const QPageLayout::Unit unit = inches ? QPageLayout::Inch : QPageLayout::Millimeter;
    // The dialog takes the portrait size and the orientation.
    double pw = width, ph = height;
    // A landscape page of 297 by 210 is handed over as 210 by 297, with the orientation telling
    // the rest. Without the swap the sheet would be turned twice.
    if (pw > ph) std::swap(pw, ph);
    const QSizeF size(ToDialog(int(pw), inches), ToDialog(int(ph), inches));
    QPageLayout layout(QPageSize(size, inches ? QPageSize::Inch : QPageSize::Millimeter, QString(),
                                 QPageSize::FuzzyOrientationMatch),
                       orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(ToDialog(left, inches), ToDialog(top, inches), ToDialog(right, inches),
                                 ToDialog(bottom, inches)),
                       unit);
    // In full page mode Qt does not hold the margins to the printer's minimum margins.
    layout.setMode(QPageLayout::FullPageMode);
    printer.setPageLayout(layout);
    bool confirmed = false;
    if (PageSetupDialogHook) {
        confirmed = PageSetupDialogHook(printer);
    } else if (printer.outputFormat() == QPrinter::NativeFormat) {
        QPageSetupDialog dialog(&printer, nullptr);
        confirmed = dialog.exec() == QDialog::Accepted;
    } else {
        // The system's dialog needs a printer of the print system.
        TPageSetupDlg dialog(printer);
        confirmed = dialog.exec() == QDialog::Accepted;
    }
    if (confirmed) {
        const QPageLayout chosen = printer.pageLayout();
        // Qt gives the page size without the orientation applied, so the sides are exchanged below
        // for landscape: A4 is stored as width 29700 and height 21000.
        const QSizeF portrait = chosen.pageSize().size(inches ? QPageSize::Inch : QPageSize::Millimeter);
        const bool landscape = chosen.orientation() == QPageLayout::Landscape;
        const int w = FromDialog(landscape ? portrait.height() : portrait.width(), inches);
        const int h = FromDialog(landscape ? portrait.width() : portrait.height(), inches);
        PaperWidth = w;
        PaperHeight = h;
        int size = 0;
        // Papers are looked up by their portrait sides first, so landscape A4 is tried as 210 by
        // 297. If that finds nothing, the sides are tried as stored, and a size still unmatched is
        // kept as custom.
        if (landscape) size = ReportPaperSizeOf(h / 100.0, w / 100.0);
        if (!size) size = ReportPaperSizeOf(w / 100.0, h / 100.0);
        PaperSize = size ? size : ReportCustomPaper;
        const QMarginsF m = chosen.margins(unit);
        LeftMargin = FromDialog(m.left(), inches);
        TopMargin = FromDialog(m.top(), inches);
        RightMargin = FromDialog(m.right(), inches);
        BottomMargin = FromDialog(m.bottom(), inches);
        PageOrientation = landscape ? 1 : 0;
        if (Report) {
            // Every page gets the standard style from the settings just stored, so the assignments
            // above have to come first. The report is then prepared once, after the last page has
            // changed.
            for (int i = 0; i < Report->PageCount(); ++i) ApplyPageSetup(*Report->Page(i), rsStandart);
            Report->PrepareReport();
        }
    }
    QPageLayout restore = printer.pageLayout();
    restore.setOrientation(saved);
    printer.setPageLayout(restore);
    return confirmed;
}
