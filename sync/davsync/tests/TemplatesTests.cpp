// The templates worker in runs of two computers sharing one cloud folder.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/Template.h"
#include "core/platform/VexaError.h"
#include "sync/davsync/TemplatesSyncThread.h"
#include "sync/framework/ReconcilePass.h"

using namespace vexatest;
using namespace CloudSync;

namespace {

const TDateTime TplBase = TDateTime::Encode(2026, 3, 2, 9, 0, 0);

// Both computers share the one folder /t for the whole case, A working on *DB and B on Second().
// Both start without templates, so the cases can check exact counts.
class TemplatesTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        TDateTime::SetClockForTesting(TplBase);
        RegisterTemplatesWorker();
        Server->AddFolder(QStringLiteral("/t"));
        ProfileA = AddProfile(*DB, stOwnCloud, Server->Address() + QStringLiteral("/t"), 0);
        ProfileB = AddProfile(Second(), stOwnCloud, Server->Address() + QStringLiteral("/t"), 0);
        // The databases' own templates are not what these cases look at.
        for (TDB* db : {DB.get(), &Second()}) {
            TTemplateList list(*db);
            list.LoadAll();
            list.DeleteAllTemplates();
        }
    }
    static qint32 Add(TDB& Db, TTemplateType Type, const QString& Name, const QStringList& Text, bool Default) {
        TTemplateList list(Db);
        list.LoadAll();
        TTemplate* t = list.AddNew();
        t->SetTemplateType(Type);
        t->SetName(Name);
        t->SetText(Text);
        t->SetDefault(Default);
        list.Store(false);
        // Only the id is handed out, since the list the template belongs to ends with this method.
        return t->idTemplate();
    }
    QString TablePath() const { return QStringLiteral("/t/VexaPlanner/Templates.csv"); }
    QString SyncA() { return Run(*DB, ProfileA, stOwnCloud)->Error(); }
    QString SyncB() { return Run(Second(), ProfileB, stOwnCloud)->Error(); }
    qsizetype Pairings(TDB& Db, qint32 Profile) {
        TSyncInfoList list(Db, stOwnCloud);
        // Templates have their pairings under the kind -18, apart from those of other kinds in the
        // same profile.
        list.Load(Profile, -18);
        return list.Count();
    }
    qint32 ProfileA = 0, ProfileB = 0;
};

} // namespace

TEST_F(TemplatesTest, nothingIsWrittenWhenBothSidesAreEmpty) {
    ASSERT_EQ(SyncA(), QString());
    // With nothing to send, the run must not even leave a table that holds only a header.
    EXPECT_FALSE(Server->Exists(TablePath()));
    EXPECT_EQ(Pairings(*DB, ProfileA), 0);
}

TEST_F(TemplatesTest, theTableHeaderEndsWithoutSeparatorAndTextLinesTravel) {
    // The separator in the name and the quotes in the text have to survive being written to the
    // table and read back by the other computer.
    Add(*DB, ttToDo, QStringLiteral("Weekly; report"), {QStringLiteral("first"), QStringLiteral("second \"two\"")},
        false);
    ASSERT_EQ(SyncA(), QString());
    const QByteArray table = Server->Content(TablePath());
    // Unlike the lists' table, this header has no separator after its last column.
    EXPECT_TRUE(table.startsWith("\xEF\xBB\xBFID;LastChanged;Type;Name;Text;Index;Default\r\n"))
        << table.left(80).toStdString();
    ASSERT_EQ(ReadTemplates(table).size(), 1u);
    // Each line of the text ends in CRLF, the last one included. Reading it back must give two
    // lines again and not a third, empty one, which the check on B's template below covers.
    EXPECT_EQ(ReadTemplates(table)[0]->Text, QStringLiteral("first\r\nsecond \"two\"\r\n"));
    ASSERT_EQ(SyncB(), QString());
    TTemplateList list(Second());
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Name(), QStringLiteral("Weekly; report"));
    EXPECT_EQ(list.Get(0)->Text(), (QStringList{QStringLiteral("first"), QStringLiteral("second \"two\"")}));
}

TEST_F(TemplatesTest, sameNameOfTwoKindsPairsAsOne) {
    Add(*DB, ttToDo, QStringLiteral("Shared"), {QStringLiteral("a")}, false);
    // Pairing goes by the name alone. The kinds differ, yet B's template is joined to A's record,
    // leaving one template, one row and one pairing instead of two of each.
    Add(Second(), ttTask, QStringLiteral("Shared"), {QStringLiteral("b")}, false);
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    TTemplateList list(Second());
    list.LoadAll();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(ReadTemplates(Server->Content(TablePath())).size(), 1u);
    EXPECT_EQ(Pairings(Second(), ProfileB), 1);
}

TEST_F(TemplatesTest, aDefaultFromTheCloudClearsTheOtherDefaultsOfItsKind) {
    Add(*DB, ttToDo, QStringLiteral("Cloud default"), {}, true);
    ASSERT_EQ(SyncA(), QString());
    const qint32 local = Add(Second(), ttToDo, QStringLiteral("Local default"), {}, true);
    // A default counts within its kind, so this one must outlast the arrival of a to-do default
    // from the cloud.
    const qint32 otherKind = Add(Second(), ttTask, QStringLiteral("Event default"), {}, true);
    ASSERT_EQ(SyncB(), QString());
    TTemplateList list(Second());
    list.LoadAll();
    ASSERT_EQ(list.Count(), 3);
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TTemplate* t = list.Get(i);
        SCOPED_TRACE(t->Name().toStdString());
        // Of the three templates only B's former to-do default loses the mark; the one from the
        // cloud and the one of the other kind keep it.
        if (t->idTemplate() == local) EXPECT_FALSE(t->Default());
        else EXPECT_TRUE(t->Default());
    }
    Q_UNUSED(otherKind);
}

