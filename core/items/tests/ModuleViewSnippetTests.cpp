// The body snippet of search results.
#include "core/items/ModuleViews.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleViewSnippetTest, markupLineBreaksAndLength) {
    const QString a250 = QString(250, u'a');
    struct Case {
        const char* what;
        QString html;
        QString expected;
    };
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two code units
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

} // namespace
