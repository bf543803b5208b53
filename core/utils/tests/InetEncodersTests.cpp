#include "core/utils/Hashes.h"
#include "core/utils/InetEncoders.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

TEST(URLEncoding, keepsUnreservedAndEncodesEveryOtherByteInUpperCase) {
    EXPECT_EQ(URLEncode(QStringLiteral("a b+c").toUtf8()), QStringLiteral("a%20b%2Bc"));
    EXPECT_EQ(URLEncode(QStringLiteral("Az09-._~").toUtf8()), QStringLiteral("Az09-._~"));
    EXPECT_EQ(URLEncode(QStringLiteral("\u00e9/?&=").toUtf8()), QStringLiteral("%C3%A9%2F%3F%26%3D"));
    EXPECT_EQ(URLEncode(QByteArray()), QString());
}

TEST(Base64, breaksMimeLinesAt76WithCrLf) {
    const QByteArray bytes(100, 'x');
    const QString text = Base64EncodeBytes(bytes);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), 76);
    EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()), bytes);
    EXPECT_EQ(Base64EncodeBytes(QByteArray(57, 'y')).size(), 76); // exactly one line, no break
    EXPECT_EQ(Base64EncodeString(QStringLiteral("\u00e4")), QStringLiteral("w6Q="));
}

TEST(Base64, encodesAWholeStreamAndLeavesItAtTheStart) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("hello world");
    EXPECT_EQ(Base64EncodeStreamText(buffer), QStringLiteral("aGVsbG8gd29ybGQ="));
    EXPECT_EQ(buffer.pos(), 0);
}

TEST(Base64, decodingSkipsBreaksAndBlanksAndRefusesStrayCharacters) {
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    buffer.write("old contents");
    ASSERT_TRUE(Base64DecodeToStream(QStringLiteral("aGVs\r\nbG8g d29y\tbGQ="), buffer));
    EXPECT_EQ(buffer.pos(), 0);
    EXPECT_EQ(buffer.data(), QByteArray("hello world"));

    const char* bad[] = {"aGVs*bG8=", "aGVsbG8=!", "a=b="};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Base64DecodeToStream(QString::fromLatin1(text), buffer));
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
    EXPECT_EQ(QuotedPrintableEncode(QStringLiteral("\u20ac")), QStringLiteral("?"));
}

TEST(QuotedPrintable, softBreaksKeepLinesShortAndAreRemovedWhenDecoding) {
    const QString longText(200, u'x');
    const QString encoded = QuotedPrintableEncode(longText);
    for (const QString& line : encoded.split(QStringLiteral("\r\n"))) EXPECT_LE(line.size(), 76);
    EXPECT_EQ(QuotedPrintableDecode(encoded), longText);
    EXPECT_EQ(QuotedPrintableDecode(QStringLiteral("ab=\ncd")), QStringLiteral("abcd"));
    EXPECT_EQ(QuotedPrintableDecode(QStringLiteral("ab= \r\ncd")), QStringLiteral("abcd"));
}

TEST(QuotedPrintable, malformedEscapesPassUnchanged) {
    EXPECT_EQ(QuotedPrintableDecode(QStringLiteral("=G1 =4 end=")), QStringLiteral("=G1 =4 end="));
    EXPECT_EQ(QuotedPrintableDecode(QStringLiteral("=e9")), QString(QChar(0xE9)));
}

} // namespace
