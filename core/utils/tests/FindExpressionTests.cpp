/*
 * Checks how typed search text becomes an expression of terms joined by || and &&, with ^^ for
 * negation, and how expressions, tag filters, column filters and highlighting apply to text. A
 * small recursive evaluator acts as the reference: ItemMatchesFilter must agree with it on the
 * result and on the terms asked for. Matchers built from a sample text record the terms they
 * receive, which makes evaluation order and short-circuiting visible to the tests.
 */
#include "core/utils/FindExpression.h"
#include "core/utils/TagsList.h"

#include <gtest/gtest.h>

namespace {

// The rule as written: split at the later of the last "||" and "&&".
bool FindExpressionTestsRecursive(const QString& Expr, const TFindMatcher& Matcher) {
    // LastPos counts from 1 and gives 0 for no match, so an operator at the very start still
    // counts as found. In "A||B&&C" o is 2 and a is 5, so the split gives "A||B" and "C": the
    // later operator is applied last and && has no precedence over ||.
    const int o = LastPos("||", Expr), a = LastPos("&&", Expr);
    if (o || a) {
        const int at = qMax(o, a) - 1;
        const QString left = Expr.left(at).trimmed(), right = Expr.mid(at + 2).trimmed();
        // The built-in operators skip the right side once the left decides, which fixes the list
        // of terms the matcher is expected to see.
        if (o > a) return FindExpressionTestsRecursive(left, Matcher) || FindExpressionTestsRecursive(right, Matcher);
        return FindExpressionTestsRecursive(left, Matcher) && FindExpressionTestsRecursive(right, Matcher);
    }
    // An empty operand is true without asking the matcher, so "Z||" holds for any text.
    if (Expr.isEmpty()) return true;
    // No operator is left at this point, so ^^ negates a single term only.
    if (Expr.startsWith("^^")) return !Matcher(Expr.mid(2));
    return Matcher(Expr);
}

// Only Text is upper-cased, so a term such as "a" never matches. Calls is kept as a raw pointer,
// so the list must outlive the returned matcher.
TFindMatcher FindExpressionTestsContains(const QString& Text, QStringList* Calls = nullptr) {
    return [Text, Calls](const QString& Term) {
        if (Calls) *Calls << Term;
        return Text.toUpper().contains(Term);
    };
}

} // namespace

