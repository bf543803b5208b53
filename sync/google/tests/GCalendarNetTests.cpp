#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/settings/LogFiles.h"
#include "core/settings/SettingsOther.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DateUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/MailOAuth.h"
#include "sync/google/GCalendar.h"
#include "sync/google/GCalendars.h"
#include "testing/GoogleDriveServer.h"
#include "testing/LoopbackPeers.h"
#include "testing/OutsideJudge.h"
#include "testing/TestSupport.h"
#include "testing/WaitBounds.h"
#include "testing/ZoneScope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using namespace GoogleCalendar;
using vexatest::GoogleDriveServer;
using vexatest::HttpRequest;
using Fault = GoogleDriveServer::Fault;

QJsonObject ObjectOf(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVexaError& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

// --- Addresses, codes and texts ----------------------------------------------------

class GoogleSignInTextTest : public ::testing::Test {
protected:
    GoogleSignInTextTest() {
        FSavedID = Settings::CloudApps::GoogleClientID.Get();
        FSavedPort = Settings::CloudApps::GoogleRedirectPort.Get();
        Settings::CloudApps::GoogleClientID.Set(QStringLiteral("907-x.apps.example"));
        Settings::CloudApps::GoogleRedirectPort.Set(QStringLiteral("8998"));
    }
    ~GoogleSignInTextTest() override {
        Settings::CloudApps::GoogleClientID.Set(FSavedID);
        Settings::CloudApps::GoogleRedirectPort.Set(FSavedPort);
    }
    QString FSavedID, FSavedPort;
};

TEST_F(GoogleSignInTextTest, authorizationAddressAsksTheScopesOfTheKindsInOrderWithAState) {
    const QString api = QStringLiteral("https://www.googleapis.com/auth/");
    const QString email = api + QStringLiteral("userinfo.email");
    struct Case {
        bool Calendar, Tasks, Drive, Contacts, Mail;
        QStringList Scopes;
    } cases[] = {
        {false, false, false, false, false, {email}},
        {true, false, false, false, false, {api + "calendar", email}},
        {false, true, false, false, false, {api + "tasks", email}},
        {false, false, true, false, false, {api + "drive", email}},
        {false, false, false, true, false, {"https://www.google.com/m8/feeds", email}},
        {false, false, false, false, true, {"https://mail.google.com/", email}},
        {true, true, true, true, true,
         {api + "calendar", api + "tasks", api + "drive", "https://www.google.com/m8/feeds",
          "https://mail.google.com/", email}},
    };
    for (const Case& c : cases) {
        const QString url = GoogleAuthURL(c.Calendar, c.Tasks, c.Drive, c.Contacts, c.Mail);
        const QUrlQuery query(QUrl(url).query());
        EXPECT_TRUE(url.contains(QLatin1String("/o/oauth2/auth?client_id=907-x.apps.example&")));
        EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), QStringLiteral("http://127.0.0.1:8998"));
        EXPECT_EQ(query.queryItemValue("scope", QUrl::FullyDecoded).replace(u'+', u' ').split(u' '), c.Scopes);
        EXPECT_EQ(query.queryItemValue("response_type"), QStringLiteral("code"));
        EXPECT_GE(query.queryItemValue("state").size(), 16);
    }
    EXPECT_NE(OAuthQueryValue(GoogleAuthURL(true, false, false, false, false), "state"),
              OAuthQueryValue(GoogleAuthURL(true, false, false, false, false), "state"));
}

TEST_F(GoogleSignInTextTest, mailAddressCarriesTheLoginHintFormEncoded) {
    const QString url = GoogleMailAuthURL(QStringLiteral("erik+news@example.test"));
    EXPECT_TRUE(url.contains(QLatin1String("login_hint=erik%2Bnews%40example.test")));
    EXPECT_TRUE(url.contains(QLatin1String("redirect_uri=http%3A%2F%2F127.0.0.1%3A8998")));
    EXPECT_FALSE(OAuthQueryValue(url, "state").isEmpty());
    EXPECT_EQ(QUrlQuery(QUrl(url).query()).queryItemValue("scope", QUrl::FullyDecoded),
              QStringLiteral("https://www.googleapis.com/auth/userinfo.email https://mail.google.com/"));
    // The port is the setting's, in the address and in the exchange alike.
    Settings::CloudApps::GoogleRedirectPort.Set(QStringLiteral("40123"));
    EXPECT_EQ(GoogleRedirectURI(), QStringLiteral("http://127.0.0.1:40123"));
    EXPECT_TRUE(GoogleAuthURL(false, false, true, false, false)
                    .contains(QLatin1String("redirect_uri=http%3A%2F%2F127.0.0.1%3A40123&")));
    Settings::CloudApps::GoogleRedirectPort.Set(QStringLiteral("not a port"));
    EXPECT_EQ(GoogleRedirectURI(), QStringLiteral("http://127.0.0.1:8998"));
}

TEST(GoogleSignInText, theCodeIsCutFromTheRedirectKeepingItsCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8998/?state=x&code=AbC&scope=y", "AbC"},
        {"http://127.0.0.1:8998/?Code=AbC", "AbC"},
        {"code=AbC", "AbC"},
        {"AbC-bare", "AbC-bare"},
        {"http://127.0.0.1:8998/?error=access_denied&state=x", ""},
        {"http://127.0.0.1:8998/?code=&state=x", ""},
        {"", ""},
    };
    for (const auto& [text, code] : cases)
        EXPECT_EQ(GoogleAuthCodeOf(QString::fromLatin1(text)), QString::fromLatin1(code)) << text;
}

TEST(GoogleCalendarText, googleErrorMessageTakesTheFirstLineShortened) {
    const QString long130(130, u'x');
    const std::pair<QByteArray, QString> cases[] = {
        {"Not Found", QString()},
        {"{\"error\": \"invalid_grant\"}", QString()},
        {"{\"error\": {\"code\": 404, \"message\": \"Not Found\"}}", QStringLiteral("Not Found")},
        {"{\"error\": {\"message\": \"  First line \\nsecond\\r\\nthird\"}}", QStringLiteral("First line")},
        {"{\"error\": {\"message\": \"One\\rTwo\"}}", QStringLiteral("One")},
        {"{\"error\": {\"message\": \"" + long130.toLatin1() + "\"}}", QString(117, u'x') + QStringLiteral("...")},
        {"{\"error\": {\"message\": ", QString()},
        {"{\"error\": {\"message\": \"" + QByteArray(10240, 'y') + "\"}}", QString(117, u'y') + QStringLiteral("...")},
    };
    for (const auto& [body, message] : cases)
        EXPECT_EQ(GoogleErrorMessage(body), message) << body.left(60).constData();
}

TEST(GoogleCalendarText, coloursAndIdentifiers) {
    EXPECT_EQ(GoogleColorToColor(QStringLiteral("#ff0000")), 255);
    EXPECT_EQ(GoogleColorToColor(QStringLiteral("#0000ff")), 0xff0000);
    EXPECT_EQ(GoogleColorToColor(QStringLiteral("nonsense")), -1);
    EXPECT_EQ(ColorToGoogleColor(255), QStringLiteral("#ff0000"));
    EXPECT_EQ(ColorToGoogleColor(0x00a0b0c0), QStringLiteral("#c0b0a0"));
    EXPECT_EQ(EncodeURLID(QStringLiteral("#contacts@group.v.calendar.test")),
              QStringLiteral("%23contacts%40group.v.calendar.test"));
    EXPECT_EQ(EncodeURLID(QStringLiteral("a/b?c")), QStringLiteral("a%2Fb%3Fc"));
}

// --- The resources' JSON ------------------------------------------------------------

