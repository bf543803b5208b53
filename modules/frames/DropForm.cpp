/*
 * Shows a translucent box over a drop target during a drag and tracks whether the cursor is over
 * it. ShowInBounds places the box, CheckMouse updates FActive, and PaintBox draws frame, icon and
 * caption from that state. Show, activation and mouse-move events also check the left button, so
 * the box goes away once it is up. CreateDropForm hands such a box out as an IDropOverlay.
 */
#include "modules/frames/DropForm.h"

#include "core/platform/PointerButtons.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

namespace {

// Does not own the list: it turns null when the list is destroyed, and DropIconList then falls
// back to the main window's.
QPointer<TImageList> DropFormIcons;

class TDropFormBox : public QWidget {
public:
    explicit TDropFormBox(TDropForm* Form) : QWidget(Form), FForm(Form) {
        // Qt does not erase the background before painting, so PaintBox has to cover the whole
        // box.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        FForm->PaintBox(painter, width(), height());
    }
    void resizeEvent(QResizeEvent*) override {}

private:
    TDropForm* FForm;
};

} // namespace

void SetDropIconList(TImageList* List) {
    DropFormIcons = List;
}

TImageList* DropIconList() {
    return DropFormIcons ? DropFormIcons.data() : MainImageList(TMainImageList::DropIconsIL);
}

// The form filters its own events as well as the box's. Both track the mouse so that moves arrive
// with no button pressed, which is when the overlay has to hide.
TDropForm::TDropForm(QWidget* Owner, int Mode)
    : QWidget(Owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus), FMode(Mode) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowOpacity(220.0 / 255.0);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    setMouseTracking(true);
    DropPB = new TDropFormBox(this);
    DropPB->installEventFilter(this);
    // The box fills the form.
    installEventFilter(this);
    setGeometry(0, 0, 0, 0);
}

void TDropForm::SetCaption(const QString& Caption) {
    FDropCaption = Caption;
    DropPB->update();
}

bool TDropForm::HideUnlessButtonHeld() {
    if (LeftMouseButtonHeld()) return false;
    HideOverlay();
    return true;
}

void TDropForm::ShowInBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    if (HideUnlessButtonHeld()) return;
    if (isVisible()) return;
    setGeometry(ALeft, ATop, AWidth, AHeight);
    show();
}

void TDropForm::CheckMouse() {
    if (HideUnlessButtonHeld()) return;
    QWidget* under = QApplication::widgetAt(QCursor::pos());
    // DropPB fills the form, so the widget under the cursor is normally the box and not the form;
    // the ancestor test accepts it.
    const bool active = under && (under == this || isAncestorOf(under));
    if (active == FActive) return;
    FActive = active;
    DropPB->update();
}

// FActive is left as it was, so Active() still gives the last hit test after hiding.
void TDropForm::HideOverlay() {
    hide();
    setGeometry(0, 0, 0, 0);
}

void TDropForm::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The button may have been released since the check in ShowInBounds.
    HideUnlessButtonHeld();
}

void TDropForm::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::ActivationChange && isActiveWindow()) HideUnlessButtonHeld();
}

bool TDropForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == this && Event->type() == QEvent::Resize) DropPB->setGeometry(rect());
    if (Watched == DropPB && Event->type() == QEvent::MouseMove) HideUnlessButtonHeld();
    return QWidget::eventFilter(Watched, Event);
}

void TDropForm::mouseMoveEvent(QMouseEvent* Event) {
    QWidget::mouseMoveEvent(Event);
    HideUnlessButtonHeld();
}

void TDropForm::PaintBox(QPainter& Painter, int W, int H) const {
    Painter.setPen(QColor(192, 192, 192));
    Painter.setBrush(FActive ? QColor(230, 242, 250) : QColor(Qt::white));
    Painter.drawRect(0, 0, W - 1, H - 1);
    QFont font = this->font();
    font.setPointSize(12);
    Painter.setFont(font);
    Painter.setPen(Qt::black);
    int TW = 0, TH = 0;
    if (!FDropCaption.isEmpty()) {
        const QFontMetrics metrics(font, Painter.device());
        TW = metrics.horizontalAdvance(FDropCaption);
        TH = metrics.height();
    }
    const TImageList* icons = DropIconList();
    const int IH = icons ? icons->Height() : 0;
    const int IW = icons ? icons->Width() : 0;
    const int CH = std::max(TH, IH);
    int x;
    if (FIconIndex < 0 || !icons) {
        x = (W - TW) / 2;
    } else {
        const int G = ScaleByDPI(10);
        // Icon, gap and caption are centred as one group. With W 200, TW 80, IW 32 and G 10, the
        // icon starts at 39 and the caption at 81, ending at 161 with 39 left over.
        x = (W - TW - IW - G) / 2;
        Painter.drawPixmap(x, (H - IH) / 2, icons->Pixmap(FIconIndex));
        x = x + G + IW;
    }
    if (!FDropCaption.isEmpty())
        Painter.drawText(QRect(x, (H - CH) / 2, TW, CH), Qt::AlignCenter | Qt::TextSingleLine, FDropCaption);
}

bool DropFormLeftButtonHeld() {
#if QT_CONFIG(xcb)
    // On X11 the server's pointer mask: the toolkit's own button state is
    // not updated while the platform runs a drag.
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        if (xcb_connection_t* connection = x11->connection()) {
            const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
            if (screen) {
                // Waits for the server's answer. The reply is null on failure, and Qt's button
                // state is used instead; otherwise it belongs to the caller and must be freed.
                xcb_query_pointer_reply_t* reply =
                    xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
                if (reply) {
                    const bool held = reply->mask & XCB_BUTTON_MASK_1;
                    free(reply);
                    return held;
                }
            }
        }
#endif
    return QGuiApplication::mouseButtons() & Qt::LeftButton;
}

// Mode doubles as the icon index here; a form constructed directly keeps -1 and shows no icon.
// With a Parent, the returned pointer must be destroyed first, because a QWidget deletes its
// children.
std::unique_ptr<IDropOverlay> CreateDropForm(QWidget* Parent, int Mode) {
    auto form = std::make_unique<TDropForm>(Parent, Mode);
    form->FIconIndex = Mode;
    return form;
}
