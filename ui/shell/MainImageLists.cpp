/*
 * Builds the application's icon lists from tables that give each picture an index and a source: a
 * picture of the icon theme, a glyph drawn here with QPainter, or one over the other.
 * BuildMainImageLists goes through the list definitions, renders every row at that list's side
 * length and hands the pictures to a TImageList made for the owner. RegisterMainImageLists finds
 * those lists again among the owner's children by name and publishes them through
 * SetMainImageList, so building has to come first and with the same owner. ReleaseMainImageLists
 * takes them back. MainImageListPictures reads just the tables and needs no list to be built.
 */
#include "ui/shell/MainImageLists.h"

#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QString>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <vector>

namespace {

// The glyphs this unit draws itself.
enum class TMainGlyph {
    Theme,       // the icon theme's picture of Theme
    Remove,      // a grey cross
    DeletedMark, // a red cross
    Star,        // a gold star
    StarOutline, // the star's outline
    PriorityUp,  // Level red chevrons up
    PriorityDown, // Level blue chevrons down
    PriorityMark, // the priority column's exclamation mark
    Flag,        // a red follow-up flag
    FlagOutline, // the flag's outline
    Check,       // a green tick
    Pin,         // a pushed-in pin
    MapMarker,   // a map's place marker
    Swatches,    // three colour squares
    TriangleRight,
    TriangleDown,
    TriangleDownHot,
    TriangleUp,
    StepArrow,   // the blue arrow before the current step
    RepeatBadge, // Theme's picture with a small repeat mark in its corner
};

// One row of a picture table. Index alone decides the place in the finished list, so rows may
// stand in any order and numbers may be left out.
struct TMainImage {
    int Index;
    TMainGlyph Glyph;
    // Read for the Theme and RepeatBadge glyphs only; the drawn glyphs leave it null.
    const char* Theme = nullptr;
    // How many chevrons a priority glyph stacks. MILGlyph clamps it to 1 to 3, so a row that
    // leaves it at 0 would still get one chevron.
    int Level = 0;
};

using MILG = TMainGlyph;

// Item kinds, access, priorities and the states of list rows.
const std::vector<TMainImage>& MILTableImages() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The numbers 17 to 19, 37 and 46 have no row and become transparent pictures in a list
    // of 55. Both TableIL and Table14IL are drawn from this table, so a change here shows at 16
    // and at 14 pixels.
    static const std::vector<TMainImage> images = {
        {0, MILG::Theme, "mail-attachment"},         // attachments column header
        {1, MILG::Theme, "changes-prevent"},         // private
        {2, MILG::Theme, "emblem-readonly"},         // read-only
        {3, MILG::Theme, "system-lock-screen"},      // private, status read-only
        {4, MILG::Theme, "text-x-generic"},          // item kind column header
        {5, MILG::PriorityMark},                     // priority column header
        {6, MILG::Theme, "media-playlist-repeat"},   // repeat column header
        {7, MILG::Theme, "view-refresh"},            // changed occurrence of a series
        {8, MILG::PriorityUp, nullptr, 3},           // priorities +3 to -3
        {9, MILG::PriorityUp, nullptr, 2},
        {10, MILG::PriorityUp, nullptr, 1},
        {11, MILG::PriorityDown, nullptr, 1},
        {12, MILG::PriorityDown, nullptr, 2},
        {13, MILG::PriorityDown, nullptr, 3},
        {14, MILG::Theme, "preferences-system-notifications"}, // reminder column header
        {15, MILG::Theme, "emblem-shared"},          // status read-only
        {16, MILG::Theme, "emblem-unreadable"},      // holds a read-only child
        {20, MILG::Theme, "user-trash"},             // all modules / trash
        {21, MILG::Theme, "x-office-calendar"},      // event
        {22, MILG::Theme, "task-due"},               // to-do
        {23, MILG::Theme, "accessories-text-editor"}, // note
        {24, MILG::Theme, "avatar-default"},         // contact
        {25, MILG::Theme, "emblem-mail"},            // message
        {26, MILG::Theme, "dialog-password"},        // password entry
        {27, MILG::Theme, "edit-delete"},            // delete
        {28, MILG::RepeatBadge, "x-office-calendar"}, // repeating event
        {29, MILG::RepeatBadge, "task-due"},         // repeating to-do
        {30, MILG::Theme, "system-users"},           // contact group
        {31, MILG::Theme, "mail-read"},              // read state column header
        {32, MILG::StarOutline},                     // favourite star on hover
        {33, MILG::Theme, "mail-attachment"},        // attachments
        {34, MILG::Theme, "changes-prevent"},        // private
        {35, MILG::Theme, "media-playlist-repeat"},  // repeats
        {36, MILG::Theme, "preferences-system-notifications"}, // reminder
        {38, MILG::Theme, "emblem-readonly"},        // read-only calendar or category
        {39, MILG::StarOutline},                     // message not starred
        {40, MILG::Star},                            // favourite, starred
        {41, MILG::Theme, "insert-link"},            // anchor
        {42, MILG::Theme, "media-playlist-repeat-song-symbolic"}, // a series of one
        {43, MILG::FlagOutline},                     // no follow-up
        {44, MILG::Flag},                            // open follow-up
        {45, MILG::Check},                           // completed follow-up
        {47, MILG::Theme, "accessories-text-editor"}, // notes section
        {48, MILG::Theme, "task-due"},               // to-do section
        {49, MILG::Theme, "mark-location"},          // location
        {50, MILG::Theme, "view-pin-symbolic"},      // not pinned
        {51, MILG::Pin},                             // pinned
        {52, MILG::Theme, "folder"},                 // move to a folder
        {53, MILG::Theme, "mail-unread"},            // unread
        {54, MILG::Theme, "mail-mark-junk"},         // spam
    };
    return images;
}

