// The contacts worker in cloud runs of two computers on one account,
// against the loopback CardDAV server: the first upload, the copies both
// ways, deletions, the run that asks nothing of an unchanged book, group
// cards that are never taken for contacts and a run broken off before the
// local commit.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/Attachment.h"
#include "core/items/ContactGroup.h"
#include "core/items/ItemModelServices.h"
#include "core/items/MemoryStream.h"
#include "core/items/SyncInfo.h"
#include "sync/davsync/ContactsSyncThread.h"
#include "sync/davsync/ContGroupsSyncThread.h"
#include "sync/framework/ReconcilePass.h"

#include <QThread>
#include <atomic>
#include <cmath>

using namespace vexatest;

namespace {

class ContactsTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        InstallItemModelServices();
        Server->EnableCalDAV();
        Server->EnableCardDAV();
        // The cards' times follow the program's clock, which the tests move on.
        Server->SetModifiedClock([] { return TDateTime::Now().ToQDateTime(); });
        SetLangTexts({{1030, QStringLiteral("Contacts")}});
        RegisterContactsWorker();
        RegisterFakes({cwTemplates});
        TContactsSyncThread::FailureHook() = nullptr;
    }
    void TearDown() override {
        TContactsSyncThread::FailureHook() = nullptr;
        CloudSyncTest::TearDown();
    }
    QString DavURL() const { return Server->Address() + QStringLiteral("/remote.php/dav/"); }
    // The program's clock moved on by Seconds and held there, on a whole
    // second (the cards' times have no fractions).
    static void PassSeconds(double Seconds) {
        const double t = TDateTime::Now().Value() + Seconds / 86400.0;
        TDateTime::SetClockForTesting(TDateTime(std::round(t * 86400.0) / 86400.0));
    }
    static QString Title(TDB& Db, qint64 ID) {
        TContactList list(Db);
        list.Load(QString::number(ID));
        return list.Count() == 1 ? list.Get(0)->GetFieldByID(22) : QStringLiteral("<none>");
    }
    static qint64 OnlyContact(TDB& Db) {
        TContactList list(Db);
        list.LoadAccount(1);
        return list.Count() == 1 ? list.Get(0)->idItem() : 0;
    }
    qint32 Profile(TDB& Db, TSyncDirection Direction = sd2Way, bool DeleteItems = true) {
        return AddProfile(Db, stOwnCloud, DavURL(), ItemTypeBit(itContact), QStringLiteral("pw"), Direction,
                          DeleteItems);
    }
    QString Sync(TDB& Db, qint32 id) { return Run(Db, id, stOwnCloud)->Error(); }
    QString Book() const {
        const QString home = Server->AddressbookHomePath();
        for (const QString& child : Server->Children(home))
            if (Server->DisplayName(home + u'/' + child) == QLatin1String("VexaPlanner")) return home + u'/' + child;
        return QString();
    }
    QStringList Cards() const {
        QStringList out;
        const QString book = Book();
        if (book.isEmpty()) return out;
        for (const QString& child : Server->Children(book)) out << QString::fromUtf8(Server->Content(book + u'/' + child));
        return out;
    }
    static qint64 AddContact(TDB& Db, const QString& First, const QString& Last, const QString& Firm = QString(),
                             bool Collected = false) {
        TContactList list(Db, false, Collected);
        TContact* c = list.AddNew();
        if (!First.isEmpty()) c->SetFieldByID(1, First);
        if (!Last.isEmpty()) c->SetFieldByID(2, Last);
        if (!Firm.isEmpty()) c->SetFieldByID(21, Firm);
        list.Store(false);
        return c->idItem();
    }
    static qint64 AddGroup(TDB& Db, const QString& Name, qint64 Parent = 0) {
        TContactList list(Db, true);
        TContact* g = list.AddNew();
        if (!Name.isEmpty()) g->SetFieldByID(80, Name);
        if (Parent) g->SetidParent(Parent);
        list.Store(false);
        return g->idItem();
    }
    // The live groups as "name<parent name" texts, sorted.
    static QStringList GroupNames(TDB& Db) {
        TContactList list(Db, true);
        list.LoadAccount(1);
        QHash<qint64, QString> names;
        for (qsizetype i = 0; i < list.Count(); ++i) names[list.Get(i)->idItem()] = list.Get(i)->GetFieldByID(80);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) {
            const qint64 parent = list.Get(i)->GetidParent();
            out << list.Get(i)->GetFieldByID(80) + (parent ? u'<' + names.value(parent) : QString());
        }
        out.sort();
        return out;
    }
    // The live contacts as "first last" texts, sorted.
    static QStringList Names(TDB& Db) {
        TContactList list(Db);
        list.LoadAccount(1);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << (list.Get(i)->GetFieldByID(1) + u' ' + list.Get(i)->GetFieldByID(2)).trimmed();
        out.sort();
        return out;
    }
    static void Edit(TDB& Db, qint64 ID, qint32 Field, const QString& Value) {
        TContactList list(Db);
        list.Load(QString::number(ID));
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetFieldByID(Field, Value);
        list.Store(false);
    }
    static void Delete(TDB& Db, qint64 ID) {
        TContactList list(Db);
        list.Load(QString::number(ID));
        ASSERT_EQ(list.Count(), 1);
        list.DeleteItems(QString::number(ID), true, false);
    }
    // The next run lists the book as if its CTag had changed.
    static void ForgetCTag(TDB& Db, qint32 id) {
        TThreadParamList list(Db);
        list.Load(id);
        list.Get(0)->Params().SetValue(QStringLiteral("AddressbookCTag"), QString());
        list.Get(0)->SetModified(true);
        list.Get(0)->Store(false);
    }
    static qsizetype Pairs(TDB& Db, qint32 Profile) {
        TSyncInfoList S(Db, stOwnCloud);
        S.Load(Profile, -7);
        return S.Count();
    }
    int Count(const QByteArray& Method) const { return int(Server->RecordsOf(Method).size()); }
};

} // namespace

