/*
 * Drives the label wizard by clicking, typing and choosing entries, in places by calling its
 * handlers directly, and then checks the widgets, the design and the saved templates. The fixture
 * answers message boxes itself and starts each test with a new wizard that has two merge fields.
 * Pages count from 0: the sheet is chosen on page 1, the design is edited on page 2 and the
 * summary stands on page 3. Some hooks, settings and the printer list are shared by the whole
 * process, so a test that changes one has to see it put back. The design is checked either as
 * plain text or by reading back its native stream.
 */
#include "exchange/reports/labels/LabelWizardDialog.h"
#include "exchange/reports/labels/MyShape.h"

#include "core/platform/richtext/RVNative.h"
#include "core/settings/SettingsCatalogue.h"
#include "core/utils/IniFile.h"
#include "core/utils/LangText.h"
#include "core/utils/UserPrompts.h"
#include "exchange/reports/PreparedPages.h"
#include "exchange/reports/ReportPrinters.h"
#include "exchange/reports/Report.h"
#include "exchange/reports/UserDataSet.h"
#include "ui/foundation/MainServices.h"
#include "ui/foundation/richtext/RichViewEdit.h"
#include "ui/foundation/widgets/EditCommands.h"
#include "testing/DialogAnswerer.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Selection and Messages are the test's ends of two callbacks: the wizard reads Selection through
// a lambda when it asks which contacts are marked, and the text of each message box is appended to
// Messages in place of being shown.
class LabelWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        TUserPromptsUI ui;
        // Answers OK at once, so no modal box holds up the run; tests look at Messages to see
        // whether the wizard complained.
        ui.MessageBox = [this](QObject*, const QString& Text, const QString&, int) {
            Messages.append(Text);
            return IDOK;
        };
        // The hooks in force until now are kept for TearDown. The new one captures this, so it
        // must not stay installed after the fixture is gone.
        Saved = SetUserPromptsUI(ui);
        Wizard = std::make_unique<TLabelWizardDialog>(nullptr, nullptr);
        Wizard->Selection = [this] { return Selection; };
        // Names and IDs pair up by index: entry 0 shows as "First name" and prints field 1.
        // SetFields takes no arguments, so both lists have to be filled before it runs.
        Wizard->FieldNames = {QStringLiteral("First name"), QStringLiteral("Last name")};
        Wizard->FieldIDs = {1, 2};
        Wizard->SetFields();
        Wizard->resize(900, 600);
        Wizard->FormShow();
        Wizard->show();
        // Lets Qt finish the layout, so that tests reading widget sizes get the real ones.
        QApplication::processEvents();
    }
    void TearDown() override {
        // The wizard goes first, while the message box hook can still answer it. LabelsDir is
        // reset because it outlives the test that sets it.
        Wizard.reset();
        SetUserPromptsUI(Saved);
        Settings::Files::LabelsDir.Reset();
    }
    // setCurrentIndex does not emit activated, so both handlers are called by hand. The vendor's
    // handler runs before the type is looked up, because the list of types depends on the vendor.
    // A name that is not listed makes findText return -1, which clears the choice.
    void Choose(const QString& Vendor, const QString& Type) {
        Wizard->cbVendors->setCurrentIndex(Wizard->cbVendors->findText(Vendor));
        Wizard->cbVendorsChange();
        Wizard->cbTypes->setCurrentIndex(Wizard->cbTypes->findText(Type));
        Wizard->cbTypesSelect();
    }
    QString DesignText() const { return Wizard->srve->toPlainText(); }
    // Opens without the Text flag, so the \r\n in the templates reaches the disk as given. The
    // file is closed when f goes out of scope, before the caller reads it.
    QString Write(const QString& Name, const QByteArray& Text) {
        const QString file = Dir.filePath(Name);
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
        return file;
    }

    QTemporaryDir Dir;
    QString Selection;
    QStringList Messages;
    TUserPromptsUI Saved;
    std::unique_ptr<TLabelWizardDialog> Wizard;
};

TEST_F(LabelWizardTest, startsOnAllContactsUnlessSeveralAreSelected) {
    // A single marked contact does not count as a selection: "12" still starts on all contacts,
    // and only "12,13" starts on the selected ones.
    const struct {
        const char* Selection;
        bool Selected;
    } cases[] = {{"", false}, {"12", false}, {"12,13", true}};
    // The wizard takes up the selection in FormShow, so it is shown again after each change.
    for (const auto& c : cases) {
        Selection = QLatin1String(c.Selection);
        Wizard->FormShow();
        EXPECT_EQ(Wizard->rbSelected->isChecked(), c.Selected) << c.Selection;
        EXPECT_EQ(Wizard->rbAll->isChecked(), !c.Selected) << c.Selection;
    }
    // The first vendor and its first type are chosen.
    EXPECT_EQ(Wizard->cbVendors->currentText(), QStringLiteral("Ace Label"));
    EXPECT_EQ(Wizard->cbTypes->currentIndex(), 0);
    EXPECT_GT(Wizard->lbInfo.numAcross, 0);
}

