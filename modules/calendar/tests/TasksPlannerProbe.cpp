/*
 * Reads and drives the calendar window's planners through plain functions that take and give
 * simple values. Functions for a single plan item first look it up in the window's TasksSource by
 * object ID; when it is not there, readers answer a fixed value such as -1 or false and the
 * changing ones do nothing. The others go straight to the day, month, year or week planner, or to
 * whichever planner is active. Nothing is kept between calls, so a plan item freed by one call is
 * simply not found by the next.
 */
#include "modules/calendar/tests/TasksPlannerProbe.h"
#include "modules/calendarviews/DisplayItems.h"

#include "core/items/ModuleViews.h"
#include "core/items/Task.h"
#include "modules/calendar/TasksForm.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/WeekPlanner.h"
#include "modules/calendarviews/YearPlanner.h"

namespace calendarprobe {

namespace {
// A plan item carries its object's ID as decimal text in Resource, so ID 42 matches "42". The
// first match wins. The pointer belongs to the source and holds until the item is freed there.
TSPPlanItem* ProbeItem(TTasksForm& Form, qint64 ID) {
    TSPPlannerSource* s = Form.TasksSource;
    for (int i = 0; i < s->Count(); ++i)
        if (s->Items(i)->Resource() == QString::number(ID)) return s->Items(i);
    return nullptr;
}
} // namespace

// Gives one text per planner, in the order day, month, year, week. An empty text means the handler
// ran and wrote nothing, which differs from "-".
QStringList AlternativeDateTexts(TTasksForm& Form, double Date) {
    QStringList texts;
    for (TSPBasePlanner* p : {static_cast<TSPBasePlanner*>(Form.DayViewDP), static_cast<TSPBasePlanner*>(Form.MonthViewMP),
                              static_cast<TSPBasePlanner*>(Form.YearViewYP), static_cast<TSPBasePlanner*>(Form.WeekViewWP)}) {
        if (!p->OnGetAlternativeCalendarDate()) {
            texts << QStringLiteral("-");
            continue;
        }
        QString text;
        p->OnGetAlternativeCalendarDate()(p, TDateTime(Date), text);
        texts << text;
    }
    return texts;
}

// Lists what the source holds, in its order, including items scrolled out of sight.
QStringList ShownTitles(TTasksForm& Form) {
    QStringList titles;
    TSPPlannerSource* s = Form.TasksSource;
    for (int i = 0; i < s->Count(); ++i) titles << s->Items(i)->Title();
    return titles;
}

int SourceCount(TTasksForm& Form) {
    return Form.TasksSource->Count();
}

bool HasPlanItem(TTasksForm& Form, qint64 ID) {
    return ProbeItem(Form, ID) != nullptr;
}

double PlanStart(TTasksForm& Form, qint64 ID) {
    TSPPlanItem* p = ProbeItem(Form, ID);
    return p ? p->StartTime().Value() : -1;
}

// -1 means there is no such plan item, while 0 is an item without bands.
int PlanBands(TTasksForm& Form, qint64 ID) {
    TSPPlanItem* p = ProbeItem(Form, ID);
    return p ? p->CategoriesCount() : -1;
}

QString PlanBandName(TTasksForm& Form, qint64 ID, int Index) {
    TSPPlanItem* p = ProbeItem(Form, ID);
    return p && Index < p->CategoriesCount() ? p->GetCategoryName(Index) : QString();
}

// Delta is in days, as the planner times are: 0.5 moves the item by twelve hours. The move changes
// the plan item, and Save then passes the new times on.
void MoveAndSave(TTasksForm& Form, qint64 ID, double Delta) {
    if (TSPPlanItem* p = ProbeItem(Form, ID)) {
        p->MoveBy(Delta);
        p->Save();
    }
}

// Ends with Changed, the step that runs the change check, and does not save. SetTimesAndSave sets
// the times the same way but goes to Save without that check.
void SetTimesAndChange(TTasksForm& Form, qint64 ID, double Start, double End) {
    if (TSPPlanItem* p = ProbeItem(Form, ID)) {
        p->SetStartTime(Start);
        p->SetEndTime(End);
        p->Changed();
    }
}

void SetTimesAndSave(TTasksForm& Form, qint64 ID, double Start, double End) {
    if (TSPPlanItem* p = ProbeItem(Form, ID)) {
        p->SetStartTime(Start);
        p->SetEndTime(End);
        p->Save();
    }
}

QString DrawItem(TTasksForm& Form, const QString& Title, double Start, double End, bool Save) {
    TSPPlannerSource* s = Form.TasksSource;
    TSPPlanItem* drawn =
        s->AddItem(QString(), Title, QString(), QString(), Start, End, false, false, clNone, bsFree, -1, QString());
    drawn->Changed();
    // Changed may have freed the item, so the pointer is looked up in the source before anything
    // is read through it.
    if (!s->Contains(drawn)) return QString();
    if (Save) drawn->Save();
    // An item that is still there but has no resource, such as one not saved, answers "?", to keep
    // it apart from the empty text of a freed one.
    return drawn->Resource().isEmpty() ? QStringLiteral("?") : drawn->Resource();
}

void SelectPlanItem(TTasksForm& Form, qint64 ID) {
    if (TSPPlanItem* p = ProbeItem(Form, ID)) Form.ActivePlanner()->AddToSelected(p);
}

bool PlanItemFindsNothingAfterRemoval(TTasksForm& Form, qint64 ID) {
    // The plan item is fetched before the deletion below, which goes to the module list and not to
    // the source; the question is what ItemOfPlanItem makes of an item left behind.
    TSPPlanItem* p = ProbeItem(Form, ID);
    if (!p) return false;
    TTaskList& list = Form.Tasks();
    list.Delete(list.IndexOf(list.FindItem(ID)));
    return Form.ItemOfPlanItem(p) == nullptr;
}

double DayPlannerDate(TTasksForm& Form) {
    return Form.DayViewDP->Date().Value();
}

int DaySelectionTop(TTasksForm& Form) {
    return Form.DayViewDP->Selection().top();
}

void SetDaySelection(TTasksForm& Form, int Col, int Row) {
    // A QRect built from two points includes both corners, so equal points select exactly one
    // cell.
    Form.DayViewDP->SetSelection(QRect(QPoint(Col, Row), QPoint(Col, Row)));
}

void SetDaySelectionRange(TTasksForm& Form, int FirstCol, int LastCol, int Row) {
    Form.DayViewDP->SetSelection(QRect(QPoint(FirstCol, Row), QPoint(LastCol, Row)));
}

double MonthStart(TTasksForm& Form) {
    return Form.MonthViewMP->StartDate().Value();
}

double AgendaStart(TTasksForm& Form) {
    return Form.WeekViewWP->StartDate().Value();
}

int YearStartMonth(TTasksForm& Form) {
    return Form.YearViewYP->StartMonth();
}

int YearMonths(TTasksForm& Form) {
    return Form.YearViewYP->MonthsCount();
}

int TopRow(TTasksForm& Form) {
    return Form.ActivePlanner() ? Form.ActivePlanner()->TopRow() : -1;
}

void SetTopRow(TTasksForm& Form, int Row) {
    if (Form.ActivePlanner()) Form.ActivePlanner()->SetTopRow(Row);
}

void ClickMore(TTasksForm& Form, bool DayPlanner, double Date) {
    TSPMoreRect more;
    more.Date = Date;
    // The marker's Parent is what tells the window which planner was clicked. The cast gives both
    // branches one pointer type.
    more.Parent = DayPlanner ? static_cast<TSPBasePlanner*>(Form.DayViewDP) : Form.MonthViewMP;
    // The marker lives on the stack, so the handler can use the pointer during this call only.
    Form.MoreRectClicked(&more);
}

bool PlanHasIcon(TTasksForm& Form, qint64 ID, int Index) {
    TSPPlanItem* p = ProbeItem(Form, ID);
    return p && p->Icons().HasIcon(Index);
}

// False also stands for no active planner or one without a holiday handler.
bool PlannerHoliday(TTasksForm& Form, double Date) {
    bool holiday = false;
    if (TSPBasePlanner* planner = Form.ActivePlanner(); planner && planner->OnIsHolidayDate)
        planner->OnIsHolidayDate(planner, TDateTime(Date), holiday);
    return holiday;
}

QString MoreItemsHintOfShown(TTasksForm& Form, bool DayPlanner) {
    // The declaration order matters: locals go in reverse, so the marker and the display items are
    // gone before their owner. The marker takes raw pointers, which stay valid while the vector
    // grows because each item is allocated on its own.
    TSPDisplayItems owner;
    std::vector<std::unique_ptr<TSPDisplayItem>> items;
    TSPMoreRect more;
    for (int i = 0; i < Form.TasksSource->Count(); ++i) {
        items.push_back(std::make_unique<TSPDisplayItem>(&owner, Form.TasksSource->Items(i), 0));
        more.AddItem(items.back().get());
    }
    return Form.MoreItemsHintText(more, DayPlanner);
}

// An empty bar gives a null point, so a caller can tell that there is nothing to click.
QPoint DayBarCentreOnScreen(TTasksForm& Form) {
    const QRect bar = Form.DayViewDP->BarRect();
    return bar.isEmpty() ? QPoint() : Form.DayViewDP->mapToGlobal(bar.center());
}

} // namespace calendarprobe
