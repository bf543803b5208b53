#pragma once
// Anchor names as page bookmarks allow them, and the natural order of the
// anchor lists.

#include <QString>

// The bookmark-name rule: a first character that is not a letter or "_"
// gets "bmk" in front, every other character that is not a letter, digit
// or "_" becomes "_", and the name is cut to 43 characters.
QString BookmarkName(const QString& Name);
constexpr int BookmarkNameMaxLength = 43;

// Whether a typed anchor name may be used: not empty, and only "_", blanks,
// letters and digits.
bool AnchorNameAllowed(const QString& Name);

// Natural comparison: case-insensitive, runs of digits compared as numbers.
int NaturalCompareText(const QString& A, const QString& B);
