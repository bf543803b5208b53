// The rich-text editor control and the note editor's operations on it, on
// the offscreen platform.
#include "core/items/NoteTab.h"
#include "core/items/MemoryStream.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVObjectHandler.h"
#include "core/platform/richtext/RVText.h"
#include "ui/foundation/RichEditFrame.h"
#include "ui/foundation/richtext/RichEditOps.h"
#include "ui/foundation/richtext/RichViewEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Style 1 is the link style in these tests, and Tag then carries the link's target. With the
// defaults the item is plain text of style 0.
TRVItemData T(const QString& S, int Style = 0, const QString& Tag = QString()) {
    TRVItemData It;
    It.Text = S;
    It.StyleNo = Style;
    It.Tag = Tag;
    return It;
}

// A ListNo of -1 means no list. Any other value indexes the list styles, so a paragraph with
// ListNo 0 needs a Load call that creates at least one list.
TRVBlockData P(std::vector<TRVItemData> Items, int ListNo = -1) {
    TRVBlockData B;
    B.Para.Items = std::move(Items);
    B.Para.ListNo = ListNo;
    return B;
}

// PNG loses no pixels, so a check box image that goes through here can still be recognised later
// by its content.
QByteArray PngOf(const QImage& Img) {
    QByteArray B;
    QBuffer Buf(&B);
    Buf.open(QIODevice::WriteOnly);
    Img.save(&Buf, "PNG");
    return B;
}

// The display size starts out equal to the pixel size, which is what the later checks of an
// untouched Width rely on, such as 4 for the 4 by 4 picture.
TRVItemData Pic(const QImage& Img) {
    TRVItemData It;
    It.Kind = rvikPicture;
    It.Picture.Data = PngOf(Img);
    It.Picture.Width = Img.width();
    It.Picture.Height = Img.height();
    return It;
}

// A fixed window size with helpers to fill the document from item trees and read it back. Load
// goes straight to the document rather than through the editor's load methods, so a test that
// counts undo steps clears the history itself.
struct TEditor {
    TRichViewEdit E;
    TEditor() { E.resize(600, 400); }
    void Load(const std::vector<TRVBlockData>& Body, int Lists = 0) {
        TRVContent C;
        // The editor's own styles are taken over first, so style numbers in Body mean the same
        // before and after loading. A test may therefore append a style to the editor and use its
        // number in the items it loads.
        C.Style = E.Style();
        for (int i = 0; i < Lists; ++i) {
            TRVListInfo L;
            // One level per list is enough for ListNo 0 to Lists - 1 to refer to a real list
            // style.
            L.Levels.emplace_back();
            C.Style.ListStyles.push_back(L);
        }
        C.Body = Body;
        E.RVData().FromContent(std::move(C));
    }
    TRVContent Content() { return E.RVData().ToContent(); }
    // The document's text with every check box as "[ ]" or "[x]".
    QString Shown() {
        QStringList Lines;
        // Looping over a member of the returned temporary directly keeps that temporary alive for
        // the whole loop. Indexing into it here, as in Content().Body[0].Para.Items, would not, so
        // tests that need that keep a named copy.
        for (const TRVBlockData& B : Content().Body) {
            QString L;
            for (const TRVItemData& It : B.Para.Items) {
                // Text is told by its kind, but a box by its tag alone, so a picture whose pixels
                // show a check box still prints as "<pic>" until it has been given the tag.
                if (It.Kind == rvikText) L += It.Text;
                else if (It.Tag == CheckBoxUnchecked) L += "[ ]";
                else if (It.Tag == CheckBoxChecked) L += "[x]";
                else L += "<pic>";
            }
            Lines << L;
        }
        return Lines.join('|');
    }
};

// ---- the control ------------------------------------------------------------

TEST(RichViewEdit, loadsAndSavesEveryFormat) {
    TEditor Ed;
    Ed.Load({P({T("one\ttwo")}), P({T("link", 1, "vexa://db/notes/3")})});
    const QByteArray Native = Ed.E.SaveNative();
    const QByteArray Rtf = Ed.E.SaveRTF();
    // Paragraphs are joined by CR LF with none after the last, and the link contributes its text
    // but not its target.
    EXPECT_EQ(Ed.E.SaveText(), "one\ttwo\r\nlink");
    TRichViewEdit Other;
    ASSERT_TRUE(Other.LoadNative(Native));
    EXPECT_EQ(Other.SaveNative(), Native);
    ASSERT_TRUE(Other.LoadRTF(Rtf));
    // Comparing native bytes after the RTF round trip covers the tab, the styles and the link
    // target at once, not just the text.
    EXPECT_EQ(Other.SaveNative(), Native);
    // A refused load must leave the document alone, so the native bytes are compared again right
    // after it.
    EXPECT_FALSE(Other.LoadNative("garbage"));
    EXPECT_EQ(Other.SaveNative(), Native);
    Other.LoadText("a\r\nb");
    EXPECT_EQ(Other.SaveText(), "a\r\nb");
}

