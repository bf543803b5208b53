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

#include "core/settings/SettingsCatalogue.h"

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

// The edge cases of a run over password entries and groups, one row each.
enum class PassCase { SameStampSkipped, PrivateStays, ReadOnlyPartner, Icons, PartialMembers, OneSidedField,
                      DeleteOnlyInFirst };

struct PassEdge {
    const char* Name;
    PassCase Case;
    quint8 Direction;
    bool DeleteItems;
};

class PassEdgeTable : public SyncPasswordsTest, public ::testing::WithParamInterface<PassEdge> {
protected:
    void TearDown() override {
        Settings::Options::ExportPrivate.Set(true);
        SyncPasswordsTest::TearDown();
    }
    static TPassEntry* FindEntry(TPassEntryList& list, const QString& title) {
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetFieldByID(801) == title) return list.Get(i);
        return nullptr;
    }
};

TEST_P(PassEdgeTable, followsTheRule) {
    const PassEdge& c = GetParam();
    qint32 pinField = 0;
    switch (c.Case) {
    case PassCase::SameStampSkipped:
        AddEntry(*First, QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("same"));
        AddEntry(*Second, QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("same"));
        break;
    case PassCase::PrivateStays: {
        Settings::Options::ExportPrivate.Set(false);
        TPassEntryList list(*First);
        TPassEntry& e = *list.AddNew();
        e.SetFieldByID(801, QStringLiteral("Private"));
        e.SetAccess(0);
        list.Store(false);
        AddEntry(*First, QStringLiteral("Public"), QStringLiteral("ann"), QString());
        break;
    }
    case PassCase::ReadOnlyPartner: {
        AddEntry(*First, QStringLiteral("Mail"), QStringLiteral("ann"), QStringLiteral("old"));
        At(T0 + Minute);
        Run(3);
        TPassEntryList second(*Second);
        second.LoadAll();
        ASSERT_EQ(second.Count(), 1);
        second.Get(0)->SetStatusReadOnly(true);
        second.Store(false);
        At(T0 + 2 * Minute);
        TPassEntryList first(*First);
        first.LoadAll();
        ASSERT_EQ(first.Count(), 1);
        first.Get(0)->SetNotesHTML(QStringLiteral("new"));
        first.Store(false);
        break;
    }
    case PassCase::Icons: {
        TPassEntryList list(*First);
        TPassEntry& e = *list.AddNew();
        e.SetFieldByID(801, QStringLiteral("NoIcon"));
        e.SetIconIndex(-1);
        list.Store(false);
        TPassGroupList groups(*First);
        TPassGroup& g = *groups.AddNew();
        g.SetTitle(QStringLiteral("Icon"));
        g.SetIconIndex(77);
        groups.Store(false);
        break;
    }
    case PassCase::PartialMembers: {
        const qint64 a = AddEntry(*First, QStringLiteral("A"), QString(), QString());
        const qint64 b = AddEntry(*First, QStringLiteral("B"), QString(), QString());
        TPassGroupList groups(*First);
        TPassGroup& g = *groups.AddNew();
        g.SetTitle(QStringLiteral("G"));
        groups.Store(false);
        g.SetPassEntries({QString::number(a), QStringLiteral("987654321"), QString::number(b)});
        break;
    }
    case PassCase::OneSidedField: {
        TPassEntryFieldList fields(*First);
        TBaseField& f = *fields.AddNew();
        f.SetName(QStringLiteral("PIN"));
        fields.Store(false);
        pinField = f.idField();
        TPassEntryList list(*First);
        TPassEntry& e = *list.AddNew();
        e.SetFieldByID(801, QStringLiteral("Card"));
        e.SetFieldByID(pinField, QStringLiteral("4321"));
        list.Store(false);
        break;
    }
    case PassCase::DeleteOnlyInFirst:
        AddEntry(*First, QStringLiteral("Gone"), QStringLiteral("ann"), QString());
        AddEntry(*First, QStringLiteral("Both"), QStringLiteral("ann"), QString());
        AddEntry(*Second, QStringLiteral("Both"), QStringLiteral("ann"), QString());
        break;
    }
    At(T0 + 5 * Minute);
    ResetDBSyncCounters(SyncCopiedCounts());
    ResetDBSyncCounters(SyncSkippedCounts());
    Run(c.Direction, c.DeleteItems);
    const int copied = SyncCopiedCounts()[itPassEntry].load();
    const int skipped = SyncSkippedCounts()[itPassEntry].load();

    TPassEntryList first(*First), second(*Second);
    first.LoadAll();
    second.LoadAll();
    switch (c.Case) {
    case PassCase::SameStampSkipped:
        EXPECT_EQ(first.Count(), 1);
        EXPECT_EQ(second.Count(), 1);
        EXPECT_EQ(copied, 0);
        EXPECT_EQ(skipped, 1);
        break;
    case PassCase::PrivateStays:
        EXPECT_EQ(Entries(*Second), QStringList{QStringLiteral("Public/ann/")});
        EXPECT_EQ(first.Count(), 2);
        break;
    case PassCase::ReadOnlyPartner:
        ASSERT_EQ(second.Count(), 1);
        EXPECT_EQ(second.Get(0)->GetFieldByID(899).trimmed(), QStringLiteral("old"));
        EXPECT_EQ(copied, 0);
        EXPECT_GE(skipped, 1);
        break;
    case PassCase::Icons: {
        ASSERT_EQ(second.Count(), 1);
        EXPECT_EQ(second.Get(0)->IconIndex(), -1);
        TPassGroupList groups(*Second);
        groups.LoadAll();
        ASSERT_EQ(groups.Count(), 1);
        EXPECT_EQ(groups.Get(0)->IconIndex(), 0);
        break;
    }
    case PassCase::PartialMembers: {
        TPassGroupList groups(*Second);
        groups.LoadAll();
        ASSERT_EQ(groups.Count(), 1);
        // Members are kept as a set; only the paired ones are listed.
        QStringList want{QString::number(FindEntry(second, QStringLiteral("A"))->idItem()),
                         QString::number(FindEntry(second, QStringLiteral("B"))->idItem())};
        QStringList got = groups.Get(0)->GetPassEntries();
        want.sort();
        got.sort();
        EXPECT_EQ(got, want);
        break;
    }
    case PassCase::OneSidedField: {
        TPassEntryFieldList fields(*Second);
        qint32 partner = 0;
        for (qsizetype i = 0; i < fields.Count(); ++i)
            if (fields.Get(i)->GetName() == QStringLiteral("PIN")) partner = fields.Get(i)->idField();
        ASSERT_NE(partner, 0);
        TPassEntry* card = FindEntry(second, QStringLiteral("Card"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->GetFieldByID(partner), QStringLiteral("4321"));
        break;
    }
    case PassCase::DeleteOnlyInFirst:
        EXPECT_EQ(FindEntry(first, QStringLiteral("Gone")), nullptr);
        EXPECT_NE(FindEntry(first, QStringLiteral("Both")), nullptr);
        EXPECT_EQ(FindEntry(second, QStringLiteral("Gone")), nullptr);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, PassEdgeTable,
    ::testing::Values(PassEdge{"same_title_and_user_same_stamp_skipped", PassCase::SameStampSkipped, 3, false},
                      PassEdge{"private_entry_without_private_export", PassCase::PrivateStays, 3, false},
                      PassEdge{"read_only_partner_unchanged_and_skipped", PassCase::ReadOnlyPartner, 1, false},
                      PassEdge{"entry_without_icon_and_unpaired_group_icon", PassCase::Icons, 3, false},
                      PassEdge{"group_lists_only_paired_members", PassCase::PartialMembers, 3, false},
                      PassEdge{"field_of_one_side_made_before_the_entries", PassCase::OneSidedField, 3, false},
                      PassEdge{"direction_two_deletes_first_only_entry", PassCase::DeleteOnlyInFirst, 2, true}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
