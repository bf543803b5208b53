/*
 * Syncs the attachments of one parent kind between two databases, after the parents themselves
 * were paired, since parent ids are translated through ParentPairs. It first reads light infos of
 * both sides and sorts the pair rows by them, then loads only the attachments that are new or
 * changed. Copies are stored at once inside the two open transactions; deletions and pair rows
 * follow at the end. Leaving early, by a cancel or an exception, therefore rolls the copies back.
 */
#include "sync/framework/dbsync/SyncAttachments.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/platform/VexaError.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/PairList.h"

#include <QHash>
#include <unordered_map>
#include <unordered_set>

namespace {

// Live parents of an item type; messages keep another status and identities none.
std::unordered_set<qint64> LiveParents(TDB& DB, TItemType ParentItemType) {
    TVexaItemInfoList parents;
    parents.Load(DB, ParentItemType, ParentItemType == itMessage ? QString() : QStringLiteral("Status=0"), true);
    std::unordered_set<qint64> ids;
    ids.reserve(size_t(parents.Count()));
    for (qsizetype i = 0; i < parents.Count(); ++i) ids.insert(parents.Get(i)->idItem);
    return ids;
}

// ByID points into Infos, so Infos must not be loaded again while the map is in use.
struct TAttachmentSide {
    TVexaItemInfoList Infos;
    std::unordered_map<qint64, const TVexaItemInfo*> ByID;
    // Present, but with a parent outside the run (in the trash): neither
    // copied nor taken as gone.
    std::unordered_set<qint64> Out;

    // Each attachment lands in either Out or ByID. An id found in neither no longer exists, which
    // the pre-pass takes as a deletion.
    void Load(TDB& DB, TItemType ParentItemType) {
        Infos.Load(DB, itAttachment, QStringLiteral("ItemType=%1").arg(int(ParentItemType)), true);
        std::unordered_set<qint64> live;
        // Without attachments the parents need not be read.
        const bool filtered = ParentItemType != itMailIdentity && Infos.Count() > 0;
        if (filtered) live = LiveParents(DB, ParentItemType);
        ByID.reserve(size_t(Infos.Count()));
        for (qsizetype i = 0; i < Infos.Count(); ++i) {
            const TVexaItemInfo* info = Infos.Get(i);
            if (filtered && !live.count(info->idParent)) Out.insert(info->idItem);
            else ByID[info->idItem] = info;
        }
    }
};

// The attachments of the wanted ids, without their contents, in one pass
// over the kind's rows (the order of the rows).
void LoadWanted(TAttachmentList& List, TItemType ParentItemType, const std::unordered_set<qint64>& Wanted) {
    if (Wanted.empty()) return;
    TSQL& q = *List.DB().PrepareReadSQL(QStringLiteral("select %1 from AttachmentFullView where ItemType=:P0")
                                            .arg(QLatin1String(TAttachmentList::LoadFields)));
    q.Params()[0].SetAsInteger(int(ParentItemType));
    q.ExecQuery();
    while (!q.Eof()) {
        if (Wanted.count(q.Fields(0).AsInt64())) List.AddNew()->LoadFromSQL(q);
        q.Next();
    }
    q.Close();
}

// The number comes first, so the first bar always ends it and a bar in the file name cannot cause
// a clash: parent 12 and "a|b.txt" give "12|a|b.txt".
QString AttachmentKey(const QString& FileName, qint64 FirstParent) {
    return QString::number(FirstParent) + u'|' + FileName;
}

} // namespace

// Parents are compared through their pair row, not by equal ids, as the two databases number their
// items separately.
bool SameAttachment(const TAttachment& Second, const TAttachment& First, const TSyncInfoList& ParentPairs) {
    return Second.FileName() == First.FileName() && ParentPairs.FindIDs(Second.idParent, First.idParent);
}

