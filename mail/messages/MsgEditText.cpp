/*
 * Turns the composer's strings into the pieces its window needs, and back again. A parameter
 * string passes through SplitQuotedCommaText or PercentDecode into the result of
 * ParseComposerParams, while reply headers are parsed into address lists, filtered and written out
 * again by AddressItemText. AttachmentCheckText upper-cases the body, and FindAttachmentWord
 * relies on that. HTMLBodyTextToPlainText and PlainTextToBodyHTML carry a body between the two
 * editors and share one placeholder text for the signature. Nothing is kept between calls, so
 * results depend on the arguments, the language text and the stored keyword list.
 */
#include "mail/messages/MsgEditText.h"

#include "ui/foundation/widgets/PopListForm.h"
#include <QSet>

#include "core/settings/SettingsMail.h"
#include "core/utils/EmailAddress.h"
#include "core/utils/HTMLText.h"
#include "core/utils/LangText.h"

#include <QStringDecoder>
#include <cmath>

namespace {

// Gives 0 to 15 for a digit in either case. The -1 for other characters is what IsEscapeAt tests,
// so PercentDecode computes bytes from valid digits only.
int HexValue(QChar C) {
    if (C >= u'0' && C <= u'9') return C.unicode() - u'0';
    if (C >= u'a' && C <= u'f') return C.unicode() - u'a' + 10;
    if (C >= u'A' && C <= u'F') return C.unicode() - u'A' + 10;
    return -1;
}

// The length test comes first because it guards the two index accesses after it. In "50%2" the "%"
// at index 2 would need index 4, but the size is 4, so it stays an ordinary character.
bool IsEscapeAt(const QString& Text, qsizetype I) {
    return I + 2 < Text.size() + 0 && Text[I] == u'%' && HexValue(Text[I + 1]) >= 0 && HexValue(Text[I + 2]) >= 0;
}

// Decodes a run as a whole, since one bad byte makes all of it fall back to one character per
// byte. C3 A9 gives the single character U+00E9; a lone E9 is not valid UTF-8 and gives U+00E9
// through the fallback.
QString DecodeByteRun(const QByteArray& Bytes) {
    // Stateless makes a sequence cut off at the end of the run count as an error instead of being
    // held back for a later call.
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing the result in a QString is what runs the decoding, so hasError has an answer only
    // after this line.
    const QString Text = Utf8.decode(Bytes);
    if (!Utf8.hasError()) return Text;
    QString PerByte;
    PerByte.reserve(Bytes.size());
    // The cast to uchar keeps bytes from 128 up in the range 128 to 255 where char is signed.
    for (char B : Bytes) PerByte += QChar(uchar(B));
    return PerByte;
}

QString Unquote(const QString& Item) {
    if (Item.size() >= 2 && Item.startsWith(u'"') && Item.endsWith(u'"'))
        return Item.mid(1, Item.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return Item;
}

// An empty address equals nothing, not even another empty one, so entries with just a name are not
// taken for the user or for the first recipient.
bool SameAddress(const QString& A, const QString& B) {
    return !A.isEmpty() && A.compare(B, Qt::CaseInsensitive) == 0;
}

// The HTML with every blockquote element removed, nesting counted; an
// unmatched start tag takes the rest of the text.
QString WithoutBlockquotes(const QString& HTML) {
    // Without the closing ">" the search also finds start tags with attributes. It cannot hit an
    // end tag, because there a slash follows the "<".
    static const QString Open = QStringLiteral("<BLOCKQUOTE");
    static const QString Close = QStringLiteral("</BLOCKQUOTE>");
    QString Out;
    qsizetype Pos = 0;
    while (true) {
        const qsizetype Start = HTML.indexOf(Open, Pos, Qt::CaseInsensitive);
        if (Start < 0) {
            Out += HTML.mid(Pos);
            return Out;
        }
        Out += HTML.mid(Pos, Start - Pos);
        int Depth = 1;
        qsizetype Scan = Start + Open.size();
        // Moves to whichever tag comes next and counts the depth until the outer quote is closed.
        // With a, start, b, start, c, end, d, end, e the depth runs 1, 2, 1, 0 and "ae" remains.
        while (Depth > 0) {
            const qsizetype NextOpen = HTML.indexOf(Open, Scan, Qt::CaseInsensitive);
            const qsizetype NextClose = HTML.indexOf(Close, Scan, Qt::CaseInsensitive);
            if (NextClose < 0) return Out;
            if (NextOpen >= 0 && NextOpen < NextClose) {
                ++Depth;
                Scan = NextOpen + Open.size();
            } else {
                --Depth;
                Scan = NextClose + Close.size();
            }
        }
        Pos = Scan;
    }
}

} // namespace

// Adjacent escapes are gathered into one run before decoding, because a UTF-8 character may need
// several of them. The output is not scanned again: "%2541" gives "%41", not "A".
QString PercentDecode(const QString& Text) {
    QString Out;
    Out.reserve(Text.size());
    qsizetype I = 0;
    while (I < Text.size()) {
        if (!IsEscapeAt(Text, I)) {
            Out += Text[I++];
            continue;
        }
        QByteArray Run;
        while (IsEscapeAt(Text, I)) {
            Run += char(HexValue(Text[I + 1]) * 16 + HexValue(Text[I + 2]));
            I += 3;
        }
        Out += DecodeByteRun(Run);
    }
    return Out;
}

// Quotes switch the mode wherever they stand and are dropped, so a,"b,c",d gives a / b,c / d. An
// unclosed quote makes the remaining commas part of the item.
QStringList SplitQuotedCommaText(const QString& Text) {
    QStringList Items;
    QString Item;
    bool InQuotes = false;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text[I];
        if (C == u'"') {
            if (InQuotes && I + 1 < Text.size() && Text[I + 1] == u'"') {
                Item += C;
                ++I;
            } else {
                InQuotes = !InQuotes;
            }
        } else if (C == u',' && !InQuotes) {
            Items << Item;
            Item.clear();
        } else {
            Item += C;
        }
    }
    // The last item has no comma behind it and is added here. "a," gives "a" and an empty item,
    // while an empty text gives an empty list.
    if (!Item.isEmpty() || !Items.isEmpty()) Items << Item;
    return Items;
}

