/*
 * Builds the bands, cells and page decorations of report designs and positions them through short
 * tag strings. FitColumnWidths scales a table's fixed columns and yields the fixed total that
 * NextColumnTag takes; NextColumnTag carries a running left edge from column to column and returns
 * each column's tag. The cell makers store the tag in TagStr, and ApplyPlacementTags later turns
 * it into coordinates for a given printable area. The makers copy height, font and, for data
 * cells, the dataset name from the band, so those must be set before cells are added.
 * AddPageStamps finds the organizer header by name, so that header must already exist.
 */
#include "exchange/reports/ReportLayout.h"

#include "core/settings/Folders.h"
#include "core/utils/DateTime.h"
#include "core/utils/FormatSettings.h"
#include "exchange/reports/Report.h"

#include <cmath>

namespace {

// Red sits in the lowest byte, the reverse of Qt's own 0xRRGGBB order: 0x00D8E9EC gives red 0xEC,
// green 0xE9, blue 0xD8.
QColor LayoutBgr(int Color) {
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

// Objects in the band before a new one: the default left edge of the next cell.
double LayoutDefaultLeft(const TfrxBand& Band) {
    return 60.0 * double(Band.Objects.size());
}

// A band without a page, or whose page has no report, gets the base name unchanged, so several
// objects there can share one name.
QString LayoutName(TfrxBand& Band, const QString& Base) {
    TfrxReport* report = Band.Page ? Band.Page->Report : nullptr;
    return report ? report->UniqueName(Base) : Base;
}

TfrxMemoView* LayoutCaption(TfrxBand& Band, int Width, const QString& Tag, const QString& Field,
                            const QString& DataSet, Qt::Alignment HAlign) {
    // Read before Add, which grows Objects: the first cell gets 0, the second 60. An L or R item
    // in the tag replaces this default later.
    const double left = LayoutDefaultLeft(Band);
    auto* memo = Band.Add<TfrxMemoView>();
    memo->Name = LayoutName(Band, QStringLiteral("Memo"));
    memo->DataSet = DataSet;
    memo->DataField = Field;
    memo->FillColor = LayoutBgr(ReportHeaderColor);
    memo->HAlign = HAlign;
    memo->VAlign = Qt::AlignVCenter;
    memo->StretchMode = TfrxStretchMode::MaxHeight;
    memo->Font = Band.Font;
    memo->Left = left;
    memo->Top = 0;
    memo->Width = Width ? Width : 60;
    memo->Height = Band.Height;
    memo->Frame.SetAll(true);
    memo->TagStr = Tag;
    memo->OnAfterData = QStringLiteral("OnAfterData");
    return memo;
}

// The picture stays one unit short of the band and has no bottom line, so the bottom frame of a
// caption lying beneath it is not covered.
TfrxPictureView* LayoutHeaderPicture(TfrxBand& Band, double Left, int Width, const QString& Tag,
                                     const QString& FileLink) {
    auto* picture = Band.Add<TfrxPictureView>();
    picture->Name = LayoutName(Band, QStringLiteral("Picture"));
    picture->Center = true;
    picture->Stretched = false;
    picture->FillColor = LayoutBgr(ReportHeaderColor);
    picture->Left = Left;
    picture->Top = 0;
    picture->Width = Width ? Width : 60;
    picture->Height = Band.Height - 1;
    picture->Frame.Left = picture->Frame.Right = picture->Frame.Top = true;
    picture->FileLink = FileLink;
    picture->TagStr = Tag;
    picture->OnAfterData = QStringLiteral("OnAfterData");
    return picture;
}

// Width and Height stay 0 here, so the line is only a point until its tag stretches it: an H item
// makes it vertical, a W item horizontal.
TfrxLineView* LayoutLine(TfrxBand& Band, double Left, double Top, bool Dashed, const QString& Tag) {
    auto* line = Band.Add<TfrxLineView>();
    line->Name = LayoutName(Band, QStringLiteral("Line"));
    line->Left = Left;
    line->Top = Top;
    line->Frame.Width = 0.5;
    line->Frame.Dashed = Dashed;
    line->TagStr = Tag;
    // The OnAfterData procedure is attached to the before-print event, because a line reads no
    // data field. The cell makers attach it to OnAfterData instead.
    line->OnBeforePrint = QStringLiteral("OnAfterData");
    return line;
}

// The text is turned by 90 degrees, so Width 16 is the room for the height of the letters and
// Height the length of the run. Callers pass a negative Left to reach into the page margin: -34
// units is about 9 mm left of the printable area.
TfrxMemoView* LayoutMarginText(TfrxBand& Band, double Left, double Height, const QString& Text, bool Underline,
                               Qt::Alignment HAlign, const QString& Tag) {
    auto* memo = Band.Add<TfrxMemoView>();
    memo->Name = LayoutName(Band, QStringLiteral("Memo"));
    memo->Left = Left;
    memo->Top = 0;
    memo->Width = 16;
    memo->Height = Height;
    memo->Text = Text;
    memo->Rotation = 90;
    memo->VAlign = Qt::AlignVCenter;
    memo->HAlign = HAlign;
    // The band's font is copied first; the size, weight and underline set below would be lost if
    // the copy came after them.
    memo->Font = Band.Font;
    memo->Font.setPointSizeF(8);
    memo->Font.setBold(false);
    memo->Font.setUnderline(Underline);
    memo->FontColor = QColor(0x80, 0x80, 0x80);
    memo->TagStr = Tag;
    memo->OnBeforePrint = QStringLiteral("OnAfterData");
    return memo;
}

} // namespace

// Items are applied from left to right on the object's current size, so W must stand before R, and
// H before B. With a printable width of 700, "W=50;R=100%" gives Width 50 and Left 650; in the
// opposite order Left would be worked out from the old width.
void ApplyPlacementTags(TfrxComponent& Object, double PrintableWidth, double PrintableHeight) {
    const QString& s = Object.TagStr;
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n) {
        const qsizetype eq = s.indexOf(QLatin1Char('='), i);
        if (eq < 0) return;
        const QString name = s.mid(i, eq - i);
        // Only the first letter of a name counts. A name that is empty or does not start with a
        // capital A to Z ends the parse; items applied before it keep their effect.
        if (name.isEmpty() || name[0] < QLatin1Char('A') || name[0] > QLatin1Char('Z')) return;
        const QChar letter = name[0];
        qsizetype j = eq + 1;
        const qsizetype digits = j;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128) ++j;
        if (j == digits) {
            // No leading digit: nothing for this item; the next name starts here.
            i = j;
            continue;
        }
        double value = s.mid(digits, j - digits).toDouble();
        if (j < n && s[j] == QLatin1Char('%')) {
            // L, R and W take their percentage of the printable width; other letters take theirs
            // of the height.
            const bool horizontal = letter == QLatin1Char('L') || letter == QLatin1Char('R') || letter == QLatin1Char('W');
            value = value * (horizontal ? PrintableWidth : PrintableHeight) / 100.0;
            ++j;
        }
        // The offset is in plain units and is added after the percentage: "100%+56" on a width of
        // 700 gives 756. A sign without a digit behind it is not read as an offset.
        if (j + 1 < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')) && s[j + 1].isDigit()) {
            const bool minus = s[j] == QLatin1Char('-');
            const qsizetype start = ++j;
            while (j < n && s[j].isDigit() && s[j].unicode() < 128) ++j;
            const double offset = s.mid(start, j - start).toDouble();
            value += minus ? -offset : offset;
        }
        switch (letter.unicode()) {
        case 'L': Object.Left = value; break;
        case 'T': Object.Top = value; break;
        case 'R': Object.Left = value - Object.Width; break;
        case 'B': Object.Top = value - Object.Height; break;
        case 'W': Object.Width = value; break;
        case 'H': Object.Height = value; break;
        default: break;
        }
        // Skips exactly one character, whatever it is, as the separator. Without a separator the
        // next item would lose its letter here.
        i = j + 1;
    }
}

