// The note editor under the mouse on a real frame: wheel zoom with whole
// and half notches, the copy-link command over a link, and the drop-target
// overlays for dragged files.
#include "core/settings/Startup.h"
#include "modules/editor/tests/EditorFixture.h"
#include "ui/foundation/EditorAttachments.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/ItemHint.h"

#include <QAction>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTest>
#include "testing/QTestChecks.h"
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// An overlay that remembers where it was shown.
class TRecordingOverlay : public IDropOverlay {
public:
    // The widget becomes a child of Parent, so Qt deletes it with the parent. The log is only
    // borrowed and has to outlive the overlay's last ShowInBounds.
    TRecordingOverlay(QWidget* Parent, int Mode, std::vector<std::pair<int, QRect>>* Log)
        : FWidget(new QWidget(Parent)), FMode(Mode), FLog(Log) {}
    QWidget* Widget() override { return FWidget; }
    int Mode() const override { return FMode; }
    void SetCaption(const QString&) override {}
    // Records the mode together with the rectangle, so a test sees which overlays were shown, in
    // which order and where, without looking at the screen.
    void ShowInBounds(int L, int T, int W, int H) override { FLog->push_back({FMode, QRect(L, T, W, H)}); }
    void CheckMouse() override {}
    void HideOverlay() override {}

private:
    QWidget* FWidget;
    int FMode;
    std::vector<std::pair<int, QRect>>* FLog;
};

// Calls the mouse and drag handlers of the frame directly with chosen positions, modifiers and
// file names, so the tests do not depend on a real pointer.
class RichEditMouseDBTest : public vexatest::EditorDBTest {
protected:
    void TearDown() override {
        // The factory set by a test refers to a local vector of that test, so the shared hook must
        // not keep it for the next one.
        DropOverlayFactoryHook() = nullptr;
        EditorDBTest::TearDown();
    }
};

