// The CardDAV run against Radicale: the address book the profile names,
// another client's edits kept, and the cards as python3-vobject reads them.

#include "sync/davsync/tests/DAVPeerFixture.h"

#include "core/items/Contact.h"
#include "core/items/ContactField.h"
#include "core/items/ItemHelpers.h"
#include "core/utils/DateUtils.h"

#include <QJsonArray>
#include <QMap>

using namespace davpeer;

namespace {

// Local contacts are written and read through the database, while the server side is read and
// changed by Python scripts. The cards are thus judged by a second vCard reader, and an error made
// alike in the program's own reading and writing would still show.
class CardDAVPeerTest : public DAVPeerTest {
protected:
    qint32 CardsProfile(const QUrl& URL) { return Profile(stCardDav, URL, ItemTypeBit(itContact)); }
    qint64 AddContact(const QString& First, const QString& Last, const std::function<void(TContact&)>& More = {}) {
        TContactList list(*DB);
        list.SetDefaultidAccount(1);
        TContact* c = list.AddNew();
        c->SetidAccount(1);
        c->SetFieldByID(1, First);
        c->SetFieldByID(2, Last);
        // Trimmed so that an empty first or last name leaves no blank at the edge: "Ann" and ""
        // give "Ann".
        c->SetFullName((First + u' ' + Last).trimmed());
        // Runs after the names are set and before the store, so it can add fields or replace the
        // names, and everything is saved in one step.
        if (More) More(*c);
        list.Store(false);
        Tick();
        return c->idItem();
    }
    // "first last" -> field 1 and 2 of every local contact, sorted.
    QStringList LocalNames() {
        TContactList list(*DB);
        list.LoadAccount(1);
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) out << list[i]->GetFieldByID(1) + u' ' + list[i]->GetFieldByID(2);
        out.sort();
        return out;
    }
    // Changes the first contact whose field 1 matches and stops there. Tick() on both sides sets
    // the edit apart from what was stored before it and from the run that follows. The full name
    // is not rebuilt, so an edit of the name fields has to set it itself.
    template <class F> void EditContact(const QString& First, F&& Edit) {
        Tick();
        TContactList list(*DB);
        list.LoadAccount(1);
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list[i]->GetFieldByID(1) == First) {
                Edit(*list[i]);
                list.Store(false);
                Tick();
                return;
            }
        // Marks the test as failed but does not end it, so a mistyped name shows up here and the
        // test goes on.
        ADD_FAILURE() << "no local contact " << First.toStdString();
    }
    // "file|FN|N" of every card of a book.
    QStringList ServerCards(const QUrl& Book) {
        const QJsonValue v = Py(QStringLiteral(R"PY(
import json
print(json.dumps(["%s|%s|%s" % (n, c.fn.value, ";".join([c.n.value.family, c.n.value.given])) for n, c, t in cards(args[0])]))
)PY"),
                                {Book.toString()});
        QStringList out;
        for (const QJsonValue& e : v.toArray()) out << e.toString();
        return out;
    }
    // Another client rewrites one line of a card (the first of that
    // property), keeping REV and the rest.
    void ServerRewrite(const QUrl& Book, const QString& File, const QString& Property, const QString& Line) {
        Py(QStringLiteral(R"PY(
st, h, body = dav("GET", args[0] + args[1])
assert st == 200, st
lines = body.decode("utf-8").replace("\r\n ", "").split("\r\n")
for i, l in enumerate(lines):
    if l.split(":")[0].split(";")[0].upper() == args[2]:
        lines[i] = args[3]
        break
etag = h.get("ETag") or h.get("Etag")
st, h, b = dav("PUT", args[0] + args[1], "\r\n".join(lines).encode("utf-8"), {"Content-Type": "text/vcard", "If-Match": etag})
assert st in (201, 204), (st, b)
print(st)
)PY"),
           {Book.toString(), File, Property, Line});
    }
};

