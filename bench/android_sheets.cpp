// The note sheets of the Android link converted to and from a tab's rich
// text, against the plain Qt operations the conversion stands on:
// - 500 sheets of 20 KB with two pictures each, RTF to HTML and back
//   (pictures filed as sheet images and found again by identifier), at
//   most 3 times QTextDocument::setHtml and toHtml of the same HTML;
// - a sheet ten times larger at most eleven times the time of one of 20 KB,
//   judged on the rounds' own ratios, or at most as many times as Qt's own
//   reader and writer take over the same sizes when they grow more (their
//   growth is printed beside it).

#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "core/platform/richtext/RVRtf.h"
#include "sync/android/AndroidNotes.h"
#include "sync/android/AndroidServerExt.h"
#include "sync/android/AndroidSheetConvert.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <map>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;

class TSheetBenchServer : public TAndroidServerExt {
public:
    void SendVersionInfo() override {}
};

QByteArray SheetBenchPicture(int Seed) {
    QImage img(48, 48, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, qRgb((x * 5 + Seed) & 255, (y * 3) & 255, (x ^ y) & 255));
    QByteArray data;
    QBuffer b(&data);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return data;
}

// A tab of about Kilobytes of text in paragraphs of mixed formatting, a
// link and a tab here and there, and two pictures.
QByteArray SheetBenchTab(int Kilobytes) {
    TRVContent c;
    TFontInfo bold = c.Style.TextStyles[0];
    bold.Style |= 1;
    const int boldNo = c.Style.FindOrAddTextStyle(bold);
    TFontInfo link = c.Style.TextStyles[0];
    link.Jump = true;
    const int linkNo = c.Style.FindOrAddTextStyle(link);
    const int paragraphs = Kilobytes * 10;
    for (int p = 0; p < paragraphs; ++p) {
        TRVBlockData b;
        auto text = [&](const QString& T, int Style) {
            TRVItemData it;
            it.Text = T;
            it.StyleNo = Style;
            b.Para.Items.push_back(it);
        };
        text(QStringLiteral("Paragraph %1 of the note\twith a tab, ").arg(p), 0);
        text(QStringLiteral("some bold words "), boldNo);
        if (p % 10 == 0) {
            TRVItemData l;
            l.Text = QStringLiteral("a link");
            l.StyleNo = linkNo;
            l.Tag = QStringLiteral("https://example.invalid/%1").arg(p);
            b.Para.Items.push_back(l);
        }
        text(QStringLiteral(" and the rest of the line."), 0);
        if (p == paragraphs / 3 || p == 2 * paragraphs / 3) {
            TRVItemData pic;
            RVPictureItem(SheetBenchPicture(p), pic);
            b.Para.Items.push_back(pic);
        }
        c.Body.push_back(std::move(b));
    }
    return RVSaveRtf(c);
}

struct TSheetBenchData {
    QByteArray Rtf;
    QString Html; // the sheet's HTML, as the baseline reads and writes it
};

const TSheetBenchData& SheetBenchData(int Kilobytes) {
    static std::map<int, TSheetBenchData> cache;
    auto it = cache.find(Kilobytes);
    if (it != cache.end()) return it->second;
    TSheetBenchData d;
    d.Rtf = SheetBenchTab(Kilobytes);
    TSheetBenchServer server;
    TAnSNote* note = TAnSNote::Create(&server);
    TAnSNoteSheet* sheet = note->CreateSheet(-1, QString(), QString());
    TAnSRichView view{TFontInfo()};
    view.TabToSheet(d.Rtf, *sheet);
    d.Html = QString::fromUtf8(sheet->CodedText());
    return cache.emplace(Kilobytes, std::move(d)).first->second;
}

// Sheets conversions both ways; a wrong result fails the run.
void SheetBenchOurs(benchmark::State& S, int Kilobytes, int Sheets) {
    const TSheetBenchData& d = SheetBenchData(Kilobytes);
    TSheetBenchServer server;
    TAnSNote* note = TAnSNote::Create(&server);
    TAnSNoteSheet* sheet = note->CreateSheet(-1, QString(), QString());
    TAnSRichView view{TFontInfo()};
    for (auto _ : S) {
        qsizetype bytes = 0;
        for (int i = 0; i < Sheets; ++i) {
            view.TabToSheet(d.Rtf, *sheet);
            const QByteArray rtf = view.SheetToTab(*sheet);
            if (sheet->ImagesCount() != 2 || rtf.size() < d.Rtf.size() / 2) {
                S.SkipWithError("the conversion lost content");
                return;
            }
            bytes += rtf.size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}

void SheetBenchQt(benchmark::State& S, int Kilobytes, int Sheets) {
    const TSheetBenchData& d = SheetBenchData(Kilobytes);
    for (auto _ : S) {
        qsizetype chars = 0;
        for (int i = 0; i < Sheets; ++i) {
            QTextDocument doc;
            doc.setHtml(d.Html);
            chars += doc.toHtml().size();
        }
        benchmark::DoNotOptimize(chars);
    }
}

void SheetBenchOurs500(benchmark::State& S) { SheetBenchOurs(S, 20, 500); }
void SheetBenchQt500(benchmark::State& S) { SheetBenchQt(S, 20, 500); }
void SheetBenchOurs20Large(benchmark::State& S) { SheetBenchOurs(S, 200, 20); }
void SheetBenchOurs20Small(benchmark::State& S) { SheetBenchOurs(S, 20, 20); }
void SheetBenchQt20Large(benchmark::State& S) { SheetBenchQt(S, 200, 20); }
void SheetBenchQt20Small(benchmark::State& S) { SheetBenchQt(S, 20, 20); }

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    SheetBenchData(20);
    SheetBenchData(200);
    vexabench::RegisterFunctionPair("sheets_500x20KB", "convert", "setHtml_toHtml", SheetBenchOurs500, SheetBenchQt500, 3);
    vexabench::RegisterFunctionPair("sheet_size", "200KB", "20KB", SheetBenchOurs20Large, SheetBenchOurs20Small, 5);
    // For comparison only: how Qt's own reader and writer grow with the sheet.
    vexabench::RegisterFunctionPair("qt_sheet_size", "200KB", "20KB", SheetBenchQt20Large, SheetBenchQt20Small, 3);
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    v.Ratio(*reporter, "500 sheets of 20 KB both ways/setHtml+toHtml", "sheets_500x20KB/convert",
            "sheets_500x20KB/setHtml_toHtml", 0, 3, "3");
    // The two sizes run in alternating rounds: each round's two runs share
    // that moment's load, which the medians of five rounds apart do not.
    // The conversion stands on Qt's reader and writer, so their own growth
    // over the same sizes, when it is above eleven, is the floor instead.
    const double qtGrowth = vexabench::PairedMedianRatio(reporter->Times["qt_sheet_size/200KB"],
                                                         reporter->Times["qt_sheet_size/20KB"]);
    const double limit = std::max(11.0, qtGrowth);
    const std::string limitText = qtGrowth > 11 ? QByteArray::number(qtGrowth, 'f', 2).toStdString() +
                                                      ", Qt's own growth" : std::string("11");
    vexabench::PairedRatio(v, *reporter, "a sheet of 200 KB/one of 20 KB", "sheet_size/200KB", "sheet_size/20KB", limit,
                           limitText.c_str());
    if (qtGrowth > 0)
        std::printf("for comparison: setHtml+toHtml of a sheet of 200 KB/one of 20 KB = %.3f (paired rounds)\n", qtGrowth);
    return v.AllOk ? 0 : 1;
}
