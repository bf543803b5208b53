// Search-term marks in the preview: the folding matcher, the document
// marking, and the mail window's two marking operations.

#include "mail/window/MailHighlight.h"

#include "core/settings/SettingsMail.h"
#include "mail/model/Message.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailWebView.h"
#include "ui/foundation/WebView.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <limits>

namespace {

bool IsDroppedMark(QChar C) {
    const QChar::Category c = C.category();
    return c == QChar::Mark_NonSpacing || c == QChar::Mark_Enclosing;
}

} // namespace

TFoldedText::TFoldedText(QStringView Text) {
    const qsizetype n = Text.size();
    FFolded.reserve(n);
    FFrom.reserve(n);
    FTo.reserve(n);
    auto add = [this](QChar C, qsizetype From, qsizetype To) {
        FFolded.append(C);
        FFrom.push_back(From);
        FTo.push_back(To);
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = Text[i];
        const ushort u = c.unicode();
        if (u < 0x80) {
            // Most mail text: ASCII folds by itself.
            add(u >= 'A' && u <= 'Z' ? QChar(u + 32) : c, i, i + 1);
            ++i;
            continue;
        }
        const qsizetype len = c.isHighSurrogate() && i + 1 < n && Text[i + 1].isLowSurrogate() ? 2 : 1;
        const QString unit = Text.mid(i, len).toString();
        if (len == 1 && IsDroppedMark(c)) {
            // A combining mark of the text itself belongs to the letter before.
            if (!FTo.empty() && FTo.back() == i) FTo.back() = i + 1;
            ++i;
            continue;
        }
        const QString decomposed = unit.normalized(QString::NormalizationForm_D);
        QString kept;
        for (QChar d : decomposed)
            if (!IsDroppedMark(d)) kept.append(d);
        if (kept.isEmpty()) kept = unit;
        for (QChar f : kept.toCaseFolded()) add(f, i, i + len);
        i += len;
    }
}

TTextRange TFoldedText::Original(qsizetype Start, qsizetype End) const {
    if (Start >= End || Start < 0 || End > qsizetype(FFrom.size())) return {};
    const qsizetype from = FFrom[size_t(Start)];
    return {from, FTo[size_t(End - 1)] - from};
}

QString FoldSearchTerm(QStringView Term) {
    return TFoldedText(Term).Folded();
}

std::vector<std::vector<TTextRange>> FindTermRanges(const TFoldedText& Text, const QStringList& Terms) {
    std::vector<std::vector<TTextRange>> out(size_t(Terms.size()));
    const QString& hay = Text.Folded();
    for (qsizetype t = 0; t < Terms.size(); ++t) {
        const QString needle = FoldSearchTerm(Terms[t]);
        if (needle.isEmpty()) continue;
        // A literal search: quotes, backslashes and expression characters
        // are characters like any other.
        qsizetype at = hay.indexOf(needle, 0, Qt::CaseSensitive);
        while (at >= 0) {
            const TTextRange r = Text.Original(at, at + needle.size());
            // A match that starts or ends inside an expanded character
            // (one original character folded to several) is kept whole.
            if (out[size_t(t)].empty() || r.Start >= out[size_t(t)].back().Start + out[size_t(t)].back().Length)
                out[size_t(t)].push_back(r);
            at = hay.indexOf(needle, at + needle.size(), Qt::CaseSensitive);
        }
    }
    return out;
}

std::vector<std::vector<TTextRange>> FindTermRanges(QStringView Text, const QStringList& Terms) {
    return FindTermRanges(TFoldedText(Text), Terms);
}

TMarkResult MarkTerms(QTextDocument& Document, const QStringList& Terms, const QTextCharFormat& Format) {
    TMarkResult result;
    result.First.resize(size_t(Terms.size()));
    // The raw text's positions are the document's cursor positions (every
    // block separator and object is one character).
    const TFoldedText text(Document.toRawText());
    const auto ranges = FindTermRanges(text, Terms);
    const bool undo = Document.isUndoRedoEnabled();
    Document.setUndoRedoEnabled(false);
    QTextCursor c(&Document);
    for (size_t t = 0; t < ranges.size(); ++t) {
        if (ranges[t].empty()) continue;
        result.First[t] = ranges[t].front();
        // One edit block per term: the layout runs once when it closes.
        c.beginEditBlock();
        for (const TTextRange& r : ranges[t]) {
            c.setPosition(int(r.Start));
            c.setPosition(int(r.Start + r.Length), QTextCursor::KeepAnchor);
            c.mergeCharFormat(Format);
            ++result.Marks;
        }
        c.endEditBlock();
    }
    Document.setUndoRedoEnabled(undo);
    return result;
}

