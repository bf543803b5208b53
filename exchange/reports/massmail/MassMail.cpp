/*
 * Turns one job into stored mail by looping over the recipients on a single thread of control.
 * SendMassMail first settles the sender, then for a recipient with a valid address takes the body
 * template that fits its field list, lets BuildMessage fill a new message and stores it in its own
 * transaction. BuildMessage depends on the small helpers above it for address headers, the message
 * id and the MIME body. The running count in the result is the shared state: it rises after a
 * commit, so an error can report exactly what is already in the Outbox.
 */
#include "exchange/reports/massmail/MassMail.h"

#include "exchange/reports/massmail/MassMailMerge.h"

#include "core/db/WriteTransaction.h"
#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/MailSeam.h"
#include "core/platform/FormatText.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DateTime.h"
#include "core/utils/LangText.h"
#include "core/utils/MailHeaders.h"
#include "core/utils/TextHelpers.h"
#include "mail/model/MailAccount.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/MailWindowSeam.h"
#include "mail/model/Message.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/model/mime/MimeMessage.h"
#include "mail/transfer/MailThread.h"
#include "modules/frames/HtmlImport.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <map>
#include <memory>

namespace {

constexpr int MassMailHistorySize = 10;

// One address of a header: an ASCII name as it is, quoted when it holds
// specials, any other as encoded words; the address as it is.
QByteArray AddressHeader(const QString& Name, const QString& Address) {
    // Without a name the bare address stands alone, with no angle brackets.
    if (Name.isEmpty()) return Address.toUtf8();
    bool Ascii = true;
    // Control characters count as non-ASCII here too, so a name holding a tab takes the
    // encoded-word branch and does not reach the header raw.
    for (QChar C : Name) Ascii = Ascii && C.unicode() >= 32 && C.unicode() < 127;
    QByteArray N;
    if (Ascii) {
        QString Quoted = Name;
        // Backslashes are doubled before quotes are escaped. The other way round, the backslash
        // put before a quote would itself be doubled and the quote would end the string early.
        Quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        // A name such as Doe, Jane needs the quotes because a bare comma separates two addresses
        // in a header. Jane Doe matches nothing in this set and goes out unquoted.
        static const QRegularExpression Specials(QStringLiteral("[,;:<>@()\\[\\]\".\\\\]"));
        N = Name.contains(Specials) ? '"' + Quoted.toLatin1() + '"' : Quoted.toLatin1();
    } else {
        N = EncodeHeaderWords(Name);
    }
    return Address.isEmpty() ? N : N + " <" + Address.toUtf8() + '>';
}

// The domain is what follows the last @. A sender address without one, or an empty one, falls back
// to localhost, so item 42 then gives <42@localhost>.
QString MessageIDFor(qint64 idMessage, const QString& FromAddress) {
    const qsizetype At = FromAddress.lastIndexOf(u'@');
    const QString Domain = At >= 0 ? FromAddress.mid(At + 1).trimmed() : QStringLiteral("localhost");
    return u'<' + QString::number(idMessage) + u'@' + Domain + u'>';
}

// The plain body in quoted-printable, whatever the body setter chose.
void UseQuotedPrintable(TMimeMessage& Mime) {
    for (TMimePart& Part : Mime.Parts()) {
        // A multipart node has no content of its own to encode, just its child parts.
        if (Part.PartType == TMimePartType::mptMultipart) continue;
        // The content is decoded and set again unchanged; what differs afterwards is the transfer
        // encoding.
        Part.SetDecoded(Part.Decoded(), QStringLiteral("quoted-printable"));
    }
}

// The multipart/alternative body the message's HTML setter makes, with the
// text part given: the merged body's text comes from its template.
void SetAlternativeBody(TMessage& M, const QString& HTML, const QString& Text) {
    // Parts are dropped from the end, so the remaining indices stay valid and the root at index 0
    // is what is left.
    TMimeMessage& Mime = M.Msg();
    while (Mime.Parts().size() > 1) Mime.RemovePart(int(Mime.Parts().size()) - 1);
    TMimePart& Root = Mime.Root();
    Root.Body.clear();
    Root.Preamble.clear();
    Root.Epilogue.clear();
    // Two 64-bit random numbers make a collision with body text practically impossible. The
    // leading =_ adds to that: quoted-printable output cannot contain it, since there an equals
    // sign is followed by hex digits or a line end.
    const QByteArray Boundary =
        "=_" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
        QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    Root.SetHeader("Content-Transfer-Encoding", QByteArray());
    Root.SetHeader("MIME-Version", "1.0");
    Root.SetHeader("Content-Type", "multipart/alternative; boundary=\"" + Boundary + "\"");
    const QString QP = QStringLiteral("quoted-printable");
    // Adds a child of the root (index 0) and fills it through the index AddPart returns. The
    // charset named in the header has to match the toUtf8 call below it.
    const auto Part = [&](const char* Media, const QString& Body) {
        const int At = Mime.AddPart(0, {QByteArray("Content-Type: ") + Media + "; charset=\"UTF-8\"",
                                        "Content-Transfer-Encoding: quoted-printable"}, {});
        Mime.Parts()[size_t(At)].SetDecoded(Body.toUtf8(), QP);
    };
    // The order matters: in multipart/alternative the last part is the preferred one, so a reader
    // able to show HTML picks the HTML and others fall back to the text.
    Part("text/plain", WrapLines(Text, false, 78));
    Part("text/html", WrapLines(HTML, true, 78));
}

// Fills a message that is already in a list but not yet stored. It writes nothing to the database
// itself; SendMassMail stores the message afterwards.
void BuildMessage(TMessage& M, const TContact& Recipient, const TMassMailJob& Job, const TMassMailSender& Sender,
                  const TEMailAddressItem& From, const TMassMailBody& Body) {
    M.SetidAccount(Sender.Account->GetidAccount());
    M.SetCharSet(QStringLiteral("UTF-8"));
    // The body first: it rebuilds the part list.
    if (Job.PlainTextMode) {
        // In this mode the text comes from the merged HTML, not from Body.Text as in the
        // alternative body, and the message has no HTML part.
        M.SetBodyText(HTMLToPlainText(Body.HTML(Recipient)));
        UseQuotedPrintable(M.Msg());
    } else {
        SetAlternativeBody(M, Body.HTML(Recipient), Body.Text(Recipient));
    }
    // Merged header texts are kept to one line each: a value with a line
    // break must not add header lines.
    const QString Name = MassMailHeaderLine(ReplaceFieldPlaceholders(&Recipient, Job.NameFormat)).trimmed();
    const QString Address = MassMailHeaderLine(MassMailAddressOf(Recipient, Job.idAddressField));
    const QString Subject = MassMailHeaderLine(ReplaceFieldPlaceholders(&Recipient, Job.Subject));
    TMimePart& Root = M.Msg().Root();
    Root.SetHeader("From", AddressHeader(From.Name, From.Address));
    Root.SetHeader("To", AddressHeader(Name, Address));
    Root.SetHeader("Date", TDateTime::Now().ToQDateTime().toString(Qt::RFC2822Date).toLatin1());
    Root.SetHeader("Subject", EncodeHeaderWords(Subject));
    Root.SetHeader("Message-ID", MessageIDFor(M.idItem(), From.Address).toUtf8());
    M.SetidFolder(Sender.idOutbox);
    M.SetUnread(true);
    // Each message has copies of its own; a copy not loaded yet reads its file.
    if (Job.Attachments && Job.Attachments->Count() > 0) {
        TAttachmentList& Own = M.GetAttachments();
        Own.Assign(*Job.Attachments, false);
        for (qsizetype I = 0; I < Own.Count(); ++I) {
            TAttachment* A = Own.Get(I);
            if (A->GetSize() == 0 && !A->DataLoaded()) A->LoadDataFromFile(A->FileName());
        }
        Own.SetidParent(M.idItem());
    }
}

} // namespace