// Reads up to two forms. Quick-reply items have case-sensitive keys; the mailto form lower-cases
// its keys. In both, the first "=" ends the key, so a value may hold further ones, unknown keys
// are skipped and a repeated key keeps its last value.
TComposerParams ParseComposerParams(const QString& Params) {
    TComposerParams R;
    static const QString QR = QStringLiteral("$$$qr$$$=");
    const qsizetype QRPos = Params.indexOf(QR);
    if (QRPos >= 0) {
        R.QuickReply = true;
        // An item whose value holds a comma has to be quoted as a whole, key included:
        // Ident=42,"Text=Yes, please" gives the id 42 and the text "Yes, please".
        for (const QString& Item : SplitQuotedCommaText(Params.mid(QRPos + QR.size()))) {
            const qsizetype Eq = Item.indexOf(u'=');
            if (Eq <= 0) continue;
            const QString Key = Item.left(Eq);
            const QString Value = Item.mid(Eq + 1);
            if (Key == QLatin1String("Ident")) {
                bool Ok = false;
                const qint64 Id = Value.trimmed().toLongLong(&Ok);
                // An id that is not a number becomes 0, the same as no id.
                R.QRIdentId = Ok ? Id : 0;
            } else if (Key == QLatin1String("Text")) {
                R.QuickReplyText = Value;
            } else if (Key == QLatin1String("Files")) {
                R.QRAttachments = Value;
            } else if (Key == QLatin1String("CustomQuote")) {
                R.CustomQuote = Value;
            } else if (Key == QLatin1String("Encrypt")) {
                // Being non-empty is the whole test; the value itself is not read.
                R.Encrypt = !Value.isEmpty();
            } else if (Key == QLatin1String("Sign")) {
                R.Sign = !Value.isEmpty();
            }
        }
    }
    // Must come before the mailto part, or a marker string would end up in the To field.
    if (Params.startsWith(QLatin1String("$$$"))) {
        R.Marker = true;
        return R;
    }
    if (Params.isEmpty()) return R;
    R.Mailto = true;
    const qsizetype Q = Params.indexOf(u'?');
    R.To = PercentDecode(Q < 0 ? Params : Params.left(Q));
    if (Q < 0) return R;
    // Split first, decoded after: an escaped "&" or "=" then stays inside its value.
    // "subject=Q%26A&body=x" gives the subject "Q&A" and the body "x".
    for (const QString& Item : Params.mid(Q + 1).split(u'&')) {
        const qsizetype Eq = Item.indexOf(u'=');
        if (Eq <= 0) continue;
        const QString Key = Item.left(Eq).toLower();
        const QString Value = PercentDecode(Item.mid(Eq + 1));
        if (Key == QLatin1String("cc")) R.Cc = Value;
        else if (Key == QLatin1String("bcc")) R.Bcc = Value;
        else if (Key == QLatin1String("subject")) R.Subject = Value;
        else if (Key == QLatin1String("body")) R.Body = Value;
        else if (Key == QLatin1String("attachmessages")) R.AttachMessagesIDs = Value;
        else if (Key == QLatin1String("template")) R.TemplateID = Value;
    }
    return R;
}

