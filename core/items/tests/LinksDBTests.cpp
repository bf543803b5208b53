// Link rows and anchors on a database made by the creation scripts: the
// stored forms, stamping, the title search, full texts, the lookup of links
// into a note and the clean-up of links under a data password.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/ItemLinks.h"
#include "core/items/ItemOperations.h"
#include "core/items/Links.h"
#include "core/items/MemoryStream.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/items/Attachment.h"
#include "core/settings/ModuleLocks.h"
#include "core/settings/Modules.h"
#include "core/platform/VexaError.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace {

// Checks link lists, anchors and the functions that build, search and clean up links by comparing
// the rows of Links with what the objects return. The insert helpers write rows straight through
// SQL, each in a transaction of its own, while StoredNote goes through a list and the item's
// Store. LinkRows reads the outcome back without the random row identifiers, so whole row sets can
// be compared. Some tests switch state that outlives the fixture, such as the clock, module flags
// and registered handlers, and put it back in their own body.
class LinksDBTest : public vexatest::ItemDBTest {
protected:
    // Rows of LINKS of an item: "NonText:Link", sorted.
    QStringList LinkRows(qint64 idItem) {
        TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select NonText,Link from Links where idItem=:P0"));
        q.Params()[0].SetAsInt64(idItem);
        q.ExecQuery();
        QStringList rows;
        while (!q.Eof()) {
            rows << QString::number(q.Fields(0).AsInteger()) + u':' + q.Fields(1).AsUTF8String();
            q.Next();
        }
        // q only refers to a statement held by the database, so nothing closes it at the end of
        // the scope.
        q.Close();
        // The select has no order, so the rows are sorted as text: "0:" rows come before "1:"
        // rows, and expected lists must be written in that order.
        rows.sort();
        return rows;
    }
    // Writes the link exactly as given, without the shortening a TLinkList does on Store, so
    // callers pass the short form such as "/notes/12". NonText 0 is a link in the item's text, 1
    // an attached one.
    qint64 InsertLinkRow(qint64 idItem, const QString& link, int nonText = 0) {
        const qint64 id = NewRandomID();
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,:P2,:P3)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(idItem);
        sql.Params()[2].SetAsInteger(nonText);
        sql.Params()[3].SetAsUTF8String(link);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // Write access is always -1; a read access of 0 makes the page a private one, which the full
    // text test relies on.
    qint64 InsertPage(qint64 note, const QString& name, const QString& text = QString(), qint64 readAccess = -1) {
        const qint64 id = NewItemID(itNoteTab);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, NAME, TEXT, "
                              "STATUS) values (:P0, :P1, :P2, -1, :P3, :P4, 0)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(note);
        sql.Params()[2].SetAsInt64(readAccess);
        sql.Params()[3].SetAsUTF8String(name);
        sql.Params()[4].SetAsUTF8String(text);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // The caller chooses the identifier, so a test can place two contacts at neighbouring numbers.
    qint64 InsertContact(qint64 id, const QString& subject) {
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, "
                              "STATUS, COLLADR) values (:P0, 1, -1, -1, :P1, 0, 0)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsUTF8String(subject);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    void InsertEvent(qint64 id, qint64 master, const QString& title, TDateTime start) {
        // The first event of a test creates the calendar and later ones share it. This happens
        // before the event's own transaction is opened.
        if (Calendar == 0) {
            Calendar = qint32(NewItemID(itCalendar));
            Exec(QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                                "values (%1, 1, -1, -1, 'Work')")
                     .arg(Calendar));
        }
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into TASKEDITVIEW (IDTASK, IDPARENT, READACCESS, WRITEACCESS, TITLE, STARTTIME, "
                              "ENDTIME, STATUS, CALENDAR) values (:P0, :P1, -1, -1, :P2, :P3, :P4, 0, :P5)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(master);
        sql.Params()[2].SetAsUTF8String(title);
        sql.Params()[3].SetAsDateTime(start);
        // TDateTime counts in days, so 1/24 makes the event one hour long.
        sql.Params()[4].SetAsDateTime(TDateTime(start.Value() + 1.0 / 24));
        sql.Params()[5].SetAsInteger(Calendar);
        sql.ExecQuery();
        tr.Commit();
    }
    // 0 means no calendar yet. gtest constructs a new fixture object for each test, so each one
    // starts from 0 again.
    qint32 Calendar = 0;
    // The note stays with the list, so the caller must keep the list alive for as long as it uses
    // the pointer.
    TTestNote* StoredNote(TTestNoteList& list, const QString& title) {
        TTestNote* note = list.New();
        note->SetTitle(title);
        note->Store(false);
        return note;
    }
};

TEST_F(LinksDBTest, linksIntoTheOpenDatabaseAreStoredShort) {
    auto list = Notes();
    TTestNote* note = StoredNote(*list, QStringLiteral("Owner"));
    QString windowsForm = DB->DatabaseName();
    windowsForm.replace(u'/', u'\\');
    TLinkList& links = note->GetNonTextLinks();
    links.AddNew()->SetLink(QStringLiteral("vexa://") + DB->DatabaseName() + QStringLiteral("/tasks/7"));
    links.AddNew()->SetLink(QStringLiteral("vexa://") + windowsForm.toUpper() + QStringLiteral("/todos/8"));
    // A link into another database keeps its full text, since the short form would lose which file
    // it points to.
    links.AddNew()->SetLink(QStringLiteral("vexa:///elsewhere/Other.vexa/notes/3"));
    EXPECT_TRUE(note->Modified());
    note->Store(false);
    EXPECT_EQ(LinkRows(note->idItem()),
              (QStringList{QStringLiteral("1:/tasks/7"), QStringLiteral("1:/todos/8"),
                           QStringLiteral("1:vexa:///elsewhere/Other.vexa/notes/3")}));
    EXPECT_EQ(GetItemLinkStored(QStringLiteral("vexa://") + DB->DatabaseName() + QStringLiteral("/tasks/7"), *DB),
              QStringLiteral("/tasks/7"));

    // A loaded short row is not found by its full text.
    auto again = Notes();
    again->LoadAll();
    TVexaItem* loaded = again->FindItem(note->idItem());
    ASSERT_NE(loaded, nullptr);
    loaded->GetNonTextLinks().Load();
    EXPECT_EQ(loaded->GetNonTextLinks().Count(), 3);
    EXPECT_EQ(loaded->GetNonTextLinks().IndexOfLink(QStringLiteral("vexa://") + DB->DatabaseName() +
                                                    QStringLiteral("/tasks/7")),
              -1);
    // The loaded list holds the text as it stands in the row, so only the short form matches.
    EXPECT_GE(loaded->GetNonTextLinks().IndexOfLink(QStringLiteral("/tasks/7")), 0);
}

TEST_F(LinksDBTest, textLinksAreEncodedAsRowIdentifiersAndResolvedBack) {
    auto list = Notes();
    TTestNote* note = StoredNote(*list, QStringLiteral("Owner"));
    const QString target = QStringLiteral("vexa://") + DB->DatabaseName() + QStringLiteral("/notes/12");
    // EncodeLinks adds the target to the note's text links and puts the identifier of that link
    // into the href in place of the address.
    const QString encoded = note->EncodeLinks(QStringLiteral("see <a href=\"%1\">it</a>").arg(target));
    ASSERT_EQ(note->GetLinks().Count(), 1);
    const qint64 idLink = note->GetLinks().Get(0)->idLink;
    EXPECT_EQ(encoded, QStringLiteral("see <a href=\"%1\">it</a>").arg(idLink));
    // Adding a target the list already has returns the existing identifier, so one address used
    // twice needs only one row.
    EXPECT_EQ(note->AddLink(target), idLink);
    note->Store(false);
    // The prefix 0 shows a text link, and the row holds the short form although the target was
    // given in full.
    EXPECT_EQ(LinkRows(note->idItem()), QStringList{QStringLiteral("0:/notes/12")});

    auto again = Notes();
    again->LoadAll();
    TVexaItem* loaded = again->FindItem(note->idItem());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetLink(idLink), target);
    EXPECT_EQ(loaded->ResolveLinks(encoded), QStringLiteral("see <a href=\"%1\">it</a>").arg(target));
    // An identifier without a link, whether 0 or merely unknown, gives an empty text and no
    // exception.
    EXPECT_TRUE(loaded->GetLink(qint64(0)).isEmpty());
    EXPECT_TRUE(loaded->GetLink(qint64(12345)).isEmpty());
}

