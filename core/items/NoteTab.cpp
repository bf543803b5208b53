#include "core/items/NoteTab.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BlobStreams.h"
#include "core/items/ItemTables.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/utils/LangText.h"
#include "core/utils/RtfText.h"

#include <QHash>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <string.h>
#include <string_view>
#include <unordered_map>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace {

// An RTF hyperlink field up to its opening quote, and with an item link.
constexpr char NoteTabFieldOpening[] = "{\\field{\\*\\fldinst HYPERLINK \"";
constexpr qsizetype NoteTabFieldOpeningSize = 30;
constexpr char NoteTabItemFieldOpening[] = "{\\field{\\*\\fldinst HYPERLINK \"vexa://";
constexpr char NoteTabTargetEnd[] = "\"}";
// Plain text columns: the first bytes in the VARCHAR column, the rest in the blob.
constexpr qsizetype NoteTabTextSplit = 4000;

// The characters of Windows-1252 bytes 128 to 255, as the RTF text coder maps them.
const std::array<QChar, 128>& NoteTabCp1252Table() {
    static const std::array<QChar, 128> table = [] {
        std::array<QChar, 128> t{};
        static const char hex[] = "0123456789abcdef";
        for (int b = 0; b < 128; ++b) {
            QByteArray esc("\\'");
            esc += hex[(b + 128) >> 4];
            esc += hex[(b + 128) & 15];
            const QString s = RtfDecodeText(esc);
            t[size_t(b)] = s.isEmpty() ? QChar(char16_t(b + 128)) : s.at(0);
        }
        return t;
    }();
    return table;
}

bool NoteTabIsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

// --- The RTF link coder ----------------------------------------------------------------

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VEXA_NOTETAB_AVX2 1
// The search below, sixty-four places at a time, on processors that have
// the wider vectors (asked once at run time: the program is built for every
// x86-64). Size is at least 3 and [From, End) holds at least Size bytes.
__attribute__((target("avx2"))) const char* NoteTabFindWide(const char* From, const char* End, const char* Pattern,
                                                             size_t Size) {
    const char* const lastStart = End - Size;
    const __m256i first = _mm256_set1_epi8(Pattern[0]);
    const __m256i last = _mm256_set1_epi8(Pattern[Size - 1]);
#define VEXA_NOTETAB_LOAD(at) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at))
    const char* at = From;
    for (; lastStart - at >= 63; at += 64) {
        const __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(VEXA_NOTETAB_LOAD(at), first),
                                            _mm256_cmpeq_epi8(VEXA_NOTETAB_LOAD(at + Size - 1), last));
        const __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(VEXA_NOTETAB_LOAD(at + 32), first),
                                            _mm256_cmpeq_epi8(VEXA_NOTETAB_LOAD(at + Size + 31), last));
        const __m256i any = _mm256_or_si256(m0, m1);
        if (_mm256_testz_si256(any, any)) continue;
        quint64 mask = quint64(unsigned(_mm256_movemask_epi8(m0))) | quint64(unsigned(_mm256_movemask_epi8(m1))) << 32;
        while (mask != 0) {
            const int bit = __builtin_ctzll(mask);
            if (std::memcmp(at + bit + 1, Pattern + 1, Size - 2) == 0) return at + bit;
            mask &= mask - 1;
        }
    }
#undef VEXA_NOTETAB_LOAD
    for (; at <= lastStart; ++at)
        if (*at == Pattern[0] && std::memcmp(at + 1, Pattern + 1, Size - 1) == 0) return at;
    return End;
}

// Whether the wide search may be taken; tests turn it off to check the
// narrower one on processors that have both.
std::atomic<bool> NoteTabWideAllowed{true};

bool NoteTabHasWide() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has && NoteTabWideAllowed.load(std::memory_order_relaxed);
}
#endif

// Where Pattern first occurs in [From, End), else End.
const char* NoteTabFind(const char* From, const char* End, const char* Pattern, size_t Size) {
    if (End - From < qsizetype(Size)) return End;
#ifdef VEXA_NOTETAB_AVX2
    if (Size >= 3 && NoteTabHasWide()) return NoteTabFindWide(From, End, Pattern, Size);
#endif
#ifdef __SSE2__
    // The field openings: sixteen places at a time whose first and last
    // bytes both fit, the rest compared only there; a page is read at the
    // speed of memory.
    if (Size >= 3) {
        const char* const lastStart = End - Size;
        const __m128i first = _mm_set1_epi8(Pattern[0]);
        const __m128i last = _mm_set1_epi8(Pattern[Size - 1]);
        const char* at = From;
        for (; lastStart - at >= 15; at += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + Size - 1));
            unsigned mask =
                unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
            while (mask != 0) {
                const int bit = __builtin_ctz(mask);
                if (std::memcmp(at + bit + 1, Pattern + 1, Size - 2) == 0) return at + bit;
                mask &= mask - 1;
            }
        }
        for (; at <= lastStart; ++at)
            if (*at == Pattern[0] && std::memcmp(at + 1, Pattern + 1, Size - 1) == 0) return at;
        return End;
    }
#endif
    if (Size == 2) {
        // The end of a target, a few dozen bytes on.
        for (const char* at = From; at + 1 < End; ++at)
            if (at[0] == Pattern[0] && at[1] == Pattern[1]) return at;
        return End;
    }
    const void* at = ::memmem(From, size_t(End - From), Pattern, Size);
    return at ? static_cast<const char*>(at) : End;
}

} // namespace

void SetNoteTabWideSearchForTesting(bool Allowed) {
#ifdef VEXA_NOTETAB_AVX2
    NoteTabWideAllowed.store(Allowed, std::memory_order_relaxed);
#else
    (void)Allowed;
#endif
}

