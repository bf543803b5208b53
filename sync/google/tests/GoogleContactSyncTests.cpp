// The rules of the Google contact and group passes: matching, unique group
// names, provisional keys and their settling after the batch, against the
// loopback People API and an embedded program database.

#include "core/db/schema/tests/SchemaFixture.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/SyncProfile.h"
#include "core/settings/ActionLog.h"
#include "core/utils/Picture.h"
#include "core/utils/Status.h"

#include <QImage>
#include "testing/TestSupport.h"
#include <QThread>
#include "core/items/SyncInfo.h"
#include "core/utils/Hashes.h"
#include "sync/google/GContacts.h"
#include "sync/google/GoogleContactSync.h"
#include "testing/GoogleDriveServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace googlecontactsynctest {

using namespace GooglePeople;
using namespace GoogleSync;
using vexatest::GoogleDriveServer;

class GoogleContactSyncTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        Client.SetEndpoints(Server.URL(), Server.URL());
        Client.ClientID = QStringLiteral("drive-client");
        Client.ClientSecret = QStringLiteral("drive-secret");
        Client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        List = std::make_unique<TContactList>(*DB);
    }

    TGContact* Person(const QJsonObject& Json) {
        TGContact* p = Client.NewContact();
        p->SetJSON(QString::fromUtf8(QJsonDocument(Json).toJson()));
        return p;
    }

    GoogleDriveServer Server;
    TGContacts Client;
    std::unique_ptr<TContactList> List;
};

TEST_F(GoogleContactSyncTest, personsMatchByNamesAndNamelessOnesAlsoByCompanyAndAddress) {
    auto company = [](const char* Name, const char* Mail) {
        return QJsonObject{{"organizations", QJsonArray{QJsonObject{{"name", Name}, {"type", "work"}}}},
                           {"emailAddresses", QJsonArray{QJsonObject{{"value", Mail}, {"type", "work"}}}}};
    };
    const struct {
        QJsonObject Person;
        const char* Given;
        const char* Family;
        const char* Company;
        const char* Mail;
        bool Match;
    } cases[] = {
        {QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Ann"}, {"familyName", "Lee"}}}}}, "Ann", "Lee", "",
         "", true},
        {QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Ann"}, {"familyName", "Lee"}, {"middleName", "B"}}}}},
         "Ann", "Lee", "", "", false},
        {company("Acme", "info@acme.test"), "", "", "Globex", "info@globex.test", false},
        {company("Acme", "info@acme.test"), "", "", "Acme", "INFO@acme.test", true},
        {company("Acme", "info@acme.test"), "", "", "Acme", "sales@acme.test", false},
    };
    for (const auto& c : cases) {
        TGContact* p = Person(c.Person);
        TContact* local = List->AddNew();
        local->SetFieldByID(1, QString::fromLatin1(c.Given));
        local->SetFieldByID(2, QString::fromLatin1(c.Family));
        local->SetFieldByID(21, QString::fromLatin1(c.Company));
        local->SetFieldByID(25, QString::fromLatin1(c.Mail));
        EXPECT_EQ(GooglePersonMatches(*p, *local), c.Match) << c.Given << c.Company << c.Mail;
    }
}

TEST_F(GoogleContactSyncTest, groupsMatchByFormattedNameAndStarredInAndroid) {
    TContactList groups(*DB, true);
    TContact* local = groups.AddNew();
    TGGroup* starred = Client.NewGroup();
    starred->SetJSON(QStringLiteral(R"({"resourceName":"contactGroups/starred","groupType":"SYSTEM_CONTACT_GROUP",
                                        "name":"starred","formattedName":"Starred"})"));
    TGGroup* friends = Client.NewGroup();
    friends->SetJSON(QStringLiteral(R"({"resourceName":"contactGroups/f1","name":"Friends","formattedName":"Friends"})"));
    const struct {
        const TGGroup* Group;
        const char* Local;
        bool Match;
    } cases[] = {{starred, "Starred in Android", true}, {starred, "System Group: Starred", true},
                 {starred, "Starred", true},            {friends, "Friends", true},
                 {friends, "System Group: Friends", true}, {friends, "Starred in Android", false},
                 {friends, "friends", false}};
    for (const auto& c : cases) {
        local->SetFieldByID(80, QString::fromLatin1(c.Local));
        EXPECT_EQ(GoogleGroupMatches(*c.Group, *local), c.Match) << c.Local;
    }
}

