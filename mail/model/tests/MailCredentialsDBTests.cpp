// Where mail credentials live: without a data password in the secret store
// (the rows keep "login|"), with one in the rows, enciphered; a refused
// store write changes no row; the relocation after a password change.
#include "core/db/ColumnCrypto.h"
#include "core/db/DB.h"
#include "core/db/SQLLog.h"
#include "core/db/WriteTransaction.h"
#include "core/utils/ItemID.h"
#include "mail/model/tests/MailModelDBFixture.h"

#include <QFile>
#include <optional>

namespace {

using vexatest::MailModelDBTest;

// The three values differ, so a secret that lands in the wrong account or server fails the
// comparison.
const QString MailTestPassword = QStringLiteral("Pw-M41l-9xQ");
const QString MailTestToken = QStringLiteral("1//Tok-Rf8-Qw33-Zz");
const QString MailTestServerPass = QStringLiteral("Srv-Pw-62kL");

// StoreAll has to run before the other helpers, because it sets the ids they look rows and secrets
// up by. The lists it fills are local, so whatever a test checks later has been loaded anew from
// the database and the secret store.
class MailCredentialsDBTest : public MailModelDBTest {
protected:
    // An account signing in with a password, an OAuth account whose
    // refresh token is its password, and an outgoing server.
    void StoreAll(TDB& db) {
        TMailAccountList accounts(db);
        TMailAccount* plain = accounts.AddNew();
        plain->SetInLogin(QStringLiteral("me@example.org"));
        plain->SetInPass(MailTestPassword);
        TMailAccount* oauth = accounts.AddNew();
        oauth->SetInServer(QStringLiteral("imap.gmail.com"));
        oauth->SetInLogin(QStringLiteral("XOAUTH2"));
        oauth->SetInPass(MailTestToken);
        accounts.Store();
        Plain = plain->GetidAccount();
        OAuth = oauth->GetidAccount();
        TMailSMTPServerList servers(db);
        TMailSMTPServer* server = servers.AddNew();
        server->SetServer(QStringLiteral("smtp.example.org"));
        server->SetLogin(QStringLiteral("me@example.org"));
        server->SetPass(MailTestServerPass);
        servers.Store(false);
        Server = server->GetidServer();
    }
    QString Raw(const QString& SQL, qint64 ID) {
        // Separate from DB, which a test may have given a data password: an enciphered column read
        // over this connection does not come back in clear.
        auto plain = Connect(QStringLiteral("SYSDBA")); // no data password: the bytes as stored
        return plain->ReadFieldAsString(SQL, ID);
    }
    QString RawAccount(qint64 ID) {
        return Raw(QStringLiteral("select InLogin from MailAccountView where idAccount=:P0"), ID);
    }
    QString RawServer(qint64 ID) { return Raw(QStringLiteral("select Login from MailSMTPServerView where idServer=:P0"), ID); }
    std::optional<QString> Stored(const char* Kind, qint64 ID, const QString& Key) {
        // The names built here must match those the accounts and servers store under. With a wrong
        // name each check for a missing secret would pass without proving anything; the checks
        // that do find a value guard against that. DB must be open, since its id is part of the
        // name.
        return TSecretStore::Instance().Read(QStringLiteral("database %1").arg(DB->idDB()),
                                             QStringLiteral("%1 %2 SYSDBA").arg(QLatin1String(Kind)).arg(ID), Key);
    }
    void ExpectLoaded(TDB& db) {
        TMailAccountList accounts(db);
        accounts.LoadAll();
        // Guards the pointers used below. A failed ASSERT leaves this helper but not the test that
        // called it, so the statements after the call still run.
        ASSERT_TRUE(accounts.FindAccount(Plain) && accounts.FindAccount(OAuth));
        EXPECT_EQ(accounts.FindAccount(Plain)->GetInPass(), MailTestPassword);
        EXPECT_EQ(accounts.FindAccount(Plain)->GetInLogin(), QStringLiteral("me@example.org"));
        EXPECT_EQ(accounts.FindAccount(OAuth)->GetInPass(), MailTestToken);
        TMailSMTPServerList servers(db);
        servers.Load(Server);
        // Get(0) needs the server to be there, hence a fatal check before the two comparisons.
        ASSERT_EQ(servers.Count(), 1);
        EXPECT_EQ(servers.Get(0)->GetPass(), MailTestServerPass);
        EXPECT_EQ(servers.Get(0)->GetLogin(), QStringLiteral("me@example.org"));
    }

