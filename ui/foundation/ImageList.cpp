/*
 * Brings pictures to one common size and pixel format as they enter and hands them out as images,
 * pixmaps or icons. Add and Replace go through Fitted, while Assign, SetImages and Swap take over
 * whole vectors unconverted. Pixmap and Icon build on Image and so share its range check. Changed
 * goes out after the new state is in place, so a slot reads consistent data.
 */
#include "ui/foundation/ImageList.h"

#include <utility>

TImageList::TImageList(QObject* Owner, const QString& Name, int Width, int Height, int Tag)
    : QObject(Owner), FWidth(qMax(0, Width)), FHeight(qMax(0, Height)), FTag(Tag) {
    setObjectName(Name);
}

void TImageList::SetSize(int Width, int Height) {
    // Clamping comes before the comparison, so SetSize(-5, 16) on a 0 by 16 list counts as no
    // change and keeps the images.
    Width = qMax(0, Width);
    Height = qMax(0, Height);
    if (Width == FWidth && Height == FHeight) return;
    FWidth = Width;
    FHeight = Height;
    FImages.clear();
    emit Changed();
}

QImage TImageList::Image(int Index) const {
    if (Index < 0 || Index >= Count()) return {};
    return FImages[size_t(Index)];
}

QPixmap TImageList::Pixmap(int Index) const {
    const QImage image = Image(Index);
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

QIcon TImageList::Icon(int Index) const {
    const QPixmap pixmap = Pixmap(Index);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

QImage TImageList::Fitted(const QImage& Image) const {
    QImage image = Image.convertToFormat(QImage::Format_ARGB32);
    // A null image stays null here, yet Add still stores it and gives it an index.
    if (image.isNull() || image.size() == Size()) return image;
    // Smooth scaling may return another pixel format, hence the second conversion.
    return image.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

int TImageList::Add(const QImage& Image) {
    FImages.push_back(Fitted(Image));
    emit Changed();
    return Count() - 1;
}

void TImageList::Replace(int Index, const QImage& Image) {
    if (Index < 0 || Index >= Count()) return;
    FImages[size_t(Index)] = Fitted(Image);
    emit Changed();
}

void TImageList::Clear() {
    if (FImages.empty()) return;
    FImages.clear();
    emit Changed();
}

void TImageList::Assign(const TImageList& Source) {
    if (&Source == this) return;
    FWidth = Source.FWidth;
    FHeight = Source.FHeight;
    FImages = Source.FImages;
    emit Changed();
}

void TImageList::SetImages(int Width, int Height, std::vector<QImage> Images) {
    FWidth = qMax(0, Width);
    FHeight = qMax(0, Height);
    FImages = std::move(Images);
    emit Changed();
}

void TImageList::Swap(TImageList& Other) {
    if (&Other == this) return;
    std::swap(FWidth, Other.FWidth);
    std::swap(FHeight, Other.FHeight);
    std::swap(FImages, Other.FImages);
    // Both lists hold their final state before either signal goes out.
    emit Changed();
    emit Other.Changed();
}
