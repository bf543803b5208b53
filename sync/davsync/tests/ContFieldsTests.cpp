// The contact field definitions worker against its table: the table's
// form, the records it passes over or drops, address blocks from the cloud,
// built-in definitions never edited, and the fields deletion never reaches.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/db/WriteTransaction.h"
#include "core/items/ContactField.h"
#include "core/items/SyncInfo.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/ContFieldsSyncThread.h"

#include <QMap>
#include <QSet>

using namespace vexatest;
using namespace CloudSync;

namespace {

// Runs the real field definitions worker inside a fake contacts worker, so no contacts are synced.
// Tests set up definitions in *DB or Second(), or put a ready table on the server with PutTable(),
// then call Sync() and compare three things: the local definitions, the table read back with
// Table(), and the id pairs seen through LocalOf(). Lists are loaded anew after a run, because one
// loaded earlier does not show what the run stored.
class ContFieldsTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        // The contacts' worker runs the field definitions worker of contacts only.
        TCloudWorkers::Register(cwContacts, [](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
            // The inner worker is started, waited for and freed within this call. It holds the
            // address of the local event, so it must be gone before the lambda returns. The -6 is
            // the key under which LocalOf() later looks up its pairs.
            return std::make_unique<TFakeWorker>(M, Stored, [](TFakeWorker& Self) {
                TSyncEvent stored(true, false);
                std::unique_ptr<TBaseOwnCloudThread> fields = std::make_unique<TContFieldsSyncThread>(
                    Self.ThreadManager(), -6, false, QStringLiteral("ContFields.csv"), &stored);
                fields->Start();
                Self.WaitEvent(fields->SyncDoneEvent());
                TBaseOwnCloudThread::Free(fields);
            });
        });
        RegisterFakes({cwTemplates, cwCategories});
        // The parent folder comes first, then the one for the table, so that PutTable() has a
        // place to write to before a first run.
        Server->AddFolder(QStringLiteral("/c"));
        Server->AddFolder(QStringLiteral("/c/VexaPlanner"));
    }
    // Deletions are on unless a test says otherwise, so a definition that was paired and then
    // vanishes from the table can be switched off locally.
    qint32 Profile(TDB& Db, bool DeleteItems = true) {
        return AddProfile(Db, stOwnCloud, Server->Address() + QStringLiteral("/c"), ItemTypeBit(itContact),
                          QStringLiteral("pw"), sd2Way, DeleteItems);
    }
    QString Sync(TDB& Db, qint32 id) { return Run(Db, id, stOwnCloud)->Error(); }
    static QString TablePath() { return QStringLiteral("/c/VexaPlanner/ContFields.csv"); }
    // Reads and parses the server's file afresh on each call. The rows belong to the returned
    // vector, so a caller that keeps a pointer from Find() has to keep the vector as well.
    std::vector<std::unique_ptr<TCDContField>> Table() const { return ReadContFieldTable(Server->Content(TablePath())); }
    void PutTable(const std::vector<TCDContField>& Rows) {
        // The writer takes pointers, which here point into Rows and are needed just for the call.
        std::vector<const TCDContField*> out;
        for (const auto& r : Rows) out.push_back(&r);
        Server->AddFile(TablePath(), WriteContFieldTable(out));
    }
    // Builds a table row with a fixed change date. Parent 0 means a field of its own; the head of
    // an address block names its own ID as parent, and its parts name the head's.
    static TCDContField Record(qint32 ID, const QString& Name, TFieldType Kind = ftText, qint32 Parent = 0) {
        TCDContField r;
        r.ID = ID;
        r.Name = Name;
        r.FieldType = Kind;
        r.idParent = Parent;
        r.LastChanged = TDateTime::Encode(2026, 3, 1, 10, 0, 0);
        return r;
    }
    // Gives the first row with that ID or null, so tests assert on the pointer before they read
    // through it.
    static const TCDContField* Find(const std::vector<std::unique_ptr<TCDContField>>& Rows, qint32 ID) {
        for (const auto& r : Rows)
            if (r->ID == ID) return r.get();
        return nullptr;
    }
    // Loads the definitions from the database on each call, so the answer reflects what the last
    // run stored.
    static bool IsEnabled(TDB& Db, qint32 ID) {
        TContactFieldList list(Db, false);
        const qsizetype at = list.IndexOfField(ID, true);
        return at >= 0;
    }
    // Follows the stored pair from the ID in the table to the local field id. The result is 0 when
    // there is no pair, which tests use to show that a record was passed over.
    static qint64 LocalOf(TDB& Db, qint32 Profile, qint32 Remote) {
        TSyncInfoList S(Db, stOwnCloud);
        S.Load(Profile, -6);
        const qsizetype at = S.IndexOfSyncInfo(qint64(Remote), false);
        return at < 0 ? 0 : S.Get(at)->idLocalRecord();
    }
};

} // namespace

