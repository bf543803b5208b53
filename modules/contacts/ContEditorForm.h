#pragma once
// The base of the contact editor and the group editor: the modal run, the
// closing without the close question and the close event that asks it.

#include "ui/foundation/Forms.h"

class QCloseEvent;

class TContEditorForm : public TAppWindowForm {
public:
    explicit TContEditorForm(QWidget* Owner = nullptr) : TAppWindowForm(Owner) {}

    // The modal run, the modal result a button handed over, and the
    // closing guards.
    bool FModal = false;
    int FModalResult = mrNone;
    bool FClosing = false;
    bool FDontAskAgain = false;

    // Shows the window modally; the modal result.
    int ExecModal();
    // Closes without the close question.
    void CloseWindow();
    // The close question of the editor; false keeps the window open.
    virtual bool FormCloseQuery() = 0;

protected:
    void closeEvent(QCloseEvent* Event) override;
};
