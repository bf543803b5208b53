#include "core/utils/EmailAddress.h"

#include <gtest/gtest.h>

namespace {

struct EmailCase {
    QString text;
    bool plain;
    bool email;
};

TEST(EmailAddressTests, plainAndNamedAddressesFollowTheRules) {
    const QString local200 = QString(194, u'a') + QStringLiteral("@b.org"); // 200 characters
    const QString local201 = QString(195, u'a') + QStringLiteral("@b.org"); // 201 characters
    ASSERT_EQ(local200.size(), 200);
    ASSERT_EQ(local201.size(), 201);
    const EmailCase cases[] = {
        {QStringLiteral("a@b."), false, false},           // 4 characters
        {QStringLiteral("a@b.c"), true, true},            // 5 characters
        {local200, true, true},
        {local201, false, false},
        {QStringLiteral("  ann@example.org  "), true, true}, // trimmed first
        {QStringLiteral("ann @example.org"), false, false},  // a blank inside
        {QStringLiteral("mailto:ann@example.org"), false, false},
        {QStringLiteral("ann.lee@example"), false, false},   // no dot after the last "@"
        {QStringLiteral("ann@example.org."), false, false},  // dot as last character
        {QStringLiteral("@example.org"), false, false},      // nothing before "@"
        {QStringLiteral("Ann <ann@example.org>"), false, true},
        {QStringLiteral("Ann <ann@example>"), false, false},
        {QStringLiteral("Ann <x>"), false, false},            // the part in brackets is too short
        {QStringLiteral("ann@example.org<>"), true, true},    // "<" among the last two: tested whole
        {QStringLiteral("ann@example.org <>"), false, false}, // the same, with a blank
        {QString(), false, false},
    };
    for (const EmailCase& c : cases) {
        EXPECT_EQ(IsPlainEmail(c.text), c.plain) << c.text.toStdString();
        EXPECT_EQ(IsEmail(c.text), c.email) << c.text.toStdString();
    }
}

TEST(EmailAddressTests, readingStopsAtTheFirstControlCharacter) {
    // The dot after the control character is not seen.
    EXPECT_FALSE(IsPlainEmail(QStringLiteral("ann@example") + QChar(9) + QStringLiteral("x.org")));
}

} // namespace