TEST_F(ContactsTest, firstRunMakesTheBookAndUploadsOnlyNamedContacts) {
    AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    AddContact(*DB, QString(), QString(), QStringLiteral("Firm Ltd"));
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    ASSERT_FALSE(Book().isEmpty());
    const QStringList cards = Cards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_TRUE(cards[0].contains(QStringLiteral("FN:Ann Berg")));
    EXPECT_EQ(Pairs(*DB, id), 1);
    // Every new card went with If-None-Match.
    for (const auto& r : Server->RecordsOf("PUT")) {
        if (!r.Path.endsWith(QLatin1String(".vcf"))) continue; // the field tables
        bool ifNoneMatch = false;
        for (const auto& h : r.Headers) ifNoneMatch = ifNoneMatch || h.first.compare("If-None-Match", Qt::CaseInsensitive) == 0;
        EXPECT_TRUE(ifNoneMatch) << r.Path.toStdString();
    }

    // The second computer takes it; a second run there changes nothing.
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(Names(Second()), QStringList{QStringLiteral("Ann Berg")});
    EXPECT_EQ(Pairs(Second(), id2), 1);
    EXPECT_EQ(Cards().size(), 1);
}

TEST_F(ContactsTest, aNewCardWithTheSameNamesPairsInsteadOfDuplicating) {
    AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"), QStringLiteral("Firm"));
    ASSERT_EQ(Sync(*DB, Profile(*DB)), QString());
    AddContact(Second(), QStringLiteral("Ann"), QStringLiteral("Berg"), QStringLiteral("Firm"));
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(Names(Second()), QStringList{QStringLiteral("Ann Berg")});
    EXPECT_EQ(Cards().size(), 1);
    EXPECT_EQ(Pairs(Second(), id2), 1);
}

TEST_F(ContactsTest, deletionsTravelBothWaysOnlyWhenTheProfileAllowsThem) {
    const qint64 ann = AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    AddContact(*DB, QStringLiteral("Bob"), QStringLiteral("Kern"));
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    ASSERT_EQ(Names(Second()).size(), 2);
    // Deleted here: the card goes from the server, then from the second computer.
    PassSeconds(10);
    Delete(*DB, ann);
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Cards().size(), 1);
    PassSeconds(10);
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(Names(Second()), QStringList{QStringLiteral("Bob Kern")});

    // With deletions off a card gone from the server leaves the contact and its pair.
    const qint32 off = AddProfile(Second(), stOwnCloud, DavURL(), ItemTypeBit(itContact), QStringLiteral("pw"), sd2Way, false);
    ASSERT_EQ(Sync(Second(), off), QString());
    ASSERT_EQ(Pairs(Second(), off), 1);
    const QString book = Book();
    for (const QString& child : Server->Children(book)) Server->Remove(book + u'/' + child);
    ForgetCTag(Second(), off);
    PassSeconds(10);
    ASSERT_EQ(Sync(Second(), off), QString());
    EXPECT_EQ(Names(Second()), QStringList{QStringLiteral("Bob Kern")});
    EXPECT_EQ(Pairs(Second(), off), 1);
}

TEST_F(ContactsTest, bothChangedTheLaterWinsAndToTheProgramTheServerAlwaysWins) {
    const qint64 ann = AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    const qint32 id2 = Profile(Second(), sdToVexa);
    ASSERT_EQ(Sync(Second(), id2), QString());
    // Changed here and uploaded; a local-only change on the second computer is overwritten.
    PassSeconds(10);
    Edit(*DB, ann, 22, QStringLiteral("Chief"));
    ASSERT_EQ(Sync(*DB, id), QString());
    TContactList list(Second());
    list.LoadAccount(1);
    ASSERT_EQ(list.Count(), 1);
    const qint64 there = list.Get(0)->idItem();
    PassSeconds(10);
    Edit(Second(), there, 22, QStringLiteral("Local"));
    PassSeconds(10);
    ASSERT_EQ(Sync(Second(), id2), QString());
    TContactList back(Second());
    back.Load(QString::number(there));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Get(0)->GetFieldByID(22), QStringLiteral("Chief"));
}

