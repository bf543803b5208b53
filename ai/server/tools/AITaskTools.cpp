/*
 * Answers the tool calls that search to-dos, create one and complete one. Each handler reads its
 * parameters before it loads data, then works on to-dos and task lists loaded for that call. The
 * write handlers check their rights before Store, read the row back through the call's transaction
 * and declare what was created in the response. Search and creation share WriteTaskRecord, so a
 * task looks the same in both answers. The two functions at the end put the handlers into the
 * catalog, reading and writing apart.
 */
#include "ai/server/tools/AITaskTools.h"

#include "ai/server/AIToolContext.h"
#include "ai/server/AIToolErrors.h"
#include "ai/server/AIToolParams.h"
#include "ai/server/AIToolPipeline.h"
#include "ai/server/AIToolResponse.h"
#include "ai/server/AIToolText.h"
#include "ai/server/tools/AIChangeRights.h"
#include "ai/server/tools/AIDomainCall.h"
#include "ai/server/tools/AIWhoami.h"
#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/items/Reminder.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace {

// A row covers a range of stored values but writes a single one: a stored 1 reads as "normal",
// while "normal" is written as 0.
constexpr TPriorityRow PriorityRows[] = {
    {"high", 2, INT_MAX, 2},
    {"normal", 0, 1, 0},
    {"low", -2, -1, -1},
};

// The order must match TAITaskStatus, because the position is cast to that type and back. The
// first text is the default.
const QStringList TaskStatusTexts{QStringLiteral("open"), QStringLiteral("completed"), QStringLiteral("all")};

// The formatted title may take this many UTF-8 bytes.
constexpr qsizetype TaskTitleBytes = 500;

// The search loop asks for a stop once in this many to-dos, at 256, 512 and so on.
constexpr qsizetype TaskStopEvery = 256;

EAIToolError TaskError(const char* Code, const QString& Text) { return EAIToolError(QLatin1String(Code), Text); }

// Creating and completing both use this test, so they refuse the same lists.
bool ListWritable(TTreeInfo& List) { return !List.GetNetworkReadOnly() && !List.Subs(); }

// Gives null for a list that was not loaded, and callers must test for it.
TTreeInfo* FindList(TToDoListInfoList& Lists, qint64 Id) {
    return static_cast<TTreeInfo*>(Lists.FindItem(Id));
}

void LoadLists(TToDoListInfoList& Lists) {
    Lists.SetLoadPrivate(true);
    Lists.Load();
}

// The completion of a to-do as the call's transaction holds it; empty without a row.
std::optional<int> StoredCompletion(TAIToolContext& Context, qint64 Id) {
    // Runs through Context, so it sees what the call has stored but not yet committed. A row with
    // a Status other than 0 counts as no row.
    TIBSQL& Q = Context.SQL(QStringLiteral("select Completion from ToDoEditView where idToDo=:ID and Status=0"));
    Q.ParamByName(QStringLiteral("ID")).SetAsInt64(Id);
    Q.ExecQuery();
    std::optional<int> Completion;
    if (!Q.Eof()) Completion = Q.Fields(0).AsInteger();
    Q.Close();
    return Completion;
}

// Declares a new to-do and its reminder, when the call stored one for it.
void DeclareToDo(TAIToolResponse& Response, TDB& DB, TToDo& ToDo) {
    AIItemCreated(Response, ToDo.idItem());
    const qint64 IdReminder = ToDo.Reminder().idReminder();
    // A reminder's id alone does not show that this call stored it, so it must also be among the
    // ids the database object lists as created.
    const std::vector<qint64> Stored = DB.AICreatedIDs();
    if (IdReminder != 0 && std::find(Stored.begin(), Stored.end(), IdReminder) != Stored.end())
        AIItemCreated(Response, IdReminder);
}

} // namespace

QString AIPriorityName(int Value) {
    for (const TPriorityRow& Row : PriorityRows)
        if (Value >= Row.Lowest && Value <= Row.Highest) return QLatin1String(Row.Name);
    return QStringLiteral("normal");
}

// Ranks by name, not by raw value, so 2 and 5 both give 2 and are equal when tasks are sorted.
int AIPriorityRank(int Value) {
    const QString Name = AIPriorityName(Value);
    return Name == QLatin1String("high") ? 2 : Name == QLatin1String("normal") ? 1 : 0;
}

// An unknown name gives 0, the same value as "normal".
int AIPriorityValue(const QString& Name) {
    for (const TPriorityRow& Row : PriorityRows)
        if (Name == QLatin1String(Row.Name)) return Row.Written;
    return 0;
}