TEST(RichViewEdit, clipboardCarriesNativeRtfTextAndSinglePictures) {
    TEditor Ed;
    QImage Red(4, 3, QImage::Format_ARGB32);
    Red.fill(Qt::red);
    Ed.Load({P({T("ab", 1, "https://x.test/"), Pic(Red), T("cd")})});
    // Offsets here are "ab" 0 to 2, the picture 2 to 3 and "cd" 3 to 5, each picture taking one
    // position. This selection is therefore just the link.
    Ed.E.SetSelection(0, 2);
    Ed.E.copy();
    // The clipboard owns this object and may drop it on the next copy, so the later check fetches
    // it anew instead of using M.
    const QMimeData* M = QApplication::clipboard()->mimeData();
    ASSERT_NE(M, nullptr);
    EXPECT_TRUE(M->hasFormat(TRichViewEdit::NativeMime));
    EXPECT_TRUE(M->hasFormat("text/rtf"));
    EXPECT_EQ(M->text(), "ab");
    // Pasting keeps the link.
    Ed.E.SetSelection(5, 5);
    Ed.E.paste();
    // The pasted link stays an item of its own behind "cd" because its style and tag differ, so it
    // is the last item.
    const auto Items = Ed.Content().Body[0].Para.Items;
    EXPECT_EQ(Items.back().Text, "ab");
    EXPECT_EQ(Items.back().Tag, "https://x.test/");
    // A selection of exactly the picture also offers it as an image, which other programs can
    // paste.
    Ed.E.SetSelection(2, 3);
    Ed.E.copy();
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat("image/png"));
}

TEST(RichViewEdit, styleConversionAsksOncePerDistinctStyle) {
    TEditor Ed;
    TRVContent C;
    // The style set starts with styles 0 and 1, so the appended italic one becomes number 2, the
    // number the items below use.
    C.Style.TextStyles.push_back(TFontInfo{});
    C.Style.TextStyles.back().Style = rvfsItalic;
    C.Body = {P({T("a"), T("b", 2), T("c"), T("d", 2)}), P({T("e")})};
    Ed.E.RVData().FromContent(C);
    std::vector<int> Asked;
    Ed.E.OnStyleConversion = [&](int Style, int Code) {
        Asked.push_back(Style);
        // The font is changed on a copy, so the existing style keeps its look and the bold variant
        // is found or added under a number of its own.
        TFontInfo F = Ed.E.Style().TextStyles[size_t(Style)];
        F.Style |= rvfsBold;
        EXPECT_EQ(Code, 7);
        return Ed.E.Style().FindOrAddTextStyle(F);
    };
    // Offsets 0 to 6 take in "abcd", the paragraph break at 4 and "e" at 5, which is the whole
    // document.
    Ed.E.SetSelection(0, 6);
    Ed.E.ApplyStyleConversion(7);
    // The text styles run 0, 2, 0, 2 and then 0 in the second paragraph. Each is asked for once,
    // in order of first appearance.
    EXPECT_EQ(Asked, (std::vector<int>{0, 2}));
    const TRVContent After = Ed.Content();
    for (const TRVItemData& It : After.Body[0].Para.Items)
        EXPECT_TRUE(Ed.E.Style().TextStyles[size_t(It.StyleNo)].Bold());
    std::vector<int> Paras;
    Ed.E.OnParaStyleConversion = [&](int No, int) { Paras.push_back(No); return No; };
    Ed.E.ApplyParaStyleConversion(1);
    // Both paragraphs have paragraph style 0, so two paragraphs lead to a single call.
    EXPECT_EQ(Paras, (std::vector<int>{0}));
}

TEST(RichViewEdit, oneUndoRevertsAGroupAndMarkersHaveNames) {
    TEditor Ed;
    Ed.Load({P({T("abc")})});
    Ed.E.SetSelection(3, 3);
    Ed.E.BeginUndoGroup(rvutInsert);
    // The edits go through a separate cursor on the document, not through the editor's own
    // commands, and the group must still gather all four into one step.
    QTextCursor C = Ed.E.textCursor();
    C.insertText("x");
    C.insertText("y");
    C.insertBlock();
    C.insertText("z");
    Ed.E.EndUndoGroup();
    EXPECT_EQ(Ed.E.SaveText(), "abcxy\r\nz");
    EXPECT_EQ(Ed.E.UndoName(), "insert");
    Ed.E.AddNamedUndoMarker("Convert to Markdown");
    EXPECT_EQ(Ed.E.UndoName(), "Convert to Markdown");
    // The marker is a step of its own on top of the group. The first undo takes back only the
    // marker and leaves the text, the second takes back x, y, the break and z together.
    Ed.E.undo(); // the marker
    EXPECT_EQ(Ed.E.RedoName(), "Convert to Markdown");
    Ed.E.undo();
    EXPECT_EQ(Ed.E.SaveText(), "abc");
    EXPECT_FALSE(Ed.E.UndoBroken());
    // Clearing the stacks on the document itself bypasses the editor's list of names. The two then
    // disagree, so no name is given and the broken flag is set.
    Ed.E.document()->clearUndoRedoStacks();
    EXPECT_EQ(Ed.E.UndoName(), "");
    EXPECT_TRUE(Ed.E.UndoBroken());
}

// The picture of "a<pic>b", the caret just after it.
struct TPictureEditor : TEditor {
    // The picture occupies offset 1 to 2, so a caret at 2 stands just after it and makes it the
    // current item. The history is cleared so that step counts in the tests start from zero.
    TPictureEditor() {
        QImage Img(8, 6, QImage::Format_RGB32);
        Img.fill(Qt::red);
        TRVItemData Pc = Pic(Img);
        Pc.Tag = "keep";
        Load({P({T("a"), Pc, T("b")})});
        E.document()->clearUndoRedoStacks();
        E.SetSelection(2, 2);
    }
    // Returned by value, since the content it is read from is a temporary that ends with this
    // statement.
    TRVPictureInfo Picture() { return Content().Body[0].Para.Items[1].Picture; }
};

