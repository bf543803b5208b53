// The date field frame: the drop-down calendar and the lead-time list of a
// contact date field's yearly reminders.
#include "modules/contacts/DateFieldFrame.h"

#include "core/items/ItemHelpers.h"
#include "core/items/Reminder.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "modules/calendar/ToDoHooks.h"
#include "ui/foundation/forms/GoToDlg.h"
#include "ui/shell/ShellState.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// Entries 1 to 9 of the lead-time list carry these values (days before + 1);
// entry 10 (one month) is computed from the calendar's date.
constexpr int LeadEntryValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 15};
// Entry 0 switches the reminder off, entries 1 to 10 carry a lead time, and the last one, 11, asks
// for a day count. CheckCB can insert further entries just before the last, so code finds the last
// by count() - 1 and not by this number.
constexpr int LeadEntries = 12;
constexpr int MaxLeadDays = 200;

} // namespace

TDateFieldFrame::TDateFieldFrame(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("DateFieldFrame"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ScaleByDPI(4));
    CalendarBtn = new QToolButton(this);
    CalendarBtn->setObjectName(QStringLiteral("CalendarDTP"));
    CalendarBtn->setArrowType(Qt::DownArrow);
    CalendarBtn->setAutoRaise(true);
    CalendarBtn->setFocusPolicy(Qt::NoFocus);
    CalendarBtn->setFixedWidth(ScaleByDPI(17));
    row->addWidget(CalendarBtn);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    row->addWidget(Label1);
    DaysCB = new QComboBox(this);
    DaysCB->setObjectName(QStringLiteral("DaysCB"));
    DaysCB->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(DaysCB);
    RemAdvBtn = new QToolButton(this);
    RemAdvBtn->setObjectName(QStringLiteral("RemAdvBtn"));
    RemAdvBtn->setText(QStringLiteral("..."));
    RemAdvBtn->hide();
    row->addWidget(RemAdvBtn);
    row->addStretch(1);
    connect(CalendarBtn, &QToolButton::clicked, this, [this] { DropDown(); });
    // A user's choice only: the program's index changes do not come here.
    connect(DaysCB, &QComboBox::activated, this, [this](int Index) { DaysCBChange(Index); });
    connect(RemAdvBtn, &QToolButton::clicked, this, [this] { RemAdvBtnClick(); });
    // DropDown needs a day to open on even before the first Load.
    FCalendarDate = TDateTime::Today();
    hide();
}

TDateFieldFrame::~TDateFieldFrame() = default;

// Both Load overloads run this first. It refills the list, which drops lead times inserted by
// CheckCB, and puts the calendar back to today so that no date of an earlier field shows through.
void TDateFieldFrame::Prepare() {
    Label1->setText(GetLangStr(8532));
    RemAdvBtn->setToolTip(GetLangStr(1807));
    DaysCB->clear();
    // Data -1 marks an entry without a lead time. CheckCB later gives entries 1 to 10 their
    // values; the first and the last keep -1.
    for (int i = 0; i < LeadEntries; ++i) DaysCB->addItem(GetLangStrItem(629, i), -1);
    setFixedHeight(ScaleByDPI(20));
    FCalendarDate = TDateTime::Today();
}

void TDateFieldFrame::Load(TDB& DB, qint64 idContact, qint32 idField, TDateTime Date) {
    FLoading = true;
    Prepare();
    FidField = idField;
    FReminder.reset();
    FWithReminder = ItemTypeOfID(idContact) == itContact;
    if (!FWithReminder) {
        // A group's date field: the calendar alone, no reminder kept.
        Label1->hide();
        DaysCB->hide();
        FDate = Date;
        FStoredDate = Date;
        if (Date.Value() != 0) SetDate(Date);
        FLoading = false;
        return;
    }
    Label1->show();
    DaysCB->show();
    FDate = Date;
    FStoredDate = Date;
    FReminder = std::make_unique<TContFieldReminder>(DB, idContact, idField);
    FReminder->Load();
    const TDateTime time = FReminder->Time();
    // A zero time stands for a reminder that is switched off.
    FReminderOn = time.Value() != 0;
    FDays = 0;
    if (time.Value() != 0 && Date.Value() != 0) {
        // From the first reminder to the anniversary it stands before.
        const QDate from = TDateTime(std::floor(time.Value())).ToQDate();
        const QDate date = Date.DatePart().ToQDate();
        QDate anniversary = date;
        // Each step counts from the original date, so a 29 February is cut to the 28th in common
        // years but comes back in leap years. For 10 March 1980 and a first reminder on 3 March
        // 2024 the search stops at 10 March 2024, which gives 7 days.
        for (int k = 1; anniversary < from && k < 10000; ++k) anniversary = date.addYears(k);
        FDays = std::clamp(int(from.daysTo(anniversary)), 0, MaxLeadDays);
    }
    // FDays keeps the lead time as loaded and FDaysPos follows the user; Store compares the two to
    // see a change.
    FDaysPos = FDays;
    // SetDate goes before CheckCB, which computes the one-month entry from the calendar's date.
    SetDate(Date);
    CheckCB();
    FLoading = false;
}

