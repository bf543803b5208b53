#pragma once
// The word walk outside the rich-text engine: a control parser exposes one
// source (a string, an edit control, the HTML editor's document) as
// characters addressed by column and line and can select and replace a
// word there; a parsing engine pulls the next word out of any parser.

#include <QChar>
#include <QRect>
#include <QString>

class QWidget;

class TControlParser {
public:
    virtual ~TControlParser() = default;
    // The character at the current position; 0 when there is none.
    virtual QChar GetChar() = 0;
    virtual bool MoveNext() = 0;
    virtual bool MovePrevious() = 0;
    virtual void SetPosition(int Column, int Line) = 0;
    virtual void GetPosition(int& Column, int& Line) = 0;
    // The word of Length characters before the position becomes the selection.
    virtual void SelectWord(int Length) = 0;
    virtual void ReplaceWord(const QString& Replacement) = 0;
    virtual void IgnoreWord() = 0;
    virtual void CenterSelection() = 0;
    virtual void GetCursorPosition(int& Column, int& Line) = 0;
    virtual void GetSelectionPosition(int& StartColumn, int& StartLine, int& EndColumn, int& EndLine) = 0;
    // Screen rectangles; all -1 where the source has none.
    virtual QRect GetControlScreenPosition() = 0;
    virtual QRect GetSelectionScreenPosition() = 0;
    virtual void UndoLast() {}
};

// A parser over a control.
class TControlParser2 : public TControlParser {
public:
    virtual void Initialize(QWidget* Control) = 0;
    virtual QWidget* GetControl() = 0;
};

class TParsingEngine {
public:
    virtual ~TParsingEngine() = default;
    // Check type 2 starts at the beginning of the source.
    virtual void Initialize(TControlParser* Parser, int CheckType) = 0;
    virtual void AdjustToPosition(TControlParser* Parser, int Column, int Line) = 0;
    // The next word to check, empty at the end of the text.
    virtual QString NextWord(TControlParser* Parser) = 0;
};
