// The tag strip on offscreen widgets over items of a real database: the
// rebuild rules, the commands and their update rules, the clipboard
// formats, mouse selection, reordering, the remove buttons and KeepTags.

#include "core/settings/Startup.h"
#include "core/utils/DateTextFunctions.h"
#include "core/items/Tags.h"
#include "core/utils/DesktopServices.h"
#include "ui/foundation/SystemColors.h"
#include "modules/tags/TagPropDlg.h"
#include "modules/tags/TagsFrameNew.h"
#include "modules/tags/tests/TagsDBFixture.h"
#include "ui/foundation/TagEditing.h"
#include "ui/foundation/tests/ModalHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using vexauitest::Once;

// Puts a tag strip in a shown host 600 pixels wide, over a contact that the fixture itself never
// stores. Tests therefore read the result from Item's tags, and Changes counts how often the strip
// reported a change.
class TagsFrameNewDBTest : public vexatagstest::TagsDBTest {
protected:
    void SetUp() override {
        TagsDBTest::SetUp();
        List = std::make_unique<TContactList>(*Main);
        Item = List->AddNew();
        Item->SetFieldByID(1, QStringLiteral("c"));
        Host = std::make_unique<QWidget>();
        Host->resize(600, 40);
        // The host is the Qt parent and deletes the strip, which is why Frame is a plain pointer
        // and is dead after Host.reset().
        Frame = new TTagsFrameNew(Host.get());
        Frame->setGeometry(0, 0, 600, 25);
        Frame->SetOnTagsChanged([this] { ++Changes; });
        Host->show();
        // A widget reports focus only in the active window, and the tests of the commands depend
        // on focus.
        QApplication::setActiveWindow(Host.get());
    }
    void TearDown() override {
        // Both hooks are program-wide and tests fill them with lambdas that capture local
        // variables by reference. Left in place, they would point at variables that no longer
        // exist.
        TTagsFrameNew::StartDragHook = {};
        TagEditingHooks().ShowTagExplorer = {};
        // The strip keeps a pointer to Item, so it goes before the list, and the list goes before
        // the database it was built on.
        Host.reset();
        List.reset();
        TagsDBTest::TearDown();
    }
    // The tags are written to the item first because the strip takes them from there.
    void Show(const QString& Tags, bool ReadOnly = false) {
        Item->SetTags(Tags);
        Frame->UpdateTags(Item, ReadOnly, Host.get(), true);
    }
    // Chips are looked up by position at each use, since a change of tags may replace them and
    // leave a kept pointer dangling. A wrong index throws through at().
    TTagChip* Chip(int i) { return Frame->FChips.at(size_t(i)); }
    QStringList Captions() {
        QStringList R;
        for (TTagChip* C : Frame->FChips)
            R << C->text();
        return R;
    }
    void Click(QWidget* W, Qt::KeyboardModifiers Mods = {}, Qt::MouseButton B = Qt::LeftButton) {
        QTest::mouseClick(W, B, Mods, W->rect().center());
    }
    // Reads the clipboard data of one format as UTF-8; a clipboard without data or without that
    // format gives an empty string.
    static QString MimeText(const char* Format) {
        const QMimeData* D = QGuiApplication::clipboard()->mimeData();
        return D ? QString::fromUtf8(D->data(QLatin1String(Format))) : QString();
    }

    std::unique_ptr<TContactList> List;
    TContact* Item = nullptr;
    std::unique_ptr<QWidget> Host;
    TTagsFrameNew* Frame = nullptr;
    int Changes = 0;
};

TEST_F(TagsFrameNewDBTest, rebuildShowsOneChipPerTag) {
    struct TCase {
        QString Tags;
        bool ReadOnly;
        bool Visible;
        int Chips;
        bool RemoveButtons;
    } Cases[] = {
        {QStringLiteral("a, b, c"), false, true, 3, true},
        {QStringLiteral("a, b"), true, true, 2, false},
        {QString(), false, false, 0, false},
        {QStringLiteral("x"), false, true, 1, true},
    };
    // The cases share one strip, so their order counts: the empty one must hide a strip that was
    // showing chips, and the last must bring it back.
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Tags.toStdString());
        Show(C.Tags, C.ReadOnly);
        EXPECT_EQ(Frame->isVisible(), C.Visible);
        ASSERT_EQ(int(Frame->FChips.size()), C.Chips);
        for (TTagChip* Ch : Frame->FChips) {
            EXPECT_EQ(Ch->RemoveBtn != nullptr, C.RemoveButtons);
            EXPECT_EQ(Ch->focusPolicy(), Qt::NoFocus);
        }
        // QRect::right() is the last pixel inside the chip, one less than the width up to there,
        // hence the + 1.
        if (C.Chips > 0) EXPECT_EQ(Frame->TagsWidth(), Chip(C.Chips - 1)->geometry().right() + 1);
    }
    Frame->UpdateTags(nullptr, false, nullptr, false);
    EXPECT_TRUE(Frame->FChips.empty());
    // The list being empty does not prove the widgets are gone, so the children of the strip are
    // searched as well.
    EXPECT_TRUE(Frame->findChildren<TTagChip*>().isEmpty()) << "a nil item frees every chip";
}

