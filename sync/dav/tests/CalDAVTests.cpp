// The CalDAV client against the loopback DAV server: discovery of the
// principal, home set and collections, the well-known fallback and its
// redirects, collection creation, renaming, recolouring and deletion, the
// iCloud rules and what the traffic log holds.
#include "core/settings/SettingsOther.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"
#include "testing/TestSupport.h"
#include "testing/WebDAVServer.h"

#include <QUrl>
#include <gtest/gtest.h>

namespace {

using vexatest::WebDAVServer;

const QString CalUser = QStringLiteral("anna");
// The colon inside the password is deliberate. Basic credentials are joined as user:password and
// split at the first colon, so the rest must still arrive whole.
const QString CalPassword = QStringLiteral("pw:Secr3t!");

// gtest compares and prints std::string as readable text, so a failed check shows both values
// plainly.
std::string S(const QString& s) {
    return s.toStdString();
}

// gtest builds a new fixture object for each test, so the server's resources and the client's
// cached discovery results never pass from one test to the next. Server is declared before Cal and
// is therefore destroyed after it.
class CalDAVTest : public ::testing::Test {
protected:
    // The client gets its credentials here but no base URL. Each test sets that itself before its
    // first request, because the starting address is part of what is tested.
    void SetUp() override {
        Server = std::make_unique<WebDAVServer>(CalUser, CalPassword);
        Server->EnableCalDAV();
        Cal.SetUserName(CalUser);
        Cal.SetPassword(CalPassword);
        Cal.OnLog = [this](const QString& line) {
            // The lock guards Log against the reader in theTrafficLogHoldsNoPassword, which takes
            // the same mutex.
            std::lock_guard lock(LogLock);
            Log += line + u'\n';
        };
    }
    // Both values are static and outlive the fixture. Without this reset the iCloud rules or the
    // host mapping of one test would still hold in the next. TearDown also runs after a failed
    // ASSERT has left the test body early.
    void TearDown() override {
        Settings::DAV::ICloudDomain = QString();
        THTTPClient::SetTestConnectTo({});
    }
    // The path has a leading slash and no closing one, so callers append "/work" directly. For
    // this user it is /calendars/anna.
    QString Home() const { return Server->CalendarHomePath(); }
    // Turns the outcome into text, so one EXPECT_EQ checks both that an error came and what it
    // says. Only EVexaError is caught; another exception type leaves the function and fails the
    // test.
    std::string Raised(const std::function<void()>& f) {
        try {
            f();
        } catch (const EVexaError& e) {
            return S(e.Message());
        }
        return "no error";
    }
    int Port(const WebDAVServer& s) const { return QUrl(s.Address()).port(); }

