// The global search's matching rules: whole word and case, replacement,
// the combination of several values, the size, completion, priority and
// date tests, the server criteria of a query and the replacement inside
// the text of stored HTML.

#include "modules/search/GlobalSearchMatch.h"

#include <gtest/gtest.h>

namespace {

// Sets the two process-wide search flags for one block and puts the earlier values back when the
// block ends. The flags are shared state that the matching functions read, so a test that changed
// them directly would alter the results of whichever test runs next.
struct FlagsScope {
    // Saved is filled in the initializer list, before the body overwrites the flags; copying them
    // inside the body after the assignments would save the new values instead.
    FlagsScope(bool MatchCase, bool WholeWord) : Saved(SearchRunFlags()) {
        SearchRunFlags().MatchCase = MatchCase;
        SearchRunFlags().WholeWord = WholeWord;
    }
    ~FlagsScope() { SearchRunFlags() = Saved; }
    TSearchRunFlags Saved;
};

TEST(GlobalSearchMatch, delimitersAreTheThirtyFourCharactersOnly) {
    EXPECT_EQ(SearchDelimiters().size(), 34);
    // Each character here, letters and signs alike, must be no delimiter. The en dash is among
    // them, while the match table below shows the em dash bounding a word.
    const QString Text = QStringLiteral("a'b|c_d#e@f&g%h\u2013i");
    for (qsizetype i = 1; i <= Text.size(); ++i)
        EXPECT_FALSE(IsDelimiterAt(Text, i)) << i;
    // Positions count from 1, so 0 and size + 1 lie just outside the text. Both count as
    // delimiters, which lets a word at the very start or end be found as a whole word.
    EXPECT_TRUE(IsDelimiterAt(Text, 0));
    EXPECT_TRUE(IsDelimiterAt(Text, Text.size() + 1));
    for (const QChar C : SearchDelimiters()) EXPECT_TRUE(IsDelimiterAt(QString(C), 1)) << int(C.unicode());
}

// Expected is the 1-based position of the hit, and 0 means none. In "cats and a cat" the hit at 1
// fails because an "s" follows it, so the search must go on to the one at 12 rather than give up.
// An empty pattern finds nothing.
TEST(GlobalSearchMatch, wholeWordAndCaseFindTheWordOnlyWhereDelimitersBoundIt) {
    struct Case {
        const char16_t* Pattern;
        const char16_t* Text;
        bool MatchCase;
        bool WholeWord;
        qsizetype Expected;
    };
    const Case Cases[] = {
        {u"cat", u"The cat.", false, true, 5},
        {u"cat", u"cat sat", false, true, 1},
        {u"cat", u"a cat", false, true, 3},
        {u"cat", u"the cat's toy", false, true, 0},
        {u"cat", u"cat_x", false, true, 0},
        {u"cat", u"cats and a cat", false, true, 12},
        {u"cat", u"cats", false, false, 1},
        {u"cat", u"a\u00A0cat\u00A0b", false, true, 3},
        {u"cat", u"\u00ABcat\u00BB", false, true, 2},
        {u"cat", u"dog\u2014cat", false, true, 5},
        {u"cat", u"dog\u2013cat", false, true, 0},
        {u"cat", u"The CAT", false, true, 5},
        {u"cat", u"The CAT", true, false, 0},
        {u"CAT", u"The CAT", true, true, 5},
        // The joined message headers: "|" is no delimiter.
        {u"boss", u"boss@x.org|me@y.org|Hello", false, true, 0},
        {u"hello", u"boss@x.org|me@y.org|Hello|", false, true, 0},
        {u"hello", u"boss@x.org|me@y.org|Hello|", false, false, 21},
        {u"", u"anything", false, false, 0},
    };
    for (const Case& C : Cases) {
        // Built anew for each row and destroyed at the end of the pass, so no row sees the flags
        // of the one before.
        FlagsScope Flags(C.MatchCase, C.WholeWord);
        EXPECT_EQ(MatchPos(QString::fromUtf16(C.Pattern), QString::fromUtf16(C.Text)), C.Expected)
            << QString::fromUtf16(C.Text).toStdString();
    }
    FlagsScope Flags(false, false);
    // The third argument is where the search starts. From 3 it passes over the "a" at 2 and gives
    // 4, a position still counted from the beginning of the text.
    EXPECT_EQ(MatchPos(QStringLiteral("a"), QStringLiteral("banana"), 3), 4);
}

TEST(GlobalSearchMatch, lowerCasingKeepsPositionsAndOddText) {
    // An unpaired surrogate at each end, with line breaks, a quote and a backslash between. Lower
    // casing must keep the length, because a position found in the lowered text is used for the
    // original.
    const QString Odd = QString(QChar(0xD800)) + QStringLiteral("ABC\r\n\"\\") + QString(QChar(0xDC00));
    EXPECT_EQ(SearchLower(Odd).size(), Odd.size());
    // Full Unicode lower casing turns U+0130 into two code units, which would make the length 3
    // and push "x" from position 2 to 3.
    EXPECT_EQ(SearchLower(QStringLiteral("\u0130X")).size(), 2);
    FlagsScope Flags(false, false);
    EXPECT_EQ(MatchPos(QStringLiteral("abc"), Odd), 2);
    EXPECT_EQ(MatchPos(QStringLiteral("x"), QStringLiteral("\u0130X")), 2);
}

// Without rtReplaceAll only the first hit changes. Hits are taken from left to right without
// overlap, so "aaa" with "aa" to "b" gives "ba", and inserted text is not searched again: "cat" to
// "cats" ends after one pass. An empty search text leaves the input as it is.
TEST(GlobalSearchMatch, replaceTextFollowsItsFlagsAndTheWholeWordFlag) {
    struct Case {
        const char* Text;
        const char* Find;
        const char* With;
        int Flags;
        bool WholeWord;
        const char* Expected;
    };
    const Case Cases[] = {
        {"Cat cat CAT", "cat", "dog", rtReplaceAll | rtIgnoreCase, false, "dog dog dog"},
        {"Cat cat CAT", "cat", "dog", rtReplaceAll, false, "Cat dog CAT"},
        {"Cat cat CAT", "cat", "dog", rtIgnoreCase, false, "dog cat CAT"},
        {"cat cats", "cat", "dog", rtReplaceAll, true, "dog cats"},
        {"cat cat", "cat", "cats", rtReplaceAll, false, "cats cats"},
        {"abc", "", "x", rtReplaceAll, false, "abc"},
        {"aaa", "aa", "b", rtReplaceAll, false, "ba"},
    };
    for (const Case& C : Cases) {
        // MatchCase stays off in every row, so the row that leaves "Cat" and "CAT" alone shows
        // that case is decided here by rtIgnoreCase and not by the run flag.
        FlagsScope Flags(false, C.WholeWord);
        EXPECT_EQ(ReplaceText(QString::fromUtf8(C.Text), QString::fromUtf8(C.Find), QString::fromUtf8(C.With), C.Flags),
                  QString::fromUtf8(C.Expected))
            << C.Text << " / " << C.Find;
    }
}

// Operator 2 needs one value to hold and stops at the first that does; operator 3 needs all to
// hold and stops at the first that fails. With no values, 2 gives false and 3 gives true.
TEST(GlobalSearchMatch, combineResultSettlesOnTheFirstDecidingValue) {
    struct Case {
        int Op;
        QStringList Values;
        bool Expected;
        int Looked;
    };
    const Case Cases[] = {
        {2, {"no", "yes", "yes"}, true, 2},
        {2, {"no", "no"}, false, 2},
        {2, {}, false, 0},
        {3, {"yes", "no", "yes"}, false, 2},
        {3, {"yes", "yes"}, true, 2},
        {3, {}, true, 0},
        {1, {"yes"}, true, 1},
        {0, {"yes"}, true, 1},
    };
    for (const Case& C : Cases) {
        // Counts the calls of the predicate, so a version that gives the right answer but goes on
        // past the deciding value still fails.
        int Looked = 0;
        const bool R = CombineResult(C.Op, C.Values, [&](const QString& V) {
            ++Looked;
            return V == QLatin1String("yes");
        });
        EXPECT_EQ(R, C.Expected) << C.Op << " " << C.Values.join(',').toStdString();
        EXPECT_EQ(Looked, C.Looked) << C.Op << " " << C.Values.join(',').toStdString();
    }
}

// The meaning of an operator number depends on TwoOps. With four operators 0 is equality, 2 is
// "contains" and 3 its opposite; with two, 0 is "contains" and 1 its opposite. An empty value is
// contained in every text, even an empty one, so operator 3 fails for it.
TEST(GlobalSearchMatch, textTestsOfTheFourAndTwoOperators) {
    FlagsScope Flags(false, false);
    struct Case {
        const char* Text;
        int Op;
        const char* Value;
        bool TwoOps;
        bool Expected;
    };
    const Case Cases[] = {
        {"Lunch", 0, "lunch", false, true},  {"Lunch", 0, "lun", false, false}, {"Lunch", 1, "lun", false, true},
        {"Lunch", 2, "UNC", false, true},    {"Lunch", 2, "", false, true},     {"", 2, "", false, true},
        {"Lunch", 3, "", false, false},      {"Lunch", 3, "x", false, true},    {"Lunch", 3, "unc", false, false},
        {"Lunch", 0, "unc", true, true},     {"Lunch", 1, "unc", true, false},  {"Lunch", 1, "x", true, true},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(TestText(QString::fromUtf8(C.Text), C.Op, QString::fromUtf8(C.Value), C.TwoOps), C.Expected)
            << C.Text << " " << C.Op << " " << C.Value;
}

TEST(GlobalSearchMatch, sizeRoundsHalvesToEven) {
    // 10 KB equal: 9.5 to 10.5 KB hit, both edges counted as 10.
    EXPECT_TRUE(TestSize(9728, 0, 10));
    // 10752 / 1024 is 10.5, which goes to the even 10; rounding halves up would give 11 and lose
    // this hit. 9728 is 9.5 and also goes to 10.
    EXPECT_TRUE(TestSize(10752, 0, 10));
    EXPECT_FALSE(TestSize(9727, 0, 10));
    EXPECT_FALSE(TestSize(10753, 0, 10));
    EXPECT_TRUE(TestSize(11264, 0, 10) == false && TestSize(11264, 2, 10));
    // Zero bytes still equals a value of 1, although plain rounding would give 0.
    EXPECT_TRUE(TestSize(0, 0, 1));
    EXPECT_TRUE(TestSize(100, 1, 2));
}

TEST(GlobalSearchMatch, completionPositionsZeroAndOneAndTheOperators) {
    // Position 0 is met by -1 and not by 0, while 0 percent belongs to position 1, so the two must
    // stay apart.
    EXPECT_TRUE(TestCompletion(-1, 0, 0));
    EXPECT_FALSE(TestCompletion(0, 0, 0));
    EXPECT_TRUE(TestCompletion(0, 0, 1));
    EXPECT_TRUE(TestCompletion(50, 0, 3));
    // 50 equals position 3 under operator 0, so this and the operator 3 line test the boundary:
    // operator 1 includes the equal value and operator 3 excludes it.
    EXPECT_TRUE(TestCompletion(50, 1, 3));
    EXPECT_TRUE(TestCompletion(75, 2, 3));
    EXPECT_FALSE(TestCompletion(50, 3, 3));
    EXPECT_TRUE(TestCompletion(100, 4, 4));
}

TEST(GlobalSearchMatch, mailPriorityPositionsMeetTheMessageScale) {
    // Messages: X-Priority 1..5 is 3, 2, 0, -1, -2; their list has five
    // entries, Highest, High, Normal, Below normal, Low.
    const int Scale[] = {3, 2, 0, -1, -2};
    for (int X = 0; X < 5; ++X)
        for (int P = 0; P < 5; ++P) {
            // Every priority is tried against every position. The message scale skips 1, so the
            // rule 3 - p used for other items would miss: position 2 would ask for 1, while a
            // normal message has 0.
            EXPECT_EQ(TestPriority(Scale[X], 0, P, true), X == P) << X << " " << P;
            EXPECT_EQ(TestPriority(Scale[X], 1, P, true), X != P) << X << " " << P;
        }
    // Other items: position p is priority 3 - p.
    EXPECT_TRUE(TestPriority(0, 0, 3, false));
    EXPECT_TRUE(TestPriority(3, 0, 0, false));
    EXPECT_FALSE(TestPriority(1, 0, 3, false));
}

TEST(GlobalSearchMatch, datesBeforeAndAfterNeverHoldWithoutADate) {
    const TDateTime V = TDateTime::EncodeDate(2026, 5, 10);
    // Adding 0.75 of a day moves the time to 18:00 on the same date, so equality must compare the
    // day alone.
    const TDateTime Same = TDateTime::EncodeDate(2026, 5, 10) + 0.75;
    EXPECT_TRUE(TestDate(Same, 0, V));
    EXPECT_FALSE(TestDate(Same, 1, V));
    EXPECT_FALSE(TestDate(TDateTime(), 2, V));
    // Compared as plain numbers, an empty date of 0 would come after -5, so the missing date has
    // to be ruled out before the comparison.
    EXPECT_FALSE(TestDate(TDateTime(), 3, TDateTime(-5.0)));
    EXPECT_TRUE(TestDate(TDateTime(), 1, V));
    EXPECT_TRUE(TestDate(V - 1, 2, V));
    EXPECT_TRUE(TestDate(V + 1, 3, V));
}

// With 0 as the first argument the second selects the scope. Scopes 3 and 4, and a first argument
// of 2, give an empty list, which callers must be ready for.
TEST(GlobalSearchMatch, serverCriteriaOfTheGeneralPage) {
    const std::vector<TServerCondition> None;
    EXPECT_EQ(ServerSearchText(BuildServerSearch(0, 0, "x", None, false)).toStdString(),
              "OR SUBJECT \"x\" BODY \"x\"");
    EXPECT_EQ(ServerSearchText(BuildServerSearch(0, 1, "x", None, false)).toStdString(), "SUBJECT \"x\"");
    EXPECT_EQ(ServerSearchText(BuildServerSearch(0, 2, "x", None, false)).toStdString(), "BODY \"x\"");
    EXPECT_TRUE(BuildServerSearch(0, 3, "x", None, false).empty());
    EXPECT_TRUE(BuildServerSearch(0, 4, "x", None, false).empty());
    EXPECT_TRUE(BuildServerSearch(2, 0, "x", None, false).empty());
}

// In IMAP search syntax keys side by side must all hold, and OR takes exactly two keys. Six
// alternatives therefore nest as five ORs, while the negated form is simply six NOT keys in a row.
// When any row may match, a row that gives several keys is bracketed so that OR takes it as one.
// Rows without a server counterpart, such as 506, add nothing.
TEST(GlobalSearchMatch, serverCriteriaOfTheAdvancedRows) {
    struct Case {
        std::vector<TServerCondition> Rows;
        bool MatchAny;
        const char* Expected;
    };
    // Sizes are given in KB: 10 under operator 0 becomes 10 * 1024 plus and minus 512, that is
    // 10752 and 9728, and under operator 1 the plain 10240.
    const auto row = [](int F, int Op, const char* Text = "", int Pos = 0, int Size = 0) {
        TServerCondition C;
        C.FieldID = F;
        C.Op = Op;
        C.Text = QString::fromUtf8(Text);
        C.ValuePos = Pos;
        C.Size = Size;
        return C;
    };
    const Case Cases[] = {
        {{row(704, 2, "Ann")}, false, "FROM \"Ann\""},
        {{row(704, 3, "Ann")}, false, "NOT FROM \"Ann\""},
        {{row(1002, 1, "Hi")}, false, "NOT SUBJECT \"Hi\""},
        {{row(700, 2, "q")}, false,
         "OR SUBJECT \"q\" OR BODY \"q\" OR FROM \"q\" OR TO \"q\" OR CC \"q\" BCC \"q\""},
        {{row(700, 3, "q")}, false,
         "NOT SUBJECT \"q\" NOT BODY \"q\" NOT FROM \"q\" NOT TO \"q\" NOT CC \"q\" NOT BCC \"q\""},
        {{row(798, 2, "q")}, false, "OR TO \"q\" OR CC \"q\" BCC \"q\""},
        {{row(798, 3, "q")}, true, "( NOT TO \"q\" NOT CC \"q\" NOT BCC \"q\" )"},
        {{row(701, 0, "", 4)}, false, "HEADER \"X-Priority: 5\""},
        {{row(701, 1, "", 0)}, false, "NOT HEADER \"X-Priority: 1\""},
        {{row(703, 0, "", 0), row(703, 1, "", 0)}, false, "ANSWERED UNANSWERED"},
        {{row(703, 0, "", 1), row(703, 1, "", 1)}, false, "RECENT NOT RECENT"},
        {{row(703, 0, "", 2), row(703, 1, "", 2), row(703, 0, "", 3), row(703, 1, "", 3)}, false,
         "SEEN UNSEEN UNSEEN SEEN"},
        {{row(709, 0, "", 0, 10)}, false, "SMALLER 10752 LARGER 9728"},
        {{row(709, 1, "", 0, 10), row(709, 2, "", 0, 2)}, false, "SMALLER 10240 LARGER 2048"},
        {{row(704, 2, "a"), row(709, 0, "", 0, 1), row(706, 2, "s")}, true,
         "OR FROM \"a\" OR ( SMALLER 1536 LARGER 512 ) SUBJECT \"s\""},
        {{row(704, 2, "a"), row(1003, 0), row(706, 3, "s")}, true, "OR FROM \"a\" NOT SUBJECT \"s\""},
        {{row(704, 2, "a"), row(706, 2, "s")}, false, "FROM \"a\" SUBJECT \"s\""},
        {{row(506, 2, "note")}, false, ""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ServerSearchText(BuildServerSearch(1, 0, QString(), C.Rows, C.MatchAny)).toStdString(),
                  std::string(C.Expected));
    TServerCondition Body = row(799, 1, "x");
    // The row helper does not set TwoOps, so it is switched on by hand; operator 1 then means
    // "does not contain".
    Body.TwoOps = true;
    EXPECT_EQ(ServerSearchText(BuildServerSearch(1, 0, QString(), {Body}, false)).toStdString(), "NOT BODY \"x\"");
}

// The search runs on decoded text and the result is encoded again: "& j" finds "&amp; J", and the
// "<" put in its place is stored as "&lt;". A word split by a tag is not matched, and script,
// style, comments and attributes stay untouched.
TEST(GlobalSearchMatch, htmlReplacementLeavesTheMarkupAlone) {
    FlagsScope Flags(false, false);
    struct Case {
        const char* HTML;
        const char* Find;
        const char* With;
        const char* Expected;
        bool Changed;
    };
    const Case Cases[] = {
        {"<b>bold</b> b", "b", "x", "<b>xold</b> x", true},
        {"<font face=\"Arial\">text</font>", "font", "x", "<font face=\"Arial\">text</font>", false},
        {"Tom &amp; Jerry", "& j", "< k", "Tom &lt; kerry", true},
        {"<script>var cat;</script>cat<!-- cat -->", "cat", "dog", "<script>var cat;</script>dog<!-- cat -->", true},
        {"<style>p.cat{}</style><p class='cat'>Cat</p>", "cat", "cats", "<style>p.cat{}</style><p class='cat'>cats</p>",
         true},
        {"a < b", "b", "c", "a &lt; c", true},
        {"<b>ca</b>t", "cat", "dog", "<b>ca</b>t", false},
    };
    for (const Case& C : Cases) {
        // Fresh for each row, so a true left by an earlier row cannot hide a missing report.
        bool Changed = false;
        EXPECT_EQ(ReplaceInHTMLText(QString::fromUtf8(C.HTML), QString::fromUtf8(C.Find), QString::fromUtf8(C.With),
                                    rtReplaceAll | rtIgnoreCase, &Changed)
                      .toStdString(),
                  std::string(C.Expected));
        EXPECT_EQ(Changed, C.Changed) << C.HTML;
    }
    // Tags vanish without leaving a space, and both named and numeric entities are decoded:
    // "&nbsp;" becomes U+00A0 and "&#x41;" becomes "A".
    EXPECT_EQ(HTMLVisibleText(QStringLiteral("<p>a&nbsp;<font color=red>b</font>&#x41;</p>")),
              QStringLiteral("a\u00A0bA"));
}

} // namespace
