// The date field frame without its reminder part: one drop-down button
// whose calendar pop-up opens on the field's date.
#include "modules/contacts/DateFieldFrame.h"

#include "core/items/ItemHelpers.h"
#include "core/utils/DesktopServices.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QToolButton>

TDateFieldFrame::TDateFieldFrame(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("DateFieldFrame"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    CalendarBtn = new QToolButton(this);
    CalendarBtn->setObjectName(QStringLiteral("CalendarDTP"));
    CalendarBtn->setArrowType(Qt::DownArrow);
    CalendarBtn->setAutoRaise(true);
    CalendarBtn->setFocusPolicy(Qt::NoFocus);
    row->addWidget(CalendarBtn);
    connect(CalendarBtn, &QToolButton::clicked, this, [this] { DropDown(); });
    FCalendarDate = TDateTime::Now().DatePart();
    hide();
}

void TDateFieldFrame::Load(qint32 idField, TDateTime Date) {
    FidField = idField;
    FDate = Date;
    FCalendarDate = TDateTime::Now().DatePart();
    setFixedHeight(ScaleByDPI(20));
    SetDate(Date);
}

void TDateFieldFrame::SetDate(TDateTime Value) {
    if (Value.Value() != 0) FCalendarDate = Value.DatePart();
    FDate = Value;
}

TDateTime TDateFieldFrame::SetTextDate(const QString& Text) {
    const TDateTime date = StrToContactDate(Text);
    SetDate(date);
    return date;
}

void TDateFieldFrame::PickDate(TDateTime Value) {
    SetDate(Value.DatePart());
    if (OnDateChange) OnDateChange(*this);
}

void TDateFieldFrame::DropDown() {
    auto* popup = new QCalendarWidget(nullptr);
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
