#pragma once
// Character counts of a text as the word-count boxes show them.

#include <QString>

// Code units but CR and LF (all); of those, the ones but TAB and blank (noSpaces).
void CharCount(const QString& text, int& all, int& noSpaces);
