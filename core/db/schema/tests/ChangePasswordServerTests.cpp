// The data password change of a server database: the program's connection
// rows of other processes refuse it too, since other logins see only their
// own attachments in the monitoring tables; while the rights triggers are
// off the database admits no other login, and the owner's next open after a
// change that never finished puts both right.
#include "core/db/ColumnCrypto.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Schema.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/ItemID.h"
#include "core/utils/LangText.h"
#include "testing/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using vexatest::ServerSettings;
using vexatest::TempFolder;

// Builds the template on the first call and returns the same path afterwards. The folder is
// declared before the path because the path's initialiser uses it, and being static it lasts until
// the program ends. Both connections are closed before the path is returned, so the tests copy a
// file that nobody is writing to.
QString PwServerTemplate() {
    static TempFolder folder;
    static const QString path = [] {
        const QString file = folder.File(QStringLiteral("template.vexa"));
        TIBDatabase create;
        create.SetLoginPrompt(false);
        create.SetDatabaseName(file);
        create.SetParams({QStringLiteral("USER 'SYSDBA'"), QStringLiteral("PAGE_SIZE 4096")});
        create.CreateDatabase();
        create.Close();
        TDB db;
        db.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        db.Open(file);
        RunCreationScripts(db);
        db.Close();
        return file;
    }();
    return path;
}

TEST(ChangePasswordServer, connectionRowsOfOtherProcessesRefuseTheChange) {
    VEXA_REQUIRE_TEST_SERVER(s);
    Settings::Files::FileClosed.Set(true);
    Settings::Backup::Error.Set(false);
    Settings::Options::DBSameUserWarning.Set(false);
    // Gives the refusal a known text, so the test can tell it from other password errors.
    SetLangTexts({{3346, QStringLiteral("Other connections are open")}});
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("server.vexa"));
    ASSERT_TRUE(QFile::copy(PwServerTemplate(), path));
    TDatabase db;
    ASSERT_TRUE(db.Open(s.DatabaseName(path), s.User, s.Password, QString(), false));
    // A row as another process's connection leaves it.
    db.ExecWriteSQL(1,
                    QStringLiteral("insert into Connections (IDCONNECTION, USERNAME, REMOTEPID) values "
                                   "(-77, 'OTHER', %1)")
                        .arg(::getpid() + 100000),
                    false);
    // The row carries this process's number plus 100000, so it cannot be taken for a connection of
    // the test itself.
    try {
        db.ChangePassword(QStringLiteral("secret"), craRijndael_128);
        ADD_FAILURE() << "not refused";
    } catch (const EDataPassword& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Other connections are open"));
    }
    // The refusal has to come before anything is written, so no password hash may be stored yet.
    EXPECT_EQ(db.ReadFieldAsInt64(QStringLiteral("select PasswordHash from DBParams")), 0);
    // With the row gone the same call succeeds, which shows that the row alone caused the refusal.
    db.ExecWriteSQL(1, QStringLiteral("delete from Connections where IDCONNECTION=-77"), false);
    db.ChangePassword(QStringLiteral("secret"), craRijndael_128);
    // The exact number is expected, so the hash must depend on the password alone; a random part
    // in it would fail here.
    EXPECT_EQ(db.ReadFieldAsInt64(QStringLiteral("select PasswordHash from DBParams")),
              8093593409878377225LL);
    db.Close();
    ClearLangTexts();
}

