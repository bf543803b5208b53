// The commands of the folder tree's menu: adding, renaming, deleting and
// reordering folders, favourites, emptying Deleted Items and Spam and the
// synchronisation kind. Each changes the mail model first, queues the
// server's part on the folder's own account and rebuilds the tree.
#include "mail/model/MailRule.h"
#include "mail/window/MailFrm.h"

#include "mail/window/MailFolderNodes.h"
#include "mail/window/MailFoldersModel.h"
#include "mail/window/MailFoldersTree.h"
#include "mail/window/MessageWindowHooks.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/schema/Database.h"
#include "core/items/MailSeam.h"
#include "core/platform/FormatText.h"
#include "core/settings/FileServices.h"
#include "core/utils/Colors.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "core/utils/ShellServices.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailStore.h"
#include "mail/model/MailOAuthService.h"
#include "mail/model/MailQueries.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailCheckManager.h"
#include "mail/transfer/MailNotify.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/NewMail.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/StatusForm.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/forms/InputTextDlg.h"
#include "ui/foundation/pickers/SelIconDlg.h"
#include "ui/shell/MainWindow.h"
#include "modules/frames/PropertiesDlg.h"

#include <QApplication>
#include <QPointer>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

namespace {

// The action belongs to Parent in Qt's ownership tree, so nobody deletes it by hand. Name becomes
// the object name and TextID picks the caption from the language texts; callers that need a
// folder's name in the caption set the text again when the menu opens.
QAction* NewFolderAction(QObject* Parent, const char* Name, int TextID) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    // The tag carries the text's number negated: text 6013 gives the tag -6013.
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    return a;
}

// The list text's item (items separated by "|").
QString ListItem(int TextID, int Index) { return GetLangStrItems(TextID).value(Index); }


} // namespace

// Creates the actions, lays out FoldersPM in the order of the addAction calls and connects the
// handlers. ActionList1 and FoldersPM must exist before this runs. SortSubfoldersMI and
// AccSettingsMI are created here but connected in CreateFolderPropertyCommands, so that call has
// to stay below their creation.
void TMailForm::CreateFolderCommands() {
    FoldersAdd = NewFolderAction(ActionList1, "FoldersAdd", 6013);
    FoldersRenameMI = NewFolderAction(ActionList1, "FoldersRenameMI", 421);
    FoldersDelMI = NewFolderAction(ActionList1, "FoldersDelMI", 802);
    EmptyDelItems = NewFolderAction(ActionList1, "EmptyDelItems", 6016);
    EmptySpam = NewFolderAction(ActionList1, "EmptySpam", 6016);
    FavoritesMI = NewFolderAction(ActionList1, "FavoritesMI", 6170);
    FavoritesMI->setCheckable(true);
    MarkFolderAsReadMI = NewFolderAction(ActionList1, "MarkFolderAsReadMI", 6697);
    MoveFolderUp = NewFolderAction(ActionList1, "MoveFolderUp", 1936);
    MoveFolderDown = NewFolderAction(ActionList1, "MoveFolderDown", 1937);
    FolderSyncMI = new QMenu(this);
    FolderSyncMI->setObjectName(QStringLiteral("FolderSyncMI"));
    FolderSyncMI->setTitle(GetLangStr(1205));
    auto* syncGroup = new QActionGroup(FolderSyncMI);
    // The list gives the menu order, while the number itself is the synchronisation kind that is
    // stored. Kind 3 is not offered; FoldersPMPopup hides the whole submenu for a folder that has
    // it.
    for (int kind : {0, 1, 4, 2}) {
        // The caption stays empty here; FolderSyncMIPopup fills it in, reading the kind back from
        // the item's data.
        QAction* item = FolderSyncMI->addAction(QString());
        item->setCheckable(true);
        item->setData(kind);
        syncGroup->addAction(item);
        // The kind is captured by value, since the loop variable is gone by the time the item is
        // clicked.
        QObject::connect(item, &QAction::triggered, this, [this, kind] { FolderSyncClick(kind); });
    }
    QObject::connect(FolderSyncMI, &QMenu::aboutToShow, this, [this] { FolderSyncMIPopup(); });

    FoldersPM->addAction(EmptyDelItems);
    FoldersPM->addAction(EmptySpam);
    FoldersPM->addSeparator();
    FoldersPM->addAction(FoldersAdd);
    FoldersPM->addAction(FoldersRenameMI);
    FoldersPM->addAction(FoldersDelMI);
    FoldersPM->addSeparator();
    SortSubfoldersMI = NewFolderAction(ActionList1, "SortSubfoldersMI", 6662);
    FoldersPM->addAction(SortSubfoldersMI);
    FoldersPM->addAction(MoveFolderUp);
    FoldersPM->addAction(MoveFolderDown);
    FoldersPM->addSeparator();
    FoldersPM->addMenu(FolderSyncMI);
    AccSettingsMI = NewFolderAction(ActionList1, "AccSettingsMI", 6057);
    FoldersPM->addAction(AccSettingsMI);
    FoldersPM->addAction(MarkFolderAsReadMI);
    FoldersPM->addSeparator();
    FoldersPM->addAction(FavoritesMI);
    CreateFolderPropertyCommands();
    // What is shown and enabled depends on the focused node, so it is worked out anew at each
    // opening instead of being tracked as the selection changes.
    QObject::connect(FoldersPM, &QMenu::aboutToShow, this, [this] { FoldersPMPopup(); });

    QObject::connect(FoldersAdd, &QAction::triggered, this, [this] { FoldersAddMIClick(); });
    QObject::connect(FoldersRenameMI, &QAction::triggered, this, [this] { FoldersRenameMIClick(); });
    QObject::connect(FoldersDelMI, &QAction::triggered, this, [this] { FoldersDelMIClick(); });
    QObject::connect(EmptyDelItems, &QAction::triggered, this, [this] { EmpyDelItemsMIClick(); });
    QObject::connect(EmptySpam, &QAction::triggered, this, [this] { EmptySpamExecute(); });
    QObject::connect(FavoritesMI, &QAction::triggered, this, [this] { FavoritesMIClick(); });
    // MarkAllAsRead is read when the command fires, not when it is connected, and its own handler
    // does the work for this menu too.
    QObject::connect(MarkFolderAsReadMI, &QAction::triggered, this, [this] { MarkAllAsRead->trigger(); });
    QObject::connect(MoveFolderUp, &QAction::triggered, this, [this] { MoveFolderUpExecute(); });
    QObject::connect(MoveFolderDown, &QAction::triggered, this, [this] { MoveFolderDownExecute(); });
    // A name typed into the tree comes back through this hook. It is the second half of
    // FoldersRenameMIClick, which does no more than open the editor.
    FoldersModel()->OnNewText = [this](const QModelIndex& Node, const QString& Text) { FoldersVTNewText(Node, Text); };
}

