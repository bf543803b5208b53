#include "ai/host/ChatGPTToml.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const QString KServers = QStringLiteral("mcp_servers");
const QString KVexa = QStringLiteral("Vexa");
const QString KOldVexa = QStringLiteral("vexa");
const QString KCommand = QStringLiteral("command");
const QString KArgs = QStringLiteral("args");
const QString KEnv = QStringLiteral("env");
const QString KPasswordKey = QStringLiteral("VEXA_AI_PASSWORD");

[[noreturn]] void Fail() {
    throw ETomlRead();
}

// Classes of the ASCII characters: bare key characters, and those that end
// a bare value.
enum : unsigned char { ccBare = 1, ccValueEnd = 2 };
struct TCharClasses {
    unsigned char Of[128] = {};
    constexpr TCharClasses() {
        for (int C = 0; C < 128; ++C) {
            if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '_' ||
                C == '-')
                Of[C] |= ccBare;
        }
        for (char C : {'\t', '\n', '\r', ' ', '#', ',', ']', '}'})
            Of[int(C)] |= ccValueEnd;
    }
};
constexpr TCharClasses KClasses;

// The values of the hexadecimal digits, -1 for the other ASCII characters.
struct THexDigits {
    signed char Of[128] = {};
    constexpr THexDigits() {
        for (int C = 0; C < 128; ++C)
            Of[C] = C >= '0' && C <= '9'   ? char(C - '0')
                    : C >= 'a' && C <= 'f' ? char(C - 'a' + 10)
                    : C >= 'A' && C <= 'F' ? char(C - 'A' + 10)
                                           : -1;
    }
};
constexpr THexDigits KHexDigits;
[[gnu::always_inline]] inline int Hex(char16_t C) {
    return C < 128 ? KHexDigits.Of[C] : -1;
}

bool IsBareKeyChar(char16_t C) {
    return C < 128 && (KClasses.Of[C] & ccBare);
}
bool EndsBareValue(char16_t C) {
    return C < 128 && (KClasses.Of[C] & ccValueEnd);
}

#if defined(__SSE2__)
// Sixteen characters as bytes: those above U+00FF become 0xFF and those from
// U+8000 on 0x00, neither of them a character searched for here.
[[gnu::always_inline]] inline __m128i Load16(const char16_t* S) {
    return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + 8)));
}
#endif

// The first position from P on (below N) that holds no bare key character.
[[gnu::always_inline]] inline qsizetype SkipBareKey(const char16_t* S, qsizetype P, qsizetype N) {
#if defined(__SSE2__)
    // A range test in two steps: the lane less the range's start, moved by
    // half the lane's range, is below the range's size as a signed number
    // (characters below the start wrap round to the top and fall outside).
    // Letters are tested as lower case: setting bit 5 maps "A"-"Z" onto
    // "a"-"z" and no other character into them.
    {
        const __m128i LetterFrom = _mm_set1_epi8(char(0x80 - 'a')), LetterSize = _mm_set1_epi8(char(-0x80 + 26));
        const __m128i DigitFrom = _mm_set1_epi8(char(0x80 - '0')), DigitSize = _mm_set1_epi8(char(-0x80 + 10));
        const __m128i Lower = _mm_set1_epi8(0x20), Under = _mm_set1_epi8('_'), Dash = _mm_set1_epi8('-');
        for (; P + 16 <= N; P += 16) {
            const __m128i X = Load16(S + P);
            const __m128i Letter = _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(X, Lower), LetterFrom), LetterSize);
            const __m128i Digit = _mm_cmplt_epi8(_mm_add_epi8(X, DigitFrom), DigitSize);
            const __m128i Bare = _mm_or_si128(_mm_or_si128(Letter, Digit),
                                              _mm_or_si128(_mm_cmpeq_epi8(X, Under), _mm_cmpeq_epi8(X, Dash)));
            const int Other = ~_mm_movemask_epi8(Bare) & 0xFFFF;
            if (Other) return P + __builtin_ctz(unsigned(Other));
        }
    }
    // Near the end of the text, eight characters at a time.
    {
        const __m128i LetterFrom = _mm_set1_epi16(short(0x8000 - 'a')), LetterSize = _mm_set1_epi16(short(-0x8000 + 26));
        const __m128i DigitFrom = _mm_set1_epi16(short(0x8000 - '0')), DigitSize = _mm_set1_epi16(short(-0x8000 + 10));
        const __m128i Lower = _mm_set1_epi16(0x20), Under = _mm_set1_epi16('_'), Dash = _mm_set1_epi16('-');
        for (; P + 8 <= N; P += 8) {
            const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + P));
            const __m128i Letter = _mm_cmplt_epi16(_mm_add_epi16(_mm_or_si128(X, Lower), LetterFrom), LetterSize);
            const __m128i Digit = _mm_cmplt_epi16(_mm_add_epi16(X, DigitFrom), DigitSize);
            const __m128i Bare = _mm_or_si128(_mm_or_si128(Letter, Digit),
                                              _mm_or_si128(_mm_cmpeq_epi16(X, Under), _mm_cmpeq_epi16(X, Dash)));
            const int Other = ~_mm_movemask_epi8(Bare) & 0xFFFF;
            if (Other) return P + __builtin_ctz(unsigned(Other)) / 2;
        }
    }
#endif
    while (P < N && IsBareKeyChar(S[P]))
        ++P;
    return P;
}

// The first position from P on (below N) that holds one of the four
// characters (all of them ASCII), else N.
[[gnu::always_inline]] inline qsizetype FindAny(const char16_t* S, qsizetype P, qsizetype N, char16_t A,
                                                char16_t B, char16_t C, char16_t D) {
#if defined(__SSE2__)
    {
        const __m128i VA = _mm_set1_epi8(char(A)), VB = _mm_set1_epi8(char(B)), VC = _mm_set1_epi8(char(C)),
                      VD = _mm_set1_epi8(char(D));
        for (; P + 16 <= N; P += 16) {
            const __m128i X = Load16(S + P);
            const __m128i M = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(X, VA), _mm_cmpeq_epi8(X, VB)),
                                           _mm_or_si128(_mm_cmpeq_epi8(X, VC), _mm_cmpeq_epi8(X, VD)));
            if (const int Mask = _mm_movemask_epi8(M)) return P + __builtin_ctz(unsigned(Mask));
        }
    }
    {
        const __m128i VA = _mm_set1_epi16(short(A)), VB = _mm_set1_epi16(short(B)),
                      VC = _mm_set1_epi16(short(C)), VD = _mm_set1_epi16(short(D));
        for (; P + 8 <= N; P += 8) {
            const __m128i X = _mm_loadu_si128(reinterpret_cast<const __m128i*>(S + P));
            const __m128i M = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(X, VA), _mm_cmpeq_epi16(X, VB)),
                                           _mm_or_si128(_mm_cmpeq_epi16(X, VC), _mm_cmpeq_epi16(X, VD)));
            if (const int Mask = _mm_movemask_epi8(M)) return P + __builtin_ctz(unsigned(Mask)) / 2;
        }
    }
#endif
    while (P < N && S[P] != A && S[P] != B && S[P] != C && S[P] != D)
        ++P;
    return P;
}

[[gnu::always_inline]] inline int HexValue(char16_t C) {
    if (C >= u'0' && C <= u'9') return C - u'0';
    if (C >= u'a' && C <= u'f') return C - u'a' + 10;
    if (C >= u'A' && C <= u'F') return C - u'A' + 10;
    return -1;
}

bool SameName(const char16_t* S, const TTomlKeyPart& Part, bool Escaped, QStringView Name);

