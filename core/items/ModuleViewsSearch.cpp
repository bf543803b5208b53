// The body snippet of a search result.
#include "core/items/ModuleViews.h"

#include "core/items/BaseTask.h"
#include "core/items/Contact.h"
#include "core/items/VexaItem.h"

#include <QHash>

namespace {

// The text of HTML without its tags and with its character references
// decoded; any thread, no document built.
QString ModuleViewsSearchPlain(const QString& HTML) {
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral(" ")}};
    QString out;
    out.reserve(HTML.size());
    for (qsizetype i = 0; i < HTML.size(); ++i) {
        const QChar c = HTML[i];
        if (c == u'<') {
            const qsizetype end = HTML.indexOf(u'>', i);
            if (end < 0) break;
            i = end;
            continue;
        }
        if (c == u'&') {
            const qsizetype end = HTML.indexOf(u';', i);
            if (end > i + 1 && end - i <= 10) {
                const QString name = HTML.mid(i + 1, end - i - 1);
                QString decoded;
                if (name.startsWith(u'#')) {
                    bool ok = false;
                    const uint cp = name.size() > 1 && (name[1] == u'x' || name[1] == u'X')
                                        ? name.mid(2).toUInt(&ok, 16)
                                        : name.mid(1).toUInt(&ok, 10);
                    if (ok && cp > 0 && cp <= 0x10FFFF) decoded = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
                } else {
                    decoded = named.value(name.toLower());
                }
                if (!decoded.isEmpty()) {
                    out += decoded;
                    i = end;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QString MakeSnippet(const QString& HTML) {
    constexpr qsizetype limit = 255;
    constexpr qsizetype kept = 252;
    QString text = ModuleViewsSearchPlain(HTML).trimmed();
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t') c = u' ';
    if (text.size() <= limit) return text;
    qsizetype cut = kept;
    // Never half of a surrogate pair.
    if (text[cut - 1].isHighSurrogate()) --cut;
    QString head = text.left(cut);
    while (!head.isEmpty() && head.back() == u' ')
        head.chop(1);
    return head + QStringLiteral("...");
}

QString GetItemSnippet(TVexaItem& Item) {
    switch (Item.ItemType()) {
    case itContact:
    case itContGroup:
        return MakeSnippet(static_cast<TContact&>(Item).GetNotesHTML());
    case itTask:
    case itToDo:
        return MakeSnippet(static_cast<TBaseTask&>(Item).TextHTML());
    default:
        return QString();
    }
}
