// The to-do list and to-do passes against the loopback Tasks API and an
// embedded program database.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/Hashes.h"
#include "sync/google/GTasks.h"
#include "sync/google/GoogleTaskSync.h"
#include "testing/GoogleDriveServer.h"
#include "testing/ZoneScope.h"

#include <QDateTime>
#include <QJsonObject>
#include <QThread>

namespace googletasksynctest {

using namespace GoogleSync;
using vexatest::GoogleDriveServer;

struct TLocalToDo {
    QString Title;
    QString ParentTitle;
    QString ListName;
    int Completion = 0;
    TDateTime Due;
};

class GoogleTaskSyncTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        Settings::Sync::ConflictReplace.Reset();
    }
    void TearDown() override {
        Settings::Sync::ConflictReplace.Reset();
        SchemaTest::TearDown();
    }

    struct TResult {
        bool Completed = false;
        QString Error;
        std::vector<GoogleSync::TSyncItems> Conflicts;
        bool Applied = false;
    };
    TResult Sync(TSyncDirection Direction, bool DeleteItems, const Reconcile::TAskConflicts& Ask = {}) {
        TGTasks client;
        client.SetEndpoints(Server.URL(), Server.URL());
        client.OAuthKey = QStringLiteral("drive-client");
        client.OAuthSecret = QStringLiteral("drive-secret");
        client.SetOAuthRefreshToken(QStringLiteral("1//refresh-0"));
        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        profile.SetidThreadParam(7);
        profile.SetDirection(Direction);
        profile.SetDeleteItems(DeleteItems);
        TToDoList todos(*DB);
        TSyncInfoList listPairs(*DB, stGoogle), todoPairs(*DB, stGoogle);
        TGoogleRun run(profile);
        TResult result;
        try {
            result.Completed = SyncGoogleTasks(run, *DB, 1, client, todos, listPairs, todoPairs);
            if (result.Completed)
                result.Applied = ApplyGoogleTaskConflicts(
                    run, Ask ? Ask : [](std::vector<::TSyncItems>&) { return false; });
        } catch (const std::exception& e) {
            result.Error = QString::fromUtf8(e.what());
        }
        result.Conflicts = run.Conflicts();
        return result;
    }

    qint32 AddList(const QString& Name) {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        TTreeInfo* l = lists.AddNew();
        l->SetName(Name);
        l->Store(false);
        return qint32(l->idItem());
    }
    qint64 AddToDo(qint32 idList, const QString& Title, qint64 idParent = 0, TDateTime Due = 0, int Completion = 0) {
        TToDoList list(*DB);
        list.SetDefaultidAccount(1);
        TToDo* t = list.AddNew();
        t->SetidList(idList);
        t->SetTitle(Title);
        t->SetidParent(idParent);
        if (!Due.IsEmpty()) t->SetDueDate(Due);
        if (Completion) t->SetCompletion(Completion);
        list.Store(false);
        return t->idItem();
    }
    // Changes one to-do through its list, a moment after the last run so
    // that its stamp is later than the pairs'.
    void EditToDo(const QString& Title, const std::function<void(TToDo&)>& Edit) {
        QThread::msleep(20);
        TToDoList list(*DB);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list[i]->Subject() == Title) {
                Edit(*list[i]);
                list.Store(false);
                return;
            }
        ADD_FAILURE() << "no to-do " << Title.toStdString();
    }
    std::map<QString, TLocalToDo> LocalToDos() {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        TToDoList list(*DB);
        list.LoadAccount(1);
        std::map<QString, TLocalToDo> result;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TToDo* t = list[i];
            TLocalToDo& r = result[t->Subject()];
            r.Title = t->Subject();
            if (TVexaItem* p = list.FindItem(t->idParent())) r.ParentTitle = p->Subject();
            if (TVexaItem* l = lists.FindItem(t->idList())) r.ListName = l->Subject();
            r.Completion = t->Completion();
            r.Due = t->GetDueDate();
        }
        return result;
    }
    // The live tasks of a Google list by title.
    std::map<QString, QJsonObject> GoogleTasksOf(const QString& ListID) {
        std::map<QString, QJsonObject> result;
        for (const QJsonObject& t : Server.FindTaskList(ListID).Tasks)
            if (!t.value("deleted").toBool()) result[t.value("title").toString()] = t;
        return result;
    }
    // The requests to the Tasks API since From that change something.
    int TaskWrites(size_t From) const {
        const auto requests = Server.Requests();
        int writes = 0;
        for (size_t i = From; i < requests.size(); ++i)
            if (requests[i].Method != "GET" && requests[i].Path().startsWith("/tasks/")) {
                ++writes;
                ADD_FAILURE() << requests[i].Method.constData() << ' ' << requests[i].Target.constData();
            }
        return writes;
    }
    QString Later(int Seconds) {
        return QDateTime::currentDateTimeUtc().addSecs(Seconds).toString(Qt::ISODateWithMs);
    }

    GoogleDriveServer Server;
};

