// The recurrence dialog on offscreen widgets over real rules: what it shows
// of each rule, what each control writes into the rule, the OK rules, the
// day notice, the to-do variant, bad input and Cancel leaving the rule as it
// was.
#include "modules/todo/RepeatTaskDlg.h"

#include "core/items/RepeatInfo.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/todo/ToDoCompletion.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The tests tie a real rule to the dialog and work its controls, which write into the rule at
// once, without waiting for OK. The rule then computes its dates, and the dialog shows its first
// and last date in turn. Most checks therefore read both sides after a single change. Cancel has
// to undo changes already made, which the last test checks through the hook that runs the dialog
// modally. The rule belongs to the test and must outlive the use of the dialog.
TDateTime RepeatDay(int y, int m, int d) { return TDateTime::EncodeDate(y, m, d); }

class RepeatTaskDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Text 1814 holds the five week positions in one string, parted by bars. Entry 0 is
        // "first" and entry 4 is "last", which the rule stores as week numbers 1 to 5.
        SetLangTexts({{10, QStringLiteral("OK")},
                      {11, QStringLiteral("Cancel")},
                      {83, QStringLiteral("Information")},
                      {1800, QStringLiteral("Recurrence")},
                      {1814, QStringLiteral("first|second|third|fourth|last")},
                      {1821, QStringLiteral("Fewer than %d days")},
                      {1828, QStringLiteral("Task Recurrence")}});
        // Pins the clock to Monday 5 January 2026, 9:00, so that nothing depends on the day of the
        // run. The clock is shared, hence the release in TearDown.
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 1, 5, 9, 0));
    }
    void TearDown() override {
        Dialog.reset();
        TDateTime::ReleaseClockForTesting();
        ClearLangTexts();
    }
    // A rule from Start with the type's pattern taken from the start.
    static void Init(TRepeatInfo& r, TDateTime Start, TRepeatType Type) {
        // The start comes first because the type fills its pattern from it. A weekly rule from
        // Wednesday 7 January 2026 gets Wednesday as its day, and a monthly one from the 15th gets
        // day 15.
        r.SetStartDate(Start);
        r.SetRepeatType(Type);
    }
    // The dialog shown without a loop of its own over r.
    TRepeatTaskDialog& Open(TRepeatInfo& r) {
        // The new dialog replaces the old one, so references from an earlier Open are no longer
        // valid.
        Dialog = std::make_unique<TRepeatTaskDialog>();
        // The dialog works on the caller's rule itself, not on a copy. It has to be set before
        // show(), since the constructor is not given a rule.
        Dialog->FRepeatInfo = &r;
        Dialog->show();
        return *Dialog;
    }
    std::unique_ptr<TRepeatTaskDialog> Dialog;
};

TEST_F(RepeatTaskDlgTest, weekdaysMakeTheMaskAndAnEmptyWeekRefusesOK) {
    TRepeatInfo r(nullptr);
    Init(r, RepeatDay(2026, 1, 7), rtWeekly); // a Wednesday
    r.SetOccurCount(5);
    TRepeatTaskDialog& d = Open(r);
    EXPECT_TRUE(d.WeekRB->isChecked());
    EXPECT_EQ(d.PageControl1->currentIndex(), 1);
    EXPECT_TRUE(d.WeekDayCB[2]->isChecked()) << "Wednesday from the start";
    // Qt numbers the days from Monday = 1 to Sunday = 7, while the array of boxes starts at 0.
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(d.WeekDayCB[k - 1]->text(), QLocale::system().dayName(k, QLocale::LongFormat));
    EXPECT_TRUE(d.OKBtn->isEnabled());

    // Wednesday was the one day set, so the mask drops to 0. The rule takes even this empty state,
    // and it is OK that holds the user back.
    d.WeekDayCB[2]->setChecked(false);
    EXPECT_EQ(r.WeekMask(), 0);
    EXPECT_FALSE(d.OKBtn->isEnabled()) << "a week without days";

    d.WeekDayCB[0]->setChecked(true);
    d.WeekDayCB[4]->setChecked(true);
    d.WeekNumbEd->setText(QStringLiteral("2"));
    // Each day is one bit, starting with Monday = 1. Monday and Friday make 1 + 16 = 17.
    EXPECT_EQ(r.WeekMask(), 17);
    EXPECT_EQ(r.Number(), 2);
    EXPECT_TRUE(d.OKBtn->isEnabled());
    // Monday the 5th lies before the start, so the first week gives Friday the 9th alone. The week
    // of the 12th is skipped, the week of the 19th gives two dates, and the week of 2 February
    // completes the five.
    const std::vector<TDateTime> expected = {RepeatDay(2026, 1, 9), RepeatDay(2026, 1, 19), RepeatDay(2026, 1, 23),
                                             RepeatDay(2026, 2, 2), RepeatDay(2026, 2, 6)};
    // Stops the test on a wrong count, so the loop does not ask for dates the rule lacks.
    ASSERT_EQ(r.DateCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.GetDate(i).DatePart().Value(), expected[i].Value()) << i;
    // The start field moves from the 7th, where the rule began, to the 9th, the first day that
    // fits the pattern.
    EXPECT_EQ(d.StartDateDTP->date(), QDate(2026, 1, 9)) << "the rule's first date";
    EXPECT_EQ(d.EndDateDTP->date(), QDate(2026, 2, 6)) << "the rule's last date";
}

