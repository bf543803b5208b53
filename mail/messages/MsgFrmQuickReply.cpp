// The reader's quick-reply panel: a short answer typed under the message and
// handed to the composer, which builds, stores and sends it without showing
// itself (a forward opens its window). Unsent text and files are kept per
// message in the drafts the mail preview shares.

#include "mail/messages/MsgFrm.h"

#include "core/db/schema/Database.h"
#include "core/platform/FormatText.h"
#include "core/platform/VexaError.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/settings/Startup.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UserPrompts.h"
#include "mail/messages/PGPKeys.h"
#include "mail/messages/WebBrowser.h"
#include "mail/model/ComposerSeam.h"
#include "mail/model/MailAccount.h"
#include "mail/model/Message.h"
#include "mail/window/MailFrm.h"
#include "mail/window/MessageWindowHooks.h"
#include "modules/frames/TagEditFrame.h"
#include "ui/foundation/ControlHelpers.h"
#include "ui/foundation/Localize.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// One item of the composer's comma text: quoted when it holds a comma or a quote.
QString QRCommaItem(const QString& Item) {
    // Quotes inside are doubled: a,b.txt becomes "a,b.txt" and x"y becomes "x""y", while a plain
    // name stays as it is.
    if (!Item.contains(u',') && !Item.contains(u'"')) return Item;
    QString Quoted = Item;
    Quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + Quoted + u'"';
}

// The addresses of an address header, each once.
QStringList QRAddressesOf(const QString& Text) {
    // Duplicates are found without regard to case, and the spelling met first is kept. Entries
    // without an address are left out.
    QStringList Out;
    for (const TEMailAddressItem& Item : ParseEMailAddressList(Text))
        if (!Item.Address.isEmpty() && !Out.contains(Item.Address, Qt::CaseInsensitive)) Out << Item.Address;
    return Out;
}

// Each draft is one list entry of the form id=value. The equals sign is part of the key, so id 12
// does not match an entry for 123, and the value may itself contain equals signs or line breaks.
// An empty result means there is no draft.
QString QRDraftOf(const QStringList& Drafts, qint64 ID) {
    const QString Key = QString::number(ID) + u'=';
    for (const QString& Line : Drafts)
        if (Line.startsWith(Key)) return Line.mid(Key.size());
    return QString();
}

// Replaces the message's entry, so there is at most one per id. An empty value only removes it.
void QRPutDraft(QStringList& Drafts, qint64 ID, const QString& Value) {
    const QString Key = QString::number(ID) + u'=';
    Drafts.removeIf([&](const QString& Line) { return Line.startsWith(Key); });
    if (!Value.isEmpty()) Drafts.append(Key + Value);
}

// Text and files are kept in two lists, and both have to go or a sent file would come back with
// the message.
void QRForgetDrafts(qint64 ID) {
    QRPutDraft(QuickReplyDraftTexts(), ID, QString());
    QRPutDraft(QuickReplyDraftAttachments(), ID, QString());
}

// Without a main window the answer is false; view mode 5 is the mail module.
bool QRMailModuleShown() {
    IMainWindow* Main = ShellMainWindow();
    return Main && Main->ViewMode() == 5;
}

