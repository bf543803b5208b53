// The whole Microsoft 365 run against the loopback Graph service and an
// embedded program database: the kinds in their order, the item account,
// the window's days, the delta tokens kept per kind, cancel and failure,
// and the token pair written back after every run (also when the OneDrive
// client renewed it last).
#include "core/db/DB.h"
#include "core/items/SyncInfo.h"
#include "core/items/SyncProfile.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/tests/TaskTestFixture.h"
#include "core/platform/SecretStore.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/LangText.h"
#include "mail/transfer/graph/OCItems.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/microsoft/MS365Sync.h"
#include "sync/microsoft/MS365SyncRecords.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace ms365runtest {

using namespace MS365Sync;
using vexatest::MicrosoftGraphServer;

// DateRangeDays ignores blanks around the text but wants the rest to be one whole number, so " 7 "
// gives 7 while "12x" gives the default 9125 and not 12. Zero and negative numbers count as valid
// and come back unchanged: a caller must be ready for -4.
TEST(MS365Run, dateRangeDaysTakeWholeNumbersElseTheDefault) {
    struct Case {
        QString Text;
        int Days;
    };
    const std::vector<Case> cases = {{"30", 30},   {" 7 ", 7}, {"0", 0},   {"", 9125},
                                     {"ten", 9125}, {"3.5", 9125}, {"12x", 9125}, {"-4", -4}};
    for (const Case& c : cases) EXPECT_EQ(DateRangeDays(c.Text), c.Days) << c.Text.toStdString();
}

// The adapter registry is shared by the whole process. It is cleared first, so that the missing
// adapter proves the registration did the work, and cleared again at the end, so that later tests
// don't meet these adapters. One call to RegisterMS365Sync fills both types.
TEST(MS365Run, theDriverServesBothMicrosoftTypes) {
    TSyncAdapters::ClearForTesting();
    EXPECT_FALSE(TSyncAdapters::Adapter(int(stOutlookCom)));
    RegisterMS365Sync();
    EXPECT_TRUE(TSyncAdapters::Adapter(int(stOutlookCom)));
    EXPECT_TRUE(TSyncAdapters::Adapter(int(stMSToDo)));
    EXPECT_TRUE(TSyncAdapters::Registered(int(stMSToDo)));
    TSyncAdapters::ClearForTesting();
}