// A ParentID other than 0 is taken as already translated to the target's database; with 0 the
// parent is looked up through ParentPairs.
void CopyAttachment(TAttachment& Source, TAttachment& Target, qint64 ParentID, const TSyncInfoList& ParentPairs,
                    bool FromFirst, TItemType ParentItemType, const TSyncInfoList* CIDPairs) {
    const qint64 parent = ParentID != 0 ? ParentID : MapPairedID(Source.idParent, &ParentPairs, FromFirst);
    // In SyncAttachments this error leaves through the transactions and undoes the copies made so
    // far for this parent kind.
    if (parent == 0) throw EVexaError(QStringLiteral("Attachment sync error."));
    // Assign brings the contents of an attachment kept in the database and
    // only the path of one that names a file outside.
    Target.Assign(Source, false);
    // Set after Assign, so that the target's own parent id is the one stored.
    Target.idParent = parent;
    // The number after "cid:" is an id of the source's database. If 12 is paired with 40, "cid:12"
    // becomes "cid:40"; a text that is no number, or an id without a partner, stays as it is.
    if (ParentItemType == itNote && CIDPairs && Target.CID.startsWith(QLatin1String("cid:"))) {
        bool ok = false;
        const qint64 tab = Target.CID.mid(4).toLongLong(&ok);
        const qint64 partner = ok ? MapPairedID(tab, CIDPairs, FromFirst) : 0;
        if (partner != 0) Target.CID = QStringLiteral("cid:") + QString::number(partner);
    }
    // Both sides then carry the same stamp, so if the pair row is lost in an interrupted run, the
    // next one matches the two and MatchedCopyWay copies nothing.
    Target.LastChanged = Source.LastChanged;
    Target.Modified = true;
    Target.Store(true);
}