TEST_F(ContactsTest, anUnchangedBookAsksOnlyForTheListingAndUploadsOverItsPlaceholder) {
    const qint64 ann = AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    AddContact(*DB, QStringLiteral("Bob"), QStringLiteral("Kern"));
    // Collected addresses are not the run's contacts.
    AddContact(*DB, QStringLiteral("Col"), QStringLiteral("Lected"), QString(), true);
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    PassSeconds(10);
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Count("REPORT"), 0);
    EXPECT_EQ(Count("PUT"), 0);
    EXPECT_EQ(Count("DELETE"), 0);

    // One edit: still no listing of the cards, one PUT without If-None-Match.
    Edit(*DB, ann, 22, QStringLiteral("Chief"));
    PassSeconds(10);
    Server->ClearRecords();
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Count("REPORT"), 0);
    const auto puts = Server->RecordsOf("PUT");
    ASSERT_EQ(puts.size(), 1u);
    for (const auto& h : puts[0].Headers) EXPECT_NE(h.first.toLower(), QByteArray("if-none-match"));
    bool found = false;
    for (const QString& c : Cards()) found = found || (c.contains(QStringLiteral("Ann Berg")) && c.contains(QStringLiteral("TITLE:Chief")));
    EXPECT_TRUE(found);
    EXPECT_EQ(Cards().size(), 2);
}

TEST_F(ContactsTest, toTheProgramAPairWithoutItsContactFetchesThePlaceholder) {
    const qint32 id = AddProfile(*DB, stOwnCloud, DavURL(), ItemTypeBit(itContact), QStringLiteral("pw"), sdToVexa, true);
    // The card comes from a two-way profile of the second computer.
    const qint32 both = Profile(Second());
    Edit(Second(), AddContact(Second(), QStringLiteral("Ann"), QStringLiteral("Berg")), 22, QStringLiteral("Chief"));
    ASSERT_EQ(Sync(Second(), both), QString());
    ASSERT_EQ(Sync(*DB, id), QString());
    ASSERT_EQ(Pairs(*DB, id), 1);
    // The contact goes here with its pair kept; the book is unchanged.
    PassSeconds(10);
    {
        TSyncInfoList S(*DB, stOwnCloud);
        S.Load(id, -7);
        ASSERT_EQ(S.Count(), 1);
        Delete(*DB, S.Get(0)->idLocalRecord());
    }
    ASSERT_EQ(Names(*DB), QStringList());
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Names(*DB), QStringList{QStringLiteral("Ann Berg")});
    TContactList back(*DB);
    back.LoadAccount(1);
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Get(0)->GetFieldByID(22), QStringLiteral("Chief"));
}

TEST_F(ContactsTest, fromTheProgramOwnGroupCardsSurviveAndForeignCardsGo) {
    AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    AddGroup(*DB, QStringLiteral("Friends"));
    const qint32 id = AddProfile(*DB, stOwnCloud, DavURL(), ItemTypeBit(itContact), QStringLiteral("pw"), sdFromVexa, true);
    ASSERT_EQ(Sync(*DB, id), QString());
    const QString book = Book();
    ASSERT_FALSE(book.isEmpty());
    QStringList groupFiles;
    for (const QString& child : Server->Children(book))
        if (Server->Content(book + u'/' + child).contains("X-ADDRESSBOOKSERVER-KIND:group")) groupFiles << child;
    ASSERT_EQ(groupFiles.size(), 1);
    Server->PutCalendarObject(book + QStringLiteral("/group-1.vcf"),
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Foreign\r\nX-ADDRESSBOOKSERVER-KIND:group\r\nEND:VCARD\r\n");
    Server->PutCalendarObject(book + QStringLiteral("/other-1.vcf"),
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zed Other\r\nN:Other;Zed;;;\r\nEND:VCARD\r\n");
    Server->ClearRecords();
    for (int run = 0; run < 10; ++run) {
        // Every run lists the book and meets the group card without a contact pair.
        ForgetCTag(*DB, id);
        PassSeconds(10);
        ASSERT_EQ(Sync(*DB, id), QString()) << run;
        EXPECT_TRUE(Server->Exists(book + u'/' + groupFiles[0])) << run;
    }
    EXPECT_EQ(Count("PUT"), 0);
    EXPECT_FALSE(Server->Exists(book + QStringLiteral("/other-1.vcf")));
    EXPECT_FALSE(Server->Exists(book + QStringLiteral("/group-1.vcf")));
    EXPECT_EQ(Names(*DB), QStringList{QStringLiteral("Ann Berg")});
}

TEST_F(ContactsTest, aRunBrokenOffStoresTheContactsFromTheServerWithTheirPairingsOrNeither) {
    struct TCase {
        int Step;
        QStringList Names;
        qsizetype Pairs;
    };
    // Before the commit nothing is stored; after it, each contact from the
    // server is stored with its pairing in the same transaction.
    const TCase cases[] = {{16, {}, 0}, {17, {QStringLiteral("Ann Berg")}, 1}};
    AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    ASSERT_EQ(Sync(*DB, Profile(*DB)), QString());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Step);
        TContactList all(Second());
        all.LoadAccount(1);
        all.DeleteItems(all.GetID(), false, false);
        const qint32 id2 = Profile(Second());
        TContactsSyncThread::FailureHook() = [&c](int Step) {
            if (Step == c.Step) throw EVexaError(QStringLiteral("broken off"));
        };
        EXPECT_FALSE(Sync(Second(), id2).isEmpty());
        EXPECT_EQ(Names(Second()), c.Names);
        EXPECT_EQ(Pairs(Second(), id2), c.Pairs);
        TContactsSyncThread::FailureHook() = nullptr;
        ASSERT_EQ(Sync(Second(), id2), QString());
        EXPECT_EQ(Names(Second()), QStringList{QStringLiteral("Ann Berg")});
        EXPECT_EQ(Pairs(Second(), id2), 1);
        EXPECT_EQ(Cards().size(), 1);
    }
}

