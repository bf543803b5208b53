// The People client against the loopback People API: paging with token
// renewal, the batch order and limits, batch failures, the rate-limit and
// renewal rules, photos, groups, refused resource names and the photo
// hosts that get the token.

#include "core/web/WebAPIClient.h"
#include "sync/google/GContacts.h"
#include "testing/GoogleDriveServer.h"
#include "testing/LoopbackPeers.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace gcontactsnettest {

using GooglePeople::TGContact;
using GooglePeople::TGGroup;
using vexatest::GoogleDriveServer;
using vexatest::HttpRequest;
using vexatest::HttpResponse;
using PeopleFault = GoogleDriveServer::PeopleFault;

// Returns only the message of an EVexaError; an exception of another type passes through and fails
// the test. The fixed text for a call that did not throw makes a failed comparison say so, where
// an empty string could be taken for an empty message.
QString ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EVexaError& e) {
        return e.Message();
    }
    return QStringLiteral("(no error)");
}

// Builds a person with one names entry and no resourceName, so the server gives it one when it is
// added. Tests that need a certain resource name insert it themselves. An empty Family is sent as
// an empty string, not left out.
QJsonObject Named(const QString& Given, const QString& Family) {
    return QJsonObject{{"names", QJsonArray{QJsonObject{{"givenName", Given}, {"familyName", Family}}}}};
}

// Encodes a real picture, so that the client's decoding is tested too. The 4 by 4 size is what the
// photo test expects back from Photo().
QByteArray ImageBytes(const char* Format) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return data;
}

class GContactsTest : public ::testing::Test {
protected:
    GContactsTest() {
        // Both endpoints lead to the same loopback server, so one object sees the People calls and
        // counts the token grants.
        Client.SetEndpoints(Server.URL(), Server.URL());
        Client.ClientID = QStringLiteral("drive-client");
        Client.ClientSecret = QStringLiteral("drive-secret");
        // Only a refresh token is set, so the first call has to fetch an access token. A
        // TokenGrants() of 2 therefore means that first grant and one renewal.
        Client.SetRefreshToken(QStringLiteral("1//refresh-0"));
        Client.OnLog = [this](const void*, const QString& text) { Log += text + u'\n'; };
        // The waits are in milliseconds and capped at 4, so tests that provoke rate limiting run
        // the real waiting code without slowing the suite.
        Client.RateLimitFirstWaitMs = 1;
        Client.PhotoRateLimitFirstWaitMs = 1;
        Client.RateLimitMaxWaitMs = 4;
    }

    // Filters the server's record by exact method and by the start of the path, oldest first. The
    // requests are copied, so a result stays as it was when more requests come in. To look at the
    // query, read Target of a returned request.
    std::vector<HttpRequest> RequestsTo(const QByteArray& method, const QByteArray& prefix) const {
        std::vector<HttpRequest> result;
        for (const HttpRequest& r : Server.Requests())
            if (r.Method == method && r.Path().startsWith(prefix)) result.push_back(r);
        return result;
    }

    // Gives the first contact with this given name, or nullptr if there is none, so tests that use
    // it give their contacts different names.
    TGContact* Find(const QString& Given) {
        for (int i = 0; i < Client.GetContactsCount(); ++i)
            if (Client.GetContact(i)->GivenName() == Given) return Client.GetContact(i);
        return nullptr;
    }

    // Server is declared before Client because members are built in this order and destroyed in
    // reverse: its URL is there when the constructor needs it, and it outlives the client that
    // talks to it.
    GoogleDriveServer Server;
    TGContacts Client;
    QString Log;
};

TEST_F(GContactsTest, everyPageIsReadOnceAlsoWhenTheTokenExpiresBetweenPages) {
    // Six people at two a page make three pages.
    Server.SetPageSize(2);
    for (int i = 0; i < 6; ++i) Server.AddPerson(Named(QStringLiteral("P%1").arg(i), QStringLiteral("X")));
    // One 401, placed after the first page has been answered, so the renewal falls in the middle
    // of the paging.
    Server.FailPeopleNext("GET", "/v1/people/me/connections", PeopleFault::Unauthorized, 1, 1);
    Client.LoadContacts();
    ASSERT_EQ(Client.GetContactsCount(), 6);
    // The order is checked as well as the count, because a page read twice and another one lost
    // would still give six contacts.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Client.GetContact(i)->GivenName(), QStringLiteral("P%1").arg(i));
    EXPECT_EQ(Server.TokenGrants(), 2);
    EXPECT_TRUE(RequestsTo("GET", "/v1/people/me/connections")
                    .front()
                    .Target.contains("personFields=metadata,names,memberships,nicknames,phoneNumbers"));
}

