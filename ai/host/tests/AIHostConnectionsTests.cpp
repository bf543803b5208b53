// The AI host's top-up of the AI login's rights on real embedded
// databases: what it writes to the AI log, what it passes over, and its
// place in opening a database.
#include "ai/host/AIHostConnections.h"

#include "ai/host/AIHostLog.h"
#include "ai/server/tests/AIUserFixture.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/Upgrade.h"
#include "core/settings/Folders.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/LangText.h"

#include "core/db/ColumnCrypto.h"
#include "core/db/DB.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Fixture for the top-up tests. Logs go to a temporary folder and full logging is on, because with
// it off not even a failure leaves a log, as a test below shows.
class AIHostTopUpTest : public vexatest::AIUserTest {
protected:
    void SetUp() override {
        AIUserTest::SetUp();
        LogsDir = FLogs.Path() + u'/';
        Settings::Sync::FullLogs.Set(true);
    }
    void TearDown() override {
        // The log is closed while its folder still exists; FLogs is destroyed only after TearDown.
        CloseAIHostLog();
        Settings::Sync::FullLogs.Reset();
        Settings::Options::DBSameUserWarning.Reset();
        // An empty function takes out the hook that the opening test installs, so it cannot act on
        // databases opened by later tests.
        SetTopUpAIUserGrantsHook({});
        ClearLangTexts();
        AIUserTest::TearDown();
    }
    // The "AI user:" lines of the open AI log without their time column
    // (the log's own heading left out); none when no log was opened.
    static QStringList LogLines() {
        const QString name = AIHostLogFileName();
        // An empty name means that no log has been opened, which the tests use to prove that
        // nothing was logged.
        if (name.isEmpty()) return {};
        QFile file(name);
        // A marker instead of an empty list, so that an unreadable log cannot pass for one without
        // entries.
        if (!file.open(QIODevice::ReadOnly)) return {QStringLiteral("<unreadable>")};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
            // Cuts the line at the marker, which drops whatever stands before it: "<time> AI user:
            // 61 missing" becomes "AI user: 61 missing". Lines without the marker are passed over.
            const qsizetype at = line.indexOf(QLatin1String("AI user:"));
            if (at >= 0) lines << line.mid(at).trimmed();
        }
        return lines;
    }

    vexatest::TempFolder FLogs;
};

TEST_F(AIHostTopUpTest, logsTheCountOnlyWhenRightsWereGranted) {
    AddAIUser();
    EXPECT_EQ(AIHostTopUpGrants(*DB->DB()), 61);
    // The second run finds nothing missing, returns 0 and adds no line, so the log below holds
    // exactly one entry for two calls.
    EXPECT_EQ(AIHostTopUpGrants(*DB->DB()), 0);
    EXPECT_EQ(LogLines(),
              QStringList{QStringLiteral("AI user: 61 missing privileges granted on opening the database")});
    // Beyond the count, the rights held must be the very ones on the list.
    EXPECT_EQ(HeldKeys(), ListKeys());
}

TEST_F(AIHostTopUpTest, withoutAnAIUserNothingIsLogged) {
    EXPECT_EQ(AIHostTopUpGrants(*DB->DB()), 0);
    EXPECT_TRUE(AIHostLogFileName().isEmpty());
}

