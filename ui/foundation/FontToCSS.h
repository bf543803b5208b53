#pragma once
// A font as the CSS declarations of an HTML text that should look like it
// (the message windows write their editors' fonts into mail bodies this
// way).

#include <QString>

class QColor;
class QFont;

// "FONT-FAMILY:" with CSSFontFamily of the family, "FONT-SIZE:" in points,
// "COLOR:#rrggbb" unless black, then "FONT-STYLE:italic", "FONT-WEIGHT:bold"
// and one "TEXT-DECORATION" ("line-through", then " underline"); each
// declaration ended by ";". Characters that could end the declaration or
// the attribute are left out of the family name.
QString FontToCSS(const QFont& Font, const QColor& Color);
// The family lower-cased with its generic fallback: ",serif" for Georgia,
// Garamond and Times New Roman, nothing for "serif" and "sans-serif",
// ",sans-serif" for every other.
QString CSSFontFamily(const QString& Name);
