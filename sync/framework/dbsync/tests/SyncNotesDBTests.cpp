// Note icons, trees, notes and their tabs between two database files
// through a whole run: icons by picture (the whole digest) or by
// identifier, icon mapping, limited runs and their trees, new tabs first,
// pasted pictures naming the partner tab, sticky windows, the trash.

#include "core/items/Attachment.h"
#include "core/items/Note.h"
#include "core/items/NoteIcon.h"
#include "core/items/NoteTab.h"
#include "core/items/TreeInfo.h"
#include "core/utils/Picture.h"
#include "sync/framework/dbsync/DBSyncRun.h"
#include "sync/framework/dbsync/DBSyncValues.h"
#include "sync/framework/dbsync/SyncDatabases.h"
#include "sync/framework/dbsync/SyncNotes.h"
#include "sync/framework/dbsync/tests/DBSyncFixture.h"

#include <QBuffer>
#include <QImage>
#include <map>

using namespace vexatest;

namespace {

// Type mask with the single bit for itNote set; Run passes it to SyncDatabases, so every run in
// these tests asks for notes alone.
constexpr quint32 NoteTypes = quint32(1) << itNote;

// Encodes a 2x2 image of one opaque colour as PNG. The OR with 0xFF000000 fills the alpha byte, so
// callers pass just the lower 24 bits, and different values give visibly different pictures.
QByteArray Png(quint32 rgb) {
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(0xFF000000u | rgb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Loads the PNG into a TPicture and takes IconFingerprint, the same function CustomIcons applies
// to stored icons, so expected and stored digests can be compared directly.
QByteArray Digest(const QByteArray& png) {
    TPicture p;
    p.LoadFromData(png);
    return IconFingerprint(p);
}

// Fixture that narrows a run to what notes need. It swaps handlers in the shared DBSyncKinds table
// for empty ones and puts the table back afterwards. The static helpers fill one database or read
// it back as plain names and digests, because identifiers may differ between the two files.
class SyncNotesTest : public DBSyncTest {
protected:
    void SetUp() override {
        DBSyncTest::SetUp();
        // The copy has to be taken before the entries below are overwritten; taken later, it would
        // hold the empty handlers and TearDown would restore those.
        Saved = DBSyncKinds();
        // Must stay a reference: the assignments below have to reach the shared table, not a local
        // copy.
        TDBSyncKinds& k = DBSyncKinds();
        // These eleven kinds become no-ops. Entries not listed keep their handlers, and the tests
        // depend on those for icons, trees and notes.
        for (TDBSyncKinds::TEntry* e : {&k.Contacts, &k.CollectedContacts, &k.Events, &k.ToDos, &k.Accounts,
                                         &k.Messages, &k.Passwords, &k.ItemLinks, &k.SyncProfiles, &k.Templates,
                                         &k.PGPKeys})
            *e = [](TDBSyncRun&) {};
        At(T0);
    }
    void TearDown() override {
        // The table outlives the fixture, so without this step later tests in the same process
        // would run with the empty handlers.
        DBSyncKinds() = Saved;
        DBSyncTest::TearDown();
    }
    // Direction 1 carries changes from First to Second, 3 goes both ways. ids is a comma-separated
    // list of note identifiers that limits the run; left empty, it sets no limit.
    void Run(quint8 direction, bool deleteItems = false, const QString& ids = {}) {
        SyncDatabases(*First, *Second, direction, NoteTypes, deleteItems, ids, QString(), stVexaSync);
    }
    static qint32 AddTree(TDB& db, const QString& name) {
        TNoteTreeInfoList list(db);
        TTreeInfo& t = *list.AddNew();
        t.SetName(name);
        list.Store(false);
        return qint32(t.idItem());
    }
    // Stores a note with its tabs and returns its identifier, which tests use for limited runs, as
    // a parent or in SQL. The default icon of -1 means no icon was chosen.
    static qint64 AddNote(TDB& db, qint32 tree, const QString& title, const QStringList& tabs = {QStringLiteral("p")},
                          qint32 icon = -1, qint64 parent = 0) {
        TNoteList list(db);
        list.SetDefaultidTree(tree);
        TNote& n = *list.AddNew();
        n.SetidTree(tree);
        n.SetTitle(title);
        n.SetIconIndex(icon);
        n.SetidParent(parent);
        n.Store(false);
        // Tabs get their list position as index and a text made from their name: {"one", "two"}
        // gives index 0 with "one text" and index 1 with "two text".
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            TNoteTab* t = n.Tabs().AddNew();
            t->SetName(tabs[i]);
            t->SetText(tabs[i] + QStringLiteral(" text"));
            t->SetIndex(qint32(i));
            t->Store(false);
        }
        return n.idItem();
    }
    // Returns the icon's number in this database, the value a note holds in its IconIndex. The
    // number says nothing about the other database, where the same picture may have another one.
    static qint32 AddIcon(TDB& db, const QByteArray& png) {
        TNoteIconList icons(db);
        icons.LoadAll();
        TNoteIcon* i = icons.AddNew();
        i->SetIconData(png);
        icons.Store(false);
        return i->idNoteIcon;
    }
    // The digests of the custom icons (those with a picture), sorted.
    static QList<QByteArray> CustomIcons(TDB& db) {
        TNoteIconList icons(db);
        icons.LoadAll();
        QList<QByteArray> out;
        // HasIcon is asked before the picture is touched, so rows with a null Icon, such as number
        // 7 in the first test, are left out of the result.
        for (qsizetype i = 0; i < icons.Count(); ++i)
            if (icons.Get(i)->HasIcon() && icons.Get(i)->Icon().HasGraphic()) out << IconFingerprint(icons.Get(i)->Icon());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Returns the first note with this title, or nullptr. The pointer refers to an entry of the
    // list passed in, so that list must stay alive while the note is used.
    static TNote* FindNote(TNoteList& list, const QString& title) {
        for (qsizetype i = 0; i < list.Count(); ++i)
            if (list.Get(i)->Title() == title) return list.Get(i);
        return nullptr;
    }
    static QStringList TreeNames(TDB& db) {
        TNoteTreeInfoList list(db);
        list.Load();
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) out << list.Get(i)->GetName();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Sorted titles of the notes outside the trash; trashed ones are read through a TNoteList
    // built with true as its second argument.
    static QStringList Titles(TDB& db) {
        TNoteList list(db);
        list.LoadAll();
        QStringList out;
        for (qsizetype i = 0; i < list.Count(); ++i) out << list.Get(i)->Title();
        std::sort(out.begin(), out.end());
        return out;
    }
    // Unlike the other name helpers this one does not sort, since tab order is what the tests
    // check. An unknown title gives an empty list, so a comparison with expected names fails
    // without a null access.
    static QStringList TabNames(TDB& db, const QString& title) {
        TNoteList list(db);
        list.LoadAll();
        TNote* n = FindNote(list, title);
        if (!n) return {};
        n->LoadTabs(false);
        QStringList out;
        for (qsizetype i = 0; i < n->Tabs().Count(); ++i) out << n->Tabs().Get(i)->Name();
        return out;
    }

    TDBSyncKinds Saved;
};

TEST_F(SyncNotesTest, iconsPairByTheWholePictureDigestOrByIdentifier) {
    // Two different pictures whose digests share their first two bytes.
    std::map<QByteArray, quint32> seen;
    quint32 a = 0, b = 0;
    // Two bytes have 65536 values, so a repeated prefix must turn up by the 65537th colour, well
    // within the limit. Colours start at 1, which leaves 0 free to mean that no pair has been
    // found.
    for (quint32 rgb = 1; rgb < 200000 && b == 0; ++rgb) {
        const QByteArray d = Digest(Png(rgb));
        ASSERT_EQ(d.size(), 16);
        // emplace leaves an existing entry alone, so on a repeat the iterator still gives the
        // earlier colour, which becomes a, while the current one becomes b.
        const auto [it, fresh] = seen.emplace(d.left(2), rgb);
        if (!fresh) {
            a = it->second;
            b = rgb;
        }
    }
    ASSERT_NE(b, 0u);
    // Only the prefix may match. With equal full digests the two icons would rightly pair and the
    // test would prove nothing.
    ASSERT_NE(Digest(Png(a)), Digest(Png(b)));
    // An icon without a picture, under one number in both files.
    for (TDB* db : {static_cast<TDB*>(First.get()), static_cast<TDB*>(Second.get())})
        db->ExecWriteSQL(1,
                         QStringLiteral("insert into NoteIcons (idNoteIcon,LastChanged,Icon,IconIndex,LastUsed) "
                                        "values(7,timestamp '2020-01-01 00:00:00',null,7,null)"),
                         false);
    const QByteArray same = Png(0x123456);
    AddIcon(*First, same);
    AddIcon(*Second, same);
    // The two lookalike digests start on opposite sides, so matching on a prefix would pair them
    // and neither picture would reach the other file.
    AddIcon(*First, Png(a));
    AddIcon(*Second, Png(b));
    Run(3);
    const QList<QByteArray> want = [&] {
        QList<QByteArray> w{Digest(same), Digest(Png(a)), Digest(Png(b))};
        std::sort(w.begin(), w.end());
        return w;
    }();
    EXPECT_EQ(CustomIcons(*First), want);
    EXPECT_EQ(CustomIcons(*Second), want);
    // The icon without a picture paired by identifier, the others by
    // picture: no icon twice.
    TNoteIconList icons(*Second);
    icons.LoadAll();
    // One icon without a picture, one shared picture, and a and b make 4. Copying the shared
    // picture again would give 5.
    EXPECT_EQ(icons.Count(), 4);
    EXPECT_NE(icons.FindIcon(7), nullptr);
    EXPECT_EQ(AllPairRows(DBSyncKind::NoteIcons), 4);
}

TEST_F(SyncNotesTest, aLimitedRunTakesItsTreesAndMapsIcons) {
    const qint32 custom = AddIcon(*First, Png(0x00AA00));
    const qint32 t1 = AddTree(*First, QStringLiteral("T1")), t2 = AddTree(*First, QStringLiteral("T2"));
    const qint32 t3 = AddTree(*First, QStringLiteral("T3"));
    const qint64 n1 = AddNote(*First, t1, QStringLiteral("N1"), {QStringLiteral("p")}, custom);
    const qint64 n2 = AddNote(*First, t2, QStringLiteral("N2"), {QStringLiteral("p")}, -1);
    // An icon number no icon has.
    const qint64 n3 = AddNote(*First, t1, QStringLiteral("N3"), {QStringLiteral("p")}, 555);
    AddNote(*First, t3, QStringLiteral("N4"));
    // Trees already present in Second are noted first and subtracted after the run, so that just
    // the arrivals are compared.
    const QStringList before = TreeNames(*Second);
    Run(1, false, QStringLiteral("%1,%2,%3").arg(n1).arg(n2).arg(n3));
    QStringList trees = TreeNames(*Second);
    // removeOne takes away a single occurrence per name, so a tree that the run had duplicated
    // would remain and fail the comparison.
    for (const QString& t : before) trees.removeOne(t);
    // T3 holds only N4, which is not in the list of identifiers, so it stays behind. T1 holds both
    // N1 and N3 but must arrive once.
    EXPECT_EQ(trees, (QStringList{QStringLiteral("T1"), QStringLiteral("T2")}));
    EXPECT_EQ(Titles(*Second), (QStringList{QStringLiteral("N1"), QStringLiteral("N2"), QStringLiteral("N3")}));
    TNoteList second(*Second);
    second.LoadAll();
    TNoteIconList icons(*Second);
    icons.LoadAll();
    const TNote* c1 = FindNote(second, QStringLiteral("N1"));
    ASSERT_NE(c1, nullptr);
    // The note's icon number is resolved within Second and then compared by picture, because the
    // number itself may have changed on the way.
    TNoteIcon* mapped = icons.FindIcon(c1->IconIndex());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(IconFingerprint(mapped->Icon()), Digest(Png(0x00AA00)));
    EXPECT_EQ(FindNote(second, QStringLiteral("N2"))->IconIndex(), -1);
    // The unknown number 555 is not carried over but becomes 0, while the -1 of N2 above passes
    // through unchanged.
    EXPECT_EQ(FindNote(second, QStringLiteral("N3"))->IconIndex(), 0);
    EXPECT_EQ(TabNames(*Second, QStringLiteral("N1")), QStringList{QStringLiteral("p")});
}

TEST_F(SyncNotesTest, aNewTabComesFirstAndPastedPicturesNameThePartnerTab) {
    const qint32 tree = AddTree(*First, QStringLiteral("Work"));
    const qint64 note = AddNote(*First, tree, QStringLiteral("Plan"), {QStringLiteral("one"), QStringLiteral("two")});
    At(T0 + Minute);
    Run(3);
    ASSERT_EQ(TabNames(*Second, QStringLiteral("Plan")), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    At(T0 + 10 * Minute);
    qint64 newTab = 0;
    {
        TNoteList list(*Second);
        list.LoadAll();
        TNote* n = FindNote(list, QStringLiteral("Plan"));
        ASSERT_NE(n, nullptr);
        n->LoadTabs(false);
        TNoteTab* t = n->Tabs().AddNew();
        t->SetName(QStringLiteral("zero"));
        // Index 5 lies behind the existing 0 and 1, yet the tab is expected first in First, so its
        // place there does not come from this index.
        t->SetIndex(5);
        t->Store(false);
        newTab = t->idItem();
        TAttachmentList att(*Second, n->idItem());
        TAttachment& a = *att.AddNew();
        a.SetFileName(QStringLiteral("image.png"));
        // The CID embeds the tab's identifier in Second, which is why the tab is stored and its
        // identifier read before the attachment is built.
        a.CID = QStringLiteral("cid:%1").arg(newTab);
        a.SetAsString(QStringLiteral("picture"));
        a.Store(false);
    }
    At(T0 + 20 * Minute);
    Run(3);
    EXPECT_EQ(TabNames(*First, QStringLiteral("Plan")),
              (QStringList{QStringLiteral("zero"), QStringLiteral("one"), QStringLiteral("two")}));
    TNoteList list(*First);
    list.Load(QString::number(note));
    ASSERT_EQ(list.Count(), 1);
    list.Get(0)->LoadTabs(false);
    // The order checked above puts "zero" first, so tab 0 is the partner of the new tab.
    const qint64 partner = list.Get(0)->Tabs().Get(0)->idItem();
    TAttachmentList att(*First, note);
    att.LoadAll(false);
    ASSERT_EQ(att.Count(), 1);
    EXPECT_EQ(att.Get(0)->CID, QStringLiteral("cid:%1").arg(partner));
    // If both identifiers were equal, a CID copied without any rewriting would also pass the check
    // above.
    EXPECT_NE(partner, newTab);
}

TEST_F(SyncNotesTest, aStickyNoteIsStickyInTheOtherDatabase) {
    const qint32 tree = AddTree(*First, QStringLiteral("Desk"));
    const qint64 note = AddNote(*First, tree, QStringLiteral("Pinned"));
    SetNotesSticky(*First, QString::number(note), true);
    // Distinctive window values are written after the note is made sticky, so finding them in
    // Second shows that they were carried over and are not defaults.
    First->ExecWriteSQL(1,
                        QStringLiteral("update NoteUserDataView set StRect=1234567, StColor=4321, StOnTop=1 where "
                                       "idNote=%1")
                            .arg(note),
                        false);
    Run(1);
    TNoteList list(*Second);
    list.LoadAll();
    TNote* copy = FindNote(list, QStringLiteral("Pinned"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsSticky());
    EXPECT_EQ(Second->ReadFieldAsInt64(
                  QStringLiteral("select StRect from NoteUserDataView where idNote=:P0"), copy->idItem()),
              1234567);
    // One query covers two columns: 4321 for StColor plus 1 for StOnTop gives 4322.
    EXPECT_EQ(Second->ReadFieldAsInteger(
                  QStringLiteral("select StColor+StOnTop from NoteUserDataView where idNote=:P0"), copy->idItem()),
              4322);
}

TEST_F(SyncNotesTest, aTrashedNoteIsTrashedOnTheOtherSideOnlyWithDeletions) {
    const qint32 tree = AddTree(*First, QStringLiteral("Old"));
    const qint64 kept = AddNote(*First, tree, QStringLiteral("Kept"));
    const qint64 gone = AddNote(*First, tree, QStringLiteral("Gone"));
    At(T0 + Minute);
    Run(1);
    ASSERT_EQ(Titles(*Second), (QStringList{QStringLiteral("Gone"), QStringLiteral("Kept")}));
    DeleteNotes(*First, QString::number(kept), true);
    At(T0 + 5 * Minute);
    Run(1, false);
    // Taken out of the run: the copy stays and loses its pair.
    EXPECT_EQ(Titles(*Second), (QStringList{QStringLiteral("Gone"), QStringLiteral("Kept")}));
    // Trashed only now, so this note is still paired when deletions are switched on, whereas
    // "Kept" has already lost its pair in the run before. The last run thus meets both cases.
    DeleteNotes(*First, QString::number(gone), true);
    At(T0 + 8 * Minute);
    Run(1, true);
    // With deletions one way the target follows the source: the paired
    // note goes to the trash, and so does the unpaired copy.
    EXPECT_TRUE(Titles(*Second).isEmpty());
    TNoteList trash(*Second, true);
    trash.LoadAll();
    EXPECT_NE(FindNote(trash, QStringLiteral("Gone")), nullptr);
    EXPECT_NE(FindNote(trash, QStringLiteral("Kept")), nullptr);
}

TEST_F(SyncNotesTest, aSecondRunOfUnchangedNotesCopiesNothing) {
    const qint32 tree = AddTree(*First, QStringLiteral("A"));
    const qint64 parent = AddNote(*First, tree, QStringLiteral("Parent"));
    AddNote(*First, tree, QStringLiteral("Child"), {QStringLiteral("x")}, -1, parent);
    AddNote(*Second, AddTree(*Second, QStringLiteral("B")), QStringLiteral("Other"));
    At(T0 + Minute);
    Run(3);
    EXPECT_EQ(Titles(*First), Titles(*Second));
    {
        TNoteList list(*Second);
        list.LoadAll();
        TNote* child = FindNote(list, QStringLiteral("Child"));
        ASSERT_NE(child, nullptr);
        // The child must point to the parent's identifier in Second; the value from First could
        // name a different note or none.
        EXPECT_EQ(child->idParent(), FindNote(list, QStringLiteral("Parent"))->idItem());
    }
    At(T0 + 10 * Minute);
    // The first run has already counted its copies, so both counters are cleared to measure the
    // second run alone.
    ResetDBSyncCounters(SyncCopiedCounts());
    ResetDBSyncCounters(SyncSkippedCounts());
    Run(3);
    EXPECT_EQ(SyncCopiedCounts()[itNote], 0);
    // Parent, Child and Other make 3: a pair counts once although the run goes both ways.
    EXPECT_EQ(SyncSkippedCounts()[itNote], 3);
    EXPECT_EQ(Titles(*First), Titles(*Second));
}

} // namespace