TEST_F(GoogleContactSyncTest, aTakenGroupNameGetsTheNextCounter) {
    for (const char* name : {"Team", "Team-1", "Work-3", "Work-1"}) {
        TGGroup* g = Client.NewGroup();
        g->SetName(QString::fromLatin1(name));
    }
    EXPECT_EQ(UniqueGoogleGroupName(QStringLiteral("Free"), Client), "Free");
    EXPECT_EQ(UniqueGoogleGroupName(QStringLiteral("Team"), Client), "Team-2");
    EXPECT_EQ(UniqueGoogleGroupName(QStringLiteral("Work-3"), Client), "Work-2");
    EXPECT_EQ(UniqueGoogleGroupName(QStringLiteral("Team-1"), Client), "Team-2");
}

TEST_F(GoogleContactSyncTest, provisionalKeysAvoidRemoteKeysAndSettleWithThePairTimeOfTheWrite) {
    const QString existing = Server.AddPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Old"}}}}});
    Client.LoadContacts();
    TGoogleProvisionalKeys keys;
    keys.SetRemoteKeys({TextHash64(existing), 1, 2});
    TGContact* fresh = Client.NewContact();
    fresh->SetGivenName(QStringLiteral("New"));
    const qint64 key = keys.Add(fresh);
    EXPECT_EQ(key, 3);
    EXPECT_EQ(keys.Resolve(key, Client), fresh);
    TGContact* gone = Client.NewContact();
    const qint64 goneKey = keys.Add(gone);
    Client.DeleteContact(gone, false);
    EXPECT_EQ(keys.Resolve(goneKey, Client), nullptr);

    Client.GetContact(0)->SetFamilyName(QStringLiteral("Edited"));
    TSyncInfoList pairs(*DB, stGoogle);
    pairs.Add(key, 501, 1, QString(), QString());
    pairs.Add(TextHash64(existing), 502, 0, QString(), QString());
    pairs.Add(goneKey, 503, 1, QString(), QString());
    const TDateTime stamp = TDateTime::Now() - 1.0; // the pass ran a day ago
    Client.Store(true);
    SettleGoogleContactPairs(pairs, Client, keys, stamp);

    ASSERT_FALSE(fresh->ResourceName().isEmpty());
    EXPECT_EQ(pairs.Get(0)->idRecord(), TextHash64(fresh->ResourceName()));
    EXPECT_EQ(pairs.Get(0)->Hash(), 0);
    EXPECT_TRUE(pairs.Get(0)->HasStoreStamp());
    EXPECT_TRUE(pairs.Get(1)->HasStoreStamp());
    EXPECT_EQ(pairs.Get(2)->Hash(), 1); // its person left the list: unresolved
    EXPECT_FALSE(pairs.Get(2)->HasStoreStamp());
    // The stamp is the person's own update time from the batch answer.
    EXPECT_GT(double(Client.GetContact(0)->UpdatedTime()), double(stamp));
}

class GoogleContactPassTest : public GoogleContactSyncTest {
protected:
    QString Sync(TSyncDirection Direction, bool DeleteItems) {
        TGContacts client;
        client.SetEndpoints(Server.URL(), Server.URL());
        client.ClientID = QStringLiteral("drive-client");
        client.ClientSecret = QStringLiteral("drive-secret");
        client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        profile.SetidThreadParam(7);
        profile.SetDirection(Direction);
        profile.SetDeleteItems(DeleteItems);
        TContactList contacts(*DB);
        TSyncInfoList pairs(*DB, stGoogle);
        TGoogleProvisionalKeys keys;
        Reconcile::TReconcileRun<GoogleSync::TItemInfo, GoogleSync::TSyncItems> run(profile);
        try {
            SyncGoogleContacts(run, 1, client, contacts, nullptr, pairs, nullptr, keys);
        } catch (const std::exception& e) {
            return QStringLiteral("error: ") + QString::fromUtf8(e.what());
        }
        // This run's lines (newest first): down to its count line.
        const QString log = ActionLogText();
        return log.left(log.indexOf(QStringLiteral("Contacts.Count ")));
    }

