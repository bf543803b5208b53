// The forecast model over hand-made slot lists and documents, the symbol
// tables, the text rules of the location fields, and the unit and compass
// rules of the weather texts.

#include "core/utils/DateTime.h"
#include "modules/calendar/weather/Places.h"
#include "modules/calendar/weather/WeatherData.h"
#include "modules/calendar/weather/WeatherView.h"
#include "modules/calendarviews/WeatherSymbols.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Checks the forecast model and the rules around it without network or windows, mostly by
// comparing results with fixed expectations. Model tests build slot lists with Slots, whose times
// At derives from this fixed day, then fill in the few fields that matter; parser tests feed short
// JSON documents instead. Markers for unknown values run through both: 999 for temperatures, -1
// for shares and amounts, and they must not enter a day's result. The remaining tests cover symbol
// tables and drawing, location texts, compass points, units and number forms.
const TDateTime Day = TDateTime::EncodeDate(2026, 3, 10);

// TDateTime counts in days, so hours are divided by 24: 0.5 is 00:30, and 29.9 is 05:54 on the
// next day.
TDateTime At(double Hours) {
    return Day.Value() + Hours / 24;
}

// Slots at the given hours of Day (hours past 24 run into the next day).
std::unique_ptr<TWeatherData> Slots(std::initializer_list<double> Hours) {
    // Slots stay in the order given, unsorted, and Items(i) matches the i-th hour of the list.
    // Fields other than the time keep their defaults.
    auto data = std::make_unique<TWeatherData>();
    for (double h : Hours)
        data->Add()->FDateTime = At(h);
    return data;
}

TEST(WeatherData, getTimeDataNeedsTwoSlotsAndNeverAnswersTheLast) {
    auto none = Slots({});
    EXPECT_EQ(none->GetTimeData(At(1)), nullptr);
    auto one = Slots({0});
    EXPECT_EQ(one->GetTimeData(At(0)), nullptr);
    // A slot lasts until the next one starts. The last slot has no end, so it serves as a boundary
    // and is not returned; with fewer than two slots there is nothing to return.
    auto two = Slots({0, 1});
    EXPECT_EQ(two->GetTimeData(At(0)), two->Items(0));
    EXPECT_EQ(two->GetTimeData(At(0.5)), two->Items(0));
    EXPECT_EQ(two->GetTimeData(At(1)), nullptr); // the next start is the last slot
    // Before the first start there is no slot either.
    EXPECT_EQ(two->GetTimeData(At(-1)), nullptr);
    auto three = Slots({0, 1, 2});
    EXPECT_EQ(three->GetTimeData(At(1)), three->Items(1)); // a start belongs to its own slot
    EXPECT_EQ(three->GetTimeData(At(1.999)), three->Items(1));
    EXPECT_EQ(three->GetTimeData(At(2)), nullptr);
}

TEST(WeatherData, getTimeDataOnSlotsOutOfOrderSearchesInOrder) {
    // Neighbours are tried in list order. For 1.5 the pairs 5 to 0 and 0 to 1 do not fit, and 1 to
    // 2 gives index 2. A binary search would rely on sorted starts, which this list does not have.
    auto data = Slots({5, 0, 1, 2});
    EXPECT_EQ(data->GetTimeData(At(1.5)), data->Items(2));
    EXPECT_EQ(data->GetTimeData(At(0.5)), data->Items(1));
}

TEST(WeatherData, temperaturesAndPrecipitationOfADay) {
    // The hours sit on and just beside the limits of the day (6:00 to 18:00) and of the night
    // (18:00 to 30:00). A start on the lower limit counts, one on the upper limit does not.
    auto data = Slots({5, 6, 12, 17.5, 18, 23, 29.9, 30});
    // The 30 at 5:00 and the -20 at 30:00 lie just outside and must not show up in the results;
    // the two 999 lie inside and must be left out as unknown.
    const double temperatures[] = {30, 8, 12, 999, 4, 2, 999, -20};
    const double rain[] = {9, 1, 0.5, -1, 2, 0, 0.25, 7};
    for (int i = 0; i < data->Count(); ++i) {
        data->Items(i)->FAirTemperature = temperatures[i];
        data->Items(i)->FNext1HourPrecAmmount = rain[i];
    }
    // Asked with a time of 15:00: the date alone selects the day.
    EXPECT_EQ(data->DEGetDayTemperature(At(15)), 12);   // 6:00..18:00, the 999 left out
    EXPECT_EQ(data->DEGetNightTemperature(Day), 2);     // 18:00..30:00, the 999 left out
    // 1 + 0.5 + 2 + 0 + 0.25 = 3.75. The 9 at 5:00 and the 7 at 30:00 lie outside.
    EXPECT_DOUBLE_EQ(data->GetPrecipitation(Day), 3.75); // 6:00..30:00 without -1
    // 12:30 falls into the slot from 12:00 to 17:30. Hour 40 in the next line is past the last
    // slot and gives the unknown marker.
    EXPECT_EQ(data->GetTimeTemperature(At(12.5)), 12);
    EXPECT_EQ(data->GetTimeTemperature(At(40)), 999);
    auto unknown = Slots({6, 12, 17});
    for (int i = 0; i < 3; ++i)
        unknown->Items(i)->FAirTemperature = 999;
    // When all slots of the day are unknown the result is 999 too, while a day without slots has a
    // precipitation of 0, not -1.
    EXPECT_EQ(unknown->DEGetDayTemperature(Day), 999);
    EXPECT_EQ(unknown->GetPrecipitation(Day.Value() + 5), 0);
}

