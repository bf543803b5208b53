#pragma once
// A contact's full name from its name parts and back, aware of names in
// Chinese, Japanese and Korean script (family name first, no blank, or one
// blank when kana occur). The contact card and the AI connector share them.

#include <QString>

// At least one East Asian character and nothing else (blanks too when
// AllowSpaces); a surrogate half without its partner is not one. HasKana is
// set, never cleared, when a kana character is met.
bool IsCJKText(const QString& Text, bool AllowSpaces, bool& HasKana);

QString ComposeContactName(const QString& FirstName, const QString& LastName);
// False (FirstName := FullName) when the name holds no blank.
bool SplitContactName(const QString& FullName, QString& FirstName, QString& LastName);

// East Asian names (the one table of ranges above): every trimmed part of
// First and Last, and of Middle when not empty, holds only such characters;
// a blank, another character or an empty first or last name gives false.
bool IsCJKNameParts(const QString& First, const QString& Middle, const QString& Last);
// A blank when any part holds kana, else empty.
QString CJKNameSeparator(const QString& First, const QString& Middle, const QString& Last);
// The non-empty trimmed parts, last, middle and first, joined by Separator.
QString CJKNameJoin(const QString& First, const QString& Middle, const QString& Last, const QString& Separator);
