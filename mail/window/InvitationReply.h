#pragma once
// Answers to meeting invitations, shared by the mail window's invitation bar
// and the message reader: an attendee's answer or the organiser's
// cancellation applied to the stored event or to-do, and the user's own
// answer to an invitation sent back to the organiser as an iCalendar REPLY
// through the Outbox. User-interface thread; the reply leaves through the
// account's send worker.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class TAttachment;
class TAttachmentList;
class TDB;
class TMailAccount;
class TMailIdentity;
class TMessage;
class TMessageList;
class QTextDocument;
class QWidget;

// What an answer or cancellation did to the stored item.
enum TInvitationAnswerResult {
    // Nothing (no such item, or the sender may not change it): the message
    // stays unprocessed.
    iarIgnored = 0,
    // The first click of a cancellation: the item is marked cancelled and
    // the message stays unprocessed, so the bar offers the deletion next.
    iarMarkedCancelled,
    // Applied (or the item deleted): the message counts as processed.
    iarProcessed,
};

// Reply: 1 accepted, 2 tentative, 3 declined, 4 cancelled. AttendeeAddress
// is the answering attendee, FromAddress the message's sender: an answer
// counts only from that attendee, a cancellation only from the item's
// organiser (both ignoring case).
TInvitationAnswerResult ApplyInvitationAnswer(TDB& DB, qint64 idTask, int Reply, const QString& AttendeeAddress,
                                              const QString& FromAddress);

// The invitation's lines turned into one attendee's answer.
struct TInvitationRewrite {
    // METHOD:REPLY and the attendee's line with PARTSTAT (inserted when the
    // invitation did not list the attendee): what an accepted invitation
    // imports.
    QStringList Import;
    // Import with every other attendee removed (unfolded: the reply's
    // writer folds what it sends).
    QStringList Reply;
};
// Lines: the unfolded iCalendar text; Status "ACCEPTED", "TENTATIVE" or
// "DECLINED".
TInvitationRewrite RewriteInvitation(const QStringList& Lines, const QString& Status, const QString& Address,
                                     const QString& Name);

// The import of an accepted invitation into the calendar and the to-dos
// (the iCalendar importer installs it at start-up; unset, nothing is
// imported). An error of the import is logged and swallowed by the caller.
using TInvitationImportHook = std::function<void(TDB& DB, const QStringList& Lines)>;
void SetInvitationImportHook(TInvitationImportHook Hook);

// What SendInvitationReply was given and what it made.
struct TInvitationReply {
    // Status word: "ACCEPTED", "TENTATIVE" or "DECLINED".
    QString Status;
    QString AttendeeAddress;
    QString AttendeeName;
    // The account the window has selected, and the one to fall back to
    // when that one has no Outbox (the default account).
    TMailAccount* Selected = nullptr;
    TMailAccount* Fallback = nullptr;
    // Out: the stored reply, its Outbox and the account that sends it.
    qint64 idReply = 0;
    qint64 idOutbox = 0;
    TMailAccount* SentBy = nullptr;
};

// Builds the reply of Invitation from its calendar text, imports an
// accepted or tentative invitation, stores the reply in the Outbox as a
// new message of List, marks the invitation processed, notifies the mail
// window and starts sending. False when there is no Outbox to put it in.
bool SendInvitationReply(TDB& DB, TMessageList& List, TMessage& Invitation, const QString& CalendarText,
                         TInvitationReply& Reply);
// The raw MIME text of the reply (exposed for tests and the reader).
QByteArray InvitationReplySource(qint64 idReply, const QString& From, const QString& To, const QString& Subject,
                                 const QString& References, const QStringList& Lines);

// What a shown message's calendar attachments mean for the invitation bar
// of the mail window and of the reader.
struct TInvitationBarState {
    // The attachment the bar speaks for; null: no bar.
    TAttachment* Part = nullptr;
    // 0 an invitation, 1 to 3 an answer (accepted, tentative, declined), 4 a
    // cancellation.
    int Reply = 0;
    // The stored event or to-do an answer or cancellation refers to.
    qint64 idTask = 0;
    // The attendee the bar speaks for, and the name an inserted ATTENDEE
    // line carries.
    QString AttendeeAddress;
    QString AttendeeName;
    // The stored item is already marked cancelled by its organiser.
    bool ItemCancelled = false;
};
// Message: the shown message; Attachments: those shown for it; OwnAddresses:
// the comma list of the user's own addresses; Identity: the default identity
// of the message's account (may be null). An invitation naming one of the
// own addresses comes first, then one for anybody (answered as the default
// identity), then an answer, then a cancellation for the default identity;
// an answer or cancellation counts only when the item it names is stored.
TInvitationBarState FindInvitationPart(TDB& DB, TMessage& Message, TAttachmentList& Attachments,
                                       const QString& OwnAddresses, TMailIdentity* Identity);
// The plain-text summary of a calendar part for a message without a body:
// the state line (Reply as above), then subject, location, time,
// participants, organiser and description, one text each (a text may hold
// line breaks of the outside data). Empty when the part holds neither an
// event nor a to-do or cannot be read.
QStringList InvitationSummaryLines(TAttachment& Part, int Reply);
// Replaces the document's text with the summary lines, each a paragraph;
// the outside texts are written as plain text, never as markup.
void WriteInvitationSummary(QTextDocument& Document, const QStringList& Lines);

// The attachment to answer for Address: the first invitation naming it,
// else the first for anybody; null when none.
TAttachment* InvitationToAnswer(TAttachmentList& Attachments, const QString& Address);
// Opens the invitation for editing with its state (Accepted: it came from
// the accept button's menu; Address lower-cased; Name for an inserted
// attendee) through Open, or the attachment frames' opening when Open is
// unset. True when the user stored it; an error is logged, false.
bool EditInvitation(TAttachment& Invite, bool Accepted, const QString& Address, const QString& Name, QWidget* Owner,
                    const std::function<bool(TAttachment& Attachment)>& Open);
// SendInvitationReply with the attachment's text (without a byte-order mark).
bool SendInvitationReply(TDB& DB, TMessageList& List, TMessage& Invitation, TAttachment& Invite,
                         TInvitationReply& Reply);
