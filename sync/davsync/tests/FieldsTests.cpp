// The field definitions worker between two computers and the field table.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/TaskField.h"
#include "core/platform/SyncEvent.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/FieldsSyncThread.h"

using namespace vexatest;
using namespace CloudSync;

namespace {

class FieldsTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        // The to-dos kind's worker runs the field definitions worker of to-dos.
        TCloudWorkers::Register(cwToDos, [this](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
            return std::make_unique<TFakeWorker>(M, Stored, [](TFakeWorker& Self) {
                TSyncEvent stored(true, false);
                std::unique_ptr<TBaseOwnCloudThread> fields = std::make_unique<TFieldsSyncThread>(
                    Self.ThreadManager(), itToDo, -3, QStringLiteral("TaskFields.csv"), &stored);
                fields->Start();
                Self.WaitEvent(fields->SyncDoneEvent());
                TBaseOwnCloudThread::Free(fields);
            });
        });
        RegisterFakes({cwTemplates, cwCategories, cwCalendars});
        Server->AddFolder(QStringLiteral("/c"));
        ProfileA = AddProfile(*DB, stOwnCloud, Server->Address() + QStringLiteral("/c"), ItemTypeBit(itToDo));
        ProfileB = AddProfile(Second(), stOwnCloud, Server->Address() + QStringLiteral("/c"), ItemTypeBit(itToDo));
    }
    QString TablePath() const { return QStringLiteral("/c/VexaPlanner/TaskFields.csv"); }
    QString SyncA() { return Run(*DB, ProfileA, stOwnCloud)->Error(); }
    QString SyncB() { return Run(Second(), ProfileB, stOwnCloud)->Error(); }
    std::vector<std::unique_ptr<TWDField>> Table() const { return ReadFieldTable(Server->Content(TablePath())); }
    static qint32 AddCustom(TDB& Db, const QString& Name) {
        TTaskFieldList list(Db, itToDo);
        const qsizetype at = list.AddField(Name, 0);
        list.Store(false);
        return list.Get(at)->idField();
    }
    static qint32 IdNamed(TDB& Db, const QString& Name) {
        TTaskFieldList list(Db, itToDo);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Enabled() > 0 && list.Get(i)->GetName() == Name) return list.Get(i)->idField();
        return 0;
    }
    static int CountNamed(TDB& Db, const QString& Name) {
        TTaskFieldList list(Db, itToDo);
        int n = 0;
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Enabled() > 0 && list.Get(i)->GetName() == Name) ++n;
        return n;
    }
    qint32 ProfileA = 0, ProfileB = 0;
};

} // namespace

TEST_F(FieldsTest, customFieldsGetTableIdsAndSameNamedFieldsPair) {
    const qint32 onA = AddCustom(*DB, QStringLiteral("Budget"));
    AddCustom(Second(), QStringLiteral("Budget"));
    AddCustom(Second(), QStringLiteral("Owner"));
    ASSERT_EQ(SyncA(), QString());
    auto rows = Table();
    qint32 budgetID = 0;
    for (const auto& r : rows)
        if (r->Name == QStringLiteral("Budget")) budgetID = r->ID;
    EXPECT_GE(budgetID, 1000);
    EXPECT_GE(onA, 1000);
    ASSERT_EQ(SyncB(), QString());
    ASSERT_EQ(SyncA(), QString());
    // One shared Budget; Owner arrived on A under an id of A's own.
    EXPECT_EQ(CountNamed(*DB, QStringLiteral("Budget")), 1);
    EXPECT_EQ(CountNamed(Second(), QStringLiteral("Budget")), 1);
    EXPECT_EQ(CountNamed(*DB, QStringLiteral("Owner")), 1);
    int budgets = 0;
    for (const auto& r : Table()) budgets += r->Name == QStringLiteral("Budget");
    EXPECT_EQ(budgets, 1);
    EXPECT_GE(IdNamed(*DB, QStringLiteral("Owner")), 1000);
}

TEST_F(FieldsTest, aTableWithoutTypeAndValuesReadsAsTextFields) {
    const auto rows = ReadFieldTable(QByteArray("ID;LastChanged;Name;Index;\r\n1500;20260101T000000Z;Size;2;\r\n"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->ID, 1500);
    EXPECT_EQ(rows[0]->Name, QStringLiteral("Size"));
    EXPECT_EQ(rows[0]->Index, 2);
    EXPECT_EQ(rows[0]->FieldType, 0);
    EXPECT_TRUE(rows[0]->Values.isEmpty());
    // Written back with every column, values joined by CR LF.
    TWDField f;
    f.ID = 1500;
    f.Name = QStringLiteral("Size");
    f.FieldType = 2;
    f.Values = {QStringLiteral("S"), QStringLiteral("M")};
    const QByteArray data = WriteFieldTable({&f});
    EXPECT_TRUE(data.contains("ID;LastChanged;Name;Index;Type;Values;"));
    const auto back = ReadFieldTable(data);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->Values, f.Values);
    EXPECT_EQ(back[0]->FieldType, 2);
}

