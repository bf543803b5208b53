#pragma once
// The columns of the reminder window's two lists: a saved view (view 11 the
// active reminders, 17 the snoozed ones) whose rows are the scheduler's due
// reminders rather than items, with the cell texts and the row order of
// those rows. Field ids modulo 100 give a column's meaning: 1 type image,
// 2 time of the item, 3 subject, 4 snooze time, 5 due text.

#include "core/items/View.h"
#include "core/utils/DateTime.h"

#include <QString>

namespace Reminders {

class TReminder;

class TReminderView : public TView {
public:
    TReminderView(TDB& DB, bool Snoozed);

    bool Snoozed() const { return FSnoozed; }

    QString GetFieldName(qint32 idField) override;
    // The rows are not items of a list of the item model.
    TVexaItemList* GetDataList() override { return nullptr; }
    int CompareItem(TVexaItem* Item1, TVexaItem* Item2) override;
    // By the view's sort fields in order (negative: descending), then by
    // the start time ascending.
    int CompareReminders(const TReminder& A, const TReminder& B) const;

private:
    bool FSnoozed;
};

// What the column of FieldID shows for the reminder.
QString ReminderFieldText(const TReminder& Reminder, qint32 idField);
// How far the item's start is from now: "5 minutes", "2 hours", "3 days",
// today, now (while it runs) or overdue; by whole days when both times are
// midnight.
QString ReminderDueText(TDateTime Start, TDateTime End);

} // namespace Reminders
