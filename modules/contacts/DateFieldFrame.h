#pragma once
// TDateFieldFrame: the calendar button beside a date field's text (a grid
// cell or an edit) and, for a contact, the lead-time list that keeps the
// field's yearly reminders. The owner keeps the date as text: it passes
// edited text in (SetTextDate), copies a picked date out (OnDateChange) and
// calls Store with the final date when the contact is stored. Without a
// contact (Load without database, or a group's field) there is no reminder
// part. The owner frees the frame with its row; the frame owns its reminder.

#include "core/utils/DateTime.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCalendarWidget;
class QComboBox;
class QLabel;
class QToolButton;
class TContFieldReminder;
class TDB;
class TReminder;

class TDateFieldFrame : public QWidget {
public:
    explicit TDateFieldFrame(QWidget* Parent = nullptr);
    ~TDateFieldFrame() override;

    // Prepares the frame for the field idField of the item idContact; a
    // contact's frame loads the field's reminder, any other item's frame
    // shows only the calendar button. Date 0 is empty.
    void Load(TDB& DB, qint64 idContact, qint32 idField, TDateTime Date);
    // Prepares the frame for a field without reminder.
    void Load(qint32 idField, TDateTime Date);
    // A non-zero value becomes the calendar's date; the controls beside the
    // calendar button are usable only with a date.
    void SetDate(TDateTime Value);
    // The text read as a contact date (0 when unreadable), passed to SetDate;
    // answers it.
    TDateTime SetTextDate(const QString& Text);
    // The calendar's date (today until one is set).
    TDateTime CalendarDate() const { return FCalendarDate; }
    TDateTime Date() const { return FDate; }
    qint32 idField() const { return FidField; }
    // The lead-time list follows the reminder state.
    void CheckCB();
    // Keeps the field's yearly reminders for Date (nothing without a reminder).
    void Store(TDateTime Date);

    // The reminder state behind the lead-time list: on or off, and the days
    // before the date (0 to 200). The setters are the program's; they notify
    // nobody.
    bool ReminderOn() const { return FReminderOn; }
    void SetReminderOn(bool Value) { FReminderOn = Value; }
    int DaysBefore() const { return FDaysPos; }
    // Clamped to 0–200; a change switches the reminder on.
    void SetDaysBefore(int Value);
    TContFieldReminder* Reminder() const { return FReminder.get(); }
    // The reminder state and options of another frame of the same field.
    void AssignReminder(const TDateFieldFrame& From);

    // The user's actions (the controls run these; tests call them).
    // Choosing entry Index of the lead-time list.
    void DaysCBChange(int Index);
    // The hidden reminder check box clicked.
    void ReminderCBClick(bool Checked);
    // The reminder options ("...").
    void RemAdvBtnClick();
    // Opens the drop-down calendar under the button.
    void DropDown();
    // The user picked Value in the calendar.
    void PickDate(TDateTime Value);

    QToolButton* CalendarBtn = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* DaysCB = nullptr;
    QToolButton* RemAdvBtn = nullptr;
    // After the user picked a date; Date() holds it.
    std::function<void(TDateFieldFrame& Sender)> OnDateChange;
    // The reminder was switched or its lead time changed (never while loading).
    std::function<void(TDateFieldFrame& Sender)> OnReminderChange;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void Prepare();
    void NotifyReminder();
    // The value (days before + 1) of the lead-time entry at Index; -1 none.
    int EntryValue(int Index) const;

    qint32 FidField = 0;
    // The date shown (the last set or picked) and the one last loaded or
    // stored: a store compares against the latter, so an edited date
    // rewrites the yearly rows.
    TDateTime FDate;
    TDateTime FStoredDate;
    int FDays = 0;
    TDateTime FCalendarDate;
    std::unique_ptr<TContFieldReminder> FReminder;
    bool FLoading = false;
    int FLastIndex = 0;
    bool FReminderOn = false;
    int FDaysPos = 0;
    bool FWithReminder = false;
};
