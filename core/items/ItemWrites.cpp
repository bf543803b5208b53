/*
 * Runs small updates, inserts and deletes on item rows straight through SQL, without loading an
 * item object. The writers share one pattern: open a TWriteTransaction, prepare a statement on
 * write transaction 1, bind its parameters, execute and commit last. Those that take a list
 * prepare the statement once and run it per identifier inside one transaction, and they return
 * before opening it when the list is empty. No writer reports how many rows it reached, so an
 * identifier without a row goes unnoticed here.
 */
#include "core/items/ItemWrites.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BlobStreams.h"
#include "core/items/ItemOperations.h"

#include <QIODevice>
#include <QVariant>

// Sets no change stamp, in keeping with the anchor row of ItemColumnRows, which has no
// LastChanged.
void RenameAnchor(TDB& DB, qint32 idAnchor, const QString& Name) {
    TWriteTransaction tr(DB);
    TSQL& q = *DB.PrepareWriteSQL(1, QStringLiteral("update AnchorEditView set Name=:P0 where idAnchor=:P1"));
    q.Params()[0].SetAsUTF8String(Name);
    q.Params()[1].SetAsInteger(idAnchor);
    q.ExecQuery();
    tr.Commit();
}

// A Target of 0 means there is no item to hang them under, and nothing is written.
void MoveAttachmentsTo(TDB& DB, const QList<qint64>& IDs, qint64 Target) {
    if (IDs.isEmpty() || Target == 0) return;
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(
        1, QStringLiteral("update AttachmentEditView set LastChanged=current_timestamp,idParent=:P0 where "
                          "idAttachment=:P1"));
    // Both parameters are bound again on each turn, so the loop does not depend on values
    // surviving an execution.
    for (const qint64 id : IDs) {
        sql.Params()[0].SetAsInt64(Target);
        sql.Params()[1].SetAsInt64(id);
        sql.ExecQuery();
    }
    tr.Commit();
}

void StoreAttachmentData(TDB& DB, qint64 idAttachment, QIODevice& File) {
    const qint64 size = File.size();
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(
        1, QStringLiteral("update AttachmentEditView set LastChanged=current_timestamp,Data=:P0,Size=:P1 where "
                          "idAttachment=:P2"));
    WriteFileToBlob(File, sql.Params()[0]);
    sql.Params()[1].SetAsInteger(qint32(size));
    sql.Params()[2].SetAsInt64(idAttachment);
    sql.ExecQuery();
    // Looked up after the update but before the commit, so the new data and the owner's stamp
    // belong to one transaction. An attachment without an owner gives no positive number, and then
    // the attachment alone is stamped.
    const qint64 parent = DB.ReadFieldAsInt64(
        QStringLiteral("select idParent from AttachmentNameView where idAttachment=:P0"), idAttachment);
    if (parent > 0) TouchItem(DB, parent, true);
    tr.Commit();
}

// Folder, read mark and thread change in a single statement, so the row cannot end up with part of
// them. An idParent of -1 takes the message out of its thread.
void MoveMessageToFolder(TDB& DB, qint64 idMessage, qint64 idFolder) {
    TWriteTransaction tr(DB);
    TSQL& q = *DB.PrepareWriteSQL(1, QStringLiteral("update MessageView set LastChanged=current_timestamp,"
                                                    "idFolder=:P0,Unread=0,idParent=-1 where idMessage=:P1"));
    q.Params()[0].SetAsInt64(idFolder);
    q.Params()[1].SetAsInt64(idMessage);
    q.ExecQuery();
    tr.Commit();
}

void DeleteMessageRow(TDB& DB, qint64 idMessage) {
    TWriteTransaction tr(DB);
    DB.ExecWriteSQL(1, QStringLiteral("delete from MessageView where idMessage=:P0"), idMessage, true);
    tr.Commit();
}

// The -1 stands for "no row found". The test looks at idContact alone, whatever idTask holds, and
// one row is enough.
bool HasGroupMembership(TDB& DB, qint64 idMember) {
    return DB.ReadFieldAsInt64(QStringLiteral("select idContact from Assignees where idContact=:P0"), idMember) != -1;
}

// Inserts without looking for an existing row of the same pair; PutAssigneeRow is the one that
// replaces.
void AddGroupMembers(TDB& DB, qint64 idGroup, const QList<qint64>& Members) {
    if (Members.isEmpty()) return;
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
    for (const qint64 id : Members) {
        sql.Params()[0].SetAsInt64(idGroup);
        sql.Params()[1].SetAsInt64(id);
        sql.ExecQuery();
    }
    tr.Commit();
}

void RemoveGroupMemberships(TDB& DB, qint64 idMember) {
    TWriteTransaction tr(DB);
    DB.ExecWriteSQL(1, QStringLiteral("delete from Assignees where idContact=:P0"), idMember, true);
    tr.Commit();
}

void SetContactsCollected(TDB& DB, const QList<qint64>& Contacts, bool Collected, bool Stamp) {
    if (Contacts.isEmpty()) return;
    TWriteTransaction tr(DB);
    // Both texts number their parameters alike, :P0 for the flag and :P1 for the contact, so one
    // loop serves either.
    TSQL& sql = *DB.PrepareWriteSQL(
        1, Stamp ? QStringLiteral("update ContactEditView set LastChanged=current_timestamp,CollAdr=:P0 where "
                                  "idContact=:P1")
                 : QStringLiteral("update ContactEditView set CollAdr=:P0 where idContact=:P1"));
    for (const qint64 id : Contacts) {
        sql.Params()[0].SetAsInteger(Collected ? 1 : 0);
        sql.Params()[1].SetAsInt64(id);
        sql.ExecQuery();
    }
    tr.Commit();
}