EMassMailError::EMassMailError(const QString& Cause, int Stored)
    : EVexaError(Cause + QStringLiteral("\r\n\r\n") + Format(GetLangStr(2915), {Stored})), FStored(Stored) {}

// Uses the same test as the loop in SendMassMail, so the number in the warning equals the number
// of recipients that loop skips. Change both together.
int MassMailMissingAddresses(const std::vector<TContact*>& Recipients, qint32 idAddressField) {
    int Count = 0;
    for (const TContact* C : Recipients)
        if (!IsValidMassMailAddress(MassMailAddressOf(*C, idAddressField))) ++Count;
    return Count;
}

QString MassMailMissingWarning(int Count) {
    return Format(GetLangStr(2914), {Count});
}

TMassMailSender ChooseMassMailSender(TMailAccountList& Accounts, qint64 idIdentity) {
    TMassMailSender S;
    TMailIdentity* Identity = nullptr;
    if (idIdentity > 0)
        for (qsizetype I = 0; I < Accounts.Count() && !Identity; ++I) {
            TMailAccount* A = Accounts.Get(I);
            // Pseudo accounts cannot send for an identity; one found only there counts as not
            // found and the default account is used.
            if (IsPseudoMailAccount(A->GetidAccount())) continue;
            Identity = A->GetIdentities().FindIdentity(idIdentity);
            if (Identity) S.Account = A;
        }
    if (!S.Account) {
        Identity = nullptr;
        S.Account = Accounts.FindAccount(GetDefAccountID(Accounts.DB()));
    }
    if (!S.Account) return S;
    // Reached without an identity when the default account was taken; that account's own default
    // identity then supplies the From text, which stays empty if it has none.
    if (!Identity) Identity = S.Account->GetDefIdentity();
    S.FromText = Identity ? Identity->GetFromText() : QString();
    S.idOutbox = S.Account->GetSpecialFolders(mftOutbox);
    return S;
}

