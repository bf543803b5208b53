// The reader's event bar: a meeting invitation accepted, answered
// tentatively or declined (an iCalendar REPLY through the Outbox, accepted
// meetings imported into the calendar), opened for editing, an attendee's
// answer recorded on the stored meeting and the organiser's cancellation
// marked and then deleted. The finding of the part, the answer's effect on
// the stored item and the reply itself are the mail window's, shared.

#include "mail/messages/MsgFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/InvitationReply.h"
#include "mail/window/MailFrm.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs a handler of the bar; an error is logged, the window stays.
template <typename F> void InviteGuarded(F&& Call) {
    try {
        Call();
    } catch (...) {
        LogCurrentException();
    }
}

} // namespace

std::function<bool(TAttachment& Attachment)>& TMessageForm::OpenInvitationHook() {
    static std::function<bool(TAttachment&)> Hook;
    return Hook;
}

void TMessageForm::CreateInviteFollowCommands() {
    // The event bar, just above the show-pictures bar.
    EventPnl = new QFrame(this);
    EventPnl->setObjectName(QStringLiteral("EventPnl"));
    EventPnl->setFixedHeight(ScaleByDPI(30));
    EventPnl->setAutoFillBackground(true);
    QPalette Bar = EventPnl->palette();
    Bar.setColor(QPalette::Window, QColor(0xCC, 0xFF, 0xFF));
    Bar.setColor(QPalette::WindowText, Qt::black);
    EventPnl->setPalette(Bar);
    auto* Row = new QHBoxLayout(EventPnl);
    Row->setContentsMargins(ScaleByDPI(8), 0, ScaleByDPI(2), 0);
    Row->setSpacing(ScaleByDPI(4));
    EventLab = new QLabel(EventPnl);
    EventLab->setObjectName(QStringLiteral("EventLab"));
    EventLab->setTextFormat(Qt::PlainText);
    Row->addWidget(EventLab, 1);
    InviteBtnPM = new QMenu(this);
    InviteBtnPM->setObjectName(QStringLiteral("InviteBtnPM"));
    const auto Button = [&](QToolButton*& B, const char* Name, int TextID) {
        B = new QToolButton(EventPnl);
        B->setObjectName(QString::fromLatin1(Name));
        B->setProperty("Tag", TextID);
        B->setText(GetLangStr(TextID));
        B->setMinimumWidth(ScaleByDPI(121));
        Row->addWidget(B);
        connect(B, &QToolButton::clicked, this, [this, B] { InviteGuarded([&] { TentEventBtnClick(B); }); });
    };
    Button(AcceptEventBtn, "AcceptEventBtn", 6123);
    Button(TentEventBtn, "TentEventBtn", 6178);
    Button(RejectEventBtn, "RejectEventBtn", 6124);
    InviteEditMI = InviteBtnPM->addAction(GetLangStr(21));
    InviteEditMI->setObjectName(QStringLiteral("InviteEditMI"));
    SetTag(InviteEditMI, -21);
    connect(InviteEditMI, &QAction::triggered, this, [this] { InviteGuarded([&] { TentEventBtnClick(InviteEditMI); }); });
    for (QToolButton* B : {AcceptEventBtn, TentEventBtn}) {
        B->setPopupMode(QToolButton::MenuButtonPopup);
        B->setMenu(InviteBtnPM);
    }
    connect(InviteBtnPM, &QMenu::aboutToShow, this, [this] {
        QObject* From = nullptr;
        for (QToolButton* B : {AcceptEventBtn, TentEventBtn})
            if (B->isDown()) From = B;
        InviteBtnPMPopup(From);
    });
    EventPnl->hide();
    if (auto* Root = qobject_cast<QVBoxLayout*>(layout())) Root->insertWidget(Root->indexOf(ShowImagesPan), EventPnl);
    CreateFollowUpCommands();
}

void TMessageForm::InviteBtnPMPopup(QObject* Sender) {
    InviteEditMI->setProperty("HelpContext", Sender == AcceptEventBtn ? 1 : 0);
}

int TMessageForm::ClassifyInvitationReply(const QString& Address, TAttachment& Attachment, QString& Key) {
    TMemoryStream& Data = Attachment.GetDataStream();
    Data.SetPosition(0);
    const int Result = TMailForm::ClassifyCalendarPart(Address, Data.Data(), Key);
    Data.SetPosition(0);
    return Result;
}

