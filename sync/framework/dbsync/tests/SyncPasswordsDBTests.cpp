// Password entries and groups between two database files through a whole
// run, one of them with a data password: entries match on title and user
// name, values stay readable on both sides, groups list only paired
// members and are deleted outright.

#include "core/db/ColumnCrypto.h"
#include "core/items/PassEntry.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/SyncPasswords.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

using namespace vexatest;

namespace {

constexpr quint32 PassTypes = quint32(1) << itPassEntry;

class SyncPasswordsTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        Saved = DBSyncKinds();
        TDBSyncKinds& k = DBSyncKinds();
        for (TDBSyncKinds::TEntry* e : {&k.Contacts, &k.CollectedContacts, &k.Notes, &k.Events, &k.ToDos, &k.Accounts,
                                         &k.Messages, &k.ItemLinks, &k.SyncProfiles, &k.Templates, &k.PGPKeys})
            *e = [](TDBSyncRun&) {};
        At(T0);
    }
    void TearDown() override {
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }
    void Run(quint8 direction, bool deleteItems = false) {
        SyncDatabases(*First, *Second, direction, PassTypes, deleteItems, QString(), QString(), stVexaSync);
    }
    static qint64 AddEntry(TDB& db, const QString& title, const QString& user, const QString& notes) {
        TPassEntryList list(db);
        TPassEntry& e = *list.AddNew();
        e.SetFieldByID(801, title);
        e.SetFieldByID(802, user);
        e.SetNotesHTML(notes);
        list.Store(false);
        return e.idItem();
    }
    // "title/user/notes" of every entry, sorted.
    static QStringList Entries(TDB& db) {
        TPassEntryList list(db);
        list.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TPassEntry& e = *list.Get(i);
            out << e.GetFieldByID(801) + u'/' + e.GetFieldByID(802) + u'/' + e.GetFieldByID(899).trimmed();
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static QStringList Groups(TDB& db) {
        TPassGroupList list(db);
        list.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << list.Get(i)->Title() + u':' + QString::number(list.Get(i)->GetPassEntries().size());
        std::sort(out.begin(), out.end());
        return out;
    }

    TDBSyncKinds Saved;
};

TEST_F(SyncPasswordsTest, entriesMatchAndStayReadableWithADataPasswordOnOneSide) {
    First->SetPassword(DataPasswordBytes(QStringLiteral("secret")), craRijndael_128);
    const qint64 mail = AddEntry(*First, QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("first"));
    AddEntry(*First, QStringLiteral("Bank"), QStringLiteral("ann"), QStringLiteral("pin"));
    At(T0 + Minute);
    AddEntry(*Second, QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("second"));
    AddEntry(*Second, QStringLiteral("Mail"), QStringLiteral("bob"), QStringLiteral("other user"));
    {
        TPassGroupList groups(*First);
        TPassGroup& g = *groups.AddNew();
        g.SetTitle(QStringLiteral("Web"));
        groups.Store(false);
        g.SetPassEntries({QString::number(mail), QStringLiteral("123456789")});
    }
    At(T0 + 2 * Minute);
    Run(3);
    // Mail/ann paired (the second's is later), Bank and Mail/bob created.
    const QStringList want{QStringLiteral("Bank/ann/pin"), QStringLiteral("Mail/ann/second"),
                           QStringLiteral("Mail/bob/other user")};
    EXPECT_EQ(Entries(*First), want);
    EXPECT_EQ(Entries(*Second), want);
    // The first's values are enciphered on disk: read without the password
    // they are not the text.
    auto plain = OpenFile(DatabaseFile());
    EXPECT_NE(Entries(*plain), want);
    plain.reset();
    EXPECT_EQ(Groups(*Second), QStringList{QStringLiteral("Web:1")});
    // A group deleted on one side goes on the other, not to a trash.
    {
        TPassGroupList groups(*First);
        groups.LoadAll();
        groups.DeleteItem(groups.Get(0), true, false);
    }
    At(T0 + 10 * Minute);
    Run(3, true);
    EXPECT_TRUE(Groups(*Second).isEmpty());
    EXPECT_EQ(Second->ReadFieldAsInteger(QStringLiteral("select count(*) from PassGroups")), 0);
}

} // namespace
