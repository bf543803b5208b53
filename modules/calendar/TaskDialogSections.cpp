// The event editor's reminder rows and repeat section. The rows edit the
// event's reminder list, the repeat controls the rule (FRepeatInfo); the
// store reads both. A rule is never expanded here: its dates are the item
// model's.
#include "modules/calendar/TaskDialog.h"
#include "modules/calendar/ItemDialogParts.h"

#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/frames/RemBeforeDlg.h"
#include "ui/foundation/widgets/Fillers.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The property holds the row's TReminder pointer as a void*. Its presence is also what makes a
// child of ReminderRows count as a reminder row.
constexpr char TaskSectionsReminderProperty[] = "vexaReminder";

// The lead box of a row reports its drop-down before it opens.
class TReminderLeadBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    // The callback runs before the base class opens the list, so the width it sets on the view is
    // in place when the popup is laid out.
    void showPopup() override {
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};

// A replaced row leaves the editor at once; its deletion waits for the event
// loop (it may be deleted from one of its own buttons), and until then a
// dead row's box must not be what the editor shows as its reminder box.
void TaskSectionsDropRow(QWidget* Row) {
    // Setting an invalid QVariant removes the dynamic property, so ReminderRowList skips this row
    // from here on.
    Row->setProperty(TaskSectionsReminderProperty, QVariant());
    Row->hide();
    Row->setParent(nullptr);
    Row->deleteLater();
}

} // namespace

// ---- reminder rows -----------------------------------------------------------------------

QList<QWidget*> TTaskDialog::ReminderRowList() const {
    // Rows are recognised by the property and not by class, so other child objects of ReminderRows
    // are passed over. The result is a snapshot, and a caller may drop rows while looping over it.
    QList<QWidget*> rows;
    if (!ReminderRows) return rows;
    for (QObject* o : ReminderRows->children())
        if (QWidget* w = qobject_cast<QWidget*>(o); w && w->property(TaskSectionsReminderProperty).isValid()) rows << w;
    // In layout order, first to last.
    std::sort(rows.begin(), rows.end(), [this](QWidget* A, QWidget* B) {
        // children() is not kept in layout order, so the position in the layout decides.
        return ReminderRows->layout()->indexOf(A) < ReminderRows->layout()->indexOf(B);
    });
    return rows;
}

// The result may be null, and the callers here treat that as nothing to do for the row.
TReminder* TTaskDialog::RowReminder(QWidget* Row) const {
    return ReminderOfRow(Row, FTask, TaskSectionsReminderProperty);
}

// Rebuilds all rows from the event's reminder list. With StoreTimes the picks in the old boxes are
// first written into their reminders, since the boxes go away with their rows.
void TTaskDialog::UpdateReminders(bool StoreTimes, bool FocusNew) {
    if (!FTask) return;
    TReminderList& list = FTask->Reminders();
    // A blank reminder is added to an empty list so that there is a row to pick a time in. If it
    // stays on "none", ApplyFieldsToTask takes it out again.
    if (list.Count() == 0) list.AddNew();
    const TDateTime start = GetStartTime();
    for (QWidget* row : ReminderRowList()) {
        if (StoreTimes)
            if (TReminder* r = RowReminder(row)) {
                auto* box = row->findChild<QComboBox*>();
                const int index = box ? box->currentIndex() : 0;
                // Entry 0, or no selection, means no reminder and is stored as time 0. Otherwise
                // the entry's data is the lead in seconds: 900 gives a time 900 / 86400 of a day,
                // or 15 minutes, before the start. A last entry without data stands for no lead,
                // so the reminder keeps the time it has.
                if (index <= 0) r->SetTime(0);
                else if (index < box->count() - 1 || box->itemData(index).isValid())
                    r->SetTime(start.Value() - box->itemData(index).toLongLong() / 86400.0);
            }
        TaskSectionsDropRow(row);
    }
    auto* layout = static_cast<QVBoxLayout*>(ReminderRows->layout());
    QComboBox* firstBox = nullptr;
    // A delete button is made when there is more than one reminder, so the last remaining row
    // cannot be removed.
    const bool several = list.Count() > 1;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TReminder* r = list.Get(i);
        auto* row = new QWidget(ReminderRows);
        // The property must be set before FillReminderRow runs, because that method finds its
        // reminder through it.
        row->setProperty(TaskSectionsReminderProperty, QVariant::fromValue<void*>(r));
        row->setFixedHeight(ScaleByDPI(34));
        auto* box = new TReminderLeadBox(row);
        box->setObjectName(QStringLiteral("ReminderCB"));
        // The row has no layout of its own, so its box is placed by hand in scaled units.
        box->setGeometry(ScaleByDPI(104), ScaleByDPI(4), ScaleByDPI(160), box->sizeHint().height());
        auto* adv = NewReminderRowButton(row, false, 172 + 104);
        if (several) {
            QToolButton* del = NewReminderRowButton(row, true, 216 + 104);
            connect(del, &QToolButton::clicked, this, [this, row] { ReminderDelClick(row); });
        }
        layout->addWidget(row);
        FillReminderRow(row);
        // activated comes from the user's choice and not from filling the box, and it also comes
        // when the current entry is chosen again. That lets the last entry open its dialog
        // repeatedly.
        connect(box, &QComboBox::activated, this, [this, box](int Index) {
            if (Index == box->count() - 1) ReminderCBClick(box);
            else ReminderCBChange(box);
        });
        box->OnDropDown = [this, box] { ReminderCBDropDown(box); };
        connect(adv, &QToolButton::clicked, this, [this, row] { ReminderAdvBtnClick(row); });
        if (FocusNew) box->setFocus();
        if (!firstBox) firstBox = box;
    }
    if (firstBox && FocusNew) firstBox->setFocus();
    // The label's old buddy went away with its row, so it is pointed at the new first box.
    ReminderLbl->setBuddy(firstBox);
    // Five is the limit that ReminderAddClick tests as well; the two must stay equal.
    ReminderAddBtn->setVisible(list.Count() < 5);
}

