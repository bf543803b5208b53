// The invitation bar's buttons: accept, tentative, decline and edit for an
// invitation to the user, and the same buttons applying an attendee's
// answer or the organiser's cancellation to the stored item.

#include "mail/window/InvitationReply.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MailBrowser.h"
#include "mail/window/MailHTML.h"

#include "core/db/schema/Database.h"
#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/items/Participant.h"
#include "core/items/SyncInfo.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/Hashes.h"
#include "core/utils/ItemID.h"
#include "core/formats/ICalendar.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "modules/frames/AttachmentOpen.h"
#include "modules/frames/AttachmentsFrame.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the bar inside EventPnl and does nothing without that panel. InviteBtnPM must exist by
// then, because the edit entry is added to it. The three buttons and the entry share one handler,
// TentEventBtnClick, which tells them apart by the pointer each connection passes.
void TMailForm::CreateInvitationButtons() {
    if (!EventPnl) return;
    // The bar: what the message is on the left, the answers on the right,
    // a thin line at the bottom.
    auto* column = new QVBoxLayout(EventPnl);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(ScaleByDPI(8), 0, ScaleByDPI(2), 0);
    row->setSpacing(ScaleByDPI(4));
    column->addLayout(row, 1);
    EventLinePnl = new QWidget(EventPnl);
    EventLinePnl->setObjectName(QStringLiteral("EventLinePnl"));
    EventLinePnl->setFixedHeight(1);
    // A plain child widget paints no background of its own without this, and the palette colour
    // set below would not show.
    EventLinePnl->setAutoFillBackground(true);
    QPalette line = EventLinePnl->palette();
    line.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    EventLinePnl->setPalette(line);
    column->addWidget(EventLinePnl);
    EventPnl->setAutoFillBackground(true);
    QPalette bar = EventPnl->palette();
    bar.setColor(QPalette::Window, QColor(0xCC, 0xFF, 0xFF));
    bar.setColor(QPalette::WindowText, Qt::black);
    EventPnl->setPalette(bar);
    EventLab = new QLabel(EventPnl);
    EventLab->setObjectName(QStringLiteral("EventLab"));
    EventLab->setTextFormat(Qt::PlainText);
    EventLab->setProperty("Tag", 6122);
    EventLab->setText(GetLangStr(6122));
    row->addWidget(EventLab, 1);
    const auto button = [&](QToolButton*& Button, const char* Name, int Tag) {
        Button = new QToolButton(EventPnl);
        Button->setObjectName(QString::fromLatin1(Name));
        // The tag keeps the number of the caption's language string; UpdateInvitationBar reads it
        // back to restore the decline button's caption.
        Button->setProperty("Tag", Tag);
        Button->setText(GetLangStr(Tag));
        Button->setFixedSize(ScaleByDPI(121), ScaleByDPI(21));
        row->addWidget(Button, 0, Qt::AlignBottom);
        // The handler copies the pointer as it is now, so the button must be created and assigned
        // before this connection is made.
        QObject::connect(Button, &QToolButton::clicked, this, [this, Button] { TentEventBtnClick(Button); });
    };
    button(AcceptEventBtn, "AcceptEventBtn", 6123);
    button(TentEventBtn, "TentEventBtn", 6178);
    button(RejectEventBtn, "RejectEventBtn", 6124);
    InviteEditMI = InviteBtnPM->addAction(GetLangStr(21));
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

// Notes on the menu entry which button opened the menu: 1 for AcceptEventBtn, 0 for TentEventBtn
// or when no button was found down. TentEventBtnClick reads the value when the entry is chosen and
// hands it to EditInvitation as a yes or no.
void TMailForm::InviteBtnPMPopup(QObject* From) {
    InviteEditMI->setProperty("HelpContext", From == AcceptEventBtn ? 1 : 0);
}

// Acts on the focused message with the fields that the last UpdateInvitationBar left behind. A
// stored item with a reply comes first, whatever was clicked; then the edit entry; last an answer
// to the invitation itself. Past the first check, each path ends by updating the bar, so that it
// matches what the click changed.
void TMailForm::TentEventBtnClick(QObject* Sender) {
    TMessage* message = GetFocusedMessage();
    TDatabase* db = MainDatabase();
    if (!message || !db || !FView) return;
    if (FInvitedTaskId != 0 && FInvitedTaskReply != 0) {
        const TInvitationAnswerResult r = ApplyInvitationAnswer(*db, FInvitedTaskId, FInvitedTaskReply,
                                                                FAttendeeAddress, message->GetFromAddress());
        // An ignored answer leaves the message untouched. Any other result is written to the
        // message, and the processed mark is set for iarProcessed but cleared for the rest, which
        // keeps the buttons available.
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
    // With no attendee address from the bar, the default identity of the message's account
    // supplies it. The same address then serves to find the part and to answer it; without an
    // account or identity it stays blank.
    if (address.trimmed().isEmpty() && own)
        if (TMailIdentity* identity = own->GetDefIdentity()) address = identity->GetEmail();
    TAttachment* invite = InvitationToAnswer(*InvitationAttachments(*message), address);
    if (!invite) {
        UpdateInvitationBar();
        return;
    }
    if (Sender == InviteEditMI) {
        // Only a true result marks the message as processed; otherwise its mark stays as it was
        // and the invitation can still be answered.
        if (EditInvitation(*invite, InviteEditMI->property("HelpContext").toInt() == 1, address, FAttendeeName, this,
                           OpenInvitationHook)) {
            message->SetHasProcessedInvite(true);
            message->Store(false);
            ShowFocusedMessage(true);
        }
        UpdateInvitationBar();
        return;
    }
    TInvitationReply reply;
    // Any sender other than the first two buttons counts as a refusal, so a further button
    // connected to this handler needs a case of its own here.
    reply.Status = Sender == AcceptEventBtn ? QStringLiteral("ACCEPTED")
                   : Sender == TentEventBtn ? QStringLiteral("TENTATIVE")
                                            : QStringLiteral("DECLINED");
    reply.AttendeeAddress = address;
    reply.AttendeeName = FAttendeeName;
    reply.Selected = GetSelectedAccount(false);
    if (FFolderView) reply.Fallback = FFolderView->FAccounts.FindAccount(GetDefAccountID(*db));
    SendInvitationReply(*db, FView->Messages(), *message, *invite, reply);
    UpdateInvitationBar();
}

// Never returns null, and callers dereference the result unchecked. The list in the attachments
// view is preferred, but only when it is not empty and its parent id matches this message, since
// the view may hold another message's attachments. The caller does not own the list.
TAttachmentList* TMailForm::InvitationAttachments(TMessage& Message) {
    if (TAttachmentsFrame* view = SelectAttachmentsView(this, 5, false))
        if (TAttachmentList* shown = view->GetAttachments())
            if (shown->idParent() == Message.AttachmentOwnerID() && shown->Count() > 0) return shown;
    TAttachmentList& own = Message.GetAttachments();
    // Loaded on demand, and only for a message with an id; one with id 0 gets its empty list back
    // as it is.
    if (own.Count() == 0 && Message.idItem() != 0) own.Load(false);
    return &own;
}

// Works the bar out afresh for Message, or for the focused message when it is null. The answer
// fields are reset first, so a click cannot act on the item of the message shown before. Without
// an invitation part the bar is hidden and the captions and views are left alone.
void TMailForm::UpdateInvitationBar(TMessage* Message) {
    if (!Message) Message = GetFocusedMessage();
    FAttendeeName.clear();
    FInvitedTaskReply = 0;
    FInvitedTaskId = 0;
    // The sender is only a starting value: once the part search below has run, its address
    // replaces this one, even when it is empty.
    FAttendeeAddress = Message ? Message->GetFromAddress() : QString();
    TDatabase* db = MainDatabase();
    TAttachment* part = nullptr;
    bool cancelledItem = false;
    TMailAccount* account =
        Message && Message->idAccount() > 1 && FFolderView ? FFolderView->FAccounts.FindAccount(Message->idAccount())
                                                           : nullptr;
    if (account && db) {
        const int kind = GetFolderHighType(GetSelectedAccount(false), Message->idFolder());
        // Messages in these folders get no bar, so an invitation the user sent, drafted or deleted
        // offers no answer buttons.
        const bool special = kind == mftOutbox || kind == mftSentItems || kind == mftDeletedItems ||
                             kind == mftDrafts || kind == mftTemplates || kind == mftSpam;
        if (!special) {
            const TInvitationBarState state =
                FindInvitationPart(*db, *Message, *InvitationAttachments(*Message),
                                   FFolderView->FAccounts.GetPartEMails(), account->GetDefIdentity());
            part = state.Part;
            FInvitedTaskReply = state.Reply;
            FInvitedTaskId = state.idTask;
            FAttendeeAddress = state.AttendeeAddress;
            FAttendeeName = state.AttendeeName;
            cancelledItem = state.ItemCancelled;
        }
    }
    EventPnl->setVisible(part != nullptr);
    if (!part) return;
    // Taking the bar out and inserting it at index 0 keeps it above the other strips of the tab,
    // wherever it stood before.
    if (auto* strips = qobject_cast<QVBoxLayout*>(TextTS->layout())) {
        strips->removeWidget(EventPnl);
        strips->insertWidget(0, EventPnl);
    }
    const bool processed = Message->HasProcessedInvite();
    AcceptEventBtn->setVisible(!processed && FInvitedTaskReply == 0);
    // isVisibleTo asks whether the button would show if the bar did. isVisible would also be false
    // while the window or the tab is hidden, and would give the wrong buttons.
    TentEventBtn->setVisible(AcceptEventBtn->isVisibleTo(EventPnl));
    // An unprocessed invitation (reply 0) shows all three buttons, an unprocessed reply 2 shows
    // this one alone, and a processed message shows none.
    const bool reject = AcceptEventBtn->isVisibleTo(EventPnl) || (FInvitedTaskReply != 0 && !processed);
    RejectEventBtn->setVisible(reject);
    // Puts the normal caption back first, because an earlier message may have left one of the
    // captions below and the last branch sets none.
    RejectEventBtn->setText(GetLangStr(RejectEventBtn->property("Tag").toInt()));
    if (FInvitedTaskReply == 4) {
        EventLab->setText(GetLangStr(reject ? 6191 : 6192));
        RejectEventBtn->setText(GetLangStr(cancelledItem ? 6193 : 22).toLower());
    } else if (FInvitedTaskReply != 0) {
        // Replies count from 1 and the items of string 6179 from 0, so reply 2 takes item 1. Reply
        // 4 never gets here; it has texts of its own above.
        EventLab->setText(reject ? GetLangStrItem(6179, FInvitedTaskReply - 1) : GetLangStr(6190));
        RejectEventBtn->setText(GetLangStr(22).toLower());
    } else {
        EventLab->setText(GetLangStr(AcceptEventBtn->isVisibleTo(EventPnl) ? 6122 : 6126));
    }
    // The summary in the text view for a message without a body of its own.
    const bool summary = (Message->GetBodyHTML().trimmed().isEmpty() && Message->GetBodyText().trimmed().isEmpty()) ||
                         (!TextMem->isVisibleTo(TextTS) && Message->GetBodyHTML().trimmed().isEmpty());
    // A message with blank HTML but some plain text keeps that text when the text view is already
    // showing; if the view is hidden, the summary is used instead.
    if (!summary) return;
    const QStringList lines = InvitationSummaryLines(*part, FInvitedTaskReply);
    // Checked before any view is switched, so a part that yields no lines leaves the display as it
    // was.
    if (lines.isEmpty()) return;
    // Both HTML views are hidden before the text view is shown, so the summary does not appear
    // beside an empty page.
    HTML->setVisible(false);
    HTML2WindowParent->setVisible(false);
    TextMem->setVisible(true);
    WriteInvitationSummary(*TextMem->document(), lines);
}