namespace {

// Moves Size bytes from Source to Target, which may overlap. The pieces of
// a page between its links are a few kilobytes each, thousands of them to
// a page: the library's string move takes them by a microcoded copy whose
// start-up and misaligned source cost more per piece than a plain loop, so
// they go sixty-four bytes at a time (all loads of a block before its stores,
// front to back when the target lies before the source, else back to front).
void NoteTabMove(char* Target, const char* Source, qsizetype Size) {
#ifdef __SSE2__
    if (Size >= 64 && Target != Source) {
        auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
        auto store = [](char* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); };
        if (Target < Source) {
            qsizetype i = 0;
            for (; Size - i >= 64; i += 64) {
                const __m128i a = load(Source + i), b = load(Source + i + 16), c = load(Source + i + 32),
                              d = load(Source + i + 48);
                store(Target + i, a);
                store(Target + i + 16, b);
                store(Target + i + 32, c);
                store(Target + i + 48, d);
            }
            if (i < Size) std::memmove(Target + i, Source + i, size_t(Size - i));
        } else {
            qsizetype i = Size;
            for (; i >= 64; i -= 64) {
                const __m128i a = load(Source + i - 64), b = load(Source + i - 48), c = load(Source + i - 32),
                              d = load(Source + i - 16);
                store(Target + i - 16, d);
                store(Target + i - 32, c);
                store(Target + i - 48, b);
                store(Target + i - 64, a);
            }
            if (i > 0) std::memmove(Target, Source, size_t(i));
        }
        return;
    }
#endif
    if (Size > 0 && Target != Source) std::memmove(Target, Source, size_t(Size));
}

// The bytes [Start, End) of the text that become Size bytes at Offset of
// the coder's pool of replacements.
struct TNoteTabSpan {
    qsizetype Start;
    qsizetype End;
    qsizetype Offset;
    qsizetype Size;
};

// Copies Text to Out with every span replaced, front to back; Out may be
// Text itself when no replacement ends behind the bytes still to be read.
void NoteTabFillForward(char* Out, const char* Text, qsizetype Size, const std::vector<TNoteTabSpan>& Spans,
                        const char* Pool) {
    qsizetype read = 0, written = 0;
    auto move = [&](qsizetype until) {
        const qsizetype n = until - read;
        NoteTabMove(Out + written, Text + read, n);
        written += n;
    };
    for (const TNoteTabSpan& s : Spans) {
        move(s.Start);
        std::memcpy(Out + written, Pool + s.Offset, size_t(s.Size));
        written += s.Size;
        read = s.End;
    }
    move(Size);
}

// The same in a buffer grown to NewSize that holds the OldSize bytes of the
// text at its start, back to front: no replacement may start before the
// bytes still to be read.
void NoteTabFillBackward(char* Text, qsizetype OldSize, qsizetype NewSize, const std::vector<TNoteTabSpan>& Spans,
                         const char* Pool) {
    qsizetype read = OldSize, written = NewSize;
    for (auto it = Spans.rbegin(); it != Spans.rend(); ++it) {
        const qsizetype n = read - it->End;
        written -= n;
        NoteTabMove(Text + written, Text + it->End, n);
        written -= it->Size;
        std::memcpy(Text + written, Pool + it->Offset, size_t(it->Size));
        read = it->Start;
    }
    Q_ASSERT(written == read);
}

// Replaces the spans of RTF. Bytes RTF shares with anybody else are never
// written: the result then goes to one new buffer of its exact size. The
// page's own bytes are rewritten where they lie when the text shrinks or
// grows throughout, so that no multi-megabyte buffer is made and faulted in.
void NoteTabReplaceSpans(QByteArray& RTF, const std::vector<TNoteTabSpan>& Spans, const QByteArray& Pool,
                         qsizetype NewSize) {
    const qsizetype oldSize = RTF.size();
    bool shrinks = true, grows = true;
    qsizetype delta = 0;
    for (const TNoteTabSpan& s : Spans) {
        delta += s.Size - (s.End - s.Start);
        shrinks = shrinks && delta <= 0;
        grows = grows && delta >= 0;
    }
    Q_ASSERT(oldSize + delta == NewSize);
    if (RTF.isDetached() && shrinks) {
        char* text = RTF.data();
        NoteTabFillForward(text, text, oldSize, Spans, Pool.constData());
        RTF.resize(NewSize);
    } else if (RTF.isDetached() && grows) {
        // Within the capacity the text had before it was encoded, no new buffer.
        if (NewSize > RTF.capacity()) RTF.reserve(NewSize);
        RTF.resize(NewSize);
        NoteTabFillBackward(RTF.data(), oldSize, NewSize, Spans, Pool.constData());
    } else {
        // A shrunk text keeps room for its old size: resolving it again then
        // grows it where it lies, without a second large buffer.
        QByteArray out;
        out.reserve(qMax(NewSize, oldSize));
        out.resize(NewSize);
        NoteTabFillForward(out.data(), RTF.constData(), oldSize, Spans, Pool.constData());
        RTF = std::move(out);
    }
}

// Appends the field instruction text of Link to Out.
void NoteTabAppendLinkTarget(QByteArray& Out, const QString& Link) {
    // Most links are plain ASCII without characters to escape.
    const qsizetype at = Out.size();
    const qsizetype n = Link.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(Link.utf16());
    Out.resize(at + n);
    char* d = Out.data() + at;
    qsizetype i = 0;
#ifdef __SSE2__
    // Eight units at a time while none needs escaping: below 0x80, no
    // control character but 0, none of " % \ { }.
    {
        const __m128i high = _mm_set1_epi16(qint16(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        const __m128i blank = _mm_set1_epi16(0x20);
        const __m128i quote = _mm_set1_epi16(u'"'), percent = _mm_set1_epi16(u'%');
        const __m128i backslash = _mm_set1_epi16(u'\\'), open = _mm_set1_epi16(u'{'), close = _mm_set1_epi16(u'}');
        for (; i + 8 <= n; i += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
            const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi16(v, zero), _mm_cmplt_epi16(v, blank));
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, percent)),
                             _mm_or_si128(_mm_cmpeq_epi16(v, backslash),
                                          _mm_or_si128(_mm_cmpeq_epi16(v, open), _mm_cmpeq_epi16(v, close))));
            const __m128i bad = _mm_or_si128(_mm_andnot_si128(ascii, _mm_set1_epi16(-1)), _mm_or_si128(control, special));
            if (_mm_movemask_epi8(bad) != 0) break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(v, v));
        }
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = units[i];
        if (c >= 0x80 || (c < 0x20 && c != 0) || c == u'"' || c == u'%' || c == u'\\' || c == u'{' || c == u'}')
            break;
        d[i] = char(c);
    }
    if (i == n) return;
    Out.resize(at + i);
    for (; i < n; ++i) {
        const char16_t c = units[i];
        if (c == u'"') {
            Out += "%22";
        } else if (c == u'%' || (c < 0x20 && c != 0)) {
            // The reader takes "%20" and "%22" for a blank and a quote (as
            // other editors write them), so a percent sign of the link is
            // written escaped; line breaks, which RTF readers skip, too.
            Out += "\\u" + QByteArray::number(int(c)) + " ?";
        } else if (c == u'\\') {
            // Runs of four backslashes are what editors that escaped the text
            // twice write for one; a backslash behind another is therefore
            // written escaped, so that no run of four ever comes out.
            if (i > 0 && units[i - 1] == u'\\')
                Out += "\\u92 ?";
            else
                Out += "\\\\";
        } else if (c == u'{' || c == u'}') {
            Out += '\\';
            Out += char(c);
        } else if (c < 0x80) {
            Out += char(c);
        } else {
            // The Windows-1252 byte when the character has one, else the
            // Unicode escape with a blank and a fallback.
            const QByteArray enc = RtfEncodeText(QString(QChar(c)));
            if (enc.size() == 4 && enc.startsWith("\\'"))
                Out += char(enc.mid(2).toInt(nullptr, 16));
            else
                Out += "\\u" + QByteArray::number(int(c)) + " ?";
        }
    }
}

} // namespace

