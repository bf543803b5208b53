#pragma once
// A control parser over the document of the message windows' HTML editor
// (a QTextEdit carrying the property "VexaHtmlEditor"). Columns from 1,
// lines are the document's blocks from 0. The parsed text is a range of the
// document from the current position to its end, the whole document after
// Initialize and one line after GetLineText.

#include "modules/editor/spelling/ControlParser.h"

#include <QPointer>
#include <QString>
#include <QTextBlock>

class QTextDocument;
class QTextEdit;

class TMSHTMLControlParser : public TControlParser2 {
public:
    // The property that marks the HTML editor.
    static constexpr const char* HtmlEditorProperty = "VexaHtmlEditor";
    static bool IsHtmlEditor(const QWidget* Control);

    // Raises "MSHTML Parser error" when the control has no document.
    void Initialize(QWidget* Control) override;
    QWidget* GetControl() override;
    int GetLinesCount() const;
    QString GetLineText(int Line);
    QString GetText() const;

    QChar GetChar() override;
    bool MoveNext() override;
    bool MovePrevious() override;
    void SetPosition(int Column, int Line) override;
    void GetPosition(int& Column, int& Line) override;
    void SelectWord(int Length) override;
    void ReplaceWord(const QString& Replacement) override;
    void IgnoreWord() override;
    void CenterSelection() override;
    void GetCursorPosition(int& Column, int& Line) override;
    void GetSelectionPosition(int& StartColumn, int& StartLine, int& EndColumn, int& EndLine) override;
    QRect GetControlScreenPosition() override;
    QRect GetSelectionScreenPosition() override;

    // The line's first character index; -1 for a line that does not exist.
    int LineIndex(int Line) const;
    // The line of a position: each further line start strictly before it
    // adds one, so a position at a line start counts to the line before.
    int LineFromChar(int Position) const;

private:
    QChar CharAt(int Position) const;

    QPointer<QTextEdit> FEdit;
    QPointer<QTextDocument> D;
    int FStart = 0;     // the range's start (a document position)
    int FEnd = 0;       // the end of the parsed text
    int FFullStart = 0; // where the parsed text begins
    QString Full;
    int FSelStart = -1, FSelEnd = -1;
    QChar FPrevChar;
    // The block of the last line read: the next line is its successor, so
    // that reading line after line costs one step each.
    QTextBlock FLastBlock;
    int FLastLine = -1;
};
