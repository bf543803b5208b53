/*
 * Paints the AI toggle over the status bar and keeps part of a panel free for it. The bar's own
 * layout first calls Reserve, which settles the slot width in FSlot; Layout runs later from the
 * event loop, once the panels have been placed, and then sets margins, moves the toggle and shows
 * or hides it. Reserve and the resize filter share FLayoutPosted, so they queue one Layout between
 * them. SetView has the bar divided anew only when the view changes to or from hidden.
 */
#include "ai/host/windows/AIToggleButton.h"

#include "core/utils/DesktopServices.h"
#include "ui/foundation/WindowUtils.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {
constexpr int KWidth = 26, KHeight = 16, KGap = 6, KRadius = 6, KInset = 4, KBadge = 7;
}

TAIToggleButton::TAIToggleButton(QWidget* Bar, std::function<QList<QWidget*>()> Panels)
    : QWidget(Bar), FBar(Bar), FPanels(std::move(Panels)) {
    setObjectName(QStringLiteral("AIToggleButton"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    hide();
}

TAIToggleButton* TAIToggleButton::CreateOn(QWidget* Bar, std::function<QList<QWidget*>()> Panels) {
    auto* B = new TAIToggleButton(Bar, std::move(Panels));
    Bar->installEventFilter(B);
    return B;
}

TAIToggleButton::~TAIToggleButton() {
    // Only this control's own hook goes; the bar's other handlers stay.
    if (FBar) FBar->removeEventFilter(this);
}

void TAIToggleButton::SetView(TAIToggleView View, TAIToggleUpdates Updates) {
    // Views other than hidden take the same slot, so going from off to on gives false != false and
    // the bar keeps its division.
    const bool HiddenChange = (View == atvHidden) != (FView == atvHidden);
    FView = View;
    FUpdates = Updates;
    setToolTip(ToggleHint(View, Updates));
    // FView must be set by now, because Reserve reads it when the bar is divided again; Layout
    // then works with the new FSlot.
    if (HiddenChange && FRelayout) FRelayout();
    Layout();
    if (isVisible()) update();
}

int TAIToggleButton::Reserve(int Spare) {
    FSlot = 0;
    const QList<QWidget*> P = FPanels ? FPanels() : QList<QWidget*>();
    // Without scaling, the toggle asks for 4 * 26 = 104 spare: 104 gives a slot of 26 + 6 = 32,
    // while 103 gives 0 and no toggle.
    if (FView != atvHidden && P.size() > 2 && Spare >= 4 * ScaleByDPI(KWidth))
        FSlot = ScaleByDPI(KWidth) + ScaleByDPI(KGap);
    // The bar places its panels after this; the toggle follows them.
    if (!FLayoutPosted) {
        FLayoutPosted = true;
        // The zero timer fires after the current handler has returned to the event loop. With this
        // as its context, it is dropped if the toggle is destroyed first.
        QTimer::singleShot(0, this, [this] {
            FLayoutPosted = false;
            Layout();
        });
    }
    return FSlot;
}

void TAIToggleButton::Layout() {
    if (FInLayout || !FBar) return;
    FInLayout = true;
    const QList<QWidget*> P = FPanels ? FPanels() : QList<QWidget*>();
    // More than two panels also makes P[P.size() - 3], used further down, a valid index.
    QWidget* Panel = P.size() > 2 ? P[P.size() - 2] : nullptr;
    const bool Show =
        FView != atvHidden && FSlot > 0 && Panel && Panel->isVisibleTo(FBar) && Panel->width() >= FSlot;
    // The second-last panel's text starts after the toggle; the panel before
    // it keeps a gap.
    auto Margins = [](QWidget* W, int Left, int Right) {
        QMargins M = W->contentsMargins();
        M.setLeft(Left);
        M.setRight(Right);
        W->setContentsMargins(M);
    };
    // The slot has moved to another panel. Only what was added is taken back, so the old panel's
    // own margin survives.
    if (FSlotPanel && FSlotPanel != Panel && FSlotApplied) {
        Margins(FSlotPanel, FSlotPanel->contentsMargins().left() - FSlotApplied,
                FSlotPanel->contentsMargins().right());
        FSlotApplied = 0;
    }
    if (Panel) {
        // The panel's own margin without the slot. With 34 now and 32 applied the base is 2:
        // hiding sets 2, showing sets 34, and repeated calls do not add up.
        const int Base = Panel->contentsMargins().left() - (FSlotPanel == Panel ? FSlotApplied : 0);
        const int Extra = Show ? FSlot : 0;
        if (Base + Extra != Panel->contentsMargins().left())
            Margins(Panel, Base + Extra, Panel->contentsMargins().right());
        FSlotPanel = Panel;
        FSlotApplied = Extra;
        QWidget* Before = P[P.size() - 3];
        const int Right = Show ? ScaleByDPI(KGap) : 0;
        if (Before->contentsMargins().right() != Right)
            Margins(Before, Before->contentsMargins().left(), Right);
    }
    if (Show) {
        const QRect R(Panel->x(), Panel->y() + (Panel->height() - ScaleByDPI(KHeight)) / 2,
                      ScaleByDPI(KWidth), ScaleByDPI(KHeight));
        if (geometry() != R) setGeometry(R);
        raise();
    }
    if (Show != isVisible()) {
        setVisible(Show);
        if (FOnLog) {
            if (Show)
                FOnLog(QStringLiteral("AI toggle: shown in the status bar at %1,%2, %3x%4 (status bar %5x%6)")
                           .arg(x())
                           .arg(y())
                           .arg(width())
                           .arg(height())
                           .arg(FBar->contentsRect().width())
                           .arg(FBar->contentsRect().height()));
            else
                FOnLog(QStringLiteral("AI toggle: not shown"));
        }
    }
    FInLayout = false;
}

bool TAIToggleButton::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FBar && Event->type() == QEvent::Resize && !FLayoutPosted) {
        FLayoutPosted = true;
        QTimer::singleShot(0, this, [this] {
            FLayoutPosted = false;
            Layout();
        });
    }
    // The event is only watched; the bar still handles it.
    return false;
}

