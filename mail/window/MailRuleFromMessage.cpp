// The mail window's rule commands: the rules dialog, a new rule prefilled
// from a message or a folder, and the rule the main window's address menu
// makes from an address.
#include "mail/window/MailFrm.h"

#include "core/db/schema/Database.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailRule.h"
#include "mail/model/Message.h"
#include "mail/window/MailRuleEditDlg.h"
#include "mail/window/MailRulesDlg.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"

#include <QAction>
#include <QMenu>

namespace {

// Parent owns the action, so callers never delete it. The tag holds the text id negated: id 6631
// gives tag -6631, while the caption is looked up with the positive id.
QAction* NewRuleAction(QObject* Parent, const char* Name, int TextID) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    return a;
}

// The accounts a user has set up (the pseudo accounts of the shared,
// combined and local folders are none).
int RealAccountCount(const TMailAccountList& Accounts) {
    // Ids from 100 up count as set up by the user: ids 1, 2, 100 and 101 give 2.
    int n = 0;
    for (qsizetype i = 0; i < Accounts.Count(); ++i)
        if (Accounts.Get(i)->GetidAccount() >= 100) ++n;
    return n;
}

} // namespace

// Needs ActionList1 and the menus to exist already: a null menu is skipped silently and does not
// get its entries. Each action is one object shared by its menus, so a state set on it shows in
// all of them.
void TMailForm::CreateRuleCommands() {
    MailRulesAction = NewRuleAction(ActionList1, "MailRules", 6631);
    RuleFromMessage = NewRuleAction(ActionList1, "RuleFromMessage", 6139);
    RuleFromFolder = NewRuleAction(ActionList1, "RuleFromFolder", 6632);
    QObject::connect(MailRulesAction, &QAction::triggered, this, [this] { MailRulesExecute(); });
    QObject::connect(RuleFromMessage, &QAction::triggered, this, [this] { RuleFromMessageExecute(); });
    QObject::connect(RuleFromFolder, &QAction::triggered, this, [this] { RuleFromFolderExecute(); });
    if (ToolsMenu) ToolsMenu->addAction(MailRulesAction);
    if (MessagesPM) {
        MessagesPM->addAction(RuleFromMessage);
        // The state is refreshed just before the menu opens, because the selection may have
        // changed since the last time.
        QObject::connect(MessagesPM, &QMenu::aboutToShow, this, [this] { RuleFromMessageUpdate(); });
    }
    if (MessageMenu) {
        MessageMenu->addAction(RuleFromMessage);
        QObject::connect(MessageMenu, &QMenu::aboutToShow, this, [this] { RuleFromMessageUpdate(); });
    }
    if (FoldersPM) {
        FoldersPM->addSeparator();
        FoldersPM->addAction(RuleFromFolder);
        FoldersPM->addAction(MailRulesAction);
        QObject::connect(FoldersPM, &QMenu::aboutToShow, this, [this] { RuleFromFolderUpdate(); });
    }
}

void TMailForm::MailRulesExecute() {
    if (TDatabase* db = MainDatabase()) ShowMailRulesDialog(*db);
}

void TMailForm::RuleFromMessageUpdate() {
    // With no menu message, exactly one row must be selected; none or three grey the command out.
    RuleFromMessage->setEnabled(GetMenuMessage() || SelectedRowCount() == 1);
}

// Builds the rule in a list of its own and hands both to the editor. The menu's message takes
// precedence over the focused one; with neither, or without a database, nothing happens.
void TMailForm::RuleFromMessageExecute() {
    TDatabase* db = MainDatabase();
    TMessage* message = GetMenuMessage();
    if (!message) message = GetFocusedMessage();
    if (!db || !message) return;
    auto rules = std::make_unique<TMailRuleList>(*db);
    rules->LoadAll();
    TMailRule* rule = rules->AddNew();
    TMailRuleCondition* from = rule->AddNewCondition();
    from->Field = rfFrom;
    from->Check = rcContains;
    from->Text = message->GetFromAddress();
    TMailRuleCondition* subject = rule->AddNewCondition();
    subject->Field = rfSubject;
    subject->Check = rcEquals;
    subject->Text = message->GetSubject();
    // Stays false when there is no folder view or the folder is not found, so the rule then covers
    // incoming mail.
    bool sent = false;
    if (FFolderView)
        if (TMailFolder* folder = FFolderView->FAccounts.FindFolder(message->idFolder()))
            sent = folder->GetHighFolderType() == mftSentItems;
    // With a single real account the condition would narrow nothing, so it is added only from two
    // accounts up, and not for sent mail.
    if (!sent && FFolderView && RealAccountCount(FFolderView->FAccounts) > 1) {
        TMailRuleCondition* account = rule->AddNewCondition();
        account->Field = rfAccount;
        account->Check = 0;
        // Text is a string, so the account id is stored as decimal digits: 101 becomes "101".
        account->Text = QString::number(message->idAccount());
    }
    rule->SetApplyAll(true);
    rule->SetApplyToOutMessages(sent);
    // Moving the pointer does not move the list itself, so the reference to the rule inside it
    // stays valid.
    EditMailRule(*rule, std::move(rules), message->idFolder());
}

void TMailForm::RuleFromFolderUpdate() { RuleFromFolder->setVisible(GetSelectedFolder() != nullptr); }

void TMailForm::RuleFromFolderExecute() {
    TDatabase* db = MainDatabase();
    TMailFolder* folder = GetSelectedFolder();
    if (!db || !folder) return;
    auto rules = std::make_unique<TMailRuleList>(*db);
    rules->LoadAll();
    TMailRule* rule = rules->AddNew();
    TMailRuleAction* move = rule->AddNewAction();
    move->Action = raMove;
    move->idFolder = qint32(GetSelectedFolderID());
    // Every "%s" in the translated text is replaced by the folder's name.
    rule->SetName(GetLangStr(6628).replace(QStringLiteral("%s"), folder->GetName()));
    // The rule starts without conditions, and 0 hides the run-now choice.
    EditMailRule(*rule, std::move(rules), 0);
}

void TMailForm::CreateAddressMailRule(int Field, const QString& Text, bool ApplyToOutMessages) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    auto rules = std::make_unique<TMailRuleList>(*db);
    rules->LoadAll();
    TMailRule* rule = rules->AddNew();
    TMailRuleCondition* c = rule->AddNewCondition();
    c->Field = Field;
    c->Text = Text;
    // A move whose folder the user picks in the editor.
    rule->AddNewAction()->Action = raMove;
    // With one condition, all and any give the same result; this matters once the user adds a
    // second.
    rule->SetApplyAll(false);
    rule->SetApplyToOutMessages(ApplyToOutMessages);
    // -1 offers the run over the default account's Inbox, as no message or folder is given here.
    EditMailRule(*rule, std::move(rules), -1);
}
