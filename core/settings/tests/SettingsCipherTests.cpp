/*
 * Checks that setting texts turn into hex digits under a key made from a disk serial number, and
 * back again. The fixture puts a fixed serial behind the key through a hook, so the exact cipher
 * text can be compared whatever the machine, and removes the hook after each test. The last test
 * runs without the fixture and so asks the machine itself.
 */
#include "core/settings/SettingsCipher.h"

#include <gtest/gtest.h>

namespace {

class SettingsCipherTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetSettingsKeySerialForTesting([] { return quint32(0x12345678); });
    }
    void TearDown() override { SetSettingsKeySerialForTesting({}); }
};

TEST_F(SettingsCipherTest, enciphersWithTheMD5KeyOfTheSerial) {
    EXPECT_EQ(EncryptSettingText(QStringLiteral("secret")), QStringLiteral("912C93A1AF9E"));
    EXPECT_EQ(DecryptSettingText(QStringLiteral("912C93A1AF9E")), QStringLiteral("secret"));
    EXPECT_EQ(DecryptSettingText(QStringLiteral("912c93a1af9e")), QStringLiteral("secret"));
}

TEST_F(SettingsCipherTest, roundTripsNonAsciiTexts) {
    const QString texts[] = {QStringLiteral("P\u00e4ssw\u00f6rd \u20ac \U0001F600"), QStringLiteral("a|b"),
                             QString(300, u'\u0416')};
    for (const QString& text : texts) {
        const QString hex = EncryptSettingText(text);
        // Two digits stand for each UTF-8 byte: the 300 Cyrillic letters take 600 bytes and so
        // 1200 digits.
        EXPECT_EQ(hex.size(), text.toUtf8().size() * 2);
        EXPECT_EQ(DecryptSettingText(hex), text);
    }
    EXPECT_EQ(EncryptSettingText(QString()), QString());
    EXPECT_EQ(DecryptSettingText(QString()), QString());
}

TEST_F(SettingsCipherTest, oddLengthAndNonHexDigitsAreReadAsTheRuleSays) {
    // An odd last digit is ignored.
    EXPECT_EQ(DecryptSettingText(QStringLiteral("912C93A1AF9E7")), QStringLiteral("secret"));
    // A non-hex digit counts as 0: "9Z" is read as "90".
    EXPECT_EQ(DecryptSettingHex(QStringLiteral("9Z2C93A1AF9E")), DecryptSettingHex(QStringLiteral("902C93A1AF9E")));
}

TEST_F(SettingsCipherTest, anotherDiskGivesAnEmptyTextNotGarbage) {
    const QString hex = EncryptSettingText(QStringLiteral("\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6"));
    SetSettingsKeySerialForTesting([] { return quint32(0x87654321); });
    EXPECT_EQ(DecryptSettingText(hex), QString());
}

// Bars after the first stay in the second part. A text without a bar sets only the first part and
// leaves the second as the caller had it.
TEST_F(SettingsCipherTest, pairsSplitAtTheFirstBar) {
    QString first = QStringLiteral("x"), second = QStringLiteral("kept");
    DecryptSettingPairText(EncryptSettingText(QStringLiteral("login|pass|word")), first, second);
    EXPECT_EQ(first, QStringLiteral("login"));
    EXPECT_EQ(second, QStringLiteral("pass|word"));

    first.clear();
    second = QStringLiteral("kept");
    DecryptSettingPairText(EncryptSettingText(QStringLiteral("onlylogin")), first, second);
    EXPECT_EQ(first, QStringLiteral("onlylogin"));
    EXPECT_EQ(second, QStringLiteral("kept"));

    QByteArray a, b = "kept";
    // Here the bar is present with nothing behind it, so the second part is overwritten with an
    // empty value.
    DecryptSettingPair(EncryptSettingText(QStringLiteral("u|")), a, b);
    EXPECT_EQ(a, QByteArray("u"));
    EXPECT_EQ(b, QByteArray());
}

TEST(SettingsKeySerial, readsTheRootFileSystemWithoutAHook) {
    // Stable within a run; the value itself belongs to the machine.
    EXPECT_EQ(SettingsKeySerial(), SettingsKeySerial());
}

} // namespace
