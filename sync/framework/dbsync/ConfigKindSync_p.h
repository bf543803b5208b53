#pragma once
// The reconciliation of configuration objects (mail accounts, identities,
// servers, rules, profiles, templates, keys) in memory: the pass over the
// pair rows from the end, the second's objects visited from the end, the
// unpaired first ones searched from the end through a hash of the match
// key. Deletions are collected and the new objects made and copied; the
// caller stores both sides and the rows. Shared by the units of dbsync.

#include "core/items/SyncInfo.h"
#include "core/utils/DateTime.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/PairList.h"

#include <QHash>
#include <QString>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

template <class T> struct TConfigRules {
    std::function<qint64(const T&)> ID;
    std::function<TDateTime(const T&)> Changed;
    // Objects match when their keys are equal.
    std::function<QString(T&)> Key;
    // A new object on the other side for Source (InFirst: made in the first
    // database); null when none can be made. Copy is called on it after.
    std::function<T*(bool InFirst, T& Source)> Create;
    std::function<void(T& Source, T& Target, bool ToSecond)> Copy;
};

template <class T> struct TConfigOutcome {
    std::vector<T*> DeleteFirst, DeleteSecond;
    TPairMarks Marks;
    // Source objects copied over and the new objects made, each side.
    std::unordered_set<const T*> Copied;
    std::unordered_set<const T*> Made;
    bool Dirty = false;
};

// The later LastChanged wins both ways (ties: the second's); the pair rows
// are added to Pairs as second id, first id.
template <class T>
void ReconcileConfig(TSyncInfoList& Pairs, const std::vector<T*>& First, const std::vector<T*>& Second,
                     quint8 Direction, bool DeleteItems, const TConfigRules<T>& Rules, TConfigOutcome<T>& Out) {
    std::unordered_map<qint64, T*> firstByID, secondByID;
    for (T* o : First) firstByID[Rules.ID(*o)] = o;
    for (T* o : Second) secondByID[Rules.ID(*o)] = o;
    std::unordered_map<const T*, qsizetype> rowOf;
    std::unordered_set<const T*> out;
    std::unordered_set<qint64> seenFirst, seenSecond;
    for (qsizetype r = Pairs.Count() - 1; r >= 0; --r) {
        const TSyncInfo& row = *Pairs.Get(r);
        if (!seenFirst.insert(row.idLocalRecord()).second || !seenSecond.insert(row.idRecord()).second) {
            Out.Marks.Mark(r);
            continue;
        }
        const auto fi = firstByID.find(row.idLocalRecord());
        const auto si = secondByID.find(row.idRecord());
        T* f = fi == firstByID.end() ? nullptr : fi->second;
        T* s = si == secondByID.end() ? nullptr : si->second;
        if (f && s) {
            rowOf[f] = r;
            rowOf[s] = r;
            continue;
        }
        // A survivor is deleted only with the flag and the direction bit
        // toward it; otherwise it is handled like any unpaired object.
        if (f && DeleteItems && DBSyncDirection::ToFirst(Direction)) {
            Out.DeleteFirst.push_back(f);
            out.insert(f);
        }
        if (s && DeleteItems && DBSyncDirection::ToSecond(Direction)) {
            Out.DeleteSecond.push_back(s);
            out.insert(s);
        }
        Out.Marks.Mark(r);
        Out.Dirty = true;
    }
    std::vector<T*> unpaired;
    QHash<QString, std::vector<size_t>> byKey;
    for (T* f : First) {
        if (rowOf.count(f) || out.count(f)) continue;
        byKey[Rules.Key(*f)].push_back(unpaired.size());
        unpaired.push_back(f);
    }
    std::vector<bool> taken(unpaired.size(), false);
    const auto copy = [&](TCopyWay Way, T& f, T& s) {
        if (Way == TCopyWay::None) return false;
        const bool toSecond = Way == TCopyWay::FirstToSecond;
        Rules.Copy(toSecond ? f : s, toSecond ? s : f, toSecond);
        Out.Copied.insert(toSecond ? &f : &s);
        Out.Dirty = true;
        return true;
    };
    for (auto it = Second.rbegin(); it != Second.rend(); ++it) {
        T& s = **it;
        if (out.count(&s)) continue;
        const auto bound = rowOf.find(&s);
        if (bound != rowOf.end()) {
            TSyncInfo& row = *Pairs.Get(bound->second);
            T& f = *firstByID.at(row.idLocalRecord());
            if (copy(PairedCopyWay(Direction, row.LastChanged, Rules.Changed(f), Rules.Changed(s)), f, s))
                row.Changed = true;
            continue;
        }
        T* match = nullptr;
        const auto key = byKey.find(Rules.Key(s));
        if (key != byKey.end()) {
            std::vector<size_t>& list = *key;
            while (!list.empty() && taken[list.back()]) list.pop_back();
            if (!list.empty()) {
                taken[list.back()] = true;
                match = unpaired[list.back()];
                list.pop_back();
            }
        }
        if (match) {
            Pairs.Add(Rules.ID(s), Rules.ID(*match), QString(), QString());
            Out.Dirty = true;
            copy(MatchedCopyWay(Direction, Rules.Changed(*match), Rules.Changed(s)), *match, s);
        } else if (DeleteItems && Direction == DBSyncDirection::FirstToSecond) {
            Out.DeleteSecond.push_back(&s);
            Out.Dirty = true;
        } else if (DBSyncDirection::ToFirst(Direction)) {
            T* n = Rules.Create(true, s);
            if (!n) continue;
            Rules.Copy(s, *n, false);
            Out.Copied.insert(&s);
            Out.Made.insert(n);
            Out.Dirty = true;
            if (!Pairs.FindIDs(Rules.ID(s), Rules.ID(*n))) Pairs.Add(Rules.ID(s), Rules.ID(*n), QString(), QString());
        }
    }
    for (size_t i = 0; i < unpaired.size(); ++i) {
        if (taken[i]) continue;
        T& f = *unpaired[i];
        if (DeleteItems && Direction == DBSyncDirection::SecondToFirst) {
            Out.DeleteFirst.push_back(&f);
            Out.Dirty = true;
        } else if (DBSyncDirection::ToSecond(Direction)) {
            T* n = Rules.Create(false, f);
            if (!n) continue;
            Rules.Copy(f, *n, true);
            Out.Copied.insert(&f);
            Out.Made.insert(n);
            Out.Dirty = true;
            if (!Pairs.FindIDs(Rules.ID(*n), Rules.ID(f))) Pairs.Add(Rules.ID(*n), Rules.ID(f), QString(), QString());
        }
    }
}

