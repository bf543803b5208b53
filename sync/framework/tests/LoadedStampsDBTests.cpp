// The stamps a run keeps of its local items: an item edited on another
// connection after the read is told apart from the others, for a handful of
// items and for more than the look-ups of one statement hold.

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

TEST_F(LoadedStampsTest, theItemEditedSinceTheReadIsTheOnlyEditedOneWhateverTheNumberOfItems) {
    for (const int count : {12, 1500}) {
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
        }
        EXPECT_EQ(stamps.EditedOf(list, ids), QSet<qint64>{edited});
        // Read again, the edit is known: nothing is edited since.
        stamps.Reread(list, ids);
        EXPECT_TRUE(stamps.EditedOf(list, ids).isEmpty());
    }
}

} // namespace
} // namespace vexatest
