#include "core/settings/LogScrubber.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

// Keyword tables, all lower case; the text's ASCII capitals are folded before
// comparing. Tables are tried in order, so "code_verifier" precedes "code".
enum THeaderName { hnProxyAuthorization, hnAuthorization, hnSetCookie, hnCookie };
constexpr std::string_view HeaderNames[] = {"proxy-authorization", "authorization", "set-cookie", "cookie"};
constexpr std::string_view AuthSchemes[] = {"basic", "bearer", "oauth", "digest", "ntlm", "negotiate"};
// "accesstoken" and "refreshtoken": the sync profiles' parameter lines
// ("RefreshToken=...") spell them without the underscore.
constexpr std::string_view ParamNames[] = {"access_token",  "refresh_token", "accesstoken", "refreshtoken",
                                           "id_token",      "client_secret", "code_verifier", "code",
                                           "password",      "tempauth"};
// "password" too: the AI pipe's connect line carries one as JSON.
constexpr std::string_view JsonKeys[] = {"access_token", "refresh_token", "id_token", "client_secret",
                                         "password"};
constexpr std::string_view ElementOpener = "<checktext>";
constexpr std::string_view UrlMark = "://";
constexpr std::string_view QuickWords[] = {"authoriz", "cookie", "token",     "secret",  "code",
                                           "tempauth", "://",    "checktext", "password"};

// The scan stops only where a construct can start: at a trigger byte with
// the neighbour it needs. A letter starts a name after a word separator (a
// header name only at a line start); "\"", ":" and "<" start a construct
// only before the first letter of a JSON key, "/" and "c" or "C". So each
// byte's entry in one table tells both what it can be as the second byte of
// such a pair (low byte) and what it lets the byte after it be (high byte),
// and the skip loop needs one lookup and one test per byte.
enum : quint8 {
    ncParam = 0x01,                         // first letter of a parameter name, after a word separator
    ncHeader = 0x02,                        // first letter of a header name, at a line start
    ncJson = 0x04,                          // first letter of a JSON key, after a double quote
    ncUrl = 0x08,                           // "/", after ":"
    ncElement = 0x10,                       // "c" or "C", after "<"
    ncLetters = ncParam | ncHeader,         // the construct starts at this byte
    ncSymbols = ncJson | ncUrl | ncElement, // it starts at the byte before
    ncLineStart = ncLetters,                // position 0 and the new text's start
};

// Ends of the scanned values.
enum : quint8 {
    ecHeaderValue = 0x01,
    ecParamValue = 0x02,
    ecJsonString = 0x04,
    ecUserName = 0x08,
    ecPassword = 0x10,
};

struct TTables {
    quint16 Pair[256]{};
    quint8 End[256]{};
    uchar Fold[256]{};
    bool QuickFirst[256]{};
    // The first two bytes of every construct from the position the scan
    // stops at (a name's first letter, the "/" of "://", the "c" of
    // "<checktext>"): a bit per first byte, set for it and for each byte
    // that can follow it.
    quint8 StopFirst[256]{};
    quint8 StopSecond[256]{};
};

