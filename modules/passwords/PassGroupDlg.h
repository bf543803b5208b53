#pragma once
// The password group dialog: name, icon, parent (new groups only), who may
// see the group and whether it is read-only. It works on a copy of the
// caller's group in a list of its own and stores the copy on OK; the module
// sees the change through the database's change event.

#include "ui/foundation/Forms.h"

#include <QElapsedTimer>
#include <QPointer>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;
class TNoteIconList;
class TPassGroup;
class TPassGroupList;
class TTreeForm;
class TUndoStack;

class TPassGroupDialog : public TParentModalForm {
public:
    TPassGroupDialog(TPassGroup& Group, TUndoStack* UndoStack, TNoteIconList* GroupIcons, QWidget* Owner = nullptr);
    ~TPassGroupDialog() override;

    // What showing does: the working copy and the controls.
    void FormShow();
    void UpdateParentCaption();
    void ParentBtnClick();
    void SelectBtnClick();
    void StatusChanged(int Index);
    void ReadOnlyCBClick();
    void UpdateOK();
    // Stores the copy; false (nothing stored) with an empty title.
    bool OKBtnClick();

    TPassGroup& Group() const { return *FGroup; }
    qint64 idParent() const { return FidParent; }
    int IconIndex() const { return FIconIndex; }
    TTreeForm* TreeForm() const { return FTreeForm; }

    QWidget* Panel1;
    QLineEdit* TitleEd;
    QPushButton* SelectBtn;
    QWidget* IconPB;
    QPushButton* ParentBtn;
    QComboBox* StatusCB;
    QCheckBox* ReadOnlyCB;
    QPushButton *OKBtn, *CancelBtn;

    // A click on the parent button this soon after the picker closed is the
    // click that closed it.
    static constexpr int ParentReopenGuardMs = 500;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void FillStatus();
    void ShowStatus();
    void IconPaint();

    std::unique_ptr<TPassGroupList> FGroups;
    TPassGroup* FGroup;
    qint64 FidGroup = 0;
    int FIconIndex = -1;
    TNoteIconList* FGroupIcons;
    TUndoStack* FUndoStack;
    bool FDontCapitalize = false;
    qint64 FidParent = 0;
    QElapsedTimer FTreeClosedTick;
    QPointer<TTreeForm> FTreeForm;
    bool FFilling = false;
};

// True when OK closed the dialog (the copy was stored). GroupIcons nullptr:
// the icon set is loaded for the dialog and put into the main window's
// notes image list.
bool EditPassGroup(TPassGroup& Group, TUndoStack* UndoStack = nullptr, TNoteIconList* GroupIcons = nullptr);

// Told the group's identifier whenever the dialog closes (OK or Cancel):
// the passwords window selects that group when it next reloads.
std::function<void(qint64 idGroup)>& PassGroupDialogClosedHook();