TEST(WeatherData, perDayDescriptionsIconsAndHumidity) {
    auto data = Slots({0, 11, 12, 13, 19, 24, 25});
    data->Items(0)->FRelativeHumidity = -1;
    data->Items(1)->FRelativeHumidity = 0.8;
    data->Items(2)->FCondition = QString(); // skipped for a condition
    data->Items(3)->FCondition = QStringLiteral("dry");
    data->Items(3)->FNext1HourIcon = QStringLiteral("partlycloudy_day");
    data->Items(5)->FCondition = QStringLiteral("thunderstorm");
    // The slot at 12:00 is taken, not the earlier one at 11:00, even though it has no condition.
    EXPECT_EQ(data->DEGetDayData(Day), data->Items(2));
    // 41 is the index of "dry", found at 13:00 after the empty condition at 12:00 was passed over.
    EXPECT_EQ(data->DEGetDayDescrIndex(At(8)), 41);
    // The thunderstorm is in the slot at 24:00, so midnight belongs to the night that began on
    // Day; the slot at 19:00 has no condition and is passed over.
    EXPECT_EQ(data->DEGetNightDescrIndex(Day), 30);
    // The -1 at midnight means unknown, so the value comes from the slot at 11:00.
    EXPECT_DOUBLE_EQ(data->DEGetRelativeHumidity(Day), 0.8);
    // A dry day takes the first hourly icon from 12:00 to 18:00.
    EXPECT_EQ(data->DEGetIcon(Day), QStringLiteral("partlycloudy_day"));
    data->Items(3)->FCondition = QStringLiteral("thunderstorm");
    // A condition other than "dry" decides the symbol itself: the same slot still holds the hourly
    // icon "partlycloudy_day", which is not used now.
    EXPECT_EQ(data->DEGetIcon(Day), QStringLiteral("rainandthunder"));
    data->Items(3)->FCondition = QStringLiteral("hail");
    EXPECT_EQ(data->DEGetIcon(Day), QStringLiteral("heavysleet"));
    data->Items(3)->FCondition = QStringLiteral("volcano");
    // A word the tables do not know gives -1, the same answer as for no description.
    EXPECT_EQ(data->DEGetDayDescrIndex(Day), -1);
    // Five days on there are no slots. Callers have to expect nullptr here, and -1 for the
    // humidity.
    EXPECT_EQ(data->DEGetDayData(Day.Value() + 5), nullptr);
    EXPECT_EQ(data->DEGetRelativeHumidity(Day.Value() + 5), -1);
}

TEST(WeatherData, next6HoursDescrIndexReadsTheBaseCode) {
    TWeatherTimeData s;
    EXPECT_EQ(s.Next6HoursDescrIndex(), -1);
    // The part from the underscore on is cut off and case is ignored before the lookup. "hail" is
    // found at 42 although it has no symbol code of its own; "sunny" is in neither list.
    const std::pair<const char*, int> cases[] = {
        {"lightrainshowers_day", 18}, {"cloudy", 1}, {"CLOUDY", 1}, {"clearsky_polartwilight", 0},
        {"sunny", -1},                {"hail", 42},
    };
    for (const auto& [code, index] : cases) {
        s.FNext6HoursIcon = QString::fromLatin1(code);
        EXPECT_EQ(s.Next6HoursDescrIndex(), index) << code;
    }
}

