// Text to and from the mail character sets.
#include "core/utils/CharSets.h"

#include <gtest/gtest.h>

TEST(CharSets, namesMatchByLettersAndDigits) {
    struct Case {
        const char* Name;
        const char* Iconv;
    };
    const Case Cases[] = {{"Windows-1251", "CP1251"}, {"WINDOWS1251", "CP1251"}, {"windows_1251", "CP1251"},
                          {"ISO8859-1", "ISO-8859-1"}, {"iso-8859-15", "ISO-8859-15"}, {"koi8r", "KOI8-R"},
                          {"utf8", "UTF-8"}, {"x-unknown", ""}, {"", ""}};
    for (const Case& C : Cases)
        EXPECT_EQ(KnownCharSetIconvName(QString::fromLatin1(C.Name)), QByteArray(C.Iconv)) << C.Name;
}

TEST(CharSets, encodeMarksWhatTheSetCannotHold) {
    bool Used = true;
    EXPECT_EQ(EncodeToCharSet(QStringLiteral("ISO-8859-1"), QString::fromUtf8("caf\u00e9"), '?', Used),
              QByteArray("caf\xE9"));
    EXPECT_FALSE(Used);
    EXPECT_EQ(EncodeToCharSet(QStringLiteral("ISO-8859-1"), QString::fromUtf8("a\u0436b\U0001F600"), '?', Used),
              QByteArray("a?b?"));
    EXPECT_TRUE(Used);
    // A set not in the table: UTF-8, nothing replaced.
    EXPECT_EQ(EncodeToCharSet(QStringLiteral("x-unknown"), QString::fromUtf8("\u0436"), '?', Used),
              QByteArray("\xD0\xB6"));
    EXPECT_FALSE(Used);
}

TEST(CharSets, decodeBySetAndReplacesUndefinedBytes) {
    EXPECT_EQ(DecodeCharSetString(QStringLiteral("KOI8-R"), QByteArray("\xD6")), QString::fromUtf8("\u0436"));
    EXPECT_EQ(DecodeCharSetString(QStringLiteral("Windows-1252"), QByteArray("a\x81z")),
              QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral("z"));
    EXPECT_EQ(DecodeCharSetString(QStringLiteral("nothing"), QByteArray("\xC3\xA9")), QString::fromUtf8("\u00e9"));
    const QByteArray Long(100000, '\xE9');
    EXPECT_EQ(DecodeCharSetString(QStringLiteral("ISO-8859-1"), Long), QString(100000, QChar(0xE9)));
}
