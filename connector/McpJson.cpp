/*
 * Keeps JSON values in a tree where every node owns its children, parses text into that tree and
 * writes it back as text. ParseJson runs a recursive-descent reader in which a null pointer or
 * false means a syntax error and travels straight up, so a failed parse yields no partial tree.
 * Number texts go through JsonTextToNumber, which settles rounding with exact big-integer
 * comparisons. JsonToText walks the tree the other way, and its shortest-digit search calls
 * JsonTextToNumber to test each candidate, so a change to number reading also changes number
 * writing.
 */
#include "connector/McpJson.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

TMcpJson::TMcpJson(TMcpJsonKind AKind) : FKind(AKind) {}
TMcpJson::~TMcpJson() = default;

TMcpJsonPtr TMcpJson::NewNull() {
    return std::make_unique<TMcpJson>(jkNull);
}
TMcpJsonPtr TMcpJson::NewBoolean(bool AValue) {
    auto v = std::make_unique<TMcpJson>(jkBoolean);
    v->FBoolean = AValue;
    return v;
}
TMcpJsonPtr TMcpJson::NewNumber(double AValue) {
    auto v = std::make_unique<TMcpJson>(jkNumber);
    v->FNumber = AValue;
    return v;
}
TMcpJsonPtr TMcpJson::NewString(std::u16string AValue) {
    auto v = std::make_unique<TMcpJson>(jkString);
    v->FText = std::move(AValue);
    return v;
}
TMcpJsonPtr TMcpJson::NewArray() {
    return std::make_unique<TMcpJson>(jkArray);
}
TMcpJsonPtr TMcpJson::NewObject() {
    return std::make_unique<TMcpJson>(jkObject);
}

int TMcpJson::Count() const {
    return (FKind == jkArray || FKind == jkObject) ? static_cast<int>(FItems.size()) : 0;
}

// Scalars have a Count of 0, so any index on them throws. The returned pointer is borrowed: the
// node keeps ownership.
TMcpJson* TMcpJson::GetItem(int Index) const {
    if (Index < 0 || Index >= Count()) throw std::out_of_range("TMcpJson::GetItem");
    return FItems[static_cast<size_t>(Index)].get();
}

const std::u16string& TMcpJson::GetKey(int Index) const {
    if (FKind != jkObject || Index < 0 || Index >= Count()) throw std::out_of_range("TMcpJson::GetKey");
    return FKeys[static_cast<size_t>(Index)];
}

// Value must not be null, because Clone, WipeStrings and the writer dereference every child
// without a check.
void TMcpJson::Add(TMcpJsonPtr Value) {
    // The assert stops a debug build at the mistake; the throw below still protects the tree where
    // NDEBUG removes the assert.
    assert(FKind == jkArray);
    if (FKind != jkArray) throw std::logic_error("TMcpJson::Add on a non-array");
    FItems.push_back(std::move(Value));
}

// FKeys and FItems run in parallel: entry i of one belongs to entry i of the other, so both must
// grow together.
void TMcpJson::Add(const std::u16string& Key, TMcpJsonPtr Value) {
    assert(FKind == jkObject);
    if (FKind != jkObject) throw std::logic_error("TMcpJson::Add on a non-object");
    for (size_t i = 0; i < FKeys.size(); ++i)
        if (FKeys[i] == Key) {
            // A repeated name takes the new value but keeps the old place: adding a=1, b=2, a=3
            // leaves a=3, b=2. The replaced child is destroyed here, so pointers to it from Find
            // or GetItem become invalid.
            FItems[i] = std::move(Value);
            return;
        }
    FKeys.push_back(Key);
    FItems.push_back(std::move(Value));
}

// Null means that the name is absent or that this is not an object; a member holding JSON null
// comes back as a jkNull node instead.
TMcpJson* TMcpJson::Find(const std::u16string& Key) const {
    if (FKind != jkObject) return nullptr;
    for (size_t i = 0; i < FKeys.size(); ++i)
        if (FKeys[i] == Key) return FItems[i].get();
    return nullptr;
}

