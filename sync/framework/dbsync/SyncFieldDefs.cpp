/*
 * Reconciles two loaded field lists in memory, then writes the two databases in separate commits.
 * Pair rows from earlier runs are sorted out first. Definitions without a usable row are matched
 * by id or name, and those still alone are added on the other side or queued for deletion, as
 * Direction and DeleteItems decide. PairedCopyWay and MatchedCopyWay choose the copy direction
 * from the change times. Cancelling is possible until the transactions open, and the pair rows go
 * in with the second commit.
 */
#include "sync/framework/dbsync/SyncFieldDefs.h"

#include "core/db/DB.h"
#include "core/items/BaseField.h"
#include "core/items/SyncInfo.h"
#include "core/utils/ItemID.h"
#include "core/utils/Status.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/PairList.h"

#include <QHash>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Ids from here up are drawn at random by AddFieldFor, so one custom field has different ids in
// the two databases and has to be matched by name.
constexpr qint32 FirstCustomField = 1000;

bool IsBuiltInField(qint32 ID) {
    return ID >= 1 && ID < FirstCustomField;
}

QString FieldMatchKey(const TBaseField& f) {
    // The prefixes keep both sorts apart: built-in field 5 gives "#5", while a custom field that
    // is named "#5" gives "=#5".
    return f.idField() < FirstCustomField ? QStringLiteral("#%1").arg(f.idField()) : u'=' + f.GetName();
}

std::vector<TBaseField*> EnabledFields(const TBaseFieldList& List) {
    std::vector<TBaseField*> out;
    // Relies on the list keeping its enabled definitions in front of the switched-off ones.
    const qsizetype n = qMin<qsizetype>(List.EnabledCount(), List.Count());
    for (qsizetype i = 0; i < n; ++i) out.push_back(List.Get(i));
    return out;
}

// A definition added to Target for Source: a custom one under a new id of
// its own, a built-in one under its id and name.
TBaseField* AddFieldFor(TBaseFieldList& Target, const TBaseField& Source) {
    // A custom field starts without a name and gets it from CopyFieldDef, which does nothing on a
    // read-only list; callers therefore check the right first.
    const qsizetype at = IsBuiltInField(Source.idField()) ? Target.AddField(Source.GetName(), Source.idField())
                                                          : Target.AddField(QString(), RandomIDFrom(FirstCustomField));
    if (at < 0) return nullptr;
    TBaseField* f = Target.Get(at);
    CopyFieldDef(Source, *f);
    return f;
}

} // namespace

bool SameFieldDef(const TBaseField& Second, const TBaseField& First) {
    if (Second.idField() < FirstCustomField) return Second.idField() == First.idField();
    return First.idField() >= FirstCustomField && Second.GetName() == First.GetName();
}

void CopyFieldDef(const TBaseField& Source, TBaseField& Target) {
    if (Target.List().DefinitionsReadOnly()) return;
    Target.Assign(Source);
    // Set after Assign, so that both sides end with the same time and the copy does not look newer
    // than its source.
    Target.SetLastChanged(Source.LastChanged());
}

