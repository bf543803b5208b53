/*
 * Turns three embedded text tables and the installed printers into the lists of vendors and sheets
 * to choose from, and into the measurements of the chosen sheet. Table loads the tables on first
 * use, and the lookups scan them row by row. DYMO labels have a second path: once
 * DetectDymoPrinter has set DymoPrinterIndex, their sizes come from that printer's papers through
 * LabelPrinters, while an index of -1 sends them to the label table. Run the detection before
 * listing or measuring DYMO labels, since both branch on that index.
 */
#include "exchange/reports/labels/LabelCatalogue.h"

#include "core/utils/TextDB.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

int DymoPrinterIndex = -1;
// Set anew by each GetDymoLabelInfo call, so it describes the latest DYMO label asked for.
int DymoPaperSize = -1;

namespace {

const QString LabelTable = QStringLiteral(":/labels/20");
const QString FormatTable = QStringLiteral(":/labels/21");
const QString VendorTable = QStringLiteral(":/labels/22");

// The tables load together on the first call and live until the program ends, so callers may hold
// on to the reference. A name that is neither the label nor the format table gives the vendors.
const TTextDB& Table(const QString& Name) {
    static TTextDB labels, formats, vendors;
    static bool loaded = false;
    if (!loaded) {
        labels.LoadFromResource(LabelTable, true);
        formats.LoadFromResource(FormatTable, true);
        vendors.LoadFromResource(VendorTable, true);
        loaded = true;
    }
    if (Name == LabelTable) return labels;
    if (Name == FormatTable) return formats;
    return vendors;
}

// The print system's printers through CUPS.
class TSystemLabelPrinters : public TLabelPrinters {
public:
    int Count() const override { return int(Printers().size()); }
    QString Name(int Index) const override { return Valid(Index) ? Printers()[Index].printerName() : QString(); }
    QString DriverName(int Index) const override { return Valid(Index) ? Printers()[Index].makeAndModel() : QString(); }
    QStringList PaperNames(int Index) const override {
        QStringList names;
        if (Valid(Index))
            for (const QPageSize& size : Printers()[Index].supportedPageSizes()) names.append(size.name());
        return names;
    }
    // Walks the same list in the same order as PaperNames, so entry i of one belongs to entry i of
    // the other; SelectDymoPaper relies on this pairing.
    QList<int> PaperNumbers(int Index) const override {
        QList<int> numbers;
        if (Valid(Index))
            for (const QPageSize& size : Printers()[Index].supportedPageSizes()) numbers.append(int(size.id()));
        return numbers;
    }
    // Sets up a temporary printer object only to read the page geometry; nothing is printed.
    // Layout is untouched when the result is false.
    bool SelectPaper(int Index, int PaperNumber, TLabelPaperLayout& Layout) override {
        if (!Valid(Index)) return false;
        const QPrinterInfo info = Printers()[Index];
        for (const QPageSize& size : info.supportedPageSizes()) {
            if (int(size.id()) != PaperNumber) continue;
            QPrinter printer(info, QPrinter::HighResolution);
            printer.setPageSize(size);
            printer.setPageOrientation(QPageLayout::Landscape);
            const int res = printer.resolution();
            // The conversion below divides by the resolution.
            if (res <= 0) return false;
            const QPageLayout layout = printer.pageLayout();
            const QRect full = layout.fullRectPixels(res), paint = layout.paintRectPixels(res);
            // Pixels to twips by way of inches: at 1200 dots per inch, 600 pixels are half an
            // inch, so 720 twips.
            auto twips = [res](int Pixels) { return int(std::lround(double(Pixels) / res * 1440)); };
            Layout.PageWidth = twips(full.width());
            Layout.PageHeight = twips(full.height());
            Layout.Left = twips(paint.left());
            Layout.Top = twips(paint.top());
            Layout.Width = twips(paint.width());
            Layout.Height = twips(paint.height());
            return true;
        }
        return false;
    }

private:
    // Queried once and kept, so an index such as DymoPrinterIndex goes on meaning the same
    // printer. A printer added while the program runs does not appear.
    static const QList<QPrinterInfo>& Printers() {
        static const QList<QPrinterInfo> printers = QPrinterInfo::availablePrinters();
        return printers;
    }
    static bool Valid(int Index) { return Index >= 0 && Index < Printers().size(); }
};

// Owns the printers in use. Null means that LabelPrinters creates the print system's at its next
// call.
std::unique_ptr<TLabelPrinters>& InstalledPrinters() {
    static std::unique_ptr<TLabelPrinters> printers;
    return printers;
}

// Whole twips from a real value, halves to even.
int RoundEven(double Value) { return int(std::nearbyint(Value)); }

} // namespace

