#pragma once
// Small editing services the program's text editors share: the link or
// plain character format for typing, capitalising the first letter of a
// sentence in single-line boxes, and copying a selection as rich text.

#include <QByteArray>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QMimeData;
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

// The editor's selection to the clipboard in one step: the editor's own
// formats (a rich-text engine's, else plain text) and HTML between the
// fragment markers other programs look for, its pictures as "Vexaimg" files
// of the program's temporary folder. The HTML never carries anchors;
// KeepAnchors false leaves them out of every format. False when nothing is
// selected.
bool CopyRichText(const QTextEdit* Editor, bool KeepAnchors = true);
// The HTML of a copy with the fragment markers around its body.
QByteArray HtmlClipboardFragment(const QByteArray& Html);

// The formats a rich-text engine writes for a copy of Editor's selection
// into Data, and the selection as HTML without anchors (SavePicture gives
// the address a picture's bytes are referred to by); false when Editor is
// not the engine's. The engine installs it with its first editor.
using TRichCopyWriter = std::function<bool(const QTextEdit* Editor, bool KeepAnchors,
                                           const std::function<QString(const QByteArray& Data)>& SavePicture,
                                           QMimeData& Data, QByteArray& Html)>;
void SetRichCopyWriter(TRichCopyWriter Writer);