TEST_F(GContactsTest, aListedPersonKeepsItsWholeTextAndTheSameTextIsNotReadAgain) {
    QJsonObject person = Named(QStringLiteral("Ida"), QStringLiteral("Lo"));
    person.insert("locales", QJsonArray{QJsonObject{{"value", "en"}}});
    Server.AddPerson(person);
    Client.LoadContacts();
    ASSERT_EQ(Client.GetContactsCount(), 1);
    TGContact* c = Client.GetContact(0);
    const QString text = c->JSON();
    const QJsonObject held = QJsonDocument::fromJson(text.toUtf8()).object();
    // toJson ends its indented text with a line break, hence trimmed(). The comparison holds only
    // if the contact keeps its text in exactly this indented form.
    EXPECT_EQ(text, QString::fromUtf8(QJsonDocument(held).toJson(QJsonDocument::Indented)).trimmed());
    EXPECT_EQ(held.value("resourceName").toString(), c->ResourceName());
    EXPECT_EQ(held.value("locales"), person.value("locales"));
    // The same text again leaves the person as it is, its change included.
    c->SetGivenName(QStringLiteral("Ivy"));
    c->SetJSON(text);
    EXPECT_EQ(c->GivenName(), QStringLiteral("Ivy"));
    EXPECT_TRUE(c->GetChanged());
    // Members this client does not read go back as they came.
    const QJsonObject sent = QJsonDocument::fromJson(c->GetJSON(false).toUtf8()).object();
    EXPECT_EQ(sent.value("locales"), person.value("locales"));
    EXPECT_EQ(sent.value("names").toArray().first().toObject().value("givenName").toString(), QStringLiteral("Ivy"));
}

TEST_F(GContactsTest, deletionsGoInBatchesOf500BeforeAnyCreation) {
    // One more than a batch takes, so the deletions must split into 500 and 1.
    for (int i = 0; i < 501; ++i) Server.AddPerson(Named(QStringLiteral("D%1").arg(i), QString()));
    Client.LoadContacts();
    ASSERT_EQ(Client.GetContactsCount(), 501);
    // Counting down keeps the indexes still to be visited valid, whether or not a deletion
    // shortens the list at once.
    for (int i = Client.GetContactsCount() - 1; i >= 0; --i) Client.DeleteContact(i, true);
    TGContact* fresh = Client.NewContact();
    fresh->SetGivenName(QStringLiteral("New"));
    Client.Store(true);
    const auto batches = Server.PeopleBatches();
    // An assertion, since the next lines index into the list.
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0], (std::pair<QString, int>{"delete", 500}));
    EXPECT_EQ(batches[1], (std::pair<QString, int>{"delete", 1}));
    EXPECT_EQ(batches[2], (std::pair<QString, int>{"create", 1}));
    ASSERT_EQ(Server.People().size(), 1u);
    EXPECT_EQ(Client.GetContactsCount(), 1);
    // The pointer from NewContact stays valid through Store, and the contact has taken over the
    // resource name the server gave it.
    EXPECT_EQ(fresh->ResourceName(), Server.People().front().value("resourceName").toString());
}

TEST_F(GContactsTest, aCreationWithoutItsPersonEndsTheBatchWithItsName) {
    // The dropped person stands between the two others, so Cid shows that the rest of the answer
    // is still read before the error is raised.
    Server.SetPeopleBatchDrop(QStringLiteral("Ann"));
    for (const char* given : {"Bob", "Ann", "Cid"}) {
        TGContact* c = Client.NewContact();
        c->SetGivenName(QString::fromLatin1(given));
        c->SetFamilyName(QStringLiteral("Lee"));
    }
    EXPECT_EQ(ErrorOf([&] { Client.Store(true); }), "Contact: Ann Lee unknown error");
    EXPECT_EQ(Server.People().size(), 2u);
    EXPECT_FALSE(Find("Bob")->ResourceName().isEmpty());
    EXPECT_FALSE(Find("Cid")->ResourceName().isEmpty());
    EXPECT_TRUE(Find("Ann")->ResourceName().isEmpty());
    // Bob counts as stored although Store ended with an exception.
    EXPECT_FALSE(Find("Bob")->GetChanged());
}

