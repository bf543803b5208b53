/*
 * Builds the date pattern from the short date format by replacing each run of day, month or year
 * letters with one of fixed width.
 */
#include "modules/todo/FieldDatePattern.h"

#include "core/settings/DateTimeFormats.h"

QString FieldsDatePattern() {
    const QString format = DateFormatNormal.Get();
    QString pattern;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c) ++run;
        const QChar lower = c.toLower();
        // M/d/yy becomes mm/dd/yyyy; quotes are dropped.
        if (lower == u'd') pattern += QStringLiteral("dd");
        else if (lower == u'm') pattern += QStringLiteral("mm");
        else if (lower == u'y') pattern += QStringLiteral("yyyy");
        else if (c != u'\'') pattern += QString(run, c);
        i += run;
    }
    return pattern;
}
