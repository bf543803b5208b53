// The program database object on real embedded databases: creation (with
// the portable detour and a failing script), the version list, event
// alerts from another connection, and the rights of other logins.
#include "core/db/schema/Database.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/ItemServices.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/Schema.h"
#include "core/db/schema/Upgrade.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCalendar.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsItems.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "core/db/schema/tests/ProbeRun.h"
#include "testing/TestSupport.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <tuple>
#include <csignal>
#include <unistd.h>

namespace {

using vexatest::ProcessFor;
using vexatest::ProcessUntil;

using vexatest::TempFolder;

// The login goes in without a password, and the object comes back already connected, so a caller
// can query it at once. A failure to open ends as an exception here, not as a null pointer.
std::unique_ptr<TDatabase> OpenAs(const QString& path, const QString& login = QStringLiteral("SYSDBA")) {
    auto db = std::make_unique<TDatabase>();
    // Connected as the connection object does, without the program's checks.
    db->DBParams().Assign(QStringList{QStringLiteral("user_name=") + login});
    // The cast picks the one-argument Open of TDB. The five-argument Open of TDatabase checks the
    // file, may ask questions and writes defaults such as the version list, which would change
    // what the tests want to look at.
    static_cast<TDB&>(*db).Open(path);
    return db;
}

// A database object whose creation script breaks halfway.
class TBrokenScriptDatabase : public TDatabase {
protected:
    // Swaps one script, To266Script, for a statement the SQL parser refuses because the column
    // list is cut off by the semicolon. Other script names still go to the base class, so a
    // creation does real work with the file before or around the failure.
    QString CreationScript(const QString& name) const override {
        if (name == QLatin1String("To266Script")) return QStringLiteral("create table BROKEN (;");
        return TDatabase::CreationScript(name);
    }
};

// Fixture for tests that make files of their own. It points the global LogsDir into a temporary
// folder and puts back both globals it saves: LogsDir is saved in SetUp, DataDir already by its
// member initialiser. A test may therefore change DataDir and PortableMode freely and leave the
// restoring to TearDown.
class DatabaseCreateTest : public ::testing::Test {
protected:
    void SetUp() override {
        FOldLogs = LogsDir;
        LogsDir = FFolder.Path() + u'/';
        // Starts from false so that a test can tell that CreateDatabase set it: the first test
        // expects true afterwards.
        Settings::Files::FileClosed.Set(false);
    }
    void TearDown() override {
        LogsDir = FOldLogs;
        // Set to false outright, not to a saved value, so a test that turns portable mode on
        // cannot pass it on to the next one.
        PortableMode = false;
        DataDir = FOldData;
    }
    TempFolder FFolder;
    QString FOldLogs;
    QString FOldData = DataDir;
};

TEST_F(DatabaseCreateTest, aNewFileIsAProgramDatabaseLeftClosed) {
    const QString path = FFolder.File(QStringLiteral("new.vexa"));
    // Set to the opposite of what is expected below, so the later EXPECT_FALSE proves that the
    // creation cleared the backup error and did not just find it clear.
    Settings::Backup::Error.Set(true);
    TDatabase created;
    created.CreateDatabase(path);
    EXPECT_FALSE(created.Connected());
    // The number the object keeps after closing has to be the one stored in the file; it is
    // compared with DBParams.ID further down, once the file is open again.
    EXPECT_GE(created.idDB(), 1);
    EXPECT_TRUE(Settings::Files::FileClosed.Get());
    EXPECT_FALSE(Settings::Backup::Error.Get());

    auto db = OpenAs(path);
    // Count, lowest and highest number are read together: 73 icons numbered from 0 to 72 leave no
    // gap, as long as no number is used twice.
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons")), 73);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select min(idNoteIcon) from NoteIcons")), 0);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select max(idNoteIcon) from NoteIcons")), 72);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select ID from DBParams")), created.idDB());
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select DBVersion from DBParams")), 422);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select DBSubVersion from DBParams")), 0);
    // The version 26.6 step ran: the AI tables are there.
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral(
                  "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('AIJOURNAL','AIUSERS')")),
              2);
}

// The shape of a file as the catalogue tells it, in the lines of
// fixtures/Schema266.txt: a column's type by its domain or as declared.
QStringList CatalogueShape(TDB& db) {
    QStringList shape;
    // One row per column of the user tables; views are left out by their non-null RDB$VIEW_BLR.
    // The length prefers characters to bytes, since a text column in a multi-byte character set
    // has a larger RDB$FIELD_LENGTH than its declared size. A null flag on the column itself wins
    // over that of its domain. The order by table and position matters, because the shape test
    // later compares column order.
    TSQL* q = db.ExecReadSQL(QStringLiteral(
        "select trim(rf.RDB$RELATION_NAME), trim(rf.RDB$FIELD_NAME), trim(rf.RDB$FIELD_SOURCE), f.RDB$FIELD_TYPE, "
        "coalesce(f.RDB$FIELD_SUB_TYPE,0), coalesce(f.RDB$CHARACTER_LENGTH,f.RDB$FIELD_LENGTH), "
        "coalesce(f.RDB$FIELD_PRECISION,0), coalesce(f.RDB$FIELD_SCALE,0), coalesce(rf.RDB$NULL_FLAG,f.RDB$NULL_FLAG,0) "
        "from RDB$RELATION_FIELDS rf join RDB$FIELDS f on f.RDB$FIELD_NAME=rf.RDB$FIELD_SOURCE join RDB$RELATIONS r on "
        "r.RDB$RELATION_NAME=rf.RDB$RELATION_NAME where coalesce(r.RDB$SYSTEM_FLAG,0)=0 and r.RDB$VIEW_BLR is null "
        "order by rf.RDB$RELATION_NAME, rf.RDB$FIELD_POSITION"));
    while (!q->Eof()) {
        const QString source = q->Fields(2).AsString();
        QString type = source;
        // Firebird makes a domain of its own, named RDB$ and a number, for a column declared with
        // a plain type. Such a name says nothing about the type and differs between files, so the
        // type is rebuilt from the catalogue codes. A column on a named domain keeps the domain's
        // name as its type and gets no NOT NULL suffix.
        if (source.startsWith(QLatin1String("RDB$"))) {
            const int ft = q->Fields(3).AsInteger(), sub = q->Fields(4).AsInteger(), len = q->Fields(5).AsInteger(),
                      prec = q->Fields(6).AsInteger(), scale = q->Fields(7).AsInteger();
            switch (ft) {
            case 7: type = QStringLiteral("SMALLINT"); break;
            case 8: type = QStringLiteral("INTEGER"); break;
            case 16: type = QStringLiteral("BIGINT"); break;
            case 10: type = QStringLiteral("FLOAT"); break;
            case 27: type = QStringLiteral("DOUBLE PRECISION"); break;
            case 35: type = QStringLiteral("TIMESTAMP"); break;
            case 12: type = QStringLiteral("DATE"); break;
            case 13: type = QStringLiteral("TIME"); break;
            case 14: type = QStringLiteral("CHAR(%1)").arg(len); break;
            case 37: type = QStringLiteral("VARCHAR(%1)").arg(len); break;
            case 261: type = QStringLiteral("BLOB SUB_TYPE %1").arg(sub); break;
            // A code outside the list still gives a line, for example TYPE23, so an unexpected
            // type shows up as a difference with its number in it.
            default: type = QStringLiteral("TYPE%1").arg(ft);
            }
            // Exact numerics are stored as scaled integers, so the integer name found above has to
            // be replaced. A BIGINT with subtype 1, precision 18 and scale -4 becomes
            // NUMERIC(18,4); subtype 2 gives DECIMAL. A negative scale with subtype 0 counts as
            // NUMERIC too.
            if ((ft == 7 || ft == 8 || ft == 16) && (scale < 0 || sub == 1 || sub == 2))
                type = QStringLiteral("%1(%2,%3)").arg(sub == 2 ? "DECIMAL" : "NUMERIC").arg(prec).arg(-scale);
            if (q->Fields(8).AsInteger()) type += QStringLiteral(" NOT NULL");
        }
        shape << QStringLiteral("COLUMN %1.%2 %3").arg(q->Fields(0).AsString(), q->Fields(1).AsString(), type);
        q->Next();
    }
    // The statement object is closed but not deleted here: the function only borrows what
    // ExecReadSQL hands out.
    q->Close();
    // The other kinds of objects are compared by name alone, so a changed trigger or procedure
    // body does not show in the shape. The domain query leaves out names starting with RDB$, the
    // generated ones, whose numbers depend on the order of creation.
    const struct {
        const char* Kind;
        const char* SQL;
    } named[] = {
        {"VIEW", "select trim(RDB$RELATION_NAME) from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG,0)=0 and "
                 "RDB$VIEW_BLR is not null order by 1"},
        {"TRIGGER", "select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS where coalesce(RDB$SYSTEM_FLAG,0)=0 order by 1"},
        {"PROCEDURE",
         "select trim(RDB$PROCEDURE_NAME) from RDB$PROCEDURES where coalesce(RDB$SYSTEM_FLAG,0)=0 order by 1"},
        {"GENERATOR",
         "select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS where coalesce(RDB$SYSTEM_FLAG,0)=0 order by 1"},
        {"DOMAIN", "select trim(RDB$FIELD_NAME) from RDB$FIELDS where coalesce(RDB$SYSTEM_FLAG,0)=0 and "
                   "RDB$FIELD_NAME not starting 'RDB$' order by 1"},
        {"EXCEPTION",
         "select trim(RDB$EXCEPTION_NAME) from RDB$EXCEPTIONS where coalesce(RDB$SYSTEM_FLAG,0)=0 order by 1"},
    };
    for (const auto& n : named) {
        TSQL* r = db.ExecReadSQL(QString::fromLatin1(n.SQL));
        while (!r->Eof()) {
            shape << QStringLiteral("%1 %2").arg(QLatin1String(n.Kind), r->Fields(0).AsString());
            r->Next();
        }
        r->Close();
    }
    return shape;
}

