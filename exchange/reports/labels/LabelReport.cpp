/*
 * Builds and prints a report that fills label sheets cell by cell. BuildLabelReport lays out the
 * page, band and rich text and ties the dataset and the script to one shared TLabelCursor.
 * BeforePrint either blanks a cell and steps the cursor back, or fills in the contact's values;
 * the dataset's next step then runs AfterPrint, which restarts the contact list while copies
 * remain. MergeDesignRtf makes RTF with the merge expressions that BeforePrint later replaces, and
 * PrintLabelReport prepares and prints the report once it is built.
 */
#include "exchange/reports/labels/LabelReport.h"

#include "exchange/reports/PreparedPages.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportComponents.h"
#include "exchange/reports/ReportScript.h"
#include "exchange/reports/UserDataSet.h"
#include "core/platform/richtext/RVNative.h"
#include "core/platform/richtext/RVRtf.h"

#include <QPrinter>
#include <QRegularExpression>

#include <cmath>

namespace {

// Twips to report units of 1/96 inch: 3600 twips are 2.5 inches, so 240 units.
inline double ToUnits(double Twips) { return Twips * 96 / 1440; }
inline int RoundEven(double Value) { return int(std::nearbyint(Value)); }

// RTF text of a value: specials escaped, line breaks as \line, the rest as \u.
QByteArray RtfText(const QString& Text) {
    QByteArray out;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text[i];
        // Dropping the carriage return makes a CR LF pair a single line break.
        if (c == QLatin1Char('\r')) continue;
        if (c == QLatin1Char('\n')) out += "\\line ";
        else if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            out += '\\';
            out += char(c.unicode());
        } else if (c.unicode() < 0x80) out += char(c.unicode());
        else out += "\\u" + QByteArray::number(qint16(c.unicode())) + '?';
    }
    return out;
}

// The cursor over the contacts that the script may move back as well as on.
struct TLabelCursor {
    // Stands at -1 between a step back and the next OnNext, which adds one.
    int Row = 0;
    int Count = 0;
    // Cells begun so far, the skipped ones included.
    int Line = 0;
    // Finished passes through the contact list, counted only when the Copies variable is above 1.
    int PrintedCopies = 0;
    // Runs when a printed cell is left, before the band steps the dataset.
    std::function<void()> AfterPrint;
};

class TLabelScript : public TReportScript {
public:
    TLabelScript(std::shared_ptr<TLabelCursor> Cursor, TfrxReport& Report, const TLabelJob& Job)
        : FCursor(std::move(Cursor)), FValue(Job.ContactValue) {
        SetReport(&Report);
        Register(QStringLiteral("LabelOnBeforePrint"), [this](TfrxComponent& Sender) { BeforePrint(Sender); });
        Register(QStringLiteral("LabelOnAfterPrint"), [this](TfrxComponent&) { AfterPrint(); });
        FCursor->AfterPrint = [this] { AfterPrint(); };
    }
    // The dataset's OnNext shares the cursor and can outlive this script, so the callback into the
    // script has to be cleared.
    ~TLabelScript() override { FCursor->AfterPrint = nullptr; }

private:
    int Var(const char* Name) const { return Report()->Variables.value(QLatin1String(Name)).toInt(); }

    // The cast needs a TfrxRichView as sender; BuildLabelReport binds this procedure to the rich
    // text alone.
    void BeforePrint(TfrxComponent& Sender) {
        auto& rich = static_cast<TfrxRichView&>(Sender);
        TLabelCursor& c = *FCursor;
        ++c.Line;
        // StartLabel 5 gives a SkipCount of 4: cells 1 to 4 are hidden and cell 5 is the first
        // with text.
        const bool skip = c.Line <= Var("SkipCount");
        rich.Visible = !skip;
        if (rich.Band)
            if (TfrxView* shape = rich.Band->FindObject(QStringLiteral("LabShape"))) shape->Visible = !skip;
        // At contact 0 Row drops to -1 and OnNext brings it back to 0, so no contact is lost to a
        // blank cell.
        if (skip) {
            // The contact of this cell is offered again to the next one.
            --c.Row;
            return;
        }
        rich.RichText = Expand(rich.RichText);
    }

    // Runs inside OnNext, just before that adds one to Row, so each value set here is one less
    // than the contact meant.
    void AfterPrint() {
        TLabelCursor& c = *FCursor;
        if (c.Line <= Var("SkipCount") || Var("Copies") <= 1) return;
        // Looks one contact ahead. With one contact and Copies at 44, Row goes from 0 to 1, a pass
        // is counted and Row becomes -1, which OnNext turns into 0. After pass 44 Row stays past
        // the end, and OnCheckEOF reports the end.
        ++c.Row;
        if (c.Row >= c.Count) {
            ++c.PrintedCopies;
            // From the start again: the band's own step lands on the first contact.
            if (c.PrintedCopies < Var("Copies")) c.Row = -1;
        } else {
            // More contacts follow in this pass, so the look ahead is undone and OnNext makes the
            // real step.
            --c.Row;
        }
    }