TEST_F(FieldsTest, builtInFieldsPairByIdAndTravelNamelessUntilEdited) {
    TTaskFieldList list(*DB, itToDo, false);
    TBaseField* builtIn = list.AddNew();
    builtIn->SetName(QStringLiteral("Cost"));
    builtIn->SetValues({QStringLiteral("low"), QStringLiteral("high")});
    builtIn->SetLastChanged(UnchangedBuiltInDate);
    TWDField row;
    CopyFieldToRemote(*builtIn, row);
    EXPECT_TRUE(row.Name.isEmpty());
    EXPECT_TRUE(row.Values.isEmpty());
    builtIn->SetLastChanged(TDateTime::Encode(2026, 4, 1, 12, 0, 0));
    CopyFieldToRemote(*builtIn, row);
    EXPECT_EQ(row.Name, QStringLiteral("Cost"));
    EXPECT_EQ(row.Values, (QStringList{QStringLiteral("low"), QStringLiteral("high")}));
    // A nameless row leaves the local name as it is.
    TWDField nameless;
    nameless.Index = 4;
    CopyFieldToLocal(nameless, *builtIn);
    EXPECT_EQ(builtIn->GetName(), QStringLiteral("Cost"));
    EXPECT_EQ(builtIn->Index(), 4);

    // Below 1000 by id alone; from 1000 on by name, never across the two.
    const qint32 own = builtIn->idField();
    TWDField remote;
    remote.ID = own;
    remote.Name = QStringLiteral("Other");
    EXPECT_EQ(FieldMatches(remote, *builtIn), own < 1000 || remote.Name == builtIn->GetName());
    remote.Name = builtIn->GetName();
    remote.ID = own >= 1000 ? own + 1 : 999;
    EXPECT_EQ(FieldMatches(remote, *builtIn), own >= 1000);
}

namespace {

void SetFieldValues(TDB& Db, const QString& Name, const QStringList& Values) {
    TTaskFieldList list(Db, itToDo);
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i)->GetName() == Name) {
            list.Get(i)->SetFieldType(ftComboBox);
            list.Get(i)->SetValues(Values);
        }
    list.Store(false);
}

QStringList FieldValues(TDB& Db, const QString& Name) {
    TTaskFieldList list(Db, itToDo);
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list.Get(i)->GetName() == Name) return list.Get(i)->Values();
    return QStringList();
}

} // namespace

TEST_F(FieldsTest, aDefinitionEditedWhileTheRunHoldsItKeepsTheEdit) {
    const QString name = QStringLiteral("Size");
    const QDateTime start = TDateTime::Now().ToQDateTime();
    auto at = [&](double Seconds) { TDateTime::SetClockForTesting(TDateTime::FromQDateTime(start.addMSecs(qint64(Seconds * 1000)))); };
    at(0);
    AddCustom(*DB, name);
    SetFieldValues(*DB, name, {QStringLiteral("S")});
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    ASSERT_EQ(FieldValues(Second(), name), QStringList{QStringLiteral("S")});
    // A changes the definition; while B's run takes that change, the user
    // of B edits the same definition.
    at(60);
    SetFieldValues(*DB, name, {QStringLiteral("M")});
    ASSERT_EQ(SyncA(), QString());
    at(120);
    const auto edited = EditDuringRun<TFieldsSyncThread>(
        5, Second().DatabaseName(), [&](TDB& Other) { SetFieldValues(Other, name, {QStringLiteral("L")}); });
    ASSERT_EQ(SyncB(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(*edited);
    EXPECT_EQ(FieldValues(Second(), name), QStringList{QStringLiteral("L")});
    // The kept edit is the newer one: it goes up and reaches A.
    at(180);
    ASSERT_EQ(SyncB(), QString());
    at(240);
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(FieldValues(*DB, name), QStringList{QStringLiteral("L")});
    EXPECT_EQ(FieldValues(Second(), name), QStringList{QStringLiteral("L")});
}

TEST_F(FieldsTest, sameNamedFieldsChangedWithinFiveSecondsAreEqualElseTheNewerWins) {
    auto setValues = SetFieldValues;
    auto valuesOf = FieldValues;
    auto tableValues = [&] {
        for (const auto& r : Table())
            if (r->Name == QStringLiteral("Size")) return r->Values;
        return QStringList();
    };
    const QDateTime start = TDateTime::Now().ToQDateTime();
    auto at = [&](double Seconds) { TDateTime::SetClockForTesting(TDateTime::FromQDateTime(start.addMSecs(qint64(Seconds * 1000)))); };
    at(0);
    AddCustom(*DB, QStringLiteral("Size"));
    setValues(*DB, QStringLiteral("Size"), {QStringLiteral("S"), QStringLiteral("M")});
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(tableValues(), (QStringList{QStringLiteral("S"), QStringLiteral("M")}));
    // B's same-named field, changed 3 seconds later: equal, nothing copied either way.
    at(3);
    AddCustom(Second(), QStringLiteral("Size"));
    setValues(Second(), QStringLiteral("Size"), {QStringLiteral("L")});
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(tableValues(), (QStringList{QStringLiteral("S"), QStringLiteral("M")}));
    EXPECT_EQ(valuesOf(Second(), QStringLiteral("Size")), QStringList{QStringLiteral("L")});
    // Changed again 30 seconds later: the newer one goes up and reaches A.
    at(40);
    setValues(Second(), QStringLiteral("Size"), {QStringLiteral("XL")});
    ASSERT_EQ(SyncB(), QString());
    EXPECT_EQ(tableValues(), QStringList{QStringLiteral("XL")});
    at(60);
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(valuesOf(*DB, QStringLiteral("Size")), QStringList{QStringLiteral("XL")});
}
