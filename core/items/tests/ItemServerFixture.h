/*
 * Creates a database on the test server once per suite, runs the creation scripts, adds a second
 * login with its USERS row and grants, and opens two connections for each test. What the suite
 * shares is kept in static pointers, which stay null when no server is available; SetUp checks
 * them before connecting. Rows are not removed between tests, so a test should look for its own
 * identifiers or compare counts with those taken at its start. The connection passed to InsertNote
 * decides which login becomes the note's editor.
 */
#pragma once
// A database on the test server with two logins: the owner (full access)
// and a second login with bit 2 in its masks, made once per test suite.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/db/client/IBDatabase.h"
#include "core/db/schema/Schema.h"
#include "core/items/tests/TestNoteKind.h"
#include "core/utils/ItemID.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace vexatest {

class ItemServerTest : public ::testing::Test {
protected:
    // Value 2 is a single bit: a mask of 2 or -1 includes the second login, while 4, 1 or 0 shuts
    // it out.
    static constexpr qint64 SecondMask = 2;

    static void SetUpTestSuite() {
        ServerSettings s;
        QString why;
        // Everything stays null here, and the tear-down copes with that.
        if (!vexatest::TestServerAvailable(s, why)) return;
        Server = new ServerSettings(s);
        Folder = new vexatest::TempFolder;
        const QString path = Folder->File(QStringLiteral("items.vexa"));
        {
            TIBDatabase create;
            // A login dialog would halt an unattended run.
            create.SetLoginPrompt(false);
            create.SetDatabaseName(s.DatabaseName(path));
            create.SetParams({QStringLiteral("USER '%1' PASSWORD '%2'").arg(s.User, s.Password),
                              QStringLiteral("PAGE_SIZE 4096")});
            create.CreateDatabase();
            create.Close();
        }
        // Set only after the database was created, so SetUp can take null for a failed creation.
        DatabaseName = new QString(s.DatabaseName(path));
        // A login of its own for this run of the program.
        SecondLogin = new QString(QStringLiteral("VEXA_IM_%1").arg(RandomBelow(1000000)));
        auto owner = Connect(s.User, s.Password);
        RunCreationScripts(*owner);
        owner->ExecWriteSQL(1, QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(*SecondLogin, SecondPassword()),
                            false);
        TWriteTransaction tr(*owner);
        TSQL& sql = *owner->PrepareWriteSQL(
            1, QStringLiteral(
                   "insert into USERS (IDUSER, LASTCHANGED, NAME, USERMASK, READACCESSMASK, WRITEACCESSMASK, "
                   "FULLACCESS, EDITCATEGORY, EDITCONTFIELD, EDITNOTEICON, USERACTIVE) values "
                   "(GEN_ID(GEN_USERS_ID, 1), '1.1.1', :P0, :P1, :P2, :P3, 0, 0, 0, 0, 1) /*$NoCr*/"));
        sql.Params()[0].SetAsString(*SecondLogin);
        sql.Params()[1].SetAsInt64(SecondMask);
        sql.Params()[2].SetAsInt64(SecondMask);
        sql.Params()[3].SetAsInt64(SecondMask);
        sql.ExecQuery();
        tr.Commit();
        // The grants need both the tables from the scripts and the login, so they come after them.
        for (const QString& right : GrantScriptLines())
            owner->ExecWriteSQL(1, QStringLiteral("GRANT %1 TO \"%2\"").arg(right, *SecondLogin), false);
        Tree = qint32(NewItemID(itNoteTree));
        owner->ExecWriteSQL(1,
                            QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, "
                                           "WRITEACCESS, NAME) values (%1, 1, -1, -1, 'Shared')")
                                .arg(Tree),
                            false);
        owner->Close();
    }
    static void TearDownTestSuite() {
        if (Server && SecondLogin) {
            try {
                auto owner = Connect(Server->User, Server->Password);
                owner->ExecWriteSQL(1, QStringLiteral("DROP USER %1").arg(*SecondLogin), false);
                owner->Close();
            } catch (const std::exception&) {
                // The server's folder goes with its run; a left user does no harm.
            }
        }
        // The connection is closed by now, so the folder with the database can go.
        delete SecondLogin;
        delete DatabaseName;
        delete Folder;
        delete Server;
        SecondLogin = DatabaseName = nullptr;
        Folder = nullptr;
        Server = nullptr;
    }
    static QString SecondPassword() { return QStringLiteral("Item5Secret"); }
    // Needs DatabaseName to be set, as it is dereferenced unchecked.
    static std::unique_ptr<TDB> Connect(const QString& user, const QString& password) {
        auto db = std::make_unique<TDB>();
        db->DBParams().Assign(
            QStringList{QStringLiteral("user_name=") + user, QStringLiteral("password=") + password});
        db->Open(*DatabaseName);
        return db;
    }

    void SetUp() override {
        VEXA_REQUIRE_TEST_SERVER(s);
        ASSERT_NE(DatabaseName, nullptr) << "the database could not be made";
        Owner = Connect(s.User, s.Password);
        Anna = Connect(*SecondLogin, SecondPassword());
    }
    // Runs even when SetUp stopped early, so either connection may be null.
    void TearDown() override {
        if (Anna) Anna->Close();
        if (Owner) Owner->Close();
    }

    // A note row written by the given connection (its editor).
    qint64 InsertNote(TDB& db, const QString& title, qint64 readAccess, qint64 writeAccess) {
        const qint64 id = NewItemID(itNote);
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, "
                                       "WRITEACCESS, TITLE, STATUS) values (%1, 0, %2, %3, %4, '%5', 0)")
                            .arg(id)
                            .arg(Tree)
                            .arg(readAccess)
                            .arg(writeAccess)
                            .arg(title),
                        false);
        return id;
    }
    std::unique_ptr<TTestNoteList> Loaded(TDB& db) {
        auto list = std::make_unique<TTestNoteList>(db);
        // Set before LoadAll, so that the list works with the suite's notebook from the start.
        list->FDefaultTree = Tree;
        list->LoadAll();
        return list;
    }

    static inline ServerSettings* Server = nullptr;
    static inline vexatest::TempFolder* Folder = nullptr;
    static inline QString* DatabaseName = nullptr;
    static inline QString* SecondLogin = nullptr;
    static inline qint32 Tree = 0;
    std::unique_ptr<TDB> Owner;
    std::unique_ptr<TDB> Anna;
};

} // namespace vexatest
