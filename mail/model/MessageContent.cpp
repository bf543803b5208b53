// What a message reads from its raw text: header values with their caches,
// the body part and its text, the built bodies, the summary, attachments.
#include "mail/model/Message.h"

#include "core/items/Attachment.h"
#include "core/items/MemoryStream.h"
#include "core/utils/FormatSettings.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"
#include "core/utils/TextHelpers.h"
#include "mail/model/MailHeaderText.h"
#include "mail/model/RawHeaderEncoding.h"
#include "mail/model/mime/MimeHeaderCoder.h"
#include "mail/model/mime/MimeMessage.h"

#include <QMimeDatabase>
#include <QRandomGenerator>

namespace {

QString EightHexName() {
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper();
}

// CR and LF inside a quoted face="..." value go: some mailers break the
// font list there and the HTML engine then drops the attribute.
QString RemoveBreaksInFaceValues(const QString& Html) {
    QString out;
    out.reserve(Html.size());
    QChar open;
    for (qsizetype i = 0; i < Html.size(); ++i) {
        const QChar c = Html[i];
        if (!open.isNull()) {
            if (c == open) open = QChar();
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) continue;
        } else if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && i >= 5 &&
                   Html.mid(i - 5, 5).toLower() == QLatin1String("face=")) {
            open = c;
        }
        out += c;
    }
    return out;
}

} // namespace

TMimeMessage& TMessage::Msg() {
    if (!FMsg) {
        // The reader takes raw MIME, so a lone "." line stays as it is.
        QByteArrayList lines = Source().Lines();
        FixRawHeaders(lines);
        FMsg = std::make_unique<TMimeMessage>(TMimeMessage::Parse(lines));
    }
    return *FMsg;
}

void TMessage::Reset() {
    FMsg.reset();
    FAttachments.reset();
    FSourceHandlerOn = false;
    FSource.Clear();
    FSourceHandlerOn = true;
    FHeaders.Clear();
    FHeadersRead = false;
    FBodyText.clear();
    FBodyTextLoaded = false;
}

QByteArray TMessage::HeaderRaw(const QByteArray& Name) {
    return RawHeaderValue(Name, Headers());
}

QString TMessage::HeaderCharSet() {
    if (!FCharSet.isEmpty()) return FCharSet;
    if (!FHeaderCharsetRead) {
        FHeaderCharset = GetHeaderParam(QString::fromLatin1(HeaderRaw("Content-Type")), QStringLiteral("charset"));
        FHeaderCharsetRead = true;
    }
    return FHeaderCharset;
}

QString TMessage::HeaderValue(const QString& Name) {
    return QString::fromLatin1(HeaderRaw(Name.toLatin1()));
}

namespace {
QString DecodedHeader(const QByteArray& Raw, const QString& CharSet) {
    return DecodeHeaderWords(EncodeHeaderValue(Raw), CharSet).trimmed();
}
} // namespace

QString TMessage::GetSubject() {
    if (!FSubjectRead || FSubject.isEmpty()) {
        if (!Headers().IsEmpty()) FSubject = ControlCharsToSpaces(DecodedHeader(HeaderRaw("Subject"), HeaderCharSet()));
        FSubjectRead = true;
    }
    return FSubject;
}

void TMessage::ReadAddressCaches() {
    if (FAddressesRead) return;
    FAddressesRead = true;
    const QString cs = HeaderCharSet();
    FFromFull = DecodedHeader(HeaderRaw("From"), cs);
    const TEMailAddressList from = ParseEMailAddressList(FFromFull);
    FFrom = from.isEmpty() ? QString() : (from[0].Name.isEmpty() ? from[0].Address : from[0].Name);
    FFromAddress = from.isEmpty() ? QString() : from[0].Address;
    FRecipientFull = DecodedHeader(HeaderRaw("To"), cs);
    QStringList names, addresses;
    for (const TEMailAddressItem& a : ParseEMailAddressList(FRecipientFull)) {
        names << (a.Name.isEmpty() ? a.Address : a.Name);
        if (!a.Address.isEmpty()) addresses << a.Address;
    }
    FRecipient = names.isEmpty() ? QStringLiteral(" ") : names.join(QLatin1String(", "));
    FRecipientAddresses = addresses.join(QLatin1Char(','));
    FCC = DecodedHeader(HeaderRaw("Cc"), cs);
    FBCC = DecodedHeader(HeaderRaw("Bcc"), cs);
}

