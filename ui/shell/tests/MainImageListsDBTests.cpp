// The main window's shared image lists: every picture the modules and the
// window's own parts ask for is there at its list's size, and the status
// bar's reminders panel shows its bell.
#include "ui/shell/tests/ShellDBFixture.h"

#include "core/items/ItemOperations.h"
#include "core/items/NoteIcon.h"
#include "core/settings/SettingsOther.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/MainImageLists.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace vexashelltest {
namespace {

// Checks the image lists that the main window registers under TMainImageList. ListCases names, for
// each list, its side length and the picture indices asked for, and the tests hold the registered
// lists against that table. Others compare pictures that must look different, and follow the
// registration as the window is destroyed and made again. The last test opens a database, draws
// the reminders panel and counts the pixels left of its text, so a picture that exists but is not
// drawn is noticed too.
bool HasOpaquePixels(const QImage& Image) {
    const QImage argb = Image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 64) return true;
    return false;
}

// Both ends are included, so Range(0, 6) gives seven indices; with To below From the list is
// empty.
QList<int> Range(int From, int To) {
    QList<int> out;
    for (int i = From; i <= To; ++i) out << i;
    return out;
}

// The indices that the program's parts ask each list for.
struct TListCase {
    TMainImageList Which;
    const char* Name;
    int Side;
    QList<int> Asked;
};

QList<TListCase> ListCases() {
    // Priorities whose image index is negative have no picture and are left out of what is asked
    // for.
    QList<int> priorities;
    for (int p = -3; p <= 3; ++p)
        if (PriorityImageIndex(p) >= 0) priorities << PriorityImageIndex(p);
    QList<int> table = {0,  1,  2,  3,  4,  5,  6,  7,  9,  14, 15, 16, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                        29, 30, 31, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44, 45, 47, 48, 49, 50, 51, 52, 53, 54};
    // Appended before the table below is built, because TableIL and Table14IL copy this list and
    // must offer the same pictures in two sizes.
    table << priorities;
    return {
        {TMainImageList::TableIL, "TableIL", 16, table},
        {TMainImageList::ButtonsIL, "ButtonsIL", 16,
         {0, 2, 14, 16, 20, 22, 23, 24, 25, 26, 27, 28, 30, 32, 36, 39, 43, 45, 48, 49, 50, 51, 54, 55, 56, 57, 58, 70, 71, 72,
          73, 74, 80, 81, 83}},
        {TMainImageList::NotesIL, "NotesIL", 16, Range(0, NoteIconBuiltInCount - 1)},
        {TMainImageList::SortGlyphsIL, "SortGlyphsIL", 8, {0, 1}},
        {TMainImageList::TreeArrowsIL, "TreeArrowsIL", 16, {0, 1, 2, 3}},
        {TMainImageList::ArrowIL, "ArrowIL", 8, {0}},
        {TMainImageList::Export12IL, "Export12IL", 12, {0, 1, 2, 5, 6, 7, 14, 18, 19, 20, 21, 22}},
        {TMainImageList::Export8IL, "Export8IL", 8, Range(0, 6)},
        {TMainImageList::Table14IL, "Table14IL", 14, table},
        {TMainImageList::PhoneBtn2IL, "PhoneBtn2IL", 16, {1}},
        {TMainImageList::DropIconsIL, "DropIconsIL", 24, {0, 1, 2}},
    };
}

class MainImageListsDBTest : public ShellDBTest {};

TEST_F(MainImageListsDBTest, everyPictureThePartsAskForIsThereAtItsListsSize) {
    for (const TListCase& c : ListCases()) {
        TImageList* list = MainImageList(c.Which);
        ASSERT_NE(list, nullptr) << c.Name;
        // The registered list must be the very object found by name among the window's children,
        // not a second list that looks the same.
        EXPECT_EQ(list, Form->findChild<TImageList*>(QString::fromLatin1(c.Name))) << c.Name;
        EXPECT_EQ(list->Size(), QSize(c.Side, c.Side)) << c.Name;
        const QList<int> pictures = MainImageListPictures(c.Which);
        for (const int index : c.Asked) {
            const QImage image = list->Image(index);
            // A null image has no size or pixels worth checking, so the test ends here; the
            // message names the list and the index.
            ASSERT_FALSE(image.isNull()) << c.Name << ' ' << index;
            EXPECT_EQ(image.size(), QSize(c.Side, c.Side)) << c.Name << ' ' << index;
            // A picture that is fully transparent would pass the size check, so at least one pixel
            // needs an alpha above 64.
            EXPECT_TRUE(HasOpaquePixels(image)) << c.Name << ' ' << index;
            // The list of available pictures must agree with what the image list really holds.
            EXPECT_TRUE(pictures.contains(index)) << c.Name << ' ' << index;
        }
    }
    // The note icons are the built-in set before any custom icon.
    EXPECT_EQ(MainImageList(TMainImageList::NotesIL)->Count(), NoteIconBuiltInCount);
}

