#pragma once
// A rich-text document as a plain tree of paragraphs, items and tables: what
// every reader produces and every writer consumes. The live document
// (TRVDocument over QTextDocument) converts to and from it, so a reader
// that fails half-way never touches the open document.

#include "core/platform/richtext/RVStyle.h"

#include <QByteArray>
#include <QColor>
#include <QString>

#include <memory>
#include <vector>

enum TRVItemKind : quint8 { rvikText = 0, rvikPicture = 1, rvikHotspot = 2, rvikCheckpoint = 3 };

enum TRVVAlign { rvvaBaseline = 0, rvvaMiddle, rvvaAbsTop, rvvaAbsBottom, rvvaAbsMiddle };

// A picture or hotspot: the encoded bytes are kept as they came (PNG or
// JPEG), so writing them out again gives the same bytes.
class QImage;

struct TRVPictureInfo {
    QByteArray Data;                // encoded picture; empty for a hotspot from an image list
    int Width = 0;                  // shown size in pixels at 100 %; 0: the picture's own
    int Height = 0;
    int VAlign = rvvaBaseline;
    int SpacingH = 0;               // outer spacing
    int SpacingV = 0;
    int BorderWidth = 0;
    QColor BorderColor;
    int ImageIndex = 0;             // hotspots: normal and hot image of the image list
    int HotImageIndex = 0;
    QString Name;
    bool operator==(const TRVPictureInfo& O) const = default;
};

struct TRVItemData {
    TRVItemKind Kind = rvikText;
    int StyleNo = 0;                // text style (pictures use it for their line's metrics)
    QString Text;                   // text items; U+2028 is a line break
    QString Tag;
    TRVPictureInfo Picture;         // pictures, hotspots
    QString Name;                   // checkpoints
    bool operator==(const TRVItemData& O) const = default;
};

struct TRVParaData {
    int ParaNo = 0;
    int ListNo = -1;                // list membership: style and level
    int ListLevel = 0;
    int ListStart = -1;             // restart numbering here; -1 continues
    bool IsLine = false;            // a horizontal line
    QColor LineColor;
    int LineWidth = 1;
    std::vector<TRVItemData> Items;
    bool operator==(const TRVParaData& O) const = default;
};

// How a table's or its cells' borders are drawn: 3D from the default
// colours, or in the colours given.
enum TRVTableBorderStyle { rvtbRaised = 0, rvtbLowered, rvtbColor, rvtbRaisedColor, rvtbLoweredColor };
// A vertical spacing or padding that is the same as its horizontal one.
constexpr int RVSameAsHorizontal = -32768;

struct TRVTableInfo {
    int BorderWidth = 0;
    QColor BorderColor = QColor(0, 0, 0);
    int CellBorderWidth = 1;
    QColor CellBorderColor = QColor(0, 0, 0);
    int CellSpacing = 0;            // -1: cells share their borders
    int CellPadding = 2;
    int Width = 0;                  // > 0 pixels, < 0 percent, 0 automatic
    QColor Color;
    int Alignment = 0;              // 0 left, 1 centre, 2 right
    int HeadingRows = 0;
    int VisibleSides = 15;
    // Kept and written with the table; the layout draws solid borders, one
    // cell spacing and padding (the horizontal ones), and no banding.
    int BorderStyle = rvtbColor;
    QColor BorderLightColor;
    int CellBorderStyle = rvtbColor;
    QColor CellBorderLightColor;
    int CellVSpacing = RVSameAsHorizontal;  // CellSpacing is the horizontal one
    int BorderHSpacing = 0;         // between the table's border and its cells
    int BorderVSpacing = 0;
    int CellVPadding = RVSameAsHorizontal;  // CellPadding is the horizontal one
    int Opacity = 100000;           // of Color, in thousandths of a percent
    QColor HeadingRowColor, LastRowColor, OddRowsColor, EvenRowsColor;
    QColor FirstColumnColor, LastColumnColor, OddColumnsColor, EvenColumnsColor;
    int RowBandSize = 1;
    int ColBandSize = 1;
    bool operator==(const TRVTableInfo& O) const = default;
};

