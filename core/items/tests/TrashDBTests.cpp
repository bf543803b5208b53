// The trash and all-items lists and the clean-up routines of the trash and
// of stored versions, on rows of every kind made by SQL.
#include "core/db/WriteTransaction.h"
#include "core/items/ContactGroup.h"
#include "core/items/Note.h"
#include "core/items/NoteTab.h"
#include "core/items/PassEntry.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/Trash.h"
#include "core/utils/ItemID.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/platform/VexaError.h"
#include "core/settings/Modules.h"
#include "core/utils/LocalZone.h"

#include <cstdlib>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace {

using vexatest::ItemDBTest;

// Nine kinds: the eight that Insert can write, plus messages. Attachments and calendars are left
// out, so tests that want them add their bit with TrashBit.
constexpr TItemTypeSet TrashAllKinds = (1u << itContact) | (1u << itContGroup) | (1u << itNote) | (1u << itTask) |
                                      (1u << itToDo) | (1u << itNoteTab) | (1u << itMessage) |
                                      (1u << itPassEntry) | (1u << itPassGroup);
// The cast comes before the shift so that the shift is done in the set's own type and not in int.
constexpr TItemTypeSet TrashBit(TItemType kind) {
    return TItemTypeSet(1) << unsigned(kind);
}

// TZ set for the test's span; the zone cache reads it at once.
class TrashTimeZone {
public:
    explicit TrashTimeZone(const char* zone) {
        // The old value is copied into FOld before setenv, because the pointer from getenv may no
        // longer be valid once the variable changes.
        const char* old = std::getenv("TZ");
        FHad = old != nullptr;
        if (FHad) FOld = old;
        setenv("TZ", zone, 1);
        tzset();
        // Refresh comes after tzset; the other way round the cache would be filled from the old
        // zone again.
        TLocalZone::ForThread().Refresh();
    }
    // An unset TZ is removed again and not set to an empty text, since the C library can treat the
    // two differently. The cache is refreshed here too, or later tests on this thread would go on
    // with the test's zone.
    ~TrashTimeZone() {
        if (FHad)
            setenv("TZ", FOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        TLocalZone::ForThread().Refresh();
    }

private:
    bool FHad = false;
    std::string FOld;
};

// The attachment names of a row, in name order (the rows come in storage order).
QStringList TrashNames(TDeletedItem& row) {
    // Skipping empty parts makes a row without attachments give an empty list and not one empty
    // name. A file name that itself holds a comma and a space would be split in two.
    QStringList names = row.GetAttachmentNames().split(QStringLiteral(", "), Qt::SkipEmptyParts);
    names.sort();
    return names;
}

// Each test starts with one calendar and one to-do list, because event and to-do rows refer to
// them. The helpers write rows by SQL and not through the item classes, so a test can set any
// status, mask or time of deletion directly.
class TrashDBTest : public ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        Calendar = NewItemID(itCalendar);
        Exec(QStringLiteral("insert into CALENDAREDITVIEW (IDCALENDAR, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Home')")
                 .arg(Calendar));
        List = NewItemID(itToDoList);
        Exec(QStringLiteral("insert into TODOLISTEDITVIEW (IDTODOLIST, IDACCOUNT, READACCESS, WRITEACCESS, NAME) "
                            "values (%1, 1, -1, -1, 'Jobs')")
                 .arg(List));
    }
    void TearDown() override {
        // The switches are shared by all tests in the process and some tests turn a module off.
        // Turning them on here also covers a test that stopped at a failed ASSERT.
        for (auto& enabled : ModuleEnabled) enabled = true;
        ItemDBTest::TearDown();
    }

    // The defaults describe a live contact with full access, so a test sets only what differs.
    // DeletedDaysAgo counts only when Status is 1, the trash status.
    struct TRow {
        TItemType Kind = itContact;
        QString Title;
        int Status = 0;
        qint64 Parent = 0; // group, note, event, to-do, password group: idParent; page: its note
        qint64 Read = -1;
        qint64 Write = -1;
        int DeletedDaysAgo = 0;
        // 0 is a single event, 1 is what InsertSeries gives to all its rows, and 2 is used for
        // occurrences that tests add on their own.
        int Repeating = 0;
    };
    // A row of one of the eight kinds with a trash, written by `db`.
    qint64 Insert(const TRow& r, TDB* db = nullptr) {
        if (!db) db = DB.get();
        const qint64 id = NewItemID(r.Kind);
        // Each case leaves its column list open and ends it with the title column, one column more
        // than it gives values for. The shared statement below fills that column with :P0 and
        // closes both lists. A contact becomes (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT,
        // READACCESS, ...) with the values (id, 1, 0, :P0, :P1, ...). A new kind has to keep the
        // title last.
        QString view, columns, values;
        switch (r.Kind) {
        case itContact:
            view = QStringLiteral("CONTACTEDITVIEW (IDCONTACT, IDACCOUNT, COLLADR, SUBJECT");
            values = QStringLiteral("%1, 1, 0").arg(id);
            break;
        case itContGroup:
            view = QStringLiteral("GROUPEDITVIEW (IDCONTACT, IDPARENT, IDACCOUNT, COLLADR, SUBJECT");
            values = QStringLiteral("%1, %2, 1, 0").arg(id).arg(r.Parent);
            break;
        case itNote:
            view = QStringLiteral("NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, TITLE");
            values = QStringLiteral("%1, %2, %3").arg(id).arg(r.Parent).arg(Tree);
            break;
        case itNoteTab:
            view = QStringLiteral("NOTETABEDITVIEW (IDNOTETAB, IDNOTE, NAME");
            values = QStringLiteral("%1, %2").arg(id).arg(r.Parent);
            break;
        case itTask:
            view = QStringLiteral("TASKEDITVIEW (IDTASK, IDPARENT, CALENDAR, REPEATING, STARTTIME, ENDTIME, TITLE");
            // The identifier is made before the switch so that a series master can name itself as
            // its parent, which Parent -1 asks for.
            values = QStringLiteral("%1, %2, %3, %4, '1.1.2026 10:00', '1.1.2026 11:00'")
                         .arg(id)
                         .arg(r.Parent < 0 ? id : r.Parent) // -1: a series master
                         .arg(Calendar)
                         .arg(r.Repeating);
            break;
        case itToDo:
            view = QStringLiteral("TODOEDITVIEW (IDTODO, IDPARENT, IDLIST, TITLE");
            values = QStringLiteral("%1, %2, %3").arg(id).arg(r.Parent).arg(List);
            break;
        case itPassEntry:
            view = QStringLiteral("PASSENTRYEDITVIEW (IDPASSENTRY, SUBJECT");
            values = QString::number(id);
            break;
        case itPassGroup:
            view = QStringLiteral("PASSGROUPEDITVIEW (IDPASSGROUP, IDPARENT, SUBJECT");
            values = QStringLiteral("%1, %2").arg(id).arg(r.Parent);
            break;
        default:
            // A fatal assertion cannot be used in a function that returns a value, so this records
            // the failure and hands back 0.
            ADD_FAILURE() << "no trash kind";
            return 0;
        }
        TWriteTransaction tr(*db);
        TSQL& sql = *db->PrepareWriteSQL(
            1, QStringLiteral("insert into %1, READACCESS, WRITEACCESS, STATUS, CREATED, LASTCHANGED, DELETED, PATH) "
                              "values (%2, :P0, :P1, :P2, :P3, '1.1.2025 08:00', '2.1.2025 09:00', :P4, :P5)")
                   .arg(view, values));
        // The title is bound and not pasted into the statement, so an apostrophe as in "Anna's"
        // needs no escaping.
        sql.Params()[0].SetAsUTF8String(r.Title);
        sql.Params()[1].SetAsInt64(r.Read);
        sql.Params()[2].SetAsInt64(r.Write);
        sql.Params()[3].SetAsInteger(r.Status);
        // The value of a TDateTime counts days, so taking off 31 gives the same time of day 31
        // days ago. A live row gets null here even when DeletedDaysAgo is still set from an
        // earlier use of the same TRow.
        if (r.Status == 1)
            sql.Params()[4].SetAsDateTime(TDateTime(TDateTime::Now().Value() - r.DeletedDaysAgo));
        else
            sql.Params()[4].SetIsNull(true);
        // The path is built from the title as written, markup included; only trashed rows get one.
        sql.Params()[5].SetAsUTF8String(r.Status == 1 ? QStringLiteral("From ") + r.Title : QString());
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // Short form for rows with full masks. A trashed row made this way counts as deleted just now,
    // as DeletedDaysAgo stays 0.
    qint64 Insert(TItemType kind, const QString& title, int status = 0, qint64 parent = 0) {
        TRow r;
        r.Kind = kind;
        r.Title = title;
        r.Status = status;
        r.Parent = parent;
        return Insert(r);
    }
    // A series: the master and `occurrences` rows under it, all of one status.
    QList<qint64> InsertSeries(int occurrences, int status = 0) {
        TRow r;
        r.Kind = itTask;
        r.Title = QStringLiteral("Series");
        r.Status = status;
        r.Parent = -1;
        r.Repeating = 1;
        // The master goes first because the occurrences need its identifier. ids[0] is therefore
        // the master, and InsertSeries(3) returns four identifiers.
        QList<qint64> ids{Insert(r)};
        r.Parent = ids[0];
        for (int i = 0; i < occurrences; ++i) ids << Insert(r);
        return ids;
    }
    // Only the name and the link to the parent matter to these tests, so the row has size 0 and no
    // content. The parent may be an item of any kind.
    qint64 InsertAttachment(qint64 parent, const QString& name) {
        const qint64 id = NewItemID(itAttachment);
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into ATTACHMENTS (IDATTACHMENT, IDPARENT, FILENAME, SIZE) values (:P0, :P1, :P2, 0)"));
        sql.Params()[0].SetAsInt64(id);
        sql.Params()[1].SetAsInt64(parent);
        sql.Params()[2].SetAsUTF8String(name);
        sql.ExecQuery();
        tr.Commit();
        return id;
    }
    // A message of the current user, created at the given UTC time.
    qint64 InsertMessage(const QString& createdUTC) {
        // A message needs a folder and the folder an account, so both are written first. Each call
        // makes its own pair, so a test can insert several messages without sharing a folder.
        const qint32 account = RandomIDFrom(100);
        const qint32 folder = qint32(NewItemID(itMailFolder));
        Exec(QStringLiteral("insert into MAILACCOUNTVIEW (IDACCOUNT, IDUSER, NAME) values (%1, 1, 'mail')").arg(account));
        Exec(QStringLiteral("insert into MAILFOLDERVIEW (IDFOLDER, IDPARENT, IDACCOUNT, IDUSER, NAME) values (%1, 0, "
                            "%2, 1, 'Inbox')")
                 .arg(folder)
                 .arg(account));
        const qint64 id = NewItemID(itMessage);
        // Creation and last change get the same text, as %3 stands in the statement twice. The
        // time is written day first: '1.7.2026' is the first of July.
        Exec(QStringLiteral("insert into MESSAGEVIEW (IDMESSAGE, IDFOLDER, IDUSER, STATUS, SUBJECT, CREATED, "
                            "LASTCHANGED) values (%1, %2, 1, 5, 'Hello', '%3', '%3')")
                 .arg(id)
                 .arg(folder)
                 .arg(createdUTC));
        return id;
    }
    // Returns the first match, which matters after Load or LoadByID has appended an item a second
    // time. The row belongs to the list, so the pointer must not be used after the list is loaded
    // afresh.
    static TDeletedItem* Find(const TDeletedItemList& list, qint64 id) {
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->idItem == id) return list.Get(i);
        return nullptr;
    }
    // Sorted because most tests do not care about the order of rows. Duplicates are kept, so a
    // comparison also fails when an item is listed twice.
    static QList<qint64> IDs(const TDeletedItemList& list) {
        QList<qint64> ids;
        for (qsizetype i = 0; i < list.Count(); ++i) ids << list.Get(i)->idItem;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Works on a copy, so the caller's list keeps its insertion order and can still be indexed in
    // step with the test's cases.
    static QList<qint64> Sorted(QList<qint64> ids) {
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The text goes in right after "from", so a caller can add a condition, as in "NOTES where
    // STATUS=1".
    qint64 Count(const QString& table) { return Int(QStringLiteral("select count(*) from %1").arg(table)); }

    qint64 Calendar = 0;
    qint64 List = 0;
};

// --- Trash rows --------------------------------------------------------------

TEST_F(TrashDBTest, trashRowsOfEveryKindCarryParentTitleAndPathAndReadAsPrivateReadOnly) {
    const qint64 liveNote = Insert(itNote, QStringLiteral("Live note"));
    const qint64 group = Insert(itContGroup, QStringLiteral("Group"));
    struct TCase {
        TItemType Kind;
        QString Title;
        qint64 Parent;       // written
        qint64 ShownParent;  // the trash row's parent column
        QString ShownTitle;
    };
    // Shows where the trash row departs from what was written. The nested group loses its parent,
    // while a note shows its tree, an event its calendar and a to-do its list. Markup is taken out
    // of notes, events and to-dos but stays in the name of a page.
    const TCase cases[] = {
        {itContact, QStringLiteral("Anna Berg"), 0, 0, QStringLiteral("Anna Berg")},
        {itContGroup, QStringLiteral("Friends"), group, 0, QStringLiteral("Friends")},
        {itNote, QStringLiteral("<b>Bold</b> idea"), 0, Tree, QStringLiteral("Bold idea")},
        {itNoteTab, QStringLiteral("Page <b>one</b>"), liveNote, liveNote, QStringLiteral("Page <b>one</b>")},
        {itTask, QStringLiteral("<i>Dentist</i>"), 0, Calendar, QStringLiteral("Dentist")},
        {itToDo, QStringLiteral("Buy <u>milk</u>"), 0, List, QStringLiteral("Buy milk")},
        {itPassEntry, QStringLiteral("Bank"), 0, 0, QStringLiteral("Bank")},
        {itPassGroup, QStringLiteral("Web"), 0, 0, QStringLiteral("Web")},
    };
    QList<qint64> trashed;
    for (const TCase& c : cases) {
        TRow r;
        r.Kind = c.Kind;
        r.Title = c.Title;
        r.Parent = c.Parent;
        r.Status = 1;
        r.Read = -1; // masks of a public item: trash rows do not read them
        r.Write = -1;
        r.DeletedDaysAgo = 2;
        trashed << Insert(r);
    }
    Insert(itContact, QStringLiteral("Live contact"));

    TDeletedItemList trash(*DB);
    // LoadPrivate is off, yet all rows are expected below although each reads as private: the
    // switch does not filter the trash.
    ASSERT_FALSE(trash.LoadPrivate);
    trash.LoadAll();
    ASSERT_EQ(IDs(trash), Sorted(trashed));
    // Read after the inserts, so the deletion times lie slightly more than two days before it. The
    // tolerance of 0.01 days is about 14 minutes, enough for a slow run.
    const TDateTime now = TDateTime::Now();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const TCase& c = cases[i];
        SCOPED_TRACE(c.Title.toStdString());
        const TDeletedItem* row = Find(trash, trashed[qsizetype(i)]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->ItemType, c.Kind);
        EXPECT_EQ(row->idParent, c.ShownParent);
        EXPECT_EQ(row->Subject, c.ShownTitle);
        EXPECT_EQ(row->Path, QStringLiteral("From ") + c.Title);
        // A tolerance of 1e-8 days is just under a millisecond and only absorbs rounding of the
        // floating-point value.
        EXPECT_NEAR(row->Created.Value(), TDateTime::Encode(2025, 1, 1, 8, 0).Value(), 1e-8);
        EXPECT_NEAR(row->LastChanged.Value(), TDateTime::Encode(2025, 1, 2, 9, 0).Value(), 1e-8);
        EXPECT_NEAR(row->Deleted.Value(), now.Value() - 2, 0.01);
        EXPECT_EQ(row->ReadAccess, 0u);
        EXPECT_EQ(row->GetStatus(), isPrivate);
        EXPECT_TRUE(row->GetStatusReadOnly());
        EXPECT_EQ(&row->List(), &trash);
    }

    // LoadAll starts afresh; Load appends one item's row, nothing for a live item.
    trash.LoadAll();
    EXPECT_EQ(trash.Count(), qsizetype(std::size(cases)));
    // Load does not look for an existing row: the first item is now listed twice, and the live
    // note adds nothing, so eight rows become nine.
    trash.Load(trashed[0]);
    trash.Load(liveNote);
    ASSERT_EQ(trash.Count(), qsizetype(std::size(cases)) + 1);
    EXPECT_EQ(trash.Get(trash.Count() - 1)->idItem, trashed[0]);
}