// Files dragged over the panel: accepted unless the drag carries this very
// message (the program's own item drag names it).
class TQuickReplyDrops : public QObject {
public:
    // The form is the parent and deletes the filter, so FForm stays valid for the filter's
    // lifetime.
    explicit TQuickReplyDrops(TMessageForm& Form) : QObject(&Form), FForm(Form) {}

protected:
    bool eventFilter(QObject*, QEvent* Event) override {
        // Only the three drag events are handled; everything else goes on to the panel.
        if (Event->type() != QEvent::DragEnter && Event->type() != QEvent::DragMove && Event->type() != QEvent::Drop)
            return false;
        // Qt's drag-enter and drag-move events derive from QDropEvent, so this cast holds for all
        // three types.
        auto* Drop = static_cast<QDropEvent*>(Event);
        const QMimeData* Data = Drop->mimeData();
        const QString IDs = QString::fromLatin1(MailMessageIdsMimeType);
        // The ids arrive as comma text and are compared as whole items, so message 12 is not found
        // in a drag of 112.
        const bool Own = FForm.FMessage && Data->hasFormat(IDs) &&
                         QString::fromLatin1(Data->data(IDs)).split(u',').contains(QString::number(FForm.FMessage->idItem()));
        QStringList Files;
        for (const QUrl& U : Data->urls())
            if (U.isLocalFile()) Files << U.toLocalFile();
        // Returning true here as well ends the event, so the panel itself does not get to accept
        // what was refused.
        if (Own || Files.isEmpty()) {
            Drop->ignore();
            return true;
        }
        Drop->acceptProposedAction();
        // Enter and move have to be accepted too, or Qt would not deliver the drop, but only the
        // drop itself adds the files.
        if (Event->type() == QEvent::Drop) FForm.AddQRFiles(Files);
        return true;
    }

private:
    TMessageForm& FForm;
};

} // namespace

// Builds the panel's controls once and connects them; QuickReplyPnl and QuickReplySpl must exist
// already. Nothing here depends on a message: ArrangeQuickReply fills in draft, files, senders and
// keys for each one.
void TMessageForm::CreateQuickReply() {
    auto* Layout = new QHBoxLayout(QuickReplyPnl);
    Layout->setContentsMargins(ScaleByDPI(8), ScaleByDPI(4), ScaleByDPI(8), ScaleByDPI(4));
    QREditEd = new TTagEditFrame(QuickReplyPnl);
    QREditEd->setObjectName(QStringLiteral("QREditEd"));
    QREditEd->SetCapitalizeable(true);
    QREditEd->OnlyInternetLink = true;
    QREditEd->SetTextHint(GetLangStr(6150));
    QREditEd->OnExit = [this](TTagEditFrame*) { SaveQuickReplyDraft(); };
    Layout->addWidget(QREditEd, 1);
    connect(QREditEd->RichViewEdit(), &QTextEdit::textChanged, this, [this] { QRUpdateSendBtn(); });

    QRSendPnl = new QWidget(QuickReplyPnl);
    QRSendPnl->setObjectName(QStringLiteral("QRSendPnl"));
    auto* Side = new QVBoxLayout(QRSendPnl);
    Side->setContentsMargins(0, 0, 0, 0);
    QRReplyCB = new QComboBox(QRSendPnl);
    QRReplyCB->setObjectName(QStringLiteral("QRReplyCB"));
    // The order counts: QRSendQuoted reads the index, 0 for a reply, 1 for a reply to all and 2
    // for a forward.
    for (int ID : {6036, 6019, 6020}) QRReplyCB->addItem(GetLangStr(ID));
    QRReplyCB->setCurrentIndex(0);
    Side->addWidget(QRReplyCB);
    QRSenderCB = new QComboBox(QRSendPnl);
    QRSenderCB->setObjectName(QStringLiteral("QRSenderCB"));
    // The width follows the 16 characters set below and not the longest sender, which could
    // otherwise squeeze the editor.
    QRSenderCB->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    QRSenderCB->setMinimumContentsLength(16);
    Side->addWidget(QRSenderCB);
    auto* Buttons = new QHBoxLayout;
    QREncryptBtn = new QToolButton(QRSendPnl);
    QREncryptBtn->setObjectName(QStringLiteral("QREncryptBtn"));
    SetTag(QREncryptBtn, -4421);
    QREncryptBtn->setText(GetLangStr(4421));
    QREncryptBtn->setPopupMode(QToolButton::InstantPopup);
    auto* EncryptPM = new QMenu(QREncryptBtn);
    QREncryptMI = EncryptPM->addAction(GetLangStr(6261));
    QREncryptMI->setObjectName(QStringLiteral("QREncryptMI"));
    SetTag(QREncryptMI, -6261);
    QREncryptMI->setCheckable(true);
    QRSignMI = EncryptPM->addAction(GetLangStr(6267));
    QRSignMI->setObjectName(QStringLiteral("QRSignMI"));
    SetTag(QRSignMI, -6267);
    QRSignMI->setCheckable(true);
    QREncryptBtn->setMenu(EncryptPM);
    // Stays hidden until ArrangeQuickReply has found PGP keys.
    QREncryptBtn->hide();
    Buttons->addWidget(QREncryptBtn);
    Buttons->addStretch(1);
    QRSendBtn = new QToolButton(QRSendPnl);
    QRSendBtn->setObjectName(QStringLiteral("QRSendBtn"));
    SetTag(QRSendBtn, -6039);
    QRSendBtn->setText(GetLangStr(6039));
    QRSendBtn->setEnabled(false);
    connect(QRSendBtn, &QToolButton::clicked, this, [this] {
        // An exception must not leave a slot and enter Qt's event loop, so it is logged here and
        // the window stays open.
        try {
            QRSendBtnClick();
        } catch (...) {
            LogCurrentException();
        }
    });
    Buttons->addWidget(QRSendBtn);
    Side->addLayout(Buttons);
    QRFilesLab = new QLabel(QRSendPnl);
    QRFilesLab->setObjectName(QStringLiteral("QRFilesLab"));
    QRFilesLab->hide();
    Side->addWidget(QRFilesLab);
    Side->addStretch(1);
    Layout->addWidget(QRSendPnl);

    QuickReplyPnl->setAcceptDrops(true);
    QuickReplyPnl->installEventFilter(new TQuickReplyDrops(*this));

    // The splitter keeps the panel in bounds and remembers its height.
    connect(QuickReplySpl, &QSplitter::splitterMoved, this, [this] {
        // FQRArranging marks sizes set by the program, so only the user's own dragging is
        // corrected and remembered.
        if (FQRArranging || !QuickReplyPnl->isVisible()) return;
        const QList<int> Sizes = QuickReplySpl->sizes();
        const int Wanted = QuickReplyHeightInBounds(Sizes.value(1));
        if (Wanted != Sizes.value(1)) {
            FQRArranging = true;
            // The pages take up what the panel gives back, so the sum is unchanged: with sizes 300
            // and 200 and 150 wanted, the result is 350 and 150.
            QuickReplySpl->setSizes({Sizes.value(0) + Sizes.value(1) - Wanted, Wanted});
            FQRArranging = false;
        }
        // A panel dragged shut stores 0; ArrangeQuickReply raises that to the minimum, so the next
        // message shows it again.
        Settings::Layout::MsgQuickReplyHeight = Wanted;
    });
}

