/*
 * Asks for a range of calendar events: all, the selected ones, a current period or two dates,
 * together with a calendar and optionally categories. The two date pickers hold the result
 * whichever way it was chosen: OKBtnClick writes the computed range into them, and FromDate and
 * ToDate read it back. SelectEventRange sets the inputs, then calls FormShow, the modal loop and
 * FormHide in that order. The combo and period helpers keep no state of their own and work on what
 * they are passed.
 */
#include "ui/foundation/pickers/SelTasksDlg.h"

#include "core/items/Calendar.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/SelCalendarDlg.h"
#include "ui/foundation/pickers/SelectCategories.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QRadioButton* SelTasksRadio(QWidget* Parent, const char* Name, int Tag) {
    auto* button = new QRadioButton(Parent);
    button->setObjectName(QLatin1String(Name));
    SetTag(button, Tag);
    return button;
}

} // namespace

QDateEdit* NewEventRangeDatePicker(QWidget* Parent, const char* Name) {
    auto* picker = new QDateEdit(Parent);
    picker->setObjectName(QLatin1String(Name));
    picker->setCalendarPopup(true);
    // The whole range the dialogs hand out ("all" reaches 2995).
    picker->setDateRange(QDate(1899, 12, 30), QDate(9999, 12, 31));
    return picker;
}

// Each row carries a pointer to its calendar, null for a row that stands for none, so Calendars
// must outlive the rows. The wanted calendar is selected, else the first real one; with no
// calendar at all the combo has no current row.
void FillEventCalendarCombo(QComboBox* Combo, TDB& DB, TCalendarList& Calendars, qint64 CalendarId) {
    Combo->clear();
    // A repeated fill keeps the delegate already installed.
    if (!Combo->itemDelegate() || !dynamic_cast<TCalendarComboDelegate*>(Combo->itemDelegate()))
        Combo->setItemDelegate(new TCalendarComboDelegate(Combo));
    int first = -1, wanted = -1;
    ForEachCalendarEntry(DB, Calendars, false, 0, [&](const QString& Text, TCalendar* Calendar) {
        Combo->addItem(Text);
        Combo->setItemData(Combo->count() - 1, QVariant::fromValue(Calendar), ComboObjectRole);
        if (!Calendar) return;
        if (first < 0) first = Combo->count() - 1;
        if (Calendar->idItem() == CalendarId) wanted = Combo->count() - 1;
    });
    Combo->setCurrentIndex(wanted >= 0 ? wanted : first);
}

// Moves a choice of a row without a calendar on to the row below: such a row at 3 gives 4. It
// moves one step only, and a last row stays chosen, for which EventCalendarComboID then answers 0.
void EventCalendarComboSelect(QComboBox* Combo) {
    const int index = Combo->currentIndex();
    if (index < 0 || Combo->itemData(index, ComboObjectRole).value<TCalendar*>()) return;
    if (index + 1 < Combo->count()) Combo->setCurrentIndex(index + 1);
}

qint32 EventCalendarComboID(const QComboBox* Combo) {
    const int index = Combo->currentIndex();
    auto* calendar = index >= 0 ? Combo->itemData(index, ComboObjectRole).value<TCalendar*>() : nullptr;
    return calendar ? qint32(calendar->idItem()) : 0;
}

