// Templates of the event editor: the panel above its fields saves what the
// window shows under a name and fills the window from a saved one. The
// text's keys are the item model's template keys, shared with the to-do
// editor and with TToDo::Assign.
#include "modules/calendar/EditorTemplates.h"
#include "modules/calendar/EditorShared.h"
#include "modules/calendar/TaskDialog.h"

#include "core/items/Category.h"
#include "core/items/ItemTemplateText.h"
#include "core/items/Reminder.h"
#include "core/items/Task.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/utils/LangText.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/forms/TemplatePanelFr.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QScopedValueRollback>
#include <QToolButton>
#include <cmath>

// ---- What both editors share ------------------------------------------------------------------

void TItemDialogForm::TemplatePanelFrame1SaveBtnClick() {
    if (!EditedItem()) return;
    // Runs ahead of the name dialog, so its effect stays even when that dialog is cancelled.
    BeforeTemplateSave();
    SaveEditorTemplate(*TemplatePanelFrame1, [this](TItemTemplateText& Text) { WriteTemplate(Text); });
}

void TItemDialogForm::TemplatePanelFrame1TemplatesCBChange() {
    if (!EditedItem() || TemplatePanelFrame1->GetIgnoreChanges()) return;
    ApplyChosenTemplate(*TemplatePanelFrame1, [this](const TItemTemplateText* Text) { ApplyTemplate(Text); });
}

void SaveEditorTemplate(TTemplatePanelFrame& Panel, const std::function<void(TItemTemplateText&)>& Write) {
    if (!Panel.SaveAs()) return;
    TTemplate* chosen = Panel.GetSelected();
    if (!chosen) return;
    // Starts from the template's present lines, not an empty text: WriteTemplate asks Has for the
    // placeholders, and keys it does not set keep their old values.
    TItemTemplateText text(chosen->Text());
    Write(text);
    chosen->SetText(text.Lines());
    chosen->Store(false);
}

void ApplyChosenTemplate(TTemplatePanelFrame& Panel, const std::function<void(const TItemTemplateText*)>& Apply) {
    if (TTemplate* chosen = Panel.GetSelected()) {
        const TItemTemplateText text(chosen->Text());
        Apply(&text);
    } else {
        Apply(nullptr);
    }
}

QString TemplateNotesText(const QString& Markup) {
    QString text = Markup;
    // The pair must go first: replaced one character at a time, a single CR LF would turn into two
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    text.replace(u'\n', QStringLiteral("<br>"));
    text.replace(u'\r', QStringLiteral("<br>"));
    return text;
}

QString TemplateNotesMarkup(const QString& Text) {
    QString markup = Text;
    return markup.replace(QStringLiteral("<br>"), QStringLiteral("\r\n"));
}

namespace {

qint64 TemplateColorValue(const QColor& Color) {
    return Color.isValid() ? qint64(FromQColor(Color)) : qint64(clNone);
}

// Undoes TemplateColorValue: an invalid colour is stored as clNone and comes back as the caller's
// Default, which ReadTemplateFont sets to black for the text and to no colour for the background.
QColor TemplateColorOf(qint64 Value, const QColor& Default) {
    if (Value == clNone || Value == clDefault) return Default;
    return ToQColor(TColor(Value));
}

} // namespace

void WriteTemplateFont(TItemTemplateText& Text, const QString& Key, TTagEditFrame& Field) {
    namespace K = TemplateKeys;
    TRVStyle& style = Field.RVStyle();
    const TFontInfo& font = style.TextStyles[size_t(style.ValidTextNo(Field.RichViewEdit()->CurTextStyleNo()))];
    Text.Set(Key + K::FontStyle, qint64(font.Style));
    Text.Set(Key + K::FontColor, TemplateColorValue(font.Color));
    Text.Set(Key + K::FontBackColor, TemplateColorValue(font.BackColor));
}

