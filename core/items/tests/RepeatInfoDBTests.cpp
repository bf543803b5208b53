// Rule rows of RepeatInfo on the program database: written by an update and
// then an insert, read back, read for a missing row, deleted, taking their
// start from the item, and rows that other programs wrote with fields out
// of range.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/BaseTask.h"
#include "core/items/RepeatInfo.h"
#include "core/items/VexaItemList.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace repeatinfodbtests {

// Writes recurrence rules to the RepeatInfo table and reads them back, using a minimal item that
// has an identifier and times but no row of its own. The fixture holds the item list, a fixed
// clock and a fixed work-day set, because expanding a rule depends on both. Rules are built on an
// item, changed through setters and stored, either in a transaction of their own or in the
// caller's. Results are checked with direct SQL, and one helper inserts rows without going through
// the rule class at all.
class TRuleTestTaskList;

// The least of an event for its rule: an identifier, a start and an end.
class TRuleTestTask : public TBaseTask {
public:
    explicit TRuleTestTask(TVexaItemList& List) : TBaseTask(List, itTask) {}
    void SetTimes(TDateTime Start, TDateTime End) {
        FStartTime = Start;
        FEndTime = End;
    }
    // Loading and storing do nothing, so whatever reaches the database in these tests comes from
    // the rule.
    void LoadFromSQL(TSQL&) override {}
    void Store(bool) override {}
    QString GetFullText() override { return FSubject; }
    bool GetAllDay() const override { return false; }
};

class TRuleTestTaskList : public TVexaItemList {
public:
    explicit TRuleTestTaskList(TDB& DB) : TVexaItemList(DB, itTask) {}
    // The list takes ownership and hands back a base pointer. The cast holds because the object
    // was made as this type in the same expression.
    TRuleTestTask* New() { return static_cast<TRuleTestTask*>(Add(std::make_unique<TRuleTestTask>(*this))); }
    void LoadFromSQL(TSQL& Query) override { Query.Close(); }
};

TDateTime RuleTestDay(int y, int m, int d) {
    return TDateTime::EncodeDate(y, m, d);
}

class RepeatInfoDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        // Today limits how far a rule expands, so it is fixed. The 31 sets the five lowest bits,
        // Monday to Friday.
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 6, 15, 9, 30));
        Settings::Tasks::WorkDays = 31;
        Tasks = std::make_unique<TRuleTestTaskList>(*DB);
        Task = Tasks->New();
        // Cleared so that a later true flag comes from what the test does and not from creating
        // the item.
        Task->SetModified(false);
    }
    void TearDown() override {
        // Destroys the items, so Task must not be used after this. The clock and the setting are
        // shared by the whole process and have to be put back.
        Tasks.reset();
        TDateTime::ReleaseClockForTesting();
        Settings::Tasks::WorkDays.Reset();
        ItemDBTest::TearDown();
    }
    int Rows(qint64 id) {
        return DB->ReadFieldAsInteger(QStringLiteral("select count(*) from RepeatInfo where idTask=:P0"), id);
    }
    qint64 Column(const char* column, qint64 id) {
        // A column name can't be a statement parameter, so it becomes part of the text. Pass
        // literals only.
        return DB->ReadFieldAsInt64(QStringLiteral("select %1 from RepeatInfo where idTask=:P0").arg(QLatin1String(column)),
                                    id);
    }
    // A row as another program may have written it.
    void InsertRow(qint64 id, TDateTime start, int type, int endType, int count, TDateTime end, int number, int day,
                   int mask, int weekNumber, int weekDay, int month, int regenerate) {
        // Goes round the rule class and its setters, so values out of range reach the columns
        // unchanged.
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into RepeatInfo (idTask,StartDate,RepeatType,RepeatEndType,OccurCount,EndDate,"
                              "Number,NDay,WeekMask,WeekNumber,NWeekDay,NMonth,Regenerate) values (:P0,:P1,:P2,:P3,"
                              ":P4,:P5,:P6,:P7,:P8,:P9,:P10,:P11,:P12)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsDateTime(start);
        const int values[] = {type, endType, count};
        // Parameters 2 to 4 are type, end type and count. The end date takes 5, and the second
        // loop fills 6 to 12 in the column order of the statement.
        for (int i = 0; i < 3; ++i) sql.Params()[2 + i].SetAsInteger(values[i]);
        sql.Params()[5].SetAsDateTime(end);
        const int more[] = {number, day, mask, weekNumber, weekDay, month, regenerate};
        for (int i = 0; i < 7; ++i) sql.Params()[6 + i].SetAsInteger(more[i]);
        sql.ExecQuery();
        tr.Commit();
    }

    std::unique_ptr<TRuleTestTaskList> Tasks;
    TRuleTestTask* Task = nullptr;
};

