#pragma once
// The output of a prepared report: pages of positioned primitives (text
// runs, filled rectangles, lines, pictures) in report units from the
// paper's top-left corner. One painter routine draws a page onto any
// QPainter: the printer, a PDF writer, the preview or an image.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

class QPagedPaintDevice;
class QPaintDevice;
class QPainter;
class QPrinter;

struct TPreparedItem {
    enum TKind { pkText, pkRect, pkLine, pkImage, pkEllipse };
    TKind Kind = pkText;
    // Text: the run's box (top-left, advance width, line height); rectangle
    // and picture: their box; line: from the top-left to the bottom-right
    // corner of Rect (a zero width or height gives a straight line).
    QRectF Rect;
    QString Text;
    QFont Font;
    QColor Color;     // text colour, line colour
    QColor FillColor; // rectangle fill
    double Ascent = 0;
    double LineWidth = 1;
    bool Dashed = false;
    int Rotation = 0; // text: 90 runs upwards
    bool PageNumber = false; // text: the marker is replaced by the page number
    QImage Image;
};

struct TPreparedPage {
    double PaperWidth = 210, PaperHeight = 297; // millimetres
    int Orientation = 0;
    std::vector<TPreparedItem> Items;
};

// Report units per inch: sizes and positions of prepared pages are 1/96 inch.
inline constexpr double ReportUnitsPerInch = 96;

// The character that stands for the page number in a prepared text run.
inline constexpr char16_t PreparedPageNumberMark = 0xE000;
inline constexpr char16_t PreparedTotalPagesMark = 0xE001;

class TPreparedPages {
public:
    int Count() const { return int(FPages.size()); }
    TPreparedPage& Page(int Index) { return FPages.at(size_t(Index)); }
    const TPreparedPage& Page(int Index) const { return FPages.at(size_t(Index)); }
    TPreparedPage& Add() { return FPages.emplace_back(); }
    void Clear() { FPages.clear(); }
    // Draws the pages from Start on onto the pages from Base on, one onto
    // one; those beyond the base's pages stay as pages of their own.
    void Overlay(int Base, int Start);

    // Draws page Index with the painter's unit being one report unit.
    // FontScale multiplies the fonts' point sizes: a painter scaled onto a
    // device of D dots per inch passes 96 / D (PaintDevicePage does).
    void PaintPage(QPainter& Painter, int Index, double FontScale = 1) const;
    // Page Index on the device Painter is active on, from its top-left
    // corner, with the device's own resolution.
    void PaintDevicePage(QPainter& Painter, const QPaintDevice& Device, int Index) const;
    // Pages From..To (1-based, 0: all) onto a paged device (printer, PDF
    // writer, the preview's printer), each in its own size where the device
    // allows it. The one drawing path of every output; false when the
    // device cannot be painted on.
    bool Render(QPagedPaintDevice& Device, int FromPage = 0, int ToPage = 0) const;
    // Every page into a PDF file; false when the file cannot be written.
    bool SaveToPdf(const QString& FileName, const QString& Title = QString()) const;
    // Pages From..To (1-based, 0: all) on a printer, on the whole paper.
    void Print(QPrinter& Printer, int FromPage = 0, int ToPage = 0) const;

private:
    std::vector<TPreparedPage> FPages;
};