TEST_F(LabelWizardTest, sheetFactsAndStartLabelFollowTheType) {
    Choose(QStringLiteral("Avery US Letter"), QStringLiteral("5160"));
    // The width is converted from twips: the labels of this sheet are 3788 wide, and 3788 * 25.4 /
    // 1440 = 66.8 mm.
    EXPECT_EQ(Wizard->lbWidth->text(), QStringLiteral("66.8 mm"));
    EXPECT_EQ(Wizard->lbFormat->text(), QStringLiteral("Letter"));
    EXPECT_EQ(Wizard->lbType->text(), QStringLiteral("Easy Peel Mailing Labels - Fill Across"));
    Wizard->FStartLabel = 7;
    // A start label only makes sense on the sheet it was chosen for, so another type sets the 7
    // back to 1.
    Choose(QStringLiteral("Avery US Letter"), QStringLiteral("5163"));
    EXPECT_EQ(Wizard->FStartLabel, 1);
}

// Typing a part number (with or without its vendor) chooses the sheet, and
// the page is laid out on the sheet's published geometry: the last label of
// the page lies within 0.1 mm of where the maker puts it.
TEST_F(LabelWizardTest, aSheetFoundByItsPartNumberIsLaidOutOnItsGeometry) {
    Wizard->FormShow();
    const struct {
        const char* Typed;
        const char* Vendor;
        const char* Type;
        double X0, Y0, PitchX, PitchY; // millimetres, as published
        int Across, Down;
    } cases[] = {
        {"L7163", "Avery A4/A5", "L7163", 4.65, 15.15, 101.6, 38.1, 2, 7},
        {"avery 5160", "Avery US Letter", "5160", 4.7625, 12.7, 69.85, 25.4, 3, 10},
        {"OL125", "Online Labels", "OL125", 4.572, 12.7, 105.156, 50.8, 2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        // keyClicks adds to the text already there, so the box is cleared for each case. It is not
        // cleared after the last one, which is why the search further down reads "OL125 qqq".
        Wizard->edFindSheet->clear();
        QTest::keyClicks(Wizard->edFindSheet, QString::fromLatin1(c.Typed));
        EXPECT_EQ(Wizard->cbVendors->currentText(), QLatin1String(c.Vendor));
        EXPECT_EQ(Wizard->cbTypes->currentText(), QLatin1String(c.Type));
        const TLabelInfo& info = Wizard->lbInfo;
        ASSERT_EQ(info.numAcross, c.Across);
        ASSERT_EQ(info.numDown, c.Down);
        EXPECT_EQ(LabelsPerSheet(info), c.Across * c.Down);
        // Rows and columns count from 0. The far corner is checked because an error in the pitch
        // adds up over the sheet. For 5160 the label should start 4.7625 + 2 * 69.85 = 144.46 mm
        // from the left and 12.7 + 9 * 25.4 = 241.3 mm from the top.
        const QRect last = LabelRect(info, c.Down - 1, c.Across - 1);
        const auto mm = [](int Twips) { return Twips * 25.4 / 1440; };
        EXPECT_NEAR(mm(last.left()), c.X0 + (c.Across - 1) * c.PitchX, 0.1);
        EXPECT_NEAR(mm(last.top()), c.Y0 + (c.Down - 1) * c.PitchY, 0.1);
    }
    // A text no sheet matches says so and keeps the sheet chosen last.
    QTest::keyClicks(Wizard->edFindSheet, QStringLiteral(" qqq"));
    EXPECT_EQ(Wizard->lbFindSheet->text(), GetLangStr(7028).arg(QStringLiteral("OL125 qqq")));
    EXPECT_EQ(Wizard->cbTypes->currentText(), QStringLiteral("OL125"));
}

// The wizard fits a small screen whatever fonts the machine has: its pages
// (the design page's format bar the widest) need less than 1280 pixels.
TEST_F(LabelWizardTest, theWizardFitsASmallScreen) {
    EXPECT_LT(Wizard->minimumSizeHint().width(), 1280);
}

TEST_F(LabelWizardTest, fittingZoomIsAQuarterStepThatFits) {
    // The design page has to be shown and laid out before its viewport is measured; the fitting
    // zoom is compared with that size.
    Wizard->pcPages->setCurrentIndex(2);
    QApplication::processEvents();
    const QSize client = Wizard->pnEditor->viewport()->size();
    // A small label shows at 100 %.
    Choose(QStringLiteral("Avery US Letter"), QStringLiteral("5167"));
    ASSERT_LE(Wizard->px, client.width());
    EXPECT_EQ(Wizard->ScaleFactor, 1);
    EXPECT_EQ(Wizard->lbZoom->text(), QStringLiteral("100%"));
    // A quarter sheet does not fit: the largest quarter step that does.
    Choose(QStringLiteral("HERMA"), QStringLiteral("4200"));
    const double f = Wizard->ScaleFactor;
    // Holds only for whole quarters: 0.5 gives 2, while 0.6 would give 2.4 against 2.
    EXPECT_EQ(f * 4, std::floor(f * 4));
    EXPECT_GE(f, 0.25);
    EXPECT_LT(f, 1);
    // 25 % is the lowest step and is kept even if the label is still too large, so the fit is
    // checked only above it.
    if (f > 0.25) {
        EXPECT_LE(Wizard->px * f, client.width() - 1);
        EXPECT_LE(Wizard->py * f, client.height() - 1);
    }
    // One more quarter must overflow in at least one direction; otherwise the zoom found was not
    // the largest that fits.
    EXPECT_TRUE(Wizard->px * (f + 0.25) > client.width() - 1 || Wizard->py * (f + 0.25) > client.height() - 1);
    EXPECT_EQ(Wizard->OrigSF, f);
    // The editor keeps clear of the hatched margin.
    EXPECT_EQ(Wizard->RRect->width(), int(std::nearbyint(Wizard->px * f)));
}

TEST_F(LabelWizardTest, zoomStepsByQuartersBetweenTheLimits) {
    Choose(QStringLiteral("Avery US Letter"), QStringLiteral("5160"));
    // From 150 % down to 25 % there are five steps, so eight clicks reach the lower limit from any
    // starting zoom and also show that further clicks do no harm.
    for (int i = 0; i < 8; ++i) Wizard->btZoomOutClick();
    EXPECT_EQ(Wizard->lbZoom->text(), QStringLiteral("25%"));
    EXPECT_FALSE(Wizard->btZoomOut->isEnabled());
    QStringList shown;
    // From 25 % the fifth click reaches 150 % and the sixth leaves it there, hence the repeated
    // last entry.
    for (int i = 0; i < 6; ++i) {
        Wizard->btZoomInClick();
        shown << Wizard->lbZoom->text();
    }
    EXPECT_EQ(shown, (QStringList{"50%", "75%", "100%", "125%", "150%", "150%"}));
    EXPECT_FALSE(Wizard->btZoomIn->isEnabled());
    EXPECT_TRUE(Wizard->btZoomOut->isEnabled());
}

TEST_F(LabelWizardTest, aMergeFieldMidLineGetsABlankBeforeIt) {
    Wizard->srve->setFocus();
    // InsertField takes an index into FieldNames, not a field ID. At the start of a line it adds
    // no blank; after other text it puts one in front.
    Wizard->InsertField(0);
    EXPECT_EQ(DesignText(), QStringLiteral("<First name>"));
    Wizard->InsertField(1);
    EXPECT_EQ(DesignText(), QStringLiteral("<First name> <Last name>"));
    // The fields print as their contacts' values.
    Choose(QStringLiteral("Avery US Letter"), QStringLiteral("5160"));
    TfrxReport report;
    TfrxUserDataSet contacts;
    // For the report the names in the design give way to expressions with the field IDs, which is
    // where the 1 and 2 below come from. The design has to show the names again afterwards, or the
    // user would go on editing expressions.
    Wizard->BuildReport(report, contacts, false);
    const auto* rich = static_cast<const TfrxRichView*>(report.FindObject(QStringLiteral("LabRich")));
    ASSERT_TRUE(rich);
    EXPECT_TRUE(rich->RichText.contains("~~[~[Contacts.\"1\"]~]~~"));
    EXPECT_TRUE(rich->RichText.contains("~~[~[Contacts.\"2\"]~]~~"));
    // The design shows the field names again.
    EXPECT_EQ(DesignText(), QStringLiteral("<First name> <Last name>"));
}

TEST_F(LabelWizardTest, summaryCountsLabelsAndPages) {
    // One contact spread over 3 copies of 30 cells gives 90 labels, less the 4 cells before start
    // label 5: 86. Without spreading, 45 contacts behind 4 free cells need 49 cells, so two
    // sheets, and four for two copies. 31 contacts are one too many for a single sheet. A sheet
    // with 0 labels gives 0 pages, and the division by the sheet's count must not take place.
    const struct {
        int Contacts, Copies, Start, PerSheet;
        bool Spread;
        int Labels, Pages;
    } cases[] = {{1, 3, 5, 30, true, 86, 3}, {45, 2, 5, 30, false, 90, 4}, {30, 1, 1, 30, false, 30, 1},
                 {31, 1, 1, 30, false, 31, 2}, {5, 1, 1, 0, false, 5, 0}};
    for (const auto& c : cases) {
        // Starting from -1, which no case expects, shows an output that was never set.
        int labels = -1, pages = -1;
        LabelSummary(c.Contacts, c.Copies, c.Start, c.PerSheet, c.Spread, labels, pages);
        EXPECT_EQ(labels, c.Labels) << c.Contacts << " contacts";
        EXPECT_EQ(pages, c.Pages) << c.Contacts << " contacts";
    }
}

TEST_F(LabelWizardTest, theTemplateButtonsAskForTheFileThenSaveAndLoadIt) {
    const QString file = Dir.filePath(QStringLiteral("asked.lbl"));
    Settings::Files::LabelsDir = Dir.path();
    Choose(QStringLiteral("Avery US Letter"), QStringLiteral("5160"));
    // The answers are used in the order they are queued, one for each question: cancel, the file
    // to save, the file to load. Calls records the questions for the checks at the end.
    TDialogAnswerer dialogs;
    dialogs.AnswerCancel();
    Wizard->btSaveTemplate->click();
    EXPECT_FALSE(QFile::exists(file)) << "a cancelled question saves nothing";
    dialogs.AnswerFile(file);
    Wizard->btSaveTemplate->click();
    ASSERT_TRUE(QFile::exists(file));
    // Moves to another sheet so that loading has something to restore.
    Choose(QStringLiteral("APLI"), QStringLiteral("01277"));
    dialogs.AnswerFile(file);
    Wizard->tbLoadTemplate->click();
    EXPECT_EQ(Wizard->cbVendors->currentText(), QStringLiteral("Avery US Letter"));
    EXPECT_EQ(Wizard->cbTypes->currentText(), QStringLiteral("5160"));
    ASSERT_EQ(dialogs.Calls.size(), 3);
    EXPECT_EQ(dialogs.Calls[0].Kind, TDialogKind::SaveFile);
    EXPECT_EQ(dialogs.Calls[0].File.Folder, Dir.path()) << "the labels folder at first";
    EXPECT_EQ(dialogs.Calls[0].File.DefaultExt, QStringLiteral("lbl"));
    EXPECT_TRUE(dialogs.Calls[0].File.Filter.endsWith(QLatin1String("|*.lbl")));
    EXPECT_EQ(dialogs.Calls[2].Kind, TDialogKind::OpenFile);
    EXPECT_EQ(dialogs.Calls[2].File.FileName, file) << "then the template in use";
}

TEST_F(LabelWizardTest, templateRestoresTheSheetAndKeepsOtherKeys) {
    // The file exists before saving, with a foreign section and an unknown key inside [Label].
    // SaveTemplate has to keep both while it writes its own keys.
    const QString file = Write(QStringLiteral("mine.lbl"), "[Other]\r\nA=1\r\n[Label]\r\nExtra=5\r\n");
    Choose(QStringLiteral("Avery US Letter"), QStringLiteral("5160"));
    Wizard->srve->LoadText(QStringLiteral("Hello label"));
    Wizard->FStartLabel = 7;
    Wizard->SaveTemplate(file);
    TMemIniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(file));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Label"), QStringLiteral("Extra")), QStringLiteral("5"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Label"), QStringLiteral("VendorID")), QStringLiteral("81"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Label"), QStringLiteral("LabelID")), QStringLiteral("81850175"));
    const QString hex = ini.ReadString(QStringLiteral("Label"), QStringLiteral("LabelContent"));
    // The design is stored as its native stream in upper-case hex, two digits for each byte.
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_TRUE(RVIsNative(QByteArray::fromHex(hex.toLatin1())));

    // Another type sets the start label back to 1, and the text is replaced as well, so the 7 and
    // "Hello label" found below can only come from the file.
    Choose(QStringLiteral("APLI"), QStringLiteral("01277"));
    Wizard->srve->LoadText(QStringLiteral("other"));
    ASSERT_TRUE(Wizard->LoadTemplate(file));
    EXPECT_EQ(Wizard->cbVendors->currentText(), QStringLiteral("Avery US Letter"));
    EXPECT_EQ(Wizard->cbTypes->currentText(), QStringLiteral("5160"));
    EXPECT_EQ(Wizard->FStartLabel, 7);
    EXPECT_EQ(DesignText(), QStringLiteral("Hello label"));
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(LabelWizardTest, unusableTemplatesKeepTheCurrentDesign) {
    // The three cases with LabelContent name a usable sheet, so the content alone makes them fail:
    // an odd number of digits, bytes that are no design, and letters that are no hex digits. Each
    // load must return false, show exactly one message and leave the design as it was.
    const struct {
        const char* Name;
        const char* Text;
    } cases[] = {
        {"nosection.lbl", "[Other]\r\nVendorID=81\r\n"},
        {"oddhex.lbl", "[Label]\r\nVendorID=81\r\nLabelID=81850175\r\nLabelContent=ABC\r\n"},
        {"garbage.lbl", "[Label]\r\nVendorID=81\r\nLabelID=81850175\r\nLabelContent=00112233445566778899\r\n"},
        {"nothex.lbl", "[Label]\r\nVendorID=81\r\nLabelID=81850175\r\nLabelContent=ZZZZ\r\n"},
        {"vendor.lbl", "[Label]\r\nVendorID=4711\r\nLabelID=81850175\r\n"},
        // A sheet without labels is not offered: the wizard stays on the sheet page.
        {"nolabels.lbl", "[Label]\r\nVendorID=77\r\nLabelID=77080015\r\n"},
    };
    for (const auto& c : cases) {
        Wizard->srve->LoadText(QStringLiteral("my design"));
        Messages.clear();
        EXPECT_FALSE(Wizard->LoadTemplate(Write(QLatin1String(c.Name), c.Text))) << c.Name;
        EXPECT_EQ(Messages.size(), 1) << c.Name;
        EXPECT_EQ(DesignText(), QStringLiteral("my design")) << c.Name;
    }
    EXPECT_EQ(Wizard->pcPages->currentIndex(), 1);
    // A start label off the sheet or not a number falls back to the first.
    Wizard->LoadTemplate(Write(QStringLiteral("start.lbl"), "[Label]\r\nVendorID=81\r\nLabelID=81850175\r\nStartLabel=x\r\n"));
    EXPECT_EQ(Wizard->FStartLabel, 1);
    // The sheet holds 3 * 10 = 30 labels, so 31 is the first number beyond it.
    Wizard->LoadTemplate(Write(QStringLiteral("start2.lbl"), "[Label]\r\nVendorID=81\r\nLabelID=81850175\r\nStartLabel=31\r\n"));
    EXPECT_EQ(Wizard->FStartLabel, 1);
}

TEST_F(LabelWizardTest, nextOnTheSheetPageNeedsLabelsAndShowsTheSummary) {
    Wizard->BtNextClick();
    EXPECT_EQ(Wizard->pcPages->currentIndex(), 1);
    EXPECT_TRUE(Wizard->BtBack->isEnabled());
    Choose(QStringLiteral("Avery US Letter"), QStringLiteral("5160"));
    Wizard->FStartLabel = 5;
    // The first click goes from the sheet page to the design, the second from there to the
    // summary.
    Wizard->BtNextClick();
    Wizard->BtNextClick();
    EXPECT_EQ(Wizard->pcPages->currentIndex(), 3);
    // No contacts loaded: nothing to print, but the counts hold.
    EXPECT_EQ(Wizard->lbLabelsNum->text(), QStringLiteral("0"));
    EXPECT_EQ(Wizard->lbPagesNum->text(), QStringLiteral("1"));
    Wizard->BtBackClick();
    EXPECT_EQ(Wizard->pcPages->currentIndex(), 2);
}

} // namespace

