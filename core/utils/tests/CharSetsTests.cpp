// The character-set table: name lookup, the code-page rows over iconv, the
// own GBK and TIS-620 converters, and the dictionary encodings.
#include "core/utils/CharSets.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* Utf8) {
    return QString::fromUtf8(Utf8);
}

} // namespace

// A name is upper-cased and stripped of punctuation before the search, so "iso_8859-1" is looked
// up as "ISO88591". Nothing else is an alias: "CP1252" and "latin1" give -1. "--" normalises to an
// empty name and must not match a row either. The row numbers are positions in the table, so
// inserting a row shifts them here and in the samples further down.
TEST(CharSets, findsRowsByNormalisedNameOnly) {
    struct Case {
        const char* Name;
        int Row;
    };
    const Case Cases[] = {{"utf8", 23},        {"Utf-8", 23},          {"UTF_8", 23},      {"CP1252", -1},
                          {"ks_c_5601-1987", 19}, {"KSC56011987", 19},  {"iso_8859-1", 24}, {"windows1251", 12},
                          {"gbk", 8},          {"tis620", 20},         {"TIS620-2533", -1}, {"", -1},
                          {"--", -1},          {"latin1", -1}};
    for (const Case& C : Cases) EXPECT_EQ(FindCharSet(QString::fromLatin1(C.Name)), C.Row) << C.Name;
    EXPECT_EQ(NormalizeCharSetName(QStringLiteral("iso_8859-1")), QStringLiteral("ISO88591"));
    // Two rows whose names normalise alike would fail here, because the lookup can return just one
    // index for both.
    for (int i = 0; i < CharSetCount; ++i) EXPECT_EQ(FindCharSet(QLatin1String(CharSetRow(i).Name)), i) << i;
    EXPECT_STREQ(CharSetRow(8).Caption, "Chinese Simplified (GBK)");
    // Rows 8 and 20 are GBK and TIS-620, which have their own converters; zero in CodePage marks
    // that no code page stands behind them.
    EXPECT_EQ(CharSetRow(8).CodePage, 0);
    EXPECT_EQ(CharSetRow(20).CodePage, 0);
    EXPECT_EQ(CharSetRow(17).CodePage, 50220);
}

// Each pair is checked in both directions, so a cell that decodes correctly but encodes to another
// position fails as well. The GBK rows take the first and last of the cells A2A1 to A2AA, which
// run from U+2170 to U+2179, and one cell from each of several areas.
TEST(CharSets, ownConvertersDecodeAndEncodeTheirCells) {
    struct Case {
        const char* CharSet;
        QByteArray Bytes;
        QString Text;
    };
    const Case Cases[] = {
        {"GBK", "\xA1\xA4", QString(QChar(0x00B7))},
        {"GBK", "\xA1\xAA", QString(QChar(0x2014))},
        {"GBK", "\xA2\xA1", QString(QChar(0x2170))},
        {"GBK", "\xA2\xAA", QString(QChar(0x2179))},
        {"GBK", "\xB0\xA1", QString(QChar(0x554A))},  // GB2312
        {"GBK", "\x81\x40", QString(QChar(0x4E02))},  // GBK/3
        {"GBK", "\xA8\x40", QString(QChar(0x02CA))},  // GBK/4
        {"GBK", "plain word", QStringLiteral("plain word")},
        {"TIS-620", "\xA1", QString(QChar(0x0E01))},
        {"TIS-620", "\xDA", QString(QChar(0x0E3A))},
        {"TIS-620", "\xDF", QString(QChar(0x0E3F))},
        {"TIS-620", "\xFB", QString(QChar(0x0E5B))},
        {"TIS-620", "Thai \xA1\xA2", QStringLiteral("Thai ") + QChar(0x0E01) + QChar(0x0E02)},
    };
    for (const Case& C : Cases) {
        const QString CS = QLatin1String(C.CharSet);
        EXPECT_EQ(DecodeCharSet(CS, C.Bytes), C.Text) << C.CharSet << " " << C.Bytes.toHex().constData();
        // The flag starts as the opposite of what is expected, so the call must write it itself
        // even when nothing was replaced.
        bool Used = true;
        EXPECT_EQ(EncodeCharSet(CS, C.Text, '?', Used), C.Bytes) << C.CharSet << " " << C.Bytes.toHex().constData();
        EXPECT_FALSE(Used);
    }
}