// The one limit for "completed", used by the status filter, the overdue test and the completing
// handler. 99 is still open.
bool AIToDoComplete(int Completion) { return Completion >= 100; }

// A to-do without an end time is never overdue, and one that ends exactly at Now is not overdue
// yet.
bool AIToDoOverdue(const TToDo& ToDo, TDateTime Now) {
    return !AIToDoComplete(ToDo.Completion()) && !ToDo.EndTime().IsEmpty() && AICompareDateTimes(ToDo.EndTime(), Now) < 0;
}

TAITaskSearch ReadTaskSearch(const QJsonValue& Params) {
    TAITaskSearch S;
    QString Query;
    if (AIReadString(Params, QStringLiteral("query"), false, Query)) {
        S.Query = AICollapseSpaces(Query);
        // A query of blanks collapses to nothing and counts as not given, so it filters nothing
        // out.
        S.QueryGiven = !S.Query.isEmpty();
    }
    S.Status = TAITaskStatus(
        TaskStatusTexts.indexOf(AIReadChoice(Params, QStringLiteral("status"), TaskStatusTexts, TaskStatusTexts.first())));
    S.DueBeforeGiven = AIReadDateTime(Params, QStringLiteral("due_before"), false, adbUpper, S.DueBefore);
    // The text as sent is kept beside the parsed value, because the handler repeats it in the
    // answer's criteria.
    if (S.DueBeforeGiven) S.DueBeforeText = AISentText(Params, QStringLiteral("due_before"));
    S.DueAfterGiven = AIReadDateTime(Params, QStringLiteral("due_after"), false, adbLower, S.DueAfter);
    if (S.DueAfterGiven) S.DueAfterText = AISentText(Params, QStringLiteral("due_after"));
    S.ListGiven = AIReadId(Params, QStringLiteral("list_id"), false, S.IdList);
    S.AccountGiven = AIReadId(Params, QStringLiteral("account_id"), false, S.IdAccount);
    S.Limit = AIReadLimit(Params);
    return S;
}

TAITaskCreate ReadTaskCreate(const QJsonValue& Params) {
    TAITaskCreate C;
    AIReadString(Params, QStringLiteral("title"), true, C.Title);
    // Only the check uses the collapsed text; the title itself stays as it was read.
    if (AICollapseSpaces(C.Title).isEmpty()) throw AIParamError(QStringLiteral("title"), QStringLiteral("must not be empty."));
    C.DueGiven = AIReadDateTime(Params, QStringLiteral("due"), false, adbLower, C.Due);
    if (C.DueGiven) {
        AICheckDateRange(QStringLiteral("due"), C.Due);
        // Taken from the sent text, since a parsed midnight cannot be told from a date without a
        // time.
        C.DueHasTime = AIHasTimeOfDay(AISentText(Params, QStringLiteral("due")));
    }
    C.StartGiven = AIReadDateTime(Params, QStringLiteral("start"), false, adbLower, C.Start);
    if (C.StartGiven) AICheckDateRange(QStringLiteral("start"), C.Start);
    C.DescriptionGiven = AIReadString(Params, QStringLiteral("description"), false, C.Description);
    C.Priority = AIPriorityValue(AIReadChoice(Params, QStringLiteral("priority"),
                                              {QStringLiteral("high"), QStringLiteral("normal"), QStringLiteral("low")},
                                              QStringLiteral("normal")));
    C.ReminderGiven = AIReadDateTime(Params, QStringLiteral("reminder_time"), false, adbLower, C.Reminder);
    if (C.ReminderGiven) AICheckDateRange(QStringLiteral("reminder_time"), C.Reminder);
    C.ListGiven = AIReadId(Params, QStringLiteral("list_id"), false, C.IdList);
    if (C.DueGiven && C.StartGiven) {
        // A due date without a time is compared by whole days. Due 45000.0 with start 45000.6
        // passes, as 45000 is not below 45000. With times on both sides, due 45000.5 and start
        // 45000.6 are refused.
        const bool Earlier = C.DueHasTime ? AICompareDateTimes(C.Due, C.Start) < 0
                                          : int(C.Due.Value()) < int(std::floor(C.Start.Value()));
        if (Earlier)
            throw EAIToolError(QStringLiteral("invalid_params"), QStringLiteral("Invalid parameters: due is earlier than start."));
    }
    return C;
}