void SyncFieldDefs(TDB& First, TDB& Second, TBaseFieldList& FirstFields, TBaseFieldList& SecondFields,
                   TSyncInfoList& Pairs, quint8 Direction, bool DeleteItems) {
    // The caller loaded the lists just now: rows are stamped with this time
    // so that a definition changed from here on reads as changed next time.
    const TDateTime stamp = TDateTime::Now();
    StartKindProgress(DBSyncText::FieldDefs, 3);
    const std::vector<TBaseField*> firstEnabled = EnabledFields(FirstFields);
    const std::vector<TBaseField*> secondEnabled = EnabledFields(SecondFields);
    std::unordered_map<qint32, TBaseField*> firstByID, secondByID;
    for (TBaseField* f : firstEnabled) firstByID[f->idField()] = f;
    for (TBaseField* f : secondEnabled) secondByID[f->idField()] = f;

    // Pre-pass, from the last row: the last of duplicate rows wins; rows of
    // gone or switched-off definitions are only marked here.
    TPairMarks marks;
    // Both definitions of a live pair point to the index of their row, which is why rows are
    // marked and not removed during the run.
    std::unordered_map<const TBaseField*, qsizetype> rowOf;
    std::unordered_set<const TBaseField*> out;
    std::unordered_set<qint64> seenFirst, seenSecond;
    std::vector<qint32> deleteFirst, deleteSecond;
    for (qsizetype r = Pairs.Count() - 1; r >= 0; --r) {
        const TSyncInfo& row = *Pairs.Get(r);
        const qint64 idFirst = row.idLocalRecord(), idSecond = row.idRecord();
        // The second test is skipped when the first fails. With rows (6,7), (5,7), (5,9) as first
        // and second ids, the walk keeps (5,9) and marks (5,7) without noting 7, so (6,7) stays
        // usable.
        if (!seenFirst.insert(idFirst).second || !seenSecond.insert(idSecond).second) {
            marks.Mark(r);
            continue;
        }
        const auto fi = firstByID.find(qint32(idFirst));
        const auto si = secondByID.find(qint32(idSecond));
        // Rows hold 64-bit ids, fields 32-bit ones. Without the comparison, id 4294967301 would be
        // cut to 5 and find the wrong field.
        TBaseField* f = fi == firstByID.end() || idFirst != qint64(qint32(idFirst)) ? nullptr : fi->second;
        TBaseField* s = si == secondByID.end() || idSecond != qint64(qint32(idSecond)) ? nullptr : si->second;
        if (f && s) {
            rowOf[f] = r;
            rowOf[s] = r;
            continue;
        }
        // One partner is gone. Its survivor is deleted if the run writes to that side and may
        // delete; otherwise it counts as unpaired below and can be matched or added again.
        if (f && DeleteItems && DBSyncDirection::ToFirst(Direction)) {
            deleteFirst.push_back(f->idField());
            out.insert(f);
        }
        if (s && DeleteItems && DBSyncDirection::ToSecond(Direction)) {
            deleteSecond.push_back(s->idField());
            out.insert(s);
        }
        marks.Mark(r);
    }

    // Unpaired first definitions by match key; the search from the end of
    // the list takes the last index of a key.
    std::vector<TBaseField*> unpaired;
    QHash<QString, std::vector<size_t>> unpairedByKey;
    for (TBaseField* f : firstEnabled)
        if (!rowOf.count(f) && !out.count(f)) {
            unpairedByKey[FieldMatchKey(*f)].push_back(unpaired.size());
            unpaired.push_back(f);
        }
    std::vector<bool> taken(unpaired.size(), false);
    const auto copy = [](TCopyWay way, TBaseField& f, TBaseField& s) {
        if (way == TCopyWay::FirstToSecond) CopyFieldDef(f, s);
        else if (way == TCopyWay::SecondToFirst) CopyFieldDef(s, f);
    };
    const bool firstWritable = !FirstFields.DefinitionsReadOnly();
    const bool secondWritable = !SecondFields.DefinitionsReadOnly();
    NextStatusStep();
    qsizetype done = 0;
    for (auto it = secondEnabled.rbegin(); it != secondEnabled.rend(); ++it) {
        if (KindItemDone(done++, qsizetype(secondEnabled.size()))) return;
        TBaseField& s = **it;
        if (out.count(&s)) continue;
        const auto bound = rowOf.find(&s);
        if (bound != rowOf.end()) {
            TSyncInfo& row = *Pairs.Get(bound->second);
            TBaseField& f = *firstByID.at(qint32(row.idLocalRecord()));
            const TCopyWay way = PairedCopyWay(Direction, row.LastChanged, f.LastChanged(), s.LastChanged());
            if (way != TCopyWay::None) {
                copy(way, f, s);
                row.Changed = true;
            }
            continue;
        }
        TBaseField* match = nullptr;
        // With two first fields named "Color" at indexes 0 and 3, the last "Color" of the second
        // list takes 3 and the one before it takes 0.
        auto key = unpairedByKey.find(FieldMatchKey(s));
        if (key != unpairedByKey.end()) {
            while (!key->empty() && taken[key->back()]) key->pop_back();
            if (!key->empty()) {
                taken[key->back()] = true;
                match = unpaired[key->back()];
                key->pop_back();
            }
        }
        if (match) {
            Pairs.Add(s.idField(), match->idField(), QString(), QString());
            copy(MatchedCopyWay(Direction, match->LastChanged(), s.LastChanged()), *match, s);
            continue;
        }
        // Unmatched definitions are neither made nor deleted without the right.
        if (DeleteItems && Direction == DBSyncDirection::FirstToSecond) {
            // Reached in a one-way run only: a run in both directions adds the unmatched
            // definition to the other side even when DeleteItems is set.
            if (secondWritable) deleteSecond.push_back(s.idField());
        } else if (DBSyncDirection::ToFirst(Direction) && firstWritable) {
            if (TBaseField* n = AddFieldFor(FirstFields, s)) Pairs.Add(s.idField(), n->idField(), QString(), QString());
        }
    }
    for (size_t i = 0; i < unpaired.size(); ++i) {
        if (taken[i]) continue;
        TBaseField& f = *unpaired[i];
        if (DeleteItems && Direction == DBSyncDirection::SecondToFirst) {
            if (firstWritable) deleteFirst.push_back(f.idField());
        } else if (DBSyncDirection::ToSecond(Direction) && secondWritable) {
            if (TBaseField* n = AddFieldFor(SecondFields, f)) Pairs.Add(n->idField(), f.idField(), QString(), QString());
        }
    }
    if (StatusCancelled()) return;
    NextStatusStep();

    TKindTransactions tx(First, Second, Pairs.DB());
    const auto write = [&](TDB& db) {
        const bool isFirst = &db == &First;
        TBaseFieldList& list = isFirst ? FirstFields : SecondFields;
        for (const qint32 id : isFirst ? deleteFirst : deleteSecond) list.DeleteField(id, true, true);
        list.Store(true);
    };
    // If the run stops between the two commits, new fields on this side have no pair row yet. The
    // next run finds them by match key and pairs them instead of adding them twice.
    write(tx.OtherSide());
    tx.CommitOther();
    write(tx.PairsSide());
    marks.DeleteRows(Pairs);
    Pairs.Store(false, true, stamp);
    tx.CommitPairs();
}
