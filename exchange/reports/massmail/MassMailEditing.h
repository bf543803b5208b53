#pragma once
// The pieces of HTML and the sizes the mass mail window's editor inserts or
// sets: tables, symbols, emoji, the body a mode switch puts in, the block
// that keeps the mail font, proportional picture sizes. Plain functions
// without widgets, so the window and its tests share one definition.

#include <QSize>
#include <QString>

class QColor;

// "<table border=1 cellspacing=0 cellpadding=2 width=W%>" with Rows rows of
// Cols cells, each "<td width=w%>" with w = Width div Cols ("%" only when
// Percent). Empty for no rows or no columns.
QString MassMailTableHTML(int Rows, int Cols, int Width, bool Percent);
// Whether a file can be inserted as a picture: its extension (any case) is
// one of .bmp .dib .wmf .art .ico .jpg .jpeg .jpe .jfif .png .gif.
bool IsMassMailPictureFile(const QString& Path);
// A character of a font: <font face="FontName">&#Code;</font>, the face
// escaped for the attribute.
QString MassMailSymbolHTML(const QString& FontName, int Code);
// The emoji of a palette entry named "nnnn_hex": its code point as a
// character reference in the emoji face; empty when the name carries none.
QString MassMailEmojiHTML(const QString& EntryName);
// The size of a picture dragged to Current that keeps the proportions of its
// Natural size and the dragged area: Natural × f, f = √(cw·ch) ÷ √(nw·nh),
// rounded. Current when the natural size is unknown.
QSize ProportionalPictureSize(QSize Current, QSize Natural);
// The body element the editor gets after a mode switch, Text being plain
// text: the text made HTML with line breaks as "<br>", in one DIV element,
// in plain-text mode on the window colour in Courier New of the window-text
// colour, in HTML mode on white in the mail font.
QString MassMailEditorBody(const QString& Text, bool PlainTextMode, const QString& MailFontCSS,
                           const QColor& WindowText);
// Whether the user deleted everything: what the editor leaves then is an
// empty DIV element, the mail font's block gone.
bool IsEmptiedMassMailBody(const QString& BodyHTML);
// A DIV element in the mail font holding Inner (HTML).
QString MailFontDivHTML(const QString& MailFontCSS, const QString& Inner);