// All given criteria must hold; one that was not given is skipped. With status "all" neither half
// of the first test applies.
bool TaskMatches(const TAITaskSearch& S, TToDo& ToDo) {
    const bool Complete = AIToDoComplete(ToDo.Completion());
    if ((S.Status == atsOpen && Complete) || (S.Status == atsCompleted && !Complete)) return false;
    if (S.DueBeforeGiven || S.DueAfterGiven) {
        const TDateTime Due = ToDo.GetDueDate();
        // A to-do without a due date fails as soon as either bound is given.
        if (Due.IsEmpty()) return false;
        // Both bounds are inclusive: a due time equal to due_before or due_after still matches.
        if (S.DueBeforeGiven && AICompareDateTimes(Due, S.DueBefore) > 0) return false;
        if (S.DueAfterGiven && AICompareDateTimes(Due, S.DueAfter) < 0) return false;
    }
    if (S.QueryGiven && !AIContainsText(ToDo.Title(), S.Query) && !AIContainsText(ToDo.Text(), S.Query)) return false;
    return true;
}

// To-dos with a due date come first, the earliest leading, then the higher rank, then the lower
// id. The id settles ties, so the same data gives the same order although std::sort is not stable.
bool AITaskBefore(const TMatch& A, const TMatch& B) {
    if (A.Due.IsEmpty() != B.Due.IsEmpty()) return !A.Due.IsEmpty();
    if (const int C = AICompareDateTimes(A.Due, B.Due); C != 0) return C < 0;
    if (A.Priority != B.Priority) return A.Priority > B.Priority;
    return A.IdItem < B.IdItem;
}

void WriteTaskRecord(TAIToolRecord& Rec, TToDo& ToDo, TToDoListInfoList& Lists, TAIAccountNames* Names,
                     TDateTime Now) {
    Rec.Str(QStringLiteral("title"), ToDo.Title());
    const TDateTime Due = ToDo.GetDueDate();
    if (!Due.IsEmpty()) Rec.DateTime(QStringLiteral("due"), Due);
    Rec.Str(QStringLiteral("priority"), AIPriorityName(ToDo.Priority()));
    // The client gets 0 to 100 whatever is stored: 150 becomes 100 and -5 becomes 0.
    Rec.Int(QStringLiteral("completion"), std::clamp<int>(ToDo.Completion(), 0, 100));
    // When the to-do's list was not loaded, the list name and the account are left out and the
    // record is still written.
    if (TTreeInfo* List = FindList(Lists, ToDo.idList())) {
        Rec.RelatedStr(QStringLiteral("list_name"), List->GetName(), List->idItem());
        TAIAccountNames::Write(Names, Rec, itToDo, List->idAccount());
    }
    Rec.Bool(QStringLiteral("overdue"), AIToDoOverdue(ToDo, Now));
}

void SearchTasksHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    const TAITaskSearch S = ReadTaskSearch(Context.Params());
    TDB& DB = AICallDB(&Context);
    // Taken once, so that all records of an answer are judged overdue against the same moment.
    const TDateTime Now = TDateTime::Now();
    TAIAccountNames Names(DB, QStringLiteral("search_tasks"), Log);
    TToDoListInfoList Lists(DB);
    LoadLists(Lists);
    TTreeInfo* List = nullptr;
    if (S.ListGiven && !(List = FindList(Lists, S.IdList))) throw TaskError("not_found", QStringLiteral("No such task list."));
    if (S.AccountGiven) {
        bool Found = false;
        // Accounts are known here only through their task lists, so an account without a loaded
        // list is answered as not found.
        for (qsizetype I = 0; I < Lists.Count() && !Found; ++I) Found = Lists.Get(I)->idAccount() == S.IdAccount;
        if (!Found) throw TaskError("not_found", QStringLiteral("No such account."));
    }
    Context.CheckStop();
    TToDoList ToDos(DB);
    ToDos.SetLoadPrivate(true);
    // With a list given only its to-dos are loaded; the account, by contrast, is filtered in the
    // loop below.
    if (List)
        ToDos.LoadList(qint32(List->idItem()));
    else
        ToDos.LoadAll();
    Context.CheckStop();
    std::vector<TMatch> Matches;
    for (qsizetype I = 0; I < ToDos.Count(); ++I) {
        if (I > 0 && I % TaskStopEvery == 0) Context.CheckStop();
        TToDo* T = ToDos.Get(I);
        if (S.AccountGiven) {
            // A to-do has its account through its list. If that list was not loaded, the to-do is
            // dropped when an account is asked for.
            TTreeInfo* Own = FindList(Lists, T->idList());
            if (!Own || Own->idAccount() != S.IdAccount) continue;
        }
        if (!TaskMatches(S, *T)) continue;
        Matches.push_back({T, T->GetDueDate(), AIPriorityRank(T->Priority()), T->idItem()});
    }
    std::sort(Matches.begin(), Matches.end(), AITaskBefore);
    // The status is always repeated, even when it is the default; the other criteria only when
    // given.
    Response.CriterionParam(QStringLiteral("status"), TaskStatusTexts.at(int(S.Status)));
    if (S.QueryGiven) Response.CriterionParam(QStringLiteral("query"), S.Query);
    if (S.DueBeforeGiven) Response.CriterionParam(QStringLiteral("due_before"), S.DueBeforeText);
    if (S.DueAfterGiven) Response.CriterionParam(QStringLiteral("due_after"), S.DueAfterText);
    if (List) Response.CriterionRecord(QStringLiteral("list"), List->GetName(), List->idItem());
    if (S.AccountGiven) AIAccountCriterion(Response, &Names, itToDo, S.IdAccount);
    Response.RecList(QStringLiteral("tasks"));
    for (size_t I = 0; I < Matches.size() && I < size_t(S.Limit); ++I)
        WriteTaskRecord(AIAddItemRec(Response, QStringLiteral("tasks"), Matches[I].IdItem), *Matches[I].ToDo, Lists,
                        &Names, Now);
    // Counts all matches, not just the records written: 40 matches with a limit of 25 give 25
    // records and a count of 40.
    Response.Summary(QStringLiteral("tasks"), qint64(Matches.size()));
}

