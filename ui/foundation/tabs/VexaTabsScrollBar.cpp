/*
 * A scroll bar that takes no keyboard focus and sends its wheel events to the tab control instead
 * of handling them.
 */
#include "ui/foundation/tabs/VexaTabsScrollBar.h"

#include "ui/foundation/tabs/VexaCustomTabControl.h"

#include <QApplication>
#include <QWheelEvent>

TVexaTabsScrollBar::TVexaTabsScrollBar(TVexaCustomTabControl* TabControl)
    : QScrollBar(Qt::Vertical, TabControl), FTabControl(TabControl) {
    setFocusPolicy(Qt::NoFocus);
}

void TVexaTabsScrollBar::wheelEvent(QWheelEvent* Event) {
    QApplication::sendEvent(FTabControl, Event);
}
