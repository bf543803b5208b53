// The Graph client's calendars, categories, contacts and To Do tasks
// against the loopback Graph service: the requests each operation sends,
// the answers read back into the cached objects, and the paged, windowed
// and delta loads.
#include "core/settings/SettingsWeb.h"
#include "core/utils/DateUtils.h"
#include "mail/transfer/graph/OCItems.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/MicrosoftGraphServer.h"
#include "testing/ZoneScope.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs a real TOutlookCom against an in-process Graph server, so a test can check both the
// requests sent and the cached objects that result. Most tests seed a server collection, take
// Mark(), call the client, and look at GraphRequests(mark) to see just the traffic of that call.
// Settings and the Graph time zone are process-wide, so SetUp saves them and TearDown puts them
// back.
class GraphPIMNet : public ::testing::Test {
protected:
    void SetUp() override {
        FSavedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
        FSavedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
        // Saved for every test although few change it. A test that sets GraphTimeZone need not
        // restore it, even when an ASSERT ends it early.
        FSavedZone = GraphTimeZone;
        FGraph.SetClientID(QStringLiteral("vexa-ms-client"));
        // Sign-in and Graph share one server, so token requests land in the same log as API calls.
        // GraphRequests filters them out by path. Both URLs are set before the client is built.
        Settings::CloudApps::MicrosoftAuthURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(FGraph.URL());
        FClient = std::make_unique<TOutlookCom>();
        FClient->ApplicationID = QStringLiteral("vexa-ms-client");
        FClient->CustomScopes = QStringLiteral("Calendars.ReadWrite Contacts.ReadWrite Tasks.ReadWrite offline_access");
        // Seeding the server's current refresh token lets the client get access without an
        // interactive sign-in.
        FClient->SetRefreshToken(FGraph.CurrentRefreshToken());
    }
    void TearDown() override {
        // The client goes first, while the settings still point at the loopback server.
        FClient.reset();
        GraphTimeZone = FSavedZone;
        Settings::CloudApps::MicrosoftAuthURL.Set(FSavedAuth);
        Settings::CloudApps::MicrosoftGraphURL.Set(FSavedGraph);
    }
    // The requests to Graph (not to the token endpoint) from index From on.
    std::vector<vexatest::HttpRequest> GraphRequests(size_t From = 0) const {
        // From is an index into the whole log, token requests included, which is what Mark()
        // returns. Filtering comes after the offset, so an index taken from an earlier filtered
        // result must not be passed here.
        std::vector<vexatest::HttpRequest> found;
        const auto all = FGraph.Requests();
        for (size_t i = From; i < all.size(); ++i)
            if (all[i].Path().startsWith("/v1.0/")) found.push_back(all[i]);
        return found;
    }
    // Counts every logged request, token requests too. Comparing two marks is therefore stricter
    // than checking that GraphRequests is empty.
    size_t Mark() const { return FGraph.Requests().size(); }
    // A body that is empty or not a JSON object gives an empty object, so a comparison with the
    // expected fields fails instead of crashing.
    static QJsonObject Body(const vexatest::HttpRequest& Request) {
        return QJsonDocument::fromJson(Request.Body).object();
    }
    // Full decoding lets a test compare plain text such as 2020-01-01T11:00:00, however the client
    // escaped the colons. A missing parameter gives an empty string.
    static QString Param(const vexatest::HttpRequest& Request, const QString& Name) {
        return QUrlQuery(QString::fromUtf8(Request.Query())).queryItemValue(Name, QUrl::FullyDecoded);
    }
    // Seeds one calendar, cal1, and loads it through the client. The result is the client's cached
    // object, or null if the load did not cache it, so callers assert on it before use. Its
    // request is logged, so take Mark() afterwards.
    TOCCalendar* LoadCalendar() {
        FGraph.SetCollection(QStringLiteral("/v1.0/me/calendars"),
                             {QJsonObject{{"id", "cal1"}, {"name", "Work"}, {"color", "lightGreen"}}});
        FClient->LoadCalendars();
        return FClient->GetCalendar(QStringLiteral("cal1"));
    }

    // Declared before FClient, so it is destroyed after it and the server outlives the client even
    // if TearDown did not run.
    vexatest::MicrosoftGraphServer FGraph;
    std::unique_ptr<TOutlookCom> FClient;
    QString FSavedAuth, FSavedGraph, FSavedZone;
};