TEST_F(TrashDBTest, trashRowsOfRepeatedAndChangingPathsEachCarryTheirOwn) {
    // Rows read one after the other: a path like the last row's, another,
    // the first again, an empty one and none at all.
    const char* titles[] = {"Anna", "Anna", "Bert", "Anna", "Empty", "None", "Anna"};
    QList<qint64> trashed;
    for (const char* title : titles) {
        TRow r;
        r.Title = QString::fromLatin1(title);
        r.Status = 1;
        r.DeletedDaysAgo = 1;
        trashed << Insert(r);
    }
    // Insert gives each trashed row a path, so the empty one and the null one are made afterwards,
    // directly in the table.
    Exec(QStringLiteral("update Contacts set Path='' where idContact=%1").arg(trashed[4]));
    Exec(QStringLiteral("update Contacts set Path=null where idContact=%1").arg(trashed[5]));
    TDeletedItemList trash(*DB);
    // The second round checks that nothing remembered from the first load, such as the path of its
    // last row, leaks into the new rows.
    for (int load = 0; load < 2; ++load) {
        trash.LoadAll();
        ASSERT_EQ(IDs(trash), Sorted(trashed));
        for (qsizetype i = 0; i < trashed.size(); ++i) {
            const TDeletedItem* row = Find(trash, trashed[i]);
            ASSERT_NE(row, nullptr);
            const QString title = QString::fromLatin1(titles[i]);
            EXPECT_EQ(row->Subject, title);
            // The null path follows the empty one, and both must come out empty instead of taking
            // over the path of a neighbouring row. A null QString equals an empty one, so one
            // expected value serves for both.
            EXPECT_EQ(row->Path, i == 4 || i == 5 ? QString() : QStringLiteral("From ") + title) << i;
        }
    }
}