TEST_F(RepeatInfoDBTest, storeInsertsTheRowThenUpdatesIt) {
    TRepeatInfo rule(Task);
    rule.SetStartDate(RuleTestDay(2026, 6, 1));
    rule.SetRepeatType(rtWeekly);
    rule.SetNumber(2);
    rule.SetWeekMask(1 | 4);
    // Mondays and Wednesdays of every second week from 1 June give 1, 3, 15, 17, 29 June and 1
    // July. The sixth is the end date expected below.
    rule.SetOccurCount(6);
    rule.Regenerate = 3;
    rule.Store(false);
    // With false the store opens and commits its own write transaction, so none is left open.
    EXPECT_FALSE(DB->InTransaction(1));
    ASSERT_EQ(Rows(Task->idItem()), 1);
    EXPECT_EQ(DB->ReadFieldAsDateTime(QStringLiteral("select StartDate from RepeatInfo where idTask=:P0"),
                                      Task->idItem()),
              RuleTestDay(2026, 6, 1));
    EXPECT_EQ(DB->ReadFieldAsDateTime(QStringLiteral("select EndDate from RepeatInfo where idTask=:P0"),
                                      Task->idItem()),
              RuleTestDay(2026, 7, 1));
    EXPECT_EQ(Column("RepeatType", Task->idItem()), rtWeekly);
    EXPECT_EQ(Column("RepeatEndType", Task->idItem()), retOccurrence);
    EXPECT_EQ(Column("OccurCount", Task->idItem()), 6);
    EXPECT_EQ(Column("Number", Task->idItem()), 2);
    // Day, week number, weekday and month were never set here. They come from the start, Monday 1
    // June.
    EXPECT_EQ(Column("NDay", Task->idItem()), 1);
    EXPECT_EQ(Column("WeekMask", Task->idItem()), 5);
    EXPECT_EQ(Column("WeekNumber", Task->idItem()), 1);
    EXPECT_EQ(Column("NWeekDay", Task->idItem()), 1);
    EXPECT_EQ(Column("NMonth", Task->idItem()), 6);
    EXPECT_EQ(Column("Regenerate", Task->idItem()), 3);

    rule.SetRepeatEndType(retNoEnd);
    rule.Store(false);
    // Still one row: the second store updated the row instead of adding another.
    EXPECT_EQ(Rows(Task->idItem()), 1);
    EXPECT_EQ(Column("RepeatEndType", Task->idItem()), retNoEnd);
    // The stored row holds the computed count and end.
    EXPECT_EQ(Column("OccurCount", Task->idItem()), rule.DateCount());
    EXPECT_EQ(DB->ReadFieldAsDateTime(QStringLiteral("select EndDate from RepeatInfo where idTask=:P0"),
                                      Task->idItem()),
              rule.EndDate());
}

TEST_F(RepeatInfoDBTest, loadReadsTheRowBackWithItsDates) {
    TRepeatInfo rule(Task);
    rule.SetStartDate(RuleTestDay(2026, 1, 31));
    rule.SetRepeatType(rtMonthly1);
    rule.SetNumber(2);
    rule.SetEndDate(RuleTestDay(2027, 1, 1));
    rule.Store(false);

    TToDoRepeatInfo loaded(Task);
    loaded.Load();
    EXPECT_EQ(loaded.StartDate(), RuleTestDay(2026, 1, 31));
    EXPECT_EQ(loaded.RepeatType(), rtMonthly1);
    EXPECT_EQ(loaded.RepeatEndType(), retDate);
    // The end stays as it was set, not moved to the last date. The six dates run from 31 January
    // to 30 November 2026; the next would be 31 January 2027, past the end.
    EXPECT_EQ(loaded.EndDate(), RuleTestDay(2027, 1, 1));
    EXPECT_EQ(loaded.Number(), 2);
    EXPECT_EQ(loaded.Day(), 31);
    EXPECT_EQ(loaded.Dates(), rule.Dates());
    EXPECT_EQ(loaded.DateCount(), 6);
}

