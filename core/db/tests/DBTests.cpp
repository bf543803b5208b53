/*
 * Runs the connection class TDB against a temporary database, from name parsing through reads,
 * scripts, batches, transactions and AI tool calls to lost connections and closing. OpenProbe
 * opens the connection under test, and Committed counts rows through a second connection, so it
 * sees only what a commit has brought to the file. Much of the proof is indirect: RingHas and
 * RingCount look for steps in the SQL log ring, and CountingScope counts client library calls or
 * makes them fail. The log ring, the settings and the hooks belong to the whole process, so tests
 * that change them put them back before they end.
 */
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/SQLLog.h"
#include "core/db/client/IBError.h"
#include "core/db/client/IBXSQLDA.h"
#include "core/db/client/IBXSQLVAR.h"
#include "core/db/tests/DBTestSchema.h"
#include "core/settings/ErrorReport.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Diagnostics.h"
#include "core/settings/LogFiles.h"
#include "testing/CountingLibrary.h"
#include "testing/FaultyFolder.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <gtest/gtest.h>
#include <thread>

using vexatest::CountingScope;
using vexatest::ExecuteImmediate;
using vexatest::TempDatabase;

namespace {

// Opens the pools and transactions to the tests.
class TProbeDB : public TDB {
public:
    using TDB::FReadSQLs;
    using TDB::FReadTR;
    using TDB::FWriteSQLs;
    using TDB::FWriteTR;
};

// Each call makes a new connection to the same file, owned by the caller and gone with the
// pointer. Two probes on one file therefore see each other's rows only after a commit.
std::unique_ptr<TProbeDB> OpenProbe(const TempDatabase& file) {
    auto db = std::make_unique<TProbeDB>();
    db->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    db->Open(file.Path());
    return db;
}

// The initialiser fills the vector with zeros, and isc_arg_end is 0, so the vector ends right
// after the one code. The tests hand it to Call to make a connection count as lost while the
// database itself stays reachable.
TStatusVector LostVector() {
    TStatusVector v{};
    v[0] = isc_arg_gds;
    v[1] = isc_lost_db_connection_code;
    return v;
}

// An engine "I/O error" as the client reports a failing file operation.
ISC_STATUS FillIOError(ISC_STATUS* status) {
    // The vector carries only the addresses of these two texts, and the message is built from them
    // after this function has returned, so they must be static.
    static const char* const operation = "read";
    static const char* const file = "test.vexa";
    status[0] = isc_arg_gds;
    status[1] = 335544344; // isc_io_error
    status[2] = isc_arg_string;
    status[3] = reinterpret_cast<ISC_STATUS>(operation);
    status[4] = isc_arg_string;
    status[5] = reinterpret_cast<ISC_STATUS>(file);
    status[6] = isc_arg_end;
    // The code is also the result of the failed client call. It must not be 0, since a Fail hook
    // that returns 0 lets the real call go ahead.
    return status[1];
}

// The counterpart to FillIOError: an engine error of another kind, for which a read must not be
// tried again.
ISC_STATUS FillOtherError(ISC_STATUS* status) {
    status[0] = isc_arg_gds;
    status[1] = 335544569; // isc_dsql_error
    status[2] = isc_arg_end;
    return status[1];
}

// Whether a ring line ends with the text (after the time column, and the
// thread column of a worker).
bool RingHas(const QString& text) {
    // The two blanks tie the text to the start of the message column. A search for "Reopen" does
    // not match a line ending in "  #3 Reopen", so a line with a connection number is found only
    // when the caller puts the "#3 " in front.
    for (const TSQLLogRingLine& l : SQLLogRingForTesting())
        if (l.Line.endsWith(QStringLiteral("  ") + text)) return true;
    return false;
}

// Equal lines can be folded into one ring line with a repeat count, so a line with Repeats 1
// stands for two events and adds 2. Counting ring lines alone would give too few.
int RingCount(const QString& text) {
    int n = 0;
    for (const TSQLLogRingLine& l : SQLLogRingForTesting())
        if (l.Line.endsWith(QStringLiteral("  ") + text)) n += 1 + l.Repeats;
    return n;
}

// GoogleTest builds a new object for each test, so each test has its own File. The connections are
// locals of the test body and are gone before File is destroyed.
class DBTest : public ::testing::Test {
protected:
    // The setting is kept for TearDown because it is shared by the whole process. The SQL log is
    // reset before and after each test, so that a ring check is not met by a line another test
    // left.
    void SetUp() override {
        FFullLogs = Settings::Sync::FullLogs.Get();
        Settings::Sync::FullLogs.Set(false);
        ResetSQLLogForTesting();
    }
    void TearDown() override {
        ResetSQLLogForTesting();
        Settings::Sync::FullLogs.Set(FFullLogs);
    }

    // A file with the program tables and two of the tests' own.
    void MakeTables() {
        auto creator = File.Attach();
        vexatest::CreateTestTables(*creator);
        // Neither table has a key and the columns may be null, so tests can insert an ID without a
        // V, and the engine would not refuse the same ID twice.
        ExecuteImmediate(*creator, QStringLiteral("create table T (ID integer, V integer)"));
        ExecuteImmediate(*creator, QStringLiteral("create table S (NAME varchar(40))"));
    }

    // Rows committed so far, seen through a connection of its own.
    int Committed(const QString& table) {
        // A new connection for each count begins reading after the commits made so far, so the
        // number cannot come from an older view of the data. The table name goes into the SQL as
        // it is, so pass only fixed names.
        auto db = OpenProbe(File);
        return db->ReadFieldAsInteger(QStringLiteral("select count(*) from ") + table);
    }

