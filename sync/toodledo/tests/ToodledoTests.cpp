// The Toodledo client and its items: the texts on the wire, the JSON bodies,
// reading replies, the parent order, and the client against a loopback
// Toodledo service (sign-in, paging, the retry scheme, deletes, stores).
#include "core/items/SyncInfo.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/XMLDocument.h"
#include "core/web/WebAPIClient.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/toodledo/Toodledo.h"
#include "sync/toodledo/ToodledoItems.h"
#include "sync/toodledo/ToodledoSync.h"
#include "testing/TestSupport.h"
#include "testing/ToodledoServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using vexatest::ToodledoServer;

// Each pair gives a raw value and its form-encoded text. A space becomes a plus sign, so a real
// plus must go out as %2B or it would be read back as a space. CR LF, a lone CR and a lone LF each
// give a single %0A, and other non-ASCII text is encoded byte by byte from its UTF-8 form.
TEST(ToodledoTextTest, encodesParametersAsTheServiceReadsThem) {
    const struct {
        QString In;
        QString Out;
    } cases[] = {
        {QStringLiteral("a&b;c d:e,f#g%h"), QStringLiteral("a%26b%3Bc+d%3Ae%2Cf%23g%25h")},
        {QStringLiteral("C++ list"), QStringLiteral("C%2B%2B+list")},
        {QStringLiteral("caf\u00e9"), QStringLiteral("caf%C3%A9")},
        {QStringLiteral("one\r\ntwo\rthree\nfour"), QStringLiteral("one%0Atwo%0Athree%0Afour")},
        {QStringLiteral("tab\there"), QStringLiteral("tab%09here")},
        {QStringLiteral("=?/\"[]{}"), QStringLiteral("=?/\"[]{}")},
        {QStringLiteral("\u65e5\u672c"), QStringLiteral("%E6%97%A5%E6%9C%AC")},
        {QString(), QString()},
    };
    // The raw input is streamed into the message so that a failing row can be told from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(TldEncodeParam(c.In), c.Out) << c.In.toStdString();
}

// Line breaks of all three kinds shrink to one backslash-n pair. A tab stays raw at this stage; it
// only becomes %09 when the JSON is encoded as a parameter afterwards.
TEST(ToodledoTextTest, escapesOnlyBackslashQuoteAndLineBreaksInJSON) {
    EXPECT_EQ(TldEscapeJSON(QStringLiteral("say \"hi\" \\ now")), QStringLiteral("say \\\"hi\\\" \\\\ now"));
    EXPECT_EQ(TldEscapeJSON(QStringLiteral("a\r\nb\rc\td")), QStringLiteral("a\\nb\\nc\td"));
}

// The whole string is compared, so key order counts as well as values. The client is never
// connected here, and a task without an ID writes no "id" key.
TEST(ToodledoItemTest, writesTaskJSONInItsKeyOrderWithBlanksAsZero) {
    TToodledo client;
    TTldTask* t = client.NewTask();
    t->Title = QStringLiteral("Buy \"milk\"");
    // The start has no time of day: "startdate" is midnight of 10 May, 1715299200, and "starttime"
    // is 0. The due value has one, so "duedate" is midnight of 12 May, 1715472000, and "duetime"
    // is the full moment, 1715472000 + 14.5 * 3600 = 1715524200, not seconds since midnight.
    t->StartTime = TDateTime::EncodeDate(2024, 5, 10);
    t->DueTime = TDateTime::Encode(2024, 5, 12, 14, 30);
    t->Note = QStringLiteral("line1\nline2");
    t->Priority = 2;
    EXPECT_EQ(t->ToJSON(),
              QStringLiteral("{\"title\":\"Buy \\\"milk\\\"\",\"tag\":\"\",\"folder\":\"0\",\"context\":\"0\","
                             "\"goal\":\"0\",\"startdate\":1715299200,\"starttime\":0,\"duedate\":1715472000,"
                             "\"duetime\":1715524200,\"completed\":0,\"remind\":0,\"status\":\"0\","
                             "\"priority\":\"2\",\"star\":\"0\",\"note\":\"line1\\nline2\"}"));
    // With an ID, a rule and completion; a completion without a date takes now.
    TDateTime::SetClockForTesting(TDateTime::Encode(2024, 6, 1, 18, 0));
    t->ID = QStringLiteral("77");
    t->Repeating = QStringLiteral("FREQ=DAILY");
    t->RepeatFromCompletion = true;
    t->Completed = true;
    // Writing the JSON also fills in the missing completion time on the task, so this call must
    // run while the test clock is still set.
    const QString json = t->ToJSON();
    TDateTime::ReleaseClockForTesting();
    // Once set, the ID comes straight after the title.
    EXPECT_TRUE(json.startsWith(QStringLiteral("{\"title\":\"Buy \\\"milk\\\"\",\"id\":\"77\",\"tag\"")));
    // Only the day of completion is sent: 1 June 18:00 is written as 1717200000, which is
    // midnight. The rule and its "repeatfrom" flag sit between "remind" and "status" and appear
    // only now that the task repeats.
    EXPECT_TRUE(json.contains(QStringLiteral("\"completed\":1717200000,\"remind\":0,\"repeat\":\"FREQ=DAILY\","
                                             "\"repeatfrom\":\"1\",\"status\"")));
    // The task itself keeps the full time of day that the JSON dropped.
    EXPECT_EQ(t->CompletedTime, TDateTime::Encode(2024, 6, 1, 18, 0));
    EXPECT_FALSE(json.contains(QStringLiteral("parent"))); // a free account sends none
}

