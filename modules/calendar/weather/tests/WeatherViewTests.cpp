// The weather of the views with a fixed forecast and clock: captions of
// each planner, hint texts of the three provider kinds, units, the age
// limit, and the weather menu on a symbol.

#include "core/settings/SettingsCalendar.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "modules/calendar/weather/WeatherData.h"
#include "modules/calendar/weather/WeatherService.h"
#include "modules/calendar/weather/WeatherView.h"
#include "modules/calendarviews/MonthPlanner.h"
#include "modules/calendarviews/PlannerSource.h"
#include "modules/calendarviews/WeatherSymbols.h"
#include "modules/calendarviews/YearPlanner.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

const TDateTime Today = TDateTime::EncodeDate(2026, 3, 10);
// Half past ten lies inside the 10:00 slot of an hourly series. It is built from Today, so it must
// stay below it: globals of one file are initialized in order.
const TDateTime Now = Today.Value() + 10.5 / 24; // 10:30

class WeatherViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock decides which day counts as today and which entry as the current one, so it
        // stands still for every test here.
        TDateTime::SetClockForTesting(Now);
        // Several texts are lists split at "|", where the position carries the meaning. A
        // direction picks one of eight steps of 45 degrees: 90 / 45 = 2 gives E, and 200 falls
        // nearest to step 4, S. For the units the first entry is metric and the second US.
        SetLangTexts({{8211, QStringLiteral("Humidity")},
                      {8216, QStringLiteral("N|NE|E|SE|S|SW|W|NW")},
                      {8217, QStringLiteral("Wind")},
                      {8218, QStringLiteral("m/s|mph")},
                      {8221, QStringLiteral("Day|Night")},
                      {8222, QStringLiteral("Clear sky|Cloudy|Fair|Fog|Heavy rain|Heavy rain and thunder|Heavy rain "
                                            "showers|Heavy rain showers and thunder|Heavy sleet|Heavy sleet and thunder|"
                                            "Heavy sleet showers|Heavy sleet showers and thunder|Heavy snow|Heavy snow "
                                            "and thunder|Heavy snow showers|Heavy snow showers and thunder|Light rain|"
                                            "Light rain and thunder|Light rain showers|Light rain showers and thunder|"
                                            "Light sleet|Light sleet and thunder|Light sleet showers|Light snow|Light "
                                            "snow and thunder|Light snow showers|Light sleet showers and thunder|Light "
                                            "snow showers and thunder|Partly cloudy|Rain|Rain and thunder|Rain "
                                            "showers|Rain showers and thunder|Sleet|Sleet and thunder|Sleet showers|"
                                            "Sleet showers and thunder|Snow|Snow and thunder|Snow showers|Snow showers "
                                            "and thunder|Dry|Hail")},
                      {8227, QStringLiteral("Precipitation")},
                      {8228, QStringLiteral("mm|in")}});
        Settings::Tasks::WeatherTempUnits = 0;
        Settings::Tasks::AlternativeCalendar = 0;
    }
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        // Drops the forecast held for all views, so the next test starts without one.
        SetCurrentWeatherData(nullptr);
        ClearLangTexts();
        Settings::Tasks::WeatherTempUnits.Reset();
        Settings::Tasks::AlternativeCalendar.Reset();
    }
    // Hourly slots from today 00:00 for ten days; the temperature is the hour of the day.
    static std::unique_ptr<TWeatherData> Series() {
        auto data = std::make_unique<TWeatherData>();
        data->FUpdatedAt = Now;
        for (int h = 0; h < 240; ++h) {
            TWeatherTimeData& s = *data->Add();
            // The position is h / 24.0 days after midnight; the decimal point matters, as
            // whole-number division would put 24 slots on the same time.
            s.FDateTime = Today.Value() + h / 24.0;
            s.FAirTemperature = h % 24;
            // Night icons fill 00:00 to 05:59 and day icons the rest, so a hint text shows from
            // which part of the day its entries were taken.
            s.FNext6HoursIcon = h % 24 < 6 ? QStringLiteral("clearsky_night") : QStringLiteral("partlycloudy_day");
            // The same range on every slot makes the caption's mean 20 whichever slot is chosen,
            // and keeps it apart from the slot's own temperature.
            s.FNext6HoursMinAirTemperature = 18;
            s.FNext6HoursMaxAirTemperature = 22;
            s.FWindSpeed = 10;
            s.FWindFromDirection = 90;
            s.FRelativeHumidity = 55;
            // 2.54 mm is 0.1 inch, which gives round figures in both unit systems.
            s.FNext6HoursPrecAmmount = 2.54;
        }
        return data;
    }
};

