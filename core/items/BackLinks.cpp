/*
 * Finds the items tied to an item by links, and carries a changed subject into the visible text of
 * links to it. UpdateItemBackLinks forms the old and new link names, asks GetItemReferences for
 * the items that link in their text, splits their ids by item type, then loads, rewrites and
 * stores each kind. HTML goes through RewriteBackLinksHTML and note pages through
 * RewriteBackLinksRTF. Both compare the visible text with the old name, so a link the user worded
 * differently keeps its text. The old subject has to be passed in, because the item already
 * carries the new one.
 */
#include "core/items/BackLinks.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/VexaItem.h"
#include "core/utils/ItemID.h"
#include "core/utils/RtfText.h"

#include <QStringList>
#include <algorithm>
#include <set>

namespace {

// The short link of the item that link rows keep; a page's links start
// with its note's link.
QString BackLinksTarget(TVexaItem& Item) {
    TDB& db = Item.DB();
    if (Item.ItemType() == itNoteTab)
        return GetItemLinkStored(GetItemLink(db, itNote, Item.idParent()), db);
    return GetItemLinkStored(Item.GetLink(), db);
}

// The end in Text of the first Count characters from Start, CR LF not
// counted; -1 when the text is shorter.
qsizetype BackLinksRawEnd(const QString& Text, qsizetype Start, qsizetype End, qsizetype Count) {
    // For "a", CR LF, "b c" and a Count of 2 the result is Start + 4: the line break is stepped
    // over without being counted. A break straight after the last counted character stays outside
    // the range.
    qsizetype p = Start;
    while (Count > 0) {
        if (p + 1 < End && Text[p] == u'\r' && Text[p + 1] == u'\n') {
            p += 2;
            continue;
        }
        if (p >= End) return -1;
        ++p;
        --Count;
    }
    return p;
}

// Between the link and its closing quote: nothing (the item itself) or a
// path below it. A longer identifier behind the same digits is another item.
bool BackLinksBelow(QStringView Rest) {
    return Rest.isEmpty() || Rest.startsWith(u'/');
}

// Called for loaded items whether or not a link was rewritten, so the flags decide if anything is
// written. The transaction opened here is the one that Store(true) relies on.
void BackLinksStoreOwn(TVexaItem& Item) {
    if (!Item.Modified() && !Item.UserDataModified()) return;
    TDB& db = Item.DB();
    TWriteTransaction tr(db);
    Item.Store(true);
    tr.Commit();
}

// Shared by contacts and password entries, whose texts are numbered fields. Skip takes a field
// index and returns true for a field that must not be read as HTML.
template <class TItem, class TSkip>
void BackLinksRewriteFields(TItem& Item, qsizetype Count, const TBackLinkRename& Rename, const QString& Prefix,
                            TSkip&& Skip) {
    for (qsizetype i = 0; i < Count; ++i) {
        if (Skip(i)) continue;
        QString html = Item.GetFieldHTML(i);
        if (html.contains(Prefix) && RewriteBackLinksHTML(html, Rename)) Item.SetFieldHTML(i, html);
        BackLinksStoreOwn(Item);
    }
}

} // namespace

// With BackTextOnly the result holds just the other items that link here in their text. Otherwise
// it also holds the links going out and, for a contact, the assigned to-dos. Duplicates are kept:
// an item linked in both directions appears once with relation 0 and once with relation 1.
std::vector<TItemReference> GetItemReferences(TVexaItem& Item, bool BackTextOnly) {
    std::vector<TItemReference> refs;
    TDB& db = Item.DB();
    // Links to a page are looked up by its note's link, so for a page both the note and the page
    // itself count as "self" and are left out below.
    const qint64 self = Item.ItemType() == itNoteTab ? Item.idParent() : Item.idItem();
    ForEachLinkTo(db, BackLinksTarget(Item), BackTextOnly, [&](qint64, qint64 idItem, const QString&, bool NonText) {
        if (BackTextOnly && (idItem == self || idItem == Item.idItem())) return;
        refs.push_back({idItem, NonText ? 2 : 0});
    });
    if (BackTextOnly) return refs;
    // Text links going out. The non-text ones are excluded here because they are added from the
    // item's own list further down and would otherwise appear twice.
    TSQL& q = *db.PrepareReadSQL(QStringLiteral("select Link from Links where idItem=:P0 and NonText=0"));
    q.Params()[0].SetAsInt64(Item.idItem());
    q.ExecQuery();
    while (!q.Eof()) {
        refs.push_back({GetItemLinkID(q.Fields(0).AsUTF8String()), 1});
        q.Next();
    }
    q.Close();
    if (Item.HasNonTextLinks()) {
        TLinkList& links = Item.GetNonTextLinks();
        for (qsizetype i = 0; i < links.Count(); ++i) refs.push_back({GetItemLinkID(links.Get(i)->Link()), 1});
    }
    // Assignees can also name tasks of another type; the type read from the id keeps just the
    // to-dos.
    if (ItemTypeOfID(Item.idItem()) == itContact) {
        TSQL& a = *db.PrepareReadSQL(QStringLiteral("select idTask from Assignees where idContact=:P0"));
        a.Params()[0].SetAsInt64(Item.idItem());
        a.ExecQuery();
        while (!a.Eof()) {
            const qint64 id = a.Fields(0).AsInt64();
            if (ItemTypeOfID(id) == itToDo) refs.push_back({id, 0});
            a.Next();
        }
        a.Close();
    }
    return refs;
}

