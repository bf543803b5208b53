/*
 * Feeds hand-built byte answers to the readers that decode client info buffers and checks the
 * values they return. An answer is a run of items: an item code, a two-byte length with the low
 * byte first, then the data, with code 1 as the end mark. Cut answers matter as much as whole
 * ones, because the readers then give zero, an empty text or what they had read so far. The
 * integer test compares against the real client library instead of fixed numbers.
 */
#include "core/db/client/BlobSegments.h"
#include "core/db/client/GDSLibrary.h"
#include "core/db/client/IBDatabaseInfo.h"

#include "testing/TestSupport.h"

#include <gtest/gtest.h>

using vexatest::Bytes;

namespace {

TEST(InfoAnswer, NumbersBytesAndDialect) {
    EXPECT_EQ(ReadInfoNumber(Bytes({32, 2, 0, 12, 0, 1})), 12);
    EXPECT_EQ(ReadInfoNumber(Bytes({32, 1, 0, 12, 1})), 12);
    // Data bytes count from the low end, so 0x20 in second place is 0x2000, or 8192.
    EXPECT_EQ(ReadInfoNumber(Bytes({14, 4, 0, 0, 0x20, 0, 0})), 8192);
    // A length that runs past the answer reads nothing.
    EXPECT_EQ(ReadInfoNumber(Bytes({32, 4, 0, 12})), 0);
    EXPECT_EQ(ReadInfoNumber(QByteArray()), 0);
    // The second argument is an offset from the start of the answer: 4 picks the 7, and in the
    // one-byte answer below it finds nothing and gives 0.
    EXPECT_EQ(ReadInfoByte(Bytes({13, 2, 0, 1, 7}), 4), 7);
    EXPECT_EQ(ReadInfoByte(Bytes({13}), 4), 0);
    EXPECT_EQ(ReadInfoDialect(Bytes({62, 1, 0, 3, 1})), 3);
    // With a first byte other than 62 the data is ignored and the dialect falls back to 1,
    // although the byte here says 3.
    EXPECT_EQ(ReadInfoDialect(Bytes({2, 1, 0, 3, 1})), 1);
    EXPECT_EQ(ReadInfoDialect(QByteArray(8, '\0')), 1);
}

TEST(InfoAnswer, UserNamesStopAtTheEndItemOrTheBufferEnd) {
    // The item length 4 covers the name's own count byte, 3, plus its three letters.
    const QByteArray two = Bytes({53, 4, 0, 3, 'A', 'N', 'N', 53, 4, 0, 3, 'B', 'O', 'B', 1});
    EXPECT_EQ(ReadInfoUserNames(two), (QStringList{"ANN", "BOB"}));
    EXPECT_TRUE(ReadInfoUserNames(Bytes({1})).isEmpty());
    // A name whose length runs past the answer ends the walk.
    EXPECT_EQ(ReadInfoUserNames(Bytes({53, 4, 0, 3, 'A', 'N', 'N', 53, 4, 0, 200, 'B'})),
              (QStringList{"ANN"}));
    EXPECT_TRUE(ReadInfoUserNames(Bytes({53, 4, 0})).isEmpty());
}

TEST(InfoAnswer, TableCountsAndTexts) {
    // An entry is a two-byte id and a four-byte count, so length 12 holds two, and 0, 1, 0, 0
    // reads as 256. Five data bytes, as in the next answer, are too few for one entry.
    EXPECT_EQ(ReadInfoTableCounts(Bytes({23, 12, 0, 128, 0, 5, 0, 0, 0, 129, 0, 0, 1, 0, 0})),
              (QStringList{"128=5", "129=256"}));
    EXPECT_TRUE(ReadInfoTableCounts(Bytes({23, 5, 0, 128, 0, 5, 0, 0})).isEmpty());
    // A length claiming more entries than the answer holds reads what is there.
    EXPECT_EQ(ReadInfoTableCounts(Bytes({23, 60, 0, 128, 0, 5, 0, 0, 0})), (QStringList{"128=5"}));

    const QByteArray id = Bytes({4, 12, 0, 2, 4, '/', 'd', 'b', 'x', 4, 'h', 'o', 's', 't', 1});
    // Offset 4 is the count byte of the first text. The site name's count byte follows that text,
    // at 4 + 1 + 4 = 9.
    EXPECT_EQ(ReadInfoCountedText(id, 4), "/dbx");
    EXPECT_EQ(ReadInfoSiteName(id), "host");
    EXPECT_EQ(ReadInfoSiteName(Bytes({4, 12, 0, 2, 4, '/', 'd', 'b', 'x', 40, 'h'})), "");
    EXPECT_EQ(ReadInfoCountedText(Bytes({12, 9, 0, 1, 90, 'x'}), 4), "");
}

TEST(InfoAnswer, FullODSReadsTheMinorAsAFraction) {
    EXPECT_DOUBLE_EQ(double(ComputeFullODS(12, 0)), 12.0);
    EXPECT_DOUBLE_EQ(double(ComputeFullODS(12, 2)), 12.2);
    // The minor's digits go behind the point, so 10 adds 0.10 and 15 adds 0.15.
    EXPECT_DOUBLE_EQ(double(ComputeFullODS(11, 10)), 11.1);
    EXPECT_NEAR(double(ComputeFullODS(11, 15)), 11.15, 1e-12);
}

TEST(InfoAnswer, VaxIntegerMatchesTheClient) {
    IGDSLibraryPtr lib = ClientLibrary();
    // The library must be loaded before its isc_vax_integer can be called in the loop.
    lib->CheckIBLoaded();
    const QByteArray samples[] = {Bytes({0x7f}),
                                  Bytes({0x80}),
                                  Bytes({0xff}),
                                  Bytes({0x01, 0x80}),
                                  Bytes({0xff, 0xff}),
                                  Bytes({0x00, 0x20, 0x00}),
                                  Bytes({0x12, 0x34, 0x56, 0x78}),
                                  Bytes({0xff, 0xff, 0xff, 0xff}),
                                  Bytes({0x00, 0x00, 0x00, 0x80})};
    for (const QByteArray& s : samples)
        EXPECT_EQ(InfoVaxInteger(s, 0, int(s.size())), lib->isc_vax_integer(s.constData(), short(s.size())))
            << s.toHex().toStdString();
}

TEST(BlobInfoAnswer, WalksItemsAndKeepsAbsentOnes) {
    TBlobInfo info{1, 2, 3, 4};
    // The end code comes first, so the item behind it is not read and the starting values stay.
    ReadBlobInfoAnswer(Bytes({1, 4, 2, 0, 9, 9}), info);
    EXPECT_EQ(info.NumSegments, 1);
    EXPECT_EQ(info.MaxSegment, 2);
    EXPECT_EQ(info.TotalSize, 3);
    EXPECT_EQ(info.BlobType, 4);
    // The bytes 0x70, 0x11, 1, 0 make 0x11170, or 70000. Code 99 is stepped over by its length,
    // and with no item 5 MaxSegment keeps its 2.
    ReadBlobInfoAnswer(Bytes({4, 2, 0, 3, 0, 6, 4, 0, 0x70, 0x11, 1, 0, 99, 1, 0, 5, 7, 1, 0, 1, 1}), info);
    EXPECT_EQ(info.NumSegments, 3);
    EXPECT_EQ(info.TotalSize, 70000);
    EXPECT_EQ(info.MaxSegment, 2);
    EXPECT_EQ(info.BlobType, 1);
    // An item whose length runs past the answer ends the walk.
    TBlobInfo cut{0, 0, 0, 0};
    ReadBlobInfoAnswer(Bytes({4, 2, 0, 3, 0, 5, 50, 0, 1}), cut);
    EXPECT_EQ(cut.NumSegments, 3);
    EXPECT_EQ(cut.MaxSegment, 0);
}

TEST(GrowZeroed, KeepsOldBytesAndZeroesTheRest) {
    std::vector<char> b(10, 'x');
    GrowZeroed(b, 10, 16);
    ASSERT_EQ(b.size(), 16u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(b[i], 'x');
    for (int i = 10; i < 16; ++i)
        EXPECT_EQ(b[i], 0);
    std::vector<char> same(16, 'y');
    GrowZeroed(same, 16, 16);
    EXPECT_EQ(same, std::vector<char>(16, 'y'));
    std::vector<char> fresh;
    GrowZeroed(fresh, 0, 4);
    EXPECT_EQ(fresh, std::vector<char>(4, 0));
    // Pins the byte size of a descriptor with one entry, so a change in structure layout or
    // packing shows up here.
    EXPECT_EQ(XSQLDALength(1), 184);
}

} // namespace
