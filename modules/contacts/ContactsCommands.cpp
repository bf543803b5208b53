// The contacts window's item commands: add and edit through the editors,
// delete to the trash or for good, cut, copy and paste through the
// program's own clipboard format, select all, item links, print, access
// status and write protection with undo, and their enabling rules.
#include "modules/contacts/ContactsForm.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Participant.h"

#include "core/db/DB.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemOperations.h"
#include "core/items/MemoryStream.h"
#include "core/items/ModuleViews.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/utils/Clipboard.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/LangText.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "core/utils/DateUtils.h"
#include "core/utils/DesktopServices.h"
#include "modules/calendar/TaskDialog.h"
#include "modules/contacts/ContactDialling.h"
#include "modules/contacts/ContactsList.h"
#include "ui/foundation/HeaderColumns.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/NodeTreeModel.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/pickers/EditContactModal.h"
#include "ui/foundation/pickers/SelUsersDlg.h"
#include "ui/foundation/undo/UndoStack.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/ShellInterfaces.h"
#include "ui/shell/SyncAccountsShell.h"

#include <QToolButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

// Test and replacement point for the editors: once set, OpenEditor hands it the complete request
// and returns its answer, and neither modal editor is opened.
std::function<bool(const TContactsForm::TContactEditRequest&)> TContactsForm::EditContactHook;

namespace {

// Polls the keyboard as it is now, not as the last delivered event left it, so the answer belongs
// to the moment the command runs.
bool ContCmdShiftHeld() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier;
}

// Runs its action when the scope ends, however it ends.
template <class F> struct TContCmdFinally {
    // Held by value, so a lambda written in the braces lives as long as the scope. What that
    // lambda captures by reference must be declared before this object, because locals are
    // destroyed in reverse order.
    F Action;
    ~TContCmdFinally() { Action(); }
};
// Deduction guide: a plain aggregate with a lambda in braces needs it before C++20 to work out F.
template <class F> TContCmdFinally(F) -> TContCmdFinally<F>;

// Records the contacts or groups IDs for undo from their rows as stored.
// The window's items follow a write made by SQL only when the refresh
// merges it, so right after an earlier status or protection command they
// can still hold the values that command replaced; recording them would
// make undo bring back the wrong values.
void ContCmdRecordStored(TUndoStack& Stack, TDB& DB, bool Groups, const QString& IDs) {
    // A temporary list, separate from the one on screen, read from the database at this moment.
    // The call must come before the command writes, or the values recorded would already be the
    // new ones.
    TContactList stored(DB, Groups);
    stored.Load(IDs);
    Stack.AddItems(IDs, stored, TItemAction::iaModify);
}

// The enabled fields of Kind that hold a value in Contact, in field order:
// (field, value).
std::vector<std::pair<const TContactField*, QString>> ContCmdFieldsOfKind(TContact& Contact, TFieldType Kind) {
    // The index i serves both the field list and GetField, so the two must keep the same order. A
    // value of nothing but blanks counts as empty, yet the value is returned untrimmed; callers
    // that need it trimmed do that themselves. The field pointers belong to the contact's own
    // list, so use them at once and do not store them.
    std::vector<std::pair<const TContactField*, QString>> result;
    TContactFieldList& fields = Contact.GetList().Fields();
    for (qsizetype i = 0; i < fields.Count(); ++i) {
        const TContactField* field = fields.Get(i);
        if (!field || !field->Enabled() || field->GetFieldType() != Kind) continue;
        const QString value = Contact.GetField(i);
        if (!value.trimmed().isEmpty()) result.emplace_back(field, value);
    }
    return result;
}

} // namespace

// ---- Focus and selection ------------------------------------------------------------------

bool TContactsForm::ListsFocused() const {
    return ContactsVT->hasFocus() || (FGroupActive && GroupsVT->hasFocus());
}

// Joins the IDs of the fields that hold a plain e-mail address in at least one selected contact,
// without repeats and in the order first met. If one contact uses fields 5 and 7 and the next uses
// 7, the result is "5,7"; with no address at all it is empty. The send commands tell none, one and
// several apart by this string.
QString TContactsForm::GetEmailFieldIDs() {
    QStringList ids;
    for (TContact* contact : GetSelectedContacts())
        for (const auto& [field, value] : ContCmdFieldsOfKind(*contact, ftInternet)) {
            const QString id = QString::number(field->idField());
            if (!ids.contains(id) && IsPlainEmail(value.trimmed())) ids << id;
        }
    return ids.join(u',');
}

// ---- Add and edit -------------------------------------------------------------------------

bool TContactsForm::OpenEditor(const TContactEditRequest& Request) {
    // The hook comes first and replaces the modals entirely. Without it, Group picks the editor,
    // and Collected matters for contacts alone.
    if (EditContactHook) return EditContactHook(Request);
    TDB& db = FContView->DB();
    return Request.Group ? EditContactGroupModal(db, Request.ID, false)
                         : EditContactModal(db, Request.ID, Request.Collected);
}

// The IDs are taken as text before the first editor opens, so changes an editor makes to the
// selection do not alter which items follow. The result of OpenEditor is not looked at: closing
// one editor without saving still opens the next one.
void TContactsForm::EditMIClick() {
    NotesMemExit();
    const QString ids = FGroupActive ? GetGroupsSelection() : GetContactsSelection(false);
    for (const QString& id : ids.split(u',', Qt::SkipEmptyParts)) {
        TContactEditRequest request;
        request.ID = id.toLongLong();
        request.Group = FGroupActive;
        request.Collected = !FGroupActive && IsCollAdrActive();
        request.UndoStack = ContactsUndoStack.get();
        OpenEditor(request);
    }
}

