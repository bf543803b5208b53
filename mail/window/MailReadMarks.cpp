// The command actions of the window and the read marks: mark as read, as
// unread and all as read, the shown message marked read by the timer and
// the reply commands, and the messages kept in an unread-only list after
// reading. Every mark is stored at once and queued as a "\Seen" change on
// the server of each message's own folder.
#include "mail/window/MailFrm.h"

#include "mail/window/MessageListModel.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/utils/ShellServices.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailStore.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/NewMail.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/ProgramIcon.h"
#include "ui/foundation/TreeNodes.h"

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <chrono>

namespace {

QAction* NewCommandAction(QObject* Parent, const char* Name, int TextID) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetTag(a, -TextID);
    a->setText(GetLangStr(TextID));
    return a;
}

QMenu* NewCommandSubmenu(QWidget* Parent, const char* Name, int TextID) {
    auto* m = new QMenu(Parent);
    m->setObjectName(QString::fromLatin1(Name));
    m->setTitle(GetLangStr(TextID));
    return m;
}

// The read-state key the user chose (command 807); none when unset.
QKeySequence ReadToggleKey() {
    const TShortCut key = GetShortCut(807, true);
    return key ? ShortCutToKeySequence(key) : QKeySequence();
}

} // namespace

void TMailForm::CreateCommandActions() {
    SetTag(MarkAsRead, -6702);
    MarkAsRead->setText(GetLangStr(6702));
    SetTag(MarkAsUnread, -6703);
    MarkAsUnread->setText(GetLangStr(6703));
    SetTag(DeleteAction, -13);
    DeleteAction->setText(GetLangStr(13));
    DeleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    MarkAllAsRead = NewCommandAction(ActionList1, "MarkAllAsRead", 6708);
    DeleteConversation = NewCommandAction(ActionList1, "DeleteConversation", 8675);
    DeleteConversation->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    Archive = NewCommandAction(ActionList1, "Archive", 6165);
    MarkAsSpam = NewCommandAction(ActionList1, "MarkAsSpam", 6142);
    MarkAsNotSpam = NewCommandAction(ActionList1, "MarkAsNotSpam", 6143);
    GiveActionIcon(MarkAsSpam, QStringLiteral("mail-mark-junk"));
    GiveActionIcon(MarkAsNotSpam, QStringLiteral("mail-mark-notjunk"));
    for (QAction* a : {MarkAsRead, MarkAsUnread, MarkAllAsRead, DeleteAction, DeleteConversation, Archive, MarkAsSpam,
                       MarkAsNotSpam})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addActions({MarkAllAsRead, DeleteConversation, Archive, MarkAsSpam, MarkAsNotSpam});

    QObject::connect(MarkAsRead, &QAction::triggered, this, [this] { MarkAsMIClick(MarkAsRead); });
    QObject::connect(MarkAsUnread, &QAction::triggered, this, [this] { MarkAsMIClick(MarkAsUnread); });
    QObject::connect(MarkAllAsRead, &QAction::triggered, this, [this] { MarkAsMIClick(MarkAllAsRead); });
    QObject::connect(DeleteAction, &QAction::triggered, this, [this] { DeleteMIClick(DeleteAction); });
    QObject::connect(DeleteConversation, &QAction::triggered, this, [this] { DeleteConversationExecute(); });
    QObject::connect(Archive, &QAction::triggered, this, [this] { ArchiveExecute(); });
    QObject::connect(MarkAsSpam, &QAction::triggered, this, [this] { MarkAsSpamExecute(); });
    QObject::connect(MarkAsNotSpam, &QAction::triggered, this, [this] { MarkAsNotSpamExecute(); });

    // A button of the command toolbar, shown by the spam update handlers.
    MarkAsSpamTBI = new QToolButton(TopTB);
    MarkAsSpamTBI->setObjectName(QStringLiteral("MarkAsSpamTBI"));
    MarkAsSpamTBI->setProperty("ImageIndex", 52);
    QAction* button = TopTB->addWidget(MarkAsSpamTBI);
    button->setObjectName(QStringLiteral("MarkAsSpamTBIAction"));
    button->setVisible(false);

    MoveToSMI = NewCommandSubmenu(this, "MoveToSMI", 6706);
    CopyToSMI = NewCommandSubmenu(this, "CopyToSMI", 6707);
    QObject::connect(MoveToSMI, &QMenu::aboutToShow, this, [this] { MoveToSMIPopup(MoveToSMI); });
    QObject::connect(CopyToSMI, &QMenu::aboutToShow, this, [this] { MoveToSMIPopup(CopyToSMI); });
    QObject::connect(MoveToPM, &QMenu::aboutToShow, this, [this] { MoveToPMPopup(); });

    MessageMenu->addAction(MarkAsRead);
    MessageMenu->addAction(MarkAsUnread);
    MessageMenu->addAction(MarkAllAsRead);
    MessageMenu->addSeparator();
    MessageMenu->addMenu(MoveToSMI);
    MessageMenu->addMenu(CopyToSMI);
    MessageMenu->addAction(Archive);
    MessageMenu->addAction(MarkAsSpam);
    MessageMenu->addAction(MarkAsNotSpam);
    MessageMenu->addAction(DeleteAction);
    MessageMenu->addAction(DeleteConversation);
    for (QMenu* m : {MessagesPM}) {
        m->addAction(MarkAsRead);
        m->addAction(MarkAsUnread);
        m->addMenu(MoveToSMI);
        m->addMenu(CopyToSMI);
        m->addAction(Archive);
        m->addAction(MarkAsSpam);
        m->addAction(MarkAsNotSpam);
        m->addAction(DeleteAction);
        m->addAction(DeleteConversation);
    }
    QObject::connect(MessagesPM, &QMenu::aboutToShow, this, [this] { UpdateCommandActions(); });
    QObject::connect(MessageMenu, &QMenu::aboutToShow, this, [this] { UpdateCommandActions(); });

    // The update handlers run after every change of selection, focus or
    // folder, once the events of that change are through.
    auto* updateTimer = new QTimer(this);
    updateTimer->setSingleShot(true);
    updateTimer->setInterval(0);
    QObject::connect(updateTimer, &QTimer::timeout, this, [this] { UpdateCommandActions(); });
    auto queueUpdate = [updateTimer] { updateTimer->start(); };
    QObject::connect(MessagesVT->selectionModel(), &QItemSelectionModel::selectionChanged, updateTimer, queueUpdate);
    QObject::connect(MessagesVT->selectionModel(), &QItemSelectionModel::currentChanged, updateTimer, queueUpdate);
    QObject::connect(qApp, &QApplication::focusChanged, updateTimer, queueUpdate);
    UpdateCommandActions();
}

