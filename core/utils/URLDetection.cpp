/*
 * Decides whether a text is an address, builds its link target, and wraps the addresses of a
 * longer text in HTML anchors. The scan cuts the text into words at blanks, control characters,
 * quotes and commas, trims the end of a word, tests it and then asks for its target. Nothing is
 * kept between calls.
 */
#include "core/utils/URLDetection.h"

#include "core/utils/EmailAddress.h"

namespace {

bool URLDetectionSimpleChar(QChar C) {
    if (C.unicode() >= 32 && C.unicode() <= 127) {
        if ((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9')) return true;
        return QStringView(u"!()*,-./:;=?[\\]_`{|}~").contains(C);
    }
    return C.isLetterOrNumber();
}

// The one trailing character an address word loses: a delimiter, an
// opening bracket, a stop, a colon, a comma, or a closing bracket the word
// does not open.
bool URLDetectionDropsLast(const QString& Word) {
    if (Word.isEmpty()) return false;
    const QChar c = Word.back();
    if (IsURLDelimiter(c, true)) return true;
    if (c == u'(' || c == u'{' || c == u'.' || c == u':' || c == u',') return true;
    if (c == u')' && !Word.contains(u'(')) return true;
    if (c == u'}' && !Word.contains(u'{')) return true;
    return false;
}

bool URLDetectionIsBlankOrControl(QChar C) {
    return C == u' ' || C.unicode() < 32;
}

} // namespace

bool IsURLDelimiter(QChar C, bool WithComma) {
    switch (C.unicode()) {
    case u'"':
    case u'\'':
    case u'<':
    case u'>':
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
        return true;
    case u',':
        return WithComma;
    default:
        return false;
    }
}

bool IsURLBracket(QChar C) {
    return C == u'(' || C == u'{' || C == u')' || C == u']';
}

bool IsURL(const QString& Text, bool InclSimple) {
    // The lower-cased copy makes the prefix and ending tests ignore case. With InclSimple the
    // character test replaces them, and a blank inside the text fails it.
    const QString text = Text.trimmed().toLower();
    // Blanks only would link an empty field to a bare scheme.
    if (text.isEmpty()) return false;
    if (!InclSimple) {
        static const char* const prefixes[] = {"http://", "ftp://", "file://", "mailto:", "https://", "telnet:", "www.",
            "ftp.", "vexa://", "ssh://", "rdp://", "vnc://", "sftp://"};
        for (const char* p : prefixes)
            if (text.startsWith(QLatin1String(p))) return true;
        return text.endsWith(QLatin1String(".com"));
    }
    for (QChar c : text)
        if (!URLDetectionSimpleChar(c)) return false;
    return true;
}

QString NormalizeURL(const QString& Text, bool InclSimple) {
    const bool url = IsURL(Text, InclSimple);
    if (IsPlainEmail(Text)) return QStringLiteral("mailto:") + Text.trimmed();
    if (!url) return {};
    const bool noScheme = !Text.contains(QLatin1String("://")) &&
                          !Text.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) &&
                          !Text.startsWith(QLatin1String("telnet:"), Qt::CaseInsensitive);
    if (Text.startsWith(QLatin1String("www.")) || noScheme) return QStringLiteral("https://") + Text.trimmed();
    if (Text.startsWith(QLatin1String("ftp."))) return QStringLiteral("ftp://") + Text;
    return Text;
}

QString URLsToHTMLLinks(const QString& Text, bool InclSimple) {
    QString out;
    out.reserve(Text.size());
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Text[i];
        if (URLDetectionIsBlankOrControl(c) || IsURLDelimiter(c, true) || IsURLBracket(c)) {
            out += c;
            ++i;
            continue;
        }
        // The first character is no blank, delimiter or bracket, so the word is not empty.
        // Brackets further on do not end it.
        qsizetype j = i;
        while (j < n && !URLDetectionIsBlankOrControl(Text[j]) && !IsURLDelimiter(Text[j], true)) ++j;
        QString word = Text.mid(i, j - i);
        if (word.endsWith(u'.')) word.chop(1);
        if (URLDetectionDropsLast(word)) word.chop(1);
        // A word like ".." is trimmed to nothing; copying one character keeps the scan moving.
        if (word.isEmpty()) {
            out += c;
            ++i;
            continue;
        }
        const bool candidate = InclSimple || word.contains(u'.');
        if (!candidate || !(IsURL(word, InclSimple) || IsPlainEmail(word))) {
            out += QStringView(Text).mid(i, j - i);
            i = j;
            continue;
        }
        out += QLatin1String("<a href=\"") + NormalizeURL(word, InclSimple) + QLatin1String("\">") + word +
               QLatin1String("</a>");
        // Puts the trimmed characters back behind the link.
        out += QStringView(Text).mid(i + word.size(), j - i - word.size());
        i = j;
    }
    return out;
}
