// One sticky window: pressing, renaming, resizing, rolling, colours and
// transparency, its pages and its editor, on the offscreen platform.
#include "modules/notes/tests/StickyNotesFixture.h"

#include "core/items/ItemLinks.h"
#include "core/platform/richtext/RVNative.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/settings/Startup.h"
#include "core/utils/FileUtils.h"
#include "core/utils/ShellServices.h"
#include "modules/editor/RichEditFrame.h"
#include "modules/editor/spelling/RVHunSpell.h"
#include "modules/editor/spelling/VexaHunSpell.h"
#include "modules/frames/TagEditFrame.h"
#include "testing/DialogAnswerer.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "ui/foundation/widgets/ItemHint.h"
#include "ui/foundation/widgets/PopListForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <gtest/gtest.h>

using namespace vexatest;

namespace {

// Fixture for tests of a single window. A test normally calls OpenOne or FocusedEditor once. The
// note's id stays in Id, so that later steps can query the database or look the window up again
// with Form(Id). Whatever a test changes in the static hooks is put back by TearDown.
class StickyWindowTest : public StickyNotesTest {
protected:
    // Creates one pinned note, opens the sticky windows and returns the window of that note. The
    // rectangle is left, top, width, height: the default {200, 200, 300, 220} has its right edge
    // at 499 and its bottom at 419. The colour is a TColor with blue in the high byte, so 0x75D2F3
    // is red F3, green D2, blue 75.
    TStickForm* OpenOne(const TStickyRect& rect = {200, 200, 300, 220}, qint32 color = 0x75D2F3, int sticky = 0,
                        const QStringList& pages = {QStringLiteral("text")}) {
        Id = Pinned(QStringLiteral("Window"), sticky, rect, color, false, pages);
        Open();
        return Form(Id);
    }
    // The caption point over the title.
    static QPoint OverTitle(TStickForm* F) { return F->TitleEd->mapTo(F->CaptionPan, F->TitleEd->rect().center()); }
    // A window whose editor has the focus, with an empty page.
    TStickyEdit* FocusedEditor(const QStringList& pages = {QString()}) {
        // The default page list holds one null string, which means one page without text, not a
        // note without pages.
        TStickForm* f = OpenOne({100, 100, 400, 300}, 0x75D2F3, 0, pages);
        EXPECT_NE(f, nullptr);
        // A widget gets the keyboard focus only inside the active window, so activation comes
        // first. The wait lets the event loop deliver the focus before the caller starts typing.
        QApplication::setActiveWindow(f);
        f->RichViewEdit->setFocus();
        EXPECT_TRUE(QTest::qWaitFor([f] { return f->RichViewEdit->hasFocus(); }, 3000));
        return f->RichViewEdit;
    }
    static QString FirstLine(TStickyEdit* e) { return e->document()->firstBlock().text(); }
    // The completion list still in use (a finished one waits to be freed).
    static TPopListForm* OpenList(TStickyEdit* e) {
        // PopList() can still return a list that has finished. Its symbol has then gone back to
        // ModeNone, so the pointer alone does not tell whether completion is running.
        TPopListForm* list = e->PopList();
        return list && list->FSymbol != TPopListForm::ModeNone ? list : nullptr;
    }
    // A drag of the strip's own tab over a point of it (the strip's drag
    // data names the strip).
    static bool SendTabDrag(QWidget* strip, QEvent::Type type, QPoint at, bool ctrl) {
        // The data can live on the stack because sendEvent returns only after the strip has
        // handled the event. Every type other than DragEnter and DragMove is sent as a drop. The
        // result tells whether the strip accepted the event.
        QMimeData data;
        data.setData(QStringLiteral("application/x-vexa-tab-drag"), QByteArray::number(quintptr(strip)));
        const Qt::KeyboardModifiers mods = ctrl ? Qt::ControlModifier : Qt::NoModifier;
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        if (type == QEvent::DragEnter) {
            QDragEnterEvent e(at, actions, &data, Qt::LeftButton, mods);
            QApplication::sendEvent(strip, &e);
            return e.isAccepted();
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent e(at, actions, &data, Qt::LeftButton, mods);
            QApplication::sendEvent(strip, &e);
            return e.isAccepted();
        }
        QDropEvent e(at, actions, &data, Qt::LeftButton, mods);
        QApplication::sendEvent(strip, &e);
        return e.isAccepted();
    }
    // Runs even when an ASSERT leaves a test early, so the hooks must be reset here and not only
    // at the end of a test body. Some hooks capture locals of the test by reference, and the main
    // form can be a local widget. Both must be let go before the base class closes down and before
    // another test runs.
    void TearDown() override {
        Settings::Tags::DontDetect.Set(false);
        TRichEditFrame::KnownTagsProbe() = DefaultTags;
        TRichEditFrame::FollowLinkHook() = DefaultFollow;
        TRichEditFrame::SpellSuggestionsHook() = nullptr;
        SetGetDateTimeTextHook(nullptr);
        SetMainForm(nullptr);
        StickyNotesTest::TearDown();
    }
    qint64 Id = 0;
    // The member initialisers read the hooks while the fixture is being built, before a test body
    // can replace them. These copies are therefore the values that were in force before the test.
    std::function<QStringList()> DefaultTags = TRichEditFrame::KnownTagsProbe();
    std::function<void(const QString&)> DefaultFollow = TRichEditFrame::FollowLinkHook();
};

// ---- pressing, renaming, rolling --------------------------------------------------------------

TEST_F(StickyWindowTest, aCaptionClickRenamesAfterTheDelayADragDoesNotADoubleClickRolls) {
    TStickForm* f = OpenOne();
    ASSERT_NE(f, nullptr);
    // One click only starts the title timer, so the field is still disabled right after it and
    // becomes enabled once the delay is over.
    QTest::mouseClick(f->CaptionPan, Qt::LeftButton, {}, OverTitle(f));
    EXPECT_FALSE(f->TitleEd->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->TitleEd->isEnabled(); }, 3000));
    f->TitleEd->SetText(QStringLiteral("Renamed"));
    f->TitleEdExit();
    EXPECT_FALSE(f->TitleEd->isEnabled());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Renamed"));
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and TITLE containing 'Renamed'").arg(Id)), 1);

    // A drag moves the window and starts no renaming.
    Later();
    const QPoint start = OverTitle(f);
    QTest::mousePress(f->CaptionPan, Qt::LeftButton, {}, start);
    EXPECT_TRUE(f->Moving());
    // MoveTo and ReleaseAt take global points. The drag covers (40, 30), so a window that stood at
    // (200, 200) must end at (240, 230).
    const QPoint to = f->CaptionPan->mapToGlobal(start) + QPoint(40, 30);
    f->MoveTo(to);
    f->ReleaseAt(to);
    EXPECT_EQ(f->pos(), QPoint(240, 230));
    // The title timer still fires after the drag, and refuses.
    const int refusals = f->RenameRefusals();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->RenameRefusals() == refusals + 1; }, 3000));
    EXPECT_FALSE(f->TitleEd->isEnabled());

    // A double click rolls, and rolling stops the title timer: no rename can follow.
    Later();
    QTest::mouseDClick(f->CaptionPan, Qt::LeftButton, {}, OverTitle(f));
    EXPECT_EQ(f->height(), f->CaptionHeight());
    EXPECT_FALSE(f->TitleEditTimer->isActive());
    EXPECT_FALSE(f->TitleEd->isEnabled());
}

