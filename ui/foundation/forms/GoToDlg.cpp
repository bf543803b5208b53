/*
 * Converts between a picked date and a distance from a starting date, and runs the dialog in two
 * shapes: the full one through GoToDate and the reduced one through InputDayCount. AmmountEdChange
 * goes from amount, period and direction to the picker, and DateDTPChange goes back from the
 * picker to a count of days. Both write with the target's signals blocked, so neither sets off the
 * other. Both measure from FInitialDate, so SetInitialDate has to run before a distance means
 * anything. An accepted GoToDate leaves its period and signed amount in two variables that the
 * next call restores.
 */
#include "ui/foundation/forms/GoToDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Forms.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QComboBox>
#include <QDateEdit>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

constexpr int GoToDlgCaptionText = 829;
constexpr int GoToDlgDayCountCaptionText = 612;
constexpr int GoToDlgLabel1Text = 841;
constexpr int GoToDlgLabel2Text = 845;
constexpr int GoToDlgPeriodsText = 872;
constexpr int GoToDlgDirectionsText = 985;
constexpr int GoToDlgShowInText = 3809;
constexpr int GoToDlgMaxAmount = 100000;
// These values are compared with PeriodCB's index, so the lines of the periods text must keep this
// order. The two-entry day-count form relies on days and weeks coming first.
enum { GoToDlgDays, GoToDlgWeeks, GoToDlgMonths, GoToDlgYears };

// What the dialog remembers for the program run.
int GoToDlgLastPeriod = 0;
// The sign carries the direction: three weeks back is period 1 with amount -3. An amount of 0 has
// no sign, so it comes back as forward.
int GoToDlgLastAmount = 0;

// One language text holds the whole list, its entries separated by carriage returns. Signals are
// blocked because clearing and refilling would otherwise report index changes.
void GoToDlgFill(QComboBox* Combo, int TextID) {
    const QSignalBlocker blocker(Combo);
    Combo->clear();
    Combo->addItems(GetLangStr(TextID).split(u'\r'));
}

// The picker holds dates from the year 100 to 9999, as the date values do.
const QDate GoToDlgMinDate(100, 1, 1);
const QDate GoToDlgMaxDate(9999, 12, 31);

// Date arithmetic that leaves QDate's range gives an invalid date, which has no order to compare
// by; Forward then tells which end of the range was overrun. A valid date is simply bounded, so
// year 12000 becomes 9999-12-31.
QDate GoToDlgClamp(const QDate& Date, bool Forward) {
    if (!Date.isValid()) return Forward ? GoToDlgMaxDate : GoToDlgMinDate;
    return qBound(GoToDlgMinDate, Date, GoToDlgMaxDate);
}

} // namespace

