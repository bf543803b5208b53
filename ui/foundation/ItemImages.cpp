/*
 * Lets the item model count, delete and add pictures in an image list, which holds the only
 * lasting copy.
 */
#include "ui/foundation/ItemImages.h"

#include "core/utils/Picture.h"
#include "ui/foundation/GlyphDrawing.h"
#include "ui/foundation/ImageList.h"

int TImageListItemImages::Count() const {
    return FList->Count();
}

void TImageListItemImages::Delete(int Index) {
    if (Index < 0 || Index >= FList->Count()) return;
    // Images gives read access only, so a copy is edited and set back at the same size; later
    // images move down one index.
    std::vector<QImage> images = FList->Images();
    images.erase(images.begin() + Index);
    FList->SetImages(FList->Width(), FList->Height(), std::move(images));
}

int TImageListItemImages::AddImage(const QImage& Image) {
    TPicture picture;
    picture.SetImage(Image);
    return AddPictureToImageList(*FList, picture, false);
}
