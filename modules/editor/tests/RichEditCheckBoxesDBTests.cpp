// Check-box lists on a real note editor frame: the command that switches
// boxes on and off, ticking by click with the rest of the line struck
// through and greyed, the press-and-release rule, and the boxes' size.
#include "modules/editor/tests/EditorFixture.h"
#include "core/utils/LangText.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QAction>
#include <QPalette>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <gtest/gtest.h>

namespace {

// Checks the check boxes of a note and its conversion to and from Markdown on a real editor frame.
// A test describes its paragraphs, a fixture stores them as a note, loads that into a new frame
// and makes the editor writable; the test then drives the frame by command, mouse or key and reads
// the result back from the document. A box takes up one character at the start of its paragraph,
// so adding one moves the positions behind it, and its state is read from the tag of its item.
class RichEditCheckBoxesDBTest : public vexatest::EditorDBTest {
protected:
    // One page of the given paragraphs, each a list of (text, style) pairs;
    // style -1 is a red text style of its own, -2 a white one, -3 one in the
    // text colour of a dark theme (#DDDDDD).
    TRichEditFrame* Page(const std::vector<std::vector<std::pair<QString, int>>>& paras) {
        TRVStyle st;
        // The new styles go behind those a fresh TRVStyle brings along, so redNo is the size
        // before the first push, and white and themed land at redNo + 1 and redNo + 2. With five
        // styles to begin with they would be 5, 6 and 7. The index choice below depends on this
        // order of the pushes.
        const int redNo = int(st.TextStyles.size());
        TFontInfo red = st.TextStyles[0];
        red.Color = QColor(255, 0, 0);
        st.TextStyles.push_back(red);
        TFontInfo white = st.TextStyles[0];
        white.Color = QColor(255, 255, 255);
        st.TextStyles.push_back(white);
        TFontInfo themed = st.TextStyles[0];
        themed.Color = QColor(0xDD, 0xDD, 0xDD);
        st.TextStyles.push_back(themed);
        TRVBody body;
        for (const auto& p : paras) {
            // A style of 0 or more is used unchanged as an index into the style table; the
            // negative ones are replaced by the indexes worked out above.
            TRVParaData para;
            for (const auto& [text, style] : p)
                para.Items.push_back(Text(text, style == -1 ? redNo : style == -2 ? redNo + 1 : style == -3 ? redNo + 2 : style));
            body.push_back(Block(para));
        }
        // The extended style table has to be saved along with the body, because the items refer to
        // it by index.
        TNote* note = StoredNote(QStringLiteral("Boxes"), {Rtf(body, st)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        F->RichViewEdit->setReadOnly(false);
        return F;
    }
    static void SelectAll(TRichEditFrame* F) {
        // characterCount() also counts the separator that ends the last paragraph, so the last
        // caret position is one less: "one" and "two" give 8 and a selection from 0 to 7.
        F->RichViewEdit->SetSelection(0, F->RichViewEdit->document()->characterCount() - 1);
    }
    static int BlockPos(TRichEditFrame* F, int block) {
        // A result is stale once text before it changes: after "milk" the second paragraph starts
        // at 5, and at 6 when the first one has a box. The block must exist, since Qt answers 0
        // for an invalid one.
        return F->RichViewEdit->document()->findBlockByNumber(block).position();
    }
    static bool BoxAt(TRichEditFrame* F, int pos, bool* checked = nullptr) {
        TRVItem it;
        // No item, a text item and an item that IsCheckBoxItem rejects all count as no box.
        // *checked then keeps its old value, so callers assert the result before they look at it.
        if (!F->RichViewEdit->ItemAtPosition(pos, it) || it.Kind == rvikText || !IsCheckBoxItem(F->RichViewEdit, it))
            return false;
        if (checked) *checked = TRVDocument::ItemAt(F->RichViewEdit->document(), pos).Tag == CheckBoxChecked;
        return true;
    }
    // A viewport point on the box at pos (scanned along its line).
    static QPoint BoxPoint(TRichEditFrame* F, int pos) {
        // The caret rectangles before and after the box's one character bound the stretch to scan,
        // so the point is found at whatever size and place the box is drawn.
        QTextCursor c(F->RichViewEdit->document());
        c.setPosition(pos);
        const QRect r0 = F->RichViewEdit->cursorRect(c);
        c.setPosition(pos + 1);
        const QRect r1 = F->RichViewEdit->cursorRect(c);
        for (int x = r0.left(); x <= r1.right(); ++x) {
            TRVItem it;
            const QPoint p(x, r0.center().y());
            // A hit counts when the item starts at pos itself; points that fall on the
            // neighbouring text are passed over.
            if (F->RichViewEdit->ItemAt(p, it) && it.Position == pos && it.Kind != rvikText) return p;
        }
        // ADD_FAILURE marks the test as failed but does not stop it, so the caller goes on with
        // the point (0, 0).
        ADD_FAILURE() << "no point on the box at " << pos;
        return QPoint();
    }
    static void Click(TRichEditFrame* F, QPoint down, QPoint up, Qt::MouseButton b = Qt::LeftButton,
                      Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // A scroll area takes its mouse events through the viewport, and BoxPoint answers in the
        // same coordinates. Press and release have points of their own so that a test can let go
        // somewhere else.
        QWidget* vp = F->RichViewEdit->viewport();
        QTest::mousePress(vp, b, mods, down);
        QTest::mouseRelease(vp, b, mods, up);
    }
    // The style of the character at pos.
    static TFontInfo StyleAt(TRichEditFrame* F, int pos) {
        TRVItem it;
        EXPECT_TRUE(F->RichViewEdit->ItemAtPosition(pos, it));
        const TRVStyle& st = F->RichViewEdit->Style();
        // The style is returned as a copy, so it stays as it was read when a later click changes
        // the styles.
        return st.TextStyles[size_t(st.ValidTextNo(it.StyleNo))];
    }
    // rgb() sets the top byte to the alpha value, 0xFF808080 for an opaque grey; the mask leaves
    // 0x808080 to compare with.
    static QRgb Rgb(const TFontInfo& f) { return f.Color.rgb() & 0xFFFFFF; }
};

TEST_F(RichEditCheckBoxesDBTest, theCommandPutsBoxesBeforeTheSelectedParagraphsAndTakesThemAway) {
    TRichEditFrame* F = Page({{{"milk", 0}}, {{"eggs", 0}}, {{"bread", 0}}});
    // A list gives way to the boxes.
    QTextCursor c(F->RichViewEdit->document());
    c.setPosition(BlockPos(F, 1));
    c.createList(QTextListFormat::ListDisc);
    // The paragraphs start at 0, 5 and 10, so the selection is 0 to 7 and takes in just "eg" of
    // "eggs". A partly selected paragraph still gets its box, while "bread" stays without one.
    F->RichViewEdit->SetSelection(BlockPos(F, 0), BlockPos(F, 1) + 2);
    EXPECT_FALSE(F->ChBoxes->isChecked());
    F->ChBoxesBtnClick();
    EXPECT_TRUE(BoxAt(F, BlockPos(F, 0)));
    EXPECT_TRUE(BoxAt(F, BlockPos(F, 1)));
    EXPECT_FALSE(BoxAt(F, BlockPos(F, 2)));
    EXPECT_EQ(F->RichViewEdit->document()->findBlockByNumber(1).textList(), nullptr);
    EXPECT_TRUE(F->ChBoxes->isChecked());
    EXPECT_FALSE(F->FLinesValid);
    // Checked: the same command removes them again.
    F->ChBoxesBtnClick();
    // No selection is set between the two clicks, so this also needs the command to leave both
    // boxed paragraphs selected after adding the boxes.
    for (int b = 0; b < 3; ++b) EXPECT_FALSE(BoxAt(F, BlockPos(F, b))) << b;
    EXPECT_FALSE(F->ChBoxes->isChecked());
    // The whole text is compared, so a leftover box character in front of the word would show.
    EXPECT_EQ(F->RichViewEdit->document()->findBlockByNumber(1).text(), QStringLiteral("eggs"));
}

TEST_F(RichEditCheckBoxesDBTest, clickingABoxTicksItAndStrikesAndGreysTheLineUnlessTheColourWasChosen) {
    struct Case {
        int style;          // 0 black, -1 red, -2 white, -3 the theme's text colour
        QRgb ticked, unticked;
    };
    // White and the theme's text colour do not count as chosen: they turn grey on ticking and
    // black on unticking, not back to what they were. Red is kept both times, with the strike-out
    // still going on and off.
    const std::vector<Case> cases = {
        {0, 0x808080, 0x000000},
        {-1, 0xFF0000, 0xFF0000},
        {-2, 0x808080, 0x000000},
        {-3, 0x808080, 0x000000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.style);
        TRichEditFrame* F = Page({{{"buy ", 0}, {"milk", k.style}}, {{"plain", 0}}});
        // Style -3 counts as the theme's colour because the editor's palette has the same #DDDDDD
        // as its window text; the palette must therefore be in place before the box is clicked.
        QPalette dark = F->RichViewEdit->palette();
        dark.setColor(QPalette::WindowText, QColor(0xDD, 0xDD, 0xDD));
        F->RichViewEdit->setPalette(dark);
        F->RichViewEdit->SetSelection(0, 2);
        AddCheckBoxes(F->RichViewEdit, F);
        ASSERT_TRUE(BoxAt(F, 0));
        // The box is at 0, "buy " at 1 to 4 and "milk" at 5 to 8, so the checks at 1 and 6 look at
        // "b" and "i", one character of each style. Ticking leaves the box where it is, which lets
        // the second click reuse the point.
        const QPoint p = BoxPoint(F, 0);
        Click(F, p, p);
        bool checked = false;
        ASSERT_TRUE(BoxAt(F, 0, &checked));
        EXPECT_TRUE(checked);
        EXPECT_TRUE(StyleAt(F, 1).StrikeOut());
        EXPECT_EQ(Rgb(StyleAt(F, 1)), 0x808080u);
        EXPECT_TRUE(StyleAt(F, 6).StrikeOut());
        EXPECT_EQ(Rgb(StyleAt(F, 6)), k.ticked);
        // The next paragraph does not belong to the line.
        EXPECT_FALSE(StyleAt(F, BlockPos(F, 1) + 1).StrikeOut());
        Click(F, p, p);
        ASSERT_TRUE(BoxAt(F, 0, &checked));
        EXPECT_FALSE(checked);
        EXPECT_FALSE(StyleAt(F, 1).StrikeOut());
        EXPECT_EQ(Rgb(StyleAt(F, 1)), 0x000000u);
        EXPECT_FALSE(StyleAt(F, 6).StrikeOut());
        EXPECT_EQ(Rgb(StyleAt(F, 6)), k.unticked);
        // mid(1) skips the box's own character; the two clicks must have changed the look of the
        // line and not its text.
        EXPECT_EQ(F->RichViewEdit->document()->findBlockByNumber(0).text().mid(1), QStringLiteral("buy milk"));
    }
}

TEST_F(RichEditCheckBoxesDBTest, onlyAPlainLeftPressAndReleaseOnTheSameBoxTogglesIt) {
    TRichEditFrame* F = Page({{{"one", 0}}, {{"two", 0}}});
    SelectAll(F);
    AddCheckBoxes(F->RichViewEdit, F);
    // Taken after the boxes are added: "two" started at 4 before, and with a box in front of "one"
    // its paragraph starts at 5.
    const int second = BlockPos(F, 1);
    ASSERT_TRUE(BoxAt(F, 0));
    ASSERT_TRUE(BoxAt(F, second));
    const QPoint a = BoxPoint(F, 0), b = BoxPoint(F, second);
    struct Case {
        const char* name;
        QPoint down, up;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        bool copyFormat;
    };
    const std::vector<Case> cases = {
        {"press on one box, release on the other", a, b, Qt::LeftButton, Qt::NoModifier, false},
        {"right button", a, a, Qt::RightButton, Qt::NoModifier, false},
        {"with Ctrl", a, a, Qt::LeftButton, Qt::ControlModifier, false},
        {"with Alt", a, a, Qt::LeftButton, Qt::AltModifier, false},
        {"format painter on", a, a, Qt::LeftButton, Qt::NoModifier, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The flag is set directly and dropped right after the click, so that the painter takes no
        // part in the cases that follow.
        F->FCopyFormatOn = k.copyFormat;
        Click(F, k.down, k.up, k.button, k.mods);
        F->FCopyFormatOn = false;
        // Both start as true, the opposite of what is expected, so the checks below rest on a
        // value that BoxAt has written.
        bool c0 = true, c1 = true;
        ASSERT_TRUE(BoxAt(F, 0, &c0));
        ASSERT_TRUE(BoxAt(F, second, &c1));
        EXPECT_FALSE(c0);
        EXPECT_FALSE(c1);
        // The box remembered from the press must be gone after a gesture that ticks nothing, or it
        // could still be pending when the next one begins.
        EXPECT_EQ(F->FClickedCheckBoxItem, -1);
    }
    // The same gesture on one box ticks just that one.
    Click(F, b, b);
    bool c0 = true, c1 = false;
    ASSERT_TRUE(BoxAt(F, 0, &c0));
    ASSERT_TRUE(BoxAt(F, second, &c1));
    EXPECT_FALSE(c0);
    EXPECT_TRUE(c1);
}

TEST_F(RichEditCheckBoxesDBTest, enterAfterATickedLineStartsAnEmptyBoxWithPlainText) {
    TRichEditFrame* F = Page({{{"milk", 0}}});
    F->RichViewEdit->SetSelection(0, 2);
    AddCheckBoxes(F->RichViewEdit, F);
    ASSERT_TRUE(F->ToggleCheckBoxAt(0));
    F->RichViewEdit->setFocus();
    // Box and "milk" make five characters, so characterCount() is 6 and the caret goes to 5, the
    // end of the ticked line, where new text would otherwise carry on its grey struck-through
    // style.
    F->RichViewEdit->SetSelection(F->RichViewEdit->document()->characterCount() - 1,
                                  F->RichViewEdit->document()->characterCount() - 1);
    QTest::keyClick(F->RichViewEdit, Qt::Key_Return);
    QTest::keyClicks(F->RichViewEdit, QStringLiteral("eggs"));
    QTextDocument* doc = F->RichViewEdit->document();
    ASSERT_EQ(doc->blockCount(), 2);
    // The new paragraph starts at 6 with its box, so "eggs" begins at 7 and second + 2 is its
    // second letter.
    const int second = BlockPos(F, 1);
    bool checked = true;
    ASSERT_TRUE(BoxAt(F, second, &checked));
    EXPECT_FALSE(checked);
    EXPECT_EQ(doc->findBlockByNumber(1).text().mid(1), QStringLiteral("eggs"));
    EXPECT_FALSE(StyleAt(F, second + 2).StrikeOut());
    EXPECT_EQ(Rgb(StyleAt(F, second + 2)), 0x000000u);
    // The request for a box that Enter leaves pending must be used up by the time the text is
    // typed.
    EXPECT_FALSE(F->FAddCheckbox);
    // The ticked line keeps its look.
    EXPECT_TRUE(StyleAt(F, 2).StrikeOut());
}

TEST_F(RichEditCheckBoxesDBTest, theBoxesFollowTheZoom) {
    TRichEditFrame* F = Page({{{"one", 0}}});
    // A box is 12 pixels at 100 percent and grows in proportion: 150 percent gives 18 and 75
    // percent gives 9. Going up and down in one run shows that a size does not build on the one
    // before.
    for (const auto& [percent, size] : std::vector<std::pair<int, int>>{{100, 12}, {200, 24}, {150, 18}, {75, 9}}) {
        F->ScaleCheckBoxImages(percent);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(F->ScaledCheckBoxImage(i).size(), QSize(size, size)) << percent;
        }
    }
    // Engine documents name the boxes by image list 111 and no other.
    const QImage* boxes = F->RichViewEditRVFImageListNeeded(111);
    ASSERT_NE(boxes, nullptr);
    // The last pass of the loop was 75 percent, so 9 pixels here means that the list hands out the
    // images at the current scale.
    EXPECT_EQ(boxes[1].size(), QSize(9, 9));
    EXPECT_EQ(F->RichViewEditRVFImageListNeeded(110), nullptr);
}

} // namespace

namespace {

// Builds pages for the Markdown tests, which call the conversion command directly. The command
// works in either direction, chosen by whether the text looks like Markdown, and the tests follow
// that through FLooksLikeMarkdown and the menu text.
class RichEditMarkdownDBTest : public vexatest::EditorDBTest {
protected:
    void SetUp() override {
        EditorDBTest::SetUp();
        // The tests compare the menu entry with the texts under 2120 and 2127, so these are fixed
        // here before a frame exists.
        SetLangTexts({{179, QStringLiteral("Me")}, {410, QStringLiteral("New note")}, {419, QStringLiteral("Page")},
                      {2120, QStringLiteral("To formatted text")}, {2127, QStringLiteral("To Markdown")}});
    }
    TRichEditFrame* PageOf(const TRVBody& body, TRVStyle st = TRVStyle()) {
        TNote* note = StoredNote(QStringLiteral("Markdown"), {Rtf(body, st)});
        TRichEditFrame* F = NewFrame();
        F->Load(note);
        EXPECT_NE(F->CurrentTab(), nullptr);
        F->RichViewEdit->setReadOnly(false);
        return F;
    }
    static TRVParaData Line(const QString& text) { return Para({Text(text)}); }
    static bool Box(TRichEditFrame* F, int block, bool& checked) {
        const QTextBlock b = F->RichViewEdit->document()->findBlockByNumber(block);
        TRVItem it;
        // A block number past the end gives an invalid block and counts as no box, so a result
        // with too few paragraphs fails a check instead of reading the first paragraph.
        if (!b.isValid() || !F->RichViewEdit->ItemAtPosition(b.position(), it) || it.Kind == rvikText ||
            !IsCheckBoxItem(F->RichViewEdit, it))
            return false;
        checked = TRVDocument::ItemAt(F->RichViewEdit->document(), b.position()).Tag == CheckBoxChecked;
        return true;
    }
    static QString BlockText(TRichEditFrame* F, int block) {
        return F->RichViewEdit->document()->findBlockByNumber(block).text();
    }
};

TEST_F(RichEditMarkdownDBTest, taskItemsOfMarkdownSourceBecomeCheckBoxParagraphsWithoutBullets) {
    TRVBody body;
    // Each source line becomes a paragraph of its own, six in all. Five are expected back, because
    // the blank line after the heading leaves no paragraph behind.
    for (const char* l : {"# Shopping", "", "* [x] milk", "* [ ] eggs", "* [X] bread", "* plain item"})
        body.push_back(Block(Line(QString::fromLatin1(l))));
    TRichEditFrame* F = PageOf(body);
    // Detection is run by hand here, so that the flag and the menu text describe the loaded page
    // before the command uses them.
    F->UpdateMarkdownCommand();
    ASSERT_TRUE(F->FLooksLikeMarkdown);
    EXPECT_EQ(F->ConvertMarkdownMI->text(), QStringLiteral("To formatted text"));
    F->ConvertMarkdownExecute();
    QTextDocument* doc = F->RichViewEdit->document();
    struct Want {
        QString text;
        int box;      // -1 none, 0 empty, 1 ticked
    };
    const std::vector<Want> want = {{"Shopping", -1}, {"milk", 1}, {"eggs", 0}, {"bread", 1}, {"plain item", -1}};
    ASSERT_EQ(doc->blockCount(), int(want.size())) << doc->toPlainText().toStdString();
    for (int b = 0; b < int(want.size()); ++b) {
        SCOPED_TRACE(b);
        bool checked = false;
        const bool box = Box(F, b, checked);
        // Folds presence and state into one number to compare with Want::box: -1 without a box,
        // otherwise 0 or 1.
        EXPECT_EQ(box ? int(checked) : -1, want[size_t(b)].box);
        EXPECT_EQ(BlockText(F, b).mid(box ? 1 : 0), want[size_t(b)].text);
        // A negative ListNo means that the paragraph belongs to no list, so the bullet of "* [x]
        // milk" has given way to the box.
        if (box) EXPECT_LT(TRVDocument::ParaOfBlock(doc->findBlockByNumber(b)).ListNo, 0);
    }
    // An item without a task marker stays a list item.
    EXPECT_GE(TRVDocument::ParaOfBlock(doc->findBlockByNumber(4)).ListNo, 0);
    // The conversion updates the flag itself, with no further call of UpdateMarkdownCommand, so
    // the next run would go the other way.
    EXPECT_FALSE(F->FLooksLikeMarkdown);
}

TEST_F(RichEditMarkdownDBTest, checkBoxesAndPicturesAreWrittenAsMarkdownAndThePictureComesBackAsAPlaceholder) {
    TRVBody body;
    body.push_back(Block(Line(QStringLiteral("done"))));
    body.push_back(Block(Line(QStringLiteral("open"))));
    body.push_back(Block(Para({Text(QStringLiteral("see ")), Picture(40, 30)})));
    TRichEditFrame* F = PageOf(body);
    // The second paragraph starts at 5, so the selection 0 to 6 touches the first two and leaves
    // the one with the picture without a box.
    F->RichViewEdit->SetSelection(0, F->RichViewEdit->document()->findBlockByNumber(1).position() + 1);
    AddCheckBoxes(F->RichViewEdit, F);
    ASSERT_TRUE(F->ToggleCheckBoxAt(0));
    // The selection is emptied before converting; the whole page is then converted, as the picture
    // in the last paragraph shows.
    F->RichViewEdit->SetSelection(0, 0);
    F->UpdateMarkdownCommand();
    ASSERT_FALSE(F->FLooksLikeMarkdown);
    EXPECT_EQ(F->ConvertMarkdownMI->text(), QStringLiteral("To Markdown"));
    F->ConvertMarkdownExecute();
    const QString md = F->RichViewEdit->document()->toPlainText();
    // The ticked line's text is struck through.
    EXPECT_TRUE(md.contains(QStringLiteral("* [X] ~~done~~"))) << md.toStdString();
    EXPECT_TRUE(md.contains(QStringLiteral("* [ ] open"))) << md.toStdString();
    // The picture is written with an empty target, so its data is not in the Markdown text and
    // cannot come back from it.
    EXPECT_TRUE(md.contains(QStringLiteral("![Image](<>)"))) << md.toStdString();
    // Back: the boxes return and the picture is a placeholder, not the old one.
    ASSERT_TRUE(F->FLooksLikeMarkdown);
    F->ConvertMarkdownExecute();
    bool checked = false;
    ASSERT_TRUE(Box(F, 0, checked));
    EXPECT_TRUE(checked);
    ASSERT_TRUE(Box(F, 1, checked));
    EXPECT_FALSE(checked);
    const std::vector<TRVItem> items = F->RichViewEdit->RVData().Items();
    int pictures = 0;
    for (const TRVItem& it : items) {
        if (it.Kind != rvikPicture) continue;
        ++pictures;
        QImage img;
        // The size is taken from the decoded picture data, so a 40 by 30 picture that was merely
        // displayed smaller would not pass for the 23 by 23 placeholder.
        ASSERT_TRUE(img.loadFromData(TRVDocument::ItemAt(F->RichViewEdit->document(), it.Position).Picture.Data));
        EXPECT_EQ(img.size(), QSize(23, 23));
    }
    // Exactly one also means that the two check boxes are not items of kind rvikPicture.
    EXPECT_EQ(pictures, 1);
}

TEST_F(RichEditMarkdownDBTest, aPlainRangeInTheDefaultFontIsLeftAsItIs) {
    TRVStyle st;
    // Gives the text exactly the default note font, which is what makes the range plain. Sizes are
    // stored in half points, so a setting of 10 becomes 20.
    st.TextStyles[0].FontName = Settings::NotesDefFont::Name.Get();
    st.TextStyles[0].SizeHalfPoints = Settings::NotesDefFont::Size.Get() * 2;
    st.TextStyles[0].Style = 0;
    TRVBody body;
    body.push_back(Block(Line(QStringLiteral("just words"))));
    body.push_back(Block(Line(QStringLiteral("and more words"))));
    TRichEditFrame* F = PageOf(body, st);
    const QString before = F->RichViewEdit->document()->toPlainText();
    const int undoBefore = F->RichViewEdit->document()->availableUndoSteps();
    F->ConvertMarkdownExecute();
    EXPECT_EQ(F->RichViewEdit->document()->toPlainText(), before);
    // An equal text is not enough: the count of undo steps shows that the command did not edit the
    // document and put it back.
    EXPECT_EQ(F->RichViewEdit->document()->availableUndoSteps(), undoBefore);
    EXPECT_FALSE(F->FLooksLikeMarkdown);
}

} // namespace