constexpr TTables MakeTables() {
    TTables t;
    for (int c = 0; c < 256; ++c)
        t.Fold[c] = static_cast<uchar>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    const auto second = [&t](char lower, quint8 bit) {
        t.Pair[static_cast<uchar>(lower)] |= bit;
        t.Pair[static_cast<uchar>(lower - ('a' - 'A'))] |= bit;
    };
    for (const std::string_view name : ParamNames)
        second(name[0], ncParam);
    for (const std::string_view name : HeaderNames)
        second(name[0], ncHeader);
    for (const std::string_view key : JsonKeys)
        second(key[0], ncJson);
    second('c', ncElement);
    t.Pair[static_cast<uchar>('/')] |= ncUrl;
    const auto first = [&t](std::string_view chars, quint8 bits) {
        for (const char c : chars)
            t.Pair[static_cast<uchar>(c)] |= static_cast<quint16>(bits << 8);
    };
    first("\t\n\r \"#&;>?", ncParam); // word separators
    first("\n\r>", ncHeader);         // line breaks
    first("\"", ncJson);
    first(":", ncUrl);
    first("<", ncElement);
    const auto ends = [&t](std::string_view chars, quint8 bit) {
        for (const char c : chars)
            t.End[static_cast<uchar>(c)] |= bit;
    };
    ends("\n\r<", ecHeaderValue);
    ends("\t\n\r \"#&',;<", ecParamValue);
    ends("\n\r\"<", ecJsonString);
    ends("\t\n\r #/:<?@", ecUserName);
    ends("\t\n\r #/<?@", ecPassword);
    for (const std::string_view word : QuickWords)
        t.QuickFirst[static_cast<uchar>(word[0])] = true;
    uchar firsts[8]{};
    int count = 0;
    const auto firstTwo = [&](std::string_view word) {
        const uchar first = static_cast<uchar>(word[0]), second = static_cast<uchar>(word[1]);
        int bit = 0;
        while (bit < count && firsts[bit] != first)
            ++bit;
        if (bit == count) firsts[count++] = first; // a ninth would not compile
        const auto set = [bit](quint8* table, uchar c) {
            table[c] |= static_cast<quint8>(1 << bit);
            if (c >= 'a' && c <= 'z') table[c - ('a' - 'A')] |= static_cast<quint8>(1 << bit);
        };
        set(t.StopFirst, first);
        set(t.StopSecond, second);
    };
    for (const std::string_view name : HeaderNames)
        firstTwo(name);
    for (const std::string_view name : ParamNames)
        firstTwo(name);
    for (const std::string_view key : JsonKeys)
        firstTwo(key);
    firstTwo(UrlMark.substr(1));
    firstTwo(ElementOpener.substr(1));
    return t;
}

constexpr TTables Tables = MakeTables();
constexpr const quint16* Pair = Tables.Pair;
constexpr const quint8* StopFirst = Tables.StopFirst;
constexpr const quint8* StopSecond = Tables.StopSecond;
constexpr const quint8* End = Tables.End;
constexpr const uchar* Fold = Tables.Fold;

struct TSpan {
    qsizetype Start;
    qsizetype End; // exclusive
};

// The value a text ends inside, where it can be resumed at the next text:
// the recogniser has passed its keyword and only looks for the value's end.
// Any other open construct is scanned again from its start.
enum TScanOpenKind : quint8 {
    skNone,
    skAuthorization,
    skCookie,
    skSetCookie,
    skParameter,
    skJsonString,
    skCheckText,
    skUrlUser,
    skUrlPassword,
};
// Inside an authorisation value: blanks before it, its first word (which may
// be a scheme), the blanks after a scheme, the masked rest.
enum : quint8 { asLeading, asWord, asBlanks, asMask };
// Inside a cookie header: a pair's name, its value, past the one pair of
// "set-cookie".
enum : quint8 { csName, csValue, csDone };
// The longest scheme is nine letters; a longer first word is none.
constexpr quint8 ScanWordCap = 10;

struct TScanOpen {
    quint8 Kind = skNone;
    quint8 State = 0; // asLeading…, csName…, or 1 for a pending backslash or "<"
    quint8 WordLength = 0;
    char Word[ScanWordCap]{};
};

// One scan: the carried tail followed by the new text. Positions are
// qsizetype, so no text is too long to count.
struct TScanText {
    const uchar* P = nullptr;
    qsizetype Len = 0;
    qsizetype Base = 0; // bytes from the tail, written out by an earlier call
    std::vector<TSpan> Spans;
    qsizetype SpanCount = 0;
    qsizetype OpenStart = -1; // the construct the data ends in, or -1
    TScanOpen Open;           // how far its recogniser got, where it can resume

    void AddSpan(qsizetype A, qsizetype B) {
        if (A >= B) return;
        if (SpanCount == static_cast<qsizetype>(Spans.size()))
            Spans.resize(static_cast<size_t>(SpanCount) * 2 + 4);
        Spans[static_cast<size_t>(SpanCount++)] = {A, B};
    }
};

// Incomplete: the data ended inside the construct (or the keyword).
enum class TMatch { None, Matched, Incomplete };