// The members of an owning list, in list order.
template <class T, class L> std::vector<T*> ConfigMembers(const L& List) {
    std::vector<T*> out;
    out.reserve(size_t(List.Count()));
    for (qsizetype i = 0; i < qsizetype(List.Count()); ++i) out.push_back(List.Get(decltype(List.Count())(i)));
    return out;
}

// A copied pair's row takes the later of its two stamps, so that a copy
// whose setters stamp the time of the copy is no change next time.
template <class T>
void RestampConfigCopies(TSyncInfoList& Pairs, const TConfigRules<T>& Rules, const std::vector<T*>& First,
                         const std::vector<T*>& Second, const TConfigOutcome<T>& Out) {
    std::unordered_map<qint64, const T*> f, s;
    for (const T* o : First) f[Rules.ID(*o)] = o;
    for (const T* o : Second) s[Rules.ID(*o)] = o;
    // A made object is looked up on either side: its row names it on one.
    for (const T* o : Out.Made) {
        f.emplace(Rules.ID(*o), o);
        s.emplace(Rules.ID(*o), o);
    }
    for (qsizetype r = 0; r < Pairs.Count(); ++r) {
        TSyncInfo& row = *Pairs.Get(r);
        const auto fi = f.find(row.idLocalRecord());
        const auto si = s.find(row.idRecord());
        if (fi == f.end() || si == s.end()) continue;
        if (!Out.Copied.count(fi->second) && !Out.Copied.count(si->second)) continue;
        const TDateTime a = Rules.Changed(*fi->second), b = Rules.Changed(*si->second);
        row.SetStoreStamp(a < b ? b : a);
        row.Changed = true;
    }
}