void SetGroupsExpanded(TDB& DB, const QList<qint64>& Groups) {
    if (Groups.isEmpty()) return;
    TWriteTransaction tr(DB);
    // "matching (idContact)" makes idContact the key: a row found by it is updated, otherwise one
    // is inserted. Running this twice for the same group changes nothing more.
    TSQL& sql = *DB.PrepareWriteSQL(
        1, QStringLiteral("update or insert into GroupUserDataView (idContact, Expanded) values (:P0, 1) "
                          "matching (idContact)"));
    for (const qint64 id : Groups) {
        sql.Params()[0].SetAsInt64(id);
        sql.ExecQuery();
    }
    tr.Commit();
}

// The page changes its note first, and its position is worked out afterwards among the pages of
// the new note.
void MoveNotePage(TDB& DB, qint64 idNoteTab, qint64 idTargetNote) {
    TWriteTransaction tr(DB);
    TSQL& move = *DB.PrepareWriteSQL(
        1, QStringLiteral("update NoteTabEditView set idNote=:P0, LastChanged=current_timestamp where idNoteTab=:P1"));
    move.Params()[0].SetAsInt64(idTargetNote);
    move.Params()[1].SetAsInt64(idNoteTab);
    move.ExecQuery();
    // Last among the target's pages; a note without others gives 0.
    TSQL& place = *DB.PrepareWriteSQL(
        1, QStringLiteral("update NoteTabUserDataView set TabIndex=coalesce((select max(TabIndex) from "
                          "NoteTabUserDataView where idNoteTab in (select idNoteTab from NoteTabEditView where "
                          "idNote=:P0) and idNoteTab<>:P1), -1)+1 where idNoteTab=:P2"));
    place.Params()[0].SetAsInt64(idTargetNote);
    // The page itself is left out of the maximum, because it already belongs to the target at this
    // point. Coming with index 9 to pages 0, 1 and 2 it gets 3; with its own index counted it
    // would get 10.
    place.Params()[1].SetAsInt64(idNoteTab);
    place.Params()[2].SetAsInt64(idNoteTab);
    place.ExecQuery();
    tr.Commit();
}

// The condition idNoteTree<>:P1 is what leaves notes already in the notebook unstamped; the one
// bound value serves both places of :P1.
void MoveNotesToTree(TDB& DB, const QString& IDs, qint32 idNoteTree) {
    if (IDs.isEmpty()) return;
    TWriteTransaction tr(DB);
    // The target is bound, never formatted into the statement.
    DB.ExecSQLBatch(1,
                    QStringLiteral("update NoteEditView set LastChanged=current_timestamp,idNoteTree=:P1 "
                                   "where idNote=:P0 and idNoteTree<>:P1"),
                    IDs, {QVariant(idNoteTree)}, true);
    tr.Commit();
}

// A sleeping note holds its state as a negative number, and -Sticky-1 turns it back: -1 becomes 0
// and -3 becomes 2. The same formula would also turn 2 into -3, so without "Sticky<0" an awake
// note would be put to sleep.
void WakeStickyNote(TDB& DB, qint64 idNote) {
    TWriteTransaction tr(DB);
    TSQL& q = *DB.PrepareWriteSQL(
        1, QStringLiteral("update NoteUserDataView set Sticky=-Sticky-1 where idNote=:P0 and Sticky<0"));
    q.Params()[0].SetAsInt64(idNote);
    q.ExecQuery();
    tr.Commit();
}

// Deleting the pair before inserting it leaves one row whether or not it was there, so the call
// can be repeated.
void PutAssigneeRow(TDB& DB, qint64 idTask, qint64 idContact) {
    TWriteTransaction tr(DB);
    TSQL& del = *DB.PrepareWriteSQL(1, QStringLiteral("delete from Assignees where idTask=:P0 and idContact=:P1"));
    del.Params()[0].SetAsInt64(idTask);
    del.Params()[1].SetAsInt64(idContact);
    del.ExecQuery();
    TSQL& ins = *DB.PrepareWriteSQL(1, QStringLiteral("insert into Assignees (idTask,idContact) values(:P0,:P1)"));
    ins.Params()[0].SetAsInt64(idTask);
    ins.Params()[1].SetAsInt64(idContact);
    ins.ExecQuery();
    tr.Commit();
}

// Link is bound just as it comes, without the GetItemLinkStored step of TLinkList::Store, so the
// caller has to pass the stored form. The delete needs both item and link identifier to match;
// other links of the item stay.
void PutLinkRow(TDB& DB, qint64 idLink, qint64 idItem, int NonText, const QString& Link) {
    TWriteTransaction tr(DB);
    TSQL& del = *DB.PrepareWriteSQL(1, QStringLiteral("delete from Links where idItem=:P0 and idLink=:P1"));
    del.Params()[0].SetAsInt64(idItem);
    del.Params()[1].SetAsInt64(idLink);
    del.ExecQuery();
    TSQL& ins =
        *DB.PrepareWriteSQL(1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,:P2,:P3)"));
    ins.Params()[0].SetAsInt64(idLink);
    ins.Params()[1].SetAsInt64(idItem);
    ins.Params()[2].SetAsInteger(NonText);
    ins.Params()[3].SetAsUTF8String(Link);
    ins.ExecQuery();
    tr.Commit();
}
