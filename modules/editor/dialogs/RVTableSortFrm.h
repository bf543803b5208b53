#pragma once
// The sort dialog of the note editor's tables: the column to sort by, case,
// a heading row that stays, the order and whether the texts are numbers.
// The caller fills the column box and the row range; the dialog only asks.

#include "modules/editor/dialogs/RVBaseFrm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TRVOfficeRadioGroup;

class TfrmRVTableSort : public TfrmRVBase {
public:
    TfrmRVTableSort(QWidget* Owner, TRVAControlPanel* ControlPanel = nullptr, bool UseThemeColors = false);

    QGroupBox* gb;
    QLabel *lblCol, *lblRows;
    QComboBox* cmbCol;
    QCheckBox *cbCaseSensitive, *cbHeading;
    TRVOfficeRadioGroup *rgOrder, *rgDataType;
    QPushButton *btnOk, *btnCancel;

    // The 0-based first and last row of the range, set by the caller.
    int FirstRow = 0, LastRow = 0;

    void Localize() override;
    // The rows that move, 1-based: one further down with the heading box.
    void UpdateRowsLabel();
};
