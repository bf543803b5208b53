/*
 * Asks for the period, calendar and event scope of a calendar printout and hands the answers back
 * through reference parameters. SelectEventPeriod keeps the dialog on its stack, sets its fields,
 * then calls FormShow before the modal loop and FormHide after it. A chosen view mode goes through
 * EventPeriodOf into the two date pickers; it is the pickers, which the user may edit, that supply
 * the returned dates. The calendar combo depends on FCalendars from FormShow to FormHide, so its
 * choice has to be read in between.
 */
#include "ui/foundation/pickers/SelTasksDlg2.h"

#include "core/items/Calendar.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/pickers/SelTasksDlg.h"
#include "ui/foundation/pickers/SelectCategories.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QLabel* SelTasks2Label(QWidget* Parent, const char* Name, int Tag) {
    auto* label = new QLabel(Parent);
    label->setObjectName(QLatin1String(Name));
    SetTag(label, Tag);
    return label;
}

} // namespace

bool EventPeriodOf(int ViewMode, TDateTime Date, TDateTime& From, TDateTime& To) {
    const QDate day = Date.ToQDate();
    switch (ViewMode) {
    case 0:
        From = To = TDateTime::FromQDate(day);
        return true;
    case 1:
        From = WeekStartDate(TDateTime::FromQDate(day));
        // Both ends belong to the period, so six days on makes seven: a week starting on 3 June
        // ends on 9 June.
        To = From.Value() + 6;
        return true;
    case 2:
        From = TDateTime::FromQDate(QDate(day.year(), day.month(), 1));
        // Going to the first of the next month and one day back copes with month lengths and year
        // ends: 15 February 2024 leads to 1 March and so to 29 February, and December passes
        // through 1 January.
        To = TDateTime::FromQDate(QDate(day.year(), day.month(), 1).addMonths(1).addDays(-1));
        return true;
    default:
        return false;
    }
}