TEST_F(LinksDBTest, destroyingDoesNotStampClearingDoes) {
    auto list = Notes();
    TTestNote* note = StoredNote(*list, QStringLiteral("Owner"));
    const TDateTime before = note->LastChanged();
    {
        // The inner scope ends the life of a list that still holds two links. Its destructor frees
        // them without touching the owner, or merely looking at a note's links would make it
        // dirty.
        TLinkList links(note, true);
        links.AppendLink();
        links.AppendLink();
    }
    EXPECT_EQ(note->LastChanged().Value(), before.Value());
    EXPECT_FALSE(note->Modified());

    // The clock is moved one day past the last stamp, so a stamp made by Clear is exactly before +
    // 1 and cannot be mistaken for the old value.
    TDateTime::SetClockForTesting(TDateTime(before.Value() + 1));
    TLinkList links(note, true);
    links.AppendLink();
    links.Clear();
    EXPECT_EQ(note->LastChanged().Value(), before.Value() + 1);
    EXPECT_TRUE(note->Modified());
    EXPECT_TRUE(links.Modified);
    // The test clock is static state of TDateTime, so without the release later tests would run on
    // the moved time.
    TDateTime::ReleaseClockForTesting();
}

TEST_F(LinksDBTest, unchangedListWritesNothingChangedListRewritesTheSameRows) {
    auto list = Notes();
    TTestNote* note = StoredNote(*list, QStringLiteral("Owner"));
    note->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/contacts/5"));
    note->Store(false);
    ASSERT_EQ(LinkRows(note->idItem()).size(), 1);

    // A second list over the same note, separate from the one the note holds, so its Modified flag
    // starts from a plain load.
    TLinkList loaded(note, true);
    loaded.Load();
    EXPECT_FALSE(loaded.Modified);
    // The rows are removed behind the list's back. If Store wrote an unchanged list, the row of
    // "/contacts/5" would reappear and the check below would fail.
    Exec(QStringLiteral("delete from Links"));
    TWriteTransaction tr(*DB);
    loaded.Store(false);
    tr.Commit();
    EXPECT_TRUE(LinkRows(note->idItem()).isEmpty());

    // One added link makes the whole list due for writing: the row deleted above returns together
    // with the new one.
    loaded.AddNew()->SetLink(QStringLiteral("/contacts/6"));
    // The second round stores the same list again and must still leave two rows, not four, so
    // storing replaces an item's rows and does not add to them.
    for (int round = 0; round < 2; ++round) {
        TWriteTransaction again(*DB);
        loaded.Store(false);
        again.Commit();
        EXPECT_EQ(LinkRows(note->idItem()),
                  (QStringList{QStringLiteral("1:/contacts/5"), QStringLiteral("1:/contacts/6")}));
    }
}

