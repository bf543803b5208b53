/*
 * Turns pointer movement into a row limit: Start covers the parent and grabs the mouse, each move
 * converts the pointer's distance from the bottom edge into rows for SetMaxLines, and the release
 * destroys the overlay.
 */
#include "ui/foundation/tabs/ChangeMaxLineControl.h"

#include "ui/foundation/tabs/VexaCustomTabControl.h"

#include <QMouseEvent>

TChangeMaxLineControl::TChangeMaxLineControl(TVexaCustomTabControl* TabControl, QWidget* Host)
    : QWidget(Host), FTabControl(TabControl) {
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SplitVCursor);
    setMouseTracking(true);
}

void TChangeMaxLineControl::Start() {
    setGeometry(parentWidget()->rect());
    show();
    raise();
    grabMouse(Qt::SplitVCursor);
}

int TChangeMaxLineControl::RowsAt(int Y) const {
    const int D = std::max(1, FTabControl->FixedDim());
    // Half a row is added before dividing, so the count rounds to the nearest row: height 300, row
    // depth 24 and Y 250 give 62 / 24 = 2.
    return std::max(1, (height() + D / 2 - Y) / D);
}

void TChangeMaxLineControl::mouseMoveEvent(QMouseEvent* Event) {
    const int Rows = RowsAt(Event->position().toPoint().y());
    if (Rows == FTabControl->MaxLines()) return;
    const int Before = FTabControl->MaxLines();
    FTabControl->SetMaxLines(Rows);
    if (FTabControl->MaxLines() != Before) {
        if (FTabControl->OnMaxLinesChanged) FTabControl->OnMaxLinesChanged(FTabControl);
        emit FTabControl->maxLinesChanged();
    }
}

void TChangeMaxLineControl::mouseReleaseEvent(QMouseEvent* Event) {
    Q_UNUSED(Event);
    releaseMouse();
    hide();
    deleteLater();
}
