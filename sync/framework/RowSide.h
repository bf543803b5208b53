#pragma once
// The local side of the reconcile pass for adapters whose local rows live
// in lists of their own (categories, field definitions, templates) rather
// than among the program's items: the list's rows less those that left the
// run, and their stamps as the run read them, so a row edited in the
// program meanwhile keeps the edit (the next run sees both sides changed).
//
//   using TSide = Reconcile::TRowSide<TCategoryList, TCategory, TCategoryOps>;
//   Reconcile::TReconcileRun<TEntry, ::TSyncItems, TSide> run(Profile);

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Category.h"
#include "core/items/SyncInfo.h"
#include "sync/framework/LoadedStamps.h"
#include "sync/framework/ReconcilePass.h"

#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <vector>

namespace Reconcile {

// The rows of a run: List's rows less those that left the run.
template <class TRowList, class TRow> struct TRowRunList {
    TRowList& List;
    std::vector<TRow*> Items;
};

// A row's stamp and changed mark, as members or as fields.
template <class TRow> TDateTime RowStamp(const TRow& Row) {
    if constexpr (requires { Row.LastChanged(); }) return Row.LastChanged();
    else return Row.LastChanged;
}
template <class TRow> bool RowModified(const TRow& Row) {
    if constexpr (requires { Row.Modified(); }) return Row.Modified();
    else return Row.Modified;
}

// A row left out of the store loses its changed mark where it has one.
template <class TRow> void RowUnmark(TRow& Row) {
    if constexpr (requires { Row.SetModified(false); }) Row.SetModified(false);
    else if constexpr (requires { Row.Modified = false; }) Row.Modified = false;
}

struct TRowStamps {
    TLoadedStamps Stamps;
    QSet<qint64> LeftOutIDs;
    bool LeftOut(qint64 ID) const { return LeftOutIDs.contains(ID); }
};

// TOps names what differs per row kind: ID (of a row), DeleteRow(List, ID,
// InTransaction) (from the table and the list), StoreRow (one row, inside
// the caller's transaction) or StoreAll (the list's changed rows), Title
// (the conflict window's text) and the table and id column the stamps are
// read from
// (Table, IDColumn; Table may take the list where the list knows its
// table; an empty Table: the kind keeps no stamps, and a row edited
// meanwhile is stored over).
template <class TOps, class TRowList> QString RowStampTable(const TRowList& List) {
    if constexpr (requires { TOps::Table(List); }) return TOps::Table(List);
    else return TOps::Table();
}

template <class TRowList, class TRow, class TOps> struct TRowSide {
    using TList = TRowRunList<TRowList, TRow>;
    using TItem = TRow;
    using TStamps = TRowStamps;
    static qint64 ID(const TItem& Item) { return TOps::ID(Item); }
    static bool CanExport(const TItem&) { return true; }
    static TDateTime LastChanged(const TItem& Item) { return RowStamp(Item); }
    static bool Modified(const TItem& Item) { return RowModified(Item); }
    static qsizetype Count(const TList& List) { return qsizetype(List.Items.size()); }
    static TItem* Get(const TList& List, qsizetype Index) { return List.Items[size_t(Index)]; }
    // TOps::Find, where the kind has one, also finds rows that take no
    // part as new ones (a paired row stays paired).
    static TItem* Find(TList& List, qint64 ID) {
        if constexpr (requires { TOps::Find(List.List, ID); }) return TOps::Find(List.List, ID);
        for (TRow* r : List.Items)
            if (TOps::ID(*r) == ID) return r;
        return nullptr;
    }
    static TDB& DB(const TList& List) { return List.List.DB(); }
    static void Delete(TList& List, TItem& Item, bool InTransaction) {
        const qint64 id = TOps::ID(Item);
        Remove(List, Item);
        TOps::DeleteRow(List.List, id, InTransaction);
    }
    static void Remove(TList& List, TItem& Item) { std::erase(List.Items, &Item); }
    static void Remove(TList& List, const QSet<const TItem*>& Items) {
        std::erase_if(List.Items, [&](const TRow* r) { return Items.contains(r); });
    }
    // The rows that left the run are not stored: a row the user edited
    // meanwhile keeps the edit.
    static void Store(TList& List) {
        TWriteTransaction tr(List.List.DB());
        if constexpr (requires { TOps::StoreAll(List.List); })
            TOps::StoreAll(List.List);
        else
            for (TRow* r : List.Items)
                if (RowModified(*r)) TOps::StoreRow(List.List, *r);
        tr.Commit();
    }
    static void Keep(TStamps& Stamps, const TList& List) {
        if (RowStampTable<TOps>(List.List).isEmpty()) return;
        // A row the load itself changed is the run's own change.
        for (const TRow* r : List.Items)
            if (!RowModified(*r)) Stamps.Stamps.Keep(TOps::ID(*r), RowStamp(*r));
    }
    static QSet<qint64> LeaveOutEdited(TStamps& Stamps, TList& List) {
        QList<qint64> asked;
        for (const TRow* r : List.Items)
            if (RowModified(*r)) asked << TOps::ID(*r);
        const QSet<qint64> edited = EditedOf(Stamps, List, asked);
        Stamps.LeftOutIDs.unite(edited);
        for (TRow* r : List.Items)
            if (edited.contains(TOps::ID(*r))) RowUnmark(*r);
        std::erase_if(List.Items, [&](const TRow* r) { return edited.contains(TOps::ID(*r)); });
        return edited;
    }
    static QSet<qint64> EditedOf(const TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        const QString table = RowStampTable<TOps>(List.List);
        if (table.isEmpty()) return {};
        return Stamps.Stamps.EditedSince(List.List.DB(), table, TOps::IDColumn(), IDs);
    }
    static void Reread(TStamps& Stamps, const TList& List, const QList<qint64>& IDs) {
        for (const TRow* r : List.Items)
            if (IDs.contains(TOps::ID(*r))) Stamps.Stamps.Keep(TOps::ID(*r), RowStamp(*r));
    }
    // These kinds list no conflicts (the newer side wins); the window's
    // record names the row.
    static void ConflictTexts(TItem& Scratch, QString& Title, QString& Text) { Title = Text = TOps::Title(Scratch); }
    static void SetRecordItem(::TSyncItems&, TItem*) {}
    static TItem* RecordItem(const ::TSyncItems&, TItem* Origin) { return Origin; }
};

// The categories, rows of a table of their own, as every adapter pairs them.
struct TCategoryOps {
    static qint64 ID(const TCategory& C) { return C.idCategory(); }
    static void DeleteRow(TCategoryList& L, qint64 ID, bool InTransaction) { L.DeleteCategory(qint32(ID), InTransaction); }
    static void StoreRow(TCategoryList& L, TCategory& C) { C.Store(L.DB(), true); }
    static QString Title(const TCategory& C) { return C.GetName(); }
    static QString Table() { return QStringLiteral("Categories"); }
    static QString IDColumn() { return QStringLiteral("idCategory"); }
};
using TCategorySide = TRowSide<TCategoryList, TCategory, TCategoryOps>;

} // namespace Reconcile
