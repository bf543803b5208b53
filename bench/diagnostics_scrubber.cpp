// The log scrubber: ScanText over 64 MiB of typical log text (protocol
// lines, HTTP headers, JSON, addresses; one line in a hundred holds a secret)
// against a loop that only looks each byte up in a table of the bytes a
// construct can start at, and its cost per byte on 64 MiB against 1 MiB.

#include "bench/diagnostics_bench.h"
#include "core/settings/LogScrubber.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <charconv>
#include <iterator>
#include <malloc.h>
#include <string_view>

using namespace vexabench;

namespace {

constexpr qsizetype LargeSize = qsizetype(64) << 20;
constexpr qsizetype SmallSize = qsizetype(1) << 20;
constexpr int SmallRepeats = int(LargeSize / SmallSize);

const char* const TypicalLines[] = {
    "C: A0012 UID FETCH 4711:* (UID FLAGS RFC822.SIZE BODY.PEEK[HEADER.FIELDS (FROM TO SUBJECT DATE)])",
    "S: * 12 FETCH (UID 4711 FLAGS (\\Seen \\Answered) RFC822.SIZE 18342)",
    "S: A0012 OK UID FETCH completed (0.004 + 0.000 secs).",
    "C: A0013 IDLE",
    "S: + idling",
    "S: 250-mail.example.org Hello client.example.net [192.0.2.7]",
    "S: 250-SIZE 52428800",
    "C: MAIL FROM:<ann@example.org> SIZE=18342",
    "C: RCPT TO:<bob@example.net>",
    "S: 354 Start mail input; end with <CRLF>.<CRLF>",
    "PROPFIND https://dav.example.org/remote.php/dav/calendars/ann/personal/ HTTP/1.1",
    "Host: dav.example.org",
    "Content-Type: application/json; charset=utf-8",
    "Accept: text/calendar, application/xml;q=0.9, */*;q=0.8",
    "User-Agent: VexaPlanner/1.0 (Linux x86_64)",
    "HTTP/1.1 207 Multi-Status (1532 bytes, 84 ms)",
    "Cache-Control: private, max-age=0, must-revalidate",
    "{\"id\":\"AAMkAGI2TG93AAA=\",\"subject\":\"Quarterly report\",\"start\":{\"dateTime\":"
    "\"2024-03-05T09:00:00\",\"timeZone\":\"Europe/Berlin\"},\"isAllDay\":false,\"categories\":[\"Red\"]}",
    "{\"@odata.nextLink\":\"https://graph.example.com/v1.0/me/events?$skip=100\",\"value\":[]}",
    "GET https://graph.example.com/v1.0/me/events?$top=50&$skip=100&$select=subject,start,end HTTP/1.1",
    "Sync: 37 items changed, 2 deleted, 0 conflicts in 'Tasks'",
    "<d:response><d:href>/remote.php/dav/calendars/ann/personal/4711.ics</d:href><d:propstat>"
    "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>",
    "Request to https://www.googleapis.com/calendar/v3/calendars/primary/events?syncToken=CPDAlvWDx70CEPDA",
    "Server certificate for imap.example.org accepted (issuer R3, valid until 2024-09-01)",
};

// Each secret value holds a word that must not survive the scan.
const char* const SecretLines[] = {
    "Authorization: Bearer eyJhbGciOiJSUzI1NiIsImtpZCI6IjFlOWdkazcifQ.eyJpc3MiOiJodHRwczov",
    "Cookie: sid=31d4d96e407aad42; lang=enUSpref",
    "Set-Cookie: session=8f2a9c1e5b; Path=/; Secure; HttpOnly",
    "POST /token grant_type=refresh_token&refresh_token=1//0gLx7Qw&client_secret=GOCSPXqq&client_id=vexa",
    "{\"access_token\":\"ya29.a0AfB_byC\",\"expires_in\":3599,\"token_type\":\"Bearer\"}",
    "OPEN https://ann:s3cr3tpw@dav.example.org/remote.php/dav/",
    "<request><checktext>Zm9vYmFyCT</checktext></request>",
};
const char* const SecretWords[] = {"eyJhbGci", "31d4d96e",   "enUSpref", "8f2a9c1e5b", "1//0gLx7Qw",
                                   "GOCSPXqq", "ya29.a0AfB", "s3cr3tpw", "Zm9vYmFyCT"};

// Lines in CR LF as the log writes them, each with a running number; the
// choice of line comes from a fixed-seed generator, so every run scans the
// same bytes. Cut to exactly `size` bytes.
QByteArray MakeLogText(qsizetype size) {
    QByteArray text;
    text.reserve(size + 512);
    quint64 state = 0x9E3779B97F4A7C15ull;
    char digits[24];
    for (quint64 line = 0; text.size() < size; ++line) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const char* const chosen = line % 100 == 50 ? SecretLines[(line / 100) % std::size(SecretLines)]
                                                    : TypicalLines[(state >> 33) % std::size(TypicalLines)];
        text.append(chosen);
        text.append(" #", 2);
        const auto end = std::to_chars(digits, digits + sizeof digits, line).ptr;
        text.append(digits, end - digits);
        text.append("\r\n", 2);
    }
    text.truncate(size);
    return text;
}

