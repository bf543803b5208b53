/*
 * Paints combo and step list entries, toolbar captions, initials and tag chips, on top of a small
 * set of colour helpers. The delegates only unpack their arguments and pass them to the free
 * drawing functions, which save and restore the painter. Tag chips take the longest path:
 * DrawTagChips derives a smaller font, looks for the whole row in a cache, then for single chips,
 * renders those still absent and hands the list to CanvasDrawChipRow. The chip cache and the last
 * chip font are process-wide statics without a lock, so these calls belong on one thread.
 */
#include "ui/foundation/CanvasDrawing.h"

#include "core/db/DBEvents.h"
#include "core/items/Calendar.h"
#include "core/items/Category.h"
#include "core/items/VexaItem.h"
#include "core/utils/DateTextFunctions.h"
#include "core/utils/DesktopServices.h"
#include "core/utils/ShellServices.h"
#include "core/utils/TextHelpers.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/SystemColors.h"
#include "ui/foundation/WindowUtils.h"
#include "ui/foundation/markup/DrawText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// --- Hue, luminance, saturation on the 0..240 scale of the desktop colour
// dialogs, so that luminance steps match the stored colour values.
constexpr int CanvasHLSMax = 240;
constexpr int CanvasRGBMax = 255;

// Integer arithmetic throughout, with half the divisor added in most steps to round. Pure red
// (255, 0, 0) gives L = 61455 / 510 = 120, S = 61327 / 255 = 240 and H = 40 - 40 = 0.
void CanvasRGBToHLS(int R, int G, int B, int& H, int& L, int& S) {
    const int cMax = std::max({R, G, B});
    const int cMin = std::min({R, G, B});
    L = (((cMax + cMin) * CanvasHLSMax) + CanvasRGBMax) / (2 * CanvasRGBMax);
    // Greys must leave here: the divisions below use cMax - cMin and, for black or white, a sum
    // that would be zero as well. The hue of 160 is only a placeholder, since CanvasHLSToRGB
    // ignores the hue when S is 0.
    if (cMax == cMin) {
        S = 0;
        H = CanvasHLSMax * 2 / 3;
        return;
    }
    if (L <= CanvasHLSMax / 2)
        S = (((cMax - cMin) * CanvasHLSMax) + ((cMax + cMin) / 2)) / (cMax + cMin);
    else
        S = (((cMax - cMin) * CanvasHLSMax) + ((2 * CanvasRGBMax - cMax - cMin) / 2)) /
            (2 * CanvasRGBMax - cMax - cMin);
    const int d = cMax - cMin;
    // For each channel, its distance from the largest one in sixths of the hue circle (40 units).
    // The largest channel gets 0, the smallest 40.
    const int rd = (((cMax - R) * (CanvasHLSMax / 6)) + (d / 2)) / d;
    const int gd = (((cMax - G) * (CanvasHLSMax / 6)) + (d / 2)) / d;
    const int bd = (((cMax - B) * (CanvasHLSMax / 6)) + (d / 2)) / d;
    if (R == cMax)
        H = bd - gd;
    else if (G == cMax)
        H = (CanvasHLSMax / 3) + rd - bd;
    else
        H = ((2 * CanvasHLSMax) / 3) + gd - rd;
    // Colours between magenta and red come out negative: (255, 0, 128) gives 20 - 40 = -20, which
    // wraps to 220.
    if (H < 0) H += CanvasHLSMax;
    if (H > CanvasHLSMax) H -= CanvasHLSMax;
}

// One channel's value along the hue circle: it rises from n1 to n2 over 0..39, stays at n2 up to
// 119, falls back over 120..159 and is n1 for the rest. A single wrap is enough because callers
// pass a hue of 0..240 shifted by at most 80.
int CanvasHueToRGB(int n1, int n2, int hue) {
    if (hue < 0) hue += CanvasHLSMax;
    if (hue > CanvasHLSMax) hue -= CanvasHLSMax;
    if (hue < CanvasHLSMax / 6) return n1 + (((n2 - n1) * hue + (CanvasHLSMax / 12)) / (CanvasHLSMax / 6));
    if (hue < CanvasHLSMax / 2) return n2;
    if (hue < (CanvasHLSMax * 2) / 3)
        return n1 +
               (((n2 - n1) * (((CanvasHLSMax * 2) / 3) - hue) + (CanvasHLSMax / 12)) / (CanvasHLSMax / 6));
    return n1;
}

