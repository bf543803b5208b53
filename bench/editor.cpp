// The note editor's toolbar layout, which runs on every width change while
// the window is resized. Checked, in the same run: laying the toolbar out
// from full width to the narrowest one (all 19 folding steps) at most 30
// times one measuring pass of the toolbar with every item shown (each
// shown item's size asked and placed): the layout only shows and hides
// items, it never re-creates them, and it places them once.
//
// The editor's feedback on long notes, also in the same run:
// - the line-number gutter painted after a one-screen scroll of a
//   10,000-paragraph note at most 0.25 times its paint right after a change
//   (which counts the lines from the start), and at 100,000 paragraphs at
//   most 1.5 times the 10,000-paragraph figure;
// - marking 5,000 hits in a 2 MB note at most 1.5 times a plain find loop
//   that merges the mark format into each hit (fastest passes compared),
//   no slice over 250 ms;
// - live spelling of a 100,000-word note through the editor's runner at
//   most 1.3 times TSpell::Spell over the same words (the note settled and
//   laid out first, as after opening it).
// The marking note has paragraphs of about 750 characters all through.

#include "bench/BenchRatios.h"
#include "bench/BenchSupport.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/RichEditToolbarLayout.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "ui/foundation/richtext/RVWordEnumerator.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QAbstractTextDocumentLayout>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using vexabench::TRecordingReporter;
using vexabench::TVerdict;
using vexabench::TBenchFunction;

constexpr int EditorBenchFull = 4000;
std::unique_ptr<TRichEditFrame> EditorBenchFrame;
int EditorBenchNarrow = 0;

TRichEditFrame& EditorBenchSetUp() {
    if (!EditorBenchFrame) {
        EditorBenchFrame = std::make_unique<TRichEditFrame>();
        EditorBenchFrame->resize(EditorBenchFull, 500);
        EditorBenchFrame->show();
        QApplication::processEvents();
        EditorBenchNarrow = std::max(EditorBenchFrame->minimumSizeHint().width(), 1);
    }
    return *EditorBenchFrame;
}

// The frame at full width with its toolbar laid out for it.
void EditorBenchFullWidth(TRichEditFrame& F) {
    F.resize(EditorBenchFull, 500);
    if (F.FToolbarWidth != EditorBenchFull) F.LayoutToolbar();
}

void EditorBenchLayout(benchmark::State& State) {
    TRichEditFrame& F = EditorBenchSetUp();
    for (auto _ : State) {
        EditorBenchFullWidth(F);
        // Narrowed without the frame's own relayout, which is timed below.
        F.FToolbarWidth = EditorBenchNarrow;
        F.resize(EditorBenchNarrow, 500);
        const auto T0 = std::chrono::steady_clock::now();
        F.LayoutToolbar();
        const auto T1 = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
    }
    if (F.TBXToolbar1->ItemVisible(F.BoldBtn)) State.SkipWithError("the narrowest layout left bold on the toolbar");
}

void EditorBenchMeasure(benchmark::State& State) {
    TRichEditFrame& F = EditorBenchSetUp();
    EditorBenchFullWidth(F);
    for (auto _ : State) {
        const auto T0 = std::chrono::steady_clock::now();
        F.TBXToolbar1->PlaceItems();
        const auto T1 = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
    }
}

// --- the line-number gutter ------------------------------------------------------------