TMatch MatchAt(const TScanText& s, qsizetype pos, std::string_view keyword) {
    const qsizetype size = static_cast<qsizetype>(keyword.size());
    const qsizetype n = std::min(size, s.Len - pos);
    for (qsizetype k = 0; k < n; ++k)
        if (Fold[s.P[pos + k]] != static_cast<uchar>(keyword[static_cast<size_t>(k)])) return TMatch::None;
    return n == size ? TMatch::Matched : TMatch::Incomplete;
}

bool IsBlank(uchar c) {
    return c == ' ' || c == '\t';
}

qsizetype SkipBlanks(const TScanText& s, qsizetype j) {
    while (j < s.Len && IsBlank(s.P[j]))
        ++j;
    return j;
}

qsizetype FindEnd(const TScanText& s, qsizetype j, quint8 endClass) {
    while (j < s.Len && !(End[s.P[j]] & endClass))
        ++j;
    return j;
}

bool IsAuthScheme(const TScanText& s, qsizetype start, qsizetype end) {
    for (const std::string_view scheme : AuthSchemes)
        if (static_cast<qsizetype>(scheme.size()) == end - start &&
            MatchAt(s, start, scheme) == TMatch::Matched)
            return true;
    return false;
}

// A known scheme stays readable when a blank follows it inside the value; a
// lone word may be the credential itself.
void MaskAuthorization(TScanText& s, qsizetype start, qsizetype end) {
    qsizetype word = start;
    while (word < end && !IsBlank(s.P[word]))
        ++word;
    if (word < end && IsAuthScheme(s, start, word)) start = SkipBlanks(s, word);
    s.AddSpan(start, end);
}

// The value of each name=value pair; a set-cookie header has one pair, the
// rest being attributes. Answers where the pairs stand at `end`.
quint8 MaskCookies(TScanText& s, qsizetype start, qsizetype end, bool everyPair) {
    qsizetype k = start;
    while (k < end) {
        while (k < end && s.P[k] != '=' && s.P[k] != ';')
            ++k;
        if (k == end) break;
        if (s.P[k] == '=') {
            qsizetype e = k + 1;
            while (e < end && s.P[e] != ';')
                ++e;
            s.AddSpan(k + 1, e);
            if (e == end) return csValue;
            k = e;
        }
        if (!everyPair) return csDone;
        ++k;
    }
    return csName;
}

void KeepWord(TScanOpen& open, const uchar* p, qsizetype n) {
    for (qsizetype k = 0; k < n && open.WordLength < ScanWordCap; ++k)
        open.Word[open.WordLength++] = char(Fold[p[k]]);
}

bool IsSchemeWord(const TScanOpen& open) {
    for (const std::string_view scheme : AuthSchemes)
        if (scheme.size() == open.WordLength && std::memcmp(scheme.data(), open.Word, scheme.size()) == 0)
            return true;
    return false;
}

// The state of an authorisation value that runs to the end of the data.
void OpenAuthorization(TScanText& s, qsizetype start) {
    s.Open.Kind = skAuthorization;
    if (start == s.Len) {
        s.Open.State = asLeading;
        return;
    }
    qsizetype word = start;
    while (word < s.Len && !IsBlank(s.P[word]))
        ++word;
    if (word == s.Len) {
        s.Open.State = asWord;
        KeepWord(s.Open, s.P + start, word - start);
    } else if (!IsAuthScheme(s, start, word)) {
        s.Open.State = asMask;
    } else {
        s.Open.State = SkipBlanks(s, word) == s.Len ? asBlanks : asMask;
    }
}

TMatch HeaderAt(TScanText& s, qsizetype i, qsizetype& resume) {
    const uchar first = Fold[s.P[i]];
    for (size_t h = 0; h < std::size(HeaderNames); ++h) {
        const std::string_view name = HeaderNames[h];
        if (static_cast<uchar>(name[0]) != first) continue;
        const TMatch m = MatchAt(s, i, name);
        if (m == TMatch::Incomplete) return m;
        if (m == TMatch::None) continue;
        const qsizetype colon = SkipBlanks(s, i + static_cast<qsizetype>(name.size()));
        if (colon == s.Len) return TMatch::Incomplete;
        if (s.P[colon] != ':') continue;
        const qsizetype start = SkipBlanks(s, colon + 1);
        const qsizetype end = FindEnd(s, start, ecHeaderValue);
        quint8 pairs = csName;
        switch (h) {
        case hnProxyAuthorization:
        case hnAuthorization:
            MaskAuthorization(s, start, end);
            if (end == s.Len) OpenAuthorization(s, start);
            break;
        case hnSetCookie:
            pairs = MaskCookies(s, start, end, false);
            s.Open.Kind = skSetCookie;
            break;
        case hnCookie:
            pairs = MaskCookies(s, start, end, true);
            s.Open.Kind = skCookie;
            break;
        }
        if (end == s.Len) {
            s.Open.State = s.Open.Kind == skAuthorization ? s.Open.State : pairs;
            return TMatch::Incomplete;
        }
        s.Open = TScanOpen();
        resume = end;
        return TMatch::Matched;
    }
    return TMatch::None;
}

