// HTML mail in the browser engine against the built-in view, on one
// newsletter-like message (a CSS table layout of 200 rows, a style block
// with a media query, inline styles): the first message shown (the engine
// loaded and its view made), a first message in a new view of the running
// engine (a reader window), later messages in the same view, and the same
// message handed to the built-in view. Checked: the engine is not mapped
// into the process before the first HTML message (a run that shows none
// starts and lives as before); printed: the times and the resident memory
// before and after the engine came.
#include "bench/BenchSupport.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailHTML.h"
#include "mail/window/MailWebView.h"
#include "ui/foundation/WebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

QString NewsletterHTML(int Variant) {
    QString html = QStringLiteral(
        "<html><head><style>.row{display:table-row}.cell{display:table-cell;padding:4px;border-bottom:1px solid #ddd}"
        "@media (max-width: 600px){.cell{display:block}} @media (prefers-color-scheme: dark){body{color:#eee}}"
        "</style></head><body><div style=\"display:table;width:100%\">");
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<div class=\"row\"><div class=\"cell\" style=\"width:120px\"><b>Item %1</b></div>"
                               "<div class=\"cell\">Offer %2 of the week, with a longer description of what is on"
                               " sale and why it matters.</div><div class=\"cell\" style=\"text-align:right\">%3.99</div></div>")
                    .arg(i)
                    .arg(i + Variant)
                    .arg(i % 50);
    return html + QStringLiteral("</div></body></html>");
}

QString Cleaned(int Variant) {
    bool hidden = false;
    return CleanMailHTML(NewsletterHTML(Variant), true, hidden, false);
}

bool EngineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("libQt6WebEngineCore");
}

qint64 ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

TMailWebRule Rule;
bool MappedBeforeFirst = false;
qint64 ResidentBefore = 0;
qint64 ResidentAfter = 0;
int WrongRuns = 0;

// Shows the HTML and waits until the view has loaded it; false on a hang.
bool ShowAndWait(TWebView& View, const QString& HTML) {
    int loads = 0;
    View.OnLoaded = [&](bool) { ++loads; };
    View.SetHTML(HTML);
    QElapsedTimer clock;
    clock.start();
    while (loads == 0 && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 5);
    View.OnLoaded = nullptr;
    return loads > 0;
}

std::unique_ptr<TWebView> NewView() {
    std::unique_ptr<TWebView> view(CreateMailWebView(nullptr, Rule, [] { return static_cast<TAttachmentList*>(nullptr); }));
    if (view) {
        view->resize(1000, 800);
        view->show();
    }
    return view;
}

void FirstMessage(benchmark::State& State) {
    for (auto _ : State) {
        MappedBeforeFirst = EngineMapped();
        ResidentBefore = ResidentKiB();
        const QString html = Cleaned(0);
        QElapsedTimer clock;
        clock.start();
        auto view = NewView();
        if (!view || !ShowAndWait(*view, html)) {
            ++WrongRuns;
            State.SkipWithError(WebViewFailure().isEmpty() ? "not loaded" : WebViewFailure().toUtf8().constData());
            return;
        }
        State.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        ResidentAfter = ResidentKiB();
    }
}

void FirstInNewView(benchmark::State& State) {
    const QString html = Cleaned(1);
    for (auto _ : State) {
        QElapsedTimer clock;
        clock.start();
        auto view = NewView();
        if (!view || !ShowAndWait(*view, html)) {
            ++WrongRuns;
            State.SkipWithError("not loaded");
            return;
        }
        State.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void LaterMessage(benchmark::State& State) {
    static std::unique_ptr<TWebView> view = NewView();
    if (!view) {
        State.SkipWithError("no engine");
        return;
    }
    int variant = 2;
    for (auto _ : State) {
        const QString html = Cleaned(++variant);
        QElapsedTimer clock;
        clock.start();
        if (!ShowAndWait(*view, html)) {
            ++WrongRuns;
            State.SkipWithError("not loaded");
            return;
        }
        State.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void LegacyMessage(benchmark::State& State) {
    static TMailBrowser* browser = [] {
        auto* b = new TMailBrowser();
        b->resize(1000, 800);
        b->show();
        return b;
    }();
    int variant = 2;
    for (auto _ : State) {
        bool hidden = false;
        const QString html = CleanMailHTML(NewsletterHTML(++variant), true, hidden, true);
        QElapsedTimer clock;
        clock.start();
        browser->SetSource(html);
        // Laid out as shown.
        browser->document()->size();
        QApplication::processEvents();
        State.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A benchmark run, not the program: Chromium's sandbox refuses root.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QApplication app(argc, argv);
    SetWebViewModule(QStringLiteral(VEXA_WEBVIEW_MODULE_FILE));
    benchmark::RegisterBenchmark("html_message/webview_first_with_engine_start", FirstMessage)
        ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("html_message/webview_first_in_new_view", FirstInNewView)
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("html_message/webview_later", LaterMessage)
        ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("html_message/legacy", LegacyMessage)
        ->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
    vexabench::TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    std::printf("engine mapped before the first HTML message: %s\n", MappedBeforeFirst ? "yes" : "no");
    std::printf("resident memory: %lld KiB before the first HTML message, %lld KiB after it\n",
                static_cast<long long>(ResidentBefore), static_cast<long long>(ResidentAfter));
    const bool ok = !MappedBeforeFirst && WrongRuns == 0;
    std::printf("%s\n", ok ? "ok" : "FAILED");
    std::fflush(stdout);
    vexabench::Leave(ok ? 0 : 1);
}
