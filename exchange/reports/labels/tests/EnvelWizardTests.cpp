/*
 * Drives the envelope dialog from outside: it fills in fields and contacts, acts through its
 * editors, buttons and mouse events, and reads back settings, styles or a PDF. The fixture's Open,
 * Select and Pdf are the usual path: open with two contacts, choose an envelope, then build the
 * report, save it and probe its first pages. Moved block positions live in one global setting,
 * which the fixture resets before and after each test, so no test sees another's positions. Select
 * and the editor calls need Open first, because the dialog does not exist before it.
 */
#include "exchange/reports/labels/EnvelWizardDialog.h"

#include "core/settings/Settings.h"
#include "core/settings/SettingsOther.h"
#include "core/utils/IniFile.h"
#include "core/utils/UserPrompts.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/UserDataSet.h"
#include "exchange/reports/tests/ReportFonts.h"
#include "testing/PdfProbe.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "testing/DialogAnswerer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QLocale>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using vexatest::TPdfProbe;
// A twip is 1/1440 inch and a point 1/72 inch, so 20 twips make one point. Block positions are in
// twips and PDF text positions in points.
constexpr double PointsPerTwip = 1.0 / 20;

// Owns the dialog and whatever it touches outside itself: the prompt callbacks, the stored
// positions and a temporary folder for templates and PDFs.
class EnvelopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Settings::Search::CustomEnvelopesAddressPositions.Reset();
        TUserPromptsUI ui;
        // Messages are collected instead of shown, so a test can count them and no box waits for a
        // click. The callback captures the fixture, so it must be taken out again before the
        // fixture goes.
        ui.MessageBox = [this](QObject*, const QString& Text, const QString&, int) {
            Messages.append(Text);
            return IDOK;
        };
        // The callbacks that were installed before are kept for TearDown to put back.
        Saved = SetUserPromptsUI(ui);
    }
    void TearDown() override {
        // The dialog goes first, while the recording callbacks are still in place, so that a
        // message during its destruction would still be recorded.
        Wizard.reset();
        SetUserPromptsUI(Saved);
        Settings::Search::CustomEnvelopesAddressPositions.Reset();
    }
    void Open() {
        Wizard = std::make_unique<TEnvelWizardDialog>(nullptr, nullptr);
        // Names and IDs are parallel lists: index 0 is shown as "Name" and fetched by ID 1. They
        // must be filled before SetFields.
        Wizard->FieldNames = {QStringLiteral("Name")};
        Wizard->FieldIDs = {1};
        Wizard->SetFields();
        Wizard->CountContacts = [] { return 2; };
        // The text tells which contact and which field ID were asked for: row 0 with field 1 gives
        // "Person0F1", row 1 gives "Person1F1".
        Wizard->ContactText = [](int Row, int Field) { return QStringLiteral("Person%1F%2").arg(Row).arg(Field); };
        Wizard->resize(900, 600);
        Wizard->show();
        // Called directly after show(), so the dialog's own preparation has run before a test
        // touches the editors.
        Wizard->FormShow();
        QApplication::processEvents();
    }
    // Selects by the name in the size table, case-sensitively. A name the table lacks leaves the
    // selection as it was.
    void Select(const char* Name) {
        for (int i = 0; i < EnvelopeSizeCount; ++i)
            if (QLatin1String(EnvelopeSizes[i].enType) == QLatin1String(Name)) Wizard->grTypes->selectRow(i);
        // The handler is called by hand so that the envelope change is carried out before Select
        // returns.
        Wizard->cbTypesSelect();
    }
    // Builds the report for all contacts, prints it to a file and loads that file back. Report and
    // data set stay alive until the PDF is written. Failures are recorded without stopping, so the
    // caller still gets a probe.
    TPdfProbe Pdf(bool Preview) {
        TfrxReport report;
        TfrxUserDataSet contacts;
        Wizard->BuildReport(report, contacts, Preview);
        // Separate names keep a preview from overwriting the printed file within one test.
        const QString file = Dir.filePath(Preview ? QStringLiteral("preview.pdf") : QStringLiteral("print.pdf"));
        EXPECT_TRUE(report.SaveToPdf(file));
        TPdfProbe probe;
        EXPECT_TRUE(probe.Load(file)) << probe.Error().toStdString();
        return probe;
    }
    // Gives the first text run on page 0 that contains the text. When there is none, the test is
    // marked failed with the page's whole text, and an empty run comes back so that the caller can
    // go on.
    static TPdfProbe::TTextRun Run(const TPdfProbe& Probe, const QString& Text) {
        for (const auto& run : Probe.Page(0).Texts)
            if (run.Text.contains(Text)) return run;
        ADD_FAILURE() << "no " << Text.toStdString() << " in " << Probe.Page(0).AllText().toStdString();
        return {};
    }

    QTemporaryDir Dir;
    QStringList Messages;
    TUserPromptsUI Saved;
    std::unique_ptr<TEnvelWizardDialog> Wizard;
};