    // Reads the contact at the cursor's present Row, so it has to run before OnNext moves on.
    // Without a ContactValue the expressions become empty text.
    QByteArray Expand(const QByteArray& Rtf) const {
        return ExpandLabelExpressions(Rtf, [this](const QString& Field) {
            return FValue ? ReportValueText(FValue(FCursor->Row, Field)) : QString();
        });
    }

    std::shared_ptr<TLabelCursor> FCursor;
    std::function<QVariant(int, const QString&)> FValue;
};

} // namespace

QByteArray ExpandLabelExpressions(const QByteArray& Rtf, const std::function<QString(const QString& FieldID)>& Value) {
    // Has to match what LabelMergeExpression writes; group 1 is the field id.
    static const QRegularExpression expr(QStringLiteral("~~\\[~\\[Contacts\\.\"(\\d+)\"\\]~\\]~~"));
    // Latin-1 makes one character of each byte, so match positions in text are also byte positions
    // in Rtf.
    const QString text = QString::fromLatin1(Rtf);
    QByteArray out;
    qsizetype pos = 0;
    for (auto it = expr.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += Rtf.mid(pos, m.capturedStart() - pos);
        if (Value) out += RtfText(Value(m.captured(1)));
        pos = m.capturedEnd();
    }
    out += Rtf.mid(pos);
    return out;
}

// Gives an empty array when the native stream cannot be loaded.
QByteArray MergeDesignRtf(const QByteArray& Native, const QString& MergeTagPrefix, const QList<int>& FieldIDs) {
    TRVContent content;
    if (!RVLoadNative(Native, content)) return QByteArray();
    for (TRVBlockData& block : content.Body) {
        if (block.IsTable) continue;
        for (TRVItemData& item : block.Para.Items) {
            if (!item.Tag.startsWith(MergeTagPrefix)) continue;
            bool ok = false;
            int index = item.Tag.mid(MergeTagPrefix.size()).toInt(&ok);
            if (!ok || index < 0 || index >= FieldIDs.size()) index = 0;
            // The size is tested again because an empty FieldIDs has no entry 0 either; the
            // expression then carries id 0.
            item.Text = LabelMergeExpression(index < FieldIDs.size() ? FieldIDs[index] : 0);
        }
    }
    return RVSaveRtf(content);
}

// Id 12 gives ~~[~[Contacts."12"]~]~~, which holds no backslash or brace that RTF would need
// escaped.
QString LabelMergeExpression(int FieldID) {
    return LabelExprOpen + QStringLiteral("Contacts.\"%1\"").arg(FieldID) + LabelExprClose;
}

