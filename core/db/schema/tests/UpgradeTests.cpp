// The schema upgrade on real embedded databases of older versions, made by
// the fixture builder from the program's own scripts: each reaches the
// current version with the metadata of a new file, the copy before the
// steps, its Cancel, the step decisions, a failing step and the refusal of
// versions no step takes up to date.
#include "core/db/schema/Upgrade.h"

#include "core/db/client/IBError.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/OldDatabase.h"
#include "core/settings/Diagnostics.h"
#include "core/utils/DateUtils.h"
#include "core/utils/LangText.h"
#include "core/utils/Status.h"
#include "testing/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vexatest::MakeOldDatabase;
using vexatest::TempFolder;

const QString SecondLogin = QStringLiteral("USER2");

// A database connection as the program's open makes it, without its checks.
std::unique_ptr<TDatabase> Connect(const QString& path, const QString& login = QStringLiteral("SYSDBA")) {
    auto db = std::make_unique<TDatabase>();
    db->DBParams().Assign(QStringList{QStringLiteral("user_name=") + login});
    static_cast<TDB&>(*db).Open(path);
    return db;
}

// User 2, active, with the rights of the grant list and the edit flags for
// categories and note icons; user 3, no longer active, without rights.
void AddSecondUser(TDatabase& db) {
    db.ExecSQLStrings(
        1,
        QStringLiteral("insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, "
                       "WRITEACCESSMASK, FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, "
                       "USERACTIVE) values (2, '1.1.1', '%1', 2, 2, 2, 0, 1, 0, 1, 1);\n"
                       "insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, "
                       "WRITEACCESSMASK, FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, "
                       "USERACTIVE) values (3, '1.1.1', 'USER3', 4, 4, 4, 0, 1, 1, 1, 0);\n")
            .arg(SecondLogin),
        false, false);
    db.Grant(SecondLogin, true, false, true, false);
}

QPair<int, int> StoredVersion(TDB& db) {
    TSQL* sql = db.ExecReadSQL(QStringLiteral("select DBVersion,DBSubVersion from DBParams"));
    const QPair<int, int> v{sql->Fields(0).AsInteger(), sql->Fields(1).AsInteger()};
    sql->Close();
    return v;
}

QPair<int, int> StoredVersion(const QString& path) {
    auto db = Connect(path);
    const auto v = StoredVersion(*db);
    db->Close();
    return v;
}

// Every row of a query, its columns trimmed and joined by "|", led by Kind.
void AddRows(TDB& db, const QString& kind, const QString& sql, QStringList& out) {
    TSQL* q = db.ExecReadSQL(sql);
    while (!q->Eof()) {
        QStringList cols{kind};
        for (int i = 0; i < q->FieldCount(); ++i)
            cols << (q->Fields(i).IsNull() ? QStringLiteral("<null>") : q->Fields(i).AsString().trimmed());
        out << cols.join(u'|');
        q->Next();
    }
    q->Close();
}

