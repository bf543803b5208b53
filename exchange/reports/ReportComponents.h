#pragma once
// The objects of a report design: pages, bands and the printable views
// (text memo, rich text, picture, line, shape). A page owns its bands, a
// band its views. Sizes and positions are report units of 1/96 inch
// (ReportUnitsPerMM per millimetre); page sizes and margins millimetres.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <memory>
#include <vector>

inline constexpr double ReportUnitsPerMM = 3.77953;
// Paper size number of a custom size.
inline constexpr int ReportCustomPaper = 256;

class TfrxBand;
class TfrxReportPage;
class TfrxReport;

// Which sides of an object carry a line.
struct TfrxFrame {
    bool Left = false, Top = false, Right = false, Bottom = false;
    double Width = 1;
    QColor Color = Qt::black; // invalid: no line
    bool Dashed = false;
    void SetAll(bool Value) { Left = Top = Right = Bottom = Value; }
};

enum class TfrxStretchMode { DontStretch, ActualHeight, MaxHeight };
enum class TfrxComponentKind { Memo, Rich, Picture, Line, Shape, Band, Page };

class TfrxComponent {
public:
    virtual ~TfrxComponent() = default;
    virtual TfrxComponentKind Kind() const = 0;

    QString Name;
    // Placement tags read by the scripts' placement procedure.
    QString TagStr;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    // Names of script procedures.
    QString OnBeforePrint, OnAfterData, OnAfterPrint;
};

// A printable object inside a band.
class TfrxView : public TfrxComponent {
public:
    virtual std::unique_ptr<TfrxView> Clone() const = 0;

    TfrxBand* Band = nullptr;
    QColor FillColor; // invalid: no fill
    TfrxFrame Frame;
    QString DataSet;  // user name of the dataset the object reads
    QString DataField;
    TfrxStretchMode StretchMode = TfrxStretchMode::DontStretch;
};

class TfrxMemoView : public TfrxView {
public:
    TfrxComponentKind Kind() const override { return TfrxComponentKind::Memo; }
    std::unique_ptr<TfrxView> Clone() const override { return std::make_unique<TfrxMemoView>(*this); }

    // Text with "[Dataset."Field"]", "[page]" and variable expressions.
    QString Text;
    // Off: the text prints as it stands, brackets and all.
    bool Expressions = true;
    QFont Font;
    QColor FontColor = Qt::black;
    Qt::Alignment HAlign = Qt::AlignLeft;
    Qt::Alignment VAlign = Qt::AlignTop;
    bool AllowHTMLTags = false;
    bool WordWrap = true;
    // On: the text keeps within the object's width (cells of a grid, whose
    // neighbour starts at that edge): a wrapping text breaks a word too wide
    // for a line, a line that still reaches past the edge is cut short there
    // with an ellipsis.
    bool Clipped = false;
    double GapX = 2, GapY = 1;
    int Rotation = 0; // 0 or 90 degrees
};

// Rich text holding an RTF document (or plain text when it is not RTF).
class TfrxRichView : public TfrxView {
public:
    TfrxComponentKind Kind() const override { return TfrxComponentKind::Rich; }
    std::unique_ptr<TfrxView> Clone() const override { return std::make_unique<TfrxRichView>(*this); }

    QByteArray RichText;
    double GapX = 2, GapY = 1;
    // Lines that do not fit the object's height are left out, and a line
    // reaching past its right edge is cut short with an ellipsis.
    bool ClipLines = false;
};

class TfrxPictureView : public TfrxView {
public:
    TfrxComponentKind Kind() const override { return TfrxComponentKind::Picture; }
    std::unique_ptr<TfrxView> Clone() const override { return std::make_unique<TfrxPictureView>(*this); }

    // A file path, or a "[Dataset."Field"]" whose value is one; read when
    // the value is taken.
    QString FileLink;
    QImage Picture;
    bool Center = false;
    bool Stretched = true;
};

