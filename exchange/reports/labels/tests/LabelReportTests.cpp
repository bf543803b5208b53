/*
 * Checks label printing from the job to the page: each test describes a job, has the report built
 * from it and compares the result with positions, counts or text worked out beforehand. Job
 * supplies numbered contacts, so the text N3 on a page tells which contact landed in a cell, and
 * Printed sends a job through a PDF printer and loads the file for probing. Sheet measurements are
 * in twips, page positions in points and report positions in units of 1/96 inch, so the expected
 * values convert between the three.
 */
#include "exchange/reports/labels/LabelReport.h"

#include "exchange/reports/PreparedPages.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/UserDataSet.h"
#include "exchange/reports/tests/ReportFonts.h"

#include "testing/OutsideJudge.h"
#include "testing/PdfProbe.h"

#include <QPrinter>
#include <QXmlStreamReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

using vexatest::TPdfProbe;

// Dividing twips by 56.7 gives millimetres (1440 / 25.4 is about 56.69), and this factor turns
// those into points: 1440 twips are 25.4 mm and so 72 points.
constexpr double PointsPerMM = 72 / 25.4;
// Report units count 96 to the inch, so a text inset of 3 units comes to 2.25 points.
constexpr double PointsPerUnit = 72.0 / 96;

class LabelReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Job writes the font's name into its RTF, so the font has to be registered first. A
        // failed ASSERT here keeps the test body from running.
        Font = RegisterReportTestFont();
        ASSERT_FALSE(Font.isEmpty());
        ASSERT_TRUE(Dir.isValid());
    }

    // A job over Count contacts named "N<row>" whose label shows their field 1.
    TLabelJob Job(const char* Vendor, const char* Product, int Count) {
        TLabelJob job;
        GetLabelInfo(QLatin1String(Vendor), QLatin1String(Product), job.Info);
        // One arg call fills both places in a single pass, so a percent sign in the font's name is
        // not taken for a place marker. \fs16 counts half points: the text is 8 points high.
        job.Rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 %1;}}\\f0\\fs16 %2\\par}")
                      .arg(Font, LabelMergeExpression(1))
                      .toLatin1();
        job.ContactCount = Count;
        // Answers only for field 1, the one the merge expression asks for; another field gets an
        // invalid QVariant. A label that asked for the wrong field would lack its N text.
        job.ContactValue = [](int Row, const QString& Field) -> QVariant {
            return Field == QLatin1String("1") ? QVariant(QStringLiteral("N%1").arg(Row)) : QVariant();
        };
        return job;
    }

    // ASSERT cannot be used in a function that returns a value, so the checks are EXPECT and a
    // probe comes back even after a failed load; assert PageCount before indexing its pages. A
    // test that prints twice passes a second Name so that both files remain.
    TPdfProbe Printed(const TLabelJob& Job, const QString& Name = QStringLiteral("labels.pdf")) {
        TfrxReport report;
        TfrxUserDataSet contacts;
        BuildLabelReport(report, contacts, Job);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString file = Dir.filePath(Name);
        printer.setOutputFileName(file);
        EXPECT_TRUE(PrintLabelReport(report, Job, printer));
        EXPECT_EQ(printer.docName(), QStringLiteral("Labels"));
        TPdfProbe probe;
        EXPECT_TRUE(probe.Load(file)) << probe.Error().toStdString();
        return probe;
    }

    // Compares the whole trimmed text, so looking for N1 does not find N10. The first match wins;
    // a missing text is recorded as a failure and answered with a default run.
    static TPdfProbe::TTextRun Run(const TPdfProbe& Probe, const QString& Text, int Page = 0) {
        for (const auto& run : Probe.Page(Page).Texts)
            if (run.Text.trimmed() == Text) return run;
        ADD_FAILURE() << "no text " << Text.toStdString() << " on page " << Page;
        return {};
    }

    // Counts labels by their N text, which holds only while each label prints one run starting
    // with N.
    static int TextCount(const TPdfProbe& Probe, int Page) {
        int count = 0;
        for (const auto& run : Probe.Page(Page).Texts)
            if (run.Text.trimmed().startsWith(QLatin1Char('N'))) ++count;
        return count;
    }

    QString Font;
    QTemporaryDir Dir;
};