    qint64 AddLocal(const QString& First, const QString& Last, const QString& Company = QString()) {
        TContactList list(*DB);
        list.SetDefaultidAccount(1);
        TContact* c = list.AddNew();
        c->SetidAccount(1);
        if (!First.isEmpty()) c->SetFieldByID(1, First);
        if (!Last.isEmpty()) c->SetFieldByID(2, Last);
        if (!Company.isEmpty()) c->SetFieldByID(21, Company);
        c->SetFullName((First + u' ' + Last).trimmed());
        list.Store(false);
        return c->idItem();
    }

    qint64 StoredPairsWithHash(qint32 Hash) {
        return DB->ReadFieldAsInteger(
            QStringLiteral("select count(*) from SyncInfo where idDevice=7 and idDatabase=-2 and Hash=:P0"), Hash);
    }
};

TEST_F(GoogleContactPassTest, firstRunPairsByNameAndCreatesTheRestThenAnUnchangedRunCopiesNothing) {
    Server.AddPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Ann"}, {"familyName", "Lee"}}}}});
    Server.AddPerson(QJsonObject{{"organizations", QJsonArray{QJsonObject{{"name", "Acme"}, {"type", "work"}}}}});
    AddLocal(QStringLiteral("Ann"), QStringLiteral("Lee"));
    AddLocal(QStringLiteral("Bob"), QStringLiteral("Ray"));
    AddLocal(QString(), QString(), QStringLiteral("Globex"));
    const QString first = Sync(sd2Way, false);
    ASSERT_FALSE(first.startsWith("error")) << first.toStdString();
    EXPECT_TRUE(first.contains("Add1")) << first.toStdString();
    EXPECT_TRUE(first.contains("Add3")) << first.toStdString();
    // Ann paired; Bob and Globex went to Google; Acme came to the local side.
    EXPECT_EQ(Server.People().size(), 4u);
    QStringList companies;
    for (const QJsonObject& p : Server.People())
        companies << p.value("organizations").toArray().first().toObject().value("name").toString();
    EXPECT_TRUE(companies.contains("Globex"));
    EXPECT_TRUE(companies.contains("Acme"));
    EXPECT_EQ(StoredPairsWithHash(1), 0); // every provisional key was settled
    EXPECT_EQ(StoredPairsWithHash(0), 4);

    vexatest::WaitForALaterStamp();
    const QString second = Sync(sd2Way, false);
    ASSERT_TRUE(second.contains("SyncContacts OK")) << second.toStdString();
    EXPECT_FALSE(second.contains("Copy")) << second.toStdString();
    EXPECT_FALSE(second.contains("Add")) << second.toStdString();
    EXPECT_EQ(Server.People().size(), 4u);
}