    // Zero until StoreAll has stored the rows.
    qint64 Plain = 0, OAuth = 0, Server = 0;
};

TEST_F(MailCredentialsDBTest, withoutADataPasswordTheFileHoldsNoSecretAndAFreshLoadGetsThemBack) {
    StoreAll(*DB);
    // A secret kept in the row would stand behind the "|", so a value that ends there shows that
    // the login stayed and the password went elsewhere.
    EXPECT_EQ(RawAccount(Plain), QStringLiteral("me@example.org|"));
    EXPECT_EQ(RawAccount(OAuth), QStringLiteral("XOAUTH2|"));
    EXPECT_EQ(RawServer(Server), QStringLiteral("me@example.org|"));
    EXPECT_EQ(Stored("Mail account", Plain, QStringLiteral("InPass")), MailTestPassword);
    EXPECT_EQ(Stored("Mail account", OAuth, QStringLiteral("InPass")), MailTestToken);
    EXPECT_EQ(Stored("Mail server", Server, QStringLiteral("Pass")), MailTestServerPass);

    DB.reset(); // everything on disk
    QFile file(DatabaseFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // Each secret is searched for as UTF-8 and as the UTF-16 bytes a QString holds, two per
    // character: the 11 characters of MailTestPassword make 22 bytes. A secret written in either
    // form is found anywhere in the file, not just in the columns checked above.
    for (const QString& secret : {MailTestPassword, MailTestToken, MailTestServerPass}) {
        EXPECT_FALSE(bytes.contains(secret.toUtf8())) << secret.toStdString();
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2)));
    }
    // Stored and ExpectLoaded use the database again, so the connection has to be back first.
    // Nothing loaded before the reset can help the new one, which has to get the secrets from the
    // store.
    DB = Connect(QStringLiteral("SYSDBA"));
    ExpectLoaded(*DB);

    // Deleting the account and the server takes their secrets along.
    TMailAccountList accounts(*DB);
    accounts.LoadAll();
    accounts.DeleteAccount(Plain);
    TMailSMTPServerList servers(*DB);
    servers.LoadAll();
    servers.DeleteServer(Server);
    EXPECT_FALSE(Stored("Mail account", Plain, QStringLiteral("InPass")).has_value());
    EXPECT_FALSE(Stored("Mail server", Server, QStringLiteral("Pass")).has_value());
    // The account that was not deleted keeps its secret, so a deletion that clears the whole store
    // would fail here.
    EXPECT_TRUE(Stored("Mail account", OAuth, QStringLiteral("InPass")).has_value());
}

TEST_F(MailCredentialsDBTest, withADataPasswordTheRowsHoldThemEncipheredAndTheStoreNone) {
    // Set before anything is stored, so the rows are enciphered from their first write and no
    // secret has a reason to enter the store.
    DB->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128);
    StoreAll(*DB);
    for (const QString& raw : {RawAccount(Plain), RawAccount(OAuth), RawServer(Server)}) {
        EXPECT_FALSE(raw.contains(MailTestPassword));
        EXPECT_FALSE(raw.contains(MailTestToken));
        EXPECT_FALSE(raw.contains(MailTestServerPass));
        // The login shares its column with the password and is unreadable along with it.
        EXPECT_FALSE(raw.contains(QStringLiteral("me@example.org")));
    }
    EXPECT_FALSE(Stored("Mail account", Plain, QStringLiteral("InPass")).has_value());
    EXPECT_FALSE(Stored("Mail account", OAuth, QStringLiteral("InPass")).has_value());
    EXPECT_FALSE(Stored("Mail server", Server, QStringLiteral("Pass")).has_value());
    // Loading comes before the log is read, so the search below covers the statements of loading
    // as well as those of storing.
    ExpectLoaded(*DB);
    // Neither the SQL log nor the parameters shown in a report carry them.
    for (const QString& text : {SQLLogText(), LastMainThreadParams()})
        for (const QString& secret : {MailTestPassword, MailTestToken, MailTestServerPass})
            EXPECT_FALSE(text.contains(secret)) << secret.toStdString();
}

