// The value rules of the to-dos' iCalendar mapping.

#include "sync/davsync/ToDoMapping.h"

#include <gtest/gtest.h>

TEST(ToDoMapping, priorityTableBothWaysWithFullIntegersFromOtherClients) {
    const struct {
        int Program, Written;
    } out[] = {{3, 1}, {2, 3}, {1, 5}, {0, 0}, {-1, 7}, {-2, 9}};
    // The written values are 0 and the odd numbers from 1 to 9, and each has to read back as the
    // value it came from: 3 goes out as 1 and returns as 3. Otherwise a priority would drift on
    // its way between computers.
    for (const auto& c : out) {
        EXPECT_EQ(ToDoPriorityToCalDAV(c.Program), c.Written) << c.Program;
        EXPECT_EQ(ToDoPriorityFromCalDAV(c.Written), c.Program) << c.Written;
    }
    const struct {
        int Read, Program;
    } in[] = {{1, 3}, {2, 3}, {3, 2}, {4, 2}, {5, 1}, {6, -1}, {7, -1}, {8, -2}, {9, -2},
              {0, 0}, {10, 0}, {300, 0}, {-4, 0}};
    // Reading also folds in the even neighbours: 2 gives 3 as 1 does, and 8 gives -2 as 9 does.
    // Numbers outside 1 to 9, such as 300 or -4, come out as 0.
    for (const auto& c : in) EXPECT_EQ(ToDoPriorityFromCalDAV(c.Read), c.Program) << c.Read;
}

TEST(ToDoMapping, aMidnightBesideATimeOfDayMovesOneMillisecond) {
    const double ms = 1.0 / 86400000.0;
    const TDateTime midnight = TDateTime::EncodeDate(2026, 5, 4);
    const TDateTime noon = TDateTime(midnight.Value() + 0.5);
    struct TCase {
        TDateTime Start, Due;
        double StartShift, DueShift;
    } cases[] = {
        {midnight, noon, ms, 0},                             // start moves
        {noon, TDateTime(midnight.Value() + 1), 0, ms},      // due moves
        {midnight, TDateTime(midnight.Value() + 1), 0, 0},   // both dates: kept
        {noon, TDateTime(noon.Value() + 1), 0, 0},           // both times: kept
        {TDateTime(), noon, 0, 0},                           // no start
        {midnight, TDateTime(), 0, 0},                       // no due date
    };
    for (const TCase& c : cases) {
        TDateTime s = c.Start, d = c.Due;
        AvoidMixedDateForms(s, d);
        // The tolerance of a tenth of a millisecond absorbs rounding of the double and still tells
        // a shift of one millisecond from none.
        EXPECT_NEAR(s.Value(), c.Start.Value() + c.StartShift, ms / 10);
        EXPECT_NEAR(d.Value(), c.Due.Value() + c.DueShift, ms / 10);
    }
}