// Made on first use, so that a run filtered to other benchmarks does not pay
// for them; the scan must mask every secret, so that it is measured doing
// its real work.
struct TScrubberBenchData {
    QByteArray Large = MakeLogText(LargeSize);
    QByteArray Small = Large.left(SmallSize);
    bool MasksAll = false;
};

const TScrubberBenchData* Data(benchmark::State& state) {
    static const TScrubberBenchData data = [] {
        // glibc gives a block above its mapping threshold (32 MiB at most)
        // fresh pages from the kernel on every allocation, and each page is
        // faulted in when first written: in a virtual machine that costs more
        // than the scan of the page. A 1 MiB result soon reuses freed memory
        // (the threshold adapts); so that both sizes measure the scan, the
        // 64 MiB one reuses its freed memory too.
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, int(4 * LargeSize));
        TScrubberBenchData d;
        QByteArray tail;
        const QByteArray masked = ScanText(QByteArray(), d.Large, tail);
        d.MasksAll = masked.size() != d.Large.size() || masked != d.Large;
        for (const char* word : SecretWords)
            d.MasksAll = d.MasksAll && d.Large.contains(word) && !masked.contains(word);
        return d;
    }();
    if (!data.MasksAll) {
        state.SkipWithError("the scan left a secret of the benchmark text in clear");
        return nullptr;
    }
    return &data;
}

// The bytes at which a construct can start: the double quote, ":", "<" and
// the first letters of the header, parameter and JSON names.
struct TTriggerTable {
    quint8 Is[256]{};
    constexpr TTriggerTable() {
        for (const char c : std::string_view("\":<ACIPRSTacisprt"))
            Is[static_cast<uchar>(c)] = 1;
    }
};
constexpr TTriggerTable Triggers;

void BenchScan(benchmark::State& state, const QByteArray TScrubberBenchData::*text, int repeats) {
    const TScrubberBenchData* d = Data(state);
    if (!d) return;
    const QByteArray& source = d->*text;
    for (auto _ : state)
        for (int r = 0; r < repeats; ++r) {
            QByteArray tail;
            const QByteArray masked = ScanText(QByteArray(), source, tail);
            benchmark::DoNotOptimize(masked.constData());
            benchmark::DoNotOptimize(tail.constData());
        }
    state.SetBytesProcessed(state.iterations() * repeats * source.size());
}

void BenchScanLarge(benchmark::State& state) {
    BenchScan(state, &TScrubberBenchData::Large, 1);
}

void BenchScanSmall(benchmark::State& state) {
    BenchScan(state, &TScrubberBenchData::Small, SmallRepeats);
}

// Every byte looked up, the count of trigger bytes kept. The compiler learns
// neither where the bytes are nor that the count goes unused, so the loop
// can neither be dropped nor moved out of the timing loop. (A plain "+r"
// operand: the "+m,r" that DoNotOptimize gives a variable loses a pointer's
// value in GCC 12.) The function starts on a cache line: where the linker
// happened to place its loop changed the loop's speed by 1.8 times, so an
// unrelated change elsewhere in the program moved the ratio.
__attribute__((aligned(64))) void BenchTriggerLookup(benchmark::State& state) {
    const TScrubberBenchData* d = Data(state);
    if (!d) return;
    const qsizetype size = d->Large.size();
    for (auto _ : state) {
        const uchar* p = reinterpret_cast<const uchar*>(d->Large.constData());
        asm volatile("" : "+r"(p));
        qsizetype count = 0;
        for (qsizetype i = 0; i < size; ++i)
            count += Triggers.Is[p[i]];
        asm volatile("" : : "r"(count) : "memory");
    }
    state.SetBytesProcessed(state.iterations() * size);
}

} // namespace

void RegisterScrubberBenchmarks() {
    RegisterPair("scrubber_64MiB", "ScanText", "trigger_lookup", [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchScanLarge : BenchTriggerLookup)
            ->Iterations(5)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    });
    RegisterPair("scrubber_per_byte", "64MiB", "1MiB_x64", [](const std::string& name, bool subject) {
        return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchScanLarge : BenchScanSmall)
            ->Iterations(5)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    });
}

void CheckScrubberRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "ScanText 64 MiB/trigger table lookup", "scrubber_64MiB/ScanText",
                  "scrubber_64MiB/trigger_lookup", 0, 3.0, "3");
    // Linear: a byte of a 64 MiB text costs what a byte of a 1 MiB one does.
    verdict.Ratio(reporter, "ScanText per byte 64 MiB/1 MiB", "scrubber_per_byte/64MiB",
                  "scrubber_per_byte/1MiB_x64", 1 / 1.2, 1.2, "1/1.2..1.2");
}
