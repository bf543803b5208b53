// The date and time prompt: a date picker and the program's time entry
// side by side under the prompt text.
#include "mail/messages/DateTimeInputDlg.h"

#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/TimeCombo.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

// The widgets are parented to the dialog, so Qt frees them together with it. The pointers stay
// valid for as long as the dialog lives.
TDateTimeInputDialog::TDateTimeInputDialog(QWidget* Owner) : QDialog(Owner) {
    setObjectName(QStringLiteral("DateTimeInputDialog"));
    auto* Main = new QVBoxLayout(this);
    TextLbl = new QLabel(this);
    TextLbl->setObjectName(QStringLiteral("TextLbl"));
    // With wrapping off, the label's size hint spans the whole prompt line, and InputDateTime
    // derives the minimum width from that hint.
    TextLbl->setWordWrap(false);
    Main->addWidget(TextLbl);
    auto* Row = new QHBoxLayout;
    Row->setSpacing(ScaleByDPI(1));
    DateDTP = new QDateEdit(this);
    DateDTP->setObjectName(QStringLiteral("DateDTP"));
    DateDTP->setCalendarPopup(true);
    DateDTP->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    TimeDTP = new TMyTimeCombo(this);
    TimeDTP->setObjectName(QStringLiteral("TimeDTP"));
    Row->addWidget(DateDTP);
    Row->addWidget(TimeDTP);
    Row->addStretch(1);
    Main->addLayout(Row);
    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch(1);
    OKBtn = new QPushButton(GetLangStr(10), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(GetLangStr(42), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    Buttons->addWidget(OKBtn);
    Buttons->addWidget(CancelBtn);
    Main->addLayout(Buttons);
    // Both buttons only end the modal loop with a result code. Nothing is checked or stored here;
    // InputDateTime reads the pickers after exec returns.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

bool InputDateTime(QWidget* Owner, const QString& Prompt, const QString& Caption, TDateTime& Value) {
    TDateTimeInputDialog Dialog(Owner);
    Dialog.TextLbl->setText(Prompt);
    Dialog.setWindowTitle(Caption);
    // A Value that gives no valid calendar date starts the picker at today.
    Dialog.DateDTP->setDate(Value.ToQDate().isValid() ? Value.ToQDate() : QDate::currentDate());
    Dialog.TimeDTP->SetNewLook(true);
    Dialog.TimeDTP->SetHoursText(GetLangStr(902));
    Dialog.TimeDTP->SetMinutesText(GetLangStr(903));
    Dialog.TimeDTP->SetOKString(GetLangStr(10));
    Dialog.TimeDTP->SetNowString(GetLangStr(63));
    Dialog.TimeDTP->SetTime(Value);
    // Wide enough for the whole prompt.
    Dialog.adjustSize();
    // Set after adjustSize, because Qt may hold a window's automatic size to a part of the screen;
    // the minimum keeps a long prompt from being cut.
    Dialog.setMinimumWidth(Dialog.TextLbl->sizeHint().width() + ScaleByDPI(20));
    if (Dialog.exec() != QDialog::Accepted) return false;
    const TDateTime Day = TDateTime::FromQDate(Dialog.DateDTP->date());
    const TDateTime Time = Dialog.TimeDTP->Time();
    // A date-time counts whole days, with the time of day as the fraction. Floor drops any
    // fraction from the day and TimePart any days from the time: day 45000 and 18:00 (0.75) give
    // 45000.75.
    Value = std::floor(Day.Value()) + Time.TimePart().Value();
    return true;
}
