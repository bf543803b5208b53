// Sticky notes and the icon set on a database made by the creation scripts.
#include "core/db/DB.h"
#include "core/db/WriteTransaction.h"
#include "core/items/NoteIcon.h"
#include "core/items/StickyNote.h"
#include "core/items/tests/ItemDBFixture.h"
#include "core/settings/SettingsOther.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Runs sticky notes and note icons against a real test database, writing rows by SQL or through
// the lists and loading them into fresh lists to see what was kept. The window cascade and the
// sticky settings outlive a single test, so the fixture resets them around each one; otherwise
// positions and colours would depend on test order. It also seeds the icon rows that the icon
// tests count on.
class StickyNoteDBTest : public vexatest::ItemDBTest {
protected:
    void SetUp() override {
        ItemDBTest::SetUp();
        ResetStickyCascade();
        Settings::Sticky::Color.Reset();
        Settings::Sticky::Width.Reset();
        Settings::Sticky::Height.Reset();
        // The rows a new database gets for the built-in icons.
        TWriteTransaction tr(*DB);
        TSQL& icons = *DB->PrepareWriteSQL(
            1, QStringLiteral("insert into NoteIcons (idNoteIcon,LastChanged) values(:P0,'1.1.1')"));
        // Ids 0 to 72 make the 73 rows the icon tests expect; the one prepared insert is run again
        // with each id.
        for (int i = 0; i <= 72; ++i) {
            icons.Params()[0].SetAsInteger(i);
            icons.ExecQuery();
        }
        // The second login reads over its own connection and sees these rows only once they are
        // committed.
        tr.Commit();
    }
    void TearDown() override {
        ResetStickyCascade();
        Settings::Sticky::Color.Reset();
        ItemDBTest::TearDown();
    }
    // Writes the user's row of a pinned note by SQL. The zero defaults mean nothing is stored:
    // loading then takes the next cascade position, the default size and the default colour.
    void Pin(qint64 note, qint64 rect = 0, qint32 color = 0) {
        Exec(QStringLiteral("insert into NoteUserDataView (IDNOTE, STICKY, STRECT, STCOLOR, STONTOP) "
                            "values (%1, 40, %2, %3, 1)")
                 .arg(note)
                 .arg(rect)
                 .arg(color));
    }
};

TEST_F(StickyNoteDBTest, pinnedNotesWithoutARectangleCascadeWithTheDefaults) {
    for (const char* title : {"One", "Two", "Three"}) Pin(InsertNote(QString::fromLatin1(title)));
    InsertNote(QStringLiteral("Not pinned"));
    TStickyNoteList list(*DB);
    list.LoadAll();
    ASSERT_EQ(list.Count(), 3);
    QList<int> lefts;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TStickyRect r = list.Get(i)->Rect();
        // The cascade moves both axes by the same step, so left and top agree as long as neither
        // has wrapped.
        EXPECT_EQ(r.Left, r.Top);
        EXPECT_EQ(r.Width, 300);
        EXPECT_EQ(r.Height, 200);
        EXPECT_EQ(list.Get(i)->Color(), 7721715);
        EXPECT_EQ(list.Get(i)->Sticky(), 40);
        EXPECT_TRUE(list.Get(i)->StOnTop());
        EXPECT_FALSE(list.Get(i)->UserDataModified());
        lefts << r.Left;
    }
    // The order in which the notes load is not part of the check, so the positions are sorted
    // first.
    std::sort(lefts.begin(), lefts.end());
    EXPECT_EQ(lefts, (QList<int>{220, 240, 260}));
}

TEST_F(StickyNoteDBTest, storedRectanglesPassAndTheOldDefaultColourReadsAsTheNew) {
    // The negative height shows that the sign survives packing into the single STRECT number.
    const TStickyRect rect{10, 20, 400, -3};
    const qint64 id = InsertNote(QStringLiteral("Stored"));
    Pin(id, qint64(rect.Packed()), 0xC0FFFF);
    TStickyNoteList list(*DB);
    list.Load(id);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->Rect(), rect);
    // The stored 0xC0FFFF is replaced on loading. 0x75D2F3 is 7721715, the same default that a
    // note without a colour gets.
    EXPECT_EQ(list.Get(0)->Color(), 0x75D2F3);
    EXPECT_EQ(list.Get(0)->Title(), QStringLiteral("Stored"));
    // A changed window is written to the user's row.
    list.Get(0)->SetRect({50, 60, 70, 80});
    list.Get(0)->SetStOnTop(false);
    list.Get(0)->Store(false);
    EXPECT_EQ(DB->ReadFieldAsInt64(QStringLiteral("select STRECT from NoteUserDataView where IDNOTE=:P0"), id),
              qint64(TStickyRect{50, 60, 70, 80}.Packed()));
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select STONTOP from NoteUserDataView where IDNOTE=:P0"), id), 0);
}

TEST_F(StickyNoteDBTest, loadByIdAppendsOnlyLivePinnedNotes) {
    const qint64 unpinned = InsertNote(QStringLiteral("Unpinned"));
    // A user row alone does not pin a note: -1 counts as unpinned, while 0 and 40 both count as
    // pinned.
    Exec(QStringLiteral("insert into NoteUserDataView (IDNOTE, STICKY) values (%1, -1)").arg(unpinned));
    const qint64 trashed = InsertNote(QStringLiteral("Trashed"), 0, -1, -1, 1);
    Pin(trashed);
    const qint64 pinned = InsertNote(QStringLiteral("Pinned"));
    SetNotesSticky(*DB, QString::number(pinned), true);
    TStickyNoteList list(*DB);
    list.Load(unpinned);
    list.Load(trashed);
    EXPECT_EQ(list.Count(), 0);
    list.Load(pinned);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->idItem(), pinned);
    EXPECT_EQ(list.Get(0)->Sticky(), 0);
}