TEST(RichViewEdit, pictureInfoSurvivesNativeSaveAndOneUndoRestoresIt) {
    TPictureEditor Ed;
    TRVPictureInfo Old, Info;
    QString Tag;
    ASSERT_TRUE(Ed.E.GetCurrentPictureInfo(Old, Tag));
    EXPECT_EQ(Tag, "keep");
    Info = Old;
    Info.Width = 40;
    Info.Height = 30;
    Info.VAlign = rvvaAbsMiddle;
    Info.Name = "logo";
    ASSERT_TRUE(Ed.E.SetCurrentPictureInfo(Info, Tag));
    // The whole record is compared, so a field lost on the way into or out of the document shows
    // up, not only the four that were changed.
    EXPECT_EQ(Ed.Picture(), Info);
    EXPECT_EQ(Ed.Content().Body[0].Para.Items[1].Tag, "keep");

    TEditor Copy;
    ASSERT_TRUE(Copy.E.LoadNative(Ed.E.SaveNative()));
    EXPECT_EQ(Copy.Content().Body[0].Para.Items[1].Picture, Info);

    Ed.E.undo();
    EXPECT_EQ(Ed.Picture(), Old);
    // Size, alignment and name are no part of the text, so the text after the undo equals that of
    // the changed copy.
    EXPECT_EQ(Ed.E.SaveText(), Copy.E.SaveText());
    EXPECT_EQ(Ed.E.document()->availableUndoSteps(), 0);

    // Text is no picture: nothing changes.
    Ed.E.SetSelection(1, 1);
    // Offset 1 lies just after "a" and just before the picture. The item in front of the caret
    // counts, so the current item is the text and the call is refused without an undo step.
    EXPECT_FALSE(Ed.E.SetCurrentPictureInfo(Info, Tag));
    EXPECT_FALSE(Ed.E.document()->isUndoAvailable());
}

TEST(RichViewEdit, anItemModificationIsOneUndoStep) {
    TPictureEditor Ed;
    const TRVPictureInfo Old = Ed.Picture();
    // Each property change alone would be one undo step. The bracket joins the three, so a single
    // undo restores the old picture and a single redo brings all changes back.
    Ed.E.BeginCurrentItemModify();
    EXPECT_TRUE(Ed.E.SetCurrentItemExtraIntProperty(rvepImageWidth, 20));
    EXPECT_TRUE(Ed.E.SetCurrentItemExtraIntProperty(rvepImageHeight, 10));
    EXPECT_TRUE(Ed.E.SetCurrentItemExtraIntProperty(rvepBorderWidth, 2));
    Ed.E.EndCurrentItemModify();
    EXPECT_EQ(Ed.E.UndoName(), "modify");
    EXPECT_EQ(Ed.Picture().Width, 20);
    EXPECT_EQ(Ed.Picture().BorderWidth, 2);
    Ed.E.undo();
    EXPECT_EQ(Ed.Picture(), Old);
    EXPECT_FALSE(Ed.E.document()->isUndoAvailable());
    Ed.E.redo();
    EXPECT_EQ(Ed.Picture().Height, 10);
}

TEST(RichViewEdit, extraIntPropertiesOfTheCurrentItemReadBack) {
    TPictureEditor Ed;
    // Kept tells whether the item can hold the property at all. Setter and getter must agree on
    // it, and 0 for a height and -1 for no border colour are ordinary values.
    struct TCase { TRVExtraItemProperty Prop; int Value; bool Kept; };
    const TCase Cases[] = {
        {rvepImageWidth, 33, true},      {rvepImageHeight, 0, true},    {rvepOuterHSpacing, 4, true},
        {rvepOuterVSpacing, 5, true},    {rvepBorderWidth, 3, true},    {rvepBorderColor, 0x123456, true},
        {rvepBorderColor, -1, true},     {rvepVShift, 7, false},        {rvepSpacing, 2, false},
        {rvepBackgroundColor, 0xFF, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.Prop));
        EXPECT_EQ(Ed.E.SetCurrentItemExtraIntProperty(C.Prop, C.Value), C.Kept);
        // The starting value -99 occurs nowhere in the table, so a getter that reports success
        // without writing its result is noticed.
        int Back = -99;
        EXPECT_EQ(Ed.E.GetCurrentItemExtraIntProperty(C.Prop, Back), C.Kept);
        if (C.Kept) EXPECT_EQ(Back, C.Value);
    }
    // Selecting the picture makes it current too; text has none of these.
    Ed.E.SetSelection(1, 2);
    // The cases ran one after another on the same picture, so the width still has the 33 of the
    // first case.
    int W = 0;
    EXPECT_TRUE(Ed.E.GetCurrentItemExtraIntProperty(rvepImageWidth, W));
    EXPECT_EQ(W, 33);
    Ed.E.SetSelection(0, 0);
    EXPECT_FALSE(Ed.E.GetCurrentItemExtraIntProperty(rvepImageWidth, W));
    EXPECT_FALSE(Ed.E.SetCurrentItemExtraStrProperty(rvespAlt, "x"));
}

