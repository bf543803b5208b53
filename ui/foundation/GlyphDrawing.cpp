/*
 * Paints image-list glyphs so that they stay readable on whatever is already on the canvas, and
 * holds the picture, colour and toolbar helpers that go with them. DrawImageAdaptive samples the
 * canvas, uses a cached colour distance to see whether the glyph would blend in, and paints either
 * the glyph or a cached white tint of it; DrawImageColored takes its tints from the same cache.
 * Both caches are function-local statics used without a lock, so these drawing calls must stay on
 * one thread. Colours carry red in the low byte, as ColorDistance unpacks them.
 */
#include "ui/foundation/GlyphDrawing.h"

#include "core/utils/Picture.h"
#include "ui/foundation/CanvasDrawing.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"

#include <QAction>
#include <QColor>
#include <QEvent>
#include <QHash>
#include <QPair>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float GlyphRedWeight = 195.0f / 255.0f;
constexpr float GlyphGreenWeight = 390.0f / 255.0f;
constexpr float GlyphBlueWeight = 65.0f / 255.0f;
constexpr TColor GlyphWhite = 0xFFFFFF;

// x / 255 rounded, for x in 0..255².
constexpr int GlyphDiv255(int X) {
    // The shifts replace a division: 200 * 128 = 25600 gives (25600 + 100 + 128) >> 8 = 100. At
    // full alpha a channel comes back unchanged, 255 * 255 giving exactly 255.
    return (X + (X >> 8) + 0x80) >> 8;
}

// The glyph's image as non-premultiplied ARGB, so alpha 255 means opaque.
QImage GlyphImageARGB(const TImageList& List, int Index) {
    QImage image = List.Image(Index);
    if (!image.isNull() && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    return image;
}

// Both images are brought to one format first, so a mere difference in storage does not count. The
// colour bits of fully transparent pixels are compared too, so two images that look alike can
// still differ.
bool GlyphSameImage(const QImage& A, const QImage& B) {
    if (A.size() != B.size()) return false;
    const QImage a = A.convertToFormat(QImage::Format_ARGB32);
    const QImage b = B.convertToFormat(QImage::Format_ARGB32);
    const size_t row = size_t(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), row) != 0) return false;
    return true;
}

// Lists repaint the same glyphs on the same rows: the distance of a glyph
// to a background and its tint in a colour are kept, keyed by the image's
// cache key (a changed image has a new one). Cleared when they grow large.
constexpr int GlyphCacheLimit = 512;
QHash<QPair<qint64, TColor>, int>& GlyphDistanceCache() {
    static QHash<QPair<qint64, TColor>, int> cache;
    return cache;
}
QHash<QPair<qint64, TColor>, QImage>& GlyphTintCache() {
    static QHash<QPair<qint64, TColor>, QImage> cache;
    return cache;
}

// Images() is indexed before GlyphColorDistance can check the range, so the caller must pass an
// index inside the list.
int GlyphCachedDistance(const TImageList& List, int Index, TColor Color) {
    auto& cache = GlyphDistanceCache();
    const QPair<qint64, TColor> key(List.Images()[size_t(Index)].cacheKey(), Color);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return it.value();
    // At 512 entries the whole table is dropped and later paints fill it again; nothing records
    // which entries are old.
    if (cache.size() >= GlyphCacheLimit) cache.clear();
    const int distance = GlyphColorDistance(List, Index, Color);
    cache.insert(key, distance);
    return distance;
}

// The reference points into the cache, and a later call may clear or rehash it: use it at once, as
// the drawing functions do, and do not keep it.
const QImage& GlyphCachedTint(const QImage& Glyph, TColor Color) {
    auto& cache = GlyphTintCache();
    const QPair<qint64, TColor> key(Glyph.cacheKey(), Color);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return it.value();
    if (cache.size() >= GlyphCacheLimit) cache.clear();
    return cache.insert(key, TintedGlyph(Glyph, Color)).value();
}

} // namespace

// Green differences weigh twice as much as red and six times as much as blue. Black against white
// gives about 441, the largest possible result. Only the three low bytes are read, so a system
// colour has to be resolved beforehand.
float ColorDistance(TColor A, TColor B) {
    const float dr = float(int(A & 0xFF) - int(B & 0xFF)) * GlyphRedWeight;
    const float dg = float(int((A >> 8) & 0xFF) - int((B >> 8) & 0xFF)) * GlyphGreenWeight;
    const float db = float(int((A >> 16) & 0xFF) - int((B >> 16) & 0xFF)) * GlyphBlueWeight;
    return std::sqrt(dr * dr + dg * dg + db * db);
}

int GlyphColorDistance(const TImageList& ImageList, int Index, TColor Color) {
    if (Index < 0 || Index >= ImageList.Count()) return 0;
    const QImage image = GlyphImageARGB(ImageList, Index);
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // Soft edge pixels are left out, since what they show on screen is partly the
            // background.
            if (qAlpha(p) != 255) continue;
            sum += ColorDistance(RGBColor(qRed(p), qGreen(p), qBlue(p)), Color);
            ++count;
        }
    }
    // The 0 for a glyph without opaque pixels counts as blending in when DrawImageAdaptive
    // compares it with its limit.
    return count == 0 ? 0 : int(std::lround(sum / count));
}

