/*
 * Checks the connector's JSON reader, writer and value tree against a strict grammar and the
 * ECMAScript way of writing numbers, strings and member order. Small tables cover the known edges,
 * while seeded random tests cover doubles and damaged messages. Numbers are checked in both
 * directions: the written text must read back to the same bits, and it must match a second layout
 * built here from std::to_chars. Helpers turn UTF-16 into plain ASCII so that failures can be
 * read.
 */
#include "connector/McpJson.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// Units outside ASCII are shown as their code, so U+00E9 becomes <00e9>. That takes six characters
// and a closing zero, which fits the buffer of eight.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 128) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%04x>", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

// Text that does not parse gives <invalid>, which is no JSON text, so it cannot be mistaken for a
// result.
std::string RoundTrip(const char* text) {
    TMcpJsonPtr v;
    if (!ParseJson(U16(text), v)) return "<invalid>";
    return Narrow(JsonToText(*v));
}

// Comparing bits tells -0 from 0, which == does not.
uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The last entry starts with a no-break space, which JSON does not count as white space although
// TrimText removes it.
TEST(McpJsonReader, acceptsAndRejectsByTheStrictGrammar) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"[]", true},
        {"{}", true},
        {"  12  ", true},
        {"\t\r\n[ 1 , 2 ]\n", true},
        {"[1,]", false},
        {"{\"a\":1,}", false},
        {"012", false},
        {"-", false},
        {"1.", false},
        {".5", false},
        {"1e", false},
        {"1e+", false},
        {"+1", false},
        {"NaN", false},
        {"tru", false},
        {"true x", false},
        {"{} {}", false},
        {"", false},
        {"nul", false},
        {"TRUE", false},
        {"\"a\x01\"", false},
        {"\"abc", false},
        {"\"\\x\"", false},
        {"\"\\u12g4\"", false},
        {"\"\\u00e9\\/\"", true},
        {"-0", true},
        {"1E+2", true},
        {"{\"a\" 1}", false},
        {"{1:2}", false},
        {"[1 2]", false},
        {"\"\\u123\"", false},
        {"\xc2\xa0"
         "1",
         false},
    };
    for (const auto& c : cases) {
        TMcpJsonPtr v;
        EXPECT_EQ(ParseJson(U16(c.text), v), c.valid) << c.text;
        // A failed parse must leave the pointer null, not a half-built tree.
        EXPECT_EQ(v != nullptr, c.valid) << c.text;
    }
}

TEST(McpJsonReader, nestsToLevel512AndNoDeeper) {
    auto nested = [](int n) {
        return std::u16string(static_cast<size_t>(n), u'[') + std::u16string(static_cast<size_t>(n), u']');
    };
    TMcpJsonPtr v;
    // The outermost bracket is level 0, so 513 brackets reach level 512 and one more is too deep.
    EXPECT_TRUE(ParseJson(nested(513), v));
    EXPECT_FALSE(ParseJson(nested(514), v));
    // The same depth as 514, reached by wrapping an accepted text once more.
    EXPECT_FALSE(ParseJson(u"[" + nested(513) + u"]", v));
}

TEST(McpJsonReader, repeatedMemberKeepsFirstPlaceWithSecondValue) {
    // The second "a" overwrites the value but not the position, so "a" still comes before "b".
    EXPECT_EQ(RoundTrip("{\"a\":1,\"b\":2,\"a\":3}"), "{\"a\":3,\"b\":2}");
    TMcpJsonPtr v;
    ASSERT_TRUE(ParseJson(u"{\"A\":1,\"a\":2}", v));
    EXPECT_EQ(v->Count(), 2); // names compare with letter case
}

TEST(McpJsonReader, escapesJoinSurrogatePairsAndKeepLoneOnes) {
    TMcpJsonPtr v;
    ASSERT_TRUE(ParseJson(u"\"\\ud83d\\ude00\\ud800x\\b\\f\\n\\r\\t\\\"\\\\\\/\"", v));
    EXPECT_EQ(v->AsString(), std::u16string(u"\xd83d\xde00\xd800x\b\f\n\r\t\"\\/"));
}