TEST_F(CardDAVPeerTest, theBookTheProfileNamesIsTheOneSynchronized) {
    // A second book that the home set lists before the named one.
    Py(QStringLiteral(R"PY(
body = '<?xml version="1.0"?><mkcol xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><set><prop><resourcetype><collection/><C:addressbook/></resourcetype><displayname>Aaa</displayname></prop></set></mkcol>'
st, h, b = dav("MKCOL", args[0] + "aaa/", body, {"Content-Type": "application/xml"})
assert st == 201, (st, b)
print(st)
)PY"),
       {Peers.PrincipalUrl().toString()});
    AddContact(QStringLiteral("Ann"), QStringLiteral("Lee"));
    const qint32 p = CardsProfile(Peers.AddressBookUrl());
    ASSERT_EQ(Run(p), QString());
    QUrl other = Peers.PrincipalUrl();
    // The name is appended directly, as in the script above, so the principal address has to end
    // in a slash.
    other.setPath(other.path() + QStringLiteral("aaa/"));
    EXPECT_EQ(ServerCards(other), QStringList());
    const QStringList cards = ServerCards(Peers.AddressBookUrl());
    ASSERT_EQ(cards.size(), 1);
    // Only the end is compared, because the run chooses the file name in front of it.
    EXPECT_TRUE(cards[0].endsWith(QStringLiteral("|Ann Lee|Lee;Ann"))) << cards[0].toStdString();
}

TEST_F(CardDAVPeerTest, aServerEditThatKeepsREVComesDownAndTheNextLocalEditKeepsIt) {
    AddContact(QStringLiteral("Bob"), QStringLiteral("Stone"));
    const qint32 p = CardsProfile(Peers.AddressBookUrl());
    ASSERT_EQ(Run(p), QString());
    const QStringList cards = ServerCards(Peers.AddressBookUrl());
    ASSERT_EQ(cards.size(), 1);
    const QString file = cards[0].section(u'|', 0, 0);
    // Changes N and leaves FN and REV alone, so a run that looked at REV only would miss the edit.
    // The local names below come from the N fields, which is why they show the new family name.
    ServerRewrite(Peers.AddressBookUrl(), file, QStringLiteral("N"), QStringLiteral("N:Stone-Hill;Bob;;;"));
    ASSERT_EQ(Run(p), QString());
    EXPECT_EQ(LocalNames(), QStringList{QStringLiteral("Bob Stone-Hill")});

    EditContact(QStringLiteral("Bob"), [](TContact& c) { c.SetFieldByID(21, QStringLiteral("Acme")); });
    ASSERT_EQ(Run(p), QString());
    // The unpacking in the script accepts exactly one card, so a local edit uploaded as a second
    // card would fail here as well.
    const QJsonValue v = Py(QStringLiteral(R"PY(
import json
(n, c, t), = cards(args[0])
print(json.dumps([c.n.value.family, c.org.value[0]]))
)PY"),
                            {Peers.AddressBookUrl().toString()});
    EXPECT_EQ(v.toArray().at(0).toString(), QStringLiteral("Stone-Hill"));
    EXPECT_EQ(v.toArray().at(1).toString(), QStringLiteral("Acme"));
}

TEST_F(CardDAVPeerTest, aServerEditBetweenTheRunsReadAndItsWriteIsNeverOverwritten) {
    AddContact(QStringLiteral("Cid"), QStringLiteral("Moss"));
    const qint32 p = CardsProfile(Peers.AddressBookUrl());
    ASSERT_EQ(Run(p), QString());
    const QString file = ServerCards(Peers.AddressBookUrl()).value(0).section(u'|', 0, 0);
    // value(0) gives an empty text for an empty book, so this stops the test before the script is
    // asked to rewrite a card without a name.
    ASSERT_FALSE(file.isEmpty());
    EditContact(QStringLiteral("Cid"), [](TContact& c) { c.SetFieldByID(21, QStringLiteral("Local firm")); });
    // The local edit above gives the run something to upload. The hook then changes the card after
    // the run has read it, so the upload is based on an outdated state.
    BetweenReadAndWrite(
        [&] { ServerRewrite(Peers.AddressBookUrl(), file, QStringLiteral("N"), QStringLiteral("N:Moss-Other;Cid;;;")); });
    const QString error = Run(p);
    EXPECT_TRUE(error.contains(QStringLiteral("Cid"))) << error.toStdString();
    // FN is still the old one and N is the other client's, so the card is exactly what that client
    // left, with nothing of the local edit mixed in.
    EXPECT_EQ(ServerCards(Peers.AddressBookUrl()), QStringList{file + QStringLiteral("|Cid Moss|Moss-Other;Cid")});

    // Set to zero so that only the questions of the next run are counted. That run reads the
    // changed card from the start and meets a conflict it can put to the user.
    Asked = 0;
    Run(p);
    EXPECT_EQ(Asked, 1) << "both sides changed: the user is asked";
    EXPECT_EQ(ServerCards(Peers.AddressBookUrl()), QStringList{file + QStringLiteral("|Cid Moss|Moss-Other;Cid")});
}