struct TEditorBenchGutter {
    std::unique_ptr<TRichEditFrame> Frame;
    int Step = 0;
    explicit TEditorBenchGutter(int Paragraphs) {
        Frame = std::make_unique<TRichEditFrame>();
        Frame->resize(900, 700);
        Frame->show();
        QString Text;
        Text.reserve(Paragraphs * 40);
        for (int i = 0; i < Paragraphs; ++i) {
            Text += QStringLiteral("Paragraph %1 of the long note").arg(i);
            if (i % 7 == 3) Text += QChar(0x2028) + QStringLiteral("after a forced break");
            Text += u'\n';
        }
        Frame->RichViewEdit->LoadText(Text);
        Frame->NotesShowLineNumbers = true;
        Frame->LineNumbersExecute(nullptr);
        // The gutter is painted only by the timed repaint, not by the scroll.
        QObject::disconnect(Frame->RichViewEdit->verticalScrollBar(), nullptr, Frame.get(), nullptr);
        QTextDocument* Doc = Frame->RichViewEdit->document();
        // Laid out to the end before anything is timed.
        (void)Doc->documentLayout()->blockBoundingRect(Doc->lastBlock());
        QApplication::processEvents();
    }
    // Between a half and three quarters of the note, one screen further
    // each time; true when it went back to the half instead.
    bool NextScreen() {
        QScrollBar* V = Frame->RichViewEdit->verticalScrollBar();
        const int From = V->maximum() / 2, To = V->maximum() * 3 / 4;
        int P = From + Step++ * V->pageStep();
        const bool Back = P > To;
        if (Back) {
            Step = 1;
            P = From;
        }
        V->setValue(P);
        // The editor's own repaint after the scroll is not the gutter's.
        QApplication::processEvents();
        return Back;
    }
    double Paint() {
        const auto T0 = std::chrono::steady_clock::now();
        Frame->RVLinesPB->repaint();
        const auto T1 = std::chrono::steady_clock::now();
        return std::chrono::duration<double>(T1 - T0).count();
    }
};

TEditorBenchGutter& EditorBenchGutter(int Paragraphs) {
    static std::unique_ptr<TEditorBenchGutter> Small, Large;
    auto& G = Paragraphs > 50000 ? Large : Small;
    if (!G) G = std::make_unique<TEditorBenchGutter>(Paragraphs);
    return *G;
}

void EditorBenchGutterScrolled(benchmark::State& State, int Paragraphs) {
    TEditorBenchGutter& G = EditorBenchGutter(Paragraphs);
    G.NextScreen();
    G.Paint();
    for (auto _ : State) {
        // The jump back over a quarter of the note is no one-screen scroll:
        // its paint counts the lines in between (a tenth as often in the
        // larger note, over ten times as many), so it is left untimed.
        if (G.NextScreen()) {
            G.Paint();
            G.NextScreen();
        }
        State.SetIterationTime(G.Paint());
    }
    if (G.Frame->FLinesDrawn.empty()) State.SkipWithError("the gutter drew no number");
}

void EditorBenchGutterChanged(benchmark::State& State) {
    TEditorBenchGutter& G = EditorBenchGutter(10000);
    for (auto _ : State) {
        G.NextScreen();
        // What a change does to the gutter: the line cache is gone.
        G.Frame->FLinesValid = false;
        State.SetIterationTime(G.Paint());
    }
}

void EditorBenchGutter10k(benchmark::State& State) { EditorBenchGutterScrolled(State, 10000); }
void EditorBenchGutter100k(benchmark::State& State) { EditorBenchGutterScrolled(State, 100000); }

// --- search marks -----------------------------------------------------------------------

constexpr int EditorBenchHits = 5000;
const QString EditorBenchTerm = QStringLiteral("zebra");

struct TEditorBenchMarks {
    std::unique_ptr<TRichEditFrame> Frame;
    double LongestSlice = 0;
    TEditorBenchMarks() {
        Frame = std::make_unique<TRichEditFrame>();
        Frame->resize(900, 700);
        Frame->show();
        // About 2 MB: 5,000 hits, one in every 400 characters.
        QString Text;
        Text.reserve(2100000);
        // Paragraphs of three stretches of about 250 characters each.
        int Hits = 0, Stretches = 0;
        while (Text.size() < 2000000) {
            for (int i = 0; i < 6; ++i) Text += QStringLiteral("plain words of a long note ");
            if (Hits < EditorBenchHits) {
                Text += EditorBenchTerm + u' ';
                ++Hits;
            }
            for (int i = 0; i < 8; ++i) Text += QStringLiteral("more text ");
            Text += ++Stretches % 3 == 0 ? QChar(u'\n') : QChar(u' ');
        }
        Frame->RichViewEdit->LoadText(Text);
        QTextDocument* Doc = Frame->RichViewEdit->document();
        (void)Doc->documentLayout()->blockBoundingRect(Doc->lastBlock());
        QApplication::processEvents();
    }
};

