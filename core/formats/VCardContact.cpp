/*
 * Turns vCard text into contact records and back. SplitVCards cuts a text into cards; SetvCard
 * unfolds one card's lines, parses each into a TVCardField, and ReadField copies the values into
 * the contact's members and record lists. The parsed fields are kept as well: modelled properties
 * in FVCardFields, unknown ones in FOtherFields, so that GetvCard can write the members back into
 * them and keep what it does not model. New fields go in before the last one of FVCardFields,
 * which therefore must not be empty and normally is END. The list owns its contacts and keeps an
 * index by HRef, so a contact's HRef and its removal have to go through the methods that update
 * that index too.
 */
#include "core/formats/VCardContact.h"

#include "core/platform/VexaError.h"
#include "core/utils/DateUtils.h"
#include "core/utils/InetEncoders.h"
#include "core/utils/Windows1252.h"
#include "core/formats/ICalendar.h"
#include "core/formats/HRefIndex.h"

#include <QHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUuid>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Shared exit for a bad index. Functions that need the last field of a card also call it, with -1,
// when the card has no fields at all.
[[noreturn]] void VCardIndexError(qsizetype Index) {
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

// The first of the characters A or B in [P, End), End when neither is
// there. Card lines and values are short: a plain loop beats a library
// call per search, and eight characters a step keep long ones fast.
const char16_t* VCardFindEither(const char16_t* P, const char16_t* End, char16_t A, char16_t B) {
#if defined(__SSE2__)
    // Each 16-bit lane that matches sets two bits of the byte mask, hence the division by two: a
    // match at character 3 sets bits 6 and 7, countr_zero gives 6, and P + 3 is returned.
    const __m128i a = _mm_set1_epi16(short(A)), b = _mm_set1_epi16(short(B));
    // A step loads sixteen bytes, so it runs only while eight characters are left; reading on
    // would pass the end of the text. Up to seven characters remain for the plain loop.
    for (; End - P >= 8; P += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)));
        if (mask) return P + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; P < End; ++P)
        if (*P == A || *P == B) return P;
    return End;
}

// From may equal the text's size, which is what a caller passes when it goes on behind a hit on
// the last character; the result is then -1. From must not be negative.
qsizetype VCardIndexOf(QStringView Text, char16_t C, qsizetype From = 0) {
    const char16_t* const begin = Text.utf16();
    const char16_t* const end = begin + Text.size();
    if (From >= Text.size()) return -1;
    const char16_t* at = VCardFindEither(begin + From, end, C, C);
    return at == end ? -1 : at - begin;
}

// Calls Line for every line of Text (CR LF, LF or CR ends one).
template <class F> void VCardForEachLine(const QString& Text, F&& Line) {
    // The callback gets views into Text without their line end. A callback that keeps them, as
    // SetvCard does, needs Text to stay alive and unchanged meanwhile.
    const QStringView text(Text);
    const char16_t* const begin = text.utf16();
    const char16_t* const end = begin + text.size();
    const char16_t* start = begin;
    while (start < end) {
        const char16_t* at = VCardFindEither(start, end, u'\r', u'\n');
        if (at == end) break;
        Line(text.mid(start - begin, at - start));
        // CR LF is skipped as one line end, any other order as two: "A\r\nB" gives A and B, while
        // "A\n\rB" gives an empty line between them.
        start = at + (*at == u'\r' && at + 1 < end && at[1] == u'\n' ? 2 : 1);
    }
    // A last line without a line end is still delivered. A text that closes with one gets no extra
    // empty line, and an empty text gives no call.
    if (start < end) Line(text.mid(start - begin));
}

// Used for depth counting in SetvCard and SplitVCards. Both forms must count as a begin, because
// an agent written on its property's line still closes with an END:VCARD of its own.
bool VCardIsBeginLine(QStringView Line) {
    const QStringView t = Line.trimmed();
    if (t.compare(u"BEGIN:VCARD", Qt::CaseInsensitive) == 0) return true;
    // A 2.1 agent written on its property's line: "AGENT:BEGIN:VCARD".
    return t.endsWith(u":BEGIN:VCARD", Qt::CaseInsensitive) && t.contains(u"AGENT", Qt::CaseInsensitive);
}

bool VCardIsEndLine(QStringView Line) {
    return Line.trimmed().compare(u"END:VCARD", Qt::CaseInsensitive) == 0;
}

// The pieces of Text between the separators, as strings.
QStringList VCardPlainSplit(QStringView Text, QChar Separator) {
    // The separators first, so that the list is made at its size.
    QVarLengthArray<qsizetype, 16> at;
    for (qsizetype i = VCardIndexOf(Text, Separator.unicode()); i >= 0; i = VCardIndexOf(Text, Separator.unicode(), i + 1))
        at.append(i);
    QStringList parts;
    parts.reserve(at.size() + 1);
    qsizetype start = 0;
    for (const qsizetype i : at) {
        parts.emplaceBack(Text.mid(start, i - start).toString());
        start = i + 1;
    }
    // The rest is added even when it is empty, so there is one piece more than there are
    // separators: "a;;b" gives three pieces, and an empty text gives one empty piece. Callers rely
    // on the first piece being there.
    parts.emplaceBack(Text.mid(start).toString());
    return parts;
}

// Split at Separator outside quotes; the quotes are removed.
QStringList VCardSplitParams(QStringView Text) {
    QStringList parts;
    // Without quotes the result is the same as a plain split, and that is the usual case.
    if (VCardIndexOf(Text, u'"') < 0) return VCardPlainSplit(Text, u';');
    QString current;
    bool quoted = false;
    for (const QChar c : Text) {
        if (c == u'"') quoted = !quoted;
        else if (c == u';' && !quoted) {
            parts << current;
            current.clear();
        } else current += c;
    }
    // An unclosed quote makes everything up to the end part of this last piece. For
    // TEL;TYPE="a;b";X=1 the pieces are TEL, TYPE=a;b and X=1.
    parts << current;
    return parts;
}

// A parameter value as its items: commas and blanks separate, quotes group
// (and stay in the item), empty items are skipped. Each item is a piece of
// Value.
template <class F> void VCardForEachParamItem(QStringView Value, F&& Item) {
    bool quoted = false;
    qsizetype start = 0;
    const qsizetype n = Value.size();
    // The loop runs one step past the last character so that the end of the value closes the last
    // item as a comma would.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n) {
            const QChar c = Value[i];
            if (c == u'"') quoted = !quoted;
            // Only a comma or blank outside quotes goes on to close an item. For home,"a b",,work
            // the items are home, "a b" with its quotes, and work; the empty stretch between the
            // two commas is dropped by the length test below.
            if (quoted || c == u'"' || (c != u',' && c != u' ')) continue;
        }
        if (i > start) Item(Value.mid(start, i - start));
        start = i + 1;
    }
}

// A parameter name as the field keeps it already: upper case, no blanks
// around it.
bool VCardIsKeptName(QStringView Name) {
    // SetvText may store such a parameter unchanged. Any other spelling has to be trimmed and put
    // in upper case first, since IndexOfName compares names exactly.
    if (Name.isEmpty() || Name.front().isSpace() || Name.back().isSpace()) return false;
    for (const QChar c : Name)
        if (c.isLower()) return false;
    return true;
}

// The value components: split at every ";" that an odd run of backslashes
// does not escape, each unescaped, "\;" read as ";".
QStringList VCardSplitComponents(QStringView Text) {
    QStringList parts;
    // Nothing escaped: plain pieces between the semicolons.
    if (VCardIndexOf(Text, u'\\') < 0) return VCardPlainSplit(Text, u';');
    // Runs of plain characters are copied whole.
    QString current;
    // Start of the plain characters not yet copied to current; it moves behind each escape or
    // separator that is handled.
    qsizetype run = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // A backslash is taken together with the character after it, which is what settles the odd
        // and even runs: "a\;b" is one component, while in "a\\;b" the pair gives one backslash
        // and the semicolon then separates. A backslash at the very end has no partner and stays
        // as text.
        if (c == u'\\' && i + 1 < Text.size()) {
            const QChar n = Text[i + 1];
            if (n == u'\\' || n == u'n' || n == u'N' || n == u',' || n == u';') {
                current += Text.mid(run, i - run);
                // A line break as written: one LF.
                if (n == u'n' || n == u'N') current += u'\n';
                else current += n;
                run = i + 2;
            }
            // Any other escape stays as it was written.
            ++i;
        } else if (c == u';') {
            current += Text.mid(run, i - run);
            parts << current;
            current.clear();
            run = i + 1;
        }
    }
    // The text behind the last separator is a component too, also when empty, so "a;" gives "a"
    // and an empty one.
    current += Text.mid(run);
    parts << current;
    return parts;
}

// A component as written: the text rules of EscapeVCardText, and a ";"
// inside one component escaped so that it stays one component.
void VCardAppendComponent(QString& Out, const QString& Component) {
    bool plain = true;
    if (Component.size() > 256) {
        // A long value (an object's base64 text): a vectorised search per character.
        for (const char16_t c : {u'\\', u',', u';', u'\r', u'\n'})
            if (Component.contains(QChar(c))) {
                plain = false;
                break;
            }
    } else {
        const char16_t* p = reinterpret_cast<const char16_t*>(Component.constData());
        const char16_t* const end = p + Component.size();
        for (; p < end; ++p)
            if (*p == u'\\' || *p == u',' || *p == u';' || *p == u'\r' || *p == u'\n') {
                plain = false;
                break;
            }
    }
    // The semicolons are escaped after EscapeVCardText, which leaves them alone. The other way
    // round, the backslash added for a semicolon would itself be doubled, and the reader would
    // split there after all.
    if (plain) Out += Component;
    else Out += EscapeVCardText(Component).replace(u';', QLatin1String("\\;"));
}

// An empty charset is not UTF-8, so quoted-printable without a CHARSET parameter is read and
// written as Windows-1252.
bool VCardCharsetIsUtf8(const QString& Charset) {
    return Charset.compare(u"UTF-8", Qt::CaseInsensitive) == 0;
}

// The charset can be applied only to whole byte sequences, so the decoded characters go back to
// bytes first: "=C3=A9" is two bytes but one letter in UTF-8, and two letters in Windows-1252.
QString VCardDecodeQP(const QString& Text, bool Utf8) {
    const QByteArray bytes = QuotedPrintableDecode(Text).toLatin1();
    return Utf8 ? QString::fromUtf8(bytes) : DecodeWindows1252(bytes);
}