// Gives the allowed height for a wanted one. Below QRMinHeight the panel snaps shut (0); above, it
// leaves the pages 110 scaled pixels. Unscaled, a splitter of 500 with a handle of 5 allows 385,
// so 450 becomes 385. In a very low window the upper limit turns negative and the result is 0.
int TMessageForm::QuickReplyHeightInBounds(int Height) const {
    const int Total = QuickReplySpl->height();
    const int Upper = Total - QuickReplySpl->handleWidth() - ScaleByDPI(110);
    if (Height < QRMinHeight) return 0;
    return qMax(0, qMin(Height, Upper));
}

bool TMessageForm::QRTextMode() const {
    return QREditEd->TextMode;
}

// Gives the text to send: exactly as typed in text mode, else as HTML. An HTML editor holding only
// white space gives an empty string, since its markup alone would look like content.
QString TMessageForm::QRText() const {
    QTextEdit* Editor = QREditEd->RichViewEdit();
    if (QREditEd->TextMode) return Editor->toPlainText();
    if (Editor->toPlainText().trimmed().isEmpty()) return QString();
    return QTextDocumentFragment(Editor->document()).toHtml();
}

// Replaces the file list and its label, without saving a draft. ArrangeQuickReply relies on that
// when it loads one, and so does QRSendQuoted when it clears the panel after the draft was
// forgotten.
void TMessageForm::SetQRFiles(const QStringList& Files) {
    FQRFiles = Files;
    QStringList Names;
    for (const QString& F : Files) Names << QFileInfo(F).fileName();
    QRFilesLab->setText(Names.join(QStringLiteral(", ")));
    QRFilesLab->setToolTip(Files.join(u'\n'));
    QRFilesLab->setVisible(!Files.isEmpty());
    QRUpdateSendBtn();
}

