// Contacts and groups between two database files through a whole run:
// matching by the name fields and account, values through paired field
// definitions, address blocks, group members, limited runs and the pass of
// collected addresses; a second run finds nothing to copy.

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ContactGroup.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/SyncContacts.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

#include <functional>

using namespace vexatest;

namespace {

// Gives a type its bit in the types mask; several types are joined with |. The shift is done on a
// quint32, so the numeric value of the type has to stay below 32.
constexpr quint32 Bit(TItemType t) {
    return quint32(1) << int(t);
}

// Runs the real SyncDatabases with only the two contact passes working. The other kinds become
// functions that do nothing, so what the name, group and pair-row checks see comes from
// SyncContacts. Some cases put their own function in place of a stub to supply pairs that contacts
// depend on.
class SyncContactsTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        // DBSyncKinds() hands out one shared table by reference, so the copy has to be taken
        // before the first entry is changed.
        Saved = DBSyncKinds();
        TDBSyncKinds& k = DBSyncKinds();
        // The stubs are callable functions, not empty entries: a run that reaches an empty entry
        // ends with an error.
        for (TDBSyncKinds::TEntry* e : {&k.NoteIcons, &k.Notes, &k.Events, &k.ToDos, &k.Accounts, &k.Messages,
                                         &k.Passwords, &k.ItemLinks, &k.SyncProfiles, &k.Templates, &k.PGPKeys})
            *e = [](TDBSyncRun&) {};
        // Both passes are the same function; the flag chooses between ordinary contacts and
        // collected addresses.
        k.Contacts = [](TDBSyncRun& Run) { SyncContacts(Run, false); };
        k.CollectedContacts = [](TDBSyncRun& Run) { SyncContacts(Run, true); };
        At(T0);
    }
    void TearDown() override {
        // Also undoes the entries a single case replaced in its own body, so the next test starts
        // from the full table.
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }
    // Direction 1 copies from First to Second, 2 from Second to First and 3 both ways. An empty
    // ids makes a whole run; a comma-separated list of item ids limits the run to those items. The
    // category list is left empty here.
    void Run(quint8 direction, bool deleteItems = false, quint32 types = Bit(itContact), const QString& ids = {}) {
        SyncDatabases(*First, *Second, direction, types, deleteItems, ids, QString(), stVexaSync);
    }
    // Stores one contact and returns its id, which is valid in that file only. Field 1 is the
    // first name and field 2 the last name; account 1, the default, is the one the cases treat as
    // local.
    static qint64 AddContact(TDB& db, const QString& firstName, const QString& lastName, qint32 account = 1,
                             const std::function<void(TContact&)>& more = {}) {
        TContactList list(db);
        TContact& c = *list.AddNew();
        c.SetFieldByID(1, firstName);
        c.SetFieldByID(2, lastName);
        c.SetidAccount(account);
        // The extra values go in before the single Store, so they are saved together with the
        // name. The test is needed because calling an empty std::function throws.
        if (more) more(c);
        list.Store(false);
        // The contact belongs to the list, which ends with this method, so callers get the id and
        // load the contact again when they need it.
        return c.idItem();
    }
    // Members are contact ids written as text, and they must come from the same file as the group.
    // Field 80 holds the group's name.
    static qint64 AddGroup(TDB& db, const QString& name, const QStringList& members, qint64 parent = 0) {
        TContactList list(db, true);
        // The second constructor argument puts the list in group mode; the unchecked cast relies
        // on that.
        auto& g = static_cast<TContactGroup&>(*list.AddNew());
        g.SetFieldByID(80, name);
        g.SetidParent(parent);
        for (const QString& m : members) g.AddContact(m);
        list.Store(false);
        return g.idItem();
    }
    // "first last" of every live contact, sorted.
    static QStringList Names(TDB& db, bool collected = false) {
        // The space is added even when a name is empty, so a contact without names reads " " and
        // Bob without a last name reads "Bob ".
        TContactList list(db, false, collected);
        list.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << list.Get(i)->GetFieldByID(1) + u' ' + list.Get(i)->GetFieldByID(2);
        // Sorting makes the result independent of load order, so two files can be compared
        // directly. Duplicates stay in the list, which is how a contact copied twice by mistake
        // would show.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Each group as "name:member names", sorted.
    static QStringList Groups(TDB& db) {
        // Ids differ between files, so members are turned into first names through the contacts of
        // the same file before anything is compared.
        TContactList groups(db, true), contacts(db);
        groups.LoadAll();
        contacts.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < groups.Count(); ++i) {
            auto& g = static_cast<TContactGroup&>(*groups.Get(i));
            QStringList members;
            // An id without a contact in the loaded list adds nothing to the text, so the result
            // lists only members that can be resolved.
            for (const QString& id : g.GetContacts())
                if (TVexaItem* c = contacts.FindItem(id.toLongLong()))
                    members << static_cast<TContact*>(c)->GetFieldByID(1);
            std::sort(members.begin(), members.end());
            out << g.GetFieldByID(80) + u':' + members.join(u',');
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Returns the first contact with that first name, or null. The pointer belongs to the list and
    // must not be used after the list is gone.
    static TContact* Find(TContactList& list, const QString& firstName) {
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetFieldByID(1) == firstName) return list.Get(i);
        return nullptr;
    }
    // Inserts the row with a chosen id, so a case can name the account in a pair. The single arg
    // call fills both places of %1: id 5 gives the name 'Cloud 5'.
    static void AddAccount(TDB& db, qint32 id) {
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into ACCOUNTS (IDACCOUNT, NAME, LASTCHANGED) values (%1, 'Cloud %1', "
                                       "current_timestamp)")
                            .arg(id),
                        false);
    }
    // AddField returns a position in the list, not an id. The id is read from that position after
    // Store and is what SetFieldByID and GetFieldByID take.
    static qint32 AddCustomField(TDB& db, const QString& name) {
        TContactFieldList fields(db, false);
        const qsizetype at = fields.AddField(name, ftText);
        fields.Store(false);
        return fields.Get(at)->idField();
    }

    // The kinds table as it was before the test.
    TDBSyncKinds Saved;
};

