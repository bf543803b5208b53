#pragma once
// The writes of the mail window, the reader, the composer and the database
// sync to message and folder rows that are not a whole message's store
// (moves, deletions, read marks, categories, conversation parents, the
// emptying of a folder, the rows of messages a POP3 account retrieved). Each operation is one write transaction of the
// connection it is made on, joining one already open there, so a row that
// fails leaves every row of the operation as it was. Holds no state of its
// own: make one on the connection where it is needed.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class TDB;
class TSQL;

// What a move does to the read mark of the moved messages.
enum class TMailReadMark { Keep, Read, Unread };

class TMailStore {
public:
    explicit TMailStore(TDB& DB) : FDB(DB) {}

    // Called after each row of a long operation with the rows done so far;
    // false stops it there, and the rows done are committed.
    using TStep = std::function<bool(int Done)>;

    // Moves the messages of the comma list IDs into idFolder, out of their
    // conversations; returns the ids moved, in the order given.
    QStringList MoveMessages(const QString& IDs, qint64 idFolder, TMailReadMark Mark = TMailReadMark::Keep,
                             const TStep& Step = {});
    // Moves into idFolder the messages a condition of the caller selects (a
    // where clause on MessageView whose parameters start at :P1; Bind sets
    // them). Their conversations stay (the folder's own housekeeping, not a
    // user's move); their change stamps are set. Returns the rows moved.
    int MoveMessagesWhere(qint64 idFolder, const QString& Condition, const std::function<void(TSQL&)>& Bind);
    // Deletes the messages of the comma list IDs for good.
    void DeleteMessages(const QString& IDs);
    // A message already marked so keeps its change stamp.
    void SetUnread(const QString& IDs, bool Unread);
    // A message already in the category keeps its change stamp.
    void SetCategory(const QString& IDs, qint64 idCategory);
    // The answered/forwarded status word of one message.
    void SetMessageStatus(qint64 idMessage, int StatusWord);
    // The conversation parent of the messages IDs; with OnlyChanged a row
    // holding that parent already is left alone. Returns the rows written.
    int SetThreadParents(const std::vector<qint64>& IDs, qint64 idParent, bool OnlyChanged);

    // A message to the trash: moved into Trash, or deleted when Trash is 0.
    struct TTrashStep {
        qint64 ID = 0;
        qint64 Trash = 0;
    };
    void TrashMessages(const std::vector<TTrashStep>& Steps);

    // Takes every message and every subfolder out of idFolder.
    struct TEmptied {
        int Messages = 0;
        int Folders = 0;
    };
    TEmptied EmptyFolder(qint64 idFolder);

    // The retrieved-message rows of a POP3 account: those of UIDs, or all.
    void ForgetRetrieved(qint64 idAccount, const QStringList& UIDs);
    void ForgetAllRetrieved(qint64 idAccount);

private:
    void RunBatch(const QString& SQL, const QString& IDs, const QVariantList& Fixed);

    TDB& FDB;
};