// Adds files in the order given, skipping paths already listed, and saves at once because a drop
// need not move the focus out of the editor.
void TMessageForm::AddQRFiles(const QStringList& Files) {
    QStringList All = FQRFiles;
    for (const QString& F : Files)
        if (!All.contains(F)) All << F;
    SetQRFiles(All);
    SaveQuickReplyDraft();
}

void TMessageForm::QRUpdateSendBtn() {
    // Either text that is not just white space or a file is enough to send.
    QRSendBtn->setEnabled(!QREditEd->RichViewEdit()->toPlainText().trimmed().isEmpty() || !FQRFiles.isEmpty());
}

// Stores text and files under the message's id. Messages without a positive id are skipped, and so
// is a hidden panel: ArrangeQuickReply does not fill one, so its contents need not belong to this
// message.
void TMessageForm::SaveQuickReplyDraft() {
    if (!FMessage || FMessage->idItem() <= 0 || QuickReplyPnl->isHidden()) return;
    const qint64 ID = FMessage->idItem();
    QTextEdit* Editor = QREditEd->RichViewEdit();
    const bool Empty = Editor->toPlainText().trimmed().isEmpty();
    // Saved in the form in which ArrangeQuickReply loads it, plain in text mode and HTML
    // otherwise. White space alone removes the draft.
    QRPutDraft(QuickReplyDraftTexts(), ID, Empty ? QString() : QREditEd->TextMode ? Editor->toPlainText() : Editor->toHtml());
    QRPutDraft(QuickReplyDraftAttachments(), ID, FQRFiles.join(u'|'));
}

// Fills the sender list and preselects one. The identity the message was addressed to comes first,
// then the default identity of the fallback account, then the first entry.
void TMessageForm::FillQuickReplySenders() {
    if (!FMessage) return;
    if (AllAccounts->Count() == 0) AllAccounts->LoadAll();
    qint64 Found = 0;
    const QString Wanted = FMessage->GetRecipientFull().toLower();
    // Ends at the first account that knows a recipient. Account ids up to 100 are passed over, and
    // if FidAccNot is above 100 only that account is asked.
    for (qsizetype i = 0; i < AllAccounts->Count() && !Found; ++i) {
        TMailAccount* A = AllAccounts->Get(i);
        if (A->GetidAccount() <= 100) continue;
        if (FidAccNot > 100 && A->GetidAccount() != FidAccNot) continue;
        Found = A->FindIdentityID(Wanted);
    }
    TMailAccount* Fallback = nullptr;
    if (!Found) {
        // Used only when no identity matched: the account in FidAccNot if it is above 100, else
        // the default account. It may remain null, and then no entry matches below.
        if (FidAccNot > 100) Fallback = AllAccounts->FindAccount(FidAccNot);
        else if (MainDatabase()) Fallback = AllAccounts->FindAccount(GetDefAccountID(*MainDatabase()));
    }
    QString FallbackEmail;
    if (Fallback)
        if (TMailIdentity* D = Fallback->GetDefIdentity()) FallbackEmail = D->GetEmail();
    QRSenderCB->clear();
    bool Matched = false;
    for (qsizetype i = 0; i < AllAccounts->Count(); ++i) {
        TMailAccount* A = AllAccounts->Get(i);
        // The pseudo account and IMAP accounts without an Outbox cannot send.
        if (A->GetidAccount() <= 1 || (A->GetInProtocol() == 1 && !A->GetSpecialFolders(mftOutbox))) continue;
        TMailIdentityList& Identities = A->GetIdentities();
        for (qsizetype k = 0; k < Identities.Count(); ++k) {
            TMailIdentity* Identity = Identities.Get(k);
            // Each entry carries the address as its user data, the identity id in the next role
            // and the account id in the one after. QRSendBtnClick reads all three back, so the
            // roles must agree.
            QRSenderCB->addItem(Identity->GetFromText().trimmed(), Identity->GetEmail());
            QRSenderCB->setItemData(QRSenderCB->count() - 1, Identity->GetidIdentity(), Qt::UserRole + 1);
            QRSenderCB->setItemData(QRSenderCB->count() - 1, A->GetidAccount(), Qt::UserRole + 2);
            // With a match the identity id decides; without one, only the fallback account's
            // identity with the default address qualifies.
            const bool Take = Found ? Identity->GetidIdentity() == Found
                                    : A == Fallback && !FallbackEmail.isEmpty() &&
                                          Identity->GetEmail().compare(FallbackEmail, Qt::CaseInsensitive) == 0;
            // The first hit counts, so a later identity with the same address does not replace it.
            if (Take && !Matched) {
                QRSenderCB->setCurrentIndex(QRSenderCB->count() - 1);
                Matched = true;
            }
        }
    }
    if (!Matched && QRSenderCB->count() > 0) QRSenderCB->setCurrentIndex(0);
    QRSenderCB->setEnabled(QRSenderCB->count() > 1);
}

