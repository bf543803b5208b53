// The composer's template variables: their values from the window's fields
// and the original message, and their expansion when the message is sent.
#include "mail/messages/MsgEditFrm.h"

#include "core/items/Attachment.h"
#include "core/utils/FormatSettings.h"
#include "mail/messages/WebBrowser.h"
#include "mail/window/AttachmentRegistry.h"
#include "modules/frames/AttachmFrame2.h"
#include "mail/messages/TemplateVars.h"
#include "mail/messages/TemplVarsDlg.h"
#include "mail/messages/VariableLinks.h"
#include "mail/model/MailFolder.h"
#include "core/settings/ActionLog.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "ui/foundation/PickMenus.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailHTML.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QTextDocument>
#include <QLineEdit>
#include <QTextCursor>
#include <QCoreApplication>
#include <QEventLoop>

// The case numbers are positions in TemplateVariableNames, so reordering that list means changing
// them too. 0 to 6 read the window's fields, 7 to 16 the original message. An unknown name leaves
// Index at -1 and falls through to the placeholder.
QString TMessageEditForm::GetVariableValue(const QString& Name) {
    const QStringList& Names = TemplateVariableNames();
    qsizetype Index = -1;
    for (qsizetype i = 0; i < Names.size() && Index < 0; ++i)
        if (Names[i].compare(Name, Qt::CaseInsensitive) == 0) Index = i;
    QString Value;
    // A date of 0 counts as not set and gives an empty text, which ends as the placeholder instead
    // of a meaningless date.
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
        // The box keeps the identity as a void pointer and has to be read with that same type; an
        // entry without one gives null and leaves the value empty.
        auto* Id = I < 0 ? nullptr : static_cast<TMailIdentity*>(FromCB->itemData(I).value<void*>());
        if (Id) Value = Index == 5 ? Id->GetUserName() : Id->GetEmail();
        break;
    }
    default:
        // The test on Index is needed because -1 arrives here as well; without an original the
        // value stays empty.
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
    // Callers get the placeholder for an empty value. UpdateVariables compares against it to learn
    // whether there was one.
    return Value.isEmpty() ? TemplateVariablePlaceholder(Name) : Value;
}

// Values are looked up at the moment of the call, so the text gets what the fields hold then.
// ApplyTemplate uses it for plain text, where a variable has no link that could be refreshed
// later.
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
        // The pair is replaced first, so a CR LF becomes one blank and not two. "Hello", CR LF,
        // "team" gives "Hello team...".
        Body.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
        Caption = Body.left(30) + QStringLiteral("...");
    }
    // Shown as written, not as an accelerator.
    return Caption.replace(u'&', QStringLiteral("&&"));
}

// Lays a template over the message being written. FMessage is overwritten first; the window's
// fields are then filled from it, keeping the recipients already entered and, if the template has
// none, the subject. The body comes last, as its variables take their values from those fields.
void TMessageEditForm::ApplyTemplate(TMessage& Template) {
    if (!FMessage) return;
    // The message's attachments may be made afresh below: the registered
    // list goes until step 7 registers the message's list again.
    if (FRegisteredAttachments) UnregisterAttachmentList(FRegisteredAttachments);
    // Cleared so that the old list is not unregistered a second time.
    FRegisteredAttachments = nullptr;
    // The template's fields over the message, which stays a draft in its folder.
    const qint64 Folder = FMessage->idFolder();
    // Assign may carry over the template's folder, so the folder number is saved before and put
    // back after.
    FMessage->Assign(Template, false);
    FMessage->SetidFolder(Folder);
    // The template's attachments (its inline pictures) as copies beside the
    // ones the user attached already.
    TAttachmentList& Own = Template.GetAttachments();
    // Loads just when nothing is in memory and the template has an id to load by.
    if (Own.Count() == 0 && Template.idItem() != 0) Own.Load(true);
    if (Own.Count() > 0) FMessage->GetAttachments().Assign(Own, false, true);
    // Priority.
    PriorityCB->setCurrentIndex(PriorityEntryOf(FMessage->GetPriority()));
    // The subject, unless the template has none.
    if (!FMessage->GetSubject().isEmpty()) SubjectCB->setEditText(FMessage->GetSubject());
    // The template's recipients after the ones already entered.
    const auto Append = [](TTagsFrame* Field, const QString& List) {
        // Without this a template with no recipients would leave a trailing comma behind the
        // entered ones.
        if (List.isEmpty()) return;
        const QString Old = Field->Tags();
        Field->SetTags(Old.isEmpty() ? List : Old + QStringLiteral(", ") + List);
    };
    // Since Assign the message holds the template's recipients, while those the user entered stand
    // only in the fields. This is where the two come together.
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
        // Needs the finished document, hence the wait for the editor above: the links are searched
        // in what it has loaded.
        UpdateVariables();
    }
    // The template's inline pictures show through the "cid:" handler.
    LoadAttachmentViews();
    // Makes up for the unregistering at the top, now that the list has its final content.
    RegisterShownAttachments();
    Changed();
}