// Quoted-printable of the value in its charset's bytes, on one line (the
// card writer folds it); backslash and comma are encoded too, so that the
// text rules leave the result alone.
QString VCardEncodeQP(const QString& Text, bool Utf8) {
    QByteArray bytes;
    if (Utf8) bytes = Text.toUtf8();
    else {
        bytes.reserve(Text.size());
        for (const QChar c : Text) {
            const int b = Windows1252Byte(c.unicode());
            // A character without a byte in Windows-1252 is lost here: a question mark is written
            // for it.
            bytes += b < 0 ? '?' : char(b);
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        const bool last = i + 1 == bytes.size();
        // A blank at the end is encoded because SetvText trims the value and would drop it. A
        // semicolon stays literal, so the reader still splits the components there; it splits
        // before it decodes. An accented e becomes "=E9" in Windows-1252 and "=C3=A9" in UTF-8.
        const bool literal = (c >= 33 && c <= 126 && c != '=' && c != '\\' && c != ',') || (c == ' ' && !last);
        if (literal) out += QChar(c);
        else {
            out += u'=';
            out += QChar(hex[c >> 4]);
            out += QChar(hex[c & 15]);
        }
    }
    return out;
}

// Base64 with blanks and line breaks skipped into the object's stream;
// false (stream empty) for any other stray character.
// Base64 of nothing but its alphabet, with at most two "=" closing a text
// of whole groups, decoded straight from the text; false (nothing decoded)
// for anything else, which the general decoder judges.
bool VCardDecodePlainBase64(QStringView Text, QByteArray& Out) {
    // Value of each ASCII character as a base64 digit, -1 for those outside the alphabet. It is
    // built once, on first use.
    static const auto table = [] {
        std::array<signed char, 128> t{};
        t.fill(-1);
        for (int i = 0; i < 26; ++i) {
            t[size_t('A' + i)] = char(i);
            t[size_t('a' + i)] = char(26 + i);
        }
        for (int i = 0; i < 10; ++i) t[size_t('0' + i)] = char(52 + i);
        t[size_t('+')] = 62;
        t[size_t('/')] = 63;
        return t;
    }();
    qsizetype n = Text.size();
    const qsizetype pad = Text.endsWith(u"==") ? 2 : Text.endsWith(u'=') ? 1 : 0;
    // Padding is accepted only where it fills the last group; without any padding a text of any
    // length goes on, and its incomplete last group is handled further down.
    if (pad > 0 && n % 4 != 0) return false;
    n -= pad;
    // Three bytes for each whole group and up to three for the rest; cut to the real length at the
    // end. Out is scratch until the function returns true: a refusal may leave it partly filled.
    Out.resize(n / 4 * 3 + 3);
    char* out = Out.data();
    qsizetype used = 0;
    unsigned buf = 0;
    int bits = 0;
    const char16_t* p = reinterpret_cast<const char16_t*>(Text.data());
    const auto digit = [&](char16_t c) { return c < 128 ? int(table[c]) : -1; };
    // Whole groups of four first: three bytes each, no bit bookkeeping.
    const qsizetype whole = n / 4 * 4;
    qsizetype i = 0;
    for (; i < whole; i += 4) {
        const int a = digit(p[i]), b = digit(p[i + 1]), c = digit(p[i + 2]), d = digit(p[i + 3]);
        // One digit of -1 makes the combined value negative, so a single test covers all four.
        if ((a | b | c | d) < 0) return false;
        // Four digits of six bits make three bytes: "TWFu" has the digits 19, 22, 5 and 46, which
        // give 4D 61 6E, the text "Man".
        const unsigned v = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c) << 6 | unsigned(d);
        out[used++] = char(v >> 16);
        out[used++] = char(v >> 8);
        out[used++] = char(v);
    }
    // The last one to three digits of an incomplete group. Two digits give one byte and three give
    // two; the bits left over are dropped. For "TQ==" the digits 19 and 16 give the twelve bits
    // 4D0, of which 4D is written.
    for (; i < n; ++i) {
        const char16_t c = p[i];
        const int d = c < 128 ? table[c] : -1;
        if (d < 0) return false;
        buf = (buf << 6) | unsigned(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[used++] = char(buf >> bits);
            buf &= (1u << bits) - 1;
        }
    }
    Out.resize(used);
    return true;
}

// Tries the strict fast decoder first and falls back to dropping blanks and decoding the rest.
// Compact tells the caller whether the text held no blanks at all, which ReadObject needs before
// it may keep the text. When the result is false, Object is left as it was.
bool VCardDecodeBase64(QStringView Text, TVCardEmbeddedObject& Object, bool* Compact = nullptr) {
    if (QByteArray plain; VCardDecodePlainBase64(Text, plain)) {
        if (Compact) *Compact = true;
        Object.SetData(plain);
        return true;
    }
    // Characters beyond ASCII become bytes the strict decoder refuses.
    QByteArray compact = Text.toLatin1();
    compact.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    // Equal lengths mean that nothing was removed above.
    if (Compact) *Compact = compact.size() == Text.size();
    auto result = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return false;
    Object.SetData(std::move(*result));
    return true;
}

// Text (without blanks) is what encoding Data gives: padded to four, "="
// only at its end, and its last group the last bytes' own form (the
// groups before it map one to one to their three bytes).
bool VCardIsCanonicalBase64(QStringView Text, const QByteArray& Data) {
    const qsizetype n = Text.size();
    if (n == 0 || n % 4 != 0) return false;
    const qsizetype pad = Text.endsWith(u"==") ? 2 : Text.endsWith(u'=') ? 1 : 0;
    if (Text.indexOf(u'=') != n - pad || Data.size() != n / 4 * 3 - pad) return false;
    // Different last groups can decode to the same bytes: "TQ==" and "TR==" both give "M", since
    // the spare bits are dropped. Encoding the last bytes again shows which of them an encoder
    // writes; here only "TQ==" passes.
    const QByteArray last = Data.right(3 - pad).toBase64();
    return Text.right(4) == QLatin1String(last);
}

// A zero TDateTime stands for no date, and it is the result for everything that cannot be read, so
// a bad date costs the card just that property.
TDateTime VCardReadDate(const QString& Text) {
    const QString t = Text.trimmed();
    if (t.isEmpty()) return TDateTime(0);
    // A date without a year ("--mmdd", "--mm-dd"): the program's no-year
    // dates are kept in the year 1900.
    if (t.startsWith(QLatin1String("--"))) {
        // Both yearless forms shrink to four digits: "--05-17" and "--0517" become "0517" and then
        // 17 May 1900. "--05" and "---17" leave fewer than four characters and give no date.
        const QString md = t.mid(2).remove(u'-');
        bool okM = false, okD = false;
        const int m = md.left(2).toInt(&okM), d = md.mid(2, 2).toInt(&okD);
        TDateTime result;
        if (md.size() >= 4 && okM && okD && TDateTime::TryEncodeDate(1900, m, d, result)) return result;
        return TDateTime(0);
    }
    // Only dates and date-times: "yyyymmdd" or "yyyy-mm-dd", then "T…".
    if (t.size() < 8 || !t[0].isDigit() || !t[3].isDigit()) return TDateTime(0);
    // The parser's exceptions end here. Let through, one odd birthday would stop the reading of
    // the whole card in SetvCard.
    try {
        return iCal::ParseICalDateTime(t, false);
    } catch (const std::exception&) {
        return TDateTime(0);
    }
}

// Apple's "X-APPLE-OMIT-YEAR=yyyy" marks a date whose year is a stand-in.
TDateTime VCardYearlessOmitted(const TVCardField& Field, TDateTime Date) {
    const QString omit = Field.Attribute(QStringLiteral("X-APPLE-OMIT-YEAR"));
    if (omit.isEmpty() || Date.IsEmpty()) return Date;
    int y, m, d;
    Date.DecodeDate(y, m, d);
    TDateTime result;
    // The year is dropped only when it is the very one the parameter names: 1604-03-12 with
    // X-APPLE-OMIT-YEAR=1604 becomes 12 March 1900, but with another year in the date it stays. It
    // also stays when the day cannot be encoded in 1900.
    if (omit.trimmed().toInt() == y && TDateTime::TryEncodeDate(1900, m, d, result)) return result;
    return Date;
}

// Without a slash lastIndexOf gives -1, so the whole text is the name; with a slash at the end the
// name is empty.
QString VCardFileNameOf(const QString& HRef) {
    return HRef.mid(HRef.lastIndexOf(u'/') + 1);
}

// Appends Line folded at 75 octets of its UTF-8 form, never inside a
// character, and CR LF.
void VCardAppendFolded(QString& Out, const QString& Line, bool Fold) {
    qsizetype octets = 0, start = 0;
    const qsizetype n = Line.size();
    bool first = true;
    // A UTF-16 unit takes at most three octets in UTF-8, so up to 18 units are 54 octets at most
    // and need no folding. For ASCII text octets and characters are the same, and the line can be
    // cut by position.
    if (Fold && n > 18 && QtPrivate::isAscii(QStringView(Line))) {
        if (n <= 75) {
            Out += Line;
            Out += QLatin1String("\r\n");
            return;
        }
        // One octet a character: 75, then 74 after each continuation's blank.
        Out += QStringView(Line).left(75);
        // A line of 160 characters is written as 75, then 74, then 11, the last two each behind
        // the blank that marks a continuation.
        for (qsizetype p = 75; p < n; p += 74) {
            Out += QLatin1String("\r\n ");
            Out += QStringView(Line).mid(p, 74);
        }
        Out += QLatin1String("\r\n");
        return;
    }
    if (Fold && n > 18)
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = Line[i].unicode();
            int width = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            int units = 1;
            // The two halves of a surrogate pair are counted as one character of four octets and
            // skipped together, so a fold cannot fall between them.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(Line[i + 1].unicode())) {
                width = 4;
                units = 2;
            }
            // The fold comes before the character that would not fit. Later lines hold 74 octets
            // because their leading blank takes the 75th.
            if (octets + width > (first ? 75 : 74)) {
                if (!first) Out += u' ';
                Out += QStringView(Line).mid(start, i - start);
                Out += QLatin1String("\r\n");
                start = i;
                octets = 0;
                first = false;
            }
            octets += width;
            i += units - 1;
        }
    // Writes what is left after the last fold, or the whole line when nothing was folded.
    if (!first) Out += u' ';
    Out += QStringView(Line).mid(start);
    Out += QLatin1String("\r\n");
}

// An item's place in the name table is its bit: "home,work" with the address names sets bits 0 and
// 5, the value 33. Letter case does not matter, and unknown items are ignored.
template <class E, size_t N> unsigned VCardBitsOf(const QString& Value, const char* const (&Names)[N]) {
    unsigned bits = 0;
    VCardForEachParamItem(Value, [&](QStringView Item) {
        for (size_t i = 0; i < N; ++i)
            if (Item.compare(QLatin1String(Names[i]), Qt::CaseInsensitive) == 0) bits |= 1u << i;
    });
    return bits;
}

// The order of the items decides, not that of the table: "pref,home,work" with the URL names gives
// HOME, index 1. Empty names in a table stand for no type and are passed over. -1 when no item is
// known.
template <size_t N> int VCardFirstOf(const QString& Value, const char* const (&Names)[N]) {
    int first = -1;
    VCardForEachParamItem(Value, [&](QStringView Item) {
        for (size_t i = 0; i < N && first < 0; ++i)
            if (Names[i][0] && Item.compare(QLatin1String(Names[i]), Qt::CaseInsensitive) == 0) first = int(i);
    });
    return first;
}

// The reverse of VCardBitsOf, in table order: bits 0 and 5 of the address names give "home,work"
// with Lower. No bits give an empty string, and SetAttribute then takes the parameter away.
template <size_t N> QString VCardNamesOf(unsigned Bits, const char* const (&Names)[N], bool Lower) {
    // The names are ASCII: written straight into one string.
    QString names;
    for (size_t i = 0; i < N; ++i) {
        if (!(Bits & (1u << i))) continue;
        if (!names.isEmpty()) names += u',';
        for (const char* c = Names[i]; *c; ++c) names += QChar(Lower && *c >= 'A' && *c <= 'Z' ? *c + ('a' - 'A') : *c);
    }
    return names;
}

// A value's components at its semicolons; one without any stays the very string.
QStringList VCardComponentsOf(const QString& Value) {
    // A semicolon in a member's text is a border between components when written, not an escaped
    // character, so "a;b" goes out as two components.
    if (VCardIndexOf(Value, u';') < 0) return QStringList{Value};
    return Value.split(u';');
}