// The inverse of CanvasRGBToHLS, up to integer rounding. m2 and m1 are the highest and lowest
// channel values on the 0..240 scale; red, green and blue read the same curve 80 units apart. H 0,
// L 96, S 240 gives m2 = 192 and m1 = 0, hence (204, 0, 0).
TColor CanvasHLSToRGB(int H, int L, int S) {
    if (S == 0) {
        const int v = std::clamp((L * CanvasRGBMax) / CanvasHLSMax, 0, 255);
        return RGBColor(v, v, v);
    }
    const int m2 = L <= CanvasHLSMax / 2 ? (L * (CanvasHLSMax + S) + (CanvasHLSMax / 2)) / CanvasHLSMax
                                         : L + S - ((L * S) + (CanvasHLSMax / 2)) / CanvasHLSMax;
    const int m1 = 2 * L - m2;
    auto channel = [&](int hue) {
        return std::clamp((CanvasHueToRGB(m1, m2, hue) * CanvasRGBMax + (CanvasHLSMax / 2)) / CanvasHLSMax, 0,
                          255);
    };
    return RGBColor(channel(H + CanvasHLSMax / 3), channel(H), channel(H - CanvasHLSMax / 3));
}

// --- The chip cache: chip pictures by tag, font size and highlight words.
class TTagsCacheWatch : public QObject {
public:
    using QObject::QObject;
    // A filter on the application object sees the events of every object in the program, so the
    // target is compared too; otherwise one theme change could empty the cache many times. False
    // lets the event go on to its receiver.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::ApplicationPaletteChange && Watched == qApp) ClearTagsCache();
        return false;
    }
};

// The chips by "tag|size|words", and for each whole tag text of a row the
// chips it was drawn with (pointers into Chips, whose entries never move),
// so that a repaint of a row looks up one key.
struct TCanvasChipRow {
    std::vector<const QImage*> Chips;
    // The sum of the chip widths with a gap after each chip, the last included; DrawTagChips
    // answers this same number on a hit.
    int Width = 0;
};
// A row's key without building a text: the strings are shared, not copied.
struct TCanvasRowKey {
    QString Tags;
    QString Words;
    int Size = 0;
    bool operator==(const TCanvasRowKey& Other) const {
        return Size == Other.Size && Tags == Other.Tags && Words == Other.Words;
    }
};
// Must cover the same fields as operator==, so that equal keys fall into the same bucket.
size_t qHash(const TCanvasRowKey& Key, size_t Seed = 0) {
    return qHashMulti(Seed, Key.Tags, Key.Words, Key.Size);
}
struct TCanvasTagsCache {
    // A std::map because its nodes stay put when others are added; Rows keeps raw pointers to
    // these images, and a QHash may move its values when it grows.
    std::map<QString, QImage> Chips;
    QHash<TCanvasRowKey, TCanvasChipRow> Rows;
};

// Null until the first chips are drawn or measured, so that clearing or counting does not create
// the cache.
TCanvasTagsCache*& CanvasTagsCache() {
    static TCanvasTagsCache* cache = nullptr;
    return cache;
}

TCanvasTagsCache& CanvasTagsCacheCreate() {
    auto*& cache = CanvasTagsCache();
    if (!cache) {
        // Runs once per process: the cache is emptied but never deleted, so the event handler and
        // the filter are registered a single time.
        cache = new TCanvasTagsCache();
        // Emptied when the background work of a database stops (the tags of
        // the next database differ) and when the palette changes (theme).
        TDBEvents::RegisterEvent(dbeStopThreads, &ClearTagsCache);
        if (qApp) qApp->installEventFilter(new TTagsCacheWatch(qApp));
    }
    return *cache;
}

// pointSize() is -1 for a font set in pixels. The suffix keeps 12 points (\"12\") apart from 12
// pixels (\"12px\").
QString CanvasFontSizeKey(const QFont& Font) {
    return Font.pointSize() > 0 ? QString::number(Font.pointSize())
                                : QString::number(Font.pixelSize()) + QStringLiteral("px");
}

