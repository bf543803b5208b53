// Templates of the to-do editor: the panel above its fields saves what the
// window shows under a name and fills the window from a saved one. The
// keys are the item model's template keys, which TToDo::Assign reads too,
// so a template gives the same to-do in the editor and in the item model.
#include "modules/todo/ToDoDlg.h"
#include "modules/calendar/EditorShared.h"
#include "modules/calendar/EditorTemplates.h"

#include "core/items/BaseField.h"
#include "core/items/Category.h"
#include "core/items/ItemTemplateText.h"
#include "core/items/Reminder.h"
#include "core/items/RepeatInfo.h"
#include "core/items/Template.h"
#include "core/items/ToDo.h"
#include "core/utils/LangText.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/widgets/CheckDateEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QScopedValueRollback>
#include <QTableWidget>
#include <QToolButton>
#include <cmath>
#include "core/db/DB.h"

namespace {

qint64 MinutesOf(double Days) {
    return std::llround(Days * 1440);
}

// A box without a time counts as 0, the same number as midnight, so a template cannot tell the two
// apart.
double TimeOfDay(const TMyTimeCombo* Box) {
    return Box->HasTime() ? Box->Time().TimePart().Value() : 0.0;
}

} // namespace

void TToDoDialog::ConnectTemplatePanel() {
    connect(TemplatePanelFrame1->SaveBtn, &QToolButton::clicked, this, [this] { TemplatePanelFrame1SaveBtnClick(); });
    FOnTemplateChange = [](TToDoDialog& Dialog) { Dialog.TemplatePanelFrame1TemplatesCBChange(); };
}

// Null once the to-do has been deleted or the window torn down.
TBaseTask* TToDoDialog::EditedItem() const {
    return FToDo;
}

void TToDoDialog::BeforeTemplateSave() {
    // A text row being edited gives its text to the grid first.
    if (TTagEditFrame* editor = FieldTextEditor()) {
        const QWidget* focus = QApplication::focusWidget();
        // isAncestorOf does not count the widget itself, so the editor and its inner widgets are
        // tested separately. Without the release, WriteTemplate would read the cell's old text
        // from the grid.
        if (focus && (focus == editor || editor->isAncestorOf(focus))) ReleaseFieldTextEditor();
    }
}

// The caller decides through Text whether the list is kept: if the idList key is already present,
// its value is replaced by the selected list and the parent is written as well; otherwise neither
// is saved. FToDo must be set, as the tags are read from it and not from a widget.
void TToDoDialog::WriteTemplate(TItemTemplateText& Text) {
    namespace K = TemplateKeys;
    const bool keepList = Text.Has(K::idList);
    if (keepList) Text.Set(K::idList, qint64(SelectedListID()));
    WriteTemplateCommonFields(Text, {TitleEd, TextMem, PriorityCB, StatusCB, ReadOnlyCB, LocationCB});
    Text.Set(K::ShowInCalendar, qint64(ShowInSchCB->isChecked() ? 1 : 0));
    const qint32 category = CategoryOfEntry(CategoryCB, CategoryCB->currentIndex());
    if (category > 0) Text.Set(K::Category, qint64(category));
    Text.Set(K::Completion, qint64(GetCompletion()));
    // A ticked but disabled box counts as off, as in ApplyValuesToToDo.
    Text.Set(K::Floating, qint64(FloatingCB->isChecked() && FloatingCB->isEnabled() ? 1 : 0));
    const bool startOn = DateDTP->Checked(), dueOn = EndDateDTP->Checked();
    const TDateTime start = StartValue(), due = DueValue();
    // No calendar date is saved, just minutes: a start at 9:30 becomes 570, and a due 90 minutes
    // later becomes a Duration of 90. A due without a start is saved as its own time of day.
    // ApplyTemplate takes the day from the date boxes.
    if (startOn) Text.Set(K::StartTime, MinutesOf(TimeOfDay(TimeDTP)));
    if (startOn && dueOn) Text.Set(K::Duration, MinutesOf(due.Value() - start.Value()));
    if (!startOn && dueOn) Text.Set(K::EndTime, MinutesOf(TimeOfDay(EndTimeDTP)));
    // Reminders as minutes before the start (the due without a start); a
    // to-do without dates has no time to measure them from.
    if (ReminderCB->isChecked() && (startOn || dueOn)) {
        const double base = startOn ? start.Value() : due.Value();
        // Counts written reminders, not rows. ApplyTemplate stops at the first empty reminder key,
        // so a skipped row must not leave a gap in the numbering.
        int written = 0;
        for (QWidget* row : ReminderRowList()) {
            TReminder* reminder = RowReminder(row);
            if (!reminder) continue;
            const QString key = K::Reminder(written++);
            // Positive before the base and negative after it: a base at 12:00 and a reminder at
            // 9:00 the same day give 180.
            Text.Set(key, MinutesOf(base - RowTime(row).Value()));
            WriteTemplateReminderOptions(Text, key, *reminder);
        }
    }
    if (RepeatCB->isChecked()) WriteTemplateRepeatInfo(Text, Rule());
    if (keepList) Text.Set(K::idParent, FidParent);
    for (int row = 0; UserFieldsSG && row < UserFieldsSG->rowCount(); ++row) {
        TBaseField* field = RowField(row);
        if (!field) continue;
        Text.Set(K::FieldID(row), qint64(field->idField()));
        // The cell text serves plain text fields; combo and check box rows are read from their
        // live editor widgets instead. A ticked box is saved as a language text, an unticked one
        // as an empty string.
        QString value = UserFieldsSG->item(row, 1) ? UserFieldsSG->item(row, 1)->text() : QString();
        if (field->GetFieldType() == ftComboBox) {
            if (auto* box = qobject_cast<QComboBox*>(RowEditor(row))) value = box->currentText();
        } else if (field->GetFieldType() == ftCheckBox) {
            auto* check = qobject_cast<QCheckBox*>(RowEditor(row));
            value = check && check->isChecked() ? GetLangStrItem(27, 0) : QString();
        }
        // Written even when empty, so that applying the template clears the field too.
        Text.Set(K::FieldValue(row), value);
    }
    Text.Set(K::Tags, FToDo->GetTags());
    WriteTemplateFont(Text, K::Title, *TitleEd);
    WriteTemplateFont(Text, K::Text, *TextMem);
}