// Reads the list the shape is compared with, dropping empty lines and those starting with #. If
// the file can't be opened, the single line returned matches nothing in the catalogue, so the
// comparison fails and prints that sentence instead of passing on an empty list.
QStringList ExpectedShape266() {
    QFile file(vexatest::BuiltFile(VEXA_SCHEMA_FIXTURES) + QStringLiteral("/Schema266.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("the list of the 26.6 shape is missing")};
    QStringList lines;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
        if (!line.isEmpty() && !line.startsWith(u'#')) lines << line;
    return lines;
}

// What the file holds beyond the 26.6 shape, or lacks of it, line by line:
// a new column anywhere fails with its name.
TEST_F(DatabaseCreateTest, aNewFileHasExactlyTheShapeOfVersion266) {
    const QString path = FFolder.File(QStringLiteral("shape.vexa"));
    TDatabase created;
    created.CreateDatabase(path);
    auto db = OpenAs(path);
    // Version and subversion in one number: 422 * 1000 + 0 = 422000. A subversion other than 0
    // would make the sum differ.
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select DBVersion*1000+DBSubVersion from DBParams")), 422000);
    const QStringList expected = ExpectedShape266();
    const QStringList actual = CatalogueShape(*db);
    QStringList extra, missing;
    // The two lists are compared both ways as sets of lines. A column whose type changed appears
    // twice, once as extra with its new type and once among the lines the file lacks with its old
    // type.
    for (const QString& line : actual)
        if (!expected.contains(line)) extra << line;
    for (const QString& line : expected)
        if (!actual.contains(line)) missing << line;
    EXPECT_TRUE(extra.isEmpty()) << "not in the 26.6 shape:\n" << extra.join(u'\n').toStdString();
    EXPECT_TRUE(missing.isEmpty()) << "missing from the file:\n" << missing.join(u'\n').toStdString();
    // Each table's columns stand in the order of the list.
    QStringList expectedColumns, actualColumns;
    // Order is checked for columns alone, since the place of a column within its table is part of
    // the shape while the place of a view or trigger in the list is not. The comparison is made
    // only when both difference lists are empty; otherwise it would report the same difference a
    // second time.
    for (const QString& line : expected)
        if (line.startsWith(QLatin1String("COLUMN "))) expectedColumns << line;
    for (const QString& line : actual)
        if (line.startsWith(QLatin1String("COLUMN "))) actualColumns << line;
    // Both lists go table by table in name order.
    if (extra.isEmpty() && missing.isEmpty()) EXPECT_EQ(actualColumns, expectedColumns);
}

TEST_F(DatabaseCreateTest, aFailingScriptLeavesNoFileAndAnExistingFileIsNeverTouched) {
    const QString path = FFolder.File(QStringLiteral("broken.vexa"));
    TBrokenScriptDatabase broken;
    // The exception has to be the engine's own, passed on unchanged after the half-made file has
    // been removed.
    EXPECT_THROW(broken.CreateDatabase(path), EIBError);
    EXPECT_FALSE(QFile::exists(path));

    // The engine refuses to create over a file: that file is not this call's.
    const QString existing = FFolder.File(QStringLiteral("existing.vexa"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The inner scope matters: leaving it closes the file, so the bytes are on disk and no
        // handle is open when the creation is tried on the same name.
        f.write("keep me");
    }
    TDatabase db;
    // The kind of exception is left open here; what counts is that the call fails and the eight
    // bytes are still there when read back.
    EXPECT_ANY_THROW(db.CreateDatabase(existing));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

// Portable mode with DataDir set to the target's folder sends the creation along its other way,
// through a temporary database that is then put in place. TearDown resets both globals.
TEST_F(DatabaseCreateTest, thePortableDetourNeverReplacesAFile) {
    PortableMode = true;
    DataDir = FFolder.Path() + u'/';
    const QString path = FFolder.File(QStringLiteral("portable.vexa"));
    TDatabase db;
    db.CreateDatabase(path);
    EXPECT_TRUE(QFile::exists(path));
    // After the detour the object has to name the target, not the temporary place where the
    // database was built.
    EXPECT_EQ(db.DatabaseName(), path);
    EXPECT_EQ(OpenAs(path)->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons")), 73);

    // A file that appears under the name meanwhile stays as it is.
    const QString taken = FFolder.File(QStringLiteral("taken.vexa"));
    {
        QFile f(taken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    TDatabase second;
    EXPECT_ANY_THROW(second.CreateDatabase(taken));
    QFile f(taken);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("mine"));
    // No temporary database is left behind in the temporary folder.
    EXPECT_FALSE(QFile::exists(second.DatabaseName()) && second.DatabaseName() != taken);
}

// The files of a folder, hidden ones too.
QStringList FilesIn(const QString& folder) {
    // Hidden has to be asked for, because the work files of a creation start with a dot and
    // entryList leaves those out otherwise. Sorting by name lets the tests compare with fixed
    // lists and pick entries by index.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Whether the file opens as a whole program database.
bool IsWholeProgramDatabase(const QString& path) {
    // The four conditions look at different stages of a creation: the parameter row, the version
    // number, the icons, and the tables AIJOURNAL and AIUSERS. A file that stopped between them
    // fails at least one. A file that can't be opened leaves by an exception, which fails the
    // calling test as well.
    auto db = OpenAs(path);
    return db->ReadFieldAsInteger(QStringLiteral("select count(*) from DBParams")) == 1 &&
           db->ReadFieldAsInteger(QStringLiteral("select DBVersion from DBParams")) == 422 &&
           db->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons")) == 73 &&
           db->ReadFieldAsInteger(QStringLiteral(
               "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('AIJOURNAL','AIUSERS')")) == 2;
}

// Runs the creating probe on target; with killAtStep > 0 it is killed once
// it has reported that many steps. Answers the steps it reported.
int RunCreateProbe(const QString& target, int killAtStep, bool& done) {
    // The probe announces a step before it sends the statement, so a kill at step 1 comes around
    // the first statement, not after it. With killAtStep 0 the probe runs to its end, and done
    // tells whether its last line was seen.
    return vexatest::RunProbe({target}, "step", [](const QByteArray& line) { return line == "done"; }, killAtStep,
                              done);
}

TEST_F(DatabaseCreateTest, aCreationKilledAtAnyStepLeavesNoFileOrAWholeOne) {
    // A whole run first, for the number of steps to kill within.
    bool done = false;
    const int total = RunCreateProbe(FFolder.File(QStringLiteral("whole.vexa")), 0, done);
    ASSERT_TRUE(done);
    // The floor keeps the kill points below distinct and positive. With 40 steps they are 1, 2,
    // 10, 20, 30, 38 and 40; with very few steps total / 4 or total - 2 could fall to 0, which
    // means no kill at all.
    ASSERT_GT(total, 20);
    EXPECT_TRUE(IsWholeProgramDatabase(FFolder.File(QStringLiteral("whole.vexa"))));
    const QFileInfo made(FFolder.File(QStringLiteral("whole.vexa")));
    // Masks out the owner's bits and expects nothing to remain: neither the group nor others may
    // read or write a newly made database.
    EXPECT_EQ(made.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());

    // The points crowd at both ends: the first statements, where the file has barely begun to
    // exist, and the last ones, where it is committed, detached and about to get its real name.
    for (const int at : {1, 2, total / 4, total / 2, total * 3 / 4, total - 2, total}) {
        const QString target = FFolder.File(QStringLiteral("killed.vexa"));
        const int reached = RunCreateProbe(target, at, done);
        SCOPED_TRACE(QStringLiteral("killed at step %1 of %2").arg(reached).arg(total).toStdString());
        // At least, not exactly: the probe runs on while the kill is on its way, so more steps
        // than asked for may have been reported.
        ASSERT_GE(reached, at);
        // Nothing under the target's name, or a whole database.
        if (QFileInfo::exists(target)) {
            // Either outcome is allowed, because the kill may arrive just after the file was put
            // in place. A whole file is then removed, since CreateDatabase refuses a name that is
            // already taken.
            EXPECT_TRUE(IsWholeProgramDatabase(target));
            ASSERT_TRUE(QFile::remove(target));
        }
        // Whatever the kill left is a hidden work file, never a ".vexa" one.
        for (const QString& name : FilesIn(FFolder.Path()))
            if (name != QLatin1String("whole.vexa"))
                EXPECT_TRUE(IsCreationWorkFile(name)) << name.toStdString();
        // The next creation succeeds and takes the leftovers away.
        TDatabase next;
        next.CreateDatabase(target);
        EXPECT_TRUE(IsWholeProgramDatabase(target));
        // The exact list shows both halves of the clean-up: the work file left by the kill is
        // gone, and whole.vexa, a finished database in the same folder, was not touched.
        EXPECT_EQ(FilesIn(FFolder.Path()), (QStringList{QStringLiteral("killed.vexa"), QStringLiteral("whole.vexa")}));
        ASSERT_TRUE(QFile::remove(target));
    }
}

TEST_F(DatabaseCreateTest, workFilesAreNamedBesideTheTargetAndOnlyUnheldOnesAreRemoved) {
    const QString target = FFolder.File(QStringLiteral("test.vexa"));
    // The work file lies in the target's own folder, so its final name can be given by a rename
    // within one file system. Its name does not end in .vexa, which keeps it apart from finished
    // databases.
    const QString work = CreationWorkFileName(target);
    EXPECT_EQ(QFileInfo(work).absolutePath(), FFolder.Path());
    EXPECT_TRUE(QFileInfo(work).fileName().startsWith(QStringLiteral(".test.vexa.creating-")));
    EXPECT_FALSE(work.endsWith(QStringLiteral(".vexa")));
    EXPECT_TRUE(IsCreationWorkFile(work));
    // A hidden target (the transfer's own step) gets one leading dot, never
    // two, which the engine would read as the folder above.
    const QString hiddenWork = CreationWorkFileName(FFolder.File(QStringLiteral(".notes.new12.vexa")));
    EXPECT_TRUE(QFileInfo(hiddenWork).fileName().startsWith(QStringLiteral(".notes.new12.vexa.creating-")));
    EXPECT_TRUE(IsCreationWorkFile(hiddenWork));
    // Near misses of the pattern: a plain target, a hidden file without the creating part, an
    // empty suffix, a suffix with one character too many, a name without its leading dot, and a
    // hidden backup. Since the sweep deletes what this function accepts, a pattern that is too
    // wide would cost real files.
    for (const char* other : {"test.vexa", ".test.vexa", ".test.vexa.creating-", ".test.vexa.creating-12345678x",
                              "test.vexa.creating-1234ABCD", ".test.vexa.backup_20250101_1000.vexa"})
        EXPECT_FALSE(IsCreationWorkFile(QString::fromLatin1(other))) << other;
    // A work file that an attachment holds belongs to a creation that runs.
    vexatest::CreateEmptyDatabase(work);
    TDB held;
    held.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    held.Open(work);
    // The result counts the files removed. While the attachment is open the sweep finds the work
    // file but has to leave it, so it answers 0; after Close the same call answers 1.
    EXPECT_EQ(RemoveCreationLeftovers(FFolder.Path()), 0);
    EXPECT_TRUE(QFileInfo::exists(work));
    held.Close();
    EXPECT_EQ(RemoveCreationLeftovers(FFolder.Path()), 1);
    EXPECT_FALSE(QFileInfo::exists(work));
}

// The database objects below open copies of one database made by the scripts.
class DatabaseTest : public vexatest::SchemaTest {
protected:
    // The base SetUp comes first because it provides the file that Program opens. From then on two
    // connections share it: DB from the fixture, which acts as the other side, and Program, the
    // object being tested.
    void SetUp() override {
        vexatest::SchemaTest::SetUp();
        Program = OpenAs(DatabaseFile());
    }
    void TearDown() override {
        // The second connection ends before the base fixture is torn down, the reverse of the
        // order in SetUp.
        Program.reset();
        vexatest::SchemaTest::TearDown();
    }
    void SetVersions(const QString& text) {
        // The text is put between the quotes as it stands, so it must not contain a quote itself.
        Exec(QStringLiteral("update DBParams set DBVersions='%1' /*$NoCr*/").arg(text));
    }
    QString Versions() {
        return DB->ReadFieldAsString(QStringLiteral("select DBVersions from DBParams /*$NoCr*/"));
    }
    std::unique_ptr<TDatabase> Program;
};

TEST_F(DatabaseTest, theVersionListGetsEachProgramVersionOnce) {
    struct TCase {
        const char* stored;
        QString expected;
    };
    // AddDBVersion splits the list at commas, trims the parts, drops empty ones and joins the rest
    // with a comma and a blank. So " , 26.6.0 ," keeps one entry before the program's version is
    // appended. Repeated entries that were stored already stay: both 26.6.0 remain in the third
    // case.
    const TCase cases[] = {
        {"", ProgramVersion},
        {"26.6.0, 26.7.0", QStringLiteral("26.6.0, 26.7.0, ") + ProgramVersion},
        {"26.6.0,26.6.0", QStringLiteral("26.6.0, 26.6.0, ") + ProgramVersion},
        {" , 26.6.0 ,", QStringLiteral("26.6.0, ") + ProgramVersion},
    };
    for (const TCase& c : cases) {
        SetVersions(QString::fromLatin1(c.stored));
        Program->AddDBVersion();
        EXPECT_EQ(Versions(), c.expected) << c.stored;
        // The second call has to find the version it just added and leave the text alone, since
        // the list would otherwise grow with each opening of the file.
        Program->AddDBVersion();
        EXPECT_EQ(Versions(), c.expected) << "again: " << c.stored;
    }
    // Already there, in another case and with blanks: unchanged.
    const QString stored = QStringLiteral(" 26.5.0 ,  ") + ProgramVersion.toUpper() + QStringLiteral(" ");
    // The search ignores case and surrounding blanks, and a version that is found means no write
    // at all: the odd spacing comes back exactly, where a rewritten list would have been tidied.
    SetVersions(stored);
    Program->AddDBVersion();
    EXPECT_EQ(Versions(), stored);
}

TEST_F(DatabaseTest, connectionsAreCounted) {
    EXPECT_GE(Program->GetConnectionsCount(), 1);
}

// Counts what arrives through two member functions of different shape: one receives the event's
// name, the other takes nothing. Registered together on one object, they also show that an alert
// belongs to the receiver and the procedure, not to the receiver alone.
class TAlertReceiver : public QObject {
public:
    void Changed(const QString& name) { Names << name; }
    void Plain() { ++PlainCalls; }
    QStringList Names;
    int PlainCalls = 0;
};

// Posts the names from one EXECUTE BLOCK, so they belong to the same transaction. Firebird
// delivers posted events when that transaction commits, not when post_event runs, so a receiver
// can hear nothing before then.
void Post(TDB& db, const QStringList& names) {
    QString sql = QStringLiteral("execute block as begin ");
    for (const QString& n : names)
        sql += QStringLiteral("post_event '%1'; ").arg(n);
    db.ExecWriteSQL(1, sql + QStringLiteral("end"), false);
}

TEST_F(DatabaseTest, alertsReachTheirProceduresOnceAndNotWhileLocked) {
    TAlertReceiver receiver;
    Program->AddEventAlert(QStringLiteral("CONTACT,GROUP,NOTE"), &receiver, &TAlertReceiver::Changed);
    // The same procedure again: its first names stay; the new one is still
    // asked of the server.
    Program->AddEventAlert(QStringLiteral("TODO"), &receiver, &TAlertReceiver::Changed);
    Program->AddEventAlert(QStringLiteral("TODO"), &receiver, &TAlertReceiver::Plain);
    EXPECT_EQ(Program->AlertCount(), 2);
    EXPECT_EQ(Program->AlertNames(), (QStringList{"CONTACT", "GROUP", "NOTE", "TODO"}));
    ProcessFor(300); // the first answer after registering is not an alert

    // Another connection adds a contact group: its trigger posts "GROUP".
    Exec(QStringLiteral("insert into GroupEditView (idContact, idAccount, ReadAccess, WriteAccess, Subject) "
                        "values (900, 1, -1, -1, 'friends')"));
    ASSERT_TRUE(ProcessUntil([&] { return !receiver.Names.isEmpty(); }));
    // Keeps processing events after the first arrival, so that a second delivery of the same GROUP
    // event would be seen by the comparison below.
    ProcessFor(300);
    Post(*DB, {QStringLiteral("TODO")});
    ASSERT_TRUE(ProcessUntil([&] { return receiver.PlainCalls == 1; }));
    EXPECT_EQ(receiver.Names, QStringList{QStringLiteral("GROUP")});

    // While locked, an event is dropped and not kept for later. NOTE is posted and a full second
    // of event processing brings nothing; after unlocking, CONTACT arrives as the second name. A
    // NOTE that had merely been delayed would show up there instead.
    Program->SetLocked(true);
    Post(*DB, {QStringLiteral("NOTE")});
    ProcessFor(1000);
    EXPECT_EQ(receiver.Names, QStringList{QStringLiteral("GROUP")});
    Program->SetLocked(false);
    Post(*DB, {QStringLiteral("CONTACT")});
    ASSERT_TRUE(ProcessUntil([&] { return receiver.Names.size() == 2; }));
    EXPECT_EQ(receiver.Names.last(), QStringLiteral("CONTACT"));
}

// Closing forgets the registrations, so whoever wants alerts has to register again after each
// Open. The test also destroys a receiver that is still registered, which must not lead to a call
// on the dead object.
TEST_F(DatabaseTest, alertsGoOnAfterCloseAndOpenAndDropDestroyedReceivers) {
    auto gone = std::make_unique<TAlertReceiver>();
    TAlertReceiver kept;
    Program->AddEventAlert(QStringLiteral("NOTE"), gone.get(), &TAlertReceiver::Plain);
    Program->Close();
    EXPECT_EQ(Program->AlertCount(), 0);
    ASSERT_TRUE(Program->Open(DatabaseFile(), QStringLiteral("SYSDBA"), QString(), QString(), false));
    Program->AddEventAlert(QStringLiteral("NOTE"), &kept, &TAlertReceiver::Plain);
    Program->AddEventAlert(QStringLiteral("NOTE"), gone.get(), &TAlertReceiver::Changed);
    // Destroyed after registering and before the event, so the alert list still holds an entry for
    // it when NOTE arrives. The entry has to be skipped while kept, registered for the same name,
    // is still called.
    gone.reset();
    ProcessFor(300);
    Post(*DB, {QStringLiteral("NOTE")});
    ASSERT_TRUE(ProcessUntil([&] { return kept.PlainCalls == 1; }));
    EXPECT_EQ(Program->AlertCount(), 2); // dropped at the next registration, skipped meanwhile
}

TEST_F(DatabaseTest, grantGivesTheListAndOnlyTheAskedExtras) {
    const QString login = QStringLiteral("USER2");
    AddUser(login, 4); // row and list rights by the fixture; then as the program grants
    // Grant's last argument is true here, where the test opened transaction 1 and commits it
    // itself, and false in the quoting test below, where no transaction is opened around the call.
    Program->StartTransaction(1);
    Program->Grant(login, false, false, false, true);
    Program->CommitTransaction(1);
    // Joins the privilege letters of one login on one object without a separator. Comparing the
    // result with "S" therefore demands a single select right: a further insert right or a second
    // grant of the same right would lengthen the string.
    auto rights = [&](const QString& object) {
        return DB->ReadFieldAsString(
            QStringLiteral("select list(trim(RDB$PRIVILEGE), '') from RDB$USER_PRIVILEGES "
                           "where RDB$USER='%1' and RDB$RELATION_NAME='%2'")
                .arg(login, object));
    };
    for (const QString& line : GrantScriptLines()) {
        // The object is the last blank-separated word of a script line, so a line that ended in
        // anything else would be looked up under the wrong name.
        const QString object = line.section(u' ', -1);
        EXPECT_FALSE(rights(object).isEmpty()) << object.toStdString();
    }
    EXPECT_EQ(rights(QStringLiteral("CATEGORIES")), QStringLiteral("S"));
    EXPECT_EQ(rights(QStringLiteral("NOTEICONS")), QStringLiteral("S"));
    EXPECT_TRUE(rights(QStringLiteral("CONTACTFIELDS")).contains(u'I'));

    // Catalogue rows say what was granted; this connection under the login itself shows what the
    // engine really lets through: views can be read, the table behind them can't.
    auto user = Connect(login);
    EXPECT_GE(Int(*user, QStringLiteral("select count(*) from UserView")), 2);
    EXPECT_TRUE(Refused(*user, QStringLiteral("select count(*) from Contacts")));
    EXPECT_TRUE(Refused(*user, QStringLiteral("insert into Categories (idCategory, LastChanged, Name, Color, "
                                              "CategoryIndex) values (900, '1.1.1', 'x', 0, 9)")));
    // The file's own row: read, and the version list extended; the cipher
    // choice, the password check and the identity are the owner's.
    EXPECT_FALSE(Refused(*user, QStringLiteral("update DBParams set DBVersions=DBVersions")));
    for (const char* write : {"update DBParams set CryptoAlg=3", "update DBParams set PasswordHash=null",
                              "update DBParams set ID=5", "delete from DBParams",
                              "insert into DBParams (ID) values (7)"})
        EXPECT_TRUE(Refused(*user, QString::fromLatin1(write))) << write;
    // The login disconnects before its grants are changed and connects anew afterwards, so the
    // next checks run on a connection that began with the reduced rights.
    user.reset();

    // All rights as an older program granted them are cut back once.
    DB->ExecWriteSQL(1, QStringLiteral("GRANT ALL ON DBPARAMS TO %1").arg(login), false);
    // The result is the number of logins or grants cut back: 1 for the broad grant just made, then
    // 0, since the first call left nothing more to reduce. It can therefore be called on each
    // opening.
    EXPECT_EQ(Program->TightenParamsGrants(), 1);
    EXPECT_EQ(Program->TightenParamsGrants(), 0);
    user = Connect(login);
    EXPECT_TRUE(Refused(*user, QStringLiteral("update DBParams set CryptoAlg=3")));
    EXPECT_FALSE(Refused(*user, QStringLiteral("update DBParams set DBVersions=DBVersions")));
    user.reset();

    Program->StartTransaction(1);
    Program->Grant(login, true, false, false, true);
    Program->CommitTransaction(1);
    EXPECT_TRUE(rights(QStringLiteral("CATEGORIES")).contains(u'I'));

    // Revoke has to clear whatever the login holds, including the rights the fixture gave it
    // through AddUser, so no row of RDB$USER_PRIVILEGES may name it afterwards.
    Program->StartTransaction(1);
    Program->Revoke(login);
    Program->CommitTransaction(1);
    EXPECT_EQ(DB->ReadFieldAsInteger(
                  QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER='%1'").arg(login)),
              0);
}

TEST_F(DatabaseTest, aQuoteInALoginStaysInsideTheIdentifier) {
    EXPECT_EQ(QuotedLogin(QStringLiteral("A\"B")), QStringLiteral("\"A\"\"B\""));
    // Pasted between quotes without doubling, this name would end at its own quote, turn the rest
    // into a grant to PUBLIC and comment out what follows. The two counts below tell the cases
    // apart: PUBLIC has gained nothing, and the whole odd string stands in the catalogue as one
    // user name.
    const QString login = QStringLiteral("X\" TO PUBLIC --");
    Program->Grant(login, false, false, false, false);
    EXPECT_EQ(
        DB->ReadFieldAsInteger(QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where "
                                              "RDB$USER='PUBLIC' and RDB$RELATION_NAME='CONTACTEDITVIEW'")),
        0);
    EXPECT_GT(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where "
                                                    "RDB$USER='X\" TO PUBLIC --'")),
              0);
}

TEST_F(DatabaseTest, deletingAUserTakesItsRowsAndItsBit) {
    AddUser(QStringLiteral("FIFTH"), 16);
    const qint32 id = qint32(Int(QStringLiteral("select idUser from Users where Name='FIFTH'")));
    // The user's own row, stamped with the user by its trigger.
    Exec(*Connect(QStringLiteral("FIFTH")), QStringLiteral("insert into ParamView (ViewMode) values (0)"));
    ASSERT_EQ(Int(QStringLiteral("select count(*) from Params where idUser=%1").arg(id)), 1);
    // Contact 101 is shared by mask: 17 is 16 + 1, the new user's bit and the first user's.
    // Contact 102 carries -1, which stands for everyone and has that bit set as well, as any bit
    // is set in -1.
    Exec(QStringLiteral(
        "insert into Contacts (idContact, idAccount, ReadAccess, WriteAccess, idCreator, idEditor) "
        "values (101, 1, 17, 17, 1, 1)"));
    Exec(QStringLiteral(
        "insert into Contacts (idContact, idAccount, ReadAccess, WriteAccess, idCreator, idEditor) "
        "values (102, 1, -1, -1, 1, 1)"));

    Program->StartTransaction(1);
    // User 1 can't be deleted. The refusal comes without spoiling the open transaction, for the
    // deletion of the other user goes on in it and is committed.
    EXPECT_THROW(Program->DeleteUser(1, 1), EVexaError);
    Program->DeleteUser(id, 16);
    Program->CommitTransaction(1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Users where Name='FIFTH'")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Params where idUser=%1").arg(id)), 0);
    // 17 without bit 16 leaves 1, so the first user keeps access. The -1 of contact 102 has to
    // stay as it is: taking the bit out would give -17, which no longer means everyone.
    EXPECT_EQ(Int(QStringLiteral("select ReadAccess from Contacts where idContact=101")), 1);
    EXPECT_EQ(Int(QStringLiteral("select WriteAccess from Contacts where idContact=101")), 1);
    EXPECT_EQ(Int(QStringLiteral("select ReadAccess from Contacts where idContact=102")), -1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Users where idUser=1")), 1);

    // A login without rights on the tables fails at the first statement;
    // rolled back, the user is whole.
    AddUser(QStringLiteral("SIXTH"), 32);
    const qint32 sixth = qint32(Int(QStringLiteral("select idUser from Users where Name='SIXTH'")));
    // The connection is a temporary that lives until the end of the statement, so the login has
    // left the database again before the deletion is tried.
    Exec(*Connect(QStringLiteral("SIXTH")), QStringLiteral("insert into ParamView (ViewMode) values (0)"));
    {
        auto limited = OpenAs(DatabaseFile(), QStringLiteral("NOBODY"));
        limited->StartTransaction(1);
        EXPECT_ANY_THROW(limited->DeleteUser(sixth, 32));
        // DeleteUser leaves the transaction to its caller in failure as in success. Rolling back
        // here undoes whatever ran before the error, which the two counts of 1 confirm.
        limited->RollbackTransaction(1);
    }
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Users where idUser=%1").arg(sixth)), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Params where idUser=%1").arg(sixth)), 1);

    // A user without a bit leaves every mask as it is.
    AddUser(QStringLiteral("NOBIT"), 0);
    // Bit 0 matches no row, because BIN_AND of any mask with 0 is 0 and the scripts update only
    // rows where the result differs from 0. The mask of contact 101 is still the 1 left by the
    // first deletion.
    const qint32 nobit = qint32(Int(QStringLiteral("select idUser from Users where Name='NOBIT'")));
    Program->StartTransaction(1);
    Program->DeleteUser(nobit, 0);
    Program->CommitTransaction(1);
    EXPECT_EQ(Int(QStringLiteral("select ReadAccess from Contacts where idContact=101")), 1);
}

TEST(UserScripts, holdTheirStatementsInOrder) {
    // Fixed sizes, so that a statement lost or added in one of the lists is noticed. The same
    // numbers are checked again for the data module below and have to be changed together.
    EXPECT_EQ(DelUserScript().size(), 32);
    EXPECT_EQ(ClearAccessScript().size(), 36);
    EXPECT_EQ(UpdateTrigers().size(), 12);
    // The %d appears twice because the user's bit is needed both to clear and to select. With bit
    // 16 a mask of 17 is selected, since 17 and 16 share a bit, and becomes 1; the condition on -1
    // keeps rows open to everyone out, as they would match any bit.
    EXPECT_EQ(ClearAccessScript().first(),
              QStringLiteral("update Contacts set ReadAccess=BIN_AND(ReadAccess,BIN_NOT(%d)) "
                             "where ReadAccess<>-1 and BIN_AND(ReadAccess,%d)<>0"));
    EXPECT_EQ(ClearAccessScript().last(),
              QStringLiteral("update HistToDos set WriteAccess=BIN_AND(WriteAccess,BIN_NOT(%d)) "
                             "where WriteAccess<>-1 and BIN_AND(WriteAccess,%d)<>0"));
}

} // namespace

