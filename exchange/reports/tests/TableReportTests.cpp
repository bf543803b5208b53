/*
 * Prints a small tree view through TableReport and checks the result, either by reading the saved
 * PDF back or by looking at the prepared items. The fixture holds a model of three rows with two
 * collapsed children; a test sets the column widths, and Print builds, prepares, saves and reloads
 * the report. Widths are in report units while the PDF answers in points, so positions are
 * converted before they are compared. TempDir, TableTreeView, the margins and the main image list
 * are global, so a test has to put back what it changes.
 */
#include "exchange/reports/Report.h"
#include "exchange/reports/ReportsDM.h"
#include "exchange/reports/tests/ReportFonts.h"

#include "core/settings/Folders.h"
#include "core/utils/ItemID.h"
#include "core/settings/SettingsOther.h"
#include "testing/PdfProbe.h"
#include "ui/foundation/ImageList.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/TreeNodes.h"

#include <QHeaderView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

using vexatest::TPdfProbe;

// Report units to PDF points.
constexpr double Points = 72.0 / 96;
// The printable width of A4 with 10 mm margins, in report units.
const double A4Printable = 190 * 3.77953;

class TableReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(RegisterReportTestFont().isEmpty());
        SavedTemp = TempDir;
        TempDir = Dir.path();
        Model.setColumnCount(4);
        Model.setHorizontalHeaderLabels({QStringLiteral("Kind"), QStringLiteral("Subject"), QStringLiteral("Due"),
                                         QStringLiteral("Owner")});
        for (int r = 0; r < 3; ++r) {
            QList<QStandardItem*> row;
            // The text names the cell, counted from 0: "r1c2" is row 1, column 2. A search in the
            // PDF therefore points at one cell.
            for (int c = 0; c < 4; ++c) row << new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c));
            Model.appendRow(row);
        }
        // Two children under the first row, left collapsed.
        for (int k = 0; k < 2; ++k) {
            QList<QStandardItem*> child;
            for (int c = 0; c < 4; ++c) child << new QStandardItem(QStringLiteral("k%1c%2").arg(k).arg(c));
            Model.item(0)->appendRow(child);
        }
        Tree.setModel(&Model);
        // A tree's header stretches its last section by default, which would override the width a
        // test gives to the last column.
        Tree.header()->setStretchLastSection(false);
        Tree.collapseAll();
    }
    void TearDown() override {
        TempDir = SavedTemp;
        // TearDown also runs when an ASSERT has ended the test early, so the global is cleared
        // even if the test did not get that far.
        TableTreeView = nullptr;
        Settings::PageSetup::LeftMargin.Reset();
        Settings::PageSetup::RightMargin.Reset();
    }
    // The sizes go to the logical sections 0, 1, 2 and so on, wherever those are displayed.
    // Sections beyond the list keep their width.
    void Widths(std::initializer_list<int> Sizes) {
        int i = 0;
        for (int w : Sizes) Tree.header()->resizeSection(i++, w);
    }
    // The checks are EXPECTs because an ASSERT can't be used in a function that returns a value.
    // After a failure the test goes on with whatever the probe holds.
    TPdfProbe Print() {
        TfrxReport report;
        TReportsDM dm;
        dm.TableReport(report, &Tree, [this](const QModelIndex& Node, int Column) {
            // A negative column has no cell: the sibling index would be invalid, itemFromIndex
            // would give null and text() would be called on it.
            return Column < 0 ? QString() : Model.itemFromIndex(Node.siblingAtColumn(Column))->text();
        });
        EXPECT_TRUE(report.PrepareReport());
        const QString file = Dir.filePath(QStringLiteral("table.pdf"));
        EXPECT_TRUE(report.SaveToPdf(file));
        TPdfProbe probe;
        EXPECT_TRUE(probe.Load(file)) << probe.Error().toStdString();
        TableTreeView = nullptr;
        return probe;
    }
    // The x positions of the captions, in report units from the first.
    static std::vector<double> CaptionOffsets(const TPdfProbe& Probe, const QStringList& Captions) {
        // A caption that is not on the page gives -1. One that starts 75 points right of the first
        // gives 75 / 0.75 = 100 units.
        std::vector<double> result;
        double first = 0;
        for (const QString& caption : Captions) {
            const auto runs = Probe.Page(0).Find(caption);
            if (runs.empty()) {
                result.push_back(-1);
                continue;
            }
            if (result.empty()) first = runs.front().X;
            result.push_back((runs.front().X - first) / Points);
        }
        return result;
    }

    QTemporaryDir Dir;
    QString SavedTemp;
    // Declared before Tree, so the tree that shows the model is destroyed first.
    QStandardItemModel Model;
    QTreeView Tree;
};

