// The CardDAV account run against the loopback DAV server's address books:
// plain CardDAV (ETag listing and multiget) and iCloud (home-set discovery,
// one address-book query, group cards as groups), over an embedded program
// database.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/settings/ActionLog.h"
#include "core/settings/Folders.h"
#include "core/utils/Hashes.h"
#include "core/utils/Status.h"
#include "sync/davsync/CardDAVSync.h"
#include "sync/framework/SyncAdapters.h"
#include "sync/framework/SynchrThread.h"
#include "sync/framework/tests/InterleavingTable.h"
#include "ui/foundation/forms/SynchrFrm.h"

#include <QLabel>
#include <QRegularExpression>
#include <QPushButton>
#include <QTreeWidget>

#include <atomic>

namespace {
// The program installs the decisions window at start-up; so do these tests.
struct TCardDAVDecisionsWindow : ::testing::Environment {
    // An Environment's SetUp runs once before the first test of the program and its TearDown once
    // after the last, so the window is in place for all tests here, not just for the one that
    // opens it.
    void SetUp() override { SetSyncDecisionsWindow(&ShowSyncDecisions); }
    void TearDown() override { SetSyncDecisionsWindow({}); }
};
// The registration happens while statics are initialized, because GoogleTest wants environments
// added before RUN_ALL_TESTS. GoogleTest then owns the object and deletes it; the pointer is only
// there to give the call a place to run.
[[maybe_unused]] ::testing::Environment* const GCardDAVDecisionsWindow =
    ::testing::AddGlobalTestEnvironment(new TCardDAVDecisionsWindow);
} // namespace

namespace carddavsynctest {
using namespace vexatest;

// The fixed start of the test clock. A TDateTime value counts days, so the later steps of 60 /
// 86400.0 are one minute each, and a run never depends on the real time.
const TDateTime T0 = TDateTime::Encode(2026, 3, 2, 9, 0, 0);

// Builds a vCard 3.0 with CRLF line ends. Extra must consist of whole lines that carry their own
// CRLF, since it goes in unchanged just before END:VCARD.
QByteArray Card(const QString& UID, const QString& First, const QString& Last, const QString& Org = QString(),
                const QString& Extra = QString()) {
    // Trimming drops the space left over when one name part is empty. With no name at all the
    // company stands in: Card("s3", "", "", "Globex") gives FN:Globex and N:;;;;.
    QString fn = (First + u' ' + Last).trimmed();
    if (fn.isEmpty()) fn = Org;
    // N wants the family name first while the parameters come first name first, so %3 takes Last
    // and %4 takes First: Ann Lee becomes FN:Ann Lee and N:Lee;Ann;;;.
    QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%3;%4;;;\r\n")
                       .arg(UID, fn, Last, First);
    if (!Org.isEmpty()) text += QStringLiteral("ORG:%1\r\n").arg(Org);
    text += Extra;
    text += QStringLiteral("END:VCARD\r\n");
    return text.toUtf8();
}

// The kind line is what tells a group from a contact, and each member is named by the UID of its
// card behind "urn:uuid:". The same bytes serve the plain-server test, where they must come in as
// an ordinary contact.
QByteArray GroupCard(const QString& UID, const QString& Name, const QStringList& Members = {}) {
    QString extra = QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group\r\n");
    for (const QString& m : Members) extra += QStringLiteral("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:%1\r\n").arg(m);
    // %3 stands directly before END because each line in extra already ends in CRLF; without
    // members it still holds the kind line.
    QString text = QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%2;;;;\r\n%3END:VCARD\r\n")
                       .arg(UID, Name, extra);
    return text.toUtf8();
}

// Holds one loopback book and the helpers that change or read either side of it. Local, Remote and
// Count look at the database, the stored cards and the recorded requests, so a test can check the
// result without relying on what the run reports about itself.
class CardDAVSyncTest : public CloudSyncTest {
protected:
    void SetUp() override {
        // The base goes first: the lines below already use the Server it provides.
        CloudSyncTest::SetUp();
        SetLangTexts({{1030, QStringLiteral("Synchronizing contacts...")},
                      {1034, QStringLiteral("Synchronizing with the server database...")},
                      {1201, QStringLiteral("Changed on both sides.")},
                      {1208, QStringLiteral("Item|%s")}});
        // Both iCloud settings are program-wide, so the old values are kept here before they are
        // overwritten and TearDown puts them back.
        FOldDomain = Settings::DAV::ICloudDomain.Get();
        FOldRoot = Settings::DAV::ICloudContactsRoot.Get();
        Settings::DAV::ICloudDomain = QString();
        Settings::Sync::FullLogs = false;
        TDateTime::SetClockForTesting(T0);
        // The log is shared by the whole process; without this, the checks on its text could match
        // lines of an earlier test.
        ClearActionLogForTesting();
        Server->EnableCardDAV();
        // The server stamps changes with the test clock too. The lambda reads the clock at each
        // call, so moving the clock forward in a test moves both sides together and their change
        // times stay comparable.
        Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
        Book = Server->AddressbookHomePath() + QStringLiteral("/a");
        Server->AddAddressbook(Book, QStringLiteral("Book a"));
    }
    void TearDown() override {
        // Settings go back before the base is torn down, so the next test starts from the values
        // the program had.
        Settings::DAV::ICloudDomain = FOldDomain;
        Settings::DAV::ICloudContactsRoot = FOldRoot;
        Settings::Sync::FullLogs.Reset();
        CloudSyncTest::TearDown();
    }

