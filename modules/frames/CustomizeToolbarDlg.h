#pragma once
// The toolbar customisation dialog: which buttons a toolbar shows, in which
// order, where gaps and lines stand, and whether button texts are hidden.
// A module toolbar keeps its fixed buttons before the first separator, has
// a marker that splits its buttons into a first and a second group (group
// index magnitudes 3 and 2, 999 for a button not shown), and the companion
// buttons 825-827 follow their partners. A non-module toolbar is customised
// whole. The dialog changes the toolbar only on OK; the caller then keeps
// its layout (GetToolbarLayout).

#include "ui/foundation/Forms.h"

#include <QString>

class QAction;
class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolBar;

class TCustomizeToolbarDialog : public TParentModalForm {
public:
    // The special rows' objects.
    enum : int { rowGap = 0, rowFixed = 1, rowMarker = 2, rowLine = 3, rowButton = -1 };

    TCustomizeToolbarDialog(QToolBar* Toolbar, const QString& DefOrder, bool NonModule, QWidget* Owner = nullptr);

    // Both lists from the toolbar as it stands.
    void FillLists();
    void UpdateButtons();
    void IncludeBtnClick();
    void ExcludeBtnClick();
    void MoveBtnClick(int Direction);
    void ResetBtnClick();
    // The shown list onto the toolbar.
    void ApplyToToolbar();

    // What a row carries: a special row's number or rowButton, and its item.
    static int RowKind(const QListWidgetItem* Row);
    static QAction* RowItem(const QListWidgetItem* Row);

    QToolBar* FToolbar;
    QString FDefOrder;
    int FLastItemIndex = -1;
    bool FNonModule;

    QLabel* DisabledLab;
    QLabel* EnabledLab;
    QListWidget* DisabledItemsLB;
    QListWidget* EnabledItemsLB;
    QPushButton* IncludeBtn;
    QPushButton* ExcludeBtn;
    QPushButton* UpBtn;
    QPushButton* DownBtn;
    QPushButton* ResetBtn;
    QCheckBox* HideTextCB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FillListsFrom(QToolBar* Source);
    QListWidgetItem* NewRow(int Kind, QAction* Item) const;
    bool IsFixedOrMarker(int Row) const;
    // Moves a selection off the fixed and marker rows (module toolbars).
    void EnabledCurrentChanged(int Row);
    bool FAdjusting = false;
};

// True on OK: HideText is written and the toolbar rearranged. Cancel leaves
// both alone.
bool CustomizeToolbar(QToolBar* Toolbar, const QString& DefOrder, bool& HideText, bool NonModule);
