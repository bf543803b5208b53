// The invitation bar's buttons: accept, tentative, decline and edit for an
// invitation to the user, and the same buttons applying an attendee's
// answer or the organiser's cancellation to the stored item.

#include "mail/window/InvitationReply.h"
#include "mail/window/MailFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "modules/frames/AttachmentOpen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

void TMailForm::CreateInvitationButtons() {
    if (!EventPnl) return;
    auto* row = qobject_cast<QHBoxLayout*>(EventPnl->layout());
    if (!row) {
        row = new QHBoxLayout(EventPnl);
        row->setContentsMargins(6, 0, 0, 0);
    }
    const auto button = [&](QToolButton*& Button, const char* Name, const QString& Text) {
        Button = new QToolButton(EventPnl);
        Button->setObjectName(QString::fromLatin1(Name));
        Button->setText(Text);
        Button->setAutoRaise(true);
        row->addWidget(Button);
        QObject::connect(Button, &QToolButton::clicked, this, [this, Button] { TentEventBtnClick(Button); });
    };
    button(AcceptEventBtn, "AcceptEventBtn", GetLangStrItem(947, 1));
    button(TentEventBtn, "TentEventBtn", GetLangStrItem(947, 3));
    button(RejectEventBtn, "RejectEventBtn", GetLangStrItem(947, 2));
    row->addStretch(1);
    InviteEditMI = InviteBtnPM->addAction(GetLangStr(373));
    InviteEditMI->setObjectName(QStringLiteral("InviteEditMI"));
    QObject::connect(InviteEditMI, &QAction::triggered, this, [this] { TentEventBtnClick(InviteEditMI); });
    // Both buttons that import carry the menu; it remembers which one.
    for (QToolButton* b : {AcceptEventBtn, TentEventBtn}) {
        b->setPopupMode(QToolButton::MenuButtonPopup);
        b->setMenu(InviteBtnPM);
    }
    QObject::connect(InviteBtnPM, &QMenu::aboutToShow, this, [this] {
        QObject* from = nullptr;
        for (QToolButton* b : {AcceptEventBtn, TentEventBtn})
            if (b->isDown()) from = b;
        InviteBtnPMPopup(from);
    });
}

void TMailForm::InviteBtnPMPopup(QObject* From) {
    InviteEditMI->setProperty("HelpContext", From == AcceptEventBtn ? 1 : 0);
}

void TMailForm::TentEventBtnClick(QObject* Sender) {
    TMessage* message = GetFocusedMessage();
    TDatabase* db = MainDatabase();
    if (!message || !db || !FView) return;
    if (FInvitedTaskId != 0 && FInvitedTaskReply != 0) {
        const TInvitationAnswerResult r = ApplyInvitationAnswer(*db, FInvitedTaskId, FInvitedTaskReply,
                                                                FAttendeeAddress, message->GetFromAddress());
        if (r != iarIgnored) {
            message->SetHasProcessedInvite(r == iarProcessed);
            message->Store(false);
            ShowFocusedMessage(true);
        }
        UpdateInvitationBar();
        return;
    }
    TMailAccount* own = FFolderView ? FFolderView->FAccounts.FindAccount(message->idAccount()) : nullptr;
    QString address = FAttendeeAddress;
    if (address.trimmed().isEmpty() && own)
        if (TMailIdentity* identity = own->GetDefIdentity()) address = identity->GetEmail();
    TAttachmentList& attachments = message->GetAttachments();
    TAttachment* invite = nullptr;
    for (qsizetype i = 0; i < attachments.Count() && !invite; ++i)
        if (attachments.Get(i)->IsInviteFor(address)) invite = attachments.Get(i);
    for (qsizetype i = 0; i < attachments.Count() && !invite; ++i)
        if (attachments.Get(i)->IsInviteFor(QStringLiteral("_any_"))) invite = attachments.Get(i);
    if (!invite) {
        UpdateInvitationBar();
        return;
    }
    if (Sender == InviteEditMI) {
        invite->InviteAccepted = InviteEditMI->property("HelpContext").toInt() == 1;
        invite->InviteEMail = address.toLower();
        invite->InviteUserName = FAttendeeName;
        bool done = false;
        try {
            done = OpenInvitationHook ? OpenInvitationHook(*invite) : OpenAttachment(*invite, false, this);
        } catch (const std::exception& e) {
            AddLog(QStringLiteral("Invitation open failed: ") + QString::fromUtf8(e.what()));
        }
        if (done) {
            message->SetHasProcessedInvite(true);
            message->Store(false);
            ShowFocusedMessage(true);
        }
        UpdateInvitationBar();
        return;
    }
    TInvitationReply reply;
    reply.Status = Sender == AcceptEventBtn ? QStringLiteral("ACCEPTED")
                   : Sender == TentEventBtn ? QStringLiteral("TENTATIVE")
                                            : QStringLiteral("DECLINED");
    reply.AttendeeAddress = address;
    reply.AttendeeName = FAttendeeName;
    reply.Selected = GetSelectedAccount(false);
    if (FFolderView) reply.Fallback = FFolderView->FAccounts.FindAccount(GetDefAccountID(*db));
    SendInvitationReply(*db, FView->Messages(), *message, invite->AsString(), reply);
    UpdateInvitationBar();
}