TEST_F(GoogleContactPassTest, ourOwnBatchWriteDoesNotComeBackAsAGoogleChange) {
    const qint64 id = AddLocal(QStringLiteral("Pia"), QStringLiteral("Lund"));
    ASSERT_FALSE(Sync(sd2Way, false).startsWith("error"));
    // Google's clock is a minute ahead: its update times of our writes lie
    // well past the pass's own stamp.
    Server.SetPeopleClockOffset(60000);
    vexatest::WaitForALaterStamp();
    {
        TContactList list(*DB);
        list.LoadAccount(1);
        TContact* c = static_cast<TContact*>(list.FindItem(id));
        ASSERT_NE(c, nullptr);
        QImage image(5, 5, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        TPicture picture;
        picture.SetImage(image);
        c->SetPicture(&picture);
        c->SetFieldByID(22, QStringLiteral("Editor"));
        list.Store(false);
    }
    const QString edit = Sync(sd2Way, false);
    EXPECT_TRUE(edit.contains("Copy1")) << edit.toStdString();
    ASSERT_FALSE(Server.PersonPhoto(Server.People().front().value("resourceName").toString()).isEmpty());
    const size_t photoGets = [&] {
        size_t n = 0;
        for (const auto& r : Server.Requests()) n += r.Method == "GET" && r.Path().startsWith("/people-photos/");
        return n;
    }();
    for (int run = 0; run < 2; ++run) {
        vexatest::WaitForALaterStamp();
        const QString quiet = Sync(sd2Way, false);
        ASSERT_TRUE(quiet.contains("SyncContacts OK")) << quiet.toStdString();
        EXPECT_FALSE(quiet.contains("Copy")) << run << quiet.toStdString();
    }
    size_t after = 0;
    for (const auto& r : Server.Requests()) after += r.Method == "GET" && r.Path().startsWith("/people-photos/");
    EXPECT_EQ(after, photoGets);
}

TEST_F(GoogleContactPassTest, groupsPairByNameAndStarredMembersGoOutWithTheirPersons) {
    const QString friends = Server.AddContactGroup(QStringLiteral("Friends"));
    QJsonObject ann{{"names", QJsonArray{QJsonObject{{"givenName", "Ann"}}}},
                    {"memberships", QJsonArray{QJsonObject{{"contactGroupMembership",
                                                            QJsonObject{{"contactGroupResourceName", "contactGroups/starred"}}}}}}};
    Server.AddPerson(ann);
    const qint64 bob = AddLocal(QStringLiteral("Bob"), QString());
    qint64 localFriends = 0;
    {
        TContactList groups(*DB, true);
        groups.SetDefaultidAccount(1);
        TContact* g = groups.AddNew();
        g->SetidAccount(1);
        g->SetFieldByID(80, QStringLiteral("Friends"));
        groups.Store(false);
        localFriends = g->idItem();
        static_cast<TContactGroup*>(g)->SetContacts({QString::number(bob)});
    }
    TGContacts client;
    client.SetEndpoints(Server.URL(), Server.URL());
    client.ClientID = QStringLiteral("drive-client");
    client.ClientSecret = QStringLiteral("drive-secret");
    client.SetRefreshToken(QStringLiteral("1//refresh-0"));
    TThreadParamList params(*DB);
    TThreadParam& profile = *params.AddNew();
    profile.SetidThreadParam(7);
    profile.SetDirection(sd2Way);
    TContactList contacts(*DB);
    TContactList groups(*DB, true);
    TSyncInfoList contactPairs(*DB, stGoogle), groupPairs(*DB, stGoogle);
    TGoogleProvisionalKeys keys;
    Reconcile::TReconcileRun<GoogleSync::TItemInfo, GoogleSync::TSyncItems> run(profile);
    ASSERT_TRUE(SyncGoogleContacts(run, 1, client, contacts, &groups, contactPairs, &groupPairs, keys));
    ASSERT_TRUE(SyncGoogleGroups(run, 1, client, groups, groupPairs, contactPairs, keys));
    // "Friends" paired by name (two-way: nothing copied at the match), and
    // "Starred" came over with Ann; "all" and "myContacts" took no part.
    QStringList names;
    for (qsizetype i = 0; i < groups.Count(); ++i) names << groups[i]->GetFieldByID(80);
    names.sort();
    EXPECT_EQ(names, (QStringList{"Friends", "Starred"}));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where idDevice=7 and idDatabase=-3")), 2);
    EXPECT_GE(groupPairs.IndexOfSyncInfo(TextHash64(friends), false), 0);
    qint64 annID = 0;
    for (qsizetype i = 0; i < contacts.Count(); ++i)
        if (contacts[i]->GetFieldByID(1) == u"Ann") annID = contacts[i]->idItem();
    ASSERT_NE(annID, 0);
    for (qsizetype i = 0; i < groups.Count(); ++i) {
        auto* g = static_cast<TContactGroup*>(groups[i]);
        if (g->GetFieldByID(80) == u"Starred") EXPECT_TRUE(g->GetContacts().contains(QString::number(annID)));
        if (g->idItem() == localFriends) EXPECT_EQ(g->GetContacts(), QStringList{QString::number(bob)});
    }
}

TEST_F(GoogleContactPassTest, aConflictIsSettledByTheUsersChoice) {
    const qint64 id = AddLocal(QStringLiteral("Cy"), QStringLiteral("Ode"));
    ASSERT_FALSE(Sync(sd2Way, false).startsWith("error"));
    const QString rn = Server.People().front().value("resourceName").toString();
    Server.SetPeopleClockOffset(60000);
    for (const int choice : {1, 0}) {
        vexatest::WaitForALaterStamp();
        QJsonObject p = Server.FindPerson(rn);
        p.insert("names", QJsonArray{QJsonObject{{"givenName", "Cy"}, {"familyName", "Google"}}});
        Server.SetPerson(p);
        {
            TContactList list(*DB);
            list.LoadAccount(1);
            TContact* c = static_cast<TContact*>(list.FindItem(id));
            ASSERT_NE(c, nullptr);
            c->SetFieldByID(2, QStringLiteral("Local"));
            list.Store(false);
        }
        TGContacts client;
        client.SetEndpoints(Server.URL(), Server.URL());
        client.ClientID = QStringLiteral("drive-client");
        client.ClientSecret = QStringLiteral("drive-secret");
        client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        profile.SetidThreadParam(7);
        profile.SetDirection(sd2Way);
        TContactList contacts(*DB);
        TSyncInfoList pairs(*DB, stGoogle);
        TGoogleProvisionalKeys keys;
        Reconcile::TReconcileRun<GoogleSync::TItemInfo, GoogleSync::TSyncItems> run(profile);
        ASSERT_TRUE(SyncGoogleContacts(run, 1, client, contacts, nullptr, pairs, nullptr, keys));
        ASSERT_EQ(run.Conflicts().size(), 1u) << choice;
        EXPECT_NE(run.Conflicts().front().Contact, nullptr);
        EXPECT_TRUE(ApplyGoogleContactConflicts(run, [choice](std::vector<::TSyncItems>& Records) {
            for (auto& r : Records) r.Direction = choice;
            return true;
        }));
        TContactList after(*DB);
        after.LoadAccount(1);
        const QString local = static_cast<TContact*>(after.FindItem(id))->GetFieldByID(2);
        const QString google =
            Server.FindPerson(rn).value("names").toArray().first().toObject().value("familyName").toString();
        EXPECT_EQ(local, choice == 1 ? "Google" : "Local") << choice;
        EXPECT_EQ(google, choice == 1 ? "Google" : "Local") << choice;
    }
}

// Both passes as the run calls them, with the profile's direction and
// deletion switch.
struct TRunOutcome {
    bool Completed = false;
    QString Error;
    QString Log; // this run's lines, newest first
};

class GoogleContactRunTest : public GoogleContactPassTest {
protected:
    TRunOutcome SyncBoth(TSyncDirection Direction, bool DeleteItems, bool Cancel = false) {
        TGContacts client;
        client.SetEndpoints(Server.URL(), Server.URL());
        client.ClientID = QStringLiteral("drive-client");
        client.ClientSecret = QStringLiteral("drive-secret");
        client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        TThreadParamList params(*DB);
        TThreadParam& profile = *params.AddNew();
        profile.SetidThreadParam(7);
        profile.SetDirection(Direction);
        profile.SetDeleteItems(DeleteItems);
        TContactList contacts(*DB), groups(*DB, true);
        TSyncInfoList contactPairs(*DB, stGoogle), groupPairs(*DB, stGoogle);
        TGoogleProvisionalKeys keys;
        Reconcile::TReconcileRun<GoogleSync::TItemInfo, GoogleSync::TSyncItems> run(profile);
        if (Cancel) {
            ShowStatus(QStringLiteral("Sync"), QStringLiteral("Contacts"), 7, true);
            FindStatus(StatusThreadID())->Cancel = true;
        }
        TRunOutcome out;
        try {
            out.Completed = SyncGoogleContacts(run, 1, client, contacts, &groups, contactPairs, &groupPairs, keys) &&
                            SyncGoogleGroups(run, 1, client, groups, groupPairs, contactPairs, keys);
        } catch (const std::exception& e) {
            out.Error = QString::fromUtf8(e.what());
        }
        if (Cancel) {
            HideStatus();
            TStatusPtr own = FindStatus(StatusThreadID());
            FreeStatus(own);
        }
        const QString log = ActionLogText();
        out.Log = log.left(log.indexOf(QStringLiteral("Contacts.Count ")));
        return out;
    }

    qint64 AddLocalGroup(const QString& Name) {
        TContactList groups(*DB, true);
        groups.SetDefaultidAccount(1);
        TContact* g = groups.AddNew();
        g->SetidAccount(1);
        g->SetFieldByID(80, Name);
        groups.Store(false);
        return g->idItem();
    }

    void DeleteLocal(bool Group, const QString& Name) {
        TContactList list(*DB, Group);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list[i]->GetFieldByID(Group ? 80 : 1) == Name) {
                list.DeleteItem(list[i]->idItem(), true, false);
                return;
            }
        ADD_FAILURE() << "no local " << Name.toStdString();
    }

    // Deleted on Google through the API, as another client would.
    void DeleteOnGoogle(bool Group, const QString& Name) {
        TGContacts client;
        client.SetEndpoints(Server.URL(), Server.URL());
        client.ClientID = QStringLiteral("drive-client");
        client.ClientSecret = QStringLiteral("drive-secret");
        client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        client.LoadContacts();
        client.LoadGroups();
        if (Group) {
            for (int i = 0; i < client.GetGroupsCount(); ++i)
                if (client.GetGroup(i)->Name() == Name) return client.DeleteGroup(i);
        } else {
            for (int i = 0; i < client.GetContactsCount(); ++i)
                if (client.GetContact(i)->GivenName() == Name) return client.DeleteContact(i, false);
        }
        ADD_FAILURE() << "no Google " << Name.toStdString();
    }

    QStringList LocalNames(bool Groups) {
        TContactList list(*DB, Groups);
        list.LoadAccount(1);
        QStringList names;
        for (qsizetype i = 0; i < list.Count(); ++i) names << list[i]->GetFieldByID(Groups ? 80 : 1);
        names.sort();
        return names;
    }

    // Given names of the persons, names of the user groups.
    QStringList GoogleNames(bool Groups) {
        QStringList names;
        if (Groups) {
            for (const QJsonObject& g : Server.ContactGroups())
                if (g.value("groupType").toString() != u"SYSTEM_CONTACT_GROUP") names << g.value("name").toString();
        } else {
            for (const QJsonObject& p : Server.People())
                names << p.value("names").toArray().first().toObject().value("givenName").toString();
        }
        names.sort();
        return names;
    }
};