// One pass over the text; every rule violation raises ETomlRead.
// The end of the bare value (number, boolean, date-time) at P of S[0..N),
// P itself when there is none. A date-time may be written with a blank
// between date and time.
[[gnu::always_inline]] inline qsizetype BareValueEnd(const char16_t* S, qsizetype P, qsizetype N) {
    const qsizetype Start = P;
    while (P < N && !EndsBareValue(S[P]))
        ++P;
    if (P - Start == 10 && S[Start + 4] == u'-' && S[Start + 7] == u'-' && P + 1 < N && S[P] == u' ' &&
        S[P + 1] >= u'0' && S[P + 1] <= u'9') {
        ++P;
        while (P < N && !EndsBareValue(S[P]))
            ++P;
    }
    return P;
}

class TTomlReader {
public:
    explicit TTomlReader(const QString& Text, int At = 0)
        : S(reinterpret_cast<const char16_t*>(Text.constData())), N(Text.size()), P(At) {}

    TTomlReader(const char16_t* Text, qsizetype Size, qsizetype At) : S(Text), N(Size), P(At) {}
    qsizetype Pos() const { return P; }

    // The rare shapes the statement reader hands over: each from the
    // reader's position to past its end.
    void PassBasicRest() { ReadBasicRest(nullptr, nullptr); }
    void PassQuotedPart(bool& Escaped) {
        if (P >= N) Fail();
        if (S[P] == u'"') {
            if (Triple(u'"')) Fail();
            ReadBasic(nullptr, &Escaped);
        } else if (S[P] == u'\'') {
            if (Triple(u'\'')) Fail();
            ReadLiteral(nullptr);
        } else {
            Fail();
        }
    }
    void PassValue(bool& IsStr, bool& OneStr) { ReadValue(&IsStr, &OneStr); }
    void PassLineEnd() { ExpectLineEnd(); }

    // The value at the reader's position as TomlValueText gives it.
    QString ValueText() {
        if (P < N && S[P] == u'[') {
            ++P;
            SkipSpace();
        }
        QString Out;
        if (P >= N) return Out;
        if (S[P] == u'"' && !Triple(u'"'))
            ReadBasic(&Out);
        else if (S[P] == u'\'' && !Triple(u'\''))
            ReadLiteral(&Out);
        return Out;
    }

    // All parts of the key at the reader's position.
    void ReadKeyParts(std::vector<std::pair<TTomlKeyPart, bool>>& Parts) {
        for (;;) {
            SkipBlanks();
            bool Escaped = false, Dot = false;
            const TTomlKeyPart Part = ReadKeyPart(Escaped, Dot, nullptr, nullptr);
            Parts.push_back({Part, Escaped});
            if (!Dot) return;
        }
    }
    // At the opening quote of a single-line basic string.
    void ReadBasic(QString* Out, bool* Escaped = nullptr) {
        ++P;
        ReadBasicRest(Out, Escaped);
    }
    // Inside a single-line basic string, up to and past its closing quote.
    void ReadBasicRest(QString* Out, bool* Escaped) {
        for (;;) {
            if (!Out) P = FindAny(S, P, N, u'"', u'\\', u'\n', u'\r');
            if (P >= N) Fail();
            const char16_t C = S[P];
            if (C == u'"') {
                ++P;
                return;
            }
            if (C == u'\n' || C == u'\r') Fail();
            if (C != u'\\') {
                if (Out) Out->append(QChar(C));
                ++P;
                continue;
            }
            if (Escaped) *Escaped = true;
            ++P;
            if (P >= N) Fail();
            const char16_t E = S[P++];
            switch (E) {
            case u'"':
                AppendCodePoint(Out, U'"');
                break;
            case u'\\':
                AppendCodePoint(Out, U'\\');
                break;
            case u'b':
                AppendCodePoint(Out, 8);
                break;
            case u'e':
                AppendCodePoint(Out, 27);
                break;
            case u'f':
                AppendCodePoint(Out, 12);
                break;
            case u'n':
                AppendCodePoint(Out, 10);
                break;
            case u'r':
                AppendCodePoint(Out, 13);
                break;
            case u't':
                AppendCodePoint(Out, 9);
                break;
            case u'u':
                AppendCodePoint(Out, ReadHex(4));
                break;
            case u'U':
                AppendCodePoint(Out, ReadHex(8));
                break;
            case u'x':
                AppendCodePoint(Out, ReadHex(2));
                break;
            default:
                Fail();
            }
        }
    }

private:
    const char16_t* S;
    // Positions are of another type than the statements' int fields, so
    // that writing a statement does not make the compiler read them anew.
    qsizetype N;
    qsizetype P = 0;

    // Blanks are two characters; one test of a bit in a mask of the
    // characters up to the space tells them from any other.
    [[gnu::always_inline]] static bool IsBlank(char16_t C) {
        return C <= u' ' && ((std::uint64_t(1) << C) & ((std::uint64_t(1) << u' ') | (std::uint64_t(1) << u'\t')));
    }
    [[gnu::always_inline]] void SkipBlanks() {
        qsizetype Q = P;
        while (Q < N && IsBlank(S[Q]))
            ++Q;
        P = Q;
    }
    bool AtLineEndOrEnd() const { return P >= N || S[P] == u'\n' || S[P] == u'\r'; }
    // At a line end or the end: consumes it; a lone CR is an error.
    [[gnu::always_inline]] void ConsumeLineEnd() {
        if (P >= N) return;
        if (S[P] == u'\n') {
            ++P;
            return;
        }
        if (S[P] == u'\r' && P + 1 < N && S[P + 1] == u'\n') {
            P += 2;
            return;
        }
        Fail();
    }
    void SkipComment() { P = FindAny(S, P, N, u'\n', u'\r', u'\n', u'\r'); }
    // Blanks, an optional comment, then the line end or the end of the text.
    [[gnu::always_inline]] void ExpectLineEnd() {
        if (P + 1 < N && S[P] == u'\r' && S[P + 1] == u'\n') {
            P += 2;
            return;
        }
        if (P < N && S[P] == u'\n') {
            ++P;
            return;
        }
        SkipBlanks();
        if (P < N && S[P] == u'#') SkipComment();
        if (!AtLineEndOrEnd()) Fail();
        ConsumeLineEnd();
    }
    // Blanks, line ends and comments between array elements or table pairs.
    [[gnu::always_inline]] void SkipSpace() {
        for (;;) {
            SkipBlanks();
            if (P >= N) return;
            // A comment or a line end starts with a character up to "#".
            if (S[P] > u'#') return;
            if (S[P] == u'#') {
                SkipComment();
                continue;
            }
            if (S[P] == u'\n' || S[P] == u'\r') {
                ConsumeLineEnd();
                continue;
            }
            return;
        }
    }
    [[gnu::always_inline]] bool Triple(char16_t Q) const {
        return P + 2 < N && S[P] == Q && S[P + 1] == Q && S[P + 2] == Q;
    }
    // At the opening quote of a single-line basic string, not kept: one
    // without escapes is passed here, any other by ReadBasic.
    [[gnu::always_inline]] void SkipBasic() {
        qsizetype Q = FindAny(S, P + 1, N, u'"', u'\\', u'\n', u'\r');
        // The one-letter escapes and "\u" with four digits naming no
        // surrogate are passed here; at any other escape, a line end or the
        // end of the text, ReadBasicRest goes on (and refuses what it must).
        while (Q + 1 < N && S[Q] == u'\\') {
            const char16_t E = S[Q + 1];
            if (E == u'"' || E == u'\\' || E == u'b' || E == u'e' || E == u'f' || E == u'n' || E == u'r' ||
                E == u't') {
                Q += 2;
            } else if (E == u'u' && Q + 5 < N && HexValue(S[Q + 2]) >= 0 && HexValue(S[Q + 3]) >= 0 &&
                       HexValue(S[Q + 4]) >= 0 && HexValue(S[Q + 5]) >= 0 &&
                       !((HexValue(S[Q + 2]) << 4 | HexValue(S[Q + 3])) >= 0xD8 &&
                         (HexValue(S[Q + 2]) << 4 | HexValue(S[Q + 3])) <= 0xDF)) {
                Q += 6;
            } else {
                break;
            }
            Q = FindAny(S, Q, N, u'"', u'\\', u'\n', u'\r');
        }
        if (Q < N && S[Q] == u'"') {
            P = Q + 1;
            return;
        }
        P = Q;
        ReadBasicRest(nullptr, nullptr);
    }

