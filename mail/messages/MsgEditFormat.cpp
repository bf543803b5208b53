// The composer's HTML editor rules: Tab, the Backspace after a template
// variable, emoji wrapped in their own font while typing and the default
// font kept in an emptied document.
#include "mail/messages/MsgEditFrm.h"

#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "mail/messages/MsgEditText.h"
#include "mail/messages/WebBrowser.h"
#include "modules/editor/spelling/AddictLiveRichEdit.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "mail/model/MailAccount.h"
#include "mail/window/TagsFr.h"
#include "ui/foundation/pickers/SelContEmailDlg.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeMessage.h"
#include "ui/foundation/SystemColors.h"

#include "core/settings/SettingsCatalogue.h"
#include "core/utils/Clipboard.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "core/utils/LangText.h"
#include "ui/foundation/markup/EditHelpers.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr int VK_BACK = 8;
constexpr int VK_TAB = 9;
constexpr int VK_RETURN = 13;
constexpr int VK_INSERT = 45;
constexpr int VK_DELETE = 46;

const QString EmojiFace = QStringLiteral("Segoe UI Emoji");

// Hands the subject line's keys to the composer.
class TSubjectKeys : public QObject {
public:
    TSubjectKeys(TMessageEditForm* Form, QObject* Parent) : QObject(Parent), FForm(Form) {}
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::KeyPress) return FForm->SubjectKeyPress(static_cast<QKeyEvent*>(Event));
        if (Event->type() == QEvent::KeyRelease) FForm->SubjectKeyUp(static_cast<QKeyEvent*>(Event));
        return false;
    }
    TMessageEditForm* FForm;
};

} // namespace

void InstallSubjectKeys(TMessageEditForm* Form, QComboBox* Subject) {
    if (Subject->lineEdit()) Subject->lineEdit()->installEventFilter(new TSubjectKeys(Form, Subject->lineEdit()));
}

bool TMessageEditForm::SubjectKeyPress(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Backspace) {
        FDontCapitalizeSubj = true;
        return false;
    }
    const QString Typed = Event->text();
    if (Typed.size() != 1 || !Typed[0].isPrint()) return false;
    QLineEdit* Line = SubjectCB->lineEdit();
    bool Handled = false;
    if (Line && Settings::Options::CapitalizeFirstLetter.Get() && !FDontCapitalizeSubj) {
        QChar Key = Typed[0];
        if (Key.isLetter() && AutoCapitalizeEditKey(Line, Key)) {
            Line->insert(QString(Key));
            Handled = true;
        }
    }
    FDontCapitalizeSubj = false;
    return Handled;
}

void TMessageEditForm::SubjectKeyUp(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Delete) FDontCapitalizeSubj = true;
}

bool KeepMailFontInEmptiedDocument(TWebBrowser& Ed) {
    // An emptied document keeps the default font for what is typed next.
    QTextDocument* D = Ed.document();
    if (D->blockCount() != 1 || !D->firstBlock().text().remove(QChar(0x200B)).isEmpty()) return false;
    const QString Name = Settings::MailDefFont::Name.Get();
    QTextCharFormat Default;
    if (!Name.isEmpty()) Default.setFontFamilies(QStringList{Name});
    if (Settings::MailDefFont::Size.Get() > 0) Default.setFontPointSize(Settings::MailDefFont::Size.Get());
    if (Settings::MailDefFont::Color.Get() != 0) Default.setForeground(ToQColor(Settings::MailDefFont::Color.Get()));
    const QTextCharFormat Now = Ed.currentCharFormat();
    if (Now.fontFamilies() == Default.fontFamilies() &&
        (!Default.hasProperty(QTextFormat::FontPointSize) || Now.fontPointSize() == Default.fontPointSize()))
        return false;
    QTextCursor Start(D);
    Start.setBlockCharFormat(Default);
    Ed.setTextCursor(Start);
    Ed.setCurrentCharFormat(Default);
    return true;
}