// Read-only leaves just Copy and Select all to a focused strip with a selection, while a strip
// without focus offers Add and Paste only.
TEST_F(TagsFrameNewDBTest, actionsFollowReadOnlyFocusAndSelection) {
    struct TCase {
        bool ReadOnly;
        bool Focus;
        bool Select;
        // Visible: Add, Edit, Delete, Cut, Copy, Paste, Select all.
        std::array<bool, 7> Visible;
    } Cases[] = {
        {false, true, true, {true, true, true, true, true, true, true}},
        {true, true, true, {false, false, false, false, true, false, true}},
        {false, false, false, {true, false, false, false, false, true, false}},
    };
    for (const TCase& C : Cases) {
        Show(QStringLiteral("a, b"), C.ReadOnly);
        if (C.Focus)
            Frame->setFocus();
        else
            Frame->clearFocus();
        // Stops here when the platform did not give or take the focus, as the table would then be
        // compared with the wrong state.
        ASSERT_EQ(Frame->hasFocus(), C.Focus);
        if (C.Select) Click(Chip(0));
        if (!C.Focus) Frame->clearFocus();
        Frame->UpdateActions();
        const QAction* Actions[] = {Frame->AddAC,  Frame->EditAC,  Frame->DeleteAC,   Frame->CutAC,
                                    Frame->CopyAC, Frame->PasteAC, Frame->SelectAllAC};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(Actions[i]->isVisible(), C.Visible[size_t(i)]) << C.ReadOnly << C.Focus << " action " << i;
        if (C.Select && C.Focus) {
            EXPECT_TRUE(Frame->CopyAC->isEnabled());
            EXPECT_TRUE(Frame->SelectAllAC->isEnabled());
            // One of the two chips is selected before this call; selecting the other leaves
            // nothing more to select, so the command turns itself off.
            Frame->SelectAllMIClick();
            EXPECT_FALSE(Frame->SelectAllAC->isEnabled()) << "every chip selected";
            EXPECT_TRUE(Frame->AllSelected());
        }
    }
}

TEST_F(TagsFrameNewDBTest, enterEditsOnlyTheLastClickedChipWhileSelectedAndTheAnchorAfterAShiftRange) {
    Show(QStringLiteral("a, b, c"));
    Frame->setFocus();
    Click(Chip(1));
    EXPECT_TRUE(Chip(1)->isChecked());
    EXPECT_TRUE(Frame->EditAC->isEnabled());
    Click(Chip(1));
    EXPECT_FALSE(Chip(1)->isChecked()) << "a plain click on the only selected chip deselects it";
    EXPECT_FALSE(Frame->EditAC->isEnabled());

    Click(Chip(0));
    // The range runs from the last plainly clicked chip, 0, to chip 2. The Shift click does not
    // move that anchor, which the index check below confirms.
    Click(Chip(2), Qt::ShiftModifier);
    EXPECT_TRUE(Chip(0)->isChecked() && Chip(1)->isChecked() && Chip(2)->isChecked());
    EXPECT_EQ(Frame->FLastClickedIndex, 0);
    Click(Chip(1), Qt::ControlModifier);
    EXPECT_FALSE(Chip(1)->isChecked()) << "Ctrl toggles one chip";
    EXPECT_TRUE(Chip(2)->isChecked());
    // Starts a new range from chip 0, so that the anchor and the chip clicked last are different
    // when Edit is triggered.
    Click(Chip(0));
    Click(Chip(2), Qt::ShiftModifier);
    ASSERT_TRUE(Frame->EditAC->isEnabled());
    // Edit opens on "a", the anchor, although chip 2 was clicked last. The new name takes the old
    // one's place in the list and counts as one change.
    auto Handled = Once<TTagPropDialog>([](TTagPropDialog* D) {
        EXPECT_EQ(D->TagEd->text(), QStringLiteral("a"));
        D->TagEd->setText(QStringLiteral("z"));
        D->OKBtn->click();
    });
    Frame->EditAC->trigger();
    EXPECT_TRUE(*Handled);
    EXPECT_EQ(Item->GetTags(), QStringLiteral("z, b, c"));
    EXPECT_EQ(Changes, 1);
}