// Sets visibility and enabling for the focused node before the menu appears. The folder is null on
// an account's node, so most conditions test it first; the account is looked up separately and may
// be null as well. The Update methods called from here read the selection again for themselves.
void TMailForm::FoldersPMPopup() {
    TMailFolder* folder = GetSelectedFolder();
    TMailAccount* account = GetSelectedAccount(true);
    const QModelIndex node = FocusedFolderNode();
    // An account's own node is a top-level node of kind 0. Other top-level nodes exist with
    // different kinds, so the missing parent alone does not prove it.
    const bool accountNode = node.isValid() && !node.parent().isValid() && MailFolderNodeInfo(node).Kind == 0;
    const bool allInboxes = IsAllInboxesSelected();
    FoldersRenameMI->setVisible(!allInboxes && account && account->GetidAccount() != 3);
    // A negative folder type marks an ordinary folder; the special ones, such as archive, spam or
    // templates, have their own type and keep their name. The same rule stands in
    // FoldersVTEditing, so change both together.
    FoldersRenameMI->setEnabled((folder && folder->GetFolderType() < 0) || accountNode);
    FoldersDelMI->setVisible(folder != nullptr);
    bool deletable = false;
    // Deleting normally means moving into Deleted Items, so an account without that folder offers
    // no deletion. Beyond ordinary folders, the templates can go, and the archive too except on
    // Outlook and Office 365 accounts.
    if (folder && account && account->GetSpecialFolders(mftDeletedItems) && !folder->GetSystemFolder()) {
        const int type = folder->GetFolderType();
        const TMailOAuthService service = account->GetOAuthService();
        deletable = type < 0 || type == mftTemplates ||
                    (type == mftArchive && service != mosOutlook && service != mosOffice365);
    }
    FoldersDelMI->setEnabled(deletable);
    // Without an account the protocol counts as 0, which matches neither 1 nor 2 and so hides the
    // synchronisation submenu.
    const int protocol = account ? account->GetInProtocol() : 0;
    FolderSyncMI->menuAction()->setVisible(folder && (protocol == 1 || protocol == 2) && folder->GetSyncType() != 3 &&
                                           !OfflineMode.load());
    MarkFolderAsReadMI->setVisible(node.isValid());
    // The caption differs between a folder and an account's node, though the command behind it is
    // the same.
    MarkFolderAsReadMI->setText(GetLangStr(folder ? 6697 : 6040));
    FavoritesMI->setVisible(folder != nullptr);
    FavoritesMI->setChecked(folder && folder->GetFavorite());
    FoldersAddUpdate();
    EmptyDelItemsUpdate();
    EmptySpamUpdate();
    MoveFolderUpdate();
    const qint64 idAccount = account ? account->GetidAccount() : 0;
    AccSettingsMI->setVisible(accountNode && !allInboxes && idAccount != 1 && idAccount != 3 && idAccount != 2);
    const int children = node.isValid() ? node.model()->rowCount(node) : 0;
    // The thresholds differ: an account's node needs at least 7 children before sorting is
    // offered, a folder needs 2. SortSubfoldersMIClick itself goes by the lower limit of 2.
    SortSubfoldersMI->setVisible((accountNode && children > 6) || (folder && children > 1));
    FolderPropMI->setVisible(node.isValid() && !allInboxes && MailFolderNodeInfo(node).Kind != 100);
    // The colour and icon commands have no entry in this menu.
    FolderColorMI->menuAction()->setVisible(false);
    FolderIconMI->menuAction()->setVisible(false);
    RemoveColorUpdate();
    RemoveIconUpdate();
}

// ---- Adding and renaming ---------------------------------------------------------------