TMatch ParameterAt(TScanText& s, qsizetype i, qsizetype& resume) {
    const uchar first = Fold[s.P[i]];
    for (const std::string_view name : ParamNames) {
        if (static_cast<uchar>(name[0]) != first) continue;
        const TMatch m = MatchAt(s, i, name);
        if (m == TMatch::Incomplete) return m;
        if (m == TMatch::None) continue;
        const qsizetype equals = SkipBlanks(s, i + static_cast<qsizetype>(name.size()));
        if (equals == s.Len) return TMatch::Incomplete;
        if (s.P[equals] != '=') continue;
        const qsizetype end = FindEnd(s, equals + 1, ecParamValue);
        s.AddSpan(equals + 1, end);
        if (end == s.Len) {
            s.Open.Kind = skParameter;
            return TMatch::Incomplete;
        }
        resume = end;
        return TMatch::Matched;
    }
    return TMatch::None;
}

// At the double quote that opens the key.
TMatch JsonKeyAt(TScanText& s, qsizetype i, qsizetype& resume) {
    const qsizetype keyStart = i + 1;
    if (keyStart == s.Len) return TMatch::Incomplete;
    const uchar first = Fold[s.P[keyStart]];
    for (const std::string_view key : JsonKeys) {
        if (static_cast<uchar>(key[0]) != first) continue;
        const TMatch m = MatchAt(s, keyStart, key);
        if (m == TMatch::Incomplete) return m;
        if (m == TMatch::None) continue;
        qsizetype j = keyStart + static_cast<qsizetype>(key.size());
        if (j == s.Len) return TMatch::Incomplete;
        if (s.P[j] != '"') continue;
        j = SkipBlanks(s, j + 1);
        if (j == s.Len) return TMatch::Incomplete;
        if (s.P[j] != ':') return TMatch::None;
        j = SkipBlanks(s, j + 1);
        if (j == s.Len) return TMatch::Incomplete;
        if (s.P[j] != '"') return TMatch::None;
        const qsizetype start = ++j;
        while (j < s.Len && !(End[s.P[j]] & ecJsonString))
            j += s.P[j] == '\\' ? 2 : 1;
        if (j >= s.Len) {
            s.AddSpan(start, s.Len);
            s.Open.Kind = skJsonString;
            s.Open.State = j > s.Len; // the backslash is the last byte
            return TMatch::Incomplete;
        }
        s.AddSpan(start, j);
        resume = s.P[j] == '"' ? j + 1 : j;
        return TMatch::Matched;
    }
    return TMatch::None;
}

// At the colon of "://". Only user:password@ is masked; a host with a port
// looks the same up to the byte after the digits.
TMatch UrlAt(TScanText& s, qsizetype i, qsizetype& resume) {
    const TMatch m = MatchAt(s, i, UrlMark);
    if (m != TMatch::Matched) return m;
    qsizetype j = FindEnd(s, i + static_cast<qsizetype>(UrlMark.size()), ecUserName);
    if (j == s.Len) {
        s.Open.Kind = skUrlUser;
        return TMatch::Incomplete;
    }
    if (s.P[j] != ':') return TMatch::None;
    const qsizetype start = j + 1;
    j = FindEnd(s, start, ecPassword);
    if (j == s.Len) {
        // It may be a password whose "@" comes with the next text: masked now,
        // as the rest of it will be then.
        s.AddSpan(start, s.Len);
        s.Open.Kind = skUrlPassword;
        return TMatch::Incomplete;
    }
    if (s.P[j] != '@') return TMatch::None;
    s.AddSpan(start, j);
    resume = j + 1;
    return TMatch::Matched;
}