TMassMailResult SendMassMail(TDB& DB, TMailAccountList& Accounts, const std::vector<TContact*>& Recipients,
                             const TMassMailJob& Job) {
    TMassMailResult R;
    const TMassMailSender Sender = ChooseMassMailSender(Accounts, Job.idIdentity);
    if (!Sender.Account) throw EMassMailError(GetLangStr(2916), 0);
    R.idAccount = Sender.Account->GetidAccount();
    R.idOutbox = Sender.idOutbox;
    // Just the first address of the From text is used. An empty text gives an empty item, not an
    // error.
    const TEMailAddressList FromList = ParseEMailAddressList(Sender.FromText);
    const TEMailAddressItem From = FromList.isEmpty() ? TEMailAddressItem() : FromList.first();
    TMessageList List(DB);
    // One body template per field list (contacts and collected addresses).
    std::map<const TContactFieldList*, std::unique_ptr<TMassMailBody>> Bodies;
    for (TContact* Recipient : Recipients) {
        if (!IsValidMassMailAddress(MassMailAddressOf(*Recipient, Job.idAddressField))) continue;
        try {
            const TContactFieldList* Fields = &Recipient->GetList().Fields();
            // The lookup creates an empty pointer for a field list met for the first time. With
            // 500 contacts sharing one list, the template is parsed once and merged 500 times.
            std::unique_ptr<TMassMailBody>& Body = Bodies[Fields];
            if (!Body) Body = std::make_unique<TMassMailBody>(*Fields, Job.BodyHTML);
            TMessage* M = List.AddNew();
            BuildMessage(*M, *Recipient, Job, Sender, From, *Body);
            // Opened after the message is built, so merging and reading attachment files do not
            // lengthen the write transaction.
            TWriteTransaction Tr(DB);
            M->Store(true, true, true);
            Tr.Commit();
        } catch (const std::exception& E) {
            // The count holds committed messages alone: when the third store fails, the error says
            // 2.
            throw EMassMailError(QString::fromUtf8(E.what()), R.Stored);
        }
        ++R.Stored;
        // Freed at once: one message in memory at a time.
        List.Clear();
    }
    // Also reached when every recipient was skipped and the count is 0.
    AddMassMailNameToHistory(Job.NameFormat);
    PostToMailWindow(MailFoldersReloadEventType, 0, R.idOutbox);
    if (Settings::Mail::SendImmediately.Get()) StartMailThread(*Sender.Account, mtmSend, false);
    return R;
}

void AddMassMailNameToHistory(const QString& NameFormat) {
    QStringList History = Settings::Mail::MassMailName.Get();
    // The format is moved up first and the list cut afterwards: a new format on a full list makes
    // eleven entries, and the oldest drops off the end.
    MoveToTop(History, NameFormat);
    while (History.size() > MassMailHistorySize) History.removeLast();
    Settings::Mail::MassMailName = History;
}
