/*
 * Value helpers for the database sync: process-wide counters, merging of name=value lines, a
 * search in comma-separated ids, and the translation of user masks and profile directions.
 */
#include "sync/framework/dbsync/DBSyncValues.h"

#include "core/items/SyncProfile.h"
#include "core/items/User.h"

TDBSyncCounters& SyncCopiedCounts() {
    static TDBSyncCounters counters{};
    return counters;
}

TDBSyncCounters& SyncSkippedCounts() {
    static TDBSyncCounters counters{};
    return counters;
}

void ResetDBSyncCounters(TDBSyncCounters& Counters) {
    for (auto& c : Counters) c.store(0);
}

namespace {

qsizetype IndexOfName(const QStringList& Lines, const QString& Name) {
    // The equals sign belongs to the prefix so that "Tel" doesn't find "Telex=1".
    const QString prefix = Name + u'=';
    for (qsizetype i = 0; i < Lines.size(); ++i)
        if (Lines[i].startsWith(prefix) || Lines[i] == Name) return i;
    return -1;
}

} // namespace

// Fills gaps and never replaces a value: Target "a=1", "b=" with Source "a=2", "b=3", "c=4" gives
// "a=1", "b=3", "c=4".
void MergeNameValues(QStringList& Target, const QStringList& Source) {
    for (const QString& line : Source) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString name = line.left(eq);
        const QString value = line.mid(eq + 1);
        const qsizetype i = IndexOfName(Target, name);
        if (i < 0) {
            if (!value.isEmpty()) Target << name + u'=' + value;
        } else if (Target[i].mid(name.size() + 1).isEmpty()) {
            Target[i] = name + u'=' + value;
        }
    }
}

bool IsInIDList(const QString& IDs, qint64 ID) {
    // Commas around both sides force whole ids: 1 is not found in "11,12". A space after a comma
    // would prevent a match.
    return (u',' + IDs + u',').contains(u',' + QString::number(ID) + u',');
}

// Users are matched by name, as the same user may hold another bit in each database: mask 2
// becomes 8 if that user's mask is 8 in the target. Bits without a user on both sides are dropped,
// so the result can be 0.
qint64 MapUserMask(qint64 Mask, const TUserList& UsersFrom, const TUserList& UsersTo) {
    if (Mask == 0) return 0;
    quint64 result = 0;
    for (int bit = 0; bit < 64; ++bit) {
        const quint64 b = quint64(1) << bit;
        if (!(quint64(Mask) & b)) continue;
        const TUser* from = UsersFrom.FindUserByMask(qint64(b));
        if (!from) continue;
        const TUser* to = UsersTo.FindUser(from->Name());
        if (to) result |= quint64(to->Mask());
    }
    return qint64(result);
}

quint8 DirectionOfProfile(quint8 SyncDirection) {
    switch (SyncDirection) {
    case sdFromVexa: return 1;
    case sdToVexa: return 2;
    // Any other value runs both ways.
    default: return 3;
    }
}