TEST_F(AIHostTopUpTest, aFailureIsLoggedWithItsClassAndNeverRaised) {
    // Each row names the exception class that the log line must carry. A null Statement leaves the
    // schema as it is.
    const struct {
        const char* Name;
        const char* Login;
        const char* Statement;
        const char* Class;
    } cases[] = {
        {"an invalid stored name", "claude", nullptr, "EAIUserInvalidName"},
        {"a missing object of the list", "CLAUDE", "DROP VIEW REMINDERFULLVIEW", "EIBInterBaseError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The check below compares all the "AI user:" lines of the log, so each case closes the
        // previous log and starts on a fresh database.
        CloseAIHostLog();
        FreshDatabase();
        AddAIUser(QString::fromLatin1(c.Login));
        if (c.Statement) AlterSchema(QString::fromLatin1(c.Statement));
        // 0 is returned both for a failure and for nothing to do; only the log line tells them
        // apart.
        EXPECT_EQ(AIHostTopUpGrants(*DB->DB()), 0);
        EXPECT_EQ(LogLines(),
                  QStringList{QStringLiteral("AI user: the missing privileges could not be granted (%1)")
                                  .arg(QLatin1String(c.Class))});
    }
}

TEST_F(AIHostTopUpTest, aLoginThatMayNotGrantLogsNothing) {
    AddAIUser();
    ConnectSecondLogin();
    struct TCase {
        const char* Name;
        std::function<void()> Prepare;
    };
    // The cases build on each other: the rights granted in the second stay in the database, so the
    // case without any rights has to come first.
    const std::vector<TCase> cases = {
        // The AI user's rows cannot even be read.
        {"no right to read the AI user", [] {}},
        // Read, but the grants need rights the login does not hold with the
        // grant option.
        {"no grant option",
         [this] {
             Exec(QStringLiteral("GRANT SELECT ON AIUSERS TO ANNA"));
             Exec(QStringLiteral("GRANT SELECT ON USERS TO ANNA"));
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Prepare();
        // Connected after Prepare, so the login works with the rights of this case.
        auto anna = Connect(SecondLogin());
        EXPECT_EQ(AIHostTopUpGrants(*anna->DB()), 0);
        EXPECT_TRUE(AIHostLogFileName().isEmpty()) << LogLines().join(u'\n').toStdString();
        // Nothing may be granted halfway either: the privilege count stays at zero.
        EXPECT_EQ(PrivilegeRows(), 0);
    }
}

TEST_F(AIHostTopUpTest, withFullLogsOffAFailureWritesNoLog) {
    Settings::Sync::FullLogs.Set(false);
    // The same lower-case name that produces a log line in the failure test above, so the missing
    // log is due to the setting alone.
    AddAIUser(QStringLiteral("claude"));
    EXPECT_EQ(AIHostTopUpGrants(*DB->DB()), 0);
    EXPECT_TRUE(AIHostLogFileName().isEmpty());
}

TEST_F(AIHostTopUpTest, openingACurrentDatabaseAsItsOwnerTopsUpOnceInstalled) {
    AddAIUser();
    // The fixture lets go of the file so that the program's own TDatabase is the one that opens
    // it.
    DB->Close();
    SetLangTexts({{80, QStringLiteral("Vexa")}});
    Settings::Options::DBSameUserWarning.Set(false);
    const struct {
        const char* Name;
        bool Installed;
        int Rows;
    } cases[] = {{"not installed", false, 0}, {"installed", true, 61}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The hook stays installed until TearDown, so the case without it must run first. The
        // expected rows then go from 0 to 61, all from opening the database.
        if (c.Installed) InstallAIHostTopUpGrants();
        TDatabase program;
        ASSERT_TRUE(program.Open(DatabaseFile(), QStringLiteral("SYSDBA"), QString(), QString(), false));
        program.Close();
        // The fixture connects again only to count the rows, and closes at the end of the pass so
        // that the next one starts with the file released.
        DB = Connect(QStringLiteral("SYSDBA"));
        EXPECT_EQ(PrivilegeRows(), c.Rows);
        EXPECT_EQ(LogLines().size(), c.Installed ? 1 : 0);
        DB->Close();
    }
}

// The connections the host hands the listener, over a database with a
// data password: each opens on its own and arms the same cipher.
class AIHostConnectionTest : public vexatest::AIUserTest {};

TEST_F(AIHostConnectionTest, everyConnectionArmsTheMainDatabasesDataPassword) {
    const qint32 ai = AddAIUser();
    // The password and cipher are set on the main connection first, because AIHostSourceOf takes
    // both from there. Each connection below is then compared with the main one.
    DB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craTwofish_128);
    const TAIHostSource source = AIHostSourceOf(*DB);
    EXPECT_EQ(source.DatabaseName, DatabaseFile());
    EXPECT_EQ(source.DataPassword, DB->Password());
    EXPECT_EQ(source.CryptoAlg, quint8(craTwofish_128));

    TAIHostConnection listener(source);
    listener.Open();
    listener.Open(); // open already: nothing
    ASSERT_TRUE(listener.Database()->Connected());
    EXPECT_EQ(listener.Database()->Password(), DB->Password());
    EXPECT_EQ(listener.Database()->CryptoAlg(), craTwofish_128);
    // A connection of its own to the same file, not the main one handed on.
    EXPECT_NE(listener.Database(), DB.get());
    listener.Close();
    // Close only disconnects. The database object remains and can still be asked for its state.
    EXPECT_FALSE(listener.Database()->Connected());

    TAIHostMailConnection mail(source);
    QByteArray seen;
    mail.RunWithMailDB([&](TDB& db) {
        // Copied out inside the callback, because the mail connection is closed again once
        // RunWithMailDB returns.
        seen = db.Password();
        EXPECT_TRUE(db.AICallActive());
        // The mail tools run one call at a time.
        try {
            // Opening from within a running call must throw. ADD_FAILURE is reached only if it
            // does not, and the handler then checks the exact message.
            mail.Open();
            ADD_FAILURE() << "opened twice";
        } catch (const EInvalidOperation& e) {
            EXPECT_EQ(e.Message(), "A call is running on the mail connection.");
        }
    });
    EXPECT_EQ(seen, DB->Password());
    // No Close was called here: RunWithMailDB ends its own connection.
    EXPECT_FALSE(mail.Database()->Connected());

    TAIHostUserConnector connector(source);
    // The session logs in as the AI user instead of the main database's user, yet carries the same
    // data password and cipher.
    const std::shared_ptr<IAIUserConnection> session = connector.Open(AILogin(), QStringLiteral("pw"));
    TDB* db = session->Database();
    ASSERT_TRUE(db->Connected());
    EXPECT_EQ(db->Password(), DB->Password());
    EXPECT_EQ(db->CryptoAlg(), craTwofish_128);
    EXPECT_EQ(db->DBParams().Values(QStringLiteral("User_Name")), AILogin());
    EXPECT_EQ(db->UserID(), ai);
    EXPECT_TRUE(db->NetworkDB());
    // Both start at 0 so that values left untouched fail the check. ~quint64(0) has all 64 bits
    // set.
    quint64 read = 0, write = 0;
    db->GetNewItemAccess(read, write);
    EXPECT_EQ(read, ~quint64(0));
    EXPECT_EQ(write, ~quint64(0));
    // The session offers further interfaces beside IAIUserConnection; dynamic_cast yields null if
    // one is not implemented.
    auto* calls = dynamic_cast<IAIUserTransactions*>(session.get());
    ASSERT_TRUE(calls);
    calls->BeginCall(ai);
    EXPECT_TRUE(calls->CreatedIDs().empty());
    calls->EndCall();
    // A call may only begin for the user the session belongs to. Another id throws, and the next
    // line makes sure that the refused call is not left active.
    EXPECT_THROW(calls->BeginCall(ai + 1), EAIDomainCall);
    EXPECT_FALSE(db->AICallActive());
    EXPECT_EQ(dynamic_cast<IAIHostUserDB*>(session.get())->HostUserDB(), db);
}

TEST_F(AIHostConnectionTest, aConnectorThatCannotOpenPassesTheErrorOn) {
    TAIHostSource source = AIHostSourceOf(*DB);
    // A file name that does not exist, so opening fails whatever the login.
    source.DatabaseName = DatabaseFile() + QStringLiteral(".missing");
    TAIHostUserConnector connector(source);
    EXPECT_ANY_THROW(connector.Open(AILogin(), QStringLiteral("pw")));
    TAIHostConnection listener(source);
    EXPECT_ANY_THROW(listener.Open());
    // After a failed Open the database object is still there and simply not connected.
    EXPECT_FALSE(listener.Database()->Connected());
}

TEST(AIHostFactsTest, theConnectorMinimumNeedsTheConnectorBesideTheProgram) {
    vexatest::TempFolder dir;
    const QString folder = dir.Path() + u'/';
    // Without the connector file in the folder the minimum is empty. An empty file of the right
    // name is enough to get a version, so its content plays no part.
    EXPECT_EQ(AIConnectorMinimum(folder), QString());
    QFile f(folder + QStringLiteral("vexa-mcp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(AIConnectorMinimum(folder), "1.0.0");
    TAIHostDatabaseInfo info(QStringLiteral("/d.vexa"), QStringLiteral("26.7.1"), QString());
    EXPECT_EQ(info.DatabaseFileName(), "/d.vexa");
    EXPECT_EQ(info.VexaVersion(), "26.7.1");
    EXPECT_EQ(info.ConnectorMinimum(), QString());
}

TEST(AIHostFactsTest, aWipedSecretIsEmptyAndItsCopyKeepsItsValue) {
    TAIHostSource a;
    a.DBParams = QStringLiteral("user_name=SYSDBA\npassword=masterkey");
    a.DataPassword = QByteArray("secret");
    {
        // Qt strings and byte arrays share their buffer when copied. Wiping b must therefore leave
        // a's data alone, which is checked after b is gone.
        TAIHostSource b = a;
        b.Wipe();
        EXPECT_TRUE(b.DBParams.isEmpty());
        EXPECT_TRUE(b.DataPassword.isEmpty());
    }
    EXPECT_EQ(a.DataPassword, "secret");
    QString own = QStringLiteral("pw");
    // Gives the string a heap buffer of its own. The data of a QStringLiteral is static and
    // read-only and would not show what wiping does to an ordinary string.
    own.detach();
    // constData() never detaches, so the address can be compared later without the comparison
    // itself causing a copy.
    const QChar* buffer = own.constData();
    QString keep = own; // shares the buffer
    AIWipe(keep);       // a shared buffer is not written to
    EXPECT_EQ(own, "pw");
    // The same address as before: own was neither overwritten nor moved to another buffer.
    EXPECT_EQ(own.constData(), buffer);
    // With keep already emptied, own is the last holder of the buffer.
    AIWipe(own);
    EXPECT_TRUE(own.isEmpty());
}

} // namespace