TEST_F(RichEditMouseDBTest, theWheelZoomsByNotchesHalfNotchesAddUpAndADirectionChangeDropsTheRest) {
    // One wheel movement and the zoom expected after it. The steps of a table build on each other.
    struct Step {
        int delta, zoom;
    };
    // A notch is a delta of 120 and multiplies or divides the zoom by 1.25. A delta of 480 is four
    // notches: 100 * 1.25^4 = 244.14, shown as 244. The last table then climbs to 476, where the
    // next notch would give 595 and is held at 500.
    const std::vector<std::vector<Step>> tables = {
        {{120, 125}, {120, 156}},                       // 125 * 1.25 = 156.25
        {{-120, 80}},
        {{60, 100}, {60, 125}},                         // two halves make a notch
        {{60, 100}, {-60, 100}, {-60, 80}},             // the turn drops the rest first
        {{480, 244}, {120, 305}, {120, 381}, {120, 476}, {120, 500}, {120, 500}},
    };
    for (const auto& table : tables) {
        // rest carries the unused part of a notch from call to call, so it starts at 0 for each
        // table. After 60 and -60 it must be -60 and not 0, so the next -60 completes a notch down
        // to 80.
        int rest = 0, zoom = 100;
        for (const Step& s : table) {
            zoom = TRichEditFrame::ZoomStepFromWheel(rest, s.delta, zoom);
            EXPECT_EQ(zoom, s.zoom) << s.delta;
        }
    }
    int rest = 0;
    // A notch down from 10 would give 8, so the zoom stays at its lower limit of 10.
    EXPECT_EQ(TRichEditFrame::ZoomStepFromWheel(rest, -120, 10), 10);

    TNote* note = StoredNote(QStringLiteral("Zoom"), {QByteArray()}, {QStringLiteral("zoom me")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // Gives the wheel a known starting value: one notch up must store 125.
    Settings::Layout::NotesScalePercent.Set(100);
    EXPECT_TRUE(F->RichViewEditMouseWheel(120, Qt::ControlModifier));
    EXPECT_EQ(Settings::Layout::NotesScalePercent.Get(), 125);
    EXPECT_TRUE(F->FWheelScale);
    // The setting changes at once, but the editor may take over the new zoom later, so this check
    // waits.
    QTRY_COMPARE(F->RichViewEdit->Zoom(), 125);
}

TEST_F(RichEditMouseDBTest, twoPicturesShowThreeOverlaysAPictureAndATextFileTwoAndTextNone) {
    std::vector<std::pair<int, QRect>> shown;
    DropOverlayFactoryHook() = [&shown](QWidget* parent, int mode) {
        // The returned unique_ptr hands the overlay to the frame, while the log stays with the
        // test and can be read after the drag.
        return std::unique_ptr<IDropOverlay>(new TRecordingOverlay(parent, mode, &shown));
    };
    TNote* note = StoredNote(QStringLiteral("Drop"), {QByteArray()}, {QStringLiteral("drop here")});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    // The upper-case ending and "jpeg" must both be recognized as pictures. Two pictures bring up
    // mode 0 in addition to modes 1 and 2, which the mixed pair below gets alone.
    F->RichViewEditOleDragEnter({QStringLiteral("/tmp/a.PNG"), QStringLiteral("/tmp/b.jpeg")});
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].first, 0);
    EXPECT_EQ(shown[1].first, 1);
    EXPECT_EQ(shown[2].first, 2);
    // The overlays are stacked from top to bottom without touching, and the outer two have the
    // same height.
    EXPECT_LT(shown[0].second.bottom(), shown[1].second.top());
    EXPECT_EQ(shown[0].second.height(), shown[2].second.height());
    // The overlays keep pointing to this same vector, so emptying it is enough to record the next
    // drag alone.
    shown.clear();
    F->RichViewEditOleDragEnter({QStringLiteral("/tmp/a.png"), QStringLiteral("/tmp/notes.txt")});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, 1);
    EXPECT_EQ(shown[1].first, 2);
    shown.clear();
    F->RichViewEditOleDragEnter({});
    EXPECT_TRUE(shown.empty());

    // The placement at a scale of one and one and a half.
    const std::vector<QRect> three = TRichEditFrame::DropOverlayRects(QRect(0, 0, 400, 380), 1.0, true);
    ASSERT_EQ(three.size(), 3u);
    // Four gaps of 20 leave 380 - 80 = 300 for three overlays of 100 each, and the tops lie 100 +
    // 20 = 120 apart. The width is 400 - 2 * 20 = 360.
    EXPECT_EQ(three[0], QRect(20, 20, 360, 100));
    EXPECT_EQ(three[1], QRect(20, 140, 360, 100));
    EXPECT_EQ(three[2], QRect(20, 260, 360, 100));
    const std::vector<QRect> two = TRichEditFrame::DropOverlayRects(QRect(0, 0, 400, 390), 1.5, false);
    ASSERT_EQ(two.size(), 2u);
    // The vertical gap grows with the scale to 30, so 390 - 3 * 30 = 300 is shared by two overlays
    // of 150 and the second starts at 30 + 150 + 30 = 210. The side margin stays at 20.
    EXPECT_EQ(two[0], QRect(20, 30, 360, 150));
    EXPECT_EQ(two[1], QRect(20, 210, 360, 150));
}