    TempDatabase File;

private:
    bool FFullLogs = true;
};

// --- Connection names and the diagnostic line ----------------------------

TEST(DBNames, ServerAndPathFollowTheColonRules) {
    // A colon ends the server part only with at least two characters before it. In "ab:x.vexa" it
    // stands at index 2 and gives "ab"; in "a:/data/x.vexa" it stands at index 1 and in ":x.vexa"
    // at index 0, so both stay whole as the path.
    struct Case {
        const char* Name;
        const char* Server;
        const char* Path;
    };
    const Case cases[] = {
        {"/home/u/x.vexa", "", "/home/u/x.vexa"},
        {"x.vexa", "", "x.vexa"},
        {"C:\\db\\x.vexa", "", "C:\\db\\x.vexa"},
        {"srv:C:\\db\\x.vexa", "srv", "C:\\db\\x.vexa"},
        {"srv:/srv/vexa/team.vexa", "srv", "/srv/vexa/team.vexa"},
        {"srv/3051:/srv/vexa/team.vexa", "srv/3051", "/srv/vexa/team.vexa"},
        // A host name of one letter is taken for a drive letter.
        {"a:/data/x.vexa", "", "a:/data/x.vexa"},
        {":x.vexa", "", ":x.vexa"},
        {"ab:x.vexa", "ab", "x.vexa"},
        // An IPv6 address in brackets, with or without a port: its own colons
        // do not end the server part.
        {"[::1]:/srv/vexa/team.vexa", "[::1]", "/srv/vexa/team.vexa"},
        {"[fe80::2]/3051:/srv/x.vexa", "[fe80::2]/3051", "/srv/x.vexa"},
        {"[::1]", "", "[::1]"},
        // The engine itself reads a colon inside a local path as the end of a
        // host name, so the name stays split as it would send it.
        {"/home/u/a:b/x.vexa", "/home/u/a", "b/x.vexa"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ExtractDBServer(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Server));
        EXPECT_EQ(ExtractDBPath(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Path));
    }
    // These names come back unchanged, with server part, drive letter or relative path as given.
    for (const char* name : {"/home/u/x.vexa", "srv:/x.vexa", "relative/x.vexa", "C:\\db\\x.vexa"})
        EXPECT_EQ(DBNameFromFileName(QString::fromUtf8(name)), QString::fromUtf8(name));
}

TEST(DBNames, ServerDatabaseNameTurnsADriveShareIntoAServerPath) {
    struct Case {
        const char* Login;
        const char* Name;
    } cases[] = {
        {R"(\\host\C\data\x.vexa)", R"(host:C:\data\x.vexa)"},
        {R"(\\srv.lan\d\x.vexa)", R"(srv.lan:d:\x.vexa)"},
        {R"(\\host\data\x.vexa)", R"(\\host\data\x.vexa)"}, // another share
        {R"(\\host\C)", R"(\\host\C)"},                     // no path
        {R"(\\\C\x.vexa)", R"(\\\C\x.vexa)"},               // no host
        {"//host/C/data/x.vexa", "//host/C/data/x.vexa"},      // forward slashes
        {"host:/srv/x.vexa", "host:/srv/x.vexa"},
        {"/home/u/x.vexa", "/home/u/x.vexa"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ServerDatabaseName(QString::fromUtf8(c.Login)), QString::fromUtf8(c.Name)) << c.Login;
}

TEST(DBNames, DiagInfoLines) {
    struct Case {
        const char* Name;
        bool Enciphered;
        bool Connected;
        // -1 means not yet known and is printed as "multi=?"; 0 and 1 are printed as they are.
        int NetworkDB;
        // 0 means that no user is known and is printed as "user=?".
        int UserID;
        bool OnNetwork;
        const char* Line;
    };
    const Case cases[] = {
        {"localhost:/srv/x.vexa", false, true, -1, 0, false, "db=local+srv enc=0 conn=1 multi=? user=?"},
        {"LocalHost:/srv/x.vexa", false, true, -1, 0, false, "db=local+srv enc=0 conn=1 multi=? user=?"},
        {"127.0.0.1:/srv/x.vexa", false, false, 0, 2, false, "db=local+srv enc=0 conn=0 multi=0 user=2"},
        {"localhost/3051:/srv/x.vexa", false, true, 1, 1, false, "db=local+srv enc=0 conn=1 multi=1 user=1"},
        {"127.0.0.2:/srv/x.vexa", false, true, 1, 1, false, "db=server enc=0 conn=1 multi=1 user=1"},
        {"srv:/srv/x.vexa", true, true, 1, 7, false, "db=server enc=1 conn=1 multi=1 user=7"},
        {"/mnt/share/x.vexa", true, true, -1, 3, true, "db=net enc=1 conn=1 multi=? user=3"},
        {"localhost:/mnt/share/x.vexa", false, true, -1, 0, true, "db=net+srv enc=0 conn=1 multi=? user=?"},
        {"\\\\host\\share\\x.vexa", false, false, -1, 0, false, "db=unc enc=0 conn=0 multi=? user=?"},
        {"/home/u/x.vexa", false, false, 0, 0, false, "db=local enc=0 conn=0 multi=0 user=?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Keeps the path the callback was given and stays empty if it was not asked at all.
        QString asked;
        const auto onNetwork = [&](const QString& path) {
            asked = path;
            return c.OnNetwork;
        };
        EXPECT_EQ(DBDiagInfoText(QString::fromUtf8(c.Name), c.Enciphered, c.Connected, c.NetworkDB, c.UserID,
                                 onNetwork),
                  QString::fromUtf8(c.Line));
        // The text can be made without asking about the file system, so only a question that was
        // asked is checked. It must carry the path without the server: for
        // localhost:/mnt/share/x.vexa that is /mnt/share/x.vexa.
        if (!asked.isEmpty()) {
            EXPECT_EQ(asked, ExtractDBPath(QString::fromUtf8(c.Name)));
        }
    }
}

TEST(DBNames, NetworkFileSystemTypes) {
    struct Case {
        // The type is 64 bits wide so that a value such as 0xFF534D42, which sets the top bit of
        // 32, stays positive. Widened from a signed 32-bit number it would turn negative and match
        // nothing.
        qint64 Type;
        bool Network;
    };
    const Case cases[] = {
        {0x6969, true},      {0x517B, true},      {qint64(0xFF534D42), true}, {qint64(0xFE534D42), true},
        {0xEF53, false},     {0x01021994, false}, {0x9123683E, false},        {0x794C7630, false},
        {0x58465342, false}, {0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Type);
        EXPECT_EQ(IsNetworkFileSystemType(c.Type), c.Network);
    }
    // This expects the temporary folder to be on a local disk; with that folder on a network mount
    // the first check fails. A file that does not exist and an empty path must answer false rather
    // than raise.
    vexatest::TempFolder folder;
    EXPECT_FALSE(IsOnNetworkFileSystem(folder.Path()));
    EXPECT_FALSE(IsOnNetworkFileSystem(folder.File("not-there.vexa")));
    EXPECT_FALSE(IsOnNetworkFileSystem(QString()));
}

// Only the value 1 grants a right: the row 2, 2, 1, 0 gives no full access and a read-only
// category. The last three are turned round on the way, because the columns say "may edit" and the
// fields say "read only".
TEST(DBNames, RightsFromARowAndTheTwoFixedSets) {
    struct Case {
        qint32 Full, Category, ContField, NoteIcon;
        TDBRights Expected;
    };
    const Case cases[] = {
        {1, 1, 1, 1, {4, 12, true, false, false, false}},
        {0, 0, 0, 0, {4, 12, false, true, true, true}},
        {2, 2, 1, 0, {4, 12, false, true, false, true}},
        {0, 1, 0, 1, {4, 12, false, false, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeDBRights(4, 12, c.Full, c.Category, c.ContField, c.NoteIcon), c.Expected);
    // The fixed sets differ in the second mask, no bits against all bits, and in the read-only
    // flags. Neither of them grants full access.
    EXPECT_EQ(NoDBRights(), (TDBRights{0, 0, false, true, true, true}));
    EXPECT_EQ(OpenDBRights(), (TDBRights{0, ~quint64(0), false, false, false, false}));
}

TEST(DBNames, ConnectionNumbersAreDistinctAcrossThreads) {
    constexpr int Threads = 4;
    constexpr int PerThread = 8;
    TDB first; // the client library is bound before the threads start
    // Each thread writes only its own stretch, so no lock is needed: with 8 numbers for each
    // thread, thread 2 fills the places 16 to 23. The vector has its full size beforehand, as
    // growing it would move the elements under the other threads.
    std::vector<qint32> numbers(Threads * PerThread);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            // The TDB is gone at the end of this statement, so distinct numbers also show that a
            // number is not given out again once its connection has been destroyed.
            for (int i = 0; i < PerThread; ++i)
                numbers[size_t(t * PerThread + i)] = TDB().LogNo();
        });
    for (std::thread& t : threads)
        t.join();
    QSet<qint32> distinct(numbers.begin(), numbers.end());
    EXPECT_EQ(distinct.size(), Threads * PerThread);
    for (qint32 n : numbers)
        EXPECT_GT(n, 0);
    TDB later;
    // Numbers keep rising, so a later connection can be told from an earlier one by its number
    // alone.
    EXPECT_GT(later.LogNo(), *std::max_element(numbers.begin(), numbers.end()));
}

TEST(DBNames, NewItemMasksOfAServerConnectionFollowTheItemEditor) {
    TDB db;
    // The name alone makes this a server connection; nothing is opened in this test.
    db.DB()->SetDatabaseName(QStringLiteral("srv:/srv/x.vexa"));
    struct Case {
        quint64 LastRead;
        bool ReadOnly;
        quint64 Read, Write;
    };
    // The read mask is the one last used in the item editor. The write mask is 0 if read only was
    // chosen and otherwise equals the read mask, except that an empty read mask gives all write
    // bits, as in the fourth case.
    const Case cases[] = {
        {~quint64(0), false, ~quint64(0), ~quint64(0)},
        {0x6, false, 0x6, 0x6},
        {0x6, true, 0x6, 0},
        {0, false, 0, ~quint64(0)},
        {0, true, 0, 0},
    };
    EXPECT_EQ(ItemEditorLastReadAccess(), ~quint64(0));
    EXPECT_FALSE(ItemEditorLastReadOnly());
    for (const Case& c : cases) {
        SetItemEditorLastReadAccess(c.LastRead);
        SetItemEditorLastReadOnly(c.ReadOnly);
        // Both start at 1, a value no case expects, so a mask the call left untouched would be
        // noticed.
        quint64 read = 1, write = 1;
        db.GetNewItemAccess(read, write);
        EXPECT_EQ(read, c.Read);
        EXPECT_EQ(write, c.Write);
    }
    // The editor's last choices are kept for the whole process. They go back to the starting
    // values checked above, which other tests rely on.
    SetItemEditorLastReadAccess(~quint64(0));
    SetItemEditorLastReadOnly(false);
    EXPECT_TRUE(db.NetworkDB());
}

// --- Reading ---------------------------------------------------------------

TEST_F(DBTest, NoRowValuesAndFoundValues) {
    MakeTables();
    auto db = OpenProbe(File);
    const QString none = QStringLiteral("select ID from T where ID=-5");
    const QString byParam = QStringLiteral("select ID from T where ID=:P0");
    // When no row is found, the integer calls without parameters give 0 and those with parameters
    // give -1. A caller that tells "not found" from a stored value must know which form it uses.
    // Strings are empty and dates 0.0 in both forms.
    EXPECT_EQ(db->ReadFieldAsInteger(none), 0);
    EXPECT_EQ(db->ReadFieldAsInteger(byParam, 1), -1);
    EXPECT_EQ(db->ReadFieldAsInt64(none), 0);
    EXPECT_EQ(db->ReadFieldAsInt64(byParam, 1), -1);
    EXPECT_EQ(db->ReadFieldAsString(none), QString());
    EXPECT_EQ(db->ReadFieldAsString(byParam, 1), QString());
    EXPECT_EQ(
        db->ReadFieldAsString(QStringLiteral("select NAME from S where NAME like :P0"), QStringLiteral("z%")),
        QString());
    EXPECT_EQ(db->ReadFieldAsUTF8String(none), QString());
    EXPECT_EQ(db->ReadFieldAsUTF8String(byParam, 1), QString());
    EXPECT_EQ(db->ReadFieldAsDateTime(QStringLiteral("select LASTCHANGED from USERS")).Value(), 0.0);
    EXPECT_EQ(
        db->ReadFieldAsDateTime(QStringLiteral("select LASTCHANGED from USERS where IDUSER=:P0"), 1).Value(),
        0.0);
    EXPECT_EQ(db->ReadFieldAsCommaString(none), QString());

    // The rows go in as 2, 1, 3, so the "1,2,3" read below comes from the order clause and not
    // from the order of insertion.
    db->ExecSQLStrings(
        1,
        QStringLiteral("insert into T (ID, V) values (2, 20);\ninsert into T (ID, V) values (1, 10);\n"
                       "insert into T (ID, V) values (3, 30);\ninsert into S values "
                       "('Gr\u00fc\u00dfe');\ninsert into USERS (IDUSER, NAME, LASTCHANGED, READACCESSMASK, "
                       "WRITEACCESSMASK) values (1, 'X', '2026-03-04 05:06:07', 0, 0);\n"),
        false, false);
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select ID from T order by ID")), "1,2,3");
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select V from T where ID=:P0"), 3), 30);
    // The sum runs over all three rows, 20 + 10 + 30, and a sum of integers is a 64-bit value in
    // the engine.
    EXPECT_EQ(db->ReadFieldAsInt64(QStringLiteral("select sum(V) from T")), 60);
    EXPECT_EQ(db->ReadFieldAsString(QStringLiteral("select V from T where ID=:P0"), 1), "10");
    EXPECT_EQ(db->ReadFieldAsUTF8String(QStringLiteral("select NAME from S")),
              QString::fromUtf16(u"Gr\u00fc\u00dfe"));
    EXPECT_EQ(db->ReadFieldAsString(QStringLiteral("select NAME from S where NAME like :P0"),
                                    QStringLiteral("Gr%")),
              QString::fromUtf16(u"Gr\u00fc\u00dfe"));
    EXPECT_EQ(
        db->ReadFieldAsDateTime(QStringLiteral("select LASTCHANGED from USERS where IDUSER=:P0"), 1).Value(),
        TDateTime::Encode(2026, 3, 4, 5, 6, 7).Value());
    // Every one-value read closed its cursor.
    for (const auto& sql : db->FReadSQLs)
        EXPECT_FALSE(sql->Open());
}

TEST_F(DBTest, EleventhOpenReadClosesTheLeastRecentlyUsedCursor) {
    auto db = OpenProbe(File);
    std::vector<TSQL*> opened;
    const auto text = [](int i) { return QStringLiteral("select %1 from RDB$DATABASE").arg(i); };
    // Ten is the pool size, so this puts an open cursor into each slot. The number is written out
    // here and in the checks below and must follow ReadPoolSize if that changes.
    for (int i = 0; i < 10; ++i) {
        TSQL* sql = db->ExecReadSQL(text(i));
        ASSERT_TRUE(sql->Open());
        opened.push_back(sql);
    }
    EXPECT_EQ(QSet<TSQL*>(opened.begin(), opened.end()).size(), 10);
    EXPECT_FALSE(RingHas(QStringLiteral("#%1 Open %2").arg(db->LogNo()).arg(text(0))));
    // No slot is free, so the statement used longest ago is closed and gets the new text. The
    // pointer opened[0] stays valid but now serves the eleventh query, so a caller still reading
    // from it would get foreign rows.
    TSQL* eleventh = db->ExecReadSQL(text(10));
    EXPECT_EQ(eleventh, opened[0]);
    EXPECT_TRUE(eleventh->Open());
    EXPECT_EQ(eleventh->Fields(0).AsInteger(), 10);
    // A cursor closed this way leaves an "Open" line with its old text, which was absent before
    // the eleventh read. This is how to find a caller that forgot to close.
    EXPECT_TRUE(RingHas(QStringLiteral("#%1 Open %2").arg(db->LogNo()).arg(text(0))));
    for (int i = 1; i < 10; ++i)
        EXPECT_TRUE(opened[size_t(i)]->Open());
    // The pool keeps the order of use: the newest first.
    EXPECT_EQ(db->FReadSQLs.front().get(), eleventh);
    // opened[1] is now the oldest and would be the next one taken.
    EXPECT_EQ(db->FReadSQLs.back().get(), opened[1]);
    EXPECT_EQ(db->FReadSQLs.size(), size_t(TDB::ReadPoolSize));
}

TEST_F(DBTest, SameTextIsPreparedOnceButALeadingBlankTakesANewSlotEachTime) {
    // Declared before the connection, so it is in place when the connection opens and goes only
    // after that has been destroyed.
    CountingScope counting;
    auto db = OpenProbe(File);
    const QString text = QStringLiteral("select 1 from RDB$DATABASE");
    // The first read prepares the statement and closes it. The second and third find the same text
    // in the pool and run it without another preparation.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(db->ReadFieldAsInteger(text), 1);
    EXPECT_EQ(counting.Lib().Count("isc_dsql_prepare"), 1);

    QSet<TSQL*> used;
    for (int i = 0; i < 3; ++i) {
        // The leading blank asks for a new slot even though a closed statement with this text is
        // there. Three rounds add three preparations to the first one, which makes 4.
        TSQL* sql = db->ExecReadSQL(u' ' + text);
        used.insert(sql);
        // Closed at once, so a new slot in the next round is due to the blank and not to a cursor
        // still open.
        sql->Close();
    }
    EXPECT_EQ(used.size(), 3);
    EXPECT_EQ(counting.Lib().Count("isc_dsql_prepare"), 4);
    // The trimmed pooled text still matches the plain request.
    EXPECT_EQ(db->ReadFieldAsInteger(text), 1);
    EXPECT_EQ(counting.Lib().Count("isc_dsql_prepare"), 4);
}

// With statement logging off the pooled statements still run, leave no
// "Prep" line and stay prepared; the switch leaves one line each way.
TEST_F(DBTest, StatementLinesCanBeSwitchedOffForABatch) {
    MakeTables();
    auto db = OpenProbe(File);
    QStringList lines;
    SetSQLStepHookForTesting([&](const QString& Line) { lines << Line; });
    // This guard is declared after the list and the connection, so it runs before either is
    // destroyed. Lines logged while the connection closes then do not reach a list that is gone.
    const auto unhook = qScopeGuard([] { SetSQLStepHookForTesting({}); });
    const QString read = QStringLiteral("select 1 from RDB$DATABASE");
    // The condition matches no row, so the statement can run as often as needed without changing
    // data.
    const QString write = QStringLiteral("update T set ID=ID where ID<0");
    const auto prepLines = [&] {
        return int(std::count_if(lines.begin(), lines.end(), [](const QString& l) { return l.contains(QStringLiteral("Prep ")); }));
    };
    // One pooled read and one pooled write, so a round with logging on leaves two "Prep" lines.
    const auto run = [&] {
        EXPECT_EQ(db->ReadFieldAsInteger(read), 1);
        db->StartTransaction(1);
        db->PrepareWriteSQL(1, write)->ExecQuery();
        db->CommitTransaction(1);
    };
    run();
    EXPECT_EQ(prepLines(), 2);
    EXPECT_TRUE(db->LogStatements());
    lines.clear();
    db->SetLogStatements(false);
    // Setting the same value again must not log again, which is why one "Statements not logged"
    // line is expected from two calls.
    db->SetLogStatements(false);
    for (int i = 0; i < 3; ++i) run();
    EXPECT_EQ(prepLines(), 0);
    EXPECT_EQ(lines.filter(QStringLiteral("Statements not logged")).size(), 1);
    db->SetLogStatements(true);
    EXPECT_EQ(lines.filter(QStringLiteral("Statements logged")).size(), 1);
    run();
    // The list was cleared before logging went off and collected no "Prep" line since, so both
    // lines come from this last round.
    EXPECT_EQ(prepLines(), 2);
}

TEST_F(DBTest, AnOpenCursorIsNotReused) {
    auto db = OpenProbe(File);
    const QString text = QStringLiteral("select 5 from RDB$DATABASE");
    TSQL* first = db->ExecReadSQL(text);
    ASSERT_TRUE(first->Open());
    // The pooled statement with this text still has its cursor open, so another one is prepared.
    // Handing out the first again would end the reading of the caller that holds it.
    TSQL* second = db->PrepareReadSQL(text);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->Open());
    EXPECT_EQ(second->SQL().Lines(), QStringList{text});
    second->ExecQuery();
    EXPECT_EQ(second->Fields(0).AsInteger(), 5);
    // The first cursor still has its row after the second one ran, so the two do not share a
    // buffer.
    EXPECT_EQ(first->Fields(0).AsInteger(), 5);
    first->Close();
    second->Close();
    // Closed again, the text is found in a pooled statement.
    TSQL* third = db->PrepareReadSQL(text);
    // Both are closed and hold the same text, so either may be chosen; the test does not fix
    // which.
    EXPECT_TRUE(third == first || third == second);
}

TEST_F(DBTest, ReadsRecordTheLastMainThreadStatementAndPooledStatementsForgetIt) {
    auto db = OpenProbe(File);
    TSQL* sql = db->PrepareReadSQL(QStringLiteral("select 1 from RDB$DATABASE where 7=:P0"));
    sql->Params()[0].SetAsInt64(7);
    // The value was set after PrepareReadSQL and nothing has run yet, so the text follows the
    // statement's present parameters and not a copy taken when it was prepared.
    EXPECT_EQ(LastMainThreadParams(), " P0=7");
    // The record leads to a pooled statement. Freeing the pool destroys that statement, so the
    // record must be dropped with it, or an error report would read freed memory.
    db->FreeReadPool();
    EXPECT_EQ(LastMainThreadParams(), QString());
    // The pool is built again by the next read, with no call to set it up.
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select 2 from RDB$DATABASE")), 2);
}

// --- Scripts ---------------------------------------------------------------

TEST_F(DBTest, ScriptWithSetTermAndAProcedureBodyRunsWithoutParameterScan) {
    MakeTables();
    auto db = OpenProbe(File);
    // In the procedure body :A is a variable, and in 'a:b' the colon is plain text. With the
    // parameter scan on, such names would be taken for parameters nobody sets, so a script runs
    // with the scan off.
    db->ExecSQLStrings(1,
                       QStringLiteral("SET TERM ^ ;\n"
                                      "create procedure PLUS1 (A integer) returns (B integer) as\n"
                                      "begin\n  B = :A + 1;\n  suspend;\nend^\n"
                                      "SET TERM ; ^\n"
                                      "insert into S values ('a:b');\n"
                                      "insert into T (ID) values (1);\n"),
                       false, false);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select B from PLUS1(41)")), 42);
    EXPECT_EQ(db->ReadFieldAsString(QStringLiteral("select NAME from S")), "a:b");
    EXPECT_EQ(Committed(QStringLiteral("T")), 1);
    // The scan is on again for the statement the script used.
    for (const auto& sql : db->FWriteSQLs[0])
        EXPECT_TRUE(sql->ParamCheck());
    // The scan must be on again in the pooled statement for :P0 to be found. If it stayed off,
    // this batch would have no parameter to take the 9.
    db->ExecSQLBatch(1, QStringLiteral("update T set V=:P0 where ID=1"), QStringLiteral("9"), false);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select V from T where ID=1")), 9);
}

TEST_F(DBTest, SetTermIsFoundBehindCommentsAndAColonInsideAStringIsNoParameter) {
    MakeTables();
    auto db = OpenProbe(File);
    // SET TERM has to be recognised behind both kinds of comment. Otherwise the script would be
    // cut at the first ";" inside the body, right after "B = :A * 2".
    db->ExecSQLStrings(1,
                       QStringLiteral("/* the procedures */\n-- one of them\nSET TERM ^ ;\n"
                                      "create procedure TWICE (A integer) returns (B integer) as\n"
                                      "begin\n  B = :A * 2;\n  suspend;\nend^\n"
                                      "/* back */ SET TERM ; ^\n"
                                      "insert into T (ID) values (5);\n"),
                       false, false);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select B from TWICE(21)")), 42);
    EXPECT_EQ(Committed(QStringLiteral("T")), 1);
    // This goes the way of an ordinary read and not through a script, and there too the quoted
    // colon must stay text.
    EXPECT_EQ(db->ReadFieldAsCommaString(
                  QStringLiteral("select 'id' || ':' || (select max(ID) from T) from RDB$DATABASE")),
              "id:5");
}

TEST_F(DBTest, ATerminatorInsideALiteralOrACommentDoesNotEndTheStatement) {
    MakeTables();
    auto db = OpenProbe(File);
    // The script holds a terminator in a literal, in a block comment and in a line comment, first
    // as ";" and then as "^" after SET TERM. The doubled quote in 'it''s;' is part of the text and
    // must not be taken for its end, or the ";" behind it would cut the statement.
    db->ExecSQLStrings(1,
                       QStringLiteral("insert into S (NAME) values ('a;b');\n"
                                      "/* two; steps */ insert into S (NAME) values ('it''s;');\n"
                                      "-- then; one more\ninsert into S (NAME) values ('c');\n"
                                      "SET TERM ^ ;\ninsert into S (NAME) values ('d^e')^\nSET TERM ; ^\n"),
                       false, false);
    // None of the texts holds a comma, so the four parts are exactly the four inserted rows.
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select NAME from S order by NAME")),
              "a;b,c,d^e,it's;");
}

TEST_F(DBTest, ScriptEndsAtTwoTerminatorsAndAtTrailingBlanks) {
    MakeTables();
    auto db = OpenProbe(File);
    // Between the two terminators stands an empty statement, and that ends the script without an
    // error. The insert of 2 is not run, so a script put together from parts must not leave a
    // doubled terminator in the middle.
    db->ExecSQLStrings(1, QStringLiteral("insert into T (ID) values (1);;insert into T (ID) values (2);"),
                       false, false);
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select ID from T")), "1");
    // Blanks, line ends and tabs behind the last terminator are not taken for another statement;
    // sent to the engine, an empty text would be an error.
    db->ExecSQLStrings(1, QStringLiteral("insert into T (ID) values (3);  \r\n\t "), false, false);
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select ID from T order by ID")), "1,3");
}

TEST_F(DBTest, CommitInsideAScriptGoesOnInANewTransaction) {
    MakeTables();
    auto db = OpenProbe(File);
    db->ExecSQLStrings(
        1, QStringLiteral("insert into T (ID) values (1);\nCOMMIT;\ninsert into T (ID) values (2);\n"), false,
        false);
    EXPECT_EQ(Committed(QStringLiteral("T")), 2);
    // What the script committed stays when a later statement fails.
    EXPECT_THROW(
        db->ExecSQLStrings(
            1, QStringLiteral("insert into T (ID) values (3);\nCOMMIT;\ninsert into NOSUCH values (4);\n"),
            false, false),
        EIBInterBaseError);
    EXPECT_TRUE(RingHas(QStringLiteral("#%1 ExecError insert into NOSUCH values (4)").arg(db->LogNo())));
    // The COMMIT ended the first transaction and a new one began, in which the next statement
    // failed. That one is left open, so the caller has to roll it back.
    EXPECT_TRUE(db->InTransaction(1));
    db->RollbackTransaction(1);
    // Row 3 stood before the COMMIT and survives the rollback, which gives rows 1, 2 and 3. A
    // script with a COMMIT in it is therefore not all or nothing.
    EXPECT_EQ(Committed(QStringLiteral("T")), 3);
}

TEST_F(DBTest, NoShowErrorLogsFailingStatementsAndGoesOn) {
    MakeTables();
    auto db = OpenProbe(File);
    // The last argument chooses between logging a failed statement and raising it. When it is
    // true, the statements before and after the failing one are still committed at the end.
    db->ExecSQLStrings(1,
                       QStringLiteral("insert into T (ID) values (1);\ninsert into NOSUCH values (1);\n"
                                      "insert into T (ID) values (2);\n"),
                       false, true);
    EXPECT_EQ(Committed(QStringLiteral("T")), 2);
    EXPECT_TRUE(RingHas(QStringLiteral("#%1 ExecError insert into NOSUCH values (1)").arg(db->LogNo())));
    EXPECT_FALSE(db->InTransaction(1));

    // Without it the error propagates and the transaction stays for the caller.
    EXPECT_THROW(db->ExecSQLStrings(
                     1, QStringLiteral("insert into T (ID) values (3);\ninsert into NOSUCH values (1);\n"),
                     false, false),
                 EIBInterBaseError);
    // Row 3 was inserted before the failure and waits in the open transaction. The rollback
    // removes it, so the count stays at 2.
    EXPECT_TRUE(db->InTransaction(1));
    db->RollbackTransaction(1);
    EXPECT_EQ(Committed(QStringLiteral("T")), 2);
}

TEST_F(DBTest, DropViewFreesEveryStatementAndRollsBackOpenWork) {
    MakeTables();
    auto db = OpenProbe(File);
    db->ExecSQLStrings(1, QStringLiteral("create view VT as select ID from T;"), false, false);
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), false);
    // This cursor keeps the view in use, and the engine does not drop an object that a statement
    // still uses.
    TSQL* open = db->ExecReadSQL(QStringLiteral("select ID from VT"));
    ASSERT_TRUE(open->Open());
    db->StartTransaction(1);
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (2)"), true);
    // Before the view is dropped, the read pool and the write transactions are freed, also
    // transaction 1, although the script runs in 2. Row 2 is rolled back without a commit or an
    // error, and the pointer held in open is dead from here on.
    db->ExecSQLStrings(2, QStringLiteral("DROP VIEW VT;"), false, false);
    EXPECT_TRUE(db->FReadSQLs.empty());
    EXPECT_EQ(db->FReadTR, nullptr);
    // Callers number the write transactions from 1, the arrays from 0, so index 0 is transaction
    // 1.
    EXPECT_EQ(db->FWriteTR[0], nullptr);
    EXPECT_TRUE(db->FWriteSQLs[0].empty());
    EXPECT_EQ(Committed(QStringLiteral("T")), 1);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from RDB$RELATIONS where "
                                                    "RDB$RELATION_NAME='VT'")),
              0);
    // Everything comes back on next use.
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (3)"), false);
    EXPECT_EQ(Committed(QStringLiteral("T")), 2);
}