    // One part at P (blanks before it skipped); Dot: a dot follows.
    [[gnu::always_inline]] TTomlKeyPart ReadKeyPart(bool& Escaped, bool& Dot, int* NameFirst, int* NameLast) {
        if (P >= N) Fail();
        const int Start = P;
        TTomlKeyPart Part;
        P = SkipBareKey(S, P, N);
        if (P > Start) {
            Part.First = Start;
            Part.Last = P;
        } else if (S[P] == u'"') {
            if (Triple(u'"')) Fail();
            ReadBasic(nullptr, &Escaped);
            Part.First = Start + 1;
            Part.Last = P - 1;
        } else if (S[P] == u'\'') {
            if (Triple(u'\'')) Fail();
            ReadLiteral(nullptr);
            Part.First = Start + 1;
            Part.Last = P - 1;
        } else {
            Fail();
        }
        if (NameFirst) {
            *NameFirst = Start;
            *NameLast = P;
        }
        SkipBlanks();
        Dot = P < N && S[P] == u'.';
        if (Dot) ++P;
        return Part;
    }
    // The key's parts go on from Head[Count]; those past the room are only
    // counted. From the key's first character (the blanks before it passed)
    // to past the blanks after it.
    [[gnu::always_inline]] void ReadKey(TTomlStatement& St, int* NameFirst, int* NameLast) {
        for (int Own = 0;; ++Own) {
            bool Escaped = false, Dot = false;
            const TTomlKeyPart Part =
                ReadKeyPart(Escaped, Dot, Own == 1 ? NameFirst : nullptr, Own == 1 ? NameLast : nullptr);
            if (St.PathSize < TTomlStatement::HeadParts) {
                St.Head[St.PathSize] = Part;
                if (Escaped) St.Escaped |= (1u << St.PathSize);
            }
            ++St.PathSize;
            if (!Dot) return;
            SkipBlanks();
        }
    }

    // A key inside an inline table: read by the same rules, its parts not
    // kept; from its first character to past the blanks after it.
    [[gnu::always_inline]] void SkipKey() {
        for (;;) {
            bool Escaped = false, Dot = false;
            ReadKeyPart(Escaped, Dot, nullptr, nullptr);
            if (!Dot) return;
            SkipBlanks();
        }
    }

    void AppendCodePoint(QString* Out, char32_t Cp) {
        if (Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) Fail();
        if (!Out) return;
        if (Cp > 0xFFFF) {
            Out->append(QChar(char16_t(0xD800 + ((Cp - 0x10000) >> 10))));
            Out->append(QChar(char16_t(0xDC00 + ((Cp - 0x10000) & 0x3FF))));
        } else {
            Out->append(QChar(char16_t(Cp)));
        }
    }
    char32_t ReadHex(int Digits) {
        char32_t V = 0;
        for (int i = 0; i < Digits; ++i) {
            if (P >= N) Fail();
            const int H = HexValue(S[P]);
            if (H < 0) Fail();
            if (V > 0x10FFFF) Fail(); // keeps the sum from running over
            V = V * 16 + char32_t(H);
            ++P;
        }
        return V;
    }

    // At the opening quote of a single-line literal string, not kept.
    [[gnu::always_inline]] void SkipLiteral() {
        P = FindAny(S, P + 1, N, u'\'', u'\n', u'\r', u'\r');
        if (P >= N || S[P] != u'\'') Fail();
        ++P;
    }
    void ReadLiteral(QString* Out) {
        ++P;
        const int Start = P;
        P = FindAny(S, P, N, u'\'', u'\n', u'\r', u'\r');
        if (P >= N || S[P] != u'\'') Fail();
        if (Out) Out->append(QString(reinterpret_cast<const QChar*>(S + Start), P - Start));
        ++P;
    }
    // At three delimiters; skipped, not decoded.
    void SkipMultiLine(char16_t Q) {
        P += 3;
        for (;;) {
            if (P >= N) Fail();
            const char16_t C = S[P];
            if (Q == u'"' && C == u'\\') {
                P += 2;
                continue;
            }
            if (C == Q) {
                int Run = 0;
                while (P < N && S[P] == Q) {
                    ++Run;
                    ++P;
                }
                if (Run >= 6) Fail();
                if (Run >= 3) return;
                continue;
            }
            ++P;
        }
    }

    // A value inside an array or an inline table: single-line strings and
    // bare values are taken here as ReadValue takes them, the others by it.
    // Whether it is a single-line string.
    [[gnu::always_inline]] bool ReadElement() {
        const char16_t V = P < N ? S[P] : u'\0';
        if (V == u'"' && !Triple(u'"')) {
            SkipBasic();
            return true;
        }
        if (V == u'\'' && !Triple(u'\'')) {
            SkipLiteral();
            return true;
        }
        if (V != u'"' && V != u'\'' && V != u'[' && V != u'{') {
            ReadBare();
            return false;
        }
        bool Str = false, One = false;
        ReadValue(&Str, &One);
        return Str;
    }

    // At "[": the array up to past its "]"; whether it holds exactly one
    // element, a single-line string.
    [[gnu::always_inline]] bool ReadArray() {
        ++P;
        int Count = 0;
        bool FirstStr = false;
        for (;;) {
            SkipSpace();
            if (P >= N) Fail();
            if (S[P] == u']') {
                ++P;
                break;
            }
            const bool ElemStr = ReadElement();
            if (Count == 0) FirstStr = ElemStr;
            ++Count;
            SkipSpace();
            if (P >= N) Fail();
            if (S[P] == u',') {
                ++P;
                continue;
            }
            if (S[P] != u']') Fail();
            ++P;
            break;
        }
        return Count == 1 && FirstStr;
    }
    // At "{": the inline table up to past its "}".
    [[gnu::always_inline]] void ReadInlineTable() {
        ++P;
        SkipSpace();
        if (P < N && S[P] == u'}') {
            ++P;
            return;
        }
        for (;;) {
            // A bare key, one blank, "=" and one blank in one step, as
            // at the start of a line.
            const qsizetype KeyEnd = SkipBareKey(S, P, N);
            if (KeyEnd > P && KeyEnd + 3 <= N && S[KeyEnd] == u' ' && S[KeyEnd + 1] == u'=' &&
                S[KeyEnd + 2] == u' ') {
                P = KeyEnd + 3;
            } else {
                SkipKey();
                if (P >= N || S[P] != u'=') Fail();
                ++P;
            }
            SkipBlanks();
            ReadElement();
            SkipSpace();
            if (P >= N) Fail();
            if (S[P] == u',') {
                ++P;
                SkipSpace();
                continue;
            }
            if (S[P] != u'}') Fail();
            ++P;
            return;
        }
    }

