// The trash on a server database with two logins: the owner (full access)
// and a second login with bit 2 in its masks.
#include "core/items/Trash.h"
#include "core/items/tests/ItemServerFixture.h"

#include <gtest/gtest.h>

namespace {

using vexatest::ItemServerTest;

class TrashServerTest : public ItemServerTest {
protected:
    // A note moved to the trash by the given connection (its last editor).
    qint64 TrashedNote(TDB& db, const QString& title) {
        const qint64 id = InsertNote(db, title, -1, -1);
        db.ExecWriteSQL(1,
                        QStringLiteral("update NOTEEDITVIEW set STATUS=1, DELETED=current_timestamp, PATH='Shared' "
                                       "where IDNOTE=%1")
                            .arg(id),
                        false);
        return id;
    }
    static bool Holds(TDB& db, qint64 id) {
        TDeletedItemList trash(db);
        trash.LoadAll();
        for (qsizetype i = 0; i < trash.Count(); ++i)
            if (trash.Get(i)->idItem == id) return true;
        return false;
    }
};

TEST_F(TrashServerTest, eachLoginSeesOnlyItsOwnTrashRows) {
    const qint64 owners = TrashedNote(*Owner, QStringLiteral("Of the owner"));
    const qint64 annas = TrashedNote(*Anna, QStringLiteral("Of Anna"));
    EXPECT_TRUE(Holds(*Owner, owners));
    EXPECT_FALSE(Holds(*Owner, annas));
    EXPECT_TRUE(Holds(*Anna, annas));
    EXPECT_FALSE(Holds(*Anna, owners));
    TDeletedItemList one(*Anna);
    one.Load(owners);
    EXPECT_EQ(one.Count(), 0);
    one.Load(annas);
    ASSERT_EQ(one.Count(), 1);
    EXPECT_EQ(one.Get(0)->Path, QStringLiteral("Shared"));
}

TEST_F(TrashServerTest, emptyingTheTrashLeavesTheOtherLoginsTrash) {
    const qint64 owners = TrashedNote(*Owner, QStringLiteral("Of the owner"));
    const qint64 annas = TrashedNote(*Anna, QStringLiteral("Of Anna"));
    EmptyTrash(*Anna);
    EXPECT_FALSE(Holds(*Anna, annas));
    EXPECT_TRUE(Holds(*Owner, owners));
    // The owner's full access shows every trashed row in the edit views;
    // emptying his trash still leaves the other login's.
    const qint64 annas2 = TrashedNote(*Anna, QStringLiteral("Second of Anna"));
    EmptyTrash(*Owner);
    EXPECT_FALSE(Holds(*Owner, owners));
    EXPECT_TRUE(Holds(*Anna, annas2));
    PurgeTrash(*Owner, 1);
    EXPECT_TRUE(Holds(*Anna, annas2));
}

TEST_F(TrashServerTest, aCustomMaskReadsAsCustomOnAServer) {
    const qint64 custom = InsertNote(*Owner, QStringLiteral("For Anna"), SecondMask, SecondMask);
    const qint64 everyone = InsertNote(*Owner, QStringLiteral("For all"), -1, -1);
    TAllItemList all(*Anna);
    all.LoadByID(custom, false);
    all.LoadByID(everyone, false);
    ASSERT_EQ(all.Count(), 2);
    EXPECT_EQ(all.Get(0)->GetStatus(), isCustom);
    EXPECT_EQ(all.Get(1)->GetStatus(), isPublic);
}

} // namespace