TEST(McpJsonReader, readsSpecialNumbers) {
    TMcpJsonPtr v;
    // Too large a number is still valid grammar and reads as infinity. JSON has no way to write
    // that, so it comes out as null.
    ASSERT_TRUE(ParseJson(u"1e400", v));
    EXPECT_TRUE(std::isinf(v->AsNumber()));
    EXPECT_EQ(JsonToText(*v), u"null");
    // The sign of -0 survives reading but not writing.
    ASSERT_TRUE(ParseJson(u"-0", v));
    EXPECT_TRUE(std::signbit(v->AsNumber()));
    EXPECT_EQ(JsonToText(*v), u"0");
    // 2^53 + 1 lies halfway: the tie goes to the even mantissa.
    ASSERT_TRUE(ParseJson(u"9007199254740993", v));
    EXPECT_EQ(v->AsNumber(), 9007199254740992.0);
    EXPECT_EQ(JsonToText(*v), u"9007199254740992");
}

// The table sits on the borders between layouts: 1e20 is written in full and 1e21 with an
// exponent, 0.000001 as a decimal and 1e-7 with an exponent.
TEST(McpJsonWriter, writesNumbersInTheEcmaScriptLayout) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {1e21, "1e+21"},
        {1e-7, "1e-7"},
        {0.000001, "0.000001"},
        {1.2345678901234568e20, "123456789012345680000"},
        {9007199254740993.0, "9007199254740992"},
        {-0.0, "0"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.5, "-1.5"},
        {123.456, "123.456"},
        {1e20, "100000000000000000000"},
        {-2.5e-8, "-2.5e-8"},
        {std::nan(""), "null"},
        {-INFINITY, "null"},
        {9007199254740991.0, "9007199254740991"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Narrow(NumberToJson(c.value)), c.text) << c.text;
}

TEST(McpJsonWriter, ordersArrayIndexMembersFirst) {
    // Index names are sorted as numbers, so 2 comes before 10, and the other names follow in the
    // order they were added.
    EXPECT_EQ(RoundTrip("{\"b\":1,\"10\":2,\"a\":3,\"2\":4}"), "{\"2\":4,\"10\":2,\"b\":1,\"a\":3}");
    // 4294967294, which is 2^32 - 2, is the largest array index. One more is an ordinary name, and
    // so is 007 because of its leading zeros; both keep their place after x.
    EXPECT_EQ(RoundTrip("{\"x\":1,\"4294967295\":2,\"007\":3,\"4294967294\":4,\"0\":5}"),
              "{\"0\":5,\"4294967294\":4,\"x\":1,\"4294967295\":2,\"007\":3}");
}

TEST(McpJsonWriter, quotesStringsAsEcmaScriptDoes) {
    EXPECT_EQ(Narrow(QuoteJson(std::u16string(u"\x1f"))), "\"\\u001f\"");
    // Lone halves of a surrogate pair are escaped, so the output stays valid Unicode. The complete
    // pair below is written unchanged.
    EXPECT_EQ(Narrow(QuoteJson(std::u16string(1, char16_t(0xD800)))), "\"\\ud800\"");
    EXPECT_EQ(Narrow(QuoteJson(std::u16string(1, char16_t(0xDC00)))), "\"\\udc00\"");
    EXPECT_EQ(QuoteJson(std::u16string(u"\xd83d\xde00")), std::u16string(u"\"\xd83d\xde00\""));
    // Neither the slash nor U+007F needs an escape.
    EXPECT_EQ(Narrow(QuoteJson(u"/\x7f")), "\"/\x7f\"");
    EXPECT_EQ(Narrow(QuoteJson(u"\b\t\n\f\r\"\\")), "\"\\b\\t\\n\\f\\r\\\"\\\\\"");
    EXPECT_EQ(RoundTrip(" [ true , false , null , \"\" , { } , [ ] ] "), "[true,false,null,\"\",{},[]]");
}

