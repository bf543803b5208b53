// Custom-field definitions of to-dos between two database files: new
// custom ids, built-in ids kept, the change-stamp rule, deletions and the
// field right.

#include "core/items/TaskField.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncFieldDefs.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

using namespace vexatest;

namespace {

// The tests call SyncFieldDefs directly instead of going through a whole run. The helpers each
// open a field list of their own and let it go again, so a check reads what reached the file and
// not what a list in memory still holds. The tests set the clock with At before an edit or a run,
// because the change stamps decide which side wins.
class SyncFieldDefsTest : public DBSyncTest {
protected:
    // Takes the databases as parameters so that a test can put another connection in the place of
    // the first, as the one with the limited login does. Both lists are read anew for the call, so
    // edits stored just before are seen.
    void Run(TDB& first, TDB& second, quint8 direction, bool deleteItems) {
        TTaskFieldList firstFields(first, itToDo), secondFields(second, itToDo);
        auto pairs = OpenPairList(DBSyncKind::ToDoFields, first, second, stVexaSync);
        SyncFieldDefs(first, second, firstFields, secondFields, *pairs, direction, deleteItems);
    }
    void Run(quint8 direction, bool deleteItems) { Run(*First, *Second, direction, deleteItems); }
    // Adds a definition (id 0: a custom one with an id of its own).
    static qint32 AddField(TDB& db, const QString& name, qint32 id = 0, TFieldType type = ftText) {
        TTaskFieldList list(db, itToDo);
        // An id of 0 asks for a custom definition; a number such as 7 makes the built-in one with
        // that id. EXPECT_GE is used because the ASSERT macros do not compile in a function that
        // returns a value.
        const qsizetype at = list.AddField(name, id);
        EXPECT_GE(at, 0);
        list.Get(at)->SetFieldType(type);
        list.Store(false);
        return list.Get(at)->idField();
    }
    static void RenameField(TDB& db, qint32 id, const QString& name) {
        TTaskFieldList list(db, itToDo);
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_NE(list.FindField(id), nullptr);
        list.FindField(id)->SetName(name);
        list.Store(false);
    }
    static void DeleteField(TDB& db, qint32 id) {
        TTaskFieldList list(db, itToDo);
        list.DeleteField(id, true, false);
    }
    static qint32 FieldID(TDB& db, const QString& name) {
        TTaskFieldList list(db, itToDo);
        const qsizetype i = list.IndexOfFieldByName(name);
        // 0 stands for "no such name", so callers can tell a missing definition from a found one
        // without a separate flag.
        return i < 0 ? 0 : list.Get(i)->idField();
    }
    // "name/type" of every definition, sorted; built-in ones with their id.
    static QStringList Fields(TDB& db) {
        TTaskFieldList list(db, itToDo);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            const TBaseField& f = *list.Get(i);
            // Custom ids differ between the files, so they are left out and the lists of both
            // files can be compared directly. A built-in definition 7 named Phase with type 0
            // reads "7:Phase/0", a custom one named Budget reads "Budget/0".
            out << (f.idField() < 1000 ? QString::number(f.idField()) + u':' : QString()) + f.GetName() + u'/' +
                       QString::number(int(f.GetFieldType()));
        }
        // The order of the list may differ per file. After sorting, entries with an id come first,
        // since digits sort before letters.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(SyncFieldDefsTest, aCustomFieldGetsANewIdAndABuiltInFieldKeepsItsOwn) {
    At(T0);
    // The date type differs from the default of AddField, so the comparison of both files below
    // also shows that the type is carried over.
    const qint32 custom = AddField(*First, QStringLiteral("Budget"), 0, ftDate);
    AddField(*First, QStringLiteral("Stage"), 7);
    At(T0 + Minute);
    Run(1, false);
    EXPECT_EQ(Fields(*Second), Fields(*First));
    const qint32 copied = FieldID(*Second, QStringLiteral("Budget"));
    // Ids from 1000 up are the custom ones. The copy gets a fresh one although nothing in the
    // second file occupies the first's id.
    EXPECT_GE(copied, 1000);
    EXPECT_NE(copied, custom);
    EXPECT_EQ(FieldID(*Second, QStringLiteral("Stage")), 7);
    // After a run in direction 1 the two pair rows lie in the second file, one per definition.
    EXPECT_EQ(PairRows(*Second, DBSyncKind::ToDoFields), 2);
    // Run again, both ways: the pairs hold, nothing is made twice.
    At(T0 + 2 * Minute);
    Run(3, false);
    EXPECT_EQ(Fields(*Second).size(), 2);
    EXPECT_EQ(Fields(*First).size(), 2);
    EXPECT_EQ(AllPairRows(DBSyncKind::ToDoFields), 2);
}

TEST_F(SyncFieldDefsTest, unpairedFieldsPairByNameOrBuiltInIdNotAcross) {
    At(T0);
    // Three pairs must come out: Budget with Budget by name, Stage with Phase by the shared id 7,
    // and the second's custom Stage with the copy made for it in the first.
    AddField(*First, QStringLiteral("Budget"));
    AddField(*Second, QStringLiteral("Budget"));
    AddField(*First, QStringLiteral("Stage"), 7);
    // The later rename of the built-in field wins both ways.
    At(T0 + Minute / 2);
    AddField(*Second, QStringLiteral("Phase"), 7);
    // A custom field named like a built-in one is no match for it.
    AddField(*Second, QStringLiteral("Stage"));
    At(T0 + Minute);
    Run(3, false);
    EXPECT_EQ(Fields(*First), Fields(*Second));
    // The first's Stage with id 7 has taken the name Phase, stamped half a minute later, so the
    // plain Stage here is the custom one copied from the second.
    EXPECT_EQ(Fields(*First).join(u' '), QStringLiteral("7:Phase/0 Budget/0 Stage/0"));
    EXPECT_EQ(AllPairRows(DBSyncKind::ToDoFields), 3);
}

// Expected is the name both files must show after the run. The pair starts as Base, a change in
// the first makes it F, one in the second S.
struct FieldCase {
    const char* Name;
    quint8 Direction;
    bool ChangeFirst, ChangeSecond;
    const char* Expected;
};

class FieldStampTable : public SyncFieldDefsTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldStampTable, carriesTheChangeTheDirectionAndStampsChoose) {
    const FieldCase& c = GetParam();
    At(T0);
    const qint32 firstID = AddField(*First, QStringLiteral("Base"));
    At(T0 + Minute);
    // This run makes the pair. The renames come at minutes 10 and 11, after it, so they count as
    // changes since the pairing, and the second's is the later one when both happen.
    Run(3, false);
    const qint32 secondID = FieldID(*Second, QStringLiteral("Base"));
    ASSERT_NE(secondID, 0);
    if (c.ChangeFirst) {
        At(T0 + 10 * Minute);
        RenameField(*First, firstID, QStringLiteral("F"));
    }
    if (c.ChangeSecond) {
        At(T0 + 11 * Minute);
        RenameField(*Second, secondID, QStringLiteral("S"));
    }
    At(T0 + 20 * Minute);
    Run(c.Direction, false);
    // Comparing ids and not just names shows that the definition was renamed in place: one deleted
    // and made again would carry another custom id, and a missing name would give 0.
    EXPECT_EQ(FieldID(*First, QString::fromLatin1(c.Expected)), firstID);
    EXPECT_EQ(FieldID(*Second, QString::fromLatin1(c.Expected)), secondID);
}