// The drop overlays over editors and attachment views.
const std::vector<TMainImage>& MILDropImages() {
    static const std::vector<TMainImage> images = {
        {0, MILG::Theme, "insert-text"},     // into the text
        {1, MILG::Theme, "mail-attachment"}, // as an attachment
        {2, MILG::Theme, "insert-link"},     // as a link
    };
    return images;
}

// The buttons beside contact fields.
const std::vector<TMainImage>& MILPhoneButtonImages() {
    // With index 1 as the only row the list still gets two pictures, a transparent one at 0 and
    // the marker at 1.
    static const std::vector<TMainImage> images = {
        {1, MILG::MapMarker}, // map of an address
    };
    return images;
}

// Toolbar and panel buttons.
const std::vector<TMainImage>& MILButtonImages() {
    // The highest index is 83, so the list holds 84 pictures, with transparent ones at the numbers
    // that have no row.
    static const std::vector<TMainImage> images = {
        {0, MILG::Remove},                           // remove a chip or row
        {2, MILG::DeletedMark},                      // deleted, over a kind image
        {11, MILG::Theme, "edit-find"},              // filter
        {14, MILG::Theme, "mail-replied"},           // replied
        {16, MILG::Theme, "mail-forward"},           // forwarded
        {20, MILG::Theme, "user-trash"},             // trash tab
        {22, MILG::Theme, "avatar-default"},         // person
        {23, MILG::Theme, "x-office-calendar"},      // events tab
        {24, MILG::Theme, "task-due"},               // to-dos tab
        {25, MILG::Theme, "accessories-text-editor"}, // notes tab
        {26, MILG::Theme, "x-office-address-book"},  // contacts tab
        {27, MILG::Theme, "emblem-mail"},            // mail tab
        {28, MILG::Theme, "dialog-password"},        // passwords tab
        {30, MILG::Theme, "view-pin-symbolic"},      // pin
        {32, MILG::StarOutline},                     // not starred
        {36, MILG::Theme, "emblem-system"},          // options
        {39, MILG::Pin},                             // pinned; the panel over the module
        {43, MILG::Theme, "document-save"},          // save
        {45, MILG::Theme, "view-list-symbolic"},     // attachments as a list
        {48, MILG::Theme, "network-transmit-receive"}, // online
        {49, MILG::Theme, "network-offline"},        // needs a connection, offline
        {50, MILG::Theme, "go-previous"},            // back through the history
        {51, MILG::Theme, "go-next"},                // forward through the history
        {54, MILG::Theme, "network-offline"},        // offline
        {55, MILG::Theme, "document-new"},           // new item
        {56, MILG::Theme, "list-add"},               // add
        {57, MILG::Star},                            // favourites, starred
        {58, MILG::Theme, "package-x-generic"},      // archive
        {70, MILG::Theme, "preferences-system-notifications"}, // reminders
        {71, MILG::Theme, "text-x-generic"},         // all notes
        {72, MILG::Theme, "document-edit-symbolic"}, // recently modified
        {73, MILG::Theme, "document-open-recent"},   // recently viewed
        {74, MILG::Theme, "preferences-desktop-locale"}, // translation
        {77, MILG::Theme, "preferences-system"},     // layout
        {80, MILG::Theme, "contact-new"},            // an address of no contact
        {81, MILG::Theme, "avatar-default"},         // an address of a contact
        {82, MILG::Theme, "edit-find-symbolic"},     // a filter in force
        {83, MILG::Theme, "bookmark-new"},           // tags that do not fit
    };
    return images;
}