// The chip picture of one tag: a rounded label in the tag's colour.
QImage CanvasMakeChip(QPainter& Canvas, const QFont& Font, const QString& Tag, const QString& Text,
                      int ChipHeight, const QString& HighlightWords) {
    const QFontMetrics fm(Font, Canvas.device());
    // DrawTagChips predicts this width without drawing, so the padding of 12 is also part of its
    // 15.
    const int width = fm.horizontalAdvance(Text) + ScaleByDPI(12);
    QImage chip(std::max(1, width), std::max(1, ChipHeight), QImage::Format_ARGB32_Premultiplied);
    chip.fill(Qt::transparent);

    // The colour is looked up by the full Tag, while Text may be its shortened form.
    const int tagColor = GetTagColor(Tag);
    TColor fill, text, border;
    if (tagColor == NoTagColor) {
        if (IsDarkTheme()) {
            fill = ColorToRGB(clBtnFace);
            text = ColorToRGB(clBtnText);
            border = fill;
        } else {
            fill = RGBColor(242, 242, 242);
            text = clBlack;
            border = RGBColor(224, 224, 224);
        }
    } else {
        // Drops the byte above the three colour channels before the value is used as a plain RGB
        // colour.
        fill = tagColor & 0xFFFFFF;
        // The text takes the contrasting extreme and the border moves towards it: lighter on a
        // dark fill, darker on a light one.
        if (ColorBrightness(fill) < 0.5) {
            text = clWhite;
            border = AdjustLuminance(fill, 30);
        } else {
            text = clBlack;
            border = AdjustLuminance(fill, -30);
        }
    }

    QPainter p(&chip);
    p.setFont(Font);
    p.setBrush(ToQColor(fill));
    DrawRoundRect(p, QRect(0, 0, chip.width(), chip.height()), int(std::lround(ChipHeight / 3.0)), border);
    p.setPen(ToQColor(text));
    const QColor background = ToQColor(fill);
    DrawEscapedHighlightText(p, Text, QRect(0, 1, chip.width(), chip.height() - 1),
                             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP, HighlightWords, &background);
    return chip;
}

} // namespace

double ColorBrightness(TColor Color) {
    return Luminance(Color == clNone ? clWindow : Color);
}

// Goes through the HLS scale and back. White with Delta -24 goes from L 240 to 216 and returns as
// (229, 229, 229). Clamping means that a colour already at the end of the scale does not change
// further in that direction.
TColor AdjustLuminance(TColor Color, int Delta) {
    const TColor c = ColorToRGB(Color == clNone ? clWindow : Color);
    int h, l, s;
    CanvasRGBToHLS(RedOf(c), GreenOf(c), BlueOf(c), h, l, s);
    return CanvasHLSToRGB(h, std::clamp(l + Delta, 0, CanvasHLSMax), s);
}

TColor CanvasPixel(QPainter& Canvas, int X, int Y) {
    QPaintDevice* device = Canvas.device();
    // X and Y are in the painter's coordinates, the pixels in the device's, so a translated
    // painter needs this mapping.
    const QPoint at = Canvas.transform().map(QPoint(X, Y));
    if (device && device->devType() == QInternal::Image) {
        const auto* image = static_cast<const QImage*>(device);
        if (image->valid(at)) return FromQColor(image->pixelColor(at));
    } else if (device && device->devType() == QInternal::Pixmap) {
        const auto* pixmap = static_cast<const QPixmap*>(device);
        // Only one pixel is copied out, which spares converting the whole pixmap to an image.
        const QImage image = pixmap->copy(QRect(at, QSize(1, 1))).toImage();
        if (!image.isNull()) return FromQColor(image.pixelColor(0, 0));
    }
    return ColorToRGB(clWindow);
}