TEST(ToodledoItemTest, writesNoteJSONWithItsFolderEvenWhenEmpty) {
    TToodledo client;
    TTldNote* n = client.NewNote();
    n->Title = QStringLiteral("N");
    n->Text = QStringLiteral("a\tb\nc");
    // An unset folder is written as an empty text here, where a task writes "0". The tab is still
    // raw and the line break is already escaped.
    EXPECT_EQ(n->ToJSON(), QStringLiteral("{\"title\":\"N\",\"folder\":\"\",\"private\":\"0\",\"text\":\"a\tb\\nc\"}"));
    // An ID of blanks counts as no ID, so the note is still treated as new and the key is left
    // out.
    n->ID = QStringLiteral(" ");
    EXPECT_FALSE(n->ToJSON().contains(QStringLiteral("\"id\"")));
    // Both layers together: the JSON step turned the line break into backslash-n, and the
    // parameter step leaves that backslash alone but encodes the tab as %09.
    EXPECT_EQ(TldEncodeParam(n->ToJSON()).contains(QStringLiteral("a%09b\\nc")), true);
}

// Parses a literal into a document owned by the caller. Used as a temporary, the document lives
// until the end of the full statement, so its root element stays valid for the LoadFromXML call it
// is passed to.
std::unique_ptr<TXMLDocument> Doc(const QString& XML) {
    auto d = std::make_unique<TXMLDocument>();
    d->LoadFromXML(XML);
    return d;
}

