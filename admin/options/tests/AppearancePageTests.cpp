// The appearance page and the colour lists of every page offscreen: the
// sample list's rows by font size, its colours taken from the lists while
// the stored settings stay, the custom colour, the default buttons, what
// each list's items show, and the two font buttons.

#include "admin/options/AppearancePage.h"
#include "admin/options/OptionsDlg.h"
#include "core/db/schema/Database.h"
#include "core/db/schema/tests/SchemaFixture.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/SettingsLayout.h"
#include "core/settings/SettingsMail.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/LangText.h"
#include "ui/foundation/MainServices.h"
#include "ui/shell/ShellServices.h"
#include "testing/DialogAnswerer.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Colour settings keep red in the lowest byte and blue in the highest, the reverse of the usual
// RRGGBB notation. 0x0000FF therefore becomes QColor(255, 0, 0), pure red, and 0xFFEEEE becomes
// QColor(238, 238, 255), a pale blue.
QColor APTColor(int Value) {
    return QColor(Value & 0xFF, (Value >> 8) & 0xFF, (Value >> 16) & 0xFF);
}

// Gives each test a freshly opened program database, default settings and a small set of language
// texts. Settings, texts, hooks, scale and main database are process-wide, so SetUp and TearDown
// both reset them; otherwise one test's colours or hooks would reach the next.
class AppearancePageTest : public vexatest::SchemaTest {
protected:
    void SetUp() override {
        SchemaTest::SetUp();
        ResetSettingsForTesting();
        // Pins the scale, because the tests compare pixel numbers such as the 90 pixel column and
        // rows 5 or 7 pixels above the text height.
        SetPixelsPerInch(96);
        OptionsPageHooks() = TOptionsPageHooks();
        // The texts the tests compare with. Text 1620 holds several colour names separated by
        // bars; its parts turn up as single items, "Dark grey" and "Black", in NotesBackColorCB.
        SetLangTexts({{834, QStringLiteral("Sample")},
                      {899, QStringLiteral("(none)")},
                      {1436, QStringLiteral("No colour")},
                      {1437, QStringLiteral("Custom...")},
                      {1620, QStringLiteral("Dark grey|Black|White")},
                      {6429, QStringLiteral("default")}});
        Program = std::make_unique<TDatabase>();
        Program->DBParams().Assign(QStringList{QStringLiteral("user_name=SYSDBA")});
        // The cast opens the file through the TDB base with the file name alone; the user name was
        // put into DBParams beforehand.
        static_cast<TDB&>(*Program).Open(DatabaseFile());
        SetMainDatabase(Program.get());
    }
    void TearDown() override {
        // The hook may hold a lambda with a reference to a test's local variable, so it is cleared
        // before anything else.
        OptionsFontDialogHook() = nullptr;
        // The global pointer is withdrawn before the object is destroyed, so nothing can reach a
        // deleted database through it.
        SetMainDatabase(nullptr);
        Program.reset();
        SetPixelsPerInch(0);
        ClearLangTexts();
        ResetSettingsForTesting();
        SchemaTest::TearDown();
    }
    // The dialog shown on the appearance page.
    std::unique_ptr<TOptionsDialog> Show() {
        auto d = std::make_unique<TOptionsDialog>();
        d->resize(900, 700);
        d->show();
        d->ShowPage(d->Page(QStringLiteral("AppearanceTS")));
        // Lets the pending layout and paint events run; the row rectangles and grabbed pixels that
        // the tests read depend on them.
        QApplication::processEvents();
        return d;
    }
    // Finds a control by its name. EXPECT is used because gtest's ASSERT macros need a void
    // function; with an unknown name the failure logs the name and the caller gets null.
    template <class T> static T* C(TOptionsDialog& D, const char* Name) {
        T* control = D.Control<T>(QString::fromLatin1(Name));
        EXPECT_NE(control, nullptr) << Name;
        return control;
    }
    // Chooses item Index as the user does: selected, then activated.
    static void Choose(QComboBox* Combo, int Index) {
        // setCurrentIndex changes the item but does not emit activated, which Qt keeps for a
        // choice made by the user, so the signal is sent by hand afterwards.
        Combo->setCurrentIndex(Index);
        emit Combo->activated(Index);
    }
    std::unique_ptr<TDatabase> Program;
};

