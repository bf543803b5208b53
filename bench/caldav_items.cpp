// The CalDAV item model: reading and writing 10,000 event resources of 30
// lines each with one VTIMEZONE block (SetiCal, then GetiCal, which writes
// the zone's definition from the program's table), against splitting the
// same texts into lines and joining them again; the same at a quarter of
// the size for linearity. The zone table is decoded once per process.

#include "bench/BenchTextModel.h"
#include "sync/dav/CDCalendar.h"
#include "sync/dav/CDEvent.h"

#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

using namespace vexabench;

namespace {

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

} // namespace

int main(int argc, char** argv) {
    RunTextModelBench(argc, argv, {"bench_caldav_items", "events", "SetiCal and GetiCal", MakeResource, ReadAndWrite, 4, "4"});
}
