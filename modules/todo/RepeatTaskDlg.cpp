#include "modules/todo/RepeatTaskDlg.h"

#include "core/items/BaseTask.h"
#include "core/items/RepeatInfo.h"
#include "core/platform/FormatText.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/WindowUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {

constexpr int RepeatDlgEventCaption = 1800;
constexpr int RepeatDlgToDoCaption = 1828;
constexpr int RepeatDlgDayNotice = 1821;
constexpr int RepeatDlgInfoCaption = 83;

QRadioButton* RepeatDlgRadio(QWidget* Parent, const char* Name, int Text) {
    auto* b = new QRadioButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    SetTag(b, -Text);
    return b;
}

QLabel* RepeatDlgLabel(QWidget* Parent, const char* Name, int Text) {
    auto* l = new QLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    SetTag(l, -Text);
    return l;
}

QLineEdit* RepeatDlgEdit(QWidget* Parent, const char* Name, int MaxLength) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    e->setMaxLength(MaxLength);
    e->setFixedWidth(ScaleByDPI(16 + 9 * MaxLength));
    return e;
}

QComboBox* RepeatDlgCombo(QWidget* Parent, const char* Name, int Tag) {
    auto* c = new QComboBox(Parent);
    c->setObjectName(QString::fromLatin1(Name));
    SetTag(c, Tag);
    return c;
}

// A row of controls in a grid cell.
QHBoxLayout* RepeatDlgRow(std::initializer_list<QWidget*> Widgets) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : Widgets) row->addWidget(w);
    row->addStretch(1);
    return row;
}

// The edit's text as a number; the current value when it is none, and
// values the field cannot hold are clipped to its range.
int RepeatDlgNumber(const QLineEdit* Edit, int Current, int Max) {
    bool ok = false;
    const int v = Edit->text().trimmed().toInt(&ok);
    if (!ok) return Current;
    return std::clamp(v, 0, Max);
}

// Combo index + 1 as a rule field; no selection gives 0.
quint8 RepeatDlgIndexField(const QComboBox* Combo) {
    return quint8(std::max(Combo->currentIndex() + 1, 0));
}

void RepeatDlgSetIndex(QComboBox* Combo, int FieldValue) {
    Combo->setCurrentIndex(FieldValue >= 1 && FieldValue <= Combo->count() ? FieldValue - 1 : -1);
}

} // namespace

