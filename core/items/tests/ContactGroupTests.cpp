// The contact-date records without a database: the display line, the age
// in whole years of 365 days, and which days are anniversaries.
#include "core/items/ContactGroup.h"
#include "core/utils/LangText.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

TDateTime ContactDay(int y, int m, int d) {
    return TDateTime::EncodeDate(y, m, d);
}

} // namespace

TEST(ContactDates, theLineShowsDayMonthNameFieldAndTheAgeInWholeYears) {
    // The word after the number in the expected texts is set here, so the cases do not depend on
    // an installed language. The texts are shared state, which is why the test clears them at its
    // end.
    SetLangTexts({{224, QStringLiteral("years")}});
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    struct Case {
        TDateTime date;
        TDateTime today;
        QString text;
        QString age;
        const char* what;
    } cases[] = {
        {ContactDay(1990, 6, 10), ContactDay(2026, 6, 1), "10 June:  Ann Berg Birthday  (36 years)",
         "36 years", "13140 days are 36.0 years, shown before the day itself"},
        {ContactDay(1900, 6, 10), ContactDay(2026, 6, 1), "10 June:  Ann Berg Birthday", "",
         "the year 1900 has no age"},
        {ContactDay(2026, 3, 2), ContactDay(2026, 6, 1), "2 March:  Ann Berg Birthday", "",
         "less than half a year rounds to 0"},
        {ContactDay(2027, 3, 2), ContactDay(2026, 6, 1), "2 March:  Ann Berg Birthday", "", "a future date"},
        {ContactDay(2025, 11, 30), ContactDay(2026, 6, 1), "30 November:  Ann Berg Birthday  (1 years)",
         "1 years", "183 days round up to a year"},
        {ContactDay(2024, 6, 1), TDateTime(ContactDay(2026, 6, 1).Value() + 0.75),
         "1 June:  Ann Berg Birthday  (2 years)", "2 years", "the time of day of today does not count"},
    };
    // The age is the number of days divided by 365 and rounded. From 30 November 2025 to 1 June
    // 2026 there are 183 days, 0.501 of a year, which gives 1. From 2 March there are 91 days,
    // 0.249, which gives 0, and then the bracket is left out of the line.
    for (const Case& c : cases) {
        TContactDate r;
        r.FullName = QStringLiteral("Ann Berg");
        r.FieldName = QStringLiteral("Birthday");
        r.Date = c.date;
        TContactDateList::MakeTexts(r, c.today, english);
        EXPECT_EQ(r.Text, c.text) << c.what;
        EXPECT_EQ(r.AgeText, c.age) << c.what;
    }
    ClearLangTexts();
}

// A date has its anniversary only where day and month both match, so 29 February has none in 2026,
// neither on 28 February nor on 1 March. The year 1900, which gives no age, still has
// anniversaries, while a date in 2030 has none in 2026.
TEST(ContactDates, anniversariesFallOnTheirDayAndMonthFromTheDateOn) {
    TContactDateList list;
    // The order matters: the cases below address these dates by index, 0 for 1900, 1 for 29
    // February and 2 for 2030.
    for (TDateTime d : {ContactDay(1900, 5, 12), ContactDay(1980, 2, 29), ContactDay(2030, 1, 1)}) {
        auto r = std::make_unique<TContactDate>();
        r->Date = d;
        list.Add(std::move(r));
    }
    struct Case {
        qsizetype index;
        TDateTime day;
        bool anniversary;
    } cases[] = {
        {0, ContactDay(2026, 5, 12), true},  {0, TDateTime(ContactDay(1999, 5, 12).Value() + 0.5), true},
        {0, ContactDay(2026, 5, 13), false}, {1, ContactDay(2028, 2, 29), true},
        {1, ContactDay(2026, 2, 28), false}, {1, ContactDay(2026, 3, 1), false},
        {1, ContactDay(1980, 2, 29), true},  {2, ContactDay(2026, 1, 1), false},
        {2, ContactDay(2030, 1, 1), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.IsAnniversary(c.index, c.day), c.anniversary) << c.index << " on " << c.day.Value();
}