// Deep copy: children are cloned recursively, so the copy shares no node with the original and may
// outlive it.
TMcpJsonPtr TMcpJson::Clone() const {
    auto v = std::make_unique<TMcpJson>(FKind);
    v->FBoolean = FBoolean;
    v->FNumber = FNumber;
    v->FText = FText;
    v->FKeys = FKeys;
    v->FItems.reserve(FItems.size());
    for (const auto& item : FItems)
        v->FItems.push_back(item->Clone());
    return v;
}

static void WipeText(std::u16string& Text) {
    // Writing through a volatile pointer keeps the compiler from dropping the stores as dead,
    // which it could otherwise do because the text is cleared right after.
    volatile char16_t* p = Text.data();
    for (size_t i = 0; i < Text.size(); ++i)
        p[i] = 0;
    Text.clear();
}

// Only texts are wiped; numbers, booleans and the shape of the tree remain. An object keeps its
// Count, but its keys are all empty afterwards, so Find no longer reaches members by their old
// names.
void TMcpJson::WipeStrings() {
    WipeText(FText);
    for (auto& key : FKeys)
        WipeText(key);
    for (auto& item : FItems)
        item->WipeStrings();
}

std::u16string U16(const char* Ascii) {
    std::u16string s;
    // Going through unsigned char prevents sign extension: where char is signed, byte 0xE9 would
    // otherwise become 0xFFE9 instead of 0x00E9. Ascii must be a non-null, zero-terminated text.
    for (; *Ascii; ++Ascii)
        s.push_back(static_cast<unsigned char>(*Ascii));
    return s;
}

// ---- reader ---------------------------------------------------------------

void TJsonReader::SkipSpace() {
    while (Pos <= Text.size()) {
        char16_t c = Text[Pos - 1];
        if (c != u'\t' && c != u'\n' && c != u'\r' && c != u' ') break;
        ++Pos;
    }
}

// Matches a literal at Pos and moves past it only on success. What follows is not checked here: in
// "truex" the word is read, and the caller then rejects the x.
bool TJsonReader::ReadWord(const char16_t* Word) {
    size_t n = std::char_traits<char16_t>::length(Word);
    if (Pos - 1 + n > Text.size() || Text.compare(Pos - 1, n, Word) != 0) return false;
    Pos += n;
    return true;
}

static int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Expects Pos on the opening quote and leaves it just behind the closing one. On failure Out may
// hold part of the text and Pos has moved, so the caller has to give up the parse.
bool TJsonReader::ReadString(std::u16string& Out) {
    Out.clear();
    if (Pos > Text.size() || Text[Pos - 1] != u'"') return false;
    ++Pos;
    while (true) {
        if (Pos > Text.size()) return false;
        char16_t c = Text[Pos - 1];
        ++Pos;
        if (c == u'"') return true;
        // Raw control characters are forbidden inside a JSON string; a line break has to arrive as
        // an escape.
        if (c < 0x20) return false;
        if (c != u'\\') {
            Out.push_back(c);
            continue;
        }
        if (Pos > Text.size()) return false;
        char16_t e = Text[Pos - 1];
        ++Pos;
        switch (e) {
        case u'"':
        case u'\\':
        case u'/':
            Out.push_back(e);
            break;
        case u'b':
            Out.push_back(u'\b');
            break;
        case u'f':
            Out.push_back(u'\f');
            break;
        case u'n':
            Out.push_back(u'\n');
            break;
        case u'r':
            Out.push_back(u'\r');
            break;
        case u't':
            Out.push_back(u'\t');
            break;
        case u'u': {
            // Pos is on the first of four hex digits, so the last one is at Pos + 3 and must still
            // lie within the text.
            if (Pos + 3 > Text.size()) return false;
            int v = 0;
            for (int i = 0; i < 4; ++i) {
                int h = HexValue(Text[Pos - 1 + i]);
                if (h < 0) return false;
                v = v * 16 + h;
            }
            Pos += 4;
            // Each escape gives one UTF-16 unit. A surrogate pair written as two escapes therefore
            // joins up by itself, and a lone surrogate is kept as it is; QuoteJson escapes it
            // again on output.
            Out.push_back(static_cast<char16_t>(v));
            break;
        }
        default:
            return false;
        }
    }
}

static bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Checks the JSON number grammar first and converts only the accepted span. A leading zero ends
// the integer part, so "01" is read as 0 and the caller rejects the leftover 1; "1." and "1e" fail
// because a digit must follow.
TMcpJsonPtr TJsonReader::ReadNumber() {
    size_t start = Pos;
    // Takes a 1-based position and gives 0 past the end, which matches no digit or sign, so the
    // scans below need no bounds checks of their own.
    auto at = [&](size_t p) -> char16_t { return p <= Text.size() ? Text[p - 1] : 0; };
    if (at(Pos) == u'-') ++Pos;
    if (at(Pos) == u'0') {
        ++Pos;
    } else if (IsDigit(at(Pos))) {
        while (IsDigit(at(Pos)))
            ++Pos;
    } else {
        return nullptr;
    }
    if (at(Pos) == u'.') {
        ++Pos;
        if (!IsDigit(at(Pos))) return nullptr;
        while (IsDigit(at(Pos)))
            ++Pos;
    }
    if (at(Pos) == u'e' || at(Pos) == u'E') {
        ++Pos;
        if (at(Pos) == u'+' || at(Pos) == u'-') ++Pos;
        if (!IsDigit(at(Pos))) return nullptr;
        while (IsDigit(at(Pos)))
            ++Pos;
    }
    // A huge number is not an error: "1e400" becomes infinity here, and NumberToJson writes that
    // as null.
    return TMcpJson::NewNumber(JsonTextToNumber(Text.substr(start - 1, Pos - start)));
}

TMcpJsonPtr TJsonReader::ReadValue(int Depth) {
    // Bounds the recursion, and with it the stack, for deeply nested input. The root has depth 0,
    // so 513 arrays inside one another still parse and a 514th fails.
    if (Depth > 512) return nullptr;
    SkipSpace();
    if (Pos > Text.size()) return nullptr;
    char16_t c = Text[Pos - 1];
    if (c == u'"') {
        std::u16string s;
        if (!ReadString(s)) return nullptr;
        return TMcpJson::NewString(std::move(s));
    }
    if (c == u'-' || IsDigit(c)) return ReadNumber();
    if (c == u'[') {
        ++Pos;
        auto arr = TMcpJson::NewArray();
        SkipSpace();
        // The empty array is handled before the loop, because the loop demands a value after each
        // comma; that is also how "[1,]" gets rejected.
        if (Pos <= Text.size() && Text[Pos - 1] == u']') {
            ++Pos;
            return arr;
        }
        while (true) {
            auto item = ReadValue(Depth + 1);
            if (!item) return nullptr;
            arr->Add(std::move(item));
            SkipSpace();
            if (Pos > Text.size()) return nullptr;
            char16_t d = Text[Pos - 1];
            ++Pos;
            if (d == u']') return arr;
            if (d != u',') return nullptr;
        }
    }
    if (c == u'{') {
        ++Pos;
        auto obj = TMcpJson::NewObject();
        SkipSpace();
        if (Pos <= Text.size() && Text[Pos - 1] == u'}') {
            ++Pos;
            return obj;
        }
        while (true) {
            SkipSpace();
            std::u16string key;
            if (!ReadString(key)) return nullptr;
            SkipSpace();
            if (Pos > Text.size() || Text[Pos - 1] != u':') return nullptr;
            ++Pos;
            auto item = ReadValue(Depth + 1);
            if (!item) return nullptr;
            // For duplicate names the last value wins, in the place of the first one.
            obj->Add(key, std::move(item));
            SkipSpace();
            if (Pos > Text.size()) return nullptr;
            char16_t d = Text[Pos - 1];
            ++Pos;
            if (d == u'}') return obj;
            if (d != u',') return nullptr;
        }
    }
    if (c == u't') return ReadWord(u"true") ? TMcpJson::NewBoolean(true) : nullptr;
    if (c == u'f') return ReadWord(u"false") ? TMcpJson::NewBoolean(false) : nullptr;
    if (c == u'n') return ReadWord(u"null") ? TMcpJson::NewNull() : nullptr;
    return nullptr;
}

