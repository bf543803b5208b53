// The composer's first content: typing place, signature block with its
// marks, reply and forward headers and the quoted original, in plain text
// and in HTML; the recipients and subject of replies and forwards.
#include "mail/messages/MsgEditFrm.h"
#include "mail/messages/InlineImages.h"

#include "core/items/Attachment.h"
#include "core/items/MailSeam.h"
#include "core/items/MemoryStream.h"
#include "core/platform/FormatText.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/FileUtils.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/MsgEditText.h"
#include "mail/messages/VariableLinks.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"
#include "mail/window/MessageWindowHooks.h"
#include "mail/window/TagsFr.h"
#include "modules/frames/AttachmFrame2.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/markup/URLScan.h"
#include "core/platform/richtext/RVDocument.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// BuildSignature puts both marks around a signature. In HTML they remain as comments; in plain
// text SetPlainText finds them as literal text and turns them into the checkpoints "SS" and "SE".
const QString SignatureStart = QStringLiteral("<!--signature_start-->");
const QString SignatureEnd = QStringLiteral("<!--signature_end-->");
const QString ZWSP = QStringLiteral("&#8203;");
// The character that stands for an embedded object in the document's text. A checkpoint takes up
// one such position, so it has to be removed wherever text is stored or counted.
const QChar ObjectChar(0xFFFC);

QString CRLF(QString Text) {
    // Reduced to bare LF first, so a CR LF already present is not doubled; running it twice gives
    // the same text.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    return Text.replace(u'\n', QStringLiteral("\r\n"));
}

// Every line with ">" in front, each followed by CR LF.
QString QuoteLines(const QString& Text) {
    QString T = Text;
    T.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QString Out;
    // "a", line break, "b" becomes ">a" and ">b". A text ending in a line break gets one more line
    // holding just ">", and so does an empty text.
    for (const QString& L : T.split(u'\n')) Out += u'>' + L + QStringLiteral("\r\n");
    return Out;
}

// Builds the style for the body and for FDefBlockTag. Colour 0 writes no COLOR at all, leaving the
// page's default.
QString DefaultFontCSS(TReplyType ReplyType) {
    QString CSS = QStringLiteral("FONT-SIZE: %1pt; FONT-FAMILY: %2")
                      .arg(Settings::MailDefFont::Size.Get())
                      .arg(Settings::MailDefFont::Name.Get());
    TColor C = Settings::MailDefFont::Color.Get();
    // A light colour (chosen for a dark page) would vanish on the white page
    // of the answered mail: replies are written in black.
    if (C != 0 && (ReplyType == rtReply || ReplyType == rtReplyToAll)) {
        const QColor Q = ToQColor(C);
        // Perceived brightness from 0 to 1: white gives 1.0 and pure green 0.587, so both turn
        // black, while pure red with 0.299 keeps its colour. Forwards and new messages keep the
        // chosen colour in any case.
        if (0.299 * Q.redF() + 0.587 * Q.greenF() + 0.114 * Q.blueF() >= 0.5) C = 0;
    }
    if (C != 0) CSS += QStringLiteral("; COLOR: ") + ColorToHTMLColor(ToQColor(C));
    return CSS;
}

bool InDraftsOrTemplates(TMailAccount* Account, TMessage& M) {
    // Folder id 0 is ruled out first, so a message without a folder does not match whatever the
    // account returns for its special folders.
    return Account && M.idFolder() != 0 &&
           (M.idFolder() == Account->GetSpecialFolders(mftDrafts) ||
            M.idFolder() == Account->GetSpecialFolders(mftTemplates));
}

} // namespace

// --- plain text ------------------------------------------------------------------------------

void TMessageEditForm::SetPlainText(const QString& Text) {
    // Replaces the whole text. Checkpoints of the old text are lost, but literal signature marks
    // in the new one become checkpoints again. Callers that hold offsets instead of marks call
    // RestoreSignatureMarks afterwards.
    QString T = Text;
    T.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    TextEd->LoadText(T);
    // Web and mail addresses become links (the editor opens them when clicked).
    ScanURLs(
        TextEd->document(),
        [this](const QTextCharFormat& F, bool Jump) {
            return TextEd->RVData().TextFormat(GetJumpStyleNo(TextEd, Jump, F.intProperty(rvpStyleNo)));
        },
        true);
    for (const auto& [Mark, Name] : {std::pair{SignatureStart, QStringLiteral("SS")}, std::pair{SignatureEnd, QStringLiteral("SE")}}) {
        // Each round removes the mark it found and searches again from the start, so the loop ends
        // when no mark is left.
        QTextCursor C = TextEd->document()->find(Mark);
        while (!C.isNull()) {
            C.removeSelectedText();
            TRVItemData Item;
            Item.Kind = rvikCheckpoint;
            Item.Name = Name;
            TextEd->RVData().InsertItem(C, Item);
            C = TextEd->document()->find(Mark);
        }
    }
    TextEd->moveCursor(QTextCursor::Start);
    // Without this, undo could bring back the literal marks or the text that was there before
    // loading.
    TextEd->document()->clearUndoRedoStacks();
}