// The user edits the contact in the program while the run holds the
// server's change for it: the edit stays, and the next runs send it on.
TEST_F(ContactsTest, aContactEditedWhileTheRunHoldsTheServersChangeKeepsTheEdit) {
    const qint64 ann = AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    const qint32 a = Profile(*DB);
    ASSERT_EQ(Sync(*DB, a), QString());
    const qint32 b = Profile(Second());
    ASSERT_EQ(Sync(Second(), b), QString());
    const qint64 annB = OnlyContact(Second());
    ASSERT_NE(annB, 0);
    PassSeconds(10);
    Edit(*DB, ann, 22, QStringLiteral("Server"));
    ASSERT_EQ(Sync(*DB, a), QString());
    PassSeconds(10);
    const auto edited = EditDuringRun<TContactsSyncThread>(
        14, Second().DatabaseName(), [annB](TDB& Other) { Edit(Other, annB, 22, QStringLiteral("Local")); });
    ASSERT_EQ(Sync(Second(), b), QString());
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(*edited);
    EXPECT_EQ(Title(Second(), annB), QStringLiteral("Local"));
    PassSeconds(10);
    ASSERT_EQ(Sync(Second(), b), QString());
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, a), QString());
    EXPECT_EQ(Title(*DB, ann), QStringLiteral("Local"));
    EXPECT_EQ(Title(Second(), annB), QStringLiteral("Local"));
}

TEST_F(ContactsTest, serverFailuresEndTheRunWithTheirStatusLine) {
    AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    const qint32 id = Profile(*DB);
    Server->Fail("PUT", QStringLiteral(".vcf"), 1, 403);
    const QString error = Sync(*DB, id);
    EXPECT_TRUE(error.contains(QStringLiteral("Errors during sync:"))) << error.toStdString();
    EXPECT_FALSE(error.contains(QStringLiteral("pw")));
}

// One card refused: the run ends with the server's error, the card that
// went is paired all the same, and the next run sends the other.
TEST_F(ContactsTest, aCardRefusedByTheServerLeavesTheOthersPaired) {
    AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    AddContact(*DB, QStringLiteral("Bob"), QStringLiteral("Kern"));
    const qint32 id = Profile(*DB);
    Server->Fail("PUT", QStringLiteral(".vcf"), 1, 403);
    EXPECT_TRUE(Sync(*DB, id).contains(QStringLiteral("Errors during sync:")));
    ASSERT_EQ(Cards().size(), 1);
    EXPECT_EQ(Pairs(*DB, id), 1);
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Cards().size(), 2);
    EXPECT_EQ(Pairs(*DB, id), 2);
    EXPECT_EQ(Names(*DB), (QStringList{QStringLiteral("Ann Berg"), QStringLiteral("Bob Kern")}));
}