TEST_F(TrashDBTest, trashListsATrashedSeriesOnceAndOccurrencesOnlyWhereTheirMasterIsNotInTheTrash) {
    // Four trashed rows that should give a single line in the trash, the master's.
    const QList<qint64> trashedSeries = InsertSeries(3, 1);
    const QList<qint64> liveSeries = InsertSeries(2, 0);
    TRow occurrence;
    occurrence.Kind = itTask;
    occurrence.Title = QStringLiteral("Moved out");
    occurrence.Status = 1;
    occurrence.Parent = liveSeries[0];
    occurrence.Repeating = 2;
    const qint64 ofLive = Insert(occurrence);
    // The identifier is new and no row is written for it, so this occurrence points to a master
    // that does not exist.
    occurrence.Parent = NewItemID(itTask); // its master is gone
    const qint64 orphan = Insert(occurrence);
    // A page of a trashed note shows through its note.
    const qint64 note = Insert(itNote, QStringLiteral("Gone"), 1);
    Insert(itNoteTab, QStringLiteral("Page of gone"), 1, note);

    TDeletedItemList trash(*DB);
    trash.LoadAll();
    // Four of eleven rows remain: the trashed master without its three occurrences, the two
    // occurrences whose master is live or absent, and the note without its page. The live series
    // does not show.
    EXPECT_EQ(IDs(trash), Sorted({trashedSeries[0], ofLive, orphan, note}));
    EXPECT_EQ(Find(trash, ofLive)->idParent, Calendar);
}

