#pragma once
// TTagToolBarFrame: the small formatting toolbar over the rich-text fields
// of an editor window. It has no formatting of its own: its buttons take
// the actions of the field of its window that has the focus (or the
// first one), checked every 250 ms; buttons that do not fit move into a
// drop-down at its end, or, when the bar wraps (the contact, group and
// password editors), onto further rows. The window owns the frame; the bound field is only
// watched (a destroyed field unbinds the bar).

#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QFrame;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;
class TTagEditFrame;

class TTagToolBarFrame : public QWidget {
public:
    explicit TTagToolBarFrame(QWidget* Parent = nullptr);
    ~TTagToolBarFrame() override;

    // The bound field, nullptr when none.
    TTagEditFrame* FTagEditFrame() const { return FBound.data(); }
    void SetTagEditFrame(TTagEditFrame* Frame);
    void ArrangeItems();
    // The first rich-text field below Control (with FocusedOnly: whose editor has the focus).
    static TTagEditFrame* FindEditFrame(QWidget* Control, bool FocusedOnly);
    void Timer1Timer();
    void FontColorBtnPopup();
    void FontBackColorBtnPopup();
    void LastMoreSMIPopup();
    void AttachFileBtnClick();
    // Wrapping instead of the more drop-down (contact, group and password editors).
    bool Wrapping() const { return FWrapping; }
    void SetWrapping(bool Value);

    QFrame* Shape1 = nullptr;
    QToolBar* TBXToolbar1 = nullptr;
    QAction *BoldBtn = nullptr, *ItalicBtn = nullptr, *UnderlineBtn = nullptr, *StrikeBtn = nullptr,
            *FontColorBtn = nullptr, *FontBackColorBtn = nullptr, *BulletsBtn = nullptr, *NumberingBtn = nullptr,
            *ChBoxesBtn = nullptr, *SelectTagsBtn = nullptr, *HyperlinkBtn = nullptr, *InsDateTimeBtn = nullptr,
            *AttachFileBtn = nullptr, *AssigneeBtn = nullptr, *LastMoreSMI = nullptr;
    QMenu* LastMoreMenu = nullptr;
    QTimer* Timer1 = nullptr;
    // Binds the select-tags button to the window's action (shown, enabled
    // and triggered with it); nullptr hides the button again.
    void SetSelectTagsAction(QAction* Action);
    // The window's click handler of the assignee button; the button shows only with one.
    std::function<void()> OnAssigneeClick;
    // The colour bar under a colour button's glyph: hollow (grey outline)
    // when disabled, without colour or in the window colour.
    static bool ColorBarHollow(bool Enabled, const QColor& Color);

    // The toolbar items in their order (without the more drop-down).
    QList<QAction*> Items() const;
    // The items moved into the more drop-down, in order.
    QList<QAction*> MoreItems() const;
    // The items a wrapping bar carries on its further rows, in order.
    QList<QAction*> WrappedItems() const;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void BindAction(QAction* Button, QAction* Source);
    void UpdateColorIcon(QAction* Button, const QColor& Color);

    QPointer<TTagEditFrame> FBound;
    bool FWrapping = false;
    QList<QAction*> FMoved;
    // A wrapping bar's further rows, each taking what does not fit on the one above.
    QList<QToolBar*> FWrapRows;
    QToolBar* WrapRow(int Index);
    QList<QMetaObject::Connection> FBindings;
    QPointer<QAction> FSelectTagsAction;
    QList<QMetaObject::Connection> FSelectTagsBindings;
};