// Rows are as high as the text plus 5 pixels below size 10, else plus 7, and the first row is 2
// higher still. With a text height of 15 at size 9 the rows are 20 and the first is 22; with 17 at
// size 10 they are 24 and 26.
TEST_F(AppearancePageTest, theSampleRowsAreTheTextHeightAndFiveBelowSizeTenElseSeven) {
    struct TCase {
        QString Text;
        int Size;
        int Extra;
    };
    // The last text is no number and is sampled at size 10. It follows 14 in the same dialog, so
    // the case also shows that the sample does not simply keep the previous size.
    const TCase cases[] = {{QStringLiteral("9"), 9, 5},
                           {QStringLiteral("10"), 10, 7},
                           {QStringLiteral("14"), 14, 7},
                           {QStringLiteral("big"), 10, 7}};
    auto d = Show();
    auto* tree = C<QTreeWidget>(*d, "FontPreviewVT");
    for (const TCase& c : cases) {
        C<QComboBox>(*d, "FontSizeCB")->setEditText(c.Text);
        QApplication::processEvents();
        EXPECT_EQ(tree->font().pointSize(), c.Size) << c.Text.toStdString();
        // The text height is measured from the tree's own font, so the expectation holds whatever
        // fonts the machine has.
        const int text = QFontMetrics(tree->font()).height();
        ASSERT_EQ(tree->topLevelItemCount(), 4);
        EXPECT_EQ(tree->visualItemRect(tree->topLevelItem(1)).height(), text + c.Extra)
            << c.Text.toStdString();
        EXPECT_EQ(tree->visualItemRect(tree->topLevelItem(0)).height(), text + c.Extra + 2)
            << c.Text.toStdString();
        // A change of size must not lose the selection: the third row stays current and is the
        // sole selected one.
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(2));
        EXPECT_EQ(tree->selectedItems(), QList<QTreeWidgetItem*>{tree->topLevelItem(2)});
    }
    // The language text is "Sample"; the header shows it in capitals.
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("SAMPLE"));
    EXPECT_EQ(tree->header()->sectionSize(2), 90);
    // A text that is no number leaves the stored size.
    const int stored = Settings::Layout::FontSize;
    // The size box still holds "big" from the last case, so OK has to succeed with it and leave
    // the stored size alone.
    ASSERT_TRUE(d->OKBtnClick());
    EXPECT_EQ(Settings::Layout::FontSize.Get(), stored);
}

// The sample takes its colours from the lists in the dialog, while the settings change at OK and
// not before. Pixels of the grabbed sample are compared to prove the first half, the settings
// before and after OK to prove the second.
TEST_F(AppearancePageTest, theSampleListPaintsTheChosenColoursWhileTheStoredOnesStay) {
    // Set before the dialog is built, so the lists start from these known values and a later
    // change can be told apart.
    Settings::Options::AlternateLinesColor = 0xFFEEEE;
    Settings::Options::GridLinesColor = 0xE3E3E3;
    TDialogAnswerer dialogs;
    // The answers are queued before the colour dialogs open and are used in order: red for the
    // alternate rows, then green for the grid lines.
    dialogs.AnswerColor(0x0000FF);
    dialogs.AnswerColor(0x00FF00);
    auto d = Show();
    auto* alternate = C<QComboBox>(*d, "AlternateLinesColorCB");
    auto* grid = C<QComboBox>(*d, "GridLinesColorCB");
    // Red rows, then green lines.
    Choose(alternate, alternate->count() - 1);
    Choose(grid, grid->count() - 1);
    ASSERT_EQ(dialogs.Calls.size(), 2);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::ChooseColor);
    EXPECT_EQ(ColorListValue(alternate), 0x0000FF);
    EXPECT_EQ(ColorListValue(grid), 0x00FF00);
    auto* tree = C<QTreeWidget>(*d, "FontPreviewVT");
    const QImage image = tree->viewport()->grab().toImage();
    const QRect second = tree->visualItemRect(tree->topLevelItem(1));
    // A point 45 pixels into the second column.
    const int middle = tree->header()->sectionViewportPosition(1) + 45;
    // Just below the top edge the row shows its background; the bottom pixel row of the same item
    // is the horizontal grid line.
    EXPECT_EQ(image.pixelColor(middle, second.top() + 1), APTColor(0x0000FF));
    EXPECT_EQ(image.pixelColor(middle, second.bottom()), APTColor(0x00FF00));
    // The last pixel of the first column belongs to the vertical grid line, so at half the row's
    // height it is green, not red.
    EXPECT_EQ(image.pixelColor(tree->header()->sectionSize(0) - 1, second.center().y()), APTColor(0x00FF00));
    const QRect first = tree->visualItemRect(tree->topLevelItem(0));
    // Rows alternate, so the first one must not have the alternate colour.
    EXPECT_NE(image.pixelColor(middle, first.top() + 3), APTColor(0x0000FF));
    // The program's other lists still see the stored values.
    EXPECT_EQ(Settings::Options::AlternateLinesColor.Get(), 0xFFEEEE);
    EXPECT_EQ(Settings::Options::GridLinesColor.Get(), 0xE3E3E3);
    ASSERT_TRUE(d->OKBtnClick());
    EXPECT_EQ(Settings::Options::AlternateLinesColor.Get(), 0x0000FF);
    EXPECT_EQ(Settings::Options::GridLinesColor.Get(), 0x00FF00);
}

