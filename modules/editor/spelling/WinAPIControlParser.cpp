/*
 * Walks the text of an edit control character by character, holding one line at a time in a
 * buffer. The position is the pair FX, FY; movements change it and EnsureLine then brings the
 * buffer into step, rolling over line ends in both directions. SelectWord steps back over a word
 * just read and records its range, after which either ReplaceWord or IgnoreWord moves the position
 * behind it. The static functions hide the differences between line edits and document-based
 * edits, and the rest of the class works through them.
 */
#include "modules/editor/spelling/WinAPIControlParser.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Null for a QLineEdit, which has no document; callers deal with that control first and take null
// to mean there is no text to work on.
QTextDocument* WinParserDocument(const QWidget* W) {
    if (auto* P = qobject_cast<const QPlainTextEdit*>(W)) return P->document();
    if (auto* T = qobject_cast<const QTextEdit*>(W)) return T->document();
    return nullptr;
}

QTextCursor WinParserCursor(const QWidget* W) {
    if (auto* P = qobject_cast<const QPlainTextEdit*>(W)) return P->textCursor();
    if (auto* T = qobject_cast<const QTextEdit*>(W)) return T->textCursor();
    return QTextCursor();
}

void WinParserSetCursor(QWidget* W, const QTextCursor& C) {
    if (auto* P = qobject_cast<QPlainTextEdit*>(W)) P->setTextCursor(C);
    else if (auto* T = qobject_cast<QTextEdit*>(W)) T->setTextCursor(C);
}

QRect WinParserCursorRect(const QWidget* W, const QTextCursor& C) {
    if (auto* P = qobject_cast<const QPlainTextEdit*>(W)) return P->cursorRect(C);
    if (auto* T = qobject_cast<const QTextEdit*>(W)) return T->cursorRect(C);
    return QRect();
}

// Qt reports cursor rectangles of a scroll area relative to its viewport, so mapping to the screen
// has to start from the viewport and not from the framed widget.
QWidget* WinParserViewport(QWidget* W) {
    if (auto* A = qobject_cast<QAbstractScrollArea*>(W)) return A->viewport();
    return W;
}

bool WinParserIsEdit(const QWidget* W) {
    return qobject_cast<const QLineEdit*>(W) || qobject_cast<const QPlainTextEdit*>(W) ||
           qobject_cast<const QTextEdit*>(W);
}

} // namespace

TWinAPIControlType TWinAPIControlParser::ControlTypeOf(const QWidget* Window) {
    if (qobject_cast<const QTextEdit*>(Window)) return actRichEdit2;
    if (qobject_cast<const QPlainTextEdit*>(Window)) return actRichEdit;
    return actEdit;
}

int TWinAPIControlParser::LineCountOf(const QWidget* Window) {
    if (qobject_cast<const QLineEdit*>(Window)) return 1;
    // An empty document still has one block, so a count of 0 means the widget is not an edit
    // control.
    if (QTextDocument* D = WinParserDocument(Window)) return D->blockCount();
    return 0;
}

QString TWinAPIControlParser::LineTextOf(const QWidget* Window, int Line) {
    if (auto* E = qobject_cast<const QLineEdit*>(Window)) return Line == 0 ? E->text() : QString();
    if (QTextDocument* D = WinParserDocument(Window)) return D->findBlockByNumber(Line).text();
    return QString();
}

int TWinAPIControlParser::LineIndexOf(const QWidget* Window, int Line) {
    if (qobject_cast<const QLineEdit*>(Window)) return Line == 0 ? 0 : -1;
    if (QTextDocument* D = WinParserDocument(Window)) {
        const QTextBlock B = D->findBlockByNumber(Line);
        return B.isValid() ? B.position() : -1;
    }
    return -1;
}

int TWinAPIControlParser::LineFromCharOf(const QWidget* Window, int Index) {
    if (QTextDocument* D = WinParserDocument(Window)) return D->findBlock(Index).blockNumber();
    return 0;
}

// Start never exceeds End, whichever way the selection was made; without a selection both are the
// caret. On a widget of another kind the null cursor gives -1 for both.
void TWinAPIControlParser::GetSelOf(const QWidget* Window, int& Start, int& End) {
    if (auto* E = qobject_cast<const QLineEdit*>(Window)) {
        if (E->hasSelectedText()) {
            Start = E->selectionStart();
            End = Start + int(E->selectedText().size());
        } else {
            Start = End = E->cursorPosition();
        }
        return;
    }
    const QTextCursor C = WinParserCursor(Window);
    Start = C.selectionStart();
    End = C.selectionEnd();
}