TEST_F(GoogleTaskSyncTest, parentAndChildAreCreatedInOneRunAndTheNextRunChangesNothing) {
    Server.AddTaskList(QStringLiteral("Default"));
    const QString work = Server.AddTaskList(QStringLiteral("Work"));
    const qint32 list = AddList(QStringLiteral("Work"));
    const qint64 parent = AddToDo(list, QStringLiteral("Parent"), 0, TDateTime::Encode(2024, 5, 10, 14, 30));
    AddToDo(list, QStringLiteral("Child"), parent);

    const TResult first = Sync(sd2Way, false);
    ASSERT_TRUE(first.Completed) << first.Error.toStdString();
    auto tasks = GoogleTasksOf(work);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks["Child"].value("parent").toString(), tasks["Parent"].value("id").toString());
    EXPECT_EQ(tasks["Parent"].value("due").toString(), QStringLiteral("2024-05-10T00:00:00.000Z"));
    // The child was created under its parent, not moved there afterwards.
    for (const auto& r : Server.Requests()) EXPECT_FALSE(r.Path().endsWith("/move")) << r.Target.constData();
    // Matched by name: no list was created on either side.
    EXPECT_EQ(Server.TaskLists().size(), 2u);

    const size_t before = Server.Requests().size();
    const TResult second = Sync(sd2Way, false);
    ASSERT_TRUE(second.Completed) << second.Error.toStdString();
    EXPECT_EQ(TaskWrites(before), 0);
    EXPECT_EQ(GoogleTasksOf(work).size(), 2u);
    EXPECT_EQ(LocalToDos().size(), 2u);
}

TEST_F(GoogleTaskSyncTest, tasksComeInWithHierarchyHiddenOnesAndStableDueDaysInEveryZone) {
    for (const char* zone : {"America/Los_Angeles", "Asia/Tokyo"}) {
        SCOPED_TRACE(zone);
        vexatest::TZoneScope tz(zone);
        const QString z = QString::fromLatin1(zone);
        const QString id = Server.AddTaskList(QStringLiteral("Home ") + z);
        Server.AddTask(id, {{"id", "k" + z}, {"title", "Kid " + z}, {"parent", "p" + z}});
        Server.AddTask(id, {{"id", "p" + z}, {"title", "Parent " + z}, {"due", "2024-05-10T00:00:00.000Z"}});
        Server.AddTask(id, {{"id", "d" + z}, {"title", "Done " + z}, {"status", "completed"}, {"hidden", true}});
        Server.AddTask(id, {{"id", "b" + z}, {"title", ""}});
        Server.AddTask(id, {{"id", "u" + z}, {"title", "Under blank " + z}, {"parent", "b" + z}});
        const TResult r = Sync(sdToVexa, false);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        auto local = LocalToDos();
        ASSERT_EQ(local.count("Kid " + z), 1u);
        ASSERT_EQ(local.count("Under blank " + z), 1u);
        EXPECT_EQ(local.count(QString()), 0u); // the blank task takes no part
        EXPECT_EQ(local["Kid " + z].ParentTitle, "Parent " + z);
        EXPECT_EQ(local["Done " + z].Completion, 100); // hidden tasks come in too
        EXPECT_EQ(double(local["Parent " + z].Due), double(TDateTime::Encode(2024, 5, 10)));
        EXPECT_TRUE(local["Under blank " + z].ParentTitle.isEmpty());
        EXPECT_EQ(local["Kid " + z].ListName, "Home " + z);
        // A second run in the same zone sees no change on either side.
        const size_t before = Server.Requests().size();
        const size_t count = local.size();
        ASSERT_TRUE(Sync(sd2Way, false).Completed);
        EXPECT_EQ(TaskWrites(before), 0);
        EXPECT_EQ(LocalToDos().size(), count);
    }
}