    // iCloud: the contacts root on the loopback server, its book "card".
    void UseICloud() {
        Settings::DAV::ICloudContactsRoot = Server->Address() + u'/';
        Settings::DAV::ICloudDomain = Server->Address().section(QStringLiteral("//"), 1);
        // Book is switched to the new path, so call this before the first Put; cards put earlier
        // would stay in book "a", where Remote no longer looks.
        Book = Server->AddressbookHomePath() + QStringLiteral("/card");
        Server->AddAddressbook(Book, QStringLiteral("Card"));
    }

    // Stores a new profile and returns its id. The list dies on return and takes the TThreadParam
    // with it, so the id is all a caller may keep.
    qint32 Profile(int Type, TItemTypes Types = ItemTypeBit(itContact), bool OwnAccount = false) {
        TThreadParamList list(*DB);
        TThreadParam& p = *list.AddNew();
        p.SetSyncType(TSyncType(Type));
        p.SetName(QStringLiteral("Cards"));
        p.SetLogin(QStringLiteral("ann"));
        p.SetPassword(QStringLiteral("pw"));
        p.SetItemTypes(Types);
        // With this parameter at 1 the contacts go to an account whose id is the profile's own,
        // instead of account 1.
        if (OwnAccount) p.Params().SetValue(QStringLiteral("SyncCalendars"), QStringLiteral("1"));
        p.Store(false);
        return p.idThreadParam();
    }

