#pragma once
// The month mini-calendar the calendar module stacks in its navigator and
// the Today view shows: one month, a selected day, navigation buttons by its
// place in a stack (first, last), and days with items drawn bold. The Today
// view's unit makes it; the modules reach it through this factory, which
// app/ fills at start-up.

#include "core/utils/DateTime.h"

#include <QWidget>
#include <functional>

class TCalendarFrameBase : public QWidget {
public:
    using QWidget::QWidget;

    // The first day of the shown month.
    virtual TDateTime Month() const = 0;
    virtual void SetMonth(TDateTime Value) = 0;
    virtual TDateTime SelectedDate() const = 0;
    virtual void SetSelectedDate(TDateTime Value) = 0;
    // The first frame of a stack shows the previous-month button, the last
    // the next-month button; a frame alone shows both.
    virtual void SetFirstLast(bool First, bool Last) = 0;
    // Marks the days with items again (bold).
    virtual void UpdateCalendar() = 0;

    int Tag = 0;
    // A day clicked; a day chosen by the user (click or keys).
    std::function<void(TCalendarFrameBase* Sender, TDateTime Date)> OnDateClick;
    std::function<void(TCalendarFrameBase* Sender, TDateTime Date)> OnDateChanged;
    // Events dropped on a day (their ids as a comma list).
    std::function<void(TCalendarFrameBase* Sender, TDateTime Date, const QString& IDs)> OnDropToDate;
};

using TCalendarFrameFactory = std::function<TCalendarFrameBase*(QWidget* Parent)>;
void SetCalendarFrameFactory(TCalendarFrameFactory Factory);
// A new frame, or nullptr when no factory is installed.
TCalendarFrameBase* TCalendarFrameNew(QWidget* Parent);
