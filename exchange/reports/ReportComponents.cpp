/*
 * Copies bands with their views, builds report pages with default paper and keeps paper number,
 * side lengths and orientation in step. Paper numbers are turned into millimetres through
 * QPageSize, and a search over the same lookup goes back from side lengths to a number. A page
 * owns its bands, and pointers handed out for them are non-owning.
 */
#include "exchange/reports/ReportComponents.h"

#include <QPageSize>

#include <cmath>

std::unique_ptr<TfrxBand> TfrxBand::Clone() const {
    auto band = std::make_unique<TfrxBand>(BandKind);
    // Assigns just the base part; the band's own fields follow one by one, so a new field must be
    // added here too.
    static_cast<TfrxComponent&>(*band) = static_cast<const TfrxComponent&>(*this);
    band->Page = Page;
    band->Stretched = Stretched;
    band->AllowSplit = AllowSplit;
    band->ReprintOnNewPage = ReprintOnNewPage;
    band->DataSet = DataSet;
    band->Master = Master;
    band->OnAfterCalcHeight = OnAfterCalcHeight;
    band->Font = Font;
    band->Columns = Columns;
    band->ColumnWidth = ColumnWidth;
    band->ColumnGap = ColumnGap;
    band->StartNewPage = StartNewPage;
    band->Objects.reserve(Objects.size());
    for (const auto& view : Objects) {
        auto copy = view->Clone();
        // The copied view has to point to the new band, not its source.
        copy->Band = band.get();
        band->Objects.push_back(std::move(copy));
    }
    return band;
}

TfrxView* TfrxBand::FindObject(const QString& Name) const {
    for (const auto& view : Objects)
        if (view->Name == Name) return view.get();
    return nullptr;
}

TfrxReportPage::TfrxReportPage() {
    SetDefaults();
}

void TfrxReportPage::SetDefaults() {
    PaperSize = 9;
    PaperWidth = 210;
    PaperHeight = 297;
    FOrientation = 0;
    LeftMargin = TopMargin = RightMargin = BottomMargin = 10;
    Font = QFont(QStringLiteral("DejaVu Sans"));
    Font.setPointSizeF(10);
}

void TfrxReportPage::SetPaperSize(int Value) {
    PaperSize = Value;
    double w = 0, h = 0;
    // A custom or unknown number leaves the current width and height as they are.
    if (Value == ReportCustomPaper || !ReportPaperDimensions(Value, w, h)) {
        PaperSize = ReportCustomPaper;
        return;
    }
    // With orientation 1, paper 210 by 297 is stored as 297 by 210.
    if (FOrientation == 1) std::swap(w, h);
    PaperWidth = w;
    PaperHeight = h;
}

void TfrxReportPage::SetOrientation(int Value) {
    const bool landscape = Value == 1;
    // Swaps only when the sides contradict the orientation, so repeating a call changes nothing.
    if ((landscape && PaperWidth < PaperHeight) || (!landscape && PaperWidth > PaperHeight))
        std::swap(PaperWidth, PaperHeight);
    FOrientation = landscape ? 1 : 0;
}

TfrxBand* TfrxReportPage::AddBand(TfrxBandKind Kind) {
    auto band = std::make_unique<TfrxBand>(Kind);
    band->Page = this;
    // Later changes to the page's font don't reach this band.
    band->Font = Font;
    TfrxBand* result = band.get();
    Bands.push_back(std::move(band));
    return result;
}

TfrxBand* TfrxReportPage::FindBand(const QString& Name) const {
    for (const auto& band : Bands)
        if (band->Name == Name) return band.get();
    return nullptr;
}

bool ReportPaperDimensions(int PaperSize, double& Width, double& Height) {
    if (PaperSize <= 0 || PaperSize >= ReportCustomPaper) return false;
    const QPageSize::PageSizeId id = QPageSize::id(PaperSize);
    if (id == QPageSize::Custom) return false;
    const QSizeF size = QPageSize::size(id, QPageSize::Millimeter);
    Width = size.width();
    Height = size.height();
    return Width > 0 && Height > 0;
}

int ReportPaperSizeOf(double Width, double Height) {
    for (int n = 1; n < ReportCustomPaper; ++n) {
        double w = 0, h = 0;
        if (!ReportPaperDimensions(n, w, h)) continue;
        // Compares in hundredths of a millimetre, so 209.996 matches 210; sides are not swapped,
        // and the lowest matching number wins.
        if (std::lround(w * 100) == std::lround(Width * 100) && std::lround(h * 100) == std::lround(Height * 100))
            return n;
    }
    return 0;
}