TEST_F(LinksDBTest, tooLongLinkFailsInsideTheOwnersTransactionWhichRollsBackWhole) {
    auto list = Notes();
    TTestNote* note = StoredNote(*list, QStringLiteral("Owner"));
    note->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/contacts/5"));
    note->Store(false);
    // The title changes along with the links, so the failed store has something besides links to
    // undo.
    note->SetTitle(QStringLiteral("Renamed"));
    // The link is 307 characters long, 7 for "/notes/" and 300 digits, which is more than a row
    // takes.
    note->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/notes/") + QString(300, u'1'));
    EXPECT_THROW(note->Store(false), std::exception);
    // The item stays dirty after the rollback, so its changes are not lost and a later Store tries
    // them again.
    EXPECT_TRUE(note->Modified());
    EXPECT_EQ(LinkRows(note->idItem()), QStringList{QStringLiteral("1:/contacts/5")});
    EXPECT_EQ(DB->ReadFieldAsUTF8String(QStringLiteral("select Title from Notes where idNote=:P0"), note->idItem()),
              QStringLiteral("Owner"));
}

TEST_F(LinksDBTest, itemStreamCarriesTheAttachedLinks) {
    auto list = Notes();
    TTestNote* note = list->New();
    note->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/contacts/5"));
    TMemoryStream stream;
    note->StoreToStream(stream);
    // Writing leaves the position at the end, so the stream must be rewound before it is read.
    stream.SetPosition(0);
    auto other = Notes();
    TTestNote* copy = other->New();
    copy->LoadFromStream(stream);
    ASSERT_EQ(copy->GetNonTextLinks().Count(), 1);
    EXPECT_EQ(copy->GetNonTextLinks().Get(0)->Link(), QStringLiteral("/contacts/5"));
    // Links read from a stream have no rows yet for this item. Modified has to be set, because
    // Store skips an unmodified list and the links would be lost.
    EXPECT_TRUE(copy->GetNonTextLinks().Modified);

    // A record cut inside the link block changes nothing.
    TMemoryStream cut(stream.Data().left(stream.Size() - 3));
    TTestNote* damaged = other->New();
    EXPECT_THROW(damaged->LoadFromStream(cut), EVexaError);
    // The failure must leave no half-read list behind, not even an empty one that was created for
    // the record.
    EXPECT_FALSE(damaged->HasNonTextLinks());
}