TEST_F(ContactsTest, groupsTravelWithParentsMembersAndNewNames) {
    const qint64 ann = AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    const qint64 top = AddGroup(*DB, QStringLiteral("Top"));
    const qint64 child = AddGroup(*DB, QStringLiteral("Child"), top);
    AddGroup(*DB, QString());
    {
        TContactList list(*DB, true);
        list.Load(QString::number(child));
        ASSERT_EQ(list.Count(), 1);
        static_cast<TContactGroup*>(list.Get(0))->SetContacts({QString::number(ann)});
    }
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    int groupCards = 0;
    for (const QString& c : Cards()) groupCards += c.contains(QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group"));
    // The group without a name never goes.
    EXPECT_EQ(groupCards, 2);

    // Child and parent come to the second computer together, the member with them.
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(GroupNames(Second()), (QStringList{QStringLiteral("Child<Top"), QStringLiteral("Top")}));
    {
        TContactList groups(Second(), true);
        groups.LoadAccount(1);
        TContactList contacts(Second());
        contacts.LoadAccount(1);
        ASSERT_EQ(contacts.Count(), 1);
        bool member = false;
        for (qsizetype i = 0; i < groups.Count(); ++i)
            if (groups.Get(i)->GetFieldByID(80) == QLatin1String("Child"))
                member = static_cast<TContactGroup*>(groups.Get(i))->GetContacts() ==
                         QStringList{QString::number(contacts.Get(0)->idItem())};
        EXPECT_TRUE(member);
    }

    // A rename here reaches the card and the second computer; the book stays with two groups.
    PassSeconds(10);
    {
        TContactList groups(*DB, true);
        groups.Load(QString::number(top));
        ASSERT_EQ(groups.Count(), 1);
        groups.Get(0)->SetFieldByID(80, QStringLiteral("Renamed"));
        groups.Store(false);
    }
    ASSERT_EQ(Sync(*DB, id), QString());
    PassSeconds(10);
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(GroupNames(Second()), (QStringList{QStringLiteral("Child<Renamed"), QStringLiteral("Renamed")}));
    groupCards = 0;
    for (const QString& c : Cards()) groupCards += c.contains(QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group"));
    EXPECT_EQ(groupCards, 2);
}

TEST_F(ContactsTest, aNewGroupCardWithTheNameOfALocalGroupPairsWithIt) {
    AddGroup(*DB, QStringLiteral("Team"));
    ASSERT_EQ(Sync(*DB, Profile(*DB)), QString());
    AddGroup(Second(), QStringLiteral("Team"));
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(GroupNames(Second()), QStringList{QStringLiteral("Team")});
    int groupCards = 0;
    for (const QString& c : Cards()) groupCards += c.contains(QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group"));
    EXPECT_EQ(groupCards, 1);
}

TEST_F(ContactsTest, groupCardsWhoseParentsRunInACircleEndAtTheTop) {
    AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    const QString book = Book();
    Server->PutCalendarObject(book + QStringLiteral("/ga.vcf"),
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                              "X-VEXA-IDPARENT:gb.vcf\r\nEND:VCARD\r\n");
    Server->PutCalendarObject(book + QStringLiteral("/gb.vcf"),
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:B\r\nx-addressbookserver-kind:group\r\n"
                              "X-VEXA-IDPARENT:ga.vcf\r\nEND:VCARD\r\n");
    Server->PutCalendarObject(book + QStringLiteral("/gc.vcf"),
                              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:C\r\nX-ADDRESSBOOKSERVER-KIND:group\r\n"
                              "X-VEXA-IDPARENT:gc.vcf\r\nEND:VCARD\r\n");
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, id), QString());
    const QStringList names = GroupNames(*DB);
    ASSERT_EQ(names.size(), 3);
    EXPECT_TRUE(names.contains(QStringLiteral("C")));
    // Of the two that name each other, at least one is at the top: the tree ends.
    EXPECT_TRUE(names.contains(QStringLiteral("A")) || names.contains(QStringLiteral("B"))) << names.join(u' ').toStdString();
}

TEST_F(ContactsTest, bothChangedTheLaterWinsAndEqualTimesGiveTheServer) {
    const qint64 ann = AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    const qint64 there = OnlyContact(Second());
    ASSERT_NE(there, 0);
    // The second computer's change reaches the server first; the later one here wins.
    PassSeconds(10);
    Edit(Second(), there, 22, QStringLiteral("Second"));
    ASSERT_EQ(Sync(Second(), id2), QString());
    PassSeconds(10);
    Edit(*DB, ann, 22, QStringLiteral("Local"));
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Title(*DB, ann), QStringLiteral("Local"));
    bool sent = false;
    for (const QString& c : Cards()) sent = sent || c.contains(QStringLiteral("TITLE:Local"));
    EXPECT_TRUE(sent);
    // Both changed at the same second: the server's card wins.
    PassSeconds(10);
    Edit(*DB, ann, 22, QStringLiteral("Mine"));
    Edit(Second(), there, 22, QStringLiteral("Theirs"));
    ASSERT_EQ(Sync(Second(), id2), QString());
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Title(*DB, ann), QStringLiteral("Theirs"));
}

TEST_F(ContactsTest, customFieldValuesTravelUnderTheirDefinitionsPairs) {
    const auto addField = [](TDB& Db, bool Group, const QString& Name) {
        TContactFieldList list(Db, Group);
        const qint32 id = list.Get(list.AddField(Name, ftText))->idField();
        list.Store(false);
        return id;
    };
    const auto fieldNamed = [](TDB& Db, bool Group, const QString& Name) {
        TContactFieldList list(Db, Group);
        for (qsizetype i = 0; i < list.EnabledCount(); ++i)
            if (list.Get(i)->GetName() == Name) return list.Get(i)->idField();
        return qint32(0);
    };
    const qint32 budget = addField(*DB, false, QStringLiteral("Budget"));
    const qint32 motto = addField(*DB, true, QStringLiteral("Motto"));
    ASSERT_GE(budget, 1000);
    const qint64 ann = AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    const qint64 team = AddGroup(*DB, QStringLiteral("Team"));
    {
        TContactList list(*DB);
        list.Load(QString::number(ann));
        list.Get(0)->SetFieldByID(budget, QStringLiteral("1200"));
        list.Store(false);
        TContactList groups(*DB, true);
        groups.Load(QString::number(team));
        groups.Get(0)->SetFieldByID(motto, QStringLiteral("Onwards"));
        groups.Store(false);
    }
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    // The second computer has a field of that name already: the two pair.
    const qint32 own = addField(Second(), false, QStringLiteral("Budget"));
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(fieldNamed(Second(), false, QStringLiteral("Budget")), own);
    const qint32 mottoB = fieldNamed(Second(), true, QStringLiteral("Motto"));
    ASSERT_GE(mottoB, 1000);
    TContactList list(Second());
    list.LoadAccount(1);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->GetFieldByID(own), QStringLiteral("1200"));
    TContactList groups(Second(), true);
    groups.LoadAccount(1);
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.Get(0)->GetFieldByID(mottoB), QStringLiteral("Onwards"));
}