// The TYPE value of a record's field, with PREF among its items; false
// when the field has no TYPE parameter.
bool VCardTypeOf(const TVCardField& Field, QString& Type, bool& Preferred) {
    // On false Type and Preferred are left untouched, so the caller's own start values stay in
    // force.
    const qsizetype at = Field.Attributes.IndexOfName(u"TYPE");
    if (at < 0) return false;
    // Skips the five characters of "TYPE=".
    Type = Field.Attributes.Items[at].mid(5);
    // "PREF" in any letter case anywhere in it.
    Preferred = false;
    for (qsizetype i = 0; i + 4 <= Type.size() && !Preferred; ++i)
        Preferred = (Type[i] == u'P' || Type[i] == u'p') &&
                    QStringView(Type).mid(i, 4).compare(QLatin1String("PREF"), Qt::CaseInsensitive) == 0;
    return true;
}

// ADR and LABEL: home without a TYPE, and X-SERVICE-TYPE=other as "other".
TVCardAddressAttributes VCardAddressAttributesOf(const TVCardField& Field) {
    QString type;
    bool preferred = false;
    TVCardAddressAttributes bits = VCardTypeOf(Field, type, preferred)
                                       ? TVCardAddressAttributes(VCardBitsOf<TVCardAddressAttribute>(type, VCardAddressAttributeNames))
                                       : TVCardAddressAttributes(VCardBit(tatHome));
    // WriteRecords sets the same parameter from the same bit, so the "other" kind survives a round
    // trip.
    if (Field.Attribute(QStringLiteral("X-SERVICE-TYPE")).toLower() == u"other") bits |= VCardBit(tatOther);
    return bits;
}

std::unique_ptr<TVCardField> VCardNewField(const QString& Name, const QString& Prefix) {
    auto field = std::make_unique<TVCardField>();
    field->FieldName = Name;
    field->FieldPrefix = Prefix;
    return field;
}

// The properties the card models, by name: 0 the simple text ones, their
// target below; the others by their own number.
enum TVCardKind { vkOther, vkUID, vkProdID, vkClass, vkMailer, vkNote, vkFN, vkNickName, vkTitle, vkRole, vkSortString, vkVersion, vkRev, vkBDay, vkAnniversary, vkCategories, vkN, vkOrg, vkGeo, vkTZ,
                  vkPhoto, vkLogo, vkSound, vkKey, vkADR, vkLabel, vkTel, vkEMail, vkURL, vkIMPP, vkBeginEnd };

// The lookup is exact; it works because SetvText puts names in upper case and moves a group prefix
// into FieldPrefix. Names that are not in the table are vkOther, and ReadField keeps their fields
// unread.
TVCardKind VCardKindOf(const QString& Name) {
    static const QHash<QString, TVCardKind> kinds{
        {QStringLiteral("VERSION"), vkVersion}, {QStringLiteral("REV"), vkRev}, {QStringLiteral("UID"), vkUID},
        {QStringLiteral("PRODID"), vkProdID}, {QStringLiteral("CLASS"), vkClass}, {QStringLiteral("MAILER"), vkMailer},
        {QStringLiteral("NOTE"), vkNote}, {QStringLiteral("FN"), vkFN}, {QStringLiteral("NICKNAME"), vkNickName},
        {QStringLiteral("TITLE"), vkTitle}, {QStringLiteral("ROLE"), vkRole}, {QStringLiteral("SORT-STRING"), vkSortString},
        {QStringLiteral("BDAY"), vkBDay}, {QStringLiteral("ANNIVERSARY"), vkAnniversary},
        {QStringLiteral("CATEGORIES"), vkCategories}, {QStringLiteral("N"), vkN}, {QStringLiteral("ORG"), vkOrg},
        {QStringLiteral("GEO"), vkGeo}, {QStringLiteral("TZ"), vkTZ}, {QStringLiteral("PHOTO"), vkPhoto},
        {QStringLiteral("LOGO"), vkLogo}, {QStringLiteral("SOUND"), vkSound}, {QStringLiteral("KEY"), vkKey},
        {QStringLiteral("ADR"), vkADR}, {QStringLiteral("LABEL"), vkLabel}, {QStringLiteral("TEL"), vkTel},
        {QStringLiteral("EMAIL"), vkEMail}, {QStringLiteral("URL"), vkURL}, {QStringLiteral("IMPP"), vkIMPP},
        {QStringLiteral("BEGIN"), vkBeginEnd}, {QStringLiteral("END"), vkBeginEnd}};
    return kinds.value(Name, vkOther);
}

// These are the properties a card may hold many times. They live in the record lists, and
// WriteRecords makes their fields anew.
bool VCardIsRecordName(const QString& Name) {
    const TVCardKind kind = VCardKindOf(Name);
    return kind >= vkADR && kind <= vkIMPP;
}

template <class T> void VCardEraseAt(std::vector<std::unique_ptr<T>>& List, qsizetype Index) {
    if (Index < 0 || Index >= qsizetype(List.size())) VCardIndexError(Index);
    List.erase(List.begin() + Index);
}

// Finds an object by identity, not by content; -1 for a pointer the list does not hold, including
// a null one as long as no entry is null.
template <class T> qsizetype VCardIndexOf(const std::vector<std::unique_ptr<T>>& List, const T* Item) {
    for (size_t i = 0; i < List.size(); ++i)
        if (List[i].get() == Item) return qsizetype(i);
    return -1;
}

} // namespace

// --- Name tables -----------------------------------------------------------------------------

const char* const VCardAddressAttributeNames[8] = {"HOME", "DOM", "INTL", "POSTAL", "PARCEL", "WORK", "PREF", "OTHER"};
// The index of a name is the bit number in the records' attribute sets, both for reading and
// writing. Moving an entry without its enumerator would change the meaning of the bits.
const char* const VCardPhoneAttributeNames[16] = {"HOME", "MSG", "WORK", "PREF", "VOICE", "FAX", "CELL", "VIDEO",
                                                  "BBS", "MODEM", "CAR", "ISDN", "PCS", "TEXT", "PAGER", "IPHONE"};
const char* const VCardEMailTypeNames[15] = {"AOL", "APPLELINK", "ATTMAIL", "CIS", "EWORLD", "INTERNET", "IBMMAIL", "MCIMAIL",
                                             "POWERSHARE", "PRODIGY", "TLX", "X400", "HOME", "WORK", "OTHER"};
// VCardFirstOf's index is cast straight to TVCardURLType, and the writer indexes the table with
// that value, so this order and the enum's have to agree.
const char* const VCardURLTypeNames[4] = {"WORK", "HOME", "INTERNET", "OTHER"};
// The empty first entry belongs to imtNone. VCardFirstOf skips it, so an item cannot match it.
const char* const VCardIMTypeNames[6] = {"", "PERSONAL", "BUSINESS", "HOME", "WORK", "MOBILE"};
// Parallel to the schemes below: the same index gives the X-SERVICE-TYPE name and the scheme used
// when the record has none. ReadField's search loop has the length 15 written out and must follow
// a change here.
const char* const VCardIMServiceNames[15] = {"", "jabber", "sip", "aim", "msn", "twitter", "googletalk", "facebook",
                                             "xmpp", "icq", "yahoo", "skype", "qq", "gadugadu", "owncloud-handle"};
// Several services share "xmpp", so a scheme alone does not tell the service; it is X-SERVICE-TYPE
// that does.
const char* const VCardIMServiceSchemes[15] = {"", "xmpp", "sip", "aim", "msn", "twitter", "xmpp", "xmpp",
                                               "xmpp", "icq", "ymsgr", "skype", "x-apple", "x-apple", "x-owncloud-handle"};

// --- TVCStringList ---------------------------------------------------------------------------

QString TVCStringList::Get(qsizetype Index) const {
    // An index past the end reads as an empty string, which lets ReadField ask for all parts of an
    // N or ADR value that was written with fewer. A negative index raises.
    if (Index < 0) VCardIndexError(Index);
    return Index < Items.size() ? Items[Index] : QString();
}

void TVCStringList::Set(qsizetype Index, const QString& Value) {
    // Unlike Get, writing past the end raises; the list does not grow here.
    if (Index < 0 || Index >= Items.size()) VCardIndexError(Index);
    Items[Index] = Value;
}

void TVCStringList::Delete(qsizetype Index) {
    if (Index < 0 || Index >= Items.size()) VCardIndexError(Index);
    Items.removeAt(Index);
}

qsizetype TVCStringList::IndexOfName(QStringView Name) const {
    for (qsizetype i = 0; i < Items.size(); ++i) {
        const QString& s = Items[i];
        // The "=" has to follow the name directly, so "TYPE" does not find an entry "TYPEX=1".
        // Letter case counts, and the first match wins.
        if (s.size() > Name.size() && s[Name.size()] == u'=' && s.startsWith(Name)) return i;
    }
    return -1;
}

// An absent entry and one with an empty value both give an empty string; callers that must tell
// them apart use IndexOfName.
QString TVCStringList::Value(const QString& Name) const {
    const qsizetype i = IndexOfName(Name);
    return i < 0 ? QString() : Items[i].mid(Name.size() + 1);
}

void TVCStringList::SetValue(const QString& Name, const QString& Value) {
    // An existing entry is replaced in its place, so the parameters keep their order in the
    // written line.
    const qsizetype i = IndexOfName(Name);
    if (i >= 0) Items[i] = Name + u'=' + Value;
    else Items.append(Name + u'=' + Value);
}

// --- Text rules ------------------------------------------------------------------------------