TRepeatTaskDialog::TRepeatTaskDialog(QWidget* Owner) : TParentModalForm(Owner) {
    setObjectName(QStringLiteral("RepeatTaskDialog"));
    SetTag(this, -RepeatDlgEventCaption);
    auto* main = new QVBoxLayout(this);

    // The pattern.
    auto* pattern = new QGroupBox(this);
    pattern->setObjectName(QStringLiteral("PatternGB"));
    SetTag(pattern, -1801);
    auto* patternRow = new QHBoxLayout(pattern);
    auto* types = new QVBoxLayout;
    DayRB = RepeatDlgRadio(pattern, "DayRB", 1802);
    WeekRB = RepeatDlgRadio(pattern, "WeekRB", 1803);
    MonthRB = RepeatDlgRadio(pattern, "MonthRB", 1804);
    YearRB = RepeatDlgRadio(pattern, "YearRB", 1805);
    for (QRadioButton* b : {DayRB, WeekRB, MonthRB, YearRB}) types->addWidget(b);
    types->addStretch(1);
    patternRow->addLayout(types);
    PageControl1 = new QStackedWidget(pattern);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    patternRow->addWidget(PageControl1, 1);

    DayTS = new QWidget;
    DayTS->setObjectName(QStringLiteral("DayTS"));
    {
        auto* g = new QVBoxLayout(DayTS);
        DayEveryRB = RepeatDlgRadio(DayTS, "DayEveryRB", 1806);
        DayNumbEd = RepeatDlgEdit(DayTS, "DayNumbEd", 2);
        DayWorkRB = RepeatDlgRadio(DayTS, "DayWorkRB", 1829);
        DayRegRB = RepeatDlgRadio(DayTS, "DayRegRB", 1823);
        DayRegEd = RepeatDlgEdit(DayTS, "DayRegEd", 3);
        Label2 = RepeatDlgLabel(DayTS, "Label2", 1824);
        g->addLayout(RepeatDlgRow({DayEveryRB, DayNumbEd, RepeatDlgLabel(DayTS, "Label1", 1807)}));
        g->addLayout(RepeatDlgRow({DayWorkRB}));
        g->addLayout(RepeatDlgRow({DayRegRB, DayRegEd, Label2}));
        g->addStretch(1);
    }
    WeekTS = new QWidget;
    WeekTS->setObjectName(QStringLiteral("WeekTS"));
    {
        auto* g = new QVBoxLayout(WeekTS);
        WeekEveryRB = RepeatDlgRadio(WeekTS, "WeekEveryRB", 1808);
        Label3 = RepeatDlgLabel(WeekTS, "Label3", 1808);
        WeekNumbEd = RepeatDlgEdit(WeekTS, "WeekNumbEd", 2);
        g->addLayout(RepeatDlgRow({WeekEveryRB, Label3, WeekNumbEd, RepeatDlgLabel(WeekTS, "Label4", 1809)}));
        auto* days = new QGridLayout;
        for (int k = 1; k <= 7; ++k) {
            auto* cb = new QCheckBox(WeekTS);
            cb->setObjectName(QStringLiteral("CheckBox%1").arg(k));
            SetTag(cb, k);
            WeekDayCB[k - 1] = cb;
            days->addWidget(cb, (k - 1) / 4, (k - 1) % 4);
        }
        g->addLayout(days);
        WeekRegRB = RepeatDlgRadio(WeekTS, "WeekRegRB", 1823);
        WeekRegEd = RepeatDlgEdit(WeekTS, "WeekRegEd", 3);
        Label13 = RepeatDlgLabel(WeekTS, "Label13", 1825);
        g->addLayout(RepeatDlgRow({WeekRegRB, WeekRegEd, Label13}));
        g->addStretch(1);
    }
    MonthTS = new QWidget;
    MonthTS->setObjectName(QStringLiteral("MonthTS"));
    {
        auto* g = new QVBoxLayout(MonthTS);
        Month1RB = RepeatDlgRadio(MonthTS, "Month1RB", 1810);
        MonthDayEd = RepeatDlgEdit(MonthTS, "MonthDayEd", 2);
        Month1NumbEd = RepeatDlgEdit(MonthTS, "Month1NumbEd", 2);
        g->addLayout(RepeatDlgRow({Month1RB, MonthDayEd, RepeatDlgLabel(MonthTS, "Label5", 1811), Month1NumbEd,
                                   RepeatDlgLabel(MonthTS, "Label6", 1812)}));
        Month2RB = RepeatDlgRadio(MonthTS, "Month2RB", 1813);
        MonthWeekNumbCB = RepeatDlgCombo(MonthTS, "MonthWeekNumbCB", 1);
        MonthWeekDayCB = RepeatDlgCombo(MonthTS, "MonthWeekDayCB", 2);
        Month2NumbEd = RepeatDlgEdit(MonthTS, "Month2NumbEd", 2);
        g->addLayout(RepeatDlgRow({Month2RB, MonthWeekNumbCB, MonthWeekDayCB, RepeatDlgLabel(MonthTS, "Label7", 1811),
                                   Month2NumbEd, RepeatDlgLabel(MonthTS, "Label8", 1812)}));
        MonthRegRB = RepeatDlgRadio(MonthTS, "MonthRegRB", 1823);
        MonthRegEd = RepeatDlgEdit(MonthTS, "MonthRegEd", 3);
        Label14 = RepeatDlgLabel(MonthTS, "Label14", 1826);
        g->addLayout(RepeatDlgRow({MonthRegRB, MonthRegEd, Label14}));
        g->addStretch(1);
    }
    YearTS = new QWidget;
    YearTS->setObjectName(QStringLiteral("YearTS"));
    {
        auto* g = new QVBoxLayout(YearTS);
        Year1RB = RepeatDlgRadio(YearTS, "Year1RB", 1806);
        Year1MonthCB = RepeatDlgCombo(YearTS, "Year1MonthCB", 3);
        YearDayEd = RepeatDlgEdit(YearTS, "YearDayEd", 2);
        g->addLayout(RepeatDlgRow({Year1RB, Year1MonthCB, YearDayEd}));
        Year2RB = RepeatDlgRadio(YearTS, "Year2RB", 1813);
        YearWeekNumbCB = RepeatDlgCombo(YearTS, "YearWeekNumbCB", 1);
        YearWeekDayCB = RepeatDlgCombo(YearTS, "YearWeekDayCB", 2);
        Year2MonthCB = RepeatDlgCombo(YearTS, "Year2MonthCB", 3);
        g->addLayout(RepeatDlgRow(
            {Year2RB, YearWeekNumbCB, YearWeekDayCB, RepeatDlgLabel(YearTS, "Label9", 1815), Year2MonthCB}));
        YearRegRB = RepeatDlgRadio(YearTS, "YearRegRB", 1823);
        YearRegEd = RepeatDlgEdit(YearTS, "YearRegEd", 3);
        Label15 = RepeatDlgLabel(YearTS, "Label15", 1827);
        g->addLayout(RepeatDlgRow({YearRegRB, YearRegEd, Label15}));
        g->addStretch(1);
    }
    for (QWidget* page : {DayTS, WeekTS, MonthTS, YearTS}) PageControl1->addWidget(page);
    main->addWidget(pattern);

    // The range.
    auto* range = new QGroupBox(this);
    range->setObjectName(QStringLiteral("RangeGB"));
    SetTag(range, -1816);
    auto* rangeGrid = new QGridLayout(range);
    StartDateDTP = new QDateEdit(range);
    StartDateDTP->setObjectName(QStringLiteral("StartDateDTP"));
    StartDateDTP->setCalendarPopup(true);
    rangeGrid->addWidget(RepeatDlgLabel(range, "Label10", 1817), 0, 0);
    rangeGrid->addWidget(StartDateDTP, 0, 1);
    End0RB = RepeatDlgRadio(range, "End0RB", 1822);
    End0RB->setChecked(true);
    End1RB = RepeatDlgRadio(range, "End1RB", 1818);
    EndUD = new QSpinBox(range);
    EndUD->setObjectName(QStringLiteral("EndUD"));
    EndUD->setRange(1, 4000);
    EndUD->setValue(10);
    End2RB = RepeatDlgRadio(range, "End2RB", 1820);
    EndDateDTP = new QDateEdit(range);
    EndDateDTP->setObjectName(QStringLiteral("EndDateDTP"));
    EndDateDTP->setCalendarPopup(true);
    rangeGrid->addWidget(End0RB, 0, 2);
    rangeGrid->addWidget(End1RB, 1, 2);
    rangeGrid->addLayout(RepeatDlgRow({EndUD, RepeatDlgLabel(range, "Label11", 1819)}), 1, 3);
    rangeGrid->addWidget(End2RB, 2, 2);
    rangeGrid->addWidget(EndDateDTP, 2, 3);
    main->addWidget(range);

    AddOKCancelRow(this, main, OKBtn, CancelBtn);
    setMinimumSize(ScaleByDPI(577), ScaleByDPI(311));

    // Radio buttons act when they become checked; edits on every change.
    auto onChecked = [this](QRadioButton* b, void (TRepeatTaskDialog::*Handler)()) {
        connect(b, &QRadioButton::toggled, this, [this, Handler](bool on) {
            if (on) (this->*Handler)();
        });
    };
    auto onText = [this](QLineEdit* e, void (TRepeatTaskDialog::*Handler)()) {
        connect(e, &QLineEdit::textChanged, this, [this, Handler] { (this->*Handler)(); });
    };
    auto onIndex = [this](QComboBox* c, void (TRepeatTaskDialog::*Handler)()) {
        connect(c, &QComboBox::currentIndexChanged, this, [this, Handler] { (this->*Handler)(); });
    };
    for (QRadioButton* b : {DayRB, WeekRB, MonthRB, YearRB}) onChecked(b, &TRepeatTaskDialog::SetRepeatType);
    onChecked(DayEveryRB, &TRepeatTaskDialog::DayChange);
    onText(DayNumbEd, &TRepeatTaskDialog::DayChange);
    onChecked(DayWorkRB, &TRepeatTaskDialog::DayWorkRBClick);
    onChecked(DayRegRB, &TRepeatTaskDialog::DayRegChange);
    onText(DayRegEd, &TRepeatTaskDialog::DayRegChange);
    onChecked(WeekEveryRB, &TRepeatTaskDialog::WeekChange);
    onText(WeekNumbEd, &TRepeatTaskDialog::WeekChange);
    for (QCheckBox* cb : WeekDayCB) connect(cb, &QCheckBox::toggled, this, [this] { WeekChange(); });
    onChecked(WeekRegRB, &TRepeatTaskDialog::WeekRegChange);
    onText(WeekRegEd, &TRepeatTaskDialog::WeekRegChange);
    onChecked(Month1RB, &TRepeatTaskDialog::Month1Change);
    onText(MonthDayEd, &TRepeatTaskDialog::Month1Change);
    onText(Month1NumbEd, &TRepeatTaskDialog::Month1Change);
    onChecked(Month2RB, &TRepeatTaskDialog::Month2Change);
    onIndex(MonthWeekNumbCB, &TRepeatTaskDialog::Month2Change);
    onIndex(MonthWeekDayCB, &TRepeatTaskDialog::Month2Change);
    onText(Month2NumbEd, &TRepeatTaskDialog::Month2Change);
    onChecked(MonthRegRB, &TRepeatTaskDialog::MonthRegChange);
    onText(MonthRegEd, &TRepeatTaskDialog::MonthRegChange);
    onChecked(Year1RB, &TRepeatTaskDialog::Year1Change);
    onIndex(Year1MonthCB, &TRepeatTaskDialog::Year1Change);
    onText(YearDayEd, &TRepeatTaskDialog::Year1Change);
    onChecked(Year2RB, &TRepeatTaskDialog::Year2Change);
    onIndex(YearWeekNumbCB, &TRepeatTaskDialog::Year2Change);
    onIndex(YearWeekDayCB, &TRepeatTaskDialog::Year2Change);
    onIndex(Year2MonthCB, &TRepeatTaskDialog::Year2Change);
    onChecked(YearRegRB, &TRepeatTaskDialog::YearRegChange);
    onText(YearRegEd, &TRepeatTaskDialog::YearRegChange);
    connect(StartDateDTP, &QDateEdit::dateChanged, this, [this] { StartDateChange(); });
    onChecked(End0RB, &TRepeatTaskDialog::End0Change);
    onChecked(End1RB, &TRepeatTaskDialog::End1Change);
    connect(EndUD, &QSpinBox::valueChanged, this, [this] { End1Change(); });
    onChecked(End2RB, &TRepeatTaskDialog::End2Change);
    connect(EndDateDTP, &QDateEdit::dateChanged, this, [this] { End2Change(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

bool TRepeatTaskDialog::IsToDoRule() const {
    return dynamic_cast<const TToDoRepeatInfo*>(FRepeatInfo) != nullptr;
}

void TRepeatTaskDialog::showEvent(QShowEvent* Event) {
    TParentModalForm::showEvent(Event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TRepeatTaskDialog::FormShow() {
    LocalizeComponent(this);
    SetDatePickerFormats(this);
    const bool toDo = IsToDoRule();
    if (toDo) setWindowTitle(GetLangStr(RepeatDlgToDoCaption));

    FUpdating = true;
    const QLocale locale = QLocale::system();
    for (int k = 1; k <= 7; ++k) WeekDayCB[k - 1]->setText(locale.dayName(k, QLocale::LongFormat));
    QStringList weekNumbers = GetLangStrItems(LangRepeatWeekNumbers);
    while (weekNumbers.size() < 5) weekNumbers << QString::number(weekNumbers.size() + 1);
    weekNumbers = weekNumbers.mid(0, 5);
    QStringList dayNames, monthNames;
    for (int k = 1; k <= 7; ++k) dayNames << locale.dayName(k, QLocale::LongFormat);
    for (int m = 1; m <= 12; ++m) monthNames << locale.standaloneMonthName(m, QLocale::LongFormat);
    for (QComboBox* c : {MonthWeekNumbCB, YearWeekNumbCB, MonthWeekDayCB, YearWeekDayCB, Year1MonthCB, Year2MonthCB}) {
        c->clear();
        const int tag = TagOf(c);
        c->addItems(tag == 1 ? weekNumbers : tag == 2 ? dayNames : monthNames);
    }

    EndDateDTP->setDate(TDateTime::Today().ToQDate());

    for (QWidget* w : std::initializer_list<QWidget*>{DayRegRB, DayRegEd, Label2, WeekRegRB, WeekRegEd, Label13,
                                                      MonthRegRB, MonthRegEd, Label14, YearRegRB, YearRegEd, Label15,
                                                      WeekEveryRB})
        w->setVisible(toDo);
    Label3->setVisible(!toDo);

    FUpdating = false;
    ShowPattern();
}

void TRepeatTaskDialog::ShowPattern() {
    if (FUpdating || !FRepeatInfo) return;
    FUpdating = true;
    const TRepeatInfo& r = *FRepeatInfo;
    // A regenerating rule only counts for to-dos: an event never shows the option.
    const bool regen = IsToDoRule() && r.Regenerate > 0;
    const QString regenText = QString::number(regen ? r.Regenerate : 1);
    switch (r.RepeatType()) {
    case rtDaily:
        DayRB->setChecked(true);
        PageControl1->setCurrentIndex(0);
        DayNumbEd->setText(QString::number(r.Number()));
        (regen ? DayRegRB : DayEveryRB)->setChecked(true);
        DayRegEd->setText(regenText);
        break;
    case rtWorkDays:
        DayRB->setChecked(true);
        PageControl1->setCurrentIndex(0);
        DayWorkRB->setChecked(true);
        DayRegEd->setText(regenText);
        break;
    case rtWeekly:
        WeekRB->setChecked(true);
        PageControl1->setCurrentIndex(1);
        WeekNumbEd->setText(QString::number(r.Number()));
        for (int k = 1; k <= 7; ++k) WeekDayCB[k - 1]->setChecked(r.WeekMask() & (1u << (k - 1)));
        (regen ? WeekRegRB : WeekEveryRB)->setChecked(true);
        WeekRegEd->setText(regenText);
        break;
    case rtMonthly1:
    case rtMonthly2:
        MonthRB->setChecked(true);
        PageControl1->setCurrentIndex(2);
        MonthDayEd->setText(QString::number(r.Day()));
        Month1NumbEd->setText(QString::number(r.Number()));
        Month2NumbEd->setText(QString::number(r.Number()));
        RepeatDlgSetIndex(MonthWeekNumbCB, r.WeekNumber());
        RepeatDlgSetIndex(MonthWeekDayCB, r.WeekDay());
        (regen ? MonthRegRB : r.RepeatType() == rtMonthly1 ? Month1RB : Month2RB)->setChecked(true);
        MonthRegEd->setText(regenText);
        break;
    case rtYearly1:
    case rtYearly2:
        YearRB->setChecked(true);
        PageControl1->setCurrentIndex(3);
        RepeatDlgSetIndex(Year1MonthCB, r.Month());
        YearDayEd->setText(QString::number(r.Day()));
        RepeatDlgSetIndex(YearWeekNumbCB, r.WeekNumber());
        RepeatDlgSetIndex(YearWeekDayCB, r.WeekDay());
        RepeatDlgSetIndex(Year2MonthCB, r.Month());
        (regen ? YearRegRB : r.RepeatType() == rtYearly1 ? Year1RB : Year2RB)->setChecked(true);
        YearRegEd->setText(regenText);
        break;
    default: // a type of another program: nothing to show
        break;
    }
    FUpdating = false;
    ShowRange();
}

void TRepeatTaskDialog::ShowRange() {
    if (FUpdating || !FRepeatInfo) return;
    FUpdating = true;
    const TRepeatInfo& r = *FRepeatInfo;
    const TDateTime first = r.GetDate(0);
    if (!first.IsEmpty()) StartDateDTP->setDate(first.ToQDate());
    switch (r.RepeatEndType()) {
    case retOccurrence:
        End1RB->setChecked(true);
        EndUD->setValue(r.OccurCount());
        break;
    case retDate:
        End2RB->setChecked(true);
        EndUD->setValue(r.OccurCount());
        break;
    case retNoEnd: End0RB->setChecked(true); break;
    }
    EndDateDTP->setDate(r.EndDate().ToQDate());
    OKBtn->setEnabled(r.EndDate().DatePart().Value() > r.StartDate().DatePart().Value() &&
                      !(r.RepeatType() == rtWeekly && r.WeekMask() == 0));
    FUpdating = false;
    UpdateControls();
}

void TRepeatTaskDialog::UpdateControls() {
    DayNumbEd->setEnabled(DayEveryRB->isChecked());
    DayRegEd->setEnabled(DayRegRB->isChecked());
    const bool week = WeekEveryRB->isChecked();
    WeekNumbEd->setEnabled(week);
    for (QCheckBox* cb : WeekDayCB) cb->setEnabled(week);
    WeekRegEd->setEnabled(WeekRegRB->isChecked());
    MonthDayEd->setEnabled(Month1RB->isChecked());
    Month1NumbEd->setEnabled(Month1RB->isChecked());
    MonthWeekNumbCB->setEnabled(Month2RB->isChecked());
    MonthWeekDayCB->setEnabled(Month2RB->isChecked());
    Month2NumbEd->setEnabled(Month2RB->isChecked());
    MonthRegEd->setEnabled(MonthRegRB->isChecked());
    Year1MonthCB->setEnabled(Year1RB->isChecked());
    YearDayEd->setEnabled(Year1RB->isChecked());
    YearWeekNumbCB->setEnabled(Year2RB->isChecked());
    YearWeekDayCB->setEnabled(Year2RB->isChecked());
    Year2MonthCB->setEnabled(Year2RB->isChecked());
    YearRegEd->setEnabled(YearRegRB->isChecked());
}

void TRepeatTaskDialog::SetRepeatType() {
    if (FUpdating || !FRepeatInfo) return;
    TRepeatType type = rtDaily;
    if (WeekRB->isChecked())
        type = rtWeekly;
    else if (MonthRB->isChecked())
        type = rtMonthly1;
    else if (YearRB->isChecked())
        type = rtYearly1;
    FRepeatInfo->SetRepeatType(type);
    ShowPattern();
}

void TRepeatTaskDialog::DayChange() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetRepeatType(rtDaily);
    FRepeatInfo->SetNumber(quint8(RepeatDlgNumber(DayNumbEd, FRepeatInfo->Number(), 255)));
    FRepeatInfo->Regenerate = 0;
    ShowRange();
}

void TRepeatTaskDialog::DayWorkRBClick() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetNumber(1);
    FRepeatInfo->SetRepeatType(rtWorkDays);
    FRepeatInfo->Regenerate = 0;
    ShowRange();
}

void TRepeatTaskDialog::DayRegChange() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetRepeatType(rtDaily);
    FRepeatInfo->Regenerate = RepeatDlgNumber(DayRegEd, FRepeatInfo->Regenerate, 999);
    UpdateControls();
}

void TRepeatTaskDialog::WeekChange() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetNumber(quint8(RepeatDlgNumber(WeekNumbEd, FRepeatInfo->Number(), 255)));
    quint8 mask = 0;
    for (int k = 1; k <= 7; ++k)
        if (WeekDayCB[k - 1]->isChecked()) mask |= quint8(1u << (k - 1));
    FRepeatInfo->SetWeekMask(mask);
    FRepeatInfo->Regenerate = 0;
    ShowRange();
}

void TRepeatTaskDialog::WeekRegChange() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->Regenerate = RepeatDlgNumber(WeekRegEd, FRepeatInfo->Regenerate, 999);
    UpdateControls();
}

void TRepeatTaskDialog::Month1Change() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetRepeatType(rtMonthly1);
    FRepeatInfo->SetDay(quint8(RepeatDlgNumber(MonthDayEd, FRepeatInfo->Day(), 255)));
    FRepeatInfo->SetNumber(quint8(RepeatDlgNumber(Month1NumbEd, FRepeatInfo->Number(), 255)));
    FRepeatInfo->Regenerate = 0;
    ShowRange();
}

