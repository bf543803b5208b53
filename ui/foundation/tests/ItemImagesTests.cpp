// The icon set's view of an image list.
#include "ui/foundation/ImageList.h"
#include "ui/foundation/ItemImages.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemImages, deletesByPositionAndAddsImagesAtTheListsSize) {
    TImageList list(nullptr, QStringLiteral("Icons"), 16, 16);
    // Each picture carries its own index as its red value, so one pixel tells later which picture
    // sits at a position.
    for (int i = 0; i < 75; ++i) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(QColor(i, 0, 0));
        list.Add(image);
    }
    TImageListItemImages images(list);
    // Of 75 pictures, number 73 goes and number 74 moves down into its place, so position 73 now
    // shows red 74.
    images.Delete(73);
    ASSERT_EQ(images.Count(), 74);
    EXPECT_EQ(list.Image(73).pixelColor(0, 0).red(), 74);
    // Position 99 is past the end and is ignored.
    images.Delete(99);
    EXPECT_EQ(images.Count(), 74);
    QImage big(40, 20, QImage::Format_ARGB32);
    big.fill(Qt::blue);
    const int at = images.AddImage(big);
    EXPECT_EQ(at, 74);
    EXPECT_EQ(list.Image(at).size(), QSize(16, 16));
}

} // namespace

TEST(ImageList, announcesEveryChangeOfItsImagesOrSize) {
    TImageList list(nullptr, QString(), 16, 16);
    TImageList other(nullptr, QString(), 8, 8);
    int changes = 0, otherChanges = 0;
    QObject::connect(&list, &TImageList::Changed, [&] { ++changes; });
    QObject::connect(&other, &TImageList::Changed, [&] { ++otherChanges; });
    QImage dot(16, 16, QImage::Format_ARGB32);
    dot.fill(Qt::red);
    list.Add(dot);
    list.Replace(0, dot);
    list.Replace(5, dot);
    EXPECT_EQ(changes, 2) << "a replace outside the list changes nothing";
    list.Clear();
    list.Clear();
    EXPECT_EQ(changes, 3) << "clearing an empty list changes nothing";
    // The list already has this size, so the call stays silent; 24 by 24 is a change and raises
    // the count from 3 to 4.
    list.SetSize(16, 16);
    list.SetSize(24, 24);
    EXPECT_EQ(changes, 4);
    list.Assign(other);
    // Replacing size and pictures together counts as one change: Assign gives 5, SetImages 6.
    list.SetImages(8, 8, {dot});
    EXPECT_EQ(changes, 6);
    list.Swap(other);
    EXPECT_EQ(changes, 7);
    EXPECT_EQ(otherChanges, 1) << "both lists of a swap changed";
}