// The text as it is stored: no checkpoint characters, and line breaks as CR LF. StoredOffset
// counts in the same way, so its offsets fit this string.
QString TMessageEditForm::GetPlainText() const {
    QString T = TextEd->toPlainText();
    T.remove(ObjectChar);
    return CRLF(T);
}

namespace {

// The document position of a checkpoint, -1 when it is missing.
int CheckpointPosition(TRichViewEdit& Ed, const QString& Name) {
    for (const TRVItem& I : Ed.RVData().Items())
        if (I.Kind == rvikCheckpoint && TRVDocument::ItemAt(Ed.document(), I.Position).Name == Name) return I.Position;
    return -1;
}

// A position of the document as an offset of the stored text (line breaks
// as two characters, checkpoints not counted).
int StoredOffset(TRichViewEdit& Ed, int Position) {
    const QString All = Ed.toPlainText();
    // With "ab", a line break and then the checkpoint, the checkpoint is at document position 3.
    // The text before it holds three characters, and its line break counts twice, so the stored
    // offset is 4.
    QString Before = All.left(Position);
    Before.remove(ObjectChar);
    return OffsetWithCRLF(Before, int(Before.size()));
}

} // namespace

// Swaps the signature for a placeholder that InsertPlainSignatureAtPlaceholder looks for. The two
// belong together, since the second one also turns redraw back on. Both spell the placeholder the
// same way, and so does TextModeClick.
void TMessageEditForm::RemovePlainSignature() {
    const QString Placeholder = QStringLiteral("____signature_placeholder____");
    // Redraw stays off until the new signature is in.
    TextEd->setUpdatesEnabled(false);
    QString Text = GetPlainText();
    const int SS = CheckpointPosition(*TextEd, QStringLiteral("SS"));
    // Both offsets are taken from the document before SetPlainText below replaces it, and apply to
    // the Text read just above.
    const int SE = CheckpointPosition(*TextEd, QStringLiteral("SE"));
    // A missing checkpoint stands for the end of the text.
    const int Start = SS < 0 ? int(Text.size()) : StoredOffset(*TextEd, SS);
    const int End = SE < 0 ? int(Text.size()) : StoredOffset(*TextEd, SE);
    const qsizetype Quote = FQuoteBegin.isEmpty() ? -1 : Text.indexOf(FQuoteBegin);
    // With both checkpoints missing, start and end are both the text's length and the placeholder
    // lands at the very end. The branches below are reached when the end lies before the start,
    // for example when "SS" is missing but "SE" is not.
    if (Start >= 0 && End >= Start) {
        Text.replace(Start, End - Start, Placeholder);
    } else if (Quote >= 0) {
        // The placeholder takes the empty line before the quote: the second
        // line break found going back from it.
        int Found = 0;
        // With "a", two line breaks and the quote at offset 5, the search starts at 3, finds the
        // break there and then the one at 1. That second one is replaced, leaving one break
        // between placeholder and quote. With fewer than two breaks the placeholder goes to the
        // top.
        qsizetype At = -1;
        for (qsizetype I = Quote - 2; I >= 0; --I)
            if (Text.mid(I, 2) == QLatin1String("\r\n") && ++Found == 2) {
                At = I;
                break;
            }
        if (At >= 0) Text.replace(At, 2, Placeholder);
        else Text.prepend(Placeholder);
    } else {
        Text.append(Placeholder);
    }
    // Setting the text back drops every checkpoint.
    SetPlainText(Text);
}

void TMessageEditForm::InsertPlainSignatureAtPlaceholder() {
    const QString Placeholder = QStringLiteral("____signature_placeholder____");
    QString Text = GetPlainText();
    const qsizetype At = Text.indexOf(Placeholder);
    if (At >= 0) {
        QString Sig;
        BuildSignature(Sig);
        Sig = CRLF(Sig);
        Text.replace(At, Placeholder.size(), Sig);
        SetPlainText(Text);
        // The new signature between its checkpoints, so the next swap finds it.
        RestoreSignatureMarks(int(At), int(At + Sig.size()));
    }
    // Stands outside the condition so that redraw comes back even when no placeholder was found.
    TextEd->setUpdatesEnabled(true);
}

// Turns stored offsets, with line breaks counted as two, back into checkpoints. It is the way back
// from StoredOffset; negative or reversed offsets set no marks.
void TMessageEditForm::RestoreSignatureMarks(int Start, int End) {
    if (Start < 0 || End < 0 || End < Start) return;
    // The stored body loses its last line breaks; the end mark stood after them.
    int Counted = 0;
    for (QChar Ch : TextEd->toPlainText()) Counted += Ch == u'\n' ? 2 : 1;
    // Up to two lost line breaks are put back. With an end of 14 and a text counting 10, two
    // blocks are added. An odd or larger difference is not explained by trimmed breaks, so nothing
    // is added and the mark falls at the end of the text.
    if (End > Counted && (End - Counted) % 2 == 0 && End - Counted <= 4) {
        QTextCursor C(TextEd->document());
        C.movePosition(QTextCursor::End);
        for (; Counted < End; Counted += 2) C.insertBlock();
    }
    // Read again, because the blocks just added belong to the positions searched below.
    const QString All = TextEd->toPlainText();
    // The document positions of the two stored offsets.
    const auto PositionOf = [&All](int Offset) {
        int Counted = 0;
        for (int I = 0; I < All.size(); ++I) {
            // For "a", line break, "b" the stored offsets are 0, 1 and 3, so offset 3 gives
            // position 2. An offset past the end gives the end of the text.
            if (Counted >= Offset) return I;
            Counted += All[I] == u'\n' ? 2 : 1;
        }
        return int(All.size());
    };
    const int S = PositionOf(Start), E = PositionOf(End);
    // The end mark goes in first: inserting the start mark first would shift the end position by
    // one. When both positions are equal, this order also leaves "SS" before "SE".
    for (const auto& [Pos, Name] : {std::pair{E, QStringLiteral("SE")}, std::pair{S, QStringLiteral("SS")}}) {
        QTextCursor C(TextEd->document());
        C.setPosition(Pos);
        TRVItemData Item;
        Item.Kind = rvikCheckpoint;
        Item.Name = Name;
        TextEd->RVData().InsertItem(C, Item);
    }
    TextEd->moveCursor(QTextCursor::Start);
    TextEd->document()->clearUndoRedoStacks();
}