TEST(RichViewEdit, aPictureInATableCellIsTheCurrentItemThere) {
    TEditor Ed;
    Ed.Load({P({T("x")})});
    QTextCursor C = Ed.E.textCursor();
    C.movePosition(QTextCursor::End);
    QTextTable* Tb = C.insertTable(1, 2);
    QTextCursor Cell = Tb->cellAt(0, 1).firstCursorPosition();
    QImage Img(4, 4, QImage::Format_RGB32);
    Img.fill(Qt::blue);
    Ed.E.RVData().InsertItem(Cell, Pic(Img));
    // The insertion moves the cursor past the picture, so this is the offset behind it and After -
    // 1 is the picture's own position.
    const int After = Cell.position();
    Ed.E.SetSelection(After, After);
    ASSERT_TRUE(Ed.E.SetCurrentItemExtraIntProperty(rvepOuterHSpacing, 9));
    TRVItemData D = TRVDocument::ItemAt(Ed.E.document(), After - 1);
    EXPECT_EQ(D.Kind, rvikPicture);
    EXPECT_EQ(D.Picture.SpacingH, 9);
    // Changing the spacing must leave the other fields alone, and the width is still the 4 pixels
    // it was inserted with.
    EXPECT_EQ(D.Picture.Width, 4);
}

TEST(RichViewEdit, clickAtDoubleZoomHitsTheSameCharacter) {
    TEditor Ed;
    Ed.Load({P({T("The quick brown fox jumps over the lazy dog")}), P({T("second line of text")})});
    // The window is shown so that the text is laid out; cursor rectangles and hit tests depend on
    // that layout.
    Ed.E.show();
    // The first paragraph has 43 characters, so the second starts at 44 and offset 50 lies inside
    // it. The others are in the first paragraph.
    for (int Pos : {5, 17, 50}) {
        std::vector<int> Hits;
        for (int Zoom : {100, 200}) {
            Ed.E.SetZoom(Zoom);
            QTextCursor C(Ed.E.document());
            C.setPosition(Pos);
            const QRect R = Ed.E.cursorRect(C);
            C.setPosition(Pos + 1);
            const QRect N = Ed.E.cursorRect(C);
            // A quarter into the character: its left edge is the nearest.
            Hits.push_back(Ed.E.cursorForPosition(QPoint(R.center().x() + (N.center().x() - R.center().x()) / 4,
                                                         R.center().y())).position());
        }
        EXPECT_EQ(Hits[0], Hits[1]) << Pos;
        EXPECT_EQ(Hits[0], Pos) << Pos;
    }
    // Up to the mail reader's largest zoom.
    Ed.E.SetZoom(1000);
    EXPECT_EQ(Ed.E.Zoom(), 1000);
    // Values outside 10 to 1000 are clamped to the nearer end rather than refused.
    Ed.E.SetZoom(1500);
    EXPECT_EQ(Ed.E.Zoom(), 1000);
    Ed.E.SetZoom(1);
    EXPECT_EQ(Ed.E.Zoom(), 10);
}

// ---- check boxes -------------------------------------------------------------------

TEST(CheckBoxes, addingToThreeParagraphsSkipsTheOneThatHasABox) {
    // The offsets are "first" from 0, the box at 6, "second" from 7 and "third" from 14. Selecting
    // 1 to 17 starts and ends inside a word, yet the boxes go to the paragraph starts.
    TEditor Ed;
    TRVItemData Box;
    Box.Kind = rvikHotspot;
    Box.Tag = CheckBoxChecked;
    Ed.Load({P({T("first")}), P({Box, T("second")}), P({T("third")})});
    // "irst" to "thi".
    Ed.E.SetSelection(1, 17);
    Ed.E.textCursor();
    int Conversions = 0;
    Ed.E.OnParaStyleConversion = [&](int No, int Code) { EXPECT_EQ(Code, CheckBoxParaConversion); ++Conversions; return No; };
    AddCheckBoxes(&Ed.E, nullptr);
    EXPECT_EQ(Ed.Shown(), "[ ]first|[x]second|[ ]third");
    // The paragraph conversion is asked for the two paragraphs that get a box, not for the one
    // that already has its own.
    EXPECT_EQ(Conversions, 2);
    // The new boxes shift the text by one position each, so the selection has to follow the text
    // for it to start with "irst" and end with "thi" again.
    EXPECT_EQ(Ed.E.textCursor().selectedText().left(4), "irst");
    EXPECT_TRUE(Ed.E.textCursor().selectedText().endsWith("thi"));
    EXPECT_TRUE(SelectionHasCheckBox(&Ed.E));
    // Both boxes go with one undo, and the box that was there before stays.
    Ed.E.undo();
    EXPECT_EQ(Ed.Shown(), "first|[x]second|third");
    // Qt counts the final paragraph separator as a character, so the last position a caret can
    // take is the count less one.
    Ed.E.SetSelection(0, Ed.E.document()->characterCount() - 1);
    RemoveCheckBoxes(&Ed.E, false);
    EXPECT_EQ(Ed.Shown(), "first|second|third");
    EXPECT_FALSE(SelectionHasCheckBox(&Ed.E));
}

TEST(CheckBoxes, addingInsideTableCellsAddsInEverySelectedCell) {
    TEditor Ed;
    TRVBlockData Tb;
    Tb.IsTable = true;
    Tb.Table = std::make_shared<TRVTableData>();
    Tb.Table->Rows = 1;
    Tb.Table->Cols = 2;
    for (int c = 0; c < 2; ++c) {
        TRVCellData Cell;
        Cell.Col = c;
        Cell.Body.push_back(P({T(c ? "b" : "a")}));
        Tb.Table->Cells.push_back(Cell);
    }
    Ed.Load({P({}), Tb, P({})});
    // The paragraph before the table takes position 0, "a" is at 1, the cell boundary at 2 and "b"
    // at 3. The selection 1 to 4 thus runs from the start of the first cell to the end of the
    // second.
    Ed.E.SetSelection(1, 4);
    AddCheckBoxes(&Ed.E, nullptr);
    const auto Cells = Ed.Content().Body[1].Table->Cells;
    EXPECT_EQ(Cells[0].Body[0].Para.Items[0].Tag, CheckBoxUnchecked);
    EXPECT_EQ(Cells[1].Body[0].Para.Items[0].Tag, CheckBoxUnchecked);
}

