#pragma once
// The order in which the AI tools list names that carry numbers: code unit
// by code unit, digit runs compared as numbers, case kept ("Team 9" before
// "Team 10", "b" after "B"). Not the user's collation: the answers must not
// depend on the machine's locale.

#include <QString>

// -1, 0 or 1. Equal numbers written differently ("01" and "1") fall back
// to the ordinal order of the whole texts, so only equal texts give 0.
int AINaturalCompare(const QString& A, const QString& B);
