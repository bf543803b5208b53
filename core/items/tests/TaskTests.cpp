// The event's rules as tables, with the clock fixed: the time text, the
// all-day view test, the end rules of the setters and SetAllDay, event
// templates, and the recurrence image numbers.
#include "core/items/Category.h"
#include "core/items/ItemOperations.h"
#include "core/items/Reminder.h"
#include "core/items/tests/TaskTestFixture.h"

namespace {

using vexatest::TaskDBTest;

class TaskRulesTest : public TaskDBTest {};

TEST_F(TaskRulesTest, timeTextsFollowTheDayWordsAndFormats) {
    struct Case {
        const char* Name;
        bool AllDay;
        TDateTime Start;
        TDateTime End;
        QString Expected;
    };
    const TDateTime d = Day;
    // The end of an all-day event is exclusive: 10 May to 12 May prints 11.05.2024 as its last
    // day. A timed event that ends at the next midnight still counts as one day and keeps the
    // short form, while one that runs on to 06:00 gets both full dates and no day word.
    const Case cases[] = {
        {"all-day tomorrow", true, TDateTime(d.Value() + 1), TDateTime(d.Value() + 2),
         QStringLiteral("Tomorrow")},
        {"all-day yesterday", true, TDateTime(d.Value() - 1), TDateTime(d.Value()),
         QStringLiteral("Yesterday")},
        {"all-day far away", true, TDateTime(d.Value() + 5), TDateTime(d.Value() + 6),
         QStringLiteral("15.05.2024")},
        {"all-day two days", true, d, TDateTime(d.Value() + 2), QStringLiteral("10.05.2024 - 11.05.2024")},
        {"timed today", false, At(d, 9), At(d, 10), QStringLiteral("Today, 09:00 - 10:00")},
        {"timed without length", false, At(d, 9), At(d, 9), QStringLiteral("Today, 09:00")},
        {"timed ending at midnight", false, At(d, 22), TDateTime(d.Value() + 1),
         QStringLiteral("Today, 22:00 - 00:00")},
        {"timed on a later day", false, At(TDateTime(d.Value() + 3), 8), At(TDateTime(d.Value() + 3), 9),
         QStringLiteral("13.05.2024, 08:00 - 09:00")},
        {"timed over two days", false, At(d, 22), At(TDateTime(d.Value() + 1), 6),
         QStringLiteral("10.05.2024 22:00 - 11.05.2024 06:00")},
    };
    auto list = Events();
    for (const Case& c : cases) {
        TTask* task = list->AddNew();
        // The order matters: the setters for the times follow the all-day state, and the end is
        // checked against the start already set.
        task->SetAllDay(c.AllDay);
        task->SetStartTime(c.Start);
        task->SetEndTime(c.End);
        EXPECT_EQ(task->GetTimeStr(), c.Expected) << c.Name;
    }
}

TEST_F(TaskRulesTest, asAllDayWantsADayBoundaryAndADay) {
    struct Case {
        TDateTime Start;
        TDateTime End;
        bool AllDay;
        bool Expected;
    };
    const TDateTime d = Day;
    const TDateTime next(d.Value() + 1);
    // Two things are needed at once: a length of a day or more, and a midnight strictly inside.
    // 22:00 to 06:00 crosses midnight but lasts 8 hours; 00:00 to 00:00 lasts 24 hours but only
    // touches midnight at its ends. 10:00 to 10:00 the next day has both. An event that is already
    // all-day answers false.
    const Case cases[] = {
        {At(d, 22), At(next, 6), false, false},     // less than a day
        {At(d, 10), At(next, 10), false, true},     // a whole day across midnight
        {At(d, 0), At(next, 0), false, false},      // one day, no boundary crossed
        {At(d, 10), At(d, 10), false, false},       // no length
        {d, TDateTime(d.Value() + 3), true, false}, // already all-day
    };
    auto list = Events();
    for (const Case& c : cases) {
        TTask* task = list->AddNew();
        task->SetAllDay(c.AllDay);
        task->SetStartTime(c.Start);
        task->SetEndTime(c.End);
        EXPECT_EQ(task->AsAllDay(), c.Expected) << task->GetTimeStr().toStdString();
    }
}

TEST_F(TaskRulesTest, endRulesAndAllDayKeepTheEventConsistent) {
    struct Case {
        const char* Name;
        bool AllDay;
        TDateTime Start;
        TDateTime End;   // set after the start
        bool TurnAllDay; // SetAllDay(true) last
        TDateTime ExpectedStart;
        TDateTime ExpectedEnd;
    };
    const TDateTime d = Day;
    const auto day = [&](int n) { return TDateTime(d.Value() + n); };
    // The two ways to an all-day end round differently. SetEndTime cuts the time off, so 15:00 on
    // day 2 becomes the start of day 2, but never less than one day after the start. SetAllDay
    // rounds up so that the last day stays covered: 11:00 on day 1 becomes day 2, while an end
    // already at midnight of day 2 stays there. A timed end before the start is raised to the
    // start, which leaves a length of zero.
    const Case cases[] = {
        {"timed end before start", false, At(d, 10), At(d, 9), false, At(d, 10), At(d, 10)},
        {"all-day end on its start day", true, d, d, false, d, day(1)},
        {"all-day end with a time", true, d, At(day(2), 15), false, d, day(2)},
        {"all-day start with a time is cut", true, At(d, 15), day(3), false, d, day(3)},
        {"SetAllDay on 09:00-11:00", false, At(d, 9), At(d, 11), true, d, day(1)},
        {"SetAllDay on a two-day event", false, At(d, 9), At(day(1), 11), true, d, day(2)},
        {"SetAllDay on one ending at midnight", false, At(d, 9), day(2), true, d, day(2)},
    };
    auto list = Events();
    for (const Case& c : cases) {
        TTask* task = list->AddNew();
        task->SetAllDay(c.AllDay);
        task->SetStartTime(c.Start);
        task->SetEndTime(c.End);
        // Runs after the times are set, so that it has to convert times entered under the timed
        // rules.
        if (c.TurnAllDay) task->SetAllDay(true);
        EXPECT_DOUBLE_EQ(task->StartTime().Value(), c.ExpectedStart.Value()) << c.Name;
        EXPECT_DOUBLE_EQ(task->EndTime().Value(), c.ExpectedEnd.Value()) << c.Name;
    }
    // Turning all-day off leaves the times.
    TTask* task = list->AddNew();
    task->SetAllDay(true);
    task->SetStartTime(d);
    task->SetEndTime(day(1));
    task->SetAllDay(false);
    // The end stays at the next midnight; the former all-day event is now a timed one of 24 hours.
    EXPECT_DOUBLE_EQ(task->EndTime().Value(), day(1).Value());
}

TEST_F(TaskRulesTest, templatesSetTimesAccessAndDefaults) {
    TCategoryList categories(*DB);
    TCategory* holiday = categories.AddNew();
    holiday->SetName(QStringLiteral("Holiday"));
    categories.Store(false);
    // Read after Store, since the template text below names the category by its stored id.
    const qint32 category = holiday->idCategory();

    struct Case {
        const char* Name;
        QString Text;
        TDateTime Start;
        TDateTime End;
        bool AllDay;
    };
    const TDateTime d = Day;
    // StartTime is in minutes after midnight of the current day and Duration in minutes: 600 and
    // 90 give 10:00 to 11:30. A span from midnight to midnight turns all-day on without an AllDay
    // key. Text that is no number counts as 0, so "nine" starts at 00:00, whereas a missing
    // StartTime leaves both times alone, even with a Duration. Lines may end in a line feed alone.
    const Case cases[] = {
        {"540/60", QStringLiteral("StartTime=540\r\nDuration=60"), At(d, 9), At(d, 10), false},
        {"600/90", QStringLiteral("StartTime=600\nDuration=90"), At(d, 10), At(d, 11, 30), false},
        {"ending at midnight", QStringLiteral("StartTime=0\r\nDuration=1440"), d, TDateTime(d.Value() + 1),
         true},
        {"AllDay 1", QStringLiteral("StartTime=540\r\nDuration=60\r\nAllDay=1"), d, TDateTime(d.Value() + 1),
         true},
        {"midnight kept timed by AllDay 0", QStringLiteral("StartTime=0\r\nDuration=60\r\nAllDay=0"), d,
         At(d, 1), false},
        {"no start: times untouched", QStringLiteral("Duration=60"), TDateTime(0), TDateTime(0), false},
        {"not a number", QStringLiteral("StartTime=nine\r\nDuration=60"), d, At(d, 1), false},
    };
    auto list = Events();
    for (const Case& c : cases) {
        // A new event for each case, because Assign leaves some fields as they were and an earlier
        // case would show through.
        TTask* task = list->AddNew();
        task->Assign(c.Text);
        EXPECT_DOUBLE_EQ(task->StartTime().Value(), c.Start.Value()) << c.Name;
        EXPECT_DOUBLE_EQ(task->EndTime().Value(), c.End.Value()) << c.Name;
        EXPECT_EQ(task->AllDay(), c.AllDay) << c.Name;
    }

    TTask* task = list->AddNew();
    task->Assign(
        QStringLiteral("Title=<b>Review</b>\r\nText=a<br>b\r\nPriority=9\r\nStatus=1\r\nLocation=Room 4\r\n"
                       "Category=%1\r\nExclusive=1\r\nTags=plan")
            .arg(category));
    // Markup does not survive: the bold tags vanish from the title, and the br tag in the text
    // becomes a carriage return and line feed.
    EXPECT_EQ(task->Subject(), QStringLiteral("Review"));
    EXPECT_EQ(task->Text(), QStringLiteral("a\r\nb"));
    // The 9 from the template is not taken over; the event ends up with 3.
    EXPECT_EQ(task->Priority(), 3);
    EXPECT_EQ(task->GetStatus(), isPrivate);
    EXPECT_EQ(task->Location(), QStringLiteral("Room 4"));
    EXPECT_EQ(task->Category().idCategory(), category);
    EXPECT_TRUE(task->Exclusive());
    // The template has no completion key, and -1 is what the event then reports.
    EXPECT_EQ(task->Completion(), -1);
    EXPECT_TRUE(task->HasTag(QStringLiteral("plan")));

    // "Status" 2 or more is ignored; an unknown category keeps the category.
    task->Assign(QStringLiteral("Status=2\r\nCategory=999999"));
    // Both values come from the first Assign, so this check needs the same event and not a new
    // one.
    EXPECT_EQ(task->GetStatus(), isPrivate);
    EXPECT_EQ(task->Category().idCategory(), category);
    // An absent "Status" makes it public.
    task->Assign(QStringLiteral("Title=again"));
    EXPECT_EQ(task->GetStatus(), isPublic);

    // Reminders and the rule.
    TTask* withRule = list->AddNew();
    withRule->Assign(
        QStringLiteral("StartTime=600\r\nDuration=30\r\nReminder=15\r\nReminder1=60\r\n"
                       "Reminder1.MessageText=soon\r\nRepeatInfo.RepeatType=0\r\nRepeatInfo.StartDate=%1\r\n"
                       "RepeatInfo.RepeatEndType=0\r\nRepeatInfo.OccurCount=3\r\nRepeatInfo.Number=2")
            .arg(qint64(d.Value())));
    ASSERT_EQ(withRule->Reminders().Count(), 2);
    // The reminder value is minutes before the start: 10:00 less 15 gives 09:45. Keys with the
    // prefix "Reminder1." belong to the second reminder.
    EXPECT_DOUBLE_EQ(withRule->Reminders().Get(0)->Time().Value(), At(d, 9, 45).Value());
    EXPECT_EQ(withRule->Reminders().Get(1)->MessageText(), QStringLiteral("soon"));
    EXPECT_EQ(withRule->RepeatInfo().DateCount(), 3);
    // Number is the step in days and GetDate counts from 0, so a step of 2 puts the second date on
    // 12 May.
    EXPECT_DOUBLE_EQ(withRule->RepeatInfo().GetDate(1).Value(), d.Value() + 2);
}

TEST_F(TaskRulesTest, repeatImagesMarkTheLastDayChangedOccurrencesAndSingles) {
    auto list = Events();
    TTask* master = NewSerie(*list, 3);
    TTask* single = NewEvent(*list, QStringLiteral("single"), Day);
    single->Store(false);
    // A second list reads the series back from the database. Load adds to what LoadSerie brought,
    // so the three occurrences come first and the single event is at index 3; the expected vectors
    // rely on that order.
    auto loaded = Events();
    loaded->LoadSerie(master->idItem());
    loaded->Load(QString::number(single->idItem()));
    ASSERT_EQ(loaded->Count(), 4);
    // One cache serves all calls below, so the series' end date can be kept between them.
    TSeriesEndDateCache cache;
    std::vector<int> images;
    std::vector<int> kinds;
    for (qsizetype i = 0; i < loaded->Count(); ++i) {
        images.push_back(loaded->Get(i)->GetRepeatImageIndex(cache));
        kinds.push_back(GetImageIndex(*loaded->Get(i), cache));
    }
    // The third occurrence is the last of its series and differs from the two before it; 255 is
    // the answer for an event without a series. The kind image does not tell the last one apart.
    EXPECT_EQ(images, (std::vector<int>{35, 35, 42, 255}));
    EXPECT_EQ(kinds, (std::vector<int>{28, 28, 28, 21}));
    // The form without a cache must agree with the cached one.
    EXPECT_EQ(GetRepeatImageIndex(*loaded->Get(2)), 42);
    // Editing one occurrence sets Repeating to 2 at once, without a store, and the image follows
    // even though the cache was filled before the edit.
    loaded->Get(1)->SetTitle(QStringLiteral("moved"));
    EXPECT_EQ(loaded->Get(1)->Repeating(), 2);
    EXPECT_EQ(loaded->Get(1)->GetRepeatImageIndex(cache), 7);
}

} // namespace
