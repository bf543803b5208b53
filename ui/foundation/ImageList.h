#pragma once
// A form's list of same-sized pictures (toolbar glyphs, item icons), found
// by its object name and Tag like the other components of the form. Images
// are kept as 32-bit ARGB; the form owns the list as a child object.
// Every change of the images or the size emits Changed.

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <vector>

class TImageList : public QObject {
    Q_OBJECT
public:
    explicit TImageList(QObject* Owner = nullptr, const QString& Name = QString(), int Width = 16,
                        int Height = 16, int Tag = 0);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    QSize Size() const { return {FWidth, FHeight}; }
    // A new size empties the list, as the images no longer fit.
    void SetSize(int Width, int Height);

    // 1: the images are drawn for 192 pixels per inch, 0: for 96.
    int Tag() const { return FTag; }
    void SetTag(int Tag) { FTag = Tag; }

    int Count() const { return int(FImages.size()); }
    // A null image for an index out of range.
    QImage Image(int Index) const;
    QPixmap Pixmap(int Index) const;
    QIcon Icon(int Index) const;
    // Adds an image (stretched smoothly to the list's size when it differs);
    // returns its index.
    int Add(const QImage& Image);
    void Replace(int Index, const QImage& Image);
    void Clear();
    const std::vector<QImage>& Images() const { return FImages; }
    // Takes the size and the images of Source.
    void Assign(const TImageList& Source);
    // Takes new images at a new size, as they are (the caller drew them).
    void SetImages(int Width, int Height, std::vector<QImage> Images);
    // The two lists exchange size and images.
    void Swap(TImageList& Other);

signals:
    void Changed();

private:
    QImage Fitted(const QImage& Image) const;

    int FWidth;
    int FHeight;
    int FTag;
    std::vector<QImage> FImages;
};