TEST_F(StickyNoteDBTest, aRandomDefaultColourComesFromThePalette) {
    // A setting of -1 asks for a random pick, so the test draws twenty times and checks membership
    // in the palette, not a fixed colour.
    Settings::Sticky::Color = -1;
    for (int i = 0; i < 20; ++i) {
        const qint32 c = StickyDefaultColor();
        EXPECT_NE(std::find(StickyPalette.begin(), StickyPalette.end(), c), StickyPalette.end()) << c;
    }
}

// An image list that records what it was asked.
class TRecordingImageList : public TItemImageList {
public:
    explicit TRecordingImageList(int Count) : FSizes(size_t(Count), QSize(16, 16)) {}
    int Count() const override { return int(FSizes.size()); }
    // Notes the index as it was asked for, before the erase moves later images down by one. The
    // recorded order therefore tells whether the caller deleted from the end.
    void Delete(int Index) override {
        Deleted << Index;
        FSizes.erase(FSizes.begin() + Index);
    }
    int AddImage(const QImage& Image) override {
        FSizes.push_back(Image.size());
        return Count() - 1;
    }
    QList<int> Deleted;

private:
    std::vector<QSize> FSizes;
};

// Builds a 20 by 10 picture, a size that differs from the 16 by 16 entries of the recording list.
// Repeated calls must give equal bytes, since the test compares stored data with a new call.
QByteArray NoteIconTestPng() {
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(StickyNoteDBTest, builtInIconsKeepTheirPositionsAndCustomOnesAreAdded) {
    TNoteIconList icons(*DB);
    icons.LoadAll();
    ASSERT_EQ(icons.Count(), 73);
    for (qint32 id = 0; id < 73; ++id) ASSERT_GE(icons.IndexOfIcon(id), 0) << id;
    TNoteIcon* custom = icons.AddNew();
    custom->SetIconData(NoteIconTestPng());
    // This icon never gets data. It is still stored as a row, with a null Icon, but takes no place
    // in the image list.
    TNoteIcon* empty = icons.AddNew();
    // New ids start at 100 or above, clear of the built-in 0 to 72.
    EXPECT_GE(custom->idNoteIcon, 100);
    icons.Store(false);

    TNoteIconList again(*DB);
    again.LoadAll();
    ASSERT_EQ(again.Count(), 75);
    TNoteIcon* loaded = again.FindIcon(custom->idNoteIcon);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->Icon().FileData(), NoteIconTestPng());
    EXPECT_EQ(loaded->Icon().Image().width(), 20);
    EXPECT_FALSE(loaded->Modified);
    // 76 images are the 73 built-in ones plus three left over. Those three are deleted from the
    // end, as 75, 74 and 73, and the custom picture is then added at 73, which makes 74.
    TRecordingImageList images(76);
    again.StoreToImageList(images);
    EXPECT_EQ(images.Deleted, (QList<int>{75, 74, 73}));
    EXPECT_EQ(images.Count(), 74);
    for (qint32 id = 0; id < 73; ++id) EXPECT_EQ(again.GetImageListIndex(id), id);
    EXPECT_EQ(again.GetImageListIndex(custom->idNoteIcon), 73);
    // An icon without a picture answers -1, just like an id that is not in the list.
    EXPECT_EQ(again.GetImageListIndex(empty->idNoteIcon), -1);
    EXPECT_EQ(again.GetImageListIndex(99999), -1);
    EXPECT_EQ(again.FindByImageListIndex(73), loaded);
    EXPECT_TRUE(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons where idNoteIcon=:P0 and Icon "
                                                      "is null"),
                                       empty->idNoteIcon) == 1);
}

TEST_F(StickyNoteDBTest, withoutTheRightToEditIconsStoreAndDeleteDoNothing) {
    ConnectSecondLogin();
    ASSERT_TRUE(User->NoteIconReadOnly());
    TNoteIconList icons(*User);
    icons.LoadAll();
    ASSERT_EQ(icons.Count(), 73);
    // Adding in memory still works without the right: 73 loaded icons plus this one give 74. The
    // refused delete leaves that count alone, and the table keeps its 73 rows.
    TNoteIcon* custom = icons.AddNew();
    custom->SetIconData(NoteIconTestPng());
    icons.Store(false);
    icons.DeleteIcon(5, false);
    EXPECT_EQ(icons.Count(), 74);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons")), 73);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons where idNoteIcon=:P0"), 5), 1);
    // The owner may.
    TNoteIconList owner(*DB);
    owner.LoadAll();
    // With the right, one call removes the icon from both the list and the table.
    owner.DeleteIcon(5, false);
    EXPECT_EQ(owner.IndexOfIcon(5), -1);
    EXPECT_EQ(DB->ReadFieldAsInteger(QStringLiteral("select count(*) from NoteIcons where idNoteIcon=:P0"), 5), 0);
}

} // namespace