TEST_F(RepeatInfoDBTest, loadingAMissingRowLeavesNoStartAndTheRest) {
    TRepeatInfo rule(Task);
    rule.SetStartDate(RuleTestDay(2026, 6, 1));
    rule.SetNumber(3);
    const std::vector<TDateTime> dates = rule.Dates();
    rule.Load();
    // A missing row clears only the start. The number stays 3 and the dates are not expanded
    // again.
    EXPECT_EQ(rule.StartDate(), TDateTime());
    EXPECT_EQ(rule.Number(), 3);
    EXPECT_EQ(rule.Dates(), dates);
}

TEST_F(RepeatInfoDBTest, deleteRemovesTheRowAndStampsTheItem) {
    TRepeatInfo rule(Task);
    rule.SetStartDate(RuleTestDay(2026, 6, 1));
    rule.SetOccurCount(4);
    rule.Store(false);
    Task->SetModified(false);
    // The clock moves from 9:30 to 11:00, so the change stamp can only come from the delete.
    TDateTime::SetClockForTesting(TDateTime::Encode(2026, 6, 15, 11));
    rule.Delete(false);
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(Rows(Task->idItem()), 0);
    EXPECT_EQ(rule.StartDate(), TDateTime());
    EXPECT_EQ(rule.DateCount(), 4); // the dates stay as they were
    EXPECT_TRUE(Task->Modified());
    EXPECT_EQ(Task->LastChanged(), TDateTime::Encode(2026, 6, 15, 11));

    // No row: nothing to stamp, the start still cleared.
    Task->SetModified(false);
    rule.SetStartDate(RuleTestDay(2026, 6, 2));
    // Cleared again after the setter, so a true flag at the end would be the delete's doing.
    Task->SetModified(false);
    rule.Delete(false);
    EXPECT_EQ(rule.StartDate(), TDateTime());
    EXPECT_FALSE(Task->Modified());
}

TEST_F(RepeatInfoDBTest, deleteInsideTheCallersTransactionRemovesTheRowItWrote) {
    TRepeatInfo rule(Task);
    rule.SetStartDate(RuleTestDay(2026, 6, 1));
    TWriteTransaction tr(*DB);
    rule.Store(true);
    // The row is not committed yet, so the delete must work in the same transaction to find it,
    // and must leave the commit to the caller.
    rule.Delete(true);
    EXPECT_TRUE(DB->InTransaction(1));
    tr.Commit();
    EXPECT_EQ(Rows(Task->idItem()), 0);
    EXPECT_EQ(rule.StartDate(), TDateTime());
}

