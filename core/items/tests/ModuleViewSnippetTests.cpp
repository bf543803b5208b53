// The body snippet of search results.
#include "core/items/MailSeam.h"
#include "core/items/ModuleViews.h"
#include "core/items/ModuleViews_p.h"
#include "core/utils/DateTextFunctions.h"

#include <gtest/gtest.h>

namespace {

// Runs three text helpers of the module views over tables of inputs: the snippet of a message
// body, the keys for sorting and the subject without reply prefixes. The tests here open no
// database. The loops use EXPECT, so a failing row prints its own text and the rows after it still
// run.
TEST(ModuleViewSnippetTest, markupLineBreaksAndLength) {
    const QString a250 = QString(250, u'a');
    struct Case {
        const char* what;
        QString html;
        QString expected;
    };
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two code units
    // Up to 255 code units a text stays whole; one of 256 is cut to 252 and gets three dots, which
    // makes 255 again. The cut gives way in two cases: 250 letters before blanks keep just the
    // letters, and after 251 letters a two-unit character would be split, so it is left out whole.
    // The two characters of a \r\n become two blanks.
    const std::vector<Case> cases = {
        {"empty", QString(), QString()},
        {"markup and entities", QStringLiteral("<p>Fish &amp; chips</p>"), QStringLiteral("Fish & chips")},
        {"trimmed, breaks and tabs as blanks", QStringLiteral("  one\ttwo\r\nthree  "),
         QStringLiteral("one two  three")},
        {"255 stays", QString(255, u'b'), QString(255, u'b')},
        {"256 is cut", QString(256, u'b'), QString(252, u'b') + QStringLiteral("...")},
        {"trailing blanks before the dots go", a250 + QStringLiteral("   ") + QString(10, u'c'),
         a250 + QStringLiteral("...")},
        {"no half surrogate pair", QString(251, u'd') + pair + QString(10, u'e'),
         QString(251, u'd') + QStringLiteral("...")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSnippet(c.html), c.expected) << c.what;
}

// The sorts' collation keys order texts exactly as the views compare them.
TEST(ModuleViewSnippetTest, sortKeysOrderAsTheNaturalComparison) {
    const QStringList texts = {QString(),
                               QStringLiteral("a"),
                               QStringLiteral("A"),
                               QStringLiteral("B"),
                               QStringLiteral("Item 9"),
                               QStringLiteral("item 10"),
                               QStringLiteral("Item 010"),
                               QStringLiteral("12"),
                               QStringLiteral("9"),
                               QStringLiteral("x1y"),
                               QStringLiteral("x1"),
                               QStringLiteral("x01y2"),
                               QString::fromUtf8("Müller"),
                               QStringLiteral("Mueller"),
                               QString::fromUtf8("Ōtomo"),
                               QStringLiteral("O'Brien"),
                               QStringLiteral("Smith 2b"),
                               QStringLiteral("Smith 2"),
                               QStringLiteral("0"),
                               QStringLiteral("00"),
                               QStringLiteral("007"),
                               QStringLiteral("a0b"),
                               QStringLiteral("a00b"),
                               QString::fromUtf8("\xCE\xA9mega 3"),
                               QString::fromUtf8("\xCF\x89mega 03"),
                               QString::fromUtf8("\xF0\x90\x90\x80 1"),
                               QString::fromUtf8("\xF0\x90\x90\xA8 2")};
    // The 27 texts meet in both orders and with themselves, 729 pairs. The returned numbers must
    // be equal, so a tie under one comparison has to be a tie under the other.
    for (const QString& a : texts)
        for (const QString& b : texts)
            EXPECT_EQ(CompareViewTextKeys(a, b), CompareTextNatural(a, b)) << a.toStdString() << " / " << b.toStdString();
}

// Search rows of messages sort by the subject without reply and forward
// prefixes.
TEST(ModuleViewSnippetTest, replySubjectStripsLeadingPrefixes) {
    struct Case {
        const char* subject;
        const char* stripped;
    };
    // A prefix has to stand at the start with its colon right behind it: "Rex:" and "re :" stay,
    // the latter with its trailing blank. "WG:" is not stripped.
    const std::vector<Case> cases = {
        {"Re: Budget", "Budget"},      {"RE: Fwd: Budget", "Budget"}, {"Re[2]: AW: WG: Budget", "WG: Budget"},
        {"Fw:Budget", "Budget"},       {"Budget: Re: x", "Budget: Re: x"}, {"Rex: Budget", "Rex: Budget"},
        {"re :  Budget ", "re :  Budget "}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplySubject(QString::fromUtf8(c.subject), true), QString::fromUtf8(c.stripped)) << c.subject;
    // With false the replies are counted instead of stripped: the two found and the new one make
    // 3.
    EXPECT_EQ(ReplySubject(QStringLiteral("Re: Re: Budget"), false), QStringLiteral("Re[3]: Budget"));
}

} // namespace
