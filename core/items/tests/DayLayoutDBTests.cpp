// The layout of one printed day: lines, levels, clipping, the items listed
// apart and the all-day strip, on events held in memory (their calendar
// rights come from the database).
#include "core/items/tests/TaskTestFixture.h"
#include "core/items/DayLayout.h"
#include "core/items/Task.h"
#include "core/settings/SettingsCalendar.h"
#include "core/utils/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

class DayLayoutTest : public vexatest::TaskDBTest {
protected:
    void SetUp() override {
        TaskDBTest::SetUp();
        TFormatSettings fs = *FormatSettings();
        // The expected texts, such as 05:00, need two-digit hours, whatever format is set on the
        // machine.
        fs.ShortTimeFormat = QStringLiteral("hh:nn");
        SetFormatSettings(fs);
        Tasks = std::make_unique<TTaskList>(*DB);
        Layout.SetTasks(Tasks.get());
    }
    void TearDown() override {
        // One test changes this setting, which is shared, so it is reset here for the tests that
        // follow.
        Settings::Tasks::ShowTimesType.Reset();
        Layout.SetTasks(nullptr);
        Tasks.reset();
        TaskDBTest::TearDown();
    }
    // An event on Day from h1:m1 to h2:m2 (h2 may pass 24).
    TTask* Add(int h1, int m1, int h2, int m2, bool allDay = false) {
        TTask* t = Tasks->AddNew();
        // Times are fractions of a day: 9:00 is 540 minutes, and 540 / 1440 = 0.375 is added to
        // the day.
        t->SetStartTime(TDateTime(Day.Value() + (h1 * 60 + m1) / 1440.0));
        t->SetEndTime(TDateTime(Day.Value() + (h2 * 60 + m2) / 1440.0));
        if (allDay) t->SetAllDay(true);
        return t;
    }
    // The result is dereferenced at once, so a test checks the count before it asks for an index.
    const TTaskDrawInfo& Info(int i) { return *Layout.GetTaskDrawInfo(Day, i); }
    static double Top(const TTaskDrawInfo& i) { return i.StartLine + i.StartOffset; }
    static double Bottom(const TTaskDrawInfo& i) { return i.EndLine + i.EndOffset; }

    std::unique_ptr<TTaskList> Tasks;
    TVisualTaskList Layout;
};

TEST_F(DayLayoutTest, anHourEventTakesTwoLinesEndingJustBelowTheBoundary) {
    Add(9, 0, 10, 0);
    ASSERT_EQ(Layout.GetTaskDrawInfoCount(Day), 1);
    const TTaskDrawInfo& i = Info(0);
    EXPECT_EQ(i.StartLine, 4);
    EXPECT_EQ(i.EndLine, 5);
    EXPECT_GT(i.EndOffset, 0.999);
    EXPECT_LT(i.EndOffset, 1.0);
    EXPECT_EQ(i.Level, 1);
    EXPECT_EQ(i.MaxLevel, 1);
    EXPECT_EQ(i.TimeStr, QString());
}

TEST_F(DayLayoutTest, overlappingEventsTakeLevelsAndShareTheirBusiestMoment) {
    Add(9, 0, 10, 0);
    Add(9, 30, 11, 0);
    Add(10, 0, 12, 0);
    ASSERT_EQ(Layout.GetTaskDrawInfoCount(Day), 3);
    struct Row { int level, maxLevel; };
    // The third event starts exactly when the first ends, so it takes level 1 again. No more than
    // two events run at the same moment, so the highest level is 2 for all three.
    const Row expected[] = {{1, 2}, {2, 2}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Info(k).Level, expected[k].level) << k;
        EXPECT_EQ(Info(k).MaxLevel, expected[k].maxLevel) << k;
    }
}

TEST_F(DayLayoutTest, eventsLeavingTheWindowAreClippedOrListedApart) {
    Add(5, 0, 8, 0);
    TTask* early = Add(5, 0, 6, 0);
    ASSERT_EQ(Layout.GetTaskDrawInfoCount(Day), 1);
    EXPECT_EQ(Info(0).StartLine, 0);
    EXPECT_EQ(Info(0).StartOffset, 0.0);
    EXPECT_EQ(Info(0).EndLine, 1);
    EXPECT_EQ(Info(0).TimeStr, QStringLiteral("05:00\u201308:00 "));
    // The event from 5:00 to 6:00 ends before the window opens and is listed apart. An index past
    // the end of that list gives null.
    EXPECT_EQ(Layout.GetNotTimeCount(Day), 1);
    EXPECT_EQ(Layout.GetNotTime(Day, 0), early);
    EXPECT_EQ(Layout.GetNotTime(Day, 1), nullptr);
}