// Feeds the reader a hand-written table. The header has eight columns without a closing separator,
// while the rows do end in one, and the quoted Values of the first row hold line breaks that must
// not split the record. The last table lacks the Name column and must be refused.
TEST(ContFieldTable, theHeaderEndsWithoutSeparatorAndTheParentColumnIsOptional) {
    const auto rows = ReadContFieldTable(
        QByteArray("ID;LastChanged;Name;FieldType;TaskCategory;ShowAtBottom;Values;Index\r\n"
                   "1500;20260101T000000Z;Size;2;-1;1;\"S\r\nM\r\n\";3;\r\n"
                   "x;20260101T000000Z;Bad;0;0;0;;0;\r\n"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->ID, 1500);
    EXPECT_EQ(rows[0]->FieldType, int(ftComboBox));
    EXPECT_EQ(rows[0]->TaskCategory, -1);
    EXPECT_TRUE(rows[0]->ShowAtBottom);
    EXPECT_EQ(rows[0]->Values, QStringLiteral("S\r\nM\r\n"));
    EXPECT_EQ(rows[0]->Index, 3);
    // The header has no parent column, so the parent falls back to 0.
    EXPECT_EQ(rows[0]->idParent, 0);
    // An ID that is not a number reads as 0 and the row is still returned, so it is up to the
    // caller to deal with it.
    EXPECT_EQ(rows[1]->ID, 0);
    // The way back: the writer puts the parent column in, and the quoted line breaks in Values
    // survive a second reading.
    const QByteArray data = WriteContFieldTable({rows[0].get()});
    EXPECT_TRUE(data.contains("ID;LastChanged;Name;FieldType;TaskCategory;ShowAtBottom;Values;Index;idParent\r\n"));
    const auto back = ReadContFieldTable(data);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->Values, rows[0]->Values);
    EXPECT_EQ(back[0]->Name, QStringLiteral("Size"));
    // Every other column is required.
    EXPECT_ANY_THROW(ReadContFieldTable(QByteArray("ID;LastChanged;FieldType;TaskCategory;ShowAtBottom;Values;Index\r\n"
                                                   "1;20260101T000000Z;0;0;0;;0;\r\n")));
}

