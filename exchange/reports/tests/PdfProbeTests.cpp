/*
 * Checks the PDF reader that other report tests rely on, using a small document drawn with known
 * positions, sizes and colours. WriteSample makes the file; one test compares what the probe reads
 * with what was drawn, the other damages the bytes and expects a refusal with an error text.
 */
#include "testing/PdfProbe.h"

#include "exchange/reports/tests/ReportFonts.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vexatest::TPdfProbe;

// Two A4 pages at 72 dots per inch, so positions are points.
QString WriteSample(const QString& Folder) {
    const QString family = RegisterReportTestFont();
    const QString file = Folder + QStringLiteral("/sample.pdf");
    QPdfWriter writer(file);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the painter's origin is the corner of the page, so the drawn coordinates can
    // be compared directly with the ones read.
    writer.setPageMargins(QMarginsF());
    QPainter painter(&writer);
    QFont font(family);
    font.setPointSizeF(12);
    painter.setFont(font);
    // The point given is the baseline of the text, so the probe's Y is expected at 200. The
    // umlauts check that glyphs are mapped back to the right characters.
    painter.drawText(QPointF(100, 200), QStringLiteral("Grüße Ärger"));
    painter.fillRect(QRectF(50, 300, 120, 40), QColor(255, 0, 0));
    writer.newPage();
    painter.drawText(QPointF(72, 72), QStringLiteral("Second"));
    // Ending the painter finishes the document; before that the file would be incomplete for a
    // reader.
    painter.end();
    return file;
}

TEST(PdfProbe, readsPagesTextsWithPositionsAndFilledRectangles) {
    QTemporaryDir dir;
    TPdfProbe probe;
    ASSERT_TRUE(probe.Load(WriteSample(dir.path()))) << probe.Error().toStdString();
    ASSERT_EQ(probe.PageCount(), 2);
    // A4 is 210 by 297 mm, which is 595.3 by 841.9 points. The tolerance of 1 leaves room for
    // rounding to whole points.
    EXPECT_NEAR(probe.Page(0).MediaBox.width(), 595.3, 1);
    EXPECT_NEAR(probe.Page(0).MediaBox.height(), 841.9, 1);
    const auto runs = probe.Page(0).Find(QStringLiteral("Grüße"));
    ASSERT_EQ(runs.size(), 1u) << probe.Page(0).AllText().toStdString();
    EXPECT_TRUE(runs[0].Text.contains(QStringLiteral("Ärger")));
    EXPECT_NEAR(runs[0].X, 100, 1);
    // PDF itself counts from the bottom of the page, where this text lies at about 642. The probe
    // reports the distance from the top, as the painter does.
    EXPECT_NEAR(runs[0].Y, 200, 1);
    EXPECT_NEAR(runs[0].Size, 12, 0.5);
    // The flag is needed because the loop would pass without checking anything if no red rectangle
    // were found.
    bool red = false;
    for (const auto& rect : probe.Page(0).Rects)
        if (rect.Color == QColor(255, 0, 0)) {
            red = true;
            EXPECT_NEAR(rect.Rect.left(), 50, 1);
            EXPECT_NEAR(rect.Rect.top(), 300, 1);
            EXPECT_NEAR(rect.Rect.width(), 120, 1);
            EXPECT_NEAR(rect.Rect.height(), 40, 1);
        }
    EXPECT_TRUE(red);
    EXPECT_EQ(probe.Page(1).Find(QStringLiteral("Second")).size(), 1u);
    EXPECT_TRUE(probe.Page(1).Find(QStringLiteral("Grüße")).empty());
}

TEST(PdfProbe, rejectsFilesThatAreNotWellFormed) {
    QTemporaryDir dir;
    QFile file(WriteSample(dir.path()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    struct TCase {
        const char* Name;
        QByteArray Data;
    };
    QByteArray shifted = whole;
    // The inserted spaces push everything behind them back, while the offsets recorded in the
    // file's cross-reference table keep their old values.
    shifted.insert(20, "          ");
    // Half the file lacks the closing part, where a PDF reader starts. Dropping five bytes removes
    // the "%PDF-" mark and also shifts the offsets.
    const TCase cases[] = {{"truncated", whole.left(whole.size() / 2)},
                           {"no header", whole.mid(5)},
                           {"offsets moved", shifted},
                           {"empty", QByteArray()}};
    for (const TCase& c : cases) {
        // A new probe per case, so an error text cannot be left over from the case before.
        TPdfProbe probe;
        EXPECT_FALSE(probe.LoadData(c.Data)) << c.Name;
        EXPECT_FALSE(probe.Error().isEmpty()) << c.Name;
    }
}

} // namespace