// Google writes an event's times in its calendar's zone, with the offset.
// Read here they are this computer's local times of the same instants, and
// written back they name the same instants again (judged by a reader of the
// ISO form), whatever zone the event itself keeps.
TEST(GoogleCalendarJSON, eventTimesKeepTheirInstantsAcrossZones) {
    vexatest::TZoneScope zone("Europe/Berlin");
    struct Case {
        const char* Sent;     // Google's "dateTime"
        const char* EventZone;
        TDateTime Local;      // Berlin wall time of the instant
        const char* Instant;  // the instant in UTC
    };
    const Case cases[] = {
        {"2026-03-01T04:00:00-05:00", "America/New_York", TDateTime::Encode(2026, 3, 1, 10), "2026-03-01T09:00:00"},
        {"2026-07-01T10:00:00+09:00", "Asia/Tokyo", TDateTime::Encode(2026, 7, 1, 3), "2026-07-01T01:00:00"},
        {"2026-07-01T10:30:00+02:00", "Europe/Berlin", TDateTime::Encode(2026, 7, 1, 10, 30), "2026-07-01T08:30:00"},
        {"2026-03-01T09:00:00Z", "UTC", TDateTime::Encode(2026, 3, 1, 10), "2026-03-01T09:00:00"},
        {"2026-03-01T10:00:00", "Europe/Berlin", TDateTime::Encode(2026, 3, 1, 10), "2026-03-01T09:00:00"},
    };
    TGCalendars client;
    TGCalendar* calendar = client.NewCalendar();
    calendar->SetTimeZone(QStringLiteral("America/New_York"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sent);
        TGEvent* event = calendar->NewEvent();
        const QJsonObject time{{"dateTime", QString::fromLatin1(c.Sent)}, {"timeZone", QString::fromLatin1(c.EventZone)}};
        event->SetJSON(QString::fromUtf8(QJsonDocument(QJsonObject{{"id", "t1"}, {"summary", "Call"}, {"start", time},
                                                                  {"end", time}}).toJson()));
        EXPECT_NEAR(event->StartTime.Value(), c.Local.Value(), 0.5 / 86400);
        event->Title = QStringLiteral("Call, moved room");
        const QJsonObject start = ObjectOf(event->JSON()).value("start").toObject();
        EXPECT_EQ(start.value("timeZone").toString(), QString::fromLatin1(c.EventZone));
        const vexatest::TJudgeResult judged = vexatest::RunPythonJudge(
            QStringLiteral("import sys,datetime\n"
                           "t=datetime.datetime.fromisoformat(sys.argv[1])\n"
                           "print(t.astimezone(datetime.timezone.utc).strftime('%Y-%m-%dT%H:%M:%S'))\n"),
            {start.value("dateTime").toString()});
        ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
        EXPECT_EQ(judged.Out.trimmed(), QByteArray(c.Instant)) << start.value("dateTime").toString().toStdString();
    }
}

// The recurrence lines a written event carries, by the lines held and the
// rule the program sets: every line other than the first rule survives, so a
// series keeps its exception dates, extra dates and further rules.
TEST(GoogleCalendarJSON, eventWriterKeepsEveryRecurrenceLineBesideTheRule) {
    struct Case {
        const char* Name;
        QJsonArray Held; // empty: the event was read without "recurrence"
        QString Rule;    // what the program sets; "=" leaves the rule as read
        QJsonArray Written; // empty: no "recurrence" written
    };
    const QJsonArray mixed{"RRULE:FREQ=WEEKLY;BYDAY=MO", "EXDATE:20260309T100000Z", "RDATE:20260311T100000Z",
                           "RRULE:FREQ=MONTHLY;BYMONTHDAY=15", "EXRULE:FREQ=YEARLY"};
    const Case cases[] = {
        {"unchanged rule keeps every line", mixed, QStringLiteral("="), mixed},
        {"changed rule replaces the first rule only", mixed, QStringLiteral("FREQ=DAILY"),
         QJsonArray{"RRULE:FREQ=DAILY", "EXDATE:20260309T100000Z", "RDATE:20260311T100000Z",
                    "RRULE:FREQ=MONTHLY;BYMONTHDAY=15", "EXRULE:FREQ=YEARLY"}},
        {"extra dates alone stay", QJsonArray{"RDATE:20260310T100000Z,20260317T100000Z"}, QStringLiteral("="),
         QJsonArray{"RDATE:20260310T100000Z,20260317T100000Z"}},
        {"a rule added to extra dates goes first", QJsonArray{"RDATE:20260310T100000Z"}, QStringLiteral("FREQ=DAILY"),
         QJsonArray{"RRULE:FREQ=DAILY", "RDATE:20260310T100000Z"}},
        {"an emptied rule ends the series", mixed, QString(), QJsonArray{}},
        {"a new rule on a single event", QJsonArray{}, QStringLiteral("FREQ=DAILY;COUNT=2"),
         QJsonArray{"RRULE:FREQ=DAILY;COUNT=2"}},
        {"a single event stays single", QJsonArray{}, QStringLiteral("="), QJsonArray{}},
    };
    TGCalendars client;
    TGCalendar* calendar = client.NewCalendar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QJsonObject held{{"id", "e1"}, {"summary", "Series"},
                         {"start", QJsonObject{{"dateTime", "2026-03-02T10:00:00Z"}}},
                         {"end", QJsonObject{{"dateTime", "2026-03-02T11:00:00Z"}}}};
        if (!c.Held.isEmpty()) held.insert("recurrence", c.Held);
        TGEvent* event = calendar->NewEvent();
        event->SetJSON(QString::fromUtf8(QJsonDocument(held).toJson()));
        if (c.Rule != u"=") event->RepeatRule = c.Rule;
        const QJsonObject o = ObjectOf(event->JSON());
        EXPECT_EQ(o.contains("recurrence"), !c.Written.isEmpty());
        EXPECT_EQ(o.value("recurrence").toArray(), c.Written);
    }

    // The written lines judged from outside: the series' occurrences as a
    // recurrence library expands them, exception and extra dates included.
    TGEvent* weekly = calendar->NewEvent();
    weekly->SetJSON(QString::fromUtf8(QJsonDocument(QJsonObject{
        {"id", "w1"}, {"summary", "Weekly"},
        {"start", QJsonObject{{"dateTime", "2026-03-02T10:00:00Z"}}},
        {"end", QJsonObject{{"dateTime", "2026-03-02T11:00:00Z"}}},
        {"recurrence", QJsonArray{"RRULE:FREQ=WEEKLY;COUNT=3", "EXDATE:20260309T100000Z", "RDATE:20260311T100000Z",
                                  "RRULE:FREQ=MONTHLY;COUNT=1;BYMONTHDAY=25"}}}).toJson()));
    weekly->Title = QStringLiteral("Weekly sync");
    const vexatest::TJudgeResult judged = vexatest::RunPythonJudge(
        QStringLiteral("import json,sys\n"
                       "from dateutil.rrule import rrulestr\n"
                       "lines=json.loads(sys.stdin.read())['recurrence']\n"
                       "s=rrulestr('DTSTART:20260302T100000Z\\n'+'\\n'.join(lines),forceset=True)\n"
                       "print(' '.join(d.strftime('%m%d') for d in s))\n"),
        {}, weekly->JSON().toUtf8());
    ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
    EXPECT_EQ(judged.Out.trimmed(), QByteArray("0302 0311 0316 0325"));
}