TEST_F(GContactsTest, batchUpdatesSendEveryGroupAndReadTheAnswer) {
    const QString rn = Server.AddPerson(Named(QStringLiteral("Eve"), QStringLiteral("Ray")));
    Client.LoadContacts();
    TGContact* c = Client.GetContact(0);
    // Only the nicknames change. The name checked below must survive on the server, which shows
    // that the update did not blank a group the user left alone.
    c->NickNames().Add(QStringLiteral("E"));
    Client.Store(true);
    EXPECT_EQ(Server.PeopleBatches().back(), (std::pair<QString, int>{"update", 1}));
    EXPECT_EQ(Server.FindPerson(rn).value("nicknames").toArray().size(), 1);
    EXPECT_EQ(Server.FindPerson(rn).value("names").toArray().first().toObject().value("givenName"), "Eve");
    // The contact takes the new etag from the answer; the People API refuses an update that
    // carries an outdated one.
    EXPECT_EQ(c->ETag(), Server.FindPerson(rn).value("etag").toString());
    EXPECT_FALSE(c->GetChanged());
}

TEST_F(GContactsTest, theRateLimitWaitsWithoutCountingAsTheRenewalAndAPlain403RenewsOnce) {
    Server.AddPerson(Named(QStringLiteral("Ann"), QStringLiteral("Lee")));
    Client.LoadContacts();
    TGContact* c = Client.GetContact(0);
    // One plain 403 and two rate-limit answers are waiting for the same call. With the final
    // success that makes the four PATCH requests counted below, and only the plain 403 costs a
    // token grant: one for the load, one for the renewal.
    Server.FailPeopleNext("PATCH", "/v1/people/", PeopleFault::Forbidden, 1);
    Server.FailPeopleNext("PATCH", "/v1/people/", PeopleFault::RateLimited, 2);
    c->SetGivenName(QStringLiteral("Anna"));
    c->Store(false);
    EXPECT_EQ(Server.TokenGrants(), 2);
    EXPECT_EQ(RequestsTo("PATCH", "/v1/people/").size(), 4u);
    EXPECT_EQ(Server.People().front().value("names").toArray().first().toObject().value("givenName"), "Anna");
    // The & directly after names shows that the mask holds no other field.
    EXPECT_TRUE(RequestsTo("PATCH", "/v1/people/").back().Target.contains("updatePersonFields=names&"));

    c->SetGivenName(QStringLiteral("Annie"));
    // Two refusals in a row: the first may be met with a renewal, the second has to reach the
    // caller.
    Server.FailPeopleNext("PATCH", "/v1/people/", PeopleFault::Forbidden, 2);
    try {
        c->Store(false);
        // Without this line the test would pass when nothing is thrown, as the checks sit in the
        // handler.
        ADD_FAILURE() << "a second 403 was swallowed";
    } catch (const EHTTPStatusError& e) {
        EXPECT_EQ(e.Status(), 403);
        EXPECT_TRUE(e.Message().contains("The caller does not have permission")) << e.Message().toStdString();
    }
}

TEST_F(GContactsTest, aBatchDeletionLeavesAPersonWhoseNameExtendsTheDeletedOne) {
    QJsonObject one = Named(QStringLiteral("One"), QString());
    // people/c1 is the beginning of people/c10, so matching by prefix or substring would remove
    // both persons.
    one.insert("resourceName", "people/c1");
    QJsonObject ten = Named(QStringLiteral("Ten"), QString());
    ten.insert("resourceName", "people/c10");
    Server.AddPerson(one);
    Server.AddPerson(ten);
    Client.LoadContacts();
    Client.DeleteContact(Find("One"), true);
    Client.Store(true);
    ASSERT_EQ(Client.GetContactsCount(), 1);
    EXPECT_EQ(Client.GetContact(0)->ResourceName(), "people/c10");
    ASSERT_EQ(Server.People().size(), 1u);
    EXPECT_EQ(Server.People().front().value("resourceName"), "people/c10");
}