TEST(WeatherSymbols, tablesHoldTheCodesInOrder) {
    // Indexes run from 0 to 42 in this list and from 0 to 82 in the next. They are positions, so
    // inserting or moving a code would shift the numbers expected throughout these tests.
    EXPECT_EQ(WeatherBaseCodes().size(), 43);
    EXPECT_EQ(WeatherSymbolCodes().size(), 83);
    EXPECT_EQ(WeatherSymbolCodes().first(), QStringLiteral("clearsky_day"));
    EXPECT_EQ(WeatherSymbolCodes().at(3), QStringLiteral("cloudy"));
    EXPECT_EQ(WeatherSymbolCodes().at(4), QStringLiteral("fair_day"));
    EXPECT_EQ(WeatherSymbolCodes().last(), QStringLiteral("snowshowersandthunder_polartwilight"));
    // "dry" and "hail" are base codes, 41 and 42, but have no symbol.
    EXPECT_FALSE(WeatherSymbolCodes().contains(QStringLiteral("dry")));
    EXPECT_FALSE(WeatherSymbolCodes().contains(QStringLiteral("hail")));
    EXPECT_EQ(WeatherSymbolIndex(QStringLiteral("snowshowersandthunder_polartwilight")), 82);
    EXPECT_EQ(WeatherSymbolIndex(QStringLiteral("Cloudy")), 3);
    // "cloudy" has no day or night form, and the suffix is not cut off here as it is in
    // Next6HoursDescrIndex.
    EXPECT_EQ(WeatherSymbolIndex(QStringLiteral("cloudy_day")), -1);
}

TEST(WeatherSymbols, everyCodeGetsAPictureOfItsOwn) {
    QList<QImage> seen;
    for (const QString& code : WeatherSymbolCodes()) {
        const QImage image = DrawWeatherSymbol(code, 20);
        ASSERT_EQ(image.size(), QSize(20, 20)) << code.toStdString();
        // One pixel that is not fully transparent is enough, and the search stops at it.
        bool painted = false;
        for (int y = 0; y < 20 && !painted; ++y)
            for (int x = 0; x < 20 && !painted; ++x)
                painted = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(painted) << code.toStdString();
        seen << image;
    }
    // Day, night and twilight differ; light and heavy rain differ; thunder shows.
    const auto img = [](const char* code) { return DrawWeatherSymbol(QString::fromLatin1(code), 20); };
    // QImage compares by content, so these lines require a difference in at least one pixel at 20
    // by 20, the size used throughout this test.
    EXPECT_NE(img("clearsky_day"), img("clearsky_night"));
    EXPECT_NE(img("clearsky_day"), img("clearsky_polartwilight"));
    EXPECT_NE(img("lightrain"), img("heavyrain"));
    EXPECT_NE(img("rain"), img("rainandthunder"));
    EXPECT_NE(img("sleet"), img("snow"));
    // An unknown code stays transparent.
    const QImage unknown = img("tornado");
    EXPECT_EQ(qAlpha(unknown.pixel(10, 10)), 0);
}

TEST(WeatherParse, germanSlotsReadTheirMarkersAndIcons) {
    TWeatherData data;
    // The first slot has a null temperature and plain values, the second wrong types (a text as
    // temperature, an array as properties), the third hardly any fields. All three must still
    // become slots.
    data.ParseDE(QStringLiteral(R"({"weather":[
        {"timestamp":"2026-03-10T12:00:00+00:00","temperature":null,"cloud_cover":75,"relative_humidity":81,
         "icon":"wind","condition":"dry","wind_direction":271.6,"precipitation":0.4},
        {"timestamp":"2026-03-10T13:00:00+00:00","icon":"hail","temperature":"warm","properties":[1]},
        {"timestamp":"2026-03-10T14:00:00+00:00","icon":"volcano"}]})"));
    ASSERT_EQ(data.Count(), 3);
    EXPECT_TRUE(data.FIsDEData);
    const TWeatherTimeData& a = *data.Items(0);
    EXPECT_EQ(a.FAirTemperature, 999);
    // Percentages are stored as shares of 1: 75 becomes 0.75, and the humidity of 81 becomes 0.81.
    EXPECT_DOUBLE_EQ(a.FCloudAreaFraction, 0.75);
    EXPECT_DOUBLE_EQ(a.FRelativeHumidity, 0.81);
    // The fraction is cut off, not rounded: 271.6 gives 271.
    EXPECT_EQ(a.FWindFromDirection, 271);
    // The service's icon names are translated into symbol codes: "wind" becomes "fog", and "hail"
    // in the second slot "heavysleet". The unknown "volcano" leaves the icon empty.
    EXPECT_EQ(a.FNext1HourIcon, QStringLiteral("fog"));
    EXPECT_EQ(a.FCondition, QStringLiteral("dry"));
    EXPECT_DOUBLE_EQ(a.FNext1HourPrecAmmount, 0.4);
    // Missing fields hold the unknown markers, 999 or -1, not 0, which would read as a real value.
    EXPECT_EQ(a.FDewPoint, 999);
    EXPECT_EQ(a.FVisibility, -1);
    const TWeatherTimeData& b = *data.Items(1);
    EXPECT_EQ(b.FCloudAreaFraction, -1);
    EXPECT_EQ(b.FAirTemperature, 999); // a text is no temperature
    EXPECT_EQ(b.FNext1HourIcon, QStringLiteral("heavysleet"));
    EXPECT_EQ(b.FNext1HourPrecAmmount, -1);
    EXPECT_TRUE(data.Items(2)->FNext1HourIcon.isEmpty());
    EXPECT_EQ(data.Items(0)->FDateTime.Value(), TDateTime::Encode(2026, 3, 10, 12).Value()); // TZ=UTC
}