    // One run; the text of its error, empty when none.
    QString Sync(qint32 id, const Reconcile::TAskConflicts& Ask = {}, const QString& URL = QString()) {
        // Each run loads the profile anew, as a real later run would. What links one run to the
        // next therefore has to be in the database, not in an object left over from the run
        // before.
        TThreadParamList list(*DB);
        TThreadParam* p = LoadProfile(list, id);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros only work in functions
        // that return void.
        EXPECT_NE(p, nullptr);
        // A URL given by the test wins. Otherwise iCloud gets an empty one, because it finds its
        // book by discovery, and a plain server gets the address-book home, not the book itself.
        const QString url = !URL.isEmpty()                 ? URL
                            : p->SyncType() == stiCloud ? QString()
                                                        : Server->Address() + Server->AddressbookHomePath() + u'/';
        try {
            // Without a callback from the test, conflicts go to one that returns false and leaves
            // the items untouched, so a run never waits for a user.
            CardDAVSyncRun(*DB, url, *p, Ask ? Ask : [](std::vector<::TSyncItems>&) { return false; });
        } catch (const std::exception& e) {
            // The error becomes a return value so that tests can compare it: ASSERT_EQ(Sync(id),
            // QString()) means the run threw nothing.
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

    // Fields 1, 2 and 21 are the first name, last name and company, the same ones Local reads
    // back. The id is read only after Store.
    qint64 AddContact(const QString& First, const QString& Last, const QString& Org = QString(), qint32 Account = 1) {
        TContactList list(*DB);
        list.SetDefaultidAccount(Account);
        TContact* c = list.AddNew();
        c->SetidAccount(Account);
        // Empty parts are left unset instead of being set to an empty text, and a contact with
        // only a company gets no full name either.
        if (!First.isEmpty()) c->SetFieldByID(1, First);
        if (!Last.isEmpty()) c->SetFieldByID(2, Last);
        if (!Org.isEmpty()) c->SetFieldByID(21, Org);
        if (!First.isEmpty() || !Last.isEmpty()) c->SetFullName((First + u' ' + Last).trimmed());
        list.Store(false);
        return c->idItem();
    }
    // "first|last|company" of each contact of the account, sorted.
    QStringList Local(qint32 Account = 1, bool Groups = false) {
        // With Groups the list holds the account's groups in place of its contacts, and each row
        // is just the group name from field 80. A contact without a company ends in a bar, as in
        // "Tom|Local|"; one with only a company reads "||Initech".
        TContactList list(*DB, Groups);
        list.LoadAccount(Account);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << (Groups ? list[i]->GetFieldByID(80)
                           : list[i]->GetFieldByID(1) + u'|' + list[i]->GetFieldByID(2) + u'|' +
                                 list[i]->GetFieldByID(21));
        // Sorted so that tests can compare whole lists without depending on the order of ids or of
        // loading.
        out.sort();
        return out;
    }
    // The FN of every card of the book, sorted.
    QStringList Remote() {
        // Reads the stored cards straight from the server object, not through the client under
        // test.
        QStringList out;
        for (const QString& name : Server->Children(Book)) {
            const QString text = QString::fromUtf8(Server->Content(Book + u'/' + name));
            static const QRegularExpression fn(QStringLiteral("(?m)^FN:([^\\r\\n]*)"));
            // A card without an FN line still adds a row, an empty one, so the number of rows
            // equals the number of cards.
            out << fn.match(text).captured(1);
        }
        out.sort();
        return out;
    }
    // Counts recorded requests of one method. PathPart matches anywhere in the path, so a book's
    // path also counts the cards in it.
    int Count(const QByteArray& Method, const QString& PathPart = QString()) {
        int n = 0;
        // Requests answered 401 are left out: when a client is challenged and repeats the request
        // with credentials, the pair counts once.
        for (const auto& r : Server->RecordsOf(Method))
            if (r.Status != 401 && (PathPart.isEmpty() || r.Path.contains(PathPart))) ++n;
        return n;
    }
    // Writes a card on the server as another client would have left it. Putting an existing name
    // again is how the tests change a card on the server side.
    void Put(const QString& Name, const QByteArray& Data) { Server->PutCalendarObject(Book + u'/' + Name, Data); }
    // The recent-action lines of the run, oldest first, without their times.
    static QStringList LogLines() {
        // The log text has its newest line first, so prepending turns it into the order of events.
        // The time column is cut off by its fixed width.
        QStringList lines;
        for (const QString& line : ActionLogText().split(u'\n', Qt::SkipEmptyParts))
            lines.prepend(line.mid(LogTimeColumnWidth).trimmed());
        return lines;
    }

    // Path of the book in use, without a trailing slash; the helpers add u'/' before a card name.
    QString Book;
    QString FOldDomain, FOldRoot;
};

TEST_F(CardDAVSyncTest, aFirstPlainRunPairsMatchesAndCopiesTheRestBothWays) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"), QStringLiteral("Acme"));
    AddContact(QStringLiteral("Tom"), QStringLiteral("Local"));
    AddContact(QString(), QString(), QStringLiteral("Initech")); // company only: never sent
    Put(QStringLiteral("s1.vcf"), Card(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Lee"),
                                       QStringLiteral("Acme")));
    Put(QStringLiteral("s2.vcf"), Card(QStringLiteral("s2"), QStringLiteral("Sue"), QStringLiteral("Server")));
    Put(QStringLiteral("s3.vcf"), Card(QStringLiteral("s3"), QString(), QString(), QStringLiteral("Globex")));
    // A group card on a plain server is one more contact.
    Put(QStringLiteral("g1.vcf"), GroupCard(QStringLiteral("g1"), QStringLiteral("Friends")));
    // The stored bytes are kept to show later that pairing Ann with her local twin did not rewrite
    // her card.
    const QByteArray ann = Server->Content(Book + QStringLiteral("/s1.vcf"));
    // From here the records hold only what the sync itself sends.
    Server->ClearRecords();

    const qint32 id = Profile(stCardDav);
    ASSERT_EQ(Sync(id), QString());

    const QStringList local = Local();
    EXPECT_TRUE(local.contains(QStringLiteral("Ann|Lee|Acme")));
    EXPECT_TRUE(local.contains(QStringLiteral("Sue|Server|")));
    EXPECT_TRUE(local.contains(QStringLiteral("Tom|Local|")));
    // Only the company end of the row is matched, so the test does not fix what the name fields
    // hold for a card that had no name.
    EXPECT_EQ(local.filter(QStringLiteral("|Globex")).size(), 1);   // company only: brought in
    EXPECT_TRUE(local.contains(QStringLiteral("||Initech")));         // and never sent
    EXPECT_EQ(local.filter(QStringLiteral("Ann|")).size(), 1);
    // Three contacts were here before (Ann, Tom, Initech) and three came in (Sue, Globex,
    // Friends); Ann's card joined the existing contact, otherwise there would be seven.
    EXPECT_EQ(local.size(), 6); // the group card came in as a contact

    const QStringList remote = Remote();
    EXPECT_EQ(remote, QStringList({QStringLiteral("Ann Lee"), QStringLiteral("Friends"), QStringLiteral("Globex"),
                                   QStringLiteral("Sue Server"), QStringLiteral("Tom Local")}));
    EXPECT_EQ(Server->Content(Book + QStringLiteral("/s1.vcf")), ann); // paired without a copy
    EXPECT_EQ(Count("PUT"), 1);                                         // Tom only
    // Count would not do here, since it matches part of a path and would take in requests for
    // single cards. The loop compares the whole path, with and without the trailing slash.
    int listings = 0; // of the book itself: one ETag listing
    for (const auto& r : Server->RecordsOf("PROPFIND"))
        if (r.Status != 401 && (r.Path == Book || r.Path == Book + u'/')) ++listings;
    EXPECT_EQ(listings, 1);
    EXPECT_GE(Count("REPORT"), 1);
    // The client's own requests name the program and its version.
    for (const auto& r : Server->RecordsOf("PROPFIND"))
        for (const auto& h : r.Headers)
            if (h.first.compare("User-Agent", Qt::CaseInsensitive) == 0)
                EXPECT_EQ(QString::fromUtf8(h.second), ProgramTitle + u' ' + ProgramVersion) << r.Method.toStdString() << " " << r.Path.toStdString() << " " << h.second.toStdString();
    EXPECT_FALSE(Server->Records().empty());
    // The pass's log lines, in their order.
    const QStringList lines = LogLines();
    // The expected lines must appear in this order, though others may stand between them. Each
    // search starts behind the last hit, and indexOf on a list compares whole lines, so "Sync OK"
    // is not found inside "SyncContacts OK".
    qsizetype at = 0;
    for (const char* expected :
         {"Start Sync Cards", "SyncContacts", "Contacts.Count 3", "SyncInfo.Count 0", "CDContactsCount 4",
          "ItemInfo.Count 4", "NewItems.Count 2", "NewItems.Count 1", "ContactsStore", "BatchStoreContacts",
          "BatchStoreContacts OK", "SyncContacts OK", "Sync OK"}) {
        const qsizetype found = lines.indexOf(QString::fromLatin1(expected), at);
        EXPECT_GE(found, 0) << expected << "\n" << lines.join(u'\n').toStdString();
        // The position moves only on a hit, so one missing line is reported by itself and does not
        // make the lines after it fail as well.
        if (found >= 0) at = found + 1;
    }

    // Nothing changed: the next run sends nothing and keeps every pair.
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 60 / 86400.0));
    // Cleared again, so that the zero counts below speak of the second run alone.
    Server->ClearRecords();
    ASSERT_EQ(Sync(id), QString());
    EXPECT_EQ(Count("PUT") + Count("DELETE"), 0);
    EXPECT_EQ(Count("REPORT"), 0) << "unchanged cards are known by their ETags, none is read";
    EXPECT_EQ(Local().size(), 6);
}

