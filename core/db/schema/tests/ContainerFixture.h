#pragma once
// The schema fixture with the second login connected and one calendar, one
// to-do list and one note tree open to everyone, for the tests of triggers
// and procedures; and the small helpers those tests share.
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/db/schema/tests/SchemaFixture.h"

#include <QString>

namespace vexatest {

class ContainerSchemaTest : public SchemaTest {
protected:
    static constexpr qint64 Calendar = 11;
    static constexpr qint64 TodoList = 12;
    static constexpr qint64 NoteTree = 13;
    static constexpr const char* NoRights = "No rights to perform operation";

    void SetUp() override {
        SchemaTest::SetUp();
        ConnectSecondLogin();
        Anna = Int(QStringLiteral("select IDUSER from USERS where NAME = '%1'").arg(SecondLogin()));
        Exec(QStringLiteral(
                 "insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                 "values (%1, 1, -1, -1, 'calendar')")
                 .arg(Calendar));
        Exec(QStringLiteral(
                 "insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                 "values (%1, 1, -1, -1, 'list')")
                 .arg(TodoList));
        Exec(QStringLiteral(
                 "insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                 "values (%1, 1, -1, -1, 'tree')")
                 .arg(NoteTree));
    }

    // The first column of every row, joined by ",".
    static QString Rows(TDB& db, const QString& sql) { return db.ReadFieldAsCommaString(sql); }
    QString Rows(const QString& sql) { return Rows(*DB, sql); }
    // The engine's message for a refused statement, empty when it ran.
    static QString Error(TDB& db, const QString& sql) {
        try {
            Exec(db, sql);
        } catch (const EIBError& e) {
            return e.Message();
        }
        return {};
    }

    qint64 Anna = 0; // the second login's user number
};

} // namespace vexatest
