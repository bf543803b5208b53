// The picture type and the picture block: each image kind told by its first
// bytes, the crop header both ways, the file bytes kept, and damaged blocks.
#include "core/utils/Picture.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Builds tiny pictures in memory, sends them through the picture functions and checks the image,
// format name, kept file bytes, crop rectangle and change hook. A block is either the bare image
// file or a 20-byte crop header followed by it; PictureCropHeader writes that header
// independently, so building and loading are both measured against known bytes. Damaged blocks
// fall into two sorts: those that count as no picture and clear the target, and those that raise
// EPictureError and leave the target as it was. Image kinds depend on the installed Qt plugins, so
// the test of kinds passes over those without a reader.
QImage PictureSample() {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    image.setPixelColor(0, 0, QColor(250, 0, 0));
    return image;
}

QByteArray PictureEncoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An empty result stands for "no writer for this format", which the caller reports by its own
    // assertion.
    if (!image.save(&buffer, format)) return {};
    return bytes;
}

// A 2 x 1 GIF (red, blue) written by hand: Qt's GIF plugin reads only.
QByteArray PictureTinyGif() {
    static const unsigned char gif[] = {'G',  'I', 'F',  '8',  '9', 'a',  2, 0, 1, 0,
                                        0x80, 0,   0,                     // screen 2x1, 2-colour table
                                        0xFF, 0,   0,    0,    0,   0xFF, // red, blue
                                        ',',  0,   0,    0,    0,   2,    0, 1, 0, 0, // image 2x1
                                        2,    2,   0x44, 0x0A, 0,                     // LZW: clear, 0, 1, end
                                        ';'};
    // The length has to be given because the data contains zero bytes; a constructor that looks
    // for a terminator would stop at the first of them.
    return QByteArray(reinterpret_cast<const char*>(gif), sizeof gif);
}

// Four letters and four 32-bit numbers make 20 bytes. The right and bottom edges are exclusive,
// one past the last pixel.
QByteArray PictureCropHeader(qint32 l, qint32 t, qint32 r, qint32 b) {
    QByteArray header("CROP");
    for (qint32 v : {l, t, r, b}) {
        char le[4];
        // Writes the low byte first whatever the byte order of the machine, so the expected blocks
        // are the same everywhere.
        qToLittleEndian(v, le);
        header.append(le, 4);
    }
    return header;
}

bool PictureCanRead(const char* format) {
    // Qt lists its formats in lower case, while the tests pass "PNG" and the like.
    return QImageReader::supportedImageFormats().contains(QByteArray(format).toLower());
}

} // namespace

TEST(Picture, readsEachKindByItsFirstBytesAndKeepsTheFileBytes) {
    for (const char* format : {"PNG", "JPEG", "BMP", "ICO"}) {
        SCOPED_TRACE(format);
        if (!PictureCanRead(format)) {
            std::printf("[  SKIPPED ] no %s reader plugin installed\n", format);
            continue;
        }
        const QByteArray data = PictureEncoded(PictureSample(), format);
        ASSERT_FALSE(data.isEmpty()) << "no writer for " << format;
        TPicture picture;
        LoadPictureFromStream(data, picture);
        ASSERT_TRUE(picture.HasGraphic());
        EXPECT_EQ(picture.Image().size(), QSize(8, 6));
        EXPECT_EQ(picture.Format(), QByteArray(format));
        // The pixel is taken away from the red corner, whose colour lossy compression can spread
        // to its neighbours.
        EXPECT_NEAR(picture.Image().pixelColor(5, 4).green(), 200, 12); // JPEG is lossy
        EXPECT_EQ(picture.FileData(), data) << "the same file is written back";
        // An empty rectangle adds no header, so the block equals the file byte for byte.
        EXPECT_EQ(BuildPictureBlock(picture, QRect()), data);
    }
    if (!PictureCanRead("GIF")) {
        std::printf("[  SKIPPED ] no GIF reader plugin installed\n");
    } else {
        const QImage gif = LoadPictureFromStream(PictureTinyGif());
        ASSERT_FALSE(gif.isNull());
        EXPECT_EQ(gif.size(), QSize(2, 1));
        EXPECT_EQ(gif.pixelColor(0, 0), QColor(255, 0, 0));
        EXPECT_EQ(gif.pixelColor(1, 0), QColor(0, 0, 255));
    }
}