bool MoveCaretIntoQuotation(TWebBrowser& Ed) {
    // Delete at the end of a line before a quotation works inside the
    // quotation instead of pulling its first line out of it.
    QTextCursor C = Ed.textCursor();
    if (C.hasSelection() || !C.atBlockEnd()) return false;
    const QTextBlock Next = C.block().next();
    if (!Next.isValid() || Next.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) <=
                               C.blockFormat().intProperty(QTextFormat::BlockQuoteLevel))
        return false;
    C.setPosition(Next.position());
    Ed.setTextCursor(C);
    return true;
}

bool BreakOutOfQuotation(TWebBrowser& Ed) {
    // Enter inside a quotation: the quotation is split around an empty line
    // in the default font, taken back by one undo.
    QTextCursor C = Ed.textCursor();
    const QTextBlockFormat Quote = C.blockFormat();
    if (C.hasSelection() || Quote.intProperty(QTextFormat::BlockQuoteLevel) <= 0) return false;
    C.beginEditBlock();
    C.insertBlock(Quote, C.charFormat());
    C.insertBlock(Quote, C.charFormat());
    C.movePosition(QTextCursor::PreviousBlock);
    QTextBlockFormat Plain;
    C.setBlockFormat(Plain);
    QTextCharFormat Default;
    const QString Name = Settings::MailDefFont::Name.Get();
    if (!Name.isEmpty()) Default.setFontFamilies(QStringList{Name});
    if (Settings::MailDefFont::Size.Get() > 0) Default.setFontPointSize(Settings::MailDefFont::Size.Get());
    C.setBlockCharFormat(Default);
    C.insertText(QString(QChar(0x200B)), Default);
    C.endEditBlock();
    Ed.setTextCursor(C);
    return true;
}

