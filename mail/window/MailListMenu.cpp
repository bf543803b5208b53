// The message list's context menu: its entries in menu order (the same menu
// opens from the preview header's more button), the rules each opening
// applies, the right click that opens it over a row, and the subject box of
// the preview header where the subject may be edited.

#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"
#include "mail/window/MessageListDelegate.h"

#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/model/Message.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/forms/RBDlg.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellServices.h"
#include "core/db/schema/Database.h"
#include "core/settings/ActionLog.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MessageView.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/window/MessageWindowHooks.h"

#include <QAction>
#include <QKeySequence>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTextEdit>
#include <QMenu>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

namespace {

// The menu's opener: the list itself or the preview header's more button.
bool OpenedFromList(const QMenu* Menu) { return Menu->property("PopupComponent").toString() == u"MessagesVT"; }

} // namespace

// Needs the single commands and submenus to exist already, above all OpenAction from
// InstallListInput. Only MarkSMI and the file commands are made on the way.
void TMailForm::ArrangeMessagesPM() {
    // The commands' own set-up put their entries on the menu as each was
    // made; here they take the menu's order.
    for (QAction* a : MessagesPM->actions()) {
        // Removing an action does not delete it, so the commands can be added again below.
        // Separators owned by the menu are deleted, as nothing would use them any more. The loop
        // runs over a copy of the list, so it may take entries out.
        MessagesPM->removeAction(a);
        if (a->isSeparator() && a->parent() == MessagesPM) a->deleteLater();
    }
    SetLocalizedCaption(OpenAction, 6017);
    MarkSMI = new QMenu(GetLangStr(6198), MessagesPM);
    MarkSMI->setObjectName(QStringLiteral("MarkSMI"));
    MarkSMI->addActions({MarkAsRead, MarkAsUnread, MarkAsStarredMI, MarkAsUnstarredMI});
    MarkSMI->addSeparator();
    MarkSMI->addActions({MarkAsSpam, MarkAsNotSpam});
    MessagesPM->addActions({GrCollapseMI, GrExpandMI});
    MessagesPM->addSeparator();
    MessagesPM->addActions({Reply, ReplyToAll, Forward, ForwardAsAttachment});
    MessagesPM->addSeparator();
    MessagesPM->addMenu(MoveToSMI);
    MessagesPM->addMenu(CopyToSMI);
    MessagesPM->addSeparator();
    MessagesPM->addActions({PinMessage, Archive, DeleteAction, DeleteConversation});
    MessagesPM->addSeparator();
    MessagesPM->addAction(AddSenterToCont);
    MessagesPM->addSeparator();
    MessagesPM->addAction(OpenAction);
    MessagesPM->setDefaultAction(OpenAction);
    MessagesPM->addSeparator();
    // This has to come before the next lines, which add SaveAsSMI, PrintAction and OrganizeSMI,
    // all of them made in there.
    CreateMessageFileCommands();
    MessagesPM->addMenu(SaveAsSMI);
    MessagesPM->addAction(PrintAction);
    MessagesPM->addMenu(OrganizeSMI);
    MessagesPM->addSeparator();
    MessagesPM->addMenu(MarkSMI);
    MessagesPM->addMenu(CategoryMI);
    MessagesPM->addMenu(FollowUpCSMI);
    MessagesPM->addMenu(TagsMI);
    MessagesPM->addSeparator();
    MessagesPM->addActions({HideReadMsg, PropMI, MsgSourceOMI});
    // The rules run at each opening and not once, because they depend on the opener, the selection
    // and the row under the pointer.
    QObject::connect(MessagesPM, &QMenu::aboutToShow, this, [this] { MessagesPMPopup(); });
    QObject::connect(ViewMenu, &QMenu::aboutToShow, this, [this] {
        // The context menu may have hidden it.
        HideReadMsg->setVisible(true);
    });
    // With this policy the tree opens no menu of its own and only sends the signal. For a scroll
    // area the position is in viewport coordinates, as indexAt expects.
    MessagesVT->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(MessagesVT, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& At) { MessagesVTContextPopup(At); });
}

