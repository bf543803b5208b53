#pragma once
// TDateFieldFrame: the calendar button beside a date field's text (a grid
// cell or an edit). The owner keeps the date as text: it passes edited text
// in (SetTextDate) and copies a picked date out (OnDateChange). This form
// has no reminder part; the owner frees it with its row.

#include "core/utils/DateTime.h"

#include <QWidget>
#include <functional>

class QCalendarWidget;
class QToolButton;

class TDateFieldFrame : public QWidget {
public:
    explicit TDateFieldFrame(QWidget* Parent = nullptr);

    // Prepares the frame for a field without reminder; Date 0 is empty.
    void Load(qint32 idField, TDateTime Date);
    // A non-zero value becomes the calendar's date.
    void SetDate(TDateTime Value);
    // The text read as a contact date (0 when unreadable), passed to SetDate;
    // answers it.
    TDateTime SetTextDate(const QString& Text);
    // The calendar's date (today until one is set).
    TDateTime CalendarDate() const { return FCalendarDate; }
    TDateTime Date() const { return FDate; }
    qint32 idField() const { return FidField; }

    // Opens the drop-down calendar under the button.
    void DropDown();
    // The user picked Value in the calendar (tests call it directly).
    void PickDate(TDateTime Value);

    QToolButton* CalendarBtn = nullptr;
    // After the user picked a date; Date() holds it.
    std::function<void(TDateFieldFrame& Sender)> OnDateChange;

private:
    qint32 FidField = 0;
    TDateTime FDate;
    TDateTime FCalendarDate;
};
