#include "core/items/RowWrites.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/platform/VexaError.h"

#include <QStringList>

namespace {

// Binds Values in order as :P0, :P1, …
void BindAll(TSQL& SQL, std::initializer_list<qint64> Values) {
    int i = 0;
    for (const qint64 v : Values) SQL.Params()[i++].SetAsInt64(v);
}

void Exec(TDB& DB, const QString& Text, std::initializer_list<qint64> Values) {
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(1, Text);
    BindAll(sql, Values);
    sql.ExecQuery();
    tr.Commit();
}

bool PlainColumnName(const char* Name) {
    if (!Name || !*Name) return false;
    for (const char* c = Name; *c; ++c)
        if (!((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_'))
            return false;
    return true;
}

void BindValue(TSQL& SQL, int Index, const QVariant& Value) {
    if (!Value.isValid() || Value.isNull()) SQL.Params()[Index].Clear();
    else if (Value.typeId() == QMetaType::QString) SQL.Params()[Index].SetAsUTF8String(Value.toString());
    else SQL.Params()[Index].SetAsInt64(Value.toLongLong());
}

} // namespace

void DeleteSyncInfos(TDB& DB, qint32 SyncType) {
    Exec(DB, QStringLiteral("delete from SyncInfoView where SyncType=:P0"), {SyncType});
}

void DeleteSyncInfos(TDB& DB, qint32 SyncType, qint64 idDevice) {
    Exec(DB, QStringLiteral("delete from SyncInfoView where SyncType=:P0 and idDevice=:P1"), {SyncType, idDevice});
}

void DeleteSyncInfos(TDB& DB, qint32 SyncType, qint64 idDevice, qint64 idDatabase) {
    Exec(DB, QStringLiteral("delete from SyncInfoView where SyncType=:P0 and idDevice=:P1 and idDatabase=:P2"),
         {SyncType, idDevice, idDatabase});
}

void DeleteSyncInfoOfLocal(TDB& DB, qint32 SyncType, qint64 idDevice, qint64 idDatabase, qint64 idLocalRecord) {
    Exec(DB,
         QStringLiteral("delete from SyncInfoView where SyncType=:P0 and idDevice=:P1 and idDatabase=:P2 and "
                        "idLocalRecord=:P3"),
         {SyncType, idDevice, idDatabase, idLocalRecord});
}

void DeleteStaleSyncInfos(TDB& DB, qint32 SyncType, qint64 idDevice, qint64 idDatabase, bool Events, bool ToDos) {
    // "not exists" by key: "not in" over a subquery reads the whole view
    // once per row.
    QString sql =
        QStringLiteral("delete from SyncInfoView S where S.SyncType=:P0 and S.idDevice=:P1 and S.idDatabase=:P2");
    if (Events) sql += QStringLiteral(" and not exists(select 1 from TaskEditView T where T.idTask=S.idLocalRecord)");
    if (ToDos) sql += QStringLiteral(" and not exists(select 1 from ToDoEditView D where D.idToDo=S.idLocalRecord)");
    Exec(DB, sql, {SyncType, idDevice, idDatabase});
}

void MoveSyncInfosToLocal(TDB& DB, qint32 SyncType, qint64 idDevice, qint64 From, qint64 To) {
    Exec(DB,
         QStringLiteral("update SyncInfoView set idLocalRecord=:P0 where SyncType=:P1 and idDevice=:P2 "
                        "and idDatabase=0 and idLocalRecord=:P3"),
         {To, SyncType, idDevice, From});
}

void DeleteSyncProfileRow(TDB& DB, qint32 idThread) {
    Exec(DB, QStringLiteral("delete from ThreadView where idThread=:P0"), {idThread});
}

void DeleteUnsavedSyncProfiles(TDB& DB) {
    Exec(DB, QStringLiteral("delete from ThreadView where SyncType=0"), {});
}

void RetireSyncProfiles(TDB& DB, qint32 SyncType) {
    Exec(DB, QStringLiteral("update ThreadView set SyncType=0 where SyncType=:P0"), {SyncType});
}

void WriteDatabaseParams(TDB& DB, std::initializer_list<TParamColumn> Columns) {
    if (Columns.size() == 0) return;
    QStringList sets, names, markers;
    int i = 0;
    for (const auto& [name, value] : Columns) {
        if (!PlainColumnName(name)) throw EVexaError(QStringLiteral("Not a parameter column: ") + QString::fromLatin1(name));
        const QString column = QString::fromLatin1(name);
        sets << QStringLiteral("%1=:P%2").arg(column).arg(i);
        names << column;
        markers << QStringLiteral(":P%1").arg(i);
        ++i;
    }
    const auto run = [&](const QString& Text) {
        TSQL& sql = *DB.PrepareWriteSQL(1, Text);
        int at = 0;
        for (const auto& column : Columns) BindValue(sql, at++, column.second);
        sql.ExecQuery();
        return sql.RowsAffected();
    };
    TWriteTransaction tr(DB);
    if (run(QStringLiteral("update ParamView set ") + sets.join(u',')) == 0)
        run(QStringLiteral("insert into ParamView (%1) values (%2)").arg(names.join(u','), markers.join(u',')));
    tr.Commit();
}