namespace {

// A run of the second computer broken off in its groups pass: once the
// groups it made from the cards were committed (1), or once their cards
// went up (2).
struct TGroupsBreak {
    int Point;
    TSyncDirection Direction;
};

class ContactGroupsStorePointTest : public ContactsTest, public ::testing::WithParamInterface<TGroupsBreak> {
protected:
    int GroupCards() const {
        int n = 0;
        for (const QString& c : Cards()) n += c.contains(QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group"));
        return n;
    }
    static qsizetype GroupPairs(TDB& Db, qint32 Profile) {
        TSyncInfoList S(Db, stOwnCloud);
        S.Load(Profile, -9);
        return S.Count();
    }
};

} // namespace

// The groups made from the cards are committed with their pairings, and a
// card sent is paired on the next run by its group's name: whichever way
// the run ends, the next ones find no group or card twice (towards the
// program nothing pairs by name, so a group left unpaired would come twice).
TEST_P(ContactGroupsStorePointTest, aRunBrokenOffInTheGroupsPassLeavesNoGroupTwice) {
    const TGroupsBreak c = GetParam();
    const qint64 team = AddGroup(*DB, QStringLiteral("Team"));
    AddGroup(*DB, QStringLiteral("Sub"), team);
    ASSERT_EQ(Sync(*DB, Profile(*DB)), QString());
    const bool twoWay = c.Direction == sd2Way;
    if (twoWay) AddGroup(Second(), QStringLiteral("Local"));
    const qint32 id2 = Profile(Second(), c.Direction, false);
    struct THookReset {
        ~THookReset() { Reconcile::SetStorePointHookForTesting({}); }
    } reset;
    Reconcile::SetStorePointHookForTesting([&c](int Point) {
        if (Point == c.Point && dynamic_cast<TContGroupsSyncThread*>(QThread::currentThread()))
            throw EVexaError(QStringLiteral("broken off"));
    });
    EXPECT_FALSE(Sync(Second(), id2).isEmpty());
    Reconcile::SetStorePointHookForTesting({});
    QStringList expected{QStringLiteral("Sub<Team"), QStringLiteral("Team")};
    if (twoWay) expected.prepend(QStringLiteral("Local"));
    EXPECT_EQ(GroupNames(Second()), expected);
    // The card sent waits for its pairing until the server took it.
    EXPECT_EQ(GroupPairs(Second(), id2), 2);
    for (int run = 0; run < 2; ++run) {
        PassSeconds(10);
        ASSERT_EQ(Sync(Second(), id2), QString()) << run;
        EXPECT_EQ(GroupNames(Second()), expected) << run;
        EXPECT_EQ(GroupPairs(Second(), id2), expected.size()) << run;
        EXPECT_EQ(GroupCards(), expected.size()) << run;
    }
}

INSTANTIATE_TEST_SUITE_P(Points, ContactGroupsStorePointTest,
                         ::testing::Values(TGroupsBreak{1, sdToVexa}, TGroupsBreak{2, sdToVexa},
                                           TGroupsBreak{1, sd2Way}, TGroupsBreak{2, sd2Way}));

// A contact deleted here while deletions are off keeps its card on the
// server, and the card its attachments: the other computer still gets both.
TEST_F(ContactsTest, aContactDeletedWithDeletionsOffLeavesItsCardWithItsAttachments) {
    const qint64 ann = AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    {
        TContactList list(*DB);
        list.Load(QString::number(ann));
        ASSERT_EQ(list.Count(), 1);
        TAttachment* a = list.Get(0)->GetAttachments().AddNew();
        a->SetFileName(QStringLiteral("notes.txt"));
        a->LastChanged = TDateTime::Now();
        a->LoadDataFromStream(TMemoryStream(QByteArray("hello")));
        list.Get(0)->GetAttachments().Store(false);
    }
    const qint32 id = Profile(*DB, sd2Way, false);
    ASSERT_EQ(Sync(*DB, id), QString());
    PassSeconds(10);
    Delete(*DB, ann);
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Cards().size(), 1);

    PassSeconds(10);
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    const qint64 there = OnlyContact(Second());
    ASSERT_NE(there, 0);
    TAttachmentList attachments(Second(), there);
    attachments.Load(true);
    ASSERT_EQ(attachments.Count(), 1);
    EXPECT_EQ(attachments.Get(0)->FileName(), QStringLiteral("notes.txt"));
    EXPECT_EQ(attachments.Get(0)->GetDataStream().Data(), QByteArray("hello"));
}

