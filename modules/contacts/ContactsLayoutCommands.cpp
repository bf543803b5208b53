// The contacts window's layout commands: the switch between the people and
// the table layouts, the people layout's sort menu, the splitters between
// the groups tree, the list and the details pane (their limits and their
// look), the automatic scrolling while dragging and the attachments tab.
#include "modules/contacts/ContactsForm.h"

#include "core/items/ModuleViews.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/Colors.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/TreeNodes.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <functional>

namespace {

// Paints a widget (a splitter's handle) by the window's own routine.
class TPaintFilter : public QObject {
public:
    // The target becomes the filter's parent and deletes it with itself, so callers create the
    // filter with new and keep no pointer.
    TPaintFilter(QWidget* Target, std::function<void(QPainter&)> Paint) : QObject(Target), FPaint(std::move(Paint)) {
        Target->installEventFilter(this);
    }

protected:
    // Returning true for a paint event keeps the widget's own painting from running, so the
    // routine must fill the whole area. Other events pass through unchanged.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Paint) return false;
        QPainter canvas(static_cast<QWidget*>(Watched));
        FPaint(canvas);
        return true;
    }

private:
    std::function<void(QPainter&)> FPaint;
};

// The sort fields the people layout offers; the first three sort ascending.
constexpr qint32 ListSortFields[] = {1, 2, 21, 96, 94, 93};

// Must agree with the order of ListSortFields above: a field added to its ascending part has to be
// named here too.
bool SortsAscending(qint32 FieldID) {
    return FieldID == 1 || FieldID == 2 || FieldID == 21;
}

} // namespace

void TContactsForm::BuildLayoutCommands() {
    // Builds one table-view submenu. It runs twice, as the menu bar and the toolbar each need
    // their own object names. The order of the entries is fixed: the index i is passed to
    // SplitModeClick, and LayoutVSMIPopup finds the entry to check by its position.
    const auto build = [this](const char* Name, const char* const Items[3]) {
        auto* menu = new QMenu(GetLangStr(120), this);
        menu->setObjectName(QString::fromLatin1(Name));
        menu->menuAction()->setObjectName(QString::fromLatin1(Name));
        auto* group = new QActionGroup(menu);
        const int texts[] = {2090, 1678, 1676};
        for (int i = 0; i < 3; ++i) {
            QAction* a = menu->addAction(GetLangStr(texts[i]));
            a->setObjectName(QString::fromLatin1(Items[i]));
            a->setCheckable(true);
            SetTag(a, -texts[i]);
            group->addAction(a);
            connect(a, &QAction::triggered, this, [this, i] { SplitModeClick(i); });
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { LayoutVSMIPopup(menu); });
        return menu;
    };
    static const char* const viewItems[3] = {"ListViewVMI", "DetBottomVMI", "DetRightVMI"};
    static const char* const toolbarItems[3] = {"ListViewTBMI", "DetBottomTBMI", "DetRightTBMI"};
    TableViewVSMI = build("TableViewVSMI", viewItems);
    TableViewTBSMI = build("TableViewTBSMI", toolbarItems);
    auto* layoutBtn = new QToolButton(TopTB);
    layoutBtn->setObjectName(QStringLiteral("TableViewTBSMIBtn"));
    layoutBtn->setText(GetLangStr(6042));
    // The toolbar's Layout menu holds the table-view submenu; the layout
    // switches join it once they exist (the menu bar is built last).
    LayoutTBSMI = new QMenu(GetLangStr(6042), this);
    LayoutTBSMI->setObjectName(QStringLiteral("LayoutTBSMI"));
    LayoutTBSMI->menuAction()->setObjectName(QStringLiteral("LayoutTBSMI"));
    SetTag(LayoutTBSMI->menuAction(), -6042);
    LayoutTBSMI->addMenu(TableViewTBSMI);
    SetTag(TableViewTBSMI->menuAction(), -120);
    SetTag(TableViewVSMI->menuAction(), -120);
    layoutBtn->setMenu(LayoutTBSMI);
    layoutBtn->setPopupMode(QToolButton::InstantPopup);
    SetTag(layoutBtn, -6042);
    QAction* layoutItem = TopTB->addWidget(layoutBtn);
    // The item's data is read, changed and written back, so that its other values are kept.
    TMenuItemData data = MenuItemData(layoutItem);
    data.Tag = -6042;
    SetMenuItemData(layoutItem, data);

    connect(ListSortPM, &QMenu::aboutToShow, this, [this] { ListSortPMPopup(); });

    if (auto* outer = qobject_cast<QSplitter*>(ListsPan->parentWidget())) {
        connect(outer, &QSplitter::splitterMoved, this, [this, outer] {
            const QList<int> sizes = outer->sizes();
            // The arithmetic below expects exactly two panes, the lists first and the details
            // second.
            if (sizes.size() != 2) return;
            const bool beside = LayoutMode() % 2 != 0;
            const int total = sizes[0] + sizes[1];
            // Beside: the lists' width is limited; below: the pane's height.
            const int proposed = beside ? sizes[0] : sizes[1];
            // The lower limit may be larger than the room there is, so the result is cut to the
            // total and the other pane never gets a negative size.
            const int allowed = std::min(Splitter1CanResize(proposed), total);
            // Sizes are set only when the limit changed them, and setSizes does not send
            // splitterMoved, so this handler does not call itself. Below the lists at 96 DPI,
            // panes of 450 and 50 become 500 and 0.
            if (allowed != proposed)
                outer->setSizes(beside ? QList<int>{allowed, total - allowed} : QList<int>{total - allowed, allowed});
            // Comes after the correction because it reads the pane's final height.
            Splitter1Moved();
        });
    }
    new TPaintFilter(Splitter1, [this](QPainter& Canvas) { Splitter1Paint(Canvas); });
    new TPaintFilter(Splitter2, [this](QPainter& Canvas) { Splitter2Paint(Canvas); });
}

