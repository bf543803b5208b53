#pragma once
// TYesNoValuesDialog: asks the two captions of a yes/no field.

#include "ui/foundation/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TYesNoValuesDialog : public TParentModalForm {
public:
    explicit TYesNoValuesDialog(QWidget* Owner = nullptr);

    void UpdateButtons();

    QLabel *Value1Lbl = nullptr, *Value2Lbl = nullptr;
    QLineEdit *Value1Ed = nullptr, *Value2Ed = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;
};

// Shows the dialog (application-modal) with the two captions filled in;
// true on OK, with both returned.
bool ExecuteYesNoValuesDialog(QString& Value1, QString& Value2);
