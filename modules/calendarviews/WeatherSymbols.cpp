/*
 * Turns weather codes such as "rainshowers_day" into small painted icons and draws them, with a
 * temperature, into calendar captions. WeatherReadCode splits a code into sky, cloud, fog,
 * precipitation and thunder, and DrawWeatherSymbol layers one painter per part onto a transparent
 * image. A code's position in WeatherSymbolCodes is also its icon index: WeatherSymbolIndex looks
 * it up and WeatherIconList stores its images in the same order. The code lists, the look-up hash
 * and the icon lists are built on first use and then kept.
 */
#include "modules/calendarviews/WeatherSymbols.h"

#include "ui/foundation/ImageList.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <array>
#include <cmath>
#include <memory>

namespace {

// The bases that come in a day, a night and a polar-twilight form.
const char* const WeatherVariantBases[] = {
    "clearsky",           "fair",
    "heavyrainshowers",   "heavyrainshowersandthunder",
    "heavysleetshowers",  "heavysleetshowersandthunder",
    "heavysnowshowers",   "heavysnowshowersandthunder",
    "lightrainshowers",   "lightrainshowersandthunder",
    "lightsleetshowers",  "lightsnowshowers",
    "lightssleetshowersandthunder", "lightssnowshowersandthunder",
    "partlycloudy",       "rainshowers",
    "rainshowersandthunder", "sleetshowers",
    "sleetshowersandthunder", "snowshowers",
    "snowshowersandthunder",
};

// Gives the full codes in icon order: a base with variants takes three neighbouring places, the
// others one. The list starts with clearsky_day 0, clearsky_night 1, clearsky_polartwilight 2,
// cloudy 3, fair_day 4.
QStringList WeatherMakeSymbolCodes() {
    QStringList codes;
    const QStringList& bases = WeatherBaseCodes();
    // Relies on the order of WeatherBaseCodes: "dry" and "hail" sit at 41 and 42 and are left out,
    // so they have no icon index, though DrawWeatherSymbol can paint them. A base inserted ahead
    // of them needs a new bound here.
    for (int i = 0; i <= 40; ++i) {
        const QString& base = bases.at(i);
        bool variants = false;
        for (const char* v : WeatherVariantBases)
            if (base == QLatin1String(v)) variants = true;
        if (variants) {
            codes << base + QStringLiteral("_day") << base + QStringLiteral("_night")
                  << base + QStringLiteral("_polartwilight");
        } else {
            codes << base;
        }
    }
    // 21 bases with three forms and 20 with one make 83 codes, indices 0 to 82.
    return codes;
}

// What a code shows, read from its parts.
struct TWeatherParts {
    // Stays skNone where no sky shows, as with overcast or fog.
    enum TSky { skNone, skSun, skMoon, skTwilight } Sky = skNone;
    int Cloud = 0;     // 0 none, 1 small (fair), 2 half (partly cloudy, showers), 3 overcast
    bool Fog = false;
    // Also the number of marks WeatherPaintFall draws.
    int Intensity = 0; // precipitation drops: 0 none, 1 light, 2 normal, 3 heavy
    enum TFall { fNone, fRain, fSleet, fSnow } Fall = fNone;
    bool Thunder = false;
    // Tells an unknown code from a known one, since both start from the same defaults.
    bool Known = false;
};

// Splits at the first underscore, ignoring case. "heavysnowshowers_night" gives a moon, cloud 2,
// snow and intensity 3; an unknown base returns the defaults with Known false.
TWeatherParts WeatherReadCode(const QString& Code) {
    TWeatherParts p;
    const QString code = Code.toLower();
    const qsizetype bar = code.indexOf(u'_');
    const QString base = bar < 0 ? code : code.left(bar);
    const QString variant = bar < 0 ? QString() : code.mid(bar + 1);
    if (!WeatherBaseCodes().contains(base)) return p;
    p.Known = true;
    // A missing or unknown suffix counts as day, so "fair" alone shows the sun. Bases that don't
    // call this, such as "cloudy", ignore their suffix.
    const auto sky = [&] {
        if (variant == QLatin1String("night")) return TWeatherParts::skMoon;
        if (variant == QLatin1String("polartwilight")) return TWeatherParts::skTwilight;
        return TWeatherParts::skSun;
    };
    if (base == QLatin1String("clearsky")) {
        p.Sky = sky();
    } else if (base == QLatin1String("fair")) {
        p.Sky = sky();
        p.Cloud = 1;
    } else if (base == QLatin1String("partlycloudy")) {
        p.Sky = sky();
        p.Cloud = 2;
    } else if (base == QLatin1String("cloudy")) {
        p.Cloud = 3;
    } else if (base == QLatin1String("fog")) {
        p.Fog = true;
    } else if (base == QLatin1String("dry")) {
        p.Sky = TWeatherParts::skSun;
        p.Cloud = 1;
    } else if (base == QLatin1String("hail")) {
        // Hail has no mark of its own and appears as heavy sleet under an overcast sky.
        p.Cloud = 3;
        p.Fall = TWeatherParts::fSleet;
        p.Intensity = 3;
    } else {
        // Every base left here is a precipitation code. Showers let the sky body show beside a
        // half cloud; steady fall hides it under a full one.
        const bool showers = base.contains(QLatin1String("showers"));
        p.Cloud = 3;
        if (showers) {
            p.Sky = sky();
            p.Cloud = 2;
        }
        // The prefix test also covers the bases spelt "lightss…", which get one mark like the
        // other light ones.
        p.Intensity = base.startsWith(QLatin1String("light")) ? 1 : base.startsWith(QLatin1String("heavy")) ? 3 : 2;
        if (base.contains(QLatin1String("sleet"))) p.Fall = TWeatherParts::fSleet;
        else if (base.contains(QLatin1String("snow"))) p.Fall = TWeatherParts::fSnow;
        else p.Fall = TWeatherParts::fRain;
        p.Thunder = base.contains(QLatin1String("thunder"));
    }
    return p;
}

void WeatherPaintSun(QPainter& c, QPointF centre, double r, bool low) {
    c.save();
    const QColor sun(0xF5, 0xB0, 0x1E);
    // The pen width follows the radius but never drops below 1, so the rays stay visible in the
    // 12-pixel icons.
    c.setPen(QPen(sun, std::max(1.0, r * 0.22), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        if (low && std::sin(a) > 0.01) continue; // the rays below the horizon are hidden
        // A ray runs from 1.35 to 1.8 radii, so with r = 10 it starts 13.5 from the centre and
        // leaves a gap around the disc.
        c.drawLine(QPointF(centre.x() + std::cos(a) * r * 1.35, centre.y() - std::sin(a) * r * 1.35),
                   QPointF(centre.x() + std::cos(a) * r * 1.8, centre.y() - std::sin(a) * r * 1.8));
    }
    c.setPen(Qt::NoPen);
    c.setBrush(sun);
    if (low) {
        // Polar twilight: the sun half under the horizon.
        c.drawChord(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 0, 180 * 16);
        c.setPen(QPen(QColor(0x9A, 0x6A, 0x20), std::max(1.0, r * 0.18)));
        c.drawLine(QPointF(centre.x() - r * 1.8, centre.y()), QPointF(centre.x() + r * 1.8, centre.y()));
    } else {
        c.drawEllipse(centre, r, r);
    }
    c.restore();
}

// Cuts a smaller circle, shifted up and right, out of the disc. Subtracting paths rather than
// painting over the disc keeps the cut-out transparent.
void WeatherPaintMoon(QPainter& c, QPointF centre, double r) {
    QPainterPath disc;
    disc.addEllipse(centre, r, r);
    QPainterPath bite;
    bite.addEllipse(QPointF(centre.x() + r * 0.55, centre.y() - r * 0.35), r * 0.85, r * 0.85);
    c.save();
    c.setPen(Qt::NoPen);
    c.setBrush(QColor(0xB8, 0xC4, 0xD6));
    c.drawPath(disc.subtracted(bite));
    c.restore();
}

// Builds the cloud from three overlapping ellipses and a rectangle that fills the flat base
// between the outer two.
void WeatherPaintCloud(QPainter& c, const QRectF& box, bool dark) {
    QPainterPath cloud;
    const double w = box.width(), h = box.height();
    cloud.addEllipse(QRectF(box.left(), box.top() + h * 0.35, w * 0.45, h * 0.65));
    cloud.addEllipse(QRectF(box.left() + w * 0.2, box.top(), w * 0.5, h * 0.8));
    cloud.addEllipse(QRectF(box.left() + w * 0.5, box.top() + h * 0.2, w * 0.5, h * 0.8));
    cloud.addRect(QRectF(box.left() + w * 0.2, box.top() + h * 0.6, w * 0.6, h * 0.4));
    c.save();
    c.setPen(QPen(QColor(0x70, 0x78, 0x84), std::max(0.8, w / 24)));
    c.setBrush(dark ? QColor(0xA0, 0xA8, 0xB4) : QColor(0xE4, 0xE8, 0xEE));
    // Merges the shapes into one outline; otherwise the pen would also trace the inner edges, and
    // the path's default odd-even fill would leave holes where two shapes overlap.
    c.drawPath(cloud.simplified());
    c.restore();
}

void WeatherPaintFall(QPainter& c, const QRectF& area, const TWeatherParts& p) {
    const int count = p.Intensity;
    if (count <= 0 || p.Fall == TWeatherParts::fNone) return;
    c.save();
    // Dividing by count + 1 leaves equal margins at both ends: three marks in a width of 40 stand
    // at 10, 20 and 30.
    const double step = area.width() / (count + 1);
    for (int i = 0; i < count; ++i) {
        const double x = area.left() + step * (i + 1);
        // Sleet alternates drops and flakes.
        const bool flake = p.Fall == TWeatherParts::fSnow || (p.Fall == TWeatherParts::fSleet && i % 2 == 1);
        // Light sleet has only mark 0 and so shows a single drop, just like light rain; heavy
        // sleet shows drop, flake, drop.
        if (flake) {
            const double r = std::max(1.0, area.height() * 0.28);
            const QPointF m(x, area.top() + area.height() * 0.5);
            c.setPen(QPen(QColor(0x6A, 0x9F, 0xD8), std::max(0.8, r * 0.4), Qt::SolidLine, Qt::RoundCap));
            // Three strokes through the centre, 60 degrees apart, give a flake with six arms.
            for (int k = 0; k < 3; ++k) {
                const double a = k * M_PI / 3;
                c.drawLine(QPointF(m.x() - std::cos(a) * r, m.y() - std::sin(a) * r),
                           QPointF(m.x() + std::cos(a) * r, m.y() + std::sin(a) * r));
            }
        } else {
            c.setPen(QPen(QColor(0x2E, 0x7B, 0xD6), std::max(1.0, area.width() / 12), Qt::SolidLine, Qt::RoundCap));
            c.drawLine(QPointF(x + area.height() * 0.15, area.top()),
                       QPointF(x - area.height() * 0.15, area.bottom()));
        }
    }
    c.restore();
}

void WeatherPaintThunder(QPainter& c, const QRectF& area) {
    QPolygonF bolt;
    const double w = area.width(), h = area.height();
    // The points are fractions of the area, running down the left side to the tip at the bottom
    // and back up the right; drawPolygon closes the shape.
    bolt << QPointF(area.left() + w * 0.55, area.top()) << QPointF(area.left() + w * 0.2, area.top() + h * 0.55)
         << QPointF(area.left() + w * 0.48, area.top() + h * 0.55) << QPointF(area.left() + w * 0.3, area.bottom())
         << QPointF(area.left() + w * 0.85, area.top() + h * 0.4) << QPointF(area.left() + w * 0.57, area.top() + h * 0.4)
         << QPointF(area.left() + w * 0.8, area.top());
    c.save();
    c.setPen(QPen(QColor(0xB0, 0x80, 0x00), 0.6));
    c.setBrush(QColor(0xFF, 0xD0, 0x20));
    c.drawPolygon(bolt);
    c.restore();
}

void WeatherPaintFog(QPainter& c, double s) {
    c.save();
    c.setPen(QPen(QColor(0x8C, 0x94, 0xA0), std::max(1.0, s / 10), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) {
        // The four lines lie at 0.25, 0.42, 0.59 and 0.76 of the size, with every second one
        // shorter. At size 20 that is 5, 8.4, 11.8 and 15.2.
        const double y = s * (0.25 + 0.17 * i);
        const double indent = (i % 2) ? s * 0.18 : s * 0.08;
        c.drawLine(QPointF(indent, y), QPointF(s - indent, y));
    }
    c.restore();
}

} // namespace

// Serves both as the set of bases WeatherReadCode accepts and as the source of the icon order, so
// reordering entries moves the icon indices.
const QStringList& WeatherBaseCodes() {
    static const QStringList codes = {
        QStringLiteral("clearsky"),
        QStringLiteral("cloudy"),
        QStringLiteral("fair"),
        QStringLiteral("fog"),
        QStringLiteral("heavyrain"),
        QStringLiteral("heavyrainandthunder"),
        QStringLiteral("heavyrainshowers"),
        QStringLiteral("heavyrainshowersandthunder"),
        QStringLiteral("heavysleet"),
        QStringLiteral("heavysleetandthunder"),
        QStringLiteral("heavysleetshowers"),
        QStringLiteral("heavysleetshowersandthunder"),
        QStringLiteral("heavysnow"),
        QStringLiteral("heavysnowandthunder"),
        QStringLiteral("heavysnowshowers"),
        QStringLiteral("heavysnowshowersandthunder"),
        QStringLiteral("lightrain"),
        QStringLiteral("lightrainandthunder"),
        QStringLiteral("lightrainshowers"),
        QStringLiteral("lightrainshowersandthunder"),
        QStringLiteral("lightsleet"),
        QStringLiteral("lightsleetandthunder"),
        QStringLiteral("lightsleetshowers"),
        QStringLiteral("lightsnow"),
        QStringLiteral("lightsnowandthunder"),
        QStringLiteral("lightsnowshowers"),
        QStringLiteral("lightssleetshowersandthunder"),
        QStringLiteral("lightssnowshowersandthunder"),
        QStringLiteral("partlycloudy"),
        QStringLiteral("rain"),
        QStringLiteral("rainandthunder"),
        QStringLiteral("rainshowers"),
        QStringLiteral("rainshowersandthunder"),
        QStringLiteral("sleet"),
        QStringLiteral("sleetandthunder"),
        QStringLiteral("sleetshowers"),
        QStringLiteral("sleetshowersandthunder"),
        QStringLiteral("snow"),
        QStringLiteral("snowandthunder"),
        QStringLiteral("snowshowers"),
        QStringLiteral("snowshowersandthunder"),
        QStringLiteral("dry"),
        QStringLiteral("hail"),
    };
    return codes;
}

const QStringList& WeatherSymbolCodes() {
    static const QStringList codes = WeatherMakeSymbolCodes();
    return codes;
}

// Returns the icon index, or -1 for an empty or unlisted code. A base with variants needs its
// suffix here: "clearsky" gives -1, although WeatherReadCode reads it as day.
int WeatherSymbolIndex(const QString& Code) {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        const QStringList& codes = WeatherSymbolCodes();
        for (int i = 0; i < codes.size(); ++i)
            h.insert(codes.at(i), i);
        return h;
    }();
    if (Code.isEmpty()) return -1;
    const auto it = index.constFind(Code);
    if (it != index.constEnd()) return it.value();
    // Lower-cases only after the exact look-up fails, so "FOG" still finds 7 while codes in the
    // usual spelling skip the conversion.
    return index.value(Code.toLower(), -1);
}

QImage DrawWeatherSymbol(const QString& Code, int Size) {
    QImage image(Size, Size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const TWeatherParts p = WeatherReadCode(Code);
    // An unknown code yields a fully transparent image of the asked size; a size of 0 or less
    // yields a null image, on which no painter may be opened.
    if (!p.Known || Size <= 0) return image;
    QPainter c(&image);
    c.setRenderHint(QPainter::Antialiasing);
    const double s = Size;
    // Fog stands alone, without sky or cloud.
    if (p.Fog) {
        WeatherPaintFog(c, s);
        return image;
    }
    const bool fall = p.Fall != TWeatherParts::fNone;
    // The sky body sits top left when a cloud shares the picture.
    const double r = p.Cloud == 0 ? s * 0.24 : s * 0.17;
    const QPointF centre = p.Cloud == 0 ? QPointF(s / 2, s / 2) : QPointF(s * 0.34, s * 0.3);
    // The sky comes before the cloud, which then covers part of it.
    if (p.Sky == TWeatherParts::skSun) WeatherPaintSun(c, centre, r, false);
    else if (p.Sky == TWeatherParts::skTwilight) WeatherPaintSun(c, centre + QPointF(0, r * 0.5), r, true);
    else if (p.Sky == TWeatherParts::skMoon) WeatherPaintMoon(c, centre, r * 1.25);
    // The cloud moves up when something hangs below it: at size 20 its bottom is at 13.2 instead
    // of 17.2, and the fall area takes 14 to 19.6.
    const double cloudBottom = fall || p.Thunder ? s * 0.66 : s * 0.86;
    if (p.Cloud == 1) {
        WeatherPaintCloud(c, QRectF(s * 0.42, cloudBottom - s * 0.34, s * 0.54, s * 0.34), false);
    } else if (p.Cloud == 2) {
        WeatherPaintCloud(c, QRectF(s * 0.22, cloudBottom - s * 0.44, s * 0.74, s * 0.44), false);
    } else if (p.Cloud == 3) {
        // Only the overcast cloud turns dark, and only with precipitation or thunder.
        WeatherPaintCloud(c, QRectF(s * 0.06, cloudBottom - s * 0.56, s * 0.88, s * 0.56), fall || p.Thunder);
    }
    if (fall) WeatherPaintFall(c, QRectF(s * 0.12, cloudBottom + s * 0.04, s * 0.62, s * 0.28), p);
    // Painted last and started above the cloud's lower edge, so the bolt seems to come out of the
    // cloud. At size 20 it spans 10.8 to 20, the image's bottom edge.
    if (p.Thunder) WeatherPaintThunder(c, QRectF(s * 0.55, cloudBottom - s * 0.12, s * 0.4, s * 0.46));
    return image;
}

// Keeps one list each for 12, 16 and 20 pixels; any other size gets the 16-pixel list. The list is
// filled on its first request, and the returned reference stays valid because the list is never
// replaced.
TImageList& WeatherIconList(int Size) {
    static std::array<std::unique_ptr<TImageList>, 3> lists;
    const int slot = Size == 12 ? 0 : Size == 20 ? 2 : 1;
    const int size = slot == 0 ? 12 : slot == 2 ? 20 : 16;
    if (!lists[slot]) {
        static const char* const names[] = {"WeatherIcons12IL", "WeatherIcons16IL", "WeatherIcons20IL"};
        lists[slot] = std::make_unique<TImageList>(nullptr, QString::fromLatin1(names[slot]), size, size);
        std::vector<QImage> images;
        // Walks the codes in index order, so image i belongs to the code for which
        // WeatherSymbolIndex returns i.
        for (const QString& code : WeatherSymbolCodes())
            images.push_back(DrawWeatherSymbol(code, size));
        lists[slot]->SetImages(size, size, std::move(images));
    }
    return *lists[slot];
}

// Draws the icon and the temperature at the side the kind calls for, and trims Rect to what is
// left for the caller's own text. Without an icon nothing is drawn, Rect stays as it was and
// IconRect comes back null.
void DrawWeatherCaption(TWeatherCaptionKind Kind, QPainter& Canvas, QRect& Rect, QRect& IconRect, int Index,
                        const QString& Temperature, const QColor& TextColor, double Scale) {
    IconRect = QRect();
    // Scales a gap and rounds halves up: at Scale 1.25, px(2) is 2.5 and becomes 3. The icon sizes
    // don't go through it.
    const auto px = [Scale](int v) { return int(std::lround(v * Scale)); };
    const int size = Kind == TWeatherCaptionKind::Month ? 16 : Kind == TWeatherCaptionKind::Year ? 12 : 20;
    const QPixmap icon = WeatherIconList(size).Pixmap(Index);
    if (icon.isNull()) return;
    switch (Kind) {
    case TWeatherCaptionKind::Month:
        IconRect = QRect(Rect.left(), Rect.top(), size, size);
        // QRect::right() is the last pixel inside, hence the + 1: an icon at 0 with size 16 ends
        // at 15, and Rect then starts at 16.
        Rect.setLeft(IconRect.right() + 1);
        break;
    case TWeatherCaptionKind::WeekAgenda:
        IconRect = QRect(Rect.left() + px(2), Rect.top() + px(2), size, size);
        Rect.setLeft(IconRect.right() + 1);
        break;
    case TWeatherCaptionKind::Day:
        // Set from the right edge. With Rect.right() 99 and Scale 1, the icon starts at 100 - 4 -
        // 20 = 76 and Rect then ends at 73, two pixels clear of it.
        IconRect = QRect(Rect.right() + 1 - px(4) - size, Rect.top() + 3, size, size);
        Rect.setRight(IconRect.left() - px(2) - 1);
        break;
    case TWeatherCaptionKind::Year:
        IconRect = QRect(Rect.right() + 1 - px(3) - size, Rect.top() + px(3), size, size);
        Rect.setRight(IconRect.left() - 1);
        break;
    }
    Canvas.drawPixmap(IconRect.topLeft(), icon);
    // A year caption has room for the icon only; its empty case in the switch below just completes
    // the enumeration.
    if (Temperature.isEmpty() || Kind == TWeatherCaptionKind::Year) return;
    // Kept so the caller gets its pen back after the text.
    const QPen pen = Canvas.pen();
    Canvas.setPen(TextColor);
    // Measures with the font already set on Canvas, so the caller chooses it before the call.
    const QFontMetrics fm = Canvas.fontMetrics();
    const int w = fm.horizontalAdvance(Temperature);
    QRect text;
    switch (Kind) {
    case TWeatherCaptionKind::Month:
        text = QRect(IconRect.right() + 1 + 2, IconRect.top() - 2, w, fm.height());
        Rect.setLeft(text.right() + 1);
        break;
    case TWeatherCaptionKind::WeekAgenda:
        text = QRect(IconRect.right() + 1 + 4, IconRect.top() + 3, w, fm.height());
        Rect.setLeft(text.right() + 1);
        break;
    case TWeatherCaptionKind::Day:
        // Here the text stands left of the icon. With the icon at 76 and a width of 18, it covers
        // 57 to 74, and Rect is cut again to end at 56.
        text = QRect(IconRect.left() - w - 1, IconRect.top() + 4, w, fm.height());
        Rect.setRight(text.left() - 1);
        break;
    case TWeatherCaptionKind::Year:
        break;
    }
    Canvas.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Temperature);
    Canvas.setPen(pen);
}