// The percentage goes first because ApplyPlacementTags reads an offset only after a leading
// number. A negative number brings its own sign, while a plus is needed only behind a percentage:
// (56, 100) gives "100%+56". Zero for both gives an empty string, which NextColumnTag takes as no
// L item.
QString TagOffset(int Pixels, int Percent) {
    QString s;
    if (Percent != 0) s = QString::number(Percent) + QLatin1Char('%');
    if (Pixels < 0) s += QString::number(Pixels);
    else if (Pixels > 0) s += s.isEmpty() ? QString::number(Pixels) : QLatin1Char('+') + QString::number(Pixels);
    return s;
}

// Left and Percent together are the running left edge; start them at 0 and pass the same variables
// for each column in order. Widths 50, 0, 30 with FixedTotal 80 and StretchCount 1 give "", then
// "L=50;W=100%-80", then "L=100%-30;". A fixed column gets no W item, so its object keeps the
// width it was made with.
QString NextColumnTag(int& Left, int& Percent, int Width, int FixedTotal, int StretchCount) {
    QString s = TagOffset(Left, Percent);
    if (!s.isEmpty()) s = QStringLiteral("L=%1;").arg(s);
    if (Width != 0) {
        Left += Width;
    } else if (StretchCount != 0) {
        // Both divisions drop the remainder: three stretching columns get 33% each, which leaves
        // 1% of the width unused. The edge below moves by the same rounded amounts, so
        // neighbouring columns still meet.
        const int d = 100 / StretchCount;
        s += QLatin1String("W=") + TagOffset(-(FixedTotal / StretchCount), d);
        Left -= FixedTotal / StretchCount;
        Percent += d;
    }
    return s;
}