TEST_F(CardDAVSyncTest, withoutAListedBookTheGivenURLIsTheBook) {
    // With the book gone, discovery has nothing to offer and the run must fall back on the URL it
    // was given.
    Server->Remove(Book); // the account lists no address book
    Server->AddFolder(QStringLiteral("/plain"));
    // Set before Put, which writes into whatever Book names. The folder is made with AddFolder, so
    // the server does not present it as an address book.
    Book = QStringLiteral("/plain");
    Put(QStringLiteral("p1.vcf"), Card(QStringLiteral("p1"), QStringLiteral("Pam"), QStringLiteral("Plain")));
    const qint32 id = Profile(stCardDav);
    // The URL is passed explicitly because the helper's default would be the address-book home,
    // not this folder.
    ASSERT_EQ(Sync(id, {}, Server->Address() + QStringLiteral("/plain/")), QString());
    EXPECT_EQ(Local(), QStringList({QStringLiteral("Pam|Plain|")}));
}

TEST_F(CardDAVSyncTest, iCloudFindsItsBookLoadsItInOneQueryAndTakesGroupCardsAsGroups) {
    UseICloud();
    Put(QStringLiteral("s1.vcf"), Card(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Lee")));
    Put(QStringLiteral("g1.vcf"), GroupCard(QStringLiteral("g1"), QStringLiteral("Friends"), {QStringLiteral("s1")}));
    AddContact(QStringLiteral("Tom"), QStringLiteral("Local"));
    Server->ClearRecords();
    // The task bit is set as well, to show that a profile with further item types still runs its
    // contacts.
    const qint32 id = Profile(stiCloud, ItemTypeBit(itContact) | ItemTypeBit(itTask));
    ASSERT_EQ(Sync(id), QString());

    EXPECT_EQ(Local(), QStringList({QStringLiteral("Ann|Lee|"), QStringLiteral("Tom|Local|")}));
    EXPECT_EQ(Local(1, true), QStringList({QStringLiteral("Friends")}));
    EXPECT_EQ(Remote(), QStringList({QStringLiteral("Ann Lee"), QStringLiteral("Friends"), QStringLiteral("Tom Local")}));
    // Home-set discovery with Basic credentials, then one query; no multiget.
    for (const auto& r : Server->Records()) {
        // Checked request by request, so one that went out without credentials cannot hide among
        // the others. Only the well-known address may be asked without them.
        bool authorized = false;
        for (const auto& h : r.Headers)
            if (h.first.compare("Authorization", Qt::CaseInsensitive) == 0 && h.second.startsWith("Basic "))
                authorized = true;
        if (r.Path != QStringLiteral("/.well-known/carddav")) EXPECT_TRUE(authorized) << r.Path.toStdString();
    }
    // Both kinds of read are REPORT requests and differ only in the body, so the bodies are
    // searched.
    int queries = 0, multigets = 0;
    for (const auto& r : Server->RecordsOf("REPORT")) {
        if (r.Body.contains("addressbook-query")) ++queries;
        if (r.Body.contains("addressbook-multiget")) ++multigets;
    }
    EXPECT_EQ(queries, 1);
    EXPECT_EQ(multigets, 0);

    // A local group goes out as a group card.
    TContactList groups(*DB, true);
    groups.SetDefaultidAccount(1);
    TContact* g = groups.AddNew();
    g->SetFieldByID(80, QStringLiteral("Family"));
    groups.Store(false);
    // The new run takes place a minute later, so it does not share its time with the first.
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 60 / 86400.0));
    ASSERT_EQ(Sync(id), QString());
    // Stays false when no card named Family arrives, so the one check below covers both the
    // sending and the group mark.
    bool sentAsGroup = false;
    for (const QString& name : Server->Children(Book)) {
        const QByteArray text = Server->Content(Book + u'/' + name);
        if (text.contains("FN:Family")) sentAsGroup = text.contains("X-ADDRESSBOOKSERVER-KIND:group");
    }
    EXPECT_TRUE(sentAsGroup);
}