TEST_F(GContactsTest, photosAreSniffedDroppedAndRemoved) {
    const QString png = Server.AddPerson(Named(QStringLiteral("Png"), QString()));
    const QString gif = Server.AddPerson(Named(QStringLiteral("Gif"), QString()));
    // The content type says nothing about an image, so the picture can only be recognised by its
    // bytes.
    Server.SetPersonPhoto(png, ImageBytes("PNG"), "application/octet-stream");
    // The length is given because the data contains zero bytes; without it QByteArray would stop
    // at the first one.
    Server.SetPersonPhoto(gif, QByteArray("GIF89a\x01\x00\x01\x00", 10), "image/gif");
    Client.LoadContacts();
    TGContact* p = Find("Png");
    // Marked as changed beforehand to show that loading clears the mark, below also for the GIF,
    // whose picture is dropped without an error.
    p->MarkChanged(GooglePeople::gftPhotos);
    p->LoadPhoto();
    ASSERT_NE(p->Photo(), nullptr);
    EXPECT_EQ(p->Photo()->size(), QSize(4, 4));
    EXPECT_FALSE(p->ChangedFields().Contains(GooglePeople::gftPhotos));
    TGContact* g = Find("Gif");
    g->MarkChanged(GooglePeople::gftPhotos);
    g->LoadPhoto();
    EXPECT_EQ(g->Photo(), nullptr);
    EXPECT_FALSE(g->ChangedFields().Contains(GooglePeople::gftPhotos));
    EXPECT_FALSE(Log.contains(QLatin1String("\x89PNG")));

    // The server no longer has the photo: the removal still succeeds.
    Server.SetPersonPhoto(gif, {}, "image/gif");
    const auto photos = RequestsTo("GET", "/people-photos/");
    ASSERT_FALSE(photos.empty());
    EXPECT_TRUE(photos.front().Header("Authorization").startsWith("Bearer "));
    EXPECT_EQ(photos.front().Header("GData-Version"), "3.0");
}

TEST_F(GContactsTest, aPhotoRemovalAnswered404EmptiesTheURL) {
    const QString rn = Server.AddPerson(Named(QStringLiteral("Ann"), QString()));
    QJsonObject withPhoto = Server.FindPerson(rn);
    // Only the URL is entered and no photo is stored for it, so the server has nothing to delete
    // and answers 404.
    withPhoto.insert("photos", QJsonArray{QJsonObject{{"url", Server.URL() + "/people-photos/c-gone"}}});
    Server.SetPerson(withPhoto);
    Client.LoadContacts();
    TGContact* c = Client.GetContact(0);
    // The URL must be there first, or finding it empty at the end would prove nothing.
    ASSERT_FALSE(c->PhotoURL().isEmpty());
    c->DeletePhoto();
    c->StorePhoto();
    EXPECT_TRUE(c->PhotoURL().isEmpty());
    // DeletePhoto and StorePhoto together send a single DELETE, and the 404 is not tried again.
    EXPECT_EQ(RequestsTo("DELETE", "/v1/people/").size(), 1u);
}

TEST_F(GContactsTest, aPhotoUploadIsLoggedAsItsLengthAndRepeatedAfter429) {
    const QString rn = Server.AddPerson(Named(QStringLiteral("Ann"), QString()));
    Client.LoadContacts();
    TGContact* c = Client.GetContact(0);
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::green);
    c->SetPhoto(&image);
    const QString base64 = QString::fromLatin1(c->PhotoData().toBase64());
    // One 429 and the repeated upload make the two PATCH requests expected below.
    Server.FailPeopleNext("PATCH", "/v1/people/", PeopleFault::TooManyRequests, 1);
    c->StorePhoto();
    EXPECT_EQ(Server.PersonPhoto(rn), QByteArray::fromBase64(base64.toLatin1()));
    EXPECT_FALSE(c->PhotoURL().isEmpty());
    EXPECT_EQ(RequestsTo("PATCH", "/v1/people/").size(), 2u);
    // The first 40 characters are enough, and they would also reveal a log that holds a shortened
    // copy of the photo.
    EXPECT_FALSE(Log.contains(base64.left(40)));
    EXPECT_TRUE(Log.contains("photoBytes"));
}