TEST_F(LabelReportTest, labelsSitOnTheSheetPositions) {
    // Five contacts on a sheet three across: N0 to N2 fill the first row, N3 and N4 start the
    // second.
    TLabelJob job = Job("Avery US Letter", "81850175", 5);
    const TPdfProbe probe = Printed(job);
    ASSERT_EQ(probe.PageCount(), 1);
    // Letter: 12242 x 15842 twips.
    EXPECT_NEAR(probe.Page(0).MediaBox.width(), 12242 / 56.7 * PointsPerMM, 0.5);
    EXPECT_NEAR(probe.Page(0).MediaBox.height(), 15842 / 56.7 * PointsPerMM, 0.5);
    // The radius 144 twips is 10 units; the text is inset by round(10 - 10 cos 45) = 3.
    const double left = (271 / 56.7 + 3) * PointsPerMM + 3 * PointsPerUnit;
    const auto first = Run(probe, QStringLiteral("N0"));
    EXPECT_NEAR(first.X, left, 0.2 * PointsPerMM);
    const double top = 720 / 56.7 * PointsPerMM;
    // The height of the text within the label is only bounded here: at least 4 units below the
    // label's top edge and above its bottom edge, 1440 twips further down.
    EXPECT_GT(first.Y, top + 4 * PointsPerUnit);
    EXPECT_LT(first.Y, top + 1440 / 56.7 * PointsPerMM);
    const auto second = Run(probe, QStringLiteral("N1"));
    // One step across is 3788 + 173 = 3961 twips, about 69.9 mm.
    EXPECT_NEAR(second.X - first.X, (3788 + 173) / 56.7 * PointsPerMM, 0.2 * PointsPerMM);
    EXPECT_NEAR(second.Y, first.Y, 0.01);
    // The fourth contact starts the second row, one label height lower.
    const auto fourth = Run(probe, QStringLiteral("N3"));
    EXPECT_NEAR(fourth.X, first.X, 0.01);
    EXPECT_NEAR(fourth.Y - first.Y, 1440 / 56.7 * PointsPerMM, 0.2 * PointsPerMM);
    // A printout carries no outlines.
    EXPECT_TRUE(probe.Page(0).Lines.empty());
    // Poppler reads each label's text once, where the sheet puts it.
    const vexatest::TJudgeResult judged = vexatest::RunJudge(
        QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), Dir.filePath(QStringLiteral("labels.pdf")), QStringLiteral("-")});
    ASSERT_TRUE(judged.Ok()) << judged.Describe().toStdString();
    QXmlStreamReader xml(judged.Out);
    std::map<QString, std::vector<QPointF>> words;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("word")) {
            // The attributes are read before readElementText, which moves the reader on to the end
            // element, where they are gone.
            const QPointF at(xml.attributes().value(QLatin1String("xMin")).toDouble(),
                             xml.attributes().value(QLatin1String("yMax")).toDouble());
            words[xml.readElementText()].push_back(at);
        }
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("N%1").arg(i);
        // operator[] makes an empty list for a name that was not found, so a missing word fails
        // here as 0 and a doubled one as 2, before index 0 is used.
        ASSERT_EQ(words[name].size(), 1u) << name.toStdString();
        EXPECT_NEAR(words[name][0].x(), Run(probe, name).X, 1) << name.toStdString();
        EXPECT_NEAR(words[name][0].y(), Run(probe, name).Y, 4) << name.toStdString();
    }
}

TEST_F(LabelReportTest, cellsBeforeTheStartLabelStayEmpty) {
    TLabelJob job = Job("Avery US Letter", "81850175", 2);
    // Start label 7 leaves six cells free, two full rows of three, so the first contact lands at
    // the left of the third row.
    job.StartLabel = 7;
    // Outlines are drawn for the preview; the printed sheet in the test above has none.
    job.Preview = true;
    TfrxReport report;
    TfrxUserDataSet contacts;
    BuildLabelReport(report, contacts, job);
    EXPECT_EQ(report.Variables.value(QStringLiteral("SkipCount")).toInt(), 6);
    EXPECT_EQ(report.Variables.value(QStringLiteral("Copies")).toInt(), 1);
    ASSERT_TRUE(report.PrepareReport());
    ASSERT_EQ(report.PreparedPages().Count(), 1);
    // Rows 0 and 1 (the first six cells) hold nothing, neither text nor outline.
    const double row2 = (720 / 56.7) * ReportUnitsPerMM + 2 * 96;
    int texts = 0, outlineParts = 0;
    for (const TPreparedItem& item : report.PreparedPages().Page(0).Items) {
        // The first row starts at 720 twips or 48 units and each row is 96 units high, so nothing
        // may start above 48 + 2 * 96 = 240, less half a unit for rounding.
        EXPECT_GE(item.Rect.top(), row2 - 0.5) << item.Text.toStdString();
        if (item.Kind == TPreparedItem::pkText) ++texts;
        if (item.Kind == TPreparedItem::pkLine && item.Dashed) ++outlineParts;
    }
    EXPECT_EQ(texts, 2);
    // Two outlines of four sides each, shown in the preview.
    EXPECT_EQ(outlineParts, 8);
    const QString file = Dir.filePath(QStringLiteral("preview.pdf"));
    ASSERT_TRUE(report.SaveToPdf(file));
    TPdfProbe probe;
    ASSERT_TRUE(probe.Load(file));
    const auto first = Run(probe, QStringLiteral("N0"));
    EXPECT_NEAR(first.X, (271 / 56.7 + 3) * PointsPerMM + 3 * PointsPerUnit, 0.2 * PointsPerMM);
    EXPECT_GT(first.Y, (720 + 2 * 1440) / 56.7 * PointsPerMM);
    EXPECT_FALSE(probe.Page(0).Lines.empty());
}