// --- Batches ---------------------------------------------------------------

TEST_F(DBTest, BatchBindsEachValueToEveryParameter) {
    MakeTables();
    auto db = OpenProbe(File);
    db->ExecSQLStrings(
        1,
        QStringLiteral("insert into T (ID, V) values (1, 0);\ninsert into T (ID, V) values (2, 0);\n"
                       "insert into T (ID, V) values (3, 0);\ninsert into T (ID, V) values (4, 0);\n"
                       "insert into T (ID, V) values (5, 0);\n"),
        false, false);
    // Commas, blanks or both part the values, and quotes around a value are taken off, so the list
    // gives 1, 2, 3 and 4. The update runs once for each of them, and row 5 keeps its 0.
    db->ExecSQLBatch(1, QStringLiteral("update T set V=V+1 where ID=:P0"), QStringLiteral("1,2 3, \"4\""),
                     false);
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select V from T order by ID")), "1,1,1,1,0");
    // Every parameter gets the value; text parameters take it as it is.
    db->ExecSQLBatch(1, QStringLiteral("update T set V=V+:P0 where ID=:P1"), QStringLiteral("5"), false);
    // P0 and P1 both received the 5, so row 5 went from 0 to 5 and the other rows did not match.
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select V from T order by ID")), "1,1,1,1,5");
    // Quotes keep the comma and the blank in "a, b" together, a blank alone parts c from the next
    // value, and a doubled quote stands for one quote. The reading below joins values without
    // quoting them, so its result cannot be split back into rows.
    db->ExecSQLBatch(1, QStringLiteral("insert into S (NAME) values (:P0)"),
                     QStringLiteral("\"a, b\",c \"d\"\"e\""), false);
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select NAME from S order by NAME")), "a, b,c,d\"e");
    // Inside the caller's transaction nothing is committed.
    db->StartTransaction(1);
    // With true as the last argument the batch runs in the open transaction and leaves the commit
    // to the caller. Until then the other connection still counts all five rows.
    db->ExecSQLBatch(1, QStringLiteral("delete from T where ID=:P0"), QStringLiteral("1,2"), true);
    EXPECT_TRUE(db->InTransaction(1));
    EXPECT_EQ(Committed(QStringLiteral("T")), 5);
    db->CommitTransaction(1);
    EXPECT_EQ(Committed(QStringLiteral("T")), 3);
}