namespace {

TEST_F(LabelWizardTest, alignmentButtonsAlignTheParagraph) {
    Wizard->srve->LoadText(QStringLiteral("centred"));
    Wizard->srve->setFocus();
    // The click has to reach both the buttons, which GetAlignment reports, and the paragraph's
    // style in the document, which is looked up below.
    Wizard->btnCenter->click();
    EXPECT_EQ(Wizard->GetAlignment(), int(rvaCenter));
    EXPECT_FALSE(Wizard->btnLeft->isChecked());
    const auto& paras = Wizard->srve->Style().ParaStyles;
    // The style number is an index into ParaStyles. It is asserted to be in range, so a bad number
    // ends the test before the list is read.
    const int no = Wizard->srve->CurParaStyleNo();
    ASSERT_TRUE(no >= 0 && no < int(paras.size()));
    EXPECT_EQ(paras[size_t(no)].Alignment, int(rvaCenter));
    // The opposite direction, from an alignment to the buttons: only the matching button stays
    // checked, and GetAlignment follows it.
    Wizard->SetAlignmentButtons(rvaJustify);
    EXPECT_TRUE(Wizard->btnJustify->isChecked());
    EXPECT_FALSE(Wizard->btnCenter->isChecked());
    EXPECT_EQ(Wizard->GetAlignment(), int(rvaJustify));
}

} // namespace

