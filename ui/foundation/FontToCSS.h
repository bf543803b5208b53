#pragma once
// A font as the CSS declarations of an HTML text that should look like it
// (the message windows write their editors' fonts into mail bodies this
// way).

#include <QString>

class QColor;
class QFont;

// "font-family", "font-size" in points, "color" unless black, then
// "font-style", "font-weight" and one "text-decoration" for strike-through
// and underline; each declaration ended by ";". Characters that could end
// the declaration or the attribute are left out of the family name.
QString FontToCSS(const QFont& Font, const QColor& Color);
