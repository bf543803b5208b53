// The mail HTML clean-up against the same expressions run bare over the
// whole text, on mail bodies of 1 and 2 MB with 1,000 and 2,000 pictures.

#include "bench/BenchSupport.h"
#include "mail/window/MailHTML.h"

#include <QRegularExpression>
#include <QString>
#include <benchmark/benchmark.h>
#include <string>

namespace {

// Builds one body with a single X-UA-Compatible meta and a single base tag, then one paragraph
// with a link and one remote picture per count. A picture adds a little over 1,000 characters, so
// 1,000 of them give about 1 MB.
QString MailHTMLBenchBody(int Pictures) {
    QString html = QStringLiteral("<html><head><meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\">"
                                  "<base target=\"_blank\"></head><body>");
    const QString filler(900, u'x');
    // The first arg fills %1 with the filler, the second puts the same number into both %2 places.
    // The filler holds no percent sign, so the second arg cannot land inside it.
    for (int i = 0; i < Pictures; ++i)
        html += QStringLiteral("<p class=\"c\">%1 <a href=\"https://www.example.org/%2\" target=\"_blank\">link</a></p>"
                               "<img width=\"10\" src=\"https://pics.example.org/%2.png\">")
                    .arg(filler)
                    .arg(i);
    return html + QStringLiteral("</body></html>");
}

// Both bodies are built on the first call, whichever is asked for, and callers fetch the text
// before their timed loop. Counts above 1,000 all get the 2,000-picture body, so a further size
// needs a text of its own here.
const QString& MailHTMLBenchText(int Pictures) {
    static const QString small = MailHTMLBenchBody(1000);
    static const QString large = MailHTMLBenchBody(2000);
    return Pictures <= 1000 ? small : large;
}

void MailHTMLBenchClean(benchmark::State& State) {
    const QString& text = MailHTMLBenchText(int(State.range(0)));
    for (auto _ : State) {
        // Reset on each pass, so that no pass starts from a flag left by the one before.
        bool hidden = false;
        benchmark::DoNotOptimize(CleanMailHTML(text, true, hidden, true));
    }
}

// The nine passes as plain expression replacements over the whole text.
void MailHTMLBenchBare(benchmark::State& State) {
    const QString& text = MailHTMLBenchText(int(State.range(0)));
    const auto ci = QRegularExpression::CaseInsensitiveOption;
    // The patterns are made outside the loop, so the passes share their compilation. The lazy
    // group ends at the first closing tag, which keeps the text between two scripts.
    const QRegularExpression script(QStringLiteral("<script\\b[^>]*>([\\s\\S]*?)<\\/script>"), ci);
    const QRegularExpression pixel(QStringLiteral("<[^>]+\\/ae\\.edm\\.edm_open\\?tracelog[^>]*>"), ci);
    const QRegularExpression meta(QStringLiteral("<meta\\s+http-equiv=[\"']?x-ua-compatible[\"']?[^>]*>"), ci);
    const QRegularExpression base(QStringLiteral("<base\\s+target=[\"']?_blank[\"']?[^>]*>"), ci);
    // Group 1 holds the tag up to the space before target, and the replacement writes it back: <a
    // href="x" target="_blank"> becomes <a href="x">.
    const QRegularExpression target(QStringLiteral("(<a\\b[^>]*?)\\s+target=[\"']?[^\"' >]+[\"']?"), ci);
    const QRegularExpression image(QStringLiteral("<img\\b[^>]*>"), ci);
    const QRegularExpression body(QStringLiteral("<body"), ci);
    const QRegularExpression editTrue(QStringLiteral("contenteditable=\"true\""), ci);
    const QRegularExpression editFalse(QStringLiteral("contenteditable=\"false\""), ci);
    for (auto _ : State) {
        QString t = text;
        t.replace(script, QString());
        t.replace(pixel, QString());
        t.replace(meta, QString());
        t.replace(base, QString());
        t.replace(target, QStringLiteral("\\1"));
        TImgReplacer replacer(true);
        QString out;
        qsizetype copied = 0;
        // The matches carry positions in t, so the result is gathered in out and t stays unchanged
        // during the walk.
        auto it = image.globalMatch(t);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            // Copies the gap since the last picture. With pictures at 100 to 160 and 1,200 to
            // 1,260, the second turn copies 160 to 1,200.
            out += QStringView(t).mid(copied, m.capturedStart() - copied);
            out += replacer.OnMatch(m.captured());
            copied = m.capturedEnd();
        }
        // The tail after the last picture, or the whole text when there was none, as copied is
        // then still 0.
        out += QStringView(t).mid(copied);
        out.replace(body, QStringLiteral("<head><style></style></head><body"));
        out.replace(editTrue, QString());
        out.replace(editFalse, QString());
        benchmark::DoNotOptimize(out);
    }
}

} // namespace

// The names built here, such as clean_1000/CleanMailHTML, are the ones MailHTMLBenchVerdicts looks
// up, so both must change together.
void MailHTMLBenchRegister() {
    for (const int pictures : {1000, 2000}) {
        vexabench::RegisterPair(
            "clean_" + std::to_string(pictures), "CleanMailHTML", "expressions",
            [pictures](const std::string& name, bool subject) {
                return benchmark::RegisterBenchmark(name.c_str(), subject ? MailHTMLBenchClean : MailHTMLBenchBare)
                    ->Arg(pictures)
                    ->UseRealTime()
                    ->Iterations(3)
                    ->Unit(benchmark::kMillisecond);
            },
            5);
    }
}

void MailHTMLBenchVerdicts(vexabench::TVerdict& Verdict, const vexabench::TRecordingReporter& Reporter) {
    Verdict.Ratio(Reporter, "CleanMailHTML/bare expressions (2 MB, 2,000 pictures)", "clean_2000/CleanMailHTML",
                  "clean_2000/expressions", 0, 1.3, "1.3");
    // Sets the clean-up's growth from 1 MB to 2 MB against the expressions' own growth, so a
    // slowdown that larger texts bring to both sides does not count against the clean-up.
    Verdict.Scaling(Reporter, "CleanMailHTML 2 MB/1 MB against the expressions (linear)", "clean_2000/CleanMailHTML",
                    "clean_1000/CleanMailHTML", "clean_2000/expressions", "clean_1000/expressions");
}