QString InvalidAddresses(const QString& List) {
    QStringList Bad;
    for (const TEMailAddressItem& A : ParseEMailAddressList(List))
        if (!IsPlainEmail(A.Address)) Bad << (A.Address.isEmpty() ? A.Name : A.Address);
    return Bad.join(QStringLiteral(", "));
}

QString AddressItemText(const TEMailAddressItem& Item) {
    if (Item.Name.isEmpty()) return Item.Address;
    if (Item.Address.isEmpty()) return Item.Name;
    // Commas, quotes and "<" have a meaning in an address list, so a name holding one is put in
    // quotes. Sales, North would otherwise read as two entries.
    QString Name = Item.Name;
    if (Name.contains(u',') || Name.contains(u'"') || Name.contains(u'<'))
        Name = u'"' + Name.replace(u'"', QStringLiteral("\\\"")) + u'"';
    return Name + QStringLiteral(" <") + Item.Address + u'>';
}

QString AddressListText(const TEMailAddressList& List) {
    QStringList Parts;
    for (const TEMailAddressItem& A : List) Parts << AddressItemText(A);
    return Parts.join(QStringLiteral(", "));
}

// The order of steps matters. To is chosen first, then Cc and Bcc are filtered against it, then a
// message the user sent gets a new To, and what is left of the original's To joins Cc last. A
// message to the user and B with C in Cc, answered to all, goes to its sender with C and B in Cc.
TReplyRecipients ComputeReplyRecipients(const TReplyRecipientsInput& In) {
    TReplyRecipients R;
    R.OwnAddress = In.OwnAddress;
    // Reply-To only when it says something else and holds nothing invalid.
    const TEMailAddressList ReplyTo = ParseEMailAddressList(In.ReplyTo);
    bool ReplyToUsable = !In.ReplyTo.trimmed().isEmpty() && In.ReplyTo.trimmed() != In.FromAddress && !ReplyTo.isEmpty();
    // One entry that is not a plain address rejects the whole Reply-To, and the From text is used
    // instead.
    for (const TEMailAddressItem& A : ReplyTo) ReplyToUsable = ReplyToUsable && IsPlainEmail(A.Address);
    R.To = ReplyToUsable ? In.ReplyTo.trimmed() : In.From;

    TEMailAddressList To = In.To, Cc = In.Cc, Bcc = In.Bcc;
    const TEMailAddressList Parsed = ParseEMailAddressList(R.To);
    const TEMailAddressItem First = Parsed.isEmpty() ? TEMailAddressItem{} : Parsed.first();
    // Reply to all: the user's own address and the first recipient leave Cc and Bcc.
    if (In.ToAll) {
        // Leaves the original's To alone, since the step for the user's own messages still has to
        // pick a recipient from it.
        auto Drop = [&](TEMailAddressList& L) {
            L.removeIf([&](const TEMailAddressItem& A) {
                return SameAddress(A.Address, R.OwnAddress) || SameAddress(A.Address, First.Address);
            });
        };
        Drop(Cc);
        Drop(Bcc);
    }
    // A reply to a message the user sent goes to its first other recipient.
    if (!First.Address.isEmpty() && !First.Name.isEmpty()) {
        bool Own = false;
        // Name and address must both match a sender entry. The same address under another name
        // counts as someone else's message.
        for (const TSenderEntry& S : In.Senders)
            Own = Own || (SameAddress(S.Address, First.Address) && S.UserName.compare(First.Name, Qt::CaseInsensitive) == 0);
        if (Own) {
            // Own guarantees that an entry with this address exists, so SenderIndex is a valid
            // index when it is used below.
            for (int I = 0; I < In.Senders.size(); ++I)
                if (SameAddress(In.Senders[I].Address, First.Address)) {
                    R.SenderIndex = I;
                    break;
                }
            R.OwnAddress = In.Senders[R.SenderIndex].Address;
            // Stays empty when the original had no recipient besides the user.
            R.To.clear();
            for (qsizetype I = 0; I < To.size(); ++I)
                if (!SameAddress(To[I].Address, R.OwnAddress)) {
                    R.To = AddressItemText(To[I]);
                    // Taken out of the list so that the same recipient does not join Cc as well.
                    // The loop has to end here, as the removal shifts the later entries.
                    To.removeAt(I);
                    break;
                }
        }
    }
    // Reply to all: the other recipients of To join Cc.
    if (In.ToAll) {
        // The first recipient is left out only while SenderIndex is -1, because then it already
        // stands in To. For the user's own message it is the own address, which the first test
        // excludes.
        for (const TEMailAddressItem& A : To)
            if (!SameAddress(A.Address, R.OwnAddress) && !(R.SenderIndex < 0 && SameAddress(A.Address, First.Address)))
                Cc << A;
        R.Cc = AddressListText(Cc);
        R.Bcc = AddressListText(Bcc);
    }
    return R;
}