// The parameter is an index into the case table of the test below. Each index runs as a test of
// its own with a fresh fixture, so cases share no contacts or pairs.
class SyncContactsCaseTest : public SyncContactsTest, public ::testing::WithParamInterface<int> {};

TEST_P(SyncContactsCaseTest, matchesPairsAndCarriesAsTheRulesSay) {
    struct TCase {
        const char* Name;
        std::function<void()> Body;
    };
    // The whole table is built for each parameter, but only one body is run. The bodies capture by
    // reference and use the fixture's members, so they have to be called before the test function
    // returns. A failed ASSERT inside a body leaves only that body.
    const std::vector<TCase> cases{
        {"the four match fields and the local account pair instead of duplicating",
         [&] {
             // Same names and same account on both sides: the two Anns have to become one pair,
             // not two contacts in each file.
             AddContact(*First, QStringLiteral("Ann"), QStringLiteral("Lee"));
             AddContact(*Second, QStringLiteral("Ann"), QStringLiteral("Lee"));
             // Empty match fields are equal too.
             AddContact(*First, QString(), QString());
             AddContact(*Second, QString(), QString());
             AddContact(*Second, QStringLiteral("Bob"), QString());
             Run(3);
             const QStringList want{QStringLiteral(" "), QStringLiteral("Ann Lee"), QStringLiteral("Bob ")};
             EXPECT_EQ(Names(*First), want);
             EXPECT_EQ(Names(*Second), want);
             // One row each for Ann, the nameless contact and Bob, who had no partner and was
             // copied.
             EXPECT_EQ(AllPairRows(DBSyncKind::Contacts), 3);
         }},
        {"a sync-account contact pairs only through paired profiles",
         [&] {
             // Ids 5 and 6 exist only in First, 7 and 8 only in Second, so equal numbers cannot
             // make the accounts match by chance.
             AddAccount(*First, 5);
             AddAccount(*First, 6);
             AddAccount(*Second, 7);
             AddAccount(*Second, 8);
             AddContact(*First, QStringLiteral("Sam"), QStringLiteral("Pro"), 5);
             AddContact(*Second, QStringLiteral("Sam"), QStringLiteral("Pro"), 7);
             AddContact(*First, QStringLiteral("Una"), QStringLiteral("Pro"), 6);
             AddContact(*Second, QStringLiteral("Una"), QStringLiteral("Pro"), 8);
             // The profiles entry runs before contacts, so the account pair is there when contacts
             // are matched. The second file's id comes first: 7 in Second belongs to 5 in First.
             // The count check keeps the pair from being added again when the list already holds
             // it.
             DBSyncKinds().SyncProfiles = [](TDBSyncRun& Run) {
                 TSyncInfoList& p = Run.Pairs(DBSyncKind::SyncProfiles);
                 if (p.Count() == 0) p.Add(7, 5, QString(), QString());
             };
             Run(3);
             // Sam's accounts are paired: one Sam. Una's are not: two, the
             // copy on the target's default account.
             EXPECT_EQ(Names(*Second), (QStringList{QStringLiteral("Sam Pro"), QStringLiteral("Una Pro"),
                                                     QStringLiteral("Una Pro")}));
             // Una is copied in the other direction as well, so First also ends with one Sam and
             // two Unas.
             EXPECT_EQ(Names(*First), Names(*Second));
         }},
        {"a value of a custom field without a partner definition stays where it is",
         [&] {
             const qint32 hobby = AddCustomField(*First, QStringLiteral("Hobby"));
             AddContact(*First, QStringLiteral("Cy"), QStringLiteral("Ng"), 1,
                        [&](TContact& c) { c.SetFieldByID(hobby, QStringLiteral("chess")); });
             // The second Cy is stored a minute later, so the import has a newer contact to bring
             // into First.
             At(T0 + Minute);
             AddContact(*Second, QStringLiteral("Cy"), QStringLiteral("Ng"), 1,
                        [](TContact& c) { c.SetNotesHTML(QStringLiteral("from the second")); });
             Run(2);
             TContactList first(*First);
             first.LoadAll();
             TContact* cy = Find(first, QStringLiteral("Cy"));
             ASSERT_NE(cy, nullptr);
             // The import overwrites Cy, but Hobby has no paired definition, so there is no source
             // value for it and it must not be cleared.
             EXPECT_EQ(cy->GetFieldByID(hobby), QStringLiteral("chess"));
             EXPECT_TRUE(cy->GetNotesHTML().contains(QStringLiteral("from the second"))) << S(cy->GetNotesHTML());
             TContactFieldList secondFields(*Second, false);
             // A negative position means not found: an import does not create the definition in
             // the file it reads from.
             EXPECT_LT(secondFields.IndexOfFieldByName(QStringLiteral("Hobby")), 0);
         }},
        {"a new custom address block keeps the offsets of its parts",
         [&] {
             qint32 head = 0;
             {
                 TContactFieldList fields(*Second, false);
                 // AddAddress returns the position of the block's head; the id of the head is the
                 // base from which the parts are counted.
                 head = fields.Get(fields.AddAddress(QStringLiteral("Summer house"), 0))->idField();
                 fields.Store(false);
             }
             AddContact(*Second, QStringLiteral("Di"), QStringLiteral("Oz"), 1, [&](TContact& c) {
                 // Writes "part 0" to the head and "part 1" to "part 4" to the four ids after it.
                 for (int k = 0; k < 5; ++k) c.SetFieldByID(head + k, QStringLiteral("part %1").arg(k));
             });
             Run(3);
             // The block may get other ids in First, so its head is looked up: a custom field,
             // with an id from 1000 up, that carries the address name and is its own parent. The
             // parts name the head as parent and are passed over.
             TContactFieldList fields(*First, false);
             qint32 partner = 0;
             for (qsizetype i = 0; i < fields.Count(); ++i)
                 if (fields.Get(i)->idField() >= 1000 && fields.Get(i)->GetAddressName() == QStringLiteral("Summer house") &&
                     fields.Get(i)->GetidParent() == fields.Get(i)->idField())
                     partner = fields.Get(i)->idField();
             ASSERT_NE(partner, 0);
             // Values are addressed as head plus offset, so each part must sit at the same
             // distance from the new head. With a head of 1000 in one file and 1010 in the other,
             // 1003 would have to become 1013.
             for (int k = 1; k <= 4; ++k) {
                 ASSERT_NE(fields.FindField(partner + k), nullptr) << k;
                 EXPECT_EQ(fields.FindField(partner + k)->GetidParent(), partner) << k;
             }
             TContactList first(*First);
             first.LoadAll();
             TContact* di = Find(first, QStringLiteral("Di"));
             ASSERT_NE(di, nullptr);
             for (int k = 0; k < 5; ++k) EXPECT_EQ(di->GetFieldByID(partner + k), QStringLiteral("part %1").arg(k)) << k;
         }},
        {"a copied group lists only the members with partners",
         [&] {
             const qint64 a = AddContact(*First, QStringLiteral("Al"), QString());
             const qint64 b = AddContact(*First, QStringLiteral("Bo"), QString());
             const qint64 g = AddGroup(*First, QStringLiteral("Team"), {QString::number(a), QString::number(b)});
             // A limited run of Al and the group: Bo stays behind.
             Run(1, false, Bit(itContact) | Bit(itContGroup), QStringLiteral("%1,%2").arg(a).arg(g));
             // Bo was not in the id list, so he has no partner in Second and the group arrives
             // with Al alone.
             EXPECT_EQ(Names(*Second), QStringList{QStringLiteral("Al ")});
             EXPECT_EQ(Groups(*Second), QStringList{QStringLiteral("Team:Al")});
         }},
        {"exporting to-dos takes the groups holding one of their assignees",
         [&] {
             const qint64 a = AddContact(*First, QStringLiteral("Al"), QString());
             const qint64 b = AddContact(*First, QStringLiteral("Bo"), QString());
             AddGroup(*First, QStringLiteral("WithAl"), {QString::number(a)});
             AddGroup(*First, QStringLiteral("WithBo"), {QString::number(b)});
             // Only the to-do bit is set and the id is that of a contact. A limited to-do run
             // still calls the contacts pass, with the assignees as its items; the to-do pass
             // itself is a stub here.
             Run(1, false, Bit(itToDo), QString::number(a));
             EXPECT_EQ(Names(*Second), QStringList{QStringLiteral("Al ")});
             // WithBo holds none of the listed contacts, so it is not taken.
             EXPECT_EQ(Groups(*Second), QStringList{QStringLiteral("WithAl:Al")});
         }},
        {"collected addresses take their parents through the mail-account pairs",
         [&] {
             {
                 // The third constructor argument selects collected addresses. Both lists live in
                 // one block because the group needs the id of c, which belongs to the first list.
                 TContactList list(*First, false, true);
                 TContact& c = *list.AddNew();
                 c.SetFieldByID(1, QStringLiteral("Mo"));
                 list.Store(false);
                 TContactList groups(*First, true, true);
                 auto& g = static_cast<TContactGroup&>(*groups.AddNew());
                 g.SetFieldByID(80, QStringLiteral("Inbox"));
                 // The parent of a collected group is a mail account, not another group; 11 is the
                 // account's id in First.
                 g.SetidParent(11);
                 g.AddContact(QString::number(c.idItem()));
                 groups.Store(false);
             }
             // An ordinary contact beside the collected one shows that the two passes do not mix
             // their items.
             AddContact(*First, QStringLiteral("Ordinary"), QString());
             // Messages run before both contact passes, so this is where the mail-account pair can
             // be supplied: 22 in Second stands for 11 in First.
             DBSyncKinds().Messages = [](TDBSyncRun& Run) {
                 TSyncInfoList& p = Run.Pairs(DBSyncKind::MailAccounts);
                 if (p.Count() == 0) p.Add(22, 11, QString(), QString());
             };
             // Both bits are needed: a run for contacts alone does not reach the collected pass.
             Run(1, false, Bit(itContact) | Bit(itMessage));
             EXPECT_EQ(Names(*Second, true), QStringList{QStringLiteral("Mo ")});
             TContactList groups(*Second, true, true);
             groups.LoadAll();
             ASSERT_EQ(groups.Count(), 1);
             // Parent 11 was translated through the pair 22 and 11, not copied as it stood.
             EXPECT_EQ(groups.Get(0)->idParent(), 22);
             EXPECT_EQ(static_cast<TContactGroup*>(groups.Get(0))->GetContacts().size(), 1);
             EXPECT_EQ(Names(*Second), QStringList{QStringLiteral("Ordinary ")});
             // Mo is recorded under the collected kind and Ordinary under contacts, one row each.
             EXPECT_EQ(AllPairRows(DBSyncKind::CollectedContacts), 1);
             EXPECT_EQ(AllPairRows(DBSyncKind::Contacts), 1);
         }},
    };
    // The range given to INSTANTIATE_TEST_SUITE_P has to match the table. An index past the end
    // stops here; a case added without a longer range would not be run.
    ASSERT_LT(size_t(GetParam()), cases.size());
    // The test's own name shows only the index, so the case's text is added to failure messages.
    SCOPED_TRACE(cases[size_t(GetParam())].Name);
    cases[size_t(GetParam())].Body();
}

