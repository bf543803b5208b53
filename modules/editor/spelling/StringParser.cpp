/*
 * Walks a string by a 1-based column, FX, and edits it in place. SelectWord expects FX just behind
 * a word and moves it to the word's start; ReplaceWord or IgnoreWord then moves it behind the word
 * again.
 */
#include "modules/editor/spelling/StringParser.h"

void TStringParser::Initialize(QString* Source) {
    FString = Source;
    FX = 1;
    FLength = 0;
}

QChar TStringParser::GetChar() {
    if (!FString || FX < 1 || FX > FString->size()) return QChar(0);
    return FString->at(FX - 1);
}

// The result tells whether the old position held a character; FX advances either way.
bool TStringParser::MoveNext() {
    const bool Within = FString && FX <= FString->size();
    ++FX;
    return Within;
}

bool TStringParser::MovePrevious() {
    if (FX <= 1) return false;
    --FX;
    return true;
}

void TStringParser::SetPosition(int Column, int) { FX = qMax(1, Column); }

void TStringParser::GetPosition(int& Column, int& Line) {
    Column = FX;
    Line = 0;
}

// In "a cat" with FX 6, length 3 gives FX 3; replacing with "horse" then leaves FX 8.
void TStringParser::SelectWord(int Length) {
    FLength = Length;
    FX -= Length;
}

void TStringParser::ReplaceWord(const QString& Replacement) {
    if (!FString) return;
    FString->replace(FX - 1, FLength, Replacement);
    FX += int(Replacement.size());
}

void TStringParser::IgnoreWord() { FX += FLength; }

void TStringParser::GetCursorPosition(int& Column, int& Line) {
    Column = FX;
    Line = 0;
}

void TStringParser::GetSelectionPosition(int& StartColumn, int& StartLine, int& EndColumn, int& EndLine) {
    StartColumn = EndColumn = FX;
    StartLine = EndLine = 0;
}