int RoundHalfEven(double Value) {
    return int(std::nearbyint(Value)); // the default rounding mode rounds halves to even
}

// Widths 300, 300, 0 on a printable width of 500 reserve 50 for the stretching column, so the
// factor is 450 / 600 = 0.75 and the result is 225, 225, 0 with FixedTotal 450. Fixed columns are
// only ever shrunk; when they fit beside the reserve they come back unchanged.
std::vector<int> FitColumnWidths(const std::vector<int>& Widths, double PrintableWidth, int& FixedTotal) {
    int total = 0, stretch = 0;
    for (int w : Widths) {
        if (w) total += w;
        else ++stretch;
    }
    const double reserve = stretch * PrintableWidth / 10;
    float factor = 1;
    double limit = PrintableWidth;
    // The test on total also keeps the division below from dividing by zero when no column is
    // fixed.
    if (total > 0 && PrintableWidth < total + reserve) {
        factor = float((PrintableWidth - reserve) / total);
        limit = PrintableWidth - reserve;
    }
    std::vector<int> result;
    result.reserve(Widths.size());
    int sum = 0, last = -1;
    for (size_t i = 0; i < Widths.size(); ++i) {
        // Zero must stay zero, since it marks a stretching column for the caller.
        const int w = Widths[i] ? RoundHalfEven(double(Widths[i]) * double(factor)) : 0;
        if (Widths[i]) last = int(i);
        sum += w;
        result.push_back(w);
    }
    // Rounded from the unrounded total, so it can differ from the sum of the returned widths: 5
    // and 5 at factor 0.5 become 2 and 2, while FixedTotal is 5.
    FixedTotal = factor < 1 ? RoundHalfEven(double(total) * double(factor)) : total;
    // Rounding each column half to even may add up to more than the room.
    const int room = int(std::floor(limit + 1e-9));
    // The excess comes off the last fixed column, down to 0 at the least. Widths 3 and 3 on a
    // width of 3 both round from 1.5 to 2; the sum 4 exceeds the room by 1, so the last becomes 1.
    if (last >= 0 && sum > room) {
        result[size_t(last)] = std::max(0, result[size_t(last)] - (sum - room));
        sum = room;
    }
    FixedTotal = std::min(FixedTotal, std::max(0, room));
    return result;
}

TfrxMemoView* AddHeaderCaption(TfrxBand& Band, int Width, const QString& Tag, const QString& Field) {
    return LayoutCaption(Band, Width, Tag, Field, QStringLiteral("Captions"), Qt::AlignHCenter);
}

TfrxMemoView* AddTableHeaderCaption(TfrxBand& Band, int Width, const QString& Tag, const QString& Field) {
    return LayoutCaption(Band, Width, Tag, Field, QStringLiteral("TableCaptions"), Qt::AlignLeft);
}

// The caption with an empty field supplies the framed cell behind the picture. Its Left is reused
// because adding it has already moved the default left edge on by one cell.
TfrxPictureView* AddHeaderPictureCaption(TfrxBand& Band, int Width, const QString& Tag, const QString& FileLink) {
    TfrxMemoView* caption = AddHeaderCaption(Band, Width, Tag, QString());
    return LayoutHeaderPicture(Band, caption->Left, Width, Tag, FileLink);
}

TfrxPictureView* AddHeaderPicture(TfrxBand& Band, int Width, const QString& Tag, const QString& FileLink) {
    return LayoutHeaderPicture(Band, LayoutDefaultLeft(Band), Width, Tag, FileLink);
}

