// The composer's Send and Send later: the checks before sending, the store
// into the Outbox, the original's status, collected addresses, recent
// subjects and the start of the send thread.
#include "mail/messages/MsgEditFrm.h"

#include "core/db/DB.h"
#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/SettingsItems.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/TextHelpers.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/MsgEditText.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailStore.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/transfer/MailAccountOps.h"
#include "mail/transfer/MailCheckManager.h"
#include "mail/transfer/MailThread.h"
#include "mail/window/MailHTML.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

// InvalidAddresses returns the part of the list it rejects, and an empty result means the list
// passes. With ShowError false the caller gets the answer without a message box.
bool TMessageEditForm::CheckAddresses(const QString& Addresses, bool ShowError) {
    const QString Bad = InvalidAddresses(Addresses);
    if (Bad.isEmpty()) return true;
    if (ShowError) ShowMessageBoxOwned(this, Format(GetLangStr(6214), {Bad}), GetLangStr(80), MB_OK | MB_ICONERROR);
    return false;
}

// Returns true only when StoreComposedMessage reports success; a refusal or an exception gives
// false, and SendClick then stops. The two local guards run on every way out, in reverse order of
// declaration: first the attachment view is brought in line with the message, then autosave
// restarts if the window is visible and the interval is above zero.
bool TMessageEditForm::SaveMessage(bool Send, bool CheckCharset, bool AsTemplate, bool AutoSave) {
    AutoSaveTimer->stop();
    struct TTimerBack {
        TMessageEditForm* F;
        ~TTimerBack() {
            if (F->isVisible() && Settings::Mail::AutoSaveAfter.Get() > 0) F->AutoSaveTimer->start();
        }
    } Back{this};
    // A template stored as a message becomes a new message with copies of
    // its attachments: the view and the "cid:" pictures follow the copies.
    struct TAttachmentsBack {
        TMessageEditForm* F;
        // Kept only to compare pointers, never dereferenced, so it does no harm if the store has
        // replaced the list it pointed to.
        TAttachmentList* Before;
        ~TAttachmentsBack() {
            if (F->GetAttachmentList() == Before || !F->FMessage) return;
            try {
                F->AttachmentsReplaced();
            } catch (...) {
                // An exception must not leave a destructor, as that would end the program, so it
                // is logged here.
                LogCurrentException();
            }
        }
    } Attachments{this, GetAttachmentList()};
    try {
        const TComposedContent C = ComposedContent();
        const bool Stored = StoreComposedMessage(C, Send, CheckCharset, AsTemplate, AutoSave);
        if (Stored) {
            // The modified mark is cleared only after a successful store, and only on the editor
            // in use; after a failure the text still counts as unsaved.
            if (FTextMode) TextEd->SetModified(false);
            else if (FHTMLEd) FHTMLEd->SetModified(false);
        }
        return Stored;
    } catch (const std::exception& E) {
        // The store was rolled back: the window stays open and unsaved.
        AddLog(QStringLiteral("Composer: the message was not stored: ") + QString::fromUtf8(E.what()));
        ShowMessageBoxOwned(this, QString::fromUtf8(E.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
        return false;
    }
}

// True means sending may go on: either no keyword was found, or the user answered Yes to the
// warning.
bool TMessageEditForm::AttachmentWordsOK() {
    // In HTML mode the source is searched, and a missing editor counts as an empty body.
    const QString Body = FTextMode ? GetPlainText() : (GetHTMLEd() ? GetHTMLEd()->Source() : QString());
    const QString Text = AttachmentCheckText(Body, !FTextMode, FReplyType, SubjectCB->currentText());
    if (FindAttachmentWord(Text, AttachmentKeywords()).isEmpty()) return true;
    return ShowMessageBoxOwned(this, GetLangStr(6096), GetLangStr(81), MB_YESNO | MB_ICONWARNING) == IDYES;
}

void TMessageEditForm::UpdateOriginalStatus() {
    TMessage* O = Original();
    // The test for folder 0 keeps an original without a folder from matching an account whose
    // templates folder is also 0. An original that lies in the templates folder keeps its status.
    if (!O || !FAccount || (O->idFolder() != 0 && O->idFolder() == FAccount->GetSpecialFolders(mftTemplates))) return;
    // "Fw: Plan" gives 2 (forwarded); "Re: Plan" or any other start gives 1 (answered).
    const int Status = FMessage->GetSubject().startsWith(QLatin1String("Fw:")) ? 2 : 1;
    if (O->MessageStatus() == Status) return;
    // The stored word carries the status in its low bits and two flags above it: a forwarded,
    // pinned original with a processed invitation gives 2 + 256 + 512 = 770. The object in memory
    // gets the bare status, 2.
    int Word = Status;
    if (O->HasProcessedInvite()) Word |= 1 << 8;
    if (O->IsPinned()) Word |= 1 << 9;
    TMailStore(ComposerDB()).SetMessageStatus(O->idItem(), Word);
    O->SetMessageStatus(TMessageStatus(Status));
    PostToMailWindow(MailFoldersReloadEventType, 0, O->idFolder());
    // The account is looked up from the original, since the sender chosen here may belong to
    // another one.
    if (TMailAccount* A = FAccounts->FindAccount(O->idAccount()))
        ChangeFlags(*A, O->idFolder(), QString::number(O->idItem()), QStringLiteral("\\Answered"), true, false);
}

void TMessageEditForm::CollectAddresses() {
    TDB& DB = ComposerDB();
    for (const QString& List : {ToTF->Tags(), CcTF->Tags(), BccTF->Tags()})
        for (const TEMailAddressItem& A : ParseEMailAddressList(List)) {
            if (A.Address.isEmpty() || IsContactAddress(DB, A.Address)) continue;
            // An entry without a name is stored with its address as the name.
            AddAddressToGroup(qint32(FidAccount), TEMailAddressItem{A.Name.isEmpty() ? A.Address : A.Name, A.Address});
        }
}

void TMessageEditForm::SendClick(bool SendLater) {
    // One send at a time.
    if (FSending) return;
    FSending = true;
    struct TSendingOff {
        // The message boxes below run their own event loops, so the window could be destroyed
        // before this guard ends; QPointer is null then and the flag is left alone.
        QPointer<TMessageEditForm> F;
        ~TSendingOff() {
            if (F) F->FSending = false;
        }
    } Off{this};
    // Addresses still being typed count.
    for (TTagsFrame* F : {ToTF, CcTF, BccTF}) F->EndEdit();
    const QString To = ToTF->Tags(), Cc = CcTF->Tags(), Bcc = BccTF->Tags();
    if (To.trimmed().isEmpty() && Cc.trimmed().isEmpty() && Bcc.trimmed().isEmpty()) {
        ShowMessageBoxOwned(this, GetLangStr(6223), GetLangStr(83), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // Evaluation stops at the first bad field, so the user sees one error box at a time.
    if (!CheckAddresses(To, true) || !CheckAddresses(Cc, true) || !CheckAddresses(Bcc, true)) return;
    // A text that speaks of an attachment with none attached is asked about.
    if (FQRIdentId <= 0 && Settings::Mail::CheckForMissingAttachments.Get() &&
        (!GetAttachmentList() || GetAttachmentList()->RealAttachmentsCount() == 0) && !AttachmentWordsOK())
        return;
    if (!FIsReminder && Settings::Mail::CheckForEmptySubject.Get() && SubjectCB->currentText().trimmed().isEmpty() &&
        ShowMessageBoxOwned(this, GetLangStr(6162), GetLangStr(81), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    // Send later: the time the user chooses.
    if (!SendLater) {
        // An empty time replaces one left by an earlier Send later that did not complete.
        FSendLaterTime = TDateTime();
    } else {
        TDateTime When = ProposeSendLaterTime(TDateTime::Now(), FMessage->Created());
        // Cancelling leaves FSendLaterTime as it was and stores nothing.
        if (!InputDateTime(this, GetLangStr(6239), GetLangStr(6241), When)) return;
        FSendLaterTime = When;
    }
    // Stored into the Outbox.
    if (!SaveMessage(true, true, false, false)) return;
    if (SendLater) RescheduleSendLater();
    try {
        // The original is marked answered or forwarded; new addresses are
        // collected when the user wants them.
        UpdateOriginalStatus();
        if (Settings::Contacts::CollectEmails.Get()) CollectAddresses();
    } catch (...) {
        // The message is already in the Outbox, so a failure in this bookkeeping is logged and
        // does not stop the send.
        LogCurrentException();
    }
    // The subject joins the recent subjects (not a reply's).
    if (!Settings::Mail::DontSaveSubjects.Get()) {
        const QString S = SubjectCB->currentText();
        // Only a subject that ReplySubject returns unchanged is remembered.
        if (!S.trimmed().isEmpty() && ReplySubject(S, true) == S) {
            QStringList Recent = Settings::Mail::MailSubject.Get();
            MoveToTop(Recent, S);
            Settings::Mail::MailSubject = Recent;
        }
    }
    // Reminders start the send thread whatever the setting says; otherwise, with SendImmediately
    // off, the message stays in the Outbox.
    if ((FIsReminder || Settings::Mail::SendImmediately.Get()) && FAccount) StartMailThread(*FAccount, mtmSend, false);
    close();
}
