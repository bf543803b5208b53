// Operations by identifier across kinds, on rows made by SQL, including the
// kinds whose views lack a column the operation would name.
#include "core/items/ItemOperations.h"
#include "core/items/ItemWrites.h"
#include "core/items/TaskWrites.h"
#include "core/db/WriteTransaction.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/ModuleLocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using vexatest::ItemDBTest;

// Gives each test a calendar and helpers that insert one row and return its identifier. NewItemID
// puts the kind into the identifier, and the operations that get nothing but an identifier choose
// their table and columns from it.
class ItemOperationsTest : public ItemDBTest {
protected:
    // The base part has to run first, since Exec needs the database it sets up.
    void SetUp() override {
        ItemDBTest::SetUp();
        Calendar = NewItemID(itCalendar);
        Exec(QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Home')")
                 .arg(Calendar));
    }
    // Without a parent the event is a single one. With a parent it becomes an occurrence: IDPARENT
    // names the series and REPEATING is 1. Dates with dots are read day first by the server.
    // Priority and completion are not named in the insert, which the tests of column writes count
    // on.
    qint64 InsertEvent(qint64 parent = 0) {
        const qint64 id = NewItemID(itTask);
        Exec(QStringLiteral("insert into TASKEDITVIEW (IDTASK, IDPARENT, READACCESS, WRITEACCESS, TITLE, CALENDAR, "
                            "STATUS, STARTTIME, ENDTIME, REPEATING) values (%1, %2, -1, -1, 'event', %3, 0, "
                            "'1.1.2026 10:00', '1.1.2026 11:00', %4)")
                 .arg(id)
                 .arg(parent == 0 ? 0 : parent)
                 .arg(Calendar)
                 .arg(parent == 0 ? 0 : 1));
        return id;
    }
    // The page needs no row of its own: callers pass a fresh page identifier or plain 1.
    qint64 InsertAnchor(qint64 page) {
        const qint64 id = NewItemID(itAnchor);
        Exec(QStringLiteral("insert into ANCHOREDITVIEW (IDANCHOR, IDPARENT, NAME, ITEMNO) values (%1, %2, 'a', 0)")
                 .arg(id)
                 .arg(page));
        return id;
    }
    qint64 InsertAttachment(qint64 parent) {
        const qint64 id = NewItemID(itAttachment);
        Exec(QStringLiteral("insert into ATTACHMENTEDITVIEW (IDATTACHMENT, IDPARENT, FILENAME) values (%1, %2, 'f')")
                 .arg(id)
                 .arg(parent));
        return id;
    }
    // A message needs a folder and the folder an account, so they are inserted in that order, new
    // ones on each call. The message's status is 5, not 0, so that a trash check which wrongly
    // looked at it would have something to trip over.
    qint64 InsertMessage() {
        const qint32 account = RandomIDFrom(100);
        const qint32 folder = qint32(NewItemID(itMailFolder));
        Exec(QStringLiteral("insert into MAILACCOUNTVIEW (IDACCOUNT, IDUSER, NAME) values (%1, 1, 'mail')").arg(account));
        Exec(QStringLiteral("insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, IDUSER, NAME) values (%1, 0, "
                            "%2, 1, 'Inbox')")
                 .arg(folder)
                 .arg(account));
        const qint64 id = NewItemID(itMessage);
        Exec(QStringLiteral("insert into MESSAGEVIEW (IDMESSAGE, IDFOLDER, IDUSER, STATUS, SUBJECT) values (%1, %2, "
                            "1, 5, 'mail')")
                 .arg(id)
                 .arg(folder));
        return id;
    }
    // The statement must take the identifier as its one parameter, :P0.
    qint64 Int64(const QString& sql, qint64 id) { return DB->ReadFieldAsInt64(sql, id); }
    // Reads the NOTES table, so it serves notes only.
    TDateTime LastChanged(qint64 id) {
        return DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from NOTES where IDNOTE=:P0"), id);
    }
    // Puts the stamp back to 1 January 2001. The tests then compare with 2 January: a later stamp
    // means the operation touched the row, an earlier one that it left it alone.
    void AgeNote(qint64 id) { Exec(QStringLiteral("update NOTES set LASTCHANGED='1.1.2001' where IDNOTE=%1").arg(id)); }