TEST(CheckBoxes, refreshTurnsMarkdownTaskItemsAndOldPicturesIntoBoxes) {
    TEditor Ed;
    QImage Other(12, 12, QImage::Format_ARGB32);
    Other.fill(Qt::green);
    // Only a list item that starts with "[x]" or "[ ]" becomes a box; empty brackets and the same
    // text outside a list stay text. Pictures are converted only when they show a check box, so
    // the green one is left.
    Ed.Load({P({T("[X] done")}, 0), P({T("[ ] open")}, 0), P({T("[] not")}, 0), P({T("[x] plain")}),
             P({Pic(CheckBoxImage(1)), T("old")}), P({Pic(Other), T("pic")})},
            1);
    RefreshCheckBoxes(&Ed.E, true, false, nullptr, true);
    EXPECT_EQ(Ed.Shown(), "[x]done|[ ]open|[] not|[x] plain|[x]old|<pic>pic");
    const auto Body = Ed.Content().Body;
    // A converted task item leaves its list, since the box takes the place of the bullet, while
    // the unconverted "[] not" remains in list 0.
    EXPECT_EQ(Body[0].Para.ListNo, -1);
    EXPECT_EQ(Body[2].Para.ListNo, 0);
    EXPECT_EQ(Body[4].Para.Items[0].Kind, rvikHotspot);
    EXPECT_EQ(Body[5].Para.Items[0].Kind, rvikPicture);
    EXPECT_TRUE(Body[5].Para.Items[0].Tag.isEmpty());
}

TEST(CheckBoxes, refreshKeepsTheSelectionWhetherTextMovesOrNot) {
    struct TCase {
        bool Markdown;
        int Anchor, Caret;
    };
    // Anchor 9 with caret 3 is a selection made backwards, and its direction has to survive as
    // well.
    for (const TCase& C : {TCase{false, 3, 9}, TCase{false, 9, 3}, TCase{true, 3, 9}, TCase{true, 9, 1}}) {
        TEditor Ed;
        Ed.Load({P({Pic(CheckBoxImage(0)), T("first")}), P({T("[x] second")}, 0), P({Pic(CheckBoxImage(1)), T("third")})},
                1);
        Ed.E.SetSelection(C.Anchor, C.Caret);
        RefreshCheckBoxes(&Ed.E, true, false, nullptr, C.Markdown);
        int A = -1, K = -1;
        Ed.E.GetSelection(A, K);
        // The selection is kept as plain offsets, not tied to the text. With Markdown, the four
        // characters "[x] " at offset 7 shrink to one box, so offset 9 moves from inside the
        // brackets to after the "s", yet 9 is still expected.
        EXPECT_EQ(A, C.Anchor) << C.Markdown;
        EXPECT_EQ(K, C.Caret) << C.Markdown;
        EXPECT_EQ(Ed.Content().Body[2].Para.Items[0].Tag, CheckBoxChecked);
    }
}

// A frame that supplies box images at a given zoom in percent and counts how often it is told that
// caches are out of date. At 200 an image is 12 * 200 / 100 = 24 pixels wide.
struct TZoomFrame : IRichEditFrame {
    int Scale = 200;
    int Stale = 0;
    void UndoExecute() override {}
    void RedoExecute() override {}
    QImage ScaledCheckBoxImage(int Index) override {
        return CheckBoxImage(Index).scaled(12 * Scale / 100, 12 * Scale / 100);
    }
    void InvalidateCaches() override { ++Stale; }
};

TEST(CheckBoxes, refreshAfterZoomKeepsEveryState) {
    TEditor Ed;
    TRVItemData A, B;
    A.Kind = B.Kind = rvikHotspot;
    A.Tag = CheckBoxChecked;
    B.Tag = CheckBoxUnchecked;
    Ed.Load({P({A, T("a")}), P({B, T("b")})});
    TZoomFrame Frame;
    RefreshCheckBoxes(&Ed.E, false, false, &Frame, false);
    // The tag holds the state and the image index has to agree with it: 1 for a checked box, 0 for
    // an unchecked one.
    EXPECT_EQ(Ed.Shown(), "[x]a|[ ]b");
    EXPECT_EQ(Frame.Stale, 1);
    EXPECT_EQ(Ed.Content().Body[0].Para.Items[0].Picture.ImageIndex, 1);
    EXPECT_EQ(Ed.Content().Body[1].Para.Items[0].Picture.ImageIndex, 0);
    EXPECT_EQ(Ed.E.RVData().ObjectHandler()->HotspotImage(1).width(), 24);
    // Drawing the boxes at another size is no edit, so the user must not find an undo step for it.
    EXPECT_FALSE(Ed.E.document()->isUndoAvailable());
}

// ---- links ------------------------------------------------------------------------