void DrawColorSquare(QPainter& Canvas, int X, int Y, int Size, TColor Color) {
    if (Color == clNone || Size <= 0) return;
    // The background must be sampled before the square is painted, because the sample point is the
    // square's own top-left corner.
    const TColor border = AdjustLuminance(Color, ColorBrightness(CanvasPixel(Canvas, X, Y)) < 0.5 ? 24 : -24);
    Canvas.fillRect(QRect(X, Y, Size, Size), ToQColor(border));
    // At a size of 1 or 2 there is no interior, and the square shows in the border colour alone.
    if (Size > 2) Canvas.fillRect(QRect(X + 1, Y + 1, Size - 2, Size - 2), ToQColor(Color));
}

void DrawCalendarComboItem(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index) {
    const QRect r = Option.rect;
    const bool selected = Option.state & QStyle::State_Selected;
    Canvas.save();
    Canvas.fillRect(r, ToQColor(selected ? clHighlight : clWindow));
    auto* calendar = Index.data(ComboObjectRole).value<TCalendar*>();
    // In a row 20 high the square is 16 wide and starts 4 from the left, so it ends at 20; the
    // text begins there plus the width of two spaces.
    if (calendar) DrawColorSquare(Canvas, r.left() + 4, r.top() + 2, r.height() - 4, calendar->Color());
    if (selected) {
        Canvas.setPen(ToQColor(clActiveCaption));
        Canvas.setBrush(Qt::NoBrush);
        // A one-pixel pen draws the right and bottom lines just outside the given rectangle, hence
        // the reduction by one.
        Canvas.drawRect(r.adjusted(0, 0, -1, -1));
    }
    Canvas.setFont(Option.font);
    const QFontMetrics fm(Option.font, Canvas.device());
    const int x =
        calendar ? r.left() + r.height() + fm.horizontalAdvance(QStringLiteral("  ")) : r.left() + 4;
    Canvas.setPen(ToQColor(selected ? clHighlightText : clWindowText));
    Canvas.drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()),
                    Qt::AlignVCenter | Qt::TextSingleLine, Index.data(Qt::DisplayRole).toString());
    Canvas.restore();
}

void DrawCategoryComboItem(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                           bool ComboEnabled) {
    const QRect r = Option.rect;
    const bool selected = Option.state & QStyle::State_Selected;
    Canvas.save();
    auto* category = Index.data(ComboObjectRole).value<TCategory*>();
    TColor textColor = selected ? clHighlightText : clWindowText;
    // A coloured category keeps its fill even when selected, so only the outline drawn at the end
    // marks the selection. The text colour then follows the fill's brightness instead of the
    // highlight colours.
    if (category && category->Color() != CategoryNoColor) {
        const TColor fill = category->Color() & 0xFFFFFF;
        Canvas.fillRect(r, ToQColor(fill));
        if (ColorBrightness(fill) < 0.5)
            textColor = clWhite;
        else if (IsDarkTheme())
            textColor = clBlack;
        else
            textColor = clWindowText;
    } else {
        Canvas.fillRect(r, ToQColor(selected ? clHighlight : clWindow));
    }
    // Comes after the colour choice because the disabled look overrides both the selection and the
    // category fill.
    if (!ComboEnabled) textColor = clGrayText;
    Canvas.setFont(Option.font);
    const QFontMetrics fm(Option.font, Canvas.device());
    const int x = r.left() + 4 + (category ? fm.horizontalAdvance(QStringLiteral("  ")) : 0);
    Canvas.setPen(ToQColor(textColor));
    Canvas.drawText(QRect(x, r.top(), std::max(0, r.right() - x), r.height()),
                    Qt::AlignVCenter | Qt::TextSingleLine, Index.data(Qt::DisplayRole).toString());
    if (selected) {
        Canvas.setPen(ToQColor(clActiveCaption));
        Canvas.setBrush(Qt::NoBrush);
        Canvas.drawRect(r.adjusted(0, 0, -1, -1));
    }
    Canvas.restore();
}

