// The program database object on real embedded databases: creation (with
// the portable detour and a failing script), the version list, event
// alerts from another connection, and the rights of other logins.
#include "core/db/schema/Database.h"

#include "core/db/client/IBError.h"
#include "core/db/schema/Schema.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using vexatest::TempFolder;

// Runs the thread's events until done() holds; false after the time limit.
template <class P> bool ProcessUntil(P done, int ms = 10000) {
    const QDeadlineTimer deadline(ms);
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
void ProcessFor(int ms) {
    ProcessUntil([] { return false; }, ms);
}

std::unique_ptr<TDatabase> OpenAs(const QString& path, const QString& login = QStringLiteral("SYSDBA")) {
    auto db = std::make_unique<TDatabase>();
    db->DBParams().Assign(QStringList{QStringLiteral("user_name=") + login});
    db->Open(path);
    return db;
}

// A database object whose creation script breaks halfway.
class TBrokenScriptDatabase : public TDatabase {
protected:
    QString CreationScript(const QString& name) const override {
        if (name == QLatin1String("To266Script")) return QStringLiteral("create table BROKEN (;");
        return TDatabase::CreationScript(name);
    }
};

class DatabaseCreateTest : public ::testing::Test {
protected:
    void SetUp() override {
        FOldLogs = LogsDir;
        LogsDir = FFolder.Path() + u'/';
        Settings::Files::FileClosed.Set(false);
    }
    void TearDown() override {
        LogsDir = FOldLogs;
        PortableMode = false;
        DataDir = FOldData;
    }
    TempFolder FFolder;
    QString FOldLogs;
    QString FOldData = DataDir;
};

TEST_F(DatabaseCreateTest, aNewFileIsAProgramDatabaseLeftClosed) {
    const QString path = FFolder.File(QStringLiteral("new.vexa"));
    TDatabase created;
    created.CreateDatabase(path);
    EXPECT_FALSE(created.Connected());
    EXPECT_GE(created.idDB(), 1);
    EXPECT_TRUE(Settings::Files::FileClosed.Get());

    auto db = OpenAs(path);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons")), 73);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select min(idNoteIcon) from NoteIcons")), 0);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select max(idNoteIcon) from NoteIcons")), 72);
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral("select ID from DBParams")), created.idDB());
    // The version 26.6 step ran: the AI tables are there.
    EXPECT_EQ(db->ReadFieldAsInteger(QStringLiteral(
                  "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME in ('AIJOURNAL','AIUSERS')")),
              2);
}

TEST_F(DatabaseCreateTest, aFailingScriptLeavesNoFileAndAnExistingFileIsNeverTouched) {
    const QString path = FFolder.File(QStringLiteral("broken.vexa"));
    TBrokenScriptDatabase broken;
    EXPECT_THROW(broken.CreateDatabase(path), EIBError);
    EXPECT_FALSE(QFile::exists(path));

    // The engine refuses to create over a file: that file is not this call's.
    const QString existing = FFolder.File(QStringLiteral("existing.vexa"));
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    TDatabase db;
    EXPECT_ANY_THROW(db.CreateDatabase(existing));
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
}

TEST_F(DatabaseCreateTest, thePortableDetourNeverReplacesAFile) {
    PortableMode = true;
    DataDir = FFolder.Path() + u'/';
    const QString path = FFolder.File(QStringLiteral("portable.vexa"));
    TDatabase db;
    db.CreateDatabase(path);
    EXPECT_TRUE(QFile::exists(path));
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

// The database objects below open copies of one database made by the scripts.
class DatabaseTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        vexatest::SchemaTest::SetUp();
        Program = OpenAs(DatabaseFile());
    }
    void TearDown() override {
        Program.reset();
        vexatest::SchemaTest::TearDown();
    }
    void SetVersions(const QString& text) {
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
        Program->AddDBVersion();
        EXPECT_EQ(Versions(), c.expected) << "again: " << c.stored;
    }
    // Already there, in another case and with blanks: unchanged.
    const QString stored = QStringLiteral(" 26.5.0 ,  ") + ProgramVersion.toUpper() + QStringLiteral(" ");
    SetVersions(stored);
    Program->AddDBVersion();
    EXPECT_EQ(Versions(), stored);
}

TEST_F(DatabaseTest, connectionsAreCounted) {
    EXPECT_GE(Program->GetConnectionsCount(), 1);
}

class TAlertReceiver : public QObject {
public:
    void Changed(const QString& name) { Names << name; }
    void Plain() { ++PlainCalls; }
    QStringList Names;
    int PlainCalls = 0;
};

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

    Post(*DB, {QStringLiteral("GROUP")});
    ASSERT_TRUE(ProcessUntil([&] { return !receiver.Names.isEmpty(); }));
    Post(*DB, {QStringLiteral("TODO")});
    ASSERT_TRUE(ProcessUntil([&] { return receiver.PlainCalls == 1; }));
    EXPECT_EQ(receiver.Names, QStringList{QStringLiteral("GROUP")});

    Program->SetLocked(true);
    Post(*DB, {QStringLiteral("NOTE")});
    ProcessFor(1000);
    EXPECT_EQ(receiver.Names, QStringList{QStringLiteral("GROUP")});
    Program->SetLocked(false);
    Post(*DB, {QStringLiteral("CONTACT")});
    ASSERT_TRUE(ProcessUntil([&] { return receiver.Names.size() == 2; }));
    EXPECT_EQ(receiver.Names.last(), QStringLiteral("CONTACT"));
}

