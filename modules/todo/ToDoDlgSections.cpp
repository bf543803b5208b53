// The to-do editor's reminder rows and repeat section. A to-do's reminders
// are absolute dates and times (the event editor's are lead times); the
// rule is the to-do's own. No date of the rule is computed here: the next
// instance of a completed repeating to-do is the item model's.
#include "modules/todo/ToDoDlg.h"

#include "modules/calendar/ItemDialogParts.h"
#include "modules/calendar/ToDoHooks.h"

#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include "modules/frames/TagEditFrame.h"

namespace {

// Dynamic property that marks a widget as a live reminder row and carries its TReminder pointer.
// Setting it to an invalid QVariant removes it, which is how a row is retired before its deferred
// deletion.
constexpr char ToDoRowReminderProperty[] = "vexaToDoReminder";

// Now rounded up to the next multiple of ten minutes.
TDateTime ToDoNextTenMinutes() {
    // A date value counts days, so times 144 it counts ten-minute steps. Adding 0.5 before
    // rounding turns the rounding into a step upwards: 10:03 is step 60.3 of its day, becomes
    // 60.8, rounds to 61 and gives 10:10. A value exactly on a step moves on as well, because
    // std::round takes halves away from zero: 10:00 also gives 10:10.
    return TDateTime(std::round(TDateTime::Now().Value() * 144 + 0.5) / 144);
}

} // namespace

// ---- reminder rows -----------------------------------------------------------------------

QList<QWidget*> TToDoDialog::ReminderRowList() const {
    // Returns the rows in layout order, which is the order of the reminder list they were built
    // from. The property test skips rows that are waiting for deleteLater and may still sit in the
    // layout.
    QList<QWidget*> rows;
    auto* layout = ReminderRows->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* w = layout->itemAt(i)->widget(); w && w->property(ToDoRowReminderProperty).isValid()) rows << w;
    return rows;
}

TReminder* TToDoDialog::RowReminder(QWidget* Row) const {
    return ReminderOfRow(Row, FToDo, ToDoRowReminderProperty);
}

// Adds the time of day as a fraction to the whole day of the date editor: a date with 06:00 is
// that day plus 0.25. An empty time box means midnight, and a row without its two editors gives a
// default TDateTime.
TDateTime TToDoDialog::RowTime(QWidget* Row) const {
    auto* date = Row->findChild<QDateEdit*>(QStringLiteral("RemDateDTP"));
    auto* time = Row->findChild<TMyTimeCombo*>(QStringLiteral("RemTimeDTP"));
    if (!date || !time) return TDateTime();
    const double tod = time->HasTime() ? time->Time().TimePart().Value() : 0.0;
    return TDateTime(TDateTime::FromQDate(date->date()).Value() + tod);
}

void TToDoDialog::SetRowTime(QWidget* Row, TDateTime Value) {
    auto* date = Row->findChild<QDateEdit*>(QStringLiteral("RemDateDTP"));
    auto* time = Row->findChild<TMyTimeCombo*>(QStringLiteral("RemTimeDTP"));
    if (!date || !time) return;
    // The old flag value is put back instead of false, so a call made while changes are already
    // ignored does not end that state early. While the flag is set ReminderRowChange returns at
    // once, so this fills the editors without touching the reminder.
    const bool was = FIgnoreReminderChanges;
    FIgnoreReminderChanges = true;
    date->setDate(Value.DatePart().ToQDate());
    time->SetTime(Value);
    FIgnoreReminderChanges = was;
}

