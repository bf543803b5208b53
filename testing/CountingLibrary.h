#pragma once
// A binding for tests: forwards every client call, counts the calls by entry
// name, and can make chosen calls fail with a status vector of the test's
// choosing instead of reaching the client.

#include "core/db/client/GDSLibrary.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

namespace vexatest {

class TCountingLibrary : public TGDSLibraryDecorator {
public:
    using TGDSLibraryDecorator::TGDSLibraryDecorator;

    std::map<std::string, int> Calls;
    // Asked before each call that takes a status vector; a non-zero answer is
    // returned in place of the call (fill the status vector it is given).
    std::function<ISC_STATUS(const char* entry, ISC_STATUS* status)> Fail;

    int Count(const std::string& entry) const {
        const auto it = Calls.find(entry);
        return it == Calls.end() ? 0 : it->second;
    }

    // A callable taking the entry's arguments: asks Fail when the first is a status vector.
    auto FailFor(const char* entry) {
        return [this, entry](auto&&... args) -> ISC_STATUS {
            if constexpr (sizeof...(args) > 0) {
                auto first = std::get<0>(std::forward_as_tuple(args...));
                if constexpr (std::is_same_v<std::decay_t<decltype(first)>, ISC_STATUS*>) {
                    if (Fail) return Fail(entry, first);
                }
            }
            return 0;
        };
    }

    template <class R, class Fn, class FailFn> R Run(const char* entry, Fn forward, FailFn fail) {
        ++Calls[entry];
        if constexpr (std::is_same_v<R, ISC_STATUS>) {
            if (const ISC_STATUS failed = fail()) return failed;
        }
        return forward();
    }

#define GDS_ENTRY(R, N, P, A, G, H)                                                                          \
    R N P override {                                                                                         \
        return Run<R>(                                                                                       \
            #N, [&]() -> R { return TGDSLibraryDecorator::N A; }, [&] { return FailFor(#N) A; });             \
    }
#define GDS_EVENT_BLOCK_SLOT
#include "core/db/client/GDSEntries.inc"
#undef GDS_ENTRY
#undef GDS_EVENT_BLOCK_SLOT
};

// Puts a counting binding in place of the process-wide one while it lives.
// Components take the binding when they are created: make them afterwards.
class CountingScope {
public:
    CountingScope();
    ~CountingScope();
    TCountingLibrary& Lib() { return *FLib; }

private:
    std::shared_ptr<TCountingLibrary> FLib;
    IGDSLibraryPtr FPrevious;
};

} // namespace vexatest
