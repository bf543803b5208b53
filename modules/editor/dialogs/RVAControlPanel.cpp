#include "modules/editor/dialogs/RVAControlPanel.h"

#include "ui/foundation/SystemColors.h"

#include <QColorDialog>

#include <cmath>

// Order matters: the colour pop-up puts entry Row * 8 + Col into its grid, so entry 10 (Dark
// Yellow) lands in row 1, column 2, counted from 0.
const TRVAColorName TRVAControlPanel::ColorNames[40] = {
    {RGBColor(0, 0, 0), "Black"},
    {RGBColor(153, 51, 0), "Brown"},
    {RGBColor(51, 51, 0), "Olive Green"},
    {RGBColor(0, 51, 0), "Dark Green"},
    {RGBColor(0, 51, 102), "Dark Teal"},
    {RGBColor(0, 0, 128), "Dark blue"},
    {RGBColor(51, 51, 153), "Indigo"},
    {RGBColor(51, 51, 51), "Gray-80%"},
    {RGBColor(128, 0, 0), "Dark Red"},
    {RGBColor(255, 102, 0), "Orange"},
    {RGBColor(128, 128, 0), "Dark Yellow"},
    {RGBColor(0, 128, 0), "Green"},
    {RGBColor(0, 128, 128), "Teal"},
    {RGBColor(0, 0, 255), "Blue"},
    {RGBColor(102, 102, 153), "Blue-Gray"},
    {RGBColor(128, 128, 128), "Gray-50%"},
    {RGBColor(255, 0, 0), "Red"},
    {RGBColor(255, 153, 0), "Light Orange"},
    {RGBColor(153, 204, 0), "Lime"},
    {RGBColor(51, 153, 102), "Sea Green"},
    {RGBColor(51, 204, 204), "Aqua"},
    {RGBColor(51, 102, 255), "Light Blue"},
    {RGBColor(128, 0, 128), "Violet"},
    {RGBColor(150, 150, 150), "Grey-40%"},
    {RGBColor(255, 0, 255), "Pink"},
    {RGBColor(255, 204, 0), "Gold"},
    {RGBColor(255, 255, 0), "Yellow"},
    {RGBColor(0, 255, 0), "Bright Green"},
    {RGBColor(0, 255, 255), "Turquoise"},
    {RGBColor(0, 204, 255), "Sky Blue"},
    {RGBColor(153, 51, 102), "Plum"},
    {RGBColor(192, 192, 192), "Gray-25%"},
    {RGBColor(255, 153, 204), "Rose"},
    {RGBColor(255, 204, 153), "Tan"},
    {RGBColor(255, 255, 153), "Light Yellow"},
    {RGBColor(204, 255, 204), "Light Green"},
    {RGBColor(204, 255, 255), "Light Turquoise"},
    {RGBColor(153, 204, 255), "Pale Blue"},
    {RGBColor(204, 153, 255), "Lavender"},
    {RGBColor(255, 255, 255), "White"},
};

QString TRVAControlPanel::Message(int Id) {
    switch (Id) {
    case rvam_cl_Transparent: return QStringLiteral("Tr&ansparent");
    case rvam_cl_Auto: return QStringLiteral("&Auto");
    case rvam_cl_Default: return QStringLiteral("&Default");
    default: return QString();
    }
}

namespace {
// Pixels (at 96 per inch) in one unit.
double RVAPixelsPerUnit(TRVUnits Units) {
    switch (Units) {
    case rvuInches: return 96.0;
    case rvuCentimeters: return 96.0 / 2.54;
    case rvuMillimeters: return 9.6 / 2.54;
    case rvuPicas: return 16.0;
    case rvuPoints: return 96.0 / 72.0;
    case rvuPixels:
    default: return 1.0;
    }
}
} // namespace

double TRVAControlPanel::ConvertUnits(double Value, TRVUnits From, TRVUnits To) {
    // Equal units return the value untouched, free of the rounding error a multiplication and
    // division could add.
    if (From == To) return Value;
    // Pixels are the common middle step: 72 points become 96 pixels, which divided by 96 give 1
    // inch.
    return Value * RVAPixelsPerUnit(From) / RVAPixelsPerUnit(To);
}

double TRVAControlPanel::ToDisplay(int DocValue) const {
    return ConvertUnits(DocValue, UnitsProgram, UnitsDisplay);
}

int TRVAControlPanel::ToDocument(double DisplayValue) const {
    // The document keeps whole units, so the result is rounded to the nearest rather than cut off:
    // 2.54 cm comes back as 96 pixels even if the product falls a hair short.
    return int(std::lrint(ConvertUnits(DisplayValue, UnitsDisplay, UnitsProgram)));
}

bool TRVAControlPanel::ExecuteColorDialog(QWidget* Owner, TColor& Color) const {
    if (ColorDialog) return ColorDialog(Owner, Color);
    const QColor Picked = QColorDialog::getColor(ToQColor(Color), Owner);
    // Qt returns an invalid colour on cancel; Color then keeps the caller's value.
    if (!Picked.isValid()) return false;
    Color = FromQColor(Picked);
    return true;
}

TRVAControlPanel& MainRVAControlPanel() {
    // Built on the first call and kept until the program ends, so callers may hold its address.
    static TRVAControlPanel Panel;
    return Panel;
}