QByteArray EncodeRTFLinkTarget(const QString& Link) {
    QByteArray out;
    out.reserve(Link.size() + 8);
    NoteTabAppendLinkTarget(out, Link);
    return out;
}

QString DecodeRTFLinkTarget(const QByteArray& Target) {
    // Most links are plain ASCII without escapes.
    bool plain = true;
    const char* const bytes = Target.constData();
    const qsizetype size = Target.size();
    qsizetype k = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: none with its high bit, no \ nor %.
    const __m128i backslash = _mm_set1_epi8('\\'), percent = _mm_set1_epi8('%');
    for (; plain && k + 16 <= size; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
        const __m128i escapes = _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, percent));
        plain = _mm_movemask_epi8(_mm_or_si128(v, escapes)) == 0;
    }
#endif
    for (; plain && k < size; ++k) {
        const char b = bytes[k];
        if (b == '\\' || b == '%' || static_cast<unsigned char>(b) >= 0x80) plain = false;
    }
    if (plain) return QString::fromLatin1(Target);
    const auto& high = NoteTabCp1252Table();
    QString l;
    l.reserve(Target.size());
    for (const char b : Target) {
        const auto u = static_cast<unsigned char>(b);
        l += u < 0x80 ? QChar(char16_t(u)) : high[u - 0x80];
    }
    l.replace(QLatin1String("%20"), QLatin1String(" "));
    l.replace(QLatin1String("%22"), QLatin1String("\""));
    // Editors that escaped the text twice write every backslash as four;
    // our writers never put out such a run (nor a percent sign), so what
    // they wrote reads back exactly.
    const bool fours = l.contains(QLatin1String("\\\\\\\\"));
    int fallback = 1;
    QString out;
    out.reserve(l.size());
    const qsizetype n = l.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = l.at(i);
        if (c != u'\\') {
            out += c;
            ++i;
            continue;
        }
        const QChar next = i + 1 < n ? l.at(i + 1) : QChar();
        if (next == u'u') {
            // \ucN sets how many fallback characters follow each \uN.
            if (i + 3 < n && l.at(i + 2) == u'c' && NoteTabIsDigit(l.at(i + 3))) {
                qsizetype d = i + 3;
                while (d < n && d < i + 6 && NoteTabIsDigit(l.at(d))) ++d;
                fallback = l.mid(i + 3, d - i - 3).toInt();
                i = d < n && l.at(d) == u' ' ? d + 1 : d;
                continue;
            }
            // \uN: the whole signed number (above 32767 written negative),
            // its delimiting blank, then its fallback (a character or \'hh).
            qsizetype d = i + 2;
            const bool negative = d < n && l.at(d) == u'-';
            if (negative) ++d;
            const qsizetype digits = d;
            while (d < n && d < digits + 6 && NoteTabIsDigit(l.at(d))) ++d;
            int value = d > digits ? l.mid(digits, d - digits).toInt() : 0;
            if (negative) value = -value;
            if (value < 0) value += 65536;
            if (d == digits || value < 1 || value > 0xFFFF) {
                out += c;
                ++i;
                continue;
            }
            out += QChar(char16_t(value));
            i = d;
            if (i < n && l.at(i) == u' ') ++i;
            for (int k = 0; k < fallback && i < n; ++k) {
                if (l.at(i) == u'\\') {
                    if (i + 1 < n && l.at(i + 1) == u'\'') i += 4;
                    else break;
                } else {
                    ++i;
                }
            }
            i = qMin(i, n);
            continue;
        }
        if (fours && l.mid(i, 4) == QLatin1String("\\\\\\\\")) {
            out += c;
            i += 4;
        } else if (!fours && next == u'\\') {
            out += c;
            i += 2;
        } else if (next == u'{' || next == u'}') {
            out += next;
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

namespace {

// Where the target of one hyperlink field lies in the text, [Start, End):
// the fields are gathered front to back before any is replaced.
struct TNoteTabTarget {
    qsizetype Start;
    qsizetype End;
};

// How many fields' targets are read ahead while the previous ones are
// turned into their replacements: their bytes lie far apart in a large
// page, and each would otherwise stall the coder on its own.
constexpr size_t NoteTabTargetsAhead = 4;

void NoteTabPrefetchTarget(const char* Begin, const std::vector<TNoteTabTarget>& Targets, size_t Index) {
    if (Index >= Targets.size()) return;
    const char* at = Begin + Targets[Index].Start;
    __builtin_prefetch(at);
    __builtin_prefetch(at + 64);
}

} // namespace

bool EncodeRTFLinkText(QByteArray& RTF, const std::function<qint64(const QString& Link)>& AddLink) {
    constexpr size_t openingSize = sizeof(NoteTabItemFieldOpening) - 1;
    const char* const begin = RTF.constData();
    const char* const end = begin + RTF.size();
    // First the fields of the whole page, in one pass over it; then their
    // links, one after the other (the callers' rows stay in the caches while
    // they are asked); then the text rewritten once.
    std::vector<TNoteTabTarget> targets;
    for (const char* at = NoteTabFind(begin, end, NoteTabItemFieldOpening, openingSize); at != end;) {
        const char* target = at + NoteTabFieldOpeningSize;
        const char* close = NoteTabFind(target, end, NoteTabTargetEnd, 2);
        if (close != end && close > target) {
            targets.push_back({target - begin, close - begin});
            target = close;
        }
        at = NoteTabFind(target, end, NoteTabItemFieldOpening, openingSize);
    }
    if (targets.empty()) return false;
    std::vector<TNoteTabSpan> spans;
    spans.reserve(targets.size());
    QByteArray pool;
    pool.reserve(qsizetype(targets.size()) * 8);
    qsizetype newSize = RTF.size();
    for (size_t k = 0; k < NoteTabTargetsAhead; ++k) NoteTabPrefetchTarget(begin, targets, k);
    for (size_t k = 0; k < targets.size(); ++k) {
        NoteTabPrefetchTarget(begin, targets, k + NoteTabTargetsAhead);
        const TNoteTabTarget& t = targets[k];
        const QString link = DecodeRTFLinkTarget(QByteArray::fromRawData(begin + t.Start, t.End - t.Start));
        char digits[24];
        const auto done = std::to_chars(digits, digits + sizeof(digits), AddLink(link));
        const TNoteTabSpan span{t.Start, t.End, pool.size(), done.ptr - digits};
        pool.append(digits, span.Size);
        spans.push_back(span);
        newSize += span.Size - (span.End - span.Start);
    }
    NoteTabReplaceSpans(RTF, spans, pool, newSize);
    return true;
}

bool ResolveRTFLinkText(QByteArray& RTF, const std::function<QString(qint64 idLink)>& GetLink) {
    const char* const begin = RTF.constData();
    const char* const end = begin + RTF.size();
    // The identifiers of the whole page first, then their links (see above).
    // A target of digits holds no field opening, so the search goes on
    // behind it whether its link is known or not.
    std::vector<TNoteTabTarget> targets;
    std::vector<qint64> ids;
    for (const char* at = NoteTabFind(begin, end, NoteTabFieldOpening, NoteTabFieldOpeningSize); at != end;) {
        const char* target = at + NoteTabFieldOpeningSize;
        const char* close = NoteTabFind(target, end, NoteTabTargetEnd, 2);
        if (close != end && close > target) {
            bool ok = false;
            const qint64 id = QByteArray::fromRawData(target, close - target).toLongLong(&ok);
            if (ok && id != 0) {
                targets.push_back({target - begin, close - begin});
                ids.push_back(id);
                target = close;
            }
        }
        at = NoteTabFind(target, end, NoteTabFieldOpening, NoteTabFieldOpeningSize);
    }
    if (targets.empty()) return false;
    std::vector<TNoteTabSpan> spans;
    spans.reserve(targets.size());
    QByteArray pool;
    qsizetype newSize = RTF.size();
    for (size_t k = 0; k < targets.size(); ++k) {
        const QString link = GetLink(ids[k]);
        if (link.isEmpty()) continue;
        const qsizetype offset = pool.size();
        NoteTabAppendLinkTarget(pool, link);
        const TNoteTabSpan span{targets[k].Start, targets[k].End, offset, pool.size() - offset};
        spans.push_back(span);
        newSize += span.Size - (span.End - span.Start);
    }
    if (spans.empty()) return false;
    NoteTabReplaceSpans(RTF, spans, pool, newSize);
    return true;
}

// --- TNoteTab ---------------------------------------------------------------------------

TNoteTab::TNoteTab(TNoteTabList& List) : TVexaItem(List, itNoteTab) {
    InitDefaults();
}

TNoteTab::TNoteTab(TNoteTabList& List, TForLoading Loading) : TVexaItem(List, Loading) {
    InitDefaults();
}

TNoteTab::~TNoteTab() = default;

void TNoteTab::InitDefaults() {
    FFormatedText = std::make_unique<TMemoryStream>();
    FCarPos = -1;
    FColor = FBackColor = NoteTabNoColor;
    FMargins = {{-1, -1, -1, 0}};
}

TNoteTabList& TNoteTab::GetList() const {
    return static_cast<TNoteTabList&>(List());
}

TNote* TNoteTab::Note() const {
    return GetList().Note();
}

qint64 TNoteTab::GetidParent() const {
    const TNote* note = GetList().Note();
    return note ? note->idItem() : 0;
}

QString TNoteTab::GetPath() {
    TNote* note = Note();
    if (!note) return QString();
    return note->GetPath() + note->Title() + u'\\';
}

QString TNoteTab::GetShortText() {
    return GetPath() + FSubject;
}

QString TNoteTab::GetFullText() {
    return FSubject + QStringLiteral(":\r\n") + FText;
}

TAnchorList& TNoteTab::GetAnchors() {
    if (!FAnchors) FAnchors = std::make_unique<TAnchorList>(DB(), FidItem);
    return *FAnchors;
}

void TNoteTab::PageStamp() {
    Stamp();
    if (TNote* note = Note()) {
        note->SetLastChanged(FLastChanged);
        // Within one clock tick the stamp equals the note's: still a change.
        note->SetModified(true);
    }
}

void TNoteTab::SetName(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FSubject) return;
    DoBeforeChange();
    FSubject = Value;
    PageStamp();
}