void CreateTaskHandler(TAIToolContext& Context, TAIToolResponse& Response, const TAIPipeLogProc& Log) {
    const TAITaskCreate A = ReadTaskCreate(Context.Params());
    TDB& DB = AICallDB(&Context);
    TToDoListInfoList Lists(DB);
    LoadLists(Lists);
    TTreeInfo* List = nullptr;
    if (A.ListGiven) {
        List = FindList(Lists, A.IdList);
        if (!List) throw TaskError("not_found", QStringLiteral("No such task list."));
        // A list that exists but cannot be written to gets its own error, apart from the one for
        // an unknown id.
        if (!ListWritable(*List))
            throw TaskError("permission_denied", QStringLiteral("This AI user is not allowed to write to this task list."));
    } else {
        // Each list goes in, the read-only ones marked as such, so a position in Choices is also a
        // position in Lists. The index returned below relies on that.
        std::vector<TAIContainerChoice> Choices;
        for (qsizetype I = 0; I < Lists.Count(); ++I) {
            TTreeInfo* L = Lists.Get(I);
            Choices.push_back({qint32(I), L->GetName(), L->idItem(), ListWritable(*L)});
        }
        bool Ok = false;
        // The setting is text. If it is not a number, Ok is false and 0 is passed as the preferred
        // id.
        const qint64 Preferred = ReadParam2(DB, QStringLiteral("DefaultToDoList"), 0).trimmed().toLongLong(&Ok);
        const qsizetype Index = ChooseDefaultContainer(Choices, Ok ? Preferred : 0);
        // A negative index means that no list could be chosen.
        if (Index < 0)
            throw TaskError("permission_denied", QStringLiteral("This AI user has no task list it may add tasks to."));
        List = Lists.Get(Index);
    }
    Context.CheckStop();
    TToDoList ToDos(DB);
    TToDo* T = ToDos.AddNew();
    T->SetidList(qint32(List->idItem()));
    T->SetTitle(A.Title);
    // Measured on the formatted title, in bytes and not characters: an "é" alone takes two. The
    // check comes before Store, so a refused title stores nothing.
    if (T->TitleHTML().toUtf8().size() > TaskTitleBytes)
        throw EAIToolError(QStringLiteral("invalid_params"), QStringLiteral("Invalid parameters: title is too long."));
    if (A.DescriptionGiven) T->SetText(AICrLfLines(A.Description));
    T->SetPriority(A.Priority);
    if (A.StartGiven) T->SetStartTime(A.Start);
    if (A.DueGiven) T->SetDueDate(A.Due);
    if (A.ReminderGiven) T->Reminder().SetTime(A.Reminder);
    T->Store(true);
    // Asks only whether the row is there: an optional that holds 0, an open task, still counts as
    // true.
    if (!StoredCompletion(Context, T->idItem()))
        throw EAIToolContract(QStringLiteral("The new to-do is not in the call's transaction."));

    TAIAccountNames Names(DB, QStringLiteral("create_task"), Log);
    TAIToolRecord& Rec = Response.Rec(QStringLiteral("task"), T->idItem(), QStringLiteral("id"));
    WriteTaskRecord(Rec, *T, Lists, &Names, TDateTime::Now());
    // The start is read from the item after storing, so it is also reported when the call gave
    // none but the item has one.
    if (!T->StartTime().IsEmpty()) Rec.DateTime(QStringLiteral("start"), T->StartTime());
    if (A.ReminderGiven) Rec.DateTime(QStringLiteral("reminder_time"), A.Reminder);
    // Must follow Store, because the reminder is declared only if its id is among those created.
    DeclareToDo(Response, DB, *T);
}

