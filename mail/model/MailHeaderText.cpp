/*
 * Reads values out of mail header text and prepares addresses and body text for output. A date
 * passes through comment removal and word splitting, then through the number, month and zone
 * readers, is put together as UTC and is turned into local time last. Wrapping hides the blanks of
 * quoted face values behind a marker character, breaks the lines and then puts the blanks back, so
 * both passes must recognise a face value by the same test. The routines keep no state between
 * calls and can be called in any order. Unreadable input comes back as an empty value or 0, so
 * callers must test for that.
 */
#include "mail/model/MailHeaderText.h"

#include "core/utils/DateUtils.h"

#include <QByteArrayList>
#include <algorithm>
#include <QStringList>

namespace {

// --- Mail dates ------------------------------------------------------------

// The text without comments (nested parentheses, backslash escapes); an
// unclosed comment runs to the end.
QString MailDateWithoutComments(const QString& Text) {
    QString out;
    int depth = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        // Inside a comment a backslash hides the next character, so "\)" does not close it.
        // Outside a comment the backslash is ordinary text and is kept.
        if (depth > 0 && c == u'\\') {
            ++i;
            continue;
        }
        if (c == u'(') {
            ++depth;
            // The blank keeps the words on both sides of a comment apart: "2024(x)10:00" becomes
            // "2024 10:00", not one unreadable word.
            out += u' ';
        } else if (c == u')' && depth > 0) {
            --depth;
        } else if (depth == 0) {
            out += c;
        }
    }
    return out;
}

// Compares only the first three letters, in any case, so "June" and "Sept" are found too. Returns
// 1 to 12, or 0 for no month; the date reader also relies on the 0 to recognise a leading weekday.
int MailDateMonth(const QString& Word) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString w = Word.left(3).toLower();
    for (int m = 0; m < 12; ++m)
        if (w == QLatin1String(months[m])) return m + 1;
    return 0;
}

bool MailDateNumber(const QString& Word, int& Value) {
    // At most four digits covers a year or a zone and keeps toInt from overflowing.
    if (Word.isEmpty() || Word.size() > 4) return false;
    // isDigit also accepts digits of other scripts, so the second test limits the word to ASCII. A
    // sign is refused as well, which means a value is never negative. Value stays untouched on
    // failure.
    for (QChar c : Word)
        if (!c.isDigit() || c.unicode() > 127) return false;
    Value = Word.toInt();
    return true;
}

// The zone as minutes east of UTC; false for an unknown word.
bool MailDateZone(const QString& Word, int& Minutes) {
    if (Word.size() == 5 && (Word.at(0) == u'+' || Word.at(0) == u'-')) {
        int hhmm = 0;
        if (!MailDateNumber(Word.mid(1), hhmm)) return false;
        // The four digits are hours and minutes, not one number: "+0530" gives 530, then 5 * 60 +
        // 30 = 330 minutes, and "-0530" gives -330.
        const int m = (hhmm / 100) * 60 + hhmm % 100;
        Minutes = Word.at(0) == u'-' ? -m : m;
        return true;
    }
    struct Named {
        const char* Name;
        int Hours;
    };
    static const Named named[] = {{"ut", 0},   {"utc", 0},  {"gmt", 0},  {"z", 0},    {"est", -5},
                                  {"edt", -4}, {"cst", -6}, {"cdt", -5}, {"mst", -7}, {"mdt", -6},
                                  {"pst", -8}, {"pdt", -7}};
    const QString w = Word.toLower();
    for (const Named& n : named)
        if (w == QLatin1String(n.Name)) {
            Minutes = n.Hours * 60;
            return true;
        }
    // Other military letters carry no reliable meaning (RFC 5322 4.3).
    if (w.size() == 1 && w.at(0) >= u'a' && w.at(0) <= u'z' && w != QLatin1String("j")) {
        Minutes = 0;
        return true;
    }
    return false;
}

