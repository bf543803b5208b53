// What the mouse and the keys do on the message list: the hot spots of the
// cards (read mark, star, follow-up, delete or archive, spam, pin, move),
// the group glyphs, hover hints, opening a message and the keyboard walk of
// a grouped list that passes over the group rows.
#include "mail/window/MailFrm.h"

#include "mail/window/MessageListModel.h"

#include "core/db/DB.h"
#include "core/db/schema/Database.h"
#include "core/items/MailSeam.h"
#include "core/settings/FileServices.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailThread.h"
#include "mail/transfer/NewMail.h"
#include "mail/window/MessageWindowHooks.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailFields.h"
#include "ui/foundation/Localize.h"
#include "ui/shell/MainWindow.h"
#include "ui/foundation/TreeNodes.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTreeView>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// The viewport's mouse for the window: presses on hot spots are taken
// before the list's selection code sees them.
class TListInputFilter : public QObject {
public:
    // The form is both the parent and the target, so the filter goes away with it.
    explicit TListInputFilter(TMailForm* Form) : QObject(Form), FForm(Form) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(Event);
            // Taking the press keeps the tree from moving the selection or the focus. The flag
            // makes the matching release come here too, even if the pointer has moved off the spot
            // by then.
            if (m->button() == Qt::LeftButton && FForm->IsHotSpotAt(m->position().toPoint())) {
                FForm->FHotSpotPressed = true;
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(Event);
            if (m->button() == Qt::LeftButton && FForm->FHotSpotPressed) {
                FForm->FHotSpotPressed = false;
                // The position is tested again on release, so letting go away from every hot spot
                // does nothing.
                FForm->MessagesVTMouseUp(m->position().toPoint());
                return true;
            }
            break;
        }
        case QEvent::MouseButtonDblClick: {
            auto* m = static_cast<QMouseEvent*>(Event);
            // A left double click does not reach the tree, so its own expanding or editing on
            // double click cannot run next to the handler here.
            if (m->button() == Qt::LeftButton) {
                const QPoint pos = m->position().toPoint();
                FForm->MessagesVTDblClick(&pos);
                return true;
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(Event);
            // The move is only watched. It goes on to the tree, which needs it for its own hover
            // and drag handling.
            FForm->MessagesVTMouseMove(m->position().toPoint(), m->globalPosition().toPoint());
            break;
        }
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(Event);
            if (FForm->MessagesVTMouseWheel(w->angleDelta().y(), w->globalPosition().toPoint(), w->modifiers()))
                return true;
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    TMailForm* FForm;
};

// The hit area of the glyph, shared by the press test and the release so that both agree.
// Unscaled, a compact row with left 0 and bottom 39 gives left 15 and top 39 - 5 - 16 = 18, a
// square of 16. The offset 25 is not scaled, the other measures are.
QRect GroupGlyphRect(const QRect& Row) {
    const int left = Row.left() + 25 - ScaleByDPI(10);
    const int bottom = Row.bottom() - (Settings::Mail::SpaciousView.Get() ? ScaleByDPI(10) : ScaleByDPI(5));
    return QRect(left, bottom - ScaleByDPI(16), ScaleByDPI(16), ScaleByDPI(16));
}

// For these folder kinds the spam spot runs the not-spam command. The hover hint asks the same
// question, so text and action stay in step.
bool IsOutgoingOrSpecial(int Kind) {
    return Kind == mftOutbox || Kind == mftSentItems || Kind == mftDeletedItems || Kind == mftDrafts ||
           Kind == mftTemplates || Kind == mftSpam;
}

} // namespace

// The list must have its model by now: setting a model gives a view a new selection model, and the
// connection to the old one would be lost.
void TMailForm::InstallListInput() {
    MessagesVT->viewport()->installEventFilter(new TListInputFilter(this));
    OpenAction = new QAction(ActionList1);
    OpenAction->setObjectName(QStringLiteral("Open"));
    QObject::connect(OpenAction, &QAction::triggered, this, [this] { MessagesVTDblClick(nullptr); });
    QObject::connect(MessagesVT->selectionModel(), &QItemSelectionModel::currentChanged, this,
                     [this](const QModelIndex& Current, const QModelIndex& Previous) {
                         // The order matters. The first call still deals with the message being
                         // left, the second updates the commands for the row now current.
                         MessagesVTFocusChanging(Previous, Current);
                         MessagesVTFocusChanged();
                     });
    QObject::connect(MessagesVT, &QTreeView::clicked, this, [this](const QModelIndex& Cell) { MessagesVTClick(Cell); });
}

