/*
 * Cuts HTML into the text between its tags, decodes and tidies each run, and later puts
 * translations back in the same places. TPieceSplitter walks the text once: Run finds the markup,
 * Tag follows preformatted regions and raw-text elements, and Close turns the run before a tag
 * into a piece. Translations are tied to pieces by their order alone, so MergeTranslations splits
 * the HTML again and matches by index. It therefore needs the same HTML and the translations in
 * the order TranslatableTexts gave.
 */
#include "core/web/HTMLTextPieces.h"

#include "core/web/HTMLEntityTable.h"

#include <algorithm>
#include <cstring>

namespace {

bool PiecesAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool PiecesAsciiAlnum(QChar c) {
    return PiecesAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

bool PiecesTagSpace(QChar c) {
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
}

bool PiecesWhite(char16_t c) {
    return c == u'\t' || c == u'\n' || c == 0x0B || c == u'\f' || c == u'\r' || c == u' ' || c == 0x00A0 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x3000;
}

// These count as blank at the ends of a run, but between letters they are kept unless white space
// stands in the same group of blanks.
bool PiecesInvisible(char16_t c) {
    return c == 0x00AD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

bool PiecesBlank(char16_t c) {
    return PiecesWhite(c) || PiecesInvisible(c);
}

bool PiecesIsVoid(const QString& name) {
    static const QStringList names{"br",    "img",  "hr",    "input", "meta",   "link",  "area",
                                   "base",  "col",  "embed", "param", "source", "track", "wbr"};
    return names.contains(name);
}

// Whether the first "white-space" of the tag text is followed, after
// blanks, tabs, line ends and colons, by "pre" (pre, pre-wrap, pre-line).
bool PiecesStylePre(const QString& tagText) {
    qsizetype i = tagText.indexOf(QLatin1String("white-space"), 0, Qt::CaseInsensitive);
    if (i < 0) return false;
    i += 11;
    while (i < tagText.size() &&
           (tagText[i] == u' ' || tagText[i] == u'\t' || tagText[i] == u'\r' || tagText[i] == u'\n' ||
            tagText[i] == u':'))
        ++i;
    return tagText.mid(i, 3).compare(QLatin1String("pre"), Qt::CaseInsensitive) == 0;
}

QString PiecesCodePoint(char32_t value) {
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return QString(QChar(0xFFFD));
    return QString::fromUcs4(&value, 1);
}

// The end (index of ">") of the tag starting at p, or -1.
qsizetype PiecesTagEnd(const QString& html, qsizetype p) {
    qsizetype gt = html.indexOf(u'>', p + 1);
    if (gt < 0) return -1;
    // The ">" found from p + 1 on proves that this character exists. Tags with "!" or "?" end at
    // the first ">", quotes or not.
    const QChar kind = html[p + 1];
    if (kind == u'!' || kind == u'?') return gt;
    qsizetype i = p + 1;
    while (i < gt) {
        if (html[i] != u'=') {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < html.size() && PiecesTagSpace(html[j])) ++j;
        if (j >= html.size() || (html[j] != u'"' && html[j] != u'\'')) {
            i = j;
            continue;
        }
        const qsizetype close = html.indexOf(html[j], j + 1);
        if (close < 0) return gt; // a value without closing quote changes nothing
        // A ">" inside a quoted value does not end the tag. In <a title="x>y"> the first ">" is at
        // 11 and the closing quote at 13, so the search goes on behind the quote and returns 14.
        if (close > gt) {
            gt = html.indexOf(u'>', close + 1);
            if (gt < 0) return -1;
        }
        i = close + 1;
    }
    return gt;
}

class TPieceSplitter {
public:
    explicit TPieceSplitter(const QString& html) : FHtml(html) {}

    // p scans ahead while s keeps the start of the current text run. The pieces are moved out at
    // the end, so a splitter is good for one Run.
    std::vector<TTextPiece> Run() {
        const qsizetype n = FHtml.size();
        qsizetype p = 0, s = 0;
        while (p < n) {
            // A "<" followed by anything else is ordinary text, as in "a < b".
            const bool tagStart = FHtml[p] == u'<' && p + 1 < n &&
                                  (PiecesAsciiLetter(FHtml[p + 1]) || FHtml[p + 1] == u'/' || FHtml[p + 1] == u'!' ||
                                   FHtml[p + 1] == u'?');
            if (!tagStart) {
                ++p;
                continue;
            }
            // The run is closed before Tag changes FDepth, so text is judged by the region it
            // stands in and not by the tag that follows it.
            Close(s, p);
            // These two short forms are complete comments. The general case searches from p + 4
            // and would miss their end, swallowing text up to the next "-->".
            if (FHtml.mid(p, 5) == QLatin1String("<!-->")) {
                p += 5;
            } else if (FHtml.mid(p, 6) == QLatin1String("<!--->")) {
                p += 6;
            } else if (FHtml.mid(p, 4) == QLatin1String("<!--")) {
                const qsizetype end = FHtml.indexOf(QLatin1String("-->"), p + 4, Qt::CaseInsensitive);
                p = end < 0 ? n : end + 3;
            } else {
                const qsizetype gt = PiecesTagEnd(FHtml, p);
                if (gt < 0) {
                    // With s at the end as well, the last Close gets an empty run and adds no
                    // piece.
                    p = s = n; // the rest is markup
                    break;
                }
                Tag(FHtml.mid(p + 1, gt - p - 1));
                p = gt + 1;
                if (FRawText) p = SkipRawText(p);
            }
            s = p;
        }
        Close(s, n);
        return std::move(FPieces);
    }

private:
    // Counts nesting by the name of the element that opened the region. For
    // <pre><b><pre></pre></b></pre> FDepth goes 1, 2, 1, 0, and the b tags change nothing.
    void Tag(const QString& tagText) {
        FRawText = false;
        const bool closing = tagText.startsWith(u'/');
        const bool selfClosing = tagText.endsWith(u'/');
        qsizetype k = closing ? 1 : 0;
        QString name;
        while (k < tagText.size() && PiecesAsciiAlnum(tagText[k])) name += tagText[k++].toLower();
        if (FDepth > 0) {
            if (name == FRegion) {
                if (closing)
                    --FDepth;
                else if (!selfClosing)
                    ++FDepth;
            }
        } else if (!closing && !selfClosing && !name.isEmpty()) {
            // Void elements have no end tag, so a region opened by one would not be closed again.
            if (name == QLatin1String("pre") || name == QLatin1String("textarea") ||
                (!PiecesIsVoid(name) && PiecesStylePre(tagText))) {
                FRegion = name;
                FDepth = 1;
            }
        }
        // This is checked whatever FDepth is, since script and style content is no text inside a
        // preformatted region either.
        if (!closing && (name == QLatin1String("style") || name == QLatin1String("script"))) {
            FRawText = true;
            FRawName = name;
        }
    }

    qsizetype SkipRawText(qsizetype p) {
        FRawText = false;
        const QString end = QStringLiteral("</") + FRawName;
        for (qsizetype q = FHtml.indexOf(end, p, Qt::CaseInsensitive); q >= 0;
             q = FHtml.indexOf(end, q + 1, Qt::CaseInsensitive)) {
            const qsizetype after = q + end.size();
            // A longer name such as "</scripts" is not the end of a script, so the search goes on.
            if (after < FHtml.size() && PiecesAsciiAlnum(FHtml[after])) continue;
            const qsizetype gt = FHtml.indexOf(u'>', after);
            return gt < 0 ? FHtml.size() : gt + 1;
        }
        return FHtml.size();
    }

    // Decodes the run and splits off its blank ends. "&nbsp;Hello &amp;  you " gives Lead
    // "&nbsp;", Core "Hello & you" and Trail " ". Lead and Trail are cut from the source text, so
    // they go back exactly as written.
    void Close(qsizetype s, qsizetype e) {
        if (e <= s) return;
        const QString run = FHtml.mid(s, e - s);
        // Decoded characters with the span of the run each came from.
        QString decoded;
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        for (qsizetype i = 0; i < run.size();) {
            if (run[i] == u'&' && i + 1 < run.size()) {
                // One character after "&" is taken unseen, then up to a ";" at most 12 places from
                // the "&". Without that, or with an unknown name, the "&" stays a plain character.
                qsizetype j = i + 2;
                while (j < run.size() && j - i <= 12 && (PiecesAsciiAlnum(run[j]) || run[j] == u'#')) ++j;
                if (j < run.size() && j - i <= 12 && run[j] == u';') {
                    const QString text = DecodeHTMLReference(run.mid(i + 1, j - i - 1));
                    if (!text.isEmpty()) {
                        // Each code unit of a decoded reference carries the span of the whole
                        // reference, so Lead and Trail cannot cut one in half.
                        for (const QChar c : text) {
                            decoded += c;
                            spans.push_back({i, j + 1});
                        }
                        i = j + 1;
                        continue;
                    }
                }
            }
            decoded += run[i];
            spans.push_back({i, i + 1});
            ++i;
        }
        TTextPiece piece;
        piece.Start = int(s + 1);
        piece.Len = int(e - s);
        // In a preformatted region blanks have meaning, so the whole decoded run is the core, and
        // Lead and Trail stay empty.
        if (FDepth > 0) {
            piece.Core = decoded;
        } else {
            qsizetype first = 0, last = decoded.size() - 1;
            while (first < decoded.size() && PiecesBlank(decoded[first].unicode())) ++first;
            if (first == decoded.size()) return;
            while (last > first && PiecesBlank(decoded[last].unicode())) --last;
            piece.Lead = run.left(spans[first].first);
            piece.Trail = run.mid(spans[last].second);
            for (qsizetype i = first; i <= last;) {
                if (!PiecesBlank(decoded[i].unicode())) {
                    piece.Core += decoded[i++];
                    continue;
                }
                const qsizetype from = i;
                bool white = false;
                for (; i <= last && PiecesBlank(decoded[i].unicode()); ++i)
                    if (PiecesWhite(decoded[i].unicode())) white = true;
                // A group with real white space shrinks to one space; a group of invisible
                // characters alone is copied unchanged.
                piece.Core += white ? QString(u' ') : decoded.mid(from, i - from);
            }
        }
        // Runs such as "-" or "12:30" give no piece, so MergeTranslations copies them along with
        // the markup. Working on whole code points lets letters outside the 16-bit range count
        // too.
        if (piece.Core.size() < 2) return;
        bool letter = false;
        for (const char32_t c : piece.Core.toUcs4()) letter = letter || QChar::isLetter(c);
        if (letter) FPieces.push_back(std::move(piece));
    }

    // A reference, not a copy: the HTML must outlive the splitter.
    const QString& FHtml;
    std::vector<TTextPiece> FPieces;
    int FDepth = 0;
    QString FRegion;
    bool FRawText = false;
    QString FRawName;
};

QString PiecesEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

} // namespace

QString DecodeHTMLReference(const QString& Body) {
    if (Body.isEmpty()) return {};
    if (Body[0] == u'#') {
        const bool hex = Body.size() > 1 && (Body[1] == u'x' || Body[1] == u'X');
        const QString digits = Body.mid(hex ? 2 : 1);
        if (digits.isEmpty()) return {};
        char32_t value = 0;
        for (const QChar c : digits) {
            int digit = -1;
            if (c >= u'0' && c <= u'9') digit = c.unicode() - u'0';
            else if (hex && c >= u'a' && c <= u'f') digit = c.unicode() - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F') digit = c.unicode() - u'A' + 10;
            if (digit < 0) return {};
            value = value * (hex ? 16 : 10) + char32_t(digit);
            // Checking after each digit also prevents overflow: a value up to 0x10FFFF times 16
            // plus 15 still fits in 32 bits.
            if (value > 0x10FFFF) return {}; // no reference
        }
        return PiecesCodePoint(value);
    }
    const QByteArray name = Body.toLatin1();
    const THTMLEntity* begin = HTMLEntityTable;
    const THTMLEntity* end = HTMLEntityTable + HTMLEntityCount;
    // The search relies on the table being in strcmp order. It yields the first name not below the
    // wanted one, so the equality test after it is needed; names are case-sensitive.
    const THTMLEntity* found = std::lower_bound(
        begin, end, name, [](const THTMLEntity& e, const QByteArray& n) { return std::strcmp(e.Name, n.constData()) < 0; });
    if (found == end || name != found->Name) return {};
    QString text = PiecesCodePoint(found->First);
    if (found->Second) text += PiecesCodePoint(found->Second);
    return text;
}

std::vector<TTextPiece> SplitHTMLForTranslation(const QString& HTML) {
    return TPieceSplitter(HTML).Run();
}

QStringList TranslatableTexts(const QString& HTML) {
    QStringList texts;
    for (const TTextPiece& piece : SplitHTMLForTranslation(HTML)) texts << piece.Core;
    return texts;
}

// Counts UTF-16 code units after decoding and collapsing, so "&amp;" inside a piece counts as 1.
int TranslatableTextLength(const QString& HTML) {
    int length = 0;
    for (const TTextPiece& piece : SplitHTMLForTranslation(HTML)) length += int(piece.Core.size());
    return length;
}

QString MergeTranslations(const QString& HTML, const QStringList& Translations) {
    const std::vector<TTextPiece> pieces = SplitHTMLForTranslation(HTML);
    QString out;
    qsizetype previous = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TTextPiece& piece = pieces[i];
        const qsizetype start = piece.Start - 1;
        out += HTML.mid(previous, start - previous);
        // The translation is plain text and must be escaped, while Lead and Trail are already HTML
        // source. A missing or empty translation keeps the original run.
        if (qsizetype(i) < Translations.size() && !Translations[qsizetype(i)].isEmpty())
            out += piece.Lead + PiecesEscaped(Translations[qsizetype(i)]) + piece.Trail;
        else
            out += HTML.mid(start, piece.Len);
        previous = start + piece.Len;
    }
    out += HTML.mid(previous);
    return out;
}
