#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/web/WebAPIClient.h"
#include "sync/google/GTasks.h"
#include "testing/GoogleDriveServer.h"
#include "testing/LoopbackPeers.h"
#include "testing/ZoneScope.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

using namespace GoogleTasks;
using vexatest::GoogleDriveServer;
using vexatest::HttpRequest;
using Fault = GoogleDriveServer::Fault;

QString TasksErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVexaError& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

QJsonObject BodyOf(const HttpRequest& r) {
    return QJsonDocument::fromJson(r.Body).object();
}

class GoogleTasksTest : public ::testing::Test {
protected:
    GoogleTasksTest() {
        Client.SetEndpoints(Server.URL(), Server.URL());
        Client.OAuthKey = QStringLiteral("drive-client");
        Client.OAuthSecret = QStringLiteral("drive-secret");
        Client.SetOAuthRefreshToken(QStringLiteral("1//refresh-0"));
        Client.OnLog = [this](const void*, const QString& text) { Log += text + u'\n'; };
        Client.RateLimitFirstWaitMs = 1;
        Client.RateLimitMaxWaitMs = 4;
    }

    std::vector<HttpRequest> RequestsTo(const QByteArray& method, const QByteArray& prefix) const {
        std::vector<HttpRequest> result;
        for (const HttpRequest& r : Server.Requests())
            if (r.Method == method && r.Path().startsWith(prefix)) result.push_back(r);
        return result;
    }

    TGList* LoadedList(const QString& id) {
        Client.LoadLists();
        const int i = Client.IndexOfList(id);
        return i < 0 ? nullptr : Client.GetList(i);
    }

    GoogleDriveServer Server;
    TGTasks Client;
    QString Log;
};

TEST_F(GoogleTasksTest, listsAndTasksLoadEveryPageWithParentsFirstAndHiddenIncluded) {
    Server.SetPageSize(2);
    const QString work = Server.AddTaskList(QStringLiteral("Work"));
    Server.AddTaskList(QStringLiteral("Home"));
    Server.AddTaskList(QStringLiteral("Third"));
    // The server's order puts the grandchild and the child first.
    Server.AddTask(work, {{"id", "g"}, {"title", "grandchild"}, {"parent", "c"}});
    Server.AddTask(work, {{"id", "c"}, {"title", "child"}, {"parent", "p"}});
    Server.AddTask(work, {{"id", "p"}, {"title", "parent"}, {"hidden", true}, {"status", "completed"}});
    Server.AddTask(work, {{"id", "o"}, {"title", "orphan"}, {"parent", "missing"}});
    Server.AddTask(work, {{"id", "x"}, {"title", "cycle-a"}, {"parent", "y"}});
    Server.AddTask(work, {{"id", "y"}, {"title", "cycle-b"}, {"parent", "x"}});
    Server.AddTask(work, {{"id", "d"}, {"title", "gone"}, {"deleted", true}});

    Client.LoadLists();
    ASSERT_EQ(Client.ListCount(), 3);
    EXPECT_EQ(Client.GetList(1)->Title, QStringLiteral("Home"));
    EXPECT_EQ(RequestsTo("GET", "/tasks/v1/users/@me/lists").size(), 2u);
    TGList* list = Client.GetList(0);
    EXPECT_EQ(Client.IndexOfList(list), 0);
    EXPECT_EQ(Client.IndexOfList(QStringLiteral("none")), -1);
    list->LoadTasks();
    ASSERT_EQ(list->TaskCount(), 6); // the deleted task is not listed
    EXPECT_GE(RequestsTo("GET", "/tasks/v1/lists/").size(), 3u);
    for (const HttpRequest& r : RequestsTo("GET", "/tasks/v1/lists/"))
        EXPECT_TRUE(r.Query().startsWith("showHidden=true")) << r.Target.constData();
    // Every parent before its children (a cycle reads as top level).
    for (int i = 0; i < list->TaskCount(); ++i) {
        const TGTask* t = list->GetTask(i);
        if (t->Level() == 0) continue;
        const TGTask* parent = list->TaskWithID(t->ParentID());
        ASSERT_NE(parent, nullptr);
        EXPECT_LT(list->IndexOfTask(parent), i) << t->Title.toStdString();
        EXPECT_EQ(parent->Level() + 1, t->Level());
    }
    EXPECT_EQ(list->TaskWithID(QStringLiteral("c"))->Level(), 1);
    TGTask* p = list->TaskWithID(QStringLiteral("p"));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Hidden());
    EXPECT_TRUE(p->Completed);
    EXPECT_EQ(p->Level(), 0);
    EXPECT_EQ(list->TaskWithID(QStringLiteral("g"))->Level(), 2);
    EXPECT_EQ(list->TaskWithID(QStringLiteral("o"))->Level(), 0);  // unknown parent
    EXPECT_EQ(list->TaskWithID(QStringLiteral("x"))->Level(), 0);  // a cycle reads as top level
    EXPECT_EQ(list->TaskWithID(QStringLiteral("none")), nullptr);
    EXPECT_FALSE(p->Updated().IsEmpty());

    // The form with a time limit asks for deleted tasks changed since then.
    list->LoadTasks(TDateTime::Encode(2020, 1, 2, 3, 4, 5));
    const HttpRequest last = RequestsTo("GET", "/tasks/v1/lists/").back();
    EXPECT_TRUE(last.Query().contains("&showDeleted=true&updatedMin=2020-01-02T03%3A04%3A05.000Z"))
        << last.Target.constData();
    EXPECT_EQ(list->TaskCount(), 7);
    EXPECT_TRUE(list->TaskWithID(QStringLiteral("d"))->Deleted());
}