namespace {

TEST_F(LabelWizardTest, styleButtonsAndSizeBoxChangeTheSelection) {
    Wizard->srve->LoadText(QStringLiteral("styled"));
    Wizard->srve->selectAll();
    // Finds the style of the first selected item, or the one at the caret if the selection yields
    // no items. A style number only means something in its own table, so the table that came with
    // the selection is used whenever it has entries, and the editor's table otherwise.
    auto style = [this] {
        const auto& styles = Wizard->srve->Style().TextStyles;
        TRVContent content = Wizard->srve->SelectionContent();
        const int no = content.Body.empty() || content.Body.front().Para.Items.empty()
                           ? Wizard->srve->CurTextStyleNo()
                           : content.Body.front().Para.Items.front().StyleNo;
        return content.Style.TextStyles.empty() ? styles[size_t(no)] : content.Style.TextStyles[size_t(no)];
    };
    Wizard->btnBold->click();
    EXPECT_TRUE(style().Bold());
    Wizard->btnBold->click();
    EXPECT_FALSE(style().Bold());
    // The box shows points and the style counts half points, so 14 becomes 28. Text that is no
    // number falls back to 10 points, hence 20.
    const struct {
        const char* Text;
        int HalfPoints;
    } sizes[] = {{"14", 28}, {"x", 20}};
    for (const auto& c : sizes) {
        Wizard->srve->selectAll();
        Wizard->cmbFontSize->setEditText(QLatin1String(c.Text));
        Wizard->cmbFontSizeClick();
        EXPECT_EQ(style().SizeHalfPoints, c.HalfPoints) << c.Text;
    }
    // A font name the list lacks applies nothing.
    const QString before = style().FontName;
    Wizard->srve->selectAll();
    Wizard->cmbFont->setEditText(QStringLiteral("No Such Font Family"));
    Wizard->cmbFontClick();
    EXPECT_EQ(style().FontName, before);
}

} // namespace