// One database pair per case of the table above.
INSTANTIATE_TEST_SUITE_P(Cases, SyncContactsCaseTest, ::testing::Range(0, 7));

// Moves through five moments: contacts at T0, pairing at 1 minute, a change in First at 10, a
// change in Second at 12, and runs at 20 and 30. The last run has nothing to do.
TEST_F(SyncContactsTest, bothWaysTheLaterChangeWinsAndASecondRunCopiesNothing) {
    const qint64 f = AddContact(*First, QStringLiteral("Eve"), QStringLiteral("Ray"));
    AddContact(*Second, QStringLiteral("Max"), QStringLiteral("Ray"));
    At(T0 + Minute);
    Run(3);
    ASSERT_EQ(Names(*First), Names(*Second));
    // Both sides change Eve; the second's change is the later one.
    At(T0 + 10 * Minute);
    {
        TContactList list(*First);
        list.LoadAll();
        // The id from AddContact finds Eve in First; in Second her id may differ, so there she is
        // looked up by name.
        static_cast<TContact*>(list.FindItem(f))->SetNotesHTML(QStringLiteral("first's"));
        list.Store(false);
    }
    At(T0 + 12 * Minute);
    {
        TContactList list(*Second);
        list.LoadAll();
        Find(list, QStringLiteral("Eve"))->SetNotesHTML(QStringLiteral("second's"));
        list.Store(false);
    }
    At(T0 + 20 * Minute);
    Run(3);
    TContactList first(*First);
    first.LoadAll();
    EXPECT_TRUE(Find(first, QStringLiteral("Eve"))->GetNotesHTML().contains(QStringLiteral("second's")));
    At(T0 + 30 * Minute);
    // The counters add up over runs, so they are cleared to measure the last run alone.
    ResetDBSyncCounters(SyncCopiedCounts());
    ResetDBSyncCounters(SyncSkippedCounts());
    Run(3);
    EXPECT_EQ(SyncCopiedCounts()[itContact], 0);
    // Eve and Max, each counted once although the run goes both ways.
    EXPECT_EQ(SyncSkippedCounts()[itContact], 2);
}