TEST(GoogleCalendarJSON, eventWriterFollowsTheFieldsOverTheHeldText) {
    vexatest::TZoneScope zone("Europe/Berlin");
    TGCalendars client;
    TGCalendar* calendar = client.NewCalendar();
    calendar->SetTimeZone(QString());
    TGEvent* event = calendar->NewEvent();
    event->SetJSON(QStringLiteral(
        R"({"id":"e1","etag":"\"7\"","summary":"Old","attendees":[{"email":"a@example.test"}],)"
        R"("start":{"dateTime":"2026-03-01T10:00:00","timeZone":"Europe/Berlin"},"end":{"dateTime":"2026-03-01T11:00:00"},)"
        R"("recurrence":["EXDATE;TZID=Europe/Berlin:20260308T100000","RRULE:FREQ=WEEKLY"],"visibility":"private"})"));
    EXPECT_EQ(event->RepeatRule, QStringLiteral("FREQ=WEEKLY"));
    EXPECT_EQ(event->Privacy, epPrivate);
    EXPECT_TRUE(event->Stored);
    event->Title = QStringLiteral("New title");
    for (int i = 0; i < 6; ++i)
        event->NewReminder()->SetMinutes(10 * (i + 1));
    QJsonObject o = ObjectOf(event->JSON());
    EXPECT_EQ(o.value("summary").toString(), QStringLiteral("New title"));
    EXPECT_FALSE(o.contains("id"));
    EXPECT_FALSE(o.contains("etag"));
    EXPECT_EQ(o.value("attendees").toArray().size(), 1); // unknown members survive
    EXPECT_EQ(o.value("start").toObject().value("timeZone").toString(), QStringLiteral("Europe/Berlin"));
    EXPECT_EQ(o.value("end").toObject().value("timeZone").toString(), QStringLiteral("Etc/GMT"));
    EXPECT_EQ(o.value("start").toObject().value("dateTime").toString(), QStringLiteral("2026-03-01T10:00:00.000+01:00"));
    EXPECT_EQ(o.value("reminders").toObject().value("overrides").toArray().size(), 5);
    EXPECT_EQ(o.value("recurrence").toArray(),
              (QJsonArray{"EXDATE;TZID=Europe/Berlin:20260308T100000", "RRULE:FREQ=WEEKLY"}));
    EXPECT_EQ(o.value("visibility").toString(), QStringLiteral("private"));
    EXPECT_EQ(o.value("conferenceData").toObject().value("createRequest").toObject().value("conferenceSolutionKey")
                  .toObject().value("type").toString(),
              QStringLiteral("hangoutsMeet"));
    EXPECT_EQ(o.value("conferenceData").toObject().value("createRequest").toObject().value("requestId").toString().size(), 12);

    event->AllDay = true;
    o = ObjectOf(event->JSON());
    EXPECT_EQ(o.value("start").toObject(), (QJsonObject{{"date", "2026-03-01"}}));
    EXPECT_EQ(o.value("end").toObject(), (QJsonObject{{"date", "2026-03-01"}}));

    event->RepeatRule.clear();
    EXPECT_FALSE(ObjectOf(event->JSON()).contains("recurrence"));

    // An absent visibility keeps what the event had.
    TGEvent* other = calendar->NewEvent();
    other->Privacy = epConfidential;
    other->SetJSON(QStringLiteral(R"({"id":"e2","summary":"x"})"));
    EXPECT_EQ(other->Privacy, epConfidential);
    EXPECT_EQ(other->Status, esTentative);
    EXPECT_TRUE(other->Description.isEmpty());
    EXPECT_FALSE(other->AllDay);
    EXPECT_THROW(other->SetID(QStringLiteral("e3")), EVexaError);
    EXPECT_EQ(other->ID(), QStringLiteral("e2"));
}