namespace {

// The content of the whole design, read back from its stream.
TRVContent DesignContent(TRichViewEdit* Editor) {
    // The detour through SaveNative and RVLoadNative shows what a stored design would hold, not
    // just what the editor displays.
    TRVContent content;
    EXPECT_TRUE(RVLoadNative(Editor->SaveNative(), content));
    return content;
}

// Returns a reference into Content, which must live as long as the result is used. The static none
// gives a failed search something to refer to.
const TFontInfo& FirstTextStyle(const TRVContent& Content) {
    static const TFontInfo none;
    for (const TRVBlockData& b : Content.Body)
        for (const TRVItemData& i : b.Para.Items)
            if (i.Kind == rvikText && !i.Text.isEmpty()) return Content.Style.TextStyles[size_t(i.StyleNo)];
    ADD_FAILURE() << "no text in the design";
    return none;
}

TEST_F(LabelWizardTest, colourButtonsColourTheSelectionUnlessCancelled) {
    struct TCase {
        QPushButton* Button;
        TColor Answer;
        bool Ok;
        QColor Text, Back;
    };
    // The cases build on one another and have to run in this order: red text stays through the
    // cancelled blue, through the yellow background and through clNone, which removes only the
    // background. An invalid QColor in Back means that no background is expected.
    const TCase cases[] = {
        {Wizard->btnFontColor, RGBColor(255, 0, 0), true, QColor(255, 0, 0), QColor()},
        {Wizard->btnFontColor, RGBColor(0, 0, 255), false, QColor(255, 0, 0), QColor()},
        {Wizard->btnFontBackColor, RGBColor(255, 255, 0), true, QColor(255, 0, 0), QColor(255, 255, 0)},
        {Wizard->btnFontBackColor, clNone, true, QColor(255, 0, 0), QColor()},
    };
    Wizard->srve->LoadText(QStringLiteral("coloured"));
    for (const TCase& c : cases) {
        // A new answerer for each case, so that Calls holds only the question of this click.
        TDialogAnswerer dialogs;
        if (c.Ok)
            dialogs.AnswerColor(c.Answer);
        else
            dialogs.AnswerCancel();
        Wizard->srve->selectAll();
        c.Button->click();
        EXPECT_EQ(dialogs.Calls.size(), 1) << int(&c - cases);
        // Copied on purpose: DesignContent returns a temporary that is gone after this statement,
        // and a reference into it would dangle.
        const TFontInfo font = FirstTextStyle(DesignContent(Wizard->srve));
        EXPECT_EQ(font.Color, c.Text) << int(&c - cases);
        EXPECT_EQ(font.BackColor.isValid(), c.Back.isValid()) << int(&c - cases);
        if (c.Back.isValid()) EXPECT_EQ(font.BackColor, c.Back);
    }
    // The text colour button shows the colour at the caret in its bar.
    Wizard->srve->SetSelection(3, 3);
    // The caret now stands inside the red text without a selection. Pending events are handled
    // before the button is grabbed, so that it has taken on the new colour.
    QApplication::processEvents();
    const QImage face = Wizard->btnFontColor->grab().toImage();
    EXPECT_EQ(face.pixelColor(10, 20), QColor(255, 0, 0));
}

TEST_F(LabelWizardTest, undoAndRedoButtonsActOnTheDesign) {
    Wizard->srve->setFocus();
    // Text inserted through the cursor is an edit that the document's undo stack records, which
    // gives the two buttons something to act on.
    Wizard->srve->textCursor().insertText(QStringLiteral("abc"));
    ASSERT_EQ(DesignText(), QStringLiteral("abc"));
    Wizard->btnUndo->click();
    EXPECT_NE(DesignText(), QStringLiteral("abc"));
    Wizard->btnRedo->click();
    EXPECT_EQ(DesignText(), QStringLiteral("abc"));
}

TEST_F(LabelWizardTest, aPictureIsInsertedOnePixelLargerAndBadFilesAreIgnored) {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString good = Dir.filePath(QStringLiteral("dot.png"));
    ASSERT_TRUE(image.save(good));
    const QString bad = Write(QStringLiteral("bad.png"), "not a picture");
    TDialogAnswerer dialogs;
    // Collects the sizes of the pictures in the stored design by decoding their data, and checks
    // on the way that each one sits on the baseline.
    auto pictures = [this] {
        std::vector<QSize> sizes;
        // Body is a member of the temporary content, so binding it here keeps that whole content
        // alive for the loop.
        for (const TRVBlockData& b : DesignContent(Wizard->srve).Body)
            for (const TRVItemData& i : b.Para.Items)
                if (i.Kind == rvikPicture) {
                    EXPECT_EQ(i.Picture.VAlign, int(rvvaBaseline));
                    sizes.push_back(QImage::fromData(i.Picture.Data).size());
                }
        return sizes;
    };
    // An empty name stands for a cancelled dialog; the other file exists but does not hold a
    // picture. Neither may put anything into the design.
    for (const QString& file : {QString(), bad}) {
        if (file.isEmpty())
            dialogs.AnswerCancel();
        else
            dialogs.AnswerFile(file);
        Wizard->btPicture->click();
        EXPECT_TRUE(pictures().empty()) << file.toStdString();
    }
    dialogs.AnswerFile(good);
    Wizard->btPicture->click();
    // The 4 x 3 picture comes back as 5 x 4, one pixel more in each direction.
    EXPECT_EQ(pictures(), std::vector<QSize>{QSize(5, 4)});
    ASSERT_EQ(dialogs.Calls.size(), 3);
    for (const TDialogAnswerer::TCall& call : dialogs.Calls) {
        EXPECT_EQ(call.Kind, TDialogKind::OpenFile);
        EXPECT_TRUE(call.File.Filter.contains(QStringLiteral("*.ico")));
    }
}

TEST_F(LabelWizardTest, dateAndTimeEntriesInsertTheTextAtTheCaret) {
    QList<bool> asked;
    QString answer = QStringLiteral("20.12.2026");
    // The hook stands in for the date and time text and notes whether a dialog was wanted. It
    // captures local variables by reference, so it has to be removed before the test returns.
    SetGetDateTimeTextHook([&](QWidget*, bool ShowDialog) {
        asked.append(ShowDialog);
        return answer;
    });
    Wizard->srve->LoadText(QStringLiteral("On "));
    Wizard->srve->moveCursor(QTextCursor::End);
    Wizard->InsDateTimeMI->trigger();
    EXPECT_EQ(DesignText(), QStringLiteral("On 20.12.2026"));
    // An empty answer must leave the design as it is, without a stray blank or line.
    answer.clear();
    Wizard->InsDateTimeDialogMI->trigger();
    EXPECT_EQ(DesignText(), QStringLiteral("On 20.12.2026"));
    EXPECT_EQ(asked, (QList<bool>{false, true}));
    SetGetDateTimeTextHook(nullptr);
}

TEST_F(LabelWizardTest, contextMenuOffersTheClipboardAndTheMergeFields) {
    ASSERT_NE(Wizard->ContMenu, nullptr);
    QStringList texts;
    for (QAction* a : Wizard->ContMenu->actions())
        if (!a->isSeparator()) texts.append(a->text());
    EXPECT_EQ(texts, (QStringList{GetLangStr(113), GetLangStr(114), GetLangStr(115), GetLangStr(116), GetLangStr(2910)}));
    ASSERT_EQ(Wizard->Insertfield1->actions().size(), 2);
    Wizard->srve->clear();
    Wizard->Insertfield1->actions()[1]->trigger();
    EXPECT_EQ(DesignText(), QStringLiteral("<Last name>"));
    // Select all, then cut: the design is empty.
    Wizard->ContMenu->actions()[3]->trigger();
    // Unlike texts above, these indexes into actions() count separators too. They fit only while
    // no separator stands among the first four entries.
    Wizard->ContMenu->actions()[0]->trigger();
    EXPECT_TRUE(DesignText().isEmpty());
}

TEST_F(LabelWizardTest, toolBarFollowsTheStyleAtTheCaret) {
    Wizard->srve->LoadText(QStringLiteral("plain bold"));
    // Positions count characters: "bold" covers 6 to 10, so a caret at 8 lies inside it and one at
    // 2 lies in "plain", which keeps the 12 points it started with.
    Wizard->srve->SetSelection(6, 10);
    Wizard->btnBold->click();
    Wizard->cmbFontSize->setEditText(QStringLiteral("18"));
    Wizard->srve->SetSelection(6, 10);
    Wizard->cmbFontSizeClick();
    const struct {
        int At;
        bool Bold;
        const char* Size;
    } cases[] = {{8, true, "18"}, {2, false, "12"}};
    for (const auto& c : cases) {
        Wizard->srve->SetSelection(c.At, c.At);
        // Gives the tool bar the chance to catch up with the new caret before it is read.
        QApplication::processEvents();
        EXPECT_EQ(Wizard->btnBold->isChecked(), c.Bold) << c.At;
        EXPECT_EQ(Wizard->cmbFontSize->currentText(), QLatin1String(c.Size)) << c.At;
    }
}

TEST_F(LabelWizardTest, collatePictureFollowsTheCollateBox) {
    // The box starts out checked, so this is the collated picture. The first click must change it
    // and the second bring back the very same image.
    const QImage collated = Wizard->CollateImg->pixmap().toImage();
    ASSERT_FALSE(collated.isNull());
    Wizard->CollateCB->click();
    const QImage uncollated = Wizard->CollateImg->pixmap().toImage();
    EXPECT_NE(collated, uncollated);
    EXPECT_EQ(uncollated, CollatePicture(false).toImage());
    Wizard->CollateCB->click();
    EXPECT_EQ(Wizard->CollateImg->pixmap().toImage(), collated);
}

TEST_F(LabelWizardTest, printerPropertiesAreForTheChosenDevicePrinter) {
    // The wizard is built anew so that it starts with the two printers set here. It has no merge
    // fields or Selection callback, which this test does not need.
    Wizard.reset();
    ReportPrinters().SetPrinters({{QStringLiteral("Office"), {}, true, {}}, {QStringLiteral("File"), {}, false, Dir.filePath(QStringLiteral("out.pdf"))}});
    QStringList opened;
    TWizardFrame::PrinterPropertiesHook = [&](QWidget*, const QString& Name) { opened.append(Name); };
    Wizard = std::make_unique<TLabelWizardDialog>(nullptr, nullptr);
    Wizard->FormShow();
    ReportPrinters().SetPrinterIndex(0);
    Wizard->cbPrinters->setCurrentIndex(0);
    // Setting the index from code does not emit activated, so the signal a user's choice would
    // send is emitted by hand.
    emit Wizard->cbPrinters->activated(0);
    EXPECT_TRUE(Wizard->btProps->isEnabled());
    Wizard->btProps->click();
    EXPECT_EQ(opened, QStringList{QStringLiteral("Office")});
    // A printer writing into a file has no device properties.
    Wizard->cbPrinters->setCurrentIndex(1);
    emit Wizard->cbPrinters->activated(1);
    EXPECT_FALSE(Wizard->btProps->isEnabled());
    // The hook is static and refers to the local list opened, so it is cleared before that list
    // goes away. The printer list is shared as well and is reset for later tests.
    TWizardFrame::PrinterPropertiesHook = nullptr;
    ReportPrinters().ResetPrinters();
}

} // namespace

