#pragma once
// The few program tables the database tests need, in the column types of the
// program's schema (DBPARAMS, USERS, MESSAGES, MESSAGEEMAILS with their
// domains, keys and indexes), and a TDB opened on a temporary file.

#include "core/db/DB.h"
#include "core/db/client/IBDatabase.h"
#include "testing/TestSupport.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace vexatest {

inline const QStringList& TestSchemaStatements() {
    static const QStringList statements = {
        QStringLiteral("create domain DIDITEM as BIGINT NOT NULL"),
        QStringLiteral("create domain DIDITEMINT as INTEGER NOT NULL"),
        QStringLiteral("create domain DIDPARENT as BIGINT DEFAULT 0 NOT NULL"),
        QStringLiteral("create domain DIDUSER as SMALLINT NOT NULL"),
        QStringLiteral("create domain DACCESS as BIGINT NOT NULL"),
        QStringLiteral(
            "create table DBPARAMS (DBVERSION SMALLINT, DBSUBVERSION SMALLINT, PASSWORDHASH BIGINT, "
            "CRYPTOALG SMALLINT, ID INTEGER, DBVERSIONS VARCHAR(1024))"),
        QStringLiteral(
            "create table USERS (IDUSER DIDUSER, LASTCHANGED TIMESTAMP, NAME VARCHAR(30) NOT NULL, "
            "ACCESSLEVEL SMALLINT, USERMASK BIGINT, READACCESSMASK DACCESS, WRITEACCESSMASK DACCESS, "
            "FULLACCESS SMALLINT, EDITCATEGORY SMALLINT, EDITCONTFIELD SMALLINT, EDITNOTEICON SMALLINT, "
            "FULLNAME VARCHAR(80), USERACTIVE SMALLINT)"),
        QStringLiteral(
            "create table MESSAGES (IDMESSAGE DIDITEM, IDPARENT DIDPARENT, IDFOLDER DIDITEMINT, "
            "IDACCOUNT INTEGER, IDUSER DIDUSER, IDMESSAGESTR VARCHAR(255), IDTHREAD VARCHAR(255), "
            "CREATED TIMESTAMP, LASTCHANGED TIMESTAMP, SUBJECT VARCHAR(400), HEADERS BLOB SUB_TYPE 0, "
            "BODY BLOB SUB_TYPE 0, BODYTEXT BLOB SUB_TYPE 0, SENT TIMESTAMP, RECEIVED TIMESTAMP, "
            "STATUS SMALLINT, UNREAD SMALLINT, MSGSIZE INTEGER, CHARSET VARCHAR(20), FLAGGED SMALLINT, "
            "TAGS VARCHAR(300), PGPFLAGS SMALLINT, MDNSENT SMALLINT, CATEGORY INTEGER)"),
        QStringLiteral(
            "create table MESSAGEEMAILS (IDUSER DIDUSER, IDMESSAGE DIDITEM, EMAIL VARCHAR(60) NOT NULL, "
            "EMAILTYPE SMALLINT NOT NULL)"),
        QStringLiteral("alter table USERS add constraint PK_USERS primary key (IDUSER)"),
        QStringLiteral("alter table MESSAGES add constraint PK_MESSAGES primary key (IDMESSAGE)"),
        QStringLiteral("create unique index USERS_IDX1 on USERS (NAME)"),
        QStringLiteral("create index MESSAGES_IDX1 on MESSAGES (IDFOLDER)"),
        QStringLiteral("create index MESSAGES_IDX2 on MESSAGES (UNREAD)"),
        QStringLiteral("create index MESSAGES_IDX3 on MESSAGES (IDMESSAGESTR)"),
        QStringLiteral("create index MESSAGES_IDX4 on MESSAGES (IDTHREAD)"),
        QStringLiteral("create index MESSAGES_IDX5 on MESSAGES (RECEIVED)"),
        QStringLiteral("create index MESSAGES_IDX6 on MESSAGES (CREATED)"),
        QStringLiteral("create index MESSAGES_IDX7 on MESSAGES (SENT)"),
        QStringLiteral("create index MESSAGES_IDX8 on MESSAGES (IDPARENT)"),
        QStringLiteral("create index MESSAGEEMAILS_IDX1 on MESSAGEEMAILS (IDMESSAGE)"),
        QStringLiteral("create index MESSAGEEMAILS_IDX2 on MESSAGEEMAILS (EMAIL)"),
    };
    return statements;
}

// Creates the tables on a connected attachment, each statement committed.
inline void CreateTestTables(TIBDatabase& db) {
    for (const QString& sql : TestSchemaStatements())
        ExecuteImmediate(db, sql);
}
inline void CreateTestTables(TDB& db) {
    CreateTestTables(*db.DB());
}

// A TDB open on the file under the given login, with the test tables when
// asked (create them once per file).
inline std::unique_ptr<TDB> OpenTestDB(const TempDatabase& file, bool createTables = false,
                                       const QString& user = TempDatabase::Login()) {
    auto db = std::make_unique<TDB>();
    db->DBParams().Assign(QStringList{QStringLiteral("user_name=") + user});
    db->Open(file.Path());
    if (createTables) CreateTestTables(*db);
    return db;
}

} // namespace vexatest
