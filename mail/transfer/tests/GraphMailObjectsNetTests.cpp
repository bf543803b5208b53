// The Graph client's mail objects against the loopback Graph: messages read
// on demand, moved, copied, deleted and searched; the folder tree; file
// attachments with upload sessions; storing and sending.
#include "core/settings/SettingsWeb.h"
#include "core/web/WebAPIClient.h"
#include "mail/transfer/graph/OutlookCom.h"
#include "testing/MicrosoftGraphServer.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using vexatest::HttpRequest;
using vexatest::MicrosoftGraphServer;

// The subject doubles as the local part of the Message-ID, so messages with different subjects
// also differ in their id line, and a test can look for "Message-ID: <Patch" in the log. The byte
// length of the result matters too: size checks compare against it.
QByteArray OCMime(const char* Subject) {
    return QByteArray("From: Ann <ann@vexa.test>\r\nTo: bo@vexa.test\r\nSubject: ") + Subject +
           "\r\nMessage-ID: <" + Subject + "@vexa.test>\r\n\r\nText\r\n";
}

QByteArray OCPattern(qint64 Size) {
    QByteArray data(Size, Qt::Uninitialized);
    // The first term alone would repeat after 256 bytes, so a lost or swapped block could go
    // unnoticed. The second adds one more for each 4093 bytes passed, a step that does not line up
    // with power-of-two chunks: byte 4093 is 235 + 1 = 236. A byte depends on its position alone,
    // so a shorter pattern is a prefix of a longer one.
    for (qint64 i = 0; i < Size; ++i) data[i] = char((i * 7 + i / 4093) & 0xff);
    return data;
}