// The built-in note icons, in the order of their ids 0 to 72.
const char* const MILNoteIconNames[] = {
    "text-x-generic", "accessories-text-editor", "x-office-document", "x-office-spreadsheet",
    "x-office-presentation", "x-office-drawing", "x-office-calendar", "x-office-address-book", "folder",
    "folder-documents", "folder-music", "folder-pictures", "folder-videos", "folder-download", "folder-templates",
    "folder-remote", "user-home", "user-desktop", "user-bookmarks", "user-trash", "starred", "emblem-favorite",
    "emblem-important", "emblem-urgent", "emblem-mail", "emblem-web", "emblem-photos", "emblem-package",
    "emblem-system", "emblem-shared", "dialog-information", "dialog-warning", "dialog-question", "dialog-password",
    "help-browser", "help-faq", "mail-unread", "mail-attachment", "mail-send", "web-browser", "network-server",
    "network-workgroup", "computer", "phone", "camera-photo", "camera-video", "audio-x-generic",
    "video-x-generic", "image-x-generic", "printer", "media-floppy", "drive-harddisk", "input-keyboard",
    "input-mouse", "input-gaming", "accessories-calculator", "accessories-dictionary", "utilities-terminal",
    "system-users", "avatar-default", "appointment-new", "task-due", "security-high", "system-lock-screen",
    "preferences-desktop-theme", "face-smile", "face-cool", "face-sad", "trophy-gold", "applications-games",
    "applications-science", "mark-location", "insert-link",
};
// The position in the array is the icon's id, so inserting or removing a name would shift the ids
// after it. The assertion stops a build when the count changes; the order has to be kept by hand.
static_assert(std::size(MILNoteIconNames) == 73);

// Export icons, 12 by 12.
const std::vector<TMainImage>& MILExportImages() {
    // The numbers 3, 4 and 15 to 17 have no row and come out transparent.
    static const std::vector<TMainImage> images = {
        {0, MILG::Theme, "text-x-generic"},          // kind header
        {1, MILG::PriorityMark},                     // priority header
        {2, MILG::Swatches},                         // category header
        {5, MILG::Theme, "mail-attachment"},         // attachment
        {6, MILG::Theme, "mail-attachment"},         // attachment header
        {7, MILG::Theme, "changes-prevent"},         // private header
        {8, MILG::PriorityUp, nullptr, 3},
        {9, MILG::PriorityUp, nullptr, 2},
        {10, MILG::PriorityUp, nullptr, 1},
        {11, MILG::PriorityDown, nullptr, 1},
        {12, MILG::PriorityDown, nullptr, 2},
        {13, MILG::PriorityDown, nullptr, 3},
        {14, MILG::Theme, "changes-prevent"},        // private
        {18, MILG::Theme, "task-due"},               // to-do
        {19, MILG::Theme, "preferences-system-notifications"}, // reminder
        {20, MILG::Theme, "media-playlist-repeat"},  // repeating occurrence
        {21, MILG::Theme, "preferences-system-notifications"}, // reminder header
        {22, MILG::Theme, "media-playlist-repeat"},  // repeat header
    };
    return images;
}

