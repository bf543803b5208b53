#pragma once
// A report: its design pages, the user datasets it reads, its variables and
// functions, the script whose procedures its objects name, and the pages
// that PrepareReport lays out. Bands are laid out with page breaks; a
// stretching band grows to its tallest text, and a band taller than a page
// is split across pages.

#include "exchange/reports/PreparedPages.h"
#include "exchange/reports/ReportComponents.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class TReportScript;
class TfrxUserDataSet;
class TfrxView;

struct TfrxPrintOptions {
    int Copies = 1;
    QString PrinterName; // empty: the default printer
    int FromPage = 0, ToPage = 0;
    bool Collate = true;
    // Not empty: the pages go into this file (PDF) instead of to the printer.
    QString FileName;
};

class TfrxReport {
public:
    TfrxReport();
    ~TfrxReport();
    TfrxReport(const TfrxReport&) = delete;
    TfrxReport& operator=(const TfrxReport&) = delete;

    TfrxReportPage* AddPage();
    int PageCount() const { return int(FPages.size()); }
    TfrxReportPage* Page(int Index) const { return FPages.at(size_t(Index)).get(); }
    // Any band or view of any page by name.
    TfrxComponent* FindObject(const QString& Name) const;
    // Name with the lowest free number appended ("Memo1", "Memo2", ...).
    QString UniqueName(const QString& Base);

    void SetScript(std::unique_ptr<TReportScript> Script);
    TReportScript* Script() const { return FScript.get(); }

    void AddDataSet(TfrxUserDataSet* DataSet);
    TfrxUserDataSet* FindDataSet(const QString& UserName) const;
    void ClearDataSets() { FDataSets.clear(); }

    // Variables by name; OnGetValue answers the names not set here.
    QMap<QString, QVariant> Variables;
    std::function<void(const QString& Name, QVariant& Value)> OnGetValue;
    std::function<QVariant(const QString& Name, const QVariantList& Args)> OnUserFunction;
    // Declarations of the functions the report's scripts call.
    QStringList Functions;

    // Lays out every page afresh; false when the report has no page or the
    // preparing was stopped.
    bool PrepareReport();
    // Called each time preparing starts a page, with the count so far; false
    // stops the preparing (the pages laid out so far stay).
    std::function<bool(int PageCount)> OnProgress;
    bool Terminated() const { return FTerminated; }
    bool Prepared() const { return FPrepared_; }
    TPreparedPages& PreparedPages() { return FPrepared; }
    const TPreparedPages& PreparedPages() const { return FPrepared; }
    // The printable area of the page being prepared, in report units.
    double PrintableWidth() const { return FPrintableWidth; }
    double PrintableHeight() const { return FPrintableHeight; }
    // While a band is laid out: the print position (from the paper's top),
    // the height left below it on the page, and the height a band has on a
    // fresh page.
    double PrintTop() const { return FPrintTop; }
    double FreeHeight() const { return FFreeHeight; }
    double PageFreeHeight() const { return FPageFreeHeight; }
    // While a design page is prepared: the index of the current sheet among
    // those that page has laid out so far (0 for its first), and for a page
    // drawn onto the pages before it, how many sheets those already hold.
    int PageInRun() const { return FPrepared.Count() - 1 - FRunStart; }
    int OverlaidPages() const { return FOverlaid; }

    // Prepares when needed and prints the pages with the options.
    bool Print(QPrinter& Printer);
    bool SaveToPdf(const QString& FileName);
    QString ReportName;
    TfrxPrintOptions PrintOptions;

    // The value of "[Dataset."Field"]", a variable or a function call.
    QVariant Calc(const QString& Expression);
    // Text with every bracketed expression replaced by its value.
    QString ExpandText(const QString& Text);
    // The value of a field of a dataset by its user name.
    QVariant FieldValue(const QString& DataSet, const QString& Field);

private:
    class TPreparer;
    std::vector<std::unique_ptr<TfrxReportPage>> FPages;
    std::vector<TfrxUserDataSet*> FDataSets;
    std::unique_ptr<TReportScript> FScript;
    TPreparedPages FPrepared;
    QMap<QString, int> FNameCounters;
    double FPrintableWidth = 0, FPrintableHeight = 0;
    double FPrintTop = 0, FFreeHeight = 0, FPageFreeHeight = 0;
    int FRunStart = 0, FOverlaid = 0;
    bool FPrepared_ = false;
    bool FTerminated = false;
};

// The height a memo's or rich text's content takes at the view's width,
// with its plain text when asked (what a script measures of a view).
double ReportContentHeight(TfrxView& View, QString* PlainText = nullptr);

// Text of a report value: dates and numbers as the program writes them.
QString ReportValueText(const QVariant& Value);