TEST_F(TableReportTest, columnsThatFitPrintAtTheirWidthsAndCollapsedChildrenPrintToo) {
    Widths({100, 150, 120, 80});
    const TPdfProbe probe = Print();
    ASSERT_EQ(probe.PageCount(), 1);
    const auto offsets = CaptionOffsets(probe, {QStringLiteral("Kind"), QStringLiteral("Subject"), QStringLiteral("Due"), QStringLiteral("Owner")});
    // The widths add up to 450 units, less than the 718 that fit, so nothing is scaled and the
    // captions start at the running sums 100, 100 + 150 and 250 + 120.
    EXPECT_NEAR(offsets[1], 100, 1);
    EXPECT_NEAR(offsets[2], 250, 1);
    EXPECT_NEAR(offsets[3], 370, 1);
    const QString text = probe.Page(0).AllText();
    for (const char* cell : {"r0c1", "k0c1", "k1c1", "r1c1", "r2c3"}) EXPECT_TRUE(text.contains(QLatin1String(cell))) << cell;
    // Children follow their parent, before the next row.
    EXPECT_LT(probe.Page(0).Find(QStringLiteral("r0c1")).front().Y, probe.Page(0).Find(QStringLiteral("k0c1")).front().Y);
    EXPECT_LT(probe.Page(0).Find(QStringLiteral("k1c1")).front().Y, probe.Page(0).Find(QStringLiteral("r1c1")).front().Y);
}

TEST_F(TableReportTest, aTableTwiceThePageWidthPrintsEveryColumnAtHalfItsWidth) {
    // int(718.1 / 2) is 359, so the four columns together take 1436 units, twice the printable
    // width.
    const int quarter = int(A4Printable / 2);
    Widths({quarter, quarter, quarter, quarter});
    const TPdfProbe probe = Print();
    const auto offsets = CaptionOffsets(probe, {QStringLiteral("Kind"), QStringLiteral("Subject"), QStringLiteral("Due"), QStringLiteral("Owner")});
    // The scale is 718.1 / 1436, about 0.5, which leaves each column about 179.5 units. The
    // tolerances below grow to the right because rounding adds up from column to column.
    const double half = quarter * (A4Printable / (4.0 * quarter));
    EXPECT_NEAR(offsets[1], half, 1.5);
    EXPECT_NEAR(offsets[2], 2 * half, 2);
    EXPECT_NEAR(offsets[3], 3 * half, 2.5);
    // Every cell stays inside the page's right margin.
    for (const auto& run : probe.Page(0).Texts) EXPECT_LT(run.X, 200 * 3.77953 * Points) << run.Text.toStdString();
}

TEST_F(TableReportTest, hiddenAndZeroWidthColumnsCloseUpAndMovedColumnsPrintInDisplayOrder) {
    Widths({100, 150, 120, 80});
    Tree.header()->hideSection(0);
    Tree.header()->resizeSection(2, 0);
    // moveSection takes display positions, while the two calls above take logical indexes. Nothing
    // has been moved yet, so position 3 is still Owner and 1 is Subject.
    Tree.header()->moveSection(3, 1); // Owner now before Subject
    const TPdfProbe probe = Print();
    const QString text = probe.Page(0).AllText();
    EXPECT_FALSE(text.contains(QStringLiteral("Kind")));
    EXPECT_FALSE(text.contains(QStringLiteral("r0c0")));
    EXPECT_FALSE(text.contains(QStringLiteral("r0c2")));
    const auto offsets = CaptionOffsets(probe, {QStringLiteral("Owner"), QStringLiteral("Subject")});
    // With Kind hidden, Owner comes first and is 80 units wide, so Subject starts 80 units after
    // it.
    EXPECT_NEAR(offsets[1], 80, 1);
    // The cells follow the displayed order too.
    EXPECT_LT(probe.Page(0).Find(QStringLiteral("r1c3")).front().X, probe.Page(0).Find(QStringLiteral("r1c1")).front().X);
}

TEST_F(TableReportTest, marginsWiderThanThePaperFallBackAndTheTableStillFits) {
    Settings::PageSetup::LeftMargin = 15000;
    Settings::PageSetup::RightMargin = 15000;
    // Two columns of 718 units need twice the usual printable width. The second caption is
    // expected at 359 units, which holds only if the margins are back at 10 mm.
    const int half = int(A4Printable);
    Widths({half, half, 0, 0});
    const TPdfProbe probe = Print();
    ASSERT_EQ(probe.PageCount(), 1);
    const auto offsets = CaptionOffsets(probe, {QStringLiteral("Kind"), QStringLiteral("Subject")});
    EXPECT_NEAR(offsets[1], A4Printable / 2, 1.5);
    EXPECT_GT(probe.Page(0).Find(QStringLiteral("Kind")).front().X, 0);
}

TEST_F(TableReportTest, nothingIsBuiltWithoutATreeOrACallback) {
    TfrxReport report;
    TReportsDM dm;
    dm.TableReport(report, nullptr, [](const QModelIndex&, int) { return QString(); });
    dm.TableReport(report, &Tree, {});
    // Both calls share one report, so a page added by either of them would show here.
    EXPECT_EQ(report.PageCount(), 0);
}