// The user-made metadata of a database, one line per object or property:
// columns with their types, the column order of each table and view,
// indexes with their keys, views, triggers with their state, procedures and
// their parameters, generators, exceptions and every granted right.
QStringList Metadata(const QString& path) {
    auto db = Connect(path);
    QStringList out;
    AddRows(*db, QStringLiteral("column"),
            QStringLiteral(
                "select rf.rdb$relation_name, rf.rdb$field_name, f.rdb$field_type, f.rdb$field_sub_type, "
                "f.rdb$field_length, f.rdb$field_scale, f.rdb$character_set_id, "
                "coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0), "
                "case when rf.rdb$field_source starting with 'RDB$' then '' else rf.rdb$field_source end, "
                "cast(coalesce(rf.rdb$default_source, f.rdb$default_source) as varchar(200)) "
                "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
                "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
                "where coalesce(r.rdb$system_flag, 0) = 0"),
            out);
    // The order of the columns, one line per relation.
    {
        QMap<QString, QStringList> order;
        TSQL* q = db->ExecReadSQL(QStringLiteral(
            "select rf.rdb$relation_name, rf.rdb$field_name from rdb$relation_fields rf "
            "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
            "where coalesce(r.rdb$system_flag, 0) = 0 order by rf.rdb$relation_name, rf.rdb$field_position"));
        while (!q->Eof()) {
            order[q->Fields(0).AsString().trimmed()] << q->Fields(1).AsString().trimmed();
            q->Next();
        }
        q->Close();
        for (auto it = order.cbegin(); it != order.cend(); ++it)
            out << QStringLiteral("order|") + it.key() + u'|' + it.value().join(u',');
    }
    {
        QMap<QString, QStringList> keys;
        TSQL* q = db->ExecReadSQL(QStringLiteral(
            "select case when i.rdb$index_name starting with 'RDB$' then '' else i.rdb$index_name end "
            "|| '|' || trim(i.rdb$relation_name) || '|' || coalesce(i.rdb$unique_flag, 0) || '|' || "
            "coalesce(i.rdb$index_type, 0) || '|' || coalesce(i.rdb$index_inactive, 0) || '|' || "
            "coalesce(trim(i.rdb$foreign_key), '') || '|' || i.rdb$index_name, s.rdb$field_name "
            "from rdb$indices i join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
            "where coalesce(i.rdb$system_flag, 0) = 0 order by i.rdb$index_name, s.rdb$field_position"));
        while (!q->Eof()) {
            QString key = q->Fields(0).AsString().trimmed();
            // The engine's own name of an unnamed key is left out.
            key.truncate(key.lastIndexOf(u'|'));
            keys[q->Fields(0).AsString().trimmed() + u'#' + key] << q->Fields(1).AsString().trimmed();
            q->Next();
        }
        q->Close();
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            out << QStringLiteral("index|") + it.key().mid(it.key().indexOf(u'#') + 1) + u'|' +
                       it.value().join(u',');
    }
    AddRows(*db, QStringLiteral("view"),
            QStringLiteral("select rdb$relation_name, rdb$view_source from rdb$relations "
                           "where rdb$view_blr is not null and coalesce(rdb$system_flag, 0) = 0"),
            out);
    AddRows(
        *db, QStringLiteral("trigger"),
        QStringLiteral("select rdb$trigger_name, rdb$relation_name, rdb$trigger_type, rdb$trigger_sequence, "
                       "coalesce(rdb$trigger_inactive, 0), rdb$trigger_source from rdb$triggers "
                       "where coalesce(rdb$system_flag, 0) = 0"),
        out);
    AddRows(*db, QStringLiteral("procedure"),
            QStringLiteral("select rdb$procedure_name, rdb$procedure_source from rdb$procedures "
                           "where coalesce(rdb$system_flag, 0) = 0"),
            out);
    AddRows(*db, QStringLiteral("parameter"),
            QStringLiteral(
                "select p.rdb$procedure_name, p.rdb$parameter_name, p.rdb$parameter_type, "
                "p.rdb$parameter_number, f.rdb$field_type, f.rdb$field_length, f.rdb$field_scale "
                "from rdb$procedure_parameters p join rdb$fields f on f.rdb$field_name = p.rdb$field_source "
                "where coalesce(p.rdb$system_flag, 0) = 0"),
            out);
    AddRows(*db, QStringLiteral("generator"),
            QStringLiteral(
                "select rdb$generator_name from rdb$generators where coalesce(rdb$system_flag, 0) = 0"),
            out);
    AddRows(*db, QStringLiteral("exception"),
            QStringLiteral("select rdb$exception_name, rdb$message from rdb$exceptions "
                           "where coalesce(rdb$system_flag, 0) = 0"),
            out);
    AddRows(
        *db, QStringLiteral("grant"),
        QStringLiteral("select rdb$user, rdb$privilege, rdb$grant_option, rdb$relation_name, rdb$field_name, "
                       "rdb$user_type, rdb$object_type from rdb$user_privileges "
                       "where rdb$relation_name not starting with 'RDB$' and rdb$relation_name not starting "
                       "with 'MON$' and rdb$relation_name not starting with 'SEC$'"),
        out);
    db->Close();
    out.sort();
    return out;
}

// What a file holds as the program sees it: its metadata and stored
// version (the engine rewrites its header on every attachment, so the bytes
// are no measure).
QStringList Content(const QString& path) {
    QStringList content = Metadata(path);
    const auto v = StoredVersion(path);
    content << QStringLiteral("version|%1|%2").arg(v.first).arg(v.second);
    return content;
}

// What a database brought up by the steps may keep of its older shape: a
// column a step adds goes to the end of its table, and a view made as
// "select *" follows that order.
const QStringList KnownDifferences = {
    QStringLiteral("order|CONTACTS|"),
    QStringLiteral("order|CONTACTEDITVIEW|"),
};