TEST_F(LabelReportTest, oneContactSpreadFillsTheSheetsOfAllCopies) {
    TLabelJob job = Job("Avery A4/A5", "48650908", 1);
    ASSERT_EQ(LabelsPerSheet(job.Info), 21);
    // Spread repeats the single contact over every cell of both copies: 2 * 21 = 42.
    job.Spread = true;
    job.Copies = 2;
    TfrxReport report;
    TfrxUserDataSet contacts;
    BuildLabelReport(report, contacts, job);
    EXPECT_EQ(report.Variables.value(QStringLiteral("Copies")).toInt(), 42);
    const TPdfProbe probe = Printed(job);
    ASSERT_EQ(probe.PageCount(), 2);
    EXPECT_EQ(TextCount(probe, 0), 21);
    EXPECT_EQ(TextCount(probe, 1), 21);
    // Spread from the third label: the sheet holds 19 on the first sheet, the rest on the second.
    job.StartLabel = 3;
    const TPdfProbe later = Printed(job, QStringLiteral("later.pdf"));
    ASSERT_EQ(later.PageCount(), 2);
    // The two skipped cells come off the total and do not push labels onto a third sheet: 42 - 2 =
    // 40, which is 19 + 21.
    EXPECT_EQ(TextCount(later, 0), 19);
    EXPECT_EQ(TextCount(later, 1), 21);
}

TEST_F(LabelReportTest, collatedCopiesRepeatTheWholeRun) {
    TLabelJob job = Job("Avery US Letter", "81850175", 35);
    // Three skipped cells and 35 contacts need 38 cells on sheets of 30: 27 labels on the first
    // page, 8 on the second, and six pages for three copies.
    job.StartLabel = 4;
    job.Copies = 3;
    job.Collate = true;
    const TPdfProbe probe = Printed(job);
    ASSERT_EQ(probe.PageCount(), 6);
    for (int copy = 0; copy < 3; ++copy) {
        // Equal text does not prove equal placement, so the positions of each copy are compared
        // separately below.
        EXPECT_EQ(probe.Page(2 * copy).AllText(), probe.Page(0).AllText());
        EXPECT_EQ(probe.Page(2 * copy + 1).AllText(), probe.Page(1).AllText());
        // Every copy leaves the same three leading cells empty.
        EXPECT_NEAR(Run(probe, QStringLiteral("N0"), 2 * copy).Y,
                    Run(probe, QStringLiteral("N3"), 2 * copy).Y - 1440 / 56.7 * PointsPerMM, 0.2 * PointsPerMM);
    }
    EXPECT_EQ(TextCount(probe, 0), 27);
    EXPECT_EQ(TextCount(probe, 1), 8);
    // Without collation the first sheet comes three times, then the second three times, so page 3
    // here matches page 1 of the collated run.
    job.Collate = false;
    const TPdfProbe grouped = Printed(job, QStringLiteral("grouped.pdf"));
    ASSERT_EQ(grouped.PageCount(), 6);
    EXPECT_EQ(grouped.Page(1).AllText(), grouped.Page(0).AllText());
    EXPECT_EQ(grouped.Page(3).AllText(), probe.Page(1).AllText());
}

TEST_F(LabelReportTest, aDymoLabelIsOnePagePerContact) {
    TLabelJob job;
    GetDymoLabelInfo(QStringLiteral("DYMO 99010"), job.Info);
    job.Dymo = true;
    // Only the RTF is borrowed from the sheet job; its contact count of 0 plays no part.
    job.Rtf = Job("Avery US Letter", "81850175", 0).Rtf;
    job.ContactCount = 3;
    job.ContactValue = [](int Row, const QString&) -> QVariant { return QStringLiteral("N%1").arg(Row); };
    const TPdfProbe probe = Printed(job);
    ASSERT_EQ(probe.PageCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // 5046 twips are 89 mm and 1588 are 28 mm; the page is 0.1 mm larger in both directions.
        EXPECT_NEAR(probe.Page(i).MediaBox.width(), (5046 / 56.7 + 0.1) * PointsPerMM, 0.5);
        EXPECT_NEAR(probe.Page(i).MediaBox.height(), (1588 / 56.7 + 0.1) * PointsPerMM, 0.5);
        const auto run = Run(probe, QStringLiteral("N%1").arg(i), i);
        // The printable area starts 6 mm in: round(340 * 96 / 1440) = 23 units.
        EXPECT_NEAR(run.X, 23 * PointsPerUnit, 0.2 * PointsPerMM);
    }
}

TEST_F(LabelReportTest, valuesWithRtfSpecialsPrintAsText) {
    TLabelJob job = Job("Avery US Letter", "81850175", 1);
    job.ContactValue = [](int, const QString&) -> QVariant { return QStringLiteral("{a}\\b [x] \u00d6"); };
    const TPdfProbe probe = Printed(job);
    EXPECT_TRUE(probe.Page(0).AllText().contains(QStringLiteral("{a}\\b [x] \u00d6"))) << probe.Page(0).AllText().toStdString();
}

} // namespace
