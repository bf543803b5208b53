// The link tables and the export of new link rows into remote form.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/db/WriteTransaction.h"
#include "core/utils/Hashes.h"
#include "sync/davsync/WDLinks.h"

#include <QBuffer>

using namespace vexatest;

// Checks the link table by itself and in whole runs against the test server. One test drives a
// TWDLinkList in memory: adding rows, swapping addresses in a text for row numbers and back, and
// reading and writing its bytes. The run tests first seed pairings with AddPairs, then register a
// fake templates worker whose body starts the link threads, and look at the outcome after Run.
// Export turns local ids into remote ones in NoteLinks.csv on the server; import turns remote ids
// into local ones in the Links table.
TEST(WDLinkListTest, rowsAreAddedOnceAndTextsCarryRowNumbersOnTheServer) {
    TWDLinkList links(QStringLiteral("db.vexa"));
    const qint64 first = links.AddLink(QStringLiteral("7"), QStringLiteral("vexa://db.vexa/notes/1"), false);
    EXPECT_GT(first, 0);
    EXPECT_EQ(links.AddLink(QStringLiteral("7"), QStringLiteral("vexa://db.vexa/notes/1"), false), first);
    EXPECT_EQ(links.Count(), 1);
    // The same URL in another item is a row of its own.
    EXPECT_NE(links.AddLink(QStringLiteral("8"), QStringLiteral("vexa://db.vexa/notes/1"), true), first);
    EXPECT_EQ(links.Count(), 2);

    const QString text = QStringLiteral("see <a href=\"vexa://db.vexa/todos/42\">this</a> and <a href=\"https://x.test/\">that</a>");
    const QString stored = links.StoreURLToLinks(QStringLiteral("7"), text);
    EXPECT_FALSE(stored.contains(QStringLiteral("vexa://"))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("https://x.test/")));
    EXPECT_EQ(links.LoadLinksToURL(QStringLiteral("7"), stored), text);
    // A short link is made full on the way back; an unknown number stays.
    TWDLinkList remote(QStringLiteral("db.vexa"));
    remote.LoadFromBytes("\xEF\xBB\xBFID;idItem;Link;NonText;\r\n5;9;/tasks/77;0;\r\n");
    EXPECT_EQ(remote.GetLink(QStringLiteral("9"), 5), QStringLiteral("vexa://db.vexa/tasks/77"));
    EXPECT_EQ(remote.GetLink(QStringLiteral("9"), 6), QString());
    EXPECT_EQ(remote.GetLink(QStringLiteral("9"), 0), QString());
    EXPECT_FALSE(remote.Changed());
    EXPECT_EQ(remote.ToBytes(), QByteArray("\xEF\xBB\xBFID;idItem;Link;NonText;\r\n5;9;/tasks/77;0;\r\n"));
    remote.DeleteLinks(9);
    EXPECT_EQ(remote.Count(), 0);
    EXPECT_TRUE(remote.Changed());
}

namespace {
// Each pair is the remote id first and the local id second, so {501, note1} says that the server's
// 501 is note1 here. The sub key keeps the kinds apart; the callers use -11 for notes and -12 for
// pages.
void AddPairs(TDB& Db, qint32 Profile, qint32 SubKey, const std::vector<std::pair<qint64, qint64>>& RemoteLocal) {
    TSyncInfoList pairs(Db, stOwnCloud);
    pairs.Load(Profile, SubKey);
    for (const auto& [remote, local] : RemoteLocal) pairs.Add(remote, local, QString(), QString());
    pairs.Store(false, false);
}
} // namespace