// A long range is cut into windows of at most 60 months: 130 months become 60 + 60 + 10, hence
// three requests. The server returns the same instance for each window, which makes the number of
// cached events show how often the cache was cleared.
TEST_F(GraphPIMNet, seriesInstancesAreLoadedInSixtyMonthWindows) {
    vexatest::TZoneScope zone("Europe/Berlin");
    TOCCalendar* calendar = LoadCalendar();
    ASSERT_NE(calendar, nullptr);
    FGraph.SetCollection(QStringLiteral("/v1.0/me/events/m1/instances"),
                         {QJsonObject{{"id", "i1"}, {"type", "occurrence"}, {"seriesMasterId", "m1"}}});
    // Both bounds fall in winter time, when Berlin is one hour ahead of UTC, so 12:00 local is
    // sent as 11:00 in every window.
    const TDateTime start = TDateTime::Encode(2020, 1, 1, 12);
    const TDateTime end = TDateTime::Encode(2030, 11, 1, 12); // 130 months
    const size_t mark = Mark();
    // A marker that must vanish. With no clearing the final count would be 4, with clearing before
    // each window it would be 1, and with a single clearing at the start it is 3.
    calendar->NewEvent()->FID = QStringLiteral("before");
    calendar->LoadSerie(QStringLiteral("m1"), start, end, true);
    const auto requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 3u);
    // Each window starts exactly where the previous one ended, so no instance falls into a gap.
    // The last one is cut at the requested end.
    const QString expected[][2] = {{"2020-01-01T11:00:00", "2025-01-01T11:00:00"},
                                   {"2025-01-01T11:00:00", "2030-01-01T11:00:00"},
                                   {"2030-01-01T11:00:00", "2030-11-01T11:00:00"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].Path(), QByteArray("/v1.0/me/events/m1/instances"));
        EXPECT_EQ(Param(requests[i], QStringLiteral("startDateTime")), expected[i][0]);
        EXPECT_EQ(Param(requests[i], QStringLiteral("endDateTime")), expected[i][1]);
    }
    // Cleared only before the first window: the instance of each window stays.
    ASSERT_EQ(calendar->EventsCount(), 3);
    EXPECT_EQ(calendar->GetEvent(0)->FID, QStringLiteral("i1"));

    // Without a page size nothing is asked.
    FClient->Top = 0;
    const size_t again = Mark();
    calendar->LoadSerie(QStringLiteral("m1"), start, end, true);
    EXPECT_TRUE(GraphRequests(again).empty());
}

// Covers both halves of a delta load: an empty token starts a round, and the token it returns asks
// for what changed since. It also checks that an occurrence, which arrives with little more than
// its times, is filled in from its series master.
TEST_F(GraphPIMNet, calendarViewDeltaStartsContinuesAndCompletesOccurrences) {
    vexatest::TZoneScope zone("Asia/Tokyo");
    TOCCalendar* calendar = LoadCalendar();
    ASSERT_NE(calendar, nullptr);
    const QString view = QStringLiteral("/v1.0/me/calendars/cal1/calendarview");
    // Three items at two per page force a second page, so the load has to follow the paging link
    // before it gets its token.
    FGraph.SetPageSize(2);
    FGraph.SetCollection(
        view, {QJsonObject{{"id", "m1"},
                           {"type", "seriesMaster"},
                           {"subject", "Sprint review"},
                           {"createdDateTime", "2024-01-01T00:00:00Z"},
                           {"lastModifiedDateTime", "2024-01-02T00:00:00Z"},
                           {"location", QJsonObject{{"displayName", "Hall"}}},
                           {"start", QJsonObject{{"dateTime", "2024-05-01T01:00:00.0000000"}}},
                           {"end", QJsonObject{{"dateTime", "2024-05-01T02:00:00.0000000"}}}},
               QJsonObject{{"id", "o1"},
                           {"type", "occurrence"},
                           {"seriesMasterId", "m1"},
                           {"start", QJsonObject{{"dateTime", "2024-05-08T01:00:00.0000000"}}},
                           {"end", QJsonObject{{"dateTime", "2024-05-08T02:00:00.0000000"}}}},
               QJsonObject{{"id", "s1"}, {"type", "singleInstance"}, {"subject", "Dentist"}}});
    const size_t mark = Mark();
    // The empty last argument means there is no earlier state, so the whole window is loaded.
    const QString token =
        calendar->LoadSync(TDateTime::Encode(2024, 4, 1), TDateTime::Encode(2024, 7, 1), QString());
    EXPECT_FALSE(token.isEmpty());
    auto requests = GraphRequests(mark);
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].Path(), (view + QStringLiteral("/delta")).toUtf8());
    // Tokyo is nine hours ahead of UTC, so local midnight on 1 April is 15:00 on 31 March.
    EXPECT_EQ(Param(requests[0], QStringLiteral("startDateTime")), QStringLiteral("2024-03-31T15:00:00"));
    // The delta request must not carry a page size in its query, unlike what the client's Top
    // setting might suggest.
    EXPECT_FALSE(requests[0].Query().contains("$top"));
    ASSERT_EQ(calendar->EventsCount(), 3);
    TOCEvent* occurrence = calendar->GetEvent(QStringLiteral("o1"));
    ASSERT_NE(occurrence, nullptr);
    // The server sent o1 without a subject or location. Both values come from m1, the event its
    // seriesMasterId names.
    EXPECT_EQ(occurrence->FSubject, QStringLiteral("Sprint review"));
    EXPECT_EQ(occurrence->FLocationDisplayName, QStringLiteral("Hall"));
    // The start stays the occurrence's own and is not copied from the master: 01:00 UTC on 8 May
    // is 10:00 in Tokyo, while the master starts on 1 May.
    EXPECT_NEAR(occurrence->FStartDateTime.Value(), TDateTime::Encode(2024, 5, 8, 10).Value(), 1e-9);

    // The continuation: a changed event and removal records in both forms.
    FGraph.AddCollectionItem(view, QJsonObject{{"id", "s1"}, {"subject", "Dentist (moved)"}});
    // The id can arrive wrapped, as in CalendarView('m1'). It has to be reduced to m1, or the
    // removal would match no known event.
    FGraph.AddCollectionItem(view, QJsonObject{{"id", "CalendarView('m1')"},
                                               {"@removed", QJsonObject{{"reason", "deleted"}}}});
    FGraph.AddCollectionItem(view, QJsonObject{{"id", "o1"}, {"@removed", QJsonObject{{"reason", "deleted"}}}});
    const size_t next = Mark();
    const QString second = calendar->LoadSync(TDateTime::Encode(2024, 4, 1), TDateTime::Encode(2024, 7, 1), token);
    EXPECT_FALSE(second.isEmpty());
    // Each round hands out a new token, and the caller has to keep the latest one.
    EXPECT_NE(second, token);
    requests = GraphRequests(next);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(Param(requests[0], QStringLiteral("$deltatoken")), token);
    // These three are the new records alone. The calendar was emptied before the second round,
    // otherwise six events would be cached. The contact and task deltas further down append
    // instead.
    ASSERT_EQ(calendar->EventsCount(), 3);
    EXPECT_EQ(calendar->GetEvent(0)->FSubject, QStringLiteral("Dentist (moved)"));
    EXPECT_EQ(calendar->GetEvent(1)->FEventType, oetDeleted);
    EXPECT_EQ(calendar->GetEvent(1)->FID, QStringLiteral("m1"));
    EXPECT_EQ(calendar->GetEvent(2)->FEventType, oetDeleted);
    // A removal record is never sent.
    const size_t before = Mark();
    // The marks are compared directly here, so not even a token request may go out.
    calendar->GetEvent(1)->Store();
    EXPECT_EQ(Mark(), before);
}

