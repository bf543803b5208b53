// The note icons and note trees workers in runs of two computers sharing
// one cloud folder.

#include "sync/davsync/tests/CloudSyncFixture.h"

#include "core/items/NoteIcon.h"
#include "core/items/TreeInfo.h"
#include "sync/davsync/CloudTables.h"
#include "sync/davsync/NoteIconsSyncThread.h"
#include "sync/davsync/NoteTreesSyncThread.h"

#include <QBuffer>
#include <QImage>
#include <map>

using namespace vexatest;
using namespace CloudSync;

namespace {

// Runs the note icons and note trees workers for two databases whose profiles point at one server
// folder, then compares what each database and the server hold. An icon travels as a line in
// NoteIcons.csv plus a file named by its cloud id, and each computer keeps its own pairing of
// cloud and local ids. Tests change one side through the helpers, move the shared test clock on so
// that the change counts as later, and call SyncA and SyncB in the order the change should travel.
// NoteTreesTest reuses this setup but puts the trees worker inside a fake notes worker.
const TDateTime IconBase = TDateTime::Encode(2026, 3, 2, 9, 0, 0);

// Equal arguments give equal bytes, which lets the tests compare stored pictures byte by byte;
// another colour makes a different picture.
QByteArray ImageBytes(QRgb Colour, const char* Format) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return buffer.data();
}

class NoteIconsTest : public CloudSyncTest {
protected:
    void SetUp() override {
        CloudSyncTest::SetUp();
        // The clock stands still from here on, so stamps differ only where a test moves it.
        TDateTime::SetClockForTesting(IconBase);
        RegisterNoteIconsWorker();
        RegisterFakes({cwTemplates, cwNotes});
        Server->AddFolder(QStringLiteral("/n"));
        ProfileA = AddProfile(*DB, stOwnCloud, Server->Address() + QStringLiteral("/n"), ItemTypeBit(itNote));
        // The same address as A's profile is what makes the two databases share one cloud folder.
        ProfileB = AddProfile(Second(), stOwnCloud, Server->Address() + QStringLiteral("/n"), ItemTypeBit(itNote));
    }
    // Writes the stored profile, so the setting holds for the runs that follow until it is set
    // again.
    void SetDeleteItems(TDB& Db, qint32 Profile, bool On) {
        TThreadParamList list(Db);
        list.Load(Profile);
        list.Get(0)->SetDeleteItems(On);
        list.Get(0)->Store(false);
    }
    static qint32 AddIcon(TDB& Db, const QByteArray& Data) {
        TNoteIconList list(Db);
        list.LoadAll();
        TNoteIcon* icon = list.AddNew();
        icon->SetIconData(Data);
        list.Store(false);
        // Read after Store, so the caller gets the id the icon was stored under.
        return icon->idNoteIcon;
    }
    // Custom icons (id 100 and more) with the bytes their pictures save.
    static std::map<qint32, QByteArray> Icons(TDB& Db) {
        TNoteIconList list(Db);
        list.LoadAll();
        std::map<qint32, QByteArray> out;
        // No id is filtered out here: built-in icons are returned too, and a caller that wants
        // custom ones tests for 100 and more itself. An icon without a picture maps to empty
        // bytes.
        for (qsizetype i = 0; i < list.Count(); ++i) {
            TNoteIcon* icon = list.Get(i);
            out[icon->idNoteIcon] = icon->HasIcon() ? icon->Icon().FileData() : QByteArray();
        }
        return out;
    }
    qsizetype Pairings(TDB& Db, qint32 Profile) {
        TSyncInfoList list(Db, stOwnCloud);
        // Icon pairings are kept under sub key -13 of the profile.
        list.Load(Profile, -13);
        return list.Count();
    }
    QString TablePath() const { return QStringLiteral("/n/VexaPlanner/NoteIcons.csv"); }
    QString IconPath(qint64 ID) const { return QStringLiteral("/n/VexaPlanner/NoteIcons/%1.ico").arg(ID); }
    // Parses the server's current bytes on each call, so a result taken before a run does not
    // follow later changes.
    std::vector<std::unique_ptr<TWDNoteIcon>> Table() const { return ReadNoteIcons(Server->Content(TablePath())); }
    QList<qint64> TableIDs() const {
        QList<qint64> ids;
        for (const auto& r : Table()) ids << r->ID;
        // Sorted so that comparisons do not depend on the order of the table's lines.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Returns the run's error text; an empty string means that the run succeeded.
    QString SyncA() { return Run(*DB, ProfileA, stOwnCloud)->Error(); }
    QString SyncB() { return Run(Second(), ProfileB, stOwnCloud)->Error(); }
    qint32 ProfileA = 0, ProfileB = 0;
};

} // namespace

