/*
 * Cuts, joins and shortens texts, decodes hexadecimal digits and keeps most-recent-first lists.
 * The functions hold no state between calls; the token readers carry their progress in the
 * caller's Pos, so a loop passes the same variable until it exceeds the text's length. List
 * filling goes through PlainParts for both list types, and trimming through Trim and TrimRight, so
 * they share one notion of a blank.
 */
#include "core/utils/TextHelpers.h"

namespace {

// The program's trim: blanks and control characters, not other Unicode spaces.
bool IsTrimmed(QChar c) {
    return c.unicode() <= u' ';
}

QString TrimRight(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && IsTrimmed(text[end - 1]))
        --end;
    return text.left(end);
}

QString Trim(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && IsTrimmed(text[start]))
        ++start;
    return TrimRight(text.mid(start));
}

// An empty separator keeps the text whole, since QString::split would otherwise cut between all
// characters. With a comma, " a, ,b " gives "a" and "b": parts are trimmed before the emptiness
// test.
QStringList PlainParts(const QString& text, const QString& separator) {
    QStringList result;
    const QStringList parts = separator.isEmpty() ? QStringList{text} : text.split(separator);
    for (const QString& part : parts) {
        const QString entry = Trim(part);
        if (!entry.isEmpty()) result.append(entry);
    }
    return result;
}

qsizetype IndexOfText(const QStringList& list, const QString& text) {
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Unsigned, so that overflow wraps with defined behaviour; "01FF" gives 1 * 256 + 255 = 511.
quint32 PairsToInt(const QByteArray& digits) {
    quint32 result = 0;
    for (qsizetype i = 0; i + 1 < digits.size(); i += 2)
        result = result * 256 + quint32(HexDigitValue(QChar(uchar(digits[i]))) * 16 +
                                        HexDigitValue(QChar(uchar(digits[i + 1]))));
    return result;
}

} // namespace

QString ControlCharsToSpaces(const QString& Text) {
    QString result = Text;
    for (QChar& c : result)
        if (c.unicode() < 32) c = u' ';
    return result;
}

// A wrong digit counts as zero and raises no error, so callers needing valid input must check it
// beforehand.
int HexDigitValue(QChar Char) {
    const char16_t c = Char.unicode();
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return 0;
}

// The sign comes from the top bit: "FFFFFFFF" gives -1.
qint32 HexDigitsToInt(const QByteArray& Digits) {
    return static_cast<qint32>(PairsToInt(Digits));
}

QByteArray HexToBytes(const QByteArray& Digits) {
    QByteArray result;
    result.reserve(Digits.size() / 2);
    for (qsizetype i = 0; i + 1 < Digits.size(); i += 2)
        result.append(
            char(HexDigitValue(QChar(uchar(Digits[i]))) * 16 + HexDigitValue(QChar(uchar(Digits[i + 1])))));
    return result;
}

// On "a,b" the first call returns "a" and sets Pos to 3, the second returns "b" and sets it to 4.
// For "a," Pos becomes 3, already past the end, so an empty last token shows only as an empty
// result.
QString FetchToken(const QString& Text, int& Pos, QChar Delimiter) {
    if (Pos < 1) Pos = 1;
    if (Pos > Text.size()) return {};
    const qsizetype start = Pos - 1;
    const qsizetype found = Text.indexOf(Delimiter, start);
    if (found < 0) {
        Pos = int(Text.size()) + 1;
        return Text.mid(start);
    }
    // One step turns the 0-based index into a 1-based position, the other passes the delimiter.
    Pos = int(found) + 2;
    return Text.mid(start, found - start);
}

QString FetchTokenStr(const QString& Text, int& Pos, const QString& Separator) {
    if (Pos < 1) Pos = 1;
    if (Pos > Text.size()) return {};
    const qsizetype start = Pos - 1;
    // An empty separator would match at start and leave Pos unmoved, trapping a caller's loop; it
    // counts as not found instead.
    const qsizetype found = Separator.isEmpty() ? -1 : Text.indexOf(Separator, start);
    if (found < 0) {
        Pos = int(Text.size()) + 1;
        return Text.mid(start);
    }
    Pos = int(found + Separator.size()) + 1;
    return Text.mid(start, found - start);
}

void SetCommaTextPlain(QStringList& List, const QString& Text) {
    List = PlainParts(Text, QStringLiteral(","));
}

void SetCommaTextPlain(TStringList& List, const QString& Text) {
    // One assignment, so watchers see a single change.
    List.Assign(PlainParts(Text, QStringLiteral(",")));
}

void SplitText(QStringList& List, const QString& Text, const QString& Separator) {
    List = PlainParts(Text, Separator);
}

void SplitText(TStringList& List, const QString& Text, const QString& Separator) {
    List.Assign(PlainParts(Text, Separator));
}

// Entries are joined unquoted, so one containing the separator comes apart when split again.
QString JoinList(const QStringList& List, const QString& Separator) {
    return List.join(Separator);
}

QString JoinList(const TStringList& List, const QString& Separator) {
    return List.Lines().join(Separator);
}

// The new spelling replaces the old: "Foo" put into "a", "foo" gives "Foo", "a".
void MoveToTop(QStringList& List, const QString& Text) {
    if (Text.isEmpty()) return;
    const qsizetype i = IndexOfText(List, Text);
    if (i >= 0) List.removeAt(i);
    List.prepend(Text);
}

void MoveToTop(TStringList& List, const QString& Text) {
    if (Text.isEmpty()) return;
    const qsizetype i = IndexOfText(List.Lines(), Text);
    if (i >= 0) List.Delete(i);
    List.Insert(0, Text);
}

QString ShortenText(const QString& Text, int MaxLen) {
    const QString text = Trim(Text);
    if (text.size() <= MaxLen) return text;
    // With MaxLen 9, "Hello world" is cut to "Hello " and becomes "Hello...". A MaxLen below 3
    // still yields the three dots.
    return TrimRight(text.left(qMax(0, MaxLen - 3))) + QStringLiteral("...");
}

QString FirstLines(const QString& Text, int Count) {
    if (Count <= 0) return {};
    int breaks = 0;
    for (qsizetype i = 0; i < Text.size(); ++i)
        if (Text[i] == u'\r' || Text[i] == u'\n')
            if (++breaks >= Count) return Text.left(i);
    return Text;
}

QString TextAfter(const QString& Text, const QString& Marker, const QString& Stop) {
    const qsizetype found = Text.indexOf(Marker);
    if (found < 0 || Marker.isEmpty()) return {};
    const qsizetype start = found + Marker.size();
    // Searching from start ignores a Stop that stands before or inside the marker.
    const qsizetype end = Stop.isEmpty() ? -1 : Text.indexOf(Stop, start);
    return end < 0 ? Text.mid(start) : Text.mid(start, end - start);
}

// The value is returned as it stands in the address, without percent-decoding.
QString RedirectCode(const QString& Url) {
    return TextAfter(Url, QStringLiteral("code="), QStringLiteral("&"));
}