TEST(McpJsonTree, cloneKeepsOrderAndAddReplacesInPlace) {
    auto obj = TMcpJson::NewObject();
    obj->Add(u"z", TMcpJson::NewNumber(1));
    auto arr = TMcpJson::NewArray();
    arr->Add(TMcpJson::NewString(u"s"));
    obj->Add(u"a", std::move(arr));
    // Adding "z" again replaces its value, here even with another type, and leaves it in first
    // place.
    obj->Add(u"z", TMcpJson::NewBoolean(true));
    auto copy = obj->Clone();
    // The original is destroyed before the copy is read, so a clone that shared nodes with it
    // would show up.
    obj.reset();
    EXPECT_EQ(Narrow(JsonToText(*copy)), "{\"z\":true,\"a\":[\"s\"]}");
    EXPECT_EQ(copy->GetKey(1), u"a");
    EXPECT_EQ(copy->Find(u"Z"), nullptr);
    // The copy has two members, so 2 is the first index past the end. Find reports a missing name
    // with null, but a bad index throws.
    EXPECT_THROW(copy->GetItem(2), std::out_of_range);
    EXPECT_THROW(copy->GetKey(-1), std::out_of_range);
    // Looking up a name in a value that is not an object gives null as well.
    EXPECT_EQ(TMcpJson::NewString(u"x")->Find(u"x"), nullptr);
}

TEST(McpJsonHelpers, safeIntegersAndTrim) {
    // The limit is 2^53 - 1. 2^53 itself is out, because the text of 2^53 + 1 reads as the same
    // double.
    EXPECT_TRUE(IsSafeInteger(9007199254740991.0));
    EXPECT_FALSE(IsSafeInteger(9007199254740992.0));
    EXPECT_TRUE(IsSafeInteger(-9007199254740991.0));
    EXPECT_FALSE(IsSafeInteger(1.5));
    EXPECT_FALSE(IsSafeInteger(INFINITY));
    EXPECT_EQ(TrimText(std::u16string(u"\x3000\xfeff\t a b\x2029\xa0\x205f")), u"a b");
    // The zero width space U+200B is not white space in ECMAScript, so it stays.
    EXPECT_EQ(TrimText(std::u16string(u"\x200b"
                                      u"a")),
              std::u16string(u"\x200b"
                             u"a"));
    EXPECT_EQ(TrimText(u"   "), u"");
}