TEST_F(NoteIconsTest, aPngIconTravelsAsItsOwnBytesAndEqualPicturesPairInsteadOfDuplicating) {
    const QByteArray png = ImageBytes(qRgb(200, 10, 10), "PNG");
    const qint32 a = AddIcon(*DB, png);
    // B already holds the same picture under an id of its own.
    const qint32 b = AddIcon(Second(), png);
    const QByteArray bmp = ImageBytes(qRgb(0, 0, 250), "BMP");
    AddIcon(*DB, bmp);
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(Table().size(), 2u);
    for (const auto& r : Table()) {
        EXPECT_GE(r->ID, 100);
        EXPECT_TRUE(Server->Exists(IconPath(r->ID)));
    }
    ASSERT_EQ(SyncB(), QString());
    const auto onB = Icons(Second());
    ASSERT_EQ(onB.size(), 2u) << "the equal picture paired, the other one arrived";
    ASSERT_TRUE(onB.count(b));
    EXPECT_EQ(onB.at(b), png);
    bool gotBmp = false;
    for (const auto& [id, data] : onB)
        if (id != b) gotBmp = data == bmp;
    EXPECT_TRUE(gotBmp) << "the bitmap came back in its own format";
    EXPECT_EQ(Table().size(), 2u);
    // One pairing comes from the equal picture B already had, the other from the downloaded
    // bitmap. Had the equal picture not paired, B would hold three icons and the table would have
    // gained a line.
    EXPECT_EQ(Pairings(Second(), ProfileB), 2);
    Q_UNUSED(a);
}

TEST_F(NoteIconsTest, tableLinesWithoutFilesFollowTheirIdRange) {
    const QByteArray png = ImageBytes(qRgb(1, 2, 3), "PNG");
    AddIcon(*DB, png);
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    ASSERT_EQ(Icons(Second()).size(), 1u);
    // This is the cloud id, which names the line and the file; the local ids on A and B need not
    // be the same.
    const qint64 custom = Table().at(0)->ID;

    struct TCase {
        const char* Name;
        bool DeleteItems;
        size_t IconsLeft;
    };
    // The case with deletions on must come last, because it removes the local icon that the other
    // case expects to find.
    for (const TCase& c : {TCase{"deletions off: the local icon stays", false, 1},
                           TCase{"deletions on: the local icon goes", true, 0}}) {
        SCOPED_TRACE(c.Name);
        // A custom line whose file is gone, and a built-in line that never has one.
        Server->Remove(IconPath(custom));
        // The table is written by hand with two lines, neither of which has a file: the custom id
        // and the built-in id 7. The ranges part at 100, so only the first counts as having lost
        // its picture.
        TCloudTableWriter writer({QStringLiteral("ID"), QStringLiteral("LastChanged")});
        writer.AddInt(custom);
        writer.AddDate(IconBase);
        writer.EndRow();
        writer.AddInt(7);
        writer.AddDate(IconBase);
        writer.EndRow();
        Server->AddFile(TablePath(), writer.Data());
        SetDeleteItems(Second(), ProfileB, c.DeleteItems);
        ASSERT_EQ(SyncB(), QString());
        EXPECT_EQ(TableIDs(), QList<qint64>{7}) << "the custom line without a file is dropped";
        const auto icons = Icons(Second());
        size_t customLeft = 0;
        // The comparison adds 1 for each id from 100 up, so the built-in icon 7 is left out of the
        // count.
        for (const auto& [id, data] : icons) customLeft += id >= 100;
        EXPECT_EQ(customLeft, c.IconsLeft);
        EXPECT_TRUE(icons.count(7)) << "the built-in line made a local icon under its own id";
        if (c.DeleteItems) break;
        // Back to the paired state for the next case.
        Server->AddFile(IconPath(custom), png);
    }
}

TEST_F(NoteIconsTest, anEmptiedPictureKeepsItsLineAndLosesItsFile) {
    const qint32 id = AddIcon(*DB, ImageBytes(qRgb(9, 9, 9), "PNG"));
    ASSERT_EQ(SyncA(), QString());
    const qint64 cloud = Table().at(0)->ID;
    ASSERT_TRUE(Server->Exists(IconPath(cloud)));
    // Dates count in days, so 1/24 is one hour. Without the step the emptied icon would carry the
    // same time as the version already sent.
    TDateTime::SetClockForTesting(TDateTime(IconBase.Value() + 1 / 24.0));
    {
        TNoteIconList list(*DB);
        list.LoadAll();
        // Empty bytes take away the picture but leave the icon itself, which is why its line stays
        // in the table under the same cloud id.
        list.FindIcon(id)->SetIconData(QByteArray());
        list.Store(false);
    }
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(TableIDs(), QList<qint64>{cloud});
    EXPECT_FALSE(Server->Exists(IconPath(cloud)));
}