void TRepeatTaskDialog::Month2Change() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetRepeatType(rtMonthly2);
    FRepeatInfo->SetWeekNumber(RepeatDlgIndexField(MonthWeekNumbCB));
    FRepeatInfo->SetWeekDay(RepeatDlgIndexField(MonthWeekDayCB));
    FRepeatInfo->SetNumber(quint8(RepeatDlgNumber(Month2NumbEd, FRepeatInfo->Number(), 255)));
    FRepeatInfo->Regenerate = 0;
    ShowRange();
}

void TRepeatTaskDialog::MonthRegChange() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->Regenerate = RepeatDlgNumber(MonthRegEd, FRepeatInfo->Regenerate, 999);
    UpdateControls();
}

void TRepeatTaskDialog::Year1Change() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetRepeatType(rtYearly1);
    FRepeatInfo->SetMonth(RepeatDlgIndexField(Year1MonthCB));
    FRepeatInfo->SetDay(quint8(RepeatDlgNumber(YearDayEd, FRepeatInfo->Day(), 255)));
    FRepeatInfo->Regenerate = 0;
    ShowRange();
}

void TRepeatTaskDialog::Year2Change() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetRepeatType(rtYearly2);
    FRepeatInfo->SetWeekNumber(RepeatDlgIndexField(YearWeekNumbCB));
    FRepeatInfo->SetWeekDay(RepeatDlgIndexField(YearWeekDayCB));
    FRepeatInfo->SetMonth(RepeatDlgIndexField(Year2MonthCB));
    FRepeatInfo->Regenerate = 0;
    ShowRange();
}

