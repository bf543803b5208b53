// The event editor's participants completion. Checked: one keystroke's
// completion over 50,000 address entries (word starts, then anywhere,
// capped at 41 offers) against a plain QString::contains loop over the
// same entries: at most 2. The rounds alternate in one run.

#include "bench/BenchSupport.h"
#include "modules/calendar/ParticipantsField.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int EditorAddressCount = 50000;

QStringList& EditorAddresses() {
    static QStringList entries = [] {
        QStringList e;
        e.reserve(EditorAddressCount);
        for (int i = 0; i < EditorAddressCount; ++i)
            e << QStringLiteral("Person%1 Family%2 <p%1.f%2@example.org>").arg(i).arg(i % 977);
        return e;
    }();
    return entries;
}

// The field in a window of its own, its address list built once.
TParticipantsField& EditorField() {
    static QWidget window;
    static QWidget* column = [] {
        auto* c = new QWidget(&window);
        new QVBoxLayout(c);
        return c;
    }();
    static std::unique_ptr<TParticipantsField> field = [] {
        auto f = std::make_unique<TParticipantsField>(&window, column, true);
        f->LoadAddressEntries = [](TDB&, QStringList& Entries, QList<qint64>& IDs) {
            Entries = EditorAddresses();
            IDs.resize(Entries.size());
        };
        QStringList warm;
        f->ParticEdGetStrings(QStringLiteral("x"), warm);
        return f;
    }();
    return *field;
}

// A fragment that matches few entries, so both sides scan the whole list.
const QString EditorFragment = QStringLiteral("family976x");

void BenchCompletion(benchmark::State& state) {
    TParticipantsField& field = EditorField();
    for (auto _ : state) {
        QStringList offered;
        field.ParticEdGetStrings(EditorFragment, offered);
        benchmark::DoNotOptimize(offered.size());
    }
}

void BenchContainsLoop(benchmark::State& state) {
    const QStringList& entries = EditorAddresses();
    for (auto _ : state) {
        QStringList offered;
        for (const QString& e : entries)
            if (e.contains(EditorFragment, Qt::CaseInsensitive)) offered << e;
        benchmark::DoNotOptimize(offered.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rc = 0;
    try {
        vexabench::RegisterFunctionPair("participants_completion_50000", "field", "contains", BenchCompletion,
                                        BenchContainsLoop, 9, 5);
        vexabench::TRecordingReporter* reporter = nullptr;
        vexabench::RunBenchmarks(argc, argv, reporter);
        vexabench::TVerdict v;
        v.Ratio(*reporter, "participants completion over 50,000 entries / a plain contains loop",
                "participants_completion_50000/field", "participants_completion_50000/contains", 0, 2.0, "2");
        rc = v.AllOk ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_event_editor: %s\n", e.what());
        rc = 2;
    }
    vexabench::Leave(rc);
}
