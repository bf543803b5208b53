// The weather page's location against the loopback place search and an
// IP location service: saved places, one suggestion request after the
// typing pause, stale answers, choosing a suggestion, Escape, the current
// location with and without a new name, the remove button of the open
// list and the coordinates of saved places in either decimal separator.

#include "admin/options/OptionsDlg.h"
#include "admin/options/WeatherPage.h"
#include "core/platform/FormatText.h"
#include "core/settings/FileServices.h"
#include "core/settings/Folders.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsWeb.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/UIValues.h"
#include "core/utils/UserPrompts.h"
#include "core/web/Geolocation.h"
#include "modules/calendar/weather/GPComboBox.h"
#include "modules/calendar/weather/Places.h"
#include "testing/TestSupport.h"
#include "testing/weather/WeatherServers.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>

namespace {

using vexatest::HttpRequest;
using vexatest::HttpResponse;
using vexatest::PlacesService;

// Two loopback servers, Places and IPService, stand in for the web services, and SetUp points the
// settings at them. The dialog is built by Show() and not by SetUp, so a test can still change
// settings or server answers that must be in place before the page exists.
class WeatherPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettingsForTesting();
        OfflineMode = false;
        UIValues::Proxy::Type = 0;
        OptionsPageHooks() = TOptionsPageHooks();
        ResetWebServicesClosingForTesting();
        // The tests compare labels, list rows and messages with these texts, so a change here must
        // be repeated in the expected strings below. "Current location", for example, is the last
        // row of the list whenever the saved places are shown.
        SetLangTexts({{8214, QStringLiteral("Current location")},
                      {8206, QStringLiteral("Latitude:")},
                      {8207, QStringLiteral("Longitude:")},
                      {6666, QStringLiteral("unknown")},
                      {8205, QStringLiteral("No position for this place.")},
                      {8220, QStringLiteral("No current position.")},
                      {8209, QStringLiteral("Celsius|Fahrenheit")}});
        // The cache's file name is a global. It is kept here for TearDown and replaced by a file
        // in the temporary folder, so that positions cached outside this test cannot answer for
        // the loopback servers.
        FSavedGeoCache = GeoCacheFileName;
        GeoCacheFileName = FFolder.File(QStringLiteral("GeoCache.dat"));
        Settings::WebServices::Maps = Places.URL(QString());
        Settings::WebServices::MapsKey = QStringLiteral("TestKey-0123456789abcdefghijklmnopqrstu");
        Settings::Options::IPInfoURL = IPService.URL(QStringLiteral("/json"));
        IPInfo().Reset();
        // Any input gets two predictions made from it: "Paris" gives "Paris, France" with the ID
        // P1 and "Paris, Texas, USA" with the ID P2. The tests rely on this order when they
        // highlight row 0 or 1.
        Places.SetPredictions([](const QString& Input) {
            return std::vector<PlacesService::Prediction>{{Input + QStringLiteral(", France"), QStringLiteral("P1")},
                                                          {Input + QStringLiteral(", Texas, USA"), QStringLiteral("P2")}};
        });
        Places.SetLocation(48.8566, 2.3522);
        Places.SetReverse(QStringLiteral("Oslo, Norway"), QStringLiteral("NO"));
        // An entry has the form name=latitude;longitude. These three and the current location make
        // the four rows the tests expect.
        Settings::Tasks::WeatherLocHistory = QStringList{QStringLiteral("Bergen=60.39;5.32"),
                                                         QStringLiteral("Tromsø=69.65;18.96"),
                                                         QStringLiteral("Lyon=45.76;4.84")};
        // The chosen place is kept apart from the history, so its name and coordinates are written
        // to match the first entry.
        Settings::Tasks::WeatherLocation = QStringLiteral("Bergen");
        Settings::Tasks::WeatherWeatherLat = 60.39;
        Settings::Tasks::WeatherWeatherLng = 5.32;
        Settings::Tasks::WeatherEnabled = true;
    }
    // The order matters: the dialog goes first so that it starts nothing new, then the web service
    // threads get up to five seconds to end, and only then are the globals they might still read
    // put back. The servers are members and outlive all of this.
    void TearDown() override {
        Dialog.reset();
        WaitForWebServiceThreads(5000);
        ResetWebServicesClosingForTesting();
        IPInfo().Reset();
        GeoCacheFileName = FSavedGeoCache;
        OptionsPageHooks() = TOptionsPageHooks();
        ClearLangTexts();
        ResetSettingsForTesting();
    }
    // Builds a fresh dialog, moves to the weather page and shows it. A second call in the same
    // test destroys the previous dialog, so a page reference from an earlier call must not be used
    // afterwards.
    TWeatherPage& Show() {
        Dialog = std::make_unique<TOptionsDialog>();
        Dialog->FormShow();
        Dialog->FocusNode(Dialog->FindPageNode(QStringLiteral("WeatherTS")));
        Dialog->show();
        TWeatherPage* page = WeatherPage(*Dialog);
        EXPECT_NE(page, nullptr);
        return *page;
    }
    QLineEdit* Edit(TWeatherPage& Page) { return Page.WeatherLocationCB->lineEdit(); }
    // Saved places and suggestions share the one combo box, so its rows tell which of the two
    // lists is showing.
    QStringList Items(TWeatherPage& Page) {
        QStringList out;
        for (int i = 0; i < Page.WeatherLocationCB->count(); ++i) out << Page.WeatherLocationCB->itemText(i);
        return out;
    }
    // Counts the requests for one path since the server started. The number keeps growing through
    // a test, so a test with several rounds has to compare it with an earlier count.
    int Requests(const char* Path) {
        int n = 0;
        for (const HttpRequest& r : Places.Requests())
            if (r.Path() == Path) ++n;
        return n;
    }
    static constexpr const char* Autocomplete = "/maps/api/place/autocomplete/json";
    static constexpr const char* Geocode = "/maps/api/geocode/json";
    // The IP service's answer.
    std::atomic<double> IPLat{59.95}, IPLon{10.80};
    // Atomic like the two coordinates above, because a test changes the values while the server
    // may be reading them on another thread.
    std::atomic<bool> IPFails{false};

    vexatest::TempFolder FFolder;
    PlacesService Places;
    // The handler reads the members at each request, so a test changes the answer by assigning to
    // them. A failure is reported in the JSON status of an otherwise normal response, not as an
    // HTTP error. The members it reads are declared before it and therefore exist before the
    // server does.
    vexatest::HttpServer IPService{[this](const HttpRequest&) {
        if (IPFails) return HttpResponse::Text(R"({"status":"fail","message":"reserved range"})", "application/json");
        return HttpResponse::Text(QStringLiteral(R"({"status":"success","countryCode":"NO","lat":%1,"lon":%2})")
                                      .arg(IPLat.load())
                                      .arg(IPLon.load())
                                      .toUtf8(),
                                  "application/json");
    }};
    std::unique_ptr<TOptionsDialog> Dialog;
    QString FSavedGeoCache;
};