// Relies on the opener having set PopupComponent, and FPMNode for a right click, before the menu
// is shown.
void TMailForm::MessagesPMPopup() {
    const bool fromList = OpenedFromList(MessagesPM);
    TMessage* menuMessage = GetMenuMessage();
    // There is something to work on if the menu has a message of its own or if rows are selected.
    // Most submenus depend on this alone.
    const bool target = menuMessage || MessagesVT->selectionModel()->hasSelection();
    // FPMNode is set only for a row outside the selection, so a right click on a group row that is
    // already selected does not show the two group entries.
    const bool groupRow = FPMNode && IsGroupRow(FPMNode);
    GrCollapseMI->setVisible(groupRow);
    GrExpandMI->setVisible(groupRow);
    for (QAction* a : {Reply, ReplyToAll, Forward}) a->setVisible(fromList);
    ForwardAsAttachment->setText(GetLangStr(fromList ? 6711 : 6160));
    const bool templates = GetSelectedFolderHighType() == mftTemplates;
    // A submenu is greyed through its menu action, the entry that stands for it in the parent
    // menu. Disabling the submenu itself would concern its contents.
    MoveToSMI->menuAction()->setEnabled(target && !templates);
    CopyToSMI->menuAction()->setEnabled(target && !templates);
    MarkSMI->menuAction()->setEnabled(target);
    // At most one of the two star entries shows, the one that would change the message's state.
    // With neither a menu message nor a focused one, both are hidden.
    TMessage* starredBy = menuMessage ? menuMessage : GetFocusedMessage();
    MarkAsStarredMI->setVisible(starredBy && !starredBy->Flagged());
    MarkAsUnstarredMI->setVisible(starredBy && starredBy->Flagged());
    FollowUpCSMI->menuAction()->setVisible(target);
    TagsMI->menuAction()->setEnabled(target);
    CategoryMI->menuAction()->setEnabled(target);
    HideReadMsg->setVisible(fromList && FListModel->rowCount() > 0);
    SaveAsSMI->menuAction()->setEnabled(target);
    SaveAsFileMI->setEnabled(target);
    SaveAsTemplateMI->setEnabled(menuMessage || GetFocusedMessage());
    MsgSourceOMI->setVisible(!fromList);
    MsgSourceUpdate();
    // Copies the state that MsgSourceUpdate has just set on MsgSource, so the order of these two
    // lines matters.
    MsgSourceOMI->setEnabled(MsgSource->isEnabled());
    CopyUpdate();
    PasteUpdate();
}

// ---- Files, templates, printing and the source --------------------------------------------------

namespace {

// Text is the number of the caption in the language texts. The parent owns the action, so callers
// need not delete it.
QAction* MenuCommand(QObject* Parent, const char* Name, int Text) {
    auto* a = new QAction(Parent);
    a->setObjectName(QString::fromLatin1(Name));
    SetLocalizedCaption(a, Text);
    return a;
}

} // namespace

// May be called more than once: SaveAsSMI marks the work as done, so a second call adds no actions
// and no second set of connections.
void TMailForm::CreateMessageFileCommands() {
    if (SaveAsSMI) return;
    SaveAsSMI = new QMenu(GetLangStr(6670), MessagesPM);
    SaveAsSMI->setObjectName(QStringLiteral("SaveAsSMI"));
    SaveAsFileMI = MenuCommand(SaveAsSMI, "SaveAsFileMI", 6676);
    SaveAsTemplateMI = MenuCommand(SaveAsSMI, "SaveAsTemplateMI", 1303);
    SaveAsSMI->addActions({SaveAsFileMI, SaveAsTemplateMI});
    QObject::connect(SaveAsFileMI, &QAction::triggered, this, [this] { SaveAsFileMIClick(); });
    QObject::connect(SaveAsTemplateMI, &QAction::triggered, this, [this] { SaveAsTemplateMIClick(); });
    PrintAction = MenuCommand(ActionList1, "Print", 3514);
    QObject::connect(PrintAction, &QAction::triggered, this, [this] { PrintExecute(); });
    MsgSource = MenuCommand(ActionList1, "MsgSource", 6062);
    // The source command exists twice with one handler. This one can be hidden when the menu opens
    // from the list, without affecting the entry in MessageMenu.
    MsgSourceOMI = MenuCommand(MessagesPM, "MsgSourceOMI", 6062);
    for (QAction* a : {MsgSource, MsgSourceOMI})
        QObject::connect(a, &QAction::triggered, this, [this] { MsgSourceExecute(); });
    if (MessageMenu) {
        MessageMenu->addAction(MsgSource);
        QObject::connect(MessageMenu, &QMenu::aboutToShow, this, [this] { MsgSourceUpdate(); });
    }
    OrganizeSMI = new QMenu(GetLangStr(6197), MessagesPM);
    OrganizeSMI->setObjectName(QStringLiteral("OrganizeSMI"));
    // ConvertToSMI and the four clipboard actions are only placed here, so they must have been
    // made before this call.
    OrganizeSMI->addMenu(ConvertToSMI);
    OrganizeSMI->addSeparator();
    OrganizeSMI->addActions({CutAction, CopyAction, CopyLinkAction, PasteAction});
}

