// Versions in a fresh program database: newest first, note versions with
// their page versions, a contact restored over its current state, the
// restore of note versions decided by what the chosen version holds, and
// versions of a deleted item.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/History.h"
#include "core/items/tests/ItemDBFixture.h"

#include <gtest/gtest.h>

namespace vexatest {
namespace {

// The helpers write rows through the edit views with plain SQL, and each later update of such a
// row leaves its former state behind as a version. The tests then load those versions, restore
// one, and read the tables directly to see what changed.
class HistoryDBTest : public ItemDBTest {
protected:
    qint64 InsertContact(const QString& subject, const QByteArray& picture) {
        const qint64 id = NewItemID(itContact);
        TWriteTransaction tr(*DB);
        // The fixed date in 2001 lets a test see that a restore stamps the row with the current
        // time. The picture goes in as a parameter because it is raw bytes.
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, SUBJECT, "
                              "FIELDSDATA, TAGS, PICTURE, STATUS, CREATED, LASTCHANGED) values (:P0, 1, -1, -1, :P1, "
                              "'0000000100041234', 'old', :P2, 0, current_timestamp, timestamp '2001-01-01')"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsUTF8String(subject);
        sql.Params()[2].SetAsRawByteString(picture);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    qint64 InsertPage(qint64 note, const QString& name, const QString& text) {
        const qint64 id = NewItemID(itNoteTab);
        Exec(QStringLiteral("insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, NAME, TEXT, "
                            "STATUS) values (%1, %2, -1, -1, '%3', '%4', 0)")
                 .arg(id)
                 .arg(note)
                 .arg(name, text));
        return id;
    }
    QString Str(const QString& sql, qint64 id) { return DB->ReadFieldAsUTF8String(sql, id); }
};

TEST_F(HistoryDBTest, contactRestoreRewritesItsColumnsAndListsThePreviousState) {
    const qint64 id = InsertContact(QStringLiteral("Ann <b>Old</b>"), QByteArray("PIC1"));
    Exec(QStringLiteral("update CONTACTEDITVIEW set SUBJECT='Ann New', FIELDSDATA='0000000100045678', TAGS='new', "
                        "PICTURE=x'50494332', READACCESS=1, WRITEACCESS=1 where IDCONTACT=%1")
             .arg(id));
    // The second update gives the second version. Each version holds the state before its update,
    // so the list shows Ann New and Ann Old, while Ann Newest is only in the contact itself.
    Exec(QStringLiteral("update CONTACTEDITVIEW set SUBJECT='Ann Newest' where IDCONTACT=%1").arg(id));

    THistoryList list(*DB);
    list.Load(id);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_GT(list[0]->idHistory, list[1]->idHistory) << "newest first";
    EXPECT_EQ(list[0]->Name, QStringLiteral("Ann New"));
    EXPECT_EQ(list[1]->Name, QStringLiteral("Ann Old")) << "the title shown as plain text";

    // The number is kept in a variable because the list is loaded again below and the restored
    // version is then no longer in it.
    const qint32 restored = list[1]->idHistory;
    list[1]->Restore(id);
    // The markup is taken out only for display. The restore writes the subject back with its tags.
    EXPECT_EQ(Str(QStringLiteral("select SUBJECT from CONTACTS where IDCONTACT=:P0"), id),
              QStringLiteral("Ann <b>Old</b>"));
    EXPECT_EQ(Str(QStringLiteral("select FIELDSDATA from CONTACTS where IDCONTACT=:P0"), id),
              QStringLiteral("0000000100041234"));
    EXPECT_EQ(Str(QStringLiteral("select TAGS from CONTACTS where IDCONTACT=:P0"), id), QStringLiteral("old"));
    EXPECT_EQ(Str(QStringLiteral("select cast(PICTURE as varchar(10) character set octets) from CONTACTS where "
                                 "IDCONTACT=:P0"),
                  id),
              QStringLiteral("PIC1"));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select READACCESS from CONTACTS where IDCONTACT=:P0"), id), -1);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select WRITEACCESS from CONTACTS where IDCONTACT=:P0"), id), -1);
    EXPECT_GT(DB->ReadFieldAsInt64(QStringLiteral("select extract(year from LASTCHANGED) from CONTACTS where "
                                                  "IDCONTACT=:P0"),
                                   id),
              2001)
        << "stamped now";

    list.Load(id);
    // The count stays at two: the restored version is used up, and the state it replaced is added.
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->Name, QStringLiteral("Ann Newest")) << "the state before the restore is a new version";
    for (qsizetype i = 0; i < list.Count(); ++i) EXPECT_NE(list[i]->idHistory, restored);
}