struct TRVCellInfo {
    QColor Color;
    QColor BorderColor;
    int VAlign = 0;                 // 0 top, 1 middle, 2 bottom, 3 the row's
    int Width = 0;                  // > 0 pixels, < 0 percent
    int VisibleSides = 15;
    // Kept and written with the cell; rotated cells are drawn unrotated.
    int BestHeight = 0;
    int Opacity = 100000;
    int Rotation = 0;               // 0 none, 1 90°, 2 180°, 3 270°
    QColor BorderLightColor;
    int RowVAlign = 0;              // the alignment of the cell's row (0 top, 1 middle, 2 bottom)
    bool operator==(const TRVCellInfo& O) const = default;
};

inline int RVCellVSpacing(const TRVTableInfo& T) {
    return T.CellVSpacing == RVSameAsHorizontal ? T.CellSpacing : T.CellVSpacing;
}
inline int RVCellVPadding(const TRVTableInfo& T) {
    return T.CellVPadding == RVSameAsHorizontal ? T.CellPadding : T.CellVPadding;
}

struct TRVTableData;

// A run of block-level elements: paragraphs and tables.
struct TRVBlockData {
    bool IsTable = false;
    TRVParaData Para;
    std::shared_ptr<TRVTableData> Table;
    bool operator==(const TRVBlockData& O) const;
};
using TRVBody = std::vector<TRVBlockData>;

struct TRVCellData {
    int Row = 0, Col = 0, RowSpan = 1, ColSpan = 1;
    TRVCellInfo Info;
    TRVBody Body;
    bool operator==(const TRVCellData& O) const = default;
};

struct TRVTableData {
    int Rows = 0, Cols = 0;
    TRVTableInfo Info;
    std::vector<TRVCellData> Cells; // the cells that exist, row by row
    bool operator==(const TRVTableData& O) const = default;
};

inline bool TRVBlockData::operator==(const TRVBlockData& O) const {
    if (IsTable != O.IsTable) return false;
    if (!IsTable) return Para == O.Para;
    return Table && O.Table ? *Table == *O.Table : Table == O.Table;
}

struct TRVContent {
    TRVStyle Style;
    TRVBody Body;
};

// Tables nest at most this deep; deeper ones are read as their cells' text.
constexpr int RVMaxTableNesting = 32;
// Sizes, indents and widths in pixels stay within this.
constexpr int RVMaxPixels = 20000;
// Qt lays a nested table out several times per level, so the live document
// shows at most this many levels; deeper tables are shown as their cells'
// paragraphs.
constexpr int RVMaxShownTableNesting = 10;

// The picture held by the bytes, or a null image when they do not decode
// or claim a size past what any reader here takes (refused before decoding).
QImage RVDecodePicture(const QByteArray& Data);
// Picture bytes as written: PNG and JPEG kept, other decodable kinds as PNG;
// empty when the bytes are no picture. A picture is given these bytes once,
// when it comes into a document, so no save has to convert it again.
QByteArray RVNormalizePictureData(const QByteArray& Data);
// Makes Item a picture of Data (bytes as written, see above) at the size the
// bytes' header gives, read without decoding them; false, Item unchanged,
// when the header gives no size.
bool RVPictureItem(const QByteArray& Data, TRVItemData& Item);

// Makes a tree safe to show: valid style and list numbers, spans within the
// grid and not overlapping, every grid position covered (missing cells
// added), at least one paragraph in every body. Returns false when it had
// to change something.
bool RVNormalizeContent(TRVContent& Content);

// Gives the styles of a pasted or inserted tree numbers of Into: equal
// styles are reused, others appended; the tree's items follow.
void RVAdoptStyles(TRVStyle& Into, TRVContent& Content);