// Both ends are whole days and belong to the range. Period is the row of CurrentCB; a value other
// than 1 to 3, such as -1 for no row, gives today alone.
void CurrentEventRange(int Period, TDateTime Today, TDateTime& From, TDateTime& To) {
    const QDate today = Today.ToQDate();
    switch (Period) {
    case 1:
        From = WeekStartDate(TDateTime::FromQDate(today));
        // The start and six more days make the seven days of the week.
        To = From.Value() + 6;
        break;
    case 2:
        From = TDateTime::FromQDate(QDate(today.year(), today.month(), 1));
        // The last day is found by stepping back from the next month, which copes with month
        // lengths: for February 2024, 1 March less one day is 29 February.
        To = TDateTime::FromQDate(QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
        break;
    case 3:
        From = TDateTime::FromQDate(QDate(today.year(), 1, 1));
        To = TDateTime::FromQDate(QDate(today.year(), 12, 31));
        break;
    default:
        From = To = TDateTime::FromQDate(today);
        break;
    }
}

TSelTasksDialog::TSelTasksDialog(TDB& DB, QWidget* Owner) : TParentModalForm(Owner), FDB(&DB) {
    setObjectName(QStringLiteral("SelTasksDialog"));
    SetTag(this, -1780);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    AllRB = SelTasksRadio(this, "AllRB", -1791);
    SelectedRB = SelTasksRadio(this, "SelectedRB", -1752);
    CurrentRB = SelTasksRadio(this, "CurrentRB", -1792);
    CurrentCB = new QComboBox(this);
    CurrentCB->setObjectName(QStringLiteral("CurrentCB"));
    SetTag(CurrentCB, -1793);
    DateRB = SelTasksRadio(this, "DateRB", -1754);
    FromDateDTP = NewEventRangeDatePicker(this, "FromDateDTP");
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -1755);
    ToDateDTP = NewEventRangeDatePicker(this, "ToDateDTP");
    grid->addWidget(AllRB, 0, 0, 1, 4);
    grid->addWidget(SelectedRB, 1, 0, 1, 4);
    grid->addWidget(CurrentRB, 2, 0);
    grid->addWidget(CurrentCB, 2, 1, 1, 3);
    grid->addWidget(DateRB, 3, 0);
    grid->addWidget(FromDateDTP, 3, 1);
    grid->addWidget(Label1, 3, 2);
    grid->addWidget(ToDateDTP, 3, 3);
    layout->addLayout(grid);
    auto* calendarRow = new QHBoxLayout;
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -121);
    CalendarsCB = new QComboBox(this);
    CalendarsCB->setObjectName(QStringLiteral("CalendarsCB"));
    Label2->setBuddy(CalendarsCB);
    calendarRow->addWidget(Label2);
    calendarRow->addWidget(CalendarsCB, 1);
    layout->addLayout(calendarRow);
    auto* buttons = new QHBoxLayout;
    CategoriesBtn = NewDialogButton(this, QStringLiteral("CategoriesBtn"), -1794);
    buttons->addWidget(CategoriesBtn);
    buttons->addStretch();
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    AllRB->setChecked(true);
    // activated comes from the user's choices only, so filling the combos does not tick CurrentRB.
    // dateChanged also comes from dates set by code, which is why SetDates raises FSettingDates.
    connect(CurrentCB, &QComboBox::activated, this, [this] { CurrentCBChange(); });
    connect(FromDateDTP, &QDateEdit::dateChanged, this, [this] { DateDTPChange(); });
    connect(ToDateDTP, &QDateEdit::dateChanged, this, [this] { DateDTPChange(); });
    connect(CalendarsCB, &QComboBox::activated, this, [this] { CalendarsCBSelect(); });
    connect(CategoriesBtn, &QPushButton::clicked, this, [this] { CategoriesBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        SetModalResult(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TSelTasksDialog::~TSelTasksDialog() = default;

void TSelTasksDialog::FormShow() {
    LocalizeComponent(this);
    SetDatePickerFormats(this);
    CurrentCB->clear();
    // The rows must stay in the order of the Period numbers in CurrentEventRange, as the row index
    // is passed on as Period.
    for (int i = 0; i < 4; ++i) CurrentCB->addItem(GetLangStrItem(1793, i));
    CurrentCB->setCurrentIndex(0);
    const TDateTime today = TDateTime::Today();
    SetDates(today, today);
    FCalendars = std::make_unique<TCalendarList>(*FDB);
    FCalendars->LoadAll();
    // FidCalendar and FShowCategories are read here, so they have to be set before FormShow.
    FillEventCalendarCombo(CalendarsCB, *FDB, *FCalendars, FidCalendar);
    CategoriesBtn->setVisible(FShowCategories != nullptr);
}

void TSelTasksDialog::CurrentCBChange() { CurrentRB->setChecked(true); }

// Changing a date by hand chooses the date range. An end before the start is moved up to it: start
// 10 May with end 5 May gives 10 May for both. The start is never moved, whichever picker was
// changed.
void TSelTasksDialog::DateDTPChange() {
    if (FSettingDates) return;
    DateRB->setChecked(true);
    if (ToDateDTP->date() < FromDateDTP->date()) {
        // Keeps the correction from entering this handler again.
        FSettingDates = true;
        ToDateDTP->setDate(FromDateDTP->date());
        FSettingDates = false;
    }
}

void TSelTasksDialog::CalendarsCBSelect() { EventCalendarComboSelect(CalendarsCB); }

void TSelTasksDialog::CategoriesBtnClick() {
    // The caller's own list is passed, not a copy, so changes made to it stand even if this dialog
    // is cancelled afterwards.
    if (FShowCategories) SelectCategories(*FDB, *FShowCategories);
}

// Only the first and the current-period choices compute dates. For the other two the pickers stay
// as they are: today, or what the user entered.
void TSelTasksDialog::OKBtnClick() {
    if (AllRB->isChecked()) {
        SetDates(1.0, 400000.0);
    } else if (CurrentRB->isChecked()) {
        TDateTime from, to;
        CurrentEventRange(CurrentCB->currentIndex(), TDateTime::Today(), from, to);
        SetDates(from, to);
    }
    // Taken now because FormHide clears the combo.
    FidCalendar = EventCalendarComboID(CalendarsCB);
}

void TSelTasksDialog::FormHide() {
    // The entries point into the list.
    CalendarsCB->clear();
    FCalendars.reset();
}

TDateTime TSelTasksDialog::FromDate() const { return TDateTime::FromQDate(FromDateDTP->date()); }
TDateTime TSelTasksDialog::ToDate() const { return TDateTime::FromQDate(ToDateDTP->date()); }

// Without the flag, dateChanged would tick DateRB and lose the user's choice, and a new start past
// the old end would shift the end between the two calls.
void TSelTasksDialog::SetDates(TDateTime From, TDateTime To) {
    FSettingDates = true;
    FromDateDTP->setDate(From.ToQDate());
    ToDateDTP->setDate(To.ToQDate());
    FSettingDates = false;
}

bool SelectEventRange(TDB& DB, TDateTime& FromDate, TDateTime& ToDate, QStringList* ShowCategories,
                      qint32& CalendarId, bool& Selected) {
    TSelTasksDialog dialog(DB);
    dialog.FShowCategories = ShowCategories;
    dialog.FidCalendar = CalendarId;
    // Selected is read as whether there is a selection to offer and is overwritten below with
    // whether it was chosen.
    dialog.SelectedRB->setEnabled(Selected);
    dialog.FormShow();
    const bool ok = dialog.ShowParentModal() == mrOk;
    dialog.FormHide();
    // The pickers keep their dates through FormHide. The dates and Selected are handed back on
    // cancel too, so the caller has to look at the result first; CalendarId changes only on OK.
    FromDate = dialog.FromDate();
    ToDate = dialog.ToDate();
    if (ok) CalendarId = dialog.FidCalendar;
    Selected = dialog.SelectedRB->isChecked();
    return ok;
}
