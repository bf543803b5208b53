#pragma once
// Fitting a text into a rectangle for drawing: broken at blanks into lines
// that fit its width and cut with "..." where the room ends.

#include <QString>

class QFontMetrics;
class QPainter;
class QRect;

// The text with CR LF where lines break and "..." where it is cut, for
// the font of Metrics (or of the painter). Lines are the height of "..."
// plus 4 pixels apart; without MultiLine the text is one line. An empty
// text or a rectangle without width gives the empty text.
QString FitTextToWidth(const QFontMetrics& Metrics, const QString& Text, const QRect& Rect, bool MultiLine);
QString FitTextToWidth(QPainter& Canvas, const QString& Text, const QRect& Rect, bool MultiLine);
