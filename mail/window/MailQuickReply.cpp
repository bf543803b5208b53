// The quick reply's text as it is handed to the composer, and the canned
// responses as shortcut actions.

#include "mail/window/MailFrm.h"

#include "core/db/schema/Database.h"
#include "core/items/Template.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShellServices.h"
#include "ui/foundation/MainServices.h"

#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/Message.h"

#include <QAction>
#include <QComboBox>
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