void DrawListBoxItem(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                     int Current) {
    const QRect r = Option.rect;
    Canvas.save();
    Canvas.fillRect(r, ToQColor(clWindow));
    int step = Index.data(StepNumberRole).toInt();
    // A stored 0 and a role without data both read as 0, so the row index stands in for either.
    if (step == 0) step = Index.row();
    QFont font = Option.font;
    // Steps still to come are light and grey; finished steps and the current one share the heavier
    // face, and only the current one gets the arrow.
    if (step > Current) {
        font.setBold(false);
        Canvas.setPen(QColor(153, 153, 153));
    } else {
        if (font.family() == QStringLiteral("Segoe UI"))
            font.setWeight(QFont::DemiBold);
        else
            font.setBold(true);
        Canvas.setPen(ToQColor(clWindowText));
    }
    Canvas.setFont(font);
    const QFontMetrics fm(font, Canvas.device());
    const int x = r.left() + ScaleByDPI(24);
    Canvas.drawText(QRect(x, r.top() + 3, std::max(0, r.right() - x), r.height() - 3),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    Index.data(Qt::DisplayRole).toString());
    if (step == Current) {
        // The arrow is optional: without a main window, the named image list or an image in it,
        // the entry is drawn with text only.
        QObject* main = MainForm();
        auto* arrows = main ? main->findChild<TImageList*>(QStringLiteral("ArrowIL")) : nullptr;
        if (arrows && arrows->Count() > 0) {
            const QImage arrow = arrows->Image(0);
            Canvas.drawImage(r.left(), r.top() + 3 + (fm.height() - arrow.height()) / 2, arrow);
        }
    }
    Canvas.restore();
}

void TCalendarComboDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                   const QModelIndex& Index) const {
    DrawCalendarComboItem(*Painter, Option, Index);
}

void TCategoryComboDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                   const QModelIndex& Index) const {
    // The enabled state comes from the delegate's parent, so the combo box must be passed as
    // parent; with no parent or a non-widget one the entry is painted as enabled.
    const QWidget* combo = parent() ? qobject_cast<const QWidget*>(parent()) : nullptr;
    DrawCategoryComboItem(*Painter, Option, Index, combo ? combo->isEnabled() : true);
}

void TStepListDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const {
    DrawListBoxItem(*Painter, Option, Index, Current);
}

bool RectHasDrawing(QPainter& Canvas, const QRect& Rect) {
    QPaintDevice* device = Canvas.device();
    if (!device || Rect.isEmpty()) return false;
    QImage image;
    const QRect mapped = Canvas.transform().mapRect(Rect);
    if (device->devType() == QInternal::Image)
        image = static_cast<const QImage*>(device)->copy(mapped);
    else if (device->devType() == QInternal::Pixmap)
        image = static_cast<const QPixmap*>(device)->copy(mapped).toImage();
    else
        return false;
    // Gives 32 bits per pixel whatever the device's format, which the QRgb cast of the scan lines
    // below relies on.
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return false;
    // The top byte is masked off here and in the loop, so only red, green and blue are compared.
    const QRgb corner = image.pixel(0, 0) & 0xFFFFFF;
    // Only a strip at the left is scanned, 21 pixels wide when nothing is scaled; drawing that
    // lies wholly to the right of it is not noticed.
    const int columns = std::min(ScaleByDPI(20) + 1, image.width());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < columns; ++x)
            if ((line[x] & 0xFFFFFF) != corner) return true;
    }
    return false;
}

void DrawRoundRect(QPainter& Canvas, const QRect& Rect, int Radius, TColor PenColor) {
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, true);
    // With clNone the pen the caller set stays in use, Qt::NoPen included.
    if (PenColor != clNone) Canvas.setPen(QPen(ToQColor(PenColor), 1));
    const double r = ScaleByDPI(Radius);
    // The outline runs through the pixel centres of the rectangle's edge.
    Canvas.drawRoundedRect(QRectF(Rect).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    Canvas.restore();
}

void DrawRoundRectFilled(QPainter& Canvas, const QRect& Rect, int Radius) {
    DrawRoundRect(Canvas, Rect, Radius, FromQColor(Canvas.brush().color()));
}

void DrawTextColorFont(QPainter& Canvas, const QRect& Area, const QRect& TextRect, const QString& Text) {
    Canvas.save();
    QFont font = Canvas.font();
    // Matches by prefix, so variants such as \"Segoe UI Semibold\" lose the bold flag too.
    if (font.family().startsWith(QStringLiteral("Segoe UI"))) font.setBold(false);
    Canvas.setFont(font);
    Canvas.setRenderHint(QPainter::TextAntialiasing, true);
    // Intersecting keeps a narrower clip the caller may have set; Area can only reduce it.
    Canvas.setClipRect(Area, Qt::IntersectClip);
    Canvas.drawText(TextRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Text);
    Canvas.restore();
}