// Value is emptied first and set only on full success, so after false it is null and never holds
// an earlier result.
bool ParseJson(const std::u16string& Text, TMcpJsonPtr& Value) {
    Value.reset();
    TJsonReader reader;
    reader.Text = Text;
    reader.Pos = 1;
    auto v = reader.ReadValue(0);
    if (!v) return false;
    reader.SkipSpace();
    // Anything but blanks behind the first value makes the whole text invalid, as in "1 2".
    if (reader.Pos <= reader.Text.size()) return false;
    Value = std::move(v);
    return true;
}

// ---- numbers --------------------------------------------------------------

namespace {

// Unsigned big integer, little-endian 32-bit limbs; just what the exact
// comparison of a decimal text with a binary halfway point needs.
struct TBigInt {
    // Zero is the empty list. High zero limbs may appear after a division and have to be trimmed
    // before sizes are compared.
    std::vector<uint32_t> L;

    explicit TBigInt(uint64_t v = 0) {
        while (v) {
            L.push_back(static_cast<uint32_t>(v));
            v >>= 32;
        }
    }
    void MulSmall(uint32_t m) {
        uint64_t carry = 0;
        for (auto& limb : L) {
            // The product of two 32-bit numbers plus a 32-bit carry always fits in 64 bits.
            uint64_t t = static_cast<uint64_t>(limb) * m + carry;
            limb = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) L.push_back(static_cast<uint32_t>(carry));
    }
    void AddSmall(uint32_t a) {
        uint64_t carry = a;
        for (size_t i = 0; carry && i < L.size(); ++i) {
            uint64_t t = static_cast<uint64_t>(L[i]) + carry;
            L[i] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        if (carry) L.push_back(static_cast<uint32_t>(carry));
    }
    void MulPow10(int n) {
        // 10^9 is the largest power of ten that fits in a limb, so n = 20 takes two such steps and
        // one multiplication by 100.
        while (n >= 9) {
            MulSmall(1000000000u);
            n -= 9;
        }
        static const uint32_t small[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (n > 0) MulSmall(small[n]);
    }
    void ShiftLeft(int bits) {
        if (L.empty() || bits <= 0) return;
        int words = bits / 32, rest = bits % 32;
        // A rest of 0 must skip the bit shift, since shifting a 32-bit limb by 32 is undefined.
        // For 70 bits, words is 2 and rest is 6.
        if (rest) {
            uint32_t carry = 0;
            for (auto& limb : L) {
                uint32_t next = limb >> (32 - rest);
                limb = (limb << rest) | carry;
                carry = next;
            }
            if (carry) L.push_back(carry);
        }
        L.insert(L.begin(), static_cast<size_t>(words), 0u);
    }
    // Long division from the highest limb down: the number becomes the quotient and the remainder
    // is returned. The remainder stays below d, so each partial quotient fits in 32 bits.
    uint32_t DivSmall(uint32_t d) {
        uint64_t rest = 0;
        for (size_t i = L.size(); i-- > 0;) {
            uint64_t cur = (rest << 32) | L[i];
            L[i] = static_cast<uint32_t>(cur / d);
            rest = cur % d;
        }
        Trim();
        return static_cast<uint32_t>(rest);
    }
    std::string ToDecimal() const {
        TBigInt v = *this;
        v.Trim();
        if (v.L.empty()) return "0";
        std::string out;
        while (!v.L.empty()) {
            // Takes nine digits at a time, lowest first. 1234567890123 gives 567890123 and then
            // 1234, padded to 000001234; the padding is removed below before the digits are
            // reversed.
            uint32_t chunk = v.DivSmall(1000000000u);
            for (int i = 0; i < 9; ++i) {
                out.push_back(static_cast<char>('0' + chunk % 10));
                chunk /= 10;
            }
        }
        while (out.size() > 1 && out.back() == '0')
            out.pop_back();
        return std::string(out.rbegin(), out.rend());
    }
    void Trim() {
        while (!L.empty() && L.back() == 0)
            L.pop_back();
    }
    // Takes copies so that it can trim them; with no high zero limbs, the longer number is the
    // larger one.
    static int Compare(TBigInt a, TBigInt b) {
        a.Trim();
        b.Trim();
        if (a.L.size() != b.L.size()) return a.L.size() < b.L.size() ? -1 : 1;
        for (size_t i = a.L.size(); i-- > 0;)
            if (a.L[i] != b.L[i]) return a.L[i] < b.L[i] ? -1 : 1;
        return 0;
    }
};

struct TDecimal {
    TBigInt Digits;
    int Exp10 = 0; // value = Digits * 10^Exp10
};

// Compares Dec with P * 2^F exactly.
int CompareWithBinary(const TDecimal& Dec, uint64_t P, int F) {
    // Negative exponents are moved to the other side as factors, so both sides stay integers and
    // nothing is rounded. For 0.5 against 1 * 2^-1, left is 5 shifted to 10 and right is 1 * 10,
    // which compare as equal.
    TBigInt left = Dec.Digits, right(P);
    if (Dec.Exp10 >= 0)
        left.MulPow10(Dec.Exp10);
    else
        right.MulPow10(-Dec.Exp10);
    if (F >= 0)
        right.ShiftLeft(F);
    else
        left.ShiftLeft(-F);
    return TBigInt::Compare(left, right);
}

// Splits v into m * 2^e and ignores its sign. 1.0 has a biased exponent of 1023 and gives m =
// 2^52, e = -52.
void Decompose(double v, uint64_t& m, int& e, int& biased) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    biased = static_cast<int>((bits >> 52) & 0x7ff);
    uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
    // Subnormals have no implicit leading bit and share the exponent of the smallest normal
    // numbers.
    if (biased == 0) {
        m = frac;
        e = -1074;
    } else {
        m = frac | (uint64_t(1) << 52);
        e = biased - 1075;
    }
}

} // namespace

// Expects text that already fits the JSON number grammar; it reports no errors. The result is the
// nearest double, with ties going to the even mantissa.
double JsonTextToNumber(const std::u16string& Text) {
    size_t i = 0;
    bool negative = false;
    if (i < Text.size() && Text[i] == u'-') {
        negative = true;
        ++i;
    }
    std::string digits;
    long exp10 = 0;
    while (i < Text.size() && IsDigit(Text[i])) {
        // Leading zeros are dropped, but those after the point still lower exp10: "0.05" becomes
        // digits "5" with exp10 = -2.
        if (!digits.empty() || Text[i] != u'0') digits.push_back(static_cast<char>(Text[i]));
        ++i;
    }
    if (i < Text.size() && Text[i] == u'.') {
        ++i;
        while (i < Text.size() && IsDigit(Text[i])) {
            if (!digits.empty() || Text[i] != u'0') digits.push_back(static_cast<char>(Text[i]));
            --exp10;
            ++i;
        }
    }
    if (i < Text.size() && (Text[i] == u'e' || Text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < Text.size() && (Text[i] == u'+' || Text[i] == u'-')) {
            expNegative = Text[i] == u'-';
            ++i;
        }
        long e = 0;
        while (i < Text.size() && IsDigit(Text[i])) {
            // Stops growing once e reaches 100000, so a long exponent cannot overflow; the
            // remaining digits are still consumed.
            if (e < 100000) e = e * 10 + (Text[i] - u'0');
            ++i;
        }
        exp10 += expNegative ? -e : e;
    }
    // Moves trailing zeros into the exponent, so "1200" becomes "12" with exp10 = 2. The last
    // digit is nonzero from here on, which the cut at 780 digits relies on.
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        ++exp10;
    }
    const double sign = negative ? -1.0 : 1.0;
    if (digits.empty()) return negative ? -0.0 : 0.0;
    long k = static_cast<long>(digits.size());
    // The value lies between 10^(k+exp10-1) and 10^(k+exp10). From 311 on it is at least 10^310,
    // above the largest double; below -330 it is under half the smallest subnormal. These exits
    // also keep the big integers small.
    if (k + exp10 >= 311) return sign * std::numeric_limits<double>::infinity();
    if (k + exp10 < -330) return sign * 0.0;
    // Fast path: up to 15 digits and powers of ten up to 10^22 are exact doubles, so the single
    // multiplication or division rounds just once and gives the correct result.
    if (k <= 15 && exp10 >= -22 && exp10 <= 22) {
        static const double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        double d = static_cast<double>(std::stoll(digits));
        d = exp10 >= 0 ? d * pow10[exp10] : d / pow10[-exp10];
        return sign * d;
    }
    // No halfway point between doubles needs as many as 780 significant digits, so the tail
    // matters only by being nonzero. One digit 1 stands in for it. With k = 800 and exp10 = 0,
    // exp10 becomes 20 and then 19, and 781 + 19 still gives 800.
    if (k > 780) {
        exp10 += k - 780;
        digits.resize(780);
        digits.push_back('1');
        --exp10;
        k = 781;
    }
    TDecimal dec;
    dec.Exp10 = static_cast<int>(exp10);
    for (char c : digits) {
        dec.Digits.MulSmall(10);
        dec.Digits.AddSmall(static_cast<uint32_t>(c - '0'));
    }
    // The estimate: the first 17 digits through the standard conversion, which
    // reads "." whatever the locale says.
    std::string head = digits.substr(0, 17);
    head += "e" + std::to_string(exp10 + k - static_cast<long>(head.size()));
    double est = 0;
    auto res = std::from_chars(head.data(), head.data() + head.size(), est);
    // from_chars leaves est unchanged when out of range, so the decimal magnitude has to tell
    // overflow from underflow.
    if (res.ec == std::errc::result_out_of_range)
        est = exp10 + k > 0 ? std::numeric_limits<double>::max() : 0.0;
    else if (res.ec != std::errc() || std::isnan(est) || est < 0)
        est = 1;
    if (std::isinf(est)) est = std::numeric_limits<double>::max();
    const double minSub = std::numeric_limits<double>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    // The loop below stops at zero, so the choice between zero and the smallest subnormal is made
    // here; an exact tie goes to zero, the even neighbour.
    if (est == 0) {
        // Half of the smallest subnormal is 2^-1075.
        if (CompareWithBinary(dec, 1, -1075) <= 0) return sign * 0.0;
        est = minSub;
    }
    // Each round compares the decimal with the halfway points around est and moves est by at most
    // one double, until the decimal lies between them.
    for (int round = 0; round < 2000; ++round) {
        if (est == 0) break;
        uint64_t m;
        int e, biased;
        Decompose(est, m, e, biased);
        // With est = m * 2^e, the point halfway to the next double is (2m + 1) * 2^(e-1).
        int c = CompareWithBinary(dec, 2 * m + 1, e - 1);
        if (c > 0) {
            est = std::nextafter(est, inf);
            if (std::isinf(est)) break;
            continue;
        }
        if (c == 0) {
            // On a tie an odd mantissa gives way to its even neighbour. At the largest double this
            // step yields infinity, as IEEE rounding requires.
            if (m & 1) est = std::nextafter(est, inf);
            break;
        }
        int lower;
        // At a power of two the doubles below lie twice as close, so the lower halfway point is
        // only a quarter step away: (4m - 1) * 2^(e-2). For biased = 1 the spacing below does not
        // shrink, hence the exception.
        if (m == (uint64_t(1) << 52) && biased > 1)
            lower = CompareWithBinary(dec, 4 * m - 1, e - 2);
        else
            lower = CompareWithBinary(dec, 2 * m - 1, e - 1);
        if (lower > 0) break;
        if (lower == 0) {
            if (m & 1) est = std::nextafter(est, 0.0);
            break;
        }
        est = std::nextafter(est, 0.0);
    }
    return sign * est;
}