TLabelPrinters& LabelPrinters() {
    auto& printers = InstalledPrinters();
    if (!printers) printers = std::make_unique<TSystemLabelPrinters>();
    return *printers;
}

// Destroys the former object, so a reference from LabelPrinters must not be kept across this call.
// DymoPrinterIndex still counts in the former list until DetectDymoPrinter runs again.
void SetLabelPrinters(std::unique_ptr<TLabelPrinters> Printers) { InstalledPrinters() = std::move(Printers); }

void DetectDymoPrinter() {
    // Cleared first, so a search without a hit does not leave an older index behind.
    DymoPrinterIndex = -1;
    TLabelPrinters& printers = LabelPrinters();
    for (int i = printers.Count() - 1; i >= 0; --i)
        if (GetPrinterDriverName(printers.Name(i)).contains(QLatin1String("DYMO Label"))) {
            DymoPrinterIndex = i;
            return;
        }
}

// The first printer of that name answers. An empty or unknown name gives an empty string, which
// DetectDymoPrinter takes as no match.
QString GetPrinterDriverName(const QString& PrinterName) {
    TLabelPrinters& printers = LabelPrinters();
    if (PrinterName.isEmpty()) return QString();
    for (int i = 0; i < printers.Count(); ++i)
        if (printers.Name(i) == PrinterName) return printers.DriverName(i);
    return QString();
}

// Fills two parallel lists: entry i of IDs belongs to entry i of Names. FindLabelSheet indexes
// both with one counter.
void LoadVendors(QStringList& Names, QStringList& IDs) {
    Names.clear();
    IDs.clear();
    const TTextDB& db = Table(VendorTable);
    for (int i = 0; i < db.RowCount(); ++i) {
        Names.append(db.AsString(i, QStringLiteral("VENDOR")));
        IDs.append(db.AsString(i, QStringLiteral("VENDORID")));
    }
}

void LoadLabelTypes(const QString& VendorID, QStringList& Names, QStringList& IDs) {
    Names.clear();
    IDs.clear();
    // With a printer found, its papers replace the table's DYMO rows. Their ids are made from the
    // position, so the fourth paper gets 30003, and the limit of 512 keeps them within 30000 to
    // 30511. Such a label is measured by name with GetDymoLabelInfo, not by id from the table.
    if (VendorID == DymoVendorID && DymoPrinterIndex != -1) {
        const QStringList papers = LabelPrinters().PaperNames(DymoPrinterIndex);
        for (int i = 0; i < papers.size() && i < DymoMaxPapers; ++i) {
            Names.append(papers[i].left(64));
            IDs.append(QString::number(DymoPaperIdBase + i));
        }
        return;
    }
    const TTextDB& db = Table(LabelTable);
    for (int i = 0; i < db.RowCount(); ++i) {
        if (db.AsString(i, QStringLiteral("VENDORID")) != VendorID) continue;
        // Without a printer, DYMO rows with rounded corners are left out; GetDymoLabelInfo
        // likewise reports a radius of 0.
        if (VendorID == DymoVendorID && db.AsInteger(i, QStringLiteral("CORNERRADIUS")) != 0) continue;
        // A sheet without labels-per-sheet counts has nothing to lay out or count.
        if (db.AsInteger(i, QStringLiteral("NUMACROSS")) <= 0 || db.AsInteger(i, QStringLiteral("NUMDOWN")) <= 0) continue;
        Names.append(db.AsString(i, QStringLiteral("LBNAME")));
        IDs.append(db.AsString(i, QStringLiteral("PRODUCTID")));
    }
}

