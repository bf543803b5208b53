#pragma once
// Drawing shared by the lists and dialogs: colour arithmetic for readable
// text on coloured backgrounds, colour squares, owner-drawn combo and step
// list entries, rounded rectangles, colour-emoji text, the module toolbar
// captions and the tag chips every list draws in its rows. Colours are the
// program's TColor values (SystemColors.h resolves system colours).
// Pixels are read only from image and pixmap devices; elsewhere the
// palette's window colour stands in. User-interface thread only.

#include "core/utils/Colors.h"

#include <QMetaType>
#include <QStringList>
#include <QStyledItemDelegate>

class TCalendar;
class TCategory;
Q_DECLARE_OPAQUE_POINTER(TCalendar*)
Q_DECLARE_METATYPE(TCalendar*)
Q_DECLARE_OPAQUE_POINTER(TCategory*)
Q_DECLARE_METATYPE(TCategory*)

class QAbstractButton;
class QFont;
class QModelIndex;
class QPainter;
class QRect;
class QRectF;
class QStyleOptionViewItem;
class QWidget;

// (0.299 R + 0.587 G + 0.114 B) / 255; clNone counts as the window colour.
double ColorBrightness(TColor Color);
// The colour with its hue-luminance-saturation luminance (scale 0..240)
// changed by Delta, clamped to 0..240.
TColor AdjustLuminance(TColor Color, int Delta);

// The colour of the canvas at a point: read from an image or pixmap device,
// else the window colour.
TColor CanvasPixel(QPainter& Canvas, int X, int Y);

// A filled square with a one-pixel border (lighter on a dark background,
// darker on a light one); nothing for clNone.
void DrawColorSquare(QPainter& Canvas, int X, int Y, int Size, TColor Color);

// The object role of combo entries: a TCalendar* (calendar combo) or a
// TCategory* (category combo); none for headings and the empty entry.
inline constexpr int ComboObjectRole = Qt::UserRole + 1;

// Owner-draw of one entry of the calendar and of the category combo box.
void DrawCalendarComboItem(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index);
void DrawCategoryComboItem(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                           bool ComboEnabled);

// The step number of a wizard step list entry (its object); its row when 0.
inline constexpr int StepNumberRole = Qt::UserRole + 2;
// Owner-draw of one entry of a setup wizard's step list; Current is the
// current step number.
void DrawListBoxItem(QPainter& Canvas, const QStyleOptionViewItem& Option, const QModelIndex& Index,
                     int Current);

// Delegates that paint combo and list entries through the routines above.
class TCalendarComboDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
};
class TCategoryComboDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
};
class TStepListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    int Current = 0;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override;
};

// Some row of Rect differs, among its first ScaleByDPI(20) + 1 pixels, from
// the pixel at the top-left corner. Always false on devices whose pixels
// cannot be read.
bool RectHasDrawing(QPainter& Canvas, const QRect& Rect);

// A rounded rectangle, antialiased, filled with the painter's brush; the pen
// takes PenColor unless it is clNone. Radius is scaled to the screen.
void DrawRoundRect(QPainter& Canvas, const QRect& Rect, int Radius, TColor PenColor);
// The same outlined in the brush colour.
void DrawRoundRectFilled(QPainter& Canvas, const QRect& Rect, int Radius);

// Text in TextRect (clipped to Area) in the painter's font, emoji in colour,
// without prefix processing; "Segoe UI" faces drop their bold style.
void DrawTextColorFont(QPainter& Canvas, const QRect& Area, const QRect& TextRect, const QString& Text);

// The caption of a module toolbar button: the main window's top panel
// font, the hover colour under the mouse, semibold and a highlight bar under
// the text when checked (the active view).
void PaintToolbarCaption(QAbstractButton* Button, QPainter& Canvas, const QRect& Rect);
// The text colour PaintToolbarCaption uses for the button.
TColor ToolbarCaptionColor(const QAbstractButton* Button);

// Draws the chips of the comma-separated Tags into Rect (left to right, or
// from the right edge with the last tag rightmost) and answers the width
// they need. Chips are cached per tag, size and highlight words; with
// NoCache each chip is drawn afresh and its text is not shortened.
int DrawTagChips(QPainter& Canvas, const QRect& Rect, const QString& Tags, bool RightAligned,
                 const QString& HighlightWords, bool MeasureOnly, bool NoCache);
// Empties the chip cache: the tag dialog calls it after a tag's properties
// changed; a palette (theme) change and the stop of background work empty
// it on their own.
void ClearTagsCache();
qsizetype TagsCacheCount();

// The extent of Text drawn with Font on Window's device.
int TextWidthOf(const QWidget* Window, const QFont& Font, const QString& Text);
int TextHeightOf(const QWidget* Window, const QFont& Font, const QString& Text);
// The widest of Strings in the painter's font.
int MaxTextWidth(QPainter& Canvas, const QStringList& Strings);

// Initials (one or two letters) in the painter's pen, centred by their ink
// in the disc of Disc, in Font's family at the nominal 22/32 of the disc's
// height or smaller: two wide capitals never reach outside the circle.
void DrawInitialsInDisc(QPainter& Canvas, const QRectF& Disc, const QString& Initials, QFont Font);
