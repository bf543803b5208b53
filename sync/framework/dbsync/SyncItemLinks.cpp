/*
 * Gathers the ids of copied items, takes each one's partner from the pair lists and rebuilds the
 * partner's links in the destination database. SyncItemLinks adds items whose rows are still
 * marked to those of the current run and makes one pass per direction through CopyItemLinks, which
 * hands the lists to RewriteItemLinks. The pair lists of the linked kinds have to be complete by
 * then, because a target without a partner keeps its old link. Marks are cleared after the passes
 * have committed, so a cancelled run leaves them for the next one.
 */
#include "sync/framework/dbsync/SyncItemLinks.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Contact.h"
#include "core/items/ItemLinks.h"
#include "core/items/Links.h"
#include "core/items/SyncInfo.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/ItemID.h"
#include "core/utils/LinkPaths.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/ItemKindSync.h"
#include "sync/framework/dbsync/PairList.h"

#include <QSet>

namespace {

constexpr int LinksText = 1043;

// The kinds whose copies carry links, with the pair lists a link's target
// is looked up in.
constexpr qint32 LinkKinds[] = {DBSyncKind::Contacts,      DBSyncKind::ContactGroups, DBSyncKind::Notes,
                                DBSyncKind::NoteTabs,      DBSyncKind::Events,        DBSyncKind::ToDos,
                                DBSyncKind::PassEntries,   DBSyncKind::PassGroups,    DBSyncKind::CollectedContacts,
                                DBSyncKind::CollectedGroups};

// Contacts and contact groups share their four lists, and password entries and groups their two,
// so either type is found whichever list holds the pair. An unlisted type gives no kinds, and its
// links stay unchanged.
std::vector<qint32> KindsOfType(int ItemType) {
    switch (ItemType) {
    case itContact:
    case itContGroup: return {DBSyncKind::Contacts, DBSyncKind::ContactGroups, DBSyncKind::CollectedContacts,
                              DBSyncKind::CollectedGroups};
    case itNote: return {DBSyncKind::Notes};
    case itNoteTab: return {DBSyncKind::NoteTabs};
    case itTask: return {DBSyncKind::Events};
    case itToDo: return {DBSyncKind::ToDos};
    case itMessage: return {DBSyncKind::Messages};
    case itPassEntry:
    case itPassGroup: return {DBSyncKind::PassEntries, DBSyncKind::PassGroups};
    default: return {};
    }
}

// The partner of a source id through the first list of the kinds that has it.
qint64 PartnerOf(TDBSyncRun& Run, int ItemType, qint64 ID, bool SourceIsFirst) {
    if (ID <= 0) return 0;
    for (const qint32 kind : KindsOfType(ItemType)) {
        const qint64 p = MapPairedID(ID, &Run.Pairs(kind), SourceIsFirst);
        if (p != 0) return p;
    }
    return 0;
}

// A positive whole number, or 0.
qint64 PathNumber(const QString& Text) {
    // Empty text, letters, "0" and "-3" all give 0, which callers read as "no such part in the
    // link".
    bool ok = false;
    const qint64 n = Text.toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

} // namespace

// The links must still carry ids of the source database. A short link does not say which database
// its id belongs to, so a link that was already rewritten would have its new id looked up as a
// source id.
void RewriteItemLinks(TDBSyncRun& Run, TDB& SourceDB, bool SourceIsFirst, TLinkList& Links) {
    for (qsizetype i = 0; i < Links.Count(); ++i) {
        TLink& link = *Links.Get(i);
        const QString text = link.Link();
        if (text.isEmpty() || IsFilePath(text)) continue;
        QString full = text;
        if (!text.startsWith(u'/')) {
            const QString database = GetItemLinkDatabase(text);
            // Full links count only if they name the source database; the pair lists know nothing
            // about ids of a third one.
            if (database.isEmpty() || CompareTextNatural(database, SourceDB.DatabaseName()) != 0) continue;
        } else {
            // A short link parses as the full one of the source database.
            full = QStringLiteral("vexa://") + SourceDB.DatabaseName() + text;
        }
        const int type = GetItemLinkType(full);
        const qint64 id = GetItemLinkID(full);
        if (type < 0 || id <= 0) continue;
        const qint64 partner = PartnerOf(Run, type, id, SourceIsFirst);
        // A target without a partner keeps the link as it was.
        if (partner == 0) continue;
        QString mapped = u'/' + ItemLinkModuleWord(type) + u'/' + QString::number(partner);
        if (type == itNote) {
            // Page and anchor follow only as far as partners exist. If note 12, page 5 and anchor
            // 3 are paired with 40, 50 and 60, the link ends in "/40/50/60"; without a partner for
            // the page it ends in "/40", and the anchor is not looked at, as it would stand in the
            // page's place.
            const qint64 page = PathNumber(GetItemLinkSubID(full));
            const qint64 pagePartner = page ? MapPairedID(page, &Run.Pairs(DBSyncKind::NoteTabs), SourceIsFirst) : 0;
            if (pagePartner != 0) {
                mapped += u'/' + QString::number(pagePartner);
                const qint64 anchor = PathNumber(GetItemLinkAnchorID(full));
                const qint64 anchorPartner =
                    anchor ? MapPairedID(anchor, &Run.Pairs(DBSyncKind::NoteTabAnchors), SourceIsFirst) : 0;
                if (anchorPartner != 0) mapped += u'/' + QString::number(anchorPartner);
            }
        }
        if (mapped != text) link.SetLink(mapped);
    }
}

bool CopyItemLinks(TDBSyncRun& Run, bool SourceIsFirst, const QStringList& CopiedIDs) {
    if (CopiedIDs.isEmpty()) return true;
    TDB& source = SourceIsFirst ? Run.First : Run.Second;
    TDB& target = SourceIsFirst ? Run.Second : Run.First;
    // Scratch owners of the link lists: only their ids matter.
    TContactList sourceOwners(source), targetOwners(target);
    TContact& from = *sourceOwners.AddNew();
    TContact& to = *targetOwners.AddNew();
    // Joins a transaction the caller holds: it then commits or rolls back.
    TWriteTransaction tr(target);
    const qsizetype count = CopiedIDs.size();
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 id = CopiedIDs[i].toLongLong();
        // The type comes from the id itself, so the list of copied ids can mix items of different
        // kinds.
        const int type = int(ItemTypeOfID(id));
        const qint64 partner = PartnerOf(Run, type, id, SourceIsFirst);
        if (partner != 0) {
            from.SetidItem(id);
            to.SetidItem(partner);
            // The two sorts of links take different ways. Text links are read from the partner,
            // whose copied text still names source ids, and are rewritten there. The others are
            // read from the source item and assigned to the partner before the rewrite. The owners
            // need their ids set before the lists load.
            TLinkList text(&to, false), sourceNonText(&from, true), nonText(&to, true);
            text.Load();
            sourceNonText.Load();
            nonText.Assign(sourceNonText, false);
            RewriteItemLinks(Run, source, SourceIsFirst, text);
            RewriteItemLinks(Run, source, SourceIsFirst, nonText);
            // Each list replaces the partner's rows of its kind.
            text.Modified = true;
            nonText.Modified = true;
            text.Store(false);
            nonText.Store(false);
        }
        // The last index equals the total, so five items end at 4 of 4; the lower bound of 1
        // avoids a total of zero for a single item. A cancel after the last item still rolls the
        // whole pass back.
        if (KindItemDone(i, qMax<qsizetype>(count - 1, 1))) {
            tr.Rollback();
            return false;
        }
    }
    tr.Commit();
    return true;
}