// Gives each test a stored two-way profile and a Graph service with one calendar, "cal1", and one
// to-do list, "l-def", both empty. A test picks the item kinds with Select, adds remote items to
// Graph, calls Run, and then compares the database, the stored profile and the requests the
// service received.
class MS365RunTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        TSecretStore::ResetForTests(Secrets.Path());
        FSavedLogs = LogsDir;
        // LogsDir is a global, so its old value is kept for TearDown. The slash is added because
        // the folder's path comes without one.
        LogsDir = Logs.Path() + u'/';
        Graph.SetClientID(QStringLiteral("vexa-ms-client"));
        // Sign-in and Graph calls go to the same server, so token grants and data requests end up
        // in one request list. The client ID is the same on both sides.
        Settings::CloudApps::MicrosoftAuthURL.Set(Graph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(Graph.URL());
        Settings::CloudApps::MicrosoftClientID.Set(QStringLiteral("vexa-ms-client"));
        Settings::Sync::FullLogs.Set(true);
        Settings::Sync::ConflictReplace.Set(false);
        SetLangTexts({{1208, QStringLiteral("Item|%s")}, {1201, QStringLiteral("Choose")}});
        FSavedZone = GraphTimeZone;
        // RemoteEvent labels its times as UTC. With the run's zone fixed to UTC too, an event
        // keeps its hours whatever zone the machine is set to.
        GraphTimeZone = QStringLiteral("UTC");

        // Empty collections are set up for the categories, calendars, lists and contacts, so a run
        // has something to read for whichever kinds a test selects. Tests add items to these same
        // paths later.
        Graph.SetCollection(QStringLiteral("/v1.0/me/outlook/masterCategories"), {});
        Graph.SetCollection(CalendarsPath(), {QJsonObject{{"id", "cal1"}, {"name", "Work"}, {"isDefaultCalendar", true}}});
        Graph.SetCollection(EventsPath("cal1"), {});
        Graph.SetCollection(ListsPath(), {QJsonObject{{"id", "l-def"},
                                                      {"displayName", "Tasks"},
                                                      {"wellknownListName", "defaultList"}}});
        Graph.SetCollection(ListsPath() + "/l-def/tasks", {});
        Graph.SetCollection(QStringLiteral("/v1.0/me/contactFolders"), {});
        Graph.SetCollection(QStringLiteral("/v1.0/me/contacts"), {});

        Params = std::make_unique<TThreadParamList>(*DB);
        // Profile is a plain pointer obtained from the Params list, and TearDown clears it before
        // it releases the list.
        Profile = Params->AddNew();
        Profile->SetSyncType(stOutlookCom);
        Profile->SetName(QStringLiteral("Office"));
        Profile->SetDirection(sd2Way);
        // The profile starts with a refresh token the server accepts but with no access token, so
        // a test's first run has to ask for a grant.
        Profile->Params().SetValue(QStringLiteral("RefreshToken"), Graph.CurrentRefreshToken());
        // Stored and Rows look the profile up by its idThreadParam, so it needs its row in the
        // database before a run.
        Profile->Store(false);
    }
    // Undoes SetUp from the profile outwards. Params was built on the test database, so it goes
    // before the base class ends its part. The settings, the log folder and the time zone outlive
    // the test and would otherwise leak into the next one.
    void TearDown() override {
        Profile = nullptr;
        Params.reset();
        GraphTimeZone = FSavedZone;
        ClearLangTexts();
        // MicrosoftRedirectURL is reset here although SetUp leaves it alone, because the redirect
        // test changes it.
        for (TTextSetting* s : {&Settings::CloudApps::MicrosoftAuthURL, &Settings::CloudApps::MicrosoftGraphURL,
                                &Settings::CloudApps::MicrosoftClientID, &Settings::CloudApps::MicrosoftRedirectURL})
            s->Reset();
        Settings::Sync::FullLogs.Reset();
        Settings::Sync::ConflictReplace.Reset();
        LogsDir = FSavedLogs;
        TSecretStore::ResetForTests();
        TaskDBTest::TearDown();
    }

    static QString CalendarsPath() { return QStringLiteral("/v1.0/me/calendars"); }
    static QString EventsPath(const QString& Calendar) {
        return CalendarsPath() + u'/' + Calendar + QStringLiteral("/calendarview");
    }
    static QString ListsPath() { return QStringLiteral("/v1.0/me/todo/lists"); }
    // Builds a one-hour event. TDateTime values count in days, so 10.0 / 24 is ten hours: for a
    // Day at midnight the event runs from 10:00 to 11:00. Its last change lies 30 days before Day.
    // Start and end carry their zone in a field of their own, while the change time needs the 'Z'
    // appended.
    static QJsonObject RemoteEvent(const QString& ID, const QString& Subject, TDateTime Day) {
        return QJsonObject{
            {"id", ID},
            {"subject", Subject},
            {"type", "singleInstance"},
            {"start", QJsonObject{{"dateTime", OCFormatDateTime(TDateTime(Day.Value() + 10.0 / 24), false)},
                                  {"timeZone", "UTC"}}},
            {"end", QJsonObject{{"dateTime", OCFormatDateTime(TDateTime(Day.Value() + 11.0 / 24), false)},
                                {"timeZone", "UTC"}}},
            {"lastModifiedDateTime", OCFormatDateTime(TDateTime(Day.Value() - 30), false) + u'Z'}};
    }

    // Replaces the profile's kinds, it does not add to them, and stores the profile at once.
    void Select(std::initializer_list<TItemType> Types) {
        TItemTypes bits = 0;
        for (TItemType t : Types) bits |= ItemTypeBit(t);
        Profile->SetItemTypes(bits);
        Profile->Store(false);
    }
    // The profile as the next run loads it.
    QString Stored(const QString& Key) {
        // A fresh list is loaded from the database, so the answer shows what was really written
        // and not what the Profile object still holds in memory.
        TThreadParamList list(*DB);
        list.Load(Profile->idThreadParam());
        // The empty string also stands for a profile that could not be loaded, so an isEmpty check
        // reads the same in both cases.
        return list.Count() ? list.Get(0)->Params().Values(Key) : QString();
    }
    // Counts the sync records of this profile for one kind of item. The sync type is a parameter
    // because records may be filed under another type than the profile's own, as the to-do test
    // shows.
    qint64 Rows(int SyncType, qint32 Kind) {
        return Count(QStringLiteral("select count(*) from SyncInfo where SyncType=%1 and idDevice=%2 and idDatabase=%3")
                         .arg(SyncType)
                         .arg(Profile->idThreadParam())
                         .arg(Kind));
    }
    // The titles of the account's events around the test's day.
    QStringList EventTitles(qint32 Account) {
        TTaskList list(*DB);
        // The window of one day before to two days after Day takes in the events of RemoteEvent,
        // which start ten hours into Day.
        list.LoadAccount(Account, TDateTime(Day.Value() - 1), TDateTime(Day.Value() + 2));
        QStringList titles;
        for (qsizetype i = 0; i < list.Count(); ++i) titles << list.Get(i)->Title();
        return titles;
    }
    // Requests whose path begins with Prefix since request number From.
    int RequestsTo(const QString& Prefix, size_t From = 0) const {
        // The match is on the beginning of the path, so one prefix can cover several collections:
        // "/v1.0/me/contact" catches both the contact folders and the contacts, and the calendars
        // path also catches the views of single calendars.
        int n = 0;
        const auto all = Graph.Requests();
        for (size_t i = From; i < all.size(); ++i)
            if (QString::fromUtf8(all[i].Path()).startsWith(Prefix)) ++n;
        return n;
    }

    // What a run left behind. Error is empty when nothing was thrown, Points lists the places
    // where the run asked about a cancel, in their order, and Conflicts counts records, not
    // questions.
    struct TResult {
        QString Error;
        QByteArray Log;
        QStringList Points;
        int Conflicts = 0;
    };
    // One run with a log of the test's own; Cancel says where the user
    // pressed Cancel, the conflicts are declined.
    TResult Run(const std::function<bool(const QString&)>& Cancel = {},
                const std::function<void(std::vector<::TSyncItems>&)>& Choose = {}) {
        TResult r;
        TMS365RunUser user;
        user.AskConflicts = [&](std::vector<::TSyncItems>& Records) {
            // The records are counted before the answer is chosen, so declined conflicts show up
            // in the result as well.
            r.Conflicts += int(Records.size());
            if (!Choose) return false;
            Choose(Records);
            return true;
        };
        user.Cancelled = [&](const QString& Point) {
            // The point is noted before Cancel is asked, so the one where the run was cancelled is
            // the last in the list.
            r.Points << Point;
            return Cancel && Cancel(Point);
        };
        {
            // The block keeps the log object alive while its file is read back, and ends it before
            // the result is returned. An exception is caught inside the block, so a failed run
            // yields its log too.
            TThreadLog log(QStringLiteral("MS365RunTest"));
            try {
                OutlookComSync(*DB, *Profile, user);
            } catch (const std::exception& e) {
                r.Error = QString::fromUtf8(e.what());
            }
            QFile file(log.FileName());
            if (file.open(QIODevice::ReadOnly)) r.Log = file.readAll();
        }
        return r;
    }

    vexatest::TempFolder Secrets, Logs;
    QString FSavedLogs, FSavedZone;
    MicrosoftGraphServer Graph;
    std::unique_ptr<TThreadParamList> Params;
    TThreadParam* Profile = nullptr;
};