// --- All-items rows ----------------------------------------------------------

TEST_F(TrashDBTest, allItemsListEveryKindWithMasksAndLeavePrivateItemsOutUnlessAsked) {
    // Later checks index this list: 0 contact, 1 contact group, 2 note, 3 event, 4 to-do, 5
    // password entry, 6 password group, 7 page, 8 message, 9 the read-only contact. A new row has
    // to go at the end.
    QList<qint64> live;
    for (const TItemType kind : {itContact, itContGroup, itNote, itTask, itToDo, itPassEntry, itPassGroup})
        live << Insert(kind, QStringLiteral("Item %1").arg(int(kind)));
    live << Insert(itNoteTab, QStringLiteral("Page"), 0, live[2]);
    const qint64 message = InsertMessage(QStringLiteral("1.7.2026 10:00"));
    live << message;
    TRow priv;
    priv.Kind = itNote;
    priv.Title = QStringLiteral("<b>Diary</b>");
    // Both masks at 0 are what makes an item private, so this note must be missing until
    // LoadPrivate is set.
    priv.Read = 0;
    priv.Write = 0;
    const qint64 privateNote = Insert(priv);
    TRow readOnly;
    readOnly.Kind = itContact;
    readOnly.Title = QStringLiteral("Fixed");
    // Readable through one bit and writable by nobody: this separates the read-only state, which
    // follows from the write mask, from the private state.
    readOnly.Read = 2;
    readOnly.Write = 0;
    const qint64 readOnlyContact = Insert(readOnly);
    live << readOnlyContact;
    const qint64 trashed = Insert(itToDo, QStringLiteral("Old"), 1);

    TAllItemList all(*DB);
    all.Load(TrashAllKinds, false, false);
    EXPECT_EQ(IDs(all), Sorted(live));
    // The kinds come in the table's order: contacts first, password groups last.
    EXPECT_EQ(all.Get(0)->ItemType, itContact);
    // Checked on the unsorted list, since IDs would hide the order.
    EXPECT_EQ(all.Get(all.Count() - 1)->ItemType, itPassGroup);

    const TDeletedItem* contact = Find(all, readOnlyContact);
    EXPECT_EQ(contact->ReadAccess, 2u);
    EXPECT_EQ(contact->WriteAccess, 0u);
    EXPECT_TRUE(contact->GetStatusReadOnly());
    EXPECT_EQ(contact->GetStatus(), isPublic); // a custom mask counts only on a server
    const TDeletedItem* group = Find(all, live[1]);
    // The stored -1 comes back as an unsigned 64-bit mask with every bit set.
    EXPECT_EQ(group->ReadAccess, ~quint64(0));
    EXPECT_EQ(group->GetStatus(), isPublic);
    EXPECT_FALSE(group->GetStatusReadOnly());
    EXPECT_EQ(Find(all, live[7])->idParent, live[2]); // a page's parent is its note
    EXPECT_EQ(Find(all, message)->ReadAccess, ~quint64(0));
    EXPECT_TRUE(Find(all, message)->Path.isEmpty());
    EXPECT_TRUE(Find(all, message)->Deleted.IsEmpty());

    // The switch stays on for all loads that follow, which is why the private note is also
    // expected in the next list.
    all.LoadPrivate = true;
    all.Load(TrashAllKinds, true, false);
    EXPECT_EQ(IDs(all), Sorted(live + QList<qint64>{privateNote, trashed}));
    EXPECT_EQ(Find(all, privateNote)->Subject, QStringLiteral("Diary"));
    EXPECT_EQ(Find(all, privateNote)->GetStatus(), isPrivate);

    // Only the kinds asked for, and only those whose module is on.
    all.Load(TrashBit(itNote) | TrashBit(itContact) | TrashBit(itAttachment), false, false);
    // The attachment bit is accepted and adds no rows. The trashed to-do is not asked for, and the
    // page is missing because its own bit is not set.
    EXPECT_EQ(IDs(all), Sorted({live[0], live[2], privateNote, readOnlyContact}));
    ModuleEnabled[miNotes] = false;
    all.Load(TrashBit(itNote) | TrashBit(itContact), false, false);
    // With the notes module off both notes drop out although their bit is set. CountItems has to
    // apply the same rule and gives 2.
    EXPECT_EQ(IDs(all), Sorted({live[0], readOnlyContact}));
    EXPECT_EQ(CountItems(*DB, TrashBit(itNote) | TrashBit(itContact), false, false), 2);
}

TEST_F(TrashDBTest, eventsListEachSeriesOnceUnlessOccurrencesAreAskedForAndCountsAgree) {
    const QList<qint64> series = InsertSeries(3);
    const qint64 single = Insert(itTask, QStringLiteral("Single"));
    const QList<qint64> trashedSeries = InsertSeries(1, 1);
    struct TCase {
        bool IncludeDeleted;
        bool IncludeOccurrences;
        QList<qint64> Expected;
    };
    // The first series has four rows and the trashed one two. Together with the single event the
    // cases expect 2, 5, 3 and 7 rows.
    const TCase cases[] = {
        {false, false, {series[0], single}},
        {false, true, series + QList<qint64>{single}},
        {true, false, {series[0], single, trashedSeries[0]}},
        {true, true, series + trashedSeries + QList<qint64>{single}},
    };
    TAllItemList all(*DB);
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "deleted " << c.IncludeDeleted << " occurrences " << c.IncludeOccurrences);
        all.Load(TrashBit(itTask), c.IncludeDeleted, c.IncludeOccurrences);
        EXPECT_EQ(IDs(all), Sorted(c.Expected));
        // Counting and loading are compared on the same arguments, so a filter changed in only one
        // of them fails here.
        EXPECT_EQ(CountItems(*DB, TrashBit(itTask), c.IncludeDeleted, c.IncludeOccurrences), c.Expected.size());
    }
    all.Load(TrashBit(itTask), false, true);
    // In the all-items list an occurrence has its master as parent and the master has itself. In
    // the trash the parent column of an event holds the calendar instead.
    EXPECT_EQ(Find(all, series[1])->idParent, series[0]);
    EXPECT_EQ(Find(all, series[0])->idParent, series[0]);
}