TEST_F(RichEditMouseDBTest, overALinkCopyLinkShowsAndCtrlGivesTheHand) {
    TRVStyle style;
    TFontInfo jump = style.TextStyles[0];
    jump.Jump = true;
    // The index is taken before push_back, so it is the number that the new style is about to get.
    const int jumpNo = int(style.TextStyles.size());
    style.TextStyles.push_back(jump);
    TRVItemData link = Text(QStringLiteral("a long link text"), jumpNo);
    // The target of the link travels in the item's Tag. The visible text is separate from it.
    link.Tag = QStringLiteral("/tmp/target-file.txt");
    TRVBody body;
    body.push_back(Block(Para({link, Text(QStringLiteral(" and plain text after it"))})));
    TNote* note = StoredNote(QStringLiteral("Links"), {Rtf(body, style)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    QTextCursor c(F->RichViewEdit->document());
    // The link text has 16 characters, so position 3 lies inside the link and position 30, used
    // further down, in the plain text behind it.
    c.setPosition(3);
    const QPoint onLink = F->RichViewEdit->cursorRect(c).center();
    F->RichViewEditMouseMove(onLink, Qt::NoModifier, Qt::NoButton);
    EXPECT_TRUE(F->CopyLink->isVisible());
    EXPECT_EQ(F->RichViewEdit->viewport()->cursor().shape(), Qt::IBeamCursor);
    F->RichViewEditMouseMove(onLink, Qt::ControlModifier, Qt::NoButton);
    EXPECT_EQ(F->RichViewEdit->viewport()->cursor().shape(), Qt::PointingHandCursor);
    c.setPosition(30);
    F->RichViewEditMouseMove(F->RichViewEdit->cursorRect(c).center(), Qt::NoModifier, Qt::NoButton);
    EXPECT_FALSE(F->CopyLink->isVisible());
    // An empty selection: the link is found from the caret position alone, with none of its text
    // selected.
    F->RichViewEdit->SetSelection(3, 3);
    QString target;
    EXPECT_TRUE(TRichEditFrame::GetSelectedLink(F->RichViewEdit, target));
    EXPECT_EQ(target, QStringLiteral("/tmp/target-file.txt"));
    // With the format painter on, the link gives neither hint, hand nor copy command.
    F->CopyFormatExecute();
    ASSERT_TRUE(F->CopyFormat->isChecked());
    F->RichViewEditMouseMove(onLink, Qt::ControlModifier, Qt::NoButton);
    EXPECT_FALSE(F->CopyLink->isVisible());
    EXPECT_EQ(F->RichViewEdit->viewport()->cursor().shape(), VexaCursor(1).shape());
    // Comparing with VexaCursor(1) alone would also pass if that cursor were a hand, so the hand
    // is excluded separately even though Ctrl is held.
    EXPECT_NE(F->RichViewEdit->viewport()->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(RichEditMouseDBTest, theLinkHintShowsBelowTheLinksLineAndTheMenuFollowsTheLink) {
    TRVStyle style;
    TFontInfo jump = style.TextStyles[0];
    jump.Jump = true;
    // 32 half points make the font size of 16 that enters the expected distance: 16 + 8 = 24 down.
    jump.SizeHalfPoints = 32;
    const int jumpNo = int(style.TextStyles.size());
    style.TextStyles.push_back(jump);
    TRVItemData link = Text(QStringLiteral("follow this link"), jumpNo);
    link.Tag = QStringLiteral("https://example.org/page");
    TRVBody body;
    body.push_back(Block(Para({link})));
    TNote* note = StoredNote(QStringLiteral("Hint"), {Rtf(body, style)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    SetItemHintDelays(1, 60000);
    // The frame's layout settles before the mouse comes.
    QCoreApplication::processEvents();
    QTextCursor c(F->RichViewEdit->document());
    c.setPosition(4);
    // Measured only after the events above have run, since a later layout change would move the
    // line away from the computed point.
    const QRect line = F->RichViewEdit->cursorRect(c);
    const QPoint onLink = line.center();
    QWidget* vp = F->RichViewEdit->viewport();
    F->RichViewEditMouseMove(onLink, Qt::NoModifier, Qt::NoButton);
    // 8 right, and the font size (16) + 8 down: below the link's line.
    const QPoint expected = vp->mapToGlobal(onLink + QPoint(8, 24));
    EXPECT_GT(expected.y(), vp->mapToGlobal(line.topLeft()).y() + line.height() / 2);
    // The hint window can still be null while waiting, so the pointer is tested before its
    // visibility.
    QTRY_VERIFY(ItemHintWindow() && ItemHintWindow()->isVisible());
    EXPECT_EQ(ItemHintWindow()->geometry().topLeft(), expected);
    HideItemHint();
    SetItemHintDelays(0, 0);

    // Following the link stores the note first.
    QStringList order;
    F->OnRichViewEditExit = [&order] { order << QStringLiteral("exit"); };
    // The hook is shared by all frames. The old one is put back after the trigger, because the
    // replacement refers to the local list of this test.
    auto saved = TRichEditFrame::FollowLinkHook();
    TRichEditFrame::FollowLinkHook() = [&order](const QString& t) { order << t; };
    F->RichViewEdit->SetSelection(5, 5);
    F->FolowLinkMI->trigger();
    TRichEditFrame::FollowLinkHook() = saved;
    // Both callbacks write into one list, so the comparison checks their order as well as the
    // target.
    EXPECT_EQ(order, (QStringList{"exit", "https://example.org/page"}));
}

TEST_F(RichEditMouseDBTest, linksAreWrittenWithTheirTargetsButNotForEmptyTextsOrCheckBoxes) {
    TRichEditFrame* F = NewFrame();
    // An empty text drops the target, but a picture keeps its own although it has no text either.
    // The tag of a hotspot here is the state of a check box and must not be written as a link.
    struct Case {
        TRVItemKind kind;
        const char* text;
        const char* tag;
        const char* written;
    } cases[] = {{rvikText, "link", "vexa://db/notes/1", "vexa://db/notes/1"},
                 {rvikText, "", "vexa://db/notes/1", ""},
                 {rvikHotspot, "", "CHECKED", ""},
                 {rvikHotspot, "", "UNCHECKED", ""},
                 {rvikPicture, "", "file:///tmp/a.png", "file:///tmp/a.png"}};
    for (const Case& c : cases) {
        TRVItemData item;
        item.Kind = c.kind;
        item.Text = QString::fromLatin1(c.text);
        item.Tag = QString::fromLatin1(c.tag);
        // Starts with a value that no case expects, so an empty result shows that the handler
        // cleared it and did not just leave it alone.
        QString target = QStringLiteral("was");
        QString extras;
        F->RichViewEditWriteHyperlink(0, item, rvsfRVF, target, extras);
        EXPECT_EQ(target, QString::fromLatin1(c.written)) << c.tag;
    }
    // The target is trimmed in place: the string passed in is also the result.
    QString read = QStringLiteral(" https://example.org ");
    F->RichViewEditReadHyperlink(read);
    EXPECT_EQ(read, QStringLiteral("https://example.org"));
}

TEST_F(RichEditMouseDBTest, aLineDragBelowTheNumberPaneScrollsByTheDistanceAndExtendsTheSelection) {
    TRVBody body;
    for (int i = 0; i < 200; ++i) body.push_back(Block(Para({Text(QStringLiteral("line %1").arg(i))})));
    TNote* note = StoredNote(QStringLiteral("Lines"), {Rtf(body)});
    TRichEditFrame* F = NewFrame();
    F->Load(note);
    F->LineNumbersExecute(F->LineNumbers);
    QScrollBar* bar = F->RichViewEdit->verticalScrollBar();
    bar->setValue(0);
    // Fixes the anchor at 0, from where the drag is expected to extend the selection.
    F->RichViewEdit->SetSelection(0, 0);
    int y = 10;
    auto saved = TRichEditFrame::LinesPaneMouseProbe();
    // Replaces the real mouse position. y is captured by reference, so assigning to it below moves
    // the mouse for the next timer call.
    TRichEditFrame::LinesPaneMouseProbe() = [&y](QWidget*) { return QPoint(5, y); };
    // Inside the pane nothing happens.
    F->NumScrollTimerTimer();
    EXPECT_EQ(bar->value(), 0);
    // 25 pixels below it: 3 steps down.
    y = F->RVLinesPB->height() + 25;
    F->NumScrollTimerTimer();
    EXPECT_EQ(bar->value(), 3 * bar->singleStep());
    const QTextCursor c = F->RichViewEdit->textCursor();
    EXPECT_EQ(c.anchor(), 0);
    EXPECT_GT(c.position(), 0);
    // The length of a block includes its end mark, so one is subtracted: the caret must stand at
    // the end of the line it reached, which selects whole lines.
    EXPECT_EQ(c.position(), c.block().position() + c.block().length() - 1);
    // 5 pixels above: one step back up.
    y = -5;
    F->NumScrollTimerTimer();
    // From three steps down, one step back leaves two. Being 5 pixels outside gives one step where
    // 25 gave three, so the speed follows the distance.
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    // The probe refers to the local y, so the former one has to be back before this test ends.
    TRichEditFrame::LinesPaneMouseProbe() = saved;
}

} // namespace
