/*
 * Runs LooksLikeMarkdown over a table of short texts, each with the answer it must give, and then
 * over a few very long ones. The table function builds the rows, and the first test walks them,
 * naming the row in each failure. The rows sit mostly in pairs on either side of a rule, such as
 * two dashes against three, or three leading blanks against four. Both tests also depend on the
 * scan looking at no more than the first 16384 characters.
 */
#include "modules/editor/LooksLikeMarkdown.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

struct TLooksLikeCase {
    const char* Name;
    QString Text;
    bool Expected;
};

// Puts Filler letters 'a' before Tail to place a sign exactly at the scan limit. With 16380
// letters, the four characters of "\n# x" end at 16384 in total and still count. With 16383, the
// line break is the last character inside and the '#' at index 16384 is already outside, so the
// answer is false.
QString LlmTestAfter(qsizetype Filler, const char* Tail) { return QString(Filler, QChar('a')) + QString::fromLatin1(Tail); }

std::vector<TLooksLikeCase> LooksLikeCases() {
    // One sign anywhere makes the answer true, so a row expecting false must hold no second sign
    // by accident. Names must stay distinct, as they alone tell rows apart in a failure.
    return {
        {"twoCharacters", QStringLiteral("# "), false},
        {"twoMarks", QStringLiteral("**"), false},
        {"plainSentence", QStringLiteral("Just a plain sentence, nothing else."), false},
        {"signWithinLimit", LlmTestAfter(16380, "\n# x"), true},
        {"signOnlyAfterLimit", LlmTestAfter(16384, "\n# heading"), false},
        {"signStraddlingLimit", LlmTestAfter(16383, "\n# heading"), false},
        {"threeDashes", QStringLiteral("above\n---\nbelow"), true},
        {"dashesAtEnd", QStringLiteral("above\n-----"), true},
        {"threeEquals", QStringLiteral("Title\r\n===\r\n"), true},
        {"twoDashesLine", QStringLiteral("above\n--\nbelow"), false},
        {"twoEqualsLine", QStringLiteral("x\n==\nyz"), false},
        {"dashesInText", QStringLiteral("a---b"), false},
        {"hashBlank", QStringLiteral("# Heading"), true},
        {"hashLetter", QStringLiteral("#hashtag here"), false},
        {"doubleHash", QStringLiteral("##x"), true},
        {"hashTab", QStringLiteral("#\tx"), true},
        {"quoteAfterThreeBlanks", QStringLiteral("   > quoted"), true},
        {"quoteAfterFourBlanks", QStringLiteral("    > quoted"), false},
        {"nestedQuote", QStringLiteral(">>x"), true},
        {"bulletDash", QStringLiteral("- item"), true},
        {"bulletPlus", QStringLiteral("+ item"), true},
        {"bulletStar", QStringLiteral("* item"), true},
        {"dashWord", QStringLiteral("-item"), false},
        {"numberDot", QStringLiteral("1. first"), true},
        {"numberParen", QStringLiteral("12) first"), true},
        {"numberDotAtEnd", QStringLiteral("x\n12."), true},
        {"decimal", QStringLiteral("1.5 litres of water"), false},
        {"numberOnly", QStringLiteral("2026 was a year"), false},
        {"starsInWord", QStringLiteral("a*b*c"), true},
        {"boldRun", QStringLiteral("some **bold** text"), true},
        {"starBetweenBlanks", QStringLiteral("a * b and c"), false},
        {"underscoresInName", QStringLiteral("a_b_c"), false},
        {"underscoreEmphasis", QStringLiteral("an _emphasis_ here"), true},
        {"emphasisNotClosedOnLine", QStringLiteral("an *open\nline* x"), false},
        {"link", QStringLiteral("[x](y)"), true},
        {"linkBlankBetween", QStringLiteral("[x] (y)"), true},
        {"bracketsOnly", QStringLiteral("[x] and y"), false},
        {"picture", QStringLiteral("![x"), true},
        {"exclamation", QStringLiteral("Wow! Great"), false},
        {"escapedHash", QStringLiteral("\\# not a heading"), false},
        {"escapedStar", QStringLiteral("a\\*b\\*c"), false},
        {"tableRow", QStringLiteral("|a|"), true},
        {"singleBar", QStringLiteral("|abc\n"), false},
        {"barsOnTwoLines", QStringLiteral("|a\n|b"), false},
        {"crLfOneBreak", QStringLiteral("text\r\n# heading"), true},
        {"lfCrOneBreak", QStringLiteral("text\n\r# heading"), true},
        {"twoCrTwoLines", QStringLiteral("text\r\r# heading"), true},
        // After an unclosed emphasis the break it stopped at starts no line;
        // the second half of a CR LF does.
        {"emphasisThenCrLf", QStringLiteral("*a\r\n# x"), true},
        {"emphasisThenLf", QStringLiteral("*a\n# x"), false},
        {"emphasisThenLfCr", QStringLiteral("*a\n\r# x"), true},
    };
}

TEST(LooksLikeMarkdown, decidesEveryEdgeCaseAsTheScanSays) {
    for (const TLooksLikeCase& Case : LooksLikeCases()) {
        // EXPECT_EQ carries on after a failure and reports the same source line for each row; the
        // trace adds which row it was.
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(LooksLikeMarkdown(Case.Text), Case.Expected);
    }
}

TEST(LooksLikeMarkdown, hugeInputsEndWithinTheLimit) {
    EXPECT_FALSE(LooksLikeMarkdown(QString(10 * 1024 * 1024, QChar('x'))));
    // A run of one mark with nothing to enclose is no emphasis, however long it is.
    EXPECT_FALSE(LooksLikeMarkdown(QString(100000, QChar('*'))));
    // 10000 marks and two more characters make 10002, well inside the limit, so this nested quote
    // has to be found.
    EXPECT_TRUE(LooksLikeMarkdown(QString(10000, QChar('>')) + QStringLiteral(" q")));
    // Each bracket could open a link but none is ever closed, which tempts a scan to search ahead
    // again from every one.
    EXPECT_FALSE(LooksLikeMarkdown(QString(100000, QChar('['))));
}

} // namespace