TEST_F(CloudSyncTest, exportTurnsNewLinksIntoRemoteFormWherePairedAndKeepsTheRest) {
    const qint64 note1 = NewItemID(itNote), note2 = NewItemID(itNote), page1 = NewItemID(itNoteTab),
                 page2 = NewItemID(itNoteTab), contact = NewItemID(itContact), group = NewItemID(itContGroup);
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), 0);
    AddPairs(*DB, id, -11, {{501, note1}, {502, note2}});
    AddPairs(*DB, id, -12, {{601, page1}});
    AddPairs(*DB, id, -9, {{901, group}});
    const QString db = QStringLiteral("db.vexa");
    auto link = [&](const QString& Rest) { return QStringLiteral("vexa://") + db + Rest; };
    const QStringList added = {
        link(QStringLiteral("/notes/%1/%2").arg(note1).arg(page1)),   // both paired
        link(QStringLiteral("/notes/%1/%2").arg(note2).arg(page2)),   // only the note
        QStringLiteral("vexa://other.vexa/notes/%1").arg(note1),      // another database
        link(QStringLiteral("/contacts/%1").arg(contact)),            // not paired
        link(QStringLiteral("/contacts/%1").arg(group)),              // a group: contact pairings only
    };
    QStringList exported;
    // Starts at -1 so that a worker body that never ran fails the check for 0.
    int puts = -1;
    // The body runs inside Run further down, so exported and puts are filled only after that call.
    RegisterFakes({cwTemplates}, [&](TFakeWorker& W) {
        TWDLinkList links(db);
        {
            // The scope ends the thread object before rows are added to the list it fills by
            // reference.
            TWDLinksLoadThread load(W.ThreadManager(), links, QStringLiteral("NoteLinks.csv"), false);
            load.Start();
        }
        for (const QString& url : added) links.AddLink(QStringLiteral("1"), url, false);
        {
            TWDLinksSyncThread sync(W.ThreadManager(), links, db, QStringLiteral("NoteLinks.csv"), false);
            sync.Start();
        }
        for (qsizetype i = 0; i < links.Count(); ++i) exported << links.Get(i)->Link;
        // Loaded again and nothing added: the table is not written.
        Server->ClearRecords();
        TWDLinkList again(db);
        again.LoadFromFile(W, QStringLiteral("NoteLinks.csv"), false);
        // The first exported row already holds this item and link, so no row is added and
        // StoreToFile has nothing to send.
        again.AddLink(QStringLiteral("1"), QStringLiteral("/notes/501/601"), false);
        again.StoreToFile(W, QStringLiteral("NoteLinks.csv"), false);
        puts = int(Server->RecordsOf("PUT").size());
    });
    ASSERT_EQ(Run(*DB, id, stOwnCloud)->Error(), QString());
    EXPECT_EQ(exported, (QStringList{QStringLiteral("/notes/501/601"), QStringLiteral("/notes/502"), added[2],
                                     added[3], added[4]}));
    EXPECT_EQ(puts, 0);
    TWDLinkList stored(db);
    stored.LoadFromBytes(Server->Content(QStringLiteral("/remote.php/webdav/VexaPlanner/NoteLinks.csv")));
    ASSERT_EQ(stored.Count(), 5);
    EXPECT_EQ(stored.Get(0)->Link, QStringLiteral("/notes/501/601"));
}

TEST_F(CloudSyncTest, importTurnsRemoteLinksOfImportedItemsIntoLocalForm) {
    const qint64 event = NewItemID(itTask), note = NewItemID(itNote), page = NewItemID(itNoteTab);
    const qint64 owner = NewItemID(itNote), untouched = NewItemID(itNote);
    const qint32 id = AddProfile(*DB, stOwnCloud, OwnServerURL(), 0);
    // The remote side of a pairing is a number, so the textual uid goes in as its hash;
    // /tasks/uid-1 can be matched only through the same hash.
    AddPairs(*DB, id, -1, {{TextHash64(QStringLiteral("uid-1")), event}});
    AddPairs(*DB, id, -11, {{501, note}});
    AddPairs(*DB, id, -12, {{601, page}});
    const QStringList links = {QStringLiteral("/tasks/uid-1"), QStringLiteral("/notes/501/601"),
                               QStringLiteral("vexa://other.vexa/notes/501"), QStringLiteral("/contacts/999")};
    auto insert = [&](qint64 Item, const QString& Link, int NonText) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,:P2,:P3)"));
        sql.Params()[0].SetAsInt64(NewRandomID());
        sql.Params()[1].SetAsInt64(Item);
        sql.Params()[2].SetAsInteger(NonText);
        sql.Params()[3].SetAsUTF8String(Link);
        sql.ExecQuery();
        tr.Commit();
    };
    // The second link is marked as non-text, so both kinds of row have to be converted.
    for (int i = 0; i < links.size(); ++i) insert(owner, links[i], i == 1 ? 1 : 0);
    // This link could be resolved, since 501 is paired, but its item is not handed to the thread
    // and must keep the remote form.
    insert(untouched, QStringLiteral("/notes/501"), 0);
    RegisterFakes({cwTemplates}, [&](TFakeWorker& W) {
        TLinksSyncThread sync(W.ThreadManager(), {QString::number(owner)});
        sync.Start();
    });
    ASSERT_EQ(Run(*DB, id, stOwnCloud)->Error(), QString());
    auto read = [&](qint64 Item) {
        QStringList out;
        // The rows have random ids, so sorting by the link gives a fixed order; the expected list
        // is sorted to match.
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Link from Links where idItem=:P0 order by Link"));
        q.Params()[0].SetAsInt64(Item);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) out << q.Fields(0).AsUTF8String();
        return out;
    };
    QStringList expected = {QStringLiteral("/tasks/%1").arg(event), QStringLiteral("/notes/%1/%2").arg(note).arg(page),
                            links[2], links[3]};
    expected.sort();
    EXPECT_EQ(read(owner), expected);
    EXPECT_EQ(read(untouched), QStringList{QStringLiteral("/notes/501")});
}
