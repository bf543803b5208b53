#include "modules/calendar/ItemsCompletion.h"

#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/ItemID.h"
#include "modules/calendar/ToDoHooks.h"
#include "ui/foundation/MainServices.h"

#include <QStringList>
#include <algorithm>

void SetItemsCompletion(TDB& DB, const QString& IDs, int Percent) {
    if (IDs.trimmed().isEmpty()) return;
    const int percent = std::clamp(Percent, -1, 100);
    QList<qint64> events;
    bool todos = false;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok) continue;
        if (ItemTypeOfID(id) == itTask)
            events << id;
        else if (ItemTypeOfID(id) == itToDo)
            todos = true;
    }
    if (!events.isEmpty()) {
        // A completion that was never set counts as unchanged only when it
        // equals the new value, so NULL rows are written too.
        const QString sql =
            percent == 100
                ? QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Completion=100,"
                                 "Completed=current_timestamp where idTask=:P0 and (Completion is null or "
                                 "Completion<>100)")
                : QStringLiteral("update TaskEditView set LastChanged=current_timestamp,Completion=:P1 where "
                                 "idTask=:P0 and (Completion is null or Completion<>:P2)");
        TWriteTransaction tr(DB);
        TSQL& update = *DB.PrepareWriteSQL(1, sql);
        for (const qint64 id : events) {
            // By name: the parameters are numbered in the order they appear.
            update.ParamByName(QStringLiteral("P0")).SetAsInt64(id);
            if (percent != 100) {
                update.ParamByName(QStringLiteral("P1")).SetAsInteger(percent);
                update.ParamByName(QStringLiteral("P2")).SetAsInteger(percent);
            }
            update.ExecQuery();
        }
        tr.Commit();
    }
    if (!todos) return;
    if (ToDoHooks().SetToDosCompletion)
        ToDoHooks().SetToDosCompletion(DB, IDs, percent);
    else
        LogDiagnosticLine(QStringLiteral("Calendar"), QStringLiteral("No to-do module to complete to-dos"));
}

void SetItemsCompletion(const QString& IDs, int Percent) {
    if (TDatabase* db = MainDatabase()) SetItemsCompletion(static_cast<TDB&>(*db), IDs, Percent);
}