struct TDirectionCase {
    TSyncDirection Direction;
    bool DeleteItems;
};

class GoogleContactDirectionTest : public GoogleContactRunTest,
                                   public ::testing::WithParamInterface<TDirectionCase> {};

// What each side holds after a run in which each side deleted a paired entry
// and made a new one, for contacts and groups alike.
TEST_P(GoogleContactDirectionTest, deletionsAndNewEntriesFollowTheDirectionAndTheDeletionSwitch) {
    const auto [direction, deleteItems] = GetParam();
    const QJsonObject starred{{"contactGroupMembership",
                               QJsonObject{{"contactGroupResourceName", "contactGroups/starred"}}}};
    Server.AddPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Ann"}}}},
                                 {"memberships", QJsonArray{starred}}});
    Server.AddPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Bob"}}}}});
    Server.AddContactGroup(QStringLiteral("Old"));
    AddLocal(QStringLiteral("Cy"), QString());
    AddLocalGroup(QStringLiteral("Team"));
    AddLocalGroup(QStringLiteral("Starred in Android"));
    const TRunOutcome first = SyncBoth(sd2Way, false);
    ASSERT_TRUE(first.Completed) << first.Error.toStdString();
    // "Starred in Android" is Google's starred group: no second one on
    // either side; "all" and "myContacts" never come over.
    ASSERT_EQ(LocalNames(false), (QStringList{"Ann", "Bob", "Cy"}));
    ASSERT_EQ(LocalNames(true), (QStringList{"Old", "Starred in Android", "Team"}));
    ASSERT_EQ(GoogleNames(false), (QStringList{"Ann", "Bob", "Cy"}));
    ASSERT_EQ(GoogleNames(true), (QStringList{"Old", "Team"}));
    EXPECT_EQ(DB->ReadFieldAsInteger(
                  QStringLiteral("select count(*) from SyncInfo where idDevice=7 and idDatabase=-3 and idRecord=:P0"),
                  TextHash64(QStringLiteral("contactGroups/starred"))),
              1);

    DeleteOnGoogle(false, QStringLiteral("Bob"));
    DeleteOnGoogle(true, QStringLiteral("Old"));
    DeleteLocal(false, QStringLiteral("Cy"));
    DeleteLocal(true, QStringLiteral("Team"));
    Server.AddPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Gia"}}}}});
    Server.AddContactGroup(QStringLiteral("Gathered"));
    AddLocal(QStringLiteral("Neo"), QString());
    AddLocalGroup(QStringLiteral("Fresh"));
    vexatest::WaitForALaterStamp();
    // A second run changes nothing: no deleted entry comes back.
    for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const TRunOutcome run = SyncBoth(direction, deleteItems);
    ASSERT_TRUE(run.Completed) << run.Error.toStdString();

    const bool toGoogle = direction != sdToVexa, toLocal = direction != sdFromVexa;
    // Per kind: the entry deleted on Google, the one deleted locally, the
    // new one of Google, the new local one.
    for (const bool groups : {false, true}) {
        const QString goneRemote = groups ? "Old" : "Bob", goneLocal = groups ? "Team" : "Cy";
        const QString newRemote = groups ? "Gathered" : "Gia", newLocal = groups ? "Fresh" : "Neo";
        QStringList local{groups ? "Starred in Android" : "Ann"}, google;
        if (!groups) google << "Ann";
        // One-way, the deletion on the copy's side is kept: the source
        // side's entry is not copied over again.
        if (!(toLocal && deleteItems)) local << goneRemote;
        if (!(toGoogle && deleteItems)) google << goneLocal;
        if (toLocal) local << newRemote;
        if (!(direction == sdFromVexa && deleteItems)) google << newRemote;
        if (toGoogle) google << newLocal;
        if (!(direction == sdToVexa && deleteItems)) local << newLocal;
        local.sort();
        google.sort();
        EXPECT_EQ(LocalNames(groups).join(u','), local.join(u',')) << groups << run.Log.toStdString();
        EXPECT_EQ(GoogleNames(groups).join(u','), google.join(u',')) << groups << run.Log.toStdString();
    }
    }
}