QImage TintedGlyph(const QImage& Glyph, TColor Color) {
    // CompositionMode_SourceIn of a solid colour over the glyph, computed
    // in place: every pixel takes the colour at its own alpha.
    const QImage source = Glyph.format() == QImage::Format_ARGB32 ? Glyph : Glyph.convertToFormat(QImage::Format_ARGB32);
    QImage out(source.size(), QImage::Format_ARGB32_Premultiplied);
    const int r = RedOf(Color), g = GreenOf(Color), b = BlueOf(Color);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const int a = qAlpha(in[x]);
            // The output format is premultiplied, so the channels are scaled by alpha here: 200 at
            // alpha 128 is stored as 100. Unscaled channels would make soft edges too bright.
            line[x] = qRgba(GlyphDiv255(r * a), GlyphDiv255(g * a), GlyphDiv255(b * a), a);
        }
    }
    return out;
}

void DrawImageAdaptive(QPainter& Canvas, const TImageList* ImageList, int Index, int X, int Y, bool NoAdapt) {
    if (Index < 0 || !ImageList || Index >= ImageList->Count()) return;
    const QImage& glyph = ImageList->Images()[size_t(Index)];
    if (!NoAdapt) {
        // The row's background must be painted before this call, because one pixel near the
        // glyph's corner stands for all of it.
        const TColor back = CanvasPixel(Canvas, X + 2, Y + 2);
        // A black glyph on black turns white: the background is about 441 from white and the glyph
        // 0 from the background. On a light grey of 240 per channel the first test fails at about
        // 26, and the glyph keeps its colours.
        if (back != clNone && ColorDistance(back, GlyphWhite) > 80 &&
            GlyphCachedDistance(*ImageList, Index, back) < 110) {
            Canvas.drawImage(X, Y, GlyphCachedTint(glyph, GlyphWhite));
            return;
        }
    }
    Canvas.drawImage(X, Y, glyph);
}

void DrawImageColored(QPainter& Canvas, const TImageList* ImageList, int Index, int X, int Y, TColor Color) {
    if (Index < 0 || !ImageList || Index >= ImageList->Count()) return;
    const QImage& glyph = ImageList->Images()[size_t(Index)];
    // The tint is looked up by the resolved colour, so a system colour that changes gets a new
    // tint instead of the old cached one.
    if (Color == clNone)
        Canvas.drawImage(X, Y, glyph);
    else
        Canvas.drawImage(X, Y, GlyphCachedTint(glyph, ColorToRGB(Color)));
}

int AddPictureToImageList(TImageList& ImageList, const TPicture& Picture, bool Dedupe) {
    if (!Picture.HasGraphic()) return -1;
    const QImage& source = Picture.Image();
    QImage image;
    if (Picture.Format() == "PNG" || Picture.Format().isEmpty()) {
        image = source.size() == ImageList.Size()
                    ? source
                    : source.scaled(ImageList.Size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        // Other kinds have no alpha of their own: drawn onto transparency.
        image = QImage(ImageList.Size(), QImage::Format_ARGB32);
        // A new QImage holds uninitialised memory, which would show through wherever the source is
        // transparent.
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(image.rect(), source);
    }
    if (image.isNull()) return -1;
    const int index = ImageList.Add(image);
    if (index < 0 || !Dedupe) return index;
    // The new image is read back from the list, so the comparison is between images as the list
    // holds them.
    const QImage added = ImageList.Image(index);
    for (int k = 0; k < index; ++k) {
        if (!GlyphSameImage(ImageList.Image(k), added)) continue;
        std::vector<QImage> images = ImageList.Images();
        images.erase(images.begin() + index);
        ImageList.SetImages(ImageList.Width(), ImageList.Height(), std::move(images));
        // The offset of 2 keeps a duplicate of image 0 (-2) apart from the failure answer -1; a
        // caller gets k back as -result - 2, so -5 means image 3.
        return -(k + 2);
    }
    return index;
}

TColor AdjustHSLLuminance(TColor Color, bool Darker) {
    QColor c = ToQColor(ColorToRGB(Color));
    float h = 0, s = 0, l = 0, a = 1;
    c.getHslF(&h, &s, &l, &a);
    // Lightness 0.5 becomes 0.1 when darker. The other way 0.1 becomes 0.5, and anything from 0.2
    // up reaches 1, which is white; black stays black.
    l = Darker ? l * 0.2f : l / 0.2f;
    l = std::clamp(l, 0.0f, 1.0f);
    c.setHslF(h, s, l, a);
    return FromQColor(c) & 0xFFFFFF;
}

void MoveToolbarItems(QToolBar* Target, QToolBar* Source) {
    // With Target equal to Source the loop below would not end, since each removed item would come
    // straight back.
    if (!Target || !Source || Target == Source) return;
    // A QWidgetAction's widget is released by the source and requested by
    // the target, which becomes its parent.
    while (!Source->actions().isEmpty()) {
        QAction* item = Source->actions().first();
        // Taking the first item each time keeps the order. addAction does not take ownership, so
        // an action that is a child of Source still dies with it.
        Source->removeAction(item);
        Target->addAction(item);
    }
}

// Switching it off leaves the current orientation alone; event() merely stops enforcing the
// vertical one.
void TTBXToolbar::SetVAlign(bool Value) {
    if (FVAlign == Value) return;
    FVAlign = Value;
    if (FVAlign) setOrientation(Qt::Vertical);
}

bool TTBXToolbar::event(QEvent* Event) {
    // The base class runs first because its handling may change the orientation. The check
    // afterwards acts only on a toolbar that is not vertical, so the layout request caused by
    // setOrientation does not set it again.
    const bool result = QToolBar::event(Event);
    // A dock may turn the toolbar horizontal again; VAlign wins.
    if (FVAlign && orientation() != Qt::Vertical &&
        (Event->type() == QEvent::ParentChange || Event->type() == QEvent::Show ||
         Event->type() == QEvent::LayoutRequest))
        setOrientation(Qt::Vertical);
    return result;
}