bool IsSafeInteger(double Value) {
    // The limit is 2^53 - 1. Within it the cast to long long in NumberToJson is exact.
    return std::isfinite(Value) && std::trunc(Value) == Value && std::fabs(Value) <= 9007199254740991.0;
}

namespace {

// Digits is taken as an integer scaled by 10^Exponent. No sign is handled, which is why
// NumberToJson passes the absolute value.
bool ReadsBackAs(const std::string& Digits, int Exponent, double Value) {
    std::string text = Digits + "e" + std::to_string(Exponent);
    return JsonTextToNumber(std::u16string(text.begin(), text.end())) == Value;
}

// The shortest digits d1...dk and n with Value = 0.d1...dk * 10^n that read
// back as Value: the exact decimal expansion, cut to i digits (A) or cut and
// raised by one in the last digit (B), for i = 1 up to 17.
void ShortestDigits(double Value, std::string& Digits, int& N) {
    uint64_t m;
    int e, biased;
    Decompose(Value, m, e, biased);
    TBigInt exact(m);
    int q = 0; // Value = exact * 10^q
    if (e >= 0) {
        exact.ShiftLeft(e);
    } else {
        // For negative e, m * 2^e equals m * 5^-e * 10^e, so multiplying by 5 keeps the expansion
        // an exact integer. For 0.5 it is 5 followed by 52 zeros with q = -53, so N = 53 - 53 = 0.
        for (int i = 0; i < -e; ++i)
            exact.MulSmall(5);
        q = e;
    }
    std::string expansion = exact.ToDecimal();
    const int length = static_cast<int>(expansion.size());
    N = length + q;
    Digits = expansion;
    // If no shorter cut reads back, the full expansion set above stands; it is exact.
    for (int i = 1; i <= 17 && i < length; ++i) {
        std::string a = expansion.substr(0, static_cast<size_t>(i)), b = a;
        int bN = N;
        int at = i - 1;
        // Carries through nines: "199" becomes "200". When all digits are nines, "99" becomes "1"
        // and the decimal point moves by one through bN.
        while (at >= 0 && b[static_cast<size_t>(at)] == '9')
            b[static_cast<size_t>(at--)] = '0';
        if (at < 0) {
            b = "1";
            ++bN;
        } else {
            ++b[static_cast<size_t>(at)];
        }
        const bool readA = ReadsBackAs(a, N - i, Value);
        const bool readB = ReadsBackAs(b, bN - static_cast<int>(b.size()), Value);
        if (!readA && !readB) continue;
        bool takeB = readB && !readA;
        if (readA && readB) {
            // When both candidates read back, the one nearer to the exact value wins. The first
            // dropped digit decides unless it is 5; then any later nonzero digit means raising,
            // and an exact half goes to the even last digit.
            const char next = expansion[static_cast<size_t>(i)];
            const bool more =
                expansion.find_first_not_of('0', static_cast<size_t>(i) + 1) != std::string::npos;
            if (next != '5')
                takeB = next > '5';
            else
                takeB = more || (a.back() - '0') % 2 != 0;
        }
        Digits = takeB ? b : a;
        if (takeB) N = bN;
        break;
    }
    while (Digits.size() > 1 && Digits.back() == '0')
        Digits.pop_back();
}

} // namespace

