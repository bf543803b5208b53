#pragma once
// A report handed through the shell's entries, which know reports only as
// objects: the Today window gets one from the print dialog and gives it
// back to the Today printout.

#include <QObject>

class TfrxReport;

class TReportObject : public QObject {
public:
    explicit TReportObject(TfrxReport& Report) : FReport(Report) {}
    TfrxReport& Report() const { return FReport; }

private:
    TfrxReport& FReport;
};
