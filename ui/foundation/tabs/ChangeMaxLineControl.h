#pragma once
// The transparent surface laid over a window while the user drags the top
// edge of a bottom tab strip to show more or fewer rows. It holds the mouse
// for the drag and removes itself when the button is released.

#include <QWidget>

class TVexaCustomTabControl;

class TChangeMaxLineControl : public QWidget {
    Q_OBJECT
public:
    TChangeMaxLineControl(TVexaCustomTabControl* TabControl, QWidget* Host);
    // Covers the host and takes the mouse.
    void Start();
    // The rows a pointer at Y on the surface asks for (at least 1).
    int RowsAt(int Y) const;

protected:
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void paintEvent(QPaintEvent*) override {}

private:
    TVexaCustomTabControl* FTabControl;
};
