/*
 * Checks the text encoders against fixed pairs of input and output: percent encoding, Internet
 * dates, Base64, SHA-256 and quoted-printable. Where a format has a decoder too, the tests send
 * the same text both ways, so a change to one side alone shows as a failed comparison. The stream
 * functions work on a buffer that the test has opened for reading and writing, and are expected to
 * leave it at position 0 when they succeed. The tests share no state and can run in any order.
 */
#include "core/utils/Hashes.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/InternetDate.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

TEST(URLEncoding, keepsUnreservedAndEncodesEveryOtherByteInUpperCase) {
    // A blank becomes %20 and not a plus sign, so a literal plus has to become %2B for the two to
    // stay distinct.
    EXPECT_EQ(URLEncode(QStringLiteral("a b+c").toUtf8()), QStringLiteral("a%20b%2Bc"));
    EXPECT_EQ(URLEncode(QStringLiteral("Az09-._~").toUtf8()), QStringLiteral("Az09-._~"));
    EXPECT_EQ(URLEncode(QStringLiteral("\u00e9/?&=").toUtf8()), QStringLiteral("%C3%A9%2F%3F%26%3D"));
    EXPECT_EQ(URLEncode(QByteArray()), QString());
}

// The input counts as a path throughout, so ? and # are escaped and cannot start a query or
// fragment, while the separators / : @ stay. A percent sign becomes %25, which means that encoding
// a text twice changes it again.
TEST(URLEncoding, thePathEncoderKeepsTheAuthorityAndRoundTripsAServersHref) {
    const struct {
        const char* Decoded;
        const char* Encoded;
    } cases[] = {
        {"https://user@host.example:8443/dav/My File.txt", "https://user@host.example:8443/dav/My%20File.txt"},
        {"http://127.0.0.1:81/a/it's 100% #1? \\ \xC3\xBC.vexa", "http://127.0.0.1:81/a/it's%20100%25%20%231%3F%20%5C%20%C3%BC.vexa"},
        {"https://h/sub-delims!$&'()*+,;=:@/~._-", "https://h/sub-delims!$&'()*+,;=:@/~._-"},
        {"https://h", "https://h"},
        {"/relative/a b", "/relative/a%20b"},
    };
    for (const auto& c : cases) {
        const QString decoded = QString::fromUtf8(c.Decoded);
        EXPECT_EQ(URLPathEncode(decoded), QString::fromUtf8(c.Encoded)) << c.Decoded;
        EXPECT_EQ(URLPathDecode(QString::fromUtf8(c.Encoded)), decoded) << c.Encoded;
        // Decoding an href and encoding it again must give the same text, or a path taken from a
        // server would no longer match the server's own spelling.
        EXPECT_EQ(URLPathEncode(URLPathDecode(QString::fromUtf8(c.Encoded))), QString::fromUtf8(c.Encoded));
    }
}

TEST(InternetDate, readsEveryFormAsUTC) {
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    // Forms with an offset are shifted: 09:49:37+01:00 loses an hour and 03:49:37 -0500 gains
    // five, both giving 08:49:37. Forms without a zone are read as UTC, not as local time, and the
    // two-digit year 94 means 1994.
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT",
                             "Sun Nov  6 08:49:37 1994", "1994-11-06T08:49:37Z", "1994-11-06T08:49:37",
                             "1994-11-06T09:49:37+01:00", "Sun, 06 Nov 1994 03:49:37 -0500", "  1994-11-06T08:49:37.000Z "}) {
        const QDateTime d = InternetDateToUTC(QString::fromLatin1(text));
        EXPECT_EQ(d, expected) << text;
        // QDateTime compares moments in time, so a local time for the same moment would pass the
        // comparison above; the time spec needs its own check.
        EXPECT_EQ(d.timeSpec(), Qt::UTC) << text;
    }
    // A day or month out of range must give an invalid date, not roll over into the next month or
    // year.
    for (const char* text : {"", "yesterday", "Sun, 32 Nov 1994 08:49:37 GMT", "1994-13-06T08:49:37Z", "Nov 1994"})
        EXPECT_FALSE(InternetDateToUTC(QString::fromLatin1(text)).isValid()) << text;
}

TEST(Base64, breaksMimeLinesAt76WithCrLf) {
    // 57 bytes fill a line of 76 characters, so 100 bytes give one full line and a second one of
    // 60 characters for the remaining 43 bytes.
    const QByteArray bytes(100, 'x');
    const QString text = Base64EncodeBytes(bytes);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 76);
    // QByteArray::fromBase64 skips characters outside its alphabet by default, so the line break
    // need not be removed first.
    EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()), bytes);
    EXPECT_EQ(Base64EncodeBytes(QByteArray(57, 'y')).size(), 76); // exactly one line, no break
    EXPECT_EQ(Base64EncodeString(QStringLiteral("\u00e4")), QStringLiteral("w6Q="));
}

