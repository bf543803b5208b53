// Feed subscriptions over the loopback web server: the subscription's
// probe (with a login the server asks for), the feed runs on a thread and
// connection of their own, what a failed run leaves, the https rule for
// webcal addresses and credentials, and attachment names from the server.
#include "core/items/Attachment.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Status.h"
#include "core/utils/UserPrompts.h"
#include "core/web/HTTPClient.h"
#include "exchange/import/ICalFeed.h"
#include "exchange/import/ICalFeedDlg.h"
#include "testing/LoopbackPeers.h"
#include "testing/TestSupport.h"
#include "ui/foundation/tests/ModalHelpers.h"
#include "ui/shell/ShellServices.h"
#include "ui/foundation/widgets/Edits.h"
#include "testing/WaitBounds.h"
#include "testing/SyncShellFake.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

// One event of a test feed. Extra holds complete content lines that go into the event unchanged,
// such as an alarm or ATTACH lines.
struct TFeedEvent {
    QString UID;
    QString Summary;
    QString Start; // "20240601T100000Z"
    QStringList Extra = {};
};

// Builds a feed with CR LF line ends and no folding. With end false the closing END:VCALENDAR is
// left out, which serves both as a feed cut short and as the first part of a slow answer.
QByteArray FeedDocument(const QList<TFeedEvent>& events, const QString& calName = QString(),
                        bool end = true) {
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:-//Test//Feed//EN")};
    if (!calName.isEmpty()) lines << QStringLiteral("X-WR-CALNAME:") + calName;
    for (const TFeedEvent& e : events) {
        // The end is the start with its hour set to 11: characters 9 and 10 of "20240601T100000Z"
        // are replaced, giving "20240601T110000Z". Start must therefore have this form, with an
        // hour before 11. The copy is needed because replace() changes the string it is called on.
        lines << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:") + e.UID
              << QStringLiteral("DTSTART:") + e.Start
              << QStringLiteral("DTEND:") + QString(e.Start).replace(9, 2, QStringLiteral("11"))
              << QStringLiteral("SUMMARY:") + e.Summary;
        lines << e.Extra;
        lines << QStringLiteral("END:VEVENT");
    }
    if (end) lines << QStringLiteral("END:VCALENDAR");
    // join() puts line ends only between the lines, so the last one is added here.
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

vexatest::HttpResponse ICalAnswer(const QByteArray& body) {
    return vexatest::HttpResponse::Text(body, "text/calendar");
}

vexatest::HttpResponse Answered(int status, const vexatest::PeerHeaders& headers = {}) {
    vexatest::HttpResponse answer;
    answer.Status = status;
    answer.Headers = headers;
    return answer;
}

// Creates feed profiles in the test database, runs them and reads back what they stored. The test
// thread blocks while a run is going on, so the server's handler answers from another thread; that
// is why the tests switch its behaviour through atomics.
class ICalFeedNetTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        // Done before any profile is made, so that the passwords AddProfile sets go to this test's
        // own folder.
        TSecretStore::ResetForTests(Secrets.Path());
        Settings::Sync::FullLogs.Set(false);
        SetLangTexts({{1125, QStringLiteral("Downloading the feed...")},
                      {1131, QStringLiteral("Already subscribed")},
                      {1122, QStringLiteral("No calendar")},
                      {4650, QStringLiteral("Log in")}});
    }
    // The CA file is set by the tests that serve over TLS and cleared here, so it does not reach
    // the next test even when an assertion ends one early. The base class goes last, in reverse of
    // SetUp.
    void TearDown() override {
        THTTPClient::SetDefaultCAFile(QString());
        Settings::Sync::FullLogs.Reset();
        TSecretStore::ResetForTests();
        TaskDBTest::TearDown();
    }

    // Stores a feed profile and returns its id. Each line of params is "Name=value" and replaces a
    // default of the same name: "RemoveAttachments=0" overrides the -1 set below.
    qint32 AddProfile(const QString& url, const QStringList& params = {}, const QString& login = QString(),
                      const QString& password = QString()) {
        TThreadParamList list(*DB);
        TThreadParam* p = list.AddNew();
        p->SetSyncType(stiCalFeed);
        p->SetName(QStringLiteral("Team"));
        p->SetURL(url);
        p->SetItemTypes(ItemTypeBit(itTask));
        // In minutes. Tests that want a second run to fetch again must move the clock by more than
        // this.
        p->SetRunEvery(60);
        p->SetDirection(sdToVexa);
        p->SetLogin(login);
        p->SetPassword(password);
        p->Params().Assign(QStringList{QStringLiteral("RemoveAlerts=-1"), QStringLiteral("RemoveAttachments=-1"),
                                       QStringLiteral("Color=255")});
        // The value is all that follows the first '=', so it may itself contain that sign.
        for (const QString& line : params)
            p->Params().SetValue(TStringList::NameOf(line), line.mid(line.indexOf(u'=') + 1));
        p->SetModified(true);
        p->Store(false);
        return p->idThreadParam();
    }

    // One run on a thread of its own with its own connection, as the sync
    // thread runs it; the error text, empty when the run succeeded. Host:
    // the thread's host, the default one without.
    QString Run(qint32 id, TICalFeedSyncHost* Host = nullptr) {
        QString error;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            try {
                // Opened inside the thread, so the connection is created, used and closed on the
                // thread that runs the feed.
                auto db = Connect(QStringLiteral("SYSDBA"));
                TThreadParamList list(*db);
                list.Load(id);
                TICalFeedSyncHost host;
                SyncICalFeed(*db, *list.FindParam(id), Host ? *Host : host);
            } catch (const std::exception& e) {
                // An exception must not leave the thread's function, as that would end the whole
                // test program; its text is handed over through error instead.
                error = QString::fromUtf8(e.what());
                // Callers take an empty text for success, so an exception without a text must
                // still leave something.
                if (error.isEmpty()) error = QStringLiteral("error");
            }
        }));
        thread->start();
        // The wait comes before error is read, and it also keeps the caller's Host in use only
        // while this call lasts.
        EXPECT_TRUE(thread->wait(60000));
        return error;
    }

    // Loads the profile anew on each call, so it shows what a run stored through its own
    // connection.
    QString Param(qint32 id, const QString& name) {
        TThreadParamList list(*DB);
        list.Load(id);
        return list.FindParam(id)->Params().Values(name);
    }

    // The titles of the feed calendar's events, sorted.
    QStringList Titles(qint32 id) {
        const QString calendar = Param(id, QStringLiteral("idCalendar"));
        QStringList titles;
        // A profile without idCalendar has no feed calendar to query, so a feed that was never
        // imported gives an empty list.
        if (calendar.isEmpty()) return titles;
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select Title from TaskEditView where Calendar=:P0 order by Title"));
        q.Params()[0].SetAsInteger(calendar.toInt());
        q.ExecQuery();
        while (!q.Eof()) {
            titles << q.Fields(0).AsUTF8String();
            q.Next();
        }
        q.Close();
        return titles;
    }
    // Sorted by title like Titles(), so the same position in both lists means the same event as
    // long as the titles differ.
    QList<qint64> EventIDs(qint32 id) {
        QList<qint64> ids;
        TSQL& q = *DB->PrepareReadSQL(
            QStringLiteral("select idTask from TaskEditView where Calendar=:P0 order by Title"));
        q.Params()[0].SetAsInteger(Param(id, QStringLiteral("idCalendar")).toInt());
        q.ExecQuery();
        while (!q.Eof()) {
            ids << q.Fields(0).AsInt64();
            q.Next();
        }
        q.Close();
        return ids;
    }

    // A member, so the folder is still there when TearDown resets the secret store.
    vexatest::TempFolder Secrets;
};

