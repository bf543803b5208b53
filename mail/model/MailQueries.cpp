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
    const qint64 id = DB.ReadFieldAsInt64(
        QStringLiteral("select %1 from MailAccountView where idAccount=:P0").arg(column), idAccount);
    return id < 0 ? 0 : id;
}

bool MailIsTemplateMessage(TDB& DB, qint64 idMessage) {
    const qint64 folder = GetMessageFolderID(DB, idMessage);
    if (folder <= 0) return false;
    return folder == GetSpecialFolderID(DB, GetFolderAccountID(DB, folder), mftTemplates);
}

bool IsFolderEmpty(TDB& DB, qint64 idFolder) {
    if (!DB.Connected()) return false;
    return DB.ReadFieldAsInt64(QStringLiteral("select first 1 idMessage from MessageView where idFolder=:P0"),
                               idFolder) == -1 &&
           DB.ReadFieldAsInt64(
               QStringLiteral("select first 1 idFolder from MailFolderView where idParent=:P0 and SyncType>=0"),
               idFolder) == -1;
}

qint64 GetFolderLastUID(TDB& DB, qint64 idFolder) {
    return DB.ReadFieldAsInt64(QStringLiteral("select LastUID from MailFolderView where idFolder=:P0"), idFolder);
}

namespace {

// The sum of a change-mark table's rows for one key; -1 on a database of a
// version without the marks. Rows beyond a few are folded afterwards, so
// that the read stays short.
qint64 ReadChangeMark(TDB& DB, const QString& ReadSQL, const QString& CollapseSQL, qint64 Key) {
    constexpr qint64 FoldRows = 16;
    qint64 mark = -1, rows = 0;
    try {
        TSQL& q = *DB.PrepareReadSQL(ReadSQL);
        q.Params()[0].SetAsInt64(Key);
        q.ExecQuery();
        if (!q.Eof()) {
            mark = q.Fields(0).AsInt64();
            rows = q.Fields(1).AsInt64();
        }
        q.Close();
    } catch (const std::exception&) {
        return -1;
    }
    if (rows > FoldRows && !DB.InTransaction(1)) {
        // Another fold at the same time refuses this one; the sum stays either way.
        try {
            TWriteTransaction tr(DB);
            DB.ExecWriteSQL(1, CollapseSQL, Key, true);
            tr.Commit();
        } catch (const std::exception&) {
        }
    }
    return mark;
}

} // namespace

qint64 GetFolderChangeMark(TDB& DB, qint64 idFolder) {
    return ReadChangeMark(DB,
                          QStringLiteral("select coalesce(sum(Changes),0),count(*) from FolderChanges where idFolder=:P0"),
                          QStringLiteral("execute procedure FolderChanges_Collapse :P0"), idFolder);
}

qint64 GetReceivedChangeMark(TDB& DB, qint64 idAccount) {
    return ReadChangeMark(
        DB, QStringLiteral("select coalesce(sum(Changes),0),count(*) from ReceivedChanges where idAccount=:P0"),
        QStringLiteral("execute procedure ReceivedChanges_Collapse :P0"), idAccount);
}

void SetFolderLastUID(TDB& DB, qint64 idFolder, qint64 LastUID) {
    DB.StartTransaction(1);
    try {
        TSQL& q = *DB.PrepareWriteSQL(1, QStringLiteral("update MailFolderView set LastUID=:P0 where idFolder=:P1"));
        q.Params()[0].SetAsInt64(LastUID);
        q.Params()[1].SetAsInt64(idFolder);
        q.ExecQuery();
        DB.CommitTransaction(1);
    } catch (...) {
        if (DB.InTransaction(1)) DB.RollbackTransaction(1);
        throw;
    }
}

void LoadRetrievedInfos(TDB& DB, qint64 idAccount, TMemList<TRetrievedMessageInfo>& List) {
    List.Clear();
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
    DB.StartTransaction(1);
    try {
        TSQL& q = *DB.PrepareWriteSQL(
            1, QStringLiteral("insert into ReceivedMessageView (idAccount,idMessage,RecDate) values(:P0,:P1,:P2)"));
        q.Params()[0].SetAsInt64(idAccount);
        q.Params()[1].SetAsString(ID);
        q.Params()[2].SetAsDateTime(Date);
        q.ExecQuery();
        DB.CommitTransaction(1);
    } catch (...) {
        if (DB.InTransaction(1)) DB.RollbackTransaction(1);
        throw;
    }
}

void ClearRetrievedInfos(TMemList<TRetrievedMessageInfo>& List) {
    List.Clear();
}