// Gives each test its own loopback server and a client already holding a refresh token, so no test
// sees the folders, messages or cache of another. What is shared beyond one test are the two
// address settings, which are therefore put back at the end.
class GraphMailObjectsNet : public ::testing::Test {
protected:
    void SetUp() override {
        // The old addresses must be read before the first Set below, or TearDown would restore the
        // loopback address of a server that is gone by then.
        FSavedAuth = Settings::CloudApps::MicrosoftAuthURL.Get();
        FSavedGraph = Settings::CloudApps::MicrosoftGraphURL.Get();
        // Both addresses are in place before the client is built, so it meets the loopback server
        // whether it reads them on construction or at its first request.
        Settings::CloudApps::MicrosoftAuthURL.Set(FGraph.URL());
        Settings::CloudApps::MicrosoftGraphURL.Set(FGraph.URL());
        FGraph.SetClientID(QStringLiteral("vexa-ms-client"));
        FClient = std::make_unique<TOutlookCom>();
        FClient->ApplicationID = QStringLiteral("vexa-ms-client");
        FClient->CustomScopes = QStringLiteral("Mail.ReadWrite offline_access");
        // Starting from the server's current refresh token lets the client sign in by itself when
        // the first request needs it. That sign-in shows up among the recorded requests, which is
        // why tests that count them exactly sign in first or filter by path.
        FClient->SetRefreshToken(FGraph.CurrentRefreshToken());
        // The log is kept as one text so that tests can assert what must be absent from it:
        // message source, attachment content, the access token.
        FClient->SetLog([this](const QString& Line) { FLog += Line + u'\n'; });
        FInbox = FGraph.MailFolderID(QStringLiteral("inbox"));
    }
    void TearDown() override {
        // The client goes first because its log callback writes to FLog, and FLog, declared after
        // FClient, would otherwise be destroyed before it.
        FClient.reset();
        Settings::CloudApps::MicrosoftAuthURL.Set(FSavedAuth);
        Settings::CloudApps::MicrosoftGraphURL.Set(FSavedGraph);
    }
    // Graph requests of Method whose path starts with Prefix.
    std::vector<HttpRequest> Sent(const QByteArray& Method, const QByteArray& Prefix) const {
        std::vector<HttpRequest> found;
        // The match is by prefix, so POSTs under "/v1.0/me/messages/" cover moves, copies, sends
        // and attachment uploads together. Where a test needs one of them it checks the end of the
        // path as well. The query is not part of the comparison.
        for (const HttpRequest& r : FGraph.Requests())
            if (r.Method == Method && r.Path().startsWith(Prefix)) found.push_back(r);
        return found;
    }
    // A body that is empty or no JSON object gives an empty object, so a missing body shows as a
    // failed value check in the test rather than as an exception.
    QJsonObject BodyOf(const HttpRequest& R) const { return QJsonDocument::fromJson(R.Body).object(); }
    // Turns a thrown error into its text so that it can be compared; an empty string means the
    // call returned normally. An exception not derived from std::exception passes through and
    // fails the test.
    QString Error(const std::function<void()>& Call) {
        try {
            Call();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    // A stored message of the inbox, read in full.
    TOCMailMessage* StoredMessage() {
        const QString id = FGraph.AddMailMessage(FInbox, OCMime("Stored"));
        // The pointer refers to the copy in the client's cache, so it must not be deleted by the
        // test and ends with the client or with the message's removal from the cache.
        return FClient->LoadMailMessage(id, true);
    }

    // One server per test object: its recorded requests, injected faults and form switches start
    // afresh with each test.
    MicrosoftGraphServer FGraph;
    std::unique_ptr<TOutlookCom> FClient;
    QString FInbox;
    QString FLog;
    QString FSavedAuth, FSavedGraph;
};

// --- Messages -------------------------------------------------------------------

TEST_F(GraphMailObjectsNet, aSummaryMessageFetchesItsBodyOnceWithCrLfLineBreaks) {
    // The listing brings a summary; the first BodyContent() fetches the message, and the second is
    // answered from what was loaded. The single GET at the end proves both halves.
    const QString id = FGraph.AddMailMessage(FInbox, OCMime("One"));
    FGraph.SetMailBody(id, QStringLiteral("line 1\nline 2\n"));
    FClient->LoadMailMessages(FInbox);
    ASSERT_EQ(FClient->MailMessagesCount(), 1);
    TOCMailMessage* m = FClient->GetMailMessage(0);
    EXPECT_FALSE(m->IsFullyLoaded());
    // The field is read directly here, because calling BodyContent() would itself trigger the
    // fetch whose absence is being checked.
    EXPECT_TRUE(m->FBodyContent.isEmpty()) << "the summary asks for no body";
    const QByteArray path = "/v1.0/me/messages/" + QUrl::toPercentEncoding(id);
    EXPECT_TRUE(Sent("GET", path).empty());
    // The server holds bare line feeds; each comes back as a carriage return and line feed pair.
    EXPECT_EQ(m->BodyContent(), u"line 1\r\nline 2\r\n");
    EXPECT_TRUE(m->IsFullyLoaded());
    EXPECT_EQ(m->BodyContent(), u"line 1\r\nline 2\r\n");
    const auto gets = Sent("GET", path);
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_TRUE(gets[0].Query().contains("0x0E08"));
    // The size is the byte length of the MIME source the message was added with. Replacing the
    // body through SetMailBody does not change it.
    EXPECT_EQ(m->Size(), OCMime("One").size());
}

// With PrefetchPages the next page is asked for on a second connection
// while the page before is handled: the messages arrive as without it, a
// page that failed there is asked for again on the client's own, and a page
// that fails there too ends the load with the service's error as before.
TEST_F(GraphMailObjectsNet, prefetchedPagesArriveInOrderAndAFailedOneIsAskedAgain) {
    // Seven messages at two a page make four pages: 2 + 2 + 2 + 1. The request counts below rest
    // on this.
    FGraph.SetPageSize(2);
    const char* const subjects[] = {"Pa", "Pb", "Pc", "Pd", "Pe", "Pf", "Pg"};
    for (const char* subject : subjects) FGraph.AddMailMessage(FInbox, OCMime(subject));
    const QByteArray path = "/v1.0/me/mailFolders/" + QUrl::toPercentEncoding(FInbox) + "/messages";
    // Runs one listing and returns its error text together with the subjects in order of arrival,
    // so two runs can be compared as a whole, failure included.
    const auto load = [&](bool Prefetch) {
        QStringList seen;
        FClient->PrefetchPages = Prefetch;
        FClient->FOnItemReceived = [&](TOutlookCom&, TOCMailMessage& m, qsizetype) { seen.append(m.FSubject); };
        const QString error = Error([&] { FClient->LoadMailMessages(FInbox); });
        // The handler refers to the local list, so it has to be taken off before the lambda
        // returns; a later load would otherwise write to a list that no longer exists.
        FClient->FOnItemReceived = nullptr;
        FClient->PrefetchPages = false;
        return std::make_pair(error, seen);
    };
    // The run without prefetching is the yardstick for the others, so it is first checked to be
    // complete and free of errors.
    const auto plain = load(false);
    ASSERT_EQ(plain.first, QString());
    ASSERT_EQ(plain.second.size(), 7);

    size_t before = Sent("GET", path).size();
    EXPECT_EQ(load(true), plain);
    // Four requests for four pages: asking ahead changes when a page is requested, not how often.
    EXPECT_EQ(Sent("GET", path).size(), before + 4);

    using F = MicrosoftGraphServer::Fault;
    for (F fault : {F::ServerError, F::MalformedJSON}) {
        SCOPED_TRACE(int(fault));
        // The second page's first request fails: it is asked for once more.
        FGraph.FailNext("GET", path, fault, 1, 1);
        before = Sent("GET", path).size();
        EXPECT_EQ(load(true), plain);
        EXPECT_EQ(Sent("GET", path).size(), before + 5);

        // It fails both times: the load ends with the error, after the first page.
        FGraph.FailNext("GET", path, fault, 2, 1);
        const auto failed = load(true);
        EXPECT_FALSE(failed.first.isEmpty());
        EXPECT_EQ(failed.second, plain.second.mid(0, 2));
    }
}

TEST_F(GraphMailObjectsNet, assignmentsMadeBeforeTheBodyIsFetchedAreStillStored) {
    const QString id = FGraph.AddMailMessage(FInbox, OCMime("Old"));
    FGraph.SetMailBody(id, QStringLiteral("server body"));
    FClient->LoadMailMessages(FInbox);
    TOCMailMessage* m = FClient->GetMailMessage(0);
    // Both values are set on a summary. The fetch started by BodyContent() brings the server's old
    // subject and read state along, and must fill in the body without overwriting either
    // assignment.
    m->SetSubject(QStringLiteral("New"));
    m->SetIsRead(true);
    EXPECT_EQ(m->BodyContent(), u"server body");
    EXPECT_EQ(m->Subject(), u"New");
    EXPECT_TRUE(m->IsRead());
    m->Store();
    const auto patches = Sent("PATCH", "/v1.0/me/messages/");
    ASSERT_EQ(patches.size(), 1u);
    const QJsonObject body = BodyOf(patches[0]);
    // The patch holds the two assigned fields and not the body that was merely read. QJsonObject
    // gives its keys in sorted order, so the expected list is sorted as well.
    EXPECT_EQ(body.keys(), (QStringList{"isRead", "subject"}));
    EXPECT_EQ(FGraph.FindMailMessage(id).Subject, u"New");
    // A successful Store empties the change set, so the same fields are not sent again by the next
    // one.
    EXPECT_EQ(m->ChangedFields(), 0);
}

TEST_F(GraphMailObjectsNet, aDeltaQueryFromNoTokenListsAllThenOnlyTheChanges) {
    const QString a = FGraph.AddMailMessage(FInbox, OCMime("A"));
    FGraph.AddMailMessage(FInbox, OCMime("B"));
    // An empty token starts the query from nothing, which lists both messages and returns the
    // token that marks this state.
    const QString token = FClient->LoadMailMessagesSync(FInbox, QString());
    EXPECT_FALSE(token.isEmpty());
    EXPECT_EQ(FClient->MailMessagesCount(), 2);
    EXPECT_EQ(FClient->GetMailMessage(0)->Size(), 0) << "delta entries carry no size";
    FGraph.SetMailRead(a, true);
    const QString next = FClient->LoadMailMessagesSync(FInbox, token);
    // The cache now holds the changes alone: B, unchanged since the token, is gone from the list,
    // so the count is 1 and not 2.
    ASSERT_EQ(FClient->MailMessagesCount(), 1);
    EXPECT_EQ(FClient->GetMailMessage(0)->ID(), a);
    EXPECT_TRUE(FClient->GetMailMessage(0)->IsRead());
    EXPECT_FALSE(next.isEmpty());
    // Nothing changed since: the answer's delta link is the one asked; it
    // ends the query with the same token after one request, no error.
    const size_t before = FGraph.Requests().size();
    // The caller gets back the token it passed in. A loop that followed the delta link for as long
    // as there was one would not end here, hence the check for one request.
    EXPECT_EQ(FClient->LoadMailMessagesSync(FInbox, next), next);
    EXPECT_EQ(FClient->MailMessagesCount(), 0);
    EXPECT_EQ(FGraph.Requests().size(), before + 1);
    // "*" only takes the newest token.
    FGraph.AddMailMessage(FInbox, OCMime("C"));
    EXPECT_FALSE(FClient->LoadMailMessagesSync(FInbox, QStringLiteral("*")).isEmpty());
    // C arrived before this call, yet it is not listed: a caller starting from "*" accepts that
    // existing messages stay unreported.
    EXPECT_EQ(FClient->MailMessagesCount(), 0);
}

// The pass for a token only asks what the delta query from no token in its
// info form asks, page by page, and ends with a token as good as its: the
// messages are neither built nor handed to the arrival handler.
TEST_F(GraphMailObjectsNet, aTokenOnlyPassAsksWhatTheInfoDeltaAsksAndBuildsNothing) {
    // Three messages at two a page need a second request, so the comparison below covers following
    // the page links as well as the first question.
    FGraph.SetPageSize(2);
    for (const char* subject : {"A", "B", "C"}) FGraph.AddMailMessage(FInbox, OCMime(subject));
    // The Graph requests from From on (a sign-in before them left out),
    // the first one with its query.
    const auto targets = [&](size_t From) {
        QByteArrayList list;
        const auto all = FGraph.Requests();
        for (size_t i = From; i < all.size(); ++i) {
            if (!all[i].Path().startsWith("/v1.0/")) continue;
            // The list is still empty while the first entry is put together, so that entry alone
            // gets its query. It shows which form of listing was asked; the following pages are
            // compared by method and path.
            list.append(all[i].Method + ' ' + all[i].Path() + (list.isEmpty() ? '?' + all[i].Query() : QByteArray()));
        }
        return list;
    };
    size_t start = FGraph.Requests().size();
    const QString info = FClient->LoadMailMessagesSync(FInbox, QString(), false, true);
    const QByteArrayList infoAsked = targets(start);
    EXPECT_EQ(FClient->MailMessagesCount(), 3);

    qsizetype handed = 0;
    FClient->FOnItemReceived = [&](TOutlookCom&, TOCMailMessage&, qsizetype) { ++handed; };
    start = FGraph.Requests().size();
    // The handler is set for this call so that a message built and handed over, but not kept in
    // the cache, would be noticed too.
    const QString token = FClient->LoadMailMessagesSyncToken(FInbox);
    FClient->FOnItemReceived = nullptr;
    EXPECT_EQ(targets(start), infoAsked);
    EXPECT_GT(infoAsked.size(), 1) << "the listing came in pages";
    // The three messages of the listing before are gone from the cache after the pass, so pointers
    // taken from it must not be used afterwards.
    EXPECT_EQ(FClient->MailMessagesCount(), 0);
    EXPECT_EQ(handed, 0);
    ASSERT_FALSE(token.isEmpty());

    // Both tokens carry a later change, and the pass leaves the client as
    // it was: the next listing builds its messages again.
    FGraph.AddMailMessage(FInbox, OCMime("D"));
    // Both tokens were taken before D was added. Each must therefore report D and nothing else,
    // which shows that the cheaper pass ends at the same point as the full listing.
    for (const QString& from : {info, token}) {
        FClient->LoadMailMessagesSync(FInbox, from);
        ASSERT_EQ(FClient->MailMessagesCount(), 1) << from.toStdString();
        EXPECT_EQ(FClient->GetMailMessage(0)->Subject(), u"D");
    }
}

TEST_F(GraphMailObjectsNet, aMessageIsReadIntoItsFirstCachedCopy) {
    const QString id = FGraph.AddMailMessage(FInbox, OCMime("Twice"));
    TOCMailMessage* first = FClient->NewMailMessage(QString());
    TOCMailMessage* second = FClient->NewMailMessage(QString());
    // Setting the id field by hand gives two cached messages for one server message, a state the
    // lookup by id has to cope with.
    first->FID = second->FID = id;
    // The first match in cache order is filled and returned. The second copy keeps its empty
    // subject, and no third entry is added.
    EXPECT_EQ(FClient->LoadMailMessage(id, false), first);
    EXPECT_EQ(first->Subject(), u"Twice");
    EXPECT_TRUE(second->Subject().isEmpty());
    EXPECT_EQ(FClient->MailMessagesCount(), 2);
    EXPECT_FALSE(first->IsFullyLoaded());
    EXPECT_EQ(Error([&] { FClient->LoadMailMessage(QStringLiteral("gone"), true); }),
              u"The specified object was not found in the store.");
    // A copy read by id is one GET; without an id there is nothing to reload.
    EXPECT_EQ(Error([&] { FClient->NewMailMessage(QString())->ReloadMessage(); }),
              u"Can not reload just created message");
}

TEST_F(GraphMailObjectsNet, deletingByIdSendsOneRequestAndDropsEveryCachedCopy) {
    const QString id = FGraph.AddMailMessage(FInbox, OCMime("Del"));
    // The matching copies stand on both sides of another message, so a removal that stops after
    // the first match or skips an entry while deleting would leave the wrong count.
    FClient->NewMailMessage(QString())->FID = id;
    FClient->NewMailMessage(QString())->FID = QStringLiteral("other");
    FClient->NewMailMessage(QString())->FID = id;
    FClient->DeleteMailMessageByID(id);
    EXPECT_EQ(Sent("DELETE", "/v1.0/me/messages/").size(), 1u);
    ASSERT_EQ(FClient->MailMessagesCount(), 1);
    EXPECT_EQ(FClient->GetMailMessage(0)->ID(), u"other");
    EXPECT_TRUE(FGraph.FindMailMessage(id).ID.isEmpty());
    // A failing delete leaves the cache alone.
    EXPECT_FALSE(Error([&] { FClient->DeleteMailMessageByID(QStringLiteral("other")); }).isEmpty());
    EXPECT_EQ(FClient->MailMessagesCount(), 1);
    // With true the message is dropped from the cache without asking the server; the same delete
    // by id has just failed for it.
    FClient->DeleteMailMessage(FClient->GetMailMessage(0), true);
    EXPECT_EQ(FClient->MailMessagesCount(), 0);
}

TEST_F(GraphMailObjectsNet, movesAndCopiesGiveTheNewIdsFromTheLocation) {
    const QString drafts = FGraph.MailFolderID(QStringLiteral("drafts"));
    const QString id = FGraph.AddMailMessage(FInbox, OCMime("Move"));
    // A move gives the message a new id. The old one must not be used afterwards, so the next call
    // works with the returned value.
    const QString moved = FClient->MoveMailMessageByID(id, drafts);
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(FGraph.FindMailMessage(moved).FolderID, drafts);
    const QString copied = FClient->CopyMailMessageByID(moved, FInbox);
    EXPECT_EQ(FGraph.FindMailMessage(copied).FolderID, FInbox);

    TOCMailMessage* m = FClient->LoadMailMessage(copied, true);
    // The entry id is filled in by hand to make its clearing visible: it belongs to the message at
    // its old place and would be stale after the move.
    m->FEntryIDBase64 = QStringLiteral("AAEC");
    FClient->MoveMailMessage(*m, drafts);
    EXPECT_NE(m->ID(), copied);
    EXPECT_EQ(m->ParentFolderID(), drafts);
    EXPECT_TRUE(m->EntryIDBase64().isEmpty());
    const size_t posts = Sent("POST", "/v1.0/me/messages/").size();
    // The message already knows drafts as its parent after the first move, so the second is
    // recognized as no change from the cached state.
    FClient->MoveMailMessage(*m, drafts);
    EXPECT_EQ(Sent("POST", "/v1.0/me/messages/").size(), posts) << "already there: nothing sent";
    TOCMailMessage* copy = FClient->CopyMailMessage(*m, QString());
    ASSERT_NE(copy, nullptr);
    // The copy comes back as a summary; its body is not fetched until something needs it.
    EXPECT_FALSE(copy->IsFullyLoaded());
    // An empty destination is sent as the well-known name of the root folder, not as an empty id.
    EXPECT_EQ(BodyOf(Sent("POST", "/v1.0/me/messages/").back()).value("destinationId").toString(), u"msgfolderroot");

    FGraph.SetOmitLocation(true);
    // Without a Location header the copy itself still succeeds, but its id is unknown. The caller
    // gets an empty string and no error, so it has to check before using the result as an id.
    EXPECT_TRUE(FClient->CopyMailMessageByID(m->ID(), FInbox).isEmpty());
}

TEST_F(GraphMailObjectsNet, patchesByIdSendTheProgramsOwnBodyAndNothingWhenEmpty) {
    const QString id = FGraph.AddMailMessage(FInbox, OCMime("Patch"));
    // An empty object means there is nothing to change and an empty id means there is nothing to
    // change it on; both calls return without a request.
    FClient->StoreMailMessageByID(id, QJsonObject());
    FClient->StoreMailMessageByID(QString(), QJsonObject{{"isRead", true}});
    EXPECT_TRUE(Sent("PATCH", "/").empty());
    FClient->StoreMailMessageByID(id, QJsonObject{{"isRead", true}});
    EXPECT_TRUE(FGraph.FindMailMessage(id).IsRead);
    QBuffer mime;
    mime.open(QIODevice::ReadWrite);
    FClient->LoadMIME(id, mime);
    EXPECT_EQ(mime.data(), OCMime("Patch"));
    EXPECT_FALSE(FLog.contains(QStringLiteral("Message-ID: <Patch"))) << "the MIME source stays out of the log";
    const size_t gets = FGraph.Requests().size();
    // An empty id is ignored here too: no request, no error. The count covers requests of every
    // kind, so it would also catch one with a broken path.
    FClient->LoadMIME(QString(), mime);
    EXPECT_EQ(FGraph.Requests().size(), gets);
}

TEST_F(GraphMailObjectsNet, theSearchPagesByTwentyFiveAndMapsIdsToTheMailForm) {
    QStringList hits;
    for (int i = 0; i < 60; ++i) hits.append(QStringLiteral("hit%1").arg(i));
    // This hit holds both characters that the mail form replaces.
    hits[7] = QStringLiteral("AA+b/c=");
    FGraph.SetSearchHits(hits);
    const QStringList ids = FClient->MailSearch(QStringLiteral("quarterly \"report\"")).split(u',');
    ASSERT_EQ(ids.size(), 60);
    EXPECT_EQ(ids[0], u"hit0");
    // Here "+" becomes "_" and "/" becomes "-", while "=" stays. This is the other way round from
    // the common URL-safe base64 alphabet, so a standard encoder can not stand in for the mapping.
    EXPECT_EQ(ids[7], u"AA_b-c=");
    EXPECT_EQ(ids[59], u"hit59");
    const auto posts = Sent("POST", "/v1.0/search/query");
    // Sixty hits at 25 a page take three requests, starting at 0, 25 and 50; the last one brings
    // ten.
    ASSERT_EQ(posts.size(), 3u);
    int expectedFrom = 0;
    for (const HttpRequest& r : posts) {
        const QJsonObject q = BodyOf(r).value("requests").toArray().at(0).toObject();
        EXPECT_EQ(q.value("from").toInt(), expectedFrom);
        EXPECT_EQ(q.value("size").toInt(), 25);
        EXPECT_EQ(q.value("query").toObject().value("queryString").toString(), u"quarterly \"report\"");
        expectedFrom += 25;
    }
    // Endless "more" with empty pages ends.
    FGraph.SetSearchHits({QStringLiteral("only")}, true);
    EXPECT_EQ(FClient->MailSearch(QStringLiteral("x")), u"only");
    FGraph.SetSearchPersonalAccount(true);
    EXPECT_EQ(Error([&] { FClient->MailSearch(QStringLiteral("x")); }),
              u"This feature is not available for personal Microsoft accounts (only works on work or school "
              u"accounts).");
}

TEST_F(GraphMailObjectsNet, aCancelFromAnotherThreadEndsTheSearchBeforeTheNextPage) {
    QStringList hits;
    for (int i = 0; i < 60; ++i) hits.append(QStringLiteral("h%1").arg(i));
    FGraph.SetSearchHits(hits);
    // The hook runs in the server's thread while the second page is asked.
    FGraph.SetSearchHook([this](int From) {
        // Offset 25 is the second page, so the cancel arrives when one page is complete and
        // another is being answered.
        if (From == 25) FClient->CancelProgress();
    });
    QString result;
    const QString error = Error([&] { result = FClient->MailSearch(QStringLiteral("x")); });
    // The cancel races with the answer under way, so the search may end quietly or with
    // "Cancelled". What is fixed is that no third request follows, which limits the result to two
    // pages of 25.
    EXPECT_TRUE(error.isEmpty() || error == u"Cancelled") << error.toStdString();
    EXPECT_EQ(Sent("POST", "/v1.0/search/query").size(), 2u);
    EXPECT_LE(result.split(u',', Qt::SkipEmptyParts).size(), 50);
    FGraph.SetSearchHook({});
}

// --- Folders --------------------------------------------------------------------

TEST_F(GraphMailObjectsNet, theTreeLoadsEachFolderOnceAfterItsParentAndSkipsAbsentWellKnownOnes) {
    // With the archive folder gone, the request for it by its well-known name fails as not found.
    // The load has to take that as an absent folder and go on.
    FGraph.RemoveMailFolder(FGraph.MailFolderID(QStringLiteral("archive")));
    const QString sub = FGraph.AddMailFolder(QStringLiteral("Sub"), FInbox);
    FGraph.AddMailFolder(QStringLiteral("Deep"), sub);
    const QString projects = FGraph.AddMailFolder(QStringLiteral("Projects"), QString());
    FGraph.AddMailFolder(QStringLiteral("P1"), projects);
    FClient->LoadMailFolders(QString(), true, true);
    // Collecting the ids in cache order checks two rules in one pass: no folder appears twice, and
    // a parent that is cached stands before its children. Callers can thus build a tree in a
    // single run through the list.
    QSet<QString> seen;
    for (qsizetype i = 0; i < FClient->MailFoldersCount(); ++i) {
        const TOCMailFolder* f = FClient->GetMailFolder(i);
        EXPECT_FALSE(seen.contains(f->ID())) << f->DisplayName().toStdString();
        seen.insert(f->ID());
        if (const TOCMailFolder* parent = f->ParentFolder())
            EXPECT_TRUE(seen.contains(parent->ID())) << "after its parent: " << f->DisplayName().toStdString();
    }
    // Every server folder but the root is cached.
    EXPECT_EQ(seen.size(), qsizetype(FGraph.MailFolders().size()) - 1);
    EXPECT_EQ(FClient->GetMailFolder(0)->FolderType(), ocmftInbox);
    EXPECT_EQ(FClient->GetMailFolder(1)->DisplayName(), u"Sub");
    EXPECT_EQ(FClient->GetMailFolder(2)->DisplayName(), u"Deep");
    // The level counts cached ancestors: the inbox is 0, Sub 1 and Deep 2.
    EXPECT_EQ(FClient->GetMailFolder(2)->Level(), 2);
    // The well-known folders are also children of the root: typed and kept in place.
    TOCMailFolder* drafts = FClient->GetMailFolder(FGraph.MailFolderID(QStringLiteral("drafts")));
    ASSERT_NE(drafts, nullptr);
    EXPECT_EQ(drafts->FolderType(), ocmftDrafts);
    EXPECT_TRUE(drafts->ParentFolderID().isEmpty()) << "the root is not cached";
    EXPECT_EQ(drafts->Level(), 0);
    const auto absent = Sent("GET", "/v1.0/me/mailFolders/archive");
    // The absent folder was asked for once: the not-found answer is neither repeated nor a reason
    // to stop.
    EXPECT_EQ(absent.size(), 1u);
    TOCMailFolder* p1 = FClient->GetMailFolder(FClient->MailFoldersCount() - 1);
    EXPECT_EQ(p1->DisplayName(), u"P1");
    EXPECT_EQ(p1->ParentFolderID(), projects);
    EXPECT_EQ(p1->Level(), 1);

    // A second load refreshes in place.
    const qsizetype count = FClient->MailFoldersCount();
    const TOCMailFolder* firstBefore = FClient->GetMailFolder(0);
    // With false as the last argument the folders already cached are updated where they are. The
    // equal pointer below shows that references held by a caller survive such a refresh.
    FClient->LoadMailFolders(QString(), true, false);
    EXPECT_EQ(FClient->MailFoldersCount(), count);
    EXPECT_EQ(FClient->GetMailFolder(0), firstBefore);
}

TEST_F(GraphMailObjectsNet, aFolderListedTwiceIsCachedOnceAndItsSubtreeLoadedOnce) {
    const QString a = FGraph.AddMailFolder(QStringLiteral("A"), FInbox);
    FGraph.AddMailFolder(QStringLiteral("A1"), a);
    FGraph.AddMailFolder(QStringLiteral("B"), FInbox);
    // The server now lists A twice among the inbox's children. A second entry or a second walk
    // into A would show in the count of three or in the number of requests for A's children.
    FGraph.SetRepeatFirstChild(true);
    FClient->LoadMailFolders(FInbox, true, true);
    ASSERT_EQ(FClient->MailFoldersCount(), 3);
    EXPECT_EQ(FClient->GetMailFolder(0)->DisplayName(), u"A");
    EXPECT_EQ(FClient->GetMailFolder(1)->DisplayName(), u"A1");
    EXPECT_EQ(FClient->GetMailFolder(2)->DisplayName(), u"B");
    const QByteArray children = "/v1.0/me/mailFolders/" + QUrl::toPercentEncoding(a) + "/childFolders";
    EXPECT_EQ(Sent("GET", children).size(), 1u);
}

TEST_F(GraphMailObjectsNet, aFailingFolderRequestAbortsTheLoadAndKeepsWhatWasCached) {
    FGraph.AddMailFolder(QStringLiteral("Sub"), FInbox);
    // The well-known folders are loaded one after the other, so a failure at drafts stops the load
    // in the middle, with some folders already cached.
    FGraph.FailNext("GET", "/v1.0/me/mailFolders/drafts", MicrosoftGraphServer::Fault::ServerError);
    EXPECT_EQ(Error([&] { FClient->LoadMailFolders(QString(), true, true); }), u"Service unavailable");
    // The inbox, the junk folder and the inbox's child came before.
    ASSERT_EQ(FClient->MailFoldersCount(), 3);
    // Sub stands at index 1, directly behind the inbox and ahead of the junk folder: a child is
    // inserted after its parent and not appended at the end.
    EXPECT_EQ(FClient->GetMailFolder(1)->DisplayName(), u"Sub");
    FGraph.FailNext("GET", "/v1.0/me/mailFolders/", MicrosoftGraphServer::Fault::MalformedJSON);
    EXPECT_EQ(Error([&] { FClient->LoadMailFolders(FInbox, true, false); }), u"Invalid server response");
    EXPECT_EQ(FClient->MailFoldersCount(), 3);
    FGraph.FailNext("GET", "/v1.0/me/mailFolders/", MicrosoftGraphServer::Fault::BadGateway);
    // A folder that is not there gives a null result, but a gateway error must be raised.
    // Otherwise a passing outage would look like a missing folder.
    EXPECT_FALSE(Error([&] { FClient->LoadMailFolderByID(QStringLiteral("inbox")); }).isEmpty())
        << "a 502 page is no answer about the folder";
}

// A folder asked for ahead is read from that answer, a failure of it ends
// the read as the same failure asked directly would, and an answer that
// is not taken is dropped.
TEST_F(GraphMailObjectsNet, aFolderAskedForAheadIsAskedOnceAndItsFailureShows) {
    // This first load also gets the sign-in out of the way, so that the counts below measure the
    // requests for the folder.
    ASSERT_NE(FClient->LoadMailFolderByID(FInbox), nullptr); // signed in
    const QByteArray path = "/v1.0/me/mailFolders/" + QUrl::toPercentEncoding(FInbox);
    const size_t before = Sent("GET", path).size();
    const QString url = FClient->MailFolderURL(FInbox);

    FClient->AskAhead(url);
    TOCMailFolder* inbox = FClient->LoadMailFolderByID(FInbox);
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->FID, FInbox);
    // One request for the pair of calls: the load took the answer already asked for. A URL
    // differing from the one the load builds would not match, which is why it comes from
    // MailFolderURL.
    EXPECT_EQ(Sent("GET", path).size(), before + 1);

    FGraph.FailNext("GET", path, MicrosoftGraphServer::Fault::ServerError);
    FClient->AskAhead(url);
    // The injected fault is used up by the request made ahead. A load that silently asked again
    // would therefore succeed here, and the expected error proves that it did not.
    EXPECT_EQ(Error([&] { FClient->LoadMailFolderByID(FInbox); }), u"Service unavailable");
    EXPECT_EQ(Sent("GET", path).size(), before + 2) << "the failure is not asked for again";

    FGraph.FailNext("GET", path, MicrosoftGraphServer::Fault::MalformedJSON);
    FClient->AskAhead(url);
    EXPECT_EQ(Error([&] { FClient->LoadMailFolderByID(FInbox); }), u"Invalid server response");

    FClient->AskAhead(url);
    FClient->DropAskedAhead();
    const size_t dropped = Sent("GET", path).size();
    // The load after the drop asks the server itself and still fills the folder object already
    // cached, so the cache keeps its single entry.
    EXPECT_EQ(FClient->LoadMailFolderByID(FInbox), inbox);
    EXPECT_EQ(Sent("GET", path).size(), dropped + 1) << "a dropped answer is not taken";
    EXPECT_EQ(FClient->MailFoldersCount(), 1);
}

TEST_F(GraphMailObjectsNet, aFolderAskedForByItsWellKnownNameKeepsItsType) {
    // The capital letter is deliberate: the well-known name is recognized regardless of case.
    TOCMailFolder* inbox = FClient->LoadMailFolderByID(QStringLiteral("Inbox"));
    ASSERT_NE(inbox, nullptr);
    EXPECT_EQ(inbox->FolderType(), ocmftInbox);
    // Asked for by its real id, the folder is found in the cache and refreshed. The request no
    // longer carries the well-known name, so the type learned earlier has to be kept.
    EXPECT_EQ(FClient->LoadMailFolderByID(FInbox), inbox);
    EXPECT_EQ(inbox->FolderType(), ocmftInbox);
    EXPECT_EQ(FClient->MailFoldersCount(), 1);
    // A folder that the server does not have gives null without an error and leaves no entry
    // behind.
    EXPECT_EQ(FClient->LoadMailFolderByID(QStringLiteral("clutter")), nullptr);
    EXPECT_EQ(FClient->MailFoldersCount(), 1);
}

TEST_F(GraphMailObjectsNet, foldersAreChangedOnlyWhenTheChangeIsReal) {
    const QString top = FGraph.AddMailFolder(QStringLiteral("Top"), QString());
    FClient->LoadMailFolders(QString(), false, true);
    TOCMailFolder* folder = FClient->GetMailFolder(top);
    ASSERT_NE(folder, nullptr);
    // The folder is already at the top level, which an empty parent id stands for, and the rename
    // below repeats the current name. Neither is a change, so neither reaches the server.
    FClient->MoveMailFolder(*folder, QString());
    FClient->RenameMailFolder(*folder, QStringLiteral("Top"));
    EXPECT_TRUE(Sent("POST", "/v1.0/me/mailFolders/").empty());
    EXPECT_TRUE(Sent("PATCH", "/").empty());
    // Names are compared with regard to case, so going from "Top" to "TOP" counts as a real
    // rename.
    FClient->RenameMailFolder(*folder, QStringLiteral("TOP"));
    ASSERT_EQ(Sent("PATCH", "/v1.0/me/mailFolders/").size(), 1u);
    EXPECT_EQ(folder->DisplayName(), u"TOP");
    FClient->MoveMailFolder(*folder, FInbox);
    EXPECT_EQ(folder->ParentFolderID(), FInbox);
    // The level follows the move: 0 at the top, 1 under the inbox.
    EXPECT_EQ(folder->Level(), 1);
}

TEST_F(GraphMailObjectsNet, newFoldersFollowTheirParentAndCopiesBringTheirSubtree) {
    const QString a = FGraph.AddMailFolder(QStringLiteral("A"), FInbox);
    FGraph.AddMailFolder(QStringLiteral("A1"), a);
    FClient->LoadMailFolders(QString(), true, true);
    const qsizetype inboxAt = 0;
    ASSERT_EQ(FClient->GetMailFolder(inboxAt)->ID(), FInbox);
    TOCMailFolder* created = FClient->CreateMailFolder(QStringLiteral("New"), FInbox);
    ASSERT_NE(created, nullptr);
    // The new folder goes directly behind its parent and so ahead of A, which was cached there
    // before.
    EXPECT_EQ(FClient->GetMailFolder(inboxAt + 1), created);
    EXPECT_EQ(created->ParentFolderID(), FInbox);

    TOCMailFolder* source = FClient->GetMailFolder(a);
    // Copying to the parent the folder already has is refused with a null result instead of an
    // error, so the caller has to check the pointer.
    EXPECT_EQ(FClient->CopyMailFolder(*source, FInbox), nullptr) << "already under that parent";
    const qsizetype before = FClient->MailFoldersCount();
    TOCMailFolder* copy = FClient->CopyMailFolder(*source, QString());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->DisplayName(), u"A");
    // The copy counts for two, since its child A1 is loaded along with it. Both stand at the end
    // of the list, the child last.
    EXPECT_EQ(FClient->MailFoldersCount(), before + 2);
    const TOCMailFolder* child = FClient->GetMailFolder(FClient->MailFoldersCount() - 1);
    EXPECT_EQ(child->DisplayName(), u"A1");
    EXPECT_EQ(child->ParentFolder(), copy);