TEST(Picture, blocksCarryTheCropRectangleBothWays) {
    const QByteArray png = PictureEncoded(PictureSample(), "PNG");
    TPicture source;
    source.LoadFromData(png);
    struct Case {
        const char* what;
        QRect crop;
        QByteArray block;
    };
    // QRect built from two points includes its bottom right corner, so the point (109, 119)
    // matches the stored edges 110 and 120. Mixing up the two conventions would shift the crop by
    // one pixel on every round trip.
    const Case cases[] = {
        {"crop 10, 20, 110, 120", QRect(QPoint(10, 20), QPoint(109, 119)),
         PictureCropHeader(10, 20, 110, 120) + png},
        {"crop beyond the picture is kept as given", QRect(QPoint(4, 3), QPoint(99, 99)),
         PictureCropHeader(4, 3, 100, 100) + png},
        {"empty rectangle: the image alone", QRect(), png},
        {"inverted rectangle counts as empty", CropRectFromEdges(5, 5, 1, 1), png},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildPictureBlock(source, c.crop), c.block) << c.what;
        TPicture read;
        // A start value that no case uses, so an untouched rectangle can be told from one that was
        // read.
        QRect crop(7, 7, 1, 1);
        LoadPictureWithCrop(c.block, read, crop);
        ASSERT_TRUE(read.HasGraphic()) << c.what;
        EXPECT_EQ(read.Image().size(), QSize(8, 6)) << c.what;
        if (c.crop.isEmpty())
            EXPECT_EQ(crop, QRect(7, 7, 1, 1)) << c.what << ": without a header the rectangle stays";
        else
            EXPECT_EQ(crop, c.crop) << c.what;
    }
    // Width and height are the differences of the edges: 110 - 10 = 100 and 120 - 20 = 100.
    EXPECT_EQ(CropRectFromEdges(10, 20, 110, 120), QRect(10, 20, 100, 100));
    EXPECT_TRUE(CropRectFromEdges(0, 0, 0, 0).isEmpty());
    TPicture none;
    EXPECT_TRUE(BuildPictureBlock(none, QRect(1, 1, 5, 5)).isEmpty()) << "no graphic, no block";
}

TEST(Picture, damagedBlocksNeverReadPastTheirEnd) {
    const QByteArray png = PictureEncoded(PictureSample(), "PNG");
    struct Case {
        const char* what;
        QByteArray block;
        bool raises;
    };
    // The first four blocks, none longer than 19 bytes, count as no picture and don't raise. A
    // full 20-byte header with nothing behind it does raise, as do image bytes that can't be
    // decoded. Literals with zero bytes inside need their explicit length.
    const Case cases[] = {
        {"nothing", QByteArray(), false},
        {"three bytes", QByteArray("\x89PN", 3), false},
        {"short crop header", QByteArray("CROP\1\0\0\0\2\0", 10), false},
        {"crop header of 19 bytes", PictureCropHeader(1, 2, 3, 4).left(19), false},
        {"crop header without picture", PictureCropHeader(0, 0, 1, 1), true},
        {"cut PNG", png.left(30), true},
        {"garbage read as an icon", QByteArray(200, '\x5a'), true},
        {"crop and garbage", PictureCropHeader(0, 0, 4, 4) + QByteArray("GIF89a-no"), true},
    };
    for (const Case& c : cases) {
        TPicture picture;
        // Loaded before the hook is set, so the counter sees just the load under test.
        picture.LoadFromData(png);
        int changes = 0;
        picture.OnChange = [&changes] { ++changes; };
        QRect crop(1, 1, 3, 3);
        if (c.raises) {
            EXPECT_THROW(LoadPictureWithCrop(c.block, picture, crop), EPictureError) << c.what;
            EXPECT_TRUE(picture.HasGraphic()) << c.what << ": the old picture stays";
            EXPECT_EQ(picture.FileData(), png) << c.what;
            EXPECT_EQ(changes, 0) << c.what;
        } else {
            EXPECT_NO_THROW(LoadPictureWithCrop(c.block, picture, crop)) << c.what;
            EXPECT_FALSE(picture.HasGraphic()) << c.what << ": no picture";
            // Dropping the old picture is itself one change.
            EXPECT_EQ(changes, 1) << c.what;
        }
        // Holds even for "crop and garbage", where the header is complete: the rectangle is handed
        // over only if the picture behind it loads.
        EXPECT_EQ(crop, QRect(1, 1, 3, 3)) << c.what << ": the rectangle stays";
        QString error;
        // This overload reports through the error text instead of raising. It returns a null image
        // for both sorts of block, so the text is what separates "no picture" from "damaged".
        EXPECT_TRUE(LoadPictureWithCrop(c.block, crop, &error).isNull()) << c.what;
        EXPECT_EQ(error.isEmpty(), !c.raises) << c.what;
    }
}

TEST(Picture, anImageSetDirectlyIsWrittenAsPngAndEveryChangeFiresTheHook) {
    TPicture picture;
    int changes = 0;
    picture.OnChange = [&changes] { ++changes; };
    picture.SetImage(PictureSample());
    EXPECT_TRUE(picture.FileData().startsWith("\x89PNG"));
    TPicture copy;
    copy.Assign(picture);
    EXPECT_EQ(copy.Image(), picture.Image());
    picture.Clear();
    EXPECT_FALSE(picture.HasGraphic());
    EXPECT_TRUE(picture.FileData().isEmpty());
    // SetImage and Clear make two; assigning to the copy reads from this picture and doesn't count
    // as a change to it.
    EXPECT_EQ(changes, 2);
}