// Notes made from an event or a message carry a link in their title: a
// rename through the caption changes the words and keeps the link.
TEST_F(StickyWindowTest, aCaptionRenameWithNewWordsKeepsTheLinkOfTheTitle) {
    Id = Pinned(QStringLiteral("Meeting"), 0, {200, 200, 300, 220}, 0x75D2F3);
    const QString linked = QStringLiteral("<a href=\"https://example.org/m\">Meeting</a> notes");
    {
        // The link is stored through a separate list before Open(), so the window reads the linked
        // title when it loads. The block ends the list's life before the window exists.
        TNoteList list(*Program);
        list.Load(QString::number(Id));
        ASSERT_EQ(list.Count(), 1);
        list.Get(0)->SetTitleHTML(linked);
        list.Get(0)->Store(false);
    }
    // Loads the note afresh on each call, so the checks see what is in the database and not what
    // the window holds in memory. If the note is not found, both strings are empty and the
    // comparisons fail.
    const auto stored = [this] {
        TNoteList list(*Program);
        list.Load(QString::number(Id));
        return list.Count() == 1 ? std::pair{list.Get(0)->Title(), list.Get(0)->TitleHTML()} : std::pair<QString, QString>{};
    };
    Open();
    TStickForm* f = Form(Id);
    ASSERT_NE(f, nullptr);
    QTextEdit* text = f->TitleEd->RichViewEdit();
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Meeting notes")) << "the words, not the markup";
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Meeting notes"));

    // Renaming without new words leaves the stored title as it is.
    f->RenameMIClick();
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasFocus(); }, 3000));
    f->TitleEdExit();
    EXPECT_EQ(stored().second, linked);

    f->RenameMIClick();
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasFocus(); }, 3000));
    // The caret is put at the end explicitly, so that the typed text is appended wherever renaming
    // leaves the caret or a selection.
    QTextCursor end(text->document());
    end.movePosition(QTextCursor::End);
    text->setTextCursor(end);
    QTest::keyClicks(text, QStringLiteral(" 2"));
    // Enter ends renaming.
    QTest::keyClick(text, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([f] { return !f->TitleEd->isEnabled(); }, 3000));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Meeting notes 2")) << "one line, no break typed";
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Meeting notes 2"));
    EXPECT_EQ(stored().first, QStringLiteral("Meeting notes 2"));
    EXPECT_TRUE(stored().second.contains(QLatin1String("https://example.org/m"))) << stored().second.toStdString();

    // A title emptied of its words keeps the old one.
    f->RenameMIClick();
    ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasFocus(); }, 3000));
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Delete);
    f->TitleEdExit();
    EXPECT_EQ(stored().first, QStringLiteral("Meeting notes 2"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("Meeting notes 2"));
}

// Time comes from the fixture's Ticks and not from the real clock. The second press, 100 ticks
// after the first, is refused and sets no resize mode. The third, 500 ticks later, is accepted.
// Tests that press twice call Later() in between for this reason.
TEST_F(StickyWindowTest, aPressWithinHalfASecondOfTheLastIsIgnored) {
    TStickForm* f = OpenOne();
    EXPECT_TRUE(f->PressAt(QPoint(1, 1), Qt::LeftButton));
    f->ReleaseAt(f->mapToGlobal(QPoint(1, 1)));
    Ticks += 100;
    EXPECT_FALSE(f->PressAt(QPoint(1, 1), Qt::LeftButton));
    EXPECT_EQ(f->ResizeModes(), 0);
    Ticks += 500;
    EXPECT_TRUE(f->PressAt(QPoint(1, 1), Qt::LeftButton));
    // The modes are bit flags. The point (1, 1) lies in both the left and the top zone, so both
    // flags are set.
    EXPECT_EQ(f->ResizeModes(), rsLeft | rsTop);
    f->ReleaseAt(f->mapToGlobal(QPoint(1, 1)));
}

// The first half checks the hit zones point by point, the second half drags two edges up to their
// limits. In both drags the opposite edge has to stay where it is.
TEST_F(StickyWindowTest, theResizeZonesAndTheMinimumSizes) {
    TStickForm* f = OpenOne({200, 200, 300, 220});
    struct Case {
        QPoint At;
        int Modes;
    };
    // Each zone is five pixels deep. In a window of 300 by 220, x from 0 to 4 is left and x from
    // 295 is width, while y from 215 is height. The points 5, 294 and 214 are the first ones
    // outside. A corner point combines its two flags.
    const Case cases[] = {{{4, 100}, rsLeft},           {{5, 100}, 0},           {{150, 4}, rsTop},
                          {{295, 100}, rsWidth},        {{294, 100}, 0},         {{150, 215}, rsHeight},
                          {{150, 214}, 0},
                          {{2, 2}, rsLeft | rsTop},     {{297, 217}, rsWidth | rsHeight},
                          {{297, 2}, rsWidth | rsTop},  {{150, 100}, 0}};
    for (const Case& c : cases) EXPECT_EQ(f->HitTest(c.At), c.Modes) << c.At.x() << "," << c.At.y();
    // The left edge stops before the width drops to 100.
    ASSERT_TRUE(f->PressAt(QPoint(2, 100), Qt::LeftButton));
    // With the right edge fixed at 499, a left edge at 450 would leave a width of 50. That is
    // under the limit, so the window must stay wider than 100 and the right edge must not be
    // pushed along.
    f->MoveTo(QPoint(450, 300));
    EXPECT_EQ(f->geometry().right(), 499);
    EXPECT_GT(f->width(), 100);
    // The drag is still going on after the refused position. A left edge at 350 leaves a width of
    // 150, which is allowed, and the edge follows the mouse again.
    f->MoveTo(QPoint(450 - 100, 300));
    f->ReleaseAt(QPoint(350, 300));
    EXPECT_EQ(f->geometry().left(), 350);
    // The top edge stops before the height drops to the caption's.
    Later();
    ASSERT_TRUE(f->PressAt(QPoint(60, 2), Qt::LeftButton));
    // This point would leave exactly the caption's height below the top edge. The limit is
    // exclusive, so the height must stay greater than the caption.
    f->MoveTo(QPoint(400, 200 + 220 - f->CaptionHeight()));
    f->ReleaseAt(QPoint(400, 200 + 220 - f->CaptionHeight()));
    EXPECT_GT(f->height(), f->CaptionHeight());
    EXPECT_EQ(f->geometry().bottom(), 419);
}

// Unrolling normally extends the window downwards. Near the bottom of the screen the lower edge of
// the caption is held instead and the window extends upwards, and BottomAnchored() remembers this
// so that rolling up again can return the caption to its place.
TEST_F(StickyWindowTest, rollingNearTheScreenBottomGrowsUpwardsAndBack) {
    TStickForm* f = OpenOne({300, 1000, 300, 60});
    f->RollBtnClick();
    EXPECT_EQ(f->height(), f->CaptionHeight());
    EXPECT_EQ(f->OldHeight(), 60);
    const int captionTop = f->y();
    // Dragging the bottom edge of the rolled window forgets its height.
    ASSERT_TRUE(f->PressAt(QPoint(150, f->height() - 2), Qt::LeftButton));
    // The mouse does not actually move: press, move and release are at one point. Taking hold of
    // the bottom edge is enough to drop the remembered height, and OldHeight() becomes 0.
    f->MoveTo(f->mapToGlobal(QPoint(150, f->height() - 2)));
    f->ReleaseAt(f->mapToGlobal(QPoint(150, f->height() - 2)));
    EXPECT_EQ(f->OldHeight(), 0);
    // 200 pixels at 96 dpi would pass the screen bottom: it grows upwards.
    f->RollBtnClick();
    EXPECT_EQ(f->height(), 200);
    EXPECT_TRUE(f->BottomAnchored());
    // The bottom edge of the unrolled window is the last pixel row of the former caption. With the
    // caption at y and its height c, the window of 200 therefore starts at y + c - 200.
    EXPECT_EQ(f->geometry().bottom(), captionTop + f->CaptionHeight() - 1);
    // Rolling up again puts the caption back where it was.
    f->RollBtnClick();
    EXPECT_EQ(f->y(), captionTop);
    EXPECT_EQ(f->height(), f->CaptionHeight());
}

// OldHeight() keeps the height from before rolling, here 260, and unrolling uses it. When it is 0
// there is nothing to restore and the height becomes 200. The window sits high enough on the
// screen to grow downwards.
TEST_F(StickyWindowTest, aRolledUpWindowWithoutKnownHeightUnrollsTo200) {
    TStickForm* f = OpenOne({300, 200, 300, 260});
    f->RollBtnClick();
    EXPECT_EQ(f->OldHeight(), 260);
    f->RollBtnClick();
    EXPECT_EQ(f->height(), 260);
    // Dragging the bottom edge forgets the remembered height.
    f->RollBtnClick();
    ASSERT_TRUE(f->PressAt(QPoint(150, f->height() - 2), Qt::LeftButton));
    f->MoveTo(f->mapToGlobal(QPoint(150, f->height() - 2)));
    f->ReleaseAt(f->mapToGlobal(QPoint(150, f->height() - 2)));
    EXPECT_EQ(f->OldHeight(), 0);
    f->RollBtnClick();
    EXPECT_EQ(f->height(), 200);
}

