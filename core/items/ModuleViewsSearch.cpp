// The search results' view and the body snippet of a result.
#include "core/items/ModuleViews.h"
#include "core/items/ModuleViews_p.h"

#include "core/items/BaseTask.h"
#include "core/items/Category.h"
#include "core/items/Contact.h"
#include "core/items/ItemHelpers.h"
#include "core/items/MailSeam.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/VexaItem.h"
#include "core/utils/LangText.h"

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

namespace {

// The texts of a note's pages, joined by blanks; the pages are read without
// their formatting when the note holds none yet.
QString ModuleViewsSearchNotePages(TNote& Note) {
    if (Note.Tabs().Count() == 0 && Note.idItem() != 0) Note.LoadTabs(false);
    QStringList texts;
    for (qsizetype i = 0; i < Note.Tabs().Count(); ++i)
        texts << Note.Tabs().Get(i)->Text();
    return texts.join(u' ');
}

// Where a result lives: a contact's groups, a group's parent group, a
// note's path, an event's or to-do's location.
QString ModuleViewsSearchPlace(TVexaItem& Item) {
    switch (Item.ItemType()) {
    case itContact: return static_cast<TContact&>(Item).GetGroupNames();
    case itContGroup: {
        TVexaItem* parent = Item.GetParent();
        return parent ? parent->Subject() : QString();
    }
    case itNote: return Item.GetPath();
    case itTask:
    case itToDo: return static_cast<TBaseTask&>(Item).Location();
    default: return QString();
    }
}

QString ModuleViewsSearchCategory(TVexaItem& Item) {
    if (Item.ItemType() != itTask && Item.ItemType() != itToDo) return QString();
    TCategory& category = static_cast<TBaseTask&>(Item).Category();
    return category.idCategory() == 0 ? QString() : category.GetName();
}

} // namespace

QString GetItemSnippet(TVexaItem& Item) {
    switch (Item.ItemType()) {
    case itContact:
    case itContGroup:
        return MakeSnippet(static_cast<TContact&>(Item).GetNotesHTML());
    case itNote:
        return MakeSnippet(ModuleViewsSearchNotePages(static_cast<TNote&>(Item)));
    case itTask:
    case itToDo:
        return MakeSnippet(static_cast<TBaseTask&>(Item).TextHTML());
    case itMessage:
        return MakeSnippet(MessageBodyText(Item));
    case itPassEntry:
        return MakeSnippet(static_cast<TPassEntry&>(Item).GetNotesHTML());
    default:
        return QString();
    }
}

// --- Search results --------------------------------------------------------------------------

TSearchView::TSearchView(TDB& DB) : TKeyedView(DB, 10) {
    SetDefSortField(0);
}

QString TSearchView::GetName(qint32 idField) {
    switch (idField) {
    case 1001: return GetLangStr(2800);
    case 1002: return GetLangStr(1902);
    case 1003: return GetLangStr(2801);
    case 1004: return GetLangStr(2810);
    case 1005: return GetLangStr(1916);
    case 1006: return GetLangStr(2304);
    case 1008: return GetLangStr(406);
    case 1010: return GetLangStr(225);
    case 1099: return GetLangStr(123);
    default: return QString();
    }
}

TViewSortKey TSearchView::FieldKey(TVexaItem& Item, qint32 idField) {
    switch (idField) {
    case 1001: return ModuleViewsNumberKey(ItemTypeSortKey(Item.idItem()));
    case 1003: return ModuleViewsNumberKey(Item.Created().Value());
    case 1004: return ModuleViewsTextKey(ModuleViewsSearchPlace(Item));
    case 1005: return ModuleViewsTextKey(ModuleViewsSearchCategory(Item));
    case 1006: return ModuleViewsTextKey(Item.GetAttachmentNames());
    case 1008: return ModuleViewsNumberKey(Item.LastChanged().Value());
    case 1010: return ModuleViewsTextKey(Item.GetTags());
    case 1099: return ModuleViewsTextKey(GetItemSnippet(Item));
    default:
        // Replies and forwards of a message sort with the message itself.
        return ModuleViewsTextKey(Item.ItemType() == itMessage ? ReplySubject(MessageSubject(Item), true)
                                                                : Item.Subject());
    }
}
