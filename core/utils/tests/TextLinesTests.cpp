// Splitting a text into its lines: every kind of line end, empty lines, and
// no empty line after a final line end.

#include "core/utils/TextLines.h"

#include <gtest/gtest.h>

namespace {

TEST(TextLinesTest, eachKindOfLineEndEndsOneLineAndAFinalOneAddsNone) {
    const struct {
        const char16_t* Text;
        QStringList Lines;
    } cases[] = {
        {u"", {}},
        {u"one", {"one"}},
        {u"a\r\nb", {"a", "b"}},
        {u"a\nb\rc", {"a", "b", "c"}},
        {u"a\r\n", {"a"}},
        {u"a\r\n\r\n", {"a", ""}},
        {u"\r\n", {""}},
        {u"a\n\rb", {"a", "", "b"}},
        {u"a\r\rb\n\n", {"a", "", "b", ""}},
        {u"\n\nlast", {"", "", "last"}},
        {u"x\ry\r\nz\n", {"x", "y", "z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitTextLines(QString::fromUtf16(c.Text)), c.Lines) << QString::fromUtf16(c.Text).toStdString();
}

} // namespace