TEST_F(GoogleTaskSyncTest, aNewParentMovesTheTaskAndCompletionFollowsGoogle) {
    const QString id = Server.AddTaskList(QStringLiteral("Work"));
    const qint32 list = AddList(QStringLiteral("Work"));
    const qint64 a = AddToDo(list, QStringLiteral("A"));
    AddToDo(list, QStringLiteral("B"), a);
    AddToDo(list, QStringLiteral("Half"), 0, 0, 50);
    ASSERT_TRUE(Sync(sd2Way, false).Completed);
    ASSERT_FALSE(GoogleTasksOf(id)["B"].value("parent").toString().isEmpty());

    EditToDo(QStringLiteral("B"), [](TToDo& t) { t.SetidParent(0); });
    const TResult moved = Sync(sd2Way, false);
    ASSERT_TRUE(moved.Completed) << moved.Error.toStdString();
    EXPECT_FALSE(GoogleTasksOf(id)["B"].contains("parent"));
    bool sawMove = false;
    for (const auto& r : Server.Requests()) sawMove |= r.Path().endsWith("/move");
    EXPECT_TRUE(sawMove);

    // Google's not-completed copy takes a to-do at 50 % back to 0 %.
    QJsonObject half = GoogleTasksOf(id)["Half"];
    half.insert("notes", "from Google");
    half.insert("updated", Later(60));
    Server.SetTask(id, half);
    const TResult back = Sync(sd2Way, false);
    ASSERT_TRUE(back.Completed) << back.Error.toStdString();
    EXPECT_EQ(LocalToDos()["Half"].Completion, 0);
}

TEST_F(GoogleTaskSyncTest, conflictsAreRecordedAndEitherChoiceIsApplied) {
    const QString id = Server.AddTaskList(QStringLiteral("Work"));
    const qint32 list = AddList(QStringLiteral("Work"));
    AddToDo(list, QStringLiteral("Both"));
    ASSERT_TRUE(Sync(sd2Way, false).Completed);
    const auto changeBoth = [&](const QString& googleTitle, const QString& localTitle) {
        QJsonObject t = GoogleTasksOf(id).begin()->second;
        t.insert("title", googleTitle);
        t.insert("updated", Later(120));
        Server.SetTask(id, t);
        EditToDo(LocalToDos().begin()->first, [&](TToDo& todo) { todo.SetTitle(localTitle); });
    };

    changeBoth(QStringLiteral("Google wins"), QStringLiteral("Local side"));
    const TResult r1 = Sync(sd2Way, false, [](std::vector<::TSyncItems>& records) {
        EXPECT_EQ(records.size(), 1u);
        for (auto& r : records) r.Direction = 1;
        return true;
    });
    ASSERT_TRUE(r1.Completed) << r1.Error.toStdString();
    ASSERT_EQ(r1.Conflicts.size(), 1u);
    EXPECT_EQ(r1.Conflicts[0].Title2, QStringLiteral("Google wins"));
    EXPECT_NE(r1.Conflicts[0].Task, nullptr);
    EXPECT_TRUE(r1.Applied);
    EXPECT_EQ(LocalToDos().count(QStringLiteral("Google wins")), 1u);

    changeBoth(QStringLiteral("Google loses"), QStringLiteral("Local wins"));
    const TResult r2 = Sync(sd2Way, false, [](std::vector<::TSyncItems>& records) {
        for (auto& r : records) r.Direction = 0;
        return true;
    });
    ASSERT_TRUE(r2.Completed) << r2.Error.toStdString();
    EXPECT_TRUE(r2.Applied);
    bool found = false;
    for (const QJsonObject& t : Server.FindTaskList(id).Tasks)
        found |= t.value("title").toString() == u"Local wins";
    EXPECT_TRUE(found);
}

