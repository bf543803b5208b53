/*
 * Answers single questions about messages, folders and accounts with direct selects, and writes
 * back two small facts: a folder's last UID and the row of a retrieved message. The look-ups build
 * on each other: a message gives its folder, the folder its account, the account its role slots. A
 * missing row comes back as -1, which GetSpecialFolderID turns into 0. Both writers commit a
 * transaction of their own.
 */
#include "mail/model/MailQueries.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "mail/model/MailFolder.h"

qint64 GetMessageFolderID(TDB& DB, qint64 idMessage) {
    return DB.ReadFieldAsInt64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), idMessage);
}

qint64 GetFolderAccountID(TDB& DB, qint64 idFolder) {
    return DB.ReadFieldAsInt64(QStringLiteral("select idAccount from MailFolderView where idFolder=:P0"), idFolder);
}

qint64 GetSpecialFolderID(TDB& DB, qint64 idAccount, int FolderType) {
    const QString column = MailRoleColumn(FolderType);
    if (column.isEmpty()) return 0;
    // A column name cannot be a bound parameter, so it is put into the text; it comes from
    // MailRoleColumn, and a role without a column has already left with 0.
    const qint64 id = DB.ReadFieldAsInt64(
        QStringLiteral("select %1 from MailAccountView where idAccount=:P0").arg(column), idAccount);
    return id < 0 ? 0 : id;
}

bool MailIsTemplateMessage(TDB& DB, qint64 idMessage) {
    const qint64 folder = GetMessageFolderID(DB, idMessage);
    // Leaves before the comparison: a folder id of 0 would otherwise equal the 0 that stands for a
    // missing Templates slot.
    if (folder <= 0) return false;
    return folder == GetSpecialFolderID(DB, GetFolderAccountID(DB, folder), mftTemplates);
}

bool IsFolderEmpty(TDB& DB, qint64 idFolder) {
    if (!DB.Connected()) return false;
    // Only -1, no row found, counts as empty; "first 1" ends the search at the first hit. A
    // sub-folder with a negative SyncType does not count as content.
    return DB.ReadFieldAsInt64(QStringLiteral("select first 1 idMessage from MessageView where idFolder=:P0"),
                               idFolder) == -1 &&
           DB.ReadFieldAsInt64(
               QStringLiteral("select first 1 idFolder from MailFolderView where idParent=:P0 and SyncType>=0"),
               idFolder) == -1;
}

qint64 GetFolderLastUID(TDB& DB, qint64 idFolder) {
    return DB.ReadFieldAsInt64(QStringLiteral("select LastUID from MailFolderView where idFolder=:P0"), idFolder);
}

// The database keeps no change marks: the file format is shared with
// every program of its version, and the 26.6 shape has none. Callers then
// check the folder or the account's rows in full.
qint64 GetFolderChangeMark(TDB&, qint64) {
    return -1;
}

qint64 GetReceivedChangeMark(TDB&, qint64) {
    return -1;
}

void SetFolderLastUID(TDB& DB, qint64 idFolder, qint64 LastUID) {
    TWriteTransaction tr(DB);
    TSQL& q = *DB.PrepareWriteSQL(1, QStringLiteral("update MailFolderView set LastUID=:P0 where idFolder=:P1"));
    q.Params()[0].SetAsInt64(LastUID);
    q.Params()[1].SetAsInt64(idFolder);
    q.ExecQuery();
    tr.Commit();
}

void LoadRetrievedInfos(TDB& DB, qint64 idAccount, TMemList<TRetrievedMessageInfo>& List) {
    List.Clear();
    // idMessage is text in this table, the server's unique id, unlike the number of the same name
    // in MessageView.
    TSQL& q = *DB.PrepareReadSQL(QStringLiteral("select idMessage,RecDate from ReceivedMessageView where idAccount=:P0"));
    q.Params()[0].SetAsInt64(idAccount);
    q.ExecQuery();
    while (!q.Eof()) {
        auto info = std::make_unique<TRetrievedMessageInfo>();
        info->ID = q.Fields(0).AsString();
        info->Date = q.Fields(1).IsNull() ? TDateTime() : q.Fields(1).AsDateTime();
        List.Add(std::move(info));
        q.Next();
    }
    q.Close();
}

void AddRetrievedInfo(TDB& DB, qint64 idAccount, const QString& ID, TDateTime Date) {
    TWriteTransaction tr(DB);
    TSQL& q = *DB.PrepareWriteSQL(
        1, QStringLiteral("insert into ReceivedMessageView (idAccount,idMessage,RecDate) values(:P0,:P1,:P2)"));
    q.Params()[0].SetAsInt64(idAccount);
    q.Params()[1].SetAsString(ID);
    q.Params()[2].SetAsDateTime(Date);
    q.ExecQuery();
    tr.Commit();
}

void ClearRetrievedInfos(TMemList<TRetrievedMessageInfo>& List) {
    List.Clear();
}
