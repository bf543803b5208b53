// The account dialogs of the mail window: the accounts list (Tools menu)
// and the remote folders of the selected IMAP or Microsoft Graph account.
// Each rebuilds the folder tree when its dialog stored a change.
#include "mail/window/MailFrm.h"

#include "mail/window/AccountsDlg.h"
#include "mail/window/IMAPFoldersDlg.h"

#include "core/db/schema/Database.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QMenu>

namespace {

// The tag is the negated text ID: 6466 gives the tag -6466 and the caption of text 6466. Parent
// owns the action.
QAction* NewAccountAction(QObject* Parent, const char* Name, int TextID) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    return a;
}

} // namespace

// Has to run before IMAPFoldersUpdate, which uses IMAPFolders without a null check. Both menus
// refresh the action just before they show, so its state is not kept current in between.
void TMailForm::CreateAccountDialogCommands() {
    EditAccounts = NewAccountAction(ActionList1, "EditAccounts", 6466);
    IMAPFolders = NewAccountAction(ActionList1, "IMAPFolders", 6069);
    QObject::connect(EditAccounts, &QAction::triggered, this, [this] { EditAccountsClick(); });
    QObject::connect(IMAPFolders, &QAction::triggered, this, [this] { IMAPFoldersExecute(); });
    if (ToolsMenu) {
        ToolsMenu->addAction(EditAccounts);
        ToolsMenu->addAction(IMAPFolders);
        QObject::connect(ToolsMenu, &QMenu::aboutToShow, this, [this] { IMAPFoldersUpdate(); });
    }
    if (FoldersPM) QObject::connect(FoldersPM, &QMenu::aboutToShow, this, [this] { IMAPFoldersUpdate(); });
}

void TMailForm::EditAccountsClick() {
    TDatabase* db = MainDatabase();
    if (db && ShowAccountsDialog(*db)) LoadFolderTree(true, 0);
}

void TMailForm::IMAPFoldersUpdate() {
    // The combined inbox view stands for no single account, so it counts as none and hides the
    // command.
    TMailAccount* account = IsAllInboxesSelected() ? nullptr : GetSelectedAccount(true);
    const bool visible = account && account->GetInProtocol() > 0 && account->GetidAccount() >= 100;
    // The toolbar is measured again only when the visibility really changed, not at each opening
    // of a menu.
    if (IMAPFolders->isVisible() != visible) {
        IMAPFolders->setVisible(visible);
        if (IMainWindow* main = ShellMainWindow()) main->TBXToolbar2Resize();
    }
    // visible is true only with an account, so the account is not dereferenced when null. An
    // account with no folders shows the command greyed.
    IMAPFolders->setEnabled(visible && account->Folders().Count() > 0);
}

void TMailForm::IMAPFoldersExecute() {
    TDatabase* db = MainDatabase();
    TMailAccount* account = IsAllInboxesSelected() ? nullptr : GetSelectedAccount(true);
    // Tested again because the action's state dates from the last opening of a menu, and the
    // selection may have changed since.
    if (!db || !account || account->GetInProtocol() <= 0) return;
    // CheckOnline comes before the dialog; a refusal ends the command with the folder tree
    // untouched. Without a main window the check is skipped.
    if (IMainWindow* main = ShellMainWindow(); main && !main->CheckOnline(this, false)) return;
    if (EditIMAPFolders(*db, account->GetidAccount())) LoadFolderTree(true, 0);
}
