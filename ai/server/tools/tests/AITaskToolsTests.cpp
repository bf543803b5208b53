// The task tools: the priority names and the task order on their own, then
// search_tasks, create_task and complete_task through the pipeline as the
// AI user, with the journal row each call leaves.
#include "AIToolFixture.h"

#include "ai/server/tools/AITaskTools.h"
#include "core/db/ItemServices.h"
#include "core/items/TaskRepeatInfo.h"
#include "core/items/ToDo.h"
#include "core/utils/ItemID.h"
#include "testing/ZoneScope.h"

#include <gtest/gtest.h>

using namespace vexatest;

// Several stored numbers share one name, and values below -2 count as normal. Writing goes the
// other way with one number per name: "high" is stored as 2 and reads back as "high", "low" as -1.
TEST(AITaskPriorities, namesRanksAndWrittenValues) {
    const struct {
        int Value;
        const char* Name;
        int Rank;
    } Cases[] = {{127, "high", 2}, {2, "high", 2}, {1, "normal", 1}, {0, "normal", 1},
                 {-1, "low", 0},   {-2, "low", 0},  {-3, "normal", 1}, {-5, "normal", 1}};
    for (const auto& C : Cases) {
        EXPECT_EQ(AIPriorityName(C.Value), C.Name) << C.Value;
        EXPECT_EQ(AIPriorityRank(C.Value), C.Rank) << C.Value;
    }
    EXPECT_EQ((std::vector<int>{AIPriorityValue("high"), AIPriorityValue("normal"), AIPriorityValue("low")}),
              (std::vector<int>{2, 0, -1}));
}

TEST(AITaskOrder, dueFirstThenDateThenPriorityThenId) {
    // Date 99 puts id 4 first. The three at 100.5 follow by priority: ids 0 and 3 with 2, lower id
    // first, then id 2 with 0. The undated ones close the list, 1 before 5 by priority. The first
    // member is null throughout, so the order must rest on the other three.
    std::vector<TMatch> M = {
        {nullptr, TDateTime(), 2, 1},      {nullptr, TDateTime(100.5), 0, 2}, {nullptr, TDateTime(100.5), 2, 3},
        {nullptr, TDateTime(99), 0, 4},    {nullptr, TDateTime(100.5), 2, 0}, {nullptr, TDateTime(), 0, 5},
    };
    std::sort(M.begin(), M.end(), AITaskBefore);
    std::vector<qint64> Ids;
    for (const TMatch& X : M) Ids.push_back(X.IdItem);
    EXPECT_EQ(Ids, (std::vector<qint64>{4, 0, 3, 2, 1, 5}));
}