void TMessageForm::UpdateInvitation(TMessage* Message) {
    FAttendeeName.clear();
    FInvitedTaskReply = 0;
    FInvitedTaskId = 0;
    FAttendeeAddress = Message ? Message->GetFromAddress() : QString();
    TDatabase* DB = MainDatabase();
    TInvitationBarState State;
    // A raw message (a file, an attachment) is stored nowhere: it cannot
    // keep its processed state, so it gets no bar.
    TMailAccount* Account = Message && DB && FidAccount != 0 && GetAccountID() > 1 ? GetAccount() : nullptr;
    TAttachmentList* Attachments = AttachmFilesFrame1->GetAttachments();
    if (Account && Account->GetidAccount() == GetAccountID() && Attachments) {
        State = FindInvitationPart(*DB, *Message, *Attachments, GetAccountEMails(*DB), Account->GetDefIdentity());
        FInvitedTaskReply = State.Reply;
        FInvitedTaskId = State.idTask;
        FAttendeeAddress = State.AttendeeAddress;
        FAttendeeName = State.AttendeeName;
    }
    EventPnl->setVisible(State.Part != nullptr);
    if (!State.Part) return;
    const bool Processed = Message->HasProcessedInvite();
    AcceptEventBtn->setVisible(!Processed && FInvitedTaskReply == 0);
    TentEventBtn->setVisible(!Processed && FInvitedTaskReply == 0);
    const bool Reject = (!Processed && FInvitedTaskReply == 0) || (FInvitedTaskReply != 0 && !Processed);
    RejectEventBtn->setVisible(Reject);
    RejectEventBtn->setText(GetLangStr(6124));
    if (FInvitedTaskReply == 4) {
        EventLab->setText(GetLangStr(Processed ? 6192 : 6191));
        RejectEventBtn->setText(GetLangStr(State.ItemCancelled ? 6193 : 22).toLower());
    } else if (FInvitedTaskReply != 0) {
        EventLab->setText(Processed ? GetLangStr(6190) : GetLangStrItem(6179, FInvitedTaskReply - 1));
        RejectEventBtn->setText(GetLangStr(22).toLower());
    } else {
        EventLab->setText(GetLangStr(Processed ? 6126 : 6122));
    }
    // A message without a body of its own shows what the meeting is.
    const bool NoHTML = Message->GetBodyHTML().trimmed().isEmpty();
    if (!((NoHTML && Message->GetBodyText().trimmed().isEmpty()) || (NoHTML && TextMem->isHidden()))) return;
    const QStringList Lines = InvitationSummaryLines(*State.Part, FInvitedTaskReply);
    if (Lines.isEmpty()) return;
    HTML->hide();
    TextMem->show();
    WriteInvitationSummary(*TextMem->document(), Lines);
}

void TMessageForm::TentEventBtnClick(QObject* Sender) {
    TDatabase* DB = MainDatabase();
    if (!DB || !FMessage) return;
    TMessage* Message = FMessage;
    if (FInvitedTaskId != 0 && FInvitedTaskReply != 0) {
        // An answer or cancellation; the shared rule applies it only when it
        // comes from that attendee or from the meeting's organiser.
        const TInvitationAnswerResult R = ApplyInvitationAnswer(*DB, FInvitedTaskId, FInvitedTaskReply,
                                                                FAttendeeAddress, Message->GetFromAddress());
        if (R == iarIgnored) return;
        Message->SetHasProcessedInvite(R == iarProcessed);
        Message->Store(false);
        LoadMessage();
        return;
    }
    TMailAccount* Account = GetAccount();
    if (FAttendeeAddress.isEmpty() && Account)
        if (TMailIdentity* Identity = Account->GetDefIdentity()) FAttendeeAddress = Identity->GetEmail();
    TAttachmentList* Attachments = AttachmFilesFrame1->GetAttachments();
    TAttachment* Invite = Attachments ? InvitationToAnswer(*Attachments, FAttendeeAddress) : nullptr;
    if (!Invite) return;
    if (Sender == InviteEditMI) {
        if (EditInvitation(*Invite, InviteEditMI->property("HelpContext").toInt() == 1, FAttendeeAddress, FAttendeeName,
                           this, OpenInvitationHook())) {
            Message->SetHasProcessedInvite(true);
            Message->Store(false);
        }
        UpdateInvitation(Message);
        return;
    }
    TInvitationReply Reply;
    Reply.Status = Sender == AcceptEventBtn  ? QStringLiteral("ACCEPTED")
                   : Sender == TentEventBtn ? QStringLiteral("TENTATIVE")
                                            : QStringLiteral("DECLINED");
    Reply.AttendeeAddress = FAttendeeAddress;
    Reply.AttendeeName = FAttendeeName;
    Reply.Selected = Account;
    // The reply gets a list of its own: the window's list holds the shown
    // message (and its decrypted copy).
    TMessageList Replies(*DB);
    SendInvitationReply(*DB, Replies, *Message, *Invite, Reply);
    UpdateInvitation(Message);
}
