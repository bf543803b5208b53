// The links of copied items after a whole run: rewritten to the partners
// in the target, other databases, web addresses and file paths untouched,
// targets without partners kept, an export into a file without any link,
// and links still pending from a run that stopped before the links pass.

#include "core/items/Contact.h"
#include "core/items/Links.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/platform/VexaError.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "sync/framework/dbsync/SyncContacts.h"
#include "sync/framework/dbsync/SyncEvents.h"
#include "sync/framework/dbsync/SyncToDos.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/SyncItemLinks.h"
#include "sync/framework/dbsync/SyncNotes.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

using namespace vexatest;

namespace {

// One bit per item type, set by shifting 1 by the type's value, so types are combined with a
// bitwise or.
constexpr quint32 LinkTypes = (quint32(1) << itContact) | (quint32(1) << itNote);
constexpr quint32 AllTypes = LinkTypes | (quint32(1) << itTask) | (quint32(1) << itToDo);

// Whole runs through SyncDatabases, with the global table of kinds cut down to what links need:
// contacts, note icons, notes and the links pass. The other entries do nothing unless a test puts
// the real function back. Links are read straight from the Links table, so the checks see the
// stored text and not what a list makes of it.
class SyncItemLinksTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        // The table is shared by the whole process. The copy has to be taken before the first
        // change, and TearDown puts it back so that later tests find the real entries.
        Saved = DBSyncKinds();
        TDBSyncKinds& k = DBSyncKinds();
        // The unneeded kinds get a function that does nothing instead of an empty entry, because
        // an empty one makes the run throw, as the test of the stopped run uses on purpose.
        for (TDBSyncKinds::TEntry* e : {&k.CollectedContacts, &k.Events, &k.ToDos, &k.Accounts, &k.Messages,
                                         &k.Passwords, &k.SyncProfiles, &k.Templates, &k.PGPKeys})
            *e = [](TDBSyncRun&) {};
        k.Contacts = [](TDBSyncRun& Run) { SyncContacts(Run, false); };
        k.NoteIcons = [](TDBSyncRun& Run) {
            SyncNoteIcons(Run.First, Run.Second, Run.Pairs(DBSyncKind::NoteIcons), Run.Direction, Run.DeleteItems);
        };
        k.Notes = [](TDBSyncRun& Run) { SyncNotes(Run); };
        k.ItemLinks = [](TDBSyncRun& Run) { SyncItemLinks(Run); };
        At(T0);
    }
    void TearDown() override {
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }
    // Deletions are off in these tests, so a difference between the files leads to copies and not
    // to removals.
    void Run(quint8 direction, quint32 types = LinkTypes) {
        SyncDatabases(*First, *Second, direction, types, false, QString(), QString(), stVexaSync);
    }
    static qint64 AddContact(TDB& db, const QString& name, const QStringList& links = {}) {
        TContactList list(db);
        TContact& c = *list.AddNew();
        // Field 1 holds the name; ContactID looks contacts up by the same field.
        c.SetFieldByID(1, name);
        // The links go in before the list is stored, so contact and links are written by the one
        // Store call. The id is read after it.
        for (const QString& l : links) c.GetNonTextLinks().AddNew()->SetLink(l);
        list.Store(false);
        return c.idItem();
    }
    static qint64 ContactID(TDB& db, const QString& name) {
        TContactList list(db);
        list.LoadAll();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetFieldByID(1) == name) return list.Get(i)->idItem();
        // 0 means that no contact has the name, which the tests rule out before they use the id.
        return 0;
    }
    static QStringList NonTextLinks(TDB& db, qint64 id) {
        QStringList out;
        TSQL& q = *db.PrepareReadSQL(QStringLiteral("select Link from Links where idItem=:P0 and NonText=1"));
        q.Params()[0].SetAsInt64(id);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) out << q.Fields(0).AsUTF8String();
        q.Close();
        // The query has no order of its own, so the rows are sorted for a comparison as lists.
        std::sort(out.begin(), out.end());
        return out;
    }

    TDBSyncKinds Saved;
};