// Seven events are cached: m1 with o1, m2 with o2 and x2, and m3 with o3. The server knows just
// m1, o1 and m2, so the test can tell cache clean-up from server deletes and can meet a master
// that is gone.
TEST_F(GraphPIMNet, deletingAnOccurrenceRereadsItsMasterAndAMasterTakesItsOccurrences) {
    TOCCalendar* calendar = LoadCalendar();
    ASSERT_NE(calendar, nullptr);
    FGraph.SetCollection(QStringLiteral("/v1.0/me/events"),
                         {QJsonObject{{"id", "m1"}, {"type", "seriesMaster"}, {"subject", "Weekly (server)"}},
                          QJsonObject{{"id", "o1"}, {"type", "occurrence"}, {"seriesMasterId", "m1"}},
                          QJsonObject{{"id", "m2"}, {"type", "seriesMaster"}}});
    // Fills the cache straight from JSON without a request, which lets cache and server differ on
    // purpose.
    auto add = [&](const QJsonObject& O) { calendar->NewEvent()->ReadJSONObject(O); };
    add({{"id", "m1"}, {"type", "seriesMaster"}, {"subject", "Weekly"}});
    add({{"id", "o1"}, {"type", "occurrence"}, {"seriesMasterId", "m1"}});
    add({{"id", "m2"}, {"type", "seriesMaster"}});
    add({{"id", "o2"}, {"type", "occurrence"}, {"seriesMasterId", "m2"}});
    add({{"id", "x2"}, {"type", "exception"}, {"seriesMasterId", "m2"}});
    add({{"id", "m3"}, {"type", "seriesMaster"}, {"subject", "gone on the server"}});
    add({{"id", "o3"}, {"type", "occurrence"}, {"seriesMasterId", "m3"}});

    size_t mark = Mark();
    // Two requests are expected, in this order: the delete, then a fresh read of the master.
    // Reading first would fetch the series as it was before the occurrence went.
    calendar->DeleteEvent(calendar->GetEvent(QStringLiteral("o1")));
    auto requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, QByteArray("DELETE"));
    EXPECT_EQ(requests[0].Path(), QByteArray("/v1.0/me/events/o1"));
    EXPECT_EQ(requests[1].Method, QByteArray("GET"));
    EXPECT_EQ(requests[1].Path(), QByteArray("/v1.0/me/events/m1"));
    ASSERT_NE(calendar->GetEvent(QStringLiteral("m1")), nullptr);
    // The cached subject was "Weekly", so the server's text proves that the existing master was
    // refreshed.
    EXPECT_EQ(calendar->GetEvent(QStringLiteral("m1"))->FSubject, QStringLiteral("Weekly (server)"));
    EXPECT_EQ(calendar->EventsCount(), 6);

    // A master takes its occurrence and exception with it; nothing is re-read.
    mark = Mark();
    calendar->DeleteEvent(calendar->GetEvent(QStringLiteral("m2")));
    // One DELETE for m2 is enough. Its occurrence and exception leave the cache without requests
    // of their own, taking the count from six to three.
    EXPECT_EQ(GraphRequests(mark).size(), 1u);
    EXPECT_EQ(calendar->EventsCount(), 3);
    EXPECT_EQ(calendar->GetEvent(QStringLiteral("o2")), nullptr);
    EXPECT_EQ(calendar->GetEvent(QStringLiteral("x2")), nullptr);

    // A master the server no longer has is dropped, without an error.
    calendar->DeleteEvent(calendar->GetEvent(QStringLiteral("o3")), true);
    EXPECT_EQ(calendar->GetEvent(QStringLiteral("m3")), nullptr);
    EXPECT_EQ(FGraph.CollectionItems(QStringLiteral("/v1.0/me/events")).size(), 1u);
    EXPECT_EQ(calendar->EventsCount(), 1);
}

