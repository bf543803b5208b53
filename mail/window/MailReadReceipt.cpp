// Read receipts: the answer to a message's "Disposition-Notification-To"
// request, built as a disposition-notification report and queued in an
// Outbox like any other mail.

#include "mail/window/MailReadReceipt.h"

#include "core/platform/FormatText.h"
#include "core/settings/ActionLog.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/CharSets.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/RawByteStringList.h"
#include "core/utils/UserPrompts.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailFolder.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/MessageView.h"
#include "mail/model/RawHeaderEncoding.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/transfer/MailThread.h"
#include "mail/window/MailFrm.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QTimeZone>

namespace {

// A header value on one line: no CR or LF of outside text survives.
QString OneLine(QString Value) {
    Value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    Value.replace(u'\r', u' ').replace(u'\n', u' ');
    return Value;
}

QByteArray AddressHeader(const QString& Value) { return EncodeHeaderValue(OneLine(Value).toUtf8()); }

} // namespace

QString ReadReceiptRecipients(const QString& HeaderValue) {
    QStringList kept;
    for (const TEMailAddressItem& item : ParseEMailAddressList(OneLine(HeaderValue))) {
        const QString address = item.Address.trimmed();
        if (!IsPlainEmail(address)) continue;
        QString name = item.Name.trimmed();
        name.remove(u'"').remove(u'<').remove(u'>');
        kept << (name.isEmpty() ? address : QStringLiteral("\"%1\" <%2>").arg(name, address));
    }
    return kept.join(QStringLiteral(", "));
}

QString ReadReceiptText(const TReadReceiptData& Data) {
    const QString text = Format(GetLangStr(6661), {Data.Subject, DateTimeToStr(Data.Sent), Data.ZoneName,
                                                   Data.FromText, DateTimeToStr(Data.Now), Data.ZoneName});
    return WrapLines(text, false, 78);
}

QByteArray ReadReceiptSource(const TReadReceiptData& Data) {
    const QString address = Data.IdentityAddress.trimmed();
    const QString domain = OneLine(address.mid(address.lastIndexOf(u'@') + 1).trimmed());
    const QByteArray boundary =
        "----=_MDN_" + QByteArray::number(Data.idReceipt) + "_" +
        QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QString subject = GetLangStr(6659) + QStringLiteral(" - ") + OneLine(Data.Subject);
    QByteArray out;
    out += "From: " + AddressHeader(Data.FromText) + "\r\n";
    out += "To: " + AddressHeader(Data.To) + "\r\n";
    out += "Date: " + Data.DateHeader.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    out += "Subject: " + EncodeHeaderWords(subject) + "\r\n";
    out += "Message-ID: " + QByteArray::number(Data.idReceipt) + "@" + domain.toUtf8() + "\r\n";
    const QByteArray original = OneLine(Data.MessageID).toUtf8();
    if (!original.isEmpty()) out += "References: " + original + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: multipart/report; report-type=disposition-notification; boundary=\"" + boundary + "\"\r\n";
    out += "\r\n";
    // Part 1: the text for people, in UTF-8.
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
    out += CharStringToBytes(EncodeToCharSet(QStringLiteral("UTF-8"), ReadReceiptText(Data))) + "\r\n";
    // Part 2: the report; its content type exactly as written, nothing added.
    out += "--" + boundary + "\r\n";
    out += "Content-Type: message/disposition-notification;name=\"MDNPart2.txt\"\r\n";
    out += "Content-Disposition: inline\r\n";
    out += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    out += "Final-Recipient: rfc822;" + OneLine(address).toUtf8() + "\r\n";
    out += "Original-Message-ID: " + original + "\r\n";
    out += "Disposition: manual-action/MDN-sent-manually; displayed\r\n";
    // Part 3: the read message's header lines as received.
    out += "--" + boundary + "\r\n";
    out += "Content-Type: text/rfc822-headers;name=\"MDNPart3.txt\"\r\n";
    out += "Content-Disposition: inline\r\n";
    out += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    QByteArray headers = Data.RawHeaders;
    while (headers.endsWith('\n') || headers.endsWith('\r')) headers.chop(1);
    // A line that starts like a delimiter cannot end the part early: the
    // boundary holds random digits no header line carries.
    out += headers + "\r\n";
    out += "--" + boundary + "--\r\n";
    return out;
}