void TRepeatTaskDialog::YearRegChange() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->Regenerate = RepeatDlgNumber(YearRegEd, FRepeatInfo->Regenerate, 999);
    UpdateControls();
}

void TRepeatTaskDialog::StartDateChange() {
    if (FUpdating || !FRepeatInfo) return;
    const TDateTime start = TDateTime::FromQDate(StartDateDTP->date());
    FRepeatInfo->SetStartDate(start);
    // The earliest end follows the start; moving it is no user's end choice.
    FUpdating = true;
    EndDateDTP->setMinimumDate(start.ToQDate());
    FUpdating = false;
    ShowRange();
}

void TRepeatTaskDialog::End0Change() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetRepeatEndType(retNoEnd);
    ShowRange();
}

void TRepeatTaskDialog::End1Change() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetRepeatEndType(retOccurrence);
    FRepeatInfo->SetOccurCount(EndUD->value());
    ShowRange();
}

void TRepeatTaskDialog::End2Change() {
    if (FUpdating || !FRepeatInfo) return;
    FRepeatInfo->SetRepeatEndType(retDate);
    FRepeatInfo->SetEndDate(TDateTime::FromQDate(EndDateDTP->date()));
    ShowRange();
}

void TRepeatTaskDialog::OKBtnClick() {
    if (FRepeatInfo && FRepeatInfo->RepeatType() == rtMonthly1 && FRepeatInfo->Day() > 28)
        ShowMessageBox(Format(GetLangStr(RepeatDlgDayNotice), {int(FRepeatInfo->Day())}),
                       GetLangStr(RepeatDlgInfoCaption), MB_OK | MB_ICONINFORMATION);
    done(mrOk);
}

bool EditRepeatInfo(QWidget* Owner, TRepeatInfo& RepeatInfo) {
    // The rule as it was, to put back when the dialog is cancelled.
    std::unique_ptr<TRepeatInfo> saved = dynamic_cast<TToDoRepeatInfo*>(&RepeatInfo)
                                             ? std::make_unique<TToDoRepeatInfo>(nullptr)
                                             : std::make_unique<TRepeatInfo>(nullptr);
    saved->Assign(RepeatInfo);
    TBaseTask* parent = RepeatInfo.Parent();
    const bool parentModified = parent && parent->Modified();
    const TDateTime parentChanged = parent ? parent->LastChanged() : TDateTime(0);

    auto dialog = std::make_unique<TRepeatTaskDialog>(Owner);
    dialog->FRepeatInfo = &RepeatInfo;
    const bool ok = dialog->ShowParentModal() == mrOk;
    dialog.reset();
    if (!ok) {
        RepeatInfo.Assign(*saved);
        if (parent) {
            parent->SetLastChanged(parentChanged);
            parent->SetModified(parentModified);
        }
    }
    return ok;
}