// Alpha carries an alert, which a feed with "RemoveAlerts=-1" (the
// subscription's default) does not turn into a reminder.
const QStringList FeedAlert{QStringLiteral("BEGIN:VALARM"), QStringLiteral("ACTION:DISPLAY"),
                            QStringLiteral("TRIGGER:-PT15M"), QStringLiteral("DESCRIPTION:Soon"),
                            QStringLiteral("END:VALARM")};
// In order of title, so the positions here match those in Titles() and EventIDs(). Tests also pick
// single events by index, such as 0 for Alpha and 2 for Gamma.
const QList<TFeedEvent> FirstFeed{{QStringLiteral("a@x"), QStringLiteral("Alpha"), QStringLiteral("20240601T100000Z"),
                                   FeedAlert},
                                  {QStringLiteral("b@x"), QStringLiteral("Beta"), QStringLiteral("20240602T100000Z")},
                                  {QStringLiteral("c@x"), QStringLiteral("Gamma"), QStringLiteral("20240603T100000Z")}};

TEST_F(ICalFeedNetTest, firstRunImportsLaterRunsFollowTheFeedAndTheScheduleHoldsBetween) {
    std::atomic<int> version{1};
    vexatest::HttpServer server([&](const vexatest::HttpRequest&) {
        if (version == 1) return ICalAnswer(FeedDocument(FirstFeed));
        // Beta changed, Gamma gone.
        return ICalAnswer(FeedDocument({FirstFeed[0], {QStringLiteral("b@x"), QStringLiteral("Beta moved"),
                                                      QStringLiteral("20240605T100000Z")}}));
    });
    const qint32 id = AddProfile(server.URL(QStringLiteral("/team.ics")));
    ASSERT_EQ(Run(id), QString());
    EXPECT_EQ(Titles(id), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
    EXPECT_FALSE(Param(id, QStringLiteral("LastSyncTime")).isEmpty());
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders")), 0);
    // Kept to compare with the ids after the second import. The same id for "b@x", despite its new
    // title and date, shows that the row was changed and not deleted and added again.
    const QList<qint64> first = EventIDs(id);

    version = 2;
    // RunEvery 60: half an hour later nothing is fetched, an hour later it is.
    TDateTime::SetClockForTesting(Now + 30.0 / 1440);
    // A run that is not yet due ends without an error, so the request count has to prove that
    // nothing was fetched. The server already offers the changed feed, which would also show in
    // the titles.
    ASSERT_EQ(Run(id), QString());
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(Titles(id).size(), 3);
    // Clock values are in days, and a day has 1440 minutes, so this is 61 minutes: just past the
    // interval of 60.
    TDateTime::SetClockForTesting(Now + 61.0 / 1440);
    ASSERT_EQ(Run(id), QString());
    EXPECT_EQ(server.RequestCount(), 2);
    EXPECT_EQ(Titles(id), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta moved")}));
    // The paired events were updated in place.
    EXPECT_EQ(EventIDs(id), first.mid(0, 2));
}

// Each case has a good first run, then a due run that gets the bad answer. The run must report an
// error, and both the titles and LastSyncTime must be what they were before it.
TEST_F(ICalFeedNetTest, aRunThatFailsAfterItsFirstSuccessLeavesCalendarAndProfileAsTheyWere) {
    // An import that fails midway: the engine refuses a to-do of the
    // document after its events were written.
    Exec(QStringLiteral("create trigger FEED_TEST_REFUSE for TODOS before insert or update as begin "
                        "if (new.TITLE = 'Refused') then exception NORIGHTS; end"));
    struct TCase {
        const char* Name;
        std::function<vexatest::HttpResponse()> Answer;
        const char* Error; // a part of the raised text
    };
    QByteArray changedThenRefused = FeedDocument(
        {{QStringLiteral("a@x"), QStringLiteral("Alpha changed"), QStringLiteral("20240601T100000Z")},
         {QStringLiteral("n@x"), QStringLiteral("New"), QStringLiteral("20240604T100000Z")}});
    // Placed behind the events, so "Alpha changed" and "New" are already written when the to-do is
    // refused. The unchanged titles then show that these writes were undone.
    changedThenRefused.insert(changedThenRefused.indexOf("END:VCALENDAR"),
                              "BEGIN:VTODO\r\nUID:r@x\r\nSUMMARY:Refused\r\nEND:VTODO\r\n");
    const TCase cases[] = {
        {"cut before its end",
         [] { return ICalAnswer(FeedDocument({{QStringLiteral("a@x"), QStringLiteral("Alpha cut"),
                                             QStringLiteral("20240601T100000Z")}}, QString(), false)); },
         "Invalid server response"},
        {"no calendar at all", [] { return ICalAnswer("<html>maintenance</html>"); }, "Invalid server response"},
        {"server error", [] { return Answered(500); }, "500"},
        {"redirect to another scheme", [] { return vexatest::HttpResponse::Redirect("ftp://127.0.0.1/team.ics"); },
         "Refused"},
        {"import refused midway", [&] { return ICalAnswer(changedThenRefused); }, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has its own server and profile, so no calendar or sync time carries over from
        // the case before.
        std::atomic<bool> good{true};
        vexatest::HttpServer server([&](const vexatest::HttpRequest&) {
            return good ? ICalAnswer(FeedDocument(FirstFeed)) : c.Answer();
        });
        const qint32 id = AddProfile(server.URL(QStringLiteral("/team.ics")));
        // The first run must succeed, since the checks below compare with the calendar and the
        // time it leaves behind.
        ASSERT_EQ(Run(id), QString());
        const QStringList before = Titles(id);
        const QString lastSync = Param(id, QStringLiteral("LastSyncTime"));
        good = false;
        // Two hours are more than the profile's 60 minutes, so the run is due. Otherwise it would
        // end without asking the server and no error would come.
        TDateTime::SetClockForTesting(Now + 2.0 / 24);
        const QString error = Run(id);
        // Set back for the next case. Without this its first and second run would both fall two
        // hours later, and the second would not be due.
        TDateTime::SetClockForTesting(Now);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.contains(QLatin1String(c.Error))) << error.toStdString();
        EXPECT_EQ(Titles(id), before);
        EXPECT_EQ(Param(id, QStringLiteral("LastSyncTime")), lastSync);
    }
}

// The user cancels once the download is in: the imports see it on the
// thread's status.
class TCancelAfterDownload : public TICalFeedSyncHost {
public:
    // The status is used without a null test, so it must exist by then; the base call therefore
    // comes first. The host is called on the thread of the run, so StatusThreadID() names that
    // thread's status.
    void ShowStatus(const QString& Title, int Steps) override {
        TICalFeedSyncHost::ShowStatus(Title, Steps);
        FindStatus(StatusThreadID())->Cancel = true;
    }
    // Keeps the host itself from reporting a cancel, so the flag on the status is the only thing
    // that can stop the run.
    bool Cancelled() override { return false; }
};

TEST_F(ICalFeedNetTest, aCancelDuringTheImportsLeavesCalendarAndProfileAsTheyWere) {
    std::atomic<bool> changed{false};
    vexatest::HttpServer server([&](const vexatest::HttpRequest&) {
        // The changed feed shares no event with the first one. Had the cancelled run taken effect,
        // the three old titles would be gone and "Other" would be there.
        return ICalAnswer(FeedDocument(changed ? QList<TFeedEvent>{{QStringLiteral("z@x"), QStringLiteral("Other"),
                                                                    QStringLiteral("20240609T100000Z")}}
                                               : FirstFeed));
    });
    const qint32 id = AddProfile(server.URL(QStringLiteral("/team.ics")));
    ASSERT_EQ(Run(id), QString());
    const QStringList before = Titles(id);
    const QString lastSync = Param(id, QStringLiteral("LastSyncTime"));
    changed = true;
    TDateTime::SetClockForTesting(Now + 2.0 / 24);
    TCancelAfterDownload host;
    // A cancelled run ends without an error, unlike the failures in the test above.
    EXPECT_EQ(Run(id, &host), QString());
    // The second request shows that the feed was downloaded, so the run was stopped during the
    // imports and not before them.
    EXPECT_EQ(server.RequestCount(), 2);
    EXPECT_EQ(Titles(id), before);
    EXPECT_EQ(Param(id, QStringLiteral("LastSyncTime")), lastSync);
}

TEST_F(ICalFeedNetTest, theLogTakesTheHeadOfTheAnswerAndNoPassword) {
    vexatest::TempFolder logs, certificates;
    const QString savedLogs = LogsDir;
    // The log folder is a global, so the old value is kept and put back as soon as the thread has
    // ended, ahead of the checks that follow.
    LogsDir = logs.Path() + u'/';
    Settings::Sync::FullLogs.Set(true);
    const vexatest::TlsIdentity identity = vexatest::TlsIdentity::Make(certificates.Path());
    // Makes the test server's certificate acceptable to the client. The profile's login then
    // travels over https, so there is a password that could end up in the log.
    THTTPClient::SetDefaultCAFile(identity.CAFile);
    QList<TFeedEvent> events = FirstFeed;
    // A long description puts the end of the document far beyond the part logged.
    events[0].Extra << QStringLiteral("DESCRIPTION:") + QString(ICalFeedMaxLoggedBytes, u'd');
    // The last event comes after the long description, so its title can be in the log only if more
    // than the head of the answer was written.
    events[2].Summary = QStringLiteral("TailMarker");
    vexatest::HttpServer server(identity, [&](const vexatest::HttpRequest&) { return ICalAnswer(FeedDocument(events)); });
    const qint32 id = AddProfile(server.URL(QStringLiteral("/team.ics")), {}, QStringLiteral("ann"),
                                 QStringLiteral("pa55-secret"));
    QByteArray text;
    // Does not use Run(), because the log object has to live on the thread of the run, and the
    // file is read there while that object still exists.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        TThreadLog log(QStringLiteral("SyncThread"));
        // Exceptions are dropped here. A failed run still shows below, through the missing "Sync
        // done" or the number of titles.
        try {
            auto db = Connect(QStringLiteral("SYSDBA"));
            TThreadParamList list(*db);
            list.Load(id);
            TICalFeedSyncHost host;
            SyncICalFeed(*db, *list.FindParam(id), host);
        } catch (...) {
        }
        QFile file(log.FileName());
        if (file.open(QIODevice::ReadOnly)) text = file.readAll();
    }));
    thread->start();
    ASSERT_TRUE(thread->wait(60000));
    LogsDir = savedLogs;
    EXPECT_TRUE(text.contains("Getting feed content...")) << text.left(300).constData();
    EXPECT_TRUE(text.contains("BEGIN:VCALENDAR"));
    EXPECT_TRUE(text.contains("Sync done"));
    EXPECT_FALSE(text.contains("TailMarker"));
    // The description alone is as long as the logging limit. Twice that limit leaves room for the
    // log's other lines.
    EXPECT_LT(text.size(), 2 * ICalFeedMaxLoggedBytes);
    EXPECT_FALSE(text.contains("pa55-secret"));
    // All three events are there, so the limit shortened only the log and not the imported
    // document.
    EXPECT_EQ(Titles(id).size(), 3);
}