TEST_F(DatabaseTest, alertsGoOnAfterCloseAndOpenAndDropDestroyedReceivers) {
    auto gone = std::make_unique<TAlertReceiver>();
    TAlertReceiver kept;
    Program->AddEventAlert(QStringLiteral("NOTE"), gone.get(), &TAlertReceiver::Plain);
    Program->Close();
    EXPECT_EQ(Program->AlertCount(), 0);
    Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
    Program->Open(DatabaseFile());
    Program->AddEventAlert(QStringLiteral("NOTE"), &kept, &TAlertReceiver::Plain);
    Program->AddEventAlert(QStringLiteral("NOTE"), gone.get(), &TAlertReceiver::Changed);
    gone.reset();
    ProcessFor(300);
    Post(*DB, {QStringLiteral("NOTE")});
    ASSERT_TRUE(ProcessUntil([&] { return kept.PlainCalls == 1; }));
    EXPECT_EQ(Program->AlertCount(), 2); // dropped at the next registration, skipped meanwhile
}

TEST_F(DatabaseTest, grantGivesTheListAndOnlyTheAskedExtras) {
    const QString login = QStringLiteral("USER2");
    AddUser(login, 4); // row and list rights by the fixture; then as the program grants
    Program->StartTransaction(1);
    Program->Grant(login, false, false, false, true);
    Program->CommitTransaction(1);
    auto rights = [&](const QString& object) {
        return DB->ReadFieldAsString(
            QStringLiteral("select list(trim(RDB$PRIVILEGE), '') from RDB$USER_PRIVILEGES "
                           "where RDB$USER='%1' and RDB$RELATION_NAME='%2'")
                .arg(login, object));
    };
    for (const QString& line : GrantScriptLines()) {
        const QString object = line.section(u' ', -1);
        EXPECT_FALSE(rights(object).isEmpty()) << object.toStdString();
    }
    EXPECT_EQ(rights(QStringLiteral("CATEGORIES")), QStringLiteral("S"));
    EXPECT_EQ(rights(QStringLiteral("NOTEICONS")), QStringLiteral("S"));
    EXPECT_TRUE(rights(QStringLiteral("CONTACTFIELDS")).contains(u'I'));

    auto user = Connect(login);
    EXPECT_GE(Int(*user, QStringLiteral("select count(*) from UserView")), 2);
    EXPECT_TRUE(Refused(*user, QStringLiteral("select count(*) from Contacts")));
    EXPECT_TRUE(Refused(*user, QStringLiteral("insert into Categories (idCategory, LastChanged, Name, Color, "
                                              "CategoryIndex) values (900, '1.1.1', 'x', 0, 9)")));
    user.reset();

    Program->StartTransaction(1);
    Program->Grant(login, true, false, false, true);
    Program->CommitTransaction(1);
    EXPECT_TRUE(rights(QStringLiteral("CATEGORIES")).contains(u'I'));

    Program->StartTransaction(1);
    Program->Revoke(login);
    Program->CommitTransaction(1);
    EXPECT_EQ(DB->ReadFieldAsInteger(
                  QStringLiteral("select count(*) from RDB$USER_PRIVILEGES where RDB$USER='%1'").arg(login)),
              0);
}

TEST_F(DatabaseTest, aQuoteInALoginStaysInsideTheIdentifier) {
    EXPECT_EQ(QuotedLogin(QStringLiteral("A\"B")), QStringLiteral("\"A\"\"B\""));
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
    Exec(QStringLiteral("insert into Params (idUser, ViewMode) values (%1, 0)").arg(id));
    Exec(QStringLiteral(
        "insert into Contacts (idContact, idAccount, ReadAccess, WriteAccess, idCreator, idEditor) "
        "values (101, 1, 17, 17, 1, 1)"));
    Exec(QStringLiteral(
        "insert into Contacts (idContact, idAccount, ReadAccess, WriteAccess, idCreator, idEditor) "
        "values (102, 1, -1, -1, 1, 1)"));

    Program->StartTransaction(1);
    EXPECT_THROW(Program->DeleteUser(1, 1), EVexaError);
    Program->DeleteUser(id, 16);
    Program->CommitTransaction(1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Users where Name='FIFTH'")), 0);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Params where idUser=%1").arg(id)), 0);
    EXPECT_EQ(Int(QStringLiteral("select ReadAccess from Contacts where idContact=101")), 1);
    EXPECT_EQ(Int(QStringLiteral("select WriteAccess from Contacts where idContact=101")), 1);
    EXPECT_EQ(Int(QStringLiteral("select ReadAccess from Contacts where idContact=102")), -1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Users where idUser=1")), 1);

    // A user without a bit leaves every mask as it is.
    AddUser(QStringLiteral("NOBIT"), 0);
    const qint32 nobit = qint32(Int(QStringLiteral("select idUser from Users where Name='NOBIT'")));
    Program->StartTransaction(1);
    Program->DeleteUser(nobit, 0);
    Program->CommitTransaction(1);
    EXPECT_EQ(Int(QStringLiteral("select ReadAccess from Contacts where idContact=101")), 1);
}

TEST(UserScripts, holdTheirStatementsInOrder) {
    EXPECT_EQ(DelUserScript().size(), 32);
    EXPECT_EQ(ClearAccessScript().size(), 36);
    EXPECT_EQ(UpdateTrigers().size(), 12);
    EXPECT_EQ(ClearAccessScript().first(),
              QStringLiteral("update Contacts set ReadAccess=BIN_AND(ReadAccess,BIN_NOT(%d)) "
                             "where ReadAccess<>-1 and BIN_AND(ReadAccess,%d)<>0"));
    EXPECT_EQ(ClearAccessScript().last(),
              QStringLiteral("update HistToDos set WriteAccess=BIN_AND(WriteAccess,BIN_NOT(%d)) "
                             "where WriteAccess<>-1 and BIN_AND(WriteAccess,%d)<>0"));
}

} // namespace