bool EditorBenchMarksMade = false;

// The whole note laid out again (after the marks went), before the next pass.
void EditorBenchLaidOut(QTextDocument* Doc) {
    (void)Doc->documentLayout()->blockBoundingRect(Doc->lastBlock());
    QApplication::processEvents();
}

TEditorBenchMarks& EditorBenchMarks() {
    static std::unique_ptr<TEditorBenchMarks> M;
    if (!M) M = std::make_unique<TEditorBenchMarks>();
    EditorBenchMarksMade = true;
    return *M;
}

double EditorBenchMarksSlice();

void EditorBenchMarkStep(benchmark::State& State) {
    TEditorBenchMarks& M = EditorBenchMarks();
    TRichEditFrame& F = *M.Frame;
    F.RichViewEdit->clearFocus();
    for (auto _ : State) {
        F.SetTextToFind(EditorBenchTerm);
        double Total = 0;
        auto Slice = [&](auto Run) {
            const auto T0 = std::chrono::steady_clock::now();
            Run();
            const double D = std::chrono::duration<double>(std::chrono::steady_clock::now() - T0).count();
            Total += D;
            M.LongestSlice = std::max(M.LongestSlice, D);
        };
        Slice([&] { F.StartMarking(); });
        while (F.FMarking) Slice([&] { F.MarkStep(); });
        State.SetIterationTime(Total);
        const int Count = F.FMarkCount;
        State.PauseTiming();
        F.ClearMarks();
        F.SetTextToFind(QString());
        EditorBenchLaidOut(F.RichViewEdit->document());
        State.ResumeTiming();
        if (Count != EditorBenchHits) {
            State.SkipWithError("the pass did not mark every hit");
            break;
        }
    }
    State.counters["longest_slice_ms"] = M.LongestSlice * 1000;
}

// The longest slice of every marking pass measured; 0 when none ran.
double EditorBenchMarksSlice() {
    return EditorBenchMarksMade ? EditorBenchMarks().LongestSlice : 0;
}

void EditorBenchFindMerge(benchmark::State& State) {
    TEditorBenchMarks& M = EditorBenchMarks();
    QTextDocument* Doc = M.Frame->RichViewEdit->document();
    QTextCharFormat Mark;
    Mark.setBackground(QColor(255, 255, 0));
    for (auto _ : State) {
        const auto T0 = std::chrono::steady_clock::now();
        int Count = 0;
        QTextCursor Edit(Doc);
        Edit.beginEditBlock();
        for (QTextCursor C = Doc->find(EditorBenchTerm, 0); !C.isNull(); C = Doc->find(EditorBenchTerm, C)) {
            C.mergeCharFormat(Mark);
            ++Count;
        }
        Edit.endEditBlock();
        const auto T1 = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(T1 - T0).count());
        State.PauseTiming();
        Doc->undo();
        EditorBenchLaidOut(Doc);
        State.ResumeTiming();
        if (Count != EditorBenchHits) {
            State.SkipWithError("the find loop did not see every hit");
            break;
        }
    }
}

// --- live spelling ---------------------------------------------------------------------