// ---- The mail window ----

void TMailForm::InstallReadReceipts() {
    if (FView) FView->Messages().FOnMDNToBeSent = [](TMessage& Message) { SendReadReceipt(Message); };
    SetSendReadReceiptHook([self = QPointer<TMailForm>(this)](TMessage& Message) {
        if (self) self->MDNToBeSent(Message);
        else AddLog(QStringLiteral("Mail: no mail window, read receipt for message %1 not sent").arg(Message.idItem()));
    });
}

qint64 TMailForm::MDNToBeSent(TMessage& Message) {
    if (Settings::Mail::NeverSendReadReceipt.Get() || !FFolderView) return 0;
    // Only addresses are answered; a request naming none asks nothing.
    const QString to =
        ReadReceiptRecipients(Message.HeaderValue(QStringLiteral("Disposition-Notification-To")));
    if (to.isEmpty()) return 0;
    if (ShowMessageBoxOwned(this, GetLangStr(6658), GetLangStr(6660), MB_YESNO | MB_ICONQUESTION) != IDYES) return 0;

    // The account: the selected one; in the shared folders the account of
    // the identity the message was sent to, else the default account.
    TMailAccount* account = GetSelectedAccount(false);
    TMailIdentity* identity = nullptr;
    if (!account || account->GetidAccount() <= 1) {
        account = nullptr;
        const QString recipients = Message.GetRecipientFull().toLower();
        TMailAccountList& accounts = FFolderView->FAccounts;
        if (!recipients.isEmpty())
            for (qsizetype i = 0; i < accounts.Count() && !account; ++i) {
                TMailAccount* a = accounts.Get(i);
                if (IsPseudoMailAccount(a->GetidAccount())) continue;
                if (const qint64 id = a->FindIdentityID(recipients); id > 0) {
                    account = a;
                    identity = a->GetIdentities().FindIdentity(id);
                }
            }
        if (!account) account = accounts.FindAccount(GetDefAccountID(accounts.DB()));
    }
    if (!account || IsPseudoMailAccount(account->GetidAccount())) {
        AddLog(QStringLiteral("Read receipt: no mail account"));
        return 0;
    }
    if (!identity) identity = account->GetDefIdentity();
    // The receipt goes out from the account chosen above, so it is queued
    // in that account's Outbox (the shared folders have none).
    const qint64 outbox = account->GetSpecialFolders(mftOutbox);
    if (!identity || outbox <= 0) {
        AddLog(QStringLiteral("Read receipt: account %1 has no Outbox").arg(account->GetidAccount()));
        return 0;
    }

    // A list of its own: the receipt is no row of the shown folder.
    TMessageList receipts(FView->Messages().DB());
    TMessage* receipt = receipts.AddNew();
    TReadReceiptData data;
    data.idReceipt = receipt->idItem();
    data.FromText = identity->GetFromText();
    data.IdentityAddress = identity->GetEmail();
    data.To = to;
    data.Subject = Message.GetSubject();
    data.MessageID = Message.GetMessageID();
    data.RawHeaders = Message.Headers().GetText();
    data.Sent = Message.Sent();
    data.Now = TDateTime::Now();
    data.DateHeader = QDateTime::currentDateTime();
    data.ZoneName = QTimeZone::systemTimeZone().abbreviation(data.DateHeader);
    receipt->SetSourceText(ReadReceiptSource(data));
    receipt->SetidFolder(outbox);
    receipt->SetidAccount(account->GetidAccount());
    receipt->SetReceived(data.Now);
    receipt->SetSent(data.Now);
    receipt->SetUnread(true);
    receipt->Store(false, true, false);

    Message.SetMDNSent(true);
    Message.Store(false);
    if (isVisible()) PostToMailWindow(MailFoldersReloadEventType, Message.idFolder(), outbox);
    if (Settings::Mail::SendImmediately.Get()) StartMailThread(*account, mtmSend, false);
    return receipt->idItem();
}