QStringList WithoutKnownDifferences(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) {
        bool known = false;
        for (const QString& prefix : KnownDifferences)
            known = known || line.startsWith(prefix);
        if (!known) out << line;
    }
    return out;
}

// The lines of A that B lacks, for the failure text.
QString Missing(const QStringList& a, const QStringList& b) {
    const QSet<QString> inB(b.cbegin(), b.cend());
    QStringList missing;
    for (const QString& line : a)
        if (!inB.contains(line)) missing << line.left(300);
    return missing.join(u'\n');
}

// A time zone with an offset from UTC, so that a conversion to UTC shows.
class TimeZoneScope {
public:
    TimeZoneScope() {
        const char* tz = std::getenv("TZ");
        FHad = tz != nullptr;
        if (FHad) FOld = tz;
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    ~TimeZoneScope() {
        if (FHad)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool FHad = false;
    std::string FOld;
};

class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        FPath = FFolder.File(QStringLiteral("test.vexa"));
        SetLangTexts({{2601, QStringLiteral("Copying the database before it is updated...")},
                      {3344, QStringLiteral("This database has the old version %s, which this version of the "
                                            "program cannot update.")}});
    }
    void TearDown() override {
        SetTopUpAIUserGrantsHook({});
        SetStatusWindow({});
        ClearLangTexts();
    }
    // The files of the test's folder other than the database.
    QStringList OtherFiles() const {
        QStringList files = QDir(FFolder.Path()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(QStringLiteral("test.vexa"));
        return files;
    }
    QString NewFile() {
        const QString path = FFolder.File(QStringLiteral("new.vexa"));
        MakeOldDatabase(path, 422, 0, AddSecondUser);
        return path;
    }

    TempFolder FFolder;
    QString FPath;
};

struct TFixtureCase {
    int Version;
    int SubVersion;
};

class UpgradeFromFixture : public UpgradeTest, public ::testing::WithParamInterface<TFixtureCase> {};

TEST_P(UpgradeFromFixture, ReachesTheCurrentSchemaOfANewFile) {
    const TFixtureCase c = GetParam();
    const TimeZoneScope zone;
    const TDateTime local = TDateTime::Encode(2024, 1, 31, 14, 5);
    ASSERT_NE(LocalToUTC(local), local);
    // Where the 26.5 script runs, the active users are granted their rights
    // again: user 2 starts without any, so that only those grants can make
    // the file equal to a new one.
    const bool runs265 = c.Version == 416 || c.SubVersion == 0;
    MakeOldDatabase(FPath, c.Version, c.SubVersion, [&](TDatabase& db) {
        AddSecondUser(db);
        if (runs265) {
            db.StartTransaction(1);
            db.Revoke(SecondLogin);
            db.CommitTransaction(1);
            EXPECT_EQ(db.ReadFieldAsInteger(
                          QStringLiteral("select count(*) from rdb$user_privileges where rdb$user='USER2'")),
                      0);
        }
        // Sync pairs of three kinds; only 7 and 30 were kept in local time.
        // A contact with a reminder long past and a recent one.
        db.ExecSQLStrings(
            1,
            QStringLiteral(
                "insert into Contacts (idContact, idAccount, ReadAccess, WriteAccess, idCreator, idEditor) "
                "values (101, 1, -1, -1, 1, 1);\n"
                "insert into Reminders (idReminder, idTask, ItemType, ShowTime) "
                "values (1, 101, 0, current_timestamp - 100);\n"
                "insert into Reminders (idReminder, idTask, ItemType, ShowTime) "
                "values (2, 101, 0, current_timestamp - 10);\n"),
            false, false);
        db.StartTransaction(1);
        TSQL* sql = db.PrepareWriteSQL(1, QStringLiteral("insert into SYNCINFO (IDUSER, SYNCTYPE, IDDEVICE, "
                                                         "IDDATABASE, IDRECORD, IDLOCALRECORD, LASTCHANGED) "
                                                         "values (1, :P0, 1, 1, 1, :P1, :P2)"));
        for (int kind : {5, 7, 30}) {
            sql->Params()[0].SetAsInteger(kind);
            sql->Params()[1].SetAsInt64(kind);
            sql->Params()[2].SetAsDateTime(local);
            sql->ExecQuery();
        }
        db.CommitTransaction(1);
    });
    int topUps = 0;
    SetTopUpAIUserGrantsHook([&](TDatabase&) { return ++topUps; });
    {
        auto db = Connect(FPath);
        quint16 version = 0;
        ASSERT_TRUE(UpgradeSchema(*db, version));
        EXPECT_EQ(version, c.Version);
        EXPECT_EQ(StoredVersion(*db), qMakePair(422, 0));
        EXPECT_EQ(topUps, 1);
        // The 26.5 script removes reminders older than 90 days.
        EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idReminder=1")),
                  runs265 ? 0 : 1);
        EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from Reminders where idReminder=2")),
                  1);
        for (int kind : {5, 7, 30}) {
            const TDateTime expected = (c.Version == 416 && kind != 5) ? LocalToUTC(local) : local;
            const TDateTime stored = db->ReadFieldAsDateTime(
                QStringLiteral("select LastChanged from SyncInfo where SyncType=:P0"), kind);
            EXPECT_NEAR(double(stored), double(expected), 1e-6) << "kind " << kind;
        }
        db->Close();
    }
    const QStringList upgraded = WithoutKnownDifferences(Metadata(FPath));
    const QStringList fresh = WithoutKnownDifferences(Metadata(NewFile()));
    EXPECT_EQ(Missing(fresh, upgraded), QString()) << "missing after the upgrade";
    EXPECT_EQ(Missing(upgraded, fresh), QString()) << "not in a new file";
    // The second login works through the views again.
    auto user = Connect(FPath, SecondLogin);
    EXPECT_NO_THROW(user->ReadFieldAsInteger(QStringLiteral("select count(*) from ReminderFullView")));
    EXPECT_NO_THROW(user->ReadFieldAsInteger(QStringLiteral("select count(*) from ContactEditView")));
    user->Close();
}

