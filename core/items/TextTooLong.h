#pragma once
// ETextTooLong: raised before anything is written when a text the user typed
// is longer than the column that keeps it. Its message is the language text
// that tells the user how much the field holds, so the window that stores
// can show it as it is; nothing of the item has been written.

#include "core/platform/VexaError.h"

#include <QString>

class TBaseTask;

// What the text columns of user items hold, in UTF-8 bytes.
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

// The length of Text as its column counts it: its UTF-8 bytes (a letter
// outside ASCII takes two or three, an emoji four).
qsizetype ColumnTextLength(const QString& Text);

// Raises ETextTooLong when Text does not fit a column of MaxChars characters.
void CheckColumnText(const QString& Text, int MaxChars);

// Raises ETextTooLong when the title or the location of an event or to-do is
// longer than its column holds; their stores run it before they write.
void CheckTaskTextColumns(TBaseTask& Task);

// Text cut after its last whole character that still fits a column of
// MaxChars (never half of a surrogate pair); Text itself when it fits.
QString CutToColumn(const QString& Text, int MaxChars);

// Cuts the title and the location of an event or to-do to what their
// columns hold, for texts from outside that the user did not type (an
// import); true when it cut either. A cut title keeps its plain text.
bool FitTaskTextColumns(TBaseTask& Task);
