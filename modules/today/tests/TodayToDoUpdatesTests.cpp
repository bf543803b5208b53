// The tasks panes' one-column updates on the program database: one row
// written per to-do that changes, the value bound (never part of the SQL
// text), a second run writing nothing, and a refused id undoing the batch.
#include "core/items/ToDoColumns.h"

#include "core/items/tests/ToDoFixture.h"
#include "core/platform/VexaError.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

class TodayToDoUpdatesTest : public vexatest::ToDoDBTest {
protected:
    // Every stamp set back to a day long past, so that a write shows.
    void AgeStamps() { Exec(QStringLiteral("update TODOS set LASTCHANGED='2000-01-01 00:00:00'")); }
    qint64 Stamped() {
        return DB->ReadFieldAsInt64(QStringLiteral("select count(*) from TODOS where LASTCHANGED>'2001-01-01'"));
    }
    QString Values(const QString& column) {
        return DB->ReadFieldAsCommaString(
            QStringLiteral("select coalesce(%1, -99) from TODOS order by TITLE").arg(column));
    }
    static QString IDs(const QList<qint64>& ids) {
        QStringList out;
        for (const qint64 id : ids) out << QString::number(id);
        return out.join(u',');
    }
};

TEST_F(TodayToDoUpdatesTest, eachUpdateWritesTheRowsThatChangeOnceAndASecondRunWritesNone) {
    const qint32 other = InsertList(QStringLiteral("Work"));
    struct Case {
        const char* Column;
        // The value one row holds already and the update sets, and another.
        qint64 Value;
        qint64 Other;
        std::function<void(TDB&, const QString&)> Update;
    };
    const Case cases[] = {
        {"SHOWINSCH", 1, 0, [](TDB& DB, const QString& ids) { UpdateToDosShowInSch(DB, ids, true); }},
        {"PRIORITY", -2, 1, [](TDB& DB, const QString& ids) { UpdateToDosPriority(DB, ids, -2); }},
        {"CATEGORY", 7, 3, [](TDB& DB, const QString& ids) { UpdateToDosCategory(DB, ids, 7); }},
        {"IDLIST", other, ListID, [other](TDB& DB, const QString& ids) { MoveToDosToList(DB, ids, other); }},
        {"FLOATING", 1, 0, [](TDB& DB, const QString& ids) { UpdateToDosFloating(DB, ids, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Column);
        Exec(QStringLiteral("delete from TODOS"));
        const QString column = QString::fromLatin1(c.Column);
        // a: holds the value; b: another value; c: no value at all (an
        // import's row), which takes the new one too.
        const qint64 a = InsertToDo(QStringLiteral("a"));
        const qint64 b = InsertToDo(QStringLiteral("b"));
        const qint64 n = InsertToDo(QStringLiteral("c"));
        Exec(QStringLiteral("update TODOS set ENDTIME='2024-05-12 10:00:00'"));
        Exec(QStringLiteral("update TODOS set %1=%2 where IDTODO=%3").arg(column).arg(c.Value).arg(a));
        Exec(QStringLiteral("update TODOS set %1=%2 where IDTODO=%3").arg(column).arg(c.Other).arg(b));
        if (column != QLatin1String("IDLIST"))
            Exec(QStringLiteral("update TODOS set %1=null where IDTODO=%2").arg(column).arg(n));
        else
            Exec(QStringLiteral("update TODOS set IDLIST=%1 where IDTODO=%2").arg(ListID).arg(n));
        AgeStamps();
        c.Update(*DB, IDs({a, b, n}));
        EXPECT_FALSE(DB->InTransaction(1)) << "committed";
        const QString v = QString::number(c.Value);
        EXPECT_EQ(Values(column), QStringList({v, v, v}).join(u','));
        EXPECT_EQ(Stamped(), 2) << "the row that held the value is not written";
        AgeStamps();
        c.Update(*DB, IDs({a, b, n}));
        EXPECT_EQ(Stamped(), 0) << "a second run writes no row";
    }
}

TEST_F(TodayToDoUpdatesTest, theCalendarTakesOnlyToDosWithAStartOrADueDate) {
    const qint64 due = InsertToDo(QStringLiteral("a"));
    const qint64 start = InsertToDo(QStringLiteral("b"));
    const qint64 none = InsertToDo(QStringLiteral("c"));
    const qint64 empty = InsertToDo(QStringLiteral("d"));
    Exec(QStringLiteral("update TODOS set ENDTIME='2024-05-12 10:00:00' where IDTODO=%1").arg(due));
    Exec(QStringLiteral("update TODOS set STARTTIME='2024-05-11 09:00:00' where IDTODO=%1").arg(start));
    // The empty date of day serial 0 counts as no date.
    Exec(QStringLiteral("update TODOS set STARTTIME='1899-12-30 00:00:00', ENDTIME='1899-12-30 00:00:00' "
                        "where IDTODO=%1")
             .arg(empty));
    UpdateToDosShowInSch(*DB, IDs({due, start, none, empty}), true);
    EXPECT_EQ(Values(QStringLiteral("SHOWINSCH")), "1,1,0,0");
    UpdateToDosShowInSch(*DB, IDs({due, start, none, empty}), false);
    EXPECT_EQ(Values(QStringLiteral("SHOWINSCH")), "0,0,0,0");
}

TEST_F(TodayToDoUpdatesTest, anIdTheDatabaseRefusesUndoesTheWholeBatch) {
    const qint64 a = InsertToDo(QStringLiteral("a"));
    const qint64 b = InsertToDo(QStringLiteral("b"));
    EXPECT_THROW(UpdateToDosPriority(*DB, QStringLiteral("%1,x,%2").arg(a).arg(b), 3), EVexaError);
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(Values(QStringLiteral("PRIORITY")), "-99,-99");
    // An empty selection runs nothing.
    UpdateToDosPriority(*DB, QString(), 3);
    EXPECT_FALSE(DB->InTransaction(1));
}

} // namespace
