#pragma once
// The store of one loaded item timed round after round, with three windows'
// listeners on its list's before-change and store events, or with none: the
// item lists' benches put the two side by side.

#include "core/items/VexaItemList.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace vexabench {

// Change(Item, Round) makes the item differ before each timed store.
template <class TList, class TChange>
void RunListenedStores(benchmark::State& State, TList& List, bool Listeners, TChange&& Change) {
    if (List.Count() < 1) {
        State.SkipWithError("no item to store");
        return;
    }
    std::vector<TListenerHandle> windows;
    int heard = 0;
    if (Listeners)
        for (int w = 0; w < 3; ++w) {
            windows.push_back(List.OnBeforeChange.Connect([&heard](TVexaItem&) { ++heard; }));
            windows.push_back(List.OnStore.Connect([&heard](TVexaItem&) { ++heard; }));
        }
    int round = 0;
    for (auto _ : State) {
        auto* item = List.Get(0);
        Change(*item, ++round);
        const auto start = std::chrono::steady_clock::now();
        item->Store(false);
        const auto stop = std::chrono::steady_clock::now();
        State.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    if (Listeners && heard == 0) State.SkipWithError("no listener heard the stores");
}

} // namespace vexabench