void SyncAttachments(TDB& First, TDB& Second, TItemType ParentItemType, const TSyncInfoList& ParentPairs,
                     quint8 Direction, bool DeleteItems, TSyncType SyncType, const TSyncInfoList* CIDPairs) {
    // Taken before anything is read: an attachment changed while the run works is later than its
    // row's stamp and is picked up by the next run.
    const TDateTime stamp = TDateTime::Now();
    StartKindProgress(DBSyncText::Attachments, 5);
    std::unique_ptr<TSyncInfoList> pairsOwner =
        OpenPairList(DBSyncKind::Attachments(int(ParentItemType)), First, Second, SyncType);
    TSyncInfoList& Pairs = *pairsOwner;
    TAttachmentSide first, second;
    first.Load(First, ParentItemType);
    second.Load(Second, ParentItemType);

    // Pre-pass, from the last row: rows are only marked here and go with
    // the pair list's store, after the deletions they stand for.
    TPairMarks marks;
    std::vector<qint64> deleteFirst, deleteSecond;
    // These maps hold the rows that stay, by the id on each side. An id found there is not treated
    // as new later.
    std::unordered_map<qint64, qsizetype> rowOfFirst, rowOfSecond;
    std::unordered_set<qint64> gone; // ids taken out for deletion
    for (qsizetype r = Pairs.Count() - 1; r >= 0; --r) {
        const TSyncInfo& row = *Pairs.Get(r);
        const qint64 idFirst = row.idLocalRecord(), idSecond = row.idRecord();
        // The rows come from last to first, so the last one of an id is kept and earlier ones
        // sharing either id are dropped.
        if (rowOfFirst.count(idFirst) || rowOfSecond.count(idSecond)) {
            marks.Mark(r);
            continue;
        }
        // A row of an attachment whose parent sits in the trash stays as it is.
        if (first.Out.count(idFirst) || second.Out.count(idSecond)) {
            rowOfFirst[idFirst] = r;
            rowOfSecond[idSecond] = r;
            continue;
        }
        const bool hasFirst = first.ByID.count(idFirst) != 0, hasSecond = second.ByID.count(idSecond) != 0;
        if (hasFirst && hasSecond) {
            rowOfFirst[idFirst] = r;
            rowOfSecond[idSecond] = r;
            continue;
        }
        // The second partner is gone. If the deletion is not carried, the first attachment lands
        // neither in a row map nor in gone, so it loads below as a new one and can be created in
        // the second again.
        if (hasFirst && DeleteItems && DBSyncDirection::ToFirst(Direction)) {
            deleteFirst.push_back(idFirst);
            gone.insert(idFirst);
        }
        if (hasSecond && DeleteItems && DBSyncDirection::ToSecond(Direction)) {
            deleteSecond.push_back(idSecond);
            gone.insert(idSecond);
        }
        // Reached when at least one partner is gone, also when both are.
        marks.Mark(r);
    }
    NextStatusStep();

    // What loads: everything without a row, and both partners of a row
    // changed on either side since it was stored.
    std::unordered_set<qint64> wantFirst, wantSecond;
    // Ids in gone are left out, or an attachment about to be deleted would be copied to the other
    // side as new.
    for (const auto& [id, info] : first.ByID)
        if (!rowOfFirst.count(id) && !gone.count(id)) wantFirst.insert(id);
    for (const auto& [id, info] : second.ByID)
        if (!rowOfSecond.count(id) && !gone.count(id)) wantSecond.insert(id);
    for (const auto& [idFirst, r] : rowOfFirst) {
        const TSyncInfo& row = *Pairs.Get(r);
        const auto f = first.ByID.find(idFirst);
        const auto s = second.ByID.find(row.idRecord());
        // Rows kept for a parent in the trash are in the map too, but have no info on that side
        // and are passed over.
        if (f == first.ByID.end() || s == second.ByID.end()) continue;
        // Both partners load even if just one changed, because a copy needs source and target.
        if (f->second->LastChanged > row.LastChanged || s->second->LastChanged > row.LastChanged) {
            wantFirst.insert(idFirst);
            wantSecond.insert(row.idRecord());
        }
    }
    TAttachmentList firstList(First, 0), secondList(Second, 0);
    LoadWanted(firstList, ParentItemType, wantFirst);
    LoadWanted(secondList, ParentItemType, wantSecond);
    NextStatusStep();
    // Nothing new, changed, gone or re-paired: no transaction to commit.
    if (firstList.Count() == 0 && secondList.Count() == 0 && marks.Empty() && deleteFirst.empty() &&
        deleteSecond.empty())
        return;

    // The first's new attachments by file name and parent; the search from
    // the end of the list takes the last index of a key.
    std::vector<TAttachment*> fresh;
    QHash<QString, std::vector<size_t>> freshByKey;
    // This map and fresh keep pointers to items of firstList while AddNew extends it further down.
    std::unordered_map<qint64, TAttachment*> firstLoaded;
    for (qsizetype i = 0; i < firstList.Count(); ++i) {
        TAttachment* a = firstList.Get(i);
        firstLoaded[a->idAttachment] = a;
        // A bound attachment is found through its row and must not be offered as a match for
        // another one.
        if (rowOfFirst.count(a->idAttachment)) continue;
        freshByKey[AttachmentKey(a->FileName(), a->idParent)].push_back(fresh.size());
        fresh.push_back(a);
    }
    std::vector<bool> taken(fresh.size(), false);

    // Opened before the first copy, since CopyAttachment stores right away, and after the early
    // return, so an idle run opens no transaction.
    TKindTransactions tx(First, Second, Pairs.DB());
    // Does nothing for None, so a matched pair with equal stamps only gains its row.
    const auto copy = [&](TCopyWay way, TAttachment& f, TAttachment& s) {
        if (way == TCopyWay::FirstToSecond)
            CopyAttachment(f, s, 0, ParentPairs, true, ParentItemType, CIDPairs);
        else if (way == TCopyWay::SecondToFirst)
            CopyAttachment(s, f, 0, ParentPairs, false, ParentItemType, CIDPairs);
    };
    const qsizetype secondCount = secondList.Count();
    for (qsizetype i = 0; i < secondList.Count(); ++i) {
        TAttachment& s = *secondList.Get(i);
        const auto bound = rowOfSecond.find(s.idAttachment);
        if (bound != rowOfSecond.end()) {
            TSyncInfo& row = *Pairs.Get(bound->second);
            const auto f = firstLoaded.find(row.idLocalRecord());
            if (f != firstLoaded.end()) {
                const TCopyWay way =
                    PairedCopyWay(Direction, row.LastChanged, f->second->LastChanged, s.LastChanged);
                if (way != TCopyWay::None) {
                    copy(way, *f->second, s);
                    // Makes the changed row part of the pair list's store below.
                    row.Changed = true;
                }
            }
        } else {
            const qint64 firstParent = MapPairedID(s.idParent, &ParentPairs, false);
            TAttachment* match = nullptr;
            // A result of 0 for a parent other than 0 means that the parent has no partner.
            // Without this test its key would start with "0|" and could match an attachment
            // without a parent.
            if (firstParent != 0 || s.idParent == 0) {
                auto key = freshByKey.find(AttachmentKey(s.FileName(), firstParent));
                if (key != freshByKey.end()) {
                    while (!key->empty() && taken[key->back()]) key->pop_back();
                    if (!key->empty()) {
                        // Indexes in a key's list ascend, so taking from the back gives the last
                        // attachment of that name and parent.
                        taken[key->back()] = true;
                        match = fresh[key->back()];
                        key->pop_back();
                    }
                }
            }
            if (match) {
                Pairs.Add(s.idAttachment, match->idAttachment, QString(), QString());
                copy(MatchedCopyWay(Direction, match->LastChanged, s.LastChanged), *match, s);
            } else if (DeleteItems && Direction == DBSyncDirection::FirstToSecond) {
                deleteSecond.push_back(s.idAttachment);
            } else if (DBSyncDirection::ToFirst(Direction) && firstParent != 0) {
                TAttachment& n = *firstList.AddNew();
                CopyAttachment(s, n, firstParent, ParentPairs, false, ParentItemType, CIDPairs);
                // Added after the copy has stored n. The second's id always comes first, whichever
                // side was created.
                Pairs.Add(s.idAttachment, n.idAttachment, QString(), QString());
            }
        }
        // A cancel leaves before the commits, so tx rolls back both databases, and the rows added
        // to Pairs are not stored.
        if (KindItemDone(i + 1, secondCount)) return;
    }
    NextStatusStep();
    const qsizetype freshCount = qsizetype(fresh.size());
    // Goes over fresh and not firstList, which by now also holds the attachments created above.
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (!taken[i]) {
            TAttachment& f = *fresh[i];
            const qint64 secondParent = MapPairedID(f.idParent, &ParentPairs, true);
            // Here the second is the source, so what only the first has is deleted; the parent's
            // partner matters just for creating.
            if (DeleteItems && Direction == DBSyncDirection::SecondToFirst) {
                deleteFirst.push_back(f.idAttachment);
            } else if (DBSyncDirection::ToSecond(Direction) && secondParent != 0) {
                TAttachment& n = *secondList.AddNew();
                CopyAttachment(f, n, secondParent, ParentPairs, true, ParentItemType, CIDPairs);
                Pairs.Add(n.idAttachment, f.idAttachment, QString(), QString());
            }
        }
        if (KindItemDone(qsizetype(i) + 1, freshCount)) return;
    }
    NextStatusStep();

    // The list of ids is picked by comparing addresses, since either database may be the one
    // holding the pair rows.
    DeleteAttachmentRows(tx.OtherSide(), &tx.OtherSide() == &First ? deleteFirst : deleteSecond, true);
    // If the run stops after this commit, a deletion made here is settled next time: the row then
    // finds both partners missing and is dropped.
    tx.CommitOther();
    DeleteAttachmentRows(tx.PairsSide(), &tx.PairsSide() == &First ? deleteFirst : deleteSecond, true);
    // Must come before Store, because it marks kept rows as new that Store has to write again.
    marks.DeleteRows(Pairs);
    Pairs.Store(false, true, stamp);
    tx.CommitPairs();
}
