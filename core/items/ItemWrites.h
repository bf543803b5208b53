#pragma once
// Small writes of item rows that no item object's Store covers: renaming
// an anchor, moving attachments to another item, putting an edited copy of
// an attachment back, moving a mail message to a folder or deleting its
// row. Each operation holds write transaction 1 (joining it when the
// caller holds it already) and sets the change stamp where the row has one.

#include <QList>
#include <QString>
#include <QtGlobal>

class TDB;
class QIODevice;

void RenameAnchor(TDB& DB, qint32 idAnchor, const QString& Name);
// Hangs the attachments under Target; all move or none. The old and the
// new owners keep their own stamps.
void MoveAttachmentsTo(TDB& DB, const QList<qint64>& IDs, qint64 Target);
// Replaces the attachment's data by the contents of File (open for reading)
// and stamps the attachment and the item it hangs under.
void StoreAttachmentData(TDB& DB, qint64 idAttachment, QIODevice& File);
// Moves the message to the folder, read and out of its thread.
void MoveMessageToFolder(TDB& DB, qint64 idMessage, qint64 idFolder);
void DeleteMessageRow(TDB& DB, qint64 idMessage);

// The rows an undo puts back as they were: an assignee of an event or
// to-do, a link of an item (its row replaced when it is there).
void PutAssigneeRow(TDB& DB, qint64 idTask, qint64 idContact);
void PutLinkRow(TDB& DB, qint64 idLink, qint64 idItem, int NonText, const QString& Link);

// Membership rows of contact and password groups: the group stands in
// idTask, the member in idContact.
bool HasGroupMembership(TDB& DB, qint64 idMember);
void AddGroupMembers(TDB& DB, qint64 idGroup, const QList<qint64>& Members);
void RemoveGroupMemberships(TDB& DB, qint64 idMember);
// Moves contacts between the ordinary and the collected addresses; with
// Stamp their change stamp is set too (an editor storing the contact in the
// same transaction stamps it itself).
void SetContactsCollected(TDB& DB, const QList<qint64>& Contacts, bool Collected, bool Stamp);
// This user's rows of the groups say expanded; a group without one gets it.
void SetGroupsExpanded(TDB& DB, const QList<qint64>& Groups);
// Hangs the page under another note, last among that note's pages.
void MoveNotePage(TDB& DB, qint64 idNoteTab, qint64 idTargetNote);
// Puts the notes (a comma list) into the notebook; notes already there keep their stamp.
void MoveNotesToTree(TDB& DB, const QString& IDs, qint32 idNoteTree);
// Shows a sticky note put to sleep again; one pinned again meanwhile keeps its state.
void WakeStickyNote(TDB& DB, qint64 idNote);
