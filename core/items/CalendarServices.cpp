/*
 * Finds the calendar a caller needs and makes it when there is none. GetDefaultCalendar works on a
 * loaded list in three steps: the saved preference, the first ordinary calendar, then a new one if
 * allowed. The two hidden calendars share one routine that looks a calendar up by its kind and,
 * failing that, inserts the calendar row and the user's row in one write transaction.
 */
#include "core/items/CalendarServices.h"

#include "core/db/DB.h"
#include "core/db/ItemServices.h"
#include "core/db/WriteTransaction.h"
#include "core/items/Calendar.h"
#include "core/utils/ItemID.h"

namespace {

// An ordinary calendar the user may put new events into.
bool CalendarServicesOrdinary(TCalendar& Calendar) {
    return !Calendar.ReadOnly() && Calendar.Type() == ctTasks && !Calendar.GetReadOnly();
}

// The hidden calendar of account 1 whose ReadOnly column holds Kind; made
// when missing, with the user's row at the position that PositionSQL gives.
qint32 CalendarServicesSpecial(TDB& DB, bool InTransaction, TCalendarType Kind, const QString& PositionSQL) {
    // Should several rows match, the lowest idCalendar wins, so repeated calls agree on one
    // calendar.
    const QString find = QStringLiteral(
        "select first 1 idCalendar from CalendarEditView where idAccount=1 and ReadOnly=:P0 order by idCalendar");
    qint32 found = 0;
    if (InTransaction && DB.InTransaction(1)) {
        // The caller's transaction may have made it a moment ago.
        TSQL& query = *DB.PrepareWriteSQL(1, find);
        query.Params()[0].SetAsInteger(qint32(Kind));
        query.ExecQuery();
        if (!query.Eof()) found = query.Fields(0).AsInteger();
        query.Close();
    } else {
        found = DB.ReadFieldAsInteger(find, qint32(Kind));
    }
    if (found > 0) return found;

    // The check stands after the lookup and before the first insert, so an AI tool call can still
    // get a calendar that exists.
    DB.AICheckContainerCreate();
    const qint32 id = qint32(NewItemID(itCalendar));
    TWriteTransaction tr(DB);
    TSQL& calendar = *DB.PrepareWriteSQL(
        1, QStringLiteral("insert into CalendarEditView (idCalendar,idAccount,LastChanged,Color,ReadOnly,"
                          "ReadAccess,WriteAccess) values (:P0,1,'1.1.1',536870911,:P1,-1,-1)"));
    calendar.Params()[0].SetAsInteger(id);
    calendar.Params()[1].SetAsInteger(qint32(Kind));
    calendar.ExecQuery();
    // PositionSQL becomes part of the statement text, so it has to be a constant SQL expression
    // such as 99.
    TSQL& user = *DB.PrepareWriteSQL(
        1,
        QStringLiteral("insert into CalendarUserDataView (idCalendar,idUser,CalendarIndex,Selected) values "
                       "(:P0,(select idUser from Users where Name=USER),%1,1)")
            .arg(PositionSQL));
    user.Params()[0].SetAsInteger(id);
    user.ExecQuery();
    tr.Commit();
    return id;
}

} // namespace

qint32 GetDefaultCalendar(TDB& DB, qint32 idAccount, bool InTransaction, bool Create) {
    TCalendarList calendars(DB);
    if (idAccount != 0)
        calendars.LoadAccount(idAccount);
    else
        calendars.LoadAll();
    bool ok = false;
    // Empty or non-numeric text leaves ok false, and the setting is then ignored.
    const qint64 preferred = ReadParam2(DB, QStringLiteral("DefaultCalendar"), 0).trimmed().toLongLong(&ok);
    if (ok) {
        // The search covers the loaded list alone, so with an account given, a preferred calendar
        // of another account is passed over.
        if (const qsizetype at = calendars.IndexOfCalendar(preferred); at >= 0 && CalendarServicesOrdinary(*calendars.Get(at)))
            return qint32(preferred);
    }
    for (qsizetype i = 0; i < calendars.Count(); ++i)
        if (CalendarServicesOrdinary(*calendars.Get(i))) return qint32(calendars.Get(i)->idItem());
    if (!Create) return 0;
    TCalendar* calendar = calendars.AddNew();
    if (idAccount != 0) calendar->SetidAccount(idAccount);
    calendars.Store(InTransaction);
    return qint32(calendar->idItem());
}

// With positions 0, 1 and 4 taken the subquery gives 5; with no rows, coalesce turns null into -1
// and the position is 0.
qint32 ItemModelBirthdaysCalendar(TDB& DB, bool InTransaction) {
    // After the last position the user's calendars have.
    return CalendarServicesSpecial(DB, InTransaction, ctBirthdays,
                                   QStringLiteral("(select coalesce(max(CalendarIndex),-1)+1 from CalendarUserDataView)"));
}

qint32 GetToDosCalendar(TDB& DB, bool InTransaction) {
    return CalendarServicesSpecial(DB, InTransaction, ctToDos, QStringLiteral("99"));
}
