#pragma once
// Internals of the date grouping that its tests reach.

namespace ToDoDateGroupsInternal {
// True: the day-by-day modes walk the whole tree once per day, as the
// grouping's definition reads; false (the program): the rows are bucketed
// by day once. The tests compare the two.
extern bool WalkDays;
}
