/*
 * Decides by code point ranges whether a text is wholly East Asian, and lets that answer choose
 * how a name is composed, split or joined. IsCJKText walks the text and the other functions reach
 * it through ContactNamesAllCJK; a separate kana test picks the blank or the empty separator.
 * Composing tests the two trimmed parts, while splitting tests the whole name with blanks allowed.
 * No state is kept between calls.
 */
#include "core/items/ContactNames.h"

#include <QStringList>

namespace {

bool ContactNamesIsKana(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF65 && c <= 0xFF9F);
}

bool ContactNamesIsCJK(char32_t c) {
    // The kana test comes first, so halfwidth forms such as 0xFF71 pass although none of the
    // ranges listed here holds them.
    return ContactNamesIsKana(c) || (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3005 || c == 0x3007 ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xD7B0 && c <= 0xD7FF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Every character CJK; blanks allowed when asked. An empty text is not.
bool ContactNamesAllCJK(const QString& Text, bool AllowBlanks) {
    // Only fills the reference parameter; the kana answer is dropped here.
    bool kana = false;
    return IsCJKText(Text, AllowBlanks, kana);
}

bool ContactNamesHasKana(const QString& Text) {
    for (char32_t c : Text.toUcs4())
        if (ContactNamesIsKana(c)) return true;
    return false;
}

} // namespace

bool IsCJKText(const QString& Text, bool AllowSpaces, bool& HasKana) {
    bool any = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar ch = Text[i];
        // Skipped before any is set, so a text of nothing but blanks still gives false.
        if (AllowSpaces && ch == u' ') continue;
        char32_t c = ch.unicode();
        if (ch.isSurrogate()) {
            // Only a whole pair stands for a character; a lone half never is CJK.
            if (!ch.isHighSurrogate() || i + 1 >= Text.size() || !Text[i + 1].isLowSurrogate()) return false;
            c = QChar::surrogateToUcs4(ch, Text[i + 1]);
            // Steps over the low half; tested alone on the next round it would make the whole text
            // fail.
            ++i;
        }
        if (!ContactNamesIsCJK(c)) return false;
        // Set as soon as it is met, so it can be true even when a later character makes the result
        // false.
        if (ContactNamesIsKana(c)) HasKana = true;
        any = true;
    }
    return any;
}

QString ComposeContactName(const QString& FirstName, const QString& LastName) {
    const QString first = FirstName.trimmed();
    const QString last = LastName.trimmed();
    // One empty part does not spoil the other, but two empty parts are not East Asian and take the
    // plain path below.
    const bool cjk = (!first.isEmpty() || !last.isEmpty()) && (first.isEmpty() || ContactNamesAllCJK(first, false)) &&
                     (last.isEmpty() || ContactNamesAllCJK(last, false));
    if (cjk) {
        QStringList parts;
        if (!last.isEmpty()) parts << last;
        if (!first.isEmpty()) parts << first;
        const bool kana = ContactNamesHasKana(first) || ContactNamesHasKana(last);
        return parts.join(kana ? QStringLiteral(" ") : QString());
    }
    return (FirstName + QLatin1Char(' ') + LastName).trimmed();
}

bool SplitContactName(const QString& FullName, QString& FirstName, QString& LastName) {
    const qsizetype first = FullName.indexOf(QLatin1Char(' '));
    if (first < 0) {
        FirstName = FullName;
        LastName.clear();
        return false;
    }
    if (ContactNamesAllCJK(FullName, true)) {
        LastName = FullName.left(first);
        FirstName = FullName.mid(first + 1);
        return true;
    }
    // The second blank is preferred, so a middle name stays with the first name: "Anna Maria Lee"
    // gives "Anna Maria" and "Lee". With a single blank, "Ann Lee" is cut there.
    const qsizetype second = FullName.indexOf(QLatin1Char(' '), first + 1);
    const qsizetype at = second >= 0 ? second : first;
    FirstName = FullName.left(at);
    LastName = FullName.mid(at + 1);
    return true;
}

bool IsCJKNameParts(const QString& First, const QString& Middle, const QString& Last) {
    const QString middle = Middle.trimmed();
    return ContactNamesAllCJK(First.trimmed(), false) && ContactNamesAllCJK(Last.trimmed(), false) &&
           (middle.isEmpty() || ContactNamesAllCJK(middle, false));
}

QString CJKNameSeparator(const QString& First, const QString& Middle, const QString& Last) {
    return ContactNamesHasKana(First) || ContactNamesHasKana(Middle) || ContactNamesHasKana(Last) ? QStringLiteral(" ")
                                                                                                 : QString();
}

QString CJKNameJoin(const QString& First, const QString& Middle, const QString& Last, const QString& Separator) {
    QStringList parts;
    for (const QString* part : {&Last, &Middle, &First})
        if (const QString p = part->trimmed(); !p.isEmpty()) parts << p;
    return parts.join(Separator);
}