// A low-rights login of the server with the program's grants and bit 2 in
// its masks; dropped again at the end of the test.
class TLowRightsLogin {
public:
    // Logins belong to the server and not to the database file, so a random number keeps the name
    // apart from one left by an earlier run. The name is all capitals because CREATE USER has it
    // unquoted, which the server reads as capitals, while GRANT has it in quotes and takes it
    // literally.
    TLowRightsLogin(const ServerSettings& s, TDB& owner) : FServer(s) {
        Name = QStringLiteral("VEXA_PW_%1").arg(RandomBelow(1000000));
        owner.ExecWriteSQL(1, QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(Name, Password), false);
        owner.ExecWriteSQL(1,
                           QStringLiteral("insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, "
                                          "WRITEACCESSMASK, FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, "
                                          "USERACTIVE) values (GEN_ID(GEN_USERS_ID, 1), '1.1.1', '%1', 2, 2, 2, 0, 0, "
                                          "0, 0, 1)")
                               .arg(Name),
                           false);
        for (const QString& right : GrantScriptLines())
            owner.ExecWriteSQL(1, QStringLiteral("GRANT %1 TO \"%2\"").arg(right, Name), false);
    }
    // Drops the login through the database of the last Connect call, so Connect must have been
    // called before. Exceptions are caught because one leaving a destructor would end the program.
    ~TLowRightsLogin() {
        try {
            TDB admin;
            admin.DBParams().Assign(QStringList{QStringLiteral("user_name=") + FServer.User,
                                                QStringLiteral("password=") + FServer.Password});
            admin.Open(FDatabase);
            admin.ExecWriteSQL(1, QStringLiteral("DROP USER %1").arg(Name), false);
            admin.Close();
        } catch (const std::exception&) {
            // The server's folder goes with its run; a left login does no harm.
        }
    }
    std::unique_ptr<TDB> Connect(const QString& database) {
        // Stored before the open, so the destructor knows the database even when the login is
        // refused.
        FDatabase = database;
        auto db = std::make_unique<TDB>();
        db->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + Name, QStringLiteral("password=") + Password});
        db->Open(database);
        return db;
    }
    QString Name;
    const QString Password = QStringLiteral("Low5Rights");

private:
    // A copy, so the destructor does not depend on the caller's settings still being there.
    ServerSettings FServer;
    QString FDatabase;
};

// A note every login reads and only the owner writes.
qint64 PwReadOnlyNote(TDB& owner) {
    // The tree comes first because the note refers to it by its ID.
    const qint64 tree = NewItemID(itNoteTree);
    owner.ExecWriteSQL(1,
                       QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, "
                                      "NAME) values (%1, 1, -1, -1, 'Shared')")
                           .arg(tree),
                       false);
    const qint64 id = NewItemID(itNote);
    // Read access -1 has all bits set and so includes the login's bit 2. Write access 1 shares no
    // bit with it (1 & 2 = 0), so an update by that login must be refused.
    owner.ExecWriteSQL(1,
                       QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, "
                                      "WRITEACCESS, TITLE, STATUS) values (%1, 0, %2, -1, 1, 'Read only', 0)")
                           .arg(id)
                           .arg(tree),
                       false);
    return id;
}

// Looks at four of the triggers as a sample, so the result lies between 0 and 4; 0 means that all
// four are on.
int PwInactiveTriggers(TDB& db) {
    return db.ReadFieldAsInteger(
        QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_INACTIVE=1 and RDB$TRIGGER_NAME in "
                       "('NOTES_BU0','NOTES_AU1','CONTACTS_BU0','TODOS_BU0')"));
}