// One table with a case for each rule: a record that is passed over (99), a built-in block that is
// switched off locally (27), a custom block with one part in place and one out of place (5000,
// 5001, 5007), and an ID that occurs twice (6000). The test checks first what arrives locally and
// then what the run writes back.
TEST_F(ContFieldsTest, cloudRecordsMakeBlocksAndTheTableLosesRepeatsButKeepsTheNotesRecord) {
    // The built-in block 27 switched off here, so that the cloud brings it back.
    {
        TContactFieldList list(*DB, false);
        list.DeleteField(27, true, false);
        list.Store(false);
    }
    // Switching off the head 27 took its part 28 with it. Without this check the later test for 27
    // to 31 could pass on fields that had been on throughout.
    ASSERT_FALSE(IsEnabled(*DB, 28));
    TCDContField head27 = Record(27, QString(), ftText, 27); // the kind is forced to an address
    TCDContField notes = Record(99, QStringLiteral("Notes"));
    std::vector<TCDContField> rows{notes,
                                   head27,
                                   Record(5000, QStringLiteral("Cabin"), ftAddress, 5000),
                                   Record(5001, QStringLiteral("Cabin Street"), ftAddress, 5000),
                                   Record(5007, QStringLiteral("Cabin Gate"), ftAddress, 5000),
                                   Record(6000, QStringLiteral("Budget")),
                                   Record(6000, QStringLiteral("Repeated"))};
    PutTable(rows);
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());

    // The table carries the head 27 alone, yet the whole block of five fields comes back with it.
    for (qint32 f = 27; f <= 31; ++f) EXPECT_TRUE(IsEnabled(*DB, f)) << f;
    EXPECT_EQ(LocalOf(*DB, id, 27), 27);
    // The custom block: a head of its own id of at least 1000, the street
    // right above it, the part at no block distance under an id of its own.
    const qint64 cabin = LocalOf(*DB, id, 5000);
    // Custom fields get a new local id from 1000 up, so the 5000 of the table is kept in the pair
    // and not used as the local id.
    EXPECT_GE(cabin, 1000);
    // The distance to the head is kept: 5001 is one above 5000, so the street lands at cabin + 1.
    // With a head at 1000 that would be 1001.
    EXPECT_EQ(LocalOf(*DB, id, 5001), cabin + 1);
    const qint64 gate = LocalOf(*DB, id, 5007);
    EXPECT_GE(gate, 1000);
    // 5007 lies 7 above its head, but a block has just the places 1 to 4 after it. The gate
    // therefore gets an id outside cabin to cabin + 4.
    EXPECT_FALSE(gate >= cabin && gate <= cabin + 4);
    TContactFieldList list(*DB, false);
    TContactField* head = list.FindField(qint32(cabin));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->GetFieldType(), ftAddress);
    EXPECT_EQ(head->GetAddressName(), QStringLiteral("Cabin"));
    // The table named one part within the block, the street, but all four places exist afterwards:
    // a custom block is made whole, as the built-in one was.
    for (qint32 k = 1; k <= 4; ++k) {
        TContactField* part = list.FindField(qint32(cabin) + k);
        ASSERT_NE(part, nullptr) << k;
        EXPECT_EQ(part->GetidParent(), qint32(cabin)) << k;
    }
    TContactField* gateField = list.FindField(qint32(gate));
    ASSERT_NE(gateField, nullptr);
    // Although its id lies apart, the gate still belongs to the cabin through its parent, which
    // was translated from 5000 to the local head.
    EXPECT_EQ(gateField->GetidParent(), qint32(cabin));
    const qint64 budget = LocalOf(*DB, id, 6000);
    ASSERT_GE(budget, 1000);
    EXPECT_EQ(list.FindField(qint32(budget))->GetName(), QStringLiteral("Budget"));
    // Of the two records with ID 6000 the first one counts, and the name of the second does not
    // turn up locally.
    EXPECT_EQ(list.IndexOfFieldByName(QStringLiteral("Repeated")), -1);
    EXPECT_EQ(LocalOf(*DB, id, 99), 0);

    // Written back: the repeat gone, the notes record as it was, the local
    // definitions added under their own ids below 1000.
    const auto table = Table();
    int budgets = 0;
    // The comparison adds 1 for each row with that ID, so the sum would be 2 if the repeat had
    // been kept.
    for (const auto& r : table) budgets += r->ID == 6000;
    EXPECT_EQ(budgets, 1);
    ASSERT_NE(Find(table, 99), nullptr);
    EXPECT_EQ(Find(table, 99)->Name, QStringLiteral("Notes"));
    // The record came in as text; the corrected kind has to reach the table too.
    EXPECT_EQ(Find(table, 27)->FieldType, int(ftAddress));
    ASSERT_NE(Find(table, 1), nullptr);
    // A plain field such as 1 goes up without a parent. The head 6 names itself and its part 8
    // names 6, the same form as the blocks that came from the cloud.
    EXPECT_EQ(Find(table, 1)->idParent, 0);
    ASSERT_NE(Find(table, 6), nullptr);
    EXPECT_EQ(Find(table, 6)->idParent, 6);
    ASSERT_NE(Find(table, 8), nullptr);
    EXPECT_EQ(Find(table, 8)->idParent, 6);

    // A second run changes nothing.
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, id), QString());
    // The table is left alone if nothing differs. A write here would mean that the corrections of
    // the first run do not settle and the file is uploaded again on each run.
    EXPECT_EQ(Server->RecordsOf("PUT").size(), 0u);
}

