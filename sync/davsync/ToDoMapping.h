#pragma once
// Value rules of the to-dos' mapping to and from iCalendar that do not
// need a run: the priority table between the program's priorities (-2 to
// 3) and PRIORITY, and the rule that keeps a start and a due time in one
// form (both date-times) when only one of them has a time of day.

#include "core/utils/DateTime.h"

// 3 → 1, 2 → 3, 1 → 5, 0 → 0, -1 → 7, -2 → 9.
int ToDoPriorityToCalDAV(int Priority);
// PRIORITY as received, a full integer: 1-2 → 3, 3-4 → 2, 5 → 1, 6-7 → -1,
// 8-9 → -2; 0, 10 and above (and anything below 0) → 0, no priority.
int ToDoPriorityFromCalDAV(int Priority);
// A set value without a time of day beside one with a time of day moves
// one millisecond later, so that both are written as date-times.
void AvoidMixedDateForms(TDateTime& Start, TDateTime& Due);