// The same for a group: deleted here with deletions off, its card and the
// card's attachments stay for the other computer.
TEST_F(ContactsTest, aGroupDeletedWithDeletionsOffLeavesItsCardWithItsAttachments) {
    const qint64 team = AddGroup(*DB, QStringLiteral("Team"));
    {
        TContactList list(*DB, true);
        list.Load(QString::number(team));
        ASSERT_EQ(list.Count(), 1);
        TAttachment* a = list.Get(0)->GetAttachments().AddNew();
        a->SetFileName(QStringLiteral("plan.txt"));
        a->LastChanged = TDateTime::Now();
        a->LoadDataFromStream(TMemoryStream(QByteArray("agenda")));
        list.Get(0)->GetAttachments().Store(false);
    }
    const qint32 id = Profile(*DB, sd2Way, false);
    ASSERT_EQ(Sync(*DB, id), QString());
    PassSeconds(10);
    {
        TContactList list(*DB, true);
        list.Load(QString::number(team));
        ASSERT_EQ(list.Count(), 1);
        list.DeleteItems(QString::number(team), true, false);
    }
    ASSERT_EQ(GroupNames(*DB), QStringList());
    ASSERT_EQ(Sync(*DB, id), QString());

    PassSeconds(10);
    const qint32 id2 = Profile(Second());
    ASSERT_EQ(Sync(Second(), id2), QString());
    EXPECT_EQ(GroupNames(Second()), QStringList{QStringLiteral("Team")});
    TContactList groups(Second(), true);
    groups.LoadAccount(1);
    ASSERT_EQ(groups.Count(), 1);
    TAttachmentList attachments(Second(), groups.Get(0)->idItem());
    attachments.Load(true);
    ASSERT_EQ(attachments.Count(), 1);
    EXPECT_EQ(attachments.Get(0)->FileName(), QStringLiteral("plan.txt"));
    EXPECT_EQ(attachments.Get(0)->GetDataStream().Data(), QByteArray("agenda"));
}

// The card of a contact deleted here keeps its pairing until the server
// deleted it: a run broken off before the cards went up deletes it next
// time, and the contact never comes back from it.
TEST_F(ContactsTest, aCardLeftByARunBrokenOffBeforeTheUploadIsDeletedNextRun) {
    const qint64 ann = AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    const qint32 id = Profile(*DB);
    ASSERT_EQ(Sync(*DB, id), QString());
    PassSeconds(10);
    Delete(*DB, ann);
    struct THookReset {
        ~THookReset() { Reconcile::SetStorePointHookForTesting({}); }
    } reset;
    Reconcile::SetStorePointHookForTesting([](int Point) {
        if (Point == 1 && dynamic_cast<TContactsSyncThread*>(QThread::currentThread()))
            throw EVexaError(QStringLiteral("broken off"));
    });
    EXPECT_FALSE(Sync(*DB, id).isEmpty());
    Reconcile::SetStorePointHookForTesting({});
    EXPECT_EQ(Cards().size(), 1);
    EXPECT_EQ(Pairs(*DB, id), 1);
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Cards().size(), 0);
    EXPECT_EQ(Pairs(*DB, id), 0);
    // A full listing finds nothing to bring back.
    ForgetCTag(*DB, id);
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Names(*DB), QStringList());
}

// The user cancels once the contacts are stored: the batch sends the
// cards it started and no more. Only those are paired, so the next run
// sends the rest instead of taking their contacts for deleted there.
TEST_F(ContactsTest, aRunCancelledBeforeTheUploadPairsOnlyTheCardsThatWent) {
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        const QString last = QStringLiteral("Kern%1").arg(i);
        AddContact(*DB, QStringLiteral("Bob"), last);
        names << QStringLiteral("Bob ") + last;
    }
    names.sort();
    const qint32 id = Profile(*DB);
    struct THookReset {
        ~THookReset() { Reconcile::SetStorePointHookForTesting({}); }
    } reset;
    Reconcile::SetStorePointHookForTesting([](int Point) {
        auto* worker = dynamic_cast<TContactsSyncThread*>(QThread::currentThread());
        if (Point == 1 && worker) worker->ThreadManager().SyncCancelEvent().Set();
    });
    Sync(*DB, id);
    Reconcile::SetStorePointHookForTesting({});
    const qsizetype sent = Cards().size();
    ASSERT_LT(sent, names.size());
    EXPECT_EQ(Pairs(*DB, id), sent);
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(Names(*DB), names);
    EXPECT_EQ(Cards().size(), names.size());
    EXPECT_EQ(Pairs(*DB, id), names.size());
}

