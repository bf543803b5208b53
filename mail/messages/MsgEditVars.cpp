// The composer's template variables: their values from the window's fields
// and the original message, and their expansion when the message is sent.
#include "mail/messages/MsgEditFrm.h"

#include "core/items/Attachment.h"
#include "core/utils/FormatSettings.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/AttachmentRegistry.h"
#include "modules/frames/AttachmFrame2.h"
#include "mail/messages/TemplateVars.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTextCursor>
#include <QCoreApplication>
#include <QEventLoop>

QString TMessageEditForm::GetVariableValue(const QString& Name) {
    const QStringList& Names = TemplateVariableNames();
    qsizetype Index = -1;
    for (qsizetype i = 0; i < Names.size() && Index < 0; ++i)
        if (Names[i].compare(Name, Qt::CaseInsensitive) == 0) Index = i;
    QString Value;
    auto DateText = [](TDateTime D) { return D.Value() == 0 ? QString() : DateTimeToStr(D); };
    TMessage* O = Original();
    switch (Index) {
    case 0: Value = SubjectCB->currentText(); break;
    case 1: Value = ToTF->Tags(); break;
    case 2: Value = CcTF->Tags(); break;
    case 3: Value = BccTF->Tags(); break;
    case 4: Value = FromCB->currentText(); break;
    case 5:
    case 6: {
        const int I = FromCB->currentIndex();
        auto* Id = I < 0 ? nullptr : static_cast<TMailIdentity*>(FromCB->itemData(I).value<void*>());
        if (Id) Value = Index == 5 ? Id->GetUserName() : Id->GetEmail();
        break;
    }
    default:
        if (Index >= 7 && O) switch (Index) {
            case 7: Value = O->GetSubject(); break;
            case 8:
            case 12: Value = O->GetBodyText(); break;
            case 9: {
                // Outside markup becomes content only cleaned: no scripts,
                // no active content, the body's inside alone.
                bool Hidden = false;
                const QString HTML = O->GetBodyHTML();
                if (!HTML.isEmpty()) Value = MailBodyInnerHTML(CleanMailHTML(HTML, false, Hidden, false));
                break;
            }
            case 10: Value = O->GetFrom(); break;
            case 11: Value = O->GetFromAddress(); break;
            case 13: Value = DateText(O->Sent()); break;
            case 14: Value = DateText(O->Created()); break;
            case 15: Value = O->GetRecipientFull(); break;
            case 16: Value = O->GetCC(); break;
            default: break;
            }
        break;
    }
    return Value.isEmpty() ? TemplateVariablePlaceholder(Name) : Value;
}

QString TMessageEditForm::ExpandVariables(const QString& Text) {
    return ExpandTemplateVariables(Text, [this](const QString& Name) { return GetVariableValue(Name); });
}

QString TMessageEditForm::StripVariableMarkup(const QString& HTML) {
    return StripTemplateVariableMarkup(HTML);
}

QString TemplateMenuCaption(const QString& Subject, const QString& BodyText) {
    QString Caption = Subject;
    if (Caption.isEmpty()) {
        QString Body = BodyText.trimmed();
        Body.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
        Caption = Body.left(30) + QStringLiteral("...");
    }
    // Shown as written, not as an accelerator.
    return Caption.replace(u'&', QStringLiteral("&&"));
}

void TMessageEditForm::ApplyTemplate(TMessage& Template) {
    if (!FMessage) return;
    // The message's attachments may be made afresh below: the registered
    // list goes until step 7 registers the message's list again.
    if (FRegisteredAttachments) UnregisterAttachmentList(FRegisteredAttachments);
    FRegisteredAttachments = nullptr;
    // The template's fields over the message, which stays a draft in its folder.
    const qint64 Folder = FMessage->idFolder();
    FMessage->Assign(Template, false);
    FMessage->SetidFolder(Folder);
    // The template's attachments (its inline pictures) as copies beside the
    // ones the user attached already.
    TAttachmentList& Own = Template.GetAttachments();
    if (Own.Count() == 0 && Template.idItem() != 0) Own.Load(true);
    if (Own.Count() > 0) FMessage->GetAttachments().Assign(Own, false, true);
    // Priority.
    PriorityCB->setCurrentIndex(qBound(0, FMessage->GetPriority() - 1, 4));
    // The subject, unless the template has none.
    if (!FMessage->GetSubject().isEmpty()) SubjectCB->setEditText(FMessage->GetSubject());
    // The template's recipients after the ones already entered.
    const auto Append = [](TTagsFrame* Field, const QString& List) {
        if (List.isEmpty()) return;
        const QString Old = Field->Tags();
        Field->SetTags(Old.isEmpty() ? List : Old + QStringLiteral(", ") + List);
    };
    Append(ToTF, FMessage->GetRecipientFull());
    Append(CcTF, FMessage->GetCC());
    Append(BccTF, FMessage->GetBCC());
    if (FTextMode) {
        // Plain text: the body with its variables expanded.
        SetPlainText(ExpandVariables(Template.GetBodyText()));
    } else if (TWebBrowser* Ed = GetHTMLEd()) {
        // HTML: the placeholders stay, their links are refreshed.
        const QString HTML = Template.GetBodyHTML();
        const QString Inner = !HTML.isEmpty() ? ExtractBodyHTML(HTML)
                                              : QString(Template.GetBodyText()).replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        Ed->SetSource(QStringLiteral("<html><body>") + Inner + QStringLiteral("</body></html>"));
        while (Ed->Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The template's inline pictures show through the "cid:" handler.
    AttachmFilesFrame1->Load(*FMessage, false, false);
    RegisterShownAttachments();
    Changed();
}

void TMessageEditForm::InsertVariable(const QString& Name) {
    const QString Placeholder = TemplateVariablePlaceholder(Name);
    // Into the subject line while it has the focus.
    if (QLineEdit* Subject = SubjectCB->lineEdit(); Subject && Subject->hasFocus()) {
        Subject->insert(Placeholder);
        return;
    }
    // Into plain text at the caret.
    if (FTextMode) {
        TextEd->textCursor().insertText(Placeholder);
        return;
    }
    // Into HTML: the value as text at the caret; the variable links of the
    // document are not kept by the editor's model yet.
    if (TWebBrowser* Ed = GetHTMLEd()) Ed->textCursor().insertText(GetVariableValue(Name));
}