TEST_F(RepeatInfoDBTest, storeInfoTakesTheStartFromTheItem) {
    Task->SetTimes(TDateTime::Encode(2026, 7, 3, 14, 30), TDateTime::Encode(2026, 7, 3, 15, 30));
    TRepeatInfo rule(Task);
    ASSERT_EQ(rule.StartDate(), TDateTime());
    TWriteTransaction tr(*DB);
    rule.StoreInfo();
    tr.Commit();
    // The item starts at 14:30, but the rule keeps only the day.
    EXPECT_EQ(rule.StartDate(), RuleTestDay(2026, 7, 3));
    // The pattern starts from that day: a Friday, the 3rd, in July.
    EXPECT_EQ(rule.Day(), 3);
    EXPECT_EQ(rule.WeekDay(), 5);
    EXPECT_EQ(rule.Month(), 7);
    EXPECT_EQ(rule.GetDate(0), RuleTestDay(2026, 7, 3));
    EXPECT_EQ(DB->ReadFieldAsDateTime(QStringLiteral("select StartDate from RepeatInfo where idTask=:P0"),
                                      Task->idItem()),
              RuleTestDay(2026, 7, 3));

    // Without a start the end gives it.
    TRuleTestTask* due = Tasks->New();
    due->SetTimes(TDateTime(), TDateTime::Encode(2026, 8, 9, 18));
    TToDoRepeatInfo todo(due);
    todo.Store(false);
    EXPECT_EQ(todo.StartDate(), RuleTestDay(2026, 8, 9));
    EXPECT_EQ(Rows(due->idItem()), 1);

    // A rule with its own start keeps it.
    TRuleTestTask* other = Tasks->New();
    other->SetTimes(TDateTime::Encode(2030, 1, 1, 9), TDateTime());
    TRepeatInfo own(other);
    own.SetStartDate(RuleTestDay(2026, 6, 20));
    own.Store(false);
    EXPECT_EQ(own.StartDate(), RuleTestDay(2026, 6, 20));
}

TEST_F(RepeatInfoDBTest, rowsWithFieldsOutOfRangeLoadAsShortSaneLists) {
    struct TRow {
        const char* What;
        int Type, Number, Day, Mask, WeekNumber, WeekDay, Month;
    };
    const TRow rows[] = {
        {"monthly on day 0", rtMonthly1, 1, 0, 1, 1, 1, 6},
        {"monthly on day 40", rtMonthly1, 1, 40, 1, 1, 1, 6},
        {"yearly in month 13", rtYearly1, 1, 10, 1, 1, 1, 13},
        {"monthly in week 0", rtMonthly2, 1, 10, 1, 0, 3, 6},
        {"monthly on weekday 9", rtMonthly2, 1, 10, 1, 2, 9, 6},
        {"yearly by weekday in month 13", rtYearly2, 1, 10, 1, 2, 3, 13},
        {"daily every 0 days", rtDaily, 0, 10, 1, 1, 1, 6},
        {"weekly every -3 weeks", rtWeekly, -3, 10, 300, 1, 1, 6},
        {"type 12", 12, 1, 10, 1, 1, 1, 6},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.What);
        TRuleTestTask* task = Tasks->New();
        InsertRow(task->idItem(), RuleTestDay(2026, 6, 10), row.Type, retNoEnd, 0, RuleTestDay(2026, 6, 10),
                  row.Number, row.Day, row.Mask, row.WeekNumber, row.WeekDay, row.Month, 0);
        TRepeatInfo rule(task);
        ASSERT_NO_THROW(rule.Load());
        EXPECT_EQ(rule.StartDate(), RuleTestDay(2026, 6, 10));
        // Number 0 and -3 come back as at least 1. A step of zero would not move on from the first
        // date, and a negative one would run backwards.
        EXPECT_GE(rule.Number(), 1);
        const std::vector<TDateTime>& dates = rule.Dates();
        ASSERT_FALSE(dates.empty());
        ASSERT_LE(dates.size(), 4000u);
        for (size_t i = 1; i < dates.size(); ++i) ASSERT_GT(dates[i].Value(), dates[i - 1].Value());
        EXPECT_EQ(rule.GetDatesInRange(dates.front(), dates.back()), dates);
        // And it stores back as it is.
        ASSERT_NO_THROW(rule.Store(false));
    }
}

TEST_F(RepeatInfoDBTest, aCountBeyondTheColumnIsStoredAtItsLimit) {
    TRepeatInfo rule(Task);
    rule.SetStartDate(RuleTestDay(2026, 6, 15));
    rule.SetOccurCount(100000);
    ASSERT_EQ(rule.DateCount(), 4000);
    rule.Store(false);
    // The column stops at 32767, so the 100000 is lost. The series is the same after loading,
    // since both counts lie above the cap of 4000 dates.
    EXPECT_EQ(Column("OccurCount", Task->idItem()), 32767);
    TRepeatInfo loaded(Task);
    loaded.Load();
    EXPECT_EQ(loaded.Dates(), rule.Dates());
}

} // namespace repeatinfodbtests
