#pragma once
// A control parser over the program's plain edit controls: a QLineEdit
// (actEdit), a QPlainTextEdit (actRichEdit) or a QTextEdit (actRichEdit2).
// Columns from 0 within a line, lines from 0; a line is a text block, read
// up to MaxLineLength characters, with CR LF appended.

#include "modules/editor/spelling/ControlParser.h"

#include <QPoint>
#include <QPointer>
#include <QString>

enum TWinAPIControlType { actEdit, actRichEdit, actRichEdit2 };

class TWinAPIControlParser : public TControlParser2 {
public:
    static constexpr int MaxLineLength = 16374;

    void Initialize(QWidget* Control) override;
    QWidget* GetControl() override { return FEdit; }
    virtual bool EnsureLine();
    // The viewport point of a character index of the control.
    virtual QPoint GetCharPos(int Index);
    void InitializeFromHWND(QWidget* Window);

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

    TWinAPIControlType ControlType() const { return FControlType; }
    // What the controls answer, as the edit messages did.
    static TWinAPIControlType ControlTypeOf(const QWidget* Window);
    static int LineCountOf(const QWidget* Window);
    static QString LineTextOf(const QWidget* Window, int Line);
    static int LineIndexOf(const QWidget* Window, int Line); // -1 for no such line
    static int LineFromCharOf(const QWidget* Window, int Index);
    static void GetSelOf(const QWidget* Window, int& Start, int& End);
    static void SetSelOf(QWidget* Window, int Start, int End);
    static void ReplaceSelOf(QWidget* Window, const QString& Text);

private:
    bool LoadLine();

    QPointer<QWidget> FEdit;
    QPointer<QWidget> FHandle;
    TWinAPIControlType FControlType = actEdit;
    int FX = 0, FY = 0;
    QString FLine;
    int FLineIndex = -1;
    int FLineLength = 0;
    int FLineCount = 0;
    bool FDirty = true;
    int FSelStart = 0, FSelLen = 0;
};