// Left stays 0, unlike in the header captions, so the cell's horizontal position comes from the
// tag alone. A zero Width, meaning a stretching column, starts at 60 until a W item replaces it.
TfrxMemoView* AddDataMemo(TfrxBand& Band, int Width, const QString& Tag, const QString& Field,
                          const QString& AfterData) {
    auto* memo = Band.Add<TfrxMemoView>();
    memo->Name = LayoutName(Band, QStringLiteral("Memo"));
    memo->DataSet = Band.DataSet;
    memo->DataField = Field;
    memo->GapX = 3;
    memo->GapY = 2;
    memo->Font = Band.Font;
    memo->Font.setPointSizeF(9);
    memo->StretchMode = TfrxStretchMode::MaxHeight;
    memo->Width = Width ? Width : 60;
    memo->Height = Band.Height;
    memo->Frame.SetAll(true);
    memo->TagStr = Tag;
    memo->OnAfterData = AfterData.isEmpty() ? QStringLiteral("OnAfterData") : AfterData;
    return memo;
}

TfrxRichView* AddDataRichText(TfrxBand& Band, int Width, const QString& Tag, const QString& Field,
                              const QString& AfterData, int GapY) {
    auto* rich = Band.Add<TfrxRichView>();
    rich->Name = LayoutName(Band, QStringLiteral("Rich"));
    rich->DataSet = Band.DataSet;
    rich->DataField = Field;
    rich->GapX = 3;
    rich->GapY = GapY;
    rich->StretchMode = TfrxStretchMode::MaxHeight;
    rich->Width = Width ? Width : 60;
    rich->Height = Band.Height;
    rich->Frame.SetAll(true);
    rich->TagStr = Tag;
    rich->OnAfterData = AfterData.isEmpty() ? QStringLiteral("OnAfterData") : AfterData;
    return rich;
}

namespace {
// An empty memo is added first to carry the frame and the caller's AfterData procedure; the
// picture follows it with a procedure of its own. Both get the same tag, so one column position
// applies to the pair.
TfrxPictureView* LayoutDataPicture(TfrxBand& Band, int Width, const QString& Tag, const QString& FileLink,
                                   const QString& AfterData, double Top, const QString& PictureAfterData) {
    AddDataMemo(Band, Width, Tag, QString(), AfterData);
    auto* picture = Band.Add<TfrxPictureView>();
    picture->Name = LayoutName(Band, QStringLiteral("Picture"));
    picture->Center = true;
    picture->Stretched = false;
    picture->Left = 1;
    picture->Top = Top;
    // One unit narrower than the memo and starting at 1, which keeps the left frame line clear: a
    // width of 60 gives a picture from 1 to 60.
    picture->Width = (Width ? Width : 60) - 1;
    picture->Height = Band.Height - 1;
    picture->FileLink = FileLink;
    picture->TagStr = Tag;
    picture->OnAfterData = PictureAfterData;
    return picture;
}
} // namespace

TfrxPictureView* AddDataPicture(TfrxBand& Band, int Width, const QString& Tag, const QString& FileLink,
                                const QString& AfterData) {
    return LayoutDataPicture(Band, Width, Tag, FileLink, AfterData, 1, QStringLiteral("PictureOnAfterData"));
}

TfrxPictureView* AddTablePicture(TfrxBand& Band, int Width, const QString& Tag, const QString& FileLink,
                                 const QString& AfterData) {
    return LayoutDataPicture(Band, Width, Tag, FileLink, AfterData, 3, QStringLiteral("TablePictureOnAfterData"));
}

// The vertical lines take their height from the printable area and not from the band, so they run
// down the page far past its 19 units. The band name is fixed because AddPageStamps looks it up.
void AddOrganizerHeader(TfrxReportPage& Page) {
    TfrxBand* band = Page.AddBand(TfrxBandKind::PageHeader);
    band->Name = QStringLiteral("PageHeader1");
    band->Height = 19;
    LayoutLine(*band, 0, 0, true, QStringLiteral("R=100%;H=100%"));
    LayoutLine(*band, 0, 0, false, QStringLiteral("H=100%"));
    LayoutMarginText(*band, -34, 468, ProgramTitle + QStringLiteral(" Printout"), false, Qt::AlignLeft, QString());
    LayoutMarginText(*band, -22, 476, WebsiteURL, true, Qt::AlignLeft, QString());
}