    // Holds 0 until SetUp. The test framework builds a new fixture object for each test, so no
    // test sees the calendar of another.
    qint64 Calendar = 0;
};

TEST_F(ItemOperationsTest, existenceAndTrashState) {
    const qint64 live = InsertNote(QStringLiteral("live"));
    // After the title come parent, read mask, write mask and status; status 1 is the trash.
    const qint64 trashed = InsertNote(QStringLiteral("trashed"), 0, -1, -1, 1);
    EXPECT_TRUE(ItemExists(*DB, live));
    EXPECT_FALSE(ItemExists(*DB, NewItemID(itNote)));
    EXPECT_FALSE(IsItemDeleted(*DB, live));
    EXPECT_TRUE(IsItemDeleted(*DB, trashed));
    // An identifier without a row is not in the trash either, so false here does not prove that
    // the item exists.
    EXPECT_FALSE(IsItemDeleted(*DB, NewItemID(itNote)));
    // Kinds without a trash column answer false without a statement.
    EXPECT_TRUE(ItemExists(*DB, Calendar));
    EXPECT_FALSE(IsItemDeleted(*DB, Calendar));
    EXPECT_FALSE(IsItemDeleted(*DB, InsertAnchor(NewItemID(itNoteTab))));
    EXPECT_FALSE(IsItemDeleted(*DB, InsertAttachment(live)));
    EXPECT_FALSE(IsItemDeleted(*DB, InsertMessage())); // its Status is a mail status
}

// The three values have top bytes of 255, 200 and 0. None may raise an error, and each query has
// to end in its neutral answer.
TEST_F(ItemOperationsTest, identifiersNamingNoKindReadAsContacts) {
    for (const qint64 id : {qint64(-1), qint64(200) << 56, qint64(0)}) {
        EXPECT_FALSE(ItemExists(*DB, id));
        EXPECT_FALSE(IsItemDeleted(*DB, id));
        // The answer is 0 and not the -1 of an absent row, because contacts have no parent column
        // to ask for.
        EXPECT_EQ(GetItemParentID(*DB, id), 0);
        EXPECT_EQ(GetItemAccessKind(*DB, id), 0);
        EXPECT_EQ(GetItemCreatorName(*DB, id), QString());
    }
}

// Three answers have to be kept apart: the parent's identifier, 0 for an item at the top or of a
// kind without parents, and -1 when the row is not there.
TEST_F(ItemOperationsTest, parentsByKind) {
    const qint64 root = InsertNote(QStringLiteral("root"));
    const qint64 child = InsertNote(QStringLiteral("child"), root);
    EXPECT_EQ(GetItemParentID(*DB, child), root);
    EXPECT_EQ(GetItemParentID(*DB, root), 0);
    EXPECT_EQ(GetItemParentID(*DB, NewItemID(itContact)), 0); // no parent column
    EXPECT_EQ(GetItemParentID(*DB, NewItemID(itTask)), -1);   // missing row
    const qint64 page = NewItemID(itNoteTab);
    Exec(QStringLiteral("insert into NOTETABEDITVIEW (IDNOTETAB, IDNOTE, READACCESS, WRITEACCESS, NAME, STATUS) "
                        "values (%1, %2, -1, -1, 'page', 0)")
             .arg(page)
             .arg(root));
    // The parent of a page stands in IDNOTE, not in IDPARENT, so the column has to be chosen by
    // kind.
    EXPECT_EQ(GetItemParentID(*DB, page), root);
}

TEST_F(ItemOperationsTest, touchMovesLastChangedWhereTheColumnExists) {
    const qint64 note = InsertNote(QStringLiteral("touched"));
    AgeNote(note);
    TouchItem(*DB, note, false);
    // The note was aged to 1 January 2001, so anything past 2 January can only come from the
    // touch.
    EXPECT_GT(LastChanged(note).Value(), TDateTime::EncodeDate(2001, 1, 2).Value());
    const qint64 anchor = InsertAnchor(NewItemID(itNoteTab));
    // An update naming a column that the view lacks would raise an error, so the kind has to be
    // checked before the statement is built.
    EXPECT_NO_THROW(TouchItem(*DB, anchor, false)); // anchors have no LastChanged
    EXPECT_NO_THROW(TouchItem(*DB, Calendar, false));
}

