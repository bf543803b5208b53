// The preview's search-term marks: five terms marked in a 1 MB HTML message
// held by a QTextDocument, against a plain QTextDocument::find loop over the
// same terms that gives each match the same format, in the same run; at
// half the size for the growth. Both sides count the document's layout
// passes: one per term, none per match.

#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "mail/window/MailHighlight.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

const QStringList& Terms() {
    static const QStringList terms{QStringLiteral("IPSUM"), QStringLiteral("TEMPOR"), QStringLiteral("INVOICE"),
                                   QStringLiteral("MAGNA ALIQUA"), QStringLiteral("LABORE")};
    return terms;
}

// Mail HTML of about Bytes characters: paragraphs with markup, links and
// some accented words, every term in every paragraph.
QString Body(int Bytes) {
    QString html = QStringLiteral("<html><head><style>p { margin: 4px; }</style></head><body>");
    int i = 0;
    while (html.size() < Bytes) {
        html += QStringLiteral("<p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit, sed do eiusmod "
                               "tempor incididunt ut labore et dolore magna aliqua. Caf\u00e9 cr\u00e8me, d\u00e9j\u00e0 vu: "
                               "<a href=\"https://example.org/%1\">invoice %1</a> is due; Ut enim ad minim veniam, "
                               "quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo.</p>")
                    .arg(i++);
    }
    return html + QStringLiteral("</body></html>");
}

// The parsed message at each size; every run marks a fresh copy of it.
const QTextDocument& Master(int Bytes) {
    static std::map<int, std::unique_ptr<QTextDocument>> docs;
    auto& doc = docs[Bytes];
    if (!doc) {
        doc = std::make_unique<QTextDocument>();
        doc->setHtml(Body(Bytes));
        doc->documentLayout();
    }
    return *doc;
}

int WrongRuns = 0;

struct TRun {
    int Marks = 0;
    int Layouts = 0;
};

TRun MarkOurs(QTextDocument& Doc) {
    TRun run;
    QObject::connect(&Doc, &QTextDocument::contentsChange, [&run](int, int, int) { ++run.Layouts; });
    run.Marks = MarkTerms(Doc, Terms(), BrowserMarkFormat()).Marks;
    return run;
}

TRun MarkWithFind(QTextDocument& Doc) {
    TRun run;
    QObject::connect(&Doc, &QTextDocument::contentsChange, [&run](int, int, int) { ++run.Layouts; });
    const QTextCharFormat format = BrowserMarkFormat();
    Doc.setUndoRedoEnabled(false);
    for (const QString& term : Terms()) {
        QTextCursor edit(&Doc);
        edit.beginEditBlock();
        QTextCursor found = Doc.find(term, 0);
        while (!found.isNull()) {
            found.mergeCharFormat(format);
            ++run.Marks;
            found = Doc.find(term, found);
        }
        edit.endEditBlock();
    }
    return run;
}

void Mark(benchmark::State& State, bool Ours) {
    const int bytes = int(State.range(0));
    const QTextDocument& master = Master(bytes);
    static std::map<int, int> expected;
    for (auto _ : State) {
        // A copy laid out at the preview's width, as the view holds it.
        std::unique_ptr<QTextDocument> doc(master.clone());
        doc->setTextWidth(800);
        doc->size();
        QElapsedTimer clock;
        clock.start();
        const TRun run = Ours ? MarkOurs(*doc) : MarkWithFind(*doc);
        // The marked document laid out again, as the view shows it.
        doc->size();
        State.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // Both sides mark the same matches, in one layout pass per term.
        auto [it, fresh] = expected.emplace(bytes, run.Marks);
        if ((!fresh && it->second != run.Marks) || run.Marks == 0 || run.Layouts != Terms().size()) {
            ++WrongRuns;
            State.SkipWithError("marks or layout passes differ");
        }
    }
}

void MarkOursBench(benchmark::State& State) { Mark(State, true); }
void MarkFindBench(benchmark::State& State) { Mark(State, false); }

void Register() {
    for (int bytes : {512 * 1024, 1024 * 1024}) {
        vexabench::RegisterPair(
            "marks_" + std::to_string(bytes / 1024) + "k", "MarkTerms", "QTextDocumentFind",
            [bytes](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), subject ? MarkOursBench : MarkFindBench)
                    ->Arg(bytes)
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            },
            7);
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Register();
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    // The two sides of a round run back to back and share its load: the
    // median of the rounds' ratios, and the growth on the fastest runs.
    vexabench::PairedRatio(v, *reporter, "five terms marked in 1 MB of mail HTML/QTextDocument::find loop",
                           "marks_1024k/MarkTerms", "marks_1024k/QTextDocumentFind", 2, "2");
    vexabench::FastestScaling(v, *reporter, "marks 1 MB/512 KB against the find loop's growth (linear)",
                              "marks_1024k/MarkTerms", "marks_512k/MarkTerms", "marks_1024k/QTextDocumentFind",
                              "marks_512k/QTextDocumentFind");
    v.WrongRuns(WrongRuns);
    vexabench::Leave(v.AllOk ? 0 : 1);
}
