// The quick reply's text as it is handed to the composer, and the canned
// responses as shortcut actions.

#include "mail/window/MailFrm.h"

#include "core/db/schema/Database.h"
#include "core/platform/FormatText.h"
#include "core/items/Template.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/MainServices.h"

#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"
#include "mail/model/ComposerSeam.h"
#include "mail/window/MessageWindowHooks.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/UserPrompts.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QRegularExpression>
#include <QSet>

QString TMailForm::QuickReplyText(const QString& Text) {
    static const QRegularExpression white(QStringLiteral("<FONT color=\"#ffffff\""),
                                          QRegularExpression::CaseInsensitiveOption);
    QString out = Text;
    out.replace(white, QStringLiteral("<FONT color=\"#000000\""));
    return out;
}

void TMailForm::UpdateCannedShortcuts(QWidget* Owner) {
    TDatabase* db = MainDatabase();
    if (!db) return;
    if (!Owner) Owner = qobject_cast<QWidget*>(MainForm());
    if (!Owner) Owner = this;
    TTemplateList templates(*db);
    templates.Load(ttCannedResponse);
    QSet<qint32> done;
    for (QAction* a : Owner->actions()) {
        if (!a->objectName().startsWith(QLatin1String("CRAction"))) continue;
        const qint32 id = a->property("Tag").toInt();
        TTemplate* t = templates.FindTemplate(id);
        if (!t) {
            Owner->removeAction(a);
            delete a;
            continue;
        }
        a->setText(t->Name());
        a->setShortcut(ShortCutToKeySequence(t->CannedResponseShortcut()));
        done.insert(id);
    }
    for (qsizetype i = 0; i < templates.Count(); ++i) {
        TTemplate* t = templates.Get(i);
        if (done.contains(t->idTemplate())) continue;
        auto* a = new QAction(t->Name(), Owner);
        a->setObjectName(QStringLiteral("CRAction") + QString::number(t->idTemplate()));
        a->setProperty("Tag", t->idTemplate());
        a->setShortcut(ShortCutToKeySequence(t->CannedResponseShortcut()));
        a->setShortcutContext(Qt::WindowShortcut);
        const qint32 id = t->idTemplate();
        QObject::connect(a, &QAction::triggered, Owner, [id] {
            // The response may have gone since the action was made.
            TDatabase* db = MainDatabase();
            if (!db) return;
            TTemplateList check(*db);
            check.Load(ttCannedResponse);
            if (check.FindTemplate(id) && ReplyWithCannedResponseHook) ReplyWithCannedResponseHook(id);
        });
        Owner->addAction(a);
    }
}

void TMailForm::FillQuickReplySenders() {
    if (!QRSenderCB || !FFolderView) return;
    TMailAccountList& accounts = FFolderView->FAccounts;
    TMessage* message = GetFocusedMessage();
    TMailFolder* folder = GetSelectedFolder();
    TMailAccount* folderAccount = folder ? folder->Account() : nullptr;
    if (folderAccount && folderAccount->GetidAccount() <= 100) folderAccount = nullptr;
    qint64 found = 0;
    if (message) {
        QString wanted;
        const QString key = QString::number(message->idItem()) + u'=';
        for (const QString& line : QuickReplyDraftSenders())
            if (line.startsWith(key)) wanted = line.mid(key.size());
        if (wanted.isEmpty()) wanted = message->GetRecipientFull().toLower();
        for (qsizetype i = 0; i < accounts.Count() && !found; ++i) {
            TMailAccount* a = accounts.Get(i);
            if (folderAccount && a != folderAccount) continue;
            if (a->GetidAccount() <= 100) continue;
            found = a->FindIdentityID(wanted);
        }
    }
    TMailAccount* fallback = folderAccount;
    if (!fallback && MainDatabase()) fallback = accounts.FindAccount(GetDefAccountID(*MainDatabase()));
    QString fallbackEmail;
    if (!found && fallback)
        if (TMailIdentity* d = fallback->GetDefIdentity()) fallbackEmail = d->GetEmail();
    QRSenderCB->clear();
    bool matched = false;
    for (qsizetype i = 0; i < accounts.Count(); ++i) {
        TMailAccount* a = accounts.Get(i);
        // An IMAP account without an Outbox cannot send.
        if (a->GetidAccount() <= 100 || (a->GetInProtocol() == 1 && !a->GetSpecialFolders(mftOutbox))) continue;
        TMailIdentityList& identities = a->GetIdentities();
        for (qsizetype k = 0; k < identities.Count(); ++k) {
            TMailIdentity* identity = identities.Get(k);
            QRSenderCB->addItem(identity->GetFromText().trimmed(), identity->GetEmail());
            QRSenderCB->setItemData(QRSenderCB->count() - 1, identity->GetidIdentity(), Qt::UserRole + 1);
            const bool wanted = found ? identity->GetidIdentity() == found
                                      : a == fallback && !fallbackEmail.isEmpty() &&
                                            identity->GetEmail().compare(fallbackEmail, Qt::CaseInsensitive) == 0;
            if (wanted && !matched) {
                QRSenderCB->setCurrentIndex(QRSenderCB->count() - 1);
                matched = true;
            }
        }
    }
    if (!matched && QRSenderCB->count() > 0) QRSenderCB->setCurrentIndex(0);
    QRSenderCB->setEnabled(QRSenderCB->count() > 1);
}