// ---- colours and transparency -----------------------------------------------------------------

TEST_F(StickyWindowTest, theColourMenuChecksThePaletteOrTheCustomItem) {
    TStickForm* f = OpenOne();
    // The check marks are worked out when the menu pops up, so the popup handler has to run before
    // the items are looked at. The fixture's default colour is entry 1 of the palette.
    f->SettingsPMPopup();
    EXPECT_EQ(f->CheckedColorItem(), 1);
    EXPECT_TRUE(f->ColorItems[1]->isChecked());
    f->ColorMIClick(4);
    EXPECT_EQ(f->Note()->Color(), StickColorPalette[4]);
    // The choice is read from the database as well as from the note object, which shows that a
    // click stores at once and does not wait for the window to save.
    EXPECT_EQ(Int(QStringLiteral("select STCOLOR from NOTEUSERDATAVIEW where IDNOTE=%1").arg(Id)), StickColorPalette[4]);
    // A cancelled dialog changes nothing; a chosen colour checks the last item.
    TDialogAnswerer dialogs;
    // The answer is queued before the click, because the colour dialog is asked for during the
    // click. Item 16 is the one that opens the dialog, the lower ones take their colour from the
    // palette.
    dialogs.AnswerCancel();
    f->ColorMIClick(16);
    EXPECT_EQ(f->Note()->Color(), StickColorPalette[4]);
    dialogs.AnswerColor(TColor(0x123456));
    f->ColorMIClick(16);
    // Two calls in all: the cancelled dialog was really shown, and the colour stayed the same
    // because of the cancel and not because nothing was asked.
    ASSERT_EQ(dialogs.Calls.size(), 2);
    EXPECT_EQ(dialogs.Calls[1].Kind, TDialogKind::ChooseColor);
    EXPECT_EQ(f->Note()->Color(), 0x123456);
    f->SettingsPMPopup();
    EXPECT_EQ(f->CheckedColorItem(), 16);
    EXPECT_TRUE(f->ColorItems[16]->isChecked());
}

// Sticky holds transparency in percent, and the window's opacity runs from 0 to 255. Item 3 stores
// 60, which leaves 40 percent of 255, or 102. An active window shows 255 whatever is stored.
TEST_F(StickyWindowTest, transparencyGivesTheOpacityOnlyWhileInactive) {
    TStickForm* f = OpenOne();
    f->TranspClick(3);
    EXPECT_EQ(f->Note()->Sticky(), 60);
    EXPECT_EQ(f->Opacity(), 102);
    EXPECT_EQ(StoredSticky(Id), 60);
    f->SettingsPMPopup();
    EXPECT_TRUE(f->TranspItems[3]->isChecked());
    // The active window is opaque until it is deactivated.
    QApplication::setActiveWindow(nullptr);
    // The platform decides whether activation changes, so these checks run only when the change
    // really arrives within the wait. The stored value and the formula are tested without this
    // condition.
    if (QTest::qWaitFor([&] { return !f->isActiveWindow(); }, 1000)) {
        EXPECT_EQ(f->Opacity(), 102);
        QApplication::setActiveWindow(f);
        if (QTest::qWaitFor([&] { return f->isActiveWindow(); }, 1000)) {
            EXPECT_EQ(f->Opacity(), 255);
        }
    }
    // Values off the menu's steps: the formula on the clamped value, no item checked.
    const std::pair<int, int> odd[] = {{30, 255 - 77}, {120, 0}, {-5, 255}};
    for (const auto& [sticky, opacity] : odd) EXPECT_EQ(StickyOpacity(sticky), opacity) << sticky;
    // The value is written behind the window's back, as no menu item can produce 30. The refresh
    // makes the open window take it over before the menu is popped up.
    Exec(QStringLiteral("update NOTEUSERDATAVIEW set STICKY=30 where IDNOTE=%1").arg(Id));
    RefreshStickyNotes(true);
    f->SettingsPMPopup();
    for (QAction* a : f->TranspItems) EXPECT_FALSE(a->isChecked());
}

// Title and links take their colours from the brightness of the note. The test goes from dark to
// light, because link colours sit in the editor's text styles and those must be rewritten each
// time the note colour changes.
TEST_F(StickyWindowTest, darkColoursGiveWhiteTitlesAndLightBlueLinks) {
    TStickForm* f = OpenOne({200, 200, 300, 220}, 0x202020);
    EXPECT_EQ(f->TitleEd->palette().color(QPalette::Text), QColor(Qt::white));
    f->RichViewEdit->setFocus();
    InsertHyperlink(f->RichViewEdit, QStringLiteral("site"), QStringLiteral("https://example.org"));
    // The link was inserted after the window had been coloured. UpdateColor goes over the styles
    // again and so reaches the style that the new link brought with it.
    f->UpdateColor();
    // Without this flag the loop would also pass if there were no link style at all.
    bool sawLink = false;
    for (const TFontInfo& s : f->RichViewEdit->Style().TextStyles)
        if (s.Jump) {
            sawLink = true;
            // TColor has blue in the high byte: 0xE8A623 is red 23, green A6, blue E8, a light
            // blue. In the same order 0xFF0000, expected further down for the light note, is pure
            // blue.
            EXPECT_EQ(s.Color, ToQColor(0xE8A623));
        }
    EXPECT_TRUE(sawLink);
    f->ColorMIClick(1);
    EXPECT_EQ(f->TitleEd->palette().color(QPalette::Text), QColor(Qt::black));
    for (const TFontInfo& s : f->RichViewEdit->Style().TextStyles)
        if (s.Jump) {
            EXPECT_EQ(s.Color, ToQColor(0xFF0000));
        }
    // The editor's colour: lighter than the note colour, at most 0.93.
    float h, s, l;
    StickyWindowColor(QColor(0xF3, 0xD2, 0x75)).getHslF(&h, &s, &l);
    // The limit is 0.93; the extra thousandth allows for rounding when the colour is converted to
    // HSL.
    EXPECT_LE(l, 0.931f);
}

// ---- pages ----------------------------------------------------------------------------------------

TEST_F(StickyWindowTest, aSinglePageShowsNoStripAddAndDeleteChangeIt) {
    TStickForm* f = OpenOne();
    EXPECT_FALSE(f->TabStripShown());
    f->TabAddMIClick();
    EXPECT_TRUE(f->TabStripShown());
    EXPECT_EQ(f->TabCount(), 2);
    EXPECT_EQ(f->ShownTab(), 1);
    // The id is read while the page is still in the list. After the deletion the list no longer
    // has it, and only the id leads to the row in the database.
    const qint64 second = f->Note()->Tabs().Get(1)->idItem();
    // An empty page is deleted without a question, to the trash.
    f->TabDeleteMIClick(false);
    EXPECT_TRUE(Asked().isEmpty());
    EXPECT_FALSE(f->TabStripShown());
    // The row is still there with STATUS 1. That is the difference from deleting with Shift, where
    // the row itself is gone and the count is 0.
    EXPECT_EQ(Int(QStringLiteral("select STATUS from NOTETABS where IDNOTETAB=%1").arg(second)), 1);
    // With Shift it goes outright; a page with text asks first.
    f->TabAddMIClick();
    const qint64 third = f->Note()->Tabs().Get(1)->idItem();
    f->RichViewEdit->setFocus();
    QTest::keyClicks(f->RichViewEdit, QStringLiteral("words"));
    // The answer must be set before the deletion, which asks during the call. With No the page
    // stays, so the same page can be deleted again with Yes. Asked() keeps adding up, hence 1 and
    // then 2.
    Prompts.AnswerButton(IDNO);
    f->TabDeleteMIClick(true);
    EXPECT_EQ(Asked().size(), 1);
    EXPECT_EQ(f->TabCount(), 2);
    Prompts.AnswerButton(IDYES);
    f->TabDeleteMIClick(true);
    EXPECT_EQ(Asked().size(), 2);
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTETABS where IDNOTETAB=%1").arg(third)), 0);
}