// The ECMAScript layout of std::to_chars' shortest digits.
std::string ReferenceLayout(double x) {
    // Without a precision, to_chars gives the fewest digits that read back to the same double. The
    // sign is left out here and put back at the end. Callers skip zero, infinities and NaN.
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
    std::string sci(buf, r.ptr);
    auto e = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (sci[i] != '.') digits += sci[i];
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // n is the place of the decimal point counted from the first digit, and k the number of
    // digits. 123.456 is 1.23456e+02, so n is 3 and k is 6.
    int n = std::stoi(sci.substr(e + 1)) + 1, k = static_cast<int>(digits.size());
    std::string out;
    if (IsSafeInteger(x)) {
        out = std::to_string(static_cast<long long>(std::fabs(x)));
    } else if (k <= n && n <= 21) {
        // For an integer too large to be safe, zeros fill up the missing places: 1e20 has k = 1
        // and n = 21, which gives a 1 and 20 zeros.
        out = digits + std::string(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        // With n = 3 the digits 123456 split into 123 and 456.
        out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.000001 has n = -5, so five zeros go before the 1. For 1e-7 n is -6, which falls
        // through to the exponent form.
        out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        // 2.5e-8 has the digits 25 and n = -7, so the exponent is written as 1 - n = 8 after "e-".
        // A single digit gets no decimal point.
        out = digits.substr(0, 1) + (k > 1 ? "." + digits.substr(1) : "") +
              (n - 1 >= 0 ? "e+" + std::to_string(n - 1) : "e-" + std::to_string(1 - n));
    }
    return (x < 0 ? "-" : "") + out;
}

TEST(McpJsonNumbers, randomDoublesRoundTripBitForBit) {
    std::mt19937_64 random(20261220);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int checked = 0;
    // Runs for two seconds, and longer if fewer than 2000 values were checked by then. The seed is
    // fixed, but how far the sequence gets depends on the machine.
    while (std::chrono::steady_clock::now() < until || checked < 2000) {
        uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        // Random bits can also form NaN, an infinity or zero, which have no digits to compare.
        if (!std::isfinite(x) || x == 0) continue;
        std::u16string text = NumberToJson(x);
        ASSERT_EQ(Bits(JsonTextToNumber(text)), Bits(x)) << Narrow(text);
        ASSERT_EQ(Narrow(text), ReferenceLayout(x));
        ++checked;
    }
    EXPECT_GE(checked, 2000);
}

// Powers of two and their neighbours, where the spacing of doubles changes.
TEST(McpJsonNumbers, powersOfTwoRoundTripWithTheShortestDigits) {
    // From the smallest subnormal, 2^-1074, to the largest power of two a double can hold.
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        const double p = std::ldexp(1.0, exponent);
        // The gap to the next double below a normal power of two is half the gap above it, so too
        // few digits would be noticed here first. Below 2^-1074 there is only zero, which is
        // skipped.
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)}) {
            if (x == 0 || !std::isfinite(x)) continue;
            std::u16string text = NumberToJson(x);
            ASSERT_EQ(Bits(JsonTextToNumber(text)), Bits(x)) << Narrow(text);
            ASSERT_EQ(Narrow(text), ReferenceLayout(x)) << exponent;
        }
    }
}

TEST(McpJsonNumbers, longDecimalsNearHalfwayPointsReadAsFromChars) {
    std::mt19937_64 random(7);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int checked = 0;
    while (std::chrono::steady_clock::now() < until || checked < 300) {
        // The mask clears the sign and the lowest exponent bit. The exponent field is then at most
        // 2046, so x is never infinite or NaN.
        uint64_t bits = random() & 0x7fefffffffffffffull;
        // An exponent field of 0 means zero or a subnormal; both are left out.
        if ((bits >> 52) == 0) continue;
        double x, next;
        std::memcpy(&x, &bits, sizeof x);
        next = std::nextafter(x, INFINITY);
        if (x == 0 || !std::isfinite(next)) continue;
        // The exact halfway point has up to ~770 significant digits; cut it to
        // a random length of 20 to 800 digits and nudge the last digit.
        char buf[1200];
        // x86's long double holds the midpoint of two normal doubles exactly.
        long double mid = (static_cast<long double>(x) + static_cast<long double>(next)) / 2;
        auto r = std::to_chars(buf, buf + sizeof buf, mid, std::chars_format::scientific, 780);
        std::string exact(buf, r.ptr);
        auto e = exact.find('e');
        std::string mantissa = exact.substr(0, e), exponent = exact.substr(e);
        size_t len = 20 + random() % 780;
        // One more character than len is kept, because the decimal point takes a place among the
        // digits.
        std::string cut = mantissa.substr(0, std::min(mantissa.size(), len + 1));
        // A plain cut lies at or below the halfway point, while raising the last digit can push it
        // above. A 9 is left alone, since raising it would need a carry.
        if (random() % 2 && !cut.empty() && cut.back() < '9') cut.back() = static_cast<char>(cut.back() + 1);
        std::string text = cut + exponent;
        double expected;
        // The standard library gives the expected double, so the reader is checked against
        // separate code.
        std::from_chars(text.data(), text.data() + text.size(), expected);
        std::u16string t16(text.begin(), text.end());
        ASSERT_EQ(Bits(JsonTextToNumber(t16)), Bits(expected)) << text;
        ++checked;
    }
    EXPECT_GE(checked, 300);
}