void BuildLabelReport(TfrxReport& Report, TfrxUserDataSet& Contacts, const TLabelJob& Job) {
    const TLabelInfo& info = Job.Info;
    // Shared by the dataset callbacks and the script, so it lives as long as any of them does.
    auto cursor = std::make_shared<TLabelCursor>();
    cursor->Count = Job.ContactCount;
    Contacts.UserName = QStringLiteral("Contacts");
    Contacts.RangeEnd = TfrxUserDataSet::reEOF;
    Contacts.OnFirst = [cursor] {
        cursor->Row = cursor->Line = cursor->PrintedCopies = 0;
    };
    Contacts.OnNext = [cursor] {
        // AfterPrint must come before the increment: it may set Row to -1 for a new pass.
        if (cursor->AfterPrint) cursor->AfterPrint();
        ++cursor->Row;
    };
    Contacts.OnCheckEOF = [cursor](bool& Eof) { Eof = cursor->Row >= cursor->Count; };
    Contacts.OnGetValue = [cursor, value = Job.ContactValue](const QString& Name, QVariant& Value) {
        // Row can be -1 or past the end between steps; Value is then left as it came.
        if (value && cursor->Row >= 0 && cursor->Row < cursor->Count) Value = value(cursor->Row, Name);
    };
    Report.ClearDataSets();
    Report.AddDataSet(&Contacts);

    Report.Variables.clear();
    Report.Variables[QStringLiteral("SkipCount")] = Job.StartLabel - 1;
    // Counts the cells to print, not sheets: 3 x 8 labels, 2 copies and start label 5 give 48 - 5
    // + 1 = 44, which with the 4 skipped cells fill two sheets.
    Report.Variables[QStringLiteral("Copies")] =
        Job.Spread ? info.numAcross * info.numDown * Job.Copies - Job.StartLabel + 1 : 1;

    TfrxReportPage* page = Report.AddPage();
    page->Name = QStringLiteral("LabPage");
    if (!Job.Dymo) {
        page->SetOrientation(info.pgWidth < info.pgHeight ? 0 : 1);
        page->SetPaperSize(ReportCustomPaper);
        page->PaperHeight = TwipsToMM(info.pgHeight);
        page->PaperWidth = TwipsToMM(info.pgWidth);
        // The band's columns start 3 mm further in than the sheet's labels.
        page->LeftMargin = TwipsToMM(info.Left) + 3;
        page->TopMargin = TwipsToMM(info.Top);
        page->RightMargin =
            TwipsToMM(info.pgWidth - info.numAcross * info.Width - info.Left - (info.numAcross - 1) * info.horizGap);
        // Counts a gap below every row, the last included, because the band's height contains it.
        // The millimetre taken off leaves the rows that much slack.
        page->BottomMargin = TwipsToMM(info.pgHeight - (info.Height + info.vertGap) * info.numDown - info.Top) - 1;
    } else {
        page->LeftMargin = page->TopMargin = page->RightMargin = page->BottomMargin = 0;
        page->PaperWidth = TwipsToMM(info.pgHeight) + 0.1;
        page->PaperHeight = TwipsToMM(info.pgWidth) + 0.1;
        page->SetOrientation(1);
        // The printer holds the chosen paper; the page takes the label's size.
        page->SetPaperSize(ReportCustomPaper);
        // These last two assignments settle the page size, whatever the calls above made of the
        // earlier values.
        page->PaperHeight = TwipsToMM(info.pgHeight) + 0.1;
        page->PaperWidth = TwipsToMM(info.pgWidth) + 0.1;
    }

    TfrxBand* band = page->AddBand(TfrxBandKind::MasterData);
    band->Name = QStringLiteral("LabDataBand");
    band->Columns = std::max(1, info.numAcross);
    band->ColumnGap = ToUnits(info.horizGap);
    band->DataSet = Contacts.UserName;
    band->ColumnWidth = ToUnits(Job.Dymo ? info.pgWidth : info.Width);
    band->Height = ToUnits(Job.Dymo ? info.pgHeight : info.Height + info.vertGap);

    if (Job.Preview) {
        auto* shape = band->Add<TfrxShapeView>();
        shape->Name = QStringLiteral("LabShape");
        shape->Left = shape->Top = 0;
        shape->Width = ToUnits(Job.Dymo ? info.pgWidth : info.Width);
        shape->Height = ToUnits(Job.Dymo ? info.pgHeight : info.Height);
        shape->Frame.SetAll(true);
        shape->Frame.Dashed = true;
        shape->Frame.Color = Qt::gray;
    }

    auto* rich = band->Add<TfrxRichView>();
    rich->Name = QStringLiteral("LabRich");
    rich->GapX = rich->GapY = 0;
    const int R = RoundEven(ToUnits(info.Radius));
    const int W = RoundEven(ToUnits(info.Width));
    const int H = RoundEven(ToUnits(info.Height));
    int e, d;
    if (!Job.Dymo) {
        // The part of the corner a 45 degree diagonal leaves free.
        e = d = RoundEven(R - R * std::cos(M_PI / 4));
        rich->Width = W - 2 * e;
        rich->Height = H - 2 * d;
    } else {
        // The DYMO band covers the whole page, so the printable area's offset goes into the text's
        // position instead of the margins.
        e = RoundEven(ToUnits(info.Left));
        d = RoundEven(ToUnits(info.Top));
        rich->Width = W;
        rich->Height = H;
    }
    rich->Left = e;
    rich->Top = d + 1;
    rich->DataSet = Contacts.UserName;
    rich->ClipLines = true;
    rich->RichText = Job.Rtf;
    rich->OnBeforePrint = QStringLiteral("LabelOnBeforePrint");
    // The engine steps the band's dataset right after a cell is printed: the
    // after-print procedure runs from that step, so it is not bound here too.

    Report.SetScript(std::make_unique<TLabelScript>(cursor, Report, Job));
}

// Needs a report already filled by BuildLabelReport; preparing it here runs the script over the
// cells.
bool PrintLabelReport(TfrxReport& Report, const TLabelJob& Job, QPrinter& Printer) {
    if (!Report.PrepareReport() || Report.PreparedPages().Count() == 0) return false;
    Report.ReportName = QStringLiteral("Labels");
    // With Spread the copies are already in the Copies variable as cells, so asking the printer
    // for them too would multiply them.
    const int copies = Job.Spread ? 1 : std::max(1, Job.Copies);
    Report.PrintOptions.Copies = copies;
    Report.PrintOptions.Collate = Job.Collate;
    if (Printer.outputFormat() != QPrinter::PdfFormat || copies == 1) return Report.Print(Printer);
    // A PDF file holds every copy itself, in the order the printer would give them.
    TPreparedPages& pages = Report.PreparedPages();
    const int count = pages.Count();
    // Holds copies of the pages, since Clear empties the list they come from.
    std::vector<TPreparedPage> original;
    for (int i = 0; i < count; ++i) original.push_back(pages.Page(i));
    pages.Clear();
    // Two pages in three copies come out as 1 2 1 2 1 2 when collated, otherwise as 1 1 1 2 2 2.
    if (Job.Collate) {
        for (int copy = 0; copy < copies; ++copy)
            for (const TPreparedPage& page : original) pages.Add() = page;
    } else {
        for (const TPreparedPage& page : original)
            for (int copy = 0; copy < copies; ++copy) pages.Add() = page;
    }
    // The pages are multiplied by now, so the count goes back to 1 before printing.
    Report.PrintOptions.Copies = 1;
    return Report.Print(Printer);
}