TEST(GoogleCalendarJSON, eventReaderTakesMeetAndReminderMembers) {
    TGCalendars client;
    TGEvent* event = client.NewCalendar()->NewEvent();
    event->SetJSON(QStringLiteral(
        R"({"id":"e1","status":"cancelled","description":"a\nb","reminders":{"useDefault":false,"overrides":)"
        R"([{"method":"popup","minutes":5},{"method":"sms","minutes":1},{"method":"email","minutes":60}]},)"
        R"("conferenceData":{"createRequest":{"status":{"statusCode":"success"}},"entryPoints":[{"uri":"https://meet.test/a"}]}})"));
    EXPECT_TRUE(event->Deleted());
    EXPECT_EQ(event->Description, QStringLiteral("a\r\nb"));
    ASSERT_EQ(event->ReminderCount(), 2);
    EXPECT_EQ(event->GetReminder(1)->Method(), rmEmail);
    EXPECT_EQ(event->GetReminder(1)->Minutes(), 60);
    EXPECT_EQ(event->GoogleMeetURI(), QStringLiteral("https://meet.test/a"));
    EXPECT_TRUE(event->GoogleMeetAssigned());
    EXPECT_EQ(event->GoogleMeetRequestStatus(), gmrsSuccess);
    EXPECT_FALSE(event->Changed());
    // A kept link sends no create request.
    EXPECT_FALSE(ObjectOf(event->JSON()).contains("conferenceData"));
    event->SetGoogleMeetAssigned(true);
    event->SetGoogleMeetAssigned(false);
    EXPECT_FALSE(event->GoogleMeetAssigned());
}

TEST(GoogleCalendarJSON, calendarColourRoundTrip) {
    TGCalendars client;
    EXPECT_EQ(client.GetPrimaryCalendar(), nullptr);
    TGCalendar* calendar = client.NewCalendar();
    EXPECT_EQ(calendar->TimeZone(), QStringLiteral("Etc/GMT"));
    EXPECT_EQ(client.GetPrimaryCalendar(), calendar); // none is primary: the first
    calendar->SetJSON(QStringLiteral(
        R"({"kind":"calendar#calendarListEntry","id":"c1","summary":"Work","backgroundColor":"#ff0000",)"
        R"("accessRole":"writer","defaultReminders":[{"method":"popup","minutes":15}],)"
        R"("conferenceProperties":{"allowedConferenceSolutionTypes":["eventHangout","hangoutsMeet"]}})"));
    EXPECT_EQ(calendar->Color(), 255);
    EXPECT_EQ(calendar->AccessRole(), marWriter);
    EXPECT_TRUE(calendar->IsGoogleMeetAllowed());
    EXPECT_EQ(calendar->DefaultReminderCount(), 1);
    EXPECT_FALSE(calendar->Changed());
    const QJsonObject o = ObjectOf(calendar->JSON());
    EXPECT_EQ(o.value("backgroundColor").toString(), QStringLiteral("#ff0000"));
    EXPECT_EQ(o.value("foregroundColor").toString(), QStringLiteral("#000000"));
    EXPECT_FALSE(o.contains("kind"));
    EXPECT_FALSE(o.contains("accessRole"));
    EXPECT_EQ(o.value("defaultReminders").toArray().size(), 1);
    EXPECT_EQ(ObjectOf(client.NewCalendar()->JSON()).value("selected").toBool(), true);
    // A new calendar takes the primary calendar's time zone.
    client.NewCalendar()->SetJSON(QStringLiteral(R"({"id":"p","primary":true,"timeZone":"Europe/Oslo"})"));
    EXPECT_EQ(client.GetPrimaryCalendar()->ID(), QStringLiteral("p"));
    EXPECT_EQ(client.NewCalendar()->TimeZone(), QStringLiteral("Europe/Oslo"));

    // Absent members read empty or false; the colour and role fall back.
    TGCalendar* bare = client.NewCalendar();
    bare->SetColor(0x123456);
    bare->SetJSON(QStringLiteral(R"({"id":"c2"})"));
    EXPECT_EQ(bare->ID(), QStringLiteral("c2"));
    EXPECT_TRUE(bare->Name().isEmpty());
    EXPECT_EQ(bare->Color(), -1);
    EXPECT_EQ(bare->AccessRole(), marOwner);
    EXPECT_FALSE(bare->IsPrimary());
    EXPECT_FALSE(bare->IsGoogleMeetAllowed());
    EXPECT_FALSE(bare->Changed());

    // A truncated or foreign text reads as an empty resource, and the writer
    // still builds a whole body over it.
    for (const char* text : {R"({"id":"e9","summary":"Cut)", "<html>502</html>", "[1,2]"}) {
        TGEvent* event = calendar->NewEvent();
        event->SetJSON(QString::fromLatin1(text));
        EXPECT_TRUE(event->ID().isEmpty()) << text;
        EXPECT_TRUE(event->Title.isEmpty()) << text;
        EXPECT_EQ(event->ReminderCount(), 0) << text;
        event->Title = QStringLiteral("Whole");
        EXPECT_EQ(ObjectOf(event->JSON()).value("summary").toString(), QStringLiteral("Whole")) << text;
    }
}

// --- Against the loopback service ------------------------------------------------

class GoogleCalendarTest : public ::testing::Test {
protected:
    GoogleCalendarTest() {
        FSavedAuth = Settings::CloudApps::GoogleAuthURL.Get();
        FSavedID = Settings::CloudApps::GoogleClientID.Get();
        FSavedSecret = Settings::CloudApps::GoogleClientSecret.Get();
        Settings::CloudApps::GoogleAuthURL.Set(Server.URL());
        Settings::CloudApps::GoogleClientID.Set(QStringLiteral("drive-client"));
        Settings::CloudApps::GoogleClientSecret.Set(QStringLiteral("drive-secret"));
        Client.SetEndpoints(Server.URL(), Server.URL());
        Client.ClientID = QStringLiteral("drive-client");
        Client.ClientSecret = QStringLiteral("drive-secret");
        Client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        Client.OnLog = [this](const void*, const QString& text) { Log += text + u'\n'; };
        Client.RateLimitFirstWaitMs = 1;
        Client.RateLimitMaxWaitMs = 4;
    }
    ~GoogleCalendarTest() override {
        Settings::CloudApps::GoogleAuthURL.Set(FSavedAuth);
        Settings::CloudApps::GoogleClientID.Set(FSavedID);
        Settings::CloudApps::GoogleClientSecret.Set(FSavedSecret);
    }

    std::vector<HttpRequest> RequestsTo(const QByteArray& method, const QByteArray& prefix) const {
        std::vector<HttpRequest> result;
        for (const HttpRequest& r : Server.Requests())
            if (r.Method == method && r.Path().startsWith(prefix)) result.push_back(r);
        return result;
    }

    TGCalendar* LoadOnly(const QString& id) {
        Client.LoadCalendars(QString(), marNoRestrictions);
        for (int i = 0; i < Client.CalendarCount(); ++i)
            if (Client.GetCalendar(i)->ID() == id) return Client.GetCalendar(i);
        return nullptr;
    }

    GoogleDriveServer Server;
    TGCalendars Client;
    QString Log;
    QString FSavedAuth, FSavedID, FSavedSecret;
};

TEST_F(GoogleCalendarTest, codeExchangeGivesTokensAndTheGrantedScope) {
    Server.SetAuthorizationCode(QStringLiteral("4/co+de"), QStringLiteral("https://www.googleapis.com/auth/calendar"));
    QString access = QStringLiteral("old"), refresh = QStringLiteral("old");
    EXPECT_FALSE(GoogleGetTokens(QStringLiteral("4/wrong"), access, refresh));
    EXPECT_EQ(access, QStringLiteral("old"));
    ASSERT_TRUE(GoogleGetTokens(QStringLiteral("4/co+de"), access, refresh));
    EXPECT_TRUE(access.startsWith(QStringLiteral("ya29.code-")));
    EXPECT_EQ(refresh, QStringLiteral("1//refresh-0"));
    EXPECT_EQ(LastGoogleTokenScope, QStringLiteral("https://www.googleapis.com/auth/calendar"));
    const auto token = RequestsTo("POST", "/o/oauth2/token");
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(token.back().Body.contains("&code=4%2Fco%2Bde&redirect_uri=http%3A%2F%2F127.0.0.1%3A"));

    // No scope member and no refresh token: an empty scope and refresh token.
    Server.SetAuthorizationCode(QStringLiteral("c2"), QString(), false);
    ASSERT_TRUE(GoogleGetTokens(QStringLiteral("c2"), access, refresh));
    EXPECT_TRUE(refresh.isEmpty());
    EXPECT_TRUE(LastGoogleTokenScope.isEmpty());

    // The client's own exchange; its traffic shows neither code nor secret.
    Server.SetAuthorizationCode(QStringLiteral("4/SeCrEtCoDe"), QStringLiteral("s1 s2"));
    Client.SetRefreshToken(QString());
    Client.RedirectURI = QStringLiteral("http://127.0.0.1:1");
    EXPECT_FALSE(Client.GetToken(QStringLiteral("bad")));
    EXPECT_TRUE(Client.GetToken(QStringLiteral("4/SeCrEtCoDe")));
    EXPECT_FALSE(Log.contains(QLatin1String("SeCrEtCoDe")));
    EXPECT_FALSE(Log.contains(QLatin1String("drive-secret")));
    EXPECT_FALSE(Log.contains(Client.AccessToken()));
    EXPECT_EQ(Client.LastTokenScope(), QStringLiteral("s1 s2"));
    EXPECT_EQ(Client.RefreshToken(), QStringLiteral("1//refresh-0"));
}

TEST_F(GoogleCalendarTest, accountEMailRenewsOnceAndReportsWhatFollows) {
    const QString savedAPI = Settings::CloudApps::GoogleDriveURL.Get();
    Settings::CloudApps::GoogleDriveURL.Set(Server.URL());
    Server.SetRotateRefreshTokens(true);
    QString access, refresh = QStringLiteral("1//refresh-0");
    EXPECT_EQ(GoogleAccountEMail(access, refresh, {}), QStringLiteral("owner@example.test"));
    EXPECT_TRUE(access.startsWith(QStringLiteral("ya29.access-")));
    EXPECT_EQ(refresh, QStringLiteral("1//refresh-1"));
    EXPECT_EQ(RequestsTo("GET", "/oauth2/v2/userinfo").size(), 2u); // one refused, one after the renewal
    EXPECT_EQ(RequestsTo("GET", "/oauth2/v2/userinfo").back().Query(), "fields=email");

    Server.FailNext("GET", "/oauth2/v2/userinfo", Fault::Unauthorized, 2);
    access = QStringLiteral("stale");
    EXPECT_THROW(GoogleAccountEMail(access, refresh, {}), EHTTPStatusError);
    EXPECT_EQ(Server.TokenGrants(), 2);

    Server.FailNext("GET", "/oauth2/v2/userinfo", Fault::PaymentRequired);
    EXPECT_THROW(GoogleAccountEMail(access, refresh, {}), EHTTPStatusError);
    EXPECT_EQ(Server.TokenGrants(), 2); // 402 is not a token matter

    QString revoked = QStringLiteral("1//revoked"), none;
    // invalid_grant: the authorization error with Google's reason; nothing renewed.
    const QString refused = ErrorOf([&] { GoogleAccountEMail(none, revoked, {}); });
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Authorization error\r"))) << refused.toStdString();
    EXPECT_EQ(revoked, QStringLiteral("1//revoked"));
    EXPECT_TRUE(none.isEmpty());
    Settings::CloudApps::GoogleDriveURL.Set(savedAPI);
}

TEST_F(GoogleCalendarTest, tokenErrorsAndTheSingleRetry) {
    Client.SetRefreshToken(QStringLiteral("1//revoked"));
    EXPECT_EQ(ErrorOf([&] { Client.LoadColors(); }), QStringLiteral("Invalid token"));
    bool called = false;
    Client.OnTokenError = [&](const void* sender) {
        called = sender == &Client;
        TTokenErrorClass::OnTokenError(sender);
    };
    EXPECT_THROW(Client.LoadColors(), EGoogleTokenError);
    EXPECT_TRUE(called);

    Client.OnTokenError = nullptr;
    Client.SetRefreshToken(QStringLiteral("1//refresh-0"));
    Server.FailNext("GET", "/calendar/v3/colors", Fault::Unauthorized);
    Client.LoadColors();
    EXPECT_EQ(Client.CalendarColorsCount(), 2);
    EXPECT_EQ(Client.GetCalendarColor(QStringLiteral("2")), 255);
    EXPECT_EQ(Client.GetCalendarColor(QStringLiteral("none")), 0);
    EXPECT_EQ(Server.TokenGrants(), 2);

    Server.FailNext("GET", "/calendar/v3/colors", Fault::Unauthorized, 2);
    EXPECT_EQ(ErrorOf([&] { Client.LoadColors(); }), QStringLiteral("HTTP/1.1 401 Unauthorized: Invalid Credentials"));

    Server.FailNext("GET", "/calendar/v3/colors", Fault::HTML);
    EXPECT_EQ(ErrorOf([&] { Client.LoadColors(); }), QStringLiteral("Invalid server response"));
    Server.FailNext("GET", "/calendar/v3/colors", Fault::MalformedJSON);
    EXPECT_EQ(ErrorOf([&] { Client.LoadColors(); }), QStringLiteral("Invalid server response"));

    // The traffic reaches the log scrubbed.
    EXPECT_FALSE(Log.isEmpty());
    EXPECT_FALSE(Log.contains(QLatin1String("drive-secret")));
    EXPECT_FALSE(Log.contains(QLatin1String("1//refresh-0")));
    EXPECT_FALSE(Log.contains(QLatin1String("1%2F%2Frefresh-0")));
    EXPECT_FALSE(Log.contains(QLatin1String("ya29.access-")));
}

TEST_F(GoogleCalendarTest, calendarListPagesCarryTheSyncTokenAndTheRoleOnTheFirstPageOnly) {
    Server.SetPageSize(2);
    Server.AddCalendar(QStringLiteral("Primary"), QStringLiteral("owner"), true);
    for (int i = 0; i < 3; ++i)
        Server.AddCalendar(QStringLiteral("C%1").arg(i), QStringLiteral("writer"));
    Server.AddCalendar(QStringLiteral("Holidays"), QStringLiteral("reader"));
    Client.LoadCalendars(QStringLiteral("tok1"), marWriter);
    EXPECT_EQ(Client.CalendarCount(), 4);
    EXPECT_EQ(Client.NextSyncToken(), QStringLiteral("list-sync-1"));
    EXPECT_EQ(Client.GetPrimaryCalendar()->Name(), QStringLiteral("Primary"));
    const auto lists = RequestsTo("GET", "/calendar/v3/users/me/calendarList");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].Query(), "maxResults=2000&syncToken=tok1&minAccessRole=writer");
    EXPECT_EQ(lists[1].Query(), "maxResults=2000&syncToken=tok1&pageToken=2.writer");

    // The role of each minimum, none without one.
    Server.SetPageSize(100);
    const std::pair<TCalendarAccessRole, QByteArray> roles[] = {
        {marNoRestrictions, ""},
        {marFreeBusyReader, "&minAccessRole=freeBusyReader"},
        {marReader, "&minAccessRole=reader"},
        {marWriter, "&minAccessRole=writer"},
        {marOwner, "&minAccessRole=owner"},
    };
    for (const auto& [role, query] : roles) {
        Client.LoadCalendars(QString(), role);
        EXPECT_EQ(RequestsTo("GET", "/calendar/v3/users/me/calendarList").back().Query(), "maxResults=2000" + query);
    }
    const size_t listed = RequestsTo("GET", "/calendar/v3/users/me/calendarList").size();

    Server.FailNext("GET", "/calendar/v3/users/me/calendarList", Fault::RepeatedPageToken, 2);
    EXPECT_EQ(ErrorOf([&] { Client.LoadCalendars(QString(), marNoRestrictions); }),
              QStringLiteral("Invalid server response"));
    EXPECT_EQ(RequestsTo("GET", "/calendar/v3/users/me/calendarList").size(), listed + 2u);

    Server.FailNext("GET", "/calendar/v3/users/me/calendarList", Fault::Gone);
    EXPECT_EQ(ErrorOf([&] { Client.LoadCalendars(QStringLiteral("old"), marNoRestrictions); }),
              QStringLiteral("Full sync required by server"));
}

