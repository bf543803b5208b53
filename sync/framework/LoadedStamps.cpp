#include "sync/framework/LoadedStamps.h"

#include "core/db/DB.h"
#include "core/items/ItemTables.h"
#include "core/items/SyncInfo.h"
#include "core/items/VexaItem.h"
#include "core/items/VexaItemList.h"

#include <QSet>
#include <algorithm>
#include <cmath>

TLoadedStamps::TLoadedStamps() = default;
TLoadedStamps::~TLoadedStamps() = default;

void TLoadedStamps::Keep(const TVexaItemList& List) {
    FStamps.reserve(FStamps.size() + List.Count());
    for (qsizetype i = 0; i < List.Count(); ++i) Keep(*List.Get(i));
}

void TLoadedStamps::Keep(const TVexaItem& Item) {
    FStamps.insert(Item.idItem(), Item.LastChanged());
}

void TLoadedStamps::Keep(qint64 ID, TDateTime Stamp) {
    FStamps.insert(ID, Stamp);
}

QSet<qint64> TLoadedStamps::EditedOf(const TVexaItemList& List, const QList<qint64>& IDs) const {
    if (IDs.isEmpty()) return {};
    const TItemType type = List.ItemType();
    const QString idColumn = ItemLoadFields(type).section(u',', 0, 0).section(u'.', -1);
    const QString view = ItemReadView(type);
    if (idColumn.isEmpty() || view.isEmpty() || !ItemColumns(type).LastChanged) return {};
    return EditedSince(List.DB(), view, idColumn, IDs);
}

QSet<qint64> TLoadedStamps::LeaveOutEdited(TVexaItemList& List, bool WithChildren) {
    QSet<qint64> out;
    QList<qint64> asked;
    for (qsizetype i = 0; i < List.Count(); ++i) {
        TVexaItem* item = List.Get(i);
        if (item->Modified() && FStamps.contains(item->idItem())) asked << item->idItem();
    }
    if (asked.isEmpty()) return out;
    // The kind's id column is the first of its load fields (without the view's alias).
    const TItemType type = List.ItemType();
    const QString idColumn = ItemLoadFields(type).section(u',', 0, 0).section(u'.', -1);
    const QString view = ItemReadView(type);
    if (idColumn.isEmpty() || view.isEmpty() || !ItemColumns(type).LastChanged) return out;
    const QSet<qint64> edited = EditedSince(List.DB(), view, idColumn, asked);
    for (const qint64 id : asked) {
        if (!edited.contains(id)) continue;
        TVexaItem* item = List.FindItem(id);
        if (!item) continue;
        std::unique_ptr<TVexaItem> held = List.Extract(item);
        if (!held) continue;
        FLeftOut.push_back(std::move(held));
        FLeftOutIDs.insert(id);
        out.insert(id);
    }
    if (WithChildren && !out.isEmpty())
        for (qsizetype i = List.Count() - 1; i >= 0; --i) {
            TVexaItem* item = List.Get(i);
            const qint64 parent = item->GetidParent();
            if (parent == 0 || parent == item->idItem() || !out.contains(parent)) continue;
            FLeftOutIDs.insert(item->idItem());
            FLeftOut.push_back(List.Extract(item));
        }
    return out;
}

namespace {

QHash<qint64, TDateTime> StoredStamps(TDB& DB, const QString& View, const QString& IDColumn,
                                      const QList<qint64>& asked) {
    QHash<qint64, TDateTime> stored;
    // Very many ids: one walk over the view costs less than its index asked
    // for each. The walk tests the view's access rules on every row of the
    // table, so below some ten thousand ids (2,000 of a table of 20,000
    // took a third longer walked) the look-ups win.
    constexpr qsizetype WalkFrom = 10000;
    if (asked.size() >= WalkFrom) {
        const QSet<qint64> wanted(asked.cbegin(), asked.cend());
        TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select %1, LastChanged from %2").arg(IDColumn, View));
        q.ExecQuery();
        while (!q.Eof()) {
            const qint64 id = q.Fields(0).AsInt64();
            if (wanted.contains(id)) stored.insert(id, q.Fields(1).AsDateTime());
            q.Next();
        }
        q.Close();
        return stored;
    }
    // Fewer: one prepared look-up by the id's index, run for each. A list
    // of ids ("in (...)") on these views is no cheaper than the walk, as
    // the access rules of the view make each row test the whole list.
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select LastChanged from %2 where %1 = :P0").arg(IDColumn, View));
    for (const qint64 id : asked) {
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        if (!q.Eof()) stored.insert(id, q.Fields(0).AsDateTime());
        q.Close();
    }
    return stored;
}

} // namespace

void TLoadedStamps::Reread(const TVexaItemList& List, const QList<qint64>& IDs) {
    QList<qint64> asked;
    for (const qint64 id : IDs)
        if (FStamps.contains(id)) asked << id;
    if (asked.isEmpty()) return;
    const TItemType type = List.ItemType();
    const QString idColumn = ItemLoadFields(type).section(u',', 0, 0).section(u'.', -1);
    const QString view = ItemReadView(type);
    if (idColumn.isEmpty() || view.isEmpty() || !ItemColumns(type).LastChanged) return;
    const QHash<qint64, TDateTime> stored = StoredStamps(List.DB(), view, idColumn, asked);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) FStamps.insert(it.key(), it.value());
}

QSet<qint64> TLoadedStamps::EditedSince(TDB& DB, const QString& View, const QString& IDColumn,
                                        const QList<qint64>& IDs) const {
    QSet<qint64> out;
    QList<qint64> asked;
    for (const qint64 id : IDs)
        if (FStamps.contains(id)) asked << id;
    if (asked.isEmpty()) return out;
    const QHash<qint64, TDateTime> stored = StoredStamps(DB, View, IDColumn, asked);
    // Stamps are compared as stored (to the millisecond), never for which is later.
    const auto sameStamp = [](TDateTime A, TDateTime B) {
        return std::llround(A.Value() * 86400000.0) == std::llround(B.Value() * 86400000.0);
    };
    for (const qint64 id : asked) {
        const auto s = stored.constFind(id);
        if (s == stored.constEnd() || !sameStamp(*s, FStamps.value(id))) out.insert(id);
    }
    return out;
}

void TLoadedStamps::LeaveOut(TVexaItemList& List, qint64 ID) {
    if (FLeftOutIDs.contains(ID)) return;
    TVexaItem* item = List.FindItem(ID);
    if (!item) return;
    std::unique_ptr<TVexaItem> held = List.Extract(item);
    if (!held) return;
    FLeftOut.push_back(std::move(held));
    FLeftOutIDs.insert(ID);
}

void TLoadedStamps::KeepPairOfEdited(TSyncInfoList& Pairs, TSyncInfo& Row) {
    Q_UNUSED(Pairs);
    if (!Row.IsNew) {
        Row.Changed = false;
        return;
    }
    // A new pairing stays, stamped as never in step: the next run sees both
    // sides changed and settles them by its rule. Forgotten, an item renamed
    // meanwhile would no longer find its twin and both would be copied, and
    // what hangs off the other side's item would go as unpaired.
    Row.SetStoreStamp(TDateTime());
}

