#include "sync/davsync/ToDoMapping.h"

#include <cmath>

int ToDoPriorityToCalDAV(int Priority) {
    switch (Priority) {
    case 3: return 1;
    case 2: return 3;
    case 1: return 5;
    case -1: return 7;
    case -2: return 9;
    default: return 0;
    }
}

int ToDoPriorityFromCalDAV(int Priority) {
    if (Priority == 1 || Priority == 2) return 3;
    if (Priority == 3 || Priority == 4) return 2;
    if (Priority == 5) return 1;
    if (Priority == 6 || Priority == 7) return -1;
    if (Priority == 8 || Priority == 9) return -2;
    return 0;
}

namespace {
bool HasTimeOfDay(TDateTime T) {
    const double v = T.Value();
    return std::fabs(v - std::round(v)) > 0.5 / 86400000.0;
}
} // namespace

void AvoidMixedDateForms(TDateTime& Start, TDateTime& Due) {
    constexpr double OneMillisecond = 1.0 / 86400000.0;
    const bool startSet = Start.Value() != 0, dueSet = Due.Value() != 0;
    if (startSet && !HasTimeOfDay(Start) && dueSet && HasTimeOfDay(Due))
        Start = TDateTime(Start.Value() + OneMillisecond);
    else if (dueSet && !HasTimeOfDay(Due) && startSet && HasTimeOfDay(Start))
        Due = TDateTime(Due.Value() + OneMillisecond);
}