// The hover colour takes precedence over the button's own palette, and a null button gets the
// system button text colour.
TColor ToolbarCaptionColor(const QAbstractButton* Button) {
    if (Button && Button->underMouse())
        return IsDarkTheme() ? RGBColor(88, 184, 254) : RGBColor(49, 157, 213);
    return Button ? FromQColor(Button->palette().color(QPalette::ButtonText)) : ColorToRGB(clBtnText);
}

void PaintToolbarCaption(QAbstractButton* Button, QPainter& Canvas, const QRect& Rect) {
    if (!Button) return;
    Canvas.save();
    QFont font = Canvas.font();
    // If the panel cannot be found, the painter's own font stays in use.
    if (QObject* main = MainForm())
        if (auto* top = main->findChild<QWidget*>(QStringLiteral("TopPan"))) font = top->font();
    const bool checked = Button->isChecked();
    if (checked) {
        if (font.family() == QStringLiteral("Segoe UI"))
            font.setWeight(QFont::DemiBold);
        else
            font.setBold(true);
    }
    Canvas.setFont(font);
    Canvas.setPen(ToQColor(ToolbarCaptionColor(Button)));
    QString caption = Button->text();
    // The text is drawn without mnemonic handling, so the ampersands would show. They go before
    // the width is measured, which keeps the bar as wide as the visible caption.
    caption.remove(u'&');
    Canvas.drawText(Rect.translated(0, -1), Qt::AlignCenter | Qt::TextSingleLine, caption);
    if (checked) {
        const QFontMetrics fm(font, Canvas.device());
        const int width = fm.horizontalAdvance(caption);
        const int height = ScaleByDPI(2);
        // The bar is placed by the button's height but by Rect's left edge, so the painter must
        // work in the button's coordinates. A caption 60 wide in a Rect of 100 gets a bar starting
        // 20 in.
        const int top = Button->rect().height() - ScaleByDPI(2);
        Canvas.fillRect(QRect(Rect.left() + (Rect.width() - width) / 2, top, width, height),
                        ToQColor(clHighlight));
    }
    Canvas.restore();
}

namespace {

// The chip font of the last canvas font: rows of one list share it.
struct TCanvasChipFont {
    // False until the first fill, so that a default-constructed In is not taken for a match.
    bool Valid = false;
    QFont In;
    int Dpi = 0;
    QFont Font;
    int ChipHeight = 0;
    QString SizeKey;
    // Point size, or pixel size negated.
    int Size = 0;
};

// Answers a reference to one shared memo, which a later call with another font or resolution
// overwrites; use it before making such a call.
const TCanvasChipFont& CanvasChipFontOf(QPainter& Canvas) {
    static TCanvasChipFont memo;
    const int dpi = Canvas.device() ? Canvas.device()->logicalDpiY() : 96;
    // The resolution is compared as well, because the same font measures differently on another
    // device and ChipHeight depends on it.
    if (memo.Valid && memo.Dpi == dpi && memo.In == Canvas.font()) return memo;
    memo.In = Canvas.font();
    memo.Dpi = dpi;
    memo.Font = memo.In;
    // The size is reduced in the unit the font was set in: 12 points become 10.2, rounded to 10.
    // The lower bound of 1 is needed because Qt rejects sizes of zero.
    if (memo.Font.pointSize() > 0)
        memo.Font.setPointSize(std::max(1, int(std::lround(memo.Font.pointSize() * 0.85))));
    else
        memo.Font.setPixelSize(std::max(1, int(std::lround(memo.Font.pixelSize() * 0.85))));
    memo.ChipHeight = QFontMetrics(memo.Font, Canvas.device()).height() + 5;
    memo.SizeKey = CanvasFontSizeKey(memo.Font);
    // The sign keeps 10 points and 10 pixels apart in the row key, as SizeKey does in the chip
    // key.
    memo.Size = memo.Font.pointSize() > 0 ? memo.Font.pointSize() : -memo.Font.pixelSize();
    memo.Valid = true;
    return memo;
}

void CanvasDrawChipRow(QPainter& Canvas, const QRect& Rect, const QRect& Row,
                       const std::vector<const QImage*>& Chips, bool RightAligned, int Total) {
    const int gap = ScaleByDPI(3);
    // Chips beyond the rectangle are cut as the row's cell would cut them.
    const bool clip = Total > Rect.width();
    if (clip) {
        Canvas.save();
        Canvas.setClipRect(Rect, Qt::IntersectClip);
    }
    // QRect::right() is the last pixel inside, so one is added to get the edge from which widths
    // are subtracted.
    int x = RightAligned ? Row.right() + 1 : Row.left();
    const size_t count = Chips.size();
    for (size_t n = 0; n < count; ++n) {
        // From the right the chips are taken last to first, so the tags still read in their given
        // order. Chips of 30 and 40 with a gap of 3 in a row ending at 100 are drawn at 60 and 27.
        const QImage& chip = *Chips[RightAligned ? count - 1 - n : n];
        if (RightAligned) {
            x -= chip.width();
            Canvas.drawImage(x, Row.top(), chip);
            x -= gap;
        } else {
            Canvas.drawImage(x, Row.top(), chip);
            x += chip.width() + gap;
        }
    }
    if (clip) Canvas.restore();
}

} // namespace

