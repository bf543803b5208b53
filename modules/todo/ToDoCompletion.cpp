#include "modules/todo/ToDoCompletion.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ToDo.h"
#include "core/settings/SettingsCalendar.h"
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

void SetToDosCompletion(TDB& DB, const QString& IDs, int Percent, qint32 idAccount) {
    // The ids, with the completion kept within -1..100.
    const int percent = std::clamp(Percent, -1, 100);
    QList<qint64> ids;
    for (const QString& part : IDs.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (ok && ItemTypeOfID(id) == itToDo && !ids.contains(id)) ids << id;
    }
    if (ids.isEmpty()) return;
    // Parents computed from their children need every to-do of the
    // account; otherwise the whole trees of the listed to-dos, so that the
    // completion travels down to sub-tasks and up to ancestors.
    const bool fromChildren = Settings::ToDos::CalcParentCompletion.Get() == 1;
    TToDoList list(DB);
    if (fromChildren) {
        if (idAccount != 0) list.LoadAccount(idAccount);
        else list.LoadAll();
    } else {
        QSet<qint64> roots;
        for (const qint64 id : ids) roots.insert(ToDoCompletionRoot(DB, id));
        for (const qint64 root : roots) {
            if (!list.FindItem(root)) list.Load(QString::number(root));
            list.LoadChilds(root, 0, true);
        }
    }
    // Each task takes the new completion.
    for (const qint64 id : ids) {
        auto* todo = dynamic_cast<TToDo*>(list.FindItem(id));
        if (!todo || (fromChildren && todo->Completion() == percent)) continue;
        todo->SetCompletion(percent);
    }
    // Stored in one write transaction, and only when something changed.
    bool changed = false;
    for (qsizetype i = 0; i < list.Count() && !changed; ++i) changed = list.Get(i)->Modified();
    if (!changed) return;
    TWriteTransaction tr(DB);
    list.Store(true);
    if (percent == 100) list.DeleteCompletedToDos(true);
    tr.Commit();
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