TEST_F(MainImageListsDBTest, pairedGlyphsDifferFromEachOther) {
    struct TPair {
        TMainImageList Which;
        int A;
        int B;
    };
    // Ascending and descending, collapsed and expanded, starred and not,
    // open and completed follow-up, high and low priority, online and offline.
    const TPair pairs[] = {{TMainImageList::SortGlyphsIL, 0, 1},
                           {TMainImageList::TreeArrowsIL, 0, 1},
                           {TMainImageList::TableIL, 32, 40},
                           {TMainImageList::TableIL, 44, 45},
                           {TMainImageList::TableIL, PriorityImageIndex(3), PriorityImageIndex(-3)},
                           {TMainImageList::TableIL, PriorityImageIndex(1), PriorityImageIndex(2)},
                           {TMainImageList::ButtonsIL, 48, 54},
                           {TMainImageList::ButtonsIL, 32, 57}};
    // QImage compares contents, so two indices that carry the same drawing fail even though they
    // are separate images.
    for (const TPair& p : pairs)
        EXPECT_NE(MainImageList(p.Which)->Image(p.A), MainImageList(p.Which)->Image(p.B)) << p.A << ' ' << p.B;
}

TEST_F(MainImageListsDBTest, theListsGoWithTheWindowAndLeaveListsOfOthersInPlace) {
    // The lists die with the window, so their registrations must go too; otherwise a lookup would
    // hand out pointers to deleted objects.
    Form.reset();
    for (const TListCase& c : ListCases()) EXPECT_EQ(MainImageList(c.Which), nullptr) << c.Name;
    // A list another part registered after the window's stays registered.
    Form = std::make_unique<TMainForm>();
    FirstIdlePending = false;
    TImageList own(nullptr, QStringLiteral("SortGlyphsIL"), 8, 8);
    SetMainImageList(TMainImageList::SortGlyphsIL, &own);
    // The window may only take out registrations that are still its own: the replaced SortGlyphsIL
    // survives, TableIL goes.
    Form.reset();
    EXPECT_EQ(MainImageList(TMainImageList::SortGlyphsIL), &own);
    EXPECT_EQ(MainImageList(TMainImageList::TableIL), nullptr);
    // The list is a local object, so it is unregistered before it is destroyed at the end of the
    // test.
    SetMainImageList(TMainImageList::SortGlyphsIL, nullptr);
}

TEST_F(MainImageListsDBTest, theRemindersPanelShowsItsBellLeftOfTheCount) {
    // Switched on before the database opens and the status bar is laid out. The setting outlives
    // the window and is therefore reset at the end.
    Settings::Statusbar::RemindersShow = true;
    ASSERT_TRUE(Open());
    Form->resize(900, 600);
    Form->show();
    Form->StatusBar1Resize(nullptr);
    // Lets pending layout and show events run, so the panel has its final size before it is
    // grabbed.
    QApplication::processEvents();
    QLabel* reminders = Form->StatusPanel(2);
    ASSERT_TRUE(reminders->isVisibleTo(Form->StatusBar1));
    ASSERT_FALSE(reminders->text().isEmpty());
    const QImage shot = reminders->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The corner pixel serves as the background colour; whatever differs from it left of the text
    // is counted as part of the bell.
    const QRgb background = shot.pixel(0, 0);
    // The count starts right of the picture and its gap.
    const int textLeft = reminders->contentsMargins().left() + MainImageList(TMainImageList::ButtonsIL)->Width();
    int marked = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < std::min(textLeft, shot.width()); ++x)
            if (shot.pixel(x, y) != background) ++marked;
    // A few stray pixels, from a border for example, are not enough to pass for a picture.
    EXPECT_GT(marked, 10);
    Settings::Statusbar::RemindersShow.Reset();
}

} // namespace
} // namespace vexashelltest