TEST_F(RepeatTaskDlgTest, oneOccurrenceRefusesOKAndTwoAllowIt) {
    TRepeatInfo r(nullptr);
    Init(r, RepeatDay(2026, 3, 2), rtDaily);
    TRepeatTaskDialog& d = Open(r);
    EXPECT_TRUE(d.End1RB->isChecked());
    EXPECT_EQ(d.EndUD->value(), 10);
    struct Case {
        int Count;
        bool OK;
        QDate End;
    };
    // One occurrence ends on its own start day and is no series, so OK is refused; two end a day
    // later. The invalid date in the last row means that no end date is checked for it.
    const Case cases[] = {{1, false, QDate(2026, 3, 2)}, {2, true, QDate(2026, 3, 3)}, {4000, true, QDate()}};
    for (const Case& c : cases) {
        d.EndUD->setValue(c.Count);
        EXPECT_EQ(r.OccurCount(), c.Count);
        EXPECT_EQ(d.OKBtn->isEnabled(), c.OK) << c.Count;
        if (c.End.isValid()) {
            EXPECT_EQ(d.EndDateDTP->date(), c.End) << c.Count;
        }
    }
    d.End0RB->setChecked(true);
    EXPECT_EQ(r.RepeatEndType(), retNoEnd);
    EXPECT_TRUE(d.OKBtn->isEnabled());
    d.End2RB->setChecked(true);
    // The end date counts as part of the series: 2, 3 and 4 March make three dates.
    d.EndDateDTP->setDate(QDate(2026, 3, 4));
    EXPECT_EQ(r.RepeatEndType(), retDate);
    EXPECT_EQ(r.DateCount(), 3);
}