void TWinAPIControlParser::SetSelOf(QWidget* Window, int Start, int End) {
    if (auto* E = qobject_cast<QLineEdit*>(Window)) {
        E->setSelection(Start, End - Start);
        return;
    }
    QTextDocument* D = WinParserDocument(Window);
    if (!D) return;
    // characterCount includes the final block separator: "abc" counts 4, and 3 is the last
    // position a cursor can take.
    const int Last = D->characterCount() - 1;
    QTextCursor C(D);
    C.setPosition(qBound(0, Start, Last));
    C.setPosition(qBound(0, End, Last), QTextCursor::KeepAnchor);
    WinParserSetCursor(Window, C);
}

void TWinAPIControlParser::ReplaceSelOf(QWidget* Window, const QString& Text) {
    if (auto* E = qobject_cast<QLineEdit*>(Window)) {
        E->insert(Text);
        return;
    }
    QTextCursor C = WinParserCursor(Window);
    if (C.isNull()) return;
    C.insertText(Text);
    // The cursor is a copy, so it is set back to put the control's caret behind the inserted text.
    WinParserSetCursor(Window, C);
}

void TWinAPIControlParser::Initialize(QWidget* Control) {
    // FEdit keeps the widget the caller passed, while FHandle may become an edit inside it; the
    // parsing goes through FHandle.
    FEdit = Control;
    InitializeFromHWND(Control);
}

void TWinAPIControlParser::InitializeFromHWND(QWidget* Window) {
    FX = FY = 0;
    FSelStart = FSelLen = 0;
    FLine.clear();
    FLineIndex = -1;
    FLineLength = 0;
    FDirty = true;
    FHandle = Window;
    if (Window && !WinParserIsEdit(Window)) {
        // A container: its first edit child that holds lines.
        const QList<QWidget*> Children = Window->findChildren<QWidget*>();
        for (QWidget* C : Children)
            if (WinParserIsEdit(C) && LineCountOf(C) > 0) {
                FHandle = C;
                break;
            }
    }
    // If a container has no edit child, FHandle stays on the container, the count is 0 and
    // LoadLine fails at once.
    FLineCount = LineCountOf(FHandle);
    FControlType = ControlTypeOf(FHandle);
}

bool TWinAPIControlParser::LoadLine() {
    if (!FHandle || FY < 0 || FY >= LineCountOf(FHandle)) return false;
    FLine = LineTextOf(FHandle, FY).left(MaxLineLength) + QLatin1String("\r\n");
    FLineIndex = FY;
    FLineLength = int(FLine.size());
    FLineCount = LineCountOf(FHandle);
    FDirty = false;
    // A negative column means the line was entered from below, so the walk goes on at its last
    // character, the LF. For "the" the length is 5 and FX becomes 4.
    if (FX < 0) FX = FLineLength - 1;
    return true;
}

// Changing FY makes it differ from FLineIndex, so the next turn of the loop ends in LoadLine. From
// "the", column 5 moves to column 0 of the next line. False means that no line could be loaded, or
// that the walk ran back past the first line, where FX is put back to 0.
bool TWinAPIControlParser::EnsureLine() {
    for (;;) {
        if (FLineIndex != FY || FDirty) return LoadLine();
        if (FX >= FLineLength) {
            ++FY;
            FX = 0;
            continue;
        }
        if (FX < 0) {
            if (FY == 0) {
                FX = 0;
                return false;
            }
            --FY;
            continue;
        }
        return true;
    }
}

QPoint TWinAPIControlParser::GetCharPos(int Index) {
    if (auto* E = qobject_cast<QLineEdit*>(FHandle.data())) {
        const int Old = E->cursorPosition();
        Q_UNUSED(Old);
        return QPoint(E->fontMetrics().horizontalAdvance(E->text().left(Index)), 0);
    }
    QTextDocument* D = WinParserDocument(FHandle);
    if (!D) return QPoint();
    QTextCursor C(D);
    C.setPosition(qBound(0, Index, D->characterCount() - 1));
    return WinParserCursorRect(FHandle, C).topLeft();
}

QChar TWinAPIControlParser::GetChar() {
    if (!EnsureLine()) return QChar(0);
    // The range is tested again because EnsureLine returns straight after a load, without
    // comparing FX with the new length.
    return FX >= 0 && FX < FLineLength ? FLine.at(FX) : QChar(0);
}

