// The CalDAV item model: reading and writing 10,000 event resources of 30
// lines each with one VTIMEZONE block (SetiCal, then GetiCal, which writes
// the zone's definition from the program's table), against splitting the
// same texts into lines and joining them again; the same at a quarter of
// the size for linearity. The zone table is decoded once per process.

#include "bench/BenchSupport.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace vexabench;

namespace {

constexpr int LargeItems = 10000;
constexpr int SmallItems = LargeItems / 4;

QString MakeResource(int i) {
    QStringList l{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                  QStringLiteral("PRODID:-//Server//EN"), QStringLiteral("CALSCALE:GREGORIAN")};
    l << FindVTimeZone(QStringLiteral("Europe/Berlin")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    l << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:event-%1").arg(i)
      << QStringLiteral("DTSTAMP:20250101T101500Z") << QStringLiteral("SEQUENCE:%1").arg(i % 5)
      << QStringLiteral("SUMMARY:Meeting %1").arg(i)
      << QStringLiteral("DESCRIPTION:Notes\\, agenda\\nsecond line of item %1").arg(i)
      << QStringLiteral("DTSTART;TZID=Europe/Berlin:20250310T090000")
      << QStringLiteral("DTEND;TZID=Europe/Berlin:20250310T100000") << QStringLiteral("X-SERVER-A:1")
      << QStringLiteral("BEGIN:VALARM") << QStringLiteral("ACTION:DISPLAY")
      << QStringLiteral("TRIGGER;RELATED=START:-PT15M") << QStringLiteral("END:VALARM")
      << QStringLiteral("END:VEVENT") << QStringLiteral("END:VCALENDAR");
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

struct TData {
    std::vector<QString> Small;
    std::vector<QString> Large;
    TData() {
        for (int i = 0; i < LargeItems; ++i)
            Large.push_back(MakeResource(i));
        Small.assign(Large.begin(), Large.begin() + SmallItems);
    }
};

TData& Data() {
    static auto* data = new TData; // lives until the program ends, as the benchmarks do
    return *data;
}

void ReadAndWrite(benchmark::State& state, const std::vector<QString>* texts) {
    TCDCalendar calendar;
    calendar.SetBaseURL(QStringLiteral("http://127.0.0.1:1/calendars/anna/work/"));
    for (auto _ : state) {
        qsizetype size = 0;
        for (const QString& t : *texts) {
            TCDEvent e(&calendar, false);
            e.SetiCal(t);
            size += e.GetiCal().size();
        }
        benchmark::DoNotOptimize(size);
    }
}

void SplitAndJoin(benchmark::State& state, const std::vector<QString>* texts) {
    for (auto _ : state) {
        qsizetype size = 0;
        for (const QString& t : *texts) {
            const QStringList lines = t.split(QStringLiteral("\r\n"));
            size += lines.join(QStringLiteral("\r\n")).size();
        }
        benchmark::DoNotOptimize(size);
    }
}

void Register() {
    for (const bool large : {false, true}) {
        const std::vector<QString>* texts = large ? &Data().Large : &Data().Small;
        RegisterPair(
            large ? "items/10000" : "items/2500", "read_write", "split_join",
            [=](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), subject ? ReadAndWrite : SplitAndJoin,
                                                    texts)
                    ->UseRealTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            },
            7);
    }
}

void CheckRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "10,000 events: SetiCal and GetiCal/split and join lines", "items/10000/read_write",
            "items/10000/split_join", 0, 4, "4");
    v.Scaling(rep, "read and write 2,500 -> 10,000 events", "items/10000/read_write", "items/2500/read_write",
              "items/10000/split_join", "items/2500/split_join");
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_caldav_items", [](int& count, char** args) {
        std::printf("caldav_items: %d and %d resources\n", SmallItems, LargeItems);
        Register();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