bool TMailForm::AskFolderName(TMailAccount& Account, TMailFolder* Parent, QString& Name, int Caption, int Prompt) {
    // Name is both input and output: it comes in with a first answer and leaves with the accepted
    // one. The loop asks again until the name passes, and false means that the user cancelled. An
    // emptied name also passes, so the caller must test for that.
    const QChar separator = GetMailBoxSeparator(Account.GetidAccount());
    // The separator would split the name into two levels on the server, so it is taken out
    // silently rather than refused. With the separator "/", "A/B" becomes "AB". A null separator
    // means that there is nothing to remove.
    auto strip = [&] {
        if (!separator.isNull()) Name.remove(separator);
    };
    strip();
    const bool imap = Account.GetInProtocol() == 1;
    for (;;) {
        // A dot is refused on IMAP accounts whose OAuth service is unknown; IMAP accounts of a
        // known service may use it.
        if (imap && Account.GetOAuthService() == mosUnknown && Name.contains(u'.')) {
            ShowMessageBox(GetLangStr(6064), GetLangStr(81), MB_OK | MB_ICONERROR);
        } else if (imap && Parent && Parent->HasSubFolder(Name, 0)) {
            ShowMessageBox(GetLangStr(6128), GetLangStr(81), MB_OK | MB_ICONERROR);
        } else {
            return true;
        }
        if (!InputText(this, GetLangStr(Caption), GetLangStr(Prompt), Name)) return false;
        // The new answer needs the same cleaning before the loop tests it, or a separator typed on
        // the second try would get through.
        strip();
    }
}

// Asks for a name, stores the folder locally under the selected one, or at the top level if an
// account's node is selected, and then has the account synchronised. The synchronisation comes
// after Store, as it works for the whole account and is not handed the new folder.
void TMailForm::FoldersAddMIClick() {
    TMailAccount* account = GetSelectedAccount(true);
    if (!account || !FFolderView) return;
    TMailFolder* parent = GetSelectedFolder();
    QString name = GetLangStr(6014);
    if (!InputText(this, GetLangStr(6015), GetLangStr(652), name)) return;
    if (!AskFolderName(*account, parent, name, 6015, 652)) return;
    // Tested after AskFolderName, because removing the separator can leave nothing of a name that
    // was not empty when typed.
    if (name.trimmed().isEmpty()) return;
    TMailFolder* folder = account->Folders().AddNew();
    folder->SetName(name);
    if (parent) {
        folder->SetidParent(parent->idItem());
        // Kind 3 passes from the parent to the new subfolder. Other kinds are not inherited, and
        // the new folder keeps its default.
        if (parent->GetSyncType() == 3) folder->SetSyncType(3);
    }
    folder->Store(false);
    const qint64 id = folder->idItem();
    SyncAllFolders(account);
    // The second argument is the node to select after rebuilding. It takes a folder's id or, as in
    // FoldersVTNewText, an account's; commands with nothing particular to select pass 0.
    LoadFolderTree(true, id);
}

void TMailForm::FoldersAddUpdate() {
    FoldersAdd->setVisible(!IsAllInboxesSelected());
    // SelectedFolderHasNoInferiors covers folders that cannot hold subfolders: the command then
    // stays visible but greyed.
    FoldersAdd->setEnabled(GetSelectedAccount(true) && !SelectedFolderHasNoInferiors());
}

void TMailForm::FoldersRenameMIClick() {
    const QModelIndex node = FocusedFolderNode();
    if (FoldersVTEditing(node)) FoldersVT->edit(node);
}

// The one rule for what may be renamed, used both before the editor opens and before its result is
// accepted. At the top level these are accounts other than number 2; below it, ordinary folders
// with a negative type.
bool TMailForm::FoldersVTEditing(const QModelIndex& Node) {
    if (!Node.isValid()) return false;
    const TMailFolderNodeInfo info = MailFolderNodeInfo(Node);
    if (!Node.parent().isValid()) return info.Kind == 0 && info.Account && info.Account->GetidAccount() != 2;
    return info.Folder && info.Folder->GetFolderType() < 0;
}

// Takes one of three ways: an account's name is stored at once, a folder on a protocol other than
// 1 and 2 is renamed locally, and a folder on those two goes through the server. An empty name or
// a node that may not be renamed leaves everything as it was.
void TMailForm::FoldersVTNewText(const QModelIndex& Node, const QString& NewText) {
    QString name = NewText.trimmed();
    if (name.isEmpty() || !FoldersVTEditing(Node)) return;
    const TMailFolderNodeInfo info = MailFolderNodeInfo(Node);
    if (!Node.parent().isValid()) {
        info.Account->SetName(name);
        info.Account->Store(false);
        // An account's new name rebuilds the tree, while a folder's new name below is satisfied
        // with a repaint.
        LoadFolderTree(true, info.Account->GetidAccount());
        return;
    }
    TMailFolder* folder = info.Folder;
    TMailAccount* account = folder->Account();
    if (!account) return;
    const int protocol = account->GetInProtocol();
    if (protocol != 1 && protocol != 2) {
        folder->SetName(name);
        folder->Store(false);
        FoldersVT->viewport()->update();
        return;
    }
    // The editor has already closed, so a refused name is asked for again in a dialog. Cancelling
    // it leaves the old name in place, since nothing has been changed yet.
    while (account->GetOAuthService() == mosUnknown && name.contains(u'.')) {
        ShowMessageBox(GetLangStr(6064), GetLangStr(81), MB_OK | MB_ICONERROR);
        if (!InputText(this, GetLangStr(6092), GetLangStr(6094), name)) return;
    }
    const QChar separator = GetMailBoxSeparator(account->GetidAccount());
    if (!separator.isNull()) name.remove(separator);
    // A second test is needed because a name made of separators alone, such as "/", passes the
    // first one and is empty after the removal.
    if (name.trimmed().isEmpty()) return;
    // The server renames; its synchronisation stores the new name.
    RenameFolder(*account, folder->idItem(), name);
    // Changes the folder in memory, so that the tree shows the new name at once without waiting
    // for the server. There is deliberately no Store beside it.
    folder->SetName(name);
    FoldersVT->viewport()->update();
}