TEST_F(LinksDBTest, anchorsStoreLoadAndPasteWithAndWithoutTheOriginals) {
    const qint64 note = InsertNote(QStringLiteral("Book"));
    const qint64 page = InsertPage(note, QStringLiteral("Chapter"));
    TAnchorList anchors(*DB, page);
    TAnchor* intro = anchors.AddNew();
    intro->SetName(QStringLiteral("Intro"));
    intro->ItemNo = 3;
    EXPECT_EQ(ItemTypeOfID(intro->idAnchor()), itAnchor);
    // The anchor list was given only the page, so the note in the link is looked up. The path runs
    // from note to page to anchor.
    EXPECT_EQ(intro->GetLink(), QStringLiteral("vexa://%1/notes/%2/%3/%4")
                                    .arg(DB->DatabaseName())
                                    .arg(note)
                                    .arg(page)
                                    .arg(intro->idAnchor()));
    TWriteTransaction tr(*DB);
    // The list is stored inside the transaction opened here, and the rows become final with the
    // Commit that follows.
    anchors.Store(true);
    tr.Commit();

    TAnchorList loaded(*DB, page);
    loaded.Load();
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.Get(0)->Name(), QStringLiteral("Intro"));
    EXPECT_EQ(loaded.Get(0)->ItemNo, 3);
    EXPECT_FALSE(loaded.Modified());
    EXPECT_TRUE(loaded.Get(0)->GetIsStored());
    EXPECT_EQ(loaded.IndexOfAnchor(QStringLiteral("Intro")), 0);
    // Anchor names are compared with case, so "intro" is not "Intro".
    EXPECT_EQ(loaded.IndexOfAnchor(QStringLiteral("intro")), -1);

    TMemoryStream stream;
    loaded.StoreToStream(stream);
    stream.SetPosition(0);
    TAnchorList pasted(*DB, page);
    // The original anchor is still stored, so the pasted one takes a new identifier; sharing it
    // would make two anchors claim one row.
    pasted.LoadFromStream(stream);
    ASSERT_EQ(pasted.Count(), 1);
    EXPECT_NE(pasted.Get(0)->idAnchor(), intro->idAnchor());
    EXPECT_EQ(pasted.Get(0)->Name(), QStringLiteral("Intro"));

    // With the original deleted its identifier is free again. The same stream read once more now
    // yields the anchor under its old identifier, so links to it work again.
    loaded.DeleteAnchor(intro->idAnchor(), false);
    EXPECT_EQ(loaded.Count(), 0);
    stream.SetPosition(0);
    TAnchorList restored(*DB, page);
    restored.LoadFromStream(stream);
    ASSERT_EQ(restored.Count(), 1);
    EXPECT_EQ(restored.Get(0)->idAnchor(), intro->idAnchor());

    // Two bytes short, the record must be refused with an error and not read as a shorter list.
    TMemoryStream cut(stream.Data().left(stream.Size() - 2));
    TAnchorList damaged(*DB, page);
    EXPECT_THROW(damaged.LoadFromStream(cut), EVexaError);
}