namespace {

class AITaskToolsTest : public AIToolTest {
protected:
    void SetUp() override {
        AIToolTest::SetUp();
        // Stops the clock at noon on 15 June 2030, so whether a task is overdue does not depend on
        // the day the test runs.
        TDateTime::SetClockForTesting(TDateTime::Encode(2030, 6, 15, 12, 0));
        Home = InsertList("Home");
        AIToolTasksAdd(*Catalog, {});
        AIToolTaskWriteAdd(*Catalog, {});
    }
    void TearDown() override {
        // The test clock is set through a static call and belongs to no single test, so it must be
        // released here or later tests would run with it.
        TDateTime::ReleaseClockForTesting();
        AIToolTest::TearDown();
    }
    // Read access is always -1: a list with write access 1 can still be seen by the AI user, which
    // is why writing to it gives permission_denied and not not_found.
    qint32 InsertList(const QString& Name, qint64 WriteAccess = -1, qint32 Account = 1) {
        const qint32 Id = qint32(NewItemID(itToDoList));
        Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name, "
                            "LastChanged) values (%1, %2, -1, %3, '%4', current_timestamp)")
                 .arg(Id)
                 .arg(Account)
                 .arg(WriteAccess)
                 .arg(Name));
        // Each list also gets a user-data row with its own index, 0 for Home and 1 for the next
        // list.
        Exec(QStringLiteral("insert into ToDoListUserDataView (SelectedToDo, ListIndex, idToDoList) values (0, %1, %2)")
                 .arg(NextIndex++)
                 .arg(Id));
        return Id;
    }
    // List 0 stands for Home, an empty due date leaves the task undated, and a completion of 0 is
    // not set at all. The id is read while the list that made the to-do is still alive.
    qint64 NewToDo(const QString& Title, TDateTime Due = TDateTime(), int Priority = 0, int Completion = 0,
                   qint32 List = 0) {
        TToDoList L(*DB);
        TToDo* T = L.AddNew();
        T->SetidList(List ? List : Home);
        T->SetTitle(Title);
        T->SetPriority(Priority);
        if (!Due.IsEmpty()) T->SetDueDate(Due);
        if (Completion) T->SetCompletion(Completion);
        L.Store(false);
        return T->idItem();
    }
    static QStringList Titles(const QJsonObject& R) {
        QStringList L;
        for (const QJsonValue& V : R.value("tasks").toArray()) L << V.toObject().value("title").toString();
        return L;
    }
    // Counts the to-dos of all lists, so tests can show that a refused call wrote nothing or that
    // a completion added exactly one row.
    qint64 ToDoRows() { return Int(QStringLiteral("select count(*) from TODOS")); }
    // As if the AI user had created the to-do.
    qint64 OwnedByAI(qint64 Id) {
        // Works on a stored row only, so call it after the store. It hands the id back so that it
        // can be wrapped around NewToDo.
        Exec(QStringLiteral("update TODOS set IDCREATOR = %1 where IDTODO = %2").arg(FIdAI).arg(Id));
        return Id;
    }

    qint32 Home = 0;
    int NextIndex = 0;
};

} // namespace

// With the clock at 15 June only the task of 1 June is overdue. The two tasks of 20 June differ by
// priority alone, 2 before -1, and "Done" is missing from the first search because the status is
// open unless given.
TEST_F(AITaskToolsTest, searchFiltersAndOrders) {
    NewToDo("Low soon", TDateTime::EncodeDate(2030, 6, 20), -1);
    NewToDo("High soon", TDateTime::EncodeDate(2030, 6, 20), 2);
    NewToDo("Late evening", TDateTime::Encode(2030, 6, 30, 18, 0));
    NewToDo("Midnight", TDateTime::Encode(2030, 7, 1, 0, 0));
    NewToDo("Overdue", TDateTime::EncodeDate(2030, 6, 1));
    NewToDo("Someday");
    NewToDo("Done", TDateTime::EncodeDate(2030, 6, 2), 0, 100);

    const QJsonObject All = Result("search_tasks");
    EXPECT_EQ(Titles(All), (QStringList{"Overdue", "High soon", "Low soon", "Late evening", "Midnight", "Someday"}));
    const QJsonObject First = All.value("tasks").toArray().at(0).toObject();
    EXPECT_TRUE(First.value("overdue").toBool());
    EXPECT_EQ(First.value("list_name").toString(), "Home");
    EXPECT_EQ(First.value("priority").toString(), "normal");
    EXPECT_FALSE(All.value("tasks").toArray().at(1).toObject().value("overdue").toBool());

    // A bound without a time covers its whole day at both ends: 30 June at 18:00 is found with
    // both bounds on that day, while 1 July at 00:00 is not.
    EXPECT_EQ(Titles(Result("search_tasks", {{"due_before", "2030-06-30"}, {"due_after", "2030-06-30"}})),
              QStringList{"Late evening"});
    // The lower bound includes its first moment, midnight itself. "Someday" has no date and so
    // does not meet a date filter.
    EXPECT_EQ(Titles(Result("search_tasks", {{"due_after", "2030-07-01"}})), QStringList{"Midnight"});
    EXPECT_EQ(Titles(Result("search_tasks", {{"status", "completed"}})), QStringList{"Done"});
    // Two titles contain the word. The limit applies after sorting, so the one with the higher
    // priority is left.
    EXPECT_EQ(Titles(Result("search_tasks", {{"query", "SOON"}, {"limit", 1}})), QStringList{"High soon"});
    // The message repeats the filters in use, including the open status that the call did not
    // give.
    const QJsonObject None = Result("search_tasks", {{"query", "zzz"}, {"due_before", "2030-01-01"}});
    EXPECT_EQ(None.value("message").toString(),
              "No records found: no tasks match status \"open\", query \"zzz\", due_before \"2030-01-01\".");
    EXPECT_EQ(ErrorOf(Call("search_tasks", {{"list_id", "12345"}})), "not_found No such task list.");
    EXPECT_EQ(ErrorOf(Call("search_tasks", {{"account_id", "77"}})), "not_found No such account.");
}