TEST_F(NoteIconsTest, aFailedDownloadStoresNothingAndReportsTheStatusLine) {
    AddIcon(*DB, ImageBytes(qRgb(5, 6, 7), "PNG"));
    ASSERT_EQ(SyncA(), QString());
    const QByteArray table = Server->Content(TablePath());
    // Makes one GET below the icons folder answer 500. The table itself can still be read, so the
    // run fails only once it fetches the picture.
    Server->Fail("GET", QStringLiteral("/NoteIcons/"), 1, 500);
    const QString error = SyncB();
    EXPECT_TRUE(error.startsWith(QStringLiteral("HTTP/1.1 500"))) << error.toStdString();
    EXPECT_TRUE(Icons(Second()).empty());
    EXPECT_EQ(Pairings(Second(), ProfileB), 0);
    // Comparing with the bytes taken before the run shows that the failed run did not rewrite the
    // shared table.
    EXPECT_EQ(Server->Content(TablePath()), table);
}

TEST_F(NoteIconsTest, aFileThatIsNoPictureLeavesTheIconEmpty) {
    // No computer has synced yet, so the folders, the table and the files are all laid out by
    // hand, parent folder first.
    Server->AddFolder(QStringLiteral("/n/VexaPlanner"));
    Server->AddFolder(QStringLiteral("/n/VexaPlanner/NoteIcons"));
    TCloudTableWriter writer({QStringLiteral("ID"), QStringLiteral("LastChanged")});
    writer.AddInt(555);
    writer.AddDate(IconBase);
    writer.EndRow();
    Server->AddFile(TablePath(), writer.Data());
    Server->AddFile(IconPath(555), QByteArray("not a picture at all"));
    // This one is a valid picture, but no line of the table names it; what is in the folder alone
    // does not make an icon.
    Server->AddFile(QStringLiteral("/n/VexaPlanner/NoteIcons/stray.png"), ImageBytes(qRgb(1, 1, 1), "PNG"));
    ASSERT_EQ(SyncB(), QString());
    const auto icons = Icons(Second());
    ASSERT_EQ(icons.size(), 1u) << "only the table's line made an icon";
    EXPECT_TRUE(icons.begin()->second.isEmpty());
}

// ---- note trees ------------------------------------------------------------------------------

namespace {

// Runs the trees worker alone inside a fake notes worker, as the notes
// worker starts it, and records the default tree's cloud id.
class NoteTreesTest : public NoteIconsTest {
protected:
    void SetUp() override {
        NoteIconsTest::SetUp();
        // The base SetUp has already registered a plain fake for cwNotes, so this has to come
        // after it to take its place.
        TCloudWorkers::Register(cwNotes, [this](TOwnCloudSyncThread& M, TSyncEvent* Stored) {
            return std::make_unique<TFakeWorker>(M, Stored, [this](TFakeWorker& W) {
                TNoteTreesSyncThread trees(W.ThreadManager());
                trees.Start();
                // The id is read only once the worker has signalled that it is done, and before
                // Finish. If the wait fails, the value stays 0 and the tests' check for a nonzero
                // id reports it.
                if (W.WaitEvent(trees.SyncDoneEvent())) DefaultCDidTree = trees.FDefaultCDidTree;
                trees.Finish();
            });
        });
    }
    void SetSyncCalendars(TDB& Db, qint32 Profile, const QString& Value) {
        TThreadParamList list(Db);
        list.Load(Profile);
        list.Get(0)->Params().SetValue(QString(SyncParamKey::SyncCalendars), Value);
        list.Get(0)->Store(false);
    }
    static QStringList TreeNames(TDB& Db, qint32 Account) {
        TNoteTreeInfoList trees(Db);
        trees.LoadAccount(Account);
        QStringList names;
        for (qsizetype i = 0; i < trees.Count(); ++i) names << trees.Get(i)->GetName();
        return names;
    }
    QStringList CloudTreeNames() const {
        QBuffer buffer;
        // ReadTreeInfos takes a device rather than bytes, hence the buffer. The names are sorted
        // afterwards, so expected lists must be sorted too.
        buffer.setData(Server->Content(QStringLiteral("/n/VexaPlanner/NoteTrees.csv")));
        buffer.open(QIODevice::ReadOnly);
        QStringList names;
        for (const auto& r : ReadTreeInfos(buffer)) names << r->Name;
        names.sort();
        return names;
    }
    // Atomic because the worker's thread writes it and the test's thread reads it.
    std::atomic<qint32> DefaultCDidTree{0};
};

} // namespace

