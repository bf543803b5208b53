/*
 * Runs the address detection over tables of inputs and expected results: whether a text is an
 * address, which target it normalizes to, and how addresses inside running text become HTML links.
 * Each row carries its own InclSimple flag, the mode in which a bare word or host counts as an
 * address too. The loops print the input with a failure, which tells the failing row from its
 * neighbours. The last test feeds malformed and very long input, where the calls have to return
 * and the output must not be shorter than the input.
 */
#include "core/utils/URLDetection.h"

#include <gtest/gtest.h>

namespace {
struct URLDetectionCase {
    const char16_t* Text;
    bool InclSimple;
    bool Expected;
};
struct URLDetectionTargetCase {
    const char16_t* Text;
    bool InclSimple;
    const char16_t* Target;
};
struct URLDetectionHTMLCase {
    const char16_t* Text;
    bool InclSimple;
    const char16_t* Expected;
};
} // namespace

// With InclSimple a single blank, quote, &, #, %, +, @ or € refuses the whole text, while ß
// passes. A mail address without "mailto:" is therefore no address here, although NormalizeURL
// gives it a target.
TEST(URLDetection, addressTestsFollowTheRules) {
    const URLDetectionCase cases[] = {
        {u"", false, false},
        {u"", true, false},
        {u"   ", true, false},
        {u"   ", false, false},
        {u"  HTTP://host.test/a  ", false, true},
        {u"www.host.test", false, true},
        {u"ftp.host.test", false, true},
        {u"mailto:user@host.test", false, true},
        {u"vexa://item/12", false, true},
        {u"sftp://host.test", false, true},
        {u"local.example.com", false, true},
        {u"host.test", false, false},
        {u"plain words", false, false},
        {u"host.test/path?q=1;x", true, true},
        {u"straße.test", true, true},
        {u"a b", true, false},
        {u"a&b", true, false},
        {u"a#b", true, false},
        {u"a%b", true, false},
        {u"a+b", true, false},
        {u"a@b.test", true, false},
        {u"a\"b", true, false},
        {u"a'b", true, false},
        {u"a€b", true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsURL(QString::fromUtf16(c.Text), c.InclSimple), c.Expected)
            << QString::fromUtf16(c.Text).toStdString() << " simple " << c.InclSimple;
}

// An empty target means "no address". A mail address needs a dot with something behind it after
// the @, so "user@host" and "user@host." give nothing. "ftp.host.test" gets https, but gets ftp
// once "://" occurs later in the text.
TEST(URLDetection, normalizedTargets) {
    const URLDetectionTargetCase cases[] = {
        {u"www.host.test", false, u"https://www.host.test"},
        {u"ftp.host.test", false, u"https://ftp.host.test"},
        {u"ftp.host.test/x://y", false, u"ftp://ftp.host.test/x://y"},
        {u"user@host.test", false, u"mailto:user@host.test"},
        {u" user@host.test ", true, u"mailto:user@host.test"},
        {u"mailto:user@host.test", false, u"mailto:user@host.test"},
        {u"http://host.test", false, u"http://host.test"},
        {u"host.test", true, u"https://host.test"},
        {u"telnet:host.test", false, u"telnet:host.test"},
        {u"no address", false, u""},
        {u"   ", true, u""},
        {u"user@host", false, u""},
        {u"user@host.", false, u""},
        {u"a@b.c@d.test", false, u"mailto:a@b.c@d.test"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeURL(QString::fromUtf16(c.Text), c.InclSimple), QString::fromUtf16(c.Target))
            << QString::fromUtf16(c.Text).toStdString();
}

TEST(URLDetection, plainTextAddressesBecomeLinks) {
    const URLDetectionHTMLCase cases[] = {
        {u"", false, u""},
        {u"see (www.host.test).", false, u"see (<a href=\"https://www.host.test\">www.host.test</a>)."},
        {u"http://host.test/A_(b) end", false, u"<a href=\"http://host.test/A_(b)\">http://host.test/A_(b)</a> end"},
        {u"mail user@host.test, please", false,
            u"mail <a href=\"mailto:user@host.test\">user@host.test</a>, please"},
        {u"\"www.host.test\"", false, u"\"<a href=\"https://www.host.test\">www.host.test</a>\""},
        {u"no links here.", false, u"no links here."},
        {u"word", true, u"<a href=\"https://word\">word</a>"},
        {u"a&b <x>", false, u"a&b <x>"},
        {u"...", false, u"..."},
        {u"www.host.test.\r\nnext", false, u"<a href=\"https://www.host.test\">www.host.test</a>.\r\nnext"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(URLsToHTMLLinks(QString::fromUtf16(c.Text), c.InclSimple), QString::fromUtf16(c.Expected))
            << QString::fromUtf16(c.Text).toStdString();
}

TEST(URLDetection, oddInputEnds) {
    // The lone surrogate and the embedded null need QString values, since fromUtf16 in the tables
    // stops at the first zero.
    const QString inputs[] = {"<", "<>", "\"\"\"", "&lt", QString(QChar(0xD800)), QString(QChar(0)) + "www.a.b",
        QString(100000, u'.'), QString(1 << 20, u'a'), "((((", "))))"};
    for (const QString& in : inputs) {
        const QString out = URLsToHTMLLinks(in, false);
        EXPECT_GE(out.size(), in.size());
        NormalizeURL(in, true);
    }
}
