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

#include <QRandomGenerator>
#include <algorithm>
#include <QRegularExpression>

namespace {

// Eight uppercase hex digits from one 32-bit random number, padded with zeros: 0x1A2B gives
// "00001A2B". Boundaries and made-up attachment names are built from it.
QString MessageHexName() {
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')).toUpper();
}

// CR and LF inside a quoted face="..." value go: some mailers break the
// font list there and the HTML engine then drops the attribute.
QString MessageRemoveFaceBreaks(const QString& Html) {
    // One pass over the text. "open" holds the quote that began a face value and is null outside
    // one, so an apostrophe inside a double-quoted list does not end it. Breaks outside face
    // values stay. For example, face="Arial,CRLFHelvetica" comes out as face="Arial,Helvetica".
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

// Takes the list by value: FixRawHeaders changes the lines, and the caller's source must stay as
// it was read.
TMimeMessage TMessage::ParseSourceLines(QByteArrayList Lines) {
    // The reader takes raw MIME, so a lone "." line stays as it is.
    FixRawHeaders(Lines);
    return TMimeMessage::Parse(Lines);
}

// Parses on first use and keeps the result until FMsg is reset. Setters and the attachment methods
// edit this object, so it can differ from the source text; a caller that needs the source as it
// stands has to reset FMsg first, as SourceFull does. When a prepared parse fits, a copy is taken,
// so edits do not reach FPrepared.
TMimeMessage& TMessage::Msg() {
    if (!FMsg) {
        const QByteArrayList& lines = Source().Lines();
        // Parsed ahead from these very lines (a shared list is copied
        // before it is changed, so the same data is the same lines).
        if (FPrepared && FPrepared->Parsed && FPrepared->Lines.constData() == lines.constData() &&
            FPrepared->Lines.size() == lines.size())
            FMsg = std::make_unique<TMimeMessage>(*FPrepared->Parsed);
        else
            FMsg = std::make_unique<TMimeMessage>(ParseSourceLines(lines));
    }
    return *FMsg;
}

// Drops the parsed form, the attachments, the source, the header lines and the body text together,
// since each of the others can be derived from the source. FSourceHandlerOn is down just while
// FSource is cleared and must be raised again right after.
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

// A charset set by SetCharSet wins over the one in the Content-Type header. It is tested before
// the cache on each call, so a change of FCharSet needs no reset of FHeaderCharset. The separate
// read flag keeps a header without a charset from being looked up again.
QString TMessage::HeaderCharSet() {
    if (!FCharSet.isEmpty()) return FCharSet;
    if (!FHeaderCharsetRead) {
        FHeaderCharset = PreparedFits()
                             ? FPrepared->HeaderCharset
                             : GetHeaderParam(QString::fromLatin1(HeaderRaw("Content-Type")), QStringLiteral("charset"));
        FHeaderCharsetRead = true;
    }
    return FHeaderCharset;
}

// Latin-1 maps each byte to one character, so the value comes back undecoded: encoded words and
// 8-bit bytes are left for the caller.
QString TMessage::HeaderValue(const QString& Name) {
    return QString::fromLatin1(HeaderRaw(Name.toLatin1()));
}

namespace {
QString MessageDecodedHeader(const QByteArray& Raw, const QString& CharSet) {
    return DecodeHeaderWords(EncodeHeaderValue(Raw), CharSet).trimmed();
}
} // namespace

namespace {
// This function and the next three take header lines instead of a message. ReadHeaderValues and
// the getters both go through them, so a value prepared ahead equals one read on demand, given the
// same lines and charset.
QString MessageSubjectOf(const QByteArrayList& Headers, const QString& CharSet) {
    return ControlCharsToSpaces(MessageDecodedHeader(RawHeaderValue("Subject", Headers), CharSet));
}
QString MessageIDOf(const QByteArrayList& Headers) {
    return StripAngleBrackets(QString::fromLatin1(RawHeaderValue("Message-ID", Headers).trimmed()));
}
QString MessageInReplyToOf(const QByteArrayList& Headers) {
    return StripAngleBrackets(QString::fromLatin1(RawHeaderValue("In-Reply-To", Headers).trimmed()));
}
// Splits the References value into ids without angle brackets, in header order. Double quotes are
// dropped, and separators between them do not split.
QStringList MessageReferencesOf(const QByteArrayList& Headers, const QString& InReplyTo) {
    QStringList refs;
    const QByteArray v = RawHeaderValue("References", Headers);
    // Blanks and control characters split in either case (see the test against 32 below), so this
    // choice just adds the comma when the value holds one.
    const char sep = v.contains(',') ? ',' : ' ';
    QByteArray cur;
    bool quoted = false;
    // Runs of separators leave "cur" empty and add nothing, so the list holds no entry for them.
    const auto flush = [&] {
        if (!cur.isEmpty()) refs << StripAngleBrackets(QString::fromLatin1(cur));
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
    // The direct parent is known from In-Reply-To and is not listed twice. With "<a@x> <b@x>" and
    // In-Reply-To b@x the result is a@x alone. If that empties the list, GetThreadID falls back to
    // In-Reply-To, which is the same id.
    if (!refs.isEmpty() && refs.last() == InReplyTo) refs.removeLast();
    return refs;
}
// Declared here because ReadHeaderValues needs it; the definition stands further down, beside the
// calendar test it uses.
bool MessageOnePlainTextPart(const QByteArrayList& lines);
} // namespace

// Fills just the address fields of Out. The charset comes as a parameter because ReadAddressCaches
// may pass one chosen through SetCharSet instead of the one in the header.
void TMessage::ReadAddressValues(const QByteArrayList& Headers, const QString& cs, TPreparedMessageHeaders& Out) {
    Out.FromFull = MessageDecodedHeader(RawHeaderValue("From", Headers), cs);
    Out.FromList = ParseEMailAddressList(Out.FromFull);
    const TEMailAddressList& from = Out.FromList;
    // The display name is preferred, then the bare address; without a sender both From and
    // FromAddress are empty.
    Out.From = from.isEmpty() ? QString() : (from[0].Name.isEmpty() ? from[0].Address : from[0].Name);
    Out.FromAddress = from.isEmpty() ? QString() : from[0].Address;
    Out.RecipientFull = MessageDecodedHeader(RawHeaderValue("To", Headers), cs);
    Out.RecipientList = ParseEMailAddressList(Out.RecipientFull);
    QStringList names, addresses;
    // "names" gets an entry for each recipient, "addresses" skips those without an address, so the
    // two joined lists need not match position by position.
    for (const TEMailAddressItem& a : Out.RecipientList) {
        names << (a.Name.isEmpty() ? a.Address : a.Name);
        if (!a.Address.isEmpty()) addresses << a.Address;
    }
    // A single space stands for "no recipients". GetRecipient reads the headers again as long as
    // its cache is empty, so a value that is not empty ends the repeated reading.
    Out.Recipient = names.isEmpty() ? QStringLiteral(" ") : names.join(QLatin1String(", "));
    Out.RecipientAddresses = addresses.join(QLatin1Char(','));
    Out.CC = MessageDecodedHeader(RawHeaderValue("Cc", Headers), cs);
    Out.BCC = MessageDecodedHeader(RawHeaderValue("Bcc", Headers), cs);
}

// Order matters: the charset is read first because the subject and addresses are decoded with it,
// and InReplyTo comes before References, which drops a matching last id. The charset here is the
// header's own, so getters use the decoded texts only when HeaderCharSet() gives the same one.
void TMessage::ReadHeaderValues(const QByteArrayList& Headers, TPreparedMessageHeaders& Out) {
    Out.HeaderCharset =
        GetHeaderParam(QString::fromLatin1(RawHeaderValue("Content-Type", Headers)), QStringLiteral("charset"));
    Out.Subject = MessageSubjectOf(Headers, Out.HeaderCharset);
    ReadAddressValues(Headers, Out.HeaderCharset, Out);
    Out.EmailRows = EmailRowsOf(Out.FromList, Out.RecipientList, Out.CC, Out.BCC);
    Out.MessageID = MessageIDOf(Headers);
    Out.InReplyTo = MessageInReplyToOf(Headers);
    Out.References = MessageReferencesOf(Headers, Out.InReplyTo);
    Out.OnePlainTextPart = MessageOnePlainTextPart(Headers);
}

// An empty subject is looked up again on each call, even with the flag set. While there are no
// header lines, FSubject keeps the value it has.
QString TMessage::GetSubject() {
    if (!FSubjectRead || FSubject.isEmpty()) {
        if (!Headers().IsEmpty()) {
            const QString cs = HeaderCharSet();
            FSubject = PreparedFits() && cs == FPrepared->HeaderCharset ? FPrepared->Subject
                                                                         : MessageSubjectOf(Headers().Lines(), cs);
        }
        FSubjectRead = true;
    }
    return FSubject;
}

// One pass fills the sender, recipient, Cc and Bcc caches, so they come from the same headers and
// charset. Clearing FAddressesRead is what makes the next call read them again.
void TMessage::ReadAddressCaches() {
    if (FAddressesRead) return;
    FAddressesRead = true;
    const QString cs = HeaderCharSet();
    TPreparedMessageHeaders read;
    const bool prepared = PreparedFits() && cs == FPrepared->HeaderCharset;
    // The headers are parsed only when the prepared values do not fit or were decoded with another
    // charset; otherwise "read" stays empty and the reference below points at FPrepared.
    if (!prepared) ReadAddressValues(Headers().Lines(), cs, read);
    const TPreparedMessageHeaders& a = prepared ? *FPrepared : read;
    // Remembers which prepared set filled the caches, as a plain pointer that owns nothing; null
    // means they were parsed here.
    FAddressesFrom = prepared ? FPrepared.get() : nullptr;
    FFromFull = a.FromFull;
    FFromList = a.FromList;
    FFrom = a.From;
    FFromAddress = a.FromAddress;
    FRecipientFull = a.RecipientFull;
    FRecipientList = a.RecipientList;
    FRecipient = a.Recipient;
    FRecipientAddresses = a.RecipientAddresses;
    FCC = a.CC;
    FBCC = a.BCC;
}

// An empty result is not trusted as final: the flag is cleared and the headers are read again,
// which refreshes the other address caches too. GetFromFull and GetFromAddress take what the last
// pass left.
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
// Reads again while empty, as GetFrom does. Once a pass has run, the value holds at least the
// single space set by ReadAddressValues.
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

// Parses the full To text anew and returns a copy of the first entry that the caller owns, or null
// when To holds no address.
std::unique_ptr<TEMailAddressItem> TMessage::FirstRecipient() {
    const TEMailAddressList l = ParseEMailAddressList(GetRecipientFull());
    if (l.isEmpty()) return nullptr;
    return std::make_unique<TEMailAddressItem>(l[0]);
}

// Turns the header scale, where 1 is the highest, into one where 0 is normal and a higher number
// is more urgent. X-Priority goes before Priority, and just the first character counts: "1
// (Highest)" gives 3, "5" gives -2. An absent value or a word such as "urgent" is taken as 3 and
// gives 0.
int TMessage::GetPriority() {
    QByteArray v = HeaderRaw("X-Priority");
    if (v.isEmpty()) v = HeaderRaw("Priority");
    v = v.trimmed();
    int p = (!v.isEmpty() && v[0] >= '1' && v[0] <= '5') ? v[0] - '0' : 3;
    // Indexed by the header digit; entry 0 is a filler, since p lies between 1 and 5.
    static const int scale[] = {0, 3, 2, 0, -1, -2};
    return scale[p];
}

// Without a Message-ID header the item's own number serves as the id, so the result need not come
// from the mail. Code that must know what the header says uses HeaderMessageID.
QString TMessage::GetMessageID() {
    if (!FMessageIDRead || FMessageID.isEmpty()) {
        FMessageID = PreparedFits() ? FPrepared->MessageID : MessageIDOf(Headers().Lines());
        if (FMessageID.isEmpty()) FMessageID = QString::number(FidItem);
        FMessageIDRead = true;
    }
    return FMessageID;
}

// Reads the header on each call, without cache or fallback: empty means the message carries no id.
QString TMessage::HeaderMessageID() {
    return StripAngleBrackets(QString::fromLatin1(HeaderRaw("Message-ID").trimmed()));
}

// Empty is a valid answer for a message that is no reply, so the flag alone decides whether the
// header has been read.
QString TMessage::GetInReplyTo() {
    if (!FInReplyToRead) {
        FInReplyTo = PreparedFits() ? FPrepared->InReplyTo : MessageInReplyToOf(Headers().Lines());
        FInReplyToRead = true;
    }
    return FInReplyTo;
}

// The pointer doubles as the read flag, so an empty list is cached as well. The returned reference
// lives only as long as FReferences is not replaced.
const QStringList& TMessage::GetReferences() {
    if (!FReferences) {
        const QString inReplyTo = GetInReplyTo();
        FReferences = std::make_unique<QStringList>(PreparedFits() ? FPrepared->References
                                                                   : MessageReferencesOf(Headers().Lines(), inReplyTo));
    }
    return *FReferences;
}

// The first reference is the oldest ancestor and so names the thread; a reply without references
// uses its parent's id. A message with neither gets an empty id and is looked at again on the next
// call.
QString TMessage::GetThreadID() {
    if (!FThreadIDRead || FThreadID.isEmpty()) {
        const QStringList& r = GetReferences();
        FThreadID = r.isEmpty() ? GetInReplyTo() : r.first();
        FThreadIDRead = true;
    }
    return FThreadID;
}

// Tells whether the given address, or the sender's when none is given, stands among To, Cc or Bcc,
// ignoring case.
bool TMessage::FromInRecipients(const QString& Address) {
    const QString from = Address.isEmpty() ? GetFromAddress() : Address;
    // Without this test an empty sender would match a recipient entry that has a name but no
    // address.
    if (from.isEmpty()) return false;
    for (const QString& list : {GetRecipientFull(), GetCC(), GetBCC()})
        for (const TEMailAddressItem& a : ParseEMailAddressList(list))
            if (a.Address.compare(from, Qt::CaseInsensitive) == 0) return true;
    return false;
}

namespace {
// Returns -1 when the header is absent or no whole number, so 0 remains a usable position.
int MessageSignHeader(TMimeMessage& M, const QByteArray& Name) {
    bool ok = false;
    const int v = M.Root().RawHeader(Name).trimmed().toInt(&ok);
    return ok ? v : -1;
}
} // namespace

int TMessage::GetSignStart() {
    return MessageSignHeader(Msg(), "X-VEXA-SignatureStart");
}
int TMessage::GetSignEnd() {
    return MessageSignHeader(Msg(), "X-VEXA-SignatureEnd");
}
// The position is written to the parsed form, not to the source text: resetting FMsg before the
// message is written out loses it.
void TMessage::SetSignStart(int Value) {
    Msg().Root().SetHeader("X-VEXA-SignatureStart", QByteArray::number(Value));
}
void TMessage::SetSignEnd(int Value) {
    Msg().Root().SetHeader("X-VEXA-SignatureEnd", QByteArray::number(Value));
}

// --- bodies ----------------------------------------------------------------

int TMessage::BodyPartIndex() {
    // Returns the index of the part that holds the body, where 0 is the root. A message that is no
    // multipart has its body in the root. Otherwise 0 means no body part was found, so callers
    // have to check for a multipart root, as DecodedBodyText does.
    TMimeMessage& m = Msg();
    const auto& parts = m.Parts();
    const TMimePart& root = parts[0];
    if (root.PartType != TMimePartType::mptMultipart) return 0;
    // The type loop is the outer one, so an HTML part anywhere wins over a plain one that comes
    // earlier. Text marked as an attachment does not count, because its PartType is not mptText.
    for (const QString want : {QStringLiteral("text/html"), QStringLiteral("text/plain")})
        for (size_t i = 1; i < parts.size(); ++i)
            if (parts[i].PartType == TMimePartType::mptText && parts[i].MediaType == want) return int(i);
    // Last resort for other text types, such as text/enriched: a depth-first walk that enters only
    // alternative, mixed and related containers, so text inside an attached message is not taken
    // for the body.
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
    // A found child has an index above 0, since the root is nobody's child; -1 becomes 0.
    const int found = search(0);
    return found > 0 ? found : 0;
}

// Order of choice: the charset set on the message, that of the body part, that of the root, then
// the first part that names one. Empty means nobody names a charset, and the decoder is left to
// deal with it.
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
    // A multipart root is returned when no body part exists; its content is structure, not text.
    if (p.PartType == TMimePartType::mptMultipart) return {};
    // Two steps: Decoded() undoes the transfer encoding and yields bytes, then the charset turns
    // the bytes into text.
    return MimeDecodeCharSet(TextCharSet(b), p.Decoded());
}

// Empty unless SetCharSet or the message's own Content-Type header gives a charset; one named by
// an inner part alone does not count. SetBodyHTML and SetBodyText take UTF-8 in that case.
QString TMessage::GetCharSet() {
    if (FCharSet.isEmpty() && HeaderCharSet().isEmpty()) return {};
    return TextCharSet(BodyPartIndex());
}

void TMessage::SetCharSet(const QString& Value) {
    if (Value == FCharSet) return;
    FCharSet = Value;
    Stamp();
    // A body text already held was decoded with the former charset and is built anew. An empty one
    // is left to GetBodyText, which spares the parse here.
    if (!FBodyText.isEmpty()) {
        const QString html = GetBodyHTML();
        FBodyText = html.isEmpty() ? DecodedBodyText().trimmed() : CleanHTMLForView(html, false, true).trimmed();
    }
}

// Empty when the body part is not HTML, and callers use that as the test for a plain text message.
// The test comes before the translation lookup, so a translated plain text is not handed out as
// HTML.
QString TMessage::GetBodyHTML() {
    const int b = BodyPartIndex();
    const TMimePart& p = Msg().Parts()[size_t(b)];
    if (!p.MediaType.contains(QLatin1String("html"))) return {};
    if (HasTranslation(CurrTranslationFrom, CurrTranslationTo))
        return Translation(CurrTranslationFrom, CurrTranslationTo);
    return MessageRemoveFaceBreaks(DecodedBodyText().trimmed());
}

// Sources in order: the current translation, the cached text, the stored BodyText column, the body
// part itself. A translation is returned without being put in FBodyText, so the untranslated text
// is there again once the translation is switched off.
QString TMessage::GetBodyText() {
    if (HasTranslation(CurrTranslationFrom, CurrTranslationTo)) {
        const QString t = Translation(CurrTranslationFrom, CurrTranslationTo);
        // The translation has the format of the body it was made from, so an HTML body means the
        // translated markup must be stripped too.
        return GetBodyHTML().isEmpty() ? t : CleanHTMLForView(t, false, true).trimmed();
    }
    if (FBodyText.isEmpty()) {
        // The column is read once even when it is empty; FBodyTextLoaded keeps later calls from
        // going back to it.
        if (!FBodyTextLoaded) {
            FBodyText = QString::fromUtf8(ReadBlobColumn(QStringLiteral("BodyText")));
            FBodyTextLoaded = true;
        }
        // The text is built from the body only when the message is fully loaded and there is
        // something to read: source lines, or a parsed form with headers, which covers a message
        // put together in memory.
        if (FBodyText.isEmpty() && FullLoaded() && (!Source().IsEmpty() || (FMsg && !FMsg->Root().Headers.isEmpty()))) {
            const QString html = GetBodyHTML();
            FBodyText = html.isEmpty() ? DecodedBodyText().trimmed() : CleanHTMLForView(html, false, true).trimmed();
        }
    }
    return FBodyText;
}

namespace {
// Mail lines hold at most 998 octets (RFC 5322); a longer one is cut or
// refused on its way, so such a body goes out quoted-printable.
bool MessageHasOverlongLine(const QByteArray& Bytes) {
    // Counts bytes since the last CR or LF: a line of 998 bytes passes, the 999th byte gives true.
    // Line ends are not counted.
    qsizetype run = 0;
    for (char c : Bytes) {
        if (c == '\r' || c == '\n') run = 0;
        else if (++run > 998) return true;
    }
    return false;
}

// Text in <pre> or under a "white-space: pre..." style shows each line
// break it holds (the composer's style sheet makes every paragraph
// pre-wrap): such HTML is sent as written, not wrapped.
bool MessageHasPreformattedText(const QString& HTML) {
    // The character after "<pre" is checked so that a tag such as <preview> does not match;
    // pre-wrap and pre-line do match. Static, so the pattern is built once.
    static const QRegularExpression pre(QStringLiteral("<pre[\\s>]|white-space\\s*:\\s*pre"),
                                        QRegularExpression::CaseInsensitiveOption);
    return pre.match(HTML).hasMatch();
}

// The Encoding given here must be the one later passed to SetDecoded, or the header would not
// describe the bytes in the part.
QByteArrayList MessageTextPartHeaders(const QString& Media, const QString& CharSet, const QString& Encoding) {
    return {("Content-Type: " + Media + "; charset=\"" + CharSet + "\"").toLatin1(),
            ("Content-Transfer-Encoding: " + Encoding).toLatin1()};
}
} // namespace

// Rebuilds the message as multipart/alternative with a plain text and an HTML part. Other parts
// go, attachment parts included; they come back from the attachment list in
// LoadAttachmentsToMessage. Parts are removed from the end, so the remaining indexes stay valid.
void TMessage::SetBodyHTML(const QString& Value) {
    TMimeMessage& m = Msg();
    while (m.Parts().size() > 1) m.RemovePart(int(m.Parts().size()) - 1);
    TMimePart& root = m.Root();
    root.Body.clear();
    root.Preamble.clear();
    root.Epilogue.clear();
    const QByteArray boundary = "=_" + MessageHexName().toLatin1() + MessageHexName().toLatin1();
    // The former encoding described a body that is gone; each new part states its own.
    root.SetHeader("Content-Transfer-Encoding", QByteArray());
    root.SetHeader("MIME-Version", "1.0");
    root.SetHeader("Content-Type", "multipart/alternative; boundary=\"" + boundary + "\"");
    QString cs = GetCharSet();
    // UTF-8 can hold any text, so it is the choice when the message names no charset.
    if (cs.isEmpty()) cs = QStringLiteral("UTF-8");
    bool replaced = false;
    // A trial run: 8bit is used only if the charset replaced no character and decoding gives back
    // exactly the same text. Otherwise quoted-printable is used.
    const QByteArray probe = MimeEncodeCharSet(cs, Value, &replaced);
    QString enc = (!replaced && MimeDecodeCharSet(cs, probe) == Value) ? QStringLiteral("8bit")
                                                                       : QStringLiteral("quoted-printable");
    // The plain part is derived from the HTML, so the two say the same. Wrapping at 78 keeps lines
    // at the length recommended for mail.
    const QByteArray plain = MimeEncodeCharSet(cs, WrapLines(CleanHTMLForView(Value, false, true), false, 78));
    const QByteArray html = MimeEncodeCharSet(cs, MessageHasPreformattedText(Value) ? Value : WrapLines(Value, true, 78));
    // Unwrapped preformatted HTML or a long run without a break can still exceed the limit. Both
    // parts share one encoding, so a long line in either switches both.
    if (MessageHasOverlongLine(plain) || MessageHasOverlongLine(html)) enc = QStringLiteral("quoted-printable");
    // Plain goes first: in multipart/alternative the last form is the preferred one, and readers
    // that know HTML then show it.
    const int tp = m.AddPart(0, MessageTextPartHeaders(QStringLiteral("text/plain"), cs, enc), {});
    // The part is fetched by index after AddPart, since adding a part can move the others in
    // memory; "root" is not used after this point for the same reason.
    m.Parts()[size_t(tp)].SetDecoded(plain, enc);
    const int hp = m.AddPart(0, MessageTextPartHeaders(QStringLiteral("text/html"), cs, enc), {});
    m.Parts()[size_t(hp)].SetDecoded(html, enc);
    FModified = true;
}

// The counterpart of SetBodyHTML: the text goes into the root itself and no inner parts remain.
void TMessage::SetBodyText(const QString& Value) {
    TMimeMessage& m = Msg();
    while (m.Parts().size() > 1) m.RemovePart(int(m.Parts().size()) - 1);
    // Read before the Content-Type below is replaced, because the charset may come from the root's
    // present header.
    QString cs = GetCharSet();
    if (cs.isEmpty()) cs = QStringLiteral("UTF-8");
    TMimePart& root = m.Root();
    root.Preamble.clear();
    root.Epilogue.clear();
    root.SetHeader("Content-Type", ("text/plain; charset=\"" + cs + "\"").toLatin1());
    bool replaced = false;
    const QByteArray bytes = MimeEncodeCharSet(cs, WrapLines(Value, false, 78), &replaced);
    // One byte above 127 makes the text 8-bit. The encoding is the simplest that fits: 7bit for
    // pure ASCII, 8bit otherwise, and quoted-printable once a line is longer than 998 bytes,
    // whatever it holds.
    bool has8 = false;
    for (char c : bytes) has8 = has8 || uchar(c) > 127;
    root.SetDecoded(bytes, MessageHasOverlongLine(bytes) ? QStringLiteral("quoted-printable")
                           : has8                        ? QStringLiteral("8bit")
                                                         : QStringLiteral("7bit"));
    FModified = true;
}

QString TMessage::GetFullText() {
    // Holds a whole line with its break or nothing at all, so a message without Cc shows no blank
    // row.
    const QString ccLine = GetCC().isEmpty() ? QString() : GetLangStr(6006) + QLatin1String(": ") + GetCC() + "\r\n";
    QString dateLabel, date;
    // In this pattern %6 and %7 stand without a colon between them, for a sent time still to come
    // and for a message not sent. The usual case below swaps in a pattern with the colon.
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
    // All values go in with one arg() call, which replaces the markers in a single step. Chained
    // calls would also replace a "%1" that happens to stand in a subject or name.
    const QString head = pattern.arg(GetLangStr(6001), GetFromFull(), GetLangStr(6002), GetRecipientFull(), ccLine,
                                     dateLabel, date, GetLangStr(1902), GetSubject());
    return head + GetBodyText();
}

void TMessage::CheckReadReceipt() {
    // A receipt is due only for a message that has been read, carries a sent time and has had no
    // receipt so far.
    if (FUnread || FSent.IsEmpty() || FMDNSent) return;
    if (HeaderRaw("Disposition-Notification-To").trimmed().isEmpty()) return;
    // FMDNSent is not set here, so a later call raises the event again until something else sets
    // it.
    if (MessageList().FOnMDNToBeSent) MessageList().FOnMDNToBeSent(*this);
}

// Copies from another message; for any other kind of item just the base fields are taken. Where a
// setter is called instead of a plain assignment, its side effects are wanted as well.
void TMessage::Assign(const TVexaItem& Item, bool FullCopy) {
    const auto* other = dynamic_cast<const TMessage*>(&Item);
    if (!other) {
        TVexaItem::Assign(Item, FullCopy);
        return;
    }
    auto& m = const_cast<TMessage&>(*other);
    FidFolder = m.FidFolder;
    FidAccount = m.FidAccount;
    // The source is set before SetCharSet, which may rebuild the body text from it.
    FSource.SetText(m.SourceText());
    SetFlagsStr(m.GetFlagsStr());
    SetCharSet(m.FCharSet);
    SetUnread(m.FUnread);
    FSent = m.FSent;
    FPGPFlags = m.FPGPFlags;
    FMDNSent = m.FMDNSent;
    // Each cached id travels with its read flag; without the flag, an In-Reply-To known to be
    // empty would be read again.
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

namespace {

// Compares the beginning only, so anything after the type, such as parameters, does not matter.
bool MessageIsCalendarMedia(const QString& Media) {
    return Media.startsWith(QLatin1String("text/calendar")) || Media.startsWith(QLatin1String("text/x-vcalendar")) ||
           Media.startsWith(QLatin1String("application/ics"));
}

// The result includes the dot and keeps its case: "Plan.ICS" gives ".ICS", so callers compare
// without case. A slash after the last dot means the dot belongs to a folder: "a.b/c" gives
// nothing.
QString MessageFileExtension(const QString& Name) {
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || Name.indexOf(QLatin1Char('/'), dot) >= 0) return {};
    return Name.mid(dot);
}

// An attachment saved on its own has no Content-Type to name its charset; the mark in front tells
// readers that it is UTF-8.
QByteArray MessageWithBOM(const QString& Text) {
    return QByteArray("\xEF\xBB\xBF") + Text.toUtf8();
}

// "=_" cannot occur in quoted-printable or base64 data, so the boundary does not collide with
// encoded content. Sixteen random hex digits follow it.
QByteArray MessageNewBoundary() {
    return "=_" + MessageHexName().toLatin1() + MessageHexName().toLatin1();
}

} // namespace

// Besides giving the type, it serves as a test for images: an empty result means the extension is
// none of those known here. ".JPG" gives image/jpeg, ".PNG" gives image/png.
QString ImageMimeType(const QString& Ext) {
    const QString e = Ext.toLower();
    if (e == QLatin1String(".jpg") || e == QLatin1String(".jpeg")) return QStringLiteral("image/jpeg");
    if (e == QLatin1String(".bmp") || e == QLatin1String(".gif") || e == QLatin1String(".png"))
        return QStringLiteral("image/") + e.mid(1);
    return {};
}

namespace {
// Decides from the header lines alone whether the message is one text part, without parsing the
// body. Despite the name, text/html passes too. Anything unusual gives false, so true is the
// answer callers can build on.
bool MessageOnePlainTextPart(const QByteArrayList& lines) {
    // The first line must look like "name: value"; an empty line, a continuation line or one
    // without a name is refused.
    if (lines.isEmpty() || lines.front().isEmpty() || lines.front()[0] == ' ' || lines.front()[0] == '\t' ||
        lines.front().indexOf(':') < 1)
        return false;
    int types = 0;
    int dispositions = 0;
    for (const QByteArray& line : lines) {
        // Continuation lines are checked for 8-bit and NUL bytes as well, which is why this loop
        // stands before the test that skips them.
        for (const char c : line)
            if (uchar(c) >= 0x80 || c == 0) return false;
        if (line.startsWith(' ') || line.startsWith('\t')) continue;
        // A line without a colon gives an empty name here and matches neither header.
        const QByteArray name = line.left(qMax<qsizetype>(line.indexOf(':'), 0)).trimmed().toLower();
        if (name == "content-type") ++types;
        if (name == "content-disposition") ++dispositions;
    }
    // With a repeated header it is open which one counts, so no answer is guessed.
    if (types > 1 || dispositions > 1) return false;
    TMimePart root;
    root.Headers = lines;
    root.ReadHeaderValues();
    return root.PartType == TMimePartType::mptText && !MessageIsCalendarMedia(root.MediaType);
}
} // namespace

bool TMessage::IsOnePlainTextPart() {
    if (PreparedFits()) return FPrepared->OnePlainTextPart;
    return MessageOnePlainTextPart(Headers().Lines());
}

namespace {
// The length is tested before the compare, so nothing past End is read. It matches a beginning
// only: "content-types" also starts with "content-type", and the caller has to look at what
// follows.
bool StartsWithWordNoCase(const char* At, const char* End, QByteArrayView Word) {
    return End - At >= Word.size() && qstrnicmp(At, Word.size(), Word.data(), Word.size()) == 0;
}
} // namespace

// Scans the raw lines without parsing, body lines included. A line of text that merely looks like
// one of these headers can cause a false; that is accepted, because true is the answer that must
// hold.
bool TMessage::NoAttachmentPartsIn(const QByteArrayList& Lines) {
    // A part is taken out when it is no text part (by its media type or its
    // disposition), has a file name (only a disposition gives one), is a
    // calendar, a message or header text, or is a container the parse keeps
    // whole (without a boundary, or nested too deep): none of these passes.
    int containers = 0;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QByteArray& line = Lines[i];
        // A quick way past most lines: "content-type" has 12 characters, so a shorter line cannot
        // hold it.
        if (line.size() < 12 || (line[0] != 'c' && line[0] != 'C')) continue;
        const char* p = line.constData();
        const char* const end = p + line.size();
        // Even an inline disposition ends the search, as it may carry a file name.
        if (StartsWithWordNoCase(p, end, "content-disposition")) return false;
        if (!StartsWithWordNoCase(p, end, "content-type")) continue;
        for (const char* c = p; c < end; ++c)
            if (uchar(*c) >= 0x80 || *c == 0) return false;
        // Steps over the 12 characters of the header name; blanks are allowed before and after the
        // colon.
        p += 12;
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        if (p == end || *p != ':') return false;
        ++p;
        while (p < end && (*p == ' ' || *p == '\t')) ++p;
        // The type must end here or be followed by a semicolon or blank, so "text/plainer" is not
        // taken for text/plain.
        const auto media = [&](QByteArrayView Type) {
            if (!StartsWithWordNoCase(p, end, Type)) return false;
            const char* after = p + Type.size();
            return after == end || *after == ';' || *after == ' ' || *after == '\t';
        };
        if (media("text/plain") || media("text/html")) continue;
        if (!media("multipart/mixed") && !media("multipart/alternative") && !media("multipart/related")) return false;
        // Its boundary on this line or a continuation line of it.
        bool boundary = false;
        // A folded header goes on in lines that begin with a blank or tab; the first other line
        // ends the search for the boundary.
        for (qsizetype k = i; k < Lines.size() && !boundary; ++k) {
            const QByteArray& l = Lines[k];
            if (k > i && (l.isEmpty() || (l[0] != ' ' && l[0] != '\t'))) break;
            for (const char c : l)
                if (uchar(c) >= 0x80 || c == 0) return false;
            boundary = l.toLower().contains("boundary=");
        }
        // Counts all containers, not their nesting. The depth cannot be larger than the count, so
        // the test may refuse a flat message with many containers but does not pass one nested too
        // deep.
        if (!boundary || ++containers >= TMimeMessage::MaxDepth) return false;
    }
    return true;
}

// The prepared answer is used only for these very lines, by the same test as in Msg().
bool TMessage::HasNoAttachmentParts() {
    const QByteArrayList& lines = Source().Lines();
    if (FPrepared && FPrepared->Lines.constData() == lines.constData() && FPrepared->Lines.size() == lines.size())
        return FPrepared->NoAttachmentParts;
    return NoAttachmentPartsIn(lines);
}

// Moves attachments out of the parsed form into the attachment list, leaving mainly the body
// behind. The source text stays as it is, so from here on FMsg no longer mirrors it.
void TMessage::LoadAttachmentsFromMessage() {
    TMimeMessage& m = Msg();
    TAttachmentList& list = GetAttachments();
    const auto add = [&](const QString& Name, const QByteArray& Data) {
        TAttachment* a = list.AddNew();
        a->SetFileName(Name);
        a->LoadDataFromStream(TMemoryStream(Data));
        return a;
    };
    TMimePart& root = m.Root();
    // The whole message is one calendar: it becomes invite.ics, and a text/plain body of one blank
    // takes its place.
    if (root.PartType != TMimePartType::mptMultipart && MessageIsCalendarMedia(root.MediaType) && !root.Body.isEmpty()) {
        add(QStringLiteral("invite.ics"), MessageWithBOM(root.Text(FCharSet)));
        root.Body = {QByteArray(" ")};
        root.SetHeader("Content-Transfer-Encoding", QByteArray());
        root.SetHeader("Content-Type", "text/plain");
        return;
    }
    // The body part and its HTML are determined before any part is removed, because removal shifts
    // the indexes.
    const int bodyPart = BodyPartIndex();
    const bool html = bodyPart > 0 && m.Parts()[size_t(bodyPart)].MediaType.contains(QLatin1String("html"));
    // The HTML body is decoded only when a part has a Content-ID to look for in it.
    const bool anyContentID = html && m.Parts().size() > 1 &&
                              std::any_of(m.Parts().begin() + 1, m.Parts().end(),
                                          [](const TMimePart& p) { return !p.ContentID.isEmpty(); });
    const QString bodyHTML = anyContentID ? GetBodyHTML() : QString();
    int counter = 0;
    bool calendar = false;
    // Runs from the end so that removing part i leaves the indexes still to visit unchanged.
    // Made-up numbers therefore count from the back: the last nameless part becomes attachment1.
    for (int i = int(m.Parts().size()) - 1; i >= 1; --i) {
        const TMimePart p = m.Parts()[size_t(i)];
        const bool isPart = p.PartType == TMimePartType::mptAttachment || p.PartType == TMimePartType::mptMessage;
        // A file name is enough to make a text part an attachment, even if its PartType says text.
        const bool named = !p.FileName.trimmed().isEmpty();
        if (isPart || named) {
            QString name = named ? p.FileName : (!p.Name.isEmpty() ? p.Name : QString());
            QString cid;
            // Only an HTML body can show a part by its Content-ID. octet-stream is let in because
            // some mailers send inline images under that type.
            if (html && !p.ContentID.isEmpty() &&
                (p.MediaType.startsWith(QLatin1String("image/")) || !ImageMimeType(MessageFileExtension(p.FileName)).isEmpty() ||
                 p.MediaType == QLatin1String("application/octet-stream"))) {
                // The CID is set only if the HTML mentions the id; otherwise it stays empty, which
                // marks an ordinary attachment for LoadAttachmentsToMessage.
                if (bodyHTML.contains(p.ContentID)) cid = QStringLiteral("cid:") + p.ContentID;
                // A nameless inline part gets a random name with an extension from its type:
                // "image/png" without its first 6 characters leaves "png", octet-stream gives
                // "bin".
                if (!named && p.Name.isEmpty())
                    name = MessageHexName() + QLatin1Char('.') +
                           (p.MediaType == QLatin1String("application/octet-stream") ? QStringLiteral("bin")
                                                                                     : p.MediaType.mid(6));
            } else if (!named && p.Name.isEmpty() && p.MediaType == QLatin1String("message/rfc822")) {
                name = MessageHexName() + QLatin1String(".eml");
            }
            if (name.isEmpty()) name = QStringLiteral("attachment%1").arg(++counter);
            QByteArray data;
            // Text is converted from its charset to UTF-8 with a mark; other data is kept byte for
            // byte.
            if (p.PartType == TMimePartType::mptText) {
                data = MessageWithBOM(p.Text(FCharSet));
            } else {
                data = p.Decoded();
                // A name without an extension gets ".pdf" when the data begins with the PDF
                // signature, so that the file can be opened by its type.
                if (MessageFileExtension(name).isEmpty() && data.size() > 5 && data.left(5).toUpper() == "%PDF-")
                    name += QLatin1String(".pdf");
            }
            add(name, data)->CID = cid;
            if (MessageIsCalendarMedia(p.MediaType) || MessageFileExtension(p.FileName).compare(QLatin1String(".ics"), Qt::CaseInsensitive) == 0)
                calendar = true;
            m.RemovePart(i);
        } else if (p.MediaType.contains(QLatin1String("text/rfc822-headers"))) {
            // Returned headers, as found in delivery reports, are copied to the list, but the part
            // stays in the message.
            QByteArray data;
            for (const QByteArray& l : p.Body) data += l + "\r\n";
            add(named ? p.FileName : QStringLiteral("attachment%1").arg(++counter), data);
        }
    }
    // Nameless calendar parts, often an alternative to the body, are taken only if the first pass
    // found no calendar; otherwise the same invitation could be listed twice.
    if (!calendar)
        for (int i = int(m.Parts().size()) - 1; i >= 1; --i) {
            const TMimePart& p = m.Parts()[size_t(i)];
            if (!MessageIsCalendarMedia(p.MediaType) &&
                MessageFileExtension(p.FileName).compare(QLatin1String(".ics"), Qt::CaseInsensitive) != 0)
                continue;
            add(p.FileName.trimmed().isEmpty() ? QStringLiteral("invite.ics") : p.FileName, MessageWithBOM(p.Text(FCharSet)));
            m.RemovePart(i);
        }
    // A single-part message that is itself an attachment keeps its headers only.
    if (m.Parts().size() == 1 && root.PartType == TMimePartType::mptAttachment && !root.Body.isEmpty()) {
        QString name = !root.FileName.trimmed().isEmpty() ? root.FileName : root.Name;
        const QByteArray data = root.Decoded();
        if (name.isEmpty()) name = QStringLiteral("attachment%1").arg(++counter);
        if (MessageFileExtension(name).isEmpty() && data.size() > 5 && data.left(5).toUpper() == "%PDF-")
            name += QLatin1String(".pdf");
        add(name, data);
        // Cleared after the data was read. With an empty body the condition above fails, so a
        // second call does not add the attachment again.
        root.Body.clear();
    }
}

namespace {

// A file name parameter: quoted when it is plain ASCII, else in the form of
// RFC 2231 (UTF-8, percent-escaped). An encoded word inside a quoted
// parameter is not MIME, and strict readers report it as a defect.
QByteArray MessageFileNameParam(const QByteArray& Attribute, const QString& Name) {
    bool ascii = true;
    // Printable ASCII is 32 to 126; a control character such as a line break also forces the
    // escaped form and cannot break the header.
    for (QChar c : Name) ascii = ascii && c.unicode() >= 32 && c.unicode() < 127;
    if (ascii) {
        QByteArray quoted = Name.toLatin1();
        // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
        // just added would be doubled too. a"b becomes a\"b.
        quoted.replace('\\', "\\\\").replace('"', "\\\"");
        return Attribute + "=\"" + quoted + '"';
    }
    // The argument lists characters left as they are besides letters and digits; the rest is
    // escaped: "é.txt" gives filename*=UTF-8''%C3%A9.txt.
    return Attribute + "*=UTF-8''" + Name.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
}

} // namespace

// Writes the attachment list into the parsed form. With EncodedSize the parts get headers but no
// data, and their base64 size is added to the value, which the caller must set beforehand. Such a
// form is good for measuring only and has to be dropped afterwards, as SourceFullSize does.
void TMessage::LoadAttachmentsToMessage(qint64* EncodedSize) {
    TMimeMessage& m = Msg();
    TMimePart& root = m.Root();
    if (root.ContentTypeValue == QLatin1String("multipart/report; report-type=disposition-notification")) return;
    TAttachmentList& list = GetAttachments();
    // An encrypted message consists of the version part and the encrypted data, so the parts are
    // built from the list alone.
    if (FPGPFlags & pfEncryptedMIME) {
        while (m.Parts().size() > 1) m.RemovePart(int(m.Parts().size()) - 1);
        root.Body.clear();
        // Header lines are not covered by the encryption, so the real subject is not written
        // there.
        root.SetHeader("Subject", "...");
        root.SetHeader("Content-Transfer-Encoding", QByteArray());
        root.SetHeader("Content-Type", "multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=\"" +
                                           MessageNewBoundary() + "\"");
        root.Preamble = {"This is an OpenPGP/MIME encrypted message (RFC 4880 and 3156)"};
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TAttachment* a = list.Get(i);
            // The version part is known by its name and size: "Version: 1" has 10 bytes, 12 with
            // CRLF. Items that are neither this nor an .asc file are not written.
            if (a->FileName() == QLatin1String("attachment1") && a->GetSize() >= 10 && a->GetSize() <= 12) {
                m.AddPart(0, {"Content-Type: application/pgp-encrypted",
                              "Content-Description: PGP/MIME version identification"},
                          SplitRawLines(a->GetDataStream().Data()));
            } else if (MessageFileExtension(a->FileName()).compare(QLatin1String(".asc"), Qt::CaseInsensitive) == 0) {
                m.AddPart(0, {"Content-Type: application/octet-stream; name=\"encrypted.asc\"",
                              "Content-Description: OpenPGP encrypted message",
                              "Content-Disposition: inline; filename=\"encrypted.asc\"",
                              "Content-Transfer-Encoding: 7bit"},
                          SplitRawLines(a->GetDataStream().Data()));
            }
        }
        // EncodedSize is left alone: these parts hold their data, so SourceFullSize counts them
        // with the written lines.
        return;
    }
    // The list holds the attachments to be written, so parts of that kind still in the message go
    // first; otherwise they would be sent twice.
    for (int i = int(m.Parts().size()) - 1; i >= 1; --i)
        if (m.Parts()[size_t(i)].PartType == TMimePartType::mptAttachment ||
            m.Parts()[size_t(i)].PartType == TMimePartType::mptMessage)
            m.RemovePart(i);
    // An attachment without a CID needs a multipart/mixed root; when all are inline, the structure
    // is left as it is.
    bool ordinary = false;
    for (qsizetype i = 0; i < list.Count(); ++i) ordinary = ordinary || list.Get(i)->CID.isEmpty();
    if (ordinary) {
        if (root.MediaType == QLatin1String("multipart/alternative")) {
            // The alternative bodies move into a container of their own.
            const QByteArray ct = "Content-Type: multipart/alternative; boundary=\"" + root.Boundary.toLatin1() + "\"";
            TMimePart container;
            container.Headers = {ct};
            container.ParentIndex = 0;
            container.ReadHeaderValues();
            // Parent indexes are adjusted before the insert at 1. Parents from 1 up move by one,
            // children of the root become children of the container. Root, plain (0), html (0)
            // turns into root, container (0), plain (1), html (1).
            for (TMimePart& p : m.Parts())
                if (p.ParentIndex >= 1) ++p.ParentIndex;
                else if (p.ParentIndex == 0) p.ParentIndex = 1;
            // The insert can move the parts in memory, so "root" is not used after it; the code
            // goes through m.Root() again.
            m.Parts().insert(m.Parts().begin() + 1, std::move(container));
            m.Root().ParentIndex = -1;
        } else if (root.MediaType.startsWith(QLatin1String("text/")) && m.Parts().size() == 1) {
            // A lone text body moves into a part of its own, with its type and encoding headers.
            // The body lines are passed on still encoded, so both headers must go with them.
            QByteArrayList headers;
            for (const QByteArray name : {QByteArray("Content-Type"), QByteArray("Content-Transfer-Encoding")})
                if (const QByteArray v = root.RawHeader(name); !v.isEmpty()) headers << name + ": " + v;
            m.AddPart(0, headers, root.Body);
            m.Root().Body.clear();
            // The encoding now belongs to the new part; a multipart root must not claim base64 or
            // quoted-printable.
            m.Root().SetHeader("Content-Transfer-Encoding", QByteArray());
        }
        m.Root().SetHeader("Content-Type", "multipart/mixed; boundary=\"" + MessageNewBoundary() + "\"");
        m.Root().SetHeader("MIME-Version", "1.0");
    }
    // Inline images belong in the same related container as the HTML that shows them. The search
    // starts at 1: if the root itself is the related one, parent 0 is already right.
    int related = -1;
    for (size_t i = 1; i < m.Parts().size(); ++i)
        if (m.Parts()[i].MediaType.contains(QLatin1String("multipart/related"))) {
            related = int(i);
            break;
        }
    for (qsizetype i = 0; i < list.Count(); ++i) {
        TAttachment* a = list.Get(i);
        const QString name = a->FileName();
        QString type;
        if (name.compare(QLatin1String("invite.ics"), Qt::CaseInsensitive) == 0) {
            QString text = QString::fromUtf8(a->GetDataStream().Data());
            // Both line end styles are first brought to LF, then to CRLF, so existing CRLF pairs
            // do not get a second CR. This text serves only the search below; the attachment's
            // data is written unchanged.
            text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            text = text.toLower();
            type = QStringLiteral("text/calendar");
            // The method must fill a whole line. It is repeated in the Content-Type, where mail
            // programs look to tell a request from a reply or a cancellation.
            for (const char* method : {"request", "reply", "cancel"})
                if (text.contains(QLatin1String("\r\nmethod:") + QLatin1String(method) + QLatin1String("\r\n"))) {
                    type = QStringLiteral("text/calendar; method=") + QString::fromLatin1(method).toUpper();
                    break;
                }
        } else {
            type = ImageMimeType(MessageFileExtension(name));
        }
        // A type the program does not name goes as plain data.
        if (type.isEmpty()) type = QStringLiteral("application/octet-stream");
        QByteArrayList headers{"Content-Type: " + type.toLatin1() + "; " + MessageFileNameParam("name", name)};
        int parent = 0;
        if (!a->CID.isEmpty()) {
            // Cuts the 4 characters of "cid:" that LoadAttachmentsFromMessage put in front:
            // cid:img1@x becomes <img1@x>. At most 100 characters are kept.
            headers << "Content-ID: <" + a->CID.mid(4).left(100).toLatin1() + ">";
            headers << "Content-Disposition: inline; " + MessageFileNameParam("filename", name);
            if (related > 0) parent = related;
        } else {
            headers << "Content-Disposition: attachment; " + MessageFileNameParam("filename", name);
        }
        // The reference below is taken after AddPart and used only until the next one, which may
        // move the parts.
        const int at = m.AddPart(parent, headers, {});
        TMimePart& part = m.Parts()[size_t(at)];
        // For measuring, the size is worked out from the data length, which spares encoding large
        // files.
        if (EncodedSize) {
            part.SetHeader("Content-Transfer-Encoding", "base64");
            *EncodedSize += EncodedBase64LinesSize(a->GetDataStream().Data().size());
        } else {
            part.SetDecoded(a->GetDataStream().Data(), QStringLiteral("base64"));
        }
    }
}

