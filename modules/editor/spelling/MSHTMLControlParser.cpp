/*
 * Walks the document of a QTextEdit one character at a time for a parsing engine, and selects or
 * replaces the word just passed. Its state is kept in absolute document positions: FStart is the
 * current place, FFullStart and FEnd bound the range, which Initialize sets to the whole document
 * and GetLineText narrows to one block. Columns and lines are converted to positions on the way in
 * and back on the way out. Initialize has to come first, and ReplaceWord works on the edit's
 * selection, so SelectWord comes before it.
 */
#include "modules/editor/spelling/MSHTMLControlParser.h"

#include "core/platform/VexaError.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

bool TMSHTMLControlParser::IsHtmlEditor(const QWidget* Control) {
    return qobject_cast<const QTextEdit*>(Control) && Control->property(HtmlEditorProperty).toBool();
}

void TMSHTMLControlParser::Initialize(QWidget* Control) {
    FEdit = qobject_cast<QTextEdit*>(Control);
    D = FEdit ? FEdit->document() : nullptr;
    if (!D) throw EVexaError(QStringLiteral("MSHTML Parser error"));
    FFullStart = FStart = 0;
    // characterCount includes the closing paragraph separator: a document holding "cat" counts 4,
    // so the range ends at 3.
    FEnd = qMax(0, D->characterCount() - 1);
    Full = D->toPlainText();
    FSelStart = FSelEnd = -1;
    FPrevChar = QChar(0);
    FLastLine = -1;
}

QWidget* TMSHTMLControlParser::GetControl() { return FEdit; }

int TMSHTMLControlParser::GetLinesCount() const { return D ? D->blockCount() : 0; }

QString TMSHTMLControlParser::GetText() const { return D ? D->toPlainText() : QString(); }

int TMSHTMLControlParser::LineIndex(int Line) const {
    if (!D) return -1;
    const QTextBlock B = D->findBlockByNumber(Line);
    return B.isValid() ? B.position() : -1;
}

int TMSHTMLControlParser::LineFromChar(int Position) const {
    if (!D) return 0;
    const QTextBlock B = D->findBlock(qMax(0, Position));
    if (!B.isValid()) return qMax(0, D->blockCount() - 1);
    const int Line = B.blockNumber();
    return Line > 0 && Position == B.position() ? Line - 1 : Line;
}

QString TMSHTMLControlParser::GetLineText(int Line) {
    QTextBlock B;
    if (D && Line >= 0)
        B = FLastLine >= 0 && Line == FLastLine + 1 && FLastBlock.isValid() ? FLastBlock.next() : D->findBlockByNumber(Line);
    if (!B.isValid()) {
        // A missing line leaves an empty range at the document's end, where GetChar gives 0 and
        // MoveNext false.
        FLastLine = -1;
        Full.clear();
        FFullStart = FStart = FEnd = qMax(0, D ? D->characterCount() - 1 : 0);
        return Full;
    }
    FLastBlock = B;
    FLastLine = Line;
    const int Start = B.position();
    FFullStart = FStart = Start;
    // The block's length counts its separator: "cat" starting at 10 has length 4, so FEnd is 13,
    // just past the "t".
    FEnd = Start + B.length() - 1;
    Full = B.text();
    FPrevChar = QChar(0);
    return Full;
}

QChar TMSHTMLControlParser::CharAt(int Position) const {
    if (!D || Position < FStart || Position >= FEnd) return QChar(0);
    const QChar C = D->characterAt(Position);
    return C == QChar::ParagraphSeparator || C == QChar::LineSeparator ? QChar(u'\n') : C;
}

QChar TMSHTMLControlParser::GetChar() {
    FPrevChar = CharAt(FStart);
    return FPrevChar;
}

// The step depends on the character GetChar last read: only after a blank is a whole run passed.
// Stepping onto FEnd still returns true; GetChar then gives 0, so a word at the very end is
// finished before a later call returns false.
bool TMSHTMLControlParser::MoveNext() {
    if (FStart >= FEnd) return false;
    const bool WasBlank = FPrevChar.unicode() >= 1 && FPrevChar.unicode() <= 32;
    ++FStart;
    if (WasBlank) {
        // A run of white space is passed in one step.
        while (FStart < FEnd) {
            const ushort U = CharAt(FStart).unicode();
            if (U < 1 || U > 32) break;
            ++FStart;
        }
    }
    return true;
}

