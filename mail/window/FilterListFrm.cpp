// The drop-down list window with its filter box.

#include "mail/window/FilterListFrm.h"

#include "core/utils/DesktopServices.h"
#include "ui/foundation/widgets/Edits.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWheelEvent>

TFilterListForm::TFilterListForm(QWidget* Owner) : QWidget(Owner, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("FilterListForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(ScaleByDPI(387), ScaleByDPI(232));
    setAutoFillBackground(true);
    QPalette p = palette();
    // The window itself takes the highlight colour; the layout's margin of one pixel leaves it
    // visible as a thin frame around the edit and the list.
    p.setColor(QPalette::Window, p.color(QPalette::Highlight));
    setPalette(p);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    FilterEd = new TEdit(this);
    FilterEd->setObjectName(QStringLiteral("FilterEd"));
    FilterEd->setFixedHeight(ScaleByDPI(21));
    layout->addWidget(FilterEd);
    ListVT = new QTreeView(this);
    ListVT->setObjectName(QStringLiteral("ListVT"));
    ListVT->setFrameShape(QFrame::NoFrame);
    ListVT->setHeaderHidden(true);
    ListVT->setRootIsDecorated(false);
    ListVT->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListVT->setAllColumnsShowFocus(true);
    ListVT->setUniformRowHeights(true);
    layout->addWidget(ListVT, 1);
    MagnBtn = new QToolButton(FilterEd);
    MagnBtn->setObjectName(QStringLiteral("MagnBtn"));
    MagnBtn->setEnabled(false);
    MagnBtn->setAutoRaise(true);
    MagnBtn->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    // The window filters its own events, so that eventFilter sees its WindowDeactivate.
    installEventFilter(this);
    FormCreate();
}

void TFilterListForm::FormCreate() {
    // For an edit 21 pixels high the button is a square of 19, and the text starts at 23, clear of
    // the icon.
    const int side = std::max(1, FilterEd->height() - 2);
    MagnBtn->setGeometry(1, 1, side, side);
    QPalette p = MagnBtn->palette();
    p.setColor(QPalette::Button, p.color(QPalette::Base));
    MagnBtn->setPalette(p);
    FilterEd->SetTextLeft(side + 4);
    FilterEd->SetTextTop(2);
}

void TFilterListForm::FormDeactivate() {
    if (FClosed) return;
    // Set before OnClose and close(): closing hides the window, and hideEvent calls this method
    // again. Without the flag OnClose would run a second time.
    FClosed = true;
    if (OnClose) OnClose();
    close();
}

void TFilterListForm::FormMouseWheel(QWheelEvent* Event) {
    // The focused list is left out here, as it handles the wheel itself.
    if (ListVT->hasFocus()) return;
    QScrollBar* bar = ListVT->verticalScrollBar();
    // One usual wheel notch of 120 moves the bar by 30 units; turning the wheel away from the user
    // gives a positive delta and so a lower value.
    bar->setValue(bar->value() - Event->angleDelta().y() / 4);
    Event->accept();
}

void TFilterListForm::hideEvent(QHideEvent* Event) {
    QWidget::hideEvent(Event);
    // A click outside hides the pop-up: that is its deactivation.
    FormDeactivate();
}

void TFilterListForm::wheelEvent(QWheelEvent* Event) { FormMouseWheel(Event); }

bool TFilterListForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == this && Event->type() == QEvent::WindowDeactivate) FormDeactivate();
    return QWidget::eventFilter(Watched, Event);
}