// Puts encrypted data into the message. The parts are not built here: the data goes into the
// attachment list, and LoadAttachmentsToMessage writes it out from there.
void TMessage::SetEncryptedData(const QByteArray& Data) {
    FModified = true;
    TAttachmentList& list = GetAttachments();
    // Already in the two-item form: just the encrypted data is exchanged. The count is tested
    // before the items are fetched.
    if ((FPGPFlags & pfEncryptedMIME) && list.Count() == 2 && list.Get(0)->FileName() == QLatin1String("attachment1") &&
        list.Get(0)->AsString().trimmed() == QLatin1String("Version: 1") &&
        list.Get(1)->FileName() == QLatin1String("encrypted.asc")) {
        list.Get(1)->LoadDataFromStream(TMemoryStream(Data));
        return;
    }
    TMimeMessage& m = Msg();
    while (m.Parts().size() > 1) m.RemovePart(int(m.Parts().size()) - 1);
    m.Root().Body.clear();
    m.Root().SetHeader("Subject", "...");
    m.Root().SetHeader("Content-Type", "multipart/encrypted; protocol=\"application/pgp-encrypted\"; boundary=\"" +
                                           MessageNewBoundary() + "\"");
    m.Root().Preamble = {"This is an OpenPGP/MIME encrypted message (RFC 4880 and 3156)"};
    // The unencrypted attachments must leave the list, or they would stand beside the encrypted
    // data.
    list.Clear();
    TAttachment* version = list.AddNew();
    // Names and content must match what the test above and LoadAttachmentsToMessage look for:
    // "attachment1" with 10 bytes, and a name ending in .asc.
    version->SetFileName(QStringLiteral("attachment1"));
    version->LoadDataFromStream(TMemoryStream(QByteArray("Version: 1")));
    TAttachment* data = list.AddNew();
    data->SetFileName(QStringLiteral("encrypted.asc"));
    data->LoadDataFromStream(TMemoryStream(Data));
    // This flag sends LoadAttachmentsToMessage into its encrypted branch; without it the two items
    // would go out as ordinary attachments.
    SetPGPFlags(FPGPFlags | pfEncryptedMIME);
}

