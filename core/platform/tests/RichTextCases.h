#pragma once
// The table of documents every round-trip test runs over.

#include "core/platform/richtext/RVContent.h"

#include <functional>
#include <vector>

struct TRoundTripCase {
    const char* Name;
    std::function<void(TRVContent&)> Build;
};

std::vector<TRoundTripCase> RoundTripCases();