TEST_F(DBTest, BatchWithFixedValuesBindsThemBesideEachListValue) {
    MakeTables();
    auto db = OpenProbe(File);
    db->ExecSQLStrings(1,
                       QStringLiteral("insert into T (ID, V) values (1, 0);\ninsert into T (ID, V) values (2, 5);\n"
                                      "insert into T (ID, V) values (3, 0);\ninsert into T (ID, V) values (4, 0);\n"),
                       false, false);
    // The fixed value appears twice, the list value once; rows already
    // holding the value are left out by the condition.
    db->ExecSQLBatch(1, QStringLiteral("update T set V=:P1 where ID=:P0 and V<>:P1"), QStringLiteral("1,2,3"),
                     {QVariant(qint64(5))}, false);
    EXPECT_FALSE(db->InTransaction(1));
    // P0 takes the list value and P1 the fixed one in both places. Row 2 already held 5 and is not
    // matched, rows 1 and 3 are set, and row 4 is not in the list.
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select V from T order by ID")), "5,5,5,0");
    // Two fixed values of different types, the text one taken as it is.
    db->ExecSQLBatch(1, QStringLiteral("update T set V=V+:P2 where ID=:P0 and V=:P1"), QStringLiteral("3 4"),
                     {QVariant(qint64(0)), QVariant(QStringLiteral("7"))}, false);
    // The fixed values go to P1 and P2 in their order. Row 3 holds 5 by now and fails the test for
    // 0, while row 4 goes from 0 to 7.
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select V from T order by ID")), "5,5,5,7");
    // A text the list holds never becomes SQL: it is a bound value.
    db->ExecSQLBatch(1, QStringLiteral("insert into S (NAME) values (:P0 || :P1)"),
                     QStringLiteral("\"x' or 1=1 --\""), {QVariant(QStringLiteral("!"))}, false);
    EXPECT_EQ(db->ReadFieldAsString(QStringLiteral("select NAME from S")), "x' or 1=1 --!");
    // Inside the caller's transaction nothing is committed.
    db->StartTransaction(1);
    // The open transaction takes the 9, and the rollback after it brings back the 5 in row 1.
    db->ExecSQLBatch(1, QStringLiteral("update T set V=:P1 where ID=:P0"), QStringLiteral("1"), {QVariant(9)}, true);
    EXPECT_TRUE(db->InTransaction(1));
    db->RollbackTransaction(1);
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select V from T order by ID")), "5,5,5,7");
}

