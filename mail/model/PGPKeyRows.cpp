/*
 * Stores a key's row by trying an update first and inserting when no row matched, and deletes a
 * row by its key id.
 */
#include "mail/model/PGPKeyRows.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"

namespace {

// Binds by position for both the update and the insert, so the two statements must keep the same
// parameter order. The key id comes last because the update uses it in its where clause.
void BindPGPKeyRow(TSQL& Statement, const TPGPKeyRow& Row) {
    auto& p = Statement.Params();
    p[0].SetAsDateTime(Row.LastChanged);
    p[1].SetAsBytes(Row.PublicData);
    p[2].SetAsBytes(Row.PrivateData);
    p[3].SetAsUTF8String(Row.Emails);
    p[4].SetAsInt64(Row.idKey);
    Statement.ExecQuery();
}

} // namespace

void StorePGPKeyRow(TDB& DB, const TPGPKeyRow& Row) {
    TWriteTransaction tr(DB);
    TSQL& update = *DB.PrepareWriteSQL(
        1, QStringLiteral("update PGPKeyView set LastChanged=:P0,PublicData=:P1,PrivateData=:P2,Emails=:P3 where idKey=:P4"));
    BindPGPKeyRow(update, Row);
    // Zero means no row has this idKey yet.
    if (update.RowsAffected() == 0)
        BindPGPKeyRow(*DB.PrepareWriteSQL(1, QStringLiteral("insert into PGPKeyView (LastChanged,PublicData,PrivateData,"
                                                            "Emails,idKey) values(:P0,:P1,:P2,:P3,:P4)")),
                      Row);
    tr.Commit();
}

void DeletePGPKeyRow(TDB& DB, qint64 idKey) {
    TWriteTransaction tr(DB);
    TSQL& s = *DB.PrepareWriteSQL(1, QStringLiteral("delete from PGPKeyView where idKey=:P0"));
    s.Params()[0].SetAsInt64(idKey);
    s.ExecQuery();
    tr.Commit();
}