// On a local database the answer is 1 for an item with read mask 0 and 0 for everything else,
// including items that have no mask or no row.
TEST_F(ItemOperationsTest, accessKindOnALocalDatabase) {
    const qint64 secret = InsertNote(QStringLiteral("private"), 0, 0, 0);
    const qint64 open = InsertNote(QStringLiteral("public"));
    EXPECT_EQ(GetItemAccessKind(*DB, secret), 1);
    EXPECT_EQ(GetItemAccessKind(*DB, open), 0);
    EXPECT_EQ(GetItemAccessKind(*DB, NewItemID(itNote)), 0); // missing: not private
    EXPECT_EQ(GetItemAccessKind(*DB, InsertMessage()), 0);
    EXPECT_EQ(GetItemAccessKind(*DB, InsertAttachment(open)), 0); // no ReadAccess column
}

// The connection's own user is shown as "Me" and not by the stored name. Where there is no row or
// no such column, the name is empty instead of an error.
TEST_F(ItemOperationsTest, creatorAndEditorNames) {
    const qint64 note = InsertNote(QStringLiteral("mine"));
    EXPECT_EQ(GetItemCreatorName(*DB, note), QStringLiteral("Me"));
    EXPECT_EQ(GetItemEditorName(*DB, note), QStringLiteral("Me"));
    EXPECT_EQ(GetItemCreatorName(*DB, NewItemID(itNote)), QString());
    // No creator column for containers, no editor column for attachments.
    EXPECT_EQ(GetItemCreatorName(*DB, Calendar), QString());
    EXPECT_EQ(GetItemEditorName(*DB, Calendar), QStringLiteral("Me"));
    EXPECT_EQ(GetItemEditorName(*DB, InsertAttachment(note)), QString());
    const qint32 anna = InsertUser(QStringLiteral("ANNA"), 2);
    EXPECT_EQ(GetUserName(*DB, anna), QStringLiteral("ANNA"));
    // The same function gives the stored name for another user and "Me" for the connected one.
    EXPECT_EQ(GetUserName(*DB, DB->UserID()), QStringLiteral("Me"));
}

TEST_F(ItemOperationsTest, deleteAndRestoreByIdentifierLists) {
    const qint64 a = InsertNote(QStringLiteral("a"), 0, -1, -1, 1);
    const qint64 b = InsertNote(QStringLiteral("b"), 0, -1, -1, 1);
    const qint64 c = InsertNote(QStringLiteral("c"));
    // The list is a comma-separated text of identifiers that all belong to the kind given beside
    // it.
    RestoreItemsByIDs(*DB, QStringLiteral("%1,%2").arg(a).arg(b), itNote, false);
    EXPECT_EQ(Status(a), 0);
    EXPECT_EQ(Status(b), 0);
    EXPECT_NO_THROW(RestoreItemsByIDs(*DB, QString::number(Calendar), itCalendar, false)); // no trash
    // Deleting removes the rows themselves and does not move them to the trash: a was just
    // restored, c was never there, and both are gone, while the unlisted b stays.
    DeleteItemsByIDs(*DB, QStringLiteral("%1,%2").arg(a).arg(c), itNote, false);
    EXPECT_FALSE(ItemExists(*DB, a));
    EXPECT_FALSE(ItemExists(*DB, c));
    EXPECT_TRUE(ItemExists(*DB, b));
    // An empty list has to return before a statement is built, since "in ()" is not valid SQL. An
    // exception here would fail the test.
    DeleteItemsByIDs(*DB, QString(), itNote, false);
}