TEST_F(HistoryDBTest, noteVersionsListTheirPagesAndRestoreWhatTheyHold) {
    const qint64 note = InsertNote(QStringLiteral("Plan"));
    const qint64 p1 = InsertPage(note, QStringLiteral("One"), QStringLiteral("first text"));
    const qint64 p2 = InsertPage(note, QStringLiteral("Two"), QStringLiteral("second text"));
    // Both pages changed in one transaction: one note version with two pages.
    TWriteTransaction tr(*DB);
    // Both updates belong to the open transaction, and that is what puts the two pages under one
    // version. Committed one by one they would give two.
    DB->ExecWriteSQL(1, QStringLiteral("update NOTETABEDITVIEW set TEXT='first changed' where IDNOTETAB=%1").arg(p1),
                     true);
    DB->ExecWriteSQL(1, QStringLiteral("update NOTETABEDITVIEW set TEXT='second changed' where IDNOTETAB=%1").arg(p2),
                     true);
    tr.Commit();
    // Versions of a note are told apart by their transaction's start time:
    // the next change waits until the engine's clock has moved on.
    const TDateTime pagesVersion = DB->ReadFieldAsDateTime(
        QStringLiteral("select first 1 LASTCHANGED from HISTNOTES where IDNOTE=:P0 order by IDHISTORY desc"), note);
    // Each pass asks the engine for its clock at that moment, and the loop has no work of its own.
    // It ends as soon as the time is later than that of the page version.
    while (DB->ReadFieldAsDateTime(QStringLiteral("select cast('NOW' as timestamp) from RDB$DATABASE")).Value() <=
           pagesVersion.Value()) {
    }
    // Then only the note's own title.
    Exec(QStringLiteral("update NOTEEDITVIEW set TITLE='Plan B' where IDNOTE=%1").arg(note));

    THistoryList list(*DB);
    list.Load(note);
    // A version takes one line for each page it holds, so the two versions give three lines: one
    // for the title and two that share a version number.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0]->Name, QStringLiteral("Plan")) << "the title version, newest";
    EXPECT_EQ(list[1]->idHistory, list[2]->idHistory);
    EXPECT_LT(list[1]->idHistory, list[0]->idHistory);
    QStringList pages{list[1]->Name, list[2]->Name};
    // The order of the pages within one version is not part of the test, so the names are sorted
    // before they are compared.
    pages.sort();
    EXPECT_EQ(pages, QStringList({QStringLiteral("Plan - One"), QStringLiteral("Plan - Two")}));

    // A version of the note's own columns restores them although the note
    // has page versions too.
    list[0]->Restore(note);
    EXPECT_EQ(Str(QStringLiteral("select TITLE from NOTES where IDNOTE=:P0"), note), QStringLiteral("Plan"));
    // Restoring the title must leave the pages alone, so the page still has its changed text.
    EXPECT_EQ(Str(QStringLiteral("select TEXT from NOTETABS where IDNOTETAB=:P0"), p1), QStringLiteral("first changed"));

    list.Load(note);
    THistoryItem* pageVersion = nullptr;
    // The restore above has changed the list, so the page version is looked up by its name and not
    // by its earlier position.
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (list[i]->Name.endsWith(QStringLiteral(" - One"))) pageVersion = list[i];
    ASSERT_NE(pageVersion, nullptr);
    // Taken before the restore, which deletes the version, because the last two queries still need
    // its number.
    const qint32 pageHistory = pageVersion->idHistory;
    pageVersion->Restore(note);
    EXPECT_EQ(Str(QStringLiteral("select TEXT from NOTETABS where IDNOTETAB=:P0"), p1), QStringLiteral("first text"));
    // The line of the first page was restored, yet the second page comes back too: a restore
    // covers all pages that the version holds.
    EXPECT_EQ(Str(QStringLiteral("select TEXT from NOTETABS where IDNOTETAB=:P0"), p2), QStringLiteral("second text"));
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from HISTNOTETABS where IDNOTEHISTORY=:P0"),
                                   pageHistory),
              0)
        << "the version and its pages are gone";
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from HISTNOTES where IDHISTORY=:P0"), pageHistory),
              0);
}

TEST_F(HistoryDBTest, versionOfADeletedItemRestoresNothingAndIsDeleted) {
    const qint64 id = InsertContact(QStringLiteral("Gone"), QByteArray());
    Exec(QStringLiteral("update CONTACTEDITVIEW set SUBJECT='Gone later' where IDCONTACT=%1").arg(id));
    THistoryList list(*DB);
    list.Load(id);
    ASSERT_EQ(list.Count(), 1);
    // The reference points into the list, so the list must not be loaded again before the restore
    // at the end.
    THistoryItem& version = *list[0];
    // The row goes while the version is still shown (another window deleted it).
    Exec(QStringLiteral("delete from CONTACTS where IDCONTACT=%1").arg(id));
    // Puts a version under the number that the list still shows, with no contact behind it. The
    // restore so has a row to find and delete.
    Exec(QStringLiteral("insert into HISTCONTACTS (IDHISTORY, IDCONTACT, READACCESS, WRITEACCESS, LASTCHANGED, IDEDITOR, "
                        "SUBJECT) values (%1, %2, -1, -1, current_timestamp, 1, 'left over')")
             .arg(version.idHistory)
             .arg(id));
    EXPECT_NO_THROW(version.Restore(id));
    // The restore must neither fail nor bring the contact back. It only removes the version that
    // no longer belongs to anything.
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from CONTACTS where IDCONTACT=:P0"), id), 0);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select count(*) from HISTCONTACTS where IDCONTACT=:P0"), id), 0);
}

TEST_F(HistoryDBTest, kindsWithoutVersionsListNothing) {
    THistoryList list(*DB);
    // The added entry shows that loading empties the list first, even for an identifier whose kind
    // keeps no versions.
    list.AddNew();
    list.Load(NewItemID(itNoteTree));
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
} // namespace vexatest
