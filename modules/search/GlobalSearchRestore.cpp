// Restoring deleted results of the global search window from the trash:
// every kind by its own routine, a note tree or to-do list asked for when
// theirs is gone, and the rows pointed at the live items afterwards.

#include "modules/search/GlobalSearchFrm.h"
#include "core/items/TreeInfo.h"
#include "modules/search/GlobalSearchResults.h"

#include "core/db/schema/Database.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/VexaItem.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/pickers/SelListDlg.h"
#include "ui/foundation/pickers/SelTreeDlg.h"
#include "ui/shell/MainWindow.h"

#include <QItemSelectionModel>
#include <QSet>
#include <QTreeView>

// Restores the selected trash results in two passes. RestoreMIClick first gathers their ids and a
// bit mask of their kinds, then calls one routine for each kind present, handing every routine the
// same id list. Notes and to-dos ask for a new container when one of theirs is gone. The second
// pass loads each item from the live data and points its row at it, or removes the row when
// nothing loads. Both passes read the same selection, so it must stay unchanged until the second
// loop ends; mail messages are left out throughout.
QString TGlobalSearchFrm::SelectedDeletedIDs() const {
    QStringList IDs;
    for (TVexaItem* Item : SelectedResults())
        if (IsDeletedResult(Item) && Item->ItemType() != itMessage) IDs << QString::number(Item->idItem());
    return IDs.join(u',');
}

// Sets one bit per kind, so a kind numbered 5 adds 1 << 5 = 32 however many such items are
// selected. The kind is derived from the id, as in the second pass of RestoreMIClick.
quint32 TGlobalSearchFrm::SelectedDeletedTypes() const {
    quint32 Kinds = 0;
    for (TVexaItem* Item : SelectedResults())
        if (IsDeletedResult(Item) && Item->ItemType() != itMessage) {
            const TItemType T = ItemTypeOfID(Item->idItem());
            // Shifting a 32-bit value by 32 or more is undefined, so a kind beyond that range gets
            // no bit.
            if (int(T) < 32) Kinds |= 1u << int(T);
        }
    return Kinds;
}

namespace {

bool ContainerExists(const QString& View, const QString& Column, qint64 ID) {
    TDatabase* DB = MainDatabase();
    // Without a database or with id 0 the container counts as missing, which makes RestoreMIClick
    // ask for one.
    if (!DB || ID == 0) return false;
    // The id is bound as a parameter, but the view and column names become part of the statement's
    // text, so they have to be names from the program, never typed input.
    return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where %2=:P0").arg(View, Column),
                                  ID) > 0;
}

} // namespace

// One missing tree among the selected notes is enough for false. The cast to TNote relies on the
// kind being tested earlier in the same condition.
bool TGlobalSearchFrm::NoteTreesExist() const {
    for (TVexaItem* Item : SelectedResults())
        if (IsDeletedResult(Item) && Item->ItemType() == itNote &&
            !ContainerExists(ItemTypeEditView(itNoteTree), ItemTypeIDColumn(itNoteTree),
                             static_cast<TNote*>(Item)->idTree()))
            return false;
    return true;
}

// Gives true when no deleted to-do is selected, as no list is missing then. The cast to TToDo
// again depends on the kind test before it.
bool TGlobalSearchFrm::ToDoListsExist() const {
    for (TVexaItem* Item : SelectedResults())
        if (IsDeletedResult(Item) && Item->ItemType() == itToDo &&
            !ContainerExists(ItemTypeEditView(itToDoList), ItemTypeIDColumn(itToDoList),
                             static_cast<TToDo*>(Item)->idList()))
            return false;
    return true;
}

void TGlobalSearchFrm::RestoreMIClick() {
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    const QString IDs = SelectedDeletedIDs();
    const quint32 Kinds = SelectedDeletedTypes();
    if (IDs.isEmpty()) return;
    const auto has = [Kinds](TItemType T) { return (Kinds & (1u << int(T))) != 0; };
    // Each kind in its own transaction; a cancelled choice of container
    // stops here and leaves the kinds restored so far restored.
    const auto restore = [&] {
        if (has(itContact)) RestoreContacts(*DB, IDs);
        if (has(itContGroup)) RestoreContactGroups(*DB, IDs);
        if (has(itNote)) {
            // Stays 0 while every note's tree still exists; otherwise it holds the one tree chosen
            // for this run.
            qint32 Tree = 0;
            if (!NoteTreesExist()) {
                if (!SelectNoteTree(*DB, Tree)) return false;
                // The chosen tree may be a new one: the rows name it.
                if (FNoteTrees) FNoteTrees->LoadAll();
            }
            RestoreNotes(*DB, IDs, Tree);
        }
        if (has(itTask)) RestoreTasks(*DB, IDs, 0);
        if (has(itToDo)) {
            qint32 List = 0;
            if (!ToDoListsExist()) {
                if (!SelectToDoList(*DB, List)) return false;
                if (FToDoListsList) FToDoListsList->LoadAll();
            }
            RestoreToDos(*DB, IDs, List);
        }
        if (has(itPassEntry)) RestorePassEntries(*DB, IDs);
        if (has(itPassGroup)) RestorePassGroups(*DB, IDs);
        return true;
    };
    if (!restore()) return;

    // The restored rows show the live items; what did not come back goes.
    const auto loadInto = [&](auto& Ptr, qint64 ID, auto... Args) -> TVexaItem* {
        using T = typename std::decay_t<decltype(Ptr)>::element_type;
        // A list that already exists is used as it is, so Args shape the member only when it is
        // created here. The factory passed to LoadOneInto gets them in both cases.
        if (!Ptr) Ptr = std::make_unique<T>(*DB, Args...);
        return LoadOneInto(
            *Ptr, [DB, Args...] { return std::unique_ptr<TVexaItemList>(std::make_unique<T>(*DB, Args...)); }, ID);
    };
    // Rows without a live item are collected and removed together after the loop, because removing
    // them during it would change the selection being walked.
    QList<TVexaItem*> Gone;
    for (TVexaItem* Item : SelectedResults()) {
        if (!IsDeletedResult(Item) || Item->ItemType() == itMessage) continue;
        const qint64 ID = Item->idItem();
        TVexaItem* Live = nullptr;
        switch (ItemTypeOfID(ID)) {
        case itContact:
            Live = loadInto(FContactList, ID, false, false, false);
            // A contact missing from the first list is sought in a second one built with the
            // middle flag on; its row goes only when both give nothing.
            if (!Live) Live = loadInto(FCollContactList, ID, false, true, false);
            break;
        case itContGroup:
            Live = loadInto(FContactGroups, ID, true, false, false);
            break;
        case itNote:
            Live = loadInto(FNoteList, ID);
            break;
        case itTask:
            Live = loadInto(FTaskList, ID);
            break;
        case itToDo:
            Live = loadInto(FToDoList, ID);
            break;
        case itPassEntry:
            Live = loadInto(FPassEntries, ID);
            break;
        default:
            break;
        }
        if (Live)
            FResults->Repoint(Item, Live);
        else
            Gone << Item;
    }
    // Cleared before the rows are removed, and the buttons are updated after both, so they reflect
    // the final state.
    ResultVT->selectionModel()->clearSelection();
    if (!Gone.isEmpty()) FResults->Remove(Gone);
    UpdateResultButtons();
    // There may be no main window or no active form, so both are tested. The form's SaveData is
    // called before its UpdateData.
    if (auto* Main = ShellMainWindow(); Main && Main->ActiveForm()) {
        Main->ActiveForm()->SaveData();
        Main->ActiveForm()->UpdateData();
    }
}