TMatch CheckTextAt(TScanText& s, qsizetype i, qsizetype& resume) {
    const TMatch m = MatchAt(s, i, ElementOpener);
    if (m != TMatch::Matched) return m;
    const qsizetype start = i + static_cast<qsizetype>(ElementOpener.size());
    qsizetype j = start;
    // A "<" as the last byte may begin "</" or be part of the value: the
    // value goes on until the next text tells.
    for (; j < s.Len; ++j) {
        const uchar c = s.P[j];
        if (c == '\r' || c == '\n' || (c == '<' && j + 1 < s.Len && s.P[j + 1] == '/')) break;
    }
    s.AddSpan(start, j);
    if (j == s.Len) {
        s.Open.Kind = skCheckText;
        s.Open.State = j > start && s.P[j - 1] == '<';
        return TMatch::Incomplete;
    }
    resume = j;
    return TMatch::Matched;
}

// The first position from i on, below stop, whose byte the byte before it
// lets begin a construct (or stop when there is none): one lookup and one
// test a byte. `want` holds what the byte at i may be, and is left holding
// what the byte at the result may be.
inline qsizetype SkipToStop(const uchar* p, qsizetype i, qsizetype stop, quint8& want) {
    quint16 w = want; // in a register of its own through the loop
    for (; i < stop; ++i) {
        const quint16 e = Pair[p[i]];
        if (e & w) break;
        w = e >> 8;
    }
    want = static_cast<quint8>(w);
    return i;
}

// At a double quote, a colon or "<".
TMatch SymbolAt(TScanText& s, qsizetype i, qsizetype& resume) {
    switch (s.P[i]) {
    case '"':
        return JsonKeyAt(s, i, resume);
    case ':':
        return UrlAt(s, i, resume);
    default:
        return CheckTextAt(s, i, resume);
    }
}

// From i on; `want` is what the byte at i may be to stop the skip.
void Scan(TScanText& s, qsizetype i = 0, quint8 want = ncLineStart) {
    const uchar* const p = s.P;
    const qsizetype len = s.Len;
    for (;;) {
        // The new text starts a line of its own, so the skip stops at Base.
        const qsizetype stop = i < s.Base ? s.Base : len;
        i = SkipToStop(p, i, stop, want);
        if (i == stop) {
            if (stop < len) {
                // A symbol that ends the tail still pairs with the text's first byte.
                want = ncLineStart | (want & ncSymbols);
                continue;
            }
            // A symbol as the last byte: its construct may go on in the next text.
            qsizetype resume = len;
            if ((want & ncSymbols) && SymbolAt(s, len - 1, resume) == TMatch::Incomplete)
                s.OpenStart = len - 1;
            return;
        }
        const quint8 need = static_cast<quint8>(Pair[p[i]] & want);
        qsizetype resume = i + 1;
        TMatch m = TMatch::None;
        // Most stops end here: when the byte after i fits no construct that
        // the byte at i begins (a name, or the rest of a symbol's keyword),
        // every recogniser would answer no match at that byte.
        const bool fits = i + 1 == len || (StopFirst[p[i]] & StopSecond[p[i + 1]]);
        if (fits && (need & ncSymbols)) {
            m = SymbolAt(s, i - 1, resume);
            if (m == TMatch::Incomplete) {
                s.OpenStart = i - 1;
                return;
            }
        }
        // Then, as one step on from the symbol, a name at i.
        if (fits && m == TMatch::None && (need & ncLetters)) {
            if (need & ncHeader) m = HeaderAt(s, i, resume);
            if (m == TMatch::None && (need & ncParam)) m = ParameterAt(s, i, resume);
            if (m == TMatch::Incomplete) {
                s.OpenStart = i;
                return;
            }
        }
        if (m == TMatch::Matched) {
            // The construct's bytes are not looked at again: only a word
            // separator or line break before i counts.
            i = resume;
            want = i == s.Base ? quint8(ncLineStart) : static_cast<quint8>((Pair[p[i - 1]] >> 8) & ncLetters);
        } else {
            want = static_cast<quint8>(Pair[p[i]] >> 8);
            if (++i == s.Base) want = ncLineStart | (want & ncSymbols);
        }
    }
}