void SyncItemLinks(TDBSyncRun& Run) {
    StartKindProgress(LinksText, 2);
    // The items of pair rows still marked from an interrupted run join the
    // ones this run copied.
    QStringList toSecond = Run.CopiedToSecond, toFirst = Run.CopiedToFirst;
    // The sets start with the ids this run copied, so an item that is also marked is not added a
    // second time.
    QSet<QString> seenSecond(toSecond.begin(), toSecond.end()), seenFirst(toFirst.begin(), toFirst.end());
    for (const qint32 kind : LinkKinds) {
        TSyncInfoList& pairs = Run.Pairs(kind);
        for (qsizetype r = 0; r < pairs.Count(); ++r) {
            const TSyncInfo& row = *pairs.Get(r);
            // A matched pair may owe links in both directions, so it joins each pass the direction
            // allows: the first record as a source for Second, the second record as a source for
            // First.
            const bool both = row.Hash() == LinksPending::Matched;
            if (both && DBSyncDirection::ToSecond(Run.Direction)) {
                const QString id = QString::number(row.idLocalRecord());
                if (!seenSecond.contains(id)) {
                    seenSecond.insert(id);
                    toSecond << id;
                }
            }
            if (both && DBSyncDirection::ToFirst(Run.Direction)) {
                const QString id = QString::number(row.idRecord());
                if (!seenFirst.contains(id)) {
                    seenFirst.insert(id);
                    toFirst << id;
                }
            }
            if (row.Hash() == LinksPending::ToSecond) {
                const QString id = QString::number(row.idLocalRecord());
                if (!seenSecond.contains(id)) {
                    seenSecond.insert(id);
                    toSecond << id;
                }
            } else if (row.Hash() == LinksPending::ToFirst) {
                const QString id = QString::number(row.idRecord());
                if (!seenFirst.contains(id)) {
                    seenFirst.insert(id);
                    toFirst << id;
                }
            }
        }
    }
    NextStatusStep();
    // A cancel in either pass returns before the marks are cleared, so the items can be found
    // again through their rows.
    if (DBSyncDirection::ToSecond(Run.Direction) && !CopyItemLinks(Run, true, toSecond)) return;
    NextStatusStep();
    if (DBSyncDirection::ToFirst(Run.Direction) && !CopyItemLinks(Run, false, toFirst)) return;
    // The links are in: the marks go, the rows' stamps stay.
    for (const qint32 kind : LinkKinds) {
        TSyncInfoList* pairs = Run.OpenedPairs(kind);
        if (!pairs || pairs->Count() == 0) continue;
        TDB& db = pairs->DB();
        TWriteTransaction tr(db);
        // Updates the Hash column directly instead of storing the list, and the three key columns
        // keep it to the rows of this pair list.
        TSQL& sql = *db.PrepareWriteSQL(1, QStringLiteral("update SyncInfoView set Hash=0 where SyncType=:P0 and "
                                                          "idDevice=:P1 and idDatabase=:P2 and (Hash=:P3 or Hash=:P4 or Hash=:P5)"));
        sql.Params()[0].SetAsInteger(int(pairs->SyncType()));
        sql.Params()[1].SetAsInteger(pairs->idDevice());
        sql.Params()[2].SetAsInteger(pairs->idDatabase());
        // A mark that the direction did not serve goes in as -1, so its rows keep it in the
        // database. A run from First to Second clears ToSecond and leaves ToFirst and Matched, as
        // the way back has not been done.
        sql.Params()[3].SetAsInteger(DBSyncDirection::ToSecond(Run.Direction) ? LinksPending::ToSecond : -1);
        sql.Params()[4].SetAsInteger(DBSyncDirection::ToFirst(Run.Direction) ? LinksPending::ToFirst : -1);
        sql.Params()[5].SetAsInteger(Run.Direction == DBSyncDirection::BothWays ? LinksPending::Matched : -1);
        sql.ExecQuery();
        tr.Commit();
        for (qsizetype r = 0; r < pairs->Count(); ++r)
            if (pairs->Get(r)->Hash() == LinksPending::ToSecond || pairs->Get(r)->Hash() == LinksPending::ToFirst ||
                pairs->Get(r)->Hash() == LinksPending::Matched)
                pairs->Get(r)->SetHash(LinksPending::None);
    }
}