TEST(ToodledoItemTest, readsTasksByTheirTable) {
    const QString xml = QStringLiteral(
        "<task><title>T &amp; U</title><id>5</id><folder>9</folder><parent>4</parent>"
        "<context id=\"31\">Home</context><goal id=\"32\">Big</goal><tag>a, b</tag><added>1715299200</added>"
        "<modified>1715300000</modified><startdate>1715299200</startdate><duedate>1715472000</duedate>"
        "<starttime>0</starttime><duetime>1715524200</duetime><remind></remind><completed>1715385600</completed>"
        "<repeat>FREQ=WEEKLY</repeat><repeatfrom>1</repeatfrom><status>3</status><star>1</star>"
        "<priority>-1</priority><note>n</note></task>");
    const auto d = Doc(xml);
    struct {
        bool Pro;
        QString Parent;
    } cases[] = {{true, QStringLiteral("4")}, {false, QStringLiteral("0")}};
    // The same XML is read under both kinds of account. The client learns the kind when it
    // connects, so each case needs its own service and a sign-in; a free account turns parent 4
    // into "0".
    for (const auto& c : cases) {
        vexatest::ToodledoServer server;
        server.SetPro(c.Pro);
        TToodledo client;
        client.BaseURL = server.URL();
        client.AppSecret = QStringLiteral("tld-secret");
        client.AppID = QStringLiteral("vexaplanner2");
        client.SetRefreshToken(server.CurrentRefreshToken());
        client.Connect();
        TTldTask* t = client.NewTask();
        // Set before the read, to show that the empty "remind" child does not overwrite it.
        t->Reminder = 15;
        t->LoadFromXML(*d->DocumentElement());
        EXPECT_EQ(t->ParentID, c.Parent);
        EXPECT_EQ(t->Title, QStringLiteral("T & U"));
        // The context and goal IDs come from the "id" attribute, not from the element's text,
        // which holds the name.
        EXPECT_EQ(t->ContextID, QStringLiteral("31"));
        EXPECT_EQ(t->GoalID, QStringLiteral("32"));
        // A "starttime" of 0 leaves the start at midnight of "startdate", while the non-zero
        // "duetime" below supplies the full date and time, 14:30 on 12 May.
        EXPECT_EQ(t->StartTime, TDateTime::EncodeDate(2024, 5, 10));
        EXPECT_EQ(t->DueTime, TDateTime::Encode(2024, 5, 12, 14, 30));
        EXPECT_EQ(t->Reminder, 15); // an empty "remind" keeps the value
        EXPECT_TRUE(t->Completed);
        EXPECT_EQ(t->CompletedTime, TDateTime::EncodeDate(2024, 5, 11));
        EXPECT_TRUE(t->RepeatFromCompletion);
        EXPECT_EQ(t->Status, ttsPlanning);
        EXPECT_TRUE(t->Starred);
        EXPECT_EQ(t->Priority, -1);
    }
    // Missing children and texts that are no numbers read as empty and 0;
    // "modified" clears the dates an earlier read left.
    TToodledo client;
    TTldTask* t = client.NewTask();
    // A leftover date, so that the empty result below can only come from the read.
    t->StartTime = TDateTime::EncodeDate(2020, 1, 1);
    t->LoadFromXML(*Doc(QStringLiteral("<task><id>6</id><modified>soon</modified><priority>x</priority>"
                                       "<startdate></startdate></task>"))
                        ->DocumentElement());
    EXPECT_TRUE(t->StartTime.IsEmpty());
    // "soon" reads as 0, and 0 means no date here rather than the first day of 1970.
    EXPECT_TRUE(t->Modified.IsEmpty());
    EXPECT_EQ(t->Priority, 0);
    EXPECT_FALSE(t->Completed);
    EXPECT_FALSE(t->RepeatFromCompletion);
    EXPECT_TRUE(t->Title.isEmpty());
}

TEST(ToodledoItemTest, readsFoldersAndNotes) {
    TToodledo client;
    TTldFolder* f = client.NewFolder();
    f->LoadFromXML(*Doc(QStringLiteral("<folder><id>3</id><name>Work</name><private>1</private>"
                                       "<archived>0</archived><order>x</order></folder>"))
                        ->DocumentElement());
    EXPECT_EQ(f->Title, QStringLiteral("Work"));
    EXPECT_TRUE(f->Private);
    EXPECT_FALSE(f->Archived);
    // An order that is no number reads as 0 and raises no error.
    EXPECT_EQ(f->Order(), 0);
    TTldNote* n = client.NewNote();
    n->LoadFromXML(*Doc(QStringLiteral("<note><id>8</id><title>\u65e5</title><folder>3</folder><private>2</private>"
                                       "<modified>60</modified><text>x\ny</text></note>"))
                        ->DocumentElement());
    EXPECT_EQ(n->Title, QStringLiteral("\u65e5"));
    EXPECT_FALSE(n->Private); // only "1" is private
    EXPECT_EQ(n->Modified, TldUnixToDateTime(60));
    EXPECT_EQ(n->Text, QStringLiteral("x\ny"));
}

// ---- against the loopback service ------------------------------------------------------

class ToodledoNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Server.SetClient(QStringLiteral("vexaplanner2"), QStringLiteral("tld-secret"));
        Client = MakeClient();
    }
    // Builds a client that has not connected yet, with the retry wait cut to 50 ms to keep the
    // tests quick. It takes the refresh token the service holds at that moment; as the service
    // replaces that token on a refresh, a client built later gets the newer one.
    std::unique_ptr<TToodledo> MakeClient() {
        auto c = std::make_unique<TToodledo>();
        c->BaseURL = Server.URL();
        c->AppID = QStringLiteral("vexaplanner2");
        c->AppSecret = QStringLiteral("tld-secret");
        c->RetryWaitMs = 50;
        c->SetRefreshToken(Server.CurrentRefreshToken());
        return c;
    }
    // Lists the path of each request in the order received, sign-in included, so callers that want
    // only later traffic must skip the first entries.
    QStringList Paths() const {
        QStringList p;
        for (const auto& r : Server.Requests()) p << QString::fromUtf8(r.Path());
        return p;
    }
    // Collects the "start" offset of each request to one path, which shows the pages asked for and
    // their order.
    QStringList Starts(const char* Path) const {
        QStringList s;
        for (const auto& r : Server.RequestsTo(Path)) s << ToodledoServer::Params(r)[QStringLiteral("start")];
        return s;
    }
    // Titles run T0, T1 and so on in the order added, so a test can check which task ended up
    // first.
    void AddTasks(int Count) {
        for (int i = 0; i < Count; ++i) Server.AddTask({{QStringLiteral("title"), QStringLiteral("T%1").arg(i)}});
    }

    // Declared before the client so that it is built first and destroyed last; the client's base
    // address points at it.
    ToodledoServer Server;
    std::unique_ptr<TToodledo> Client;
};

TEST_F(ToodledoNetTest, aDifferentRefreshTokenDiscardsTheAccessTokenAndRefreshesFirst) {
    Client->AccessToken = QStringLiteral("stale");
    Client->SetRefreshToken(QStringLiteral("other"));
    EXPECT_TRUE(Client->AccessToken.isEmpty());
    Client->SetRefreshToken(Server.CurrentRefreshToken());
    // Must be read before Connect, since the refresh replaces the token and the request body is
    // compared with the old one.
    const QString before = Server.CurrentRefreshToken();
    Client->Connect();
    EXPECT_TRUE(Client->Connected());
    EXPECT_TRUE(Client->ProAccount());
    // Exactly two requests: without an access token the client refreshes at once instead of trying
    // a call that would be refused.
    EXPECT_EQ(Paths(), QStringList({QStringLiteral("/3/account/token.php"), QStringLiteral("/3/account/get.php")}));
    // The service rotated the refresh token: the client holds the new one.
    EXPECT_NE(Client->RefreshToken(), before);
    EXPECT_EQ(Client->RefreshToken(), Server.CurrentRefreshToken());
    const auto token = Server.RequestsTo("/3/account/token.php").front();
    // The ID and secret travel in the Basic header; the body carries only the token and the grant
    // type.
    EXPECT_EQ(token.Header("Authorization"), "Basic " + QByteArray("vexaplanner2:tld-secret").toBase64());
    EXPECT_EQ(token.Body, "refresh_token=" + before.toUtf8() + "&grant_type=refresh_token");
}

TEST_F(ToodledoNetTest, aRefusedRefreshAsksForACodeAndExchangesIt) {
    Client->SetRefreshToken(QStringLiteral("revoked"));
    Server.SetAuthorizationCode(QStringLiteral("c0de"));
    QString askedURL;
    // The handler returns the code through its reference argument, standing in for the user who
    // would copy it from the browser.
    Client->OnAuthorizationCodeRequest = [&](const QString& URL, QString& Code) {
        askedURL = URL;
        Code = QStringLiteral("c0de");
    };
    Client->Connect();
    EXPECT_TRUE(Client->Connected());
    const QUrl url(askedURL);
    EXPECT_EQ(url.path(), QStringLiteral("/3/account/authorize.php"));
    EXPECT_TRUE(askedURL.contains(QStringLiteral("client_id=vexaplanner2&response_type=code&state={")));
    EXPECT_TRUE(askedURL.endsWith(QStringLiteral("&scope=basic folders tasks notes write")));
    // Cuts out the text between "state=" and the next ampersand, which must be an upper-case GUID
    // in braces.
    const QString state = askedURL.section(QStringLiteral("state="), 1).section(u'&', 0, 0);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                    .match(state)
                    .hasMatch())
        << state.toStdString();
    const auto tokens = Server.RequestsTo("/3/account/token.php");
    // The first request is the refused refresh, the second the code exchange. This is an assertion
    // because the second entry is indexed below.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1].Body, "client_id=vexaplanner2&code=c0de&grant_type=authorization_code");
    EXPECT_EQ(Client->RefreshToken(), Server.CurrentRefreshToken());
}

