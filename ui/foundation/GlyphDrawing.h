#pragma once
// Glyphs of the program's image lists that stay visible on dark and
// coloured rows, recoloured glyphs, pictures added to image lists without
// duplicates, a lighter or darker variant of a colour, and the toolbar
// helpers: the program's toolbar that can stand vertical and the merge of
// a module window's toolbar into the main one. Every image list is an ARGB
// TImageList; the tint paints a glyph's opaque pixels in one colour and
// keeps their alpha. User-interface thread only.

#include "core/utils/Colors.h"

#include <QToolBar>

class QPainter;
class TImageList;
class TPicture;

// sqrt((dR·0.764706)² + (dG·1.52941)² + (dB·0.254902)²) over RGB colours.
float ColorDistance(TColor A, TColor B);
// The rounded mean ColorDistance between Color and each opaque pixel of the
// glyph; 0 without opaque pixels or for an index outside the list.
int GlyphColorDistance(const TImageList& ImageList, int Index, TColor Color);

// Draws the glyph at (X, Y); in white where it would melt into a background
// that is not near white, unless NoAdapt.
void DrawImageAdaptive(QPainter& Canvas, const TImageList* ImageList, int Index, int X, int Y,
                       bool NoAdapt = false);
// Draws the glyph in Color; in its own colours for clNone.
void DrawImageColored(QPainter& Canvas, const TImageList* ImageList, int Index, int X, int Y, TColor Color);
// The glyph with every pixel in Color, alpha kept.
QImage TintedGlyph(const QImage& Glyph, TColor Color);

// Adds the picture at the list's size; answers its index, -1 when nothing
// was added. With Dedupe a picture equal to an earlier image k (pixel for
// pixel) is not kept and the answer is -(k + 2).
int AddPictureToImageList(TImageList& ImageList, const TPicture& Picture, bool Dedupe);

// The colour with its HSL lightness times 0.2 (Darker) or divided by 0.2,
// held at 0..1; system colours resolved first.
TColor AdjustHSLLuminance(TColor Color, bool Darker);

// Moves every item of Source to the end of Target; hosted controls go with
// their items.
void MoveToolbarItems(QToolBar* Target, QToolBar* Source);

// The program's toolbar: VAlign lays the items out vertically wherever the
// toolbar is docked.
class TTBXToolbar : public QToolBar {
public:
    using QToolBar::QToolBar;
    bool VAlign() const { return FVAlign; }
    void SetVAlign(bool Value);

protected:
    bool event(QEvent* Event) override;

private:
    bool FVAlign = false;
};
