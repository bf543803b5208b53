#include "modules/todo/ToDoCompletion.h"

#include "core/db/DB.h"
#include "core/items/ToDo.h"
#include "core/utils/ItemID.h"
#include "modules/calendar/ToDoHooks.h"
#include "modules/contacts/SelectContacts.h"
#include "modules/todo/AssigneeFrame2.h"
#include "modules/todo/RemAdvDlg.h"
#include "modules/todo/RepeatTaskDlg.h"

#include <QSet>
#include <QStringList>
#include <algorithm>

namespace {

// The top to-do of an id's tree (itself when it has no parent). A parent
// chain that loops or leads to a to-do the user cannot see ends there.
qint64 ToDoCompletionRoot(TDB& DB, qint64 id) {
    QSet<qint64> seen;
    qint64 current = id;
    while (!seen.contains(current)) {
        seen.insert(current);
        const qint64 parent =
            DB.ReadFieldAsInt64(QStringLiteral("select idParent from ToDoEditView where idToDo=:P0"), current);
        if (parent <= 0 || parent == current) break;
        if (DB.ReadFieldAsInt64(QStringLiteral("select count(*) from ToDoEditView where idToDo=:P0"), parent) == 0)
            break;
        current = parent;
    }
    return current;
}

} // namespace

void SetToDosCompletion(TDB& DB, const QString& IDs, int Percent) {
    const int percent = std::clamp(Percent, -1, 100);
    QList<qint64> ids;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok && ItemTypeOfID(id) == itToDo && !ids.contains(id)) ids << id;
    }
    if (ids.isEmpty()) return;
    // Whole trees, so that children follow a parent and parents are
    // recalculated from all their children.
    TToDoList list(DB);
    QSet<qint64> roots;
    for (const qint64 id : ids) roots.insert(ToDoCompletionRoot(DB, id));
    for (const qint64 root : roots) {
        if (!list.FindItem(root)) list.Load(QString::number(root));
        list.LoadChilds(root, 0, true);
    }
    for (const qint64 id : ids)
        if (auto* todo = dynamic_cast<TToDo*>(list.FindItem(id))) todo->SetCompletion(percent);
    list.Store(false);
}

void InstallToDoHooks() {
    ToDoHooks().SetToDosCompletion = [](TDB& DB, const QString& IDs, int Percent) {
        SetToDosCompletion(DB, IDs, Percent);
    };
    ToDoHooks().EditRepeatInfo = [](QWidget* Owner, TRepeatInfo& RepeatInfo) {
        return EditRepeatInfo(Owner, RepeatInfo);
    };
    ToDoHooks().EditReminderOptions = [](QWidget* Owner, TReminder& Reminder, TDB* DB) {
        return EditReminderOptions(Owner, Reminder, DB);
    };
    // The assignee chips pick their contacts in the contacts module's picker.
    TAssigneeFrame2::SelectContactsHook() = [](TDB& DB, const QString& Caption, QString& IDs, bool OfferCollected,
                                               bool MailMode) {
        return SelectContacts(DB, Caption, IDs, OfferCollected, MailMode);
    };
}