TEST_F(CardDAVSyncTest, syncCalendarsOneMakesTheProfilesOwnAccount) {
    Put(QStringLiteral("s1.vcf"), Card(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Lee")));
    const qint32 id = Profile(stCardDav, ItemTypeBit(itContact), true);
    ASSERT_EQ(Sync(id), QString());
    // The account carries the profile's id, which is why Local(id) on the next line reads it.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from Accounts where idAccount=%1").arg(id)), 1);
    EXPECT_EQ(Local(id), QStringList({QStringLiteral("Ann|Lee|")}));
    // Account 1 must stay empty; a contact there would mean the cards went to the shared account.
    EXPECT_TRUE(Local(1).isEmpty());
}

TEST_F(CardDAVSyncTest, aProfileWithoutContactsStopsAfterItsStartLine) {
    Put(QStringLiteral("s1.vcf"), Card(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Lee")));
    Server->ClearRecords();
    const qint32 id = Profile(stCardDav, ItemTypeBit(itTask));
    ASSERT_EQ(Sync(id), QString());
    // Not one request, not even discovery: the item types are checked before the server is
    // contacted.
    EXPECT_TRUE(Server->Records().empty());
    EXPECT_TRUE(Local().isEmpty());
    const QString log = ActionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Start Sync Cards")));
    EXPECT_FALSE(log.contains(QStringLiteral("SyncContacts")));
}

TEST_F(CardDAVSyncTest, aCancelInTheContactsPassEndsTheRunWithoutGroupsDialogOrSyncOK) {
    UseICloud();
    for (int i = 0; i < 5; ++i)
        Put(QStringLiteral("s%1.vcf").arg(i),
            Card(QStringLiteral("s%1").arg(i), QStringLiteral("N%1").arg(i), QStringLiteral("Server")));
    Put(QStringLiteral("g1.vcf"), GroupCard(QStringLiteral("g1"), QStringLiteral("Friends")));
    AddContact(QStringLiteral("Tom"), QStringLiteral("Local"));
    // The request hook finds the run's status by this id, so it is taken here, on the thread that
    // will run the sync, and captured by value.
    const quint32 thread = StatusThreadID();
    // The user cancels while the cards are being fetched.
    Server->SetOnRequest([thread](const WebDAVServer::TRecord& R) {
        if (R.Method == "REPORT")
            if (TStatusPtr s = FindStatus(thread)) s->Cancel = true;
    });
    int asked = 0;
    const qint32 id = Profile(stiCloud);
    // The callback counts and then returns true by way of the comma operator. A cancel is not an
    // error, so the run's text is still empty.
    ASSERT_EQ(Sync(id, [&](std::vector<::TSyncItems>&) { return ++asked, true; }), QString());
    // Removes the hook, so that no later request can set Cancel again.
    Server->SetOnRequest({});
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(Local(1, true).isEmpty());                          // no group pass
    EXPECT_EQ(Local(), QStringList({QStringLiteral("Tom|Local|")})); // nothing stored
    EXPECT_EQ(Count("PUT"), 0);
    const QString log = ActionLogText();
    EXPECT_FALSE(log.contains(QStringLiteral("Sync OK")));
    EXPECT_FALSE(log.contains(QStringLiteral("SyncGroups")));
    // The status with its Cancel flag set is looked up again and released, so that it does not
    // stay behind for later work on this thread.
    TStatusPtr own = FindStatus(thread);
    FreeStatus(own);
}

TEST_F(CardDAVSyncTest, aContactAndAGroupConflictAreOfferedInOneDialog) {
    UseICloud();
    Put(QStringLiteral("s1.vcf"), Card(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Lee")));
    Put(QStringLiteral("g1.vcf"), GroupCard(QStringLiteral("g1"), QStringLiteral("Friends")));
    const qint32 id = Profile(stiCloud);
    // This run makes the pairs. Without it the changes below would be new items on each side, not
    // two versions of one item.
    ASSERT_EQ(Sync(id), QString());
    ASSERT_EQ(Local(1, true), QStringList({QStringLiteral("Friends")}));

    // Both sides change both items a minute later.
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 60 / 86400.0));
    {
        // The lists live only in this block, so the sync that follows works from what was stored,
        // not beside open copies.
        TContactList contacts(*DB);
        contacts.LoadAccount(1);
        contacts[0]->SetFieldByID(2, QStringLiteral("Local"));
        contacts.Store(false);
        TContactList groups(*DB, true);
        groups.LoadAccount(1);
        groups[0]->SetFieldByID(80, QStringLiteral("Pals"));
        groups.Store(false);
    }
    // The same file name and UID as before make this a change to the paired card. It falls between
    // the first run at T0 and the next at T0 plus two minutes, just like the local change.
    Put(QStringLiteral("s1.vcf"), Card(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Remote")));
    Put(QStringLiteral("g1.vcf"), GroupCard(QStringLiteral("g1"), QStringLiteral("Mates")));
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 120 / 86400.0));
    // The sync thread's window, answered as the user would: both from the server.
    TSynchrThread thread;
    // Starts at -1, so a window that never opened cannot be mistaken for one with no rows.
    int rows = -1;
    QStringList titles;
    QString text;
    // The handler is set up before the run because Sync waits inside the window; it has to be
    // answered from within. *shown tells afterwards whether the window came up.
    auto shown = vexauitest::Once<TSynchrForm>([&](TSynchrForm* Form) {
        rows = Form->SyncItemsLV->topLevelItemCount();
        text = Form->TextLab->text();
        for (int r = 0; r < rows; ++r) {
            titles << Form->Decision(r)->Title2;
            // Direction 1 takes the server's version, as the results below show: "Remote" and
            // "Mates" replace "Local" and "Pals".
            Form->Decision(r)->Direction = 1;
        }
        Form->OKBtn->click();
    });
    ASSERT_EQ(Sync(id, Reconcile::AskThread(thread, QStringLiteral("Cards"))), QString());
    EXPECT_TRUE(*shown);
    EXPECT_EQ(rows, 2);
    // The text set for id 1201 in SetUp, so the window explains the conflict through the language
    // table.
    EXPECT_EQ(text, QStringLiteral("Changed on both sides."));
    EXPECT_EQ(titles.size(), 2);
    EXPECT_EQ(Local(), QStringList({QStringLiteral("Ann|Remote|")}));
    EXPECT_EQ(Local(1, true), QStringList({QStringLiteral("Mates")}));

    // Settled: the next run finds nothing to ask.
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 180 / 86400.0));
    int asked = 0;
    ASSERT_EQ(Sync(id, [&](std::vector<::TSyncItems>&) { return ++asked, true; }), QString());
    EXPECT_EQ(asked, 0);
}

} // namespace carddavsynctest

namespace carddavsynctest {

TEST_F(CardDAVSyncTest, aFailedRequestKeepsTheOtherPairsAndTheNextRunSendsItOnce) {
    // The number is padded to two digits, giving N00 to N19, so the names are all different and
    // sort in order.
    for (int i = 0; i < 20; ++i) AddContact(QStringLiteral("N%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("X"));
    const qint32 id = Profile(stCardDav);
    // One PUT is answered with 500; the other nineteen go through, and the test does not fix which
    // contact is hit.
    Server->Fail("PUT", QString(), 1, 500);
    const QString error = Sync(id);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Errors during sync:"))) << error.toStdString();
    EXPECT_EQ(Remote().size(), 19);

    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 60 / 86400.0));
    int asked = 0;
    ASSERT_EQ(Sync(id, [&](std::vector<::TSyncItems>&) { return ++asked, true; }), QString());
    // The contact that failed is sent again without a question: a failed request must not turn
    // into a conflict.
    EXPECT_EQ(asked, 0);
    QStringList remote = Remote();
    EXPECT_EQ(remote.size(), 20);
    // removeDuplicates returns how many entries it took out, so zero means that no contact was
    // sent twice.
    EXPECT_EQ(remote.removeDuplicates(), 0);
    EXPECT_EQ(Local().size(), 20);
    Server->ClearRecords();
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 120 / 86400.0));
    ASSERT_EQ(Sync(id), QString());
    // A third run with nothing to send shows that the retried card was paired as well, not just
    // uploaded.
    EXPECT_EQ(Count("PUT"), 0);
}

