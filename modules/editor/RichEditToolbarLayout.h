#pragma once
// The note editor's main toolbar: a row of tool buttons, one per action, that
// either wraps onto further rows or stays one row without an extension
// button (the frame folds buttons into overflow submenus itself). Each item
// carries its own shown state, apart from its action's visibility, so a
// button folded away keeps its command's shortcut.

#include <QWidget>

#include <vector>

class QAction;
class QActionEvent;

class TRichEditToolbar : public QWidget {
public:
    explicit TRichEditToolbar(QWidget* Parent = nullptr);
    ~TRichEditToolbar() override;

    // As QToolBar's: a hosted control, a separator.
    QAction* addWidget(QWidget* Widget);
    QAction* addSeparator();
    QWidget* widgetForAction(QAction* Action) const;

    // Several rows instead of one.
    void SetMultiLine(bool Value);
    bool MultiLine() const { return FMultiLine; }

    // The item's own shown state (an action hidden as such is never shown).
    void SetItemVisible(QAction* Action, bool Visible);
    bool ItemVisible(QAction* Action) const;

    // The width the shown items need in one row: their size hints, the
    // spacing between them and the margins.
    int NeededWidth() const;
    // The width one item adds to a row when shown (0 when unknown).
    int ItemWidth(QAction* Action) const;

    // While held, visibility changes are only noted; releasing applies them
    // to the buttons and places the items once.
    void HoldLayout();
    void ReleaseLayout();
    // Places every shown item (the toolbar's measuring pass).
    void PlaceItems();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return FMultiLine; }
    int heightForWidth(int Width) const override;

    static constexpr int Spacing = 2;
    static constexpr int Margin = 2;

protected:
    void actionEvent(QActionEvent* E) override;
    void resizeEvent(QResizeEvent* E) override;
    bool event(QEvent* E) override;

private:
    struct TItem {
        QAction* Action = nullptr;
        QWidget* Widget = nullptr;
        bool Own = false;      // a button or separator made here
        bool Shown = true;     // the item's own state
        bool Applied = false;  // what the widget was last given
        int Width = 0;         // while held: the size hint's width and the spacing
    };
    std::vector<TItem> FItems;
    bool FMultiLine = false;
    int FHeld = 0;
    int FHeldNeed = 0;
    bool FPlacing = false;

    TItem* Find(QAction* Action);
    const TItem* Find(QAction* Action) const;
    bool Effective(const TItem& I) const;
    void Apply(TItem& I);
    // The rows' height for a width (wrapping), or the one row's.
    int LayoutHeight(int Width, bool Place);
    int RowHeight() const;
};
