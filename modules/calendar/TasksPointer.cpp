// The calendar window's handling of clicks, double clicks, mouse-up and
// hovering on its planners, the hints, the preview card's schedule and the
// window's message filter that closes the card.
#include "modules/calendar/TasksForm.h"
#include "modules/calendar/TaskPreviewDlg.h"
#include "modules/calendar/TasksFormServices.h"
#include "modules/calendar/TasksList.h"
#include "modules/calendar/weather/WeatherView.h"

#include "core/items/BaseTask.h"
#include "ui/foundation/markup/DrawText.h"
#include "modules/calendar/TasksData.h"
#include "core/utils/DesktopServices.h"
#include "core/items/ItemLinks.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "modules/calendarviews/BasePlanner.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/WeekPlanner.h"
#include "modules/calendarviews/YearPlanner.h"
#include "modules/calendarviews/DisplayItems.h"
#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlannerSource.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QImage>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <cmath>

namespace {

// Lies in Qt's user event range, which starts at 1000. InputMessage posts it to the form when
// Escape or Enter is pressed during an in-place edit.
constexpr int FocusListEventType = 1230;

IMainWindow* PointerMainForm() {
    return ShellMainWindow();
}

QString DateText(TDateTime D) {
    return DateToStr(D);
}

QString TimeText(TDateTime D) {
    return FormatDateTime(QStringLiteral("hh:nn"), D);
}

// The link of a plan item's drawn caption under a planner point; empty for none.
QString PlannerLinkAt(TSPBasePlanner* Planner, TSPPlanItem* Item, int X, int Y) {
    // A caption without "<" has no tags and so no link. Leaving here matters because the
    // mouse-move handler comes through on its way to the item hint, and the code below allocates
    // an image.
    if (!Item || Item->DrawRect.isEmpty() || !Item->DrawText.contains(QLatin1Char('<'))) return QString();
    const QRect& r = Item->DrawRect;
    // Nothing on this image is shown; it only gives the painter a surface and font metrics. It
    // reaches from the origin to the caption's far corner, so X and Y can be used unshifted: a
    // caption ending at x = 199 needs a width of 200.
    QImage scratch(std::max(1, r.right() + 1), std::max(1, r.bottom() + 1), QImage::Format_ARGB32);
    QPainter canvas(&scratch);
    canvas.setFont(Planner->font());
    // The text wraps once two full lines fit. With a font height of 16, a rectangle 32 pixels high
    // wraps and one of 31 stays on a single line. The choice decides which link lies under the
    // point.
    const int format = r.height() >= 2 * canvas.fontMetrics().height() ? DT_WORDBREAK | DT_END_ELLIPSIS
                                                                        : DT_SINGLELINE | DT_END_ELLIPSIS;
    return TagTextURLAt(canvas, Item->DrawText, r, format, X, Y);
}

} // namespace

// Builds the text of a span whose end is exclusive. One minute is taken off the end to find the
// last day covered: all day from 10 May 0:00 to 12 May 0:00 gives 11 May 23:59 and so reads 10
// May–11 May. A timed span from 22:00 to midnight likewise stays on one day and shows times
// without dates.
QString TasksSpanText(TDateTime Start, TDateTime End, bool AllDay) {
    const TDateTime last(End.Value() - 60.0 / 86400);
    if (AllDay) {
        // The "<=" also takes a span of no length, where the minute taken off puts the last day
        // before the start; the start date alone is shown then.
        if (std::floor(last.Value()) <= std::floor(Start.Value())) return DateText(Start);
        return DateText(Start) + QStringLiteral("\u2013") + DateText(last);
    }
    if (std::floor(Start.Value()) == std::floor(last.Value()))
        return TimeText(Start) + QStringLiteral("\u2013") + TimeText(End);
    return DateText(Start) + QLatin1Char(' ') + TimeText(Start) + QStringLiteral("\u2013") + DateText(End) +
           QLatin1Char(' ') + TimeText(End);
}