TEST_F(SyncItemLinksTest, copiedLinksNameThePartnersAndLeaveTheRestAlone) {
    // The second file holds no link row at all: the links arrive anyway.
    ASSERT_EQ(Second->ReadFieldAsInteger(QStringLiteral("select count(*) from Links")), 0);
    const qint64 bob = AddContact(*First, QStringLiteral("Bob"));
    qint64 note = 0, page = 0;
    {
        TNoteTreeInfoList trees(*First);
        TTreeInfo& t = *trees.AddNew();
        t.SetName(QStringLiteral("Work"));
        trees.Store(false);
        TNoteList notes(*First);
        notes.SetDefaultidTree(qint32(t.idItem()));
        TNote& n = *notes.AddNew();
        n.SetidTree(qint32(t.idItem()));
        n.SetTitle(QStringLiteral("Plan"));
        n.Store(false);
        // The note is stored before its page is added, and both ids are taken after their Store
        // calls. The block then ends, so these lists are gone before the run starts.
        TNoteTab* tab = n.Tabs().AddNew();
        tab->SetName(QStringLiteral("page"));
        tab->Store(false);
        note = n.idItem();
        page = tab->idItem();
    }
    const QString firstName = First->DatabaseName();
    // Links that must arrive letter for letter: a web address, a file path, a link that names
    // another database, a contact id that does not exist, an id that is no number and a kind of
    // item that is unknown.
    const QStringList kept{QStringLiteral("https://example.invalid/a"), QStringLiteral("/home/user/file.txt"),
                           QStringLiteral("vexa://other.vexa/notes/5"), QStringLiteral("/contacts/999999"),
                           QStringLiteral("/notes/abc"), QStringLiteral("/unknown/12")};
    // Ann's two links with partners use both forms: the short one, and the full one that names the
    // first database itself. Both have to be recognised as pointing into the first.
    AddContact(*First, QStringLiteral("Ann"),
               QStringList{QStringLiteral("/contacts/%1").arg(bob),
                           QStringLiteral("vexa://%1/notes/%2/%3").arg(firstName).arg(note).arg(page)} +
                   kept);
    Run(1);
    const qint64 ann2 = ContactID(*Second, QStringLiteral("Ann")), bob2 = ContactID(*Second, QStringLiteral("Bob"));
    ASSERT_NE(ann2, 0);
    ASSERT_NE(bob2, 0);
    qint64 note2 = 0, page2 = 0;
    {
        TNoteList notes(*Second);
        notes.LoadAll();
        ASSERT_EQ(notes.Count(), 1);
        note2 = notes.Get(0)->idItem();
        // The pages are loaded separately from the note.
        notes.Get(0)->LoadTabs(false);
        ASSERT_EQ(notes.Get(0)->Tabs().Count(), 1);
        page2 = notes.Get(0)->Tabs().Get(0)->idItem();
    }
    QStringList want = kept;
    want << QStringLiteral("/contacts/%1").arg(bob2) << QStringLiteral("/notes/%1/%2").arg(note2).arg(page2);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(NonTextLinks(*Second, ann2), want) << S(NonTextLinks(*Second, ann2).join(u' ')) << " / " << S(want.join(u' '));
    // No pending marks are left behind.
    EXPECT_EQ(Second->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where Hash in (3,4)")) +
                  First->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where Hash in (3,4)")),
              0);
}

