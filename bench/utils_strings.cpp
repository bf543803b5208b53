// The byte-string list on a large mail source: SetText and GetText of a
// generated 50 MB message against splitting at LF with memchr into the same
// kind of line list and joining it with CR LF by hand.

#include "bench/utils_bench.h"
#include "core/utils/RawByteStringList.h"

#include <QByteArray>
#include <QByteArrayList>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>

using namespace vexabench;

namespace {

// Builds one large mail message and times two line lists taking it apart and putting it back
// together. Source makes the message and checks once that both sides return it byte for byte; each
// benchmark asks it for the message before its timed loop and gives up on null.
// RegisterStringListBenchmarks has to come before the run and CheckStringListRatios after it,
// since the check looks the recorded times up by name.
constexpr qsizetype SourceSize = 50 * 1024 * 1024;

// A multipart message: headers, a quoted-printable text part of ragged
// lines, then Base64 attachments of 76 characters a line, all in CR LF.
QByteArray MakeMailSource() {
    QByteArray source;
    source.reserve(SourceSize + 4096);
    source += "Return-Path: <sender@example.org>\r\n"
              "Received: from mail.example.org (mail.example.org [192.0.2.10])\r\n"
              "\tby mx.example.net with ESMTPS id 4f2a; Tue, 4 Jun 2024 10:15:02 +0200\r\n"
              "From: \"Sender\" <sender@example.org>\r\n"
              "To: receiver@example.net\r\n"
              "Subject: =?UTF-8?Q?Quartalsbericht_f=C3=BCr_Juni?=\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: multipart/mixed; boundary=\"b1\"\r\n"
              "\r\n";
    // The fixed seed gives the same message on every run, so times of different runs can be
    // compared.
    std::mt19937 rng(42);
    static const char base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const char words[] =
        "the quick brown fox jumps over a lazy dog =C3=A4 Bericht Umsatz Quartal "
        "Zahlen und Ausblick f=C3=BCr das n=C3=A4chste Jahr, mit freundlichen Gr=C3=BC=C3=9Fen ";
    // Keeps the divisor for start well above zero. start is at most the text length less 77 and
    // length at most 76, so a slice ends inside the text.
    static_assert(sizeof(words) - 1 > 2 * 76);
    // The size is tested once a round, so the message passes SourceSize by up to one round; its
    // attachment lines alone are 4000 * 78 = 312,000 bytes.
    while (source.size() < SourceSize) {
        source += "--b1\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                  "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        for (int i = 0; i < 200; ++i) {
            const int length = static_cast<int>(rng() % 77);
            const int start = static_cast<int>(rng() % (sizeof(words) - 1 - 76));
            source.append(words + start, length);
            source += rng() % 4 == 0 ? "=\r\n" : "\r\n";
        }
        source += "--b1\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
                  "Content-Transfer-Encoding: base64\r\n\r\n";
        char line[76];
        for (int i = 0; i < 4000; ++i) {
            for (char& c : line)
                c = base64[rng() & 63];
            source.append(line, sizeof(line));
            source += "\r\n";
        }
    }
    source += "--b1--\r\n";
    return source;
}

// Cuts at each LF and drops one CR before it. A final LF adds no empty line, a last line without
// LF is still taken, and an empty source gives an empty list.
QByteArrayList SplitWithMemchr(const QByteArray& source) {
    QByteArrayList lines;
    const char* p = source.constData();
    const char* const end = p + source.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* const stop = lf ? lf : end;
        // Without the test stop > p, an LF as the very first byte would make stop[-1] read before
        // the buffer.
        const char* const lineEnd = stop > p && stop[-1] == '\r' ? stop - 1 : stop;
        lines.append(QByteArray(p, lineEnd - p));
        p = lf ? lf + 1 : end;
    }
    return lines;
}

// Adds up the sizes first, so the text is allocated once. The buffer starts uninitialized, so size
// must equal the bytes written below. The last line gets CR LF too, so only a source ending that
// way comes back unchanged.
QByteArray JoinWithCRLF(const QByteArrayList& lines) {
    qsizetype size = 0;
    for (const QByteArray& l : lines)
        size += l.size() + 2;
    QByteArray text(size, Qt::Uninitialized);
    char* out = text.data();
    for (const QByteArray& l : lines) {
        std::memcpy(out, l.constData(), static_cast<size_t>(l.size()));
        out += l.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return text;
}

// Made on first use, so that a run filtered to other benchmarks does not
// pay for it; both sides must give the source back unchanged.
const QByteArray* Source(benchmark::State& state) {
    static const QByteArray source = MakeMailSource();
    // Initialized once, after source, which it reads. Neither step is timed, as the callers have
    // not entered their loops yet.
    static const bool sameText = [] {
        TRawByteStringList list;
        list.SetText(source);
        return list.GetText() == source && JoinWithCRLF(SplitWithMemchr(source)) == source;
    }();
    if (!sameText) {
        state.SkipWithError("the text form differs from the mail source");
        return nullptr;
    }
    return &source;
}

// The list is made and freed inside the loop, so its release counts, as that of the line list does
// in BenchMemchr.
void BenchRawByteStringList(benchmark::State& state) {
    const QByteArray* source = Source(state);
    if (!source) return;
    for (auto _ : state) {
        TRawByteStringList list;
        list.SetText(*source);
        const QByteArray text = list.GetText();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(state.iterations() * source->size());
}

void BenchMemchr(benchmark::State& state) {
    const QByteArray* source = Source(state);
    if (!source) return;
    for (auto _ : state) {
        const QByteArrayList lines = SplitWithMemchr(*source);
        const QByteArray text = JoinWithCRLF(lines);
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(state.iterations() * source->size());
}

} // namespace

// The check finds its times as family/side, so a name changed here has to change there too.
void RegisterStringListBenchmarks() {
    RegisterPair(
        "mail_source_50MB", "TRawByteStringList", "memchr", [](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? BenchRawByteStringList : BenchMemchr)
                ->Iterations(3)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        });
}

void CheckStringListRatios(TVerdict& verdict, const TRecordingReporter& reporter) {
    verdict.Ratio(reporter, "mail source 50 MB TRawByteStringList SetText+GetText/memchr",
                  "mail_source_50MB/TRawByteStringList", "mail_source_50MB/memchr", 0, 1.3, "1.3");
}