TSelTasksDialog2::TSelTasksDialog2(TDB& DB, QWidget* Owner) : TParentModalForm(Owner), FDB(&DB) {
    setObjectName(QStringLiteral("SelTasksDialog2"));
    SetTag(this, -1780);
    auto* layout = new QVBoxLayout(this);
    TasksViewModeRG = new QGroupBox(this);
    TasksViewModeRG->setObjectName(QStringLiteral("TasksViewModeRG"));
    SetTag(TasksViewModeRG, -1781);
    auto* modes = new QVBoxLayout(TasksViewModeRG);
    for (int i = 0; i < 3; ++i) {
        ViewModeRB[i] = new QRadioButton(TasksViewModeRG);
        ViewModeRB[i]->setObjectName(QStringLiteral("ViewModeRB%1").arg(i));
        modes->addWidget(ViewModeRB[i]);
        // Changing the mode toggles two buttons, the one switched off and the one switched on; the
        // test lets only the latter recalculate the dates.
        connect(ViewModeRB[i], &QRadioButton::toggled, this, [this](bool On) {
            if (On) TasksViewModeRGClick();
        });
    }
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    SetTag(GroupBox1, -1778);
    auto* which = new QVBoxLayout(GroupBox1);
    // Radio buttons exclude each other within one parent, so the separate group boxes keep the
    // event scope independent of the view mode.
    AllRB = new QRadioButton(GroupBox1);
    AllRB->setObjectName(QStringLiteral("AllRB"));
    SetTag(AllRB, -1791);
    SelectedRB = new QRadioButton(GroupBox1);
    SelectedRB->setObjectName(QStringLiteral("SelectedRB"));
    SetTag(SelectedRB, -1752);
    which->addWidget(AllRB);
    which->addWidget(SelectedRB);
    auto* top = new QHBoxLayout;
    top->addWidget(TasksViewModeRG);
    top->addWidget(GroupBox1);
    layout->addLayout(top);
    auto* dates = new QGridLayout;
    Label1 = SelTasks2Label(this, "Label1", -1754);
    FromDateDTP = NewEventRangeDatePicker(this, "FromDateDTP");
    Label2 = SelTasks2Label(this, "Label2", -1755);
    ToDateDTP = NewEventRangeDatePicker(this, "ToDateDTP");
    Label3 = SelTasks2Label(this, "Label3", -121);
    CalendarsCB = new QComboBox(this);
    CalendarsCB->setObjectName(QStringLiteral("CalendarsCB"));
    Label1->setBuddy(FromDateDTP);
    Label2->setBuddy(ToDateDTP);
    Label3->setBuddy(CalendarsCB);
    dates->addWidget(Label1, 0, 0);
    dates->addWidget(FromDateDTP, 0, 1);
    dates->addWidget(Label2, 0, 2);
    dates->addWidget(ToDateDTP, 0, 3);
    dates->addWidget(Label3, 1, 0);
    dates->addWidget(CalendarsCB, 1, 1, 1, 3);
    layout->addLayout(dates);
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
    connect(CalendarsCB, &QComboBox::activated, this, [this] { CalendarsCBSelect(); });
    connect(CategoriesBtn, &QPushButton::clicked, this, [this] { CategoriesBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

TSelTasksDialog2::~TSelTasksDialog2() = default;

int TSelTasksDialog2::ViewMode() const {
    for (int i = 0; i < 3; ++i)
        if (ViewModeRB[i]->isChecked()) return i;
    return -1;
}

// Checking a button fires its toggled handler, which computes from FSelDate, so FSelDate is set
// first. A value outside 0 to 2 changes nothing; on a new dialog no mode is then checked and the
// pickers are not filled from FSelDate.
void TSelTasksDialog2::SetViewMode(int Value) {
    if (Value >= 0 && Value < 3) ViewModeRB[Value]->setChecked(true);
}

void TSelTasksDialog2::FormShow() {
    LocalizeComponent(this);
    SetDatePickerFormats(this);
    // The three captions are parts of one text picked by index, so their order must match the
    // modes of EventPeriodOf.
    for (int i = 0; i < 3; ++i) ViewModeRB[i]->setText(GetLangStrItem(1783, i));
    TasksViewModeRGClick();
    CategoriesBtn->setVisible(FShowCategories != nullptr);
    FCalendars = std::make_unique<TCalendarList>(*FDB);
    FCalendars->LoadAll();
    FillEventCalendarCombo(CalendarsCB, *FDB, *FCalendars, FidCalendar);
}

// Starts from FSelDate and not from the pickers, so switching modes does not drift: with 12 June
// 2024, month gives 1 to 30 June and day returns to 12 June. Dates edited by hand are overwritten
// when another mode is chosen.
void TSelTasksDialog2::TasksViewModeRGClick() {
    TDateTime from, to;
    if (!EventPeriodOf(ViewMode(), FSelDate, from, to)) return;
    FromDateDTP->setDate(from.ToQDate());
    ToDateDTP->setDate(to.ToQDate());
}

void TSelTasksDialog2::CalendarsCBSelect() { EventCalendarComboSelect(CalendarsCB); }

void TSelTasksDialog2::CategoriesBtnClick() {
    // The filter works directly on the caller's list, so what is confirmed there is in place
    // before this dialog closes.
    if (FShowCategories) SelectCategories(*FDB, *FShowCategories);
}

void TSelTasksDialog2::FormHide() {
    // The entries point into the list.
    CalendarsCB->clear();
    FCalendars.reset();
}

bool SelectEventPeriod(TDB& DB, int& ViewMode, TDateTime& FromDate, TDateTime& ToDate, QStringList* ShowCategories,
                       qint32& CalendarId, bool& Selected) {
    TSelTasksDialog2 dialog(DB);
    dialog.FSelDate = FromDate;
    dialog.FShowCategories = ShowCategories;
    dialog.FidCalendar = CalendarId;
    // Selected also carries a value in: whether the selected events may be chosen at all. If it
    // comes in false, the button is disabled, AllRB stays checked from the constructor, and false
    // goes back out.
    dialog.SelectedRB->setEnabled(Selected);
    dialog.SetViewMode(ViewMode);
    dialog.FormShow();
    const bool ok = dialog.ShowParentModal() == mrOk;
    // Must precede FormHide, which empties the combo; afterwards there would be no chosen entry to
    // read an id from.
    CalendarId = EventCalendarComboID(dialog.CalendarsCB);
    dialog.FormHide();
    ViewMode = dialog.ViewMode();
    FromDate = TDateTime::FromQDate(dialog.FromDateDTP->date());
    ToDate = TDateTime::FromQDate(dialog.ToDateDTP->date());
    Selected = dialog.SelectedRB->isChecked();
    return ok;
}