TEST_F(ToodledoNetTest, aTokenReplyThatIsNoJSONIsAnInvalidResponse) {
    // A handler that answers HTML in place of the token endpoint.
    vexatest::HttpServer html([](const vexatest::HttpRequest&) {
        return vexatest::HttpResponse::Text("<html>login</html>", "text/html");
    });
    // The base address must not end in a slash, because the request paths begin with one.
    Client->BaseURL = html.URL(QStringLiteral("/")).chopped(1);
    try {
        Client->Connect();
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid server response"));
    }
    EXPECT_FALSE(Client->Connected());
}

TEST_F(ToodledoNetTest, theTrafficFileIsAScrubbedProgramLog) {
    vexatest::TempFolder logs;
    // The log folder is a global setting, so the old value is kept and put back at the end of the
    // test.
    const QString oldLogs = LogsDir;
    LogsDir = logs.Path() + u'/';
    Client->SetLogFileName(QStringLiteral("ToodledoTraffic"));
    ASSERT_NE(Client->LogFile(), nullptr);
    Client->Connect();
    Client->NewFolder()->Title = QStringLiteral("Logged");
    Client->GetFolder(0)->Store();
    QFile f(Client->LogFile()->FileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("/3/folders/add.php")));
    EXPECT_TRUE(text.contains(QStringLiteral("Logged")));
    // The log keeps paths and contents but none of the credentials, including the Base64 form sent
    // in the header. An empty token would fail these checks too, since every text contains the
    // empty one.
    EXPECT_FALSE(text.contains(Client->AccessToken));
    EXPECT_FALSE(text.contains(Client->RefreshToken()));
    EXPECT_FALSE(text.contains(QStringLiteral("tld-secret")));
    EXPECT_FALSE(text.contains(QString::fromLatin1(QByteArray("vexaplanner2:tld-secret").toBase64())));
    // An empty name closes the log, which is done before the folder setting is restored and the
    // temporary folder goes away.
    Client->SetLogFileName(QString());
    EXPECT_EQ(Client->LogFile(), nullptr);
    LogsDir = oldLogs;
}

TEST_F(ToodledoNetTest, loadsTasksInPagesUntilTheTotal) {
    AddTasks(2500);
    Client->Connect();
    Client->LoadTasks();
    EXPECT_EQ(Client->TasksCount(), 2500);
    // Pages hold 1000 tasks. The third brings the count to 2500, the announced total, so no fourth
    // request is made to find the end.
    EXPECT_EQ(Starts("/3/tasks/get.php"), QStringList({"0", "1000", "2000"}));
    const auto first = ToodledoServer::Params(Server.RequestsTo("/3/tasks/get.php").front());
    EXPECT_EQ(first.at(QStringLiteral("fields")),
              QStringLiteral("folder,parent,context,goal,tag,added,startdate,duedate,starttime,duetime,remind,"
                             "repeat,status,star,priority,note"));
    EXPECT_EQ(first.at(QStringLiteral("f")), QStringLiteral("xml"));
}

TEST_F(ToodledoNetTest, a429OnTheThirdPageWaitsAndLoadsAgainFromTheStart) {
    AddTasks(2500);
    Client->Connect();
    // One failure after two requests are let through, so the fault hits the page starting at 2000.
    Server.FailNext("/3/tasks/get.php", 429, 1, 2);
    QElapsedTimer timer;
    timer.start();
    Client->LoadTasks();
    EXPECT_GE(timer.elapsed(), Client->RetryWaitMs);
    // The 2000 tasks read before the fault are dropped before the second run; keeping them would
    // give 4500.
    EXPECT_EQ(Client->TasksCount(), 2500);
    EXPECT_EQ(Starts("/3/tasks/get.php"), QStringList({"0", "1000", "2000", "0", "1000", "2000"}));
    EXPECT_EQ(Client->GetTask(0)->Title, QStringLiteral("T0"));
    // A second 429 in the repeated run passes to the caller.
    Server.FailNext("/3/tasks/get.php", 429, 2);
    try {
        Client->LoadTasks();
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("429"))) << e.Message().toStdString();
    }
    // The attempt counter returns to 0 even when the error is raised, so the next load gets its
    // full set of retries.
    EXPECT_EQ(Client->Attempt(), 0);
}

