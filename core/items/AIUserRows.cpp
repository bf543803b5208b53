/*
 * Writes and removes an AI user's rows in USERS and AIUSERS and takes its bit off item rows
 * through a script, all inside the transaction handed to the constructor. RowStatement builds each
 * statement and binds the numbered values; methods that also take text bind it by name before they
 * execute. Nothing here commits or rolls back, so when one of several statements fails, as between
 * the two deletes of DeleteUser, undoing the rest is up to the transaction's owner.
 */
#include "core/items/AIUserRows.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/client/IBSQL.h"
#include "core/db/client/IBTransaction.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/schema/Database.h"

#include <initializer_list>
#include <memory>

namespace {

// A statement in the transaction with the marked text and whole-number
// values bound to ":P0", ":P1", ...
std::unique_ptr<TIBSQL> RowStatement(TIBTransaction& Transaction, const QString& SQLText,
                                     std::initializer_list<qint64> Values = {}) {
    auto sql = std::make_unique<TIBSQL>();
    sql->SetDatabase(Transaction.DefaultDatabase());
    sql->SetTransaction(&Transaction);
    sql->SetSQL(SQLText + u' ' + QLatin1String(NoCryptMarker));
    int i = 0;
    // Values are bound in list order, so {UserMask, ReadMask, WriteMask, IdUser} makes the id :P3.
    // A call's list must follow the numbers in its SQL.
    for (const qint64 value : Values)
        sql->ParamByName(QStringLiteral("P%1").arg(i++)).SetAsInt64(value);
    return sql;
}

// Serves both the insert and the update of AIUSERS: parameters are found by name, so :P0 may stand
// first in one text and last in the other.
void WriteHash(TIBTransaction& Transaction, const QString& SQLText, qint32 IdUser, const QString& Salt,
               const QString& Hash) {
    const std::unique_ptr<TIBSQL> sql = RowStatement(Transaction, SQLText, {IdUser});
    sql->ParamByName(QStringLiteral("SALT")).SetAsString(Salt);
    sql->ParamByName(QStringLiteral("HASH")).SetAsString(Hash);
    sql->ExecQuery();
}

} // namespace

void TAIUserRows::TakeOverUser(qint32 IdUser, qint64 UserMask, qint64 ReadMask, qint64 WriteMask) {
    RowStatement(FTransaction,
                 QStringLiteral("update USERS set LASTCHANGED=current_timestamp,USERMASK=:P0,"
                                "READACCESSMASK=:P1,WRITEACCESSMASK=:P2,FULLACCESS=0,EDITCATEGORY=0,"
                                "EDITCONTFIELD=0,EDITNOTEICON=0,USERACTIVE=1 where IDUSER=:P3"),
                 {UserMask, ReadMask, WriteMask, IdUser})
        ->ExecQuery();
}

// The insert statement ends with its block, before the select looks the new row up by name. The
// select runs in the same transaction and therefore sees the uncommitted row; 0 is the answer when
// it finds none.
qint32 TAIUserRows::InsertUser(const QString& Name, qint64 UserMask, qint64 ReadMask, qint64 WriteMask) {
    {
        const std::unique_ptr<TIBSQL> insert = RowStatement(
            FTransaction,
            QStringLiteral("insert into USERS (LASTCHANGED,NAME,USERMASK,READACCESSMASK,WRITEACCESSMASK,"
                           "FULLACCESS,EDITCATEGORY,EDITCONTFIELD,EDITNOTEICON,USERACTIVE) values "
                           "(current_timestamp,:NAME,:P0,:P1,:P2,0,0,0,0,1)"),
            {UserMask, ReadMask, WriteMask});
        insert->ParamByName(QStringLiteral("NAME")).SetAsString(Name);
        insert->ExecQuery();
    }
    const std::unique_ptr<TIBSQL> sql =
        RowStatement(FTransaction, QStringLiteral("select IDUSER from USERS where NAME=:NAME"));
    sql->ParamByName(QStringLiteral("NAME")).SetAsString(Name);
    sql->ExecQuery();
    const qint64 id = sql->Eof() ? 0 : sql->Fields(0).AsInt64();
    sql->Close();
    return qint32(id);
}

// USERMASK and USERACTIVE are not in this update, so the user keeps its bit and its active state;
// TakeOverUser sets both.
void TAIUserRows::SetMasks(qint32 IdUser, qint64 ReadMask, qint64 WriteMask) {
    RowStatement(FTransaction,
                 QStringLiteral("update USERS set LASTCHANGED=current_timestamp,READACCESSMASK=:P0,"
                                "WRITEACCESSMASK=:P1,FULLACCESS=0,EDITCATEGORY=0,EDITCONTFIELD=0,"
                                "EDITNOTEICON=0 where IDUSER=:P2"),
                 {ReadMask, WriteMask, IdUser})
        ->ExecQuery();
}

void TAIUserRows::InsertPassword(qint32 IdUser, const QString& Salt, const QString& Hash) {
    WriteHash(FTransaction,
              QStringLiteral("insert into AIUSERS (IDUSER,PASSWORDSALT,PASSWORDHASH,CREATED,"
                             "PASSWORDCHANGED) values (:P0,:SALT,:HASH,current_timestamp,"
                             "current_timestamp)"),
              IdUser, Salt, Hash);
}

void TAIUserRows::UpdatePassword(qint32 IdUser, const QString& Salt, const QString& Hash) {
    WriteHash(FTransaction,
              QStringLiteral("update AIUSERS set PASSWORDSALT=:SALT,PASSWORDHASH=:HASH,"
                             "PASSWORDCHANGED=current_timestamp where IDUSER=:P0"),
              IdUser, Salt, Hash);
}

// The script takes the mask as text, not as a parameter: with a mask of 64 each "%d" becomes "64".
// The loop works on a copy because replace changes the string in place.
void TAIUserRows::ClearAccessBit(qint64 UserMask) {
    const QString value = QString::number(UserMask);
    for (QString statement : ClearAccessScript())
        RowStatement(FTransaction, statement.replace(QLatin1String("%d"), value))->ExecQuery();
}

void TAIUserRows::DeleteUser(qint32 IdUser) {
    RowStatement(FTransaction, QStringLiteral("delete from AIUSERS where IDUSER=:P0"), {IdUser})->ExecQuery();
    RowStatement(FTransaction, QStringLiteral("delete from USERS where IDUSER=:P0"), {IdUser})->ExecQuery();
}