void TTaskDialog::FillReminderRow(QWidget* Row) {
    TReminder* r = RowReminder(Row);
    auto* box = Row->findChild<QComboBox*>();
    if (!r || !box) return;
    const TDateTime start = GetStartTime();
    // Time 0 means no reminder. Without this case the offset would come out as the whole start
    // value instead of 0.
    const double offset = r->Time().Value() == 0 ? 0 : start.Value() - r->Time().Value();
    FillReminderCombo(box, r->Time(), offset, AllDayCB->isChecked());
}

void TTaskDialog::ReminderCBChange(QComboBox* Box) {
    TReminder* r = RowReminder(Box->parentWidget());
    if (!r) return;
    const int index = Box->currentIndex();
    // The lead counts back from the start now shown in the window, which may differ from the
    // stored one. The last entry goes to ReminderCBClick instead.
    if (index > 0) r->SetTime(GetStartTime().Value() - Box->itemData(index).toLongLong() / 86400.0);
    else r->SetTime(0);
    FReminderModified = true;
    // Nothing is reported while the window is being filled. The lead is sent in minutes, so 900
    // seconds becomes 15.
    if (!FShowing && index > 0)
        SendAnaliticsEvent(QStringLiteral("ReminderTime"), QString::number(Box->itemData(index).toLongLong() / 60));
}

void TTaskDialog::ReminderCBClick(QComboBox* Box) {
    QWidget* row = Box->parentWidget();
    TReminder* r = RowReminder(row);
    if (!r) return;
    const TDateTime start = GetStartTime();
    // The lead is the distance from reminder to start in days, with 0 standing for no reminder.
    TDateTime before = r->Time().Value() == 0 ? TDateTime(0) : TDateTime(start.Value() - r->Time().Value());
    // An exact time is stored one second past the chosen moment, so 09:00:00 is kept as 09:00:01.
    // Here that mark is looked for, and the seconds are cut off before the dialog shows the time.
    const bool exact = r->Time().Value() != 0 && HasSecondsFlag(r->Time());
    TDateTime exactTime = exact ? TruncToTenSeconds(r->Time()) : start;
    if (SelectReminderTime(this, before, -8588, exactTime, exact)) {
        // An exact time that equals start minus lead says nothing the lead does not, so it is
        // stored as a plain lead. With a start of 10:00 and a lead of 15 minutes, 09:45 takes the
        // second branch and 09:40 the first.
        if (exactTime.Value() != 0 && (before.Value() == 0 || exactTime.Value() != start.Value() - before.Value()))
            r->SetTime(exactTime.Value() + 1.0 / 86400);
        else
            r->SetTime(start.Value() - before.Value());
        FReminderModified = true;
    }
    // The row is refilled after a cancel too, as the box would otherwise stay on the entry that
    // opened the dialog.
    FillReminderRow(row);
}

void TTaskDialog::ReminderCBDropDown(QComboBox* Box) {
    int widest = 0;
    for (int i = 0; i < Box->count(); ++i) widest = std::max(widest, Box->fontMetrics().horizontalAdvance(Box->itemText(i)));
    int width = Box->width();
    // The list may grow past the box to fit its longest text, up to twice the box width. For a box
    // of 160, a text of 150 gives 175, while a text of 400 would give 425 and is held at 320.
    if (widest > width - 15) width = widest + 25;
    Box->view()->setMinimumWidth(std::min(width, 2 * Box->width()));
}