TEST_F(CardDAVSyncTest, aRefusedCardIsSkippedAndTheRunGoesOn) {
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    AddContact(QStringLiteral("Bea"), QStringLiteral("Kim"));
    const qint32 id = Profile(stCardDav);
    // Unlike the 500 above, a 403 concerns this one card only: the run logs it, goes on and ends
    // without an error.
    Server->Fail("PUT", QString(), 1, 403);
    ASSERT_EQ(Sync(id), QString());
    EXPECT_EQ(Remote().size(), 1);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("Skipped (403): ")));
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("Sync OK")));
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 60 / 86400.0));
    ASSERT_EQ(Sync(id), QString());
    // The skipped contact was not marked as sent, so the next run offers it again and this time it
    // is accepted.
    EXPECT_EQ(Remote(), QStringList({QStringLiteral("Ann Lee"), QStringLiteral("Bea Kim")}));
}

TEST_F(CardDAVSyncTest, badServerInputLeavesTheRestIntact) {
    // A card without UID takes no part; two cards with one UID come in once.
    Server->PutCalendarObject(Book + QStringLiteral("/nouid.vcf"),
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Uid\r\nN:Uid;No;;;\r\nEND:VCARD\r\n");
    // Two files share the UID "dup". Which of them is taken is left open; the check below only
    // wants a single contact.
    Put(QStringLiteral("d1.vcf"), Card(QStringLiteral("dup"), QStringLiteral("Dup"), QStringLiteral("One")));
    Put(QStringLiteral("d2.vcf"), Card(QStringLiteral("dup"), QStringLiteral("Dup"), QStringLiteral("Two")));
    const qint32 id = Profile(stCardDav);
    ASSERT_EQ(Sync(id), QString());
    const QStringList local = Local();
    EXPECT_FALSE(local.contains(QStringLiteral("No|Uid|")));
    EXPECT_EQ(local.filter(QStringLiteral("Dup|")).size(), 1);
    EXPECT_TRUE(ActionLogText().contains(QStringLiteral("vCard without UID skipped")));
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 60 / 86400.0));
    ASSERT_EQ(Sync(id), QString());
    // The whole list is compared, so a second run may neither bring in the other duplicate nor
    // swap the one already taken.
    EXPECT_EQ(Local(), local);

    // iCloud without a password: "Credentials not set", nothing asked.
    UseICloud();
    // Declared here because p points into this list, which must live as long as p is used.
    TThreadParamList list(*DB);
    const qint32 cloud = Profile(stiCloud);
    TThreadParam* p = LoadProfile(list, cloud);
    ASSERT_NE(p, nullptr);
    // Changed only in memory and not stored. That is why the run is called directly below: the
    // Sync helper would load the profile again, with its password.
    p->SetPassword(QString());
    Server->ClearRecords();
    try {
        CardDAVSyncRun(*DB, QString(), *p, {});
        // Reached only when nothing was thrown; without it a run that succeeds would pass
        // unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const EVexaError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Credentials not set"));
    }
    EXPECT_TRUE(Server->Records().empty());
}

TEST_F(CardDAVSyncTest, theCloudRegistrationInstallsTheCardDAVAdapter) {
    // The adapters are registered for the whole process, so the test empties them first to see the
    // effect of the registration, and again at the end to leave nothing to other tests.
    TSyncAdapters::ClearForTesting();
    EXPECT_FALSE(TSyncAdapters::CardDAV());
    RegisterCloudSync();
    EXPECT_TRUE(bool(TSyncAdapters::CardDAV()));
    EXPECT_EQ(TSyncAdapters::WorkOf(stCardDav), TSyncWork::CardDAV);
    TSyncAdapters::ClearForTesting();
}

} // namespace carddavsynctest

namespace carddavsynctest {

// The member ids of the account's group of that name.
QStringList MembersOf(TDB& Db, const QString& Name) {
    // A list opened for groups holds TContactGroup objects, which is what makes the cast below
    // valid.
    TContactList groups(Db, true);
    groups.LoadAccount(1);
    for (qsizetype i = 0; i < groups.Count(); ++i)
        if (groups[i]->GetFieldByID(80) == Name) return static_cast<TContactGroup*>(groups[i])->GetContacts();
    // A marker rather than an empty list, so that a missing group and a group without members give
    // different results.
    return {QStringLiteral("no group")};
}

qint64 IdOf(TDB& Db, const QString& First) {
    TContactList list(Db);
    list.LoadAccount(1);
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list[i]->GetFieldByID(1) == First) return list[i]->idItem();
    // Zero means not found. With several contacts of the same first name, the first in the list is
    // taken.
    return 0;
}

TEST_F(CardDAVSyncTest, membershipsTravelAsCategoriesOnPlainServersAndAsMemberCardsOnICloud) {
    // The value "Friends, ," splits into one name, one blank and one empty part; only the first
    // may become a group.
    Put(QStringLiteral("s1.vcf"), Card(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Lee"), QString(),
                                       QStringLiteral("CATEGORIES:Friends, ,\r\n")));
    const qint32 plain = Profile(stCardDav);
    ASSERT_EQ(Sync(plain), QString());
    EXPECT_EQ(Local(1, true), QStringList({QStringLiteral("Friends")})); // no group with an empty name
    // Members are kept as item ids in decimal text, hence QString::number.
    EXPECT_EQ(MembersOf(*DB, QStringLiteral("Friends")), QStringList({QString::number(IdOf(*DB, QStringLiteral("Ann")))}));
}