INSTANTIATE_TEST_SUITE_P(DirectionAndDeletion, GoogleContactDirectionTest,
                         ::testing::Values(TDirectionCase{sd2Way, false}, TDirectionCase{sd2Way, true},
                                           TDirectionCase{sdFromVexa, false}, TDirectionCase{sdFromVexa, true},
                                           TDirectionCase{sdToVexa, false}, TDirectionCase{sdToVexa, true}),
                         [](const ::testing::TestParamInfo<TDirectionCase>& Info) {
                             return std::string(Info.param.Direction == sd2Way       ? "TwoWay"
                                                : Info.param.Direction == sdFromVexa ? "ToGoogle"
                                                                                     : "FromGoogle") +
                                    (Info.param.DeleteItems ? "Deleting" : "Keeping");
                         });

TEST_F(GoogleContactRunTest, fiveHundredAndOneLocalDeletionsGoAsTwoBatchesBeforeAnyCreation) {
    {
        TContactList list(*DB);
        list.SetDefaultidAccount(1);
        for (int i = 0; i < 501; ++i) {
            TContact* c = list.AddNew();
            c->SetidAccount(1);
            c->SetFieldByID(1, QStringLiteral("P%1").arg(i));
        }
        list.Store(false);
    }
    ASSERT_TRUE(SyncBoth(sd2Way, true).Completed);
    ASSERT_EQ(Server.People().size(), 501u);
    const size_t before = Server.PeopleBatches().size();
    {
        TContactList list(*DB);
        list.LoadAccount(1);
        QStringList ids;
        for (qsizetype i = 0; i < list.Count(); ++i) ids << QString::number(list[i]->idItem());
        for (const QString& id : ids) list.DeleteItem(id.toLongLong(), true, false);
    }
    AddLocal(QStringLiteral("Neo"), QString());
    const TRunOutcome run = SyncBoth(sd2Way, true);
    ASSERT_TRUE(run.Completed) << run.Error.toStdString();
    const auto batches = Server.PeopleBatches();
    ASSERT_GE(batches.size(), before);
    const std::vector<std::pair<QString, int>> sent(batches.begin() + qsizetype(before), batches.end());
    const std::vector<std::pair<QString, int>> expected{{"delete", 500}, {"delete", 1}, {"create", 1}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(GoogleNames(false), QStringList{"Neo"});
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where idDevice=7 and idDatabase=-2")),
              1);
}

