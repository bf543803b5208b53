// The icon set's view of an image list.
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ItemImages.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemImages, deletesByPositionAndAddsImagesAtTheListsSize) {
    TImageList list(nullptr, QStringLiteral("Icons"), 16, 16);
    for (int i = 0; i < 75; ++i) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(QColor(i, 0, 0));
        list.Add(image);
    }
    TImageListItemImages images(list);
    images.Delete(73);
    ASSERT_EQ(images.Count(), 74);
    EXPECT_EQ(list.Image(73).pixelColor(0, 0).red(), 74);
    images.Delete(99);
    EXPECT_EQ(images.Count(), 74);
    QImage big(40, 20, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    const int at = images.AddImage(big);
    EXPECT_EQ(at, 74);
    EXPECT_EQ(list.Image(at).size(), QSize(16, 16));
}

} // namespace