// Pages may hold the editor's native format instead of RTF. The test writes such a page into the
// database, opens it, edits it and checks that saving replaces the native bytes with RTF.
TEST_F(StickyWindowTest, anOldNativeStreamLoadsAndIsSavedAsRtf) {
    TRVContent content;
    TRVParaData para;
    TRVItemData item;
    item.Text = QStringLiteral("native words");
    para.Items.push_back(item);
    TRVBlockData block;
    block.Para = para;
    content.Body.push_back(block);
    const QByteArray native = RVSaveNative(content);
    // Makes sure that the sample is not RTF already, otherwise the rest of the test would pass
    // without the native reader being used.
    ASSERT_FALSE(native.startsWith("{\\rtf1"));
    const qint64 id = Pinned(QStringLiteral("Old"), 0, {100, 100, 300, 200});
    const qint64 page = Int(QStringLiteral("select IDNOTETAB from NOTETABS where IDNOTE=%1").arg(id));
    {
        TNoteList list(*Program);
        list.Load(QString::number(id));
        list.LoadTabs(true);
        TNoteTab* tab = list.Get(0)->Tabs().Get(0);
        // The buffer is emptied first, so the page holds only the native bytes and nothing of the
        // stream that the note was created with.
        tab->FormatedText().Clear();
        tab->FormatedText().Write(native.constData(), native.size());
        tab->SetModified(true);
        tab->Store(false);
    }
    Open();
    TStickForm* f = Form(id);
    EXPECT_EQ(f->RichViewEdit->SaveText().trimmed(), QStringLiteral("native words"));
    f->RichViewEdit->setFocus();
    QTextCursor c = f->RichViewEdit->textCursor();
    c.movePosition(QTextCursor::End);
    f->RichViewEdit->setTextCursor(c);
    // One typed character makes the page modified, so SaveState has something to write.
    QTest::keyClicks(f->RichViewEdit, QStringLiteral("!"));
    f->SaveState();
    EXPECT_TRUE(StoredRtf(page).startsWith("{\\rtf1"));
}

// The page has two versions of its content, a formatted stream and plain text. When the stream
// cannot be read the plain text is shown in the default notes font, and the stored bytes must
// survive a save as long as the user has changed nothing.
TEST_F(StickyWindowTest, anUnreadableStreamShowsThePlainTextAndIsKeptUntilEdited) {
    const qint64 id = Pinned(QStringLiteral("Damaged"), 0, {100, 100, 300, 200}, 0, false, {QStringLiteral("plain words")});
    const qint64 page = Int(QStringLiteral("select IDNOTETAB from NOTETABS where IDNOTE=%1").arg(id));
    // The length is given explicitly: two control bytes and 28 letters and spaces make 30, without
    // the closing zero. The later comparison with the stored bytes relies on this exact length.
    const QByteArray junk("\x01\x02garbage that no reader takes", 30);
    {
        TNoteList list(*Program);
        list.Load(QString::number(id));
        list.LoadTabs(true);
        TNoteTab* tab = list.Get(0)->Tabs().Get(0);
        tab->FormatedText().Clear();
        tab->FormatedText().Write(junk.constData(), junk.size());
        tab->SetModified(true);
        tab->Store(false);
    }
    Open();
    TStickForm* f = Form(id);
    EXPECT_EQ(f->RichViewEdit->SaveText().trimmed(), QStringLiteral("plain words"));
    EXPECT_EQ(f->RichViewEdit->Style().TextStyles[0].FontName, Settings::NotesDefFont::Name.Get());
    // Nothing was typed, so this save must leave the page alone. Writing the displayed text here
    // would replace the stored bytes for good.
    f->SaveState();
    EXPECT_EQ(StoredRtf(page), junk);
}

// The characters of the page do not change in this test, only their style and the caret. A save
// that compared plain text alone would miss both.
TEST_F(StickyWindowTest, aFormattingOnlyChangeIsStoredAndTheCaretComesBack) {
    TStickForm* f = OpenOne({100, 100, 300, 200}, 0x75D2F3, 0, {QStringLiteral("make this bold")});
    const qint64 page = f->Note()->Tabs().Get(0)->idItem();
    f->RichViewEdit->setFocus();
    // In "make this bold" the range 5 to 9 covers the word "this". The caret is then set to 7,
    // inside that word, and this is the position the save has to record.
    f->RichViewEdit->SetSelection(5, 9);
    f->RichViewEdit->ToggleFontStyle(scBold);
    EXPECT_TRUE(f->RichViewEditModified());
    f->RichViewEdit->SetSelection(7, 7);
    f->SaveState();
    const QByteArray rtf = StoredRtf(page);
    EXPECT_TRUE(rtf.contains("\\b"));
    EXPECT_EQ(Int(QStringLiteral("select CARPOS from NOTETABFULLVIEW where IDNOTETAB=%1").arg(page)), 7);
    Close();
    Open();
    int anchor = 0, caret = 0;
    // The window is looked up again, because f belongs to the windows that Close() has shut. The
    // caret must now come from the database.
    Form(Id)->RichViewEdit->GetSelection(anchor, caret);
    EXPECT_EQ(caret, 7);
}

