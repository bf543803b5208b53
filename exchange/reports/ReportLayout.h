#pragma once
// The layout helpers of the printouts: the placement tag language that
// positions objects relative to the printable area, the column tags and
// width fitting of table printouts, the cell makers, the organizer page
// decorations and the page-number and printing-date stamps.

#include <QString>

#include <vector>

class TfrxBand;
class TfrxComponent;
class TfrxMemoView;
class TfrxPictureView;
class TfrxReport;
class TfrxReportPage;
class TfrxRichView;

// The fill of header captions and header pictures ($00D8E9EC).
inline constexpr int ReportHeaderColor = 0x00D8E9EC;

// Applies the placement tags of TagStr ("W=100%+56", "T=1%;H=98%", ...)
// against a printable area of Width x Height units.
void ApplyPlacementTags(TfrxComponent& Object, double PrintableWidth, double PrintableHeight);

// "25%-10", "34", "" for a placement value.
QString TagOffset(int Pixels, int Percent);
QString NextColumnTag(int& Left, int& Percent, int Width, int FixedTotal, int StretchCount);

// Fixed column widths fitted to a printable width: Widths are the table
// widths (0 for a stretching column); the result holds the widths to use
// and FixedTotal the fitted sum of the fixed ones. Every stretching column
// keeps at least a tenth of the width; the last fixed column is clamped so
// that the fixed columns never sum to more than what is left for them.
std::vector<int> FitColumnWidths(const std::vector<int>& Widths, double PrintableWidth, int& FixedTotal);
// Rounds to the nearest integer, halves to the even neighbour.
int RoundHalfEven(double Value);

TfrxMemoView* AddHeaderCaption(TfrxBand& Band, int Width, const QString& Tag, const QString& Field);
TfrxMemoView* AddTableHeaderCaption(TfrxBand& Band, int Width, const QString& Tag, const QString& Field);
TfrxPictureView* AddHeaderPictureCaption(TfrxBand& Band, int Width, const QString& Tag, const QString& FileLink);
TfrxPictureView* AddHeaderPicture(TfrxBand& Band, int Width, const QString& Tag, const QString& FileLink);
TfrxMemoView* AddDataMemo(TfrxBand& Band, int Width, const QString& Tag, const QString& Field,
                          const QString& AfterData);
TfrxRichView* AddDataRichText(TfrxBand& Band, int Width, const QString& Tag, const QString& Field,
                              const QString& AfterData, int GapY);
TfrxPictureView* AddDataPicture(TfrxBand& Band, int Width, const QString& Tag, const QString& FileLink,
                                const QString& AfterData);
TfrxPictureView* AddTablePicture(TfrxBand& Band, int Width, const QString& Tag, const QString& FileLink,
                                 const QString& AfterData);

void AddOrganizerHeader(TfrxReportPage& Page);
void AddOrganizerFooter(TfrxReportPage& Page);
void AddOrganizerFrame(TfrxReportPage& Page);
void AddPageStamps(TfrxReport& Report, bool Organizer, bool PrintDate, bool PrintPageNum);
