/*
 * Writes changes to messages, and to the folders and retrieval records around them, straight to
 * the database by id, without loading message objects. Each operation opens its own write
 * transaction, prepares its statements on transaction 1 and commits as its last step, so its rows
 * change together. Updates that a database sync must notice also set LastChanged; the threading
 * update leaves it alone.
 */
#include "mail/model/MailStore.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/DateTime.h"

namespace {

// A moved message leaves its conversation: the list threads it anew.
const QString MailStoreMoveSQL =
    QStringLiteral("update MessageView set LastChanged=current_timestamp,idFolder=:P1,idParent=-1 where idMessage=:P0");
const QString MailStoreMoveReadSQL = QStringLiteral(
    "update MessageView set LastChanged=current_timestamp,idFolder=:P1,Unread=0,idParent=-1 where idMessage=:P0");
const QString MailStoreMoveUnreadSQL = QStringLiteral(
    "update MessageView set LastChanged=current_timestamp,idFolder=:P1,Unread=1,idParent=-1 where idMessage=:P0");
const QString MailStoreDeleteSQL = QStringLiteral("delete from MessageView where idMessage=:P0");

} // namespace

// Shared path for the comma-separated id lists. The statement has to call the message id P0 and
// its fixed value, if there is one, P1. A blank list returns before a transaction is opened.
void TMailStore::RunBatch(const QString& SQL, const QString& IDs, const QVariantList& Fixed) {
    if (IDs.trimmed().isEmpty()) return;
    TWriteTransaction tr(FDB);
    FDB.ExecSQLBatch(1, SQL, IDs, Fixed, true);
    tr.Commit();
}

// Returns the ids it ran the update for. Step gets the running count, and false ends the loop but
// still commits: with "5,7,9" and false at 2, messages 5 and 7 are moved and returned while 9
// stays where it was.
QStringList TMailStore::MoveMessages(const QString& IDs, qint64 idFolder, TMailReadMark Mark, const TStep& Step) {
    QStringList done;
    const QStringList ids = IDs.split(u',', Qt::SkipEmptyParts);
    if (ids.isEmpty()) return done;
    const QString& sql = Mark == TMailReadMark::Read     ? MailStoreMoveReadSQL
                         : Mark == TMailReadMark::Unread ? MailStoreMoveUnreadSQL
                                                         : MailStoreMoveSQL;
    TWriteTransaction tr(FDB);
    TSQL* q = FDB.PrepareWriteSQL(1, sql);
    // Bound by name because P1 stands before P0 in these statements, so a position would be
    // misleading. The folder is bound once and holds for the whole loop; only the id changes.
    auto& idParam = q->Params().ByName(QStringLiteral("P0"));
    q->Params().ByName(QStringLiteral("P1")).SetAsInt64(idFolder);
    for (const QString& text : ids) {
        const qint64 id = text.trimmed().toLongLong();
        idParam.SetAsInt64(id);
        q->ExecQuery();
        done.append(QString::number(id));
        if (Step && !Step(int(done.size()))) break;
    }
    tr.Commit();
    return done;
}

// Condition becomes part of the statement text and follows the folder parameter, so its own
// parameters start at position 1. Bind fills them and may be empty when the condition has none.
// Returns the number of rows moved.
int TMailStore::MoveMessagesWhere(qint64 idFolder, const QString& Condition, const std::function<void(TSQL&)>& Bind) {
    TWriteTransaction tr(FDB);
    // The stamp goes with the move, or a database sync would take the
    // message for unchanged and leave it in its old folder on the other side.
    TSQL& q = *FDB.PrepareWriteSQL(
        1, QStringLiteral("update MessageView set LastChanged=current_timestamp,idFolder=:P0 where ") + Condition);
    q.Params()[0].SetAsInt64(idFolder);
    if (Bind) Bind(q);
    q.ExecQuery();
    const int rows = q.RowsAffected();
    tr.Commit();
    return rows;
}

void TMailStore::DeleteMessages(const QString& IDs) { RunBatch(MailStoreDeleteSQL, IDs, {}); }

// The test on the old value leaves messages already in the wanted state unstamped, so a sync does
// not see them as changed.
void TMailStore::SetUnread(const QString& IDs, bool Unread) {
    RunBatch(QStringLiteral("update MessageView set LastChanged=current_timestamp,Unread=:P1 where idMessage=:P0 and "
                            "Unread<>:P1"),
             IDs, {QVariant(Unread ? 1 : 0)});
}

// "is distinct from" also covers a Category of NULL: with <> the comparison would be unknown and
// such a message would never get its category.
void TMailStore::SetCategory(const QString& IDs, qint64 idCategory) {
    RunBatch(QStringLiteral("update MessageView set LastChanged=current_timestamp,Category=:P1 where idMessage=:P0 "
                            "and Category is distinct from :P1"),
             IDs, {QVariant(idCategory)});
}