TEST(Links, twoItemLinksBecomeTwoLinksWithAPlainSeparator) {
    struct TCase { QString Text, Target; QStringList Titles, Targets; };
    const std::vector<TCase> Cases = {
        {"Alpha,Beta", "vexa://db/notes/1, vexa://db/notes/2", {"Alpha", "Beta"}, {"vexa://db/notes/1", "vexa://db/notes/2"}},
        // A title with a comma: no more links than targets.
        {"Alpha, one,Beta,Gamma", "vexa://db/notes/1, vexa://db/notes/2", {"Alpha", "one,Beta,Gamma"},
         {"vexa://db/notes/1", "vexa://db/notes/2"}},
        // A missing title takes the target.
        {"Alpha", "vexa://db/notes/1, vexa://db/notes/2", {"Alpha", "vexa://db/notes/2"},
         {"vexa://db/notes/1", "vexa://db/notes/2"}},
        {"Site", "https://a.test/", {"Site"}, {"https://a.test/"}},
    };
    for (const TCase& Case : Cases) {
        TEditor Ed;
        Ed.Load({P({})});
        InsertHyperlink(&Ed.E, Case.Text, Case.Target);
        QStringList Titles, Targets;
        QString Separators;
        const TRVContent After = Ed.Content();
        for (const TRVItemData& It : After.Body[0].Para.Items) {
            // The jump flag of an item's style tells links from the text between them, so a
            // separator that took on the link style would be counted as a link.
            if (Ed.E.Style().TextStyles[size_t(It.StyleNo)].Jump) { Titles << It.Text; Targets << It.Tag; }
            else Separators += It.Text;
        }
        EXPECT_EQ(Titles, Case.Titles);
        EXPECT_EQ(Targets, Case.Targets);
        // One separator stands between each two links: two targets give ", " once and a single
        // target gives an empty string.
        EXPECT_EQ(Separators, QString(", ").repeated(Case.Targets.size() - 1));
        // The typing style goes back to a plain one, otherwise the next typed characters would
        // extend the last link.
        EXPECT_FALSE(Ed.E.Style().TextStyles[size_t(Ed.E.CurTextStyleNo())].Jump);
    }
}

TEST(Links, jumpStyleIsReusedNotMultiplied) {
    TEditor Ed;
    Ed.Load({P({})});
    const size_t Before = Ed.E.Style().TextStyles.size();
    const int Link = GetJumpStyleNo(&Ed.E, true, 0);
    EXPECT_TRUE(Ed.E.Style().TextStyles[size_t(Link)].Jump);
    EXPECT_EQ(GetJumpStyleNo(&Ed.E, true, 0), Link);
    // Asking for the link variant of a style that is already a link gives the same number back, so
    // repeated calls cannot grow the style list.
    EXPECT_EQ(GetJumpStyleNo(&Ed.E, true, Link), Link);
    EXPECT_LE(Ed.E.Style().TextStyles.size(), Before + 1);
    const int Plain = GetJumpStyleNo(&Ed.E, false, Link);
    EXPECT_FALSE(Ed.E.Style().TextStyles[size_t(Plain)].Jump);
}

TEST(Links, missingFilesTurnRedAndBlueAgain) {
    QTemporaryDir Dir;
    const QString File = Dir.filePath("later.txt");
    TEditor Ed;
    Ed.Load({P({T("file", 1, File), T(" "), T("https://web.test/", 1)})});
    CollectLinks(&Ed.E, nullptr);
    // The content is read afresh on every call, because CollectLinks changes the items' style
    // numbers.
    auto Color = [&](int Item) {
        return Ed.E.Style().TextStyles[size_t(Ed.Content().Body[0].Para.Items[size_t(Item)].StyleNo)].Color;
    };
    EXPECT_EQ(Color(0), QColor(255, 0, 0));
    EXPECT_EQ(Color(2), QColor(0, 0, 255));
    // Counted once the red and the blue style exist. The later passes only switch between them, so
    // the count must not change.
    const size_t Styles = Ed.E.Style().TextStyles.size();
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    CollectLinks(&Ed.E, nullptr);
    EXPECT_EQ(Color(0), QColor(0, 0, 255));
    QFile::remove(File);
    CollectLinks(&Ed.E, nullptr);
    EXPECT_EQ(Color(0), QColor(255, 0, 0));
    EXPECT_EQ(Ed.E.Style().TextStyles.size(), Styles);
}

TEST(Links, linksFromClipboardDataAndHints) {
    TEditor Ed;
    Ed.Load({P({})});
    TMemoryStream S;
    WriteStringToStream(S, "One");
    WriteStringToStream(S, "vexa://db/notes/1");
    WriteStringToStream(S, "Two");
    WriteStringToStream(S, "vexa://db/notes/2");
    // Titles and targets alternate in the stream. Writing leaves the position at the end, so it is
    // set back before the links are read.
    S.SetPosition(0);
    InsertLinksFromStream(&Ed.E, S);
    EXPECT_EQ(Ed.E.SaveText(), "One, Two");
    Ed.E.show();
    QTextCursor C(Ed.E.document());
    C.setPosition(1);
    const QRect R = Ed.E.cursorRect(C);
    const QString Hint = GetLinkAt(&Ed.E, R.center().x(), R.center().y());
    EXPECT_TRUE(Hint.startsWith("vexa://db/notes/1\r\n\r\n  "));
    int From = 0, To = 0;
    // The results are item numbers, not offsets, and both ends are inclusive: offsets 0 to 3 cover
    // just "One", which is item 0 at both ends.
    Ed.E.SetSelection(0, 3);
    AdjustSelectionToItems(&Ed.E, From, To);
    EXPECT_EQ(From, 0);
    EXPECT_EQ(To, 0);
}

