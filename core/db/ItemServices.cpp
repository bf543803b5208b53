#include "core/db/ItemServices.h"

#include "core/db/DB.h"
#include "core/utils/ItemID.h"

namespace {

// Bytes of the text that the short column holds; the rest goes to the blob.
constexpr qsizetype ShortPart = 100;

TItemServiceHooks& Hooks() {
    static TItemServiceHooks hooks;
    return hooks;
}

// The name compared in a statement's condition must be enciphered like the
// stored one when the database has a data password. A SELECT or DELETE
// needs that done here; the write handler enciphers every text parameter of
// an INSERT or UPDATE itself, so there the name is bound plain (coding it
// twice would never find the row).
void BindKey(TDB& db, TSQL& sql, const QString& Name, qint32 idParent, bool EncodeName = true) {
    sql.ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    if (EncodeName) db.EncodeParam(sql.ParamByName(QStringLiteral("NAME")));
    sql.ParamByName(QStringLiteral("PARENT")).SetAsInteger(idParent);
}

QString PlainRead(TDB& db, const QString& Name, qint32 idParent) {
    TSQL* sql = db.PrepareReadSQL(
        QStringLiteral("select Text,Text2 from Param2View where Name=:NAME and idParent=:PARENT"));
    BindKey(db, *sql, Name, idParent);
    sql->ExecQuery();
    QByteArray bytes;
    if (!sql->Eof()) {
        bytes = sql->Fields(0).AsRawByteString();
        if (!sql->Fields(1).IsNull()) bytes += sql->Fields(1).AsRawByteString();
    }
    sql->Close();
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
            const QByteArray first = bytes.left(ShortPart);
            const QByteArray rest = bytes.mid(ShortPart);
            auto bindText = [&](TSQL& sql) {
                sql.ParamByName(QStringLiteral("TEXT")).SetAsRawByteString(first);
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
            BindKey(db, *update, Name, idParent, false);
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
        if (db.InTransaction(1)) db.RollbackTransaction(1);
        throw;
    }
}

qint32 PlainBirthdaysCalendar(TDB& db, bool InTransaction) {
    const qint32 found =
        db.ReadFieldAsInteger(QStringLiteral("select first 1 idCalendar from CalendarEditView where "
                                             "idAccount=1 and ReadOnly=1 order by idCalendar"));
    if (found != 0) return found;
    const qint32 id = qint32(NewItemID(itCalendar));
    const qint32 position = db.ReadFieldAsInteger(
        QStringLiteral("select coalesce(max(CalendarIndex),-1)+1 from CalendarUserDataView"));
    if (!InTransaction) db.StartTransaction(1);
    try {
        db.ExecWriteSQL(
            1,
            QStringLiteral("insert into CalendarEditView (idCalendar,idAccount,LastChanged,Color,ReadOnly,"
                           "ReadAccess,WriteAccess) values (:P0,1,'1.1.1',536870911,1,-1,-1)"),
            id, true);
        TSQL* user = db.PrepareWriteSQL(
            1, QStringLiteral(
                   "insert into CalendarUserDataView (idCalendar,idUser,CalendarIndex,Selected) values "
                   "(:P0,(select idUser from Users where Name=USER),:P1,1)"));
        user->Params()[0].SetAsInteger(id);
        user->Params()[1].SetAsInteger(position);
        user->ExecQuery();
        if (!InTransaction) db.CommitTransaction(1);
    } catch (...) {
        if (!InTransaction && db.InTransaction(1)) db.RollbackTransaction(1);
        throw;
    }
    return id;
}

} // namespace

qint32 GetBirthdaysCalendar(TDB& db, bool InTransaction) {
    if (Hooks().BirthdaysCalendar) return Hooks().BirthdaysCalendar(db, InTransaction);
    return PlainBirthdaysCalendar(db, InTransaction);
}

QString ReadParam2(TDB& db, const QString& Name, qint32 idParent) {
    if (Hooks().Read) return Hooks().Read(db, Name, idParent);
    return PlainRead(db, Name, idParent);
}

void WriteParam2(TDB& db, const QString& Name, const QString& Value, qint32 idParent) {
    if (Hooks().Write) return Hooks().Write(db, Name, Value, idParent);
    PlainWrite(db, Name, Value, idParent);
}

void SetItemServiceHooks(TItemServiceHooks hooks) {
    Hooks() = std::move(hooks);
}