    void ReadValue(bool* IsStr, bool* OneStr) {
        if (P >= N) Fail();
        const char16_t C = S[P];
        if (C == u'"') {
            if (Triple(u'"')) {
                SkipMultiLine(u'"');
            } else {
                SkipBasic();
                *IsStr = true;
            }
        } else if (C == u'\'') {
            if (Triple(u'\'')) {
                SkipMultiLine(u'\'');
            } else {
                SkipLiteral();
                *IsStr = true;
            }
        } else if (C == u'[') {
            *OneStr = ReadArray();
        } else if (C == u'{') {
            ReadInlineTable();
        } else {
            ReadBare();
        }
    }

    // A bare value (number, boolean, date-time) at P; none there is an error.
    [[gnu::always_inline]] void ReadBare() {
        const qsizetype End = BareValueEnd(S, P, N);
        if (End == P) Fail();
        P = End;
    }
};

// The statement reader. The text, its length, the position and the vector
// constants of the scans stay in registers: every step is a function from
// the position it starts at to the one past what it read. It reads the
// common shapes (bare keys, single-line strings with the common escapes,
// bare values) itself; the others (quoted key parts, other escapes,
// multi-line strings, arrays and inline tables, comments after a
// statement) are read by a TTomlReader put at the same position, so that
// the grammar of each is written once.
using TPos = qsizetype;

[[gnu::always_inline]] inline bool IsBlankChar(char16_t C) {
    // Most characters are past the space: one comparison tells them.
    return C <= u' ' && (C == u' ' || C == u'\t');
}
// The index of the lowest set bit of a nonzero mask, as a position (the
// builtin gives an int, which costs a widening at every use).
[[gnu::always_inline]] inline TPos LowestBit(std::uint64_t M) {
#if defined(__x86_64__)
    std::uint64_t I;
    asm("bsfq %1, %0" : "=r"(I) : "rm"(M) : "cc");
    return TPos(I);
#else
    return TPos(__builtin_ctzll(M));
#endif
}
// Two characters as one number.
[[gnu::always_inline]] inline std::uint32_t Chars2(const char16_t* At) {
    std::uint32_t V;
    std::memcpy(&V, At, sizeof V);
    return V;
}
constexpr std::uint32_t KCrLf = std::uint32_t(u'\n') << 16 | u'\r';

// The scans past their first sixteen characters.
[[gnu::noinline]] TPos BareKeyEnd(const char16_t* S, TPos P, TPos N) {
    return SkipBareKey(S, P, N);
}
[[gnu::noinline]] TPos BasicStopFrom(const char16_t* S, TPos P, TPos N) {
    return FindAny(S, P, N, u'"', u'\\', u'\n', u'\r');
}
[[gnu::noinline]] TPos LiteralStopFrom(const char16_t* S, TPos P, TPos N) {
    return FindAny(S, P, N, u'\'', u'\n', u'\r', u'\r');
}
[[gnu::noinline]] TPos LineStopFrom(const char16_t* S, TPos P, TPos N) {
    return FindAny(S, P, N, u'\n', u'\r', u'\n', u'\r');
}

[[gnu::noinline]] TPos PastLineEndRest(const char16_t* S, TPos N, TPos P) {
    TTomlReader R(S, N, P);
    R.PassLineEnd();
    return R.Pos();
}
[[gnu::noinline]] TPos PastBasicRest(const char16_t* S, TPos N, TPos P) {
    TTomlReader R(S, N, P);
    R.PassBasicRest();
    return R.Pos();
}
// A value: the position past it, and whether it is an array of exactly one
// single-line string.
struct TValueEnd {
    TPos End;
    bool OneStr;
};
[[gnu::noinline]] TValueEnd PastValueRest(const char16_t* S, TPos N, TPos P) {
    TTomlReader R(S, N, P);
    bool IsStr = false, OneStr = false;
    R.PassValue(IsStr, OneStr);
    return {R.Pos(), OneStr};
}
// A quoted key part: the position past it, and whether it has escapes.
struct TQuotedPart {
    TPos End;
    bool Escaped;
};
[[gnu::noinline]] TQuotedPart PastQuotedPart(const char16_t* S, TPos N, TPos P) {
    TTomlReader R(S, N, P);
    bool Escaped = false;
    R.PassQuotedPart(Escaped);
    return {R.Pos(), Escaped};
}

// Most tables are of other servers or no server at all: a part of another
// length is told apart without comparing names.
bool IsServerPath(const char16_t* S, const TTomlStatement& St) {
    if (St.PathSize < 2) return false;
    const auto MayBe = [&](int I, qsizetype Size) {
        return ((St.Escaped >> I) & 1u) || St.Head[I].Last - St.Head[I].First == Size;
    };
    if (!MayBe(0, KServers.size()) || !MayBe(1, KVexa.size())) return false;
    const auto HeadIs = [&](int I, QStringView Name) {
        return SameName(S, St.Head[I], (St.Escaped >> I) & 1u, Name);
    };
    return HeadIs(0, KServers) && (HeadIs(1, KVexa) || HeadIs(1, KOldVexa));
}

// The path a key-value takes from its header.
struct TTablePath {
    int PathSize = 0;
    unsigned char Escaped = 0;
    TTomlKeyPart Head[TTomlStatement::HeadParts];
};

// The character after the text is 0 (as in every string that owns its
// characters): a test for any other character needs no test of the
// position first.
class TStatementReader {
public:
    TStatementReader(const char16_t* Text, TPos Size) : S(Text), N(Size) {}
    TTomlStatements Read();

private:
    const char16_t* const S;
    const TPos N;

#if defined(__SSE2__)
    // The scans' constants, made once. Loaded through an empty asm they are
    // values the compiler cannot fold back into loads from memory at every
    // scan, so they stay in registers.
    static __m128i Opaque(__m128i V) {
        asm("" : "+x"(V));
        return V;
    }
    // A bare key character: a letter (bit 5 set maps "A"-"Z" onto "a"-"z"
    // and no other character into them), a digit, "_" or "-". Each range is
    // tested in two steps: the lane less the range's start, moved by half
    // the lane's range, is above the range's last as a signed number when
    // outside it (characters below the start wrap round to the top).
    const __m128i Lower = Opaque(_mm_set1_epi8(0x20));
    const __m128i LetterFrom = Opaque(_mm_set1_epi8(char(0x80 - 'a')));
    const __m128i LetterLast = Opaque(_mm_set1_epi8(char(-0x80 + 25)));
    const __m128i DigitFrom = Opaque(_mm_set1_epi8(char(0x80 - '0')));
    const __m128i DigitLast = Opaque(_mm_set1_epi8(char(-0x80 + 9)));
    const __m128i Under = Opaque(_mm_set1_epi8('_'));
    const __m128i Dash = Opaque(_mm_set1_epi8('-'));
    const __m128i Quote = Opaque(_mm_set1_epi8('"'));
    const __m128i Apostrophe = Opaque(_mm_set1_epi8('\''));
    const __m128i Backslash = Opaque(_mm_set1_epi8('\\'));
    const __m128i Lf = Opaque(_mm_set1_epi8('\n'));
    const __m128i Cr = Opaque(_mm_set1_epi8('\r'));

