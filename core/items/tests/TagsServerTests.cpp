// Renaming a tag on a server by a login that may read but not change one
// of the tagged items.
#include "core/db/WriteTransaction.h"
#include "core/items/Tags.h"
#include "core/items/tests/ItemServerFixture.h"

#include <gtest/gtest.h>

namespace {

class TagsServerTest : public vexatest::ItemServerTest {
protected:
    // The note is written by the owner's connection. A write access of -1 lets Anna change it,
    // while 1 leaves her out; reading is open in both cases.
    qint64 TaggedNote(qint64 writeAccess, const QString& tags) {
        const qint64 id = InsertNote(*Owner, QStringLiteral("tagged"), -1, writeAccess);
        TWriteTransaction tr(*Owner);
        TSQL& sql =
            *Owner->PrepareWriteSQL(1, QStringLiteral("update NOTEEDITVIEW set Tags=:P0 where IDNOTE=:P1"));
        sql.Params()[0].SetAsUTF8String(tags);
        sql.Params()[1].SetAsInt64(id);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // Reads through the owner, so the result does not depend on Anna's rights.
    QString Tags(qint64 id) {
        return Owner->ReadFieldAsUTF8String(QStringLiteral("select Tags from NOTES where IDNOTE=:P0"), id);
    }
};

TEST_F(TagsServerTest, AnItemTheLoginMayNotChangeKeepsItsTagsAndTheOthersAreRenamed) {
    const qint64 open1 = TaggedNote(-1, QStringLiteral("srvold,k"));
    const qint64 locked = TaggedNote(1, QStringLiteral("srvold"));
    const qint64 open2 = TaggedNote(-1, QStringLiteral("srvold"));
    // The locked note was made between the two open ones, so a rename that gave up at the refusal
    // could leave one of them with the old tag. The refusal must not reach the caller as an
    // exception either.
    ASSERT_NO_THROW(RenameTag(*Anna, QStringLiteral("srvold"), QStringLiteral("srvnew")));
    EXPECT_EQ(Tags(open1), QStringLiteral("srvnew,k"));
    EXPECT_EQ(Tags(locked), QStringLiteral("srvold"));
    EXPECT_EQ(Tags(open2), QStringLiteral("srvnew"));
}

} // namespace