void TNoteTab::SetText(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FText) return;
    DoBeforeChange();
    FText = Value;
    FFormatedText->Clear();
    FCarPos = -1;
    FUserDataModified = true;
    PageStamp();
}

void TNoteTab::SetCarPos(qint32 Value) {
    if (Value == FCarPos) return;
    FCarPos = Value;
    FUserDataModified = true;
}

void TNoteTab::SetColor(qint32 Value) {
    if (GetNetworkReadOnly() || Value == FColor) return;
    DoBeforeChange();
    FColor = Value;
    PageStamp();
}

void TNoteTab::SetBackColor(qint32 Value) {
    if (GetNetworkReadOnly() || Value == FBackColor) return;
    DoBeforeChange();
    FBackColor = Value;
    PageStamp();
}

void TNoteTab::SetResizedImages(const QString& Value) {
    if (GetNetworkReadOnly() || Value == FResizedImages) return;
    DoBeforeChange();
    FResizedImages = Value;
    PageStamp();
}

namespace {
// The word of each margin index: left, right, top.
constexpr int NoteTabMarginWord[3] = {0, 2, 1};
} // namespace

qint32 TNoteTab::GetMargin(int Index) const {
    if (Index >= 0 && Index < 3) return FMargins[size_t(NoteTabMarginWord[Index])];
    if (Index == 3) return qint32(quint16(FMargins[3]) & 0xFF);
    return -1;
}