    // Bit I: S[P + I] is no bare key character (sixteen of them).
    [[gnu::always_inline]] std::uint64_t NotBare16(TPos P) const {
        const __m128i X = Load16(S + P);
        const __m128i NotLetter =
            _mm_cmpgt_epi8(_mm_add_epi8(_mm_or_si128(X, Lower), LetterFrom), LetterLast);
        const __m128i NotDigit = _mm_cmpgt_epi8(_mm_add_epi8(X, DigitFrom), DigitLast);
        const __m128i Sign = _mm_or_si128(_mm_cmpeq_epi8(X, Under), _mm_cmpeq_epi8(X, Dash));
        return std::uint64_t(
            unsigned(_mm_movemask_epi8(_mm_andnot_si128(Sign, _mm_and_si128(NotLetter, NotDigit)))));
    }
    // Bit I: S[P + I] ends a basic string's plain run, a literal string or
    // a comment.
    [[gnu::always_inline]] std::uint64_t BasicStops16(TPos P) const {
        const __m128i X = Load16(S + P);
        return std::uint64_t(unsigned(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(X, Quote), _mm_cmpeq_epi8(X, Backslash)),
                         _mm_or_si128(_mm_cmpeq_epi8(X, Lf), _mm_cmpeq_epi8(X, Cr))))));
    }
    [[gnu::always_inline]] std::uint64_t LiteralStops16(TPos P) const {
        const __m128i X = Load16(S + P);
        return std::uint64_t(unsigned(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(X, Apostrophe), _mm_or_si128(_mm_cmpeq_epi8(X, Lf), _mm_cmpeq_epi8(X, Cr))))));
    }
    [[gnu::always_inline]] std::uint64_t LineStops16(TPos P) const {
        const __m128i X = Load16(S + P);
        return std::uint64_t(
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(X, Lf), _mm_cmpeq_epi8(X, Cr)))));
    }
#endif

    // The first stop from P on: the first 32 characters are tested here by
    // Mask, 16 at a time (most keys and strings end within them), the rest
    // by the general scan Rest.
#if defined(__SSE2__)
    template <std::uint64_t (TStatementReader::*Mask)(TPos) const, TPos (*Rest)(const char16_t*, TPos, TPos)>
    [[gnu::always_inline]] TPos FirstStop(TPos P) const {
        for (int Step = 0; Step < 2 && P + 16 <= N; ++Step, P += 16)
            if (const std::uint64_t M = (this->*Mask)(P)) return P + LowestBit(M);
        return Rest(S, P, N);
    }
#define VEXA_TOML_STOP(Mask, Rest) FirstStop<&TStatementReader::Mask, Rest>(P)
#else
#define VEXA_TOML_STOP(Mask, Rest) Rest(S, P, N)
#endif
    // The first position from P on that holds no bare key character, else N.
    [[gnu::always_inline]] TPos PastBareKey(TPos P) const { return VEXA_TOML_STOP(NotBare16, BareKeyEnd); }
    // The first stop of a basic string, a literal string or a comment from P
    // on, else N.
    [[gnu::always_inline]] TPos BasicStop(TPos P) const { return VEXA_TOML_STOP(BasicStops16, BasicStopFrom); }
    [[gnu::always_inline]] TPos LiteralStop(TPos P) const { return VEXA_TOML_STOP(LiteralStops16, LiteralStopFrom); }
    [[gnu::always_inline]] TPos LineStop(TPos P) const { return VEXA_TOML_STOP(LineStops16, LineStopFrom); }
#undef VEXA_TOML_STOP

    [[gnu::always_inline]] TPos PastBlanks(TPos P) const {
        while (IsBlankChar(S[P]))
            ++P;
        return P;
    }
    [[gnu::always_inline]] bool Triple(TPos P, char16_t Q) const {
        return S[P] == Q && S[P + 1] == Q && S[P + 2] == Q;
    }
    // " = " at P (each found character is not the 0 after the text, so
    // the next one can be read).
    [[gnu::always_inline]] bool SpacedEqualsAt(TPos P) const {
        return S[P] == u' ' && S[P + 1] == u'=' && S[P + 2] == u' ';
    }

    // Blanks, an optional comment, then the line end or the end of the text.
    [[gnu::always_inline]] TPos PastLineEnd(TPos P) const {
        if (P < N && Chars2(S + P) == KCrLf) return P + 2;
        if (S[P] == u'\n') return P + 1;
        return PastLineEndRest(S, N, P);
    }
    // At the opening quote of a single-line literal string.
    [[gnu::always_inline]] TPos PastLiteral(TPos P) const {
        P = LiteralStop(P + 1);
        if (S[P] != u'\'') Fail();
        return P + 1;
    }
    // At the opening quote of a single-line basic string. The one-letter
    // escapes and "\u" with four digits naming no surrogate are passed
    // here; at any other escape, a line end or the end of the text, the
    // general reader goes on (and refuses what it must).
    [[gnu::always_inline]] TPos PastBasic(TPos P) const {
        TPos Q = BasicStop(P + 1);
        while (S[Q] == u'\\') {
            const char16_t E = S[Q + 1];
            if (E == u'"' || E == u'\\' || E == u'b' || E == u'e' || E == u'f' || E == u'n' || E == u'r' ||
                E == u't') {
                Q += 2;
            } else if (E == u'u' && Q + 5 < N) {
                const int H0 = Hex(S[Q + 2]), H1 = Hex(S[Q + 3]), H2 = Hex(S[Q + 4]), H3 = Hex(S[Q + 5]);
                const int High = H0 << 4 | H1;
                if ((H0 | H1 | H2 | H3) < 0 || (High >= 0xD8 && High <= 0xDF)) break;
                Q += 6;
            } else {
                break;
            }
            Q = BasicStop(Q);
        }
        if (S[Q] == u'"') return Q + 1;
        return PastBasicRest(S, N, Q);
    }

    // A bare value (number, boolean, date-time) at P; none there is an error.
    [[gnu::always_inline]] TPos PastBare(TPos P) const {
        const TPos End = BareValueEnd(S, P, N);
        if (End == P) Fail();
        return End;
    }

    // The key at P (the blanks before it passed), to past the blanks after
    // it: its parts go on from St.Head[St.PathSize]; those past the room
    // are only counted. Header: the span of the second part as written is
    // the name.
    [[gnu::always_inline]] TPos PastKey(TPos P, TTomlStatement& St, bool Header) const {
        int Size = St.PathSize;
        unsigned Escapes = St.Escaped;
        for (int Own = 0;; ++Own) {
            // At the end of the text no part is found (and the quoted
            // part's reader refuses it).
            const TPos Start = P;
            TTomlKeyPart Part;
            P = PastBareKey(P);
            if (P > Start) {
                Part = {int(Start), int(P)};
            } else {
                const TQuotedPart Q = PastQuotedPart(S, N, P);
                P = Q.End;
                Part = {int(Start) + 1, int(P) - 1};
                if (Q.Escaped && Size < TTomlStatement::HeadParts) Escapes |= 1u << Size;
            }
            if (Header && Own == 1) {
                St.NameFirst = int(Start);
                St.NameLast = int(P);
            }
            if (Size < TTomlStatement::HeadParts) St.Head[Size] = Part;
            ++Size;
            P = PastBlanks(P);
            if (S[P] != u'.') break;
            P = PastBlanks(P + 1);
        }
        St.PathSize = Size;
        St.Escaped = (unsigned char)Escapes;
        return P;
    }
};