// Pins the first and last checked rows by index, then the size texts. The flag chooses inches or
// millimetres and the locale only the decimal sign: row 19 gives 9.5 in the US locale and 9,5 in
// the German one.
TEST_F(EnvelopeTest, sizeTable) {
    EXPECT_STREQ(EnvelopeSizes[0].enType, "B4");
    EXPECT_STREQ(EnvelopeSizes[24].enType, "US Letter");
    const QLocale us(QLocale::English, QLocale::UnitedStates), de(QLocale::German, QLocale::Germany);
    const struct {
        int Row;
        bool US;
        const QLocale* Locale;
        const char* Text;
    } cases[] = {{8, false, &us, "(220 x 110 mm)"},  {0, false, &us, "(353 x 250 mm)"},
                 {19, true, &us, "(9.5 x 4.12 in)"}, {17, true, &us, "(6.5 x 3.62 in)"},
                 {3, true, &us, "(18.03 x 12.76 in)"}, {19, true, &de, "(9,5 x 4,12 in)"}};
    for (const auto& c : cases) EXPECT_EQ(EnvelopeSizeText(c.Row, c.US, *c.Locale), QLatin1String(c.Text)) << c.Row;
}

TEST_F(EnvelopeTest, blockPositionsByEnvelopeName) {
    // DL is 12474 x 6237 twips (220 x 110 mm). The default address block starts 5103 twips from
    // the right edge and 2268 from the bottom: 12474 - 5103 = 7371 and 6237 - 2268 = 3969.
    EXPECT_EQ(GetAddressPos(QStringLiteral("DL")), QPoint(7371, 3969));
    // Names are matched without regard to case. The sender's default is 567 twips, or 10 mm, from
    // the left and the top.
    EXPECT_EQ(GetSenderPos(QStringLiteral("dl")), QPoint(567, 567));
    // An unknown envelope has no position, which (-1, -1) reports.
    EXPECT_EQ(GetAddressPos(QStringLiteral("nothing")), QPoint(-1, -1));
    SetAddressPos(QStringLiteral("DL"), 1000, 2000);
    EXPECT_EQ(GetAddressPos(QStringLiteral("DL")), QPoint(1000, 2000));
    // Same dimensions, another name: its own position.
    EXPECT_EQ(GetAddressPos(QStringLiteral("E65")), QPoint(7371, 3969));
    // An entry is the lower-case name, "a" for the address or "b" for the sender, and the two
    // coordinates.
    EXPECT_EQ(Settings::Search::CustomEnvelopesAddressPositions.Get(), (QStringList{"dl a=1000,2000"}));
    // Storing the default position removes the entry, so the setting holds only blocks that really
    // moved.
    SetAddressPos(QStringLiteral("DL"), 7371, 3969);
    EXPECT_TRUE(Settings::Search::CustomEnvelopesAddressPositions.Get().isEmpty());
    SetSenderPos(QStringLiteral("C5"), 10, 20);
    // Storing (-1, -1) removes the sender's entry as well.
    SetSenderPos(QStringLiteral("C5"), -1, -1);
    EXPECT_TRUE(Settings::Search::CustomEnvelopesAddressPositions.Get().isEmpty());
    // A name outside the size table is ignored and leaves no entry behind.
    SetAddressPos(QStringLiteral("nothing"), 1, 1);
    EXPECT_TRUE(Settings::Search::CustomEnvelopesAddressPositions.Get().isEmpty());
}

