// The generator of the label sheet catalogue (scripts/generators/
// label-catalogue.py) on templates written for the test: the rows it makes,
// what it leaves out and why, and that the committed tables are what the
// installed template files give.
#include "testing/OutsideJudge.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Sizes come in millimetres and inches. At 56.7 twips to the millimetre, 99.1 mm becomes 5619; at
// 1440 to the inch, 2.625in becomes 3780. A gap is the step less the label: dx 2.75in is 3960, so
// 180 remain. J8163 has no layout of its own and takes that of L7163.
const char* const Templates = R"XML(<?xml version="1.0"?>
<Glabels-templates>
  <Template brand="Avery" part="L7163" size="A4" _description="Address labels">
    <Label-rectangle id="0" width="99.1mm" height="38.1mm" round="1.5mm">
      <Layout nx="2" ny="7" x0="4.65mm" y0="15.15mm" dx="101.6mm" dy="38.1mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Avery" part="J8163" equiv="L7163"/>
  <Template brand="Herma" part="4242" size="A4" _description="Address labels">
    <Label-rectangle id="0" width="70mm" height="37mm" round="0">
      <Layout nx="3" ny="8" x0="0mm" y0="0.5mm" dx="70mm" dy="37mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Herma" part="4242" size="A4" _description="Address labels, again">
    <Label-rectangle id="0" width="60mm" height="30mm" round="0">
      <Layout nx="3" ny="8" x0="0mm" y0="0mm" dx="60mm" dy="30mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Herma" part="R30" size="A4" _description="Round labels">
    <Label-round id="0" radius="15mm">
      <Layout nx="6" ny="9" x0="5mm" y0="10mm" dx="33mm" dy="30mm"/>
    </Label-round>
  </Template>
  <Template brand="Herma" part="ROLL1" size="Other" width="62mm" _description="Continuous roll">
    <Label-rectangle id="0" width="62mm" height="100mm" round="0">
      <Layout nx="1" ny="1" x0="0mm" y0="0mm" dx="62mm" dy="100mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Herma" part="TAPE1" size="Other" width="62mm" height="29mm" _description="Tape">
    <Label-rectangle id="0" width="62mm" height="29mm" round="0">
      <Layout nx="1" ny="1" x0="0mm" y0="0mm" dx="62mm" dy="29mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Herma" part="CD1" size="A4" _description="CD labels">
    <Label-cd id="0" radius="58.5mm" hole="20.5mm">
      <Layout nx="1" ny="2" x0="46.5mm" y0="21.5mm" dx="117mm" dy="137mm"/>
    </Label-cd>
  </Template>
  <Template brand="Sigel" part="LA999" size="A4" _description="Gapped labels">
    <Label-rectangle id="0" width="50mm" height="20mm" round="0">
      <Layout nx="3" ny="10" x0="20mm" y0="20mm" dx="60mm" dy="25mm"/>
    </Label-rectangle>
  </Template>
  <Template brand="Acme" part="A1" size="US-Letter" _description="Mailing labels">
    <Label-rectangle id="0" width="2.625in" height="1in" round="0.0625in">
      <Layout nx="3" ny="10" x0="0.1875in" y0="0.5in" dx="2.75in" dy="1in"/>
    </Label-rectangle>
  </Template>
</Glabels-templates>
)XML";

// A4 gives 210 * 56.7 = 11907 twips. The inches of US Letter would give 12240 x 15840, but the
// expected row has 12242 x 15842, the measure under which the catalogue knows Letter.
const char* const Papers = R"XML(<?xml version="1.0"?>
<Glabels-paper-sizes>
  <Paper-size id="A4" _name="A4" width="210mm" height="297mm"/>
  <Paper-size id="US-Letter" _name="US Letter" width="8.5in" height="11in"/>
</Glabels-paper-sizes>
)XML";

QString Generator() {
    return qEnvironmentVariable("VEXA_SOURCE_DIR") + QStringLiteral("/scripts/generators/label-catalogue.py");
}

// The assertion leaves only this helper, not the calling test. The file is closed when f goes out
// of scope, so the generator finds all bytes written.
void Put(const QString& File, const QByteArray& Bytes) {
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Bytes);
}