TEST_F(StickyWindowTest, anEmptyPageOpensWithTheNotesDefaultFont) {
    // The font settings are changed before the window opens, since the page takes its base style
    // from them on loading. Sizes in the styles are in half points, so 13 becomes 26.
    Settings::NotesDefFont::Name = QStringLiteral("DejaVu Serif");
    Settings::NotesDefFont::Size = 13;
    TStickForm* f = OpenOne({100, 100, 300, 200}, 0x75D2F3, 0, {QString()});
    EXPECT_EQ(f->RichViewEdit->Style().TextStyles[0].FontName, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(f->RichViewEdit->Style().TextStyles[0].SizeHalfPoints, 26);
    Settings::NotesDefFont::Name.Reset();
    Settings::NotesDefFont::Size.Reset();
}

// The order in memory counts from 0, but TABINDEX in the database counts from 1. After page 1 is
// moved to place 0, the former second page must have TABINDEX 1 and the former first page 2.
TEST_F(StickyWindowTest, tabsAreReorderedRenumberedAndCopied) {
    TStickForm* f = OpenOne({100, 100, 400, 200}, 0x75D2F3, 0, {QStringLiteral("one"), QStringLiteral("two")});
    TNoteTabList& tabs = f->Note()->Tabs();
    const qint64 first = tabs.Get(0)->idItem(), second = tabs.Get(1)->idItem();
    f->TabsTCTabOrderChange(1, 0);
    EXPECT_EQ(tabs.Get(0)->idItem(), second);
    EXPECT_EQ(Int(QStringLiteral("select TABINDEX from NOTETABFULLVIEW where IDNOTETAB=%1").arg(second)), 1);
    EXPECT_EQ(Int(QStringLiteral("select TABINDEX from NOTETABFULLVIEW where IDNOTETAB=%1").arg(first)), 2);
    // The copy goes to the end and becomes the shown page. It has the text of the page it was made
    // from but an id of its own, so the two are stored separately.
    f->CopyTab();
    ASSERT_EQ(tabs.Count(), 3);
    EXPECT_EQ(f->ShownTab(), 2);
    EXPECT_EQ(tabs.Get(2)->Text(), tabs.Get(0)->Text());
    EXPECT_NE(tabs.Get(2)->idItem(), tabs.Get(0)->idItem());
}

TEST_F(StickyWindowTest, scrollBarsShowOnlyWithTheFocus) {
    // Eleven lines in a window 120 pixels high are more than fit, so a scroll bar would be useful
    // in both states and only the focus decides whether it shows.
    TStickForm* f = OpenOne({100, 100, 200, 120}, 0x75D2F3, 0,
                            {QStringLiteral("line\nline\nline\nline\nline\nline\nline\nline\nline\nline\nline")});
    f->CaptionPan->setFocus();
    f->RichViewEdit->clearFocus();
    f->UpdateEditorLayout();
    EXPECT_FALSE(f->RichViewEdit->hasFocus());
    EXPECT_EQ(f->RichViewEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QApplication::setActiveWindow(f);
    f->RichViewEdit->setFocus();
    if (QTest::qWaitFor([&] { return f->RichViewEdit->hasFocus(); }, 1000)) {
        EXPECT_EQ(f->RichViewEdit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
}

// ---- editing ---------------------------------------------------------------------------------------

TEST_F(StickyWindowTest, theSizeLadder) {
    // Each row is a size, the next one up and the next one down. Sizes between the steps go to the
    // nearest step in that direction: 13 gives 14 or 12. At the ends the size stays put: 8 does
    // not go below 8, nor 72 or 80 upwards, while 80 comes down to 72.
    const int cases[][3] = {{11, 12, 10}, {12, 14, 11}, {72, 72, 48}, {9, 10, 8}, {8, 9, 8}, {13, 14, 12}, {80, 80, 72}};
    for (const auto& c : cases) {
        EXPECT_EQ(TStickyEdit::NextLadderSize(c[0], true), c[1]) << c[0];
        EXPECT_EQ(TStickyEdit::NextLadderSize(c[0], false), c[2]) << c[0];
    }
}

// Many short cases share one window, as opening one for each would be slow. They stay independent
// only because reset() empties the document and returns to insert mode before each case.
TEST_F(StickyWindowTest, keySequencesOnTheEditor) {
    TStickForm* f = OpenOne({100, 100, 400, 300}, 0x75D2F3, 0, {QString()});
    TStickyEdit* e = f->RichViewEdit;
    QApplication::setActiveWindow(f);
    e->setFocus();
    auto reset = [&] {
        e->RVData().FromContent(TRVContent());
        e->SetInsertMode(true);
    };
    // Reads the paragraph data from a block by its number and tells whether the paragraph is a
    // horizontal line.
    auto paraIsLine = [&](int block) { return TRVDocument::ParaOfBlock(e->document()->findBlockByNumber(block)).IsLine; };

    // Three hyphens and Enter: a line, then a new paragraph; two: plain.
    reset();
    QTest::keyClicks(e, QStringLiteral("---"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_TRUE(paraIsLine(0));
    EXPECT_EQ(e->document()->blockCount(), 2);
    reset();
    QTest::keyClicks(e, QStringLiteral("--"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_FALSE(paraIsLine(0));
    EXPECT_EQ(e->document()->firstBlock().text(), QStringLiteral("--"));

    // Ctrl+M in a plain paragraph indents by 20, at most 200.
    reset();
    QTest::keyClicks(e, QStringLiteral("indent me"));
    // Twelve steps of 20 would make 240, so the limit of 200 is really reached.
    for (int i = 0; i < 12; ++i) e->Indent(true);
    const TRVParaData p = TRVDocument::ParaOfBlock(e->textCursor().block());
    // A paragraph stores only the number of its style. ValidParaNo turns that into a usable index
    // before the style table is read.
    EXPECT_EQ(e->Style().ParaStyles[size_t(e->Style().ValidParaNo(p.ParaNo))].LeftIndent, 200);

    // Ctrl+M in a bullet list: one level deeper.
    reset();
    QTest::keyClicks(e, QStringLiteral("item"));
    e->BulletsExecute();
    EXPECT_TRUE(e->CaretInBullets());
    e->Indent(true);
    EXPECT_EQ(TRVDocument::ParaOfBlock(e->textCursor().block()).ListLevel, 1);

    // Numbering below a numbered list continues it.
    reset();
    QTest::keyClicks(e, QStringLiteral("first"));
    e->NumberingExecute();
    QTest::keyClick(e, Qt::Key_Return);
    QTest::keyClicks(e, QStringLiteral("second"));
    // Enter in a numbered list may carry the numbering on to the new line. It is taken off here,
    // so that the next call has to start numbering from a plain paragraph and find the list above
    // by itself.
    if (e->CaretInNumbering()) e->NumberingExecute();
    EXPECT_FALSE(e->CaretInNumbering());
    e->NumberingExecute();
    const int listA = TRVDocument::ParaOfBlock(e->document()->findBlockByNumber(0)).ListNo;
    const int listB = TRVDocument::ParaOfBlock(e->textCursor().block()).ListNo;
    EXPECT_GE(listA, 0);
    // Equal list numbers mean that both paragraphs belong to one list. A second list that merely
    // looked the same would have another number and would start again at 1.
    EXPECT_EQ(listA, listB);
    EXPECT_TRUE(e->CaretInNumbering());

    // An address followed by a space becomes a link.
    reset();
    QTest::keyClicks(e, QStringLiteral("see www.example.org "));
    // The target of a link is kept in the item's Tag, so an item with a non-empty Tag is enough to
    // show that a link was made.
    bool linked = false;
    for (const TRVItem& it : e->RVData().Items())
        if (!it.Tag.isEmpty()) linked = true;
    EXPECT_TRUE(linked);

    // Overwrite mode replaces in the middle and appends at the end.
    reset();
    QTest::keyClicks(e, QStringLiteral("abcd"));
    QTest::keyClick(e, Qt::Key_Insert);
    EXPECT_FALSE(e->InsertMode());
    // From position 1, X and Y replace b and c, which turns "abcd" into "aXYd". At position 4
    // there is nothing left to replace, so Z is appended and the result is "aXYdZ".
    e->SetSelection(1, 1);
    QTest::keyClicks(e, QStringLiteral("XY"));
    e->SetSelection(4, 4);
    QTest::keyClicks(e, QStringLiteral("Z"));
    EXPECT_EQ(e->document()->firstBlock().text(), QStringLiteral("aXYdZ"));

    // The first Ctrl+B makes bold whatever the text had; the second removes it.
    reset();
    QTest::keyClicks(e, QStringLiteral("bold"));
    e->SetSelection(0, 4);
    e->ToggleFontStyle(scBold);
    TRVItem item;
    ASSERT_TRUE(e->ItemAtPosition(1, item));
    EXPECT_TRUE(e->Style().TextStyles[size_t(item.StyleNo)].Bold());
    // The selection is set again, so that the second toggle covers the same four characters
    // whatever the first one left selected.
    e->SetSelection(0, 4);
    e->ToggleFontStyle(scBold);
    ASSERT_TRUE(e->ItemAtPosition(1, item));
    EXPECT_FALSE(e->Style().TextStyles[size_t(item.StyleNo)].Bold());
}

// The check box is an item of its own at the start of the line, position 0, followed by the text.
// Positions are used throughout: 0 is the box of the first line and 3 lies within its text.
TEST_F(StickyWindowTest, checkBoxLinesContinueEndAndStrikeOutWhenTicked) {
    TStickForm* f = OpenOne({100, 100, 400, 300}, 0x75D2F3, 0, {QString()});
    TStickyEdit* e = f->RichViewEdit;
    QApplication::setActiveWindow(f);
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("buy milk"));
    e->ChBoxesExecute();
    TRVItem box;
    ASSERT_TRUE(e->ItemAtPosition(0, box));
    ASSERT_TRUE(IsCheckBoxItem(e, box));
    // The caret goes to the end of the text first, since Enter in the middle would split the words
    // over two lines.
    QTextCursor c = e->textCursor();
    c.movePosition(QTextCursor::End);
    e->setTextCursor(c);
    QTest::keyClick(e, Qt::Key_Return);
    // The new line starts with an unchecked box.
    const int second = e->document()->findBlockByNumber(1).position();
    ASSERT_TRUE(e->ItemAtPosition(second, box));
    EXPECT_TRUE(IsCheckBoxItem(e, box));
    // Enter on a line that holds only its box removes the box.
    QTest::keyClick(e, Qt::Key_Return);
    // Passes when there is no item at that position as well as when there is one of another kind.
    // Both mean that the box is gone.
    EXPECT_FALSE(e->ItemAtPosition(e->document()->findBlockByNumber(1).position(), box) && IsCheckBoxItem(e, box));
    // Ticking strikes the black text out and greys it; unticking restores it.
    ASSERT_TRUE(e->ClickCheckBox(0));
    TRVItem text;
    ASSERT_TRUE(e->ItemAtPosition(3, text));
    EXPECT_TRUE(e->Style().TextStyles[size_t(text.StyleNo)].StrikeOut());
    EXPECT_EQ(e->Style().TextStyles[size_t(text.StyleNo)].Color, QColor(0x80, 0x80, 0x80));
    ASSERT_TRUE(e->ClickCheckBox(0));
    ASSERT_TRUE(e->ItemAtPosition(3, text));
    EXPECT_FALSE(e->Style().TextStyles[size_t(text.StyleNo)].StrikeOut());
    EXPECT_EQ(e->Style().TextStyles[size_t(text.StyleNo)].Color, QColor(0, 0, 0));
}

// The picture goes in with an alpha of 40 and must come out with 255. The stored bytes are decoded
// as PNG, a format that keeps alpha, so a transparent pixel would still be noticed.
TEST_F(StickyWindowTest, pastingABitmapInsertsAnOpaquePicture) {
    TStickForm* f = OpenOne({100, 100, 400, 300}, 0x75D2F3, 0, {QString()});
    TStickyEdit* e = f->RichViewEdit;
    e->setFocus();
    QImage img(8, 6, QImage::Format_ARGB32);
    img.fill(QColor(10, 20, 30, 40));
    // Allocated without a parent and never deleted here, because the clipboard takes ownership of
    // the data in setMimeData.
    auto* data = new QMimeData;
    data->setImageData(img);
    QApplication::clipboard()->setMimeData(data);
    e->PasteClipboard();
    bool picture = false;
    for (const TRVItem& it : e->RVData().Items())
        if (it.Kind == rvikPicture) {
            picture = true;
            const TRVItemData d = TRVDocument::ItemAt(e->document(), it.Position);
            QImage back;
            ASSERT_TRUE(back.loadFromData(d.Picture.Data, "PNG"));
            EXPECT_EQ(qAlpha(back.pixel(0, 0)), 255);
        }
    EXPECT_TRUE(picture);
    QApplication::clipboard()->clear();
}

// The clipboard format is a row of records, each with a title and a target. Two records must
// become two separate links with plain ", " between them. Unreadable data must not insert a part
// of the links.
TEST_F(StickyWindowTest, pastedItemLinksGoInAsLinksSeparatedByCommas) {
    TStickForm* f = OpenOne({100, 100, 400, 300}, 0x75D2F3, 0, {QString()});
    TStickyEdit* e = f->RichViewEdit;
    e->setFocus();
    auto* data = new QMimeData;
    data->setData(CF_VexaLink, TRichEditFrame::VexaLinkRecord(QStringLiteral("Ann"), QStringLiteral("vexa://c/1")) +
                                   TRichEditFrame::VexaLinkRecord(QStringLiteral("Bob"), QStringLiteral("vexa://c/2")));
    QApplication::clipboard()->setMimeData(data);
    e->PasteClipboard();
    EXPECT_EQ(e->toPlainText(), QStringLiteral("Ann, Bob"));
    TRVItem link;
    // In "Ann, Bob" position 1 lies in the first name and position 6 in the second, so the two
    // tags show that each name kept its own target.
    ASSERT_TRUE(e->ItemAtPosition(1, link));
    EXPECT_EQ(link.Tag, QStringLiteral("vexa://c/1"));
    ASSERT_TRUE(e->ItemAtPosition(6, link));
    EXPECT_EQ(link.Tag, QStringLiteral("vexa://c/2"));
    // Link data that cannot be read, whole or from its second entry on,
    // leaves the paste to the editor: the clipboard's text goes in.
    const QByteArray damaged[] = {QByteArray("\xff\xff\xff\x7f", 4),
                                  TRichEditFrame::VexaLinkRecord(QStringLiteral("Cy"), QStringLiteral("vexa://c/3")) +
                                      QByteArray("\x05\x00", 2)};
    for (const QByteArray& bytes : damaged) {
        e->clear();
        auto* broken = new QMimeData;
        broken->setData(CF_VexaLink, bytes);
        broken->setText(QStringLiteral("plain"));
        QApplication::clipboard()->setMimeData(broken);
        e->PasteClipboard();
        EXPECT_EQ(e->toPlainText(), QStringLiteral("plain")) << bytes.size();
    }
    QApplication::clipboard()->clear();
}

// ---- completion, links, date and time, spelling, main-window keys --------------------------------

TEST_F(StickyWindowTest, aHashOffersTheTagsAndTheChosenOneJoinsTheNote) {
    // Only "project" begins with "pro"; "private" shares just two letters and "home" none. That is
    // why exactly one row is expected after typing.
    TRichEditFrame::KnownTagsProbe() = [] { return QStringList{"project", "private", "home"}; };
    TStickyEdit* e = FocusedEditor();
    TStickForm* f = Form(Id);
    QTest::keyClicks(e, QStringLiteral("#pro"));
    ASSERT_NE(e->PopList(), nullptr);
    EXPECT_EQ(e->PopList()->FSymbol, TPopListForm::ModeTags);
    EXPECT_EQ(e->TagCandidate(), QStringLiteral("pro"));
    ASSERT_EQ(e->PopList()->Rows().size(), 1u);
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(FirstLine(e), QStringLiteral("#project"));
    EXPECT_TRUE(f->Note()->HasTag(QStringLiteral("project")));
    // Still one paragraph: the list used up the Enter key, and it did not reach the text as a line
    // break.
    EXPECT_EQ(e->document()->blockCount(), 1);

    // A word the list does not know, ended by a blank, is a tag too.
    QTest::keyClicks(e, QStringLiteral(" #newtag "));
    EXPECT_TRUE(f->Note()->HasTag(QStringLiteral("newtag")));
    // Inside a word "#" is text.
    QTest::keyClicks(e, QStringLiteral("a#b"));
    EXPECT_EQ(OpenList(e), nullptr);
    EXPECT_FALSE(f->Note()->HasTag(QStringLiteral("b")));
    f->SaveState();
    EXPECT_EQ(Int(QStringLiteral("select count(*) from NOTES where IDNOTE=%1 and TAGS containing 'newtag'").arg(Id)), 1);

    // With automatic detection off one "#" opens nothing and "##" the list.
    Settings::Tags::DontDetect.Set(true);
    e->RVData().FromContent(TRVContent());
    QTest::keyClicks(e, QStringLiteral("#"));
    EXPECT_EQ(OpenList(e), nullptr);
    EXPECT_TRUE(e->WaitForHash());
    QTest::keyClicks(e, QStringLiteral("#"));
    ASSERT_NE(e->PopList(), nullptr);
    EXPECT_EQ(e->PopList()->FSymbol, TPopListForm::ModeTags);
    EXPECT_FALSE(e->WaitForHash());
    // A press in the editor frees the list.
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(e->PopList(), nullptr);
}

// A second note serves as the item to be found by its title. The window is made to stay on top
// first, because the list has to appear above it and so the topmost state is given up for a time
// and must come back.
TEST_F(StickyWindowTest, anAtSignOffersItemsByTitleAndTheChoiceBecomesALinkWithTheTitle) {
    TNote* target = Host->AddNew();
    target->SetTitle(QStringLiteral("Meeting minutes"));
    Host->Store(false);
    const qint64 targetId = target->idItem();
    TStickyEdit* e = FocusedEditor();
    TStickForm* f = Form(Id);
    f->StayOnTopBtnClick();
    ASSERT_TRUE(f->Topmost());
    QTest::keyClicks(e, QStringLiteral("see @mee"));
    ASSERT_NE(e->PopList(), nullptr);
    EXPECT_EQ(e->PopList()->FSymbol, TPopListForm::ModePeople);
    // The list shows above the note, which stays on top again once the list is gone.
    EXPECT_FALSE(f->Topmost());
    ASSERT_EQ(e->PopList()->Rows().size(), 1u);
    EXPECT_EQ(e->PopList()->Rows()[0].Text, QStringLiteral("Meeting minutes"));
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(FirstLine(e), QStringLiteral("see Meeting minutes"));
    // In "see Meeting minutes" the link begins at position 4, so 6 lies inside it. Its target is
    // compared with the link built for the note's id, which tells it apart from any other item
    // with the same title.
    const TRVItemData link = TRVDocument::ItemAt(e->document(), 6);
    EXPECT_EQ(link.Tag, GetItemLink(*Program, itNote, targetId));
    // Clicking elsewhere afterwards adds no tag.
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(f->Note()->GetTags().isEmpty());
    EXPECT_EQ(e->PopList(), nullptr);
    // The state is not restored immediately, so the test waits for it and does not check it right
    // after the click.
    EXPECT_TRUE(QTest::qWaitFor([f] { return f->Topmost(); }, 3000));
}

// Covers hint, mouse pointer and click over one link. FollowLinkHook is replaced, so following a
// link only adds its target to a list and opens nothing.
TEST_F(StickyWindowTest, aLinkIsHintedAndCtrlOrAltClickFollowsIt) {
    SetItemHintDelays(5, 10000);
    QStringList followed;
    TRichEditFrame::FollowLinkHook() = [&followed](const QString& target) { followed << target; };
    TStickyEdit* e = FocusedEditor();
    QTest::keyClicks(e, QStringLiteral("see www.example.org "));
    QTextCursor c(e->document());
    c.setPosition(8);
    const QPoint overLink = e->cursorRect(c).center();
    // A hint asked for at the last hint's point stays silent: start afresh.
    ShowItemHint(QPoint(-100, -100), QString());
    // The hint waits for the mouse over the editor.
    QCursor::setPos(e->viewport()->mapToGlobal(overLink));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::widgetAt(QCursor::pos()) != nullptr; }, 3000));
    // The move event is built by hand, so that the position and the modifier keys are exactly
    // those wanted and no mouse button is held.
    auto move = [e](QPoint at, Qt::KeyboardModifiers mods) {
        QMouseEvent ev(QEvent::MouseMove, QPointF(at), QPointF(e->viewport()->mapToGlobal(at)), Qt::NoButton,
                       Qt::NoButton, mods);
        QApplication::sendEvent(e->viewport(), &ev);
    };
    move(overLink, Qt::NoModifier);
    EXPECT_EQ(e->viewport()->cursor().shape(), Qt::IBeamCursor);
    // With the short delay the hint may already be visible or may still be waiting for its timer.
    // Either is right.
    EXPECT_TRUE(ItemHintPending() || (ItemHintWindow() && ItemHintWindow()->isVisible()));
    move(overLink + QPoint(1, 0), Qt::ControlModifier);
    EXPECT_EQ(e->viewport()->cursor().shape(), Qt::PointingHandCursor);
    // Away from the link the hint goes.
    move(QPoint(e->viewport()->width() - 3, e->viewport()->height() - 3), Qt::ControlModifier);
    EXPECT_EQ(e->viewport()->cursor().shape(), Qt::IBeamCursor);
    EXPECT_FALSE(ItemHintPending());
    // A plain click edits; Ctrl and Alt follow.
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, overLink);
    EXPECT_TRUE(followed.isEmpty());
    for (Qt::KeyboardModifier mod : {Qt::ControlModifier, Qt::AltModifier}) {
        QTest::mouseClick(e->viewport(), Qt::LeftButton, mod, overLink);
    }
    ASSERT_EQ(followed.size(), 2);
    EXPECT_TRUE(followed[0].contains(QStringLiteral("www.example.org"))) << followed[0].toStdString();
    EXPECT_EQ(followed[1], followed[0]);
    SetItemHintDelays(0, 0);
    HideItemHint();
}

// One text source serves several places: the page, the page's rename field while that has the
// focus, and nothing at all on a read-only page. The hook returns fixed texts, so no real date and
// no dialog are involved.
TEST_F(StickyWindowTest, dateAndTimeGoToTheEditorOrThePageRenameFieldAndTheUsersShortcutsApply) {
    SetShortCut(199, KeySequenceToShortCut(QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_D)));
    SetShortCut(708, KeySequenceToShortCut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V)));
    QList<bool> dialogs;
    SetGetDateTimeTextHook([&dialogs](QWidget*, bool dialog) {
        dialogs << dialog;
        return dialog ? QStringLiteral("17 December 2026") : QStringLiteral("17.12.2026");
    });
    TStickyEdit* e = FocusedEditor({QString(), QStringLiteral("second")});
    TStickForm* f = Form(Id);
    // The actions took their keys when the editor was created, so the shortcuts can be cleared
    // now. They had to be set before FocusedEditor. Clearing them keeps them out of the other
    // tests.
    SetShortCut(199, 0);
    SetShortCut(708, 0);
    EXPECT_EQ(e->InsDateTimeAction->shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_D));
    EXPECT_EQ(e->PastePlainAction->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    QTest::keyClick(e, Qt::Key_D, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(FirstLine(e), QStringLiteral("17.12.2026"));
    // The note does not stay on top: neither does the window afterwards.
    EXPECT_FALSE(f->Topmost());
    // In the page rename field the text replaces its selection.
    f->TabRenameMI->trigger();
    QLineEdit* rename = f->PageRenameField();
    ASSERT_NE(rename, nullptr);
    rename->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([rename] { return rename->hasFocus(); }, 3000));
    rename->selectAll();
    e->InsDateTimeDialogAction->trigger();
    EXPECT_EQ(rename->text(), QStringLiteral("17 December 2026"));
    EXPECT_EQ(FirstLine(e), QStringLiteral("17.12.2026"));
    // The list records the calls in order: false for the direct insertion, true for the one
    // through the dialog.
    EXPECT_EQ(dialogs, (QList<bool>{false, true}));
    QTest::keyClick(rename, Qt::Key_Escape);
    // Read-only pages take nothing.
    e->setFocus();
    e->setReadOnly(true);
    e->InsDateTimeAction->trigger();
    // Still two calls: on a read-only page the text is not even asked for, so a user would see no
    // dialog whose result is then dropped.
    EXPECT_EQ(dialogs.size(), 2);
    e->setReadOnly(false);
}

