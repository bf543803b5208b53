#pragma once
// The visible-sides dialog: which sides of a table's or a cell's border are
// drawn. A grey box is a side that differs between the cells and is left alone.

#include "modules/editor/dialogs/RVBaseFrm.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

class TfrmRVVisibleSides : public TfrmRVBase {
public:
    TfrmRVVisibleSides(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);

    QGroupBox* gb;
    QCheckBox *cbTop, *cbLeft, *cbRight, *cbBottom;
    QPushButton *btnOk, *btnCancel;

    // A side's box shows its value only when that side is decided.
    void SetSides(bool Left, bool Top, bool Right, bool Bottom, bool LeftSet, bool TopSet, bool RightSet,
                  bool BottomSet);
    // A grey box gives an undecided side and leaves its value.
    void GetSides(bool& Left, bool& Top, bool& Right, bool& Bottom, bool& LeftSet, bool& TopSet, bool& RightSet,
                  bool& BottomSet) const;
};
