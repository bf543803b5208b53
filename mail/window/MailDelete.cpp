// The commands that take messages out of their folder: delete (to Deleted
// Items or for good), delete conversation, archive, spam and not spam. Each
// decides its messages, takes their rows out of the list, changes the
// database through the message store and queues the matching request
// on the server of every folder concerned, each through its own account.
#include "mail/window/MailFrm.h"
#include "modules/frames/TagEditFrame.h"

#include "mail/window/MailFolderNodes.h"
#include "mail/window/MessageListModel.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/utils/ShellServices.h"
#include "core/items/MailSeam.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailStore.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/NewMail.h"
#include "mail/transfer/SpamFilter.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {

// Removes messages from the folder they are in, by deletion or by a move, and keeps the list, the
// database and the mail servers in step. CommandTargets fixes the message IDs while the rows still
// exist, and the later steps work from those IDs. Where the list can mix folders, GroupIDsByFolder
// splits them so that each folder gets its own request. CommandTail then restores focus and
// refreshes the counts. FPMNode, the row under the context menu, must be dropped before its row
// goes. The Update methods keep the actions in line with what the commands accept.
QKeySequence SpamCommandKey() {
    const TShortCut key = GetShortCut(808, true);
    return key ? ShortCutToKeySequence(key) : QKeySequence();
}

// The ids grouped by the loaded messages' folders, in the order given.
std::vector<TMailForm::TFolderGroup> GroupIDsByFolder(TMessageList& Messages, const QString& IDs) {
    // Messages 4 and 9 in folder 2 and message 7 in folder 5, given as "4,7,9", yield folder 2
    // with "4,9" and then folder 5 with "7".
    std::vector<TMailForm::TFolderGroup> groups;
    for (const QString& text : IDs.split(u',', Qt::SkipEmptyParts)) {
        TMessage* m = Messages.FindMessage(text.trimmed().toLongLong());
        // The folder is known only through a loaded message, so an ID that is not loaded falls out
        // of the groups. Callers that must reach such IDs have to use the full list.
        if (!m) continue;
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const TMailForm::TFolderGroup& G) { return G.idFolder == m->idFolder(); });
        if (g == groups.end()) groups.push_back({m->idFolder(), QString::number(m->idItem())});
        else g->IDs += u',' + QString::number(m->idItem());
    }
    return groups;
}

// Compares whole entries, as a plain text search would find 12 inside "112,120".
bool ListHasID(const QString& IDs, qint64 ID) {
    const QString id = QString::number(ID);
    for (const QString& text : IDs.split(u',', Qt::SkipEmptyParts))
        if (text.trimmed() == id) return true;
    return false;
}

} // namespace

// ---- Shared steps --------------------------------------------------------------------------

std::unique_ptr<TMailStore> TMailForm::MessageStore() const {
    // The result is null when there is no main database, so callers test it before use. Each call
    // makes a new store, owned by the caller.
    TDatabase* db = MainDatabase();
    return db ? std::make_unique<TMailStore>(*db) : nullptr;
}

// An empty IDs text means there is nothing to do, and the commands return on it. For a menu
// message FocusAfter is left alone, because CommandTail does not touch the selection then.
TMailForm::TCommandTargets TMailForm::CommandTargets() {
    TCommandTargets t;
    if (TMessage* menu = GetMenuMessage()) {
        t.IDs = QString::number(menu->idItem());
        t.OnMenuMessage = true;
        return t;
    }
    t.IDs = GetSelectedIDs(MessagesVT, false, true);
    // The focused row is listed even when unselected: only selected ones count.
    if (!MessagesVT->selectionModel()->hasSelection()) t.IDs.clear();
    // Taken now, while the rows are still in the list, for CommandTail to look up after they have
    // gone.
    t.FocusAfter = GetFocusedItem(MessagesVT);
    return t;
}

// Group headings have no entry. Should an ID occur in two rows, the one visited last is kept. The
// pointers hold only until the list is changed or rebuilt.
QHash<qint64, TMsgRow*> TMailForm::MessageRowsByID() const {
    QHash<qint64, TMsgRow*> rows;
    FListModel->ForEach([&](TMsgRow* R) {
        if (IsGroupRow(R)) return;
        if (TMessage* m = MessageOf(R)) rows.insert(m->idItem(), R);
    });
    return rows;
}