std::u16string NumberToJson(double Value) {
    if (std::isnan(Value) || std::isinf(Value)) return u"null";
    // Also catches negative zero, which is written without its sign.
    if (Value == 0) return u"0";
    if (IsSafeInteger(Value)) return U16(std::to_string(static_cast<long long>(Value)).c_str());
    std::string digits;
    int n;
    ShortestDigits(std::fabs(Value), digits, n);
    int k = static_cast<int>(digits.size());
    std::string out;
    // With k digits and the point after position n: 1e20 (n = 21) is written out in full, "15"
    // with n = 1 gives 1.5, and "1" with n = -5 gives 0.000001. Beyond these bounds the exponent
    // form follows: n = 22 gives 1e+21 and n = -6 gives 1e-7.
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, static_cast<size_t>(n)) + "." + digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(static_cast<size_t>(-n), '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += n - 1 >= 0 ? "e+" + std::to_string(n - 1) : "e-" + std::to_string(1 - n);
    }
    if (Value < 0) out.insert(out.begin(), '-');
    return U16(out.c_str());
}

// ---- writer ---------------------------------------------------------------

std::u16string QuoteJson(const std::u16string& Text) {
    static const char hex[] = "0123456789abcdef";
    std::u16string out;
    out.reserve(Text.size() + 2);
    out.push_back(u'"');
    auto escapeUnit = [&](char16_t c) {
        out += u"\\u";
        out.push_back(static_cast<char16_t>(hex[(c >> 12) & 15]));
        out.push_back(static_cast<char16_t>(hex[(c >> 8) & 15]));
        out.push_back(static_cast<char16_t>(hex[(c >> 4) & 15]));
        out.push_back(static_cast<char16_t>(hex[c & 15]));
    };
    for (size_t i = 0; i < Text.size(); ++i) {
        char16_t c = Text[i];
        switch (c) {
        case u'\b':
            out += u"\\b";
            continue;
        case u'\t':
            out += u"\\t";
            continue;
        case u'\n':
            out += u"\\n";
            continue;
        case u'\f':
            out += u"\\f";
            continue;
        case u'\r':
            out += u"\\r";
            continue;
        case u'"':
            out += u"\\\"";
            continue;
        case u'\\':
            out += u"\\\\";
            continue;
        default:
            break;
        }
        if (c < 0x20) {
            escapeUnit(c);
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            // A proper surrogate pair is copied as two units, and the index moves past the second
            // so that it isn't taken for a lone one. Lone surrogates are escaped, which keeps the
            // output valid UTF-16.
            if (i + 1 < Text.size() && Text[i + 1] >= 0xDC00 && Text[i + 1] <= 0xDFFF) {
                out.push_back(c);
                out.push_back(Text[++i]);
            } else {
                escapeUnit(c);
            }
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            escapeUnit(c);
        } else {
            out.push_back(c);
        }
    }
    out.push_back(u'"');
    return out;
}

