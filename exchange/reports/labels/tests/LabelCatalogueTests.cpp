/*
 * Checks the label catalogue from its raw tables up to what a user is offered. The tables are read
 * by column name, vendors lead to sheets by their ids, and a sheet's ids lead to a record of twip
 * measures from which label rectangles follow. One vendor, DYMO, takes its sheets from an
 * installed printer when there is one, so those tests put in made-up printers and then run the
 * detection. That choice is kept in globals, which the fixture resets. Expected numbers are mostly
 * rows of the shipped catalogue, so changing its data changes these tests.
 */
#include "exchange/reports/labels/LabelCatalogue.h"

#include "core/utils/TextDB.h"

#include <QSet>

#include <QCryptographicHash>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The quoted line break must not end a row, a doubled quote stands for one quote, and the last row
// counts although no line break follows it. That makes three rows below the header.
TEST(TextDB, readsQuotedFieldsDoubledQuotesAndShortRows) {
    TTextDB db;
    db.LoadFromText(QStringLiteral("NAME,SIZE,POSX\r\n\"a, \"\"b\"\"\",12,3\r\n\"two\r\nlines\",x\r\nshort"));
    ASSERT_EQ(db.RowCount(), 3);
    EXPECT_EQ(db.AsString(0, QStringLiteral("NAME")), QStringLiteral("a, \"b\""));
    EXPECT_EQ(db.AsInteger(0, QStringLiteral("SIZE")), 12);
    EXPECT_EQ(db.AsString(1, QStringLiteral("NAME")), QStringLiteral("two\r\nlines"));
    // Non-numeric, missing trailing and empty fields read as 0.
    EXPECT_EQ(db.AsInteger(1, QStringLiteral("SIZE")), 0);
    EXPECT_EQ(db.AsInteger(1, QStringLiteral("POSX")), 0);
    EXPECT_EQ(db.AsString(2, QStringLiteral("POSX")), QString());
    EXPECT_EQ(db.AsInteger(2, QStringLiteral("SIZE")), 0);
}

// Column names are case-sensitive: the table has NAME, so asking for "name" is an error and not an
// empty value.
TEST(TextDB, aMissingColumnOrResourceIsAnError) {
    TTextDB db;
    db.LoadFromText(QStringLiteral("NAME\r\nx\r\n"));
    try {
        db.AsString(0, QStringLiteral("name"));
        // Reached only when no exception came.
        FAIL() << "no error for a column the table lacks";
    } catch (const ETextDBError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'name' not found"));
    }
    EXPECT_THROW(db.LoadFromResource(QStringLiteral(":/labels/99"), true), ETextDBError);
}

TEST(TextDB, readsTheCompressedCatalogueResources) {
    TTextDB db;
    db.LoadFromResource(QStringLiteral(":/labels/21"), true);
    EXPECT_EQ(db.Columns(), (QStringList{"PGFORMAT", "PGHEIGHT", "PGWIDTH"}));
    ASSERT_EQ(db.RowCount(), 57);
    EXPECT_EQ(db.AsString(0, QStringLiteral("PGFORMAT")), QStringLiteral("A0"));
    EXPECT_EQ(db.AsString(56, QStringLiteral("PGFORMAT")), QStringLiteral("Metric Royal Octavo"));
    // Loading again replaces the table: 21 columns are left, not 3 + 21.
    db.LoadFromResource(QStringLiteral(":/labels/20"), true);
    EXPECT_EQ(db.Columns().size(), 21);
}