namespace {

// Opening: the texts the checks look for come from a small language table.
class DatabaseOpenTest : public vexatest::SchemaTest {
protected:
    // The texts stand in for the language file, short enough to be compared exactly. The fixture's
    // own connection is closed at the end, so each test opens a file nobody else uses unless it
    // calls Reconnect. The warning about a second connection of the same login is off here; the
    // tests about it turn it on themselves.
    void SetUp() override {
        vexatest::SchemaTest::SetUp();
        SetLangTexts({{80, QStringLiteral("Vexa")},
                      {93, QStringLiteral("Wrong password")},
                      {193, QStringLiteral("newer: %s %s %s.%s")},
                      {2607, QStringLiteral("older schema")},
                      {2613, QStringLiteral("newer schema")},
                      {3322, QStringLiteral("not defined")},
                      {3342, QStringLiteral("%s is not a program database")}});
        Settings::Options::DBSameUserWarning.Set(false);
        DB->Close();
    }
    void TearDown() override {
        ClearLangTexts();
        vexatest::SchemaTest::TearDown();
    }
    // Opens the fixture's file the way the program does, with its checks and questions. The data
    // argument is the data password, which is separate from the login's password; that one is left
    // empty.
    bool OpenFile(TDatabase& db, const QString& login = QStringLiteral("SYSDBA"),
                  const QString& data = QString()) {
        return db.Open(DatabaseFile(), login, QString(), data, false);
    }
    // Gives the test an owner's connection for preparing or inspecting the file. Most tests close
    // it again before OpenFile, and those about a login connected twice leave it open on purpose.
    void Reconnect() { DB = Connect(QStringLiteral("SYSDBA")); }
    vexatest::TempFolder FFolderOther;
    // Picks the message boxes out of the recorded prompts. Password and login questions are left
    // out, so a test can compare the messages shown with an exact list even when it also answers a
    // password prompt.
    QStringList BoxTexts(const TPromptAnswerer& answers) {
        QStringList texts;
        for (const TPromptAnswerer::TCall& c : answers.Calls())
            if (c.Kind == TPromptAnswerer::pkBox) texts << c.Text;
        return texts;
    }
};

TEST_F(DatabaseOpenTest, aCurrentFileOpensReadyWithItsDefaults) {
    Settings::Backup::Error.Set(true);
    TDatabase db;
    TPromptAnswerer answers;
    ASSERT_TRUE(OpenFile(db));
    EXPECT_TRUE(db.Connected());
    EXPECT_EQ(answers.Calls().size(), 0);
    EXPECT_FALSE(Settings::Backup::Error.Get());
    // The version is entered by Open itself, without a call of AddDBVersion here.
    EXPECT_TRUE(db.ReadFieldAsString(QStringLiteral("select DBVersions from DBParams /*$NoCr*/"))
                    .contains(ProgramVersion));
    // Open creates the login's settings row when there is none. Reading 1 again after the second
    // opening shows that it looks before it inserts.
    EXPECT_EQ(db.ReadFieldAsInteger(QStringLiteral("select count(*) from ParamView")), 1);
    EXPECT_GT(db.ReadFieldAsInteger(
                  QStringLiteral("select count(*) from FieldEditView where idTable=1 and idParent=1")),
              0);
    EXPECT_TRUE(db.FullAccess());
    db.Close();
    // Opening again adds nothing.
    ASSERT_TRUE(OpenFile(db));
    EXPECT_EQ(db.ReadFieldAsInteger(QStringLiteral("select count(*) from ParamView")), 1);
}

TEST_F(DatabaseOpenTest, anotherFirebirdDatabaseIsClosedUntouched) {
    vexatest::TempDatabase foreign;
    TDatabase db;
    TPromptAnswerer answers;
    EXPECT_FALSE(db.Open(foreign.Path(), QStringLiteral("SYSDBA"), QString(), QString(), false));
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(BoxTexts(answers), QStringList{foreign.Path() + QStringLiteral(" is not a program database")});
    // The file is opened again through the plain TDB, which makes none of the program's changes.
    // Without user tables or triggers in it, the refusal must have come before Open repaired or
    // added anything.
    TDB check;
    check.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    check.Open(foreign.Path());
    EXPECT_EQ(check.ReadFieldAsInteger(
                  QStringLiteral("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG=0")),
              0);
    EXPECT_EQ(
        check.ReadFieldAsInteger(QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$SYSTEM_FLAG=0")),
        0);
}

TEST_F(DatabaseOpenTest, anIncompleteFileAtTheDefaultPlaceIsOfferedForRecreationAndKept) {
    SetLangTexts({{80, QStringLiteral("Vexa")},
                  {82, QStringLiteral("Question")},
                  {3342, QStringLiteral("%s is not a program database")},
                  {3347, QStringLiteral("%s incomplete, kept as %s")}});
    vexatest::TempFolder data;
    // Restores the global in its destructor, because a failing ASSERT leaves the test function
    // early and would skip a plain assignment at the end.
    struct TRestoreDataDir {
        QString Old = DataDir;
        ~TRestoreDataDir() { DataDir = Old; }
    } restore;
    // Makes the file in this folder the one at the default place. Recreation is offered there
    // alone, as the last part of the test shows with the same name in another folder.
    DataDir = data.Path() + u'/';
    const QString path = data.File(QStringLiteral("test.vexa"));
    struct Case {
        const char* what;
        QString setup; // statement run on the empty file, or none
        bool offered;
    };
    // What decides is the content: an empty database, the creation marker, or tables known from
    // the start of an older creation count as unfinished. A table unknown to the program, such as
    // INVOICES, makes it someone else's database, for which no recreation may be offered.
    const std::vector<Case> cases = {
        {"killed before the first table", QString(), true},
        {"the marker of a creation", QStringLiteral("COMMENT ON DATABASE IS '%1'").arg(DatabaseCreationMarker), true},
        {"the first tables of an older creation",
         QStringLiteral("create table NOTEICONS (IDNOTEICON integer, LASTCHANGED timestamp)"), true},
        {"a database of something else", QStringLiteral("create table INVOICES (ID integer)"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case answered with Yes leaves two files, the new database and the one set
        // aside. Both have to go, because the checks below count the files in the folder.
        for (const QString& name : FilesIn(data.Path())) QFile::remove(data.File(name));
        vexatest::CreateEmptyDatabase(path);
        if (!c.setup.isEmpty()) {
            TIBDatabase raw;
            raw.SetLoginPrompt(false);
            raw.SetDatabaseName(path);
            raw.SetParams({QStringLiteral("user_name=SYSDBA")});
            raw.Open();
            vexatest::ExecuteImmediate(raw, c.setup);
            raw.Close();
        }
        // No: nothing happens to the file.
        {
            TPromptAnswerer answers;
            // The same answer serves both outcomes: for an unfinished file it declines the
            // question, for a foreign one it merely closes the message. Either way there is one
            // prompt and the folder still holds the single file.
            answers.AnswerButton(IDNO);
            TDatabase db;
            EXPECT_FALSE(db.Open(path, QStringLiteral("SYSDBA"), QString(), QString(), false));
            EXPECT_FALSE(db.Connected());
            ASSERT_EQ(answers.Calls().size(), 1);
            if (c.offered) {
                EXPECT_TRUE(answers.Calls()[0].Text.startsWith(path + QStringLiteral(" incomplete, kept as test.incomplete_")));
                EXPECT_EQ(answers.Calls()[0].Caption, QStringLiteral("Question"));
            } else {
                EXPECT_EQ(answers.Calls()[0].Text, path + QStringLiteral(" is not a program database"));
            }
            EXPECT_EQ(FilesIn(data.Path()), QStringList{QStringLiteral("test.vexa")});
        }
        if (!c.offered) continue;
        // Yes: the old file is set aside, a new one made and opened.
        TPromptAnswerer answers;
        answers.AnswerButton(IDYES);
        TDatabase db;
        EXPECT_TRUE(db.Open(path, QStringLiteral("SYSDBA"), QString(), QString(), false));
        EXPECT_TRUE(db.Connected());
        db.Close();
        EXPECT_TRUE(IsWholeProgramDatabase(path));
        const QStringList files = FilesIn(data.Path());
        ASSERT_EQ(files.size(), 2);
        // The list is sorted by name, so the file set aside comes first: "test.i" sorts before
        // "test.v". Its ending .bak keeps it from being listed as a database of the program.
        EXPECT_TRUE(files[0].startsWith(QStringLiteral("test.incomplete_")) && files[0].endsWith(QStringLiteral(".vexa.bak")))
            << files[0].toStdString();
        EXPECT_EQ(files[1], QStringLiteral("test.vexa"));
    }
    // The same file elsewhere is only refused.
    const QString elsewhere = FFolderOther.File(QStringLiteral("test.vexa"));
    vexatest::CreateEmptyDatabase(elsewhere);
    TPromptAnswerer answers;
    TDatabase db;
    EXPECT_FALSE(db.Open(elsewhere, QStringLiteral("SYSDBA"), QString(), QString(), false));
    EXPECT_EQ(BoxTexts(answers), QStringList{elsewhere + QStringLiteral(" is not a program database")});
}

TEST_F(DatabaseOpenTest, aFileAnotherProcessHoldsGivesTheProgramsMessageNotTheEngines) {
    SetLangTexts({{80, QStringLiteral("Vexa")}, {3348, QStringLiteral("%s is in use")}});
    // Another process with the file attached, as a second copy finds it.
    QProcess holder;
    holder.start(vexatest::BuiltFile(VEXA_CREATE_PROBE), {QStringLiteral("--hold"), DatabaseFile()});
    // The probe writes its line after attaching, so waiting for it makes certain that the file is
    // held before the open is tried.
    ASSERT_TRUE(holder.waitForReadyRead(20000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));
    TPromptAnswerer answers;
    TDatabase db;
    EXPECT_FALSE(OpenFile(db));
    EXPECT_FALSE(db.Connected());
    EXPECT_EQ(BoxTexts(answers), QStringList{DatabaseFile() + QStringLiteral(" is in use")});
    // The end of its standard input is the signal on which the holder leaves; waiting for the
    // process to finish then ensures that the file is free.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(20000));
    // Once it let the file go, the open goes on.
    TPromptAnswerer none;
    // The same object is used after its failed attempt, so a refused Open must leave it fit for
    // another one.
    EXPECT_TRUE(OpenFile(db));
    EXPECT_TRUE(none.Calls().isEmpty());
}

TEST_F(DatabaseOpenTest, theDataPasswordIsAskedUntilRightOrCancelled) {
    Reconnect();
    Exec(QStringLiteral("update DBParams set PasswordHash=%1, CryptoAlg=0")
             .arg(DataPasswordHash(QStringLiteral("secret"))));
    DB->Close();
    {
        TDatabase db;
        TPromptAnswerer answers;
        // The answers are consumed in this order. The data password "bad" passed to Open leads
        // straight to a password question without a message; the typed "wrong" brings the message,
        // closed by OK; the question comes again and is cancelled. One box in the list and no
        // answer pending prove that sequence.
        answers.AnswerPassword(QStringLiteral("wrong"));
        answers.AnswerButton(IDOK);
        answers.AnswerCancel();
        EXPECT_FALSE(OpenFile(db, QStringLiteral("SYSDBA"), QStringLiteral("bad")));
        EXPECT_FALSE(db.Connected());
        EXPECT_EQ(BoxTexts(answers), QStringList{QStringLiteral("Wrong password")});
        EXPECT_EQ(answers.Pending(), 0);
    }
    {
        TDatabase db;
        TPromptAnswerer answers;
        answers.AnswerPassword(QStringLiteral("secret"));
        ASSERT_TRUE(OpenFile(db, QStringLiteral("SYSDBA"), QStringLiteral("bad")));
        EXPECT_FALSE(db.Password().isEmpty());
        // A right data password is not only accepted but also put to use: the connection now holds
        // a key and a cipher for reading.
        EXPECT_NE(db.ReadCipher(), nullptr);
    }
    {
        TDatabase db;
        TPromptAnswerer answers;
        // A right password handed to Open is checked silently, so no question appears.
        ASSERT_TRUE(OpenFile(db, QStringLiteral("SYSDBA"), QStringLiteral("secret")));
        EXPECT_EQ(answers.Calls().size(), 0);
    }
}

TEST_F(DatabaseOpenTest, versionsAndUsersDecideWhetherTheFileIsUsed) {
    Reconnect();
    AddUser(QStringLiteral("USER2"), 2);
    AddUser(QStringLiteral("IDLE"), 4);
    Exec(QStringLiteral("update Users set UserActive=0 where Name='IDLE'"));
    struct TCase {
        int version;
        const char* login;
        bool opens;
        QString box;
    };
    // Version 422 is the current one, and then the user's own state decides: IDLE was made
    // inactive and is refused. Lower numbers and 423 wait for the owner. A higher one is refused
    // to everybody, the owner included, and the message turns 424 into 26.8.
    const TCase cases[] = {
        {422, "USER2", true, QString()},
        {422, "IDLE", false, QStringLiteral("not defined")},
        {421, "USER2", false, QStringLiteral("older schema")},
        // The earlier builds' 26.7 waits for the owner, who converts it.
        {423, "USER2", false, QStringLiteral("older schema")},
        {424, "SYSDBA", false,
         QStringLiteral("newer: ") + ProgramVersion + u' ' + DatabaseFile() + QStringLiteral(" 26.8")},
        {424, "USER2", false,
         QStringLiteral("newer: ") + ProgramVersion + u' ' + DatabaseFile() + QStringLiteral(" 26.8")},
    };
    for (const TCase& c : cases) {
        Exec(QStringLiteral("update DBParams set DBVersion=%1").arg(c.version));
        DB->Close();
        TDatabase db;
        TPromptAnswerer answers;
        EXPECT_EQ(OpenFile(db, QString::fromLatin1(c.login)), c.opens) << c.version << ' ' << c.login;
        EXPECT_EQ(db.Connected(), c.opens);
        EXPECT_EQ(BoxTexts(answers), c.box.isEmpty() ? QStringList() : QStringList{c.box})
            << c.version << ' ' << c.login;
        // Closed before the owner connects again to set the version for the next case; closing is
        // harmless after a refusal too, where the object is not connected.
        db.Close();
        Reconnect();
    }
}

TEST_F(DatabaseOpenTest, onlyTheOwnerTopsUpTheAIRights) {
    Reconnect();
    AddUser(QStringLiteral("USER2"), 2);
    DB->Close();
    int topUps = 0;
    // The hook replaces the real work by a counter, which it holds by reference. It is taken out
    // at the end of the test, since it would otherwise outlive the variable it counts in.
    SetTopUpAIUserGrantsHook([&](TDatabase&) {
        ++topUps;
        return 0;
    });
    for (const auto& [login, expected] : {std::pair{"USER2", 0}, std::pair{"SYSDBA", 1}}) {
        topUps = 0;
        TDatabase db;
        ASSERT_TRUE(OpenFile(db, QString::fromLatin1(login)));
        EXPECT_EQ(topUps, expected) << login;
    }
    SetTopUpAIUserGrantsHook({});
}

TEST_F(DatabaseOpenTest, openingRemovesOldCompletedToDosUnlessTheTrashTakesThem) {
    Reconnect();
    Exec(QStringLiteral("insert into ToDoListEditView (idToDoList, idAccount, ReadAccess, WriteAccess, Name) "
                        "values (77, 1, -1, -1, 'list')"));
    // Fills the list afresh for each case: number 1 was completed ten days ago, number 2 today,
    // and number 3 is half done although it has an old completion date.
    auto addToDos = [&] {
        Exec(QStringLiteral("delete from ToDos"));
        for (const auto& [id, completion, daysAgo] :
             {std::tuple{1, 100, 10}, std::tuple{2, 100, 0}, std::tuple{3, 50, 10}})
            Exec(QStringLiteral(
                     "insert into ToDoEditView (idToDo, idList, ReadAccess, WriteAccess, Status, Title, "
                     "Completion, Completed) values (%1, 77, -1, -1, 0, 't', %2, current_timestamp - %3)")
                     .arg(id)
                     .arg(completion)
                     .arg(daysAgo));
    };
    struct TCase {
        int days;
        bool trash;
        const char* left;
    };
    const int oldDays = Settings::ToDos::DeleteCompletedDaysAfter.Get();
    const bool oldTrash = Settings::Trash::Enabled.Get();
    // With a limit of 3 days only number 1 goes: number 2 is too recent and number 3 is not at 100
    // percent. A limit of -1 turns the removal off, and with the trash enabled the same limit of 3
    // removes nothing.
    for (const TCase c : {TCase{3, false, "2,3"}, TCase{-1, false, "1,2,3"}, TCase{3, true, "1,2,3"}}) {
        addToDos();
        DB->Close();
        Settings::ToDos::DeleteCompletedDaysAfter.Set(c.days);
        Settings::Trash::Enabled.Set(c.trash);
        {
            // The inner scope ends this connection before the fixture connects again to see what
            // is left.
            TDatabase db;
            ASSERT_TRUE(OpenFile(db));
        }
        Reconnect();
        EXPECT_EQ(DB->ReadFieldAsCommaString(QStringLiteral("select idToDo from ToDos order by idToDo")),
                  QString::fromLatin1(c.left))
            << c.days << ' ' << c.trash;
    }
    Settings::ToDos::DeleteCompletedDaysAfter.Set(oldDays);
    Settings::Trash::Enabled.Set(oldTrash);
}

TEST_F(DatabaseOpenTest, aNewerSchemaRaisesOnAWorkerThread) {
    Reconnect();
    Exec(QStringLiteral("update DBParams set DBVersion=424"));
    DB->Close();
    QString raised;
    // A worker thread can't show a message box, so the same newer file that gives a box on the
    // main thread raises an exception here, with a text of its own. The database object is created
    // and used inside the thread.
    std::thread worker([&] {
        TDatabase db;
        try {
            OpenFile(db);
        } catch (const EVexaError& e) {
            raised = e.Message();
        }
    });
    // Joining first makes it valid to read the string that the worker wrote.
    worker.join();
    EXPECT_EQ(raised, QStringLiteral("newer schema"));
}

TEST_F(DatabaseOpenTest, theConnectionsTableComesBackWhenItWasLost) {
    Reconnect();
    // The triggers go first, because Firebird refuses to drop a table that a trigger still depends
    // on. Opening then has to bring back all three objects.
    Exec(QStringLiteral("drop trigger DB_CONNECT0"));
    Exec(QStringLiteral("drop trigger DB_DISCONNECT0"));
    Exec(QStringLiteral("drop table Connections"));
    DB->Close();
    TDatabase db;
    ASSERT_TRUE(OpenFile(db));
    EXPECT_EQ(db.ReadFieldAsInteger(
                  QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME='CONNECTIONS'")),
              1);
    EXPECT_EQ(
        db.ReadFieldAsInteger(QStringLiteral(
            "select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME in ('DB_CONNECT0','DB_DISCONNECT0')")),
        2);
}

TEST_F(DatabaseOpenTest, theConnectionsRepairRunsOnlyForRowsWithoutAProcess) {
    Reconnect();
    // A row the triggers would never write: the repair clears it.
    Exec(QStringLiteral("insert into Connections (idConnection, UserName) values (-5, 'GHOST')"));
    DB->Close();
    {
        TDatabase db;
        ASSERT_TRUE(OpenFile(db));
        // The ghost row has no RemotePID, which marks it for the repair. The second count shows
        // that the table was not simply emptied: the row of the connection just made is still
        // there.
        EXPECT_EQ(
            db.ReadFieldAsInteger(QStringLiteral("select count(*) from Connections where RemotePID is null")),
            0);
        EXPECT_GE(db.ReadFieldAsInteger(QStringLiteral("select count(*) from Connections")), 1);
    }
    // Only other logins than SYSDBA: nothing is repaired.
    Reconnect();
    AddUser(QStringLiteral("USER2"), 2);
    Exec(QStringLiteral("insert into Connections (idConnection, UserName) values (-6, 'GHOST')"));
    DB->Close();
    {
        TDatabase db;
        ASSERT_TRUE(OpenFile(db, QStringLiteral("USER2")));
    }
    Reconnect();
    // The row is still there after USER2 opened the file and also after Reconnect, which connects
    // without the program's opening checks and so repairs nothing.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Connections where RemotePID is null")), 1);
}

TEST_F(DatabaseOpenTest, theSameLoginTwiceAsksAndMayStop) {
    Settings::Options::DBSameUserWarning.Set(true);
    Reconnect(); // the owner holds one connection already
    {
        TDatabase db;
        TPromptAnswerer answers;
        // The second argument is the state of the box's check mark. Cancel gives up the opening
        // and the warning stays on for next time; OK with the mark set, as below, opens the file
        // and turns the warning off for good.
        answers.AnswerButton(IDCANCEL, false);
        EXPECT_FALSE(OpenFile(db));
        EXPECT_FALSE(db.Connected());
        EXPECT_TRUE(Settings::Options::DBSameUserWarning.Get());
    }
    {
        TDatabase db;
        TPromptAnswerer answers;
        answers.AnswerButton(IDOK, true);
        EXPECT_TRUE(OpenFile(db));
        EXPECT_FALSE(Settings::Options::DBSameUserWarning.Get());
    }
}

TEST_F(DatabaseOpenTest, connectionRowsACopyBroughtFromItsOriginalAskNothing) {
    Settings::Options::DBSameUserWarning.Set(true);
    Reconnect();
    // Rows as a restored copy holds them: the original's connections, under
    // the numbers the engine is about to give this file's attachments.
    const int current = Int(QStringLiteral("select CURRENT_CONNECTION from RDB$DATABASE"));
    // Twenty numbers ahead leave room for the attachments the opening makes. With the same login
    // and the number of a process that is really running, the rows look like live connections;
    // their connection time in 2020 is what sets them apart.
    for (int id = current + 1; id <= current + 20; ++id)
        Exec(QStringLiteral("insert into Connections (idConnection, UserName, ConnectTime, RemotePID) values "
                            "(%1, 'SYSDBA', '2020-01-01 10:00', %2)")
                 .arg(id)
                 .arg(::getpid()));
    DB->Close();
    TDatabase db;
    TPromptAnswerer answers;
    EXPECT_TRUE(OpenFile(db));
    EXPECT_TRUE(answers.Calls().empty()) << (answers.Calls().empty() ? std::string()
                                                                     : answers.Calls()[0].Text.toStdString());
    // Still on, so the silence came from recognising the rows as old and not from a switched-off
    // warning.
    EXPECT_TRUE(Settings::Options::DBSameUserWarning.Get());
}

TEST_F(DatabaseOpenTest, aLocalFileUsesTheEngineLoginAndAServerFileTheSavedOne) {
    ASSERT_TRUE(LoginForFile(DatabaseFile()));
    EXPECT_EQ(CurrentLogin().UserName, QStringLiteral("SYSDBA"));

    // For a file on a server, a saved login with a password is used without a question. The local
    // file above ignored both and took SYSDBA.
    Settings::Logins::LastLogin.Set(QStringLiteral("ANNA"));
    Settings::Logins::LastPassword.Set(QStringLiteral("pw"));
    {
        TPromptAnswerer answers;
        ASSERT_TRUE(LoginForFile(QStringLiteral("server:/data/x.vexa")));
        EXPECT_EQ(answers.Calls().size(), 0);
        EXPECT_EQ(CurrentLogin().Password, QStringLiteral("pw"));
    }
    // Without a saved password the user is asked, and cancelling makes LoginForFile answer false,
    // so the caller must not go on to open the file.
    Settings::Logins::LastPassword.Set(QString());
    {
        TPromptAnswerer answers;
        answers.AnswerCancel();
        EXPECT_FALSE(LoginForFile(QStringLiteral("server:/data/x.vexa")));
    }
    {
        TPromptAnswerer answers;
        answers.AnswerLogin(QStringLiteral("bert"), QStringLiteral("typed"), false);
        ASSERT_TRUE(LoginForFile(QStringLiteral("server:/data/x.vexa")));
        // The typed name is changed to capitals before it is used and saved. The password is kept
        // in the settings only when the third argument, the wish to save it, is true; here it
        // stays empty although the login succeeded.
        EXPECT_EQ(CurrentLogin().UserName, QStringLiteral("BERT"));
        EXPECT_EQ(Settings::Logins::LastLogin.Get(), QStringLiteral("BERT"));
        EXPECT_TRUE(Settings::Logins::LastPassword.Get().isEmpty());
    }
    {
        TPromptAnswerer answers;
        answers.AnswerLogin(QStringLiteral("bert"), QStringLiteral("kept"), true);
        ASSERT_TRUE(LoginForFile(QStringLiteral("server:/data/x.vexa")));
        EXPECT_EQ(Settings::Logins::LastPassword.Get(), QStringLiteral("kept"));
    }
    Settings::Logins::LastLogin.Set(QString());
    Settings::Logins::LastPassword.Set(QString());
}

TEST_F(DatabaseOpenTest, perDatabaseSettingsRoundTrip) {
    Reconnect();
    // 150 characters that take two bytes each in UTF-8, 300 bytes in all, so a limit counted in
    // bytes would show as a shortened text.
    const QString longText = QString(150, u'ä');
    WriteParam2(*DB, QStringLiteral("BackupSize"), longText, 0);
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("BackupSize"), 0), longText);
    WriteParam2(*DB, QStringLiteral("BackupSize"), QStringLiteral("12"), 0);
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("BackupSize"), 0), QStringLiteral("12"));
    // A setting belongs to a parent number: what was written under 0 is not found under 3, and an
    // absent setting reads as an empty string, not as an error.
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("BackupSize"), 3), QString());
    WriteParam2(*DB, QStringLiteral("BackupLast"), QStringLiteral("60"), 0);
    DB->Close();
    TDatabase db;
    ASSERT_TRUE(OpenFile(db));
    EXPECT_EQ(db.BackupSize(), 12);
    // The stored value counts minutes from the start of 2020, while TDateTime counts days: 60
    // minutes are 1/24 of a day, one o'clock on January 1.
    EXPECT_DOUBLE_EQ(db.BackupLast(), TDateTime::EncodeDate(2020, 1, 1) + 1.0 / 24);
    WriteParam2(db, QStringLiteral("BackupSize"), QString(), 0);
    EXPECT_EQ(ReadParam2(db, QStringLiteral("BackupSize"), 0), QString());
}

} // namespace