TEST_F(CardDAVPeerTest, anUnchangedSecondRunWritesNothingAndDeletesStay) {
    AddContact(QStringLiteral("Dee"), QStringLiteral("One"));
    AddContact(QStringLiteral("Eve"), QStringLiteral("Two"));
    const qint32 p = CardsProfile(Peers.AddressBookUrl());
    ASSERT_EQ(Run(p), QString());
    // The log position after the first run; only requests logged beyond it are counted, so the
    // uploads of the two new contacts do not matter.
    const qint64 mark = LogSize(Peers.RadicaleLog);
    ASSERT_EQ(Run(p), QString());
    EXPECT_EQ(Logged(mark, QStringLiteral("PUT")), 0);
    EXPECT_EQ(Logged(mark, QStringLiteral("DELETE")), 0);

    QString eve;
    for (const QString& c : ServerCards(Peers.AddressBookUrl()))
        if (c.contains(QStringLiteral("|Eve Two|"))) eve = c.section(u'|', 0, 0);
    Py(QStringLiteral("st, h, b = dav('DELETE', args[0] + args[1])\nassert st in (200, 204), st\nprint(st)"),
       {Peers.AddressBookUrl().toString(), eve});
    ASSERT_EQ(Run(p), QString());
    // The first run after the deletion takes Eve away locally. The second shows that she is not
    // uploaded again as a new contact.
    ASSERT_EQ(Run(p), QString());
    EXPECT_EQ(LocalNames(), QStringList{QStringLiteral("Dee One")});
    EXPECT_EQ(ServerCards(Peers.AddressBookUrl()).size(), 1);
}