// Gives the size the message would have with its attachments, without encoding them.
qint32 TMessage::SourceFullSize() {
    // SourceFull reads the raw text afresh; a parsed form that writes exactly
    // those lines (a message just built and written) reads the same, so it
    // serves without a second parse.
    if (FMsg) {
        // A copy with the same header repair that ParseSourceLines makes, so the comparison is
        // between like and like.
        QByteArrayList lines = Source().Lines();
        FixRawHeaders(lines);
        if (FMsg->WriteLines() != lines) FMsg.reset();
    }
    qint64 encoded = 0;
    // Calls Msg(), so FMsg exists afterwards even if it was just reset.
    LoadAttachmentsToMessage(&encoded);
    qint64 size = encoded;
    // Each line counts 2 bytes more for its CRLF.
    for (const QByteArray& line : FMsg->WriteLines()) size += line.size() + 2;
    // The attachment parts in this form have no data, so it must not be used for anything else.
    FMsg.reset();
    // The sum is kept in 64 bits and capped at 2147483647, so a huge message does not turn into a
    // negative size.
    return qint32(qMin<qint64>(size, INT32_MAX));
}

// Returns the complete raw message with the attachments from the list written in. A read receipt,
// or a message without attachments, goes out as its source text.
QByteArray TMessage::SourceFull() {
    if (RawHeaderValue("Content-Type", Headers()) == QByteArray("multipart/report; report-type=disposition-notification"))
        return SourceText();
    bool loadedHere = false;
    // The list may be empty only because it has not been loaded yet, so for a stored item it is
    // loaded before deciding.
    if ((!HasAttachments() || GetAttachments().Count() == 0) && IsStoredKnown()) {
        GetAttachments().Load(false);
        loadedHere = true;
    }
    if (!HasAttachments() || GetAttachments().Count() == 0) return SourceText();
    // Starts from the raw text again, since the parsed form may have been edited or had its
    // attachments taken out.
    FMsg.reset();
    LoadAttachmentsToMessage();
    const QByteArray out = FMsg->Write();
    // A list loaded just for this call is emptied again; one the caller had already filled stays.
    if (loadedHere) GetAttachments().Clear();
    // The form now carries the encoded attachments; dropping it frees them and lets the next Msg()
    // parse the source.
    FMsg.reset();
    return out;
}