TEST_F(DBTest, BatchWithAFixedValueWritesEachChangingRowOnceAndASecondRunNone) {
    MakeTables();
    {
        // Every write of a row of T leaves a line in S.
        auto creator = File.Attach();
        // The trigger also fires when an update stores the value a row already has. S therefore
        // counts written rows, which reading T alone could not show.
        ExecuteImmediate(*creator, QStringLiteral("create trigger T_AU for T after update as begin "
                                                  "insert into S (NAME) values (new.ID || ':' || new.V); end"));
    }
    auto db = OpenProbe(File);
    db->ExecSQLStrings(1,
                       QStringLiteral("insert into T (ID, V) values (1, 0);\ninsert into T (ID, V) values (2, 4);\n"
                                      "insert into T (ID, V) values (3, 0);\n"),
                       false, false);
    const QString sql = QStringLiteral("update T set V=:P1 where ID=:P0 and V<>:P1");
    db->ExecSQLBatch(1, sql, QStringLiteral("1,2,3"), {QVariant(4)}, false);
    // Row 2 held 4 from the start and was left out by the condition, so only rows 1 and 3 were
    // written.
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select NAME from S order by NAME")), "1:4,3:4");
    db->ExecSQLBatch(1, sql, QStringLiteral("1,2,3"), {QVariant(4)}, false);
    // Now all three rows hold 4 and none matches, so no line is added to the two.
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from S")), 2);
}

TEST_F(DBTest, BatchWithFixedValuesRefusesAParameterWithoutAValueBeforeRunning) {
    MakeTables();
    auto db = OpenProbe(File);
    db->ExecSQLStrings(1, QStringLiteral("insert into T (ID, V) values (1, 0);\n"), false, false);
    // One fixed value fills P1 only. P2 would need a second one, and X is no name of this numbered
    // form, so neither can be given a value.
    for (const QString& sql : {QStringLiteral("update T set V=:P2 where ID=:P0"),
                               QStringLiteral("update T set V=:X where ID=:P0")}) {
        SCOPED_TRACE(sql.toStdString());
        EXPECT_THROW(db->ExecSQLBatch(1, sql, QStringLiteral("1"), {QVariant(3)}, false), EListError);
        // The parameters are checked before a transaction is started, so the caller has nothing to
        // roll back. This differs from a value that fails to convert in the middle of a list.
        EXPECT_FALSE(db->InTransaction(1));
    }
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select V from T")), "0");
}

TEST_F(DBTest, BatchStopsAtANonNumberAndLeavesTheTransactionOpen) {
    MakeTables();
    auto db = OpenProbe(File);
    db->ExecSQLStrings(
        1, QStringLiteral("insert into T (ID, V) values (1, 0);\ninsert into T (ID, V) values (3, 0);\n"),
        false, false);
    try {
        // Values are converted and run one after another, so the row for 1 is already written when
        // x fails, and 3 is not reached.
        db->ExecSQLBatch(1, QStringLiteral("update T set V=7 where ID=:P0"), QStringLiteral("1,x,3"), false);
        FAIL() << "no conversion error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
    }
    EXPECT_TRUE(db->InTransaction(1));
    // The change is not committed, so it has to be read in the write transaction itself; a read
    // through the read pool would not see it.
    TSQL* check = db->PrepareWriteSQL(1, QStringLiteral("select V from T order by ID"));
    check->ExecQuery();
    EXPECT_EQ(check->Fields(0).AsInteger(), 7);
    check->Next();
    EXPECT_EQ(check->Fields(0).AsInteger(), 0);
    check->Close();
    db->RollbackTransaction(1);
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select V from T")), "0,0");
}

// --- Write transactions ----------------------------------------------------

// A start while the caller's work is open never throws that work away:
// with the debug check on it is refused, otherwise it goes on in the open
// transaction; either way both writes reach the file with the one commit.
TEST_F(DBTest, StartTransactionWhileItsWorkIsOpenKeepsTheWork) {
    MakeTables();
    auto db = OpenProbe(File);
    // The switch is static and holds for all connections of the process, so its value is put back
    // at the end.
    const bool saved = TDB::NestedStartRaises;
    for (const bool raises : {false, true}) {
        TDB::NestedStartRaises = raises;
        // Empties the table in a transaction of its own, so that each pass ends with just the rows
        // 1 and 2.
        db->ExecWriteSQL(1, QStringLiteral("delete from T"), false);
        db->StartTransaction(1);
        db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), true);
        if (raises)
            EXPECT_THROW(db->StartTransaction(1), ENestedTransaction);
        else
            EXPECT_NO_THROW(db->StartTransaction(1));
        EXPECT_TRUE(db->InTransaction(1));
        db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (2)"), true);
        db->CommitTransaction(1);
        EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select ID from T order by ID")), "1,2") << raises;
    }
    TDB::NestedStartRaises = saved;
    // Both passes log the nested start, the refused one and the one that goes on. RingCount
    // includes repeats, so two equal lines folded into one would still count as 2.
    EXPECT_GE(RingCount(QStringLiteral("#%1 StartTr nested").arg(db->LogNo())), 2);
}

// What a failed statement left open is the work of an operation that did
// not finish: the next start rolls it back.
TEST_F(DBTest, StartTransactionAfterAFailedStatementRollsTheLeftoverBack) {
    MakeTables();
    auto db = OpenProbe(File);
    db->StartTransaction(1);
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), true);
    // Too large for the column: refused as the statement runs.
    EXPECT_ANY_THROW(db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (:P0)"), qint64(1) << 40, true));
    // The failed insert leaves the transaction open with row 1 in it, and the start on the next
    // line is what rolls it back. Without a failed statement the same start would have kept the
    // row, as in the test before this one.
    EXPECT_TRUE(db->InTransaction(1));
    db->StartTransaction(1);
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (3)"), true);
    db->CommitTransaction(1);
    // Row 1 went with the leftover transaction, so only the row of the new one is in the file.
    EXPECT_EQ(db->ReadFieldAsCommaString(QStringLiteral("select ID from T")), "3");
}

TEST_F(DBTest, CommitWithoutATransactionStillCallsOnCommitTransaction) {
    MakeTables();
    auto db = OpenProbe(File);
    std::vector<TObject*> senders;
    db->OnCommitTransaction = [&](TObject* sender) { senders.push_back(sender); };
    // Nothing is active in either transaction, yet both commits succeed and call the handler. A
    // handler must therefore not take a call as proof that data changed.
    db->CommitTransaction(1);
    db->CommitTransaction(2);
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0], db.get());
    // With false as the last argument the write starts and commits by itself, which gives the
    // third call of the handler.
    db->ExecWriteSQL(2, QStringLiteral("insert into T (ID) values (:P0)"), 4, false);
    EXPECT_EQ(senders.size(), 3u);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select ID from T")), 4);
    // Rolling back what is not active is refused by the transaction.
    EXPECT_THROW(db->RollbackTransaction(2), EIBClientError);
    // Only transactions 1 and 2 exist, and another number is refused with the error of a list
    // index.
    EXPECT_THROW(db->StartTransaction(3), EListError);
}