TEST(Base64, encodesAWholeStreamAndLeavesItAtTheStart) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // Writing leaves the position at 11, the end of the data, so the encoder has to go back to the
    // start to see the text.
    buffer.write("hello world");
    EXPECT_EQ(Base64EncodeStreamText(buffer), QStringLiteral("aGVsbG8gd29ybGQ="));
    EXPECT_EQ(buffer.pos(), 0);
}

TEST(Base64, decodingSkipsBreaksAndBlanksAndRefusesStrayCharacters) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // The old contents are 12 bytes long and the decoded text 11, so a stream that was not cut
    // first would keep one stray byte at its end.
    buffer.write("old contents");
    ASSERT_TRUE(Base64DecodeToStream(QStringLiteral("aGVs\r\nbG8g d29y\tbGQ="), buffer));
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_EQ(buffer.data(), QByteArray("hello world"));

    // The three cases are a character outside the alphabet, one after the padding, and padding in
    // the middle of the text.
    const char* bad[] = {"aGVs*bG8=", "aGVsbG8=!", "a=b="};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Base64DecodeToStream(QString::fromLatin1(text), buffer));
        // A refused text leaves the stream empty: neither the earlier contents nor a partly
        // decoded result remains.
        EXPECT_TRUE(buffer.data().isEmpty());
    }
}

TEST(SHA256, hashesUtf8InUpperCaseHex) {
    EXPECT_EQ(SHA256Hex(QStringLiteral("abc")),
              QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_EQ(SHA256Hex(QString()), QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
    // Two addresses that differ only in non-ASCII letters hash differently.
    EXPECT_NE(SHA256Hex(QStringLiteral("j\u00f6rg@example.org")), SHA256Hex(QStringLiteral("j\u00fcrg@example.org")));
}

TEST(QuotedPrintable, encodesAndDecodesBothWays) {
    struct Case {
        QString Plain;
        QString Encoded;
    };
    const Case cases[] = {
        {QStringLiteral("plain text"), QStringLiteral("plain text")},
        {QStringLiteral("a=b"), QStringLiteral("a=3Db")},
        {QStringLiteral("caf\u00e9"), QStringLiteral("caf=E9")},
        {QStringLiteral("trailing \r\nnext"), QStringLiteral("trailing=20\r\nnext")},
        {QStringLiteral("tab\t"), QStringLiteral("tab=09")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Plain.toStdString());
        EXPECT_EQ(QuotedPrintableEncode(c.Plain), c.Encoded);
        EXPECT_EQ(QuotedPrintableDecode(c.Encoded), c.Plain);
    }
    // The euro sign has no Latin-1 byte and becomes a question mark. That loses the character, so
    // this case cannot be part of the round trips above.
    EXPECT_EQ(QuotedPrintableEncode(QStringLiteral("\u20ac")), QStringLiteral("?"));
}

TEST(QuotedPrintable, softBreaksKeepLinesShortAndAreRemovedWhenDecoding) {
    const QString longText(200, u'x');
    const QString encoded = QuotedPrintableEncode(longText);
    // Splitting at CRLF leaves the soft break's equals sign on the line, so it counts towards the
    // 76 characters.
    for (const QString& line : encoded.split(QStringLiteral("\r\n"))) EXPECT_LE(line.size(), 76);
    EXPECT_EQ(QuotedPrintableDecode(encoded), longText);
    EXPECT_EQ(QuotedPrintableDecode(QStringLiteral("ab=\ncd")), QStringLiteral("abcd"));
    // Blanks between the equals sign and the line end are dropped with the soft break.
    EXPECT_EQ(QuotedPrintableDecode(QStringLiteral("ab= \r\ncd")), QStringLiteral("abcd"));
}

TEST(QuotedPrintable, malformedEscapesPassUnchanged) {
    // An escape needs two hex digits after the equals sign. G is none, "4 " has only one, and the
    // last sign has nothing after it, so all three stay as text.
    EXPECT_EQ(QuotedPrintableDecode(QStringLiteral("=G1 =4 end=")), QStringLiteral("=G1 =4 end="));
    EXPECT_EQ(QuotedPrintableDecode(QStringLiteral("=e9")), QString(QChar(0xE9)));
}

} // namespace
