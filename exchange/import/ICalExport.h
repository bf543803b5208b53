#pragma once
// Events and to-dos of the item model as iCalendar documents: for files,
// for mail attachments, invitations (METHOD:REQUEST) and cancellations
// (METHOD:CANCEL). Invitations sent are remembered as sync rows of type
// stImpiCal (device 1, database 1), so that the answers find their items.

class QIODevice;
class QString;
class TAttachmentList;
class TParticipantList;
class TTaskList;
class TToDoList;

namespace iCal {
class TCalendar;
}

// Fills the document from the list. Attachments: the items' attachments
// are copied into it instead of being embedded; Parts: the addressees of a
// cancellation, which replace the items' participants and limit the
// document to the list's first item.
void FillCalendarWithEvents(TTaskList& List, iCal::TCalendar& Calendar, TAttachmentList* Attachments,
                            TParticipantList* Parts);
void FillCalendarWithToDos(TToDoList& List, iCal::TCalendar& Calendar, TAttachmentList* Attachments,
                           TParticipantList* Parts);

// One document (METHOD:PUBLISH) written whole to the file through a
// temporary file, so a failed write leaves an older file as it was; raises
// EVexaError when the file cannot be written.
void EventsToICalFile(TTaskList& List, const QString& FileName, TAttachmentList* Attachments);
void ToDosToICalFile(TToDoList& List, const QString& FileName, TAttachmentList* Attachments);

// One document written at the stream's position: a cancellation when
// CancelParticipants is given, an invitation with AsRequest, single
// occurrences of series with AsOccurrence.
void EventsToICalStream(TTaskList& List, QIODevice& Stream, TAttachmentList* Attachments, bool AsRequest,
                        TParticipantList* CancelParticipants, bool AsOccurrence);
void ToDosToICalStream(TToDoList& List, QIODevice& Stream, TAttachmentList* Attachments, bool AsRequest,
                       TParticipantList* CancelParticipants);