void CompleteTaskHandler(TAIToolContext& Context, TAIToolResponse& Response) {
    qint64 Id = 0;
    Context.ParamId(QStringLiteral("id"), true, Id);
    TDB& DB = AICallDB(&Context);
    TToDoList ToDos(DB);
    ToDos.SetLoadPrivate(true);
    ToDos.Load(QString::number(Id));
    auto* T = static_cast<TToDo*>(ToDos.FindItem(Id));
    // The id is compared again, so that no other to-do than the one asked for can be completed.
    if (!T || T->idItem() != Id) throw TaskError("not_found", QStringLiteral("No such task."));
    // The right to change the to-do itself is checked first, then whether its list can be written
    // to; both must hold.
    AIRequireChangeRight(Context, {Id, QStringLiteral("select IdCreator from ToDoEditView where idToDo=:ID"),
                                   T->GetNetworkReadOnly(), QStringLiteral("task")});
    TToDoListInfoList Lists(DB);
    LoadLists(Lists);
    TTreeInfo* List = FindList(Lists, T->idList());
    if (!List || !ListWritable(*List))
        throw TaskError("permission_denied", QStringLiteral("This AI user is not allowed to write to this task list."));
    // Completing twice is no error: the answer carries the title and any completion time, and
    // nothing is stored. It comes after the rights checks, so a caller without rights is refused
    // here too.
    if (AIToDoComplete(T->Completion())) {
        TAIToolRecord& Rec = AIItemAsRecord(Response, Id);
        Rec.Str(QStringLiteral("title"), T->Title());
        if (!T->Completed().IsEmpty()) Rec.DateTime(QStringLiteral("completed_at"), T->Completed());
        Response.AlreadyCompleted();
        return;
    }
    // For a repeating to-do the assignees must be loaded before the completion is set and stored.
    if (T->IsRepeating()) T->LoadAssignees();
    T->SetCompletion(100);
    T->Store(true);
    const std::optional<int> Stored = StoredCompletion(Context, Id);
    // The stored row decides, not the object in memory. A missing row is reported as not found, a
    // value below 100 as a broken contract.
    if (!Stored) throw TaskError("not_found", QStringLiteral("No such task."));
    if (*Stored < 100) throw EAIToolContract(QStringLiteral("The to-do was not completed."));
    // Only what the item model added to this list object: never other to-dos
    // of the database, which undo would then delete.
    for (qsizetype I = 0; I < ToDos.Count(); ++I) {
        TToDo* Other = ToDos.Get(I);
        // The completed to-do existed before the call, so it must not be declared as created.
        if (Other == T) continue;
        DeclareToDo(Response, DB, *Other);
    }
    TAIToolRecord& Rec = AIItemAsRecord(Response, Id);
    Rec.Str(QStringLiteral("title"), T->Title());
    if (!T->Completed().IsEmpty()) Rec.DateTime(QStringLiteral("completed_at"), T->Completed());
}

void AIToolTasksAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log) {
    // Log is captured by value, because the handler runs after this function has returned.
    Catalog.Add(QStringLiteral("search_tasks"), atkRead, atmTasks,
                [Log](TAIToolContext& C, TAIToolResponse& R) { SearchTasksHandler(C, R, Log); });
}

void AIToolTaskWriteAdd(TAIToolCatalog& Catalog, TAIPipeLogProc Log) {
    Catalog.Add(QStringLiteral("create_task"), atkWrite, atmTasks,
                [Log](TAIToolContext& C, TAIToolResponse& R) { CreateTaskHandler(C, R, Log); });
    // Takes no log, since this handler writes no account names.
    Catalog.Add(QStringLiteral("complete_task"), atkWrite, atmTasks,
                [](TAIToolContext& C, TAIToolResponse& R) { CompleteTaskHandler(C, R); });
}