// Quoted text is removed so that a word such as "attached" in the original does not count as the
// user's own.
QString AttachmentCheckText(const QString& Body, bool HTML, TReplyType ReplyType, const QString& Subject) {
    QString Text;
    if (HTML) {
        Text = CleanHTMLForView(WithoutBlockquotes(Body), false, true);
    } else {
        QStringList Kept;
        for (const QString& Line : QString(Body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n'))
            if (!Line.trimmed().startsWith(u'>')) Kept << Line;
        Text = Kept.join(QStringLiteral("\r\n"));
    }
    Text = Text.toUpper();
    if (ReplyType == rtForward || ReplyType == rtForwardSilent) {
        // Upper-cased like the text, which would not contain the header line otherwise.
        const QString Header = (QStringLiteral("----- ") + GetLangStr(6027) + QStringLiteral(" -----")).toUpper();
        const qsizetype Cut = Text.indexOf(Header);
        if (Cut >= 0) Text.truncate(Cut);
    }
    if (ReplyType == rtNone) Text = Subject.toUpper() + u' ' + Text;
    return Text;
}

// Text must already be upper-cased. The search is by substring, so "file" is also found in
// "PROFILE".
QString FindAttachmentWord(const QString& Text, const QStringList& Words) {
    for (const QString& W : Words)
        if (!W.isEmpty() && Text.contains(W.toUpper())) return W;
    return {};
}

QStringList AttachmentKeywords() {
    QStringList Words = Settings::Mail::MailAttachmentsKeywords.Get();
    if (Words.isEmpty())
        Words = {QStringLiteral("file"), QStringLiteral("attach"), QStringLiteral("CV"),
                 QStringLiteral("application letter")};
    return Words;
}

// A day has 48 half hours, so the value is scaled to half hours, rounded and scaled back. 10:10 is
// 20.33 half hours into the day; adding 0.5 gives 20.83, which rounds to 21, or 10:30.
TDateTime ProposeSendLaterTime(TDateTime Now, TDateTime Scheduled) {
    if (Scheduled.Value() > Now.Value()) return Scheduled;
    // nearbyint rounds half to even, as the half-hour rule wants.
    return TDateTime(std::nearbyint(Now.Value() * 48 + 0.5) / 48);
}

QString PrepareOutgoingHTML(const QString& HTML) {
    QString S = HTML;
    // The search ignores case but the replacement is lower case, so an upper-case DIV start tag
    // behind another tag is rewritten in lower case.
    S.replace(QStringLiteral("><div"), QStringLiteral(">\r\n<div"), Qt::CaseInsensitive);
    S.replace(QStringLiteral("><font face="), QStringLiteral(">\r\n<font face="), Qt::CaseInsensitive);
    QString Out;
    Out.reserve(S.size());
    for (qsizetype I = 0; I < S.size(); ++I) {
        if (S[I] == QChar(0x200B)) {
            // Neighbours are read from the input, not from the output. Two zero-width spaces in a
            // row between tags therefore both go, as neither has a tag on each side.
            const bool BetweenTags = I > 0 && S[I - 1] == u'>' && I + 1 < S.size() && S[I + 1] == u'<';
            if (!BetweenTags) continue;
        }
        Out += S[I];
    }
    return Out;
}

// In "a", line feed, "b" the position 2 becomes 3. The position just behind the last character is
// allowed. U+2029 counts too, as Qt's text documents use it between paragraphs.
int OffsetWithCRLF(const QString& Text, int Position) {
    if (Position < 0 || Position > Text.size()) return -1;
    int Offset = Position;
    for (int I = 0; I < Position; ++I)
        if (Text[I] == u'\n' || Text[I] == QChar(0x2029)) ++Offset;
    return Offset;
}

// --- recipient completion ----------------------------------------------------------

bool MatchesWordStart(QStringView Text, QStringView Candidate) {
    // An empty text would otherwise match the start of the first word.
    if (Text.isEmpty()) return false;
    auto skipped = [](QChar C) {
        return C == u' ' || C == u'"' || C == u'\'' || C == u'(' || C == u')' || C == u'<' || C == u'>';
    };
    const qsizetype n = Candidate.size();
    qsizetype i = 0;
    while (i < n) {
        // The start of a word: its leading characters skipped.
        qsizetype j = i;
        while (j < n && skipped(Candidate[j])) ++j;
        // The comparison runs on across blanks, so Text may span words. "no" matches "Sales
        // (North)" at its second word, once the parenthesis is skipped.
        if (n - j >= Text.size() && Candidate.mid(j, Text.size()).compare(Text, Qt::CaseInsensitive) == 0) return true;
        const qsizetype blank = Candidate.indexOf(u' ', j);
        if (blank < 0) break;
        i = blank + 1;
    }
    return false;
}

void RecipientCompletions(const TRecipientSources& Sources, const QString& Text, TPopListEntries& Strings) {
    Strings.clear();
    if (Text.isEmpty()) return;
    QSet<QString> listed;
    // Compares in lower case, and the first entry with a text wins, object included. The later,
    // wider searches can thus run over the same lists again without doubling entries.
    auto add = [&](const QString& Entry, qint64 Object) {
        const QString key = Entry.toLower();
        if (listed.contains(key)) return;
        listed.insert(key);
        Strings.push_back(TPopListEntry{Entry, Object});
    };
    for (qsizetype g = 0; g < Sources.Groups.size(); ++g) {
        const TRecipientGroup& group = Sources.Groups[g];
        if (!MatchesWordStart(Text, group.Name)) continue;
        // Field 2 of group 3 gives (4098 << 16) | 3. The group index has the low 16 bits, so it
        // must stay below 65536. The 4096 keeps the object of field 0 in group 0 apart from the 0
        // that plain addresses carry.
        for (const auto& field : group.Fields)
            add(group.Name + QStringLiteral(": ") + field.first, (qint64(field.second | 4096) << 16) | qint64(g));
    }
    for (const QString& e : Sources.AccountCollected)
        if (MatchesWordStart(Text, e)) add(e, 0);
    // The limit decides whether a wider search starts; it does not cut the list. With 40 entries
    // the search still runs and may add many more, with 41 it does not.
    if (Strings.size() <= 40) {
        for (const QStringList* list : {&Sources.Collected, &Sources.Contacts})
            for (const QString& e : *list)
                if (MatchesWordStart(Text, e)) add(e, 0);
    }
    if (Strings.size() <= 40) {
        for (const QStringList* list : {&Sources.AccountCollected, &Sources.Collected})
            for (const QString& e : *list)
                if (e.contains(Text, Qt::CaseInsensitive)) add(e, 0);
        if (Strings.size() <= 40)
            for (const QString& e : Sources.Contacts)
                if (e.contains(Text, Qt::CaseInsensitive)) add(e, 0);
    }
}

// --- emoji ---------------------------------------------------------------------------

bool IsEmojiCodePoint(char32_t C) {
    // U+FE00 to U+FE0F are variation selectors, which draw nothing themselves. They count so that
    // a symbol followed by one, such as U+2764 U+FE0F, still passes as emoji throughout.
    return (C >= 0x1F600 && C <= 0x1F64F) || (C >= 0x1F300 && C <= 0x1F5FF) || (C >= 0x1F680 && C <= 0x1F6FF) ||
           (C >= 0x2600 && C <= 0x26FF) || (C >= 0x2700 && C <= 0x27BF) || (C >= 0xFE00 && C <= 0xFE0F) ||
           (C >= 0x1F900 && C <= 0x1F9FF) || (C >= 0x1F1E6 && C <= 0x1F1FF);
}

qsizetype TrailingEmojiRun(const QString& Text) {
    // Without a blank lastIndexOf gives -1, so the word starts at 0. After a trailing blank the
    // start equals the size, the loop does not run and the result is -1.
    const qsizetype WordStart = Text.lastIndexOf(u' ') + 1;
    // From the word's start forward while what is left is not all emoji.
    for (qsizetype At = WordStart; At < Text.size(); ++At) {
        // A start between the two halves of a surrogate pair would split a character. In "ok"
        // followed by two emoji of two units each, 0 and 1 fail and 2 is returned.
        if (Text[At].isLowSurrogate()) continue;
        const QList<uint> Rest = QStringView(Text).mid(At).toUcs4();
        bool AllEmoji = !Rest.isEmpty();
        for (uint C : Rest) AllEmoji = AllEmoji && IsEmojiCodePoint(char32_t(C));
        if (AllEmoji) return At;
    }
    return -1;
}

namespace {
// Both conversions below search for exactly this text, so a body handed to them with a signature
// has to carry the same one.
const QString BodyPlaceholder = QStringLiteral("____signature_placeholder____");

// Replaces the first occurrence of From by To; true when there was one.
bool ReplaceFirst(QString& Text, const QString& From, const QString& To) {
    const qsizetype At = Text.indexOf(From);
    if (At < 0) return false;
    Text.replace(At, From.size(), To);
    return true;
}
} // namespace

QString HTMLBodyTextToPlainText(const QString& Text, bool WithSignature, const QString& QuoteBegin) {
    // Double line breaks become single ones in one pass from the left, so
    // three line breaks become two, four two.
    QString T;
    T.reserve(Text.size());
    const QString Double = QStringLiteral("\r\n\r\n");
    for (qsizetype i = 0; i < Text.size();) {
        // Near the end mid returns fewer than four characters, which cannot equal the pattern, so
        // the last ones are copied singly.
        if (QStringView(Text).mid(i, 4) == Double) {
            T += QStringLiteral("\r\n");
            i += 4;
        } else {
            T += Text.at(i++);
        }
    }
    // The zero-width spaces that keep empty lines in the HTML editor go.
    T.remove(QChar(0x200B));
    // The signature placeholder stands on the line after the text, with one
    // line break before a quote below it.
    if (WithSignature) {
        // Has to follow the halving above, because it takes away just one line break before the
        // placeholder.
        ReplaceFirst(T, QStringLiteral("\r\n") + BodyPlaceholder, BodyPlaceholder);
        if (!QuoteBegin.isEmpty()) ReplaceFirst(T, BodyPlaceholder + QuoteBegin, BodyPlaceholder + QStringLiteral("\r\n") + QuoteBegin);
    }
    // One empty line between the text and the quote.
    if (!QuoteBegin.isEmpty())
        ReplaceFirst(T, QStringLiteral("\r\n\r\n\r\n") + QuoteBegin, QStringLiteral("\r\n\r\n") + QuoteBegin);
    return T;
}

QString PlainTextToBodyHTML(const QString& Text, const QString& FontCSS, bool WithSignature, const QString& QuoteBegin) {
    // The text escaped, its addresses linked, its line breaks as the HTML
    // editor writes them.
    QString HTML = NormalizeHTMLViaMSHTML(Text);
    // The whole body in one block in the composer's font.
    QString Body = QStringLiteral("<DIV style=\"") + FontCSS + QStringLiteral("\">") + HTML + QStringLiteral("</DIV>");
    if (WithSignature) {
        // No empty line between the signature placeholder and a quote; the
        // placeholder gets a block of its own after the text.
        if (!QuoteBegin.isEmpty()) {
            // The two replacements work in this order: the first drops the blank before the break,
            // so that the second, which knows only the form without a blank, finds it.
            ReplaceFirst(Body, BodyPlaceholder + QStringLiteral(" <br>"), BodyPlaceholder + QStringLiteral("<br>"));
            ReplaceFirst(Body, BodyPlaceholder + QStringLiteral("<br>"), BodyPlaceholder);
        }
        // Ends the styled block before the placeholder and opens a new one. If nothing follows the
        // placeholder, the new block holds it alone and the next line removes that wrapper; with a
        // quote below, the block stays around both.
        ReplaceFirst(Body, BodyPlaceholder, QStringLiteral("&#8203;</DIV><DIV>") + BodyPlaceholder);
        ReplaceFirst(Body, QStringLiteral("<DIV>") + BodyPlaceholder + QStringLiteral("</DIV>"), BodyPlaceholder);
    } else {
        // A zero-width space keeps the last line when the editor loads it.
        Body += QStringLiteral("&#8203;");
    }
    return Body;
}