void TMailForm::MessagesVTClick(const QModelIndex& Cell) {
    // Cards have no columns to click. Their hot spots are served by MessagesVTMouseUp, so one
    // click cannot toggle the same thing twice.
    if (Settings::Mail::CardView.Get() || !Cell.isValid()) return;
    TMessage* message = GetFocusedMessage();
    if (!message || Cell.column() >= FColumnFields.size()) return;
    TMsgRow* row = RowOf(Cell);
    // The commands behind the hooks get no row from here, so the click counts only when the
    // clicked row is the one with the focused message.
    if (!row || MessageOf(row) != message) return;
    switch (FColumnFields[Cell.column()]) {
    case 793:
        if (PinMessageHook) PinMessageHook();
        break;
    case 797: {
        // The entry follows the present state: -2 gives 4702, 100 gives 0, and any other value
        // gives 4715. MessagesVTMouseUp uses the same mapping for the cards.
        const int entry = message->FollowUp() == -2 ? 4702 : message->FollowUp() == 100 ? 0 : 4715;
        if (FollowUpHook) FollowUpHook(entry);
        break;
    }
    case 703:
        ToggleReadOf(*message, row, false);
        break;
    case 712:
        ToggleStarOf(*message, row);
        break;
    default:
        break;
    }
}

// Searches the text of the field the list is sorted by, ignoring case, and gives an invalid index
// when nothing begins with it or there is no view or model.
QModelIndex TMailForm::MessagesVTIncrementalSearch(const QString& Text) {
    if (!FView || !FListModel || Text.isEmpty()) return {};
    // The sort field may be negative, and only its size names the field: -703 and 703 both search
    // 703. Zero falls back to 706.
    qint32 field = qAbs(FView->SortField());
    if (field == 0) field = 706;
    TMsgRow* found = nullptr;
    FListModel->ForEach([&](TMsgRow* Row) {
        // ForEach is not stopped early, so this test is what keeps the first match in list order
        // and not the last.
        if (found || IsGroupRow(Row)) return;
        TMessage* message = MessageOf(Row);
        if (message && GetMessageFieldText(*FView, message, field).startsWith(Text, Qt::CaseInsensitive))
            found = Row;
    });
    return found ? NodeOf(found) : QModelIndex();
}