namespace {

class ItemServicesTest : public vexatest::SchemaTest {};

// The calendar is the item model's: the database layer asks the routine
// the program's start-up installs, and has none of its own.
TEST_F(ItemServicesTest, theBirthdaysCalendarComesFromTheInstalledRoutine) {
    // Takes the routine out however the test ends; it refers to local variables below that are
    // gone afterwards.
    struct TResetHooks {
        ~TResetHooks() { SetItemServiceHooks(TItemServiceHooks{}); }
    } reset;
    SetItemServiceHooks(TItemServiceHooks{});
    // Without a routine the call raises an error and does not answer 0, which a caller could take
    // for a calendar's number.
    EXPECT_THROW(GetBirthdaysCalendar(*DB, false), EVexaError);

    const qint32 id = qint32(NewItemID(itCalendar));
    Exec(QStringLiteral("insert into CalendarEditView (idCalendar,idAccount,LastChanged,Color,ReadOnly,ReadAccess,"
                        "WriteAccess) values (%1,1,'1.1.1',536870911,1,-1,-1)")
             .arg(id));
    TDB* asked = nullptr;
    bool inTransaction = false;
    TItemServiceHooks hooks;
    hooks.BirthdaysCalendar = [&](TDB& db, bool InTransaction) {
        asked = &db;
        inTransaction = InTransaction;
        return db.ReadFieldAsInteger(
            QStringLiteral("select idCalendar from CalendarEditView where idAccount=1 and ReadOnly=1"));
    };
    SetItemServiceHooks(hooks);
    // The id comes from the routine's own query, and the two recorded values show that the
    // connection and the transaction flag were passed through as given.
    EXPECT_EQ(GetBirthdaysCalendar(*DB, true), id);
    EXPECT_EQ(asked, DB.get());
    EXPECT_TRUE(inTransaction);
}

// The stored name is enciphered once under a data password, as the read
// path looks for it, so a second write finds the first one's row.
TEST_F(ItemServicesTest, aSettingWrittenTwiceKeepsOneRowWithAndWithoutADataPassword) {
    for (const bool password : {false, true}) {
        SCOPED_TRACE(password ? "data password" : "no data password");
        // A parent number per round keeps the rows of the plain and the enciphered round apart, so
        // each count concerns a single setting.
        const qint32 parent = password ? 72 : 71;
        if (password) DB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_256);
        const QString name = QStringLiteral("BackupSize");
        WriteParam2(*DB, name, QStringLiteral("first"), parent);
        WriteParam2(*DB, name, QStringLiteral("second value"), parent);
        EXPECT_EQ(ReadParam2(*DB, name, parent), QStringLiteral("second value"));
        const QString where = QStringLiteral(" from Params2 where idParent=%1").arg(parent);
        EXPECT_EQ(Int(QStringLiteral("select count(*)") + where), 1);
        // Read back through the armed connection, the name is the one written.
        EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select Name") + where), name);
        // Writing an empty value deletes the row and does not store an empty one, which fits the
        // reading side, where both would look the same.
        WriteParam2(*DB, name, QString(), parent);
        EXPECT_EQ(Int(QStringLiteral("select count(*)") + where), 0);
    }
    // Without the password the stored name of the enciphered row is not the plain one.
    DB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_256);
    WriteParam2(*DB, QStringLiteral("BackupSize"), QStringLiteral("kept"), 73);
    // An empty password disarms the connection, so the queries now see the stored bytes. The row
    // exists, yet a search for the plain name finds nothing: the name is enciphered as well as the
    // value.
    DB->SetPassword(QByteArray(), craRijndael_256);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Params2 where idParent=73")), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Params2 where idParent=73 and Name='BackupSize'")), 0);
}

} // namespace