TEST_F(ItemOperationsTest, statusChangesTouchOnlyRowsThatDiffer) {
    const qint64 open = InsertNote(QStringLiteral("open"));
    AgeNote(open);
    // The note is public already with its read mask of -1, so the row must be passed over and its
    // stamp stay exactly at 1 January 2001.
    SetItemsStatus(*DB, itNote, isPublic, QString::number(open));
    EXPECT_EQ(LastChanged(open).Value(), TDateTime::EncodeDate(2001, 1, 1).Value());

    // Private means a read mask of 0. This is a real change, so the row is stamped.
    SetItemsStatus(*DB, itNote, isPrivate, QString::number(open));
    EXPECT_EQ(Int64(QStringLiteral("select ReadAccess from NOTES where IDNOTE=:P0"), open), 0);
    EXPECT_GT(LastChanged(open).Value(), TDateTime::EncodeDate(2001, 1, 2).Value());

    SetItemsStatus(*DB, itNote, isPublic, QString::number(open));
    EXPECT_EQ(Int64(QStringLiteral("select ReadAccess from NOTES where IDNOTE=:P0"), open), -1);

    // A mask with the top bit set is written whole, as a signed 64-bit number.
    const quint64 mask = 0x8000000100000005ull;
    // SetItemsStatus reads the mask for isCustom from here and not from an argument, so it has to
    // be set before the call.
    CustomAccessMask = mask;
    SetItemsStatus(*DB, itNote, isCustom, QString::number(open));
    // The column is signed and gives this mask back as a negative number, hence the cast before
    // comparing.
    EXPECT_EQ(quint64(Int64(QStringLiteral("select ReadAccess from NOTES where IDNOTE=:P0"), open)), mask);
    EXPECT_EQ(quint64(Int64(QStringLiteral("select WriteAccess from NOTES where IDNOTE=:P0"), open)), mask);
    // Back to all bits, so that this mask does not stay behind for a later custom change.
    CustomAccessMask = ~quint64(0);

    const qint64 file = InsertAttachment(open);
    EXPECT_NO_THROW(SetItemsStatus(*DB, itAttachment, isPrivate, QString::number(file))); // no masks
}

// Read-only sets the write mask to 0, which loses the old value. Making the item writable again
// copies the read mask, and where that is 0, as for a private item, takes the user's own write
// mask instead.
TEST_F(ItemOperationsTest, readOnlyChangesGiveTheRightWriteMasks) {
    const qint64 open = InsertNote(QStringLiteral("open"), 0, 6, 6);
    const qint64 secret = InsertNote(QStringLiteral("secret"), 0, 0, 0);
    const QString both = QStringLiteral("%1,%2").arg(open).arg(secret);
    SetItemsReadOnly(*DB, itNote, true, both);
    EXPECT_EQ(Int64(QStringLiteral("select WriteAccess from NOTES where IDNOTE=:P0"), open), 0);
    SetItemsReadOnly(*DB, itNote, false, both);
    // The write mask was 0 after the step before, so this 6 comes from the read mask.
    EXPECT_EQ(Int64(QStringLiteral("select WriteAccess from NOTES where IDNOTE=:P0"), open), 6);
    EXPECT_EQ(quint64(Int64(QStringLiteral("select WriteAccess from NOTES where IDNOTE=:P0"), secret)),
              DB->WriteAccessMask());
    EXPECT_NO_THROW(SetItemsReadOnly(*DB, itNote, false, QString()));
    // The call with an empty list must not leave a write transaction open.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_NO_THROW(SetItemsReadOnly(*DB, itAnchor, true, QString::number(InsertAnchor(1))));
}

TEST_F(ItemOperationsTest, countsAndAttachmentParents) {
    const qint64 a = InsertNote(QStringLiteral("a"));
    InsertNote(QStringLiteral("b"));
    InsertNote(QStringLiteral("trashed"), 0, -1, -1, 1);
    // Three notes were inserted, and the one in the trash is not counted.
    EXPECT_EQ(GetItemCountOfType(*DB, itNote), 2);
    InsertAttachment(a);
    InsertAttachment(a);
    EXPECT_EQ(GetItemCountOfType(*DB, itAttachment), 2);
    QStringList parents;
    GetAttachmentParents(*DB, parents);
    // Two attachments on one note give a single entry: each parent is listed once.
    EXPECT_EQ(parents, QStringList{QString::number(a)});
}

