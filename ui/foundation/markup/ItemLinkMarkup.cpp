#include "ui/foundation/markup/ItemLinkMarkup.h"

QString ItemLinkMarkup(const QString& Link, const QString& Text) {
    QString target = Link;
    // The tag ends at the first ">": one in the link goes percent-encoded.
    target.replace(u'>', QLatin1String("%3E")).replace(u'"', QLatin1String("\"\""));
    QString text = Text;
    text.replace(u'<', QLatin1String("&lt;")).replace(u'>', QLatin1String("&gt;"));
    return QStringLiteral("<a href=\"") + target + QStringLiteral("\">") + text + QStringLiteral("</a>");
}