// Export icons, 8 by 8. The three partial completion steps have separate indices but share one
// glyph, so they look alike.
const std::vector<TMainImage>& MILExport8Images() {
    static const std::vector<TMainImage> images = {
        {0, MILG::Theme, "preferences-system-notifications"}, // reminder
        {1, MILG::Theme, "media-playlist-repeat"},             // repeats
        {2, MILG::Remove},                                     // completion 0-24 %
        {3, MILG::PriorityMark},                               // 25-49 %
        {4, MILG::PriorityMark},                               // 50-74 %
        {5, MILG::PriorityMark},                               // 75-99 %
        {6, MILG::Check},                                      // completed
    };
    return images;
}

const std::vector<TMainImage>& MILSortGlyphImages() {
    static const std::vector<TMainImage> images = {{0, MILG::TriangleUp}, {1, MILG::TriangleDown}};
    return images;
}

// Collapsed, expanded; 2 and 3 for the trees that take four pictures
// (expanded, expanded under the mouse).
const std::vector<TMainImage>& MILTreeArrowImages() {
    static const std::vector<TMainImage> images = {
        {0, MILG::TriangleRight}, {1, MILG::TriangleDown}, {2, MILG::TriangleDown}, {3, MILG::TriangleDownHot}};
    return images;
}

const std::vector<TMainImage>& MILStepArrowImages() {
    static const std::vector<TMainImage> images = {{0, MILG::StepArrow}};
    return images;
}

// Makes the rows from the name array on each call, with the array position as index. It returns a
// vector by value and so fits TMainListDef::Images directly, without MILCopy. The rows point at
// string literals, which outlive every copy.
std::vector<TMainImage> MILNoteImages() {
    std::vector<TMainImage> images;
    for (int i = 0; i < int(std::size(MILNoteIconNames)); ++i) images.push_back({i, MILG::Theme, MILNoteIconNames[i]});
    return images;
}

// --- Drawing ----------------------------------------------------------------------------------