TEST_F(LinksDBTest, linkBuilderForms) {
    const QString db = DB->DatabaseName();
    EXPECT_EQ(GetItemLink(*DB, itContGroup, 5), QStringLiteral("vexa://%1/contacts/5").arg(db));
    // A contact group is linked as a contact, so the kind does not survive the round trip:
    // itContGroup goes in and itContact comes out.
    EXPECT_EQ(GetItemLinkType(GetItemLink(*DB, itContGroup, 5)), itContact);
    // A calendar has no path word of its own. The link shows an empty one, "//4", and its kind
    // reads back as -1.
    EXPECT_EQ(GetItemLink(*DB, itCalendar, 4), QStringLiteral("vexa://%1//4").arg(db));
    EXPECT_EQ(GetItemLinkType(GetItemLink(*DB, itCalendar, 4)), -1);
    // The last argument is the parent: page 34 of note 12 becomes /notes/12/34.
    EXPECT_EQ(GetItemLink(*DB, itNoteTab, 34, 12), QStringLiteral("vexa://%1/notes/12/34").arg(db));
    // The page of an anchor that cannot be seen gives the note -1.
    EXPECT_EQ(GetItemLink(*DB, itAnchor, 9, 77), QStringLiteral("vexa://%1/notes/-1/77/9").arg(db));
    EXPECT_TRUE(IsItemLinkOfDatabase(GetItemLink(*DB, itNote, 3), *DB));
    EXPECT_FALSE(IsItemLinkOfDatabase(QStringLiteral("vexa:///other/x.vexa/notes/3"), *DB));
    // "abc" is not an identifier, so there is no item to read and the text is empty.
    EXPECT_TRUE(GetItemLinkText(*DB, QStringLiteral("/tasks/abc")).isEmpty());
}

TEST_F(LinksDBTest, fullTextOfANotePageAndOfAHiddenPrivateOne) {
    const qint64 note = InsertNote(QStringLiteral("Book"));
    const qint64 page = InsertPage(note, QStringLiteral("Chapter"), QStringLiteral("Hello \u00e9"));
    const qint64 secret = InsertPage(note, QStringLiteral("Diary"), QStringLiteral("Private"), 0);
    // A page's full text is its name, a colon, a CRLF and then its text.
    EXPECT_EQ(GetItemFullText(*DB, page, -1, 0, false), QStringLiteral("Chapter:\r\nHello \u00e9"));
    EXPECT_EQ(GetItemFullText(*DB, secret, -1, 0, false), QStringLiteral("Diary:\r\nPrivate"));
    // The private page was readable a line earlier, so it is this flag that empties its text. The
    // ordinary page of the same note stays readable.
    HidePrivateInModule[miNotes] = true;
    EXPECT_TRUE(GetItemFullText(*DB, secret, -1, 0, false).isEmpty());
    EXPECT_FALSE(GetItemFullText(*DB, page, -1, 0, false).isEmpty());
    HidePrivateInModule[miNotes] = false;
    // No mail object model registered: no message loads.
    EXPECT_TRUE(GetItemFullText(*DB, NewItemID(itMessage), -1, 0, false).isEmpty());
}

