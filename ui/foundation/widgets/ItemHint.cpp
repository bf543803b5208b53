#include "ui/foundation/widgets/ItemHint.h"

#include "core/utils/DesktopServices.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int ItemHintPadding = 3;

// Paints the text wrapped inside a thin frame on the tool-tip colours.
class TItemHintWindow : public QWidget {
public:
    TItemHintWindow() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("ItemHintWindow"));
        setPalette(QToolTipPalette());
    }
    static QPalette QToolTipPalette() {
        QPalette palette = QApplication::palette("QToolTip");
        palette.setColor(QPalette::Window, palette.color(QPalette::ToolTipBase));
        palette.setColor(QPalette::WindowText, palette.color(QPalette::ToolTipText));
        return palette;
    }
    QString Text;
    // The size the text needs, wrapped at MaxWidth, frame and padding included.
    QRect CalcHintRect(int MaxWidth) const {
        const QRect text =
            fontMetrics().boundingRect(QRect(0, 0, MaxWidth, 1 << 20), int(Qt::TextWordWrap | Qt::AlignLeft), Text);
        return QRect(0, 0, text.width() + 2 * ItemHintPadding + 2, text.height() + 2 * ItemHintPadding + 2);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setClipRect(rect().adjusted(1, 1, -1, -1));
        painter.drawText(rect().adjusted(1 + ItemHintPadding, 1 + ItemHintPadding, -1 - ItemHintPadding, 0),
                         int(Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop), Text);
    }
};

struct TItemHintState {
    QPointer<TItemHintWindow> Window;
    QPoint HintPoint{INT_MIN, INT_MIN};
    QString HintText;
    QPointer<QWidget> HintControl;
    QTimer* Timer = nullptr;
    enum { ShowMode, HideMode } Mode = ShowMode;
    int ShowDelay = 1000;
    int HideDelay = 10000;
};

TItemHintState& ItemHint() {
    static TItemHintState state;
    return state;
}

// The enabled control under the mouse cursor, or none.
QWidget* ItemHintControlAtCursor() {
    QWidget* widget = QApplication::widgetAt(QCursor::pos());
    while (widget && !widget->isEnabled())
        widget = widget->parentWidget();
    return widget;
}

void ItemHintTick();

void ItemHintStartTimer(int Mode, int Interval) {
    TItemHintState& s = ItemHint();
    if (!s.Timer) {
        s.Timer = new QTimer(qApp);
        s.Timer->setSingleShot(true);
        // The delays are what users feel; a coarse timer may fire 5 % early.
        s.Timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(s.Timer, &QTimer::timeout, s.Timer, &ItemHintTick);
    }
    s.Timer->stop();
    s.Mode = Mode == 0 ? TItemHintState::ShowMode : TItemHintState::HideMode;
    s.Timer->start(Interval);
}

void ItemHintTick() {
    TItemHintState& s = ItemHint();
    s.Timer->stop();
    if (s.Mode == TItemHintState::HideMode) {
        if (s.Window && s.Window->isVisible()) s.Window->hide();
        return;
    }
    if (!s.HintControl || ItemHintControlAtCursor() != s.HintControl) return;
    if (!s.Window) {
        s.Window = new TItemHintWindow();
        // Freed with the application, before the platform goes away.
        qAddPostRoutine([] { delete ItemHint().Window.data(); });
    }
    s.Window->Text = s.HintText;
    const QRect needed = s.Window->CalcHintRect(ScaleByDPI(ItemHintMaxWidth));
    const int width = std::min(needed.right() + 1, ScaleByDPI(ItemHintMaxWindowWidth));
    const int height = std::min(needed.bottom(), ScaleByDPI(ItemHintMaxHeight));
    s.Window->setGeometry(s.HintPoint.x(), s.HintPoint.y(), width, height);
    s.Window->show();
    s.Window->raise();
    s.Window->update();
    ItemHintStartTimer(1, s.HideDelay);
}

} // namespace

void ShowItemHint(QPoint Point, const QString& Text, bool Immediate) {
    TItemHintState& s = ItemHint();
    if (Point == s.HintPoint) return;
    HideItemHint();
    if (Text.isEmpty()) return;
    s.HintPoint = Point;
    s.HintText = Text;
    s.HintControl = ItemHintControlAtCursor();
    if (s.HintControl) ItemHintStartTimer(0, Immediate ? 1 : s.ShowDelay);
}

void HideItemHint() {
    TItemHintState& s = ItemHint();
    if (s.HintText.isEmpty()) return;
    if (s.Window && s.Window->isVisible()) s.Window->hide();
    s.HintText.clear();
    if (s.Timer) s.Timer->stop();
}

bool ItemHintPending() {
    const TItemHintState& s = ItemHint();
    return s.Timer && s.Timer->isActive() && s.Mode == TItemHintState::ShowMode;
}

QWidget* ItemHintWindow() {
    return ItemHint().Window;
}

void SetItemHintDelays(int ShowDelay, int HideDelay) {
    TItemHintState& s = ItemHint();
    s.ShowDelay = ShowDelay > 0 ? ShowDelay : 1000;
    s.HideDelay = HideDelay > 0 ? HideDelay : 10000;
}