TEST_F(DBTest, OnRollbackTransactionFollowsOnlyTheRollbackOfAnActiveTransaction) {
    MakeTables();
    auto db = OpenProbe(File);
    std::vector<TObject*> senders;
    db->OnRollbackTransaction = [&](TObject* sender) { senders.push_back(sender); };
    db->StartTransaction(1);
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (:P0)"), 5, true);
    db->RollbackTransaction(1);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], db.get());
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from T where ID=5")), 0);
    // A rollback with nothing active raises and does not call the handler, unlike a commit, which
    // calls it in the same state. The count stays at 1 through this call and the commit below.
    EXPECT_THROW(db->RollbackTransaction(1), EIBClientError);
    db->StartTransaction(1);
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (:P0)"), 6, true);
    db->CommitTransaction(1);
    EXPECT_EQ(senders.size(), 1u);
}

TEST_F(DBTest, WriteTransactionGuardCommitsOnlyWhenToldAndJoinsAnOpenOne) {
    MakeTables();
    auto db = OpenProbe(File);
    int rollbacks = 0;
    db->OnRollbackTransaction = [&](TObject*) { ++rollbacks; };
    {   // left without Commit: rolled back
        // The guard starts transaction 1 unless told otherwise, and its destructor rolls back what
        // was not committed. The write below passes true so that it stays inside and leaves the
        // commit to the guard.
        TWriteTransaction tr(*db);
        EXPECT_TRUE(tr.Owner());
        db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (:P0)"), 1, true);
    }
    EXPECT_FALSE(db->InTransaction(1));
    EXPECT_EQ(rollbacks, 1);
    EXPECT_EQ(Committed(QStringLiteral("T")), 0);
    try {   // an exception on the way out: rolled back, the error goes on
        TWriteTransaction tr(*db);
        db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (:P0)"), 2, true);
        throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(rollbacks, 2);
    EXPECT_EQ(Committed(QStringLiteral("T")), 0);
    {   // an inner guard joins: its Commit leaves the outer open; the outer commits
        TWriteTransaction outer(*db);
        db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (:P0)"), 3, true);
        {
            // The transaction is already open, so this guard joins it and is not its owner.
            // Neither its Commit nor its destructor ends the work of the outer one.
            TWriteTransaction inner(*db);
            EXPECT_FALSE(inner.Owner());
            db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (:P0)"), 4, true);
            inner.Commit();
        }
        EXPECT_TRUE(db->InTransaction(1));
        EXPECT_EQ(Committed(QStringLiteral("T")), 0);
        outer.Commit();
        EXPECT_FALSE(outer.Open());
        outer.Commit();   // a second Commit does nothing
    }
    // Rows 3 and 4 reach the file together through the outer commit, and the rollback count has
    // not moved.
    EXPECT_EQ(Committed(QStringLiteral("T")), 2);
    EXPECT_EQ(rollbacks, 2);
    {   // Rollback ends it at once; the destructor then does nothing more
        TWriteTransaction tr(*db, 2);
        db->ExecWriteSQL(2, QStringLiteral("insert into S (NAME) values ('x')"), true);
        tr.Rollback();
        EXPECT_FALSE(db->InTransaction(2));
    }
    // One more than before: Rollback counted once, and the destructor did not roll back a second
    // time.
    EXPECT_EQ(rollbacks, 3);
    EXPECT_EQ(Committed(QStringLiteral("S")), 0);
}

TEST_F(DBTest, TransactionTwoIsIndependentOfOne) {
    MakeTables();
    auto db = OpenProbe(File);
    db->StartTransaction(1);
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), true);
    // This write starts and commits transaction 2 while transaction 1 is open with a row of its
    // own. Only the row in S is in the file afterwards.
    db->ExecWriteSQL(2, QStringLiteral("insert into S (NAME) values ('two')"), false);
    EXPECT_EQ(Committed(QStringLiteral("S")), 1);
    EXPECT_EQ(Committed(QStringLiteral("T")), 0);
    EXPECT_TRUE(db->InTransaction(1));
    EXPECT_FALSE(db->InTransaction(2));
    db->RollbackTransaction(1);
    // Each pool has its full size although only one statement was run in it.
    EXPECT_EQ(db->FWriteSQLs[0].size(), size_t(TDB::WritePool1Size));
    EXPECT_EQ(db->FWriteSQLs[1].size(), size_t(TDB::WritePool2Size));
}

// --- AI tool calls -----------------------------------------------------------

TEST_F(DBTest, AIToolCallOwnsTheTransactions) {
    MakeTables();
    auto db = OpenProbe(File);
    // An ID is recorded only during a call. If this one were kept, the list checked after
    // AIBeginCall would not be empty.
    db->AIAddCreated(99); // outside a call: not recorded
    EXPECT_NO_THROW(db->AICheckContainerCreate());
    db->AIBeginCall();
    EXPECT_TRUE(db->AICallActive());
    EXPECT_TRUE(db->AICreatedIDs().empty());

    // The write transaction is handed out not yet started, and the caller starts it on the object
    // itself, because StartTransaction of the connection is refused during a call. The read
    // transaction below comes already active.
    TIBTransaction* write = db->AIWriteTransaction();
    EXPECT_FALSE(write->Active());
    write->StartTransaction();
    TIBTransaction* read = db->AIReadTransaction();
    EXPECT_TRUE(read->Active());

    // Runs a step that must raise EAICallTransaction with exactly this text. An exception of
    // another type is not caught here and fails the test.
    const auto refused = [&](const std::function<void()>& step, const char* text) {
        try {
            step();
            ADD_FAILURE() << "not refused: " << text;
        } catch (const EAICallTransaction& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(text));
        }
    };
    const char* const owned = "The transactions of this connection belong to the running AI tool call";
    refused([&] { db->StartTransaction(1); }, owned);
    refused([&] { db->CommitTransaction(1); }, owned);
    refused([&] { db->RollbackTransaction(1); }, owned);
    // False asks for a transaction of its own and is refused. The same kind of write with true,
    // further down, joins the transaction of the call and is allowed.
    refused([&] { db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (9)"), false); }, owned);
    refused([&] { db->AIBeginCall(); }, "An AI tool call is already running on this connection");
    try {
        db->AICheckContainerCreate();
        ADD_FAILURE() << "container creation not refused";
    } catch (const EAIContainerCreate& e) {
        EXPECT_EQ(e.Message(), "An AI tool call does not create containers");
    }
    // The refusals left the pipeline's transaction as it was.
    EXPECT_TRUE(write->Active());
    EXPECT_TRUE(db->AICallActive());

    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), true);
    db->AIAddCreated(1);
    db->AIAddCreated(2);
    std::vector<qint64> ids = db->AICreatedIDs();
    EXPECT_EQ(ids, (std::vector<qint64>{1, 2}));
    ids.push_back(3); // a copy
    EXPECT_EQ(db->AICreatedIDs().size(), 2u);
    // Committed on the transaction object, since CommitTransaction of the connection stays refused
    // until AIEndCall.
    write->Commit();
    EXPECT_EQ(Committed(QStringLiteral("T")), 1);
    db->AIEndCall();
    EXPECT_FALSE(db->AICallActive());

    db->StartTransaction(1);
    db->RollbackTransaction(1);
    db->AIBeginCall();
    // A new call begins with an empty list; the IDs 1 and 2 of the first call must not count as
    // its own.
    EXPECT_TRUE(db->AICreatedIDs().empty());
    db->AIEndCall();
}

// --- Users and access ------------------------------------------------------

TEST_F(DBTest, RightsWithAndWithoutAUsersRow) {
    MakeTables();
    auto db = OpenProbe(File);
    // Without a row in USERS the connection gets no rights at all, and both IDs read as 0.
    EXPECT_EQ(db->Rights(), NoDBRights());
    EXPECT_EQ(db->UserID(), 0);
    EXPECT_EQ(db->idDB(), 0);
    // The row carries the user name OpenProbe logs in with. The masks are written as signed
    // numbers, since the column has no unsigned type.
    db->ExecSQLStrings(
        1,
        QStringLiteral("insert into USERS (IDUSER, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, "
                       "FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON) values (3, 'SYSDBA', 4, "
                       "-1, -9223372036854775807, 1, 1, 0, 1);\n"
                       "insert into DBPARAMS (ID) values (123456);\n"),
        false, false);
    // Not-found reads are asked again; the rights stay until reset.
    EXPECT_EQ(db->UserID(), 3);
    EXPECT_EQ(db->idDB(), 123456);
    // Rights was asked before the row existed and that answer is kept, so the mask is still 0. The
    // user ID and the database ID were not found then and are read again, which is why they are
    // already right above.
    EXPECT_EQ(db->UserMask(), 0u);
    db->ResetRights();
    EXPECT_EQ(db->UserMask(), 4u);
    // The stored -9223372036854775807 is read as an unsigned pattern: 2 to the power of 64 less
    // that number is 2 to the power of 63 plus 1, so the top and the lowest bit are set.
    EXPECT_EQ(db->WriteAccessMask(), quint64(0x8000000000000001ull));
    EXPECT_TRUE(db->FullAccess());
    EXPECT_FALSE(db->CategoryReadOnly());
    EXPECT_TRUE(db->ContFieldReadOnly());
    EXPECT_FALSE(db->NoteIconReadOnly());

    // Found values are cached until the next Open.
    db->ExecWriteSQL(1, QStringLiteral("update DBPARAMS set ID=5"), false);
    EXPECT_EQ(db->idDB(), 123456);
    // This replaces only the kept value, not the row. After the reopening below the ID is 5, as
    // the update stored it, and not 77.
    db->SetidDB(77);
    EXPECT_EQ(db->idDB(), 77);
    // Making the line asks the database nothing: "multi" stays "?" until NetworkDB has been called
    // once.
    EXPECT_EQ(db->DiagInfo(), "db=local enc=0 conn=1 multi=? user=3");
    EXPECT_FALSE(db->NetworkDB());
    EXPECT_EQ(db->DiagInfo(), "db=local enc=0 conn=1 multi=0 user=3");
    // Taken before Close, because closing clears the name.
    const QString path = db->DatabaseName();
    db->Close();
    // Closing keeps what was learned about the database, so a report made afterwards still shows
    // it. Only the next Open forgets it.
    EXPECT_EQ(db->DiagInfo(), "db=local enc=0 conn=0 multi=0 user=3");
    db->Open(path);
    EXPECT_EQ(db->DiagInfo(), "db=local enc=0 conn=1 multi=? user=?");
    EXPECT_EQ(db->idDB(), 5);
}