// A profile of the to-do type runs through the same driver as a full Microsoft 365 profile,
// limited here to the to-dos. The categories are fetched as well, although no kind selected asks
// for them by name, while calendars and contacts get no request.
TEST_F(MS365RunTest, aToDoProfileRunsCategoriesAndToDosWithRowsOfTheMicrosoftType) {
    Profile->SetSyncType(stMSToDo);
    Select({itToDo});
    Graph.AddCollectionItem(ListsPath() + "/l-def/tasks",
                            QJsonObject{{"id", "t-milk"}, {"title", "Milk"}, {"status", "notStarted"}});
    const TResult r = Run();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_TRUE(r.Log.contains("Start Sync Office"));
    EXPECT_TRUE(r.Log.contains("SyncToDos"));
    EXPECT_TRUE(r.Log.contains("Sync OK"));
    EXPECT_FALSE(r.Log.contains("SyncTasks"));
    EXPECT_EQ(r.Points, QStringList{QStringLiteral("SyncToDos")});
    EXPECT_GT(RequestsTo(QStringLiteral("/v1.0/me/outlook/masterCategories")), 0);
    EXPECT_EQ(RequestsTo(CalendarsPath()), 0);
    EXPECT_EQ(RequestsTo(QStringLiteral("/v1.0/me/contacts")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos where Title='Milk'")), 1);
    // The record is filed under stOutlookCom even though the profile is of type stMSToDo. Code
    // that looks up sync records of a to-do profile must use that type, or it finds nothing.
    EXPECT_EQ(Rows(stOutlookCom, dbToDos), 1);
    EXPECT_EQ(Rows(stMSToDo, dbToDos), 0);
    EXPECT_FALSE(Stored(QStringLiteral("ToDoDeltaTokens")).isEmpty());
    // The pair the service rotated is the one the next run starts from.
    EXPECT_EQ(Stored(QStringLiteral("RefreshToken")), Graph.CurrentRefreshToken());
    // The stored access token opens the next run without a new grant.
    const int grants = Graph.TokenGrants();
    // The second run meets the same remote task. The unchanged grant count shows that the access
    // token was reused, and the title count of one shows that the to-do was recognised and not
    // added again.
    EXPECT_TRUE(Run().Error.isEmpty());
    EXPECT_EQ(Graph.TokenGrants(), grants);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos where Title='Milk'")), 1);
}

// Runs the same profile first without and then with SyncCalendars. The switch decides where new
// events go: account 1, or an account whose number is the profile's own id.
TEST_F(MS365RunTest, calendarsOfTheirOwnMakeTheProfilesAccountOnceOtherwiseAccountOneHoldsTheEvents) {
    Select({itTask});
    Graph.AddCollectionItem(EventsPath("cal1"), RemoteEvent("ev1", "Review", Day));
    const qint32 id = Profile->idThreadParam();
    const QString accounts = QStringLiteral("select count(*) from Accounts where idAccount=%1").arg(id);

    TResult r = Run();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(Count(accounts), 0);
    EXPECT_EQ(Rows(stOutlookCom, dbCalendars), 0);
    EXPECT_EQ(EventTitles(1), QStringList{QStringLiteral("Review")});

    // Events met from now on live in the profile's own account.
    Profile->Params().SetValue(QStringLiteral("SyncCalendars"), QStringLiteral("1"));
    Profile->Store(false);
    Graph.AddCollectionItem(EventsPath("cal1"), RemoteEvent("ev2", "Standup", Day));
    // The first pass creates the account and the calendar, and the second must find them again: a
    // count of 2 would mean that they are made anew per run. "Review" is missing from the expected
    // titles because it stays in account 1, where the earlier run put it.
    for (int run = 0; run < 2; ++run) {
        r = Run();
        ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
        EXPECT_EQ(Count(accounts), 1) << run;
        EXPECT_EQ(Rows(stOutlookCom, dbCalendars), 1) << run;
        EXPECT_EQ(EventTitles(id), QStringList{QStringLiteral("Standup")}) << run;
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Calendars where idAccount=%1").arg(id)), 1);
}

TEST_F(MS365RunTest, tokensOfCalendarsTheServiceNoLongerHasAreDropped) {
    Select({itTask});
    // The stored form is a quoted pair, the calendar's ID, a blank and its token. The service has
    // no calendar "gone-cal", so this entry has nothing to belong to.
    Profile->Params().SetValue(QStringLiteral("TaskDeltaTokens"), QStringLiteral("\"gone-cal old-token\""));
    Profile->Store(false);
    const TResult r = Run();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    // The text is parsed back and not compared as a string, as the token for cal1 is made up by
    // the service. A count of 1 shows that the new token took the place of the old entry and was
    // not added beside it.
    TDeltaTokens tokens;
    tokens.SetText(Stored(QStringLiteral("TaskDeltaTokens")));
    EXPECT_TRUE(tokens.Value(QStringLiteral("gone-cal")).isEmpty());
    EXPECT_FALSE(tokens.Value(QStringLiteral("cal1")).isEmpty());
    EXPECT_EQ(tokens.Count(), 1);
}

// The run asks about a cancel after a kind is done, here with "SyncTasks" after the events. A yes
// ends it without an error and without "Sync OK", and neither lists nor contacts are requested.
TEST_F(MS365RunTest, aCancelAfterTheEventsSkipsTheLaterStepsAndStillStoresTheTokens) {
    Select({itTask, itToDo, itContact});
    Graph.AddCollectionItem(EventsPath("cal1"), RemoteEvent("ev1", "Review", Day));
    const QString before = Profile->Params().Values(QStringLiteral("RefreshToken"));
    const TResult r = Run([](const QString& Point) { return Point == u"SyncTasks"; });
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Points, QStringList{QStringLiteral("SyncTasks")});
    EXPECT_EQ(RequestsTo(ListsPath()), 0);
    EXPECT_EQ(RequestsTo(QStringLiteral("/v1.0/me/contact")), 0);
    EXPECT_FALSE(r.Log.contains("Sync OK"));
    EXPECT_FALSE(r.Log.contains("SyncToDos"));
    // The cancelled step keeps no tokens of its own; the pair goes back.
    EXPECT_TRUE(Stored(QStringLiteral("TaskDeltaTokens")).isEmpty());
    // The token must differ from the one the run began with, which proves that the service issued
    // a new pair. Had the run kept the old one, the next run would start from a stale token.
    EXPECT_NE(Stored(QStringLiteral("RefreshToken")), before);
    EXPECT_EQ(Stored(QStringLiteral("RefreshToken")), Graph.CurrentRefreshToken());
}

TEST_F(MS365RunTest, aFailingStepEndsTheRunWithItsErrorAndTheTokensWrittenBack) {
    Select({itTask, itToDo});
    Graph.AddCollectionItem(EventsPath("cal1"), RemoteEvent("ev1", "Review", Day));
    // The fault sits on the to-do lists, which come after the events, so the run fails with one
    // step finished and one begun.
    Graph.FailNext("GET", "/v1.0/me/todo/lists", MicrosoftGraphServer::Fault::MalformedJSON, 4);
    const TResult r = Run();
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_FALSE(r.Log.contains("Sync OK"));
    // The same text reaches the caller as an exception and the user's log, so either place is
    // enough to tell what stopped the run.
    EXPECT_TRUE(r.Log.contains(r.Error.toUtf8())) << r.Log.toStdString();
    EXPECT_EQ(Stored(QStringLiteral("RefreshToken")), Graph.CurrentRefreshToken());
    // The events step before it stays done, with its tokens.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from Tasks where Title='Review'")), 1);
    EXPECT_FALSE(Stored(QStringLiteral("TaskDeltaTokens")).isEmpty());
    EXPECT_TRUE(Stored(QStringLiteral("ToDoDeltaTokens")).isEmpty());
    EXPECT_EQ(Rows(stOutlookCom, dbToDoLists), 0);
}

// Syncs one task, then changes it on both sides before each of two runs. The first run's question
// is declined, the second one's is answered in favour of the service.
TEST_F(MS365RunTest, aToDoChangedOnBothSidesIsAskedAboutAndTheAnswerIsApplied) {
    Select({itToDo});
    const QString tasks = ListsPath() + "/l-def/tasks";
    Graph.AddCollectionItem(tasks, QJsonObject{{"id", "t-milk"},
                                               {"title", "Milk"},
                                               {"status", "notStarted"},
                                               {"lastModifiedDateTime", OCFormatDateTime(Now, false) + u'Z'}});
    ASSERT_TRUE(Run().Error.isEmpty());
    // Gives both sides a change later than the last run. With Now at 12:00:00, the remote edit is
    // dated 12:00:30, the local one is stored with the clock at 12:01:00, and the next run starts
    // at 12:01:01. The clock has to move on, or the edits could not be told from the state already
    // synced.
    const auto editBoth = [&](const QString& Remote, const QString& Local) {
        for (QJsonObject o : Graph.CollectionItems(tasks)) {
            // The task is taken out and put back under the same ID, so the run sees an edit of a
            // known task and not a new one.
            Graph.RemoveCollectionItem(tasks, "t-milk");
            o.insert("title", Remote);
            o.insert("lastModifiedDateTime", OCFormatDateTime(TDateTime(Now.Value() + 30.0 / 86400), false) + u'Z');
            Graph.AddCollectionItem(tasks, o);
        }
        Now = TDateTime(Now.Value() + 60.0 / 86400);
        TDateTime::SetClockForTesting(Now);
        TToDoList todos(*DB);
        todos.LoadAccount(1);
        // A failed ASSERT inside a lambda leaves just the lambda, not the test; the checks after
        // the call still run.
        ASSERT_EQ(todos.Count(), 1);
        todos.Get(0)->SetTitle(Local);
        todos.Get(0)->Store(false);
        Now = TDateTime(Now.Value() + 1.0 / 86400);
        TDateTime::SetClockForTesting(Now);
    };
    // Returns an empty title unless the account holds exactly one to-do, so a duplicate made by a
    // run fails the comparison as well.
    const auto title = [&] {
        TToDoList todos(*DB);
        todos.LoadAccount(1);
        return todos.Count() == 1 ? todos.Get(0)->Title() : QString();
    };
    // Declined: nothing changes here, and the question comes again.
    editBoth(QStringLiteral("Oat milk"), QStringLiteral("Soy milk"));
    TResult r = Run();
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Conflicts, 1);
    EXPECT_EQ(title(), QStringLiteral("Soy milk"));
    // The service's version chosen.
    editBoth(QStringLiteral("Oat milk"), QStringLiteral("Soy milk"));
    r = Run({}, [](std::vector<::TSyncItems>& Records) {
        // Direction 1 lets the service's version win, so "Oat milk" replaces the local "Soy milk"
        // although the local edit is the later one.
        for (::TSyncItems& c : Records) c.Direction = 1;
    });
    ASSERT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(r.Conflicts, 1);
    EXPECT_EQ(title(), QStringLiteral("Oat milk"));
    EXPECT_TRUE(r.Log.contains("Sync OK"));
}

// The refresh of the run names the redirect address the settings give,
// the one the account's grant was made with.
TEST_F(MS365RunTest, theTokenRefreshSendsTheRedirectAddressOfTheSettings) {
    Select({itToDo});
    const QString redirect = QStringLiteral("http://localhost:47123/vexa-signin");
    Settings::CloudApps::MicrosoftRedirectURL.Set(redirect);
    ASSERT_TRUE(Run().Error.isEmpty());
    int refreshes = 0;
    for (const vexatest::HttpRequest& r : Graph.Requests()) {
        // Other grant types are passed over, since the check is about the refresh alone. The
        // address is percent-encoded in the form body and has to be decoded fully before it can
        // equal the setting.
        if (!r.Path().endsWith("/token")) continue;
        const QUrlQuery form(QString::fromUtf8(r.Body));
        if (form.queryItemValue(QStringLiteral("grant_type")) != QLatin1String("refresh_token")) continue;
        ++refreshes;
        EXPECT_EQ(form.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded), redirect);
    }
    // Without this count the test would also pass if no refresh had been sent and the loop had
    // checked nothing.
    EXPECT_GT(refreshes, 0);
}

// "retired" is no token the service has issued. The run must end with this exact text, and before
// it has written a to-do.
TEST_F(MS365RunTest, aRefusedRefreshTokenFailsWithTheAuthorizationError) {
    Select({itToDo});
    Profile->Params().SetValue(QStringLiteral("RefreshToken"), QStringLiteral("retired"));
    Profile->Store(false);
    const TResult r = Run();
    EXPECT_EQ(r.Error, QStringLiteral("Authorization error"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from ToDos")), 0);
}

} // namespace ms365runtest
