// The hand-over of settings rows to the AI user, on the schema test
// database: the checks before any statement, the writer and target rules
// and the rows as the AI user's own connection sees them.
#include "ai/server/AIUserWriteParams.h"
#include "ai/server/tests/AIUserFixture.h"

#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Runs AIUserWriteParams on a schema database and compares what it throws or stores with fixed
// expectations. Refusal turns the thrown error into text, so that refused calls can be listed as
// tables, and RowsOf counts the rows stored under one IDUSER. A call that is to succeed needs
// AddAIUser first, because the target has to be the AI user. User 1 is the writer, so its rows are
// checked for staying as they were.
class AIUserWriteParamsTest : public AIUserTest {
protected:
    // The text of the refusal, or empty when the call went through.
    QString Refusal(TIBDatabase* db, qint32 id, const QStringList& names, const QStringList& values) {
        // Just EAIUserParamsError is caught. A database error escapes and fails the test, so it
        // cannot pass for a refusal.
        try {
            AIUserWriteParams(db, id, names, values);
        } catch (const EAIUserParamsError& e) {
            return e.Message();
        }
        return {};
    }
    qint64 RowsOf(qint32 id) {
        return Int(QStringLiteral("select count(*) from PARAMS2 where IDUSER=%1 /*$NoCr*/").arg(id));
    }
};

TEST_F(AIUserWriteParamsTest, refusesBadArgumentsBeforeTouchingTheDatabase) {
    // Without a database any statement would fail otherwise: each refusal
    // here comes from the checks alone.
    const QString s20(20, u'N');
    // 51 characters, but 102 bytes in UTF-8. The refusal shows that length is not counted in
    // characters, since 100 digits are accepted in the next test.
    const QString twoByte(51, QChar(0xE9));
    struct Case {
        QStringList Names, Values;
        const char* Text;
    } cases[] = {
        {{QStringLiteral("A")}, {}, "AIUserWriteParams: as many values as names are needed"},
        {{QString()}, {QStringLiteral("x")}, "AIUserWriteParams: invalid parameter name \"\""},
        {{s20 + u'X'},
         {QStringLiteral("x")},
         "AIUserWriteParams: invalid parameter name \"NNNNNNNNNNNNNNNNNNNNX\""},
        {{QStringLiteral("Cal")}, {twoByte}, "AIUserWriteParams: the value of \"Cal\" is too long"},
        {{QStringLiteral("Ok"), QStringLiteral("Cal")},
         {QStringLiteral("1"), QString(101, u'a')},
         "AIUserWriteParams: the value of \"Cal\" is too long"},
    };
    // In the last case the first pair is valid and the second is not, and the call is still
    // refused as a whole, naming the second.
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(nullptr, 5, c.Names, c.Values), QString::fromUtf8(c.Text)) << c.Text;
    // Nothing to write needs no database either.
    EXPECT_EQ(Refusal(nullptr, 5, {}, {}), QString());
}

TEST_F(AIUserWriteParamsTest, handsTheRowsToTheAIUserAndItsConnectionReadsThem) {
    const qint32 ai = AddAIUser();
    GrantList();
    const qint64 ownerRows = RowsOf(1);
    // Name and value are exactly at their limits, 20 and 100, the counterparts of the refused 21
    // and 101 above.
    AIUserWriteParams(DB->DB(), ai, {QString(20, u'C'), QStringLiteral("DefToDo")},
                      {QString(100, u'7'), QStringLiteral("42")});
    EXPECT_EQ(RowsOf(ai), 2);
    EXPECT_EQ(RowsOf(1), ownerRows);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PARAMS2 where IDPARENT<0 /*$NoCr*/")), 0);

    auto own = Connect(AILogin());
    // The query has no user condition, so a count of 2 shows that the view gives this login the
    // two handed rows and nothing of the writer's.
    EXPECT_EQ(Int(*own, QStringLiteral("select count(*) from PARAM2VIEW")), 2);
    EXPECT_EQ(own->ReadFieldAsString(QStringLiteral("select TEXT from PARAM2VIEW where NAME='DefToDo'")),
              QStringLiteral("42"));
}

TEST_F(AIUserWriteParamsTest, refusesOwnIdMissingUserAndNonAIUserLeavingNothing) {
    const qint32 ai = AddAIUser();
    const qint32 plain = InsertUser(QStringLiteral("BERT"), 16);
    struct Case {
        qint32 Id;
        QString Text;
    } cases[] = {
        {1, QStringLiteral(
                "AIUserWriteParams: the rows of another user are written by a user of this database")},
        {9999, QStringLiteral("AIUserWriteParams: there is no user 9999")},
        {plain, QStringLiteral("AIUserWriteParams: user %1 is not the AI user").arg(plain)},
    };
    // Counted over all users, so that a row left behind under the writer would show up as well.
    const qint64 all = Int(QStringLiteral("select count(*) from PARAMS2"));
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(DB->DB(), c.Id, {QStringLiteral("A")}, {QStringLiteral("1")}), c.Text);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PARAMS2")), all);
    EXPECT_EQ(RowsOf(ai), 0);
}

TEST_F(AIUserWriteParamsTest, tagsBelowTheWritersNegativeParentsAndLeavesThemAlone) {
    const qint32 ai = AddAIUser();
    // The writer already has rows at -3 and -1, one of them with the very name that is handed
    // over. A fixed negative tag could catch these rows and move them to the AI user too.
    Exec(QStringLiteral("insert into PARAM2VIEW (IDPARENT,NAME,TEXT) values (-3,'Old','x')"));
    Exec(QStringLiteral("insert into PARAM2VIEW (IDPARENT,NAME,TEXT) values (-1,'Older','y')"));
    AIUserWriteParams(DB->DB(), ai, {QStringLiteral("Old")}, {QStringLiteral("new")});
    EXPECT_EQ(RowsOf(ai), 1);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from PARAMS2 where IDUSER=1 and IDPARENT<0")), 2);
    EXPECT_EQ(
        DB->ReadFieldAsString(QStringLiteral("select TEXT from PARAMS2 where IDUSER=1 and IDPARENT=-3")),
        QStringLiteral("x"));
}

} // namespace