// Rebuilds all rows from the reminder list. An empty list first gets one new reminder, so there is
// at least one row to show even while reminders are switched off.
void TToDoDialog::UpdateReminders() {
    if (!FToDo) return;
    TReminderList& list = FToDo->Reminders();
    if (list.Count() == 0) list.AddNew();
    // The rows write their times back before they go.
    for (QWidget* row : ReminderRowList()) {
        if (ReminderCB->isChecked())
            if (TReminder* r = RowReminder(row)) r->SetTime(RowTime(row));
        // The row leaves ReminderRowList here, but the widget lives until the event loop deletes
        // it. New rows can therefore be added right away without being mixed up with the old ones.
        row->setProperty(ToDoRowReminderProperty, QVariant());
        row->hide();
        row->deleteLater();
    }
    auto* layout = static_cast<QVBoxLayout*>(ReminderRows->layout());
    const bool several = list.Count() > 1;
    // Shown in rows whose reminder has no time yet (value 0): the start if its box is checked,
    // else the due time, else the next ten-minute step. It goes into the editors only; the
    // reminder gets it when the row is written back.
    const TDateTime fallback = DateDTP->Checked() ? StartValue()
                               : EndDateDTP->Checked() ? DueValue()
                                                       : ToDoNextTenMinutes();
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TReminder* r = list.Get(i);
        auto* row = new QWidget(ReminderRows);
        row->setProperty(ToDoRowReminderProperty, QVariant::fromValue<void*>(r));
        row->setFixedHeight(ScaleByDPI(34));
        auto* date = new QDateEdit(row);
        date->setObjectName(QStringLiteral("RemDateDTP"));
        date->setCalendarPopup(true);
        date->setGeometry(ScaleByDPI(36), ScaleByDPI(4), ScaleByDPI(114), date->sizeHint().height());
        auto* time = new TMyTimeCombo(row);
        time->setObjectName(QStringLiteral("RemTimeDTP"));
        time->SetNewLook(true);
        time->SetHoursText(GetLangStr(902));
        time->SetMinutesText(GetLangStr(903));
        time->SetOKString(GetLangStr(10));
        time->SetNowString(GetLangStr(63));
        time->setGeometry(ScaleByDPI(164), ScaleByDPI(4), ScaleByDPI(84), time->sizeHint().height());
        auto* adv = NewReminderRowButton(row, false, 262);
        // The last remaining reminder cannot be deleted from its row, so a single row gets no
        // delete button.
        if (several) {
            QToolButton* del = NewReminderRowButton(row, true, 300);
            connect(del, &QToolButton::clicked, this, [this, row] { ReminderDelClick(row); });
        }
        layout->addWidget(row);
        // Filled before the change handlers are connected, so building a row does not count as an
        // edit.
        SetRowTime(row, r->Time().Value() != 0 ? r->Time() : fallback);
        connect(date, &QDateEdit::dateChanged, this, [this, row] { ReminderRowChange(row); });
        time->OnChange = [this, row] { ReminderRowChange(row); };
        connect(adv, &QToolButton::clicked, this, [this, row] { ReminderAdvBtnClick(row); });
    }
    // Five reminders is the limit; ReminderAddBtnClick checks the same number.
    ReminderAddBtn->setVisible(list.Count() < 5);
    if (!ReminderCB->isChecked()) SetEnabledChildren(ReminderRows, false, 3);
}

void TToDoDialog::ReminderRowChange(QWidget* Row) {
    if (FIgnoreReminderChanges) return;
    TReminder* r = RowReminder(Row);
    if (!r) return;
    r->SetTime(RowTime(Row));
    // The start and due become the new base that MoveReminderRows measures from. A time the user
    // has just chosen is then shifted only by later moves of the dates.
    FStartTime = StartValue();
    FEndTime = DueValue();
    FModified = true;
}

// Applies the checkbox and the lock to the rows and the add button. While the dialog is being
// filled (FShowing) this is not recorded as a change.
void TToDoDialog::ReminderCBClick() {
    const bool on = ReminderCB->isChecked() && !Locked();
    SetEnabledChildren(ReminderRows, on, 3);
    ReminderAddBtn->setEnabled(on);
    ReminderCB->setEnabled(!Locked());
    ReminderPan->setEnabled(!FDeleted);
    if (!FShowing) FReminderModified = true;
}

void TToDoDialog::ReminderAddBtnClick() {
    if (!FToDo || FToDo->Reminders().Count() >= 5) return;
    FToDo->Reminders().AddNew();
    FReminderModified = true;
    // The rebuild first writes the existing rows back, so times already entered survive the
    // adding. ReminderCBClick then applies the enabled state to the new widgets.
    UpdateReminders();
    ReminderCBClick();
}