void TMailForm::UpdateCommandActions() {
    // A build holds freed rows until it ends; it queues the update again.
    if (!FView || FListModel->Building()) return;
    MarkAsReadUpdate();
    MarkAsUnreadUpdate();
    MarkAllAsReadUpdate();
    DeleteUpdate();
    DeleteConversationUpdate();
    ArchiveUpdate();
    MarkAsSpamUpdate();
    MarkAsNotSpamUpdate();
    if (Reply) {
        ReplyUpdate();
        ForwardUpdate();
        ForwardAsAttachmentUpdate();
    }
    CategoriesUpdate();
    CopyUpdate();
    PasteUpdate();
    SelectAllUpdate();
    AddUpdate();
}

// ---- Read marks ------------------------------------------------------------------------

void TMailForm::MarkMessagesRead(const QString& IDs, bool Unread) {
    if (!FView || IDs.isEmpty()) return;
    if (auto store = MessageStore()) store->SetUnread(IDs, Unread);
    if (!Unread) NewMail()->Delete(IDs);
    KeepRead(IDs, !Unread, false);
    FNotSetRead = MailTickCount();
    std::vector<TFolderGroup> groups;
    for (const QString& text : IDs.split(u',', Qt::SkipEmptyParts)) {
        TMessage* m = FView->Messages().FindMessage(text.trimmed().toLongLong());
        if (!m) continue;
        m->SetUnread(Unread);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const TFolderGroup& g) { return g.idFolder == m->idFolder(); });
        if (group == groups.end()) groups.push_back({m->idFolder(), QString::number(m->idItem())});
        else group->IDs += u',' + QString::number(m->idItem());
    }
    // The rows change only where the read state filters, groups or sorts
    // the list; otherwise they are drawn again as they are.
    if (ReadStateShapesList()) {
        RebuildMessageList(false);
    } else {
        const QHash<qint64, TMsgRow*> rows = MessageRowsByID();
        std::vector<TMsgRow*> changed;
        const bool cards = Settings::Mail::CardView.Get();
        for (const TFolderGroup& g : groups)
            for (const QString& id : g.IDs.split(u','))
                if (TMsgRow* row = rows.value(id.toLongLong())) {
                    // A pinned card shows its preview text while unread only.
                    if (cards && MessageOf(row) && MessageOf(row)->IsPinned()) row->Height = -1;
                    changed.push_back(row);
                }
        RedrawRows(std::move(changed));
    }
    for (const TFolderGroup& g : groups) {
        TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(g.idFolder) : nullptr;
        if (!folder || !folder->Account()) continue;
        UpdateUnreadCounts(g.idFolder);
        // The folder's own account: with all inboxes shown the messages
        // belong to several servers.
        ChangeFlags(*folder->Account(), g.idFolder, g.IDs, QStringLiteral("\\Seen"), !Unread, false);
    }
    NewMail()->OnMessage(IDs);
}

