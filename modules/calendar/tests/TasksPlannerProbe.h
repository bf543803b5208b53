#pragma once
// What the calendar window's tests read and do in its planners, kept in a
// unit of its own: the planner headers' event types share names with the
// database layer's, which the database fixtures include.

#include <QPoint>
#include <QString>
#include <QStringList>

class TTasksForm;

namespace calendarprobe {

QStringList ShownTitles(TTasksForm& Form);
int SourceCount(TTasksForm& Form);
bool HasPlanItem(TTasksForm& Form, qint64 ID);
// -1 when the item is not shown.
double PlanStart(TTasksForm& Form, qint64 ID);
int PlanBands(TTasksForm& Form, qint64 ID);
QString PlanBandName(TTasksForm& Form, qint64 ID, int Index);
void MoveAndSave(TTasksForm& Form, qint64 ID, double Delta);
void SetTimesAndChange(TTasksForm& Form, qint64 ID, double Start, double End);
void SetTimesAndSave(TTasksForm& Form, qint64 ID, double Start, double End);
// A plan item drawn by the user: the change check runs, then (when it is
// still there and Save) the store. Answers its resource, "" when the check
// freed it.
QString DrawItem(TTasksForm& Form, const QString& Title, double Start, double End, bool Save);
void SelectPlanItem(TTasksForm& Form, qint64 ID);
// The item of a plan item whose object was removed from the module list.
bool PlanItemFindsNothingAfterRemoval(TTasksForm& Form, qint64 ID);

// The alternative date each of the four planners (day, month, year, week)
// would draw for the day Date; "-" for a planner without the event.
QStringList AlternativeDateTexts(TTasksForm& Form, double Date);

double DayPlannerDate(TTasksForm& Form);
int DaySelectionTop(TTasksForm& Form);
void SetDaySelection(TTasksForm& Form, int Col, int Row);
// Columns FirstCol to LastCol of one row selected (row -1: the all-day area).
void SetDaySelectionRange(TTasksForm& Form, int FirstCol, int LastCol, int Row);
// The day planner's time bar in its own coordinates, and a point of it on the screen.
QPoint DayBarCentreOnScreen(TTasksForm& Form);
double MonthStart(TTasksForm& Form);
double AgendaStart(TTasksForm& Form);
int YearStartMonth(TTasksForm& Form);
int YearMonths(TTasksForm& Form);
int TopRow(TTasksForm& Form);
void SetTopRow(TTasksForm& Form, int Row);
// The plan item of ID shows image Index (false when the item is not shown).
bool PlanHasIcon(TTasksForm& Form, qint64 ID, int Index);
// What the active planner's holiday test answers for Date.
bool PlannerHoliday(TTasksForm& Form, double Date);
// The more marker of a day in the day planner (else the month planner) clicked.
void ClickMore(TTasksForm& Form, bool DayPlanner, double Date);
// The window's more-items hint for a box holding every shown plan item.
QString MoreItemsHintOfShown(TTasksForm& Form, bool DayPlanner);

} // namespace calendarprobe
