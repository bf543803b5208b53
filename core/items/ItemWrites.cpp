#include "core/items/ItemWrites.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BlobStreams.h"
#include "core/items/ItemOperations.h"

#include <QIODevice>

void RenameAnchor(TDB& DB, qint32 idAnchor, const QString& Name) {
    TWriteTransaction tr(DB);
    TSQL& q = *DB.PrepareWriteSQL(1, QStringLiteral("update AnchorEditView set Name=:P0 where idAnchor=:P1"));
    q.Params()[0].SetAsUTF8String(Name);
    q.Params()[1].SetAsInteger(idAnchor);
    q.ExecQuery();
    tr.Commit();
}

void MoveAttachmentsTo(TDB& DB, const QList<qint64>& IDs, qint64 Target) {
    if (IDs.isEmpty() || Target == 0) return;
    TWriteTransaction tr(DB);
    TSQL& sql = *DB.PrepareWriteSQL(
        1, QStringLiteral("update AttachmentEditView set LastChanged=current_timestamp,idParent=:P0 where "
                          "idAttachment=:P1"));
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
    const qint64 parent = DB.ReadFieldAsInt64(
        QStringLiteral("select idParent from AttachmentNameView where idAttachment=:P0"), idAttachment);
    if (parent > 0) TouchItem(DB, parent, true);
    tr.Commit();
}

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