TEST_F(ItemOperationsTest, favouriteContactsAreCountedAlsoUnderADataPassword) {
    auto insertContact = [&](const QString& fields, int status) {
        // The guard rolls back when it goes out of scope without Commit, so the row lasts only
        // because of the call at the end.
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, READACCESS, WRITEACCESS, STATUS, "
                              "SUBJECT, FIELDSDATA) values (:P0, 1, -1, -1, :P1, :P2, :P3)"));
        sql.Params()[0].SetAsInt64(NewItemID(itContact));
        sql.Params()[1].SetAsInteger(status);
        sql.Params()[2].SetAsString(QStringLiteral("contact"));
        sql.Params()[3].SetAsString(fields);
        sql.ExecQuery();
        tr.Commit();
    };
    insertContact(QStringLiteral("00000061000110000000400025Ann"), 0);
    insertContact(QStringLiteral("00000061000110"), 1); // in the trash
    insertContact(QStringLiteral("00000004000200AB"), 0);
    // Only the first of the three rows counts: the second is in the trash and the third is no
    // favourite.
    EXPECT_EQ(CountFavoriteContacts(*DB), 1);

    // Setting the password between the two batches leaves plain and enciphered rows in one table,
    // so counting has to get past rows it cannot decipher.
    DB->SetPassword(QByteArray("secret"), craRijndael_128);
    insertContact(QStringLiteral("0000006100011"), 0);
    insertContact(QStringLiteral("00000061000110000000400025Bob"), 0);
    insertContact(QStringLiteral("00000004000200CD"), 0);
    // The rows written under the password are enciphered; those before it
    // do not decipher and are not counted as favourites.
    EXPECT_EQ(CountFavoriteContacts(*DB), 2);
}

TEST_F(ItemOperationsTest, repeatingItemsAndSeriesEndDates) {
    const qint64 master = InsertEvent();
    // The master of a series is its own parent and is marked as repeating. InsertEvent cannot
    // write this, because the identifier is not known before the call.
    Exec(QStringLiteral("update TASKEDITVIEW set IDPARENT=%1, REPEATING=1 where IDTASK=%1").arg(master));
    Exec(QStringLiteral("insert into REPEATINFO (IDTASK, STARTDATE, ENDDATE, REPEATTYPE) values (%1, '1.1.2026', "
                        "'31.1.2026', 1)")
             .arg(master));
    const qint64 occurrence = InsertEvent(master);
    const qint64 single = InsertEvent();
    EXPECT_TRUE(IsRepeatingItem(*DB, master));
    EXPECT_TRUE(IsRepeatingItem(*DB, occurrence));
    EXPECT_FALSE(IsRepeatingItem(*DB, single));
    // An occurrence gets another image than a single event, although both are of the same kind.
    EXPECT_EQ(GetItemTypeImageIndex(DB.get(), occurrence), 28);
    EXPECT_EQ(GetItemTypeImageIndex(DB.get(), single), 21);
    EXPECT_EQ(GetSeriesEndDate(*DB, master).Value(), TDateTime::EncodeDate(2026, 1, 31).Value());
    // -1 stands for no end date, here because the event has no REPEATINFO row.
    EXPECT_EQ(GetSeriesEndDate(*DB, single).Value(), -1.0);

    auto list = Notes();
    TTestNote* item = list->New();
    // The cached lookup goes by the item's parent, so a plain note with its parent forced to the
    // master is enough to ask for the series.
    item->ForceParent(master);
    TSeriesEndDateCache cache;
    EXPECT_EQ(GetCachedSeriesEndDate(*item, cache).Value(), TDateTime::EncodeDate(2026, 1, 31).Value());
    Exec(QStringLiteral("delete from REPEATINFO where IDTASK=%1").arg(master));
    // The row is gone, yet the answer stays: the cache is not told of changes, and its owner has
    // to clear it to see them.
    EXPECT_EQ(GetCachedSeriesEndDate(*item, cache).Value(), TDateTime::EncodeDate(2026, 1, 31).Value());
    cache.clear();
    EXPECT_EQ(GetCachedSeriesEndDate(*item, cache).Value(), -1.0);
}

// Each call replaces the whole set of rows: {a, b}, then {b}, then none. A call that only added
// rows would leave a behind, and an empty list must still delete.
TEST_F(ItemOperationsTest, assigneesAreRewrittenWhole) {
    const qint64 owner = NewItemID(itToDo);
    const qint64 a = NewItemID(itContact);
    const qint64 b = NewItemID(itContact);
    StoreAssignees(*DB, owner, {QString::number(a), QString::number(b)}, false);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ASSIGNEES where IDTASK=:P0"), owner), 2);
    StoreAssignees(*DB, owner, {QString::number(b)}, false);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select IDCONTACT from ASSIGNEES where IDTASK=:P0"), owner), b);
    StoreAssignees(*DB, owner, {}, false);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from ASSIGNEES where IDTASK=:P0"), owner), 0);
}

} // namespace