TEST_F(DBTest, NewItemMasksOfALocalFile) {
    auto db = OpenProbe(File);
    // The choices of the item editor are set to values that would show in the result; for a local
    // file they must have no effect, and both masks stay full.
    SetItemEditorLastReadAccess(0x6);
    SetItemEditorLastReadOnly(true);
    quint64 read = 0, write = 0;
    db->GetNewItemAccess(read, write);
    EXPECT_EQ(read, ~quint64(0));
    EXPECT_EQ(write, ~quint64(0));
    db->SetNewItemAccess(0x3, 0x1);
    db->GetNewItemAccess(read, write);
    EXPECT_EQ(read, 0x3u);
    EXPECT_EQ(write, 0x1u);
    db->Close();
    db->GetNewItemAccess(read, write);
    EXPECT_EQ(read, 0x3u);
    // Masks set by hand outlast Close but not the next Open, which goes back to all bits.
    db->Open(File.Path());
    db->GetNewItemAccess(read, write);
    EXPECT_EQ(read, ~quint64(0));
    EXPECT_EQ(write, ~quint64(0));
    SetItemEditorLastReadAccess(~quint64(0));
    SetItemEditorLastReadOnly(false);
}

TEST_F(DBTest, ErrorReportsCarryTheLineOfTheChosenConnection) {
    auto db = OpenProbe(File);
    // The line has its database part only while a main window is there.
    TMainWindowContextHook window;
    window.CurrentModule = [] { return 1; };
    SetMainWindowContextHook(window);
    SetDiagInfoDatabase(db.get());
    EXPECT_TRUE(ErrorContextLine().contains(QStringLiteral(" db=local enc=0 conn=1 multi=? user=? ")))
        << ErrorContextLine().toStdString();
    // The destroyed connection must take itself out of the error report, or the next report would
    // read an object that is gone. With no connection left the line says "db=-".
    db.reset();
    EXPECT_TRUE(ErrorContextLine().contains(QStringLiteral(" db=- "))) << ErrorContextLine().toStdString();
    SetDiagInfoDatabase(nullptr);
    SetMainWindowContextHook({});
}

TEST(DBNames, ClientLibraryIsLookedForInTheProgramFolderFirst) {
    // The folder is returned with its closing slash.
    EXPECT_EQ(ClientLibraryFolder(), QCoreApplication::applicationDirPath() + u'/');
}

// --- Clones, losses and closing --------------------------------------------

TEST_F(DBTest, CloneHasItsOwnTransactionsAndNumber) {
    MakeTables();
    auto db = OpenProbe(File);
    // Set before cloning, so the checks below can tell a copied password and cipher from default
    // ones.
    db->SetPassword(QByteArray("secret"), craDES_Triple);
    auto clone = CloneDB(*db);
    EXPECT_GT(clone->LogNo(), db->LogNo());
    EXPECT_TRUE(clone->Connected());
    EXPECT_EQ(clone->DatabaseName(), db->DatabaseName());
    EXPECT_EQ(clone->DBParams().Lines(), db->DBParams().Lines());
    EXPECT_EQ(clone->Password(), "secret");
    EXPECT_EQ(clone->CryptoAlg(), craDES_Triple);
    EXPECT_EQ(clone->LogPrefix(), QStringLiteral("#%1 ").arg(clone->LogNo()));
    EXPECT_TRUE(RingHas(QStringLiteral("#%1 Open").arg(clone->LogNo())));

    clone->StartTransaction(1);
    clone->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), true);
    // The original connection does not see the open work of its clone, but it sees the row right
    // after the commit. Its reads must therefore not stay in a view of the data begun earlier.
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from T")), 0);
    clone->CommitTransaction(1);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from T")), 1);
    EXPECT_NE(clone->DB()->Handle(), db->DB()->Handle());

    db->SetPassword(QByteArray(), craRijndael_128);
    // The clone has its own handle, so destroying it must leave the original connected.
    clone.reset();
    EXPECT_TRUE(db->Connected());
}

TEST_F(DBTest, LostConnectionWithoutHandlerReopensOnTheNextRead) {
    auto db = OpenProbe(File);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select 1 from RDB$DATABASE")), 1);
    TStatusVector lost = LostVector();
    try {
        // Call receives a failing result, here 7, together with the vector that names the loss. It
        // marks the connection as lost, and since no handler is set it raises the error.
        db->DB()->Call(7, true, lost);
        FAIL() << "the loss did not raise";
    } catch (const EIBInterBaseError& e) {
        EXPECT_EQ(e.IBErrorCode(), isc_lost_db_connection_code);
    }
    EXPECT_TRUE(db->Lost());
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->LossCount(), 1);
    // The loss itself does not reopen anything; that waits for the next read or StartTransaction.
    EXPECT_FALSE(RingHas(QStringLiteral("#%1 Reopen").arg(db->LogNo())));
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select 1 from RDB$DATABASE")), 1);
    EXPECT_TRUE(RingHas(QStringLiteral("#%1 Reopen").arg(db->LogNo())));
    EXPECT_FALSE(db->Lost());
    EXPECT_TRUE(db->Connected());

    // StartTransaction reopens as well; an orderly close is no loss.
    db->DB()->ForceClose();
    EXPECT_TRUE(db->Lost());
    db->StartTransaction(1);
    EXPECT_TRUE(db->Connected());
    db->RollbackTransaction(1);
    db->Close();
    EXPECT_FALSE(db->Lost());
    // The two losses are the one given to Call and the ForceClose. The Close in between was asked
    // for and does not count.
    EXPECT_EQ(db->LossCount(), 2);
}

TEST_F(DBTest, ConnectionWithAHandlerIsLeftToIt) {
    auto db = OpenProbe(File);
    int calls = 0;
    db->DB()->OnConnectionLost = [&](TObject*) { ++calls; };
    // With a handler set, the log lines of the connection carry no number. That is why the check
    // below looks for a bare "Reopen".
    EXPECT_EQ(db->LogPrefix(), QString());
    TStatusVector lost = LostVector();
    // The handler takes over the reporting: the result 7 comes back to the caller instead of an
    // exception, although raising was asked for.
    EXPECT_EQ(db->DB()->Call(7, true, lost), 7);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(db->Lost());
    // The handler did not reopen the connection, and with a handler in place a read does not do so
    // by itself, so it fails.
    EXPECT_ANY_THROW(db->ReadFieldAsInteger(QStringLiteral("select 1 from RDB$DATABASE")));
    EXPECT_FALSE(RingHas(QStringLiteral("Reopen")));
    EXPECT_FALSE(db->Connected());
}

TEST_F(DBTest, WriteDuringALossIsReportedNotLost) {
    MakeTables();
    auto db = OpenProbe(File);
    int reconnects = 0, commits = 0;
    // This handler reopens at once, so after the loss the connection looks healthy while the row
    // written before it is gone.
    db->DB()->OnConnectionLost = [&](TObject*) {
        ++reconnects;
        db->DB()->Open();
    };
    db->OnCommitTransaction = [&](TObject*) { ++commits; };
    db->StartTransaction(1);
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), true);
    TStatusVector lost = LostVector();
    EXPECT_EQ(db->DB()->Call(7, true, lost), 7);
    EXPECT_EQ(reconnects, 1);
    EXPECT_TRUE(db->Connected());
    EXPECT_FALSE(db->Lost());
    try {
        // The insert belonged to the old connection. Without this error the commit would seem to
        // succeed on the new one, and the caller would take the row as stored.
        db->CommitTransaction(1);
        FAIL() << "the lost write was not reported";
    } catch (const EIBInterBaseError& e) {
        EXPECT_EQ(e.IBErrorCode(), isc_lost_db_connection_code);
        EXPECT_EQ(e.Message(), "connection lost to database");
    }
    // The commit handler must not run for work that did not reach the file.
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(Committed(QStringLiteral("T")), 0);

    // The next transaction is an ordinary one again.
    db->StartTransaction(1);
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (2)"), true);
    db->CommitTransaction(1);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(Committed(QStringLiteral("T")), 1);
    // A loss outside a write transaction reports nothing at the next commit.
    EXPECT_EQ(db->DB()->Call(7, true, lost), 7);
    db->CommitTransaction(1);
    EXPECT_EQ(commits, 2);
    // A single write after a loss runs in a transaction started afterwards.
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (3)"), false);
    EXPECT_EQ(commits, 3);
    // Rows 2 and 3 are in the file; row 1 went with the first loss.
    EXPECT_EQ(Committed(QStringLiteral("T")), 2);
}