// Collects typed characters into a prefix and jumps to its first match. True means the key is used
// up, false leaves it to the caller's other key handling.
bool TMailForm::MessagesVTTypeAhead(QKeyEvent& Event) {
    if (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = Event.text();
    if (text.isEmpty() || !text.at(0).isPrint()) return false;
    const qint64 now = MailTickCount();
    // A pause longer than the system's typing interval starts a new prefix. "r" and "e" typed
    // quickly look for "re"; with a pause between them the second search is for "e" alone.
    if (now - FTypeAheadTick > QApplication::keyboardInputInterval()) FTypeAhead.clear();
    // A blank starts no search: the list keeps its own use of it.
    if (FTypeAhead.isEmpty() && text.trimmed().isEmpty()) return false;
    // Reached for a blank only when a prefix is already being typed, so a search text may contain
    // blanks but not begin with one.
    FTypeAheadTick = now;
    FTypeAhead += text;
    const QModelIndex hit = MessagesVTIncrementalSearch(FTypeAhead);
    if (hit.isValid()) {
        MessagesVT->selectionModel()->setCurrentIndex(hit, QItemSelectionModel::ClearAndSelect |
                                                               QItemSelectionModel::Rows);
        MessagesVT->scrollTo(hit);
    }
    // The key counts as used even without a match, otherwise the tree would start its own keyboard
    // search with it.
    return true;
}

// Lets the wheel scroll the preview while the list receives the events. It applies only when the
// pointer is over the visible HTML pane, the plain text pane is not showing and Ctrl is not held.
bool TMailForm::MessagesVTMouseWheel(int Delta, const QPoint& GlobalPos, Qt::KeyboardModifiers Modifiers) {
    if (Delta == 0 || (Modifiers & Qt::ControlModifier) || !HTML || !HTML->isVisible()) return false;
    if (TextMem && TextMem->isVisible()) return false;
    if (!HTML->rect().contains(HTML->mapFromGlobal(GlobalPos))) return false;
    QScrollBar* bar = HTML->verticalScrollBar();
    // Only the direction of the turn counts: a delta of 120 and one of 15 both move the bar by
    // -50. The scroll bar itself keeps the value within its range.
    bar->setValue(bar->value() + (Delta > 0 ? -50 : 50));
    return true;
}

bool TMailForm::IsHotSpotAt(const QPoint& Pos) {
    const QModelIndex node = MessagesVT->indexAt(Pos);
    TMsgRow* row = RowOf(node);
    if (!row) return false;
    // Group rows are tested before the view kind, so their glyph works with cards and with
    // columns. Anywhere else on a group row the press stays with the tree.
    if (IsGroupRow(row)) return GroupGlyphRect(MessagesVT->visualRect(node)).contains(Pos);
    if (!Settings::Mail::CardView.Get()) return false;
    for (const QRect* spot : {&FReadUnreadRect, &FReadUnreadRect2, &FStarredRect, &FFollowUpIconRect, &FDeleteRect,
                              &FMarkSpamRect, &FPinRect, &FMoveToRect})
        if (spot->contains(Pos)) return true;
    return false;
}

// Finds the message to select once Row's message has gone. The result is an item id and not a row,
// because the rows may be rebuilt in between. It is 0 when Row is not selected, and then the old
// selection is simply restored.
qint64 TMailForm::SuccessorOf(TMsgRow* Row) {
    const QModelIndex node = NodeOf(Row);
    if (!node.isValid() || !MessagesVT->selectionModel()->isSelected(node)) return 0;
    std::vector<TMsgRow*> rows;
    FListModel->ForEach([&](TMsgRow* R) { rows.push_back(R); });
    const auto at = std::find(rows.begin(), rows.end(), Row);
    auto free = [&](TMsgRow* R) {
        return !IsGroupRow(R) && !MessagesVT->selectionModel()->isSelected(NodeOf(R)) && MessageOf(R);
    };
    // Rows below come first, then the nearest one above. With A, B, C, D listed and B and C
    // selected, B gives D; with B, C and D selected it gives A. Selected rows are passed over as
    // they may be leaving together.
    for (auto it = at + 1; it != rows.end(); ++it)
        if (free(*it)) return MessageOf(*it)->idItem();
    for (auto it = at; it != rows.begin();)
        if (free(*--it)) return MessageOf(*it)->idItem();
    return 0;
}

// Both views end here. The new state is set first, and everything after it, from the stored copy
// and the server flag to the unread counts, is derived from that state.
void TMailForm::ToggleReadOf(TMessage& Message, TMsgRow* Row, bool Measure) {
    Message.SetUnread(!Message.Unread());
    KeepRead(QString::number(Message.idItem()), !Message.Unread(), false);
    Message.Store(false);
    TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(Message.idFolder()) : nullptr;
    // The account that owns the message's folder gets the flag, which need not be the selected
    // one. The selected account is used only when the folder or its account is not found; with
    // neither, the change stays local.
    TMailAccount* account = folder && folder->Account() ? folder->Account() : GetSelectedAccount(false);
    if (account)
        ChangeFlags(*account, Message.idFolder(), QString::number(Message.idItem()), QStringLiteral("\\Seen"),
                    !Message.Unread(), false);
    NewMail()->Delete(QString::number(Message.idItem()));
    UpdateUnreadCounts(Message.idFolder());
    if (Row) {
        // A click on a card passes Measure as true and one in a column passes false. The height
        // has to be reset before RowChanged, so that the model's listeners already see -1.
        if (Measure) Row->Height = -1;
        FListModel->RowChanged(Row);
    }
}

// The row is announced before the server is told, so the star in the list does not wait for
// ChangeFlags to return.
void TMailForm::ToggleStarOf(TMessage& Message, TMsgRow* Row) {
    Message.SetFlagged(!Message.Flagged());
    Message.Store(false);
    if (Row) FListModel->RowChanged(Row);
    TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(Message.idFolder()) : nullptr;
    TMailAccount* account = folder && folder->Account() ? folder->Account() : GetSelectedAccount(false);
    if (account)
        ChangeFlags(*account, Message.idFolder(), QString::number(Message.idItem()), QStringLiteral("\\Flagged"),
                    Message.Flagged(), false);
}

// Runs a command that works on the selection as if Row alone were selected, then puts the
// selection back. SelectAfter, if not 0, names the message to select instead when Row is expected
// to go.
void TMailForm::RunOnRow(TMsgRow* Row, const std::function<void()>& Command, qint64 SelectAfter) {
    const bool any = MessagesVT->selectionModel()->hasSelection();
    const QString saved = GetSelection(false);
    // Tells whether painting had been switched off before this call. In that case the restore
    // leaves it off, since the outer code will switch it on again.
    const bool updates = !MessagesVT->testAttribute(Qt::WA_ForceUpdatesDisabled);
    MessagesVT->setUpdatesEnabled(false);
    auto restore = [&] {
        // The successor is looked up only now, after the command, because it may have gone from
        // the list too. Then the saved selection is used, and if nothing was selected at the start
        // the selection ends up empty.
        if (SelectAfter && FindNodeByID(MessagesVT, SelectAfter).isValid())
            SelectNodesByIDs(MessagesVT, QString::number(SelectAfter));
        else if (any)
            SelectNodesByIDs(MessagesVT, saved);
        if (!any) MessagesVT->selectionModel()->clearSelection();
        MessagesVT->setUpdatesEnabled(updates);
    };
    const QModelIndex node = NodeOf(Row);
    // This changes the current row at once, so MessagesVTFocusChanging and MessagesVTFocusChanged
    // run before the command does, including the saving of a quick reply draft.
    MessagesVT->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    try {
        Command();
    } catch (...) {
        // A failing command must not leave the list without painting and with a foreign selection,
        // so the restore runs on this path as well before the error goes on.
        restore();
        throw;
    }
    restore();
}

// Carries out a click on a hot spot. The spots are tested in a fixed order and the first that
// contains the point wins; a point outside them all changes nothing.
void TMailForm::MessagesVTMouseUp(const QPoint& Pos) {
    const QModelIndex node = MessagesVT->indexAt(Pos);
    TMsgRow* row = RowOf(node);
    if (!row) return;
    if (IsGroupRow(row)) {
        if (GroupGlyphRect(MessagesVT->visualRect(node)).contains(Pos)) MessagesVT->setExpanded(node, !MessagesVT->isExpanded(node));
        return;
    }
    if (!Settings::Mail::CardView.Get()) return;
    TMessage* message = MessageOf(row);
    if (!message) return;
    // Has to be found before any command runs: RunOnRow replaces the selection, and a delete or
    // move takes the row out of the list.
    const qint64 successor = SuccessorOf(row);
    if (FReadUnreadRect.contains(Pos) || FReadUnreadRect2.contains(Pos)) {
        ToggleReadOf(*message, row, true);
    } else if (FStarredRect.contains(Pos)) {
        ToggleStarOf(*message, row);
    } else if (FFollowUpIconRect.contains(Pos)) {
        const int entry = message->FollowUp() == -2 ? 4702 : message->FollowUp() == 100 ? 0 : 4715;
        RunOnRow(row, [&] {
            if (FollowUpHook) FollowUpHook(entry);
        }, 0);
    } else if (FDeleteRect.contains(Pos)) {
        // Inside the archive itself the spot deletes even when the setting asks for archiving,
        // since archiving there would lead nowhere. MessagesVTMouseMove repeats this condition for
        // its hint, so change both together.
        const bool archive = Settings::Mail::QADelArch.Get() == 2 && GetSelectedFolderHighType() != mftArchive;
        RunOnRow(row, [&] {
            if (archive) ArchiveExecute();
            else DeleteMIClick(MessagesVT);
        }, successor);
    } else if (FMarkSpamRect.contains(Pos)) {
        int kind = GetSelectedFolderHighType();
        // With no single folder selected, the folder of the message itself decides between spam
        // and not spam.
        if (!GetSelectedFolder()) kind = FolderTypeOfID(message->idFolder());
        RunOnRow(row, [&] {
            if (IsOutgoingOrSpecial(kind)) MarkAsNotSpamExecute();
            else MarkAsSpamExecute();
        }, successor);
    } else if (FPinRect.contains(Pos)) {
        // A selected row goes through RunOnRow, so only this one is pinned and the selection comes
        // back. For an unselected row FPMNode names the target and the current row is not moved.
        if (MessagesVT->selectionModel()->isSelected(node)) {
            RunOnRow(row, [&] {
                if (PinMessageHook) PinMessageHook();
            }, 0);
        } else {
            FPMNode = row;
            if (PinMessageHook) PinMessageHook();
            MessagesVT->selectionModel()->clearSelection();
        }
        FPMNode = nullptr;
    } else if (FMoveToRect.contains(Pos)) {
        HideItemHint();
        MessagesVT->setFocus();
        // Set only after setFocus: gaining focus can give the list a current row, and
        // MessagesVTFocusChanged clears FPMNode.
        FPMNode = row;
        MoveToPMPopup();
        // The chosen entry's own handler moves the message.
        MoveToPM->exec(MessagesVT->viewport()->mapToGlobal(Pos));
        FPMNode = nullptr;
        // The menu has closed and its handler has run. From here on row and message may no longer
        // be valid, so only the id in successor is used.
        RebuildMessageList(false);
        if (successor) SelectNodesByIDs(MessagesVT, QString::number(successor));
    }
}

void TMailForm::MessagesVTMouseMove(const QPoint& Pos, const QPoint& GlobalPos) {
    if (Settings::Options::DisableTooltips.Get()) return;
    const QModelIndex node = MessagesVT->indexAt(Pos);
    TMsgRow* row = RowOf(node);
    // Repaints the row under the pointer on each move, for group rows and cards only; plain column
    // rows are not repainted.
    if (row && (IsGroupRow(row) || Settings::Mail::CardView.Get())) MessagesVT->viewport()->update(MessagesVT->visualRect(node));
    TMessage* message = row && !IsGroupRow(row) ? MessageOf(row) : nullptr;
    if (!message) {
        HideItemHint();
        return;
    }
    int text = 0;
    if (Settings::Mail::CardView.Get()) {
        // The spots are tested in the same order as in MessagesVTMouseUp, so the hint names what a
        // click would do. Most texts depend on the state: an unread message gives 6330, a read one
        // 6331.
        if (FReadUnreadRect.contains(Pos) || FReadUnreadRect2.contains(Pos)) text = message->Unread() ? 6330 : 6331;
        else if (FStarredRect.contains(Pos)) text = message->Flagged() ? 6333 : 6332;
        else if (FFollowUpIconRect.contains(Pos)) text = message->FollowUp() == -2 || message->FollowUp() == 100 ? 6334 : 6335;
        else if (FDeleteRect.contains(Pos))
            text = Settings::Mail::QADelArch.Get() == 2 && GetSelectedFolderHighType() != mftArchive ? 8595 : 6336;
        else if (FMarkSpamRect.contains(Pos)) {
            int kind = GetSelectedFolderHighType();
            if (!GetSelectedFolder()) kind = FolderTypeOfID(message->idFolder());
            text = IsOutgoingOrSpecial(kind) ? 16143 : 6142;
        } else if (FPinRect.contains(Pos)) text = message->IsPinned() ? 6311 : 6310;
        else if (FMoveToRect.contains(Pos)) text = 6024;
    }
    // Away from the hot spots, and throughout the column view, the hint is the beginning of the
    // message text, cut at 1000 characters so that a long mail does not make a huge hint.
    const QString hint = text ? GetLangStr(text) : message->GetFullText().left(1000);
    ShowItemHint(GlobalPos + QPoint(8, 16), hint);
}

// Pos is null when Enter or the Open action asks for it. With a position, a group row folds or
// unfolds and an empty area does nothing; in the other cases it is the focused message that opens,
// not one looked up at Pos.
void TMailForm::MessagesVTDblClick(const QPoint* Pos) {
    if (Pos) {
        const QModelIndex node = MessagesVT->indexAt(*Pos);
        TMsgRow* row = RowOf(node);
        if (!row) return;
        if (IsGroupRow(row)) {
            MessagesVT->setExpanded(node, !MessagesVT->isExpanded(node));
            return;
        }
    }
    TMessage* message = GetFocusedMessage();
    TMailAccount* account = GetSelectedAccount(false);
    if (!message || !account) return;
    // Offline, the rest of a partly loaded message cannot be fetched, so it does not open at all.
    if (OfflineMode.load() && !message->FullLoaded()) return;
    TMailAccount* context = GetSelectedAccount(true);
    // The context account may be missing, and -1 is then passed on to the message window.
    const qint64 idContext = context ? context->GetidAccount() : -1;
    // Ids and status are copied before MarkFocusedMessageRead, and nothing below reads the message
    // again, whatever marking it read does to the list.
    const qint64 idMessage = message->idItem();
    const qint64 idFolder = message->idFolder();
    const TMessageStatus status = message->MessageStatus();
    // The message's own account decides its special folders.
    TMailFolder* folder = FFolderView ? FFolderView->FAccounts.FindFolder(idFolder) : nullptr;
    TMailAccount* own = folder && folder->Account() ? folder->Account() : account;
    MarkFocusedMessageRead(0);
    const bool inDrafts = own->GetSpecialFolders(mftDrafts) == idFolder;
    const bool inSent = own->GetSpecialFolders(mftSentItems) == idFolder;
    // Anything in the drafts folder goes to the editor, whatever its status. Elsewhere only a
    // message with draft status does, except in the sent folder, where it opens for reading: a
    // draft status in the outbox edits, the same status in sent items shows.
    if ((status != msDraft || inSent) && !inDrafts) {
        MessageWindows::ShowMessageWindow(own->GetidAccount(), idMessage, idContext);
        return;
    }
    // Editing a message that is just being sent would change it under the sender, so the user is
    // told to wait and nothing opens.
    if (own->GetSpecialFolders(mftOutbox) == idFolder && IsSendingMail(own->GetidAccount())) {
        ShowMessageBox(GetLangStr(6682), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (own->GetSpecialFolders(mftTemplates) == idFolder)
        OpenMessageEditor(own->GetidAccount(), 0, idMessage, 0, rtNone, QStringLiteral("$$$template$$$"));
    else
        OpenMessageEditor(own->GetidAccount(), 0, idMessage, 0, rtNone);
}

// True means the key is used up. Enter and type-ahead work in every list; the walk below is for
// grouped lists and exists because the tree's own movement would stop on group rows.
bool TMailForm::MessagesVTKeyDown(QKeyEvent* Event) {
    const int key = VirtualKeyOfEvent(*Event);
    if (key == 13) {
        MessagesVTDblClick(nullptr);
        return true;
    }
    // These two keys are dropped before type-ahead can take their characters and before the tree
    // can act on them.
    if (key == 187 || key == 189) return true;
    if (MessagesVTTypeAhead(*Event)) return true;
    if (!FView || FView->GroupBy() == -2) return false;
    const QModelIndex current = MessagesVT->currentIndex();
    auto isGroup = [&](const QModelIndex& N) { return N.isValid() && IsGroupRow(N); };
    QModelIndex target;
    switch (key) {
    case 36: { // Home
        QModelIndex n = MessagesVT->model()->index(0, 0);
        // Scrolls to the very first row before looking for a message, so the group row above it
        // comes into view as well. Rows of collapsed groups are not visited, so with all groups
        // closed there is no target.
        MessagesVT->scrollTo(n, QAbstractItemView::PositionAtTop);
        while (n.isValid() && isGroup(n)) n = MessagesVT->indexBelow(n);
        target = n;
        break;
    }
    case 38: // Up
    case 40: { // Down
        if (!current.isValid()) return false;
        QModelIndex n = key == 38 ? MessagesVT->indexAbove(current) : MessagesVT->indexBelow(current);
        // If the neighbour is a message, the tree's normal step is right and the key is left to
        // it. Only a step onto a group row is handled here.
        if (!isGroup(n)) return false;
        while (n.isValid() && isGroup(n)) n = key == 38 ? MessagesVT->indexAbove(n) : MessagesVT->indexBelow(n);
        // There is no message beyond the group row, as with Up on the first message. The key is
        // used up and the focus stays where it is.
        if (!n.isValid()) return true;
        target = n;
        break;
    }
    case 33: // Page Up
    case 34: { // Page Down
        if (!current.isValid()) return false;
        const int height = MessagesVT->viewport()->height();
        int walked = 0;
        QModelIndex n = current;
        // Walks row by row until the heights fill the viewport. With rows of 30 in a height of
        // 100, three rows are passed: 30 + 30 and 60 + 30 still fit, 90 + 30 does not, and that
        // third row is still taken unless it is a group row.
        for (;;) {
            QModelIndex next = key == 33 ? MessagesVT->indexAbove(n) : MessagesVT->indexBelow(n);
            if (!next.isValid()) break;
            walked += MessagesVT->visualRect(n).height();
            if (walked + MessagesVT->visualRect(next).height() >= height) {
                if (!isGroup(next)) n = next;
                break;
            }
            n = next;
        }
        while (n.isValid() && isGroup(n)) n = key == 33 ? MessagesVT->indexBelow(n) : MessagesVT->indexAbove(n);
        // If the walk ended on a group row, it has been turned back against the paging direction
        // to the nearest message, so Page Up at the top lands on the first message under the first
        // group row.
        target = n;
        break;
    }
    default:
        return false;
    }
    if (!target.isValid()) return true;
    // With Shift the target is added to the selection, but the rows passed on the way are not.
    // Without it the target replaces the selection.
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    MessagesVT->selectionModel()->setCurrentIndex(
        target, (shift ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) | QItemSelectionModel::Rows);
    MessagesVT->scrollTo(target);
    return true;
}

void TMailForm::MessagesVTFocusChanging(const QModelIndex& OldNode, const QModelIndex& NewNode) {
    // Row and parent are compared, not the whole index, so moving to another column of the same
    // row does not count as leaving the message.
    if (OldNode.row() == NewNode.row() && OldNode.parent() == NewNode.parent()) return;
    IMainWindow* main = ShellMainWindow();
    // The shown message is the one being left: its pane goes into the drafts.
    if (LastShownMessageID != 0 && (!main || main->Widget()->isActiveWindow())) {
        // Without a main window the test counts as active. While the window is inactive neither
        // step runs, so a change of row in the background leaves draft and zoom alone.
        SaveQuickReplyDraft();
        TakeOverBrowserZoom();
    }
    // Subject editing in the header ends on the message it began on (the
    // list's focus has already moved on).
    if (FLoading || !OldNode.isValid() || !SubjectEd) return;
    // SubjectEdEnter hides this panel while the subject is being edited. Leaving the row ends the
    // editing, so it comes back.
    if (ForTagsPnl) ForTagsPnl->show();
    const TMsgRow* row = RowOf(OldNode);
    TMessage* old = row ? MessageOf(row) : nullptr;
    // The subject box holds the text of the message last shown in the preview. Without the id test
    // that text could be stored as the subject of another message, for example when the focus
    // moves on before the preview has followed.
    if (Settings::Mail::ShowPreview.Get() && !SubjectEd->isReadOnly() && old && old->idItem() == LastShownMessageID) {
        // Line breaks and runs of blanks become single blanks, since a subject is one line:
        // "Offer\n  May" is stored as "Offer May".
        const QString text = SubjectEd->toPlainText().simplified();
        if (text != old->GetSubject()) {
            StoreEditedSubject(*old, text);
            MessagesVT->viewport()->update();
        }
    }
}

void TMailForm::MessagesVTFocusChanged() {
    // A row remembered for a menu or a pin does not outlive a change of focus. This comes before
    // the early return, so it is cleared during loading too.
    FPMNode = nullptr;
    if (FFoldersLoading || FLoading || !isVisible()) return;
    MarkAsSpamUpdate();
    MarkAsNotSpamUpdate();
}