TEST(LabelCatalogue, vendorsInFileOrder) {
    // The stale entries prove that LoadVendors replaces what the lists held.
    QStringList names{"stale"}, ids{"stale"};
    LoadVendors(names, ids);
    // The catalogue's own 28 vendors in their order, the vendors of the
    // published sheets placed among them by name.
    ASSERT_EQ(names.size(), ids.size());
    // 28 vendors of the catalogue's own and 16 added ones.
    EXPECT_EQ(names.size(), 44);
    QStringList own;
    // Ids below 106 mark the catalogue's own vendors. Filtering by id keeps the order, so the
    // comparison also proves that the added vendors did not disturb it.
    for (qsizetype i = 0; i < ids.size(); ++i)
        if (ids[i].toInt() < 106) own.append(names[i]);
    EXPECT_EQ(own, (QStringList{"Ace Label", "A-ONE", "APLI", "Avery A4/A5", "Avery US Letter", "Avery Zweckform",
                                "C-Line Products Inc.", "Compulabel", "DYMO", "Formtec", "Herlitz PBS AG", "HERMA",
                                "Hisago", "INETA S.A.", "KOKUYO", "Lorenz Bell", "MACtac Starliner Labels",
                                "MAY+SPIES", "Memorex Products Inc.", "NEATO", "Office Depot", "Planet", "Printec",
                                "Sigel GmbH", "TANEX", "Tico", "Tower", "Unistat"}));
    EXPECT_EQ(names.front(), QStringLiteral("Ace Label"));
    EXPECT_EQ(ids.front(), QStringLiteral("92"));
    // Names and ids are parallel lists, so the index of a name finds its id.
    EXPECT_EQ(ids[names.indexOf("DYMO")], QStringLiteral("105"));
    EXPECT_TRUE(names.contains("Online Labels"));
    // Every vendor offers at least one sheet.
    for (const QString& id : ids) {
        QStringList types, typeIds;
        LoadLabelTypes(id, types, typeIds);
        EXPECT_FALSE(types.isEmpty()) << id.toStdString();
    }
}

// Each row stands for a different kind of sheet: with gaps, without, centred by vendor, and
// without labels at all.
TEST(LabelCatalogue, tellingRowsReadBackIntoTheRecord) {
    struct TCase {
        const char* Vendor;
        const char* Product;
        TLabelInfo Expected;
    };
    // The numbers follow the record: height, width, radius, left and top margin, page height and
    // width, labels across and down, the two gaps, then left and top offset. In the sixth row 3 *
    // 3969 fills the 11907 twips exactly, so Left is 0, and (16840 - 8 * 2041) / 2 gives Top 256.
    const TCase cases[] = {
        {"Avery US Letter", "81850175",
         {"Easy Peel Mailing Labels - Fill Across", 1440, 3788, 144, 144, 144, 15842, 12242, 3, 10, 173, 0, 271, 720}},
        {"Avery A4/A5", "48650907", {"Addressing Labels 99.1 x 38.1 mm", 2160, 5617, 170, 265, 859, 16840, 11907, 2, 7, 144, 0, 265, 859}},
        {"Avery Zweckform", "90650074", {"Universal labels 70 x 35 mm", 1985, 3969, 0, 0, 482, 16840, 11907, 3, 8, 0, 0, 0, 482}},
        // Centred on the sheet, gaps not counted: (11907 - 5 * 2160) div 2, (16840 - 13 * 1202) div 2.
        {"Sigel GmbH", "103010101", {"Labels 54 x 21.2 mm", 1202, 2160, 0, 0, 0, 16840, 11907, 5, 13, 0, 0, 553, 607}},
        // The same full-width sheet under another vendor name keeps its row's offset.
        {"Other", "103010101", {"Labels 54 x 21.2 mm", 1202, 2160, 0, 0, 0, 16840, 11907, 5, 13, 0, 0, 0, 0}},
        // Labels filling the whole width: Left 0, not negative.
        {"Sigel GmbH", "103010102", {"Labels 70 x 36 mm", 2041, 3969, 0, 0, 256, 16840, 11907, 3, 8, 0, 0, 0, 256}},
        {"NEATO", "77080015", {"DVD case booklet", 0, 0, 0, 0, 0, 16840, 11907, 0, 0, 0, 0, 0, 0}},
    };
    for (const TCase& c : cases) {
        TLabelInfo info;
        // The vendor's name is passed as well as the product id, because the name decides whether
        // the sheet is centred.
        GetLabelInfo(QLatin1String(c.Vendor), QLatin1String(c.Product), info);
        const TLabelInfo& e = c.Expected;
        SCOPED_TRACE(std::string(c.Vendor) + " " + c.Product);
        EXPECT_EQ(info.lbDescr, e.lbDescr);
        // All 13 numbers are compared at once, so a failure prints the whole record. Both lists
        // must keep the same order.
        EXPECT_EQ(std::vector<int>({info.Height, info.Width, info.Radius, info.LeftMargin, info.TopMargin, info.pgHeight,
                                    info.pgWidth, info.numAcross, info.numDown, info.horizGap, info.vertGap, info.Left,
                                    info.Top}),
                  std::vector<int>({e.Height, e.Width, e.Radius, e.LeftMargin, e.TopMargin, e.pgHeight, e.pgWidth,
                                    e.numAcross, e.numDown, e.horizGap, e.vertGap, e.Left, e.Top}));
    }
    // An unknown product leaves the record as it was.
    TLabelInfo info;
    // A value no lookup would leave by chance; it must still be there afterwards.
    info.Width = 77;
    GetLabelInfo(QStringLiteral("Avery US Letter"), QStringLiteral("1"), info);
    EXPECT_EQ(info.Width, 77);
}