// The IDs run from 2000 to 2204, and the limit of 200 cuts after 2199. The five records behind it
// are neither taken nor kept in the table.
TEST_F(ContFieldsTest, onlyTwoHundredRecordsAreTakenAndTheRestLeaveTheTable) {
    std::vector<TCDContField> rows;
    for (int i = 0; i < 205; ++i) rows.push_back(Record(2000 + i, QStringLiteral("Field %1").arg(i)));
    PutTable(rows);
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    const auto table = Table();
    // Compares presence with the expected side of the limit: i = 199, ID 2199, is the last one in,
    // and i = 200, ID 2200, the first one out.
    for (int i = 0; i < 205; ++i) EXPECT_EQ(Find(table, 2000 + i) != nullptr, i < 200) << i;
    EXPECT_GE(LocalOf(*DB, id, 2199), 1000);
    EXPECT_EQ(LocalOf(*DB, id, 2200), 0);
    TContactFieldList list(*DB, false);
    EXPECT_GE(list.IndexOfFieldByName(QStringLiteral("Field 199")), 0);
    EXPECT_EQ(list.IndexOfFieldByName(QStringLiteral("Field 200")), -1);
}

TEST_F(ContFieldsTest, builtInsNeverEditedTravelNamelessAndNamesFirstLastAndFirmAreNeverDeleted) {
    {
        TContactFieldList list(*DB, false);
        // Field 3 is to end up with no name of its own and the date of an untouched built-in
        // definition. The date is set once more after the two name changes, so whatever they do to
        // it, that date is what gets stored. Field 4 is the counterpart, with a real edit.
        list.FindField(3)->SetLastChanged(UnchangedBuiltInDate);
        list.FindField(3)->SetName(QStringLiteral("x"));
        list.FindField(3)->SetName(QString());
        list.FindField(3)->SetLastChanged(UnchangedBuiltInDate);
        list.FindField(4)->SetName(QStringLiteral("Mobile of Ann"));
        list.Store(false);
    }
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    auto table = Table();
    ASSERT_NE(Find(table, 3), nullptr);
    // An empty name in the table says that the name was not edited, which lets another computer
    // keep its own text for the field.
    EXPECT_TRUE(Find(table, 3)->Name.isEmpty());
    ASSERT_NE(Find(table, 4), nullptr);
    EXPECT_EQ(Find(table, 4)->Name, QStringLiteral("Mobile of Ann"));

    // The second computer takes the edited name and keeps its own for the other.
    const QString ownName = TContactFieldList(Second(), false).FindField(3)->GetName();
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    {
        TContactFieldList list(Second(), false);
        EXPECT_EQ(list.FindField(4)->GetName(), QStringLiteral("Mobile of Ann"));
        // The nameless record must not blank the name that was read from this database before the
        // run.
        EXPECT_EQ(list.FindField(3)->GetName(), ownName);
    }

    // Their records gone from the cloud: field 3 is switched off, 1, 2 and 21 stay.
    std::vector<TCDContField> kept;
    // Copies the rows by value, because the vector that Table() returns ends with the loop. The
    // four IDs left out had been synced before, so their absence counts as a deletion in the
    // cloud.
    for (const auto& r : Table())
        if (r->ID != 1 && r->ID != 2 && r->ID != 21 && r->ID != 3) kept.push_back(*r);
    PutTable(kept);
    ASSERT_EQ(Sync(*DB, id), QString());
    // Field 3 proves that the deletion was really carried out. Without it, 1, 2 and 21 staying on
    // would say nothing.
    EXPECT_FALSE(IsEnabled(*DB, 3));
    for (qint32 f : {1, 2, 21}) EXPECT_TRUE(IsEnabled(*DB, f)) << f;
}