TEST_F(WeatherViewTest, onlyTodayShowsATemperatureAndEarlierDaysNothing) {
    auto data = Series();
    const TWeatherCaption today = WeatherCaptionOf(data.get(), Today);
    EXPECT_EQ(today.Symbol, QStringLiteral("partlycloudy_day"));
    EXPECT_EQ(today.Index, WeatherSymbolIndex(QStringLiteral("partlycloudy_day")));
    EXPECT_EQ(today.Temperature, QStringLiteral("20°")); // the mean of 18 and 22
    // Three days ahead the symbol is still there but the temperature text is left empty.
    const TWeatherCaption later = WeatherCaptionOf(data.get(), Today.Value() + 3);
    EXPECT_GE(later.Index, 0);
    EXPECT_TRUE(later.Temperature.isEmpty());
    const TWeatherCaption earlier = WeatherCaptionOf(data.get(), Today.Value() - 1);
    EXPECT_EQ(earlier.Index, -1);
    // No forecast at all gives the same answer as a day without one: index -1.
    EXPECT_EQ(WeatherCaptionOf(nullptr, Today).Index, -1);
    // Beyond the forecast: no symbol.
    EXPECT_EQ(WeatherCaptionOf(data.get(), Today.Value() + 12).Index, -1);
    Settings::Tasks::WeatherTempUnits = 1;
    // The mean is converted for display: 20 * 1.8 + 32 = 68.
    EXPECT_EQ(WeatherCaptionOf(data.get(), Today).Temperature, QStringLiteral("68°"));
}

TEST_F(WeatherViewTest, otherDaysMatchTheSymbolWithoutItsSuffixFirst) {
    auto data = Series();
    for (int i = 0; i < data->Count(); ++i)
        data->Items(i)->FNext6HoursIcon = QStringLiteral("cloudy_night"); // "cloudy" has no variants
    // For another day the suffix is dropped before the lookup, so "cloudy_night" finds "cloudy".
    EXPECT_EQ(WeatherCaptionOf(data.get(), Today.Value() + 1).Index, WeatherSymbolIndex(QStringLiteral("cloudy")));
    // Today the full name counts: "cloudy_night" is no symbol.
    EXPECT_EQ(WeatherCaptionOf(data.get(), Today).Index, -1);
    for (int i = 0; i < data->Count(); ++i)
        data->Items(i)->FNext6HoursIcon = QStringLiteral("rainshowers_night");
    // A symbol that exists only in variants falls back to its day form, even though the slots name
    // the night one.
    EXPECT_EQ(WeatherCaptionOf(data.get(), Today.Value() + 1).Index,
              WeatherSymbolIndex(QStringLiteral("rainshowers_day")));
}

TEST_F(WeatherViewTest, timeSeriesHintInBothUnitSystems) {
    auto data = Series();
    // Tomorrow's hint takes the day from the 15:00 slot and the night from the 03:00 slot, as
    // their temperatures of 15 and 3 equal the hour.
    const TDateTime tomorrow = Today.Value() + 1;
    EXPECT_EQ(WeatherHintText(data.get(), tomorrow),
              QStringLiteral("Day: 15°C Partly cloudy\r\nNight: 3°C Clear sky\r\nWind E 10 m/s\r\n"
                             "Humidity 55%\r\nPrecipitation 2.5 mm"));
    Settings::Tasks::WeatherTempUnits = 1;
    // The same slots converted: 15°C is 59°F, 3°C is 37.4 and rounds to 37°F, 10 m/s is 22.4 mph,
    // and 2.54 mm is 0.1 in.
    EXPECT_EQ(WeatherHintText(data.get(), tomorrow),
              QStringLiteral("Day: 59°F Partly cloudy\r\nNight: 37°F Clear sky\r\nWind E 22.4 mph\r\n"
                             "Humidity 55%\r\nPrecipitation 0.1 in"));
    // Today the entry of now is the day entry.
    Settings::Tasks::WeatherTempUnits = 0;
    // At 10:30 the current entry is the 10:00 slot, hence 10°C and not the 15°C that another day
    // would show.
    EXPECT_TRUE(WeatherHintText(data.get(), Today).startsWith(QStringLiteral("Day: 10°C")));
    EXPECT_TRUE(WeatherHintText(nullptr, Today).isEmpty());
    // A day beyond the series gives an empty text, not a hint with blank values.
    EXPECT_TRUE(WeatherHintText(data.get(), Today.Value() + 20).isEmpty());
}

