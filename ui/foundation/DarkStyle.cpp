/*
 * Switches the application between a dark and a light palette and, while dark, lays a frame over
 * the focused control. ApplyDarkStyle sets style and palette, raises the flag behind Active() and
 * connects DarkFocusFollow to the application's focus changes. From then on each change moves the
 * single shared frame to the new control or detaches it. ApplyLightStyle lowers the flag, which
 * makes the still connected handler do nothing but detach.
 */
#include "ui/foundation/DarkStyle.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>

namespace {
// One flag shared by the functions here, returned by reference so that the apply functions can
// write it.
bool& Active() {
    static bool active = false;
    return active;
}

// Fusion marks the focused control in a shade of the highlight, which
// vanishes on the dark window: a frame in the link colour is laid over the
// focused button or field instead.
class TDarkFocusFrame : public QFocusFrame {
public:
    using QFocusFrame::QFocusFrame;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Link), 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path, so the rectangle is drawn 1 inside the
        // edge to keep the stroke from being clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
};

// QFocusFrame reparents itself next to the widget it follows and can be destroyed along with that
// window. The QPointer then turns null, and DarkFocusFollow makes a new frame when one is next
// wanted.
QPointer<TDarkFocusFrame>& DarkFocusFrame() {
    static QPointer<TDarkFocusFrame> frame;
    return frame;
}

bool DarkFocusFrameWanted(QWidget* W) {
    if (!W || !W->isVisible()) return false;
    if (qobject_cast<QAbstractButton*>(W) || qobject_cast<QAbstractSpinBox*>(W) || qobject_cast<QComboBox*>(W))
        return true;
    // An editable combo box's own line edit hands the frame to its box.
    return qobject_cast<QLineEdit*>(W) != nullptr;
}

// Moves the frame to Now, or detaches it when the dark style is off or Now is null, hidden or of
// another kind. A line edit directly inside a combo box is swapped for the box first, so the frame
// surrounds the whole control.
void DarkFocusFollow(QWidget* Now) {
    QPointer<TDarkFocusFrame>& frame = DarkFocusFrame();
    if (Now && qobject_cast<QComboBox*>(Now->parentWidget()) && qobject_cast<QLineEdit*>(Now))
        Now = Now->parentWidget();
    if (!Active() || !DarkFocusFrameWanted(Now)) {
        if (frame) frame->setWidget(nullptr);
        return;
    }
    if (!frame) frame = new TDarkFocusFrame();
    frame->setWidget(Now);
}

void DarkFocusConnect() {
    static bool connected = false;
    // Without an application the flag stays false, so a later call can still connect. Once
    // connected, repeated switches to dark do not add a second handler.
    if (connected || !qApp) return;
    connected = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* Now) { DarkFocusFollow(Now); });
}
} // namespace

QWidget* DarkStyleFocusFrame() {
    QPointer<TDarkFocusFrame>& frame = DarkFocusFrame();
    // The frame object outlives its use, so its existence alone does not mean that it is shown; it
    // must also have a widget.
    return frame && frame->widget() ? frame.data() : nullptr;
}

QPalette DarkStylePalette() {
    const QColor window(45, 45, 48);
    const QColor base(30, 30, 30);
    const QColor alternate(40, 40, 43);
    const QColor text(230, 230, 230);
    const QColor disabledText(128, 128, 128);
    const QColor highlight(38, 79, 120);
    const QColor link(86, 156, 214);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::ToolTipBase, window);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 80, 80));
    p.setColor(QPalette::Light, QColor(70, 70, 74));
    p.setColor(QPalette::Midlight, QColor(58, 58, 62));
    p.setColor(QPalette::Mid, QColor(37, 37, 40));
    p.setColor(QPalette::Dark, QColor(25, 25, 27));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    p.setColor(QPalette::Link, link);
    // darker(120) divides the brightness by 1.2: the link's strongest channel, 214, drops to about
    // 178.
    p.setColor(QPalette::LinkVisited, link.darker(120));
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(60, 60, 64));
    return p;
}

void ApplyDarkStyle() {
    // If Fusion cannot be created, the current style stays and only the palette changes.
    // QApplication takes ownership of the style.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QApplication::setPalette(DarkStylePalette());
    // Must be set before the DarkFocusFollow call below, which reads it and would otherwise only
    // detach the frame.
    Active() = true;
    DarkFocusConnect();
    // focusChanged reports later changes only; this call covers the control that already has the
    // focus.
    DarkFocusFollow(QApplication::focusWidget());
}

void ApplyLightStyle() {
    QApplication::setPalette(QApplication::style()->standardPalette());
    Active() = false;
    DarkFocusFollow(nullptr);
}

bool DarkStyleActive() {
    return Active();
}
