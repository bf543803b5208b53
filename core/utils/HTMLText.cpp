/*
 * Converts mail-style HTML to plain text and plain text to HTML, working on whole strings. One tag
 * reader supplies the end, name and hidden state of each tag; the element skipper and the
 * hidden-element filter both advance by what it returns. On the way to plain text, markup is
 * filtered first, then laid out by QTextDocument, and the resulting text is tidied. On the way to
 * HTML, brackets are escaped before the addresses are turned into links, so that the markup of the
 * links is not escaped too. The only state kept between calls is constant tables and patterns.
 */
#include "core/utils/HTMLText.h"

#include "core/utils/URLDetection.h"

#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

namespace {

// Reads nothing the HTML refers to: no file and no network access while a
// mail or description is turned into text.
class THTMLTextDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

struct THTMLTextTag {
    qsizetype End = -1; // index after ">", or -1 when the tag never closes
    QString Name;       // lower-cased
    bool Closing = false;
    bool SelfClosing = false;
    // Set from an inline style holding display:none; rules in a style sheet are not looked at.
    bool Hidden = false;
};

bool HTMLTextIsNameChar(QChar C) {
    return C.isLetterOrNumber() || C == u'-' || C == u':' || C == u'_';
}

// The tag starting at "<" at Pos; attribute values in quotes may hold ">".
THTMLTextTag HTMLTextReadTag(const QString& Text, qsizetype Pos) {
    THTMLTextTag tag;
    const qsizetype n = Text.size();
    qsizetype i = Pos + 1;
    if (i < n && Text[i] == u'/') {
        tag.Closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && HTMLTextIsNameChar(Text[i])) ++i;
    // The name stays empty for "<!--" or "< 5", and callers then treat the tag as ordinary
    // content.
    tag.Name = Text.mid(nameStart, i - nameStart).toLower();
    const qsizetype attrStart = i;
    // A null quote means the scan is outside an attribute value, where ">" ends the tag.
    QChar quote;
    while (i < n) {
        const QChar c = Text[i];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            break;
        }
        ++i;
    }
    // Text that runs out, also inside an open quote, leaves End at -1, so callers must test End
    // before moving on.
    if (i >= n) return tag;
    tag.End = i + 1;
    // The comparison with attrStart keeps the slash of "</>" from counting as self-closing, while
    // "<br/>" does count.
    tag.SelfClosing = i > attrStart && Text[i - 1] == u'/';
    QString attrs = Text.mid(attrStart, i - attrStart).toLower();
    // Without blanks, "display : none" and "display:none" meet the same pattern; this copy is used
    // for nothing else.
    attrs.remove(u' ');
    attrs.remove(u'\t');
    attrs.remove(u'\r');
    attrs.remove(u'\n');
    static const QRegularExpression hidden(QStringLiteral("style=[\"']?[^\"']*display:none"));
    tag.Hidden = attrs.contains(hidden);
    return tag;
}

// These elements have no closing tag, so looking for one would swallow the text that follows.
bool HTMLTextIsVoid(const QString& Name) {
    static const QStringList voids = {"br", "img", "hr", "input", "meta", "link", "area", "base", "col", "embed",
        "source", "track", "wbr", "param"};
    return voids.contains(Name);
}

// Index after the element whose opening tag ends at From: its matching
// closing tag (same-name elements nest), or the end of the text.
qsizetype HTMLTextElementEnd(const QString& Text, qsizetype From, const QString& Name, bool RawText) {
    const qsizetype n = Text.size();
    // Starts at 1 for the element already open: in "a<div>b</div>c</div>d" the depth goes 2, 1, 0
    // and the result points at "d".
    int depth = 1;
    qsizetype i = From;
    while (i < n) {
        const qsizetype lt = Text.indexOf(u'<', i);
        if (lt < 0) return n;
        if (RawText) {
            // Script and style contents are not markup: only their closing tag ends them.
            if (lt + 1 < n && Text[lt + 1] == u'/' &&
                QStringView(Text).mid(lt + 2, Name.size()).compare(Name, Qt::CaseInsensitive) == 0) {
                const THTMLTextTag tag = HTMLTextReadTag(Text, lt);
                return tag.End < 0 ? n : tag.End;
            }
            // Only the "<" is passed, because in script such as "a<b" it starts no tag and its
            // quotes must not be paired.
            i = lt + 1;
            continue;
        }
        const THTMLTextTag tag = HTMLTextReadTag(Text, lt);
        if (tag.End < 0) return n;
        if (tag.Name == Name && !tag.SelfClosing) {
            depth += tag.Closing ? -1 : 1;
            if (depth == 0) return tag.End;
        }
        i = tag.End;
    }
    return n;
}

} // namespace

// One mark anywhere is enough, so "a &amp; b" counts as HTML without holding a tag.
bool LooksLikeHTML(const QString& Text) {
    static const char* const marks[] = {"</a>", "</font>", "</html>", "</body>", "</pre>", "</b>", "</i>", "</ol>",
        "</ul>", "</table>", "<div>", "<br>", "&lt;", "&gt;", "&amp;", "&quot;", "&nbsp;"};
    for (const char* m : marks)
        if (Text.contains(QLatin1String(m), Qt::CaseInsensitive)) return true;
    return false;
}