// Focus on the subject decides before the text mode does, so the command works there in both
// modes.
void TMessageEditForm::InsertVariable(const QString& Name) {
    const QString Placeholder = TemplateVariablePlaceholder(Name);
    // Into the subject line while it has the focus.
    if (QLineEdit* Subject = SubjectCB->lineEdit(); Subject && Subject->hasFocus()) {
        // insert replaces a selection in the line, which is why InsTemplVarMIClick restores the
        // selection before it calls this.
        Subject->insert(Placeholder);
        return;
    }
    // Into plain text at the caret.
    if (FTextMode) {
        TextEd->textCursor().insertText(Placeholder);
        return;
    }
    // Into HTML: a link at the caret, its text made the value at once.
    if (TWebBrowser* Ed = GetHTMLEd()) {
        QTextCursor C = Ed->textCursor();
        InsertVariableLink(C, Name, GetVariableValue(Name));
        // textCursor hands out a copy, so the caret moves behind the link only when the copy is
        // set back.
        Ed->setTextCursor(C);
        UpdateVariables();
    }
}

// Brings the variable links of the HTML body up to the current field values. The flag turns away a
// call that arrives while links are being rewritten, as a second pass would work on positions the
// first is changing.
void TMessageEditForm::UpdateVariables() {
    if (FTextMode || !FHTMLEd || FUpdatingVariables) return;
    QTextDocument* D = nullptr;
    if (!FHTMLEd->GetDOM(D) || !D) return;
    FUpdatingVariables = true;
    try {
        bool Seen = false;
        const std::vector<int> Links = VariableLinkPositions(D);
        // From the end: a link replaced by markup moves none before it.
        for (auto It = Links.rbegin(); It != Links.rend(); ++It) {
            TVariableLink L;
            if (!VariableLinkAt(D, *It, L)) continue;
            // Kept to compare with below: a link is written only when its name or value differs,
            // so a refresh without news leaves the document alone.
            const TVariableLink Was = L;
            // A bare name the engine resolved against "about:".
            if (L.Name.startsWith(QLatin1String("about:"))) L.Name = L.Name.mid(6);
            // For the original's HTML body the placeholder means there is none. The link then
            // stays a link and is treated like the others.
            const QString Value = GetVariableValue(L.Name);
            // The link's text is its value as text: markup never equals it,
            // so an original's body is always taken over.
            if (L.Name == QLatin1String("Message.HTMLBody") && Value != TemplateVariablePlaceholder(L.Name)) {
                // The original's body becomes ordinary content.
                QTextCursor C(D);
                C.setPosition(*It);
                // A link takes up one position in the document. Selecting it makes insertHtml
                // replace it rather than add the body beside it.
                C.setPosition(*It + 1, QTextCursor::KeepAnchor);
                C.insertHtml(Value);
                continue;
            }
            // Set for links that remain links. If the original's body was the last one, the
            // variable style is switched off below.
            Seen = true;
            L.Value = Value;
            if (L.Name != Was.Name || L.Value != Was.Value) SetVariableLink(D, *It, L);
        }
        FHTMLEd->SetVariablesStyle(Seen);
    } catch (...) {
        // The exception ends here so that the flag is reset below. Left set, it would make later
        // refreshes return at once.
        LogCurrentException();
    }
    FUpdatingVariables = false;
}

// Selection and caret are read before the dialog opens, because the subject line may change them
// when the focus comes back. With characters 4 to 6 selected, they are selected again and the
// variable replaces them.
void TMessageEditForm::InsTemplVarMIClick() {
    QLineEdit* Subject = SubjectCB->lineEdit();
    const bool InSubject = Subject && Subject->hasFocus();
    const int Start = InSubject ? Subject->selectionStart() : -1;
    const int Length = InSubject ? Subject->selectedText().size() : 0;
    const int Caret = InSubject ? Subject->cursorPosition() : -1;
    QString Name;
    if (!SelectTemplateVariable(this, Name)) return;
    if (InSubject && Subject->hasFocus()) {
        if (Start >= 0) Subject->setSelection(Start, Length);
        else Subject->setCursorPosition(Caret);
    }
    InsertVariable(Name);
}

namespace {
// A template message as the folder menu sees it.
class TTemplateMenuEntry : public TMenuMailMessage {
public:
    // Holds the message without owning it. It belongs to FTemplates, so an entry must not be used
    // after that list is loaded again.
    explicit TTemplateMenuEntry(TMessage* M) : FMessage(M) {}
    qint64 MessageFolderID() const override { return FMessage->idFolder(); }
    QString MessageSubject() const override { return FMessage->GetSubject(); }
    QString MessageBodyText() const override { return FMessage->GetBodyText(); }
    TMessage* FMessage;
};
} // namespace