TEST_F(AITaskToolsTest, createChecksItsArgumentsBeforeWriting) {
    // Anyone may read this list, but its write access 1 lacks the AI user's bit 8.
    const qint32 Locked = InsertList("Locked", 1);
    // The two due cases differ in kind: the first is a whole day before the start, the second the
    // same day with 07:00 before 08:00.
    const struct {
        QJsonObject Params;
        const char* Error;
    } Cases[] = {
        {{}, "invalid_params Invalid parameters: title is required."},
        {{{"title", "  "}}, "invalid_params Invalid parameters: title must not be empty."},
        {{{"title", "x"}, {"due", "2030-06-01"}, {"start", "2030-06-02T08:00:00"}},
         "invalid_params Invalid parameters: due is earlier than start."},
        {{{"title", "x"}, {"due", "2030-06-02T07:00:00"}, {"start", "2030-06-02T08:00:00"}},
         "invalid_params Invalid parameters: due is earlier than start."},
        {{{"title", "x"}, {"due", "9999-12-31"}}, "invalid_params Invalid parameters: due must lie between 1900-01-01 and 9999-12-30."},
        {{{"title", "x"}, {"priority", "urgent"}}, "invalid_params Invalid parameters: priority must be one of: high, normal, low."},
        {{{"title", QString(501, u'x')}}, "invalid_params Invalid parameters: title is too long."},
        {{{"title", "x"}, {"list_id", "999"}}, "not_found No such task list."},
        {{{"title", "x"}, {"list_id", QString::number(Locked)}},
         "permission_denied This AI user is not allowed to write to this task list."},
    };
    for (const auto& C : Cases) EXPECT_EQ(ErrorOf(Call("create_task", C.Params)), C.Error);
    // The table starts empty, so a count of 0 shows that none of the refused calls left a row
    // behind.
    EXPECT_EQ(ToDoRows(), 0);
    // A due day without a time on the start's day is not earlier.
    EXPECT_TRUE(Call("create_task", {{"title", "Same day"}, {"due", "2030-06-02"}, {"start", "2030-06-02T08:00:00"}})
                    .ErrorCode.isEmpty());
    // 500 characters is the longest title accepted; the table above has 501 refused. Together with
    // the call before it this makes two rows.
    EXPECT_TRUE(Call("create_task", {{"title", QString(500, u'x')}}).ErrorCode.isEmpty());
    EXPECT_EQ(ToDoRows(), 2);
}