// Takes the first row with this product id. An unknown id leaves Info as it was, so a reused
// record keeps the previous sheet's sizes.
void GetLabelInfo(const QString& VendorName, const QString& ProductID, TLabelInfo& Info) {
    const TTextDB& db = Table(LabelTable);
    for (int i = 0; i < db.RowCount(); ++i) {
        if (db.AsString(i, QStringLiteral("PRODUCTID")) != ProductID) continue;
        auto n = [&](const char* Column) { return db.AsInteger(i, QLatin1String(Column)); };
        Info.lbDescr = db.AsString(i, QStringLiteral("LBDESCR"));
        Info.numAcross = n("NUMACROSS");
        Info.Width = n("WIDTH");
        Info.Height = n("HEIGHT");
        Info.horizGap = n("HORIZGAP");
        Info.vertGap = n("VERTGAP");
        Info.Left = n("POSX");
        Info.Top = n("POSY");
        Info.LeftMargin = n("LEFTMARGIN");
        Info.TopMargin = n("TOPMARGIN");
        Info.Radius = n("CORNERRADIUS");
        Info.pgHeight = n("PGHEIGHT");
        Info.pgWidth = n("PGWIDTH");
        Info.numDown = n("NUMDOWN");
        // For this vendor the offsets read above are replaced by centring the block of labels: two
        // across of 5000 twips on a page 11906 wide give Left = (11906 - 10000) / 2 = 953. The
        // bound of 0 takes over when the labels add up to more than the page.
        if (VendorName == QLatin1String("Sigel GmbH")) {
            Info.Left = std::max(0, (Info.pgWidth - Info.Width * Info.numAcross) / 2);
            Info.Top = std::max(0, (Info.pgHeight - Info.Height * Info.numDown) / 2);
        }
        return;
    }
}

// Goes through LoadLabelTypes for each vendor, so with a DYMO printer found that vendor's part of
// the search covers the printer's papers. VendorID and ProductID are written only when something
// matches.
bool FindLabelSheet(const QString& Text, QString& VendorID, QString& ProductID) {
    const QStringList words = Text.simplified().toCaseFolded().split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return false;
    QStringList vendorNames, vendorIds;
    LoadVendors(vendorNames, vendorIds);
    int best = 0; // 2: the sheet's name is the last word, 1: every word is found
    for (qsizetype v = 0; v < vendorIds.size(); ++v) {
        QStringList names, ids;
        LoadLabelTypes(vendorIds[v], names, ids);
        const QString vendor = vendorNames[v].toCaseFolded();
        for (qsizetype i = 0; i < names.size(); ++i) {
            const QString name = names[i].toCaseFolded();
            bool all = true;
            for (const QString& w : words) all = all && (name.contains(w) || vendor.contains(w));
            if (!all) continue;
            // If the text ends in 5160, a sheet named 5160 ranks 2 and one named 5160-X ranks 1. A
            // name with a space in it cannot reach 2, because the last word has none.
            const int rank = name == words.last() ? 2 : 1;
            // Only a strictly better rank replaces the find, which keeps the earliest among
            // equals. Nothing beats rank 2, so the search can stop there.
            if (rank <= best) continue;
            best = rank;
            VendorID = vendorIds[v];
            ProductID = ids[i];
            if (best == 2) return true;
        }
    }
    return best > 0;
}

// Returns the paper number, or -1 without a printer, without a paper of exactly this name, or when
// the printer refuses the paper. The layout read on the way is dropped; GetDymoLabelInfo selects
// the paper again to get it.
int SelectDymoPaper(const QString& PaperName) {
    if (DymoPrinterIndex == -1) return -1;
    TLabelPrinters& printers = LabelPrinters();
    const QStringList names = printers.PaperNames(DymoPrinterIndex);
    const QList<int> numbers = printers.PaperNumbers(DymoPrinterIndex);
    for (int i = 0; i < names.size() && i < numbers.size() && i < DymoMaxPapers; ++i)
        if (names[i] == PaperName) {
            TLabelPaperLayout layout;
            if (!printers.SelectPaper(DymoPrinterIndex, numbers[i], layout)) return -1;
            return numbers[i];
        }
    return -1;
}

