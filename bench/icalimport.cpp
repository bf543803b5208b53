// The iCalendar import of a document of 10,000 events. Checked: importing
// it again into the calendar that the first import filled, every event
// paired and updated (its SUMMARY changed since), against that first
// import into an empty calendar of a database of its own: at most 1.5.
// The pairing rows are read once into a hash, so the re-import costs no
// look-up per event. Rounds alternate; the first import's database is
// emptied (untimed) before each of its runs.

#include "bench/BenchDatabase.h"
#include "bench/BenchSupport.h"
#include "core/db/DB.h"
#include "core/db/schema/Schema.h"
#include "core/items/ItemModelServices.h"
#include "core/items/Task.h"
#include "core/utils/ItemID.h"
#include "exchange/import/ICalImport.h"
#include "core/formats/ICalendar.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TBenchDatabase;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

constexpr qint64 ICalImportCacheBytes = 512 * 1024 * 1024;
constexpr int ICalImportEvents = 10000;

// A database with one calendar to import into.
struct TICalImportBase {
    std::unique_ptr<TBenchDatabase> File;
    TDB DB;
    qint32 Calendar = 0;

    void Create() {
        File = std::make_unique<TBenchDatabase>(ICalImportCacheBytes);
        DB.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        DB.Open(File->Path());
        RunCreationScripts(DB);
        Calendar = qint32(NewItemID(itCalendar));
        vexabench::ExecuteScript(*DB.DB(), QStringLiteral("insert into CalendarEditView (idCalendar, idAccount, "
                                                          "ReadAccess, WriteAccess, LastChanged, Name, Color, "
                                                          "ReadOnly) values (%1, 1, -1, -1, current_timestamp, "
                                                          "'Feed', 0, 0)")
                                               .arg(Calendar));
    }
};

struct TICalImportSet {
    TICalImportBase First;  // emptied before every first import
    TICalImportBase Paired; // filled once; re-imported
    iCal::TCalendar Documents[2];
    int Round = 0;
    qint64 BadRuns = 0;
};
TICalImportSet* ICalImportData = nullptr;

// 10,000 events over a year, with a description and a location; Variant
// changes every SUMMARY.
QByteArray ICalImportDocument(int Variant) {
    QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"),
                      QStringLiteral("PRODID:-//Bench//Import//EN")};
    const QDateTime base(QDate(2025, 1, 6), QTime(8, 0), Qt::UTC);
    for (int i = 0; i < ICalImportEvents; ++i) {
        const QDateTime start = base.addSecs(qint64(i) * 3137);
        const QDateTime end = start.addSecs(3600);
        lines << QStringLiteral("BEGIN:VEVENT") << QStringLiteral("UID:event-%1@bench.example").arg(i)
              << QStringLiteral("DTSTAMP:20250101T000000Z")
              << QStringLiteral("DTSTART:") + start.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
              << QStringLiteral("DTEND:") + end.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
              << QStringLiteral("SUMMARY:Meeting %1 (%2)").arg(i).arg(Variant)
              << QStringLiteral("DESCRIPTION:Agenda of meeting %1").arg(i)
              << QStringLiteral("LOCATION:Room %1").arg(i % 40) << QStringLiteral("END:VEVENT");
    }
    lines << QStringLiteral("END:VCALENDAR");
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

TICalImportSet& ICalImportSetUp() {
    if (ICalImportData) return *ICalImportData;
    auto* s = ICalImportData = new TICalImportSet;
    const auto start = std::chrono::steady_clock::now();
    s->Documents[0].LoadFromBytes(ICalImportDocument(0));
    s->Documents[1].LoadFromBytes(ICalImportDocument(1));
    s->First.Create();
    s->Paired.Create();
    const int n = ImportICalEvents(s->Paired.DB, s->Documents[0], TDateTime(), TDateTime(), nullptr, nullptr,
                                   s->Paired.Calendar);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d events imported and paired in %.1f s\n", n, seconds);
    if (n != ICalImportEvents) ++s->BadRuns;
    return *s;
}

// The first import's database as new: no events, no pairing rows.
void ICalImportEmpty(TICalImportBase& Base) {
    vexabench::ExecuteScript(*Base.DB.DB(), QStringLiteral("delete from Tasks"));
    vexabench::ExecuteScript(*Base.DB.DB(), QStringLiteral("delete from SyncInfo"));
    vexabench::ExecuteScript(*Base.DB.DB(), QStringLiteral("delete from Attachments"));
}

void BenchImport(benchmark::State& state, bool again) {
    TICalImportSet& s = ICalImportSetUp();
    for (auto _ : state) {
        TICalImportBase& base = again ? s.Paired : s.First;
        iCal::TCalendar& document = again ? s.Documents[++s.Round % 2] : s.Documents[0];
        if (!again) ICalImportEmpty(base);
        const auto start = std::chrono::steady_clock::now();
        const int n = ImportICalEvents(base.DB, document, TDateTime(), TDateTime(), nullptr, nullptr, base.Calendar);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (n != ICalImportEvents) {
            ++s.BadRuns;
            state.SkipWithError("not every event imported");
            break;
        }
    }
}

// Nothing was duplicated: the paired calendar still holds one event per
// object, and one row each.
void CheckPairedCalendar(TVerdict& v) {
    if (!ICalImportData) return;
    TDB& db = ICalImportData->Paired.DB;
    const qint64 events = db.ReadFieldAsInt64(QStringLiteral("select count(*) from Tasks where Calendar=:P0"),
                                              ICalImportData->Paired.Calendar);
    const qint64 rows = db.ReadFieldAsInt64(QStringLiteral("select count(*) from SyncInfo"));
    const bool ok = events == ICalImportEvents && rows == ICalImportEvents;
    std::printf("check re-imports kept %lld events and %lld rows: %s\n", static_cast<long long>(events),
                static_cast<long long>(rows), ok ? "ok" : "FAILED");
    if (!ok) v.AllOk = false;
}

// Detail, not checked: what the re-import's read of its candidates (the
// paired calendar's events) costs alone, the best of three reads.
void PrintCandidateRead() {
    if (!ICalImportData) return;
    TICalImportBase& base = ICalImportData->Paired;
    double best = 0;
    qsizetype count = 0;
    for (int k = 0; k < 3; ++k) {
        TTaskList list(base.DB);
        const auto start = std::chrono::steady_clock::now();
        list.LoadCalendar(base.Calendar);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (k == 0 || seconds < best) best = seconds;
        count = list.Count();
    }
    std::printf("detail: reading the paired calendar's %lld events (LoadCalendar): %.0f ms\n",
                static_cast<long long>(count), best * 1000);
}

} // namespace

int main(int argc, char** argv) {
    vexabench::BenchMain(argc, argv, "bench_icalimport", [](int& count, char** args) {
        InstallItemModelServices();
        const auto reg = [](const std::string& name, bool again) {
            return benchmark::RegisterBenchmark(name.c_str(), BenchImport, again)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        };
        vexabench::RegisterPair("ical_import_10000", "reimport_paired", "first_import", reg, 7);
        TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(count, args, reporter);
        TVerdict v;
        v.Ratio(*reporter, "re-import of 10,000 paired events, each changed / their first import",
                "ical_import_10000/reimport_paired", "ical_import_10000/first_import", 0, 1.5, "1.5");
        CheckPairedCalendar(v);
        PrintCandidateRead();
        if (ICalImportData && ICalImportData->BadRuns > 0) v.AllOk = false;
        return v.AllOk ? 0 : 1;
    });
}