// A line from (Left, Top) to (Left + Width, Top + Height) in the frame's
// width, colour and dash.
class TfrxLineView : public TfrxView {
public:
    TfrxComponentKind Kind() const override { return TfrxComponentKind::Line; }
    std::unique_ptr<TfrxView> Clone() const override { return std::make_unique<TfrxLineView>(*this); }
};

class TfrxShapeView : public TfrxView {
public:
    enum TShape { skRectangle, skEllipse };
    TfrxComponentKind Kind() const override { return TfrxComponentKind::Shape; }
    std::unique_ptr<TfrxView> Clone() const override { return std::make_unique<TfrxShapeView>(*this); }
    TShape Shape = skRectangle;
};

enum class TfrxBandKind { ReportTitle, PageHeader, Header, MasterData, DetailData, GroupHeader, GroupFooter,
                          ColumnFooter, PageFooter, ReportSummary,
                          // Data footer: printed once after the records of its Master data band.
                          Footer };

class TfrxBand : public TfrxComponent {
public:
    explicit TfrxBand(TfrxBandKind Kind) : BandKind(Kind) {}
    TfrxComponentKind Kind() const override { return TfrxComponentKind::Band; }
    std::unique_ptr<TfrxBand> Clone() const;

    template <class T> T* Add() {
        auto view = std::make_unique<T>();
        view->Band = this;
        T* result = view.get();
        Objects.push_back(std::move(view));
        return result;
    }
    TfrxView* FindObject(const QString& Name) const;

    TfrxBandKind BandKind;
    TfrxReportPage* Page = nullptr;
    std::vector<std::unique_ptr<TfrxView>> Objects;
    bool Stretched = false;
    // On: a band that does not fit below the bands before it splits there
    // and goes on on the next page; off: it moves to the next page whole
    // (and splits only when it is taller than a page).
    bool AllowSplit = false;
    // Header: printed again at the top of every page while its data runs.
    bool ReprintOnNewPage = false;
    QString DataSet; // data bands: the dataset's user name
    TfrxBand* Master = nullptr; // detail data: the master band; header, footer: its data band
    QString OnAfterCalcHeight;
    // The band's font, which new memos start from.
    QFont Font;
    // Data bands: records side by side in this many columns of ColumnWidth
    // with ColumnGap between them; a row is as tall as its tallest record.
    int Columns = 1;
    double ColumnWidth = 0, ColumnGap = 0;
    // Data bands: every record after the first of its run starts a new sheet.
    bool StartNewPage = false;
};

class TfrxReportPage : public TfrxComponent {
public:
    TfrxReportPage();
    TfrxComponentKind Kind() const override { return TfrxComponentKind::Page; }

    // A4 portrait, 10 mm margins, the default font.
    void SetDefaults();
    // A known paper size number sets width and height (turned for a
    // landscape page); custom 256 keeps them.
    void SetPaperSize(int Value);
    // Swaps width and height when the orientation changes.
    void SetOrientation(int Value);
    int Orientation() const { return FOrientation; }

    TfrxBand* AddBand(TfrxBandKind Kind);
    TfrxBand* FindBand(const QString& Name) const;
    // The area inside the margins, in report units.
    double PrintableWidth() const { return (PaperWidth - LeftMargin - RightMargin) * ReportUnitsPerMM; }
    double PrintableHeight() const { return (PaperHeight - TopMargin - BottomMargin) * ReportUnitsPerMM; }

    TfrxReport* Report = nullptr;
    // The pages prepared from this design page are drawn onto those of the
    // design page before it (side-by-side columns of one printout).
    bool Overlay = false;
    int PaperSize = 9;
    double PaperWidth = 210, PaperHeight = 297;
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
    QFont Font;
    std::vector<std::unique_ptr<TfrxBand>> Bands;

private:
    int FOrientation = 0;
};

// Width and height in millimetres of a known paper size number (portrait);
// false for an unknown number.
bool ReportPaperDimensions(int PaperSize, double& Width, double& Height);
// The known paper size number whose portrait size is Width x Height to the
// hundredth of a millimetre; 0 when none.
int ReportPaperSizeOf(double Width, double Height);
