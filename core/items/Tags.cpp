/*
 * Reads and rewrites the comma-separated Tags texts of several item kinds, and keeps the
 * program-wide tag lists in step with them. The queries fetch whole tag texts and the splitting
 * and matching happen in memory, without regard to case, because SQL alone can't tell a whole
 * entry from part of one. A rename first collects the changed rows of a kind, then updates them,
 * and after the transaction carries the new name into TagNames, TagColors and TagShortcuts.
 * Colours travel between the TagColors table and the list of the same name, with TagColorsChanged
 * deciding whether a store writes at all.
 */
#include "core/items/Tags.h"

#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/items/MailSeam.h"
#include "core/items/VexaItem.h"
#include "core/items/WriteTransaction.h"
#include "core/settings/Modules.h"
#include "core/settings/Tags.h"
#include "core/utils/ItemID.h"

#include <QHash>
#include <vector>

namespace {

// The order here is the order in which GetTagUsage first meets tags and FindItemsByTag lists
// identifiers. Those two skip kinds whose module is off; RenameTag goes through all of them, so a
// module switched on later doesn't bring the old name back.
constexpr TItemType TagsKinds[] = {itContact, itContGroup, itNote, itTask, itToDo, itMessage, itPassEntry};

// Split at every "," without quote handling, parts trimmed, empty ones dropped.
QStringList TagsSplit(const QString& text) {
    QStringList result;
    for (const QString& part : text.split(u','))
        if (const QString t = part.trimmed(); !t.isEmpty()) result << t;
    return result;
}

// A new tag text as an item's tag setter makes it.
QString TagsNormalize(const QString& value) {
    // Spaces and semicolons separate tags just as commas do, so one input can become several tags:
    // "a, b;c d" turns into "a,b,c,d", and a quoted "my tag" into "my,tag".
    QString text = value;
    text.remove(u'"');
    text.replace(QLatin1String(", "), QLatin1String(","));
    text.replace(u' ', u',');
    text.replace(u';', u',');
    return TagsSplit(text).join(u',');
}

// The column order matters to the callers: with the identifier the tag text is field 1, without it
// field 0. Messages get no Status condition even when liveOnly is set.
QString TagsSelect(TItemType kind, bool liveOnly, bool withID = true) {
    QString sql = QStringLiteral("select %1Tags from %2 where Tags<>''")
                      .arg(withID ? ItemTypeIDColumn(kind) + u',' : QString(), ItemTypeEditView(kind));
    if (liveOnly && kind != itMessage) sql += QStringLiteral(" and Status<>1");
    return sql;
}

// An update the trigger refuses for an item the login may read but not change.
bool TagsIsRefusal(const EIBError& e) {
    // The pointer form of the cast yields null for another exception type, where a reference cast
    // would throw. A refusal may also arrive as a general error, so the message text is the second
    // test.
    return dynamic_cast<const EIBInterBaseRoleError*>(&e) != nullptr ||
           e.Message().contains(QLatin1String("No rights to perform operation"));
}

// A pending row update, held in memory so that the read query is closed before the first write of
// its kind.
struct TTagsChange {
    qint64 id;
    QString tags;
};

} // namespace

void GetTagUsage(TDB& DB, TTagUsage& List) {
    List.clear();
    // Tag (folded) -> its entry in List.
    QHash<QString, qsizetype> index;
    // Many items carry the same tag text: each text is parsed once, into
    // the entries it counts (each once).
    QHash<QString, QList<qsizetype>> parsed;
    // Runs parallel to List: counts[i] belongs to List[i], so both must grow together. With the
    // texts "Work,Home" twice and "work" once, the result is Work 3 and Home 2, in the spelling
    // met first.
    std::vector<int> counts;
    for (TItemType kind : TagsKinds) {
        if (!IsModuleEnabled(kind)) continue;
        TSQL& q = *DB.ExecReadSQL(TagsSelect(kind, true, false));
        for (; !q.Eof(); q.Next()) {
            const QString text = q.Fields(0).AsUTF8String();
            auto hit = parsed.constFind(text);
            if (hit == parsed.constEnd()) {
                QList<qsizetype> entries;
                for (const QString& tag : TagsSplit(text)) {
                    const QString key = tag.toCaseFolded();
                    auto it = index.constFind(key);
                    if (it == index.constEnd()) {
                        it = index.insert(key, List.size());
                        List.append({tag, 0});
                        counts.push_back(0);
                    }
                    // A text such as "Work,work" folds to the same entry twice; the check keeps
                    // that row from counting double.
                    if (!entries.contains(*it)) entries << *it;
                }
                // From here hit points at the stored entry in both cases, so the counting loop
                // below runs for new and known texts alike.
                hit = parsed.insert(text, entries);
            }
            for (const qsizetype i : *hit)
                ++counts[size_t(i)];
        }
        q.Close();
    }
    for (qsizetype i = 0; i < List.size(); ++i)
        List[i].second = counts[size_t(i)];
}