TEST_F(LinksDBTest, titleSearch) {
    // The search takes the current day as an argument, so the result does not depend on the day
    // the test runs.
    const TDateTime today = TDateTime::Encode(2026, 5, 1);
    const qint64 master = NewItemID(itTask);
    std::vector<qint64> occurrences;
    // Five occurrences of one master, on days 2 to 6 after today, each at 9:00 since 0.375 of a
    // day is nine hours.
    for (int day = 2; day <= 6; ++day) {
        occurrences.push_back(NewItemID(itTask));
        InsertEvent(occurrences.back(), master, QStringLiteral("<b>Standup</b>"),
                    TDateTime(today.Value() + day + 0.375));
    }
    const qint64 note = InsertNote(QStringLiteral("Stand notes"));
    const qint64 page = InsertPage(note, QStringLiteral("Chapter"));
    TAnchorList anchors(*DB, page);
    anchors.AddNew()->SetName(QStringLiteral("Intro"));
    TWriteTransaction tr(*DB);
    anchors.Store(true);
    tr.Commit();
    const qint64 contact = InsertContact(NewItemID(itContact), QStringLiteral("Ann Standish"));

    TVexaSearchInfoList hits;
    FindItemsByTitle(*DB, QStringLiteral("stand"), hits, today);
    // Three of the five occurrences, then the note and the contact. The page and the anchor do not
    // contain the word. "Standish" shows that case is ignored and that a match may begin inside
    // the title.
    ASSERT_EQ(hits.Count(), 5);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hits.Get(i)->idItem, occurrences[size_t(i)]);
        EXPECT_EQ(hits.Get(i)->idParent, master);
        // The title is stored with bold tags, and the hit shows it without them.
        EXPECT_EQ(hits.Get(i)->Subject, QStringLiteral("Standup"));
        EXPECT_TRUE(hits.Get(i)->TimeStr.endsWith(QStringLiteral("  ")));
    }
    EXPECT_EQ(hits.Get(3)->idItem, note);
    EXPECT_EQ(hits.Get(4)->idItem, contact);

    // The search text is a single backslash, which lists anchors instead of matching titles. The
    // one hit also shows that the five earlier hits were dropped from the list.
    FindItemsByTitle(*DB, QStringLiteral("\\"), hits, today);
    ASSERT_EQ(hits.Count(), 1);
    EXPECT_EQ(hits.Get(0)->idItem, anchors.Get(0)->idAnchor());
    EXPECT_EQ(hits.Get(0)->idParent, page);

    ModuleEnabled[miCalendar] = false;
    FindItemsByTitle(*DB, QStringLiteral("stand"), hits, today);
    ModuleEnabled[miCalendar] = true;
    // With the calendar off the three occurrences fall away, and the note and the contact remain.
    EXPECT_EQ(hits.Count(), 2);

    // An empty text matches nothing, where a plain substring search would match every title, and
    // it still clears the old hits.
    FindItemsByTitle(*DB, QString(), hits, today);
    EXPECT_EQ(hits.Count(), 0);
}

TEST_F(LinksDBTest, linksIntoANoteAreFoundWithAndWithoutADataPassword) {
    for (const bool enciphered : {false, true}) {
        SCOPED_TRACE(enciphered);
        // Rows of the first round would otherwise be counted in the second.
        Exec(QStringLiteral("delete from Links"));
        // Set before the rows are inserted, so that they are written under the password.
        if (enciphered) DB->SetPassword(QByteArrayLiteral("secret"), craRijndael_128);
        const qint64 note = NewItemID(itNote);
        const qint64 a = NewItemID(itNote), b = NewItemID(itContact), c = NewItemID(itToDo), d = NewItemID(itTask);
        // A link to a page or anchor inside the note counts as a link to the note.
        InsertLinkRow(a, QStringLiteral("/notes/%1/5/9").arg(note));
        InsertLinkRow(b, QStringLiteral("/notes/%1").arg(note));
        // The same leading digits: the enciphered prefix finds it, the check drops it.
        InsertLinkRow(c, QStringLiteral("/notes/%1").arg(note + 1));
        // An attached link to the very same note is not reported, as only links within texts are
        // looked for.
        InsertLinkRow(d, QStringLiteral("/notes/%1").arg(note), 1);
        std::vector<qint64> found = FindItemsLinkingToNote(*DB, note);
        // The identifiers are new on each run and the order of the result is not part of the
        // contract, so both sides are sorted.
        std::sort(found.begin(), found.end());
        std::vector<qint64> expected{a, b};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
        if (enciphered) DB->SetPassword(QByteArray(), craRijndael_128);
    }
}