// The clipboard offers the same word as bold HTML and as plain text. The text alone cannot show
// which one was taken, so the style of the inserted item is checked as well.
TEST_F(StickyWindowTest, plainPasteDropsTheFormatting) {
    TStickyEdit* e = FocusedEditor();
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>strong</b>"));
    data->setText(QStringLiteral("strong"));
    QApplication::clipboard()->setMimeData(data);
    e->PastePlainAction->trigger();
    EXPECT_EQ(FirstLine(e), QStringLiteral("strong"));
    TRVItem item;
    ASSERT_TRUE(e->ItemAtPosition(2, item));
    EXPECT_FALSE(e->Style().TextStyles[size_t(e->Style().ValidTextNo(item.StyleNo))].Bold());
    QApplication::clipboard()->clear();
}

// The spelling check and the suggestions are both replaced, which makes the result independent of
// installed dictionaries. Only "wrongg" counts as wrong, and only for it are there suggestions.
TEST_F(StickyWindowTest, theContextMenuOffersSuggestionsForAMarkedWordAndReplacesIt) {
    TRichEditFrame::SpellSuggestionsHook() = [](const QString& w) {
        return w == QStringLiteral("wrongg") ? QStringList{"wrong", "wrung"} : QStringList();
    };
    TStickyEdit* e = FocusedEditor({QStringLiteral("right wrongg words")});
    e->OnSpellingCheckWord = [](const QString& w) { return w != QStringLiteral("wrongg"); };
    e->StartLiveSpelling();
    // Live spelling works through the page step by step. The wait requires that nothing is pending
    // and that the word is marked, as the menu builds its suggestions from that mark. Position 8
    // lies in "wrongg", which covers 6 to 11.
    ASSERT_TRUE(QTest::qWaitFor([e] { return e->LiveSpellingPending() == 0 && e->MisspelledWordAt(8); }, 20000));
    e->SetSelection(8, 8);
    e->EditPMPopup();
    QList<QAction*> items = e->EditPM->actions();
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("wrong"));
    EXPECT_TRUE(items[0]->font().bold());
    EXPECT_EQ(items[1]->text(), QStringLiteral("wrung"));
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_TRUE(e->AddToDictMI->isVisible());
    EXPECT_TRUE(e->IgnoreWordMI->isVisible());
    EXPECT_EQ(e->MisWord(), QStringLiteral("wrongg"));
    // Triggering the suggestion replaces the whole marked word, although the caret stood in its
    // middle with nothing selected.
    items[0]->trigger();
    EXPECT_EQ(FirstLine(e), QStringLiteral("right wrong words"));
    // Opening again elsewhere: the old suggestions and the entries go.
    e->SetSelection(1, 1);
    e->EditPMPopup();
    // With the caret in "right" there is nothing to suggest, so the menu must begin with its
    // separator. Suggestions left over from the first opening would stand before it.
    EXPECT_TRUE(e->EditPM->actions().first()->isSeparator());
    EXPECT_FALSE(e->AddToDictMI->isVisible());
}