// --- signatures --------------------------------------------------------------------------------

bool TMessageEditForm::HasSignature() {
    TMailIdentity* Id = CurrentIdentity();
    if (!Id) return false;
    int Index = FSigIndex;
    // A negative index stands for the identity's default, which has separate settings for replies
    // and for all other messages.
    if (Index < 0) Index = (FReplyType == rtReply || FReplyType == rtReplyToAll) ? Id->GetDefRepSignIndex() : Id->GetDefSignIndex();
    return Index >= 0 && Index < Id->SignatureCount() && !Id->GetSignatureText(Index).isEmpty();
}

// Wraps Text and the signature in the two marks, in the form of the current FTextMode. The marks
// are written even when no signature applies, so a later swap still finds the place. Without an
// attachment list Text stays as it was, without marks.
void TMessageEditForm::BuildSignature(QString& Text) {
    if (!GetAttachmentList()) return;
    QString Sig;
    // The identity's signature of the reply kind (or the one chosen), as
    // plain text or as HTML with its pictures added to the attachments.
    if (FSigIndex > -2) {
        TMailIdentity* Id = CurrentIdentity();
        int Index = FSigIndex;
        if (Id && Index < 0)
            Index = (FReplyType == rtReply || FReplyType == rtReplyToAll) ? Id->GetDefRepSignIndex() : Id->GetDefSignIndex();
        const QString HTML = Id && Index >= 0 && Index < Id->SignatureCount() ? Id->GetSignatureText(Index) : QString();
        if (Id && !HTML.isEmpty() && (Id->GetDefSignIndex() >= 0 || FSigIndex >= 0)) {
            if (FTextMode) {
                QString Plain = CleanHTMLForView(HTML, false, true);
                if (Plain.size() > 2 && Plain.startsWith(QStringLiteral("\r\n"))) Plain = Plain.mid(2);
                // One pass halves pairs of line breaks: two in a row become one, three become two.
                Plain.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
                Sig = QStringLiteral("\r\n") + Plain;
            } else {
                Sig = FDefBlockTag + ZWSP + QStringLiteral("</div>") + HTML;
                // The signature's pictures are attachments of the identity.
                TAttachmentList Pictures(ComposerDB(), Id->GetidIdentity());
                Pictures.Load(true);
                TAttachmentList& Own = *GetAttachmentList();
                for (qsizetype I = 0; I < Pictures.Count(); ++I) {
                    const QString CID = Pictures.Get(I)->CID;
                    bool Present = false;
                    // Compared by content id, so building the signature again, as each swap does,
                    // does not add the same picture twice. A picture without an id is not matched
                    // and is added each time.
                    for (qsizetype J = 0; J < Own.Count(); ++J) Present = Present || (!CID.isEmpty() && Own.Get(J)->CID == CID);
                    if (!Present) Own.AddNew()->Assign(*Pictures.Get(I), false);
                }
            }
        }
    }
    Text += Sig;
    // The signature between its two marks, after an empty line.
    if (FTextMode) Text += QStringLiteral("\r\n") + SignatureEnd;
    else Text += FDefBlockTag + QStringLiteral("<br></DIV>") + SignatureEnd;
    Text = SignatureStart + Text;
}

// --- set-up of the content ----------------------------------------------------------------------

