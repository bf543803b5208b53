// Auto-type without an X11 display (the offscreen platform): off, with one
// log line per run; and the keysyms code points are typed as.
#include "modules/passwords/AutoType.h"

#include "core/settings/Diagnostics.h"

#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(AutoType, codePointsBecomeOneKeySymEachAndControlCharactersOnlyTheFourKeys) {
    struct TCase {
        char32_t Point;
        quint32 Sym;
    };
    const TCase cases[] = {
        {9, 0xFF09},     {13, 0xFF0D},       {8, 0xFF08},           {27, 0xFF1B},         {10, 0},
        {0, 0},          {31, 0},            {U'a', 0x61},          {U'~', 0x7E},         {0xDF, 0xDF},
        {0xFF, 0xFF},    {0x20AC, 0x10020AC}, {0x1F600, 0x101F600}, {0x100, 0x1000100},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AutoTypeKeySym(c.Point), c.Sym) << std::hex << quint32(c.Point);
}

TEST(AutoType, offWithoutAnX11DisplayWithOneLogLine) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    AutoTypeHooks() = TAutoTypeHooks();
    QStringList log;
    SetDiagnosticSink([&log](const QString&, const QString& text) { log << text; });
    QWidget main;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(AutoTypeAvailable());
        EXPECT_EQ(AutoTypeCredentials(&main, QStringLiteral("anna"), QStringLiteral("S3cret")),
                  TAutoTypeResult::NoDisplay);
    }
    SetDiagnosticSink({});
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(QStringLiteral("X11")));
    EXPECT_FALSE(log.first().contains(QStringLiteral("S3cret")));
}

} // namespace