// Shared by both add commands. The request's ID stays at its default, as there is no stored item
// yet, and the tree's current node supplies the starting values.
void TContactsForm::NewItem(bool Group) {
    NotesMemExit();
    const QModelIndex node = GroupsVT->currentIndex();
    TContactEditRequest request;
    request.Group = Group;
    // A node without a parent in the tree gives no parent group, and neither does anything under
    // the collected addresses. There idParentGroup keeps its default.
    if (node.isValid() && node.parent().isValid() && !IsCollAdrActive()) request.idParentGroup = GetFocusedGroupID();
    request.idAccount = GetSelectedidAccount();
    request.UndoStack = ContactsUndoStack.get();
    if (!Group) {
        request.Collected = IsCollAdrActive();
        request.Favorite = IsFavoritesActive();
    }
    OpenEditor(request);
}

void TContactsForm::AddMIClick() { NewItem(false); }
void TContactsForm::AddGroupMIClick() { NewItem(true); }

// ---- Delete ---------------------------------------------------------------------------------

void TContactsForm::DeleteSBClick() {
    // A text editor with a selection deletes its own text.
    if (EditDelete()) return;
    // Shift turns the delete into one for good; both handlers take it as a flag and pass its
    // opposite on as ToTrash.
    if (FGroupActive) GrDeleteMIClick(ContCmdShiftHeld());
    else DeleteMIClick(ContCmdShiftHeld());
}