QString TMessage::GetFrom() {
    if (FFrom.isEmpty()) {
        FAddressesRead = false;
        ReadAddressCaches();
    }
    return FFrom;
}
QString TMessage::GetFromFull() {
    ReadAddressCaches();
    return FFromFull;
}
QString TMessage::GetFromAddress() {
    ReadAddressCaches();
    return FFromAddress;
}
QString TMessage::GetRecipient() {
    if (FRecipient.isEmpty()) {
        FAddressesRead = false;
        ReadAddressCaches();
    }
    return FRecipient;
}
QString TMessage::GetRecipientFull() {
    ReadAddressCaches();
    return FRecipientFull;
}
QString TMessage::GetRecipientAddresses() {
    ReadAddressCaches();
    return FRecipientAddresses;
}
QString TMessage::GetCC() {
    ReadAddressCaches();
    return FCC;
}
QString TMessage::GetBCC() {
    ReadAddressCaches();
    return FBCC;
}

std::unique_ptr<TEMailAddressItem> TMessage::FirstRecipient() {
    const TEMailAddressList l = ParseEMailAddressList(GetRecipientFull());
    if (l.isEmpty()) return nullptr;
    return std::make_unique<TEMailAddressItem>(l[0]);
}

int TMessage::GetPriority() {
    QByteArray v = HeaderRaw("X-Priority");
    if (v.isEmpty()) v = HeaderRaw("Priority");
    v = v.trimmed();
    int p = (!v.isEmpty() && v[0] >= '1' && v[0] <= '5') ? v[0] - '0' : 3;
    static const int scale[] = {0, 3, 2, 0, -1, -2};
    return scale[p];
}

QString TMessage::GetMessageID() {
    if (!FMessageIDRead || FMessageID.isEmpty()) {
        FMessageID = StripAngleBrackets(QString::fromLatin1(HeaderRaw("Message-ID").trimmed()));
        if (FMessageID.isEmpty()) FMessageID = QString::number(FidItem);
        FMessageIDRead = true;
    }
    return FMessageID;
}

QString TMessage::GetInReplyTo() {
    if (!FInReplyToRead) {
        FInReplyTo = StripAngleBrackets(QString::fromLatin1(HeaderRaw("In-Reply-To").trimmed()));
        FInReplyToRead = true;
    }
    return FInReplyTo;
}

const QStringList& TMessage::GetReferences() {
    if (!FReferences) {
        FReferences = std::make_unique<QStringList>();
        const QByteArray v = HeaderRaw("References");
        const char sep = v.contains(',') ? ',' : ' ';
        QByteArray cur;
        bool quoted = false;
        const auto flush = [&] {
            if (!cur.isEmpty()) *FReferences << StripAngleBrackets(QString::fromLatin1(cur));
            cur.clear();
        };
        for (char c : v) {
            if (c == '"') {
                quoted = !quoted;
                continue;
            }
            if (!quoted && (c == sep || uchar(c) <= 32)) {
                flush();
                continue;
            }
            cur += c;
        }
        flush();
        if (!FReferences->isEmpty() && FReferences->last() == GetInReplyTo()) FReferences->removeLast();
    }
    return *FReferences;
}

QString TMessage::GetThreadID() {
    if (!FThreadIDRead || FThreadID.isEmpty()) {
        const QStringList& r = GetReferences();
        FThreadID = r.isEmpty() ? GetInReplyTo() : r.first();
        FThreadIDRead = true;
    }
    return FThreadID;
}