TEST(Links, ourRtfPassesThroughTheNotePageLinkCoder) {
    // The targets hold letters outside ASCII as well as quotes and braces, which RTF treats
    // specially, so a missing escape at any stage alters them.
    const QStringList Targets = {QString::fromUtf8("vexa://db/notes/1?n=\xC3\xA9\xE4\xB8\xAD"), "vexa://db/notes/2?q=\"{}\""};
    TRVContent C;
    std::vector<TRVItemData> Items;
    for (const QString& L : Targets) Items.push_back(T("x", 1, L));
    C.Body.push_back(P(Items));
    QByteArray Rtf = RVSaveRtf(C);
    QStringList Seen;
    // The id is the list's size after appending, so ids start at 1 and resolving looks up Id - 1.
    ASSERT_TRUE(EncodeRTFLinkText(Rtf, [&](const QString& L) { Seen << L; return qint64(Seen.size()); }));
    EXPECT_EQ(Seen, Targets);
    ASSERT_TRUE(ResolveRTFLinkText(Rtf, [&](qint64 Id) { return Seen[int(Id - 1)]; }));
    TRVContent Back;
    ASSERT_TRUE(RVLoadRtf(Rtf, Back));
    QStringList Read;
    for (const TRVItemData& It : Back.Body[0].Para.Items) Read << It.Tag;
    EXPECT_EQ(Read, Targets);
}

// ---- letter case -------------------------------------------------------------------

TEST(ChangeCase, convertsCharacterByCharacter) {
    // Prefix is the text just before the converted part. After "a" the "bcd" continues a word and
    // stays lower, after a space the first letter is capitalised. The sharp s has no single
    // capital here and is kept, so the length does not change.
    struct TCase { QString Prefix, Text; int Mode; QString Want; };
    const std::vector<TCase> Cases = {
        {"", "state-of-the-art design", rvcmCapitalize, "State-Of-The-Art Design"},
        {"a", "bcd efg", rvcmCapitalize, "bcd Efg"},
        {" ", "MIXED case", rvcmCapitalize, "Mixed Case"},
        {"", QString::fromUtf8("stra\xC3\x9F" "e"), rvcmUpper, QString::fromUtf8("STRA\xC3\x9F" "E")},
        {"", "ABC", rvcmLower, "abc"},
        {"", "", rvcmUpper, ""},
        {"", "12 ab", rvcmCapitalize, "12 Ab"},
    };
    for (const TCase& C : Cases) EXPECT_EQ(ConvertCase(C.Prefix, C.Text, C.Mode), C.Want) << C.Text.toStdString();
    bool NoLower = true, NoUpper = true;
    // Digits and punctuation have no case, so neither flag is cleared.
    EXPECT_TRUE(CheckTextCase("12 .,!", NoLower, NoUpper));
    EXPECT_TRUE(NoLower && NoUpper);
}

TEST(ChangeCase, selectionAcrossParagraphsAndPicturesWithOneUndo) {
    TEditor Ed;
    QImage Img(3, 3, QImage::Format_ARGB32);
    Img.fill(Qt::blue);
    // Appended before loading, because Load takes over the editor's styles and the item "ld"
    // refers to this one as style 2.
    Ed.E.Style().TextStyles.push_back(TFontInfo{});
    Ed.E.Style().TextStyles.back().Style = rvfsBold;
    Ed.Load({P({T("hello wor"), T("ld", 2)}), P({T("second"), Pic(Img), T(" part")})});
    // From inside "hello" ("llo") to the end.
    Ed.E.SetSelection(2, Ed.E.document()->characterCount() - 1);
    ChangeSelectionCase(&Ed.E, rvcmCapitalize);
    // The "ld" in bold continues the word begun in the item before it, so an item border does not
    // start a new word. The selected "llo" likewise follows "he" and stays lower.
    EXPECT_EQ(Ed.Shown(), "hello World|Second<pic> Part");
    EXPECT_EQ(Ed.Content().Body[0].Para.Items[1].StyleNo, 2);
    bool NoLower, NoUpper;
    GetSelectionCase(&Ed.E, NoLower, NoUpper);
    EXPECT_FALSE(NoLower);
    EXPECT_FALSE(NoUpper);
    ChangeSelectionCase(&Ed.E, rvcmUpper);
    GetSelectionCase(&Ed.E, NoLower, NoUpper);
    EXPECT_TRUE(NoLower);
    EXPECT_FALSE(NoUpper);
    // Only the change to upper case is taken back, in both paragraphs at once, which leaves the
    // capitalised text of the step before.
    Ed.E.undo();
    EXPECT_EQ(Ed.Shown(), "hello World|Second<pic> Part");
}

// ---- export of special items ------------------------------------------------------------

