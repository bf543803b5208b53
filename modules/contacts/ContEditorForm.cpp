/*
 * Runs an editor window modally and decides whether a request to close it goes through. A close
 * arrives in closeEvent, which asks FormCloseQuery unless FClosing is already set. A derived query
 * can hand the decision to AskStoreBeforeClose, which runs the store through OKBtnClick while
 * FStoreFromCloseQuery is raised. FModalResult carries the outcome back to ExecModal, which
 * returns it once the window is hidden.
 */
#include "modules/contacts/ContEditorForm.h"

#include "core/items/Contact.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/settings/SettingsLayout.h"
#include "ui/foundation/ItemStatusBox.h"
#include "ui/foundation/ModalLoop.h"
#include "ui/foundation/WindowUtils.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QPalette>
#include <QSignalBlocker>

int TContEditorForm::ExecModal() {
    FModal = true;
    // FModalResult is read from this object after the window is gone from the screen, so closing
    // must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    ShowAndWaitUntilHidden(*this);
    return FModalResult;
}

void TContEditorForm::CloseWindow() {
    FDontAskAgain = true;
    // Set before close(), so that closeEvent skips the question.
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

void TContEditorForm::showEvent(QShowEvent* Event) {
    FormShow();
    TAppWindowForm::showEvent(Event);
}

void TContEditorForm::ApplyEditorLook(const QString& BoundsName) {
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, IsDarkTheme() ? palette().color(QPalette::WindowText) : QColor(0x33, 0x33, 0x33));
    setPalette(pal);
    if (!FModal || isWindow()) {
        const QRect stored = Settings::Layout::WindowBounds(BoundsName);
        if (stored.isValid()) setGeometry(FitRectToScreen(stored));
    }
}

void FillEditorStatus(QComboBox& Status, QCheckBox& ReadOnly, TDB& DB, TContact& Item, int UsersEntry) {
    const bool networkReadOnly = Item.GetNetworkReadOnly();
    FillItemStatusBox(Status, DB, Item.GetStatus() == isCustom, networkReadOnly, UsersEntry);
    ShowEditorStatus(Status, Item);
    ReadOnly.setChecked(Item.GetStatusReadOnly());
    ReadOnly.setEnabled(!networkReadOnly);
}

void ShowEditorStatus(QComboBox& Status, TContact& Item) {
    const QSignalBlocker block(&Status);
    // A status the list does not hold gives index -1, which leaves the box without a selection.
    Status.setCurrentIndex(Status.findData(int(Item.GetStatus())));
}

bool TContEditorForm::AskStoreBeforeClose() {
    const int answer = Message(GetLangStr(191), GetLangStr(82), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) {
        // Clears a result a button may have left, since the window goes on running.
        FModalResult = mrNone;
        return false;
    }
    if (answer == IDYES) {
        FModalResult = mrOk;
        // A store that stopped keeps the window open.
        FStoreFromCloseQuery = true;
        const bool stored = OKBtnClick();
        FStoreFromCloseQuery = false;
        return stored;
    }
    return true;
}
