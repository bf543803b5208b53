// Caption markup and quick find against the plain operations they stand on.
// Checked:
// - DrawTagTextEx of a 120-character caption with four style runs into an
//   image at most 3 times QPainter::drawText of its plain text with word wrap;
// - the per-character cost of drawing a 100 KB caption at most 1.5 times
//   that of a 1 KB one (each iteration draws 100 KB: one large caption or a
//   hundred small ones);
// - SetTagText of 1 MB at most 1.3 times a hundred parses of 10 KB;
// - ItemMatchesFilter of a three-term search over 100,000 items at most 2
//   times the matcher called with the terms already split;
// - HTMLToTagTextMSHTML of a 1 MB mail body at most 2 times
//   QTextDocument::setHtml and toPlainText of it, and its per-byte cost at
//   1 MB at most 1.5 times that at 10 KB (a hundred 10 KB bodies);
// - the rich-text field's writer over a 2,000-paragraph description at most
//   3 times QTextDocument::toHtml of the same document.

#include "bench/BenchSupport.h"
#include "modules/frames/TagMarkup.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "core/utils/FindExpression.h"
#include "core/utils/TagsList.h"
#include "ui/foundation/markup/DrawText.h"

#include <QFont>
#include <QApplication>
#include <QTextDocument>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <benchmark/benchmark.h>

namespace {

using vexabench::RegisterPair;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

const QString& MarkupBenchCaption() {
    static const QString caption = QStringLiteral(
        "Call <b>Anna</b> about the <i>quarterly</i> report and the <font color=#c00000>budget review</font> "
        "before <u>Friday</u> noon, then book rooms.");
    return caption;
}

QString MarkupBenchRepeat(int Bytes) {
    QString out;
    while (out.size() < Bytes) out += MarkupBenchCaption() + u' ';
    return out.left(Bytes);
}

struct MarkupBenchCanvas {
    QImage Image{400, 400, QImage::Format_RGB32};
    QPainter Painter;
    MarkupBenchCanvas() {
        Painter.begin(&Image);
        QFont font = Painter.font();
        font.setPixelSize(13);
        Painter.setFont(font);
    }
};

void MarkupBenchDrawCaption(benchmark::State& State) {
    MarkupBenchCanvas c;
    for (auto _ : State)
        benchmark::DoNotOptimize(DrawTagTextEx(c.Painter, MarkupBenchCaption(), QRect(0, 0, 300, 200), DT_WORDBREAK));
}

void MarkupBenchDrawPlain(benchmark::State& State) {
    MarkupBenchCanvas c;
    const QString plain = TagTextToPlain(MarkupBenchCaption());
    for (auto _ : State) c.Painter.drawText(QRect(0, 0, 300, 200), Qt::TextWordWrap, plain);
}

void MarkupBenchDrawLarge(benchmark::State& State) {
    MarkupBenchCanvas c;
    const QString text = MarkupBenchRepeat(100 * 1024);
    for (auto _ : State)
        benchmark::DoNotOptimize(DrawTagTextEx(c.Painter, text, QRect(0, 0, 300, 400), DT_WORDBREAK));
}

void MarkupBenchDrawSmall(benchmark::State& State) {
    MarkupBenchCanvas c;
    const QString text = MarkupBenchRepeat(1024);
    for (auto _ : State)
        for (int k = 0; k < 100; ++k)
            benchmark::DoNotOptimize(DrawTagTextEx(c.Painter, text, QRect(0, 0, 300, 400), DT_WORDBREAK));
}

void MarkupBenchParseLarge(benchmark::State& State) {
    const QString text = MarkupBenchRepeat(1024 * 1024);
    for (auto _ : State) {
        TTagsList list;
        list.SetTagText(text);
        benchmark::DoNotOptimize(list.Text().size());
    }
}

void MarkupBenchParseSmall(benchmark::State& State) {
    const QString text = MarkupBenchRepeat(10 * 1024);
    for (auto _ : State)
        for (int k = 0; k < 100; ++k) {
            TTagsList list;
            list.SetTagText(text);
            benchmark::DoNotOptimize(list.Text().size());
        }
}

const QStringList& MarkupBenchItems() {
    static const QStringList items = [] {
        QStringList out;
        for (int k = 0; k < 100000; ++k)
            out << QStringLiteral("MEETING %1 WITH THE TEAM ABOUT ROOM %2 AND PLANS").arg(k).arg(k % 97);
        return out;
    }();
    return items;
}

void MarkupBenchFilter(benchmark::State& State) {
    const QStringList& items = MarkupBenchItems();
    for (auto _ : State) {
        int found = 0;
        for (const QString& item : items)
            found += ItemMatchesFilter(QStringLiteral("meeting room plans"),
                [&item](const QString& Term) { return item.contains(Term); }, false);
        benchmark::DoNotOptimize(found);
    }
}

void MarkupBenchFilterSplit(benchmark::State& State) {
    const QStringList& items = MarkupBenchItems();
    const QStringList terms = {"MEETING", "ROOM", "PLANS"};
    for (auto _ : State) {
        int found = 0;
        for (const QString& item : items) {
            const auto matcher = [&item](const QString& Term) { return item.contains(Term); };
            found += matcher(terms[0]) && matcher(terms[1]) && matcher(terms[2]);
        }
        benchmark::DoNotOptimize(found);
    }
}

// A mail body as mail programs write them: paragraphs with bold, links,
// coloured spans, line breaks, now and then a table.
QString MarkupBenchMail(int Bytes) {
    QString Out = QStringLiteral("<html><head><style>p{margin:0}</style></head><body>");
    for (int k = 0; Out.size() < Bytes; ++k) {
        Out += QStringLiteral("<p>Dear team, the <b>meeting %1</b> moves to <a href=\"https://intranet.invalid/r/%1\">room %2</a>;"
                              " <span style=\"color: rgb(192, 0, 0)\">please confirm</span> by Friday.<br>"
                              "Regards &amp; thanks, <i>Anna</i></p>")
                   .arg(k)
                   .arg(k % 97);
        if (k % 20 == 19)
            Out += QStringLiteral("<table><tr><td>Agenda</td><td>Owner</td></tr><tr><td>Budget</td><td>Tom</td></tr></table>");
    }
    return Out + QStringLiteral("</body></html>");
}

void MarkupBenchMailLarge(benchmark::State& State) {
    const QString Html = MarkupBenchMail(1024 * 1024);
    for (auto _ : State) benchmark::DoNotOptimize(HTMLToTagTextMSHTML(Html).size());
}

void MarkupBenchMailQt(benchmark::State& State) {
    const QString Html = MarkupBenchMail(1024 * 1024);
    for (auto _ : State) {
        QTextDocument Doc;
        Doc.setHtml(Html);
        benchmark::DoNotOptimize(Doc.toPlainText().size());
    }
}

void MarkupBenchMailSmall(benchmark::State& State) {
    const QString Html = MarkupBenchMail(10 * 1024);
    for (auto _ : State)
        for (int k = 0; k < 100; ++k) benchmark::DoNotOptimize(HTMLToTagTextMSHTML(Html).size());
}

// A description of 2,000 paragraphs with some formatting, in a field's editor.
TRichViewEdit& MarkupBenchDescription() {
    static TRichViewEdit* const Editor = [] {
        auto* E = new TRichViewEdit;
        E->setLineWrapMode(QTextEdit::NoWrap);
        QString Markup;
        for (int k = 0; k < 2000; ++k) {
            if (k) Markup += QStringLiteral("\r\n");
            Markup += QStringLiteral("Step %1: check the <b>invoice</b> and <font color=\"#c00000\">call</font> the "
                                     "<a href=\"https://h.invalid/%1\">supplier</a> about delivery.").arg(k);
        }
        TagTextToEditor(*E, Markup);
        return E;
    }();
    return *Editor;
}

void MarkupBenchFieldText(benchmark::State& State) {
    TRichViewEdit& E = MarkupBenchDescription();
    for (auto _ : State) benchmark::DoNotOptimize(TagTextFromEditor(E).size());
}

void MarkupBenchFieldHtml(benchmark::State& State) {
    TRichViewEdit& E = MarkupBenchDescription();
    for (auto _ : State) benchmark::DoNotOptimize(E.document()->toHtml().size());
}

void MarkupBenchRegister() {
    auto pair = [](const char* family, const char* subject, const char* baseline, void (*ours)(benchmark::State&),
                    void (*raw)(benchmark::State&)) {
        RegisterPair(family, subject, baseline, [=](const std::string& name, bool isSubject) {
            return benchmark::RegisterBenchmark(name.c_str(), isSubject ? ours : raw)
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
        }, 5);
    };
    pair("caption_120", "DrawTagTextEx", "drawText", MarkupBenchDrawCaption, MarkupBenchDrawPlain);
    pair("caption_100KB", "one_100KB", "hundred_1KB", MarkupBenchDrawLarge, MarkupBenchDrawSmall);
    pair("parse_1MB", "one_1MB", "hundred_10KB", MarkupBenchParseLarge, MarkupBenchParseSmall);
    pair("find_100000", "ItemMatchesFilter", "split_terms", MarkupBenchFilter, MarkupBenchFilterSplit);
    pair("mail_1MB", "HTMLToTagTextMSHTML", "setHtml_toPlainText", MarkupBenchMailLarge, MarkupBenchMailQt);
    pair("mail_per_byte", "one_1MB", "hundred_10KB", MarkupBenchMailLarge, MarkupBenchMailSmall);
    pair("field_2000", "Text", "toHtml", MarkupBenchFieldText, MarkupBenchFieldHtml);
}

} // namespace