TEST_F(ContFieldsTest, newCustomFieldsMatchByKindAndNameAcrossComputers) {
    qint32 onA = 0, onB = 0, otherKind = 0;
    {
        TContactFieldList list(*DB, false);
        // AddField() returns a position in the list, not an id, so the id is fetched through
        // Get().
        onA = list.Get(list.AddField(QStringLiteral("Budget"), ftText))->idField();
        list.Store(false);
    }
    {
        TContactFieldList list(Second(), false);
        onB = list.Get(list.AddField(QStringLiteral("Budget"), ftText))->idField();
        otherKind = list.Get(list.AddField(QStringLiteral("Since"), ftDate))->idField();
        list.Store(false);
    }
    {
        TContactFieldList list(*DB, false);
        // Same name as the field on the second computer but of another kind, yes/no against a
        // date, so the two must not be taken for one field.
        list.AddField(QStringLiteral("Since"), ftYesNo);
        list.Store(false);
    }
    // The first database fills the table, and the second one meets it with its own unpaired
    // fields.
    const qint32 id = Profile(*DB), id2 = Profile(Second());
    ASSERT_EQ(Sync(*DB, id), QString());
    ASSERT_EQ(Sync(Second(), id2), QString());
    // One Budget record paired on both sides; the two Since fields of other kinds stay apart.
    int budgets = 0, sinces = 0;
    qint32 budgetID = 0;
    for (const auto& r : Table()) {
        if (r->Name == QStringLiteral("Budget")) {
            ++budgets;
            budgetID = r->ID;
        }
        // Adds 1 for each row of that name; two are expected, one of each kind.
        sinces += r->Name == QStringLiteral("Since");
    }
    EXPECT_EQ(budgets, 1);
    EXPECT_EQ(sinces, 2);
    // Both computers link the one Budget record to the field they already had, under their own
    // local ids, and no new field is created for it.
    EXPECT_EQ(LocalOf(*DB, id, budgetID), onA);
    EXPECT_EQ(LocalOf(Second(), id2, budgetID), onB);
    EXPECT_GE(otherKind, 1000);
}

TEST_F(ContFieldsTest, eventCategoriesFromOneHundredTravelThroughTheCategoryPairs) {
    // A pair holds the category's ID in the cloud first and the local one second, so 700 in the
    // table stands for 150 here. The worker's factory captures the vector by reference, which is
    // why it has to outlive the runs and why a later assignment reaches the next worker.
    std::vector<std::pair<qint64, qint64>> categoryPairs{{700, 150}};
    TCloudWorkers::Register(cwCategories, [&categoryPairs](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
        return std::make_unique<TPairsWorker>(M, Stored, categoryPairs);
    });
    qint32 birthday = 0, since = 0;
    {
        TContactFieldList list(*DB, false);
        birthday = list.Get(list.AddField(QStringLiteral("Jubilee"), ftDate))->idField();
        since = list.Get(list.AddField(QStringLiteral("Since"), ftDate))->idField();
        // 150 lies in the range that has to be translated. The 5 of the other field is below 100
        // and goes through as it is on both computers.
        list.FindField(birthday)->SetTaskCategory(150);
        list.FindField(since)->SetTaskCategory(5);
        list.Store(false);
    }
    // Contacts alone: no categories worker, so the category's field stays out of the table.
    const qint32 alone = Profile(*DB);
    ASSERT_EQ(Sync(*DB, alone), QString());
    bool jubileeUp = false;
    for (const auto& r : Table()) jubileeUp = jubileeUp || r->Name == QStringLiteral("Jubilee");
    EXPECT_FALSE(jubileeUp);
    // Other definitions did go up, so the missing Jubilee is not just the result of an empty
    // table.
    EXPECT_GT(Table().size(), 2u);
    // Takes the table of the first profile away, so the next profile starts from nothing and what
    // is found afterwards comes from its own run.
    Server->Remove(TablePath());

    // With events the categories worker runs, and its pairs translate the category.
    RegisterFakes({cwCalendars, cwTasks});
    const qint32 id = AddProfile(*DB, stOwnCloud, Server->Address() + QStringLiteral("/c"),
                                 ItemTypeBit(itContact) | ItemTypeBit(itTask));
    ASSERT_EQ(Sync(*DB, id), QString());
    QMap<QString, qint32> table;
    for (const auto& r : Table()) table[r->Name] = r->TaskCategory;
    // The local 150 went up as 700, while the 5 stayed 5.
    EXPECT_EQ(table.value(QStringLiteral("Jubilee")), 700);
    EXPECT_EQ(table.value(QStringLiteral("Since")), 5);

    // The second computer knows the same cloud category 700 under its own id 250. The field must
    // come down with 250, which neither the table nor the first database contains.
    categoryPairs = {{700, 250}};
    const qint32 id2 = AddProfile(Second(), stOwnCloud, Server->Address() + QStringLiteral("/c"),
                                  ItemTypeBit(itContact) | ItemTypeBit(itTask));
    ASSERT_EQ(Sync(Second(), id2), QString());
    TContactFieldList list(Second(), false);
    const qsizetype jubilee = list.IndexOfFieldByName(QStringLiteral("Jubilee"));
    const qsizetype sinceB = list.IndexOfFieldByName(QStringLiteral("Since"));
    ASSERT_GE(jubilee, 0);
    ASSERT_GE(sinceB, 0);
    EXPECT_EQ(list.Get(jubilee)->TaskCategory(), 250);
    EXPECT_EQ(list.Get(sinceB)->TaskCategory(), 5);
    // The kind comes along too, so the new field on the second computer is a date like the
    // original.
    EXPECT_EQ(list.Get(jubilee)->GetFieldType(), ftDate);
}