TEST_F(WeatherPageTest, theShownLocationHasItsCoordinatesAndTheSavedPlaces) {
    TWeatherPage& page = Show();
    EXPECT_EQ(Items(page), (QStringList{"Bergen", "Tromsø", "Lyon", "Current location"}));
    EXPECT_EQ(Edit(page)->text(), QStringLiteral("Bergen"));
    // The expected number goes through Format as well, so the check holds whatever decimal
    // separator is in force.
    EXPECT_EQ(Dialog->Control<QLabel>(QStringLiteral("WeatherLatLbl"))->text(),
              QStringLiteral("Latitude: ") + Format(QStringLiteral("%.4n"), {60.39}));
    // A place without coordinates loses its name; the labels say so.
    page.SetWeatherLocation(QStringLiteral("Nowhere"), 999, 5);
    EXPECT_TRUE(Dialog->FWeatherDescr.isEmpty());
    // 999 stands for an unknown coordinate. The longitude passed in was 5, yet it becomes 999 too:
    // one missing coordinate makes the whole position unknown.
    EXPECT_EQ(Dialog->FWeatherLng, 999);
    EXPECT_EQ(Dialog->Control<QLabel>(QStringLiteral("WeatherLngLbl"))->text(), QStringLiteral("Longitude: unknown"));
    EXPECT_TRUE(Edit(page)->text().isEmpty());
    // The switch takes the page's controls with it.
    Dialog->Control<QCheckBox>(QStringLiteral("WeatherCB"))->click();
    EXPECT_FALSE(page.WeatherLocationCB->isEnabled());
}