QString RemoveHiddenHTMLElements(const QString& HTML) {
    QString out;
    out.reserve(HTML.size());
    const qsizetype n = HTML.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lt = HTML.indexOf(u'<', i);
        if (lt < 0) {
            out += QStringView(HTML).mid(i);
            break;
        }
        out += QStringView(HTML).mid(i, lt - i);
        const THTMLTextTag tag = HTMLTextReadTag(HTML, lt);
        // An unfinished tag cannot be judged, so the rest is kept unchanged.
        if (tag.End < 0) {
            out += QStringView(HTML).mid(lt);
            break;
        }
        const bool raw = tag.Name == u"style" || tag.Name == u"script";
        if (!tag.Closing && !tag.Name.isEmpty() && (raw || tag.Hidden)) {
            // With no content to skip, only the tag itself is dropped, as for a hidden img.
            if (tag.SelfClosing || (HTMLTextIsVoid(tag.Name) && !raw))
                i = tag.End;
            else
                i = HTMLTextElementEnd(HTML, tag.End, tag.Name, raw);
            continue;
        }
        out += QStringView(HTML).mid(lt, tag.End - lt);
        i = tag.End;
    }
    return out;
}

QString CleanHTMLForView(const QString& HTML, bool CompatMode, bool CollapseBlankLines) {
    if (HTML.isEmpty()) return {};
    // The lazy match ends at the first endif, so text between two conditional blocks survives.
    static const QRegularExpression conditional(QStringLiteral("<!--\\[if[\\s\\S]*?endif\\]-->"),
        QRegularExpression::CaseInsensitiveOption);
    QString fallBack = HTML;
    fallBack.remove(conditional);
    QString prepared = fallBack;
    if (CompatMode) {
        // Done before parsing, so a break ends up as a space: "a<br>b" reads "a b".
        prepared.replace(QLatin1String("<br>"), QLatin1String("&nbsp;"), Qt::CaseInsensitive);
    } else {
        // Absolute addresses point nowhere while the document is read.
        prepared.replace(QLatin1String("://"), QLatin1String("://blocked/"), Qt::CaseInsensitive);
    }
    prepared = RemoveHiddenHTMLElements(prepared);
    THTMLTextDocument document;
    document.setHtml(prepared);
    QString text = document.toPlainText();
    // Every break is first reduced to "\n"; expanding "\r\n" directly would give "\r\r\n".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    // Removed before breaks and spaces are merged, since a line holding nothing else becomes empty
    // only now.
    text.remove(QChar(0x200B));
    // Pictures stand in the text as object characters; the visible text has none.
    text.remove(QChar(0xFFFC));
    const QString twoBreaks = QStringLiteral("\r\n\r\n"), oneBreak = QStringLiteral("\r\n");
    // A single pass halves runs of breaks: two become one, four become two. Only the loop below
    // brings every run down to one.
    text.replace(twoBreaks, oneBreak);
    if (CollapseBlankLines)
        while (text.contains(twoBreaks)) text.replace(twoBreaks, oneBreak);
    while (text.contains(QLatin1String("  "))) text.replace(QLatin1String("  "), QLatin1String(" "));
    // Runs of spaces are already single here, so one pass clears the end of each line.
    text.replace(QLatin1String(" \r"), QLatin1String("\r"));
    text.replace(QLatin1String("://blocked/"), QLatin1String("://"), Qt::CaseInsensitive);
    return text;
}

QString PlainTextToHTML(const QString& Text) {
    // Guarded so that the escaped brackets stand apart from the addresses.
    QString text = Text;
    // The inserted text holds no bracket itself, so the next replacement leaves it intact.
    text.replace(u'<', QLatin1String(" ^ &lt; ^ "));
    text.replace(u'>', QLatin1String(" ^ &gt; ^ "));
    text = URLsToHTMLLinks(text, false);
    // Runs after the linking, taking the guard's spaces and carets out again: "a<b" ends as
    // "a&lt;b".
    text.replace(QLatin1String(" ^ &lt; ^ "), QLatin1String("&lt;"));
    text.replace(QLatin1String(" ^ &gt; ^ "), QLatin1String("&gt;"));
    return text;
}

// Unlike PlainTextToHTML, this also escapes "&" and turns line breaks into <br>. Working character
// by character keeps the "&" of an inserted entity from being escaped again.
QString NormalizeHTMLViaMSHTML(const QString& Text) {
    if (Text.isEmpty()) return {};
    QString html;
    html.reserve(Text.size() + 16);
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text[i];
        if (c == u'&')
            html += QLatin1String("&amp;");
        else if (c == u'<')
            html += QLatin1String(" ^ &lt; ^ ");
        else if (c == u'>')
            html += QLatin1String(" ^ &gt; ^ ");
        else if (c == u'\r') {
            // A "\r\n" pair is taken as one break, so "a\r\nb" gives "a<br>b".
            if (i + 1 < n && Text[i + 1] == u'\n') ++i;
            html += QLatin1String("<br>");
        } else if (c == u'\n')
            html += QLatin1String("<br>");
        else
            html += c;
    }
    html = URLsToHTMLLinks(html, false);
    html.replace(QLatin1String(" ^ &lt; ^ "), QLatin1String("&lt;"));
    html.replace(QLatin1String(" ^ &gt; ^ "), QLatin1String("&gt;"));
    return html;
}
