#pragma once
// Small editing services the program's text editors share: the link or
// plain character format for typing, capitalising the first letter of a
// sentence in single-line boxes, and copying a selection as rich text.

#include <QString>

class QComboBox;
class QLineEdit;
class QTextCharFormat;
class QTextEdit;

// Full stops, question and exclamation marks of many scripts.
bool IsSentenceEnd(QChar C);
// Whether a letter typed after TextBeforeCaret starts a sentence, by the
// single-line rule: only blanks before it, or a terminator after a letter
// or digit followed by at least one blank.
bool IsPlainSentenceStart(const QString& TextBeforeCaret);
// Replaces a lower-case Key by its upper-case form at a sentence start (the
// key is not consumed); true when it did so.
bool AutoCapitalizeEditKey(const QString& TextBeforeCaret, QChar& Key);
bool AutoCapitalizeEditKey(const QLineEdit* Edit, QChar& Key);
bool AutoCapitalizeEditKey(const QTextEdit* Edit, QChar& Key);
// The same for the text box of an editable combo box.
bool AutoCapitalizeComboKey(const QComboBox* Box, QChar& Key);

// The character format to type a link (Jump) or plain text with, from Base:
// a link is blue and underlined, plain text takes the default colour.
QTextCharFormat GetJumpStyleNo(const QTextCharFormat& Base, bool Jump);
// The same from the editor's current typing format.
QTextCharFormat GetJumpStyleNo(const QTextEdit* Editor, bool Jump);

// The editor's selection to the clipboard as HTML and plain text; false
// when nothing is selected.
bool CopyRichText(const QTextEdit* Editor);