// Lists up to seven of the items hidden behind a "more" mark, one per line, then a blank line and
// a closing sentence. The result is empty if no entry has a plan item, and TasksViewMouseMove
// takes that as the order to hide the hint.
QString TTasksForm::MoreItemsHintText(const TSPMoreRect& Rect, bool DayPlanner) {
    QStringList lines;
    int n = 0;
    for (TSPDisplayItem* d : Rect.MoreItems()) {
        if (!d || !d->Item()) continue;
        // Entries without an item were skipped before the count. With nine usable items, seven are
        // listed, the eighth turns into the dots and the loop ends.
        if (++n > 7) {
            lines << QStringLiteral("...");
            break;
        }
        TSPPlanItem* p = d->Item();
        TBaseTask* item = ItemOfPlanItem(p);
        const QString title = item ? item->Title() : p->Title();
        lines << TasksSpanText(p->StartTime(), p->EndTime(), p->AllDayEvent()) + QLatin1Char(' ') + title;
    }
    if (lines.isEmpty()) return QString();
    lines << QString() << GetLangStr(DayPlanner ? 600 : 542);
    return lines.join(u'\n');
}

// Wires the planners, the minute timer and the service hooks to this form. The planners must exist
// by now, and Services must be set too, or its two hooks stay unassigned. The handlers capture the
// planner pointer by value, so one set of methods serves the four views.
void TTasksForm::InstallPointerHandling() {
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(DayViewDP), static_cast<TSPBasePlanner*>(MonthViewMP),
                              static_cast<TSPBasePlanner*>(YearViewYP), static_cast<TSPBasePlanner*>(WeekViewWP)}) {
        p->OnClick = [this, p](QObject*) { TasksViewClick(p); };
        p->OnDblClick = [this, p](QObject*) { TasksViewDblClick(p); };
        p->OnMouseUp = [this, p](QObject*, Qt::MouseButton B, Qt::KeyboardModifiers S, int X, int Y) {
            TasksViewMouseUp(p, B, S, X, Y);
        };
        p->OnMouseMove = [this, p](QObject*, Qt::KeyboardModifiers S, int X, int Y) { TasksViewMouseMove(p, S, X, Y); };
    }
    TimeTimer = new QTimer(this);
    TimeTimer->setObjectName(QStringLiteral("TimeTimer"));
    TimeTimer->setInterval(60000);
    connect(TimeTimer, &QTimer::timeout, this, [this] { TimeTimerTimer(); });
    TimeTimer->start();
    if (Services) {
        Services->OpenPreviewCard = [](TTasksForm& Form, const QRect& Rect) { Form.OpenPreviewCard(Rect); };
        Services->ForgetLastClicked = [](TTasksForm& Form) { Form.FLastClicked = nullptr; };
    }
    // A filter on the application sees events for other windows as well, which lets a press
    // outside this one close the preview card.
    qApp->installEventFilter(this);
}

void TTasksForm::TimeTimerTimer() {
    // Repaints without reading data, so a tick leaves the items and the selection alone.
    if (QWidget* w = ActivePlannerWidget()) w->update();
}

void TTasksForm::TasksViewClick(TSPBasePlanner* Planner) {
    if (Planner->SelectedCount() == 0) {
        const QRect s = Planner->Selection();
        // With no item selected the click was on the grid. A selection of at most one cell moves
        // the calendar date; a larger one was dragged out and leads to a new item.
        if (s.width() <= 1 && s.height() <= 1) SetCalendarDate(Planner->SelectionStart());
        else AddMIClick(true);
    }
    UpdateStatusText();
}

// Opens the item under the mouse, or starts a new one if none is there. With several items
// selected neither branch applies and nothing opens.
void TTasksForm::TasksViewDblClick(TSPBasePlanner* Planner) {
    // The tick is shared through TEventList and is 0 until first set. A double click 400 ms after
    // the last accepted one is dropped; one 1000 ms after it goes through.
    if (TEventList::LastGuardTick() != 0 && QDateTime::currentMSecsSinceEpoch() - TEventList::LastGuardTick() < 1000)
        return;
    TEventList::LastGuardTick() = QDateTime::currentMSecsSinceEpoch();
    if (Planner->SelectedCount() == 0)
        if (TSPDisplayItem* d = Planner->DisplayItemUnderMouse(); d && d->Item()) Planner->AddToSelected(d->Item());
    if (Planner->SelectedCount() == 1) {
        if (Services && Services->ShowPreviewTimer) {
            // Qt delivers the release that ends a double click after the double click itself. Tag
            // 1 makes TasksViewMouseUp leave the timer alone on that release, so no preview card
            // is started over the editor.
            Services->ShowPreviewTimer->setProperty("Tag", 1);
            Services->ShowPreviewTimer->stop();
        }
        EditMIClick();
    } else if (Planner->SelectedCount() == 0) {
        AddMIClick(false);
    }
}