// Fits the panel to the message now shown. The text mode is set first because font and draft
// loading depend on it, and the senders are filled before the signing key is looked up for the
// chosen one.
void TMessageForm::ArrangeQuickReply(int FolderType) {
    Q_UNUSED(FolderType);
    if (QuickReplyPnl->isHidden() || !FMessage) return;
    // Plain text for a message without HTML, else the default mail font.
    const bool TextMode = FMessage->GetBodyHTML().isEmpty() && !FMessage->GetBodyText().isEmpty();
    QREditEd->TextMode = TextMode;
    QTextEdit* Editor = QREditEd->RichViewEdit();
    Editor->setAcceptRichText(!TextMode);
    if (TextMode) {
        // The reply is typed in the font in which the plain message is displayed.
        Editor->document()->setDefaultFont(TextMem->document()->defaultFont());
    } else {
        QFont F(Settings::MailDefFont::Name.Get());
        // Qt does not accept point sizes of 0 or less, hence the lower limit.
        F.setPointSize(qMax(1, Settings::MailDefFont::Size.Get()));
        // The style is a set of bits: 5, for example, is 1 + 4 and gives bold and underlined.
        const int Style = Settings::MailDefFont::Style.Get();
        F.setBold(Style & 1);
        F.setItalic(Style & 2);
        F.setUnderline(Style & 4);
        F.setStrikeOut(Style & 8);
        Editor->document()->setDefaultFont(F);
        QColor Colour = ToQColor(Settings::MailDefFont::Color.Get());
        // A colour that would vanish on the editor's background.
        const QColor Base = Editor->palette().color(QPalette::Base);
        if (Colour == Base) Colour = Editor->palette().color(QPalette::Text);
        QPalette P = Editor->palette();
        P.setColor(QPalette::Text, Colour);
        Editor->setPalette(P);
    }
    // Height and smallest useful height.
    QRMinHeight = Editor->fontMetrics().height() + QRSendBtn->sizeHint().height() + ScaleByDPI(38);
    const int Total = qMax(QuickReplySpl->height(), 1);
    const int Height = qMax(QRMinHeight, Settings::Layout::MsgQuickReplyHeight.Get());
    FQRArranging = true;
    // The pages get the rest: of 600 with a panel of 150 they keep 450. The limit of 1 avoids a
    // zero or negative size when the panel needs more than there is.
    QuickReplySpl->setSizes({qMax(1, Total - Height), Height});
    FQRArranging = false;
    // The draft of this message.
    const qint64 ID = FMessage->idItem();
    const QString Draft = QRDraftOf(QuickReplyDraftTexts(), ID);
    // The files of the previous message are still listed at this point, so textChanged would set
    // the send button from mixed data; it is updated once the files are loaded.
    Editor->blockSignals(true);
    if (TextMode) Editor->setPlainText(Draft);
    else Editor->setHtml(Draft);
    Editor->blockSignals(false);
    const QString Files = QRDraftOf(QuickReplyDraftAttachments(), ID);
    // An empty list is set as well, as it clears the previous message's files.
    SetQRFiles(Files.isEmpty() ? QStringList() : Files.split(u'|', Qt::SkipEmptyParts));
    FillQuickReplySenders();
    // A failure to read the keys is logged and counts as having none, so the panel works on
    // without its PGP button.
    bool HasKeys = false;
    if (TDatabase* Main = MainDatabase()) {
        try {
            TPGPKeyList Keys(*Main);
            Keys.LoadAll();
            HasKeys = Keys.Count() > 0;
        } catch (...) {
            LogCurrentException();
        }
        // While encryption is on, signing follows the sender: checked if the chosen address has a
        // signing key, unchecked if not.
        if (HasKeys && QREncryptMI->isChecked())
            QRSignMI->setChecked(!MessageWindows::FindPGPSigningKey(*Main, QRSenderCB->currentData().toString()).isEmpty());
    }
    QREncryptBtn->setVisible(HasKeys);
    QRUpdateSendBtn();
}