TEST_F(LinksDBTest, deletingUnderADataPasswordTakesTheLinksToTheItem) {
    DB->SetPassword(QByteArrayLiteral("secret"), craRijndael_128);
    const qint64 gone = InsertContact(NewItemID(itContact), QStringLiteral("Gone"));
    // The identifier next to the deleted one gives a link that usually differs only in its last
    // digit, so a clean-up that compared just the beginning would take this row too.
    const qint64 kept = InsertContact(gone + 1, QStringLiteral("Kept"));
    const qint64 owner = NewItemID(itNote);
    InsertLinkRow(owner, QStringLiteral("/contacts/%1").arg(gone));
    // The deleted contact is linked once from the text and once as an attachment, and both rows
    // must go.
    InsertLinkRow(owner, QStringLiteral("/contacts/%1").arg(gone), 1);
    InsertLinkRow(owner, QStringLiteral("/contacts/%1").arg(kept));
    DeleteItemsByIDs(*DB, QString::number(gone), itContact, false);
    EXPECT_EQ(LinkRows(owner), QStringList{QStringLiteral("0:/contacts/%1").arg(kept)});

    // The same through an item list, deleting outright.
    Settings::Trash::Enabled = false;
    auto list = Notes();
    TTestNote* target = StoredNote(*list, QStringLiteral("Target"));
    const qint64 id = target->idItem();
    InsertLinkRow(owner, QStringLiteral("/notes/%1").arg(id));
    list->DeleteItem(target, true, false);
    // The row to the note is gone too, and the link to the kept contact has survived both
    // deletions.
    EXPECT_EQ(LinkRows(owner), QStringList{QStringLiteral("0:/contacts/%1").arg(kept)});
    DB->SetPassword(QByteArray(), craRijndael_128);
}

// Records what the rename handler is called with. Handle is a static function without an object,
// so the values are kept in static members, as copies that outlast the call.
struct LinksTestRename {
    static inline std::vector<qint64> IDs;
    static inline QString Link, Orig, New;
    static void Handle(TDB&, const std::vector<qint64>& ids, const QString& link, const QString& orig,
                       const QString& now) {
        IDs = ids;
        Link = link;
        Orig = orig;
        New = now;
    }
};

TEST_F(LinksDBTest, renamingAnAnchorHandsTheLinkingItemsToTheirKind) {
    const qint64 note = InsertNote(QStringLiteral("Book"));
    const qint64 page = InsertPage(note, QStringLiteral("Chapter"));
    TAnchorList anchors(*DB, page);
    TAnchor* a = anchors.AddNew();
    a->SetName(QStringLiteral("Intro"));
    const qint64 todo = NewItemID(itToDo);
    // The anchor itself is never stored in this test; the item is found through this row, which
    // ends in the anchor's identifier.
    InsertLinkRow(todo, QStringLiteral("/notes/%1/%2/%3").arg(note).arg(page).arg(a->idAnchor()));
    // A task that links to a different note. It must not turn up among the identifiers handed
    // over.
    InsertLinkRow(NewItemID(itTask), QStringLiteral("/notes/%1").arg(note + 1));
    RegisterAnchorRenameHandler(itToDo, &LinksTestRename::Handle);
    LinksTestRename::IDs.clear();
    a->CheckLinks(QStringLiteral("Intro")); // the current name: nothing
    EXPECT_TRUE(LinksTestRename::IDs.empty());
    a->CheckLinks(QString());
    EXPECT_TRUE(LinksTestRename::IDs.empty());
    // CheckLinks is given the old name and takes the new one from the anchor, so the name has to
    // be changed first.
    a->SetName(QStringLiteral("Start"));
    a->CheckLinks(QStringLiteral("Intro"));
    RegisterAnchorRenameHandler(itToDo, nullptr);
    EXPECT_EQ(LinksTestRename::IDs, std::vector<qint64>{todo});
    // The handler receives the full link with the database name, although the row holds the short
    // form.
    EXPECT_EQ(LinksTestRename::Link, a->GetLink());
    EXPECT_EQ(LinksTestRename::Orig, QStringLiteral("Intro"));
    EXPECT_EQ(LinksTestRename::New, QStringLiteral("Start"));
}