// Each rule type with an end type: what the controls show; then one control
// of the row changed: the rule's field and first date.
TEST_F(RepeatTaskDlgTest, eachRuleShowsOnItsPageAndOneControlChangesIt) {
    struct Case {
        const char* Name;
        TRepeatType Type;
        TRepeatEndType End;
        int Page;
        // The dialog does not exist yet when the table is built, so each row keeps functions that
        // pick the control once it is open.
        std::function<QRadioButton*(TRepeatTaskDialog&)> Option;
        std::function<void(TRepeatTaskDialog&, const TRepeatInfo&)> Shown;
        std::function<void(TRepeatTaskDialog&)> Change;
        std::function<void(const TRepeatInfo&)> Changed;
        // The first date after the change, which may lie later than the start. Work days starting
        // on Saturday the 17th begin on Monday the 19th.
        QDate First;
    };
    // All start on Thursday 15 January 2026, the third Thursday.
    const Case cases[] = {
        {"daily", rtDaily, retNoEnd, 0, [](auto& d) { return d.DayEveryRB; },
         [](auto& d, auto&) { EXPECT_EQ(d.DayNumbEd->text(), QStringLiteral("1")); },
         [](auto& d) { d.DayNumbEd->setText(QStringLiteral("3")); },
         [](auto& r) { EXPECT_EQ(r.Number(), 3); }, QDate(2026, 1, 15)},
        {"work days", rtWorkDays, retOccurrence, 0, [](auto& d) { return d.DayWorkRB; },
         [](auto& d, auto&) { EXPECT_FALSE(d.DayNumbEd->isEnabled()); },
         [](auto& d) { d.StartDateDTP->setDate(QDate(2026, 1, 17)); }, // a Saturday
         [](auto& r) { EXPECT_EQ(r.RepeatType(), rtWorkDays); }, QDate(2026, 1, 19)},
        {"weekly", rtWeekly, retDate, 1, [](auto& d) { return d.WeekEveryRB; },
         [](auto& d, auto&) {
             // Box 3 is Thursday, the weekday of the start.
             EXPECT_TRUE(d.WeekDayCB[3]->isChecked());
             // The last Thursday in range is the 22nd, but with an end by date the field shows the
             // 24th that was set. Adding Tuesday later leaves the first date alone, as Tuesday the
             // 13th is before the start.
             EXPECT_EQ(d.EndDateDTP->date(), QDate(2026, 1, 24)) << "the end date picked";
         },
         [](auto& d) { d.WeekDayCB[1]->setChecked(true); },
         [](auto& r) { EXPECT_EQ(r.WeekMask(), 2 | 8); }, QDate(2026, 1, 15)},
        {"monthly on a day", rtMonthly1, retOccurrence, 2, [](auto& d) { return d.Month1RB; },
         [](auto& d, auto&) {
             // Changing the day to 10 moves the first date to 10 February, because 10 January is
             // already past on the 15th.
             EXPECT_EQ(d.MonthDayEd->text(), QStringLiteral("15"));
             EXPECT_EQ(d.MonthWeekNumbCB->currentIndex(), 2) << "both options filled";
             EXPECT_FALSE(d.MonthWeekDayCB->isEnabled());
         },
         [](auto& d) { d.MonthDayEd->setText(QStringLiteral("10")); },
         [](auto& r) { EXPECT_EQ(r.Day(), 10); }, QDate(2026, 2, 10)},
        {"monthly on a weekday", rtMonthly2, retNoEnd, 2, [](auto& d) { return d.Month2RB; },
         [](auto& d, auto&) {
             // The lists count from 0, so 2 is the third week and 3 is Thursday. Choosing entry 4,
             // the last week, leads to Thursday 29 January.
             EXPECT_EQ(d.MonthWeekNumbCB->currentIndex(), 2);
             EXPECT_EQ(d.MonthWeekDayCB->currentIndex(), 3);
         },
         [](auto& d) { d.MonthWeekNumbCB->setCurrentIndex(4); },
         [](auto& r) { EXPECT_EQ(r.WeekNumber(), 5); }, QDate(2026, 1, 29)},
        {"yearly on a date", rtYearly1, retOccurrence, 3, [](auto& d) { return d.Year1RB; },
         [](auto& d, auto&) {
             // Month entries count from 0 and the rule's months from 1: January is entry 0, and
             // entry 2 is stored as month 3.
             EXPECT_EQ(d.Year1MonthCB->currentIndex(), 0);
             EXPECT_EQ(d.YearDayEd->text(), QStringLiteral("15"));
         },
         [](auto& d) { d.Year1MonthCB->setCurrentIndex(2); },
         [](auto& r) { EXPECT_EQ(r.Month(), 3); }, QDate(2026, 3, 15)},
        {"yearly on a weekday", rtYearly2, retDate, 3, [](auto& d) { return d.Year2RB; },
         [](auto& d, auto&) {
             // Third week, Thursday, January. Choosing weekday entry 0 stores weekday 1, and the
             // third Monday of January 2026 is the 19th.
             EXPECT_EQ(d.YearWeekNumbCB->currentIndex(), 2);
             EXPECT_EQ(d.YearWeekDayCB->currentIndex(), 3);
             EXPECT_EQ(d.Year2MonthCB->currentIndex(), 0);
         },
         [](auto& d) { d.YearWeekDayCB->setCurrentIndex(0); },
         [](auto& r) { EXPECT_EQ(r.WeekDay(), 1); }, QDate(2026, 1, 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRepeatInfo r(nullptr);
        Init(r, RepeatDay(2026, 1, 15), c.Type);
        // The yearly row needs an end some years away to hold more than one date. The weekly row
        // then gets a nearer one.
        if (c.End == retDate) r.SetEndDate(RepeatDay(2028, 1, 24));
        if (c.Type == rtWeekly) r.SetEndDate(RepeatDay(2026, 1, 24));
        r.SetRepeatEndType(c.End);
        TRepeatTaskDialog& d = Open(r);
        EXPECT_EQ(d.PageControl1->currentIndex(), c.Page);
        EXPECT_TRUE(c.Option(d)->isChecked());
        EXPECT_EQ(d.End0RB->isChecked(), c.End == retNoEnd);
        EXPECT_EQ(d.End1RB->isChecked(), c.End == retOccurrence);
        EXPECT_EQ(d.End2RB->isChecked(), c.End == retDate);
        EXPECT_EQ(d.StartDateDTP->date(), QDate(2026, 1, 15));
        // The controls are checked before the change, since the change rewrites both the rule and
        // what the dialog shows.
        c.Shown(d, r);
        c.Change(d);
        c.Changed(r);
        EXPECT_EQ(r.GetDate(0).ToQDate(), c.First);
        EXPECT_EQ(d.StartDateDTP->date(), c.First) << "the dialog shows the rule's first date";
        EXPECT_EQ(r.RepeatEndType(), c.End) << "the end stays";
    }
}

// A daily rule from Wednesday 7 January 2026 turned into each pattern by the
// controls alone; after OK the rule's dates are those of the pattern.
TEST_F(RepeatTaskDlgTest, afterOKTheRuleHoldsTheDatesOfThePatternChosen) {
    struct Case {
        const char* Name;
        std::function<void(TRepeatTaskDialog&)> Choose;
        std::vector<QDate> Dates;
    };
    const Case cases[] = {
        {"every 3 days", [](auto& d) { d.DayNumbEd->setText(QStringLiteral("3")); },
         {QDate(2026, 1, 7), QDate(2026, 1, 10), QDate(2026, 1, 13), QDate(2026, 1, 16)}},
        {"work days", [](auto& d) { d.DayWorkRB->setChecked(true); },
         {QDate(2026, 1, 7), QDate(2026, 1, 8), QDate(2026, 1, 9), QDate(2026, 1, 12)}},
        {"every second week on Monday and Friday",
         [](auto& d) {
             // Switching to weekly checks Wednesday from the start, so that box has to be cleared
             // before Monday and Friday make up the pattern.
             d.WeekRB->setChecked(true);
             d.WeekDayCB[2]->setChecked(false);
             d.WeekDayCB[0]->setChecked(true);
             d.WeekDayCB[4]->setChecked(true);
             d.WeekNumbEd->setText(QStringLiteral("2"));
         },
         {QDate(2026, 1, 9), QDate(2026, 1, 19), QDate(2026, 1, 23), QDate(2026, 2, 2)}},
        {"day 31 of every month",
         [](auto& d) {
             d.MonthRB->setChecked(true);
             // Months shorter than 31 days use their last day, hence 28 February and 30 April in
             // the expected dates.
             d.MonthDayEd->setText(QStringLiteral("31"));
         },
         {QDate(2026, 1, 31), QDate(2026, 2, 28), QDate(2026, 3, 31), QDate(2026, 4, 30)}},
        {"the last Friday of every second month",
         [](auto& d) {
             // The month page opens on the fixed day, so the weekday option must be chosen before
             // its lists count. Entry 4 means "last" in the first list and Friday in the second.
             d.MonthRB->setChecked(true);
             d.Month2RB->setChecked(true);
             d.MonthWeekNumbCB->setCurrentIndex(4);
             d.MonthWeekDayCB->setCurrentIndex(4);
             d.Month2NumbEd->setText(QStringLiteral("2"));
         },
         {QDate(2026, 1, 30), QDate(2026, 3, 27), QDate(2026, 5, 29), QDate(2026, 7, 31)}},
        {"15 March of every year",
         [](auto& d) {
             d.YearRB->setChecked(true);
             d.Year1MonthCB->setCurrentIndex(2);
             d.YearDayEd->setText(QStringLiteral("15"));
         },
         {QDate(2026, 3, 15), QDate(2027, 3, 15), QDate(2028, 3, 15), QDate(2029, 3, 15)}},
        {"the second Tuesday of November",
         [](auto& d) {
             // Entries 1, 1 and 10 stand for second, Tuesday and November. In November 2026 the
             // Tuesdays start on the 3rd, so the first date is the 10th.
             d.YearRB->setChecked(true);
             d.Year2RB->setChecked(true);
             d.YearWeekNumbCB->setCurrentIndex(1);
             d.YearWeekDayCB->setCurrentIndex(1);
             d.Year2MonthCB->setCurrentIndex(10);
         },
         {QDate(2026, 11, 10), QDate(2027, 11, 9), QDate(2028, 11, 14), QDate(2029, 11, 13)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRepeatInfo r(nullptr);
        Init(r, RepeatDay(2026, 1, 7), rtDaily);
        TRepeatTaskDialog& d = Open(r);
        c.Choose(d);
        // A new rule ends after a number of occurrences, so this value alone fixes the series at
        // the four dates listed.
        d.EndUD->setValue(4);
        TPromptAnswerer answers; // the day notice of day 31
        // A click on a disabled button does nothing, so a refused OK is reported here and not as a
        // wrong result further down.
        ASSERT_TRUE(d.OKBtn->isEnabled());
        d.OKBtn->click();
        EXPECT_EQ(d.ModalResult(), mrOk);
        ASSERT_EQ(r.DateCount(), 4);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(r.GetDate(i).ToQDate(), c.Dates[size_t(i)]) << i;
        // After OK the rule's end date is the last date of the series, also when the end was given
        // as a count.
        EXPECT_EQ(r.EndDate().ToQDate(), c.Dates.back());
    }
}

TEST_F(RepeatTaskDlgTest, thePatternButtonsStartTheNewTypeFromTheStart) {
    TRepeatInfo r(nullptr);
    Init(r, RepeatDay(2026, 1, 15), rtDaily);
    TRepeatTaskDialog& d = Open(r);
    d.DayWorkRB->setChecked(true);
    EXPECT_EQ(r.RepeatType(), rtWorkDays);
    d.DayEveryRB->setChecked(true);
    // Moves the number away from 1, so that the first switch below can show it being reset.
    d.DayNumbEd->setText(QStringLiteral("3"));
    EXPECT_EQ(r.RepeatType(), rtDaily);
    EXPECT_EQ(r.Number(), 3);

    const struct {
        QRadioButton* Button;
        TRepeatType Type;
        int Page;
    } cases[] = {{d.MonthRB, rtMonthly1, 2}, {d.YearRB, rtYearly1, 3}, {d.WeekRB, rtWeekly, 1}, {d.DayRB, rtDaily, 0}};
    for (const auto& c : cases) {
        c.Button->setChecked(true);
        EXPECT_EQ(r.RepeatType(), c.Type);
        EXPECT_EQ(r.Number(), 1) << "reset from the start";
        EXPECT_EQ(d.PageControl1->currentIndex(), c.Page);
    }
}

TEST_F(RepeatTaskDlgTest, aLateMonthDayIsNoticedOnceOnOK) {
    struct Case {
        TRepeatType Type;
        int Day;
        int Boxes;
    };
    // The notice belongs to monthly rules on a late day. Day 28 exists in each month and raises
    // none, and neither does a yearly rule on 31 January.
    const Case cases[] = {{rtMonthly1, 31, 1}, {rtMonthly1, 28, 0}, {rtYearly1, 31, 0}};
    for (const Case& c : cases) {
        TRepeatInfo r(nullptr);
        Init(r, RepeatDay(2026, 1, 31), c.Type);
        // Init has already taken day 31 from the start, so the day of the row is set afterwards.
        r.SetDay(quint8(c.Day));
        TPromptAnswerer answers;
        TRepeatTaskDialog& d = Open(r);
        d.OKBtn->click();
        EXPECT_EQ(d.ModalResult(), mrOk);
        const QList<TPromptAnswerer::TCall> calls = answers.Calls();
        // The count is asserted because the first call is read below. The %d of the text is filled
        // with the rule's day, 31.
        ASSERT_EQ(calls.size(), c.Boxes) << c.Day;
        if (c.Boxes) {
            EXPECT_EQ(calls[0].Text, QStringLiteral("Fewer than 31 days"));
            EXPECT_EQ(calls[0].Caption, QStringLiteral("Information"));
        }
    }
}

TEST_F(RepeatTaskDlgTest, onlyAToDoRuleOffersToRegenerate) {
    // The class of the rule decides the variant: a plain TRepeatInfo hides the regenerate options,
    // and a TToDoRepeatInfo shows them.
    TRepeatInfo event(nullptr);
    Init(event, RepeatDay(2026, 1, 15), rtWeekly);
    TRepeatTaskDialog& e = Open(event);
    EXPECT_EQ(e.windowTitle(), QStringLiteral("Recurrence"));
    for (QWidget* w : std::initializer_list<QWidget*>{e.DayRegRB, e.WeekRegRB, e.MonthRegRB, e.YearRegRB, e.DayRegEd,
                                                      e.Label15, e.WeekEveryRB})
        EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_FALSE(e.Label3->isHidden());
    EXPECT_TRUE(e.WeekEveryRB->isChecked()) << "hidden but checked";
    EXPECT_TRUE(e.WeekDayCB[0]->isEnabled());

    TToDoRepeatInfo todo(nullptr);
    Init(todo, RepeatDay(2026, 1, 15), rtDaily);
    // This destroys the dialog behind e, so its checks have to be finished by now.
    TRepeatTaskDialog& t = Open(todo);
    EXPECT_EQ(t.windowTitle(), QStringLiteral("Task Recurrence"));
    for (QWidget* w : std::initializer_list<QWidget*>{t.DayRegRB, t.WeekRegRB, t.MonthRegRB, t.YearRegRB,
                                                      t.WeekRegEd, t.Label14, t.WeekEveryRB})
        EXPECT_FALSE(w->isHidden()) << w->objectName().toStdString();
    EXPECT_TRUE(t.Label3->isHidden());
    EXPECT_EQ(t.DayRegEd->text(), QStringLiteral("1"));

    // The cast drops the time and keeps the whole day number, so the later comparison is about the
    // day alone.
    const qint32 first = todo.GetDate(0).DatePart().Value() > 0 ? qint32(todo.GetDate(0).Value()) : 0;
    t.DayRegRB->setChecked(true);
    t.DayRegEd->setText(QStringLiteral("4"));
    EXPECT_EQ(todo.RepeatType(), rtDaily);
    // Regenerating is kept beside the repeat type, which stays daily. A count of 4 turns it on,
    // and 0, as after the last step of this test, means off.
    EXPECT_EQ(todo.Regenerate, 4);
    EXPECT_TRUE(t.DayRegEd->isEnabled());
    EXPECT_FALSE(t.DayNumbEd->isEnabled());
    EXPECT_EQ(qint32(todo.GetDate(0).Value()), first);

    // A regenerating to-do opens on its option with its count.
    TRepeatTaskDialog& again = Open(todo);
    EXPECT_TRUE(again.DayRegRB->isChecked());
    EXPECT_EQ(again.DayRegEd->text(), QStringLiteral("4"));
    again.DayEveryRB->setChecked(true);
    EXPECT_EQ(todo.Regenerate, 0);
}

TEST_F(RepeatTaskDlgTest, badTextsAndForeignFieldsNeverBreakTheRule) {
    TRepeatInfo r(nullptr);
    Init(r, RepeatDay(2026, 1, 15), rtMonthly1);
    TRepeatTaskDialog& d = Open(r);
    // None of these texts is a number, so the rule keeps its last good value of 1.
    for (const QString& text : {QStringLiteral("x"), QString(), QStringLiteral("-")}) {
        d.Month1NumbEd->setText(text);
        EXPECT_EQ(r.Number(), 1) << text.toStdString();
    }
    d.Month2RB->setChecked(true);
    d.MonthWeekDayCB->setCurrentIndex(-1);
    EXPECT_EQ(r.WeekDay(), 0) << "no selection";

    // Fields from another copy that the lists cannot show.
    struct Case {
        TRepeatType Type;
        int Day, WeekNumber, Month, WeekMask;
        bool OK; // a series of more than one date
    };
    // Odd day, week or month values still give a series, so OK is allowed. An empty week mask or
    // an unknown type gives none, and OK is refused.
    const Case cases[] = {{rtMonthly1, 40, 0, 13, 0, true}, {rtYearly2, 40, 0, 13, 0, true},
                          {rtWeekly, 1, 1, 1, 0, false}, {TRepeatType(9), 40, 0, 13, 0, false}};
    for (const Case& c : cases) {
        TRepeatInfo odd(nullptr);
        Init(odd, RepeatDay(2026, 1, 15), rtDaily);
        // The odd values are set after Init and after the type, because setting a type fills the
        // pattern from the start and would overwrite them.
        odd.SetRepeatType(c.Type);
        odd.SetDay(quint8(c.Day));
        odd.SetWeekNumber(quint8(c.WeekNumber));
        odd.SetMonth(quint8(c.Month));
        odd.SetWeekMask(quint8(c.WeekMask));
        TRepeatTaskDialog& o = Open(odd);
        if (c.Type == rtYearly2) {
            // Week number 0 and month 13 have no entry, so the lists show no selection instead of
            // a wrong one.
            EXPECT_EQ(o.YearWeekNumbCB->currentIndex(), -1);
            EXPECT_EQ(o.Year2MonthCB->currentIndex(), -1);
        }
        if (c.Type == TRepeatType(9)) {
            EXPECT_FALSE(o.DayRB->isChecked() || o.WeekRB->isChecked());
        }
        EXPECT_EQ(o.OKBtn->isEnabled(), c.OK) << int(c.Type);
        o.OKBtn->click();
        EXPECT_EQ(o.ModalResult(), c.OK ? mrOk : mrNone);
        EXPECT_EQ(odd.RepeatType(), c.Type) << "the rule holds";
        // Opening the dialog and pressing OK must not tidy up values the user did not touch: a day
        // of 40 is still 40 afterwards.
        EXPECT_EQ(odd.Day(), c.Day);
    }
}

TEST_F(RepeatTaskDlgTest, cancelPutsTheRuleBackAndOKKeepsTheChange) {
    InstallToDoHooks();
    ASSERT_TRUE(bool(ToDoHooks().EditRepeatInfo));
    for (const bool ok : {false, true}) {
        TToDoRepeatInfo r(nullptr);
        Init(r, RepeatDay(2026, 1, 7), rtDaily);
        // Differs from the 1 that switching the pattern sets, so a number that was not restored
        // after Cancel would be noticed.
        r.SetNumber(2);
        // A second rule keeps the state from before the dialog, for comparison field by field
        // after Cancel.
        TToDoRepeatInfo copy(nullptr);
        copy.Assign(r);
        // Prepared before the hook is called, as the hook returns only after one of the two
        // buttons has closed the dialog.
        auto handled = vexauitest::Once<TRepeatTaskDialog>([ok](TRepeatTaskDialog* d) {
            d->WeekRB->setChecked(true);
            d->WeekDayCB[4]->setChecked(true);
            (ok ? d->OKBtn : d->CancelBtn)->click();
        });
        EXPECT_EQ(ToDoHooks().EditRepeatInfo(nullptr, r), ok);
        EXPECT_TRUE(*handled);
        if (ok) {
            EXPECT_EQ(r.RepeatType(), rtWeekly);
            // Wednesday comes from the start of the rule (4) and Friday from the click (16).
            EXPECT_EQ(r.WeekMask(), 4 | 16);
            continue;
        }
        EXPECT_EQ(r.RepeatType(), copy.RepeatType());
        EXPECT_EQ(r.Number(), copy.Number());
        EXPECT_EQ(r.WeekMask(), copy.WeekMask());
        EXPECT_EQ(r.StartDate().Value(), copy.StartDate().Value());
        EXPECT_EQ(r.EndDate().Value(), copy.EndDate().Value());
        EXPECT_EQ(r.OccurCount(), copy.OccurCount());
        // Restoring the fields is not enough: the computed dates have to match as well. The count
        // is asserted first because the loop reads both lists by index.
        ASSERT_EQ(r.DateCount(), copy.DateCount());
        for (int i = 0; i < r.DateCount(); ++i) EXPECT_EQ(r.GetDate(i).Value(), copy.GetDate(i).Value()) << i;
    }
    // The installed hooks are shared by the process and would otherwise reach later tests.
    ToDoHooks() = TToDoHooks();
}

} // namespace
