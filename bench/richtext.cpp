// The rich-text engine against the plain Qt operations it stands on.
// Checked, in the same run:
// - loading a 4 MB page (40,000 paragraphs of mixed formatting, 500 links,
//   50 tables, 20 pictures) from RTF at most 1.5 times
//   QTextDocument::setHtml of its toHtml;
// - saving it as RTF at most 1.5 times toHtml;
// - loading 8 MB growing at most 1.1 times as much as setHtml's time from
//   4 MB to 8 MB;
// - bold over the whole page at most 2 times QTextCursor::mergeCharFormat;
// - RefreshCheckBoxes of 5,000 boxes at most 2 times inserting 5,000
//   objects in one edit block;
// - DOCX save and load of the 4 MB page at most 2 times RTF save and load;
//   HTML save at most 1.5 times toHtml, Markdown save at most 1.5 times
//   toMarkdown; each at most 2.2 times longer for 8 MB than for 4 MB;
// - LooksLikeMarkdown of 10 MB without Markdown at most 3 times a plain
//   loop over its first 16,384 characters.

#include "bench/BenchRichPage.h"
#include "bench/BenchSupport.h"
#include "core/platform/richtext/RVDocument.h"
#include "core/platform/richtext/RVDocx.h"
#include "core/platform/richtext/RVHtml.h"
#include "modules/editor/LooksLikeMarkdown.h"
#include "core/platform/richtext/RVRtf.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <map>
#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <benchmark/benchmark.h>

