/*
 * Turns image files and picture blocks into images and back. A block is split into its optional
 * crop header and the image file, the file's first bytes choose the decoder, and TPicture then
 * holds the decoded image together with those bytes. In the other direction the held bytes go out
 * unchanged, and an image without bytes is encoded as PNG. The overloads returning a QImage work
 * through a temporary TPicture and turn the decode exception into an error text.
 */
#include "core/utils/Picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>

namespace {

constexpr qsizetype PictureCropHeaderSize = 20;

QImage PictureDecode(const QByteArray& FileData, const char* Format) {
    QBuffer buffer;
    buffer.setData(FileData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, Format);
    // Set to true, this would make the reader ignore Format and choose a plugin by content alone.
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image)) return QImage();
    return image;
}

QString PictureDecodeError(const QByteArray& FileData, const char* Format) {
    return QStringLiteral("The %1 picture cannot be read (%2 bytes)")
        .arg(QLatin1String(Format))
        .arg(FileData.size());
}

} // namespace

const char* PictureFormatOf(const QByteArray& FileData) {
    if (FileData.startsWith("\x89PNG")) return "PNG";
    if (FileData.startsWith("GIF")) return "GIF";
    if (FileData.startsWith("\xFF\xD8")) return "JPEG";
    if (FileData.startsWith("BM")) return "BMP";
    // Icons have no test of their own: unrecognised bytes get this name too and are refused only
    // when decoding fails.
    return "ICO";
}

QRect CropRectFromEdges(qint32 Left, qint32 Top, qint32 Right, qint32 Bottom) {
    // Testing the order first also keeps the subtractions below from overflowing, since Right and
    // Bottom are then above the smallest integer.
    if (Right <= Left || Bottom <= Top) return QRect();
    // QRect takes inclusive corners: edges 10, 10, 30, 20 give a bottom right of 29, 19, so 20
    // wide and 10 high.
    return QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1));
}

// --- TPicture --------------------------------------------------------------------------------

QByteArray TPicture::FileData() const {
    if (FImage.isNull()) return QByteArray();
    // Without held bytes the PNG is encoded anew at each call; the result is not stored.
    if (!FData.isEmpty()) return FData;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    writer.write(FImage);
    return png;
}

void TPicture::LoadFromData(const QByteArray& FileData) {
    const char* format = PictureFormatOf(FileData);
    QImage image = FileData.isEmpty() ? QImage() : PictureDecode(FileData, format);
    // The throw stands before the first assignment, so image, bytes and format keep matching each
    // other.
    if (image.isNull()) throw EPictureError(PictureDecodeError(FileData, format));
    FImage = std::move(image);
    FData = FileData;
    FFormat = format;
    Changed();
}

void TPicture::SetImage(const QImage& Image) {
    FImage = Image;
    // The bytes belong to the former image; left here, FileData would return the old file for the
    // new image.
    FData.clear();
    FFormat = Image.isNull() ? QByteArray() : QByteArray("PNG");
    Changed();
}

void TPicture::Assign(const TPicture& Source) {
    // Assigning a picture to itself raises no OnChange.
    if (&Source == this) return;
    FImage = Source.FImage;
    FData = Source.FData;
    FFormat = Source.FFormat;
    Changed();
}

void TPicture::Clear() {
    FImage = QImage();
    FData.clear();
    FFormat.clear();
    Changed();
}

void TPicture::Changed() {
    if (OnChange) OnChange();
}

// --- Picture blocks --------------------------------------------------------------------------

void LoadPictureWithCrop(const QByteArray& Block, TPicture& Picture, QRect& CropRect) {
    if (Block.size() <= 3) {
        Picture.Clear();
        return;
    }
    if (!Block.startsWith("CROP")) {
        Picture.LoadFromData(Block);
        return;
    }
    if (Block.size() < PictureCropHeaderSize) {
        Picture.Clear();
        return;
    }
    // The edges follow the four tag bytes, which makes the header 4 + 4 * 4 = 20 bytes. The Qt
    // readers accept unaligned addresses and any host byte order.
    const auto* p = reinterpret_cast<const uchar*>(Block.constData()) + 4;
    const QRect crop = CropRectFromEdges(qFromLittleEndian<qint32>(p), qFromLittleEndian<qint32>(p + 4),
                                         qFromLittleEndian<qint32>(p + 8), qFromLittleEndian<qint32>(p + 12));
    // The image first: an undecodable one leaves the rectangle as well.
    Picture.LoadFromData(Block.mid(PictureCropHeaderSize));
    CropRect = crop;
}

void LoadPictureFromStream(const QByteArray& Block, TPicture& Picture) {
    QRect crop;
    LoadPictureWithCrop(Block, Picture, crop);
}

QImage LoadPictureWithCrop(const QByteArray& Block, QRect& CropRect, QString* Error) {
    TPicture picture;
    try {
        LoadPictureWithCrop(Block, picture, CropRect);
    } catch (const EPictureError& e) {
        if (Error) *Error = e.Message();
        return QImage();
    }
    // A block too short to hold an image also arrives here: the result is null with an empty
    // Error, so a text in Error means a failed decode.
    if (Error) Error->clear();
    return picture.Image();
}

QImage LoadPictureFromStream(const QByteArray& Block, QString* Error) {
    QRect crop;
    return LoadPictureWithCrop(Block, crop, Error);
}

QByteArray BuildPictureBlock(const QByteArray& ImageFile, const QRect& CropRect) {
    if (ImageFile.isEmpty()) return QByteArray();
    QByteArray block;
    if (!CropRect.isEmpty()) {
        block.reserve(PictureCropHeaderSize + ImageFile.size());
        block.append("CROP", 4);
        // QRect's right and bottom are inclusive, the stored ones exclusive: a right of 29 is
        // written as 30, and CropRectFromEdges takes the 1 off again.
        const qint32 edges[4] = {qint32(CropRect.left()), qint32(CropRect.top()),
                                 qint32(CropRect.right()) + 1, qint32(CropRect.bottom()) + 1};
        for (const qint32 edge : edges) {
            uchar le[4];
            qToLittleEndian<qint32>(edge, le);
            block.append(reinterpret_cast<const char*>(le), 4);
        }
    }
    block.append(ImageFile);
    return block;
}

QByteArray BuildPictureBlock(const TPicture& Picture, const QRect& CropRect) {
    if (!Picture.HasGraphic()) return QByteArray();
    return BuildPictureBlock(Picture.FileData(), CropRect);
}

QByteArray PictureFileOfBlock(const QByteArray& Block) {
    if (Block.startsWith("CROP") && Block.size() >= PictureCropHeaderSize)
        return Block.mid(PictureCropHeaderSize);
    return Block;
}