namespace {

class ItemWritesTest : public ItemOperationsTest {
protected:
    // A column name cannot be a statement parameter, so it is put into the text; only the
    // identifier is bound.
    qint64 Events(const char* column, qint64 id) {
        return Int64(QStringLiteral("select %1 from TASKS where IDTASK=:P0").arg(QLatin1String(column)), id);
    }
    // Meaningful only after AgeEvents, since a freshly inserted row may carry a current stamp.
    bool EventStamped(qint64 id) {
        return DB->ReadFieldAsDateTime(QStringLiteral("select LastChanged from TASKS where IDTASK=:P0"), id).Value() >
               TDateTime::EncodeDate(2001, 1, 2).Value();
    }
    // Ages every event in the table, so it belongs after the preparing writes and before the write
    // under test.
    void AgeEvents() { Exec(QStringLiteral("update TASKS set LASTCHANGED='1.1.2001'")); }
};

} // namespace

TEST_F(ItemWritesTest, eventColumnsAreStampedOnlyWhereTheValueChanges) {
    const qint64 other = NewItemID(itCalendar);
    Exec(QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                        "values (%1, 1, -1, -1, 'Work')")
             .arg(other));
    struct TCase {
        const char* Name;
        const char* Column;
        // Compared as 64 bits, while SetEventsCalendar takes the calendar as 32 bits, so a
        // calendar identifier has to fit into 32.
        qint64 Expected;
        // The operations differ in their parameters; wrapped in a function of the identifiers
        // alone, they can share one loop.
        std::function<void(const QList<qint64>&)> Write;
    };
    const std::vector<TCase> cases = {
        {"calendar", "CALENDAR", other, [&](const QList<qint64>& ids) { SetEventsCalendar(*DB, ids, qint32(other)); }},
        {"completion", "COMPLETION", 40, [&](const QList<qint64>& ids) { SetEventsCompletion(*DB, ids, 40); }},
        {"done", "COMPLETION", 100, [&](const QList<qint64>& ids) { SetEventsCompletion(*DB, ids, 100); }},
        // The events are made without a priority: a row holding no value takes the new one.
        {"priority", "PRIORITY", 2,
         [&](const QList<qint64>& ids) {
             QStringList all;
             for (const qint64 id : ids) all << QString::number(id);
             // This operation takes its identifiers as one comma-separated text, unlike the two
             // above, which take a list.
             SetTasksColumn(*DB, all.join(u','), QString(), TTaskColumn::Priority, 2);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const qint64 changed = InsertEvent();
        const qint64 holding = InsertEvent();
        // The first write gives this event the value, and the ageing after it wipes the stamp of
        // that write. The second write then meets one row that differs and one that does not.
        c.Write({holding});
        AgeEvents();
        c.Write({changed, holding});
        // In the priority case the row holds NULL, and in SQL NULL <> 2 is not true, so a plain
        // inequality would skip it.
        EXPECT_EQ(Events(c.Column, changed), c.Expected);
        EXPECT_TRUE(EventStamped(changed));
        EXPECT_FALSE(EventStamped(holding)) << "a row that held the value keeps its stamp";
        EXPECT_FALSE(DB->InTransaction(1));
    }
}

TEST_F(ItemWritesTest, aRefusedWriteLeavesEveryRowAndTheCallersTransactionDecides) {
    const qint64 a = InsertEvent();
    const qint64 b = InsertEvent();
    AgeEvents();
    // The second id is no number: the first row goes back too.
    EXPECT_ANY_THROW(
        SetTasksColumn(*DB, QStringLiteral("%1,x").arg(a), QString(), TTaskColumn::Category, 7));
    // The operation opened the transaction itself, so it also has to end it when it fails.
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_NE(Events("CATEGORY", a), 7);
    EXPECT_FALSE(EventStamped(a));
    // Inside the caller's transaction the operations join it: its rollback
    // takes their rows back.
    const qint64 note = InsertNote(QStringLiteral("owner"));
    const qint64 target = InsertNote(QStringLiteral("target"));
    const qint64 file = InsertAttachment(note);
    const qint64 message = InsertMessage();
    {
        // There is no Commit in this block: the guard's destructor rolls back everything the three
        // operations wrote.
        TWriteTransaction tr(*DB);
        SetEventsCompletion(*DB, {b}, 100);
        MoveAttachmentsTo(*DB, {file}, target);
        DeleteMessageRow(*DB, message);
        // An operation that committed on its own would have ended the caller's transaction by now.
        EXPECT_TRUE(DB->InTransaction(1));
    }
    EXPECT_NE(Events("COMPLETION", b), 100);
    EXPECT_EQ(Int64(QStringLiteral("select idParent from AttachmentEditView where idAttachment=:P0"), file), note);
    EXPECT_EQ(Int64(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), message), 1);
    // On their own they commit.
    MoveAttachmentsTo(*DB, {file}, target);
    // The second message is inserted only for its folder, which differs from that of the first.
    const qint64 folder =
        Int64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), InsertMessage());
    MoveMessageToFolder(*DB, message, folder);
    EXPECT_FALSE(DB->InTransaction(1));
    EXPECT_EQ(Int64(QStringLiteral("select idParent from AttachmentEditView where idAttachment=:P0"), file), target);
    EXPECT_EQ(Int64(QStringLiteral("select idFolder from MessageView where idMessage=:P0"), message), folder);
    // Moving a message to a folder also sets its parent to -1.
    EXPECT_EQ(Int64(QStringLiteral("select idParent from MessageView where idMessage=:P0"), message), -1);
    DeleteMessageRow(*DB, message);
    EXPECT_EQ(Int64(QStringLiteral("select count(*) from MessageView where idMessage=:P0"), message), 0);
}

