#pragma once
// The three-page wizard that sets up a Vexa Cloud profile in one go: the
// login, the kinds of items and when to run, then a closing page. Finishing
// stores the profile, starts its first run and has the scheduler reload the
// profiles. The cloud login and advertisement dialogs show it through
// ExecuteCloudWizard; the wizard frees itself when closed.

#include <QAbstractButton>
#include <QDialog>
#include <QImage>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;

// A flat button that paints its own frame and caption (the wizard's next,
// previous and cancel buttons, and the two small title buttons).
class TWizardButton : public QAbstractButton {
public:
    TWizardButton(QWidget* Parent, bool Flat);
    QSize sizeHint() const override;
    bool Flat() const { return FFlat; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    bool FFlat;
};

class TCloudWizardDialog : public QDialog {
public:
    explicit TCloudWizardDialog(QWidget* Parent = nullptr);

    // Controls, as the form lays them out.
    QLabel* Image1 = nullptr;
    QWidget* Panel2 = nullptr;
    TWizardButton* MinimizeBtn = nullptr;
    TWizardButton* CloseBtn = nullptr;
    QStackedWidget* PageControl1 = nullptr;
    QWidget* Page0 = nullptr;
    QWidget* Page1 = nullptr;
    QWidget* Page2 = nullptr;
    QLineEdit* LoginEd = nullptr;
    QLineEdit* PasswordEd = nullptr;
    QCheckBox* TasksCB = nullptr;
    QCheckBox* ToDosCB = nullptr;
    QCheckBox* NotesCB = nullptr;
    QCheckBox* ContCB = nullptr;
    QCheckBox* PassCB = nullptr;
    QCheckBox* OnStartCB = nullptr;
    QCheckBox* OnExitCB = nullptr;
    QCheckBox* RunEveryCB = nullptr;
    QLineEdit* RunEveryEd = nullptr;
    QSpinBox* RunEveryUD = nullptr;
    QCheckBox* LocalAccCB = nullptr;
    QLabel* EndTextTT = nullptr;
    TWizardButton* NextBtn = nullptr;
    TWizardButton* PrevBtn = nullptr;
    TWizardButton* CancelBtn = nullptr;
    // One 150 x 550 picture per page.
    std::vector<QImage> Images2IL;

    void FormShow();
    void NextBtnClick();
    void PrevBtnClick();
    void UpdateButtons();
    void RunEveryCBClick();
    void RunEveryEdChange();
    void Page0Show();
    void MinimizeBtnClick();
    void CloseBtnClick();
    // The id of the stored profile; 0 before.
    qint32 CreateCloudProfile();
    qint32 CreatedProfile() const { return FCreatedProfile; }

protected:
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetPage(int Index);
    qint32 FCreatedProfile = 0;
    bool FUpdatingInterval = false;
};

// Shows the wizard modally over the main window.
void ExecuteCloudWizard();

// The form colour (14343132 in the platform's blue-green-red order).
QColor CloudWizardColor();