namespace {

TEST_F(LabelWizardTest, stepListMarksThePageShownAndTheFormFontIsThirteenPixels) {
    EXPECT_EQ(Wizard->font().pixelSize(), 13);
    EXPECT_EQ(Wizard->LVActions->font().pixelSize(), 14);
    ASSERT_EQ(Wizard->LVActions->count(), 4);
    // The expected row height is derived from the list's own font, the height of a "0" plus 13
    // pixels, so the check does not depend on which font the machine supplies.
    const QFontMetrics metrics(Wizard->LVActions->font());
    EXPECT_EQ(Wizard->LVActions->visualItemRect(Wizard->LVActions->item(0)).height(),
              metrics.boundingRect(QLatin1Char('0')).height() + 13);
    // The mark is compared as an image: it must differ once the second step is shown and match
    // this first picture exactly after going back, so nothing of the old mark may remain.
    const QImage first = Wizard->LVActions->viewport()->grab().toImage();
    Wizard->BtNext->click();
    QApplication::processEvents();
    EXPECT_EQ(Wizard->CurrentStep(), 1);
    EXPECT_NE(Wizard->LVActions->viewport()->grab().toImage(), first);
    Wizard->BtBack->click();
    QApplication::processEvents();
    EXPECT_EQ(Wizard->CurrentStep(), 0);
    EXPECT_EQ(Wizard->LVActions->viewport()->grab().toImage(), first);
}

} // namespace