TEST_F(ToodledoNetTest, errorTwoWaitsThenRefreshesThenRaises) {
    Client->Connect();
    // Taken after Connect, so that the sign-in's own grant is not counted.
    const int grants = Server.TokenGrants();
    // Three failures use up the scheme: the first leads to a wait and a repeat, the second to a
    // token refresh and a repeat, and the third is raised.
    Server.FailNext("/3/folders/get.php", ToodledoServer::ErrorReply + 2, 3);
    try {
        Client->LoadFolders();
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Error 2"));
    }
    // Skips the two requests that Connect made.
    QStringList tail = Paths().mid(2);
    EXPECT_EQ(tail, QStringList({"/3/folders/get.php", "/3/folders/get.php", "/3/account/token.php",
                                 "/3/folders/get.php"}));
    EXPECT_EQ(Server.TokenGrants(), grants + 1);
    EXPECT_EQ(Client->Attempt(), 0);
    // Another error id is raised at once, with or without an id.
    Server.FailNext("/3/folders/get.php", ToodledoServer::ErrorReply + 7);
    // The single fault is used up by this call, so the load after it succeeds; a silent retry
    // would have hidden the error.
    EXPECT_THROW(Client->LoadFolders(), EVexaError);
    Client->LoadFolders();
    EXPECT_EQ(Client->Attempt(), 0);
}

TEST_F(ToodledoNetTest, anExpiredAccessTokenIsRefreshedOnce) {
    Client->Connect();
    // The client still holds its old access token and finds out only when the service refuses it;
    // it then refreshes and repeats the load.
    Server.ExpireAccessTokens();
    Server.AddFolder(QStringLiteral("Home"));
    Client->LoadFolders();
    ASSERT_EQ(Client->FoldersCount(), 1);
    EXPECT_EQ(Client->GetFolder(0)->Title, QStringLiteral("Home"));
    // With two refusals in a row the refresh does not help, and the second one reaches the caller
    // as an HTTP error.
    Server.FailNext("/3/folders/get.php", 401, 2);
    EXPECT_THROW(Client->LoadFolders(), EHTTPStatusError);
}

TEST_F(ToodledoNetTest, listsThatCannotBeTrustedEndTheLoad) {
    AddTasks(2500);
    Client->Connect();
    const struct {
        const char* Path;
        int Fault;
        // Number of good requests before the fault. With 1, the first page of 1000 tasks has
        // already arrived when the load fails.
        int Skip;
    } cases[] = {
        {"/3/tasks/get.php", ToodledoServer::EmptyPage, 1},
        {"/3/tasks/get.php", ToodledoServer::ShrinkingTotal, 1},
        {"/3/tasks/get.php", ToodledoServer::NotXML, 0},
        {"/3/folders/get.php", ToodledoServer::NotXML, 0},
        {"/3/tasks/get.php", 500, 1},
    };
    for (const auto& c : cases) {
        Server.FailNext(c.Path, c.Fault, 1, c.Skip);
        try {
            if (QByteArray(c.Path).contains("tasks"))
                Client->LoadTasks();
            else
                Client->LoadFolders();
            FAIL() << c.Fault;
        } catch (const EVexaError& e) {
            // An HTTP failure keeps its status line as the message, while a reply that arrives but
            // makes no sense gets the general text.
            EXPECT_EQ(e.Message(), c.Fault == 500 ? QStringLiteral("HTTP/1.1 500 Internal Server Error")
                                                  : QStringLiteral("Invalid server response"));
        }
        // A failed load leaves no partial list, which a caller could mistake for the complete one.
        EXPECT_EQ(Client->TasksCount(), 0);
        EXPECT_EQ(Client->Attempt(), 0);
    }
}

