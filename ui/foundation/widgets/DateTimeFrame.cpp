/*
 * Combines a check box, a date picker and a time picker into one value, a day serial whose
 * fraction is the time of day. SetDateTime fills the controls, sizes the pickers and then places
 * them; DateTime reads them back. Tab keys pressed in the controls are caught by eventFilter,
 * which either passes them to the window or steps through the controls with focusNextPrevChild; a
 * step with no target ends in keyPressEvent.
 */
#include "ui/foundation/widgets/DateTimeFrame.h"

#include "core/utils/FormatSettings.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QTimeEdit>
#include <cmath>

TDateTimeFrame::TDateTimeFrame(QWidget* Parent) : QWidget(Parent) {
    EnableCB = new QCheckBox(this);
    DateDTP = new QDateEdit(this);
    TimeDTP = new QTimeEdit(this);
    DateDTP->setCalendarPopup(true);
    // The frame's value is a day serial; the pickers never stop at a
    // minimum of their own beyond the empty date.
    DateDTP->setMinimumDate(QDate(1899, 12, 30));
    setFocusPolicy(Qt::StrongFocus);
    setTabOrder(EnableCB, DateDTP);
    setTabOrder(DateDTP, TimeDTP);
    for (QWidget* w : {static_cast<QWidget*>(EnableCB), static_cast<QWidget*>(DateDTP), static_cast<QWidget*>(TimeDTP)})
        w->installEventFilter(this);
    // setChecked does not emit clicked, so code that ticks the box has to call EnableCBClick
    // itself, as SetDateTime does.
    QObject::connect(EnableCB, &QCheckBox::clicked, this, [this] { EnableCBClick(); });
    LayoutControls();
}

TDateTime TDateTimeFrame::DateTime() const {
    // isHidden tells whether the box was hidden explicitly, so the test also holds before the
    // window is shown. With the box hidden, the pickers are read whatever its tick.
    if (!EnableCB->isHidden() && !EnableCB->isChecked()) return TDateTime();
    const TDateTime date = TDateTime::FromQDate(DateDTP->date());
    const QTime t = TimeDTP->time();
    const double frac = t.isValid() ? t.msecsSinceStartOfDay() / TDateTime::MSecsPerDay : 0.0;
    return TDateTime(date.Value() + frac);
}

void TDateTimeFrame::SetDateTime(TDateTime Value) {
    SetDatePickerFormats(this);
    const TFormatSettings& fs = *FormatSettings();
    const int h = height();
    const TDateTime now = TDateTime::Now();
    DateDTP->setFixedWidth(TextWidthOf(DateDTP, DateDTP->font(), FormatDateTime(fs.ShortDateFormat, now)) + h);
    TimeDTP->setFixedWidth(TextWidthOf(TimeDTP, TimeDTP->font(), FormatDateTime(fs.ShortTimeFormat, now)) + h);
    // A hidden box is ticked too, otherwise EnableCBClick would disable the pickers and leave the
    // user no way to enable them.
    EnableCB->setChecked(Value.Value() != 0 || EnableCB->isHidden());
    if (Value.Value() != 0) {
        DateDTP->setDate(Value.ToQDate());
        const double frac = Value.Value() - std::floor(Value.Value());
        // A fraction just below 1 can round up to 86400000, which is not a valid time of day; the
        // remainder turns it into 0, midnight.
        TimeDTP->setTime(QTime::fromMSecsSinceStartOfDay(int(std::lround(frac * TDateTime::MSecsPerDay)) % 86400000));
    } else {
        // Today is only a starting point while the box is clear, but with the box hidden DateTime
        // returns it as the value.
        DateDTP->setDate(TDateTime::Today().ToQDate());
        if (!TimeDTP->isHidden() && FSetTime) {
            // The current time rounded to 10 minutes.
            const double rounded = std::round(now.Value() * 144.0) / 144.0;
            // A day has 144 steps of 10 minutes: 10:07 is step 60.7, rounds to 61 and gives 10:10.
            const double frac = rounded - std::floor(rounded);
            TimeDTP->setTime(QTime::fromMSecsSinceStartOfDay(int(std::lround(frac * TDateTime::MSecsPerDay)) % 86400000));
        } else {
            TimeDTP->setTime(QTime(0, 0));
        }
    }
    EnableCBClick();
    LayoutControls();
}

void TDateTimeFrame::EnableCBClick() {
    const bool on = EnableCB->isChecked();
    DateDTP->setEnabled(on);
    TimeDTP->setEnabled(on);
}

void TDateTimeFrame::LayoutControls() {
    const int h = height();
    int x = 0;
    if (!EnableCB->isHidden()) {
        EnableCB->setGeometry(0, 0, EnableCB->sizeHint().width(), h);
        x = EnableCB->width();
    }
    DateDTP->setGeometry(x, 0, DateDTP->width(), h);
    // The time picker overlaps the date picker's right border by one pixel.
    TimeDTP->setGeometry(DateDTP->geometry().right(), 0, TimeDTP->width(), h);
}

void TDateTimeFrame::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    LayoutControls();
}

void TDateTimeFrame::focusInEvent(QFocusEvent* Event) {
    QWidget::focusInEvent(Event);
    auto canFocus = [](QWidget* w) { return w->isVisibleTo(w->parentWidget()) && w->isEnabled(); };
    if (canFocus(EnableCB))
        EnableCB->setFocus(Event->reason());
    else if (canFocus(DateDTP))
        DateDTP->setFocus(Event->reason());
}

bool TDateTimeFrame::focusNextPrevChild(bool Next) {
    // The focus may lie in a widget inside a picker, so climb to the frame's direct child; the
    // result is null when the focus is outside the frame.
    QWidget* current = QApplication::focusWidget();
    while (current && current->parentWidget() != this && current != this) current = current->parentWidget();
    auto canFocus = [](QWidget* w) { return w->isVisibleTo(w->parentWidget()) && w->isEnabled(); };
    QWidget* target = nullptr;
    if (Next) {
        if (current == EnableCB)
            target = canFocus(DateDTP) ? static_cast<QWidget*>(DateDTP) : canFocus(TimeDTP) ? TimeDTP : nullptr;
        else if (current == DateDTP)
            target = canFocus(TimeDTP) ? TimeDTP : nullptr;
    } else {
        if (current == TimeDTP)
            target = canFocus(DateDTP) ? static_cast<QWidget*>(DateDTP) : canFocus(EnableCB) ? EnableCB : nullptr;
        else if (current == DateDTP)
            target = canFocus(EnableCB) ? EnableCB : nullptr;
    }
    // At either end of the row the focus stays put, and eventFilter takes false as the sign to
    // send the key to the frame.
    if (!target) return false;
    target->setFocus(Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool TDateTimeFrame::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(Event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (FWantTabs) {
                // The controls keep the Tab keys: the form moves on.
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(window(), &copy);
                return true;
            }
            const bool next = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            if (!focusNextPrevChild(next)) {
                // No control to move to: the key reaches the frame.
                QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text());
                QCoreApplication::sendEvent(this, &copy);
            }
            // Consumed even when nothing moved, or the control would handle the same Tab again.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TDateTimeFrame::keyPressEvent(QKeyEvent* Event) {
    // With the box clear both pickers are disabled, so Tab on the check box finds no target and
    // arrives here; accepting it keeps it from going on to the parent.
    if (Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Backtab) {
        QApplication::beep();
        Event->accept();
        return;
    }
    QWidget::keyPressEvent(Event);
}
