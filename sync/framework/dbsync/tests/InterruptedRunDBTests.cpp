// A run killed right after any of its commits, in every direction with
// deletions carried: a rerun leaves both databases as an uninterrupted run
// would, with nothing duplicated, lost or brought back.

#include "core/items/User.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

#include <QProcess>
#include <csignal>

using namespace vexatest;

namespace {


class InterruptedRunTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        TDBSyncKinds& k = DBSyncKinds();
        Saved = k;
        for (TDBSyncKinds::TEntry* e : {&k.Contacts, &k.CollectedContacts, &k.NoteIcons, &k.Notes, &k.Events,
                                         &k.ToDos, &k.Accounts, &k.Messages, &k.Passwords, &k.ItemLinks,
                                         &k.SyncProfiles, &k.Templates, &k.PGPKeys})
            *e = [](TDBSyncRun&) {};
    }
    void TearDown() override {
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }

    void RunHere(quint8 direction, bool deleteItems) {
        SyncDatabases(*First, *Second, direction, quint32(1) << itTask, deleteItems, QString(), QString(),
                      stVexaSync);
    }
    // Categories and users paired, then changed on both sides.
    void MakeScenario() {
        At(T0);
        for (const char* name : {"A", "D", "E", "F", "G"}) AddCategory(*First, QString::fromLatin1(name));
        At(T0 + Minute);
        RunHere(3, false);
        At(T0 + 10 * Minute);
        AddCategory(*First, QStringLiteral("B"));
        AddCategory(*Second, QStringLiteral("C"));
        DeleteCategory(*First, CategoryID(*First, QStringLiteral("D")));
        DeleteCategory(*Second, CategoryID(*Second, QStringLiteral("E")));
        RenameCategory(*First, CategoryID(*First, QStringLiteral("F")), QStringLiteral("F1"));
        RenameCategory(*Second, CategoryID(*Second, QStringLiteral("G")), QStringLiteral("G2"));
        InsertUserInto(*First, QStringLiteral("UFIRST"), 2);
        InsertUserInto(*Second, QStringLiteral("USECOND"), 2);
        TDateTime::ReleaseClockForTesting();
    }
    struct TState {
        QStringList FirstCategories, SecondCategories, FirstUsers, SecondUsers;
        bool operator==(const TState&) const = default;
    };
    TState State() {
        return {CustomCategories(*First), CustomCategories(*Second), UserNames(*First), UserNames(*Second)};
    }
    // The probe's engine may open a file only when no connection of this
    // process holds it.
    void Close() {
        First.reset();
        Second.reset();
        DB.reset();
    }
    void Reopen() {
        First = OpenFile(DatabaseFile());
        Second = OpenFile(SecondPath);
    }
    void Restore(const QString& firstCopy, const QString& secondCopy) {
        Close();
        QFile::remove(DatabaseFile());
        QFile::remove(SecondPath);
        ASSERT_TRUE(QFile::copy(firstCopy, DatabaseFile()));
        ASSERT_TRUE(QFile::copy(secondCopy, SecondPath));
    }
    // Runs the probe; answers its commit count, or -1 when it was killed.
    int Probe(quint8 direction, bool deleteItems, int killAt) {
        Close();
        QProcess probe;
        probe.start(BuiltFile(VEXA_DBSYNC_PROBE),
                    {DatabaseFile(), SecondPath, QString::number(direction), deleteItems ? QStringLiteral("1") : QStringLiteral("0"),
                     QString::number(killAt)});
        EXPECT_TRUE(probe.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        Reopen();
        if (probe.exitStatus() == QProcess::CrashExit) return -1;
        EXPECT_EQ(probe.exitCode(), 0) << S(err);
        return out.startsWith(QStringLiteral("commits ")) ? out.mid(8).trimmed().toInt() : 0;
    }

    TDBSyncKinds Saved;
};

TEST_F(InterruptedRunTest, aRerunAfterAKillAtAnyCommitEndsAsAnUninterruptedRun) {
    MakeScenario();
    Close();
    TempFolder baseline;
    const QString firstCopy = baseline.File(QStringLiteral("first.vexa"));
    const QString secondCopy = baseline.File(QStringLiteral("second.vexa"));
    ASSERT_TRUE(QFile::copy(DatabaseFile(), firstCopy));
    ASSERT_TRUE(QFile::copy(SecondPath, secondCopy));
    Reopen();
    for (const quint8 direction : {quint8(1), quint8(2), quint8(3)}) {
        SCOPED_TRACE(::testing::Message() << "direction " << int(direction));
        Restore(firstCopy, secondCopy);
        const int commits = Probe(direction, true, 0);
        ASSERT_GT(commits, 1);
        RunHere(direction, true);
        const TState reference = State();
        // Both databases hold the same categories and users, each once.
        EXPECT_EQ(reference.FirstCategories, reference.SecondCategories);
        EXPECT_EQ(reference.FirstUsers, reference.SecondUsers);
        EXPECT_EQ(QSet<QString>(reference.FirstCategories.begin(), reference.FirstCategories.end()).size(),
                  reference.FirstCategories.size());
        for (int n = 1; n <= commits; ++n) {
            SCOPED_TRACE(::testing::Message() << "killed after commit " << n);
            Restore(firstCopy, secondCopy);
            EXPECT_EQ(Probe(direction, true, n), -1);
            RunHere(direction, true);
            EXPECT_TRUE(State() == reference)
                << S(State().FirstCategories.join(u' ')) << " | " << S(State().SecondCategories.join(u' '))
                << " | " << S(State().FirstUsers.join(u' ')) << " | " << S(State().SecondUsers.join(u' '));
        }
    }
}

TEST_F(InterruptedRunTest, aFailingKindLeavesWhatFinishedKindsCommittedAndTheRerunCompletes) {
    MakeScenario();
    DBSyncKinds().ItemLinks = {};
    EXPECT_THROW(RunHere(3, true), EVexaError);
    // Users and categories finished before the failing kind: they stay.
    EXPECT_EQ(CustomCategories(*First), CustomCategories(*Second));
    DBSyncKinds().ItemLinks = [](TDBSyncRun&) {};
    const TState before = State();
    RunHere(3, true);
    EXPECT_TRUE(State() == before);
}

} // namespace
