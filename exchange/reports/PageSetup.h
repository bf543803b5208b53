#pragma once
// The page set-up of printouts: the [PageSetup] settings applied to a
// report page by report style, and the system's page setup dialog that
// edits them.

class TfrxReport;
class TfrxReportPage;
class QPrinter;
enum TReportStyle : int;

// A settings value that would make an impossible page falls back to its
// default, key by key.
struct TPageSetupValues {
    int LeftMargin = 1000, TopMargin = 1000, RightMargin = 1000, BottomMargin = 1000;
    int PaperSize = 9, PaperHeight = 21000, PaperWidth = 29700, PageOrientation = 0;
};
TPageSetupValues CheckedPageSetup();

void ApplyPageSetup(TfrxReportPage& Page, TReportStyle Style);
// Shows the dialog for Page (or the settings when null); on OK stores the
// settings and prepares Report again (when given). True on OK.
bool ExecutePageSetup(TfrxReportPage* Page, TfrxReport* Report);
// The dialog's round trip of a length in hundredths of a millimetre on a
// locale that measures in inches (thousandths of an inch in the dialog).
int PageSetupToInches(int Value);
int PageSetupFromInches(int Value);
// Tests answer the dialog: the hook gets the printer with the layout the
// dialog would show, sets the chosen one and returns whether it was confirmed.
void SetPageSetupDialogHook(bool (*Hook)(QPrinter& Printer));