// Info changes only on success: an unknown name or a refused paper leaves the caller's values in
// place.
void GetDymoLabelInfo(const QString& LabelName, TLabelInfo& Info) {
    DymoPaperSize = -1;
    // One label fills the page, so LabelsPerSheet gives 1 and the gaps do not matter.
    auto single = [&Info] {
        Info.numAcross = Info.numDown = 1;
        Info.Radius = Info.LeftMargin = Info.TopMargin = Info.horizGap = Info.vertGap = 0;
    };
    if (DymoPrinterIndex == -1) {
        const TTextDB& db = Table(LabelTable);
        for (int i = 0; i < db.RowCount(); ++i) {
            if (db.AsString(i, QStringLiteral("LBNAME")) != LabelName) continue;
            Info.lbDescr = db.AsString(i, QStringLiteral("LBDESCR"));
            Info.pgHeight = db.AsInteger(i, QStringLiteral("PGHEIGHT"));
            Info.pgWidth = db.AsInteger(i, QStringLiteral("PGWIDTH"));
            // 6 mm and 2 mm in from the left and top, 2 mm kept free right and below.
            Info.Left = 340;
            Info.Top = 113;
            // 453 is the 340 on the left plus 113 on the right, and 226 is 113 twice. A page 5040
            // wide gives a label of 4587, which ends 113 short of the right edge.
            Info.Width = Info.pgWidth - 453;
            Info.Height = Info.pgHeight - 226;
            single();
            return;
        }
        return;
    }
    DymoPaperSize = SelectDymoPaper(LabelName);
    if (DymoPaperSize == -1) return;
    TLabelPaperLayout layout;
    if (!LabelPrinters().SelectPaper(DymoPrinterIndex, DymoPaperSize, layout)) return;
    Info.pgWidth = layout.PageWidth;
    Info.pgHeight = layout.PageHeight;
    // The extra 57 twips, about 1 mm, come on top of the printer's own unprintable left margin.
    Info.Left = layout.Left + 57;
    Info.Top = layout.Top;
    Info.Width = layout.Width;
    Info.Height = layout.Height;
    Info.lbDescr = QStringLiteral("DYMO Label");
    single();
}

// Sizes must agree to the twip. The exact pass runs over the whole table before the swapped one,
// so an exact row further down wins over a turned one above it.
QString GetPageFormatName(int Width, int Height) {
    const TTextDB& db = Table(FormatTable);
    for (int i = 0; i < db.RowCount(); ++i)
        if (db.AsInteger(i, QStringLiteral("PGWIDTH")) == Width && db.AsInteger(i, QStringLiteral("PGHEIGHT")) == Height)
            return db.AsString(i, QStringLiteral("PGFORMAT"));
    // A row of 12240 x 15840 asked for as 15840 x 12240 gives its format name with " (landscape)"
    // added.
    for (int i = 0; i < db.RowCount(); ++i)
        if (db.AsInteger(i, QStringLiteral("PGWIDTH")) == Height && db.AsInteger(i, QStringLiteral("PGHEIGHT")) == Width)
            return db.AsString(i, QStringLiteral("PGFORMAT")) +
                   (Width < Height ? QStringLiteral(" (portrait)") : QStringLiteral(" (landscape)"));
    return QStringLiteral("Custom");
}

QString TwipsToMMText(int Twips) {
    // Rounds to tenths of a millimetre: 3787 twips are 667.9 tenths, so 668 and "66.8 mm". A whole
    // value shows no decimals, so 567 twips read "10 mm".
    const double mm = RoundEven(Twips * 10 / 56.7) / 10.0;
    return QString::number(mm, 'g', 15) + QStringLiteral(" mm");
}

int LabelsPerSheet(const TLabelInfo& Info) {
    return Info.numAcross > 0 && Info.numDown > 0 ? Info.numAcross * Info.numDown : 0;
}

// The step from label to label is its size plus the gap: with Left 270, Width 3780 and horizGap
// 180, column 2 starts at 270 + 2 * 3960 = 8190.
QRect LabelRect(const TLabelInfo& Info, int Row, int Column) {
    return QRect(Info.Left + Column * (Info.Width + Info.horizGap), Info.Top + Row * (Info.Height + Info.vertGap),
                 Info.Width, Info.Height);
}

// With three labels across, row 1 and column 2 give 1 * 3 + 2 + 1 = 6.
int LabelNumber(const TLabelInfo& Info, int Row, int Column) { return Row * Info.numAcross + Column + 1; }