void TDateFieldFrame::Load(qint32 idField, TDateTime Date) {
    FLoading = true;
    Prepare();
    // No reminder part: a lead-time list here would keep nothing.
    Label1->hide();
    DaysCB->hide();
    FWithReminder = false;
    // Without a reminder object, Store and RemAdvBtnClick return at once.
    FReminder.reset();
    FidField = idField;
    FDate = Date;
    FStoredDate = Date;
    SetDate(Date);
    CheckCB();
    FLoading = false;
}

void TDateFieldFrame::SetDate(TDateTime Value) {
    // An empty value leaves the calendar's date alone, so the drop-down still opens on the last
    // known day.
    if (Value.Value() != 0) FCalendarDate = Value.DatePart();
    FDate = Value;
    const bool enabled = Value.Value() != 0;
    for (QWidget* child : findChildren<QWidget*>()) child->setEnabled(enabled);
    setEnabled(true);
    // The loop above also reaches this button. With an empty date it would stay disabled, and the
    // user could not pick a first date.
    CalendarBtn->setEnabled(true);
}

TDateTime TDateFieldFrame::SetTextDate(const QString& Text) {
    const TDateTime date = StrToContactDate(Text);
    SetDate(date);
    return date;
}

int TDateFieldFrame::EntryValue(int Index) const {
    if (Index <= 0 || Index >= DaysCB->count() - 1) return -1;
    return DaysCB->itemData(Index).toInt();
}

// Brings the list in line with FReminderOn and FDaysPos. Run it after changing either of them from
// the program, because the setters leave the list as it is.
void TDateFieldFrame::CheckCB() {
    if (DaysCB->count() < LeadEntries) return;
    for (int i = 1; i <= 9; ++i) DaysCB->setItemData(i, LeadEntryValues[i]);
    const QDate day = FCalendarDate.ToQDate();
    // The value depends on the length of the month before the date. For 10 March 2023 the way back
    // to 10 February is 28 days, so the entry carries 29. For 31 March 2023 addMonths stops at 28
    // February, 31 days back, and the entry carries 32.
    DaysCB->setItemData(10, int(day.addMonths(-1).daysTo(day)) + 1);
    int selected = 0;
    if (FReminderOn) {
        selected = -1;
        for (int i = 1; i < DaysCB->count() - 1 && selected < 0; ++i)
            if (DaysCB->itemData(i).toInt() == FDaysPos + 1) selected = i;
        // No entry has this lead time, so one is added. 21 days is a multiple of 7 and is written
        // as 3 with the text 969, while 20 days goes through DurationToText.
        if (selected < 0) {
            const QString text = FDaysPos > 0 && FDaysPos % 7 == 0
                                     ? QString::number(FDaysPos / 7) + u' ' + GetLangStr(969)
                                     : DurationToText(FDaysPos, false) + u' ';
            selected = DaysCB->count() - 1;
            // Inserting at the last index pushes the day-count entry one further, so it stays
            // last. A later CheckCB finds the new entry by its value and does not add it twice.
            DaysCB->insertItem(selected, text, FDaysPos + 1);
        }
    }
    DaysCB->setCurrentIndex(selected);
    FLastIndex = selected;
}

void TDateFieldFrame::SetDaysBefore(int Value) {
    Value = std::clamp(Value, 0, MaxLeadDays);
    if (Value != FDaysPos) FReminderOn = true;
    FDaysPos = Value;
}

void TDateFieldFrame::NotifyReminder() {
    if (!FLoading && OnReminderChange) OnReminderChange(*this);
}

