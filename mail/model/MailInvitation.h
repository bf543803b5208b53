#pragma once
// Calendar answers that arrive by mail: an invitee's reply (METHOD:REPLY)
// updates the participant of the matching event or to-do, the organiser's
// cancellation (METHOD:CANCEL) marks it cancelled; both queue a notice.
// Also whether an item's organiser is someone other than the user. Runs in
// the thread of the message's connection.

#include <QString>
#include <QtGlobal>
#include <functional>

class TAttachment;
class TBaseTask;
class TMessage;

// The answer codes of a calendar part.
enum TCalendarReplyCode : qint32 {
    crNothing = 0,
    crAccepted = 1,
    crTentative = 2,
    crDeclined = 3,
    crCancelled = 4,
};

// Reads the answer of Attendee from the calendar part; UID receives the
// item's key: the UID, for one occurrence of a series with the
// RECURRENCE-ID value in front.
qint32 ReadCalendarReply(const QString& Attendee, TAttachment& Attachment, QString& UID);

// Updates the item a reply or cancellation attached to the message names.
// A cancellation counts only when it comes from the item's organiser.
void ProcessInvitationReply(TMessage& Message);

// Where the notices go: "caption=text" entries, from any thread. The
// program points it at the main window's notice queue; unset, notices are
// dropped.
using TInvitationNoticeSink = std::function<void(const QString& Entry)>;
void SetInvitationNoticeSink(TInvitationNoticeSink Sink);

// Where the line about a refused cancellation goes; the program points it
// at the mail log. Unset, the diagnostics log takes it.
using TInvitationLogSink = std::function<void(const QString& Line)>;
void SetInvitationLogSink(TInvitationLogSink Sink);

// True when the item has an organiser address other than the default From
// address (any, without a mail account).
bool MailIsForeignOrganizer(TBaseTask& Item);