TEST(WeatherParse, brokenDocumentsGiveFewerSlotsNeverAnException) {
    const char* texts[] = {
        "", "not json", "[1,2]", R"({"properties":[]})", R"({"properties":{"timeseries":{"a":1}}})",
        R"({"properties":{"timeseries":[null, 7, {"time":5,"data":[]}]}})", R"({"weather":"none"})",
        R"({"properties":{"periods":[{"temperature":"hot","startTime":null,"iconId":"rain"}]}})",
    };
    for (const char* text : texts) {
        // The same object goes through all five calls, so a parser also meets whatever the one
        // before it left behind.
        TWeatherData data;
        const QString t = QString::fromUtf8(text);
        EXPECT_NO_THROW(data.Parse(t)) << text;
        EXPECT_NO_THROW(data.ParseDE(t)) << text;
        EXPECT_NO_THROW(data.ParseUS(t)) << text;
        // The first two letters of a weather file choose the parser, and the rest is the document.
        EXPECT_NO_THROW(ParseWeatherFileText(data, QStringLiteral("DE") + t)) << text;
        EXPECT_NO_THROW(ParseWeatherFileText(data, QStringLiteral("US") + t)) << text;
    }
    TWeatherData data;
    data.Parse(QStringLiteral(R"({"properties":{"timeseries":[null, {"time":"2026-03-10T00:00:00Z"}]}})"));
    EXPECT_EQ(data.Count(), 2); // each element is a slot, filled as far as it goes
    // A slot from this parser starts with a temperature of 0, unlike the German one, where a
    // missing temperature is 999.
    EXPECT_EQ(data.Items(0)->FAirTemperature, 0);
    // The prefix alone is an empty document. The count falls from 2 to 0, so slots of an earlier
    // forecast do not survive a parse that yields nothing.
    ParseWeatherFileText(data, QStringLiteral("DE"));
    EXPECT_EQ(data.Count(), 0);
    ParseWeatherFileText(data, QStringLiteral("US garbage"));
    EXPECT_EQ(data.Count(), 0);
}

TEST(WeatherParse, usPeriodsWithIconIdsAskForNothing) {
    TWeatherData data;
    int fetched = 0;
    QString rewritten;
    // The period already carries an iconId, so the callback that would fetch something must not
    // run and no rewritten document may be handed back.
    data.ParseUS(QStringLiteral(R"({"properties":{"updated":"2026-03-10T10:00:00-05:00","periods":[
        {"name":"Today","startTime":"2026-03-10T06:00:00-05:00","endTime":"2026-03-10T18:00:00-05:00",
         "isDaytime":true,"temperature":68,"temperatureUnit":"F","temperatureTrend":"falling",
         "windSpeed":"5 to 10 mph","windDirection":"SW","shortForecast":"Sunny","detailedForecast":"Sunny.",
         "iconId":"clearsky_day"}]}})"),
                 [&] {
                     ++fetched;
                     return QString();
                 },
                 &rewritten);
    ASSERT_EQ(data.Count(), 1);
    EXPECT_EQ(fetched, 0);
    EXPECT_TRUE(rewritten.isEmpty());
    const TWeatherTimeData& s = *data.Items(0);
    EXPECT_TRUE(data.FIsUSData);
    EXPECT_EQ(s.FNext6HoursIcon, QStringLiteral("clearsky_day"));
    EXPECT_EQ(s.FTemperatureTrend, ttFalling);
    // The number stays as delivered, in Fahrenheit, and FTemperatureUnit says so; code that uses
    // it has to look at the unit before converting.
    EXPECT_EQ(s.FAirTemperature, 68);
    EXPECT_EQ(s.FNext6HoursMaxAirTemperature, 68);
    EXPECT_EQ(s.FTemperatureUnit, QStringLiteral("F"));
    // 06:00 at an offset of -05:00 is 11:00 UTC, the zone these tests run in.
    EXPECT_EQ(s.FDateTime.Value(), TDateTime::Encode(2026, 3, 10, 11).Value());
    EXPECT_EQ(s.FWindSpeedText, QStringLiteral("5 to 10 mph"));
}

