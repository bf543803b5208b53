#pragma once
// What the drag and drop cases do in the calendar window's planners, kept in
// a unit of its own: the planner headers' event types share names with the
// database layer's, which the database fixtures include. A drag runs as the
// planner runs it: the start handler, the drag-over events of the view (with
// the keys held), the view's drop, the end handler.

#include <QPoint>
#include <QString>
#include <Qt>

class QObject;
class TTasksForm;

namespace dragprobe {

// A point of the day planner's cell (Row -1: the all-day area); (-1, -1) when none.
QPoint DayCellPoint(TTasksForm& Form, int Col, int Row);
// The start of the day planner's cell at Pt.
double DayCellStart(TTasksForm& Form, const QPoint& Pt);
// A point of the active planner where the plan item of ID is found; (-1, -1) when none.
QPoint ItemPoint(TTasksForm& Form, qint64 ID);
// Selects the plan item of ID alone and starts a drag of it from the active planner.
void StartDrag(TTasksForm& Form, qint64 ID);
// One move over the active planner with the keys; answers whether a drop there is welcome.
bool DragOver(TTasksForm& Form, const QPoint& Pt, Qt::KeyboardModifiers Keys, QObject* Source = nullptr);
// The drop at Pt and the end of the drag.
void Drop(TTasksForm& Form, const QPoint& Pt, QObject* Source = nullptr);
// The end of a drag without a drop.
void EndDrag(TTasksForm& Form);
// The first plan item of ID: its times, all-day flag and forced order (false when none).
bool PlanItem(TTasksForm& Form, qint64 ID, double& Start, double& End, bool& AllDay, int& ForcedOrder);
// Plan items referring to ID.
int PlanItemCount(TTasksForm& Form, qint64 ID);
// The day planner's time scale (0 5 minutes … 5 60 minutes).
void SetDayTimeScale(TTasksForm& Form, int Index);
// Rows the day planner shows at once.
int DayVisibleRows(TTasksForm& Form);
// The resources of the source's plan items in order.
QString SourceOrder(TTasksForm& Form);

} // namespace dragprobe