namespace {

QString QRTextOf(QWidget* Editor) {
    auto* edit = qobject_cast<QTextEdit*>(Editor);
    return edit ? edit->toPlainText() : QString();
}

// One item of the composer's comma text: quoted when it holds a comma or
// a quote.
QString QRCommaItem(const QString& Item) {
    if (!Item.contains(u',') && !Item.contains(u'"')) return Item;
    QString quoted = Item;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// The addresses of an address header, each once, lower-cased.
QStringList AddressesOf(const QString& Text) {
    QStringList out;
    for (const TEMailAddressItem& item : ParseEMailAddressList(Text))
        if (!item.Address.isEmpty() && !out.contains(item.Address, Qt::CaseInsensitive)) out << item.Address;
    return out;
}

} // namespace

void TMailForm::InstallQuickReplySend() {
    if (!QRSendPnl || !QRSendBtn) return;
    QRReplyCB = new QComboBox(QRSendPnl);
    QRReplyCB->setObjectName(QStringLiteral("QRReplyCB"));
    for (int text : {6036, 6019, 6020}) QRReplyCB->addItem(GetLangStr(text));
    QRReplyCB->setCurrentIndex(0);
    if (auto* box = qobject_cast<QBoxLayout*>(QRSendPnl->layout())) box->insertWidget(0, QRReplyCB);
    QRSendBtn->setText(GetLangStr(6039));
    QObject::connect(QRSendBtn, &QToolButton::clicked, this, [this] { QRSendBtnClick(QRSendBtn); });
    if (auto* edit = qobject_cast<QTextEdit*>(QREditEd))
        QObject::connect(edit, &QTextEdit::textChanged, this, [this] {
            // A draft put back while a message is shown (with the editor's
            // updates off) is no typing: the button stays as the showing set it.
            if (QREditEd->updatesEnabled()) QRUpdateSendBtn();
        });
    QRUpdateSendBtn();
}

void TMailForm::QRUpdateSendBtn() {
    if (QRSendBtn) QRSendBtn->setEnabled(!QRTextOf(QREditEd).trimmed().isEmpty() || !FQRAttachments.isEmpty());
}

void TMailForm::QRSendBtnClick(QObject* Sender) {
    Q_UNUSED(Sender);
    TMessage* message = GetFocusedMessage();
    if (!message || !QRReplyCB) return;
    const qint64 id = message->idItem();
    TMailFolder* folder = GetSelectedFolder();
    TMailAccount* folderAccount = folder ? folder->Account() : nullptr;
    const qint64 accNot = folderAccount ? folderAccount->GetidAccount() : -1;
    const qint64 idIdentity = QRSenderCB ? QRSenderCB->currentData(Qt::UserRole + 1).toLongLong() : 0;
    TMailAccount* identityAccount = nullptr;
    QString identityEmail;
    if (FFolderView)
        for (qsizetype i = 0; i < FFolderView->FAccounts.Count() && !identityAccount; ++i) {
            TMailAccount* a = FFolderView->FAccounts.Get(i);
            if (a->GetidAccount() <= 100) continue;
            TMailIdentityList& identities = a->GetIdentities();
            for (qsizetype k = 0; k < identities.Count(); ++k)
                if (identities.Get(k)->GetidIdentity() == idIdentity) {
                    identityAccount = a;
                    identityEmail = identities.Get(k)->GetEmail();
                }
        }
    const int kind = QRReplyCB->currentIndex();
    const TReplyType replyType = kind == 1 ? rtReplyToAll : kind == 2 ? rtForward : rtReply;
    const QString text = QRTextOf(QREditEd);
    QStringList files;
    for (const QString& f : FQRAttachments) files.append(QRCommaItem(f));
    QList<QPair<QString, QString>> values{{QStringLiteral("Ident"), QString::number(idIdentity)},
                                          {QStringLiteral("Text"), QuickReplyText(text)},
                                          {QStringLiteral("Files"), files.join(u',')}};
    TDatabase* db = MainDatabase();

    if (QREncryptMI && QREncryptMI->isChecked() && db) {
        // The Reply-To list stands for the sender unless it only repeats it.
        const QString from = message->GetFromAddress();
        QStringList to = AddressesOf(message->HeaderValue(QStringLiteral("Reply-To")));
        if (to.isEmpty() || (to.size() == 1 && to.first().compare(from, Qt::CaseInsensitive) == 0)) to = QStringList{from};
        QStringList missing;
        for (const QString& address : to + AddressesOf(message->GetCC()) + AddressesOf(message->GetBCC()))
            if (!address.isEmpty() && MessageWindows::FindPGPPublicKey(*db, address).isEmpty() &&
                !missing.contains(address, Qt::CaseInsensitive))
                missing << address;
        if (!missing.isEmpty()) {
            if (ShowMessageBoxOwned(this, Format(GetLangStr(6246), {missing.join(QStringLiteral(", "))}), GetLangStr(81),
                                    MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
                MessageWindows::ShowPGPKeysForm();
                return;
            }
            QREncryptMI->setChecked(false);
        }
    }
    if (QRSignMI && QRSignMI->isChecked() && db && MessageWindows::FindPGPSigningKey(*db, identityEmail).isEmpty()) {
        if (ShowMessageBoxOwned(this, Format(GetLangStr(6247), {identityEmail}), GetLangStr(81),
                                MB_OKCANCEL | MB_ICONWARNING) == IDOK) {
            MessageWindows::ShowPGPKeysForm();
            return;
        }
        QRSignMI->setChecked(false);
    }
    if (Settings::Mail::CheckForMissingAttachments.Get() && files.isEmpty()) {
        QStringList words = Settings::Mail::MailAttachmentsKeywords.Get();
        // The composer's own default list when none is set.
        if (words.isEmpty())
            words = {QStringLiteral("file"), QStringLiteral("attach"), QStringLiteral("CV"),
                     QStringLiteral("application letter")};
        const QString upper = text.toUpper();
        for (const QString& word : words) {
            if (word.isEmpty() || !upper.contains(word.toUpper())) continue;
            if (ShowMessageBoxOwned(this, GetLangStr(6096), GetLangStr(81), MB_YESNO | MB_ICONWARNING) != IDYES)
                return;
            break;
        }
    }
    QRSendBtn->setEnabled(false);
    QRSendBtn->repaint();
    if (QREncryptMI && QREncryptMI->isChecked()) values.append({QStringLiteral("Encrypt"), QStringLiteral("1")});
    if (QRSignMI && QRSignMI->isChecked()) values.append({QStringLiteral("Sign"), QStringLiteral("1")});

    MessageWindows::QuickSendFailed = false;
    OpenMessageEditor(identityAccount ? identityAccount->GetidAccount() : 0, accNot, id, 0, replyType,
                      QuickReplyParams(values));
    const bool stillFocused = GetFocusedMessageID() == id;
    if (MessageWindows::QuickSendFailed) {
        if (stillFocused) QRSendBtn->setEnabled(true);
        return;
    }
    const QString key = QString::number(id) + u'=';
    for (QStringList* drafts : {&QuickReplyDraftSenders(), &QuickReplyDraftTexts(), &QuickReplyDraftAttachments()})
        drafts->removeIf([&](const QString& Line) { return Line.startsWith(key); });
    if (!stillFocused) return;
    FQRAttachments.clear();
    if (auto* edit = qobject_cast<QTextEdit*>(QREditEd)) edit->clear();
    QRUpdateSendBtn();
    if (replyType != rtForward) MessagesVT->setFocus();
}
