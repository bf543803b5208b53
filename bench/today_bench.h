#pragma once
// What the Today benchmarks share: a pane of one kind on its own embedded
// database, shown in a host window, and beside it a plain tree view over a
// flat model that the baselines fill; one timed loop for both.

#include "bench/BenchDatabase.h"

#include <QWidget>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

class QStandardItemModel;
class TDatabase;

struct TTodayBenchBase {
    std::unique_ptr<vexabench::TBenchDatabase> File;
    std::unique_ptr<TDatabase> DB;
    std::unique_ptr<QWidget> Host;
    std::unique_ptr<QWidget> PlainHost;
    QStandardItemModel* Plain = nullptr;
    ~TTodayBenchBase();
};

template <class TPane>
struct TTodayBenchSet : TTodayBenchBase {
    TPane* Pane = nullptr;
};

// A fresh program database of the benchmark's own.
void TodayBenchOpenDatabase(TTodayBenchBase& Set);
// Shows Pane (made with the host as its parent by Make) in a Width × 800
// host window.
QWidget* TodayBenchShowPane(TTodayBenchBase& Set, int Width, const std::function<QWidget*(QWidget* Host)>& Make);
// The plain view of the baselines, shown at the same size.
void TodayBenchShowPlain(TTodayBenchBase& Set, int Width);
// Until the pane's first refresh has arrived (Arrived), at most five minutes.
void TodayBenchWaitForRefresh(const std::function<bool()>& Arrived, const char* What);
// Times Subject or Baseline once per iteration; Shown tells whether the
// pane shows anything after its load.
void TodayBenchLoop(benchmark::State& State, bool IsSubject, const std::function<void()>& Subject,
                    const std::function<int()>& Baseline, const std::function<bool()>& Shown, const char* Empty);
