/*
 * Finds pixels of planner cells and plan items by hit-testing, runs the planners' drag handlers
 * directly, and reads the outcome back from the form's task source. The cell, time scale and row
 * helpers work on the day planner, while the drag helpers go to whichever planner is active. A
 * drag needs StartDrag first, then moves, then Drop or EndDrag, because the selection and the keys
 * stay in the planner and the form between calls.
 */
#include "modules/calendar/tests/TasksDragDropProbe.h"

#include "modules/calendar/TasksForm.h"
#include "modules/calendarviews/DayPlanner.h"
#include "modules/calendarviews/PlanItem.h"
#include "modules/calendarviews/PlannerSource.h"

#include <QStringList>

namespace dragprobe {

namespace {
TSPBasePlanner* Active(TTasksForm& Form) {
    return Form.ActivePlanner();
}
// Resource holds the task ID as decimal text. While a copy shares the ID, the item with the lowest
// index wins.
TSPPlanItem* FirstItem(TTasksForm& Form, qint64 ID) {
    TSPPlannerSource* s = Form.TasksSource;
    for (int i = 0; i < s->Count(); ++i)
        if (s->Items(i)->Resource() == QString::number(ID)) return s->Items(i);
    return nullptr;
}
} // namespace

// Takes the first hit from the top left, then steps 3 pixels right and 1 down, off the cell's
// border.
QPoint DayCellPoint(TTasksForm& Form, int Col, int Row) {
    TSPDayPlanner* p = Form.DayViewDP;
    for (int y = 0; y < p->height(); ++y)
        for (int x = 0; x < p->width(); x += 3) {
            int c = 0, r = 0;
            p->GetCellAtPos(x, y, c, r);
            if (c == Col && r == Row && p->IsValidCell(c, r)) return QPoint(x + 3, y + 1);
        }
    return QPoint(-1, -1);
}

double DayCellStart(TTasksForm& Form, const QPoint& Pt) {
    int c = 0, r = 0;
    Form.DayViewDP->GetCellAtPos(Pt.x(), Pt.y(), c, r);
    TDateTime start, end;
    Form.DayViewDP->GetCellTimes(c, r, start, end);
    return start.Value();
}

QPoint ItemPoint(TTasksForm& Form, qint64 ID) {
    TSPBasePlanner* p = Active(Form);
    const QString id = QString::number(ID);
    for (int y = 0; y < p->height(); y += 2)
        for (int x = 0; x < p->width(); x += 4)
            if (TSPPlanItem* item = p->FindItemAtPos(x, y); item && item->Resource() == id) return QPoint(x, y);
    return QPoint(-1, -1);
}

void StartDrag(TTasksForm& Form, qint64 ID) {
    TSPBasePlanner* p = Active(Form);
    p->ClearSelected();
    // An unknown ID leaves the selection empty, yet the start handler still runs.
    if (TSPPlanItem* item = FirstItem(Form, ID)) p->AddToSelected(item);
    if (p->OnStartDrag) p->OnStartDrag(p);
}

bool DragOver(TTasksForm& Form, const QPoint& Pt, Qt::KeyboardModifiers Keys, QObject* Source) {
    TSPBasePlanner* p = Active(Form);
    // The planner's DragOver takes no keys, so the form must hold them before the call.
    Form.FDragModifiers = Keys;
    bool accept = false;
    p->DragOver(Source ? Source : p, Pt.x(), Pt.y(), dsDragMove, accept);
    return accept;
}

void Drop(TTasksForm& Form, const QPoint& Pt, QObject* Source) {
    TSPBasePlanner* p = Active(Form);
    p->DragDrop(Source ? Source : p, Pt.x(), Pt.y());
    // A foreign source's drag is not the planner's own, so its end handler stays out of it.
    if (!Source && p->OnEndDrag) p->OnEndDrag(p);
}

void EndDrag(TTasksForm& Form) {
    TSPBasePlanner* p = Active(Form);
    if (p->OnEndDrag) p->OnEndDrag(p);
}

bool PlanItem(TTasksForm& Form, qint64 ID, double& Start, double& End, bool& AllDay, int& ForcedOrder) {
    TSPPlanItem* item = FirstItem(Form, ID);
    // On false the output arguments keep their former values.
    if (!item) return false;
    Start = item->StartTime().Value();
    End = item->EndTime().Value();
    AllDay = item->AllDayEvent();
    ForcedOrder = item->ForcedOrder;
    return true;
}

int PlanItemCount(TTasksForm& Form, qint64 ID) {
    int n = 0;
    TSPPlannerSource* s = Form.TasksSource;
    for (int i = 0; i < s->Count(); ++i)
        if (s->Items(i)->Resource() == QString::number(ID)) ++n;
    return n;
}

void SetDayTimeScale(TTasksForm& Form, int Index) {
    Form.DayViewDP->SetTimeScale(TSPTimeScale(Index));
}

int DayVisibleRows(TTasksForm& Form) {
    return Form.DayViewDP->VisibleRowCount();
}

QString SourceOrder(TTasksForm& Form) {
    QStringList ids;
    TSPPlannerSource* s = Form.TasksSource;
    for (int i = 0; i < s->Count(); ++i) ids << s->Items(i)->Resource();
    return ids.join(QLatin1Char(','));
}

} // namespace dragprobe
