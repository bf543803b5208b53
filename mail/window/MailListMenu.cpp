// The message list's context menu: its entries in menu order (the same menu
// opens from the preview header's more button), the rules each opening
// applies, and the right click that opens it over a row.

#include "mail/window/MailFrm.h"
#include "mail/window/MessageListModel.h"

#include "core/utils/LangText.h"
#include "mail/model/Message.h"
#include "ui/foundation/LocalizedAction.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QAction>
#include <QItemSelectionModel>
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
    MessagesPM->addMenu(FollowUpCSMI);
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