// The same for the groups: cancelled once they are stored, the cards that
// did not go keep no pairing and go next run.
TEST_F(ContactsTest, aRunCancelledBeforeTheGroupsWentUpPairsOnlyTheGroupCardsThatWent) {
    QStringList names;
    for (int i = 0; i < 7; ++i) {
        names << QStringLiteral("Team%1").arg(i);
        AddGroup(*DB, names.back());
    }
    const qint32 id = Profile(*DB);
    struct THookReset {
        ~THookReset() { Reconcile::SetStorePointHookForTesting({}); }
    } reset;
    Reconcile::SetStorePointHookForTesting([](int Point) {
        auto* worker = dynamic_cast<TContGroupsSyncThread*>(QThread::currentThread());
        if (Point == 1 && worker) worker->ThreadManager().SyncCancelEvent().Set();
    });
    Sync(*DB, id);
    Reconcile::SetStorePointHookForTesting({});
    const auto groupCards = [this] {
        qsizetype n = 0;
        for (const QString& c : Cards()) n += c.contains(QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group"));
        return n;
    };
    const auto groupPairs = [](TDB& Db, qint32 Profile) {
        TSyncInfoList S(Db, stOwnCloud);
        S.Load(Profile, -9);
        return S.Count();
    };
    EXPECT_EQ(groupPairs(*DB, id), groupCards());
    PassSeconds(10);
    ASSERT_EQ(Sync(*DB, id), QString());
    EXPECT_EQ(GroupNames(*DB), names);
    EXPECT_EQ(groupCards(), names.size());
    EXPECT_EQ(groupPairs(*DB, id), names.size());
}

namespace {

// A run of the second computer broken off in its contacts pass: once the
// contacts it made from the cards were committed (1), or once its cards
// went up (2); then what the next runs leave.
struct TContactsBreak {
    int Point;
    TSyncDirection Direction;
    bool DeleteItems;
    QStringList Names;     // the second computer's contacts
    QStringList CardNames; // the book's contact cards
    qsizetype Pairs;
};

class ContactsStorePointTest : public ContactsTest, public ::testing::WithParamInterface<TContactsBreak> {
protected:
    // The formatted names of the book's contact cards, sorted.
    QStringList CardNames() const {
        QStringList out;
        for (const QString& c : Cards()) {
            if (c.contains(QStringLiteral("X-ADDRESSBOOKSERVER-KIND:group"), Qt::CaseInsensitive)) continue;
            for (const QString& line : c.split(QStringLiteral("\r\n")))
                if (line.startsWith(QLatin1String("FN:"))) out << line.mid(3);
        }
        out.sort();
        return out;
    }
};

} // namespace

// The contacts made from the cards are committed with their pairings; a
// card sent without its pairing stored pairs with its contact by name on
// the next run (from the program too, where it would otherwise be sent
// again beside the first): whichever way the run ends, the next ones find
// no contact or card twice.
TEST_P(ContactsStorePointTest, aRunBrokenOffInTheContactsPassLeavesNoContactOrCardTwice) {
    const TContactsBreak c = GetParam();
    AddContact(*DB, QStringLiteral("Ann"), QStringLiteral("Berg"));
    ASSERT_EQ(Sync(*DB, Profile(*DB)), QString());
    AddContact(Second(), QStringLiteral("Bob"), QStringLiteral("Kern"));
    const qint32 id2 = Profile(Second(), c.Direction, c.DeleteItems);
    struct THookReset {
        ~THookReset() { Reconcile::SetStorePointHookForTesting({}); }
    } reset;
    std::atomic<bool> broken{false};
    Reconcile::SetStorePointHookForTesting([&c, &broken](int Point) {
        if (Point != c.Point || !dynamic_cast<TContactsSyncThread*>(QThread::currentThread())) return;
        broken = true;
        throw EVexaError(QStringLiteral("broken off"));
    });
    EXPECT_FALSE(Sync(Second(), id2).isEmpty());
    Reconcile::SetStorePointHookForTesting({});
    ASSERT_TRUE(broken);
    for (int run = 0; run < 2; ++run) {
        PassSeconds(10);
        ASSERT_EQ(Sync(Second(), id2), QString()) << run;
        EXPECT_EQ(Names(Second()), c.Names) << run;
        EXPECT_EQ(CardNames(), c.CardNames) << run;
        EXPECT_EQ(Pairs(Second(), id2), c.Pairs) << run;
    }
}

namespace {
const QString AnnBerg = QStringLiteral("Ann Berg");
const QString BobKern = QStringLiteral("Bob Kern");
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Points, ContactsStorePointTest,
    ::testing::Values(TContactsBreak{1, sd2Way, true, {AnnBerg, BobKern}, {AnnBerg, BobKern}, 2},
                      TContactsBreak{2, sd2Way, true, {AnnBerg, BobKern}, {AnnBerg, BobKern}, 2},
                      TContactsBreak{1, sdFromVexa, true, {BobKern}, {BobKern}, 1},
                      TContactsBreak{2, sdFromVexa, false, {BobKern}, {AnnBerg, BobKern}, 1},
                      TContactsBreak{1, sdToVexa, true, {AnnBerg}, {AnnBerg}, 1},
                      TContactsBreak{2, sdToVexa, false, {AnnBerg, BobKern}, {AnnBerg}, 1}));