// Follows calendars through create, change and delete. A change sends just the fields that differ,
// and nothing at all when none do.
TEST_F(GraphPIMNet, calendarsAreCreatedChangedOnlyWhenNeededAndDeleted) {
    FGraph.SetCollection(QStringLiteral("/v1.0/me/calendars"), {});
    size_t mark = Mark();
    // Creating takes two requests: a POST, then a GET of the new calendar by the id the server
    // gave it.
    TOCCalendar* calendar = FClient->CreateCalendar(QStringLiteral("Family"), occAuto);
    ASSERT_NE(calendar, nullptr);
    auto requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, QByteArray("POST"));
    EXPECT_EQ(requests[0].Header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    EXPECT_EQ(Body(requests[0]), (QJsonObject{{"name", "Family"}, {"color", "auto"}}));
    EXPECT_TRUE(requests[0].Query().contains("$select=id,name,canEdit,changeKey,color,hexColor"));
    EXPECT_EQ(requests[1].Method, QByteArray("GET"));
    // The path is decoded before comparing because the id is the server's own and may hold
    // characters that were escaped on the way.
    EXPECT_EQ(QByteArray::fromPercentEncoding(requests[1].Path()), (QStringLiteral("/v1.0/me/calendars/") + calendar->FID).toUtf8());
    EXPECT_FALSE(calendar->FID.isEmpty());
    EXPECT_EQ(calendar->Name(), QStringLiteral("Family"));
    EXPECT_EQ(FClient->CalendarsCount(), 1);

    // Colour 9 sends no colour; the same name with it sends nothing.
    TOCCalendar* other = FClient->CreateCalendar(QStringLiteral("Plain"), occNoColor);
    ASSERT_NE(other, nullptr);
    // Counted from the same mark, entries 0 and 1 are the POST and GET for "Family", so entry 2 is
    // the POST for "Plain".
    EXPECT_FALSE(Body(GraphRequests(mark)[2]).contains("color"));
    mark = Mark();
    // occNoColor means "leave the colour alone", so with an unchanged name there is nothing to
    // send. Passing the current colour has the same effect.
    FClient->ChangeCalendar(*calendar, QStringLiteral("Family"), occNoColor);
    FClient->ChangeCalendar(*calendar, QStringLiteral("Family"), calendar->FColor);
    EXPECT_TRUE(GraphRequests(mark).empty());
    // The first call changes the name alone and the second the colour alone, so each PATCH body
    // must hold exactly one field.
    FClient->ChangeCalendar(*calendar, QStringLiteral("Household"), occNoColor);
    FClient->ChangeCalendar(*calendar, QStringLiteral("Household"), occLightTeal);
    requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, QByteArray("PATCH"));
    EXPECT_EQ(Body(requests[0]), (QJsonObject{{"name", "Household"}}));
    EXPECT_EQ(Body(requests[1]), (QJsonObject{{"color", "lightTeal"}}));
    EXPECT_EQ(calendar->Name(), QStringLiteral("Household"));
    EXPECT_EQ(calendar->FColor, occLightTeal);

    // Only the local copy, then on the server too.
    mark = Mark();
    // With true the calendar leaves the cache but stays on the server, which is why one calendar
    // is still there at the end.
    FClient->DeleteCalendar(other, true);
    EXPECT_TRUE(GraphRequests(mark).empty());
    EXPECT_EQ(FClient->CalendarsCount(), 1);
    FClient->DeleteCalendarByID(calendar->FID);
    EXPECT_EQ(FClient->CalendarsCount(), 0);
    EXPECT_TRUE(FGraph.CollectionItems(QStringLiteral("/v1.0/me/calendars")).size() == 1u);
}