INSTANTIATE_TEST_SUITE_P(Versions, UpgradeFromFixture,
                         ::testing::Values(TFixtureCase{421, 1}, TFixtureCase{421, 0}, TFixtureCase{416, 0}),
                         [](const auto& info) {
                             return "V" + std::to_string(info.param.Version) + "_" +
                                    std::to_string(info.param.SubVersion);
                         });

TEST(UpgradeCopyName, NamesTheCopyBesideTheFile) {
    const QDateTime at(QDate(2024, 1, 31), QTime(14, 5, 59));
    const struct {
        const char* File;
        const char* Copy;
    } cases[] = {
        {"/data/my.vexa", "/data/my.backup_convert_20240131_1405.vexa.bak"},
        {"/data/old.fdb", "/data/old.backup_convert_20240131_1405.fdb.bak"},
        {"/data/dir.d/plain", "/data/dir.d/plain.backup_convert_20240131_1405.bak"},
        {"/data/two.dots.vexa", "/data/two.dots.backup_convert_20240131_1405.vexa.bak"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpgradeCopyName(QString::fromLatin1(c.File), at), QString::fromLatin1(c.Copy)) << c.File;
}

TEST_F(UpgradeTest, CopiesTheFileBeforeTheFirstStep) {
    MakeOldDatabase(FPath, 421, 1);
    const QStringList before = Content(FPath);
    const QDateTime start = QDateTime::currentDateTime();
    QStringList texts;
    TStatusWindow window;
    window.Open = [&](const TStatusPtr& status, bool) { texts << status->Text(); };
    SetStatusWindow(window);
    auto db = Connect(FPath);
    quint16 version = 0;
    ASSERT_TRUE(UpgradeSchema(*db, version));
    const QDateTime end = QDateTime::currentDateTime();
    db->Close();
    EXPECT_EQ(texts, QStringList{GetLangStr(2601)});
    const QStringList others = OtherFiles();
    ASSERT_EQ(others.size(), 1) << others.join(u' ').toStdString();
    const QString copy = FFolder.File(others.front());
    EXPECT_TRUE(copy == UpgradeCopyName(FPath, start) || copy == UpgradeCopyName(FPath, end))
        << copy.toStdString();
    EXPECT_EQ(Content(copy), before);
    EXPECT_EQ(StoredVersion(copy), qMakePair(421, 1));
    // The copy holds the user's data: only the user reads it.
    EXPECT_EQ(QFileInfo(copy).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
}

TEST_F(UpgradeTest, AFailedCopyIsLoggedAndTheUpgradeGoesOn) {
    MakeOldDatabase(FPath, 421, 1);
    // Folders in the way of the copy's name, for this minute and the next.
    const QDateTime now = QDateTime::currentDateTime();
    for (const QDateTime& at : {now, now.addSecs(60)})
        ASSERT_TRUE(QDir().mkpath(UpgradeCopyName(FPath, at)));
    QStringList lines;
    SetDiagnosticSink(
        [&](const QString& component, const QString& text) { lines << component + u' ' + text; });
    auto db = Connect(FPath);
    quint16 version = 0;
    const bool result = UpgradeSchema(*db, version);
    SetDiagnosticSink({});
    EXPECT_TRUE(result);
    EXPECT_EQ(StoredVersion(*db), qMakePair(422, 0));
    db->Close();
    EXPECT_EQ(lines.filter(QStringLiteral("failed")).size(), 1) << lines.join(u'\n').toStdString();
    // Nothing but the two folders beside the database.
    EXPECT_EQ(OtherFiles(), QStringList());
}

TEST_F(UpgradeTest, CancelledCopyLeavesTheFileAndNoCopy) {
    MakeOldDatabase(FPath, 416, 0);
    const QStringList before = Content(FPath);
    ASSERT_GT(QFileInfo(FPath).size(), qint64(2) << 20) << "the copy must take more than one chunk";
    int positions = 0;
    TStatusWindow window;
    window.PosChanged = [&](const TStatusPtr& status) {
        // Cancel once the first chunk is written.
        if (++positions == 2) status->Cancel = true;
    };
    SetStatusWindow(window);
    int topUps = 0;
    SetTopUpAIUserGrantsHook([&](TDatabase&) { return ++topUps; });
    auto db = Connect(FPath);
    quint16 version = 0;
    EXPECT_FALSE(UpgradeSchema(*db, version));
    EXPECT_EQ(version, 416);
    EXPECT_GE(positions, 2);
    // Open again, still at the old version.
    ASSERT_TRUE(db->Connected());
    EXPECT_EQ(StoredVersion(*db), qMakePair(416, 0));
    EXPECT_EQ(topUps, 0);
    EXPECT_EQ(FindStatus(StatusThreadID()), nullptr);
    db->Close();
    EXPECT_EQ(Content(FPath), before);
    EXPECT_EQ(OtherFiles(), QStringList());
}

// Which steps run at 26.5: a stub put into one of the delete triggers that
// the 26.5 script makes shows whether that script ran again.
TEST_F(UpgradeTest, At265OnlyAHalfDoneStepRunsAgain) {
    const struct {
        const char* Name;
        int SubVersion;
        bool WithLastUsed;
        bool StepRunsAgain;
    } cases[] = {
        {"finished, with the column", 1, true, false},
        {"sub-version 0", 0, true, true},
        {"column missing", 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = FFolder.File(QString::fromLatin1(c.Name).replace(u' ', u'_') + ".vexa");
        MakeOldDatabase(path, c.WithLastUsed ? 421 : 416, c.SubVersion);
        {
            auto db = Connect(path);
            db->ExecWriteSQL(
                1, QStringLiteral("update DBParams set DBVersion=421,DBSubVersion=%1").arg(c.SubVersion),
                false);
            db->ExecSQLStrings(1,
                               QStringLiteral("SET TERM ^ ;\nALTER TRIGGER CONTACTS_AD0 AS BEGIN POST_EVENT "
                                              "'STUB'; END^\nSET TERM ; ^\n"),
                               false, false);
            quint16 version = 0;
            ASSERT_TRUE(UpgradeSchema(*db, version));
            EXPECT_EQ(StoredVersion(*db), qMakePair(422, 0));
            EXPECT_EQ(db->ReadFieldAsInteger(
                          QStringLiteral("select count(*) from rdb$relation_fields where "
                                         "rdb$relation_name='CONTACTS' and rdb$field_name='LASTUSED'")),
                      1);
            EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from rdb$relations where "
                                                            "rdb$relation_name='AIJOURNAL'")),
                      1);
            const QString body = db->ReadFieldAsString(QStringLiteral(
                "select rdb$trigger_source from rdb$triggers where rdb$trigger_name='CONTACTS_AD0'"));
            EXPECT_EQ(body.contains(QLatin1String("STUB")), !c.StepRunsAgain) << body.toStdString();
            db->Close();
        }
    }
}