// ---- Deleting ------------------------------------------------------------------------------

void TMailForm::FoldersDelMIClick() {
    TDatabase* db = MainDatabase();
    TMailFolder* folder = GetSelectedFolder();
    if (!db || !folder || !folder->Account()) return;
    TMailAccount* account = folder->Account();
    const qint64 id = folder->idItem();
    // Looks for one enabled rule with an action on this folder. One is enough: a positive result
    // adds the warning to the question and later has the folder's rules disabled.
    const qint64 rule = db->ReadFieldAsInt64(
        QStringLiteral("select first 1 idRule from MailRuleActionView where idFolder=:P0 and idRule in(select idRule "
                       "from MailRuleView where Enabled=1)"),
        id);
    QString question = Format(GetLangStr(6011), {folder->GetName()});
    if (rule > 0) question += QStringLiteral("\r\n\r\n") + GetLangStr(6168);
    if (ShowMessageBox(question, GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    const qint64 oldParent = folder->GetidParent();
    // The archive is the destination of automatic archiving, so other folders may still depend on
    // it. Folders count here if they have archiving switched on and a positive number of days.
    if (account->GetSpecialFolders(mftArchive) == id) {
        std::vector<TMailFolder*> archiving;
        for (qsizetype i = 0; i < account->Folders().Count(); ++i) {
            TMailFolder* f = account->Folders().Get(i);
            if (f->GetAutoArchive() && f->GetDeleteDays() > 0) archiving.push_back(f);
        }
        if (!archiving.empty()) {
            // A "no" here gives up the whole deletion, not just the change to the archiving
            // settings.
            if (ShowMessageBox(GetLangStr(6051), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
            for (TMailFolder* f : archiving) {
                f->SetAutoArchive(false);
                // The days are cleared together with the archiving flag. If they stayed, a folder
                // would keep an age limit with the flag for archiving gone.
                f->SetDeleteDays(0);
            }
            account->StoreFolders(false);
        }
    }
    const qint64 deletedItems = account->GetSpecialFolders(mftDeletedItems);
    // Has to be found out before DeleteFolder, because it follows the folder's chain of parents. A
    // folder already inside Deleted Items is removed for good by synchronising the account; one
    // outside it is moved there on the server, with its old parent passed along.
    const bool insideDeleted = deletedItems && folder->HasParent(deletedItems);
    account->Folders().DeleteFolder(id);
    if (rule > 0) DisableRulesOfFolder(*db, id);
    if (insideDeleted) SyncAllFolders(account);
    else MoveFolder(*account, id, deletedItems, oldParent);
    // The node's folder may be gone: the tree is told what to select.
    LoadFolderTree(true, insideDeleted ? (deletedItems ? deletedItems : account->GetidAccount()) : id);
    // The new mail list is told last, by id, since the folder object may no longer exist.
    NewMail()->DeleteFolder(id);
}

// ---- Favourite, order and synchronisation ----------------------------------------------------

void TMailForm::FavoritesMIClick() {
    TMailFolder* folder = GetSelectedFolder();
    if (!folder || !folder->Account()) return;
    folder->SetFavorite(!folder->GetFavorite());
    folder->Store(false);
    TMailAccount* account = folder->Account();
    if (folder->GetFavorite()) {
        // Counted after the mark was set, so a count of 1 means that this folder is the account's
        // first favourite. The account is then expanded among the favourites, so that the folder
        // can be seen; later additions leave its state as the user has it.
        int favourites = 0;
        for (qsizetype i = 0; i < account->Folders().Count(); ++i)
            if (account->Folders().Get(i)->GetFavorite()) ++favourites;
        if (favourites == 1) {
            account->SetExpandedInFav(true);
            account->Store(false);
        }
    }
    LoadFolderTree(true, 0);
}

// Delta is -1 for up and 1 for down. The neighbour is taken from the tree as displayed, so the
// folder changes places with the one the user sees next to it.
void TMailForm::MoveFolderBy(int Delta) {
    const QModelIndex node = FocusedFolderNode();
    TMailFolder* folder = GetSelectedFolder();
    if (!folder || !folder->Account() || !node.isValid()) return;
    const QModelIndex sibling = node.sibling(node.row() + Delta, 0);
    // Past the first or last row the sibling is an invalid index without a folder, and the move
    // ends here. The same happens if the neighbouring node is not a folder.
    TMailFolder* other = MailFolderNodeInfo(sibling).Folder;
    if (!other) return;
    // The two folders swap their places in the manual order.
    const qint32 a = folder->Index(), b = other->Index();
    // Swapping equal numbers would change nothing, so Delta then separates them. Places 3 and 4
    // become 4 and 3; with both at 0, moving down gives 1 and 0, moving up gives -1 and 0.
    // Negative places are therefore possible.
    folder->SetIndex(b == a ? a + Delta : b);
    other->SetIndex(a);
    folder->Account()->StoreFolders(false);
    LoadFolderTree(true, folder->idItem());
}

void TMailForm::MoveFolderUpExecute() { MoveFolderBy(-1); }
void TMailForm::MoveFolderDownExecute() { MoveFolderBy(1); }

// Nodes of kind 101 show neither command. System folders show both but greyed, and each direction
// also needs a folder on that side.
void TMailForm::MoveFolderUpdate() {
    const QModelIndex node = FocusedFolderNode();
    TMailFolder* folder = GetSelectedFolder();
    const bool visible = folder && MailFolderNodeInfo(node).Kind != 101;
    MoveFolderUp->setVisible(visible);
    MoveFolderDown->setVisible(visible);
    const bool free = visible && !folder->GetSystemFolder();
    MoveFolderUp->setEnabled(free && MailFolderNodeInfo(node.sibling(node.row() - 1, 0)).Folder);
    MoveFolderDown->setEnabled(free && MailFolderNodeInfo(node.sibling(node.row() + 1, 0)).Folder);
}

void TMailForm::FolderSyncMIPopup() {
    TMailFolder* folder = GetSelectedFolder();
    for (QAction* item : FolderSyncMI->actions()) {
        const int kind = item->data().toInt();
        // The kind is the position in the list text, counted from 0: kind 4 shows the fifth item
        // although it stands third in the menu. A position past the end gives an empty caption.
        item->setText(ListItem(6453, kind));
        item->setChecked(folder && folder->GetSyncType() == kind);
    }
}

// Stores the new kind before asking for the synchronisation, so that it runs with the setting just
// chosen. One folder is synchronised, not the whole account.
void TMailForm::FolderSyncClick(int SyncType) {
    TMailFolder* folder = GetSelectedFolder();
    if (!folder || !folder->Account()) return;
    folder->SetSyncType(SyncType);
    folder->Account()->StoreFolders(false);
    SyncFolder(*folder->Account(), folder->idItem());
    FoldersVT->viewport()->update();
}

// ---- Emptying --------------------------------------------------------------------------------

void TMailForm::EmptyFolder(qint64 idFolder, bool AlwaysExpunge) {
    TDatabase* db = MainDatabase();
    TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(idFolder) : nullptr;
    if (!db || !folder || !folder->Account()) return;
    if (ShowMessageBox(Format(GetLangStr(6009), {folder->GetName()}), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    TMailAccount* account = folder->Account();
    const TMailStore::TEmptied emptied = TMailStore(*db).EmptyFolder(idFolder);
    const int messages = emptied.Messages;
    const int folders = emptied.Folders;
    // If nothing was removed, the server, the tree and the new mail list are left alone.
    if (messages <= 0 && folders <= 0) return;
    // Stopped before the tree is rebuilt, so that a pending run does not come upon messages that
    // have just been removed.
    ShowMessageTimer->stop();
    // Spam is always expunged, even if only subfolders went. In both branches the synchronisation
    // is requested before the expunge, so the removals come ahead of it.
    if (AlwaysExpunge) {
        SyncFolder(*account, idFolder);
        Expunge(*account, idFolder);
    } else {
        // Removed subfolders concern the account's whole folder list, so one folder's
        // synchronisation is not enough. 12 messages and no folders give SyncFolder and Expunge;
        // no messages and 2 folders give SyncAllFolders alone.
        if (folders <= 0) SyncFolder(*account, idFolder);
        else SyncAllFolders(account);
        if (messages > 0) Expunge(*account, idFolder);
    }
    LoadFolderTree(true, 0);
    NewMail()->DeleteFolder(idFolder);
}

void TMailForm::EmpyDelItemsMIClick() {
    TMailAccount* account = GetSelectedAccount(true);
    if (account && account->GetSpecialFolders(mftDeletedItems))
        EmptyFolder(account->GetSpecialFolders(mftDeletedItems), false);
}

// Goes by the folder's type and empties the selected folder itself, whereas Deleted Items is found
// through the account's special folders.
void TMailForm::EmptySpamExecute() {
    TMailFolder* folder = GetSelectedFolder();
    if (folder && folder->GetFolderType() == mftSpam) EmptyFolder(folder->idItem(), true);
}

void TMailForm::EmptyDelItemsUpdate() {
    TMailFolder* folder = GetSelectedFolder();
    TMailAccount* account = folder ? folder->Account() : nullptr;
    // The selected folder must be the very one its account uses for Deleted Items; being of a
    // similar type does not count. An account without one returns 0 and hides the command.
    const bool visible = folder && account && account->GetSpecialFolders(mftDeletedItems) != 0 &&
                         account->GetSpecialFolders(mftDeletedItems) == folder->idItem();
    EmptyDelItems->setVisible(visible);
    TDatabase* db = MainDatabase();
    // The order of the tests matters: visible guarantees that folder is not null, and the database
    // is not asked when the command is hidden.
    EmptyDelItems->setEnabled(visible && db && !IsFolderEmpty(*db, folder->idItem()));
    // Text 6016 is a pattern with a place for the folder's name, so the caption given at creation
    // is replaced here.
    if (visible) EmptyDelItems->setText(Format(GetLangStr(6016), {folder->GetName()}));
}

void TMailForm::EmptySpamUpdate() {
    TMailFolder* folder = GetSelectedFolder();
    const bool visible = folder && folder->GetFolderType() == mftSpam;
    EmptySpam->setVisible(visible);
    TDatabase* db = MainDatabase();
    EmptySpam->setEnabled(visible && db && !IsFolderEmpty(*db, folder->idItem()));
    if (visible) EmptySpam->setText(Format(GetLangStr(6016), {folder->GetName()}));
}

// ---- Moving folders in the tree --------------------------------------------------------------

bool TMailForm::FoldersVTFolderDragOver(const QModelIndex& Node, int Place) {
    const QModelIndex draggedNode = FocusedFolderNode();
    const TMailFolderNodeInfo dragged = MailFolderNodeInfo(draggedNode);
    if (!dragged.Folder || dragged.Folder->GetSystemFolder() || dragged.Kind == 101) return false;
    const TMailFolderNodeInfo target = MailFolderNodeInfo(Node);
    // Nodes of kinds 100 to 199 take no drops, neither onto nor beside them.
    if (target.Kind >= 100 && target.Kind <= 199) return false;
    TMailAccount* account = dragged.Folder->Account();
    if (!account || Node == draggedNode) return false;
    // Never into its own subtree.
    if (target.Folder && (target.Folder == dragged.Folder || target.Folder->HasParent(dragged.Folder->idItem())))
        return false;
    // Special folders that are not system folders may be reordered but never put into another
    // folder.
    const bool ordinary = dragged.Folder->GetFolderType() < 0;
    // Dropping onto an account's node moves the folder to the top level, which is refused if its
    // parent is already 0. Dropping onto a folder is likewise refused for the present parent. Both
    // stay within the folder's own account.
    if (Place == 2) {
        if (!ordinary) return false;
        if (!Node.parent().isValid())
            return target.Account == account && dragged.Folder->GetidParent() != 0;
        return target.Folder && target.Folder->Account() == account &&
               dragged.Folder->GetidParent() != target.Folder->idItem();
    }
    if (!target.Folder || target.Folder->Account() != account) return false;
    // An ordinary folder may go beside a folder on any level, a special one just beside a
    // top-level folder.
    return ordinary || target.Folder->GetidParent() == 0;
}

// Works out the new parent, then the new place. On IMAP a change of parent is left to the server;
// otherwise parent and order change in the model and are stored together at the end.
void TMailForm::FoldersVTFolderDragDrop(const QModelIndex& Node, int Place) {
    if (!FoldersVTFolderDragOver(Node, Place)) return;
    TMailFolder* folder = MailFolderNodeInfo(FocusedFolderNode()).Folder;
    const TMailFolderNodeInfo target = MailFolderNodeInfo(Node);
    TMailAccount* account = folder->Account();
    const qint64 id = folder->idItem();
    // Into a folder gives its id, onto an account's node gives 0 for the top level, and beside a
    // folder gives that folder's parent. The last case reads target.Folder without a test, because
    // FoldersVTFolderDragOver has refused targets without one.
    const qint64 newParent = Place == 2 ? (target.Folder ? target.Folder->idItem() : 0) : target.Folder->GetidParent();
    if (newParent != folder->GetidParent()) {
        if (account->GetInProtocol() == 1) {
            // The server moves it; its synchronisation brings the tree along.
            MoveFolder(*account, id, newParent, 0);
            // The place among the new siblings is not kept in this case: the code below that
            // numbers them is not reached.
            return;
        }
        folder->SetidParent(newParent);
    }
    if (Place != 2) {
        // Before or after the target among its siblings, in manual order.
        std::vector<TMailFolder*> siblings;
        for (qsizetype i = 0; i < account->Folders().Count(); ++i) {
            TMailFolder* f = account->Folders().Get(i);
            // The moved folder is left out and put in again below. If it stayed in the list, it
            // would appear twice.
            if (f != folder && f->GetidParent() == newParent) siblings.push_back(f);
        }
        // Folders with equal places keep the order in which the account lists them.
        std::stable_sort(siblings.begin(), siblings.end(),
                         [](TMailFolder* A, TMailFolder* B) { return A->Index() < B->Index(); });
        auto at = std::find(siblings.begin(), siblings.end(), target.Folder);
        // With A, B and C at 0, 1 and 2, dragging C before A leaves A and B here, inserts C at the
        // front and numbers them C 0, A 1, B 2. Dropping after A gives A 0, C 1, B 2.
        if (at != siblings.end()) siblings.insert(Place == 1 ? at : at + 1, folder);
        for (size_t i = 0; i < siblings.size(); ++i) siblings[i]->SetIndex(qint32(i));
    }
    account->StoreFolders(false);
    LoadFolderTree(true, id);
}

// ---- Sorting, account settings, properties, colours and icons --------------------------------

void TMailForm::CreateFolderPropertyCommands() {
    FolderPropMI = NewFolderAction(ActionList1, "FolderPropMI", 184);
    FoldersPM->addAction(FolderPropMI);
    FoldersPM->addSeparator();
    FolderColorMI = FoldersPM->addMenu(GetLangStr(455));
    FolderColorMI->setObjectName(QStringLiteral("FolderColorMI"));
    PickColor = NewFolderAction(ActionList1, "PickColor", 455);
    RemoveColor = NewFolderAction(ActionList1, "RemoveColor", 632);
    FolderColorMI->addAction(PickColor);
    FolderColorMI->addAction(RemoveColor);
    FolderIconMI = FoldersPM->addMenu(GetLangStr(2517));
    FolderIconMI->setObjectName(QStringLiteral("FolderIconMI"));
    PickIcon = NewFolderAction(ActionList1, "PickIcon", 2508);
    RemoveIcon = NewFolderAction(ActionList1, "RemoveIcon", 632);
    FolderIconMI->addAction(PickIcon);
    FolderIconMI->addAction(RemoveIcon);
    QObject::connect(SortSubfoldersMI, &QAction::triggered, this, [this] { SortSubfoldersMIClick(); });
    QObject::connect(AccSettingsMI, &QAction::triggered, this, [this] { AccSettingsMIClick(); });
    QObject::connect(FolderPropMI, &QAction::triggered, this, [this] { FolderPropMIClick(); });
    QObject::connect(PickColor, &QAction::triggered, this, [this] { PickColorExecute(); });
    QObject::connect(RemoveColor, &QAction::triggered, this, [this] { RemoveColorExecute(); });
    QObject::connect(PickIcon, &QAction::triggered, this, [this] { PickIconExecute(); });
    QObject::connect(RemoveIcon, &QAction::triggered, this, [this] { RemoveIconExecute(); });
}

// Turns an automatic order into a manual one: the direct children are sorted with
// CompareMailFolders and numbered from 0. Deeper levels keep their order. It works alike for a
// folder's node and an account's.
void TMailForm::SortSubfoldersMIClick() {
    const QModelIndex node = FocusedFolderNode();
    if (!node.isValid()) return;
    const TMailFolderNodeInfo info = MailFolderNodeInfo(node);
    TMailAccount* account = info.Folder ? info.Folder->Account() : info.Account;
    if (!account) return;
    std::vector<TMailFolder*> children;
    // Children that are not folders are passed over, so the list can be shorter than the row count
    // that made the command visible.
    for (int r = 0; r < node.model()->rowCount(node); ++r)
        if (TMailFolder* f = MailFolderNodeInfo(node.model()->index(r, 0, node)).Folder) children.push_back(f);
    if (children.size() < 2) return;
    std::stable_sort(children.begin(), children.end(),
                     [](TMailFolder* A, TMailFolder* B) { return CompareMailFolders(A, B) < 0; });
    for (size_t i = 0; i < children.size(); ++i) children[i]->SetIndex(qint32(i));
    account->StoreFolders(false);
    LoadFolderTree(true, info.Folder ? info.Folder->idItem() : account->GetidAccount());
}

void TMailForm::AccSettingsMIClick() {
    TMailAccount* account = IsAllInboxesSelected() ? nullptr : GetSelectedAccount(true);
    if (!account || account->GetidAccount() == 1 || account->GetidAccount() == 3) return;
    // The tree is rebuilt only if the dialog reports a change by returning true.
    if (MessageWindows::ShowEditDialog(*account)) LoadFolderTree(true, 0);
}

// Tells whether the user is still working in this form. FolderQuotaResult asks it so that a late
// answer does not open a dialog over something else.
bool TMailForm::HoldsKeyboardFocus() const {
    if (IMainWindow* main = ShellMainWindow(); main && main->ActiveForm() != this) return false;
    const QWidget* active = QApplication::activeWindow();
    if (!isVisible() || !active) return false;
    // A status window of this window's own wait stands in for it: the focus
    // goes back where it was when the status closes.
    if (dynamic_cast<const TStatusForm*>(active) && active->parentWidget()) active = active->parentWidget()->window();
    if (active != window()) return false;
    // This is the window's own remembered focus widget, not the application's. It therefore still
    // answers while the status window is the active one.
    const QWidget* focus = active->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

// Opens the properties in one of two ways. An IMAP account that is online is asked for its quota,
// and FolderQuotaResult opens the dialog later; in other cases the dialog opens at once with an
// unknown quota.
void TMailForm::FolderPropMIClick() {
    const QModelIndex node = FocusedFolderNode();
    if (!node.isValid() || IsAllInboxesSelected()) return;
    TMailFolder* folder = GetSelectedFolder();
    TMailAccount* account = folder ? folder->Account() : GetSelectedAccount(true);
    if (!account) return;
    // The server is asked first; its answer opens the dialog. Without a
    // queue for the request (offline, shutting down) the quota stays unknown.
    if (account->GetInProtocol() == 1 && account->GetidAccount() >= 2 && !OfflineMode.load() &&
        GetIMAPManager(*account, false)) {
        // Doubles as the state of the request: a folder's id, 0 for the account itself, or -1 when
        // nothing is being waited for.
        FQuotaFolderID = folder ? folder->idItem() : 0;
        ShowStatus(GetLangStr(6664), QString(), false);
        // The answer may come after the form has been closed; the guarded pointer is then null and
        // the answer is dropped.
        QPointer<TMailForm> self(this);
        // Each request has its own number, so an answer or timeout counts only for the one it
        // belongs to. If request 7 is followed by 8, whatever still arrives for 7 no longer
        // matches.
        const int request = ++FQuotaRequest;
        GetQuota(
            *account, FQuotaFolderID,
            [self, request](qint64 Usage, qint64 Limit) {
                if (self && self->FQuotaRequest == request) self->FolderQuotaResult(Usage, Limit);
            },
            this);
        // A server that never answers (unreachable, a worker gone) must not
        // leave the status up for good: the quota is then unknown.
        QTimer::singleShot(QuotaWaitMs, this, [this, request] {
            if (FQuotaRequest == request && FQuotaFolderID >= 0) FolderQuotaResult(-1, -1);
        });
        return;
    }
    if (folder) {
        // -1 in both fields means that the quota is unknown, the same values that the timeout
        // passes on.
        folder->QuotaUsage = -1;
        folder->QuotaLimit = -1;
        ShowItemProperties(static_cast<TMailFolderBase&>(*folder));
        // The dialog can change what the folder counts and keeps, so the unread counts and the
        // cleaning of old mail follow it.
        UpdateUnreadCounts(0);
        PostUnreadCountsChanged();
        CleanUpOldMail();
    } else {
        account->QuotaUsage = -1;
        account->QuotaLimit = -1;
        ShowItemProperties(static_cast<TMailAccountBase&>(*account));
    }
}

// Ends the wait, whether by the server's answer or by the timeout with -1 and -1, and opens the
// properties if the selection still fits the request.
void TMailForm::FolderQuotaResult(qint64 Usage, qint64 Limit) {
    // Only while the user is still here (asked before the status goes), on
    // the node that was asked about.
    const bool here = HoldsKeyboardFocus();
    HideStatus();
    const qint64 asked = FQuotaFolderID;
    // Reset before the dialog opens, so that a timeout arriving while it is open finds nothing
    // left to finish.
    FQuotaFolderID = -1;
    ++FQuotaRequest; // a late answer of this request goes nowhere
    // The status has been hidden by now, so it goes away even if the user has moved on and no
    // dialog follows.
    if (asked < 0 || !here) return;
    TMailFolder* folder = GetSelectedFolder();
    if (folder && folder->idItem() == asked) {
        folder->QuotaUsage = Usage;
        folder->QuotaLimit = Limit;
        ShowItemProperties(static_cast<TMailFolderBase&>(*folder));
        UpdateUnreadCounts(0);
        PostUnreadCountsChanged();
        return;
    }
    TMailAccount* account = GetSelectedAccount(true);
    // An id of 0 asked for the account, so no folder may be selected now. A different folder from
    // the one asked about also ends here, without a dialog.
    if (folder || asked != 0 || !account || IsAllInboxesSelected()) return;
    account->QuotaUsage = Usage;
    account->QuotaLimit = Limit;
    ShowItemProperties(static_cast<TMailAccountBase&>(*account));
}

namespace {

// The focused node's folder, else its account (never all inboxes).
struct TColoredNode {
    // At most one of the two is set, the folder taking precedence. With neither, the getters
    // return clNone and -1 and the setters do nothing, so callers need no special case for such a
    // node.
    TMailFolder* Folder = nullptr;
    TMailAccount* Account = nullptr;
    qint32 Color() const { return Folder ? Folder->GetTextColor() : Account ? Account->GetTextColor() : clNone; }
    qint32 Icon() const { return Folder ? Folder->GetIconIndex() : Account ? Account->GetIconIndex() : -1; }
    // Stores the value right away; the caller has only the repaint left to do.
    void SetColor(qint32 Value) const {
        if (Folder) {
            Folder->SetTextColor(Value);
            Folder->Store(false);
        } else if (Account) {
            Account->SetTextColor(Value);
            Account->Store(false);
        }
    }
    void SetIcon(qint32 Value) const {
        if (Folder) {
            Folder->SetIconIndex(Value);
            Folder->Store(false);
        } else if (Account) {
            Account->SetIconIndex(Value);
            Account->Store(false);
        }
    }
};

TColoredNode ColoredNodeOf(const QModelIndex& Node) {
    const TMailFolderNodeInfo info = MailFolderNodeInfo(Node);
    TColoredNode out;
    // Nodes of kind 100 are left without a target, even if their information names a folder or an
    // account.
    if (info.Kind == 100) return out;
    out.Folder = info.Folder;
    if (!out.Folder && info.Account && info.Account->GetidAccount() != 2) out.Account = info.Account;
    return out;
}

} // namespace

void TMailForm::PickColorExecute() {
    const TColoredNode node = ColoredNodeOf(FocusedFolderNode());
    if (!node.Folder && !node.Account) return;
    TColor color = node.Color();
    // The dialog starts from the present colour and writes the choice into the same variable.
    // Cancelling leaves before anything is stored.
    if (!ExecuteColorDialog(this, color)) return;
    node.SetColor(color);
    FoldersVT->viewport()->update();
}

void TMailForm::RemoveColorExecute() {
    const TColoredNode node = ColoredNodeOf(FocusedFolderNode());
    // Covers two cases at once: a node without a colour of its own and a node that cannot have
    // one.
    if (node.Color() == clNone) return;
    node.SetColor(clNone);
    FoldersVT->viewport()->update();
}

void TMailForm::RemoveColorUpdate() { RemoveColor->setEnabled(ColoredNodeOf(FocusedFolderNode()).Color() != clNone); }

void TMailForm::PickIconExecute() {
    const TColoredNode node = ColoredNodeOf(FocusedFolderNode());
    if (!node.Folder && !node.Account) return;
    int icon = node.Icon();
    // Without FNoteIcons no dialog is shown and ok stays false, so the command ends without a
    // change.
    bool ok = false;
    if (FNoteIcons) ok = SelectIcon(MainImageList(TMainImageList::NotesIL), *FNoteIcons, icon, false, false, false, true);
    if (!ok) return;
    // The stored number is the choice made from the notes' images, with -1 kept for no icon of its
    // own.
    node.SetIcon(icon);
    FoldersVT->viewport()->update();
}

void TMailForm::RemoveIconExecute() {
    const TColoredNode node = ColoredNodeOf(FocusedFolderNode());
    if (node.Icon() == -1) return;
    node.SetIcon(-1);
    FoldersVT->viewport()->update();
}

// Enabled by the same test that RemoveIconExecute makes, so the command is greyed exactly where it
// would do nothing.
void TMailForm::RemoveIconUpdate() { RemoveIcon->setEnabled(ColoredNodeOf(FocusedFolderNode()).Icon() != -1); }
