#include "modules/contacts/ContEditorForm.h"

#include "ui/foundation/ModalLoop.h"

#include <QCloseEvent>

int TContEditorForm::ExecModal() {
    FModal = true;
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    ShowAndWaitUntilHidden(*this);
    return FModalResult;
}

void TContEditorForm::CloseWindow() {
    FDontAskAgain = true;
    FClosing = true;
    close();
}

void TContEditorForm::closeEvent(QCloseEvent* Event) {
    if (!FClosing && !FormCloseQuery()) {
        Event->ignore();
        return;
    }
    FClosing = true;
    Event->accept();
    TAppWindowForm::closeEvent(Event);
}
