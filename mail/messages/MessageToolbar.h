#pragma once
// The button bar of a message window (the reader's and the composer's): the
// bar shows an item of its own for each window command placed on it, so
// that taking a button off hides neither the command in the menus nor its
// shortcut; the built-in layout, the layout kept in the settings (empty
// while it is the built-in one), the customise dialog, the remove entry of
// the bar's pop-up, icons only or with captions, and captions fitted to the
// bar's width (from the right off, from the left back on).

#include "core/settings/Settings.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

class QAction;
class QPoint;
class QToolBar;

class TMessageToolbar : public QObject {
public:
    // Order and HideText are the settings of this bar's layout and its
    // caption mode.
    TMessageToolbar(QToolBar* Bar, TTextSetting& Order, TBoolSetting& HideText);

    QToolBar* Bar() const { return FBar; }
    // Gives every command of Commands that is on the bar an item of its own
    // in its place (following its command's caption, picture, hint, state
    // and visibility), names every item by its command's tag, then takes
    // the built-in layout, applies the caption mode and the stored layout.
    void Init(const QList<QAction*>& Commands);
    // The bar item of a command (the command itself when it has none).
    QAction* BarItem(QAction* Command) const { return FBarItems.value(Command, Command); }
    // The layout text as the user arranged it (items hidden by their
    // command's state count as on the bar).
    QString Layout();
    const QString& DefaultLayout() const { return FDefaultLayout; }
    // The customise dialog over the built-in layout; on OK the caption mode
    // and the layout are stored (empty when it is the built-in one) and the
    // caption mode applied again. False when cancelled.
    bool Customize();
    // The pop-up opens at Pos (bar coordinates): the item there becomes the
    // one to remove, unless it is a separator or none. True when there is one.
    bool PopupAt(const QPoint& Pos);
    QAction* RemoveCandidate() const { return FRemoveItem; }
    // Takes the pop-up's item off: hidden, moved to the end, and the layout
    // stored as it is then.
    void RemoveItem();
    // Every button icon only while HideText is set, else icon and caption;
    // then the captions are fitted.
    void ApplyTextMode();
    void FitTexts();
    // The width the bar's visible items need as they are shown now.
    int NeededWidth() const;
    // The dialog the customise entry opens (tests replace it).
    using TCustomizeDialog = std::function<bool(QToolBar* Bar, const QString& DefaultLayout, bool& HideText)>;
    static TCustomizeDialog& CustomizeDialogHook();
    // Runs after every change of the layout: the bar makes new buttons for
    // the items it moved, so what the owner set on its buttons goes again.
    std::function<void()> OnLayoutChanged;

protected:
    // The captions are fitted again whenever the bar's width changes.
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void InLayoutView(const std::function<void()>& Step);
    void SyncItem(QAction* Command, QAction* Item);

    QToolBar* FBar;
    TTextSetting& FOrder;
    TBoolSetting& FHideText;
    QString FDefaultLayout;
    QHash<QAction*, QAction*> FBarItems;
    // Bar items the user took off the bar (the others follow their commands).
    QSet<QAction*> FBarHidden;
    QAction* FRemoveItem = nullptr;
    bool FFitting = false;
};