// The draft is saved before the setting changes, since SaveQuickReplyDraft does nothing once the
// panel is hidden. The message is then shown again to apply the new setting.
void TMessageForm::ViewQuickReplyExecute() {
    SaveQuickReplyDraft();
    Settings::MsgView::ShowQuickReply = !Settings::MsgView::ShowQuickReply.Get();
    ViewQuickReply->setChecked(Settings::MsgView::ShowQuickReply.Get());
    if (FMessage) ShowBodyTimerTimer();
}

// Checks the reply in steps, each of which may end the sending: vanished files, missing public
// keys, a missing signing key, a forgotten attachment. The values then go to QRSendQuoted, which
// does the sending.
void TMessageForm::QRSendBtnClick() {
    if (!FMessage || FMessages->Count() == 0) return;
    const qint64 ID = FMessages->Get(0)->idItem();
    // With an empty sender list both ids are 0 and the address is empty.
    const qint64 idIdentity = QRSenderCB->currentData(Qt::UserRole + 1).toLongLong();
    const qint64 IdentityAccount = QRSenderCB->currentData(Qt::UserRole + 2).toLongLong();
    const QString IdentityEmail = QRSenderCB->currentData().toString();
    // Files that went away since they were dropped are named, not lost silently.
    if (DropVanishedQRFiles() && QREditEd->RichViewEdit()->toPlainText().trimmed().isEmpty() && FQRFiles.isEmpty())
        return;
    const QString Text = QRText();
    TDatabase* Main = MainDatabase();

    if (QREncryptMI->isChecked() && Main) {
        // The Reply-To list stands for the sender unless it only repeats it.
        const QString From = FMessage->GetFromAddress();
        QStringList To = QRAddressesOf(FMessage->HeaderValue(QStringLiteral("Reply-To")));
        // A Reply-To that merely repeats the sender, in whatever case, is replaced by the sender's
        // address. One other address, or several, take the sender's place in the key check.
        if (To.isEmpty() || (To.size() == 1 && To.first().compare(From, Qt::CaseInsensitive) == 0)) To = QStringList{From};
        QStringList Missing;
        for (const QString& Address : To + QRAddressesOf(FMessage->GetCC()) + QRAddressesOf(FMessage->GetBCC()))
            if (!Address.isEmpty() && MessageWindows::FindPGPPublicKey(*Main, Address).isEmpty() &&
                !Missing.contains(Address, Qt::CaseInsensitive))
                Missing << Address;
        if (!Missing.isEmpty()) {
            // OK opens the key window and sends nothing. Any other answer goes on with encryption
            // switched off.
            if (ShowMessageBoxOwned(this, Format(GetLangStr(6246), {Missing.join(QStringLiteral(", "))}), GetLangStr(81),
                                    MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
                MessageWindows::ShowPGPKeysForm();
                return;
            }
            QREncryptMI->setChecked(false);
        }
    }
    if (QRSignMI->isChecked() && Main && MessageWindows::FindPGPSigningKey(*Main, IdentityEmail).isEmpty()) {
        if (ShowMessageBoxOwned(this, Format(GetLangStr(6247), {IdentityEmail}), GetLangStr(81),
                                MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
            MessageWindows::ShowPGPKeysForm();
            return;
        }
        // Unchecked before QRSendQuoted reads it, so no signature is requested without a key.
        QRSignMI->setChecked(false);
    }
    if (Settings::Mail::CheckForMissingAttachments.Get() && FQRFiles.isEmpty()) {
        QStringList Words = Settings::Mail::MailAttachmentsKeywords.Get();
        if (Words.isEmpty())
            Words = {QStringLiteral("file"), QStringLiteral("attach"), QStringLiteral("CV"),
                     QStringLiteral("application letter")};
        // Upper case on both sides makes the search ignore case. It looks for parts of words, so
        // the keyword file is also found in profile.
        const QString Upper = QREditEd->RichViewEdit()->toPlainText().toUpper();
        for (const QString& Word : Words) {
            if (Word.isEmpty() || !Upper.contains(Word.toUpper())) continue;
            if (ShowMessageBoxOwned(this, GetLangStr(6096), GetLangStr(81), MB_YESNO | MB_ICONWARNING) != IDYES) return;
            // One question is enough, however many keywords occur.
            break;
        }
    }
    // Disabled before the waiting events run, so that the button is redrawn and a second click
    // cannot send the reply twice.
    QRSendBtn->setEnabled(false);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    QList<QPair<QString, QString>> Values{{QStringLiteral("Ident"), QString::number(idIdentity)},
                                          {QStringLiteral("Text"), TMailForm::QuickReplyText(Text)},
                                          {QStringLiteral("Files"), QRFilesValue()}};
    QRSendQuoted(Values, ID, IdentityAccount);
}

// Sends the reply once the selection quote is known, and may therefore run twice. If the web view
// has to be asked, the first run stops and the callback starts a second with the same values; ids
// and values are passed by value for that reason.
void TMessageForm::QRSendQuoted(QList<QPair<QString, QString>> Values, qint64 ID, qint64 IdentityAccount) {
    // The answer can arrive after the window was closed; the guarded pointer is null then.
    QPointer<TMessageForm> Self(this);
    const auto Unquoted = Values;
    if (!AddSelectionQuote(Values, [Self, Unquoted, ID, IdentityAccount] {
            if (Self) Self->QRSendQuoted(Unquoted, ID, IdentityAccount);
        }))
        return;
    // Added only after the quote step, so a repeated run does not add them a second time.
    if (QREncryptMI->isChecked()) Values.append({QStringLiteral("Encrypt"), QStringLiteral("1")});
    if (QRSignMI->isChecked()) Values.append({QStringLiteral("Sign"), QStringLiteral("1")});

    const int Kind = QRReplyCB->currentIndex();
    const TReplyType ReplyType = Kind == 2 ? rtForward : Kind == 1 ? rtReplyToAll : rtReply;
    // The flag is shared by all windows and is reset here so that an earlier failure is not taken
    // for one of this reply.
    MessageWindows::QuickSendFailed = false;
    QPointer<TMessageForm> Alive(this);
    OpenMessageEditor(IdentityAccount, FidAccNot, 0, ID, ReplyType, TMailForm::QuickReplyParams(Values));
    // The reader may be deleted while the composer works, and from here on its members would be
    // invalid.
    if (!Alive) return;
    // A forward opens its own window, which must not end up behind the reader.
    if (ReplyType != rtForward) BringWindowToFront(this);
    // On failure text, files and draft stay as they are, and the user can send again.
    if (MessageWindows::QuickSendFailed) {
        QRSendBtn->setEnabled(true);
        return;
    }
    ForgetQuickReply(ID);
    SetQRFiles({});
    // Cleared before the focus moves: leaving the editor saves a draft, which would otherwise
    // bring the sent text back.
    QREditEd->RichViewEdit()->clear();
    QRUpdateSendBtn();
    if (ReplyType != rtForward) {
        if (HTML->isVisible() && HTML->focusPolicy() != Qt::NoFocus) HTML->setFocus();
        else if (TextMem->isVisible()) TextMem->setFocus();
        else QRSenderCB->setFocus();
    }
}

// Takes files that no longer exist off the list and names them to the user. Returns true if there
// were any; QRSendBtnClick then stops only if neither text nor a file is left.
bool TMessageForm::DropVanishedQRFiles() {
    QStringList Kept, Gone;
    for (const QString& F : FQRFiles) (QFileInfo::exists(F) ? Kept : Gone) << F;
    if (Gone.isEmpty()) return false;
    SetQRFiles(Kept);
    // Saves the shortened list, so the vanished files do not return with the draft.
    SaveQuickReplyDraft();
    ShowMessageBoxOwned(this, Format(GetLangStr(6215), {Gone.join(QStringLiteral(", "))}), GetLangStr(81),
                        MB_OK | MB_ICONWARNING);
    return true;
}

QString TMessageForm::QRFilesValue() const {
    QStringList Files;
    for (const QString& F : FQRFiles) Files << QRCommaItem(F);
    return Files.join(u',');
}

// Adds the selected part of the message as CustomQuote. True means Values is complete and the
// caller may go on. False means it must stop, because the web view's answer is pending; Again runs
// when that arrives, provided the same message is still shown.
bool TMessageForm::AddSelectionQuote(QList<QPair<QString, QString>>& Values, const std::function<void()>& Again) {
    if (!Settings::Mail::QuoteSelected.Get()) return true;
    // Stands for an answer without a selection. It tells that case from an FCustomQuote that is
    // empty because nobody has asked yet, which would lead to asking over and over.
    const QString Empty = QStringLiteral("$$$empty$$$");
    QString Quote;
    if (WebViewShown()) {
        // The engine answers the page's selection later; the command then
        // runs again with it.
        if (FCustomQuote.isEmpty()) {
            // A request is already on its way and will run the command itself, so a second one is
            // not made.
            if (FCustomQuoteAsked) return false;
            FCustomQuoteAsked = true;
            QPointer<TMessageForm> Self(this);
            const qint64 Asked = FMessage ? FMessage->idItem() : 0;
            HTML2->RunScript(QStringLiteral("getHTMLOfSelection()"), [Self, Asked, Again, Empty](const QVariant& Result) {
                if (!Self) return;
                Self->FCustomQuoteAsked = false;
                // Another message shown meanwhile: its answer is no quote of it.
                if (!Self->FMessage || Self->FMessage->idItem() != Asked) return;
                const QString HTML = Result.toString();
                Self->FCustomQuote = HTML.isEmpty() ? Empty : HTML;
                Again();
                // Again normally uses up the quote, but may also close the window, hence the new
                // test. Clearing here keeps a quote that was not used from reaching a later reply.
                if (Self) Self->FCustomQuote.clear();
            });
            return false;
        }
        if (FCustomQuote != Empty) Quote = FCustomQuote;
        // Used once: the next reply asks for the selection again.
        FCustomQuote.clear();
    } else if (TextMem->isVisible()) {
        Quote = TextMem->textCursor().selectedText();
    } else if (HTML->isVisible() && HTML->CanCopy()) {
        Quote = HTML->GetSelHTML();
    }
    // Without a selection no entry is added, and the composer gets no CustomQuote at all.
    if (!Quote.isEmpty()) Values.append({QStringLiteral("CustomQuote"), Quote});
    return true;
}

// Drops the drafts after sending. Ids of 0 or less have none, as SaveQuickReplyDraft skips them.
// The mail module is refreshed if shown, because its preview uses the same drafts.
void TMessageForm::ForgetQuickReply(qint64 idMessage) {
    if (idMessage > 0) QRForgetDrafts(idMessage);
    if (QRMailModuleShown()) UpdateActiveFormData();
}
