#pragma once
// The rich-text dialogs' four-lengths dialog: four number boxes (left, top,
// right, bottom) and an "all equal" box in one group, with OK and Cancel.
// While the equal box is ticked a change of one box is copied to the other
// three; ticking it while the dialog is shown gives all four their average.
// Descendants give the boxes their meanings and their own texts.

#include "modules/editor/dialogs/RVBaseFrm.h"

class QCheckBox;
class QGroupBox;
class QGridLayout;
class QLabel;
class QPushButton;
class TRVSpinEdit;

class TfrmRVFourSides : public TfrmRVBase {
public:
    TfrmRVFourSides(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);

    QGroupBox* gb;
    QGridLayout* FGrid;
    QLabel *lblLeft, *lblTop, *lblRight, *lblBottom;
    TRVSpinEdit *seLeft, *seTop, *seRight, *seBottom;
    QCheckBox* cbEqual;
    QPushButton *btnOk, *btnCancel;

    // The four boxes in the order left, top, right, bottom.
    TRVSpinEdit* Side(int Index) const;

protected:
    // For descendants that finish the construction themselves.
    struct TNoFinish {};
    TfrmRVFourSides(QWidget* Owner, TRVAControlPanel* ControlPanel, bool UseThemeColors, TNoFinish);

    // A box changed (also by the program, unless FUpdating is set): the
    // equal-values rule, then SideValueChanged for the box.
    void SideChanged(TRVSpinEdit* Box);
    virtual void SideValueChanged(TRVSpinEdit* Box);
    void CopyToOtherSides(TRVSpinEdit* Box);
    // The equal box was clicked.
    virtual void EqualClicked();

    bool FUpdating = false;

private:
    void Build();
};