    // Only the cache: the subtree goes, nothing is sent.
    const size_t deletes = Sent("DELETE", "/").size();
    // With true the folder is taken out of the cache alone, and A1 goes with it. The server still
    // has both afterwards.
    FClient->DeleteMailFolder(FClient->GetMailFolder(a), true);
    EXPECT_EQ(Sent("DELETE", "/").size(), deletes);
    EXPECT_EQ(FClient->GetMailFolder(a), nullptr);
    EXPECT_EQ(FClient->MailFoldersCount(), before + 2 - 2);
    FClient->DeleteMailFolderByID(copy->ID());
    // Deleting by id sends one request for the copy, and its cached child goes too. Before plus
    // two copies, minus two originals, minus two copies leaves before - 2.
    EXPECT_EQ(FClient->MailFoldersCount(), before - 2);
    EXPECT_EQ(Sent("DELETE", "/v1.0/me/mailFolders/").size(), 1u);
}

// --- Attachments, storing and sending ----------------------------------------------

TEST_F(GraphMailObjectsNet, attachmentsUpToThreeMebibytesGoInOneRequestAndLargerOnesThroughASession) {
    TOCMailMessage* m = StoredMessage();
    // The two sizes lie on either side of the limit: 3 * 1048576 = 3145728 bytes still go in a
    // single request, one byte more needs an upload session.
    for (const qint64 size : {qint64(3145728), qint64(3145729)}) {
        const QByteArray data = OCPattern(size);
        QBuffer stream;
        stream.setData(data);
        stream.open(QIODevice::ReadOnly);
        TOCAttachment* a = m->UploadAttachment(stream, QStringLiteral("f%1.bin").arg(size));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->Size(), size);
        EXPECT_EQ(a->Name(), QStringLiteral("f%1.bin").arg(size));
        const auto server = FGraph.Attachments(m->ID());
        EXPECT_EQ(server.back().Content, data);
    }
    const auto posts = Sent("POST", "/v1.0/me/messages/");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_TRUE(posts[0].Path().endsWith("/attachments"));
    EXPECT_TRUE(posts[1].Path().endsWith("/attachments/createUploadSession"));
    EXPECT_EQ(BodyOf(posts[1]).value("attachmentItem").toObject().value("size").toInteger(), 3145729);
    // The larger file is over the limit for a session but below the chunk size of 4194304 bytes,
    // so one upload request carries it whole.
    EXPECT_EQ(FGraph.UploadRequests().size(), 1u);
    EXPECT_EQ(m->AttachmentsCount(), 2);
    // The content, the upload address and the token stay out of the log.
    EXPECT_FALSE(FLog.contains(QStringLiteral("s3cr3t")));
    // Forty base64 characters stand for the first 30 bytes. Those are the same for a pattern of
    // any greater length, so this short sample detects the content of both uploads.
    EXPECT_FALSE(FLog.contains(QString::fromLatin1(OCPattern(300).toBase64().left(40))));
    EXPECT_FALSE(FLog.contains(FClient->AccessToken()));
}