TEST_F(GoogleContactRunTest, aCancelledPassStoresNothingAndTheNextRunDoesItAll) {
    Server.AddPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Ann"}}}}});
    ASSERT_TRUE(SyncBoth(sd2Way, false).Completed);
    const QString rn = Server.People().front().value("resourceName").toString();
    vexatest::WaitForALaterStamp();
    Server.SetPeopleClockOffset(60000);
    QJsonObject ann = Server.FindPerson(rn);
    ann.insert("names", QJsonArray{QJsonObject{{"givenName", "Ann"}, {"familyName", "Edited"}}});
    Server.SetPerson(ann);
    Server.AddPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Gia"}}}}});
    AddLocal(QStringLiteral("Neo"), QString());
    AddLocalGroup(QStringLiteral("Fresh"));
    const size_t batches = Server.PeopleBatches().size();
    const qint64 pairs = DB->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where idDevice=7"));

    const TRunOutcome cancelled = SyncBoth(sd2Way, false, true);
    EXPECT_FALSE(cancelled.Completed);
    EXPECT_TRUE(cancelled.Error.isEmpty()) << cancelled.Error.toStdString();
    EXPECT_EQ(LocalNames(false), (QStringList{"Ann", "Neo"}));
    EXPECT_EQ(LocalNames(true), QStringList{"Fresh"});
    EXPECT_EQ(GoogleNames(false), (QStringList{"Ann", "Gia"}));
    EXPECT_TRUE(GoogleNames(true).isEmpty());
    EXPECT_EQ(Server.PeopleBatches().size(), batches);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where idDevice=7")), pairs);
    {
        TContactList list(*DB);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i) EXPECT_TRUE(list[i]->GetFieldByID(2).isEmpty());
    }

    const TRunOutcome next = SyncBoth(sd2Way, false);
    ASSERT_TRUE(next.Completed) << next.Error.toStdString();
    EXPECT_EQ(LocalNames(false), (QStringList{"Ann", "Gia", "Neo"}));
    EXPECT_EQ(GoogleNames(false), (QStringList{"Ann", "Gia", "Neo"}));
    EXPECT_EQ(GoogleNames(true), QStringList{"Fresh"});
    // No system group came over: "starred" has no members, "all" and
    // "myContacts" never take part.
    EXPECT_EQ(LocalNames(true), QStringList{"Fresh"});
    TContactList list(*DB);
    list.LoadAccount(1);
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list[i]->GetFieldByID(1) == u"Ann") EXPECT_EQ(list[i]->GetFieldByID(2), "Edited");
}

} // namespace googlecontactsynctest