void TNoteTab::SetMargin(int Index, qint32 Value) {
    if (GetNetworkReadOnly()) return;
    if (Index >= 0 && Index < 3) {
        qint16& word = FMargins[size_t(NoteTabMarginWord[Index])];
        if (word == qint16(Value)) return;
        DoBeforeChange();
        word = qint16(Value);
        PageStamp();
    } else if (Index == 3) {
        const qint16 fourth = qint16((quint16(FMargins[3]) & 0xFF00) | (quint16(Value) & 0xFF));
        if (fourth == FMargins[3]) return;
        DoBeforeChange();
        FMargins[3] = fourth;
        PageStamp();
    }
}

bool TNoteTab::GetViewFlag(int Index) const {
    return (quint16(FMargins[3]) >> (8 + Index)) & 1;
}

void TNoteTab::SetViewFlag(int Index, bool Value) {
    const quint16 bit = quint16(1u << (8 + Index));
    quint16 fourth = quint16(FMargins[3]);
    fourth = Value ? quint16(fourth | bit) : quint16(fourth & ~bit);
    FMargins[3] = qint16(fourth);
}

quint64 TNoteTab::MarginsValue() const {
    quint64 v = 0;
    for (int i = 0; i < 4; ++i) v |= quint64(quint16(FMargins[size_t(i)])) << (16 * i);
    return v;
}

void TNoteTab::SetMarginsValue(quint64 Value) {
    for (int i = 0; i < 4; ++i) FMargins[size_t(i)] = qint16(quint16(Value >> (16 * i)));
    // Old rows wrote -1 into the fourth word: no flags, tab type 0.
    if (FMargins[3] == -1) FMargins[3] = 0;
}

void TNoteTab::SetStatus(TItemStatus Value) {
    if (GetNetworkReadOnly() || Value == GetStatus()) return;
    TVexaItem::SetStatus(Value);
    TNote* note = Note();
    if (!note) return;
    if (Value == isPublic) note->SetStatus(isPublic);
    note->SetLastChanged(FLastChanged);
}

void TNoteTab::SetStatusReadOnly(bool Value) {
    if (Value == GetStatusReadOnly()) return;
    TVexaItem::SetStatusReadOnly(Value);
    if (TNote* note = Note()) note->SetLastChanged(FLastChanged);
}

void TNoteTab::LoadFormatedText() {
    TSQL& q =
        *DB().PrepareReadSQL(QStringLiteral("select FormatedText from NoteTabEditView where idNoteTab=:P0"));
    q.Params()[0].SetAsInt64(FidItem);
    q.ExecQuery();
    if (!q.Eof()) {
        FFormatedText->Clear();
        ReadBlobToStream(q.Fields(0), *FFormatedText);
    }
    q.Close();
    ResolveRTFLinks(*FFormatedText);
    FFormatedText->SetPosition(0);
}

namespace {

// The bytes of a stream taken out of it for the link coder: when the stream
// was their only holder the coder may rewrite them where they lie instead of
// copying a large page. They go back on every way out; a changed text is
// read from its start, an unchanged one keeps the stream's position.
struct TNoteTabTakenBytes {
    explicit TNoteTabTakenBytes(TMemoryStream& Stream)
        : Bytes(Stream.Data()), Stream(Stream), Position(Stream.Position()) {
        Stream.Clear();
    }
    ~TNoteTabTakenBytes() {
        if (!Given) GiveBack(false);
    }
    TNoteTabTakenBytes(const TNoteTabTakenBytes&) = delete;
    TNoteTabTakenBytes& operator=(const TNoteTabTakenBytes&) = delete;
    void GiveBack(bool Changed) {
        Given = true;
        Stream = TMemoryStream(std::move(Bytes));
        if (!Changed) Stream.SetPosition(Position);
    }

    QByteArray Bytes;
    TMemoryStream& Stream;
    qint64 Position;
    bool Given = false;
};

// The page's link rows in the order its links come: encoding a page makes
// its rows in that order, so the row after the last one used is nearly
// always the one asked for next. A guess is taken only from a row the
// lookup table answers with (the last of equal rows), and the next rows are
// fetched ahead while the text up to the next link is read.
struct TNoteTabRowCursor {
    explicit TNoteTabRowCursor(TLinkList& Links) : Links(Links) {}
    TLink* Guess() const {
        return Next < qsizetype(Answers.size()) && Answers[size_t(Next)] ? Links.Get(Next) : nullptr;
    }
    void MoveAfter(qsizetype Index) {
        Next = Index + 1;
        if (Next < Links.Count()) __builtin_prefetch(Links.Get(Next)->Link().constData());
        if (Next + 1 < Links.Count()) __builtin_prefetch(Links.Get(Next + 1));
    }

    TLinkList& Links;
    std::vector<char> Answers; // per row: whether the lookup table answers with it
    qsizetype Next = 0;
};

} // namespace