namespace {

TEST(DataModule, holdsTheUserScriptsAsLines) {
    EXPECT_EQ(DM().GrantScript.Strings(), GrantScriptLines());
    EXPECT_EQ(DM().GrantScript.Strings().size(), 105);
    EXPECT_EQ(DM().DelUserScript.Strings().size(), 32);
    EXPECT_EQ(DM().ClearAccessScript.Strings().size(), 36);
    EXPECT_EQ(DM().UpdateTrigers.Strings().size(), 12);
    EXPECT_TRUE(DM().To22Script.Strings().isEmpty());
    TText text({QStringLiteral("a"), QStringLiteral("b")});
    // The lines are joined by a carriage return and a line feed, with none after the last line.
    EXPECT_EQ(text.Text(), QStringLiteral("a\r\nb"));
}

// A worker that reports what it saw and its own end.
class TProbeThread : public TDBThread {
public:
    TProbeThread(TDatabase* DB, std::atomic<int>* seen) : TDBThread(DB), FSeen(seen) {}
    // The destructor adds 100 and run adds 1, so the total tells what happened: 101 is a good run
    // followed by one deletion, 1 a thread that was not freed, 100 a run without its database or
    // at another priority.
    ~TProbeThread() override { FSeen->fetch_add(100); }

protected:
    void run() override {
        if (FDB && priority() == QThread::LowPriority) FSeen->fetch_add(1);
    }

private:
    std::atomic<int>* FSeen;
};

TEST(DBThread, runsBelowNormalPriorityAndFreesItself) {
    TDatabase db;
    std::atomic<int> seen{0};
    TDBThread::Start<TProbeThread>(&db, &seen);
    // Waits for the exact sum while events are processed. The counter and the database are locals
    // that the thread uses through pointers, so the test must not leave before the thread object
    // is gone.
    EXPECT_TRUE(vexatest::ProcessUntil([&] { return seen.load() == 101; }));
    EXPECT_TRUE(db.Validate({}));
}

} // namespace
