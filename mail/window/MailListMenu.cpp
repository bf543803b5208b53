// The message list's context menu: its entries in menu order (the same menu
// opens from the preview header's more button), the rules each opening
// applies, the right click that opens it over a row, and the subject box of
// the preview header where the subject may be edited.

#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"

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

#include <QAction>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTextEdit>
#include <QMenu>
#include <QTreeView>

namespace {

// The menu's opener: the list itself or the preview header's more button.
bool OpenedFromList(const QMenu* Menu) { return Menu->property("PopupComponent").toString() == u"MessagesVT"; }

} // namespace

void TMailForm::ArrangeMessagesPM() {
    // The commands' own set-up put their entries on the menu as each was
    // made; here they take the menu's order.
    for (QAction* a : MessagesPM->actions()) {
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
    MessagesPM->addAction(OpenAction);
    MessagesPM->setDefaultAction(OpenAction);
    MessagesPM->addSeparator();
    MessagesPM->addMenu(MarkSMI);
    MessagesPM->addMenu(TagsMI);
    MessagesPM->addMenu(CategoryMI);
    MessagesPM->addMenu(FollowUpCSMI);
    MessagesPM->addSeparator();
    MessagesPM->addActions({AddSenterToCont, ConvertToSMI->menuAction(), PropMI});
    MessagesPM->addSeparator();
    MessagesPM->addAction(HideReadMsg);
    QObject::connect(MessagesPM, &QMenu::aboutToShow, this, [this] { MessagesPMPopup(); });
    QObject::connect(ViewMenu, &QMenu::aboutToShow, this, [this] {
        // The context menu may have hidden it.
        HideReadMsg->setVisible(true);
    });
    MessagesVT->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(MessagesVT, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& At) { MessagesVTContextPopup(At); });
}

void TMailForm::MessagesPMPopup() {
    const bool fromList = OpenedFromList(MessagesPM);
    TMessage* menuMessage = GetMenuMessage();
    const bool target = menuMessage || MessagesVT->selectionModel()->hasSelection();
    const bool groupRow = FPMNode && IsGroupRow(FPMNode);
    GrCollapseMI->setVisible(groupRow);
    GrExpandMI->setVisible(groupRow);
    for (QAction* a : {Reply, ReplyToAll, Forward}) a->setVisible(fromList);
    ForwardAsAttachment->setText(GetLangStr(fromList ? 6711 : 6160));
    const bool templates = GetSelectedFolderHighType() == mftTemplates;
    MoveToSMI->menuAction()->setEnabled(target && !templates);
    CopyToSMI->menuAction()->setEnabled(target && !templates);
    MarkSMI->menuAction()->setEnabled(target);
    TMessage* starredBy = menuMessage ? menuMessage : GetFocusedMessage();
    MarkAsStarredMI->setVisible(starredBy && !starredBy->Flagged());
    MarkAsUnstarredMI->setVisible(starredBy && starredBy->Flagged());
    FollowUpCSMI->menuAction()->setVisible(target);
    TagsMI->menuAction()->setEnabled(target);
    CategoryMI->menuAction()->setEnabled(target);
    HideReadMsg->setVisible(fromList && FListModel->rowCount() > 0);
}

void TMailForm::MessagesVTContextPopup(const QPoint& Pos) {
    HideItemHint();
    MessagesVT->setFocus();
    MessagesPM->setProperty("PopupComponent", QStringLiteral("MessagesVT"));
    const QModelIndex node = MessagesVT->indexAt(Pos);
    TMsgRow* row = RowOf(node);
    FPMNode = row && !MessagesVT->selectionModel()->isSelected(node) ? row : nullptr;
    // The chosen entry's handler runs inside exec, while FPMNode holds.
    struct TAfter {
        TMailForm& Form;
        ~TAfter() {
            Form.FPMNode = nullptr;
            Form.UpdateFollowUpBar();
            Form.MessagesVT->viewport()->update();
        }
    } after{*this};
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
        case QEvent::KeyPress: return FForm.SubjectEdKeyDown(static_cast<QKeyEvent*>(Event)->key());
        case QEvent::MouseButtonPress:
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
}

void TMailForm::SubjectEdEnter() {
    if (SubjectEd->isReadOnly()) return;
    SubjectEd->setCursorWidth(1);
    ForTagsPnl->hide();
    SubjectEd->setContentsMargins(0, 0, ScaleByDPI(6), 0);
}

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
        SubjectEdExit(false);
        return true;
    }
    if (Key == Qt::Key_Escape) {
        if (TMessage* message = GetFocusedMessage()) SubjectEd->setPlainText(message->GetSubject());
        return true;
    }
    return false;
}

void TMailForm::StoreEditedSubject(TMessage& Message, const QString& Subject) {
    Message.Msg().Root().SetHeader("Subject", EncodeHeaderWords(Subject));
    Message.SubjectChanged = true;
    Message.SetModified(true);
    Message.Store(false, true, false);
    SubjectEd->setPlainText(Message.GetSubject());
    // A folder kept on a server gets the changed message.
    const qint64 folder = GetSelectedFolderID();
    if (TMailAccount* account = GetSelectedAccount(false); account && folder > 0 && IsServerFolder(account, folder))
        AppendMessage(*account, folder, Message.idItem(), true);
    RefreshMessageWindow(Message.idItem());
}