TEST_F(ContFieldsTest, aFirstMeetingWithinFiveSecondsTakesThePlaceOfALargeTable) {
    {
        TContactFieldList list(*DB, false);
        // An unusual position serves as the mark: whoever ends up with 77 for field 3 has taken
        // the first computer's definition.
        list.FindField(3)->SetIndex(77);
        list.Store(false);
    }
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    const auto table = Table();
    // Makes sure that the table counts as a large one before the second computer meets it; the
    // outcome below depends on that.
    ASSERT_GT(table.size(), 23u);
    ASSERT_NE(Find(table, 3), nullptr);
    EXPECT_EQ(Find(table, 3)->Index, 77);
    // The second computer has another position for field 3, so a 77 after its run can have come
    // just from the table.
    ASSERT_NE(TContactFieldList(Second(), false).FindField(3)->Index(), 77);
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(TContactFieldList(Second(), false).FindField(3)->Index(), 77);
}

// The second user loses the right to edit field definitions. From then on changes from the cloud
// must stop at this computer, while its own earlier changes still have to reach the cloud.
TEST_F(ContFieldsTest, readOnlyDefinitionsCreateAndChangeNothingHereButStillGoUp) {
    {
        TContactFieldList list(*DB, false);
        list.AddField(QStringLiteral("Budget"), ftText);
        list.FindField(5)->SetName(QStringLiteral("Mail of A"));
        list.Store(false);
    }
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    // The second computer: its own new field and an edit, then the right taken away.
    {
        TContactFieldList list(Second(), false);
        list.AddField(QStringLiteral("Owner"), ftText);
        list.FindField(4)->SetName(QStringLiteral("Mobile of B"));
        list.Store(false);
    }
    // The right is taken away in the Users table within a write transaction. ResetRights() follows
    // the commit, so that it acts on the stored value.
    TWriteTransaction tr(Second());
    Second().ExecWriteSQL(1, QStringLiteral("update Users set EditContField=0"), true);
    tr.Commit();
    Second().ResetRights();
    // Name and number of the fields are noted after the user's own edits and before the run, so
    // that any difference afterwards is the work of the run.
    const QString ownMail = TContactFieldList(Second(), false).FindField(5)->GetName();
    const qsizetype before = TContactFieldList(Second(), false).Count();
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    TContactFieldList list(Second(), false);
    // An unchanged count means that no field was created for Budget and none was removed either.
    EXPECT_EQ(list.Count(), before);
    EXPECT_LT(list.IndexOfFieldByName(QStringLiteral("Budget")), 0);
    EXPECT_EQ(list.FindField(5)->GetName(), ownMail);
    QMap<qint32, QString> names;
    for (const auto& r : Table()) names[r->ID] = r->Name;
    EXPECT_EQ(names.value(4), QStringLiteral("Mobile of B"));
    EXPECT_TRUE(names.values().contains(QStringLiteral("Owner")));
    // The refused change must not turn around: this computer keeps its own name for field 5, but
    // does not send it up over the first computer's edit.
    EXPECT_EQ(names.value(5), QStringLiteral("Mail of A"));
}