TEST_F(NoteTreesTest, theProfileSettingChoosesWhoseTreesTakePart) {
    {
        TNoteTreeInfoList trees(*DB);
        trees.LoadAccount(1);
        trees.AddNew()->SetName(QStringLiteral("Work"));
        trees.Store(false);
    }
    // The names are read from the database instead of being spelled out, as the account may hold
    // trees besides "Work"; later counts are relative to this list.
    const QStringList accountOne = TreeNames(*DB, 1);
    ASSERT_TRUE(accountOne.contains(QStringLiteral("Work")));
    ASSERT_EQ(SyncA(), QString());
    QStringList expected = accountOne;
    expected.sort();
    EXPECT_EQ(CloudTreeNames(), expected) << "other than \"1\": the trees of account 1";
    EXPECT_NE(DefaultCDidTree.load(), 0);

    // "1": the profile's own account, which gets a writable tree of its own.
    SetSyncCalendars(Second(), ProfileB, QStringLiteral("1"));
    const QStringList secondAccountOne = TreeNames(Second(), 1);
    ASSERT_TRUE(TreeNames(Second(), ProfileB).isEmpty());
    // Reset so that the id left by A's run cannot satisfy the check after B's.
    DefaultCDidTree = 0;
    ASSERT_EQ(SyncB(), QString());
    const QStringList own = TreeNames(Second(), ProfileB);
    // With two trees in A's account 1, for example, B's own account must end with three: both
    // cloud trees and its new one.
    EXPECT_EQ(own.size(), accountOne.size() + 1) << "the cloud trees and the new writable tree";
    EXPECT_TRUE(own.contains(QStringLiteral("Work")));
    EXPECT_EQ(TreeNames(Second(), 1), secondAccountOne) << "account 1 took no part";
    EXPECT_NE(DefaultCDidTree.load(), 0);
    EXPECT_EQ(CloudTreeNames().size(), accountOne.size() + 1) << "B's new tree went up beside A's";
}

// The user changes the icon's picture in the program while the run holds
// the other computer's picture for it: the user's stays, and the next runs
// send it on.
TEST_F(NoteIconsTest, anIconChangedWhileTheRunHoldsTheOtherSidesPictureKeepsTheUsers) {
    const QByteArray first = ImageBytes(qRgb(10, 20, 30), "PNG"), server = ImageBytes(qRgb(200, 10, 10), "PNG"),
                     local = ImageBytes(qRgb(10, 200, 10), "PNG");
    const qint32 onA = AddIcon(*DB, first);
    ASSERT_EQ(SyncA(), QString());
    ASSERT_EQ(SyncB(), QString());
    ASSERT_EQ(Icons(Second()).size(), 1u);
    // B gave the icon an id of its own, so it is looked up here; the map holds just one entry.
    const qint32 onB = Icons(Second()).begin()->first;
    auto setPicture = [](TDB& Db, qint32 ID, const QByteArray& Data) {
        TNoteIconList list(Db);
        list.LoadAll();
        // A failed ASSERT returns from this lambda only, not from the test, and needs it to return
        // void.
        ASSERT_TRUE(list.FindIcon(ID));
        list.FindIcon(ID)->SetIconData(Data);
        list.Store(false);
    };
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    setPicture(*DB, onA, server);
    ASSERT_EQ(SyncA(), QString());
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    // The edit goes through a database object of its own while B's run is under way, and *edited
    // tells afterwards whether it really took place.
    const auto edited = EditDuringRun<TNoteIconsSyncThread>(7, Second().DatabaseName(),
                                                            [&](TDB& Other) { setPicture(Other, onB, local); });
    ASSERT_EQ(SyncB(), QString());
    // The hook is static and would fire again in the runs below, so it is cleared right after this
    // one.
    TBaseOwnCloudThread::CheckpointHook() = nullptr;
    ASSERT_TRUE(*edited);
    EXPECT_EQ(Icons(Second()).at(onB), local);
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    // B has to run before A: this run sends the user's picture up, and only then can A's run fetch
    // it.
    ASSERT_EQ(SyncB(), QString());
    TDateTime::SetClockForTesting(TDateTime(TDateTime::Now().Value() + 1 / 24.0));
    ASSERT_EQ(SyncA(), QString());
    EXPECT_EQ(Icons(*DB).at(onA), local);
    EXPECT_EQ(Icons(Second()).at(onB), local);
}