// An event without an id is created in its calendar; one with an id is patched. After either
// request the cached object takes over the server's answer.
TEST_F(GraphPIMNet, eventsAreStoredAndReadBackFromTheServer) {
    vexatest::TZoneScope zone("Europe/Berlin");
    GraphTimeZone = QStringLiteral("W. Europe Standard Time");
    TOCCalendar* calendar = LoadCalendar();
    ASSERT_NE(calendar, nullptr);
    FGraph.SetCollection(QStringLiteral("/v1.0/me/calendars/cal1/events"), {});
    TOCEvent* event = calendar->NewEvent();
    event->FSubject = QStringLiteral("Planning");
    event->FStartDateTime = TDateTime::Encode(2024, 7, 1, 9);
    event->FEndDateTime = TDateTime::Encode(2024, 7, 1, 10);
    size_t mark = Mark();
    event->Store();
    auto requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, QByteArray("POST"));
    EXPECT_EQ(requests[0].Path(), QByteArray("/v1.0/me/calendars/cal1/events"));
    // The test set neither the id nor the change key, so both must have come from the reply.
    EXPECT_FALSE(event->FID.isEmpty());
    EXPECT_FALSE(event->FChangeKey.isEmpty());
    EXPECT_EQ(event->FSubject, QStringLiteral("Planning"));

    // A change goes as a PATCH of the event by its id.
    FGraph.SetCollection(QStringLiteral("/v1.0/me/events"), FGraph.CollectionItems(
                                                                QStringLiteral("/v1.0/me/calendars/cal1/events")));
    event->FSubject = QStringLiteral("Planning 2");
    mark = Mark();
    event->Store();
    requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, QByteArray("PATCH"));
    EXPECT_EQ(QByteArray::fromPercentEncoding(requests[0].Path()), (QStringLiteral("/v1.0/me/events/") + event->FID).toUtf8());
    EXPECT_EQ(event->FSubject, QStringLiteral("Planning 2"));

    // Ids go into the path as one encoded segment.
    FGraph.AddCollectionItem(QStringLiteral("/v1.0/me/events"), QJsonObject{{"id", "a/b?c"}});
    mark = Mark();
    // Unescaped, the slash would start another path segment and the question mark would start the
    // query, so the request would name a different resource.
    FClient->DeleteEventByID(QStringLiteral("a/b?c"));
    ASSERT_EQ(GraphRequests(mark).size(), 1u);
    // Compares the raw request target, since a decoded path would hide whether the id was escaped.
    EXPECT_EQ(GraphRequests(mark)[0].Target, QByteArray("/v1.0/me/events/a%2Fb%3Fc"));
    EXPECT_EQ(FGraph.CollectionItems(QStringLiteral("/v1.0/me/events")).size(), 1u);
    // The deleted id was never cached, so the stored event stays in the calendar.
    EXPECT_EQ(calendar->EventsCount(), 1);
}

} // namespace

namespace {

// A category's name goes to the server when it is created; later stores send the colour alone.
TEST_F(GraphPIMNet, categoriesAreCreatedThenChangedByColourOnly) {
    const QString path = QStringLiteral("/v1.0/me/outlook/masterCategories");
    FGraph.SetCollection(path, {QJsonObject{{"id", "k0"}, {"displayName", "Red"}, {"color", "Preset0"}}});
    FClient->LoadCategories();
    ASSERT_EQ(FClient->CategoriesCount(), 1);
    // The server's spelling here is "Preset0" with a capital, while the client sends lower-case
    // names such as "preset3". Reading must accept the capital form.
    EXPECT_EQ(FClient->GetCategory(0)->Color(), occpPreset0);

    // The new category is counted at once but reaches the server only with Store().
    TOCCategory* travel = FClient->NewCategory(QStringLiteral("Travel"), occpPreset3);
    EXPECT_EQ(FClient->CategoriesCount(), 2);
    size_t mark = Mark();
    travel->Store();
    auto requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, QByteArray("POST"));
    EXPECT_EQ(requests[0].Path(), path.toUtf8());
    EXPECT_EQ(Body(requests[0]), (QJsonObject{{"displayName", "Travel"}, {"color", "preset3"}}));
    EXPECT_FALSE(travel->FID.isEmpty());

    travel->SetColor(occpPreset7);
    mark = Mark();
    travel->Store();
    requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, QByteArray("PATCH"));
    EXPECT_EQ(Body(requests[0]), (QJsonObject{{"color", "preset7"}}));
    EXPECT_EQ(travel->DisplayName(), QStringLiteral("Travel"));
    EXPECT_EQ(travel->Color(), occpPreset7);

    mark = Mark();
    // Dropped from the cache alone, so "Red" is the one category left on the server at the end.
    FClient->DeleteCategory(FClient->GetCategory(0), true);
    EXPECT_TRUE(GraphRequests(mark).empty());
    FClient->DeleteCategory(travel);
    EXPECT_EQ(FClient->CategoriesCount(), 0);
    EXPECT_EQ(FGraph.CollectionItems(path).size(), 1u);
}

} // namespace

namespace {

// Returns a small one-colour image encoded in the given format. The writer is a temporary,
// finished before the bytes are returned. If Qt has no writer for the format, the result is an
// empty array.
QByteArray Picture(const char* Format, QRgb Color) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, Format).write(image);
    return data;
}

// Builds a1 to a4, one more address than the three a cached contact keeps.
QJsonArray FourAddresses() {
    QJsonArray list;
    for (int i = 1; i <= 4; ++i) list.append(QJsonObject{{"name", "N"}, {"address", QStringLiteral("a%1@vexa.test").arg(i)}});
    return list;
}