TEST_F(UpgradeTest, FailingStepStopsAtItsVersionAndTheNextRunGoesOn) {
    MakeOldDatabase(FPath, 416, 0, [](TDatabase& db) {
        db.ExecWriteSQL(
            1,
            QStringLiteral("insert into SYNCINFO (IDUSER, SYNCTYPE, IDDEVICE, IDDATABASE, IDRECORD, "
                           "IDLOCALRECORD, LASTCHANGED) values (1, 7, 1, 1, 1, 1, '2024-01-31 14:05')"),
            false);
    });
    auto db = Connect(FPath);
    // The conversion of the sync pairs, after the 26.5 script, fails.
    db->ExecSQLStrings(1,
                       QStringLiteral("CREATE EXCEPTION TEST_REFUSED 'refused';\nSET TERM ^ ;\n"
                                      "CREATE TRIGGER TEST_SYNCINFO_BU FOR SYNCINFO ACTIVE BEFORE UPDATE AS "
                                      "BEGIN EXCEPTION TEST_REFUSED; END^\nSET TERM ; ^\n"),
                       false, false);
    const TimeZoneScope zone;
    quint16 version = 0;
    EXPECT_THROW(UpgradeSchema(*db, version), EVexaError);
    EXPECT_EQ(StoredVersion(*db), qMakePair(421, 1));
    EXPECT_EQ(OtherFiles().size(), 1) << "the copy stays";
    db->ExecSQLStrings(1, QStringLiteral("DROP TRIGGER TEST_SYNCINFO_BU;\nDROP EXCEPTION TEST_REFUSED;\n"),
                       false, false);
    EXPECT_TRUE(UpgradeSchema(*db, version));
    EXPECT_EQ(version, 421);
    EXPECT_EQ(StoredVersion(*db), qMakePair(422, 0));
    db->Close();
}