void TMessageEditForm::CreateTemplateCommands() {
    TemplatesMI = new QMenu(GetLangStr(1305), this);
    TemplatesMI->setObjectName(QStringLiteral("TemplatesMI"));
    ApplyTemplateSMI = TemplatesMI->addMenu(GetLangStr(6997));
    ApplyTemplateSMI->setObjectName(QStringLiteral("ApplyTemplateSMI"));
    // Filled when it opens, not here, so templates saved in the meantime show up.
    connect(ApplyTemplateSMI, &QMenu::aboutToShow, this, [this] { ApplyTemplateSMIPopup(ApplyTemplateSMI); });
    InsTemplVarMI = TemplatesMI->addAction(GetLangStr(6996));
    InsTemplVarMI->setObjectName(QStringLiteral("InsTemplVarMI"));
    connect(InsTemplVarMI, &QAction::triggered, this, [this] { InsTemplVarMIClick(); });
    TemplatesMI->addSeparator();
    SaveTemplateMI = TemplatesMI->addAction(GetLangStr(1300));
    SaveTemplateMI->setObjectName(QStringLiteral("SaveTemplateMI"));
    // Not added to TemplatesMI; it shares its handler with SaveTemplateMI.
    FileSaveTemplateMI = new QAction(GetLangStr(1303), this);
    FileSaveTemplateMI->setObjectName(QStringLiteral("FileSaveTemplateMI"));
    for (QAction* A : {SaveTemplateMI, FileSaveTemplateMI})
        connect(A, &QAction::triggered, this, [this] { FileSaveTemplateMIClick(); });
}

// Fills one level of the menu. Subfolders come back through TemplateFolderPopup when they open,
// and a chosen item leads to ApplyTemplate. Without an account the folder list is empty.
void TMessageEditForm::FillTemplateMenu(QMenu* Menu, qint64 idFolder) {
    if (!Menu) return;
    QList<const TMenuMailFolder*> Folders;
    if (FAccount)
        for (qsizetype i = 0; i < FAccount->Folders().Count(); ++i) Folders << FAccount->Folders().Get(i);
    QList<const TMenuMailMessage*> Messages;
    for (const auto& E : FTemplateEntries) Messages << E.get();
    FillFolderMenu(
        Menu, Folders, idFolder, Messages, [this](QMenu* Sub) { TemplateFolderPopup(Sub); },
        [this](QAction* Item) {
            // The downcast holds because the messages passed in come from FTemplateEntries, which
            // has no other entry type. Items that stand for no message are expected to give null.
            const auto* E = static_cast<const TTemplateMenuEntry*>(
                static_cast<const TMenuMailMessage*>(MenuItemData(Item).Object));
            if (!E) return;
            try {
                ApplyTemplate(*E->FMessage);
            } catch (const std::exception& Ex) {
                // Caught and shown here, since Qt does not support exceptions that leave a slot
                // and pass through its event loop.
                ShowMessageBoxOwned(this, QString::fromUtf8(Ex.what()), GetLangStr(80), MB_OK | MB_ICONERROR);
            }
        });
}

void TMessageEditForm::ApplyTemplateSMIPopup(QMenu* Menu) {
    try {
        const qint64 Templates = FAccount ? FAccount->GetSpecialFolders(mftTemplates) : 0;
        if (!FTemplates) FTemplates = std::make_unique<TMessageList>(ComposerDB());
        // The entries point into FTemplates and have to go before the list is loaded anew.
        FTemplateEntries.clear();
        FTemplates->LoadFromFolder(Templates, false, true, false);
        for (qsizetype i = 0; i < FTemplates->Count(); ++i)
            FTemplateEntries.push_back(std::make_unique<TTemplateMenuEntry>(FTemplates->Get(i)));
        // Must come before the menu is filled, which reads the account's folders.
        if (FAccount && FAccount->Folders().Count() == 0) FAccount->LoadFolders();
        FillTemplateMenu(Menu, Templates);
    } catch (...) {
        LogCurrentException();
    }
}

// Uses the entries and folders already loaded when the top menu opened; the submenu's own action
// carries the number of its folder.
void TMessageEditForm::TemplateFolderPopup(QMenu* Menu) {
    if (!Menu) return;
    FillTemplateMenu(Menu, MenuItemData(Menu->menuAction()).Tag);
}

void TMessageEditForm::FileSaveTemplateMIClick() {
    // The window closes only after a successful save, so a refused one leaves the text open for
    // editing.
    if (SaveMessage(false, true, true, false)) close();
}