    std::unique_ptr<WebDAVServer> Server;
    TCDCalendar Cal;
    std::mutex LogLock;
    QString Log;
};

// An input that already holds an escape is taken as encoded: "my%20cal x" keeps its raw space and
// only gains the slash, while "my cal" becomes "my%20cal". An empty address stays empty and does
// not turn into a lone slash.
TEST_F(CalDAVTest, baseURLsAreEncodedAndClosedWithASlash) {
    struct Case {
        const char* In;
        const char* Out;
    } cases[] = {
        {"http://127.0.0.1:1/cal/home", "http://127.0.0.1:1/cal/home/"},
        {"http://127.0.0.1:1/my cal/", "http://127.0.0.1:1/my%20cal/"},
        {"http://127.0.0.1:1/my%20cal x", "http://127.0.0.1:1/my%20cal x/"},
        {"", ""},
    };
    for (const Case& c : cases) {
        Cal.SetBaseURL(QString::fromUtf8(c.In));
        EXPECT_EQ(S(Cal.BaseURL()), c.Out) << c.In;
    }
    // The setter accepts an empty address; the error comes only when discovery needs one.
    Cal.SetBaseURL(QString());
    EXPECT_EQ(Raised([&] { Cal.UserPrincipalURL(); }), "Base URL can not be empty");
}

TEST_F(CalDAVTest, discoveryFindsPrincipalHomeAndCollections) {
    // The colour carries two extra digits, as in #RRGGBBAA. They are dropped, so the check below
    // expects pure red.
    Server->AddCalendar(Home() + QStringLiteral("/work"), QStringLiteral("Work"), QStringLiteral("#FF000080"),
                        {QStringLiteral("VEVENT"), QStringLiteral("VTODO")});
    // With no colour and no component set the collection is still listed, but with clNone and both
    // support flags false. Missing components are not read as "supports everything".
    Server->AddCalendar(Home() + QStringLiteral("/plain"), QStringLiteral("Plain"), QString(), {});
    // Of the four resources added, two must not be listed: this calendar for its missing name, and
    // the inbox because it is a plain folder. That leaves the two expected below.
    Server->AddCalendar(Home() + QStringLiteral("/nameless"), QString(), QString(),
                        {QStringLiteral("VEVENT")});
    Server->AddFolder(Home() + QStringLiteral("/inbox"));
    Cal.SetBaseURL(Server->Address() + QStringLiteral("/remote.php/dav"));
    EXPECT_EQ(S(Cal.UserPrincipalURL()), S(Server->Address() + QStringLiteral("/principals/anna/")));
    EXPECT_EQ(S(Cal.CalendarHomeSetURL()), S(Server->Address() + QStringLiteral("/calendars/anna/")));
    // This is a reference to the client's own list, and the pointers taken from it point into that
    // list. They hold until the next GetCalendars replaces the collections.
    const auto& cals = Cal.GetCalendars();
    ASSERT_EQ(cals.size(), 2u);
    // The two are told apart by name, so the test does not depend on the order in which the server
    // lists them.
    const TCDCollection* plain = cals[0]->Name() == QStringLiteral("Plain") ? cals[0].get() : cals[1].get();
    const TCDCollection* work = cals[0]->Name() == QStringLiteral("Work") ? cals[0].get() : cals[1].get();
    EXPECT_EQ(S(work->URL()), S(Server->Address() + QStringLiteral("/calendars/anna/work/")));
    EXPECT_TRUE(work->SupportVEVENT());
    EXPECT_TRUE(work->SupportVTODO());
    EXPECT_EQ(work->CalendarColor(), RGBColor(255, 0, 0));
    EXPECT_FALSE(work->CTag().isEmpty());
    EXPECT_FALSE(plain->SupportVEVENT());
    EXPECT_FALSE(plain->SupportVTODO());
    EXPECT_EQ(plain->CalendarColor(), clNone);
    // The home set is asked once per client.
    Server->ClearRecords();
    // The call must be answered from the cached value, so the cleared record list stays empty.
    Cal.CalendarHomeSetURL();
    EXPECT_TRUE(Server->Records().empty());

    // The base URL may also name a collection itself, and the calendar calls then act on that one.
    Cal.SetBaseURL(work->URL());
    EXPECT_TRUE(Cal.BaseURLIsCalendar());
    EXPECT_EQ(S(Cal.CalendarDisplayName()), "Work");
    // The inbox exists but is no calendar. Asking for its CTag raises an error, whereas asking for
    // its display name gives an empty string.
    Cal.SetBaseURL(Server->Address() + Home() + QStringLiteral("/inbox"));
    EXPECT_FALSE(Cal.BaseURLIsCalendar());
    EXPECT_EQ(Raised([&] { Cal.GetCalendarCTag(); }), "URL is not calendar");
    EXPECT_EQ(S(Cal.CalendarDisplayName()), "");
}

TEST_F(CalDAVTest, aRootThatAnswers404FallsBackToTheWellKnownAddress) {
    Cal.SetBaseURL(Server->Address());
    EXPECT_EQ(S(Cal.UserPrincipalURL()), S(Server->Address() + QStringLiteral("/principals/anna/")));
    // The client keeps the well-known address as its base, not the address the redirect led to.
    // The closing slash comes from the base URL rule; the request itself went out without it, as
    // the record below shows.
    EXPECT_EQ(S(Cal.BaseURL()), S(Server->Address() + QStringLiteral("/.well-known/caldav/")));
    const auto props = Server->RecordsOf("PROPFIND");
    // At least three requests are expected: the root that fails, the well-known address, and what
    // follows from it. The ASSERT also protects the indexing below.
    ASSERT_GE(props.size(), 3u);
    EXPECT_EQ(props[0].Status, 404);
    EXPECT_EQ(S(props[1].Path), "/.well-known/caldav");
}

TEST_F(CalDAVTest, principalHrefsAreMadeAbsoluteAndMissingAnswersNamed) {
    Cal.SetBaseURL(Server->Address() + QStringLiteral("/remote.php/dav/"));
    // The href is a bare path with a raw space. The client must add scheme, host and port and
    // encode the space.
    Server->SetPrincipalHref("/principals/anna smith/");
    EXPECT_EQ(S(Cal.UserPrincipalURL()), S(Server->Address() + QStringLiteral("/principals/anna%20smith/")));
    // A principal that names no home set.
    Server->SetPrincipalHref("/calendars/anna/");
    EXPECT_EQ(Raised([&] { Cal.CalendarHomeSetURL(); }), "Calendar home set not found");
    // An answer without a principal falls back to the well-known address,
    // which names none either.
    Server->SetPrincipalHref(" ");
    // A second client starts without anything Cal has already looked up.
    TCDCalendar none;
    none.SetUserName(CalUser);
    none.SetPassword(CalPassword);
    none.SetBaseURL(Server->Address() + QStringLiteral("/remote.php/dav/"));
    EXPECT_EQ(Raised([&] { none.UserPrincipalURL(); }), "No user-principal");
    // The base URL has moved to the well-known address even though the lookup failed there too.
    EXPECT_EQ(S(none.BaseURL()), S(Server->Address() + QStringLiteral("/.well-known/caldav/")));
}

// A 404 leads on to the well-known address, but a refused login must not: a single request goes
// out, the error surfaces and the base URL stays as it was.
TEST_F(CalDAVTest, refusedLoginsAreNotRetried) {
    for (const int status : {401, 403}) {
        Server->ClearRecords();
        // Just one request is made to fail. If the client tried again it would succeed, and both
        // the error text and the record count would show it.
        Server->Fail("PROPFIND", QString(), 1, status);
        Cal.SetBaseURL(Server->Address() + QStringLiteral("/remote.php/dav/"));
        // Twelve characters cover "HTTP/1.1 401", nine for the protocol and its space plus three
        // for the code, so the reason phrase is left out.
        EXPECT_EQ(Raised([&] { Cal.UserPrincipalURL(); }).substr(0, 12),
                  "HTTP/1.1 " + std::to_string(status));
        EXPECT_EQ(Server->Records().size(), 1u) << status;
        EXPECT_EQ(S(Cal.BaseURL()), S(Server->Address() + QStringLiteral("/remote.php/dav/")));
    }
    // Here the server itself rejects the password, with no failure injected.
    TCDCalendar wrong;
    wrong.SetUserName(CalUser);
    wrong.SetPassword(QStringLiteral("nope"));
    wrong.SetBaseURL(Server->Address() + QStringLiteral("/remote.php/dav/"));
    EXPECT_EQ(Raised([&] { wrong.UserPrincipalURL(); }), "HTTP/1.1 401 Unauthorized");
}

TEST_F(CalDAVTest, collectionsAreMadeRenamedRecolouredAndDeleted) {
    Cal.SetBaseURL(Server->Address() + QStringLiteral("/remote.php/dav/"));
    // The name holds characters that XML must escape, and also "]]>", which would end a CDATA
    // section early. It has to come back unchanged from the server and from the listing.
    const QString name = QStringLiteral("Tasks & <more> ]]> done");
    // The second argument selects the components: 2 gives VTODO, 1 gives VEVENT and 0 leaves the
    // choice open.
    const TCDCollection tasks = Cal.CreateCalendar(name, 2, RGBColor(0x12, 0x34, 0x56));
    const TCDCollection events = Cal.CreateCalendar(QStringLiteral("Events"), 1, clNone);
    // Collection URLs end in a slash while the server's paths do not, so the last character is cut
    // before the server is asked.
    const QString tasksPath = QUrl(tasks.URL()).path().chopped(1);
    const QString eventsPath = QUrl(events.URL()).path().chopped(1);
    EXPECT_TRUE(QUrl(tasks.URL()).path().startsWith(Home() + u'/'));
    EXPECT_EQ(S(Server->DisplayName(tasksPath)), S(name));
    EXPECT_EQ(S(Server->CalendarColor(tasksPath)), "#123456");
    EXPECT_EQ(Server->Components(tasksPath), QStringList{QStringLiteral("VTODO")});
    EXPECT_EQ(Server->Components(eventsPath), QStringList{QStringLiteral("VEVENT")});
    EXPECT_TRUE(Server->CalendarColor(eventsPath).isEmpty());
    EXPECT_TRUE(tasks.SupportVTODO());
    EXPECT_FALSE(tasks.SupportVEVENT());
    // A type 0 collection sends no component set.
    Server->ClearRecords();
    const TCDCollection both = Cal.CreateCalendar(QStringLiteral("Both"), 0, clNone);
    // The returned object reports both kinds although the server stored no component set for it.
    EXPECT_TRUE(both.SupportVEVENT() && both.SupportVTODO());
    EXPECT_TRUE(Server->Components(QUrl(both.URL()).path().chopped(1)).isEmpty());
    // The name travelled inside the creation request, so no later property update was needed.
    EXPECT_TRUE(Server->RecordsOf("PROPPATCH").empty());

    // The listing replaces the collections of the list; the callers' own
    // copies of the made ones stay whole.
    const auto& listed = Cal.GetCalendars();
    // The three are tasks, events and both, all made above.
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(S(tasks.Name()), S(name));
    EXPECT_TRUE(tasks.SupportVTODO());
    bool seen = false;
    for (const auto& c : listed)
        if (c->URL() == tasks.URL()) {
            seen = true;
            EXPECT_EQ(S(c->Name()), S(name));
            EXPECT_EQ(c->CalendarColor(), RGBColor(0x12, 0x34, 0x56));
        }
    EXPECT_TRUE(seen);
    const QString tasksURL = Server->Address() + tasksPath + u'/';

    Cal.SetBaseURL(tasksURL);
    // Renaming and recolouring take no collection argument; they work on the one the base URL
    // names.
    Cal.RenameCalendar(QStringLiteral("Chores"));
    Cal.ChangeCalendarColor(RGBColor(0, 0, 255));
    EXPECT_EQ(S(Server->DisplayName(tasksPath)), "Chores");
    EXPECT_EQ(S(Server->CalendarColor(tasksPath)), "#0000FF");
    EXPECT_EQ(S(Cal.CalendarDisplayName()), "Chores");

    const QString ctag = Cal.GetCalendarCTag();
    const QString token = Cal.SyncToken();
    EXPECT_FALSE(ctag.isEmpty());
    EXPECT_FALSE(token.isEmpty());
    // The PUT goes straight through the client's HTTP object to change the collection's content.
    // Both the CTag and the sync token read before it must then differ.
    Cal.HTTP().DoRequest("PUT", tasksURL + QStringLiteral("one.ics"), "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n",
                         nullptr, {});
    EXPECT_NE(S(Cal.GetCalendarCTag()), S(ctag));
    EXPECT_NE(S(Cal.SyncToken()), S(token));

    // The list is filled first so that there is an entry for the delete to remove. The loop below
    // reads Calendars(), which shows the list without asking the server again.
    Cal.GetCalendars();
    Cal.DeleteCalendar();
    EXPECT_FALSE(Server->Exists(tasksPath));
    for (const auto& c : Cal.Calendars())
        EXPECT_NE(S(c->URL()), S(tasksURL));
    // A refused delete still forgets the collection.
    Cal.GetCalendars();
    // Counted after a new listing, when events and both are left. The refused delete takes the
    // count from 2 to 1.
    const size_t before = Cal.Calendars().size();
    Cal.SetBaseURL(Server->Address() + eventsPath + u'/');
    Server->Fail("DELETE", eventsPath, 1, 403);
    EXPECT_EQ(Raised([&] { Cal.DeleteCalendar(); }), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(Cal.Calendars().size(), before - 1);
    // List and server now disagree: the collection is still there and only the client has dropped
    // it.
    EXPECT_TRUE(Server->Exists(eventsPath));
}

// The first MKCALENDAR is answered with 403. The client then creates a collection at a different
// path without a name and sends the name and colour together in a single PROPPATCH.
TEST_F(CalDAVTest, aRefusedNamedCollectionIsMadeWithoutANameAndNamedAfterwards) {
    Cal.SetBaseURL(Server->Address() + QStringLiteral("/remote.php/dav/"));
    Server->RefuseNamedMKCalendar(1);
    const TCDCollection c = Cal.CreateCalendar(QStringLiteral("Family"), 1, RGBColor(1, 2, 3));
    const auto mk = Server->RecordsOf("MKCALENDAR");
    ASSERT_EQ(mk.size(), 2u);
    EXPECT_EQ(mk[0].Status, 403);
    EXPECT_EQ(mk[1].Status, 201);
    EXPECT_NE(S(mk[0].Path), S(mk[1].Path));
    const QString path = QUrl(c.URL()).path().chopped(1);
    // The returned collection must point to the second path, since nothing was made at the first.
    EXPECT_EQ(S(path), S(mk[1].Path));
    EXPECT_EQ(S(Server->DisplayName(path)), "Family");
    EXPECT_EQ(S(Server->CalendarColor(path)), "#010203");
    EXPECT_EQ(Server->RecordsOf("PROPPATCH").size(), 1u);
}

TEST_F(CalDAVTest, iCloudDropsToDoCalendarsAndPort443AndUsesMKCOL) {
    // The setting is compared with host and port, so the loopback server counts as iCloud for this
    // test.
    Settings::DAV::ICloudDomain = QStringLiteral("127.0.0.1:%1").arg(Port(*Server));
    // With MKCALENDAR refused, creation can only succeed through MKCOL. The empty MKCALENDAR
    // record further down shows that it was not even tried first.
    Server->SetRefuseMKCalendar(true);
    Server->SetPort443Hrefs(true);
    Server->AddCalendar(Home() + QStringLiteral("/home"), QStringLiteral("Home"), QString(),
                        {QStringLiteral("VEVENT")});
    // This calendar takes events as well, yet it is dropped, because supporting VTODO is enough to
    // rule it out.
    Server->AddCalendar(Home() + QStringLiteral("/todo"), QStringLiteral("Reminders"), QString(),
                        {QStringLiteral("VEVENT"), QStringLiteral("VTODO")});
    Cal.SetBaseURL(Server->Address() + QStringLiteral("/remote.php/dav/"));
    // All three are checked before a request goes out: setting the base URL alone switches the
    // iCloud rules on.
    EXPECT_TRUE(Cal.IsiCloud());
    EXPECT_TRUE(Cal.NotZeroDepth);
    EXPECT_TRUE(Cal.BasicAuthentication());
    Server->SetAbsoluteHrefs(false);
    const auto& cals = Cal.GetCalendars();
    ASSERT_EQ(cals.size(), 1u);
    EXPECT_EQ(S(cals[0]->Name()), "Home");
    // The server's href names port 443 explicitly, and the collection URL must come out without
    // it.
    EXPECT_EQ(S(cals[0]->URL()), "https://caldav.example.com/calendars/anna/home/");
    // Basic credentials went with the very first request.
    EXPECT_FALSE(Server->Records().front().Headers.empty());
    // A 207 as the first status means there was no 401 round before it.
    EXPECT_EQ(Server->Records().front().Status, 207);

    Server->SetPort443Hrefs(false);
    const TCDCollection c = Cal.CreateCalendar(QStringLiteral("New"), 1, clNone);
    EXPECT_TRUE(Server->RecordsOf("MKCALENDAR").empty());
    EXPECT_EQ(Server->RecordsOf("MKCOL").size(), 1u);
    EXPECT_TRUE(Server->IsCalendar(QUrl(c.URL()).path().chopped(1)));
}

// The credentials would travel with a followed redirect, so the target host decides whether it is
// followed. A different port on a host of the same domain is accepted.
TEST_F(CalDAVTest, theWellKnownRedirectStaysInsideTheUsersDomain) {
    WebDAVServer other(CalUser, CalPassword);
    other.EnableCalDAV();
    const QString port = QString::number(Port(*Server));
    const QString otherPort = QString::number(Port(other));
    const QString local = QStringLiteral("127.0.0.1:");
    // Each made-up host name is mapped to the loopback address on the same port, so nothing
    // depends on name resolution.
    THTTPClient::SetTestConnectTo({{QStringLiteral("cal.vexa.localhost:") + port, local + port},
                                   {QStringLiteral("dav.vexa.localhost:") + otherPort, local + otherPort},
                                   {QStringLiteral("elsewhere.localhost:") + otherPort, local + otherPort}});
    // Another host outside the domain ends the lookup with the redirect's status line.
    Server->SetWellKnownLocation(("http://elsewhere.localhost:" + otherPort + "/remote.php/dav/").toUtf8());
    Cal.SetBaseURL(QStringLiteral("http://cal.vexa.localhost:") + port + u'/');
    EXPECT_EQ(Raised([&] { Cal.UserPrincipalURL(); }), "HTTP/1.1 301 Moved Permanently");
    // The refused target must not have seen a single request, not just a failed one.
    EXPECT_TRUE(other.Records().empty());

    // A sibling host of the same domain is followed.
    Server->SetWellKnownLocation(("http://dav.vexa.localhost:" + otherPort + "/remote.php/dav/").toUtf8());
    // The base URL is set again so that the second lookup starts from the root.
    Cal.SetBaseURL(QStringLiteral("http://cal.vexa.localhost:") + port + u'/');
    EXPECT_EQ(S(Cal.UserPrincipalURL()),
              "http://dav.vexa.localhost:" + otherPort.toStdString() + "/principals/anna/");
    ASSERT_FALSE(other.Records().empty());
    EXPECT_EQ(other.Records().front().Status, 207);
}

TEST_F(CalDAVTest, theTrafficLogHoldsNoPassword) {
    Server->AddCalendar(Home() + QStringLiteral("/work"), QStringLiteral("Work"), QString(),
                        {QStringLiteral("VEVENT")});
    Cal.SetBaseURL(Server->Address() + QStringLiteral("/remote.php/dav/"));
    Cal.GetCalendars();
    Cal.CreateCalendar(QStringLiteral("Log test"), 1, clNone);
    std::lock_guard lock(LogLock);
    // The two positive checks come first, since an empty log would pass the negative ones without
    // proving anything.
    EXPECT_TRUE(Log.contains(QStringLiteral("PROPFIND")));
    EXPECT_TRUE(Log.contains(QStringLiteral("MKCALENDAR")));
    EXPECT_FALSE(Log.contains(CalPassword));
    // Basic authentication sends user and password as base64, which anyone can decode, so that
    // form must be absent from the log as well.
    EXPECT_FALSE(Log.contains(QString::fromLatin1((CalUser + u':' + CalPassword).toUtf8().toBase64())));
}

TEST_F(CalDAVTest, itemsAreStoredOnceAsNewAndReadBackFieldByField) {
    Server->AddCalendar(Home() + QStringLiteral("/work"), QStringLiteral("Work"), QString(),
                        {QStringLiteral("VEVENT"), QStringLiteral("VTODO")});
    Cal.SetBaseURL(Server->Address() + Home() + QStringLiteral("/work/"));
    Cal.SetDefaultTimeZone(TBundledTimeZone::GetTimeZone(QStringLiteral("Europe/Berlin")));

    // The client owns the items it hands out; the test holds plain pointers and never frees them
    // itself.
    TCDEvent* e = Cal.NewEvent();
    e->SetTitle(QStringLiteral("Standup"));
    // The comma and the line break both need escaping in iCalendar text, so this value tests the
    // writing and the reading.
    e->SetDescription(QStringLiteral("Daily, short\r\nSecond line"));
    e->SetStartTime(TDateTime::Encode(2025, 3, 3, 9, 0));
    e->SetEndTime(TDateTime::Encode(2025, 3, 3, 9, 15));
    e->SetRepeatRule(QStringLiteral("FREQ=DAILY;COUNT=10"));
    // A removal exception cancels the occurrence of 5 March. A changing exception, added next,
    // gives 6 March an instance of its own, reached by the returned index.
    e->AddRemovalException(TDateTime::Encode(2025, 3, 5));
    const int moved = e->AddChangingException(TDateTime::Encode(2025, 3, 6));
    e->GetExceptionInstance(moved)->SetTitle(QStringLiteral("Standup (moved)"));
    e->GetExceptionInstance(moved)->SetStartTime(TDateTime::Encode(2025, 3, 6, 11, 0));

    // A resource of that name already there: the first store is refused.
    const QString name = ExtractHRefFileName(e->HRef());
    const QString path = Home() + QStringLiteral("/work/") + name;
    Server->AddFile(path, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(Raised([&] { e->Store(false); }), "HTTP/1.1 412 Precondition Failed");
    // As long as Stored is false, the next store is again sent as a new item.
    EXPECT_FALSE(e->Stored);
    Server->ClearRecords();
    Server->AddFolder(Home() + QStringLiteral("/work"));
    {
        // Gone again: stored as new, then once more without the condition.
        Cal.HTTP().DoRequest("DELETE", Server->Address() + path, QByteArray(), nullptr, {});
    }
    e->Store(false);
    EXPECT_TRUE(e->Stored);
    e->Store(false);
    const auto puts = Server->RecordsOf("PUT");
    ASSERT_EQ(puts.size(), 2u);
    auto header = [](const WebDAVServer::TRecord& r, const QByteArray& name) {
        for (const auto& [n, v] : r.Headers)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
        return QByteArray();
    };
    // "If-None-Match: *" makes the server refuse to overwrite an existing resource, which caused
    // the 412 above. Once the event is stored, the header must go, or its own update would be
    // refused.
    EXPECT_EQ(header(puts[0], "If-None-Match").trimmed(), "*");
    EXPECT_TRUE(header(puts[1], "If-None-Match").isEmpty());
    EXPECT_EQ(puts[1].Status, 204);

    // A separate event parses the stored text, so no value can be left over from the one that
    // wrote it.
    TCDEvent* back = Cal.NewEvent();
    back->SetiCal(QString::fromUtf8(Server->Content(path)));
    EXPECT_EQ(S(back->Title()), "Standup");
    EXPECT_EQ(S(back->Description()), "Daily, short\r\nSecond line");
    EXPECT_DOUBLE_EQ(back->StartTime(), e->StartTime());
    EXPECT_DOUBLE_EQ(back->EndTime(), e->EndTime());
    EXPECT_EQ(S(back->StartTimeTZ().ID()), "Europe/Berlin");
    EXPECT_EQ(S(back->RepeatRule()), "FREQ=DAILY;COUNT=10");
    // The refused store's SEQUENCE step stays: three stores, three steps.
    EXPECT_EQ(back->Sequence(), 3);
    ASSERT_EQ(back->ExceptionsCount(), 2);
    // A removed occurrence has no instance and gives null. Whichever index holds one is the moved
    // occurrence, so their order does not matter.
    TCDEvent* inst =
        back->GetExceptionInstance(0) ? back->GetExceptionInstance(0) : back->GetExceptionInstance(1);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(S(inst->Title()), "Standup (moved)");
    EXPECT_DOUBLE_EQ(inst->StartTime(), TDateTime::Encode(2025, 3, 6, 11, 0));

    TCDTask* t = Cal.NewTask();
    t->SetTitle(QStringLiteral("Report"));
    t->SetDueTime(TDateTime::Encode(2025, 3, 10, 17, 0));
    t->SetPriority(3);
    for (const int minutes : {-15, -60 * 24}) {
        auto r = std::make_unique<TCDReminder>(&Cal);
        // Only the count is set, with a negative number for a time before the due date. Reading
        // back gives positive counts in the largest fitting unit tested here: -15 becomes 15, and
        // -1440 becomes 24 hours because 1440 / 60 = 24.
        r->PeriodsCount = minutes;
        t->AddReminder(std::move(r));
    }
    t->Store(false);
    TCDTask* tb = Cal.NewTask();
    tb->SetiCal(QString::fromUtf8(
        Server->Content(Home() + QStringLiteral("/work/") + ExtractHRefFileName(t->HRef()))));
    EXPECT_EQ(S(tb->Title()), "Report");
    EXPECT_EQ(tb->Priority(), 3);
    EXPECT_DOUBLE_EQ(tb->DueTime(), TDateTime::Encode(2025, 3, 10, 17, 0));
    ASSERT_EQ(tb->ReminderCount(), 2);
    EXPECT_EQ(tb->GetReminder(0)->PeriodsCount, 15);
    EXPECT_EQ(tb->GetReminder(1)->Period, rpHours);
    EXPECT_EQ(tb->GetReminder(1)->PeriodsCount, 24);

    // Deleting frees the item; an absent resource counts as deleted.
    const QString taskPath = Home() + QStringLiteral("/work/") + ExtractHRefFileName(t->HRef());
    // The count includes both t and tb, so the two deletes bring it down by one each.
    const int tasks = Cal.TaskCount();
    t->Delete(false);
    EXPECT_FALSE(Server->Exists(taskPath));
    EXPECT_EQ(Cal.TaskCount(), tasks - 1);
    tb->SetHRef(QStringLiteral("gone.ics"));
    tb->Delete(false);
    EXPECT_EQ(Cal.TaskCount(), tasks - 2);
}

} // namespace