bool TMailForm::ShowsConversations() const { return FView && FView->FViewMode != 0; }

// Changes the list on screen and the loaded messages only; the database and the server are left to
// the caller. IDs without a row or a loaded message do no harm. Anything the caller needs from the
// messages, such as their folders, must be read before this call.
void TMailForm::TakeRowsOut(const QString& IDs) {
    if (!FView) return;
    const QHash<qint64, TMsgRow*> rows = MessageRowsByID();
    QSet<TMsgRow*> gone;
    QList<qint64> ids;
    for (const QString& text : IDs.split(u',', Qt::SkipEmptyParts)) {
        const qint64 id = text.trimmed().toLongLong();
        ids.append(id);
        if (TMsgRow* r = rows.value(id)) gone.insert(r);
    }
    auto underGone = [&](TMsgRow* R) {
        for (TMsgRow* p = R->Parent; p; p = p->Parent)
            if (gone.contains(p)) return true;
        return false;
    };
    // The menu row may itself go, or go along with a row above it. The pointer is cleared
    // beforehand so that it never refers to a removed row.
    for (TMsgRow* p = FPMNode; p; p = p->Parent)
        if (gone.contains(p)) {
            FPMNode = nullptr;
            break;
        }
    // Looked up by ID rather than through the rows, so that loaded messages without a row of their
    // own are removed from the view as well.
    QSet<const TVexaItem*> messages;
    for (qint64 id : ids)
        if (TMessage* m = FView->Messages().FindMessage(id)) messages.insert(m);
    // The count is of rows found, not of IDs: 200 rows are still taken out singly, 201 lead to the
    // rebuild.
    if (gone.size() > 200) {
        // Many rows: one rebuild costs less than taking each row out.
        FPMNode = nullptr;
        // The rows are cleared before their messages are deleted, and the rebuild comes last, so
        // it sees only the messages that remain.
        FListModel->Clear();
        FView->Messages().Delete(messages);
        RebuildMessageList(false);
        return;
    }
    MessagesVT->setUpdatesEnabled(false);
    for (TMsgRow* r : gone)
        if (!underGone(r)) FListModel->DeleteRow(r);
    MessagesVT->setUpdatesEnabled(true);
    FView->Messages().Delete(messages);
}