TEST_F(TrashDBTest, countItemsSumsTheListedKinds) {
    Insert(itContact, QStringLiteral("c"));
    Insert(itContact, QStringLiteral("c2"), 1);
    const qint64 note = Insert(itNote, QStringLiteral("n"));
    Insert(itNoteTab, QStringLiteral("p"), 0, note);
    Insert(itPassEntry, QStringLiteral("e"));
    InsertMessage(QStringLiteral("1.1.2026 10:00"));
    // Five live rows: one contact, the note, its page, the password entry and the message. The
    // trashed contact makes it six, and turning mail off takes the message away and leaves four.
    EXPECT_EQ(CountItems(*DB, TrashAllKinds, false, false), 5);
    EXPECT_EQ(CountItems(*DB, TrashAllKinds, true, false), 6);
    EXPECT_EQ(CountItems(*DB, TrashBit(itContact), true, true), 2);
    EXPECT_EQ(CountItems(*DB, TrashBit(itMessage) | TrashBit(itNoteTab), false, false), 2);
    // Neither kind is among those that are counted, and asking for them gives 0 and no error,
    // although the fixture has a calendar.
    EXPECT_EQ(CountItems(*DB, TrashBit(itCalendar) | TrashBit(itAttachment), true, true), 0);
    ModuleEnabled[miMail] = false;
    EXPECT_EQ(CountItems(*DB, TrashAllKinds, false, false), 4);
}

TEST_F(TrashDBTest, loadByIDAppendsTheRowOfOneItemAndAMessageWhateverIncludeDeletedSays) {
    // Berlin is two hours ahead of UTC in July, so a missing conversion shows up in the hour. The
    // old zone comes back when the test ends, however it ends.
    TrashTimeZone zone("Europe/Berlin");
    const qint64 message = InsertMessage(QStringLiteral("1.7.2026 10:00"));
    const qint64 trashedNote = Insert(itNote, QStringLiteral("<b>Gone</b>"), 1);
    const qint64 attachment = InsertAttachment(trashedNote, QStringLiteral("a.txt"));
    const qint64 page = Insert(itNoteTab, QStringLiteral("Page"), 0, Insert(itNote, QStringLiteral("Live")));

    TAllItemList all(*DB);
    all.LoadByID(message, false);
    ASSERT_EQ(all.Count(), 1);
    EXPECT_EQ(all.Get(0)->ItemType, itMessage);
    EXPECT_EQ(all.Get(0)->Subject, QStringLiteral("Hello"));
    // Stored in UTC, shown in local time (summer time in Berlin: two hours on).
    EXPECT_NEAR(all.Get(0)->Created.Value(), TDateTime::Encode(2026, 7, 1, 12, 0).Value(), 1e-8);
    // Written from the same text as the creation time but expected back as 10:00, so only the
    // creation time is converted.
    EXPECT_NEAR(all.Get(0)->LastChanged.Value(), TDateTime::Encode(2026, 7, 1, 10, 0).Value(), 1e-8);
    // Each call appends without clearing the list or looking for duplicates, so the same message
    // now stands in it twice. The counts below build on that.
    all.LoadByID(message, true);
    EXPECT_EQ(all.Count(), 2);

    all.LoadByID(trashedNote, false);
    // Asking for a trashed item without including deleted ones is no error; the list just stays as
    // it was.
    EXPECT_EQ(all.Count(), 2);
    all.LoadByID(trashedNote, true);
    ASSERT_EQ(all.Count(), 3);
    EXPECT_EQ(all.Get(2)->Subject, QStringLiteral("Gone"));
    all.LoadByID(page, false);
    ASSERT_EQ(all.Count(), 4);
    EXPECT_EQ(all.Get(3)->ItemType, itNoteTab);

    // Attachments and kinds outside the list give no row.
    all.LoadByID(attachment, true);
    // A calendar does have an identifier and a row, but it is not a kind the all-items list knows.
    all.LoadByID(Calendar, true);
    EXPECT_EQ(all.Count(), 4);
    // Nor does a kind whose module is off.
    ModuleEnabled[miMail] = false;
    all.LoadByID(message, true);
    EXPECT_EQ(all.Count(), 4);
}

// --- Attachment names --------------------------------------------------------

TEST_F(TrashDBTest, attachmentNamesOfOccurrencesAreTheirMastersInBothListsAndInlineMailPartsAreSkipped) {
    // Attachments hang on the master only. Its occurrences have none of their own, so any name
    // they show must have been looked up through the master.
    const QList<qint64> series = InsertSeries(2);
    InsertAttachment(series[0], QStringLiteral("agenda.pdf"));
    // For items other than messages, the part after the bar is shown as the file name, here
    // map.png. The next one has no bar and therefore no name to show.
    InsertAttachment(series[0], QStringLiteral("cid:abc|map.png"));
    InsertAttachment(series[0], QStringLiteral("cid:nofile"));
    const qint64 single = Insert(itTask, QStringLiteral("Single"));
    InsertAttachment(single, QStringLiteral("ticket.pdf"));
    const qint64 message = InsertMessage(QStringLiteral("1.1.2026 10:00"));
    InsertAttachment(message, QStringLiteral("report.doc"));
    InsertAttachment(message, QStringLiteral("cid:part1|logo.png"));
    const QStringList master{QStringLiteral("agenda.pdf"), QStringLiteral("map.png")};

    TAllItemList all(*DB);
    all.Load(TrashBit(itTask) | TrashBit(itMessage) | TrashBit(itNote), false, true);
    EXPECT_EQ(TrashNames(*Find(all, series[0])), master);
    EXPECT_EQ(TrashNames(*Find(all, series[2])), master);
    EXPECT_EQ(TrashNames(*Find(all, single)), QStringList{QStringLiteral("ticket.pdf")});
    // In a message the inline part is left out even though it carries a name, unlike map.png on
    // the event.
    EXPECT_EQ(TrashNames(*Find(all, message)), QStringList{QStringLiteral("report.doc")});

    // The trash row of an occurrence holds the calendar, yet shows its master's files.
    TRow r;
    r.Kind = itTask;
    r.Title = QStringLiteral("Skipped once");
    r.Status = 1;
    // The master is live, which is why this occurrence gets its own row in the trash.
    r.Parent = series[0];
    r.Repeating = 2;
    const qint64 occurrence = Insert(r);
    // The same TRow now describes a single event, so parent and repeating are cleared; status and
    // title carry over.
    r.Parent = 0;
    r.Repeating = 0;
    const qint64 trashedSingle = Insert(r);
    InsertAttachment(trashedSingle, QStringLiteral("own.txt"));
    TDeletedItemList trash(*DB);
    trash.LoadAll();
    EXPECT_EQ(Find(trash, occurrence)->idParent, Calendar);
    EXPECT_EQ(TrashNames(*Find(trash, occurrence)), master);
    EXPECT_EQ(TrashNames(*Find(trash, trashedSingle)), QStringList{QStringLiteral("own.txt")});

    // Read once and kept.
    TDeletedItem& row = *Find(trash, trashedSingle);
    // The names were read by the call just above. The attachment added next stays unseen until
    // UpdateAttachmentNames reads them again.
    EXPECT_TRUE(row.AttNamesLoaded());
    InsertAttachment(trashedSingle, QStringLiteral("later.txt"));
    EXPECT_EQ(row.GetAttachmentNames(), QStringLiteral("own.txt"));
    row.UpdateAttachmentNames();
    EXPECT_EQ(TrashNames(row), (QStringList{QStringLiteral("later.txt"), QStringLiteral("own.txt")}));
}