void TTaskDialog::ReminderAdvBtnClick(QWidget* Row) {
    TReminder* r = RowReminder(Row);
    if (!r) return;
    if (!ToDoHooks().EditReminderOptions) return;
    // The options are edited in place, and the event counts as changed when the hook returns true.
    if (ToDoHooks().EditReminderOptions(this, *r, FDB)) FReminderModified = true;
}

void TTaskDialog::ReminderAddClick() {
    if (!FTask || FTask->Reminders().Count() >= 5) return;
    FTask->Reminders().AddNew();
    FReminderModified = true;
    // StoreTimes is true so that the picks in the existing rows survive the rebuild. The new
    // reminder has no row yet and stays as AddNew made it.
    UpdateReminders(true, true);
}

void TTaskDialog::ReminderDelClick(QWidget* Row) {
    TReminder* r = RowReminder(Row);
    if (!r) return;
    // The reminder is looked up and removed while the row still carries its pointer; dropping the
    // row first would lose the link.
    FTask->Reminders().Remove(r);
    FTask->Reminders().SetModified(true);
    TaskSectionsDropRow(Row);
    ReminderAddBtn->setVisible(true);
    // Taken after the drop, so the list holds the remaining rows. They are not rebuilt, and so
    // keep what they show.
    const QList<QWidget*> rows = ReminderRowList();
    // The last row loses its delete button, the same rule UpdateReminders applies when it builds
    // rows.
    if (rows.size() == 1)
        if (QWidget* del = rows.front()->findChild<QToolButton*>(QStringLiteral("ReminderDelBtn"))) del->hide();
    FReminderModified = true;
}

// ---- repeat section -------------------------------------------------------------------------

void TTaskDialog::RenewRuleText() {
    if (!FRepeatInfo) return;
    CustomizedLbl->setText(FRepeatInfo->ToString());
    CustomizedPnl->setVisible(RepeatCB->isChecked());
}

void TTaskDialog::RepeatCBClick() {
    if (!FRepeatInfo) return;
    if (RepeatCB->isChecked()) {
        // A newly switched on rule starts at the date shown in the window. The controls are then
        // filled from the rule, not the other way round.
        FRepeatInfo->SetStartDate(DateOf(DateDTP));
        FRepeatInfo->Reset();
        UpdateRepeatControls();
    } else {
        {
            // The signals are blocked so that putting the controls back to their defaults is not
            // taken for an edit of the rule.
            const QSignalBlocker a(RepeadUD), b(RepeatTypeCB);
            RepeadUD->setValue(1);
            RepeatTypeCB->setCurrentIndex(0);
        }
        SetDateBox(ExpiresDTP, DateOf(DateDTP));
        // This disables the checkbox along with the rest, so the panel and the checkbox are
        // enabled again right after; otherwise the repeat could not be switched back on.
        SetEnabledChildren(RepeatPan, false, 1);
        RepeatPan->setEnabled(true);
        RepeatCB->setEnabled(FRepeatEnabled);
        CustomizedPnl->hide();
    }
    // Setting the checkbox while the window is being filled is not a user's change.
    if (!FShowing) {
        FModified = true;
        FRepeatModified = true;
    }
}

void TTaskDialog::RepeatInfoChange() {
    // FCodeSet is above zero while UpdateRepeatControls sets the controls. Without this test,
    // half-set controls would be written back into the rule.
    if (!FRepeatInfo || FCodeSet) return;
    // A disabled type box means the rule is more than these controls can express, so they must not
    // overwrite it.
    if (DateOf(ExpiresDTP).Value() <= 1 || !RepeatTypeCB->isEnabled()) return;
    const TRepeatType type = RepeatEntryType(RepeatTypeCB->currentIndex());
    if (type != FRepeatInfo->RepeatType()) FRepeatInfo->SetRepeatType(type);
    // UpdateRepeatControls shows at most 250 here, which fits the 8 bits of the cast.
    FRepeatInfo->SetNumber(quint8(RepeadUD->value()));
    UpdateRepeatControls();
    FModified = true;
    FRepeatModified = true;
    RenewRuleText();
}

void TTaskDialog::RepeatEdExit() {
    // The value does not change, so no change signal follows, but the box rewrites its text. A
    // half-typed or empty entry is replaced by the number in force.
    RepeadUD->setValue(RepeadUD->value());
}

void TTaskDialog::OccurEdExit() {
    OccurUD->setValue(OccurUD->value());
}

