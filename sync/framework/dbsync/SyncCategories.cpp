/*
 * Reconciles the categories of two databases in memory, then writes both sides. The old pair rows
 * are walked first and settle which categories are bound, deleted or left alone; the rest of the
 * second list is matched to the first by key, and what stays unmatched is created or deleted as
 * the direction asks. The steps share the pair list, whose rows hold the first database's id as
 * idLocalRecord and the second's as idRecord. Transactions open after the last cancel check, so an
 * early return comes before either list is stored.
 */
#include "sync/framework/dbsync/SyncCategories.h"

#include "core/db/DB.h"
#include "core/items/Category.h"
#include "core/utils/ItemID.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/PairList.h"

#include <QHash>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The prefix keeps the two kinds apart: built-in 5 gives "#5", while a custom category named "#5"
// gives "=#5", so they cannot match by accident.
QString CategoryMatchKey(const TCategory& c) {
    return c.idCategory() < 100 ? QStringLiteral("#%1").arg(c.idCategory()) : u'=' + c.GetName();
}

bool CanWriteCategories(TDB& DB) {
    return !DB.CategoryReadOnly();
}

// A new category's drawn id may already name a category of its list, or one
// drawn earlier in this run; stored, it would overwrite that row. Redraw
// until the id is free.
void TakeFreeCategoryID(TCategory& New, std::unordered_set<qint32>& Used) {
    while (!Used.insert(New.idCategory()).second) New.SetidCategory(RandomIDFrom(100));
}

} // namespace

bool SameCategory(const TCategory& Second, const TCategory& First) {
    if (Second.idCategory() < 100 && First.idCategory() < 100) return Second.idCategory() == First.idCategory();
    if (Second.idCategory() >= 100 && First.idCategory() >= 100) return Second.GetName() == First.GetName();
    return false;
}

void CopyCategory(const TCategory& Source, TCategory& Target) {
    if (!Target.List() || !CanWriteCategories(Target.List()->DB())) return;
    // Two built-in categories keep their own names, since their ids already tie them together. The
    // name travels as soon as one side is custom, as when built-in 7 is copied to a new category
    // with id 340.
    if (Source.idCategory() >= 100 || Target.idCategory() >= 100) Target.SetName(Source.GetName());
    Target.SetColor(Source.Color());
    Target.SetIndex(Source.Index());
    Target.SetLastChanged(Source.LastChanged());
}