bool ReadTemplateFont(const TItemTemplateText& Text, const QString& Key, TTagEditFrame& Field) {
    namespace K = TemplateKeys;
    if (!Text.Has(Key + K::FontStyle)) return false;
    // Each value present must be an integer; otherwise the field keeps its style.
    bool okStyle = false, okColor = true, okBack = true;
    const qint64 bits = Text.Int(Key + K::FontStyle, okStyle);
    // A missing colour is no error, hence the two flags that start true; it leaves clDefault
    // (black) or clNone (no background).
    qint64 color = clDefault, back = clNone;
    if (Text.Has(Key + K::FontColor)) color = Text.Int(Key + K::FontColor, okColor);
    if (Text.Has(Key + K::FontBackColor)) back = Text.Int(Key + K::FontBackColor, okBack);
    // Everything is parsed before the first assignment, so a bad value cannot leave a half-changed
    // style.
    if (!okStyle || !okColor || !okBack) return false;
    TRVStyle& style = Field.RVStyle();
    if (style.TextStyles.empty()) return false;
    TFontInfo& base = style.TextStyles[0];
    // Just the low four style bits are taken: 19 (binary 10011) becomes 3.
    base.Style = quint8(bits & 0x0F);
    base.Color = TemplateColorOf(color, QColor(0, 0, 0));
    base.BackColor = TemplateColorOf(back, QColor());
    Field.RedrawInBaseStyle();
    return true;
}

void WriteTemplateCommonFields(TItemTemplateText& Text, const TTemplateCommonFields& Fields) {
    namespace K = TemplateKeys;
    Text.Set(K::Title, Fields.Title->GetText());
    Text.Set(K::Text, TemplateNotesText(Fields.Notes->GetText()));
    // Box order and stored priority run in opposite directions: entry 0 is stored as 3, entry 3 as
    // 0. No selection (-1) counts as entry 0.
    Text.Set(K::Priority, qint64(3 - qMax(0, Fields.Priority->currentIndex())));
    const int status = Fields.Status->currentIndex();
    // Any other entry has no template value; the key is then left alone, so a status already in
    // the template stays.
    if (status == 0 || status == 1) Text.Set(K::Status, qint64(status));
    Text.Set(K::StatusReadOnly, qint64(Fields.ReadOnly->isChecked() ? 1 : 0));
    Text.Set(K::Location, Fields.Location->currentText());
}

void ReadTemplateCommonFields(const TItemTemplateText& Text, const TTemplateCommonFields& Fields) {
    namespace K = TemplateKeys;
    Fields.Title->SetText(Text.Value(K::Title));
    Fields.Notes->SetText(TemplateNotesMarkup(Text.Value(K::Text)));
    Fields.Priority->setCurrentIndex(qBound(0, int(3 - Text.Int(K::Priority, 0)), Fields.Priority->count() - 1));
    Fields.Status->setCurrentIndex(qBound(0, int(Text.Int(K::Status, 0)), 1));
    {
        // Handlers on the box stay silent here; TTaskDialog::ApplyTemplate calls ReadOnlyCBClick
        // itself once all is filled.
        const QSignalBlocker block(Fields.ReadOnly);
        Fields.ReadOnly->setChecked(Text.Bool(K::StatusReadOnly, false));
    }
    Fields.Location->setCurrentText(Text.Value(K::Location));
}

// ---- The event editor ------------------------------------------------------------------------

void TTaskDialog::CreateTemplatePanel(QWidget* Parent) {
    TemplatePanelFrame1 = new TTemplatePanelFrame(Parent);
    TemplatePanelFrame1->setObjectName(QStringLiteral("TemplatePanelFrame1"));
    connect(TemplatePanelFrame1->SaveBtn, &QToolButton::clicked, this, [this] { TemplatePanelFrame1SaveBtnClick(); });
    TemplatePanelFrame1->OnTemplateChange = [this] { TemplatePanelFrame1TemplatesCBChange(); };
}

TBaseTask* TTaskDialog::EditedItem() const {
    return FTask;
}

