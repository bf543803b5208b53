/*
 * Reads and writes a user's named settings as text, keyed by name and parent id. The public read
 * and write go to an installed hook when there is one, else to plain SQL on Param2View. The plain
 * path splits the UTF-8 bytes over a short column and a blob, and the read joins them again. A
 * plain write starts and ends write transaction 1 itself.
 */
#include "core/db/Params2.h"

#include "core/db/DB.h"

namespace {

// Bytes of the text that the short column holds; the rest goes to the blob.
constexpr qsizetype ShortPart = 100;

// Built on the first call, so hooks can be installed even while other static objects are still
// being constructed.
TParam2Hooks& Hooks() {
    static TParam2Hooks hooks;
    return hooks;
}

// The name compared in a statement's condition is enciphered like the
// stored one when the database has a data password.
void BindKey(TDB& db, TSQL& sql, const QString& Name, qint32 idParent) {
    sql.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    db.EncodeParam(sql.ParamByName(QStringLiteral("NAME")));
    sql.ParamByName(QStringLiteral("PARENT")).SetAsInteger(idParent);
}

QString PlainRead(TDB& db, const QString& Name, qint32 idParent) {
    TSQL* sql = db.PrepareReadSQL(
        QStringLiteral("select Text,Text2 from Param2View where Name=:NAME and idParent=:PARENT"));
    BindKey(db, *sql, Name, idParent);
    sql->ExecQuery();
    QByteArray bytes;
    // A missing row reads as empty text, which matches the write, where an empty text deletes the
    // row.
    if (!sql->Eof()) {
        bytes = sql->Fields(0).AsRawByteString();
        if (!sql->Fields(1).IsNull()) bytes += sql->Fields(1).AsRawByteString();
    }
    sql->Close();
    // Decoded only after joining, since the cut at byte 100 can fall inside a multi-byte
    // character.
    return QString::fromUtf8(bytes);
}

void PlainWrite(TDB& db, const QString& Name, const QString& Value, qint32 idParent) {
    db.StartTransaction(1);
    try {
        if (Value.isEmpty()) {
            TSQL* sql = db.PrepareWriteSQL(
                1, QStringLiteral("delete from Param2View where Name=:NAME and idParent=:PARENT"));
            BindKey(db, *sql, Name, idParent);
            sql->ExecQuery();
        } else {
            const QByteArray bytes = Value.toUtf8();
            // 250 bytes give 100 here and 150 in the rest; with 100 or fewer the rest is empty.
            const QByteArray first = bytes.left(ShortPart);
            const QByteArray rest = bytes.mid(ShortPart);
            auto bindText = [&](TSQL& sql) {
                sql.ParamByName(QStringLiteral("TEXT")).SetAsRawByteString(first);
                // The null clears the tail of an earlier, longer text, which the read would
                // otherwise append to the new one.
                if (rest.isEmpty())
                    sql.ParamByName(QStringLiteral("TEXT2")).SetIsNull(true);
                else
                    sql.ParamByName(QStringLiteral("TEXT2")).SetAsRawByteString(rest);
            };
            TSQL* update = db.PrepareWriteSQL(
                1,
                QStringLiteral(
                    "update Param2View set Text=:TEXT,Text2=:TEXT2 where Name=:NAME and idParent=:PARENT"));
            bindText(*update);
            BindKey(db, *update, Name, idParent);
            update->ExecQuery();
            if (update->RowsAffected() == 0) {
                TSQL* insert = db.PrepareWriteSQL(
                    1, QStringLiteral(
                           "insert into Param2View (idUser,idParent,Name,Text,Text2) values "
                           "((select idUser from Users where Name=USER),:PARENT,:NAME,:TEXT,:TEXT2)"));
                bindText(*insert);
                insert->ParamByName(QStringLiteral("NAME")).SetAsString(Name);
                insert->ParamByName(QStringLiteral("PARENT")).SetAsInteger(idParent);
                insert->ExecQuery();
            }
        }
        db.CommitTransaction(1);
    } catch (...) {
        // The failure may come from the commit itself, so the rollback runs only if the
        // transaction is still open.
        if (db.InTransaction(1)) db.RollbackTransaction(1);
        throw;
    }
}

} // namespace

QString ReadParam2(TDB& db, const QString& Name, qint32 idParent) {
    if (Hooks().Read) return Hooks().Read(db, Name, idParent);
    return PlainRead(db, Name, idParent);
}

void WriteParam2(TDB& db, const QString& Name, const QString& Value, qint32 idParent) {
    if (Hooks().Write) return Hooks().Write(db, Name, Value, idParent);
    PlainWrite(db, Name, Value, idParent);
}

// Replaces both hooks together; an empty member returns that operation to the plain SQL.
void SetParam2Hooks(TParam2Hooks hooks) {
    Hooks() = std::move(hooks);
}
