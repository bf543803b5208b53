#pragma once
// Mail about items: a new message carrying an item's attachments, events
// and to-dos sent as iCalendar files, invitations and cancellations, and
// the answer to an invitation that was imported. With a mail account the
// program's composer opens (nothing is sent without the user); without
// one the desktop's mail program gets a mailto URL and the files wait in a
// folder of their own, opened beside it.

#include "core/formats/ICalendar.h"

#include <QString>
#include <QtGlobal>
#include <functional>

class QIODevice;
class TAttachmentList;
class TDB;
class TParticipantList;
class TTaskList;
class TToDoList;

// A new message about item idItem (0: none), with the item's attachments.
bool ComposeMail(TDB& DB, const QString& Subject, const QString& Body, qint64 idItem, const QString& To);

// A new message with the given attachments (may be null). ToGiven: the
// recipients are the ones meant (the composer starts in the body).
bool SendMailMessage(TDB& DB, const QString& Subject, const QString& Body, TAttachmentList* Attachments,
                     const QString& To, bool ToGiven);

// Mails the events and to-dos of IDs (a comma list): as iCalendar files,
// as an invitation (Invite), or as a cancellation for CancelParticipants;
// AsOccurrence: only the occurrence, not its series. With To and no
// invitation a plain text mail about the item is made instead. False when
// nothing was handed on (no items, the user cancelled).
bool SendItemsAsICalendar(TDB& DB, const QString& IDs, const QString& To, bool Invite,
                          TParticipantList* CancelParticipants, bool AsOccurrence);

// The answer of the user (UserEMail) to the invitation imported as item
// ID, with the given participation status, ready to send to the organizer.
// False (with a log line) without a sending account, invitation row, item
// or organizer.
bool SendItemsAsInvitation(TDB& DB, qint64 ID, const QString& UserEMail, iCal::TPartStat Status,
                           bool AsOccurrence);

// What the answer says about the invitation it answers.
struct TReplyData {
    QString UID;
    QString RecurrenceID;
    QString UserEMail;
    iCal::TPartStat Status = iCal::cpsAccepted;
};

// METHOD:REPLY documents: the first item with the invitation's UID (and
// RECURRENCE-ID) and one attendee, the user, with the status; nothing is
// written without an item.
void WriteEventReply(const TReplyData& Reply, TTaskList& Events, QIODevice& Stream, bool AsOccurrence);
void WriteToDoReply(const TReplyData& Reply, TToDoList& ToDos, QIODevice& Stream);

// The folders made for files that a mailto URL cannot carry; removed at
// program end (tests call it themselves).
QStringList MailAttachmentFolders();
void RemoveMailAttachmentFolders();

// Fills the item model's iCalendar mailer (invitations and cancellations).
void InstallMailSending();
// Fills the link questions of OpenLink for the database the main window
// has open (OpenDatabase may answer null).
void InstallLinkQuestions(std::function<TDB*()> OpenDatabase);