TEST_F(MailCredentialsDBTest, encipheredNamesAndIDsAreFoundUnderADataPassword) {
    DB->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128);
    TMailAccountList accounts(*DB);
    TMailAccount* account = NewAccount(accounts);
    TMailFolder* sent = account->FindFolder(QStringLiteral("Sent"), 0, true, QString(), true, nullptr);
    account->StoreFolders(false);
    account->Store(false);
    TWriteTransaction settings(*DB);
    // One setting belongs to the account and the other to its folder; the two ids are the idParent
    // values counted at the end of the test.
    WriteMailSetting(*DB, QStringLiteral("MailSpamDays"), QStringLiteral("12"), account->GetidAccount());
    WriteMailSetting(*DB, QStringLiteral("MailShowUnread"), QStringLiteral("0"), sent->idItem());
    // Committed before the message is begun, so each of the two write transactions ends before the
    // next one starts.
    settings.Commit();
    TWriteTransaction message(*DB);
    TSQL& insert = *DB->PrepareWriteSQL(
        1, QStringLiteral("insert into MessageView (idMessage, idParent, idFolder, idAccount, Created, Subject, "
                          "Headers, Body, BodyText, MsgSize, idMessageStr) values (:P0, 0, :P1, :P2, current_timestamp, "
                          "'m', 'H', 'b', '', 1, :P3)"));
    // The parameters follow the order of :P0 to :P3: message, folder, account and message id text.
    // The row is written by plain SQL, so the lookup below does not depend on the code that
    // normally stores messages.
    insert.Params()[0].SetAsInt64(NewItemID(itMessage));
    insert.Params()[1].SetAsInt64(sent->idItem());
    insert.Params()[2].SetAsInt64(account->GetidAccount());
    insert.Params()[3].SetAsString(QStringLiteral("<own@example.org>"));
    insert.ExecQuery();
    message.Commit();

    // The search is given the clear text of the id, although the database has a data password.
    EXPECT_GT(FindOwnMessage(*DB, QStringLiteral("<own@example.org>"), account->GetidAccount()), 0);
    TMailFolderView view(*DB);
    view.LoadAll();
    view.LoadFolders();
    TMailAccount* loaded = view.FAccounts.FindAccount(account->GetidAccount());
    // 12 and false are the values written above, so finding them shows that both setting rows were
    // found by name under the data password.
    EXPECT_EQ(loaded->GetSpamDeleteDays(), 12);
    EXPECT_FALSE(loaded->FindFolder(sent->idItem())->GetShowUnread());
    // Storing the loaded account and its folders is expected to take the two old setting rows
    // away.
    loaded->Store(false);
    loaded->StoreFolders(false);
    // The two counts agree when no row belongs to the account or the folder; rows of other parents
    // count on both sides and do no harm. With 5 rows, 2 of them theirs, 5 would face 3 and the
    // check would fail.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Param2View")),
              DB->ReadFieldAsInt64(QStringLiteral("select count(*) from Param2View where idParent not in (%1, %2)")
                                       .arg(account->GetidAccount())
                                       .arg(sent->idItem())))
        << "both rows gone";
}

