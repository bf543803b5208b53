#include "exchange/reports/ReportServices.h"

#include "exchange/reports/PageSetup.h"
#include "exchange/reports/ReportsDM.h"
#include "ui/shell/ShellServices.h"

void InstallReportServices() {
    TShellServices& services = ShellServicesTable();
    services.CreateReports = [] { CreateReportsDM(); };
    services.PageSetup = [] { return ExecutePageSetup(nullptr, nullptr); };
    services.VisibleToReal = [](int Days, TDateTime From) {
        return TReportsDM::VisibleToRealIn(TReportsDM::VisibleDaysSetting(), Days, From.Value());
    };
    services.ReportImageFile = [](int Kind, int Index, qint32 Color) { return ReportImageFile(Kind, Index, Color); };
}