TEST_F(ToodledoNetTest, ordersParentsFirstAndKeepsOrphans) {
    const QString parent = Server.AddTask({{QStringLiteral("title"), QStringLiteral("P")}});
    Server.AddTask({{QStringLiteral("title"), QStringLiteral("Orphan")}, {QStringLiteral("parent"), QStringLiteral("999999")}});
    // A subtask listed before its parent.
    Server.RemoveTask(parent);
    const QString child = Server.AddTask({{QStringLiteral("title"), QStringLiteral("C")}});
    const QString p2 = Server.AddTask({{QStringLiteral("title"), QStringLiteral("P")}});
    // The link is set afterwards because the parent's ID exists only once the service has added
    // it.
    Server.EditTask(child, {{QStringLiteral("parent"), p2}});
    Client->Connect();
    Client->LoadTasks();
    ASSERT_EQ(Client->TasksCount(), 3);
    QStringList titles;
    for (int i = 0; i < Client->TasksCount(); ++i) titles << Client->GetTask(i)->Title;
    // The service lists Orphan, C, P. The client moves P ahead of its child C and puts the task
    // with the unknown parent last instead of dropping it.
    EXPECT_EQ(titles, QStringList({"P", "C", "Orphan"}));
    EXPECT_EQ(Client->GetTask(1)->Parent(), Client->GetTask(0));
    EXPECT_EQ(Client->GetTask(2)->Parent(), nullptr);
    // The unknown ID is kept even though no parent object was found for it.
    EXPECT_EQ(Client->GetTask(2)->ParentID, QStringLiteral("999999"));
    // A free account takes no parents and keeps the service's order.
    Server.SetPro(false);
    // A new client is needed: the account kind is read on connecting, and the first client's
    // sign-in has replaced the refresh token.
    auto free = MakeClient();
    free->Connect();
    free->LoadTasks();
    ASSERT_EQ(free->TasksCount(), 3);
    EXPECT_EQ(free->GetTask(0)->Title, QStringLiteral("Orphan"));
    EXPECT_EQ(free->GetTask(1)->ParentID, QStringLiteral("0"));
}

TEST_F(ToodledoNetTest, deletesNeverStoredItemsWithoutARequest) {
    Client->Connect();
    Client->NewTask();
    Client->NewNote();
    Client->NewFolder();
    // Counted after Connect, so any difference comes from the deletes alone.
    const int before = Server.Http().RequestCount();
    Client->DeleteTask(0);
    Client->DeleteNote(0);
    Client->DeleteFolder(0);
    EXPECT_EQ(Server.Http().RequestCount(), before);
    EXPECT_EQ(Client->TasksCount() + Client->NotesCount() + Client->FoldersCount(), 0);
    // Stored ones go on the service, and only a matching reply removes them.
    Server.AddTask({{QStringLiteral("title"), QStringLiteral("A")}});
    Server.AddNote({{QStringLiteral("title"), QStringLiteral("N")}});
    Server.AddFolder(QStringLiteral("F"));
    Client->LoadTasks();
    Client->LoadNotes();
    Client->LoadFolders();
    // The three calls use the three ways to name an item: by ID, by pointer and by index.
    Client->DeleteTask(Client->GetTask(0)->ID);
    Client->DeleteNote(Client->GetNote(0));
    Client->DeleteFolder(0);
    EXPECT_EQ(Client->TasksCount() + Client->NotesCount() + Client->FoldersCount(), 0);
    EXPECT_TRUE(Server.Tasks().empty() && Server.Notes().empty() && Server.Folders().empty());
    const auto del = ToodledoServer::Params(Server.RequestsTo("/3/tasks/delete.php").front());
    // The IDs are sent as a JSON array of quoted texts, even for a single task.
    EXPECT_TRUE(del.at(QStringLiteral("tasks")).startsWith(QStringLiteral("[\"")));
}