TEST_F(AITaskToolsTest, createWritesTheTaskAndDeclaresIt) {
    const QJsonObject R = Result("create_task", {{"title", "Call Ann"},
                                                 {"priority", "low"},
                                                 {"due", "2030-06-20"},
                                                 {"description", "line 1\nline 2"}});
    const QJsonObject Task = R.value("task").toObject();
    const qint64 Id = Task.value("id").toString().toLongLong();
    EXPECT_EQ(Task.value("title").toString(), "Call Ann");
    EXPECT_EQ(Task.value("priority").toString(), "low");
    EXPECT_EQ(Task.value("due").toString(), "2030-06-20T00:00:00");
    EXPECT_EQ(Task.value("list_name").toString(), "Home");
    EXPECT_FALSE(Task.value("overdue").toBool());
    // Checks the stored number behind the name: "low" is written as -1.
    EXPECT_EQ(Int(QStringLiteral("select PRIORITY from TODOS where IDTODO = %1").arg(Id)), -1);
    // Reads the task back through the test's own connection, so the stored row is checked and not
    // just the tool's answer. The line feed sent by the client is stored as carriage return and
    // line feed, and without a list_id the task lands in Home.
    TToDoList L(*DB);
    L.Load(QString::number(Id));
    ASSERT_EQ(L.Count(), 1);
    EXPECT_EQ(L.Get(0)->Text(), "line 1\r\nline 2");
    EXPECT_EQ(L.Get(0)->idList(), Home);
    // The returned ids are the task, its list and account 1; the created ids hold the task alone.
    EXPECT_EQ(JournalLines().last().toStdString(), QStringLiteral("create_task ok [%1,%2,1] [%1]").arg(Id).arg(Home).toStdString());

    // A reminder is declared with its to-do.
    const QJsonObject W = Result("create_task", {{"title", "Remind me"}, {"reminder_time", "2030-06-16T09:00:00"}});
    EXPECT_EQ(W.value("task").toObject().value("reminder_time").toString(), "2030-06-16T09:00:00");
    const qint64 Reminded = W.value("task").toObject().value("id").toString().toLongLong();
    // The answer is not searched for the reminder's id, so it is looked up by its task. The
    // created ids must then be the task followed by the reminder.
    const qint64 IdReminder = Int(QStringLiteral("select IDREMINDER from REMINDERS where IDTASK = %1").arg(Reminded));
    EXPECT_TRUE(JournalLines().last().endsWith(QStringLiteral("[%1,%2]").arg(Reminded).arg(IdReminder)))
        << JournalLines().last().toStdString();
}

TEST_F(AITaskToolsTest, completeMarksOnceAndDeclaresTheNextInstanceOnly) {
    // The Assistant completes only what it created: these are its own.
    const qint64 Plain = OwnedByAI(NewToDo("Plain"));
    // Stays with its other creator and is never completed; its id serves further down to show that
    // the journal does not pick up unrelated new tasks.
    const qint64 Other = NewToDo("Someone else's");
    const qint64 Done = OwnedByAI(NewToDo("Done", TDateTime(), 0, 100));
    qint64 Repeating = 0;
    {
        // NewToDo sets no repeat rule, so this one is built by hand. It is due on the first day of
        // a daily rule with five occurrences, so completing it leaves a next one to create.
        TToDoList L(*DB);
        TToDo* T = L.AddNew();
        T->SetidList(Home);
        T->SetTitle("Water the plants");
        T->SetDueDate(TDateTime::EncodeDate(2030, 6, 15));
        // A reference to the to-do's own rule: the settings below change the to-do itself and must
        // be made before the store.
        TToDoRepeatInfo& Rule = T->GetRepeatInfo();
        Rule.SetStartDate(TDateTime::EncodeDate(2030, 6, 15));
        Rule.SetRepeatType(rtDaily);
        Rule.SetOccurCount(5);
        L.Store(false);
        Repeating = OwnedByAI(T->idItem());
    }
    // The next instance copies the attachments of the completed one, under
    // the AI user's own grants.
    const qint32 Locked = InsertList("Locked", 1);
    // Owned by the AI user on purpose, so the refusal further down comes from the list's write
    // access and not from the rule about the creator.
    const qint64 InLocked = OwnedByAI(NewToDo("In a locked list", TDateTime(), 0, 0, Locked));

    const QJsonObject P = Result("complete_task", {{"id", QString::number(Plain)}});
    EXPECT_EQ(P.value("title").toString(), "Plain");
    EXPECT_TRUE(P.contains("completed_at"));
    EXPECT_FALSE(P.contains("already_completed"));
    EXPECT_EQ(Int(QStringLiteral("select COMPLETION from TODOS where IDTODO = %1").arg(Plain)), 100);
    // A plain completion returns the task's id and creates nothing, hence the empty second pair of
    // brackets.
    EXPECT_EQ(JournalLines().last(), QStringLiteral("complete_task ok [%1] []").arg(Plain));

    // A task already at 100 is no error: the call succeeds and says so with a flag.
    const QJsonObject D = Result("complete_task", {{"id", QString::number(Done)}});
    EXPECT_TRUE(D.value("already_completed").toBool());

    const qint64 Before = ToDoRows();
    Result("complete_task", {{"id", QString::number(Repeating)}});
    EXPECT_EQ(ToDoRows(), Before + 1);
    // The new instance has the same title, so the completed one is left out by its id.
    const qint64 Next = Int(QStringLiteral("select max(IDTODO) from TODOS where TITLE = 'Water the plants' and "
                                           "IDTODO <> %1")
                                .arg(Repeating));
    const QString Row = JournalLines().last();
    // The opening bracket is part of the expected ending, so the new instance must be the only
    // created id in the row.
    EXPECT_TRUE(Row.endsWith(QStringLiteral("[%1]").arg(Next))) << Row.toStdString();
    EXPECT_FALSE(Row.contains(QString::number(Other))) << Row.toStdString();

    EXPECT_EQ(ErrorOf(Call("complete_task", {{"id", QString::number(InLocked)}})),
              "permission_denied This AI user is not allowed to write to this task list.");
    EXPECT_EQ(ErrorOf(Call("complete_task", {{"id", "424242"}})), "not_found No such task.");
}

