// Raw header lookup, Message-ID brackets and the address-list parser.
#include "core/utils/MailHeaders.h"
#include "core/utils/RawByteStringList.h"

#include <gtest/gtest.h>

// Runs literal header blocks and address strings through the lookup, bracket and parser functions
// and compares the results with tables of expected values. Header text is first cut into lines by
// a TRawByteStringList; lookups then work on those lines, for one name or for several in one call,
// and both ways have to agree. Address strings are decoded from UTF-8 and parsed into name and
// address pairs, which are compared as whole lists, order included. When a comparison fails, gtest
// prints the pairs through PrintTo, which it finds by the argument's namespace, so the function
// has to stay outside the anonymous namespace.
void PrintTo(const TEMailAddressItem& item, std::ostream* os) {
    *os << "{\"" << item.Name.toStdString() << "\", \"" << item.Address.toStdString() << "\"}";
}

namespace {

QByteArrayList Lines(const QByteArray& text) {
    TRawByteStringList list;
    list.SetText(text);
    return list.Lines();
}

TEST(RawHeaderValue, Lookup) {
    const QByteArray block = "Received: from a\r\n"
                             "\tby b\r\n"
                             "Message-Id: <x1@example.com>  \r\n"
                             "Subject: first\r\n"
                             "References: <r1@a>\r\n"
                             "  <r2@a>\r\n"
                             "\t\t<r3@a>\r\n"
                             "X-Empty:\r\n"
                             "X-Folded:\r\n"
                             " later\r\n"
                             "Subject: second\r\n"
                             "\r\n"
                             "X-Body: not a header\r\n";
    const QByteArrayList lines = Lines(block);
    // A header that is present but empty and one that is missing both compare equal to "", so the
    // value alone doesn't tell them apart. A start of -3 works like 0, and 100, past the last
    // line, finds nothing.
    const struct {
        const char* Name;
        int Start;
        const char* Value;
    } cases[] = {
        {"Message-ID", 0, "<x1@example.com>"}, // name ignoring case, value trimmed
        {"subject", 0, "first"},               // the first such line
        {"Subject", 4, "second"},              // at or after the start line
        {"References", 0, "<r1@a> <r2@a> <r3@a>"},
        {"Received", 0, "from a by b"},
        {"X-Empty", 0, ""},
        {"X-Folded", 0, "later"}, // no leading blank for an empty first part
        {"X-Body", 0, ""},        // after the empty line
        {"Message", 0, ""},       // the colon belongs to the key
        {"X-Missing", 0, ""},
        {"Subject", 100, ""},
        {"Received", -3, "from a by b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RawHeaderValue(c.Name, lines, c.Start), QByteArray(c.Value))
            << c.Name << " from " << c.Start;

    // All at once, in one pass, the same values.
    for (const int start : {0, 4}) {
        // The names repeat on purpose, since the table holds Subject three times in two spellings;
        // every occurrence needs its own value at its own place in the result.
        QByteArrayList names;
        for (const auto& c : cases)
            names << QByteArray(c.Name);
        QByteArrayList each;
        for (const QByteArray& n : names)
            each << RawHeaderValue(n, lines, start);
        EXPECT_EQ(RawHeaderValues(names, lines, start), each) << "from " << start;
    }
    EXPECT_EQ(RawHeaderValues({"subject", "Subject"}, lines), (QByteArrayList{"first", "first"}));
    EXPECT_EQ(RawHeaderValues({}, lines), QByteArrayList());

    TRawByteStringList list;
    list.SetText(block);
    EXPECT_EQ(RawHeaderValue("message-id", list), "<x1@example.com>");
    // With no lines at all the lookup gives an empty value.
    EXPECT_EQ(RawHeaderValue("Subject", QByteArrayList()), "");
}

TEST(RawHeaderValue, BytesStayAsTheyAre) {
    // The final e of the word is written as \x65 because a hex escape takes in every hex digit
    // that follows: \xdf with a plain e behind it would be read as one number too large for a
    // char.
    const QByteArrayList lines = Lines("Subject: Gr\xfc\xdf\x65\r\nFrom: \xc3\xa4@x\r\n");
    EXPECT_EQ(RawHeaderValue("Subject", lines), QByteArray("Gr\xfc\xdf\x65"));
    EXPECT_EQ(RawHeaderValue("From", lines), QByteArray("\xc3\xa4@x"));
}

TEST(StripAngleBrackets, OneOfEachAtMost) {
    // At most one bracket goes from each end, and either may be missing, so "<<a@b>>" keeps its
    // inner pair. Blanks aren't trimmed: in " <a@b> " the outermost characters are spaces, and the
    // text stays as it is.
    const struct {
        const char* In;
        const char* Out;
    } cases[] = {
        {"<a@b>", "a@b"}, {"<<a@b>>", "<a@b>"},
        {"a@b", "a@b"},   {"<a@b", "a@b"},
        {"a@b>", "a@b"},  {"<>", ""},
        {"<", ""},        {">", ""},
        {"", ""},         {" <a@b> ", " <a@b> "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StripAngleBrackets(QString::fromLatin1(c.In)), QString::fromLatin1(c.Out)) << c.In;
        // The byte overload runs on the same table, so the two versions can't drift apart.
        EXPECT_EQ(StripAngleBrackets(QByteArray(c.In)), QByteArray(c.Out)) << c.In;
    }
}

TEST(ParseEMailAddressList, StandardForms) {
    using L = TEMailAddressList;
    // Commas and semicolons both separate items, and an item with neither name nor address is
    // dropped. A comment in parentheses becomes the name when no words stand before the address,
    // otherwise it is ignored. Group names vanish while their members stay. An unquoted comma
    // splits a name, so "Doe, John <...>" gives Doe without an address and then John. Encoded
    // words are handed on undecoded.
    const struct {
        const char* In;
        L Out;
    } cases[] = {
        {"", {}},
        {"  ", {}},
        {"ann@example.com", {{"", "ann@example.com"}}},
        {"Ann Smith <ann@example.com>", {{"Ann Smith", "ann@example.com"}}},
        {"<ann@example.com>", {{"", "ann@example.com"}}},
        {"\"Smith, Ann\" <ann@example.com>, bob@example.com",
         {{"Smith, Ann", "ann@example.com"}, {"", "bob@example.com"}}},
        {"\"Ann \\\"The Boss\\\" Smith\" <ann@x.org>", {{"Ann \"The Boss\" Smith", "ann@x.org"}}},
        {"ann@example.com (Ann Smith)", {{"Ann Smith", "ann@example.com"}}},
        {"Ann (work) <ann@example.com> (ignored)", {{"Ann", "ann@example.com"}}},
        {"(Ann (nested) Smith) <ann@example.com>", {{"Ann (nested) Smith", "ann@example.com"}}},
        {"Team: ann@example.com, Bob <bob@example.com>;, carl@example.com",
         {{"", "ann@example.com"}, {"Bob", "bob@example.com"}, {"", "carl@example.com"}}},
        {"undisclosed-recipients:;", {}},
        {"a@x.org, , ,b@y.org,", {{"", "a@x.org"}, {"", "b@y.org"}}},
        {"a@x.org; b@y.org", {{"", "a@x.org"}, {"", "b@y.org"}}},
        {"\"john doe\"@example.com", {{"", "\"john doe\"@example.com"}}},
        {"<@relay1,@relay2:ann@example.com>", {{"", "ann@example.com"}}},
        {"< ann @ example.com >", {{"", "ann@example.com"}}},
        {"john . doe @ example . com", {{"", "john.doe@example.com"}}},
        {"=?UTF-8?Q?J=C3=B6rg?= <joerg@example.de>", {{"=?UTF-8?Q?J=C3=B6rg?=", "joerg@example.de"}}},
        {"J\xc3\xb6rg M\xc3\xbcller <j@example.de>", {{"J\xc3\xb6rg M\xc3\xbcller", "j@example.de"}}},
        {"Doe, John <john@example.com>", {{"Doe", ""}, {"John", "john@example.com"}}},
        {"Ann <>", {{"Ann", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseEMailAddressList(QString::fromUtf8(c.In)), c.Out) << c.In;
}

// Whatever can be found in damaged values, without raising.
TEST(ParseEMailAddressList, DamagedValues) {
    using L = TEMailAddressList;
    const struct {
        const char* In;
        L Out;
    } cases[] = {
        {"Ann <ann@example.com", {{"Ann", "ann@example.com"}}},
        // An opening quote or parenthesis that is never closed is passed over.
        {"\"Ann <ann@example.com>", {{"Ann", "ann@example.com"}}},
        {"(Ann <ann@example.com>", {{"Ann", "ann@example.com"}}},
        {"Ann <\"ann@example.com>", {{"Ann", "ann@example.com"}}},
        {"Ann <ann@x.org> <bob@y.org>", {{"Ann", "ann@x.org"}, {"", "bob@y.org"}}},
        {"Ann <ann@x.org> Bob <bob@y.org>", {{"Ann", "ann@x.org"}, {"Bob", "bob@y.org"}}},
        {"Ann Smith ann@x.org", {{"Ann Smith", "ann@x.org"}}},
        {"ann@x.org bob@y.org", {{"", "ann@x.org"}, {"", "bob@y.org"}}},
        {"Ann <ann@x.org <bob@y.org>", {{"Ann", "ann@x.org"}, {"", "bob@y.org"}}},
        {">>,)) ann@x.org", {{"", "ann@x.org"}}},
        {"A: b: c@d.org;", {{"", "c@d.org"}}},
        {"just a name", {{"just a name", ""}}},
        {"\"", {}},
        {"<", {}},
        {"<>, a@b.org", {{"", "a@b.org"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseEMailAddressList(QString::fromUtf8(c.In)), c.Out) << c.In;
}

} // namespace