bool TMSHTMLControlParser::MovePrevious() {
    if (FStart <= FFullStart) return false;
    --FStart;
    // Forgetting the last character makes the next MoveNext a single step. NextWord needs this
    // after looking past a period: with the blank still remembered, "e.g. one" would be read on as
    // "e.g.one".
    FPrevChar = QChar(0);
    return true;
}

void TMSHTMLControlParser::SetPosition(int Column, int Line) {
    const int Index = LineIndex(Line);
    FStart = qBound(FFullStart, Column + qMax(0, Index) - 1, FEnd);
    FPrevChar = QChar(0);
}

void TMSHTMLControlParser::GetPosition(int& Column, int& Line) {
    Line = D ? D->findBlock(FStart).blockNumber() : 0;
    Column = FStart + 1 - qMax(0, LineIndex(Line));
}

// Expects the position just after the word and leaves it on the word's first character, from where
// ReplaceWord counts.
void TMSHTMLControlParser::SelectWord(int Length) {
    FSelStart = FStart - Length;
    FSelEnd = FStart;
    if (FEdit) {
        QTextCursor C(D);
        C.setPosition(FSelStart);
        C.setPosition(FSelEnd, QTextCursor::KeepAnchor);
        FEdit->setTextCursor(C);
    }
    FStart -= Length;
}

void TMSHTMLControlParser::ReplaceWord(const QString& Replacement) {
    if (!FEdit) return;
    // The edit can change the blocks, so the next GetLineText looks its line up by number again.
    FLastLine = -1;
    QTextCursor C = FEdit->textCursor();
    const int Old = C.selectionEnd() - C.selectionStart();
    C.insertText(Replacement);
    FEdit->setTextCursor(C);
    // Replacing "alot" at 4 with "a lot" in a range ending at 20 moves FEnd to 21 and FStart to 9,
    // just after the new word.
    FEnd += int(Replacement.size()) - Old;
    FStart += int(Replacement.size());
}

void TMSHTMLControlParser::IgnoreWord() {
    if (FEdit) FStart = FEdit->textCursor().selectionEnd();
}

void TMSHTMLControlParser::CenterSelection() {
    if (FEdit) FEdit->ensureCursorVisible();
}

void TMSHTMLControlParser::GetCursorPosition(int& Column, int& Line) {
    const int P = FEdit ? FEdit->textCursor().position() : 0;
    Line = D ? D->findBlock(P).blockNumber() : 0;
    Column = P + 1 - qMax(0, LineIndex(Line));
}

void TMSHTMLControlParser::GetSelectionPosition(int& StartColumn, int& StartLine, int& EndColumn, int& EndLine) {
    const QTextCursor C = FEdit ? FEdit->textCursor() : QTextCursor();
    const int A = C.anchor(), E = C.position();
    StartLine = D ? D->findBlock(A).blockNumber() : 0;
    StartColumn = A + 1 - qMax(0, LineIndex(StartLine));
    EndLine = D ? D->findBlock(E).blockNumber() : 0;
    EndColumn = E + 1 - qMax(0, LineIndex(EndLine));
}

QRect TMSHTMLControlParser::GetControlScreenPosition() {
    // The two-corner form makes right and bottom -1 as well.
    if (!FEdit) return QRect(QPoint(-1, -1), QPoint(-1, -1));
    return QRect(FEdit->viewport()->mapToGlobal(QPoint(0, 0)), FEdit->size());
}

QRect TMSHTMLControlParser::GetSelectionScreenPosition() {
    if (!FEdit) return QRect(QPoint(-1, -1), QPoint(-1, -1));
    QTextCursor C = FEdit->textCursor();
    QTextCursor A(D), B(D);
    A.setPosition(C.selectionStart());
    B.setPosition(C.selectionEnd());
    const QPoint P = FEdit->viewport()->mapToGlobal(FEdit->cursorRect(A).topLeft());
    const QPoint Q = FEdit->viewport()->mapToGlobal(FEdit->cursorRect(B).topLeft());
    const QFontMetrics M(FEdit->font());
    return QRect(P, QPoint(Q.x(), P.y() + M.height() + M.leading()));
}