TEST_F(GraphMailObjectsNet, aLargeUploadGoesInFourMebibyteChunksWithoutBearerAndEndsAtTheStatusAddress) {
    TOCMailMessage* m = StoredMessage();
    // At 4194304 bytes a chunk this makes two full chunks and a last one of 10000000 - 8388608 =
    // 1611392 bytes. The end of a Content-Range is inclusive, hence 4194303 for the first.
    const QByteArray data = OCPattern(10000000);
    QBuffer stream;
    stream.setData(data);
    stream.open(QIODevice::ReadOnly);
    TOCAttachment* a = m->UploadAttachment(stream, QStringLiteral("big.bin"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Size(), 10000000);
    const auto puts = FGraph.UploadRequests();
    ASSERT_EQ(puts.size(), 3u);
    const char* const ranges[] = {"bytes 0-4194303/10000000", "bytes 4194304-8388607/10000000",
                                  "bytes 8388608-9999999/10000000"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(puts[i].Method, "PUT");
        EXPECT_EQ(puts[i].Header("Content-Range"), ranges[i]);
        // The upload address is used without the access token, while the request to the status
        // address afterwards goes to Graph and does carry it.
        EXPECT_TRUE(puts[i].Header("Authorization").isEmpty());
        EXPECT_EQ(puts[i].Header("Content-Type"), "application/octet-stream");
    }
    // The status address writes the message id in parentheses and quotes, which tells this request
    // apart from the ordinary ones under "/v1.0/me/messages/".
    const auto status = Sent("GET", "/v1.0/me/messages('");
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(status[0].Header("Authorization").startsWith("Bearer "));
    EXPECT_EQ(FGraph.Attachments(m->ID()).back().Content, data);
    EXPECT_EQ(a->ID(), FGraph.Attachments(m->ID()).back().ID);
}

TEST_F(GraphMailObjectsNet, aCancelDuringAnUploadEndsItWithoutAResult) {
    TOCMailMessage* m = StoredMessage();
    QBuffer stream;
    stream.setData(OCPattern(10000000));
    stream.open(QIODevice::ReadOnly);
    // Another thread's cancel, as the progress of the second chunk reports.
    FClient->API().OnProgress = [this](qint64 Done, qint64) {
        // The first chunk ends at 4194304, below the threshold, so the cancel falls into the
        // second. Joining the thread makes sure the cancel is done before the callback returns,
        // and returning true leaves the stopping to that cancel.
        if (Done > 5000000) std::thread([this] { FClient->CancelProgress(); }).join();
        return true;
    };
    // The pointer starts with a value that is not null, so the check for null below shows that the
    // call returned normally and gave no attachment.
    TOCAttachment* a = reinterpret_cast<TOCAttachment*>(1);
    EXPECT_TRUE(Error([&] { a = m->UploadAttachment(stream, QStringLiteral("c.bin")); }).isEmpty());
    EXPECT_EQ(a, nullptr);
    EXPECT_LE(FGraph.UploadRequests().size(), 2u);
    // A cancelled upload must not go on to ask for the finished attachment.
    EXPECT_TRUE(Sent("GET", "/v1.0/me/messages('").empty());
    EXPECT_EQ(m->AttachmentsCount(), 0);
    // The callback is taken off again before the test ends, since it refers to the test object.
    FClient->API().OnProgress = nullptr;
}

TEST_F(GraphMailObjectsNet, sessionsThatDoNotMoveOnOrPointElsewhereEndWithAnInvalidResponse) {
    using Form = MicrosoftGraphServer::RangeForm;
    TOCMailMessage* m = StoredMessage();
    // Five million bytes need two chunks, so the server's next range, given after the first one,
    // decides how the upload goes on.
    const QByteArray data = OCPattern(5000000);
    auto upload = [&] {
        // A new stream for each run starts at position 0; one left over from a failed upload could
        // stand in the middle.
        QBuffer stream;
        stream.setData(data);
        stream.open(QIODevice::ReadOnly);
        return Error([&] { m->UploadAttachment(stream, QStringLiteral("x.bin")); });
    };
    struct Case {
        const char* Name;
        std::function<void()> Arrange;
    };
    // The cases run in this order on one server and its switches persist, so later entries undo
    // earlier ones: the fourth returns the range form to Open, and the fifth brings the upload
    // address back.
    const Case cases[] = {
        {"the same range again", [&] { FGraph.SetUploadRangeForm(Form::Repeat); }},
        {"a range beyond the stream", [&] { FGraph.SetUploadRangeForm(Form::Beyond); }},
        {"no range", [&] { FGraph.SetUploadRangeForm(Form::Empty); }},
        {"no upload address",
         [&] {
             FGraph.SetUploadRangeForm(Form::Open);
             FGraph.SetUploadURLMissing(true);
         }},
        {"a status address on another host",
         [&] {
             FGraph.SetUploadURLMissing(false);
             // The path looks like a proper status address, but the host is the upload server's.
             // Asking there would hand the access token to a host other than Graph, so the answer
             // has to be rejected.
             FGraph.SetUploadStatusURL(FGraph.UploadServerURL() + QStringLiteral("/v1.0/me/messages('a')/attachments('b')"));
         }},
    };
    for (const Case& c : cases) {
        c.Arrange();
        const size_t before = FGraph.UploadRequests().size();
        EXPECT_EQ(upload(), u"Invalid server response") << c.Name;
        // The limit shows that a session repeating the same range ends instead of sending the same
        // chunk without end.
        EXPECT_LE(FGraph.UploadRequests().size() - before, 2u) << c.Name;
    }
    for (const HttpRequest& r : FGraph.UploadRequests()) EXPECT_TRUE(r.Header("Authorization").isEmpty());
    EXPECT_EQ(m->AttachmentsCount(), 0);
}

TEST_F(GraphMailObjectsNet, aBoundedRangeLimitsTheChunk) {
    // The first range the server asks for ends at byte 5, which is inclusive, so the first chunk
    // has six bytes.
    FGraph.SetUploadRangeForm(MicrosoftGraphServer::RangeForm::Bounded, 5);
    TOCMailMessage* m = StoredMessage();
    // This size is 72 bytes above the limit for a single request, so a session is used, and the
    // 3145794 bytes left after the first chunk still fit in one.
    const QByteArray data = OCPattern(3145800);
    QBuffer stream;
    stream.setData(data);
    stream.open(QIODevice::ReadOnly);
    ASSERT_NE(m->UploadAttachment(stream, QStringLiteral("r.bin")), nullptr);
    const auto puts = FGraph.UploadRequests();
    ASSERT_EQ(puts.size(), 2u);
    EXPECT_EQ(puts[0].Header("Content-Range"), "bytes 0-5/3145800");
    EXPECT_EQ(puts[1].Header("Content-Range"), "bytes 6-3145799/3145800");
    EXPECT_EQ(FGraph.Attachments(m->ID()).back().Content, data);
}

TEST_F(GraphMailObjectsNet, theListingHoldsFileAttachmentsOnlyAndDownloadsAndDeletesFollowTheStatus) {
    TOCMailMessage* m = StoredMessage();
    FGraph.AddAttachment(m->ID(), QStringLiteral("a.txt"), "alpha");
    // The last argument makes this an attached item and not a file. It stands between the two
    // files, so index 1 would give it away if the listing kept it.
    FGraph.AddAttachment(m->ID(), QStringLiteral("forwarded"), "item", true);
    FGraph.AddAttachment(m->ID(), QStringLiteral("b.txt"), "bravo!");
    m->LoadAttachments();
    ASSERT_EQ(m->AttachmentsCount(), 2);
    EXPECT_EQ(m->GetAttachments(0)->Name(), u"a.txt");
    EXPECT_EQ(m->GetAttachments(1)->Size(), 6);
    const auto listing = Sent("GET", "/v1.0/me/messages/");
    EXPECT_TRUE(listing.back().Query().contains("$select=contentType,lastModifiedDateTime,id,isInline,name,size"));

    QBuffer out;
    out.open(QIODevice::ReadWrite);
    m->DownloadAttachment(m->GetAttachments(1), &out);
    EXPECT_EQ(out.data(), "bravo!");
    EXPECT_FALSE(FLog.contains(QStringLiteral("bravo!"))) << "the content stays out of the log";
    // The server now sends two bytes fewer than announced: four of "bravo!" arrive. They are
    // written to the stream before the shortfall raises the error, so after a failure the caller's
    // stream may hold part of the content.
    FGraph.SetAttachmentDownloadShortBy(2);
    QBuffer part;
    part.open(QIODevice::ReadWrite);
    EXPECT_FALSE(Error([&] { m->DownloadAttachment(m->GetAttachments(1), &part); }).isEmpty());
    EXPECT_EQ(part.data(), "brav");
    EXPECT_EQ(Error([&] { m->DownloadAttachment(nullptr, &part); }), u"Attachment can not be nil");
    EXPECT_EQ(Error([&] { m->DownloadAttachment(m->GetAttachments(0), nullptr); }), u"Download stream can not be nil");
    EXPECT_EQ(Error([&] { m->DeleteAttachment(nullptr); }), u"Attachment can not be nil");

    FGraph.SetAttachmentDeleteStatus(200);
    // A 200 raises no error and leaves the entry in place, so a caller learns of the removal from
    // the count and not from an exception.
    m->DeleteAttachment(m->GetAttachments(0));
    EXPECT_EQ(m->AttachmentsCount(), 2) << "only a 204 removes it";
    FGraph.SetAttachmentDeleteStatus(204);
    m->DeleteAttachment(m->GetAttachments(1));
    ASSERT_EQ(m->AttachmentsCount(), 1);
    EXPECT_EQ(m->GetAttachments(0)->Name(), u"a.txt");
    EXPECT_EQ(Error([&] { FClient->NewMailMessage(QString())->LoadAttachments(); }),
              u"Can not load attachments of just created message");
}

TEST_F(GraphMailObjectsNet, aNewMessageIsStoredIntoItsFolderAndKeepsItsHeaderLines) {
    TOCMailMessage* m = FClient->NewMailMessage(FInbox);
    m->SetSubject(QStringLiteral("Draft"));
    m->SetBodyContent(QStringLiteral("Hello"));
    m->ToRecipients().push_back({QStringLiteral("Bo"), QStringLiteral("bo@vexa.test")});
    // Two lines are set but one is sent. The reply must not shorten the message's own list to what
    // was sent, so both lines are expected after the store.
    m->InternetMessageHeaders() << "X-Tag: a" << "Subject: b";
    m->Store();
    const auto posts = Sent("POST", "/v1.0/me/mailFolders/");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].Path(), "/v1.0/me/mailFolders/" + QUrl::toPercentEncoding(FInbox) + "/messages");
    const QJsonObject body = BodyOf(posts[0]);
    EXPECT_EQ(body.value("internetMessageHeaders").toArray().size(), 1);
    EXPECT_EQ(body.value("toRecipients").toArray().size(), 1);
    // The id comes from the server's reply. It is what turns the next Store from a POST into a
    // PATCH.
    EXPECT_FALSE(m->ID().isEmpty());
    EXPECT_EQ(m->ChangedFields(), 0);
    EXPECT_EQ(m->InternetMessageHeaders(), (QStringList{"X-Tag: a", "Subject: b"}));
    EXPECT_EQ(FGraph.FindMailMessage(m->ID()).Subject, u"Draft");
    EXPECT_TRUE(m->IsFullyLoaded());

    // A failed store keeps the changes for the next one.
    m->SetSubject(QStringLiteral("Again"));
    FGraph.FailNext("PATCH", "/v1.0/me/messages/", MicrosoftGraphServer::Fault::ServerError);
    EXPECT_EQ(Error([&] { m->Store(); }), u"Service unavailable");
    // The change set is cleared after success alone, so calling Store again without setting
    // anything sends the subject once more.
    EXPECT_TRUE(m->IsChanged(mmfSubject));
    m->Store();
    EXPECT_EQ(FGraph.FindMailMessage(m->ID()).Subject, u"Again");

    // A reply that is no JSON object is a failure, not an emptied message.
    const QString id = m->ID();
    const QStringList headers = m->InternetMessageHeaders();
    m->SetSubject(QStringLiteral("Third"));
    FGraph.FailNext("PATCH", "/v1.0/me/messages/", MicrosoftGraphServer::Fault::MalformedJSON);
    EXPECT_EQ(Error([&] { m->Store(); }), u"Invalid server response");
    // The id, the subject, its change mark and the header lines are each checked, since taking
    // over an unreadable reply as an empty object would wipe them.
    EXPECT_EQ(m->ID(), id);
    EXPECT_EQ(m->Subject(), u"Third");
    EXPECT_TRUE(m->IsChanged(mmfSubject));
    EXPECT_EQ(m->InternetMessageHeaders(), headers);
    m->Store();
    EXPECT_EQ(FGraph.FindMailMessage(id).Subject, u"Third");
}