// --- Deleting for good -------------------------------------------------------

TEST_F(TrashDBTest, deleteItemsOfTypesDeletesTheListedKindsOnlyAndChecksTheListFirst) {
    const qint64 contact = Insert(itContact, QStringLiteral("c"), 1);
    const qint64 note = Insert(itNote, QStringLiteral("n"), 1);
    const qint64 event = Insert(itTask, QStringLiteral("e"), 1);
    // This entry is live: the function goes by identifier and kind and does not ask whether an
    // item is in the trash.
    const qint64 entry = Insert(itPassEntry, QStringLiteral("p"));
    const QString ids = QStringLiteral("%1,%2,%3,%4").arg(contact).arg(note).arg(event).arg(entry);
    // Uses a new list for each question, because LoadByID appends, and includes deleted rows,
    // because most of the items are trashed.
    const auto alive = [&](qint64 id) {
        TAllItemList one(*DB);
        one.LoadByID(id, true);
        return one.Count() == 1;
    };

    DeleteItemsOfTypes(*DB, QString(), TrashAllKinds, false);
    // The bad part stands last on purpose. If the list were read piece by piece while deleting,
    // the four items before it would already be gone; all of them must still be there.
    EXPECT_THROW(DeleteItemsOfTypes(*DB, ids + QStringLiteral(",12x"), TrashAllKinds, false), EConvertError);
    EXPECT_FALSE(DB->InTransaction(1));
    for (const qint64 id : {contact, note, event, entry}) EXPECT_TRUE(alive(id));

    // Kinds with 32-bit keys are in the set too: wide identifiers find none of their rows.
    DeleteItemsOfTypes(*DB, ids, TrashBit(itContact) | TrashBit(itNote) | TrashBit(itCalendar) | TrashBit(itNoteTree),
                       false);
    // All four identifiers were in the list, but only contacts and notes had their bit set, so the
    // event and the password entry stay.
    EXPECT_FALSE(alive(contact));
    EXPECT_FALSE(alive(note));
    EXPECT_TRUE(alive(event));
    EXPECT_TRUE(alive(entry));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from CALENDARS where IDCALENDAR=%1").arg(Calendar)), 1);

    // Inside the caller's transaction nothing is committed here.
    TWriteTransaction tr(*DB);
    // The blank after the comma is accepted. With the last argument true the function works in the
    // open transaction and leaves the commit to the caller; the event coming back after the
    // rollback shows it.
    DeleteItemsOfTypes(*DB, QStringLiteral("%1, %2").arg(event).arg(entry), TrashAllKinds, true);
    EXPECT_TRUE(DB->InTransaction(1));
    tr.Rollback();
    EXPECT_TRUE(alive(event));
    // Outside a transaction the function commits by itself. The calendar goes this time because
    // both its identifier and its bit are given; in the earlier call only the bit was.
    DeleteItemsOfTypes(*DB, QStringLiteral("%1,%2").arg(event).arg(Calendar), TrashAllKinds | TrashBit(itCalendar),
                       false);
    EXPECT_FALSE(alive(event));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from CALENDARS where IDCALENDAR=%1").arg(Calendar)), 0);
}

// Items point to each other by link texts such as "/notes/<id>". Deleting a target has to take
// those rows along, and this has to work while a data password is set, so the password comes
// before any row is written.
TEST_F(TrashDBTest, deletingItemsOfTypesUnderADataPasswordTakesTheLinksToThem) {
    DB->SetPassword(QByteArrayLiteral("secret"), craRijndael_128);
    const qint64 contact = Insert(itContact, QStringLiteral("Gone"), 1);
    const qint64 note = Insert(itNote, QStringLiteral("Gone too"), 1);
    const qint64 kept = Insert(itContact, QStringLiteral("Kept"));
    // No row is written for this event; only the links carry its identifier.
    const qint64 owner = NewItemID(itTask);
    for (const qint64 target : {contact, note, kept}) {
        const QString word = ItemTypeOfID(target) == itNote ? QStringLiteral("notes") : QStringLiteral("contacts");
        TWriteTransaction tr(*DB);
        TSQL& sql = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into Links (idLink,idItem,NonText,Link) values(:P0,:P1,0,:P2)"));
        sql.Params()[0].SetAsInt64(NewRandomID());
        sql.Params()[1].SetAsInt64(owner);
        sql.Params()[2].SetAsUTF8String(QStringLiteral("/%1/%2").arg(word).arg(target));
        sql.ExecQuery();
        tr.Commit();
    }
    DeleteItemsOfTypes(*DB, QStringLiteral("%1,%2").arg(contact).arg(note), TrashAllKinds, false);
    TSQL& q = *DB->PrepareReadSQL(QStringLiteral("select Link from Links where idItem=:P0"));
    q.Params()[0].SetAsInt64(owner);
    q.ExecQuery();
    QStringList links;
    // The links are read back through the query object and compared as text here, so the check
    // does not depend on how they are stored.
    for (; !q.Eof(); q.Next()) links << q.Fields(0).AsUTF8String();
    q.Close();
    // Only the link to the contact that was not deleted is left, so links are removed by target
    // and not all at once for their owner.
    EXPECT_EQ(links, QStringList{QStringLiteral("/contacts/%1").arg(kept)});
    DB->SetPassword(QByteArray(), craRijndael_128);
}