TEST_F(LinksDBTest, registeredReadersAndLockedModules) {
    // No to-do row is ever inserted, so the text can come only from this reader.
    RegisterItemFullTextReader(itToDo, [](TDB&, qint64 id, qint64, bool) { return QStringLiteral("to-do %1").arg(id); });
    const qint64 todo = NewItemID(itToDo);
    EXPECT_EQ(GetItemLinkText(*DB, QStringLiteral("/todos/%1").arg(todo)), QStringLiteral("to-do %1").arg(todo));
    // LockedModules holds one bit per module, and UnlockedModule names the one opened again, with
    // -1 for none. A locked module gives no text even though its reader is registered.
    LockedModules = 1u << miToDo;
    UnlockedModule = -1;
    EXPECT_TRUE(GetItemFullText(*DB, todo, -1, 0, false).isEmpty());
    UnlockedModule = miToDo;
    EXPECT_FALSE(GetItemFullText(*DB, todo, -1, 0, false).isEmpty());
    LockedModules = 0;
    UnlockedModule = -1;
    // A null reader removes the registration, after which the kind has no text to give.
    RegisterItemFullTextReader(itToDo, nullptr);
    EXPECT_TRUE(GetItemFullText(*DB, todo, -1, 0, false).isEmpty());
}

TEST_F(LinksDBTest, copiesOfItemsTakeTheirAttachmentsAndAttachedLinks) {
    auto list = Notes();
    TTestNote* source = StoredNote(*list, QStringLiteral("Source"));
    source->GetNonTextLinks().AddNew()->SetLink(QStringLiteral("/contacts/5"));
    source->Store(false);
    TAttachment* file = source->GetAttachments().AddNew();
    file->SetFileName(QStringLiteral("a.txt"));
    file->SetAsString(QStringLiteral("text"));
    // Attachments are written by the Store of their own list, here after the note already has its
    // row.
    source->GetAttachments().Store(false);

    auto loaded = Notes();
    // The source is read back through a second list, so the copy is made from stored data and not
    // from the objects just filled.
    loaded->LoadAll();
    loaded->LoadAttachments(false);
    TVexaItem* stored = loaded->FindItem(source->idItem());
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->GetAttachments().Count(), 1);
    TTestNote* copy = list->New();
    copy->Assign(*stored, false);
    ASSERT_EQ(copy->GetNonTextLinks().Count(), 1);
    EXPECT_EQ(copy->GetNonTextLinks().Get(0)->Link(), QStringLiteral("/contacts/5"));
    ASSERT_EQ(copy->GetAttachments().Count(), 1);
    EXPECT_EQ(copy->GetAttachments().Get(0)->AsString(), QStringLiteral("text"));
    // The copied attachment list must belong to the copy, or storing it would file the attachments
    // under the source note.
    EXPECT_EQ(copy->GetAttachments().idParent(), copy->idItem());

    // The clipboard record carries both.
    TMemoryStream stream;
    // The copy has not been stored at this point, so the stream is filled from memory alone.
    copy->StoreToStream(stream);
    stream.SetPosition(0);
    TTestNote* pasted = list->New();
    pasted->LoadFromStream(stream);
    ASSERT_EQ(pasted->GetAttachments().Count(), 1);
    EXPECT_EQ(pasted->GetAttachments().Get(0)->AsString(), QStringLiteral("text"));
    EXPECT_EQ(pasted->GetNonTextLinks().Count(), 1);
}

} // namespace