void TMessageEditForm::HTMLEdKeyDown(int& Key, Qt::KeyboardModifiers Shift) {
    if (!FHTMLEd) return;
    try {
        if (Key == VK_BACK && !(Shift & (Qt::ControlModifier | Qt::AltModifier))) {
            // A template variable link before the caret goes as a whole.
            QTextCursor C = FHTMLEd->textCursor();
            if (!C.hasSelection() && C.position() > 0) {
                const QTextCharFormat F = C.charFormat();
                if (F.isAnchor() && F.anchorHref().startsWith(QLatin1String("var:"), Qt::CaseInsensitive)) {
                    const QString Href = F.anchorHref();
                    int Start = C.position();
                    QTextCursor Probe(FHTMLEd->document());
                    while (Start > C.block().position()) {
                        Probe.setPosition(Start - 1);
                        Probe.setPosition(Start, QTextCursor::KeepAnchor);
                        if (Probe.charFormat().anchorHref() != Href) break;
                        --Start;
                    }
                    C.setPosition(Start, QTextCursor::KeepAnchor);
                    C.removeSelectedText();
                    FHTMLEd->setTextCursor(C);
                    Key = 0;
                    return;
                }
            }
        }
        if (Key == VK_DELETE && !(Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) &&
            !FHTMLEd->IsControlSelection()) {
            MoveCaretIntoQuotation(*FHTMLEd);
            return;
        }
        if (Key == VK_RETURN && !(Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
            if (BreakOutOfQuotation(*FHTMLEd)) {
                Key = 0;
                return;
            }
        }
        // Ctrl+V and Shift+Ins are the window's Paste: files and pictures too.
        const Qt::KeyboardModifiers Mods = Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if ((Key == 'V' && Mods == Qt::ControlModifier) || (Key == VK_INSERT && Mods == Qt::ShiftModifier)) {
            EditPasteClick();
            Key = 0;
            return;
        }
        if (Key == VK_TAB && !(Shift & (Qt::ControlModifier | Qt::AltModifier))) {
            FHTMLEd->InsertHTML(QStringLiteral("&nbsp;&nbsp;&nbsp; "));
            Key = 0;
        }
    } catch (...) {
        LogCurrentException();
    }
}

bool TMessageEditForm::IsSpellingWordEnd(QChar Typed) {
    static const QString WordEnds = QStringLiteral("\t\r !\"'(),.:<>?");
    return !Typed.isNull() && WordEnds.contains(Typed);
}

void TMessageEditForm::HTMLEdKeyPress(QChar Typed) {
    // A word just ended: the live speller checks it now rather than at the
    // next paint, so the mark is there as soon as the word is.
    if (!IsSpellingWordEnd(Typed) || !FHTMLEd || FTextMode || !FREHunSpell) return;
    if (FREHunSpell->Control() != FHTMLEd || !FREHunSpell->LiveSpelling()) return;
    try {
        if (TAddictRichEditSubclass* Live = FREHunSpell->LiveSpeller()) Live->PaintSpellingMarks();
    } catch (...) {
        LogCurrentException();
    }
}

void TMessageEditForm::HTMLEdChange() {
    if (FHTMLChanging) {
        FHTMLChanging = false;
        return;
    }
    if (!FHTMLEd || !FHTMLEd->HasDocument()) return;
    try {
        QTextCursor C = FHTMLEd->textCursor();
        if (!C.hasSelection()) {
            // The emoji that end the word before the caret take their font.
            const QTextBlock Block = C.block();
            const QString Before = Block.text().left(C.position() - Block.position());
            const qsizetype Run = TrailingEmojiRun(Before);
            if (Run >= 0) {
                QTextCursor E(FHTMLEd->document());
                E.setPosition(Block.position() + int(Run));
                E.setPosition(C.position(), QTextCursor::KeepAnchor);
                QTextCursor Last(FHTMLEd->document());
                Last.setPosition(C.position());
                if (!Last.charFormat().fontFamilies().toStringList().contains(EmojiFace)) {
                    // The change this makes is not handled again (the change
                    // sink may also hold it back while this handler runs).
                    FHTMLChanging = true;
                    QTextCharFormat Face;
                    Face.setFontFamilies(QStringList{EmojiFace});
                    E.mergeCharFormat(Face);
                    FHTMLChanging = false;
                    // What follows is typed in the text's own font again.
                    QTextCharFormat After = E.charFormat();
                    After.setFontFamilies(Block.charFormat().fontFamilies().toStringList());
                    FHTMLEd->setCurrentCharFormat(After);
                }
            }
        }
        KeepMailFontInEmptiedDocument(*FHTMLEd);
    } catch (...) {
        LogCurrentException();
    }
}

// --- the subject list ----------------------------------------------------------------

void TMessageEditForm::SubjectCBDropDown() {
    QStringList Recent = Settings::Mail::MailSubject.Get();
    if (Recent.size() > 10) {
        Recent = Recent.mid(0, 10);
        Settings::Mail::MailSubject = Recent;
    }
    const QString Text = SubjectCB->currentText();
    QStringList Items = Settings::Mail::MailPinnedSubject.Get() + Recent;
    if (!Text.isEmpty()) {
        Items.removeAll(Text);
        Items.prepend(Text);
    }
    const QSignalBlocker Quiet(SubjectCB);
    SubjectCB->clear();
    SubjectCB->addItems(Items);
    SubjectCB->addItem(GetLangStr(6233) + QStringLiteral("..."));
    SubjectCB->setCurrentIndex(Text.isEmpty() ? -1 : 0);
    SubjectCB->setEditText(Text);
    FLastSubjIndex = SubjectCB->currentIndex();
}

void TMessageEditForm::SubjectCBClick(int Index) {
    if (Index < 0 || Index != SubjectCB->count() - 1) return;
    // The manage entry is no subject: the one before stays.
    {
        const QSignalBlocker Quiet(SubjectCB);
        const QString Text = FLastSubjIndex >= 0 ? SubjectCB->itemText(FLastSubjIndex) : QString();
        SubjectCB->setCurrentIndex(FLastSubjIndex);
        SubjectCB->setEditText(Text);
    }
    UpdateCaption();
    ManageSubjects();
}

// --- font size steps -----------------------------------------------------------------

void TMessageEditForm::FontSizeUpExecute() {
    if (!FHTMLEd || !FHTMLEd->CanSetFontHTMLSize()) return;
    const int Size = FHTMLEd->GetFontHTMLSize();
    if (Size != 0) {
        if (Size < 7) FHTMLEd->SetFontHTMLSize(quint8(Size + 1));
        return;
    }
    const int Default = Settings::MailDefFont::Size.Get();
    for (int I = 0; I < 7; ++I)
        if (HTMLFontSizePoints[I] > Default) {
            FHTMLEd->SetFontHTMLSize(quint8(I + 1));
            return;
        }
}

void TMessageEditForm::FontSizeDownExecute() {
    if (!FHTMLEd || !FHTMLEd->CanSetFontHTMLSize()) return;
    const int Size = FHTMLEd->GetFontHTMLSize();
    if (Size != 0) {
        if (Size > 1) FHTMLEd->SetFontHTMLSize(quint8(Size - 1));
        return;
    }
    const int Default = Settings::MailDefFont::Size.Get();
    for (int I = 6; I >= 0; --I)
        if (HTMLFontSizePoints[I] < Default) {
            FHTMLEd->SetFontHTMLSize(quint8(I + 1));
            return;
        }
}

// --- the sender ----------------------------------------------------------------------

namespace {

const QString SignaturePlaceholder = QStringLiteral("____signature_placeholder____");
const QString SignatureStartMark = QStringLiteral("<!--signature_start-->");
const QString SignatureEndMark = QStringLiteral("<!--signature_end-->");

} // namespace

bool TMessageEditForm::RemoveSignature() {
    if (FTextMode) {
        RemovePlainSignature();
        return true;
    }
    if (!FHTMLEd) return false;
    // Redraw stays off until the new signature is in; the caret comes back.
    FHTMLEd->setUpdatesEnabled(false);
    FSigCaret = FHTMLEd->GetSelStart();
    QString HTML = FHTMLEd->Source();
    const qsizetype Start = HTML.indexOf(SignatureStartMark);
    const qsizetype End = Start < 0 ? -1 : HTML.indexOf(SignatureEndMark, Start);
    const qsizetype Quote = FQuoteBegin.isEmpty() ? -1 : HTML.indexOf(FQuoteBegin);
    if (End >= 0) {
        HTML.replace(Start, End + SignatureEndMark.size() - Start, SignaturePlaceholder);
    } else if (Quote >= 0) {
        // The line break nearest before the quote gives way to it.
        const qsizetype Break = HTML.left(Quote).lastIndexOf(QLatin1String("<br>"), -1, Qt::CaseInsensitive);
        if (Break >= 0) {
            HTML.replace(Break, 4, SignaturePlaceholder);
        } else {
            const qsizetype Body = HTML.indexOf(QLatin1String("<body"), 0, Qt::CaseInsensitive);
            const qsizetype BodyEnd = Body < 0 ? -1 : HTML.indexOf(u'>', Body);
            HTML.insert(BodyEnd < 0 ? 0 : BodyEnd + 1, SignaturePlaceholder);
        }
    } else {
        const qsizetype BodyClose = HTML.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
        HTML.insert(BodyClose < 0 ? HTML.size() : BodyClose, SignaturePlaceholder);
    }
    FHTMLEd->SetSource(HTML);
    return true;
}

void TMessageEditForm::FromCBChange(int Index) {
    if (Index < 0 || Index >= FromCB->count() || !FMessage) return;
    auto* Id = static_cast<TMailIdentity*>(FromCB->itemData(Index).value<void*>());
    if (!Id) return;
    // The new sender's default signature; where the message is kept.
    FSigIndex = -1;
    const qint64 Folder = FMessage->idFolder();
    FTemplate = FAccount && Folder != 0 && Folder == FAccount->GetSpecialFolders(mftTemplates);
    const bool InDrafts = FAccount && Folder != 0 && Folder == FAccount->GetSpecialFolders(mftDrafts);
    // The old signature goes; the sender's account and identity.
    RemoveSignature();
    FidAccount = Id->GetidAccount();
    FAccount = FAccounts->FindAccount(FidAccount);
    FidIdentity = Id->GetidIdentity();
    FOwnAddress = Id->GetEmail();
    // A template or draft moves to the sender's account's folder of that kind;
    // an identity of an account this window does not know keeps the folder.
    if (!FAccount) {
        AddLog(QStringLiteral("Composer: the account %1 of the chosen sender is not loaded; the folder stays").arg(FidAccount));
    } else if (FTemplate) {
        if (const qint64 T = FAccount->GetSpecialFolders(mftTemplates)) FMessage->SetidFolder(T);
    } else if (InDrafts) {
        if (const qint64 D = FAccount->GetSpecialFolders(mftDrafts)) FMessage->SetidFolder(D);
    }
    // The new signature where the old one was.
    InsertSignatureAtPlaceholder();
    FModified = true;
    // Templates apply only from an account that has a Templates folder
    // (none at all for a sender whose account is not loaded).
    if (ApplyTemplateSMI) ApplyTemplateSMI->setEnabled(FAccount && FAccount->GetSpecialFolders(mftTemplates) != 0);
    // The read-receipt request follows the sender's identity.
    FMessage->Msg().Root().SetHeader("Disposition-Notification-To",
                                     Id->GetAlwaysRequestReadReceipt() ? Id->GetFromText().toUtf8() : QByteArray());
    ReadReceiptUpdate();
}

// --- the recipient picker ----------------------------------------------------------------

void TMessageEditForm::RecipBtnClick() {
    QString To = ToTF->Tags(), Cc = CcTF->Tags(), Bcc = BccTF->Tags();
    if (!SelectContactEmails(this, To, Cc, Bcc, false)) return;
    ToTF->SetTags(To);
    CcTF->SetTags(Cc);
    BccTF->SetTags(Bcc);
    Changed();
}

// --- paste as quotation ----------------------------------------------------------------

void TMessageEditForm::PasteAsQuoteExecute() {
    if (FTextMode) {
        const QString Text = GetClipboardText();
        if (Text.isEmpty()) return;
        QStringList Lines = QString(Text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(u'\n');
        for (QString& L : Lines) L.prepend(u'>');
        QTextCursor C = TextEd->textCursor();
        C.insertText(Lines.join(u'\n'));
        TextEd->setTextCursor(C);
        return;
    }
    if (!FHTMLEd) return;
    QString Fragment = GetClipboardHTML();
    if (Fragment.isEmpty()) {
        // Plain text is text, never markup.
        Fragment = GetClipboardText().toHtmlEscaped();
        Fragment.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(u'\n', QLatin1String("<br>"));
    }
    if (Fragment.isEmpty()) return;
    const QString Quote = QStringLiteral("<BLOCKQUOTE style=\"PADDING-RIGHT:0px;PADDING-LEFT:5px;MARGIN-LEFT:5px;"
                                         "BORDER-LEFT:#0000ff 2px solid;MARGIN-RIGHT:0px\">") +
                          Fragment + QStringLiteral("</BLOCKQUOTE>");
    if (!FHTMLEd->CanInsertHTML()) return;
    // The document merges the first pasted block into the line at the caret,
    // which would lose the quotation there: the quotation starts a line of
    // its own and its first line takes the quotation's format again.
    QTextBlockFormat QuoteFormat;
    {
        QTextDocument Scratch;
        Scratch.setHtml(QStringLiteral("<p>-</p>") + Quote);
        const QTextBlock Second = Scratch.begin().next();
        if (Second.isValid()) QuoteFormat = Second.blockFormat();
    }
    QTextCursor C = FHTMLEd->textCursor();
    C.beginEditBlock();
    C.removeSelectedText();
    if (!C.atBlockStart() || !C.block().text().isEmpty()) C.insertBlock();
    const int From = C.position();
    const int Level = C.blockFormat().intProperty(QTextFormat::BlockQuoteLevel);
    FHTMLEd->setTextCursor(C);
    FHTMLEd->SetSelHTML(Quote);
    C = FHTMLEd->textCursor();
    for (QTextBlock B = FHTMLEd->document()->findBlock(From); B.isValid() && B.position() <= C.position(); B = B.next()) {
        if (B.blockFormat().intProperty(QTextFormat::BlockQuoteLevel) > Level) continue;
        QTextCursor Line(B);
        QTextBlockFormat F = B.blockFormat();
        F.merge(QuoteFormat);
        F.setProperty(QTextFormat::BlockQuoteLevel, Level + 1);
        Line.setBlockFormat(F);
    }
    C.endEditBlock();
    FHTMLEd->setTextCursor(C);
}