void SyncCategories(TDB& First, TDB& Second, TSyncInfoList& Pairs, quint8 Direction, bool DeleteItems,
                    const QString& CategoryIDs) {
    // Rows are stamped with the time before loading: a category changed
    // after this point is seen as changed by the next run.
    const TDateTime stamp = TDateTime::Now();
    StartKindProgress(DBSyncText::Categories, 4);
    TCategoryList firstList(First), secondList(Second);
    firstList.Load(CategoryTypeBit(ctCategory));
    secondList.Load(CategoryTypeBit(ctCategory));

    std::unordered_map<qint32, TCategory*> firstByID, secondByID;
    std::unordered_set<qint32> limitedOut;
    std::vector<TCategory*> firstCats, secondCats;
    for (qsizetype i = 0; i < firstList.Count(); ++i) {
        TCategory* c = firstList.Get(i);
        if (!CategoryIDs.isEmpty() && !CategoryIDs.contains(QString::number(c->idCategory()))) {
            // Remembered so that the pair rows of these categories can be told below from rows
            // whose category is gone, which would count as a deletion.
            limitedOut.insert(c->idCategory());
            continue;
        }
        firstByID[c->idCategory()] = c;
        firstCats.push_back(c);
    }
    std::unordered_set<qint32> usedFirst, usedSecond;
    // Taken from the whole first list, limited-out categories included, because a drawn id must
    // not hit a row that this run leaves alone.
    for (qsizetype i = 0; i < firstList.Count(); ++i) usedFirst.insert(firstList.Get(i)->idCategory());
    for (qsizetype i = 0; i < secondList.Count(); ++i) {
        TCategory* c = secondList.Get(i);
        secondByID[c->idCategory()] = c;
        secondCats.push_back(c);
        usedSecond.insert(c->idCategory());
    }

    // Pre-pass, from the last row: the last of duplicate rows wins.
    TPairMarks marks;
    std::unordered_map<const TCategory*, qsizetype> rowOf;
    std::unordered_set<const TCategory*> out;
    std::unordered_set<qint64> seenFirst, seenSecond;
    std::vector<qint32> deleteFirst, deleteSecond;
    for (qsizetype r = Pairs.Count() - 1; r >= 0; --r) {
        const TSyncInfo& row = *Pairs.Get(r);
        const qint64 idFirst = row.idLocalRecord(), idSecond = row.idRecord();
        // An id may be bound once per side. With rows (101, 201) and (101, 305) in that order, the
        // second is kept and the first is marked.
        if (!seenFirst.insert(idFirst).second || !seenSecond.insert(idSecond).second) {
            marks.Mark(r);
            continue;
        }
        const auto f = firstByID.find(qint32(idFirst));
        const auto s = secondByID.find(qint32(idSecond));
        // Row ids are 64 bits wide and category ids 32. Without the comparison, a row id of
        // 4294967397 would be cut to 101 and bind an unrelated category.
        TCategory* fc = f == firstByID.end() || idFirst != qint64(qint32(idFirst)) ? nullptr : f->second;
        TCategory* sc = s == secondByID.end() || idSecond != qint64(qint32(idSecond)) ? nullptr : s->second;
        if (limitedOut.count(qint32(idFirst))) {
            // A category outside a limited run: its row goes, its partner stays as it is.
            if (sc) out.insert(sc);
            marks.Mark(r);
        } else if (fc && sc) {
            // Rows are only marked during the run, not removed, so the indexes kept here stay
            // usable until the matching is done.
            rowOf[fc] = r;
            rowOf[sc] = r;
        } else {
            // One side of the pair is gone. The survivor is deleted only if deletions are on and
            // the direction writes to its side; otherwise it stays out of the out set and is
            // handled below like a category that was never paired.
            if (fc && DeleteItems && DBSyncDirection::ToFirst(Direction)) {
                deleteFirst.push_back(fc->idCategory());
                out.insert(fc);
            }
            if (sc && DeleteItems && DBSyncDirection::ToSecond(Direction)) {
                deleteSecond.push_back(sc->idCategory());
                out.insert(sc);
            }
            marks.Mark(r);
        }
        if (KindItemDone(Pairs.Count() - r, Pairs.Count())) return;
    }
    NextStatusStep();

    // Unpaired first categories by match key; the search from the end of
    // the list takes the last index of a key.
    std::vector<TCategory*> unpaired;
    QHash<QString, std::vector<size_t>> unpairedByKey;
    for (TCategory* c : firstCats)
        if (!rowOf.count(c) && !out.count(c)) {
            unpairedByKey[CategoryMatchKey(*c)].push_back(unpaired.size());
            unpaired.push_back(c);
        }
    std::vector<bool> taken(unpaired.size(), false);

    const bool firstWritable = CanWriteCategories(First), secondWritable = CanWriteCategories(Second);
    const auto copy = [](TCopyWay way, TCategory& f, TCategory& s) {
        if (way == TCopyWay::FirstToSecond) CopyCategory(f, s);
        else if (way == TCopyWay::SecondToFirst) CopyCategory(s, f);
    };
    qsizetype done = 0;
    for (auto it = secondCats.rbegin(); it != secondCats.rend(); ++it) {
        if (KindItemDone(done++, qsizetype(secondCats.size()))) return;
        TCategory& s = **it;
        if (out.count(&s)) continue;
        const auto bound = rowOf.find(&s);
        if (bound != rowOf.end()) {
            TSyncInfo& row = *Pairs.Get(bound->second);
            TCategory& f = *firstByID.at(qint32(row.idLocalRecord()));
            const TCopyWay way = PairedCopyWay(Direction, row.LastChanged, f.LastChanged(), s.LastChanged());
            if (way != TCopyWay::None) {
                copy(way, f, s);
                // Flags the row as touched, since its time is compared with both categories'
                // stamps on the next run.
                row.Changed = true;
            }
            continue;
        }
        TCategory* match = nullptr;
        auto key = unpairedByKey.find(CategoryMatchKey(s));
        if (key != unpairedByKey.end()) {
            while (!key->empty() && taken[key->back()]) key->pop_back();
            if (!key->empty()) {
                // Each first category is used once. If the first list has "Work" as 101 and then
                // 102, and the second has one "Work", 102 is paired and 101 stays unpaired for the
                // loop further down.
                taken[key->back()] = true;
                match = unpaired[key->back()];
                key->pop_back();
            }
        }
        if (match) {
            // The second database's id comes first in Add. No earlier row exists, so the copy way
            // rests on the direction and the two stamps alone.
            Pairs.Add(s.idCategory(), match->idCategory(), QString(), QString());
            copy(MatchedCopyWay(Direction, match->LastChanged(), s.LastChanged()), *match, s);
        } else if (DeleteItems && Direction == DBSyncDirection::FirstToSecond) {
            // Only a pure first-to-second run treats an unmatched category as surplus. In the
            // other directions it counts as new and is copied to the first list.
            deleteSecond.push_back(s.idCategory());
        } else if (DBSyncDirection::ToFirst(Direction) && firstWritable) {
            TCategory& n = *firstList.AddNew();
            // The id must be final before the pair row records it.
            TakeFreeCategoryID(n, usedFirst);
            CopyCategory(s, n);
            Pairs.Add(s.idCategory(), n.idCategory(), QString(), QString());
        }
    }
    NextStatusStep();
    for (size_t i = 0; i < unpaired.size(); ++i) {
        if (KindItemDone(qsizetype(i), qsizetype(unpaired.size()))) return;
        if (taken[i]) continue;
        TCategory& f = *unpaired[i];
        if (DeleteItems && Direction == DBSyncDirection::SecondToFirst) {
            deleteFirst.push_back(f.idCategory());
        } else if (DBSyncDirection::ToSecond(Direction) && secondWritable) {
            TCategory& n = *secondList.AddNew();
            TakeFreeCategoryID(n, usedSecond);
            CopyCategory(f, n);
            Pairs.Add(n.idCategory(), f.idCategory(), QString(), QString());
        }
    }
    if (StatusCancelled()) return;
    NextStatusStep();

    TKindTransactions tx(First, Second, Pairs.DB());
    const auto write = [&](TDB& db) {
        // The side is told by address, because the transaction object decides which database is
        // written first.
        const bool isFirst = &db == &First;
        TCategoryList& list = isFirst ? firstList : secondList;
        for (const qint32 id : isFirst ? deleteFirst : deleteSecond) list.DeleteCategory(id, true);
        list.Store(true);
    };
    write(tx.OtherSide());
    // The other database is committed before the one that holds the pairs, so that no new pair row
    // is committed ahead of the categories it names.
    tx.CommitOther();
    write(tx.PairsSide());
    marks.DeleteRows(Pairs);
    Pairs.Store(false, true, stamp);
    tx.CommitPairs();
}