TEST_F(WeatherPageTest, typingTheNameOfASavedPlaceStartsNoSearch) {
    TWeatherPage& page = Show();
    Edit(page)->clear();
    Edit(page)->setFocus();
    QTest::keyClicks(Edit(page), QStringLiteral("Lyon"));
    // Twice the 200 ms typing pause, so a search that had been started would have sent its request
    // by now.
    vexatest::ProcessFor(400);
    EXPECT_EQ(Edit(page)->text(), QStringLiteral("Lyon"));
    // The first letters already completed the name.
    Edit(page)->clear();
    QTest::keyClicks(Edit(page), QStringLiteral("tr"));
    EXPECT_EQ(Edit(page)->text(), QStringLiteral("Tromsø"));
    // The completed part is selected, so the next key would replace it: "tr" was typed, "omsø" was
    // added, and the capital T comes from the saved name.
    EXPECT_EQ(Edit(page)->selectedText(), QStringLiteral("omsø"));
    vexatest::ProcessFor(300);
    EXPECT_FALSE(page.Searching());
    // The page's own counter and the server's count are both checked: the first shows that no
    // request was started, the second that none arrived.
    EXPECT_EQ(page.FSuggestionRequests, 0);
    EXPECT_EQ(Places.RequestCount(), 0);
}

TEST_F(WeatherPageTest, typingFastSendsOneRequestTwoHundredMillisecondsAfterTheLastKey) {
    TWeatherPage& page = Show();
    Edit(page)->clear();
    QTest::keyClicks(Edit(page), QStringLiteral("Paris"));
    // Started after the last key was handled, so it measures slightly less than the real pause.
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    ASSERT_TRUE(page.Searching());
    EXPECT_TRUE(page.WeatherLocationCB->DroppedDown());
    // During a search the first row repeats the typed text and five empty rows follow it, until an
    // answer replaces them all.
    EXPECT_EQ(Items(page), (QStringList{"Paris", "", "", "", "", ""}));
    EXPECT_EQ(page.WeatherLocationTimer->interval(), 200);
    EXPECT_TRUE(page.WeatherLocationTimer->isActive());
    // The timer can fire only when events are processed, so nothing can have been sent at this
    // point.
    EXPECT_EQ(Places.RequestCount(), 0);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Places.RequestCount() > 0; }, 10000));
    // The bound is 190 and not 200 because an ordinary Qt timer may fire up to five percent early,
    // which is 10 ms here, and because the clock started a little late.
    EXPECT_GE(sinceLastKey.elapsed(), 190);
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Items(page).size() == 2; }, 10000));
    EXPECT_EQ(Items(page), (QStringList{"Paris, France", "Paris, Texas, USA"}));
    EXPECT_EQ(page.WeatherLocationCB->itemData(1).toInt(), 1); // the attribution row
    EXPECT_EQ(Edit(page)->text(), QStringLiteral("Paris"));
    // Waits longer than another typing pause, to show that the five keys led to one request and
    // that filling the list did not start a second.
    vexatest::ProcessFor(300);
    ASSERT_EQ(Places.RequestCount(), 1);
    EXPECT_EQ(page.FSuggestionRequests, 1);
    const HttpRequest r = Places.Requests()[0];
    EXPECT_EQ(PlacesService::QueryValue(r, "input"), QStringLiteral("Paris"));
    // The offset is the number of characters typed, 5 for "Paris".
    EXPECT_EQ(PlacesService::QueryValue(r, "offset"), QStringLiteral("5"));
    EXPECT_EQ(PlacesService::QueryValue(r, "sessiontoken"), Dialog->FWeatherGoogleSessionID);
}

