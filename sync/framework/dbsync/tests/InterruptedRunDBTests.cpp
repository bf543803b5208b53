// A run killed right after any of its commits, in every direction with
// deletions carried: a rerun leaves both databases as an uninterrupted run
// would, with nothing duplicated, lost or brought back.

#include "core/items/Attachment.h"
#include "core/items/Contact.h"
#include "core/items/ContactGroup.h"
#include "core/items/Calendar.h"
#include "core/items/Links.h"
#include "core/items/Note.h"
#include "core/items/PassEntry.h"
#include "core/items/NoteTab.h"
#include "core/items/Task.h"
#include "core/items/ToDo.h"
#include "core/items/TreeInfo.h"
#include "core/items/User.h"
#include "sync/framework/dbsync/DBSyncKinds.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/PairList.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"
#include "sync/framework/dbsync/tests/ProbeKinds.h"

#include <QProcess>
#include <csignal>

using namespace vexatest;

namespace {


// Runs the same synchronisation in two ways: RunHere in this process to its end, Probe in a
// process of its own that can be killed after a given commit. The tests build a scenario, copy
// both files as a baseline, and put that baseline back before every attempt. What a killed run and
// its rerun leave behind is then compared, as sorted text by name, with the result of a run that
// wasn't killed.
class InterruptedRunTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        // The table of kinds is shared by the process. It is saved before the probe kinds replace
        // it, and TearDown puts it back for the tests that follow.
        Saved = DBSyncKinds();
        InstallProbeKinds();
    }
    // The run of the built kinds, here as in the probe.
    void UseBuiltKinds() { InstallBuiltProbeKinds(Saved); }
    void TearDown() override {
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }

    // Works on the connections First and Second, so both must be open: after Restore, a Probe or a
    // Reopen has to come first.
    void RunHere(quint8 direction, bool deleteItems, quint32 types = ProbeItemTypes) {
        SyncDatabases(*First, *Second, direction, types, deleteItems, QString(), QString(), stVexaSync);
    }
    // Written by SQL with fixed stamps in 2020, well before the scenario's clock, so the note
    // itself doesn't pass for freshly changed. Each call also makes a note tree of its own.
    static qint64 AddNote(TDB& db) {
        const qint64 tree = NewItemID(itNoteTree);
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into NOTETREEEDITVIEW (IDNOTETREE, IDACCOUNT, READACCESS, WRITEACCESS, "
                                       "NAME) values (%1, 1, -1, -1, 'Work')")
                            .arg(tree),
                        false);
        const qint64 id = NewItemID(itNote);
        db.ExecWriteSQL(1,
                        QStringLiteral("insert into NOTEEDITVIEW (IDNOTE, IDPARENT, IDNOTETREE, READACCESS, "
                                       "WRITEACCESS, TITLE, STATUS, CREATED, LASTCHANGED) values (%1, 0, %2, -1, -1, "
                                       "'n', 0, timestamp '2020-01-01 00:00:00', timestamp '2020-01-01 00:00:00')")
                            .arg(id)
                            .arg(tree),
                        false);
        return id;
    }
    // The content is the file name again, so that AttachmentNames can show an attachment that
    // arrived with the wrong content: an intact one reads "a1.txt=a1.txt".
    static qint64 Attach(TDB& db, qint64 parent, const QString& name) {
        TAttachmentList list(db, parent);
        TAttachment& a = *list.AddNew();
        a.SetFileName(name);
        a.SetAsString(name);
        a.Store(false);
        return a.idAttachment;
    }
    static qint64 AttachmentID(TDB& db, const QString& name) {
        TAttachmentList all(db, 0);
        all.LoadAll(true);
        const qsizetype i = all.IndexOfItem(name);
        return i < 0 ? 0 : all.Get(i)->idAttachment;
    }
    static QStringList AttachmentNames(TDB& db) {
        TAttachmentList all(db, 0);
        all.LoadAll(true);
        QStringList out;
        for (qsizetype i = 0; i < all.Count(); ++i) out << all.Get(i)->FileName() + u'=' + all.Get(i)->AsString();
        std::sort(out.begin(), out.end());
        return out;
    }
    static qint32 AddField(TDB& db, const QString& name) {
        TTaskFieldList list(db, itToDo);
        const qsizetype at = list.AddField(name, 0);
        list.Store(false);
        return list.Get(at)->idField();
    }
    static void DeleteFieldNamed(TDB& db, const QString& name) {
        TTaskFieldList list(db, itToDo);
        const qsizetype at = list.IndexOfFieldByName(name);
        // A failing ASSERT leaves only this helper; the calling test goes on, already marked as
        // failed.
        ASSERT_GE(at, 0) << S(name);
        list.DeleteField(list.Get(at)->idField(), true, false);
    }
    static QStringList FieldNames(TDB& db) {
        TTaskFieldList list(db, itToDo);
        QStringList out;
        // Only the first EnabledCount entries are listed, so the rest of the list plays no part in
        // the comparison.
        for (qsizetype i = 0; i < list.EnabledCount(); ++i) out << list.Get(i)->GetName();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Categories, users, field definitions and attachments paired, then
    // changed on both sides.
    void MakeScenario() {
        // The clock sets the order of events: items at T0, the pairing run a minute later, the
        // changes at ten minutes. Each later change is therefore newer than the pair rows, and
        // whatever was left alone is older.
        At(T0);
        // A stays as it is, D and E are deleted later on one side each, F and G renamed on one
        // side each. B and C join later as new ones.
        for (const char* name : {"A", "D", "E", "F", "G"}) AddCategory(*First, QString::fromLatin1(name));
        for (const char* name : {"FA", "FD", "FE"}) AddField(*First, QString::fromLatin1(name));
        // Two notes paired as the notes kind would have paired them.
        const qint64 firstNote = AddNote(*First), secondNote = AddNote(*Second);
        {
            // The note pair must exist before the first run, because attachments can only be
            // carried between notes that are paired. The row is kept in the second database, under
            // the first one's identifier.
            TSyncInfoList notes(*Second, stVexaSync);
            notes.Load(First->idDB(), DBSyncKind::Notes);
            notes.Add(secondNote, firstNote, QString(), QString());
            notes.Store(false, false);
        }
        for (const char* name : {"a1.txt", "a4.txt", "a5.txt"}) Attach(*First, firstNote, QString::fromLatin1(name));
        At(T0 + Minute);
        // A both-ways run without deletions gives everything created so far a partner and a pair
        // row, which the deletions below depend on: without a row, a missing item looks like one
        // never seen.
        RunHere(3, false);
        At(T0 + 10 * Minute);
        AddField(*First, QStringLiteral("FB"));
        AddField(*Second, QStringLiteral("FC"));
        DeleteFieldNamed(*First, QStringLiteral("FD"));
        DeleteFieldNamed(*Second, QStringLiteral("FE"));
        Attach(*First, firstNote, QStringLiteral("a2.txt"));
        Attach(*Second, secondNote, QStringLiteral("a3.txt"));
        // One deletion on each side, as with the fields and categories, so that every direction
        // meets a deletion made in its source and another made in its target.
        DeleteAttachmentRows(*First, {AttachmentID(*First, QStringLiteral("a4.txt"))}, false);
        DeleteAttachmentRows(*Second, {AttachmentID(*Second, QStringLiteral("a5.txt"))}, false);
        AddCategory(*First, QStringLiteral("B"));
        AddCategory(*Second, QStringLiteral("C"));
        DeleteCategory(*First, CategoryID(*First, QStringLiteral("D")));
        DeleteCategory(*Second, CategoryID(*Second, QStringLiteral("E")));
        RenameCategory(*First, CategoryID(*First, QStringLiteral("F")), QStringLiteral("F1"));
        RenameCategory(*Second, CategoryID(*Second, QStringLiteral("G")), QStringLiteral("G2"));
        // The users come only after the pairing run, so they have no pair row and are new to the
        // other side.
        InsertUserInto(*First, QStringLiteral("UFIRST"), 2);
        InsertUserInto(*Second, QStringLiteral("USECOND"), 2);
        // From here on runs take the real time, as the probe does in its own process.
        TDateTime::ReleaseClockForTesting();
    }
    // State fills the members by position, so their order here has to match the order of the
    // values there. The defaulted comparison covers all eight lists, and Text puts them on one
    // line for failure messages.
    struct TState {
        QStringList FirstCategories, SecondCategories, FirstUsers, SecondUsers, FirstFields, SecondFields,
            FirstAttachments, SecondAttachments;
        bool operator==(const TState&) const = default;
        std::string Text() const {
            return S(QStringList{FirstCategories.join(u' '), SecondCategories.join(u' '), FirstUsers.join(u' '),
                                 SecondUsers.join(u' '), FirstFields.join(u' '), SecondFields.join(u' '),
                                 FirstAttachments.join(u' '), SecondAttachments.join(u' ')}
                         .join(QStringLiteral(" | ")));
        }
    };
    TState State() {
        return {CustomCategories(*First), CustomCategories(*Second), UserNames(*First),       UserNames(*Second),
                FieldNames(*First),       FieldNames(*Second),       AttachmentNames(*First), AttachmentNames(*Second)};
    }
    // The probe's engine may open a file only when no connection of this
    // process holds it.
    void Close() {
        // DB, the schema fixture's own connection, holds the first file as well and has to go too.
        // Reopen doesn't bring it back, so these tests use only First and Second afterwards.
        First.reset();
        Second.reset();
        DB.reset();
    }
    void Reopen() {
        First = OpenFile(DatabaseFile());
        Second = OpenFile(SecondPath);
    }
    void Restore(const QString& firstCopy, const QString& secondCopy) {
        // Leaves both connections closed. The old files are removed first because QFile::copy
        // doesn't overwrite an existing file.
        Close();
        QFile::remove(DatabaseFile());
        QFile::remove(SecondPath);
        ASSERT_TRUE(QFile::copy(firstCopy, DatabaseFile()));
        ASSERT_TRUE(QFile::copy(secondCopy, SecondPath));
    }
    // Runs the probe; answers its commit count, or -1 when it was killed.
    int Probe(quint8 direction, bool deleteItems, int killAt, quint32 types = ProbeItemTypes) {
        Close();
        QProcess probe;
        // The arguments are read by position: both files, direction, deletions, commit to be
        // killed after, and the item types only when they differ from the default. A killAt of 0
        // lets the run finish.
        QStringList args{DatabaseFile(), SecondPath, QString::number(direction),
                         deleteItems ? QStringLiteral("1") : QStringLiteral("0"), QString::number(killAt)};
        // Other item types run the built kinds.
        if (types != ProbeItemTypes) args << QString::number(types);
        probe.start(BuiltFile(VEXA_DBSYNC_PROBE), args);
        EXPECT_TRUE(probe.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(probe.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(probe.readAllStandardError());
        // Reopened before the result is looked at, so that the connections are usable on every way
        // out, after a kill as well.
        Reopen();
        // A process ended by a signal is reported as CrashExit; here that is the expected outcome
        // of a kill, not a failure.
        if (probe.exitStatus() == QProcess::CrashExit) return -1;
        EXPECT_EQ(probe.exitCode(), 0) << S(err);
        // "commits 7" gives 7: the word and its blank are 8 characters long. Any other output
        // gives 0, which the callers' check for more than one commit turns into a failure.
        return out.startsWith(QStringLiteral("commits ")) ? out.mid(8).trimmed().toInt() : 0;
    }

    static qint64 AddContact(TDB& db, const QString& name, const QString& notes = QString()) {
        TContactList list(db);
        TContact& c = *list.AddNew();
        c.SetFieldByID(1, name);
        if (!notes.isEmpty()) c.SetNotesHTML(notes);
        list.Store(false);
        return c.idItem();
    }
    // Answers the id of the first contact with this name, or 0, so the tests keep their contact
    // names unique within a database.
    static qint64 ContactNamed(TDB& db, const QString& name) {
        TContactList list(db);
        list.LoadAll();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetFieldByID(1) == name) return list.Get(i)->idItem();
        return 0;
    }
    static void SetNotes(TDB& db, const QString& name, const QString& notes) {
        TContactList list(db);
        list.LoadAll();
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->GetFieldByID(1) == name) list.Get(i)->SetNotesHTML(notes);
        list.Store(false);
    }
    static void DeleteContact(TDB& db, const QString& name) {
        TContactList list(db);
        list.LoadAll();
        // ContactNamed searches in a list of its own; only the id passes over to the list that
        // deletes.
        list.DeleteItem(ContactNamed(db, name), false, false);
    }
    // Contacts as "name|notes" and groups as "name:members", sorted.
    static QStringList ContactState(TDB& db) {
        TContactList list(db), groups(db, true);
        list.LoadAll();
        groups.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i)
            out << list.Get(i)->GetFieldByID(1) + u'|' + list.Get(i)->GetFieldByID(99).trimmed();
        for (qsizetype i = 0; i < groups.Count(); ++i) {
            auto& g = static_cast<TContactGroup&>(*groups.Get(i));
            QStringList members;
            // Member ids differ between the databases, so they are turned into names before two
            // states can be compared. A member id without a contact is left out, and shows only as
            // a name missing from the group's line.
            for (const QString& id : g.GetContacts())
                if (TVexaItem* c = list.FindItem(id.toLongLong())) members << static_cast<TContact*>(c)->GetFieldByID(1);
            std::sort(members.begin(), members.end());
            out << g.GetFieldByID(80) + u':' + members.join(u',');
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Every kind's items by name, sorted; a contact's attached links by
    // the names of what they point at.
    static QStringList AllState(TDB& db) {
        // Starts from the contact and group lines and adds one line for each note, event, to-do,
        // password and link. Ids are left out wherever a name can be found, since the same item
        // has a different id in each database.
        QStringList out = ContactState(db);
        TContactList contacts(db);
        contacts.LoadAll();
        TNoteList notes(db);
        notes.LoadAll();
        // The tabs are loaded separately from the notes; they put the page names into the note's
        // line, as in "note Ideas:Ideas page".
        notes.LoadTabs(false);
        for (qsizetype i = 0; i < notes.Count(); ++i) {
            QStringList tabs;
            for (qsizetype k = 0; k < notes.Get(i)->Tabs().Count(); ++k) tabs << notes.Get(i)->Tabs().Get(k)->Name();
            out << QStringLiteral("note ") + notes.Get(i)->Title() + u':' + tabs.join(u',');
        }
        TTaskList events(db);
        events.LoadAll();
        for (qsizetype i = 0; i < events.Count(); ++i) out << QStringLiteral("event ") + events.Get(i)->Title();
        TToDoList todos(db);
        todos.LoadAll();
        for (qsizetype i = 0; i < todos.Count(); ++i) {
            QStringList who;
            // Assignees are contact ids as well, and are resolved to names through the contacts
            // loaded above.
            for (const QString& id : todos.Get(i)->GetAssignees())
                if (TVexaItem* c = contacts.FindItem(id.toLongLong())) who << static_cast<TContact*>(c)->GetFieldByID(1);
            out << QStringLiteral("todo ") + todos.Get(i)->Title() + u':' + who.join(u',');
        }
        TPassEntryList entries(db);
        entries.LoadAll();
        for (qsizetype i = 0; i < entries.Count(); ++i)
            out << QStringLiteral("password ") + entries.Get(i)->GetFieldByID(801) + u'/' +
                       entries.Get(i)->GetFieldByID(899).trimmed();
        for (qsizetype i = 0; i < contacts.Count(); ++i) {
            TContact& c = *contacts.Get(i);
            TLinkList links(&c, true);
            links.Load();
            for (qsizetype k = 0; k < links.Count(); ++k) {
                const QString l = links.Get(k)->Link();
                // "/contacts/123" splits at the slashes into an empty part, "contacts" and "123",
                // so section 2 is the id.
                const qint64 id = l.section(u'/', 2, 2).toLongLong();
                // A link whose target isn't found keeps its raw text, id included. A link that was
                // carried over but not translated therefore shows up as a difference between the
                // databases.
                QString to = l;
                if (l.startsWith(QStringLiteral("/contacts/")) && contacts.FindItem(id))
                    to = static_cast<TContact*>(contacts.FindItem(id))->GetFieldByID(1);
                else if (l.startsWith(QStringLiteral("/notes/")) && notes.FindItem(id))
                    to = static_cast<TNote*>(notes.FindItem(id))->Title();
                out << QStringLiteral("link ") + c.GetFieldByID(1) + QStringLiteral("->") + to;
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static qint64 AddLinkedContact(TDB& db, const QString& name, const QString& link) {
        TContactList list(db);
        TContact& c = *list.AddNew();
        c.SetFieldByID(1, name);
        c.GetNonTextLinks().AddNew()->SetLink(link);
        list.Store(false);
        return c.idItem();
    }
    static qint64 AddNoteIn(TDB& db, const QString& title) {
        TNoteTreeInfoList trees(db);
        trees.Load();
        qint32 tree = 0;
        // Notes of later calls join the tree that the first call made in this database. Both
        // databases get a tree of the same name, each made on its own.
        for (qsizetype i = 0; i < trees.Count() && tree == 0; ++i)
            if (trees.Get(i)->GetName() == QStringLiteral("Kill")) tree = qint32(trees.Get(i)->idItem());
        if (tree == 0) {
            TTreeInfo& t = *trees.AddNew();
            t.SetName(QStringLiteral("Kill"));
            trees.Store(false);
            tree = qint32(t.idItem());
        }
        TNoteList notes(db);
        notes.SetDefaultidTree(tree);
        TNote& n = *notes.AddNew();
        n.SetidTree(tree);
        n.SetTitle(title);
        n.Store(false);
        TNoteTab* tab = n.Tabs().AddNew();
        // The page is named after its note, so the state line proves that the page arrived with
        // the right note.
        tab->SetName(title + QStringLiteral(" page"));
        tab->Store(false);
        return n.idItem();
    }
    static void AddEventIn(TDB& db, const QString& title) {
        TTaskList list(db);
        TTask& t = *list.AddNew();
        t.SetTitle(title);
        // All events share one start and end, which leaves the title as the only thing to tell
        // them apart.
        t.SetStartTime(TDateTime(46000.5));
        t.SetEndTime(TDateTime(46000.6));
        t.Store(false);
    }
    static void AddPassword(TDB& db, const QString& title, const QString& notes) {
        TPassEntryList list(db);
        TPassEntry& e = *list.AddNew();
        e.SetFieldByID(801, title);
        e.SetNotesHTML(notes);
        list.Store(false);
    }
    static void AddToDoFor(TDB& db, const QString& title, qint64 contact) {
        TToDoList list(db);
        TToDo& t = *list.AddNew();
        t.SetTitle(title);
        // A contact id of 0 means a to-do without an assignee.
        if (contact) t.SetAssignees({QString::number(contact)});
        list.Store(false);
    }

    // Serves two purposes: the table to restore in TearDown, and the built kinds that
    // UseBuiltKinds installs in place of the probe ones.
    TDBSyncKinds Saved;
};

TEST_F(InterruptedRunTest, aRerunAfterAKillAtAnyCommitEndsAsAnUninterruptedRun) {
    MakeScenario();
    // The files are copied while no connection holds them, so the baseline is complete and at
    // rest.
    Close();
    TempFolder baseline;
    const QString firstCopy = baseline.File(QStringLiteral("first.vexa"));
    const QString secondCopy = baseline.File(QStringLiteral("second.vexa"));
    ASSERT_TRUE(QFile::copy(DatabaseFile(), firstCopy));
    ASSERT_TRUE(QFile::copy(SecondPath, secondCopy));
    Reopen();
    for (const quint8 direction : {quint8(1), quint8(2), quint8(3)}) {
        SCOPED_TRACE(::testing::Message() << "direction " << int(direction));
        Restore(firstCopy, secondCopy);
        // A full run from the baseline tells how many commits this direction makes, and so how
        // many kill points the loop below has to try.
        const int commits = Probe(direction, true, 0);
        ASSERT_GT(commits, 1);
        // Run once more on the finished result, since each killed attempt is also followed by one
        // run here. The reference is thus the state after a complete run and its repetition.
        RunHere(direction, true);
        const TState reference = State();
        // Both databases hold the same categories and users, each once.
        EXPECT_EQ(reference.FirstCategories, reference.SecondCategories);
        EXPECT_EQ(reference.FirstUsers, reference.SecondUsers);
        EXPECT_EQ(reference.FirstFields, reference.SecondFields);
        EXPECT_EQ(reference.FirstAttachments, reference.SecondAttachments);
        // What each way carries: the new ones of both sides, none of the deleted.
        EXPECT_TRUE(reference.FirstFields.contains(QStringLiteral("FA")));
        // a4 was deleted in the first. Directions 1 and 3 carry that deletion to the second; in
        // direction 2 the second is the source and still has the file, so it comes back to the
        // first.
        EXPECT_EQ(reference.FirstAttachments.contains(QStringLiteral("a4.txt=a4.txt")), direction == 2);
        // A set drops repeats, so equal sizes mean that no category is there twice.
        EXPECT_EQ(QSet<QString>(reference.FirstCategories.begin(), reference.FirstCategories.end()).size(),
                  reference.FirstCategories.size());
        // Each attempt starts from the untouched baseline, so the kill points don't influence one
        // another. The last pass kills after the final commit, when the rerun should find nothing
        // left to do.
        for (int n = 1; n <= commits; ++n) {
            SCOPED_TRACE(::testing::Message() << "killed after commit " << n);
            Restore(firstCopy, secondCopy);
            // -1 proves that the kill really happened; otherwise the comparison below would only
            // look at two finished runs.
            EXPECT_EQ(Probe(direction, true, n), -1);
            RunHere(direction, true);
            EXPECT_TRUE(State() == reference) << State().Text() << "\nwanted " << reference.Text();
        }
    }
}

TEST_F(InterruptedRunTest, contactsKilledAfterAnyCommitEndAsAnUninterruptedRun) {
    UseBuiltKinds();
    At(T0);
    const qint64 a = AddContact(*First, QStringLiteral("A"));
    const qint64 b = AddContact(*First, QStringLiteral("B"));
    AddContact(*First, QStringLiteral("C"));
    AddContact(*Second, QStringLiteral("D"));
    {
        // The group holds A, which is edited later, and B, which is deleted later, so the runs
        // have to treat the group's members along with the contacts.
        TContactList groups(*First, true);
        auto& g = static_cast<TContactGroup&>(*groups.AddNew());
        g.SetFieldByID(80, QStringLiteral("G"));
        g.AddContact(QString::number(a));
        g.AddContact(QString::number(b));
        groups.Store(false);
    }
    At(T0 + Minute);
    RunHere(3, false, ProbeContactTypes);
    At(T0 + 10 * Minute);
    // Each side gets an edit, a new contact and a deletion of a contact paired before, so every
    // direction has all three to carry from its source and all three to settle in its target.
    SetNotes(*First, QStringLiteral("A"), QStringLiteral("changed in the first"));
    AddContact(*First, QStringLiteral("E"), QStringLiteral("new in the first"));
    DeleteContact(*First, QStringLiteral("B"));
    SetNotes(*Second, QStringLiteral("D"), QStringLiteral("changed in the second"));
    AddContact(*Second, QStringLiteral("F"), QStringLiteral("new in the second"));
    DeleteContact(*Second, QStringLiteral("C"));
    TDateTime::ReleaseClockForTesting();
    Close();
    TempFolder baseline;
    const QString firstCopy = baseline.File(QStringLiteral("first.vexa"));
    const QString secondCopy = baseline.File(QStringLiteral("second.vexa"));
    ASSERT_TRUE(QFile::copy(DatabaseFile(), firstCopy));
    ASSERT_TRUE(QFile::copy(SecondPath, secondCopy));
    Reopen();
    for (const quint8 direction : {quint8(1), quint8(2), quint8(3)}) {
        SCOPED_TRACE(::testing::Message() << "direction " << int(direction));
        Restore(firstCopy, secondCopy);
        // The commits are counted anew for these item types and this direction, as other kinds
        // make a different number of commits.
        const int commits = Probe(direction, true, 0, ProbeContactTypes);
        ASSERT_GT(commits, 1);
        RunHere(direction, true, ProbeContactTypes);
        const QStringList first = ContactState(*First), second = ContactState(*Second);
        // One way an unchanged group keeps its members in the target; the
        // contacts are the same on both sides.
        if (direction == 3) EXPECT_EQ(first, second) << S(first.join(u' ')) << " / " << S(second.join(u' '));
        else EXPECT_EQ(first.filter(QStringLiteral("|")), second.filter(QStringLiteral("|"))) << S(first.join(u' ')) << " / " << S(second.join(u' '));
        // Each way carries the new ones of both sides, none of the deleted.
        EXPECT_TRUE(first.contains(QStringLiteral("E|new in the first")) || direction == 2) << S(first.join(u' '));
        // F was made in the second. With direction 1 the first is the source and never receives
        // it, so the check is waived there. Looking at the first alone is enough, because the
        // contact lines of both sides were compared above.
        EXPECT_TRUE(first.contains(QStringLiteral("F|new in the second")) || direction == 1) << S(first.join(u' '));
        for (int n = 1; n <= commits; ++n) {
            SCOPED_TRACE(::testing::Message() << "killed after commit " << n);
            Restore(firstCopy, secondCopy);
            EXPECT_EQ(Probe(direction, true, n, ProbeContactTypes), -1);
            RunHere(direction, true, ProbeContactTypes);
            // Each side is held against its own reference and not against the other side, since
            // the group lines may rightly differ after a one-way run.
            EXPECT_EQ(ContactState(*First), first);
            EXPECT_EQ(ContactState(*Second), second);
        }
    }
}

TEST_F(InterruptedRunTest, everyBuiltKindKilledAfterAnyCommitEndsAsAnUninterruptedRunLinksIncluded) {
    UseBuiltKinds();
    At(T0);
    const qint64 ann = AddContact(*First, QStringLiteral("Ann"));
    const qint64 plan = AddNoteIn(*First, QStringLiteral("Plan"));
    // The link holds the id Ann has in the first database; in the second it must end up with the
    // id she got there.
    AddLinkedContact(*First, QStringLiteral("Bea"), QStringLiteral("/contacts/%1").arg(ann));
    AddEventIn(*First, QStringLiteral("Meeting"));
    AddToDoFor(*First, QStringLiteral("Call"), ann);
    AddNoteIn(*Second, QStringLiteral("Shopping"));
    AddPassword(*First, QStringLiteral("Mail"), QStringLiteral("old"));
    At(T0 + Minute);
    RunHere(3, false, ProbeAllTypes);
    At(T0 + 10 * Minute);
    // New items on both sides, some linking to others; edits; deletions.
    AddLinkedContact(*First, QStringLiteral("Cid"), QStringLiteral("/notes/%1").arg(plan));
    const qint64 dan = AddContact(*Second, QStringLiteral("Dan"));
    // Harder than Cid's link: Eli and Dan are both new, so Dan's id in the first database exists
    // only once this very run has stored him. The to-do for Dan depends on him in the same way.
    AddLinkedContact(*Second, QStringLiteral("Eli"), QStringLiteral("/contacts/%1").arg(dan));
    AddToDoFor(*Second, QStringLiteral("Write"), dan);
    AddEventIn(*Second, QStringLiteral("Lunch"));
    AddNoteIn(*First, QStringLiteral("Ideas"));
    AddPassword(*Second, QStringLiteral("Bank"), QStringLiteral("new"));
    {
        TPassEntryList list(*First);
        list.LoadAll();
        // Mail is the first database's only password at this point, as Bank was added to the
        // second just above; entry 0 is therefore Mail.
        list.Get(0)->SetNotesHTML(QStringLiteral("changed"));
        list.Store(false);
    }
    SetNotes(*First, QStringLiteral("Ann"), QStringLiteral("changed"));
    // Bea carries a link, so her deletion has to take the link along on both sides.
    DeleteContact(*First, QStringLiteral("Bea"));
    TDateTime::ReleaseClockForTesting();
    Close();
    TempFolder baseline;
    const QString firstCopy = baseline.File(QStringLiteral("first.vexa"));
    const QString secondCopy = baseline.File(QStringLiteral("second.vexa"));
    ASSERT_TRUE(QFile::copy(DatabaseFile(), firstCopy));
    ASSERT_TRUE(QFile::copy(SecondPath, secondCopy));
    Reopen();
    for (const quint8 direction : {quint8(3), quint8(1), quint8(2)}) {
        SCOPED_TRACE(::testing::Message() << "direction " << int(direction));
        Restore(firstCopy, secondCopy);
        const int commits = Probe(direction, true, 0, ProbeAllTypes);
        ASSERT_GT(commits, 1);
        RunHere(direction, true, ProbeAllTypes);
        const QStringList first = AllState(*First), second = AllState(*Second);
        if (direction == 3) {
            EXPECT_EQ(first, second) << S(first.join(u' ')) << " / " << S(second.join(u' '));
            for (const char* wanted :
                 {"link Cid->Plan", "link Eli->Dan", "todo Write:Dan", "event Lunch", "note Ideas:Ideas page",
                  "password Bank/new", "password Mail/changed"})
                EXPECT_TRUE(first.contains(QString::fromLatin1(wanted))) << wanted << " in " << S(first.join(u' '));
            // Searches the joined text and not single lines, so a leftover link from or to Bea is
            // found as well as the contact herself.
            EXPECT_FALSE(first.join(u' ').contains(QStringLiteral("Bea")));
        }
        // The way the run goes, the target holds the source's links.
        if (direction == 1) EXPECT_TRUE(second.contains(QStringLiteral("link Cid->Plan"))) << S(second.join(u' '));
        // In a one-way run only the target is checked for the source's new link: the second's Eli
        // and Dan have to arrive in the first, linked to each other by the ids they have there.
        if (direction == 2) EXPECT_TRUE(first.contains(QStringLiteral("link Eli->Dan"))) << S(first.join(u' '));
        for (int n = 1; n <= commits; ++n) {
            SCOPED_TRACE(::testing::Message() << "killed after commit " << n);
            Restore(firstCopy, secondCopy);
            EXPECT_EQ(Probe(direction, true, n, ProbeAllTypes), -1);
            // The rerun must complete items whose links were not yet written when the kill came,
            // and must not add those already stored a second time.
            RunHere(direction, true, ProbeAllTypes);
            EXPECT_EQ(AllState(*First), first) << S(AllState(*First).join(u' '));
            EXPECT_EQ(AllState(*Second), second) << S(AllState(*Second).join(u' '));
        }
    }
}

TEST_F(InterruptedRunTest, aFailingKindLeavesWhatFinishedKindsCommittedAndTheRerunCompletes) {
    MakeScenario();
    // An entry without a function makes the run raise when it gets to this kind, which stands in
    // for a failure in the middle of a run.
    DBSyncKinds().ItemLinks = {};
    EXPECT_THROW(RunHere(3, true), EVexaError);
    // Users and categories finished before the failing kind: they stay.
    EXPECT_EQ(CustomCategories(*First), CustomCategories(*Second));
    // Replaced by one that does nothing, so the rerun gets past this kind without changing any
    // data through it.
    DBSyncKinds().ItemLinks = [](TDBSyncRun&) {};
    const TState before = State();
    RunHere(3, true);
    // The rerun finds the kinds covered by State already settled, and neither repeats nor undoes
    // any of their work.
    EXPECT_TRUE(State() == before);
}

} // namespace
