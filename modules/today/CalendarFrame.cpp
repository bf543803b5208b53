#include "modules/today/CalendarFrame.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "ui/foundation/MainServices.h"
#include "core/items/CalendarRoutines.h"

#include <QCalendarWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The events a drag from the calendar views or lists carries.
const char* const CalendarFrameTaskMime = "application/x-vexa-task";
} // namespace

TCalendarFrame::TCalendarFrame(QWidget* Parent) : TCalendarFrameBase(Parent) {
    setObjectName(QStringLiteral("CalendarFrame"));
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    FPrev = new QToolButton(this);
    FPrev->setObjectName(QStringLiteral("PrevBtn"));
    FPrev->setText(QStringLiteral("‹"));
    FPrev->setAutoRaise(true);
    FNext = new QToolButton(this);
    FNext->setObjectName(QStringLiteral("NextBtn"));
    FNext->setText(QStringLiteral("›"));
    FNext->setAutoRaise(true);
    FCaption = new QLabel(this);
    FCaption->setAlignment(Qt::AlignCenter);
    bar->addWidget(FPrev);
    bar->addWidget(FCaption, 1);
    bar->addWidget(FNext);
    layout->addLayout(bar);
    FCalendar = new QCalendarWidget(this);
    FCalendar->setNavigationBarVisible(false);
    FCalendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    FCalendar->setGridVisible(false);
    layout->addWidget(FCalendar, 1);
    connect(FPrev, &QToolButton::clicked, this, [this] { StepMonth(-1); });
    connect(FNext, &QToolButton::clicked, this, [this] { StepMonth(1); });
    connect(FCalendar, &QCalendarWidget::clicked, this, [this](const QDate& Date) {
        if (OnDateClick) OnDateClick(this, TDateTime::FromQDate(Date));
    });
    connect(FCalendar, &QCalendarWidget::selectionChanged, this, [this] {
        if (FSetting) return;
        if (OnDateChanged) OnDateChanged(this, TDateTime::FromQDate(FCalendar->selectedDate()));
    });
    connect(FCalendar, &QCalendarWidget::currentPageChanged, this, [this](int, int) {
        ShowCaption();
        if (!FSetting) UpdateCalendar();
    });
    ShowCaption();
}

TDateTime TCalendarFrame::Month() const {
    return TDateTime::EncodeDate(FCalendar->yearShown(), FCalendar->monthShown(), 1);
}

void TCalendarFrame::SetMonth(TDateTime Value) {
    int y, m, d;
    Value.DecodeDate(y, m, d);
    if (y == FCalendar->yearShown() && m == FCalendar->monthShown()) return;
    FSetting = true;
    FCalendar->setCurrentPage(y, m);
    FSetting = false;
    UpdateCalendar();
}

TDateTime TCalendarFrame::SelectedDate() const {
    return TDateTime::FromQDate(FCalendar->selectedDate());
}

void TCalendarFrame::SetSelectedDate(TDateTime Value) {
    const int year = FCalendar->yearShown();
    const int month = FCalendar->monthShown();
    FSetting = true;
    FCalendar->setSelectedDate(Value.ToQDate());
    // Selecting a day of another month leaves the shown month alone.
    FCalendar->setCurrentPage(year, month);
    FSetting = false;
}

void TCalendarFrame::SetFirstLast(bool First, bool Last) {
    FFirst = First;
    FLast = Last;
    FPrev->setVisible(First);
    FNext->setVisible(Last);
}

void TCalendarFrame::UpdateCalendar() {
    FCalendar->setDateTextFormat(QDate(), QTextCharFormat());
    FBoldDays = 0;
    TDB* db = MainDatabase();
    if (!db || !db->Connected()) return;
    const QDate first(FCalendar->yearShown(), FCalendar->monthShown(), 1);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (QDate day = first; day.month() == first.month(); day = day.addDays(1)) {
        bool holiday = false;
        if (GetDaySummary(*db, TDateTime::FromQDate(day), holiday) > 0) {
            FCalendar->setDateTextFormat(day, bold);
            ++FBoldDays;
        }
    }
}

void TCalendarFrame::InstallFactory() {
    SetCalendarFrameFactory([](QWidget* Parent) -> TCalendarFrameBase* { return new TCalendarFrame(Parent); });
}

void TCalendarFrame::dragEnterEvent(QDragEnterEvent* Event) {
    if (Event->mimeData()->hasFormat(QString::fromLatin1(CalendarFrameTaskMime))) Event->acceptProposedAction();
}

void TCalendarFrame::dropEvent(QDropEvent* Event) {
    const QByteArray ids = Event->mimeData()->data(QString::fromLatin1(CalendarFrameTaskMime));
    if (ids.isEmpty()) return;
    const QPoint at = FCalendar->mapFrom(this, Event->position().toPoint());
    Q_UNUSED(at);
    // The day under the pointer is not exposed by QCalendarWidget: the
    // selected day takes the drop.
    if (OnDropToDate) OnDropToDate(this, SelectedDate(), QString::fromUtf8(ids));
    Event->acceptProposedAction();
}

void TCalendarFrame::ShowCaption() {
    const QDate first(FCalendar->yearShown(), FCalendar->monthShown(), 1);
    FCaption->setText(QLocale::system().toString(first, QStringLiteral("MMMM yyyy")));
}

void TCalendarFrame::StepMonth(int N) {
    const QDate first = QDate(FCalendar->yearShown(), FCalendar->monthShown(), 1).addMonths(N);
    FCalendar->setCurrentPage(first.year(), first.month());
}
