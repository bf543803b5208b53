#include "ui/foundation/FontToCSS.h"

#include <QColor>
#include <QFont>

QString CSSFontFamily(const QString& Name) {
    const QString Family = Name.toLower();
    if (Family == QLatin1String("georgia") || Family == QLatin1String("garamond") ||
        Family == QLatin1String("times new roman"))
        return Family + QStringLiteral(",serif");
    if (Family == QLatin1String("serif") || Family == QLatin1String("sans-serif")) return Family;
    return Family + QStringLiteral(",sans-serif");
}

QString FontToCSS(const QFont& Font, const QColor& Color) {
    // A family name comes from settings or the font dialog: it must not close
    // the declaration or the attribute it is written into.
    QString Name;
    for (QChar Ch : Font.family())
        if (Ch.unicode() >= 0x20 && Ch != u'"' && Ch != u'\'' && Ch != u'\\' && Ch != u';' && Ch != u'<' &&
            Ch != u'>' && Ch != u'{' && Ch != u'}' && Ch != u'&')
            Name += Ch;
    double Points = Font.pointSizeF();
    if (Points <= 0 && Font.pixelSize() > 0) Points = Font.pixelSize() * 72.0 / 96.0;
    QString Css = QStringLiteral("FONT-FAMILY:%1;FONT-SIZE:%2pt;")
                      .arg(CSSFontFamily(Name), QString::number(Points > 0 ? Points : 0, 'g', 4));
    if (Color.isValid() && (Color.rgb() & 0xFFFFFF) != 0)
        Css += QString::asprintf("COLOR:#%.2x%.2x%.2x;", Color.red(), Color.green(), Color.blue());
    if (Font.italic()) Css += QStringLiteral("FONT-STYLE:italic;");
    if (Font.bold()) Css += QStringLiteral("FONT-WEIGHT:bold;");
    if (Font.strikeOut() || Font.underline())
        Css += QStringLiteral("TEXT-DECORATION:%1%2;")
                   .arg(Font.strikeOut() ? QStringLiteral("line-through") : QString(),
                        Font.underline() ? QStringLiteral(" underline") : QString());
    return Css;
}