void TNoteTab::EncodeRTFLinks(TMemoryStream& Stream) {
    TNoteTabTakenBytes rtf(Stream);
    TLinkList& links = GetLinks();
    // One lookup table for the whole page: the same link gets one row (the
    // last of equal rows, as the list is read). The keys are the rows' own
    // texts, which stay put while the page is encoded.
    std::unordered_map<std::u16string_view, qsizetype> known;
    known.reserve(size_t(links.Count()) + 16);
    const auto key = [](const QString& link) {
        return std::u16string_view(reinterpret_cast<const char16_t*>(link.utf16()), size_t(link.size()));
    };
    for (qsizetype i = 0; i < links.Count(); ++i) known.insert_or_assign(key(links.Get(i)->Link()), i);
    TNoteTabRowCursor cursor(links);
    cursor.Answers.assign(size_t(links.Count()), 0);
    for (const auto& entry : known) cursor.Answers[size_t(entry.second)] = 1;
    const TDateTime stamp = FLastChanged;
    const bool modified = FModified;
    const bool changed = EncodeRTFLinkText(rtf.Bytes, [&](const QString& link) {
        if (const TLink* row = cursor.Guess(); row && row->Link() == link) {
            cursor.MoveAfter(cursor.Next);
            return row->idLink;
        }
        const auto it = known.find(key(link));
        if (it != known.end()) {
            cursor.MoveAfter(it->second);
            return links.Get(it->second)->idLink;
        }
        TLink* row = links.AddNew();
        row->SetLink(link);
        known.insert_or_assign(key(row->Link()), links.Count() - 1);
        cursor.Answers.push_back(1);
        cursor.Next = links.Count();
        return row->idLink;
    });
    // Rebuilding the link rows is part of writing the page, not a change.
    FLastChanged = stamp;
    FModified = modified;
    rtf.GiveBack(changed);
}

void TNoteTab::ResolveRTFLinks(TMemoryStream& Stream) {
    if (Stream.Size() < NoteTabFieldOpeningSize) return;
    TNoteTabTakenBytes rtf(Stream);
    TLinkList& links = GetLinks();
    // Row indexes by id, the last of equal ids as the list is read.
    QHash<qint64, qsizetype> known;
    TNoteTabRowCursor cursor(links);
    bool loaded = false;
    auto fill = [&] {
        known.clear();
        known.reserve(links.Count());
        for (qsizetype i = 0; i < links.Count(); ++i) known.insert(links.Get(i)->idLink, i);
        cursor.Answers.assign(size_t(links.Count()), 0);
        for (auto it = known.cbegin(); it != known.cend(); ++it) cursor.Answers[size_t(it.value())] = 1;
        cursor.Next = 0;
    };
    fill();
    const QString prefix = QStringLiteral("vexa://") + DB().DatabaseName();
    const bool changed = ResolveRTFLinkText(rtf.Bytes, [&](qint64 id) {
        qsizetype index = cursor.Next;
        if (const TLink* row = cursor.Guess(); !row || row->idLink != id) {
            auto it = known.constFind(id);
            if (it == known.constEnd()) {
                // One read of the page's rows, not one per link.
                if (loaded || !FIsStored) return QString();
                loaded = true;
                links.Load();
                fill();
                it = known.constFind(id);
                if (it == known.constEnd()) return QString();
            }
            index = it.value();
        }
        cursor.MoveAfter(index);
        const QString& link = links.Get(index)->Link();
        return link.startsWith(u'/') ? prefix + link : link;
    });
    rtf.GiveBack(changed);
}

void TNoteTab::Assign(const TVexaItem& Item, bool FullCopy) {
    if (GetNetworkReadOnly() && !FullCopy) return;
    const auto& page = static_cast<const TNoteTab&>(Item);
    FSubject = page.FSubject;
    FText = page.FText;
    FFormatedText->Clear();
    FFormatedText->Write(page.FFormatedText->Data().constData(), page.FFormatedText->Size());
    FFormatedText->SetPosition(0);
    FCarPos = page.FCarPos;
    FColor = page.FColor;
    FBackColor = page.FBackColor;
    FResizedImages = page.FResizedImages;
    FMargins = page.FMargins;
    TVexaItem::Assign(Item, FullCopy);
    if (page.FAnchors)
        GetAnchors().Assign(*page.FAnchors, FullCopy);
    else if (FAnchors)
        FAnchors->Clear();
}

void TNoteTab::LoadFromSQL(TSQL& Query) {
    FidItem = Query.Fields(0).AsInt64();
    FLastChanged = Query.Fields(1).AsDateTime();
    FSubject = Query.Fields(2).AsUTF8String();
    FText = QString::fromUtf8(Query.Fields(3).AsRawByteString() + Query.Fields(11).AsRawByteString());
    FFormatedText->Clear();
    ReadBlobToStream(Query.Fields(4), *FFormatedText);
    FIsStored = true;
    ResolveRTFLinks(*FFormatedText);
    FFormatedText->SetPosition(0);
    FCarPos = Query.Fields(5).IsNull() ? 0 : Query.Fields(5).AsInteger();
    FColor = Query.Fields(6).AsInteger();
    FIndex = Query.Fields(7).IsNull() ? 0 : Query.Fields(7).AsInteger();
    FidEditor = Query.Fields(8).AsInteger();
    FReadAccess = quint64(Query.Fields(9).AsInt64());
    FWriteAccess = quint64(Query.Fields(10).AsInt64());
    FBackColor = Query.Fields(12).IsNull() ? NoteTabNoColor : Query.Fields(12).AsInteger();
    FResizedImages = Query.Fields(13).AsUTF8String();
    if (Query.Fields(14).IsNull())
        FMargins = {{-1, -1, -1, 0}};
    else
        SetMarginsValue(quint64(Query.Fields(14).AsInt64()));
    LoadDone();
}

void TNoteTab::StoreToSQL(TSQL& Statement, bool New) {
    if (FLinks || FIsStored) {
        // The encoding below rebuilds the rows of the page's text links.
        const TDateTime stamp = FLastChanged;
        GetLinks().Clear();
        GetLinks().Modified = true;
        FLastChanged = stamp;
    }
    // The update leaves Created as the row holds it: a loaded page does not
    // know its creation time.
    int p = 0;
    auto next = [&]() -> TIBXSQLVAR& { return Statement.Params()[p++]; };
    const QByteArray text = FText.toUtf8();
    next().SetAsInt64(GetidParent());
    next().SetAsUTF8String(FSubject);
    next().SetAsRawByteString(text.left(NoteTabTextSplit));
    TMemoryStream copy(FFormatedText->Data());
    EncodeRTFLinks(copy);
    WriteStreamToBlob(&copy, next());
    next().SetAsInteger(FColor);
    next().SetAsInt64(qint64(FReadAccess));
    next().SetAsInt64(qint64(FWriteAccess));
    if (New) next().SetAsDateTime(FCreated);
    next().SetAsDateTime(FLastChanged);
    if (text.size() > NoteTabTextSplit)
        next().SetAsRawByteString(text.mid(NoteTabTextSplit));
    else
        next().SetIsNull(true);
    if (FBackColor == NoteTabNoColor)
        next().SetIsNull(true);
    else
        next().SetAsInteger(FBackColor);
    next().SetAsUTF8String(FResizedImages);
    next().SetAsInt64(qint64(MarginsValue()));
    next().SetAsInt64(FidItem);
}