namespace {

// Asks before a delete of the selection's writable part: refused outright
// when nothing may be written (215), asked once when only some may (245),
// otherwise asked with Question unless the caller has asked already.
bool ConfirmDeleteOfWritable(QWidget* Owner, const QString& Writable, const QString& All, bool Confirmed,
                             int Question) {
    // Both strings list the same selection, so they differ exactly when something in it is
    // protected. With All "4,7,9" and Writable "4,9" the user is asked text 245; with Writable
    // empty, text 215 is shown and the answer is no. Confirmed is not consulted in this branch, so
    // a user who already said yes is still told that only a part will go.
    if (Writable != All) {
        if (Writable.isEmpty()) {
            ShowMessageBoxOwned(Owner, GetLangStr(215), GetLangStr(81), MB_OK | MB_ICONWARNING);
            return false;
        }
        return ShowMessageBoxOwned(Owner, GetLangStr(245), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES;
    }
    return Confirmed ||
           ShowMessageBoxOwned(Owner, GetLangStr(Question), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

} // namespace

// Goes the same way as the delete command, so a text editor with a selection still comes first and
// Shift is still read.
void TContactsForm::DropToTrash() { DeleteSBClick(); }

// Inside a focused group the question has three answers: yes deletes the contacts themselves, no
// takes them out of the group, cancel changes nothing. Without a group the question is left to
// ConfirmDeleteOfWritable.
void TContactsForm::DeleteMIClick(bool Shift) {
    const bool toTrash = !Shift;
    const QString all = GetContactsSelection(false);
    if (all.isEmpty()) return;
    const QString writable = GetContactsSelection(true);
    bool confirmed = false;
    if (TContactGroup* group = GetFocusedGroup()) {
        // Text 232 names the group when the language file gives it a place
        // for the name (the English file shares the id with a button caption).
        const QString from = GetLangStr(232);
        // With the placeholder present the question is text 203, a space, and text 232 with the
        // group's name put in. Without it, text 203 stands alone.
        const QString text = from.contains(QStringLiteral("%s"))
                                 ? GetLangStr(203) + u' ' + QString(from).replace(QStringLiteral("%s"), group->Subject())
                                 : GetLangStr(203);
        const int answer = ShowMessageBoxOwned(this, text, GetLangStr(82), MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDNO) {
            // Only out of the group: the contacts stay.
            try {
                // DeleteContact changes the group's member list, and StoreContacts then writes
                // that list once for all the removals. Protected contacts stay members, because
                // the loop runs over the writable IDs.
                for (const QString& id : writable.split(u',', Qt::SkipEmptyParts)) group->DeleteContact(id);
                group->StoreContacts(false);
            } catch (const std::exception& e) {
                WriteFailed(e);
                return;
            }
            // The counts held for the tree no longer fit the changed membership. They are dropped
            // before the tree repaints.
            FItemCounts.clear();
            LoadContacts(QString(), false);
            GroupsVT->viewport()->update();
            return;
        }
        if (answer != IDYES) return;
        // Keeps ConfirmDeleteOfWritable from asking text 203 a second time when the whole
        // selection is writable.
        confirmed = true;
    }
    if (!ConfirmDeleteOfWritable(this, writable, all, confirmed, 203)) return;
    // Must be read before DeleteContacts, which empties the model and with it the focused row. A
    // result of 0 or less means there is nothing to select again, and the list is reloaded with an
    // empty selection.
    const qint64 next = GetFocusedItem(ContactsVT);
    DeleteContacts(writable, toTrash);
    LoadContacts(next > 0 ? QString::number(next) : QString(), false);
    FItemCounts.clear();
    GroupsVT->viewport()->update();
}

// Leaves the list on screen empty, whether the delete worked or failed, since errors are reported
// here and not passed on. Callers must therefore run LoadContacts afterwards, as the delete and
// cut commands do.
void TContactsForm::DeleteContacts(const QString& IDs, bool ToTrash) {
    // The rows point into the list: they go before the contacts do.
    FContactsModel->Clear();
    ShowContact(false);
    TContactList& list = IsCollAdrActive() ? *FCollAdrs : FContView->Contacts();
    try {
        list.DeleteItems(IDs, ToTrash, false);
    } catch (const std::exception& e) {
        WriteFailed(e);
    }
}

void TContactsForm::GrDeleteMIClick(bool Shift) {
    const bool toTrash = !Shift;
    // Mode 2 gives the groups that may be written and mode 0 all of them, subgroups included.
    // ConfirmDeleteOfWritable compares the two just as it does for contacts.
    const QString writable = GetSelectedGroupIDs(2);
    const QString all = GetSelectedGroupIDs(0);
    if (all.isEmpty() || !GetFocusedGroup()) return;
    if (!ConfirmDeleteOfWritable(this, writable, all, false, 235)) return;
    // Read while the nodes are still there, since DeleteGroups removes them. FGrSelectedID then
    // holds the group to select, or nothing when the lookup gives no positive ID.
    const qint64 next = GetFocusedItem(GroupsVT);
    FGrSelectedID = next > 0 ? QStringList{QString::number(next)} : QStringList();
    DeleteGroups(writable, toTrash);
    LoadContacts(QString(), false);
}

void TContactsForm::DeleteGroups(const QString& IDs, bool ToTrash) {
    // The nodes point into the list: they go first; the contact rows too,
    // since a group's members filter them.
    DeleteNodesByIDText(GroupsVT, IDs);
    FContactsModel->Clear();
    // Reset along with the rows so that it cannot go on pointing at a group the delete below
    // destroys.
    FMemberSetOf = nullptr;
    TContactList& list = IsCollAdrActive() ? *FCollAdrGroups : FGrView->Groups();
    try {
        list.DeleteItems(IDs, ToTrash, false);
    } catch (const std::exception& e) {
        // Set on failure as well: the nodes are already out of the tree, so the tree has to be
        // brought back in line with the groups that still exist.
        GroupsChanged = true;
        WriteFailed(e);
        return;
    }
    GroupsChanged = true;
}

// ---- Clipboard ------------------------------------------------------------------------------

bool TContactsForm::CopyToClipboard() {
    // Works on temporary lists loaded from the database, so the lists on screen are not touched.
    // Returns false when there is nothing to copy, which the cut command relies on to stop before
    // deleting. Exceptions are left to the callers.
    TDB& db = FContView->DB();
    const bool collected = IsCollAdrActive();
    TContactList groups(db, true, collected, false);
    TContactList contacts(db, false, collected, false);
    if (FGroupActive) {
        groups.Load(GetGroupsSelection());
        contacts.LoadGroups(GetGroupsSelection());
    } else {
        contacts.Load(GetContactsSelection(false));
    }
    if (groups.IsEmpty() && contacts.IsEmpty()) return false;
    // The text is made from the selection itself, before the lists are loaded again with the
    // subgroups. Trimming removes the blank lines that would otherwise lead or trail when one of
    // the two lists is empty.
    SetClipboardText((groups.GetFullText() + QStringLiteral("\r\n\r\n") + contacts.GetFullText()).trimmed(), true);
    if (FGroupActive) {
        // With every subgroup, parents first, and all their members.
        const QString tree = GetSelectedGroupIDs(0);
        groups.Load(tree);
        // Paste creates the groups in the order they stand in the stream, so the sort decides that
        // order too.
        groups.SortByLevel(false);
        contacts.LoadGroups(tree);
    }
    // Files and links between items travel with the copies.
    groups.LoadAttachments(true);
    groups.LoadNonTextLinks();
    contacts.LoadAttachments(true);
    contacts.LoadNonTextLinks();
    TMemoryStream stream;
    // Groups first, then contacts. PasteMIClick reads the two lists back in this order from one
    // stream, so a change here needs the same change there.
    groups.StoreToStream(stream);
    contacts.StoreToStream(stream);
    return PutClipboardData(stream.Data(), QString::fromLatin1(ContactClipboardFormat), false);
}

void TContactsForm::CopyMIClick() {
    if (EditCopy()) return;
    // Loading the items and their attachments can throw; the error is reported here and does not
    // leave the menu handler.
    try {
        CopyToClipboard();
    } catch (const std::exception& e) {
        WriteFailed(e);
    }
}

void TContactsForm::CutMIClick() {
    // A text editor: copy, then delete its selection.
    if (EditCut()) return;
    try {
        // Nothing is deleted unless the copy succeeded; an exception and an empty selection both
        // end the command here.
        if (!CopyToClipboard()) return;
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    // Deleted for good and without a question, since the items can be pasted back from the
    // clipboard. The copy took the whole selection, but only the writable part is removed, so
    // protected items end up both in place and on the clipboard.
    if (FGroupActive) DeleteGroups(GetSelectedGroupIDs(2), false);
    else DeleteContacts(GetContactsSelection(true), false);
    // Needed after either branch, because both delete methods leave the contact rows empty.
    LoadContacts(QString(), false);
}

// Runs in stages: read the stream into temporary lists, rename duplicates, store contacts and then
// groups in one transaction, and finally reload the window with the pasted items selected.
// Contacts must come before groups, because the groups' member lists are rewritten with the
// contacts' new IDs.
void TContactsForm::PasteMIClick() {
    if (EditPaste()) return;
    const QByteArray data = GetClipboardData(QString::fromLatin1(ContactClipboardFormat));
    if (data.isEmpty()) return;
    TDB& db = FContView->DB();
    const bool collected = IsCollAdrActive();
    TContactList groups(db, true, false, false);
    TContactList contacts(db, false, collected, false);
    // Filled by LoadFromStream with the IDs the contacts had when copied. An entry's position here
    // matches that contact's position in contacts, and later in pastedIDs, which is what ties old
    // IDs to new ones.
    QStringList oldIDs;
    try {
        // Read whole before anything is added or stored.
        TMemoryStream stream(data);
        groups.LoadFromStream(stream);
        contacts.LoadFromStream(stream, &oldIDs);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        ShowError(text);
        return;
    }
    TContactGroup* group = GetFocusedGroup();
    const qint32 account = GetSelectedidAccount();
    // Copies of contacts the account already has get a distinct first name.
    {
        // Loaded fresh for the target account, so the comparison covers all its contacts and not
        // just those the window currently lists.
        TContactList existing(db, false, collected, false);
        existing.LoadAccount(account);
        QSet<QString> firstNames;
        for (qsizetype i = 0; i < existing.Count(); ++i) firstNames.insert(existing.Get(i)->GetFieldByIDHTML(1));
        for (qsizetype i = 0; i < contacts.Count(); ++i) {
            TContact* pasted = contacts.Get(i);
            bool equal = false;
            for (qsizetype k = 0; k < existing.Count() && !equal; ++k) equal = pasted->IsEqual(*existing.Get(k));
            if (!equal) continue;
            const QString first = pasted->GetFieldByIDHTML(1);
            QString name;
            // Counts up until the name is free. A duplicate named "Ann" becomes "Ann (X 1)", where
            // X is text 114, the caption of the Copy command; if that name is taken, it becomes
            // "Ann (X 2)".
            for (int n = 1;; ++n) {
                name = QStringLiteral("%1 (%2 %3)").arg(first, GetLangStr(114)).arg(n);
                if (!firstNames.contains(name)) break;
            }
            // Adding the new name at once keeps two pasted duplicates called "Ann" apart: the
            // first takes number 1, the second finds it used and takes 2.
            firstNames.insert(name);
            pasted->SetFieldByIDHTML(1, name);
        }
    }
    TContactList& target = collected ? *FCollAdrs : FContView->Contacts();
    const auto enabledIDs = [&target] {
        QStringList ids;
        TContactFieldList& fields = target.Fields();
        for (qsizetype i = 0; i < fields.EnabledCount(); ++i) ids << QString::number(fields.Get(i)->idField());
        return ids;
    };
    // Snapshot taken before anything is stored, to be compared after the commit. The lambda reads
    // the target list's fields anew on each call.
    const QStringList fieldsBefore = enabledIDs();
    QStringList pastedIDs;
    std::vector<TContactGroup*> pastedGroups;
    // The rows point into the target list, which is about to grow, so they are dropped first. The
    // reload at the end fills them again.
    FContactsModel->Clear();
    try {
        // One transaction covers contacts, memberships and groups. An exception anywhere below
        // skips Commit, so the paste is not completed halfway.
        TWriteTransaction write(db);
        for (qsizetype i = 0; i < contacts.Count(); ++i) {
            TContact* contact = target.AddNew();
            contact->Assign(*contacts.Get(i), true);
            // The copy may come from another account. The account is set after Assign, which
            // brings the source's values, and before Store, so the new row is written with the
            // right one.
            contact->SetidAccount(account);
            contact->Store(true);
            pastedIDs << QString::number(contact->idItem());
        }
        // The group focused when the command ran also receives the pasted contacts as members. The
        // member list is stored once, after all of them are added.
        if (group && !pastedIDs.isEmpty()) {
            for (const QString& id : pastedIDs) group->AddContact(id);
            group->StoreContacts(true);
        }
        // Groups from the clipboard are pasted only while the tree is the active pane. In the
        // contact list the same data yields just the contacts.
        if (FGroupActive) {
            for (qsizetype i = 0; i < groups.Count(); ++i) {
                auto* source = static_cast<TContactGroup*>(groups.Get(i));
                auto* pasted = static_cast<TContactGroup*>(FGrView->Groups().AddNew());
                pasted->Assign(*source, true);
                pasted->SetidAccount(account);
                // Members point at the pasted copies; others are dropped.
                QStringList members;
                // Translates by position. With oldIDs 15, 12 and pastedIDs 101, 102, a source
                // group with members 12, 15, 30 gets 102, 101; member 30 was not among the copied
                // contacts and is left out.
                for (const QString& old : source->GetContacts()) {
                    const qsizetype at = oldIDs.indexOf(old);
                    if (at >= 0 && at < pastedIDs.size()) members << pastedIDs[at];
                }
                // A copy of the list, because DeleteContact changes the members while the loop
                // runs. The IDs brought by Assign are cleared out before the translated ones go
                // in, or the new group would also hold the contacts of the old one.
                const QStringList carried = pasted->GetContacts();
                for (const QString& id : carried) pasted->DeleteContact(id);
                for (const QString& id : members) pasted->AddContact(id);
                pasted->Store(true);
                pastedGroups.push_back(pasted);
            }
        }
        write.Commit();
    } catch (const std::exception& e) {
        GroupsChanged = true;
        WriteFailed(e);
        return;
    }
    // The comparison covers order as well as content. The columns are saved when the paste changed
    // which fields are enabled, and left alone otherwise.
    if (enabledIDs() != fieldsBefore) SaveColumnsToView(ContactsVT->header(), *FContView);
    if (!pastedGroups.empty()) {
        // The pasted groups become the selection: their IDs must be in FGrSelectedID before
        // LoadGroups rebuilds the tree.
        FGrSelectedID.clear();
        for (TContactGroup* g : pastedGroups) FGrSelectedID << QString::number(g->idItem());
        LoadGroups();
    }
    FItemCounts.clear();
    LoadContacts(pastedIDs.join(u','), true);
}

// ---- Other commands ---------------------------------------------------------------------------

void TContactsForm::SelectAllExecute() {
    // A focused text editor gets the command first, as in copy, paste and undo.
    if (EditSelectAll()) return;
    if (FGroupActive) {
        GroupsVT->selectAll();
        LoadContacts(QString(), false);
    } else {
        // One range from the first cell to the last. In an empty list the indexes are invalid, and
        // Qt makes an empty selection of them.
        QItemSelection all(FContactsModel->index(0, 0),
                           FContactsModel->index(FContactsModel->NodeCount() - 1, FContactsModel->columnCount() - 1));
        ContactsVT->selectionModel()->select(all, QItemSelectionModel::ClearAndSelect);
        // The quick-add placeholder is never part of a selection.
        if (FContactsModel->NodeCount() > 0 && FContactsModel->MarkAt(0) != 0)
            ContactsVT->selectionModel()->select(FContactsModel->index(0, 0),
                                                 QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}

void TContactsForm::CopyLinkExecute() {
    // The casts give both branches one type; the conditional operator cannot settle on a common
    // base class by itself.
    CopySelectedLinks(FGroupActive ? static_cast<QTreeView*>(GroupsVT) : static_cast<QTreeView*>(ContactsVT), true);
}

void TContactsForm::PrintExecute() {
    if (auto* main = ShellMainWindow()) main->PrintSelected();
}

void TContactsForm::UndoExecute() {
    // Undo inside a text editor takes precedence. The window's own stack is used when the editor
    // declines, and NotesMemExit runs before it so that the notes are dealt with first.
    if (EditUndo()) return;
    NotesMemExit();
    if (ContactsUndoStack) ContactsUndoStack->Undo();
}

void TContactsForm::RedoExecute() {
    if (EditRedo()) return;
    NotesMemExit();
    if (ContactsUndoStack) ContactsUndoStack->Redo();
}

// ---- Access status and write protection ---------------------------------------------------------

void TContactsForm::StatusTBXMIPopup(QMenu* Menu) {
    // Entries with tags 0 to 2 are passed on as the status itself. From tag 3 on the user has to
    // choose people: the call passes 2 with AskUsers set, and StatusMIClick replaces that number
    // with isCustom.
    FillStatusMenu(Menu, GetCurrentItem(), !GetSelection(true).isEmpty(), [this](QAction* Item) {
        const int index = int(MenuItemData(Item).Tag);
        StatusMIClick(index >= 3 ? 2 : index, index >= 3);
    }, &FContView->DB());
}

void TContactsForm::StatusMIClick(int Status, bool AskUsers) {
    TContact* current = GetCurrentItem();
    if (AskUsers) {
        if (!current) return;
        // The dialog starts from the current item's access, though the result goes to the whole
        // selection. Cancelling, or leaving the mask as it was, ends the command without a write
        // or an undo entry.
        qint64 mask = qint64(current->Access());
        const qint64 before = mask;
        if (!SelectUsers(this, mask) || mask == before) return;
        // Must be set before SetItemsStatus, whose arguments carry the status and the IDs but not
        // the mask.
        CustomAccessMask = quint64(mask);
        Status = isCustom;
    }
    const QString ids = GetSelection(true);
    if (ids.isEmpty()) return;
    const bool groups = FGroupActive;
    // Recorded before the write: undo restores the access the rows had.
    if (ContactsUndoStack) ContCmdRecordStored(*ContactsUndoStack, FContView->DB(), groups, ids);
    try {
        SetItemsStatus(FContView->DB(), groups ? itContGroup : itContact, TItemStatus(Status), ids);
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
}

void TContactsForm::ReadOnlyMIClick() {
    // Triggering a checkable action flips its check mark before this handler runs. Refreshing it
    // here puts the mark back to the item's current state, so the negation in the SetItemsReadOnly
    // call gives the wanted one: a protected item shows checked, and false is passed to lift the
    // protection.
    ReadOnlyUpdate();
    if (!ReadOnlyAction->isVisible() || !ReadOnlyAction->isEnabled()) return;
    TContact* current = GetCurrentItem();
    if (!current) return;
    // On a network database only the writable items are changed; on a local one the whole
    // selection is, protected items included, as they could not be released otherwise.
    const bool network = FContView->DB().NetworkDB();
    const QString ids = GetSelection(network);
    if (ids.isEmpty()) return;
    const bool groups = FGroupActive;
    if (ContactsUndoStack) ContCmdRecordStored(*ContactsUndoStack, FContView->DB(), groups, ids);
    try {
        SetItemsReadOnly(FContView->DB(), groups ? itContGroup : itContact, !ReadOnlyAction->isChecked(), ids);
    } catch (const std::exception& e) {
        WriteFailed(e);
        return;
    }
    UpdateTagsStrip();
}

// ---- Enabling rules ----------------------------------------------------------------------------

bool TContactsForm::DeleteUpdate() {
    // Each pane counts only while it has the keyboard focus; in all other cases a text editor's
    // selection decides. On a network database one protected item in the selection disables both
    // delete and cut, which share this rule.
    const bool network = FContView->DB().NetworkDB();
    bool enabled = false;
    if (!FGroupActive && ContactsVT->hasFocus() && !GetSelectedContacts().empty())
        enabled = !network || GetContactsSelection(true) == GetContactsSelection(false);
    else if (FGroupActive && GroupsVT->hasFocus() && GetFocusedGroup() &&
             !GroupsVT->selectionModel()->selectedRows().isEmpty() && !IsCollAdrActive())
        enabled = !network || GetSelectedGroupIDs(2) == GetSelectedGroupIDs(0);
    else
        enabled = EditCanDelete();
    DeleteAction->setEnabled(enabled);
    CutAction->setEnabled(enabled);
    return enabled;
}

bool TContactsForm::CopyUpdate() {
    bool own = false;
    if (ListsFocused() && GetCurrentItem()) {
        own = FGroupActive ? GetFocusedGroup() && !GroupsVT->selectionModel()->selectedRows().isEmpty()
                           : !GetSelectedContacts().empty();
    }
    // Copy is also available for text in an editor, whereas own covers selected contacts or groups
    // in a focused list.
    CopyAction->setEnabled(own || EditCanCopy());
    // The commands sharing the rule have no editor counterpart.
    CopyLinkAction->setEnabled(own);
    PrintAction->setEnabled(own);
    return CopyAction->isEnabled();
}

bool TContactsForm::PasteUpdate() {
    const QMimeData* data = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    // The program's own format must be on the clipboard for a paste into the lists; plain text
    // alone enables paste only through an editor that can take it.
    const bool own = ListsFocused() && data && data->hasFormat(QString::fromLatin1(ContactClipboardFormat));
    PasteAction->setEnabled(own || EditCanPaste());
    SelectAllAction->setEnabled(ListsFocused() || EditCanSelectAll());
    // Undo and redo of the window's stack also stay available while the main window's sidebar has
    // the focus. The lambda is called on the spot, and only when neither list is focused.
    const bool side = ListsFocused() || [] {
        auto* main = ShellMainWindow();
        return main && main->SidebarFocused();
    }();
    UndoAction->setEnabled((side && ContactsUndoStack && ContactsUndoStack->CanUndo()) || EditCanUndo());
    RedoAction->setEnabled((side && ContactsUndoStack && ContactsUndoStack->CanRedo()) || EditCanRedo());
    return PasteAction->isEnabled();
}

bool TContactsForm::EditUpdate() {
    bool enabled = false;
    if (FGroupActive)
        enabled = GroupsVT->hasFocus() && GetFocusedGroup() && !GroupsVT->selectionModel()->selectedRows().isEmpty();
    else {
        const size_t selected = GetSelectedContacts().size();
        // EditMIClick opens one editor per selected contact, so the limit of 15 also bounds how
        // many follow one another. Zero selected disables the command.
        enabled = ContactsVT->hasFocus() && selected >= 1 && selected <= 15;
    }
    EditAction->setEnabled(enabled);
    return enabled;
}

void TContactsForm::ReadOnlyUpdate() {
    TContact* current = GetCurrentItem();
    bool visible = false;
    if (FGroupActive)
        visible = GetFocusedGroup() && !IsCollAdrActive() && !GroupsVT->selectionModel()->selectedRows().isEmpty();
    else
        visible = !GetSelectedContacts().empty();
    // An item without protection shows the entry unchecked, and one protected by this command
    // shows it checked. An item that is read-only for another reason hides the entry, since
    // switching it could not make the item writable.
    visible = visible && current && (!current->GetReadOnly() || current->GetStatusReadOnly());
    ReadOnlyAction->setVisible(visible);
    // The order of the operands matters: visible is true only when current is not null, so the
    // calls on current are skipped when there is no item.
    ReadOnlyAction->setEnabled(visible && !current->GetNetworkReadOnly());
    ReadOnlyAction->setChecked(visible && current->GetStatusReadOnly());
}

void TContactsForm::UpdateCommandActions() {
    DeleteUpdate();
    CopyUpdate();
    PasteUpdate();
    EditUpdate();
    ReadOnlyUpdate();
}

void TContactsForm::ContactPMPopup() {
    // First, because the menu shows the same actions as the toolbar and their states may be out of
    // date by the time it opens.
    UpdateCommandActions();
    TContact* current = GetCurrentItem();
    const int selected = int(GetSelectedContacts().size());
    const bool focused = ContactsVT->currentIndex().isValid() && GetFocusedContact();
    const bool writable = focused && current && !current->GetReadOnly() && selected > 0;
    if (StatusMI) StatusMI->menuAction()->setVisible(writable);
    if (TagsMI) TagsMI->menuAction()->setVisible(writable);
    if (PropMI) PropMI->setVisible(selected == 1 && focused);
    if (DialSMI) DialSMI->menuAction()->setVisible(ContactHasPhone());
    if (ConvertSMI) {
        ConvertSMI->menuAction()->setVisible(IsModuleEnabled(itTask) || IsModuleEnabled(itToDo) ||
                                             IsModuleEnabled(itNote));
        // Between 1 and 20 contacts can be converted at once; beyond that the sub-menu stays
        // visible but greyed.
        ConvertSMI->menuAction()->setEnabled(selected >= 1 && selected <= 20);
    }
    const QStringList fields = GetEmailFieldIDs().split(u',', Qt::SkipEmptyParts);
    if (SendMailMMI) {
        SendMailMMI->setEnabled(ListsFocused() && !fields.isEmpty());
        // Shows either the single entry or the sub-menu, not both. No address: the single entry,
        // greyed. One field in use: the single entry, enabled. Two or more, with a list focused:
        // the sub-menu, to choose the field.
        SendMailMMI->setVisible(!SendMailMMI->isEnabled() || fields.size() == 1);
        if (SendMailSMI) SendMailSMI->menuAction()->setVisible(!SendMailMMI->isVisible());
    }
}

void TContactsForm::GroupPMPopup() {
    UpdateCommandActions();
    TContactGroup* group = GetFocusedGroup();
    const int selected = int(GroupsVT->selectionModel()->selectedRows().size());
    // Judged by the tree's selection and not by the keyboard focus, unlike EditAction, with the
    // same limit of 15.
    if (GrEditMI) GrEditMI->setEnabled(group && selected >= 1 && selected <= 15 && !IsCollAdrActive());
    if (GrStatusMI)
        GrStatusMI->menuAction()->setVisible(group && !group->GetReadOnly() && !IsCollAdrActive() && selected > 0);
    if (GrPropMI) GrPropMI->setVisible(group && selected == 1);
}

// ---- Dialling, conversions and e-mail ------------------------------------------------------------

bool TContactsForm::ContactHasPhone() const {
    TContact* current = GetCurrentItem();
    return current && HasPhone(*current);
}

void TContactsForm::DialSMIPopup(QMenu* Menu) {
    // The menu is rebuilt each time it opens, as the current contact may have changed. Clearing it
    // also deletes the old entries it owns, and their connections with them.
    Menu->clear();
    TContact* current = GetCurrentItem();
    if (!current) return;
    for (const auto& [field, value] : ContCmdFieldsOfKind(*current, ftPhone)) {
        const qint32 id = field->idField();
        QAction* entry = Menu->addAction(field->GetName() + QStringLiteral(": ") + value);
        SetTag(entry, id);
        // Captures the field's ID and not the pointer, which may no longer be valid when the entry
        // is clicked. DialButtonClick then reads the number afresh from the current contact.
        connect(entry, &QAction::triggered, this, [this, id] { DialButtonClick(id); });
    }
}

void TContactsForm::DialButtonClick(qint32 FieldID) {
    if (TContact* current = GetCurrentItem()) DialNumber(current->Subject(), current->GetFieldByID(FieldID));
}

// Collects one field's addresses from all selected contacts, separated by a comma and a space.
// Contacts whose field is empty or holds no plain address are left out, so the result can be
// empty, and then no mail is composed.
QString TContactsForm::GetEmailRecipients(qint32 FieldID) {
    QString to;
    for (TContact* contact : GetSelectedContacts())
        for (const auto& [field, text] : ContCmdFieldsOfKind(*contact, ftInternet)) {
            const QString value = text.trimmed();
            if (field->idField() != FieldID || !IsPlainEmail(value)) continue;
            if (!to.isEmpty()) to += QStringLiteral(", ");
            // The name as a phrase: a comma, a quote or angle brackets in it
            // stay one recipient.
            to += FormatMailboxAddress(contact->Subject().trimmed(), value);
        }
    return to;
}

void TContactsForm::SendEmailMIClick() {
    // Several fields in use: the sub-menu chooses one instead.
    const QString ids = GetEmailFieldIDs();
    // A single ID such as "12" is passed as 12. Several IDs give 0, and so does an empty string,
    // as toInt finds no number in it; no field matches 0, so no mail window opens.
    SendMailFieldMIClick(ids.contains(u',') ? 0 : ids.toInt());
}

void TContactsForm::SendMailFieldMIClick(qint32 FieldID) {
    const QString to = GetEmailRecipients(FieldID);
    if (!to.isEmpty()) ComposeMail(QString(), QString(), to);
}

void TContactsForm::SendMailSMIPopup(QMenu* Menu) {
    Menu->clear();
    const std::vector<TContact*> selected = GetSelectedContacts();
    TContact* focused = GetFocusedContact();
    for (const QString& text : GetEmailFieldIDs().split(u',', Qt::SkipEmptyParts)) {
        const qint32 id = text.toInt();
        QString caption = FContView->GetFieldName(id);
        // The address itself is shown only for a single contact; with several selected, the entry
        // stands for a different address in each.
        if (selected.size() == 1 && focused) caption += QStringLiteral(": ") + focused->GetFieldByID(id);
        QAction* entry = Menu->addAction(caption);
        SetTag(entry, id);
        connect(entry, &QAction::triggered, this, [this, id] { SendMailFieldMIClick(id); });
    }
}

// ---- Quick-add row cancelled -------------------------------------------------------------------

void TContactsForm::ContactsAddNewVTEditCancelled() {
    // The edit column is reset before CommitQuickAdd runs, so that call no longer finds a column
    // being edited.
    FAddNewEditColumn = -1;
    CommitQuickAdd(true);
    // Entering the list this way is no switch of panes.
    auto enter = std::move(ContactsVT->OnEnter);
    // Declared after enter and thus destroyed before it, so the handler is put back from a live
    // object once setFocus has returned or thrown.
    TContCmdFinally restore{[this, &enter] { ContactsVT->OnEnter = std::move(enter); }};
    ContactsVT->setFocus();
}

// ---- Actions and menus -----------------------------------------------------------------------

QAction* TContactsForm::CommandAction(const char* Name, int Text, std::function<void()> Handler) {
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(Name));
    if (Text) {
        // The text ID is stored negated, so 113 becomes -113 and cannot be confused with the
        // positive field IDs that the menu entries use as tags. With Text 0 the action gets
        // neither tag nor caption.
        SetTag(a, -Text);
        a->setText(GetLangStr(Text));
    }
    // The action has to belong to a widget for its shortcut to work; adding it to the window also
    // makes the window the scope of the keys set in BuildCommands.
    addAction(a);
    connect(a, &QAction::triggered, this, std::move(Handler));
    return a;
}

// Connects the existing actions, creates the remaining ones and fills the menus. The actions and
// menus used here without being created, such as EditAction, ContactPM and TagsMI, must exist
// beforehand, and CutAction and its neighbours must be made before the menus that list them.
void TContactsForm::BuildCommands() {
    const auto action = [this](const char* Name, int Text, std::function<void()> Handler) {
        return CommandAction(Name, Text, std::move(Handler));
    };
    connect(AddAction, &QAction::triggered, this, [this] { AddMIClick(); });
    // The toolbar's split button: its face adds a contact, its arrow opens the add menu.
    connect(AddBtn, &QToolButton::clicked, AddAction, &QAction::trigger);
    connect(AddGroupAction, &QAction::triggered, this, [this] { AddGroupMIClick(); });
    connect(EditAction, &QAction::triggered, this, [this] { EditMIClick(); });
    connect(ReadOnlyAction, &QAction::triggered, this, [this] { ReadOnlyMIClick(); });
    ReadOnlyAction->setCheckable(true);
    DeleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    // The key works while the window or one of its children has the focus, which leaves Delete
    // alone elsewhere in the program.
    DeleteAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    CutAction = action("Cut", 113, [this] { CutMIClick(); });
    CopyAction = action("Copy", 114, [this] { CopyMIClick(); });
    PasteAction = action("Paste", 115, [this] { PasteMIClick(); });
    SelectAllAction = action("SelectAll", 116, [this] { SelectAllExecute(); });
    UndoAction = action("Undo", 111, [this] { UndoExecute(); });
    RedoAction = action("Redo", 112, [this] { RedoExecute(); });
    CopyLinkAction = action("CopyLink", 118, [this] { CopyLinkExecute(); });
    PrintAction = action("Print", 3514, [this] { PrintExecute(); });
    const std::pair<QAction*, QKeySequence> keys[] = {
        {UndoAction, QKeySequence(Qt::CTRL | Qt::Key_Z)},  {RedoAction, QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {CutAction, QKeySequence(Qt::CTRL | Qt::Key_X)},   {CopyAction, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {PasteAction, QKeySequence(Qt::CTRL | Qt::Key_V)}, {SelectAllAction, QKeySequence(Qt::CTRL | Qt::Key_A)}};
    for (const auto& [a, key] : keys) {
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }

    // The contact list's menu.
    ContactPM->addAction(EditAction);
    ContactPM->addAction(DeleteAction);
    ContactPM->addSeparator();
    ContactPM->addAction(CutAction);
    ContactPM->addAction(CopyAction);
    ContactPM->addAction(PasteAction);
    ContactPM->addSeparator();
    StatusMI = ContactPM->addMenu(GetLangStr(242));
    StatusMI->setObjectName(QStringLiteral("StatusMI"));
    // Filled when it opens, not here, because its entries depend on the item that is current at
    // that time.
    connect(StatusMI, &QMenu::aboutToShow, this, [this] { StatusTBXMIPopup(StatusMI); });
    ContactPM->addAction(ReadOnlyAction);
    ContactPM->addMenu(TagsMI);
    ContactPM->addSeparator();
    DialSMI = ContactPM->addMenu(GetLangStr(216));
    DialSMI->setObjectName(QStringLiteral("DialSMI"));
    connect(DialSMI, &QMenu::aboutToShow, this, [this] { DialSMIPopup(DialSMI); });
    ConvertSMI = ContactPM->addMenu(GetLangStr(6121));
    ConvertSMI->setObjectName(QStringLiteral("ConvertSMI"));
    for (QAction* entry : {ConvertToAppointment, ConvertToTask, ConvertToNote}) ConvertSMI->addAction(entry);
    // Each entry only while its module is on and reachable.
    connect(ConvertSMI, &QMenu::aboutToShow, this, [this] { ConvertUpdate(); });
    SendMailMMI = ContactPM->addAction(GetLangStr(214), this, [this] { SendEmailMIClick(); });
    SendMailMMI->setObjectName(QStringLiteral("SendMailMMI"));
    SendMailSMI = ContactPM->addMenu(GetLangStr(247));
    SendMailSMI->setObjectName(QStringLiteral("SendMailSMI"));
    connect(SendMailSMI, &QMenu::aboutToShow, this, [this] { SendMailSMIPopup(SendMailSMI); });
    ContactPM->addAction(SendViaMail);
    ContactPM->addSeparator();
    ContactPM->addAction(PropMI);
    connect(ContactPM, &QMenu::aboutToShow, this, [this] {
        // Has to run first: it refreshes CopyAction, whose state the SendViaMail line below reads.
        ContactPMPopup();
        SendViaMail->setVisible(SendViaMailAvailable());
        SendViaMail->setEnabled(CopyAction->isEnabled() && ListsFocused());
    });
    // The groups tree's menu.
    GroupPM = new QMenu(this);
    GroupPM->setObjectName(QStringLiteral("GroupPM"));
    GrEditMI = GroupPM->addAction(GetLangStr(222), this, [this] { EditMIClick(); });
    GrEditMI->setObjectName(QStringLiteral("GrEditMI"));
    QAction* addContact = GroupPM->addAction(GetLangStr(134), this, [this] { AddMIClick(); });
    addContact->setObjectName(QStringLiteral("GrAddContMI"));
    // Insert in the groups tree adds a contact, as the entry shows.
    addContact->setShortcut(QKeySequence(Qt::Key_Insert));
    // Narrower than the other shortcuts: it fires only when the tree itself has the focus, so
    // Insert in the contact list or an editor is not taken. The shortcut needs the action added to
    // the tree as well as to the menu.
    addContact->setShortcutContext(Qt::WidgetShortcut);
    GroupsVT->addAction(addContact);
    GroupPM->addAction(AddGroupAction);
    GroupPM->addAction(DeleteAction);
    GrStatusMI = GroupPM->addMenu(GetLangStr(242));
    GrStatusMI->setObjectName(QStringLiteral("GrStatusMI"));
    connect(GrStatusMI, &QMenu::aboutToShow, this, [this] { StatusTBXMIPopup(GrStatusMI); });
    QMenu* grDial = GroupPM->addMenu(GetLangStr(216));
    grDial->setObjectName(QStringLiteral("GrDialSMI"));
    // The pointer is captured by value, as grDial is a local variable; the menu itself is owned by
    // GroupPM and outlives this method.
    connect(grDial, &QMenu::aboutToShow, this, [this, grDial] { DialSMIPopup(grDial); });
    GrSortMI = NewGroupSortMenu("GrSortMI", 404);
    GroupPM->addMenu(GrSortMI);
    GroupPM->addSeparator();
    GroupPM->addAction(GrPropMI);
    AddNewGroupPM->addAction(AddNewGroupMI);
    AddNewGroupPM->addAction(AC2);
    connect(AddNewGroupPM, &QMenu::aboutToShow, this, [this] {
        AddNewGroupMI->setEnabled(AddGroupAction->isEnabled());
        AC2->setVisible(ShellInterface<ISyncAccountsShell>() != nullptr);
    });
    connect(GroupPM, &QMenu::aboutToShow, this, [this, grDial] {
        GroupPMPopup();
        grDial->menuAction()->setVisible(ContactHasPhone());
    });

    // The quick-add strip's edits.
    if (auto* delegate = dynamic_cast<TVTEditDelegate*>(ContactsAddNewVT->itemDelegate()))
        connect(delegate, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget*, QAbstractItemDelegate::EndEditHint Hint) {
                    if (Hint == QAbstractItemDelegate::RevertModelCache) ContactsAddNewVTEditCancelled();
                    else ContactsAddNewVTEdited();
                });
    ContactsAddNewVT->OnKeyDown = [this](QKeyEvent* Event) { return ContactsAddNewVTKeyDown(Event); };
    // Entering the strip makes the contacts the active pane, so that edit, delete and copy act on
    // contacts and not on groups.
    ContactsAddNewVT->OnEnter = [this] { FGroupActive = false; };
    ContactsAddNewVT->OnAfterPaint = [this](QPainter& Canvas) { ContactsAddNewVTAfterPaint(Canvas); };
    // The commands' states follow the focus between the panes.
    // Only while shown: a hidden module's keys stay off in the main window,
    // which carries them for the merged menus.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        // Focus also moves while the window is being torn down, when the widgets the rules ask
        // about may be gone; FInDestroy stops the update then.
        if (!FInDestroy && isVisible()) UpdateCommandActions();
    });
}
