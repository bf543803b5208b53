#pragma once
// The printers reports go to: the print system's printers (or a list a test
// sets), which of them is current and the output file name kept for it.
// One list for the run, so a printer chosen in one print dialog is the
// preselected one in the next.

#include <QList>
#include <QString>

class TfrxReport;

struct TReportPrinter {
    QString Name;
    // Where the printer is: its device address or its location.
    QString Port;
    bool IsDefault = false;
    // A printer that writes into this file (PDF) instead of a device.
    QString DeviceFile;
};

class TReportPrinters {
public:
    const QList<TReportPrinter>& Printers();
    // Replaces the print system's printers (an empty list: none installed);
    // ResetPrinters goes back to the print system.
    void SetPrinters(const QList<TReportPrinter>& Printers);
    void ResetPrinters();
    int Count() { return int(Printers().size()); }

    // The current printer: -1 when there is none.
    int PrinterIndex();
    void SetPrinterIndex(int Value);
    const TReportPrinter* Current();
    // The output file name of the current printer ("print to file").
    QString FileName;

private:
    QList<TReportPrinter> FPrinters;
    bool FLoaded = false;
    int FIndex = -1;
};

TReportPrinters& ReportPrinters();

// Prints the report (prepared afresh when not prepared) with its print
// options on the current printer, into its options' file, the current
// printer's output file or its device file. Raises EVexaError with a
// language text when there is no printer and no file.
void PrintReportOnPrinter(TfrxReport& Report);