bool TMessage::FromInRecipients(const QString& Address) {
    const QString from = Address.isEmpty() ? GetFromAddress() : Address;
    if (from.isEmpty()) return false;
    for (const QString& list : {GetRecipientFull(), GetCC(), GetBCC()})
        for (const TEMailAddressItem& a : ParseEMailAddressList(list))
            if (a.Address.compare(from, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// --- bodies ----------------------------------------------------------------

int TMessage::BodyPartIndex() {
    TMimeMessage& m = Msg();
    const auto& parts = m.Parts();
    const TMimePart& root = parts[0];
    if (root.PartType != TMimePartType::mptMultipart) return 0;
    for (const QString want : {QStringLiteral("text/html"), QStringLiteral("text/plain")})
        for (size_t i = 1; i < parts.size(); ++i)
            if (parts[i].PartType == TMimePartType::mptText && parts[i].MediaType == want) return int(i);
    std::function<int(int)> search = [&](int Container) {
        for (int k : m.Children(Container)) {
            const TMimePart& p = parts[size_t(k)];
            if (p.PartType == TMimePartType::mptAttachment) continue;
            if (p.MediaType.startsWith(QLatin1String("text"))) return k;
            if (p.MediaType == QLatin1String("multipart/alternative") ||
                p.MediaType == QLatin1String("multipart/mixed") || p.MediaType == QLatin1String("multipart/related"))
                if (const int found = search(k); found > 0) return found;
        }
        return -1;
    };
    const int found = search(0);
    return found > 0 ? found : 0;
}

QString TMessage::TextCharSet(int BodyPart) {
    if (!FCharSet.isEmpty()) return FCharSet;
    const auto& parts = Msg().Parts();
    if (BodyPart > 0 && !parts[size_t(BodyPart)].CharSet.isEmpty()) return parts[size_t(BodyPart)].CharSet;
    if (!parts[0].CharSet.isEmpty()) return parts[0].CharSet;
    for (const TMimePart& p : parts)
        if (!p.CharSet.isEmpty()) return p.CharSet;
    return {};
}

QString TMessage::DecodedBodyText() {
    const int b = BodyPartIndex();
    const TMimePart& p = Msg().Parts()[size_t(b)];
    if (p.PartType == TMimePartType::mptMultipart) return {};
    return MimeDecodeCharSet(TextCharSet(b), p.Decoded());
}

QString TMessage::GetCharSet() {
    if (FCharSet.isEmpty() && HeaderCharSet().isEmpty()) return {};
    return TextCharSet(BodyPartIndex());
}

void TMessage::SetCharSet(const QString& Value) {
    if (Value == FCharSet) return;
    FCharSet = Value;
    Stamp();
    if (!FBodyText.isEmpty()) {
        const QString html = GetBodyHTML();
        FBodyText = html.isEmpty() ? DecodedBodyText().trimmed() : CleanHTMLForView(html, false, true).trimmed();
    }
}

QString TMessage::GetBodyHTML() {
    const int b = BodyPartIndex();
    const TMimePart& p = Msg().Parts()[size_t(b)];
    if (!p.MediaType.contains(QLatin1String("html"))) return {};
    if (HasTranslation(CurrTranslationFrom, CurrTranslationTo))
        return Translation(CurrTranslationFrom, CurrTranslationTo);
    return RemoveBreaksInFaceValues(DecodedBodyText().trimmed());
}

QString TMessage::GetBodyText() {
    if (HasTranslation(CurrTranslationFrom, CurrTranslationTo)) {
        const QString t = Translation(CurrTranslationFrom, CurrTranslationTo);
        return GetBodyHTML().isEmpty() ? t : CleanHTMLForView(t, false, true).trimmed();
    }
    if (FBodyText.isEmpty()) {
        if (!FBodyTextLoaded) {
            FBodyText = QString::fromUtf8(ReadBlobColumn(QStringLiteral("BodyText")));
            FBodyTextLoaded = true;
        }
        if (FBodyText.isEmpty() && FullLoaded() && (!Source().IsEmpty() || (FMsg && !FMsg->Root().Headers.isEmpty()))) {
            const QString html = GetBodyHTML();
            FBodyText = html.isEmpty() ? DecodedBodyText().trimmed() : CleanHTMLForView(html, false, true).trimmed();
        }
    }
    return FBodyText;
}

namespace {
QByteArrayList MessageBodyHeaders(const QString& Media, const QString& CharSet, const QString& Encoding) {
    return {("Content-Type: " + Media + "; charset=\"" + CharSet + "\"").toLatin1(),
            ("Content-Transfer-Encoding: " + Encoding).toLatin1()};
}
} // namespace

void TMessage::SetBodyHTML(const QString& Value) {
    TMimeMessage& m = Msg();
    while (m.Parts().size() > 1) m.RemovePart(int(m.Parts().size()) - 1);
    TMimePart& root = m.Root();
    root.Body.clear();
    root.Preamble.clear();
    root.Epilogue.clear();
    const QByteArray boundary = "=_" + EightHexName().toLatin1() + EightHexName().toLatin1();
    root.SetHeader("Content-Transfer-Encoding", QByteArray());
    root.SetHeader("MIME-Version", "1.0");
    root.SetHeader("Content-Type", "multipart/alternative; boundary=\"" + boundary + "\"");
    QString cs = GetCharSet();
    if (cs.isEmpty()) cs = QStringLiteral("UTF-8");
    bool replaced = false;
    const QByteArray probe = MimeEncodeCharSet(cs, Value, &replaced);
    const QString enc = (!replaced && MimeDecodeCharSet(cs, probe) == Value) ? QStringLiteral("8bit")
                                                                             : QStringLiteral("quoted-printable");
    const QString plain = WrapLines(CleanHTMLForView(Value, false, true), false, 78);
    const QString html = WrapLines(Value, true, 78);
    const int tp = m.AddPart(0, MessageBodyHeaders(QStringLiteral("text/plain"), cs, enc), {});
    m.Parts()[size_t(tp)].SetDecoded(MimeEncodeCharSet(cs, plain), enc);
    const int hp = m.AddPart(0, MessageBodyHeaders(QStringLiteral("text/html"), cs, enc), {});
    m.Parts()[size_t(hp)].SetDecoded(MimeEncodeCharSet(cs, html), enc);
    FModified = true;
}

void TMessage::SetBodyText(const QString& Value) {
    TMimeMessage& m = Msg();
    while (m.Parts().size() > 1) m.RemovePart(int(m.Parts().size()) - 1);
    QString cs = GetCharSet();
    if (cs.isEmpty()) cs = QStringLiteral("UTF-8");
    TMimePart& root = m.Root();
    root.Preamble.clear();
    root.Epilogue.clear();
    root.SetHeader("Content-Type", ("text/plain; charset=\"" + cs + "\"").toLatin1());
    bool replaced = false;
    const QByteArray bytes = MimeEncodeCharSet(cs, WrapLines(Value, false, 78), &replaced);
    bool has8 = false;
    for (char c : bytes) has8 = has8 || uchar(c) > 127;
    root.SetDecoded(bytes, has8 ? QStringLiteral("8bit") : QStringLiteral("7bit"));
    FModified = true;
}

QString TMessage::GetFullText() {
    const QString ccLine = GetCC().isEmpty() ? QString() : GetLangStr(6006) + QLatin1String(": ") + GetCC() + "\r\n";
    QString dateLabel, date;
    QString pattern = QStringLiteral("%1: %2\r\n%3: %4\r\n%5%6 %7\r\n%8: %9\r\n\r\n");
    if (FSent > TDateTime::Now()) {
        dateLabel = GetLangStr(6240);
        date = DateToStr(FSent);
    } else if (FSent.IsEmpty()) {
        dateLabel = GetLangStr(185);
        date = DateToStr(FCreated);
    } else {
        pattern = QStringLiteral("%1: %2\r\n%3: %4\r\n%5%6: %7\r\n%8: %9\r\n\r\n");
        dateLabel = GetLangStr(6004);
        date = DateToStr(FSent);
    }
    const QString head = pattern.arg(GetLangStr(6001), GetFromFull(), GetLangStr(6002), GetRecipientFull(), ccLine,
                                     dateLabel, date, GetLangStr(1902), GetSubject());
    return head + GetBodyText();
}

void TMessage::CheckReadReceipt() {
    if (FUnread || FSent.IsEmpty() || FMDNSent) return;
    if (HeaderRaw("Disposition-Notification-To").trimmed().isEmpty()) return;
    if (MessageList().FOnMDNToBeSent) MessageList().FOnMDNToBeSent(*this);
}

void TMessage::Assign(const TVexaItem& Item, bool FullCopy) {
    const auto* other = dynamic_cast<const TMessage*>(&Item);
    if (!other) {
        TVexaItem::Assign(Item, FullCopy);
        return;
    }
    auto& m = const_cast<TMessage&>(*other);
    FidFolder = m.FidFolder;
    FidAccount = m.FidAccount;
    FSource.SetText(m.SourceText());
    SetFlagsStr(m.GetFlagsStr());
    SetCharSet(m.FCharSet);
    SetUnread(m.FUnread);
    FSent = m.FSent;
    FPGPFlags = m.FPGPFlags;
    FMDNSent = m.FMDNSent;
    FMessageID = m.FMessageID;
    FMessageIDRead = m.FMessageIDRead;
    FInReplyTo = m.FInReplyTo;
    FInReplyToRead = m.FInReplyToRead;
    FThreadID = m.FThreadID;
    FThreadIDRead = m.FThreadIDRead;
    FSize = m.FSize;
    FIsPinned = m.FIsPinned;
    FidCategory = m.FidCategory;
    FCategoryModified = true;
    TVexaItem::Assign(Item, FullCopy);
}

// --- attachments ---------------------------------------------------------------

void TMessage::LoadAttachmentsFromMessage() {
    TMimeMessage& m = Msg();
    TAttachmentList& list = GetAttachments();
    int counter = 0;
    const auto& parts = m.Parts();
    for (size_t i = 0; i < parts.size(); ++i) {
        const TMimePart& p = parts[i];
        const bool calendar = p.MediaType == QLatin1String("text/calendar");
        bool take = p.PartType == TMimePartType::mptAttachment || p.PartType == TMimePartType::mptMessage ||
                    (p.PartType == TMimePartType::mptText && p.Disposition == QLatin1String("attachment")) ||
                    calendar;
        if (i == 0 && p.PartType == TMimePartType::mptText && !calendar && p.Disposition != QLatin1String("attachment"))
            take = false;
        if (!take) continue;
        const QByteArray data = p.Decoded();
        QString name = !p.FileName.isEmpty() ? p.FileName : p.Name;
        if (name.isEmpty()) {
            if (p.MediaType == QLatin1String("image/png"))
                name = EightHexName() + QLatin1String(".png");
            else if (p.MediaType == QLatin1String("message/rfc822"))
                name = EightHexName() + QLatin1String(".eml");
            else if (data.startsWith("%PDF-"))
                name = EightHexName() + QLatin1String(".pdf");
            else if (calendar)
                name = QStringLiteral("invite.ics");
            else if (!p.ContentID.isEmpty() && p.MediaType == QLatin1String("application/octet-stream"))
                name = EightHexName() + QLatin1String(".bin");
            else
                name = QStringLiteral("attachment%1").arg(++counter);
        }
        TAttachment* a = list.AddNew();
        a->SetFileName(name);
        a->LoadDataFromStream(TMemoryStream(data));
    }
}

QByteArray TMessage::SourceFull() {
    if (!HasAttachments() || GetAttachments().Count() == 0) return SourceText();
    TMimeMessage m = TMimeMessage::Parse(Source().Lines());
    if (m.Root().PartType != TMimePartType::mptMultipart ||
        m.Root().MediaType != QLatin1String("multipart/mixed")) {
        // Wrap the body into a mixed container.
        TMimePart body;
        QByteArrayList rootHeaders;
        for (qsizetype i = 0; i < m.Root().Headers.size(); ++i) {
            const QByteArray l = m.Root().Headers[i];
            const QByteArray low = l.toLower();
            const bool content = low.startsWith("content-");
            QByteArrayList& into = content ? body.Headers : rootHeaders;
            into << l;
            while (i + 1 < m.Root().Headers.size() && !m.Root().Headers[i + 1].isEmpty() &&
                   (m.Root().Headers[i + 1][0] == ' ' || m.Root().Headers[i + 1][0] == '\t'))
                into << m.Root().Headers[++i];
        }
        const QByteArray boundary = "=_mixed" + EightHexName().toLatin1();
        rootHeaders << "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"";
        TMimeMessage wrapped = TMimeMessage::Parse(QByteArrayList(rootHeaders) << QByteArray() << "--" + boundary
                                                                              << QByteArray() << "--" + boundary + "--");
        wrapped.RemovePart(1);
        const bool hasBody = !m.Root().Body.isEmpty() || m.Root().PartType == TMimePartType::mptMultipart;
        if (hasBody) {
            // The old tree goes in whole as the first part.
            QByteArrayList inner = m.WriteLines();
            qsizetype k = 0;
            while (k < inner.size() && !inner[k].isEmpty()) ++k;
            QByteArrayList partLines = body.Headers;
            partLines += inner.mid(k);
            TMimeMessage sub = TMimeMessage::Parse(partLines);
            for (size_t i = 0; i < sub.Parts().size(); ++i) {
                TMimePart p = sub.Parts()[i];
                p.ParentIndex = p.ParentIndex < 0 ? 0 : p.ParentIndex + 1;
                wrapped.Parts().push_back(p);
            }
        }
        m = std::move(wrapped);
    }
    QMimeDatabase mimeDB;
    TAttachmentList& list = GetAttachments();
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TAttachment* a = list.Get(i);
        const QString name = a->FileName();
        QString type = mimeDB.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
        if (name.endsWith(QLatin1String(".eml"), Qt::CaseInsensitive)) type = QStringLiteral("message/rfc822");
        const QByteArray encName = EncodeHeaderWords(name);
        const QByteArrayList headers{
            "Content-Type: " + type.toLatin1() + "; name=\"" + encName + "\"",
            "Content-Disposition: attachment; filename=\"" + encName + "\"",
        };
        const int at = m.AddPart(0, headers, {});
        m.Parts()[size_t(at)].SetDecoded(a->GetDataStream().Data(), QStringLiteral("base64"));
    }
    return m.Write();
}
