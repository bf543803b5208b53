#pragma once
// TPicture: one graphic (PNG, GIF, JPEG, bitmap or icon) as an image plus the
// file bytes it was read from, so that storing it again writes the very same
// file. Its owner may hang a change hook on it. Also the picture block of the
// contact rows and records: "CROP" and four little-endian 32-bit edges (left,
// top, right, bottom; right and bottom exclusive) when a crop is set, then the
// image file.

#include "core/platform/VexaError.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <functional>

// Image bytes the reader cannot decode.
class EPictureError : public EVexaError {
public:
    using EVexaError::EVexaError;
};

class TPicture {
public:
    bool HasGraphic() const { return !FImage.isNull(); }
    const QImage& Image() const { return FImage; }
    // The image file: the bytes it was read from, or the image as PNG when it
    // was set from an image alone; empty without a graphic.
    QByteArray FileData() const;
    // "PNG", "GIF", "JPEG", "BMP" or "ICO"; empty without a graphic.
    const QByteArray& Format() const { return FFormat; }

    // Reads an image file (its kind told by its first bytes). Bytes that do
    // not decode raise EPictureError and leave the picture as it was.
    void LoadFromData(const QByteArray& FileData);
    void SetImage(const QImage& Image);
    void Assign(const TPicture& Source);
    void Clear();

    // Fired after every change of the graphic.
    std::function<void()> OnChange;

private:
    void Changed();

    QImage FImage;
    QByteArray FData;
    QByteArray FFormat;
};

// The reader's choice by the file's first bytes: 0x89 "PNG", "GIF",
// 0xFF 0xD8 JPEG, "BM" bitmap, anything else icon.
const char* PictureFormatOf(const QByteArray& FileData);

// The crop rectangle of a block header: right and bottom are exclusive; a
// rectangle whose right is not beyond its left or bottom not beyond its top
// is empty (no crop).
QRect CropRectFromEdges(qint32 Left, qint32 Top, qint32 Right, qint32 Bottom);

// Reads a picture block into Picture. Three bytes or less, or a "CROP"
// header cut short, give no graphic (the picture is cleared, the rectangle
// kept). A "CROP" header sets CropRect; without one it stays as it was.
// An image that does not decode raises EPictureError with the picture and
// the rectangle unchanged.
void LoadPictureWithCrop(const QByteArray& Block, TPicture& Picture, QRect& CropRect);
// The same without a crop part to keep.
void LoadPictureFromStream(const QByteArray& Block, TPicture& Picture);
// Decodes a block into an image alone: a null image when the block holds
// none or cannot be decoded (Error, when given, then says why).
QImage LoadPictureWithCrop(const QByteArray& Block, QRect& CropRect, QString* Error = nullptr);
QImage LoadPictureFromStream(const QByteArray& Block, QString* Error = nullptr);

// The block of a picture: the crop part when CropRect is not empty, then the
// image file; empty without a graphic.
QByteArray BuildPictureBlock(const TPicture& Picture, const QRect& CropRect);
// The same from an image file kept as bytes, not decoded.
QByteArray BuildPictureBlock(const QByteArray& ImageFile, const QRect& CropRect);
// The image file of a block: what follows a whole "CROP" header, else the
// block itself.
QByteArray PictureFileOfBlock(const QByteArray& Block);