// One pass over the text; every rule violation raises ETomlRead.
TTomlStatements TStatementReader::Read() {
    TTomlStatements Out;
    // One statement per line; settings lines are rarely shorter than
    // sixteen characters, so this is mostly the one allocation.
    Out.reserve(size_t(N / 16) + 16);
    // A blank line or a comment and a key-value start as copies of these:
    // what they take from the current header is set once per header.
    TTomlStatement Blank, Pair;
    Pair.Kind = TTomlKind::tkKeyValue;
    TPos P = 0;
    while (P < N) {
        const int First = int(P);
        // The line's first character tells its kind; blanks before it are
        // passed first (the end of the text reads as a line end).
        char16_t C = S[P];
        if (IsBlankChar(C)) {
            P = PastBlanks(P);
            C = P < N ? S[P] : u'\n';
        }
        if (C == u'\n' || C == u'\r') {
            if (P < N) {
                if (C == u'\n')
                    ++P;
                else if (S[P + 1] == u'\n')
                    P += 2;
                else
                    Fail();
            }
            TTomlStatement& St = Out.emplace_back(Blank);
            St.First = First;
            St.Last = int(P);
        } else if (C == u'#') {
            P = PastLineEnd(P);
            TTomlStatement& St = Out.emplace_back(Blank);
            St.Kind = TTomlKind::tkComment;
            St.First = First;
            St.Last = int(P);
        } else if (C == u'[') {
            TTomlStatement& St = Out.emplace_back();
            St.First = First;
            const bool Array = S[P + 1] == u'[';
            St.Kind = Array ? TTomlKind::tkArrayTable : TTomlKind::tkTable;
            P = PastBlanks(P + (Array ? 2 : 1));
            St.KeyFirst = int(P);
            // The key ends on its blanks.
            P = PastKey(P, St, true);
            if (S[P] != u']') Fail();
            ++P;
            if (Array) {
                if (S[P] != u']') Fail();
                ++P;
            }
            P = PastLineEnd(P);
            St.Last = int(P);
            St.Ours = !Array && IsServerPath(S, St);
            Blank.Ours = St.Ours;
            Pair.Ours = St.Ours;
            Pair.Table = int(Out.size()) - 1;
            Pair.PathSize = St.PathSize;
            Pair.Escaped = St.Escaped;
            std::memcpy(Pair.Head, St.Head, sizeof Pair.Head);
        } else {
            TTomlStatement& St = Out.emplace_back(Pair);
            St.First = First;
            St.KeyFirst = int(P);
            // Most pairs are a bare key, one blank, "=" and one blank:
            // that shape is taken in one step.
            // (P holds no blank: an empty key is never followed by " = ".)
            const TPos KeyEnd = PastBareKey(P);
            if (SpacedEqualsAt(KeyEnd)) {
                if (St.PathSize < TTomlStatement::HeadParts) St.Head[St.PathSize] = {int(P), int(KeyEnd)};
                ++St.PathSize;
                P = KeyEnd + 3;
            } else {
                P = PastKey(P, St, false);
                if (S[P] != u'=') Fail();
                ++P;
            }
            P = PastBlanks(P);
            St.ValueFirst = int(P);
            const char16_t V = S[P];
            if (V == u'\'' && !Triple(P, u'\'')) {
                P = PastLiteral(P);
                St.Str = true;
            } else if (V == u'"' && !Triple(P, u'"')) {
                P = PastBasic(P);
                St.Str = true;
            } else if (V != u'"' && V != u'\'' && V != u'[' && V != u'{') {
                P = PastBare(P);
            } else {
                // Arrays, inline tables and multi-line strings.
                const TValueEnd Value = PastValueRest(S, N, P);
                P = Value.End;
                St.OneStr = Value.OneStr;
            }
            St.ValueLast = int(P);
            P = PastLineEnd(P);
            St.Last = int(P);
        }
    }
    return Out;
}

bool SameName(const char16_t* S, const TTomlKeyPart& Part, bool Escaped, QStringView Name) {
    if (!Escaped)
        return Part.Last - Part.First == Name.size() &&
               std::equal(S + Part.First, S + Part.Last, Name.utf16());
    // Read once, the escapes decode without fail.
    QString Decoded;
    const QString Text = QString::fromRawData(reinterpret_cast<const QChar*>(S), Part.Last + 1);
    TTomlReader(Text, Part.First - 1).ReadBasic(&Decoded);
    return Decoded == Name;
}

bool PartIs(const QString& Text, const TTomlStatement& S, int I, QStringView Name) {
    return I < S.PathSize && I < TTomlStatement::HeadParts &&
           SameName(reinterpret_cast<const char16_t*>(Text.constData()), S.Head[I], (S.Escaped >> I) & 1u,
                    Name);
}

bool BeginsServer(const QString& Text, const TTomlStatement& S, const QString& Name) {
    return S.PathSize >= 2 && PartIs(Text, S, 0, KServers) && PartIs(Text, S, 1, Name);
}

QString NormalisedCommand(const QString& Command) {
    QString R = Command;
    for (QChar& C : R) {
        if (C == u'/')
            C = u'\\';
        else if (C >= u'A' && C <= u'Z')
            C = QChar(C.unicode() + 32);
    }
    return R;
}

bool IsOrEndsWithPart(const QString& N, const QString& Tail) {
    return N == Tail || N.endsWith(QLatin1Char('\\') + Tail);
}

// Section end of the header at I: its last key-value before the next header.
int SectionEnd(const TTomlStatements& St, int I) {
    int E = I;
    for (int j = I + 1; j < int(St.size()); ++j) {
        if (St[j].Kind == TTomlKind::tkTable || St[j].Kind == TTomlKind::tkArrayTable) break;
        if (St[j].Kind == TTomlKind::tkKeyValue) E = j;
    }
    return E;
}

void DropSection(const TTomlStatements& St, std::vector<TTomlMark>& M, int I, int E) {
    for (int j = I; j <= E; ++j)
        M[j] = TTomlMark::tmDrop;
    int K = -1;
    for (int j = I - 1; j >= 0; --j)
        if (M[j] != TTomlMark::tmDrop) {
            K = j;
            break;
        }
    if (K < 0)
        for (int j = E + 1; j < int(St.size()); ++j)
            if (M[j] != TTomlMark::tmDrop) {
                K = j;
                break;
            }
    if (K >= 0 && M[K] == TTomlMark::tmKeep && St[K].Kind == TTomlKind::tkBlank) M[K] = TTomlMark::tmDrop;
}

QString InStyle(const QString& Block, const QString& Break) {
    QString B = Block;
    B.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (Break != QLatin1String("\n")) B.replace(QLatin1Char('\n'), Break);
    return B;
}

QString Assemble(const QString& Text, const TTomlStatements& St, const std::vector<TTomlMark>& M,
                 const QString& Put) {
    std::vector<TTomlPiece> Pieces;
    for (int j = 0; j < int(St.size()); ++j) {
        if (M[j] == TTomlMark::tmKeep) {
            if (!Pieces.empty() && Pieces.back().Source.constData() == Text.constData() &&
                Pieces.back().First + Pieces.back().Count == St[j].First)
                Pieces.back().Count += St[j].Last - St[j].First;
            else
                Pieces.push_back({Text, St[j].First, St[j].Last - St[j].First});
        } else if (M[j] == TTomlMark::tmPut) {
            Pieces.push_back({Put, 0, int(Put.size())});
        }
    }
    QString Out;
    qsizetype Size = 0;
    for (const TTomlPiece& P : Pieces)
        Size += P.Count;
    Out.reserve(Size);
    for (const TTomlPiece& P : Pieces)
        Out.append(QStringView(P.Source).mid(P.First, P.Count));
    return Out;
}

// Text with replacements of [First, Last) spans, in order of position.
struct TTomlChange {
    int First;
    int Last;
    QString With;
};
QString ApplyChanges(const QString& Text, std::vector<TTomlChange>& Changes) {
    std::sort(Changes.begin(), Changes.end(),
              [](const TTomlChange& A, const TTomlChange& B) { return A.First < B.First; });
    QString Out;
    Out.reserve(Text.size() + 64);
    int At = 0;
    for (const TTomlChange& C : Changes) {
        Out.append(QStringView(Text).mid(At, C.First - At));
        Out.append(C.With);
        At = C.Last;
    }
    Out.append(QStringView(Text).mid(At));
    return Out;
}

