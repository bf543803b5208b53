#pragma once
// The page setup of the program's own, for machines whose print system
// offers no printer (the system's page setup dialog needs one): paper size,
// orientation and margins in millimetres, edited on a printer's layout.

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QPrinter;
class QRadioButton;

class TPageSetupDlg : public QDialog {
public:
    // Starts from the printer's layout; OK gives it the edited one.
    explicit TPageSetupDlg(QPrinter& Printer, QWidget* Parent = nullptr);
    void accept() override;

    QComboBox* PaperCB;
    QDoubleSpinBox* WidthSE;
    QDoubleSpinBox* HeightSE;
    QRadioButton* PortraitRB;
    QRadioButton* LandscapeRB;
    QDoubleSpinBox* MarginSE[4]; // left, top, right, bottom

private:
    void PaperChanged();
    QPrinter& FPrinter;
};