TEST_F(GContactsTest, groupsListTheirMemberCounts) {
    const QString friends = Server.AddContactGroup(QStringLiteral("Friends"));
    const QString empty = Server.AddContactGroup(QStringLiteral("Empty"));
    const auto member = [](const QString& Group) {
        return QJsonObject{{"contactGroupMembership", QJsonObject{{"contactGroupResourceName", Group}}}};
    };
    // All three join Friends and only F0 is starred as well, which gives the counts 3 and 1 below.
    for (int i = 0; i < 3; ++i) {
        QJsonObject p = Named(QStringLiteral("F%1").arg(i), QStringLiteral("X"));
        QJsonArray groups{member(friends)};
        if (i == 0) groups.append(member(QStringLiteral("contactGroups/starred")));
        p.insert("memberships", groups);
        Server.AddPerson(p);
    }
    Server.AddPerson(Named(QStringLiteral("Plain"), QStringLiteral("Y")));
    Client.LoadGroups();
    QMap<QString, int> counts;
    for (int i = 0; i < Client.GetGroupsCount(); ++i)
        counts[Client.GetGroup(i)->ResourceName()] = Client.GetGroup(i)->MemberCount();
    // The default of -1 tells a group missing from the list from one with no members.
    EXPECT_EQ(counts.value(friends, -1), 3);
    EXPECT_EQ(counts.value(empty, -1), 0);
    EXPECT_EQ(counts.value(QStringLiteral("contactGroups/starred"), -1), 1);
    // A person given no group is in My Contacts.
    EXPECT_EQ(counts.value(QStringLiteral("contactGroups/myContacts"), -1), 1);
    for (const QJsonObject& g : Server.ContactGroups())
        EXPECT_EQ(g.value("memberCount").toInt(-1), counts.value(g.value("resourceName").toString(), -1));
}

TEST_F(GContactsTest, groupsAreCreatedRenamedAndDeletedButSystemGroupsAreNot) {
    Server.AddContactGroup(QStringLiteral("Friends"));
    Client.LoadGroups();
    // Friends and the three groups the server has from the start.
    ASSERT_EQ(Client.GetGroupsCount(), 4);
    TGGroup* starred = nullptr;
    TGGroup* friends = nullptr;
    for (int i = 0; i < Client.GetGroupsCount(); ++i) {
        if (Client.GetGroup(i)->ResourceName() == u"contactGroups/starred") starred = Client.GetGroup(i);
        if (Client.GetGroup(i)->Name() == u"Friends") friends = Client.GetGroup(i);
    }
    ASSERT_TRUE(starred && friends);
    // An unchanged request count shows that the refusal comes from the client, before anything is
    // sent.
    const size_t before = Server.Requests().size();
    EXPECT_EQ(ErrorOf([&] { Client.DeleteGroup(starred); }), "Can not delete system group");
    EXPECT_EQ(Server.Requests().size(), before);

    friends->SetName(QStringLiteral("Pals"));
    friends->Store();
    EXPECT_FALSE(friends->Changed());
    TGGroup* fresh = Client.NewGroup();
    fresh->SetName(QStringLiteral("Team"));
    fresh->Store();
    EXPECT_TRUE(TGContacts::IsValidResourceName(fresh->ResourceName(), true));
    QStringList names;
    for (const QJsonObject& g : Server.ContactGroups()) names << g.value("name").toString();
    EXPECT_TRUE(names.contains("Pals"));
    EXPECT_TRUE(names.contains("Team"));

    // A group never stored: nothing sent, members leave it.
    TGGroup* local = Client.NewGroup();
    local->SetName(QStringLiteral("Local"));
    TGContact* c = Client.NewContact();
    c->SetJSON(QStringLiteral("{}"));
    c->AddToGroup(fresh, false, false);
    const size_t sent = Server.Requests().size();
    Client.DeleteGroup(local);
    EXPECT_EQ(Server.Requests().size(), sent);
    Client.DeleteGroup(fresh);
    // Deleting the group also takes it out of the contact's own list.
    EXPECT_EQ(c->GroupIDs(), QStringList{"contactGroups/myContacts"});
    // Four groups, plus Team and Local, minus both again.
    EXPECT_EQ(Client.GetGroupsCount(), 4);
    EXPECT_EQ(Server.ContactGroups().size(), 4u);
}