TEST_F(GoogleTasksTest, noRequestCarriesTheTokenInItsAddress) {
    const QString id = Server.AddTaskList(QStringLiteral("L"));
    TGList* list = LoadedList(id);
    ASSERT_NE(list, nullptr);
    TGTask* task = list->NewTask();
    task->Title = QStringLiteral("t");
    task->Store();
    list->LoadTasks();
    list->GetTask(0)->Delete();
    ASSERT_FALSE(Client.OAuthToken().isEmpty());
    const auto requests = Server.Requests();
    ASSERT_GE(requests.size(), 4u);
    for (const HttpRequest& r : requests) {
        EXPECT_FALSE(r.Target.contains("oauth_token")) << r.Target.constData();
        EXPECT_FALSE(r.Target.contains(Client.OAuthToken().toUtf8())) << r.Target.constData();
        if (r.Path() != "/o/oauth2/token")
            EXPECT_EQ(r.Header("Authorization"), "Bearer " + Client.OAuthToken().toUtf8());
        EXPECT_FALSE(r.Header("Authorization").startsWith("GoogleLogin"));
    }
    EXPECT_FALSE(Log.contains(Client.OAuthToken()));
}

TEST_F(GoogleTasksTest, theTokenIsRenewedOnceThenTheErrorReachesTheCaller) {
    Server.AddTaskList(QStringLiteral("L"));
    Client.SetOAuthToken(QStringLiteral("expired"));
    Client.LoadLists();
    EXPECT_EQ(Client.ListCount(), 1);
    EXPECT_EQ(Server.TokenGrants(), 1);

    Server.FailNext("GET", "/tasks/v1/users/@me/lists", Fault::Unauthorized, 2);
    EXPECT_EQ(TasksErrorOf([&] { Client.LoadLists(); }),
              QStringLiteral("HTTP/1.1 401 Unauthorized: Invalid Credentials"));
    EXPECT_EQ(Server.TokenGrants(), 2);

    Server.FailNext("GET", "/tasks/v1/users/@me/lists", Fault::HTML);
    EXPECT_EQ(TasksErrorOf([&] { Client.LoadLists(); }), QStringLiteral("Invalid server response"));
    Server.FailNext("GET", "/tasks/v1/users/@me/lists", Fault::MalformedJSON);
    EXPECT_EQ(TasksErrorOf([&] { Client.LoadLists(); }), QStringLiteral("Invalid server response"));

    Client.SetOAuthToken(QString());
    Client.SetOAuthRefreshToken(QStringLiteral("1//revoked"));
    EXPECT_EQ(TasksErrorOf([&] { Client.LoadLists(); }), QStringLiteral("Invalid token"));
    bool called = false;
    Client.OnTokenError = [&](const void* sender) { called = sender == &Client; };
    EXPECT_THROW(Client.Connect(), EVexaError);
    EXPECT_TRUE(called);
    EXPECT_FALSE(Log.contains(QLatin1String("drive-secret")));
    EXPECT_FALSE(Log.contains(QLatin1String("1//refresh-0")));
}