int DrawTagChips(QPainter& Canvas, const QRect& Rect, const QString& Tags, bool RightAligned,
                 const QString& HighlightWords, bool MeasureOnly, bool NoCache) {
    // Applies to measuring too: a caller that only wants the width must still pass a Rect with a
    // positive width.
    if (Tags.isEmpty() || Rect.width() <= 0) return 0;
    const TCanvasChipFont& chipFont = CanvasChipFontOf(Canvas);
    const int chipHeight = chipFont.ChipHeight;
    // Rounds the centring to a whole pixel: a Rect 24 high with chips of 21 gives int(1.5 + 0.5) =
    // 2, and the inset by one puts the chip tops 3 below its top. Chips taller than Rect give a
    // negative offset.
    const int offset = int((Rect.height() - chipHeight) / 2.0 + 0.5);
    const QRect row =
        QRect(Rect.left(), Rect.top() + offset, Rect.width(), chipHeight).adjusted(1, 1, -1, -1);
    auto& cache = CanvasTagsCacheCreate();

    // Alignment is left out because it changes neither the pictures nor the width. The tag text is
    // taken as written, so \"a,b\" and \"b,a\" are two rows that share their chips.
    const TCanvasRowKey rowKey{Tags, HighlightWords, chipFont.Size};
    if (!NoCache) {
        const auto hit = cache.Rows.constFind(rowKey);
        if (hit != cache.Rows.constEnd()) {
            // A hit skips both the splitting of the tags and the search for each chip.
            if (!MeasureOnly) CanvasDrawChipRow(Canvas, Rect, row, hit->Chips, RightAligned, hit->Width);
            return hit->Width;
        }
    }

    const QFont& font = chipFont.Font;
    const QFontMetrics fm(font, Canvas.device());
    QStringList tags;
    SetCommaTextPlain(tags, Tags);
    // Marked and unmarked chips of one tag are different pictures.
    auto keyOf = [&](const QString& tag) { return tag + u'|' + chipFont.SizeKey + u'|' + HighlightWords; };
    const int gap = ScaleByDPI(3);
    std::vector<const QImage*> chips(size_t(tags.size()), nullptr);
    int total = 0;
    for (qsizetype n = 0; n < tags.size(); ++n) {
        const QString& tag = tags.at(n);
        if (NoCache) {
            // Counts a chip without drawing it: 12 of padding from CanvasMakeChip plus the gap of
            // 3. A text 40 wide counts as 55 when nothing is scaled. Changing the padding or the
            // gap means changing this number here and below.
            total += fm.horizontalAdvance(tag) + ScaleByDPI(15);
            continue;
        }
        const auto found = cache.Chips.find(keyOf(tag));
        if (found != cache.Chips.end()) {
            chips[size_t(n)] = &found->second;
            total += found->second.width() + gap;
        } else {
            // Measures the shortened text, since that is what the cached chip will show; the
            // NoCache branch uses the full tag on both passes.
            total += fm.horizontalAdvance(ShortenTagText(tag)) + ScaleByDPI(15);
        }
    }
    // Measuring ends before any chip is rendered and stores nothing, so a later draw of the same
    // tags still does the full work.
    if (MeasureOnly) return total;

    std::vector<QImage> fresh;
    // The capacity is required: chips takes pointers to the elements, and a reallocation during
    // push_back would leave them dangling. Every tag adds exactly one picture in this mode.
    if (NoCache) fresh.reserve(size_t(tags.size()));
    for (qsizetype n = 0; n < tags.size(); ++n) {
        if (chips[size_t(n)]) continue;
        const QString& tag = tags.at(n);
        if (NoCache) {
            fresh.push_back(CanvasMakeChip(Canvas, font, tag, tag, chipHeight, HighlightWords));
            chips[size_t(n)] = &fresh.back();
        } else {
            // A tag listed twice in a new row arrives here twice; emplace then keeps the first
            // picture and answers its address, so both places point to the same entry.
            chips[size_t(n)] =
                &cache.Chips
                     .emplace(keyOf(tag), CanvasMakeChip(Canvas, font, tag, ShortenTagText(tag), chipHeight,
                                                         HighlightWords))
                     .first->second;
        }
    }
    CanvasDrawChipRow(Canvas, Rect, row, chips, RightAligned, total);
    // Stored only now that every pointer is set. NoCache rows must stay out, because their
    // pictures live in fresh and end with this call.
    if (!NoCache) cache.Rows.insert(rowKey, TCanvasChipRow{chips, total});
    return total;
}

