/*
 * Routes drag events from ordinary widgets to an attachment view, and decides which of a window's
 * two views is shown. TAttachmentsDropTargets is an event filter that borrows widgets and gives
 * them back on revoking. SelectAttachmentsView finds both views by walking the widget tree, shows
 * one, adjusts the tab or page button around the list and moves the drop registration to the shown
 * view. SetPageButtons has to run before it for pages switched by buttons, since the link is read
 * from a property of the page.
 */
#include "modules/frames/AttachmentsFrame.h"

#include "modules/frames/AttachmentCommon.h"

#include <QAbstractButton>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

// The frame is kept by reference and must outlive the event filtering.
TAttachmentsDropTargets::TAttachmentsDropTargets(TAttachmentsFrame& Frame) : FFrame(Frame) {}

// Qt drops the filter of a destroyed object by itself, but the widgets' own drop flags come back
// only through RevokeAll.
TAttachmentsDropTargets::~TAttachmentsDropTargets() {
    RevokeAll();
}

void TAttachmentsDropTargets::Register(QWidget* Widget) {
    if (!Widget) return;
    // A second entry for the same widget would record the flag already switched on here, and
    // revoking would then leave drops enabled.
    for (const TTarget& target : FTargets)
        if (target.Widget == Widget) return;
    // The widget's own flag has to be read before the next line overwrites it.
    FTargets.append({Widget, Widget->acceptDrops()});
    Widget->setAcceptDrops(true);
    Widget->installEventFilter(this);
}

void TAttachmentsDropTargets::RevokeAll() {
    // The QPointer is null for a widget destroyed since its registration; such entries are
    // skipped.
    for (const TTarget& target : FTargets)
        if (target.Widget) {
            target.Widget->removeEventFilter(this);
            target.Widget->setAcceptDrops(target.AcceptedDrops);
        }
    FTargets.clear();
}

QList<QWidget*> TAttachmentsDropTargets::Registered() const {
    QList<QWidget*> widgets;
    for (const TTarget& target : FTargets)
        if (target.Widget) widgets.append(target.Widget);
    return widgets;
}

// The four drag events end here, so the widget's own handlers don't see them; other events pass
// through.
bool TAttachmentsDropTargets::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
    case QEvent::DragEnter:
        FFrame.DragEnter(static_cast<QDragEnterEvent*>(Event));
        return true;
    case QEvent::DragMove:
        FFrame.DragOver(static_cast<QDragMoveEvent*>(Event));
        return true;
    case QEvent::DragLeave:
        FFrame.DragLeave(static_cast<QDragLeaveEvent*>(Event));
        return true;
    case QEvent::Drop:
        FFrame.Drop(static_cast<QDropEvent*>(Event));
        return true;
    default:
        return QObject::eventFilter(Watched, Event);
    }
}

namespace {

void AttFrameCollect(QWidget* Widget, QList<TAttachmentsFrame*>& Views) {
    for (QObject* child : Widget->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget) continue;
        // TAttachmentsFrame is no QObject, so qobject_cast can't find it and dynamic_cast crosses
        // over from the widget. The search doesn't descend into a view it has found.
        if (auto* view = dynamic_cast<TAttachmentsFrame*>(widget)) {
            Views.append(view);
            continue;
        }
        AttFrameCollect(widget, Views);
    }
}

TAttachmentsFrame* AttFrameFirst(QWidget* Owner, bool ListFrame) {
    for (TAttachmentsFrame* view : AttachmentViewsOf(Owner))
        if (view->IsListFrame() == ListFrame) return view;
    return nullptr;
}

// The page of a tab widget that holds Widget, with its tab widget.
QWidget* AttFrameTabPage(QWidget* Widget, QTabWidget*& Tabs) {
    // QTabWidget keeps its pages in an inner QStackedWidget, so a page is the widget whose parent
    // is a stack and whose grandparent is the tab widget. Walking outwards finds the innermost
    // such page.
    for (QWidget* page = Widget; page; page = page->parentWidget()) {
        QWidget* stack = page->parentWidget();
        if (stack && qobject_cast<QStackedWidget*>(stack))
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                Tabs = tabs;
                return page;
            }
    }
    Tabs = nullptr;
    return nullptr;
}

// The property of a stack page that holds the button showing it.
constexpr char AttFramePageButtonProperty[] = "VexaPageButton";

// Null when the property was not set, which is how AttFrameButtonPage tells stacks with buttons
// from others.
QAbstractButton* AttFramePageButton(QWidget* Page) {
    return qobject_cast<QAbstractButton*>(Page->property(AttFramePageButtonProperty).value<QObject*>());
}