QTextCharFormat BrowserMarkFormat() {
    QTextCharFormat f;
    f.setBackground(QColor(0xFF, 0xFF, 0x00));
    f.setForeground(QColor(0x00, 0x00, 0x00));
    return f;
}

QTextCharFormat TextMarkFormat(int SourceStyle) {
    // Equal formats share one entry of the document's format collection, so
    // a mark of the same style is reused rather than added again.
    QTextCharFormat f;
    f.setBackground(QColor(0xFF, 0xEE, 0x80));
    f.setForeground(QColor(0x00, 0x00, 0x00));
    f.setProperty(MarkStyleNameProperty, QStringLiteral("MS_%1").arg(SourceStyle));
    return f;
}

// ---- The mail window ----

bool TMailForm::MarksAllowed() {
    // Only the search over all fields marks the preview.
    const int mode = Settings::Mail::FindField.Get();
    if (mode == -1) return true;
    return GetFindFieldID() == 0;
}

QStringList TMailForm::MarkTermsToFind() const {
    QStringList terms;
    for (const QString& t : FTextToFind)
        if (!t.isEmpty()) terms << t;
    return terms;
}

void TMailForm::HighlightFindText() {
    if (TextMem && !TextMem->isHidden()) HighlightInText();
    else HighlightInBrowser();
}

void TMailForm::HighlightInBrowser() {
    TMessage* focused = GetFocusedMessage();
    if (focused && WebViewShown()) {
        // The page marks (and unmarks) the terms itself.
        const QStringList terms = MarksAllowed() ? MarkTermsToFind() : QStringList();
        FMarkedID = terms.isEmpty() ? 0 : focused->idItem();
        FWebView->RunScript(MarkTermsScript(terms));
        return;
    }
    if (!focused || !HTML || HTML->isHidden()) return;
    try {
        if (focused->idItem() == FMarkedID) {
            // The marks go with the document they were put on.
            const int scroll = HTML->verticalScrollBar()->value();
            HTML->SetSource(FInitText);
            FitHTMLPictures();
            HTML->verticalScrollBar()->setValue(scroll);
        }
        FMarkedID = 0;
        const QStringList terms = MarkTermsToFind();
        if (terms.isEmpty() || !MarksAllowed()) return;
        FMarkedID = focused->idItem();
        MarkTerms(*HTML->document(), terms, BrowserMarkFormat());
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("MailPreview marks failed: ") + QString::fromUtf8(E.what()));
    }
}

void TMailForm::HighlightInText() {
    TMessage* focused = GetFocusedMessage();
    if (!focused || !TextMem) return;
    if (!FInitTextStream.isEmpty() && focused->idItem() == FMarkedID)
        TextMem->document()->setHtml(QString::fromUtf8(FInitTextStream));
    FMarkedID = 0;
    const QStringList terms = MarkTermsToFind();
    if (terms.isEmpty() || !MarksAllowed()) return;
    TextMem->setUpdatesEnabled(false);
    TMarkResult marks;
    try {
        marks = MarkTerms(*TextMem->document(), terms, TextMarkFormat());
    } catch (const std::exception& E) {
        AddLog(QStringLiteral("MailPreview marks failed: ") + QString::fromUtf8(E.what()));
    }
    TextMem->setUpdatesEnabled(true);
    // The caret goes behind the highest first match, so the view shows it.
    int top = std::numeric_limits<int>::max();
    const TTextRange* first = nullptr;
    for (const TTextRange& r : marks.First) {
        if (r.Length == 0) continue;
        QTextCursor c(TextMem->document());
        c.setPosition(int(r.Start));
        const int y = TextMem->cursorRect(c).top() + TextMem->verticalScrollBar()->value();
        if (y < top) {
            top = y;
            first = &r;
        }
    }
    if (first) {
        QTextCursor c(TextMem->document());
        c.setPosition(int(first->Start + first->Length));
        TextMem->setTextCursor(c);
        TextMem->ensureCursorVisible();
    }
    FMarkedID = focused->idItem();
}