void TNoteTab::Store(bool InTransaction) {
    TStoreSteps steps;
    steps.InsertSQL = QStringLiteral(
        "insert into NoteTabEditView (idNote,Name,Text,FormatedText,Color,ReadAccess,WriteAccess,Created,"
        "LastChanged,Text2,BackColor,ResizedImages,Margins,idNoteTab) "
        "values(:P0,:P1,:P2,:P3,:P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12,:P13)");
    steps.UpdateSQL = QStringLiteral(
        "update NoteTabEditView set idNote=:P0,Name=:P1,Text=:P2,FormatedText=:P3,Color=:P4,ReadAccess=:P5,"
        "WriteAccess=:P6,LastChanged=:P7, Text2=:P8,BackColor=:P9,ResizedImages=:P10,Margins=:P11 "
        "where idNoteTab=:P12");
    steps.BindShared = [this](TSQL& sql, bool New) { StoreToSQL(sql, New); };
    steps.UserUpdateSQL =
        QStringLiteral("update NoteTabUserDataView set CarPos=:P0,TabIndex=:P1 where idNoteTab=:P2");
    steps.UserInsertSQL =
        QStringLiteral("insert into NoteTabUserDataView (CarPos,TabIndex,idNoteTab) values(:P0,:P1,:P2)");
    steps.BindUser = [this](TSQL& sql, bool) {
        sql.Params()[0].SetAsInteger(FCarPos);
        sql.Params()[1].SetAsInteger(FIndex);
        sql.Params()[2].SetAsInt64(FidItem);
    };
    const bool shared = FModified;
    steps.Extras = [this, shared](bool New) {
        if (shared && FAnchors) FAnchors->Store(New);
    };
    StoreItem(InTransaction, steps);
}

TNoteTab::TRecord TNoteTab::ReadRecord(TMemoryStream& Stream) {
    TRecord r;
    r.ReadAccess = Stream.ReadUInt64();
    r.WriteAccess = Stream.ReadUInt64();
    r.Name = ReadStringFromStream(Stream);
    r.Text = ReadStringFromStream(Stream);
    const qint32 size = Stream.ReadInt32();
    if (size < 0 || size > Stream.Remaining()) RaiseStreamReadError();
    r.FormatedText = Stream.Data().mid(Stream.Position(), size);
    Stream.Seek(size, TSeekOrigin::soCurrent);
    r.CarPos = Stream.ReadInt32();
    r.Color = Stream.ReadInt32();
    // The anchor block is checked here and applied later, as read.
    const qint64 anchorsStart = Stream.Position();
    const qint32 anchors = Stream.ReadInt32();
    if (anchors < 0 || qint64(anchors) * 12 > Stream.Remaining()) RaiseStreamReadError();
    for (qint32 i = 0; i < anchors; ++i) {
        Stream.ReadInt32();
        ReadStringFromStream(Stream);
        Stream.ReadInt32();
    }
    if (anchors > 0) r.Anchors = Stream.Data().mid(anchorsStart, Stream.Position() - anchorsStart);
    r.BackColor = Stream.ReadInt32();
    r.ResizedImages = ReadStringFromStream(Stream);
    r.Margins = Stream.ReadUInt64();
    return r;
}

void TNoteTab::ApplyRecord(const TRecord& Record) {
    FReadAccess = Record.ReadAccess;
    FWriteAccess = Record.WriteAccess;
    FSubject = Record.Name;
    FText = Record.Text;
    FFormatedText->Clear();
    FFormatedText->Write(Record.FormatedText.constData(), Record.FormatedText.size());
    FFormatedText->SetPosition(0);
    FCarPos = Record.CarPos;
    FColor = Record.Color;
    if (!Record.Anchors.isEmpty()) {
        TMemoryStream anchors(Record.Anchors);
        GetAnchors().LoadFromStream(anchors);
    } else if (FAnchors) {
        FAnchors->Clear();
    }
    FBackColor = Record.BackColor;
    FResizedImages = Record.ResizedImages;
    for (int i = 0; i < 4; ++i) FMargins[size_t(i)] = qint16(quint16(Record.Margins >> (16 * i)));
    FModified = true;
}

void TNoteTab::LoadFromStream(TMemoryStream& Stream) {
    ApplyRecord(ReadRecord(Stream));
}

void TNoteTab::StoreToStream(TMemoryStream& Stream) {
    Stream.WriteUInt64(FReadAccess);
    Stream.WriteUInt64(FWriteAccess);
    WriteStringToStream(Stream, FSubject);
    WriteStringToStream(Stream, FText);
    Stream.WriteInt32(qint32(FFormatedText->Size()));
    Stream.Write(FFormatedText->Data().constData(), FFormatedText->Size());
    Stream.WriteInt32(FCarPos);
    Stream.WriteInt32(FColor);
    if (FAnchors)
        FAnchors->StoreToStream(Stream);
    else
        Stream.WriteInt32(0);
    Stream.WriteInt32(FBackColor);
    WriteStringToStream(Stream, FResizedImages);
    Stream.WriteUInt64(MarginsValue());
}

// --- TNoteTabList -----------------------------------------------------------------------

