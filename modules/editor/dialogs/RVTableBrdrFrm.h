#pragma once
// The cell (or table) border dialog: the kind of border (none, sunken,
// raised, flat), its main and light colours and its width, the width list
// drawn as line samples in the chosen colours.

#include "core/utils/Colors.h"
#include "modules/editor/dialogs/RVBaseFrm.h"

#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TRVColorCombo;
class TRVOfficeRadioGroup;

// The kinds of the border-type group.
enum TRVBorderKind { rvbkNone = 0, rvbkSunken, rvbkRaised, rvbkFlat };

class TfrmRVTableBrdr : public TfrmRVBase {
public:
    TfrmRVTableBrdr(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);

    QGroupBox* gbTableBorder;
    QLabel *lblTableBorderColor, *lblTableBorderLightColor, *lblTableBorderWidth;
    TRVColorCombo *cmbBorderColor, *cmbBorderLightColor;
    QComboBox* cmbBorderWidth;
    TRVOfficeRadioGroup* rgBorderType;
    QPushButton *btnOk, *btnCancel;
    // The caller's colour chooser, handed to the colour boxes when shown.
    std::function<bool(QWidget*, TColor&)> ColorDialog;

    // Style: a TRVTableBorderStyle; Width in document units (0: no border).
    void SetData(int Style, TColor ColorL, TColor ColorD, int Width);
    void GetData(int& Style, TColor& ColorL, TColor& ColorD, int& Width) const;

    // The entry's width in pixels, or 0 for none chosen.
    int SelectedWidth() const;
    // The two colours a width sample is drawn in, by the chosen kind.
    void SampleColors(TColor& First, TColor& Second) const;
    // The border-type group's kind for a style and width, and the mapping back.
    static int KindOf(int Style, int Width);
    static int StyleOf(int Kind, bool BothAutomatic);

    void rgBorderTypeClick();
    void Localize() override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void ColorChanged();
    void WidthChanged();
    bool FUpdating = false;
    bool FActivated = false;
};
