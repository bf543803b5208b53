// The organizer layouts of the notes and Today printouts: the printout's
// pages moved onto the organizer's paper area, with its header and footer.
#include "exchange/reports/ReportsDM.h"

#include "core/platform/VexaError.h"
#include "exchange/reports/PageSetup.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportLayout.h"

// The name is checked before the page count, so an unknown name throws even for an empty report.
// A5 and Classic names differ only in the style they select.
void LoadOrganizerLayout(TfrxReport& Report, const QString& Name) {
    TReportStyle style;
    if (Name == QLatin1String("NotesA5") || Name == QLatin1String("TodayA5")) style = rsOrganizerA5;
    else if (Name == QLatin1String("NotesClassic") || Name == QLatin1String("TodayClassic")) style = rsOrganizerClassic;
    else throw EVexaError(QStringLiteral("There is no organizer layout \"%1\".").arg(Name));
    if (Report.PageCount() == 0) return;
    // Columns keep their share of the width they had.
    const TfrxReportPage& first = *Report.Page(0);
    const double left0 = first.LeftMargin, width0 = first.PaperWidth - first.LeftMargin - first.RightMargin;
    std::vector<std::pair<double, double>> shares;
    // The shares of the whole report are measured before any page is changed, since ApplyPageSetup
    // overwrites the margins they come from.
    for (int i = 0; i < Report.PageCount(); ++i) {
        const TfrxReportPage& page = *Report.Page(i);
        const double width = page.PaperWidth - page.LeftMargin - page.RightMargin;
        // With a first page 190 wide between margins of 10, an overlay page from 105 to 200 gives
        // (105 - 10) / 190 = 0.5 and 95 / 190 = 0.5. Other pages get 0 and 1, the full width.
        shares.emplace_back(width0 > 0 ? (page.LeftMargin - (page.Overlay ? left0 : page.LeftMargin)) / width0 : 0,
                            width0 > 0 && page.Overlay ? width / width0 : 1);
    }
    for (int i = 0; i < Report.PageCount(); ++i) {
        TfrxReportPage& page = *Report.Page(i);
        ApplyPageSetup(page, style);
        const double left = page.LeftMargin, width = page.PaperWidth - page.LeftMargin - page.RightMargin;
        // On paper 210 wide the A5 area is 133, so that half column starts at 15 + 66.5 = 81.5 and
        // its right margin becomes 62.
        page.LeftMargin = left + width * shares[size_t(i)].first;
        page.RightMargin = page.PaperWidth - (page.LeftMargin + width * shares[size_t(i)].second);
    }
    AddOrganizerHeader(*Report.Page(0));
    AddOrganizerFooter(*Report.Page(0));
}