QString EscapeVCardText(const QString& Text) {
    // The semicolon is not among these characters, because here it still separates components;
    // VCardAppendComponent escapes it where it belongs to the text. When there is nothing to
    // escape, Text itself is returned.
    const char16_t* p = reinterpret_cast<const char16_t*>(Text.constData());
    const char16_t* const end = p + Text.size();
    while (p < end && *p != u'\\' && *p != u',' && *p != u'\r' && *p != u'\n') ++p;
    if (p == end) return Text;
    QString out;
    out.reserve(Text.size() + 8);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        switch (c.unicode()) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u',': out += QLatin1String("\\,"); break;
        case u'\r':
            // CR LF is one line break and must give one "\n": "a,b" CR LF "c" becomes "a\,b\nc". A
            // lone CR or LF gives the same escape.
            if (i + 1 < Text.size() && Text[i + 1] == u'\n') ++i;
            out += QLatin1String("\\n");
            break;
        case u'\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

QString UnescapeVCardText(const QString& Text) {
    if (!Text.contains(u'\\')) return Text;
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        if (c == u'\\' && i + 1 < Text.size()) {
            const QChar n = Text[i + 1];
            // Both characters are used up at once, so the second backslash of "\\n" does not start
            // a line break: the result is a backslash and an n. Other pairs, "\;" among them, stay
            // as written, as does a single backslash at the end.
            if (n == u'\\' || n == u',') {
                out += n;
                ++i;
                continue;
            }
            // The line break as written: a card's "\n" is one LF.
            if (n == u'n' || n == u'N') {
                out += u'\n';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

TDateTime ReadVCardDate(const QString& Text) {
    return VCardReadDate(Text);
}

// T must already be UTC: the Z is appended without any conversion. At exactly midnight the time is
// left out, so 1 May 2024 0:00 becomes "2024-05-01" and 8:30 that day "2024-05-01T08:30:00Z", or
// "20240501T083000Z" with Basic.
QString FormatVCardDateTime(TDateTime T, bool Basic) {
    int y, m, d, h, n, s, ms;
    T.DecodeDate(y, m, d);
    T.DecodeTime(h, n, s, ms);
    char text[32];
    int used = Basic ? std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d)
                     : std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
    if (h || n || s || ms)
        used += Basic ? std::snprintf(text + used, sizeof text - size_t(used), "T%02d%02d%02dZ", h, n, s)
                      : std::snprintf(text + used, sizeof text - size_t(used), "T%02d:%02d:%02dZ", h, n, s);
    return QString::fromLatin1(text, used);
}

// --- TVCardField -----------------------------------------------------------------------------

namespace {

// A property head that is a bare name (a group allowed).
bool VCardIsPlainName(QStringView Head) {
    // Any of these three characters sends the head through the unescaping and splitting path of
    // SetvText instead.
    for (const QChar c : Head)
        if (c == u';' || c == u'\\' || c == u'"') return false;
    return true;
}

// The upper-case name; the common ones are shared, not made for each line.
QString VCardNameOf(QStringView Name) {
    static const QString known[] = {
        QStringLiteral("BEGIN"), QStringLiteral("END"), QStringLiteral("VERSION"), QStringLiteral("PRODID"),
        QStringLiteral("UID"), QStringLiteral("N"), QStringLiteral("FN"), QStringLiteral("ORG"), QStringLiteral("TITLE"),
        QStringLiteral("ROLE"), QStringLiteral("NOTE"), QStringLiteral("NICKNAME"), QStringLiteral("CATEGORIES"),
        QStringLiteral("TEL"), QStringLiteral("EMAIL"), QStringLiteral("ADR"), QStringLiteral("URL"),
        QStringLiteral("IMPP"), QStringLiteral("BDAY"), QStringLiteral("REV"), QStringLiteral("PHOTO"),
        QStringLiteral("X-ABLABEL")};
    // Only the upper-case spelling matches here; "tel" falls through and is made "TEL" below. A
    // grouped name is put in upper case as a whole, so "item1.TEL" later gives the prefix "ITEM1".
    for (const QString& k : known)
        if (k.size() == Name.size() && k == Name) return k;
    return Name.toString().toUpper();
}

} // namespace

TVCardField::TVCardField(const QString& avText) {
    if (!avText.trimmed().isEmpty()) SetvText(avText);
}

// An empty value takes the parameter away, so callers can pass a computed TYPE without checking
// whether it is empty.
void TVCardField::SetAttribute(const QString& Name, const QString& Value) {
    const qsizetype i = Attributes.IndexOfName(Name);
    if (Value.isEmpty()) {
        if (i >= 0) Attributes.Delete(i);
        return;
    }
    Attributes.SetValue(Name, Value);
}

void TVCardField::SetvText(const QString& Text) {
    SetvText(QStringView(Text));
}

void TVCardField::SetvText(QStringView line) {
    // All parts are reset first, so a field can be reused for another line.
    QuotedPrintable = false;
    FieldName.clear();
    FieldPrefix.clear();
    Attributes.Clear();
    Values.Clear();
    const qsizetype colon = VCardIndexOf(line, u':');
    // A line that starts with a colon has no name; the field stays empty.
    if (colon == 0) return;
    if (colon < 0) {
        // Without a colon the whole line is the name and there are no values, so vTextInto writes
        // nothing for such a field.
        FieldName = UnescapeVCardText(line.toString()).toUpper();
    } else {
        const QStringView plainName = line.left(colon);
        if (VCardIsPlainName(plainName)) {
            // No parameters, escapes or quotes: the name alone.
            FieldName = VCardNameOf(plainName);
        } else {
            const QStringList head = VCardSplitParams(UnescapeVCardText(line.left(colon).toString()));
            FieldName = head.front().toUpper();
            for (qsizetype i = 1; i < head.size(); ++i) {
                const QString& p = head[i];
                const qsizetype eq = p.indexOf(u'=');
                QString name, value;
                if (eq < 0) {
                    // A bare 2.1 parameter: an encoding or a type.
                    value = p.trimmed().toUpper();
                    // Two semicolons in a row leave an empty parameter, which is dropped.
                    if (value.isEmpty()) continue;
                    // A bare word says nothing about what it is, so these words are taken as
                    // encodings and the others as types. "TEL;HOME;FAX" gives TYPE=HOME first, and
                    // the merge further down makes it TYPE=HOME,FAX.
                    const bool encoding = value == u"QUOTED-PRINTABLE" || value == u"BASE64" || value == u"B" ||
                                          value == u"8BIT" || value == u"7BIT";
                    name = encoding ? QStringLiteral("ENCODING") : QStringLiteral("TYPE");
                } else {
                    const QStringView given = QStringView(p).left(eq);
                    if (VCardIsKeptName(given)) {
                        // "NAME=value" as it came: kept as the entry itself.
                        const qsizetype earlier = Attributes.IndexOfName(given);
                        if (earlier < 0) {
                            Attributes.Add(p);
                            continue;
                        }
                        const QStringView v = QStringView(p).mid(eq + 1);
                        // A repeated parameter is joined to the earlier entry by a comma, unless
                        // the value is the same. The offset eq + 1 fits the earlier entry too,
                        // because both have the same name and so the same length.
                        if (QStringView(Attributes.Items[earlier]).mid(eq + 1) != v) {
                            Attributes.Items[earlier] += u',';
                            Attributes.Items[earlier] += v;
                        }
                        continue;
                    }
                    // The name is normalised, the value kept in its own case: "type=Home" becomes
                    // "TYPE=Home". The merge below follows the same rule as for names that came in
                    // their kept form.
                    name = given.trimmed().toString().toUpper();
                    value = p.mid(eq + 1);
                }
                const qsizetype earlier = Attributes.IndexOfName(name);
                if (earlier < 0) {
                    Attributes.Add(name + u'=' + value);
                    continue;
                }
                const QString old = Attributes.Items[earlier].mid(name.size() + 1);
                if (old != value) Attributes.Items[earlier] += u',' + value;
            }
        }
        const QStringView rest = line.mid(colon + 1).trimmed();
        if (!rest.isEmpty()) Values.Items = VCardSplitComponents(rest);
        // Behind a colon there is at least one value, if only an empty one: "FN:" has one empty
        // value.
        if (Values.Count() == 0) Values.Add(QString());
        const qsizetype enc = Attributes.IndexOfName(QStringLiteral("ENCODING"));
        // Skips the nine characters of "ENCODING=". The parameter turns into the flag, and
        // vTextInto writes it back from there; left in place, it would go out twice.
        if (enc >= 0 && Attributes.Items[enc].mid(9).compare(u"QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0) {
            QuotedPrintable = true;
            Attributes.Delete(enc);
            const bool utf8 = VCardCharsetIsUtf8(Attribute(QStringLiteral("CHARSET")));
            // Decoding comes after the split into components, so an encoded semicolon, "=3B",
            // becomes text and separates nothing.
            for (QString& v : Values.Items) v = VCardDecodeQP(v, utf8);
        }
    }
    const qsizetype dot = FieldName.indexOf(u'.');
    // The group ends at the first dot. A dot in front, as in ".TEL", names no group and stays in
    // the name.
    if (dot > 0) {
        FieldPrefix = FieldName.left(dot);
        FieldName = FieldName.mid(dot + 1);
    }
}

QString TVCardField::vText() const {
    QString line;
    vTextInto(line);
    return line;
}

void TVCardField::vTextInto(QString& Line) const {
    // resize keeps the room Line had: one buffer serves a whole card.
    Line.resize(0);
    bool any = false;
    for (const QString& v : Values.Items)
        if (!QStringView(v).trimmed().isEmpty()) {
            any = true;
            break;
        }
    // With nothing but blank values Line stays empty, and GetvCard leaves out the property. A
    // member that was cleared thus vanishes from the card even when its field is kept.
    if (!any) return;
    qsizetype size = FieldPrefix.size() + FieldName.size() + Values.Count() + 2;
    for (const QString& a : Attributes.Items) size += a.size() + 8;
    for (const QString& v : Values.Items) size += v.size();
    Line.reserve(size + size / 8);
    if (!QStringView(FieldPrefix).trimmed().isEmpty()) {
        Line += FieldPrefix;
        Line += u'.';
    }
    Line += FieldName;
    for (const QString& a : Attributes.Items) {
        const qsizetype eq = a.indexOf(u'=');
        // An entry without a name or without an equals sign cannot be written as a parameter and
        // is passed over.
        if (eq <= 0) continue;
        const QStringView name = QStringView(a).left(eq);
        // Each item gets a parameter of its own: TYPE=home,work goes out as
        // ";TYPE=home;TYPE=work". SetvText joins them again with a comma when reading.
        VCardForEachParamItem(QStringView(a).mid(eq + 1), [&](QStringView Item) {
            Line += u';';
            Line += name;
            Line += u'=';
            Line += Item;
        });
    }
    // The head under the text rules (rarely anything to change).
    const char16_t* p = reinterpret_cast<const char16_t*>(Line.constData());
    const char16_t* const headEnd = p + Line.size();
    while (p < headEnd && *p != u'\\' && *p != u',' && *p != u'\r' && *p != u'\n') ++p;
    if (p != headEnd) {
        // Done before the colon and the value are appended, as the value follows other rules and
        // must not be escaped a second time.
        Line = EscapeVCardText(Line);
        Line.reserve(size + size / 8 + Line.size());
    }
    if (QuotedPrintable) {
        Line += QLatin1String(";ENCODING=QUOTED-PRINTABLE:");
        // The values are encoded together, in the charset the CHARSET parameter names; that
        // parameter was written with the others above.
        Line += VCardEncodeQP(JoinedValues(), VCardCharsetIsUtf8(Attribute(QStringLiteral("CHARSET"))));
        return;
    }
    Line += u':';
    // A plain value goes out without escaping, so whoever sets one has to bring it in its written
    // form, as GetvCard does with the category names.
    if (IsPlainValue()) {
        Line += Values.Items.front();
        return;
    }
    for (qsizetype i = 0; i < Values.Items.size(); ++i) {
        if (i) Line += u';';
        VCardAppendComponent(Line, Values.Items[i]);
    }
}

// --- TVCardEmbeddedObject --------------------------------------------------------------------

TVCardEmbeddedObject::TVCardEmbeddedObject(TCDContact* Contact) : FContact(Contact) {
    FDataStream.setBuffer(&FData);
    FDataStream.open(QIODevice::ReadWrite);
}

void TVCardEmbeddedObject::SetData(const QByteArray& Data) {
    // QBuffer ignores setBuffer while it is open, and FData must not be exchanged under an open
    // stream; hence closing, assigning, and opening again, which also puts the position back to
    // the start.
    FDataStream.close();
    FData = Data;
    FDataStream.setBuffer(&FData);
    FDataStream.open(QIODevice::ReadWrite);
}

QString TVCardEmbeddedObject::Base64Text() const {
    // FReadData shares its bytes with FData as long as neither is changed; a write to FData makes
    // it detach. Sharing thus proves that the text read from the card still matches, and a large
    // photo need not be encoded again.
    if (!FReadText.isEmpty() && FData.isSharedWith(FReadData)) return FReadText;
    return QString::fromLatin1(FData.toBase64());
}

QBuffer& TVCardEmbeddedObject::DataStream() {
    // A referenced object is loaded on first use, which can raise what FetchObject raises. If the
    // fetch gives no bytes, the next call tries again. ObjectURL stays set, so WriteObject goes on
    // writing the reference and not the loaded data.
    if (FDataStream.size() == 0 && !ObjectURL.isEmpty() && FContact && FContact->Addressbook()) {
        QString type;
        const QByteArray data = FContact->Addressbook()->FetchObject(ObjectURL, type);
        SetData(data);
        ObjectType = type;
    }
    // Every call rewinds the stream, so a caller must not expect to continue where an earlier one
    // stopped.
    FDataStream.seek(0);
    return FDataStream;
}

// --- TCDContact ------------------------------------------------------------------------------

TCDContact::TCDContact(TCDContactList* Addressbook) : FAddressbook(Addressbook) {
    // A fresh card's UID is a random UUID: unique without a clock.
    UID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Set directly and not by ChangeHRef: the contact is not in the list's index yet, and
    // NewContact adds it there under this HRef.
    FHRef = (FAddressbook ? FAddressbook->BaseURL() : QString()) + UID + QStringLiteral(".vcf");
    // The minimal card "BEGIN, VERSION:3.0, UID, FN:, N:;;;;, END", its fields
    // copied from ones read once.
    static const std::vector<TVCardField> minimal = [] {
        std::vector<TVCardField> fields;
        for (const char* line : {"BEGIN:VCARD", "VERSION:3.0", "UID:x", "FN:", "N:;;;;", "END:VCARD"})
            fields.emplace_back(QString::fromLatin1(line));
        return fields;
    }();
    // The contact needs fields of its own, since the writer changes them; the shared ones are only
    // copied from.
    FVCardFields.reserve(minimal.size());
    for (const TVCardField& f : minimal) FVCardFields.push_back(std::make_unique<TVCardField>(f));
    // Index 2 is the UID line of the list above and has to follow any change to it.
    FVCardFields[2]->SetValues({UID});
    VCardVersion = QStringLiteral("3.0");
    // Store hands the negation of this to PutContact, which so learns that the card is new.
    Stored = false;
}

TCDContact::~TCDContact() = default;

QString TCDContact::ID() const {
    return VCardFileNameOf(FHRef);
}

// Makes the new file name the UID as well, with its extension. ChangeHRef is the way to move a
// contact and leave its UID alone.
void TCDContact::SetHRef(const QString& Value) {
    if (Value == FHRef) return;
    ChangeHRef(Value);
    UID = VCardFileNameOf(Value);
}

void TCDContact::ChangeHRef(const QString& Value) {
    // The index is keyed by HRef and needs the old key to find the entry, so the old value is
    // taken out while the new one is set.
    const QString from = std::exchange(FHRef, Value);
    if (FAddressbook) FAddressbook->FByHRef->Move(this, from, FHRef);
}

TDateTime TCDContact::LastModified() const {
    // FLastModified goes first; the card's own REV date serves when it is empty.
    return FLastModified.IsEmpty() ? FLastRevised : FLastModified;
}

TDateTime TCDContact::LastModifiedInLocalTZ() const {
    const TDateTime t = LastModified();
    // An empty date is passed through, since shifting the zero that stands for no date would make
    // a real-looking one of it.
    return t.IsEmpty() ? t : UTCToLocal(t);
}

// Clears what comes from the card's text. HRef, FLastModified, the Stored flag and the batch marks
// stay, so the contact keeps its place in the list. FVCardFields is left empty, and GetvCard
// raises until fields have been read.
void TCDContact::ClearAll() {
    FVCardFields.clear();
    FOtherFields.clear();
    FAddresses.clear();
    FAddressLabels.clear();
    FPhoneNumbers.clear();
    FEMailAddresses.clear();
    FURLs.clear();
    FIMs.clear();
    UID.clear();
    ProductID.clear();
    Classification.clear();
    EMailProgram.clear();
    Notes.clear();
    FormattedName.clear();
    NickNames.clear();
    Title.clear();
    Role.clear();
    SortString.clear();
    Categories.clear();
    VCardVersion.clear();
    FirstName.clear();
    LastName.clear();
    OtherNames.clear();
    Prefix.clear();
    Suffix.clear();
    Organization.clear();
    Divisions.clear();
    Latitude.clear();
    Longitude.clear();
    TimeZoneStr.clear();
    FLastRevised = BirthDay = Anniversary = TDateTime(0);
    FPhoto.reset();
    FLogo.reset();
    FSound.reset();
    FKey.reset();
}

void TCDContact::SetvCard(const QString& Value) {
    ClearAll();
    // The lines, blank ones dropped (but the first), folded continuations
    // joined, then quoted-printable soft breaks joined. A line stays a view
    // of the card's text unless it had to be joined.
    struct TLine {
        QStringView View;
        QString Own;
        bool Owned = false;
    };
    std::vector<TLine> lines;
    lines.reserve(32);
    bool firstLine = true;
    VCardForEachLine(Value, [&](QStringView Line) {
        // The first line is kept even when blank, so that a continuation right behind it finds a
        // line to be joined to.
        if (firstLine) {
            firstLine = false;
            lines.push_back({Line, {}, false});
            return;
        }
        if (Line.trimmed().isEmpty()) return;
        if (Line[0] == u' ' || Line[0] == u'\t') {
            TLine& last = lines.back();
            if (!last.Owned) {
                // Room for the rest of the card: a folded object has hundreds of continuations.
                last.Own.reserve(last.View.size() + (Value.constData() + Value.size() - Line.constData()));
                last.Own += last.View;
                last.Owned = true;
            }
            // Just the one blank or tab that marks the fold is dropped; further blanks belong to
            // the text.
            last.Own += Line.mid(1);
            return;
        }
        lines.push_back({Line, {}, false});
    });
    // Done after all lines are collected: appending to a joined text could have moved its
    // characters and left an earlier view pointing at the old place.
    for (TLine& l : lines)
        if (l.Owned) l.View = l.Own;
    // A card that is read counts as one that exists already, so Store will not announce it to
    // PutContact as new.
    Stored = true;
    // Number of open BEGIN lines. Depth 1 is this card; its own BEGIN and END are read as fields,
    // while anything deeper is skipped together with its BEGIN and END.
    int depth = 0;
    // Declared outside the loop body's inner block because line may be a view of it until the
    // field has been parsed.
    QString joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i].View;
        const qsizetype colon = line.indexOf(u':');
        // A soft break needs both signs, the "=" at the end and the encoding named before the
        // colon; a base64 value may end in "=" as well and must not swallow the next line.
        if (colon > 0 && line.endsWith(u'=') && i + 1 < lines.size() &&
            line.left(colon).contains(u"QUOTED-PRINTABLE", Qt::CaseInsensitive)) {
            joined = line.toString();
            while (joined.endsWith(u'=') && i + 1 < lines.size()) {
                // The "=" is replaced by the next line: "ab=" followed by "cd" gives "abcd". The
                // index moves along, so the joined lines are not parsed again by themselves.
                joined.chop(1);
                joined += lines[++i].View;
            }
            line = joined;
        }
        // The lines of a nested card (a 2.1 agent) are not this card's.
        if (VCardIsBeginLine(line)) {
            if (++depth > 1) continue;
        } else if (VCardIsEndLine(line)) {
            if (depth-- > 1) continue;
        } else if (depth > 1) continue;
        auto field = std::make_unique<TVCardField>();
        // Only the first line of the text can be blank at this point. Its empty field ends up
        // among the other fields and writes nothing.
        if (!line.trimmed().isEmpty()) field->SetvText(line);
        ReadField(std::move(field));
    }
}

void TCDContact::ReadField(std::unique_ptr<TVCardField> Field) {
    const TVCardField& f = *Field;
    const TVCardKind kind = VCardKindOf(f.FieldName);
    if (kind == vkOther) {
        // An unknown property is kept as parsed and written back by GetvCard, after the modelled
        // ones.
        FOtherFields.push_back(std::move(Field));
        return;
    }
    const QString first = f.Values.Get(0);
    // vkOther has returned above, so kind - vkUID lies in 0 to 9 and picks the target; the array
    // has to follow the order of the enum. NOTE, for example, is 5 - 1 = 4, which is &Notes.
    if (kind <= vkSortString) {
        QString* const targets[] = {&UID, &ProductID, &Classification, &EMailProgram, &Notes, &FormattedName,
                                    &NickNames, &Title, &Role, &SortString};
        *targets[kind - vkUID] = f.JoinedValues();
    } else if (kind == vkVersion) VCardVersion = first;
    else if (kind == vkRev) FLastRevised = VCardReadDate(first);
    else if (kind == vkBDay) BirthDay = VCardYearlessOmitted(f, VCardReadDate(first));
    else if (kind == vkAnniversary) Anniversary = VCardYearlessOmitted(f, VCardReadDate(first));
    else if (kind == vkCategories) Categories = first;
    else if (kind == vkN) {
        // The five parts of N in the format's order; parts the card left out read as empty.
        LastName = f.Values.Get(0);
        FirstName = f.Values.Get(1);
        // The contact keeps the additional names separated by commas, the card by blanks. GetvCard
        // turns them back.
        OtherNames = f.Values.Get(2).replace(u' ', u',');
        Prefix = f.Values.Get(3);
        Suffix = f.Values.Get(4);
    } else if (kind == vkOrg) {
        Organization = f.Values.Get(0);
        Divisions = f.Values.Get(1);
        // Units after the first are joined by commas: "ORG:Firm;Sales;East" gives Organization
        // "Firm" and Divisions "Sales,East". GetvCard splits at those commas again.
        for (qsizetype i = 2; i < f.Values.Count(); ++i) Divisions += u',' + f.Values.Get(i);
    } else if (kind == vkGeo) {
        Latitude = f.Values.Get(0);
        Longitude = f.Values.Get(1);
    } else if (kind == vkTZ) TimeZoneStr = first;
    else if (kind == vkPhoto) ReadObject(FPhoto, f);
    else if (kind == vkLogo) ReadObject(FLogo, f);
    else if (kind == vkSound) ReadObject(FSound, f);
    else if (kind == vkKey) ReadObject(FKey, f);
    else if (kind == vkADR) {
        // The record gets copies of the values. The seven parts have a fixed order, which
        // WriteRecords repeats.
        TVCardAddress* a = NewAddress();
        a->AddressAttributes = VCardAddressAttributesOf(f);
        a->POBox = f.Values.Get(0);
        a->ExtendedAddress = f.Values.Get(1);
        a->StreetAddress = f.Values.Get(2);
        a->City = f.Values.Get(3);
        a->Region = f.Values.Get(4);
        a->PostalCode = f.Values.Get(5);
        a->Country = f.Values.Get(6);
        a->FieldPrefix = f.FieldPrefix;
    } else if (kind == vkLabel) {
        TVCardAddressLabel* l = NewAddressLabel();
        l->AddressAttributes = VCardAddressAttributesOf(f);
        l->MailingLabel = f.JoinedValues();
        l->FieldPrefix = f.FieldPrefix;
    } else if (kind == vkTel) {
        TVCardPhoneNumber* p = NewPhoneNumber();
        // A number without any TYPE counts as a home number; a TYPE with unknown names only gives
        // no attribute at all.
        p->PhoneAttributes = f.Attributes.IndexOfName(QStringLiteral("TYPE")) < 0
                                 ? VCardBit(tpaHome)
                                 : TVCardPhoneAttributes(VCardBitsOf<TVCardPhoneAttribute>(f.Attribute(QStringLiteral("TYPE")), VCardPhoneAttributeNames));
        p->Number = f.JoinedValues();
        p->FieldPrefix = f.FieldPrefix;
    } else if (kind == vkEMail) {
        TVCardEMailAddress* e = NewEMailAddress();
        e->EMailTypes = 0;
        QString type;
        if (VCardTypeOf(f, type, e->Preferred))
            e->EMailTypes = TVCardEMailTypes(VCardBitsOf<TVCardEMailType>(type, VCardEMailTypeNames));
        // Without a known type the address is taken as an internet one. PREF is no type here: it
        // is carried by Preferred.
        if (!e->EMailTypes) e->EMailTypes = VCardBit(ematInternet);
        e->Address = f.JoinedValues();
        e->FieldPrefix = f.FieldPrefix;
    } else if (kind == vkURL) {
        TVCardURL* u = NewURL();
        QString type;
        // Remembers whether there was a TYPE at all, so that WriteRecords does not invent a type
        // for a URL that had none.
        u->Typed = VCardTypeOf(f, type, u->Preferred);
        const int t = u->Typed ? VCardFirstOf(type, VCardURLTypeNames) : -1;
        if (t >= 0) u->URLType = TVCardURLType(t);
        u->URL = f.JoinedValues();
        u->FieldPrefix = f.FieldPrefix;
    } else if (kind == vkIMPP) {
        TVCardIM* im = NewIM();
        QString type;
        const int t = VCardTypeOf(f, type, im->Preferred) ? VCardFirstOf(type, VCardIMTypeNames) : -1;
        if (t >= 0) im->IMType = TVCardIMType(t);
        im->Value = f.JoinedValues();
        const qsizetype c = im->Value.indexOf(u':');
        // Splits only when there is text on both sides of the colon: "xmpp:joe" gives the protocol
        // "xmpp" and the value "joe", while "joe:" stays whole.
        if (c > 0 && c < im->Value.size() - 1) {
            im->Protocol = im->Value.left(c);
            im->Value = im->Value.mid(c + 1);
        }
        const QString service = f.Attribute(QStringLiteral("X-SERVICE-TYPE"));
        // Starts at 1 because entry 0 is empty and would match a field without X-SERVICE-TYPE.
        for (int i = 1; i < 15; ++i)
            if (service.compare(QLatin1String(VCardIMServiceNames[i]), Qt::CaseInsensitive) == 0) {
                im->OCIMServiceType = TVCardOCIMServiseType(i);
                break;
            }
        im->FieldPrefix = f.FieldPrefix;
    }
    // Record properties are kept here too, but merely until WriteRecords replaces them. The
    // reference f is not used after this move of the pointer.
    FVCardFields.push_back(std::move(Field));
}

void TCDContact::ReadObject(std::unique_ptr<TVCardEmbeddedObject>& Object, const TVCardField& Field) {
    // Cleared first, so every early return below leaves the contact without this object: a
    // malformed, empty or oversized one is not kept half read.
    Object.reset();
    auto o = std::make_unique<TVCardEmbeddedObject>(this);
    o->ObjectType = Field.Attribute(QStringLiteral("TYPE"));
    const bool hasEncoding = Field.Attributes.IndexOfName(QStringLiteral("ENCODING")) >= 0;
    if (hasEncoding) o->Encoding = Field.Attribute(QStringLiteral("ENCODING"));
    // "BASE64" of vCard 2.1 and "b" of 3.0 mean the same and are kept as "b", the one spelling
    // tested below.
    if (o->Encoding.compare(u"base64", Qt::CaseInsensitive) == 0 || o->Encoding.compare(u"b", Qt::CaseInsensitive) == 0)
        o->Encoding = QStringLiteral("b");
    const QString value = Field.JoinedValues();
    const bool uri = Field.Attribute(QStringLiteral("VALUE")).compare(u"uri", Qt::CaseInsensitive) == 0;
    if (!hasEncoding && value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        // The inline form of 4.0: "data:image/png;base64,…".
        const qsizetype comma = value.indexOf(u',');
        if (comma < 0) return;
        // For "data:image/png;base64,…" the comma is at 21, so the head is "image/png;base64". The
        // part behind the slash gives the type "PNG".
        const QStringList head = value.mid(5, comma - 5).split(u';');
        const QString mime = head.value(0);
        if (mime.contains(u'/')) o->ObjectType = mime.mid(mime.indexOf(u'/') + 1).toUpper();
        if (head.contains(QStringLiteral("base64"), Qt::CaseInsensitive)) {
            // Judges the decoded size from the text's length before memory is spent on decoding:
            // four characters make three bytes, with three bytes of tolerance. The exact limit is
            // checked at the end.
            if (qsizetype(value.size() - comma) / 4 * 3 > VCardMaxInlineObject + 3) return;
            if (!VCardDecodeBase64(QStringView(value).mid(comma + 1), *o)) return;
        } else {
            o->SetData(QByteArray::fromPercentEncoding(value.mid(comma + 1).toUtf8()));
        }
        // Whichever way the data came in, it is written as inline base64 from now on.
        o->Encoding = QStringLiteral("b");
    } else if (uri || (!hasEncoding && value.indexOf(u':') > 0 && value.front().isLetter())) {
        // A reference: fetched on first use.
        o->Encoding.clear();
        // Besides VALUE=uri, a value without an encoding that starts with a letter and has a colon
        // further on is taken as a reference. Nothing is loaded here; DataStream does that when it
        // is asked for the bytes.
        o->ObjectURL = Field.Values.Get(0);
    } else if (o->Encoding == u"b") {
        if (qsizetype(value.size()) / 4 * 3 > VCardMaxInlineObject + 3) return;
        bool compact = false;
        if (!VCardDecodeBase64(value, *o, &compact) || o->Stream().size() == 0) return;
        // The text is kept for Base64Text only if writing it back gives the same as encoding the
        // data. FReadData shares FData's bytes, which later shows whether the data was changed.
        if (compact && VCardIsCanonicalBase64(value, o->FData)) {
            o->FReadData = o->FData;
            o->FReadText = value;
        }
    } else {
        // Any other encoding, or none, is taken as plain text, and its UTF-8 bytes are the data.
        o->SetData(value.toUtf8());
    }
    if (o->Stream().size() > VCardMaxInlineObject) return;
    Object = std::move(o);
}

// Returns the first field of the name or makes one before the last. The card keeps ownership; the
// pointer stays valid while other fields are added, since the vector holds pointers, but not past
// a removal of the field.
TVCardField* TCDContact::FieldWithName(const QString& FieldName) {
    for (const auto& f : FVCardFields)
        if (f->FieldName == FieldName) return f.get();
    if (FVCardFields.empty()) VCardIndexError(-1);
    auto field = std::make_unique<TVCardField>(FieldName + u':');
    TVCardField* result = field.get();
    FVCardFields.insert(FVCardFields.end() - 1, std::move(field));
    return result;
}

// Destroys all fields of the name, so pointers to them end here; RemoveWritten clears its slot for
// that reason.
void TCDContact::RemoveFields(const QString& Name) {
    FVCardFields.erase(std::remove_if(FVCardFields.begin(), FVCardFields.end(),
                                      [&](const std::unique_ptr<TVCardField>& f) { return f->FieldName == Name; }),
                       FVCardFields.end());
}

TVCardField* TCDContact::WrittenField(int Kind, const QString& Name) {
    // FWriteSlots points to an array only while GetvCard runs and is null otherwise, so this
    // function and the writers built on it must not be called from elsewhere. A field made here is
    // put in the slot, so a second write for the same kind reuses it.
    TVCardField*& slot = FWriteSlots[Kind];
    if (!slot) {
        // The card has no field of the name: a new one goes before the last.
        auto field = std::make_unique<TVCardField>(Name + u':');
        slot = field.get();
        FVCardFields.insert(FVCardFields.end() - 1, std::move(field));
    }
    return slot;
}

void TCDContact::RemoveWritten(int Kind, const QString& Name) {
    // An empty slot means that the card has no field of this name, and the search can be saved.
    if (!FWriteSlots[Kind]) return;
    RemoveFields(Name);
    FWriteSlots[Kind] = nullptr;
}

void TCDContact::SetComponents(int Kind, const QString& Name, const QString& Value) {
    // A blank member removes the property instead of writing an empty one. Otherwise the existing
    // field is refilled, which keeps its parameters and its place in the card.
    if (Value.trimmed().isEmpty()) RemoveWritten(Kind, Name);
    else WrittenField(Kind, Name)->SetValues(VCardComponentsOf(Value));
}

void TCDContact::SetLines(int Kind, const QString& Name, const QString& Value) {
    if (Value.trimmed().isEmpty()) {
        RemoveWritten(Kind, Name);
        return;
    }
    QStringList lines;
    // Each line of the value becomes a component of its own, so line breaks are written as
    // semicolons, not as "\n".
    VCardForEachLine(Value, [&](QStringView Line) { lines << Line.toString(); });
    WrittenField(Kind, Name)->SetValues(lines);
}

void TCDContact::WriteObject(int Kind, const QString& Name, TVCardEmbeddedObject* Object) {
    // No object means no property: this also takes out a field whose value ReadObject did not
    // accept.
    if (!Object) {
        RemoveWritten(Kind, Name);
        return;
    }
    TVCardField* f = WrittenField(Kind, Name);
    // The reference goes first, even when its data has been loaded meanwhile, so the card keeps
    // pointing at the object instead of embedding it.
    if (!Object->ObjectURL.trimmed().isEmpty()) {
        f->SetAttribute(QStringLiteral("VALUE"), QStringLiteral("uri"));
        f->SetValues({Object->ObjectURL});
    } else if (Object->Encoding.toLower() == u"b" || Object->Encoding.toLower() == u"base64") {
        f->SetAttribute(QStringLiteral("ENCODING"), QStringLiteral("b"));
        if (!Object->ObjectType.trimmed().isEmpty()) f->SetAttribute(QStringLiteral("TYPE"), Object->ObjectType);
        // The base64 text of the whole stream on one line (the card writer folds it).
        f->SetPlainValue(Object->Base64Text());
    } else {
        if (!Object->ObjectType.trimmed().isEmpty()) f->SetAttribute(QStringLiteral("TYPE"), Object->ObjectType);
        f->SetValues({QString::fromUtf8(Object->Stream().data())});
    }
}

void TCDContact::WriteRecords() {
    // The old record fields are dropped and new ones made from the records. What should survive
    // writing must therefore be held in a record; a parameter known to the old field alone is
    // gone.
    FVCardFields.erase(std::remove_if(FVCardFields.begin(), FVCardFields.end(),
                                      [](const std::unique_ptr<TVCardField>& f) { return VCardIsRecordName(f->FieldName); }),
                       FVCardFields.end());
    // The insertion at the end needs a last field to go in front of.
    if (FVCardFields.empty()) VCardIndexError(-1);
    std::vector<std::unique_ptr<TVCardField>> made;
    made.reserve(FAddresses.size() + FAddressLabels.size() + FPhoneNumbers.size() + FEMailAddresses.size() + FURLs.size() +
                 FIMs.size());
    const auto otherService = [](TVCardField& f, unsigned Bits) {
        if (Bits & VCardBit(tatOther)) f.SetAttribute(QStringLiteral("X-SERVICE-TYPE"), QStringLiteral("other"));
    };
    for (const auto& a : FAddresses) {
        auto f = VCardNewField(QStringLiteral("ADR"), a->FieldPrefix);
        f->SetAttribute(QStringLiteral("TYPE"), VCardNamesOf(a->AddressAttributes, VCardAddressAttributeNames, true));
        otherService(*f, a->AddressAttributes);
        f->SetValues({a->POBox, a->ExtendedAddress, a->StreetAddress, a->City, a->Region, a->PostalCode, a->Country});
        made.push_back(std::move(f));
    }
    for (const auto& l : FAddressLabels) {
        auto f = VCardNewField(QStringLiteral("LABEL"), l->FieldPrefix);
        f->SetAttribute(QStringLiteral("TYPE"), VCardNamesOf(l->AddressAttributes, VCardAddressAttributeNames, false));
        otherService(*f, l->AddressAttributes);
        f->SetValues(VCardComponentsOf(l->MailingLabel));
        made.push_back(std::move(f));
    }
    for (const auto& p : FPhoneNumbers) {
        auto f = VCardNewField(QStringLiteral("TEL"), p->FieldPrefix);
        f->SetAttribute(QStringLiteral("TYPE"), VCardNamesOf(p->PhoneAttributes, VCardPhoneAttributeNames, true));
        f->SetValues(VCardComponentsOf(p->Number));
        made.push_back(std::move(f));
    }
    for (const auto& e : FEMailAddresses) {
        auto f = VCardNewField(QStringLiteral("EMAIL"), e->FieldPrefix);
        QString type = VCardNamesOf(e->EMailTypes, VCardEMailTypeNames, true);
        // With no type bits the text starts with a comma, which adds nothing to the card since
        // vTextInto skips empty items.
        if (e->Preferred) type += QLatin1String(",pref");
        f->SetAttribute(QStringLiteral("TYPE"), type);
        f->SetValues(VCardComponentsOf(e->Address));
        made.push_back(std::move(f));
    }
    for (const auto& u : FURLs) {
        auto f = VCardNewField(QStringLiteral("URL"), u->FieldPrefix);
        // The type name is looked up only for a URL that had or was given one; otherwise the
        // string stays empty and no TYPE is written, unless the URL is preferred.
        QString type = u->Typed ? QString::fromLatin1(VCardURLTypeNames[u->URLType]).toLower() : QString();
        if (u->Preferred) type += type.isEmpty() ? QLatin1String("PREF") : QLatin1String(",PREF");
        f->SetAttribute(QStringLiteral("TYPE"), type);
        f->SetValues(VCardComponentsOf(u->URL));
        made.push_back(std::move(f));
    }
    for (const auto& im : FIMs) {
        auto f = VCardNewField(QStringLiteral("IMPP"), im->FieldPrefix);
        QString type;
        if (im->IMType != imtNone) type = QString::fromLatin1(VCardIMTypeNames[im->IMType]).toLower() + (im->Preferred ? QStringLiteral(",PREF") : QString());
        else if (im->Preferred) type = QStringLiteral("PREF");
        f->SetAttribute(QStringLiteral("TYPE"), type);
        QString value;
        // A known service needs a scheme: Google Talk without a protocol of its own is written as
        // "xmpp:" plus the value. Without a service the scheme appears only if the record has one.
        if (im->OCIMServiceType != imstNone) {
            f->SetAttribute(QStringLiteral("X-SERVICE-TYPE"), QString::fromLatin1(VCardIMServiceNames[im->OCIMServiceType]));
            // A scheme read or set stays (iCloud writes ICQ with "aim:").
            const QString scheme = im->Protocol.isEmpty() ? QString::fromLatin1(VCardIMServiceSchemes[im->OCIMServiceType]) : im->Protocol;
            value = scheme + u':' + im->Value;
        } else value = im->Protocol.isEmpty() ? im->Value : im->Protocol + u':' + im->Value;
        f->SetValues(VCardComponentsOf(value));
        made.push_back(std::move(f));
    }
    // The records go in front of the last field, so that END stays last. They come out grouped by
    // kind, in the order of the loops above.
    FVCardFields.insert(FVCardFields.end() - 1, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
}

// Writes the members into the kept fields and then the fields into text. It changes FVCardFields
// on the way, so pointers to ADR, TEL and other record fields do not outlive it.
QString TCDContact::GetvCard() {
    if (FVCardFields.empty()) VCardIndexError(-1);
    // One pass finds the first field of each name of the table; the
    // properties below are then written without a search of the fields.
    TVCardField* firstOfKind[vkBeginEnd + 1] = {};
    for (const auto& f : FVCardFields) {
        TVCardField*& slot = firstOfKind[VCardKindOf(f->FieldName)];
        if (!slot) slot = f.get();
    }
    // firstOfKind lives on this function's stack. If a writer raises, the destructor still resets
    // FWriteSlots, which would otherwise point at memory that is gone.
    struct TSlotsUse {
        TVCardField**& Slots;
        ~TSlotsUse() { Slots = nullptr; }
    } slotsUse{FWriteSlots};
    FWriteSlots = firstOfKind;
    SetComponents(vkUID, QStringLiteral("UID"), UID);
    // The FN and N fields are filled without a test for blank, so they are made if need be and not
    // removed. vTextInto still writes no line when all their values are blank.
    WrittenField(vkFN, QStringLiteral("FN"))->SetValues(VCardComponentsOf(FormattedName));
    // A group has no first or last name, so its N repeats the formatted name.
    if (GetOtherValue(QStringLiteral("X-ADDRESSBOOKSERVER-KIND")) == u"group")
        WrittenField(vkN, QStringLiteral("N"))->SetValues(VCardComponentsOf(FormattedName));
    else
        WrittenField(vkN, QStringLiteral("N"))->SetValues({LastName, FirstName, QString(OtherNames).replace(u',', u' '), Prefix, Suffix});
    SetComponents(vkSortString, QStringLiteral("SORT-STRING"), SortString);
    SetComponents(vkNickName, QStringLiteral("NICKNAME"), NickNames);
    SetLines(vkVersion, QStringLiteral("VERSION"), VCardVersion);
    SetComponents(vkProdID, QStringLiteral("PRODID"), ProductID);
    SetComponents(vkClass, QStringLiteral("CLASS"), Classification);
    const auto date = [&](TVCardKind Kind, const QString& Name, TDateTime Value) {
        if (Value.IsEmpty()) {
            RemoveWritten(Kind, Name);
            return;
        }
        TVCardField* f = WrittenField(Kind, Name);
        // The marker has to go: a yearless date was turned into one of 1900 when it was read, and
        // a marker left over could make the reader drop the year of a new date.
        f->SetAttribute(QStringLiteral("X-APPLE-OMIT-YEAR"), QString());
        int y, m, d;
        TDateTime(std::floor(Value.Value())).DecodeDate(y, m, d);
        // The year 1900 stands for no year, as in VCardReadDate: 17 May 1900 is written as
        // "--0517" and 17 May 1985 as "1985-05-17" with VALUE=DATE.
        if (y == 1900) {
            // No year: the date form without one that vCard readers know.
            f->SetAttribute(QStringLiteral("VALUE"), QString());
            f->SetValues({QString::asprintf("--%02d%02d", m, d)});
            return;
        }
        f->SetAttribute(QStringLiteral("VALUE"), QStringLiteral("DATE"));
        f->SetValues({FormatVCardDateTime(TDateTime(std::floor(Value.Value())), false)});
    };
    date(vkBDay, QStringLiteral("BDAY"), BirthDay);
    date(vkAnniversary, QStringLiteral("ANNIVERSARY"), Anniversary);
    SetComponents(vkMailer, QStringLiteral("MAILER"), EMailProgram);
    // A list of text values: each escaped by itself, the commas between them
    // left as they are (an escaped comma would make one category of them all).
    {
        QStringList names;
        // Names are trimmed and empty ones dropped, so "Work, Friends,," is written as
        // "Work,Friends".
        for (const QString& name : Categories.split(u',', Qt::SkipEmptyParts))
            if (!name.trimmed().isEmpty()) names << EscapeVCardText(name.trimmed());
        if (names.isEmpty()) RemoveWritten(vkCategories, QStringLiteral("CATEGORIES"));
        else WrittenField(vkCategories, QStringLiteral("CATEGORIES"))->SetPlainValue(names.join(u','));
    }
    if (Notes.trimmed().isEmpty()) RemoveWritten(vkNote, QStringLiteral("NOTE"));
    else WrittenField(vkNote, QStringLiteral("NOTE"))->SetValues(VCardComponentsOf(Notes));
    if (!Organization.trimmed().isEmpty() || !Divisions.trimmed().isEmpty()) {
        // Without divisions the split still gives one empty part, so "Firm" alone is written as
        // "ORG:Firm;".
        QStringList parts = Divisions.split(u',');
        parts.prepend(Organization);
        WrittenField(vkOrg, QStringLiteral("ORG"))->SetValues(parts);
    } else RemoveWritten(vkOrg, QStringLiteral("ORG"));
    SetComponents(vkTitle, QStringLiteral("TITLE"), Title);
    SetComponents(vkRole, QStringLiteral("ROLE"), Role);
    SetLines(vkTZ, QStringLiteral("TZ"), TimeZoneStr);
    // One coordinate without the other is no position; the property is then removed.
    if (!Latitude.trimmed().isEmpty() && !Longitude.trimmed().isEmpty())
        WrittenField(vkGeo, QStringLiteral("GEO"))->SetValues({Latitude, Longitude});
    else RemoveWritten(vkGeo, QStringLiteral("GEO"));
    WriteObject(vkPhoto, QStringLiteral("PHOTO"), FPhoto.get());
    WriteObject(vkLogo, QStringLiteral("LOGO"), FLogo.get());
    WriteObject(vkSound, QStringLiteral("SOUND"), FSound.get());
    WriteObject(vkKey, QStringLiteral("KEY"), FKey.get());
    // Ended before WriteRecords, which destroys fields that the slots may still point to.
    FWriteSlots = nullptr;
    WriteRecords();

    QString out;
    // The values and a head for each line, and the folds of long ones.
    qsizetype size = 256;
    for (const auto* list : {&FVCardFields, &FOtherFields})
        for (const auto& f : *list) {
            size += 48;
            for (const QString& v : f->Values.Items) size += v.size() + 1;
        }
    out.reserve(size + size / 24);
    QString line;
    const auto put = [&](const TVCardField& f, bool Fold) {
        f.vTextInto(line);
        // An empty line means a property with blank values only; it is left out instead of putting
        // a blank line into the card.
        if (!line.isEmpty()) VCardAppendFolded(out, line, Fold);
    };
    // All fields but the last, then the unknown ones, then the last. A property the card does not
    // model thus moves behind the modelled ones, yet stays in front of END.
    for (size_t i = 0; i + 1 < FVCardFields.size(); ++i) put(*FVCardFields[i], true);
    for (const auto& f : FOtherFields) put(*f, true);
    put(*FVCardFields.back(), false);
    return out;
}

TVCardField* TCDContact::GetOtherField(qsizetype Index) const {
    if (Index < 0 || Index >= qsizetype(FOtherFields.size())) VCardIndexError(Index);
    return FOtherFields[size_t(Index)].get();
}

// The text is parsed like a card line, so the name ends up in upper case and a group prefix is
// split off. The contact owns the result.
TVCardField* TCDContact::NewOtherField(const QString& vText) {
    FOtherFields.push_back(std::make_unique<TVCardField>(vText));
    return FOtherFields.back().get();
}

void TCDContact::DeleteOtherField(qsizetype Index) {
    VCardEraseAt(FOtherFields, Index);
}

void TCDContact::DeleteOtherField(TVCardField* OtherField) {
    // A pointer that is not in the list is ignored, whereas the overload with an index raises.
    const qsizetype i = VCardIndexOf(FOtherFields, OtherField);
    if (i >= 0) FOtherFields.erase(FOtherFields.begin() + i);
}

void TCDContact::DeleteOtherFields(const QString& AFieldPrefix, const QString& AFieldName) {
    // An empty prefix means no group. Without this test every ungrouped field of the name would be
    // deleted along with it.
    if (AFieldPrefix.isEmpty()) return;
    FOtherFields.erase(std::remove_if(FOtherFields.begin(), FOtherFields.end(),
                                      [&](const std::unique_ptr<TVCardField>& f) {
                                          return f->FieldPrefix == AFieldPrefix && f->FieldName == AFieldName;
                                      }),
                       FOtherFields.end());
}

TVCardField* TCDContact::FindOtherField(const QString& Name) const {
    for (const auto& f : FOtherFields)
        if (f->FieldName.compare(Name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

QString TCDContact::GetOtherValue(const QString& Index) const {
    const TVCardField* f = FindOtherField(Index);
    return f ? f->JoinedValues().trimmed() : QString();
}

void TCDContact::SetOtherValue(const QString& Index, const QString& Value) {
    TVCardField* f = FindOtherField(Index);
    // An empty value deletes the property; otherwise the first field of that name is refilled, or
    // a new one made.
    if (Value.isEmpty()) {
        if (f) DeleteOtherField(f);
        return;
    }
    if (!f) f = NewOtherField(Index + u':');
    // Semicolons split the value into components, so they are written as separators and not
    // escaped.
    f->SetValues(Value.split(u';'));
}

// Makes the four methods that each record list needs. Deleting by index checks the index through
// Get, which raises; deleting by pointer ignores a stranger. With Label the group's X-ABLABEL
// field goes too, and it has to go first, because the prefix is read from the record that is then
// destroyed.
#define VCARD_RECORD_OPS(T, Plural, Single, Label)                                             \
    T* TCDContact::New##Single() {                                                             \
        F##Plural.push_back(std::make_unique<T>());                                            \
        return F##Plural.back().get();                                                         \
    }                                                                                          \
    T* TCDContact::Get##Single(qsizetype Index) const {                                        \
        if (Index < 0 || Index >= qsizetype(F##Plural.size())) VCardIndexError(Index);         \
        return F##Plural[size_t(Index)].get();                                                 \
    }                                                                                          \
    void TCDContact::Delete##Single(qsizetype Index) {                                         \
        T* record = Get##Single(Index);                                                        \
        if (Label) DeleteOtherFields(record->FieldPrefix, QStringLiteral("X-ABLABEL"));        \
        F##Plural.erase(F##Plural.begin() + Index);                                            \
    }                                                                                          \
    void TCDContact::Delete##Single(T* Record) {                                               \
        const qsizetype i = VCardIndexOf(F##Plural, Record);                                   \
        if (i >= 0) Delete##Single(i);                                                         \
    }
// The last argument says whether a label in the same group is deleted with the record: for
// "item1.URL" that is "item1.X-ABLABEL".
VCARD_RECORD_OPS(TVCardAddress, Addresses, Address, true)
VCARD_RECORD_OPS(TVCardAddressLabel, AddressLabels, AddressLabel, false)
VCARD_RECORD_OPS(TVCardPhoneNumber, PhoneNumbers, PhoneNumber, true)
VCARD_RECORD_OPS(TVCardEMailAddress, EMailAddresses, EMailAddress, false)
VCARD_RECORD_OPS(TVCardURL, URLs, URL, true)
VCARD_RECORD_OPS(TVCardIM, IMs, IM, false)
#undef VCARD_RECORD_OPS

QString TCDContact::NewFieldPrefix() const {
    // Takes the lowest number that is free: with ITEM1 and ITEM3 in use the result is "item2".
    // Letter case is ignored because parsed prefixes are in upper case. Only fields are searched,
    // not the records, so a prefix handed to a record counts once a field carries it.
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("item%1").arg(n);
        bool used = false;
        for (const auto* list : {&FVCardFields, &FOtherFields}) {
            for (const auto& f : *list)
                if (f->FieldPrefix.compare(name, Qt::CaseInsensitive) == 0) {
                    used = true;
                    break;
                }
            if (used) break;
        }
        if (!used) return name;
    }
}

QString TCDContact::StoreURL() const {
    const QString base = FAddressbook ? FAddressbook->BaseURL() : QString();
    // Only the file name of the HRef is used and put behind the list's base URL, so a contact with
    // an HRef from elsewhere is stored in this list's collection.
    if (!FHRef.isEmpty()) return base + VCardFileNameOf(FHRef);
    if (!UID.trimmed().isEmpty()) return base + UID + QStringLiteral(".vcf");
    // With neither an HRef nor a UID, the time and a random number make up the name; the random
    // part keeps two cards of the same second apart.
    return base + FormatVCardDateTime(TDateTime::Now(), true) +
           QString::number(QRandomGenerator::global()->bounded(0x7fffffff)) + QStringLiteral(".vcf");
}

// A contact without a formatted name is passed over without an error, and in a batch it is not
// marked either.
void TCDContact::Store(bool Batch) {
    // A card without a formatted name is not a contact the peers accept.
    if (FormattedName.isEmpty()) return;
    // Batch only sets marks. Storing and deleting exclude each other, so the later call of the two
    // decides.
    if (Batch) {
        FToStore = true;
        FToDelete = false;
        return;
    }
    if (!FAddressbook) throw EVexaError(QStringLiteral("No connection"));
    const QString url = StoreURL();
    const QByteArray body = GetvCard().toUtf8();
    FAddressbook->PutContact(url, body, FAddressbook->UsedMIMEType() + QStringLiteral("; charset=UTF-8"), !Stored);
    // Reached only when PutContact has not raised, so a failed store leaves HRef and Stored as
    // they were and can be repeated. ChangeHRef is used because SetHRef would also replace the UID
    // that was just written in the card.
    ChangeHRef(url);
    Stored = true;
}

void TCDContact::Delete(bool Batch) {
    if (Batch) {
        FToStore = false;
        FToDelete = true;
        return;
    }
    // Kept in a local variable, as the contact's own member is gone once the list has removed it.
    TCDContactList* book = FAddressbook;
    if (!book) return;
    // The server's copy goes first: if that raises, the contact is still in the list and nothing
    // has been lost locally.
    if (!FHRef.isEmpty()) book->DeleteContact(book->BaseURL() + VCardFileNameOf(FHRef));
    // The list owns this contact: nothing of it may be touched after this.
    book->RemoveContact(this);
}

// --- TCDContactList --------------------------------------------------------------------------

TCDContactList::TCDContactList() : FByHRef(std::make_unique<THRefIndex<TCDContact>>()) {}

TCDContactList::~TCDContactList() {
    // The contacts go first: nothing they do on the way may find the index gone.
    FContacts.clear();
}

TCDContact* TCDContactList::NewContact() {
    FContacts.push_back(std::make_unique<TCDContact>(this));
    TCDContact* c = FContacts.back().get();
    // The contact enters the index under the HRef its constructor made; later changes reach the
    // index through ChangeHRef. The list owns the contact, and the pointer stays valid while
    // others are added.
    FByHRef->Add(c, c->HRef());
    return c;
}

void TCDContactList::ClearContacts() {
    // The index is emptied before the contacts it refers to are destroyed.
    FByHRef->Clear();
    FContacts.clear();
}

void TCDContactList::RemoveContactsIf(const std::function<bool(const TCDContact&)>& Drop) {
    std::erase_if(FContacts, [&](const std::unique_ptr<TCDContact>& c) {
        if (!Drop(*c)) return false;
        // Done inside the test, while the contact still exists; erase_if destroys it afterwards.
        // Drop must not change the list itself.
        FByHRef->Remove(c.get(), c->HRef());
        return true;
    });
}

TCDContact* TCDContactList::GetContact(qsizetype Index) const {
    if (Index < 0 || Index >= qsizetype(FContacts.size())) VCardIndexError(Index);
    return FContacts[size_t(Index)].get();
}

qsizetype TCDContactList::IndexOfContact(const TCDContact* Contact) const {
    return VCardIndexOf(FContacts, Contact);
}

TCDContact* TCDContactList::ContactWithHRef(const QString& HRef) const {
    return FByHRef->First(HRef);
}

qsizetype TCDContactList::IndexOfContact(const QString& ID) const {
    // Searched from the end, so of several contacts with the same file name the one added last is
    // found.
    for (qsizetype i = qsizetype(FContacts.size()) - 1; i >= 0; --i)
        if (FContacts[size_t(i)]->ID() == ID) return i;
    return -1;
}

void TCDContactList::RemoveContact(TCDContact* Contact) {
    const qsizetype i = IndexOfContact(Contact);
    if (i < 0) return;
    // The HRef is read from the contact, so the index entry has to go before the erase destroys
    // it.
    FByHRef->Remove(Contact, Contact->HRef());
    FContacts.erase(FContacts.begin() + i);
}

void TCDContactList::ResetBatchStoring() {
    for (qsizetype i = qsizetype(FContacts.size()) - 1; i >= 0; --i) FContacts[size_t(i)]->ResetBatchStoring();
}

void TCDContactList::LoadFromText(const QString& Text) {
    // The contacts are added to those already in the list. Reading a card changes a contact's UID
    // but not its HRef, which stays the one made for the new contact, so the index needs no
    // update.
    for (const QString& card : SplitVCards(Text)) NewContact()->SetvCard(card);
}

void TCDContactList::PutContact(const QString&, const QByteArray&, const QString&, bool) {
    // This plain list has no server. Store updates the contact only after PutContact returns, so
    // the exception leaves it unchanged.
    throw EVexaError(QStringLiteral("No connection"));
}

void TCDContactList::DeleteContact(const QString&) {
    throw EVexaError(QStringLiteral("No connection"));
}

QByteArray TCDContactList::FetchObject(const QString&, QString&) {
    // DataStream passes this on to whoever asks for the bytes of a referenced object.
    throw EVexaError(QStringLiteral("No connection"));
}

// Text outside the cards is dropped, and a nested card stays part of the one around it. Lines are
// joined again with CR LF whatever they ended with.
QStringList SplitVCards(const QString& Text, QList<qsizetype>* UnclosedAt) {
    QStringList cards;
    QString current;
    int depth = 0;
    qsizetype line = 0;
    qsizetype begin = 0;
    VCardForEachLine(Text, [&](QStringView Line) {
        // Counts every line from 1, blank ones and those outside cards included, so that begin can
        // be reported as a line number of the text.
        ++line;
        if (VCardIsBeginLine(Line)) {
            if (depth == 0) {
                current.clear();
                begin = line;
            }
            ++depth;
        } else if (depth == 0) {
            return;
        }
        current += Line;
        current += QLatin1String("\r\n");
        // A card is finished when its own END brings the depth back to 0; the END of a nested card
        // just lowers it from 2 to 1.
        if (VCardIsEndLine(Line) && --depth == 0) cards << current;
    });
    // A card without its END is not returned. The BEGIN lines that follow it count as nested, so
    // later cards are taken into it as well, and the one number reported is the line where the
    // outer card began.
    if (depth > 0 && UnclosedAt) UnclosedAt->append(begin);
    return cards;
}

QString DecodeVCardFileText(const QByteArray& Bytes) {
    // A byte order mark decides the encoding and is cut off; left in the text, it would stand in
    // front of the first BEGIN:VCARD and the line would not be recognised.
    if (Bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
    if (Bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        return decoder(Bytes.mid(2));
    }
    if (Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringDecoder::Utf16BE);
        return decoder(Bytes.mid(2));
    }
    return DecodeUtf8OrWindows1252(Bytes);
}
