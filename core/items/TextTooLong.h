#pragma once
// ETextTooLong: raised before anything is written when a text the user typed
// is longer than the column that keeps it. Its message is the language text
// that tells the user how much the field holds, so the window that stores
// can show it as it is; nothing of the item has been written.

#include "core/platform/VexaError.h"

#include <QString>

class TBaseTask;

// Characters the text columns of user items hold.
inline constexpr int TaskTitleChars = 500;
inline constexpr int TaskLocationChars = 120;
inline constexpr int NoteTitleChars = 400;

class ETextTooLong : public EVexaError {
public:
    explicit ETextTooLong(int MaxChars);
    int MaxChars() const noexcept { return FMaxChars; }

private:
    int FMaxChars;
};

// Characters of Text as the database counts them in a UTF-8 column (a
// surrogate pair is one character).
qsizetype ColumnTextLength(const QString& Text);

// Raises ETextTooLong when Text does not fit a column of MaxChars characters.
void CheckColumnText(const QString& Text, int MaxChars);

// Raises ETextTooLong when the title or the location of an event or to-do is
// longer than its column holds; their stores run it before they write.
void CheckTaskTextColumns(TBaseTask& Task);