TEST_F(UpgradeTest, VersionsOlderThanTheStepsAreRefused) {
    MakeOldDatabase(FPath, 421, 1, AddSecondUser);
    for (int stored : {415, 193, 192, 64, 32}) {
        SCOPED_TRACE(stored);
        {
            auto db = Connect(FPath);
            db->ExecWriteSQL(1, QStringLiteral("update DBParams set DBVersion=%1,DBSubVersion=0").arg(stored),
                             false);
            db->Close();
        }
        const QStringList before = Content(FPath);
        auto db = Connect(FPath);
        quint16 version = 0;
        try {
            UpgradeSchema(*db, version);
            ADD_FAILURE() << "no refusal";
        } catch (const EVexaError& e) {
            EXPECT_EQ(e.Message(),
                      GetLangStr(3344).replace(QLatin1String("%s"),
                                               QStringLiteral("%1.%2").arg(stored >> 4).arg(stored & 15)));
        }
        EXPECT_EQ(version, stored);
        // Another user is only told no.
        auto user = Connect(FPath, SecondLogin);
        EXPECT_FALSE(UpgradeSchema(*user, version));
        user->Close();
        db->Close();
        EXPECT_EQ(Content(FPath), before);
        EXPECT_EQ(OtherFiles(), QStringList());
    }
}

TEST_F(UpgradeTest, DecisionByVersionAndUser) {
    const struct {
        int Stored;
        bool Owner;
        bool Result;
        int TopUps;
        int After;
    } cases[] = {
        {424, true, false, 0, 424}, {424, false, false, 0, 424}, {423, false, false, 0, 423},
        {423, true, true, 1, 422},  {422, false, true, 0, 422},  {422, true, true, 1, 422},
        {421, false, false, 0, 421},
    };
    MakeOldDatabase(FPath, 421, 1, AddSecondUser);
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.Stored).arg(c.Owner).toStdString());
        {
            auto db = Connect(FPath);
            db->ExecWriteSQL(1, QStringLiteral("update DBParams set DBVersion=%1").arg(c.Stored), false);
            db->Close();
        }
        int topUps = 0;
        SetTopUpAIUserGrantsHook([&](TDatabase&) { return ++topUps; });
        auto db = Connect(FPath, c.Owner ? QStringLiteral("SYSDBA") : SecondLogin);
        quint16 version = 0;
        EXPECT_EQ(UpgradeSchema(*db, version), c.Result);
        EXPECT_EQ(version, c.Stored);
        EXPECT_EQ(topUps, c.TopUps);
        EXPECT_EQ(StoredVersion(*db).first, c.After);
        db->Close();
    }
    EXPECT_EQ(OtherFiles(), QStringList());
}