QString FindItemsByTag(TDB& DB, const QString& Tag) {
    // Tested on the untrimmed text, since trimming removes the CR and would leave a blank tag that
    // finds nothing.
    const bool any = Tag == QLatin1String("\r");
    const QString tag = Tag.trimmed();
    if (!any && tag.isEmpty()) return QString();
    QStringList ids;
    for (TItemType kind : TagsKinds) {
        if (!IsModuleEnabled(kind)) continue;
        TSQL& q = *DB.ExecReadSQL(TagsSelect(kind, true));
        for (; !q.Eof(); q.Next()) {
            bool hit = any;
            const QString text = hit ? QString() : q.Fields(1).AsUTF8String();
            // The text holds every entry: one without the tag in it needs no parsing.
            if (!hit && text.contains(tag, Qt::CaseInsensitive))
                for (const QString& entry : TagsSplit(text))
                    if (entry.compare(tag, Qt::CaseInsensitive) == 0) {
                        // Equality decides, not containment: "art" lies inside "party" and passes
                        // the quick check above, yet it isn't that item's tag.
                        hit = true;
                        break;
                    }
            if (hit) ids << QString::number(q.Fields(0).AsInt64());
        }
        q.Close();
    }
    return ids.join(u',');
}

void RenameTag(TDB& DB, const QString& OldTag, const QString& NewTag) {
    const QString oldTag = OldTag.trimmed();
    // The new name may hold several tags after this. "a b" becomes "a,b" and takes the place of
    // the one old entry in the text.
    const QString newTag = TagsNormalize(NewTag);
    if (oldTag.isEmpty()) return;
    QList<qint64> messages;
    InWriteTransaction(DB, false, [&] {
        std::vector<TTagsChange> changes;
        // Trashed rows are included as well (liveOnly is false), so an item restored later carries
        // the new name.
        for (TItemType kind : TagsKinds) {
            changes.clear();
            TSQL& q = *DB.ExecReadSQL(TagsSelect(kind, false));
            for (; !q.Eof(); q.Next()) {
                const QString before = q.Fields(1).AsUTF8String();
                // The text holds every entry: one without the tag in it needs no parsing.
                if (!before.contains(oldTag, Qt::CaseInsensitive)) continue;
                QStringList entries = TagsSplit(before);
                qsizetype at = -1;
                for (qsizetype i = 0; i < entries.size() && at < 0; ++i)
                    if (entries[i].compare(oldTag, Qt::CaseInsensitive) == 0) at = i;
                if (at < 0) continue;
                if (newTag.isEmpty())
                    entries.removeAt(at);
                else
                    entries[at] = newTag;
                // Every reader splits at "," without quotes: the entries are joined plainly.
                QString after = entries.join(u',');
                // The comparison is case-sensitive, so renaming "work" to "Work" is written, while
                // a rename that alters nothing leaves the row and its LastChanged alone.
                if (after != before) changes.push_back({q.Fields(0).AsInt64(), std::move(after)});
            }
            q.Close();
            if (changes.empty()) continue;
            TSQL& u =
                *DB.PrepareWriteSQL(1, QStringLiteral("update %1 set Tags=:P0,LastChanged=current_timestamp "
                                                      "where %2=:P1")
                                           .arg(ItemTypeEditView(kind), ItemTypeIDColumn(kind)));
            for (const TTagsChange& c : changes) {
                u.Params()[0].SetAsUTF8String(c.tags);
                u.Params()[1].SetAsInt64(c.id);
                try {
                    u.ExecQuery();
                } catch (const EIBError& e) {
                    // The engine undid only this statement: the item keeps its tags, the rest go on.
                    if (!TagsIsRefusal(e)) throw;
                    continue;
                }
                // Noted after the update has succeeded, so a message whose change was refused
                // isn't announced.
                if (kind == itMessage) messages << c.id;
            }
        }
    });
    // The shared lists change after the database work, so an exception that leaves the transaction
    // step finds them untouched.
    TagNames.Remove(oldTag);
    for (const QString& part : TagsSplit(newTag))
        TagNames.Add(part);
    for (TNameValueList* list : {&TagColors, &TagShortcuts}) {
        const QList<std::pair<QString, QString>> entries = list->Entries();
        QString oldValue;
        bool hadOld = false;
        // Walks down to index 0, so if several entries match, the value of the first one in the
        // list is kept.
        for (qsizetype i = entries.size() - 1; i >= 0; --i)
            if (entries[i].first.compare(oldTag, Qt::CaseInsensitive) == 0) {
                hadOld = true;
                oldValue = entries[i].second;
            }
        // The renamed tag's own value replaces whatever the new name had. A rename that differs in
        // case alone is left out here, as both names then mean the same entry.
        if (!newTag.isEmpty() && newTag.compare(oldTag, Qt::CaseInsensitive) != 0) list->Remove(newTag);
        if (hadOld) {
            list->Remove(oldTag);
            if (!newTag.isEmpty()) list->SetValue(newTag, oldValue);
        }
    }
    MessageTagsChanged(DB, messages);
}