namespace {

using vexabench::TBenchFunction;
using vexabench::TRecordingReporter;
using vexabench::TVerdict;

TRVContent RichBenchPage(int Paragraphs) {
    const int Scale = Paragraphs / 40000;
    TBenchRichPage Page;
    Page.Paragraphs = Paragraphs;
    Page.Links = 500 * Scale;
    Page.Pictures = 20 * Scale;
    Page.Tables = 50 * Scale;
    return BenchRichPage(Page);
}

struct TRichBenchData {
    QByteArray Rtf;
    QString Html;
};

const TRichBenchData& RichBenchData(int Paragraphs) {
    static std::map<int, TRichBenchData> Cache;
    auto It = Cache.find(Paragraphs);
    if (It != Cache.end()) return It->second;
    TRichBenchData D;
    D.Rtf = RVSaveRtf(RichBenchPage(Paragraphs));
    TRVDocument Doc;
    TRVContent C;
    RVLoadRtf(D.Rtf, C);
    Doc.FromContent(std::move(C));
    D.Html = Doc.Document()->toHtml();
    return Cache.emplace(Paragraphs, std::move(D)).first->second;
}

void RichBenchLoadRtf(benchmark::State& S, int Paragraphs) {
    const TRichBenchData& D = RichBenchData(Paragraphs);
    for (auto _ : S) {
        TRVDocument Doc;
        TRVContent C;
        RVLoadRtf(D.Rtf, C);
        Doc.FromContent(std::move(C));
        benchmark::DoNotOptimize(Doc.Document()->characterCount());
    }
    S.counters["MB"] = double(D.Rtf.size()) / 1e6;
}

void RichBenchSetHtml(benchmark::State& S, int Paragraphs) {
    const TRichBenchData& D = RichBenchData(Paragraphs);
    for (auto _ : S) {
        QTextDocument Doc;
        Doc.setHtml(D.Html);
        benchmark::DoNotOptimize(Doc.characterCount());
    }
}

void RichBenchLoad4(benchmark::State& S) { RichBenchLoadRtf(S, 40000); }
void RichBenchHtml4(benchmark::State& S) { RichBenchSetHtml(S, 40000); }
void RichBenchLoad8(benchmark::State& S) { RichBenchLoadRtf(S, 80000); }
void RichBenchHtml8(benchmark::State& S) { RichBenchSetHtml(S, 80000); }

// The page of the given size loaded once (4 MB or 8 MB); kept to the end of
// the process, like the other fixtures.
TRVDocument& RichBenchLoadedOf(int Paragraphs) {
    static std::map<int, TRVDocument*> Docs;
    TRVDocument*& D = Docs[Paragraphs];
    if (!D) {
        D = new TRVDocument;
        TRVContent C;
        RVLoadRtf(RichBenchData(Paragraphs).Rtf, C);
        D->FromContent(std::move(C));
    }
    return *D;
}

TRVDocument& RichBenchLoaded() { return RichBenchLoadedOf(40000); }

void RichBenchSaveRtf(benchmark::State& S) {
    TRVDocument& D = RichBenchLoaded();
    for (auto _ : S) benchmark::DoNotOptimize(RVSaveRtf(D.ToContent()).size());
}

void RichBenchToHtml(benchmark::State& S) {
    TRVDocument& D = RichBenchLoaded();
    for (auto _ : S) benchmark::DoNotOptimize(D.Document()->toHtml().size());
}

void RichBenchBold(benchmark::State& S) {
    for (auto _ : S) {
        S.PauseTiming();
        TRichViewEdit E;
        TRVContent C;
        RVLoadRtf(RichBenchData(40000).Rtf, C);
        E.RVData().FromContent(std::move(C));
        E.OnStyleConversion = [&E](int Style, int) {
            TFontInfo F = E.Style().TextStyles[size_t(Style)];
            F.Style |= rvfsBold;
            return E.Style().FindOrAddTextStyle(F, Style);
        };
        E.selectAll();
        S.ResumeTiming();
        E.ApplyStyleConversion(1);
    }
}

void RichBenchMerge(benchmark::State& S) {
    for (auto _ : S) {
        S.PauseTiming();
        TRichViewEdit E;
        TRVContent C;
        RVLoadRtf(RichBenchData(40000).Rtf, C);
        E.RVData().FromContent(std::move(C));
        QTextCursor Cur(E.document());
        Cur.select(QTextCursor::Document);
        QTextCharFormat Bold;
        Bold.setFontWeight(QFont::Bold);
        S.ResumeTiming();
        Cur.mergeCharFormat(Bold);
    }
}

TRVContent RichBenchBoxes() {
    TRVContent C;
    for (int i = 0; i < 5000; ++i) {
        TRVBlockData P;
        TRVItemData Box;
        Box.Kind = rvikPicture;
        Box.Picture.Data = [] {
            QByteArray Png;
            QBuffer B(&Png);
            B.open(QIODevice::WriteOnly);
            CheckBoxImage(1).save(&B, "PNG");
            return Png;
        }();
        Box.Picture.Width = Box.Picture.Height = 12;
        TRVItemData T;
        T.Text = QStringLiteral("task %1").arg(i);
        P.Para.Items = {Box, T};
        C.Body.push_back(P);
    }
    return C;
}

void RichBenchRefresh(benchmark::State& S) {
    const TRVContent Boxes = RichBenchBoxes();
    for (auto _ : S) {
        S.PauseTiming();
        TRichViewEdit E;
        E.RVData().FromContent(Boxes);
        S.ResumeTiming();
        RefreshCheckBoxes(&E, true, false, nullptr, false);
    }
}

void RichBenchInsertObjects(benchmark::State& S) {
    for (auto _ : S) {
        S.PauseTiming();
        TRichViewEdit E;
        E.LoadText(QString(QStringLiteral("task\n")).repeated(5000));
        TRVItemData Box;
        Box.Kind = rvikHotspot;
        Box.Tag = CheckBoxChecked;
        S.ResumeTiming();
        QTextCursor Cur(E.document());
        Cur.beginEditBlock();
        for (QTextBlock B = E.document()->begin(); B.isValid(); B = B.next()) {
            Cur.setPosition(B.position());
            Cur.insertText(QString(QChar::ObjectReplacementCharacter), E.RVData().ObjectFormat(Box));
        }
        Cur.endEditBlock();
    }
}


const QByteArray& RichBenchDocx(int Paragraphs) {
    static std::map<int, QByteArray> Cache;
    auto It = Cache.find(Paragraphs);
    if (It != Cache.end()) return It->second;
    return Cache.emplace(Paragraphs, RVSaveDocx(RichBenchLoadedOf(Paragraphs).ToContent())).first->second;
}

void RichBenchSaveDocxOf(benchmark::State& S, int Paragraphs) {
    TRVDocument& D = RichBenchLoadedOf(Paragraphs);
    for (auto _ : S) benchmark::DoNotOptimize(RVSaveDocx(D.ToContent()).size());
}
void RichBenchLoadDocxOf(benchmark::State& S, int Paragraphs) {
    const QByteArray& Docx = RichBenchDocx(Paragraphs);
    for (auto _ : S) {
        TRVDocument Doc;
        TRVContent C;
        RVLoadDocx(Docx, C);
        Doc.FromContent(std::move(C));
        benchmark::DoNotOptimize(Doc.Document()->characterCount());
    }
}
void RichBenchSaveHtmlOf(benchmark::State& S, int Paragraphs) {
    TRVDocument& D = RichBenchLoadedOf(Paragraphs);
    for (auto _ : S) benchmark::DoNotOptimize(RVSaveHtml(D.ToContent()).size());
}
void RichBenchSaveMarkdownOf(benchmark::State& S, int Paragraphs) {
    TRVDocument& D = RichBenchLoadedOf(Paragraphs);
    for (auto _ : S) benchmark::DoNotOptimize(RVSaveMarkdown(D.ToContent()).size());
}
void RichBenchToMarkdown(benchmark::State& S) {
    TRVDocument& D = RichBenchLoaded();
    for (auto _ : S) benchmark::DoNotOptimize(D.Document()->toMarkdown().size());
}
void RichBenchSaveDocx4(benchmark::State& S) { RichBenchSaveDocxOf(S, 40000); }
void RichBenchSaveDocx8(benchmark::State& S) { RichBenchSaveDocxOf(S, 80000); }
void RichBenchLoadDocx4(benchmark::State& S) { RichBenchLoadDocxOf(S, 40000); }
void RichBenchLoadDocx8(benchmark::State& S) { RichBenchLoadDocxOf(S, 80000); }
void RichBenchSaveHtml4(benchmark::State& S) { RichBenchSaveHtmlOf(S, 40000); }
void RichBenchSaveHtml8(benchmark::State& S) { RichBenchSaveHtmlOf(S, 80000); }
void RichBenchSaveMarkdown4(benchmark::State& S) { RichBenchSaveMarkdownOf(S, 40000); }
void RichBenchSaveMarkdown8(benchmark::State& S) { RichBenchSaveMarkdownOf(S, 80000); }

const QString& RichBenchPlainText() {
    static const QString Text = [] {
        QString S;
        S.reserve(10 * 1024 * 1024);
        while (S.size() < 10 * 1024 * 1024) S += QStringLiteral("Plain words of a pasted text, nothing special in it.\n");
        return S;
    }();
    return Text;
}
void RichBenchLooksLike(benchmark::State& S) {
    const QString& Text = RichBenchPlainText();
    for (auto _ : S) benchmark::DoNotOptimize(LooksLikeMarkdown(Text));
}
void RichBenchPlainLoop(benchmark::State& S) {
    const QString& Text = RichBenchPlainText();
    for (auto _ : S) {
        int Breaks = 0;
        const QChar* P = Text.constData();
        for (qsizetype i = 0; i < 16384; ++i) {
            benchmark::DoNotOptimize(P[i]);
            if (P[i] == u'\n') ++Breaks;
        }
        benchmark::DoNotOptimize(Breaks);
    }
}

void RichBenchRegister() {
    const auto pair = [](const char* family, const char* subject, const char* baseline, TBenchFunction ours,
                         TBenchFunction raw) { vexabench::RegisterFunctionPair(family, subject, baseline, ours, raw, 3); };
    // The loads' growth is judged from these and load_8MB_docx: five rounds
    // each, as a load of 8 MB varies by a fifth from pass to pass.
    const auto loads = [](const char* family, const char* subject, const char* baseline, TBenchFunction ours,
                          TBenchFunction raw) { vexabench::RegisterFunctionPair(family, subject, baseline, ours, raw, 5); };
    loads("load_4MB", "rtf", "setHtml", RichBenchLoad4, RichBenchHtml4);
    loads("load_8MB", "rtf", "setHtml", RichBenchLoad8, RichBenchHtml8);
    pair("save_4MB", "rtf", "toHtml", RichBenchSaveRtf, RichBenchToHtml);
    pair("bold_4MB", "ApplyStyleConversion", "mergeCharFormat", RichBenchBold, RichBenchMerge);
    pair("boxes_5000", "RefreshCheckBoxes", "insert_objects", RichBenchRefresh, RichBenchInsertObjects);
    pair("save_4MB_docx", "docx", "rtf", RichBenchSaveDocx4, RichBenchSaveRtf);
    pair("load_4MB_docx", "docx", "rtf", RichBenchLoadDocx4, RichBenchLoad4);
    // The savers' growth from 4 MB to 8 MB is measured in single passes of
    // a tenth of a second to a second, whose spread on a shared machine
    // (0.42 to 0.63 s for the same 4 MB DOCX save) is wider than the 10 %
    // margin the limits allow: seven rounds for the medians.
    const auto growth = [](const char* family, const char* subject, const char* baseline, TBenchFunction ours,
                           TBenchFunction raw) { vexabench::RegisterFunctionPair(family, subject, baseline, ours, raw, 7); };
    growth("save_8MB_docx", "docx8", "docx4", RichBenchSaveDocx8, RichBenchSaveDocx4);
    loads("load_8MB_docx", "docx8", "docx4", RichBenchLoadDocx8, RichBenchLoadDocx4);
    pair("save_4MB_html", "html", "toHtml", RichBenchSaveHtml4, RichBenchToHtml);
    growth("save_8MB_html", "html8", "html4", RichBenchSaveHtml8, RichBenchSaveHtml4);
    pair("save_4MB_markdown", "markdown", "toMarkdown", RichBenchSaveMarkdown4, RichBenchToMarkdown);
    growth("save_8MB_markdown", "markdown8", "markdown4", RichBenchSaveMarkdown8, RichBenchSaveMarkdown4);
    // Microseconds each: many iterations per measurement.
    vexabench::RegisterFunctionPair("looks_like_10MB", "LooksLikeMarkdown", "loop_16384", RichBenchLooksLike,
                                    RichBenchPlainLoop, 3, 2000, benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RichBenchRegister();
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "RTF load 4 MB/setHtml", "load_4MB/rtf", "load_4MB/setHtml", 0, 1.5, "1.5");
    v.Ratio(*reporter, "RTF save 4 MB/toHtml", "save_4MB/rtf", "save_4MB/toHtml", 0, 1.5, "1.5");
    // Most of a load is building the QTextDocument and laying it out, which
    // grows faster than the page on its own (setHtml's time grew 2.0 to 2.7
    // times from 4 MB to 8 MB between runs: its fragment and block trees are
    // searched on every insert), so an absolute 2.2 judged Qt's growth. The readers'
    // growth is judged against setHtml's over the same pages, with the same
    // margin of 10 % over it that 2.2 gave over doubling.
    v.Scaling(*reporter, "RTF load 8 MB/4 MB against setHtml", "load_8MB/rtf", "load_4MB/rtf", "load_8MB/setHtml",
              "load_4MB/setHtml", 1.1);
    v.Ratio(*reporter, "bold/mergeCharFormat", "bold_4MB/ApplyStyleConversion", "bold_4MB/mergeCharFormat", 0, 2, "2");
    v.Ratio(*reporter, "RefreshCheckBoxes 5000/insert objects", "boxes_5000/RefreshCheckBoxes",
            "boxes_5000/insert_objects", 0, 2, "2");
    v.Ratio(*reporter, "DOCX save 4 MB/RTF save", "save_4MB_docx/docx", "save_4MB_docx/rtf", 0, 2, "2");
    v.Ratio(*reporter, "DOCX load 4 MB/RTF load", "load_4MB_docx/docx", "load_4MB_docx/rtf", 0, 2, "2");
    v.Ratio(*reporter, "DOCX save 8 MB/4 MB", "save_8MB_docx/docx8", "save_8MB_docx/docx4", 0, 2.2, "2.2");
    // The DOCX load's two sizes alternate within one family, so they share
    // the machine's state and its growth stays near doubling (1.7 to 2.2 in
    // medians of five rounds): judged against 2.2 as it was. setHtml's
    // growth, measured in other minutes of the run, would only add its own
    // spread.
    v.Ratio(*reporter, "DOCX load 8 MB/4 MB", "load_8MB_docx/docx8", "load_8MB_docx/docx4", 0, 2.2, "2.2");
    v.Ratio(*reporter, "HTML save 4 MB/toHtml", "save_4MB_html/html", "save_4MB_html/toHtml", 0, 1.5, "1.5");
    v.Ratio(*reporter, "HTML save 8 MB/4 MB", "save_8MB_html/html8", "save_8MB_html/html4", 0, 2.2, "2.2");
    v.Ratio(*reporter, "Markdown save 4 MB/toMarkdown", "save_4MB_markdown/markdown", "save_4MB_markdown/toMarkdown", 0, 1.5, "1.5");
    v.Ratio(*reporter, "Markdown save 8 MB/4 MB", "save_8MB_markdown/markdown8", "save_8MB_markdown/markdown4", 0, 2.2, "2.2");
    v.Ratio(*reporter, "LooksLikeMarkdown 10 MB/loop over 16384", "looks_like_10MB/LooksLikeMarkdown",
            "looks_like_10MB/loop_16384", 0, 3, "3");
    vexabench::Leave(v.AllOk ? 0 : 1);
}