// Runs after the rows, the database and the server requests are dealt with. A zero idTarget means
// there is no second count to refresh here.
void TMailForm::CommandTail(const TCommandTargets& Targets, bool NotSpam, qint64 idSource, qint64 idTarget) {
    // A command on a menu message leaves the current row and selection as the user had them.
    // Otherwise the remembered row is selected alone, if it is still in the list.
    if (!Targets.OnMenuMessage) {
        const QModelIndex node = FindNodeByID(MessagesVT, Targets.FocusAfter);
        if (node.isValid()) {
            MessagesVT->setCurrentIndex(node);
            MessagesVT->selectionModel()->select(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    MessagesVT->setFocus();
    // Messages that turn out not to be spam are reported to the new mail object as messages; for
    // all other commands their IDs are taken out of it.
    if (NotSpam) NewMail()->OnMessage(Targets.IDs);
    else NewMail()->Delete(Targets.IDs);
    UpdateUnreadCounts(idSource);
    if (idSource != 0 && idTarget != 0) UpdateUnreadCounts(idTarget);
}

// Uses the menu message alone if there is one, else the selected rows in list order. The result is
// empty without a view or a selection.
std::vector<TMailForm::TFolderGroup> TMailForm::GroupSelectedByFolder() {
    std::vector<TFolderGroup> groups;
    if (TMessage* menu = GetMenuMessage()) {
        groups.push_back({menu->idFolder(), QString::number(menu->idItem())});
        return groups;
    }
    QString ids;
    FListModel->ForEach([&](TMsgRow* R) {
        if (IsGroupRow(R)) return;
        const QModelIndex node = NodeOf(R);
        if (!node.isValid() || !MessagesVT->selectionModel()->isSelected(node)) return;
        if (TMessage* m = MessageOf(R)) {
            if (!ids.isEmpty()) ids += u',';
            ids += QString::number(m->idItem());
        }
    });
    return FView ? GroupIDsByFolder(FView->Messages(), ids) : groups;
}

bool TMailForm::SpamFilterEnabled() {
    QModelIndex node = FocusedFolderNode();
    TMailAccount* account = nullptr;
    // Climbs from the focused folder to the top node, which carries the account. A node of kind
    // 101 ends the climb early, and the account then comes from the selected folder.
    while (node.isValid()) {
        const TMailFolderNodeInfo info = MailFolderNodeInfo(node);
        if (info.Kind == 101) {
            TMailFolder* folder = GetSelectedFolder();
            account = folder ? folder->Account() : nullptr;
            break;
        }
        if (!node.parent().isValid()) {
            account = info.Account;
            break;
        }
        node = node.parent();
    }
    if (!account) return false;
    // The account with ID 1 stands for all accounts that use the global folders. The filter counts
    // as on as soon as one of those has it on, and the setting of account 1 itself is not asked.
    if (account->GetidAccount() == 1 && FFolderView) {
        for (qsizetype i = 0; i < FFolderView->FAccounts.Count(); ++i) {
            TMailAccount* a = FFolderView->FAccounts.Get(i);
            if (a->GetUseGlobalFolders() && a->GetSpamFilter()) return true;
        }
        return false;
    }
    return account->GetSpamFilter();
}

// ---- Delete ---------------------------------------------------------------------------------

void TMailForm::DeleteBtnClick() {
    // The null sender tells DeleteMIClick that the user has already agreed, so it does not put the
    // same question again.
    if (ShowMessageBox(GetLangStr(6012), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) == IDYES) DeleteMIClick(nullptr);
}

// Sender steers the questions and the final rebuild: null means already confirmed, and the message
// list itself is treated apart at the end. All questions come before TakeRowsOut, so answering No
// leaves the rows, the database and the server as they were.
void TMailForm::DeleteMIClick(QObject* Sender) {
    if (!FView) return;
    // Typing in the quick reply: the key is the editor's.
    if (QREditEd && QREditEd->hasFocus()) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(QREditEd->RichViewEdit(), &press);
        QCoreApplication::sendEvent(QREditEd->RichViewEdit(), &release);
        return;
    }
    // A text field that can use the command takes it, and no message is touched.
    if (EditDelete()) return;
    TMailFolder* selected = GetSelectedFolder();
    TMailAccount* account = GetSelectedAccount(false);
    // While the account is sending, nothing may be deleted from its Outbox, nor when no single
    // folder is selected, as the list might then show messages being sent.
    if ((!selected || selected->GetFolderType() == mftOutbox) && account && IsSendingMail(account->GetidAccount())) {
        ShowMessageBox(QStringLiteral("Sending message(s)"), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }
    const qint64 now = MailTickCount();
    // A second call 300 ms after the last accepted one is dropped, one after 500 ms goes on. A
    // dropped call does not renew the tick, so holding the key down still deletes at intervals.
    if (now - FLastDeleteTick < 500) return;
    FLastDeleteTick = now;
    if (FMessageLoading) AddLog(QStringLiteral("MailDelete in preview"));
    // Both timers act later on a shown message; left running, they could fire for one that is
    // being deleted.
    ShowMessageTimer->stop();
    MarkReadTimer->stop();

    // A focused group row: its messages after a question.
    bool groupDelete = false;
    const QModelIndex focusedNode = MessagesVT->currentIndex();
    if (MessagesVT->hasFocus() && IsGroupRow(focusedNode)) {
        if (ShowMessageBox(GetLangStr(358), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
        groupDelete = true;
        TMsgRow* group = RowOf(focusedNode);
        QItemSelection selection;
        // Every row below the heading is taken, at any depth, by following its parents upwards.
        // The result replaces the old selection, so CommandTargets picks up exactly this group.
        FListModel->ForEach([&](TMsgRow* R) {
            for (TMsgRow* p = R->Parent; p; p = p->Parent)
                if (p == group) {
                    const QModelIndex n = NodeOf(R);
                    selection.select(n, n);
                    break;
                }
        });
        MessagesVT->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    TCommandTargets targets = CommandTargets();
    if (targets.IDs.isEmpty()) return;
    // Conversations among the targets.
    std::vector<TMsgRow*> collapsed;
    bool expanded = false;
    // An open conversation only sets a flag for the rebuild at the end. A closed one is
    // remembered, because its replies are hidden and so not part of the selection.
    auto noteConversation = [&](TMsgRow* R) {
        if (!R || IsGroupRow(R) || R->Children.empty()) return;
        if (MessagesVT->isExpanded(NodeOf(R))) expanded = true;
        else collapsed.push_back(R);
    };
    if (targets.OnMenuMessage) {
        noteConversation(FPMNode);
    } else {
        // A selection is held as ranges, each under one parent, so each range is walked row by
        // row, using the first column to find the row.
        for (const QItemSelectionRange& r : MessagesVT->selectionModel()->selection())
            for (int row = r.top(); row <= r.bottom(); ++row) noteConversation(RowOf(r.model()->index(row, 0, r.parent())));
    }
    const bool permanent = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (targets.OnMenuMessage)
        AddLog(QStringLiteral("MailDelete 1 ") + (permanent ? u'0' : u'1'));
    else
        AddLog(QStringLiteral("MailDelete %1 %2")
                   .arg(SelectedRowCount())
                   .arg(permanent ? 0 : 1));

    // Deleting a closed conversation takes replies the user cannot see, hence the question.
    // Cancelling keeps the question on for next time, whatever was ticked in the dialog.
    if (!collapsed.empty() && !Settings::Mail::CollapsedConvDontAsk.Get()) {
        bool show = true;
        if (!ShowMessageDialog(GetLangStr(8674), show, 8912, 13, 11)) {
            Settings::Mail::CollapsedConvDontAsk = false;
            return;
        }
        Settings::Mail::CollapsedConvDontAsk = !show;
    }
    // Message 10 with the hidden replies 11 and 12 turns "10" into "10,11,12". Replies already
    // listed are not added twice. The selection is extended to match, except for a menu message,
    // where it belongs to other rows.
    for (TMsgRow* r : collapsed) {
        for (const auto& child : r->Children) {
            TMessage* m = MessageOf(child.get());
            if (!m || ListHasID(targets.IDs, m->idItem())) continue;
            targets.IDs += u',' + QString::number(m->idItem());
            if (!targets.OnMenuMessage)
                MessagesVT->selectionModel()->select(NodeOf(child.get()),
                                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    const bool threads = FView->FViewMode != 0;
    qint64 idSource = 0;
    // With no single folder selected, or with conversations shown, the targets may lie in several
    // folders and accounts, so they are handled group by group.
    if (!selected || threads) {
        if (!groupDelete && !IsAllInboxesSelected() && !selected &&
            ShowMessageBox(GetLangStr(6694), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        const std::vector<TFolderGroup> groups = GroupIDsByFolder(FView->Messages(), targets.IDs);
        // Messages are moved only from All Inboxes or from a selected folder showing
        // conversations. In other lists without a folder they are deleted for good, which is why
        // the question above is asked there. Shift also rules the move out.
        const bool toDeletedItems = (IsAllInboxesSelected() || (selected && threads)) && !permanent;
        // A folder whose account has no Deleted Items, or that is that folder
        // itself, deletes for good as the plain list does: skipping it would
        // take the rows out while the messages stay.
        std::vector<TFolderGroup> moved, forGood;
        // If Deleted Items is folder 8, messages of folder 3 are moved and those of folder 8
        // deleted for good. An unknown folder, or an account without Deleted Items, gives 0 and so
        // also means for good.
        for (const TFolderGroup& g : groups) {
            TMailFolder* folder = FFolderView->FAccounts.FindFolder(g.idFolder);
            TMailAccount* own = folder ? folder->Account() : nullptr;
            const qint64 deleted = own ? own->GetSpecialFolders(mftDeletedItems) : 0;
            if (toDeletedItems && deleted && deleted != g.idFolder) moved.push_back(g);
            else forGood.push_back(g);
        }
        // Asked only where a move was expected but some messages will be lost instead. A null
        // sender or a confirmed group has had its question.
        if (toDeletedItems && !forGood.empty() && Sender && !groupDelete &&
            ShowMessageBox(GetLangStr(6012), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        TakeRowsOut(targets.IDs);
        for (const TFolderGroup& g : moved) {
            // The folder and account are present here without a test, since only groups that had
            // both could enter moved.
            TMailAccount* own = FFolderView->FAccounts.FindFolder(g.idFolder)->Account();
            const qint64 deleted = own->GetSpecialFolders(mftDeletedItems);
            if (auto store = MessageStore()) store->MoveMessages(g.IDs, deleted, TMailReadMark::Read);
            SeenAndMoveMessages(*own, g.idFolder, deleted, g.IDs);
            UpdateUnreadCounts(deleted);
        }
        if (!forGood.empty() || !toDeletedItems) {
            QStringList ids;
            for (const TFolderGroup& g : forGood) ids.append(g.IDs);
            // If nothing is to be moved, the full list is deleted, including IDs that the grouping
            // dropped because they were not loaded. Otherwise only the groups set apart for good
            // may be deleted, as the rest has just been moved.
            if (auto store = MessageStore()) store->DeleteMessages(toDeletedItems ? ids.join(u',') : targets.IDs);
            // Every server gets the flags of its own messages.
            for (const TFolderGroup& g : forGood) {
                TMailFolder* folder = FFolderView->FAccounts.FindFolder(g.idFolder);
                if (folder && folder->Account())
                    ChangeFlags(*folder->Account(), g.idFolder, g.IDs, QStringLiteral("\\Deleted"), true, false);
            }
        }
        if (selected) idSource = selected->idItem();
    } else {
        TMailAccount* own = selected->Account() ? selected->Account() : account;
        const qint64 deleted = own ? own->GetSpecialFolders(mftDeletedItems) : 0;
        idSource = selected->idItem();
        // Messages already in Deleted Items cannot be moved there again, so they take the other
        // branch, as do deletions with Shift and accounts without that folder. A nonzero deleted
        // also proves that own is set.
        if (!permanent && deleted && selected->idItem() != deleted) {
            TakeRowsOut(targets.IDs);
            if (auto store = MessageStore()) store->MoveMessages(targets.IDs, deleted, TMailReadMark::Read);
            SeenAndMoveMessages(*own, selected->idItem(), deleted, targets.IDs);
            UpdateUnreadCounts(deleted);
        } else {
            // Shift deletes without this question. It is also left out for a null sender and for a
            // group, both confirmed earlier.
            if (Sender && !permanent && !groupDelete &&
                ShowMessageBox(GetLangStr(6012), GetLangStr(82), MB_YESNO | MB_ICONQUESTION) != IDYES)
                return;
            TakeRowsOut(targets.IDs);
            if (auto store = MessageStore()) store->DeleteMessages(targets.IDs);
            if (own) ChangeFlags(*own, selected->idItem(), targets.IDs, QStringLiteral("\\Deleted"), true, false);
        }
    }
    // The target is 0 because the count of Deleted Items was refreshed where the messages were
    // moved.
    CommandTail(targets, false, idSource, 0);
    // In a conversation view an open conversation among the targets always leads to a rebuild.
    // Without one, the rebuild is left out for a menu message and for calls from the message list
    // itself, where taking the rows out is enough.
    if ((!targets.OnMenuMessage || expanded) && (Sender != MessagesVT || expanded) && ShowsConversations())
        RebuildMessageList(false);
    RemoveEmptyGroups();
    UpdateCommandActions();
}

void TMailForm::DeleteUpdate() {
    QWidget* focus = QApplication::focusWidget();
    const bool inWindow = focus && (focus == MessagesVT || focus == FoldersVT || MessagePan->isAncestorOf(focus) ||
                                    MessagesVT->isAncestorOf(focus));
    // Inside the mail window a menu message or a selection is enough. Elsewhere the focused editor
    // decides, and the selected messages count only when nothing has the focus, so that the key
    // does not delete mail while the user works in another field.
    bool enabled;
    if (inWindow)
        enabled = GetMenuMessage() || MessagesVT->selectionModel()->hasSelection() || EditCanDelete();
    else
        enabled = EditCanDelete() || (!focus && MessagesVT->selectionModel()->hasSelection());
    // A focused group heading can be deleted without a selection, as DeleteMIClick selects its
    // messages itself. The list must have the focus in both places.
    if (!enabled && focus == MessagesVT && IsGroupRow(MessagesVT->currentIndex())) enabled = true;
    DeleteAction->setEnabled(enabled);
}

void TMailForm::DeleteConversationExecute() {
    // For a menu row the selection is borrowed: it is remembered, replaced by the conversation,
    // and put back by ID after the deletion. IDs are used because rows may be removed or rebuilt
    // meanwhile.
    if (FPMNode && !IsGroupRow(FPMNode)) {
        const QString kept = GetSelectedIDs(MessagesVT, false, false);
        TMsgRow* menu = FPMNode;
        MessagesVT->setUpdatesEnabled(false);
        MessagesVT->selectionModel()->clearSelection();
        QItemSelection selection;
        // Goes through replies at every depth, so the whole conversation is selected even where it
        // is closed.
        std::function<void(TMsgRow*)> add = [&](TMsgRow* R) {
            const QModelIndex n = NodeOf(R);
            selection.select(n, n);
            for (const auto& c : R->Children) add(c.get());
        };
        add(menu);
        MessagesVT->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Cleared so that DeleteMIClick works from the selection just made; otherwise it would
        // take the menu message alone.
        FPMNode = nullptr;
        DeleteMIClick(DeleteConversation);
        SelectNodesByIDs(MessagesVT, kept);
        MessagesVT->setUpdatesEnabled(true);
        return;
    }
    TMsgRow* focused = RowOf(MessagesVT->currentIndex());
    if (!focused) return;
    QItemSelection selection;
    std::function<void(TMsgRow*)> add = [&](TMsgRow* R) {
        const QModelIndex n = NodeOf(R);
        selection.select(n, n);
        for (const auto& c : R->Children) add(c.get());
    };
    add(focused);
    // This adds to the selection and clears nothing. DeleteConversationUpdate enables the command
    // only with one row selected, which keeps other messages out.
    MessagesVT->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    DeleteMIClick(DeleteConversation);
}

// The command exists only in conversation views, and a message without replies leaves it greyed.
// The menu row is looked at first, as in the command itself.
void TMailForm::DeleteConversationUpdate() {
    const bool visible = FView && FView->FViewMode != 0;
    DeleteConversation->setVisible(visible);
    bool enabled = false;
    if (visible) {
        if (FPMNode && !IsGroupRow(FPMNode)) {
            enabled = !FPMNode->Children.empty();
        } else {
            TMsgRow* focused = RowOf(MessagesVT->currentIndex());
            enabled = SelectedRowCount() == 1 && focused && !focused->Children.empty();
        }
    }
    DeleteConversation->setEnabled(enabled);
}

// ---- Archive and spam -------------------------------------------------------------------------

void TMailForm::MoveToFolderCommand(qint64 idTarget, int FolderType, bool ToDeletedItems) {
    Q_UNUSED(idTarget);
    if (!FView) return;
    TMailAccount* account = GetSelectedAccount(false);
    if (!account) return;
    const bool notSpam = FolderType == mftInbox;
    // Only a missing Archive or Spam folder is created on demand. The event is posted, not sent,
    // so the folder tree is refreshed after the command has returned to the event loop. The result
    // is 0 if the account has no such folder.
    auto targetOf = [&](TMailAccount& A) -> qint64 {
        if (FolderType == mftArchive && !A.GetSpecialFolders(mftArchive)) {
            A.CreateArchiveFolder();
            QCoreApplication::postEvent(this, new TMailWindowEvent(MailFolderTreeChangedEventType, A.GetidAccount(), 0));
        } else if (FolderType == mftSpam && !A.GetSpecialFolders(mftSpam)) {
            A.CreateSpamFolder();
            QCoreApplication::postEvent(this, new TMailWindowEvent(MailFolderTreeChangedEventType, A.GetidAccount(), 0));
        }
        return A.GetSpecialFolders(FolderType);
    };
    // Archiving keeps the read state, a return to the Inbox makes messages unread, and Spam or
    // Deleted Items makes them read. The request below chooses the server's counterpart by the
    // same rule, and the two must be changed together.
    const TMailReadMark mark = FolderType == mftArchive ? TMailReadMark::Keep
                             : notSpam                  ? TMailReadMark::Unread
                                                        : TMailReadMark::Read;
    auto request = [&](TMailAccount& A, qint64 From, qint64 To, const QString& IDs) {
        if (FolderType == mftArchive) MoveMessages(A, From, To, IDs);
        else if (notSpam) UnseenAndMoveMessages(A, From, To, IDs);
        else SeenAndMoveMessages(A, From, To, IDs);
    };
    const TCommandTargets targets = CommandTargets();
    if (targets.IDs.isEmpty()) return;
    TMailFolder* selected = GetSelectedFolder();
    qint64 idSource = 0, idTarget2 = 0;
    if (!selected || FView->FViewMode != 0) {
        // Each message goes to the folder of its own account.
        const std::vector<TFolderGroup> groups = GroupIDsByFolder(FView->Messages(), targets.IDs);
        TakeRowsOut(targets.IDs);
        RemoveEmptyGroups();
        ResetRowHeights();
        for (const TFolderGroup& g : groups) {
            TMailFolder* folder = FFolderView->FAccounts.FindFolder(g.idFolder);
            TMailAccount* own = folder && folder->Account() ? folder->Account() : account;
            const qint64 target = targetOf(*own);
            if (!target || target == g.idFolder) continue;
            if (auto store = MessageStore()) store->MoveMessages(g.IDs, target, mark);
            request(*own, g.idFolder, target, g.IDs);
        }
        if (selected) idSource = selected->idItem();
    } else {
        TMailAccount* own = selected->Account() ? selected->Account() : account;
        const qint64 target = targetOf(*own);
        // Tested before the rows are taken out, so a command without a usable target leaves the
        // list as it is.
        if (!target || target == selected->idItem()) return;
        TakeRowsOut(targets.IDs);
        RemoveEmptyGroups();
        ResetRowHeights();
        if (auto store = MessageStore()) store->MoveMessages(targets.IDs, target, mark);
        request(*own, selected->idItem(), target, targets.IDs);
        idSource = selected->idItem();
        idTarget2 = target;
    }
    // The filter hears of moves to Spam and the Inbox, and of spam sent to Deleted Items, which
    // only ToDeletedItems tells apart. Archiving says nothing about spam and is left out. The last
    // argument is true for spam.
    if (FolderType == mftSpam || FolderType == mftInbox || ToDeletedItems)
        if (TSpamFilter* filter = GetSpamFilter()) filter->OnMoveMessages(targets.IDs, account, !notSpam);
    CommandTail(targets, notSpam, idSource, idTarget2);
    if (!targets.OnMenuMessage && ShowsConversations()) RebuildMessageList(false);
    UpdateCommandActions();
}

void TMailForm::ArchiveExecute() {
    ShowMessageTimer->stop();
    TMessage* menu = GetMenuMessage();
    // The timer belongs to the focused message. Archiving another one from the menu lets it run
    // on, so the message being read is still marked.
    if (!menu || menu == GetFocusedMessage()) MarkReadTimer->stop();
    MoveToFolderCommand(0, mftArchive, false);
}

void TMailForm::ArchiveUpdate() {
    // A focused message counts only with a selection, because CommandTargets returns nothing
    // without one.
    const bool message = GetMenuMessage() || (GetFocusedMessage() && MessagesVT->selectionModel()->hasSelection());
    Archive->setEnabled(message && GetSelectedFolderHighType() != mftArchive);
}

void TMailForm::MarkAsSpamExecute() {
    ShowMessageTimer->stop();
    if (!GetMenuMessage()) MarkReadTimer->stop();
    // With this setting spam goes straight to Deleted Items. The true flag makes sure the filter
    // is still told.
    if (Settings::SpamFilter::Delete.Get()) MoveToFolderCommand(0, mftDeletedItems, true);
    else MoveToFolderCommand(0, mftSpam, false);
}

void TMailForm::MarkAsNotSpamExecute() { MoveToFolderCommand(0, mftInbox, false); }

void TMailForm::ShowSpamButton(bool Visible) {
    // The toolbar shows its widgets through their actions.
    for (QAction* a : TopTB->actions())
        if (TopTB->widgetForAction(a) == MarkAsSpamTBI) a->setVisible(Visible);
}

void TMailForm::MarkAsSpamUpdate() {
    TMessage* message = GetMenuMessage();
    if (!message) message = GetFocusedMessage();
    int kind = GetSelectedFolderHighType();
    // Without a selected folder the list can mix folders, so the message's own folder decides. One
    // that cannot be found is treated as the Inbox, which leaves the command available.
    if (!GetSelectedFolder() && message) {
        TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(message->idFolder()) : nullptr;
        kind = folder ? folder->GetHighFolderType() : mftInbox;
    }
    const bool visible = SpamFilterEnabled() && message && kind != mftOutbox && kind != mftSentItems &&
                         kind != mftDeletedItems && kind != mftDrafts && kind != mftTemplates && kind != mftSpam;
    // Read before the new state is set, so that the main toolbar is laid out again only on a real
    // change.
    const bool changed = MarkAsSpam->isVisible() != visible;
    MarkAsSpam->setVisible(visible);
    MarkAsSpam->setEnabled(visible);
    if (visible) {
        // Both spam commands share one key and one button. The other command gives up the key
        // first, since Qt runs neither of two enabled actions with the same shortcut.
        MarkAsNotSpam->setShortcut(QKeySequence());
        MarkAsSpam->setShortcut(SpamCommandKey());
        MarkAsSpamTBI->setDefaultAction(MarkAsSpam);
        MarkAsSpamTBI->setProperty("ImageIndex", 52);
        MarkAsSpamTBI->setText(GetLangStr(6142));
        ShowSpamButton(true);
    }
    if (changed)
        if (auto* main = ShellMainWindow()) main->TBXToolbar2Resize();
}

void TMailForm::MarkAsNotSpamUpdate() {
    TMessage* message = GetMenuMessage();
    if (!message) message = GetFocusedMessage();
    bool inSpam = GetSelectedFolderHighType() == mftSpam;
    // As in MarkAsSpamUpdate, the message's own folder is asked when no folder is selected, so the
    // command also appears for a spam message in a mixed list.
    if (!GetSelectedFolder() && message) inSpam = FolderTypeOfID(message->idFolder()) == mftSpam;
    const bool visible = SpamFilterEnabled() && message && inSpam;
    const bool changed = MarkAsNotSpam->isVisible() != visible;
    MarkAsNotSpam->setVisible(visible);
    MarkAsNotSpam->setEnabled(visible && GetFocusedMessage() && MessagesVT->selectionModel()->hasSelection());
    if (visible) {
        MarkAsSpam->setShortcut(QKeySequence());
        MarkAsNotSpam->setShortcut(SpamCommandKey());
        MarkAsSpamTBI->setDefaultAction(MarkAsNotSpam);
        MarkAsSpamTBI->setProperty("ImageIndex", 52);
        MarkAsSpamTBI->setText(GetLangStr(6143));
        MarkAsSpamTBI->setToolTip(GetLangStr(16143));
        ShowSpamButton(true);
    }
    // The shared button is hidden only if neither command wants it. This relies on the visibility
    // MarkAsSpamUpdate last gave to its action, so hiding the button whenever this command is
    // unavailable would take it from the other one.
    if (!visible && !MarkAsSpam->isVisible()) ShowSpamButton(false);
    if (changed)
        if (auto* main = ShellMainWindow()) main->TBXToolbar2Resize();
}
