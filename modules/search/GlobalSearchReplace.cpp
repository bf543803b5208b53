// The global search window's commands on its results: the replace search
// and the commit of the replacement into the listed items.

#include "modules/search/GlobalSearchFrm.h"
#include "modules/search/GlobalSearchMail.h"
#include "modules/search/GlobalSearchResults.h"

#include "core/db/schema/Database.h"
#include "core/items/BaseTask.h"
#include "core/items/Invitations.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/VexaItem.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSet>
#include <QTreeView>

void TGlobalSearchFrm::ReplaceBtnClick() {
    if (SearchForCB->currentText().isEmpty()) return;
    ClearResults();
    // A new replace search starts the list of changed items afresh; the run
    // on the Replace page only finds.
    FAffectedItems.clear();
    FindBtnClick();
}

void TGlobalSearchFrm::CommitChangesBtnClick(bool Selected) {
    if (ShowMessageBoxOwned(this, GetLangStr(8566), GetLangStr(81), MB_ICONWARNING | MB_YESNO) != IDYES)
        return;
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    QSet<qint64> Affected;
    for (const QString& S : FAffectedItems.split(u',', Qt::SkipEmptyParts))
        Affected.insert(S.toLongLong());
    const QList<QModelIndex> Rows = FResults->TreeOrder();
    QItemSelectionModel* Selection = ResultVT->selectionModel();
    int Count = 0;
    for (const QModelIndex& Row : Rows) {
        TVexaItem* Item = FResults->ItemAt(Row);
        if (!Item || Affected.contains(Item->idItem())) continue;
        if (Selected && !Selection->isRowSelected(Row.row(), Row.parent())) continue;
        FReplaceTo = ReplaceToCB->currentText();
        if (ChangedElsewhere(*DB, *Item) || !ItemMatches(*Item, true)) continue;
        Affected.insert(Item->idItem());
        if (!FAffectedItems.isEmpty()) FAffectedItems += u',';
        FAffectedItems += QString::number(Item->idItem());
        StoreReplaced(*DB, *Item);
        ResultVT->update(Row);
        ++Count;
    }
    // The open mail window reloads its folders and the shown folder's messages.
    if (FMailAffected) {
        auto* Main = ShellMainWindow();
        if (Main && Main->ModuleForm(vmMail)) {
            QCoreApplication::postEvent(Main->ModuleForm(vmMail), new IMainWindow::TWindowMessage(1035, 0, 0));
            QCoreApplication::postEvent(Main->ModuleForm(vmMail), new IMainWindow::TWindowMessage(1034, 0, 0));
        }
        FMailAffected = false;
    }
    ShowMessageBoxOwned(this, GetLangStr(8565).replace(QStringLiteral("%d"), QString::number(Count)),
                        GetLangStr(8564), MB_OK);
}

bool TGlobalSearchFrm::ChangedElsewhere(TDB& DB, TVexaItem& Item) {
    // Another window or user stored the item after the search listed it:
    // the listed copy is stale and is not written over the newer row.
    if (FMailItems.contains(&Item) || !Item.IsStoredKnown()) return false;
    try {
        const TDateTime Stored = DB.ReadFieldAsDateTime(
            QStringLiteral("select LastChanged from %1 where %2=:P0")
                .arg(ItemTypeEditView(Item.ItemType()), ItemTypeIDColumn(Item.ItemType())),
            Item.idItem());
        return Stored.Value() > Item.LastChanged().Value() + 1.0 / 86400000.0;
    } catch (const std::exception& E) {
        qWarning("The item's last change was not read: %s", E.what());
        return false;
    }
}

void TGlobalSearchFrm::StoreReplaced(TDB& DB, TVexaItem& Item) {
    if (FMailItems.contains(&Item)) {
        // The message's MIME form is rebuilt from the changed texts.
        if (TGlobalSearchMail* Mail = GlobalSearchMail()) Mail->StoreMessage(DB, Item);
        return;
    }
    switch (Item.ItemType()) {
    case itTask:
    case itToDo: {
        auto& Task = static_cast<TBaseTask&>(Item);
        const int Answer = AskSendInvitations(&Task, false);
        Task.Store(false);
        if (Answer != IDYES) break;
        const QString Addresses = GetParticipantAddresses(&Task, false);
        if (Addresses.isEmpty()) break;
        Task.Store(false);
        SendICalendarMail(DB, QString::number(Task.idItem()), Addresses, false, Task.Participants(), false);
        break;
    }
    case itNote: {
        auto& Note = static_cast<TNote&>(Item);
        Note.Store(false);
        Note.Tabs().Store(false);
        break;
    }
    default:
        Item.Store(false);
        break;
    }
}