void TToDoDialog::ReminderDelClick(QWidget* Row) {
    TReminder* r = RowReminder(Row);
    if (!r) return;
    FToDo->Reminders().Remove(r);
    FToDo->Reminders().SetModified(true);
    // Deletion is deferred because the click comes from a button inside this very row. Clearing
    // the property makes the count below see just the rows that stay.
    Row->setProperty(ToDoRowReminderProperty, QVariant());
    Row->hide();
    Row->deleteLater();
    ReminderRows->layout()->removeWidget(Row);
    ReminderAddBtn->setVisible(true);
    const QList<QWidget*> rows = ReminderRowList();
    if (rows.size() == 1)
        if (QWidget* del = rows.front()->findChild<QToolButton*>(QStringLiteral("ReminderDelBtn"))) del->hide();
    FReminderModified = true;
}

void TToDoDialog::ReminderAdvBtnClick(QWidget* Row) {
    TReminder* r = RowReminder(Row);
    if (!r || !ToDoHooks().EditReminderOptions) return;
    if (ToDoHooks().EditReminderOptions(this, *r, FDB.get())) FReminderModified = true;
}

// Shifts the reminder rows after the start or due has changed. It reads the new values from the
// date boxes and the old ones from FStartTime and FEndTime, which it does not update: they must be
// refreshed afterwards, or a second call would add the same distance again.
void TToDoDialog::MoveReminderRows() {
    if (!FToDo || !FToDo->HasReminders() || FIgnoreRepeatChanges) return;
    const TDateTime start = StartValue(), due = DueValue();
    const bool startOn = DateDTP->Checked(), dueOn = EndDateDTP->Checked();
    QList<QWidget*> rows = ReminderRowList();
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        QWidget* row = rows.at(i);
        TReminder* r = RowReminder(row);
        if (!r) continue;
        if (ReminderCB->isChecked()) {
            if (r->Time().Value() != 0 && (startOn || dueOn)) {
                // The reminder keeps its distance to the start, else to the due.
                const double delta = startOn ? start.Value() - FStartTime.Value() : due.Value() - FEndTime.Value();
                // Example: the start goes from Monday 10:00 to Tuesday 12:00, so delta is 1 + 2/24
                // and a row at Monday 09:00 moves to Tuesday 11:00. With an old value of 0 there
                // is no base to measure from, and the row stays as it is.
                if (std::fabs(delta) > 1e-9 && (startOn ? FStartTime.Value() != 0 : FEndTime.Value() != 0))
                    SetRowTime(row, TDateTime(RowTime(row).Value() + delta));
            } else {
                r->SetTime(RowTime(row));
            }
        } else {
            // With reminders off the rows are just a proposal, so they take the start or due if
            // that is still ahead, and otherwise a time shortly after now.
            const double now = TDateTime::Now().Value();
            TDateTime proposal = ToDoNextTenMinutes();
            if (startOn && start.Value() > now) proposal = start;
            else if (dueOn && due.Value() > now) proposal = due;
            SetRowTime(row, proposal);
        }
    }
}

// Writes the rows into the to-do and needs FToDo to be set. An unchecked box empties the list,
// including the reminder UpdateReminders may have added for display.
void TToDoDialog::StoreReminders() {
    TReminderList& list = FToDo->Reminders();
    if (!ReminderCB->isChecked()) {
        if (list.Count() > 0) {
            list.Clear();
            list.SetModified(true);
        }
        return;
    }
    const QList<QWidget*> rows = ReminderRowList();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QWidget* row = rows.at(i);
        // A row whose reminder went with a reloaded copy writes the copy's.
        TReminder* r = RowReminder(row);
        if (!r) r = i < list.Count() ? list.Get(i) : list.AddNew();
        const TDateTime time = RowTime(row);
        // The tolerance is about a tenth of a millisecond. It keeps rounding in the date and time
        // sum from marking an untouched list as modified.
        if (std::fabs(r->Time().Value() - time.Value()) > 1e-9) {
            r->SetTime(time);
            list.SetModified(true);
        }
    }
}

// ---- repeat section -------------------------------------------------------------------------