TEST_F(DBTest, CloseAndDestroyOfARemovedFileDoNotRaise) {
    MakeTables();
    const QString moved = File.Path() + QStringLiteral(".moved");
    {
        auto db = OpenProbe(File);
        EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select 1 from RDB$DATABASE")), 1);
        db->StartTransaction(1);
        db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), true);
        db->SetPassword(QByteArray("pw"), craBlowfish);
        // The file is moved away under an open connection with uncommitted work, so its path leads
        // nowhere when Close runs. Close must still finish and clear the name, the password and
        // the lost state.
        ASSERT_TRUE(QFile::rename(File.Path(), moved));
        EXPECT_NO_THROW(db->Close());
        EXPECT_FALSE(db->Connected());
        EXPECT_EQ(db->DatabaseName(), QString());
        EXPECT_TRUE(db->Password().isEmpty());
        EXPECT_FALSE(db->Lost());
        // It opens again, on the file where it is now.
        db->Open(moved);
        // The insert was not committed, so the moved file holds no row.
        EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from T")), 0);
        // Leaves a transaction open while the file changes its place once more, so the destructor
        // meets the same state as Close did.
        db->StartTransaction(1);
        ASSERT_TRUE(QFile::rename(moved, File.Path()));
        // The destructor closes the same way.
    }
    auto db = OpenProbe(File);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from T")), 0);
    ASSERT_TRUE(QFile::rename(File.Path(), moved));
    EXPECT_NO_THROW(db.reset());
    // Moved back so that the fixture finds its file where it made it.
    ASSERT_TRUE(QFile::rename(moved, File.Path()));
}

// A SQL log that cannot be written is said once and never fails the
// database work; a minute later it is tried again.
TEST_F(DBTest, DatabaseCallsGoOnWhenTheSQLLogCannotBeWritten) {
    MakeTables();
    std::vector<vexatest::FaultyFolder::TFault> faults{vexatest::FaultyFolder::TFault::Unwritable};
    // Without a file system of its own, a full one would limit the engine's files too.
    if (vexatest::FaultyFolder::CanMount()) faults.push_back(vexatest::FaultyFolder::TFault::Full);
    const QString logs = LogsDir;
    qint64 offset = 0;
    const QDateTime start = QDateTime::currentDateTime();
    // The clock is moved through offset, so the wait for the retry takes no real time. The
    // function holds offset by reference and must be taken out before offset goes out of scope.
    SetLogClockForTesting([&offset, start] { return start.addMSecs(offset); });
    for (const auto fault : faults) {
        ResetSQLLogForTesting();
        vexatest::TempFolder parent;
        vexatest::FaultyFolder folder(parent, fault);
        LogsDir = folder.Path();
        QStringList diagnostics;
        // The sink may be called from another thread than the test, so the list is written and
        // read under this lock.
        std::mutex lock;
        SetDiagnosticSink([&](const QString& component, const QString& text) {
            std::lock_guard guard(lock);
            diagnostics << component + QStringLiteral(": ") + text;
        });
        // Only now are full logs on, after the folder was set, so that the log goes to the
        // unwritable place from its first line.
        Settings::Sync::FullLogs.Set(true);
        auto db = OpenProbe(File);
        EXPECT_NO_THROW({
            db->StartTransaction(1);
            db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), true);
            db->CommitTransaction(1);
            EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from T")), 1);
        }) << folder.How();
        {
            std::lock_guard guard(lock);
            // Several steps were logged by now, yet the failure is reported just once.
            ASSERT_EQ(diagnostics.size(), 1) << folder.How() << ": " << diagnostics.join(u'|').toStdString();
            EXPECT_TRUE(diagnostics[0].contains(QStringLiteral("SQL"))) << diagnostics[0].toStdString();
        }
        folder.Heal();
        // Moves the clock past the waiting time. Before that the log is not tried again, even
        // though the folder can be written now.
        offset += TLog::RetryMilliseconds;
        EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from T where ID = 1")), 1);
        db->Close();
        ResetSQLLogForTesting(); // closes and packs the log
        const QStringList files = QDir(folder.Path()).entryList({QStringLiteral("SQL_*")}, QDir::Files);
        EXPECT_EQ(files.size(), 1) << folder.How() << ": " << files.join(u' ').toStdString();
        // The sink refers to the list and the lock of this pass, so it must be removed before they
        // are destroyed.
        SetDiagnosticSink({});
        Settings::Sync::FullLogs.Set(false);
        LogsDir = logs;
        // Empties the table so that the next pass again finds exactly one row.
        ExecuteImmediate(*File.Attach(), QStringLiteral("delete from T"));
        offset += 2000;
    }
    SetLogClockForTesting({});
}

TEST_F(DBTest, CloseInOrderLogsAndCanOpenAgain) {
    MakeTables();
    auto db = OpenProbe(File);
    db->StartTransaction(1);
    // The row is still uncommitted when Close comes, and Close rolls it back: the count after
    // reopening is 0.
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), true);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select 1 from RDB$DATABASE")), 1);
    db->Close();
    EXPECT_TRUE(RingHas(QStringLiteral("#%1 Close").arg(db->LogNo())));
    EXPECT_FALSE(db->Lost());
    EXPECT_EQ(db->LossCount(), 0);
    EXPECT_FALSE(db->InTransaction(1));
    db->Open(File.Path());
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from T")), 0);
}

// --- The I/O-error retry -----------------------------------------------------

TEST_F(DBTest, ReadPreparationFailingWithAnIOErrorIsRepeatedOnceAfterAWait) {
    CountingScope counting;
    auto db = OpenProbe(File);
    int failures = 1;
    // A result of 0 lets the real call run, and another value is returned as its failure. With
    // failures at 1 the first preparation fails and the second goes through.
    counting.Lib().Fail = [&](const char* entry, ISC_STATUS* status) -> ISC_STATUS {
        if (std::strcmp(entry, "isc_dsql_prepare") != 0 || failures == 0) return 0;
        --failures;
        return FillIOError(status);
    };
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select 3 from RDB$DATABASE")), 3);
    // The read waits before its second try. The 50 milliseconds allow for the coarse timing of
    // sleeping and measuring.
    EXPECT_GE(timer.elapsed(), TDB::IOErrorRetryMilliseconds - 50);
    EXPECT_EQ(counting.Lib().Count("isc_dsql_prepare"), 2);
    EXPECT_TRUE(RingHas(QStringLiteral("#%1 Error I/O error during \"read\" operation for file \"test.vexa\"")
                            .arg(db->LogNo())));

    // Any other error propagates at once.
    failures = 0;
    counting.Lib().Fail = [&](const char* entry, ISC_STATUS* status) -> ISC_STATUS {
        return std::strcmp(entry, "isc_dsql_prepare") == 0 ? FillOtherError(status) : 0;
    };
    timer.restart();
    EXPECT_THROW(db->ReadFieldAsInteger(QStringLiteral("select 4 from RDB$DATABASE")), EIBInterBaseError);
    // Two preparations were counted before, and this error adds one. A second try would have made
    // it 4.
    EXPECT_EQ(counting.Lib().Count("isc_dsql_prepare"), 3); // no second try
}

TEST_F(DBTest, ReadExecutionFailingTwiceWithAnIOErrorPropagates) {
    CountingScope counting;
    auto db = OpenProbe(File);
    // Each execution fails here, so the single repetition is used up and the error has to reach
    // the caller.
    counting.Lib().Fail = [&](const char* entry, ISC_STATUS* status) -> ISC_STATUS {
        return std::strcmp(entry, "isc_dsql_execute2") == 0 ? FillIOError(status) : 0;
    };
    QElapsedTimer timer;
    timer.start();
    try {
        db->ExecReadSQL(QStringLiteral("select 3 from RDB$DATABASE"));
        FAIL() << "the second failure did not propagate";
    } catch (const EIBInterBaseError& e) {
        EXPECT_TRUE(e.Message().startsWith("I/O error"));
    }
    EXPECT_GE(timer.elapsed(), TDB::IOErrorRetryMilliseconds - 50);
    EXPECT_EQ(counting.Lib().Count("isc_dsql_execute2"), 2);
    // Both failures are logged with the same text and may share one ring line, so RingHas would
    // not show that there were two.
    EXPECT_EQ(RingCount(QStringLiteral("#%1 Error I/O error during \"read\" operation for file \"test.vexa\"")
                            .arg(db->LogNo())),
              2);
    // With the hook gone the same text runs normally, so the failed tries left no unusable
    // statement in the pool.
    counting.Lib().Fail = nullptr;
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select 3 from RDB$DATABASE")), 3);
}

TEST_F(DBTest, StepsGoToTheSQLLogWithTheConnectionNumber) {
    MakeTables();
    auto db = OpenProbe(File);
    const QString n = QStringLiteral("#%1 ").arg(db->LogNo());
    EXPECT_TRUE(RingHas(n + "Open"));
    // This one call goes through all four steps checked below, as it starts, prepares, executes
    // and commits on its own.
    db->ExecWriteSQL(1, QStringLiteral("insert into T (ID) values (1)"), false);
    EXPECT_TRUE(RingHas(n + "Exec insert into T (ID) values (1)"));
    EXPECT_TRUE(RingHas(n + "Prep insert into T (ID) values (1)"));
    EXPECT_TRUE(RingHas(n + "StartTr"));
    EXPECT_TRUE(RingHas(n + "CommitTr"));
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select ID from T")), 1);
    EXPECT_TRUE(RingHas(n + "Prep select ID from T"));
}

} // namespace
