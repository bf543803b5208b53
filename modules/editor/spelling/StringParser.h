/*
 * Lets code written against TControlParser work on a plain QString with no widget behind it, so
 * the screen-related overrides have only placeholder answers.
 */
#pragma once
// A control parser over a string of the caller: columns from 1, one line.
// ReplaceWord changes the caller's string.

#include "modules/editor/spelling/ControlParser.h"

class TStringParser : public TControlParser {
public:
    void Initialize(QString* Source);
    QChar GetChar() override;
    bool MoveNext() override;
    bool MovePrevious() override;
    void SetPosition(int Column, int Line) override;
    void GetPosition(int& Column, int& Line) override;
    void SelectWord(int Length) override;
    void ReplaceWord(const QString& Replacement) override;
    void IgnoreWord() override;
    void CenterSelection() override {}
    void GetCursorPosition(int& Column, int& Line) override;
    void GetSelectionPosition(int& StartColumn, int& StartLine, int& EndColumn, int& EndLine) override;
    // No place on screen exists, so both rectangles have their corners at (-1, -1).
    QRect GetControlScreenPosition() override { return QRect(QPoint(-1, -1), QPoint(-1, -1)); }
    QRect GetSelectionScreenPosition() override { return QRect(QPoint(-1, -1), QPoint(-1, -1)); }

private:
    // Borrowed: the string must outlive its use here. Null reads as empty text.
    QString* FString = nullptr;
    int FX = 1;
    // Length set by SelectWord, used by ReplaceWord and IgnoreWord.
    int FLength = 0;
};