// Opens the menu for the point clicked. Focus, opener and target row are set first, because
// MessagesPMPopup reads them as soon as the menu is about to show.
void TMailForm::MessagesVTContextPopup(const QPoint& Pos) {
    HideItemHint();
    MessagesVT->setFocus();
    MessagesPM->setProperty("PopupComponent", QStringLiteral("MessagesVT"));
    const QModelIndex node = MessagesVT->indexAt(Pos);
    TMsgRow* row = RowOf(node);
    // A right click does not change the selection. On an unselected row FPMNode names that row; on
    // a selected row or on empty space it stays null and the selection is what counts.
    FPMNode = row && !MessagesVT->selectionModel()->isSelected(node) ? row : nullptr;
    // The chosen entry's handler runs inside exec, while FPMNode holds.
    struct TAfter {
        TMailForm& Form;
        // Runs however the function ends, also when an entry's handler throws, so no later command
        // can pick up a row left over from this menu.
        ~TAfter() {
            Form.FPMNode = nullptr;
            Form.UpdateFollowUpBar();
            Form.MessagesVT->viewport()->update();
        }
    } after{*this};
    // A hook, when set, takes the place of exec and has to show the menu itself. FPMNode holds
    // only until it returns.
    if (MessagesPopupHook) MessagesPopupHook(MessagesPM);
    else MessagesPM->exec(MessagesVT->viewport()->mapToGlobal(Pos));
}

// ---- The subject box of the preview header ------------------------------------------------------

namespace {

// The subject box's focus, keys and clicks.
class TSubjectEdFilter : public QObject {
public:
    explicit TSubjectEdFilter(TMailForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::FocusIn: FForm.SubjectEdEnter(); break;
        case QEvent::FocusOut: FForm.SubjectEdExit(true); break;
        // Only keys can be consumed here. Focus changes and clicks go on to the text box, which
        // needs them for its cursor and selection.
        case QEvent::KeyPress: return FForm.SubjectEdKeyDown(static_cast<QKeyEvent*>(Event)->key());
        case QEvent::MouseButtonPress:
            // A box that cannot be edited shows no cursor when clicked. SubjectEdEnter sets the
            // width back to 1 when editing is possible.
            if (FForm.SubjectEd->isReadOnly()) FForm.SubjectEd->setCursorWidth(0);
            break;
        default: break;
        }
        return false;
    }

private:
    TMailForm& FForm;
};

} // namespace