TEST_F(GoogleCalendarTest, aRefusedDeletionUnsubscribes) {
    Server.AddCalendar(QStringLiteral("Mine"));
    const QString shared = Server.AddCalendar(QStringLiteral("Shared"), QStringLiteral("reader"), false, false);
    TGCalendar* calendar = LoadOnly(shared);
    ASSERT_TRUE(calendar);
    Client.DeleteCalendar(Client.IndexOfCalendar(calendar));
    EXPECT_EQ(Client.CalendarCount(), 1);
    EXPECT_TRUE(Server.FindCalendar(shared).ID.isEmpty());
    const auto unsubscribe = RequestsTo("DELETE", "/calendar/v3/users/me/calendarList/");
    ASSERT_EQ(unsubscribe.size(), 1u);
    EXPECT_TRUE(unsubscribe[0].Path().contains("%23group%40")); // "#" and "@" travel encoded
    EXPECT_TRUE(ActionLogText().contains(QLatin1String("Skipped (403), unsubscribing: Shared")));
}

TEST_F(GoogleCalendarTest, theRateLimitWaitIsBoundedAndEndsOnCancel) {
    const QString id = Server.AddCalendar(QStringLiteral("Work"));
    TGCalendar* calendar = LoadOnly(id);
    ASSERT_TRUE(calendar);
    TGEvent* event = calendar->NewEvent();
    event->Title = QStringLiteral("Busy");
    Server.FailNext("POST", "/calendar/v3/calendars/", Fault::RateLimited, 2);
    event->Store(false, false);
    EXPECT_TRUE(event->Stored);
    EXPECT_FALSE(event->ID().isEmpty());

    TGEvent* second = calendar->NewEvent();
    second->SetRemindersUseDefault(true);
    Server.FailNext("POST", "/calendar/v3/calendars/", Fault::RateLimited, 1000);
    EXPECT_EQ(ErrorOf([&] { second->Store(false, false); }),
              QStringLiteral("HTTP/1.1 403 Forbidden: Rate Limit Exceeded"));
    EXPECT_TRUE(second->Changed()); // throttled, not refused: still to store
    EXPECT_EQ(int(RequestsTo("POST", "/calendar/v3/calendars/").size()), 1 + 2 + Client.RateLimitMaxAttempts);

    int asked = 0;
    Client.RateLimitFirstWaitMs = 60000;
    Client.RateLimitMaxWaitMs = 60000;
    Client.Cancelled = [&] { return ++asked > 3; };
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(second->Store(false, false), EHTTPStatusError);
    EXPECT_LT(timer.elapsed(), vexatest::HangBoundMs);
}