void TMailForm::MarkAsMIClick(QAction* Sender) {
    QString ids;
    if (TMessage* menu = GetMenuMessage()) ids = QString::number(menu->idItem());
    else if (Sender == MarkAllAsRead) ids = GetDisplayed();
    else ids = GetSelectedIDs(MessagesVT, false, true);
    MarkMessagesRead(ids, Sender == MarkAsUnread);
}

void TMailForm::StartMarkReadTimer() {
    const int seconds = Settings::Mail::MarkReadAfter.Get();
    if (seconds < 0) {
        MarkReadTimer->stop();
        return;
    }
    MarkReadTimer->start(seconds * 1000);
}

void TMailForm::MarkFocusedMessageRead(qint64 ID) {
    TDatabase* db = MainDatabase();
    if (!db || db->InTransaction(1)) return;
    TMessage* menu = GetMenuMessage();
    TMessage* message = menu ? menu : GetFocusedMessage();
    if (!message) return;
    if (ID == 0) MarkReadTimer->stop();
    if ((ID != 0 && ID != message->idItem()) || !message->Unread()) return;
    message->SetUnread(false);
    KeepRead(QString::number(message->idItem()), true, false);
    message->Store(false);
    TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(message->idFolder()) : nullptr;
    TMailAccount* account = GetSelectedAccount(false);
    // With all inboxes the selected node names no server: the message's
    // folder does.
    if (folder && folder->Account()) account = folder->Account();
    if (account) ChangeFlags(*account, message->idFolder(), QString::number(message->idItem()), QStringLiteral("\\Seen"),
                             true, false);
    NewMail()->Delete(QString::number(message->idItem()));
    UpdateUnreadCounts(message->idFolder());
    TMsgRow* row = menu ? FPMNode : RowOf(MessagesVT->currentIndex());
    if (row && Settings::Mail::CardView.Get() && message->IsPinned()) row->Height = -1;
    if (row) FListModel->RowChanged(row);
}

bool TMailForm::HidesReadMessages() const { return IsUnreadOnlyView(); }

bool TMailForm::ReadStateShapesList() const {
    if (IsUnreadOnlyView() || EffectiveGroupField() == 703 || !FView) return true;
    for (const QString& field : FView->SortFields())
        if (std::abs(field.toInt()) == 703) return true;
    return false;
}

int TMailForm::SelectedRowCount() const {
    // Summed over the ranges: asking for the rows one by one costs the
    // square of a large selection.
    int n = 0;
    for (const QItemSelectionRange& r : MessagesVT->selectionModel()->selection()) n += r.height();
    return n;
}

void TMailForm::FoldersVTNodeClick(const QModelIndex& Node) {
    if (Node.siblingAtColumn(0) != FocusedFolderNode() || FKeptRead.isEmpty()) return;
    ClearKeptRead();
    RebuildMessageList(false);
}

void TMailForm::MarkAsReadUpdate() {
    TMessage* menu = GetMenuMessage();
    TMessage* focused = GetFocusedMessage();
    const bool selected = MessagesVT->selectionModel()->hasSelection();
    const bool visible = menu ? menu->Unread() : (focused && focused->Unread() && selected);
    MarkAsRead->setVisible(visible);
    MarkAsRead->setEnabled(visible);
    if (visible && !menu) {
        MarkAsUnread->setShortcut(QKeySequence());
        MarkAsRead->setShortcut(ReadToggleKey());
    }
}

void TMailForm::MarkAsUnreadUpdate() {
    TMessage* menu = GetMenuMessage();
    TMessage* focused = GetFocusedMessage();
    const bool selected = MessagesVT->selectionModel()->hasSelection();
    const bool visible = menu ? !menu->Unread() : (focused && !focused->Unread() && selected);
    MarkAsUnread->setVisible(visible);
    MarkAsUnread->setEnabled(visible);
    if (visible && !menu) {
        MarkAsRead->setShortcut(QKeySequence());
        MarkAsUnread->setShortcut(ReadToggleKey());
    }
}

void TMailForm::MarkAllAsReadUpdate() {
    bool enabled = false;
    if (TMailFolder* folder = GetSelectedFolder()) {
        enabled = folder->UnreadCount() > 0;
    } else {
        const QStringList parts = GetLangStrItems(8563);
        enabled = parts.size() > 3 && FStatusText.contains(parts.at(3));
    }
    MarkAllAsRead->setEnabled(enabled);
}