TNoteTabList::TNoteTabList(TDB& DB, TNote* Note) : TVexaItemList(DB, itNoteTab), FNote(Note) {
    // "+0": the status index is far less selective than the note's, and a
    // plan that takes both reads every page of the database per note.
    FSelectStr = QStringLiteral("Status+0=0");
    if (Note) {
        TVexaItemList& notes = Note->List();
        FLoadPrivate = notes.LoadPrivate();
        if (notes.FSelectStr.contains(QLatin1String("Status=1"))) FSelectStr = QStringLiteral("Status+0=1");
        ForwardEditEventsTo(notes);
    }
    FNewName = GetLangStr(419) + u' ';
}

TNoteTab* TNoteTabList::AddNew() {
    qint64 n = 0;
    for (qsizetype i = 0; i < Count(); ++i) {
        const QString& name = Get(i)->Name();
        if (!name.startsWith(FNewName)) continue;
        bool ok = false;
        const qint64 v = name.mid(FNewName.size()).toLongLong(&ok);
        if (ok && v > n) n = v;
    }
    const qint32 nextIndex = IsEmpty() ? 0 : Get(Count() - 1)->Index() + 1;
    auto page = std::make_unique<TNoteTab>(*this);
    TNoteTab* added = static_cast<TNoteTab*>(Add(std::move(page)));
    added->FSubject = FNewName + QString::number(n + 1);
    if (FNote) {
        added->FReadAccess = FNote->Access();
        added->FWriteAccess = FNote->WriteAccess();
    }
    added->SetIndex(nextIndex);
    return added;
}

void TNoteTabList::DeleteItem(TVexaItem* Item, bool ToTrash, bool InTransaction, TSQL* ASQL) {
    TVexaItemList::DeleteItem(Item, ToTrash, InTransaction, ASQL);
    if (FNote) FNote->SetLastChanged(TDateTime::Now());
}

QString TNoteTabList::TrashPath(TVexaItem& /*Item*/) {
    return FNote ? FNote->Title() : QString();
}

void TNoteTabList::LoadRow(TSQL& Query) {
    if (!FLoadPrivate && Query.Fields(9).AsInt64() == 0) return;
    auto page = std::make_unique<TNoteTab>(*this, TVexaItem::TForLoading{});
    TNoteTab* added = static_cast<TNoteTab*>(Add(std::move(page)));
    added->LoadFromSQL(Query);
}

void TNoteTabList::LoadFromSQL(TSQL& Query) {
    while (!Query.Eof()) {
        LoadRow(Query);
        Query.Next();
    }
    Query.Close();
}

QString TNoteTabList::LoadFieldsFor(bool LoadFormatedText) {
    QString fields = ItemLoadFields(itNoteTab);
    if (!LoadFormatedText) fields.replace(fields.indexOf(QLatin1String("FormatedText")), 12, QStringLiteral("null"));
    return fields;
}

void TNoteTabList::Load() {
    Clear();
    if (!FNote) return;
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select %1 from %2 where idNote=:P0 and %3 order by TabIndex")
                                       .arg(FLoadFields, FLoadTable, FSelectStr));
    q.Params()[0].SetAsInt64(FNote->idItem());
    q.ExecQuery();
    LoadFromSQL(q);
}

void TNoteTabList::Load(qint64 ID) {
    if (!FNote) return;
    TSQL& q = *FDB->PrepareReadSQL(QStringLiteral("select %1 from %2 where idNoteTab=:P0 and idNote=:P1 and %3")
                                       .arg(FLoadFields, FLoadTable, FSelectStr));
    q.Params()[0].SetAsInt64(ID);
    q.Params()[1].SetAsInt64(FNote->idItem());
    q.ExecQuery();
    LoadFromSQL(q);
}

void TNoteTabList::Store(bool InTransaction) {
    if (IsEmpty()) return;
    TWriteTransaction tr(*FDB);
    for (qsizetype i = 0; i < Count(); ++i)
        Get(i)->Store(true);
    tr.Commit();
}

std::vector<TNoteTab::TRecord> TNoteTabList::ReadRecords(TMemoryStream& Stream) {
    const qint32 count = Stream.ReadInt32();
    // A page record takes at least 48 bytes.
    if (count < 0 || qint64(count) * 48 > Stream.Remaining()) RaiseStreamReadError();
    std::vector<TNoteTab::TRecord> records;
    records.reserve(size_t(count));
    for (qint32 i = 0; i < count; ++i) records.push_back(TNoteTab::ReadRecord(Stream));
    return records;
}

void TNoteTabList::ApplyRecords(const std::vector<TNoteTab::TRecord>& Records) {
    Clear();
    for (const auto& record : Records) AddNew()->ApplyRecord(record);
}

void TNoteTabList::LoadFromStream(TMemoryStream& Stream) {
    ApplyRecords(ReadRecords(Stream));
}

void TNoteTabList::LoadHistory(qint32 idHistory) {
    Clear();
    TSQL& q = *FDB->PrepareReadSQL(
        QStringLiteral("select idNoteTab,LastChanged,Name,Text,FormatedText,0,Color,0,idEditor,ReadAccess,"
                       "WriteAccess,Text2,BackColor,null,null from HistNoteTabView where idNoteHistory=:P0"));
    q.Params()[0].SetAsInteger(idHistory);
    q.ExecQuery();
    LoadFromSQL(q);
    for (qsizetype i = 0; i < Count(); ++i) Get(i)->SetHistory(true);
}

// --- Free routines ------------------------------------------------------------------------

void RestoreNoteTabs(TDB& DB, const QString& IDs, qint64 idNote) {
    if (IDs.isEmpty()) return;
    TWriteTransaction tr(DB);
    DB.ExecSQLBatch(1, QStringLiteral("update NoteTabEditView set Status=0,Deleted=null where idNoteTab=:P0"), IDs, true);
    if (idNote != 0) {
        TSQL& move = *DB.PrepareWriteSQL(
            1, QStringLiteral("update NoteTabEditView set idNote=:P0 where Status=0 and idNote not in(select "
                              "idNote from NoteEditView where Status=0)"));
        move.Params()[0].SetAsInt64(idNote);
        move.ExecQuery();
    }
    DB.ExecSQLBatch(
        1,
        QStringLiteral("update NoteEditView set LastChanged=current_timestamp where idNote=(select "
                       "idNote from NoteTabEditView where idNoteTab=:P0)"),
        IDs, true);
    tr.Commit();
}