TEST_F(WeatherPageTest, offlineWithoutGoingOnlineTheTypedTextIsClearedAndNothingAsked) {
    OfflineMode = true;
    TWeatherPage& page = Show();
    Edit(page)->selectAll();
    QTest::keyClicks(Edit(page), QStringLiteral("Par"));
    EXPECT_TRUE(Edit(page)->text().isEmpty());
    EXPECT_FALSE(page.Searching());
    // Longer than the typing pause, so a timer left running would show itself as a request.
    vexatest::ProcessFor(300);
    EXPECT_EQ(Places.RequestCount(), 0);
    OfflineMode = false;
}

TEST_F(WeatherPageTest, theSuggestionListsLastRowIsTallerForTheAttribution) {
    TWeatherPage& page = Show();
    int plain = 0;
    // Measured while the saved places are listed, this is the ordinary row height the later values
    // are compared with.
    page.WeatherLocationCBMeasureItem(0, plain);
    Edit(page)->clear();
    QTest::keyClicks(Edit(page), QStringLiteral("Paris"));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Items(page).size() == 2; }, 10000));
    // Fewer than five suggestions: row 4 would carry it, and row 1 has none.
    int last = 0;
    page.WeatherLocationCBMeasureItem(1, last);
    EXPECT_EQ(last, plain);
    // Hands the page an answer directly, without a request. The object is static because its
    // address leaves the lambda, and FQuery has to equal the text in the edit, or the page would
    // ignore the answer as stale.
    page.PlaceSuggestionsReceived([&] {
        static TGooglePlacesAutocompleteThread many(nullptr, {});
        many.FQuery = QStringLiteral("Paris");
        // Names and IDs are parallel lists separated by CR LF, so both need the same number of
        // entries.
        many.FResult = QStringLiteral("A\r\nB\r\nC\r\nD\r\nE\r\nF");
        many.FResultIDs = QStringLiteral("1\r\n2\r\n3\r\n4\r\n5\r\n6");
        return &many;
    }());
    ASSERT_EQ(Items(page).size(), 6);
    // With six suggestions the last row, index 5, is the taller one, while row 3 below keeps the
    // plain height.
    page.WeatherLocationCBMeasureItem(5, last);
    EXPECT_GT(last, plain);
    int middle = 0;
    page.WeatherLocationCBMeasureItem(3, middle);
    EXPECT_EQ(middle, plain);
}

TEST_F(WeatherPageTest, theProviderLinkOpensOnTheDesktop) {
    QList<QUrl> opened;
    // Replaces the hand-off to the desktop, so the link is recorded in the list and no browser
    // opens.
    SetDesktopHandOff({[&](const QUrl& Url) {
                           opened << Url;
                           return true;
                       },
                       [](const QString&, const QStringList&) { return false; }});
    TWeatherPage& page = Show();
    page.WeatherProviderLblLinkClick(QStringLiteral("https://www.met.no/en"));
    // The installed function refers to the local list, so it has to be taken out before the test
    // returns.
    SetDesktopHandOff({});
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.met.no/en"))});
}

TEST_F(WeatherPageTest, anAnswerForAnOlderTextIsIgnored) {
    TWeatherPage& page = Show();
    Edit(page)->clear();
    QTest::keyClicks(Edit(page), QStringLiteral("Pari"));
    // Stops the request for "Pari", so that only the handmade answer below could change the list.
    page.WeatherLocationTimer->stop();
    const QStringList shown = Items(page);
    TGooglePlacesAutocompleteThread stale(nullptr, {});
    // The edit holds "Pari" and this answer belongs to "Par". The mismatch alone must make the
    // page drop it.
    stale.FQuery = QStringLiteral("Par");
    stale.FResult = QStringLiteral("Parma, Italy");
    stale.FResultIDs = QStringLiteral("X");
    page.PlaceSuggestionsReceived(&stale);
    EXPECT_EQ(Items(page), shown);
    EXPECT_TRUE(page.FWeatherPlaces.isEmpty());
}

