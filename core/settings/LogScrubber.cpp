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
constexpr std::string_view ParamNames[] = {"access_token",  "refresh_token", "id_token", "client_secret",
                                           "code_verifier", "code",          "password", "tempauth"};
// "password" too: the AI pipe's connect line carries one as JSON.
constexpr std::string_view JsonKeys[] = {"access_token", "refresh_token", "id_token", "client_secret",
                                         "password"};
constexpr std::string_view ElementOpener = "<checktext>";
constexpr std::string_view UrlMark = "://";
constexpr std::string_view QuickWords[] = {"authoriz", "cookie", "token",     "secret",  "code",
                                           "tempauth", "://",    "checktext", "password"};

// What a byte can start or follow. The trigger table is the union of the
// first three bits; a letter needs a separator before it (a line break for
// the header-only letters), which the scan tests in the same step by shifting
// the previous byte's class onto the letter bits.
enum : quint8 {
    bcSymbol = 0x01,       // '"', ':', '<'
    bcParamLetter = 0x02,  // first letters of parameter names (and so of header names a, c, p)
    bcHeaderLetter = 0x04, // first letters of header names
    bcSeparator = 0x08,    // word separators
    bcLineBreak = 0x10,    // CR, LF, '>': what a header name follows
    bcJsonFirst = 0x20,    // first letters of JSON keys
    bcBoundary = bcSeparator | bcLineBreak, // before the data and before the new text
    bcLetters = bcParamLetter | bcHeaderLetter,
};
static_assert(bcSeparator >> 2 == bcParamLetter && bcLineBreak >> 2 == bcHeaderLetter);

// Ends of the scanned values.
enum : quint8 {
    ecHeaderValue = 0x01,
    ecParamValue = 0x02,
    ecJsonString = 0x04,
    ecUserName = 0x08,
    ecPassword = 0x10,
};

struct TTables {
    quint8 Cls[256]{};
    quint8 End[256]{};
    uchar Fold[256]{};
    bool QuickFirst[256]{};
};

constexpr TTables MakeTables() {
    TTables t;
    for (int c = 0; c < 256; ++c)
        t.Fold[c] = static_cast<uchar>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    const auto letter = [&t](char lower, quint8 bit) {
        t.Cls[static_cast<uchar>(lower)] |= bit;
        t.Cls[static_cast<uchar>(lower - ('a' - 'A'))] |= bit;
    };
    for (const std::string_view name : ParamNames)
        letter(name[0], bcParamLetter);
    for (const std::string_view name : HeaderNames)
        letter(name[0], bcHeaderLetter);
    for (const std::string_view key : JsonKeys)
        letter(key[0], bcJsonFirst);
    for (const char c : std::string_view("\":<"))
        t.Cls[static_cast<uchar>(c)] |= bcSymbol;
    for (const char c : std::string_view("\t\n\r \"#&;>?"))
        t.Cls[static_cast<uchar>(c)] |= bcSeparator;
    for (const char c : std::string_view("\n\r>"))
        t.Cls[static_cast<uchar>(c)] |= bcLineBreak;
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
    return t;
}

constexpr TTables Tables = MakeTables();
constexpr const quint8* Cls = Tables.Cls;
constexpr const quint8* End = Tables.End;
constexpr const uchar* Fold = Tables.Fold;

struct TSpan {
    qsizetype Start;
    qsizetype End; // exclusive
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
// rest being attributes.
void MaskCookies(TScanText& s, qsizetype start, qsizetype end, bool everyPair) {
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
            k = e;
        }
        if (!everyPair) break;
        ++k;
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
        switch (h) {
        case hnProxyAuthorization:
        case hnAuthorization:
            MaskAuthorization(s, start, end);
            break;
        case hnSetCookie:
            MaskCookies(s, start, end, false);
            break;
        case hnCookie:
            MaskCookies(s, start, end, true);
            break;
        }
        if (end == s.Len) return TMatch::Incomplete;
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
        if (end == s.Len) return TMatch::Incomplete;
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
    if (j == s.Len) return TMatch::Incomplete;
    if (s.P[j] != ':') return TMatch::None;
    const qsizetype start = j + 1;
    j = FindEnd(s, start, ecPassword);
    if (j == s.Len) {
        // It may be a password whose "@" comes with the next text: masked now,
        // as the rest of it will be then.
        s.AddSpan(start, s.Len);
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
    if (j == s.Len) return TMatch::Incomplete;
    resume = j;
    return TMatch::Matched;
}

void Scan(TScanText& s) {
    const uchar* const p = s.P;
    const qsizetype len = s.Len;
    qsizetype i = 0;
    quint8 prev = bcBoundary;
    for (;;) {
        // The new text starts a line of its own, so the skip stops at Base.
        const qsizetype stop = i < s.Base ? s.Base : len;
        while (i < stop) {
            const quint8 c = Cls[p[i]];
            if (c & (bcSymbol | ((prev >> 2) & bcLetters))) break;
            prev = c;
            ++i;
        }
        if (i == stop) {
            if (stop == len) return;
            prev = bcBoundary;
            continue;
        }
        qsizetype resume = i + 1;
        TMatch m = TMatch::None;
        const bool more = i + 1 < len;
        switch (p[i]) {
        case '"':
            if (!more || (Cls[p[i + 1]] & bcJsonFirst)) m = JsonKeyAt(s, i, resume);
            break;
        case ':':
            if (!more || p[i + 1] == '/') m = UrlAt(s, i, resume);
            break;
        case '<':
            if (!more || Fold[p[i + 1]] == 'c') m = CheckTextAt(s, i, resume);
            break;
        default:
            if (prev & bcLineBreak) m = HeaderAt(s, i, resume);
            if (m == TMatch::None) m = ParameterAt(s, i, resume);
            break;
        }
        if (m == TMatch::Incomplete) {
            s.OpenStart = i;
            return;
        }
        if (m == TMatch::None) resume = i + 1;
        i = resume;
        prev = i == s.Base ? bcBoundary : Cls[p[i - 1]];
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
    } else {
        const qsizetype start = std::max(s.OpenStart, s.Len - ScanTailLimit);
        newTail = QByteArray(reinterpret_cast<const char*>(s.P) + start, s.Len - start);
    }
    return result;
}

bool MayHoldSecret(const QString& text) {
    return QuickTest(text.utf16(), text.size());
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