TEST_F(TrashDBTest, purgeTrashDeletesRowsTrashedLongerAgoInEveryKindAndKeepsTheRest) {
    const qint64 liveNote = Insert(itNote, QStringLiteral("Holder"));
    QList<qint64> old, recent, live;
    for (const TItemType kind :
         {itContact, itContGroup, itNote, itNoteTab, itTask, itToDo, itPassEntry, itPassGroup}) {
        TRow r;
        r.Kind = kind;
        r.Title = QStringLiteral("k%1").arg(int(kind));
        // A page needs a note. This one is live, so it cannot take the pages with it when the
        // trash is purged.
        r.Parent = kind == itNoteTab ? liveNote : 0;
        r.Status = 1;
        // 31 and 29 days lie a day on either side of the limit of 30, so the time the test takes
        // to run cannot move a row across it.
        r.DeletedDaysAgo = 31;
        old << Insert(r);
        r.DeletedDaysAgo = 29;
        recent << Insert(r);
        r.Status = 0;
        live << Insert(r);
    }
    live << liveNote;
    // Returns the identifiers in the order they were given, so the result can be compared with the
    // input as it is. All filters are opened, so an item that is missing here has really been
    // deleted.
    const auto present = [&](const QList<qint64>& ids) {
        TAllItemList all(*DB);
        all.LoadPrivate = true;
        all.Load(TrashAllKinds, true, true);
        QList<qint64> found;
        for (const qint64 id : ids)
            if (Find(all, id)) found << id;
        return found;
    };
    // A limit of zero or below means no purge at all. It must not be read as "older than zero
    // days", which would empty the trash.
    for (const int days : {0, -5}) {
        PurgeTrash(*DB, days);
        EXPECT_EQ(present(old), old) << days;
    }
    PurgeTrash(*DB, 30);
    EXPECT_TRUE(present(old).isEmpty());
    EXPECT_EQ(present(recent), recent);
    EXPECT_EQ(present(live), live);
    EXPECT_FALSE(DB->InTransaction(1));
}

// An item restored from the trash carries no time of deletion: trashed
// again by a path that does not stamp it (a calendar's category taken away
// by a sync), an age clean-up must not take it for one deleted long ago.
TEST_F(TrashDBTest, restoredItemsLoseTheirDeletionTimeAndSurviveTheNextCleanUp) {
    const qint64 holder = Insert(itNote, QStringLiteral("Holder"));
    struct Case {
        TItemType Kind;
        // The restore functions differ in their parameters: some take a target as third argument
        // and some do not. The wrappers give them one form, so a single loop can check all eight
        // kinds.
        std::function<void(const QString&)> Restore;
    };
    const Case cases[] = {
        {itContact, [&](const QString& IDs) { RestoreContacts(*DB, IDs); }},
        {itContGroup, [&](const QString& IDs) { RestoreContactGroups(*DB, IDs); }},
        {itNote, [&](const QString& IDs) { RestoreNotes(*DB, IDs, 0); }},
        {itNoteTab, [&](const QString& IDs) { RestoreNoteTabs(*DB, IDs, 0); }},
        {itTask, [&](const QString& IDs) { RestoreTasks(*DB, IDs, 0); }},
        {itToDo, [&](const QString& IDs) { RestoreToDos(*DB, IDs, 0); }},
        {itPassEntry, [&](const QString& IDs) { RestorePassEntries(*DB, IDs); }},
        {itPassGroup, [&](const QString& IDs) { RestorePassGroups(*DB, IDs); }},
    };
    for (const Case& c : cases) {
        TRow r;
        r.Kind = c.Kind;
        r.Title = QStringLiteral("k%1").arg(int(c.Kind));
        r.Parent = c.Kind == itNoteTab ? holder : 0;
        r.Status = 1;
        r.DeletedDaysAgo = 31;
        const qint64 id = Insert(r);
        c.Restore(QString::number(id));
        // View and key column are looked up from the kind, so the same statements serve every
        // case.
        const QString view = ItemTypeEditView(c.Kind);
        const QString key = ItemTypeIDColumn(c.Kind);
        const std::string where = view.toStdString();
        EXPECT_EQ(DB->ReadFieldAsInteger(
                      QStringLiteral("select count(*) from %1 where %2=:P0 and Status=0 and Deleted is null")
                          .arg(view, key),
                      id),
                  1)
            << where;
        // Sets the status alone and leaves Deleted as the restore left it. Had the restore kept
        // the time from 31 days ago, the purge with a limit of 30 would now remove the row and the
        // count would be 0.
        DB->ExecWriteSQL(1, QStringLiteral("update %1 set Status=1 where %2=:P0").arg(view, key), id, false);
        PurgeTrash(*DB, 30);
        EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from %1 where %2=:P0").arg(view, key), id), 1)
            << where;
    }
}

// A note restored with its pages brings them back without a deletion time.
TEST_F(TrashDBTest, aRestoredNotesPagesComeBackWithoutADeletionTime) {
    TRow r;
    r.Kind = itNote;
    r.Title = QStringLiteral("Book");
    r.Status = 1;
    r.DeletedDaysAgo = 31;
    const qint64 note = Insert(r);
    // The TRow is used again, so the page is trashed with the same age as its note. Only the note
    // is named in the restore; the page has to follow by itself.
    r.Kind = itNoteTab;
    r.Parent = note;
    const qint64 page = Insert(r);
    RestoreNotes(*DB, QString::number(note), 0);
    EXPECT_EQ(DB->ReadFieldAsInteger(
                  QStringLiteral("select count(*) from NoteTabEditView where idNoteTab=:P0 and Status=0 and Deleted is null"),
                  page),
              1);
}