void TDateFieldFrame::DaysCBChange(int Index) {
    if (Index < 0 || Index >= DaysCB->count()) return;
    if (Index == DaysCB->count() - 1) {
        int days = FDaysPos;
        if (!InputDayCount(days)) {
            // The combo box already shows the day-count entry at this point, so cancelling has to
            // put the earlier choice back.
            DaysCB->setCurrentIndex(FLastIndex);
            return;
        }
        SetDaysBefore(days);
        CheckCB();
    } else if (Index == 0) {
        // FDaysPos is kept, so ReminderCBClick can switch the reminder on again with the same lead
        // time.
        FReminderOn = false;
        DaysCB->setCurrentIndex(0);
    } else {
        FReminderOn = true;
        // Entry values are one more than the days: entry 9 carries 15 and gives 14 days before.
        FDaysPos = std::clamp(EntryValue(Index) - 1, 0, MaxLeadDays);
        DaysCB->setCurrentIndex(Index);
    }
    // Read back from the list, since CheckCB may have selected an inserted entry whose index
    // differs from Index.
    FLastIndex = DaysCB->currentIndex();
    NotifyReminder();
}

void TDateFieldFrame::ReminderCBClick(bool Checked) {
    FReminderOn = Checked;
    CheckCB();
    NotifyReminder();
}

void TDateFieldFrame::RemAdvBtnClick() {
    if (!FReminder) return;
    TToDoHooks& hooks = ToDoHooks();
    if (!hooks.EditReminderOptions) {
        ShellLogMissingService("EditReminderOptions");
        return;
    }
    // A false answer leaves the state and the list as they were, and nobody is notified.
    if (!hooks.EditReminderOptions(parentWidget() ? parentWidget()->window() : window(), *FReminder, nullptr)) return;
    FReminderOn = true;
    CheckCB();
    NotifyReminder();
}

void TDateFieldFrame::AssignReminder(const TDateFieldFrame& From) {
    FReminderOn = From.FReminderOn;
    FDaysPos = From.FDaysPos;
    if (FReminder && From.FReminder) {
        // The rows stay this frame's; only the options and the state follow.
        const bool modified = FReminder->Modified() || From.FReminder->Modified();
        FReminder->Assign(*From.FReminder, false);
        // A pending change on either side is kept, because Store sets the time anew for a modified
        // reminder even when date and lead time are unchanged.
        FReminder->SetModified(modified);
    }
    CheckCB();
}

void TDateFieldFrame::Store(TDateTime Date) {
    if (!FReminder) return;
    const int days = FDaysPos;
    // With 7 days loaded and 14 chosen this is false although the date is the same, so the time is
    // set again from the date.
    const bool unchanged = Date.Value() == FStoredDate.Value() && days == FDays;
    if (FReminderOn) {
        // The loaded time is the first row's, the date minus the lead time: a
        // rewrite must start from the date itself or it would move the rows
        // back by the lead time once more.
        if (!unchanged || FReminder->Time().Value() == 0 || FReminder->Modified()) FReminder->SetTime(Date);
    } else {
        FReminder->SetTime(TDateTime());
    }
    FReminder->Store(days, unchanged, false);
    // The stored values become the new basis of comparison, so a second Store with the same date
    // and lead time counts as unchanged.
    FDate = Date;
    FStoredDate = Date;
    FDays = days;
}

void TDateFieldFrame::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    const int h = height();
    RemAdvBtn->setFixedSize(h, h);
    DaysCB->setFixedHeight(std::max(ScaleByDPI(14), h));
}

void TDateFieldFrame::PickDate(TDateTime Value) {
    // The time of day is cut off, as the field holds a plain date.
    SetDate(Value.DatePart());
    // Picking a date makes the frame's own controls usable at once.
    for (QObject* child : children())
        if (auto* w = qobject_cast<QWidget*>(child)) w->setEnabled(true);
    if (OnDateChange) OnDateChange(*this);
}

void TDateFieldFrame::DropDown() {
    auto* popup = new QCalendarWidget(nullptr);
    // Each click builds a new calendar without a parent, so closing it must also free it. The
    // deletion is deferred, which lets the click handler below close the popup and still finish
    // its work.
    popup->setAttribute(Qt::WA_DeleteOnClose, true);
    popup->setWindowFlags(Qt::Popup);
    popup->setSelectedDate(FCalendarDate.ToQDate());
    connect(popup, &QCalendarWidget::clicked, this, [this, popup](const QDate& Day) {
        popup->close();
        PickDate(TDateTime::FromQDate(Day));
    });
    popup->move(CalendarBtn->mapToGlobal(QPoint(0, CalendarBtn->height())));
    popup->show();
}
