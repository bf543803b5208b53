#pragma once
// The vertical scroll bar of a bottom tab strip that shows only some of its
// rows; the mouse wheel over it scrolls the rows of its tab control.

#include <QScrollBar>

class TVexaCustomTabControl;

class TVexaTabsScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit TVexaTabsScrollBar(TVexaCustomTabControl* TabControl);

protected:
    void wheelEvent(QWheelEvent* Event) override;

private:
    TVexaCustomTabControl* FTabControl;
};