// ---- Layout -----------------------------------------------------------------------------------------

void TContactsForm::SplitModeClick(int Position) {
    SaveData();
    // Turns the menu position into the stored mode: position 0 gives 3, 1 gives 0 and 2 gives 1.
    // Elsewhere an odd mode is treated as details beside the list and an even one as below it.
    int mode = Position - 1;
    if (mode == -1) mode = 3;
    Settings::Contacts::VerticalSplit2 = mode;
    ContactsVT->setUpdatesEnabled(false);
    try {
        ApplyLayoutMode();
    } catch (const std::exception& E) {
        // A failed layout is logged and not passed on, so the contacts are still loaded and the
        // list's updates are switched on again.
        AddLog(QStringLiteral("The contacts layout was not applied: %1").arg(QString::fromUtf8(E.what())));
    }
    LoadContacts(QString(), false);
    ContactsVT->setUpdatesEnabled(true);
    ResetNodeHeights(ContactsVT);
}

void TContactsForm::LayoutVSMIPopup(QMenu* Menu) {
    const QList<QAction*> items = Menu->actions();
    for (QAction* a : items) a->setChecked(false);
    const int mode = LayoutMode();
    // The reverse of the mapping in SplitModeClick: mode 3 checks entry 0, mode 0 entry 1 and mode
    // 1 entry 2. A mode of 2 would give index 3, past the three entries, and checks nothing.
    const int checked = mode == 3 ? 0 : mode + 1;
    if (checked < items.size()) items[checked]->setChecked(true);
}

// ---- The people layout's sort menu -----------------------------------------------------------------

void TContactsForm::ListSortPMPopup() {
    // The menu is built anew at each opening, because the check mark and the arrow depend on the
    // current sort.
    ListSortPM->clear();
    auto* group = new QActionGroup(ListSortPM);
    const qint32 sort = FContView->SortField();
    for (const qint32 field : ListSortFields) {
        QString caption = field == 93 ? GetLangStr(248) : FContView->GetFieldName(field);
        // The sign of the sort field holds the direction, so fields are compared without it. A
        // sort of -2 marks field 2 with a down arrow, and 2 marks it with an up arrow. Field 93
        // has one direction and gets no arrow.
        const bool current = field == std::abs(sort);
        if (current && field != 93) caption += sort < 0 ? QStringLiteral(" \u2193") : QStringLiteral(" \u2191");
        QAction* a = ListSortPM->addAction(caption);
        a->setCheckable(true);
        a->setChecked(current);
        SetTag(a, field);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, field] { ListSortItemClick(field); });
    }
}

// Picks the signed sort field for a click. With sort 1, a click on 1 gives -1 and the next one 1
// again; a click on 96 gives -96, its starting direction. Field 93 gives -93 however often it is
// clicked.
void TContactsForm::ListSortItemClick(qint32 FieldID) {
    const qint32 sort = FContView->SortField();
    // The creation time stays newest first; the same field again reverses.
    const qint32 next =
        (FieldID != std::abs(sort) || FieldID == 93) ? (SortsAscending(FieldID) ? FieldID : -FieldID) : -sort;
    FContView->SetSortField(next);
    LoadContacts(QString(), false);
    ContactsVTResize();
}