TEST_F(AppearancePageTest, aCustomColourEnablesTheDefaultButtonWhichChoosesTheThemesColour) {
    struct TCase {
        const char* List;
        const char* Button;
        int Default;
    };
    const TCase cases[] = {{"GridLinesColorCB", "GridLinesColorDefBtn", 0xE3E3E3},
                           {"AlternateLinesColorCB", "AlternateLinesColorDefBtn", 0xFFEEEE}};
    TDialogAnswerer dialogs;
    // One answer for each list, since choosing the last item opens the colour dialog once per
    // case.
    for (size_t i = 0; i < std::size(cases); ++i) dialogs.AnswerColor(0x123456);
    auto d = Show();
    for (const TCase& c : cases) {
        auto* list = C<QComboBox>(*d, c.List);
        auto* button = C<QPushButton>(*d, c.Button);
        // The stored colours are the defaults at the start, so there is nothing to go back to and
        // the button is disabled.
        EXPECT_FALSE(button->isEnabled()) << c.List;
        Choose(list, list->count() - 1);
        EXPECT_EQ(ColorListValue(list), 0x123456) << c.List;
        EXPECT_TRUE(button->isEnabled()) << c.List;
        button->click();
        EXPECT_EQ(ColorListValue(list), c.Default) << c.List;
        // The default is selected as an ordinary item of the list. Had the button put the colour
        // into the custom item, the value would match but the index would be the last one.
        EXPECT_NE(list->currentIndex(), list->count() - 1) << c.List;
        EXPECT_FALSE(button->isEnabled()) << c.List;
    }
}

// The first colour dialog is cancelled and the second confirmed with red, on the same list, so the
// test covers both ways out of the custom item.
TEST_F(AppearancePageTest, aConfirmedCustomColourShowsItsSwatchBesideTheCustomTextAndIsStored) {
    TDialogAnswerer dialogs;
    dialogs.AnswerCancel();
    dialogs.AnswerColor(0x0000FF);
    auto d = Show();
    d->ShowPage(d->Page(QStringLiteral("MailDisplayTS")));
    QApplication::processEvents();
    auto* list = C<QComboBox>(*d, "MailBackColorCB");
    // The custom item's data holds its colour; it is kept to show that the cancelled dialog leaves
    // it as it was.
    const int before = list->itemData(list->count() - 1).toInt();
    Choose(list, list->count() - 1);
    EXPECT_EQ(list->itemData(list->count() - 1).toInt(), before) << "a cancelled dialog changes nothing";
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_FALSE(dialogs.Calls[0].Answered);
    Choose(list, list->count() - 1);
    const TColorItemLook look = ColorCBItemLook(list, list->count() - 1);
    EXPECT_EQ(look.Text, QStringLiteral("Custom..."));
    EXPECT_FALSE(look.TextAtLeft);
    EXPECT_TRUE(look.Swatch);
    EXPECT_EQ(look.SwatchColor, 0x0000FF);
    // The closed list paints the swatch in the square at its left.
    const QImage image = list->grab().toImage();
    const QRect field = list->rect();
    // The swatch fills a square as wide as the list is high. In a list 24 pixels high the sampled
    // point is (14, 12), near the middle of that square; the stored 0x0000FF appears there as red.
    EXPECT_EQ(image.pixelColor(field.height() / 2 + 2, field.height() / 2), QColor(255, 0, 0));
    ASSERT_TRUE(d->OKBtnClick());
    EXPECT_EQ(Settings::Mail::BackColor.Get(), 0x0000FF);
}