void TVexaItem::GetReferencesItemsID(QStringList& IDs, bool BackTextOnly) {
    QStringList ids;
    for (const TItemReference& r : GetItemReferences(*this, BackTextOnly)) ids << QString::number(r.ID);
    IDs = ids;
}

// Has to run while FSubjectOrig still holds the old name: once it equals the subject,
// UpdateItemBackLinks returns without doing anything.
void TVexaItem::UpdateBackLinks() {
    UpdateItemBackLinks(*this, FSubjectOrig);
}

// Works by plain text search, not by parsing: an anchor counts when href is its first attribute
// and the closing quote is followed directly by ">". With further attributes the rest after the
// link starts with a quote, and the anchor is skipped.
bool RewriteBackLinksHTML(QString& HTML, const TBackLinkRename& Rename) {
    const QString prefix = QStringLiteral("<a href=\"") + Rename.Link;
    bool changed = false;
    qsizetype pos = 0;
    while (true) {
        const qsizetype hit = HTML.indexOf(prefix, pos);
        if (hit < 0) break;
        const qsizetype afterLink = hit + prefix.size();
        const qsizetype quote = HTML.indexOf(QLatin1String("\">"), afterLink);
        if (quote < 0) break;
        const qsizetype v = quote + 2;
        const qsizetype end = HTML.indexOf(QLatin1String("</a>"), v);
        if (end < 0) break;
        // Set before the checks so that each "continue" below moves on to a later anchor. It
        // points to the start of the visible text, so it stays valid when a replacement changes
        // the length of that text.
        pos = v;
        const QStringView rest = QStringView(HTML).mid(afterLink, quote - afterLink);
        if (!BackLinksBelow(rest)) continue;
        const QString visible = QString(HTML.mid(v, end - v)).remove(QLatin1String("\r\n"));
        // The whole visible text is the name when the link goes to the item itself or when a page
        // was renamed. Otherwise the link goes to something below the item and just the front part
        // changes: renaming "Plans" to "Ideas" turns "Plans (Monday)" into "Ideas (Monday)".
        if (Rename.Page || rest.isEmpty()) {
            if (visible != Rename.OrigName) continue;
            HTML.replace(v, end - v, Rename.NewName);
        } else {
            if (!visible.startsWith(Rename.OrigName + QStringLiteral(" ("))) continue;
            // The comparison ignored line breaks but the replacement works on the raw text, so the
            // name's end is counted again there. "Old plan" has 8 characters; stored with a CR LF
            // after "Old" it takes up 10, and all 10 are replaced.
            const qsizetype nameEnd = BackLinksRawEnd(HTML, v, end, Rename.OrigName.size());
            if (nameEnd < 0) continue;
            HTML.replace(v, nameEnd - v, Rename.NewName);
        }
        changed = true;
    }
    return changed;
}