TEST_F(WeatherPageTest, choosingASuggestionFetchesItsCoordinatesAndEndsTheSession) {
    TWeatherPage& page = Show();
    const QString session = Dialog->FWeatherGoogleSessionID;
    Edit(page)->clear();
    QTest::keyClicks(Edit(page), QStringLiteral("Paris"));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Items(page).size() == 2; }, 10000));
    // Closing the list with a highlighted row is what chooses that row. Row 0 is "Paris, France",
    // hence the place ID P1 expected below.
    page.WeatherLocationCB->SetHighlightedRow(0);
    page.WeatherLocationCB->hidePopup();
    EXPECT_FALSE(page.Searching());
    // The saved places return at once, before the coordinates have arrived.
    EXPECT_EQ(Items(page), (QStringList{"Bergen", "Tromsø", "Lyon", "Current location"}));
    // The latitude is 999 until the details arrive, so leaving that value marks the end of the
    // request.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Dialog->FWeatherLat != 999; }, 10000));
    EXPECT_EQ(Dialog->FWeatherDescr, QStringLiteral("Paris, France"));
    EXPECT_DOUBLE_EQ(Dialog->FWeatherLat, 48.8566);
    // The suggestions and the details request belong to one session. Success ends it, and the next
    // search gets a new identifier.
    EXPECT_NE(Dialog->FWeatherGoogleSessionID, session);
    EXPECT_EQ(PlacesService::QueryValue(Places.Requests().back(), "place_id"), QStringLiteral("P1"));
    EXPECT_EQ(Edit(page)->text(), QStringLiteral("Paris, France"));
    EXPECT_EQ(StatusCount(), 0);
    // OK keeps the new place at the top of the saved ones.
    EXPECT_TRUE(Dialog->OKBtnClick());
    // Takes the name in front of the equals sign. value(0) yields an empty string for an empty
    // list, so the check fails instead of reading out of range.
    EXPECT_EQ(Settings::Tasks::WeatherLocHistory.Get().value(0).section(u'=', 0, 0), QStringLiteral("Paris, France"));
}

TEST_F(WeatherPageTest, detailsWithoutCoordinatesReportTheFailureAndChooseNothing) {
    // The last argument makes the server leave the position out of its details, so the zeros are
    // never used as coordinates.
    Places.SetLocation(0, 0, false);
    TWeatherPage& page = Show();
    TPromptAnswerer answers;
    // The answer is queued before the search, because the message appears while events are
    // processed and must find its answer ready.
    answers.AnswerButton(IDOK);
    const QString session = Dialog->FWeatherGoogleSessionID;
    Edit(page)->clear();
    QTest::keyClicks(Edit(page), QStringLiteral("Paris"));
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return Items(page).size() == 2; }, 10000));
    page.WeatherLocationCB->SetHighlightedRow(1);
    page.WeatherLocationCB->hidePopup();
    // The wait is for the message, since the latitude stays at 999 when the details fail and could
    // not signal the end.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return !answers.Calls().isEmpty(); }, 10000));
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("No position for this place."));
    EXPECT_TRUE(Dialog->FWeatherDescr.isEmpty());
    EXPECT_EQ(Dialog->FWeatherLat, 999);
    // Unlike after a success, the session identifier is kept.
    EXPECT_EQ(Dialog->FWeatherGoogleSessionID, session);
}

TEST_F(WeatherPageTest, escapeDuringASearchRestoresThePreviousLocationAndTheSavedPlaces) {
    TWeatherPage& page = Show();
    Edit(page)->selectAll(); // typed over, not emptied: the location stays until Escape
    QTest::keyClicks(Edit(page), QStringLiteral("Pari"));
    ASSERT_TRUE(page.Searching());
    ASSERT_TRUE(page.WeatherLocationCB->DroppedDown());
    // The key goes to the open list's view and not to the edit, as it would when a user presses
    // Escape with the list open.
    QTest::keyClick(page.WeatherLocationCB->view(), Qt::Key_Escape);
    EXPECT_FALSE(page.Searching());
    EXPECT_FALSE(page.WeatherLocationCB->DroppedDown());
    EXPECT_FALSE(page.WeatherLocationTimer->isActive());
    EXPECT_EQ(Items(page), (QStringList{"Bergen", "Tromsø", "Lyon", "Current location"}));
    EXPECT_EQ(Dialog->FWeatherDescr, QStringLiteral("Bergen"));
    EXPECT_DOUBLE_EQ(Dialog->FWeatherLat, 60.39);
    EXPECT_EQ(Edit(page)->text(), QStringLiteral("Bergen"));
    // The typing pause would have run out within this time, so a request that Escape failed to
    // cancel would be counted below.
    vexatest::ProcessFor(300);
    EXPECT_EQ(Places.RequestCount(), 0);
}

