#include "core/db/ItemServices.h"

#include "core/db/DB.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/platform/VexaError.h"

#include <memory>

namespace {

// Bytes of the text that the short column holds; the rest goes to the blob.
constexpr qsizetype Param2ShortPart = 100;

TItemServiceHooks& Hooks() {
    static TItemServiceHooks hooks;
    return hooks;
}

// The name compared in a condition must be enciphered like the stored one
// when the database has a data password. The write handler enciphers the
// text parameters of INSERT and UPDATE itself; those of SELECT and DELETE
// are passed through the encoder here (coding a name twice would never
// find the row).
void Param2BindName(TDB& db, TIBXSQLVAR& Param, const QString& Name, bool Encode) {
    Param.SetAsString(Name);
    if (Encode) db.EncodeParam(Param);
}

} // namespace

qint32 GetBirthdaysCalendar(TDB& db, bool InTransaction) {
    // Calendars are the item model's: the program's start-up installs it.
    if (!Hooks().BirthdaysCalendar)
        throw EVexaError(QStringLiteral("The birthdays calendar is not available: no item model is installed"));
    return Hooks().BirthdaysCalendar(db, InTransaction);
}

QByteArray ReadParam2Bytes(TDB& db, const QString& Name, qint64 idParent) {
    TSQL* sql = db.PrepareReadSQL(QStringLiteral("select Text,Text2 from Param2View where Name=:P0 and idParent=:P1"));
    Param2BindName(db, sql->Params()[0], Name, true);
    sql->Params()[1].SetAsInt64(idParent);
    sql->ExecQuery();
    QByteArray bytes;
    if (!sql->Eof()) {
        bytes = sql->Fields(0).AsRawByteString();
        if (!sql->Fields(1).IsNull()) bytes += sql->Fields(1).AsRawByteString();
    }
    sql->Close();
    return bytes;
}

QString ReadParam2(TDB& db, const QString& Name, qint64 idParent) {
    return QString::fromUtf8(ReadParam2Bytes(db, Name, idParent));
}

void WriteParam2InTransaction(TDB& db, const QString& Name, const QByteArray& Utf8Value, qint64 idParent) {
    if (Utf8Value.isEmpty()) {
        TSQL* sql = db.PrepareWriteSQL(1, QStringLiteral("delete from Param2View where Name=:P0 and idParent=:P1"));
        Param2BindName(db, sql->Params()[0], Name, true);
        sql->Params()[1].SetAsInt64(idParent);
        sql->ExecQuery();
        return;
    }
    const QByteArray first = Utf8Value.left(Param2ShortPart);
    const QByteArray rest = Utf8Value.mid(Param2ShortPart);
    auto bind = [&](TSQL& sql) {
        sql.Params()[0].SetAsRawByteString(first);
        if (rest.isEmpty())
            sql.Params()[1].SetIsNull(true);
        else
            sql.Params()[1].SetAsRawByteString(rest);
        Param2BindName(db, sql.Params()[2], Name, false);
        sql.Params()[3].SetAsInt64(idParent);
    };
    TSQL* update =
        db.PrepareWriteSQL(1, QStringLiteral("update Param2View set Text=:P0,Text2=:P1 where Name=:P2 and idParent=:P3"));
    bind(*update);
    update->ExecQuery();
    if (update->RowsAffected() == 0) {
        TSQL* insert = db.PrepareWriteSQL(
            1, QStringLiteral("insert into Param2View (Text,Text2,Name,idParent) values(:P0,:P1,:P2,:P3)"));
        bind(*insert);
        insert->ExecQuery();
    }
}

void WriteParam2(TDB& db, const QString& Name, const QString& Value, qint64 idParent) {
    // Nothing to delete: no transaction is opened.
    if (Value.isEmpty() && ReadParam2Bytes(db, Name, idParent).isEmpty()) return;
    db.StartTransaction(1);
    try {
        WriteParam2InTransaction(db, Name, Value.toUtf8(), idParent);
        db.CommitTransaction(1);
    } catch (...) {
        if (db.InTransaction(1)) db.RollbackTransaction(1);
        throw;
    }
}

TParam2HandOver HandOverParam2Rows(TIBTransaction& Transaction, qint32 IdUser, const QStringList& Names,
                                   const QStringList& Values) {
    const auto statement = [&](const QString& Text) {
        auto sql = std::make_unique<TIBSQL>();
        sql->SetDatabase(Transaction.DefaultDatabase());
        sql->SetTransaction(&Transaction);
        sql->SetSQL(Text);
        return sql;
    };
    TParam2HandOver result;
    qint32 tag = 0;
    {
        auto sql = statement(QStringLiteral("select count(*), min(IDPARENT) from PARAM2VIEW /*$NoCr*/"));
        sql->ExecQuery();
        result.WriterRowsBefore = sql->Fields(0).AsInt64();
        const qint32 lowest = sql->Fields(1).IsNull() ? 0 : sql->Fields(1).AsInteger();
        sql->Close();
        // A parent id below every one the writer uses marks the new rows.
        tag = (lowest > 0 ? 0 : lowest) - 1;
    }
    {
        // No cipher-bypass marker: the values are enciphered as for any
        // settings write.
        auto sql = statement(QStringLiteral("insert into PARAM2VIEW (IDPARENT,NAME,TEXT) values (:P,:N,:T)"));
        for (qsizetype i = 0; i < Names.size() && i < Values.size(); ++i) {
            sql->ParamByName(QStringLiteral("P")).SetAsInteger(tag);
            sql->ParamByName(QStringLiteral("N")).SetAsString(Names[i]);
            sql->ParamByName(QStringLiteral("T")).SetAsString(Values[i]);
            sql->ExecQuery();
        }
    }
    {
        auto sql = statement(
            QStringLiteral("update PARAM2VIEW set IDUSER=:U, IDPARENT=0 where IDPARENT=:P /*$NoCr*/"));
        sql->ParamByName(QStringLiteral("U")).SetAsInteger(IdUser);
        sql->ParamByName(QStringLiteral("P")).SetAsInteger(tag);
        sql->ExecQuery();
        result.HandedOver = sql->RowsAffected();
    }
    {
        auto sql = statement(QStringLiteral("select count(*) from PARAM2VIEW /*$NoCr*/"));
        sql->ExecQuery();
        result.WriterRowsAfter = sql->Fields(0).AsInt64();
        sql->Close();
    }
    return result;
}

void SetItemServiceHooks(TItemServiceHooks hooks) {
    Hooks() = std::move(hooks);
}