QImage MILBlank(int Side) {
    // Premultiplied alpha is a format QPainter composites quickly; BuildMainImageLists converts
    // the finished picture afterwards.
    QImage image(Side, Side, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves new pixels uninitialised, so without the fill the parts no glyph covers would
    // show random data.
    image.fill(Qt::transparent);
    return image;
}

// Fits the theme's picture into a transparent square of exactly Side pixels, whatever size the
// pixmap comes in. A null pixmap draws nothing and leaves the square transparent.
QImage MILTheme(const char* Name, int Side) {
    const QString name = QString::fromLatin1(Name);
    const QPixmap pixmap = ProgramIconPixmap(ProgramIcon(name, name), Side);
    QImage image = MILBlank(Side);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Keeps the proportions and centres the result. A 32 by 16 pixmap with Side 16 becomes 16 by 8
    // and is drawn at x 0, y 4.
    const QSize size = pixmap.size().scaled(Side, Side, Qt::KeepAspectRatio);
    p.drawPixmap(QRect((Side - size.width()) / 2, (Side - size.height()) / 2, size.width(), size.height()), pixmap);
    return image;
}

// Makes a closed five-pointed star from ten points, taking the outer and the inner radius in turn.
// Star and StarOutline share it, so the filled and the empty star cover each other exactly.
QPainterPath MILStarPath(double Side) {
    QPainterPath path;
    // With Side 16 the centre is 8, the tips lie 7.52 from it and the notches about 3.38.
    const double c = Side / 2.0, outer = Side * 0.47, inner = outer * 0.45;
    for (int k = 0; k < 10; ++k) {
        const double r = k % 2 == 0 ? outer : inner;
        // Starts at minus 90 degrees, which is straight up because y grows downwards, and goes on
        // in steps of 36 degrees.
        const double a = -std::numbers::pi / 2 + k * std::numbers::pi / 5;
        // The top tip reaches the full outer radius but the two lower tips only about 0.81 of it,
        // so the star is moved down by 4 % of the side to look centred. With Side 16 it spans
        // about 1.1 to 14.7 in height.
        const QPointF pt(c + r * std::cos(a), c + 0.04 * Side + r * std::sin(a));
        if (k == 0) path.moveTo(pt);
        else path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Fills without an outline, so the shape ends exactly at the given points. The pen and brush set
// here stay on the painter, so whatever is drawn after it must set its own.
void MILTriangle(QPainter& p, const QPolygonF& Points, const QColor& Color) {
    p.setPen(Qt::NoPen);
    p.setBrush(Color);
    p.drawPolygon(Points);
}

// Draws Level open chevrons below each other, the whole stack centred in height. Level must be at
// least 1, which MILGlyph ensures.
void MILChevrons(QPainter& p, double s, int Level, bool Up) {
    const QColor color = Up ? QColor(0xD0, 0x2E, 0x2E) : QColor(0x2E, 0x6E, 0xD0);
    // The line scales with the side but never gets thinner than 1.5: it is 2 wide at side 16 and
    // 1.5 at side 12.
    p.setPen(QPen(color, std::max(1.5, s / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const double step = s * 0.22;
    const double height = s * 0.22;
    // The first chevron takes its full height and each further one adds a step. With s 16 and
    // Level 3 the total is 3.52 + 2 * 3.52 = 10.56, so y starts at 2.72 and the last chevron ends
    // at 13.28.
    const double total = height + step * (Level - 1);
    double y = (s - total) / 2.0;
    for (int k = 0; k < Level; ++k, y += step) {
        QPolygonF v;
        // As y grows downwards, an upward chevron has its middle point at y and its ends below, a
        // downward one the reverse. Both fill the same band, so y advances alike for either
        // direction.
        if (Up) v << QPointF(s * 0.2, y + height) << QPointF(s * 0.5, y) << QPointF(s * 0.8, y + height);
        else v << QPointF(s * 0.2, y) << QPointF(s * 0.5, y + height) << QPointF(s * 0.8, y);
        p.drawPolyline(v);
    }
}

// Draws the pole and a triangular cloth. Filled changes colour and brush but no coordinate, so the
// picture does not jump when a follow-up is set or cleared.
void MILFlag(QPainter& p, double s, bool Filled) {
    const QColor color = Filled ? QColor(0xD8, 0x2A, 0x2A) : QColor(0x80, 0x80, 0x80);
    p.setPen(QPen(color, std::max(1.0, s / 12.0)));
    p.drawLine(QPointF(s * 0.25, s * 0.1), QPointF(s * 0.25, s * 0.92));
    QPolygonF cloth;
    cloth << QPointF(s * 0.25, s * 0.12) << QPointF(s * 0.82, s * 0.3) << QPointF(s * 0.25, s * 0.52);
    p.setBrush(Filled ? QBrush(color) : QBrush(Qt::NoBrush));
    p.drawPolygon(cloth);
}

// Renders one row to a Side by Side picture. Theme rows return at once; RepeatBadge starts from
// the theme's picture and paints over it, and all other glyphs start from a transparent square.
QImage MILGlyph(const TMainImage& Entry, int Side) {
    if (Entry.Glyph == MILG::Theme) return MILTheme(Entry.Theme, Side);
    QImage image = Entry.Glyph == MILG::RepeatBadge ? MILTheme(Entry.Theme, Side) : MILBlank(Side);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are given as fractions of the side, so the same code serves lists from 8 to 24
    // pixels. Most pen widths have a lower limit to keep lines visible in the small ones.
    const double s = Side;
    const QColor grey(0x70, 0x70, 0x70);
    switch (Entry.Glyph) {
    // Already handled by the early return. The label keeps every enumerator listed, and without a
    // default a compiler can warn when a new glyph has no case.
    case MILG::Theme:
        break;
    case MILG::Remove:
    case MILG::DeletedMark: {
        const QColor color = Entry.Glyph == MILG::Remove ? grey : QColor(0xD8, 0x2A, 0x2A);
        // At side 16 the line is about 2.3 wide; at side 8 it would be 1.14 and is raised to 1.5.
        p.setPen(QPen(color, std::max(1.5, s / 7.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(s * 0.25, s * 0.25), QPointF(s * 0.75, s * 0.75));
        p.drawLine(QPointF(s * 0.75, s * 0.25), QPointF(s * 0.25, s * 0.75));
        break;
    }
    case MILG::Star:
        p.setPen(QPen(QColor(0xC8, 0x8A, 0x00), 1));
        p.setBrush(QColor(0xF5, 0xB8, 0x1C));
        p.drawPath(MILStarPath(s));
        break;
    case MILG::StarOutline:
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(MILStarPath(s));
        break;
    case MILG::PriorityUp:
    case MILG::PriorityDown:
        // Keeps Level in the range MILChevrons can centre and fit into the square.
        MILChevrons(p, s, std::clamp(Entry.Level, 1, 3), Entry.Glyph == MILG::PriorityUp);
        break;
    case MILG::PriorityMark:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x2E, 0x2E));
        // The bar ends at 0.65 of the side and the dot starts at 0.72, which leaves a gap of about
        // half a pixel even at side 8.
        p.drawRoundedRect(QRectF(s * 0.4, s * 0.1, s * 0.2, s * 0.55), s * 0.08, s * 0.08);
        p.drawEllipse(QRectF(s * 0.39, s * 0.72, s * 0.22, s * 0.22));
        break;
    case MILG::Flag:
    case MILG::FlagOutline:
        MILFlag(p, s, Entry.Glyph == MILG::Flag);
        break;
    case MILG::Check: {
        p.setPen(QPen(QColor(0x2E, 0x9E, 0x3E), std::max(1.5, s / 7.0), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        QPolygonF tick;
        tick << QPointF(s * 0.18, s * 0.52) << QPointF(s * 0.42, s * 0.76) << QPointF(s * 0.84, s * 0.26);
        p.drawPolyline(tick);
        break;
    }
    case MILG::Pin:
        p.setPen(QPen(grey, std::max(1.0, s / 10.0), Qt::SolidLine, Qt::RoundCap));
        // The needle comes before the head: it starts at 0.5 of the side while the head reaches
        // down to 0.55, so the head covers its upper end.
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.95));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD8, 0x2A, 0x2A));
        p.drawEllipse(QRectF(s * 0.22, s * 0.05, s * 0.56, s * 0.5));
        break;
    case MILG::MapMarker: {
        // A drop standing on its point, with a hole in its round head.
        const QPointF tip(s * 0.5, s * 0.95);
        // The circle's centre is at 0.5, 0.36 of the side, the point the white hole below also
        // uses.
        const QRectF head(s * 0.2, s * 0.06, s * 0.6, s * 0.6);
        QPainterPath marker;
        marker.moveTo(tip);
        marker.lineTo(QPointF(s * 0.23, s * 0.48));
        // Angles count counter-clockwise from three o'clock, so a negative sweep runs clockwise.
        // The arc starts at the lower left at 210 degrees, passes over the top and ends at the
        // lower right at minus 30; closing the path then draws the right flank to the tip.
        marker.arcTo(head, 210, -240);
        marker.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD8, 0x2A, 0x2A));
        p.drawPath(marker);
        // The hole is painted white, not cut out, so it stays white on any background.
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(s * 0.5, s * 0.36), s * 0.11, s * 0.11);
        break;
    }
    case MILG::Swatches: {
        const QColor colors[] = {QColor(0xD8, 0x2A, 0x2A), QColor(0x2E, 0x9E, 0x3E), QColor(0x2E, 0x6E, 0xD0)};
        // The three squares touch and fill the full width: at side 12 each is 4 wide and 7.2 high.
        const double w = s / 3.0;
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 3; ++k) {
            p.setBrush(colors[k]);
            p.drawRect(QRectF(k * w, s * 0.2, w, s * 0.6));
        }
        break;
    }
    case MILG::TriangleRight:
        MILTriangle(p, QPolygonF() << QPointF(s * 0.35, s * 0.22) << QPointF(s * 0.72, s * 0.5)
                                    << QPointF(s * 0.35, s * 0.78), grey);
        break;
    case MILG::TriangleDown:
    case MILG::TriangleDownHot:
        // The hot arrow differs only in colour, so an expanded arrow does not move under the
        // mouse.
        MILTriangle(p, QPolygonF() << QPointF(s * 0.22, s * 0.35) << QPointF(s * 0.78, s * 0.35)
                                    << QPointF(s * 0.5, s * 0.72),
                     Entry.Glyph == MILG::TriangleDownHot ? QColor(0x31, 0x9D, 0xD5) : grey);
        break;
    case MILG::TriangleUp:
        MILTriangle(p, QPolygonF() << QPointF(s * 0.22, s * 0.65) << QPointF(s * 0.78, s * 0.65)
                                    << QPointF(s * 0.5, s * 0.28), grey);
        break;
    case MILG::StepArrow:
        MILTriangle(p, QPolygonF() << QPointF(s * 0.15, s * 0.1) << QPointF(s * 0.9, s * 0.5)
                                    << QPointF(s * 0.15, s * 0.9), QColor(0x31, 0x9D, 0xD5));
        break;
    case MILG::RepeatBadge: {
        // A small circular arrow on a white disc in the lower right corner.
        const QRectF badge(s * 0.48, s * 0.48, s * 0.52, s * 0.52);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(badge);
        const QColor blue(0x2E, 0x6E, 0xD0);
        p.setPen(QPen(blue, std::max(1.0, s / 14.0)));
        p.setBrush(Qt::NoBrush);
        const QRectF ring = badge.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1);
        // drawArc counts in sixteenths of a degree. The arc starts at twelve o'clock and runs 270
        // degrees counter-clockwise to three o'clock, leaving the upper right quarter open for the
        // arrow head.
        p.drawArc(ring, 90 * 16, 270 * 16);
        // The head sits at the start of the arc and points right into the gap. It has to follow
        // the arc because MILTriangle switches the pen off.
        MILTriangle(p, QPolygonF() << QPointF(ring.center().x(), ring.top() - s * 0.07)
                                    << QPointF(ring.center().x() + s * 0.12, ring.top())
                                    << QPointF(ring.center().x(), ring.top() + s * 0.07), blue);
        break;
    }
    }
    return image;
}