TEST_F(WeatherPageTest, theCurrentLocationAsksForANameOnlyWhenItMovedOrHasNone) {
    struct TCase {
        const char* Name;
        double Lat, Lon;
        QString KnownName;
        // Used both as a flag and as the expected number of name requests, so it has to stay 0 or
        // 1.
        int Reverse;
        QString Text;
    };
    // Each case is measured against the last position 59.91;10.75 set in the loop. The first lies
    // 0.04 and 0.05 degrees away and keeps the known name. The second is several degrees off and
    // needs a new one. The third is as near as the first but has no name to keep.
    const TCase cases[] = {
        {"near the last one", 59.95, 10.80, "Oslo", 0, "Current location (Oslo)"},
        {"moved", 60.39, 5.32, "Oslo", 1, "Current location (Oslo, Norway)"},
        {"no name yet", 59.95, 10.80, "", 1, "Current location (Oslo, Norway)"},
    };
    for (const TCase& c : cases) {
        Settings::Tasks::WeatherCurrLocation = c.KnownName;
        Settings::Tasks::WeatherWeatherCurrLat = 59.91;
        Settings::Tasks::WeatherWeatherCurrLng = 10.75;
        // Drops the position held from the previous case, so the changed coordinates are really
        // asked for. The cache file is removed below for the same reason.
        IPInfo().Reset();
        IPLat = c.Lat;
        IPLon = c.Lon;
        QFile::remove(GeoCacheFileName);
        TWeatherPage& page = Show();
        // The server's log runs on through all cases, so only the difference is this case's. The
        // page's own counter needs no such base, as each case has a new page.
        const int before = Requests(Geocode);
        Dialog->Control<QPushButton>(QStringLiteral("WeatherLocBtn"))->click();
        // The current location is stored under the description "1"; the text in the edit is made
        // separately from the name.
        EXPECT_EQ(Dialog->FWeatherDescr, QStringLiteral("1")) << c.Name;
        EXPECT_DOUBLE_EQ(Dialog->FWeatherLat, c.Lat) << c.Name;
        if (c.Reverse) {
            // The position is there as soon as the click returns, but the name comes with a later
            // answer and has to be waited for.
            ASSERT_TRUE(vexatest::ProcessUntil([&] { return Edit(page)->text() == c.Text; }, 10000))
                << c.Name << " " << Edit(page)->text().toStdString();
            EXPECT_EQ(Settings::Tasks::WeatherCurrLocation.Get(), QStringLiteral("Oslo, Norway"));
            EXPECT_DOUBLE_EQ(Settings::Tasks::WeatherWeatherCurrLat, c.Lat);
            EXPECT_EQ(Items(page).constLast(), c.Text) << c.Name;
        } else {
            // Nothing is expected to happen here, so the page is given time in which an unwanted
            // name request would show up.
            vexatest::ProcessFor(200);
            EXPECT_EQ(Edit(page)->text(), c.Text) << c.Name;
        }
        EXPECT_EQ(page.FReverseRequests, c.Reverse) << c.Name;
        EXPECT_EQ(Requests(Geocode) - before, c.Reverse) << c.Name;
        EXPECT_EQ(StatusCount(), 0) << c.Name; // the notice closed
    }
}

TEST_F(WeatherPageTest, noPositionFromEitherServiceKeepsThePreviousLocationOrLeavesTheCurrentOneUnknown) {
    IPFails = true;
    TWeatherPage& page = Show();
    TPromptAnswerer answers;
    // Two answers are queued because the test meets the message twice, once for the button and
    // once for the pick from the list.
    answers.AnswerButton(IDOK);
    answers.AnswerButton(IDOK);
    Dialog->Control<QPushButton>(QStringLiteral("WeatherLocBtn"))->click();
    ASSERT_EQ(answers.Calls().size(), 1);
    EXPECT_EQ(answers.Calls()[0].Text, QStringLiteral("No current position."));
    // A failed click on the button changes nothing: the earlier place and its coordinates stay.
    EXPECT_EQ(Dialog->FWeatherDescr, QStringLiteral("Bergen"));
    EXPECT_DOUBLE_EQ(Dialog->FWeatherLat, 60.39);
    // Picked from the list: the current location, without coordinates.
    page.WeatherLocBtnClick(nullptr);
    // Without a sender the call counts as a pick from the list. The choice then stands even though
    // no position was found, with 999 as its latitude.
    ASSERT_EQ(answers.Calls().size(), 2);
    EXPECT_EQ(Dialog->FWeatherDescr, QStringLiteral("1"));
    EXPECT_EQ(Dialog->FWeatherLat, 999);
    EXPECT_EQ(Edit(page)->text(), QStringLiteral("Current location"));
}