// The text with each span that reaches into it replaced by "***"; the text
// itself when none does.
QByteArray MaskedText(const TScanText& s, const QByteArray& text) {
    qsizetype first = 0;
    while (first < s.SpanCount && s.Spans[static_cast<size_t>(first)].End <= s.Base)
        ++first;
    if (first == s.SpanCount) return text;
    qsizetype size = 0;
    qsizetype pos = s.Base;
    for (qsizetype k = first; k < s.SpanCount; ++k) {
        const TSpan& span = s.Spans[static_cast<size_t>(k)];
        size += std::max(span.Start, s.Base) - pos + 3;
        pos = span.End;
    }
    size += s.Len - pos;
    QByteArray out(size, Qt::Uninitialized);
    char* o = out.data();
    pos = s.Base;
    for (qsizetype k = first; k < s.SpanCount; ++k) {
        const TSpan& span = s.Spans[static_cast<size_t>(k)];
        const qsizetype start = std::max(span.Start, s.Base);
        std::memcpy(o, s.P + pos, static_cast<size_t>(start - pos));
        o += start - pos;
        std::memcpy(o, "***", 3);
        o += 3;
        pos = span.End;
    }
    std::memcpy(o, s.P + pos, static_cast<size_t>(s.Len - pos));
    return out;
}

// A resumed value: the text alone, continuing the value `open` holds.
enum class TResumed { Open, Matched, Rescan };

TResumed ResumeAuthorization(TScanText& s, TScanOpen& open, qsizetype& resume) {
    const qsizetype n = s.Len;
    const auto isEnd = [&s](qsizetype j) { return (End[s.P[j]] & ecHeaderValue) != 0; };
    qsizetype j = 0;
    if (open.State == asLeading) {
        j = SkipBlanks(s, 0);
        if (j == n) return TResumed::Open;
        if (isEnd(j)) {
            resume = j;
            return TResumed::Matched;
        }
        open.State = asWord;
        open.WordLength = 0;
    }
    if (open.State == asWord) {
        qsizetype w = j;
        while (w < n && !IsBlank(s.P[w]) && !isEnd(w))
            ++w;
        KeepWord(open, s.P + j, w - j);
        if (w == n || isEnd(w)) {
            // A word that reaches the value's end is no scheme.
            s.AddSpan(j, w);
            if (w == n) return TResumed::Open;
            resume = w;
            return TResumed::Matched;
        }
        if (IsSchemeWord(open)) {
            open.State = asBlanks;
            j = w;
        } else {
            open.State = asMask;
        }
    }
    if (open.State == asBlanks) {
        j = SkipBlanks(s, j);
        if (j == n) return TResumed::Open;
        open.State = asMask;
    }
    const qsizetype e = FindEnd(s, j, ecHeaderValue);
    s.AddSpan(j, e);
    if (e == n) return TResumed::Open;
    resume = e;
    return TResumed::Matched;
}

TResumed ResumeCookies(TScanText& s, TScanOpen& open, qsizetype& resume) {
    const bool everyPair = open.Kind == skCookie;
    const qsizetype n = s.Len;
    const auto isEnd = [&s](qsizetype j) { return (End[s.P[j]] & ecHeaderValue) != 0; };
    qsizetype j = 0;
    for (;;) {
        if (open.State == csDone) {
            j = FindEnd(s, j, ecHeaderValue);
        } else {
            const qsizetype start = j;
            while (j < n && !isEnd(j) && s.P[j] != ';' && (open.State == csValue || s.P[j] != '='))
                ++j;
            if (open.State == csValue) s.AddSpan(start, j);
        }
        if (j == n) return TResumed::Open;
        if (isEnd(j)) {
            resume = j;
            return TResumed::Matched;
        }
        if (s.P[j] == '=') {
            open.State = csValue;
        } else {
            open.State = everyPair ? csName : csDone;
        }
        ++j;
    }
}