namespace googlecontactsynctest {

TEST_F(GoogleContactRunTest, aPairedSystemGroupThatBecameEmptyOnGoogleKeepsItsLocalGroup) {
    const QJsonObject starred{{"contactGroupMembership",
                               QJsonObject{{"contactGroupResourceName", "contactGroups/starred"}}}};
    Server.AddPerson(QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", "Ann"}}}},
                                 {"memberships", QJsonArray{starred}}});
    ASSERT_TRUE(SyncBoth(sd2Way, true).Completed);
    ASSERT_EQ(LocalNames(true), QStringList{"Starred"});
    // Ann is unstarred on the phone: the group stays on Google, empty.
    vexatest::WaitForALaterStamp();
    Server.SetPeopleClockOffset(60000);
    QJsonObject ann = Server.FindPerson(Server.People().front().value("resourceName").toString());
    ann.insert("memberships", QJsonArray());
    Server.SetPerson(ann);
    const TRunOutcome r = SyncBoth(sd2Way, true);
    ASSERT_TRUE(r.Completed) << r.Error.toStdString();
    EXPECT_EQ(LocalNames(true), QStringList{"Starred"}) << r.Log.toStdString();
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from SyncInfo where idDevice=7 and idDatabase=-3")),
              1);
}

} // namespace googlecontactsynctest