// A list whose kind column answers its rows' item ids prints each row's
// kind picture from the table images; rows without an id print none.
TEST_F(TableReportTest, theKindColumnPrintsEachRowsKindPictureFromItsItemID) {
    // Table images of plain colours: the picture of a row tells its kind.
    TImageList images(nullptr, QStringLiteral("TableIL"), 16, 16);
    // The hues differ for all 42 pictures because 37 and 360 have no common divisor. Pictures 21,
    // 22 and 24, used below, get the hues 57, 94 and 168.
    for (int i = 0; i < 42; ++i) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv((i * 37) % 360, 255, 200));
        images.Add(image);
    }
    SetMainImageList(TMainImageList::TableIL, &images);
    struct TRow {
        TItemType Kind;
        int Image; // -1: a heading row without an item
    };
    // The row without an item has to stay last: the sorted pictures are matched to the rows by
    // index, and a gap in the middle would shift those after it. The contact occurs twice to show
    // that a picture can repeat.
    const TRow rows[] = {{itTask, 21}, {itContact, 24}, {itToDo, 22}, {itContact, 24}, {itNote, -1}};
    // The kind column's header as a picture and as a caption.
    for (const bool headerPicture : {true, false}) {
        SCOPED_TRACE(headerPicture);
        QStandardItemModel model;
        model.setColumnCount(2);
        model.setHorizontalHeaderLabels({headerPicture ? QString() : QStringLiteral("Kind"), QStringLiteral("Subject")});
        QPixmap kindHeader(12, 12);
        // Black sets the header's picture apart from the row pictures, whose colours all have a
        // brightness of 200.
        kindHeader.fill(Qt::black);
        if (headerPicture) model.setHeaderData(0, Qt::Horizontal, kindHeader, Qt::DecorationRole);
        for (size_t r = 0; r < std::size(rows); ++r) {
            auto* kind = new QStandardItem;
            if (rows[r].Image >= 0) kind->setData(NewItemID(rows[r].Kind), NodeItemIDRole);
            model.appendRow({kind, new QStandardItem(QStringLiteral("row%1").arg(r))});
        }
        QTreeView tree;
        tree.setModel(&model);
        tree.header()->resizeSection(0, 30);
        tree.header()->resizeSection(1, 200);

        TfrxReport report;
        TReportsDM dm;
        dm.TableReport(report, &tree, [&model](const QModelIndex& Node, int Column) {
            // The kind column answers with empty text, so what prints there can't come from the
            // callback.
            return Column == 1 ? model.itemFromIndex(Node.siblingAtColumn(1))->text() : QString();
        });
        ASSERT_TRUE(report.PrepareReport());
        TableTreeView = nullptr;
        ASSERT_EQ(report.PreparedPages().Count(), 1);
        const TPreparedPage& page = report.PreparedPages().Page(0);
        // The row pictures in the kind column, from top to bottom (the
        // header's picture is black).
        std::vector<const TPreparedItem*> pictures;
        double rowTop[std::size(rows)] = {}, rowLeft[std::size(rows)] = {};
        bool caption = false;
        for (const TPreparedItem& item : page.Items) {
            if (item.Kind == TPreparedItem::pkImage && !item.Image.isNull() &&
                item.Image.pixelColor(item.Image.width() / 2, item.Image.height() / 2) != QColor(Qt::black))
                pictures.push_back(&item);
            if (item.Kind != TPreparedItem::pkText) continue;
            caption |= item.Text == QStringLiteral("Kind");
            for (size_t r = 0; r < std::size(rows); ++r)
                if (item.Text == QStringLiteral("row%1").arg(r)) {
                    rowTop[r] = item.Rect.top();
                    rowLeft[r] = item.Rect.left();
                }
        }
        EXPECT_EQ(caption, !headerPicture);
        std::sort(pictures.begin(), pictures.end(),
                  [](const TPreparedItem* a, const TPreparedItem* b) { return a->Rect.top() < b->Rect.top(); });
        ASSERT_EQ(pictures.size(), std::size(rows) - 1);
        // Stops before the last row, which has no picture to compare.
        for (size_t r = 0; r + 1 < std::size(rows); ++r) {
            SCOPED_TRACE(r);
            const QImage& printed = pictures[r]->Image;
            const QImage expected = images.Image(rows[r].Image);
            // The mask drops the alpha byte, so just red, green and blue are compared.
            EXPECT_EQ(printed.pixel(printed.width() / 2, printed.height() / 2) & 0xFFFFFF,
                      expected.pixel(expected.width() / 2, expected.height() / 2) & 0xFFFFFF);
            // In its own row, in the kind column before the row's text.
            EXPECT_NEAR(pictures[r]->Rect.top(), rowTop[r], 18);
            EXPECT_LE(pictures[r]->Rect.right(), rowLeft[r]);
        }
    }
    // The list is a local variable and must not stay registered after it is destroyed.
    SetMainImageList(TMainImageList::TableIL, nullptr);
}

} // namespace