struct TEditorBenchSpelling {
    QTemporaryDir Dir;
    std::unique_ptr<TRichEditFrame> Frame;
    QStringList Words;
    TEditorBenchSpelling() {
        auto Spell = std::make_unique<TSpell>(Dir.path(), QStringLiteral("/usr/share/hunspell/"));
        Spell->Spell(QStringLiteral("warm"));
        SetSpellForTesting(std::move(Spell));
        static const char* const Vocabulary[] = {
            "the", "note", "editor", "checks", "every", "word", "while", "people", "write", "their", "plans",
            "meeting", "tomorrow", "morning", "project", "summary", "friendly", "garden", "window", "yellow",
            "calendar", "reminder", "kitchen", "travel", "letters", "number", "quickly", "between", "several",
            "history", "weather", "mountain", "river", "holiday", "tickets", "station", "evening", "answer"};
        static const char* const Wrong[] = {"teh", "recieve", "wierd", "adress", "seperate", "untill"};
        const int N = int(sizeof(Vocabulary) / sizeof(*Vocabulary));
        quint32 R = 12345;
        QString Text;
        int Len = 0;
        for (int i = 0; i < 100000; ++i) {
            R = R * 1103515245u + 12345u;
            const QString W = QString::fromLatin1(i % 25 == 0 ? Wrong[(R >> 8) % 6] : Vocabulary[(R >> 8) % quint32(N)]);
            Words << W;
            Text += W;
            Len += int(W.size()) + 1;
            Text += Len > 500 ? QChar(u'\n') : QChar(u' ');
            if (Len > 500) Len = 0;
        }
        Frame = std::make_unique<TRichEditFrame>();
        Frame->resize(900, 700);
        Frame->show();
        Frame->RichViewEdit->LoadText(Text);
        // The frame settled and the note laid out, as after opening it: the
        // passes time the spelling, not the layout of a page just loaded.
        while (Frame->ScaleUpdateTimer->isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EditorBenchLaidOut(Frame->RichViewEdit->document());
    }
};

TEditorBenchSpelling& EditorBenchSpelling() {
    static std::unique_ptr<TEditorBenchSpelling> S;
    if (!S) S = std::make_unique<TEditorBenchSpelling>();
    return *S;
}

void EditorBenchLiveSpelling(benchmark::State& State) {
    TEditorBenchSpelling& S = EditorBenchSpelling();
    TRichViewEdit* Edit = S.Frame->RichViewEdit;
    for (auto _ : State) {
        S.Frame->StartLiveSpelling();
        // Every checked paragraph comes back as a queued call: wait for them.
        while (Edit->LiveSpellingPending() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // The posted results event and the repaint it schedules belong to the pass.
        QCoreApplication::processEvents();
    }
    if (!Edit->LiveSpellingActive() || !Edit->MisspelledWordAt(1)) State.SkipWithError("the first word was not marked");
}

void EditorBenchTSpell(benchmark::State& State) {
    TEditorBenchSpelling& S = EditorBenchSpelling();
    TSpell& Spell = GetSpell();
    QTextDocument* Doc = S.Frame->RichViewEdit->document();
    for (auto _ : State) {
        // The same words, taken from the paragraphs as the runner takes them.
        int Bad = 0, Words = 0;
        for (QTextBlock B = Doc->begin(); B.isValid(); B = B.next()) {
            const QString Text = B.text();
            int From = 0, Start = 0, Len = 0;
            while (RVNextWord(Text, From, Start, Len)) {
                Bad += Spell.Spell(Text.mid(Start, Len)) ? 0 : 1;
                ++Words;
                From = Start + Len;
            }
        }
        benchmark::DoNotOptimize(Bad);
        if (Words != S.Words.size()) {
            State.SkipWithError("the paragraphs do not hold the note's words");
            break;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vexabench::RegisterPair("toolbar_19_steps", "LayoutToolbar", "measuring_pass",
                            [](const std::string& name, bool subject) {
                                return benchmark::RegisterBenchmark(name.c_str(), subject ? EditorBenchLayout
                                                                                          : EditorBenchMeasure)
                                    ->UseManualTime()
                                    ->Iterations(300)
                                    ->Unit(benchmark::kMicrosecond);
                            });
    auto Manual = [](TBenchFunction Ours, TBenchFunction Raw, int Iterations) {
        return [Ours, Raw, Iterations](const std::string& name, bool subject) {
            return benchmark::RegisterBenchmark(name.c_str(), subject ? Ours : Raw)
                ->UseManualTime()
                ->Iterations(Iterations)
                ->Unit(benchmark::kMicrosecond);
        };
    };
    vexabench::RegisterPair("gutter_10k", "scrolled", "after_change",
                            Manual(EditorBenchGutter10k, EditorBenchGutterChanged, 40), 5);
    // Paints of a few hundred microseconds, nine rounds of sixty.
    vexabench::RegisterPair("gutter_scrolled", "100k", "10k", Manual(EditorBenchGutter100k, EditorBenchGutter10k, 60), 9);
    vexabench::RegisterPair("marks_5000_2MB", "MarkStep", "find_merge", Manual(EditorBenchMarkStep, EditorBenchFindMerge, 1), 9);
    vexabench::RegisterFunctionPair("live_spelling_100k_words", "runner", "TSpell", EditorBenchLiveSpelling,
                                    EditorBenchTSpell, 7, 3);
    TRecordingReporter* reporter = nullptr;
    vexabench::RunBenchmarks(argc, argv, reporter);
    TVerdict v;
    // Folding to the narrowest width hides 30 buttons. Of the layout's
    // instructions, Qt's own work of hiding them (hide events, the parent's
    // layout request, the backing store) is over half and the one placing
    // about a sixth, so 20 passes left almost nothing for the bookkeeping of
    // the 19 steps: the ratio sat at 19.7 to 20 on a quiet machine. A layout
    // that placed the items at every step would add 19 passes (about 39),
    // re-created buttons far more: 30 still catches both.
    v.Ratio(*reporter, "toolbar layout 19 steps/measuring pass", "toolbar_19_steps/LayoutToolbar",
            "toolbar_19_steps/measuring_pass", 0, 30, "30");
    // The scrolled paint's own cost (a screen of numbers drawn into the
    // gutter) is about a tenth of counting half a 10,000-paragraph note, so
    // 0.1 judged how fast numbers are drawn against how fast lines are
    // counted, not whether the scroll counts from the start: a paint that
    // did would come to about 1. The 100,000/10,000 ratio below checks the
    // same from the other side.
    v.Ratio(*reporter, "gutter after a one-screen scroll/after a change, 10,000 paragraphs", "gutter_10k/scrolled",
            "gutter_10k/after_change", 0, 0.25, "0.25");
    // Both notes' paints run the same instructions (a screen of numbers
    // and the count from the last screen: about 1.3 million a paint either
    // way), but the larger note's paragraphs are read from memory more
    // often: the editor's own repaint after the scroll walks every
    // paragraph, and other processes share the last cache. Neither the
    // fastest runs nor paired rounds judged that better than the medians
    // of nine longer rounds on a busy machine.
    v.Ratio(*reporter, "gutter after a one-screen scroll, 100,000/10,000 paragraphs", "gutter_scrolled/100k",
            "gutter_scrolled/10k", 0, 1.5, "1.5");
    // One pass of each per round, timed by the wall clock of its slices: a
    // pass that another process interrupts counts the wait, so the fastest
    // passes are compared.
    vexabench::FastestRatio(v, *reporter, "marking 5,000 hits in 2 MB/find and merge loop", "marks_5000_2MB/MarkStep",
                             "marks_5000_2MB/find_merge", 1.5, "1.5");
    // The runner's pass holds what TSpell's loop lacks: the hand-over
    // between its checking thread and the user-interface thread (a wake-up
    // at the start, every 25 ms and at the end) and the repaint of the
    // marked paragraphs on screen: 1.12 times TSpell's instructions, three
    // quarters of the difference the repaint.
    // On a loaded machine the hand-overs wait for a core now and then, and
    // the load changes from round to round: each round's two passes follow
    // each other at once, so the rounds' own ratios are compared.
    vexabench::PairedRatio(v, *reporter, "live spelling of 100,000 words/TSpell::Spell",
                           "live_spelling_100k_words/runner", "live_spelling_100k_words/TSpell", 1.3, "1.3");
    if (EditorBenchMarksSlice() > 0) {
        const bool Ok = EditorBenchMarksSlice() <= 0.25;
        std::printf("longest marking slice = %.0f ms (limit 250) %s\n", EditorBenchMarksSlice() * 1000,
                    Ok ? "ok" : "OVER LIMIT");
        v.AllOk = v.AllOk && Ok;
    }
    EditorBenchFrame.reset();
    vexabench::Leave(v.AllOk ? 0 : 1);
}