// Loading a folder replaces the cached contacts, while a delta round appends to them, so the same
// contact can be cached several times. The counts follow from that: 3 listed, 6 after the first
// delta, 7 with the removal record.
TEST_F(GraphPIMNet, aContactWithFourAddressesDoesNotStopTheListingOrTheDelta) {
    const QString path = QStringLiteral("/v1.0/me/contacts");
    FGraph.SetCollection(path, {QJsonObject{{"id", "c1"}, {"displayName", "One"}},
                                QJsonObject{{"id", "c2"}, {"displayName", "Four"}, {"emailAddresses", FourAddresses()}},
                                QJsonObject{{"id", "c3"}, {"displayName", QJsonValue::Null}}});
    FClient->LoadContacts(QString());
    ASSERT_EQ(FClient->ContactsCount(), 3);
    // The fourth address is dropped, and the contact itself and those after it still load.
    EXPECT_EQ(FClient->GetContact(QStringLiteral("c2"))->EMailAddressesCount(), 3);
    EXPECT_TRUE(FClient->GetContact(QStringLiteral("c3"))->FDisplayName.isEmpty());
    const QString token = FClient->LoadContactsSync(QString(), QString());
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(FClient->ContactsCount(), 6);
    FGraph.AddCollectionItem(path, QJsonObject{{"id", "Contacts('c1')"}, {"@removed", QJsonObject{{"reason", "deleted"}}}});
    FClient->LoadContactsSync(QString(), token);
    ASSERT_EQ(FClient->ContactsCount(), 7);
    EXPECT_TRUE(FClient->GetContact(6)->IsDeleted());
    EXPECT_EQ(FClient->GetContact(6)->FID, QStringLiteral("c1"));

    // Every cached copy goes with its id; a missing contact is not found.
    FClient->DeleteContactByID(QStringLiteral("c1"));
    EXPECT_EQ(FClient->GetContact(QStringLiteral("c1")), nullptr);
    EXPECT_EQ(FClient->ContactsCount(), 4);
    try {
        FClient->LoadContact(QStringLiteral("c1"));
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_TRUE(IsItemNotFound(e));
    }
    // Reloading refreshes the cached contact found by its id and returns that same object, so the
    // count does not grow.
    TOCContact* reloaded = FClient->LoadContact(QStringLiteral("c2"));
    EXPECT_EQ(reloaded, FClient->GetContact(QStringLiteral("c2")));
    EXPECT_EQ(FClient->ContactsCount(), 4);
    // An entry that cannot be read ends the load and is not cached.
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contactFolders/F9/contacts"),
                         {QJsonObject{{"id", "ok"}}, QJsonObject{{"id", "bad"}, {"birthday", "no date"}}});
    // The four contacts from before are cleared, "ok" is read and cached, then the bad birthday
    // throws. What was read before the error stays.
    EXPECT_ANY_THROW(FClient->LoadContacts(QStringLiteral("F9")));
    ASSERT_EQ(FClient->ContactsCount(), 1);
    EXPECT_EQ(FClient->GetContact(0)->FID, QStringLiteral("ok"));
}

// The folder id picks the path for a new contact: empty or blank means the default contacts,
// anything else that folder. A changed photo goes in a request of its own.
TEST_F(GraphPIMNet, contactsArePostedWhereTheirFolderSaysAndTheirPhotoFollows) {
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contacts"), {});
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contactfolders/F1/contacts"), {});
    struct Case {
        const char* Folder;
        const char* Path;
    } cases[] = {{"", "/v1.0/me/contacts"}, {"  ", "/v1.0/me/contacts"}, {"F1", "/v1.0/me/contactfolders/F1/contacts"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        TOCContact* contact = FClient->NewContact();
        contact->FParentFolderID = QLatin1String(c.Folder);
        contact->FDisplayName = QStringLiteral("Ann");
        const size_t mark = Mark();
        contact->Store();
        const auto requests = GraphRequests(mark);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Method, QByteArray("POST"));
        EXPECT_EQ(requests[0].Path(), QByteArray(c.Path));
        EXPECT_FALSE(contact->FID.isEmpty());
    }

    // A photo is sent after the contact, PNG as PNG and anything else as JPEG.
    TOCContact* contact = FClient->GetContact(0);
    struct Photo {
        const char* Format;
        const char* Type;
        const char* Signature;
    } photos[] = {{"png", "image/png", "\x89PNG"}, {"bmp", "image/jpg", "\xFF\xD8\xFF"}};
    for (const Photo& p : photos) {
        SCOPED_TRACE(p.Format);
        QImage image(5, 5, QImage::Format_RGB32);
        image.fill(qRgb(10, 200, 30));
        // The format passed here decides what is uploaded: "bmp" has to arrive as JPEG data, which
        // the check on the leading bytes confirms.
        contact->SetPhoto(image, p.Format);
        EXPECT_TRUE(contact->PhotoChanged());
        const size_t mark = Mark();
        contact->Store();
        const auto requests = GraphRequests(mark);
        // The contact has an id by now, so Store() patches it first and then puts the photo.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].Method, QByteArray("PATCH"));
        EXPECT_EQ(requests[1].Method, QByteArray("PUT"));
        EXPECT_EQ(QByteArray::fromPercentEncoding(requests[1].Path()),
                  (QStringLiteral("/v1.0/me/contacts/") + contact->FID + QStringLiteral("/photo/$value")).toUtf8());
        EXPECT_EQ(requests[1].Header("Content-Type"), QByteArray(p.Type));
        EXPECT_TRUE(FGraph.ContactPhoto(contact->FID).startsWith(p.Signature));
        // The flag is cleared once the photo is sent. Otherwise every later Store() would upload
        // it again.
        EXPECT_FALSE(contact->PhotoChanged());
    }
    // Unchanged: no photo request.
    const size_t mark = Mark();
    contact->Store();
    EXPECT_EQ(GraphRequests(mark).size(), 1u);
}