TEST_F(WeatherViewTest, perDayHint) {
    auto data = std::make_unique<TWeatherData>();
    data->FUpdatedAt = Now;
    for (int h = 0; h < 48; ++h) {
        TWeatherTimeData& s = *data->Add();
        s.FDateTime = Today.Value() + 1 + h / 24.0;
        // The 999 at 14:00 must not reach the day temperature.
        s.FAirTemperature = h == 14 ? 999 : h % 24;
        s.FCondition = h % 24 < 12 ? QStringLiteral("snow") : QStringLiteral("rain");
        s.FWindFromDirection = 200;
        s.FWindSpeed = 4.26;
        // Humidity is a fraction in this kind of data: 0.81 is shown as 81%, while the time series
        // above holds 55 for 55%. The -1 at midnight must not affect the result.
        s.FRelativeHumidity = h == 0 ? -1 : 0.81;
        // Precipitation is added up over the day: the 18 hours from 06:00 to 23:00 at 0.1 make 1.8
        // mm. Counting the -1 entries would give a negative sum, and counting the second day would
        // give 3.6.
        s.FNext1HourPrecAmmount = h % 24 >= 6 ? 0.1 : -1;
    }
    // This flag selects the hint that sums up a whole day; without it the slots would be read as a
    // time series.
    data->FIsDEData = true;
    EXPECT_EQ(WeatherHintText(data.get(), Today.Value() + 1),
              QStringLiteral("Day: 17°C Rain\r\nNight: 0°C Snow\r\nWind S 4.3 m/s\r\nHumidity 81%\r\n"
                             "Precipitation 1.8 mm"));
}

TEST_F(WeatherViewTest, usHintUsesTheServiceTexts) {
    auto data = std::make_unique<TWeatherData>();
    data->FUpdatedAt = Now;
    data->FIsUSData = true;
    for (int i = 0; i < 6; ++i) {
        TWeatherTimeData& s = *data->Add();
        // Periods begin at 06:00 today and then every twelve hours, so tomorrow's day and night
        // are entries 2 and 3.
        s.FDateTime = Today.Value() + 6.0 / 24 + i * 0.5;
        s.FIsDayTime = i % 2 == 0;
        s.FAirTemperature = s.FIsDayTime ? 70 : 55;
        // The unit travels with the data. The setting asks for Celsius at first, yet the hint must
        // say 70°F and not a converted value.
        s.FTemperatureUnit = QStringLiteral("F");
        s.FShortForecast = s.FIsDayTime ? QStringLiteral("Sunny") : QStringLiteral("Clear");
        s.FWindSpeedText = QStringLiteral("5 mph");
        s.FWindFromDirectionText = QStringLiteral("SW");
        s.FDetailedForecast = QStringLiteral("Sunny, with a high near 70.");
    }
    EXPECT_EQ(WeatherHintText(data.get(), Today.Value() + 1),
              QStringLiteral("Day: 70°F Sunny\r\nNight: 55°F Clear\r\nWind 5 mph SW\r\nSunny, with a high near 70."));
    // The unit is the service's own: no conversion for Fahrenheit either.
    Settings::Tasks::WeatherTempUnits = 1;
    EXPECT_TRUE(WeatherHintText(data.get(), Today.Value() + 1).startsWith(QStringLiteral("Day: 70°F Sunny")));
}

TEST_F(WeatherViewTest, aForecastOlderThanNineDaysIsNotShown) {
    auto old = Series();
    // Half a day past the limit of nine days.
    old->FUpdatedAt = Now.Value() - 9.5;
    // A forecast that is too old is refused with false and does not become the current one.
    EXPECT_FALSE(SetCurrentWeatherData(std::move(old)));
    EXPECT_EQ(CurrentWeatherData(), nullptr);
    // The fresh series was updated at the fixed clock time, so it is accepted.
    EXPECT_TRUE(SetCurrentWeatherData(Series()));
    EXPECT_NE(CurrentWeatherData(), nullptr);
}

