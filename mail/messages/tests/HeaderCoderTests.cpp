// Encoded words in the table's own-converter sets, decoded by the MIME layer
// through the registered header coder.
#include "mail/messages/IdHeaderCoder.h"

#include <gtest/gtest.h>

namespace {

struct CoderRegistered : ::testing::Test {
    void SetUp() override { RegisterIdHeaderCoder(); }
    void TearDown() override { UnregisterIdHeaderCoder(); }
};

} // namespace

TEST_F(CoderRegistered, headerWordsInOwnConverterSetsUseTheTable) {
    struct Case {
        const char* Header;
        QString Text;
    };
    // glibc would read 0x80 in GBK as the euro sign; the table's GBK has no such cell.
    const Case Cases[] = {
        {"=?GBK?Q?=A1=A4=80?=", QString(QChar(0x00B7)) + QLatin1Char('?')},
        {"=?gbk?B?oaKhpA==?=", QString(QChar(0x3001)) + QChar(0x00B7)},
        {"Re: =?TIS-620?Q?=A1=DB?=", QStringLiteral("Re: ") + QChar(0x0E01) + QLatin1Char('?')},
        {"=?ks_c_5601-1987?B?x9Gxub7u?=", QString::fromUtf8("\uD55C\uAD6D\uC5B4")},
    };
    for (const Case& C : Cases) EXPECT_EQ(DecodeHeaderWords(QByteArray(C.Header)), C.Text) << C.Header;
    bool Used = true;
    EXPECT_EQ(MimeEncodeCharSet(QStringLiteral("TIS-620"), QString(QChar(0x0E01)) + QChar(0x4E2D), &Used),
              QByteArray("\xA1?"));
}

TEST_F(CoderRegistered, namesOutsideTheTableFallBackToTheMimeLayer) {
    const TIdHeaderCoder& Coder = RegisterIdHeaderCoder();
    EXPECT_FALSE(Coder.CanHandle(QStringLiteral("ISO-8859-3")));
    EXPECT_TRUE(Coder.CanHandle(QStringLiteral("tis620")));
    EXPECT_EQ(DecodeHeaderWords(QByteArray("=?ISO-8859-3?Q?=B1?=")), QString(QChar(0x0127)));
    EXPECT_EQ(Coder.Encode(QStringLiteral("GBK"), QString(QChar(0x00B7))), QByteArray("\xA1\xA4"));
}
