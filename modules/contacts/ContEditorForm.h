#pragma once
// The base of the contact editor and the group editor: the first show, the
// window's look and bounds, the status list, the modal run, the closing
// without the close question and the close event that asks it.

#include "ui/foundation/Forms.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QShowEvent;
class QString;
class TContact;
class TDB;

class TContEditorForm : public TAppWindowForm {
public:
    explicit TContEditorForm(QWidget* Owner = nullptr) : TAppWindowForm(Owner) {}

    // The modal run, the modal result a button handed over, and the
    // closing guards.
    bool FModal = false;
    int FModalResult = mrNone;
    bool FClosing = false;
    bool FDontAskAgain = false;
    // A store the close question started: it leaves the closing to it.
    bool FStoreFromCloseQuery = false;

    // Shows the window modally; the modal result.
    int ExecModal();
    // Closes without the close question.
    void CloseWindow();
    // Fills the editor once, before it is first shown.
    virtual void FormShow() = 0;
    // The close question of the editor; false keeps the window open.
    virtual bool FormCloseQuery() = 0;
    // The store; false when it stopped (the window stays open).
    virtual bool OKBtnClick() = 0;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    // The editors' text colour, and unless the window runs modally inside
    // another, the bounds stored under BoundsName, pulled onto a screen.
    void ApplyEditorLook(const QString& BoundsName);
    // The editor's message box, answering the button's ID.
    virtual int Message(const QString& Text, const QString& Caption, int Flags) = 0;
    // The question on closing an editor with changes: Cancel keeps the
    // window open, Yes stores (a store that stopped keeps it open), No
    // closes without a store.
    bool AskStoreBeforeClose();
};

// The status list of an editor for Item, its users entry UsersEntry, then
// Item's status shown and its read-only tick (open unless the network
// makes Item read-only).
void FillEditorStatus(QComboBox& Status, QCheckBox& ReadOnly, TDB& DB, TContact& Item, int UsersEntry);
// Item's status chosen in the list without its change handler.
void ShowEditorStatus(QComboBox& Status, TContact& Item);
