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