TEST(SaveRichItem, scalesHugePicturesAndWritesCheckBoxes) {
    struct TCase { int W, H, WantW, WantH; };
    // The longer side is limited to 4000 and the other follows in proportion: 8000 by 2000 is
    // halved, 100 by 5000 becomes 80 by 4000, and a picture exactly at the limit keeps its size.
    for (const TCase& C : std::vector<TCase>{{8000, 2000, 4000, 1000}, {4000, 4000, 4000, 4000}, {100, 5000, 80, 4000}}) {
        QImage Img(C.W, C.H, QImage::Format_RGB32);
        Img.fill(Qt::gray);
        TRVItemData It = Pic(Img);
        QString Out;
        bool Default = true;
        SaveRichItemToFile(It, rvsfRTF, Out, Default);
        // The hook shrinks the picture inside the item and leaves Default set, so the writer goes
        // on to write the item itself, now with the smaller data.
        EXPECT_TRUE(Default);
        QImage Back;
        ASSERT_TRUE(Back.loadFromData(It.Picture.Data));
        EXPECT_EQ(Back.size(), QSize(C.WantW, C.WantH));
    }
    for (const auto& [Tag, Md] : std::vector<std::pair<QString, QString>>{{CheckBoxChecked, "* [X] "}, {CheckBoxUnchecked, "* [ ] "}}) {
        TRVItemData Box;
        Box.Kind = rvikHotspot;
        Box.Tag = Tag;
        QString Out;
        bool Default = true;
        SaveRichItemToFile(Box, rvsfMarkdown, Out, Default);
        // For Markdown the hook supplies the output itself and clears Default, so that the writer
        // does not add the item a second time. For HTML and plain text it leaves the box to the
        // writer.
        EXPECT_FALSE(Default);
        EXPECT_EQ(Out, Md);
        for (TRVSaveFormat F : {rvsfHTML, rvsfText}) {
            bool D = true;
            SaveRichItemToFile(Box, F, Out, D);
            EXPECT_TRUE(D);
        }
    }
}

TEST(SaveRichItem, checkBoxesWrittenToRtfComeBackAsBoxes) {
    EXPECT_TRUE(CheckBoxRtfFragment(false).startsWith(
        "{\\plain \\pict\\dibitmap0\\wbmwidthbytes48\\picw12\\pich12\\picwgoal180\\pichgoal180 28000000"));
    EXPECT_EQ(CheckBoxRtfFragment(true).size(), CheckBoxRtfFragment(false).size());
    TEditor Ed;
    TRVItemData A, B;
    A.Kind = B.Kind = rvikHotspot;
    A.Tag = CheckBoxChecked;
    B.Tag = CheckBoxUnchecked;
    Ed.Load({P({A, T("a")}), P({B, T("b")})});
    // The hook has to be in place before saving, as it is what writes the boxes into the RTF.
    Ed.E.Hooks.SaveItem = SaveRichItemToFile;
    const QByteArray Rtf = Ed.E.SaveRTF();
    TEditor Back;
    ASSERT_TRUE(Back.E.LoadRTF(Rtf));
    // RTF brings the box back as an ordinary picture, so its state survives only in the pixels.
    // The refresh recognises them and restores the box with its tag.
    EXPECT_EQ(Back.Content().Body[0].Para.Items[0].Kind, rvikPicture);
    RefreshCheckBoxes(&Back.E, true, false, nullptr, false);
    EXPECT_EQ(Back.Shown(), "[x]a|[ ]b");
    // If the two digests were equal, a checked and an unchecked picture could not be told apart on
    // loading.
    EXPECT_NE(UncheckedBoxDigest(), CheckedBoxDigest());
}

} // namespace

namespace {
// Waits for the live-spelling pass of the editor to settle; false when it
// did not within a guard of a minute.
bool RichViewEditSpellingSettled(TRichViewEdit& E) {
    QElapsedTimer Guard;
    Guard.start();
    // Paragraphs count as pending until their marks are set, not just until their words are
    // checked, so events are run between the looks at the counter.
    while (E.LiveSpellingPending() > 0) {
        if (Guard.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // One more round handles events still queued when the counter reached zero.
    QCoreApplication::processEvents();
    return true;
}
} // namespace

TEST(RichViewEdit, liveSpellingMarksEveryParagraphOfALongTextOnScreenOrNotAndFollowsAnEdit) {
    TRichViewEdit E;
    E.resize(400, 300);
    E.show();
    QString Text;
    for (int i = 0; i < 3000; ++i) Text += QStringLiteral("good bad good %1\n").arg(i);
    E.LoadText(Text);
    // Atomic because the word check runs on the editor's spelling thread while the test reads the
    // count from its own.
    std::atomic<int> Checks{0};
    E.OnSpellingCheckWord = [&Checks](const QString& Word) {
        ++Checks;
        return Word != QLatin1String("bad");
    };
    E.StartLiveSpelling();
    ASSERT_TRUE(RichViewEditSpellingSettled(E));
    // Each paragraph has four words, the number included. The count is a lower bound, since a
    // paragraph may be checked more than once.
    EXPECT_GE(Checks.load(), 3000 * 4);
    QTextDocument* D = E.document();
    // The first paragraph is on screen, the last one far below it.
    for (int No : {0, 1500, 2999}) {
        SCOPED_TRACE(No);
        const int At = D->findBlockByNumber(No).position();
        // In "good bad good" offset 1 is inside the first word and offset 6 inside "bad", which
        // covers 5 to 7.
        EXPECT_FALSE(E.MisspelledWordAt(At + 1));
        EXPECT_TRUE(E.MisspelledWordAt(At + 6));
    }
    // A word typed into a paragraph below the screen is checked alone.
    const int Before = Checks.load();
    QTextCursor C(D->findBlockByNumber(2500));
    C.insertText(QStringLiteral("bad "));
    ASSERT_TRUE(RichViewEditSpellingSettled(E));
    // The word went in at the very start of the paragraph, so offset 1 now lies inside the new
    // "bad".
    EXPECT_TRUE(E.MisspelledWordAt(D->findBlockByNumber(2500).position() + 1));
    // The changed paragraph has five words, so 20 leaves room for a repeated check but none for a
    // pass over the other paragraphs.
    EXPECT_LT(Checks.load() - Before, 20);
}
