/*
 * Replaces one database's column layout and view parameters for a view with the other's,
 * translating the ids that differ between the two. CopyViewLayout reads all source rows into
 * memory, then deletes and inserts the target's rows in a single transaction, so a failure leaves
 * the old layout in place. Field, parent and item ids go through separate pair lists, and
 * FromFirst tells which side of a pair to look up. SyncViewLayout picks source and target from the
 * direction and does nothing for a both-ways run.
 */
#include "sync/framework/dbsync/SyncViewLayout.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/SyncInfo.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/PairList.h"

#include <QStringList>
#include <cstdlib>
#include <vector>

namespace {

// Ids below 2000 mean the same field in both databases and pass unchanged: 15 stays 15. From 2000
// on the partner's id is returned, or 0 when there is none.
qint64 MapViewField(qint64 ID, const TSyncInfoList* FieldPairs, bool FromFirst) {
    return ID >= FirstMappedViewField ? MapPairedID(ID, FieldPairs, FromFirst) : ID;
}

// A buffered FieldEditView row. The view's id isn't kept, as it is the same in both databases.
struct TFieldRow {
    qint64 idField, idParent;
    qint32 Visible, Width, FieldIndex;
};

struct TParamRow {
    qint64 idParent;
    QString SortFields;
    qint64 SelectedItem;
};

} // namespace

QString MapSortFields(const QString& SortFields, const TSyncInfoList* FieldPairs, bool FromFirst) {
    if (SortFields.isEmpty()) return SortFields;
    QStringList entries = SortFields.split(u',');
    for (QString& entry : entries) {
        if (entry.isEmpty()) continue;
        const bool descending = entry.startsWith(u'~');
        bool ok = false;
        // With field 2003 paired to 2010, "~-2003" is read as descending with id -2003, looked up
        // as 2003 and written back as "~-2010".
        const qint64 id = (descending ? entry.mid(1) : entry).toLongLong(&ok);
        if (!ok) continue;
        if (std::llabs(id) < FirstMappedViewField) continue;
        // The pair rows hold the field's own (positive) id; the sign is the entry's.
        const qint64 mapped = MapPairedID(std::llabs(id), FieldPairs, FromFirst);
        entry = (descending ? QStringLiteral("~") : QString()) + QString::number(id < 0 ? -mapped : mapped);
    }
    return entries.join(u',');
}

void CopyViewLayout(TDB& Source, TDB& Target, qint32 idView, const TSyncInfoList* FieldPairs,
                    const TSyncInfoList* ParentPairs, const TSyncInfoList* ItemPairs, bool FromFirst) {
    // The source's rows are read whole before the target is touched.
    std::vector<TFieldRow> fields;
    {
        TSQL& q = *Source.PrepareReadSQL(QStringLiteral(
            "select idField,idParent,Visible,Width,FieldIndex from FieldEditView where idTable=:P0"));
        q.Params()[0].SetAsInteger(idView);
        q.ExecQuery();
        while (!q.Eof()) {
            fields.push_back({q.Fields(0).AsInt64(), q.Fields(1).AsInt64(), q.Fields(2).AsInteger(),
                              q.Fields(3).AsInteger(), q.Fields(4).AsInteger()});
            q.Next();
        }
        q.Close();
    }
    std::vector<TParamRow> params;
    {
        TSQL& q = *Source.PrepareReadSQL(
            QStringLiteral("select idParent,SortFields,SelectedItem from ViewParamView where idView=:P0"));
        q.Params()[0].SetAsInteger(idView);
        q.ExecQuery();
        while (!q.Eof()) {
            params.push_back({q.Fields(0).AsInt64(), q.Fields(1).AsString(), q.Fields(2).AsInt64()});
            q.Next();
        }
        q.Close();
    }

    TWriteTransaction tr(Target);
    TSQL& delFields = *Target.PrepareWriteSQL(1, QStringLiteral("delete from FieldEditView where idTable=:P0"));
    delFields.Params()[0].SetAsInteger(idView);
    delFields.ExecQuery();
    TSQL& insField = *Target.PrepareWriteSQL(
        1, QStringLiteral("insert into FieldEditView (idField,idParent,Visible,Width,FieldIndex,idTable) "
                          "values(:P0,:P1,:P2,:P3,:P4,:P5)"));
    // The prepared insert is reused, so each pass must set all six parameters again.
    for (const TFieldRow& r : fields) {
        const qint64 field = MapViewField(r.idField, FieldPairs, FromFirst);
        // A user-defined field without a partner has no column to show in the target.
        if (field == 0) continue;
        const qint64 parent = MapPairedID(r.idParent, ParentPairs, FromFirst);
        // Parent 0 is a value of its own and is kept. A parent of 57 without a partner also maps
        // to 0, and without this test its row would end up among those of parent 0.
        if (parent == 0 && r.idParent != 0) continue;
        insField.Params()[0].SetAsInteger(qint32(field));
        insField.Params()[1].SetAsInt64(parent);
        insField.Params()[2].SetAsShort(qint16(r.Visible));
        insField.Params()[3].SetAsShort(qint16(r.Width));
        insField.Params()[4].SetAsShort(qint16(r.FieldIndex));
        insField.Params()[5].SetAsInteger(idView);
        insField.ExecQuery();
    }
    TSQL& delParams = *Target.PrepareWriteSQL(1, QStringLiteral("delete from ViewParamView where idView=:P0"));
    delParams.Params()[0].SetAsInteger(idView);
    delParams.ExecQuery();
    TSQL& insParam = *Target.PrepareWriteSQL(
        1, QStringLiteral("insert into ViewParamView (idParent,SortFields,SelectedItem,idView) "
                          "values(:P0,:P1,:P2,:P3)"));
    for (const TParamRow& r : params) {
        const qint64 parent = MapPairedID(r.idParent, ParentPairs, FromFirst);
        if (parent == 0 && r.idParent != 0) continue;
        insParam.Params()[0].SetAsInt64(parent);
        insParam.Params()[1].SetAsString(MapSortFields(r.SortFields, FieldPairs, FromFirst));
        // Unlike the parent, a selected item without a partner doesn't drop the row; the sort
        // order is still worth keeping.
        insParam.Params()[2].SetAsInt64(MapPairedID(r.SelectedItem, ItemPairs, FromFirst));
        insParam.Params()[3].SetAsInteger(idView);
        insParam.ExecQuery();
    }
    tr.Commit();
}

void SyncViewLayout(TDB& First, TDB& Second, qint32 idView, const TSyncInfoList* FieldPairs,
                    const TSyncInfoList* ParentPairs, const TSyncInfoList* ItemPairs, quint8 Direction) {
    // FromFirst changes together with source and target: the ids to translate are always the
    // source's.
    if (Direction == DBSyncDirection::FirstToSecond)
        CopyViewLayout(First, Second, idView, FieldPairs, ParentPairs, ItemPairs, true);
    else if (Direction == DBSyncDirection::SecondToFirst)
        CopyViewLayout(Second, First, idView, FieldPairs, ParentPairs, ItemPairs, false);
}