TEST_F(GraphMailObjectsNet, aStoredMessageIsSentByIdAndANewOneDirectly) {
    TOCMailMessage* stored = StoredMessage();
    // A message with an id is sent by that id: the server already has the content, so the request
    // has neither a body nor a content type.
    stored->Send();
    const auto sends = Sent("POST", "/v1.0/me/messages/");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_TRUE(sends[0].Path().endsWith("/send"));
    EXPECT_TRUE(sends[0].Body.isEmpty());
    EXPECT_TRUE(sends[0].Header("Content-Type").isEmpty());
    EXPECT_TRUE(FGraph.FindMailMessage(stored->ID()).Sent);

    TOCMailMessage* direct = FClient->NewMailMessage(QString());
    direct->SetSubject(QStringLiteral("Now"));
    direct->ToRecipients().push_back({QString(), QStringLiteral("cy@vexa.test")});
    // Without an id the whole message travels in the request, together with the wish to keep a
    // copy among the sent items.
    direct->Send();
    const auto mail = Sent("POST", "/v1.0/me/sendMail");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_TRUE(mail[0].Header("Content-Type").startsWith("application/json"));
    EXPECT_TRUE(BodyOf(mail[0]).value("saveToSentItems").toBool());
    ASSERT_EQ(FGraph.SentMail().size(), 1u);
    EXPECT_EQ(FGraph.SentMail()[0].value("subject").toString(), u"Now");
    // Sent, not re-read: the change set stays, the addresses are remembered.
    EXPECT_TRUE(direct->IsChanged(mmfSubject));
    // The recipients count as transmitted after the send, so the JSON for a next store leaves them
    // out even though the subject is still marked as changed.
    EXPECT_FALSE(direct->ToJSONText().contains(QLatin1String("toRecipients")));
    // Sending does not remove the message from the cache; it stays the last entry and the pointer
    // remains usable.
    EXPECT_EQ(FClient->GetMailMessage(FClient->MailMessagesCount() - 1), direct);
}

} // namespace