void TTasksForm::TasksViewMouseUp(TSPBasePlanner* Planner, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                                  int X, int Y) {
    // TasksSourceItemChange sets this flag when a drag or resize alters a stored item. It is read
    // and cleared on each release, ahead of the early return below, so one drag cannot suppress
    // the preview of a later click.
    const bool changed = FTaskSourceItemChanged;
    FTaskSourceItemChanged = false;
    TSPDisplayItem* display = Planner->DisplayItemUnderMouse();
    const bool ours = display && display->Item() && display->Item()->Source() == TasksSource;
    const bool buttonsUp = QApplication::mouseButtons() == Qt::NoButton;
    // A link in the item's caption is followed (the pointer's tip is 2 pixels above it).
    if (ours && buttonsUp && Button == Qt::LeftButton) {
        const QString link = PlannerLinkAt(Planner, display->Item(), X, Y - 2);
        if (!link.isEmpty()) {
            // The edit a click may have begun is dropped before the link opens. LoadItems can
            // rebuild the plan items, so display must not be used after it; the return sees to
            // that. The bare link is opened directly only if no stored item stands behind the plan
            // item.
            Planner->CancelEdit();
            if (TBaseTask* item = ItemOfPlanItem(display->Item()); item && OpenItemMarkupLink(*item, link, true))
                LoadItems(false, false, QString(), true);
            else if (!item) OpenLink(link);
            UpdateStatusText();
            return;
        }
    }
    // Only a plain left click leads to the preview: not one with Shift or Ctrl, not the end of a
    // drag, and not the second release of a double click.
    if (ours && buttonsUp && Button == Qt::LeftButton && !(Shift & (Qt::ShiftModifier | Qt::ControlModifier)) &&
        !changed && Services && Services->ShowPreviewTimer &&
        Services->ShowPreviewTimer->property("Tag").toInt() != 1) {
        // The clicked item's visible part on the screen.
        QRect r(Planner->mapToGlobal(display->DisplayRect.topLeft()), display->DisplayRect.size());
        // Clipping against each parent up to the window cuts off what is scrolled out of view.
        // Both rectangles are in screen coordinates, as the intersection requires.
        for (QWidget* w = Planner; w; w = w->parentWidget())
            r = r.intersected(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
        Services->PreviewItemRect = r;
        QTimer* timer = Services->ShowPreviewTimer;
        timer->stop();
        if (FPreviewForm) FPreviewForm->close();
        // Waiting just longer than the double-click time gives a second click the chance to arrive
        // first. At a system setting of 400 ms the timer runs for 410.
        timer->setInterval(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 10);
        timer->setProperty("Tag", 0);
        // Compares addresses without reading through FLastClicked. The first click starts the
        // timer and is remembered, the second on the same item edits, and the third counts as a
        // first again. The year planner is not remembered, so clicks there do not reach the edit
        // branch.
        if (display != FLastClicked) {
            timer->start();
            if (Planner != static_cast<TSPBasePlanner*>(YearViewYP)) FLastClicked = display;
        } else {
            // A second, slow click on the same item edits its title in place.
            if (Planner->hasFocus()) Planner->EditItem(display->Item());
            FLastClicked = nullptr;
        }
    }
    if (ours && TasksFormParts().SideBarSelect) TasksFormParts().SideBarSelect(*this, GetSelection(false));
    if (Button == Qt::RightButton && !Planner->Editing()) {
        // A right click on an empty cell moves the calendar date there before the menu opens; a
        // dragged range is left as it is.
        if (Planner->SelectedCount() == 0) {
            const QRect s = Planner->Selection();
            if (s.width() <= 1 && s.height() <= 1) SetCalendarDate(Planner->SelectionStart());
        }
        TaskPMPopup(Planner->mapToGlobal(QPoint(X, Y)));
    }
    UpdateStatusText();
}

// Picks the hint for the spot under the mouse. The order of the tests is the priority: weather
// symbol, "more" mark, empty grid or drag, tags icon, corner button, link, and last the item's own
// text.
void TTasksForm::TasksViewMouseMove(TSPBasePlanner* Planner, Qt::KeyboardModifiers, int X, int Y) {
    const QPoint at = Planner->mapToGlobal(QPoint(X, Y)) + QPoint(8, 16);
    const bool tooltips = !Settings::Options::DisableTooltips.Get();
    // Over a day's weather symbol the forecast of that day is the hint.
    const TDateTime weatherDay = Planner->DateOfWeatherIcon(QPoint(X, Y));
    if (weatherDay.Value() != 0) {
        HideItemHint();
        ShowWeatherHint(weatherDay, Planner->mapToGlobal(QPoint(X, Y)));
        return;
    }
    const bool dayPlanner = Planner == static_cast<TSPBasePlanner*>(DayViewDP);
    if (TSPMoreRect* more = Planner->MoreRect(X, Y)) {
        // Repainting happens on entering and leaving the mark, not on each move across it. The day
        // planner does not take part.
        if (!FMouseOnMore && !dayPlanner) {
            FMouseOnMore = true;
            Planner->update();
        }
        const QString text = tooltips ? MoreItemsHintText(*more, dayPlanner) : QString();
        if (text.isEmpty()) HideItemHint();
        else ShowItemHint(at, text);
        return;
    }
    if (FMouseOnMore) {
        FMouseOnMore = false;
        Planner->update();
    }
    TSPDisplayItem* display = Planner->DisplayItemUnderMouse();
    const bool leftDown = QApplication::mouseButtons() & Qt::LeftButton;
    if (!display || !display->Item() || leftDown) {
        Planner->unsetCursor();
        // Dropping the stamp makes the next hover over an item build its text afresh.
        FHintStamp = TItemStamp();
        // While a range is being dragged out on empty grid, the hint shows it. SelectionEnd is
        // exclusive, so a day is taken off in the day-based views: cells 10 to 12 May end at 13
        // May and read 10 – 12 May.
        if (leftDown && !display && tooltips && Planner->SelectedCount() == 0) {
            const TDateTime s = Planner->SelectionStart(), e = Planner->SelectionEnd();
            const bool days = !dayPlanner;
            ShowItemHint(at, days ? DateText(s) + QStringLiteral(" \u2013 ") + DateText(TDateTime(e.Value() - 1))
                                  : TasksSpanText(s, e, false),
                         true);
        } else {
            HideItemHint();
        }
        return;
    }
    TBaseTask* item = ItemOfPlanItem(display->Item());
    if (!tooltips) {
        HideItemHint();
        return;
    }
    if (display->TagsIconRect.contains(X, Y) && item) {
        ShowItemHint(at, item->GetTags().left(1000));
        return;
    }
    // The day planner's corner button shows where the item takes place.
    if (dayPlanner && item && display->Item()->CornerButtonRect.contains(X, Y)) {
        ShowItemHint(at, item->LocationForMap().left(1000));
        return;
    }
    const QString link = PlannerLinkAt(Planner, display->Item(), X, Y);
    if (link.isEmpty()) Planner->unsetCursor();
    else Planner->setCursor(Qt::PointingHandCursor);
    QString text;
    if (!link.isEmpty() && IsItemLinkOfDatabase(link, TasksDB())) {
        // The linked item's text, read once per link.
        if (link != FHintURL) {
            FHintURL = link;
            FHintText = GetItemLinkText(TasksDB(), link);
            FHintStamp = TItemStamp();
        }
        text = FHintText;
    } else if (item) {
        const TItemStamp stamp = MakePreviewStamp(item);
        // FHintText holds either a link's text or an item's, and FHintURL tells which: it is empty
        // for an item's. The text is rebuilt after a link or when the stamp differs, so moving
        // within one item costs a comparison of stamps.
        if (!FHintURL.isEmpty() || !SameItemStamp(stamp, FHintStamp)) {
            FHintURL.clear();
            FHintStamp = stamp;
            FHintText = item->GetHintText();
        }
        text = FHintText;
    } else {
        text = display->Item()->Hint;
    }
    ShowItemHint(at, text.left(1000));
}

void TTasksForm::OpenPreviewCard(const QRect& ItemRect) {
    TBaseTask* item = FocusedEvent();
    if (!item) return;
    ClosePreviewCardOnly();
    auto* card = new TTaskPreviewDialog(this, *item);
    card->FItemRect = ItemRect;
    card->UndoStack = GetUndoStack();
    card->OnClose = [this] { ClosePreview(); };
    // Naming the form as context makes Qt drop the connection if the form is destroyed before the
    // card.
    connect(card, &QObject::destroyed, this, [this] { PreviewClosed(); });
    FPreviewForm = card;
    HideItemHint();
    card->ShowCard();
}

void TTasksForm::PreviewClosed() {
    QWidget* planner = ActivePlannerWidget();
    // While the planner keeps the focus the last click is remembered, so clicking the same item
    // again after the card has gone edits its title. With the focus elsewhere the next click
    // starts over.
    if (!planner || !planner->hasFocus()) FLastClicked = nullptr;
    FPreviewClosedTick = QDateTime::currentMSecsSinceEpoch();
}

// Closes the card but leaves the timer and the last click alone, unlike ClosePreview. A busy card
// stays open.
void TTasksForm::ClosePreviewCardOnly() {
    if (FPreviewForm && !FPreviewForm->Busy()) {
        TTaskPreviewDialog* card = FPreviewForm;
        // Cleared before close(), so that a call coming back through OnClose and ClosePreview
        // finds no card and does not close it twice.
        FPreviewForm = nullptr;
        card->close();
    }
}

void TTasksForm::ClosePreview() {
    if (Services && Services->ShowPreviewTimer) Services->ShowPreviewTimer->stop();
    ClosePreviewCardOnly();
    FLastClicked = nullptr;
}

// A true result keeps the event from its target. That happens in one case, an Escape that closed
// an open card; other input passes on even when it closes the card.
bool TTasksForm::InputMessage(QObject* Target, QEvent* Event) {
    const QEvent::Type type = Event->type();
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        if ((key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) && FActivePlanner &&
            FTasksViewMode != 4 && FActivePlanner->Editing())
            QApplication::postEvent(this, new QEvent(QEvent::Type(FocusListEventType)));
    }
    if (FPreviewForm && FPreviewForm->Busy()) return false;
    QWidget* card = FPreviewForm;
    // The application's filter also receives events for objects that are not widgets, so the type
    // test must precede the cast.
    const bool inCard = card && Target->isWidgetType() &&
                        (Target == card || card->isAncestorOf(static_cast<QWidget*>(Target)));
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::NonClientAreaMouseButtonPress: {
        if (inCard) return false;
        QWidget* planner = ActivePlannerWidget();
        const bool onPlanner = planner && FTasksViewMode != 4 && Target->isWidgetType() &&
                               (Target == planner || planner->isAncestorOf(static_cast<QWidget*>(Target)));
        // A left press on the planner may be the second, slow click on an item, so the last click
        // must survive until the release. Other presses outside the card forget it.
        if (onPlanner && static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) ClosePreviewCardOnly();
        else ClosePreview();
        return false;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(Event)->key();
        switch (key) {
        // A modifier alone does not close the card, so it stays while a key combination is being
        // started.
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Meta:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Print: return false;
        default: break;
        }
        // Both states are read before ClosePreview, which clears the card pointer and stops the
        // timer. If only the timer was pending, Escape cancels it and still reaches its target.
        const bool cardOpen = FPreviewForm != nullptr;
        const bool pending = Services && Services->ShowPreviewTimer && Services->ShowPreviewTimer->isActive();
        if (cardOpen || pending) {
            ClosePreview();
            IMainWindow* main = PointerMainForm();
            return cardOpen && key == Qt::Key_Escape && (!main || main->Widget()->isEnabled());
        }
        return false;
    }
    case QEvent::Wheel:
        if (!inCard && (FPreviewForm || (Services && Services->ShowPreviewTimer &&
                                         Services->ShowPreviewTimer->isActive())))
            ClosePreview();
        return false;
    default: return false;
    }
}