// In memory the list may grow past ten entries; the limit shows once it has gone through the ini
// file.
TEST_F(EnvelopeTest, tenOfElevenMovedBlocksSurviveARestart) {
    for (int i = 0; i < 11; ++i) SetAddressPos(QLatin1String(EnvelopeSizes[i].enType), 100 + i, 200);
    ASSERT_EQ(Settings::Search::CustomEnvelopesAddressPositions.Get().size(), 11);
    std::vector<TSettingRow> rows;
    AddOtherRows(rows);
    const TSettingRow* row = nullptr;
    // The pointer refers into rows, so the vector must stay unchanged while row is in use.
    for (const TSettingRow& r : rows)
        if (r.Section == QLatin1String("CustomEnvelopesAddressPositions")) row = &r;
    ASSERT_TRUE(row);
    TMemIniFile ini;
    WriteSettingRow(*row, ini);
    // Clearing the setting between writing and reading proves that the values come back from the
    // ini data and not from memory.
    Settings::Search::CustomEnvelopesAddressPositions.Reset();
    ReadSettingRow(*row, ini);
    const QStringList back = Settings::Search::CustomEnvelopesAddressPositions.Get();
    ASSERT_EQ(back.size(), 10);
    EXPECT_EQ(back.front(), QStringLiteral("b4 a=100,200"));
    // E4 is the tenth entry, index 9, so its x is 100 + 9 = 109. E5 is the eleventh and was
    // dropped, so it is back at its default, (7371, 6521).
    EXPECT_EQ(GetAddressPos(QStringLiteral("E4")), QPoint(109, 200));
    EXPECT_EQ(GetAddressPos(QStringLiteral("E5")), QPoint(12474 - 5103, 8789 - 2268));
}

// Each stored entry is wrong in its own way, and none may hide the others or put a block off the
// envelope.
TEST_F(EnvelopeTest, badStoredPositionsFallBackOrStayOnTheEnvelope) {
    Settings::Search::CustomEnvelopesAddressPositions =
        QStringList{"junk", "dl a=abc,100", "dl b=5", "c5 a=99999,-50", "c6 b=12,x"};
    // Only the unreadable x falls back to the default; the readable y of 100 stays.
    EXPECT_EQ(GetAddressPos(QStringLiteral("DL")), QPoint(7371, 100));
    // "b=5" has no second number, so the whole entry is passed over and even the 5 is not used.
    EXPECT_EQ(GetSenderPos(QStringLiteral("DL")), QPoint(567, 567));
    // Readable but too large values are clamped instead of replaced: x ends at 12984 - 4536 =
    // 8448, where the block still fits, and -50 becomes 0.
    EXPECT_EQ(GetAddressPos(QStringLiteral("C5")), QPoint(12984 - 4536, 0));
    EXPECT_EQ(GetSenderPos(QStringLiteral("C6")), QPoint(12, 567));
}

