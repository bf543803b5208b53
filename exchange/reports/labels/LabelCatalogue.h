#pragma once
// The built-in catalogue of commercial label sheets (vendors, sheets and
// paper formats, three delimited tables among the program's resources), the
// record one sheet yields, DYMO label printers, and the label position rule.
// Every length is in twips (1/1440 inch); millimetres are twips / 56.7.

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

struct TLabelInfo {
    QString lbDescr;
    qint32 Height = 0, Width = 0;
    qint32 Radius = 0;
    qint32 LeftMargin = 0, TopMargin = 0;
    qint32 pgHeight = 0, pgWidth = 0;
    qint32 numAcross = 0, numDown = 0;
    qint32 horizGap = 0, vertGap = 0;
    qint32 Left = 0, Top = 0;
};

// A printer's page with one paper chosen, in twips: the physical page, the
// offset of the printable area and its size.
struct TLabelPaperLayout {
    qint32 PageWidth = 0, PageHeight = 0, Left = 0, Top = 0, Width = 0, Height = 0;
};

// The installed printers as the label catalogue sees them. The program's
// own answers from the print system; tests install printers of their own.
class TLabelPrinters {
public:
    virtual ~TLabelPrinters() = default;
    virtual int Count() const = 0;
    virtual QString Name(int Index) const = 0;
    // Make and model; empty when the query fails.
    virtual QString DriverName(int Index) const = 0;
    // The papers in order: names and paper numbers.
    virtual QStringList PaperNames(int Index) const = 0;
    virtual QList<int> PaperNumbers(int Index) const = 0;
    // Chooses the paper (landscape) and reads the page; false when it cannot.
    virtual bool SelectPaper(int Index, int PaperNumber, TLabelPaperLayout& Layout) = 0;
};

// The printers in use; the print system's unless a replacement was installed.
TLabelPrinters& LabelPrinters();
// Replaces the printers (nullptr: back to the print system's).
void SetLabelPrinters(std::unique_ptr<TLabelPrinters> Printers);

// Index of the DYMO label printer in the printer list, -1 when there is none.
extern int DymoPrinterIndex;
// Number of the DYMO paper chosen for the current label, -1 when none.
extern int DymoPaperSize;
inline constexpr int DymoPaperIdBase = 30000;
inline constexpr int DymoMaxPapers = 512;
inline const QString DymoVendorID = QStringLiteral("105");

// Finds the DYMO label printer (the last listed) and sets DymoPrinterIndex.
void DetectDymoPrinter();
void LoadVendors(QStringList& Names, QStringList& IDs);
void LoadLabelTypes(const QString& VendorID, QStringList& Names, QStringList& IDs);
void GetLabelInfo(const QString& VendorName, const QString& ProductID, TLabelInfo& Info);
void GetDymoLabelInfo(const QString& LabelName, TLabelInfo& Info);
int SelectDymoPaper(const QString& PaperName);
QString GetPrinterDriverName(const QString& PrinterName);
QString GetPageFormatName(int Width, int Height);
// A sheet found by vendor and part number ("L7163", "avery 5160", "herma
// 4226"): every word of Text, case ignored, is in the vendor's or the
// sheet's name. A sheet named exactly by the text's last word comes before
// one whose name only holds it; among equals the catalogue's order holds.
// Only sheets the type lists offer are found. False when none matches.
bool FindLabelSheet(const QString& Text, QString& VendorID, QString& ProductID);

// A length for display: "66.8 mm".
QString TwipsToMMText(int Twips);
// Twips to millimetres with the catalogue's constant.
inline double TwipsToMM(double Twips) { return Twips / 56.7; }

// Labels on one sheet (0 for rows without counts).
int LabelsPerSheet(const TLabelInfo& Info);
// The label at row r and column c (0-based), in twips from the sheet's top-left.
QRect LabelRect(const TLabelInfo& Info, int Row, int Column);
// Labels are numbered row by row from 1.
int LabelNumber(const TLabelInfo& Info, int Row, int Column);
