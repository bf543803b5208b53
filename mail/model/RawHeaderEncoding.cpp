/*
 * Turns raw UTF-8 in header lines into Base64 encoded words. FixRawHeaders picks the lines by
 * header name, joins a folded value and passes it to EncodeHeaderValue, which cuts it at the
 * special bytes and hands the stretches between them to RawHeaderEncodeRun. Specials are copied as
 * they stand, so the syntax of an address list survives. A value that is not valid UTF-8 is left
 * alone, because the UTF-8 label on the encoded word would be false.
 */
#include "mail/model/RawHeaderEncoding.h"

#include "core/utils/RawByteStringList.h"

#include <vector>

namespace {

// Bytes from 128 up are not special, so they stay inside the runs that get encoded. Tab is the one
// control character that does not end a run; it separates words there, like a space.
bool RawHeaderIsSpecial(unsigned char c) {
    if (c >= 128) return false;
    if (c < 32) return c != '\t';
    switch (c) {
    case '"': case '(': case ')': case ',': case ':': case ';': case '<': case '>':
    case '@': case '[': case '\\': case ']': case 127:
        return true;
    default:
        return false;
    }
}

bool RawHeaderHas8Bit(const char* Begin, const char* End) {
    for (const char* p = Begin; p < End; ++p)
        if (static_cast<unsigned char>(*p) >= 128) return true;
    return false;
}

// One run of non-special bytes: the stretch from the first to the last word
// with 8-bit bytes becomes one encoded word, unless it already holds "=?";
// then each such word is encoded alone.
QByteArray RawHeaderEncodeRun(const QByteArray& Run) {
    struct Word {
        qsizetype Start, End;
        bool High;
    };
    std::vector<Word> words;
    for (qsizetype i = 0; i < Run.size();) {
        if (Run.at(i) == ' ' || Run.at(i) == '\t') {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < Run.size() && Run.at(j) != ' ' && Run.at(j) != '\t') ++j;
        words.push_back({i, j, RawHeaderHas8Bit(Run.constData() + i, Run.constData() + j)});
        i = j;
    }
    qsizetype first = -1, last = -1;
    for (qsizetype k = 0; k < qsizetype(words.size()); ++k)
        if (words[size_t(k)].High) {
            if (first < 0) first = k;
            last = k;
        }
    if (first < 0) return Run;
    // In the run "a é b ü c" the stretch is "é b ü": the plain word between the two 8-bit ones is
    // encoded with them, while "a " and " c" stay readable.
    const qsizetype from = words[size_t(first)].Start, to = words[size_t(last)].End;
    const QByteArray stretch = Run.mid(from, to - from);
    // Encoding a stretch that already holds an encoded word would wrap it a second time, and one
    // decoding pass would then show its raw form.
    if (!stretch.contains("=?")) return Run.left(from) + EncodeWordUTF8(stretch) + Run.mid(to);
    QByteArray out;
    qsizetype at = 0;
    for (const Word& w : words) {
        if (!w.High) continue;
        // Copies what lies between the last encoded word and this one, blanks and plain words
        // included.
        out += Run.mid(at, w.Start - at);
        out += EncodeWordUTF8(Run.mid(w.Start, w.End - w.Start));
        at = w.End;
    }
    out += Run.mid(at);
    return out;
}

bool RawHeaderTreated(const QByteArray& Name) {
    static const char* const names[] = {"from",    "to",           "cc",
                                        "bcc",     "reply-to",     "sender",
                                        "subject", "organization", "disposition-notification-to",
                                        "return-receipt-to"};
    const QByteArray lower = Name.trimmed().toLower();
    for (const char* n : names)
        if (lower == n) return true;
    return false;
}

bool RawHeaderStartsBlank(const QByteArray& Line) {
    return !Line.isEmpty() && (Line.at(0) == ' ' || Line.at(0) == '\t');
}

} // namespace

bool IsValidUTF8(const QByteArray& Text, bool& Has8Bit) {
    Has8Bit = false;
    const auto* p = reinterpret_cast<const unsigned char*>(Text.constData());
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        Has8Bit = true;
        int follow = 0;
        // The range allowed for the second byte. The branches narrow it for four lead bytes: E0
        // and F0 to refuse overlong forms, ED to refuse surrogates, F4 to stop at U+10FFFF. C0, C1
        // and F5 upwards match no branch and fail.
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c == 0xE0) {
            follow = 2, lo = 0xA0;
        } else if (c == 0xED) {
            follow = 2, hi = 0x9F;
        } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
            follow = 2;
        } else if (c == 0xF0) {
            follow = 3, lo = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            follow = 3;
        } else if (c == 0xF4) {
            follow = 3, hi = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text.
        if (i + follow >= n) return false;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (int k = 2; k <= follow; ++k)
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        i += follow + 1;
    }
    return true;
}

QByteArray EncodeWordUTF8(const QByteArray& Data) {
    return QByteArrayLiteral("=?UTF-8?B?") + Data.toBase64() + QByteArrayLiteral("?=");
}

// Running it twice is harmless: the result of an encoding is pure ASCII, which the first check
// returns unchanged.
QByteArray EncodeHeaderValue(const QByteArray& Value) {
    bool high = false;
    if (!IsValidUTF8(Value, high) || !high) return Value;
    QByteArray out;
    out.reserve(Value.size() * 2);
    qsizetype i = 0;
    while (i < Value.size()) {
        if (RawHeaderIsSpecial(static_cast<unsigned char>(Value.at(i)))) {
            out += Value.at(i++);
            continue;
        }
        qsizetype j = i;
        while (j < Value.size() && !RawHeaderIsSpecial(static_cast<unsigned char>(Value.at(j)))) ++j;
        out += RawHeaderEncodeRun(Value.mid(i, j - i));
        i = j;
    }
    return out;
}

void FixRawHeaders(QByteArrayList& Lines) {
    for (qsizetype i = 0; i < Lines.size() && !Lines.at(i).isEmpty(); ++i) {
        const QByteArray& line = Lines.at(i);
        // A continuation line is handled with its header below; one met here belongs to a header
        // that was left as it is.
        if (RawHeaderStartsBlank(line)) continue;
        const qsizetype colon = line.indexOf(':');
        if (colon < 1 || !RawHeaderTreated(line.left(colon))) continue;
        QByteArray value = line.mid(colon + 1);
        // The continuation lines keep their leading blanks, so words on both sides of a fold stay
        // apart.
        qsizetype next = i + 1;
        while (next < Lines.size() && RawHeaderStartsBlank(Lines.at(next))) value += Lines.at(next++);
        bool high = false;
        if (!IsValidUTF8(value, high) || !high) continue;
        // line refers to this very element, so it must not be used after the assignment.
        Lines[i] = line.left(colon + 1) + EncodeHeaderValue(value);
        Lines.erase(Lines.begin() + i + 1, Lines.begin() + next);
    }
}

void FixRawHeaders(TRawByteStringList& Lines) {
    QByteArrayList lines = Lines.Lines();
    FixRawHeaders(lines);
    // The work is done on a copy, so a list that needs no repair is neither cleared nor refilled.
    if (lines == Lines.Lines()) return;
    Lines.BeginUpdate();
    Lines.Clear();
    for (const QByteArray& line : lines) Lines.Add(line);
    Lines.EndUpdate();
}