// The format is taken from the content type or, for application/octet-stream, from the leading
// bytes. An unsupported picture type clears the photo, while a reply that is no picture is an
// error and leaves it alone.
TEST_F(GraphPIMNet, photosAreRecognisedByTypeOrSignature) {
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contacts"), {QJsonObject{{"id", "c1"}}});
    FClient->LoadContacts(QString());
    TOCContact* contact = FClient->GetContact(0);
    struct Case {
        QByteArray Data;
        const char* Type;
        const char* Format;
        bool Fails;
    } cases[] = {
        {Picture("png", qRgb(1, 2, 3)), "application/octet-stream", "png", false},
        {Picture("jpeg", qRgb(1, 2, 3)), "application/octet-stream", "jpeg", false},
        {Picture("jpeg", qRgb(1, 2, 3)), "image/jpeg", "jpeg", false},
        {Picture("png", qRgb(1, 2, 3)), "image/png", "png", false},
        // A reply that is no picture leaves the photo held.
        {"<html></html>", "text/html", "png", true},
        {Picture("gif", qRgb(1, 2, 3)), "image/gif", "", false},
        {"GIF89a", "application/octet-stream", "", false},
    };
    // The cases share one contact and depend on their order. The text/html case expects "png"
    // because the case before it loaded a PNG, so moving it changes what it should find.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        FGraph.SetContactPhoto(QStringLiteral("c1"), c.Data, c.Type);
        try {
            contact->LoadPhoto();
            EXPECT_FALSE(c.Fails);
        } catch (const EOutlookComError& e) {
            EXPECT_TRUE(c.Fails);
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid server response"));
        }
        EXPECT_EQ(contact->PhotoFormat(), QByteArray(c.Format));
        EXPECT_EQ(contact->Photo().isNull(), QByteArray(c.Format).isEmpty());
    }
    // A reply shorter than it announced.
    FGraph.SetContactPhoto(QStringLiteral("c1"), Picture("png", qRgb(9, 9, 9)), "image/png");
    // The reply now ends five bytes before its announced length. The cases above left no photo
    // held, so an empty format afterwards shows that nothing of the truncated data was kept.
    FGraph.SetContactPhotoShortBy(5);
    try {
        contact->LoadPhoto();
        ADD_FAILURE() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid server response"));
    }
    EXPECT_TRUE(contact->PhotoFormat().isEmpty());
    // Reset, or the next load would be cut short too.
    FGraph.SetContactPhotoShortBy(0);

    // No photo on the server: the one held stays.
    FGraph.SetContactPhoto(QStringLiteral("c1"), Picture("png", qRgb(9, 9, 9)), "image/png");
    contact->LoadPhoto();
    FGraph.SetCollection(QStringLiteral("/v1.0/me/contacts"), {QJsonObject{{"id", "c2"}}});
    // Pointing the contact at c2, which has no photo on the server, makes the load find nothing.
    // That is not an error, and the PNG loaded just before stays.
    contact->FID = QStringLiteral("c2");
    contact->LoadPhoto();
    EXPECT_EQ(contact->PhotoFormat(), QByteArray("png"));
}

} // namespace

