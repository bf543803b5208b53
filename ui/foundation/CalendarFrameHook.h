#pragma once
// The month mini-calendar the calendar module stacks in its navigator and
// the side panel shows: one month, a selected day, the days of the previous
// and next months by its place in a stack (first, last), and days with items
// marked. The Today view's unit makes it; the modules reach it through this
// factory, which app/ fills at start-up.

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
    // The first frame of a stack also shows the last days of the previous
    // month, the last frame the first days of the next one.
    virtual void SetFirstLast(bool First, bool Last) = 0;
    // Reads the days' counts again and redraws.
    virtual void UpdateCalendar() = 0;

    int Tag = 0;
    // A day clicked; a day double-clicked; the selected day changed (by the
    // user or by SetSelectedDate).
    std::function<void(TCalendarFrameBase* Sender, TDateTime Date)> OnDateClick;
    std::function<void(TCalendarFrameBase* Sender, TDateTime Date)> OnDateDblClick;
    std::function<void(TCalendarFrameBase* Sender, TDateTime Date)> OnDateChanged;
    // Events or to-dos dropped on a day (the drag's data as text).
    std::function<void(TCalendarFrameBase* Sender, TDateTime Date, const QString& IDs)> OnDropToDate;
};

using TCalendarFrameFactory = std::function<TCalendarFrameBase*(QWidget* Parent)>;
void SetCalendarFrameFactory(TCalendarFrameFactory Factory);
// A new frame, or nullptr when no factory is installed.
TCalendarFrameBase* TCalendarFrameNew(QWidget* Parent);
