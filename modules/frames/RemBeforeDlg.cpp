/*
 * Two small modal dialogs: one picks a reminder time, as a lead time or an exact moment, the other
 * a range of two dates. SelectReminderTime puts the caller's values into the dialog's fields, and
 * Prepare derives the layout and the row contents from them, so the fields must be set first. The
 * radio buttons drive UpdateRows, and OK runs ApplyResult before closing, after which the fields
 * are copied back. SelectDateRange fills its two date pickers directly, and their change handlers
 * push each other to keep the dates a day apart. Cancelling either dialog leaves the caller's
 * values unchanged.
 */
#include "modules/frames/RemBeforeDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <cmath>

namespace {

constexpr int RemBeforeCaptionText = 8532;
constexpr int RemBeforeLeadText = 868;
constexpr int RemBeforeUnitsText = 869;
constexpr int RemBeforeExactText = 905;
constexpr int RemBeforeExactOnlyText = 4720;
constexpr int DateRangeCaptionText = 756;
constexpr int DateRangeFromText = 3610;
constexpr int DateRangeToText = 3609;

// Places OK and Cancel at the bottom right of a client area of W × H.
void RemBeforePlaceButtons(QPushButton* OK, QPushButton* Cancel, int W, int H) {
    // Before scaling, the offsets leave 8 px to the right of Cancel (88 - 80) and 8 px between the
    // buttons (176 - 88 - 80). W and H must be the final client size, since nothing moves the
    // buttons later.
    const int top = H - ScaleByDPI(34);
    OK->setGeometry(W - ScaleByDPI(176), top, ScaleByDPI(80), ScaleByDPI(26));
    Cancel->setGeometry(W - ScaleByDPI(88), top, ScaleByDPI(80), ScaleByDPI(26));
}

} // namespace

