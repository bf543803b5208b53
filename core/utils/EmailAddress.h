#pragma once
// Whether a text is an e-mail address: the plain form (one address) and the
// form a mail header or an address book shows ("Ann <ann@example.org>").

#include <QString>

// After trimming: no blank, 5 to 200 characters, no ":", an "@" followed
// later by a "." that is not the last character (read up to the first
// control character).
bool IsPlainEmail(const QString& Text);
// A name followed by the address in angle brackets is tested by the part in
// the brackets; any other text as a whole.
bool IsEmail(const QString& Text);