void LoadTagColors(TDB& DB) {
    QStringList lines;
    TSQL& q = *DB.ExecReadSQL(QStringLiteral("select Tag,Color from TagColors"));
    for (; !q.Eof(); q.Next())
        lines << q.Fields(0).AsUTF8String() + TNameValueList::Separator +
                     QString::number(q.Fields(1).AsInteger());
    q.Close();
    TagColors.Assign(lines);
    // Cleared after Assign, so that filling the list from the table doesn't count as a change to
    // be written back.
    TagColorsChanged = false;
}

void StoreTagColors(TDB& DB) {
    if (!TagColorsChanged) return;
    const QList<std::pair<QString, QString>> entries = TagColors.Entries();
    InWriteTransaction(DB, false, [&] {
        // The table is replaced as a whole. Delete and inserts share one transaction, so a failing
        // insert can't leave it half filled; an empty list simply leaves it empty.
        DB.ExecWriteSQL(1, QStringLiteral("delete from TagColors"), true);
        if (entries.isEmpty()) return;
        TSQL& ins =
            *DB.PrepareWriteSQL(1, QStringLiteral("insert into TagColors (Tag,Color) values(:P0,:P1)"));
        for (const auto& [tag, value] : entries) {
            if (!TagNames.Contains(tag)) continue;
            ins.Params()[0].SetAsUTF8String(tag);
            ins.Params()[1].SetAsInteger(value.toInt());
            ins.ExecQuery();
        }
    });
}

void SetTagColor(TDB& DB, const QString& Tag, int Color) {
    const QString value = Color == NoTagColor ? QString() : QString::number(Color);
    // An equal colour ends the call unless an earlier change is still marked, in which case the
    // store below gets another chance to write it.
    if (value == TagColors.Value(Tag) && !TagColorsChanged) return;
    TagColors.SetValue(Tag, value);
    // Must come before StoreTagColors, which skips colours whose tag isn't in TagNames.
    TagNames.Add(Tag);
    StoreTagColors(DB);
}

int GetTagShortcut(const QString& Tag) {
    bool ok = false;
    // A value that isn't a number, an empty one included, fails to parse and reads as 0, the same
    // 0 that SetTagShortcut turns into an empty text.
    const int key = TagShortcuts.Value(Tag).toInt(&ok);
    return ok ? key : 0;
}

void SetTagShortcut(const QString& Tag, int Key) {
    TagShortcuts.SetValue(Tag, Key == 0 ? QString() : QString::number(Key));
}