// The DVD booklet can be read by its id but has 0 labels across and down, so the list of its
// vendor must leave it out while still offering others.
TEST(LabelCatalogue, rowsWithoutLabelCountsAreNotOffered) {
    QStringList names, ids;
    LoadLabelTypes(QStringLiteral("77"), names, ids);
    EXPECT_FALSE(ids.contains(QStringLiteral("77080015")));
    EXPECT_FALSE(ids.isEmpty());
    // The lists are reused without clearing, and the new first entry shows that the old sheets are
    // gone.
    LoadLabelTypes(QStringLiteral("81"), names, ids);
    EXPECT_EQ(names.front(), QStringLiteral("5160"));
    EXPECT_EQ(ids.front(), QStringLiteral("81850175"));
}

// A size is first looked up as it stands and then turned. C5 is listed wide, so 9185 x 12984 is
// its portrait form, while A4 is listed tall and turns to landscape. Tabloid and Ledger have the
// same two sides, so the exact match must win over the turned one.
TEST(LabelCatalogue, pageFormatNames) {
    const struct {
        int Width, Height;
        const char* Name;
    } cases[] = {
        {11907, 16840, "A4"},          {16840, 11907, "A4 (landscape)"}, {9185, 12984, "C5 (portrait)"},
        {12984, 9185, "C5"},           {12242, 15842, "Letter"},         {15842, 12242, "Letter (landscape)"},
        {24483, 15842, "Tabloid"},     {15842, 24483, "Ledger"},         {7314, 11227, "Metric Large Crown Octavo"},
        {1000, 2000, "Custom"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPageFormatName(c.Width, c.Height), QLatin1String(c.Name)) << c.Name;
}

TEST(LabelCatalogue, millimetreDisplayAndLabelPositions) {
    // 3788 / 56.7 is 66.81, shown with one decimal; a whole number such as 297 is shown without
    // any.
    EXPECT_EQ(TwipsToMMText(3788), QStringLiteral("66.8 mm"));
    EXPECT_EQ(TwipsToMMText(16840), QStringLiteral("297 mm"));
    EXPECT_EQ(TwipsToMMText(0), QStringLiteral("0 mm"));
    TLabelInfo info;
    GetLabelInfo(QStringLiteral("Avery US Letter"), QStringLiteral("81850175"), info);
    EXPECT_EQ(LabelsPerSheet(info), 30);
    EXPECT_EQ(LabelRect(info, 0, 0), QRect(271, 720, 3788, 1440));
    // The row comes first, then the column, both from 0. Column 1 adds one width and one
    // horizontal gap, giving 4232; row 2 adds two heights, giving 3600, as the vertical gap is 0.
    EXPECT_EQ(LabelRect(info, 2, 1), QRect(271 + 3788 + 173, 720 + 2 * 1440, 3788, 1440));
    // Labels are counted along the rows from 1: 2 * 3 + 1 + 1 = 8.
    EXPECT_EQ(LabelNumber(info, 2, 1), 8);
    TLabelInfo empty;
    // A fresh record counts 0 labels, so callers can tell that there is nothing to lay out.
    EXPECT_EQ(LabelsPerSheet(empty), 0);
}

// Printers as a test sets them up.
class TFakePrinters : public TLabelPrinters {
public:
    // A printer has a name and a driver. The tests give them different texts so that a match on
    // the wrong one shows.
    struct TPrinter {
        QString Name, Driver;
        QStringList Papers;
    };
    std::vector<TPrinter> List;
    // What SelectPaper was last asked for; -1 until it is called.
    int Selected = -1, SelectedPaper = -1;
    int Count() const override { return int(List.size()); }
    QString Name(int Index) const override { return List[size_t(Index)].Name; }
    QString DriverName(int Index) const override { return List[size_t(Index)].Driver; }
    QStringList PaperNames(int Index) const override { return List[size_t(Index)].Papers; }
    QList<int> PaperNumbers(int Index) const override {
        QList<int> numbers;
        // Paper numbers start at 100 so that a number cannot be mistaken for an index: the second
        // paper is 101.
        for (int i = 0; i < List[size_t(Index)].Papers.size(); ++i) numbers.append(100 + i);
        return numbers;
    }
    // Accepts any paper and always gives the same layout, so the expected label measures do not
    // depend on which paper was asked for.
    bool SelectPaper(int Index, int PaperNumber, TLabelPaperLayout& Layout) override {
        Selected = Index;
        SelectedPaper = PaperNumber;
        Layout = {5046, 1588, 113, 57, 4800, 1474};
        return true;
    }
};

// Printers and the detected choice are global, so they are put back after each test to keep the
// next one from seeing a DYMO printer.
class DymoTest : public ::testing::Test {
protected:
    void TearDown() override {
        SetLabelPrinters(nullptr);
        DymoPrinterIndex = DymoPaperSize = -1;
    }
    // The printers are handed over before the detection runs, since it looks at the installed
    // ones. The returned pointer does not own them and holds only until SetLabelPrinters is called
    // again, at the latest in TearDown.
    TFakePrinters* Install(std::vector<TFakePrinters::TPrinter> List) {
        auto printers = std::make_unique<TFakePrinters>();
        printers->List = std::move(List);
        TFakePrinters* result = printers.get();
        SetLabelPrinters(std::move(printers));
        DetectDymoPrinter();
        return result;
    }
};

// Neither another maker's driver nor an empty driver name may count as a DYMO printer. The sheets
// then come from the catalogue, and selecting a paper gives -1.
TEST_F(DymoTest, withoutAPrinterTheCatalogueRowsAreOffered) {
    Install({{"Office", "HP LaserJet", {"A4"}}, {"Broken", "", {}}});
    EXPECT_EQ(DymoPrinterIndex, -1);
    QStringList names, ids;
    LoadLabelTypes(DymoVendorID, names, ids);
    EXPECT_EQ(names.size(), 8);
    EXPECT_FALSE(names.contains(QStringLiteral("DYMO 14681")));
    EXPECT_TRUE(names.contains(QStringLiteral("DYMO 99010")));
    TLabelInfo info;
    // Set to 5 beforehand to prove that the function writes 0 here and does not just leave fresh
    // values.
    info.Radius = info.horizGap = 5;
    GetDymoLabelInfo(QStringLiteral("DYMO 99010"), info);
    EXPECT_EQ(DymoPaperSize, -1);
    EXPECT_EQ(info.lbDescr, QStringLiteral("89x28 mm"));
    // 5046 x 1588 twips are 89 x 28 mm. The label starts at 340, 113 and loses 340 + 113 = 453 in
    // width and 2 * 113 = 226 in height.
    EXPECT_EQ(std::vector<int>({info.pgWidth, info.pgHeight, info.Left, info.Top, info.Width, info.Height,
                                info.numAcross, info.numDown, info.Radius, info.horizGap}),
              std::vector<int>({5046, 1588, 340, 113, 5046 - 453, 1588 - 226, 1, 1, 0, 0}));
    EXPECT_EQ(SelectDymoPaper(QStringLiteral("DYMO 99010")), -1);
}

// Printers 0 and 2 both have a DYMO driver, and the later one wins. Their names do not say DYMO,
// so the detection must go by the driver.
TEST_F(DymoTest, theLaterOfTwoDymoPrintersGivesItsPapers) {
    TFakePrinters* printers = Install({{"First", "DYMO LabelWriter 450 DYMO Label", {"Other"}},
                                       {"Office", "HP LaserJet", {"A4"}},
                                       {"Second", "DYMO Label v8", {"99010 Address", "11354 Multi"}}});
    EXPECT_EQ(DymoPrinterIndex, 2);
    EXPECT_EQ(GetPrinterDriverName(QStringLiteral("Office")), QStringLiteral("HP LaserJet"));
    EXPECT_EQ(GetPrinterDriverName(QStringLiteral("Missing")), QString());
    QStringList names, ids;
    LoadLabelTypes(DymoVendorID, names, ids);
    EXPECT_EQ(names, (QStringList{"99010 Address", "11354 Multi"}));
    // The ids are made up as 30000 plus the paper's index in the printer's list.
    EXPECT_EQ(ids, (QStringList{"30000", "30001"}));
    TLabelInfo info;
    GetDymoLabelInfo(QStringLiteral("11354 Multi"), info);
    // The paper's number is kept, not its index: 100 + 1.
    EXPECT_EQ(DymoPaperSize, 101);
    EXPECT_EQ(printers->Selected, 2);
    EXPECT_EQ(info.lbDescr, QStringLiteral("DYMO Label"));
    // Page size and label size come straight from the printer's layout. Left is the sum 113 + 57 =
    // 170, and Top is 57.
    EXPECT_EQ(std::vector<int>({info.pgWidth, info.pgHeight, info.Left, info.Top, info.Width, info.Height}),
              std::vector<int>({5046, 1588, 113 + 57, 57, 4800, 1474}));
    // An unknown paper leaves the record and chooses nothing.
    info.Width = 1;
    GetDymoLabelInfo(QStringLiteral("nope"), info);
    // The earlier choice of 101 must not survive a failed lookup.
    EXPECT_EQ(DymoPaperSize, -1);
    EXPECT_EQ(info.Width, 1);
}

// The ids run from 30000, so the 512th and last paper has id 30511.
TEST_F(DymoTest, onlyTheFirst512PapersAreOffered) {
    QStringList papers;
    for (int i = 0; i < 600; ++i) papers.append(QStringLiteral("P%1").arg(i));
    Install({{"Dymo", "DYMO Label", papers}});
    QStringList names, ids;
    LoadLabelTypes(DymoVendorID, names, ids);
    EXPECT_EQ(names.size(), 512);
    EXPECT_EQ(ids.back(), QStringLiteral("30511"));
}

} // namespace