// One-way runs make the target follow the source even if the target alone changed, so
// d1_second_overwritten ends as Base. Both ways the later stamp wins: F at minute 10 against S at
// minute 11 gives S. The names become test names, which may hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Directions, FieldStampTable,
                         ::testing::Values(FieldCase{"d1_second_overwritten", 1, false, true, "Base"},
                                           FieldCase{"d1_first", 1, true, false, "F"},
                                           FieldCase{"d2_first_overwritten", 2, true, false, "Base"},
                                           FieldCase{"d2_both", 2, true, true, "S"},
                                           FieldCase{"d3_later_second_wins", 3, true, true, "S"},
                                           FieldCase{"d3_first", 3, true, false, "F"},
                                           FieldCase{"d3_neither", 3, false, false, "Base"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// FirstAfter and SecondAfter are the numbers of definitions left in each file, 0 or 1, since the
// test makes a single one.
struct FieldDeleteCase {
    const char* Name;
    bool DeleteInFirst;
    quint8 Direction;
    bool DeleteItems;
    int FirstAfter, SecondAfter;
};

class FieldDeleteTable : public SyncFieldDefsTest, public ::testing::WithParamInterface<FieldDeleteCase> {};

TEST_P(FieldDeleteTable, deletionsTravelOnlyWithDeleteItemsAndTheirDirection) {
    const FieldDeleteCase& c = GetParam();
    At(T0);
    const qint32 id = AddField(*First, QStringLiteral("Budget"));
    At(T0 + Minute);
    // The definition must be paired before it is deleted; otherwise the run could not tell a
    // deletion from a new definition on the other side.
    Run(3, false);
    At(T0 + 2 * Minute);
    if (c.DeleteInFirst) DeleteField(*First, id);
    else DeleteField(*Second, FieldID(*Second, QStringLiteral("Budget")));
    At(T0 + 3 * Minute);
    Run(c.Direction, c.DeleteItems);
    EXPECT_EQ(Fields(*First).size(), c.FirstAfter);
    EXPECT_EQ(Fields(*Second).size(), c.SecondAfter);
    // A pair row may stay just where both sides still have the definition. With 0 and 1 left the
    // row is gone, and with 1 and 1 after a new copy there is one row, not the old and a new one.
    EXPECT_EQ(AllPairRows(DBSyncKind::ToDoFields), c.FirstAfter == 1 && c.SecondAfter == 1 ? 1 : 0);
}

// A definition missing from the source is deleted in the target with the flag and stays alone
// there without it. One missing from the target of a one-way run is made again. Both ways with the
// flag, the deletion travels.
INSTANTIATE_TEST_SUITE_P(
    Deletions, FieldDeleteTable,
    ::testing::Values(FieldDeleteCase{"first_gone_d1_carried", true, 1, true, 0, 0},
                      FieldDeleteCase{"first_gone_d1_kept_alone", true, 1, false, 0, 1},
                      FieldDeleteCase{"first_gone_d2_made_again", true, 2, false, 1, 1},
                      FieldDeleteCase{"second_gone_d1_made_again", false, 1, false, 1, 1},
                      FieldDeleteCase{"second_gone_d2_carried", false, 2, true, 0, 0},
                      FieldDeleteCase{"second_gone_d3_carried", false, 3, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SyncFieldDefsTest, withoutTheFieldRightUnmatchedFieldsAreNeitherMadeNorDeletedButPairsForm) {
    ConnectSecondLogin();
    // The same file as First under another login, so what this connection writes can be checked
    // through First.
    auto limited = OpenFile(DatabaseFile(), SecondLogin());
    ASSERT_TRUE(limited->ContFieldReadOnly());
    At(T0);
    AddField(*First, QStringLiteral("Shared"));
    AddField(*First, QStringLiteral("Mine"));
    AddField(*Second, QStringLiteral("Shared"));
    AddField(*Second, QStringLiteral("Theirs"));
    const QStringList mine{QStringLiteral("Mine/0"), QStringLiteral("Shared/0")};
    At(T0 + Minute);
    // Direction 2 writes into the file of the limited login. Theirs would have to be made there
    // and is not, while Shared still pairs by name. The second pass shows that the pair is found
    // again and not added twice.
    for (int run = 0; run < 2; ++run) Run(*limited, *Second, 2, false);
    EXPECT_EQ(Fields(*First), mine);
    EXPECT_EQ(Fields(*Second).size(), 2);
    EXPECT_EQ(AllPairRows(DBSyncKind::ToDoFields), 1);
    // Deletions wait for the right as well.
    Run(*limited, *Second, 2, true);
    EXPECT_EQ(Fields(*First), mine);
    EXPECT_EQ(AllPairRows(DBSyncKind::ToDoFields), 1);
}

} // namespace