// "day month year hh:mm[:ss] [zone]" as UTC; 0 when unreadable.
TDateTime MailDateRead(const QString& Text) {
    QString t = MailDateWithoutComments(Text);
    for (QChar& c : t)
        if (c == u',' || c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    QStringList words = t.split(u' ', Qt::SkipEmptyParts);
    // The split cuts at plain blanks only. Trimming takes other white space, such as a no-break
    // space, off the ends of the words, and words left empty by it must go because the parts are
    // read by position.
    for (QString& w : words) w = w.trimmed();
    words.removeAll(QString());
    // A leading weekday name.
    if (!words.isEmpty() && MailDateMonth(words.first()) == 0 && !words.first().at(0).isDigit()) words.removeFirst();
    // Day, month, year and time are required; only the zone may be missing.
    if (words.size() < 4) return TDateTime(0);
    int day = 0, year = 0;
    if (!MailDateNumber(words.at(0), day)) return TDateTime(0);
    const int month = MailDateMonth(words.at(1));
    if (month == 0) return TDateTime(0);
    const QString yearWord = words.at(2);
    const QString timeWord = words.at(3);
    const qsizetype at = 4;
    if (!MailDateNumber(yearWord, year)) return TDateTime(0);
    // Short years get a century: 49 becomes 2049, 50 becomes 1950, and the three-digit 103 becomes
    // 2003. The length of the word decides, not its value, so "0049" stays the year 49.
    if (yearWord.size() <= 2) year += year < 50 ? 2000 : 1900;
    else if (yearWord.size() == 3) year += 1900;
    const QStringList hms = timeWord.split(u':');
    if (hms.size() < 2 || hms.size() > 3) return TDateTime(0);
    int h = 0, m = 0, s = 0;
    if (!MailDateNumber(hms.at(0), h) || !MailDateNumber(hms.at(1), m)) return TDateTime(0);
    if (hms.size() == 3 && !MailDateNumber(hms.at(2), s)) return TDateTime(0);
    if (s == 60) s = 59; // a leap second
    // Without a zone word the time is taken as UTC. Words after the zone are ignored, but a zone
    // word that cannot be read makes the whole date unreadable.
    int zone = 0;
    if (at < words.size() && !MailDateZone(words.at(at), zone)) return TDateTime(0);
    TDateTime date, time;
    if (!TDateTime::TryEncodeDate(year, month, day, date) || !TDateTime::TryEncodeTime(h, m, s, 0, time))
        return TDateTime(0);
    // Date values count in days, so the minutes are divided by 1440. A zone east of UTC is ahead
    // of it and is subtracted: 12:00 +0100 becomes 11:00 UTC.
    const double value = date.Value() + time.Value() - zone / (24.0 * 60.0);
    return TDateTime(value);
}

// --- Face names in wrapped HTML ------------------------------------------------

// Whether the quote at Index opens a face value: "face=" (any case) right before it.
bool WrapLinesFaceQuote(const QChar* Text, qsizetype Index) {
    const QChar c = Text[Index];
    // The index test comes before the look back over five characters, which would otherwise read
    // in front of the text.
    if ((c != u'"' && c != u'\'') || Index < 5) return false;
    static constexpr char16_t Face[] = u"face=";
    for (qsizetype k = 0; k < 5; ++k)
        if (Text[Index - 5 + k].toLower() != QChar(Face[k])) return false;
    return true;
}

// Handles each character once, so the "&" of a reference just written is not escaped again. The
// double quote matters because the result also goes into a quoted href attribute.
QString HTMLEscapeAddressPart(const QString& Text) {
    QString out;
    out.reserve(Text.size());
    for (QChar c : Text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString FirstEMailAddress(const QString& Text) {
    // Entries that have a name but no address are passed over.
    for (const TEMailAddressItem& item : ParseEMailAddressList(Text))
        if (!item.Address.isEmpty()) return item.Address;
    return QString();
}

TDateTime ParseMailDate(const QString& Text) {
    TDateTime utc(0);
    const qsizetype comma = Text.indexOf(u',');
    // The first try starts behind the first comma, where the day follows a weekday. The whole text
    // is the second try, for dates without a comma or with one elsewhere: "3 Mar 2025, 10:00"
    // leaves only "10:00" at first, but reads in full with the comma taken as a blank.
    if (comma >= 0) utc = MailDateRead(Text.mid(comma + 1));
    if (utc.Value() == 0) utc = MailDateRead(Text);
    // Tested before the conversion, since the shift to local time could turn the 0 for
    // "unreadable" into another value.
    if (utc.Value() == 0) return TDateTime(0);
    return UTCToLocal(utc);
}

QByteArray HeaderValueFromText(const QByteArray& Name, const QByteArray& Text) {
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char c = Text.at(i);
        if (c != '\r' && c != '\n') continue;
        lines << Text.mid(start, i - start);
        // CR LF counts as one break; without this step the LF would add an empty line.
        if (c == '\r' && i + 1 < Text.size() && Text.at(i + 1) == '\n') ++i;
        start = i + 1;
    }
    // Adds a last line that has no break behind it. A text that ends in a break gets no extra
    // empty line.
    if (start < Text.size()) lines << Text.mid(start);
    return RawHeaderValue(Name, lines, 0);
}

QString GetHeaderParam(const QString& HeaderValue, const QString& ParamName) {
    QString value = HeaderValue;
    while (value.contains(QLatin1String(" ="))) value.replace(QLatin1String(" ="), QLatin1String("="));
    while (value.contains(QLatin1String("= "))) value.replace(QLatin1String("= "), QLatin1String("="));
    // The name is matched in any case. For charset = "utf-8"; format=flowed the blanks around the
    // equals sign are gone by now, the opening quote is skipped and the value ends at the next
    // quote, giving utf-8.
    const QString key = ParamName + u'=';
    const qsizetype at = value.indexOf(key, 0, Qt::CaseInsensitive);
    // An empty name would otherwise match at the first equals sign.
    if (at < 0 || ParamName.isEmpty()) return QString();
    qsizetype from = at + key.size();
    if (from < value.size() && value.at(from) == u'"') ++from;
    qsizetype to = from;
    while (to < value.size() && value.at(to) != u'"' && value.at(to) != u';') ++to;
    return value.mid(from, to - from);
}

QString WrapLines(const QString& Text, bool KeepBlank, int Width) {
    // Blanks inside face values become \1 (no break point there), their line
    // breaks go; a \1 of the text inside them goes too.
    // Without a face value the text is its own protected form.
    const QChar* const in = Text.constData();
    const qsizetype inSize = Text.size();
    bool faces = false;
    for (qsizetype i = 0; i < inSize && !faces; ++i)
        faces = (in[i] == u'"' || in[i] == u'\'') && WrapLinesFaceQuote(in, i);
    // Declared outside the block because text points into it until the wrapping is done. Its
    // length stays that of the input; size tells how much of it is filled.
    QString protectedText;
    const QChar* text = in;
    qsizetype size = inSize;
    if (faces) {
        protectedText = QString(inSize, Qt::Uninitialized);
        QChar* const to = protectedText.data();
        size = 0;
        QChar open;
        for (qsizetype i = 0; i < inSize; ++i) {
            const QChar c = in[i];
            if (open.isNull()) {
                if (WrapLinesFaceQuote(in, i)) open = c;
                to[size++] = c;
            } else if (c == open) {
                open = QChar();
                to[size++] = c;
            } else if (c == u' ') {
                to[size++] = QChar(1);
            } else if (c != u'\r' && c != u'\n' && c != QChar(1)) {
                to[size++] = c;
            }
        }
        text = to;
    }

    // Line by line: a line longer than Width breaks at its last blank within
    // Width + 1 characters, else at its first blank after them. Each break
    // adds at most two characters (CR LF for a blank or before it).
    const qsizetype width = Width;
    // One more than the width, so that a blank right behind a full line can be used. With Width 5,
    // "abcde fghij" breaks at index 5 and the first line keeps exactly five characters.
    const qsizetype limit = qMax(1, Width) + 1;
    // Sized for the worst case up front, because the loop below writes through a raw pointer with
    // no further length check. Anything that makes a break longer must enlarge this too.
    QString result(size * 3 + 2, Qt::Uninitialized);
    QChar* const out = result.data();
    qsizetype n = 0;
    const auto lineBreak = [&] {
        out[n++] = u'\r';
        out[n++] = u'\n';
    };
    // The next CR and LF at or after a position, each searched again only
    // once passed (-1: none left).
    const QStringView all(text, size);
    // -2 means not searched yet. Remembering the -1 spares a text with only LF breaks a fruitless
    // search for CR to its end at every line.
    qsizetype nextCR = -2, nextLF = -2;
    const auto next = [&](QChar Which, qsizetype From, qsizetype& Cached) {
        if (Cached != -1 && Cached < From) Cached = all.indexOf(Which, From);
        return Cached < 0 ? size : Cached;
    };
    qsizetype start = 0;
    bool first = true;
    while (start < size) {
        const qsizetype end = qMin(next(u'\r', start, nextCR), next(u'\n', start, nextLF));
        if (!first) lineBreak();
        first = false;
        qsizetype pos = start;
        while (end - pos > width) {
            const qsizetype len = end - pos;
            qsizetype brk = -1;
            // Stops at 1, never 0: with KeepBlank the rest starts with the blank just used, and
            // breaking there again would make no progress.
            for (qsizetype i = qMin(limit - 1, len - 1); i >= 1; --i)
                if (text[pos + i] == u' ') {
                    brk = i;
                    break;
                }
            if (brk < 0)
                for (qsizetype i = limit; i < len; ++i)
                    if (text[pos + i] == u' ') {
                        brk = i;
                        break;
                    }
            // No blank is left to break at, so the remaining long word stays whole and is copied
            // below.
            if (brk < 0) break;
            std::copy(text + pos, text + pos + brk, out + n);
            n += brk;
            const qsizetype rest = pos + (KeepBlank ? brk : brk + 1);
            // The break fell on a blank that ends the line. It is dropped without a line break,
            // which would only add an empty line.
            if (rest >= end) {
                pos = end;
                break;
            }
            lineBreak();
            pos = rest;
        }
        std::copy(text + pos, text + end, out + n);
        n += end - pos;
        if (end >= size) break;
        // Steps over CR LF as one break. Breaks are written before each following line, so one at
        // the very end of the text is not written out.
        start = end + (text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n' ? 2 : 1);
    }

    if (!faces) {
        result.truncate(n);
        return result;
    }
    // The face values get their blanks back (in place: nothing grows).
    qsizetype kept = 0;
    QChar open;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out[i];
        if (open.isNull()) {
            if (WrapLinesFaceQuote(out, i)) open = c;
            out[kept++] = c;
        } else if (c == open) {
            open = QChar();
            out[kept++] = c;
        } else if (c == QChar(1)) {
            out[kept++] = u' ';
        } else if (c != u'\r' && c != u'\n' && c != u' ') {
            out[kept++] = c;
        }
    }
    result.truncate(kept);
    return result;
}

QString AddressToHTML(const TEMailAddressItem& Item) {
    QString result;
    if (!Item.Address.isEmpty()) {
        const QString address = HTMLEscapeAddressPart(Item.Address);
        result = QStringLiteral("&lt;<a href=\"mailto:%1\">%1</a>&gt;").arg(address);
    }
    // A name equal to the address is left out, so the address is not shown twice.
    if (!Item.Name.isEmpty() && Item.Name != Item.Address) result = HTMLEscapeAddressPart(Item.Name) + u' ' + result;
    return result;
}

QString AddressListToHTML(const TEMailAddressList& List) {
    QStringList parts;
    for (const TEMailAddressItem& item : List) parts << AddressToHTML(item);
    return parts.join(QLatin1String(", "));
}