void TTaskDialog::WriteTemplate(TItemTemplateText& Text) {
    namespace K = TemplateKeys;
    const bool allDay = AllDayCB->isChecked();
    // The placeholders the name dialog wrote; an all-day event keeps 0 there.
    if (Text.Has(K::StartTime) && !allDay)
        Text.Set(K::StartTime, qint64(std::llround(TimeOf(TimeDTP).TimePart().Value() * 1440)));
    if (Text.Has(K::Duration)) {
        // The last day of an all-day event counts in full, hence + 1: the 10th to the 12th gives 3
        // days, 4320 minutes. A timed event from 09:30 to 11:00 gives 90.
        const double days = allDay ? DateOf(EndDateDTP).Value() + 1 - DateOf(DateDTP).Value()
                                   : TimeOf(EndTimeDTP).Value() - TimeOf(TimeDTP).Value();
        Text.Set(K::Duration, qint64(std::llround(days * 1440)));
    }
    WriteTemplateCommonFields(Text, {TitleEd, TextMem, PriorityCB, StatusCB, ReadOnlyCB, LocationCB});
    Text.Set(K::Exclusive, qint64(ExclusiveCB->isChecked() ? 1 : 0));
    if (FidCategory > 0) Text.Set(K::Category, qint64(FidCategory));
    const int calendar = CalendarsCB->currentIndex();
    if (calendar >= 0 && CalendarsCB->itemData(calendar).isValid())
        Text.Set(K::Calendar, CalendarsCB->itemData(calendar).toLongLong());
    Text.Set(K::Completion, qint64(GetCompletion()));
    int written = 0;
    for (QWidget* row : ReminderRowList()) {
        auto* box = row->findChild<QComboBox*>();
        TReminder* reminder = RowReminder(row);
        // Rows without a chosen time are skipped before the counter advances, so the keys have no
        // gaps; ApplyTemplate stops at the first empty one and would lose the reminders behind a
        // gap.
        if (!box || !reminder || box->currentIndex() <= 0 || !box->itemData(box->currentIndex()).isValid()) continue;
        const QString key = K::Reminder(written++);
        Text.Set(key, box->itemData(box->currentIndex()).toLongLong());
        WriteTemplateReminderOptions(Text, key, *reminder);
    }
    if (RepeatCB->isChecked() && FRepeatInfo) WriteTemplateRepeatInfo(Text, *FRepeatInfo);
    Text.Set(K::AllDay, qint64(allDay ? 1 : 0));
    Text.Set(K::Tags, FTask->GetTags());
    WriteTemplateFont(Text, K::Title, *TitleEd);
    WriteTemplateFont(Text, K::Text, *TextMem);
}

