#pragma once
// The table spacing dialog: the space between cells (or none: the cells
// touch) and between the table's border and its cells, horizontal and
// vertical. An emptied box leaves its value as it was.

#include "modules/editor/dialogs/RVFourSidesFrm.h"

class TfrmRVSpacing : public TfrmRVFourSides {
public:
    TfrmRVSpacing(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);

    QCheckBox* cbCellSpacing;
    QLabel* Label6;

    // Lengths in document units; a negative cell spacing means the cells touch.
    void SetSpacing(int BorderH, int CellH, int BorderV, int CellV);
    // The four values and whether each is set; with the cells touching both
    // cell spacings are -1 and set.
    void GetSpacing(int& BorderH, int& CellH, int& BorderV, int& CellV, bool& BorderHSet, bool& CellHSet,
                    bool& BorderVSet, bool& CellVSet) const;

    void cbCellSpacingClick();

protected:
    void SideValueChanged(TRVSpinEdit* Box) override;
};