// NOT followed by a space is taken as negation even at the end of a word: "CANNOT x" gives
// "CAN&&^^X", while "cannot" alone stays whole. Single quotes marks vanish and hold a phrase
// together; a doubled one leaves a literal quote.
TEST(FindExpression, parsesSearchTexts) {
    const struct {
        const char* Text;
        bool Phrase;
        const char* Expected;
    } cases[] = {
        {"meeting room", false, "MEETING&&ROOM"},
        {"meeting room", true, "MEETING ROOM"},
        {"a OR b", false, "A||B"},
        {"a AND NOT b", false, "A&&^^B"},
        {"NOT b", false, "^^B"},
        {"ab NOT c", false, "AB &&^^C"},
        {"a NOT b", false, "A &&^^B"},
        {"x OR NOT y", false, "X||&&^^Y"},
        {"\"new york\"", false, "NEW YORK"},
        {"say \"\"hi\"\"", false, "SAY&&\"HI\""},
        {"cannot", false, "CANNOT"},
        {"CANNOT x", false, "CAN&&^^X"},
        {"   ", false, ""},
        {"", false, ""},
        {"\"", false, ""},
        {"\"\"\"", false, "\""},
        {"NOT NOT", false, "^^NOT"},
        {"||||", false, "||||"},
        {"^^", false, "^^"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseFindExpression(c.Text, c.Phrase), QString(c.Expected)) << c.Text;
}

TEST(FindExpression, lastPosIsOneBased) {
    EXPECT_EQ(LastPos("&&", "a&&b&&c"), 5);
    EXPECT_EQ(LastPos("&&", "abc"), 0);
    // In a run of three the last pair starts at the third character, leaving "a&" as the left
    // operand.
    EXPECT_EQ(LastPos("&&", "a&&&b"), 3);
    EXPECT_EQ(LastPos("", "abc"), 0);
}

TEST(FindExpression, evaluatesLikeTheRecursiveRule) {
    const QStringList exprs = {"A||B&&C", "A&&B||C", "^^A", "^^Z", "A&&^^Z", "Z||", "||A", "&&", "||||", "&&&&",
        "A&&&B", "A|||B", "Z||&&^^A", "Z||&&^^Y", " A || B ", "A&&B&&C&&D||Z", "Z&&A||B&&C", "A|B", "^^", "", "Q||Z"};
    const QStringList texts = {"abc", "b", "c", "zq", "", "a|b", "&b"};
    for (const QString& text : texts)
        for (const QString& e : exprs) {
            QStringList calls, expectedCalls;
            // The reference gets the same unparsed e, so this call has to evaluate the expression
            // as it stands.
            const bool got = ItemMatchesFilter(e, FindExpressionTestsContains(text, &calls), false, 1);
            const bool want = FindExpressionTestsRecursive(e, FindExpressionTestsContains(text, &expectedCalls));
            EXPECT_EQ(got, want) << e.toStdString() << " on " << text.toStdString();
            // For "A||B&&C" on "abc" both lists are A, C, because B is skipped once A matches.
            EXPECT_EQ(calls, expectedCalls) << e.toStdString();
        }
}

TEST(FindExpression, orNotMeansNot) {
    // The search parses to "X||&&^^Y". The split at && leaves "X||", which is true through its
    // empty operand, so only the absence of Y decides the result, even when x is present.
    EXPECT_TRUE(ItemMatchesFilter("x OR NOT y", FindExpressionTestsContains("abc"), false));
    EXPECT_FALSE(ItemMatchesFilter("x OR NOT y", FindExpressionTestsContains("x y"), false));
}

TEST(FindExpression, retriesTheWholeTextOnlyWhenTheExpressionDiffers) {
    QStringList calls;
    EXPECT_FALSE(ItemMatchesFilter("a b", FindExpressionTestsContains("xa", &calls), false));
    // A and B are tried as separate terms first; after that fails, the whole text is tried as one
    // phrase.
    EXPECT_EQ(calls, QStringList({"A", "B", "A B"}));
    calls.clear();
    EXPECT_TRUE(ItemMatchesFilter("red car", FindExpressionTestsContains("a red car", &calls), false));
    calls.clear();
    EXPECT_FALSE(ItemMatchesFilter("WORD", FindExpressionTestsContains("none", &calls), false));
    // Parsing leaves "WORD" unchanged, so a second attempt would repeat the same question and is
    // not made.
    EXPECT_EQ(calls, QStringList({"WORD"}));
    EXPECT_TRUE(ItemMatchesFilter("", FindExpressionTestsContains("x"), false));
    EXPECT_FALSE(ExpressionChanged("A", "a"));
    EXPECT_TRUE(ExpressionChanged("NEW YORK", "\"new york\""));
    EXPECT_FALSE(ExpressionChanged("A", "A"));
    // Unlike "A" against "a", this pair counts as changed although both strings are identical.
    EXPECT_TRUE(ExpressionChanged("^^A", "^^A"));
}

TEST(FindExpression, longPastedSearchesEvaluateWithoutRecursion) {
    QString text;
    // Builds 100000 operators, a depth that one nested call per operator could not be relied on to
    // survive.
    for (int k = 0; k < 100000; ++k) text += (k % 3 == 2 ? QStringLiteral("w OR ") : QStringLiteral("w "));
    text += QStringLiteral("w");
    int calls = 0;
    const bool got = ItemMatchesFilter(text, [&](const QString& Term) {
        ++calls;
        return Term == u"W";
    }, false);
    EXPECT_TRUE(got);
    EXPECT_GT(calls, 0);
    const QString many = QString("a&&").repeated(100000) + "a";
    EXPECT_TRUE(ItemMatchesFilter(many, [](const QString& T) { return T == u"a"; }, false, 1));
}

TEST(FindExpression, tagFilter) {
    EXPECT_TRUE(MatchesTagFilter({}, "x"));
    EXPECT_TRUE(MatchesTagFilter({FindUntaggedEntry}, ""));
    // The untagged entry accepts an empty tag text only.
    EXPECT_FALSE(MatchesTagFilter({FindUntaggedEntry}, "work"));
    EXPECT_TRUE(MatchesTagFilter({"Home"}, "work, home"));
    EXPECT_TRUE(MatchesTagFilter({"new york"}, "\"New York\",x"));
    // Whole tags are compared, not parts of them; without quotes, as in the next case, the space
    // separates two tags.
    EXPECT_FALSE(MatchesTagFilter({"new"}, "\"new york\""));
    EXPECT_TRUE(MatchesTagFilter({"york"}, "new york"));
}

TEST(FindExpression, commaLists) {
    EXPECT_EQ(SplitCommaList("a, b c,\"d e\",\"x\"\"y\""), QStringList({"a", "b", "c", "d e", "x\"y"}));
    EXPECT_EQ(SplitCommaList(""), QStringList());
    // Two commas in a row yield an empty item, whereas a comma followed by a space separates just
    // once.
    EXPECT_EQ(SplitCommaList("a,,b"), QStringList({"a", "", "b"}));
    EXPECT_EQ(SplitCommaList("\"unclosed"), QStringList({"unclosed"}));
}

TEST(FindExpression, columnFilterRule) {
    // Entries pair a column id with a value, and the ~INCLUDE~ and ~AND~ entries switch the mode.
    // With both present, each listed value must occur in the cell.
    const QStringList andForm = {"320=work", "1=x", "320=home", "320=~INCLUDE~", "320=~AND~"};
    EXPECT_TRUE(MatchesFilterList("home,work,x", "320", andForm));
    EXPECT_FALSE(MatchesFilterList("work", "320", andForm));
    const QStringList exclude = {"320=work"};
    // Without ~INCLUDE~ a cell is rejected only when all its values are listed, so "home" rescues
    // this one.
    EXPECT_TRUE(MatchesFilterList("work, home", "320", exclude));
    EXPECT_FALSE(MatchesFilterList("work", "320", exclude));
    EXPECT_FALSE(MatchesFilterList("Work,work", "320", exclude));
    EXPECT_TRUE(MatchesFilterList("home", "320", exclude));
    const QStringList empty = {"5=", "5=~INCLUDE~"};
    EXPECT_TRUE(MatchesFilterList("", "5", empty));
    EXPECT_FALSE(MatchesFilterList("a", "5", empty));
    EXPECT_TRUE(MatchesFilterList("a", "6", empty));
    const QStringList include = {"7=b", "7=~INCLUDE~"};
    EXPECT_TRUE(MatchesFilterList("a, B", "7", include));
    // Case matters for a lone value, though "B" within the list "a, B" matched above.
    EXPECT_FALSE(MatchesFilterList("B", "7", include));
    EXPECT_TRUE(MatchesFilterList("b", "7", include));
    // Entries without an equals sign or with a longer id such as 77 do not apply to column 7, so
    // nothing restricts it.
    EXPECT_TRUE(MatchesFilterList("x", "7", {"7", "no equals", "77=x"}));
    EXPECT_TRUE(MatchesFilterList("\"a,b\"", "8", {"8=a,b", "8=~INCLUDE~"}));
}

TEST(FindExpression, textCacheAnswersTheLastContainingText) {
    TFindTextCache cache;
    cache.Load({"Alpha Beta", "beta gamma", "delta"});
    EXPECT_EQ(cache.Count(), 3);
    // Texts 0 and 1 both contain the word, and the higher index wins.
    EXPECT_EQ(cache.Find("BETA"), 1);
    EXPECT_EQ(cache.Find("alpha"), 0);
    EXPECT_EQ(cache.Find("omega"), -1);
    EXPECT_EQ(cache.Find(""), -1);
    cache.Load({"omega"});
    EXPECT_EQ(cache.Find("omega"), 0);
    EXPECT_EQ(cache.Find("beta"), -1);
}

TEST(FindExpression, highlightWords) {
    EXPECT_EQ(FindHighlightWords("a b OR \"c,d\""), QStringList({"A", "B", "C", "D"}));
    // Plain quotes do not stop the comma from splitting words, but doubled quotes keep "Y,Z" as
    // one.
    EXPECT_EQ(FindHighlightWords("x \"\"y,z\"\""), QStringList({"X", "y,z"}).replaceInStrings("y,z", "Y,Z"));
    EXPECT_EQ(FindHighlightWords(""), QStringList({""}));
}

TEST(FindExpression, marksEveryOccurrenceAndKeepsTagsAround) {
    EXPECT_EQ(MarkFoundWords("x <b>AB</b> y ab", "ab"), "x <b><m>AB</m></b> y <m>ab</m>");
    // The search is matched against decoded characters, while the marked output keeps the original
    // entities.
    EXPECT_EQ(MarkFoundWords("a &lt;b&gt; c", "<b>"), "a <m>&lt;b&gt;</m> c");
    EXPECT_EQ(MarkFoundWords("no match", "zz"), "no match");
    EXPECT_EQ(MarkFoundWords("text", ""), "text");
    // Closing tags after the last character are dropped.
    EXPECT_EQ(MarkFoundWords("<b>ab</b>", "a b"), "<b><m>a</m><m>b</m>");
    // Matches do not overlap: the first two letters are used up, and the one left is too short.
    EXPECT_EQ(MarkFoundWords("aaa", "aa"), "<m>aa</m>a");
    const QString odd[] = {"<", "<>", "< >", "<<<", "</>", "<b", "&", "&lt", "&LT;", QString(QChar(0xD800)),
        QString(QChar(0)), "\r\r", QString(1 << 20, u'a')};
    const QString words[] = {"\"", "\"\"\"", "NOT NOT", "||||", "&&&&", "^^", "a", "<"};
    for (const QString& text : odd)
        for (const QString& w : words) {
            const QString marked = MarkFoundWords(text, w);
            // Marking may add tags but must not alter the visible text, even for broken tags, cut
            // entities or a lone surrogate.
            EXPECT_EQ(TagTextToPlain(marked), TagTextToPlain(text)) << text.left(10).toStdString() << " / "
                                                                   << w.toStdString();
        }
}