// --- The lists --------------------------------------------------------------------------------

struct TMainListDef {
    // The slot that registering fills and releasing clears.
    TMainImageList Which;
    // Given to the list when it is built and used to find it later, so it must be unique among the
    // owner's lists.
    const char* Name;
    // Width and height of each picture in pixels.
    int Side;
    // Returns the rows by value, so that fixed tables and rows made on the fly can be used alike.
    std::vector<TMainImage> (*Images)();
};

// Turns a function that returns a reference to a fixed table into one that returns a copy, as
// TMainListDef::Images requires. The table function is a template argument, so each table gets its
// own plain function whose address can be stored.
template <const std::vector<TMainImage>& (*F)()> std::vector<TMainImage> MILCopy() { return F(); }

// The one place that ties slot, name, size and table together. Building, registering, releasing
// and MainImageListPictures all go through it, so a new list needs just one more row here.
const std::vector<TMainListDef>& MILMainListDefs() {
    static const std::vector<TMainListDef> defs = {
        {TMainImageList::TableIL, "TableIL", 16, &MILCopy<MILTableImages>},
        {TMainImageList::NotesIL, "NotesIL", 16, &MILNoteImages},
        {TMainImageList::TreeArrowsIL, "TreeArrowsIL", 16, &MILCopy<MILTreeArrowImages>},
        {TMainImageList::Export12IL, "Export12IL", 12, &MILCopy<MILExportImages>},
        {TMainImageList::SortGlyphsIL, "SortGlyphsIL", 8, &MILCopy<MILSortGlyphImages>},
        {TMainImageList::ButtonsIL, "ButtonsIL", 16, &MILCopy<MILButtonImages>},
        {TMainImageList::ArrowIL, "ArrowIL", 8, &MILCopy<MILStepArrowImages>},
        {TMainImageList::Export8IL, "Export8IL", 8, &MILCopy<MILExport8Images>},
        {TMainImageList::Table14IL, "Table14IL", 14, &MILCopy<MILTableImages>},
        {TMainImageList::PhoneBtn2IL, "PhoneBtn2IL", 16, &MILCopy<MILPhoneButtonImages>},
        {TMainImageList::DropIconsIL, "DropIconsIL", 24, &MILCopy<MILDropImages>},
    };
    return defs;
}

