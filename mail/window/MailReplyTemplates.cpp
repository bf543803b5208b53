// The reply-template menus below the preview header's reply, reply-to-all
// and forward buttons: the messages of the selected account's Templates
// folder (its subfolders as submenus) answer every selected message through
// the composer, and the last entry makes a new template.
#include "mail/window/MailFrm.h"

#include "core/db/schema/Database.h"
#include "core/utils/LangText.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/PickMenus.h"
#include "ui/foundation/TreeNodes.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

// The loaded templates and what the menus show of each.
struct TMailForm::TReplyTemplates {
    // Gives a template the shape FillFolderMenu expects, and adds the ID that the click needs.
    struct TEntry : TMenuMailMessage {
        qint64 ID = 0, Folder = 0;
        QString Subject, Body;
        qint64 MessageFolderID() const override { return Folder; }
        QString MessageSubject() const override { return Subject; }
        QString MessageBodyText() const override { return Body; }
    };
    // Menu items keep plain pointers to the entries. Holding each entry by its own pointer keeps
    // its address fixed while the vector grows, and the items stay valid as long as FTemplates
    // lives.
    std::vector<std::unique_ptr<TEntry>> Entries;
    // Borrowed from the account, which owns the folders.
    QList<const TMenuMailFolder*> Folders;
};

void TMailForm::InstallReplyTemplates() {
    const std::pair<QAction*, int> buttons[] = {{ReplyHMI, rtReply}, {ReplyAllHMI, rtReplyToAll}, {ForwardHMI, rtForward}};
    for (const auto& [button, type] : buttons) {
        if (!button) continue;
        auto* menu = new QMenu(this);
        menu->setObjectName(button->objectName() + QStringLiteral("PM"));
        // This separator is the border ReplyTemplTBIPopup relies on: what stands above it is
        // thrown away at each opening, what stands below it stays.
        menu->addSeparator();
        QAction* create = menu->addAction(GetLangStr(1307));
        create->setObjectName(QStringLiteral("CreateTemplMI"));
        SetTag(create, -1307);
        QObject::connect(create, &QAction::triggered, this, [this] { CreateTemplMIClick(); });
        button->setMenu(menu);
        // The type is copied into the lambda because the loop variable is gone when the menu
        // opens. The -1 marks a top menu, as opposed to a subfolder's.
        QObject::connect(menu, &QMenu::aboutToShow, this,
                         [this, menu, type = type] { ReplyTemplTBIPopup(menu, type, -1); });
    }
}

// Serves the top menu and, through the callback at its end, each submenu. A negative idFolder
// reloads the templates; a folder ID reuses the set already loaded.
void TMailForm::ReplyTemplTBIPopup(QMenu* Menu, int ReplyType, qint64 idFolder) {
    // The entries before the first separator are this opening's own.
    for (QAction* a : Menu->actions()) {
        if (a->isSeparator()) break;
        Menu->removeAction(a);
        // A submenu owns the action that stands for it, so deleting the menu removes both.
        // Deletion is deferred because this runs while the menu is opening.
        if (a->menu()) a->menu()->deleteLater();
        else a->deleteLater();
    }
    TMailAccount* account = GetSelectedAccount(false);
    TDatabase* db = MainDatabase();
    if (!account || !db) return;
    const qint64 templates = account->GetSpecialFolders(mftTemplates);
    // Without a Templates folder the menu shows just the separator and the command below it.
    if (templates == 0) return;
    if (idFolder < 0) {
        // The top menu opening: the templates are read afresh.
        FTemplateReplyType = ReplyType;
        // Replaced after the old items have left the menu, since those point into the previous
        // set.
        FTemplates = std::make_shared<TReplyTemplates>();
        TMessageList list(*db);
        list.LoadFromFolder(templates, false, true);
        for (qsizetype i = 0; i < list.Count(); ++i) {
            auto* m = static_cast<TMessage*>(list.Get(i));
            auto entry = std::make_unique<TReplyTemplates::TEntry>();
            entry->ID = m->idItem();
            entry->Folder = m->idFolder();
            entry->Subject = m->GetSubject();
            // The body text is fetched only for templates without a subject.
            if (entry->Subject.isEmpty()) entry->Body = m->GetBodyText();
            FTemplates->Entries.push_back(std::move(entry));
        }
        for (qsizetype i = 0; i < account->Folders().Count(); ++i) FTemplates->Folders << account->Folders().Get(i);
        // From here on the top menu is filled like any other folder, with the Templates folder as
        // its root.
        idFolder = templates;
    }
    if (!FTemplates) return;
    QList<const TMenuMailMessage*> messages;
    for (const auto& e : FTemplates->Entries) messages << e.get();
    FillFolderMenu(
        Menu, FTemplates->Folders, idFolder, messages,
        [this, ReplyType](QMenu* Sub) {
            // A subfolder's submenu ends with the same separator the top has.
            if (Sub->actions().isEmpty()) Sub->addSeparator();
            // The submenu's tag is its folder ID. As it is not negative, the call fills the
            // submenu from the loaded set without reading the database again.
            ReplyTemplTBIPopup(Sub, ReplyType, MenuItemData(Sub->menuAction()).Tag);
        },
        [this](QAction* Item) {
            // The item's object is taken back first as the type FillFolderMenu was given, then as
            // the entry. Items without an object are ignored.
            auto* entry = static_cast<const TReplyTemplates::TEntry*>(
                static_cast<const TMenuMailMessage*>(MenuItemData(Item).Object));
            if (entry) ReplyTemplateClick(entry->ID);
        });
}

// The selection is read at the click, and one composer opens per message: "12,15" opens two, an
// empty selection none. The message ID goes in as the fourth argument here, while ReplyClick
// passes it as the third. The reply type is the one stored when the top menu opened.
void TMailForm::ReplyTemplateClick(qint64 idTemplate) {
    TMailAccount* account = GetSelectedAccount(false);
    const qint64 idAccount = account ? account->GetidAccount() : 0;
    const QString ids = GetSelectedIDs(MessagesVT, false, true);
    for (const QString& id : ids.split(u',', Qt::SkipEmptyParts))
        OpenMessageEditor(idAccount, -1, 0, id.toLongLong(), TReplyType(FTemplateReplyType),
                          QStringLiteral("?template=") + QString::number(idTemplate));
}

// A new template answers no message, so both message IDs are 0.
void TMailForm::CreateTemplMIClick() {
    TMailAccount* account = GetSelectedAccount(false);
    OpenMessageEditor(account ? account->GetidAccount() : 0, -1, 0, 0, rtTemplate);
}
