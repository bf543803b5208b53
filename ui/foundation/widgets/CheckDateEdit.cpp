/*
 * Pairs a check box with a date edit and keeps the chosen day in FDate, apart from what the edit
 * displays. ShowState turns the tick and FDate into the edit's look, and runs after a toggle or a
 * change of limits. Setting the date or its limits from code raises FSetting, which the signal
 * handlers test so that they neither overwrite FDate nor call OnChange.
 */
#include "ui/foundation/widgets/CheckDateEdit.h"

#include "core/utils/LangText.h"
#include "ui/foundation/widgets/DateBox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <algorithm>

TCheckDateEdit::TCheckDateEdit(QWidget* Parent) : QWidget(Parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    FCheck = new QCheckBox(this);
    FCheck->setObjectName(QStringLiteral("CheckBox"));
    FEdit = new TDateBox(this);
    FEdit->setObjectName(QStringLiteral("DateEdit"));
    FEdit->setCalendarPopup(true);
    FDate = QDate::currentDate();
    FEdit->setDate(FDate);
    layout->addWidget(FCheck);
    layout->addWidget(FEdit, 1);
    // Ticked before the signals are connected, so construction runs neither handler.
    FCheck->setChecked(true);
    connect(FCheck, &QCheckBox::toggled, this, [this](bool) {
        ShowState();
        if (!FSetting && OnChange) OnChange(this);
    });
    connect(FEdit, &QDateEdit::dateChanged, this, [this](const QDate& Value) {
        // An unticked edit is moved to its minimum date just to show the special text; taking that
        // as a choice would lose FDate.
        if (FSetting || !FCheck->isChecked()) return;
        FDate = Value;
        if (OnChange) OnChange(this);
    });
}

bool TCheckDateEdit::Checked() const {
    return FCheck->isChecked();
}

void TCheckDateEdit::SetChecked(bool Value) {
    FCheck->setChecked(Value);
}

TDateTime TCheckDateEdit::Date() const {
    return TDateTime::FromQDate(FDate);
}

void TCheckDateEdit::SetDate(TDateTime Value) {
    const QDate date = Value.ToQDate();
    if (!date.isValid()) return;
    FSetting = true;
    // FDate is kept within the limits even while unticked, when the edit itself must stay on its
    // minimum.
    FDate = std::clamp(date, FEdit->minimumDate(), FEdit->maximumDate());
    if (FCheck->isChecked()) FEdit->setDate(FDate);
    FSetting = false;
}

void TCheckDateEdit::SetMinDate(TDateTime Value) {
    FSetting = true;
    FEdit->setMinimumDate(Value.ToQDate());
    // With FDate on 10 March, a new minimum of 15 March moves it to 15 March without OnChange.
    if (FDate < FEdit->minimumDate()) FDate = FEdit->minimumDate();
    ShowState();
    FSetting = false;
}

void TCheckDateEdit::SetMaxDate(TDateTime Value) {
    FSetting = true;
    FEdit->setMaximumDate(Value.ToQDate());
    if (FDate > FEdit->maximumDate()) FDate = FEdit->maximumDate();
    ShowState();
    FSetting = false;
}

TDateTime TCheckDateEdit::MinDate() const {
    return TDateTime::FromQDate(FEdit->minimumDate());
}

TDateTime TCheckDateEdit::MaxDate() const {
    return TDateTime::FromQDate(FEdit->maximumDate());
}

void TCheckDateEdit::SetDisplayFormat(const QString& Format) {
    FEdit->setDisplayFormat(Format);
}

void TCheckDateEdit::Localize() {
    ShowState();
}

void TCheckDateEdit::ShowState() {
    // Restored rather than cleared, because SetMinDate and SetMaxDate call this with the flag
    // already raised.
    const bool wasSetting = FSetting;
    FSetting = true;
    if (FCheck->isChecked()) {
        FEdit->setSpecialValueText(QString());
        FEdit->setEnabled(true);
        FEdit->setDate(FDate);
    } else {
        // The special text shows while the edit holds its minimum date.
        FEdit->setSpecialValueText(GetLangStr(899));
        FEdit->setEnabled(false);
        FEdit->setDate(FEdit->minimumDate());
    }
    FSetting = wasSetting;
}