int main(int argc, char** argv) {
    // Text drawing needs a GUI application (the field's editor a widget one);
    // the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MarkupBenchRegister();
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "caption 120 chars DrawTagTextEx/drawText", "caption_120/DrawTagTextEx", "caption_120/drawText",
        0, 3, "3");
    v.Ratio(*reporter, "caption per character 100 KB/1 KB", "caption_100KB/one_100KB", "caption_100KB/hundred_1KB", 0,
        1.5, "1.5");
    v.Ratio(*reporter, "SetTagText 1 MB/100 x 10 KB", "parse_1MB/one_1MB", "parse_1MB/hundred_10KB", 0, 1.3, "1.3");
    v.Ratio(*reporter, "ItemMatchesFilter/split terms", "find_100000/ItemMatchesFilter", "find_100000/split_terms", 0,
        2, "2");
    v.Ratio(*reporter, "HTMLToTagTextMSHTML 1 MB/setHtml and toPlainText", "mail_1MB/HTMLToTagTextMSHTML",
        "mail_1MB/setHtml_toPlainText", 0, 2, "2");
    v.Ratio(*reporter, "HTMLToTagTextMSHTML per byte 1 MB/10 KB", "mail_per_byte/one_1MB", "mail_per_byte/hundred_10KB", 0,
        1.5, "1.5");
    v.Ratio(*reporter, "field Text of 2,000 paragraphs/toHtml", "field_2000/Text", "field_2000/toHtml", 0, 3, "3");
    vexabench::Leave(v.AllOk ? 0 : 1);
}