TEST_F(GoogleTasksTest, fieldsGoOutAndComeBackWithTheDueDayInUTC) {
    for (const char* zone : {"America/Los_Angeles", "Asia/Tokyo"}) {
        SCOPED_TRACE(zone);
        vexatest::TZoneScope tz(zone);
        const QString id = Server.AddTaskList(QStringLiteral("L"));
        TGList* list = LoadedList(id);
        ASSERT_NE(list, nullptr);
        TGTask* task = list->NewTask();
        task->Title = QStringLiteral("Täsk");
        task->Notes = QString(10000, u'n');
        task->Completed = true;
        task->DueDate = TDateTime::Encode(2024, 5, 10, 14, 30);
        task->Store();
        ASSERT_FALSE(task->ID().isEmpty());
        const QJsonObject sent = BodyOf(RequestsTo("POST", "/tasks/v1/lists/").back());
        EXPECT_EQ(sent.value("due").toString(), QStringLiteral("2024-05-10T00:00:00.000Z"));
        EXPECT_EQ(sent.value("notes").toString().size(), 8192);
        EXPECT_EQ(sent.value("status").toString(), QStringLiteral("completed"));
        EXPECT_EQ(sent.value("title").toString(), QStringLiteral("Täsk"));
        EXPECT_FALSE(sent.contains("id"));
        // The answer is read back: the day at midnight, whatever the zone.
        EXPECT_EQ(double(task->DueDate), double(TDateTime::Encode(2024, 5, 10)));
        list->LoadTasks();
        ASSERT_EQ(list->TaskCount(), 1);
        EXPECT_EQ(double(list->GetTask(0)->DueDate), double(TDateTime::Encode(2024, 5, 10)));
        EXPECT_TRUE(list->GetTask(0)->Completed);
    }
    // Dues that are no date read as none.
    struct Case {
        const char* Due;
        double Expected;
    } cases[] = {
        {"2024-05-10T00:00:00.000Z", double(TDateTime::Encode(2024, 5, 10))},
        {"2024-05-10", double(TDateTime::Encode(2024, 5, 10))},
        {"", 0},
        {"tomorrow", 0},
        {"2024-13-40T00:00:00Z", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(double(GoogleDueToDate(QString::fromLatin1(c.Due))), c.Expected) << c.Due;
}

TEST_F(GoogleTasksTest, hiddenTasksKeepTheirFlagAndParentChangesMoveAfterTheUpdate) {
    const QString id = Server.AddTaskList(QStringLiteral("L"));
    Server.AddTask(id, {{"id", "a"}, {"title", "A"}});
    Server.AddTask(id, {{"id", "b"}, {"title", "B"}});
    Server.AddTask(id, {{"id", "h"}, {"title", "H"}, {"hidden", true}});
    TGList* list = LoadedList(id);
    list->LoadTasks();
    TGTask* hidden = list->TaskWithID(QStringLiteral("h"));
    hidden->Notes = QStringLiteral("more");
    hidden->Store();
    EXPECT_EQ(BodyOf(RequestsTo("PUT", "/tasks/v1/lists/").back()).value("hidden").toString(), QStringLiteral("true"));
    EXPECT_TRUE(Server.FindTask(id, QStringLiteral("h")).value("hidden").toBool());

    // A new task carries its parent in the creation; no move follows.
    TGTask* fresh = list->NewTask();
    fresh->Title = QStringLiteral("child");
    fresh->SetParentID(QStringLiteral("a"));
    EXPECT_FALSE(fresh->Moved());
    fresh->Store();
    EXPECT_EQ(RequestsTo("POST", "/tasks/v1/lists/").back().Query(), "parent=a");
    EXPECT_EQ(Server.FindTask(id, fresh->ID()).value("parent").toString(), QStringLiteral("a"));
    EXPECT_TRUE(RequestsTo("POST", "/tasks/v1/lists/" + id.toUtf8() + "/tasks/" + fresh->ID().toUtf8() + "/move").empty());

    // On a stored task the update goes first, then the move.
    fresh->SetParentID(QStringLiteral("b"));
    EXPECT_TRUE(fresh->Moved());
    const size_t before = Server.Requests().size();
    fresh->Store();
    const auto requests = Server.Requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].Method, "PUT");
    EXPECT_TRUE(requests[before + 1].Path().endsWith("/move"));
    EXPECT_EQ(requests[before + 1].Query(), "parent=b");
    EXPECT_FALSE(fresh->Moved());
    EXPECT_EQ(fresh->ParentID(), QStringLiteral("b"));
    EXPECT_EQ(Server.FindTask(id, fresh->ID()).value("parent").toString(), QStringLiteral("b"));

    // An empty parent moves to the top level.
    fresh->SetParentID(QString());
    fresh->Store();
    EXPECT_TRUE(Server.Requests().back().Query().isEmpty());
    EXPECT_FALSE(Server.FindTask(id, fresh->ID()).contains("parent"));
    EXPECT_TRUE(fresh->ParentID().isEmpty());
}