// ---- Splitters --------------------------------------------------------------------------------------

int TContactsForm::Splitter1CanResize(int NewSize) const {
    if (LayoutMode() % 2 != 0) {
        // Details at the right: the contact list keeps some width.
        const int listLeft = ListsPan->x() + ContactsPan->x() + ContactsVT->x();
        // The positions of the nested panels add up to the list's left edge, and 20 scaled pixels
        // are kept beyond it. With an edge at 200 and no scaling, a wish for 150 becomes 220.
        return std::max(NewSize, listLeft + ScaleByDPI(20));
    }
    // Details at the bottom: a pane lower than 60 scaled pixels collapses.
    const double dpi = screen() ? screen()->logicalDotsPerInch() : 96.0;
    // At 96 DPI the limit is 60, at 144 DPI it is 90: there 89 becomes 0 and 90 stays. Without a
    // screen 96 DPI is assumed.
    return NewSize < qRound(dpi * 60.0 / 96.0) ? 0 : NewSize;
}

void TContactsForm::Splitter1Moved() {
    // Below the lists the pane may collapse (its height 0), beside them not.
    if (auto* outer = qobject_cast<QSplitter*>(ListsPan->parentWidget())) outer->setCollapsible(1, LayoutMode() % 2 == 0);
    // Beside the lists the height says nothing about a collapsed pane, so the details are not
    // shown or hidden here.
    if (LayoutMode() % 2 != 0) return;
    // Without a focused contact the detail refresh decides.
    if (PreviewPnl->height() <= 0) ContactEditPC->hide();
    else if (GetFocusedContact()) ContactEditPC->show();
}

void TContactsForm::Splitter1Paint(QPainter& Canvas) {
    const QRect r = Splitter1->rect();
    // The handle takes the window colour while the details are visible, and a grey tone when they
    // are hidden.
    Canvas.fillRect(r, ContactEditPC->isVisible() ? ToQColor(clWindow) : ToQColor(cl3DLight));
    if (LayoutMode() % 2 != 0) {
        Canvas.setPen(ToQColor(clScrollBar));
        Canvas.drawLine(r.topLeft(), r.topRight());
        Canvas.drawLine(r.topLeft(), r.bottomLeft());
    }
}

void TContactsForm::Splitter2Paint(QPainter& Canvas) {
    const QRect r = Splitter2->rect();
    Canvas.fillRect(r, GroupsVT->palette().color(QPalette::Base));
    Canvas.setPen(ToQColor(clScrollBar));
    Canvas.drawLine(r.topLeft(), r.topRight());
    // QRect::right() is the last column inside the rectangle, so this line stands one pixel before
    // it: for a handle 5 wide it is drawn at x 3.
    Canvas.drawLine(QPoint(r.right() - 1, r.top()), QPoint(r.right() - 1, r.bottom()));
}

// ---- Dragging and the attachments tab ---------------------------------------------------------------

void TContactsForm::ScrollTimerTimer() {
    // The timer's tag holds both tree and direction: 1 and 2 scroll the groups tree up and down, 3
    // scrolls the contacts up, and other values scroll them down.
    const int tag = ScrollTimer->property("Tag").toInt();
    QTreeView* tree = (tag == 1 || tag == 2) ? static_cast<QTreeView*>(GroupsVT) : static_cast<QTreeView*>(ContactsVT);
    const QModelIndex under = tree->indexAt(tree->viewport()->mapFromGlobal(QCursor::pos()));
    if (!under.isValid()) return;
    const QModelIndex next = (tag == 1 || tag == 3) ? tree->indexAbove(under) : tree->indexBelow(under);
    // Brings in one neighbouring row per tick. EnsureVisible does not move a row that is already
    // in view, so the tree scrolls when the cursor is on a row at its edge and rests elsewhere.
    if (next.isValid()) tree->scrollTo(next, QAbstractItemView::EnsureVisible);
}

void TContactsForm::AttachmTabBtnClick() {
    // The page changes only if its tab is shown, but the tab buttons are updated in both cases, so
    // that they match the page that is really current.
    if (PageTabVisible(AttachmTS)) ContactEditPC->setCurrentWidget(AttachmTS);
    UpdateTabButtons();
}