TEST_F(TrashDBTest, emptyTrashDeletesTheUsersTrashAndLeavesLiveRowsAndOtherUsersTrash) {
    // Opens the second connection, User. It has to come before the first Insert that writes
    // through it.
    ConnectSecondLogin();
    TRow r;
    r.Kind = itNote;
    r.Title = QStringLiteral("Anna's");
    r.Status = 1;
    // Written through the second login's connection, which makes it her row. The rows without a
    // connection argument below belong to the owner.
    const qint64 annas = Insert(r, User.get());
    r.Kind = itContact;
    const qint64 annasContact = Insert(r, User.get());
    const qint64 mine = Insert(itNote, QStringLiteral("Mine"), 1);
    const qint64 mineToo = Insert(itPassGroup, QStringLiteral("Mine too"), 1);
    const qint64 live = Insert(itNote, QStringLiteral("Live"));

    TDeletedItemList trash(*DB);
    trash.LoadAll();
    // The trash list shows a user only their own rows, even when that user is the owner.
    EXPECT_EQ(IDs(trash), Sorted({mine, mineToo}));
    // The owner has full access and would see every trashed row in the edit views.
    EmptyTrash(*DB);
    trash.LoadAll();
    EXPECT_EQ(trash.Count(), 0);
    TDeletedItemList annasTrash(*User);
    annasTrash.LoadAll();
    // Read through her own connection after the owner has emptied his trash: both of her rows must
    // have survived.
    EXPECT_EQ(IDs(annasTrash), Sorted({annas, annasContact}));
    TAllItemList all(*DB);
    all.LoadByID(live, false);
    EXPECT_EQ(all.Count(), 1);

    EmptyTrash(*User);
    annasTrash.LoadAll();
    EXPECT_EQ(annasTrash.Count(), 0);
    // Counted in the table itself, where no view filters by user. Zero means that both users'
    // trashed notes are gone.
    EXPECT_EQ(Count(QStringLiteral("NOTES where STATUS=1")), 0);
}

// --- Stored versions ---------------------------------------------------------

class TrashHistoryTest : public TrashDBTest {
protected:
    // Columns names the key columns that Fill has to supply. The table of page versions needs
    // three, because a version there belongs to a page and a note.
    struct THistoryTable {
        const char* Table;
        const char* Columns; // the item's key column, and the page's note
    };
    static constexpr THistoryTable Tables[] = {
        {"HISTCONTACTS", "IDCONTACT"}, {"HISTGROUPS", "IDCONTACT"}, {"HISTNOTES", "IDNOTE"},
        {"HISTTASKS", "IDTASK"},       {"HISTTODOS", "IDTODO"},     {"HISTNOTETABS", "IDNOTETAB, IDNOTE, IDNOTEHISTORY"},
        {"HISTPASSENTRIES", "IDPASSENTRY"},
    };
    // Versions 1, 5, 15 and 25 days old of two items in every table; page
    // versions of one page under two notes (a page moved to another note).
    void Fill() {
        // Each table gets eight rows, four ages for each of two items. The delete comes first
        // because a test calls Fill once per case and the rows left by the last case would spoil
        // the counts.
        for (const THistoryTable& t : Tables) {
            Exec(QStringLiteral("delete from %1").arg(QLatin1String(t.Table)));
            // QByteArray compares the text; comparing the two char pointers would compare
            // addresses.
            const bool pages = QByteArray(t.Table) == "HISTNOTETABS";
            for (int item = 1; item <= 2; ++item)
                for (const int age : {1, 5, 15, 25}) {
                    // For pages the page number stays 77 and the note changes, so "item" stands
                    // for the note there. In the other tables it is the item's own key.
                    const QString key = pages ? QStringLiteral("77, %1, 0").arg(item) : QString::number(item);
                    Exec(QStringLiteral("insert into %1 (%2, READACCESS, WRITEACCESS, IDEDITOR, LASTCHANGED) values "
                                        "(%3, -1, -1, 1, dateadd(-%4 day to current_timestamp))")
                             .arg(QLatin1String(t.Table), QLatin1String(t.Columns), key)
                             .arg(age));
                }
        }
    }
    // Versions left per table, and the oldest age left in days.
    qint64 Left(const char* table) { return Count(QLatin1String(table)); }
    // An empty table has no maximum, so coalesce turns the null into -1, the value the cases use
    // for "none left".
    qint64 OldestDays(const char* table) {
        return Int(QStringLiteral("select coalesce(max(datediff(day from LASTCHANGED to current_timestamp)), -1) from %1")
                       .arg(QLatin1String(table)));
    }
};

TEST_F(TrashHistoryTest, clearHistoryPrunesByAgeAndByNumberOfVersionsInEveryVersionView) {
    struct TCase {
        int Days;
        int Versions;
        qint64 LeftPerTable;
        qint64 OldestDays; // -1: none left
    };
    // The eight versions are 1, 5, 15 and 25 days old for two items. {0, 3} keeps 1, 5 and 15 of
    // each, so 6 remain. {10, 0} drops 15 and 25 and keeps 4. {10, 1} also drops the 5-day version
    // and keeps 2. A count of 0 next to a day limit does not limit the number; only both at 0
    // clear everything.
    const TCase cases[] = {
        {-1, -1, 8, 25}, // nothing
        {0, -1, 8, 25},  // neither criterion
        {0, 3, 6, 15},   // the three newest of each item (pages: of each page and note)
        {10, 0, 4, 5},   // older than ten days
        {10, 1, 2, 1},   // both
        {0, 0, 0, -1},   // everything
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "days " << c.Days << " versions " << c.Versions);
        Fill();
        // Seven tables of eight versions each. A table added to the history has to be added to
        // Tables as well, or this total no longer fits.
        EXPECT_EQ(CountHistory(*DB), 7 * 8);
        ClearHistory(*DB, c.Days, c.Versions);
        EXPECT_FALSE(DB->InTransaction(1));
        for (const THistoryTable& t : Tables) {
            // If page versions were counted by page alone, page 77 would have eight and {0, 3}
            // would leave 3 instead of 6.
            EXPECT_EQ(Left(t.Table), c.LeftPerTable) << t.Table;
            EXPECT_EQ(OldestDays(t.Table), c.OldestDays) << t.Table;
        }
        EXPECT_EQ(CountHistory(*DB), 7 * c.LeftPerTable);
    }
}

TEST_F(TrashHistoryTest, versionsOfTheSameTimeKeepTheHigherVersionNumbers) {
    // Four versions with exactly the same time, so the time alone cannot decide which two are
    // newest. IDHISTORY is not given here and is filled in by the database.
    for (int i = 0; i < 4; ++i)
        Exec(QStringLiteral("insert into HISTTODOS (IDTODO, READACCESS, WRITEACCESS, IDEDITOR, LASTCHANGED) values "
                            "(9, -1, -1, 1, '1.1.2026 10:00')"));
    const qint64 top = Int(QStringLiteral("select max(IDHISTORY) from HISTTODOS"));
    // Days at 0 turns the age limit off, so the fixed date in the rows does not matter.
    ClearHistory(*DB, 0, 2);
    // The two highest numbers are top and top - 1. Both being present and only two rows being left
    // means that the lower numbers were the ones removed.
    EXPECT_EQ(Int(QStringLiteral("select count(*) from HISTTODOS where IDHISTORY>=%1").arg(top - 1)), 2);
    EXPECT_EQ(Left("HISTTODOS"), 2);
}

} // namespace