// Compares bytes, so the link and both names are first encoded the way the RTF holds them. The
// matching rules are those of RewriteBackLinksHTML, without the allowance for line breaks.
bool RewriteBackLinksRTF(QByteArray& RTF, const TBackLinkRename& Rename) {
    static const QByteArray fieldStart("{\\field{\\*\\fldinst HYPERLINK \"");
    static const QByteArray resultStart("\"}{\\fldrslt \\plain ");
    const QByteArray link = EncodeRTFLinkTarget(Rename.Link);
    const QByteArray oldName = RtfEncodeText(Rename.OrigName);
    const QByteArray newName = RtfEncodeText(Rename.NewName);
    bool changed = false;
    qsizetype pos = 0;
    while (true) {
        const qsizetype field = RTF.indexOf(fieldStart, pos);
        if (field < 0) break;
        // One past the start of this field, so the "continue" paths find the next field rather
        // than this one again.
        pos = field + 1;
        const qsizetype urlStart = field + fieldStart.size();
        const qsizetype result = RTF.indexOf(resultStart, urlStart);
        if (result < 0) break;
        const QByteArray url = RTF.mid(urlStart, result - urlStart);
        // The link may stand anywhere in the address, so text in front of it is accepted. What
        // follows it must be nothing or a path, as in the HTML.
        const qsizetype at = url.isEmpty() ? -1 : url.indexOf(link);
        if (at < 0) continue;
        const QByteArray rest = url.mid(at + link.size());
        if (!rest.isEmpty() && !rest.startsWith('/')) continue;
        const bool subLink = !rest.isEmpty();
        // More control words may follow "\plain ", and the next blank ends them. In "\plain
        // \f0\fs20 Plans}}" the visible text starts after the blank behind "\fs20".
        const qsizetype blank = RTF.indexOf(' ', result + resultStart.size());
        if (blank < 0 || blank >= RTF.size() - 2) break;
        const qsizetype textStart = blank + 1;
        qsizetype end = RTF.indexOf("}}", textStart);
        if (end < 0) break;
        // A backslash before the pair means that its first brace is an escaped character of the
        // name, not the end of the group. For the text "a\}" followed by "}}" the first hit is the
        // escaped brace, and the search from the next byte finds the real end.
        if (RTF[end - 1] == '\\') {
            end = RTF.indexOf("}}", end + 1);
            if (end < 0) break;
        }
        const QByteArray visible = RTF.mid(textStart, end - textStart);
        if (visible.isEmpty()) continue;
        if (Rename.Page || !subLink) {
            if (visible != oldName) continue;
            RTF.replace(textStart, end - textStart, newName);
        } else {
            if (!visible.startsWith(oldName + " (")) continue;
            RTF.replace(textStart, oldName.size(), newName);
        }
        changed = true;
    }
    return changed;
}

