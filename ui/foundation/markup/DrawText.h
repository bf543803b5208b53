#pragma once
// Lays out and draws caption mini-markup inside a rectangle of a painter:
// list bullets, line breaks to the width, a line limit with an ellipsis,
// runs in their own style and colours, check boxes as pictures; afterwards
// answers which character (and so which link) lies under a point. Every
// list cell, calendar item, preview and label draws captions through the
// free routines at the end of this header.

#include "core/utils/TagsList.h"

#include <QStringList>

class QColor;
class QImage;
class QPainter;
class QRect;

// Drawing flags, with the values the settings and callers keep.
inline constexpr int DT_CENTER = 1;
inline constexpr int DT_RIGHT = 2;
inline constexpr int DT_VCENTER = 4;
inline constexpr int DT_BOTTOM = 8;
inline constexpr int DT_WORDBREAK = 16;
inline constexpr int DT_SINGLELINE = 32;
inline constexpr int DT_EXPANDTABS = 64;
inline constexpr int DT_NOCLIP = 256;
// Wraps only as far as the height allows.
inline constexpr int DT_EXTERNALLEADING = 512;
// Lays out and measures, draws nothing.
inline constexpr int DT_CALCRECT = 1024;
inline constexpr int DT_END_ELLIPSIS = 32768;
inline constexpr int DT_WORD_ELLIPSIS = 262144;

// The check-box pictures (unchecked, checked) every renderer draws for
// U+2610 and U+2611. The main window sets them when it is created and after
// each theme switch, and clears them at the end; without them the characters
// are drawn as text. User-interface thread only.
void SetCheckBoxImages(const QImage& Unchecked, const QImage& Checked);
void ClearCheckBoxImages();
bool HaveCheckBoxImages();

class TDrawText {
public:
    TDrawText();
    ~TDrawText();
    TDrawText(const TDrawText&) = delete;
    TDrawText& operator=(const TDrawText&) = delete;

    // Lays out and (unless DT_CALCRECT) draws Text into Rect; answers the
    // number of laid-out lines times the line height. Background, when given,
    // is the colour under the text for the link and highlight contrast on
    // devices whose pixels cannot be read (widgets).
    int DrawText(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, bool UseSemibold,
        const QColor* Background = nullptr);
    // The tag under a point of the text last laid out, or none.
    TTag* TagAt(int X, int Y);

    TTagsList FTags;
    // Laid-out line texts; line k belongs to tag line k.
    QStringList FText;
    int FFormat = 0;
    int FLineSpacing = 2;
    int FURLColor;
    int FMissedURLColor = 255;
    int FLastWidth = 0;
    int FMaxLines = 0;

private:
    void PrepareLines(QPainter& Canvas, const QString& Text, int Width, int Height);
    void WrapLine(QPainter& Canvas, const QString& Line, int Width, int Height);
    void DrawLine(QPainter& Canvas, const QString& S, int X, int Y, int Width, qsizetype LineIndex, const QRect& ClipRect);
    void ApplyRunFormat(QPainter& Canvas, const TTag& Tag, int X, int Y, const QRect& ClipRect);

    // Draws the characters From..To-1 of tag line LineIndex with the glyphs
    // shaped when the line was measured; false when they cannot be used.
    bool DrawMeasuredGlyphs(QPainter& Canvas, qsizetype LineIndex, qsizetype From, qsizetype To, int X, int Baseline);

    const QColor* FBackground = nullptr;
    // The first line of a box one line high ends inside a word wider than
    // the box: it is drawn with an ellipsis instead of a cut-off word.
    bool FWordCut = false;
    // The brush of the run being drawn: none, or its background colour.
    bool FRunOpaque = false;
    int FRunBgColor = 0;
    // The shaped style runs of the current layout and the styled fonts and
    // metrics of the call, kept from measuring to drawing.
    struct TShaped;
    std::unique_ptr<TShaped> FShaped;
};

// Sets each tag's CharSpace of tag line LineIndex from the painter's font
// (one measurement per style run) and answers the sum.
int MeasureTagLine(TTagsList& Tags, const QString& S, QPainter& Canvas, qsizetype LineIndex, int Format);

// Height; for an empty text 2 + the font's pixel size. A LineSpacing of 2
// leaves the default.
int DrawTagTextEx(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, bool UseSemibold = false,
    int MaxLines = 0, int LineSpacing = 2, const QColor* Background = nullptr);
// Height; for an empty text LineSpacing + the font's pixel size.
int DrawTagTextColored(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, int URLColor,
    int LineSpacing = 2, const QColor* Background = nullptr);
// The width of the last drawn line; 0 for an empty text.
int DrawTagText(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, const QColor* Background = nullptr);
// Height of the layout; nothing is drawn.
int CalcTagTextHeight(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, int LineSpacing = 2);
// The link target of the character under (X, Y); empty for none.
QString TagTextURLAt(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, int X, int Y,
    int LineSpacing = 2);
// Height (through DrawTagTextEx); every occurrence of the quick-find words
// is marked.
int DrawHighlightedTagText(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, const QString& Words,
    bool UseSemibold = false, int MaxLines = 0, int LineSpacing = 2, const QColor* Background = nullptr);
// Plain text (its angle brackets escaped) drawn with the words marked.
int DrawEscapedHighlightText(QPainter& Canvas, const QString& Text, const QRect& Rect, int Format, const QString& Words,
    const QColor* Background = nullptr);
