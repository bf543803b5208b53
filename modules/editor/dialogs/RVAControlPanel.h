#pragma once
// The settings the rich-text dialogs share: one program-wide control panel
// with the user-interface mode, the units lengths are shown and kept in, where
// dialogs open, the colour dialog and the palette of the colour pop-up, and
// the few texts of its own that the language file does not carry. The note
// editor leaves it at its defaults (full interface, pixels) and only tells it
// the form whose centre its dialogs open on.

#include "core/utils/Colors.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Which document features the dialogs offer; the note editor uses all.
enum TRVAUserInterface { rvauiFull = 0, rvauiHTML, rvauiRTF };

// Units of lengths, as shown in the dialogs and as kept in the document.
enum TRVUnits { rvuInches = 0, rvuCentimeters, rvuMillimeters, rvuPicas, rvuPixels, rvuPoints };

struct TRVAColorName {
    TColor Color;
    const char* Name;
};

// Messages of the control panel's own table.
constexpr int rvam_cl_Transparent = 407;
constexpr int rvam_cl_Auto = 408;
constexpr int rvam_cl_Default = 410;

class TRVAControlPanel {
public:
    TRVAUserInterface UserInterface = rvauiFull;
    TRVUnits UnitsDisplay = rvuPixels;  // what the dialogs show
    TRVUnits UnitsProgram = rvuPixels;  // what the document keeps
    bool UseXPThemes = true;
    // Dialogs open centred on this form's centre; without one, on their owner.
    QPointer<QWidget> DialogCenterForm;
    // The colour dialog: Color in and out, true on OK. Empty: Qt's own.
    std::function<bool(QWidget* Owner, TColor& Color)> ColorDialog;

    // The palette of the colour pop-up: 5 rows of 8, row by row.
    static const TRVAColorName ColorNames[40];

    // A message of the control panel's own table; empty for an unknown id.
    static QString Message(int Id);

    // Lengths between document and display units (pixels at 96 per inch).
    double ToDisplay(int DocValue) const;
    int ToDocument(double DisplayValue) const;
    static double ConvertUnits(double Value, TRVUnits From, TRVUnits To);

    // Runs the colour dialog (ColorDialog, else Qt's); true when a colour was chosen.
    bool ExecuteColorDialog(QWidget* Owner, TColor& Color) const;
};

// The one control panel of the program.
TRVAControlPanel& MainRVAControlPanel();