// The window receives the message as an event, and the setting at that moment decides. With 0 live
// spelling stays off. With 4, the value that includes notes, the same event starts it. The setting
// is changed first each time, since the event handler is what reads it.
TEST_F(StickyWindowTest, theDictionaryMessageRestartsLiveSpellingWhenItIsOnForNotes) {
    Settings::Options::SpellCheckModules.Set(0);
    TStickyEdit* e = FocusedEditor({QStringLiteral("words")});
    TStickForm* f = Form(Id);
    // The spelling dialog's driver came with the first window.
    EXPECT_NE(StickySpellDriver(), nullptr);
    EXPECT_FALSE(e->LiveSpellingActive());
    QEvent off(SpellChangedEvent);
    QCoreApplication::sendEvent(f, &off);
    EXPECT_FALSE(e->LiveSpellingActive());
    Settings::Options::SpellCheckModules.Set(4);
    QEvent on(SpellChangedEvent);
    QCoreApplication::sendEvent(f, &on);
    EXPECT_TRUE(e->LiveSpellingActive());
    Settings::Options::SpellCheckModules.Reset();
}

// The sticky window looks among the main window's actions for a key it does not handle itself.
// Ctrl+K is such a key. Ctrl+C exists in both windows, and there the editor must win, or copying
// would act on the main window.
TEST_F(StickyWindowTest, mainWindowCommandsRunFromTheStickyWindowButItsEditingKeysStayItsOwn) {
    QWidget main;
    auto* command = new QAction(&main);
    command->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    main.addAction(command);
    auto* copy = new QAction(&main);
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    main.addAction(copy);
    SetMainForm(&main);
    QSignalSpy commands(command, &QAction::triggered), copies(copy, &QAction::triggered);
    TStickyEdit* e = FocusedEditor({QStringLiteral("text")});
    QTest::keyClick(e, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(commands.count(), 1);
    e->SetSelection(0, 4);
    QTest::keyClick(e, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies.count(), 0);
    // The main window's copy action was not triggered, yet the clipboard has the text, so it was
    // the editor that copied.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("text"));
    // Typing stays typing, and a disabled command takes nothing.
    command->setEnabled(false);
    QTest::keyClick(e, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(commands.count(), 1);
    // The main window is a local object of this test, so the global pointer is cleared before it
    // is destroyed.
    SetMainForm(nullptr);
}

// Three uses of the strip in one window, in an order that matters: the copy adds a third page,
// renaming is cancelled with Escape, and the last part needs the second page shown so that an
// unwanted tab change would be seen.
TEST_F(StickyWindowTest, theStripCopiesByCtrlDragRenamesByDoubleClickAndResizesFromItsEdge) {
    TStickForm* f = OpenOne({100, 100, 400, 250}, 0x75D2F3, 0, {QStringLiteral("one"), QStringLiteral("two")});
    ASSERT_TRUE(f->TabStripShown());
    QWidget* strip = f->TabStrip();
    TNoteTabList& tabs = f->Note()->Tabs();
    f->SelectTab(0);
    const QPoint overFirst = f->TabRect(0).center();
    const QPoint overSecond = f->TabRect(1).center();
    // Without Ctrl the selected tab takes no drop; with Ctrl it does.
    SendTabDrag(strip, QEvent::DragEnter, overFirst, false);
    EXPECT_FALSE(SendTabDrag(strip, QEvent::DragMove, overFirst, false));
    EXPECT_TRUE(SendTabDrag(strip, QEvent::DragMove, overFirst, true));
    EXPECT_TRUE(f->TabDropMarkerShown());
    EXPECT_TRUE(SendTabDrag(strip, QEvent::Drop, overFirst, true));
    EXPECT_FALSE(f->TabDropMarkerShown());
    ASSERT_EQ(tabs.Count(), 3);
    EXPECT_EQ(f->ShownTab(), 2);
    EXPECT_EQ(tabs.Get(2)->Text(), QStringLiteral("one"));
    EXPECT_NE(tabs.Get(2)->idItem(), tabs.Get(0)->idItem());
    EXPECT_EQ(f->TabCount(), 3);

    // A double click on a tab renames it in place.
    Later();
    QTest::mouseDClick(strip, Qt::LeftButton, {}, overSecond);
    QLineEdit* rename = f->PageRenameField();
    ASSERT_NE(rename, nullptr);
    // The field is laid over the tab when the strip paints next.
    EXPECT_TRUE(QTest::qWaitFor([rename] { return rename->isVisible(); }, 3000));
    QTest::keyClick(rename, Qt::Key_Escape);

    // A press on the strip at the window's left edge resizes: no tab change.
    f->SelectTab(1);
    Later();
    // The point is two pixels from the window's left edge, at the height of the tabs, converted
    // into the strip's own coordinates. It is inside the strip and inside the five-pixel resize
    // zone, and the resize zone has to win.
    const QPoint edge = strip->mapFrom(f, QPoint(2, strip->mapTo(f, overFirst).y()));
    QTest::mousePress(strip, Qt::LeftButton, {}, edge);
    EXPECT_EQ(f->ResizeModes(), rsLeft);
    EXPECT_EQ(f->ShownTab(), 1);
    // TabsTCChanging() says whether the strip may change its page. It refuses while a resize is
    // going on and allows it again after the release.
    EXPECT_FALSE(f->TabsTCChanging());
    f->ReleaseAt(strip->mapToGlobal(edge));
    EXPECT_EQ(f->ResizeModes(), 0);
    EXPECT_TRUE(f->TabsTCChanging());
    // The press was a real one: let the button go, so the later cases do not
    // run with the left button held.
    QTest::mouseRelease(strip, Qt::LeftButton, {}, edge);
    EXPECT_EQ(QApplication::mouseButtons(), Qt::NoButton);
}

// The fade depends on two things: the title is wider than the field, and the field is without
// focus. The short default title shows none, the long one does, and it goes again when renaming
// gives the field the focus.
TEST_F(StickyWindowTest, aLongTitleFadesOutWhileTheFieldHasNoFocus) {
    TStickForm* f = OpenOne({100, 100, 200, 150});
    EXPECT_FALSE(f->TitleFadeShown());
    f->TitleEd->SetText(QStringLiteral("A title much too long for the caption of this small window"));
    EXPECT_TRUE(f->TitleFadeShown());
    // The right end shows the field's colour, the text runs out under it.
    const QImage shot = f->TitleEd->grab().toImage();
    // Outside renaming the field is disabled, so its background comes from the disabled colours of
    // the palette.
    const QColor base = f->TitleEd->palette().color(QPalette::Disabled, QPalette::Base);
    const int x = shot.width() - 1;
    for (int y = 0; y < shot.height(); ++y) {
        const QColor c(shot.pixel(x, y));
        // The three channel differences are added up, with 60 allowed out of a possible 765.
        // Letters running up to the edge in a contrasting colour would differ by more in some row
        // of the last pixel column.
        EXPECT_LE(std::abs(c.red() - base.red()) + std::abs(c.green() - base.green()) + std::abs(c.blue() - base.blue()), 60)
            << y;
    }
    f->RenameMIClick();
    ASSERT_TRUE(QTest::qWaitFor([f] { return f->TitleEd->hasFocus(); }, 3000));
    EXPECT_FALSE(f->TitleFadeShown());
    f->TitleEdExit();
}

} // namespace
