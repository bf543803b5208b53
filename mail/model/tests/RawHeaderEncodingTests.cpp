// Raw UTF-8 in headers: the well-formedness table, the encoding of 8-bit
// runs between header specials, and the repair of a header block.
#include "core/utils/RawByteStringList.h"
#include "mail/model/RawHeaderEncoding.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using vexatest::Bytes;

QByteArray Word(const QByteArray& Text) {
    return "=?UTF-8?B?" + Text.toBase64() + "?=";
}

TEST(RawHeaderEncodingTest, utf8WellFormednessTable) {
    struct Case {
        QByteArray Text;
        bool Valid;
        bool High;
    };
    const Case cases[] = {
        {"plain ascii", true, false},
        {QByteArray(), true, false},
        {"Gr\xC3\xBC\xC3\x9F" "e", true, true},
        {Bytes({0xE2, 0x82, 0xAC}), true, true},             // euro sign
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), true, true},       // four bytes
        {Bytes({0xF4, 0x8F, 0xBF, 0xBF}), true, true},       // the last code point
        {Bytes({0xED, 0x9F, 0xBF}), true, true},             // just below the surrogates
        {Bytes({0xFC}), false, true},                        // a lone Latin-1 byte
        {Bytes({0x41, 0xE4, 0x42}), false, true},            // Latin-1 umlaut between letters
        {Bytes({0xC0, 0xAF}), false, true},                  // overlong slash
        {Bytes({0xC1, 0xBF}), false, true},
        {Bytes({0xE0, 0x80, 0xAF}), false, true},            // overlong, three bytes
        {Bytes({0xF0, 0x80, 0x80, 0xAF}), false, true},      // overlong, four bytes
        {Bytes({0xED, 0xA0, 0x80}), false, true},            // a surrogate
        {Bytes({0xED, 0xBF, 0xBF}), false, true},
        {Bytes({0xF4, 0x90, 0x80, 0x80}), false, true},      // beyond U+10FFFF
        {Bytes({0xF5, 0x80, 0x80, 0x80}), false, true},
        {Bytes({0x80}), false, true},                        // a lone continuation byte
        {Bytes({0xC3}), false, true},                        // cut off
        {Bytes({0xE2, 0x82}), false, true},
        {Bytes({0xF0, 0x9F, 0x98}), false, true},
        {Bytes({0xC3, 0x41}), false, true},                  // continuation out of range
        {Bytes({0xE2, 0x82, 0xC0}), false, true},
    };
    for (const Case& c : cases) {
        bool high = !c.High;
        EXPECT_EQ(IsValidUTF8(c.Text, high), c.Valid) << vexatest::ToHex(c.Text);
        EXPECT_EQ(high, c.High) << vexatest::ToHex(c.Text);
    }
}

TEST(RawHeaderEncodingTest, headerValuesEncodeTheirEightBitStretches) {
    const QByteArray uml = "\xC3\xA4";
    struct Case {
        QByteArray Value;
        QByteArray Want;
    };
    const Case cases[] = {
        {" plain subject", " plain subject"},
        {" Gr\xFC\xDF" "e", " Gr\xFC\xDF" "e"}, // Latin-1: not UTF-8, unchanged
        {" " + uml + "rger mit " + uml + "pfeln", " " + Word(uml + "rger mit " + uml + "pfeln")},
        {" J" + uml + "rg <j@example.org>", " " + Word("J" + uml + "rg") + " <j@example.org>"},
        {" \"M" + uml + "ller, Anna\" <a@example.org>, b@example.org",
         " \"" + Word("M" + uml + "ller") + ", Anna\" <a@example.org>, b@example.org"},
        {" x =?ISO-8859-1?Q?a?= " + uml + " y " + uml + "z end",
         " x =?ISO-8859-1?Q?a?= " + Word(uml + " y " + uml + "z") + " end"},
        {" " + uml + " =?ISO-8859-1?Q?a?= " + uml + "z end",
         " " + Word(uml) + " =?ISO-8859-1?Q?a?= " + Word(uml + "z") + " end"},
        {"\t" + uml + "\tb", "\t" + Word(uml) + "\tb"},
        // An unterminated encoded word inside the stretch: word by word.
        {" " + uml + " =?UTF-8?B?abc " + uml, " " + Word(uml) + " =?UTF-8?B?abc " + Word(uml)},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeHeaderValue(c.Value), c.Want) << c.Value.toStdString();
    EXPECT_EQ(EncodeWordUTF8(QByteArray()), QByteArray("=?UTF-8?B??="));
    EXPECT_EQ(EncodeWordUTF8("\xC3\xA4"), QByteArray("=?UTF-8?B?w6Q=?="));
}

TEST(RawHeaderEncodingTest, headerBlockIsRepairedUpToTheBody) {
    const QByteArray uml = "\xC3\xA4";
    QByteArrayList lines = {
        "Subject: " + uml + "rger",
        "X-Other: " + uml,
        "From: J" + uml + "rg",
        "  <j@example.org>",
        "To: plain@example.org,",
        " folded@example.org",
        "cc: " + QByteArray("\xE4"),
        " continued: not a header",
        "Reply-To:" + uml,
        ":" + uml,
        "",
        "Subject: " + uml,
    };
    FixRawHeaders(lines);
    const QByteArrayList want = {
        "Subject: " + Word(uml + "rger"),
        "X-Other: " + uml,
        "From: " + Word("J" + uml + "rg") + "  <j@example.org>",
        "To: plain@example.org,",
        " folded@example.org",
        "cc: " + QByteArray("\xE4"),
        " continued: not a header",
        "Reply-To:" + Word(uml),
        ":" + uml,
        "",
        "Subject: " + uml,
    };
    EXPECT_EQ(lines, want);

    TRawByteStringList raw;
    raw.Add("Subject: " + uml);
    raw.Add("Organization: plain");
    FixRawHeaders(raw);
    EXPECT_EQ(raw.Lines(), (QByteArrayList{"Subject: " + Word(uml), "Organization: plain"}));
    // A line longer than the 998 bytes of a header line is treated the same.
    QByteArrayList longLines = {"Subject: " + QByteArray(1200, 'a') + uml};
    FixRawHeaders(longLines);
    EXPECT_EQ(longLines.at(0), "Subject: " + Word(QByteArray(1200, 'a') + uml));
}

} // namespace