TEST_F(TagsFrameNewDBTest, copyPutsBothFormatsAndPasteNeedsTheOwnFormat) {
    Show(QStringLiteral("a, b, c"));
    Frame->setFocus();
    Click(Chip(0));
    Click(Chip(2), Qt::ControlModifier);
    Frame->CopyAC->trigger();
    EXPECT_EQ(MimeText("application/x-vexa-tags"), QStringLiteral("a c"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a c"));
    EXPECT_EQ(Item->GetTags(), QStringLiteral("a, b, c")) << "copy changes nothing";
    EXPECT_EQ(Changes, 0);

    // The clipboard holds "a c" while the item has only "a": the paste skips the tag already there
    // and appends the other, giving "a, c".
    Show(QStringLiteral("a"));
    Frame->UpdateActions();
    EXPECT_TRUE(Frame->PasteAC->isEnabled());
    Frame->PasteAC->trigger();
    EXPECT_EQ(Item->GetTags(), QStringLiteral("a, c"));
    EXPECT_EQ(Changes, 1);
    Frame->PasteMIClick();
    EXPECT_EQ(Changes, 1) << "every pasted tag present: nothing changes, no event";

    // Plain text replaces the whole clipboard content, so the strip's own format is gone and Paste
    // goes off although there is text to paste.
    QGuiApplication::clipboard()->setText(QStringLiteral("other program"));
    Frame->UpdateActions();
    EXPECT_FALSE(Frame->PasteAC->isEnabled());
}

TEST_F(TagsFrameNewDBTest, cutRemovesEveryOccurrenceAndDeleteTheSelected) {
    Show(QStringLiteral("a, b"));
    // The list is overwritten directly to get a duplicate while two chips are on show. Cutting the
    // first chip must then drop both entries of "a" and leave "b".
    Frame->FTags = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")};
    Frame->setFocus();
    Click(Chip(0));
    Frame->CutAC->trigger();
    EXPECT_EQ(Item->GetTags(), QStringLiteral("b"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a"));
    Show(QStringLiteral("a, b, c"));
    Frame->setFocus();
    Click(Chip(1));
    Frame->DeleteAC->trigger();
    EXPECT_EQ(Item->GetTags(), QStringLiteral("a, c"));
    // One change for the cut and one for the delete, however many entries each removed.
    EXPECT_EQ(Changes, 2);
}

TEST_F(TagsFrameNewDBTest, longNamesAreMeasuredShortenedAndChipsShrinkInProportion) {
    const QString Long = QStringLiteral("abcdefghijklmnopqrs"); // 19 characters
    // The name is longer than the limit, so its first 15 characters and three dots are shown, and
    // the chip's width is measured from that shortened text.
    Show(Long);
    EXPECT_EQ(Chip(0)->TextWidth, QFontMetrics(Frame->ChipFont()).horizontalAdvance(QStringLiteral("abcdefghijklmno...")));
    EXPECT_EQ(ShortenTagText(Long), QStringLiteral("abcdefghijklmno..."));

    // The strip is narrowed before the tags are shown so that the layout has to shrink the chips.
    Frame->setGeometry(0, 0, 140, 25);
    Show(QStringLiteral("short, muchlongername, mid"));
    const int Full = Frame->FullWidth(QStringLiteral("short,muchlongername,mid"), false);
    // TagsWidth gives the width the tags would like to have, not the one they got, so it stays
    // above 140 although the chips are squeezed.
    EXPECT_EQ(Frame->TagsWidth(), Full);
    ASSERT_GT(Full, 140);
    // The part of a chip that does not shrink. At 96 pixels per inch it is 18 + 15 = 33 pixels,
    // and only the remainder is shared out among the texts.
    const int Fixed = qRound(18 * PixelsPerInch() / 96.0) + ScaleByDPI(15);
    int Right = 0;
    for (int i = 0; i < 3; ++i) {
        // Chips stand edge to edge, so each begins at the sum of the widths before it.
        EXPECT_EQ(Chip(i)->x(), Right);
        Right += Chip(i)->width();
        EXPECT_LT(Chip(i)->width() - Fixed, Chip(i)->TextWidth);
    }
    EXPECT_LE(Right, 140);
    EXPECT_GE(Right, 140 - 3) << "the rounding down loses at most a pixel a chip";
    EXPECT_GT(Chip(1)->width(), Chip(0)->width()) << "in proportion to the text widths";
}

// A chip dropped on another takes that chip's place, and a remove button counts as the chip it
// sits on. The empty part of the strip means the end, so dropping the last chip there changes
// nothing.
TEST_F(TagsFrameNewDBTest, dropsReorderAndDropsOnTheSamePlaceChangeNothing) {
    struct TCase {
        int From;
        int Target; // chip index, or -1 for the empty part of the strip
        bool OnRemoveButton;
        QString After;
    } Cases[] = {
        {0, 0, false, QStringLiteral("a, b, c")},  {2, -1, false, QStringLiteral("a, b, c")},
        {0, 2, false, QStringLiteral("b, c, a")},  {2, 0, true, QStringLiteral("c, a, b")},
        {0, -1, false, QStringLiteral("b, c, a")},
    };
    for (const TCase& C : Cases) {
        Show(QStringLiteral("a, b, c"));
        const int Before = Changes;
        // Setting the dragged chip by hand lets DropOn be tested without running a drag.
        Frame->FDragBtn = Chip(C.From);
        QWidget* Target = C.Target < 0 ? static_cast<QWidget*>(Frame)
                          : C.OnRemoveButton ? static_cast<QWidget*>(Chip(C.Target)->RemoveBtn)
                                             : static_cast<QWidget*>(Chip(C.Target));
        Frame->DropOn(Target);
        // The reorder may have rebuilt the chips, so the pointer is dropped before the next case.
        Frame->FDragBtn = nullptr;
        EXPECT_EQ(Item->GetTags(), C.After) << C.From << "->" << C.Target;
        // Changes keeps counting through the loop, so only the difference within one case is
        // compared.
        EXPECT_EQ(Changes - Before, C.After == QStringLiteral("a, b, c") ? 0 : 1);
    }
}

TEST_F(TagsFrameNewDBTest, aDragStartsAfterTwoPixelsFromAChipOrItsRemoveButton) {
    Show(QStringLiteral("a, b"));
    QWidget* Started = nullptr;
    TTagChip* Dragged = nullptr;
    // FDragBtn is set only while the drag runs, so it has to be read inside the hook; afterwards
    // it is null again.
    TTagsFrameNew::StartDragHook = [&](TTagsFrameNew* F, QWidget* Source) {
        Started = Source;
        Dragged = F->FDragBtn;
    };
    const QPoint P = Chip(1)->rect().center();
    QTest::mousePress(Chip(1), Qt::LeftButton, {}, P);
    // The move events are built by hand so that they carry the held left button. One pixel from
    // the press starts nothing, three pixels do.
    QMouseEvent Small(QEvent::MouseMove, QPointF(P + QPoint(1, 0)), Chip(1)->mapToGlobal(QPointF(P + QPoint(1, 0))),
                      Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(Chip(1), &Small);
    EXPECT_EQ(Started, nullptr);
    QMouseEvent Far(QEvent::MouseMove, QPointF(P + QPoint(3, 0)), Chip(1)->mapToGlobal(QPointF(P + QPoint(3, 0))),
                    Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(Chip(1), &Far);
    EXPECT_EQ(Started, Chip(1));
    EXPECT_EQ(Dragged, Chip(1));
    EXPECT_EQ(Frame->FDragBtn, nullptr) << "the drag ended";
}

TEST_F(TagsFrameNewDBTest, theRemoveButtonRemovesItsTagEvenWithOthersSelected) {
    Show(QStringLiteral("a, b, c"));
    Frame->setFocus();
    Click(Chip(0));
    Click(Chip(1), Qt::ControlModifier);
    // Chips 0 and 1 are selected, yet only the tag of the clicked button goes: the selection plays
    // no part here.
    Click(Chip(2)->RemoveBtn);
    EXPECT_EQ(Item->GetTags(), QStringLiteral("a, b"));
    EXPECT_FALSE(Chip(0)->isChecked() || Chip(1)->isChecked()) << "the selection is cleared first";

    QString Handed;
    // With this handler set, the strip only passes the tag's name on and leaves the item as it is.
    Frame->SetOnDelTagClick([&](const QString& Tag) { Handed = Tag; });
    Show(QStringLiteral("a, b"));
    Click(Chip(0)->RemoveBtn);
    EXPECT_EQ(Handed, QStringLiteral("a"));
    EXPECT_EQ(Item->GetTags(), QStringLiteral("a, b")) << "the host removes it";
}

TEST_F(TagsFrameNewDBTest, keepTagsKeepsTheChipsWhileNothingChanged) {
    Show(QStringLiteral("a, b"));
    // Kept to compare addresses later: the same pointer at the end shows that the accepted calls
    // did not rebuild the chips.
    const TTagChip* First = Chip(0);
    // A different item with equal tags can use the same chips, so KeepTags accepts it.
    TContact* Other = List->AddNew();
    Other->SetTags(QStringLiteral("a, b"));
    struct TCase {
        TVexaItem* Item;
        bool ReadOnly;
        int Width;
        bool Keeps;
    } Cases[] = {
        {Item, false, 600, true},   {Other, false, 600, true}, {Item, true, 600, false},
        {Item, false, 700, true},   {Item, false, 30, false},
    };
    for (const TCase& C : Cases) {
        // Each case gets its own width only for the call. 700 pixels still hold both chips as they
        // are, while at 30 they would have to shrink, which needs a rebuild.
        Frame->setGeometry(0, 0, C.Width, 25);
        EXPECT_EQ(Frame->KeepTags(C.Item, C.ReadOnly, Host.get()), C.Keeps) << C.Width << C.ReadOnly;
        Frame->setGeometry(0, 0, 600, 25);
    }
    EXPECT_EQ(Chip(0), First);
    EXPECT_EQ(Frame->FItem, Item);
    // The chips still show "b" while the item now says "c", so KeepTags refuses and UpdateTags has
    // to build new ones.
    Item->SetTags(QStringLiteral("a, c"));
    EXPECT_FALSE(Frame->KeepTags(Item, false, Host.get()));
    Frame->UpdateTags(Item, false, Host.get(), false);
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

TEST_F(TagsFrameNewDBTest, chipsArePaintedInTheirTagColourOrHighlightedWhenSelected) {
    SetTagColor(*Main, QStringLiteral("red"), RGBColor(255, 0, 0));
    SetTagColor(*Main, QStringLiteral("pale"), RGBColor(250, 250, 200));
    Show(QStringLiteral("red, pale, plain"));
    Chip(2)->setChecked(true);
    // Unselected chips take the tag's colour, with white text on the dark red and black on the
    // pale yellow. Selection replaces the fill.
    struct TCase {
        int Chip;
        QColor Fill;
        QColor Text;
    } Cases[] = {
        {0, QColor(255, 0, 0), QColor(Qt::white)},
        {1, QColor(250, 250, 200), QColor(Qt::black)},
        {2, QColor(0x36, 0x9C, 0xE2), ToQColor(clHighlightText)},
    };
    for (const TCase& C : Cases) {
        const QImage Image = Chip(C.Chip)->grab().toImage();
        // Inside the body, clear of the corners and the centred text.
        EXPECT_EQ(Image.pixelColor(5, Image.height() / 2), C.Fill) << C.Chip;
        EXPECT_EQ(Chip(C.Chip)->TextColor, C.Text) << C.Chip;
        ASSERT_NE(Chip(C.Chip)->RemoveBtn, nullptr);
        const QImage Button = Chip(C.Chip)->RemoveBtn->grab().toImage();
        EXPECT_EQ(Button.pixelColor(0, 0), C.Fill) << "the remove button takes the chip's fill";
    }
    // With the selection gone the same chip falls back to the button colour, so the blue above
    // came from the selection alone.
    Chip(2)->setChecked(false);
    const QImage Plain = Chip(2)->grab().toImage();
    EXPECT_EQ(Plain.pixelColor(5, Plain.height() / 2), ToQColor(clBtnFace)) << "a tag without colour";
}

TEST_F(TagsFrameNewDBTest, doubleClickOpensTheExplorerOnTheTag) {
    QString Tags, Tag;
    TVexaItem* Opened = nullptr;
    TagEditingHooks().ShowTagExplorer = [&](const QString& T, const QString& One, TVexaItem* I) {
        Tags = T;
        Tag = One;
        Opened = I;
    };
    Show(QStringLiteral("a, b"));
    // A double click also delivers ordinary presses, which would normally select the chip; the
    // last check makes sure it ends unselected. The tag list arrives joined by commas without
    // blanks.
    QTest::mouseDClick(Chip(1), Qt::LeftButton, {}, Chip(1)->rect().center());
    EXPECT_EQ(Tags, QStringLiteral("a,b"));
    EXPECT_EQ(Tag, QStringLiteral("b"));
    EXPECT_EQ(Opened, Item);
    EXPECT_FALSE(Chip(1)->isChecked());
}

} // namespace
