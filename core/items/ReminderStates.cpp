/*
 * Records in the per-user reminder rows who fires a reminder, and when it is dismissed or comes
 * again. Each function opens its own write transaction, runs its statements on that transaction's
 * number and commits last, so an exception on the way leaves the commit undone. Where a row may or
 * may not exist, the affected row count of the update decides what happens next.
 */
#include "core/items/ReminderStates.h"

#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBError.h"
#include "core/utils/DateTime.h"

bool ClaimReminderFiring(TDB& DB, qint64 idReminder, bool Pending, const TDateTime& Now,
                         const QString* CutRunProgram, QString* CutError) {
    TWriteTransaction tr(DB);
    bool claimed = false;
    // Without a user row the insert itself is the claim; when it throws, neither the program text
    // nor the commit below is reached.
    if (Pending) {
        TSQL& ins = *DB.PrepareWriteSQL(
            1, QStringLiteral("insert into ReminderUserDataView (idReminder,Status,ShowTime) values(:P0,1,:P1)"));
        ins.Params()[0].SetAsInt64(idReminder);
        ins.Params()[1].SetAsDateTime(Now);
        ins.ExecQuery();
        claimed = true;
    } else {
        // The test on Status makes the claim exclusive: once one copy has set 1, the same update
        // matches no row. The test on ShowTime keeps a reminder quiet that was snoozed to a later
        // time meanwhile.
        TSQL& up = *DB.PrepareWriteSQL(
            1, QStringLiteral("update ReminderUserDataView set Status=1,ShowTime=:P0 where idReminder=:P1 "
                              "and Status=0 and ShowTime<=:P2"));
        up.Params()[0].SetAsDateTime(Now);
        up.Params()[1].SetAsInt64(idReminder);
        up.Params()[2].SetAsDateTime(Now);
        up.ExecQuery();
        claimed = up.RowsAffected() > 0;
    }
    if (!claimed) {
        tr.Rollback();
        return false;
    }
    if (CutRunProgram) {
        try {
            TSQL& cut =
                *DB.PrepareWriteSQL(1, QStringLiteral("update ReminderEditView set RunProgram=:P0 where idReminder=:P1"));
            cut.Params()[0].SetAsString(*CutRunProgram);
            cut.Params()[1].SetAsInt64(idReminder);
            cut.ExecQuery();
        } catch (const EIBError& e) {
            // Swallowing only this error lets the commit below still keep the claim.
            if (CutError) *CutError = e.Message();
        }
    }
    tr.Commit();
    return true;
}

void DismissReminderSilently(TDB& DB, qint64 idReminder) {
    TWriteTransaction tr(DB);
    TSQL& up = *DB.PrepareWriteSQL(1, QStringLiteral("update ReminderUserDataView set Status=2 where idReminder=:P0"));
    up.Params()[0].SetAsInt64(idReminder);
    up.ExecQuery();
    // No row was updated, so the user has none yet and one is inserted as dismissed.
    if (up.RowsAffected() == 0) {
        TSQL& ins =
            *DB.PrepareWriteSQL(1, QStringLiteral("insert into ReminderUserDataView (idReminder,Status) values(:P0, 2)"));
        ins.Params()[0].SetAsInt64(idReminder);
        ins.ExecQuery();
    }
    tr.Commit();
}

void SnoozeReminders(TDB& DB, const QList<qint64>& IDs, const TDateTime& ShowTime) {
    if (IDs.isEmpty()) return;
    TWriteTransaction tr(DB);
    TSQL& update = *DB.PrepareWriteSQL(
        1, QStringLiteral("update ReminderUserDataView set Status=0,ShowTime=:P0,RemindIn=:P1 where idReminder=:P2"));
    for (const qint64 id : IDs) {
        update.Params()[0].SetAsDateTime(ShowTime);
        update.Params()[1].SetAsInteger(0);
        update.Params()[2].SetAsInt64(id);
        update.ExecQuery();
    }
    tr.Commit();
}

void SetRemindersStatus(TDB& DB, const QList<qint64>& IDs, int Status, int idTR) {
    if (IDs.isEmpty()) return;
    // The transaction and the statement must use the same idTR, or the updates would run outside
    // the transaction committed here.
    TWriteTransaction tr(DB, idTR);
    TSQL& update =
        *DB.PrepareWriteSQL(idTR, QStringLiteral("update ReminderUserDataView set Status=:P0 where idReminder=:P1"));
    for (const qint64 id : IDs) {
        update.Params()[0].SetAsInteger(Status);
        update.Params()[1].SetAsInt64(id);
        update.ExecQuery();
    }
    tr.Commit();
}
