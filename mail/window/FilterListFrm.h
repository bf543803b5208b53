#pragma once
// The borderless drop-down list window with a filter box at its top: the
// folder chooser of the mail-rule editor's action rows. It is a pop-up
// top-level window, so a click outside closes it; the owner fills the list,
// sets its events and places it, and is told when it closes. It frees
// itself when closed unless the owner keeps it.

#include <QWidget>
#include <functional>

class QToolButton;
class QTreeView;
class QWheelEvent;
class TEdit;

class TFilterListForm : public QWidget {
public:
    explicit TFilterListForm(QWidget* Owner);

    TEdit* FilterEd = nullptr;
    QTreeView* ListVT = nullptr;
    QToolButton* MagnBtn = nullptr;
    // Set by the owner: runs once when the window closes (any way).
    std::function<void()> OnClose;

    void FormCreate();
    void FormDeactivate();
    // Over the window but not the focused list: a quarter of the delta.
    void FormMouseWheel(QWheelEvent* Event);

protected:
    void hideEvent(class QHideEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    bool eventFilter(QObject* Watched, class QEvent* Event) override;

private:
    bool FClosed = false;
};