TEST_F(DayLayoutTest, shortAndEdgeEventsKeepAtLeastMostOfALine) {
    struct Case { int h1, m1, h2, m2; int startLine; double top, bottom; bool laidOut; bool periodText; };
    const Case cases[] = {
        // ten minutes: 0.99 of a line, the period text
        {9, 0, 9, 10, 4, 4.0, 4.99, true, true},
        // the last half hour of the window: pinned to the last line
        {18, 45, 18, 55, 23, 23.0, 24.0, true, true},
        // no length at the window's top: laid out; at its end: not
        {7, 0, 7, 0, 0, 0.0, 0.99, true, true},
        {19, 0, 19, 0, 0, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        Tasks->Clear();
        // The layout is cached per date and each round uses the same day. Detaching and attaching
        // the list makes the layout start afresh, without the events just cleared.
        Layout.SetTasks(nullptr);
        Layout.SetTasks(Tasks.get());
        Add(c.h1, c.m1, c.h2, c.m2);
        const std::string at = std::to_string(c.h1) + ":" + std::to_string(c.m1);
        ASSERT_EQ(Layout.GetTaskDrawInfoCount(Day), c.laidOut ? 1 : 0) << at;
        // An event that is not laid out has to turn up among those listed apart. There is no draw
        // info to look at in that case.
        if (!c.laidOut) {
            EXPECT_EQ(Layout.GetNotTimeCount(Day), 1) << at;
            continue;
        }
        const TTaskDrawInfo& i = Info(0);
        EXPECT_EQ(i.StartLine, c.startLine) << at;
        EXPECT_NEAR(Top(i), c.top, 0.001) << at;
        EXPECT_NEAR(Bottom(i), c.bottom, 0.001) << at;
        // The period text ends in a space, and that is how it is recognised here.
        EXPECT_EQ(i.TimeStr.endsWith(u' '), c.periodText) << at;
    }
}

TEST_F(DayLayoutTest, timeTextsFollowTheSetting) {
    Add(9, 0, 10, 0);
    // Value 1 shows the start, 2 the end and 3 both. A value outside the known ones, such as 7,
    // shows nothing, just as 0 does.
    const std::pair<int, QString> cases[] = {{0, QString()},
                                             {1, QStringLiteral("09:00")},
                                             {2, QStringLiteral("- 10:00")},
                                             {3, QStringLiteral("09:00 - 10:00")},
                                             {7, QString()}};
    double other = 1;
    for (const auto& [type, text] : cases) {
        Settings::Tasks::ShowTimesType = type;
        // another date first: the layout is cached per date
        Layout.GetTaskDrawInfoCount(TDateTime(other++));
        ASSERT_EQ(Layout.GetTaskDrawInfoCount(Day), 1);
        EXPECT_EQ(Info(0).TimeStr, text) << type;
    }
}

TEST_F(DayLayoutTest, allDayItemsComeFirstThenThoseShownAsAllDay) {
    // The event lasts 24 hours from 10:00 and is not marked as all-day, yet it is shown in the
    // strip on both days it touches. It is added first to prove that the real all-day items still
    // come before it.
    TTask* overnight = Add(10, 0, 24 + 10, 0);
    TTask* allDay = Add(0, 0, 48, 0, true);  // two days
    TTask* single = Add(0, 0, 24, 0, true);
    Add(9, 0, 10, 0);
    const TDateTime next(Day.Value() + 1), after(Day.Value() + 2);
    struct Case { TDateTime date; QList<TTask*> items; };
    const Case cases[] = {{Day, {allDay, single, overnight}}, {next, {allDay, overnight}}, {after, {}}};
    for (const Case& c : cases) {
        ASSERT_EQ(Layout.GetAllDayCount(c.date), c.items.size()) << c.date.Value();
        // Runs one step past the last item, because the index after the end must give null.
        for (int k = 0; k <= c.items.size(); ++k)
            EXPECT_EQ(Layout.GetAllDay(c.date, k), k < c.items.size() ? c.items[k] : nullptr) << k;
    }
    // the timed hour is the only one laid out
    EXPECT_EQ(Layout.GetTaskDrawInfoCount(Day), 1);
    // Items in the all-day strip are not counted a second time among those listed apart.
    EXPECT_EQ(Layout.GetNotTimeCount(Day), 0);
}

TEST_F(DayLayoutTest, hourSettersKeepTheWindowInsideTheDay) {
    TVisualTaskList l;
    l.SetHoursCount(30);
    // The window starts at 7, so at most 24 - 7 = 17 hours fit. Moving the start to 23 then leaves
    // a single hour.
    EXPECT_EQ(l.HoursCount(), 17);
    l.SetFirstHour(23);
    EXPECT_EQ(l.FirstHour(), 23);
    EXPECT_EQ(l.HoursCount(), 1);
    TVisualTaskList m;
    m.SetFromHour(99);  // clamped to 23
    EXPECT_EQ(m.FromHour(), 23);
    EXPECT_EQ(m.ToHourIncl(), 23);
    EXPECT_EQ(m.FirstHour(), 23);
    EXPECT_EQ(m.HoursCount(), 1);
    // The last hour may not lie before the first, so setting it to 0 pulls the first hour down
    // with it. Above, setting the first hour to 23 left the last hour at 23 too.
    m.SetToHourIncl(-5);  // clamped to 0
    EXPECT_EQ(m.ToHourIncl(), 0);
    EXPECT_EQ(m.FromHour(), 0);
    TVisualTaskList n;
    n.SetFromHour(10);
    EXPECT_EQ(n.FirstHour(), 10);
    EXPECT_EQ(n.HoursCount(), 12);
}

TEST_F(DayLayoutTest, anEmptyOrUnsortedListLaysOutWithoutError) {
    EXPECT_EQ(Layout.GetTaskDrawInfoCount(Day), 0);
    TVisualTaskList none;
    EXPECT_EQ(none.GetTaskDrawInfoCount(Day), 0);
    EXPECT_EQ(none.GetAllDayCount(Day), 0);
    Add(14, 0, 15, 0);
    Add(9, 0, 10, 0);
    Layout.SetTasks(nullptr);
    Layout.SetTasks(Tasks.get());
    ASSERT_EQ(Layout.GetTaskDrawInfoCount(Day), 2);
    // the later one went first; the earlier one starts before its end
    EXPECT_EQ(Info(0).Level, 1);
    // Events are taken in list order and not sorted by time. The one at 9:00 comes second and
    // starts before the end of the one at 15:00, so it gets level 2, although the two never run at
    // the same moment and the highest level stays 1.
    EXPECT_EQ(Info(1).Level, 2);
    EXPECT_EQ(Info(1).MaxLevel, 1);
}

} // namespace