TAIToggleButton::TColours TAIToggleButton::ColoursOf(TAIToggleView View, bool Dark) {
    TColours C;
    switch (View) {
    case atvOn:
        C.Fill = C.Outline = Dark ? QColor(0x25, 0x8A, 0x43) : QColor(0x2E, 0x9E, 0x4F);
        C.Text = Dark ? QColor(0xE8, 0xE8, 0xE8) : QColor(Qt::white);
        break;
    case atvFailed:
        C.Fill = C.Outline = Dark ? QColor(0xB8, 0x65, 0x0A) : QColor(0xE6, 0x8C, 0x14);
        C.Text = Dark ? QColor(0xE8, 0xE8, 0xE8) : QColor(Qt::white);
        break;
    // Views such as off and busy leave Fill invalid, which paintEvent draws as an outline without
    // a brush.
    default:
        C.Outline = C.Text = Dark ? QColor(0x99, 0x99, 0x99) : QColor(0x80, 0x80, 0x80);
        break;
    }
    return C;
}

void TAIToggleButton::paintEvent(QPaintEvent*) {
    const bool Dark = IsDarkTheme();
    const TColours C = ColoursOf(FView, Dark);
    QPainter P(this);
    P.setRenderHint(QPainter::Antialiasing);
    QPen Pen(C.Outline, 1, FView == atvBusy ? Qt::DotLine : Qt::SolidLine);
    P.setPen(Pen);
    P.setBrush(C.Fill.isValid() ? QBrush(C.Fill) : Qt::NoBrush);
    // Half a pixel inwards, so that the one-pixel outline lies fully inside the widget.
    const QRectF R = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    P.drawRoundedRect(R, ScaleByDPI(KRadius), ScaleByDPI(KRadius));
    QFont F = FBar ? FBar->font() : font();
    F.setBold(true);
    P.setFont(F);
    P.setPen(C.Text);
    P.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("AI"));
    const int In = ScaleByDPI(KInset);
    // At 26 x 16, without scaling, the stroke for off runs from (4, 11) up to (21, 4).
    if (FView == atvOff) P.drawLine(QPoint(In, height() - 1 - In), QPoint(width() - 1 - In, In));
    if (ToggleBadge(FView, FUpdates)) {
        const int B = ScaleByDPI(KBadge);
        P.setPen(QPen(Dark ? QColor(0x14, 0x14, 0x14) : QColor(0xF5, 0xF5, 0xF5), ScaleByDPI(1)));
        P.setBrush(Dark ? QColor(0x5A, 0xA0, 0xF0) : QColor(0x15, 0x65, 0xC0));
        P.drawEllipse(QRect(width() - B, 0, B - 1, B - 1));
    }
}

// A release outside the toggle does not count, so dragging off it cancels the click.
void TAIToggleButton::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint()) && FOnToggle)
        FOnToggle();
}

int AIToggleReserve(QWidget* StatusBar, int Spare) {
    if (!StatusBar) return 0;
    auto* B =
        StatusBar->findChild<TAIToggleButton*>(QStringLiteral("AIToggleButton"), Qt::FindDirectChildrenOnly);
    return B ? B->Reserve(Spare) : 0;
}
