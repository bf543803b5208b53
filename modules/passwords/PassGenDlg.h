#pragma once
// The password generator dialog: the classes, special characters, exclusion
// list and length, a generated password to take (modal, from the editors)
// or to copy (the stand-alone tool of the main window's menu).

#include "ui/foundation/Forms.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class TPassGenDlg : public TParentModalForm {
public:
    explicit TPassGenDlg(QWidget* Owner = nullptr, bool NotModal = false);

    QGroupBox* OptionsGB;
    QCheckBox *UpperCB, *LowerCB, *NumberCB, *SpecialCB, *ExcludeCB;
    QLineEdit *SpecChEd, *ExcludeEd, *PassEd;
    QSpinBox* CountUD; // the length edit with its arrows
    QLabel *CountLbl, *PassLbl;
    QPushButton *CopyBtn, *GenerateBtn, *OKBtn, *CancelBtn;

    bool NotModal() const { return FNotModal; }

    // The controls take the settings; with no class ticked, all four are.
    void LoadSettings();
    void SaveSettings() const;
    void Generate();
    // The shared handler of the four class boxes.
    void ClassBoxClick(QCheckBox* Box);
    void CopyBtnClick();

    void done(int Result) override;

private:
    bool FNotModal;
    // Set while a class box is ticked again, so that its own change is no click.
    bool FRecheck = false;
    // Set while the controls take the settings: no generating yet.
    bool FFilling = false;
};

// The password taken with OK, or empty (always empty for the stand-alone
// tool, which shows without waiting and frees itself when closed).
QString ShowPassGenDialog(QWidget* Owner, bool NotModal);

// The main window's password-generator entry opens the stand-alone tool.
void InstallPasswordGenerator();
