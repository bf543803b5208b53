// The reader's answers: reply, reply to all, forward and forward as
// attachment, the reply-template submenus and the canned responses. The
// reader never builds a message itself: each answer goes to the composer
// with a reply type and a parameter string, and the composer builds,
// stores and sends it. A message that is only in the window (an ".eml"
// file or stream) is first stored as a temporary Drafts copy (parent -2)
// that the composer removes when it closes.
#include "mail/messages/MsgFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/ItemOperations.h"
#include "core/items/Template.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/window/MailFrm.h"
#include "modules/frames/HtmlImport.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/PickMenus.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSet>
#include <QSplitter>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>

namespace {

// The object name is more than a label: CreateReplyCommands captures it, ReplyExecute receives it,
// and ReplyTypeOfCommand turns it into the reply type. A command with an unknown name would be
// answered as a plain reply.
QAction* NewReplyCommand(QWidget* Owner, const char* Name, int TextID) {
    auto* A = new QAction(Owner);
    A->setObjectName(QString::fromLatin1(Name));
    SetTag(A, -TextID);
    A->setText(GetLangStr(TextID));
    A->setShortcutContext(Qt::WindowShortcut);
    // A shortcut only works for an action that belongs to a widget. Adding it to the form keeps it
    // working even when no menu or bar shows the action.
    Owner->addAction(A);
    return A;
}

// The negative text number on the menu's action is read back when the menu opens.
// ReplyTemplTBIPopup picks the reply type from it, so changing a menu's text number means changing
// the comparison there too.
QMenu* NewTemplateMenu(QWidget* Owner, const char* Name, int TextID) {
    auto* M = new QMenu(GetLangStr(TextID), Owner);
    M->setObjectName(QString::fromLatin1(Name));
    SetTag(M->menuAction(), -TextID);
    return M;
}

// Wraps what runs from signals and menu callbacks, because an exception must not travel through
// Qt's event code. It ends here in the log. The rest of Call is skipped, but what Call had already
// done stays done.
template <typename F> void ReplyGuarded(F&& Call) {
    try {
        Call();
    } catch (...) {
        LogCurrentException();
    }
}

// What a template menu shows of one template message.
struct TTemplateEntry : TMenuMailMessage {
    // Body is filled only for a message without a subject, so an empty Body does not mean the
    // template is empty.
    qint64 ID = 0, Folder = 0;
    QString Subject, Body;
    qint64 MessageFolderID() const override { return Folder; }
    QString MessageSubject() const override { return Subject; }
    QString MessageBodyText() const override { return Body; }
};

// The menu's entries before its first separator (all without one) go.
void ClearOwnEntries(QMenu* Menu) {
    // actions() returns a copy of the list, so entries can be removed from the menu while the loop
    // runs.
    for (QAction* A : Menu->actions()) {
        if (A->isSeparator()) break;
        Menu->removeAction(A);
        // A submenu owns its own menu action, so the submenu is deleted and the action goes with
        // it. Deletion waits for the event loop because this runs while a menu is opening and its
        // objects may still be in use.
        if (A->menu()) A->menu()->deleteLater();
        else A->deleteLater();
    }
}

} // namespace

// What the open template menus point into. Menu items carry the raw addresses of the entries, and
// the unique_ptr keeps those addresses fixed while the vector grows. The folders are not owned:
// they belong to the account.
struct TMessageForm::TTemplateEntries {
    std::vector<std::unique_ptr<TTemplateEntry>> Entries;
    QList<const TMenuMailFolder*> Folders;
};

// "Reply" has no test of its own: it and any other name fall through to rtReply.
TReplyType TMessageForm::ReplyTypeOfCommand(const QString& Name) {
    if (Name == u"ForwardAsAttachment") return rtForwardAsAttachment;
    if (Name == u"Forward") return rtForward;
    if (Name == u"ReplyAll") return rtReplyToAll;
    return rtReply;
}