TEST_F(SyncItemLinksTest, linksPendingFromARunStoppedBeforeTheLinksPassArriveNextTime) {
    const qint64 bob = AddContact(*First, QStringLiteral("Bob"));
    AddContact(*First, QStringLiteral("Ann"), {QStringLiteral("/contacts/%1").arg(bob)});
    // An empty entry stops the run at the links pass, after the contacts have been copied.
    DBSyncKinds().ItemLinks = {};
    EXPECT_THROW(Run(1), EVexaError);
    const qint64 ann2 = ContactID(*Second, QStringLiteral("Ann"));
    // The copy outlives the exception, so the contacts were committed before the links pass began.
    ASSERT_NE(ann2, 0);
    // The copy is there, its link still names the first's contact.
    EXPECT_EQ(NonTextLinks(*Second, ann2), QStringList{QStringLiteral("/contacts/%1").arg(bob)});
    DBSyncKinds().ItemLinks = [](TDBSyncRun& Run) { SyncItemLinks(Run); };
    // The clock moves on, but no contact is edited. What is left to do can therefore be known just
    // from what the stopped run stored.
    At(T0 + 10 * Minute);
    // The counts add up over runs, so they are cleared to see this run alone.
    ResetDBSyncCounters(SyncCopiedCounts());
    Run(1);
    // Nothing was copied again, yet the link came.
    EXPECT_EQ(SyncCopiedCounts()[itContact], 0);
    EXPECT_EQ(NonTextLinks(*Second, ann2),
              QStringList{QStringLiteral("/contacts/%1").arg(ContactID(*Second, QStringLiteral("Bob")))});
}

TEST_F(SyncItemLinksTest, aSecondBothWaysRunOfEveryKindCopiesNothingAndSkipsEveryPair) {
    TDBSyncKinds& k = DBSyncKinds();
    // These three replace the functions that do nothing, since this test needs the real kinds.
    k.Accounts = [](TDBSyncRun& Run) { SyncAccounts(Run); };
    k.Events = [](TDBSyncRun& Run) { SyncEvents(Run); };
    k.ToDos = [](TDBSyncRun& Run) { SyncToDos(Run); };
    for (TDB* db : {static_cast<TDB*>(First.get()), static_cast<TDB*>(Second.get())}) {
        // The prefix keeps the names apart. Equal names could pair with each other, and then
        // nothing would have to be copied.
        const QString side = db == First.get() ? QStringLiteral("first") : QStringLiteral("second");
        const qint64 c = AddContact(*db, side + QStringLiteral(" contact"));
        AddContact(*db, side + QStringLiteral(" linked"), {QStringLiteral("/contacts/%1").arg(c)});
        TTaskList events(*db);
        TTask& e = *events.AddNew();
        e.SetTitle(side + QStringLiteral(" event"));
        e.SetStartTime(TDateTime(46000.5));
        e.SetEndTime(TDateTime(46000.6));
        e.Store(false);
        TToDoList todos(*db);
        TToDo& t = *todos.AddNew();
        t.SetTitle(side + QStringLiteral(" to-do"));
        todos.Store(false);
    }
    At(T0 + Minute);
    // This run copies everything across: afterwards both files hold four contacts, two events and
    // two to-dos.
    Run(3, AllTypes);
    At(T0 + 10 * Minute);
    ResetDBSyncCounters(SyncCopiedCounts());
    ResetDBSyncCounters(SyncSkippedCounts());
    Run(3, AllTypes);
    for (const TItemType t : {itContact, itTask, itToDo}) EXPECT_EQ(SyncCopiedCounts()[t], 0) << int(t);
    EXPECT_EQ(SyncSkippedCounts()[itContact], AllPairRows(DBSyncKind::Contacts));
    // Two contacts from each side make four pairs, and one event and one to-do from each side make
    // two pairs of either type. A run both ways counts a pair once, not once per direction.
    EXPECT_EQ(SyncSkippedCounts()[itContact], 4);
    EXPECT_EQ(SyncSkippedCounts()[itTask], 2);
    EXPECT_EQ(SyncSkippedCounts()[itToDo], 2);
    // The link still names the second's own contact: the rerun has not put the first's id back.
    const qint64 linked = ContactID(*Second, QStringLiteral("first linked"));
    EXPECT_EQ(NonTextLinks(*Second, linked),
              QStringList{QStringLiteral("/contacts/%1").arg(ContactID(*Second, QStringLiteral("first contact")))});
}

} // namespace