// Plays a whole drag with real mouse events and checks that the clamped position reaches the
// setting, then that the reset command removes it.
TEST_F(EnvelopeTest, draggingStoresTheClampedPosition) {
    Open();
    Select("DL");
    const QRect block = Wizard->GetAddressRect();
    // An empty block would give the drag no place to start from.
    ASSERT_FALSE(block.isEmpty());
    auto* model = Wizard->findChild<QWidget*>(QStringLiteral("pbModel"));
    ASSERT_TRUE(model);
    const QPointF from = block.center();
    // 5000 pixels up and left is far outside the model, so both coordinates have to be clamped to
    // 0.
    const QPointF to = from - QPointF(5000, 5000);
    QMouseEvent press(QEvent::MouseButtonPress, from, model->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // A move event carries no button of its own; the held left button is in the buttons state. On
    // release it is the other way round.
    QMouseEvent move(QEvent::MouseMove, to, model->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, to, model->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers at once, so press, move and release are handled in this order before the
    // checks.
    QApplication::sendEvent(model, &press);
    QApplication::sendEvent(model, &move);
    QApplication::sendEvent(model, &release);
    EXPECT_EQ(Wizard->ARPos, QPoint(0, 0));
    EXPECT_EQ(GetAddressPos(QStringLiteral("DL")), QPoint(0, 0));
    EXPECT_FALSE(Wizard->ARMoving);
    Wizard->PosResetMIClick();
    EXPECT_EQ(GetAddressPos(QStringLiteral("DL")), QPoint(7371, 3969));
    EXPECT_TRUE(Settings::Search::CustomEnvelopesAddressPositions.Get().isEmpty());
}

// Follows the texts from the editors to their places on paper, first as printed and then as a
// reversed preview.
TEST_F(EnvelopeTest, printedEnvelopeCarriesTheTextsAtTheirBlocks) {
    ASSERT_FALSE(RegisterReportTestFont().isEmpty());
    Open();
    Select("DL");
    Wizard->srve1->setFocus();
    // Field index 0 has ID 1, so the first page must show "Person0F1".
    Wizard->InsertField(0);
    // A merge field in the sender's text prints as its name.
    Wizard->srve2->LoadText(QStringLiteral("Sender Street <Name>"));
    const TPdfProbe print = Pdf(false);
    // One page for each of the two contacts.
    ASSERT_EQ(print.PageCount(), 2);
    // 56.7 twips make a millimetre, so 12474 twips are 220 mm or about 623.6 points; the height of
    // 110 mm is about 311.8 points.
    EXPECT_NEAR(print.Page(0).MediaBox.width(), 12474 / 56.7 * 72 / 25.4, 0.5);
    EXPECT_NEAR(print.Page(0).MediaBox.height(), 6237 / 56.7 * 72 / 25.4, 0.5);
    const auto person = Run(print, QStringLiteral("Person0F1"));
    EXPECT_NEAR(person.X, 7371 * PointsPerTwip, 1);
    // The baseline depends on the font, so y need only lie inside the block: between 198.45 and
    // 269.2 points.
    EXPECT_GT(person.Y, 3969 * PointsPerTwip);
    EXPECT_LT(person.Y, (3969 + 1415) * PointsPerTwip);
    EXPECT_TRUE(print.Page(1).AllText().contains(QStringLiteral("Person1F1")));
    const auto sender = Run(print, QStringLiteral("Sender"));
    EXPECT_NEAR(sender.X, 567 * PointsPerTwip, 1);
    EXPECT_TRUE(print.Page(0).AllText().contains(QStringLiteral("<Name>")));
    // The outlines belong to the preview and must not reach the printed envelope.
    EXPECT_TRUE(print.Page(0).Lines.empty());
    // The preview shows the stamp place and both outlines; reversed swaps the texts only.
    Wizard->ReversedCB->setChecked(true);
    const TPdfProbe preview = Pdf(true);
    // Three rectangles of four sides each make 12 lines.
    EXPECT_EQ(preview.Page(0).Lines.size(), 12u);
    EXPECT_NEAR(Run(preview, QStringLiteral("Person0F1")).X, 567 * PointsPerTwip, 1);
    EXPECT_NEAR(Run(preview, QStringLiteral("Sender")).X, 7371 * PointsPerTwip, 1);
}

// A saved template brings back envelope, both texts and the reversed flag. Files with unusable
// content give one message each and leave the texts alone.
TEST_F(EnvelopeTest, templatesRoundTripAndBadOnesKeepTheTexts) {
    Open();
    Select("C5");
    Wizard->srve1->LoadText(QStringLiteral("to"));
    Wizard->srve2->LoadText(QStringLiteral("from"));
    Wizard->ReversedCB->setChecked(true);
    const QString file = Dir.filePath(QStringLiteral("e.elp"));
    Wizard->SaveTemplate(file);
    // The state is changed after saving so that the values checked below can only come from the
    // file.
    Select("DL");
    Wizard->srve1->LoadText(QStringLiteral("x"));
    Wizard->ReversedCB->setChecked(false);
    ASSERT_TRUE(Wizard->LoadTemplate(file));
    EXPECT_EQ(Wizard->EnvelopeName(), QStringLiteral("C5"));
    EXPECT_EQ(Wizard->srve1->toPlainText(), QStringLiteral("to"));
    EXPECT_EQ(Wizard->srve2->toPlainText(), QStringLiteral("from"));
    EXPECT_TRUE(Wizard->ReversedCB->isChecked());
    EXPECT_TRUE(Messages.isEmpty());
    // A missing section or unreadable content refuses the file. An envelope index out of range
    // only gives a message; the load succeeds and row 0 is chosen.
    const struct {
        const char* Text;
        bool Loads;
    } cases[] = {{"[Other]\r\nA=1\r\n", false},
                 {"[Envelope]\r\nEnvelContent1=ABC\r\n", false},
                 {"[Envelope]\r\nEnvelContent2=0011223344\r\n", false},
                 {"[Envelope]\r\nEnvelIndex=25\r\n", true},
                 {"[Envelope]\r\nEnvelIndex=-3\r\n", true}};
    for (const auto& c : cases) {
        const QString bad = Dir.filePath(QStringLiteral("bad.elp"));
        QFile f(bad);
        // The same file name serves every case, so the old content has to be cut off.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Text);
        f.close();
        // Cleared before each load so that the count is of this file's messages alone.
        Messages.clear();
        EXPECT_EQ(Wizard->LoadTemplate(bad), c.Loads) << c.Text;
        EXPECT_EQ(Messages.size(), 1) << c.Text;
        EXPECT_EQ(Wizard->srve1->toPlainText(), QStringLiteral("to")) << c.Text;
        if (c.Loads) EXPECT_EQ(Wizard->grTypes->currentRow(), 0);
    }
}

} // namespace

namespace {

// Both editors have everything selected, so one style command has to change the text in each.
TEST_F(EnvelopeTest, boldAppliesToBothTexts) {
    Open();
    Wizard->srve1->LoadText(QStringLiteral("to"));
    Wizard->srve2->LoadText(QStringLiteral("from"));
    for (TRichViewEdit* e : {Wizard->srve1, Wizard->srve2}) e->selectAll();
    Wizard->ApplyTextStyle(450);
    for (TRichViewEdit* e : {Wizard->srve1, Wizard->srve2}) {
        const TRVContent content = e->SelectionContent();
        ASSERT_FALSE(content.Body.empty());
        ASSERT_FALSE(content.Body.front().Para.Items.empty());
        // An item holds only a number into the style table that comes with the same content, so
        // the two must be read together.
        const int no = content.Body.front().Para.Items.front().StyleNo;
        EXPECT_TRUE(content.Style.TextStyles[size_t(no)].Bold()) << e->toPlainText().toStdString();
    }
}

} // namespace

namespace {

// Finds the first non-empty text item in any block and looks up its style. Empty items are skipped
// because their style says nothing about visible text.
TFontInfo StyleOfFirstText(TRichViewEdit* Editor) {
    const TRVContent content = Editor->RVData().ToContent();
    for (const TRVBlockData& b : content.Body)
        for (const TRVItemData& i : b.Para.Items)
            if (i.Kind == rvikText && !i.Text.isEmpty()) return content.Style.TextStyles[size_t(i.StyleNo)];
    ADD_FAILURE() << "no text";
    return {};
}

// Gives -1 for an editor without content, which differs from the left and right alignments the
// tests compare with.
int AlignmentOfFirstParagraph(TRichViewEdit* Editor) {
    const TRVContent content = Editor->RVData().ToContent();
    if (content.Body.empty()) return -1;
    return content.Style.ParaStyles[size_t(content.Body.front().Para.ParaNo)].Alignment;
}

TEST_F(EnvelopeTest, textStylesGoToBothEditorsAndParagraphCommandsToTheCurrentOne) {
    Open();
    TDialogAnswerer dialogs;
    // The answer is laid ready before the click that raises the colour question.
    dialogs.AnswerColor(RGBColor(0, 128, 0));
    Wizard->srve1->LoadText(QStringLiteral("to"));
    Wizard->srve2->LoadText(QStringLiteral("from"));
    for (TRichViewEdit* e : {Wizard->srve1, Wizard->srve2}) e->selectAll();
    Wizard->btnFontColor->click();
    EXPECT_EQ(dialogs.Calls.size(), 1) << "one colour question for both editors";
    Wizard->cmbFontSize->setEditText(QStringLiteral("16"));
    // Setting the edit text alone is not relied on; the handler is called to apply it. 16 points
    // are 32 half-points.
    Wizard->cmbFontSizeClick();
    for (TRichViewEdit* e : {Wizard->srve1, Wizard->srve2}) {
        const TFontInfo font = StyleOfFirstText(e);
        EXPECT_EQ(font.Color, QColor(0, 128, 0)) << e->toPlainText().toStdString();
        EXPECT_EQ(font.SizeHalfPoints, 32) << e->toPlainText().toStdString();
    }
    // Entering the recipient's editor makes it current; alignment acts on it alone.
    Wizard->srveEnter(Wizard->srve1);
    Wizard->btnRight->click();
    EXPECT_EQ(AlignmentOfFirstParagraph(Wizard->srve1), int(rvaRight));
    EXPECT_EQ(AlignmentOfFirstParagraph(Wizard->srve2), int(rvaLeft));
}

// ContMenuPopup makes the editor it is given the current one and switches both ways of inserting a
// field, the menu and the button.
TEST_F(EnvelopeTest, mergeFieldsAreOfferedOnlyOverTheRecipientsText) {
    Open();
    const struct {
        bool Recipient;
        bool Offered;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        TRichViewEdit* editor = c.Recipient ? Wizard->srve1 : Wizard->srve2;
        Wizard->ContMenuPopup(editor);
        EXPECT_EQ(Wizard->CurrentEditor(), editor);
        // The submenu's own action is asked, since that is the entry seen in the parent menu.
        EXPECT_EQ(Wizard->Insertfield1->menuAction()->isVisible(), c.Offered);
        EXPECT_EQ(Wizard->btInsField->isEnabled(), c.Offered);
    }
    // Delete removes the current editor's selection only.
    Wizard->srve1->LoadText(QStringLiteral("to"));
    Wizard->srve2->LoadText(QStringLiteral("from"));
    Wizard->srveEnter(Wizard->srve2);
    Wizard->srve2->selectAll();
    // Both editors have a selection, and the recipient's was made last, so only the current editor
    // can decide what is deleted.
    Wizard->srve1->selectAll();
    ASSERT_NE(Wizard->DeleteMI, nullptr);
    Wizard->DeleteMI->trigger();
    EXPECT_TRUE(Wizard->srve2->toPlainText().isEmpty());
    EXPECT_EQ(Wizard->srve1->toPlainText(), QStringLiteral("to"));
}

TEST_F(EnvelopeTest, editorsShowTheBlockAcrossTheirWidthInArialTwelve) {
    Open();
    for (TRichViewEdit* e : {Wizard->srve1, Wizard->srve2}) {
        EXPECT_EQ(Wizard->EditorZoom(e), 150);
        const TFontInfo& font = e->Style().TextStyles.front();
        EXPECT_EQ(font.FontName, QStringLiteral("Arial"));
        EXPECT_EQ(font.SizeHalfPoints, 24);
    }
    // Checked on its own because an editor without a parent would also equal a null Shape1.
    EXPECT_NE(Wizard->Shape1, nullptr);
    EXPECT_EQ(Wizard->srve1->parentWidget(), Wizard->Shape1);
    EXPECT_EQ(Wizard->srve2->parentWidget(), Wizard->Shape2);
    // The sender's editor is the current one when showing ends.
    EXPECT_EQ(Wizard->CurrentEditor(), Wizard->srve2);
}

// The field reaches the sender's text by copy and paste instead of by InsertField. Printing must
// still fill it in for the recipient and write its name for the sender.
TEST_F(EnvelopeTest, aPastedMergeFieldInTheSenderTextPrintsAsText) {
    Open();
    Wizard->srve1->clear();
    Wizard->InsertField(0);
    Wizard->srve1->selectAll();
    const TRVContent field = Wizard->srve1->SelectionContent();
    Wizard->srve2->clear();
    Wizard->srveEnter(Wizard->srve2);
    Wizard->srve2->InsertContent(field);
    const TPdfProbe pdf = Pdf(false);
    const QString text = pdf.Page(0).AllText();
    EXPECT_TRUE(text.contains(QStringLiteral("Person0F1"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<Name>"))) << text.toStdString();
}

} // namespace