// Times the edits with the test clock: "low" at 0 seconds, "mid" on the first computer at 60, and
// "high" on the second at 120, made while its run is bringing in "mid". The later edit has to
// survive that run and then reach the first computer.
TEST_F(ContFieldsTest, aDefinitionEditedWhileTheRunHoldsItKeepsTheEdit) {
    const QString name = QStringLiteral("Budget");
    auto setValues = [&](TDB& Db, const QString& Value) {
        TContactFieldList list(Db, false);
        const qsizetype at = list.IndexOfFieldByName(name);
        ASSERT_GE(at, 0);
        // Turns the text field into a combo box, the kind that holds a list of values, and gives
        // it a single value as the mark to follow.
        list.Get(at)->SetFieldType(ftComboBox);
        list.Get(at)->SetValues({Value});
        list.Store(false);
    };
    auto valuesOf = [&](TDB& Db) {
        TContactFieldList list(Db, false);
        const qsizetype at = list.IndexOfFieldByName(name);
        return at < 0 ? QStringList() : list.Get(at)->Values();
    };
    const QDateTime start = TDateTime::Now().ToQDateTime();
    // Sets the program's clock to the start plus the given seconds, so at(60) is 60000
    // milliseconds after it. The steps are a minute apart, which keeps the order of the edits
    // clear.
    auto at = [&](double Seconds) { TDateTime::SetClockForTesting(TDateTime::FromQDateTime(start.addMSecs(qint64(Seconds * 1000)))); };
    at(0);
    {
        TContactFieldList list(*DB, false);
        list.AddField(name, ftText);
        list.Store(false);
    }
    setValues(*DB, QStringLiteral("low"));
    const qint32 id = Profile(*DB), id2 = Profile(Second());
    ASSERT_EQ(Sync(*DB, id), QString());
    ASSERT_EQ(Sync(Second(), id2), QString());
    ASSERT_EQ(valuesOf(Second()), QStringList{QStringLiteral("low")});
    at(60);
    setValues(*DB, QStringLiteral("mid"));
    ASSERT_EQ(Sync(*DB, id), QString());
    // While the second computer's run takes that change, its user edits the definition.
    at(120);
    // At checkpoint 5 of the field definitions worker the edit is made through a database object
    // of its own, given by name, as a user at work during the run would do it.
    const auto edited = EditDuringRun<TContFieldsSyncThread>(5, Second().DatabaseName(),
                                                             [&](TDB& Other) { setValues(Other, QStringLiteral("high")); });
    ASSERT_EQ(Sync(Second(), id2), QString());
    // Taken away before the later runs, which pass the same checkpoint and would repeat the edit.
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    // Confirms that the edit took place inside the run, so the next check is about the conflict
    // and not about a plain sync.
    ASSERT_TRUE(*edited);
    // The run already held the older definition when the edit came, so storing "mid" blindly would
    // have wiped out "high".
    EXPECT_EQ(valuesOf(Second()), QStringList{QStringLiteral("high")});
    at(180);
    // The kept edit still counts as a change to send: this run uploads "high", and the first
    // computer takes it a minute later in place of its own "mid".
    ASSERT_EQ(Sync(Second(), id2), QString());
    at(240);
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(valuesOf(*DB), QStringList{QStringLiteral("high")});
    EXPECT_EQ(valuesOf(Second()), QStringList{QStringLiteral("high")});
}