void TMessageEditForm::SetHTMLBody(const QString& Inner) {
    // Does nothing without an HTML editor. Loading is waited for by handling events, so other
    // handlers of the form can run before this returns.
    if (TWebBrowser* Ed = GetHTMLEd()) {
        Ed->SetSource(QStringLiteral("<html><body style=\"") + DefaultFontCSS(FReplyType) + QStringLiteral("\">") + Inner +
                      QStringLiteral("</body></html>"));
        while (Ed->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Set after loading has ended, so the text just loaded does not count as the user's
        // change.
        Ed->SetModified(false);
    }
}

void TMessageEditForm::SetUpNewBody() {
    QString Sig;
    if (HasSignature()) BuildSignature(Sig);
    if (FTextMode) {
        SetPlainText(FNewBody + QStringLiteral("\r\n") + Sig);
    } else {
        // FNewBodyHTML tells whether the given body is already HTML; plain text has to be
        // converted before it goes between tags.
        const QString Body = FNewBodyHTML ? FNewBody : NormalizeHTMLViaMSHTML(FNewBody);
        SetHTMLBody(FDefBlockTag + Body + ZWSP + QStringLiteral("</DIV>") + Sig);
    }
}

// Opens a saved message for editing: body first, then the header fields. The editor mode follows
// the message, not the settings.
void TMessageEditForm::SetUpStoredBody() {
    // An encrypted draft opens from its clear copy (same id, so saving
    // stores over the draft) and is encrypted again when sent.
    if ((FMessage->PGPFlags() & pfEncryptedMIME) &&
        MessageWindows::DecryptPGPMessage(*FMessage, this, {}, FDecryptedMessages) && FDecryptedMessages &&
        FDecryptedMessages->Count() > 0) {
        // From here on FMessage is the clear copy, which is why M is bound to it only afterwards
        // and the rest reads decrypted fields.
        FMessage = FDecryptedMessages->Get(FDecryptedMessages->Count() - 1);
        if (FQRIdentId <= 0) FEncrypt = true;
        if (FRegisteredAttachments) RegisterShownAttachments();
    }
    TMessage& M = *FMessage;
    FTextMode = M.GetBodyHTML().isEmpty();
    if (FTextMode) {
        // Untrimmed: the signature offsets count the text's last line break.
        // Inline OpenPGP text opens clear when it can be decrypted.
        QString Text = M.DecodedBodyText();
        if ((M.PGPFlags() & pfEncrypted) || Text.contains(QLatin1String("-----BEGIN PGP MESSAGE-----"))) {
            // Stays false when the text cannot be decrypted; the armoured text is then shown
            // unchanged and FEncrypt is not set.
            bool Done = false;
            const QString Clear = MessageWindows::DecryptPGPText(ComposerDB(), this, Text, Done);
            if (Done) {
                Text = Clear;
                if (FQRIdentId <= 0) FEncrypt = true;
            }
        }
        SetPlainText(Text);
        // Has to follow SetPlainText, which replaces the document and with it any marks set
        // earlier.
        RestoreSignatureMarks(M.GetSignStart(), M.GetSignEnd());
    } else {
        const bool Own = InDraftsOrTemplates(FAccount, M);
        // The user's own drafts and templates are loaded without the remote picture check; for
        // other mail it is decided by message id and sender.
        const QString HTML = Own ? PrepareMailHTML(M.GetBodyHTML(), false, false)
                                 : PrepareMailHTML(M.GetBodyHTML(), RemoteImagesBlocked(M.GetMessageID(), M.GetFromAddress()), true);
        if (TWebBrowser* Ed = GetHTMLEd()) {
            Ed->SetSource(HTML);
            while (Ed->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    ToTF->SetTags(M.GetRecipientFull());
    CcTF->SetTags(M.GetCC());
    BccTF->SetTags(M.GetBCC());
    SubjectCB->setEditText(M.GetSubject());
    PriorityCB->setCurrentIndex(PriorityEntryOf(M.GetPriority()));
    // A creation time in the future is how a planned sending time comes back from the stored
    // message.
    if (M.Created().Value() > TDateTime::Now().Value()) FSendLaterTime = M.Created();
}

void TMessageEditForm::ApplyReplyRecipients(TMessage& Original) {
    TReplyRecipientsInput In;
    In.ReplyTo = Original.HeaderValue(QStringLiteral("Reply-To"));
    In.From = Original.GetFromFull();
    In.FromAddress = Original.GetFromAddress();
    In.To = ParseEMailAddressList(Original.GetRecipientFull());
    In.Cc = ParseEMailAddressList(Original.GetCC());
    In.Bcc = ParseEMailAddressList(Original.GetBCC());
    In.ToAll = FReplyType == rtReplyToAll;
    In.OwnAddress = FOwnAddress;
    for (int I = 0; I < FromCB->count(); ++I) {
        auto* Id = static_cast<TMailIdentity*>(FromCB->itemData(I).value<void*>());
        // Entries are added in the order of the sender box, so SenderIndex in the result is also
        // an index of that box.
        In.Senders << TSenderEntry{Id->GetEmail(), Id->GetUserName()};
    }
    const TReplyRecipients R = ComputeReplyRecipients(In);
    // A negative index means that no sender matched; the sender already selected then stays, along
    // with FidIdentity and FOwnAddress.
    if (R.SenderIndex >= 0) {
        FromCB->setCurrentIndex(R.SenderIndex);
        auto* Id = static_cast<TMailIdentity*>(FromCB->itemData(R.SenderIndex).value<void*>());
        FidIdentity = Id->GetidIdentity();
        FOwnAddress = R.OwnAddress;
    }
    ToTF->SetTags(R.To);
    // A plain reply leaves Cc and Bcc alone instead of clearing them.
    if (In.ToAll) {
        CcTF->SetTags(R.Cc);
        BccTF->SetTags(R.Bcc);
    }
}

// Builds typing place, signature and quote for replies and forwards. FCustomQuote takes the place
// of the original's body and goes in without any header. FQuoteBegin is set to the start of the
// header, so that the signature and mode switches can find the quote later.
void TMessageEditForm::SetUpReplyBody(TMessage& O) {
    const bool Reply = FReplyType == rtReply || FReplyType == rtReplyToAll;
    const bool Forward = FReplyType == rtForward || FReplyType == rtForwardSilent;
    // The setting against quoting applies to replies; a forward quotes the original regardless.
    const bool Quoting = !(Settings::Mail::DontQuote.Get() && Reply);
    const QString Created = DateToStr(O.Created());
    const QString CreatedTime = TimeToStr(O.Created());
    const QString H = GetLangStr(6212);
    const auto ReplyHeader = [&](const QString& Sender) {
        return Format(H, {Created, CreatedTime, Sender});
    };
    const auto DateLine = [&](const QString& CcLine) {
        // Falls back to the creation time when no sending time is known. CcLine is either empty or
        // ends with its own line break, so no blank line appears without Cc.
        return CcLine + GetLangStr(2505) + QStringLiteral(": ") + DateTimeToStr(O.Sent().IsEmpty() ? O.Created() : O.Sent());
    };
    const QString ForwardMark = Format(QStringLiteral("----- %s -----"), {GetLangStr(6027)});
    QString Sig;
    BuildSignature(Sig);
    const bool WithSig = HasSignature();

    if (FTextMode) {
        QString Q = !FCustomQuote.isEmpty() ? FCustomQuote : (Quoting ? O.GetBodyText() : QString());
        // Inline OpenPGP text is quoted clear, not as its armour.
        if (FCustomQuote.isEmpty() && Quoting && Q.contains(QLatin1String("-----BEGIN PGP MESSAGE-----"))) {
            bool Done = false;
            const QString Clear = MessageWindows::DecryptPGPText(ComposerDB(), this, Q, Done);
            if (Done) Q = Clear;
        }
        if (Quoting && Forward && FCustomQuote.isEmpty()) {
            const QString CcLine = O.GetCC().isEmpty() ? QString()
                                                       : GetLangStr(6006) + QStringLiteral(": ") + O.GetCC() + QStringLiteral("\r\n");
            FQuoteBegin = ForwardMark;
            Q = Format(QStringLiteral("----- %s -----\r\n%s: %s\r\n%s: %s\r\n%s\r\n%s: %s\r\n\r\n"),
                       {GetLangStr(6027), GetLangStr(6001), O.GetFromFull(), GetLangStr(6002), O.GetRecipientFull(),
                        DateLine(CcLine), GetLangStr(1902), O.GetSubject()}) +
                CRLF(Q);
        } else if (Quoting && FCustomQuote.isEmpty()) {
            // The header is built with a marker in place of the sender and cut off there. If the
            // text ran "On date, sender wrote", FQuoteBegin would be "On date, ". That part is the
            // same in both modes, while the sender is written differently in HTML.
            FQuoteBegin = ReplyHeader(QStringLiteral("$#$#$#$"));
            FQuoteBegin = FQuoteBegin.left(FQuoteBegin.indexOf(QStringLiteral("$#$#$#$")));
            Q = ReplyHeader(O.GetFromFull()) + QStringLiteral("\r\n") + QuoteLines(Q);
        }
        // The first line stays empty as the place to type; the signature, if any, stands between
        // it and the quote.
        SetPlainText(WithSig ? QStringLiteral("\r\n") + Sig + QStringLiteral("\r\n") + Q : QStringLiteral("\r\n\r\n") + Q);
        return;
    }
    QString Q = !FCustomQuote.isEmpty() ? FCustomQuote : (Quoting ? O.GetBodyHTML() : QString());
    if (Quoting && FCustomQuote.isEmpty()) {
        if (!Q.isEmpty()) {
            const bool Own = InDraftsOrTemplates(FAccount, O);
            Q = Own ? PrepareMailHTML(Q, false, false)
                    : PrepareMailHTML(Q, RemoteImagesBlocked(O.GetMessageID(), O.GetFromAddress()), true);
        } else {
            // An original without HTML is converted and set in a fixed-width font, which keeps
            // columns and ASCII drawings aligned.
            Q = QStringLiteral("<DIV style=\"FONT-SIZE:small;FONT-FAMILY:courier new,sans-serif\">") +
                NormalizeHTMLViaMSHTML(O.GetBodyText()) + ZWSP + QStringLiteral("</DIV>");
        }
        if (Forward) {
            const QString CcLine = O.GetCC().isEmpty() ? QString()
                                                       : GetLangStr(6006) + QStringLiteral(": ") +
                                                             NormalizeHTMLViaMSHTML(O.GetCC()) + QStringLiteral("<br>");
            FQuoteBegin = ForwardMark;
            Q = FDefBlockTag +
                Format(QStringLiteral("----- %s -----<br>%s: %s<br>%s: %s<br>%s<br>%s: %s<br><br>"),
                       {GetLangStr(6027), GetLangStr(6001), NormalizeHTMLViaMSHTML(O.GetFromFull()), GetLangStr(6002),
                        NormalizeHTMLViaMSHTML(O.GetRecipientFull()), DateLine(CcLine), GetLangStr(1902),
                        // Escaped: a subject holding "<" or "&" is text, not markup.
                        O.GetSubject().toHtmlEscaped()}) +
                ZWSP + QStringLiteral("</DIV>") + Q;
        } else {
            FQuoteBegin = ReplyHeader(QStringLiteral("$#$#$#$"));
            FQuoteBegin = FQuoteBegin.left(FQuoteBegin.indexOf(QStringLiteral("$#$#$#$")));
            // Just the inside of the body, because the quote is nested in a blockquote within the
            // new page.
            Q = MailBodyInnerHTML(Q);
            Q = FDefBlockTag + ReplyHeader(NormalizeHTMLViaMSHTML(O.GetFromFull())) + ZWSP +
                QStringLiteral("</DIV><BLOCKQUOTE style=\"PADDING-RIGHT:0px;PADDING-LEFT:5px;MARGIN-LEFT:5px;"
                               "BORDER-LEFT:#0000ff 2px solid;MARGIN-RIGHT:0px\">") +
                Q + QStringLiteral("</BLOCKQUOTE><br>");
        }
    }
    SetHTMLBody(WithSig ? FDefBlockTag + ZWSP + QStringLiteral("</DIV>") + Sig + Q
                        : FDefBlockTag + ZWSP + QStringLiteral("</DIV><br>") + Q);
}

// Fills the whole composer once. Without an original the cases are tested in order: several
// messages as attachments, a stored message, a template, a new message. With an original come
// mode, threading headers, attachments, recipients and subject, then the body. Template fields,
// attachment views and the reset of undo and modified state follow for both.
void TMessageEditForm::SetUpContent() {
    // Set before anything else, since the signature and body builders below put it in front of
    // their blocks.
    FDefBlockTag = QStringLiteral("<DIV style=\"") + DefaultFontCSS(FReplyType) + QStringLiteral("\">");
    TMessage* O = Original();
    const bool Template = FTemplates && FTemplates->Count() > 0;
    if (!O) {
        if (FReplyType == rtForwardAsAttachment && !FAttachMessagesIDs.isEmpty()) {
            SubjectCB->setEditText(QStringLiteral("Fw: "));
            TMessageList L(ComposerDB());
            L.Load(FAttachMessagesIDs);
            for (qsizetype I = 0; I < L.Count(); ++I) {
                TMessage* M = L.Get(I);
                // A message whose full source is not loaded is left out rather than attached
                // without its content.
                if (!M->FullLoaded()) continue;
                TAttachment* A = FMessage->GetAttachments().AddNew();
                A->SetFileName(ValidFileName(M->GetSubject()) + QStringLiteral(".eml"));
                A->LoadDataFromStream(TMemoryStream(M->SourceFull()));
            }
            FTextMode = false;
            SetHTMLBody(QString());
        } else if (FMessage->GetIsStored() && !Template) {
            SetUpStoredBody();
        } else if (Template) {
            TMessage& T = *FTemplates->Get(0);
            FTextMode = T.GetBodyHTML().isEmpty();
            if (FTextMode) {
                SetPlainText(T.GetBodyText());
            } else {
                SetHTMLBody(MailBodyInnerHTML(PrepareMailHTML(T.GetBodyHTML(), false, true)));
            }
        } else {
            // A body handed over as HTML forces the HTML editor whatever the default format is.
            FTextMode = FNewBodyHTML ? false : Settings::Mail::DefTextFormat.Get();
            SetUpNewBody();
        }
    } else {
        // An encrypted original that opens is quoted from its clear copy;
        // one that does not is quoted as it is.
        bool Decrypted = false;
        if (O->PGPFlags() & pfEncryptedMIME) {
            if (MessageWindows::DecryptPGPMessage(*O, this, {}, FDecryptedMessages) && FDecryptedMessages &&
                FDecryptedMessages->Count() > 0) {
                // O now points to the clear copy, so mode, ids, subject and quote below are taken
                // from it.
                O = FDecryptedMessages->Get(FDecryptedMessages->Count() - 1);
                Decrypted = true;
                if (FQRIdentId <= 0) FEncrypt = true;
            }
        }
        // Either the reply takes the original's format or the user's default is used. The next
        // test overrides both, as inline encrypted text is handled in the plain-text branch.
        if (Settings::Mail::ReplyFormat.Get()) FTextMode = O->GetBodyHTML().isEmpty();
        else FTextMode = Settings::Mail::DefTextFormat.Get();
        if (O->PGPFlags() & pfEncrypted) FTextMode = true;
        if ((FReplyType == rtReply || FReplyType == rtReplyToAll || FReplyType == rtForwardSilent) &&
            !O->HeaderValue(QStringLiteral("Message-ID")).trimmed().isEmpty()) {
            FInReplyTo = u'<' + O->GetMessageID() + u'>';
            QStringList Refs;
            for (const QString& R : O->GetReferences())
                if (!R.trimmed().isEmpty()) Refs << (R.startsWith(u'<') ? R : u'<' + R + u'>');
            // The original's references followed by its own id, each in angle brackets: references
            // a and b with id c give a, b, c. With no references the trim removes the leading
            // space.
            FReferences = (Refs.join(u' ') + u' ' + FInReplyTo).trimmed();
        }
        // Attachments of the original by reply type.
        const bool Forward = FReplyType == rtForward || FReplyType == rtForwardSilent;
        const bool Reply = FReplyType == rtReply || FReplyType == rtReplyToAll;
        if ((Forward || Reply) && !Template && !Decrypted) {
            TAttachmentList Source(ComposerDB(), O->idItem());
            Source.Load(true);
            TAttachmentList& Own = FMessage->GetAttachments();
            for (qsizetype I = 0; I < Source.Count(); ++I) {
                TAttachment* A = Source.Get(I);
                if (Reply) {
                    // A reply carries over the pictures its quote refers to by content id, not the
                    // ordinary attachments; a forward copies every attachment.
                    if (A->CID.isEmpty()) continue;
                    bool Present = false;
                    for (qsizetype J = 0; J < Own.Count(); ++J) Present = Present || Own.Get(J)->CID == A->CID;
                    if (Present) continue;
                }
                Own.AddNew()->Assign(*A, false);
            }
        }
        switch (FReplyType) {
        case rtReply:
        case rtReplyToAll:
            // Runs before the body is built, because it can change the sender and the signature
            // comes from the current identity.
            ApplyReplyRecipients(*O);
            SubjectCB->setEditText(ReplySubject(O->GetSubject(), false));
            break;
        case rtForward:
        case rtForwardAsAttachment:
            SubjectCB->setEditText(QStringLiteral("Fw: ") + O->GetSubject());
            break;
        case rtForwardSilent:
            // In a silent forward this field holds the recipients, which is why the text insertion
            // near the end leaves this reply type out.
            ToTF->SetTags(FQuickReplyText);
            SubjectCB->setEditText(QStringLiteral("Fw: ") + O->GetSubject());
            break;
        default:
            break;
        }
        if (FReplyType == rtForwardAsAttachment) {
            TAttachment* A = FMessage->GetAttachments().AddNew();
            A->SetFileName(ValidFileName(O->GetSubject()) + QStringLiteral(".eml"));
            A->LoadDataFromStream(TMemoryStream(O->SourceFull()));
            // The original travels as the attached file, so the body is that of a new message
            // without a quote.
            SetUpNewBody();
        } else if (Template) {
            TMessage& T = *FTemplates->Get(0);
            if (FTextMode) {
                const QString HTML = T.GetBodyHTML();
                // Shown with the original's values already in place.
                SetPlainText(ExpandVariables(HTML.isEmpty() ? T.GetBodyText() : CleanHTMLForView(HTML, false, true)));
            } else {
                const QString HTML = T.GetBodyHTML();
                // A template without HTML is plain text, whose line breaks would vanish in HTML
                // unless turned into break tags.
                SetHTMLBody(HTML.isEmpty() ? QString(T.GetBodyText()).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"))
                                           : MailBodyInnerHTML(PrepareMailHTML(HTML, false, true)));
            }
        } else {
            SetUpReplyBody(*O);
        }
    }
    // The template's subject and recipients
    if (Template) {
        TMessage& T = *FTemplates->Get(0);
        if (!T.GetSubject().isEmpty()) SubjectCB->setEditText(T.GetSubject());
        const auto Append = [](TTagsFrame* F, const QString& More) {
            if (More.isEmpty()) return;
            // Adds to what the reply has already filled in: "a" and a template's "b" become "a,
            // b". The subject above is replaced instead.
            F->SetTags(F->Tags().isEmpty() ? More : F->Tags() + QStringLiteral(", ") + More);
        };
        Append(ToTF, T.GetRecipientFull());
        Append(CcTF, T.GetCC());
        Append(BccTF, T.GetBCC());
    }
    // Comes after all branches that add attachments, including the signature's pictures, so the
    // views show the complete list.
    LoadAttachmentViews();
    // Final touches: the quick reply's text at the start.
    if (!FQuickReplyText.isEmpty() && FReplyType != rtForwardSilent) {
        if (FTextMode) {
            // A new cursor stands at the start of the document, so the text lands above signature
            // and quote.
            QTextCursor C(TextEd->document());
            C.insertText(CleanHTMLForView(FQuickReplyText, false, false));
        } else if (FHTMLEd) {
            QTextCursor C(FHTMLEd->document());
            C.insertHtml(QString(FQuickReplyText).replace(QStringLiteral("\r\n"), QStringLiteral("<br>")));
        }
    }
    if (FTextMode) {
        // Done last, so that undo cannot take the prepared content away and closing an untouched
        // message finds no changes.
        TextEd->document()->clearUndoRedoStacks();
        TextEd->SetModified(false);
    } else if (FHTMLEd) {
        // A new HTML message takes the page colour of the settings.
        if (!FMessage->GetIsStored() && TColor(Settings::Mail::BackColor.Get()) != TColor(0xFFFFFF))
            FHTMLEd->SetBgColor(TColor(Settings::Mail::BackColor.Get()));
        // Follows the background colour, which would otherwise leave the message marked as
        // modified.
        FHTMLEd->SetModified(false);
        FHTMLEd->document()->clearUndoRedoStacks();
    }
}

// --- the content as the store takes it ---------------------------------------------------------

TComposedContent TMessageEditForm::ComposedContent() {
    // Collects what is saved or sent. In either mode the inline pictures are brought up to date
    // before the body is read. The body of the mode not in use stays empty.
    TComposedContent C;
    C.From = FromCB->currentText();
    C.To = ToTF->Tags();
    C.Cc = CcTF->Tags();
    C.Bcc = BccTF->Tags();
    C.Subject = SubjectCB->currentText();
    C.TextMode = FTextMode;
    C.PriorityIndex = PriorityCB->currentIndex();
    C.Encrypt = FEncrypt;
    C.Sign = FSign;
    if (FTextMode) {
        // Plain text carries no inline pictures.
        if (TAttachmentList* L = GetAttachmentList()) UpdateInlineImages(nullptr, *L, true);
        C.PlainText = GetPlainText();
        const int SS = CheckpointPosition(*TextEd, QStringLiteral("SS"));
        const int SE = CheckpointPosition(*TextEd, QStringLiteral("SE"));
        // A missing mark is stored as the length of the text, and RestoreSignatureMarks turns such
        // an offset back into the end of the text on opening.
        C.SignStart = SS < 0 ? int(C.PlainText.size()) : StoredOffset(*TextEd, SS);
        C.SignEnd = SE < 0 ? int(C.PlainText.size()) : StoredOffset(*TextEd, SE);
    } else if (TWebBrowser* Ed = GetHTMLEd()) {
        while (Ed->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Every picture becomes an inline attachment the body refers to.
        if (TAttachmentList* L = GetAttachmentList()) C.InlinePictures = UpdateInlineImages(Ed, *L, false, FUserPictureFiles);
        // Read after UpdateInlineImages, so the source refers to the attachments by their content
        // ids.
        C.HTML = Ed->Source();
    }
    return C;
}

// --- switching between HTML and plain text -------------------------------------------------

void TMessageEditForm::TextModeClick(bool ToPlainText) {
    // The warning before plain text, until the user says not to show it.
    if (!FTextMode && ToPlainText && !Settings::MsgEdit::PlainTextDontShow.Get()) {
        bool Show = true;
        const bool Go = ShowMessageDialog(GetLangStr(6277), Show, 8912, 25, 26);
        // Kept even when the user declines the switch: the tick box is about the warning, not
        // about the answer.
        Settings::MsgEdit::PlainTextDontShow = !Show;
        if (!Go) return;
    }
    // Choosing the mode already in use changes nothing, and the signature is not touched either.
    if (ToPlainText == FTextMode) return;
    const QString Placeholder = QStringLiteral("____signature_placeholder____");
    // The signature leaves the text for a placeholder, and comes back in the
    // new mode's form when the switch ends.
    const bool WithSig = HasSignature();
    if (WithSig) {
        if (FTextMode) {
            const int SS = CheckpointPosition(*TextEd, QStringLiteral("SS"));
            const int SE = CheckpointPosition(*TextEd, QStringLiteral("SE"));
            if (SS >= 0 && SE >= SS) {
                QTextCursor C(TextEd->document());
                C.setPosition(SS);
                // The end checkpoint takes up one position itself, so the selection goes one
                // further to remove it together with the text and the start mark.
                C.setPosition(SE + 1, QTextCursor::KeepAnchor);
                C.insertText(Placeholder);
            }
        } else {
            RemoveSignature();
        }
    }
    // Brings the signature back when the function is left, by return or by exception. By then
    // FTextMode normally holds the new mode, so BuildSignature writes the new form.
    struct TSignatureBack {
        TMessageEditForm* F;
        bool WithSig;
        QString Placeholder;
        // Also when a step failed.
        ~TSignatureBack() {
            if (!WithSig) return;
            // An exception leaving a destructor would end the program, so it is caught and logged
            // here.
            try {
                F->InsertSignatureAtPlaceholder();
            } catch (...) {
                LogCurrentException();
            }
        }
    } Back{this, WithSig, Placeholder};
    if (ToPlainText) {
        // The HTML editor's text converted to plain text.
        TWebBrowser* Ed = GetHTMLEd();
        QString Inner;
        if (Ed) {
            while (Ed->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Qt's document text can separate paragraphs and lines with U+2029 and U+2028; both
            // become LF before the change to CR LF.
            Inner = CRLF(VariableLinksPlainText(Ed->document()).replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n'));
        }
        FTextMode = true;
        // WithSig and FQuoteBegin go along because the text now holds the placeholder and may hold
        // the quote header.
        SetPlainText(HTMLBodyTextToPlainText(Inner, WithSig, FQuoteBegin));
    } else {
        // The plain text converted to the HTML editor's body.
        const QString Text = GetPlainText();
        FTextMode = false;
        TWebBrowser* Ed = GetHTMLEd();
        if (Ed) {
            Ed->SetSource(QStringLiteral("<html><body>") + PlainTextToBodyHTML(Text, DefaultFontCSS(FReplyType), WithSig, FQuoteBegin) +
                          QStringLiteral("</body></html>"));
            while (Ed->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    // The editor of the new mode shows.
    TextEd->setVisible(FTextMode);
    // The HTML editor may not exist yet, unlike the plain-text one.
    if (FHTMLEd) FHTMLEd->setVisible(!FTextMode);
    UpdateFormatActions();
    Changed();
}