TEST_F(ToodledoNetTest, storesItemsAndReadsThemBack) {
    Client->Connect();
    TTldFolder* f = Client->NewFolder();
    // The name is full of characters with a meaning in a form body, so a missed encoding would cut
    // or change it on the service.
    f->Title = QStringLiteral("C++ & co; 50% #1: a,b");
    // Without an ID, Store adds the item and takes the new ID from the reply; with one, as in the
    // second call below, it edits the existing item.
    f->Store();
    ASSERT_FALSE(f->ID.isEmpty());
    EXPECT_EQ(Server.FindFolder(f->Title).ID, f->ID); // the name arrives unchanged
    f->Title = QStringLiteral("Renamed");
    f->Store();
    const auto edit = ToodledoServer::Params(Server.RequestsTo("/3/folders/edit.php").back());
    EXPECT_EQ(edit.at(QStringLiteral("id")), f->ID);
    // An edit does not send the order.
    EXPECT_EQ(edit.count(QStringLiteral("order")), 0u);
    EXPECT_EQ(Server.FindFolder(QStringLiteral("Renamed")).ID, f->ID);

    // Fixes the service's clock, so the modification time the task takes from the reply can be
    // checked exactly.
    Server.SetClock(1715300000);
    TTldTask* t = Client->NewTask();
    t->Title = QStringLiteral("Pay \"rent\" \\ now \u00e9\u65e5");
    t->FolderID = f->ID;
    t->Note = QStringLiteral("a\tb\r\nc");
    t->StartTime = TDateTime::Encode(2024, 5, 10, 8, 15);
    t->Store();
    ASSERT_FALSE(t->ID.isEmpty());
    EXPECT_EQ(t->Modified, TldUnixToDateTime(1715300000));
    const auto stored = Server.Task(t->ID);
    EXPECT_EQ(stored.F.at(QStringLiteral("title")), t->Title);
    // The CR LF arrives as a single LF and the tab is unchanged, after escaping, encoding and the
    // service's decoding.
    EXPECT_EQ(stored.F.at(QStringLiteral("note")), QStringLiteral("a\tb\nc"));
    // The time of day survives the round trip.
    EXPECT_EQ(t->StartTime, TDateTime::Encode(2024, 5, 10, 8, 15));

    TTldNote* n = Client->NewNote();
    n->Title = QStringLiteral("Big");
    n->Text = QString(70 * 1024, u'x');
    n->Store();
    EXPECT_EQ(Server.Note(n->ID).F.at(QStringLiteral("text")).size(), 70 * 1024);
    // An unexpected reply leaves the item as it is, without an error.
    Server.FailNext("/3/notes/edit.php", ToodledoServer::NotXML);
    // The note already has an ID, so this Store goes to the edit path prepared above.
    n->Title = QStringLiteral("Local");
    n->Store();
    EXPECT_EQ(n->Title, QStringLiteral("Local"));
    EXPECT_EQ(Client->Attempt(), 0);
}

} // namespace

namespace {

TEST(ToodledoInstallTest, registersTheAdapterOfSyncType15) {
    // The registry is shared by the whole process, so it is emptied before and after; otherwise
    // the result would depend on which tests ran earlier.
    TSyncAdapters::ClearForTesting();
    EXPECT_FALSE(TSyncAdapters::Registered(stToodledo));
    InstallToodledo();
    EXPECT_TRUE(TSyncAdapters::Registered(stToodledo));
    // The entry must also hold something usable, not just be present under its type.
    EXPECT_TRUE(bool(TSyncAdapters::Adapter(stToodledo)));
    TSyncAdapters::ClearForTesting();
}

} // namespace

namespace {

TEST(ToodledoSignInTest, alwaysAsksForANewCodeEvenWithValidTokens) {
    ToodledoServer server;
    server.SetClient(QStringLiteral("vexaplanner2"), QStringLiteral("tld-secret"));
    // These settings are global; the resets at the end keep this test's address and secret out of
    // later tests.
    Settings::CloudApps::ToodledoURL = server.URL();
    Settings::CloudApps::ToodledoAppSecret = QStringLiteral("tld-secret");
    QString access = QStringLiteral("valid");
    QString refresh = server.CurrentRefreshToken();
    // A core application has no sign-in window: the sign-in fails as a
    // closed window does, and the stored pair is never used.
    try {
        ToodledoSignIn(access, refresh);
        FAIL() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Authorization failed"));
    }
    // A refresh with the still valid token would show up here as a request, so zero proves that
    // none was tried.
    EXPECT_EQ(server.Http().RequestCount(), 0);
    Settings::CloudApps::ToodledoURL.Reset();
    Settings::CloudApps::ToodledoAppSecret.Reset();
}

} // namespace
