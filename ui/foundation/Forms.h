#pragma once
// The base classes of the program's windows: module windows and side panes
// (TSyncForm), editor and tool windows with their own taskbar entry
// (TAppWindowForm) and dialogs modal only to the window that opened them
// (TParentModalForm), plus the list of owners of the open modal dialogs.

#include "ui/foundation/Localize.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>
#include <exception>
#include <vector>

class QBoxLayout;
class QPushButton;
class TUndoStack;
class TVexaItem;

// Modal results, numbered as the message-box button ids.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
};

// The owner windows of every parent-modal dialog and owned message box open
// at the moment, one entry per open dialog; nullptr when the owner is not a
// visible window. The main window refuses to close item windows while it is
// not empty; timers and background hosts hold back their work. User-interface
// thread only.
class TModalOwners {
public:
    void Add(QWidget* Owner);
    // Removes one entry added with this owner (nullptr removes a nil entry).
    void Remove(QWidget* Owner);
    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.empty(); }
    // The listed windows in order; nullptr for nil entries and owners gone.
    std::vector<QWidget*> Windows() const;
    // Whether an entry for this owner is listed.
    bool Contains(QWidget* Owner) const;

private:
    struct TEntry {
        const QWidget* Key; // identity only, never dereferenced
        QPointer<QWidget> Window;
    };
    std::vector<TEntry> FEntries;
};

TModalOwners& ModalOwners();

// Lists Owner in ModalOwners for its lifetime (also when an exception leaves
// the scope).
class TModalOwnerScope {
public:
    explicit TModalOwnerScope(QWidget* Owner);
    ~TModalOwnerScope();
    TModalOwnerScope(const TModalOwnerScope&) = delete;
    TModalOwnerScope& operator=(const TModalOwnerScope&) = delete;

private:
    QWidget* FOwner;
};

// While a modal loop of the program runs, an exception that an event handler
// raises ends the loop instead of being reported where it happened: the
// application's event delivery hands it to the innermost trap, and the loop
// rethrows it to its caller after its clean-up.
class TModalLoopExceptionTrap {
public:
    TModalLoopExceptionTrap();
    ~TModalLoopExceptionTrap();
    TModalLoopExceptionTrap(const TModalLoopExceptionTrap&) = delete;
    TModalLoopExceptionTrap& operator=(const TModalLoopExceptionTrap&) = delete;

    bool HasException() const { return bool(FException); }
    // Rethrows the kept exception (once).
    void RethrowIfAny();

    // For the application's event delivery on the user-interface thread:
    // true when a loop took the exception (the first one per loop).
    static bool Keep(const std::exception_ptr& Exception);

private:
    TModalLoopExceptionTrap* FPrevious;
    std::exception_ptr FException;
};

// A module window (Today, calendar, tasks, notes, contacts, mail, passwords,
// trash) or a side pane docked beside one. The main window drives the active
// module only through these virtual operations; it owns the form.
class TSyncForm : public TLanguageForm {
public:
    explicit TSyncForm(QWidget* Parent = nullptr);

    // Set while the module loads its lists: its timers and the AI host wait.
    bool FLoading = false;
    // An item created from this module, selected after the next refresh.
    qint64 FJustCreatedID = 0;

    // A child named "CustomizedPnl" exists and is shown. Setting it first
    // runs UpdateCustomizedPnl.
    bool CustomBarVisible() const;
    void SetCustomBarVisible(bool Value);

    virtual TUndoStack* GetUndoStack();
    virtual void UpdateData();
    virtual void SaveData();
    virtual void SelectRecord(qint64 ID, const QString& Params);
    virtual QString GetSelection(bool ForEdit);
    virtual QString GetDisplayed();
    virtual bool ViewIsCustomized();
    virtual void DropToTrash();
    virtual void AddTag(const QString& TagName);
    virtual void UpdateCustomizedPnl();
    virtual void UpdateColors();
    virtual void CustomzToolbar();
    // Whether Item belongs in the list ListID shows; the default lets it in.
    virtual bool ItemMatches(TVexaItem* Item, qint32 ListID);
    // Loads the list again with the ids of SelectIDs selected.
    virtual void LoadItems(const QString& SelectIDs);
    // Called while the program is idle on a module window made ahead and
    // not shown yet: starts reading what its first showing would wait for,
    // so that the showing finds it. The default reads nothing.
    virtual void ReadAhead();

    void setVisible(bool Visible) override;
};

// An editor or tool window beside the main window: a parentless top-level
// window with its own taskbar entry that deletes itself when closed, or,
// when created with a panel (a widget that is not a window) as owner, a child
// docked inside that panel.
class TAppWindowForm : public TLanguageForm {
public:
    explicit TAppWindowForm(QWidget* Owner = nullptr);

    // The window's own menu bar (a QMenuBar child) exists.
    bool HasMenuBar() const;
    // Whether the form lives docked inside a panel.
    bool IsDocked() const { return FDocked; }

    virtual void AddTag(const QString& TagName);
    virtual void UpdateColors();

    // Shows, raises and activates the window.
    void Show();

    void setVisible(bool Visible) override;

private:
    bool FDocked = false;
};

// A dialog modal only to the window that opened it: the other top-level
// windows of the program stay usable. The creator owns and frees it after
// ShowParentModal returns.
class TParentModalForm : public QDialog {
public:
    // Owner: the window or control that opens the dialog; nullptr for the
    // application (the dialog is then application-modal).
    explicit TParentModalForm(QWidget* Owner = nullptr);

    QWidget* Owner() const { return FOwner; }

    int ModalResult() const { return FModalResult; }
    // A result other than mrNone ends ShowParentModal's loop.
    void SetModalResult(int Value);

    // Shows the dialog with a loop of its own and returns the modal result;
    // 0 when the dialog was merely hidden. An exception raised by a handler
    // inside the loop ends it and is rethrown after the clean-up.
    int ShowParentModal(bool DoNotCenter = false);

    // accept() gives mrOk, reject() (Escape, the close button) mrCancel,
    // done(r) r; each hides the dialog.
    void done(int Result) override;
    void accept() override;
    void reject() override;

private:
    QPointer<QWidget> FOwner;
    int FModalResult = mrNone;
};

// A dialog button named Name with the language tag Tag (negative: the text
// id), the default button of its dialog when Default.
QPushButton* NewDialogButton(QWidget* Parent, const QString& Name, int Tag, bool Default = false);
// OK (the default) and Cancel at the trailing end of a row added to Layout.
void AddOKCancelRow(QWidget* Dialog, QBoxLayout* Layout, QPushButton*& OK, QPushButton*& Cancel);