// An ECMAScript array index: canonical decimal below 2^32 - 1.
static bool ArrayIndex(const std::u16string& Key, uint64_t& Index) {
    // Ten digits at most cannot overflow v. "01" is not canonical and counts as an ordinary name.
    if (Key.empty() || Key.size() > 10) return false;
    if (Key.size() > 1 && Key[0] == u'0') return false;
    uint64_t v = 0;
    for (char16_t c : Key) {
        if (!IsDigit(c)) return false;
        v = v * 10 + static_cast<uint64_t>(c - u'0');
    }
    if (v >= 4294967295ull) return false;
    Index = v;
    return true;
}

static void WriteValue(const TMcpJson& Value, std::u16string& Out) {
    switch (Value.Kind()) {
    case jkNull:
        Out += u"null";
        break;
    case jkBoolean:
        Out += Value.AsBoolean() ? u"true" : u"false";
        break;
    case jkNumber:
        Out += NumberToJson(Value.AsNumber());
        break;
    case jkString:
        Out += QuoteJson(Value.AsString());
        break;
    case jkArray:
        Out.push_back(u'[');
        for (int i = 0; i < Value.Count(); ++i) {
            if (i) Out.push_back(u',');
            WriteValue(*Value.GetItem(i), Out);
        }
        Out.push_back(u']');
        break;
    case jkObject: {
        // Members named by array indexes come first in numeric order, the others after them in
        // insertion order, as ECMAScript enumerates properties. Keys b, 10, 2 are written as 2,
        // 10, b; a sort by text would put 10 before 2.
        std::vector<std::pair<uint64_t, int>> indexed;
        std::vector<int> named;
        for (int i = 0; i < Value.Count(); ++i) {
            uint64_t index;
            if (ArrayIndex(Value.GetKey(i), index))
                indexed.emplace_back(index, i);
            else
                named.push_back(i);
        }
        std::sort(indexed.begin(), indexed.end());
        Out.push_back(u'{');
        bool first = true;
        // Both loops share this lambda and its first flag, so a comma also separates the last
        // indexed member from the first named one.
        auto member = [&](int i) {
            if (!first) Out.push_back(u',');
            first = false;
            Out += QuoteJson(Value.GetKey(i));
            Out.push_back(u':');
            WriteValue(*Value.GetItem(i), Out);
        };
        for (auto& p : indexed)
            member(p.second);
        for (int i : named)
            member(i);
        Out.push_back(u'}');
        break;
    }
    }
}

std::u16string JsonToText(const TMcpJson& Value) {
    std::u16string out;
    WriteValue(Value, out);
    return out;
}

static bool IsTrimSpace(char16_t c) {
    // The set that ECMAScript's trim removes, including the no-break space, the line and paragraph
    // separators and the byte order mark.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

std::u16string TrimText(const std::u16string& Text) {
    size_t b = 0, e = Text.size();
    // The test b < e also covers a text of blanks only: b reaches e and the result is empty.
    while (b < e && IsTrimSpace(Text[b]))
        ++b;
    while (e > b && IsTrimSpace(Text[e - 1]))
        --e;
    return Text.substr(b, e - b);
}