QString TakeNamesOut(const QString& Text, const TTomlStatements& St, const QStringList& Names) {
    std::vector<TTomlMark> M(St.size(), TTomlMark::tmKeep);
    for (int i = 0; i < int(St.size()); ++i) {
        if (St[i].Kind != TTomlKind::tkTable || M[i] == TTomlMark::tmDrop) continue;
        for (const QString& Name : Names)
            if (BeginsServer(Text, St[i], Name)) {
                DropSection(St, M, i, SectionEnd(St, i));
                break;
            }
    }
    return Assemble(Text, St, M, QString());
}

// Steps shared by the password and the command edit: which entry is
// edited, and the statements of the text it is edited in.
struct TTomlEntry {
    int Code = 0;
    QString Name;
    bool Rename = false;
    bool TookOut = false;
    QString Text;
    TTomlStatements St;
};
TTomlEntry PrepareEntry(const QString& Text) {
    TTomlEntry R;
    R.Code = CheckTomlStatements(Text, R.St);
    if (R.Code != 0) return R;
    const int U = FindServerTable(Text, R.St, KVexa);
    const int L = FindServerTable(Text, R.St, KOldVexa);
    if (U == 2) {
        R.Code = 2;
        return R;
    }
    R.Text = Text;
    if (U == 0 && L == 1) {
        R.Rename = true;
        R.Name = KOldVexa;
        return R;
    }
    if (U != 1) {
        R.Code = 1;
        return R;
    }
    R.Name = KVexa;
    if (L == 1) {
        R.Text = TakeNamesOut(Text, R.St, {KOldVexa});
        R.TookOut = true;
        R.Code = CheckTomlStatements(R.Text, R.St);
    }
    return R;
}

bool IsExactly(const QString& Text, const TTomlStatement& S, const QString& Name, QStringView Key) {
    return S.Kind == TTomlKind::tkKeyValue && S.Ours && S.PathSize == 3 && BeginsServer(Text, S, Name) &&
           PartIs(Text, S, 2, Key);
}

} // namespace

void TomlWipe(QString& S) {
    if (S.isEmpty()) return;
    if (S.isDetached()) {
        volatile char16_t* D = reinterpret_cast<volatile char16_t*>(S.data());
        for (qsizetype i = 0; i < S.size(); ++i)
            D[i] = 0;
    }
    S.clear();
}

void TomlWipe(QByteArray& B) {
    if (B.isEmpty()) return;
    if (B.isDetached()) {
        volatile char* D = B.data();
        for (qsizetype i = 0; i < B.size(); ++i)
            D[i] = 0;
    }
    B.clear();
}

QString TomlQuote(const QString& Value) {
    bool Plain = true;
    for (QChar C : Value)
        if (C == u'\'' || C.unicode() < 32 || C.unicode() == 127) {
            Plain = false;
            break;
        }
    if (Plain) return QLatin1Char('\'') + Value + QLatin1Char('\'');
    QString R;
    R.reserve(Value.size() + 8);
    R += QLatin1Char('"');
    for (QChar C : Value) {
        const char16_t U = C.unicode();
        switch (U) {
        case 8:
            R += QLatin1String("\\b");
            break;
        case 9:
            R += QLatin1String("\\t");
            break;
        case 10:
            R += QLatin1String("\\n");
            break;
        case 12:
            R += QLatin1String("\\f");
            break;
        case 13:
            R += QLatin1String("\\r");
            break;
        case u'"':
            R += QLatin1String("\\\"");
            break;
        case u'\\':
            R += QLatin1String("\\\\");
            break;
        default:
            if (U < 32 || U == 127)
                R += QLatin1String("\\u00") +
                     QString::number(int(U), 16).rightJustified(2, QLatin1Char('0')).toUpper();
            else
                R += C;
        }
    }
    R += QLatin1Char('"');
    return R;
}

QString ChatGPTServerBlock(const QString& ConnectorPath, const QString& Login, QString& Password,
                           const QString& PipeName) {
    QString Quoted = TomlQuote(Password);
    TomlWipe(Password);
    QString Block;
    Block.reserve(256 + ConnectorPath.size() + Login.size() + Quoted.size());
    Block += QLatin1String("[mcp_servers.Vexa]\r\ncommand = ");
    Block += TomlQuote(ConnectorPath);
    Block += QLatin1String("\r\ntool_timeout_sec = 150\r\ndefault_tools_approval_mode = \"writes\"\r\n\r\n"
                           "[mcp_servers.Vexa.env]\r\nVEXA_AI_LOGIN = ");
    Block += TomlQuote(Login);
    Block += QLatin1String("\r\nVEXA_AI_PASSWORD = ");
    Block += Quoted;
    Block += QLatin1String("\r\nVEXA_ACTIVATE = \"false\"");
    // Without it a connector started by ChatGPT looks for the default pipe
    // and never reaches a Vexa that listens on another one.
    if (!PipeName.isEmpty() && PipeName.compare(QLatin1String("vexa-mcp"), Qt::CaseInsensitive) != 0) {
        Block += QLatin1String("\r\nVEXA_PIPE_NAME = ");
        Block += TomlQuote(PipeName);
    }
    TomlWipe(Quoted);
    return Block;
}

TTomlStatements ReadTomlStatements(const QString& Text) {
    // A string over characters it does not own (fromRawData) need not end
    // on a 0: it is read from a copy, which does.
    QString Copy;
    const QChar* Chars = Text.constData();
    if (!Text.data_ptr().isMutable()) {
        Copy = QString(Text.constData(), Text.size());
        Chars = Copy.constData();
    }
    return TStatementReader(reinterpret_cast<const char16_t*>(Chars), Text.size()).Read();
}

QString TomlPathPart(const QString& Text, const TTomlStatement& S, int I) {
    if (I < 0 || I >= S.PathSize || I >= TTomlStatement::HeadParts) return QString();
    const TTomlKeyPart& Part = S.Head[I];
    if (!((S.Escaped >> I) & 1u)) return Text.mid(Part.First, Part.Last - Part.First);
    QString Decoded;
    TTomlReader(Text, Part.First - 1).ReadBasic(&Decoded);
    return Decoded;
}

QString TomlValueText(const QString& Text, const TTomlStatement& S) {
    if (S.Kind != TTomlKind::tkKeyValue || S.ValueFirst >= S.ValueLast) return QString();
    return TTomlReader(Text, S.ValueFirst).ValueText();
}

bool TomlPathPartIs(const QString& Text, const TTomlStatement& S, int I, QStringView Name) {
    return I >= 0 && PartIs(Text, S, I, Name);
}

QStringList TomlPath(const QString& Text, const TTomlStatements& Statements, const TTomlStatement& S) {
    std::vector<std::pair<TTomlKeyPart, bool>> Parts;
    if (S.Kind == TTomlKind::tkKeyValue && S.Table >= 0 && S.Table < int(Statements.size()))
        TTomlReader(Text, Statements[size_t(S.Table)].KeyFirst).ReadKeyParts(Parts);
    if (S.Kind == TTomlKind::tkKeyValue || S.Kind == TTomlKind::tkTable || S.Kind == TTomlKind::tkArrayTable)
        TTomlReader(Text, S.KeyFirst).ReadKeyParts(Parts);
    QStringList Path;
    Path.reserve(qsizetype(Parts.size()));
    for (const auto& [Part, Escaped] : Parts) {
        if (!Escaped) {
            Path.append(Text.mid(Part.First, Part.Last - Part.First));
            continue;
        }
        QString Decoded;
        TTomlReader(Text, Part.First - 1).ReadBasic(&Decoded);
        Path.append(Decoded);
    }
    return Path;
}

