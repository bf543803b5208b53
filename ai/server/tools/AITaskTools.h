#pragma once
// The task tools on the user's to-dos: "search_tasks" filters and sorts
// them, "create_task" adds one to a list the AI user may write to, and
// "complete_task" marks one complete (a repeating one brings its next
// instance, which the call declares as created). The priority names and the
// completion and overdue rules are shared with the agenda.

#include "ai/server/AIPipe.h"
#include "core/utils/DateTime.h"

#include <QJsonValue>
#include <QString>

class TAIAccountNames;
class TAIToolCatalog;
class TAIToolContext;
class TAIToolRecord;
class TAIToolResponse;
class TToDo;
class TToDoListInfoList;

struct TPriorityRow {
    const char* Name;
    int Lowest;
    int Highest;
    int Written;
};

// "high", "normal" or "low"; a value in no row is "normal".
QString AIPriorityName(int Value);
// high 2, normal 1, low 0.
int AIPriorityRank(int Value);
// The value create_task writes for a name.
int AIPriorityValue(const QString& Name);
bool AIToDoComplete(int Completion);
// Not complete, with a due time before Now.
bool AIToDoOverdue(const TToDo& ToDo, TDateTime Now);

enum TAITaskStatus { atsOpen, atsCompleted, atsAll };

struct TAITaskSearch {
    bool QueryGiven = false;
    QString Query;
    TAITaskStatus Status = atsOpen;
    bool DueBeforeGiven = false;
    TDateTime DueBefore;
    QString DueBeforeText;
    bool DueAfterGiven = false;
    TDateTime DueAfter;
    QString DueAfterText;
    bool ListGiven = false;
    qint64 IdList = 0;
    bool AccountGiven = false;
    qint64 IdAccount = 0;
    int Limit = 25;
};

struct TMatch {
    TToDo* ToDo = nullptr;
    TDateTime Due;
    int Priority = 0;
    qint64 IdItem = 0;
};

struct TAITaskCreate {
    QString Title;
    bool DueGiven = false;
    TDateTime Due;
    bool DueHasTime = false;
    bool StartGiven = false;
    TDateTime Start;
    bool DescriptionGiven = false;
    QString Description;
    int Priority = 0;
    bool ReminderGiven = false;
    TDateTime Reminder;
    bool ListGiven = false;
    qint64 IdList = 0;
};

TAITaskSearch ReadTaskSearch(const QJsonValue& Params);
TAITaskCreate ReadTaskCreate(const QJsonValue& Params);
bool TaskMatches(const TAITaskSearch& Search, TToDo& ToDo);
// Due ones first by due date, then the higher priority, then the id.
bool AITaskBefore(const TMatch& A, const TMatch& B);
void WriteTaskRecord(TAIToolRecord& Rec, TToDo& ToDo, TToDoListInfoList& Lists, TAIAccountNames* Names,
                     TDateTime Now);

void SearchTasksHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
void CreateTaskHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log);
void CompleteTaskHandler(TAIToolContext& Context, TAIToolResponse& Response);
void AIToolTasksAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log);
void AIToolTaskWriteAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log);
