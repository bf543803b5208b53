#pragma once
// Search-term marks of the shown message: a matcher that finds every
// occurrence of each term, case-insensitive, with diacritics folded
// ("e" finds "é" and the other way round), inside words too, each term taken
// literally as one phrase; and the marking of those occurrences in a
// QTextDocument, one edit block (one layout) per term.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QTextCharFormat>
#include <vector>

class QTextDocument;

// A range of the original text: [Start, Start + Length).
struct TTextRange {
    qsizetype Start = 0;
    qsizetype Length = 0;
    bool operator==(const TTextRange&) const = default;
};

// A text in its folded form (decomposed, combining marks dropped, case
// folded), each folded character mapped back to the original characters it
// came from.
class TFoldedText {
public:
    explicit TFoldedText(QStringView Text);
    const QString& Folded() const { return FFolded; }
    // The original range that folded characters [Start, End) came from.
    TTextRange Original(qsizetype Start, qsizetype End) const;

private:
    QString FFolded;
    std::vector<qsizetype> FFrom; // per folded character: its source's first original position
    std::vector<qsizetype> FTo;   // ... and the original position after its source (and dropped marks)
};

// The folded form of a search term.
QString FoldSearchTerm(QStringView Term);

// Every occurrence of each term in Text, term by term in list order, each
// term's occurrences in text order, not overlapping one another. Empty terms
// find nothing.
std::vector<std::vector<TTextRange>> FindTermRanges(const TFoldedText& Text, const QStringList& Terms);
std::vector<std::vector<TTextRange>> FindTermRanges(QStringView Text, const QStringList& Terms);

// The marking of one document: how many ranges got the format, and per term
// the first range (Length 0 when the term was not found).
struct TMarkResult {
    int Marks = 0;
    std::vector<TTextRange> First;
};
// Merges Format into every occurrence of the terms in Document. The
// document's undo history is not kept (the views are read-only).
TMarkResult MarkTerms(QTextDocument& Document, const QStringList& Terms, const QTextCharFormat& Format);

// The mark of the HTML view: the default colours of a "mark" element
// (yellow background, black text), as the view's style block keeps them.
QTextCharFormat BrowserMarkFormat();
// The mark of the plain-text view: background #FFEE80, black text; the
// format carries the name "MS_" and the number of the style it marks.
QTextCharFormat TextMarkFormat(int SourceStyle = 0);
// The property of TextMarkFormat's name.
inline constexpr int MarkStyleNameProperty = QTextFormat::UserProperty + 40;
