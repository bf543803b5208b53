#pragma once
// The toolbar button chooser: a small tool window at the mouse that lists
// every button of a toolbar as a check item; a click toggles that button at
// once through the caller's handler, and the window closes at a click
// anywhere outside it or when the program loses activation. Also the
// overflow submenus of the note editor's toolbar mirror their buttons.

#include <QDialog>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;

class TSelTBItemsDialog : public QDialog {
public:
    explicit TSelTBItemsDialog(QWidget* Parent = nullptr);
    ~TSelTBItemsDialog() override;

    QLabel *Label1 = nullptr, *Label2 = nullptr;
    QToolBar* ItemsTB = nullptr;
    QComboBox* NumRowsCB = nullptr;
    std::function<void(QAction* Sender)> FOnSelectClick;
    bool* FMultiline = nullptr;

    // Lists the toolbar's buttons (not the overflow submenus); Hidden: the
    // hidden buttons' tags as positive numbers, or nullptr to follow
    // visibility.
    void Fill(QWidget* Toolbar, const QStringList* Hidden);
    void FormShow();
    void NumRowsCBClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* E) override;
};

// Shows the chooser at the screen position modally; returns when it closes.
void ShowToolbarItemChooser(const QPoint& At, QWidget* Toolbar, const std::function<void(QAction*)>& Handler,
                            bool* Multiline, const QStringList* Hidden);
// The chooser while it is open (nullptr otherwise).
TSelTBItemsDialog* ToolbarItemChooser();

// Every item of an overflow submenu is enabled exactly when the first
// toolbar item with the same tag is.
void LastMoreSMIPopup(QMenu* Menu, QWidget* Toolbar);