TResumed ResumeValue(TScanText& s, TScanOpen& open, qsizetype& resume) {
    const qsizetype n = s.Len;
    switch (open.Kind) {
    case skAuthorization:
        return ResumeAuthorization(s, open, resume);
    case skCookie:
    case skSetCookie:
        return ResumeCookies(s, open, resume);
    case skParameter: {
        const qsizetype e = FindEnd(s, 0, ecParamValue);
        s.AddSpan(0, e);
        if (e == n) return TResumed::Open;
        resume = e;
        return TResumed::Matched;
    }
    case skJsonString: {
        qsizetype j = open.State ? 1 : 0; // the byte after a backslash is the value's
        while (j < n && !(End[s.P[j]] & ecJsonString))
            j += s.P[j] == '\\' ? 2 : 1;
        if (j >= n) {
            s.AddSpan(0, n);
            open.State = j > n;
            return TResumed::Open;
        }
        s.AddSpan(0, j);
        resume = s.P[j] == '"' ? j + 1 : j;
        return TResumed::Matched;
    }
    case skCheckText: {
        if (open.State && n == 0) return TResumed::Open;
        // "</" across the join ends the value inside the carried bytes.
        if (open.State && s.P[0] == '/') return TResumed::Rescan;
        qsizetype j = 0;
        for (; j < n; ++j) {
            const uchar c = s.P[j];
            if (c == '\r' || c == '\n' || (c == '<' && j + 1 < n && s.P[j + 1] == '/')) break;
        }
        s.AddSpan(0, j);
        if (j == n) {
            open.State = n > 0 ? s.P[n - 1] == '<' : open.State;
            return TResumed::Open;
        }
        resume = j;
        return TResumed::Matched;
    }
    case skUrlUser:
    case skUrlPassword: {
        qsizetype start = 0;
        if (open.Kind == skUrlUser) {
            const qsizetype e = FindEnd(s, 0, ecUserName);
            if (e == n) return TResumed::Open;
            if (s.P[e] != ':') return TResumed::Rescan;
            start = e + 1;
            open.Kind = skUrlPassword;
        }
        const qsizetype e = FindEnd(s, start, ecPassword);
        s.AddSpan(start, e);
        if (e == n) return TResumed::Open;
        if (s.P[e] != '@') return TResumed::Rescan;
        resume = e + 1;
        return TResumed::Matched;
    }
    default:
        return TResumed::Rescan;
    }
}

template <typename TChar> bool QuickTest(const TChar* text, qsizetype n) {
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = text[i];
        if (c >= 0x80 || !Tables.QuickFirst[Fold[c]]) continue;
        const uchar first = Fold[c];
        for (const std::string_view word : QuickWords) {
            const qsizetype size = static_cast<qsizetype>(word.size());
            if (static_cast<uchar>(word[0]) != first || size > n - i) continue;
            qsizetype k = 1;
            while (k < size && text[i + k] < 0x80 &&
                   Fold[text[i + k]] == static_cast<uchar>(word[static_cast<size_t>(k)]))
                ++k;
            if (k == size) return true;
        }
    }
    return false;
}

} // namespace

QByteArray ScanText(const QByteArray& tail, const QByteArray& text, QByteArray& newTail) {
    TScanText s;
    QByteArray joined;
    if (tail.isEmpty()) {
        s.P = reinterpret_cast<const uchar*>(text.constData());
    } else {
        joined.reserve(tail.size() + text.size());
        joined.append(tail).append(text);
        s.P = reinterpret_cast<const uchar*>(joined.constData());
        s.Base = tail.size();
    }
    s.Len = s.Base + text.size();
    Scan(s);
    // Built before newTail is set, which may be the caller's tail or text.
    QByteArray result = MaskedText(s, text);
    if (s.OpenStart < 0) {
        newTail.clear();
    } else if (const qsizetype start = std::max(s.OpenStart, s.Len - ScanTailLimit); start > 0) {
        newTail = QByteArray(reinterpret_cast<const char*>(s.P) + start, s.Len - start);
    } else {
        newTail = s.Base > 0 ? joined : text; // all of it: shared, not copied
    }
    return result;
}