TEST(ChangePasswordServer, noOtherLoginGetsInWhileTheRightsTriggersAreOff) {
    VEXA_REQUIRE_TEST_SERVER(s);
    Settings::Files::FileClosed.Set(true);
    Settings::Backup::Error.Set(false);
    Settings::Options::DBSameUserWarning.Set(false);
    TempFolder folder;
    const QString path = folder.File(QStringLiteral("rights.vexa"));
    ASSERT_TRUE(QFile::copy(PwServerTemplate(), path));
    const QString name = s.DatabaseName(path);
    qint64 note = 0;
    // Declared after the folder and so destroyed before it: the database file still exists when
    // the destructor opens it to drop the login.
    std::unique_ptr<TLowRightsLogin> low;
    {
        TDatabase owner;
        ASSERT_TRUE(owner.Open(name, s.User, s.Password, QString(), false));
        low = std::make_unique<TLowRightsLogin>(s, owner);
        note = PwReadOnlyNote(owner);
        owner.Close();
    }
    // Answers whether the update went through. After a refusal the open transaction is rolled
    // back, so the connection can be used again and closed.
    auto lowWrites = [&](TDB& db) {
        try {
            db.ExecWriteSQL(1, QStringLiteral("update NOTEEDITVIEW set TITLE='Overwritten' where IDNOTE=%1").arg(note),
                            false);
            return true;
        } catch (const std::exception&) {
            if (db.InTransaction(1)) db.RollbackTransaction(1);
            return false;
        }
    };
    {
        auto anna = low->Connect(name);
        // Without this check the later refusals would prove nothing, as the login might have been
        // able to write from the start.
        EXPECT_FALSE(lowWrites(*anna)) << "the rights hold before any change";
        // The cipher choice and the password check are the owner's to write.
        for (const char* write : {"update DBPARAMS set CRYPTOALG=3", "update DBPARAMS set PASSWORDHASH=null",
                                  "delete from DBPARAMS"}) {
            EXPECT_ANY_THROW(anna->ExecWriteSQL(1, QString::fromLatin1(write), false)) << write;
            if (anna->InTransaction(1)) anna->RollbackTransaction(1);
        }
        anna->Close();
    }

    // A whole change on the server: online afterwards, the triggers on.
    {
        TDatabase owner;
        ASSERT_TRUE(owner.Open(name, s.User, s.Password, QString(), false));
        owner.ChangePassword(QStringLiteral("secret"), craRijndael_128);
        EXPECT_EQ(DatabaseShutdownMode(owner), 0);
        EXPECT_EQ(PwInactiveTriggers(owner), 0);
        owner.Close();
    }

    // The state a change killed while re-enciphering leaves: the triggers
    // off, the database in single-user shutdown. The low-rights login
    // cannot attach at all.
    {
        TDatabase owner;
        ASSERT_TRUE(owner.Open(name, s.User, s.Password, QStringLiteral("secret"), false));
        // The owner's own connection is closed for the switch and opened again as the single one
        // the database then admits. The triggers go off only after that, so at no moment are they
        // off while other logins can get in.
        owner.CloseDataBase();
        SetSingleUserShutdown(owner, true);
        owner.OpenDataBase();
        owner.SwitchUpdateTriggers(false);
        EXPECT_GT(PwInactiveTriggers(owner), 0);
        EXPECT_EQ(DatabaseShutdownMode(owner), 2);
        // Closed without undoing either step: both are stored in the database and outlast the
        // connection, as they would after a killed process.
        owner.Close();
    }
    // The login gets no connection at all, so it does not matter here that the triggers would not
    // stop its writes.
    EXPECT_ANY_THROW(low->Connect(name)) << "a login got in while the rights triggers were off";

    // The owner's next open switches the triggers on and shares the file again.
    {
        TDatabase owner;
        ASSERT_TRUE(owner.Open(name, s.User, s.Password, QStringLiteral("secret"), false));
        EXPECT_EQ(PwInactiveTriggers(owner), 0);
        EXPECT_EQ(DatabaseShutdownMode(owner), 0);
        owner.Close();
    }
    // The login can connect again, and its write is refused again by the rights.
    auto anna = low->Connect(name);
    EXPECT_FALSE(lowWrites(*anna));
    anna->Close();
    TDB check;
    check.DBParams().Assign(
        QStringList{QStringLiteral("user_name=") + s.User, QStringLiteral("password=") + s.Password});
    check.Open(name);
    // Counts in the table itself and not through the view, so a title overwritten at any point of
    // the test would be found whatever the view shows.
    EXPECT_EQ(check.ReadFieldAsInteger(
                  QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and TITLE='Overwritten'").arg(note)),
              0);
    check.Close();
}

} // namespace
