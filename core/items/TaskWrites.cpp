/*
 * Changes single columns of many events or to-dos directly in the database, without loading the
 * items. Each function returns at once when given nothing to do, and otherwise makes all its
 * changes in one transaction and stamps LastChanged. Except for SetEventsTimes, the conditions
 * pass over rows that already hold the value, so their stamp does not move.
 */
#include "core/items/TaskWrites.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"

void SetEventsCalendar(TDB& DB, const QList<qint64>& IDs, qint32 idCalendar) {
    if (IDs.isEmpty()) return;
    TWriteTransaction tr(DB);
    TSQL& update = *DB.PrepareWriteSQL(
        1, QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Calendar=:P0 where idTask=:P1 "
                          "and Calendar<>:P2"));
    for (const qint64 id : IDs) {
        update.Params()[0].SetAsInteger(idCalendar);
        update.Params()[1].SetAsInt64(id);
        // The new calendar is bound twice, once to be written and once for the comparison; both
        // must be the same value.
        update.Params()[2].SetAsInteger(idCalendar);
        update.ExecQuery();
    }
    tr.Commit();
}

void SetEventsExclusive(TDB& DB, const QList<qint64>& IDs, bool Exclusive) {
    if (IDs.isEmpty()) return;
    TWriteTransaction tr(DB);
    // An empty Exclusive counts as different from both values, so even setting false writes a 0
    // there. A plain comparison with null would skip the row.
    TSQL& update = *DB.PrepareWriteSQL(
        1, QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Exclusive=:P0 where idTask=:P1 "
                          "and (Exclusive is null or Exclusive<>:P2)"));
    for (const qint64 id : IDs) {
        update.Params()[0].SetAsInteger(Exclusive ? 1 : 0);
        update.Params()[1].SetAsInt64(id);
        update.Params()[2].SetAsInteger(Exclusive ? 1 : 0);
        update.ExecQuery();
    }
    tr.Commit();
}

// Reaching 100 also records the completion time. An event already at 100 is passed over and keeps
// the time it was first completed.
void SetEventsCompletion(TDB& DB, const QList<qint64>& IDs, int Percent) {
    if (IDs.isEmpty()) return;
    const QString sql =
        Percent == 100
            ? QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Completion=100,"
                             "Completed=current_timestamp where idTask=:P0 and (Completion is null or "
                             "Completion<>100)")
            : QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Completion=:P1 where "
                             "idTask=:P0 and (Completion is null or Completion<>:P2)");
    TWriteTransaction tr(DB);
    TSQL& update = *DB.PrepareWriteSQL(1, sql);
    for (const qint64 id : IDs) {
        // By name: the parameters are numbered in the order they appear.
        update.ParamByName(QStringLiteral("P0")).SetAsInt64(id);
        // The statement for 100 has no P1 or P2; its values are written into the text.
        if (Percent != 100) {
            update.ParamByName(QStringLiteral("P1")).SetAsInteger(Percent);
            update.ParamByName(QStringLiteral("P2")).SetAsInteger(Percent);
        }
        update.ExecQuery();
    }
    tr.Commit();
}

// Events and to-dos are separate id lists for separate tables, and either may be empty. Both are
// written in one transaction, so a mixed selection changes as a whole.
void SetTasksColumn(TDB& DB, const QString& Events, const QString& ToDos, TTaskColumn Column, int Value) {
    if (Events.isEmpty() && ToDos.isEmpty()) return;
    // The column is one of two fixed names; the value is bound beside the id.
    const QString column = Column == TTaskColumn::Priority ? QStringLiteral("Priority") : QStringLiteral("Category");
    TWriteTransaction tr(DB);
    if (!Events.isEmpty())
        DB.ExecSQLBatch(1,
                        QStringLiteral("update TaskEditView set LastChanged=current_timestamp,%1=:P1 where "
                                       "idTask=:P0 and %1 is distinct from :P1")
                            .arg(column),
                        Events, {Value}, true);
    if (!ToDos.isEmpty())
        DB.ExecSQLBatch(1,
                        QStringLiteral("update ToDoEditView set LastChanged=current_timestamp,%1=:P1 where "
                                       "idToDo=:P0 and %1 is distinct from :P1")
                            .arg(column),
                        ToDos, {Value}, true);
    tr.Commit();
}

// Each event brings its own pair of times. There is no comparison with the stored ones, so every
// listed event found gets a new LastChanged, even when its times stay the same.
void SetEventsTimes(TDB& DB, const QList<TEventTimes>& Events) {
    if (Events.isEmpty()) return;
    TWriteTransaction tr(DB);
    TSQL& u = *DB.PrepareWriteSQL(1, QStringLiteral("update TaskEditView set LastChanged=current_timestamp,"
                                                    "StartTime=:P0,EndTime=:P1 where idTask=:P2"));
    for (const TEventTimes& e : Events) {
        u.Params()[0].SetAsDateTime(e.Start);
        u.Params()[1].SetAsDateTime(e.End);
        u.Params()[2].SetAsInt64(e.ID);
        u.ExecQuery();
    }
    tr.Commit();
}