TEST_F(MailCredentialsDBTest, aRefusedStoreWriteLeavesTheRowsAsTheyWere) {
    StoreAll(*DB);
    TMailAccountList accounts(*DB);
    // Account and server are loaded while the store still works, because their secrets come from
    // it; the store is replaced further down.
    accounts.Load(Plain, true);
    TMailSMTPServerList servers(*DB);
    servers.Load(Server);
    // A folder that cannot be made: a file stands in its way.
    QFile blocker(Secrets.File(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The new store folder lies below a regular file, so it cannot be created and a write to the
    // store has to fail.
    TSecretStore::ResetForTests(Secrets.File(QStringLiteral("blocker/inner")));
    const QString fresh = QStringLiteral("New-Pw-31x");
    TMailAccount* account = accounts.Get(0);
    account->SetInPass(fresh);
    // An ordinary field changes along with the password. If the row were written before or in
    // spite of the refusal, the new name would show up in it.
    account->SetName(QStringLiteral("Renamed"));
    TMailSMTPServer* server = servers.Get(0);
    server->SetPass(fresh);
    server->SetServerName(QStringLiteral("Renamed"));
    for (const std::function<void()>& store : std::initializer_list<std::function<void()>>{
             [&] { account->Store(false); }, [&] { server->Store(false); }}) {
        // ADD_FAILURE does not end the test, so the server is tried even when the account's store
        // raised nothing. An exception of another type is not caught and fails the test.
        try {
            store();
            ADD_FAILURE() << "the refusal did not reach the caller";
        } catch (const ESecretStoreError& e) {
            // Error texts may be shown or logged, so the new password must not appear in them.
            EXPECT_FALSE(QString::fromUtf8(e.what()).contains(fresh));
        }
    }
    // Both objects still count as changed, so the new values are not mistaken for stored ones.
    EXPECT_TRUE(account->Modified());
    EXPECT_TRUE(server->Modified());
    // The refused stores must not leave a write transaction open behind them.
    EXPECT_FALSE(DB->InTransaction(1));
    // StoreAll gives neither the account nor the server a name, so an empty one is the state
    // before the attempt and "Renamed" would mean a changed row.
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Name from MailAccountView where idAccount=:P0"), Plain),
              QString());
    EXPECT_EQ(DB->ReadFieldAsString(QStringLiteral("select ServerName from MailSMTPServerView where idServer=:P0"),
                                    Server),
              QString());
}

TEST_F(MailCredentialsDBTest, relocationMovesThemBothWays) {
    StoreAll(*DB);
    TMailAccountList accounts(*DB);
    // Loaded before the password is set, so both lists hold the secrets in memory while the store
    // still has them; RelocateSecrets is then called on these same lists.
    accounts.LoadAll();
    TMailSMTPServerList servers(*DB);
    servers.LoadAll();
    DB->SetPassword(QByteArrayLiteral("data secret"), craRijndael_128); // a password set
    accounts.RelocateSecrets();
    servers.RelocateSecrets();
    // The secrets must be gone from the store, not merely copied into the rows; ExpectLoaded below
    // shows that they arrived there.
    EXPECT_FALSE(Stored("Mail account", Plain, QStringLiteral("InPass")).has_value());
    EXPECT_FALSE(Stored("Mail account", OAuth, QStringLiteral("InPass")).has_value());
    EXPECT_FALSE(Stored("Mail server", Server, QStringLiteral("Pass")).has_value());
    EXPECT_FALSE(RawAccount(Plain).contains(QStringLiteral("me@example.org|"))) << "the row enciphered";
    ExpectLoaded(*DB);

    DB->SetPassword(QByteArray(), craRijndael_128); // and removed again (rows deciphered)
    Exec(QStringLiteral("update MailAccountView set InLogin='me@example.org|%1' where idAccount=%2")
             .arg(MailTestPassword)
             .arg(Plain));
    Exec(QStringLiteral("update MailAccountView set InLogin='XOAUTH2|%1' where idAccount=%2").arg(MailTestToken).arg(OAuth));
    Exec(QStringLiteral("update MailSMTPServerView set Login='me@example.org|%1' where idServer=%2")
             .arg(MailTestServerPass)
             .arg(Server));
    ExpectLoaded(*DB); // rows with clear secrets load as they are
    // Works on the database alone, without the lists loaded above, and has to cover accounts and
    // servers in one call.
    RelocateMailSecrets(*DB);
    // Back to the state that StoreAll leaves without a data password: the login in the row and the
    // secret in the store.
    EXPECT_EQ(RawAccount(Plain), QStringLiteral("me@example.org|"));
    EXPECT_EQ(RawAccount(OAuth), QStringLiteral("XOAUTH2|"));
    EXPECT_EQ(RawServer(Server), QStringLiteral("me@example.org|"));
    EXPECT_EQ(Stored("Mail account", Plain, QStringLiteral("InPass")), MailTestPassword);
    EXPECT_EQ(Stored("Mail account", OAuth, QStringLiteral("InPass")), MailTestToken);
    EXPECT_EQ(Stored("Mail server", Server, QStringLiteral("Pass")), MailTestServerPass);
    // Loading gives the same values as before the move, so the change of place cannot be seen by
    // code that uses the lists.
    ExpectLoaded(*DB);
}

} // namespace