// The first half deletes Gus in the source with deletions switched on; the second deletes Hal in
// the target with deletions off.
TEST_F(SyncContactsTest, deletionsTravelToTheTrashAndTheRowGoesWithThem) {
    const qint64 f = AddContact(*First, QStringLiteral("Gus"), QString());
    AddContact(*First, QStringLiteral("Hal"), QString());
    At(T0 + Minute);
    // This run makes the pairs. Without them the next run could not tell a deleted contact from
    // one that Second had alone.
    Run(1, true);
    ASSERT_EQ(Names(*Second).size(), 2);
    {
        TContactList list(*First);
        list.LoadAll();
        list.DeleteItem(f, false, false);
    }
    At(T0 + 5 * Minute);
    Run(1, true);
    EXPECT_EQ(Names(*Second), QStringList{QStringLiteral("Hal ")});
    // Only Hal's row is left; the row of Gus went with the deletion.
    EXPECT_EQ(AllPairRows(DBSyncKind::Contacts), 1);
    // Without deletions a contact deleted in the target comes back.
    {
        TContactList list(*Second);
        list.LoadAll();
        // Hal is the only contact left in Second, so position 0 is Hal.
        list.DeleteItem(list.Get(0), false, false);
    }
    At(T0 + 8 * Minute);
    Run(1, false);
    EXPECT_EQ(Names(*Second), QStringList{QStringLiteral("Hal ")});
}

} // namespace