void TMailStore::SetMessageStatus(qint64 idMessage, int StatusWord) {
    TWriteTransaction tr(FDB);
    TSQL& q = *FDB.PrepareWriteSQL(
        1, QStringLiteral("update MessageView set Status=:P0,LastChanged=current_timestamp where idMessage=:P1"));
    q.Params()[0].SetAsInteger(StatusWord);
    q.Params()[1].SetAsInt64(idMessage);
    q.ExecQuery();
    tr.Commit();
}

// Returns the rows updated; with OnlyChanged, rows that already have this parent are neither
// written nor counted.
int TMailStore::SetThreadParents(const std::vector<qint64>& IDs, qint64 idParent, bool OnlyChanged) {
    if (IDs.empty()) return 0;
    // One statement for the whole group: the conversation pass writes
    // thousands of parents, and a statement per row is what it avoids.
    QString sql = QStringLiteral("update MessageView set idParent=:P0 where idMessage in (");
    // Member k becomes parameter k + 1, since P0 is the parent. Two ids give "in (:P1,:P2)", and
    // the binding loop below uses the same offset.
    for (size_t k = 0; k < IDs.size(); ++k) sql += (k ? QStringLiteral(",:P") : QStringLiteral(":P")) + QString::number(k + 1);
    sql += u')';
    if (OnlyChanged) sql += QStringLiteral(" and idParent is distinct from :P0");
    TWriteTransaction tr(FDB);
    TSQL& q = *FDB.PrepareWriteSQL(1, sql);
    q.Params()[0].SetAsInt64(idParent);
    for (size_t k = 0; k < IDs.size(); ++k) q.Params()[int(k + 1)].SetAsInt64(IDs[k]);
    q.ExecQuery();
    const int rows = q.RowsAffected();
    tr.Commit();
    return rows;
}

// A step with a Trash folder moves its message there; a Trash of 0 deletes it for good. Both
// statements stay prepared side by side, so steps may mix the two in any order within one
// transaction.
void TMailStore::TrashMessages(const std::vector<TTrashStep>& Steps) {
    if (Steps.empty()) return;
    TWriteTransaction tr(FDB);
    TSQL& move =
        *FDB.PrepareWriteSQL(1, QStringLiteral("update MessageView set idFolder=:P0,LastChanged=:P1 where idMessage=:P2"));
    TSQL& del = *FDB.PrepareWriteSQL(1, MailStoreDeleteSQL);
    for (const TTrashStep& s : Steps) {
        if (s.Trash != 0) {
            move.Params()[0].SetAsInt64(s.Trash);
            move.Params()[1].SetAsDateTime(TDateTime::Now());
            move.Params()[2].SetAsInt64(s.ID);
            move.ExecQuery();
        } else {
            del.Params()[0].SetAsInt64(s.ID);
            del.ExecQuery();
        }
    }
    tr.Commit();
}

// Deletes the folder's messages and its direct subfolders and returns both counts; the row of the
// folder itself stays.
TMailStore::TEmptied TMailStore::EmptyFolder(qint64 idFolder) {
    TEmptied e;
    TWriteTransaction tr(FDB);
    // Messages and subfolders go together: a folder half emptied would
    // show its subfolders without the messages the user still expects.
    TSQL& messages = *FDB.PrepareWriteSQL(1, QStringLiteral("delete from MessageView where idFolder=:P0"));
    messages.Params()[0].SetAsInt64(idFolder);
    messages.ExecQuery();
    e.Messages = messages.RowsAffected();
    TSQL& folders = *FDB.PrepareWriteSQL(1, QStringLiteral("delete from MailFolderView where idParent=:P0"));
    folders.Params()[0].SetAsInt64(idFolder);
    folders.ExecQuery();
    e.Folders = folders.RowsAffected();
    tr.Commit();
    return e;
}

void TMailStore::ForgetRetrieved(qint64 idAccount, const QStringList& UIDs) {
    if (UIDs.isEmpty()) return;
    TWriteTransaction tr(FDB);
    TSQL& q =
        *FDB.PrepareWriteSQL(1, QStringLiteral("delete from ReceivedMessageView where idAccount=:P0 and idMessage=:P1"));
    for (const QString& uid : UIDs) {
        // Both values are set again on each pass: the encoding below replaces the text of the id
        // parameter, so the next id must start from its plain form.
        q.Params()[0].SetAsInt64(idAccount);
        q.Params()[1].SetAsString(uid);
        // Under a data password the stored id is enciphered; a DELETE's
        // parameters are not enciphered by the connection itself.
        FDB.EncodeParam(q.Params()[1]);
        q.ExecQuery();
    }
    tr.Commit();
}

void TMailStore::ForgetAllRetrieved(qint64 idAccount) {
    TWriteTransaction tr(FDB);
    FDB.ExecWriteSQL(1, QStringLiteral("delete from ReceivedMessageView where idAccount=:P0"), idAccount, true);
    tr.Commit();
}