namespace {

// Renaming compares with the cached name first, so the same name costs no request.
TEST_F(GraphPIMNet, taskListsAreCreatedAndRenamedOnlyForANewName) {
    FGraph.SetCollection(QStringLiteral("/v1.0/me/todo/lists"), {});
    TOCTaskFolder* list = FClient->CreateTaskFolder(QStringLiteral("Errands"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->FID.isEmpty());
    EXPECT_EQ(list->Name(), QStringLiteral("Errands"));
    EXPECT_EQ(FClient->TaskFoldersCount(), 1);
    size_t mark = Mark();
    FClient->RenameTaskFolder(*list, QStringLiteral("Errands"));
    EXPECT_TRUE(GraphRequests(mark).empty());
    FClient->RenameTaskFolder(*list, QStringLiteral("Shopping"));
    const auto requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, QByteArray("PATCH"));
    EXPECT_EQ(Body(requests[0]), (QJsonObject{{"displayName", "Shopping"}}));
    EXPECT_EQ(list->Name(), QStringLiteral("Shopping"));
    // Deleting by id removes the list both from the server and from the cache.
    FClient->DeleteTaskFolderByID(list->FID);
    EXPECT_EQ(FClient->TaskFoldersCount(), 0);
    EXPECT_TRUE(FGraph.CollectionItems(QStringLiteral("/v1.0/me/todo/lists")).empty());
}

// Follows one task through store, completion, reload and delete. A task's path contains its list's
// id, so each operation needs both ids.
TEST_F(GraphPIMNet, tasksAreStoredCompletedAndDeletedInTheirList) {
    const QString path = QStringLiteral("/v1.0/me/todo/lists/L1/tasks");
    FGraph.SetCollection(path, {});
    TOCTask* task = FClient->NewTask(QStringLiteral("L1"));
    task->FSubject = QStringLiteral("Buy milk");
    task->FDueDateTime = TDateTime::Encode(2024, 5, 1);
    task->Store();
    ASSERT_FALSE(task->FID.isEmpty());
    EXPECT_EQ(task->FSubject, QStringLiteral("Buy milk"));
    // The due date has to come back as exactly the same day, with no shift from a time zone
    // conversion.
    EXPECT_DOUBLE_EQ(task->FDueDateTime.Value(), TDateTime::Encode(2024, 5, 1).Value());

    // Completing changes the task's status on its list's path.
    size_t mark = Mark();
    // Complete() sends the change itself, in one PATCH; no Store() is needed after it.
    task->Complete();
    auto requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, QByteArray("PATCH"));
    EXPECT_EQ(QByteArray::fromPercentEncoding(requests[0].Path()), (path + u'/' + task->FID).toUtf8());
    EXPECT_EQ(task->Status(), otsCompleted);
    EXPECT_FALSE(task->CompletedDateTime().IsEmpty());
    const auto stored = FGraph.CollectionItems(path);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["status"].toString(), QStringLiteral("completed"));
    EXPECT_EQ(stored[0]["completedDateTime"].toObject()["timeZone"].toString(), QStringLiteral("UTC"));

    // Read again, and a task that is gone is not found.
    TOCTask* again = FClient->LoadTask(QStringLiteral("L1"), task->FID);
    // The reload updates the cached task and returns the same object, not a second copy.
    EXPECT_EQ(again, task);
    EXPECT_EQ(again->Status(), otsCompleted);
    try {
        FClient->LoadTask(QStringLiteral("L1"), QStringLiteral("gone"));
        ADD_FAILURE() << "no error";
    } catch (const EOutlookComError& e) {
        EXPECT_TRUE(IsItemNotFound(e));
    }

    // Cached duplicates in two lists: one request per list, every copy goes.
    FGraph.SetCollection(QStringLiteral("/v1.0/me/todo/lists/L2/tasks"), {QJsonObject{{"id", task->FID}}});
    // Copied because the delete below drops the cached task this id came from.
    const QString id = task->FID;
    FClient->NewTask(QStringLiteral("L1"))->FID = id;
    FClient->NewTask(QStringLiteral("L2"))->FID = id;
    FClient->NewTask(QStringLiteral("L2"))->FID = QStringLiteral("other");
    mark = Mark();
    // Although L1 is named, the id is also deleted from L2, where a copy is cached. Three copies
    // in two lists make two requests, and the task "other" is untouched.
    FClient->DeleteTaskByID(QStringLiteral("L1"), id);
    requests = GraphRequests(mark);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Method, QByteArray("DELETE"));
    EXPECT_EQ(QByteArray::fromPercentEncoding(requests[1].Path()),
              (QStringLiteral("/v1.0/me/todo/lists/L2/tasks/") + id).toUtf8());
    ASSERT_EQ(FClient->TasksCount(), 1);
    EXPECT_EQ(FClient->GetTask(0)->FID, QStringLiteral("other"));
    EXPECT_TRUE(FGraph.CollectionItems(path).empty());
}

// A task delta adds its records after those already cached and does not change them: t1 stays in
// progress at index 0, and its removal follows at index 1.
TEST_F(GraphPIMNet, theTaskDeltaAppendsChangesAndRemovals) {
    const QString path = QStringLiteral("/v1.0/me/todo/lists/L1/tasks");
    FGraph.SetCollection(path, {QJsonObject{{"id", "t1"}, {"title", "One"}, {"status", "inProgress"}}});
    const QString token = FClient->LoadTasksSync(QStringLiteral("L1"), QString());
    ASSERT_EQ(FClient->TasksCount(), 1);
    FGraph.AddCollectionItem(path, QJsonObject{{"id", "Tasks('t1')"}, {"@removed", QJsonObject{{"reason", "deleted"}}}});
    FClient->LoadTasksSync(QStringLiteral("L1"), token);
    ASSERT_EQ(FClient->TasksCount(), 2);
    EXPECT_EQ(FClient->GetTask(0)->Status(), otsInProgress);
    EXPECT_EQ(FClient->GetTask(1)->Status(), otsDeleted);
    EXPECT_EQ(FClient->GetTask(1)->FID, QStringLiteral("t1"));
    // The removal record names no list, so the list id comes from the one that was asked for.
    EXPECT_EQ(FClient->GetTask(1)->FParentFolderID, QStringLiteral("L1"));
}

} // namespace