// Checks the look that ColorCBItemLook reports for an item and then the pixels ColorCBDrawItem
// paints for it, so the two cannot drift apart.
TEST_F(AppearancePageTest, eachListsItemsShowTheirNamesAndSwatchesByMarker) {
    struct TCase {
        const char* List;
        int Index; // -1: the last item
        QString Text;
        bool AtLeft;
        bool Swatch;
        int SwatchColor;
    };
    // A swatch colour of -2 stands for the colour in the item's own data, used for the custom
    // items. Entries without a swatch carry 0, which is not compared. 0x808000 is teal here: no
    // red, half green and half blue.
    const TCase cases[] = {
        {"ToDosOverdueColorCB", 0, QStringLiteral("default"), true, false, 0},
        {"ToDosOverdueColorCB", 1, QStringLiteral("(none)"), true, false, 0},
        {"ToDosOverdueColorCB", 2, QString(), false, true, 0x808000},
        {"NotesAnchorLineColorCB", 0, QStringLiteral("default"), true, false, 0},
        {"NotesAnchorLineColorCB", 1, QString(), false, true, 0x000000},
        {"NotesBackColorCB", 0, QStringLiteral("default"), false, true, 0xFFFFFF},
        {"NotesBackColorCB", 1, QStringLiteral("Dark grey"), false, true, 0x262626},
        {"NotesBackColorCB", 2, QStringLiteral("Black"), false, true, 0x000000},
        {"NotesBackColorCB", -1, QStringLiteral("Custom..."), false, true, -2},
        {"StDefColorCB", 16, QStringLiteral("No colour"), false, false, 0},
        {"StDefColorCB", 0, QString(), false, true, 0xE6C09A},
        {"TaskBackgrCB", -1, QStringLiteral("Custom..."), false, true, -2},
    };
    auto d = Show();
    for (const TCase& c : cases) {
        auto* list = C<QComboBox>(*d, c.List);
        const int index = c.Index < 0 ? list->count() - 1 : c.Index;
        const TColorItemLook look = ColorCBItemLook(list, index);
        EXPECT_EQ(look.Text, c.Text) << c.List << ' ' << index;
        EXPECT_EQ(look.TextAtLeft, c.AtLeft) << c.List << ' ' << index;
        EXPECT_EQ(look.Swatch, c.Swatch) << c.List << ' ' << index;
        const int expected = c.SwatchColor == -2 ? list->itemData(index).toInt() : c.SwatchColor;
        if (c.Swatch) {
            EXPECT_EQ(look.SwatchColor, expected) << c.List << ' ' << index;
        }
        // The painted item: a swatch is its colour, no swatch leaves the background.
        QImage image(120, 18, QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            // The painter lives in a block of its own, so painting has ended before the image is
            // read.
            QPainter painter(&image);
            ColorCBDrawItem(list, index, painter, image.rect(), false);
        }
        // The swatch square is as wide as the 18 pixel row is high, which puts its centre at (9,
        // 9). Without a swatch the list's base colour must be there.
        const QColor centre = image.pixelColor(9, 9);
        const QColor background = list->palette().color(QPalette::Base);
        EXPECT_EQ(centre, c.Swatch ? APTColor(expected) : background) << c.List << ' ' << index;
    }
}

// The hook takes the place of the font dialog: it receives the font on offer, may change it, and
// returns true for OK or false for Cancel.
TEST_F(AppearancePageTest, theFontButtonsTakeTheChosenFontAndCancelChangesNothing) {
    struct TCase {
        const char* Button;
        const char* Edit;
    };
    const TCase cases[] = {{"NotesFontBtn", "NotesFontEd"}, {"MailFontBtn", "MailFontEd"}};
    auto d = Show();
    for (const TCase& c : cases) {
        auto* edit = C<QLineEdit>(*d, c.Edit);
        const QString before = edit->text();
        QFont offered;
        // Stores the offered font and cancels. The lambda refers to a local of this loop pass and
        // is replaced below before that local goes away.
        OptionsFontDialogHook() = [&offered](QWidget*, QFont& Font) {
            offered = Font;
            return false;
        };
        C<QPushButton>(*d, c.Button)->click();
        EXPECT_EQ(offered, edit->font()) << c.Button;
        EXPECT_EQ(edit->text(), before) << c.Button;
        OptionsFontDialogHook() = [](QWidget*, QFont& Font) {
            Font.setFamily(QStringLiteral("Serif Test"));
            Font.setPointSize(13);
            return true;
        };
        C<QPushButton>(*d, c.Button)->click();
        // The family is read back from the edit's font instead of being compared with the name set
        // above; the text must be that family followed by the size.
        EXPECT_EQ(edit->text(), edit->font().family() + QStringLiteral(" 13")) << c.Button;
        EXPECT_EQ(edit->font().pointSize(), 13) << c.Button;
        EXPECT_TRUE(d->ApplyBtn->isEnabled());
    }
}

} // namespace