TEST(McpJsonNumbers, exactHalfwayTextsTieToEven) {
    // Midpoints written out exactly (to_chars fixed precision of the midpoint
    // as a long text): 1 + 2^-53 lies between 1 and its successor.
    struct Case {
        // 1 + 2^-53 is a tie and goes to 1.0, whose mantissa is even, while a last digit of 6
        // instead of 5 already tips it to the next double. The third text is a tie whose even
        // neighbour lies above, so it rounds up. The long one is half the smallest subnormal and
        // goes to zero. Near the upper end, 1.7976931348623158e308 still rounds to the largest
        // double and ...159e308 becomes infinite.
        const char* text;
        double value;
    } cases[] = {
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.00000000000000011102230246251565404236316680908203126", 1.0000000000000002},
        {"1.00000000000000033306690738754696212708950042724609375", 1.0000000000000004},
        {"2."
         "470328229206232720882843964341106861825299013071623822127928412503377536351043759326499181808179961"
         "898982823477228588654633283551779698981993873980053909390631503565951557022639229085839244910518443"
         "593180284993653615250031937045767824921936562366986365848075700158576926990370631192827955855133292"
         "783433840935197801553124659726357957462276646527282722005637400648549997709659947045402082816622623"
         "785739345073633900796776193057750674017632467360096895134053553745851666113422376667860416215968046"
         "191446729184030053005753084904876539171138659164623952491262365388187963623937328042389101867234849"
         "766823508986338858792562830275599565752445550725518931369083625477918694866799496832404970582102851"
         "3185451396213837722826145437693412532098591327667236328125e-324",
         0.0},
        {"4.9406564584124654e-324", 5e-324},
        {"2.2250738585072011e-308", 2.225073858507201e-308},
        {"1.7976931348623158e308", 1.7976931348623157e308},
        {"1.7976931348623159e308", INFINITY},
        {"0.0000", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bits(JsonTextToNumber(U16(c.text))), Bits(c.value)) << c.text;
}

} // namespace

namespace {

// Mangled messages either fail or read as a value whose text reads back the
// same; nothing in between (no crash, no read past the text).
TEST(McpJsonReader, mangledMessagesFailOrRoundTrip) {
    // The seed message holds escapes, a surrogate pair, a negative exponent, nested values and an
    // index name, so small edits land in many branches of the reader.
    const std::u16string seed =
        u"{\"jsonrpc\":\"2.0\",\"id\":12,\"method\":\"tools/call\",\"params\":{\"name\":\"x\\u00e9\\n\","
        u"\"arguments\":{\"a\":[1,-2.5e-3,true,false,null,{}],\"10\":\"\\ud83d\\ude00\"}}}";
    // Mostly characters with a meaning in JSON, so that some edited texts stay valid. A control
    // character and a lone surrogate are added at the end.
    const char16_t alphabet[] = u"{}[]\",:\\-+.eE0123456789tfnulasr \t\r\n\x1f\xd800";
    std::mt19937 random(42);
    int valid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::u16string text = seed;
        int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length. An insertion then appends, while replacing and
            // erasing do nothing.
            size_t at = random() % (text.size() + 1);
            // The - 1 leaves out the closing zero of the literal.
            char16_t c = alphabet[random() % (sizeof alphabet / sizeof alphabet[0] - 1)];
            switch (random() % 3) {
            case 0:
                if (at < text.size()) text[at] = c;
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                break;
            default:
                if (at < text.size()) text.erase(at, 1);
                break;
            }
        }
        TMcpJsonPtr v;
        if (!ParseJson(text, v)) {
            ASSERT_EQ(v, nullptr);
            continue;
        }
        ++valid;
        std::u16string written = JsonToText(*v);
        TMcpJsonPtr again;
        ASSERT_TRUE(ParseJson(written, again)) << Narrow(written);
        // Two written texts are compared, not the written text with the input, because writing may
        // change the spelling: 1e400 comes out as null, and a repeated member appears once.
        ASSERT_EQ(JsonToText(*again), written);
    }
    // Guards against a run in which nothing parsed and the round trip was never tried.
    EXPECT_GT(valid, 0);
}

} // namespace