TEST_F(CardDAVPeerTest, severalOfEachFieldAPhotoAndBirthdaysWithoutAYearBothWays) {
    AddContact(QStringLiteral("Fay"), QStringLiteral("Up"), [](TContact& c) {
        c.SetFieldByID(5, QStringLiteral("fay@home.example"));
        c.SetFieldByID(25, QStringLiteral("fay@work.example"));
        c.SetFieldByID(3, QStringLiteral("+49 170 1"));
        c.SetFieldByID(4, QStringLiteral("+49 30 2"));
        c.SetFieldByID(24, QStringLiteral("+49 30 3"));
        // The year 1900 means a birthday without a year: 2 April 1900 goes up as "--0402", and
        // "--1224" comes down as 24 December 1900.
        c.SetFieldByID(15, ContactDateToStr(TDateTime::EncodeDate(1900, 4, 2)));
    });
    // A vCard 3 and a vCard 4 of another client, each with a day and month only.
    const QString png = QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    PutObject(Peers.AddressBookUrl(), QStringLiteral("gus.vcf"),
              QStringLiteral("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:gus\r\nFN:Dr. Gus Down-Hill\r\nN:Down-Hill;Gus;;Dr.;\r\n"
                             "EMAIL;TYPE=HOME:gus@home.example\r\nEMAIL;TYPE=WORK:gus@work.example\r\n"
                             "TEL;TYPE=CELL:+1 555 1\r\nTEL;TYPE=HOME:+1 555 2\r\nBDAY:--1224\r\n"
                             "PHOTO;ENCODING=b;TYPE=PNG:%1\r\nEND:VCARD\r\n").arg(png));
    PutObject(Peers.AddressBookUrl(), QStringLiteral("hal.vcf"),
              QStringLiteral("BEGIN:VCARD\r\nVERSION:4.0\r\nUID:hal\r\nFN:Hal Four\r\nN:Four;Hal;;;\r\n"
                             "BDAY:--0402\r\nEND:VCARD\r\n"));
    const qint32 p = CardsProfile(Peers.AddressBookUrl());
    ASSERT_EQ(Run(p), QString());

    // If a card has no birthday, the script returns the whole card text in its place, so the
    // failing comparison shows what was uploaded.
    const QJsonValue up = Py(QStringLiteral(R"PY(
import json
for n, c, t in cards(args[0]):
    if c.fn.value == "Fay Up":
        print(json.dumps([sorted(e.value for e in c.contents.get("email", [])), sorted(e.value for e in c.contents.get("tel", [])),
                          c.contents["bday"][0].value if "bday" in c.contents else t]))
)PY"),
                             {Peers.AddressBookUrl().toString()});
    EXPECT_EQ(up.toArray().at(0).toArray().size(), 2);
    EXPECT_EQ(up.toArray().at(1).toArray().size(), 3);
    EXPECT_EQ(up.toArray().at(2).toString(), QStringLiteral("--0402"));

    TContactList list(*DB);
    list.LoadAccount(1);
    // The pointers belong to the list above and are valid only as long as it exists.
    QMap<QString, TContact*> byFirst;
    for (qsizetype i = 0; i < list.Count(); ++i) byFirst.insert(list[i]->GetFieldByID(1), list[i]);
    // Must stop the test here: operator[] of a QMap adds a null pointer for a missing key, and the
    // lines below dereference the result.
    ASSERT_TRUE(byFirst.contains(QStringLiteral("Gus")) && byFirst.contains(QStringLiteral("Hal")));
    TContact& gus = *byFirst[QStringLiteral("Gus")];
    EXPECT_EQ(gus.GetFieldByID(5), QStringLiteral("gus@home.example"));
    EXPECT_EQ(gus.GetFieldByID(25), QStringLiteral("gus@work.example"));
    EXPECT_EQ(gus.GetFieldByID(3), QStringLiteral("+1 555 1"));
    EXPECT_EQ(gus.GetFieldByID(4), QStringLiteral("+1 555 2"));
    EXPECT_EQ(gus.GetFieldByID(15), ContactDateToStr(TDateTime::EncodeDate(1900, 12, 24)));
    EXPECT_EQ(byFirst[QStringLiteral("Hal")]->GetFieldByID(15), ContactDateToStr(TDateTime::EncodeDate(1900, 4, 2)));

    // A local edit sends the card back with its photo, its own FN and its
    // birthday as it came.
    EditContact(QStringLiteral("Gus"), [](TContact& c) { c.SetFieldByID(21, QStringLiteral("Hill Inc")); });
    EditContact(QStringLiteral("Hal"), [](TContact& c) { c.SetFieldByID(21, QStringLiteral("Four Ltd")); });
    ASSERT_EQ(Run(p), QString());
    const QJsonValue back = Py(QStringLiteral(R"PY(
import json
out = {}
for n, c, t in cards(args[0]):
    if n in ("gus.vcf", "hal.vcf"):
        out[n] = [c.fn.value, c.org.value[0] if "org" in c.contents else "", c.contents["bday"][0].value if "bday" in c.contents else t, "photo" in c.contents]
print(json.dumps(out))
)PY"),
                               {Peers.AddressBookUrl().toString()});
    // A missing card gives an empty array here, and its entries read as empty texts, so the checks
    // fail without a crash.
    const QJsonArray g = back.toObject().value(QStringLiteral("gus.vcf")).toArray();
    EXPECT_EQ(g.at(0).toString(), QStringLiteral("Dr. Gus Down-Hill"));
    EXPECT_EQ(g.at(1).toString(), QStringLiteral("Hill Inc"));
    EXPECT_EQ(g.at(2).toString(), QStringLiteral("--1224"));
    // Checks that a photo is there, not that its bytes are the same.
    EXPECT_TRUE(g.at(3).toBool());
    const QJsonArray h = back.toObject().value(QStringLiteral("hal.vcf")).toArray();
    EXPECT_EQ(h.at(1).toString(), QStringLiteral("Four Ltd"));
    EXPECT_EQ(h.at(2).toString(), QStringLiteral("--0402"));
}

} // namespace
