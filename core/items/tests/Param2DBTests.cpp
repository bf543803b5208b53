// Per-user database settings: the split of a value between its two
// columns, 64-bit parents, deleting by an empty value, a data password.
#include "core/db/ColumnCrypto.h"
#include "core/db/DB.h"
#include "core/db/client/IBError.h"
#include "core/db/ItemServices.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace {

class Param2DBTest : public vexatest::ItemDBTest {
protected:
    // Reads a column as raw bytes, so that size() counts bytes and not characters. The column name
    // is put into the statement because a parameter can stand for a value but not for a name. The
    // query does not ask for the setting's name, so a test may keep just one setting under the
    // parent it inspects.
    QByteArray Column(const char* column, qint64 parent) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select %1 from Params2 where idParent=:P0").arg(QLatin1String(column)));
        q.Params()[0].SetAsInt64(parent);
        q.ExecQuery();
        const QByteArray bytes = q.Eof() ? QByteArray() : q.Fields(0).AsRawByteString();
        q.Close();
        return bytes;
    }
};

TEST_F(Param2DBTest, valuesAreSplitAtTheHundredthByte) {
    // 2 to the power of 32 plus 5 is 4294967301, whose low 32 bits are 5, so a parent cut to 32
    // bits would turn into parent 5.
    const qint64 parent = (qint64(1) << 32) + 5;
    // The split goes by UTF-8 bytes and may fall inside a character. 99 letters, the two bytes of
    // é and four more make 105, leaving 5 for the second column. 1000 euro signs are 3000 bytes,
    // and the cut comes after the first byte of the 34th.
    struct Case {
        QString value;
        qsizetype text2;
    } cases[] = {
        {QString(100, QChar(u'a')), 0},
        {QString(101, QChar(u'b')), 1},
        {QString(99, QChar(u'c')) + QStringLiteral("é") + QStringLiteral("tail"), 5}, // é spans bytes 100 and 101
        {QString(1000, QChar(u'€')), 2900},
    };
    for (const Case& c : cases) {
        // Name and parent stay the same, so from the second case on this replaces a longer or
        // shorter value.
        WriteParam2(*DB, QStringLiteral("Split"), c.value, parent);
        EXPECT_EQ(ReadParam2(*DB, QStringLiteral("Split"), parent), c.value);
        EXPECT_EQ(Column("Text", parent).size(), 100);
        EXPECT_EQ(Column("Text2", parent).size(), c.text2);
    }
    // The low 32 bits alone name another parent.
    EXPECT_TRUE(ReadParam2(*DB, QStringLiteral("Split"), 5).isEmpty());
}

TEST_F(Param2DBTest, twoParentsKeepTheirOwnValuesAndAnEmptyValueDeletes) {
    WriteParam2(*DB, QStringLiteral("View"), QStringLiteral("list"), 0);
    WriteParam2(*DB, QStringLiteral("View"), QStringLiteral("cards"), 42);
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("View"), 0), QStringLiteral("list"));
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("View"), 42), QStringLiteral("cards"));
    int commits = 0;
    // The handler refers to a local variable, so it has to be taken off again before the test
    // returns.
    DB->OnCommitTransaction = [&commits](TObject*) { ++commits; };
    // Deleting a setting that does not exist must neither commit nor leave a write transaction
    // open.
    WriteParam2(*DB, QStringLiteral("Missing"), QString(), 0);
    EXPECT_EQ(commits, 0);
    EXPECT_FALSE(DB->InTransaction(1));
    WriteParam2(*DB, QStringLiteral("View"), QString(), 42);
    EXPECT_EQ(commits, 1);
    DB->OnCommitTransaction = nullptr;
    EXPECT_TRUE(ReadParam2(*DB, QStringLiteral("View"), 42).isEmpty());
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("View"), 0), QStringLiteral("list"));
}

// 21 characters fail with a database error, after which the transaction must be closed and no row
// present; 20 are still accepted.
TEST_F(Param2DBTest, aNameOverTwentyCharactersIsRefusedWithNothingWritten) {
    EXPECT_THROW(WriteParam2(*DB, QString(21, QChar(u'n')), QStringLiteral("value"), 7), EIBInterBaseError);
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Params2 where idParent=7")), 0);
    WriteParam2(*DB, QString(20, QChar(u'n')), QStringLiteral("value"), 7);
    EXPECT_EQ(ReadParam2(*DB, QString(20, QChar(u'n')), 7), QStringLiteral("value"));
}

TEST_F(Param2DBTest, underADataPasswordWriteReadAndDelete) {
    DB->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_256);
    const qint64 parent = qint64(1) << 40;
    WriteParam2(*DB, QStringLiteral("Secret"), QStringLiteral("value one"), parent);
    // The second write has to find the row of the first one under the password, or two values
    // would exist for one name.
    WriteParam2(*DB, QStringLiteral("Secret"), QStringLiteral("value two"), parent);
    EXPECT_EQ(ReadParam2(*DB, QStringLiteral("Secret"), parent), QStringLiteral("value two"));
    WriteParam2(*DB, QStringLiteral("Secret"), QString(), parent);
    EXPECT_TRUE(ReadParam2(*DB, QStringLiteral("Secret"), parent).isEmpty());
    // Counts rows because an empty result from reading would look the same if a row with an empty
    // value had stayed behind.
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from Params2 where idParent=:P0"), parent), 0);
    DB->SetPassword(QByteArray(), craRijndael_256);
}

} // namespace
