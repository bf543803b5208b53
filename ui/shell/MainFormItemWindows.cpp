/*
 * Keeps two records for the main form: which item windows are open, and which items were selected
 * in what order. Windows are held through guarded pointers, so an entry can outlive its window and
 * readers check for null. Closing asks the windows one by one from the oldest and stops at the
 * first refusal. The history is a list of ids with a current index that back and forward move
 * along.
 */
#include "ui/shell/MainForm.h"

#include "core/items/BaseTask.h"
#include "core/items/Invitations.h"
#include "core/items/Participant.h"
#include "ui/foundation/Forms.h"

#include <QCloseEvent>
#include <QCoreApplication>

void TMainForm::AddItemWindow(qint64 idItem, QWidget* Form) {
    if (!Form) return;
    // Removing first keeps one entry per window: adding it again replaces its id and moves it to
    // the end.
    DeleteItemWindow(Form);
    FItemWindows.push_back({QString::number(idItem), Form});
}

void TMainForm::DeleteItemWindow(QWidget* Form) {
    for (auto it = FItemWindows.rbegin(); it != FItemWindows.rend(); ++it) {
        if (it->Form.data() == Form) {
            // A reverse iterator's base() lies one element further on, so stepping once before
            // base() gives the element just matched.
            FItemWindows.erase(std::next(it).base());
            return;
        }
    }
}

QWidget* TMainForm::FindItemWindow(qint64 idItem) {
    const QString id = QString::number(idItem);
    for (const TItemWindowEntry& entry : FItemWindows)
        if (entry.ID == id && entry.Form) return entry.Form.data();
    return nullptr;
}

bool TMainForm::CloseItemWindows() {
    // A dialog modal to its owner cannot be pulled from under it: show the
    // user where it waits instead.
    if (!ModalOwners().IsEmpty()) {
        for (QWidget* owner : ModalOwners().Windows()) {
            if (!owner) continue;
            QWidget* window = owner->window();
            if (window->isMinimized()) window->showNormal();
            window->raise();
            window->activateWindow();
        }
        return false;
    }
    // Each pass drops an entry or returns, so true means the list is empty; after a refusal,
    // windows already closed stay closed.
    while (!FItemWindows.empty()) {
        QPointer<QWidget> form = FItemWindows.front().Form;
        if (!form) {
            // The window went without telling us.
            FItemWindows.erase(FItemWindows.begin());
            continue;
        }
        // The window's close query: it refuses by ignoring the close event
        // (unsaved changes the user keeps).
        QCloseEvent query;
        query.accept();
        QCoreApplication::sendEvent(form.data(), &query);
        if (!query.isAccepted()) return false;
        if (form) {
            DeleteItemWindow(form.data());
            delete form.data();
        } else {
            // The window was destroyed while handling the event, so its guarded pointer is now
            // null and null finds its entry.
            DeleteItemWindow(nullptr);
        }
    }
    return true;
}

void TMainForm::ItemsHistoryAdd(qint64 idItem) {
    const QString id = QString::number(idItem);
    if (FItemsHistoryCurrent < 0) {
        FItemsHistory.clear();
        FItemsHistory << id;
        FItemsHistoryCurrent = 0;
        return;
    }
    if (FItemsHistoryCurrent < FItemsHistory.size() && FItemsHistory.at(FItemsHistoryCurrent) == id) return;
    // A new selection after stepping back drops the forward entries.
    while (FItemsHistory.size() > FItemsHistoryCurrent + 1) FItemsHistory.removeLast();
    // With A, B, C and index 1, adding D leaves A, B, D and index 2.
    FItemsHistory << id;
    FItemsHistoryCurrent = int(FItemsHistory.size()) - 1;
}

void TMainForm::ItemsHistoryBack() {
    if (FItemsHistoryCurrent <= 0 || FItemsHistoryCurrent >= FItemsHistory.size()) return;
    // The index moves before the selection, so an ItemsHistoryAdd of this same id finds it current
    // and keeps the forward entries.
    --FItemsHistoryCurrent;
    SelectRecord(FItemsHistory.at(FItemsHistoryCurrent).toLongLong());
}

void TMainForm::ItemsHistoryForward() {
    if (FItemsHistoryCurrent < 0 || FItemsHistoryCurrent >= FItemsHistory.size() - 1) return;
    ++FItemsHistoryCurrent;
    SelectRecord(FItemsHistory.at(FItemsHistoryCurrent).toLongLong());
}

void TMainForm::CancelTask(TVexaItem& Item) {
    auto* task = dynamic_cast<TBaseTask*>(&Item);
    if (!task) return;
    const QString addresses = GetParticipantAddresses(task, true);
    if (addresses.isEmpty()) return;
    SendICalendarMail(task->DB(), QString::number(task->idItem()), addresses, true, task->Participants(), false);
}
