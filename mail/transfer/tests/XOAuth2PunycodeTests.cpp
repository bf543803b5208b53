// The XOAUTH2 initial response and Punycode of mail addresses.
#include "mail/transfer/Punycode.h"
#include "mail/transfer/XOAuth2.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(XOAuth2, initialResponseHasTheExactBytes) {
    struct Case {
        QString EMail;
        QString Token;
        QByteArray Expected;
    };
    const Case cases[] = {
        {QStringLiteral("anna@example.test"), QStringLiteral("ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg"),
         QByteArray("user=anna@example.test\x01" "auth=Bearer ya29.vF9dft4qmTc2Nvb3RlckBhdHRhdmlzdGEuY29tCg\x01\x01")},
        {QStringLiteral("b@example.test"), QString(), QByteArray("user=b@example.test\x01" "auth=Bearer \x01\x01")},
        {QStringLiteral("j\u00F6rg@example.test"), QStringLiteral("t"),
         QByteArray("user=j\xC3\xB6rg@example.test\x01" "auth=Bearer t\x01\x01")},
    };
    for (const Case& c : cases) EXPECT_EQ(TMyOAuth2SASL(c.EMail, c.Token).StartAuthenticate(), c.Expected);
    EXPECT_EQ(TMyOAuth2SASL::ServiceName(), QByteArray("XOAUTH2"));
}

std::u16string PunyUnits(std::initializer_list<char16_t> units) {
    return std::u16string(units);
}

TEST(Punycode, encodesTheSampleStringsOfItsStandard) {
    struct Case {
        const char* Name;
        std::u16string Input;
        const char* Output;
    };
    const Case cases[] = {
        {"Arabic (Egyptian)",
         PunyUnits({0x644, 0x64A, 0x647, 0x645, 0x627, 0x628, 0x62A, 0x643, 0x644, 0x645, 0x648, 0x634, 0x639, 0x631,
                    0x628, 0x64A, 0x61F}),
         "egbpdaj6bu4bxfgehfvwxn"},
        {"Chinese (simplified)", PunyUnits({0x4ED6, 0x4EEC, 0x4E3A, 0x4EC0, 0x4E48, 0x4E0D, 0x8BF4, 0x4E2D, 0x6587}),
         "ihqwcrb4cv8a8dqg056pqjye"},
        {"Japanese with capitals kept", PunyUnits({0x33, 0x5E74, 0x42, 0x7D44, 0x91D1, 0x516B, 0x5148, 0x751F}),
         "3B-ww4c5e180e575a65lsy2b"},
        {"Japanese", PunyUnits({0x305D, 0x306E, 0x30B9, 0x30D4, 0x30FC, 0x30C9, 0x3067}), "d9juau41awczczp"},
        {"basic only", PunyUnits({0x2D, 0x3E, 0x20, 0x24, 0x31, 0x2E, 0x30, 0x30, 0x20, 0x3C, 0x2D}), "-> $1.00 <--"},
        {"empty", std::u16string(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        size_t counted = 0;
        ASSERT_EQ(PunycodeEncode(c.Input.data(), c.Input.size(), counted, nullptr), punycode_success);
        EXPECT_EQ(counted, std::strlen(c.Output));
        std::string out(counted + 4, '#');
        size_t room = out.size();
        ASSERT_EQ(PunycodeEncode(c.Input.data(), c.Input.size(), room, out.data()), punycode_success);
        EXPECT_EQ(out.substr(0, room), c.Output);
        EXPECT_EQ(out[room], '#'); // nothing written past the output
    }
}

TEST(Punycode, reportsShortBuffersAndOverflow) {
    const std::u16string chinese = PunyUnits({0x4ED6, 0x4EEC, 0x4E3A});
    size_t need = 0;
    ASSERT_EQ(PunycodeEncode(chinese.data(), chinese.size(), need, nullptr), punycode_success);
    for (size_t room : {size_t(0), size_t(1), need - 1}) {
        std::string out(need, '\0');
        size_t length = room;
        EXPECT_EQ(PunycodeEncode(chinese.data(), chinese.size(), length, out.data()), punycode_big_output) << room;
    }
    // A long basic run then the highest unit: the delta passes 32 bits.
    std::u16string huge(70000, u'a');
    huge.push_back(char16_t(0xFFFF));
    size_t length = 0;
    EXPECT_EQ(PunycodeEncode(huge.data(), huge.size(), length, nullptr), punycode_overflow);
}

TEST(Punycode, convertsEveryLabelOfAnAddress) {
    struct Case {
        QString Address;
        const char* Expected;
    };
    const Case cases[] = {
        {QStringLiteral("anna@example.test"), "anna@example.test"},
        {QStringLiteral("info@b\u00FCcher.example"), "info@xn--bcher-kva.example"},
        {QStringLiteral("j\u00F6rg@m\u00FCnchen.example"), "xn--jrg-sna@xn--mnchen-3ya.example"},
        {QStringLiteral("Anna@B\u00FCcher.example."), "Anna@xn--Bcher-kva.example."},
        {QStringLiteral("a..b@@c"), "a..b@@c"},
        {QString(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PunycodeAddress(c.Address), QByteArray(c.Expected)) << c.Expected;
}

} // namespace