TEST_F(CardDAVSyncTest, iCloudGroupCardsCarryTheirMembersBothWays) {
    UseICloud();
    Put(QStringLiteral("s1.vcf"), Card(QStringLiteral("s1"), QStringLiteral("Ann"), QStringLiteral("Lee")));
    Put(QStringLiteral("s2.vcf"), Card(QStringLiteral("s2"), QStringLiteral("Bea"), QStringLiteral("Kim")));
    // "s" is no member: membership is the whole UID.
    Put(QStringLiteral("g1.vcf"), GroupCard(QStringLiteral("g1"), QStringLiteral("Friends"),
                                            {QStringLiteral("s1"), QStringLiteral("s")}));
    const qint32 id = Profile(stiCloud);
    ASSERT_EQ(Sync(id), QString());
    EXPECT_EQ(MembersOf(*DB, QStringLiteral("Friends")), QStringList({QString::number(IdOf(*DB, QStringLiteral("Ann")))}));

    // A local group with Bea as member goes out naming her card.
    const qint64 bea = IdOf(*DB, QStringLiteral("Bea"));
    {
        TContactList groups(*DB, true);
        groups.SetDefaultidAccount(1);
        auto* g = static_cast<TContactGroup*>(groups.AddNew());
        g->SetFieldByID(80, QStringLiteral("Family"));
        groups.Store(false);
        // No Store follows this call, so the membership has to reach the database through
        // SetContacts itself. It comes after Store, when the group already has its record.
        g->SetContacts({QString::number(bea)});
    }
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 60 / 86400.0));
    ASSERT_EQ(Sync(id), QString());
    // Stays empty if no card named Family is found, and then the first two checks fail.
    QByteArray family;
    for (const QString& name : Server->Children(Book)) {
        const QByteArray text = Server->Content(Book + u'/' + name);
        if (text.contains("FN:Family")) family = text;
    }
    EXPECT_TRUE(family.contains("X-ADDRESSBOOKSERVER-KIND:group")) << family.toStdString();
    // The local group names Bea by item id, while the card must name her by the UID of her server
    // card, s2.
    EXPECT_TRUE(family.contains("X-ADDRESSBOOKSERVER-MEMBER:urn:uuid:s2")) << family.toStdString();
    EXPECT_FALSE(family.contains("urn:uuid:s1"));
}

} // namespace carddavsynctest

namespace carddavsynctest {

// "name<parent name" of every group of the account, sorted.
QStringList Tree(TDB& Db) {
    TContactList groups(Db, true);
    groups.LoadAccount(1);
    QStringList out;
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        QString parent;
        // Parent id 0 means a top-level group, which gives "Top<" with nothing after the sign. The
        // inner loop looks through the whole list, since a parent may stand after its child.
        if (const qint64 p = groups[i]->idParent())
            for (qsizetype k = 0; k < groups.Count(); ++k)
                if (groups[k]->idItem() == p) parent = groups[k]->GetFieldByID(80);
        out << groups[i]->GetFieldByID(80) + u'<' + parent;
    }
    out.sort();
    return out;
}

TEST_F(CardDAVSyncTest, aThreeLevelGroupTreeReachesASecondDatabaseWhole) {
    UseICloud();
    {
        // Made child first, so that the list order is not the tree's.
        TContactList groups(*DB, true);
        groups.SetDefaultidAccount(1);
        TContact* leaf = groups.AddNew();
        TContact* mid = groups.AddNew();
        TContact* top = groups.AddNew();
        top->SetFieldByID(80, QStringLiteral("Top"));
        mid->SetFieldByID(80, QStringLiteral("Mid"));
        leaf->SetFieldByID(80, QStringLiteral("Leaf"));
        // Stored twice on purpose: the first Store gives the groups the ids that SetidParent
        // needs, the second saves the links.
        groups.Store(false);
        mid->SetidParent(top->idItem());
        leaf->SetidParent(mid->idItem());
        groups.Store(false);
    }
    const QStringList tree = {QStringLiteral("Leaf<Mid"), QStringLiteral("Mid<Top"), QStringLiteral("Top<")};
    ASSERT_EQ(Tree(*DB), tree) << Tree(*DB).join(u' ').toStdString();
    const qint32 id = Profile(stiCloud);
    ASSERT_EQ(Sync(id), QString());
    EXPECT_EQ(Remote(), QStringList({QStringLiteral("Leaf"), QStringLiteral("Mid"), QStringLiteral("Top")}));

    // The second computer: its own profile on the same book.
    TThreadParamList list(Second());
    // Written out by hand because the Profile and Sync helpers work on the first database only.
    TThreadParam& p = *list.AddNew();
    p.SetSyncType(stiCloud);
    p.SetName(QStringLiteral("Cards"));
    p.SetLogin(QStringLiteral("ann"));
    p.SetPassword(QStringLiteral("pw"));
    p.SetItemTypes(ItemTypeBit(itContact));
    p.Store(false);
    ASSERT_NO_THROW(CardDAVSyncRun(Second(), QString(), p, {}));
    EXPECT_EQ(Tree(Second()), tree);

    // And back: the first computer's next run keeps its tree.
    TDateTime::SetClockForTesting(TDateTime(T0.Value() + 60 / 86400.0));
    // A flat copy coming back from the second database would show here as lost parents.
    ASSERT_EQ(Sync(id), QString());
    EXPECT_EQ(Tree(*DB), tree);
}