namespace {

// The catalogue's own rows (product ids below the vendor id + 900000 of the
// generated ones) stand as they were, byte for byte, in front of the rest.
TEST(LabelCatalogue, theCataloguesOwnRowsStandUnchangedBeforeTheGeneratedOnes) {
    // The table is read from the source tree and not from the compressed resource, because the
    // bytes themselves are compared.
    QFile file(qEnvironmentVariable("VEXA_SOURCE_DIR") + "/exchange/reports/labels/tables/labels.csv");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The header and 223 rows are the catalogue's own, so there must be more than 224 lines for
    // generated ones to follow.
    ASSERT_GT(lines.size(), 224);
    QByteArray own;
    // Splitting took the line feed away, so it is put back to hash the exact bytes. A carriage
    // return is still at the end of its line.
    for (int i = 0; i < 224; ++i) own += lines[i] + '\n';
    EXPECT_EQ(QCryptographicHash::hash(own, QCryptographicHash::Sha256).toHex(),
              QByteArray("1938760e44887326a856ec289da7d9f0c6e8b82084d202313864b61bf0ea66a9"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split(',');
        // A blank line, such as one after a last line break, has no ids to check.
        if (f.size() < 2) continue;
        // The product id begins with the vendor id, which is cut off: 48900000 leaves 900000, a
        // generated row, and 48650907 leaves 650907, an own one. Only the first two columns are
        // used, so commas in later quoted text do no harm.
        const bool generated = f[1].mid(f[0].size()).toInt() >= 900000;
        EXPECT_EQ(generated, i > 223) << lines[i].constData();
    }
}

// Sheets found by vendor and part number as a user types them.
TEST(LabelCatalogue, findsASheetByVendorAndPartNumber) {
    QStringList vendors, vendorIds;
    LoadVendors(vendors, vendorIds);
    // A part number alone is enough. Case does not matter, extra spaces are ignored, and the
    // vendor may be given by one word of its name, as "zweckform" shows.
    const struct {
        const char* Text;
        const char* Vendor;
        const char* Name;
    } cases[] = {{"5160", "Avery US Letter", "5160"},      {"l7163", "Avery A4/A5", "L7163"},
                 {"Avery L7163", "Avery A4/A5", "L7163"}, {"herma 4098", "HERMA", "4098"},
                 {"Online OL125", "Online Labels", "OL125"}, {"  zweckform   3422 ", "Avery Zweckform", "3422"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        QString vendorId, productId;
        // A failed search would leave the ids empty and the lookups below without a valid index,
        // so the test stops here.
        ASSERT_TRUE(FindLabelSheet(QString::fromLatin1(c.Text), vendorId, productId));
        EXPECT_EQ(vendors[vendorIds.indexOf(vendorId)], QLatin1String(c.Vendor));
        QStringList names, ids;
        LoadLabelTypes(vendorId, names, ids);
        // The product found must also be one that the vendor's list offers, not merely a row of
        // the table.
        EXPECT_EQ(names[ids.indexOf(productId)], QLatin1String(c.Name));
    }
    QString vendorId, productId;
    // Text that matches nothing and text of spaces only both give false instead of some first
    // sheet.
    EXPECT_FALSE(FindLabelSheet(QStringLiteral("no such sheet 99999"), vendorId, productId));
    EXPECT_FALSE(FindLabelSheet(QStringLiteral("   "), vendorId, productId));
}

TEST(LabelCatalogue, everyOfferedSheetHoldsItsLabels) {
    // One sheet a product id; the labels of every offered sheet lie on its
    // page (a twip of rounding allowed on either side).
    QStringList vendors, vendorIds;
    LoadVendors(vendors, vendorIds);
    QSet<QString> seen;
    for (qsizetype v = 0; v < vendorIds.size(); ++v) {
        // This is DYMO, whose labels are read by GetDymoLabelInfo and may come from a printer
        // instead of the catalogue.
        if (vendorIds[v] == QLatin1String("105")) continue;
        QStringList names, ids;
        LoadLabelTypes(vendorIds[v], names, ids);
        for (const QString& id : ids) {
            SCOPED_TRACE(vendors[v].toStdString() + " " + id.toStdString());
            EXPECT_TRUE(id.startsWith(vendorIds[v]));
            // The set spans all vendors, so an id used twice is noticed even when two different
            // vendors use it.
            EXPECT_FALSE(seen.contains(id));
            seen.insert(id);
            TLabelInfo info;
            GetLabelInfo(vendors[v], id, info);
            // Without labels the last row or column would be -1 and the rectangles below would
            // mean nothing.
            ASSERT_GT(LabelsPerSheet(info), 0);
            const QRect first = LabelRect(info, 0, 0);
            // The first label reaches furthest left and up, the last furthest right and down, so
            // these two stand for the whole sheet.
            const QRect last = LabelRect(info, info.numDown - 1, info.numAcross - 1);
            EXPECT_GE(first.left(), -1);
            EXPECT_GE(first.top(), -1);
            // Width is added by hand because QRect::right() is one less than left plus width.
            EXPECT_LE(last.left() + last.width(), info.pgWidth + 1);
            EXPECT_LE(last.top() + last.height(), info.pgHeight + 1);
            // A corner radius can be at most half the shorter side. A round label is the limit
            // case: radius 850 and both sides 1700.
            EXPECT_LE(2 * info.Radius, std::min(info.Width, info.Height));
        }
    }
}

} // namespace