TEST_F(ICalFeedNetTest, aBodyAboveTheLimitIsRefused) {
    QByteArray big = FeedDocument(FirstFeed);
    // The filler alone is as long as the limit, as "X-" replaces two of its characters, so
    // together with the events the body is above it.
    big.insert(big.indexOf("END:VCALENDAR"), QByteArray(ICalFeedMaxBody, 'x').replace(0, 2, "X-"));
    vexatest::HttpServer server([&](const vexatest::HttpRequest&) { return ICalAnswer(big); });
    const qint32 id = AddProfile(server.URL(QStringLiteral("/team.ics")));
    EXPECT_FALSE(Run(id).isEmpty());
    // The refusal comes on the very first run, so there must be neither events nor a sync time.
    EXPECT_TRUE(Titles(id).isEmpty());
    EXPECT_TRUE(Param(id, QStringLiteral("LastSyncTime")).isEmpty());
}

TEST_F(ICalFeedNetTest, webcalIsFetchedOverHTTPSAndCredentialsTravelOnlyEncryptedOrWhenAskedForOverHTTP) {
    vexatest::TempFolder certificates;
    const vexatest::TlsIdentity identity = vexatest::TlsIdentity::Make(certificates.Path());
    THTTPClient::SetDefaultCAFile(identity.CAFile);
    // The header value of HTTP Basic authentication: the word Basic, then login and password
    // joined by ':' in base64.
    const QByteArray basic = "Basic " + QByteArray("ann:s3cret").toBase64();
    // Plain HTTP servers that challenge (or not) requests without a login.
    const auto answer = [&](bool challenge) {
        // challenge is captured by value because it is a parameter of the outer lambda, which has
        // returned by the time the server calls the handler. The login text is a local of the test
        // and can be captured by reference.
        return [&, challenge](const vexatest::HttpRequest& r) {
            if (challenge && r.Header("Authorization") != basic)
                return Answered(401, {{"WWW-Authenticate", "Basic realm=\"feed\""}});
            return ICalAnswer(FeedDocument(FirstFeed));
        };
    };
    // This server never asks for a login, so a header in its only request shows that the client
    // sent it unasked. The open server does the same over plain http, where no header may come.
    vexatest::HttpServer secure(identity, answer(false));
    vexatest::HttpServer challenging(answer(true));
    vexatest::HttpServer open(answer(false));
    struct TCase {
        const char* Name;
        vexatest::HttpServer* Server;
        QString URL;
        QList<QByteArray> Authorizations; // of the requests in order
    };
    const QString securePath = secure.URL(QStringLiteral("/team.ics")).mid(QStringLiteral("https://").size());
    const TCase cases[] = {
        {"webcal over TLS, the login at once", &secure, QStringLiteral("WEBCAL://") + securePath, {basic}},
        {"http after the server's challenge", &challenging, challenging.URL(QStringLiteral("/team.ics")),
         {QByteArray(), basic}},
        {"http never asked", &open, open.URL(QStringLiteral("/team.ics")), {QByteArray()}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Requests are counted from here on, so only those of this case's run are compared.
        const int before = c.Server->RequestCount();
        const qint32 id = AddProfile(c.URL, {}, QStringLiteral("ann"), QStringLiteral("s3cret"));
        ASSERT_EQ(Run(id), QString());
        EXPECT_EQ(Titles(id).size(), 3);
        const std::vector<vexatest::HttpRequest> requests = c.Server->Requests();
        // Must hold before the loop, which reads one request for each expected header. A
        // challenged login takes two requests, the first without the header and the second with
        // it.
        ASSERT_EQ(int(requests.size()) - before, c.Authorizations.size());
        for (qsizetype i = 0; i < c.Authorizations.size(); ++i)
            EXPECT_EQ(requests[size_t(before + i)].Header("Authorization"), c.Authorizations[i]);
        // The address stays as typed.
        TThreadParamList list(*DB);
        list.Load(id);
        EXPECT_EQ(list.FindParam(id)->URL(), c.URL);
    }
}

TEST_F(ICalFeedNetTest, anOlderProfilesLoginLinesMoveToTheProfilesCredentialsOnce) {
    vexatest::TempFolder certificates;
    const vexatest::TlsIdentity identity = vexatest::TlsIdentity::Make(certificates.Path());
    THTTPClient::SetDefaultCAFile(identity.CAFile);
    vexatest::HttpServer server(identity, [](const vexatest::HttpRequest&) { return ICalAnswer(FeedDocument(FirstFeed)); });
    // The login is given only as lines among the parameters; the profile's own login and password
    // stay empty until the run.
    const qint32 id = AddProfile(server.URL(QStringLiteral("/team.ics")),
                                 {QStringLiteral("Username=ann"), QStringLiteral("Password=s3cret")});
    ASSERT_EQ(Run(id), QString());
    // The very first request carries the header, so the run that moves the lines already uses
    // them.
    EXPECT_EQ(server.Requests().at(0).Header("Authorization"), "Basic " + QByteArray("ann:s3cret").toBase64());
    TThreadParamList list(*DB);
    list.Load(id);
    const TThreadParam* p = list.FindParam(id);
    // An index of -1 means that no line of this name is left.
    EXPECT_EQ(p->Params().IndexOfName(QStringLiteral("Password")), -1);
    EXPECT_EQ(p->Params().IndexOfName(QStringLiteral("Username")), -1);
    EXPECT_EQ(p->Login(), QStringLiteral("ann"));
    EXPECT_EQ(p->Password(), QStringLiteral("s3cret"));
    // Nothing of the password is left in the row.
    const QString row = DB->ReadFieldAsString(QStringLiteral("select Params from ThreadView where idThread=:P0"), id) +
                        DB->ReadFieldAsString(QStringLiteral("select Login from ThreadView where idThread=:P0"), id);
    // Reads the stored columns themselves, not the profile object, which hands out the password
    // through Password().
    EXPECT_FALSE(row.contains(QStringLiteral("s3cret")));
}

TEST_F(ICalFeedNetTest, attachmentsTakeTheBaseNameOfTheServersFileNameOnly) {
    // Started without a handler, because the feed has to contain the server's own address, which
    // is known only once it exists.
    vexatest::HttpServer server;
    const QString base = server.URL(QStringLiteral("/files/"));
    // The names are percent-encoded: %2F is '/', %5C is '\' and %2E is '.'. Decoded, the first is
    // "../../evil.txt" and must become "evil.txt", the second "sub\..\win.txt" and must become
    // "win.txt", while the third is ".." and leaves no usable name. With the 404 for
    // "missing.txt", three of the five addresses give an attachment.
    const QStringList attach{QStringLiteral("ATTACH:") + base + QStringLiteral("..%2F..%2Fevil.txt"),
                             QStringLiteral("ATTACH:") + base + QStringLiteral("sub%5C..%5Cwin.txt"),
                             QStringLiteral("ATTACH:") + base + QStringLiteral("%2E%2E"),
                             QStringLiteral("ATTACH:") + base + QStringLiteral("missing.txt"),
                             QStringLiteral("ATTACH:") + base + QStringLiteral("plain.txt")};
    const QByteArray document = FeedDocument(
        {{QStringLiteral("a@x"), QStringLiteral("With files"), QStringLiteral("20240601T100000Z"), attach}});
    server.SetHandler([&, base](const vexatest::HttpRequest& r) {
        if (r.Path() == "/team.ics") return ICalAnswer(document);
        if (r.Path().startsWith("/files/missing")) return Answered(404);
        return vexatest::HttpResponse::Text("data of " + r.Path());
    });
    // The default profile drops attachments, so this test has to turn that off.
    const qint32 id = AddProfile(server.URL(QStringLiteral("/team.ics")), {QStringLiteral("RemoveAttachments=0")});
    ASSERT_EQ(Run(id), QString());
    const QList<qint64> events = EventIDs(id);
    ASSERT_EQ(events.size(), 1);
    TAttachmentList attachments(*DB, events[0]);
    attachments.Load(true);
    QStringList names;
    for (qsizetype i = 0; i < attachments.Count(); ++i) {
        names << attachments.Get(i)->FileName();
        // The attachment must hold the downloaded file and not just refer to its address.
        EXPECT_FALSE(attachments.Get(i)->IsLink()) << attachments.Get(i)->FileName().toStdString();
    }
    // Sorted because the order in which the attachments load is not part of this test.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("evil.txt"), QStringLiteral("plain.txt"), QStringLiteral("win.txt")}));
    // Neither ".." nor an address that ends in '/' names a file, so both give an empty name.
    EXPECT_EQ(ICalAttachmentFileName(base + QStringLiteral("..")), QString());
    EXPECT_EQ(ICalAttachmentFileName(base), QString());
}

TEST_F(ICalFeedNetTest, theProgressFollowsTheAnnouncedSizeOrCyclesEvery102400Bytes) {
    TICalFeedSyncHost host;
    THTTPEventHandler handler(host);
    // With a total of 1000, 505 bytes are 50.5 percent, rounded up to 51. With a total of 0 the
    // bar starts again every 102400 bytes: 51200 is half of a round and gives 50, 102400 begins
    // the next at 0, and 153600 is halfway through it.
    const struct {
        qint64 Total, Received;
        int Percent;
    } rows[] = {{1000, 0, 0}, {1000, 505, 51}, {1000, 1000, 100}, {0, 51200, 50}, {0, 102400, 0}, {0, 153600, 50}};
    for (const auto& row : rows) {
        handler.WorkBegin(row.Total);
        EXPECT_EQ(handler.Percent(row.Received), row.Percent) << row.Total << " " << row.Received;
    }
}

TEST_F(ICalFeedNetTest, subscribingProbesTheAddressLogsInWhenAskedAndStoresTheProfile) {
    const QByteArray basic = "Basic " + QByteArray("ann:pw").toBase64();
    // The name comes early; the rest of the feed would take long.
    vexatest::HttpServer server([&](const vexatest::HttpRequest& r) {
        if (r.Header("Authorization") != basic)
            return Answered(401, {{"WWW-Authenticate", "Basic realm=\"feed\""}});
        // This part holds the calendar's name but no end. The closing line follows as the tail
        // after 8 seconds, so a probe that waited for the whole feed would take at least that
        // long.
        vexatest::HttpResponse answer = ICalAnswer(FeedDocument({}, QStringLiteral("Team calendar"), false));
        answer.BodyTail = "END:VCALENDAR\r\n";
        answer.StallBeforeTailMs = 8000;
        return answer;
    });
    // The schedule is reloaded after the start, so the feed's updates are planned.
    vexatest::TSyncShellFake sync;
    // References, not copies: the lists are still empty here and fill up while the subscription
    // runs.
    const QList<qint32>& started = sync.Started;
    const QStringList& calls = sync.Calls;
    TPromptAnswerer answers;
    // Prepared before the subscription starts, so the login prompt raised by the server's 401 is
    // answered without a user.
    answers.AnswerLogin(QStringLiteral("ann"), QStringLiteral("pw"));
    const QString url = server.URL(QStringLiteral("/team.ics"));
    qint64 probeMs = -1;
    QString name;
    // Registered ahead of SubscribeICalFeed(), which opens the dialog and returns only after it is
    // closed; the click on OK at the end of this function closes it.
    vexauitest::Once<TiCalFeedDialog>([&](TiCalFeedDialog* dialog) {
        QElapsedTimer clock;
        clock.start();
        // Leaving the address tests it and fills the empty name.
        dialog->URLEdExit();
        // Taken directly after the call that tests the address, and the name is read next, so the
        // probe must have finished by then.
        probeMs = clock.elapsed();
        name = dialog->NameEd->text();
        dialog->OKBtn->click();
    });
    ASSERT_TRUE(SubscribeICalFeed(*DB, url, nullptr));
    EXPECT_EQ(name, QStringLiteral("Team calendar"));
    EXPECT_LT(probeMs, vexatest::HangBoundMs);
    // A single prompt for probe and subscription together: the login given once must be kept for
    // the stored profile.
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Kind, TPromptAnswerer::pkLogin);
    ASSERT_EQ(started.size(), 1);
    // Comparing the whole list also fixes the order: the sync is started first, then the schedule
    // is reloaded.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("StartSyncThread %1").arg(started.value(0)),
                                  QStringLiteral("ReloadSyncSchedule")}));
    TThreadParamList list(*DB);
    list.Load(started[0]);
    const TThreadParam* p = list.FindParam(started[0]);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->SyncType(), stiCalFeed);
    EXPECT_EQ(p->Name(), QStringLiteral("Team calendar"));
    EXPECT_EQ(p->URL(), url);
    // In minutes, so a new subscription runs once a day.
    EXPECT_EQ(p->RunEvery(), 1440);
    EXPECT_EQ(p->Direction(), sdToVexa);
    EXPECT_EQ(p->Login(), QStringLiteral("ann"));
    EXPECT_EQ(p->Password(), QStringLiteral("pw"));
    // The password belongs to the profile's credentials and must not appear among the parameters
    // as well.
    EXPECT_EQ(p->Params().IndexOfName(QStringLiteral("Password")), -1);
    EXPECT_EQ(p->Params().Values(QStringLiteral("RemoveAlerts")), QStringLiteral("-1"));
    // Only the presence of a colour is checked, not which one was chosen.
    EXPECT_FALSE(p->Params().Values(QStringLiteral("Color")).isEmpty());
}

} // namespace