bool TWinAPIControlParser::MoveNext() {
    ++FX;
    return EnsureLine();
}

bool TWinAPIControlParser::MovePrevious() {
    --FX;
    return EnsureLine();
}

void TWinAPIControlParser::SetPosition(int Column, int Line) {
    FX = Column;
    FY = Line;
    // Marking the buffer dirty forces a fresh read even if the line number is unchanged; nothing
    // is checked until EnsureLine runs.
    FDirty = true;
}

void TWinAPIControlParser::GetPosition(int& Column, int& Line) {
    Column = FX;
    Line = FY;
}

// Expects FX right behind the word. In a first line "a teh b" with FX 5 and Length 3, FX becomes 2
// and positions 2 to 5 are selected.
void TWinAPIControlParser::SelectWord(int Length) {
    FX -= Length;
    FSelStart = LineIndexOf(FHandle, FY) + FX;
    FSelLen = Length;
    SetSelOf(FHandle, FSelStart, FSelStart + FSelLen);
}

void TWinAPIControlParser::ReplaceWord(const QString& Replacement) {
    // The stored range is selected again, so the replacement does not depend on the selection
    // still being in place. SelectWord must have run before.
    SetSelOf(FHandle, FSelStart, FSelStart + FSelLen);
    ReplaceSelOf(FHandle, Replacement);
    // FX stood at the word's start: 2 plus the 5 letters of "their" gives 7. The buffer still
    // holds the old text, hence the dirty mark.
    FX += int(Replacement.size());
    FDirty = true;
}

void TWinAPIControlParser::IgnoreWord() {
    int S = 0, E = 0;
    GetSelOf(FHandle, S, E);
    // Here the control's present selection gives the length, so it must still be the one
    // SelectWord made.
    FX += E - S;
}

void TWinAPIControlParser::CenterSelection() {
    if (auto* P = qobject_cast<QPlainTextEdit*>(FHandle.data())) {
        P->centerCursor();
        return;
    }
    if (auto* T = qobject_cast<QTextEdit*>(FHandle.data())) {
        // The selection's line in the middle of the view, then both ends visible.
        const QRect R = T->cursorRect();
        QScrollBar* V = T->verticalScrollBar();
        // The rectangle is relative to the view: a line centred at y 300 in a view 200 high
        // scrolls down by 200.
        V->setValue(V->value() + R.center().y() - T->viewport()->height() / 2);
        T->ensureCursorVisible();
    }
}

void TWinAPIControlParser::GetCursorPosition(int& Column, int& Line) {
    int S = 0, E = 0;
    GetSelOf(FHandle, S, E);
    Line = LineFromCharOf(FHandle, S);
    // qMax turns the -1 of a missing line into 0, so the column falls back to the plain character
    // index.
    Column = S - qMax(0, LineIndexOf(FHandle, Line));
}

void TWinAPIControlParser::GetSelectionPosition(int& StartColumn, int& StartLine, int& EndColumn, int& EndLine) {
    int S = 0, E = 0;
    GetSelOf(FHandle, S, E);
    StartLine = LineFromCharOf(FHandle, S);
    StartColumn = S - qMax(0, LineIndexOf(FHandle, StartLine));
    EndLine = LineFromCharOf(FHandle, E);
    EndColumn = E - qMax(0, LineIndexOf(FHandle, EndLine));
}

QRect TWinAPIControlParser::GetControlScreenPosition() {
    // Two equal corners make a rectangle one pixel in size, so isEmpty() does not recognise this
    // result.
    if (!FHandle) return QRect(QPoint(-1, -1), QPoint(-1, -1));
    QWidget* V = WinParserViewport(FHandle);
    return QRect(V->mapToGlobal(QPoint(0, 0)), FHandle->size());
}

QRect TWinAPIControlParser::GetSelectionScreenPosition() {
    if (!FHandle) return QRect(QPoint(-1, -1), QPoint(-1, -1));
    int S = 0, E = 0;
    GetSelOf(FHandle, S, E);
    QWidget* V = WinParserViewport(FHandle);
    const QPoint A = V->mapToGlobal(GetCharPos(S));
    const QPoint B = V->mapToGlobal(GetCharPos(E));
    const QFontMetrics M(FHandle->font());
    // The height is that of one text line below the start point, which suits a selected word; a
    // selection running over several lines is not covered in height.
    return QRect(QPoint(A.x(), A.y()), QPoint(B.x(), A.y() + M.height() + M.leading()));
}