void TToDoDialog::SetRuleStart() {
    // The start date anchors the rule, or the due date if there is no start. With neither box
    // checked the rule keeps the start date it has.
    if (!FToDo) return;
    TToDoRepeatInfo& rule = Rule();
    if (DateDTP->Checked()) rule.SetStartDate(DateDTP->Date().DatePart());
    else if (EndDateDTP->Checked()) rule.SetStartDate(EndDateDTP->Date().DatePart());
}

void TToDoDialog::RenewRuleText() {
    CustomizedLbl->setText(Rule().ToString());
    CustomizedPnl->setVisible(RepeatCB->isChecked());
}

void TToDoDialog::RepeatCBClick() {
    if (!FToDo) return;
    if (RepeatCB->isChecked()) {
        // A repeating to-do needs a date to count from, so the start box is checked when both are
        // empty. This must come before SetRuleStart, which would otherwise find no date to take.
        if (!DateDTP->Checked() && !EndDateDTP->Checked()) DateDTP->SetChecked(true);
        SetRuleStart();
        Rule().Reset();
        UpdateRepeatControls();
    } else {
        {
            // The blocked signals keep this reset of the controls from running their change
            // handlers and so from being taken as user input.
            const QSignalBlocker a(RepeadUD), b(RepeatTypeCB);
            RepeadUD->setValue(1);
            RepeatTypeCB->setCurrentIndex(0);
        }
        ++FCodeSet;
        ExpiresDTP->setDate(DateDTP->Date().ToQDate());
        --FCodeSet;
        SetEnabledChildren(RepeatPan, false, 1);
        RepeatCB->setEnabled(!Locked());
        CustomizedPnl->hide();
    }
    if (!FShowing) {
        FModified = true;
        FRepeatModified = true;
    }
}

void TToDoDialog::RepeatInfoChange() {
    if (!FToDo || FCodeSet || FShowing) return;
    // A disabled type box means that UpdateRepeatControls found a rule these simple controls
    // cannot express, or that editing is off. Returning here keeps such a rule from being
    // overwritten by the simple values.
    if (ExpiresDTP->date() <= ExpiresDTP->minimumDate() || !RepeatTypeCB->isEnabled()) return;
    TToDoRepeatInfo& rule = Rule();
    const TRepeatType type = RepeatEntryType(RepeatTypeCB->currentIndex());
    if (type != rule.RepeatType()) rule.SetRepeatType(type);
    rule.SetNumber(quint8(RepeadUD->value()));
    UpdateRepeatControls();
    FModified = true;
    FRepeatModified = true;
    RenewRuleText();
}

// Runs for a choice by the user and, with ByUser false, as a refresh from UpdateRepeatControls.
// The refresh brings the end controls in line with the rule but sets no modified flags.
void TToDoDialog::NeverOnAfterCBChange(bool ByUser) {
    if (!FToDo) return;
    const int entry = NeverOnAfterCB->currentIndex();
    if (entry < 0) return;
    TToDoRepeatInfo& rule = Rule();
    // A new end on a date or after a count starts from ten dates unless the
    // rule already counts more than one.
    if (ByUser && entry > 0 && rule.RepeatEndType() == retNoEnd && rule.OccurCount() <= 1) rule.SetOccurCount(10);
    // The box lists the end types in reverse of their enum values, so entry 0 is value 2 and entry
    // 2 is value 0. The same subtraction converts back in UpdateRepeatControls; reordering either
    // side breaks both.
    if (ByUser || rule.RepeatEndType() != TRepeatEndType(2 - entry)) rule.SetRepeatEndType(TRepeatEndType(2 - entry));
    const TRepeatEndType end = rule.RepeatEndType();
    ExpiresDTP->setVisible(end == retDate);
    if (end == retDate) {
        ++FCodeSet;
        ExpiresDTP->setDate(rule.EndDate().ToQDate());
        --FCodeSet;
    }
    OccurUD->setVisible(end == retOccurrence);
    OccurLbl->setVisible(end == retOccurrence);
    if (end == retOccurrence) {
        // Blocked so that the clamped number is not written back through OccurEdChange: a rule
        // with 300 occurrences shows 250 here but keeps its 300.
        const QSignalBlocker block(OccurUD);
        OccurUD->setValue(qBound(1, int(rule.OccurCount()), 250));
    }
    if (ByUser) {
        FModified = true;
        FRepeatModified = true;
    }
    RenewRuleText();
}

