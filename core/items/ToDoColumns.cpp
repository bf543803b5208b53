#include "core/items/ToDoColumns.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"

#include <QVariant>

namespace {

// "is distinct from" rather than "<>": a row holding no value (written by
// an older version or an import) takes the new one too.
void RunToDoUpdate(TDB& DB, const QString& SQLText, const QString& IDs, const QVariant& Value) {
    if (IDs.trimmed().isEmpty()) return;
    TWriteTransaction tr(DB);
    DB.ExecSQLBatch(1, SQLText, IDs, {Value}, true);
    tr.Commit();
}

} // namespace

void UpdateToDosShowInSch(TDB& DB, const QString& IDs, bool Value) {
    RunToDoUpdate(DB,
                  QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,ShowInSch=:P1 where "
                                 "idToDo=:P0 and (StartTime<>'30.12.1899' or EndTime<>'30.12.1899') and ShowInSch "
                                 "is distinct from :P1"),
                  IDs, Value ? 1 : 0);
}

void UpdateToDosPriority(TDB& DB, const QString& IDs, int Priority) {
    RunToDoUpdate(DB,
                  QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,Priority=:P1 where "
                                 "idToDo=:P0 and Priority is distinct from :P1"),
                  IDs, Priority);
}

void UpdateToDosCategory(TDB& DB, const QString& IDs, qint32 idCategory) {
    RunToDoUpdate(DB,
                  QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,Category=:P1 where "
                                 "idToDo=:P0 and Category is distinct from :P1"),
                  IDs, idCategory);
}

void MoveToDosToList(TDB& DB, const QString& IDs, qint32 idList) {
    RunToDoUpdate(DB,
                  QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,idList=:P1 where "
                                 "idToDo=:P0 and idList is distinct from :P1"),
                  IDs, idList);
}

void UpdateToDosFloating(TDB& DB, const QString& IDs, bool Value) {
    RunToDoUpdate(DB,
                  QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,Floating=:P1 where "
                                 "idToDo=:P0 and EndTime<>'30.12.1899' and Floating is distinct from :P1"),
                  IDs, Value ? 1 : 0);
}