TEST_F(GoogleCalendarTest, eventStorePostsThenPutsAndTakesTheServersValues) {
    const QString id = Server.AddCalendar(QStringLiteral("Work"));
    TGCalendar* calendar = LoadOnly(id);
    ASSERT_TRUE(calendar);
    TGEvent* event = calendar->NewEvent();
    event->Title = QStringLiteral("Review");
    event->StartTime = TDateTime::Encode(2026, 5, 4, 9, 0);
    event->EndTime = TDateTime::Encode(2026, 5, 4, 10, 0);
    event->GoogleMeetRequest = true;
    event->Store(false, true);
    EXPECT_EQ(RequestsTo("POST", "/calendar/v3/calendars/").back().Query(),
              "sendNotifications=true&conferenceDataVersion=1");
    EXPECT_EQ(event->GoogleMeetURI(), QStringLiteral("https://meet.test/abc-defg-hij"));
    EXPECT_TRUE(event->GoogleMeetAssigned());
    const QString eventID = event->ID();
    EXPECT_FALSE(Server.FindEvent(id, eventID).isEmpty());

    // Dropping the link: PUT with the version and no conference data.
    event->SetGoogleMeetAssigned(false);
    event->Title = QStringLiteral("Review 2");
    event->Store(false, false);
    const auto puts = RequestsTo("PUT", "/calendar/v3/calendars/");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_TRUE(puts[0].Path().endsWith("/events/" + eventID.toUtf8()));
    EXPECT_EQ(puts[0].Query(), "conferenceDataVersion=1");
    EXPECT_FALSE(QJsonDocument::fromJson(puts[0].Body).object().contains("conferenceData"));
    EXPECT_TRUE(event->GoogleMeetURI().isEmpty());
    EXPECT_EQ(Server.FindEvent(id, eventID).value("summary").toString(), QStringLiteral("Review 2"));

    // A refusal that is no rate limit: one renewed try, then the error;
    // the event is no longer marked changed.
    TGEvent* refused = calendar->NewEvent();
    refused->Title = QStringLiteral("Refused");
    refused->SetRemindersUseDefault(true);
    ASSERT_TRUE(refused->Changed());
    const size_t posts = RequestsTo("POST", "/calendar/v3/calendars/").size();
    Server.FailNext("POST", "/calendar/v3/calendars/", Fault::Forbidden, 2);
    EXPECT_EQ(ErrorOf([&] { refused->Store(false, false); }),
              QStringLiteral("HTTP/1.1 403 Forbidden: User Rate Limit Exceeded"));
    EXPECT_EQ(RequestsTo("POST", "/calendar/v3/calendars/").size(), posts + 2);
    EXPECT_FALSE(refused->Changed());
    EXPECT_TRUE(refused->ID().isEmpty());

    // A Google message the status line already holds is not added again.
    EXPECT_EQ(ErrorOf([&] { calendar->GetEventByID(QStringLiteral("no-such-event")); }),
              QStringLiteral("HTTP/1.1 404 Not Found"));

    // A series keeps its exception dates over a title change.
    const QString series = Server.AddEvent(
        id, QJsonObject{{"summary", "Weekly"},
                        {"start", QJsonObject{{"dateTime", "2026-03-02T10:00:00"}}},
                        {"end", QJsonObject{{"dateTime", "2026-03-02T11:00:00"}}},
                        {"recurrence", QJsonArray{"RRULE:FREQ=WEEKLY", "EXDATE:20260309T100000"}}});
    TGEvent* weekly = calendar->GetEventByID(series);
    ASSERT_TRUE(weekly);
    weekly->Title = QStringLiteral("Weekly sync");
    weekly->Store(false, false);
    EXPECT_EQ(Server.FindEvent(id, series).value("recurrence").toArray(),
              (QJsonArray{"RRULE:FREQ=WEEKLY", "EXDATE:20260309T100000"}));

    // So does a series of several rules, or of extra dates alone.
    const QJsonArray lines[] = {{"RRULE:FREQ=WEEKLY", "RRULE:FREQ=MONTHLY;BYMONTHDAY=20", "RDATE:20260305T100000"},
                                {"RDATE:20260305T100000,20260312T100000"}};
    for (const QJsonArray& held : lines) {
        const QString other = Server.AddEvent(
            id, QJsonObject{{"summary", "Series"},
                            {"start", QJsonObject{{"dateTime", "2026-03-02T10:00:00"}}},
                            {"end", QJsonObject{{"dateTime", "2026-03-02T11:00:00"}}},
                            {"recurrence", held}});
        TGEvent* fetched = calendar->GetEventByID(other);
        ASSERT_TRUE(fetched);
        fetched->Title = QStringLiteral("Renamed series");
        fetched->Store(false, false);
        EXPECT_EQ(Server.FindEvent(id, other).value("summary").toString(), QStringLiteral("Renamed series"));
        EXPECT_EQ(Server.FindEvent(id, other).value("recurrence").toArray(), held);
    }
}

TEST_F(GoogleCalendarTest, calendarStoreWritesTheAccessRuleOnlyWhenKnown) {
    const QString id = Server.AddCalendar(QStringLiteral("Public"));
    TGCalendar* calendar = LoadOnly(id);
    ASSERT_TRUE(calendar);
    calendar->SetName(QStringLiteral("Renamed"));
    calendar->Store();
    EXPECT_TRUE(RequestsTo("PUT", "/calendar/v3/calendars/" + EncodeURLID(id).toUtf8() + "/acl").empty());
    EXPECT_EQ(Server.FindCalendar(id).Resource.value("summary").toString(), QStringLiteral("Renamed"));
    EXPECT_EQ(RequestsTo("PUT", "/calendar/v3/users/me/calendarList/").size(), 1u);

    EXPECT_EQ(calendar->PublicAccessType(), atNone); // no rule yet: 404 swallowed
    calendar->SetPublicAccessType(atReader);
    calendar->Store();
    EXPECT_EQ(Server.FindCalendar(id).DefaultRole, QStringLiteral("reader")); // PUT 404, then POST
    EXPECT_EQ(calendar->PublicAccessType(), atReader);

    // A rate-limited rule repeats from the list entry on.
    const size_t entries = RequestsTo("PUT", "/calendar/v3/users/me/calendarList/").size();
    calendar->SetPublicAccessType(atFreeBusyReader);
    Server.FailNext("PUT", "/calendar/v3/calendars/" + EncodeURLID(id).toUtf8() + "/acl", Fault::RateLimited);
    calendar->Store();
    EXPECT_EQ(Server.FindCalendar(id).DefaultRole, QStringLiteral("freeBusyReader"));
    EXPECT_EQ(RequestsTo("PUT", "/calendar/v3/users/me/calendarList/").size(), entries + 2);
    EXPECT_EQ(RequestsTo("PUT", "/calendar/v3/calendars/" + EncodeURLID(id).toUtf8() + "/acl").size(), 3u);

    // A new calendar: POST, then its list entry under the new id.
    TGCalendar* created = Client.NewCalendar();
    created->SetName(QStringLiteral("Fresh"));
    created->Store();
    EXPECT_FALSE(created->ID().isEmpty());
    EXPECT_FALSE(Server.FindCalendar(created->ID()).ID.isEmpty());
}

TEST_F(GoogleCalendarTest, loadsKeepSeriesOverTheirOccurrencesAndName410) {
    const QString id = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(id, QJsonObject{{"id", "s1"}, {"summary", "Series"}, {"recurrence", QJsonArray{"RRULE:FREQ=DAILY"}}});
    Server.AddEvent(id, QJsonObject{{"id", "s1_20260302"}, {"summary", "Moved"}, {"recurringEventId", "s1"}});
    Server.AddEvent(id, QJsonObject{{"id", "s2_20260302"}, {"summary", "Early"}, {"recurringEventId", "s2"}});
    Server.AddEvent(id, QJsonObject{{"id", "s2"}, {"summary", "Later series"}});
    Server.AddEvent(id, QJsonObject{{"id", "single"}, {"summary", "Single"}});
    Server.SetPageSize(2);
    TGCalendar* calendar = LoadOnly(id);
    ASSERT_TRUE(calendar);
    calendar->LoadEvents();
    QStringList ids;
    for (int i = 0; i < calendar->EventCount(); ++i)
        ids << calendar->GetEvent(i)->ID();
    EXPECT_EQ(ids, (QStringList{"s1", "s2_20260302", "s2", "single"}));
    EXPECT_EQ(calendar->NextSyncToken(), QStringLiteral("events-sync-1"));
    const auto pages = RequestsTo("GET", "/calendar/v3/calendars/");
    EXPECT_TRUE(pages.back().Query().endsWith("&pageToken=4"));

    // The instances query replaces a loaded occurrence.
    calendar->LoadInstances(calendar->FindEventByID("s2"), TDateTime(0), TDateTime(0));
    EXPECT_EQ(RequestsTo("GET", "/calendar/v3/calendars/").back().Query(), "maxResults=2000&showDeleted=true");
    EXPECT_EQ(calendar->IndexOfEventID("s2_20260302"), calendar->EventCount() - 1);

    Server.FailNext("GET", "/calendar/v3/calendars/", Fault::RepeatedPageToken, 2);
    EXPECT_EQ(ErrorOf([&] { calendar->LoadEvents(QStringLiteral("text")); }), QStringLiteral("Invalid server response"));
    EXPECT_TRUE(RequestsTo("GET", "/calendar/v3/calendars/").back().Query().endsWith("&q=text&pageToken=again"));

    Server.FailNext("GET", "/calendar/v3/calendars/", Fault::Gone);
    EXPECT_EQ(ErrorOf([&] { calendar->LoadChangedEvents(QStringLiteral("t")); }),
              QStringLiteral("Full sync required by server."));
    Server.FailNext("GET", "/calendar/v3/calendars/", Fault::Gone);
    EXPECT_EQ(ErrorOf([&] { calendar->LoadEvents(TDateTime::Encode(2020, 1, 1), true); }),
              QStringLiteral("The requested minimum modification time lies too far in the past."));
}

