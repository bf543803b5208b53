// Weather forecasts. Checked:
// - the caption look-ups of a 42-day month view over a ten-day forecast
//   (the forecast entry of each day, as every paint of a planner asks it)
//   against 42 GetTimeData calls: at most 3;
// - Parse of a ten-day "complete" document against QJsonDocument::fromJson
//   of the same text alone: at most 2.
// Comparisons run in alternating rounds of the same run.

#include "bench/BenchSupport.h"
#include "core/utils/DateTime.h"
#include "modules/calendar/weather/WeatherData.h"
#include "modules/calendar/weather/WeatherView.h"
#include "testing/weather/WeatherServers.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr int WeatherCaptionRepeats = 1000;

const QString& WeatherDocument() {
    static const QString text = [] {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime first(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
        return QString::fromUtf8(vexatest::NorwayDocument(now, vexatest::NorwaySeries(first, 60, 10, "rain_day")));
    }();
    return text;
}

const TWeatherData& WeatherForecast() {
    static const std::unique_ptr<TWeatherData> data = [] {
        auto d = std::make_unique<TWeatherData>();
        d->Parse(WeatherDocument());
        return d;
    }();
    return *data;
}

// The 42 days of a month view that starts a week before today.
double WeatherMonthStart() {
    return std::floor(TDateTime::Now().Value()) - 7;
}

void BenchCaptions(benchmark::State& state) {
    const TWeatherData& data = WeatherForecast();
    const double start = WeatherMonthStart();
    for (auto _ : state) {
        qsizetype found = 0;
        for (int r = 0; r < WeatherCaptionRepeats; ++r) {
            // A view reads the clock once for all its days.
            const TDateTime now = TDateTime::Now();
            for (int d = 0; d < 42; ++d)
                found += WeatherForecastEntry(data, start + d, now) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}

void BenchTimeData(benchmark::State& state) {
    const TWeatherData& data = WeatherForecast();
    const double start = WeatherMonthStart();
    for (auto _ : state) {
        qsizetype found = 0;
        for (int r = 0; r < WeatherCaptionRepeats; ++r) {
            const TDateTime now = TDateTime::Now();
            for (int d = 0; d < 42; ++d)
                found += data.GetTimeData(std::max(start + d + 0.375, now.Value() - 20)) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}

void BenchParse(benchmark::State& state) {
    const QString& text = WeatherDocument();
    for (auto _ : state) {
        TWeatherData data;
        data.Parse(text);
        benchmark::DoNotOptimize(data.Count());
    }
}

void BenchFromJson(benchmark::State& state) {
    const QString& text = WeatherDocument();
    for (auto _ : state) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        benchmark::DoNotOptimize(doc.isObject());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rc = 0;
    try {
        vexabench::RegisterFunctionPair("weather_month_captions", "entries", "timedata", BenchCaptions, BenchTimeData,
                                        9, 3);
        vexabench::RegisterFunctionPair("weather_parse_ten_days", "parse", "fromjson", BenchParse, BenchFromJson, 9, 20);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        TVerdict v;
        v.Ratio(*reporter, "42 caption look-ups over a ten-day forecast / 42 GetTimeData calls",
                "weather_month_captions/entries", "weather_month_captions/timedata", 0, 3.0, "3");
        v.Ratio(*reporter, "Parse of a ten-day document / QJsonDocument::fromJson alone",
                "weather_parse_ten_days/parse", "weather_parse_ten_days/fromjson", 0, 2.0, "2");
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_weather: %s\n", e.what());
        rc = 2;
    }
    vexabench::Leave(rc);
}
