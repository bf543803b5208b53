#pragma once
// The status window of the user-interface thread's progress status: a small
// stay-on-top window that keeps the rest of the program disabled while an
// operation runs on that thread, without a loop of its own (the operation
// processes pending events after each update).

#include "core/utils/Status.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;

class TStatusForm : public QDialog {
public:
    TStatusForm(const TStatusPtr& Status, bool CanCancel, QWidget* PreviouslyActive);

    QLabel* StatusLab;
    QProgressBar* ProgressBar1;
    QPushButton* CancelBtn;

    // The window of the open status; nil while none is open.
    static TStatusForm* Instance();

    // Sets Cancel of the status shown.
    void CancelBtnClick();
    // The window that was active before this one opened (nil when gone).
    QWidget* PreviouslyActive() const { return FPreviouslyActive; }

    void ShowText();
    void ShowStep();
    void ShowPos();
    void ShowSteps();
    // Over the main form, else over the covered window.
    void Centre();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* Event) override;

private:
    // The bar's top under the label's text.
    void PlaceBar();

    TStatusPtr FStatus;
    bool FCanCancel;
    QPointer<QWidget> FPreviouslyActive;
};

// Installs the status window behind the progress functions.
void InstallStatusForm();
