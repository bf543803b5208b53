/*
 * Answers from the fixed test value if one is set, otherwise from the installed query, otherwise
 * false; one mutex guards both slots.
 */
#include "core/platform/PointerButtons.h"

#include <mutex>
#include <optional>

namespace {
std::mutex PointerButtonsLock;
std::function<bool()> PointerButtonsQuery;
std::optional<bool> PointerButtonsFixed;
} // namespace

bool LeftMouseButtonHeld() {
    std::function<bool()> query;
    {
        std::lock_guard<std::mutex> guard(PointerButtonsLock);
        if (PointerButtonsFixed) return *PointerButtonsFixed;
        query = PointerButtonsQuery;
    }
    // The copy is called after the guard has gone, so a query that calls these functions itself
    // does not block on the mutex.
    return query ? query() : false;
}

void SetLeftMouseButtonQuery(std::function<bool()> Query) {
    std::lock_guard<std::mutex> guard(PointerButtonsLock);
    PointerButtonsQuery = std::move(Query);
}

void SetLeftMouseButtonForTesting(bool Held) {
    std::lock_guard<std::mutex> guard(PointerButtonsLock);
    PointerButtonsFixed = Held;
}

void ClearLeftMouseButtonForTesting() {
    std::lock_guard<std::mutex> guard(PointerButtonsLock);
    PointerButtonsFixed.reset();
}
