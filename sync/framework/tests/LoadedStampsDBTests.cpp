// The stamps a run keeps of its local items: an item edited or deleted on
// another connection after the read is told apart from the others, for a
// handful of items (looked up one by one) and for many (one walk).

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Contact.h"
#include "sync/framework/LoadedStamps.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace vexatest {
namespace {

class LoadedStampsTest : public SchemaTest {
public:
    void TearDown() override {
        TDateTime::ReleaseClockForTesting();
        SchemaTest::TearDown();
    }
};

TEST_F(LoadedStampsTest, theItemsEditedOrDeletedSinceTheReadAreTheOnlyEditedOnesWhateverTheNumberOfItems) {
    for (const int count : {12, 10000}) {
        SCOPED_TRACE(count);
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 1, 10, 0, 0));
        TContactList made(*DB);
        for (int i = 0; i < count; ++i) made.AddNew()->SetFieldByID(1, QStringLiteral("Person %1").arg(i));
        made.Store(false);
        QList<qint64> ids;
        for (qsizetype i = 0; i < made.Count(); ++i) ids << made.Get(i)->idItem();
        TContactList list(*DB);
        list.LoadAccount(1);
        ASSERT_GE(list.Count(), count);
        TLoadedStamps stamps;
        stamps.Keep(list);
        TDateTime::SetClockForTesting(TDateTime::Encode(2026, 3, 1, 10, 5, 0));
        const qint64 edited = ids[ids.size() / 2];
        const qint64 deleted = ids[1];
        {
            // The user's window works on a connection of its own.
            TDB other;
            other.DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
            other.Open(DB->DatabaseName());
            TContactList window(other);
            window.Load(QString::number(edited));
            ASSERT_EQ(window.Count(), 1);
            window.Get(0)->SetFieldByID(1, QStringLiteral("Renamed"));
            window.Store(false);
            TContactList gone(other);
            gone.Load(QString::number(deleted));
            ASSERT_EQ(gone.Count(), 1);
            gone.DeleteItem(gone.Get(0), false, false);
        }
        EXPECT_EQ(stamps.EditedOf(list, ids), (QSet<qint64>{edited, deleted}));
        // Read again, the edit is known: nothing is edited since but the
        // row that went.
        stamps.Reread(list, ids);
        EXPECT_EQ(stamps.EditedOf(list, ids), QSet<qint64>{deleted});
    }
}

} // namespace
} // namespace vexatest
