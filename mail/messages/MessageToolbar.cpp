/*
 * Replaces the window commands on a tool bar by items of the bar's own, copies each command's look
 * and state to its item through SyncItem and sends clicks back by triggering the command. Init
 * needs a bar that is already filled. Reading, storing or changing the layout goes through
 * InLayoutView: for the length of a step an item's visibility means "the user left it on the bar",
 * and afterwards the commands' own visibility applies again. FBarHidden carries the user's choice
 * between steps. Captions are fitted after layout and mode changes and when the bar's width
 * changes.
 */
#include "mail/messages/MessageToolbar.h"

#include "mail/messages/ToolbarFitting.h"

#include "modules/frames/CustomizeToolbarDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/ToolbarLayout.h"

#include <QAction>
#include <QResizeEvent>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>


TMessageToolbar::TMessageToolbar(QToolBar* Bar, TTextSetting& Order, TBoolSetting& HideText)
    : QObject(Bar), FBar(Bar), FOrder(Order), FHideText(HideText) {
    Bar->installEventFilter(this);
}

bool TMessageToolbar::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FBar && Event->type() == QEvent::Resize) {
        const auto* Resize = static_cast<QResizeEvent*>(Event);
        // The height plays no part in fitting, and returning false below lets the bar handle the
        // event itself.
        if (Resize->size().width() != Resize->oldSize().width()) FitTexts();
    }
    return false;
}

TMessageToolbar::TCustomizeDialog& TMessageToolbar::CustomizeDialogHook() {
    static TCustomizeDialog Hook;
    return Hook;
}

void TMessageToolbar::SyncItem(QAction* Command, QAction* Item) {
    Item->setText(Command->text());
    Item->setIcon(Command->icon());
    Item->setToolTip(Command->toolTip());
    Item->setEnabled(Command->isEnabled());
    Item->setCheckable(Command->isCheckable());
    Item->setChecked(Command->isChecked());
    for (const char* Name : {"ImageIndex", "HelpContext"}) Item->setProperty(Name, Command->property(Name));
    // An item the user took off stays hidden even when its command changes or becomes visible.
    if (!FBarHidden.contains(Item)) Item->setVisible(Command->isVisible());
}

void TMessageToolbar::Init(const QList<QAction*>& Commands) {
    for (QAction* A : FBar->actions()) {
        // Separators, embedded widgets and actions outside Commands stay on the bar as they are.
        // The loop runs over a copy of the action list, so replacing entries is fine.
        if (IsToolbarSeparator(A) || qobject_cast<QWidgetAction*>(A) || !Commands.contains(A)) continue;
        auto* Item = new QAction(FBar);
        Item->setObjectName(A->objectName() + QStringLiteral("TBI"));
        SetTag(Item, TagOf(A));
        FBar->insertAction(A, Item);
        FBar->removeAction(A);
        FBarItems.insert(A, Item);
        SyncItem(A, Item);
        connect(A, &QAction::changed, Item, [this, A, Item] { SyncItem(A, Item); });
        connect(Item, &QAction::triggered, A, [A] { A->trigger(); });
    }
    // Layouts name the items by tag: every item carries its command's.
    for (QAction* A : FBar->actions()) {
        if (IsToolbarSeparator(A) || MenuItemData(A).Tag != 0) continue;
        TMenuItemData Data = MenuItemData(A);
        Data.Tag = TagOf(A);
        SetMenuItemData(A, Data);
    }
    InLayoutView([this] {
        // Taken before the stored layout is applied, because Customize compares with it later.
        FDefaultLayout = GetToolbarLayout(FBar, true);
        ApplyTextMode();
        const QString Stored = FOrder.Get();
        if (!Stored.isEmpty() && Stored != GetToolbarLayout(FBar, true)) SetToolbarLayout(FBar, Stored, false, true);
    });
}

void TMessageToolbar::InLayoutView(const std::function<void()>& Step) {
    // An item hidden by its command alone is shown for the step, so it counts as being on the bar;
    // SyncItem hides it again afterwards.
    for (QAction* Item : FBarItems) Item->setVisible(!FBarHidden.contains(Item));
    Step();
    // Built anew from what the step left hidden, before SyncItem mixes the commands' visibility in
    // again.
    FBarHidden.clear();
    for (auto It = FBarItems.cbegin(); It != FBarItems.cend(); ++It) {
        if (!It.value()->isVisible()) FBarHidden.insert(It.value());
        SyncItem(It.key(), It.value());
    }
    // Buttons the bar made again show their menus as their items say.
    for (QAction* A : FBar->actions())
        if (auto* Button = qobject_cast<QToolButton*>(FBar->widgetForAction(A)); Button && A->menu())
            if (Button->popupMode() == QToolButton::DelayedPopup) Button->setPopupMode(QToolButton::InstantPopup);
    if (OnLayoutChanged) OnLayoutChanged();
    FitTexts();
}

QString TMessageToolbar::Layout() {
    QString Text;
    InLayoutView([&] { Text = GetToolbarLayout(FBar, true); });
    return Text;
}

bool TMessageToolbar::Customize() {
    bool HideText = FHideText.Get();
    bool Done = false;
    InLayoutView([&] {
        const TCustomizeDialog& Dialog = CustomizeDialogHook();
        Done = Dialog ? Dialog(FBar, FDefaultLayout, HideText) : CustomizeToolbar(FBar, FDefaultLayout, HideText, true);
        if (!Done) return;
        FHideText = HideText;
        const QString Text = GetToolbarLayout(FBar, true);
        FOrder = Text == FDefaultLayout ? QString() : Text;
        ApplyTextMode();
    });
    return Done;
}

bool TMessageToolbar::PopupAt(const QPoint& Pos) {
    QAction* Item = FBar->actionAt(Pos);
    FRemoveItem = Item && !IsToolbarSeparator(Item) ? Item : nullptr;
    return FRemoveItem != nullptr;
}

void TMessageToolbar::RemoveItem() {
    QAction* Item = FRemoveItem;
    FRemoveItem = nullptr;
    // The bar may have changed since the pop-up opened; the search compares pointers only and does
    // not touch Item.
    if (!Item || !FBar->actions().contains(Item)) return;
    InLayoutView([&] {
        Item->setVisible(false);
        FBar->removeAction(Item);
        FBar->addAction(Item);
        FOrder = GetToolbarLayout(FBar, true);
    });
}

void TMessageToolbar::ApplyTextMode() {
    // A command without an image keeps its caption in either mode: the
    // button draws its text when there is no image to draw.
    const Qt::ToolButtonStyle Style = FHideText.Get() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
    for (QAction* A : FBar->actions())
        if (auto* Button = qobject_cast<QToolButton*>(FBar->widgetForAction(A))) Button->setToolButtonStyle(Style);
    FitTexts();
}

int TMessageToolbar::NeededWidth() const { return ToolbarItemsWidth(*FBar); }

void TMessageToolbar::FitTexts() {
    // Icons alone need no fitting, and FFitting stops a resize caused by the fitting from starting
    // another round.
    if (FFitting || FHideText.Get()) return;
    FFitting = true;
    FitToolbarCaptions(*FBar);
    FFitting = false;
}