// Returns early when the name is unchanged or when there was no old name that a link could show.
// The old name is matched against stored text, so it must be the one the links were made with.
void UpdateItemBackLinks(TVexaItem& Item, const QString& OrigSubject) {
    if (OrigSubject.isEmpty() || Item.Subject() == OrigSubject) return;
    TBackLinkRename rename;
    rename.Link = Item.GetLink();
    rename.OrigName = OrigSubject;
    rename.NewName = Item.Subject();
    if (Item.ItemType() == itNoteTab) {
        // A page's links show the note's title too: in note "Trip", renaming page "Day 1" to "Day
        // 2" replaces "Trip (Day 1)" with "Trip (Day 2)". The link itself is the page's own, which
        // keeps links to the note's other pages unchanged.
        auto* page = dynamic_cast<TNoteTab*>(&Item);
        const QString title = page && page->Note() ? page->Note()->Subject() : QString();
        rename.OrigName = title + QStringLiteral(" (") + OrigSubject + u')';
        rename.NewName = title + QStringLiteral(" (") + Item.Subject() + u')';
        rename.Page = true;
    }
    const std::vector<TItemReference> refs = GetItemReferences(Item, true);
    if (refs.empty()) return;
    QStringList idList;
    for (const TItemReference& r : refs) idList << QString::number(r.ID);
    const QString ids = idList.join(u',');
    TDB& db = Item.DB();
    // The same text that RewriteBackLinksHTML searches for; testing for it first avoids the
    // rewrite for texts without such a link.
    const QString prefix = QStringLiteral("<a href=\"") + rename.Link;

    if (const QString events = FilterIDsByType(ids, itTask); !events.isEmpty()) {
        TTaskList list(db);
        list.Load(events);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TTask* task = list.Get(i);
            // Remembered because the setters run before the second look at it below; if the value
            // differs by then it is put back, so a renamed link does not alter how the event
            // repeats.
            const qint8 repeating = task->Repeating();
            QString title = task->GetSubjectHTML();
            if (title.contains(prefix) && RewriteBackLinksHTML(title, rename)) task->SetTitleHTML(title);
            QString text = task->TextHTML();
            if (text.contains(prefix) && RewriteBackLinksHTML(text, rename)) task->SetTextHTML(text);
            if (task->Repeating() != repeating) task->SetRepeating(repeating);
            BackLinksStoreOwn(*task);
        }
    }
    if (const QString todos = FilterIDsByType(ids, itToDo); !todos.isEmpty()) {
        TToDoList list(db);
        list.Load(todos);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TToDo* todo = list.Get(i);
            QString title = todo->GetSubjectHTML();
            if (title.contains(prefix) && RewriteBackLinksHTML(title, rename)) todo->SetTitleHTML(title);
            QString text = todo->TextHTML();
            if (text.contains(prefix) && RewriteBackLinksHTML(text, rename)) todo->SetTextHTML(text);
            BackLinksStoreOwn(*todo);
        }
    }
    // Just the title is handled here. The text of a note is in its pages, which come next.
    if (const QString notes = FilterIDsByType(ids, itNote); !notes.isEmpty()) {
        TNoteList list(db);
        list.Load(notes);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TNote* note = list.Get(i);
            QString title = note->TitleHTML();
            if (title.contains(prefix) && RewriteBackLinksHTML(title, rename)) note->SetTitleHTML(title);
            BackLinksStoreOwn(*note);
        }
    }
    // Pages are loaded and stored through their note, so the notes that own the linking pages are
    // gathered first. The sets make several pages of one note lead to a single load and a single
    // store.
    if (const QString pages = FilterIDsByType(ids, itNoteTab); !pages.isEmpty()) {
        std::set<qint64> pageIDs;
        std::set<qint64> noteIDs;
        for (const TItemReference& r : refs) {
            if (ItemTypeOfID(r.ID) == itNote) noteIDs.insert(r.ID);
            if (ItemTypeOfID(r.ID) != itNoteTab) continue;
            pageIDs.insert(r.ID);
            const qint64 note =
                db.ReadFieldAsInt64(QStringLiteral("select idNote from NoteTabEditView where idNoteTab=:P0"), r.ID);
            if (note > 0) noteIDs.insert(note);
        }
        QStringList noteList;
        for (const qint64 id : noteIDs) noteList << QString::number(id);
        TNoteList list(db);
        if (!noteList.isEmpty()) list.Load(noteList.join(u','));
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TNote* note = list.Get(i);
            note->LoadTabs(true);
            bool any = false;
            for (qsizetype k = 0; k < note->Tabs().Count(); ++k) {
                TNoteTab* page = note->Tabs().Get(k);
                if (!pageIDs.count(page->idItem())) continue;
                QByteArray rtf = page->FormatedText().Data();
                const bool changed = RewriteBackLinksRTF(rtf, rename);
                if (changed) {
                    // The stream is emptied before writing, or a shorter text would leave the old
                    // tail behind, and then set back to 0 for whoever reads it next.
                    page->FormatedText().Clear();
                    page->FormatedText().Write(rtf.constData(), rtf.size());
                    page->FormatedText().SetPosition(0);
                    any = true;
                }
                // Set in both directions: a listed page in which nothing matched is marked as
                // unmodified.
                page->SetModified(changed);
            }
            if (!any) continue;
            TWriteTransaction tr(db);
            note->Tabs().Store(true);
            tr.Commit();
        }
    }
    for (const TItemType kind : {itContact, itContGroup}) {
        const QString kindIDs = FilterIDsByType(ids, kind);
        if (kindIDs.isEmpty()) continue;
        // A list is made for one value of the collected flag, so the same ids are loaded once with
        // each value.
        for (const bool collected : {false, true}) {
            TContactList list(db, kind == itContGroup, collected);
            list.Load(kindIDs);
            for (qsizetype i = 0; i < list.Count(); ++i) {
                TContact* contact = list.Get(i);
                BackLinksRewriteFields(*contact, list.Fields().EnabledCount(), rename, prefix,
                                       [](qsizetype) { return false; });
            }
        }
    }
    if (const QString entries = FilterIDsByType(ids, itPassEntry); !entries.isEmpty()) {
        TPassEntryList list(db);
        list.Load(entries);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            // The field definitions come from the entry itself, while contacts use those of their
            // list.
            TPassEntry* entry = list.Get(i);
            // Masked values are plain text: they hold no links.
            BackLinksRewriteFields(*entry, entry->Fields().EnabledCount(), rename, prefix,
                                   [entry](qsizetype k) { return entry->Fields().Get(k)->Masked(); });
        }
    }
}