struct TScanCarryAccess {
    static QByteArray Scan(TScanCarry& carry, const QByteArray& text);

private:
    static void Keep(TScanCarry& carry, const TScanText& s, const QByteArray& data);
    static TScanOpen OpenOf(const TScanCarry& carry) {
        TScanOpen open;
        open.Kind = carry.FKind;
        open.State = carry.FState;
        open.WordLength = carry.FWordLength;
        std::memcpy(open.Word, carry.FWord, sizeof open.Word);
        return open;
    }
    static void SetOpen(TScanCarry& carry, const TScanOpen& open) {
        carry.FKind = open.Kind;
        carry.FState = open.State;
        carry.FWordLength = open.WordLength;
        std::memcpy(carry.FWord, open.Word, sizeof open.Word);
    }
};

// The carry after a scan of `data` (the carried bytes and the text, or the
// text alone) that ended as `s` says.
void TScanCarryAccess::Keep(TScanCarry& carry, const TScanText& s, const QByteArray& data) {
    if (s.OpenStart < 0) {
        carry.Clear();
        return;
    }
    carry.FLength = s.Len - s.OpenStart;
    const qsizetype start = std::max(s.OpenStart, s.Len - ScanTailLimit);
    carry.FBytes = start == 0 ? data : data.mid(start);
    // A construct longer than the tail has lost its start: the next text is
    // scanned with the tail's bytes, as the tail alone would be.
    SetOpen(carry, carry.FLength > ScanTailLimit ? TScanOpen() : s.Open);
}

QByteArray TScanCarryAccess::Scan(TScanCarry& carry, const QByteArray& text) {
    if (carry.FLength > 0 && carry.FKind != skNone) {
        if (text.isEmpty()) return text;
        TScanText s;
        s.P = reinterpret_cast<const uchar*>(text.constData());
        s.Len = text.size();
        TScanOpen open = OpenOf(carry);
        qsizetype resume = 0;
        switch (ResumeValue(s, open, resume)) {
        case TResumed::Open: {
            QByteArray result = MaskedText(s, text);
            carry.FLength += text.size();
            carry.FBytes.append(text);
            if (carry.FBytes.size() > 2 * ScanTailLimit) carry.FBytes = carry.FBytes.right(ScanTailLimit);
            SetOpen(carry, carry.FLength > ScanTailLimit ? TScanOpen() : open);
            return result;
        }
        case TResumed::Matched: {
            ::Scan(s, resume, resume == 0 ? quint8(ncLineStart)
                                          : static_cast<quint8>((Pair[s.P[resume - 1]] >> 8) & ncLetters));
            QByteArray result = MaskedText(s, text);
            Keep(carry, s, text);
            return result;
        }
        case TResumed::Rescan:
            break;
        }
    }
    // The carried bytes are scanned again with the text, from the start.
    TScanText s;
    QByteArray joined;
    if (carry.FLength == 0) {
        s.P = reinterpret_cast<const uchar*>(text.constData());
    } else {
        joined = carry.Tail();
        s.Base = joined.size();
        joined.append(text);
        s.P = reinterpret_cast<const uchar*>(joined.constData());
    }
    s.Len = s.Base + text.size();
    ::Scan(s);
    QByteArray result = MaskedText(s, text);
    Keep(carry, s, s.Base > 0 ? joined : text);
    return result;
}

QByteArray TScanCarry::Tail() const {
    return FBytes.right(std::min(FLength, ScanTailLimit));
}

void TScanCarry::Clear() {
    FBytes.clear();
    FLength = 0;
    FKind = skNone;
    FState = 0;
    FWordLength = 0;
}

QByteArray ScanText(TScanCarry& carry, const QByteArray& text) {
    return TScanCarryAccess::Scan(carry, text);
}

bool MayHoldSecret(const QString& text) {
    // Not utf16(): for literal and raw data that copies the string, which
    // would change the caller's (const) text behind its back.
    return QuickTest(reinterpret_cast<const char16_t*>(text.constData()), text.size());
}

bool MayHoldSecret(const QByteArray& utf8) {
    return QuickTest(reinterpret_cast<const uchar*>(utf8.constData()), utf8.size());
}

QString ScrubLogText(const QString& text) {
    if (!MayHoldSecret(text)) return text;
    const QByteArray utf8 = text.toUtf8();
    QByteArray droppedTail;
    const QByteArray masked = ScanText(QByteArray(), utf8, droppedTail);
    if (masked.constData() == utf8.constData()) return text;
    return QString::fromUtf8(masked);
}