void AddOrganizerFooter(TfrxReportPage& Page) {
    TfrxBand* band = Page.AddBand(TfrxBandKind::PageFooter);
    band->Name = Page.Report ? Page.Report->UniqueName(QStringLiteral("PageFooter")) : QStringLiteral("PageFooter1");
    band->Height = 19;
    // The line starts 56 units left of the printable area and is 56 units longer than its width,
    // so it ends exactly at the right edge.
    LayoutLine(*band, -56, 20, true, QStringLiteral("W=100%+56"));
}

// Draws the decorations from a header band of height 0, which takes no room from the page content.
// The T and H items override the tops and lengths passed in: the horizontal line moves from 20 to
// the bottom edge, and the texts span the full height.
void AddOrganizerFrame(TfrxReportPage& Page) {
    TfrxBand* band = Page.AddBand(TfrxBandKind::PageHeader);
    band->Name = QStringLiteral("PageHeader1");
    band->Height = 0;
    LayoutLine(*band, 0, 0, true, QStringLiteral("R=100%;H=100%"));
    LayoutLine(*band, -56, 20, true, QStringLiteral("T=100%;W=100%+56"));
    LayoutLine(*band, 0, 0, false, QStringLiteral("H=100%"));
    LayoutMarginText(*band, -34, 468, ProgramTitle + QStringLiteral(" Printout"), false, Qt::AlignHCenter,
                     QStringLiteral("T=0%;H=100%"));
    LayoutMarginText(*band, -22, 476, WebsiteURL, true, Qt::AlignHCenter, QStringLiteral("T=0%;H=100%"));
}

// Organizer pages get the stamps in their existing header band, other reports in a new footer on
// the first design page. Without a band named PageHeader1 an organizer report gets none.
void AddPageStamps(TfrxReport& Report, bool Organizer, bool PrintDate, bool PrintPageNum) {
    if (!PrintDate && !PrintPageNum) return;
    if (Report.PageCount() == 0) return;
    auto stamp = [](TfrxBand& Band, const QString& Text, Qt::Alignment HAlign, const QString& Tag) {
        auto* memo = Band.Add<TfrxMemoView>();
        memo->Name = Band.Page && Band.Page->Report ? Band.Page->Report->UniqueName(QStringLiteral("Memo"))
                                                    : QStringLiteral("Memo");
        memo->Text = Text;
        memo->Frame.Width = 0;
        memo->Font = Band.Page ? Band.Page->Font : QFont();
        memo->Font.setPointSizeF(6);
        memo->Font.setBold(false);
        memo->HAlign = HAlign;
        memo->TagStr = Tag;
        memo->OnBeforePrint = QStringLiteral("OnAfterData");
        return memo;
    };
    // Taken once here and stored as text, so pages prepared later still show the time of this
    // call.
    const QString date = DateTimeToStr(TDateTime::Now());
    if (Organizer) {
        auto* header = dynamic_cast<TfrxBand*>(Report.FindObject(QStringLiteral("PageHeader1")));
        if (!header) return;
        const bool landscape = header->Page && header->Page->Orientation() == 1;
        // Sets the side the tag leaves open: landscape stamps lie in a strip 15 units high above
        // the band, portrait ones stand turned in a strip 15 units wide to its left.
        auto place = [&](TfrxMemoView* memo) {
            if (landscape) {
                memo->Top = -15;
                memo->Height = 15;
            } else {
                memo->Left = -15;
                memo->Width = 15;
                memo->Rotation = 90;
            }
        };
        if (PrintPageNum)
            place(stamp(*header, QStringLiteral("[page]"), Qt::AlignLeft,
                        landscape ? QStringLiteral("L=1%;W=98%") : QStringLiteral("T=1%;H=98%")));
        if (PrintDate)
            place(stamp(*header, date, Qt::AlignRight,
                        landscape ? QStringLiteral("W=99%") : QStringLiteral("T=1%;H=99%")));
        return;
    }
    TfrxReportPage* page = Report.Page(0);
    TfrxBand* footer = page->AddBand(TfrxBandKind::PageFooter);
    footer->Name = Report.UniqueName(QStringLiteral("PageFooter"));
    footer->Height = 12;
    if (PrintPageNum) {
        // Number and date both span the full width and share the band; only their alignment,
        // centre and right, keeps them apart.
        TfrxMemoView* memo = stamp(*footer, QStringLiteral("[page]"), Qt::AlignHCenter, QStringLiteral("W=100%"));
        memo->Height = 12;
    }
    if (PrintDate) {
        TfrxMemoView* memo = stamp(*footer, date, Qt::AlignRight, QStringLiteral("W=100%"));
        memo->Height = 12;
    }
}