TRemBeforeDialog::TRemBeforeDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("RemBeforeDialog"));
    SetTag(this, -RemBeforeCaptionText);
    BeforeRB = new QRadioButton(this);
    BeforeRB->setObjectName(QStringLiteral("BeforeRB"));
    BeforeLab = new QLabel(this);
    BeforeLab->setObjectName(QStringLiteral("BeforeLab"));
    BeforeEd = new QSpinBox(this);
    BeforeEd->setObjectName(QStringLiteral("BeforeEd"));
    // The minimum of 1 keeps a confirmed lead time above zero, so zero in FBefore can mean that an
    // exact time was chosen.
    BeforeEd->setRange(1, 1000);
    BeforeEd->setValue(1);
    UnitCB = new QComboBox(this);
    UnitCB->setObjectName(QStringLiteral("UnitCB"));
    ExactRB = new QRadioButton(this);
    ExactRB->setObjectName(QStringLiteral("ExactRB"));
    SetTag(ExactRB, -RemBeforeExactText);
    DateDTP = new QDateEdit(this);
    DateDTP->setObjectName(QStringLiteral("DateDTP"));
    DateDTP->setCalendarPopup(true);
    TimeCB = new TMyTimeCombo(this);
    TimeCB->setObjectName(QStringLiteral("TimeCB"));
    ExactLab = new QLabel(this);
    ExactLab->setObjectName(QStringLiteral("ExactLab"));
    SetTag(ExactLab, -RemBeforeExactOnlyText);
    ExactLab->hide();
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    // Switching the choice toggles both buttons, so UpdateRows runs twice; it reads the state
    // afresh, and the last run settles it.
    connect(BeforeRB, &QRadioButton::toggled, this, [this] { UpdateRows(); });
    connect(ExactRB, &QRadioButton::toggled, this, [this] { UpdateRows(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        ApplyResult();
        done(mrOk);
    });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// There are three layouts: CaptionID below -1 gives the exact row alone, otherwise an empty FExact
// gives the lead row alone, and a set one gives both rows with their radio buttons. CaptionID 0
// and -1 keep the standard lead text and do not ask for the exact-only layout.
void TRemBeforeDialog::Prepare(int CaptionID, bool ExactChosen) {
    LocalizeComponent(this);
    SetDatePickerFormats(this);
    const QString lead = GetLangStr(CaptionID > 0 ? CaptionID : RemBeforeLeadText);
    BeforeRB->setText(lead);
    BeforeLab->setText(lead);
    UnitCB->clear();
    UnitCB->addItems(GetLangStrItems(RemBeforeUnitsText));
    // Indexes 0, 1 and 2 stand for minutes, hours and days here and in ApplyResult. With fewer
    // than three entries, setCurrentIndex(2) would leave the box without a selection.
    while (UnitCB->count() < 3)
        UnitCB->addItem(QString());

    // The lead time in the largest unit that shows it whole.
    const qint64 minutes = qint64(std::llround(FBefore.Value() * 1440));
    // FBefore counts days, hence the factor 1440, and the rounding absorbs the error of fractions
    // such as 1/1440. 2880 minutes become 2 days, 120 become 2 hours, and 90 stay minutes because
    // 90 is no multiple of 60.
    int unit = 0;
    qint64 number = minutes;
    if (minutes % 1440 == 0) {
        unit = 2;
        number = minutes / 1440;
    } else if (minutes % 60 == 0) {
        unit = 1;
        number = minutes / 60;
    }
    // Zero is a multiple of 1440, so an empty lead time arrives here as 0 days and is raised to 1
    // day.
    BeforeEd->setValue(int(qBound(qint64(1), number, qint64(1000))));
    UnitCB->setCurrentIndex(unit);

    const int rowH = ScaleByDPI(22);
    const int c = ScaleByDPI(136);
    const bool exactOnly = CaptionID < -1;
    FWithExact = exactOnly || !FExact.IsEmpty();
    if (FWithExact) {
        // The exact-only layout may come with no time set; the current moment is then the starting
        // value.
        const TDateTime exact = FExact.IsEmpty() ? TDateTime::Now() : FExact;
        DateDTP->setDate(exact.ToQDate());
        TimeCB->SetTime(exact.TimePart());
    }
    int w = ScaleByDPI(332);
    int h = ScaleByDPI(120);
    if (exactOnly) {
        setWindowTitle(GetLangStr(-CaptionID));
        BeforeRB->hide();
        BeforeLab->hide();
        BeforeEd->hide();
        UnitCB->hide();
        ExactRB->hide();
        // The button is checked although hidden: BeforeRB stays unchecked, and that is the state
        // UpdateRows and ApplyResult test to take the exact row.
        ExactRB->setChecked(true);
        ExactLab->show();
        ExactLab->setGeometry(ScaleByDPI(12), ScaleByDPI(28), c - ScaleByDPI(16), rowH);
        DateDTP->setGeometry(c, ScaleByDPI(24), ScaleByDPI(100), rowH);
        h = ScaleByDPI(110);
    } else if (!FWithExact) {
        // A lead time only: a label instead of the buttons, the row 50 px left.
        BeforeRB->hide();
        ExactRB->hide();
        DateDTP->hide();
        TimeCB->hide();
        BeforeLab->show();
        BeforeLab->setGeometry(ScaleByDPI(12), ScaleByDPI(12), c - ScaleByDPI(66), rowH);
        BeforeEd->setGeometry(c - ScaleByDPI(50), ScaleByDPI(12), ScaleByDPI(60), rowH);
        UnitCB->setGeometry(c + ScaleByDPI(14), ScaleByDPI(12), ScaleByDPI(76), rowH);
        // Checked although hidden, because UpdateRows enables the number and the unit from this
        // state.
        BeforeRB->setChecked(true);
        w = ScaleByDPI(228);
        h = ScaleByDPI(90);
    } else {
        BeforeLab->hide();
        BeforeRB->setGeometry(ScaleByDPI(12), ScaleByDPI(12), c - ScaleByDPI(16), rowH);
        BeforeEd->setGeometry(c, ScaleByDPI(12), ScaleByDPI(60), rowH);
        UnitCB->setGeometry(c + ScaleByDPI(64), ScaleByDPI(12), ScaleByDPI(96), rowH);
        ExactRB->setGeometry(ScaleByDPI(12), ScaleByDPI(44), c - ScaleByDPI(16), rowH);
        DateDTP->setGeometry(c, ScaleByDPI(44), ScaleByDPI(100), rowH);
        (ExactChosen ? ExactRB : BeforeRB)->setChecked(true);
    }
    // The time box is placed relative to the date box, so this has to follow the branches that
    // position DateDTP.
    TimeCB->setGeometry(DateDTP->x() + DateDTP->width() + ScaleByDPI(4), DateDTP->y(), ScaleByDPI(84), rowH);
    setFixedSize(w, h);
    RemBeforePlaceButtons(OKBtn, CancelBtn, w, h);
    // setChecked emits no signal when the state does not change, so the rows are updated
    // explicitly as well.
    UpdateRows();
}

void TRemBeforeDialog::UpdateRows() {
    const bool lead = BeforeRB->isChecked();
    BeforeEd->setEnabled(lead);
    UnitCB->setEnabled(lead);
    DateDTP->setEnabled(!lead);
    TimeCB->setEnabled(!lead);
}

void TRemBeforeDialog::ApplyResult() {
    if (FWithExact && !BeforeRB->isChecked()) {
        // TDateTime counts in days, so the time of day is a fraction added to the date: 18:00 adds
        // 0.75.
        FExact = TDateTime(TDateTime::FromQDate(DateDTP->date()).Value() + TimeCB->Time().TimePart().Value());
        FBefore = 0;
        return;
    }
    const double number = BeforeEd->value();
    // Converts back to days: 90 minutes give 0.0625 and 36 hours give 1.5. Prepare shows both
    // again in the same unit, whereas 24 hours return as 1 day.
    switch (UnitCB->currentIndex()) {
    case 0: FBefore = number / 1440; break;
    case 1: FBefore = number / 24; break;
    default: FBefore = number; break;
    }
    FExact = 0;
}

bool SelectReminderTime(QWidget* Owner, TDateTime& Before, int CaptionID, TDateTime& Exact, bool ExactChosen) {
    TRemBeforeDialog dialog(Owner);
    dialog.FBefore = Before;
    dialog.FExact = Exact;
    dialog.Prepare(CaptionID, ExactChosen);
    if (dialog.ShowParentModal() != mrOk) return false;
    Before = dialog.FBefore;
    Exact = dialog.FExact;
    return true;
}

TDateRangeDialog::TDateRangeDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("DateRangeDialog"));
    SetTag(this, -DateRangeCaptionText);
    const int w = ScaleByDPI(248);
    const int h = ScaleByDPI(112);
    AfterLab = new QLabel(this);
    AfterLab->setObjectName(QStringLiteral("AfterLab"));
    SetTag(AfterLab, -DateRangeFromText);
    AfterLab->setGeometry(ScaleByDPI(12), ScaleByDPI(14), ScaleByDPI(80), ScaleByDPI(18));
    BeforeLab = new QLabel(this);
    BeforeLab->setObjectName(QStringLiteral("BeforeLab"));
    SetTag(BeforeLab, -DateRangeToText);
    BeforeLab->setGeometry(ScaleByDPI(12), ScaleByDPI(44), ScaleByDPI(80), ScaleByDPI(18));
    AfterDTP = new QDateEdit(this);
    AfterDTP->setObjectName(QStringLiteral("AfterDTP"));
    AfterDTP->setCalendarPopup(true);
    AfterDTP->setGeometry(ScaleByDPI(96), ScaleByDPI(12), ScaleByDPI(140), ScaleByDPI(22));
    BeforeDTP = new QDateEdit(this);
    BeforeDTP->setObjectName(QStringLiteral("BeforeDTP"));
    BeforeDTP->setCalendarPopup(true);
    BeforeDTP->setGeometry(ScaleByDPI(96), ScaleByDPI(42), ScaleByDPI(140), ScaleByDPI(22));
    OKBtn = NewDialogButton(this, QStringLiteral("OKBtn"), -10, true);
    CancelBtn = NewDialogButton(this, QStringLiteral("CancelBtn"), -11);
    setFixedSize(w, h);
    RemBeforePlaceButtons(OKBtn, CancelBtn, w, h);
    connect(AfterDTP, &QDateEdit::dateChanged, this, [this] { AfterChanged(); });
    connect(BeforeDTP, &QDateEdit::dateChanged, this, [this] { BeforeChanged(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// With the range 10th to 12th, moving the from date to the 12th meets the test (12 >= 11) and
// pushes the to date to the 13th. A wider range is left alone.
void TDateRangeDialog::AfterChanged() {
    if (AfterDTP->date() >= BeforeDTP->date().addDays(-1)) {
        // Keeps this correction from running BeforeChanged in turn.
        const QSignalBlocker blocker(BeforeDTP);
        BeforeDTP->setDate(AfterDTP->date().addDays(1));
    }
}

void TDateRangeDialog::BeforeChanged() {
    // The mirror case: with the from date on the 10th, a to date of the 8th (10 >= 7) pulls the
    // from date back to the 7th.
    if (AfterDTP->date() >= BeforeDTP->date().addDays(-1)) {
        const QSignalBlocker blocker(AfterDTP);
        AfterDTP->setDate(BeforeDTP->date().addDays(-1));
    }
}

bool SelectDateRange(TDateTime& After, TDateTime& Before) {
    TDateRangeDialog dialog(QApplication::activeWindow());
    LocalizeComponent(&dialog);
    SetDatePickerFormats(&dialog);
    {
        // The pickers are filled one after the other, so a handler would compare a new date with
        // the other picker's old one and shift it. Blocked, both dates appear as the caller gave
        // them, and the one-day gap is enforced from the user's first change on.
        const QSignalBlocker a(dialog.AfterDTP);
        const QSignalBlocker b(dialog.BeforeDTP);
        dialog.AfterDTP->setDate(After.ToQDate());
        dialog.BeforeDTP->setDate(Before.ToQDate());
    }
    if (dialog.ShowParentModal() != mrOk) return false;
    After = TDateTime::FromQDate(dialog.AfterDTP->date());
    Before = TDateTime::FromQDate(dialog.BeforeDTP->date());
    return true;
}