// A file that cannot be opened reads as empty, which then fails the comparison with the expected
// table.
QByteArray Read(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two vendors of the table and a new one, a part described twice, a part
// equal to another, a round label (a radius of 15 mm is 850.5 twips: halves
// go to even), and what the table cannot hold: a roll, a tape, a CD and a
// Sigel sheet with gaps (the program centres Sigel sheets without them).
TEST(LabelCatalogueGenerator, makesTheRowsOfTheTemplatesAndSaysWhatItLeftOut) {
    vexatest::TempFolder dir;
    const QString templates = dir.File(QStringLiteral("templates")), tables = dir.File(QStringLiteral("tables"));
    ASSERT_TRUE(QDir().mkpath(templates) && QDir().mkpath(tables));
    Put(templates + "/test-templates.xml", Templates);
    Put(templates + "/paper-sizes.xml", Papers);
    // The table of page formats is the real one, so the page measures in the expected rows are
    // those of the catalogue.
    ASSERT_TRUE(QFile::copy(qEnvironmentVariable("VEXA_SOURCE_DIR") + "/exchange/reports/labels/tables/formats.csv",
                            tables + "/formats.csv"));
    // The names differ from the brands in the templates: "Avery" on A4 must find "Avery A4/A5",
    // "Herma" must find "HERMA" and "Sigel" must find "Sigel GmbH". Acme is in no row and has to
    // be added.
    Put(tables + "/vendors.csv", "VENDORID,VENDOR\r\n48,\"Avery A4/A5\"\r\n12,\"HERMA\"\r\n103,\"Sigel GmbH\"\r\n");
    const QByteArray header = "VENDORID,PRODUCTID,LBNAME,LBDESCR,HEIGHT,WIDTH,CORNERRADIUS,BOTTOMMARGIN,RIGHTMARGIN,"
                              "LEFTMARGIN,TOPMARGIN,PGHEIGHT,PGWIDTH,NUMACROSS,NUMDOWN,HORIZGAP,VERTGAP,POSX,POSY,"
                              "CELLHEIGHT,CELLWIDTH";
    // An existing row whose width of 5617 differs from the 5619 of the templates. It must stay as
    // it is, and the difference is only reported.
    const QByteArray known = "48,48650907,L7163,Addressing Labels 99.1 x 38.1 mm,2160,5617,170,859,265,265,859,16840,11907,2,7,144,0,265,859,2160,5617";
    // The last row has no line break after it, and the expected output ends in the same way.
    Put(tables + "/labels.csv", header + "\r\n" + known);

    // The generator runs as a separate process and rewrites the two tables in place.
    const vexatest::TJudgeResult run = vexatest::RunJudge(
        QStringLiteral("/usr/bin/python3"), {Generator(), "--templates", templates, "--tables", tables});
    ASSERT_TRUE(run.Ok()) << run.Describe().toStdString();
    // Acme gets id 106 and goes to its place by name, not to the end.
    EXPECT_EQ(Read(tables + "/vendors.csv"),
              "VENDORID,VENDOR\r\n106,\"Acme\"\r\n48,\"Avery A4/A5\"\r\n12,\"HERMA\"\r\n103,\"Sigel GmbH\"\r\n");
    // New rows follow the kept one in vendor order, with product ids counted from 900000 after the
    // vendor id. Of the two descriptions of 4242 the first counts, 70 x 37 mm. Right and bottom
    // margins are what remains of the page: for A1, 12242 - 270 - 3 * 3780 - 2 * 180 = 272. For
    // R30 the width is 2 * 850 = 1700, so the 30 mm step of 1701 leaves a vertical gap of 1.
    EXPECT_EQ(Read(tables + "/labels.csv"),
              header + "\r\n" + known + "\r\n" +
                  "106,106900000,A1,Mailing labels 66.7 x 25.4 mm,1440,3780,90,722,272,270,720,15842,12242,3,10,180,0,"
                  "270,720,1440,3780\r\n"
                  "48,48900000,J8163,Address labels 99.1 x 38.1 mm,2160,5619,85,861,263,264,859,16840,11907,2,7,142,0,"
                  "264,859,2160,5619\r\n"
                  "12,12900000,4242,Address labels 70 x 37 mm,2098,3969,0,28,0,0,28,16840,11907,3,8,0,0,0,28,2098,"
                  "3969\r\n"
                  "12,12900001,R30,Round labels 30 x 30 mm,1700,1700,850,965,568,284,567,16840,11907,6,9,171,1,284,567,"
                  "1700,1700");
    const QString said = QString::fromUtf8(run.Out);
    // Nothing may be left out silently: every template without a row of its own has to be counted
    // under its reason. The whole output is printed when a line is missing.
    for (const char* line : {"5 rows (1 kept, 4 new), 4 vendors", "CDs (the table cannot hold the hole): 1",
                             "Sigel sheets the centring rule would misplace: 1", "continuous rolls (no page length): 1",
                             "doubled descriptions of one part (merged): 1",
                             "label-printer tapes (one label to a page): 1",
                             "differs: 48 L7163: WIDTH 5617 here, 5619 in the templates"})
        EXPECT_TRUE(said.contains(QLatin1String(line))) << line << "\n" << said.toStdString();

    // A second run on its own output changes nothing.
    const vexatest::TJudgeResult again = vexatest::RunJudge(
        QStringLiteral("/usr/bin/python3"), {Generator(), "--templates", templates, "--tables", tables, "--check"});
    EXPECT_TRUE(again.Ok()) << again.Describe().toStdString();
}

// The committed catalogue is what Debian's template files give.
TEST(LabelCatalogueGenerator, theCommittedTablesAreWhatTheInstalledTemplatesGive) {
    const QString templates = QStringLiteral("/usr/share/libglabels-3.0/templates");
    // Without the template files the test fails and does not skip, so a machine that lacks the
    // package is noticed.
    ASSERT_TRUE(QFileInfo::exists(templates)) << "glabels-data is missing: run scripts/deps";
    // A run without --check rewrites the tables it is given, as the test above shows. Here they
    // are those of the source tree, so the flag has to stay.
    const vexatest::TJudgeResult check = vexatest::RunJudge(
        QStringLiteral("/usr/bin/python3"),
        {Generator(), "--templates", templates, "--tables",
         qEnvironmentVariable("VEXA_SOURCE_DIR") + "/exchange/reports/labels/tables", "--check"});
    // On failure the description of the run is printed.
    EXPECT_TRUE(check.Ok()) << check.Describe().toStdString();
}

} // namespace