TEST_F(GoogleTaskSyncTest, theFirstGoogleListIsNeverDeleted) {
    const QString first = Server.AddTaskList(QStringLiteral("My Tasks"));
    const QString other = Server.AddTaskList(QStringLiteral("Other"));
    AddList(QStringLiteral("My Tasks"));
    AddList(QStringLiteral("Other"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);

    // Both local lists deleted, deletions on: only the second goes on Google.
    {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        while (lists.Count() > 0) lists.DeleteItem(lists.Get(0), true, false);
    }
    const TResult r = Sync(sd2Way, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_EQ(Server.FindTaskList(first).ID, first);
    EXPECT_TRUE(Server.FindTaskList(other).ID.isEmpty());
    // The first list's pair is left out of the run, not deleted, so the
    // list is not brought back either.
    const TResult again = Sync(sd2Way, true);
    ASSERT_TRUE(again.Completed) << again.Error.toStdString();
    TToDoListInfoList lists(*DB);
    lists.LoadAccount(1);
    EXPECT_EQ(lists.Count(), 0);
    EXPECT_EQ(Server.TaskLists().size(), 1u);
}

// The lists of both sides after a run in which Google renamed one paired
// list, both sides renamed another, and each side made a new one.
class GoogleTaskListTest : public GoogleTaskSyncTest {
public:
    void Check(TSyncDirection Direction, const QStringList& Local, const QStringList& Google) {
        Server.AddTaskList(QStringLiteral("Default"));
        Server.AddTaskList(QStringLiteral("Shared"));
        Server.AddTaskList(QStringLiteral("Mine"));
        const qint32 shared = AddList(QStringLiteral("Shared"));
        ASSERT_TRUE(Sync(sd2Way, false).Completed);
        ASSERT_EQ(LocalLists(), (QStringList{"Default", "Mine", "Shared"}));

        Server.SetTasksClock(Later(60));
        {
            TGTasks client;
            client.SetEndpoints(Server.URL(), Server.URL());
            client.OAuthKey = QStringLiteral("drive-client");
            client.OAuthSecret = QStringLiteral("drive-secret");
            client.SetOAuthRefreshToken(QStringLiteral("1//refresh-0"));
            client.LoadLists();
            for (int i = 0; i < client.ListCount(); ++i) {
                GoogleTasks::TGList* l = client.GetList(i);
                if (l->Title == u"Shared" || l->Title == u"Mine") {
                    l->Title += QStringLiteral(" G");
                    l->Store();
                }
            }
        }
        Server.SetTasksClock(QString());
        Server.AddTaskList(QStringLiteral("New G"));
        QThread::msleep(20);
        {
            TToDoListInfoList lists(*DB);
            lists.LoadAccount(1);
            auto* l = static_cast<TTreeInfo*>(lists.FindItem(shared));
            ASSERT_NE(l, nullptr);
            l->SetName(QStringLiteral("Shared L"));
            l->Store(false);
        }
        AddList(QStringLiteral("New L"));

        const TResult r = Sync(Direction, false);
        ASSERT_TRUE(r.Completed) << r.Error.toStdString();
        EXPECT_TRUE(r.Conflicts.empty());
        EXPECT_EQ(LocalLists().join(u','), Local.join(u','));
        EXPECT_EQ(GoogleLists().join(u','), Google.join(u','));
    }

    QStringList LocalLists() {
        TToDoListInfoList lists(*DB);
        lists.LoadAccount(1);
        QStringList names;
        for (qsizetype i = 0; i < lists.Count(); ++i) names << lists.Get(i)->GetName();
        names.sort();
        return names;
    }
    QStringList GoogleLists() {
        QStringList names;
        for (const auto& l : Server.TaskLists()) names << l.Title;
        names.sort();
        return names;
    }
};

// Two-way the local name wins when both changed; no conflict is recorded.
TEST_F(GoogleTaskListTest, twoWay) {
    Check(sd2Way, {"Default", "Mine G", "New G", "New L", "Shared L"}, {"Default", "Mine G", "New G", "New L", "Shared L"});
}
TEST_F(GoogleTaskListTest, fromTheProgramTheLocalNamesGoToGoogle) {
    Check(sdFromVexa, {"Default", "Mine", "New L", "Shared L"}, {"Default", "Mine", "New G", "New L", "Shared L"});
}
TEST_F(GoogleTaskListTest, toTheProgramTheGoogleTitlesComeIn) {
    Check(sdToVexa, {"Default", "Mine G", "New G", "New L", "Shared G"}, {"Default", "Mine G", "New G", "Shared G"});
}

TEST_F(GoogleTaskSyncTest, matchingNeedsTheSameDueDateTitleListAndParent) {
    const QString id = Server.AddTaskList(QStringLiteral("Work"));
    Server.AddTask(id, {{"id", "t1"}, {"title", "Same"}, {"due", "2024-05-10T00:00:00.000Z"}});
    const qint32 list = AddList(QStringLiteral("Work"));
    // A due time of day makes another due date: sent as a second task.
    AddToDo(list, QStringLiteral("Same"), 0, TDateTime::Encode(2024, 5, 10, 14, 30));
    ASSERT_TRUE(Sync(sd2Way, false).Completed);
    int same = 0;
    for (const QJsonObject& t : Server.FindTaskList(id).Tasks) same += t.value("title").toString() == u"Same";
    EXPECT_EQ(same, 2);
    // And the Google task came in as a to-do of its own.
    TToDoList todos(*DB);
    todos.LoadAccount(1);
    EXPECT_EQ(todos.Count(), 2);
}

TEST_F(GoogleTaskSyncTest, aToDoMovedToAnotherListIsRecreatedThereAndStaysPaired) {
    const QString a = Server.AddTaskList(QStringLiteral("A"));
    const QString b = Server.AddTaskList(QStringLiteral("B"));
    const qint32 listA = AddList(QStringLiteral("A"));
    const qint32 listB = AddList(QStringLiteral("B"));
    AddToDo(listA, QStringLiteral("Mover"));
    ASSERT_TRUE(Sync(sd2Way, false).Completed);
    ASSERT_EQ(GoogleTasksOf(a).count(QStringLiteral("Mover")), 1u);

    EditToDo(QStringLiteral("Mover"), [&](TToDo& t) { t.SetidList(listB); });
    const TResult moved = Sync(sd2Way, false);
    ASSERT_TRUE(moved.Completed) << moved.Error.toStdString();
    EXPECT_EQ(GoogleTasksOf(a).count(QStringLiteral("Mover")), 0u);
    EXPECT_EQ(GoogleTasksOf(b).count(QStringLiteral("Mover")), 1u);

    const size_t before = Server.Requests().size();
    const TResult again = Sync(sd2Way, false);
    ASSERT_TRUE(again.Completed) << again.Error.toStdString();
    EXPECT_EQ(TaskWrites(before), 0);
    EXPECT_EQ(GoogleTasksOf(b).size(), 1u);
    EXPECT_EQ(LocalToDos()["Mover"].ListName, QStringLiteral("B"));
}

TEST_F(GoogleTaskSyncTest, theMatchingRuleAndTheListSyncError) {
    TGTasks client;
    GoogleTasks::TGList list(&client);
    list.SetJSON(QStringLiteral(R"({"id": "L1", "title": "L"})"));
    GoogleTasks::TGTask* parent = list.NewTask();
    parent->SetJSON(QStringLiteral(R"({"id": "P", "title": "Parent"})"));
    GoogleTasks::TGTask* task = list.NewTask();
    task->SetJSON(QStringLiteral(R"({"id": "T", "title": "Title", "parent": "P", "due": "2024-05-10T00:00:00.000Z"})"));
    TToDoList todos(*DB);
    TToDo* todo = todos.AddNew();
    TSyncInfoList listPairs(*DB, stGoogle), todoPairs(*DB, stGoogle);
    try {
        GoogleTaskToToDo(*task, *todo, listPairs, todoPairs);
        ADD_FAILURE() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List sync error."));
    }
    listPairs.Add(TextHash64(QStringLiteral("L1")), 55, 0, QString(), QString());
    todoPairs.Add(TextHash64(QStringLiteral("P")), 66, 0, QString(), QString());
    struct Case {
        const char* What;
        QString Title;
        TDateTime Due;
        qint32 List;
        qint64 Parent;
        bool Matches;
    } cases[] = {
        {"all equal", "Title", TDateTime::Encode(2024, 5, 10), 55, 66, true},
        {"another title", "Other", TDateTime::Encode(2024, 5, 10), 55, 66, false},
        {"a due time of day", "Title", TDateTime::Encode(2024, 5, 10, 14, 30), 55, 66, false},
        {"an unpaired list", "Title", TDateTime::Encode(2024, 5, 10), 56, 66, false},
        {"no parent", "Title", TDateTime::Encode(2024, 5, 10), 55, 0, false},
    };
    for (const Case& c : cases) {
        todo->SetTitle(c.Title);
        todo->SetDueDate(c.Due);
        todo->SetidList(c.List);
        todo->SetidParent(c.Parent);
        EXPECT_EQ(TaskMatchesToDo(*task, *todo, listPairs, todoPairs), c.Matches) << c.What;
    }
    // Copied in: the paired list and parent, the due day, 50 % not done is 0.
    todo->SetCompletion(50);
    GoogleTaskToToDo(*task, *todo, listPairs, todoPairs);
    EXPECT_EQ(todo->idList(), 55);
    EXPECT_EQ(todo->idParent(), 66);
    EXPECT_EQ(double(todo->GetDueDate()), double(TDateTime::Encode(2024, 5, 10)));
    EXPECT_EQ(todo->Completion(), 0);
}

} // namespace googletasksynctest

namespace googletasksynctest {

TEST_F(GoogleTaskSyncTest, aFailureDuringTheToDoPassLeavesTheDatabaseAsItWas) {
    const QString listID = Server.AddTaskList(QStringLiteral("My Tasks"));
    const qint32 list = AddList(QStringLiteral("My Tasks"));
    AddToDo(list, QStringLiteral("Keep"));
    AddToDo(list, QStringLiteral("Gone"));
    ASSERT_TRUE(Sync(sd2Way, true).Completed);
    auto pairRows = [this] {
        TSyncInfoList pairs(*DB, stGoogle);
        pairs.Load(7, -5);
        return pairs.Count();
    };
    ASSERT_EQ(pairRows(), 2);
    // Deleted on Google: pruning would trash the local one. A new local
    // to-do that Google refuses then ends the pass with an error.
    QJsonObject gone = GoogleTasksOf(listID).at(QStringLiteral("Gone"));
    gone.insert(QStringLiteral("deleted"), true);
    Server.SetTask(listID, gone);
    AddToDo(list, QStringLiteral("New"));
    Server.FailNext("POST", "/tasks/", GoogleDriveServer::Fault::Forbidden, 20);
    const TResult r = Sync(sd2Way, true);
    EXPECT_FALSE(r.Completed);
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_FALSE(DB->InTransaction(1));
    const auto local = LocalToDos();
    EXPECT_TRUE(local.count(QStringLiteral("Gone"))) << "the trashing rolled back";
    EXPECT_TRUE(local.count(QStringLiteral("New")));
    EXPECT_EQ(pairRows(), 2);
}

} // namespace googletasksynctest