TGoToDialog::TGoToDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("GoToDialog"));
    SetTag(this, -GoToDlgCaptionText);
    resize(ScaleByDPI(346), ScaleByDPI(134));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetTag(Label1, -GoToDlgLabel1Text);
    Label1->setGeometry(ScaleByDPI(8), ScaleByDPI(12), ScaleByDPI(80), ScaleByDPI(16));
    DateDTP = new QDateEdit(this);
    DateDTP->setObjectName(QStringLiteral("DateDTP"));
    DateDTP->setCalendarPopup(true);
    DateDTP->setDateRange(GoToDlgMinDate, GoToDlgMaxDate);
    DateDTP->setGeometry(ScaleByDPI(92), ScaleByDPI(8), ScaleByDPI(246), ScaleByDPI(23));
    AmmountEd = new QSpinBox(this);
    AmmountEd->setObjectName(QStringLiteral("AmmountEd"));
    AmmountEd->setRange(0, GoToDlgMaxAmount);
    AmmountEd->setGeometry(ScaleByDPI(92), ScaleByDPI(37), ScaleByDPI(70), ScaleByDPI(23));
    PeriodCB = new QComboBox(this);
    PeriodCB->setObjectName(QStringLiteral("PeriodCB"));
    PeriodCB->setGeometry(ScaleByDPI(168), ScaleByDPI(37), ScaleByDPI(82), ScaleByDPI(23));
    DirectionCB = new QComboBox(this);
    DirectionCB->setObjectName(QStringLiteral("DirectionCB"));
    DirectionCB->setGeometry(ScaleByDPI(256), ScaleByDPI(37), ScaleByDPI(82), ScaleByDPI(23));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    SetTag(Label2, -GoToDlgLabel2Text);
    Label2->setGeometry(ScaleByDPI(8), ScaleByDPI(70), ScaleByDPI(80), ScaleByDPI(16));
    ShowInCB = new QComboBox(this);
    ShowInCB->setObjectName(QStringLiteral("ShowInCB"));
    ShowInCB->setGeometry(ScaleByDPI(92), ScaleByDPI(66), ScaleByDPI(246), ScaleByDPI(23));
    OKBtn = new QPushButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    SetTag(OKBtn, -10);
    OKBtn->setDefault(true);
    OKBtn->setGeometry(ScaleByDPI(172), ScaleByDPI(100), ScaleByDPI(80), ScaleByDPI(26));
    CancelBtn = new QPushButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    SetTag(CancelBtn, -11);
    CancelBtn->setGeometry(ScaleByDPI(258), ScaleByDPI(100), ScaleByDPI(80), ScaleByDPI(26));

    LocalizeComponent(this);
    GoToDlgFill(PeriodCB, GoToDlgPeriodsText);
    GoToDlgFill(DirectionCB, GoToDlgDirectionsText);
    GoToDlgFill(ShowInCB, GoToDlgShowInText);
    PeriodCB->setCurrentIndex(GoToDlgDays);
    DirectionCB->setCurrentIndex(0);

    // The connections come after the lists are filled and their first entries selected, so
    // building the dialog computes no date.
    connect(DateDTP, &QDateEdit::dateChanged, this, [this] { DateDTPChange(); });
    // The spin box tells nothing of an emptied text (no number): its editor does.
    connect(AmmountEd, &QSpinBox::valueChanged, this, [this] {
        // In the day-count form the amount stands alone, and there is no starting date to add it
        // to.
        if (!FDayCount) AmmountEdChange();
    });
    if (auto* edit = AmmountEd->findChild<QLineEdit*>())
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& Text) { AmmountTextChanged(Text); });
    connect(PeriodCB, &QComboBox::currentIndexChanged, this, [this] {
        if (!FDayCount) AmmountEdChange();
    });
    connect(DirectionCB, &QComboBox::currentIndexChanged, this, [this] { AmmountEdChange(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Modes 0 and 1 are their own entries, mode 10 sits at entry 2, and modes 2 and 3 move up by one
// to entries 3 and 4. EntryToViewMode must remain the exact inverse. A result of -1 leaves the
// combo box without a selection.
int TGoToDialog::ViewModeToEntry(int ViewMode) {
    if (ViewMode == 0 || ViewMode == 1) return ViewMode;
    if (ViewMode == 10) return 2;
    // View mode 4 had the entry the dialog removes.
    if (ViewMode == 2 || ViewMode == 3) return ViewMode + 1;
    return -1;
}

int TGoToDialog::EntryToViewMode(int Entry) {
    switch (Entry) {
    case 0:
    case 1:
        return Entry;
    case 2:
        return 10;
    case 3:
    case 4:
        return Entry - 1;
    default:
        return -1;
    }
}

void TGoToDialog::SetInitialDate(TDateTime Date) {
    // The round trip through QDate drops the time of day, so distances count whole calendar days.
    FInitialDate = TDateTime::FromQDate(Date.ToQDate());
    {
        const QSignalBlocker blocker(DateDTP);
        DateDTP->setDate(GoToDlgClamp(FInitialDate.ToQDate(), true));
    }
    // Called by hand because the blocked picker reported nothing; it brings the amount, period and
    // direction in line with the new start.
    DateDTPChange();
}

TDateTime TGoToDialog::PickedDate() const {
    return TDateTime::FromQDate(DateDTP->date());
}

void TGoToDialog::AmmountTextChanged(const QString& Text) {
    if (FDayCount || !Text.trimmed().isEmpty()) return;
    // An emptied amount counts as 0 and says so.
    if (auto* edit = AmmountEd->findChild<QLineEdit*>()) {
        // This raises textChanged again, but with "0" the nested call returns at the first test.
        // Selecting the text lets the next typed digit replace the zero.
        edit->setText(QStringLiteral("0"));
        edit->selectAll();
    }
    if (AmmountEd->value() != 0) AmmountEd->setValue(0);
    // If the value was already 0, the spin box reports no change, so the date is recomputed here
    // explicitly.
    AmmountEdChange();
}

void TGoToDialog::AmmountEdChange() {
    // The 64-bit type carries over to the products below, so the multiplication is not done in
    // int.
    const qint64 n = AmmountEd->value();
    const int s = DirectionCB->currentIndex() == 1 ? -1 : 1;
    const QDate start = FInitialDate.ToQDate();
    if (!start.isValid()) return;
    QDate date;
    switch (PeriodCB->currentIndex()) {
    case GoToDlgWeeks:
        date = start.addDays(s * n * 7);
        break;
    case GoToDlgMonths:
        // Months are added by the calendar, with the day cut to the month's length: January 31
        // plus one month is the last day of February.
        date = start.addMonths(int(s * n));
        break;
    case GoToDlgYears:
        // Years are counted as twelve months each. The largest amount gives 100000 * 12 = 1200000
        // months, which still fits an int.
        date = start.addMonths(int(s * n * 12));
        break;
    default:
        date = start.addDays(s * n);
    }
    // Far distances stop at the picker's first or last day instead of
    // giving a date no date value holds.
    const QSignalBlocker blocker(DateDTP);
    DateDTP->setDate(GoToDlgClamp(date, s > 0));
}

// The distance is always restated in days, even if weeks or months were set before: a start of
// March 10 and a pick of March 3 give -7, shown as 7 days with direction entry 1. Without a valid
// start it is 0.
void TGoToDialog::DateDTPChange() {
    const QDate picked = DateDTP->date();
    const QDate start = FInitialDate.ToQDate();
    const qint64 days = start.isValid() ? start.daysTo(picked) : 0;
    const QSignalBlocker periodBlocker(PeriodCB);
    const QSignalBlocker directionBlocker(DirectionCB);
    const QSignalBlocker amountBlocker(AmmountEd);
    PeriodCB->setCurrentIndex(GoToDlgDays);
    DirectionCB->setCurrentIndex(days < 0 ? 1 : 0);
    // The amount is capped at the spin box's maximum while the picker keeps its date, so for a
    // very distant pick the amount shows less than the real distance.
    AmmountEd->setValue(int(qMin<qint64>(qAbs(days), GoToDlgMaxAmount)));
}

void TGoToDialog::MakeDayCountForm() {
    // Set before anything else changes, since the signal handlers test it to leave the date alone.
    FDayCount = true;
    SetTag(this, -GoToDlgDayCountCaptionText);
    setWindowTitle(GetLangStr(GoToDlgDayCountCaptionText));
    for (QWidget* widget : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(DateDTP),
                            static_cast<QWidget*>(DirectionCB), static_cast<QWidget*>(Label2),
                            static_cast<QWidget*>(ShowInCB)})
        widget->hide();
    {
        const QSignalBlocker blocker(PeriodCB);
        // Removing from the end keeps the indexes of days and weeks, which InputDayCount compares
        // with.
        while (PeriodCB->count() > 2)
            PeriodCB->removeItem(PeriodCB->count() - 1);
    }
    // The amount and period move into the room of the hidden controls. Unscaled, the amount goes
    // from (92, 37) to (17, 8), OK from (172, 100) to (25, 40), and the dialog shrinks from 346 x
    // 134 to 199 x 74.
    const QPoint shift(-ScaleByDPI(75), -ScaleByDPI(29));
    for (QWidget* widget : {static_cast<QWidget*>(AmmountEd), static_cast<QWidget*>(PeriodCB)})
        widget->move(widget->pos() + shift);
    const int lower = ScaleByDPI(60);
    const int narrower = ScaleByDPI(147);
    for (QWidget* widget : {static_cast<QWidget*>(OKBtn), static_cast<QWidget*>(CancelBtn)})
        widget->move(widget->x() - narrower, widget->y() - lower);
    resize(width() - narrower, height() - lower);
}

namespace {

// Uses the dialog's current size, so it must follow MakeDayCountForm. Without an active window the
// primary screen's free area serves, and without a screen the dialog is not moved.
void GoToDlgCentre(QDialog& Dialog) {
    QWidget* main = QApplication::activeWindow();
    const QRect area = main ? main->frameGeometry()
                            : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                : QRect());
    if (area.isValid()) Dialog.move(area.center() - Dialog.rect().center());
}

} // namespace

bool GoToDate(TDateTime& Date, int& ViewMode) {
    TGoToDialog dialog;
    dialog.ShowInCB->removeItem(5);
    dialog.ShowInCB->setCurrentIndex(TGoToDialog::ViewModeToEntry(ViewMode));
    SetDatePickerFormats(&dialog);
    // A date value of 0 is replaced by 1 as the starting point; the caller's Date stays untouched
    // until OK.
    dialog.SetInitialDate(Date.Value() == 0 ? TDateTime(1) : Date);
    {
        // SetInitialDate has just reset the distance to 0 days, so the remembered one is put in
        // afterwards. With signals blocked, the date is not computed from a half-restored set; the
        // single call below does it once all three are in place.
        const QSignalBlocker periodBlocker(dialog.PeriodCB);
        const QSignalBlocker directionBlocker(dialog.DirectionCB);
        const QSignalBlocker amountBlocker(dialog.AmmountEd);
        dialog.PeriodCB->setCurrentIndex(qBound(0, GoToDlgLastPeriod, dialog.PeriodCB->count() - 1));
        dialog.DirectionCB->setCurrentIndex(GoToDlgLastAmount < 0 ? 1 : 0);
        dialog.AmmountEd->setValue(qAbs(GoToDlgLastAmount));
    }
    dialog.AmmountEdChange();
    GoToDlgCentre(dialog);
    if (dialog.exec() != QDialog::Accepted) return false;
    GoToDlgLastPeriod = dialog.PeriodCB->currentIndex();
    GoToDlgLastAmount = dialog.AmmountEd->value() * (dialog.DirectionCB->currentIndex() == 1 ? -1 : 1);
    Date = dialog.PickedDate();
    const int mode = TGoToDialog::EntryToViewMode(dialog.ShowInCB->currentIndex());
    // With no entry selected the index is -1, which maps to -1 and keeps the caller's mode.
    if (mode >= 0) ViewMode = mode;
    return true;
}

bool InputDayCount(int& Days) {
    TGoToDialog dialog;
    dialog.MakeDayCountForm();
    // A positive multiple of 7 is offered as weeks: 14 shows as 2 weeks, 10 as 10 days, and 0 as 0
    // days.
    const bool weeks = Days > 0 && Days % 7 == 0;
    dialog.PeriodCB->setCurrentIndex(weeks ? GoToDlgWeeks : GoToDlgDays);
    dialog.AmmountEd->setValue(qBound(0, weeks ? Days / 7 : Days, GoToDlgMaxAmount));
    GoToDlgCentre(dialog);
    const bool ok = dialog.exec() == QDialog::Accepted;
    Days = dialog.AmmountEd->value() * (dialog.PeriodCB->currentIndex() == GoToDlgWeeks ? 7 : 1);
    return ok;
}

void ResetGoToDateMemory() {
    GoToDlgLastPeriod = 0;
    GoToDlgLastAmount = 0;
}