// Runs after CreateTagCommands, which makes TagsOMI, CategoryOMI, RuleFromMessageMI and
// AddSenderToContOMI for the options menu below. The mark actions and the move and copy menus must
// exist as well. Just SaveAsTemplateMI and SourceMI may be null.
void TMessageForm::CreateReplyCommands() {
    Reply = NewReplyCommand(this, "Reply", 6036);
    ReplyAll = NewReplyCommand(this, "ReplyAll", 6019);
    Forward = NewReplyCommand(this, "Forward", 6020);
    ForwardAsAttachment = NewReplyCommand(this, "ForwardAsAttachment", 6160);
    for (QAction* A : {Reply, ReplyAll, Forward, ForwardAsAttachment}) {
        const QString Name = A->objectName();
        connect(A, &QAction::triggered, this, [this, Name] { ReplyGuarded([&] { ReplyExecute(Name); }); });
    }
    ReplyTemplTBI = NewTemplateMenu(this, "ReplyTemplTBI", 6643);
    ReplyAllTemplTBI = NewTemplateMenu(this, "ReplyAllTemplTBI", 6644);
    ForwardTemplTBI = NewTemplateMenu(this, "ForwardTemplTBI", 6651);
    for (QMenu* M : {ReplyTemplTBI, ReplyAllTemplTBI, ForwardTemplTBI}) {
        const int Tag = TagOf(M->menuAction());
        // The -1 marks a top menu opening. Submenus call the same method with their folder's
        // number instead.
        connect(M, &QMenu::aboutToShow, this, [this, M, Tag] { ReplyGuarded([&] { ReplyTemplTBIPopup(M, Tag, -1); }); });
    }

    // The menu bar: the answers lead the Edit menu.
    if (TopPan) {
        for (QAction* Top : TopPan->actions()) {
            QMenu* Edit = Top->menu();
            if (!Edit || Edit->objectName() != u"EditMI") continue;
            // Everything is inserted before the same old first entry, so it ends up in the order
            // of the calls: four commands, three template menus, a separator, then the old
            // entries. In an empty menu First is null and Qt appends instead.
            QAction* First = Edit->actions().value(0);
            Edit->insertActions(First, {Reply, ReplyAll, Forward, ForwardAsAttachment});
            for (QMenu* M : {ReplyTemplTBI, ReplyAllTemplTBI, ForwardTemplTBI}) Edit->insertMenu(First, M);
            Edit->insertSeparator(First);
        }
    }
    // The button bar: the answers first.
    if (ButtonsTB) {
        QAction* First = ButtonsTB->actions().value(0);
        // The reply button: the reply command, the reply templates below its
        // arrow part.
        ReplyTBI = new QAction(this);
        ReplyTBI->setObjectName(QStringLiteral("ReplyTBI"));
        SetTag(ReplyTBI, -6018);
        ReplyTBI->setText(GetLangStr(6018));
        // ReplyTBI is an action of its own that just passes the click on, so the answer still runs
        // under the command name "Reply".
        connect(ReplyTBI, &QAction::triggered, Reply, &QAction::trigger);
        ButtonsTB->insertActions(First, {ReplyTBI, ReplyAll, Forward});
        ButtonsTB->insertSeparator(First);
        ButtonsBarChanged();
    }

    // The header block's buttons at the right of the address rows.
    Header1TB = new QToolBar(Header1PanPan);
    Header1TB->setObjectName(QStringLiteral("Header1TB"));
    Header1TB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Header1TB->addAction(Reply);
    Header1TB->addAction(ReplyAll);
    Header1TB->addAction(Forward);
    // The reply buttons' drop-downs are the template menus.
    const std::pair<QAction*, QMenu*> Drops[] = {
        {Reply, ReplyTemplTBI}, {ReplyAll, ReplyAllTemplTBI}, {Forward, ForwardTemplTBI}};
    // The bar creates a button only when its action is added, so this loop has to follow the
    // addAction calls. With MenuButtonPopup a click on the main part still answers at once, and
    // only the arrow opens the templates.
    for (const auto& [Action, Menu] : Drops)
        if (auto* Button = qobject_cast<QToolButton*>(Header1TB->widgetForAction(Action))) {
            Button->setMenu(Menu);
            Button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    OtherHMI = new QAction(QStringLiteral("..."), this);
    OtherHMI->setObjectName(QStringLiteral("OtherHMI"));
    // A button caption drops a trailing "...": the caption is given as such.
    OtherHMI->setIconText(QStringLiteral("..."));
    OtherHMI->setToolTip(GetLangStr(3209));
    Header1TB->addAction(OtherHMI);
    OptionsPM = new QMenu(this);
    OptionsPM->setObjectName(QStringLiteral("OptionsPM"));
    // The options menu shares its actions with the other menus and bars. Enabling or disabling one
    // of them shows everywhere at once.
    OptionsPM->addAction(ForwardAsAttachment);
    OptionsPM->addSeparator();
    for (QAction* A : {MarkAsRead, MarkAsUnread, MarkStar}) OptionsPM->addAction(A);
    OptionsPM->addMenu(MoveToSMI);
    OptionsPM->addMenu(CopyToSMI);
    OptionsPM->addMenu(TagsOMI);
    OptionsPM->addMenu(CategoryOMI);
    OptionsPM->addSeparator();
    OptionsPM->addAction(RuleFromMessageMI);
    OptionsPM->addAction(AddSenderToContOMI);
    OptionsPM->addSeparator();
    for (QAction* A : {SaveAsTemplateMI, SourceMI}) if (A) OptionsPM->addAction(A);
    connect(OtherHMI, &QAction::triggered, this, [this] {
        // Below the button, its right end ScaleByDPI(32) from the bar's.
        const int Right = Header1TB->contentsMargins().right();
        // With a bar 300 wide, no right margin and unscaled sizes, the menu opens at x = 300 - 32
        // = 268 and y = 20. The qMax keeps a bar narrower than that from giving a negative x.
        OptionsPM->popup(Header1TB->mapToGlobal(
            QPoint(qMax(0, Header1TB->width() - ScaleByDPI(32) - Right), ScaleByDPI(20))));
    });
    if (auto* Row = qobject_cast<QHBoxLayout*>(Header1PanPan->layout())) Row->addWidget(Header1TB, 0, Qt::AlignTop);
    UpdateReplyCommands();
}

void TMessageForm::UpdateReplyCommands() {
    // Reply is the first thing CreateReplyCommands makes and its call to this method is the last,
    // so a set Reply means the other commands and the template menus exist too. Calls before that
    // do nothing.
    if (!Reply) return;
    const bool Has = FMessage != nullptr;
    for (QAction* A : {Reply, ReplyAll, Forward, ForwardAsAttachment}) A->setEnabled(Has);
    // The template menus need the account's Templates folder.
    TMailAccount* Account = Has && FidAccount != 0 ? GetAccount() : nullptr;
    // A message with FidAccount 0 is only in the window, so it gets no template menus even when
    // GetAccount could name an account.
    const bool Templates = Account && Account->GetSpecialFolders(mftTemplates) != 0;
    for (QMenu* M : {ReplyTemplTBI, ReplyAllTemplTBI, ForwardTemplTBI}) M->menuAction()->setEnabled(Templates);
    if (OtherHMI) OtherHMI->setToolTip(GetLangStr(3209));
}

// Hands the shown message to the composer and closes the reader. The form closes only after a
// composer took the answer; each earlier return leaves the window and the typed quick reply as
// they were.
void TMessageForm::ReplyExecute(const QString& CommandName) {
    if (!FMessage) return;
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    const TReplyType Type = ReplyTypeOfCommand(CommandName);
    // Taken now because the message may no longer be at hand once the composer has opened;
    // ForgetQuickReply needs the number at the end.
    const qint64 ID = FMessage->idItem();
    // The form may be destroyed while the calls below run. No member may be touched after
    // DropVanishedQRFiles or OpenMessageEditor until this pointer has been tested.
    QPointer<TMessageForm> Alive(this);
    if (FidAccount != 0) {
        // What the user typed under the message moves into the composer.
        QList<QPair<QString, QString>> Values;
        if (!QuickReplyPnl->isHidden()) {
            DropVanishedQRFiles();
            if (!Alive) return;
            Values.append({QStringLiteral("Ident"), QStringLiteral("-1")});
            Values.append({QStringLiteral("Text"), QRText()});
            Values.append({QStringLiteral("Files"), QRFilesValue()});
        }
        QPointer<TMessageForm> Self(this);
        // On false this run stops before anything was sent. The callback later starts the whole
        // command again, which collects Values anew, so changes made to the quick reply in between
        // are included.
        if (!AddSelectionQuote(Values, [Self, CommandName] {
                if (Self) ReplyGuarded([&] { Self->ReplyExecute(CommandName); });
            }))
            return;
        // Nothing is forgotten when no composer took the answer.
        if (!OpenMessageEditor(FidAccount, FidAccNot, 0, ID, Type, TMailForm::QuickReplyParams(Values))) return;
    } else {
        // Only in the window: a temporary copy in the Drafts folder answers;
        // the shown message itself stays as it is.
        TMailAccount* Account = GetAccount();
        // Drafts stays 0 when there is no account, and the test below covers both cases.
        const qint64 Drafts = Account ? Account->GetSpecialFolders(mftDrafts) : 0;
        if (!Account || !Drafts) {
            AddLog(QStringLiteral("Reader: no account with a Drafts folder to answer a message from a file"));
            return;
        }
        TMessageList Copies(*DB);
        TMessage* Copy = Copies.AddNew();
        Copy->SetCharSet(FMessage->GetCharSet());
        Copy->SetSourceText(FMessage->SourceText());
        Copy->SetidAccount(Account->GetidAccount());
        Copy->SetidFolder(Drafts);
        Copy->SetidParent(-2);
        Copy->SetMessageStatus(msDraft);
        Copy->SetModified(true);
        Copy->Store(false, true, true);
        // Read after Store, so that it names the stored copy. From here on just this number is
        // used: the composer gets it, and so does the clean-up when none opens.
        const qint64 CopyID = Copy->idItem();
        // No parameter string goes along here: quick reply text and selection quotes travel only
        // with messages that have an account.
        if (!OpenMessageEditor(Account->GetidAccount(), FidAccNot, 0, CopyID, Type)) {
            // No composer will remove it.
            DeleteItemsByIDs(*DB, QString::number(CopyID), itMessage, false);
            return;
        }
    }
    if (!Alive) return;
    ForgetQuickReply(ID);
    close();
}

// --- reply templates -------------------------------------------------------------------

void TMessageForm::ReplyTemplTBIPopup(QMenu* Menu, int Tag, qint64 idFolder) {
    // Fills a top template menu or one of its folder submenus. Old entries go first, so a menu
    // without a Templates folder to show stays without entries of its own.
    ClearOwnEntries(Menu);
    TDatabase* DB = MainDatabase();
    TMailAccount* Account = FMessage && FidAccount != 0 ? GetAccount() : nullptr;
    const qint64 Templates = Account ? Account->GetSpecialFolders(mftTemplates) : 0;
    if (!DB || !Templates) return;
    if (idFolder < 0) {
        // The top menu opening: the templates are read afresh.
        FTemplateReplyType = Tag == -6651 ? rtForward : Tag == -6644 ? rtReplyToAll : rtReply;
        if (!FTemplates) FTemplates = std::make_unique<TMessageList>(*DB);
        FTemplates->Clear();
        FTemplates->LoadFromFolder(Templates, false, true);
        // This frees the entries of the previous opening, whose addresses older menu items still
        // carry. A menu must therefore be cleared and refilled each time it opens.
        FTemplateEntries = std::make_shared<TTemplateEntries>();
        for (qsizetype i = 0; i < FTemplates->Count(); ++i) {
            TMessage* M = FTemplates->Get(i);
            auto Entry = std::make_unique<TTemplateEntry>();
            Entry->ID = M->idItem();
            Entry->Folder = M->idFolder();
            Entry->Subject = M->GetSubject();
            // The body is read just for templates without a subject, which spares that work for
            // the others.
            if (Entry->Subject.isEmpty()) Entry->Body = M->GetBodyText();
            FTemplateEntries->Entries.push_back(std::move(Entry));
        }
        for (qsizetype i = 0; i < Account->Folders().Count(); ++i)
            FTemplateEntries->Folders << Account->Folders().Get(i);
        // From here a top menu is treated like a submenu, with the Templates folder as its folder.
        idFolder = Templates;
    }
    if (!FTemplateEntries) return;
    QList<const TMenuMailMessage*> Messages;
    for (const auto& E : FTemplateEntries->Entries) Messages << E.get();
    QPointer<TMessageForm> Self(this);
    // Only one level is built at a time. A submenu calls back when it opens, with its folder's
    // number in the tag of its menu action, and is filled from the entries already loaded.
    FillFolderMenu(
        Menu, FTemplateEntries->Folders, idFolder, Messages,
        [Self](QMenu* Sub) {
            if (Self) ReplyGuarded([&] { Self->ReplyTemplTBIPopup(Sub, 0, MenuItemData(Sub->menuAction()).Tag); });
        },
        [Self](QAction* Item) {
            // The pointer is turned back into the base type first and only then into the entry;
            // going straight to TTemplateEntry would rely on both having the same address.
            auto* Entry = static_cast<const TTemplateEntry*>(
                static_cast<const TMenuMailMessage*>(MenuItemData(Item).Object));
            if (Self && Entry) ReplyGuarded([&] { Self->ReplyTemplateClick(Entry->ID); });
        });
}

// Template 57 is sent as "?template=57", with the reply type of the top menu opened last. Unlike
// ReplyExecute, this neither passes on the quick reply nor closes the reader.
void TMessageForm::ReplyTemplateClick(qint64 idTemplate) {
    if (!FMessage) return;
    OpenMessageEditor(FidAccount, FidAccNot, 0, FMessage->idItem(), FTemplateReplyType,
                      QStringLiteral("?template=") + QString::number(idTemplate));
}

// --- canned responses ------------------------------------------------------------------

void TMessageForm::UpdateCannedShortcuts() {
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    TTemplateList Responses(*DB);
    Responses.Load(ttCannedResponse);
    // Brings the window's shortcut actions in line with the stored responses. With actions for 3
    // and 5 and stored responses 5 and 8, the action for 3 is deleted, 5 gets its current
    // shortcut, and 8 gets a new action.
    QSet<qint32> Kept;
    for (QAction* A : actions()) {
        if (!A->objectName().startsWith(QLatin1String("CRAction"))) continue;
        const qint32 ID = A->property("Tag").toInt();
        TTemplate* T = Responses.FindTemplate(ID);
        if (!T) {
            removeAction(A);
            // Deleted at once, not later, so this method must not be called from the triggered
            // signal of one of these actions. The loop itself walks a copy of the action list.
            delete A;
            continue;
        }
        A->setShortcut(ShortCutToKeySequence(T->CannedResponseShortcut()));
        Kept.insert(ID);
    }
    for (qsizetype i = 0; i < Responses.Count(); ++i) {
        TTemplate* T = Responses.Get(i);
        if (Kept.contains(T->idTemplate())) continue;
        auto* A = new QAction(T->Name(), this);
        A->setObjectName(QStringLiteral("CRAction") + QString::number(T->idTemplate()));
        A->setProperty("Tag", T->idTemplate());
        A->setShortcut(ShortCutToKeySequence(T->CannedResponseShortcut()));
        A->setShortcutContext(Qt::WindowShortcut);
        // The number is captured rather than T, because Responses and its templates are gone when
        // this method returns.
        const qint32 ID = T->idTemplate();
        connect(A, &QAction::triggered, this, [this, ID] { ReplyGuarded([&] { CannedResponseExecute(ID); }); });
        addAction(A);
    }
}

// With the quick reply panel open, the response goes into its editor and the reader stays.
// Otherwise it becomes the text of a new reply to all, and the reader closes as in ReplyExecute.
void TMessageForm::CannedResponseExecute(qint32 idTemplate) {
    if (!FMessage) return;
    TDatabase* DB = MainDatabase();
    if (!DB) return;
    if (!QuickReplyPnl->isHidden()) {
        // Into the panel's editor, the panel opened wide enough for it.
        const QList<int> Sizes = QuickReplySpl->sizes();
        // The total height is kept. With parts of 500 and 40 and a QRMinHeight of 100, unscaled,
        // the panel gets 110 and the message 540 - 110 = 430. The qMax leaves the message at least
        // 1, since a splitter part of size 0 is collapsed.
        if (Sizes.value(1) < QRMinHeight) {
            const int Height = QRMinHeight + ScaleByDPI(10);
            QuickReplySpl->setSizes({qMax(1, Sizes.value(0) + Sizes.value(1) - Height), Height});
            // setSizes does not emit splitterMoved, so the new height is put into the settings
            // here.
            Settings::Layout::MsgQuickReplyHeight = Height;
        }
        // Stands in for a clicked menu entry and carries the number in "Tag", like the shortcut
        // actions do. It lives on the stack, so OnCRClick must not keep its address.
        QAction Item;
        Item.setProperty("Tag", idTemplate);
        QREditEd->OnCRClick(&Item);
        QREditEd->RichViewEdit()->setFocus();
        return;
    }
    TTemplateList Responses(*DB);
    Responses.Load(ttCannedResponse);
    const TTemplate* T = Responses.FindTemplate(idTemplate);
    // The list was just read afresh, so a response deleted since its shortcut was made is not
    // found and nothing happens.
    if (!T) return;
    QString Text = T->Text().join(QStringLiteral("\r\n"));
    const bool Encrypted = FMessage->PGPFlags() & (pfEncrypted | pfEncryptedMIME);
    // With ReplyFormat on, the message decides: no HTML body means plain text. With it off,
    // DefTextFormat decides. An encrypted message gets plain text either way, so an unencrypted
    // HTML message with ReplyFormat on keeps the response's markup.
    const bool Plain = Settings::Mail::ReplyFormat.Get()
                           ? FMessage->GetBodyHTML().isEmpty() || Encrypted
                           : Settings::Mail::DefTextFormat.Get() || Encrypted;
    if (Plain) Text = HTMLToPlainText(Text);
    const qint64 ID = FMessage->idItem();
    QPointer<TMessageForm> Alive(this);
    if (!OpenMessageEditor(FidAccount, FidAccNot, 0, ID, rtReplyToAll,
                           TMailForm::QuickReplyParams({{QStringLiteral("Ident"), QStringLiteral("-1")},
                                                        {QStringLiteral("Text"), Text}})))
        return;
    if (!Alive) return;
    ForgetQuickReply(ID);
    close();
}