TEST_F(GoogleCalendarTest, movingAnEventAndCalendarLinks) {
    const QString from = Server.AddCalendar(QStringLiteral("From"));
    const QString to = Server.AddCalendar(QStringLiteral("To"));
    Server.AddEvent(from, QJsonObject{{"id", "m1"}, {"summary", "Move me"},
                                      {"start", QJsonObject{{"dateTime", "2026-06-01T08:00:00"}}},
                                      {"end", QJsonObject{{"dateTime", "2026-06-01T09:30:00"}}}});
    Client.LoadCalendars(QString(), marNoRestrictions);
    TGCalendar* source = Client.GetCalendar(0);
    TGCalendar* target = Client.GetCalendar(1);
    source->LoadEvents();
    ASSERT_EQ(source->EventCount(), 1);
    TGEvent* event = source->GetEvent(0);
    event->MoveTo(target, true);
    EXPECT_EQ(source->EventCount(), 0);
    EXPECT_EQ(target->EventCount(), 1);
    EXPECT_EQ(event->Calendar(), target);
    EXPECT_FALSE(Server.FindEvent(to, QStringLiteral("m1")).isEmpty());
    EXPECT_TRUE(RequestsTo("POST", "/calendar/v3/calendars/").back().Query().endsWith("&sendNotifications=true"));

    TGEvent* exception = event->NewRecurrenceException(TDateTime::Encode(2026, 6, 8, 8, 0));
    EXPECT_TRUE(exception->ID().isEmpty());
    EXPECT_EQ(exception->OriginalEventID(), QStringLiteral("m1"));
    EXPECT_NEAR(double(exception->EndTime) - double(exception->StartTime), 1.5 / 24, 1e-6);

    const QString saved = Settings::CloudApps::GoogleCalendarWebURL.Get();
    Settings::CloudApps::GoogleCalendarWebURL.Set(QStringLiteral("https://web.example.test"));
    EXPECT_EQ(target->LinkiCal(),
              QStringLiteral("https://web.example.test/calendar/ical/") + EncodeURLID(to) + QStringLiteral("/public/basic.ics"));
    EXPECT_TRUE(target->LinkHTML().endsWith(QStringLiteral("&ctz=Europe%2FBerlin")));
    Settings::CloudApps::GoogleCalendarWebURL.Set(saved);
}

TEST_F(GoogleCalendarTest, singleDeletionCancelsOccurrencesAndRemovesEvents) {
    const QString id = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(id, QJsonObject{{"id", "s1_1"}, {"summary", "Occ"}, {"recurringEventId", "s1"}});
    Server.AddEvent(id, QJsonObject{{"id", "one"}, {"summary", "One"}});
    TGCalendar* calendar = LoadOnly(id);
    calendar->LoadEvents();
    ASSERT_EQ(calendar->EventCount(), 2);
    calendar->DeleteEvent(calendar->IndexOfEventID("s1_1"), false);
    EXPECT_EQ(calendar->FindEventByID("s1_1")->Status, esCancelled);
    calendar->DeleteEventByID(QStringLiteral("one"), false);
    EXPECT_EQ(calendar->IndexOfEventID("one"), -1);
    calendar->DeleteEventByID(QStringLiteral("gone-already"), false); // 404 counts as deleted
    EXPECT_EQ(calendar->IndexOfEventID("gone-already"), -1);
}

TEST_F(GoogleCalendarTest, batchDeletionSendsFiftyAPartAndDefersConflicts) {
    const QString id = Server.AddCalendar(QStringLiteral("Work"));
    for (int i = 0; i < 120; ++i)
        Server.AddEvent(id, QJsonObject{{"id", QStringLiteral("b%1").arg(i)}, {"summary", QStringLiteral("E%1").arg(i)}});
    TGCalendar* calendar = LoadOnly(id);
    calendar->LoadEvents();
    ASSERT_EQ(calendar->EventCount(), 120);
    for (int i = 0; i < 120; ++i)
        calendar->GetEvent(i)->Delete(true);
    calendar->DeleteMarkedEvents();
    EXPECT_EQ(calendar->EventCount(), 0);
    EXPECT_EQ(Server.BatchSizes(), (std::vector<int>{50, 50, 20}));

    // A conflict among others is sent again alone and then reported.
    for (int i = 0; i < 3; ++i)
        Server.AddEvent(id, QJsonObject{{"id", QStringLiteral("c%1").arg(i)}, {"summary", QStringLiteral("C%1").arg(i)}});
    Server.AddEvent(id, QJsonObject{{"id", "c3"}, {"start", QJsonObject{{"dateTime", "2026-04-01T09:00:00"}}},
                                    {"end", QJsonObject{{"dateTime", "2026-04-01T10:00:00"}}}});
    calendar->LoadEvents();
    ASSERT_EQ(calendar->EventCount(), 4);
    Server.SetBatchAnswers(QStringLiteral("c1"), {409, 409});
    for (int i = 0; i < 4; ++i)
        calendar->GetEvent(i)->Delete(true);
    const QString error = ErrorOf([&] { calendar->DeleteMarkedEvents(); });
    EXPECT_TRUE(error.startsWith(QStringLiteral("Conflict: The requested identifier already exists.")));
    EXPECT_TRUE(error.endsWith(QStringLiteral("\r\nAppointment: C1"))) << error.toStdString();
    EXPECT_EQ(Server.BatchSizes(), (std::vector<int>{50, 50, 20, 4, 1}));
    ASSERT_EQ(calendar->EventCount(), 1);
    EXPECT_EQ(calendar->GetEvent(0)->ID(), QStringLiteral("c1"));

    // A refused part is logged and dropped; an answer of another form is no answer.
    Server.AddEvent(id, QJsonObject{{"id", "f0"}, {"summary", "F0"}});
    calendar->LoadEvents();
    Server.SetBatchAnswers(QStringLiteral("f0"), {403});
    calendar->FindEventByID(QStringLiteral("f0"))->Delete(true);
    calendar->DeleteMarkedEvents();
    EXPECT_EQ(calendar->IndexOfEventID("f0"), -1);
    EXPECT_TRUE(ActionLogText().contains(QLatin1String("Skipped (403): F0 f0")));
    calendar->FindEventByID(QStringLiteral("c1"))->Delete(true);
    Server.FailNext("POST", "/batch/calendar/v3", Fault::MalformedJSON);
    EXPECT_EQ(ErrorOf([&] { calendar->DeleteMarkedEvents(); }), QStringLiteral("Invalid server response"));

    // An unanswered part: the answered ones are gone, then the error.
    Server.AddEvent(id, QJsonObject{{"id", "d0"}, {"summary", "D0"}});
    calendar->LoadEvents();
    Server.SetBatchAnswers(QStringLiteral("d0"), {0});
    for (int i = 0; i < calendar->EventCount(); ++i)
        calendar->GetEvent(i)->Delete(true);
    EXPECT_EQ(ErrorOf([&] { calendar->DeleteMarkedEvents(); }), QStringLiteral("Invalid server response"));
    EXPECT_EQ(calendar->EventCount(), 1);
    EXPECT_EQ(calendar->GetEvent(0)->ID(), QStringLiteral("d0"));
}