TEST_F(ItemWritesTest, membershipRowsCollectedMarksAndNotebookMovesEachInOneTransaction) {
    const qint64 group = NewItemID(itContGroup);
    const qint64 a = NewItemID(itContact);
    const qint64 b = NewItemID(itContact);
    EXPECT_FALSE(HasGroupMembership(*DB, a));
    AddGroupMembers(*DB, group, {a, b});
    EXPECT_TRUE(HasGroupMembership(*DB, a));
    // Group members are stored in the same table as the assignees of tasks, with the group in
    // IDTASK.
    EXPECT_EQ(Int64(QStringLiteral("select count(*) from ASSIGNEES where IDTASK=:P0"), group), 2);
    // Takes the contact out of all its groups but leaves the other members alone.
    RemoveGroupMemberships(*DB, a);
    EXPECT_FALSE(HasGroupMembership(*DB, a));
    EXPECT_TRUE(HasGroupMembership(*DB, b));
    EXPECT_FALSE(DB->InTransaction(1));

    // Inside the caller's transaction they join it.
    {
        // Before the block b is a member and a is not. The block reverses both without a commit,
        // so the same state has to be found after it.
        TWriteTransaction tr(*DB);
        AddGroupMembers(*DB, group, {a});
        RemoveGroupMemberships(*DB, b);
    }
    EXPECT_FALSE(HasGroupMembership(*DB, a));
    EXPECT_TRUE(HasGroupMembership(*DB, b));

    // Notes already in the notebook keep their stamp; the others move and are stamped.
    const qint64 staying = InsertNote(QStringLiteral("staying"));
    const qint64 moving = InsertNote(QStringLiteral("moving"));
    // No notebook row is made for this number; it only has to differ from the tree the notes are
    // in.
    const qint32 notebook = Tree + 1;
    Exec(QStringLiteral("update NOTES set IDNOTETREE=%1 where IDNOTE=%2").arg(notebook).arg(staying));
    // Ageing comes after the update that puts this note into the notebook, so that only the move
    // can stamp it.
    AgeNote(staying);
    AgeNote(moving);
    MoveNotesToTree(*DB, QStringLiteral("%1,%2").arg(staying).arg(moving), notebook);
    EXPECT_EQ(Int64(QStringLiteral("select IDNOTETREE from NOTES where IDNOTE=:P0"), moving), notebook);
    EXPECT_LT(LastChanged(staying).Value(), TDateTime::EncodeDate(2001, 1, 2).Value());
    EXPECT_GT(LastChanged(moving).Value(), TDateTime::EncodeDate(2001, 1, 2).Value());
    EXPECT_FALSE(DB->InTransaction(1));
}
