/*
 * Sets one completion percentage on a comma-separated list of item ids, writing events itself and
 * leaving to-dos to a hook. The overload without a database uses the main one and does nothing
 * when there is none.
 */
#include "modules/calendar/ItemsCompletion.h"

#include "core/items/TaskWrites.h"
#include "core/db/schema/Database.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/ItemID.h"
#include "modules/calendar/ToDoHooks.h"
#include "ui/foundation/MainServices.h"

#include <QStringList>
#include <algorithm>

void SetItemsCompletion(TDB& DB, const QString& IDs, int Percent) {
    if (IDs.trimmed().isEmpty()) return;
    // 150 becomes 100 and -7 becomes -1.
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
    SetEventsCompletion(DB, events, percent);
    if (!todos) return;
    // The hook gets the whole IDs text, event ids and unparsable parts included, not a filtered
    // list.
    if (ToDoHooks().SetToDosCompletion)
        ToDoHooks().SetToDosCompletion(DB, IDs, percent);
    else
        LogDiagnosticLine(QStringLiteral("Calendar"), QStringLiteral("No to-do module to complete to-dos"));
}

void SetItemsCompletion(const QString& IDs, int Percent) {
    if (TDatabase* db = MainDatabase()) SetItemsCompletion(static_cast<TDB&>(*db), IDs, Percent);
}