TEST_F(GoogleCalendarTest, eachEventQueryAddsItsParameters) {
    const QString id = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(id, QJsonObject{{"id", "r1"}, {"summary", "Series"}, {"recurrence", QJsonArray{"RRULE:FREQ=DAILY"}}});
    TGCalendar* calendar = LoadOnly(id);
    ASSERT_TRUE(calendar);
    const TDateTime from = TDateTime::Encode(2026, 3, 1, 10, 0);
    const TDateTime to = TDateTime::Encode(2026, 4, 2, 23, 30, 5, 250);
    struct Case {
        const char* Name;
        std::function<void()> Load;
        QByteArray Path;  // after the calendar's events path
        QByteArray Query;
    } cases[] = {
        {"all", [&] { calendar->LoadEvents(); }, "", "maxResults=2000"},
        {"window", [&] { calendar->LoadEvents(from, to); }, "",
         "maxResults=2000&timeMin=2026-03-01T10:00:00.000Z&timeMax=2026-04-02T23:30:05.250Z"},
        {"text", [&] { calendar->LoadEvents(QStringLiteral("a&b=c+d")); }, "", "maxResults=2000&q=a%26b%3Dc%2Bd"},
        {"updated", [&] { calendar->LoadEvents(from, false); }, "", "maxResults=2000&updatedMin=2026-03-01T10:00:00.000Z"},
        {"updated with deleted", [&] { calendar->LoadEvents(from, true); }, "",
         "maxResults=2000&updatedMin=2026-03-01T10:00:00.000Z&showDeleted=True"},
        {"changed", [&] { calendar->LoadChangedEvents(QStringLiteral("CPj/+=")); }, "",
         "maxResults=2000&syncToken=CPj%2F%2B%3D"},
        {"instances from", [&] { calendar->LoadInstances(calendar->FindEventByID("r1"), from, TDateTime(0)); },
         "/r1/instances", "maxResults=2000&timeMin=2026-03-01T10:00:00.000Z&showDeleted=true"},
    };
    const QByteArray events = "/calendar/v3/calendars/" + EncodeURLID(id).toUtf8() + "/events";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        calendar->LoadEvents(); // the series is in the list for the instances query
        c.Load();
        const HttpRequest last = RequestsTo("GET", "/calendar/v3/calendars/").back();
        EXPECT_EQ(last.Path(), events + c.Path);
        EXPECT_EQ(last.Query(), c.Query);
        EXPECT_EQ(last.Header("Content-Type"), "application/x-www-form-urlencoded");
    }
    const size_t before = Server.Requests().size();
    calendar->LoadInstances(nullptr, from, to);
    EXPECT_EQ(Server.Requests().size(), before);
}

TEST_F(GoogleCalendarTest, aFailedPartIsReportedAfterTheWholeAnswerWithItsLabel) {
    const QString id = Server.AddCalendar(QStringLiteral("Work"));
    Server.AddEvent(id, QJsonObject{{"id", "u0"}, {"start", QJsonObject{{"dateTime", "2026-04-01T09:00:00"}}},
                                    {"end", QJsonObject{{"dateTime", "2026-04-01T10:00:00"}}}});
    Server.AddEvent(id, QJsonObject{{"id", "u1"}, {"summary", "Second"}});
    Server.AddEvent(id, QJsonObject{{"id", "u2"}, {"summary", "Third"}});
    Server.AddEvent(id, QJsonObject{{"id", "u3"}});
    TGCalendar* calendar = LoadOnly(id);
    ASSERT_TRUE(calendar);
    calendar->LoadEvents();
    ASSERT_EQ(calendar->EventCount(), 4);
    const TGEvent* untitled = calendar->FindEventByID("u0");
    const QString period = FormatPeriod(untitled->StartTime, untitled->EndTime,
                                        FormatSettings()->ShortDateFormat + u' ' + FormatSettings()->ShortTimeFormat);
    // Statuses the batch rules do not name, for the first and the last
    // part: the first is reported, the parts between are still handled.
    Server.SetBatchAnswers(QStringLiteral("u0"), {500});
    Server.SetBatchAnswers(QStringLiteral("u3"), {503});
    for (int i = 0; i < 4; ++i)
        calendar->GetEvent(i)->Delete(true);
    const QString error = ErrorOf([&] { calendar->DeleteMarkedEvents(); });
    EXPECT_EQ(error, QStringLiteral("Error: Request failed\r\nAppointment: ") + period);
    QStringList left;
    for (int i = 0; i < calendar->EventCount(); ++i)
        left << calendar->GetEvent(i)->ID();
    EXPECT_EQ(left, (QStringList{"u0", "u3"}));
    EXPECT_EQ(Server.FindEvent(id, QStringLiteral("u2")).value("status").toString(), QStringLiteral("cancelled"));

    // An event with neither title nor start is named by its identifier.
    Server.SetBatchAnswers(QStringLiteral("u3"), {500});
    calendar->FindEventByID("u0")->Delete(false);
    EXPECT_EQ(ErrorOf([&] { calendar->DeleteMarkedEvents(); }),
              QStringLiteral("Error: Request failed\r\nAppointment: u3"));
}

TEST_F(GoogleCalendarTest, theGoogleSyncLogHoldsNoTokenCodeOrSecret) {
    vexatest::TempFolder folder;
    const QString savedLogs = LogsDir;
    LogsDir = folder.Path() + u'/';
    const QString savedAPI = Settings::CloudApps::GoogleDriveURL.Get();
    Settings::CloudApps::GoogleDriveURL.Set(Server.URL());
    Server.SetRotateRefreshTokens(true);
    QByteArray text;
    QStringList secrets{QStringLiteral("drive-secret"), QStringLiteral("1//refresh-0"), QStringLiteral("4/LogCode")};
    {
        TLog log(QStringLiteral("GoogleSync"));
        Client.OnLog = [&log](const void*, const QString& line) { log.Add(line); };
        Server.SetAuthorizationCode(QStringLiteral("4/LogCode"), QStringLiteral("s"));
        Client.SetRefreshToken(QString());
        ASSERT_TRUE(Client.GetToken(QStringLiteral("4/LogCode")));
        secrets << Client.AccessToken() << Client.RefreshToken();
        Client.SetAccessToken(QString()); // renewed from the refresh token
        Server.AddCalendar(QStringLiteral("Work"));
        Client.LoadCalendars(QString(), marNoRestrictions);
        secrets << Client.AccessToken() << Client.RefreshToken();
        QString access, refresh = Client.RefreshToken();
        EXPECT_FALSE(GoogleAccountEMail(access, refresh, log.Sink()).isEmpty());
        secrets << access << refresh;
        QFile file(log.FileName());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        text = file.readAll();
    }
    LogsDir = savedLogs;
    Settings::CloudApps::GoogleDriveURL.Set(savedAPI);
    EXPECT_TRUE(text.contains("/o/oauth2/token")) << text.constData();
    EXPECT_TRUE(text.contains("/calendar/v3/users/me/calendarList")) << text.constData();
    for (const QString& secret : secrets) {
        ASSERT_FALSE(secret.isEmpty());
        EXPECT_FALSE(text.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_FALSE(text.contains(QUrl::toPercentEncoding(secret))) << secret.toStdString();
    }
}

} // namespace