int CheckTomlStatements(const QString& Text, TTomlStatements& Statements) {
    try {
        Statements = ReadTomlStatements(Text);
    } catch (const ETomlRead&) {
        Statements.clear();
        return 4;
    }
    for (const TTomlStatement& S : Statements) {
        const bool Candidate =
            S.Kind == TTomlKind::tkArrayTable || (S.Kind == TTomlKind::tkKeyValue && !S.Ours);
        if (Candidate && PartIs(Text, S, 0, KServers) && (S.PathSize < 2 || PartIs(Text, S, 1, KVexa)))
            return 3;
    }
    return 0;
}

int FindServerTable(const QString& Text, const TTomlStatements& Statements, const QString& Name) {
    bool Found = false;
    for (const TTomlStatement& S : Statements)
        if (S.Kind == TTomlKind::tkTable && BeginsServer(Text, S, Name)) {
            Found = true;
            break;
        }
    if (!Found) return 0;
    for (const TTomlStatement& S : Statements)
        if (IsExactly(Text, S, Name, KCommand))
            return S.Str && IsConnectorCommand(TomlValueText(Text, S)) ? 1 : 2;
    return 2;
}

bool IsNodeConnectorCommand(const QString& Command) {
    const QString N = NormalisedCommand(Command);
    return IsOrEndsWithPart(N, QStringLiteral("vexa-mcp\\node.exe")) ||
           IsOrEndsWithPart(N, QStringLiteral("vexa-mcp\\node"));
}

bool IsConnectorCommand(const QString& Command) {
    const QString N = NormalisedCommand(Command);
    return IsOrEndsWithPart(N, QStringLiteral("vexa-mcp.exe")) ||
           IsOrEndsWithPart(N, QStringLiteral("vexa-mcp")) || IsNodeConnectorCommand(Command);
}

QString TomlLineBreak(const QString& Text) {
    const qsizetype Lf = Text.indexOf(QLatin1Char('\n'));
    if (Lf < 0 || (Lf > 0 && Text[Lf - 1] == u'\r')) return QStringLiteral("\r\n");
    return QStringLiteral("\n");
}

int PutServerBlock(const QString& Text, const QString& Block, QString& NewText) {
    TTomlStatements St;
    const int Code = CheckTomlStatements(Text, St);
    if (Code != 0) return Code;
    if (FindServerTable(Text, St, KVexa) == 2) return 2;
    QStringList Names{KVexa};
    if (FindServerTable(Text, St, KOldVexa) == 1) Names.append(KOldVexa);
    const QString Break = TomlLineBreak(Text);
    QString Put = InStyle(Block, Break);
    std::vector<TTomlMark> M(St.size(), TTomlMark::tmKeep);
    bool Placed = false;
    for (int i = 0; i < int(St.size()); ++i) {
        if (St[i].Kind != TTomlKind::tkTable || M[i] == TTomlMark::tmDrop) continue;
        bool Match = false;
        for (const QString& Name : Names)
            Match = Match || BeginsServer(Text, St[i], Name);
        if (!Match) continue;
        const int E = SectionEnd(St, i);
        if (!Placed) {
            M[i] = TTomlMark::tmPut;
            for (int j = i + 1; j <= E; ++j)
                M[j] = TTomlMark::tmPutTail;
            Placed = true;
        } else {
            DropSection(St, M, i, E);
        }
    }
    if (!Placed) {
        NewText = Text;
        if (!Text.isEmpty()) {
            if (!Text.endsWith(QLatin1Char('\n'))) NewText += Break;
            NewText += Break;
        }
        NewText += Put;
        NewText += Break;
    } else {
        Put += Break;
        NewText = Assemble(Text, St, M, Put);
    }
    TomlWipe(Put);
    return 0;
}

int TakeServerOut(const QString& Text, QString& NewText) {
    TTomlStatements St;
    const int Code = CheckTomlStatements(Text, St);
    if (Code != 0) return Code;
    QStringList Names;
    if (FindServerTable(Text, St, KVexa) == 1) Names.append(KVexa);
    if (FindServerTable(Text, St, KOldVexa) == 1) Names.append(KOldVexa);
    if (Names.isEmpty()) return FindServerTable(Text, St, KVexa) == 2 ? 2 : 1;
    NewText = TakeNamesOut(Text, St, Names);
    return 0;
}

int PutPassword(const QString& Text, const QString& Password, QString& NewText) {
    TTomlEntry E = PrepareEntry(Text);
    if (E.Code != 0) {
        TomlWipe(E.Text);
        return E.Code;
    }
    std::vector<TTomlChange> Changes;
    bool Found = false;
    for (const TTomlStatement& S : E.St) {
        if (E.Rename && S.Kind == TTomlKind::tkTable && BeginsServer(E.Text, S, KOldVexa))
            Changes.push_back({S.NameFirst, S.NameLast, KVexa});
        if (S.Kind == TTomlKind::tkKeyValue && S.Ours && S.PathSize == 4 && BeginsServer(E.Text, S, E.Name) &&
            PartIs(E.Text, S, 2, KEnv) && PartIs(E.Text, S, 3, KPasswordKey)) {
            Changes.push_back({S.ValueFirst, S.ValueLast, TomlQuote(Password)});
            Found = true;
        }
    }
    int Result = 1;
    if (Found) {
        NewText = ApplyChanges(E.Text, Changes);
        Result = 0;
    }
    for (TTomlChange& C : Changes)
        TomlWipe(C.With);
    TomlWipe(E.Text);
    return Result;
}

int PutConnectorCommand(const QString& Text, const QString& ConnectorPath, QString& NewText) {
    TTomlEntry E = PrepareEntry(Text);
    if (E.Code != 0) {
        TomlWipe(E.Text);
        return E.Code;
    }
    QString OldCommand;
    for (const TTomlStatement& S : E.St)
        if (IsExactly(E.Text, S, E.Name, KCommand)) {
            OldCommand = TomlValueText(E.Text, S);
            break;
        }
    const bool Node = IsNodeConnectorCommand(OldCommand);
    if (!Node && !E.Rename && !E.TookOut) {
        TomlWipe(E.Text);
        return 1;
    }
    const QString Norm = NormalisedCommand(OldCommand);
    const QString OldScript =
        Norm.left(Norm.lastIndexOf(QLatin1Char('\\')) + 1) + QLatin1String("dist\\server.js");
    std::vector<TTomlChange> Changes;
    bool CommandDone = false;
    for (const TTomlStatement& S : E.St) {
        if (E.Rename && S.Kind == TTomlKind::tkTable && BeginsServer(E.Text, S, KOldVexa))
            Changes.push_back({S.NameFirst, S.NameLast, KVexa});
        if (!Node) continue;
        if (!CommandDone && IsExactly(E.Text, S, E.Name, KCommand)) {
            Changes.push_back({S.ValueFirst, S.ValueLast, TomlQuote(ConnectorPath)});
            CommandDone = true;
        } else if (IsExactly(E.Text, S, E.Name, KArgs) && S.OneStr &&
                   NormalisedCommand(TomlValueText(E.Text, S)) == OldScript) {
            Changes.push_back({S.First, S.Last, QString()});
        }
    }
    NewText = ApplyChanges(E.Text, Changes);
    TomlWipe(E.Text);
    return 0;
}