void TMailForm::InstallSubjectEditing() {
    SubjectEd->installEventFilter(new TSubjectEdFilter(*this));
    // The model asks this for each cell, so the edit triggers below take effect only on subject
    // cells. Whether an editor then opens is decided in MessagesVTCreateEditor.
    FListModel->FCanEdit = [this](const QModelIndex& Node) { return MessagesVTEditing(Node); };
    // A click on the focused row's subject or F2 edits; a double click opens.
    MessagesVT->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

// Only the column view has cells to edit, and only field 706 of a message row qualifies. The
// column is checked against the bounds of FColumnFields before it is used as an index.
bool TMailForm::MessagesVTEditing(const QModelIndex& Node) {
    if (!Node.isValid() || Settings::Mail::CardView.Get()) return false;
    if (Node.column() < 0 || Node.column() >= FColumnFields.size() || FColumnFields[Node.column()] != 706)
        return false;
    TMsgRow* row = RowOf(Node);
    return row && !IsGroupRow(row) && MessageOf(row);
}

// Returning null means that no editor opens, and the cell stays as it is.
QWidget* TMailForm::MessagesVTCreateEditor(QWidget* Parent, const QModelIndex& Node) {
    if (!Settings::Mail::EditSubject.Get()) return nullptr;
    TMessage* focused = GetFocusedMessage();
    TMessage* message = MessageOf(RowOf(Node));
    // Only the focused message can be edited, and it must be fully loaded, because
    // StoreEditedSubject changes its header and then stores it.
    if (!focused || focused != message || !focused->FullLoaded()) return nullptr;
    auto* editor = new QLineEdit(Parent);
    editor->setObjectName(QStringLiteral("SubjectCellEd"));
    editor->setFrame(false);
    editor->setText(focused->GetSubject());
    editor->selectAll();
    return editor;
}

// Places the editor inside the cell, clear of the grid. For a cell at 0, 0 with height 24 in the
// first shown column and the first visible row, left becomes 4 and top 2.
void TMailForm::MessagesVTEditorBounds(QWidget* Editor, const QRect& CellRect, const QModelIndex& Node) {
    QRect r = CellRect;
    const QModelIndex first = MessagesVT->indexAt(QPoint(0, 0));
    int left = 1;
    if (MessagesVT->header()->visualIndex(Node.column()) == 0) left += 3;
    int top = 0;
    // The first visible row, and the first row under a collapsed pinned
    // header, start below the grid line.
    if (first.isValid() && first.row() == Node.row() && first.parent() == Node.parent()) top = 2;
    else if (Node.row() == 0 && Node.parent().isValid() && MessagesVT->visualRect(Node.parent()).height() == 0)
        top = 2;
    r.setLeft(r.left() + left);
    r.setTop(r.top() + top);
    // setTop has already shortened the rectangle, and top is taken off once more to leave room
    // below: 24 becomes 22 and then at most 20. The default row height limits it further where a
    // row is taller than one line.
    r.setHeight(std::min(r.height() - top, FListDelegate ? FListDelegate->DefaultRowHeight() : r.height()));
    Editor->setGeometry(r);
}

void TMailForm::MessagesVTEdited(const QModelIndex& Node, const QString& Subject) {
    TMessage* message = MessageOf(RowOf(Node));
    // An unchanged subject ends here, so that closing the editor neither stores the message nor
    // sends it to the server again.
    if (!message || Subject == message->GetSubject()) return;
    StoreEditedSubject(*message, Subject);
    MessagesVT->viewport()->update();
}

void TMailForm::SubjectEdEnter() {
    if (SubjectEd->isReadOnly()) return;
    SubjectEd->setCursorWidth(1);
    // The panel makes room while the subject is edited. SubjectEdExit and MessagesVTFocusChanging
    // bring it back.
    ForTagsPnl->hide();
    SubjectEd->setContentsMargins(0, 0, ScaleByDPI(6), 0);
}

// WithSender is true when the box loses the focus. Enter passes false: the subject is stored, but
// the box keeps the focus and the panel stays hidden.
void TMailForm::SubjectEdExit(bool WithSender) {
    if (WithSender) ForTagsPnl->show();
    TMessage* message = GetFocusedMessage();
    if (Settings::Mail::ShowPreview.Get() && !SubjectEd->isReadOnly() && message &&
        message->idItem() == LastShownMessageID) {
        const QString text = SubjectEd->toPlainText().simplified();
        if (text != message->GetSubject()) {
            StoreEditedSubject(*message, text);
            MessagesVT->viewport()->update();
        }
    }
}

bool TMailForm::SubjectEdKeyDown(int Key) {
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        // Storing here and using up the key keeps a line break from being typed into the subject.
        SubjectEdExit(false);
        return true;
    }
    if (Key == Qt::Key_Escape) {
        // Puts the stored subject back in place of the typed text. The box keeps the focus, so
        // editing can go on from there.
        if (TMessage* message = GetFocusedMessage()) SubjectEd->setPlainText(message->GetSubject());
        return true;
    }
    return false;
}

// All three ways of editing, the cell, the preview box and the change of row, end here. Callers
// have already checked that the subject differs, so each call stores.
void TMailForm::StoreEditedSubject(TMessage& Message, const QString& Subject) {
    // Mail headers carry plain ASCII, so other characters have to be encoded as header words
    // before they go into the raw message.
    Message.Msg().Root().SetHeader("Subject", EncodeHeaderWords(Subject));
    Message.SubjectChanged = true;
    // The message has to be marked as changed before Store is called.
    Message.SetModified(true);
    Message.Store(false, true, false);
    // Read back from the message, so the box shows the subject as it was stored, also when it was
    // edited in the list cell.
    SubjectEd->setPlainText(Message.GetSubject());
    // A folder kept on a server gets the changed message.
    const qint64 folder = GetSelectedFolderID();
    // Comes after Store, as the message is handed over by its id alone. Local folders, and
    // selections without a positive folder id, skip this step.
    if (TMailAccount* account = GetSelectedAccount(false); account && folder > 0 && IsServerFolder(account, folder))
        AppendMessage(*account, folder, Message.idItem(), true);
    RefreshMessageWindow(Message.idItem());
}