// Looks only at direct children, so a list of the same name deeper in the object tree is not taken
// by mistake. A null owner or a missing list gives null, which the callers skip.
TImageList* MILOwnedList(QObject* Owner, const char* Name) {
    return Owner ? Owner->findChild<TImageList*>(QString::fromLatin1(Name), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

// Call it once per owner: every call makes new lists, and a second set would carry the same names
// as the first. The theme pictures pass through QPixmap, so a QGuiApplication must exist and this
// belongs on the GUI thread.
void BuildMainImageLists(QObject* Owner) {
    for (const TMainListDef& def : MILMainListDefs()) {
        auto* list = new TImageList(Owner, QString::fromLatin1(def.Name), def.Side, def.Side);
        const std::vector<TMainImage> entries = def.Images();
        int count = 0;
        // The length follows from the highest index, not from the number of rows. The phone
        // buttons have one row with index 1 and so get a count of 2; an empty table would give 0.
        for (const TMainImage& e : entries) count = std::max(count, e.Index + 1);
        // Every place starts transparent, so an index without a row still holds a valid picture of
        // the right size and format. QImage shares its data, so these copies cost little.
        std::vector<QImage> images(size_t(count), MILBlank(def.Side).convertToFormat(QImage::Format_ARGB32));
        // Puts each picture at its index. If two rows had the same index, the later one would win.
        for (const TMainImage& e : entries)
            images[size_t(e.Index)] = MILGlyph(e, def.Side).convertToFormat(QImage::Format_ARGB32);
        list->SetImages(def.Side, def.Side, std::move(images));
    }
}

// Publishes the lists found under Owner. A slot whose list is not found keeps what it had.
void RegisterMainImageLists(QObject* Owner) {
    for (const TMainListDef& def : MILMainListDefs())
        if (TImageList* list = MILOwnedList(Owner, def.Name)) SetMainImageList(def.Which, list);
}

// Call it while the lists still exist, as it finds them through their owner.
void ReleaseMainImageLists(QObject* Owner) {
    for (const TMainListDef& def : MILMainListDefs()) {
        TImageList* list = MILOwnedList(Owner, def.Name);
        // Clears a slot only if it still holds this owner's list. If another owner has registered
        // since, its list stays in place.
        if (list && MainImageList(def.Which) == list) SetMainImageList(def.Which, nullptr);
    }
}

// Gives the indices that have a row, in table order, which leaves out the transparent gaps: for
// PhoneBtn2IL it returns just 1, although the built list has two pictures. A list without a
// definition gives an empty result.
QList<int> MainImageListPictures(TMainImageList List) {
    QList<int> indices;
    for (const TMainListDef& def : MILMainListDefs())
        if (def.Which == List)
            for (const TMainImage& e : def.Images()) indices << e.Index;
    return indices;
}