// Null resets rather than refills: the common fields, category and completion get defaults, and
// reminders and tags are emptied, while calendar, repeat rule, dates and fonts stay as they are.
// With a text, the steps build on each other: the rule comes before the dates, and the dates
// before the reminders, which count back from the start.
void TTaskDialog::ApplyTemplate(const TItemTemplateText* Text) {
    namespace K = TemplateKeys;
    {
        // The coupling handlers stay out of the filling.
        const QScopedValueRollback<bool> restore(FShowing, true);

        const TItemTemplateText none;
        const TItemTemplateText& t = Text ? *Text : none;
        ReadTemplateCommonFields(t, {TitleEd, TextMem, PriorityCB, StatusCB, ReadOnlyCB, LocationCB});
        {
            const QSignalBlocker block(ExclusiveCB);
            ExclusiveCB->setChecked(t.Bool(K::Exclusive, false));
        }
        // A category that no longer exists leaves the none entry.
        const qint32 category = qint32(t.Int(K::Category, 0));
        FidCategory = category > 0 && FCategories->IndexOfCategory(category) >= 0 ? category : 0;
        FillCategories();
        if (Text) {
            const qint64 calendar = t.Int(K::Calendar, 0);
            if (calendar > 0)
                for (int i = 0; i < CalendarsCB->count(); ++i)
                    if (CalendarsCB->itemData(i).isValid() && CalendarsCB->itemData(i).toLongLong() == calendar) {
                        CalendarsCB->setCurrentIndex(i);
                        break;
                    }
        }
        const qint64 completion = t.Int(K::Completion, -1);
        CompletionCB->setCurrentText(completion < 0 ? GetLangStr(899) : QString::number(completion) + u'%');

        if (Text) {
            // The rule, ticked exactly when the template holds one.
            const bool repeating = FRepeatInfo && ReadTemplateRepeatInfo(t, *FRepeatInfo);
            {
                const QSignalBlocker block(RepeatCB);
                RepeatCB->setChecked(repeating && FRepeatEnabled);
            }
            if (!RepeatCB->isChecked()) {
                // The blocker kept the box silent, so the handler for an unticked box is called by
                // hand; FShowing is lowered for that call because it holds the coupling handlers
                // back, then raised for the rest of the filling.
                FShowing = false;
                RepeatCBClick();
                FShowing = true;
            }
            UpdateRepeatControls();
            FRepeatModified = true;

            // The dates.
            bool allDay = AllDayCB->isChecked();
            TDateTime start = GetStartTime();
            // From here the end of an all-day event is exclusive, the midnight after its last day;
            // SetDateBox below takes the day off again.
            TDateTime end = allDay ? TDateTime(DateOf(EndDateDTP).Value() + 1) : TimeOf(EndTimeDTP);
            // The template holds just a time of day: 570 puts the start at 09:30 on the date the
            // window already shows.
            if (t.Has(K::StartTime)) start = TDateTime(DateOf(DateDTP).Value() + double(t.Int(K::StartTime, 0)) / 1440);
            if (!t.Has(K::Duration) || FIgnoreDuration) {
                // Without a duration to apply, the end stays unless the new start has passed it;
                // then the event gets the length FDuration.
                if (start.Value() > end.Value()) end = TDateTime(start.Value() + FDuration);
            } else {
                allDay = false;
                end = TDateTime(start.Value() + double(t.Int(K::Duration, 0)) / 1440);
                const auto midnight = [](TDateTime D) {
                    // Half a second of tolerance, since adding minutes / 1440 to a date is
                    // inexact.
                    return std::fabs(D.Value() - std::round(D.Value())) < 0.5 / 86400;
                };
                // The AllDay key decides when present. Without it, start 0 with duration 1440 runs
                // from midnight to midnight and becomes all-day; duration 600 ends at 10:00 and
                // stays timed.
                const bool makeAllDay = t.Has(K::AllDay) ? t.Value(K::AllDay).trimmed() == QLatin1String("1")
                                                         : midnight(start) && midnight(end);
                if (makeAllDay) allDay = true;
            }
            // The flag holds for one template; the next one applies its duration again unless the
            // flag is set anew.
            FIgnoreDuration = false;
            {
                const QSignalBlocker block(AllDayCB);
                AllDayCB->setChecked(allDay);
            }
            SetDateBox(DateDTP, start);
            SetDateBox(EndDateDTP, allDay ? TDateTime(end.Value() - 1) : end);
            if (allDay) {
                ++FCodeSet;
                TimeDTP->SetNone();
                EndTimeDTP->SetNone();
                --FCodeSet;
            } else {
                SetTimeBox(TimeDTP, start);
                SetTimeBox(EndTimeDTP, end);
            }
            // With no rule read from the template, the existing rule object follows the new start
            // date, so this has to come after SetDateBox.
            if (FRepeatInfo && !repeating) FRepeatInfo->SetStartDate(DateOf(DateDTP));
        }

        // The reminders, seconds before the start.
        TReminderList& reminders = FTask->Reminders();
        reminders.Clear();
        reminders.SetModified(true);
        const TDateTime start = GetStartTime();
        for (int k = 0; Text && !t.Value(K::Reminder(k)).isEmpty(); ++k) {
            const QString key = K::Reminder(k);
            TReminder* reminder = reminders.AddNew();
            // Key values are seconds before the start: 900 with a start at 09:30 gives 09:15. The
            // start was read again after the date boxes changed.
            reminder->SetTime(TDateTime(start.Value() - double(t.Int(key, 0)) / 86400));
            ReadTemplateReminderOptions(t, key, *reminder);
        }
        UpdateReminders(false, false);
        FReminderModified = true;

        // Tags, like the reminders above, go into FTask at once, not when the editor is confirmed.
        FTask->SetTags(t.Value(K::Tags));
        if (Text) {
            ReadTemplateFont(t, K::Title, *TitleEd);
            ReadTemplateFont(t, K::Text, *TextMem);
        }
    }
    // FShowing has its earlier value again from here, so the handlers work on the final field
    // values; ReadOnlyCBClick also makes up for the signal blocked during the filling.
    UpdateDuration();
    UpdateTags();
    ReadOnlyCBClick();
    CompletionCBChange();
    FModified = true;
}