TEST_F(WeatherViewTest, theSlotWalkJumpsToTheSameEntryAsProbing) {
    auto data = Series();
    auto sparse = std::make_unique<TWeatherData>();
    // Slots at 06:00, 07:00 and 13:30 tomorrow, at 08:00 on the third day after today and at 08:00
    // on the eighth. The days between have none, which exercises the jumps over gaps that the full
    // hourly series lacks.
    for (double h : {30.0, 31.0, 37.5, 80.0, 200.0})
        sparse->Add()->FDateTime = Today.Value() + h / 24;
    // From yesterday to eleven days ahead, so both series are also asked before their first slot
    // and after their last. The results are compared as pointers: both ways must reach the very
    // same entry.
    for (int d = -1; d < 12; ++d) {
        EXPECT_EQ(WeatherForecastEntry(*data, Today.Value() + d), WeatherForecastEntryProbing(*data, Today.Value() + d));
        EXPECT_EQ(WeatherForecastEntry(*sparse, Today.Value() + d),
                  WeatherForecastEntryProbing(*sparse, Today.Value() + d))
            << d;
    }
    // Today has no slot of its own in the sparse series, so the entry found is the first later
    // one, at 06:00 tomorrow.
    EXPECT_EQ(WeatherForecastEntry(*sparse, Today), sparse->Items(0));
}

// A month planner whose symbol areas the test sets itself.
class TWeatherTestPlanner : public TSPMonthPlanner {
public:
    using TSPBasePlanner::AddWeatherIcon;
};

TEST_F(WeatherViewTest, captionsPlaceTheSymbolAndTheYearViewYieldsToTheAlternativeCalendar) {
    // The drawing call takes no forecast argument; it uses the one set here.
    SetCurrentWeatherData(Series());
    QImage image(200, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Declared after the image, so the painter ends before the image it draws on is destroyed.
    QPainter painter(&image);
    TSPMonthPlanner month;
    QRect caption(10, 5, 150, 20), icon;
    // Caption and icon are both changed by the call: the icon receives the symbol's area, and the
    // caption's left edge moves past what was drawn.
    DrawDayCaptionWeather(&month, Today, painter, caption, icon);
    EXPECT_EQ(icon, QRect(10, 5, 16, 16));
    EXPECT_GT(caption.left(), icon.right()); // the temperature follows the symbol
    TSPYearPlanner year;
    // The caption was shortened by the call before, so it is set to its full area again.
    caption = QRect(10, 5, 150, 20);
    DrawDayCaptionWeather(&year, Today.Value() + 1, painter, caption, icon);
    // The year view draws a smaller symbol, 12 by 12 instead of 16 by 16.
    EXPECT_EQ(icon.size(), QSize(12, 12));
    Settings::Tasks::AlternativeCalendar = 1;
    caption = QRect(10, 5, 150, 20);
    // Cleared because it still holds the area from the call before; otherwise the null check below
    // would fail although nothing was drawn.
    icon = QRect();
    DrawDayCaptionWeather(&year, Today.Value() + 1, painter, caption, icon);
    EXPECT_TRUE(icon.isNull());
    // With the alternative calendar on, the year view gives the whole caption back untouched.
    EXPECT_EQ(caption, QRect(10, 5, 150, 20));
}

TEST_F(WeatherViewTest, rightClickOnASymbolPopsUpTheFilledWeatherMenu) {
    // Both accessors return a reference to a handler shared by the whole program, so the handlers
    // are saved here and replaced for the test.
    auto savedFill = WeatherMenuFill();
    auto savedExec = WeatherMenuExec();
    int filled = 0;
    QStringList shown;
    WeatherMenuFill() = [&](QMenu* Menu) {
        ++filled;
        Menu->addAction(QStringLiteral("Oslo"));
    };
    // Records the menu's entries instead of showing it, as a real popup would wait for the user.
    WeatherMenuExec() = [&](QMenu& Menu, QPoint) {
        for (QAction* a : Menu.actions())
            shown << a->text();
    };
    TWeatherTestPlanner planner;
    // The symbol covers 5 to 20 in both directions, so a click at 10, 10 hits it and one at 40, 40
    // misses.
    planner.AddWeatherIcon(QRect(5, 5, 16, 16), Today);
    // A left click on the symbol and a right click beside it must both leave the menu unfilled;
    // only a right click on the symbol opens it.
    DayViewDPMouseDown(&planner, Qt::LeftButton, 10, 10);
    DayViewDPMouseDown(&planner, Qt::RightButton, 40, 40);
    EXPECT_EQ(filled, 0);
    DayViewDPMouseDown(&planner, Qt::RightButton, 10, 10);
    // The test's handlers capture local variables by reference, so they must be gone before the
    // function ends.
    WeatherMenuFill() = savedFill;
    WeatherMenuExec() = savedExec;
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(shown, QStringList{QStringLiteral("Oslo")});
}

} // namespace