// A file of the current version made before an index joined the shape gets
// it on the owner's open; another user's open leaves the file alone.
TEST_F(UpgradeTest, AnOpenAtTheCurrentVersionAddsTheIndexesTheFileLacks) {
    MakeOldDatabase(FPath, 422, 0, AddSecondUser);
    const QStringList names{QStringLiteral("TODOS_IDX6"), QStringLiteral("AIJOURNAL_IDX3"),
                           QStringLiteral("MESSAGES_IDX9"), QStringLiteral("RECEIVEDMESSAGES_IDX1")};
    const auto count = [](const QString& name) {
        return QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME='%1'").arg(name);
    };
    {
        auto db = Connect(FPath);
        for (const QString& name : names) {
            ASSERT_EQ(db->ReadFieldAsInteger(count(name)), 1) << name.toStdString();
            db->ExecSQLStrings(1, QStringLiteral("DROP INDEX %1;").arg(name), false, false);
            ASSERT_EQ(db->ReadFieldAsInteger(count(name)), 0) << name.toStdString();
        }
        db->Close();
    }
    struct TCase {
        QString Login;
        int After;
    };
    const TCase cases[] = {{SecondLogin, 0}, {QStringLiteral("SYSDBA"), 1}, {QStringLiteral("SYSDBA"), 1}};
    for (const TCase& c : cases) {
        auto db = Connect(FPath, c.Login);
        quint16 version = 0;
        EXPECT_TRUE(UpgradeSchema(*db, version)) << c.Login.toStdString();
        db->Close();
        auto owner = Connect(FPath);
        for (const QString& name : names)
            EXPECT_EQ(owner->ReadFieldAsInteger(count(name)), c.After)
                << c.Login.toStdString() << ' ' << name.toStdString();
        owner->Close();
    }
}

// A rule's rows as the program reads them: in storage order, or by their
// condition ids when those ascend by one. "id:text" joined by commas.
QString RuleConditionsAsRead(TDB& db, int idRule) {
    struct TRow {
        qint64 Id;
        QString Text;
    };
    std::vector<TRow> rows;
    TSQL* q = db.PrepareReadSQL(
        QStringLiteral("select IDCONDITION,TEXT from MAILRULECONDITIONS where IDRULE=:P0 order by rdb$db_key"));
    q->Params()[0].SetAsInteger(idRule);
    q->ExecQuery();
    for (; !q->Eof(); q->Next()) rows.push_back({q->Fields(0).AsInt64(), q->Fields(1).AsString()});
    q->Close();
    QStringList out;
    for (const TRow& r : rows) out << QStringLiteral("%1:%2").arg(r.Id).arg(r.Text);
    return out.join(u',');
}

QString RuleActionsAsStored(TDB& db, int idRule) {
    TSQL* q = db.PrepareReadSQL(
        QStringLiteral("select NACTION,IDUSER from MAILRULEACTIONS where IDRULE=:P0 order by rdb$db_key"));
    q->Params()[0].SetAsInteger(idRule);
    q->ExecQuery();
    QStringList out;
    for (; !q->Eof(); q->Next()) out << QStringLiteral("%1/%2").arg(q->Fields(0).AsInteger()).arg(q->Fields(1).AsInteger());
    q->Close();
    return out.join(u',');
}