TEST(CharSets, invalidBytesOfOwnConvertersBecomeQuestionMarks) {
    struct Case {
        const char* CharSet;
        QByteArray Bytes;
        const char* Text;
    };
    // Literals such as "a\xFF" "b" are split because b is a hex digit and would otherwise be read
    // as part of the escape. In the row A1 30 the bad lead byte costs one question mark and the
    // zero digit after it survives.
    const Case Cases[] = {
        {"GBK", "ab\x81", "ab?"},        // lone lead byte at the end
        {"GBK", "\x80x", "?x"},          // not a lead byte here (glibc reads the euro sign)
        {"GBK", "a\xFF" "b", "a?b"},
        {"GBK", "\xA1\x30", "?0"},       // a lead byte before an ASCII byte: the ASCII byte stays
        {"TIS-620", "\xDB", "?"},        // unassigned
        {"TIS-620", "\x80\xA0\xFC", "???"},
        {"TIS-620", "a\x7F" "b", "a\x7F" "b"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(DecodeCharSet(QLatin1String(C.CharSet), C.Bytes), QLatin1String(C.Text)) << C.CharSet;
    // The emoji is two UTF-16 units but yields one default character: a, Thai letter, b, emoji
    // becomes "a?b?". The default character is the caller's choice, hence the '#' in the TIS-620
    // call below.
    bool Used = false;
    EXPECT_EQ(EncodeCharSet(QStringLiteral("GBK"), U("a\u0E01b\U0001F600"), '?', Used), QByteArray("a?b?"));
    EXPECT_TRUE(Used);
    EXPECT_EQ(EncodeCharSet(QStringLiteral("TIS-620"), U("\u0E01\u4E2D"), '#', Used), QByteArray("\xA1#"));
    EXPECT_TRUE(Used);
}

// Both assigned ranges share one distance to Unicode: 0xA1 + 0x0D60 is U+0E01 and 0xFB + 0x0D60 is
// U+0E5B. The bytes 0xDB to 0xDE between them, 0x80 to 0xA0 and those above 0xFB have no
// character.
TEST(CharSets, tis620MapsExactlyItsTwoRanges) {
    for (int B = 0; B < 256; ++B) {
        const QByteArray Byte(1, char(B));
        QString Want;
        if (B < 0x80) Want = QString(QChar(B));
        else if ((B >= 0xA1 && B <= 0xDA) || (B >= 0xDF && B <= 0xFB)) Want = QString(QChar(B + 0x0D60));
        else Want = QStringLiteral("?");
        if (B == 0) continue; // a zero byte decodes to nothing
        EXPECT_EQ(DecodeCharSet(QStringLiteral("TIS-620"), Byte), Want) << B;
        // A "?" in Want stands either for the real byte 0x3F or for an unassigned byte. Encoding
        // it gives 0x3F, so the way back can be checked for the real one but not for the
        // unassigned ones.
        if (Want != QLatin1String("?") || B == '?') {
            bool Used = true;
            EXPECT_EQ(EncodeCharSet(QStringLiteral("TIS-620"), Want, '?', Used), Byte) << B;
            EXPECT_FALSE(Used);
        }
    }
}

// Lead bytes B0 to F7 and trail bytes A1 to FE make 72 * 94 = 6768 cells. Each mapped cell must
// give one character that encodes back to the same two bytes, so two cells sharing a character
// would fail too.
TEST(CharSets, gb2312AreaRoundTripsThroughOwnGbk) {
    int Mapped = 0;
    for (int Lead = 0xB0; Lead <= 0xF7; ++Lead)
        for (int Trail = 0xA1; Trail <= 0xFE; ++Trail) {
            QByteArray Cell;
            Cell.append(char(Lead)).append(char(Trail));
            const QString T = DecodeCharSet(QStringLiteral("GBK"), Cell);
            // An empty cell decodes to one question mark per byte. If it gave a single mark, the
            // cell would count as mapped and then fail the round trip.
            if (T == QLatin1String("??")) continue; // cells GB2312 leaves empty
            ++Mapped;
            ASSERT_EQ(T.size(), 1) << Cell.toHex().constData();
            bool Used = true;
            EXPECT_EQ(EncodeCharSet(QStringLiteral("GBK"), T, '?', Used), Cell);
        }
    // Without this bound the loop would pass even if the converter knew none of the cells, because
    // they would all be skipped.
    EXPECT_GT(Mapped, 6700); // the GB2312 hanzi rows
}

// For UTF-8, UTF-7, GB18030 and ISO-2022-JP the flag stays false whatever the text holds. A lone
// surrogate in UTF-8 and a Thai letter in ISO-2022-JP show that false does not prove a lossless
// conversion for these sets.
TEST(CharSets, codePagesReportDefaultExceptTheFourThatRefuseIt) {
    struct Case {
        const char* CharSet;
        QString Text;
        bool Used;
    };
    const Case Cases[] = {
        {"UTF-8", U("\u0E01") + QChar(0xD800), false},
        {"UTF-7", U("\u0E01 \U0001F600"), false},
        {"GB18030", U("\u0E01 \U0001F600"), false},
        {"ISO-2022-JP", U("\u65E5\u0E01"), false},
        {"ISO-8859-1", U("a\u0436"), true},
        {"Windows-1251", U("\u00E9"), true},
        {"Big5", U("\u0E01"), true},
        {"ks_c_5601-1987", U("\u0E01"), true},
    };
    for (const Case& C : Cases) {
        bool Used = !C.Used;
        EncodeCharSet(QLatin1String(C.CharSet), C.Text, '?', Used);
        EXPECT_EQ(Used, C.Used) << C.CharSet;
    }
    bool Used = false;
    EXPECT_EQ(EncodeCharSet(QStringLiteral("ISO-8859-1"), U("a\u0436b\U0001F600"), '?', Used), QByteArray("a?b?"));
    EXPECT_TRUE(Used);
    // A stateful set closes its shift state before the default character.
    const QByteArray Jis = EncodeCharSet(QStringLiteral("ISO-2022-JP"), U("\u65E5\u0E01"), '?', Used);
    // ESC ( B switches ISO-2022-JP back to ASCII. Without it the question mark would be read as
    // half of a two-byte Japanese character, and the decoding below would not end in "?".
    EXPECT_TRUE(Jis.endsWith("\x1B(B?")) << Jis.toHex().constData();
    EXPECT_EQ(DecodeCharSet(QStringLiteral("ISO-2022-JP"), Jis), U("\u65E5?"));
}

// The answer follows the flag of the encoder, which is why a Thai letter "fits" ISO-2022-JP. An
// unknown set fits nothing, not even plain ASCII, although encoding to it does work through the
// ANSI conversion.
TEST(CharSets, fitTest) {
    struct Case {
        const char* CharSet;
        QString Text;
        bool Fits;
    };
    const Case Cases[] = {
        {"UTF-8", U("any \u0E01 \U0001F600"), true}, {"unknown", U("plain"), false},
        {"ISO-8859-1", U("caf\u00E9"), true},      {"ISO-8859-1", U("\u0436"), false},
        {"GBK", U("\u4E2D\u6587"), true},          {"GBK", U("\u0E01"), false},
        {"TIS-620", U("\u0E01\u0E3F"), true},      {"TIS-620", U("\u0E3B"), false},
        {"ISO-2022-JP", U("\u0E01"), true},        {"Windows-1252", U("\u20AC"), true},
    };
    for (const Case& C : Cases) EXPECT_EQ(CanEncodeToCharSet(QLatin1String(C.CharSet), C.Text), C.Fits) << C.CharSet;
}

TEST(CharSets, everyRowRoundTripsTextOfItsScript) {
    // The samples are matched to the table by position. A row appended to the table without a
    // sample leaves a null pointer here, which turns into an empty text, so that row would be
    // tested with the ASCII prefix alone.
    const char* const Samples[CharSetCount] = {
        "\u0645\u0631\u062D\u0628\u0627",        // Arabic
        "\u0645\u0631\u062D\u0628\u0627",
        "\u0105\u010D\u0119 \u0161\u016B\u017E", // Baltic
        "\u0105\u010D\u0119 \u0161\u016B\u017E",
        "P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD", // Central European
        "P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD",
        "\u4E2D\u6587\u6C49\u5B57",              // Simplified Chinese
        "\u4E2D\u6587\u6C49\u5B57 \U0001F600",
        "\u4E2D\u6587\u6C49\u5B57\u4E02",
        "\u4E2D\u6587",                           // Traditional Chinese
        "\u041F\u0440\u0438\u0432\u0435\u0442",   // Cyrillic
        "\u041F\u0440\u0438\u0432\u0435\u0442",
        "\u041F\u0440\u0438\u0432\u0435\u0442",
        "\u041F\u0440\u0438\u0432\u0456\u0442",   // Ukrainian
        "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", // Greek
        "\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1",
        "\u05E9\u05DC\u05D5\u05DD",               // Hebrew
        "\u65E5\u672C\u8A9E \u30C6\u30AD\u30B9\u30C8 abc", // Japanese
        "\uD55C\uAD6D\uC5B4",                     // Korean
        "\uD55C\uAD6D\uC5B4 \uAC02",
        "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35",   // Thai
        "\u0130\u015F\u011F \u00E7\u00F6",        // Turkish
        "Gr\u00FC\u00DFe \u4E2D\u6587 \U0001F600",
        "Gr\u00FC\u00DFe \u4E2D\u6587 \U0001F600",
        "Gr\u00FC\u00DFe caf\u00E9",
        "\u20AC Gr\u00FC\u00DFe \u0160",
        "\u20AC \u201Cquoted\u201D caf\u00E9",
    };
    for (int i = 0; i < CharSetCount; ++i) {
        const QString Name = QLatin1String(CharSetRow(i).Name);
        // The ASCII prefix makes a stateful set such as ISO-2022-JP start unshifted and change its
        // state in the middle of the text.
        const QString Text = QStringLiteral("Mail: ") + U(Samples[i]);
        bool Used = true;
        const QByteArray Bytes = EncodeCharSet(Name, Text, '?', Used);
        EXPECT_FALSE(Used) << CharSetRow(i).Name;
        EXPECT_TRUE(CanEncodeToCharSet(Name, Text)) << CharSetRow(i).Name;
        EXPECT_EQ(DecodeCharSet(Name, Bytes), Text) << CharSetRow(i).Name;
        EXPECT_EQ(DecodeCharSetString(Name, EncodeToCharSet(Name, Text)), Text) << CharSetRow(i).Name;
    }
}

// The ANSI conversion is UTF-8: C3 A9 reads as U+00E9, and U+0436 is written as D0 B6 without the
// flag.
TEST(CharSets, unknownNamesAndEdgesUseTheAnsiConversion) {
    EXPECT_EQ(DecodeCharSet(QStringLiteral("x-unknown"), QByteArray("\xC3\xA9")), U("\u00E9"));
    bool Used = true;
    EXPECT_EQ(EncodeCharSet(QStringLiteral("x-unknown"), U("\u0436"), '?', Used), QByteArray("\xD0\xB6"));
    EXPECT_FALSE(Used);
    EXPECT_TRUE(DecodeCharSet(QStringLiteral("KOI8-R"), QByteArray()).isEmpty());
    EXPECT_TRUE(EncodeCharSet(QStringLiteral("KOI8-R"), QString(), '?', Used).isEmpty());
    EXPECT_EQ(DecodeCharSet(QStringLiteral("KOI8-R"), QByteArray("\xD6")), U("\u0436"));
    // A code-page row reads up to the first zero byte.
    EXPECT_EQ(DecodeCharSet(QStringLiteral("Windows-1251"), QByteArray("ab\0cd", 5)), QStringLiteral("ab"));
    // Byte 81 has no character in Windows-1252 and becomes U+FFFD. The own converters give a
    // question mark for such bytes instead.
    EXPECT_EQ(DecodeCharSet(QStringLiteral("Windows-1252"), QByteArray("a\x81z")),
              QStringLiteral("a") + QChar(0xFFFD) + QStringLiteral("z"));
    const QByteArray Long(100000, '\xE9');
    EXPECT_EQ(DecodeCharSet(QStringLiteral("ISO-8859-1"), Long), QString(100000, QChar(0xE9)));
}

// A char string carries byte N as the character U+00N, zero included, so all 256 values survive,
// whereas decoding a code-page row ends at a zero byte. A character above U+00FF has no byte and
// becomes '?'.
TEST(CharSets, charStringsHoldOneBytePerCharacter) {
    const QByteArray All = [] {
        QByteArray B;
        for (int i = 0; i < 256; ++i) B += char(i);
        return B;
    }();
    const QString S = BytesToCharString(All);
    ASSERT_EQ(S.size(), 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(S[i].unicode(), i);
    EXPECT_EQ(CharStringToBytes(S), All);
    EXPECT_EQ(CharStringToBytes(U("a\u0436b")), QByteArray("a?b"));
    EXPECT_EQ(DecodeCharSetString(QStringLiteral("Windows-1251"), BytesToCharString("\xEC\xE0")), U("\u043C\u0430"));
    EXPECT_EQ(EncodeToCharSet(QStringLiteral("Windows-1251"), U("\u043C\u0430\u00E9")), BytesToCharString("\xEC\xE0?"));
}

// This lookup knows more names than the table: "TIS620-2533" has no row there but resolves to
// TIS-620 here. An empty result means the name is unknown, and the empty name is treated the same
// way.
TEST(CharSets, dictionaryEncodingsStillResolve) {
    struct Case {
        const char* Name;
        const char* Iconv;
    };
    const Case Cases[] = {{"Windows-1251", "CP1251"}, {"WINDOWS1251", "CP1251"}, {"ISO8859-1", "ISO-8859-1"},
                          {"ISO8859-3", "ISO-8859-3"}, {"ISO8859-13", "ISO-8859-13"}, {"koi8r", "KOI8-R"},
                          {"TIS620-2533", "TIS-620"}, {"Windows-1254", "CP1254"}, {"utf8", "UTF-8"},
                          {"GBK", "GBK"},             {"x-unknown", ""},         {"", ""}};
    for (const Case& C : Cases)
        EXPECT_EQ(KnownCharSetIconvName(QString::fromLatin1(C.Name)), QByteArray(C.Iconv)) << C.Name;
    // Outside the table they convert by their iconv name.
    EXPECT_EQ(FindCharSet(QStringLiteral("ISO8859-3")), -1);
    bool Used = true;
    const QByteArray Malt = EncodeIconvCharSet("ISO-8859-3", U("\u0127\u0121"), '?', Used);
    EXPECT_EQ(Malt, QByteArray("\xB1\xF5"));
    EXPECT_FALSE(Used);
    EXPECT_EQ(DecodeIconvCharSet("ISO-8859-3", Malt), U("\u0127\u0121"));
    EXPECT_EQ(EncodeIconvCharSet("ISO-8859-3", U("\u0436"), '?', Used), QByteArray("?"));
    EXPECT_TRUE(Used);
}