// Null Text means no template. Category, completion, reminders, tags, parent and the two schedule
// flags are then reset, while the dates, repeat rule, list, custom fields and fonts stay as they
// are. Category, reminders, field values and tags go straight into FToDo; the rest waits in the
// window until ApplyValuesToToDo.
void TToDoDialog::ApplyTemplate(const TItemTemplateText* Text) {
    namespace K = TemplateKeys;
    {
        // The coupling handlers stay out of the filling.
        const QScopedValueRollback<bool> restore(FShowing, true);

        // An empty template lets the shared reads below run without a null check, each key
        // yielding its default.
        const TItemTemplateText none;
        const TItemTemplateText& t = Text ? *Text : none;
        ReadTemplateCommonFields(t, {TitleEd, TextMem, PriorityCB, StatusCB, ReadOnlyCB, LocationCB});
        // A category that no longer exists leaves the none entry.
        const qint32 category = qint32(t.Int(K::Category, 0));
        FToDo->Category().SetidCategory(category > 0 && FCategories->IndexOfCategory(category) >= 0 ? category : 0);
        FillCategories();
        const qint64 completion = t.Int(K::Completion, -1);
        CompletionCB->setCurrentText(completion < 0 ? GetLangStr(899) : QString::number(completion));

        if (Text) {
            // The rule, ticked exactly when the template holds one.
            FIgnoreRepeatChanges = true;
            const bool repeating = ReadTemplateRepeatInfo(t, Rule());
            {
                // The click handler is called by hand below, once the rule is complete and changes
                // count again. A signal would come too early, and none would come if the tick did
                // not change.
                const QSignalBlocker block(RepeatCB);
                RepeatCB->setChecked(repeating);
            }
            FIgnoreRepeatChanges = false;
            RepeatCBClick();
            // Makes OKBtnClick treat the rule as edited: it saves the repeat end type as the
            // default and gives the notice for monthly days above 28.
            FRepeatModified = true;

            // The dates: unticked unless the template gives them.
            ++FCodeSet;
            DateDTP->SetChecked(false);
            EndDateDTP->SetChecked(false);
            if (t.Has(K::StartTime)) {
                DateDTP->SetChecked(true);
                const double day = DateDTP->Date().DatePart().Value();
                // 540 minutes on the day in the date box give that day at 9:00.
                const TDateTime start(day + double(t.Int(K::StartTime, 0)) / 1440);
                SetTimeBox(TimeDTP, start);
                if (t.Has(K::Duration)) {
                    EndDateDTP->SetChecked(true);
                    const TDateTime due(start.Value() + double(t.Int(K::Duration, 0)) / 1440);
                    // Half a second of tolerance absorbs rounding in the sums. A start at 22:00
                    // with a Duration of 120 ends on the next midnight, so the due box shows the
                    // start's day with an empty time.
                    if (std::fabs(due.Value() - std::round(due.Value())) < 0.5 / 86400) {
                        // On midnight: the day before, without a time.
                        SetDateBox(EndDateDTP, TDateTime(std::round(due.Value()) - 1));
                        SetTimeBox(EndTimeDTP, TDateTime());
                    } else {
                        // The due may fall on a later day: 23:00 plus 120 minutes sets the next
                        // day at 1:00.
                        SetDateBox(EndDateDTP, due);
                        SetTimeBox(EndTimeDTP, due);
                    }
                }
            } else if (t.Has(K::EndTime)) {
                EndDateDTP->SetChecked(true);
                const double minutes = double(t.Int(K::EndTime, 0));
                const double day = EndDateDTP->Date().DatePart().Value();
                // 0 was written for a due without a time, so it empties the time box.
                SetTimeBox(EndTimeDTP, minutes > 0 ? TDateTime(day + minutes / 1440) : TDateTime());
            }
            --FCodeSet;
            DateDTPChange(nullptr);
            {
                // Set after DateDTPChange, so the template's values have the last word on both
                // boxes.
                const QSignalBlocker a(ShowInSchCB), b(FloatingCB);
                ShowInSchCB->setChecked(t.Bool(K::ShowInCalendar, false));
                FloatingCB->setChecked(t.Bool(K::Floating, false));
            }
        } else {
            const QSignalBlocker a(ShowInSchCB), b(FloatingCB);
            ShowInSchCB->setChecked(false);
            FloatingCB->setChecked(false);
            FidParent = 0;
        }

        // The reminders, minutes before the start (the due without a start).
        // The old rows must not write their times into the new reminders.
        bool remindersOn = ReminderCB->isChecked();
        {
            const QSignalBlocker block(ReminderCB);
            ReminderCB->setChecked(false);
        }
        TReminderList& reminders = FToDo->Reminders();
        reminders.Clear();
        reminders.SetModified(true);
        const bool startOn = DateDTP->Checked(), dueOn = EndDateDTP->Checked();
        if (Text && (startOn || dueOn)) {
            // Read from the boxes just filled, so the reminders follow the template's dates. A
            // stored 15 lands a quarter of an hour before this base.
            const double base = startOn ? StartValue().Value() : DueValue().Value();
            for (int k = 0; !t.Value(K::Reminder(k)).isEmpty(); ++k) {
                const QString key = K::Reminder(k);
                TReminder* reminder = reminders.AddNew();
                reminder->SetTime(TDateTime(base - double(t.Int(key, 0)) / 1440));
                ReadTemplateReminderOptions(t, key, *reminder);
            }
        }
        // A template whose reminders have no date to count from ends up with the box unticked.
        if (Text) remindersOn = reminders.Count() > 0;
        else remindersOn = false;
        UpdateReminders();
        {
            const QSignalBlocker block(ReminderCB);
            ReminderCB->setChecked(remindersOn);
        }
        FReminderModified = true;
        FStartTime = StartValue();
        FEndTime = DueValue();

        if (Text && t.Has(K::idList)) {
            // A parent or list that no longer exists is passed over.
            const qint64 parent = t.Int(K::idParent, 0);
            // ApplyValuesToToDo stores FidParent unchecked, so a parent missing from the database
            // becomes 0 here.
            FidParent = parent > 0 && FDB->ReadFieldAsInteger(
                                          QStringLiteral("select count(*) from ToDoEditView where idToDo=:P0"),
                                          parent) > 0
                            ? parent
                            : 0;
            const qint64 list = t.Int(K::idList, 0);
            // If no entry matches, the current list stays selected.
            if (list > 0)
                for (int i = 0; i < ListCB->count(); ++i)
                    if (ListCB->itemData(i).isValid() && ListCB->itemData(i).toLongLong() == list) {
                        const QSignalBlocker block(ListCB);
                        ListCB->setCurrentIndex(i);
                        break;
                    }
        }
        UpdateParentBtn();
        // The custom fields' rows, while their ID lines run; ids without a row are passed over.
        for (int k = 0; Text && t.Has(K::FieldID(k)); ++k) {
            // Matched by field id and not by position, so a template still fits after the rows
            // change order.
            const qint64 id = t.Int(K::FieldID(k), 0);
            for (int row = 0; UserFieldsSG && row < UserFieldsSG->rowCount(); ++row) {
                TBaseField* field = RowField(row);
                if (!field || field->idField() != id) continue;
                FToDo->SetFieldByIDHTML(field->idField(), t.Value(K::FieldValue(k)));
                BuildFieldRow(row, field);
                break;
            }
        }
        PlaceFieldEditors();

        FToDo->SetTags(t.Value(K::Tags));
        if (Text) {
            ReadTemplateFont(t, K::Title, *TitleEd);
            ReadTemplateFont(t, K::Text, *TextMem);
        }
    }
    // These run after FShowing is restored, once, over the final values; inside the block they
    // would count as part of the filling.
    ReminderCBClick();
    UpdateTags();
    ReadOnlyCBClick();
    CompletionCBChange();
    // Makes FormCloseQuery ask before the filled values are dropped.
    FModified = true;
}