TEST_F(AITaskToolsTest, theAssistantPresetCompletesOnlyTasksItCreated) {
    // Stored through the test's connection, so the AI user is not its creator, unlike the task
    // made by the tool call that follows.
    const qint64 Users = NewToDo("The user's own");
    const qint64 Created = Result("create_task", {{"title", "Made by the assistant"}})
                               .value("task").toObject().value("id").toString().toLongLong();
    ASSERT_NE(Created, 0);
    // The tool itself must record the AI user as creator, since the preset's rule goes by this
    // column.
    EXPECT_EQ(Int(QStringLiteral("select IDCREATOR from TODOS where IDTODO = %1").arg(Created)), FIdAI);

    const QString Refused = QStringLiteral(
        "permission_denied The Assistant preset lets the AI assistant change only items it created itself, and this "
        "task was not created by the AI assistant.");
    // The user's to-do is public and writable by every user's rights, as any
    // to-do of a database of one's own is: only the preset's rule refuses.
    const qint64 Completion = Int(QStringLiteral("select COMPLETION from TODOS where IDTODO = %1").arg(Users));
    EXPECT_EQ(ErrorOf(Call("complete_task", {{"id", QString::number(Users)}})), Refused);
    EXPECT_EQ(Int(QStringLiteral("select COMPLETION from TODOS where IDTODO = %1").arg(Users)), Completion);
    // A refused call is journalled too, with its error code and with no ids returned or created.
    EXPECT_EQ(JournalLines().last(), QStringLiteral("complete_task permission_denied [] []"));

    // The same call on the AI user's own task goes through, so the refusal above depends on the
    // creator and not on the tool.
    EXPECT_EQ(Result("complete_task", {{"id", QString::number(Created)}}).value("title").toString(),
              "Made by the assistant");
    EXPECT_EQ(Int(QStringLiteral("select COMPLETION from TODOS where IDTODO = %1").arg(Created)), 100);

    // Rights of its own (not a preset) go by the record's access instead.
    Exec(QStringLiteral("update USERS set EDITCATEGORY = 1 where IDUSER = %1").arg(FIdAI));
    // Call keeps using an open connection, so a new one is needed for the changed user row to take
    // effect.
    ConnectAI();
    // The very to-do refused before is now completed, although its creator is still not the AI
    // user.
    EXPECT_TRUE(Call("complete_task", {{"id", QString::number(Users)}}).ErrorCode.isEmpty());
    EXPECT_EQ(Int(QStringLiteral("select COMPLETION from TODOS where IDTODO = %1").arg(Users)), 100);
}
