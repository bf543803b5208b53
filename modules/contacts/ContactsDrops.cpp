// The contacts window's writes from the lists: contacts dropped onto the
// groups tree (an account, a group, the collected addresses, the
// favourites) and the favourite mark. Each drop is one write transaction;
// a refused one is rolled back whole, reported, and the lists are read
// again from the database so that nothing shows half-moved.
#include "modules/contacts/ContactsForm.h"

#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/Calendar.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemWrites.h"
#include "core/items/ModuleViews.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/TreeNodes.h"

#include <algorithm>
#include <QItemSelectionModel>
#include <QTreeView>

void TContactsForm::ShowError(const QString& Text) {
    AddLog(QStringLiteral("ContactsForm: ") + Text);
    ShowMessageBoxOwned(this, Text, GetLangStr(80), MB_OK | MB_ICONERROR);
}

std::vector<TContact*> TContactsForm::GetSelectedContacts() const {
    std::vector<TContact*> result;
    QModelIndexList rows = ContactsVT->selectionModel()->selectedRows();
    // In list order, not in the order the rows were selected.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
    result.reserve(size_t(rows.size()));
    for (const QModelIndex& row : rows)
        if (FContactsModel->MarkAt(row.row()) == 0)
            if (TContact* c = FContactsModel->ContactAt(row.row())) result.push_back(c);
    return result;
}

void TContactsForm::WriteFailed(const std::exception& Error) {
    const QString text = QString::fromUtf8(Error.what());
    ShowError(text);
    // What the database kept, not what the memory was changed to.
    FContView->Contacts().LoadAll();
    FContView->Contacts().LoadGroupNames();
    FCollAdrs->LoadAll();
    GroupsChanged = true;
    LoadContacts(QString(), false);
}

bool TContactsForm::SetContactsFavorite(const std::vector<TContact*>& Contacts, bool Value) {
    // A contact the login may not write keeps its mark: the database would
    // refuse the store and the star would show what is not stored.
    std::vector<TContact*> changed;
    for (TContact* c : Contacts)
        if (c && c->Favorite() != Value && !c->GetNetworkReadOnly() && !c->GetReadOnly()) changed.push_back(c);
    if (changed.empty()) return false;
    TDB& db = FContView->DB();
    try {
        TWriteTransaction write(db);
        for (TContact* c : changed) {
            c->SetFavorite(Value);
            c->Store(true);
        }
        write.Commit();
    } catch (const std::exception& e) {
        WriteFailed(e);
        return false;
    }
    FItemCounts.remove(QStringLiteral("-200"));
    return true;
}

void TContactsForm::ContactsVTStarClick(TContact& Contact) {
    if (SetContactsFavorite({&Contact}, !Contact.Favorite())) {
        const int row = FContactsModel->RowOfID(Contact.idItem());
        FContactsModel->RowChanged(row);
        GroupsVT->viewport()->update();
    }
}

void TContactsForm::GroupsVTDropContacts(const QModelIndex& Target, bool Copy) {
    if (!Target.isValid()) return;
    const int mark = NodeMark(Target);
    if (mark == nmGrNewGroup) return;
    std::vector<TContact*> contacts = GetSelectedContacts();
    if (contacts.empty()) return;
    // Onto favourites.
    if (mark == nmGrFavorites) {
        SetContactsFavorite(contacts, true);
        LoadContacts(QString(), false);
        GroupsVT->viewport()->update();
        return;
    }
    // The target account: 1 for the collected addresses, an account's own,
    // a group's account.
    const TNodeObject object = NodeObject(Target);
    auto* targetGroup = Target.parent().isValid() ? dynamic_cast<TContactGroup*>(object.Item) : nullptr;
    qint32 account = 1;
    if (mark != nmGrCollAdr) {
        if (object.Account) account = object.Account->idAccount();
        else if (targetGroup) account = targetGroup->idAccount();
    }
    TContactGroup* sourceGroup = Copy ? nullptr : GetFocusedGroup();
    const bool intoCollected = mark == nmGrCollAdr;
    const bool collectedChanges = intoCollected != IsCollAdrActive();
    TDB& db = FContView->DB();
    try {
        // One transaction; ids and flags are bound. The lists are
        // stored first: the collected list's own store marks its rows
        // collected, so the move's flag is written last.
        TWriteTransaction write(db);
        for (TContact* c : contacts) {
            c->SetidAccount(account);
            const QString id = QString::number(c->idItem());
            if (sourceGroup && sourceGroup != targetGroup) sourceGroup->DeleteContact(id);
            if (targetGroup && !targetGroup->GetContacts().contains(id)) targetGroup->AddContact(id);
        }
        if (collectedChanges) FCollAdrs->Store(true);
        FContView->Contacts().Store(true);
        if (sourceGroup) sourceGroup->StoreContacts(true);
        if (targetGroup) targetGroup->StoreContacts(true);
        if (collectedChanges) {
            QList<qint64> ids;
            for (TContact* c : contacts) ids << c->idItem();
            SetContactsCollected(db, ids, intoCollected, true);
        }
        write.Commit();
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    // Moved between the ordinary and the collected lists: both read again.
    if (collectedChanges) {
        FContView->Contacts().LoadAll();
        FCollAdrs->LoadAll();
    }
    FContView->Contacts().LoadGroupNames();
    FItemCounts.clear();
    LoadContacts(QString(), false);
}