// The interleavings table over the CardDAV adapter and the loopback book.
class CardDAVInterleavingTest : public CardDAVSyncTest,
                                public ::testing::WithParamInterface<interleavings::TCase> {
protected:
    // Turns the table's abstract steps into changes of the local contacts and the loopback book.
    // Every person is called "<Name> Lee", so a name in the table is a first name here, and
    // CardFile counts on that last name.
    class TBookDriver : public interleavings::TDriver {
    public:
        explicit TBookDriver(CardDAVInterleavingTest& Test) : F(Test) {
            TThreadParamList list(*F.DB);
            TThreadParam& p = *list.AddNew();
            p.SetSyncType(stCardDav);
            p.SetName(QStringLiteral("Cards"));
            p.SetLogin(QStringLiteral("ann"));
            p.SetPassword(QStringLiteral("pw"));
            p.SetItemTypes(ItemTypeBit(itContact));
            p.SetDirection(sd2Way);
            // Deletions are passed on in both directions; without this setting the table's delete
            // steps would have no effect on the other side.
            p.SetDeleteItems(true);
            p.Store(false);
            FProfile = p.idThreadParam();
        }
        void AddLocal(const QString& Name) override { F.AddContact(Name, QStringLiteral("Lee")); }
        void RenameLocal(const QString& From, const QString& To) override {
            TContactList list(*F.DB);
            list.LoadAccount(1);
            TContact* c = Find(list, From);
            // ASSERT leaves only this method. The failure is recorded, but the case itself goes on
            // with its next step.
            ASSERT_NE(c, nullptr);
            c->SetFieldByID(1, To);
            // The full name is changed along with the first name, so that the two do not
            // contradict each other.
            c->SetFullName(To + QStringLiteral(" Lee"));
            list.Store(false);
        }
        void DeleteLocal(const QString& Name) override {
            TContactList list(*F.DB);
            list.LoadAccount(1);
            TContact* c = Find(list, Name);
            ASSERT_NE(c, nullptr);
            list.DeleteItem(c, true, false);
        }
        void AddRemote(const QString& Name) override {
            F.Put(Name + QStringLiteral(".vcf"), Card(QStringLiteral("uid-") + Name, Name, QStringLiteral("Lee")));
        }
        void RenameRemote(const QString& From, const QString& To) override {
            const QString file = CardFile(From);
            ASSERT_FALSE(file.isEmpty());
            static const QRegularExpression uid(QStringLiteral("(?m)^UID:([^\\r\\n]*)"));
            // The UID is read from the stored card and not built from the name: a card sent by the
            // sync has a UID of its own, and one already renamed keeps its first. After Ann
            // becomes Bea the card still says uid-Ann.
            const QString id = uid.match(QString::fromUtf8(F.Server->Content(F.Book + u'/' + file))).captured(1);
            F.Put(file, Card(id, To, QStringLiteral("Lee")));
        }
        void DeleteRemote(const QString& Name) override {
            const QString file = CardFile(Name);
            ASSERT_FALSE(file.isEmpty());
            F.Server->Remove(F.Book + u'/' + file);
        }
        QString Sync(int& Conflicts) override {
            return F.Sync(FProfile, [&Conflicts](std::vector<::TSyncItems>& Items) {
                // Adds to the caller's count rather than setting it, so several runs can share one
                // counter. The answer false leaves the conflicts undecided.
                Conflicts += int(Items.size());
                return false;
            });
        }
        QStringList Local() override { return FirstNames(F.Local(), u'|'); }
        QStringList Remote() override { return FirstNames(F.Remote(), u' '); }
        void Tick() override {
            // Steps one minute from the current test time, so any number of ticks in a row keeps
            // moving forward.
            TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 60.0 / 86400.0));
        }

    private:
        static TContact* Find(TContactList& List, const QString& First) {
            // The pointer found belongs to List and is valid only while that list lives.
            for (qsizetype i = 0; i < List.Count(); ++i)
                if (List[i]->GetFieldByID(1) == First) return List[i];
            return nullptr;
        }
        QString CardFile(const QString& First) const {
            // The match takes in the end of the line, so "FN:Ann Lee" is not found in a card for
            // Ann Leeson. An empty result means there is no such card.
            for (const QString& name : F.Server->Children(F.Book))
                if (QString::fromUtf8(F.Server->Content(F.Book + u'/' + name))
                        .contains(QStringLiteral("FN:") + First + QStringLiteral(" Lee\r\n")))
                    return name;
            return QString();
        }
        static QStringList FirstNames(const QStringList& Rows, QChar Separator) {
            QStringList out;
            // "Ann|Lee|" and "Ann Lee" both come down to "Ann". Doubles are kept, because a
            // doubled item is one of the things the table looks for.
            for (const QString& r : Rows) out << r.section(Separator, 0, 0);
            // Sorted again because the separators sort differently: "Anna|" comes before "Ann|",
            // but "Ann " before "Anna ". Without this, equal sides could appear in different
            // order.
            out.sort();
            return out;
        }
        // Only a reference, so the driver must not outlive the test that made it.
        CardDAVInterleavingTest& F;
        qint32 FProfile = 0;
    };
};

TEST_P(CardDAVInterleavingTest, nothingIsLostOrDoubled) {
    // Made inside the test body, after SetUp, because its constructor already stores a profile in
    // the test's database.
    TBookDriver driver(*this);
    interleavings::RunCase(driver, GetParam());
}

// Each table row becomes a test of its own with a fresh database and book, named after the case;
// GoogleTest requires those names to be unique.
INSTANTIATE_TEST_SUITE_P(Table, CardDAVInterleavingTest, ::testing::ValuesIn(interleavings::Cases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace carddavsynctest