TEST_F(WeatherPageTest, pickingASavedPlaceReadsItsCoordinatesInEitherDecimalSeparator) {
    // The separators are global, so they are kept here and put back near the end of the test.
    const QChar decimal = FormatDecimalSeparator();
    const QChar thousand = FormatThousandSeparator();
    // A decimal comma and a point for thousands make the saved "60.39" the hard case: it must
    // still be read as 60.39 and not as 6039. The second entry, "69,65;18,96", uses the comma
    // itself.
    SetFormatSeparators(u',', u'.');
    Settings::Tasks::WeatherLocHistory = QStringList{QStringLiteral("Bergen=60.39;5.32"), QStringLiteral("Tromsø=69,65;18,96")};
    TWeatherPage& page = Show();
    for (const auto& [index, name, lat, lng] :
         {std::tuple{0, "Bergen", 60.39, 5.32}, std::tuple{1, "Tromsø", 69.65, 18.96}}) {
        page.WeatherLocationCB->showPopup();
        page.WeatherLocationCB->SetHighlightedRow(index);
        page.WeatherLocationCB->hidePopup();
        EXPECT_EQ(Dialog->FWeatherDescr, QString::fromUtf8(name));
        EXPECT_DOUBLE_EQ(Dialog->FWeatherLat, lat) << name;
        EXPECT_DOUBLE_EQ(Dialog->FWeatherLng, lng) << name;
    }
    // Text that is no number gives the value for an unknown coordinate.
    EXPECT_EQ(ReadSavedCoordinate(QStringLiteral("abc")), 999);
    SetFormatSeparators(decimal, thousand);
    EXPECT_DOUBLE_EQ(ReadSavedCoordinate(QStringLiteral("12.5")), 12.5);
}

TEST_F(WeatherPageTest, theRemoveButtonDropsASavedPlaceAndKeepsTheShrunkListOpen) {
    TWeatherPage& page = Show();
    page.WeatherLocationCB->showPopup();
    QAbstractItemView* view = page.WeatherLocationCB->view();
    // The row's rectangle and the window's height are read below, and they are meaningful only
    // once the list is on screen.
    ASSERT_TRUE(vexatest::ProcessUntil([&] { return view->isVisible(); }, 5000));
    const int before = view->window()->height();
    // Row 1 is "Tromsø". Its rectangle places the button, and the click lands 4 pixels inside the
    // button's left edge at the row's middle.
    const QRect row = view->visualRect(page.WeatherLocationCB->model()->index(1, 0));
    // A press on the button removes "Tromsø"; the release picks nothing.
    const QPoint button(page.RemoveButtonLeft(row) + 4, row.center().y());
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, button);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, button);
    EXPECT_EQ(Items(page), (QStringList{"Bergen", "Lyon", "Current location"}));
    // A release over a row would normally choose it and close the list, so this shows that the
    // release after a removal is swallowed.
    EXPECT_TRUE(page.WeatherLocationCB->DroppedDown());
    EXPECT_LT(view->window()->height(), before);
    page.WeatherLocationCB->hidePopup();
    EXPECT_TRUE(Dialog->OKBtnClick());
    // The history is read back after OK: the two remaining entries keep their order and their
    // coordinates.
    EXPECT_EQ(Settings::Tasks::WeatherLocHistory.Get(),
              (QStringList{QStringLiteral("Bergen=60.39;5.32"), QStringLiteral("Lyon=45.76;4.84")}));
}

} // namespace