TEST_F(TemplatesTest, aTableWithoutARequiredColumnFailsAndStoresNothing) {
    Server->AddFolder(QStringLiteral("/t/VexaPlanner"));
    // The Text column is missing. The run must end with an error here, whereas the lists' table
    // merely reads a missing ReadOnly as false.
    Server->AddFile(TablePath(), QByteArray("ID;LastChanged;Type;Name;Index;Default\r\n5;20260302;0;X;0;0;\r\n"));
    Add(*DB, ttToDo, QStringLiteral("Mine"), {}, false);
    EXPECT_FALSE(SyncA().isEmpty());
    EXPECT_EQ(Pairings(*DB, ProfileA), 0);
}

namespace {

QStringList TemplateText(TDB& Db, const QString& Name) {
    TTemplateList list(Db);
    list.LoadAll();
    const qsizetype i = list.IndexOfTemplate(Name);
    // The marker tells a template that is not there from one whose text is empty.
    return i < 0 ? QStringList{QStringLiteral("<none>")} : list.Get(i)->Text();
}

void SetTemplateText(TDB& Db, const QString& Name, const QString& Line) {
    TTemplateList list(Db);
    list.LoadAll();
    const qsizetype i = list.IndexOfTemplate(Name);
    // A failed ASSERT leaves only this helper and not the calling case, and it needs a function
    // that returns void.
    ASSERT_GE(i, 0);
    list.Get(i)->SetText({Line});
    list.Store(false);
}

} // namespace

// The user edits the template in the program while the run holds the other
// computer's change for it: the edit stays, and the next runs send it on.
TEST_F(TemplatesTest, aTemplateEditedWhileTheRunHoldsTheOtherSidesChangeKeepsTheEdit) {
    const QString name = QStringLiteral("Weekly");
    Add(*DB, ttToDo, name, {QStringLiteral("first")}, false);
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    // The clock stands still between calls, so each step moves it on by an hour, 1 / 24 of a day,
    // to give the changes a clear order.
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    SetTemplateText(*DB, name, QStringLiteral("server"));
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    // The hook fires at step 3 of this worker. The user's edit is dated an hour after A's change,
    // so B must keep "local" although the run already holds "server".
    const auto edited = EditDuringRun<TTemplatesSyncThread>(3, Second().DatabaseName(),
                                                            [&](TDB& Other) { SetTemplateText(Other, name, QStringLiteral("local")); });
    ASSERT_EQ(SyncB(), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(*edited);
    EXPECT_EQ(TemplateText(Second(), name), QStringList{QStringLiteral("local")});
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    // B's next run sends the edit and A's run after it fetches it, so both sides end with the same
    // text.
    ASSERT_EQ(SyncB(), QString());
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(TemplateText(*DB, name), QStringList{QStringLiteral("local")});
    EXPECT_EQ(TemplateText(Second(), name), QStringList{QStringLiteral("local")});
}

// A run broken off after it stored a template it made from the table, before
// the table went up: the template is stored with its pairing, so renaming it
// afterwards makes no second one on either side.
TEST_F(TemplatesTest, aTemplateFromTheTableStaysPairedWhenTheRunEndsBeforeTheUpload) {
    Add(*DB, ttToDo, QStringLiteral("Weekly"), {QStringLiteral("first")}, false);
    ASSERT_EQ(SyncA(), QString());
    // A failing ASSERT would leave the case early. The destructor then still takes the hook away,
    // which would otherwise break off the runs of later cases.
    struct THookReset {
        ~THookReset() { Reconcile::SetStorePointHookForTesting({}); }
    } reset;
    // The exception comes up as the run's error text, so SyncB returns something that is not
    // empty.
    Reconcile::SetStorePointHookForTesting([](int Point) {
        if (Point == 1) throw EVexaError(QStringLiteral("broken off"));
    });
    EXPECT_FALSE(SyncB().isEmpty());
    // Cleared here already and not just at the end, because the second SyncB below has to go
    // through.
    Reconcile::SetStorePointHookForTesting({});
    // One pairing although the run failed: template and pairing must be stored together, before
    // the point where the run breaks off.
    EXPECT_EQ(Pairings(Second(), ProfileB), 1);
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    {
        TTemplateList list(Second());
        list.LoadAll();
        ASSERT_EQ(list.Count(), 1);
        // After the rename the name no longer links the template to its record. Without the stored
        // pairing, the next run would import Weekly again and upload Monthly as a second row.
        list.Get(0)->SetName(QStringLiteral("Monthly"));
        list.Store(false);
    }
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    ASSERT_EQ(SyncB(), QString());
    TTemplateList list(Second());
    list.LoadAll();
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Name(), QStringLiteral("Monthly"));
    const auto rows = ReadTemplates(Server->Content(TablePath()));
    // Still one row, now with the new name: the rename changed the existing record and did not add
    // another.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Name, QStringLiteral("Monthly"));
}
