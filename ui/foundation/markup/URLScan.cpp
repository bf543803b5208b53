/*
 * Finds addresses in rich text and gives them a link format obtained from the caller's style
 * function. ScanURLs walks the whole document, collects the words URLScanFind reports and formats
 * them afterwards in one undo step; DetectURL examines just the word that ends at a position and
 * keeps caret and typing format. Both trim trailing punctuation by the same rule and leave text
 * alone that is already a link. LeaveHyperlinkStyle is the way back, for text typed next to a
 * link.
 */
#include "ui/foundation/markup/URLScan.h"

#include "core/utils/EmailAddress.h"
#include "core/utils/URLDetection.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <vector>

namespace {

// The object replacement character stands for an embedded object such as a picture, so a picture
// ends a word as a blank does.
bool URLScanIsBlank(QChar C) {
    return C.isSpace() || C == QChar::ObjectReplacementCharacter || C.unicode() < 32;
}

bool URLScanDropsTrailing(const QString& Word, bool WithBlank) {
    if (Word.isEmpty()) return false;
    const QChar c = Word.back();
    if (IsURLDelimiter(c, true)) return true;
    if (c == u'(' || c == u'{' || c == u'.' || c == u':' || c == u',') return true;
    if (WithBlank && URLScanIsBlank(c)) return true;
    // A closing bracket goes when its opening one is not in the word: "x)" loses it, while this
    // line lets "x_(y)" keep it.
    if (c == u')' && !Word.contains(u'(')) return true;
    if (c == u'}' && !Word.contains(u'{')) return true;
    return false;
}

struct TURLScanRange {
    int Start;
    int Length;
    QString Word;
};

// The address words of a fragment's text, by the whole-document rule.
std::vector<TURLScanRange> URLScanFind(const QString& Text) {
    std::vector<TURLScanRange> out;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Text[i];
        // Opening punctuation and brackets are skipped only in front of a word; a bracket further
        // inside does not end it.
        if (URLScanIsBlank(c) || IsURLDelimiter(c, false) || IsURLBracket(c)) {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < n && !URLScanIsBlank(Text[j]) && !IsURLDelimiter(Text[j], false)) ++j;
        QString word = Text.mid(i, j - i);
        while (URLScanDropsTrailing(word, false)) word.chop(1);
        // Nothing was left after trimming, so move on by one character; this keeps the loop
        // advancing.
        if (word.isEmpty()) {
            ++i;
            continue;
        }
        if (word.contains(u'.') && (IsURL(word, false) || IsPlainEmail(word)))
            out.push_back({int(i), int(word.size()), word});
        // Continues behind the untrimmed word, so the punctuation cut off its end is not looked at
        // again.
        i = j;
    }
    return out;
}

} // namespace

bool ScanURLs(QTextDocument* Document, const TURLStyleFunc& StyleFunc, bool AssignTags) {
    if (!Document || !StyleFunc) return false;
    struct TURLScanLink {
        int Position;
        int Length;
        QTextCharFormat Format;
    };
    // Links are collected first because changing formats splits and joins fragments under the
    // running iterators. The text itself stays the same, so the collected positions remain valid
    // while the formats are applied.
    std::vector<TURLScanLink> links;
    // Every block, those of table cells too, fragment by fragment.
    for (QTextBlock block = Document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.charFormat().isAnchor()) continue;
            const QTextCharFormat own = fragment.charFormat();
            const std::vector<TURLScanRange> found = URLScanFind(fragment.text());
            if (found.empty()) continue;
            const QTextCharFormat linkFormat = StyleFunc(own, true);
            // A style function that changes nothing yields no link here, so the result stays false
            // if that holds for all fragments.
            if (linkFormat == own) continue;
            for (const TURLScanRange& r : found) {
                QTextCharFormat f = linkFormat;
                if (AssignTags) f.setAnchorHref(NormalizeURL(r.Word, false));
                links.push_back({fragment.position() + r.Start, r.Length, f});
            }
        }
    if (links.empty()) return false;
    QTextCursor cursor(Document);
    cursor.beginEditBlock();
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
        cursor.setPosition(it->Position);
        cursor.setPosition(it->Position + it->Length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(it->Format);
    }
    cursor.endEditBlock();
    return true;
}

bool DetectURL(QTextEdit* Editor, const TURLStyleFunc& StyleFunc, bool AssignTags, bool CheckOnly, int Position,
    bool InclSimple) {
    if (!Editor || !StyleFunc) return false;
    QTextCursor caret = Editor->textCursor();
    if (caret.hasSelection()) return false;
    const int saved = caret.position();
    const int end = Position < 0 ? saved : Position;
    QTextDocument* document = Editor->document();
    const QTextBlock block = document->findBlock(end);
    if (!block.isValid()) return false;
    // The fragment the text before End belongs to: at a fragment's start,
    // the one before it.
    QTextFragment fragment;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // With a fragment at 0 to 4 and the next from 5, an End of 5 picks the first one, as the
        // character before End lies in it.
        if (f.position() < end && end <= f.position() + f.length()) {
            fragment = f;
            break;
        }
    }
    if (!fragment.isValid() || fragment.charFormat().isAnchor()) return false;
    const int offset = end - fragment.position();
    if (offset < 1) return false;
    const QString text = fragment.text().left(offset);
    // The word runs from after the last blank before its last character.
    qsizetype start = offset - 1;
    while (start > 0 && !URLScanIsBlank(text[start - 1])) --start;
    QString word = text.mid(start);
    if (!word.isEmpty() && (IsURLDelimiter(word[0], true) || IsURLBracket(word[0]))) {
        word.remove(0, 1);
        ++start;
    }
    if (URLScanDropsTrailing(word, true)) word.chop(1);
    if (word.isEmpty() || !(IsEmail(word) || IsURL(word, InclSimple))) return false;
    if (CheckOnly) return true;
    // Formatting a range that touches the caret can change what is typed next, so the typing
    // format is kept here and put back at the end.
    const QTextCharFormat typing = Editor->currentCharFormat();
    QTextCharFormat format = StyleFunc(fragment.charFormat(), true);
    if (AssignTags) format.setAnchorHref(NormalizeURL(word, InclSimple));
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    cursor.setPosition(fragment.position() + int(start));
    cursor.setPosition(fragment.position() + int(start) + int(word.size()), QTextCursor::KeepAnchor);
    cursor.setCharFormat(format);
    cursor.endEditBlock();
    QTextCursor back = Editor->textCursor();
    if (back.position() != saved) {
        back.setPosition(saved);
        Editor->setTextCursor(back);
    }
    Editor->setCurrentCharFormat(typing);
    return true;
}

void LeaveHyperlinkStyle(QTextEdit* Editor, const TURLStyleFunc& StyleFunc, bool Force) {
    if (!Editor || !StyleFunc) return;
    const QTextCursor caret = Editor->textCursor();
    if (caret.hasSelection()) return;
    const QTextCharFormat current = Editor->currentCharFormat();
    if (!current.isAnchor()) return;
    bool atStart = caret.atBlockStart();
    if (!atStart) {
        const QTextBlock block = caret.block();
        // A fragment beginning exactly at the caret means the caret stands on a border between
        // formats, which counts as a start like the start of the block.
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().position() == caret.position()) atStart = true;
    }
    if (Force || atStart) Editor->setCurrentCharFormat(StyleFunc(current, false));
}