void ClearTagsCache() {
    if (auto* cache = CanvasTagsCache()) {
        // Rows go first because they hold pointers into Chips; neither may survive without the
        // other.
        cache->Rows.clear();
        cache->Chips.clear();
    }
}

qsizetype TagsCacheCount() {
    auto* cache = CanvasTagsCache();
    // Counts single chip pictures, not remembered rows.
    return cache ? qsizetype(cache->Chips.size()) : 0;
}

int TextWidthOf(const QWidget* Window, const QFont& Font, const QString& Text) {
    const QFontMetrics fm(Font, const_cast<QWidget*>(Window));
    return fm.horizontalAdvance(Text);
}

// The height of one line of the font; Text is not examined, so line breaks in it add nothing.
int TextHeightOf(const QWidget* Window, const QFont& Font, const QString& Text) {
    Q_UNUSED(Text);
    const QFontMetrics fm(Font, const_cast<QWidget*>(Window));
    return fm.height();
}

int MaxTextWidth(QPainter& Canvas, const QStringList& Strings) {
    const QFontMetrics fm(Canvas.font(), Canvas.device());
    // The answer for an empty list.
    int best = 0;
    for (const QString& s : Strings)
        best = std::max(best, fm.horizontalAdvance(s));
    return best;
}

void DrawInitialsInDisc(QPainter& Canvas, const QRectF& Disc, const QString& Initials, QFont Font) {
    int pixels = std::max(1, int(std::lround(Disc.height() * 22.0 / 32.0)));
    // The smaller side, so the limit also holds when Disc is not square.
    const double diameter = std::min(Disc.width(), Disc.height());
    QRectF ink;
    for (;;) {
        Font.setPixelSize(pixels);
        ink = QFontMetricsF(Font).tightBoundingRect(Initials);
        // A box centred in a circle fits when its diagonal is no longer than the diameter; the
        // factor 0.86 leaves a margin. Empty initials have no ink and pass at once.
        const double diagonal = std::hypot(ink.width(), ink.height());
        if (pixels <= 1 || diagonal <= diameter * 0.86) break;
        // Text size scales about linearly; the loop catches hinting steps.
        pixels = std::max(1, std::min(pixels - 1, int(pixels * diameter * 0.86 / diagonal)));
    }
    Canvas.setFont(Font);
    // The ink, not the line box, is centred in the disc.
    Canvas.drawText(Disc.center() - ink.center(), Initials);
}
