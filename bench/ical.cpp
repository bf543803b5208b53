// The iCalendar model on a large feed: a document of 20,000 events (folded
// descriptions, attendees, categories, an alarm each, made in memory by the
// model's own writer) loaded by TCalendar and written again, against reading
// its lines into a QStringList and joining them again; the same at a quarter
// of the size for linearity (no line inserted into or removed from the
// middle of a list while folding or unfolding).

#include "bench/BenchSupport.h"
#include "core/formats/ICalendar.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace vexabench;

namespace {

constexpr int LargeEvents = 20000;
constexpr int SmallEvents = LargeEvents / 4;

QByteArray MakeFeed(int Events) {
    iCal::TCalendar calendar;
    for (int i = 0; i < Events; ++i) {
        iCal::TCalendarEvent* e = calendar.AddEvent();
        e->UID = QStringLiteral("event-%1@vexa.test").arg(i);
        e->Summary = QStringLiteral("Meeting %1, review of the notes").arg(i);
        e->Description = QString(120 + (i * 37) % 160, u'x') + QStringLiteral("\r\nsecond line; with, escapes");
        e->Location = QStringLiteral("Room 4.11");
        e->StartTime = TDateTime::Encode(2026, 1, 1, 9, 0) + i % 700;
        e->EndTime = e->StartTime + 1.0 / 24;
        e->Categories = QStringList{QStringLiteral("Work Items"), QStringLiteral("Home")};
        e->OrganizerEMail = QStringLiteral("boss@vexa.test");
        e->Organizer = QStringLiteral("The Boss");
        iCal::TParticipant* p = e->AddParticipant();
        p->CommonName = QStringLiteral("Ann Lee");
        p->MailTo = QStringLiteral("ann@vexa.test");
        auto alarm = std::make_unique<iCal::TCalendarAlarm>();
        alarm->Trigger = -15.0 / 1440;
        alarm->Action = QStringLiteral("DISPLAY");
        alarm->Description = QStringLiteral("Soon");
        e->Alarms.push_back(std::move(alarm));
    }
    return calendar.StoreToBytes();
}

struct TICalBenchData {
    QByteArray Small = MakeFeed(SmallEvents);
    QByteArray Large = MakeFeed(LargeEvents);
};

TICalBenchData& Data() {
    static auto* data = new TICalBenchData; // lives until the program ends, as the benchmarks do
    return *data;
}

void LoadAndWrite(benchmark::State& state, const QByteArray* bytes) {
    for (auto _ : state) {
        iCal::TCalendar calendar;
        calendar.LoadFromBytes(*bytes);
        const QByteArray out = calendar.StoreToBytes();
        benchmark::DoNotOptimize(out.size());
    }
}

void SplitAndJoin(benchmark::State& state, const QByteArray* bytes) {
    for (auto _ : state) {
        const QStringList lines = QString::fromUtf8(*bytes).split(QStringLiteral("\r\n"));
        const QByteArray out = lines.join(QStringLiteral("\r\n")).toUtf8();
        benchmark::DoNotOptimize(out.size());
    }
}

void RegisterICalBenchmarks() {
    for (const bool large : {false, true}) {
        const QByteArray* bytes = large ? &Data().Large : &Data().Small;
        RegisterPair(large ? "feed/20000" : "feed/5000", "load_write", "split_join",
                     [=](const std::string& name, bool subject) {
                         return benchmark::RegisterBenchmark(name.c_str(), subject ? LoadAndWrite : SplitAndJoin,
                                                             bytes)
                             ->UseRealTime()
                             ->Iterations(1)
                             ->Unit(benchmark::kMillisecond);
                     },
                     7);
    }
}

void CheckICalRatios(TVerdict& v, const TRecordingReporter& rep) {
    v.Ratio(rep, "20,000 events: load and write/split and join lines", "feed/20000/load_write",
            "feed/20000/split_join", 0, 6, "6");
    v.Scaling(rep, "load and write 5,000 -> 20,000 events", "feed/20000/load_write", "feed/5000/load_write",
              "feed/20000/split_join", "feed/5000/split_join");
}

} // namespace

int main(int argc, char** argv) {
    BenchMain(argc, argv, "bench_ical", [](int& count, char** args) {
        std::printf("ical: %lld and %lld bytes\n", static_cast<long long>(Data().Small.size()),
                    static_cast<long long>(Data().Large.size()));
        RegisterICalBenchmarks();
        TRecordingReporter* reporter = nullptr;
        RunBenchmarks(count, args, reporter);
        TVerdict v;
        CheckICalRatios(v, *reporter);
        return v.AllOk ? 0 : 1;
    });
}