void TToDoDialog::OccurEdChange() {
    if (!FToDo || FCodeSet || FShowing) return;
    if (ExpiresDTP->date() <= ExpiresDTP->minimumDate()) return;
    Rule().SetOccurCount(OccurUD->value());
    FModified = true;
    FRepeatModified = true;
    RenewRuleText();
}

void TToDoDialog::ExpiresDTPChange() {
    if (!FToDo || FShowing) return;
    Rule().SetEndDate(TDateTime::FromQDate(ExpiresDTP->date()));
    FModified = true;
    FRepeatModified = true;
    RenewRuleText();
}

void TToDoDialog::RepeatAdvBtnClick() {
    if (!FToDo || !ToDoHooks().EditRepeatInfo) return;
    // The rule gets the current date before it is handed over, because the boxes may have changed
    // since it was last set. The hook edits the rule in place, and a false result ends the method
    // with nothing marked as modified.
    SetRuleStart();
    TToDoRepeatInfo& rule = Rule();
    if (!ToDoHooks().EditRepeatInfo(this, rule)) return;
    // The dates must be calculated before the count and the first date are read.
    rule.CalcDates();
    if (rule.DateCount() > 0) {
        // The box the rule is anchored on moves to its first date.
        FIgnoreRepeatChanges = true;
        // While FIgnoreRepeatChanges is set, MoveReminderRows and UpdateRepeatControls return at
        // once, so moving the box sets off neither. The follow-up work is called explicitly below,
        // once the flag is down.
        const TDateTime first = rule.GetDate(0);
        SetDateBox(DateDTP->Checked() ? DateDTP : EndDateDTP, first);
        FIgnoreRepeatChanges = false;
    }
    DateDTPChange(DateDTP);
    UpdateRepeatControls();
    FModified = true;
    FRepeatModified = true;
    RenewRuleText();
}

void TToDoDialog::UpdateRepeatControls() {
    if (!FToDo || FIgnoreRepeatChanges || ExpiresDTP->date() <= ExpiresDTP->minimumDate()) return;
    TToDoRepeatInfo& rule = Rule();
    // A counter, so that such sections can nest. While it is above zero RepeatInfoChange and
    // OccurEdChange return, and filling the controls does not write back into the rule.
    ++FCodeSet;
    const TDateTime start = DateDTP->Date().DatePart();
    int year = 0, month = 0, day = 0;
    start.DecodeDate(year, month, day);
    // A rule is simple when its type and number, together with the start date, describe it
    // completely.
    bool simple = false;
    switch (rule.RepeatType()) {
    case rtDaily: simple = true; break;
    // Bit 0 of the mask is Monday. For a start on Wednesday (ISO day 3) the expected mask is 1 <<
    // 2 = 4; a rule for Monday and Wednesday has mask 5 and is not simple.
    case rtWeekly: simple = rule.WeekMask() == quint8(1u << (start.ISODayOfWeek() - 1)); break;
    case rtMonthly1: simple = rule.Day() == day; break;
    case rtYearly1: simple = rule.Day() == day && rule.Month() == month; break;
    default: simple = false;
    }
    // A rule that regenerates from the completion date is the advanced dialog's.
    simple = simple && rule.Regenerate < 1;
    const bool on = RepeatCB->isChecked();
    const bool locked = Locked();
    SetEnabledChildren(RepeatPan, simple && on && !locked, 1);
    RepeatCB->setEnabled(!locked);
    // Set after the children of the panel and without the simple test, so that a rule too complex
    // for the controls can still be opened in the advanced dialog.
    RepeatAdvBtn->setEnabled(on && !locked);
    RepeatTypeCB->setCurrentIndex(RepeatTypeEntry(rule.RepeatType()));
    RepeadUD->setValue(qBound(1, int(rule.Number()), 250));
    NeverOnAfterCB->setCurrentIndex(2 - int(rule.RepeatEndType()));
    --FCodeSet;
    NeverOnAfterCBChange(false);
    CustomizedPnl->setVisible(on);
    if (on) CustomizedLbl->setText(rule.ToString());
}