// The page of a stack whose pages have buttons that holds Widget, with its
// stack.
QWidget* AttFrameButtonPage(QWidget* Widget, QStackedWidget*& Stack) {
    // A stack whose page has no button is passed over and the walk goes on outwards.
    for (QWidget* page = Widget; page; page = page->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget()); stack && AttFramePageButton(page)) {
            Stack = stack;
            return page;
        }
    Stack = nullptr;
    return nullptr;
}

// Shows or hides the button of Page with Shown, and with it the first
// page's when the stack has two pages; a hidden page that was shown gives
// way to the first other page.
void AttFrameShowPage(QStackedWidget& Stack, QWidget* Page, bool Shown) {
    // Page must have a button; AttFrameButtonPage returns only such pages.
    AttFramePageButton(Page)->setVisible(Shown);
    // With two pages and Page at index 1, hiding it hides both buttons, as a single one would have
    // nothing to switch to.
    if (Stack.count() == 2)
        if (QAbstractButton* first = AttFramePageButton(Stack.widget(0)); first && Stack.widget(0) != Page)
            first->setVisible(Shown);
    // Showing a page only brings its button back; it doesn't switch the stack to it.
    if (Shown || Stack.currentWidget() != Page) return;
    for (int i = 0; i < Stack.count(); ++i)
        if (QWidget* other = Stack.widget(i); other != Page) {
            Stack.setCurrentWidget(other);
            return;
        }
}

} // namespace

void SetPageButtons(std::initializer_list<std::pair<QWidget*, QAbstractButton*>> Pages) {
    // Stored as QObject*, the type AttFramePageButton reads back; a null button makes the page
    // count as having none.
    for (const auto& [page, button] : Pages)
        if (page) page->setProperty(AttFramePageButtonProperty, QVariant::fromValue<QObject*>(button));
}

QList<TAttachmentsFrame*> AttachmentViewsOf(QWidget* Owner) {
    QList<TAttachmentsFrame*> views;
    if (Owner) AttFrameCollect(Owner, views);
    return views;
}

TAttachmentsFrame* SelectAttachmentsView(QWidget* Owner, int ModuleIndex, bool NoDrops) {
    TAttachmentsFrame* list = AttFrameFirst(Owner, true);
    TAttachmentsFrame* tiles = AttFrameFirst(Owner, false);
    // Leaves before anything is changed. A null Owner also ends here, since no views are found for
    // it, so Owner can be used below.
    if (!list || !tiles) return nullptr;
    // Set on both views before the registration at the end, which it governs.
    list->SetNoDrops(NoDrops);
    tiles->SetNoDrops(NoDrops);
    const bool showList = AttachmentListMode(ModuleIndex);
    QWidget* listWidget = list->FrameWidget();
    listWidget->setVisible(showList);
    // Event and to-do editors keep their files tab whatever is shown.
    const QString ownerClass = QString::fromLatin1(Owner->metaObject()->className());
    // Both names are compared because a class without Q_OBJECT reports its base class's name.
    const bool keepsTab = Owner->objectName() == QLatin1String("TTaskDialog") ||
                          Owner->objectName() == QLatin1String("TToDoDialog") ||
                          ownerClass == QLatin1String("TTaskDialog") || ownerClass == QLatin1String("TToDoDialog");
    QTabWidget* tabs = nullptr;
    QStackedWidget* stack = nullptr;
    if (QWidget* page = AttFrameTabPage(listWidget, tabs); page && !keepsTab) {
        const int index = tabs->indexOf(page);
        tabs->setTabVisible(index, showList);
        // With the list on the second of two tabs, hiding only that one would leave a lone tab, so
        // tab 0 follows it.
        if (tabs->count() == 2) tabs->setTabVisible(0, showList);
    } else if (QWidget* buttonPage = AttFrameButtonPage(listWidget, stack); buttonPage && !keepsTab) {
        AttFrameShowPage(*stack, buttonPage, showList);
    }
    QWidget* tilesWidget = tiles->FrameWidget();
    QWidget* splitter = tiles->ViewSplitter();
    TAttachmentsFrame* shown;
    if (showList) {
        tilesWidget->hide();
        if (splitter) splitter->hide();
        // Revoking comes before registering. If both views registered one widget through
        // TAttachmentsDropTargets, a later revoke by the hidden view would reset the drop flag the
        // shown view needs.
        tiles->RevokeDragDropTargets();
        shown = list;
    } else {
        tilesWidget->show();
        if (splitter) splitter->show();
        list->RevokeDragDropTargets();
        shown = tiles;
    }
    shown->RegisterDragDropTargets();
    return shown;
}

TAttachmentsFrame* AttachmentsDropTarget(QWidget* Owner) {
    TAttachmentsFrame* list = AttFrameFirst(Owner, true);
    // isVisible is also false when a parent is hidden, so a list on an unselected tab yields the
    // tiles panel, or null if there is none.
    if (list && list->FrameWidget()->isVisible()) return list;
    return AttFrameFirst(Owner, false);
}
