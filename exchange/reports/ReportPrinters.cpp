/*
 * Keeps one printer list for the run, with a current index and an output file name, and prints
 * reports through them. The list is read from the print system on first use and stays until it is
 * replaced or reset; both also drop the choice and the file name.
 */
#include "exchange/reports/ReportPrinters.h"

#include "core/platform/VexaError.h"
#include "core/utils/LangText.h"
#include "exchange/reports/Report.h"

#include <QPrinter>
#include <QPrinterInfo>

TReportPrinters& ReportPrinters() {
    static TReportPrinters printers;
    return printers;
}

const QList<TReportPrinter>& TReportPrinters::Printers() {
    if (!FLoaded) {
        FLoaded = true;
        FPrinters.clear();
        for (const QPrinterInfo& info : QPrinterInfo::availablePrinters()) {
            TReportPrinter printer;
            printer.Name = info.printerName();
            printer.Port = info.location().isEmpty() ? info.makeAndModel() : info.location();
            printer.IsDefault = info.isDefault();
            FPrinters << printer;
        }
        FIndex = -1;
    }
    return FPrinters;
}

void TReportPrinters::SetPrinters(const QList<TReportPrinter>& Printers) {
    FPrinters = Printers;
    FLoaded = true;
    FIndex = -1;
    FileName.clear();
}

void TReportPrinters::ResetPrinters() {
    FLoaded = false;
    FIndex = -1;
    FileName.clear();
}

// A valid earlier choice wins; otherwise the default printer is taken, or the first one when none
// is marked.
int TReportPrinters::PrinterIndex() {
    const QList<TReportPrinter>& printers = Printers();
    if (FIndex >= 0 && FIndex < printers.size()) return FIndex;
    if (printers.isEmpty()) return -1;
    FIndex = 0;
    for (int i = 0; i < printers.size(); ++i)
        if (printers[i].IsDefault) FIndex = i;
    return FIndex;
}

void TReportPrinters::SetPrinterIndex(int Value) {
    // Printers() may load the list and reset FIndex, so it has to run before the new index is
    // stored.
    if (Value >= 0 && Value < Printers().size() && Value != FIndex) {
        FIndex = Value;
        FileName.clear();
    }
}

// The pointer refers into FPrinters and is good only until the list changes.
const TReportPrinter* TReportPrinters::Current() {
    const int index = PrinterIndex();
    return index < 0 ? nullptr : &FPrinters[index];
}

void PrintReportOnPrinter(TfrxReport& Report) {
    TReportPrinters& printers = ReportPrinters();
    const TReportPrinter* current = printers.Current();
    // The first name found wins: the report's own, the kept one, then the printer's device file.
    QString file = Report.PrintOptions.FileName;
    if (file.isEmpty()) file = printers.FileName;
    if (file.isEmpty() && current) file = current->DeviceFile;
    if (file.isEmpty() && !current) throw EVexaError(GetLangStr(3513));
    QPrinter printer(QPrinter::HighResolution);
    TfrxPrintOptions options = Report.PrintOptions;
    if (!file.isEmpty()) {
        Report.PrintOptions.PrinterName.clear();
        Report.PrintOptions.FileName = file;
    } else if (Report.PrintOptions.PrinterName.isEmpty()) {
        // Current is not null here: no file and no printer has already thrown.
        Report.PrintOptions.PrinterName = current->Name;
    }
    const bool printed = Report.Print(printer);
    Report.PrintOptions = options;
    // A stopped report or one without pages ends quietly.
    if (!printed && !Report.Terminated() && Report.PageCount() > 0) throw EVexaError(GetLangStr(3513));
}