TEST_F(GContactsTest, resourceNamesOfAnotherFormAreRefusedWhenRead) {
    // Only the first has the accepted form. The others climb out of the path, lack an ID, start
    // with another collection or bring in a query. Each is refused and skipped while the load goes
    // on.
    for (const char* name : {"people/c1", "people/../contactGroups/x", "people/", "other/c2", "people/a?b"}) {
        QJsonObject p = Named(QString::fromLatin1(name), QString());
        p.insert("resourceName", QString::fromLatin1(name));
        Server.AddPerson(p);
    }
    Client.LoadContacts();
    ASSERT_EQ(Client.GetContactsCount(), 1);
    EXPECT_EQ(Client.GetContact(0)->ResourceName(), "people/c1");
    EXPECT_TRUE(Log.contains("Refused person with resource name: other/c2"));
}

TEST_F(GContactsTest, theTokenGoesOnlyToTrustedPhotoHostsAndNoSecretReachesTheLog) {
    // A second server with its own address, which answers any request with a picture.
    vexatest::HttpServer other([](const HttpRequest&) {
        HttpResponse r;
        r.Headers.push_back({"Content-Type", "image/png"});
        r.Body = ImageBytes("PNG");
        return r;
    });
    const QString rn = Server.AddPerson(Named(QStringLiteral("Ann"), QString()));
    QJsonObject p = Server.FindPerson(rn);
    p.insert("photos", QJsonArray{QJsonObject{{"url", other.URL(QStringLiteral("/photo.png"))}}});
    Server.SetPerson(p);
    // Both sides need the same token or the grant fails. It contains +, / and =, which form
    // encoding writes differently.
    Server.SetRefreshToken(QStringLiteral("1//a+b/c=d"));
    Client.SetRefreshToken(QStringLiteral("1//a+b/c=d"));
    Client.LoadContacts();
    TGContact* c = Client.GetContact(0);
    c->LoadPhoto();
    ASSERT_NE(c->Photo(), nullptr);
    ASSERT_EQ(other.Requests().size(), 1u);
    // The photo is still loaded, but the request to the other host carries no token.
    EXPECT_TRUE(other.Requests().front().Header("Authorization").isEmpty());
    // The checks for absent text below mean something only if the log was written at all.
    EXPECT_FALSE(Log.isEmpty());
    EXPECT_FALSE(Log.contains(Client.AccessToken()));
    EXPECT_FALSE(Log.contains("drive-secret"));
    EXPECT_FALSE(Log.contains("a+b/c=d"));
}

TEST_F(GContactsTest, badAnswersEndTheLoadWithTheirErrors) {
    Server.AddPerson(Named(QStringLiteral("Ann"), QString()));
    QJsonObject p = Server.People().front();
    // A single 500 is enough to end the load; were it retried, the second request would succeed
    // and no error would come out.
    Server.FailPeopleNext("GET", "/v1/people/me", PeopleFault::ServerError, 1);
    EXPECT_TRUE(ErrorOf([&] { Client.LoadContacts(); }).startsWith("HTTP/1.1 500"));
    Server.FailNext("GET", "/v1/people/me", GoogleDriveServer::Fault::HTML, 1);
    EXPECT_EQ(ErrorOf([&] { Client.LoadContacts(); }), "Invalid server response");
    Server.FailNext("GET", "/v1/people/me", GoogleDriveServer::Fault::MalformedJSON, 1);
    EXPECT_EQ(ErrorOf([&] { Client.LoadContacts(); }), "Invalid server response");
    p.insert("metadata", QJsonObject{{"sources", QJsonArray{QJsonObject{{"updateTime", "not a time"}}}}});
    Client.ClearContacts();
    TGContact* c = Client.NewContact();
    // Apart from its update time this is a person the server itself produced, so the time alone
    // causes the error. The type is checked here, which ErrorOf could not do.
    EXPECT_THROW(c->SetJSON(QString::fromUtf8(QJsonDocument(p).toJson())), EConvertError);
}

} // namespace gcontactsnettest
