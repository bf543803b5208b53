#pragma once
// Text rules of the message composer that need no window: the parameter
// strings it is opened with (quick reply, "mailto" style), address checks,
// the reply recipients, the attachment-word check, the send-later proposal
// and the clean-up of the HTML body before it is stored. Plain functions,
// user-interface thread where they convert HTML (Qt's rich-text engine).

#include "core/utils/DateTime.h"
#include "core/utils/MailHeaders.h"
#include "mail/model/ComposerSeam.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

struct TPopListEntry;
using TPopListEntries = std::vector<TPopListEntry>;

// The completion candidates of the recipient fields: contact groups in view
// order with their address fields (name and field index), the collected
// addresses of the window's account, all collected addresses and the
// contacts' addresses as display texts.
struct TRecipientGroup {
    QString Name;
    QList<QPair<QString, int>> Fields;
};
struct TRecipientSources {
    QList<TRecipientGroup> Groups;
    QStringList AccountCollected;
    QStringList Collected;
    QStringList Contacts;
};
// The code points drawn in the emoji font: U+1F600-U+1F64F, U+1F300-U+1F5FF,
// U+1F680-U+1F6FF, U+2600-U+26FF, U+2700-U+27BF, U+FE00-U+FE0F,
// U+1F900-U+1F9FF and U+1F1E6-U+1F1FF.
bool IsEmojiCodePoint(char32_t C);
// The run of emoji that ends the last word of Text (words split at blanks):
// its start in Text, -1 when the word does not end in one.
qsizetype TrailingEmojiRun(const QString& Text);

// Whether a word of Candidate (words split at blanks, each word's leading
// blanks, quotes, apostrophes, parentheses and angle brackets skipped)
// starts with Text, regardless of case.
bool MatchesWordStart(QStringView Text, QStringView Candidate);
// Fills Strings afresh: groups matching by word start (one entry per address
// field, its object the field and group index with bit 28 set), the
// account's collected addresses by word start; with at most 40 entries so
// far all collected addresses and contacts by word start; with at most 40
// still, the same by substring. Each text once.
void RecipientCompletions(const TRecipientSources& Sources, const QString& Text, TPopListEntries& Strings);

// Every "%" and two hexadecimal digits become one byte; a run of such bytes
// that is well-formed UTF-8 is read as UTF-8, any other run gives one
// character per byte. Each escape is decoded once; a "%" without two digits
// stays as it is.
QString PercentDecode(const QString& Text);

// A comma text with a strict comma delimiter: an item in double quotes may
// hold commas, inner double quotes doubled.
QStringList SplitQuotedCommaText(const QString& Text);

// What a composer's parameter string asks for.
struct TComposerParams {
    // "$$$qr$$$=" items
    bool QuickReply = false;
    qint64 QRIdentId = 0;
    QString QuickReplyText;
    QString QRAttachments;
    QString CustomQuote;
    bool Encrypt = false;
    bool Sign = false;
    // "mailto" style: set only when the string is one
    bool Mailto = false;
    QString To, Cc, Bcc, Subject, Body, AttachMessagesIDs, TemplateID;
    // begins with "$$$": a further window even for an open message
    bool Marker = false;
};
TComposerParams ParseComposerParams(const QString& Params);

// The entries of an address list that are not plain addresses, joined with
// ", " (the display name for an entry without address); empty when all pass.
QString InvalidAddresses(const QString& List);

// A sender entry of the composer's From box.
struct TSenderEntry {
    QString Address;
    QString UserName;
};

// The recipients of a reply to an original.
struct TReplyRecipientsInput {
    QString ReplyTo;            // decoded Reply-To header
    QString From;               // decoded From text (name and address)
    QString FromAddress;
    TEMailAddressList To, Cc, Bcc;
    bool ToAll = false;
    QString OwnAddress;         // address of the selected identity, may be empty
    QList<TSenderEntry> Senders;
};
struct TReplyRecipients {
    QString To, Cc, Bcc;
    // The sender entry to select when the original was sent by the user; -1
    // for none.
    int SenderIndex = -1;
    QString OwnAddress;
};
TReplyRecipients ComputeReplyRecipients(const TReplyRecipientsInput& In);

// An address list item as text: "Name <address>", or the bare address.
QString AddressItemText(const TEMailAddressItem& Item);
QString AddressListText(const TEMailAddressList& List);

// The upper-cased text the attachment words are searched in. Plain text:
// lines whose trimmed text starts with ">" left out. HTML: blockquotes (with
// their nesting; an unmatched one takes the rest) left out, then converted
// to text without empty lines. A forward is cut at its header line; a new
// message gets its subject in front.
QString AttachmentCheckText(const QString& Body, bool HTML, TReplyType ReplyType, const QString& Subject);
// The first of Words (in list order, upper-cased) found in Text; empty when none.
QString FindAttachmentWord(const QString& Text, const QStringList& Words);
// The [MailAttachmentsKeywords] list, or its four defaults when empty.
QStringList AttachmentKeywords();

// The proposal of Send later: the scheduled time when it lies in the future,
// else now rounded up to the next half hour.
TDateTime ProposeSendLaterTime(TDateTime Now, TDateTime Scheduled);

// The outer HTML of the edited document as it is stored: line breaks before
// "<div" and "<font face=" after a tag, zero-width spaces removed unless
// they stand alone between two tags.
QString PrepareOutgoingHTML(const QString& HTML);

// Character offsets of a position in a text whose line breaks are single
// characters, counting each of them as two (CR LF).
int OffsetWithCRLF(const QString& Text, int Position);

// The body's rendered text (block ends as CR LF) as the plain-text editor
// takes it when the composer turns to plain text: doubled line breaks
// halved in one pass, zero-width spaces gone, the signature placeholder
// without an empty line before it and one line break from the quote, at
// most one empty line before the quote (QuoteBegin empty: no quote).
QString HTMLBodyTextToPlainText(const QString& Text, bool WithSignature, const QString& QuoteBegin);
// The plain-text editor's text as the HTML body: escaped and linked, line
// breaks as "<br>", in a DIV styled FontCSS; the signature placeholder in a
// block of its own, or a closing zero-width space without a signature.
QString PlainTextToBodyHTML(const QString& Text, const QString& FontCSS, bool WithSignature, const QString& QuoteBegin);
