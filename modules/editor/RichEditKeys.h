#pragma once
// Capitalising the first letter of a sentence in rich text: the sentence
// start test at the caret and the replacement of a typed character as its
// own undo step, shared by the program's rich-text editors.

class QChar;
class TRichViewEdit;

// Whether a letter typed at the caret starts a sentence: at the start of a
// line, or after a terminator that follows a letter or digit and is itself
// followed by at least one blank. False with a selection.
bool IsAtSentenceStart(TRichViewEdit* Editor);
// Types Typed as an ordinary step, then replaces it by Replacement as a
// step of its own, so one undo gives the typed character back.
void ReplaceTypedChar(QChar Typed, QChar Replacement, TRichViewEdit* Editor);
// A lower-case letter at a sentence start goes in upper case and Key is
// consumed (set to 0); true when it did so.
bool AutoCapitalizeKey(TRichViewEdit* Editor, QChar& Key);