void TTaskDialog::NeverOnAfterCBChange(QObject* Sender) {
    if (!FRepeatInfo) return;
    const int entry = NeverOnAfterCB->currentIndex();
    if (entry < 0) return;
    // Leaving "no end" starts the count at 10, so a count left from earlier does not reappear.
    if (FRepeatInfo->RepeatEndType() == retNoEnd && entry > 0) FRepeatInfo->SetOccurCount(10);
    // Entries run opposite to the enum: entry 0 gives 2, entry 1 gives 1 and entry 2 gives 0.
    // UpdateRepeatControls uses the same subtraction to get back to the entry, so both must change
    // together.
    FRepeatInfo->SetRepeatEndType(TRepeatEndType(2 - entry));
    const TRepeatEndType end = FRepeatInfo->RepeatEndType();
    ExpiresDTP->setVisible(end == retDate);
    if (end == retDate) SetDateBox(ExpiresDTP, FRepeatInfo->EndDate());
    OccurUD->setVisible(end == retOccurrence);
    OccurLbl->setVisible(end == retOccurrence);
    if (end == retOccurrence) {
        // Blocked so that showing the count does not write the bounded value back into the rule.
        const QSignalBlocker block(OccurUD);
        OccurUD->setValue(qBound(1, int(FRepeatInfo->OccurCount()), 250));
    }
    // UpdateRepeatControls passes null because it only brings the fields in line with the rule. A
    // sender means a user's choice.
    if (Sender) {
        FModified = true;
        FRepeatModified = true;
    }
    RenewRuleText();
}

void TTaskDialog::OccurEdChange() {
    if (!FRepeatInfo || FCodeSet) return;
    if (DateOf(ExpiresDTP).Value() <= 1) return;
    FRepeatInfo->SetOccurCount(OccurUD->value());
    // The count is already in the rule; this call takes over type and interval, sets the modified
    // flags and renews the text.
    RepeatInfoChange();
}

void TTaskDialog::ExpiresDTPChange() {
    if (!FRepeatInfo) return;
    FRepeatInfo->SetEndDate(DateOf(ExpiresDTP));
    FModified = true;
    FRepeatModified = true;
    RenewRuleText();
}

void TTaskDialog::RepeatAdvBtnClick() {
    if (!FRepeatInfo || !ToDoHooks().EditRepeatInfo) return;
    if (!ToDoHooks().EditRepeatInfo(this, *FRepeatInfo)) return;
    // The date box moves to the rule's first date for an event without a parent or for the series'
    // master. Another occurrence keeps its own date.
    if ((FTask->idParent() == 0 || FTask->idParent() == FTask->idItem()) && FRepeatInfo->DateCount() > 0) {
        const TDateTime first = FRepeatInfo->GetDate(0);
        SetDateBox(DateDTP, first);
    }
    DateDTPChange(nullptr);
    FModified = true;
    FRepeatModified = true;
    RenewRuleText();
}

void TTaskDialog::UpdateRepeatControls() {
    if (!FRepeatInfo || DateOf(ExpiresDTP).Value() <= 1) return;
    // A counter and not a flag, so nested calls do not lift the guard too early. It must be
    // lowered on the way out, so no return may be added in between.
    ++FCodeSet;
    RepeatTypeCB->setCurrentIndex(0);
    const TDateTime start = DateOf(DateDTP);
    int year = 0, month = 0, day = 0;
    start.DecodeDate(year, month, day);
    bool simple = false;
    // A rule is simple when type and interval, together with the start date, describe it fully.
    // Other rules lock these controls and are left to the advanced button.
    switch (FRepeatInfo->RepeatType()) {
    case rtDaily: simple = true; break;
    // Simple means just the start's own weekday. A Wednesday start is ISO day 3, so the mask must
    // be 1 << 2 = 4; Monday with Wednesday gives 5 and is not simple.
    case rtWeekly: simple = FRepeatInfo->WeekMask() == quint8(1u << (start.ISODayOfWeek() - 1)); break;
    case rtMonthly1: simple = FRepeatInfo->Day() == day; break;
    case rtYearly1: simple = FRepeatInfo->Day() == day && FRepeatInfo->Month() == month; break;
    default: simple = false;
    }
    const bool on = RepeatCB->isChecked();
    SetEnabledChildren(RepeatPan, simple && FRepeatEnabled && on, 1);
    RepeatPan->setEnabled(true);
    RepeatCB->setEnabled(FRepeatEnabled);
    // The advanced button stays usable for a rule that is not simple, since the simple controls
    // are then disabled.
    RepeatAdvBtn->setEnabled(FRepeatEnabled && on);
    RepeatTypeCB->setCurrentIndex(RepeatTypeEntry(FRepeatInfo->RepeatType()));
    RepeadUD->setValue(qBound(1, int(FRepeatInfo->Number()), 250));
    NeverOnAfterCB->setCurrentIndex(2 - int(FRepeatInfo->RepeatEndType()));
    --FCodeSet;
    // Called by hand so that the end fields appear or hide to match the rule without marking the
    // event as changed.
    NeverOnAfterCBChange(nullptr);
    CustomizedPnl->setVisible(on);
    if (on) CustomizedLbl->setText(FRepeatInfo->ToString());
}