// Earlier builds wrote 26.7: rule rows with a position column and the
// change-mark tables. The owner's open takes the file back to 26.6 in one
// go: the rules keep the order their positions gave (stored in that order,
// condition ids ascending by one), the rows keep their users, the shape is
// that of a new file and the version 422. Another login is refused and
// changes nothing; a newer version stays refused.
TEST_F(UpgradeTest, AFileOfTheEarlierBuildsIsTakenBackTo266WithItsRuleOrder) {
    MakeOldDatabase(FPath, 423, 0, [](TDatabase& db) {
        AddSecondUser(db);
        // Rule 500 of the owner: five conditions stored in one order, their
        // positions another; two actions reversed the same way. Rule 600 of
        // user 2, moved to that user afterwards (inserts stamp the login).
        db.ExecSQLStrings(
            1,
            QStringLiteral(
                "insert into MAILRULEVIEW (IDRULE, NAME) values (500, 'r');\n"
                "insert into MAILRULECONDITIONS (IDRULE, IDCONDITION, FIELD, TEXT, SORTINDEX) values (500, 91, 0, 'c', 2);\n"
                "insert into MAILRULECONDITIONS (IDRULE, IDCONDITION, FIELD, TEXT, SORTINDEX) values (500, 17, 1, 'e', 4);\n"
                "insert into MAILRULECONDITIONS (IDRULE, IDCONDITION, FIELD, TEXT, SORTINDEX) values (500, 55, 2, 'a', 0);\n"
                "insert into MAILRULECONDITIONS (IDRULE, IDCONDITION, FIELD, TEXT, SORTINDEX) values (500, 23, 3, 'd', 3);\n"
                "insert into MAILRULECONDITIONS (IDRULE, IDCONDITION, FIELD, TEXT, SORTINDEX) values (500, 70, 5, 'b', 1);\n"
                "insert into MAILRULEACTIONS (IDRULE, NACTION, IDFOLDER, SORTINDEX) values (500, 4, 0, 1);\n"
                "insert into MAILRULEACTIONS (IDRULE, NACTION, IDFOLDER, SORTINDEX) values (500, 3, 0, 0);\n"
                "insert into MAILRULES (IDRULE, NAME) values (600, 's');\n"
                "insert into MAILRULECONDITIONS (IDRULE, IDCONDITION, TEXT, SORTINDEX) values (600, 9, 'y', 1);\n"
                "insert into MAILRULECONDITIONS (IDRULE, IDCONDITION, TEXT, SORTINDEX) values (600, 8, 'x', 0);\n"
                "insert into MAILRULECONDITIONS (IDRULE, IDCONDITION, TEXT) values (600, 5, 'z');\n"
                "insert into MAILRULEACTIONS (IDRULE, NACTION, IDFOLDER) values (600, 8, 0);\n"
                "update MAILRULES set IDUSER=2 where IDRULE=600;\n"
                "update MAILRULECONDITIONS set IDUSER=2 where IDRULE=600;\n"
                "update MAILRULEACTIONS set IDUSER=2 where IDRULE=600;\n"),
            false, false);
    });
    const QStringList before = Content(FPath);
    {
        auto user = Connect(FPath, SecondLogin);
        quint16 version = 0;
        EXPECT_FALSE(UpgradeSchema(*user, version));
        EXPECT_EQ(version, 423);
        user->Close();
        EXPECT_EQ(Content(FPath), before);
    }
    {
        auto db = Connect(FPath);
        quint16 version = 0;
        ASSERT_TRUE(UpgradeSchema(*db, version));
        EXPECT_EQ(version, 423);
        EXPECT_EQ(StoredVersion(*db), qMakePair(422, 0));
        EXPECT_EQ(RuleConditionsAsRead(*db, 500), QStringLiteral("17:a,18:b,19:c,20:d,21:e"));
        EXPECT_EQ(RuleActionsAsStored(*db, 500), QStringLiteral("3/1,4/1"));
        // Rows without a position come after those with one.
        EXPECT_EQ(RuleConditionsAsRead(*db, 600), QStringLiteral("5:x,6:y,7:z"));
        EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from MAILRULECONDITIONS where IDRULE=600 and IDUSER=2")), 3);
        EXPECT_EQ(RuleActionsAsStored(*db, 600), QStringLiteral("8/2"));
        db->Close();
    }
    const QStringList converted = WithoutKnownDifferences(Metadata(FPath));
    const QStringList fresh = WithoutKnownDifferences(Metadata(NewFile()));
    EXPECT_EQ(Missing(fresh, converted), QString()) << "missing after the conversion";
    EXPECT_EQ(Missing(converted, fresh), QString()) << "not in a new file";
    // The second login reads its own rule through the view again, and a
    // second open by the owner finds nothing to do.
    {
        auto user = Connect(FPath, SecondLogin);
        EXPECT_EQ(user->ReadFieldAsInteger(QStringLiteral("select count(*) from MailRuleConditionView where idRule=600")), 3);
        user->Close();
        auto db = Connect(FPath);
        quint16 version = 0;
        EXPECT_TRUE(UpgradeSchema(*db, version));
        EXPECT_EQ(version, 422);
        EXPECT_EQ(RuleConditionsAsRead(*db, 500), QStringLiteral("17:a,18:b,19:c,20:d,21:e"));
        db->Close();
    }
}

TEST_F(UpgradeTest, OpenByTheOwnerBringsTheDatabaseUpToDate) {
    MakeOldDatabase(FPath, 421, 1);
    TDatabase db;
    ASSERT_TRUE(db.Open(FPath, QStringLiteral("SYSDBA"), QString(), QString(), false));
    EXPECT_EQ(StoredVersion(db), qMakePair(422, 0));
    EXPECT_EQ(db.ReadFieldAsInteger(QStringLiteral("select count(*) from rdb$relations where "
                                                   "rdb$relation_name='AIUSERS'")),
              1);
    db.Close();
}

} // namespace
