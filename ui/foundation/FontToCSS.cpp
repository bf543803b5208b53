#include "ui/foundation/FontToCSS.h"

#include <QColor>
#include <QFont>

QString FontToCSS(const QFont& Font, const QColor& Color) {
    // A family name comes from settings or the font dialog: it must not close
    // the declaration or the attribute it is written into.
    QString Family;
    for (QChar Ch : Font.family())
        if (Ch.unicode() >= 0x20 && Ch != u'"' && Ch != u'\'' && Ch != u'\\' && Ch != u';' && Ch != u'<' &&
            Ch != u'>' && Ch != u'{' && Ch != u'}' && Ch != u'&')
            Family += Ch;
    QString Css;
    if (!Family.isEmpty()) Css += QStringLiteral("font-family:\"%1\";").arg(Family);
    double Points = Font.pointSizeF();
    if (Points <= 0 && Font.pixelSize() > 0) Points = Font.pixelSize() * 72.0 / 96.0;
    if (Points > 0) Css += QStringLiteral("font-size:%1pt;").arg(QString::number(Points, 'g', 4));
    if (Color.isValid() && (Color.rgb() & 0xFFFFFF) != 0)
        Css += QStringLiteral("color:#%1;").arg(QString::number(Color.rgb() & 0xFFFFFF, 16).rightJustified(6, u'0').toUpper());
    if (Font.italic()) Css += QStringLiteral("font-style:italic;");
    if (Font.bold()) Css += QStringLiteral("font-weight:bold;");
    if (Font.strikeOut() || Font.underline())
        Css += QStringLiteral("text-decoration:%1;")
                   .arg(Font.strikeOut() && Font.underline() ? QStringLiteral("line-through underline")
                        : Font.strikeOut()                   ? QStringLiteral("line-through")
                                                             : QStringLiteral("underline"));
    return Css;
}