TEST(LocationRules, historySuggestionsWebLocationsAndLookupModes) {
    const QString history = QStringLiteral("Berlin\r\n  \r\nbern office\r\nHamburg");
    // Entries match by their beginning without regard to case, keep the order of the history and
    // are joined with CRLF. The blank line in the history gives no suggestion.
    EXPECT_EQ(HistorySuggestions(QStringLiteral("BER"), history), QStringLiteral("Berlin\r\nbern office"));
    EXPECT_EQ(HistorySuggestions(QStringLiteral("x"), history), QString());
    // "htt" counts before the address is complete, so typing one starts no search. "SKYPE" and
    // "webex" are found inside a longer text, in any case. Empty and blank texts are no web
    // locations.
    const std::pair<const char*, bool> web[] = {
        {"htt", true},
        {"https://example.test/x", true},
        {"www.town.test", true},
        {"ftp://files", true},
        {"Call on SKYPE", true},
        {"room 4, webex", true},
        {"https://us02web.zoom.us/j/123", true},
        {"teams.microsoft.com/l/meetup-join/x", true},
        {"meet.google.com/abc-defg-hij", true},
        {"Hamburg", false},
        {"", false},
        {"  ", false},
    };
    for (const auto& [text, expected] : web)
        EXPECT_EQ(IsWebLocation(QString::fromUtf8(text)), expected) << text;
    // 0 means no lookup, 1 suggestions from the history, 2 an online search. The history comes
    // first and needs just one letter, as "b" shows; the online search needs three, so "Pa" gives
    // 0 and "Par" 2.
    EXPECT_EQ(LocationLookupMode(QStringLiteral("Pa"), history), 0);
    EXPECT_EQ(LocationLookupMode(QStringLiteral("Par"), history), 2);
    EXPECT_EQ(LocationLookupMode(QStringLiteral("hAm"), history), 1);
    EXPECT_EQ(LocationLookupMode(QStringLiteral("b"), history), 1);
    EXPECT_EQ(LocationLookupMode(QStringLiteral("https://x.test"), history), 0);
}

TEST(WeatherRules, compassUnitsAndNumberForms) {
    // Each point covers 45 degrees and owns its upper limit: 22.5 is still 0 and 22.6 is 1. Above
    // 337.5 the circle closes, so 337.6 and 359 are 0 again, as is the negative -1.
    const std::pair<double, int> compass[] = {{0, 0},   {22.5, 0},  {22.6, 1},  {67.5, 1},  {90, 2},
                                              {135, 3}, {180, 4},   {225, 5},   {270, 6},   {315, 7},
                                              {337.5, 7}, {337.6, 0}, {359, 0}, {-1, 0}};
    for (const auto& [degrees, item] : compass)
        EXPECT_EQ(CompassDirection(degrees), item) << degrees;
    // 20 * 9 / 5 + 32 = 68. Below, 10 m/s is about 22.37 mph, rounded to 22.4, and 2.54 mm is 0.1
    // inch, shown without the two zeros that three decimals would allow.
    EXPECT_EQ(FormatWeatherNumber(CelsiusToFahrenheit(20), 0), QStringLiteral("68"));
    EXPECT_EQ(FormatWeatherNumber(MetersPerSecondToMph(10), 1), QStringLiteral("22.4"));
    EXPECT_EQ(FormatWeatherNumber(MillimetresToInches(2.54), 3), QStringLiteral("0.1"));
    EXPECT_EQ(FormatServiceNumber(59.913868, 4), QStringLiteral("59.9139"));
    EXPECT_EQ(FormatServiceNumber(10.7, 2), QStringLiteral("10.7"));
    // Rounding to two decimals leaves zero, and the minus sign must go with it: "0", not "-0".
    EXPECT_EQ(FormatServiceNumber(-0.001, 2), QStringLiteral("0"));
    EXPECT_EQ(FormatServiceNumber(52.0, 6), QStringLiteral("52"));
    // Only the value between "key=" and the next "&" is replaced, so the rest of the address stays
    // readable in the log.
    EXPECT_EQ(MaskServiceKey(QStringLiteral("http://h/x?input=a&key=SECRET&b=1")),
              QStringLiteral("http://h/x?input=a&key=***&b=1"));
}

} // namespace