TEST_F(GoogleTasksTest, identifiersArePercentEncodedInAddresses) {
    const QString id = Server.AddTaskList(QStringLiteral("L"), QStringLiteral("a/b+c?d"));
    Server.AddTask(id, {{"id", "p&q=1"}, {"title", "P"}});
    TGList* list = LoadedList(id);
    ASSERT_NE(list, nullptr);
    list->LoadTasks();
    ASSERT_EQ(list->TaskCount(), 1);
    TGTask* child = list->NewTask();
    child->Title = QStringLiteral("C");
    child->SetParentID(QStringLiteral("p&q=1"));
    child->Store();
    EXPECT_EQ(Server.FindTask(id, child->ID()).value("parent").toString(), QStringLiteral("p&q=1"));
    const HttpRequest post = RequestsTo("POST", "/tasks/v1/lists/").back();
    EXPECT_EQ(post.Path(), "/tasks/v1/lists/a%2Fb%2Bc%3Fd/tasks");
    EXPECT_EQ(post.Query(), "parent=p%26q%3D1");
    list->Title = QStringLiteral("Renamed");
    list->Store();
    EXPECT_EQ(Server.FindTaskList(id).Title, QStringLiteral("Renamed"));
}

TEST_F(GoogleTasksTest, deletionUsesOnlyLinksOnTheAPIHost) {
    const QString id = Server.AddTaskList(QStringLiteral("L"));
    vexatest::HttpServer foreign([](const HttpRequest&) { return vexatest::HttpResponse::Text("{}", "application/json"); });
    Server.AddTask(id, {{"id", "own"}, {"title", "own"}});
    Server.AddTask(id, {{"id", "far"}, {"title", "far"}});
    TGList* list = LoadedList(id);
    list->LoadTasks();
    TGTask* far = list->TaskWithID(QStringLiteral("far"));
    // A link to another host: the request is built on the API host instead.
    QJsonObject o = QJsonDocument::fromJson(far->JSON().toUtf8()).object();
    o.insert("selfLink", foreign.URL(QStringLiteral("/steal")));
    o.insert("updated", "2026-01-01T00:00:00.000Z");
    far->SetJSON(QString::fromUtf8(QJsonDocument(o).toJson()));
    EXPECT_EQ(far->HRef(), foreign.URL(QStringLiteral("/steal")));
    list->DeleteTask(far);
    EXPECT_TRUE(foreign.Requests().empty());
    EXPECT_EQ(RequestsTo("DELETE", "/tasks/v1/lists/").back().Path(), "/tasks/v1/lists/" + id.toUtf8() + "/tasks/far");
    EXPECT_TRUE(Server.FindTask(id, QStringLiteral("far")).value("deleted").toBool());
    EXPECT_EQ(list->TaskCount(), 1);

    // The task's own link on the API host is used as it is.
    list->GetTask(0)->Delete();
    EXPECT_TRUE(Server.FindTask(id, QStringLiteral("own")).value("deleted").toBool());
    EXPECT_EQ(list->TaskCount(), 0);

    // A task never stored sends nothing.
    const size_t before = Server.Requests().size();
    list->NewTask()->Title = QStringLiteral("local");
    list->DeleteTask(0);
    EXPECT_EQ(Server.Requests().size(), before);
    EXPECT_EQ(list->TaskCount(), 0);
    // A task of another list is not deleted through this one.
    TGList other(&Client);
    TGTask* stray = other.NewTask();
    list->DeleteTask(stray);
    EXPECT_EQ(other.TaskCount(), 1);
}

TEST_F(GoogleTasksTest, listsAreCreatedUpdatedAndDeletedAndA403IsSkipped) {
    Server.AddTaskList(QStringLiteral("First"));
    Server.AddTaskList(QStringLiteral("Kept"), QString(), false);
    Client.LoadLists();
    TGList* created = Client.NewList();
    created->Title = QStringLiteral("New");
    EXPECT_EQ(Client.ListCount(), 3);
    created->Store();
    ASSERT_FALSE(created->ID().isEmpty());
    EXPECT_EQ(Server.FindTaskList(created->ID()).Title, QStringLiteral("New"));
    EXPECT_FALSE(created->Updated().IsEmpty());
    EXPECT_EQ(BodyOf(RequestsTo("POST", "/tasks/v1/users/@me/lists").back()).value("title").toString(),
              QStringLiteral("New"));

    // A refused deletion (after its renewal) is skipped and the list dropped.
    Client.DeleteList(1);
    EXPECT_EQ(Client.ListCount(), 2);
    EXPECT_EQ(Server.TaskLists().size(), 3u);
    Client.DeleteList(Client.IndexOfList(created->ID()));
    EXPECT_EQ(Server.TaskLists().size(), 2u);
    EXPECT_EQ(Client.ListCount(), 1);

    Server.FailNext("DELETE", "/tasks/v1/users/@me/lists/", Fault::ServerError);
    EXPECT_THROW(Client.DeleteList(0), EHTTPStatusError);
    EXPECT_EQ(Client.ListCount(), 1);
}

} // namespace
