#include "core/platform/FormatText.h"

#include <vector>

namespace {
QString ArgAsText(const TFormatArg& a) {
    if (const auto* s = std::get_if<QString>(&a)) return *s;
    return QString::number(std::get<qint64>(a));
}
qint64 ArgAsNumber(const TFormatArg& a) {
    if (const auto* n = std::get_if<qint64>(&a)) return *n;
    return std::get<QString>(a).toLongLong();
}
} // namespace

QString FormatText(const QString& format, std::initializer_list<TFormatArg> args) {
    std::vector<TFormatArg> list(args);
    size_t next = 0;
    QString out;
    out.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        qsizetype j = i + 1;
        if (format[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        int precision = -1;
        if (format[j] == u'.') {
            ++j;
            precision = 0;
            while (j < format.size() && format[j].isDigit())
                precision = precision * 10 + format[j++].digitValue();
        }
        if (j >= format.size()) {
            out += format.mid(i);
            break;
        }
        const QChar kind = format[j];
        const TFormatArg arg = next < list.size() ? list[next] : TFormatArg(QString());
        if (kind == u's') {
            out += ArgAsText(arg);
        } else if (kind == u'd') {
            QString n = QString::number(ArgAsNumber(arg));
            if (precision > 0) n = n.rightJustified(precision, u'0');
            out += n;
        } else if (kind == u'x') {
            QString n = QString::number(static_cast<quint32>(ArgAsNumber(arg)), 16).toUpper();
            if (precision > 0) n = n.rightJustified(precision, u'0');
            out += n;
        } else {
            out += format.mid(i, j - i + 1);
            i = j;
            continue;
        }
        ++next;
        i = j;
    }
    return out;
}
